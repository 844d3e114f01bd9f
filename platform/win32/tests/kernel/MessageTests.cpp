// Per-thread message queues: posted and sent messages, WM_QUIT, filters, waits and hooks.

#include "DebugCapture.h"
#include "KernelTestUtil.h"

#include "win32/error.h"
#include "win32/hooks.h"
#include "win32/message.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace lw::test;

namespace
{

// WM_USER is 0x400, so kDouble is 0x464. The debug-build test looks for that number in a report's
// text, so a new value here must be changed there too. Starting at + 100 also keeps the sent
// messages apart from the small WM_USER offsets the tests post.
constexpr UINT kDouble = WM_USER + 100;     // answers lParam * 2
constexpr UINT kPing = WM_USER + 101;       // sends kPong to thread wParam, answers its answer + 1
constexpr UINT kPong = WM_USER + 102;       // answers lParam * 10
constexpr UINT kCount = WM_USER + 103;      // counts its deliveries
constexpr UINT kInSend = WM_USER + 104;     // answers InSendMessage()
constexpr UINT kReplyEarly = WM_USER + 105; // replies 77 at once, then waits for g_release
constexpr UINT kSlow = WM_USER + 106;       // sets g_taken, waits for g_release, sets *(int*)lParam = 1

// Dispatch writes these on whichever thread it runs, and the test thread reads them, hence the
// atomics.
std::atomic<DWORD> g_dispatchThread{0};
std::atomic<int> g_counted{0};
// Plain handles borrowed from the running test, which owns the events. A test sets them before it
// starts the Pumper whose handler uses them and clears them only after Stop has joined that
// thread, so they need no lock.
HANDLE g_release = nullptr;
HANDLE g_taken = nullptr;

// SetUp installs this as the process's handler for sent messages. It runs on the receiving thread,
// inside whatever queue call or wait that thread is in, and its return value becomes the sender's
// result unless ReplyMessage answered first.
LRESULT Dispatch(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_dispatchThread = GetCurrentThreadId();
    switch (message) {
    case kDouble:
        return lParam * 2;
    case kPing: {
        LRESULT r = 0;
        // Sends back to a thread that is itself still waiting for this kPing. It succeeds only
        // because a waiting sender goes on dispatching messages sent to it. With lParam 7 the
        // kPong answer is 70 and this returns 71; -1 marks a failed inner send.
        if (!lw::SendMessageToThread(DWORD(wParam), nullptr, kPong, 0, lParam, &r, kLong))
            return -1;
        return r + 1;
    }
    case kPong:
        return lParam * 10;
    case kCount:
        ++g_counted;
        return 0;
    case kInSend:
        return InSendMessage();
    case kReplyEarly:
        // The sender gets 77 here and goes on; the 5 returned below no longer reaches it.
        ReplyMessage(77);
        WaitForSingleObject(g_release, kLong);
        return 5;
    case kSlow:
        // Signalled before the wait, so the test knows the message has been taken while the
        // handler is still busy.
        SetEvent(g_taken);
        WaitForSingleObject(g_release, kLong);
        *reinterpret_cast<int*>(lParam) = 1;
        return 9;
    default:
        return 0;
    }
}

HWND Window(uintptr_t n)
{
    return reinterpret_cast<HWND>(n);
}

// A thread with a queue that collects posted messages in GetMessageA until WM_QUIT.
struct Pumper {
    // Manual-reset, and initialised before the constructor body starts the thread that signals it.
    // That thread uses the object through this, so the object must outlive it: call Stop once,
    // before the scope ends.
    Handle ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE thread = nullptr;
    std::vector<MSG> received; // read after Stop

