// The cropping area: the cropped document as a live window into the source, the box snapped to
// whole indices, invalidations passed range to range, the ends of both documents, the trackers'
// visibility, and its page.

#include "AnnotationTestUtil.h"
#include "TemplateTestUtil.h"

#include "CroppingArea.h"
#include "DocBlock.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "PumpUntil.h"
#include "SaveFormat.h"

#include "mfc/CWinApp.h"
#include "mfc/winkeys.h"

#include <string>
#include <vector>

namespace
{

// An observer that keeps the ranges a document announces.
struct RangeProbe : CCompilation {
    std::vector<CIndexRange> ranges;
    CBufRefItem item{this, 7};
    void OnInvalidateView(void*, CLumwiseDoc*, CIndexRange& range) override { ranges.push_back(range); }
};

std::string Text(const CIndexRange& r, int axes)
{
    std::string s;
    for (int a = 1; a < axes; ++a)
        s += std::to_string(r.m_begin[a]) + "-" + std::to_string(r.m_end[a]) + " ";
    return s;
}

class CroppingAreaTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzCropping"};
    lw::test::TemplateWorkbench workbench;
    CLumwiseDoc* source = nullptr;

    void SetUp() override
    {
        workbench.Open(app, RUNTIME_CLASS(CLumwiseView), 1200, 900);
        source = Make("cells", {8, 1, 40, 30, 4});
        ASSERT_NE(source, nullptr);
    }
    void TearDown() override
    {
        // Nothing of these documents is saved.
        CSaveAll::m_bSaveNone = TRUE;
        workbench.Close(app);
        CSaveAll::m_bSaveNone = FALSE;
    }
    static CLumwiseDoc* Make(const char* name, std::vector<int> sizes)
    {
        int s[6] = {1, 1, 1, 1, 1, 1};
        for (size_t i = 0; i < sizes.size(); ++i)
            s[i] = sizes[i];
        CLumwiseDoc* doc =
            IdsDocCreateDocument(name, ptByte, int(sizes.size()), s, nullptr, nullptr, 0, 0, 1, nullptr);
        if (doc)
            lw::test::Fill(doc);
        return doc;
    }
    static CLumwiseView* ViewOf(CLumwiseDoc* doc) { return dynamic_cast<CLumwiseView*>(doc->GetFirstView()); }
    static int Pixel(CLumwiseDoc* doc, int x, int y, int z)
    {
        int64_t f[7] = {0, 0, x, y, z, 0, 0};
        int64_t c[7] = {0, 1, 1, 1, 1, 1, 1};
        lw::CDocBlock block(doc->m_pDataHolder, f, c, false);
        return block.Data() ? *block.Data() : -1;
    }
    static bool IsOpen(CLumwiseDoc* doc)
    {
        CIdsDocTemplate* tmpl = IdsDocGetTemplate();
        for (POSITION pos = tmpl->GetFirstDocPosition(); pos;)
            if (tmpl->GetNextDoc(pos) == doc)
                return true;
        return false;
    }
    static bool HasTrackers(CLumwiseView* view)
    {
        CSemLock lock(view->m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = view->m_trackers.GetHeadPosition(); pos;)
            if (dynamic_cast<CRoiTracker*>(view->m_trackers.GetNext(pos)))
                return true;
        return false;
    }
    // A cropping area with the box given in indices (first, count) on x, y and z.
    CRoi* Crop(int x, int w, int y, int h, int z, int d) const
    {
        auto* roi = new CRoi(source, ViewOf(source), nullptr, 0);
        const int n[3] = {source->m_aSize[2], source->m_aSize[3], source->m_aSize[4]};
        const int f[3] = {x, y, z}, c[3] = {w, h, d};
        for (int i = 0; i < 3; ++i) {
            roi->m_dStart[i + 2] = double(f[i]) / n[i];
            roi->m_dEnd[i + 2] = double(f[i] + c[i]) / n[i];
        }
        roi->ApplyRanges();
        return roi;
    }
};

