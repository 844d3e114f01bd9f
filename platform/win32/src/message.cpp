// Per-thread message queues.
//
// A queue has its own lock for its lists. The owner blocks on the queue's Signal inside the wait
// core, so one wait covers kernel objects and the queue; posters set the Signal only while the owner
// is "armed" (about to wait), which keeps posting to a busy thread away from the wait lock.

#include "win32/message.h"

#include "kernel-private.h"
#include "win32/debug.h"
#include "win32/error.h"
#include "win32/hooks.h"
#include "win32/tick.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <vector>

namespace lw
{

// One cross-thread send, shared through shared_ptr by the waiting sender, the target's sent list
// and the receiver running it. Whichever lets go last frees it, so a sender that gives up does not
// pull the record from under the receiver.
struct SentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD sender = 0;
    std::atomic<bool> reportedBlocked{false}; // the debug check reports each message once
    // The sender blocks on this object; it is set under the wait lock in the same step that fills
    // in the result, so a sender that wakes finds the result complete.
    Signal reply;
    // Guarded by the wait lock.
    LRESULT result = 0;
    // The first reply wins: Reply and ReplyMessage both leave the record alone once this is true.
    bool replied = false;
    // Set when the receiver shut down or the dispatcher unwound; the sender then reports
    // ERROR_INVALID_THREAD_ID instead of a result.
    bool failed = false;
};

// One installation of a wake hook. Threads that arrive with a message count themselves in `calls`
// under the queue's lock before calling the hook outside it, so whoever removes the record can
// wait for them before ctx goes away.
struct WakeHookRecord {
    QueueWakeHook hook;
    void* ctx;
    unsigned calls = 0; // guarded by the queue's lock
};

// THREAD-SAFETY: any thread posts and sends; only the owner takes messages and waits.
class MessageQueue
{
  public:
    explicit MessageQueue(DWORD owner) : owner(owner) {}

    const DWORD owner;
    Signal signal;
    // A count and not a flag, because a handler run by one Pump can start another; the inner one
    // leaving must not disarm the outer.
    std::atomic<int> armed{0};        // pumps of the owner about to wait (they nest through dispatching)
    std::atomic<int> blockedWaits{0}; // waits of the owner that do not look at the queue (debug builds)

    std::mutex lock;
    std::condition_variable hookIdle;
    // Guarded by lock.
    std::deque<MSG> posted;
    // Leaving this list is what marks a message as taken: from then on a sender that times out can
    // no longer withdraw it.
    std::deque<std::shared_ptr<SentMessage>> sent;
    // The quit is a flag beside the list, so it takes no room in `posted`, is handed out only when
    // no posted message matches, and repeated quits collapse into one with the last exit code.
    bool quitPending = false;
    int quitCode = 0;
    uint64_t postCount = 0; // posted messages and quits so far
    // WaitMessage blocks while this equals postCount, so messages the owner has looked at and left
    // in the list do not wake it again.
    uint64_t seenCount = 0; // postCount when the owner last looked
    std::shared_ptr<WakeHookRecord> hook;
    // Set by ShutdownQueue under the lock and not cleared again; posts, sends and hook
    // installations test it under the same lock, so none slips in behind the final clean-up.
    bool closed = false;
};

