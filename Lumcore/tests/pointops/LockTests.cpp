// The writers of a destination beside its readers: a clear, the accumulation copy into a series
// target and a run's reset write under the exclusive buffer lock, so a reader under the shared lock
// holds them off and never sees a half-written line; a run whose source is busy takes its lines
// through its own copy.

#include "DocBlock.h"
#include "DocTestUtil.h"
#include "LumwiseDoc.h"
#include "PPOp.h"
#include "PpOpCompilation.h"
#include "PpQuality.h"
#include "PpTestUtil.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using lw::test::DocPtr;
using lw::test::MakeDoc;

namespace
{

void FillAll(CLumwiseDoc* doc, double v)
{
    lw::test::ForEachSample(
        doc, true, [&](BYTE* p, int, int, int, int, int) { lw::test::PutValue(p, doc->m_nDataType, v); });
}

// Every sample of plane 0, read through one block (the caller decides the lock).
std::vector<double> Samples(CLumwiseDoc* doc)
{
    std::vector<double> out;
    int64_t first[7] = {0, 0, 0, 0, 0, 0, 0};
    int64_t count[7] = {0, doc->m_aSize[1], doc->m_aSize[2], doc->m_aSize[3], 1, 1, 1};
    lw::CDocBlock block(doc->m_pDataHolder, first, count, false);
    for (int y = 0; y < doc->m_aSize[3]; ++y)
        for (int x = 0; x < doc->m_aSize[2]; ++x)
            for (int c = 0; c < doc->m_aSize[1]; ++c)
                out.push_back(lw::test::GetValue(block.Data() + c * block.Step(1) + x * block.Step(2) +
                                                     y * block.Step(3),
                                                 doc->m_nDataType));
    return out;
}

bool AllAre(const std::vector<double>& v, double value)
{
    for (double d : v) {
        if (d != value)
            return false;
    }
    return !v.empty();
}

// Runs write on a thread of its own while this thread holds doc's shared lock: the writer must
// wait until the hold goes. The data under the hold stay as `before`; afterwards check() holds.
template <class W, class C> void WriterWaitsForReader(CLumwiseDoc* doc, double before, W&& write, C&& check)
{
    doc->LockBuffer(INFINITE);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        write();
        done = true;
    });
    // The writer waits once it has claimed the lock.
    EXPECT_TRUE(lw::test::PumpUntil([&] { return doc->GetRootDoc()->IsClaimBuffer() != FALSE; }));
    EXPECT_FALSE(done.load());
    EXPECT_TRUE(AllAre(Samples(doc), before));
    doc->ReleaseBuffer();
    writer.join();
    lw::test::PumpUntil(lw::test::Settled());
    check();
}

struct RunDeleter {
    void operator()(CPpOpCompilation* pc) const { delete pc; }
};
using RunPtr = std::unique_ptr<CPpOpCompilation, RunDeleter>;

void RunOnce(CPpOpCompilation* pc)
{
    pc->m_bOnce = 1;
    pc->StartThread(1);
    ASSERT_TRUE(pc->WaitStopped(20000));
    pc->StopThread(1);
    lw::test::PumpUntil(lw::test::Settled());
}

} // namespace

TEST(BufferLocks, AClearWaitsForTheReaders)
{
    DocPtr doc = MakeDoc(ptFloat, {-1, 2, 64, 16});
    FillAll(doc.get(), 7);
    WriterWaitsForReader(
        doc.get(), 7, [&] { doc->SetZero(0); }, [&] { EXPECT_TRUE(AllAre(Samples(doc.get()), 0)); });
}

TEST(BufferLocks, TheAccumulationCopyWaitsForTheTargetsReaders)
{
    DocPtr src = MakeDoc(ptWord, {-1, 2, 32, 8});
    DocPtr target = MakeDoc(ptWord, {-1, 2, 32, 8});
    FillAll(src.get(), 5);
    FillAll(target.get(), 0);
    ::EnterCriticalSection(&src->m_csAccum);
    src->m_pAccumDoc = target.get();
    ::LeaveCriticalSection(&src->m_csAccum);
    WriterWaitsForReader(
        target.get(), 0,
        [&] {
            CIndexRange lines;
            lines.m_end[3] = 8;
            src->OnInvalidate(lines);
        },
        [&] { EXPECT_TRUE(AllAre(Samples(target.get()), 5)); });
    ::EnterCriticalSection(&src->m_csAccum);
    src->m_pAccumDoc = nullptr;
    ::LeaveCriticalSection(&src->m_csAccum);
}

