/*
 * Checks lw::ParallelFor, which splits [0, count) into bands run by the caller and by pool
 * threads, and the functions that set or work out the pool's size. Most tests force a thread count
 * for their scope, run a ParallelFor whose bands record what they did, and compare the record
 * after the call has returned. Exit and fork behaviour, and sizes taken from the environment, are
 * tested in child processes that report through their exit status. Two tests install a pause hook
 * that stops pool threads before their bands; its round counters are globals shared by both, so
 * those tests must not overlap.
 */
#include "win32/threadpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sched.h>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Counts the visits of every index of [0, count) over one ParallelFor.
std::vector<int> Visits(size_t count, size_t grain)
{
    // One element more than needed, so a count of 0 still gives a valid array. make_unique
    // value-initialises it, so the counters start at zero.
    auto seen = std::make_unique<std::atomic<int>[]>(count + 1);
    lw::ParallelFor(
        count,
        [&](size_t begin, size_t end) {
            // A band is never empty, so with a count of 0 the body must not run at all.
            EXPECT_LT(begin, end);
            EXPECT_LE(end, count);
            // EXPECT_LE above reports a band that runs past the end but does not stop it; the
            // extra i < count keeps such a band from writing outside the array.
            for (size_t i = begin; i < end && i < count; ++i)
                seen[i].fetch_add(1, std::memory_order_relaxed);
        },
        grain);
    std::vector<int> visits(count);
    for (size_t i = 0; i < count; ++i)
        visits[i] = seen[i].load();
    return visits;
}

TEST(ThreadPool, EveryIndexIsVisitedOnceForAnyThreadCount)
{
    for (unsigned threads : {1u, 2u, 3u, 8u, 13u}) {
        lw::ScopedParallelThreadCount force(threads);
        EXPECT_EQ(lw::ParallelThreadCount(), threads);
        // 100003 leaves a remainder of 1 when divided by 7 and of 3 by 5000, so bands of exactly
        // those lengths cannot cover it. A grain of 0 must be accepted, and 5000 is larger than
        // most of the counts.
        for (size_t count : {size_t(0), size_t(1), size_t(2), size_t(5), size_t(63), size_t(64), size_t(1000),
                             size_t(100003)})
            for (size_t grain : {size_t(0), size_t(1), size_t(7), size_t(5000)}) {
                std::vector<int> visits = Visits(count, grain);
                for (size_t i = 0; i < count; ++i)
                    ASSERT_EQ(visits[i], 1)
                        << threads << " threads, " << count << " by " << grain << " at " << i;
            }
    }
    EXPECT_GE(lw::ParallelThreadCount(), 1u);
}

// The threads that ran bands of a ParallelFor whose bands take a while.
std::set<std::thread::id> BandThreads(size_t bands)
{
    std::mutex lock;
    std::set<std::thread::id> ids;
    lw::ParallelFor(bands, [&](size_t, size_t) {
        // The sleep gives other threads time to wake and take bands before one thread has run them
        // all. It stays outside the lock, or the bands would run one after another.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard<std::mutex> g(lock);
        ids.insert(std::this_thread::get_id());
    });
    return ids;
}

TEST(ThreadPool, BandsRunOnThePoolAndTheCaller)
{
    {
        lw::ScopedParallelThreadCount force(1);
        EXPECT_EQ(BandThreads(8), std::set<std::thread::id>{std::this_thread::get_id()});
    }
    lw::ScopedParallelThreadCount force(4);
    std::set<std::thread::id> ids = BandThreads(16);
    // More than one id shows that the pool helped. The caller counts towards the forced 4, so it
    // and the pool together may not show a fifth id.
    EXPECT_GT(ids.size(), 1u);
    EXPECT_LE(ids.size(), 4u);
}