namespace
{

std::atomic<SentMessageDispatcher> g_dispatcher{nullptr};
constexpr const char* kDispatcherHook = "SentMessageDispatcher";
// The window layer installs it with its first window.
const lw::ExpectedHook g_expectDispatcher(kDispatcherHook, [] { return g_dispatcher.load() != nullptr; });
// The innermost hook record this thread is calling; RunHook saves and restores it, since a hook
// may post to another queue and so run a second hook.
thread_local WakeHookRecord* t_runningHook = nullptr;

// Sorts a message number into the QS_ bits that wake masks and PeekMessageA filters use. For
// example 0x200 gives QS_MOUSEMOVE but 0x201 gives QS_MOUSEBUTTON, which is why the button ranges
// start just above the move messages. Whatever no case claims counts as an ordinary posted
// message.
UINT KindOf(UINT message)
{
    if (message >= 0x100 && message <= 0x109)
        return QS_KEY;
    if (message == 0x200 || message == 0xA0)
        return QS_MOUSEMOVE;
    if ((message > 0x200 && message <= 0x20E) || (message > 0xA0 && message <= 0xAD))
        return QS_MOUSEBUTTON;
    if (message == WM_TIMER || message == 0x118)
        return QS_TIMER;
    if (message == 0x000F)
        return QS_PAINT;
    if (message == 0x0312)
        return QS_HOTKEY;
    if (message == 0x00FF)
        return QS_RAWINPUT;
    return QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
}

constexpr UINT kQuitKind = QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;

// A null filter accepts everything, -1 accepts only messages without a window, and another handle
// must be equal; child windows of the filter are not considered.
bool WindowMatches(HWND filter, HWND hwnd)
{
    if (!filter)
        return true;
    if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
        return hwnd == nullptr;
    return hwnd == filter;
}

// Both ends are inclusive and 0,0 means no filter. With 0x100 to 0x108, 0x102 passes and 0x113
// does not, while WM_QUIT passes whatever the range.
bool RangeMatches(UINT message, UINT low, UINT high)
{
    return message == WM_QUIT || (low == 0 && high == 0) || (message >= low && message <= high);
}

bool ValidRange(UINT low, UINT high)
{
    return (low == 0 && high == 0) || low <= high;
}

// Calls the hook taken with the queue lock, then lets a waiting SetQueueWakeHook go on.
void RunHook(MessageQueue& q, const std::shared_ptr<WakeHookRecord>& hook)
{
    if (!hook)
        return;
    WakeHookRecord* outer = t_runningHook;
    t_runningHook = hook.get();
    // Runs without the queue's lock, so the hook may itself post to this queue or read its state.
    hook->hook(hook->ctx);
    t_runningHook = outer;
    std::lock_guard<std::mutex> g(q.lock);
    if (--hook->calls == 0)
        q.hookIdle.notify_all();
}

// Under q.lock: the hook to call once the lock is released.
std::shared_ptr<WakeHookRecord> TakeHook(MessageQueue& q)
{
    // Counted under the same lock hold that queued the message, so a thread that removes the hook
    // afterwards already sees this call as outstanding.
    if (q.hook)
        ++q.hook->calls;
    return q.hook;
}

// Call after releasing q.lock. No wake-up is lost by skipping Set for an unarmed owner: the poster
// queues and then reads `armed`, while the owner raises `armed` and then looks at the lists, so at
// least one of them notices the other.
void Arrived(MessageQueue& q, const std::shared_ptr<WakeHookRecord>& hook)
{
    if (q.armed.load() > 0)
        q.signal.Set();
    RunHook(q, hook);
}

BOOL Post(MessageQueue& q, const MSG& msg)
{
    std::shared_ptr<WakeHookRecord> hook;
    {
        std::lock_guard<std::mutex> g(q.lock);
        if (q.closed) {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return FALSE;
        }
        // A full list refuses the new message and keeps the old ones; quits and sent messages do
        // not pass through this limit.
        if (q.posted.size() >= kMaxPostedMessages) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return FALSE;
        }
        q.posted.push_back(msg);
        ++q.postCount;
        hook = TakeHook(q);
    }
    Arrived(q, hook);
    return TRUE;
}

// Completes a send once; later calls do nothing. Handle relies on this, because its scope guard
// replies again after every normal reply, and so does ReplyMessage, whose early answer must
// survive the handler's own return value.
void Reply(SentMessage& sm, LRESULT result, bool failed)
{
    WaitableObject::StateLock held;
    if (sm.replied)
        return;
    sm.result = result;
    sm.failed = failed;
    sm.replied = true;
    // SetLocked works under the wait lock already held here, so result, flags and signal change as
    // one step for the sender.
    sm.reply.SetLocked(held);
}

// Runs one sent message on the receiving thread and makes sure the sender gets an answer even if
// the dispatcher unwinds.
void Handle(const std::shared_ptr<SentMessage>& sm)
{
    ThreadObject* self = CurrentThread();
    struct Scope {
        ThreadObject* self;
        SentMessage* outer;
        SentMessage& sm;
        ~Scope()
        {
            // Handlers nest: one that sends to another thread pumps while it waits and may run a
            // second sent message. Putting the outer record back lets InSendMessage and
            // ReplyMessage refer to the right message again.
            self->handlingSent = outer;
            Reply(sm, 0, true); // the dispatcher did not come back (unwound)
        }
    } scope{self, self->handlingSent, *sm};
    self->handlingSent = sm.get();
    SentMessageDispatcher dispatcher = lw::CheckedHook(g_dispatcher.load(), kDispatcherHook);
    // Without a dispatcher the sender still gets an ordinary reply with result 0, not a failure.
    LRESULT result = dispatcher ? dispatcher(sm->hwnd, sm->message, sm->wParam, sm->lParam) : 0;
    Reply(*sm, result, false);
}