    Pumper()
    {
        thread = StartThread(
            [this] {
                // The queue must exist before ready is set. Otherwise a post made right after the
                // constructor could fail with ERROR_INVALID_THREAD_ID.
                lw::EnsureMessageQueue();
                SetEvent(ready);
                MSG m{};
                BOOL r;
                // GetMessageA gives 0 for WM_QUIT and -1 for an error, so the loop needs > 0
                // rather than a plain truth test. The two ends are told apart below: the quit
                // code, or 0xBAD for an error.
                while ((r = GetMessageA(&m, nullptr, 0, 0)) > 0)
                    received.push_back(m);
                return r == 0 ? DWORD(m.wParam) : 0xBADu;
            },
            &id);
        WaitForSingleObject(ready, kLong);
    }
    DWORD Stop(DWORD code = 0)
    {
        // Messages posted earlier are received before this WM_QUIT, so received is complete once
        // the thread ends. Join then closes the handle, which makes a second Stop invalid, and
        // makes received readable without a lock.
        PostThreadMessageA(id, WM_QUIT, code, 0);
        return Join(thread);
    }
};

// A thread with a queue that does not look at it until `go`, then peeks once (dispatching sent
// messages) and ends with the number of posted messages it found.
struct Sleeper {
    Handle ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Handle go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE thread = nullptr;
    std::vector<UINT> found;
    // Stays -1 when no posted message is found, which differs from a count of 0.
    int countedAtFirst = -1; // g_counted when the first posted message was found

    // With peek false the thread ends after go without ever looking at its queue, so whatever is
    // pending then is neither dispatched nor found, and the exit code is 0.
    explicit Sleeper(bool peek = true)
    {
        thread = StartThread(
            [this, peek] {
                lw::EnsureMessageQueue();
                SetEvent(ready);
                WaitForSingleObject(go, kLong);
                MSG m{};
                // Sent messages are dispatched inside this call and never returned by it, so found
                // holds posted messages only.
                while (peek && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                    if (found.empty())
                        countedAtFirst = g_counted;
                    found.push_back(m.message);
                }
                return DWORD(found.size());
            },
            &id);
        WaitForSingleObject(ready, kLong);
    }
    DWORD Finish()
    {
        // Until this call the thread sits in a plain wait and dispatches nothing. Join closes the
        // handle, so call Finish once, and read found and countedAtFirst only afterwards.
        SetEvent(go);
        return Join(thread);
    }
};

// Passed as the context of Hook. The log must live as long as the hook can still be called; event
// may stay null when only the counts matter.
struct HookLog {
    std::atomic<int> calls{0};
    std::atomic<DWORD> thread{0};
    HANDLE event = nullptr;
};

void Hook(void* ctx)
{
    auto* log = static_cast<HookLog*>(ctx);
    // The fields are written before the event is set, so a test woken by the event can read the
    // thread and the count at once.
    log->thread = GetCurrentThreadId();
    ++log->calls;
    if (log->event)
        SetEvent(log->event);
}

class Messages : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Installed again for each test, because one of them removes the dispatcher and leaves it
        // null.
        lw::SetSentMessageDispatcher(Dispatch);
        lw::EnsureMessageQueue();
    }
    // The test thread's queue outlives each test: leave it empty.
    void TearDown() override
    {
        MSG m;
        // An empty filter also takes out a pending WM_QUIT, which would otherwise end the next
        // test's first GetMessageA.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
};

} // namespace

TEST_F(Messages, PostThreadMessageNeedsAQueue)
{
    // Three events hold the thread at known points: running without a queue, then allowed to make
    // one, then having it. Without the hold at go, the first post might already find a queue.
    Handle started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Handle go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Handle ensured = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE t = StartThread(
        [&] {
            SetEvent(started);
            WaitForSingleObject(go, kLong);
            lw::EnsureMessageQueue();
            SetEvent(ensured);
            MSG m{};
            GetMessageA(&m, nullptr, 0, 0);
            // The message number becomes the exit code, so Join shows which post arrived.
            return m.message;
        },
        &id);
    ASSERT_EQ(WaitForSingleObject(started, kLong), WAIT_OBJECT_0);
    // Clears the last error, so the code checked below must come from the call under test.
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageA(id, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
    EXPECT_FALSE(lw::HasMessageQueue(id));

    SetEvent(go);
    ASSERT_EQ(WaitForSingleObject(ensured, kLong), WAIT_OBJECT_0);
    EXPECT_TRUE(lw::HasMessageQueue(id));
    EXPECT_TRUE(PostThreadMessageA(id, WM_USER + 7, 0, 0));
    EXPECT_EQ(Join(t), WM_USER + 7);

    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageA(id, WM_USER, 0, 0)); // its queue ended with it
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
    EXPECT_FALSE(PostThreadMessageA(0x7FFFFFF0, WM_USER, 0, 0));
}

