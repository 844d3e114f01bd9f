// The simulated device streams into its input's document: 50 frames at a set rate while a
// rectangle's mean, measured on each finished frame, follows the moving pattern; start, stop and
// single acquisitions.
#include "BufRef.h"
#include "CIndex.h"
#include "DevTestUtil.h"
#include "LumwiseDoc.h"
#include "ParamRef.h"
#include "UiTestUtil.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using devtest::Boxes;
using devtest::Folders;

namespace
{

constexpr int kWidth = 64;
constexpr int kHeight = 48;
// The rectangle measured: x 10..29, y 5..14.
constexpr int kLeft = 10, kTop = 5, kRight = 30, kBottom = 15;

struct Measured {
    std::mutex lock;
    std::vector<double> means; // one per finished frame
    int lines = 0;
};
Measured* g_measured = nullptr;
CLumwiseDoc* g_doc = nullptr;
// The memory the document shows: the device's own.
const BYTE* g_pixels = nullptr;

// On the device's thread: the rectangle's mean when the frame's last line came.
UINT Listen(UINT code, UINT, LONG_PTR wParam, LONG_PTR)
{
    if (code != DevCallbackCode::NewData || !g_measured || !g_doc)
        return 0;
    std::lock_guard<std::mutex> g(g_measured->lock);
    ++g_measured->lines;
    if (wParam != kHeight - 1)
        return 0;
    double sum = 0;
    g_doc->LockBuffer(INFINITE);
    for (int y = kTop; y < kBottom; ++y)
        for (int x = kLeft; x < kRight; ++x)
            sum += g_pixels[y * kWidth + x];
    g_doc->ReleaseBuffer();
    g_measured->means.push_back(sum / ((kRight - kLeft) * (kBottom - kTop)));
    return 0;
}

double ExpectedMean(int frame)
{
    double sum = 0;
    for (int y = kTop; y < kBottom; ++y)
        for (int x = kLeft; x < kRight; ++x)
            sum += ((x + frame) * 4 + y) & 0xFF;
    return sum / ((kRight - kLeft) * (kBottom - kTop));
}

// The document's invalidations, on the GUI thread.
class Invalidations : public CCompilation
{
  public:
    void OnInvalidateView(void*, CLumwiseDoc*, CIndexRange& range) override
    {
        if (range.m_end[3] == kHeight)
            ++lastLines;
        if (range.m_begin[3] == 0)
            ++firstLines;
    }
    int firstLines = 0;
    int lastLines = 0;
};

class StreamTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folders.WriteConfiguration("Sim", "DEVICE1=Sim,devsim,sim\n");
        CDevicesProfile profile;
        ASSERT_TRUE(profile.SetQziPath("Sim"));
        ASSERT_EQ(DevicesInit(nullptr, profile.GetQziPath(), nullptr), 1);
        g_doc = DevicesGetList()->pEntries[0].pDocs[0];
        ASSERT_NE(g_doc, nullptr);
        _SDEVENTRY& entry = DevicesGetList()->pEntries[0];
        g_pixels = static_cast<const BYTE*>(entry.pfnDataProc(entry.nDeviceId, 0, 0));
        g_measured = &measured;
        DevicesSetListenProc(&Listen);
        ASSERT_TRUE(acquisition.FindAndAttach("Sim", "Acquisition"));
        ASSERT_TRUE(frames.FindAndAttach("Sim", "Frames"));
        ASSERT_TRUE(limit.FindAndAttach("Sim", "Limit"));
        ASSERT_TRUE(rate.FindAndAttach("Sim", "Rate"));
    }
    void TearDown() override
    {
        DevicesSetListenProc(nullptr);
        DevicesExit();
        g_measured = nullptr;
        g_doc = nullptr;
    }
    bool WaitStopped() const
    {
        return lw::uitest::PumpUntil(
            [&] { return const_cast<CLongEnumParamRef&>(acquisition).GetValue() == 0; }, 20000);
    }

    Boxes boxes;
    Folders folders;
    Measured measured;
    CLongEnumParamRef acquisition;
    CLongRangeParamRef frames;
    CLongRangeParamRef limit;
    CDoubleRangeParamRef rate;
};

TEST_F(StreamTest, FiftyFramesStreamLineByLineAndTheMeanFollowsThem)
{
    EXPECT_EQ(g_doc->m_aSize[2], kWidth);
    EXPECT_EQ(g_doc->m_aSize[3], kHeight);
    rate.SetValue(500.0);
    limit.SetValue(50);
    ASSERT_EQ(acquisition.SetValue(1), 1u);
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(frames.GetValue(), 50);
    std::lock_guard<std::mutex> g(measured.lock);
    EXPECT_EQ(measured.lines, 50 * kHeight);
    ASSERT_EQ(measured.means.size(), 50u);
    for (int f = 0; f < 50; ++f)
        EXPECT_DOUBLE_EQ(measured.means[f], ExpectedMean(f)) << "frame " << f;
    EXPECT_NE(measured.means[0], measured.means[7]); // the pattern moves
}

TEST_F(StreamTest, NewLinesInvalidateTheDocument)
{
    Invalidations seen;
    CBufRefItem item(&seen);
    item.Attach(g_doc);
    limit.SetValue(1);
    ASSERT_EQ(acquisition.SetValue(1), 1u);
    ASSERT_TRUE(WaitStopped());
    EXPECT_TRUE(lw::uitest::PumpUntil([&] { return seen.firstLines > 0 && seen.lastLines > 0; }));
    item.Detach();
}

TEST_F(StreamTest, StartStopAndSingle)
{
    rate.SetValue(200.0);
    ASSERT_EQ(acquisition.SetValue(2), 1u); // single
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(frames.GetValue(), 1);

    ASSERT_EQ(acquisition.SetValue(1), 1u); // endless
    EXPECT_EQ(acquisition.SetValue(1), 0u); // already running: nothing changes
    ASSERT_TRUE(lw::uitest::PumpUntil([&] { return frames.GetValue() >= 4; }));
    EXPECT_EQ(acquisition.SetValue(0), 1u);
    LONG stoppedAt = frames.GetValue();
    // A stopped stream shows only as frames that do not come: ten periods are given.
    lw::uitest::PumpFor(50);
    EXPECT_EQ(frames.GetValue(), stoppedAt);
    EXPECT_EQ(acquisition.GetValue(), 0);
    EXPECT_EQ(acquisition.SetValue(0), 0u);
}

TEST_F(StreamTest, StoppingTheDevicesEndsTheStream)
{
    rate.SetValue(200.0);
    ASSERT_EQ(acquisition.SetValue(1), 1u);
    ASSERT_TRUE(lw::uitest::PumpUntil([&] { return frames.GetValue() >= 2; }));
    DevicesStop();
    LONG stoppedAt = frames.GetValue();
    // A stopped stream shows only as frames that do not come: ten periods are given.
    lw::uitest::PumpFor(50);
    EXPECT_EQ(frames.GetValue(), stoppedAt);
}

} // namespace
