// Events, mutexes, semaphores, named objects, critical sections, interlocked functions.

#include "KernelTestUtil.h"

#include "win32/error.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace lw::test;

TEST(Event, ManualResetStaysSignalledUntilReset)
{
    // The two flags are manual reset and initial state. A successful wait leaves a manual-reset
    // event signalled, so the second wait below succeeds too.
    Handle e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(e.h);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);

    Handle initial = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(initial, 0), WAIT_OBJECT_0);
}

TEST(Event, AutoResetReleasesOneWaiterPerSet)
{
    Handle e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Counts the threads that got through, so the test can see how many a single SetEvent
    // released.
    Handle woke = CreateSemaphoreA(nullptr, 0, 10, nullptr);
    std::vector<HANDLE> threads;
    for (int i = 0; i < 2; ++i) {
        threads.push_back(StartThread([&] {
            DWORD r = WaitForSingleObject(e, kLong);
            ReleaseSemaphore(woke, 1, nullptr);
            return r;
        }));
    }
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(woke, kLong), WAIT_OBJECT_0);
    // One set must free one thread only, so a second wake-up must not arrive within the short
    // wait.
    EXPECT_EQ(WaitForSingleObject(woke, kShort), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(woke, kLong), WAIT_OBJECT_0);
    // The threads use the handles above by reference, so they must be joined before this test
    // returns.
    for (HANDLE t : threads)
        EXPECT_EQ(Join(t), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT); // each set was consumed
}

TEST(Event, PulseReleasesWaitersAndLeavesTheEventReset)
{
    Handle e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Nobody is waiting, so this pulse is lost: the event does not stay signalled for a later
    // wait.
    EXPECT_TRUE(PulseEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);

    constexpr int kWaiters = 3;
    Handle woke = CreateSemaphoreA(nullptr, 0, kWaiters, nullptr);
    std::vector<HANDLE> threads;
    for (int i = 0; i < kWaiters; ++i) {
        threads.push_back(StartThread([&] {
            DWORD r = WaitForSingleObject(e, kLong);
            ReleaseSemaphore(woke, 1, nullptr);
            return r;
        }));
    }
    // A pulse frees only the threads already waiting: pulse until every waiter has been freed.
    int freed = 0;
    // The test cannot tell when a thread has begun to wait, so it repeats the pulse. The limit on
    // rounds turns a hang into a failure.
    for (int round = 0; round < 2000 && freed < kWaiters; ++round) {
        PulseEvent(e);
        // Collects the wake-ups of this pulse and stops once none arrives within the timeout. Each
        // thread posts once, so freed cannot exceed kWaiters.
        while (WaitForSingleObject(woke, 5) == WAIT_OBJECT_0)
            ++freed;
    }
    EXPECT_EQ(freed, kWaiters);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    for (HANDLE t : threads)
        EXPECT_EQ(Join(t), WAIT_OBJECT_0);
}

TEST(Mutex, OwnershipIsRecursiveAndChecked)
{
    // TRUE makes the creating thread the owner at once. The wait below adds a second level, so two
    // releases are needed to free the mutex.
    Handle m = CreateMutexA(nullptr, TRUE, nullptr);
    ASSERT_TRUE(m.h);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); // second level

    // Another thread can neither take nor release the held mutex. The exit codes 1 and 2 tell
    // which of the two checks failed.
    EXPECT_EQ(Join(StartThread([&] {
                  if (WaitForSingleObject(m, 0) != WAIT_TIMEOUT)
                      return 1;
                  SetLastError(0);
                  if (ReleaseMutex(m) || GetLastError() != ERROR_NOT_OWNER)
                      return 2;
                  return 0;
              })),
              0u);

    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);

    EXPECT_EQ(Join(StartThread([&] {
                  DWORD r = WaitForSingleObject(m, 0);
                  // Releasing before the thread ends keeps the mutex from being abandoned.
                  ReleaseMutex(m);
                  return r;
              })),
              WAIT_OBJECT_0);
}

TEST(Mutex, OwnerEndingAbandonsIt)
{
    Handle m = CreateMutexA(nullptr, FALSE, nullptr);
    Handle other = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The thread ends while it owns the mutex, which is what abandons it.
    EXPECT_EQ(Join(StartThread([&] { return WaitForSingleObject(m, 0); })), WAIT_OBJECT_0);

    HANDLE both[2] = {other, m};
    // The mutex is at index 1 of the array, hence the + 1. This wait also takes ownership, as an
    // ordinary successful wait would.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, kLong), WAIT_ABANDONED_0 + 1);
    // Abandonment is reported once; the waiter owns the mutex.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    // Two waits have succeeded on this thread, so two releases are due and the third is refused.
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
}

