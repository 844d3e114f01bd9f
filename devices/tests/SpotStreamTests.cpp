// The simulated device streams into a document shown in a view of the image template, and a
// rectangle spot's mean, measured by the spots worker after every frame, follows the moving pattern.
#include "AnnRect.h"
#include "DevTestUtil.h"
#include "IdsDoc.h"
#include "LumwiseView.h"
#include "ParamRef.h"
#include "Rois.h"
#include "TemplateTestUtil.h"
#include "UiTestUtil.h"

#include <gtest/gtest.h>

using devtest::Boxes;
using devtest::Folders;

namespace
{

// Checks the chain from a simulated device's frame to a spot's result by computing the same
// rectangle mean directly from the pattern formula. The fixture installs document hooks and then
// starts the device framework, so the device's input document gets a frame and view. The test adds
// a rectangle to that view, requests single frames and recalculates after each. The bounds are
// half-open: for 10..30 by 5..15, frame 0 averages 87.5 and frame 1 averages 91.5; from frame 32
// some pixels wrap past 255.
double PatternMean(int frame, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += ((x + frame) * 4 + y) & 0xFF;
    return sum / ((x1 - x0) * (y1 - y0));
}

class SpotStreamTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        workbench.Open(app, RUNTIME_CLASS(CLumwiseView), 900, 700);
        lw::DeviceDocHooks hooks;
        hooks.createDocument = [](const char* name, int type, int dims, int* sizes, char** labels,
                                  void* data) {
            return IdsDocCreateDocument(name, type, dims, sizes, labels, data, 0, 0, 0, nullptr);
        };
        hooks.createFrame = [](CLumwiseDoc* doc) -> CFrameWnd* {
            return IdsDocGetTemplate()->CreateNewFrame(doc, nullptr);
        };
        hooks.initialUpdateFrame = [](CFrameWnd* frame, CLumwiseDoc* doc) {
            IdsDocGetTemplate()->InitialUpdateFrame(frame, doc, TRUE);
        };
        hooks.showImageInfo = [](CLumwiseDoc*) {};
        // The hooks must be in place before DevicesInit, because the device's document is created
        // through them and the test needs its view.
        lw::SetDeviceDocHooks(hooks);
        folders.WriteConfiguration("Sim", "DEVICE1=Sim,devsim,sim\n");
        CDevicesProfile profile;
        ASSERT_TRUE(profile.SetQziPath("Sim"));
        ASSERT_EQ(DevicesInit(nullptr, profile.GetQziPath(), nullptr), 1);
        doc = DevicesGetList()->pEntries[0].pDocs[0];
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override
    {
        DevicesExit();
        lw::SetDeviceDocHooks({});
        workbench.Close(app);
    }

    CWinApp app{"QzSpotStream"};
    lw::test::TemplateWorkbench workbench;
    Boxes boxes;
    Folders folders;
    CLumwiseDoc* doc = nullptr;
};

TEST_F(SpotStreamTest, ARectangleSpotsMeanFollowsFiftyFrames)
{
    auto* view = dynamic_cast<CLumwiseView*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    auto* spot = new CAnnRect(view, CPoint(1, 1), 9);
    // Indices 2 and 3 are x and y, and the ends are exclusive, so 20 by 10 pixels are averaged,
    // the same bounds as given to PatternMean.
    spot->m_range.m_begin[2] = 10;
    spot->m_range.m_begin[3] = 5;
    spot->m_range.m_end[2] = 30;
    spot->m_range.m_end[3] = 15;
    spot->AddToList(-1);
    CRois* rois = FindRois(doc);
    ASSERT_NE(rois, nullptr);
    rois->OnManualEnableAverage_(TRUE);

    CLongEnumParamRef acquisition;
    ASSERT_TRUE(acquisition.FindAndAttach("Sim", "Acquisition"));
    CDoubleRangeParamRef rate;
    ASSERT_TRUE(rate.FindAndAttach("Sim", "Rate"));
    rate.SetValue(2000.0);
    for (int frame = 0; frame < 50; ++frame) {
        // Mode 2 takes one frame and is accepted only when nothing runs, hence the wait for 0
        // before the next turn. The device's frame counter starts at 0, so it matches the loop
        // variable.
        ASSERT_EQ(acquisition.SetValue(2), 1u) << "frame " << frame;
        ASSERT_TRUE(lw::uitest::PumpUntil([&] { return acquisition.GetValue() == 0; }));
        rois->SetInvalid();
        ASSERT_TRUE(rois->WaitForDone(20000));
        ASSERT_TRUE(rois->m_bResultsReady);
        EXPECT_NEAR((*rois->m_Results[0])[0], PatternMean(frame, 10, 5, 30, 15), 1e-9) << "frame " << frame;
    }
}

} // namespace