// A reporter of lines (a run, a filter) holds the source shared while the copy runs: a writer
// arriving between its hold and the copy's must not stop the copy.
TEST(BufferLocks, TheAccumulationCopyUnderTheReportersHoldPassesAWaitingWriter)
{
    DocPtr src = MakeDoc(ptWord, {-1, 2, 32, 8});
    DocPtr target = MakeDoc(ptWord, {-1, 2, 32, 8});
    FillAll(src.get(), 5);
    FillAll(target.get(), 0);
    ::EnterCriticalSection(&src->m_csAccum);
    src->m_pAccumDoc = target.get();
    ::LeaveCriticalSection(&src->m_csAccum);
    std::atomic<int> stage{0};
    std::thread reporter([&] {
        src->LockBuffer(INFINITE);
        stage = 1;
        while (stage.load() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        CIndexRange lines;
        lines.m_end[3] = 8;
        src->OnInvalidate(lines);
        src->ReleaseBuffer();
        stage = 3;
    });
    while (stage.load() < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> written{false};
    std::thread writer([&] {
        src->LockExclusive(INFINITE);
        written = true;
        src->ReleaseExclusive();
    });
    for (int i = 0; i < 1000 && !src->IsClaimBuffer(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(src->IsClaimBuffer());
    stage = 2;
    for (int i = 0; i < 5000 && stage.load() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (stage.load() < 3) {
        // Both threads wait for each other for good.
        ADD_FAILURE() << "the accumulation copy deadlocked with the waiting writer";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    reporter.join();
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_TRUE(AllAre(Samples(target.get()), 5));
    ::EnterCriticalSection(&src->m_csAccum);
    src->m_pAccumDoc = nullptr;
    ::LeaveCriticalSection(&src->m_csAccum);
}

// The Kalman page's Reset: the run's reset clears through the document's clear.
TEST(BufferLocks, AResetWaitsForTheReaders)
{
    DocPtr src = MakeDoc(ptFloat, {-1, 1, 16, 4});
    DocPtr dst = MakeDoc(ptFloat, {-1, 1, 16, 4});
    CPpQuality quality;
    quality.m_bEnableCount = 0;
    RunPtr pc(CreatePpOp("Kalman", dst.get(), src.get(), 0, nullptr, 0, &quality));
    ASSERT_TRUE(pc);
    pc->m_bAutoBestFit = 0;
    FillAll(src.get(), 3);
    RunOnce(pc.get());
    ASSERT_TRUE(AllAre(Samples(dst.get()), 3));
    WriterWaitsForReader(
        dst.get(), 3, [&] { pc->ResetRun(TRUE); },
        [&] {
            EXPECT_TRUE(AllAre(Samples(dst.get()), 0));
            EXPECT_EQ(pc->m_nFrame, 0);
        });
}

// Resets between the lines of a running Kalman mean, while a view reads lines under the shared
// lock: every line it reads is whole (all of one value).
TEST(BufferLocks, ResetsBesideARunLeaveReadersWholeLines)
{
    constexpr int kWidth = 4096, kLines = 8;
    DocPtr src = MakeDoc(ptFloat, {-1, 1, kWidth, kLines});
    DocPtr dst = MakeDoc(ptFloat, {-1, 1, kWidth, kLines});
    CPpQuality quality;
    quality.m_bEnableCount = 0;
    quality.m_bEnableQuality = 0;
    RunPtr pc(CreatePpOp("Kalman", dst.get(), src.get(), 0, nullptr, 0, &quality));
    ASSERT_TRUE(pc);
    pc->m_bAutoBestFit = 0;
    FillAll(src.get(), 9);
    pc->StartThread(1);
    std::atomic<bool> done{false};
    std::string torn;
    std::thread reader([&] {
        std::vector<float> line(kWidth);
        while (!done && torn.empty()) {
            for (int y = 0; y < kLines && torn.empty(); ++y) {
                dst->LockBuffer(INFINITE);
                {
                    int64_t first[7] = {0, 0, 0, y, 0, 0, 0};
                    int64_t count[7] = {0, 1, kWidth, 1, 1, 1, 1};
                    lw::CDocBlock block(dst->m_pDataHolder, first, count, false);
                    for (int x = 0; x < kWidth; ++x)
                        std::memcpy(&line[x], block.Data() + x * block.Step(2), sizeof(float));
                }
                dst->ReleaseBuffer();
                for (int x = 1; x < kWidth && torn.empty(); ++x) {
                    if (line[x] != line[0])
                        torn = "line " + std::to_string(y) + ": " + std::to_string(line[0]) + " at x0, " +
                               std::to_string(line[x]) + " at x" + std::to_string(x);
                }
            }
        }
    });
    for (int round = 0; round < 20 && torn.empty(); ++round) {
        CIndexRange all;
        all.m_end[3] = kLines;
        src->OnInvalidate(all);
        lw::test::PumpUntil(lw::test::Settled());
        pc->ResetRun(TRUE);
    }
    ASSERT_TRUE(pc->WaitIdle(10000));
    done = true;
    reader.join();
    pc->StopThread(0);
    lw::test::PumpUntil(lw::test::Settled());
    EXPECT_EQ(torn, "");
}

// While another thread writes source 1, the run cannot hold its destination and wait for the
// source: it waits with every document shared and stores its lines from its own copy.
TEST(BufferLocks, ARunBesideABusySourceStoresItsCopy)
{
    DocPtr a = MakeDoc(ptWord, {-1, 2, 64, 40});
    DocPtr b = MakeDoc(ptWord, {-1, 2, 64, 40});
    DocPtr dst = MakeDoc(ptFloat, {-1, 2, 64, 40});
    FillAll(a.get(), 1000);
    FillAll(b.get(), 24);
    RunPtr pc(CreatePpOp("add", dst.get(), a.get(), 0, b.get(), 0));
    ASSERT_TRUE(pc);
    pc->m_bAutoBestFit = 0;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread writer([&] {
        a->LockExclusive(INFINITE);
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        a->ReleaseExclusive();
    });
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pc->m_bOnce = 1;
    pc->StartThread(1);
    // Nothing shows that the run reached its wait for the source: it is given the time to.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The destination stays readable while the run waits.
    EXPECT_EQ(dst->LockBuffer(0), 0u);
    dst->ReleaseBuffer();
    release = true;
    ASSERT_TRUE(pc->WaitStopped(20000));
    pc->StopThread(1);
    writer.join();
    lw::test::PumpUntil(lw::test::Settled());
    EXPECT_TRUE(AllAre(Samples(dst.get()), 1024));
}
