#pragma once
// What the kernel sources share among themselves: thread records, the wait core, internal signals.

#include "win32/kernel.h"
#include "win32/thread.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <vector>

namespace lw
{

class MessageQueue;
struct SentMessage;

// A flag that waits can name, kept inside the layer (never behind a handle).
class Signal final : public WaitableObject
{
  public:
    bool IsSignaledFor(const ThreadObject*) const override { return m_set; }
    void Set();
    void Reset();
    void SetLocked(const StateLock& held)
    {
        m_set = true;
        WakeWaiters(held);
    }

  private:
    bool m_set = false; // guarded by the wait lock
};

struct TlsSlot {
    uint32_t generation = 0; // of the index when the value was stored
    void* value = nullptr;
};

// The record of one thread of the process, made by CreateThread or on the first call of a thread
// that the layer did not start. It stays registered under its id until the thread ends.
class ThreadObject final : public WaitableObject
{
  public:
    explicit ThreadObject(DWORD id) : id(id) {}
    bool IsSignaledFor(const ThreadObject*) const override { return finished; }
    // Under the wait lock, once: publishes the exit code and wakes the waiters.
    void Finish(const StateLock& held);

    const DWORD id;
    std::atomic<pid_t> kernelTid{0};
    std::atomic<int> priority{THREAD_PRIORITY_NORMAL};

    // Start of a thread made by CreateThread; guarded by startLock.
    std::mutex startLock;
    std::condition_variable startCv;
    DWORD suspendCount = 0;
    bool started = false;

    // Guarded by the wait lock.
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
    std::vector<WaitableObject*> ownedMutexes; // each holds a reference

    // Guarded by the thread table's lock.
    std::shared_ptr<MessageQueue> queue;
    bool ending = false;

    // Touched only by the thread itself.
    LPTHREAD_START_ROUTINE routine = nullptr;
    LPVOID parameter = nullptr;
    DWORD pendingExitCode = 0;
    std::vector<TlsSlot> tls;
    std::shared_ptr<MessageQueue> ownQueue;
    SentMessage* handlingSent = nullptr;
    LONG lastMessageTime = 0;
    DWORD lastMessagePos = 0;
};

// The main thread of a child process (the hThread of PROCESS_INFORMATION): it ends with the process.
class ProcessThreadObject final : public WaitableObject
{
  public:
    explicit ProcessThreadObject(pid_t pid) : pid(pid) {}
    bool IsSignaledFor(const ThreadObject*) const override { return exited; }
    void MarkExited(DWORD code, const StateLock& held);

    const pid_t pid;
    // Guarded by the wait lock.
    bool exited = false;
    DWORD exitCode = STILL_ACTIVE;
};

// A child process started by CreateProcessA.
class ProcessObject final : public WaitableObject
{
  public:
    ProcessObject(pid_t pid, ProcessThreadObject* mainThread) : pid(pid), mainThread(mainThread) {}
    ~ProcessObject() override { mainThread->Release(); }
    bool IsSignaledFor(const ThreadObject*) const override { return exited; }
    void MarkExited(DWORD code, const StateLock& held);

    const pid_t pid;
    ProcessThreadObject* const mainThread; // referenced
    // Guarded by the wait lock.
    bool exited = false;
    DWORD exitCode = STILL_ACTIVE;
    bool terminated = false;
    DWORD terminateCode = 0;
};

// The calling thread's record, made on first use; never null.
ThreadObject* CurrentThread();
// The queue of a live thread, made first when `create` is set; null when there is none.
std::shared_ptr<MessageQueue> QueueOfThread(DWORD threadId, bool create);
// The calling thread's queue, made on first use; null only while the thread ends.
MessageQueue* CurrentQueue();

// Defined with the queues: a new queue, and the end of one whose thread ends.
std::shared_ptr<MessageQueue> NewMessageQueue(DWORD owner);
void ShutdownQueue(MessageQueue& queue);

// Under the wait lock: the mutexes of an ending thread become abandoned.
void AbandonMutexes(ThreadObject* thread, const WaitableObject::StateLock& held);

// For the scope of a wait that does not look at the calling thread's queue (debug builds): reports
// messages sent to the thread that wait meanwhile, now and while the scope lasts.
class BlockingWaitCheck
{
  public:
    BlockingWaitCheck();
    ~BlockingWaitCheck();
    BlockingWaitCheck(const BlockingWaitCheck&) = delete;
    BlockingWaitCheck& operator=(const BlockingWaitCheck&) = delete;

  private:
    MessageQueue* m_queue = nullptr;
};

// Waits on objects and, when `extra` is given, also on it as index `count` (taken after the objects).
DWORD WaitObjects(WaitableObject* const* objects, DWORD count, bool waitAll, DWORD milliseconds,
                  WaitableObject* extra);

// The waitable objects behind handles, referenced for a scope.
class ResolvedHandles
{
  public:
    ResolvedHandles() = default;
    ~ResolvedHandles();
    ResolvedHandles(const ResolvedHandles&) = delete;
    ResolvedHandles& operator=(const ResolvedHandles&) = delete;
    // False with ERROR_INVALID_HANDLE when one is not a live waitable handle.
    bool Resolve(DWORD count, const HANDLE* handles);
    // Whether an object appears twice.
    bool HasDuplicates() const;
    WaitableObject* const* objects() const { return m_objects; }
    DWORD count() const { return m_count; }

  private:
    WaitableObject* m_objects[MAXIMUM_WAIT_OBJECTS] = {};
    DWORD m_count = 0;
};

} // namespace lw
