// Threads, their records and ids, thread-local storage.

#include "kernel-private.h"

#include "win32/error.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace lw
{

namespace
{

// The lock also guards each record's ending flag and queue pointer. next starts at 4, so 0 is
// never an id.
struct ThreadTable {
    std::mutex lock;
    std::unordered_map<DWORD, ThreadObject*> live; // no reference: a record leaves when its thread ends
    DWORD next = 4;
};

// Allocated and never destroyed, so threads that end while the process runs its static destructors
// still find the table.
ThreadTable& Threads()
{
    static ThreadTable* table = new ThreadTable;
    return *table;
}

thread_local ThreadObject* t_self = nullptr;

// Ids are multiples of 4, as on Windows, and never equal to a live thread's.
ThreadObject* NewThreadRecord(bool started)
{
    ThreadTable& table = Threads();
    std::lock_guard<std::mutex> g(table.lock);
    DWORD id;
    // next goes back to 4 after 0xFFFFFFF0, and ids of threads still living from the earlier round
    // are skipped.
    do {
        id = table.next;
        table.next = table.next >= 0xFFFFFFF0u ? 4 : table.next + 4;
    } while (table.live.count(id));
    auto* thread = new ThreadObject(id);
    thread->started = started;
    table.live.emplace(id, thread);
    return thread;
}

void Unregister(ThreadObject* thread)
{
    ThreadTable& table = Threads();
    std::lock_guard<std::mutex> g(table.lock);
    table.live.erase(thread->id);
}

// Runs after the thread's C++ thread_local destructors, so their calls still find the record.
void EndThread(void* value)
{
    auto* thread = static_cast<ThreadObject*>(value);
    std::shared_ptr<MessageQueue> queue;
    {
        // Once ending is set under this lock, OpenThread, QueueOfThread and ApplyPriority turn the
        // record away. The queue is moved out so that ShutdownQueue runs without the lock.
        ThreadTable& table = Threads();
        std::lock_guard<std::mutex> g(table.lock);
        thread->ending = true;
        queue = std::move(thread->queue);
    }
    thread->ownQueue.reset();
    if (queue)
        ShutdownQueue(*queue);
    {
        // One hold of the state lock covers both steps, so the abandoned mutexes and the finished
        // thread show up together.
        WaitableObject::StateLock held;
        AbandonMutexes(thread, held);
        thread->Finish(held);
    }
    // The table holds a bare pointer, so the record must leave it before the reference is dropped.
    // t_self stays set until now because CurrentThread would otherwise bind a second record during
    // the cleanup.
    Unregister(thread);
    if (t_self == thread)
        t_self = nullptr;
    thread->Release();
}

// Unlike t_self, a pthread key has a destructor; it is what runs EndThread for bound threads,
// including those CreateThread did not start.
pthread_key_t ThreadKey()
{
    static pthread_key_t key = [] {
        pthread_key_t k;
        pthread_key_create(&k, EndThread);
        return k;
    }();
    return key;
}

// The record's reference now belongs to the thread until it ends.
void Bind(ThreadObject* thread)
{
    t_self = thread;
    pthread_setspecific(ThreadKey(), thread);
}

int NiceOf(int priority)
{
    switch (priority) {
    case THREAD_PRIORITY_IDLE:
        return 19;
    case THREAD_PRIORITY_LOWEST:
        return 10;
    case THREAD_PRIORITY_BELOW_NORMAL:
        return 5;
    case THREAD_PRIORITY_ABOVE_NORMAL:
        return -5;
    case THREAD_PRIORITY_HIGHEST:
        return -10;
    case THREAD_PRIORITY_TIME_CRITICAL:
        return -20;
    default:
        return 0;
    }
}

bool IsPriority(int priority)
{
    switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
        return true;
    default:
        return false;
    }
}

// Best effort: raising needs a privilege that a plain process lacks, and then the value is only kept.
void ApplyPriority(ThreadObject* thread)
{
    ThreadTable& table = Threads();
    std::lock_guard<std::mutex> g(table.lock); // while !ending, the kernel thread exists
    // The id is 0 until the new thread stores it; a priority set before then is picked up by
    // ThreadStart's own call.
    pid_t tid = thread->kernelTid.load();
    if (tid != 0 && !thread->ending)
        setpriority(PRIO_PROCESS, id_t(tid), NiceOf(thread->priority.load()));
}

// Runs on the new pthread. Binding comes before the wait, so from then on EndThread cleans up when
// the thread ends. The exit code travels in pendingExitCode rather than the pthread result, and
// Finish publishes it.
void* ThreadStart(void* value)
{
    auto* thread = static_cast<ThreadObject*>(value);
    thread->kernelTid.store(gettid());
    Bind(thread);
    {
        // CREATE_SUSPENDED holds the thread here. started is set under the same lock, so
        // SuspendThread either raises the count before the routine runs or is refused.
        std::unique_lock<std::mutex> l(thread->startLock);
        thread->startCv.wait(l, [thread] { return thread->suspendCount == 0; });
        thread->started = true;
    }
    ApplyPriority(thread); // also undoes a nice value inherited from the creator, where allowed
    thread->pendingExitCode = thread->routine(thread->parameter);
    return nullptr;
}

HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

template <class Op>
auto WithThread(HANDLE handle, Op op, decltype(op(static_cast<ThreadObject*>(nullptr))) failure)
{
    HandleRef<ThreadObject> thread(handle);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return failure;
    }
    return op(thread.get());
}