TEST(ThreadPool, NestedCallsRunInline)
{
    lw::ScopedParallelThreadCount force(4);
    std::atomic<int> inner{0};
    std::atomic<int> sameThread{0};
    lw::ParallelFor(16, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const std::thread::id outer = std::this_thread::get_id();
            lw::ParallelFor(100, [&](size_t b, size_t e) {
                // Each of the 16 outer indices adds 100 here, giving 1600. An inner call split in
                // two on its own thread would add 2 to sameThread, and a band run elsewhere would
                // add 0.
                inner.fetch_add(int(e - b));
                sameThread.fetch_add(std::this_thread::get_id() == outer ? 1 : 0);
            });
        }
    });
    EXPECT_EQ(inner.load(), 1600);
    EXPECT_EQ(sameThread.load(), 16); // one inline band per inner call
}

TEST(ThreadPool, ManyCallersAtOnce)
{
    lw::ScopedParallelThreadCount force(3);
    constexpr int kCallers = 12, kCalls = 150;
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&, c] {
            for (int k = 0; k < kCalls; ++k) {
                // Lengths run from 1 to at most 700 and differ between callers: c = 0, k = 0 gives
                // 1, while c = 11, k = 149 gives 1 + 2046 % 700 = 647.
                const size_t count = size_t(1 + (c * 37 + k * 11) % 700);
                // Plain bytes are enough, because each index belongs to one band and so no two
                // threads write the same element.
                std::vector<uint8_t> marks(count, 0);
                lw::ParallelFor(count, [&](size_t begin, size_t end) {
                    for (size_t i = begin; i < end; ++i)
                        ++marks[i];
                });
                for (uint8_t m : marks)
                    wrong.fetch_add(m != 1);
            }
        });
    for (std::thread& t : callers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(ThreadPool, ResultsWrittenInBandsAreSeenByTheCaller)
{
    // The elements are not atomic, so the reads below are valid only if the return of ParallelFor
    // orders every band's writes before them. Adding round changes each value, so a stale one
    // shows: index 3 holds 9 in round 0 and 10 in round 1.
    lw::ScopedParallelThreadCount force(8);
    std::vector<uint64_t> squares(50000);
    for (int round = 0; round < 20; ++round) {
        lw::ParallelFor(squares.size(), [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i)
                squares[i] = uint64_t(i) * i + round;
        });
        for (size_t i = 0; i < squares.size(); ++i)
            ASSERT_EQ(squares[i], uint64_t(i) * i + round);
    }
}

} // namespace

namespace
{

// Every index of [0, count) once, on whatever threads the pool has now.
bool AllVisitedOnce(size_t count)
{
    std::vector<std::atomic<int>> seen(count);
    lw::ParallelFor(count, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            seen[i].fetch_add(1);
    });
    // The result is a bool rather than a test assertion, so that a child process can turn it into
    // its exit status.
    for (const auto& s : seen)
        if (s.load() != 1)
            return false;
    return true;
}

