// The engine over documents: once and continuous runs, following new data, resizes, faults, the
// running results with their quality, and the registry.

#include "AcqCtrl.h"
#include "DocTestUtil.h"
#include "PPOp.h"
#include "PixelType.h"
#include "PpTestUtil.h"
#include "ThreadSerial.h"

#include "mfc/CCmdTarget.h"
#include "win32/threadpool.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using lw::test::DocPtr;
using lw::test::MakeDoc;

namespace
{

// Runs the line engine on small in-memory documents and compares the destination, the pass count
// and the quality figure with values worked out in the tests. Most engine tests fill a source with
// FillPlane, build a run with Make, drive it with RunOnce or with StartThread and OnInvalidate,
// and read the result back through Differs or At. Notices posted by the worker are handled on the
// test's own thread, so a test pumps messages before it relies on them or leaves. Operations
// defined here throw, note their thread or hold the worker at a chosen point, to reach states that
// timing alone would not give. The operation registry is shared by the whole program: this
// environment fills it before the first test and empties it after the last. The last part computes
// expected results for each pixel type independently of the engine.
class RegistryEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override { RegisterPpOps(); }
    void TearDown() override { DeletePpOps(); }
};

// The initializer runs before main, early enough for GoogleTest to call SetUp ahead of the first
// test. GoogleTest takes ownership of the object and deletes it, so it must come from new and must
// not be deleted here.
[[maybe_unused]] ::testing::Environment* const g_registry =
    ::testing::AddGlobalTestEnvironment(new RegistryEnvironment);

using ValueFn = std::function<double(int c, int x, int y)>;

// Writes plane z of a document, through the document's blocks.
void FillPlane(CLumwiseDoc* doc, const ValueFn& f, int z = 0)
{
    // The walk passes over samples of other planes and leaves them unchanged, so a volume can be
    // filled by one call per plane.
    lw::test::ForEachSample(doc, true, [&](BYTE* p, int c, int x, int y, int zz, int) {
        if (zz == z)
            lw::test::PutValue(p, doc->m_nDataType, f(c, x, y));
    });
}

// Reads one sample through a block that spans plane z whole. Index 1 is the channel, 2 is x, 3 is
// y and 4 is z; the steps are byte distances, so channel 1 at x 2 lies Step(1) + 2 * Step(2) past
// the start. The indices are not checked and must lie inside the document. A block is opened on
// each call, which suits small documents.
double At(CLumwiseDoc* doc, int c, int x, int y, int z = 0)
{
    int64_t first[7] = {0, 0, 0, 0, z, 0, 0};
    int64_t count[7] = {0, doc->m_aSize[1], doc->m_aSize[2], doc->m_aSize[3], 1, 1, 1};
    lw::CDocBlock block(doc->m_pDataHolder, first, count, false);
    return lw::test::GetValue(block.Data() + c * block.Step(1) + x * block.Step(2) + y * block.Step(3),
                              doc->m_nDataType);
}

// The first sample that differs from f, as text; empty when all agree.
std::string Differs(CLumwiseDoc* doc, const ValueFn& f)
{
    // Only plane 0 is compared, as At is called without a z. Tests of volumes have to read the
    // other planes themselves.
    for (int y = 0; y < doc->m_aSize[3]; ++y) {
        for (int x = 0; x < doc->m_aSize[2]; ++x) {
            for (int c = 0; c < doc->m_aSize[1]; ++c) {
                const double v = At(doc, c, x, y);
                // The comparison is exact: a value that is not a number differs even from itself,
                // while -0.0 and 0.0 count as equal. Where these matter, Same is used instead.
                if (v != f(c, x, y))
                    return "c" + std::to_string(c) + " x" + std::to_string(x) + " y" + std::to_string(y) +
                           ": " + std::to_string(v) + " instead of " + std::to_string(f(c, x, y));
            }
        }
    }
    return {};
}

// A once run to its end; the posted notices are handled afterwards.
void RunOnce(CPpOpCompilation* pc)
{
    pc->m_bOnce = 1;
    // The argument 1 starts with the data already in the source; with 0 the run would first wait
    // for an invalidation. A failed wait below leaves this helper only, and the calling test goes
    // on.
    pc->StartThread(1);
    ASSERT_TRUE(pc->WaitStopped(20000));
    pc->StopThread(1);
    lw::test::PumpUntil(lw::test::Settled());
}

struct RunDeleter {
    void operator()(CPpOpCompilation* pc) const { delete pc; }
};
using RunPtr = std::unique_ptr<CPpOpCompilation, RunDeleter>;

RunPtr Make(const char* name, CLumwiseDoc* dst, CLumwiseDoc* s1, double c1, CLumwiseDoc* s2, double c2,
            CPpQuality* page = nullptr)
{
    // A null source is replaced by its constant, c1 or c2. The result is null when no operation
    // can be created under the name, or when a running result gets no quality page, so the pointer
    // is tested before use and handed on as it is.
    RunPtr pc(CreatePpOp(name, dst, s1, c1, s2, c2, page));
    if (pc)
        pc->m_bAutoBestFit = 0;
    return pc;
}

class CThrowingOp : public CPpOp
{
  public:
    std::atomic<int> lines{0};
    void go(CPpOpCompilation*) override
    {
        // Counted before the throw, so the test can tell that the run gave up at its first line.
        // The exception is thrown as a pointer, in the MFC manner.
        ++lines;
        throw new CNotSupportedException;
    }
};

// Throws in the lines that run on another run object than the one it was started with (the
// second half of a band shared by two threads), or in every line when `both`.
class CHalfThrowingOp : public CPpOp
{
  public:
    // Must be set to the run before it starts: while it is null, the comparison in go holds for
    // the starting run as well and its lines throw too.
    CPpOpCompilation* owner = nullptr;
    bool both = false;
    // Atomic because the two halves of a band can throw at the same time on different threads.
    std::atomic<int> thrown{0};
    bool SplitsLines() const override { return true; }
    void go(CPpOpCompilation* pc) override
    {
        if (both || pc != owner) {
            ++thrown;
            throw new CNotSupportedException;
        }
    }
};

// An add held at one point of its first pass (after the step of line `holdLine`, counted from 1, or
// at the end of the pass) until the test lets it go on: what arrives meanwhile lands in a running
// pass.
class CHeldAdd : public CPpAdd
{
  public:
    // The counter is raised before it is compared, so its first value is 1 and a holdLine of 0
    // holds at no line.
    int holdLine = 0;
    bool holdPassEnd = false;

    CHeldAdd() : CPpAdd(0) {}
    ~CHeldAdd() override { Release(); }
    void go(CPpOpCompilation* pc) override
    {
        // The line is computed before the hold. Data written during the hold therefore come too
        // late for this line, and the engine has to visit it again.
        CPpAdd::go(pc);
        if (++m_lines == holdLine)
            Hold();
    }
    void NextLineOverflow(CPpOpCompilation* pc) override
    {
        // The hold comes before the base step, so the pass has computed its lines but has not been
        // closed yet. Passes are counted only while holdPassEnd is set, and only the first one is
        // held.
        if (holdPassEnd && ++m_passes == 1)
            Hold();
        CPpAdd::NextLineOverflow(pc);
    }
    bool WaitHeld()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate also covers a hold that was reached before this call. The result is false
        // when the worker does not arrive within 20 seconds.
        return m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_held; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The flag is not cleared again, so one release lets later holds pass straight through,
        // and a second call, such as the one from the destructor, changes nothing.
        m_released = true;
        m_cv.notify_all();
    }

  private:
    void Hold()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_held = true;
        m_cv.notify_all();
        // Waiting gives the mutex up, which lets WaitHeld see m_held and lets Release set its flag
        // while the worker stands here.
        m_cv.wait(lock, [&] { return m_released; });
    }
    std::atomic<int> m_lines{0};
    int m_passes = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_held = false;
    bool m_released = false;
};

} // namespace

TEST(Engine, OnceAddOfTwoTypesIntoFloat)
{
    DocPtr a = MakeDoc(ptWord, {-1, 2, 8, 6});
    DocPtr b = MakeDoc(ptShort, {-1, 2, 8, 6});
    DocPtr dst = MakeDoc(ptFloat, {-1, 2, 8, 6});
    // The values lie above the largest signed 16-bit number, so a word read as a short would show.
    // At c 1, x 7, y 5 the sum is 60175 - 13 = 60162, which a float holds exactly.
    FillPlane(a.get(), [](int c, int x, int y) { return 60000 + c * 100 + x * 10 + y; });
    FillPlane(b.get(), [](int c, int x, int y) { return -(c + x + y); });
    RunPtr pc = Make("add", dst.get(), a.get(), 0, b.get(), 0);
    ASSERT_TRUE(pc);
    RunOnce(pc.get());
    EXPECT_EQ(pc->m_nFrame, 1);
    EXPECT_EQ(pc->m_nWorkType, ptFloat);
    EXPECT_EQ(
        Differs(dst.get(), [](int c, int x, int y) { return 60000 + c * 100 + x * 10 + y - (c + x + y); }),
        "");
}