constexpr DWORD kTlsSlots = 1088;

struct TlsIndexes {
    std::mutex lock;
    // Odd while the index is allocated; each TlsAlloc and TlsFree moves it on, so values stored
    // under an earlier allocation read as zero.
    std::atomic<uint32_t> generation[kTlsSlots] = {};
};

TlsIndexes& Tls()
{
    static TlsIndexes* indexes = new TlsIndexes;
    return *indexes;
}

} // namespace

void ThreadObject::Finish(const StateLock& held)
{
    finished = true;
    exitCode = pendingExitCode;
    WakeWaiters(held);
}

// A thread that CreateThread did not start gets its record on its first call here. It counts as
// started, and the record's one reference passes to the thread in Bind.
ThreadObject* CurrentThread()
{
    if (ThreadObject* thread = t_self)
        return thread;
    ThreadObject* thread = NewThreadRecord(true);
    thread->kernelTid.store(gettid());
    Bind(thread);
    return thread;
}

// Gives null for an unknown or ending thread, and for one without a queue unless create is set.
// Creating under the table lock keeps two callers from making two queues for one thread.
std::shared_ptr<MessageQueue> QueueOfThread(DWORD threadId, bool create)
{
    ThreadTable& table = Threads();
    std::lock_guard<std::mutex> g(table.lock);
    auto it = table.live.find(threadId);
    if (it == table.live.end() || it->second->ending)
        return nullptr;
    if (!it->second->queue && create)
        it->second->queue = NewMessageQueue(threadId);
    return it->second->queue;
}

// The thread's own copy saves taking the table lock on later calls. After EndThread has dropped
// it, the ending flag makes QueueOfThread return null, so the queue is not made anew.
MessageQueue* CurrentQueue()
{
    ThreadObject* self = CurrentThread();
    if (!self->ownQueue)
        self->ownQueue = QueueOfThread(self->id, true);
    return self->ownQueue.get();
}

// Stands for the pseudo-handle of the calling thread in the handle table.
KernelObject* ReferencePseudoHandle(HANDLE handle)
{
    if (handle != kCurrentThread)
        return nullptr;
    ThreadObject* self = CurrentThread();
    self->AddRef();
    return self;
}

} // namespace lw

