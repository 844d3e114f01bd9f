#pragma once
// A shared/exclusive lock on kernel objects with time-outs. Any number of threads may hold it
// shared, one thread exclusively; the exclusive owner may re-enter exclusively and take shared
// holds. Writers are preferred over newly arriving readers, except a thread that holds the lock
// shared already: its further shared holds never wait (the waiting writer waits for its first one).
// THREAD-SAFETY: every member may be called from any thread.

#include "VkExport.h"
#include "win32/kernel.h"
#include "win32/types.h"

#include <atomic>

class VKMFCUTILS_API CLockSemaphore
{
  public:
    CLockSemaphore();
    // The copy works on the same kernel objects (they live until the last copy is gone).
    CLockSemaphore(const CLockSemaphore& other);
    CLockSemaphore& operator=(const CLockSemaphore& other);
    // Waits until every holder has gone; copies sharing the objects stay usable.
    virtual ~CLockSemaphore();

    // Shared hold: 0 when taken, 258 (WAIT_TIMEOUT) when not.
    DWORD Lock(DWORD timeout);
    // Drops one shared hold; TRUE when none is left. A release without a hold is refused.
    BOOL Release();
    // Exclusive hold or one more level of it: 0 or 258. The time-out bounds only the wait for other
    // writers; the wait for earlier readers to leave has none.
    DWORD LockExclusive(DWORD timeout);
    // Drops one exclusive level; TRUE when the exclusive hold is gone.
    BOOL ReleaseExclusive();
    // The exclusive level while there is an owner, else the shared count.
    int GetLockCount();
    // TRUE while an exclusive owner exists.
    BOOL IsClaim();

    // Takes a shared hold on each of count distinct locks (at most 32) in one wait without
    // time-out. Each is released with its own Release.
    static void LockMultiple(CLockSemaphore** locks, int count);

  private:
    void CopyFrom(const CLockSemaphore& other);
    void CloseAll();
    // Under the state mutex: one more shared hold, noted for the calling thread.
    void AddSharedHold();
    // A shared hold without waiting when the calling thread holds one already; false otherwise.
    bool LockNested();

    HANDLE m_hStateMutex = nullptr;
    HANDLE m_hNoWriter = nullptr;
    HANDLE m_hNoReaders = nullptr;
    HANDLE m_hWriterMutex = nullptr;
    std::atomic<LONG> m_lSharedCount{0};
    std::atomic<DWORD> m_dwOwnerThread{0};
    std::atomic<LONG> m_lExclusiveLevel{0};
    // Renewed each time the shared count rises from zero; a thread's note of its holds counts only
    // while it matches (a hold released on another thread may have let the count reach zero).
    std::atomic<unsigned long long> m_nHoldEpoch{0};
};

// Holds a lock for a scope and releases what it holds when destroyed.
class VKMFCUTILS_API CSemLock
{
  public:
    enum eLockType { eLockNone = 0, eLockShared = 1, eLockExclusive = 2 };

    CSemLock(CLockSemaphore& lock, eLockType type = eLockShared, DWORD timeout = INFINITE);
    CSemLock(const CSemLock& other) = default;
    virtual ~CSemLock();

    // eLockShared or eLockExclusive; 258 for any other kind, without touching the lock.
    DWORD Lock(eLockType type, DWORD timeout);
    // Releases what is held; 0 when nothing is.
    BOOL Release();
    BOOL IsLocked() const { return m_eType != eLockNone; }
    int GetLockCount() { return m_lock.GetLockCount(); }

  private:
    CLockSemaphore& m_lock;
    eLockType m_eType = eLockNone;
};

// A holder that can be pointed at another lock; its re-pointing is serialised.
class VKMFCUTILS_API CPSemLock
{
  public:
    CPSemLock();
    ~CPSemLock();
    CPSemLock(const CPSemLock&) = delete;
    CPSemLock& operator=(const CPSemLock&) = delete;

    // Releases what is held, then takes the given lock; a failed lock leaves nothing held.
    DWORD Lock(CLockSemaphore& lock, CSemLock::eLockType type, DWORD timeout);
    void Release();

  private:
    CSemLock* m_pLock = nullptr;
    CRITICAL_SECTION m_cs;
};