// Lines wider than the kernels' pieces, of one to three channels: every piece of a line is
// computed, the last one shorter, and the quality sums over the whole line.
TEST(Engine, WideLinesAreComputedWhole)
{
    for (int channels : {1, 2, 3}) {
        SCOPED_TRACE(channels);
        // The width changes with the channel count: 1501, 1502 and 1503 pixels give lines of 1501,
        // 3004 and 4509 elements, so the last piece of a line has a different length each time.
        const int width = 1500 + channels;
        DocPtr a = MakeDoc(ptWord, {-1, channels, width, 3});
        DocPtr b = MakeDoc(ptShort, {-1, channels, width, 3});
        DocPtr dst = MakeDoc(ptFloat, {-1, channels, width, 3});
        FillPlane(a.get(), [](int c, int x, int y) { return 1 + c * 1000 + x * 7 % 3001 + y; });
        FillPlane(b.get(), [](int c, int x, int) { return -(c + x % 13); });
        RunPtr add = Make("add", dst.get(), a.get(), 0, b.get(), 0);
        RunOnce(add.get());
        EXPECT_EQ(Differs(dst.get(),
                          [](int c, int x, int y) { return 1 + c * 1000 + x * 7 % 3001 + y - (c + x % 13); }),
                  "");

        CPpQuality quality;
        // The stops by count and by a falling figure are switched off, so that they do not end the
        // accumulation between the two frames.
        quality.m_bEnableCount = 0;
        quality.m_bQualityDropStop = 0;
        DocPtr sum = MakeDoc(ptFloat, {-1, channels, width, 3});
        RunPtr acc = Make("Accumulate", sum.get(), a.get(), 0, nullptr, 0, &quality);
        // The second frame adds x % 5 to the first. Without such a difference the mean would not
        // move, and the distance behind the quality figure would be zero.
        auto frame = [](int n) {
            return [n](int c, int x, int y) { return 1 + c * 1000 + x * 7 % 3001 + y + n * (x % 5); };
        };
        for (int n = 0; n < 2; ++n) {
            FillPlane(a.get(), frame(n));
            // The same run object is started twice. The sum and the pass count carry over from one
            // once run to the next, which makes the second run pass 2.
            RunOnce(acc.get());
        }
        EXPECT_EQ(
            Differs(sum.get(), [&](int c, int x, int y) { return frame(0)(c, x, y) + frame(1)(c, x, y); }),
            "");
        // Pass 2: |(S2 - 2 S1) / S2| per element.
        double dist = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c) {
                    // At c 0, x 1, y 0 the frames hold 8 and 9, so the sum goes from 8 to 17 and
                    // the element adds |17 - 16| / 17, about 0.059.
                    const double before = frame(0)(c, x, y), after = before + frame(1)(c, x, y);
                    dist += std::fabs((after - 2 * before) / after);
                }
        // The quality is -10 log10 of the mean distance over 3 lines of width * channels elements,
        // rounded to one decimal. No frame value is zero here, so each element is in the count.
        const double q = -10 * std::log10(dist / (3.0 * width * channels));
        EXPECT_NEAR(quality.GetQuality(), std::floor(q * 10 + 0.5) / 10, 1e-9);
    }
}

TEST(Engine, SourcesOfDifferentSizesMeetOnTheCommonPart)
{
    DocPtr a = MakeDoc(ptByte, {-1, 3, 10, 7});
    DocPtr dst = MakeDoc(ptFloat, {-1, 2, 6, 9});
    FillPlane(a.get(), [](int c, int x, int y) { return c + x + y; });
    FillPlane(dst.get(), [](int, int, int) { return -1; });
    RunPtr pc = Make("copy", dst.get(), a.get(), 0, nullptr, 0);
    RunOnce(pc.get());
    EXPECT_EQ(Differs(dst.get(), [](int c, int x, int y) { return y < 7 ? c + x + y : -1; }), "");
}

TEST(Engine, ByteAndCharOperandsKeepTheirValues)
{
    DocPtr a = MakeDoc(ptByte, {-1, 1, 4, 2});
    DocPtr dst = MakeDoc(ptChar, {-1, 1, 4, 2});
    const double in[4] = {0, 100, 200, 255};
    FillPlane(a.get(), [&](int, int x, int) { return in[x]; });
    RunPtr copy = Make("copy", dst.get(), a.get(), 0, nullptr, 0);
    RunOnce(copy.get());
    // Neither byte nor char can hold the values of the other, so the working line takes the next
    // signed type that holds both.
    EXPECT_EQ(copy->m_nWorkType, ptShort);
    // A copy keeps the low bits: byte 200 is char -56.
    const double copied[4] = {0, 100, -56, -1};
    EXPECT_EQ(Differs(dst.get(), [&](int, int x, int) { return copied[x]; }), "");
    // 200 is 200, not -56: minus 150 leaves 50.
    RunPtr sub = Make("subtract", dst.get(), a.get(), 0, nullptr, 150);
    RunOnce(sub.get());
    // Arithmetic limits its result to the destination's range where a copy wraps: the four inputs
    // give -150, -50, 50 and 105, and only the first is cut, to -128.
    EXPECT_EQ(Differs(dst.get(), [&](int, int x, int) { return std::clamp(in[x] - 150, -128.0, 127.0); }),
              "");
}

// A copy between integers of different signedness keeps the low-order bits of the destination's
// width, whether or not the run widened its working line.
TEST(Engine, ACopyBetweenSignednessesKeepsTheLowBits)
{
    struct Case {
        int src, dst;
        double in, out;
    };
    // The pairs reach different working types, by the rule WorkOf states below: short into byte
    // stays in short, short into word goes through long, and doubleword into long through double.
    // The result must be the low bits in each case: 40000 as a short is 40000 - 65536 = -25536,
    // and the char -2 becomes 65534 in a word.
    const Case cases[] = {
        {ptShort, ptWord, -1, 65535},
        {ptShort, ptByte, -1, 255},
        {ptWord, ptShort, 40000, -25536},
        {ptChar, ptWord, -2, 65534},
        {ptLong, ptWord, -1, 65535},
        {ptDoubleword, ptLong, 4294967295.0, -1},
        {ptShort, ptDoubleword, -1, 4294967295.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src << " -> " << c.dst);
        DocPtr a = MakeDoc(c.src, {-1, 1, 2, 1});
        DocPtr dst = MakeDoc(c.dst, {-1, 1, 2, 1});
        FillPlane(a.get(), [&](int, int, int) { return c.in; });
        RunPtr copy = Make("copy", dst.get(), a.get(), 0, nullptr, 0);
        RunOnce(copy.get());
        EXPECT_EQ(Differs(dst.get(), [&](int, int, int) { return c.out; }), "");
    }
}

TEST(Engine, ContinuousAddFollowsASourceWrittenLineByLine)
{
    DocPtr src = MakeDoc(ptWord, {-1, 1, 64, 32});
    DocPtr dst = MakeDoc(ptFloat, {-1, 1, 64, 32});
    RunPtr pc = Make("add", dst.get(), src.get(), 0, nullptr, 5);
    pc->m_bOnce = 0;
    // Started with 0, the run waits for the writer's first invalidation, so the empty source does
    // not count as a pass and the total is exactly three.
    pc->StartThread(0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int frame = 0; frame < 3; ++frame) {
            for (int y = 0; y < 32; ++y) {
                {
                    int64_t first[7] = {0, 0, 0, y, 0, 0, 0};
                    int64_t count[7] = {0, 1, 64, 1, 1, 1, 1};
                    // The block lives in a scope of its own and is closed before OnInvalidate, so
                    // the line is complete when the worker is told of it.
                    lw::CDocBlock line(src->m_pDataHolder, first, count, true);
                    for (int x = 0; x < 64; ++x)
                        lw::test::PutValue(line.Data() + x * line.Step(2), ptWord, frame * 1000 + y * 10 + x);
                }
                CIndexRange range;
                // The range is half open, [y, y + 1) in dimension 3: one line.
                range.m_begin[3] = y;
                range.m_end[3] = y + 1;
                src->OnInvalidate(range);
            }
            // The next frame overwrites the lines only once this one is through.
            while (pc->m_nFrame < frame + 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
    });
    // Messages are pumped while the writer works, since this thread has to handle the worker's
    // notices. The join follows only when the writer has finished, so it does not block them.
    ASSERT_TRUE(lw::test::PumpUntil([&] { return done.load(); }));
    writer.join();
    ASSERT_TRUE(pc->WaitIdle(10000));
    EXPECT_EQ(pc->m_nFrame, 3);
    EXPECT_TRUE(pc->IsRunning());
    // StopThread returns 1 when it ended a run and 0 when none was active.
    EXPECT_EQ(pc->StopThread(0), 1);
    lw::test::PumpUntil(lw::test::Settled());
    // Only the last frame is left in the destination: 2000 from frame number 2, plus the line
    // pattern and the constant 5.
    EXPECT_EQ(Differs(dst.get(), [](int, int x, int y) { return 2000 + y * 10 + x + 5; }), "");
}

// Several lines go in one step only as far as the source has filled them.
TEST(Engine, StepsStopAtTheFillLimit)
{
    constexpr int kLines = 200;
    DocPtr src = MakeDoc(ptWord, {-1, 1, 64, kLines});
    DocPtr dst = MakeDoc(ptFloat, {-1, 1, 64, kLines});
    // The source holds all its data from the start. What limits the worker is the invalidated
    // range alone, so a step that ran past it would write plausible values and be caught by the -1
    // below.
    FillPlane(src.get(), [](int, int x, int y) { return y * 10 + x; });
    FillPlane(dst.get(), [](int, int, int) { return -1; });
    RunPtr pc = Make("add", dst.get(), src.get(), 0, nullptr, 5);
    pc->m_bOnce = 0;
    pc->StartThread(0);
    auto filled = [&](int end) {
        CIndexRange range;
        range.m_end[3] = end;
        src->OnInvalidate(range);
        ASSERT_TRUE(pc->WaitIdle(10000));
    };
    // Counts the leading lines whose first sample has its result, y * 10 + 0 + 5. The mark -1
    // cannot be mistaken for one, since the smallest result is 5.
    auto computedUpTo = [&] {
        int y = 0;
        while (y < kLines && At(dst.get(), 0, 0, y) == y * 10 + 5)
            ++y;
        return y;
    };
    // The limit moves on by 5, 8 and then 127 lines, so both short and long stretches end at it.
    // No pass is counted until the last line is in.
    for (int end : {5, 13, 140}) {
        SCOPED_TRACE(end);
        filled(end);
        EXPECT_EQ(computedUpTo(), end);
        if (end < kLines)
            EXPECT_EQ(At(dst.get(), 0, 0, end), -1);
        EXPECT_EQ(pc->m_nFrame, 0);
    }
    filled(kLines);
    EXPECT_EQ(computedUpTo(), kLines);
    EXPECT_EQ(pc->m_nFrame, 1);
    pc->StopThread(0);
    lw::test::PumpUntil(lw::test::Settled());
}