using lw::ThreadObject;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId)
{
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The record starts with one reference, which goes to the handle at the end. The second is
    // added before pthread_create because the new thread may finish and drop its own before that
    // call returns.
    ThreadObject* thread = lw::NewThreadRecord(false);
    thread->routine = start;
    thread->parameter = parameter;
    {
        std::lock_guard<std::mutex> g(thread->startLock);
        thread->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
    }
    thread->AddRef(); // the running thread's

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0) {
        // Small requests are raised to 256 KiB for a reservation or 1 MiB otherwise, then rounded
        // up to whole pages: 300000 with the reservation flag and 4096-byte pages becomes 74
        // pages, 303104 bytes.
        size_t least = (flags & STACK_SIZE_PARAM_IS_A_RESERVATION) ? size_t(256) << 10 : size_t(1) << 20;
        size_t page = size_t(sysconf(_SC_PAGESIZE));
        size_t size = std::max<size_t>(stackSize, least);
        pthread_attr_setstacksize(&attr, (size + page - 1) / page * page);
    }
    pthread_t handle;
    int rc = pthread_create(&handle, &attr, lw::ThreadStart, thread);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        lw::Unregister(thread);
        thread->Release();
        thread->Release();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId)
        *threadId = thread->id;
    return lw::NewHandle(thread);
}

