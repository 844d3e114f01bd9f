// WaitForSingleObject / WaitForMultipleObjects / SignalObjectAndWait.

#include "KernelTestUtil.h"

#include "win32/error.h"

#include <chrono>
#include <gtest/gtest.h>
#include <vector>

using namespace lw::test;

namespace
{

// A thread that owns the mutex from construction until letGo is set.
struct OtherOwner {
    // The thread takes the mutex itself, since a mutex belongs to the thread that waited for it
    // and must be released there. It keeps using this object through the captured pointer, so set
    // letGo and join the thread before the object goes away.
    explicit OtherOwner(HANDLE mutex)
        : thread(StartThread([this, mutex] {
              WaitForSingleObject(mutex, kLong);
              SetEvent(holding);
              WaitForSingleObject(letGo, kLong);
              ReleaseMutex(mutex);
              return 0u;
          }))
    {
    }
    // Wait for this before relying on the mutex being taken; construction alone does not promise
    // that the thread has got that far.
    Handle holding = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Handle letGo = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Must stay declared after the two events: members are initialised in order of declaration,
    // and the thread uses both events as soon as it starts.
    HANDLE thread;
};

} // namespace

TEST(Wait, AnyReturnsTheLowestSignalledIndexAndTakesOnlyIt)
{
    // The outer events are manual-reset and stay signalled after a wait; the inner two are
    // auto-reset and are used up by one.
    Handle e0 = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Handle e1 = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    Handle e2 = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    Handle e3 = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE all[4] = {e0, e1, e2, e3};
    SetEvent(e3);
    SetEvent(e2);
    // e2 and e3 are both set and the lower index wins. Taking e2 resets it but leaves e3 alone, so
    // the next call finds index 3.
    EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, 0), WAIT_OBJECT_0 + 3); // e2 was taken
    SetEvent(e1);
    // e3 is still set, yet the newly set e1 comes first.
    EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, 0), WAIT_OBJECT_0 + 1);
    SetEvent(e0);
    EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, 0), WAIT_OBJECT_0);

    // Naming one object twice is allowed in a wait-any.
    HANDLE twice[2] = {e1, e1};
    SetEvent(e1);
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
}

TEST(Wait, AnyIsWokenByALaterSignal)
{
    Handle a = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    Handle b = CreateSemaphoreA(nullptr, 0, 1, nullptr);
    HANDLE both[2] = {a, b};
    // The release below may come before or during this wait; the result is index 1 in both cases.
    HANDLE t = StartThread([&] { return WaitForMultipleObjects(2, both, FALSE, kLong); });
    ReleaseSemaphore(b, 1, nullptr);
    EXPECT_EQ(Join(t), WAIT_OBJECT_0 + 1);
    // The wait took the single count, so nothing is left.
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
}

TEST(Wait, AllTakesEverythingOrNothing)
{
    Handle event = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    Handle mutex = CreateMutexA(nullptr, FALSE, nullptr);
    // The mutex is held by another thread because its owner could take it again without blocking.
    OtherOwner holder(mutex);
    ASSERT_EQ(WaitForSingleObject(holder.holding, kLong), WAIT_OBJECT_0);

    HANDLE pair[2] = {event, mutex};
    // The event is ready but the mutex is not, so the wait-all has to time out and leave the event
    // as it was.
    EXPECT_EQ(WaitForMultipleObjects(2, pair, TRUE, kShort), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0); // the event was not consumed
    // The successful check above reset the event, so it is set again for the next part.
    SetEvent(event);

    // A blocked wait-all does not hold the event either.
    Handle waiting = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE waiter = StartThread([&] {
        SetEvent(waiting);
        DWORD r = WaitForMultipleObjects(2, pair, TRUE, kLong);
        ReleaseMutex(mutex);
        return r;
    });
    ASSERT_EQ(WaitForSingleObject(waiting, kLong), WAIT_OBJECT_0);
    // If the waiter had taken the event while still waiting for the mutex, this would time out.
    // The waiter cannot finish early, as the mutex is held until letGo is set.
    EXPECT_EQ(WaitForSingleObject(event, kLong), WAIT_OBJECT_0);
    // Without this the waiter would never see both objects ready at once.
    SetEvent(event);

    SetEvent(holder.letGo);
    EXPECT_EQ(Join(waiter), WAIT_OBJECT_0);
    EXPECT_EQ(Join(holder.thread), 0u);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT); // taken by the wait-all
    // The waiter released the mutex before ending, so this is a plain success and not an abandoned
    // mutex.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    ReleaseMutex(mutex);
}

