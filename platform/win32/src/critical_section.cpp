/*
 * Implements recursive critical sections on top of std::mutex, which is not recursive itself. The
 * caller's structure holds a pointer to a heap-allocated SectionLock, and the owner's thread id
 * and a depth counter supply the recursion. A section must be initialised before it is entered,
 * and left as often as it was entered.
 */
#include "win32/kernel.h"

#include "win32/error.h"
#include "win32/thread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

namespace
{

struct SectionLock {
    std::mutex mutex;
    std::atomic<DWORD> owner{0}; // thread id; read by others only to learn "not mine"
    LONG recursion = 0;          // touched by the owner only
};

SectionLock* LockOf(LPCRITICAL_SECTION cs)
{
    SectionLock* lock = cs ? static_cast<SectionLock*>(cs->LockData) : nullptr;
    if (!lock) {
        std::fputs("critical section used before InitializeCriticalSection or after its deletion\n", stderr);
        std::abort();
    }
    return lock;
}

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Call only with the mutex already held. Relaxed order suffices because a thread looks only for
// its own id, which only it can have stored; the mutex itself orders the protected data.
void Take(SectionLock* lock, DWORD self)
{
    lock->owner.store(self, std::memory_order_relaxed);
    lock->recursion = 1;
}

} // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION cs)
{
    // The result is dropped here, so a failed allocation shows up at first use, when LockOf
    // aborts.
    InitializeCriticalSectionAndSpinCount(cs, 0);
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount)
{
    cs->LockData = new (std::nothrow) SectionLock;
    cs->SpinCount = spinCount;
    if (!cs->LockData) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION cs, DWORD spinCount, DWORD)
{
    return InitializeCriticalSectionAndSpinCount(cs, spinCount);
}

DWORD SetCriticalSectionSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount)
{
    return DWORD(__atomic_exchange_n(&cs->SpinCount, ULONG_PTR(spinCount), __ATOMIC_RELAXED));
}

void EnterCriticalSection(LPCRITICAL_SECTION cs)
{
    SectionLock* lock = LockOf(cs);
    DWORD self = GetCurrentThreadId();
    // Must come before touching the mutex: locking a std::mutex again from the thread that holds
    // it is undefined.
    if (lock->owner.load(std::memory_order_relaxed) == self) {
        ++lock->recursion;
        return;
    }
    // With a spin count of 0 the loop is skipped and the thread blocks at once.
    for (ULONG_PTR spin = __atomic_load_n(&cs->SpinCount, __ATOMIC_RELAXED); spin > 0; --spin) {
        if (lock->mutex.try_lock()) {
            Take(lock, self);
            return;
        }
        CpuRelax();
    }
    lock->mutex.lock();
    Take(lock, self);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs)
{
    SectionLock* lock = LockOf(cs);
    DWORD self = GetCurrentThreadId();
    if (lock->owner.load(std::memory_order_relaxed) == self) {
        ++lock->recursion;
        return TRUE;
    }
    if (!lock->mutex.try_lock())
        return FALSE;
    Take(lock, self);
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs)
{
    SectionLock* lock = LockOf(cs);
    if (lock->owner.load(std::memory_order_relaxed) != GetCurrentThreadId()) {
        std::fputs("LeaveCriticalSection by a thread that does not hold the section; ignored\n", stderr);
        return;
    }
    // After two enters the depth is 2, so the first leave only lowers it to 1 and the section
    // stays held.
    if (--lock->recursion == 0) {
        // Cleared before unlocking; afterwards the store could overwrite the id of the next owner.
        lock->owner.store(0, std::memory_order_relaxed);
        lock->mutex.unlock();
    }
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs)
{
    if (!cs)
        return;
    // The section must not be held or waited for, as destroying a locked mutex is undefined. The
    // null pointer set next makes later use abort in LockOf.
    delete static_cast<SectionLock*>(cs->LockData);
    cs->LockData = nullptr;
}