// A source that is the destination is read where the step writes: each line once, in place.
TEST(Engine, TheDestinationAsItsOwnSource)
{
    DocPtr dst = MakeDoc(ptFloat, {-1, 2, 16, 90});
    FillPlane(dst.get(), [](int c, int x, int y) { return c + x + y; });
    RunPtr pc = Make("add", dst.get(), dst.get(), 0, nullptr, 5);
    ASSERT_TRUE(pc);
    // Each run must add 5 once, 10 after both. A line computed twice within a run would take its
    // own result as input and come out higher.
    RunOnce(pc.get());
    RunOnce(pc.get());
    EXPECT_EQ(Differs(dst.get(), [](int c, int x, int y) { return c + x + y + 10.0; }), "");
}

TEST(Engine, StopWhileWaitingProcessesNothing)
{
    DocPtr src = MakeDoc(ptByte, {-1, 1, 4, 4});
    DocPtr dst = MakeDoc(ptFloat, {-1, 1, 4, 4});
    FillPlane(src.get(), [](int, int, int) { return 9; });
    RunPtr pc = Make("copy", dst.get(), src.get(), 0, nullptr, 0);
    // The source has data but nothing is invalidated after the start, so a run started with 0 has
    // no work. The destination therefore keeps its zeros, and the second stop finds no run to end.
    pc->StartThread(0);
    ASSERT_TRUE(pc->WaitIdle(10000));
    EXPECT_EQ(pc->StopThread(0), 1);
    EXPECT_EQ(pc->StopThread(0), 0);
    EXPECT_EQ(pc->m_nFrame, 0);
    EXPECT_EQ(Differs(dst.get(), [](int, int, int) { return 0; }), "");
}

TEST(Engine, ASingleLineRunProcessesNothing)
{
    DocPtr src = MakeDoc(ptByte, {-1, 1, 4});
    DocPtr dst = MakeDoc(ptByte, {-1, 1, 4});
    RunPtr pc = Make("copy", dst.get(), src.get(), 0, nullptr, 0);
    // The documents have no dimension above x, so there is no line index to advance. The run must
    // still end by itself, or the wait in RunOnce would fail.
    RunOnce(pc.get());
    EXPECT_EQ(pc->m_nDims, 3);
    EXPECT_EQ(pc->m_nFrame, 0);
}

TEST(Engine, ThreeDimensionsInOdometerOrder)
{
    DocPtr src = MakeDoc(ptShort, {-1, 1, 3, 4, 5});
    DocPtr dst = MakeDoc(ptDouble, {-1, 1, 3, 4, 5});
    for (int z = 0; z < 5; ++z)
        FillPlane(
            src.get(), [z](int, int x, int y) { return z * 100 + y * 10 + x; }, z);
    RunPtr pc = Make("multiply", dst.get(), src.get(), 0, nullptr, 2);
    RunOnce(pc.get());
    // The five planes make one pass, not five. Each position has its own value, so a wrong order
    // of lines or planes would show: z 4, y 3, x 2 holds 432 and must give 864.
    EXPECT_EQ(pc->m_nFrame, 1);
    for (int z = 0; z < 5; ++z) {
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(At(dst.get(), 0, 2, y, z), 2.0 * (z * 100 + y * 10 + 2));
    }
}

TEST(Engine, FrameAxisPutsPassesIntoPlanes)
{
    DocPtr src = MakeDoc(ptByte, {-1, 1, 2, 2});
    DocPtr dst = MakeDoc(ptFloat, {-1, 1, 2, 2, 3});
    FillPlane(src.get(), [](int, int x, int y) { return 1 + x + y; });
    RunPtr pc = Make("add", dst.get(), src.get(), 0, nullptr, 0);
    // With the frame axis the dimension the source lacks counts passes: the once run makes one
    // pass for each of the three planes instead of ending after the first.
    pc->m_bFrameAxis = 1;
    RunOnce(pc.get());
    EXPECT_EQ(pc->m_nFrame, 3);
    for (int z = 0; z < 3; ++z)
        EXPECT_EQ(At(dst.get(), 0, 1, 1, z), 3.0);
}

TEST(Engine, AFaultInTheStepStopsTheRunAndIsReportedOnce)
{
    lw::test::Boxes boxes;
    DocPtr dst = MakeDoc(ptFloat, {-1, 1, 4, 8});
    // Declared outside the block below, so that the operation outlives the run that calls it.
    CThrowingOp op;
    {
        CPpOpCompilation pc(nullptr, &op);
        pc.m_bAutoBestFit = 0;
        pc.m_dst.Attach(dst.get());
        pc.m_bOnce = 1;
        pc.StartThread(1);
        ASSERT_TRUE(pc.WaitStopped(20000));
        pc.StopThread(1);
        EXPECT_EQ(op.lines.load(), 1);
        EXPECT_EQ(pc.m_nFrame, 0);
        ASSERT_TRUE(lw::test::PumpUntil([&] { return !boxes.texts.empty(); }, 5000));
        // The first report has arrived; pumping until things settle gives a second one the chance
        // to appear before the boxes are counted.
        lw::test::PumpUntil(lw::test::Settled());
        EXPECT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(pc.IsRunning(), FALSE);
    }
}

// An operation that notes the threads its lines ran on and adds one to the destination.
class CThreadNotingOp : public CPpOp
{
  public:
    std::mutex lock;
    std::set<int> threads;
    void go(CPpOpCompilation* pc) override
    {
        {
            // The set is guarded because go is called on worker threads, while the set itself has
            // no protection of its own.
            std::lock_guard<std::mutex> g(lock);
            threads.insert(lw::test::ThreadSerial());
        }
        float* line = reinterpret_cast<float*>(pc->m_pLineDst);
        // The step between pixels is given in bytes and is divided down to floats for the index,
        // so this operation fits a float destination only. One channel per pixel is raised.
        for (int x = 0; x < pc->m_nX; ++x)
            line[x * (pc->m_nStepXDst / int64_t(sizeof(float)))] += 1;
    }
};

// The worker thread waits between runs: every run of one priority goes to the same thread, a run
// after a stop or after a fault still ends, and another priority takes a new thread.
TEST(Engine, OneWorkerThreadServesTheRunsOfAPriority)
{
    DocPtr dst = MakeDoc(ptFloat, {-1, 1, 8, 16});
    CThreadNotingOp op;
    CPpOpCompilation pc(nullptr, &op);
    pc.m_bAutoBestFit = 0;
    pc.m_dst.Attach(dst.get());
    pc.m_nPriority = THREAD_PRIORITY_NORMAL;
    for (int run = 1; run <= 3; ++run) {
        RunOnce(&pc);
        EXPECT_FALSE(pc.HasWorker());
        // Each run adds one to the destination, so the value equals the number of runs so far and
        // shows that none was lost or done twice.
        EXPECT_EQ(At(dst.get(), 0, 3, 15), run);
    }
    EXPECT_EQ(op.threads.size(), 1u);
    // The lines must not have run on the test's own thread, which would also give a set of one.
    EXPECT_EQ(op.threads.count(lw::test::ThreadSerial()), 0u);
    // A continuous run stopped, then a run again. Without sources the continuous run may have
    // passed over the destination before the stop came, so the runs after it count from there.
    pc.m_bOnce = 0;
    pc.StartThread(0);
    ASSERT_TRUE(pc.WaitIdle(10000));
    EXPECT_EQ(pc.StopThread(0), 1);
    const float stopped = At(dst.get(), 0, 3, 15);
    RunOnce(&pc);
    EXPECT_EQ(At(dst.get(), 0, 3, 15), stopped + 1);
    EXPECT_EQ(op.threads.size(), 1u);
    // Threads are kept by priority. The changed priority brings a second thread into the set,
    // while the sum goes on from where it was.
    pc.m_nPriority = THREAD_PRIORITY_IDLE;
    RunOnce(&pc);
    EXPECT_EQ(At(dst.get(), 0, 3, 15), stopped + 2);
    EXPECT_EQ(op.threads.size(), 2u);
}

// An engine that goes while its run waits for data ends the run and its thread.
TEST(Engine, AnEngineDeletedWhileItRunsEndsItsWorker)
{
    DocPtr src = MakeDoc(ptByte, {-1, 1, 4, 4});
    DocPtr dst = MakeDoc(ptFloat, {-1, 1, 4, 4});
    for (int round = 0; round < 5; ++round) {
        RunPtr pc = Make("copy", dst.get(), src.get(), 0, nullptr, 0);
        // Even rounds start with 0 and delete the engine at once, while its worker may still be
        // starting; odd rounds start with 1 and delete it after its pass, when it waits for data.
        // Both must end without a hang.
        pc->StartThread(round % 2);
        if (round % 2)
            ASSERT_TRUE(pc->WaitIdle(10000));
        pc.reset();
    }
    // Notices the deleted engines may have posted are handled here, while the documents still
    // exist.
    lw::test::PumpUntil(lw::test::Settled());
}