TEST(ThreadPoolDeathTest, ThreadsEndAtExit)
{
    // This style runs the program again for the child, which then starts its own pool. Exit code 0
    // needs both a complete ParallelFor and a std::exit that finishes while the pool's threads
    // still exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            lw::SetParallelThreadCount(4);
            std::exit(AllVisitedOnce(1000) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ThreadPoolDeathTest, AChildOfForkRunsBandsItself)
{
    lw::ScopedParallelThreadCount force(4);
    ASSERT_TRUE(AllVisitedOnce(1000)); // the pool's threads exist here, not in the child
    // This style forks without running the program again, and only the forking thread lives on in
    // the child. A child that left bands to the pool's threads would wait for them forever.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(std::exit(AllVisitedOnce(1000) ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(ThreadPool, PoolSizeFollowsProcessorsQuotaAndSetting)
{
    // The expected rule: a setting that is a whole number from 1 to 1024 wins over everything
    // else. Otherwise the size is the smaller of the allowed processors and quota divided by
    // period, rounded up, and at least 1. Thus 8 processors with "150000 100000" give 1.5, rounded
    // up to 2. Text that does not parse counts as no limit or no setting.
    struct Case {
        unsigned allowed;
        const char* quota;
        const char* setting;
        unsigned size;
    };
    const Case cases[] = {
        {8, nullptr, nullptr, 8},
        {0, nullptr, nullptr, 1},
        {8, "", "", 8},
        {8, "max 100000\n", nullptr, 8},
        {8, "200000 100000\n", nullptr, 2},
        {8, "150000 100000", nullptr, 2}, // part of a processor counts as one
        {8, "50000 100000", nullptr, 1},
        {2, "400000 100000", nullptr, 2}, // a quota above the processors adds none
        {8, "garbage", nullptr, 8},
        {8, "100000", nullptr, 8}, // no period
        {8, "-5 100000", nullptr, 8},
        {8, nullptr, "3", 3},
        {2, nullptr, "6", 6}, // the setting may ask for more than the processors
        {8, "200000 100000", "5", 5},
        {8, nullptr, "3\n", 3},
        {8, nullptr, "0", 8},
        {8, nullptr, "-2", 8},
        {8, nullptr, "3x", 8},
        {8, nullptr, "many", 8},
        {8, nullptr, "1024", 1024},
        {8, nullptr, "1025", 8},
        {8, nullptr, "99999999999999999999", 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lw::PoolSizeFrom(c.allowed, c.quota, c.setting), c.size)
            << c.allowed << " '" << (c.quota ? c.quota : "(null)") << "' '"
            << (c.setting ? c.setting : "(null)") << "'";
}

TEST(ThreadPool, ProcessorsAllowedFollowsTheAffinity)
{
    const unsigned all = lw::ProcessorsAllowed();
    ASSERT_GE(all, 1u);
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(0, sched_getaffinity(0, sizeof mine, &mine));
    // Processor 0 may be outside this thread's mask, so the lowest one inside it is used; pinning
    // to a processor that is not allowed would fail.
    int first = 0;
    while (!CPU_ISSET(first, &mine))
        ++first;
    // On a thread of its own, so this thread keeps its processors.
    unsigned pinned = 0;
    std::thread t([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        // A pid of 0 means the calling thread alone. If pinning fails, pinned stays 0 and the
        // check after the join fails.
        if (sched_setaffinity(0, sizeof one, &one) == 0)
            pinned = lw::ProcessorsAllowed();
    });
    t.join();
    EXPECT_EQ(pinned, 1u);
    EXPECT_EQ(lw::ProcessorsAllowed(), all);
}

// The pool's size in a fresh process (a death test runs the program again) with QZ_THREADS set to
// setting (null: unset), on one processor when pinned; 0 when it could not be set up.
int FreshPoolSize(const char* setting, bool pinned)
{
    if (setting)
        setenv("QZ_THREADS", setting, 1);
    else
        unsetenv("QZ_THREADS");
    if (pinned) {
        cpu_set_t mine;
        CPU_ZERO(&mine);
        if (sched_getaffinity(0, sizeof mine, &mine) != 0)
            return 0;
        int first = 0;
        while (!CPU_ISSET(first, &mine))
            ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0)
            return 0;
    }
    // Comes after the environment and the affinity are in place, since the size is to be worked
    // out from them.
    lw::SetParallelThreadCount(0);
    // The size is reported only if a pool of that size also completes a loop. None of the callers
    // expects 0, so a failed setup cannot pass.
    return AllVisitedOnce(1000) ? int(lw::ParallelThreadCount()) : 0;
}

TEST(ThreadPoolDeathTest, PoolSizeTakesTheEnvironmentAndTheAffinity)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(FreshPoolSize("3", false)), testing::ExitedWithCode(3), "");
    // The setting beats the single processor here, while "none" below is not a number and leaves
    // the affinity to decide. An exit status keeps only 8 bits, so the sizes must stay below 256.
    EXPECT_EXIT(std::exit(FreshPoolSize("2", true)), testing::ExitedWithCode(2), "");
    EXPECT_EXIT(std::exit(FreshPoolSize(nullptr, true)), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(std::exit(FreshPoolSize("none", true)), testing::ExitedWithCode(1), "");
}

} // namespace

