// The spot base and the rectangle spot on an offscreen view: construction, key moves and the
// zoom, names and numbers, hit tests, masks, the label, the spot limit and the recorded
// statements of drags made with the (simulated) mouse.

#include "ViewTestUtil.h"

#include "AnnEllipse.h"
#include "AnnPoint.h"
#include "AnnPolyLine.h"
#include "AnnPolygon.h"
#include "AnnRect.h"
#include "AnnotateTool.h"
#include "IdsDoc.h"
#include "InfoLine.h"
#include "MultipleSelect.h"
#include "RoisFwd.h"

#include "RecorderTestUtil.h"
#include "mfc/winkeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using lw::test::DocPtr;
using lw::test::MakeDoc;
using lw::test::Picture;
using lw::test::Recorder;
using lw::test::ViewWindow;

// A spots manager of the test: the list, numbered 1..n, and what the spots asked of it.
struct FakeRois {
    CLumwiseDoc* doc = nullptr;
    std::vector<CAnnRoi*> spots;
    int invalid = 0, changed = 0, holds = 0;
    int extraCount = 0; // spots that are counted without being listed
};
FakeRois* g_fake = nullptr;
FakeRois& Fake(CRois* rois)
{
    return *reinterpret_cast<FakeRois*>(rois);
}

struct ManagerHooks {
    RoisHooks saved;
    ManagerHooks()
    {
        RoisHooks h;
        h.create = [](CLumwiseDoc* doc) {
            g_fake->doc = doc;
            doc->m_pRois = reinterpret_cast<CRois*>(g_fake);
            return doc->m_pRois;
        };
        h.addRoi = [](CRois* rois, CAnnRoi* spot, int pos) {
            auto& list = Fake(rois).spots;
            if (pos < 0 || pos >= int(list.size()))
                pos = int(list.size());
            list.insert(list.begin() + pos, spot);
            for (size_t i = 0; i < list.size(); ++i)
                list[i]->SetIndex(int(i) + 1);
        };
        h.removeRoi = [](CRois* rois, CAnnRoi* spot) {
            auto& list = Fake(rois).spots;
            list.erase(std::remove(list.begin(), list.end(), spot), list.end());
            for (size_t i = 0; i < list.size(); ++i)
                list[i]->SetIndex(int(i) + 1);
        };
        h.getCount = [](CRois* rois) { return int(Fake(rois).spots.size()) + Fake(rois).extraCount; };
        h.findRoi = [](CRois* rois, const CAnnRoi* spot) {
            auto& list = Fake(rois).spots;
            auto it = std::find(list.begin(), list.end(), spot);
            return it == list.end() ? -1 : int(it - list.begin());
        };
        h.setInvalid = [](CRois* rois) { ++Fake(rois).invalid; };
        h.roiChanged = [](CRois* rois, const CAnnRoi*, long) { ++Fake(rois).changed; };
        h.setUniqueColorName = [](CRois*, CAnnRoi* spot, int) { spot->m_crColor = RGB(255, 255, 0); };
        h.setColor = [](CRois*, int, COLORREF, int, int) {};
        h.checkDoc = [](CRois*, int, int) {};
        h.onSetFocusRoi = [](CRois*, CAnnRoi*) {};
        h.stopDuringChange = [](CLumwiseDoc* doc, bool lock) {
            if (doc->m_pRois)
                Fake(doc->m_pRois).holds += lock ? 1 : 0;
        };
        saved = SetRoisHooks(h);
    }
    ~ManagerHooks() { SetRoisHooks(saved); }
};

class SpotTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_fake = &fake;
        doc = MakeDoc(ptByte, {8, 1, 64, 48});
        ASSERT_TRUE(doc);
        lw::test::Fill(doc.get());
        window = std::make_unique<ViewWindow>(doc.get(), 64, 48);
        view = window->view;
        ASSERT_TRUE(view);
        ASSERT_EQ(view->m_nPort, vpm2DImage);
        port = window->Port();
        ASSERT_TRUE(port);
        ASSERT_DOUBLE_EQ(port->m_dZoom, 1.0);
        CLumwiseView::m_strVBAStartSpot.Empty();
    }
    void TearDown() override
    {
        // The fake manager is no document's: it must never be taken for one.
        if (doc)
            doc->m_pRois = nullptr;
        window.reset();
        doc.reset();
        g_fake = nullptr;
        CAnnotateTool::m_nCurrentTool = ID_ANN_SELECT;
    }
    // The view point of a data index (its top-left corner).
    CPoint At(int x, int y) const
    {
        CIndex index(0);
        index[2] = x;
        index[3] = y;
        POINT p{};
        port->IndexToPoint(p, index, 0.0);
        return p;
    }
    void Post(UINT message, CPoint p, WPARAM flags = 0) const
    {
        ::PostMessageA(view->m_hWnd, message, flags, MAKELPARAM(p.x, p.y));
    }
    // A drag from one point to another with the left button, through the view's own messages.
    void Drag(CPoint from, CPoint to) const
    {
        Post(WM_MOUSEMOVE, to, MK_LBUTTON);
        Post(WM_LBUTTONUP, to);
        ::SendMessageA(view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    }
    void Key(UINT key) const { ::SendMessageA(view->m_hWnd, WM_KEYDOWN, key, 1); }
    void Paint() const
    {
        Picture picture(64, 48);
        window->Draw(picture);
    }
    static std::string Range(const CAnnRect* spot)
    {
        const CIndexRange& r = spot->m_range;
        return std::to_string(r.m_begin[2]) + "," + std::to_string(r.m_begin[3]) + " " +
               std::to_string(r.m_end[2]) + "," + std::to_string(r.m_end[3]);
    }

    ManagerHooks hooks;
    FakeRois fake;
    DocPtr doc;
    std::unique_ptr<ViewWindow> window;
    CLumwiseView* view = nullptr;
    CView2DPort* port = nullptr;
};

TEST_F(SpotTest, ARectangleCoversAtLeastOnePixel)
{
    auto* spot = new CAnnRect(view, At(5, 6), 9);
    EXPECT_EQ(Range(spot), "5,6 15,16"); // 10 view pixels at zoom 1
    EXPECT_STREQ(spot->GetTypeName(), "AnnRect");
    EXPECT_EQ(spot->m_nStyle & (LwTracker::solidLine | LwTracker::resizeInside | LwTracker::whiteLine), 0u);
    EXPECT_NE(spot->m_nStyle & LwTracker::resizeOutside, 0u);
    EXPECT_EQ(spot->m_crColor, 0xFFFFFFFFu); // no manager yet: no colour
    delete spot;

    port->m_dZoom = 16.0; // 10 view pixels fall inside one data pixel
    spot = new CAnnRect(view, At(3, 2) + CPoint(2, 2), 9);
    EXPECT_EQ(Range(spot), "3,2 4,3");
    EXPECT_TRUE(spot->m_rect.EqualRect(CRect(At(3, 2), At(4, 3))));
    delete spot;
    EXPECT_TRUE(view->m_trackers.IsEmpty());
}

