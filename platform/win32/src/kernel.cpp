// The wait core and the synchronisation objects.
//
// One process-wide lock guards the state of every waitable object and the list of waits queued on
// each. A blocked wait sleeps on its own condition variable; whoever changes an object completes the
// waits that the change satisfies (taking the objects for them) and wakes only those. Because the
// check and the taking happen under the one lock, wait-all takes all objects at once or none.

#include "kernel-private.h"

#include "win32/error.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <unordered_map>

namespace lw
{

struct Waiter;

// One wait's place in one object's queue. The blocks live inside their Waiter, so queueing
// allocates nothing, but they must be unlinked before the Waiter goes away.
struct WaitBlock {
    Waiter* waiter = nullptr;
    WaitableObject* object = nullptr;
    WaitBlock* prev = nullptr;
    WaitBlock* next = nullptr;
};

// One blocking call, kept on the stack of the thread that waits. The thread that completes it
// fills in result and done under the wait lock.
struct Waiter {
    ThreadObject* thread = nullptr;
    WaitableObject* const* objects = nullptr;
    DWORD count = 0;
    bool waitAll = false;
    WaitableObject* extra = nullptr;
    bool done = false;
    DWORD result = WAIT_TIMEOUT;
    std::condition_variable cv;
    // One block for each object and one for extra.
    WaitBlock blocks[MAXIMUM_WAIT_OBJECTS + 1];
    DWORD blockCount = 0;
};

namespace
{

std::mutex& WaitMutex()
{
    static std::mutex* lock = new std::mutex; // outlives static destruction for late waits
    return *lock;
}

} // namespace

// The wait algorithm; its functions expect the wait lock to be held. Wait tries once, then queues
// the Waiter on its objects and sleeps. Wake runs after an object changes and completes queued
// waits on behalf of their threads.
struct WaitCore {
    // Takes the objects and records the result if the wait can end now; otherwise changes nothing.
    // extra is looked at last, so it is reported only when the objects do not satisfy the wait.
    static bool TrySatisfy(Waiter& w)
    {
        if (w.waitAll) {
            // A wait-all on no objects is not satisfied by default; only extra can end it.
            bool all = w.count > 0;
            for (DWORD i = 0; all && i < w.count; ++i)
                all = w.objects[i]->IsSignaledFor(w.thread);
            if (all) {
                // w.count stands for "none abandoned". With three mutexes of which the second and
                // third were abandoned, this goes from 3 to 1 and the result is WAIT_ABANDONED_0 +
                // 1.
                DWORD abandoned = w.count;
                for (DWORD i = 0; i < w.count; ++i) {
                    if (w.objects[i]->Acquire(w.thread) && abandoned == w.count)
                        abandoned = i;
                }
                return Complete(w, abandoned == w.count ? WAIT_OBJECT_0 : WAIT_ABANDONED_0 + abandoned);
            }
        } else {
            // Wait-any takes only the lowest signaled index and leaves the other objects
            // untouched.
            for (DWORD i = 0; i < w.count; ++i) {
                if (w.objects[i]->IsSignaledFor(w.thread))
                    return Complete(w,
                                    (w.objects[i]->Acquire(w.thread) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i);
            }
        }
        if (w.extra && w.extra->IsSignaledFor(w.thread)) {
            w.extra->Acquire(w.thread);
            return Complete(w, WAIT_OBJECT_0 + w.count);
        }
        return false;
    }

    static bool Complete(Waiter& w, DWORD result)
    {
        w.result = result;
        w.done = true;
        return true;
    }

    // Appends at the tail, so waits on an object are considered in the order they arrived.
    static void Link(Waiter& w, WaitableObject* object)
    {
        WaitBlock& b = w.blocks[w.blockCount++];
        b.waiter = &w;
        b.object = object;
        b.next = nullptr;
        b.prev = object->m_lastWaiter;
        if (b.prev)
            b.prev->next = &b;
        else
            object->m_firstWaiter = &b;
        object->m_lastWaiter = &b;
    }

    // extra must not also be among the objects: it is linked without a check, and Wake relies on
    // one block per object.
    static void Register(Waiter& w)
    {
        w.blockCount = 0;
        for (DWORD i = 0; i < w.count; ++i) {
            // A wait-any may name an object twice; the first index is the one reported.
            if (std::find(w.objects, w.objects + i, w.objects[i]) == w.objects + i)
                Link(w, w.objects[i]);
        }
        if (w.extra)
            Link(w, w.extra);
    }

    static void Unregister(Waiter& w)
    {
        for (DWORD i = 0; i < w.blockCount; ++i) {
            WaitBlock& b = w.blocks[i];
            if (b.prev)
                b.prev->next = b.next;
            else
                b.object->m_firstWaiter = b.next;
            if (b.next)
                b.next->prev = b.prev;
            else
                b.object->m_lastWaiter = b.prev;
        }
        // Makes a repeated call harmless, as no block is left to unlink.
        w.blockCount = 0;
    }

    // Offers the object to its waits from oldest to newest. A wait-all that still lacks another
    // object is passed over and stays queued.
    static void Wake(WaitableObject* object)
    {
        for (WaitBlock* b = object->m_firstWaiter; b;) {
            // Each wait has one block per object, so `next` survives the unlinking of b's wait.
            WaitBlock* next = b->next;
            Waiter& w = *b->waiter;
            if (TrySatisfy(w)) {
                Unregister(w);
                w.cv.notify_one(); // under the lock: the waiter's stack frame lives until it sees done
            }
            // Stops once the object is used up. A semaphore raised by 2 with three waits queued
            // completes the first two, then has count 0 and leaves the third. The null thread asks
            // whether a mutex is free, not whether some owner could re-enter it.
            if (!object->IsSignaledFor(nullptr))
                break;
            b = next;
        }
    }

    static DWORD Wait(WaitableObject::StateLock& held, Waiter& w, DWORD milliseconds)
    {
        // Tried before queueing, so a wait that can succeed at once does not line up behind those
        // already blocked.
        if (TrySatisfy(w))
            return w.result;
        if (milliseconds == 0)
            return WAIT_TIMEOUT;
        // Queued under the same lock as the failed try, so no change can fall between the two and
        // go unnoticed. Sleeping on the condition variable is what releases the lock.
        Register(w);
        std::unique_lock<std::mutex>& lock = held.m_lock;
        if (milliseconds == INFINITE) {
            while (!w.done)
                w.cv.wait(lock);
        } else {
            // A fixed deadline, so spurious wakeups do not lengthen the wait.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            while (!w.done) {
                // The wait may be completed between the timeout and getting the lock back. Its
                // objects are then already taken, so the result must be returned and not a
                // timeout. Only a real timeout unlinks here, since Wake does so for completed
                // waits.
                if (w.cv.wait_until(lock, deadline) == std::cv_status::timeout && !w.done) {
                    Unregister(w);
                    return WAIT_TIMEOUT;
                }
            }
        }
        return w.result;
    }
};

// Holds the process-wide wait mutex for its lifetime. The mutex is not recursive, so code that
// already has a StateLock must pass it on and not make another.
WaitableObject::StateLock::StateLock() : m_lock(WaitMutex())
{
}
WaitableObject::StateLock::~StateLock() = default;

WaitableObject::WaitableObject() = default;
WaitableObject::~WaitableObject() = default;

// Call after the new state is stored, as the waits are tested against it. The unused parameter
// proves that the caller holds the lock.
void WaitableObject::WakeWaiters(const StateLock&)
{
    WaitCore::Wake(this);
}

void Signal::Set()
{
    StateLock held;
    // SetLocked is for callers that already hold the wait lock; calling Set there would deadlock.
    SetLocked(held);
}

void Signal::Reset()
{
    StateLock held;
    m_set = false;
}

DWORD WaitObjects(WaitableObject* const* objects, DWORD count, bool waitAll, DWORD milliseconds,
                  WaitableObject* extra)
{
    Waiter w;
    w.thread = CurrentThread();
    w.objects = objects;
    w.count = count;
    w.waitAll = waitAll;
    w.extra = extra;
#ifdef _DEBUG
    if (!extra && milliseconds != 0) {
        {
            WaitableObject::StateLock held;
            // A wait that can end at once does not block, so it returns before the check is set
            // up. Wait tries again below because the lock is dropped in between.
            if (WaitCore::TrySatisfy(w))
                return w.result;
        }
        BlockingWaitCheck blocking; // it reports outside the wait lock
        // Declared after the check, so it is destroyed first and the check's destructor also runs
        // without the wait lock.
        WaitableObject::StateLock held;
        return WaitCore::Wait(held, w, milliseconds);
    }
#endif
    WaitableObject::StateLock held;
    return WaitCore::Wait(held, w, milliseconds);
}

// Releases just what was resolved, which also covers a Resolve that failed halfway.
ResolvedHandles::~ResolvedHandles()
{
    for (DWORD i = 0; i < m_count; ++i)
        m_objects[i]->Release();
}

// The references keep the objects alive during a wait even if another thread closes the handles.
bool ResolvedHandles::Resolve(DWORD count, const HANDLE* handles)
{
    for (DWORD i = 0; i < count && i < MAXIMUM_WAIT_OBJECTS; ++i) {
        WaitableObject* object = ReferenceHandleAs<WaitableObject>(handles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        m_objects[m_count++] = object;
    }
    return true;
}

// Compares objects, not handle values, so two handles to one object count as duplicates. Wait-all
// must refuse these: a semaphore with count 1 listed twice would pass both checks and then be
// taken down to -1.
bool ResolvedHandles::HasDuplicates() const
{
    for (DWORD i = 1; i < m_count; ++i) {
        if (std::find(m_objects, m_objects + i, m_objects[i]) != m_objects + i)
            return true;
    }
    return false;
}

namespace
{

// --- Named objects ---

class NamedObject;

// This lock is taken before the handle table's lock and the wait lock, so code holding either of
// those must not ask for it.
struct NameTable {
    std::mutex lock;
    std::unordered_map<std::string, NamedObject*> objects; // no reference: a name lives with its handles
};

NameTable& Names()
{
    static NameTable* table = new NameTable;
    return *table;
}

// Counts open handles apart from references, so the name goes with the last handle even while a
// wait or a mutex owner keeps the object alive.
class NamedObject : public WaitableObject
{
  public:
    void OnHandleOpened() override { m_handles.fetch_add(1, std::memory_order_relaxed); }
    void OnHandleClosed() override
    {
        if (m_handles.fetch_sub(1, std::memory_order_acq_rel) != 1 || m_name.empty())
            return;
        NameTable& names = Names();
        std::lock_guard<std::mutex> g(names.lock);
        // An Open may have made a new handle since the count reached zero.
        if (m_handles.load(std::memory_order_acquire) != 0)
            return;
        auto it = names.objects.find(m_name);
        // The entry may be a newer object. If the name is reopened and closed again before this
        // thread gets the lock, that close removes the entry and another object can take the name.
        if (it != names.objects.end() && it->second == this)
            names.objects.erase(it);
    }

    std::string m_name; // set before the object is published

  private:
    std::atomic<long> m_handles{0};
};

// "Local\Ready" and "Ready" give the same key; other prefixes stay part of the name.
std::string NameKey(LPCSTR name)
{
    std::string key(name);
    if (key.rfind("Local\\", 0) == 0)
        key.erase(0, 6);
    return key;
}

// Creates a new object, or opens the one of that name when it exists and is of kind T.
template <class T, class Make> HANDLE CreateNamed(LPCSTR name, Make make)
{
    if (!name || !*name) {
        HANDLE h = NewHandle(make());
        // Set after the handle is made, so callers can tell a new object from
        // ERROR_ALREADY_EXISTS.
        SetLastError(ERROR_SUCCESS);
        return h;
    }
    std::string key = NameKey(name);
    NameTable& names = Names();
    // Held until the handle exists, so two threads creating the same name end up with one object.
    std::lock_guard<std::mutex> g(names.lock);
    auto it = names.objects.find(key);
    if (it != names.objects.end()) {
        // All kinds share one set of names: creating an event under a mutex's name fails here.
        T* existing = dynamic_cast<T*>(it->second);
        if (!existing) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // The object is still alive: a closing handle keeps its reference until OnHandleClosed has
        // returned, and that needs this lock to remove the name. NewHandle takes over the
        // reference added here.
        existing->AddRef();
        HANDLE h = NewHandle(existing);
        SetLastError(ERROR_ALREADY_EXISTS);
        return h;
    }
    // make runs only for a new object, so the initial state a caller passes has no effect on an
    // existing one.
    T* object = make();
    object->m_name = key;
    names.objects.emplace(key, object);
    HANDLE h = NewHandle(object);
    SetLastError(ERROR_SUCCESS);
    return h;
}

template <class T> HANDLE OpenNamed(LPCSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    NameTable& names = Names();
    std::lock_guard<std::mutex> g(names.lock);
    auto it = names.objects.find(NameKey(name));
    if (it == names.objects.end()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    T* existing = dynamic_cast<T*>(it->second);
    if (!existing) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    existing->AddRef();
    return NewHandle(existing);
}

// --- Events, mutexes, semaphores ---

class EventObject final : public NamedObject
{
  public:
    EventObject(bool manualReset, bool initialState) : m_manual(manualReset), m_set(initialState) {}
    bool IsSignaledFor(const ThreadObject*) const override { return m_set; }
    // An auto-reset event is used up by the one wait that takes it. The return value says whether
    // the object was abandoned, which an event cannot be.
    bool Acquire(ThreadObject*) override
    {
        if (!m_manual)
            m_set = false;
        return false;
    }
    void Set(const StateLock& held)
    {
        m_set = true;
        WakeWaiters(held);
    }
    void Reset(const StateLock&) { m_set = false; }
    // Releases the waits that can end now, one at most for an auto-reset event, then clears the
    // state under the same lock so later waits do not see it.
    void Pulse(const StateLock& held)
    {
        Set(held);
        m_set = false;
    }

  private:
    const bool m_manual;
    bool m_set;
};

// A recursive lock owned by a thread. While owned, it is listed in the thread's ownedMutexes and
// holds a reference for that entry, so it can still be abandoned properly after its handles are
// closed.
class MutexObject final : public NamedObject
{
  public:
    bool IsSignaledFor(const ThreadObject* thread) const override { return !m_owner || m_owner == thread; }
    bool Acquire(ThreadObject* thread) override
    {
        if (m_owner == thread) {
            ++m_recursion;
            return false;
        }
        m_owner = thread;
        m_recursion = 1;
        AddRef();
        thread->ownedMutexes.push_back(this);
        // Only the first owner after an abandonment is told about it.
        bool abandoned = m_abandoned;
        m_abandoned = false;
        return abandoned;
    }
    // False when `thread` is not the owner.
    bool ReleaseBy(ThreadObject* thread, const StateLock& held)
    {
        if (m_owner != thread)
            return false;
        // A thread that took the mutex twice must release it twice before others can have it.
        if (--m_recursion == 0) {
            auto& owned = thread->ownedMutexes;
            owned.erase(std::find(owned.begin(), owned.end(), this));
            // Cleared before the wakeup, because Wake may make the next waiting thread the owner
            // straight away.
            m_owner = nullptr;
            WakeWaiters(held);
            Release(); // the owner's reference; the caller holds another
        }
        return true;
    }
    // The owner ended; the caller drops the owner's reference.
    void Abandon(const StateLock& held)
    {
        m_owner = nullptr;
        m_recursion = 0;
        // Set before the wakeup, so the wait it completes reports WAIT_ABANDONED_0.
        m_abandoned = true;
        WakeWaiters(held);
    }

  private:
    ThreadObject* m_owner = nullptr;
    DWORD m_recursion = 0;
    bool m_abandoned = false;
};

class SemaphoreObject final : public NamedObject
{
  public:
    SemaphoreObject(LONG count, LONG maximum) : m_count(count), m_maximum(maximum) {}
    bool IsSignaledFor(const ThreadObject*) const override { return m_count > 0; }
    bool Acquire(ThreadObject*) override
    {
        --m_count;
        return false;
    }
    // False when the count would pass the maximum.
    bool ReleaseCount(LONG n, LONG* previous, const StateLock& held)
    {
        // Written as a subtraction so that a huge n cannot overflow. With maximum 5 and count 3,
        // releasing 2 is accepted, while releasing 3 is refused and leaves the count and *previous
        // alone.
        if (n > m_maximum - m_count)
            return false;
        if (previous)
            *previous = m_count;
        m_count += n;
        WakeWaiters(held);
        return true;
    }

  private:
    LONG m_count;
    const LONG m_maximum;
};

// Signals an event, mutex or semaphore for SetEvent-like calls: FALSE with the error set on failure.
BOOL SignalObject(WaitableObject* object, ThreadObject* self, const WaitableObject::StateLock& held)
{
    if (auto* event = dynamic_cast<EventObject*>(object)) {
        event->Set(held);
        return TRUE;
    }
    if (auto* mutex = dynamic_cast<MutexObject*>(object)) {
        if (mutex->ReleaseBy(self, held))
            return TRUE;
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    if (auto* semaphore = dynamic_cast<SemaphoreObject*>(object)) {
        if (semaphore->ReleaseCount(1, nullptr, held))
            return TRUE;
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    // Other waitable objects, such as threads and processes, cannot be signaled by a caller.
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

// The reference is declared before the lock, so the lock is freed before the reference goes.
template <class Op> BOOL WithEvent(HANDLE handle, Op op)
{
    HandleRef<EventObject> event(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    WaitableObject::StateLock held;
    op(*event.get(), held);
    return TRUE;
}

} // namespace

void AbandonMutexes(ThreadObject* thread, const WaitableObject::StateLock& held)
{
    std::vector<WaitableObject*> owned;
    // Empties the thread's list first; the references it held are dropped one by one below.
    owned.swap(thread->ownedMutexes);
    for (WaitableObject* object : owned) {
        // The cast holds because only MutexObject::Acquire adds to ownedMutexes.
        static_cast<MutexObject*>(object)->Abandon(held);
        object->Release();
    }
}

} // namespace lw

using lw::HandleRef;
using lw::WaitableObject;

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    return lw::CreateNamed<lw::EventObject>(name,
                                            [&] { return new lw::EventObject(manualReset, initialState); });
}

HANDLE OpenEventA(DWORD, BOOL, LPCSTR name)
{
    return lw::OpenNamed<lw::EventObject>(name);
}

BOOL SetEvent(HANDLE event)
{
    return lw::WithEvent(event,
                         [](lw::EventObject& e, const WaitableObject::StateLock& held) { e.Set(held); });
}

BOOL ResetEvent(HANDLE event)
{
    return lw::WithEvent(event,
                         [](lw::EventObject& e, const WaitableObject::StateLock& held) { e.Reset(held); });
}

BOOL PulseEvent(HANDLE event)
{
    return lw::WithEvent(event,
                         [](lw::EventObject& e, const WaitableObject::StateLock& held) { e.Pulse(held); });
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name)
{
    lw::ThreadObject* self = lw::CurrentThread();
    return lw::CreateNamed<lw::MutexObject>(name, [&] {
        auto* mutex = new lw::MutexObject;
        if (initialOwner) {
            // Acquire changes the thread's ownedMutexes, which the wait lock guards. This runs
            // only for a new mutex, so with ERROR_ALREADY_EXISTS the caller does not own it.
            WaitableObject::StateLock held;
            mutex->Acquire(self);
        }
        return mutex;
    });
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR name)
{
    return lw::OpenNamed<lw::MutexObject>(name);
}

BOOL ReleaseMutex(HANDLE handle)
{
    HandleRef<lw::MutexObject> mutex(handle);
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    lw::ThreadObject* self = lw::CurrentThread();
    WaitableObject::StateLock held;
    if (!mutex->ReleaseBy(self, held)) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR name)
{
    // Establishes 0 <= count <= maximum, which the check in ReleaseCount relies on.
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return lw::CreateNamed<lw::SemaphoreObject>(
        name, [&] { return new lw::SemaphoreObject(initialCount, maximumCount); });
}

HANDLE OpenSemaphoreA(DWORD, BOOL, LPCSTR name)
{
    return lw::OpenNamed<lw::SemaphoreObject>(name);
}

BOOL ReleaseSemaphore(HANDLE handle, LONG releaseCount, LPLONG previousCount)
{
    HandleRef<lw::SemaphoreObject> semaphore(handle);
    if (!semaphore) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (releaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WaitableObject::StateLock held;
    if (!semaphore->ReleaseCount(releaseCount, previousCount, held)) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return WaitForMultipleObjectsEx(1, &handle, FALSE, milliseconds, FALSE);
}

// The last argument is ignored, so this behaves just like WaitForSingleObject.
DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL)
{
    return WaitForMultipleObjectsEx(1, &handle, FALSE, milliseconds, FALSE);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    return WaitForMultipleObjectsEx(count, handles, waitAll, milliseconds, FALSE);
}

DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, BOOL)
{
    // The upper bound matters to Resolve, which stops at MAXIMUM_WAIT_OBJECTS without reporting
    // it.
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    lw::ResolvedHandles objects;
    if (!objects.Resolve(count, handles))
        return WAIT_FAILED;
    // Wait-any may name an object twice and reports the lower index.
    if (waitAll && objects.HasDuplicates()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return lw::WaitObjects(objects.objects(), count, waitAll, milliseconds, nullptr);
}

DWORD SignalObjectAndWait(HANDLE toSignal, HANDLE toWaitOn, DWORD milliseconds, BOOL)
{
    HandleRef<WaitableObject> signal(toSignal);
    HandleRef<WaitableObject> wait(toWaitOn);
    if (!signal || !wait) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    lw::Waiter w;
    w.thread = lw::CurrentThread();
    WaitableObject* object = wait.get();
    w.objects = &object;
    w.count = 1;
    // One hold of the lock covers both the signal and the queueing of the wait. A PulseEvent from
    // a thread that reacts to the signal therefore cannot come before this wait is queued and be
    // missed.
    WaitableObject::StateLock held;
    // If the signal fails, for example on a mutex the thread does not own, there is no wait and
    // the error is already set.
    if (!lw::SignalObject(signal.get(), w.thread, held))
        return WAIT_FAILED;
    return lw::WaitCore::Wait(held, w, milliseconds);
}
