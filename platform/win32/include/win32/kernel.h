#pragma once
// Kernel objects and waits: events, mutexes, semaphores, named objects (shared inside the process),
// WaitForSingleObject/WaitForMultipleObjects, critical sections and the interlocked functions.

#include "win32/export.h"
#include "win32/handle.h"
#include "win32/types.h"

#include <mutex>

constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_ABANDONED = WAIT_ABANDONED_0;
constexpr DWORD WAIT_IO_COMPLETION = 0xC0;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
// WAIT_TIMEOUT (258) is in win32/error.h.

// Access rights: accepted and ignored (every handle of the process has full access).
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD STANDARD_RIGHTS_REQUIRED = 0x000F0000;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
constexpr DWORD EVENT_ALL_ACCESS = 0x1F0003;
constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
constexpr DWORD MUTEX_ALL_ACCESS = 0x1F0001;
constexpr DWORD SEMAPHORE_MODIFY_STATE = 0x0002;
constexpr DWORD SEMAPHORE_ALL_ACCESS = 0x1F0003;

// Events. Names (case-sensitive, shared by events, mutexes and semaphores) live inside this process
// and are forgotten when the object's last handle closes. Creating an existing name returns a new
// handle to that object with last error ERROR_ALREADY_EXISTS (else 0); a name held by another kind
// of object gives null and ERROR_INVALID_HANDLE; opening a missing name gives ERROR_FILE_NOT_FOUND.
QZWIN32_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR name);
QZWIN32_API HANDLE OpenEventA(DWORD access, BOOL inherit, LPCSTR name);
QZWIN32_API BOOL SetEvent(HANDLE event);
QZWIN32_API BOOL ResetEvent(HANDLE event);
// Releases the threads waiting now (all of them, or one for an auto-reset event), then resets.
QZWIN32_API BOOL PulseEvent(HANDLE event);

// Mutexes: owned by a thread, recursively; a mutex whose owner ends is abandoned and the next wait
// that takes it reports WAIT_ABANDONED_0 + index.
QZWIN32_API HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCSTR name);
QZWIN32_API HANDLE OpenMutexA(DWORD access, BOOL inherit, LPCSTR name);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own it.
QZWIN32_API BOOL ReleaseMutex(HANDLE mutex);

// Semaphores: 0 <= initialCount <= maximumCount, maximumCount > 0.
QZWIN32_API HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES sa, LONG initialCount, LONG maximumCount,
                                    LPCSTR name);
QZWIN32_API HANDLE OpenSemaphoreA(DWORD access, BOOL inherit, LPCSTR name);
// FALSE with ERROR_TOO_MANY_POSTS (count unchanged) when the count would pass the maximum.
QZWIN32_API BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);

inline HANDLE CreateEvent(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    return CreateEventA(sa, manualReset, initialState, name);
}
inline HANDLE OpenEvent(DWORD access, BOOL inherit, LPCSTR name)
{
    return OpenEventA(access, inherit, name);
}
inline HANDLE CreateMutex(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCSTR name)
{
    return CreateMutexA(sa, initialOwner, name);
}
inline HANDLE OpenMutex(DWORD access, BOOL inherit, LPCSTR name)
{
    return OpenMutexA(access, inherit, name);
}
inline HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES sa, LONG initialCount, LONG maximumCount, LPCSTR name)
{
    return CreateSemaphoreA(sa, initialCount, maximumCount, name);
}
inline HANDLE OpenSemaphore(DWORD access, BOOL inherit, LPCSTR name)
{
    return OpenSemaphoreA(access, inherit, name);
}

// Waits. Time-outs in milliseconds; INFINITE waits forever, 0 polls. Events, mutexes, semaphores,
// threads and processes are waitable (GetCurrentThread() stands for the calling thread; the
// process pseudo-handle is not waitable here). A satisfied wait takes an auto-reset event, a
// semaphore count, a mutex's ownership. Returns WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i,
// WAIT_TIMEOUT, or WAIT_FAILED (last error set). The alertable flags are accepted; there are no APCs.
QZWIN32_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
QZWIN32_API DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable);
// 1..MAXIMUM_WAIT_OBJECTS handles. Wait-any takes the lowest signalled index; wait-all takes every
// object at once or none (the same object twice fails with ERROR_INVALID_PARAMETER).
QZWIN32_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                         DWORD milliseconds);
QZWIN32_API DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll,
                                           DWORD milliseconds, BOOL alertable);
// Signals an event, releases a mutex or a semaphore count, and starts waiting in one step.
QZWIN32_API DWORD SignalObjectAndWait(HANDLE toSignal, HANDLE toWaitOn, DWORD milliseconds, BOOL alertable);