// Runs sent messages in arrival order until the list is empty and returns how many ran. Each is
// popped under the lock and handled outside it, so handlers can send, post or pump; messages that
// arrive meanwhile are run before this returns.
DWORD DispatchSent(MessageQueue& q)
{
    DWORD count = 0;
    for (;;) {
        std::shared_ptr<SentMessage> sm;
        {
            std::lock_guard<std::mutex> g(q.lock);
            if (q.sent.empty())
                return count;
            sm = std::move(q.sent.front());
            q.sent.pop_front();
        }
        Handle(sm);
        ++count;
    }
}

// Copies out the oldest posted message that passes the kind, window and range filters, erasing it
// if asked, and falls back to a pending quit. Returns false and leaves `out` untouched when
// nothing matches.
bool TakePosted(MessageQueue& q, HWND hwnd, UINT low, UINT high, UINT kinds, bool remove, MSG* out)
{
    std::lock_guard<std::mutex> g(q.lock);
    // Updated even when nothing matches, since the owner has now looked at everything posted so
    // far.
    q.seenCount = q.postCount;
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if ((KindOf(it->message) & kinds) && WindowMatches(hwnd, it->hwnd) &&
            RangeMatches(it->message, low, high)) {
            *out = *it;
            if (remove)
                q.posted.erase(it);
            return true;
        }
    }
    if (q.quitPending && (kinds & kQuitKind) && WindowMatches(hwnd, nullptr)) {
        *out = MSG{nullptr, WM_QUIT, WPARAM(q.quitCode), 0, GetTickCount(), {0, 0}};
        if (remove)
            q.quitPending = false;
        return true;
    }
    return false;
}

// Tells whether the queue holds a message of these kinds, already seen or not. It leaves seenCount
// alone, so waiting with a mask does not change what WaitMessage regards as new.
bool HasPosted(MessageQueue& q, UINT kinds)
{
    std::lock_guard<std::mutex> g(q.lock);
    if (q.quitPending && (kinds & kQuitKind))
        return true;
    for (const MSG& m : q.posted) {
        if (KindOf(m.message) & kinds)
            return true;
    }
    return false;
}

void Remember(const MSG& msg)
{
    ThreadObject* self = CurrentThread();
    self->lastMessageTime = LONG(msg.time);
    self->lastMessagePos = MAKELONG(WORD(msg.pt.x), WORD(msg.pt.y));
}

#ifdef _DEBUG
// A message sent to a thread that blocks without taking it holds its sender as long: the same
// deadlock as on Windows when the sender is what the thread waits for.
void ReportBlocked(DWORD receiver, SentMessage& sm)
{
    // The blocking receiver and the sender can both find the same message; exchange lets only the
    // first of them print.
    if (sm.reportedBlocked.exchange(true))
        return;
    char text[200];
    std::snprintf(text, sizeof text,
                  "Thread %lu blocks in a wait while message 0x%04X sent to it by thread %lu waits; a thread "
                  "that receives sent messages waits with MsgWaitForMultipleObjects and takes them\n",
                  static_cast<unsigned long>(receiver), sm.message, static_cast<unsigned long>(sm.sender));
    OutputDebugStringA(text);
}
#endif

