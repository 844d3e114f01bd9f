// Messages across threads: sent and posted messages reach the owner thread in order, threads that
// send to each other do not deadlock, windows of worker threads are message-only, timers post.

#include "UiTestUtil.h"

#include "mfc/qt_bridge.h"
#include "win32/kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using lw::test::Probe;
using lw::test::PumpUntil;

namespace
{

// A manual-reset event that starts unset: once Set it stays set, so a Wait that comes late returns
// at once and several threads can pass on one Set, as both workers do on allDone below. The
// destructor closes the handle, so an Event has to outlive the threads that use it.
struct Event {
    HANDLE h = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~Event() { CloseHandle(h); }
    void Set() { SetEvent(h); }
    // Handles no messages while it waits, so a thread whose window is being sent to uses PumpWait
    // instead. The ten second limit turns a hang into a failed assertion.
    bool Wait(DWORD ms = 10000) { return WaitForSingleObject(h, ms) == WAIT_OBJECT_0; }
};

// Waits for the event while handling messages sent to this thread (and dispatching posted ones).
bool PumpWait(Event& e, DWORD ms = 10000)
{
    for (;;) {
        // With one handle, WAIT_OBJECT_0 means the event and WAIT_OBJECT_0 + 1 means something in
        // the queue; a time-out or an error is neither and ends the wait with false. The limit
        // starts anew on each round, so it bounds the quiet time between messages and not the
        // whole wait.
        DWORD r = MsgWaitForMultipleObjects(1, &e.h, FALSE, ms, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0)
            return true;
        if (r != WAIT_OBJECT_0 + 1)
            return false;
        MSG msg;
        // Emptied to the end before waiting again, since the wait wakes for new input and not for
        // messages an earlier look left behind. Peeking is also what lets messages sent from other
        // threads run.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
}

} // namespace

TEST(Threads, SentAndPostedFromAnotherThreadArriveInOrderOnTheOwnerThread)
{
    Probe probe;
    probe.handler = [](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        // Only the sent message is answered, with ten times its wParam, so the 7 sent below comes
        // back as 70; the posted ones fall through to DefWindowProcA.
        if (m == WM_APP + 2)
            return static_cast<LRESULT>(w * 10);
        return std::nullopt;
    };
    HWND hwnd = lw::test::CreateProbe(&probe, WS_OVERLAPPEDWINDOW, 10, 10, 100, 100);
    ASSERT_TRUE(hwnd);
    ASSERT_TRUE(lw::WidgetOfWindow(hwnd)) << "a window of the GUI thread has a widget";
    const DWORD gui = GetCurrentThreadId();
    probe.Clear();

    std::atomic<LRESULT> sendResult{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (WPARAM i = 0; i < 20; ++i)
            PostMessageA(hwnd, WM_APP + 1, i, 0);
        // Returns only once the procedure has answered, so posts 20 to 29 cannot enter the queue
        // before the send is handled.
        sendResult = SendMessageA(hwnd, WM_APP + 2, 7, 0); // waits for the GUI thread
        for (WPARAM i = 20; i < 30; ++i)
            PostMessageA(hwnd, WM_APP + 1, i, 0);
        done = true;
    });
    // Pump before joining: the worker is held in its send until this thread handles messages, so a
    // join here first would never return.
    ASSERT_TRUE(PumpUntil([&] { return done && probe.Count(WM_APP + 1) == 30; }));
    worker.join();

    EXPECT_EQ(sendResult.load(), 70);
    std::vector<lw::test::Received> got = probe.Only({WM_APP + 1, WM_APP + 2});
    ASSERT_EQ(got.size(), 31u);
    WPARAM next = 0;
    for (const auto& r : got) {
        EXPECT_EQ(r.thread, gui) << "the procedure runs on the window's own thread";
        if (r.message == WM_APP + 1) {
            EXPECT_EQ(r.wParam, next++) << "posted messages keep their order";
        }
    }
    // The send came after the first 20 posts were queued and before the last 10.
    size_t sendAt = 0;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i].message == WM_APP + 2)
            sendAt = i;
    // A sent message may overtake posted ones, so its index can be anything from 0 up to 20, the
    // latter when all of posts 0 to 19 were handled first.
    EXPECT_LE(sendAt, 20u);
    EXPECT_EQ(got.back().wParam, 29u);
    DestroyWindow(hwnd);
}