TEST_F(SpotTest, KeyMovesFollowTheZoomAndTheAxisOrder)
{
    struct Case {
        double zoom;
        int step;
    } cases[] = {{0.25, 4}, {0.3, 3}, {1.0, 1}, {2.0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        port->m_dZoom = c.zoom;
        CSize delta(1, -1);
        CAnnRect spot(view, At(1, 1), 9);
        spot.AdjustMoveForZoomFactor(delta);
        EXPECT_EQ(delta, CSize(c.step, -c.step));
    }
    port->m_dZoom = 1.0;
    auto* spot = new CAnnRect(view, At(10, 10), 9);
    view->TrackSetFocus(spot, false);
    Key(VK_RIGHT);
    Key(VK_DOWN);
    EXPECT_EQ(Range(spot), "11,11 21,21");
    // With y shown horizontally a move to the right changes y.
    int order[6] = {0, 1, 3, 2, 4, 5};
    view->m_aAxisOrder[2] = 3;
    view->m_aAxisOrder[3] = 2;
    spot->Move(CSize(1, 0), false);
    EXPECT_EQ(Range(spot), "11,12 21,22");
    (void)order;
    view->m_aAxisOrder[2] = 2;
    view->m_aAxisOrder[3] = 3;
    // Delete without a repeat count records nothing and removes the spot.
    Recorder recorder;
    spot->OnViewKeyDown(VK_DELETE, 0, 0);
    EXPECT_TRUE(view->m_trackers.IsEmpty());
    EXPECT_TRUE(recorder.Lines().empty());
}

TEST_F(SpotTest, NamesFollowNumbersUntilGivenOwnOnes)
{
    auto* a = new CAnnRect(view, At(1, 1), 9);
    a->AddToList(-1);
    auto* b = new CAnnRect(view, At(20, 1), 9);
    auto* c = new CAnnRect(view, At(40, 1), 9);
    for (CAnnRect* s : {b, c})
        s->AddToList(-1);
    EXPECT_EQ(doc->m_pRois, reinterpret_cast<CRois*>(&fake));
    EXPECT_EQ(a->m_strName, "1");
    EXPECT_EQ(c->m_strName, "3");
    EXPECT_EQ(c->m_crColor, RGB(255, 255, 0)); // the manager's colour for later spots
    b->SetName("my\tspot");
    EXPECT_EQ(b->m_strName, "my spot");
    delete a; // the others move up
    EXPECT_EQ(b->m_nIndex, 1);
    EXPECT_EQ(b->m_strName, "my spot");
    EXPECT_EQ(c->m_nIndex, 2);
    EXPECT_EQ(c->m_strName, "2");
    c->m_nIndex = 7;
    c->SetName("");
    EXPECT_EQ(c->m_strName, "7");
    EXPECT_EQ(c->GetLabelText(), " 7 ");
    // The view numbers trackers per type name.
    EXPECT_EQ(b->m_nNumber, 2);
    EXPECT_EQ(c->m_nNumber, 3);
    auto* d = new CAnnRect(view, At(1, 30), 9);
    EXPECT_EQ(d->m_nNumber, 4);
    delete d;
    delete b;
    delete c;
    doc->m_pRois = nullptr;
}

TEST_F(SpotTest, HitTests)
{
    auto* spot = new CAnnRect(view, At(20, 20), 9);
    Paint();
    const CRect r = spot->m_rect;
    EXPECT_EQ(spot->OnHitTestBorder(CPoint(r.left - 1, r.top + 5)), LwTracker::hitLeft);
    EXPECT_EQ(spot->OnHitTestBorder(CPoint(r.left - 2, r.top + 5)), -1);
    EXPECT_EQ(spot->OnHitTestArea(CPoint(r.left, r.top)), LwTracker::hitMiddle);
    EXPECT_EQ(spot->OnHitTestArea(CPoint(r.right, r.top)), -1);
    // Handles sit outside and are hit whether the spot is selected or not.
    EXPECT_FALSE(spot->m_bSelected);
    EXPECT_EQ(spot->OnHitTest(CPoint(r.right, r.top - 1)), LwTracker::hitTopRight);
    EXPECT_EQ(spot->OnHitTest(r.BottomRight()), LwTracker::hitMiddle); // the label grabs the spot
    EXPECT_EQ(spot->OnHitTest(CPoint(r.left - 1, r.top - 1)), LwTracker::hitTopLeft);
    EXPECT_EQ(spot->OnSelTest(CPoint(r.left - 1, r.top + 5)), LwTracker::hitLeft);
    // Not hit in a view that does not show x and y.
    view->m_aAxisOrder[3] = 4;
    EXPECT_EQ(spot->OnHitTest(CPoint(r.left + 2, r.top + 2)), -1);
    view->m_aAxisOrder[3] = 3;
    delete spot;
}

TEST_F(SpotTest, MasksRunThroughTheOutermostOrTheFarPixels)
{
    auto* spot = new CAnnRect(view, At(0, 0), 9);
    ASSERT_EQ(Range(spot), "0,0 10,10");
    spot->m_nBleachMode = 1;
    spot->m_nBorderWidth = 1;
    for (bool second : {false, true}) {
        Picture mask(16, 16);
        mask.dc.FillSolidRect(CRect(0, 0, 16, 16), RGB(0, 0, 0));
        if (second)
            spot->DrawMask2(&mask.dc);
        else
            spot->DrawMask(&mask.dc);
        const int far = second ? 10 : 9;
        EXPECT_EQ(mask.At(far, 5), 0xFFFFFFu) << second;
        EXPECT_EQ(mask.At(second ? 9 : 10, 5), 0u) << second;
        EXPECT_EQ(mask.At(0, 5), 0xFFFFFFu) << second;
    }
    delete spot;
}

TEST_F(SpotTest, TheLabelStaysInsideThePane)
{
    auto* spot = new CAnnRect(view, At(0, 0), 9);
    spot->m_strName = "a label";
    Picture picture(64, 48);
    const CRect pane(0, 0, 64, 48);
    spot->DrawLabel(&picture.dc, CPoint(60, 46), pane);
    EXPECT_LE(spot->m_rectLabel.right, pane.right);
    EXPECT_LE(spot->m_rectLabel.bottom, pane.bottom);
    spot->m_strName = "a label far wider than the pane itself";
    spot->DrawLabel(&picture.dc, CPoint(60, 46), pane);
    EXPECT_EQ(spot->m_rectLabel.left, pane.left);
    delete spot;
}

TEST_F(SpotTest, TheSpotLimit)
{
    EXPECT_TRUE(CheckSpotCountLimit(view, true)); // no manager yet
    auto* spot = new CAnnRect(view, At(1, 1), 9);
    spot->AddToList(-1);
    fake.extraCount = g_iSpotCountLimit - 1;
    lw::test::Boxes boxes;
    EXPECT_FALSE(CheckSpotCountLimit(view, false));
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_FALSE(CheckSpotCountLimit(view, true));
    EXPECT_TRUE(boxes.Saw("The maximum number 200 of spots is reached."));
    // The tool makes nothing then.
    CAnnotateTool::m_nCurrentTool = ID_ANN_RECT_SPOT;
    CAnnotateTool::OnViewLButtonDown(view, MK_LBUTTON, At(30, 30));
    EXPECT_EQ(view->m_trackers.GetCount(), 1);
    fake.extraCount = 0;
    delete spot;
    doc->m_pRois = nullptr;
}

TEST_F(SpotTest, SameRangeInAnotherViewComparesTheSame)
{
    ViewWindow other(doc.get(), 64, 48);
    auto* a = new CAnnRect(view, At(4, 4), 9);
    auto* b = new CAnnRect(other.view, At(4, 4), 9);
    EXPECT_TRUE(a->AnnotationTypeAndPositionSameAs(b));
    b->Move(CSize(1, 0), false);
    EXPECT_FALSE(a->AnnotationTypeAndPositionSameAs(b));
    EXPECT_FALSE(a->AnnotationTypeAndPositionSameAs(nullptr));
    delete a;
    delete b;
}

TEST_F(SpotTest, DragsWithTheMouseRecordTheirStatements)
{
    Recorder recorder;
    CAnnotateTool::m_nCurrentTool = ID_ANN_RECT_SPOT;
    // Created: dragged from the new spot's bottom-right corner beyond the image's right edge.
    Post(WM_MOUSEMOVE, At(30, 25), MK_LBUTTON);
    Post(WM_MOUSEMOVE, At(90, 25), MK_LBUTTON);
    Post(WM_LBUTTONUP, At(90, 25));
    ::SendMessageA(view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(At(10, 5).x, At(10, 5).y));
    ASSERT_EQ(view->m_trackers.GetCount(), 1);
    auto* spot = dynamic_cast<CAnnRect*>(view->m_trackers.GetHead());
    ASSERT_TRUE(spot);
    EXPECT_EQ(Range(spot), "10,5 64,25"); // stopped at the image edge
    EXPECT_TRUE(spot->m_bSelected);
    EXPECT_EQ(fake.spots.size(), 1u); // joined the manager
    EXPECT_EQ(CAnnotateTool::m_nCurrentTool, ID_ANN_RECT_SPOT);
    EXPECT_EQ(recorder.Lines(),
              std::vector<std::string>{"DataDocuments.ActiveView.NewSpot(vkRectangle,38,16).Resize 54,20\r"});
    recorder.Clear();

    // Moved by its middle with the selection pointer (the rectangle tool would start a new spot).
    CAnnotateTool::m_nCurrentTool = ID_ANN_SELECT;
    Paint();
    Drag(At(20, 10), At(17, 14));
    EXPECT_EQ(Range(spot), "7,9 61,29");
    EXPECT_EQ(CAnnotateTool::m_nCurrentTool, ID_ANN_SELECT);
    EXPECT_EQ(recorder.Lines(),
              std::vector<std::string>{"DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Move -3,4\r"});
    recorder.Clear();

    // The top-right handle one pixel right: the centre stays, only the size is recorded.
    Paint();
    const CRect r = spot->m_rect;
    Drag(CPoint(r.right, r.top - 1), CPoint(r.right + 1, r.top - 1));
    EXPECT_EQ(Range(spot), "7,9 62,29");
    EXPECT_EQ(recorder.Lines(),
              std::vector<std::string>{"DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Resize 55,20\r"});
    recorder.Clear();

    // Escape cancels a drag; the spot stays where it was and nothing is recorded.
    Paint();
    Post(WM_MOUSEMOVE, At(30, 30), MK_LBUTTON);
    ::PostMessageA(view->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1);
    ::SendMessageA(view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(At(20, 15).x, At(20, 15).y));
    EXPECT_EQ(Range(spot), "7,9 62,29");
    EXPECT_TRUE(recorder.Lines().empty());
    // Swallow what the cancelled drag left in the queue.
    lw::test::PumpUntil(lw::test::Settled());
    recorder.Clear();

    // Keys: one statement per press.
    Key(VK_LEFT);
    Key(VK_UP);
    EXPECT_EQ(Range(spot), "6,8 61,28");
    EXPECT_EQ(recorder.Lines(),
              (std::vector<std::string>{"DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Move -1,0\r",
                                        "DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Move 0,-1\r"}));
    recorder.Clear();

    // Not recording: nothing.
    g_pRecorder->SetRecordingState(0);
    Key(VK_RIGHT);
    EXPECT_TRUE(recorder.Lines().empty());
    g_pRecorder->SetRecordingState(1);

    // Delete with a repeat count records its statement.
    Key(VK_DELETE);
    EXPECT_TRUE(view->m_trackers.IsEmpty());
    EXPECT_TRUE(fake.spots.empty());
    EXPECT_EQ(recorder.Lines(),
              std::vector<std::string>{"DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Delete\r"});
    doc->m_pRois = nullptr;
}

TEST_F(SpotTest, AClickFocusesAndActivatesASpotAndTheToolBarDeletesTheSelection)
{
    auto* a = new CAnnRect(view, At(4, 4), 9);
    auto* b = new CAnnRect(view, At(44, 32), 9);
    a->AddToList(-1);
    b->AddToList(-1);
    Paint();
    Recorder recorder;
    // A click without a drag on the second spot: focused, its activation recorded, not moved.
    Drag(At(46, 34), At(46, 34));
    EXPECT_TRUE(b->m_bSelected);
    EXPECT_FALSE(a->m_bSelected);
    EXPECT_EQ(view->m_pLastTracker, b);
    EXPECT_EQ(recorder.Lines(),
              std::vector<std::string>{"\tDataDocuments.ActiveDataDocument.Spots(2).Activate\r"});
    recorder.Clear();
    // Delete selected (the tool bar's command 32817) on the active view.
    lw::LumcoreViewHooks views = lw::GetLumcoreViewHooks();
    const lw::LumcoreViewHooks saved = views;
    static CView* active = nullptr;
    active = view;
    views.activeView = [] { return active; };
    lw::SetLumcoreViewHooks(views);
    CAnnotateTool::OnDeleteSelected();
    lw::SetLumcoreViewHooks(saved);
    ASSERT_EQ(view->m_trackers.GetCount(), 1);
    EXPECT_EQ(view->m_trackers.GetHead(), a);
    EXPECT_EQ(a->m_nIndex, 1);
    // The selection's statement, which deletes what is selected when replayed.
    EXPECT_EQ(recorder.Lines(), std::vector<std::string>{"DataDocuments.ActiveView.SelectedSpots.Delete\r"});
    delete a;
    doc->m_pRois = nullptr;
}

TEST_F(SpotTest, AViewWithRectangleSpotsAsAPicture)
{
    window->Resize(256, 192);
    port = window->Port();
    port->SetZoom(-1, 0);
    auto* a = new CAnnRect(view, At(4, 4), 9);
    auto* b = new CAnnRect(view, At(30, 20), 9);
    a->AddToList(-1);
    b->AddToList(-1);
    b->m_range.m_end[2] = 60;
    b->m_range.m_end[3] = 44;
    a->m_crColor = RGB(0, 255, 0);
    view->TrackSetFocus(b, false);
    CRect client;
    view->GetClientRect(&client);
    Picture picture(client.Width(), client.Height());
    window->Draw(picture);
    const char* dump = std::getenv("QZ_UI_DUMP");
    const std::filesystem::path folder = dump && *dump ? dump : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "rect-spots.png").string();
    EXPECT_TRUE(picture.SavePng(path)) << path;
    std::printf("picture of the view: %s\n", path.c_str());
    // The outline in the spot's colour on the spot's first pixel.
    const CPoint p = At(4, 4);
    EXPECT_EQ(picture.At(p.x, p.y + 2), 0x00FF00u);
    delete a;
    delete b;
    doc->m_pRois = nullptr;
}