// All five messages go to the test thread's own queue. Each filter takes some out, so the later
// checks depend on what the earlier ones left behind.
TEST_F(Messages, PostedMessagesKeepTheirOrderAndFilters)
{
    DWORD self = GetCurrentThreadId();
    HWND a = Window(0x100), b = Window(0x200);
    ASSERT_TRUE(lw::PostToThreadQueue(self, nullptr, WM_USER + 1, 11, 12));
    ASSERT_TRUE(lw::PostToThreadQueue(self, a, WM_USER + 2, 21, 22));
    ASSERT_TRUE(lw::PostToThreadQueue(self, nullptr, WM_USER + 3, 31, 32));
    ASSERT_TRUE(lw::PostToThreadQueue(self, b, WM_APP, 41, 42));
    ASSERT_TRUE(lw::PostToThreadQueue(self, a, WM_TIMER, 51, 52));

    MSG m{};
    // The range includes both ends. PM_NOREMOVE leaves the message in place, so the next peek with
    // the same filter returns it again before WM_USER + 3 gets its turn.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 3, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 2);
    EXPECT_EQ(m.hwnd, a);
    EXPECT_EQ(m.wParam, 21u);
    EXPECT_EQ(m.lParam, 22);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 2);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 3);

    ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_APP);
    EXPECT_FALSE(PeekMessageA(&m, b, 0, 0, PM_REMOVE));

    // The window value -1 selects only messages posted with a null window. WM_USER + 1 matches,
    // while the WM_TIMER still queued for window a does not.
    HWND threadOnly = Window(UINTPTR_MAX);
    ASSERT_TRUE(PeekMessageA(&m, threadOnly, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 1);
    EXPECT_FALSE(PeekMessageA(&m, threadOnly, 0, 0, PM_REMOVE));

    // PM_QS_PAINT limits the peek to paint messages, so the remaining WM_TIMER is passed over.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT));
    // The high word tells what is queued now, the low word what is new. A posted WM_TIMER counts
    // as QS_TIMER and not as QS_POSTMESSAGE, so both words hold just that bit.
    EXPECT_EQ(GetQueueStatus(QS_ALLINPUT), MAKELONG(QS_TIMER, QS_TIMER));
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.hwnd, a);
    EXPECT_EQ(GetMessageTime(), LONG(m.time));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Messages, QuitComesOnceAfterThePostedMessages)
{
    DWORD self = GetCurrentThreadId();
    PostThreadMessageA(self, WM_USER + 1, 0, 0);
    // Posted between two messages, yet expected after both: the quit request waits until no posted
    // message is left.
    PostQuitMessage(5);
    PostThreadMessageA(self, WM_USER + 2, 0, 0);

    MSG m{};
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, WM_USER + 1);
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, WM_USER + 2);
    // Peeking with PM_NOREMOVE must not use up the quit, so GetMessageA still returns it, once.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 5u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

    // WM_QUIT passes any range filter, and a posted WM_QUIT ends GetMessageA too.
    PostQuitMessage(3);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_APP, WM_APP + 1, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    PostThreadMessageA(self, WM_QUIT, 8, 0);
    EXPECT_EQ(GetMessageA(&m, nullptr, WM_USER, WM_USER), FALSE);
    EXPECT_EQ(m.wParam, 8u);

    SetLastError(0);
    EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A range whose lower end is above its upper end is refused with -1 instead of waiting for a
    // match that cannot come.
    EXPECT_EQ(GetMessageA(&m, nullptr, WM_USER + 1, WM_USER), -1);
}