TEST(Engine, AFaultInEitherHalfOfASharedBandStopsTheRunOnce)
{
    const lw::ScopedParallelThreadCount threads(2);
    for (bool both : {false, true}) {
        SCOPED_TRACE(both);
        lw::test::Boxes boxes;
        // The lines are made wide so that the band is large enough to be shared between the two
        // threads.
        DocPtr dst = MakeDoc(ptFloat, {-1, 1, 16384, 8});
        CHalfThrowingOp op;
        op.both = both;
        {
            CPpOpCompilation pc(nullptr, &op);
            // Set after the run object exists and before it starts, so that go can tell the
            // starting run from the helper's.
            op.owner = &pc;
            pc.m_bAutoBestFit = 0;
            pc.m_dst.Attach(dst.get());
            pc.m_bOnce = 1;
            pc.StartThread(1);
            ASSERT_TRUE(pc.WaitStopped(20000));
            pc.StopThread(1);
            // Each half that fails does so once: two throws when both fail, one when just the
            // helper's half does. The user must see a single box in either case.
            EXPECT_EQ(op.thrown.load(), both ? 2 : 1);
            EXPECT_EQ(pc.m_nFrame, 0);
            ASSERT_TRUE(lw::test::PumpUntil([&] { return !boxes.texts.empty(); }, 5000));
            lw::test::PumpUntil(lw::test::Settled());
            EXPECT_EQ(boxes.texts.size(), 1u);
        }
    }
}

TEST(Engine, FollowsTheSourceSizeThroughTheGuiThread)
{
    DocPtr src = MakeDoc(ptWord, {-1, 2, 16, 8});
    DocPtr dst = MakeDoc(ptFloat, {-1, 1, 4, 4});
    FillPlane(src.get(), [](int c, int x, int y) { return c * 1000 + y * 16 + x; });
    RunPtr pc = Make("copy", dst.get(), src.get(), 0, nullptr, 0);
    // The destination starts at 1 channel, 4 by 4, and must take over 2 channels, 16 by 8, before
    // the pass. Otherwise only the common part would be computed.
    pc->m_bFollowSource = 1;
    RunOnce(pc.get());
    EXPECT_EQ(dst->m_aSize[1], 2);
    EXPECT_EQ(dst->m_aSize[2], 16);
    EXPECT_EQ(dst->m_aSize[3], 8);
    EXPECT_EQ(pc->m_nFrame, 1);
    EXPECT_EQ(Differs(dst.get(), [](int c, int x, int y) { return c * 1000 + y * 16 + x; }), "");
}

TEST(Engine, AResizedSourceIsProcessedAgainWhole)
{
    DocPtr src = MakeDoc(ptByte, {-1, 1, 8, 4});
    DocPtr dst = MakeDoc(ptFloat, {-1, 1, 8, 6});
    RunPtr pc = Make("add", dst.get(), src.get(), 0, nullptr, 1);
    pc->StartThread(0);
    ASSERT_TRUE(pc->WaitIdle(10000));
    EXPECT_EQ(pc->m_nFrame, 0);
    int sizes[6] = {-1, 1, 8, 6, 1, 1};
    ASSERT_TRUE(src->Resize(-1, -1, sizes, nullptr, 0, nullptr, 0));
    // The resize has started a pass over the new, empty lines; it may still run while the source is
    // written (under the buffer lock, as the worker reads it) and invalidated.
    ASSERT_EQ(src->LockExclusive(INFINITE), WAIT_OBJECT_0);
    FillPlane(src.get(), [](int, int x, int y) { return x + y; });
    src->ReleaseExclusive();
    CIndexRange all;
    all.m_end[3] = 6;
    src->OnInvalidate(all);
    ASSERT_TRUE(pc->WaitIdle(10000));
    // How many passes the resize and the invalidation cause depends on timing, so the count is
    // only bounded from below. The final values are the same in either case.
    EXPECT_GE(pc->m_nFrame, 1);
    pc->StopThread(0);
    lw::test::PumpUntil(lw::test::Settled());
    EXPECT_EQ(Differs(dst.get(), [](int, int x, int y) { return x + y + 1; }), "");
}