// Each side sends WM_APP and the receiver, still inside its handler, sends WM_APP + 1 back to the
// blocked sender. With tag 3 the inner send answers 3 * 100 and the outer one adds 1, giving 301;
// tag 5 gives 501. This works only if a thread waiting in SendMessageA still handles what is sent
// to it.
TEST(Threads, TwoThreadsSendingToEachOthersWindowsDoNotDeadlock)
{
    struct Side {
        Probe probe;
        std::atomic<HWND> hwnd{nullptr};
        Event ready, finished;
        LRESULT answer = 0;
    };
    Side a, b;
    Event allDone;
    auto run = [&](Side& self, Side& other, WPARAM tag) {
        self.probe.handler = [&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
            if (m == WM_APP) // ask the sender back while it waits for us
                return SendMessageA(other.hwnd.load(), WM_APP + 1, w, 0) + 1;
            if (m == WM_APP + 1)
                return static_cast<LRESULT>(w * 100);
            return std::nullopt;
        };
        // Made inside run so that the window belongs to this worker thread. The handle is stored
        // before ready is set, so the other side never loads a null one after its wait.
        self.hwnd = lw::test::CreateProbe(&self.probe, 0, 0, 0, 0, 0, HWND_MESSAGE);
        self.ready.Set();
        // A plain wait will do: the other side may already send to this window, but its ready is
        // set by then, so this thread goes on to its own send and answers from there.
        ASSERT_TRUE(other.ready.Wait());
        self.answer = SendMessageA(other.hwnd.load(), WM_APP, tag, 0);
        self.finished.Set();
        ASSERT_TRUE(PumpWait(allDone)); // keep answering the other side until both are through
        DestroyWindow(self.hwnd.load());
    };
    std::thread ta([&] { run(a, b, 3); });
    std::thread tb([&] { run(b, a, 5); });
    ASSERT_TRUE(a.finished.Wait());
    ASSERT_TRUE(b.finished.Wait());
    allDone.Set();
    ta.join();
    tb.join();
    EXPECT_EQ(a.answer, 301);
    EXPECT_EQ(b.answer, 501);
}

// The worker asks for a visible overlapped window with no parent and still gets one without a
// widget, found under HWND_MESSAGE.
TEST(Threads, AWindowOfAWorkerThreadIsMessageOnlyAndItsLoopGetsWhatWasPosted)
{
    Probe probe;
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<DWORD> workerId{0};
    Event created;
    std::atomic<int> exitCode{-1};
    probe.handler = [](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_APP + 9)
            PostQuitMessage(static_cast<int>(w));
        return std::nullopt;
    };
    std::thread worker([&] {
        workerId = GetCurrentThreadId();
        hwnd = lw::test::CreateProbe(&probe, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50);
        created.Set();
        MSG msg;
        // WM_QUIT makes GetMessageA return 0 and leaves the exit code in msg.wParam, which is how
        // the 42 posted with WM_APP + 9 reaches exitCode.
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        exitCode = static_cast<int>(msg.wParam);
        DestroyWindow(hwnd.load());
    });
    ASSERT_TRUE(created.Wait());
    HWND h = hwnd.load();
    ASSERT_TRUE(h);
    EXPECT_EQ(lw::WidgetOfWindow(h), nullptr);
    EXPECT_EQ(FindWindowExA(HWND_MESSAGE, nullptr, lw::test::ProbeClass(), nullptr), h);
    EXPECT_EQ(GetWindowThreadProcessId(h, nullptr), workerId.load());
    // Posted ahead of the quitting message, so the loop dispatches it before PostQuitMessage is
    // called.
    PostMessageA(h, WM_APP + 1, 11, 0);
    PostMessageA(h, WM_APP + 9, 42, 0);
    worker.join();
    EXPECT_EQ(exitCode.load(), 42);
    auto got = probe.Only({WM_APP + 1});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].thread, workerId.load());
    EXPECT_FALSE(IsWindow(h));
}