TEST_F(CroppingAreaTest, TheCroppedDocumentIsALiveWindowIntoTheSource)
{
    CRoi* roi = Crop(10, 20, 5, 10, 1, 2);
    CLumwiseDoc* cropped = roi->Cropped();
    ASSERT_NE(cropped, nullptr);
    EXPECT_EQ(cropped->GetTitle(), "Cropped cells 1");
    EXPECT_EQ(cropped->m_aSize[2], 20);
    EXPECT_EQ(cropped->m_aSize[3], 10);
    EXPECT_EQ(cropped->m_aSize[4], 2);
    EXPECT_EQ(cropped->m_pBufferOwner, source);
    for (auto [x, y, z] : {std::tuple{0, 0, 0}, {19, 9, 1}, {3, 4, 1}})
        EXPECT_EQ(Pixel(cropped, x, y, z), Pixel(source, x + 10, y + 5, z + 1)) << x << "," << y << "," << z;
    // Written into the source, seen in the window: no copy.
    {
        int64_t f[7] = {0, 0, 12, 7, 1, 0, 0};
        int64_t c[7] = {0, 1, 1, 1, 1, 1, 1};
        lw::CDocBlock block(source->m_pDataHolder, f, c, true);
        ASSERT_NE(block.Data(), nullptr);
        *block.Data() = 201;
    }
    EXPECT_EQ(Pixel(cropped, 2, 2, 0), 201);
    // The calibration follows the box.
    source->m_dScale[2] = 80; // 2 units per pixel
    source->m_dOrigin[2] = 100;
    roi->ApplyRanges();
    EXPECT_DOUBLE_EQ(cropped->m_dOrigin[2], 120);
    EXPECT_DOUBLE_EQ(cropped->m_dScale[2], 40);
    // A second one counts its title up; after the first closed, 1 is free again.
    CRoi* second = Crop(0, 4, 0, 4, 0, 1);
    EXPECT_EQ(second->Cropped()->GetTitle(), "Cropped cells 2");
    cropped->OnCloseDocument();
    CRoi* third = Crop(0, 4, 0, 4, 0, 1);
    EXPECT_EQ(third->Cropped()->GetTitle(), "Cropped cells 1");
}

// The cropped view keeps the frame of 256 x 256 pixels it is given: its automatic resize is off,
// as are the integral zoom and the ignored aspect.
TEST_F(CroppingAreaTest, TheCroppedViewKeepsItsFrameSize)
{
    CRoi* roi = Crop(10, 8, 5, 6, 1, 2);
    CLumwiseView* view = ViewOf(roi->Cropped());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->m_nWindowSizeFixed, 1);
    EXPECT_EQ(view->m_nIntZoom, 0);
    EXPECT_EQ(view->m_nIgnoreAspect, 0);
    lw::uitest::PumpUntil(lw::uitest::Settled());
    CFrameWnd* frame = view->GetParentFrame();
    ASSERT_NE(frame, nullptr);
    CRect rect;
    frame->GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), 256);
    EXPECT_EQ(rect.Height(), 256);
}

TEST_F(CroppingAreaTest, TheBoxIsSnappedToWholeIndices)
{
    struct Case {
        double start, end;
        int offset, size;
    } cases[] = {
        {0.25, 0.75, 10, 20}, {0.3, 0.3, 12, 1},                    // size 0 keeps one index
        {0.75, 0.25, 10, 20},                                       // start beyond the end: swapped
        {0.99, 1.5, 39, 1},   {-0.5, 0.1, 0, 4}, {1.0, 1.0, 39, 1}, // past the end: moved back
    };
    auto* roi = new CRoi(source, ViewOf(source), nullptr, 0);
    for (const Case& c : cases) {
        roi->m_dStart[2] = c.start;
        roi->m_dEnd[2] = c.end;
        roi->ApplyRanges();
        EXPECT_EQ(roi->m_offset[2], c.offset) << c.start << " " << c.end;
        EXPECT_EQ(roi->m_size[2], c.size) << c.start << " " << c.end;
        EXPECT_EQ(roi->Cropped()->m_aSize[2], c.size);
    }
    // An axis of size 1 is always offset 0, size 1.
    EXPECT_EQ(roi->m_offset[1], 0);
    EXPECT_EQ(roi->m_size[1], 1);
}