// A continuous run over an empty source is held in its first pass; the source is then written and
// the lines given are invalidated (or the run re-armed, as a resize does). Every line written after
// the hold must reach the destination once the run is idle.
TEST(Engine, WhatArrivesDuringAPassIsProcessedAfterIt)
{
    struct Case {
        const char* name;
        int holdLine;   // 0: held at the end of the pass
        int begin, end; // the invalidated lines; begin < 0: re-armed instead
        int fresh[2];   // lines [a, b) that must hold the new data
    };
    const Case cases[] = {
        {"whole source, mid-pass", 4, 0, 8, {0, 8}},        {"lines behind the worker", 6, 1, 7, {1, 7}},
        {"a frame that starts again", 6, 0, 1, {0, 1}},     {"the worker's own line", 4, 3, 4, {3, 4}},
        {"whole source, at the pass end", 0, 0, 8, {0, 8}}, {"re-armed mid-line", 4, -1, -1, {0, 8}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DocPtr src = MakeDoc(ptByte, {-1, 1, 8, 8});
        DocPtr dst = MakeDoc(ptFloat, {-1, 1, 8, 8});
        CHeldAdd op;
        op.holdLine = k.holdLine;
        op.holdPassEnd = k.holdLine == 0;
        CPpOpCompilation pc(nullptr, &op);
        pc.m_bAutoBestFit = 0;
        pc.m_dst.Attach(dst.get());
        pc.m_src1.Attach(src.get());
        // The constant stands in for the missing second source. Fresh lines hold 11 + x + y, while
        // lines from the empty source hold 1, so stale ones are easy to tell.
        pc.m_dConst2 = 1;
        pc.StartThread(1);
        ASSERT_TRUE(op.WaitHeld());
        // The worker waits inside its step: nothing reads the source now.
        FillPlane(src.get(), [](int, int x, int y) { return 10 + x + y; });
        if (k.begin >= 0) {
            CIndexRange range;
            range.m_begin[3] = k.begin;
            range.m_end[3] = k.end;
            src->OnInvalidate(range);
        } else {
            pc.SetMax(1);
        }
        // The release must come after the invalidation or SetMax; in the other order the pass
        // could end first and the case would not be tested.
        op.Release();
        ASSERT_TRUE(pc.WaitIdle(20000));
        EXPECT_TRUE(pc.IsRunning());
        EXPECT_EQ(pc.StopThread(0), 1);
        lw::test::PumpUntil(lw::test::Settled());
        std::string stale;
        // Only the lines named fresh are compared. The others may hold old or new data, depending
        // on where the worker stood.
        for (int y = k.fresh[0]; y < k.fresh[1] && stale.empty(); ++y) {
            for (int x = 0; x < 8 && stale.empty(); ++x) {
                if (At(dst.get(), 0, x, y) != 11.0 + x + y)
                    stale = "x" + std::to_string(x) + " y" + std::to_string(y) + ": " +
                            std::to_string(At(dst.get(), 0, x, y));
            }
        }
        EXPECT_EQ(stale, "");
    }
}

TEST(Engine, StartStopAndResizeWhileDataArrive)
{
    DocPtr src = MakeDoc(ptWord, {-1, 1, 32, 16});
    DocPtr dst = MakeDoc(ptFloat, {-1, 1, 32, 20});
    FillPlane(src.get(), [](int, int x, int y) { return x + y; });
    RunPtr pc = Make("add", dst.get(), src.get(), 0, nullptr, 1);
    std::mutex docLock; // the document's own geometry is the GUI thread's while it resizes
    std::atomic<bool> quit{false};
    std::thread source([&] {
        int y = 0;
        while (!quit) {
            {
                // The lock is held from reading the line count until the invalidation is done, so
                // the range cannot name a line that a resize has just removed.
                std::lock_guard<std::mutex> lock(docLock);
                const int lines = src->m_aSize[3];
                y = (y + 1) % lines;
                CIndexRange range;
                range.m_begin[3] = y;
                range.m_end[3] = y + 1;
                src->OnInvalidate(range);
            }
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 12; ++i) {
        // The remainders by 3, 2 and 4 repeat together after 12 rounds, so following the source,
        // the kind of start and the source height meet in each combination these sequences give.
        pc->m_bFollowSource = i % 3 == 0;
        pc->StartThread(i % 2);
        lw::test::PumpUntil(lw::test::Settled());
        {
            std::lock_guard<std::mutex> lock(docLock);
            int sizes[6] = {-1, 1, 32, 16 + (i % 4), 1, 1};
            ASSERT_TRUE(src->Resize(-1, -1, sizes, nullptr, 0, nullptr, 0));
        }
        lw::test::PumpUntil(lw::test::Settled());
        // The source thread is still invalidating here. The stop must find the continuous run
        // active, which shows that neither the resize nor the data ended it.
        EXPECT_EQ(pc->StopThread(0), 1);
    }
    quit = true;
    source.join();
    lw::test::PumpUntil(lw::test::Settled());
    EXPECT_FALSE(pc->IsRunning());
}

TEST(Engine, CalibrationAndLabelsFollowSourceOne)
{
    DocPtr src = MakeDoc(ptByte, {-1, 1, 10, 4});
    DocPtr dst = MakeDoc(ptFloat, {-1, 1, 5, 4});
    src->m_dOrigin[2] = 3;
    src->m_dScale[2] = 20;
    src->m_strLabel[2] = "x";
    src->m_strUnit[2] = "um";
    RunPtr pc = Make("copy", dst.get(), src.get(), 0, nullptr, 0);
    RunOnce(pc.get());
    EXPECT_EQ(dst->m_dOrigin[2], 3);
    // The scale is the length of the whole axis: 10 pixels over 20 um are 2 um each, so the 5
    // pixels of the destination cover 10.
    EXPECT_EQ(dst->m_dScale[2], 10);
    EXPECT_EQ(dst->m_strLabel[2], "x");
    EXPECT_EQ(dst->m_strUnit[2], "um");
}

// --- Running results ---

TEST(RunningResults, AccumulateSumsFramesWithTheirQuality)
{
    DocPtr src = MakeDoc(ptWord, {-1, 1, 4, 2});
    DocPtr dst = MakeDoc(ptFloat, {-1, 1, 4, 2});
    CPpQuality quality;
    quality.m_bEnableCount = 0;
    quality.m_bQualityDropStop = 0;
    RunPtr pc = Make("Accumulate", dst.get(), src.get(), 0, nullptr, 0, &quality);
    ASSERT_TRUE(pc);
    const double frames[3] = {100, 110, 100};
    double sum = 0;
    for (double v : frames) {
        FillPlane(src.get(), [&](int, int x, int) { return v + x; });
        RunOnce(pc.get());
        sum += v;
    }
    // The frame count goes on over the three once runs, as the sum does; a new start alone does
    // not begin a new accumulation.
    EXPECT_EQ(pc->m_nFrame, 3);
    EXPECT_EQ(Differs(dst.get(), [&](int, int x, int) { return sum + 3 * x; }), "");
    // Pass 3: the mean moved by |(S' - 3/2 S) / S'| per element.
    double dist = 0;
    // The frames do not depend on y, so the mean distance of one line is that of both. At x 0 the
    // sum goes from 210 to 310 and the element adds |310 - 315| / 310, about 0.016.
    for (int x = 0; x < 4; ++x) {
        const double before = 210 + 2 * x, after = before + 100 + x;
        dist += std::fabs((after - 1.5 * before) / after);
    }
    const double q = -10 * std::log10(dist / 4);
    EXPECT_NEAR(quality.GetQuality(), std::floor(q * 10 + 0.5) / 10, 1e-9);
}

// A band big enough is shared by two threads (the second half on the run's helper): the
// destination and every pass's figure are those of one thread, also with elements left out of the
// count (zeros).
TEST(RunningResults, ABandSharedByThreadsGivesTheOneThreadResult)
{
    // 80 lines: one band, in parts of 20 and 26 lines as well.
    const int channels = 2, width = 1024, height = 80;
    auto frame = [](int n) {
        return [n](int c, int x, int y) {
            // The zeros stand at the same places in every frame, so those sums stay zero and drop
            // out of the count. The other values change with n, which keeps the distance above
            // zero.
            return (x * 7 + y) % 11 == 0 ? 0.0 : 1 + c * 500 + (x * 13 + y * n) % 997;
        };
    };
    for (const char* name : {"Accumulate", "Average", "Kalman", "add"}) {
        SCOPED_TRACE(name);
        // One thread, two, three (a band in uneven parts) and four.
        std::vector<double> values[4];
        std::vector<double> figures[4];
        for (int threads = 1; threads <= 4; ++threads) {
            // The thread count holds for this scope and is put back at its end, before the next
            // count is set.
            const lw::ScopedParallelThreadCount count(static_cast<unsigned>(threads));
            DocPtr src = MakeDoc(ptWord, {-1, channels, width, height});
            DocPtr dst = MakeDoc(ptFloat, {-1, channels, width, height});
            CPpQuality quality;
            quality.m_bEnableCount = 0;
            quality.m_bQualityDropStop = 0;
            // The add takes the source for both operands. It has no running state, so each of its
            // runs overwrites the result of the one before.
            const bool two = std::string(name) == "add";
            RunPtr pc = Make(name, dst.get(), src.get(), 0, two ? src.get() : nullptr, 0, &quality);
            ASSERT_TRUE(pc);
            for (int n = 0; n < 3; ++n) {
                FillPlane(src.get(), frame(n + 1));
                RunOnce(pc.get());
                figures[threads - 1].push_back(quality.GetQuality());
            }
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < channels; ++c)
                        values[threads - 1].push_back(At(dst.get(), c, x, y));
        }
        for (int threads = 2; threads <= 4; ++threads) {
            // The comparison is exact, so the partial distances must be summed in a way that does
            // not depend on how the band was split. Using EXPECT_TRUE keeps a failure from
            // printing 163840 values.
            EXPECT_TRUE(values[0] == values[threads - 1]) << threads << " threads";
            EXPECT_EQ(figures[0], figures[threads - 1]) << threads << " threads";
        }
        // A positive figure shows that the equality above did not merely compare zeros. The add is
        // left out of this check, as it is not a running result.
        if (std::string(name) != "add")
            EXPECT_GT(figures[0].back(), 0.0);
    }
}

TEST(RunningResults, ResetStartsTheSumOver)
{
    DocPtr src = MakeDoc(ptByte, {-1, 1, 4, 3});
    DocPtr dst = MakeDoc(ptFloat, {-1, 1, 4, 3});
    CPpQuality quality;
    quality.m_bEnableCount = 0;
    quality.m_bQualityDropStop = 0;
    RunPtr pc = Make("Accumulate", dst.get(), src.get(), 0, nullptr, 0, &quality);
    FillPlane(src.get(), [](int, int x, int y) { return x + y + 1; });
    RunOnce(pc.get());
    RunOnce(pc.get());
    EXPECT_EQ(Differs(dst.get(), [](int, int x, int y) { return 2.0 * (x + y + 1); }), "");
    // While a continuous run waits for data.
    pc->m_bOnce = 0;
    pc->StartThread(0);
    ASSERT_TRUE(pc->WaitIdle(10000));
    // The reset clears the pass count, the quality and the destination at once while the run stays
    // active and waits.
    pc->ResetRun(TRUE);
    EXPECT_EQ(pc->m_nFrame, 0);
    EXPECT_EQ(quality.GetQuality(), 0.0);
    EXPECT_EQ(Differs(dst.get(), [](int, int, int) { return 0.0; }), "");
    CIndexRange all;
    all.m_end[3] = 3;
    src->OnInvalidate(all);
    ASSERT_TRUE(lw::test::PumpUntil([&] { return pc->m_nFrame == 1; }));
    ASSERT_TRUE(pc->WaitIdle(10000));
    pc->StopThread(0);
    lw::test::PumpUntil(lw::test::Settled());
    // One frame's values, not three: the pass after the reset must not find the earlier sum of two
    // frames anywhere.
    EXPECT_EQ(Differs(dst.get(), [](int, int x, int y) { return x + y + 1.0; }), "");
}

TEST(RunningResults, KalmanMeanAndQuality)
{
    DocPtr src = MakeDoc(ptFloat, {-1, 2, 3, 2});
    DocPtr dst = MakeDoc(ptFloat, {-1, 2, 3, 2});
    CPpQuality quality;
    quality.m_bEnableCount = 0;
    RunPtr pc = Make("Kalman", dst.get(), src.get(), 0, nullptr, 0, &quality);
    ASSERT_TRUE(pc);
    FillPlane(src.get(), [](int, int, int) { return 10; });
    RunOnce(pc.get());
    EXPECT_EQ(quality.GetQuality(), 0.0);
    FillPlane(src.get(), [](int, int, int) { return 20; });
    RunOnce(pc.get());
    FillPlane(src.get(), [](int, int, int) { return 60; });
    RunOnce(pc.get());
    // The running mean goes 10, 15, 30; a plain sum would give 90.
    EXPECT_EQ(Differs(dst.get(), [](int, int, int) { return 30; }), "");
    // Pass 3: each element moved from 15 to 30: |q| = 0.5, sum 6 over 12 elements x 3 passes.
    EXPECT_NEAR(quality.GetQuality(), std::floor(-10 * std::log10(6.0 / 36) * 10 + 0.5) / 10, 1e-9);
}

TEST(RunningResults, AverageMeanOfTheMaskedChannels)
{
    DocPtr src = MakeDoc(ptByte, {-1, 2, 3, 2});
    DocPtr dst = MakeDoc(ptFloat, {-1, 2, 3, 2});
    src->m_nChannelMask = 2; // channel 1 only
    CPpQuality quality;
    quality.m_bEnableCount = 0;
    quality.m_bQualityDropStop = 0;
    RunPtr pc = Make("Average", dst.get(), src.get(), 0, nullptr, 0, &quality);
    ASSERT_TRUE(pc);
    for (double v : {3.0, 4.0, 8.0}) {
        FillPlane(src.get(), [&](int, int, int) { return v; });
        RunOnce(pc.get());
    }
    // Channel 1 holds (3 + 4 + 8) / 3 = 5. Channel 0 is outside the mask and keeps the zeros the
    // document started with.
    EXPECT_EQ(Differs(dst.get(), [](int c, int, int) { return c == 1 ? 5.0 : 0.0; }), "");
}

TEST(RunningResults, CountStopEndsAContinuousRun)
{
    DocPtr src = MakeDoc(ptByte, {-1, 1, 4, 4});
    DocPtr dst = MakeDoc(ptFloat, {-1, 1, 4, 4});
    CPpQuality quality;
    quality.m_bEnableCount = 1;
    quality.m_nCountStop = 3;
    quality.m_bQualityDropStop = 0;
    RunPtr pc = Make("Accumulate", dst.get(), src.get(), 0, nullptr, 0, &quality);
    FillPlane(src.get(), [](int, int x, int y) { return 1 + x + y; });
    // The start itself makes pass 1 from the data already there. Each invalidation by the source
    // thread then brings one more pass until the count stop ends the run.
    pc->StartThread(1);
    std::atomic<bool> done{false};
    std::thread source([&] {
        // Up to five more frames are offered, more than the stop allows. The stop event is also
        // tested in the inner wait, since after the third pass the next one would not come and the
        // loop would not end.
        for (int frame = 1; frame < 6 && ::WaitForSingleObject(pc->m_evStopped, 0) != WAIT_OBJECT_0;
             ++frame) {
            while (pc->m_nFrame < frame && ::WaitForSingleObject(pc->m_evStopped, 0) != WAIT_OBJECT_0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            CIndexRange all;
            all.m_end[3] = 4;
            src->OnInvalidate(all);
        }
        done = true;
    });
    ASSERT_TRUE(lw::test::PumpUntil([&] { return done.load(); }));
    source.join();
    ASSERT_TRUE(pc->WaitStopped(10000));
    pc->StopThread(1);
    lw::test::PumpUntil(lw::test::Settled());
    EXPECT_EQ(pc->m_nFrame, 3);
    EXPECT_EQ(Differs(dst.get(), [](int, int x, int y) { return 3.0 * (1 + x + y); }), "");
}

// A view paints the destination under the shared lock while a continuous sum stores line after
// line: every line it reads is of one pass, never one being written.
TEST(RunningResults, AReaderUnderTheSharedLockSeesWholeLines)
{
    constexpr int kWidth = 8192, kLines = 4, kPasses = 40;
    DocPtr src = MakeDoc(ptByte, {-1, 1, kWidth, kLines});
    DocPtr dst = MakeDoc(ptFloat, {-1, 1, kWidth, kLines});
    CPpQuality quality;
    quality.m_bEnableCount = 0;
    quality.m_bQualityDropStop = 0;
    RunPtr pc = Make("Accumulate", dst.get(), src.get(), 0, nullptr, 0, &quality);
    ASSERT_TRUE(pc);
    // With a source of ones, pass n leaves n in every element. Two different values in one line
    // therefore mean it was read while being written.
    FillPlane(src.get(), [](int, int, int) { return 1; });
    pc->StartThread(1);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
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
                ++reads;
                // The pass a line belongs to is not known, so its elements are compared with its
                // first one. This works on the copy, after the lock is released, to keep the
                // worker waiting as briefly as possible.
                for (int x = 1; x < kWidth && torn.empty(); ++x) {
                    if (line[x] != line[0])
                        torn = "line " + std::to_string(y) + ": " + std::to_string(line[0]) + " at x0, " +
                               std::to_string(line[x]) + " at x" + std::to_string(x);
                }
            }
        }
    });
    std::thread source([&] {
        // The start makes pass 1 and this loop adds 39, for 40 in all. Each waits for the pass
        // before it, so that two invalidations cannot merge into one pass.
        for (int frame = 1; frame < kPasses && !done; ++frame) {
            while (pc->m_nFrame < frame && !done)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            CIndexRange all;
            all.m_end[3] = kLines;
            src->OnInvalidate(all);
        }
    });
    const bool through = lw::test::PumpUntil([&] { return pc->m_nFrame >= kPasses; }, 60000);
    // Set whether or not the passes came through, so both threads end. They are joined before the
    // first ASSERT, because returning with a joinable std::thread would end the program.
    done = true;
    source.join();
    reader.join();
    ASSERT_TRUE(pc->WaitIdle(10000));
    pc->StopThread(0);
    lw::test::PumpUntil(lw::test::Settled());
    ASSERT_TRUE(through);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn, "");
    EXPECT_EQ(pc->m_nFrame, kPasses);
    EXPECT_EQ(Differs(dst.get(), [](int, int, int) { return double(kPasses); }), "");
}