TEST(Semaphore, CountsUpToTheMaximum)
{
    // Starts with a count of 2 out of at most 3, so two waits pass and the third times out.
    Handle s = CreateSemaphoreA(nullptr, 2, 3, nullptr);
    ASSERT_TRUE(s.h);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);

    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(s, 1, &previous));
    EXPECT_EQ(previous, 0);
    SetLastError(0);
    // The count is 1, and adding 3 would exceed the maximum of 3. The release is refused as a
    // whole instead of filling up the remaining room.
    EXPECT_FALSE(ReleaseSemaphore(s, 3, &previous));
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous)); // the failed release changed nothing
    EXPECT_EQ(previous, 1);
    EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
    // A release count of zero is an invalid parameter, a different error from going over the
    // maximum.
    EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    struct Bad {
        LONG initial, maximum;
    };
    // A negative start, a start above the maximum, and a maximum of zero or less.
    for (Bad bad : {Bad{-1, 3}, Bad{4, 3}, Bad{0, 0}, Bad{0, -1}}) {
        SetLastError(0);
        EXPECT_EQ(CreateSemaphoreA(nullptr, bad.initial, bad.maximum, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST(Semaphore, ReleaseOfManyWakesAsManyWaiters)
{
    constexpr int kWaiters = 4;
    Handle s = CreateSemaphoreA(nullptr, 0, kWaiters, nullptr);
    std::vector<HANDLE> threads;
    for (int i = 0; i < kWaiters; ++i)
        threads.push_back(StartThread([&] { return WaitForSingleObject(s, kLong); }));
    // There is no need to wait until the threads block: the count of 4 remains for those that
    // arrive late.
    EXPECT_TRUE(ReleaseSemaphore(s, kWaiters, nullptr));
    for (HANDLE t : threads)
        EXPECT_EQ(Join(t), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
}

TEST(NamedObject, CreateOpenAndKindRules)
{
    const char* name = "qz-test-named-event";
    // A nonzero error set beforehand shows that creating a new named object resets it to 0.
    // Callers can thus tell a new object from an existing one.
    SetLastError(1234);
    HANDLE first = CreateEventA(nullptr, TRUE, FALSE, name);
    ASSERT_TRUE(first);
    EXPECT_EQ(GetLastError(), 0u);

    HANDLE second = CreateEventA(nullptr, FALSE, TRUE, name); // arguments of an existing object are ignored
    ASSERT_TRUE(second);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The second call asked for a signalled event, but it got the existing one, which is not
    // signalled. Setting it through the first handle then shows through the second.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
    SetEvent(first);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);

    HANDLE opened = OpenEventA(EVENT_ALL_ACCESS, FALSE, name);
    ASSERT_TRUE(opened);
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);

    // Names are shared between the kinds of object: a name held by an event cannot be used for a
    // mutex or opened as a semaphore. That error differs from the one for an unknown name.
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, name), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, name), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "qz-test-no-such-name"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // A duplicate keeps the name alive; the last close forgets it.
    HANDLE duplicate = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), first, GetCurrentProcess(), &duplicate, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    CloseHandle(first);
    CloseHandle(second);
    CloseHandle(opened);
    // The three original handles are closed, so only the duplicate keeps the event alive. This new
    // handle must be closed as well before the name can vanish.
    HANDLE still = OpenEventA(EVENT_ALL_ACCESS, FALSE, name);
    ASSERT_TRUE(still);
    CloseHandle(still);
    CloseHandle(duplicate);
    EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, name), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // The name is free for another kind now.
    Handle mutex = CreateMutexA(nullptr, FALSE, name);
    ASSERT_TRUE(mutex.h);
    EXPECT_EQ(GetLastError(), 0u);
    Handle sameMutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name);
    EXPECT_TRUE(sameMutex.h);
}

TEST(NamedObject, SemaphoreSharedByName)
{
    Handle a = CreateSemaphoreA(nullptr, 1, 5, "qz-test-named-semaphore");
    Handle b = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "qz-test-named-semaphore");
    ASSERT_TRUE(b.h);
    // Both handles refer to one count: taking it through b leaves nothing for a.
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
}

TEST(KernelObject, WrongKindsAndStaleHandlesAreRefused)
{
    // A plain HANDLE, because the test closes it itself and then goes on using the stale value.
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Handle m = CreateMutexA(nullptr, FALSE, nullptr);
    SetLastError(0);
    EXPECT_FALSE(SetEvent(m));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(e));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ReleaseSemaphore(e, 1, nullptr));
    CloseHandle(e);
    SetLastError(0);
    EXPECT_FALSE(SetEvent(e));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // A bad handle makes the wait fail at once with WAIT_FAILED, which is distinct from a timeout.
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), WAIT_FAILED);
}