TEST_F(CroppingAreaTest, InvalidationsPassRangeToRange)
{
    CRoi* roi = Crop(10, 20, 5, 10, 1, 2);
    CLumwiseDoc* cropped = roi->Cropped();
    RangeProbe inCropped, inSource;
    inCropped.item.Attach(cropped);
    inSource.item.Attach(source);
    auto lines = [&](int y0, int y1, int z) {
        CIndexRange r;
        for (int a = 0; a < 6; ++a) {
            r.m_begin[a] = 0;
            r.m_end[a] = source->m_aSize[a];
        }
        r.m_begin[3] = y0;
        r.m_end[3] = y1;
        r.m_begin[4] = z;
        r.m_end[4] = z + 1;
        return r;
    };
    struct Case {
        int y0, y1, z;
        const char* expected; // axes 1.. of the cropped document's range, "" for none
    } cases[] = {
        {7, 8, 1, "0-1 0-20 2-3 0-1 "}, // one line inside
        {0, 3, 1, ""},                  // above the box
        {3, 8, 2, "0-1 0-20 0-3 1-2 "}, // across its top
        {20, 30, 1, ""},                // below
        {3, 30, 0, ""},                 // a frame before the box
    };
    for (const Case& c : cases) {
        inCropped.ranges.clear();
        CIndexRange r = lines(c.y0, c.y1, c.z);
        source->OnInvalidate(&r, 0);
        if (*c.expected) {
            ASSERT_EQ(inCropped.ranges.size(), 1u) << c.y0;
            EXPECT_EQ(Text(inCropped.ranges[0], 5), c.expected) << c.y0;
        } else {
            EXPECT_TRUE(inCropped.ranges.empty()) << c.y0;
        }
    }
    // Written into the window: the same place of the source, and nothing comes back.
    inCropped.ranges.clear();
    inSource.ranges.clear();
    CIndexRange w;
    for (int a = 0; a < 6; ++a) {
        w.m_begin[a] = 0;
        w.m_end[a] = 1;
    }
    w.m_begin[2] = 2;
    w.m_end[2] = 4;
    w.m_begin[3] = 1;
    w.m_end[3] = 2;
    cropped->OnInvalidate(&w, 0);
    ASSERT_EQ(inSource.ranges.size(), 1u);
    EXPECT_EQ(Text(inSource.ranges[0], 5), "0-1 12-14 6-7 1-2 ");
    EXPECT_EQ(inCropped.ranges.size(), 1u); // its own announcement only
    inCropped.item.Detach();
    inSource.item.Detach();
}

TEST_F(CroppingAreaTest, ClosingEitherDocumentEndsIt)
{
    CLumwiseView* view = ViewOf(source);
    CRoi* roi = Crop(0, 8, 0, 8, 0, 1);
    CLumwiseDoc* cropped = roi->Cropped();
    EXPECT_TRUE(HasTrackers(view));
    cropped->OnCloseDocument();
    EXPECT_FALSE(HasTrackers(view));

    roi = Crop(0, 8, 0, 8, 0, 1);
    cropped = roi->Cropped();
    // The Delete key on its tracker closes the window; other keys are swallowed.
    const CRect before = roi->m_tracker[0].m_rect;
    EXPECT_TRUE(roi->m_tracker[0].OnViewKeyDown(VK_RIGHT, 1, 0));
    EXPECT_EQ(roi->m_tracker[0].m_rect, before);
    EXPECT_TRUE(IsOpen(cropped));
    EXPECT_TRUE(roi->m_tracker[0].OnViewKeyDown(VK_DELETE, 1, 0));
    EXPECT_FALSE(IsOpen(cropped));
    EXPECT_FALSE(HasTrackers(view));

    roi = Crop(0, 8, 0, 8, 0, 1);
    cropped = roi->Cropped();
    source->OnCloseDocument();
    EXPECT_FALSE(IsOpen(cropped));
    source = nullptr;
}

