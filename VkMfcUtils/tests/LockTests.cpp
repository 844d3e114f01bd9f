/*
 * Checks a lock that many readers or one re-entrant writer can hold, along with the scoped holders
 * built on it. Where the order of events matters, a helper thread takes the lock, sets an event
 * and waits on another, so the test thread can probe the lock in a known state before letting the
 * helper go on. The acquiring calls return 0 on success and WAIT_TIMEOUT otherwise. IsClaim is
 * true from the moment a writer waits, not just when it is in. Later tests cover a thread's nested
 * shared holds, which may pass a waiting writer where a new reader may not.
 */
#include "LockSemaphore.h"

#include "win32/kernel.h"
#include "win32/thread.h"
#include "win32/tick.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

// A manual event a test waits on with a generous limit.
class Signal
{
  public:
    // Manual reset and initially unset: once set, the event stays set, so several waits and IsSet
    // queries can see it without using it up.
    Signal() : m_event(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Signal() { CloseHandle(m_event); }
    void Set() { SetEvent(m_event); }
    // False means the time ran out. Tests use that with a short limit, as in Wait(100), to show
    // that something has not happened yet.
    bool Wait(DWORD ms = 10000) { return WaitForSingleObject(m_event, ms) == WAIT_OBJECT_0; }
    bool IsSet() { return WaitForSingleObject(m_event, 0) == WAIT_OBJECT_0; }

  private:
    HANDLE m_event;
};

TEST(CLockSemaphore, SharedHolds)
{
    CLockSemaphore lock;
    EXPECT_EQ(lock.GetLockCount(), 0);
    EXPECT_FALSE(lock.IsClaim());
    EXPECT_EQ(lock.Lock(0), 0u);
    EXPECT_EQ(lock.GetLockCount(), 1);
    EXPECT_EQ(lock.Lock(0), 0u);
    // Release reports whether the last shared hold went: with two holds the first call gives false
    // and the second true.
    EXPECT_FALSE(lock.Release());
    EXPECT_TRUE(lock.Release());
}

TEST(CLockSemaphore, StrayReleaseIsRefusedAndTheLockStaysUsable)
{
    CLockSemaphore lock;
    // Nothing is held, so the call is refused and the count stays at 0 instead of going below it.
    // Both modes must still be obtainable afterwards.
    EXPECT_FALSE(lock.Release());
    EXPECT_EQ(lock.GetLockCount(), 0);
    EXPECT_EQ(lock.Lock(0), 0u);
    EXPECT_TRUE(lock.Release());
    EXPECT_EQ(lock.LockExclusive(0), 0u);
    EXPECT_TRUE(lock.ReleaseExclusive());
}

TEST(CLockSemaphore, ExclusiveWaitsForEarlierReadersDespiteZeroTimeout)
{
    CLockSemaphore lock;
    Signal held, release, done;
    std::thread reader([&] {
        lock.Lock(INFINITE);
        held.Set();
        release.Wait();
        lock.Release();
    });
    ASSERT_TRUE(held.Wait());
    std::atomic<bool> got{false};
    std::thread writer([&] {
        // The result is stored before the event is set, so the test thread reads a final value
        // after its wait.
        got = lock.LockExclusive(0) == 0;
        done.Set();
        if (got)
            lock.ReleaseExclusive();
    });
    EXPECT_FALSE(done.Wait(100)); // still waiting for the reader
    release.Set();
    ASSERT_TRUE(done.Wait());
    EXPECT_TRUE(got);
    // The event is set before the writer gives up the lock, so only after the join is it certain
    // that the claim is gone.
    writer.join();
    reader.join();
    EXPECT_FALSE(lock.IsClaim());
}

TEST(CLockSemaphore, TimeOutsWhileAnotherThreadOwnsIt)
{
    CLockSemaphore lock;
    Signal held, release;
    std::thread owner([&] {
        lock.LockExclusive(INFINITE);
        held.Set();
        release.Wait();
        lock.ReleaseExclusive();
    });
    ASSERT_TRUE(held.Wait());
    EXPECT_TRUE(lock.IsClaim());
    DWORD start = GetTickCount();
    EXPECT_EQ(lock.Lock(10), WAIT_TIMEOUT);
    EXPECT_EQ(lock.LockExclusive(10), WAIT_TIMEOUT);
    // The two waits last about 20 ms together. The bound is 15 because GetTickCount advances in
    // coarse steps, and the unsigned difference stays right when the counter wraps.
    EXPECT_GE(GetTickCount() - start, 15u);
    release.Set();
    owner.join();
    // The two attempts that timed out must leave neither a hold nor a claim behind, or this reader
    // could not get in.
    EXPECT_EQ(lock.Lock(1000), 0u);
    EXPECT_TRUE(lock.Release());
}

TEST(CLockSemaphore, OwnerReentersAndReads)
{
    CLockSemaphore lock;
    ASSERT_EQ(lock.LockExclusive(0), 0u);
    EXPECT_EQ(lock.LockExclusive(0), 0u);
    EXPECT_EQ(lock.GetLockCount(), 2);
    EXPECT_EQ(lock.Lock(0), 0u);
    EXPECT_EQ(lock.GetLockCount(), 2); // the exclusive level, not the shared count
    // Only the owner's single shared hold ends here, so the answer is true although the exclusive
    // level is still 2. The next two calls take that level to 1 (false) and to 0 (true).
    EXPECT_TRUE(lock.Release());
    EXPECT_FALSE(lock.ReleaseExclusive());
    EXPECT_TRUE(lock.IsClaim());
    EXPECT_TRUE(lock.ReleaseExclusive());
    EXPECT_FALSE(lock.IsClaim());
}

TEST(CLockSemaphore, WaitingWriterBlocksNewReaders)
{
    CLockSemaphore lock;
    Signal readerHolds, releaseReader, writerIn, releaseWriter, lateReaderIn;
    std::thread reader([&] {
        lock.Lock(INFINITE);
        readerHolds.Set();
        releaseReader.Wait();
        lock.Release();
    });
    ASSERT_TRUE(readerHolds.Wait());
    std::thread writer([&] {
        lock.LockExclusive(INFINITE);
        writerIn.Set();
        releaseWriter.Wait();
        lock.ReleaseExclusive();
    });
    // The writer has announced itself once the lock is claimed.
    for (int i = 0; i < 1000 && !lock.IsClaim(); ++i)
        Sleep(1);
    // From here on the order is fixed: the first reader is in, the writer waits, and the late
    // reader started next must queue behind the writer.
    ASSERT_TRUE(lock.IsClaim());
    std::thread lateReader([&] {
        lock.Lock(INFINITE);
        lateReaderIn.Set();
        lock.Release();
    });
    EXPECT_FALSE(lateReaderIn.Wait(100));
    releaseReader.Set();
    ASSERT_TRUE(writerIn.Wait());
    // The writer is in and has not been told to leave, so the late reader must still be outside.
    // Its event would have stayed set had it slipped past.
    EXPECT_FALSE(lateReaderIn.IsSet());
    releaseWriter.Set();
    EXPECT_TRUE(lateReaderIn.Wait());
    reader.join();
    writer.join();
    lateReader.join();
}

TEST(CSemLock, HoldsForItsScope)
{
    CLockSemaphore lock;
    {
        CSemLock none(lock, CSemLock::eLockNone);
        EXPECT_FALSE(none.IsLocked());
        // With eLockNone the holder never touched the lock, so there is nothing to give back and
        // the result is 0.
        EXPECT_EQ(none.Release(), 0);
    }
    {
        CSemLock shared(lock, CSemLock::eLockShared, 0);
        EXPECT_TRUE(shared.IsLocked());
        EXPECT_EQ(lock.GetLockCount(), 1);
        // The value 3 gets a timeout rather than a hold, and the count must still be back at 0
        // once the scope ends.
        EXPECT_EQ(shared.Lock(static_cast<CSemLock::eLockType>(3), 0), WAIT_TIMEOUT);
    }
    EXPECT_EQ(lock.GetLockCount(), 0);
    {
        CSemLock exclusive(lock, CSemLock::eLockExclusive, 0);
        EXPECT_TRUE(lock.IsClaim());
    }
    EXPECT_FALSE(lock.IsClaim());
}

TEST(CPSemLock, RepointsAtAnotherLock)
{
    CLockSemaphore a, b;
    CPSemLock holder;
    EXPECT_EQ(holder.Lock(a, CSemLock::eLockShared, 0), 0u);
    EXPECT_EQ(a.GetLockCount(), 1);
    // Locking a second object gives up the first one: a goes from one shared hold to none while b
    // becomes claimed.
    EXPECT_EQ(holder.Lock(b, CSemLock::eLockExclusive, 0), 0u);
    EXPECT_EQ(a.GetLockCount(), 0);
    EXPECT_TRUE(b.IsClaim());
    holder.Release();
    EXPECT_FALSE(b.IsClaim());
}

TEST(CLockSemaphore, LockMultipleWaitsForTheExclusiveOwner)
{
    CLockSemaphore a, b;
    Signal held, release, done;
    std::thread owner([&] {
        b.LockExclusive(INFINITE);
        held.Set();
        release.Wait();
        b.ReleaseExclusive();
    });
    ASSERT_TRUE(held.Wait());
    std::thread multi([&] {
        CLockSemaphore* locks[] = {&a, &b};
        // The call wants a shared hold on both locks and returns only when it has them. Lock a is
        // free, but b has an exclusive owner, so the whole call waits.
        CLockSemaphore::LockMultiple(locks, 2);
        done.Set();
    });
    EXPECT_FALSE(done.Wait(100));
    release.Set();
    ASSERT_TRUE(done.Wait());
    multi.join();
    owner.join();
    EXPECT_EQ(a.GetLockCount(), 1);
    EXPECT_EQ(b.GetLockCount(), 1);
    // The holds were taken by a thread that has already ended. Shared holds can be released from
    // another thread.
    a.Release();
    b.Release();
}

TEST(CLockSemaphore, LockMultipleInOppositeOrderAgainstWritersNeverDeadlocks)
{
    CLockSemaphore a, b;
    std::atomic<int> rounds{0};
    // Each round gives back both shared holds before asking for the exclusive one, so a worker
    // never waits for a hold of its own. The two workers pass the locks in opposite order, and 2 x
    // 300 rounds must finish.
    auto worker = [&](CLockSemaphore* first, CLockSemaphore* second) {
        for (int i = 0; i < 300; ++i) {
            CLockSemaphore* locks[] = {first, second};
            CLockSemaphore::LockMultiple(locks, 2);
            first->Release();
            second->Release();
            if (second->LockExclusive(INFINITE) == 0)
                second->ReleaseExclusive();
            ++rounds;
        }
    };
    std::thread t1(worker, &a, &b);
    std::thread t2(worker, &b, &a);
    t1.join();
    t2.join();
    EXPECT_EQ(rounds.load(), 600);
    EXPECT_EQ(a.GetLockCount(), 0);
    EXPECT_EQ(b.GetLockCount(), 0);
}

TEST(CLockSemaphore, CopiesShareTheKernelObjects)
{
    // Made on the heap so that it can be destroyed while the copy is still in use.
    auto* original = new CLockSemaphore;
    CLockSemaphore copy(*original);
    ASSERT_EQ(copy.LockExclusive(0), 0u);
    EXPECT_TRUE(original->IsClaim());
    EXPECT_TRUE(copy.ReleaseExclusive());
    delete original;
    // The copy's objects outlive the original.
    EXPECT_EQ(copy.Lock(0), 0u);
    EXPECT_TRUE(copy.Release());
}

} // namespace