TEST_F(SpotTest, TheToolsPlacePolygonsPolyLinesEllipsesAndPoints)
{
    Recorder recorder;
    CAnnotateTool::m_nCurrentTool = ID_ANN_POLYGON_SPOT;
    // Corners by clicks; a click within 4 pixels of the first closes the polygon.
    Post(WM_MOUSEMOVE, At(30, 10));
    Post(WM_LBUTTONDOWN, At(30, 10));
    Post(WM_MOUSEMOVE, At(20, 30));
    Post(WM_LBUTTONDOWN, At(20, 30));
    Post(WM_MOUSEMOVE, At(11, 11));
    Post(WM_LBUTTONDOWN, At(11, 11));
    ::SendMessageA(view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(At(10, 10).x, At(10, 10).y));
    lw::test::PumpUntil(lw::test::Settled());
    ASSERT_EQ(fake.spots.size(), 1u);
    auto* polygon = dynamic_cast<CAnnPolygon*>(fake.spots[0]);
    ASSERT_TRUE(polygon);
    ASSERT_EQ(polygon->m_aIndex.size(), 4u);
    EXPECT_EQ(polygon->m_aIndex[3][2], 10);
    EXPECT_EQ(polygon->m_aIndex[2][3], 30);
    const std::vector<std::string> lines = recorder.Lines();
    ASSERT_EQ(lines.size(), 1u + 1u + 8u + 1u);
    EXPECT_EQ(lines[0], "DataDocuments.ActiveView.NewSpot vkPolygon, 0 ,0\r");
    EXPECT_EQ(lines[1].rfind("Dim corners_", 0), 0u) << lines[1];
    EXPECT_NE(lines.back().find(".ActiveSpot.Polygon = corners_"), std::string::npos);
    recorder.Clear();

    // Escape while placing leaves no spot.
    CAnnotateTool::m_nCurrentTool = ID_ANN_POLYLINE_SPOT;
    Post(WM_MOUSEMOVE, At(40, 40));
    ::PostMessageA(view->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1);
    ::SendMessageA(view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(At(50, 40).x, At(50, 40).y));
    lw::test::PumpUntil(lw::test::Settled());
    EXPECT_EQ(fake.spots.size(), 1u);
    EXPECT_EQ(view->m_trackers.GetCount(), 1);
    recorder.Clear();

    // A poly-line ends with a double click and takes the width last applied.
    CAnnPolyLine::g_nPolyLineWidth = 3;
    Post(WM_MOUSEMOVE, At(60, 40));
    Post(WM_LBUTTONDOWN, At(60, 40));
    Post(WM_LBUTTONDBLCLK, At(60, 40));
    ::SendMessageA(view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(At(40, 40).x, At(40, 40).y));
    lw::test::PumpUntil(lw::test::Settled());
    CAnnPolyLine::g_nPolyLineWidth = 5;
    ASSERT_EQ(fake.spots.size(), 2u);
    auto* line = dynamic_cast<CAnnPolyLine*>(fake.spots[1]);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->m_aIndex.size(), 2u);
    EXPECT_EQ(line->m_nBorderWidth, 3);
    recorder.Clear();

    // The ellipse is dragged at once from 10 pixels beyond the click, on the end of its first
    // axis (pi/4 from the centre): dropped straight below the centre, it points down, 20 long.
    CAnnotateTool::m_nCurrentTool = ID_ANN_ELLIPSE_SPOT;
    Post(WM_MOUSEMOVE, At(45, 27), MK_LBUTTON);
    Post(WM_LBUTTONUP, At(45, 27));
    ::SendMessageA(view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(At(40, 2).x, At(40, 2).y));
    lw::test::PumpUntil(lw::test::Settled());
    ASSERT_EQ(fake.spots.size(), 3u);
    auto* ellipse = dynamic_cast<CAnnEllipse*>(fake.spots[2]);
    ASSERT_TRUE(ellipse);
    EXPECT_EQ(ellipse->m_aPosition[0][2], 45);
    EXPECT_EQ(ellipse->m_aPosition[0][3], 7);
    EXPECT_EQ(ellipse->m_aPosition[1][2], 45);
    EXPECT_EQ(ellipse->m_aPosition[1][3], 27);
    EXPECT_EQ(recorder.Lines(),
              (std::vector<std::string>{"DataDocuments.ActiveView.NewSpot vkEllipse,46,8\r",
                                        "DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Resize 40,20\r",
                                        "DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Angle = 90\r"}));
    recorder.Clear();

    // A point: one click, one pixel.
    CAnnotateTool::m_nCurrentTool = ID_ANN_POINT_SPOT;
    Post(WM_LBUTTONUP, At(60, 2));
    ::SendMessageA(view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(At(60, 2).x, At(60, 2).y));
    ASSERT_EQ(fake.spots.size(), 4u);
    auto* point = dynamic_cast<CAnnPoint*>(fake.spots[3]);
    ASSERT_TRUE(point);
    EXPECT_EQ(point->m_range.m_begin[2], 60);
    EXPECT_EQ(point->m_range.m_end[3], 3);

    // Every shape in a picture.
    window->Resize(256, 192);
    port = window->Port();
    port->SetZoom(-1, 0);
    ellipse->m_crColor = RGB(255, 0, 255);
    line->m_crColor = RGB(0, 255, 255);
    polygon->m_crColor = RGB(0, 255, 0);
    view->TrackSetFocus(polygon, false);
    CRect client;
    view->GetClientRect(&client);
    Picture picture(client.Width(), client.Height());
    window->Draw(picture);
    const char* dump = std::getenv("QZ_UI_DUMP");
    const std::filesystem::path folder = dump && *dump ? dump : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "spot-shapes.png").string();
    EXPECT_TRUE(picture.SavePng(path)) << path;
    std::printf("picture of the shapes: %s\n", path.c_str());
    for (LwTracker* t : std::vector<LwTracker*>(fake.spots.begin(), fake.spots.end()))
        delete t;
    doc->m_pRois = nullptr;
    CAnnotateTool::m_nCurrentTool = ID_ANN_SELECT;
}

