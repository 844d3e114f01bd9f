// The zoom area tools: the 16-pixel area rules, the start area, the rectangle in the view, and the
// dialog-control helpers.
#include "ZoomTools.h"

#include "ViewTestUtil.h"

#include "mfc/winuser.h"

#include <gtest/gtest.h>

using namespace lw::test;

TEST(ZoomTools, TheAreaSnapsToSixteenPixelsFromTheFixedEdge)
{
    struct Case {
        int start, end, size;
        bool startDragged;
        int lo, hi;
    };
    const Case cases[] = {
        {10, 45, 512, false, 10, 42},  // the end edge dragged: width 32
        {10, 20, 512, false, 10, 26},  // at least 16
        {60, 124, 100, false, 60, 92}, // moved past the far edge: W - rem(W - left)
        {-5, 30, 512, false, 0, 16},   // the start edge stays inside
        {95, 99, 100, false, 84, 100}, // no room for 16 after the start: the start moves back
        {3, 50, 512, true, 18, 50},    // the start edge dragged: snapped from the end edge
        {-20, 40, 512, true, 8, 40},   // past the near edge: end modulo 16
        {30, 10, 512, true, 0, 16},    // the end edge at least 16
        {0, 700, 512, true, 0, 512},   // the end edge at most W
    };
    for (const Case& c : cases) {
        int lo = 0, hi = 0;
        lw::SnapZoomAxis(c.start, c.end, c.size, c.startDragged, lo, hi);
        EXPECT_EQ(lo, c.lo) << c.start << ".." << c.end << " of " << c.size;
        EXPECT_EQ(hi, c.hi) << c.start << ".." << c.end << " of " << c.size;
        EXPECT_EQ((hi - lo) % 16, 0);
        EXPECT_GE(hi - lo, 16);
    }
}

TEST(ZoomTools, DialogControlsTakeAndGiveDoubles)
{
    CWinApp app("QzZoomTools");
    auto* owner = new CFrameWnd;
    CFrameWnd& frame = *owner;
    ASSERT_TRUE(frame.Create(nullptr, "Zoom", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200)));
    HWND edit = ::CreateWindowExA(0, "Edit", "", WS_CHILD, 0, 0, 100, 20, frame.m_hWnd,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(1399)), nullptr, nullptr);
    ASSERT_TRUE(edit);
    struct Case {
        const char* text;
        double want;
    };
    for (const Case& c :
         {Case{"2.5e3", 2500.0}, Case{"", -1.0}, Case{"abc", -1.0}, Case{" -0.125", -0.125}}) {
        ::SetDlgItemTextA(frame.m_hWnd, 1399, c.text);
        EXPECT_EQ(GetDlgItemDouble(frame.m_hWnd, 1399, -1.0), c.want) << c.text;
    }
    SetDlgItemDoubleUnit(frame.m_hWnd, 1399, 12.5, 3, "um");
    char text[64] = "";
    ::GetDlgItemTextA(frame.m_hWnd, 1399, text, 64);
    EXPECT_STREQ(text, "12.5 um");
    SetDlgItemDouble(frame.m_hWnd, 1399, 12.5, 3);
    EXPECT_EQ(GetDlgItemDouble(frame.m_hWnd, 1399, 0.0), 12.5);
    frame.DestroyWindow();
}

// A 512 x 512 image starts with the area 128..384; the tracker's rectangle in the view maps back
// to it, and a drag of the right edge snaps to the grid.
TEST(ZoomTools, TheZoomInStartsOnTheMiddleHalf)
{
    CWinApp app("QzZoomIn");
    DocPtr doc = MakeDoc(ptByte, {-1, 1, 512, 512});
    ASSERT_TRUE(doc);
    ViewWindow window(doc.get(), 300, 300);
    ASSERT_TRUE(window.view);
    {
        CZoomIn zoom(window.view);
        EXPECT_EQ(zoom.m_area[0], 128);
        EXPECT_EQ(zoom.m_area[1], 128);
        EXPECT_EQ(zoom.m_area[2], 384);
        EXPECT_EQ(zoom.m_area[3], 384);
        EXPECT_EQ(zoom.m_pView, window.view);
        CRect image = zoom.m_rect;
        double x = 0, y = 0, w = 0, h = 0;
        zoom.GetOffsetField(image, x, y, w, h);
        EXPECT_EQ(image, CRect(128, 128, 384, 384));
        EXPECT_DOUBLE_EQ(w, 256.0 * doc->m_dScale[2] / 512);
        // The right edge dragged a little: the width stays a multiple of 16.
        CRect dragged = zoom.m_rect;
        dragged.right -= dragged.Width() / 5;
        zoom.AdjustRect(LwTracker::hitRight, &dragged);
        CRect back = dragged;
        zoom.GetOffsetField(back, x, y, w, h);
        EXPECT_EQ(back.left, 128);
        EXPECT_EQ(back.Width() % 16, 0);
        EXPECT_LT(back.right, 384);
    }
    EXPECT_EQ(window.view->m_trackers.GetCount(), 0);
}
