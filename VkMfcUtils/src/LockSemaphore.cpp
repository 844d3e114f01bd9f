/*
 * Implements a reader/writer lock from Windows kernel objects, with scoped and reusable holders on
 * top. A state mutex guards the counters; one manual-reset event is signalled while no writer has
 * claimed the lock and another while no shared hold is left. A writer claims the lock first, which
 * keeps new readers out, and then waits for the present ones to leave. Each thread also notes its
 * shared holds so that it can take another while a writer waits, and CSemLock releases what it
 * took when it goes out of scope.
 */
#include "LockSemaphore.h"

#include "win32/debug.h"
#include "win32/error.h"
#include "win32/handle.h"
#include "win32/thread.h"

#include <algorithm>
#include <vector>

namespace
{

// The shared holds a thread took, per lock, with the lock's epoch at the time.
struct HeldLock {
    const void* lock;
    unsigned long long epoch;
    int count;
};

thread_local std::vector<HeldLock> t_held;

std::atomic<unsigned long long> g_nextHoldEpoch{1};

HeldLock* FindHeld(const void* lock)
{
    auto it =
        std::find_if(t_held.begin(), t_held.end(), [lock](const HeldLock& h) { return h.lock == lock; });
    return it == t_held.end() ? nullptr : &*it;
}

void ForgetHeld(const void* lock)
{
    std::erase_if(t_held, [lock](const HeldLock& h) { return h.lock == lock; });
}

void NoteReleased(const void* lock)
{
    if (HeldLock* h = FindHeld(lock); h && --h->count <= 0)
        ForgetHeld(lock);
}

// With a count of 2, the results 0, 1, 0x80 and 0x81 pass, while WAIT_TIMEOUT and WAIT_FAILED lie
// outside both ranges.
bool Acquired(DWORD result, DWORD count)
{
    // An abandoned mutex counts as acquired.
    return result < WAIT_OBJECT_0 + count ||
           (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count);
}

HANDLE Duplicate(HANDLE h)
{
    HANDLE copy = nullptr;
    if (h)
        DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    return copy;
}

} // namespace

CLockSemaphore::CLockSemaphore()
{
    m_hStateMutex = CreateMutexA(nullptr, FALSE, nullptr);
    m_hNoWriter = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    m_hNoReaders = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    m_hWriterMutex = CreateMutexA(nullptr, FALSE, nullptr);
}

CLockSemaphore::CLockSemaphore(const CLockSemaphore& other)
{
    CopyFrom(other);
}

CLockSemaphore& CLockSemaphore::operator=(const CLockSemaphore& other)
{
    if (this != &other) {
        CloseAll();
        CopyFrom(other);
    }
    return *this;
}

// Duplicates the handles, so both objects wait on the same kernel objects while each closes its
// own handles.
void CLockSemaphore::CopyFrom(const CLockSemaphore& other)
{
    m_hStateMutex = Duplicate(other.m_hStateMutex);
    m_hNoWriter = Duplicate(other.m_hNoWriter);
    m_hNoReaders = Duplicate(other.m_hNoReaders);
    m_hWriterMutex = Duplicate(other.m_hWriterMutex);
    m_lSharedCount = other.m_lSharedCount.load();
    m_dwOwnerThread = other.m_dwOwnerThread.load();
    m_lExclusiveLevel = other.m_lExclusiveLevel.load();
    m_nHoldEpoch = other.m_nHoldEpoch.load();
}

void CLockSemaphore::CloseAll()
{
    for (HANDLE* h : {&m_hStateMutex, &m_hNoWriter, &m_hNoReaders, &m_hWriterMutex}) {
        if (*h)
            CloseHandle(*h);
        *h = nullptr;
    }
}

CLockSemaphore::~CLockSemaphore()
{
    // Wait until every holder has gone; give the hold back, as copies may share the objects.
    if (LockExclusive(INFINITE) == 0)
        ReleaseExclusive();
    CloseAll();
}