TEST_F(SpotTest, SeveralSelectedSpotsMoveDragCloneAndDeleteTogether)
{
    auto* a = new CAnnRect(view, At(4, 4), 9);
    auto* b = new CAnnPoint(view, At(30, 20), 9);
    a->AddToList(-1);
    b->AddToList(-1);
    CMultipleSelect& select = view->m_multiSelect;
    select.MultiTrackSetFocus(a, false);
    select.MultiTrackSetFocus(b, false);
    EXPECT_EQ(select.GetSelectedSpotsCount(), 2);
    // Another kind of tracker goes alone; a spot then leaves it.
    auto* note = new CAnnotation(view, "Text", CPoint(50, 40), 9);
    select.MultiTrackSetFocus(note, false);
    EXPECT_EQ(select.GetSelectedSpotsCount(), 0);
    EXPECT_TRUE(note->IsSelected());
    select.MultiTrackSetFocus(a, false);
    select.MultiTrackSetFocus(b, false);
    EXPECT_FALSE(note->IsSelected());
    delete note;
    // Toggling a selected spot leaves the other.
    select.MultiTrackSetFocus(b, false);
    EXPECT_EQ(select.GetSelectedSpotsCount(), 1);
    select.MultiTrackSetFocus(b, false);

    Recorder recorder;
    Key(VK_RIGHT);
    EXPECT_EQ(Range(a), "5,4 15,14");
    EXPECT_EQ(b->m_range.m_begin[2], 31);
    EXPECT_EQ(recorder.Lines().back(), "DataDocuments.ActiveView.SelectedSpots.Move 1,0\r");
    recorder.Clear();

    // A drag on one of them moves both by the drop's data offset.
    Paint();
    Drag(At(8, 8), At(11, 13));
    EXPECT_EQ(Range(a), "8,9 18,19");
    EXPECT_EQ(b->m_range.m_begin[2], 34);
    EXPECT_EQ(b->m_range.m_begin[3], 25);
    EXPECT_EQ(recorder.Lines().back(), "DataDocuments.ActiveView.SelectedSpots.Move 3,5\r");
    recorder.Clear();

    // Clones lie 10 data pixels away and are the selection afterwards.
    ASSERT_EQ(select.CloneSelectedSpots(false, false), 1);
    ASSERT_EQ(fake.spots.size(), 4u);
    EXPECT_FALSE(a->IsSelected());
    auto* clone = dynamic_cast<CAnnRect*>(fake.spots[2]);
    ASSERT_TRUE(clone);
    EXPECT_EQ(Range(clone), "18,19 28,29");
    EXPECT_EQ(select.GetSelectedSpotsCount(), 2);

    // Delete removes the selected ones only.
    Key(VK_DELETE);
    EXPECT_EQ(fake.spots.size(), 2u);
    EXPECT_EQ(view->m_trackers.GetCount(), 2);
    EXPECT_EQ(select.DeleteAllSpots(false), 1);
    EXPECT_TRUE(view->m_trackers.IsEmpty());
    doc->m_pRois = nullptr;
}