// A message that timed out before its window's thread took it never runs; one already taken is
// waited for (its handler may use the caller's data) and still answers the time-out.
TEST(Threads, SendMessageTimeoutWithdrawsWhatWasNotTakenAndWaitsForWhatWas)
{
    Probe probe;
    Event created, go, taken, release;
    std::atomic<HWND> hwnd{nullptr};
    probe.handler = [&](HWND, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_APP + 20) {
            taken.Set();
            // Holds the handler until the releaser lets it go, then writes through the caller's
            // pointer. That pointer is to a local of the test, so the timed-out send must not
            // return before this write.
            release.Wait();
            *reinterpret_cast<int*>(l) = 1;
            return 9;
        }
        if (m == WM_APP + 9)
            PostQuitMessage(static_cast<int>(w));
        return std::nullopt;
    };
    std::thread worker([&] {
        hwnd = lw::test::CreateProbe(&probe, 0, 0, 0, 0, 0, HWND_MESSAGE);
        created.Set();
        go.Wait(); // not looking at its queue yet
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0)
            DispatchMessageA(&msg);
        DestroyWindow(hwnd.load());
    });
    ASSERT_TRUE(created.Wait());
    const HWND h = hwnd.load();

    DWORD_PTR answer = 77;
    SetLastError(0);
    // The worker is still waiting for go, so the 50 ms pass with the message untaken; the count of
    // WM_APP + 21 at the end shows it was not delivered afterwards.
    EXPECT_EQ(SendMessageTimeoutA(h, WM_APP + 21, 0, 0, SMTO_NORMAL, 50, &answer), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    go.Set();

    // The worker takes the message at once; its handler goes on long past the time-out.
    constexpr UINT kTimeout = 300;
    // Counts from the moment the handler runs: 4 * 300 = 1200 ms against a time-out of 300 ms.
    // Release is set even if the message was never taken, so the handler cannot be left waiting on
    // it.
    std::thread releaser([&] {
        if (taken.Wait())
            Sleep(4 * kTimeout);
        release.Set();
    });
    int data = 0;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeoutA(h, WM_APP + 20, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, kTimeout,
                                  &answer),
              0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(data, 1) << "the handler ran to its end before the call returned";
    releaser.join();

    // Both events are still set from the round before, so the handler now runs straight through
    // and its 9 arrives well inside the limit.
    EXPECT_EQ(
        SendMessageTimeoutA(h, WM_APP + 20, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 10000, &answer),
        1);
    EXPECT_EQ(answer, 9u);
    PostMessageA(h, WM_APP + 9, 0, 0);
    worker.join();
    EXPECT_EQ(probe.Count(WM_APP + 21), 0u) << "the withdrawn message never ran";
}

// The worker leaves only after it sees a sent message waiting, so the send is pending when its
// thread ends. The 60 second limit is far longer than the test should take, and the 77 shows that
// a failed send leaves the answer untouched.
TEST(Threads, ASendToAWindowWhoseThreadEndsReturnsAtOnce)
{
    Probe probe;
    Event created;
    std::atomic<HWND> hwnd{nullptr};
    std::thread worker([&] {
        hwnd = lw::test::CreateProbe(&probe, 0, 0, 0, 0, 0, HWND_MESSAGE);
        created.Set();
        // Ends without taking the message that arrives.
        while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE))
            SwitchToThread();
    });
    ASSERT_TRUE(created.Wait());
    DWORD_PTR answer = 77;
    EXPECT_EQ(SendMessageTimeoutA(hwnd.load(), WM_APP + 22, 0, 0, SMTO_NORMAL, 60000, &answer), 0);
    EXPECT_EQ(answer, 77u);
    worker.join();
    EXPECT_EQ(probe.Count(WM_APP + 22), 0u);
}

TEST(Threads, CallsFromAnotherThreadChangeTheWindowOnItsOwnThread)
{
    Probe probe;
    HWND hwnd = lw::test::CreateProbe(&probe, WS_POPUP, 0, 0, 40, 40);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        SetWindowPos(hwnd, nullptr, 5, 6, 70, 80, SWP_NOZORDER | SWP_NOACTIVATE);
        done = true;
    });
    // The change is carried out on this thread, so it has to pump while the worker's SetWindowPos
    // is under way.
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    RECT r;
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.bottom - r.top, 80);
    for (const auto& m : probe.Only({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE}))
        EXPECT_EQ(m.thread, GetCurrentThreadId());
    // The log was not cleared after CreateProbe, so the WM_SIZE of the creation counts too.
    EXPECT_EQ(probe.Count(WM_SIZE), 2u) << "one at creation, one for the new size";
    DestroyWindow(hwnd);
}

