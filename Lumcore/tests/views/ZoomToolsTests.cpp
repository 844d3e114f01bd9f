// The zoom area tools: the 16-pixel area rules, the start area, the rectangle in the view, and the
// dialog-control helpers.
#include "ZoomTools.h"

#include "ViewTestUtil.h"

#include "mfc/CMenu.h"
#include "mfc/winmsg.h"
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

namespace
{
void Physical(CRect& r, double& x, double& y, double& w, double& h)
{
    x = r.left * 0.5;
    y = r.top * 0.5;
    w = r.Width() * 0.5;
    h = r.Height() * 0.5;
}
} // namespace

// The modeless zoom dialog shows the rectangle in pixels and, through the caller's conversion,
// in physical units; its buttons give their results.
TEST(ZoomTools, TheMouseDialogShowsTheAreaAndEndsWithTheButton)
{
    CWinApp app("QzZoomMouse");
    auto* owner = new CFrameWnd;
    ASSERT_TRUE(owner->Create(nullptr, "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 300, 200)));
    const RECT area{10, 20, 74, 52};
    struct Case {
        int button;
        int result;
    };
    for (const Case& c : {Case{1189, 7}, Case{1397, 6}, Case{IDCANCEL, 2}}) {
        ZoomMouse zoom(&area, 0x8000009, &Physical, nullptr);
        std::string pixels, units;
        bool ownerEnabled = false;
        WhenShown("Mouse Zoom Dialog", [&](HWND dialog) {
            char text[128] = "";
            ::GetDlgItemTextA(dialog, 1400, text, 128);
            pixels = text;
            ::GetDlgItemTextA(dialog, 1399, text, 128);
            units = text;
            ownerEnabled = ::IsWindowEnabled(owner->m_hWnd) != FALSE;
            ::PostMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(c.button), 0);
        });
        EXPECT_EQ(zoom.DoModeless(owner), c.result);
        EXPECT_EQ(zoom.m_hDialog, nullptr);
        EXPECT_EQ(pixels, "10, 20\r64 x 32");
        EXPECT_EQ(units, "5.00, 10.0\r32.0 x 16.0");
        EXPECT_TRUE(ownerEnabled);
    }
    owner->DestroyWindow();
}

// While CZoomIn runs the main menu and both close commands are grey and the other views take no
// input; afterwards everything is as before, and "Zoom" answers 4.
TEST(ZoomTools, TheZoomInRunLeavesInputToItsViewAndGivesItBack)
{
    CWinApp app("QzZoomInRun");
    DocPtr doc = MakeDoc(ptByte, {-1, 1, 256, 256});
    DocPtr other = MakeDoc(ptByte, {-1, 1, 64, 64});
    ASSERT_TRUE(doc && other);
    ViewWindow window(doc.get(), 200, 200);
    ASSERT_TRUE(window.view);
    app.m_pMainWnd = window.main;
    HMENU bar = ::CreateMenu();
    ::AppendMenuA(bar, MF_STRING, 100, "File");
    ::AppendMenuA(bar, MF_STRING, 101, "Data");
    ::SetMenu(window.main->m_hWnd, bar);
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CLumwiseView);
    context.m_pCurrentDoc = other.get();
    auto* otherFrame = new CMDIChildWnd;
    ASSERT_TRUE(otherFrame->Create(nullptr, "other", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                                   CRect(300, 0, 500, 200), window.main, &context));
    HMENU frameSystem = ::GetSystemMenu(window.child->m_hWnd, FALSE);
    ASSERT_TRUE(frameSystem);
    UINT menuState[2] = {}, frameClose = 0, mainClose = 0;
    BOOL otherEnabled = TRUE, ownEnabled = FALSE;
    {
        CZoomIn zoom(window.view);
        WhenShown("Mouse Zoom Dialog", [&](HWND dialog) {
            for (UINT i = 0; i < 2; ++i)
                menuState[i] = ::GetMenuState(bar, i, MF_BYPOSITION) & MF_GRAYED;
            frameClose = ::GetMenuState(frameSystem, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED;
            if (HMENU mainSystem = ::GetSystemMenu(window.main->m_hWnd, FALSE))
                mainClose = ::GetMenuState(mainSystem, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED;
            otherEnabled = otherFrame->IsWindowEnabled();
            ownEnabled = window.child->IsWindowEnabled();
            ::PostMessageA(dialog, WM_COMMAND, 1397, 0);
        });
        EXPECT_EQ(zoom.DoModal(), 4);
    }
    EXPECT_EQ(menuState[0], MF_GRAYED);
    EXPECT_EQ(menuState[1], MF_GRAYED);
    EXPECT_EQ(frameClose, MF_GRAYED);
    EXPECT_EQ(mainClose, MF_GRAYED);
    EXPECT_FALSE(otherEnabled);
    EXPECT_TRUE(ownEnabled);
    EXPECT_EQ(::GetMenuState(bar, 0, MF_BYPOSITION) & MF_GRAYED, 0u);
    EXPECT_EQ(::GetMenuState(frameSystem, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_TRUE(otherFrame->IsWindowEnabled());
    EXPECT_TRUE(window.main->IsWindowEnabled());
    app.m_pMainWnd = nullptr;
}