TEST_F(CroppingAreaTest, TrackersShowByDisplayModeAndSwitch)
{
    CRoi* roi = Crop(0, 8, 0, 8, 0, 1);
    CLumwiseView* view = ViewOf(source);
    struct Case {
        int mode, box;
        int xy, xz, zy;
    } cases[] = {
        {vpm2DImage, 1, 1, 0, 0},      {vpm3DOrthogonal, 1, 1, 1, 1}, {vpm2DChannelTiled, 1, 0, 0, 0},
        {vpm3DOrthogonal, 0, 0, 0, 0}, {vpm2DImage, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        roi->m_bBoundingBox = c.box;
        roi->OnMessage(&roi->m_srcItem, brmViewPortChanged, reinterpret_cast<UINT_PTR>(view), c.mode);
        EXPECT_EQ(roi->m_tracker[0].m_bVisible, c.xy) << c.mode << c.box;
        EXPECT_EQ(roi->m_tracker[1].m_bVisible, c.xz) << c.mode << c.box;
        EXPECT_EQ(roi->m_tracker[2].m_bVisible, c.zy) << c.mode << c.box;
    }
}

TEST_F(CroppingAreaTest, ThePageEditsTheBox)
{
    CRoi* roi = Crop(10, 20, 5, 10, 0, 4);
    CRoiPage& page = roi->m_page;
    struct Case {
        bool start;
        const char* typed;
        int offset, size;
    } cases[] = {
        {true, "0", 0, 20},     {true, "-4", 0, 20},   {true, "35", 20, 20}, // pulled back to fit
        {true, "6\r\n", 5, 20}, {false, "100", 5, 35},                       // the rest of the axis
        {false, "0", 5, 1},     {false, "x", 5, 1},    {false, "12", 5, 12},
    };
    for (const Case& c : cases) {
        if (c.start)
            page.ApplyStart(2, c.typed);
        else
            page.ApplySize(2, c.typed);
        EXPECT_EQ(roi->m_offset[2], c.offset) << c.typed;
        EXPECT_EQ(roi->m_size[2], c.size) << c.typed;
    }
    // The size arrows of x and y step by 16, rounded down to a multiple of 16.
    page.ApplySize(2, "20");
    page.StepSize(2, 1);
    EXPECT_EQ(roi->m_size[2], 32);
    page.ApplySize(2, "20");
    page.StepSize(2, -1);
    EXPECT_EQ(roi->m_size[2], 1);
    // The output name: not another open document's.
    page.ApplyOutputName("cells");
    EXPECT_EQ(roi->Cropped()->GetTitle(), "Cropped cells 1");
    page.ApplyOutputName("nuclei\r\n");
    EXPECT_EQ(roi->Cropped()->GetTitle(), "nuclei");

    // The page as a picture, in a sheet of its own.
    CPropertySheet sheet("Cropping Area");
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.Create(nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE));
    CString shown;
    page.GetDlgItemText(CRoiPage::kStartIds[1], shown);
    EXPECT_EQ(shown, "6");
    page.GetDlgItemText(CRoiPage::kSizeIds[1], shown);
    EXPECT_EQ(shown, "1");
    const std::string path = lw::test::PictureFile("cropping-page");
    EXPECT_TRUE(lw::ui::SaveWindowPng(sheet.m_hWnd, path.c_str())) << path;
    std::printf("picture of the page: %s\n", path.c_str());
    sheet.DestroyWindow();
}

TEST_F(CroppingAreaTest, TheSourceViewWithTheBoxAsAPicture)
{
    CLumwiseView* view = ViewOf(source);
    CRoi* roi = Crop(10, 20, 5, 10, 0, 1);
    view->TrackSetFocus(&roi->m_tracker[0], false);
    CRect client;
    view->GetClientRect(&client);
    lw::test::Picture picture(client.Width(), client.Height());
    view->OnDraw(&picture.dc);
    const std::string path = lw::test::PictureFile("cropping-area");
    EXPECT_TRUE(picture.SavePng(path)) << path;
    std::printf("picture of the view: %s\n", path.c_str());
    // The tracker stands on the snapped box.
    CIndex first(-1);
    first[2] = 10;
    first[3] = 5;
    POINT p{};
    view->m_pPort->IndexToPoint(p, first, 0.5);
    EXPECT_EQ(roi->m_tracker[0].m_rect.TopLeft(), CPoint(p));
}

} // namespace