TEST(Quality, AccumulateStops)
{
    struct {
        int enableCount, countStop, enableQuality;
        double qualityStop;
        int drop;
        double previous, sum;
        uint64_t count;
        unsigned n;
        bool stop;
        double shown;
    } cases[] = {
        {1, 3, 0, 30, 0, 0, 0.5, 1, 2, false, 3.0},   // -10 log10(0.5) = 3.0
        {1, 3, 0, 30, 0, 0, 0.5, 1, 3, true, 3.0},    // count reached
        {0, 3, 1, 20, 0, 0, 0.001, 1, 2, true, 30.0}, // quality reached
        {0, 3, 1, 40, 0, 0, 0.001, 1, 2, false, 30.0},
        {0, 3, 0, 40, 1, 35, 0.001, 1, 2, true, 30.0}, // the figure fell
        {0, 3, 0, 40, 1, 25, 0.001, 1, 2, false, 30.0},
        {0, 3, 0, 40, 0, 0, 0.5, 0, 2, false, 3.0}, // no count: divided by 1
        {0, 3, 1, 100, 0, 0, 0, 5, 2, true, 100.0}, // no distance: limited to 100
        {0, 3, 1, 10, 0, 7, 0.5, 1, 1, false, 7.0}, // the first pass has no figure
    };
    for (const auto& c : cases) {
        CPpQuality q;
        q.m_bEnableCount = c.enableCount;
        q.m_nCountStop = c.countStop;
        q.m_bEnableQuality = c.enableQuality;
        q.m_dQualityStop = c.qualityStop;
        q.m_bQualityDropStop = c.drop;
        // This is the figure the new one is compared with: with the drop stop on, 30 after 35
        // stops the run, while 30 after 25 does not.
        q.SetQuality(c.previous);
        q.m_dDistanceSum = c.sum;
        q.m_nDistanceCount = c.count;
        EXPECT_EQ(q.EndAccumulatePass(c.n), c.stop) << c.sum << "/" << c.count << " n " << c.n;
        EXPECT_NEAR(q.GetQuality(), c.shown, 1e-9);
        // The sums are cleared at the end of the pass whatever the verdict, the first pass and a
        // stop included. What is left over would otherwise count in the next pass.
        EXPECT_EQ(q.m_dDistanceSum, 0.0);
        EXPECT_EQ(q.m_nDistanceCount, 0u);
    }
}

TEST(Quality, KalmanDivisorIsSixtyFourBits)
{
    CPpQuality q;
    q.m_bEnableCount = 0;
    q.m_bEnableQuality = 1;
    q.m_dQualityStop = 30;
    // 2^31 elements over 4 passes: a 32-bit product would be 0.
    q.m_dDistanceSum = 8589934592.0 * 0.1;
    EXPECT_FALSE(q.EndKalmanPass(4, 2147483648ull));
    // The divisor is 2^31 * 4 = 8589934592, so the mean distance is 0.1 and the figure 10, below
    // the stop at 30.
    EXPECT_NEAR(q.GetQuality(), 10.0, 1e-9);
    q.m_dDistanceSum = 0.0;
    // Without any distance the logarithm has no finite value; the figure is limited to 100, which
    // is above the stop at 30.
    EXPECT_TRUE(q.EndKalmanPass(5, 100));
    EXPECT_EQ(q.GetQuality(), 100.0);
    q.m_bEnableQuality = 0;
    q.m_bEnableCount = 1;
    q.m_nCountStop = 40;
    q.m_dDistanceSum = 1;
    EXPECT_FALSE(q.EndKalmanPass(39, 100));
    EXPECT_TRUE(q.EndKalmanPass(40, 100));
}

// --- Operations and registry ---

TEST(Registry, ElevenOperationsInOrder)
{
    const char* names[] = {"copy",       "add",    "subtract", "multiply", "divide",  "inverse",
                           "Accumulate", "Kalman", "Average",  "Ratio",    "LifeTime"};
    // Parallel to the names above. The ids do not rise with the position: Accumulate has the
    // highest one but comes before Kalman and Average.
    const UINT ids[] = {32785, 32786, 32787, 32788, 32789, 32790, 32793, 32791, 32792, 32771, 32773};
    ASSERT_EQ(g_OperationList.GetCount(), 11);
    POSITION pos = g_OperationList.GetHeadPosition();
    for (int i = 0; i < 11; ++i) {
        COperation* op = g_OperationList.GetNext(pos);
        EXPECT_EQ(op->m_strName, names[i]);
        EXPECT_EQ(op->m_nCmdID, ids[i]);
        EXPECT_EQ(op->m_aDstTypes.GetSize(), 1);
        // Any type in; a float or double result, except for a copy.
        for (int k = 0; k < op->m_aSrcTypes.GetSize(); ++k)
            EXPECT_EQ(op->m_aSrcTypes[k].m_nTypeMask, 510) << names[i];
        // The check of the size above does not end the test, so the size is asked again before
        // element 0 is used.
        if (op->m_aDstTypes.GetSize() == 1) {
            // The mask has one bit for each type: 510 sets eight bits, and 384 the two highest of
            // them, for float and double.
            EXPECT_EQ(op->m_aDstTypes[0].m_nTypeMask, i == 0 ? 510 : 384) << names[i];
            EXPECT_EQ(op->m_aDstTypes[0].m_nMin, 2);
            EXPECT_EQ(op->m_aDstTypes[0].m_nMax, 6);
        }
    }
    // A second start registers nothing more.
    RegisterPpOps();
    EXPECT_EQ(g_OperationList.GetCount(), 11);
}

TEST(Registry, CreatePpOpByName)
{
    DocPtr dst = MakeDoc(ptFloat, {-1, 1, 2, 2});
    CPpQuality quality;
    struct {
        const char* name;
        // The simple operations need no quality page, while the running results are refused
        // without one. Ratio and LifeTime are registered but cannot be created by name, and the
        // names are case-sensitive, so "Add" fails.
        bool withoutPage, withPage;
    } cases[] = {{"copy", true, true},        {"add", true, true},        {"subtract", true, true},
                 {"multiply", true, true},    {"divide", true, true},     {"inverse", true, true},
                 {"Accumulate", false, true}, {"Kalman", false, true},    {"Average", false, true},
                 {"Ratio", false, false},     {"LifeTime", false, false}, {"Add", false, false},
                 {"", false, false}};
    for (const auto& c : cases) {
        RunPtr plain = Make(c.name, dst.get(), nullptr, 2, nullptr, 3);
        RunPtr paged = Make(c.name, dst.get(), nullptr, 2, nullptr, 3, &quality);
        EXPECT_EQ(plain != nullptr, c.withoutPage) << c.name;
        EXPECT_EQ(paged != nullptr, c.withPage) << c.name;
        if (paged) {
            EXPECT_EQ(paged->m_pOp->m_strName, c.name);
            EXPECT_EQ(paged->m_dConst1, 2);
            EXPECT_EQ(paged->m_dConst2, 3);
            EXPECT_EQ(static_cast<CLumwiseDoc*>(paged->m_dst), dst.get());
            // The quality page was given to CreatePpOp, yet the run's own page pointer stays null.
            EXPECT_EQ(paged->m_pPage, nullptr);
        }
    }
    EXPECT_EQ(CreatePpOp(nullptr, dst.get(), nullptr, 0, nullptr, 0), nullptr);
}