// Waits on objects and the queue, dispatching sent messages, until `ready` (→ WAIT_OBJECT_0 + count),
// an object (as WaitForMultipleObjects), or the time-out. Objects come before the queue.
template <class Ready>
DWORD Pump(MessageQueue& q, WaitableObject* const* objects, DWORD count, bool waitAll, DWORD milliseconds,
           Ready ready)
{
    auto start = std::chrono::steady_clock::now();
    auto remaining = [&]() -> DWORD {
        if (milliseconds == INFINITE)
            return INFINITE;
        auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // With a limit of 100 ms, 30 ms spent leaves 70 and 120 ms spent leaves 0, so time used up
        // in handlers cannot wrap around to a huge wait.
        return spent.count() >= milliseconds ? 0 : DWORD(milliseconds - spent.count());
    };
    // Takes back this pump's share of `armed` on every way out, including an exception from a
    // handler.
    struct Disarm {
        MessageQueue& q;
        bool armed = false;
        ~Disarm()
        {
            if (armed)
                q.armed.fetch_sub(1);
        }
    } arming{q};
    for (;;) {
        // Reset before looking: whatever arrives after the look sets the signal again.
        if (arming.armed)
            q.signal.Reset();
        // Done on each pass and before any result is returned, so threads that send to this one
        // make progress even if its time-out is 0.
        DispatchSent(q);
        if (count > 0) {
            // A poll with no time-out: objects that are already signalled win over a ready queue,
            // and a failed wait is returned here as well.
            DWORD r = WaitObjects(objects, count, waitAll, 0, nullptr);
            if (r != WAIT_TIMEOUT)
                return r;
        }
        if (ready())
            return WAIT_OBJECT_0 + count;
        // The first pass runs unarmed, so a thread that already has work returns without touching
        // the signal. Only when nothing is found does it arm and go round again before blocking.
        if (!arming.armed) {
            // Look once more after arming: what came before would not have set the signal.
            q.armed.fetch_add(1);
            arming.armed = true;
            continue;
        }
        // The queue's signal takes the index after the objects: with 2 objects, WAIT_OBJECT_0 + 2
        // means the queue changed and the loop looks again. Any other value, a time-out included,
        // is the caller's answer.
        DWORD r = WaitObjects(objects, count, waitAll, remaining(), &q.signal);
        if (r != WAIT_OBJECT_0 + count)
            return r;
    }
}

} // namespace

BlockingWaitCheck::BlockingWaitCheck()
{
#ifdef _DEBUG
    m_queue = CurrentThread()->ownQueue.get();
    if (!m_queue)
        return;
    // Raised before the list is copied, while a sender queues first and reads the count second; a
    // message that misses the copy is therefore reported by its sender.
    m_queue->blockedWaits.fetch_add(1);
    // Copied so that the debug output is written without holding the queue's lock.
    std::vector<std::shared_ptr<SentMessage>> waiting;
    {
        std::lock_guard<std::mutex> g(m_queue->lock);
        waiting.assign(m_queue->sent.begin(), m_queue->sent.end());
    }
    for (const auto& sm : waiting)
        ReportBlocked(m_queue->owner, *sm);
#endif
}

BlockingWaitCheck::~BlockingWaitCheck()
{
#ifdef _DEBUG
    if (m_queue)
        m_queue->blockedWaits.fetch_sub(1);
#endif
}

std::shared_ptr<MessageQueue> NewMessageQueue(DWORD owner)
{
    return std::make_shared<MessageQueue>(owner);
}

// Closes a queue for good: drops posted messages, removes the hook and fails the senders still
// waiting. A message already being handled is not in the list and gets its reply from Handle.
void ShutdownQueue(MessageQueue& q)
{
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
        std::unique_lock<std::mutex> g(q.lock);
        q.closed = true;
        pending.swap(q.sent);
        q.posted.clear();
        // Waits until threads already counted into the hook have come back; the wait releases the
        // lock, which they need to count themselves out.
        if (std::shared_ptr<WakeHookRecord> old = std::move(q.hook))
            q.hookIdle.wait(g, [&] { return old->calls == 0; });
    }
    // Done after the queue's lock is released, because Reply takes the wait lock.
    for (auto& sm : pending)
        Reply(*sm, 0, true);
}

BOOL EnsureMessageQueue()
{
    return CurrentQueue() != nullptr;
}

BOOL HasMessageQueue(DWORD threadId)
{
    return QueueOfThread(threadId, false) != nullptr;
}

BOOL PostToThreadQueue(DWORD threadId, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<MessageQueue> q = QueueOfThread(threadId, false);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return Post(*q, MSG{hwnd, message, wParam, lParam, GetTickCount(), {0, 0}});
}

// Drops queued messages with exactly this number whose window matches, and returns how many. Sent
// messages stay. A pending quit counts as one more, provided the window filter is null or -1. A
// result of 0 can also mean the thread has no queue, which the last error tells apart.
DWORD RemovePendingMessages(DWORD threadId, HWND hwnd, UINT message)
{
    std::shared_ptr<MessageQueue> q = QueueOfThread(threadId, false);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return 0;
    }
    std::lock_guard<std::mutex> g(q->lock);
    DWORD removed = DWORD(std::erase_if(
        q->posted, [&](const MSG& m) { return m.message == message && WindowMatches(hwnd, m.hwnd); }));
    if (message == WM_QUIT && q->quitPending && WindowMatches(hwnd, nullptr)) {
        q->quitPending = false;
        ++removed;
    }
    return removed;
}