namespace lw
{

class ThreadObject;
struct WaitBlock;

// Base of every object a wait can name.
// THREAD-SAFETY: the state of all waitable objects is guarded by one process-wide wait lock;
// a subclass changes its state only inside a StateLock scope and then calls WakeWaiters.
class QZWIN32_API WaitableObject : public KernelObject
{
  public:
    WaitableObject();
    ~WaitableObject() override;

    // Holds the process-wide wait lock for a scope.
    class QZWIN32_API StateLock
    {
      public:
        StateLock();
        ~StateLock();
        StateLock(const StateLock&) = delete;
        StateLock& operator=(const StateLock&) = delete;

      private:
        friend struct WaitCore;
        std::unique_lock<std::mutex> m_lock;
    };

    // Under the wait lock: whether a wait by `thread` would be satisfied now (null: by any thread).
    virtual bool IsSignaledFor(const ThreadObject* thread) const = 0;
    // Under the wait lock, when a wait by `thread` is satisfied: takes what the wait consumes
    // (auto-reset, a count, ownership). True when the wait must report the object abandoned.
    virtual bool Acquire(ThreadObject* /*thread*/) { return false; }

  protected:
    // Completes the waits that the object's new state satisfies, oldest first.
    void WakeWaiters(const StateLock& held);

  private:
    friend struct WaitCore;
    WaitBlock* m_firstWaiter = nullptr;
    WaitBlock* m_lastWaiter = nullptr;
};

} // namespace lw

// Critical sections: recursive locks of one process; the caller embeds the record and must
// initialise it before use and delete it after.
struct CRITICAL_SECTION {
    void* LockData;      // made by InitializeCriticalSection
    ULONG_PTR SpinCount; // tries before a contended Enter blocks
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
using PCRITICAL_SECTION = CRITICAL_SECTION*;

QZWIN32_API void InitializeCriticalSection(LPCRITICAL_SECTION cs);
QZWIN32_API BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
QZWIN32_API BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION cs, DWORD spinCount, DWORD flags);
QZWIN32_API DWORD SetCriticalSectionSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
QZWIN32_API void EnterCriticalSection(LPCRITICAL_SECTION cs);
QZWIN32_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
// Leaving a section the thread does not hold is reported on stderr and ignored.
QZWIN32_API void LeaveCriticalSection(LPCRITICAL_SECTION cs);
QZWIN32_API void DeleteCriticalSection(LPCRITICAL_SECTION cs);

// Interlocked operations: sequentially consistent. Increment/Decrement return the new value,
// Exchange/ExchangeAdd/CompareExchange/And/Or/Xor the previous one.
inline LONG InterlockedIncrement(volatile LONG* p)
{
    return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(volatile LONG* p)
{
    return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchange(volatile LONG* p, LONG v)
{
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(volatile LONG* p, LONG v)
{
    return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(volatile LONG* p, LONG exchange, LONG comparand)
{
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
inline LONG InterlockedAnd(volatile LONG* p, LONG v)
{
    return __atomic_fetch_and(p, v, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedOr(volatile LONG* p, LONG v)
{
    return __atomic_fetch_or(p, v, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedXor(volatile LONG* p, LONG v)
{
    return __atomic_fetch_xor(p, v, __ATOMIC_SEQ_CST);
}

inline ULONG InterlockedIncrement(volatile ULONG* p)
{
    return __atomic_add_fetch(p, 1u, __ATOMIC_SEQ_CST);
}
inline ULONG InterlockedDecrement(volatile ULONG* p)
{
    return __atomic_sub_fetch(p, 1u, __ATOMIC_SEQ_CST);
}
inline ULONG InterlockedExchange(volatile ULONG* p, ULONG v)
{
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline ULONG InterlockedExchangeAdd(volatile ULONG* p, ULONG v)
{
    return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
inline ULONG InterlockedCompareExchange(volatile ULONG* p, ULONG exchange, ULONG comparand)
{
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

inline LONGLONG InterlockedIncrement64(volatile LONGLONG* p)
{
    return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedDecrement64(volatile LONGLONG* p)
{
    return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedExchange64(volatile LONGLONG* p, LONGLONG v)
{
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedExchangeAdd64(volatile LONGLONG* p, LONGLONG v)
{
    return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedCompareExchange64(volatile LONGLONG* p, LONGLONG exchange, LONGLONG comparand)
{
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

inline PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v)
{
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand)
{
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

inline void MemoryBarrier()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}