TEST(Registry, ConstantsStandInForMissingSources)
{
    DocPtr dst = MakeDoc(ptFloat, {-1, 1, 2, 2});
    RunPtr pc = Make("subtract", dst.get(), nullptr, 10, nullptr, 2.5);
    RunOnce(pc.get());
    EXPECT_EQ(Differs(dst.get(), [](int, int, int) { return 7.5; }), "");
}

namespace
{

struct ProbeCmdUI : CCmdUI {
    // The -1 means that Enable was not called, which is how a command left alone differs from one
    // that was disabled.
    int enabled = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
};

} // namespace

TEST(Registry, MenuCommandsGoToTheirOperation)
{
    ProbeCmdUI ui;
    // With a command object the call only asks for the state. It returns 1 when the id belongs to
    // an operation, even if that operation is disabled, and 0 when it does not.
    EXPECT_EQ(PpOpOnMenuCommand(32786, &ui), 1);
    EXPECT_EQ(ui.enabled, 0); // no active document
    ProbeCmdUI other;
    EXPECT_EQ(PpOpOnMenuCommand(12345, &other), 0);
    EXPECT_EQ(other.enabled, -1);
    // Static, so that the hook's lambda can read it without capturing anything.
    static CLumwiseDoc* active = nullptr;
    DocPtr doc = MakeDoc(ptByte, {-1, 1, 2, 2});
    active = doc.get();
    lw::PpOpHooks hooks;
    hooks.activeDoc = [] { return active; };
    lw::PpOpHooks old = lw::SetPpOpHooks(hooks);
    EXPECT_EQ(PpOpOnMenuCommand(32786, &ui), 1);
    EXPECT_EQ(ui.enabled, 1);
    // Average wants an acquisition control that no page uses.
    EXPECT_EQ(PpOpOnMenuCommand(32792, &ui), 1);
    EXPECT_EQ(ui.enabled, 0);
    // Without pages the command is reported, not dropped.
    const unsigned before = lw::MissingHookReports("PpOpHooks::createPage");
    // A null command object asks for the command to be carried out. It still counts as handled,
    // and the missing hook is recorded once.
    EXPECT_EQ(PpOpOnMenuCommand(32793, nullptr), 1);
    EXPECT_EQ(lw::MissingHookReports("PpOpHooks::createPage"), before + 1);
    // The hooks are shared by the whole program, so the old ones go back. The checks above do not
    // leave the test early, so this line is reached after any of them fails.
    lw::SetPpOpHooks(old);
}

TEST(Operations, OperandTypeBounds)
{
    struct {
        int min, max, storedMin, storedMax;
    } cases[] = {{1, 6, 2, 6}, {3, 9, 3, 6}, {4, 1, 1, 1}, {2, 5, 2, 5}};
    // The lower bound is raised to 2 and the upper one limited to 6; then the lower is cut to the
    // upper. So 3 and 9 become 3 and 6, and 4 and 1 become 1 and 1.
    for (const auto& c : cases) {
        COperantType t(510, c.min, c.max);
        EXPECT_EQ(t.m_nTypeMask, 510);
        EXPECT_EQ(t.m_nMin, c.storedMin);
        EXPECT_EQ(t.m_nMax, c.storedMax);
        EXPECT_EQ(t.m_pValue, nullptr);
    }
    int value = 0;
    COperantType p(&value, 0, 8);
    EXPECT_EQ(p.m_nTypeMask, 16);
    EXPECT_EQ(p.m_pValue, &value);
    EXPECT_EQ(p.m_nMin, 2);
    EXPECT_EQ(p.m_nMax, 6);
}

TEST(Operations, AListLeavesItsOperationsAlone)
{
    CPpCopy op(1);
    {
        COperationList list;
        // The same operation goes in twice and lives on the stack. A list that deleted its entries
        // would free memory that did not come from new, and would do so twice.
        list.AddTail(&op);
        list.AddTail(&op);
    }
    EXPECT_EQ(op.m_strName, "copy");
    CPpOp& base = op;
    // The step at the end of a pass is called with no run, so for this operation it must not use
    // its argument.
    base.NextLineOverflow(nullptr);
}

// A run is document work: busy while lines are still to come, so that a macro's next statement
// finds the whole result once none is busy; its pass's end is counted before it stops being busy.
TEST(Engine, ARunIsDocumentWorkBusyUntilItsLinesAreDone)
{
    DocPtr src = MakeDoc(ptByte, {-1, 1, 8, 8});
    DocPtr dst = MakeDoc(ptFloat, {-1, 1, 8, 8});
    FillPlane(src.get(), [](int, int x, int y) { return 10 + x + y; });
    CHeldAdd op;
    // The worker stops after two of eight lines, which leaves work to come while the busy state is
    // read.
    op.holdLine = 2;
    CPpOpCompilation pc(nullptr, &op);
    pc.m_bAutoBestFit = 0;
    pc.m_dst.Attach(dst.get());
    pc.m_src1.Attach(src.get());
    pc.m_dConst2 = 1;
    EXPECT_FALSE(pc.IsDocumentWorkBusy());
    const unsigned before = lw::DocumentWorkChanges();
    pc.StartThread(1);
    ASSERT_TRUE(op.WaitHeld());
    EXPECT_TRUE(pc.IsDocumentWorkBusy());
    EXPECT_TRUE(lw::DocumentWorkBusy());
    op.Release();
    ASSERT_TRUE(lw::test::PumpUntil([] { return !lw::DocumentWorkBusy(); }));
    EXPECT_NE(lw::DocumentWorkChanges(), before);
    // Compared as soon as nothing is busy, with no wait for the run itself: the state must not
    // change before the last line is stored.
    EXPECT_EQ(Differs(dst.get(), [](int, int x, int y) { return 11.0 + x + y; }), "");
    // A continuous run that waits for new data is not busy; a stopped one neither.
    EXPECT_TRUE(pc.IsRunning());
    EXPECT_FALSE(pc.IsDocumentWorkBusy());
    EXPECT_EQ(pc.StopThread(0), 1);
    EXPECT_FALSE(pc.IsDocumentWorkBusy());
    lw::test::PumpUntil(lw::test::Settled());
}

// --- Every pixel type through the engine ---