// The caller must hold the state mutex. A count rising from 0 starts a new epoch, which makes
// notes from earlier periods recognisable: a note left over from epoch 5 starts again at 1 when
// the thread takes a hold in epoch 6.
void CLockSemaphore::AddSharedHold()
{
    if (m_lSharedCount.fetch_add(1) == 0)
        m_nHoldEpoch = g_nextHoldEpoch.fetch_add(1);
    ResetEvent(m_hNoReaders);
    const unsigned long long epoch = m_nHoldEpoch.load();
    if (HeldLock* h = FindHeld(this)) {
        h->count = h->epoch == epoch ? h->count + 1 : 1;
        h->epoch = epoch;
    } else {
        t_held.push_back({this, epoch, 1});
    }
}

// Takes a further hold for a thread that already has one, without looking at m_hNoWriter. Returns
// false when the thread has no note or the note is stale, and the caller must then wait as a new
// reader.
bool CLockSemaphore::LockNested()
{
    HeldLock* h = FindHeld(this);
    if (!h)
        return false;
    // A writer waiting now waits for this thread's earlier hold: this one must not wait for it.
    // The note counts only while the count has stayed above zero since it was made, so no writer
    // can have come in meanwhile.
    WaitForSingleObject(m_hStateMutex, INFINITE);
    const bool held = m_lSharedCount.load() > 0 && m_nHoldEpoch.load() == h->epoch;
    if (held)
        AddSharedHold();
    ReleaseMutex(m_hStateMutex);
    if (!held)
        ForgetHeld(this);
    return held;
}

DWORD CLockSemaphore::Lock(DWORD timeout)
{
    if (m_lSharedCount.load() < 0)
        return WAIT_TIMEOUT;
    if (LockNested())
        return 0;
    if (WaitForSingleObject(m_hNoWriter, 0) != WAIT_OBJECT_0 &&
        m_dwOwnerThread.load() == GetCurrentThreadId()) {
        // The exclusive owner reads inside its own section.
        WaitForSingleObject(m_hStateMutex, INFINITE);
        AddSharedHold();
        ReleaseMutex(m_hStateMutex);
        return 0;
    }
    // Waiting for both at once takes the state mutex only when no writer has a claim; holding it
    // while waiting for the writer would stop that writer from releasing.
    HANDLE both[2] = {m_hStateMutex, m_hNoWriter};
    DWORD result = WaitForMultipleObjects(2, both, TRUE, timeout);
    if (!Acquired(result, 2))
        return WAIT_TIMEOUT;
    AddSharedHold();
    ReleaseMutex(m_hStateMutex);
    return 0;
}

BOOL CLockSemaphore::Release()
{
    WaitForSingleObject(m_hStateMutex, INFINITE);
    if (m_lSharedCount.load() <= 0) {
        ReleaseMutex(m_hStateMutex);
        OutputDebugStringA("CLockSemaphore::Release without a shared hold refused\n");
        return FALSE;
    }
    BOOL none = --m_lSharedCount == 0;
    if (none)
        SetEvent(m_hNoReaders);
    ReleaseMutex(m_hStateMutex);
    // A hold taken on another thread leaves that thread's note stale, which its epoch tells.
    NoteReleased(this);
    return none;
}

DWORD CLockSemaphore::LockExclusive(DWORD timeout)
{
    HANDLE both[2] = {m_hStateMutex, m_hWriterMutex};
    DWORD result = WaitForMultipleObjects(2, both, TRUE, timeout);
    if (!Acquired(result, 2))
        return WAIT_TIMEOUT;
    m_dwOwnerThread = GetCurrentThreadId();
    ++m_lExclusiveLevel;
    // New readers are shut out before the wait below. The state mutex must be free during that
    // wait, because Release needs it to lower the count and signal m_hNoReaders.
    ResetEvent(m_hNoWriter);
    ReleaseMutex(m_hStateMutex);
    WaitForSingleObject(m_hNoReaders, INFINITE);
    return 0;
}

// Only the owning thread gets through, and each successful call undoes one LockExclusive. After
// two nested locks the first call returns FALSE with level 1 left, and the second returns TRUE,
// clears the owner and admits readers.
BOOL CLockSemaphore::ReleaseExclusive()
{
    WaitForSingleObject(m_hStateMutex, INFINITE);
    if (m_lExclusiveLevel.load() <= 0 || m_dwOwnerThread.load() != GetCurrentThreadId()) {
        ReleaseMutex(m_hStateMutex);
        OutputDebugStringA("CLockSemaphore::ReleaseExclusive without an exclusive hold refused\n");
        return FALSE;
    }
    BOOL gone = --m_lExclusiveLevel == 0;
    if (gone) {
        m_dwOwnerThread = 0;
        SetEvent(m_hNoWriter);
    }
    ReleaseMutex(m_hWriterMutex);
    ReleaseMutex(m_hStateMutex);
    return gone;
}

