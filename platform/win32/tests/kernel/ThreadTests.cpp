// Threads, thread ids and pseudo-handles, priorities, TLS, tick count and performance counter.

#include "KernelTestUtil.h"

#include "win32/error.h"
#include "win32/tick.h"

#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

using namespace lw::test;

namespace
{

// Records that its scope was left. It does not own the flag, which must outlive it.
struct SetOnExit {
    bool* flag;
    ~SetOnExit() { *flag = true; }
};

// ExitThread has to unwind the stack of the calling thread, so that destructors run as they would
// on a normal return. The guard makes this visible to the test.
[[noreturn]] void EndFromDeepInside(bool* unwound)
{
    SetOnExit guard{unwound};
    ExitThread(7);
}

} // namespace

TEST(Thread, ExitCodes)
{
    // The event holds the thread back, so that STILL_ACTIVE is certain when the exit code is first
    // read.
    Handle go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE t = StartThread([&] {
        WaitForSingleObject(go, kLong);
        return 42u;
    });
    ASSERT_TRUE(t);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    SetEvent(go);
    EXPECT_EQ(Join(t), 42u);

    bool unwound = false;
    // The lambda needs its written return type because no return statement is there to deduce it
    // from. Join comes before the flag is read, so the thread can no longer be writing to it.
    EXPECT_EQ(Join(StartThread([&]() -> DWORD { EndFromDeepInside(&unwound); })), 7u);
    EXPECT_TRUE(unwound);

    unsigned id = 0, parameter = 40;
    // _beginthreadex returns an integer, with 0 for failure, hence the cast to HANDLE below. The
    // thread adds 1 to the 40 it is pointed to and ends with 41.
    auto h = _beginthreadex(
        nullptr, 0, [](void* p) -> unsigned { return *static_cast<unsigned*>(p) + 1; }, &parameter, 0, &id);
    ASSERT_NE(h, 0u);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(Join(reinterpret_cast<HANDLE>(h)), 41u);

    // An event is a valid handle but not a thread, and this counts as an invalid handle here.
    EXPECT_FALSE(GetExitCodeThread(go, &code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

TEST(Thread, CreateSuspendedWaitsForResume)
{
    // Atomic because this thread reads it while the other may be writing it.
    std::atomic<bool> ran{false};
    DWORD id = 0;
    HANDLE t = StartThread(
        [&] {
            ran = true;
            return 5u;
        },
        &id, CREATE_SUSPENDED);
    ASSERT_TRUE(t);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(t, kShort), WAIT_TIMEOUT);
    EXPECT_FALSE(ran);
    // Both calls return the count from before the change. The thread was created with a count of
    // 1, so suspending returns 1 and leaves 2; the first resume returns 2 and leaves 1, which
    // still holds the thread; the second returns 1, reaches 0 and lets it run.
    EXPECT_EQ(SuspendThread(t), 1u);
    EXPECT_EQ(ResumeThread(t), 2u);
    EXPECT_EQ(WaitForSingleObject(t, kShort), WAIT_TIMEOUT);
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
    EXPECT_TRUE(ran);
    // With the count already at 0 there is nothing to resume, and the call changes nothing.
    EXPECT_EQ(ResumeThread(t), 0u);
    EXPECT_EQ(Join(t), 5u);

    // A running thread cannot be stopped from outside here, and says so.
    SetLastError(0);
    // Failure is DWORD(-1), since 0 is a valid earlier count.
    EXPECT_EQ(SuspendThread(GetCurrentThread()), DWORD(-1));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST(Thread, IdsAreUniqueForEveryKindOfThread)
{
    DWORD main = GetCurrentThreadId();
    EXPECT_NE(main, 0u);
    EXPECT_EQ(GetCurrentThreadId(), main);

    DWORD reported = 0;
    DWORD seen = 0;
    HANDLE t = StartThread(
        [&] {
            seen = GetCurrentThreadId();
            return 0u;
        },
        &reported);
    EXPECT_EQ(GetThreadId(t), reported);
    Join(t);
    // Safe to compare only after Join, which orders the thread's write to seen before this read.
    EXPECT_EQ(seen, reported);
    EXPECT_NE(seen, main);

    constexpr int kThreads = 8;
    // Sized up front, so each thread can write its own element without a lock and nothing is
    // reallocated.
    std::vector<DWORD> ids(kThreads);
    // The semaphore counts the threads that have stored their id; its maximum is one release from
    // each.
    Handle all = CreateSemaphoreA(nullptr, 0, kThreads, nullptr);
    Handle done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // These threads come from the standard library, not from CreateThread, and still need ids.
        // They are kept alive together because the id of an ended thread may be given out again.
        threads.emplace_back([&, i] {
            ids[i] = GetCurrentThreadId();
            ReleaseSemaphore(all, 1, nullptr);
            WaitForSingleObject(done, kLong); // all alive at once
        });
    }
    // After eight successful waits each id has been stored, and the threads may be let go.
    for (int i = 0; i < kThreads; ++i)
        WaitForSingleObject(all, kLong);
    SetEvent(done);
    for (auto& th : threads)
        th.join();
    std::set<DWORD> distinct(ids.begin(), ids.end());
    distinct.insert(main);
    // Eight workers and the main thread make nine different ids; a duplicate would shrink the set.
    EXPECT_EQ(distinct.size(), size_t(kThreads + 1));
    EXPECT_EQ(distinct.count(0), 0u);
}

TEST(Thread, OpenThreadAndPseudoHandles)
{
    EXPECT_EQ(GetCurrentThread(), reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)));
    EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());

    Handle haveHandle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Handle go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE real = nullptr;
    DWORD workerId = 0;
    std::thread worker([&] {
        workerId = GetCurrentThreadId();
        // The pseudo-handle means whichever thread uses it, so passing it on would name the main
        // thread there. Duplicating it inside the worker gives a real handle that other threads
        // can use.
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &real, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        SetEvent(haveHandle);
        WaitForSingleObject(go, kLong);
    });
    // Waiting for the event also orders the worker's writes to real and workerId before the reads
    // below.
    ASSERT_EQ(WaitForSingleObject(haveHandle, kLong), WAIT_OBJECT_0);
    ASSERT_TRUE(real);
    EXPECT_EQ(GetThreadId(real), workerId);
    Handle opened = OpenThread(SYNCHRONIZE, FALSE, workerId);
    ASSERT_TRUE(opened.h);
    // The worker is still blocked on go, so its handle cannot be signalled yet.
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_TIMEOUT);
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(real, kLong), WAIT_OBJECT_0); // a std::thread's handle too
    EXPECT_EQ(WaitForSingleObject(opened, kLong), WAIT_OBJECT_0);
    worker.join();
    // Unlike the others, this is a plain HANDLE and has to be closed by hand.
    CloseHandle(real);

    SetLastError(0);
    // An id that belongs to no thread is reported as a bad parameter, not as a bad handle.
    EXPECT_EQ(OpenThread(SYNCHRONIZE, FALSE, 0x7FFFFFF0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Thread, PriorityIsKept)
{
    EXPECT_EQ(
        Join(StartThread([] {
            // Each step has its own exit code, so a failure tells which one went wrong; 0 means
            // that all passed.
            if (GetThreadPriority(GetCurrentThread()) != THREAD_PRIORITY_NORMAL)
                return 1u;
            if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL))
                return 2u;
            if (GetThreadPriority(GetCurrentThread()) != THREAD_PRIORITY_BELOW_NORMAL)
                return 3u;
            // The value 5 is not an accepted priority here, so the call must refuse it with this
            // error.
            if (SetThreadPriority(GetCurrentThread(), 5) || GetLastError() != ERROR_INVALID_PARAMETER)
                return 4u;
            if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST)) // kept even if not applied
                return 5u;
            return GetThreadPriority(GetCurrentThread()) == THREAD_PRIORITY_HIGHEST ? 0u : 6u;
        })),
        0u);

    DWORD id = 0;
    // A priority set before the first resume must be there when the thread starts to run. Exit
    // codes are unsigned, so the negative priority is cast to DWORD on both sides of the
    // comparison.
    HANDLE suspended =
        StartThread([] { return DWORD(GetThreadPriority(GetCurrentThread())); }, &id, CREATE_SUSPENDED);
    EXPECT_TRUE(SetThreadPriority(suspended, THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(GetThreadPriority(suspended), THREAD_PRIORITY_LOWEST);
    ResumeThread(suspended);
    EXPECT_EQ(Join(suspended), DWORD(THREAD_PRIORITY_LOWEST));
}

TEST(Thread, TlsSlotsArePerThreadAndStartAtZero)
{
    DWORD index = TlsAlloc();
    ASSERT_NE(index, TLS_OUT_OF_INDEXES);
    int mine = 1, theirs = 2;
    EXPECT_EQ(TlsGetValue(index), nullptr);
    EXPECT_TRUE(TlsSetValue(index, &mine));
    // Null is also a legal slot value, so a successful read clears the last error to tell the two
    // apart. The 99 shows that it is really cleared.
    SetLastError(99);
    EXPECT_EQ(TlsGetValue(index), &mine);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(Join(StartThread([&] {
                  // The slot reads null here although the main thread has already stored a pointer
                  // under the same index.
                  if (TlsGetValue(index) != nullptr)
                      return 1u;
                  TlsSetValue(index, &theirs);
                  return TlsGetValue(index) == &theirs ? 0u : 2u;
              })),
              0u);
    EXPECT_EQ(TlsGetValue(index), &mine);

    EXPECT_TRUE(TlsFree(index));
    EXPECT_FALSE(TlsFree(index));
    SetLastError(0);
    EXPECT_EQ(TlsGetValue(index), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(TlsSetValue(index, &mine));

    // A new allocation of the same index reads zero, not the old value.
    std::vector<DWORD> indexes;
    DWORD again;
    // Which index comes next is not promised, so slots are taken until the freed one returns or
    // none are left.
    while ((again = TlsAlloc()) != TLS_OUT_OF_INDEXES && again != index)
        indexes.push_back(again);
    ASSERT_EQ(again, index);
    EXPECT_EQ(TlsGetValue(index), nullptr);
    // The loop stops before storing the matching index, so it is added here to be freed with the
    // others.
    indexes.push_back(again);
    for (DWORD i : indexes)
        TlsFree(i);
    EXPECT_FALSE(TlsGetValue(100000));
}

TEST(Tick, CountersMoveForwardAtTheirRates)
{
    LARGE_INTEGER frequency{};
    EXPECT_TRUE(QueryPerformanceFrequency(&frequency));
    // Ten million counts a second make one count 100 ns.
    EXPECT_EQ(frequency.QuadPart, 10000000);

    LARGE_INTEGER c0{}, c1{};
    // The tick count is read first and last, so its interval encloses that of the performance
    // counter.
    ULONGLONG t0 = GetTickCount64();
    QueryPerformanceCounter(&c0);
    Sleep(20);
    QueryPerformanceCounter(&c1);
    ULONGLONG t1 = GetTickCount64();
    // 15 ms are 150000 counts; asking for less than the 20 ms slept leaves room for coarse clocks.
    EXPECT_GE(c1.QuadPart - c0.QuadPart, 15 * 10000); // at least ~15 ms in 100 ns units
    EXPECT_GE(t1 - t0, 15u);
    // The upper bound is wide, because a loaded machine may wake the thread late.
    EXPECT_LT(t1 - t0, 20000u);

    LONGLONG last = 0;
    for (int i = 0; i < 1000; ++i) {
        LARGE_INTEGER c{};
        QueryPerformanceCounter(&c);
        // Equal readings are fine, as two calls can fall within one count; going back is not.
        EXPECT_GE(c.QuadPart, last);
        last = c.QuadPart;
    }
    // Read the earlier clock first: the difference must not go negative.
    DWORD low = GetTickCount();
    DWORD wide = DWORD(GetTickCount64());
    // Unsigned subtraction stays right when the count wraps between the reads: 2 - 0xFFFFFFFF is
    // 3. A clock running behind would give a huge number and fail.
    EXPECT_LE(wide - low, 1000u); // the 32-bit count is the low part
    DWORD media = timeGetTime();
    DWORD tick = GetTickCount();
    EXPECT_LE(tick - media, 1000u);
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
}