namespace
{

constexpr double kNaNVal = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfVal = std::numeric_limits<double>::infinity();

const char* Name(int t)
{
    return lw::PixelTypeName(t);
}

bool IsReal(int t)
{
    return t == ptFloat || t == ptDouble;
}

bool IsSigned(int t)
{
    return t == ptChar || t == ptShort || t == ptLong;
}

int Bits(int t)
{
    // Relies on the order of the type codes, in which the integers come in pairs of rising width.
    // It is meant for integer types; the real ones would also give 32.
    return t <= ptChar ? 8 : t <= ptShort ? 16 : 32;
}

// The working type: the largest code, or the next signed integer (double above 32 bits) that holds
// both a signed and an unsigned operand.
int WorkOf(std::vector<int> codes)
{
    int largest = 0, signedBits = 0, unsignedBits = 0;
    for (int t : codes) {
        largest = std::max(largest, t);
        // The conditional on the left picks the variable to assign, so each integer type widens
        // the maximum of its own signedness and leaves the other alone.
        if (!IsReal(t))
            (IsSigned(t) ? signedBits : unsignedBits) =
                std::max(IsSigned(t) ? signedBits : unsignedBits, Bits(t));
    }
    // The largest code is enough when no signed and unsigned types are mixed, or when the signed
    // one is wider: byte with short works in short.
    if (IsReal(largest) || signedBits == 0 || unsignedBits < signedBits)
        return largest;
    // Here the unsigned type is at least as wide as the signed one, so a wider signed type is
    // needed: byte with char gives short, word with short gives long, and doubleword with a signed
    // type gives double.
    return unsignedBits < 16 ? ptShort : unsignedBits < 32 ? ptLong : ptDouble;
}

double LowBits(int64_t k, int t)
{
    const int bits = Bits(t);
    const uint64_t mask = bits == 32 ? 0xffffffffull : (1ull << bits) - 1;
    const uint64_t u = static_cast<uint64_t>(k) & mask;
    // A set top bit makes the value negative by two's complement: 40000 into short keeps 40000,
    // whose bit 15 is set, and 40000 - 65535 - 1 = -25536.
    if (IsSigned(t) && (u >> (bits - 1)))
        return static_cast<double>(static_cast<int64_t>(u) - static_cast<int64_t>(mask) - 1);
    return static_cast<double>(u);
}

double AsReal(double v, int t)
{
    // Rounds to single precision for float. Other types, integers included, get the value back
    // unchanged.
    return t == ptFloat ? static_cast<double>(static_cast<float>(v)) : v;
}

// A real into integer type t: 32-bit types saturate (not a number: the minimum), narrower ones
// keep the low bits of the value truncated to 64 bits.
double RealToInteger(double v, int t)
{
    const lw::PixelRange& r = lw::GetPixelTypeRange(t);
    // The negated comparison also catches a value that is not a number. Adding 0.0 turns the -0.0
    // that truncating -0.5 gives into a plain zero.
    if (Bits(t) == 32)
        return !(v >= r.dMin) ? r.dMin : v >= r.dMax ? r.dMax : std::trunc(v) + 0.0;
    // From 2^63 on, the conversion to a 64-bit integer is undefined in C++. Such values,
    // infinities and not a number give 0; below that 300.5 into byte gives 300, whose low bits are
    // 44.
    if (!(std::fabs(v) < 9223372036854775808.0))
        return 0;
    return LowBits(static_cast<int64_t>(v), t);
}

double Limited(double v, int t)
{
    const lw::PixelRange& r = lw::GetPixelTypeRange(t);
    // Clamps without truncating, so fractions and the sign of a zero survive until the value is
    // stored.
    return !(v >= r.dMin) ? r.dMin : v > r.dMax ? r.dMax : v;
}

// A limited result stored into the working line, then unloaded into the destination.
double StoreLimited(double v, int work, int dst)
{
    // An integer working line drops the fraction at this point, while a real one keeps it until
    // the unload.
    const double w = IsReal(work) ? AsReal(v, work) : std::trunc(v) + 0.0;
    // With integers on both sides the value passes unchanged, since it was limited to the
    // destination's range before this call. A real destination comes with a real working type, as
    // WorkOf takes the largest code.
    return IsReal(dst) ? AsReal(w, dst) : IsReal(work) ? RealToInteger(w, dst) : w;
}

std::vector<double> EdgeValues(int t)
{
    if (IsReal(t)) {
        std::vector<double> v = {0.0,     -0.0,     1,       -1,           2.5,           -2.5,    3.7,
                                 -7,      0.1,      300.5,   1e30,         -1e30,         FLT_MAX, -FLT_MAX,
                                 kInfVal, -kInfVal, kNaNVal, 4294967295.0, -2147483649.0, 65535.7};
        // These values lie beyond float or beyond 32-bit integers, and are used where the source
        // can hold them.
        if (t == ptDouble)
            v.insert(v.end(), {1e300, -1e300, DBL_MAX, 3e9, -3e9, 1e19});
        return v;
    }
    const lw::PixelRange& r = lw::GetPixelTypeRange(t);
    std::vector<double> v;
    // Values outside the type or already present are dropped. For byte this leaves nine: 0, 1, 2,
    // 3, 7, 100, 200, 254 and 255.
    for (double x : {r.dMin, r.dMin + 1, -7.0, -2.0, -1.0, 0.0, 1.0, 2.0, 3.0, 7.0, 100.0, 200.0, 300.0,
                     r.dMax - 1, r.dMax})
        if (x >= r.dMin && x <= r.dMax && std::find(v.begin(), v.end(), x) == v.end())
            v.push_back(x);
    return v;
}

// The value a sample of type t holds after v was written to it.
double Stored(double v, int t)
{
    // Eight bytes hold the widest type, double. Going through the bytes gives the rounding of the
    // type: 0.1 in a float comes back slightly different.
    BYTE b[8] = {};
    lw::test::PutValue(b, t, v);
    return lw::test::GetValue(b, t);
}

// The defining result of one element: the operation on the true values at double precision, a
// zero divisor the maximum, limited to the destination's range (not a number: its minimum),
// stored into the working type and unloaded.
double Defining(const std::string& op, double w, double s, bool realDivisor, int work, int dst)
{
    const lw::PixelRange& r = lw::GetPixelTypeRange(dst);
    // A divisor of -0.0 equals 0 and gives the maximum as well. Products such as infinity times
    // zero are not a number and become the minimum in Limited.
    double v;
    if (op == "add")
        v = w + s;
    else if (op == "subtract")
        v = w - s;
    else if (op == "multiply")
        v = w * s;
    else if (op == "divide")
        v = (s == 0 || (realDivisor && std::isnan(s))) ? r.dMax : w / s;
    else // inverse
        v = (w == 0 || (IsReal(work) && std::isnan(w))) ? r.dMax : 1 / w;
    // The limit must come before the store: 200 + 200 into byte gives 255, where keeping the low
    // bits of 400 would give 144.
    return StoreLimited(Limited(v, dst), work, dst);
}

// A once run to its end, without waiting for the notices (no view or page takes them here).
void RunToItsEnd(CPpOpCompilation* pc)
{
    pc->m_bOnce = 1;
    pc->StartThread(1);
    ASSERT_TRUE(pc->WaitStopped(20000));
    pc->StopThread(1);
}

bool Same(double a, double b)
{
    // Zeros are the same only with equal signs, and two values that are not numbers count as the
    // same. Plain equality would miss the first and fail the second.
    return a == b ? std::signbit(a) == std::signbit(b) || a != 0 : std::isnan(a) && std::isnan(b);
}

} // namespace

// Every operation for every triple of source, second operand and destination types (and every
// pair for copy, inverse and a constant second operand), with each type's ends, zeros, -0.0,
// infinities and values that are not numbers, through the whole engine: the values of the
// defining rule, element for element.
TEST(Engine, EveryPixelTypeGivesTheDefiningResults)
{
    const int types[] = {ptByte, ptChar, ptWord, ptShort, ptDoubleword, ptLong, ptFloat, ptDouble};
    auto line = [](CLumwiseDoc* doc, const std::vector<double>& values) {
        FillPlane(doc, [&](int, int x, int) { return values[static_cast<size_t>(x)]; });
    };
    // Shared by all combinations: after 20 reports the comparisons end, so that one broken rule
    // does not flood the log. The runs themselves still go on.
    int failures = 0;
    auto check = [&](CLumwiseDoc* dst, const std::vector<double>& expected, const std::string& what) {
        for (size_t x = 0; x < expected.size() && failures < 20; ++x) {
            const double got = At(dst, 0, static_cast<int>(x), 0);
            if (!Same(got, expected[x])) {
                ++failures;
                ADD_FAILURE() << what << " element " << x << ": " << got << " instead of " << expected[x];
            }
        }
    };
    for (int t1 : types) {
        const std::vector<double> a = EdgeValues(t1);
        for (int td : types) {
            // One source: copy, inverse and the operations with a constant.
            {
                const int work = WorkOf({td, t1});
                const int n = static_cast<int>(a.size());
                // One element for each edge value. The line dimension is given although it is 1,
                // because a document without it has no pass, as the test of the single line shows.
                DocPtr s1 = MakeDoc(t1, {-1, 1, n, 1});
                line(s1.get(), a);
                const std::string pair = std::string(Name(t1)) + " into " + Name(td);
                {
                    DocPtr dst = MakeDoc(td, {-1, 1, n, 1});
                    RunPtr pc = Make("copy", dst.get(), s1.get(), 0, nullptr, 0);
                    RunToItsEnd(pc.get());
                    std::vector<double> expected;
                    for (double v : a) {
                        const double s = Stored(v, t1);
                        // A copy does not limit. A real destination rounds, a real source follows
                        // the rule of RealToInteger, and between integers the low bits are kept.
                        expected.push_back(IsReal(td)   ? AsReal(s, td)
                                           : IsReal(t1) ? RealToInteger(s, td)
                                                        : LowBits(static_cast<int64_t>(s), td));
                    }
                    check(dst.get(), expected, "copy " + pair);
                }
                {
                    DocPtr dst = MakeDoc(td, {-1, 1, n, 1});
                    RunPtr pc = Make("inverse", dst.get(), s1.get(), 0, nullptr, 0);
                    RunToItsEnd(pc.get());
                    std::vector<double> expected;
                    for (double v : a)
                        expected.push_back(
                            Defining("inverse", AsReal(Stored(v, t1), work), 0, false, work, td));
                    check(dst.get(), expected, "inverse " + pair);
                }
                for (const char* op : {"add", "subtract", "multiply", "divide"}) {
                    // As divisors, both zeros and the value that is not a number must give the
                    // destination's maximum. The constant -1e10 lies outside the 32-bit integers
                    // and must not be cut before the operation.
                    for (double k : {0.0, -0.0, 2.7, -2.5, kNaNVal, -1e10}) {
                        DocPtr dst = MakeDoc(td, {-1, 1, n, 1});
                        RunPtr pc = Make(op, dst.get(), s1.get(), 0, nullptr, k);
                        RunToItsEnd(pc.get());
                        std::vector<double> expected;
                        // The first operand passes through the working line and is rounded there:
                        // the doubleword 4294967295 with a float destination enters the operation
                        // as 4294967296. The constant is used at double precision.
                        for (double v : a)
                            expected.push_back(Defining(op, AsReal(Stored(v, t1), work), k, true, work, td));
                        check(dst.get(), expected,
                              std::string(op) + " constant " + std::to_string(k) + " " + pair);
                    }
                }
            }
            // Two sources: every pair of their edge values.
            for (int t2 : types) {
                const std::vector<double> b = EdgeValues(t2);
                const int work = WorkOf({td, t1, t2});
                std::vector<double> va, vb;
                // Builds each pair once, with the second operand running fastest, so element i
                // holds a[i / b.size()] and b[i % b.size()]. Two byte sources give 9 * 9 = 81
                // elements.
                for (double x : a)
                    for (double y : b) {
                        va.push_back(x);
                        vb.push_back(y);
                    }
                const int n = static_cast<int>(va.size());
                DocPtr s1 = MakeDoc(t1, {-1, 1, n, 1});
                DocPtr s2 = MakeDoc(t2, {-1, 1, n, 1});
                line(s1.get(), va);
                line(s2.get(), vb);
                for (const char* op : {"add", "subtract", "multiply", "divide"}) {
                    DocPtr dst = MakeDoc(td, {-1, 1, n, 1});
                    RunPtr pc = Make(op, dst.get(), s1.get(), 0, s2.get(), 0);
                    RunToItsEnd(pc.get());
                    std::vector<double> expected;
                    // Only the first operand is rounded to the working type. The second enters
                    // with the value of its own type, so a doubleword next to a float line keeps
                    // all its digits.
                    for (int i = 0; i < n; ++i)
                        expected.push_back(Defining(op, AsReal(Stored(va[i], t1), work), Stored(vb[i], t2),
                                                    IsReal(t2), work, td));
                    check(dst.get(), expected,
                          std::string(op) + " " + Name(t1) + " and " + Name(t2) + " into " + Name(td));
                }
            }
        }
    }
}