TEST(Wait, AllInOppositeOrderFromTwoThreadsNeverDeadlocks)
{
    Handle a = CreateMutexA(nullptr, FALSE, nullptr);
    Handle b = CreateMutexA(nullptr, FALSE, nullptr);
    Handle s = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    // Builds a thread function for one order of the mutexes. The two handles are captured by
    // value, because the parameters are gone once the outer call returns.
    auto worker = [&](HANDLE first, HANDLE second) {
        return [&, first, second] {
            HANDLE objects[3] = {first, second, s};
            DWORD failures = 0;
            for (int i = 0; i < 3000; ++i) {
                // Were the objects taken one at a time, one thread could hold a and the other b,
                // each waiting for the other. Taking all three in one step rules that out.
                if (WaitForMultipleObjects(3, objects, TRUE, kLong) != WAIT_OBJECT_0) {
                    ++failures;
                    // A failed wait has taken nothing, so there is nothing to release.
                    continue;
                }
                ReleaseSemaphore(s, 1, nullptr);
                ReleaseMutex(second);
                ReleaseMutex(first);
            }
            return failures;
        };
    };
    HANDLE t1 = StartThread(worker(a, b));
    HANDLE t2 = StartThread(worker(b, a));
    EXPECT_EQ(Join(t1), 0u);
    EXPECT_EQ(Join(t2), 0u);
}

TEST(Wait, TimeOutsReturnWaitTimeout)
{
    Handle e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Handle owned = CreateMutexA(nullptr, FALSE, nullptr);
    OtherOwner holder(owned);
    ASSERT_EQ(WaitForSingleObject(holder.holding, kLong), WAIT_OBJECT_0);

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(e, 30), WAIT_TIMEOUT);
    // The bound is 5 ms below the timeout to allow for rounding, with no upper limit, since a busy
    // machine may wake the thread late.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
    EXPECT_EQ(WAIT_TIMEOUT, 258u);

    HANDLE pair[2] = {e, owned};
    EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, kShort), WAIT_TIMEOUT);
    SetEvent(e);
    // With e now set, a wait-any would succeed; the wait-all still fails on the owned mutex.
    EXPECT_EQ(WaitForMultipleObjects(2, pair, TRUE, kShort), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForMultipleObjects(2, pair, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObjectEx(owned, 0, TRUE), WAIT_TIMEOUT);
    SetEvent(holder.letGo);
    EXPECT_EQ(Join(holder.thread), 0u);
    // e is manual-reset and has stayed set, so freeing the mutex was all that was missing.
    EXPECT_EQ(WaitForMultipleObjects(2, pair, TRUE, kLong), WAIT_OBJECT_0);
    ReleaseMutex(owned);
}

TEST(Wait, BadArgumentsFail)
{
    Handle e = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    // One handle more than the limit; all entries name the same signalled event, so a failure is
    // due to the arguments and not to the state of the objects.
    std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, e.h);
    struct Case {
        DWORD count;
        const HANDLE* handles;
        BOOL waitAll;
    };
    HANDLE twice[2] = {e, e};
    // In turn: no handles, one too many, no array, and the same object twice in a wait-all, which
    // a wait-any would accept.
    for (Case c : {Case{0, many.data(), FALSE}, Case{MAXIMUM_WAIT_OBJECTS + 1, many.data(), FALSE},
                   Case{1, nullptr, FALSE}, Case{2, twice, TRUE}}) {
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.waitAll, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    // Exactly the limit is still allowed.
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many.data(), FALSE, 0), WAIT_OBJECT_0);

    HANDLE closed = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    CloseHandle(closed);
    HANDLE withClosed[2] = {e, closed};
    SetLastError(0);
    // The first handle is signalled and could end the wait, but the closed one behind it still
    // makes the call fail.
    EXPECT_EQ(WaitForMultipleObjects(2, withClosed, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Wait, SignalObjectAndWait)
{
    Handle go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    Handle back = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE t = StartThread([&] {
        DWORD r = WaitForSingleObject(go, kLong);
        SetEvent(back);
        return r;
    });
    // The thread can answer only after go is signalled, so success shows that the signal came
    // before the wait.
    EXPECT_EQ(SignalObjectAndWait(go, back, kLong, FALSE), WAIT_OBJECT_0);
    EXPECT_EQ(Join(t), WAIT_OBJECT_0);

    // Releasing a mutex hands it to the waiter in the same step.
    Handle m = CreateMutexA(nullptr, TRUE, nullptr);
    Handle s = CreateSemaphoreA(nullptr, 0, 1, nullptr);
    // The main thread has owned the mutex since its creation, so the taker blocks until the
    // combined call below releases it, and only then can the semaphore be signalled.
    HANDLE taker = StartThread([&] {
        DWORD r = WaitForSingleObject(m, kLong);
        ReleaseSemaphore(s, 1, nullptr);
        ReleaseMutex(m);
        return r;
    });
    EXPECT_EQ(SignalObjectAndWait(m, s, kLong, FALSE), WAIT_OBJECT_0);
    EXPECT_EQ(Join(taker), WAIT_OBJECT_0);

    SetLastError(0);
    // The taker released the mutex before it ended, so nobody owns it. The signal step fails and
    // the wait is not reported as a timeout.
    EXPECT_EQ(SignalObjectAndWait(m, s, 0, FALSE), WAIT_FAILED); // not the owner
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST(Wait, ThreadHandlesAreSignalledWhenTheThreadEnds)
{
    Handle go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE t = StartThread([&] { return WaitForSingleObject(go, kLong); });
    HANDLE pair[2] = {t, go};
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
    // Waiting does not use up an ended thread's signal, so the handle satisfies a second wait,
    // here together with the manual-reset event.
    EXPECT_EQ(WaitForMultipleObjects(2, pair, TRUE, 0), WAIT_OBJECT_0);
    CloseHandle(t);
}