TEST(Threads, DestroyingAnotherThreadsWindowIsRefused)
{
    Probe probe;
    HWND hwnd = lw::test::CreateProbe(&probe, WS_POPUP, 0, 0, 40, 40);
    std::atomic<BOOL> result{TRUE};
    std::atomic<DWORD> error{0};
    std::thread worker([&] {
        result = DestroyWindow(hwnd);
        // Read on the worker because the last error is kept per thread.
        error = GetLastError();
    });
    worker.join();
    EXPECT_FALSE(result.load());
    EXPECT_EQ(error.load(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(IsWindow(hwnd));
    DestroyWindow(hwnd);
}

TEST(Threads, TimersPostWmTimerAndAtMostOneWaitsPerTimer)
{
    Probe probe;
    std::atomic<int> procCalls{0};
    // A timer procedure is a plain function pointer, so the lambda below can capture nothing and
    // reaches the counter through this static.
    static std::atomic<int>* s_procCalls = nullptr;
    s_procCalls = &procCalls;
    std::atomic<int> queuedTimers{0};
    std::atomic<int> dispatchedTimers{0};
    std::thread worker([&] {
        HWND hwnd = lw::test::CreateProbe(&probe, 0, 0, 0, 0, 0, HWND_MESSAGE);
        ASSERT_EQ(SetTimer(hwnd, 7, 10, nullptr), 7u);
        // About 25 periods of the 10 ms timer.
        Sleep(250); // many periods pass while nobody takes the messages
        MSG msg;
        std::vector<MSG> queued;
        // Taken out without dispatching, so the number waiting can be counted before the timer
        // gets a chance to post again.
        while (PeekMessageA(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE))
            queued.push_back(msg);
        queuedTimers = static_cast<int>(queued.size());
        for (const MSG& m : queued)
            DispatchMessageA(&m);
        // After dispatching, the timer fires again.
        while (probe.Count(WM_TIMER) < 3 && GetMessageA(&msg, nullptr, 0, 0) > 0)
            DispatchMessageA(&msg);
        KillTimer(hwnd, 7);
        // A thread timer with a procedure.
        UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++*s_procCalls; });
        EXPECT_NE(id, 0u);
        while (procCalls < 2 && GetMessageA(&msg, nullptr, 0, 0) > 0)
            DispatchMessageA(&msg);
        KillTimer(nullptr, id);
        // Only the window's timer is counted here: messages of the thread timer go to its
        // procedure and not to the probe.
        dispatchedTimers = static_cast<int>(probe.Count(WM_TIMER));
        DestroyWindow(hwnd);
    });
    worker.join();
    EXPECT_EQ(queuedTimers.load(), 1) << "coalesced: one WM_TIMER waits, however many periods passed";
    EXPECT_GE(dispatchedTimers.load(), 3);
    EXPECT_GE(procCalls.load(), 2);
    for (const auto& m : probe.Only({WM_TIMER})) {
        EXPECT_EQ(m.wParam, 7u);
        EXPECT_EQ(m.lParam, 0);
    }
}

// The one hand-off of work to a window's thread: a worker's function runs later on the owner
// thread; one for a window that goes first is dropped with its state and never runs.
TEST(Threads, WorkPostedToAWindowsThreadRunsThereLaterOrIsDroppedWithTheWindow)
{
    Probe probe;
    HWND hwnd = lw::test::CreateProbe(&probe, WS_POPUP, 0, 0, 40, 40);
    const DWORD gui = GetCurrentThreadId();
    std::atomic<DWORD> ranOn{0};
    std::atomic<bool> posted{false};
    std::thread worker(
        [&] { posted = lw::PostToWindowThread(hwnd, [&] { ranOn = GetCurrentThreadId(); }) != FALSE; });
    // Can be joined without pumping, since posting does not wait for the owner thread; ranOn still
    // being 0 afterwards depends on that.
    worker.join();
    EXPECT_TRUE(posted.load());
    EXPECT_EQ(ranOn.load(), 0u) << "runs only when the owner's queue is pumped";
    ASSERT_TRUE(PumpUntil([&] { return ranOn.load() != 0; }));
    EXPECT_EQ(ranOn.load(), gui);

    // Posted, then the window goes: the function never runs and its captured state is freed.
    auto state = std::make_shared<int>(7);
    std::weak_ptr<int> watch = state;
    bool ran = false;
    ASSERT_TRUE(lw::PostToWindowThread(hwnd, [&ran, state] { ran = true; }));
    // Leaves the posted function's copy as the last owner, so watch expires exactly when that
    // function is destroyed.
    state.reset();
    DestroyWindow(hwnd);
    MSG msg;
    // Empties the queue so that a function left behind by the window would get its chance to run
    // and be noticed.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired());
    auto late = std::make_shared<int>(8);
    std::weak_ptr<int> watchLate = late;
    EXPECT_FALSE(lw::PostToWindowThread(hwnd, [late] {}));
    late.reset();
    EXPECT_TRUE(watchLate.expired()) << "refused at once, the state is freed";
}

TEST(Threads, WorkPostedToTheGuiThreadRunsThereInOrder)
{
    const DWORD gui = GetCurrentThreadId();
    ASSERT_EQ(lw::GuiThreadId(), gui);
    // Needs no lock: the posted functions and the condition of PumpUntil both run on the GUI
    // thread. The index is captured by value, as the loop has moved on by the time they run.
    std::vector<int> order;
    std::atomic<DWORD> ranOn{0};
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            lw::PostToGuiThread([&order, &ranOn, i] {
                order.push_back(i);
                ranOn = GetCurrentThreadId();
            });
    });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ranOn.load(), gui);
}