namespace
{

// The calling thread holds the lock shared and a writer waits for it.
struct WaitingWriter {
    CLockSemaphore& lock;
    Signal writerIn, releaseWriter;
    std::thread writer;
    explicit WaitingWriter(CLockSemaphore& l) : lock(l)
    {
        // Started in the body, when both signals already exist, because the thread uses them
        // through this object.
        writer = std::thread([this] {
            lock.LockExclusive(INFINITE);
            writerIn.Set();
            releaseWriter.Wait();
            lock.ReleaseExclusive();
        });
        // Waits a limited time for the claim to show. It may give up silently, so tests that
        // depend on it assert IsClaim themselves.
        for (int i = 0; i < 1000 && !lock.IsClaim(); ++i)
            Sleep(1);
    }
    // The join ends only if the writer can get the lock, so a test must give back its own holds
    // before this object goes out of scope.
    ~WaitingWriter()
    {
        releaseWriter.Set();
        writer.join();
    }
};

TEST(CLockSemaphore, NestedSharedHoldPassesAWaitingWriter)
{
    CLockSemaphore lock;
    ASSERT_EQ(lock.Lock(INFINITE), 0u);
    WaitingWriter w(lock);
    ASSERT_TRUE(lock.IsClaim());
    const DWORD nested = lock.Lock(200);
    // On failure the first hold is dropped before the assertion leaves the test. Otherwise the
    // writer could never get in, and the join in the destructor of w would hang.
    if (nested != 0)
        lock.Release();
    ASSERT_EQ(nested, 0u);
    CLockSemaphore other;
    CLockSemaphore* both[2] = {&other, &lock};
    CLockSemaphore::LockMultiple(both, 2);
    other.Release();
    // The thread has three shared holds on this lock by now: the first, the nested one and the one
    // from LockMultiple. Two are released here and the writer must stay out; the third release
    // lets it in.
    lock.Release();
    lock.Release();
    EXPECT_FALSE(w.writerIn.Wait(50));
    lock.Release();
    EXPECT_TRUE(w.writerIn.Wait());
    // The thread holds nothing now: a new shared hold waits for the writer.
    EXPECT_EQ(lock.Lock(50), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(CLockSemaphore, HoldReleasedOnAnotherThreadNeverLetsAReaderPassAWriter)
{
    CLockSemaphore lock;
    ASSERT_EQ(lock.Lock(INFINITE), 0u);
    // The hold is taken on this thread but released on another, so the lock is free although this
    // thread never released it.
    std::thread([&] { EXPECT_TRUE(lock.Release()); }).join();
    WaitingWriter w(lock);
    ASSERT_TRUE(w.writerIn.Wait());
    // This thread's note of its hold is stale: the hold went elsewhere and the writer is in.
    EXPECT_EQ(lock.Lock(50), static_cast<DWORD>(WAIT_TIMEOUT));
    w.releaseWriter.Set();
    w.writer.join();
    // The writer was joined by hand, and the destructor joins again. Joining a thread object
    // without a thread throws, so an empty one takes its place.
    w.writer = std::thread([] {});
    ASSERT_EQ(lock.Lock(INFINITE), 0u);
    EXPECT_TRUE(lock.Release());
    EXPECT_EQ(lock.LockExclusive(0), 0u);
    lock.ReleaseExclusive();
}

TEST(CLockSemaphore, OwnersSharedHoldOutlivingItsExclusiveOneStaysNested)
{
    CLockSemaphore lock;
    ASSERT_EQ(lock.LockExclusive(INFINITE), 0u);
    ASSERT_EQ(lock.Lock(INFINITE), 0u);
    // The shared hold was taken while this thread owned the lock and now stands alone. It must
    // still count as the thread's own, so that the Lock below passes the waiting writer.
    lock.ReleaseExclusive();
    WaitingWriter w(lock);
    ASSERT_TRUE(lock.IsClaim());
    EXPECT_EQ(lock.Lock(200), 0u);
    lock.Release();
    lock.Release();
    EXPECT_TRUE(w.writerIn.Wait());
}

} // namespace