// Over a handle of a spot the pointer shows the resize that a press starts; with several spots
// selected a press there drags them all, and the pointer shows the move.
TEST_F(SpotTest, OverSeveralSelectedSpotsThePointerShowsTheGroupMove)
{
    LoadViewCursors();
    ASSERT_NE(g_ahViewCursors[LwTracker::hitTopRight], nullptr);
    ASSERT_NE(g_ahViewCursors[LwTracker::hitMiddle], g_ahViewCursors[LwTracker::hitTopRight]);
    auto* a = new CAnnRect(view, At(4, 4), 9);
    auto* b = new CAnnRect(view, At(30, 20), 9);
    a->AddToList(-1);
    b->AddToList(-1);
    Paint();
    CRect handle;
    a->GetHandleRect(LwTracker::hitTopRight, &handle);
    ASSERT_EQ(a->OnHitTest(handle.CenterPoint()), LwTracker::hitTopRight);
    CPoint screen = handle.CenterPoint();
    view->ClientToScreen(&screen);
    ::SetCursorPos(screen.x, screen.y);
    auto cursorThere = [&] {
        ::SetCursor(nullptr);
        ::SendMessageA(view->m_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(view->m_hWnd),
                       MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        return ::GetCursor();
    };
    CMultipleSelect& select = view->m_multiSelect;
    select.MultiTrackSetFocus(a, false);
    EXPECT_EQ(cursorThere(), g_ahViewCursors[LwTracker::hitTopRight]);
    select.MultiTrackSetFocus(b, false);
    ASSERT_EQ(select.GetSelectedSpotsCount(), 2);
    EXPECT_EQ(cursorThere(), g_ahViewCursors[LwTracker::hitMiddle]);
    EXPECT_EQ(select.DeleteAllSpots(false), 1);
    doc->m_pRois = nullptr;
}

TEST_F(SpotTest, TheLassoSelectsTheSpotsInsideItsBand)
{
    auto* a = new CAnnRect(view, At(4, 4), 9);
    auto* b = new CAnnPoint(view, At(20, 10), 9);
    auto* c = new CAnnPoint(view, At(50, 40), 9);
    for (CAnnRoi* s : std::vector<CAnnRoi*>{a, b, c})
        s->AddToList(-1);
    Paint();
    CAnnotateTool::m_nCurrentTool = ID_ANN_LASSO;
    Recorder recorder;
    Drag(At(2, 28), At(32, 1));
    EXPECT_TRUE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(c->IsSelected());
    EXPECT_EQ(view->m_multiSelect.GetSelectedSpotsCount(), 2);
    EXPECT_EQ(recorder.Lines(),
              (std::vector<std::string>{"\tDataDocuments.ActiveDataDocument.Spots(1).Activate\r",
                                        "\tDataDocuments.ActiveDataDocument.Spots(2).Activate\r"}));
    CAnnotateTool::m_nCurrentTool = ID_ANN_SELECT;
    for (CAnnRoi* s : std::vector<CAnnRoi*>{a, b, c})
        delete s;
    doc->m_pRois = nullptr;
}

// A document's list form of info lines (the device documents' layouts) carries the spots
// manager's switches, and reads them back.
TEST(SpotsManager, TheDocumentsListFormCarriesItsSwitches)
{
    DocPtr doc = MakeDoc(ptByte, {8, 2, 4});
    ASSERT_TRUE(doc);
    ASSERT_NE(GetRoisHooks().create(doc.get()), nullptr);
    CString text;
    doc->GetInfo(text, "", lw::kInfoMetaData | lw::kInfoSpots);
    EXPECT_NE(std::string(text).find("\tdocument\tprofile\t1\n"), std::string::npos)
        << static_cast<LPCTSTR>(text);
    CString without;
    doc->GetInfo(without, "", lw::kInfoMetaData);
    EXPECT_EQ(std::string(without).find("\tdocument\tprofile\t"), std::string::npos);

    DocPtr other = MakeDoc(ptByte, {8, 2, 4});
    ASSERT_TRUE(other);
    ASSERT_NE(GetRoisHooks().create(other.get()), nullptr);
    other->SetInfo("\tdocument\tprofile\t0\n", "", CLongTime(lw::kInfoReadList), 1);
    CString back;
    other->GetInfo(back, "", lw::kInfoSpots);
    EXPECT_NE(std::string(back).find("\tdocument\tprofile\t0\n"), std::string::npos)
        << static_cast<LPCTSTR>(back);
}

} // namespace