namespace
{

// Holds every pool thread that reaches a job before its band until the round is released, or
// for two seconds at most (then it notes that it was kept). The caller must take the bands the
// held threads leave and return without them.
std::mutex g_heldLock;
std::condition_variable g_heldChange;
// These counters and g_keptTooLong are read and written under g_heldLock. A held thread may go
// once g_released has reached the round it saw on entry.
int g_round = 0, g_released = 0, g_held = 0;
bool g_keptTooLong = false;

void HoldPoolThread()
{
    std::unique_lock<std::mutex> g(g_heldLock);
    // A copy, because g_round may move on while this thread waits; it is still freed by the
    // release of its own round or a later one.
    const int round = g_round;
    ++g_held;
    // The wait gives up the lock, so the test can go on changing the counters. It returns false
    // only if the round is still unreleased after two seconds.
    if (!g_heldChange.wait_for(g, std::chrono::seconds(2), [&] { return g_released >= round; }))
        g_keptTooLong = true;
}

TEST(ThreadPool, TheCallerTakesEveryBandAPoolThreadDidNotTakeAndWaitsForNone)
{
    lw::ScopedParallelThreadCount force(4);
    lw::SetPoolThreadPause(&HoldPoolThread);
    int heldRounds = 0;
    // Whether a pool thread reaches the hook in a given round depends on scheduling, so rounds
    // repeat until three have held one, up to 200.
    for (int round = 1; round <= 200 && heldRounds < 3; ++round) {
        {
            std::lock_guard<std::mutex> g(g_heldLock);
            g_round = round;
            g_held = 0;
        }
        std::atomic<int> ran{0};
        lw::ParallelFor(16, [&](size_t begin, size_t end) {
            // The busy wait stretches the loop so that pool threads have time to arrive before the
            // caller has taken every band.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
            while (std::chrono::steady_clock::now() < until) {
            }
            ran.fetch_add(int(end - begin));
        });
        // The release comes only after ParallelFor has returned. A caller that waited for a held
        // thread would be stuck until the two-second limit, which sets g_keptTooLong.
        std::lock_guard<std::mutex> g(g_heldLock);
        g_released = round;
        g_heldChange.notify_all();
        EXPECT_EQ(ran.load(), 16);
        if (g_held > 0)
            ++heldRounds;
        EXPECT_FALSE(g_keptTooLong) << "round " << round;
        if (g_keptTooLong)
            break;
    }
    lw::SetPoolThreadPause(nullptr);
    {
        std::lock_guard<std::mutex> g(g_heldLock);
        // Higher than any round used, so a thread that still enters the hook late passes straight
        // through.
        g_released = 1 << 30;
        g_heldChange.notify_all();
    }
    // Without at least one held thread the rounds above would have proved nothing.
    EXPECT_GT(heldRounds, 0);
}

// Holds the first pool thread that reaches a job in a round, before it takes a band, until the
// round is released (two seconds at most): a thread that lost its processor there.
std::atomic<int> g_firstHeld{0};

void HoldFirstPoolThread()
{
    // exchange returns the old value, so just one thread per round sees 0 and goes on to wait; the
    // others return and take bands.
    if (g_firstHeld.exchange(1) != 0)
        return;
    std::unique_lock<std::mutex> g(g_heldLock);
    const int round = g_round;
    g_heldChange.wait_for(g, std::chrono::seconds(2), [&] { return g_released >= round; });
}

TEST(ThreadPool, APoolThreadStoppedBeforeItsBandHasWokenTheNext)
{
    lw::ScopedParallelThreadCount force(4);
    // The pool's threads started (a new one looks for work at once, woken or not).
    lw::ParallelFor(16, [](size_t, size_t) {});
    lw::SetPoolThreadPause(&HoldFirstPoolThread);
    int helped = 0;
    for (int round = 1; round <= 5; ++round) {
        {
            // Set before g_firstHeld is cleared. In the other order, a thread could pass the
            // exchange, read the previous round, which is already released, and not be held.
            std::lock_guard<std::mutex> g(g_heldLock);
            g_round = round;
        }
        g_firstHeld = 0;
        // Every pool thread asleep again.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> others{0};
        lw::ParallelFor(16, [&](size_t, size_t) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(500);
            while (std::chrono::steady_clock::now() < until) {
            }
            // With the first pool thread held, a band off the caller's thread means that a second
            // pool thread was awake.
            if (std::this_thread::get_id() != caller)
                ++others;
        });
        {
            std::lock_guard<std::mutex> g(g_heldLock);
            g_released = round;
            g_heldChange.notify_all();
        }
        if (others > 0)
            ++helped;
    }
    lw::SetPoolThreadPause(nullptr);
    // One round of five is enough, since the caller may by chance take every band itself in some
    // of them.
    EXPECT_GT(helped, 0);
}