BOOL SetQueueWakeHook(DWORD threadId, QueueWakeHook hook, void* ctx)
{
    std::shared_ptr<MessageQueue> q = QueueOfThread(threadId, true);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    std::unique_lock<std::mutex> g(q->lock);
    if (q->closed) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    std::shared_ptr<WakeHookRecord> old = std::move(q->hook);
    // Each installation gets a fresh record, so calls still running in the old hook are not
    // counted against the new one. A null hook just removes the old one.
    q->hook = hook ? std::make_shared<WakeHookRecord>(WakeHookRecord{hook, ctx}) : nullptr;
    if (old) {
        unsigned own = t_runningHook == old.get() ? 1 : 0; // replaced from inside the old hook
        q->hookIdle.wait(g, [&] { return old->calls <= own; });
    }
    return TRUE;
}

void SetSentMessageDispatcher(SentMessageDispatcher dispatcher)
{
    g_dispatcher.store(dispatcher);
}

BOOL SendMessageToThread(DWORD threadId, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                         LRESULT* result, DWORD milliseconds)
{
    SentMessageDispatcher dispatcher = CheckedHook(g_dispatcher.load(), kDispatcherHook);
    if (!dispatcher) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return FALSE;
    }
    // A send to the own thread is a plain call: nothing is queued, the time-out does not apply and
    // handlingSent is not changed.
    if (threadId == GetCurrentThreadId()) {
        LRESULT r = dispatcher(hwnd, message, wParam, lParam);
        if (result)
            *result = r;
        return TRUE;
    }
    std::shared_ptr<MessageQueue> target = QueueOfThread(threadId, false);
    // The sender needs a queue too, because it takes messages sent to it while it waits for the
    // reply.
    MessageQueue* self = CurrentQueue();
    if (!target || !self) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = hwnd;
    sm->message = message;
    sm->wParam = wParam;
    sm->lParam = lParam;
    sm->sender = GetCurrentThreadId();
    std::shared_ptr<WakeHookRecord> hook;
    {
        std::lock_guard<std::mutex> g(target->lock);
        if (target->closed) {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return FALSE;
        }
        target->sent.push_back(sm);
        hook = TakeHook(*target);
    }
    Arrived(*target, hook);
#ifdef _DEBUG
    if (target->blockedWaits.load() > 0)
        ReportBlocked(threadId, *sm);
#endif

    WaitableObject* reply = &sm->reply;
    const auto never = [] { return false; };
    // Handling incoming sends during the wait lets two threads send to each other without
    // deadlock. Posted messages stay queued, since `never` keeps the queue from ending the wait.
    DWORD r = Pump(*self, &reply, 1, false, milliseconds, never);
    bool timedOut = false;
    if (r != WAIT_OBJECT_0) {
        bool taken;
        {
            std::lock_guard<std::mutex> g(target->lock);
            // Withdraws the message if it is still queued. Nothing erased means the receiver has
            // popped it, or ShutdownQueue has collected it, and a reply is on its way.
            taken = std::erase(target->sent, sm) == 0; // not taken yet: it never reaches the dispatcher
        }
        bool replied;
        {
            WaitableObject::StateLock held;
            // A reply may land between the time-out and this look. With a limit of 100 ms and an
            // answer at 101 ms, `replied` can already be true here, and the send then succeeds.
            replied = sm->replied;
        }
        if (taken && !replied) {
            // The receiver is running it, perhaps on the caller's data: wait until it is done (still
            // taking what is sent to this thread), then report the time-out as Windows does.
            Pump(*self, &reply, 1, false, INFINITE, never);
            timedOut = true;
        }
    }
    WaitableObject::StateLock held;
    // Either the message was withdrawn unanswered, or the reply came only during the second,
    // unlimited wait; its result is dropped in that case.
    if (!sm->replied || timedOut) {
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
    }
    if (sm->failed) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    if (result)
        *result = sm->result;
    return TRUE;
}

DWORD DispatchSentMessages()
{
    MessageQueue* q = CurrentQueue();
    return q ? DispatchSent(*q) : 0;
}

} // namespace lw

using lw::MessageQueue;