TEST_F(SpotTest, AClickOutsideTheViewEndsThePlacingOfCornersAsEscapeDoes)
{
    for (UINT tool : {ID_ANN_POLYLINE_SPOT, ID_ANN_POLYGON_SPOT}) {
        CAnnotateTool::m_nCurrentTool = tool;
        Post(WM_MOUSEMOVE, At(30, 20));
        Post(WM_LBUTTONDOWN, At(30, 20), MK_LBUTTON);
        Post(WM_LBUTTONUP, At(30, 20));
        Post(WM_MOUSEMOVE, At(40, 30));
        // The menu bar above the view: no corner there, the placing ends.
        Post(WM_LBUTTONDOWN, CPoint(20, -15), MK_LBUTTON);
        // Were it a corner, this click on the first corner would close the shape; as it is, it
        // starts another one, which Escape cancels.
        Post(WM_MOUSEMOVE, At(10, 5));
        Post(WM_LBUTTONDOWN, At(10, 5), MK_LBUTTON);
        Post(WM_LBUTTONUP, At(10, 5));
        ::PostMessageA(view->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1);
        ::SendMessageA(view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(At(10, 5).x, At(10, 5).y));
        lw::test::PumpUntil(lw::test::Settled());
        EXPECT_TRUE(view->m_trackers.IsEmpty()) << "tool " << tool;
        EXPECT_TRUE(fake.spots.empty()) << "tool " << tool;
        EXPECT_EQ(::GetCapture(), nullptr);
    }
    doc->m_pRois = nullptr;
}