TEST(CriticalSection, RecursiveAndExclusive)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // The owner may enter again, and each entry needs its own leave. After the first leave below,
    // another thread is still kept out.
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    EXPECT_EQ(Join(StartThread([&] { return DWORD(TryEnterCriticalSection(&cs)); })), DWORD(FALSE));
    LeaveCriticalSection(&cs);
    EXPECT_EQ(Join(StartThread([&] { return DWORD(TryEnterCriticalSection(&cs)); })), DWORD(FALSE));
    LeaveCriticalSection(&cs);
    EXPECT_EQ(Join(StartThread([&] {
                  BOOL got = TryEnterCriticalSection(&cs);
                  // Leaves only if it entered, so that the section is free when it is deleted.
                  if (got)
                      LeaveCriticalSection(&cs);
                  return DWORD(got);
              })),
              DWORD(TRUE));
    DeleteCriticalSection(&cs);
}

TEST(CriticalSection, GuardsACounterAcrossThreads)
{
    CRITICAL_SECTION cs;
    ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
    // Returns the previous spin count, the 4000 given at initialization.
    EXPECT_EQ(SetCriticalSectionSpinCount(&cs, 100), 4000u);
    long counter = 0; // plain: only the section protects it
    std::vector<HANDLE> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(StartThread([&] {
            for (int i = 0; i < 20000; ++i) {
                EnterCriticalSection(&cs);
                // Entering twice checks that the inner leave does not let another thread in early.
                // The plain counter would lose updates then and miss 4 * 20000 = 80000.
                EnterCriticalSection(&cs);
                ++counter;
                LeaveCriticalSection(&cs);
                LeaveCriticalSection(&cs);
            }
            return 0u;
        }));
    }
    for (HANDLE t : threads)
        EXPECT_EQ(Join(t), 0u);
    EXPECT_EQ(counter, 80000);
    DeleteCriticalSection(&cs);
}

TEST(Interlocked, ReturnValues)
{
    // Increment and decrement return the new value; the exchange, add and bit operations return
    // the old one. So InterlockedOr returns 1 and leaves 7, InterlockedAnd returns 7 and leaves 3,
    // and InterlockedXor returns 3 and leaves 2.
    volatile LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 12); // no match: unchanged
    EXPECT_EQ(v, 12);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(InterlockedOr(&v, 6), 1);
    EXPECT_EQ(InterlockedAnd(&v, 3), 7);
    EXPECT_EQ(InterlockedXor(&v, 1), 3);
    EXPECT_EQ(v, 2);

    volatile LONG minimum = INT32_MIN;
    EXPECT_EQ(InterlockedDecrement(&minimum), INT32_MAX); // wraps as on Windows

    volatile ULONG u = 0;
    // The unsigned form wraps below zero to the largest value.
    EXPECT_EQ(InterlockedDecrement(&u), 0xFFFFFFFFu);

    // The values lie above 32 bits, so an operation that handled only the low half would fail
    // here.
    volatile LONGLONG big = 0x100000000LL;
    EXPECT_EQ(InterlockedIncrement64(&big), 0x100000001LL);
    EXPECT_EQ(InterlockedExchangeAdd64(&big, 0x100000000LL), 0x100000001LL);
    EXPECT_EQ(InterlockedCompareExchange64(&big, 0, 0x200000001LL), 0x200000001LL);
    EXPECT_EQ(big, 0);
    EXPECT_EQ(InterlockedExchange64(&big, -1), 0);

    int a = 0, b = 0;
    PVOID volatile p = &a;
    // The new value comes before the one to compare with. Here p holds &a and not &b, so nothing
    // is stored; the next call matches and stores &b.
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &b, &b), &a);
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &b, &a), &a);
    EXPECT_EQ(InterlockedExchangePointer(&p, nullptr), &b);
    EXPECT_EQ(p, nullptr);
}

TEST(Interlocked, CountsExactlyUnderContention)
{
    volatile LONG counter = 0;
    std::vector<HANDLE> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(StartThread([&] {
            for (int i = 0; i < 50000; ++i)
                InterlockedIncrement(&counter);
            return 0u;
        }));
    }
    for (HANDLE t : threads)
        Join(t);
    // 4 threads * 50000 increments. A lost update would leave the total lower, and the joins
    // ensure that all threads have finished before it is read.
    EXPECT_EQ(counter, 200000);
}