TEST_F(Messages, GetMessageWaitsForPostsFromOtherThreads)
{
    Pumper p;
    // The posts race with the pump, so they may find it blocked or busy collecting. wParam carries
    // the index that proves none was lost or reordered.
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(PostThreadMessageA(p.id, WM_USER, WPARAM(i), 0));
    EXPECT_EQ(p.Stop(9), 9u);
    ASSERT_EQ(p.received.size(), 500u);
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(p.received[i].wParam, WPARAM(i));
}

TEST_F(Messages, PendingMessagesOfOneKindCanBeRemoved)
{
    DWORD self = GetCurrentThreadId();
    constexpr UINT x = WM_USER + 1, y = WM_USER + 2;
    HWND a = Window(0x100);
    lw::PostToThreadQueue(self, nullptr, x, 1, 0);
    lw::PostToThreadQueue(self, nullptr, y, 2, 0);
    lw::PostToThreadQueue(self, a, x, 3, 0);
    lw::PostToThreadQueue(self, nullptr, y, 4, 0);
    lw::PostToThreadQueue(self, Window(0x300), x, 5, 0);
    // A window limits the removal to that window, so only message 3 goes. The null window in the
    // next call matches every target, so it takes both the thread message 1 and message 5 for
    // another window.
    EXPECT_EQ(lw::RemovePendingMessages(self, a, x), 1u);
    EXPECT_EQ(lw::RemovePendingMessages(self, nullptr, x), 2u);
    MSG m{};
    int ys = 0;
    // The y messages must survive in order: ys is 0 and then 1, giving the wParam values 2 and 4.
    while (PeekMessageA(&m, nullptr, y, y, PM_REMOVE))
        EXPECT_EQ(m.wParam, WPARAM(2 + 2 * ys++));
    EXPECT_EQ(ys, 2);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

    PostQuitMessage(0);
    // A quit made by PostQuitMessage counts as one pending message, although it is held back
    // behind the posted ones.
    EXPECT_EQ(lw::RemovePendingMessages(self, nullptr, WM_QUIT), 1u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

    // From another thread, on a queue that nobody is reading.
    Sleeper s;
    PostThreadMessageA(s.id, x, 0, 0);
    PostThreadMessageA(s.id, y, 0, 0);
    PostThreadMessageA(s.id, x, 0, 0);
    EXPECT_EQ(lw::RemovePendingMessages(s.id, nullptr, x), 2u);
    EXPECT_EQ(s.Finish(), 1u);
    EXPECT_EQ(s.found, std::vector<UINT>{y});

    SetLastError(0);
    EXPECT_EQ(lw::RemovePendingMessages(0x7FFFFFF0, nullptr, x), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST_F(Messages, AFullQueueRefusesPosts)
{
    // The thread never reads its queue, so nothing drains it while it is being filled.
    Sleeper s(false);
    for (unsigned i = 0; i < lw::kMaxPostedMessages; ++i)
        ASSERT_TRUE(PostThreadMessageA(s.id, WM_USER, i, 0));
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageA(s.id, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    // The count equals the limit, so the refused post left nothing behind. Removing them makes
    // room for the next post.
    EXPECT_EQ(lw::RemovePendingMessages(s.id, nullptr, WM_USER), lw::kMaxPostedMessages);
    EXPECT_TRUE(PostThreadMessageA(s.id, WM_USER, 0, 0));
    s.Finish();
}

TEST_F(Messages, SendToAnotherThreadRunsTheDispatcherThere)
{
    Pumper p;
    LRESULT r = 0;
    ASSERT_TRUE(lw::SendMessageToThread(p.id, Window(0x10), kDouble, 0, 21, &r, kLong));
    EXPECT_EQ(r, 42);
    EXPECT_EQ(g_dispatchThread.load(), p.id);
    ASSERT_TRUE(lw::SendMessageToThread(p.id, nullptr, kInSend, 0, 0, &r, kLong));
    EXPECT_EQ(r, TRUE);

    // A send to the caller's own thread runs the dispatcher on that thread, so a time-out of 0 is
    // enough and InSendMessage answers FALSE.
    ASSERT_TRUE(lw::SendMessageToThread(GetCurrentThreadId(), nullptr, kDouble, 0, 4, &r, 0));
    EXPECT_EQ(r, 8);
    EXPECT_EQ(g_dispatchThread.load(), GetCurrentThreadId());
    ASSERT_TRUE(lw::SendMessageToThread(GetCurrentThreadId(), nullptr, kInSend, 0, 0, &r, 0));
    EXPECT_EQ(r, FALSE);

    // A sent message overtakes posted ones.
    Sleeper s;
    PostThreadMessageA(s.id, WM_USER, 0, 0);
    Handle arrived = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HookLog log;
    log.event = arrived;
    // Set after the WM_USER post, so that only the send can signal arrived. Waiting for that
    // signal makes sure both messages are pending before Finish lets the thread look.
    lw::SetQueueWakeHook(s.id, Hook, &log);
    g_counted = 0;
    // The send blocks until the Sleeper dispatches it, and the test thread is needed to release
    // the Sleeper, so the send needs a thread of its own.
    HANDLE sender = StartThread([&] {
        LRESULT ignored;
        return DWORD(lw::SendMessageToThread(s.id, nullptr, kCount, 0, 0, &ignored, kLong));
    });
    ASSERT_EQ(WaitForSingleObject(arrived, kLong), WAIT_OBJECT_0);
    EXPECT_EQ(s.Finish(), 1u);
    EXPECT_EQ(Join(sender), DWORD(TRUE));
    // 1 means kCount had already run when the first peek returned the posted WM_USER, even though
    // that one was queued earlier.
    EXPECT_EQ(s.countedAtFirst, 1);

    EXPECT_EQ(p.Stop(), 0u);
    EXPECT_TRUE(p.received.empty()); // sent messages never show up as posted ones

    SetLastError(0);
    EXPECT_FALSE(lw::SendMessageToThread(p.id, nullptr, kDouble, 0, 1, &r, kLong));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);

    // Kept at the end of the test, because no send can be answered from here on.
    lw::SetSentMessageDispatcher(nullptr);
    // The report count may already be above zero, so the test compares against this starting
    // value.
    const unsigned reports = lw::MissingHookReports("SentMessageDispatcher");
    EXPECT_FALSE(lw::SendMessageToThread(GetCurrentThreadId(), nullptr, kDouble, 0, 1, &r, 0));
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
    EXPECT_EQ(lw::MissingHookReports("SentMessageDispatcher"), reports + 1);
}

TEST_F(Messages, ReplyMessageLetsTheSenderGoOn)
{
    Handle release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_release = release;
    Pumper p;
    LRESULT r = 0;
    ASSERT_TRUE(lw::SendMessageToThread(p.id, nullptr, kReplyEarly, 0, 0, &r, kLong));
    EXPECT_EQ(r, 77); // answered while the receiver still waits inside the dispatcher
    // Set only after the answer has been checked, and before Stop: the pump cannot reach WM_QUIT
    // while its handler still waits.
    SetEvent(release);
    EXPECT_EQ(p.Stop(), 0u);
    EXPECT_FALSE(ReplyMessage(1)); // not inside a sent message
    g_release = nullptr;
}

TEST_F(Messages, ThreadsSendingToEachOtherNeverDeadlock)
{
    // A message answered by a message sent back to the waiting sender.
    Pumper p;
    for (int i = 0; i < 100; ++i) {
        LRESULT r = 0;
        // The test thread answers the kPong while it waits here. For i = 7 the answers are 70 from
        // kPong and 71 from kPing.
        ASSERT_TRUE(lw::SendMessageToThread(p.id, nullptr, kPing, GetCurrentThreadId(), i, &r, kLong));
        ASSERT_EQ(r, i * 10 + 1);
    }
    EXPECT_EQ(p.Stop(), 0u);

    // Two threads sending to each other at the same time, each dispatching while it waits.
    Handle readyA = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Handle readyB = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Handle go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Handle doneA = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Handle doneB = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD idA = 0, idB = 0;
    auto body = [&](HANDLE ready, const DWORD* other, HANDLE mine, HANDLE theirs) {
        // The parameters of body are gone when the thread runs, so they are copied. go and the ids
        // belong to the test and live until both joins. other is a pointer because the id it
        // points to is filled in only later.
        return [&, ready, other, mine, theirs] {
            lw::EnsureMessageQueue();
            SetEvent(ready);
            WaitForSingleObject(go, kLong);
            DWORD failures = 0;
            for (int i = 0; i < 300; ++i) {
                LRESULT r = 0;
                if (!lw::SendMessageToThread(*other, nullptr, kDouble, 0, i, &r, kLong) || r != 2 * i)
                    ++failures;
            }
            // Signalled before waiting for the other side. If both waited first, neither would
            // ever be released.
            SetEvent(mine);
            // Keep answering until the other side is done too.
            if (MsgWaitForMultipleObjects(1, &theirs, FALSE, kLong, QS_ALLINPUT) != WAIT_OBJECT_0)
                ++failures;
            return failures;
        };
    };
    // Both threads start suspended so that idA and idB are stored before either body runs. Waiting
    // for both ready events before go then makes sure both queues exist at the first send.
    HANDLE a = StartThread(body(readyA, &idB, doneA, doneB), &idA, CREATE_SUSPENDED);
    HANDLE b = StartThread(body(readyB, &idA, doneB, doneA), &idB, CREATE_SUSPENDED);
    ResumeThread(a);
    ResumeThread(b);
    WaitForSingleObject(readyA, kLong);
    WaitForSingleObject(readyB, kLong);
    SetEvent(go);
    EXPECT_EQ(Join(a), 0u);
    EXPECT_EQ(Join(b), 0u);
}

TEST_F(Messages, TimedOutSendIsWithdrawn)
{
    g_counted = 0;
    Sleeper s;
    LRESULT r = 0;
    SetLastError(0);
    // The Sleeper does not look at its queue before go, so the message is certain to be untaken
    // when kShort runs out. Finish then peeks, and g_counted staying 0 shows that the message was
    // withdrawn.
    EXPECT_FALSE(lw::SendMessageToThread(s.id, nullptr, kCount, 0, 0, &r, kShort));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(s.Finish(), 0u);
    EXPECT_EQ(g_counted.load(), 0);
}

TEST_F(Messages, ATakenSendIsWaitedForUntilItsHandlerEnds)
{
    // The receiver takes the message at once; its handler goes on long past the sender's time-out.
    constexpr DWORD kTimeout = 300;
    Handle taken = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Handle release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_taken = taken;
    g_release = release;
    Pumper p;
    // The release must come from another thread, as the test thread is blocked in the send.
    HANDLE releaser = StartThread([&] {
        if (WaitForSingleObject(taken, kLong) != WAIT_OBJECT_0)
            return 1u;
        // Four times 300 ms is 1200 ms after the handler began, well past the sender's time-out.
        Sleep(4 * kTimeout);
        SetEvent(release);
        return 0u;
    });
    int data = 0; // the handler writes here: it must not outlive the call
    LRESULT r = -1;
    SetLastError(0);
    EXPECT_FALSE(
        lw::SendMessageToThread(p.id, nullptr, kSlow, 0, reinterpret_cast<LPARAM>(&data), &r, kTimeout));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    // Already 1 when the call returns: the time-out is reported only once the handler has finished
    // with data. The result stays at -1, so the handler's 9 is not passed on.
    EXPECT_EQ(data, 1);
    EXPECT_EQ(r, -1);
    SetEvent(release); // whatever happened, nothing waits for it any more
    EXPECT_EQ(Join(releaser), 0u);
    EXPECT_EQ(p.Stop(), 0u);
    g_taken = g_release = nullptr;
}

#ifdef _DEBUG
namespace
{

// Waits until the capture holds a report about the thread's blocking wait (false after kLong).
bool BlockingReported(const lw::test::DebugCapture& debug, DWORD thread)
{
    const std::string text = "Thread " + std::to_string(thread) + " blocks in a wait";
    // Polls every 10 ms, since the report comes from another thread at a moment the test cannot
    // see.
    for (DWORD waited = 0; waited < kLong; waited += 10) {
        if (debug.Count(text) > 0)
            return true;
        Sleep(10);
    }
    return false;
}

} // namespace
#endif

TEST_F(Messages, DebugBuildsReportAReceiverThatBlocksWhileASentMessageWaits)
{
#ifndef _DEBUG
    GTEST_SKIP() << "a check of debug builds";
#else
    lw::test::DebugCapture debug;
    // Blocked first, then sent to.
    {
        Sleeper s;
        HANDLE sender = StartThread([&] {
            LRESULT r = 0;
            return DWORD(lw::SendMessageToThread(s.id, nullptr, kDouble, 0, 4, &r, kLong) && r == 8);
        });
        // Wait for the report before Finish, which would end the blocking wait it is about.
        EXPECT_TRUE(BlockingReported(debug, s.id));
        EXPECT_EQ(s.Finish(), 0u);
        EXPECT_EQ(Join(sender), DWORD(TRUE));
        EXPECT_EQ(debug.Count("blocks in a wait"), 1u);
        EXPECT_EQ(debug.Count("message 0x0464 sent to it"), 1u); // kDouble
    }
    debug.Clear();
    // Sent to first, then blocking.
    {
        Handle ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        Handle go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        DWORD id = 0;
        HANDLE receiver = StartThread(
            [&] {
                lw::EnsureMessageQueue();
                SetEvent(ready);
                // Spins until a send is pending, without dispatching it, so the wait below begins
                // with the message already there.
                while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE))
                    SwitchToThread();
                WaitForSingleObject(go, kLong);
                MSG m;
                // Called for its side effect: it dispatches the sent message, so the sender gets
                // its 10.
                PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
                return 0u;
            },
            &id);
        WaitForSingleObject(ready, kLong);
        HANDLE sender = StartThread([&] {
            LRESULT r = 0;
            return DWORD(lw::SendMessageToThread(id, nullptr, kDouble, 0, 5, &r, kLong) && r == 10);
        });
        EXPECT_TRUE(BlockingReported(debug, id));
        SetEvent(go);
        EXPECT_EQ(Join(sender), DWORD(TRUE));
        EXPECT_EQ(Join(receiver), 0u);
        EXPECT_EQ(debug.Count("blocks in a wait"), 1u);
    }
    debug.Clear();
    // A receiver that takes its messages, and waits that do not block, say nothing.
    {
        Pumper p;
        LRESULT r = 0;
        EXPECT_TRUE(lw::SendMessageToThread(p.id, nullptr, kDouble, 0, 1, &r, kLong));
        // Created signalled, so the wait below returns at once and must cause no report.
        Handle set = CreateEventA(nullptr, TRUE, TRUE, nullptr);
        EXPECT_EQ(WaitForSingleObject(set, kLong), WAIT_OBJECT_0);
        EXPECT_EQ(p.Stop(), 0u);
        EXPECT_TRUE(debug.lines().empty());
    }
#endif
}

TEST_F(Messages, WakeHookRunsOnThePostingThread)
{
    Sleeper s;
    HookLog log;
    ASSERT_TRUE(lw::SetQueueWakeHook(s.id, Hook, &log));
    for (int i = 0; i < 3; ++i)
        PostThreadMessageA(s.id, WM_USER, 0, 0);
    EXPECT_EQ(log.calls.load(), 3); // before each post returned
    EXPECT_EQ(log.thread.load(), GetCurrentThreadId());
    // A null hook removes the old one. The fourth post is still queued, hence the 4 messages found
    // at the end, but the call count stays at 3.
    ASSERT_TRUE(lw::SetQueueWakeHook(s.id, nullptr, nullptr));
    PostThreadMessageA(s.id, WM_USER, 0, 0);
    EXPECT_EQ(log.calls.load(), 3);
    EXPECT_EQ(s.Finish(), 4u);

    SetLastError(0);
    EXPECT_FALSE(lw::SetQueueWakeHook(0x7FFFFFF0, Hook, &log));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST_F(Messages, SendersAreReleasedWhenTheReceiverEnds)
{
    Sleeper s(false);
    Handle arrived = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HookLog log;
    log.event = arrived;
    ASSERT_TRUE(lw::SetQueueWakeHook(s.id, Hook, &log));
    DWORD senderId = 0;
    HANDLE sender = StartThread(
        [&] {
            LRESULT r = 0;
            BOOL ok = lw::SendMessageToThread(s.id, nullptr, kDouble, 0, 1, &r, kLong);
            // The last error belongs to the thread that made the call, so it is read here and
            // handed over as the exit code.
            return ok ? 0u : GetLastError();
        },
        &senderId);
    // The send must be pending before the receiver ends. Otherwise it could fail because the queue
    // was already gone, with the same error code, and the release would go untested.
    ASSERT_EQ(WaitForSingleObject(arrived, kLong), WAIT_OBJECT_0);
    EXPECT_EQ(log.thread.load(), senderId);
    EXPECT_EQ(s.Finish(), 0u); // ends without looking at its queue
    EXPECT_EQ(Join(sender), ERROR_INVALID_THREAD_ID);
}

TEST_F(Messages, MsgWaitReportsObjectsBeforeMessages)
{
    Handle e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE handles[1] = {e};
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, kShort, QS_ALLINPUT), WAIT_TIMEOUT);
    PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0);
    // The queue holds a posted message, but the mask asks for timers only, so it does not end the
    // wait.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, 0, QS_TIMER), WAIT_TIMEOUT); // not that kind
    // A message is reported as the index after the last handle, which with one handle is
    // WAIT_OBJECT_0 + 1.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, kLong, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    // MWMO_INPUTAVAILABLE also counts a message that was seen earlier but never removed.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, handles, kLong, QS_POSTMESSAGE, MWMO_INPUTAVAILABLE),
              WAIT_OBJECT_0 + 1);
    SetEvent(e);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, kLong, QS_ALLINPUT), WAIT_OBJECT_0);
    MSG m{};
    EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)); // the message stayed
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);

    // A message posted from another thread while waiting.
    DWORD self = GetCurrentThreadId();
    HANDLE poster = StartThread([self] { return DWORD(PostThreadMessageA(self, WM_USER + 1, 0, 0)); });
    // With no handles, the index reported for a message is 0, so WAIT_OBJECT_0 here means a
    // message and not an object.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, kLong, QS_POSTMESSAGE), WAIT_OBJECT_0);
    EXPECT_EQ(Join(poster), DWORD(TRUE));

    // A message sent while waiting is dispatched inside the wait: the sender ends.
    HANDLE sender = StartThread([self] {
        LRESULT r = 0;
        return lw::SendMessageToThread(self, nullptr, kDouble, 0, 8, &r, kLong) ? DWORD(r) : 0u;
    });
    HANDLE senderHandle[1] = {sender};
    // The mask leaves out sent messages, yet they are dispatched all the same. The sender then
    // gets 16 and ends, which signals its handle and completes the wait.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, senderHandle, FALSE, kLong, QS_TIMER), WAIT_OBJECT_0);
    EXPECT_EQ(Join(sender), 16u);

    SetLastError(0);
    // The queue takes up one of the wait slots, so a full MAXIMUM_WAIT_OBJECTS handles is one too
    // many.
    std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS, e.h);
    EXPECT_EQ(MsgWaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many.data(), FALSE, 0, QS_ALLINPUT),
              WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Messages, WaitMessageReturnsForANewMessage)
{
    DWORD self = GetCurrentThreadId();
    HANDLE poster = StartThread([self] { return DWORD(PostThreadMessageA(self, WM_USER + 3, 0, 0)); });
    // The post may come before or during this wait; it has to return in both cases. The queue
    // starts out empty, so nothing older can end it.
    EXPECT_TRUE(WaitMessage());
    MSG m{};
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 3);
    EXPECT_EQ(Join(poster), DWORD(TRUE));

    EXPECT_EQ(lw::DispatchSentMessages(), 0u);
}