// Returns the count before the call: 1 means the thread may now start, 0 that it was not
// suspended. From 2 it falls to 1 and the thread goes on waiting.
DWORD ResumeThread(HANDLE handle)
{
    lw::KernelObject* object = lw::ReferenceHandle(handle);
    if (!object)
        return DWORD(-1);
    DWORD previous = DWORD(-1);
    if (auto* thread = dynamic_cast<ThreadObject*>(object)) {
        std::lock_guard<std::mutex> g(thread->startLock);
        previous = thread->suspendCount;
        if (previous > 0 && --thread->suspendCount == 0)
            thread->startCv.notify_all();
    } else if (dynamic_cast<lw::ProcessThreadObject*>(object)) {
        previous = 0; // a process's main thread runs from its start
    } else {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    object->Release();
    return previous;
}

// Works on a thread that has not started yet: the count rises and its old value is returned. A
// started thread is refused with ERROR_NOT_SUPPORTED.
DWORD SuspendThread(HANDLE handle)
{
    return lw::WithThread(
        handle,
        [](ThreadObject* thread) -> DWORD {
            std::lock_guard<std::mutex> g(thread->startLock);
            if (thread->started) {
                SetLastError(ERROR_NOT_SUPPORTED);
                return DWORD(-1);
            }
            return thread->suspendCount++;
        },
        DWORD(-1));
}

// pthread_exit runs the key's destructor, so EndThread publishes the code stored here just as it
// does for a routine that returns.
void ExitThread(DWORD exitCode)
{
    lw::CurrentThread()->pendingExitCode = exitCode;
    pthread_exit(nullptr);
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode)
{
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lw::KernelObject* object = lw::ReferenceHandle(handle);
    if (!object)
        return FALSE;
    BOOL ok = TRUE;
    if (auto* thread = dynamic_cast<ThreadObject*>(object)) {
        // Finish writes both fields under this lock, so they are read as a pair. A thread whose
        // own exit code equals STILL_ACTIVE cannot be told from a running one.
        lw::WaitableObject::StateLock held;
        *exitCode = thread->finished ? thread->exitCode : STILL_ACTIVE;
    } else if (auto* process = dynamic_cast<lw::ProcessThreadObject*>(object)) {
        lw::WaitableObject::StateLock held;
        *exitCode = process->exitCode;
    } else {
        SetLastError(ERROR_INVALID_HANDLE);
        ok = FALSE;
    }
    object->Release();
    return ok;
}

DWORD GetCurrentThreadId()
{
    return lw::CurrentThread()->id;
}

HANDLE GetCurrentThread()
{
    return lw::kCurrentThread;
}

// Gives 0 on failure, which is never a thread's id. For the main thread of a process the id is the
// process id, as Linux numbers it.
DWORD GetThreadId(HANDLE handle)
{
    lw::KernelObject* object = lw::ReferenceHandle(handle);
    if (!object)
        return 0;
    DWORD id = 0;
    if (auto* thread = dynamic_cast<ThreadObject*>(object))
        id = thread->id;
    else if (auto* process = dynamic_cast<lw::ProcessThreadObject*>(object))
        id = DWORD(process->pid);
    else
        SetLastError(ERROR_INVALID_HANDLE);
    object->Release();
    return id;
}

HANDLE OpenThread(DWORD, BOOL, DWORD threadId)
{
    ThreadObject* thread = nullptr;
    {
        lw::ThreadTable& table = lw::Threads();
        std::lock_guard<std::mutex> g(table.lock);
        auto it = table.live.find(threadId);
        // The table holds no reference, so one is taken under the lock: while ending is false, the
        // thread's own reference still keeps the record alive.
        if (it != table.live.end() && !it->second->ending) {
            thread = it->second;
            thread->AddRef();
        }
    }
    if (!thread) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return lw::NewHandle(thread);
}

BOOL SetThreadPriority(HANDLE handle, int priority)
{
    if (!lw::IsPriority(priority)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return lw::WithThread(
        handle,
        [priority](ThreadObject* thread) -> BOOL {
            thread->priority.store(priority);
            lw::ApplyPriority(thread);
            return TRUE;
        },
        FALSE);
}

int GetThreadPriority(HANDLE handle)
{
    return lw::WithThread(
        handle, [](ThreadObject* thread) { return thread->priority.load(); }, THREAD_PRIORITY_ERROR_RETURN);
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    lw::BlockingWaitCheck blocking;
    // INFINITE is the largest DWORD; taken as milliseconds it would end after about 49 days, hence
    // the loop.
    if (milliseconds == INFINITE) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD SleepEx(DWORD milliseconds, BOOL)
{
    Sleep(milliseconds);
    return 0;
}

BOOL SwitchToThread()
{
    sched_yield();
    return TRUE;
}

static_assert(std::is_same_v<unsigned (*)(void*), LPTHREAD_START_ROUTINE>);

uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* arg,
                         unsigned flags, unsigned* threadId)
{
    DWORD id = 0;
    HANDLE thread =
        CreateThread(static_cast<LPSECURITY_ATTRIBUTES>(security), stackSize, start, arg, flags, &id);
    if (thread && threadId)
        *threadId = id;
    return reinterpret_cast<uintptr_t>(thread);
}

void _endthreadex(unsigned exitCode)
{
    ExitThread(exitCode);
}

DWORD TlsAlloc()
{
    lw::TlsIndexes& tls = lw::Tls();
    std::lock_guard<std::mutex> g(tls.lock);
    // An even generation marks a free index. Going from 0 to 1, to 2 on release and to 3 on the
    // next allocation, it leaves values stored under 1 unmatched.
    for (DWORD i = 0; i < lw::kTlsSlots; ++i) {
        if ((tls.generation[i].load(std::memory_order_relaxed) & 1) == 0) {
            tls.generation[i].fetch_add(1, std::memory_order_release);
            return i;
        }
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD index)
{
    lw::TlsIndexes& tls = lw::Tls();
    std::lock_guard<std::mutex> g(tls.lock);
    if (index >= lw::kTlsSlots || (tls.generation[index].load(std::memory_order_relaxed) & 1) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    tls.generation[index].fetch_add(1, std::memory_order_release);
    return TRUE;
}

LPVOID TlsGetValue(DWORD index)
{
    // An index out of range reads as generation 0, which is even, so one test refuses it along
    // with free indexes.
    uint32_t generation =
        index < lw::kTlsSlots ? lw::Tls().generation[index].load(std::memory_order_acquire) : 0;
    if ((generation & 1) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::vector<lw::TlsSlot>& slots = lw::CurrentThread()->tls;
    // Null is also a valid stored value, so the error code is cleared to let a caller tell it from
    // a failure.
    SetLastError(ERROR_SUCCESS);
    if (index >= slots.size() || slots[index].generation != generation)
        return nullptr;
    return slots[index].value;
}

BOOL TlsSetValue(DWORD index, LPVOID value)
{
    uint32_t generation =
        index < lw::kTlsSlots ? lw::Tls().generation[index].load(std::memory_order_acquire) : 0;
    if ((generation & 1) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The vector belongs to the calling thread, so it needs no lock; it grows when the thread
    // first stores at a higher index.
    std::vector<lw::TlsSlot>& slots = lw::CurrentThread()->tls;
    if (index >= slots.size())
        slots.resize(index + 1);
    slots[index] = {generation, value};
    return TRUE;
}