// Returns -1 for bad arguments, 0 for WM_QUIT and 1 otherwise, so a loop has to test for more than
// 0 to stop on errors. The predicate given to Pump removes the message itself, which makes finding
// and taking it one step under the lock.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    MessageQueue* q = lw::CurrentQueue();
    if (!msg || !lw::ValidRange(filterMin, filterMax) || !q) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    lw::Pump(*q, nullptr, 0, false, INFINITE,
             [&] { return lw::TakePosted(*q, hwnd, filterMin, filterMax, QS_ALLINPUT, true, msg); });
    lw::Remember(*msg);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    MessageQueue* q = lw::CurrentQueue();
    if (!msg || !lw::ValidRange(filterMin, filterMax) || !q) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The high word of the flags picks the kinds, and 0 there means all input. For instance
    // 0x00200001 is PM_REMOVE with kinds 0x20, which is QS_PAINT, so only paint messages are
    // returned.
    UINT kinds = (removeFlags >> 16) ? (removeFlags >> 16) : QS_ALLINPUT;
    // Sent messages are run here as a side effect; what the caller gets back is a posted message
    // or a quit.
    if (kinds & QS_SENDMESSAGE)
        lw::DispatchSent(*q);
    if (!lw::TakePosted(*q, hwnd, filterMin, filterMax, kinds, (removeFlags & PM_REMOVE) != 0, msg))
        return FALSE;
    lw::Remember(*msg);
    return TRUE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    return lw::PostToThreadQueue(threadId, nullptr, message, wParam, lParam);
}

// Leaves a quit for the calling thread behind its posted messages. Raising postCount makes
// WaitMessage return for it.
void PostQuitMessage(int exitCode)
{
    MessageQueue* q = lw::CurrentQueue();
    if (!q)
        return;
    std::shared_ptr<lw::WakeHookRecord> hook;
    {
        std::lock_guard<std::mutex> g(q->lock);
        q->quitPending = true;
        q->quitCode = exitCode;
        ++q->postCount;
        hook = lw::TakeHook(*q);
    }
    lw::Arrived(*q, hook);
}

BOOL WaitMessage()
{
    MessageQueue* q = lw::CurrentQueue();
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    lw::Pump(*q, nullptr, 0, false, INFINITE, [&] {
        std::lock_guard<std::mutex> g(q->lock);
        // With both counts at 5 the thread blocks, and the next post makes it 6 and ends the wait.
        // Nothing here updates seenCount, so further calls return at once until the thread gets or
        // peeks.
        return q->postCount != q->seenCount;
    });
    return TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask)
{
    return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags)
{
    // One slot stays free for the queue's signal: with the usual limit of 64, at most 63 handles
    // are accepted.
    if (count >= MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    lw::ResolvedHandles objects;
    if (!objects.Resolve(count, handles))
        return WAIT_FAILED;
    bool waitAll = (flags & MWMO_WAITALL) != 0;
    if (waitAll && objects.HasDuplicates()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    MessageQueue* q = lw::CurrentQueue();
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return WAIT_FAILED;
    }
    // A matching message ends the wait with WAIT_OBJECT_0 + count, even when waitAll is set and
    // objects are still missing. Sent messages are run inside Pump and do not end it.
    return lw::Pump(*q, objects.objects(), count, waitAll, milliseconds,
                    [&] { return lw::HasPosted(*q, wakeMask); });
}

DWORD GetQueueStatus(UINT flags)
{
    MessageQueue* q = lw::CurrentQueue();
    if (!q)
        return 0;
    UINT kinds = 0;
    {
        std::lock_guard<std::mutex> g(q->lock);
        for (const MSG& m : q->posted)
            kinds |= lw::KindOf(m.message);
        if (q->quitPending)
            kinds |= lw::kQuitKind;
        if (!q->sent.empty())
            kinds |= QS_SENDMESSAGE;
    }
    kinds &= flags;
    // Both words hold the same kinds, those queued now and asked for; a lone key message gives
    // 0x00010001.
    return MAKELONG(WORD(kinds), WORD(kinds));
}

BOOL InSendMessage()
{
    return lw::CurrentThread()->handlingSent != nullptr;
}

// Answers the message being handled early, so its sender goes on while the handler still runs; the
// handler's later return value is then ignored. The raw pointer stays good because DispatchSent
// holds the record until the handler is done.
BOOL ReplyMessage(LRESULT result)
{
    lw::SentMessage* sm = lw::CurrentThread()->handlingSent;
    if (!sm)
        return FALSE;
    lw::WaitableObject::StateLock held;
    if (sm->replied)
        return FALSE;
    sm->result = result;
    sm->replied = true;
    sm->reply.SetLocked(held);
    return TRUE;
}

LONG GetMessageTime()
{
    return lw::CurrentThread()->lastMessageTime;
}

DWORD GetMessagePos()
{
    return lw::CurrentThread()->lastMessagePos;
}