int CLockSemaphore::GetLockCount()
{
    if (m_dwOwnerThread.load() != 0)
        return m_lExclusiveLevel.load();
    return m_lSharedCount.load();
}

// True from the moment a writer claims the lock, even while it still waits for readers to leave.
BOOL CLockSemaphore::IsClaim()
{
    return WaitForSingleObject(m_hNoWriter, 0) != WAIT_OBJECT_0;
}

void CLockSemaphore::LockMultiple(CLockSemaphore** locks, int count)
{
    if (!locks || count <= 0)
        return;
    // Each lock takes two places in the wait and Windows allows 64, hence 32.
    constexpr int kMostLocks = static_cast<int>(MAXIMUM_WAIT_OBJECTS / 2);
    if (count > kMostLocks)
        count = kMostLocks;
    // Locks this thread holds already are taken at once; the others in one wait.
    CLockSemaphore* waiting[kMostLocks];
    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (!locks[i]->LockNested())
            waiting[n++] = locks[i];
    }
    if (n == 0)
        return;
    // Lock i uses places 2i and 2i+1, so three locks fill 0 to 5. One wait for the whole set means
    // that the thread does not hold some of these while blocked on the others, which could
    // deadlock two threads taking them in different orders.
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    for (int i = 0; i < n; ++i) {
        handles[2 * i] = waiting[i]->m_hStateMutex;
        handles[2 * i + 1] = waiting[i]->m_hNoWriter;
    }
    WaitForMultipleObjects(static_cast<DWORD>(2 * n), handles, TRUE, INFINITE);
    for (int i = 0; i < n; ++i) {
        waiting[i]->AddSharedHold();
        ReleaseMutex(waiting[i]->m_hStateMutex);
    }
}

CSemLock::CSemLock(CLockSemaphore& lock, eLockType type, DWORD timeout) : m_lock(lock)
{
    if (type != eLockNone)
        Lock(type, timeout);
}

CSemLock::~CSemLock()
{
    if (IsLocked())
        Release();
}

DWORD CSemLock::Lock(eLockType type, DWORD timeout)
{
    DWORD result;
    if (type == eLockShared)
        result = m_lock.Lock(timeout);
    else if (type == eLockExclusive)
        result = m_lock.LockExclusive(timeout);
    else
        return WAIT_TIMEOUT;
    // A timed-out attempt leaves the type as it was, so the destructor does not release a lock
    // that was not obtained.
    if (result != WAIT_TIMEOUT)
        m_eType = type;
    return result;
}

BOOL CSemLock::Release()
{
    BOOL result = 0;
    if (m_eType == eLockShared)
        result = m_lock.Release();
    else if (m_eType == eLockExclusive)
        result = m_lock.ReleaseExclusive();
    m_eType = eLockNone;
    return result;
}

CPSemLock::CPSemLock()
{
    InitializeCriticalSection(&m_cs);
}

CPSemLock::~CPSemLock()
{
    // The held lock is released first because Release enters the critical section deleted next.
    Release();
    DeleteCriticalSection(&m_cs);
}

DWORD CPSemLock::Lock(CLockSemaphore& lock, CSemLock::eLockType type, DWORD timeout)
{
    EnterCriticalSection(&m_cs);
    if (m_pLock) {
        m_pLock->Release();
        delete m_pLock;
    }
    m_pLock = new CSemLock(lock, CSemLock::eLockNone);
    DWORD result = m_pLock->Lock(type, timeout);
    LeaveCriticalSection(&m_cs);
    return result;
}

void CPSemLock::Release()
{
    EnterCriticalSection(&m_cs);
    if (m_pLock) {
        m_pLock->Release();
        delete m_pLock;
        m_pLock = nullptr;
    }
    LeaveCriticalSection(&m_cs);
}