TEST(ThreadPool, AThrowingBandReachesTheCallerAndStopsTheBandsNotBegun)
{
    for (unsigned threads : {1u, 2u, 4u, 8u}) {
        lw::ScopedParallelThreadCount force(threads);
        // The first index, an early one and the last. Only one band contains the thrower, so a
        // single exception is raised per call.
        for (size_t thrower : {size_t(0), size_t(5), size_t(999)}) {
            std::atomic<size_t> ran{0};
            try {
                lw::ParallelFor(1000, [&](size_t begin, size_t end) {
                    // Counted before the throw, so the total is at least 1 even when the throwing
                    // band is the first to run.
                    ran.fetch_add(end - begin);
                    if (begin <= thrower && thrower < end)
                        throw std::runtime_error("band " + std::to_string(thrower));
                });
                ADD_FAILURE() << "no exception, " << threads << " threads";
            } catch (const std::runtime_error& e) {
                // Both the type and the text must survive the passage from a pool thread to the
                // caller.
                EXPECT_EQ(std::string(e.what()), "band " + std::to_string(thrower));
            }
            EXPECT_GE(ran.load(), 1u);
            EXPECT_LE(ran.load(), 1000u);
        }
        // The pool still works after it.
        EXPECT_TRUE(AllVisitedOnce(5000));
    }
    // A nested call's exception leaves through the outer band.
    lw::ScopedParallelThreadCount force(4);
    EXPECT_THROW(lw::ParallelFor(8,
                                 [&](size_t, size_t) {
                                     lw::ParallelFor(4, [](size_t b, size_t e) {
                                         // True for the band that holds index 2; an inline band
                                         // [0, 4) satisfies it. Several outer bands may throw at
                                         // once, yet the caller must receive one std::logic_error.
                                         if (b <= 2 && 2 < e)
                                             throw std::logic_error("inner");
                                     });
                                 }),
                 std::logic_error);
}

TEST(ThreadPool, BackToBackCallsFromSeveralThreadsWithEmptyBands)
{
    lw::ScopedParallelThreadCount force(8);
    std::atomic<long> total{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 3; ++c)
        callers.emplace_back([&] {
            // The bands do almost no work, so one call ends and the next begins while pool threads
            // may still be waking for the first. A lost or repeated band would move the total away
            // from 3 * 3000 * 32 = 288000.
            for (int k = 0; k < 3000; ++k)
                lw::ParallelFor(32, [&](size_t begin, size_t end) { total.fetch_add(long(end - begin)); });
        });
    for (std::thread& t : callers)
        t.join();
    EXPECT_EQ(total.load(), 3L * 3000 * 32);
}

} // namespace
