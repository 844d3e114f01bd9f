// lw::CBufferHold: a try that gives up, further documents after the first in order, one buffer
// held once, and a thread's shared hold traded for an exclusive one for a scope.

#include "BufferHold.h"
#include "DocTestUtil.h"

#include "win32/kernel.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

using namespace lw::test;
using Hold = lw::CBufferHold;

// What another thread gets when it tries the document's lock without waiting.
DWORD TriedElsewhere(CLumwiseDoc* doc, bool exclusive)
{
    // The try runs on its own thread so that holds of the calling thread count against it. With a
    // timeout of 0 the answer comes at once: WAIT_OBJECT_0 if the lock was taken, WAIT_TIMEOUT if
    // not.
    DWORD answer = 0;
    std::thread other([&] {
        answer = exclusive ? doc->LockExclusive(0) : doc->LockBuffer(0);
        // A lock that was obtained is given back on the thread that took it, so the probe leaves
        // the counts as they were.
        if (answer == WAIT_OBJECT_0)
            exclusive ? doc->ReleaseExclusive() : doc->ReleaseBuffer();
    });
    other.join();
    return answer;
}

TEST(BufferHold, ATryGivesUpWhileAWriterHoldsTheDocument)
{
    DocPtr a = MakeDoc(ptByte, {8, 1, 2, 2});
    DocPtr b = MakeDoc(ptByte, {8, 1, 2, 2});
    HANDLE taken = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread writer([&] {
        // The event is set only after the lock is held; without that order the tries below could
        // come first and succeed.
        a->LockExclusive(INFINITE);
        ::SetEvent(taken);
        ::WaitForSingleObject(done, INFINITE);
        a->ReleaseExclusive();
    });
    ::WaitForSingleObject(taken, INFINITE);
    {
        const Hold tried(a.get(), Hold::kShared, 0);
        EXPECT_FALSE(tried.Held());
        Hold both(b.get(), Hold::kExclusive);
        EXPECT_FALSE(both.Add(a.get(), Hold::kShared, 0));
        EXPECT_TRUE(both.Held()) << "what it held before stays";
        // Even a shared try fails, so b is still held exclusively after the failed Add.
        EXPECT_EQ(TriedElsewhere(b.get(), false), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    EXPECT_EQ(b->m_lockBuffer.GetLockCount(), 0) << "the failed try released nothing it did not take";
    ::SetEvent(done);
    // Setting the event only wakes the writer; the join makes sure its lock is released before the
    // next try.
    writer.join();
    const Hold tried(a.get(), Hold::kShared, 0);
    EXPECT_TRUE(tried.Held());
    ::CloseHandle(taken);
    ::CloseHandle(done);
}

TEST(BufferHold, FurtherDocumentsHoldEachBufferOnceAndGoLastFirst)
{
    DocPtr a = MakeDoc(ptByte, {8, 1, 2, 2});
    DocPtr b = MakeDoc(ptByte, {8, 1, 2, 2});
    DocPtr c(new CLumwiseDoc);
    c->m_bAutoDelete = FALSE;
    c->m_pBufferOwner = a.get();
    {
        Hold hold(a.get());
        // c's buffer is a's: a second, exclusive hold of it would wait for this thread's own.
        EXPECT_TRUE(hold.Add(c.get(), Hold::kExclusive));
        EXPECT_EQ(a->m_lockBuffer.GetLockCount(), 1);
        // The exclusive request for c found the buffer already held and did not raise the shared
        // hold of a.
        EXPECT_FALSE(a->IsClaimBuffer());
        // A null document counts as success and adds nothing to hold.
        EXPECT_TRUE(hold.Add(nullptr));
        EXPECT_TRUE(hold.Add(b.get(), Hold::kExclusive));
        EXPECT_TRUE(b->IsClaimBuffer());
        // a is held shared, so another thread may share it; b is held exclusively, so even a
        // shared try times out.
        EXPECT_EQ(TriedElsewhere(a.get(), false), static_cast<DWORD>(WAIT_OBJECT_0));
        EXPECT_EQ(TriedElsewhere(b.get(), false), static_cast<DWORD>(WAIT_TIMEOUT));
        hold.Release();
        EXPECT_FALSE(hold.Held());
        EXPECT_FALSE(b->IsClaimBuffer());
        EXPECT_EQ(a->m_lockBuffer.GetLockCount(), 0);
        hold.Release();
        EXPECT_EQ(a->m_lockBuffer.GetLockCount(), 0) << "a second release gives nothing back";
    }
    {
        // Several in one wait, then one more.
        Hold hold({c.get(), b.get(), a.get()});
        // Three documents but two buffers: c and a count as one, so each lock is taken once.
        EXPECT_EQ(a->m_lockBuffer.GetLockCount(), 1);
        EXPECT_EQ(b->m_lockBuffer.GetLockCount(), 1);
        // True means only that the buffer is held, not that it is held in the mode asked for: b
        // stays shared.
        EXPECT_TRUE(hold.Add(b.get(), Hold::kExclusive)) << "held already";
        EXPECT_FALSE(b->IsClaimBuffer());
    }
    EXPECT_EQ(a->m_lockBuffer.GetLockCount(), 0);
    EXPECT_EQ(b->m_lockBuffer.GetLockCount(), 0);
    // The link was set by hand and is undone before the documents are destroyed.
    c->m_pBufferOwner = nullptr;
}

TEST(BufferHold, ASharedHoldIsTradedForAnExclusiveOneAndTakenBack)
{
    DocPtr a = MakeDoc(ptByte, {8, 1, 2, 2});
    // The trade below needs this hold to exist first, and the inner scope ends before it does.
    const Hold shared(a.get());
    {
        // This mode gives up the thread's shared hold for the scope; a plain exclusive request
        // would wait for that very hold.
        const Hold writing(a.get(), Hold::kExclusiveForShared);
        EXPECT_TRUE(writing.Held());
        EXPECT_TRUE(a->IsClaimBuffer());
        EXPECT_EQ(TriedElsewhere(a.get(), false), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    EXPECT_FALSE(a->IsClaimBuffer());
    EXPECT_EQ(a->m_lockBuffer.GetLockCount(), 1) << "the thread's shared hold is back";
    EXPECT_EQ(TriedElsewhere(a.get(), false), static_cast<DWORD>(WAIT_OBJECT_0));
}

} // namespace
