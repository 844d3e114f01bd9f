// The monitor area: stored rectangles kept on the monitors.

#include "VkMonitor.h"

#include "mfc/CWnd.h"

#include <gtest/gtest.h>

// The process's list is made when the library loads, before the screens exist: it follows them
// without being asked to.
TEST(MonitorArea, TheListMadeAtLoadFollowsTheScreens)
{
    // The window is an ordinary popup of 50 by 50 pixels. Init is not called on g_MultiMonitorArea
    // in this test, because that would hide whether the list keeps up by itself.
    HWND window = CreateWindowExA(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // A list built at this moment serves as the reference for the global one.
    CMultiMonitorArea now;
    ASSERT_GE(now.GetSize(), 1);
    const RECT work = now[0].rcWork;
    const LONG m = GetSystemMetrics(SM_CXICON);
    // Starts 5000 pixels past the right edge and is 600 wide. With a work area ending at 1920 and
    // an icon width of 32, the left side must land at 1888 and the right side at 2488.
    RECT far{work.right + 5000, work.top + 50, work.right + 5600, work.top + 650};
    EXPECT_TRUE(g_MultiMonitorArea.ClipArea(&far));
    EXPECT_EQ(far.left, work.right - m);
    EXPECT_EQ(far.right - far.left, 600);
    // Equal sizes are asserted before the global list is indexed below.
    ASSERT_EQ(g_MultiMonitorArea.GetSize(), now.GetSize());
    EXPECT_EQ(g_MultiMonitorArea[0].rcWork.right, work.right);
    EXPECT_EQ(g_MultiMonitorArea[0].rcWork.bottom, work.bottom);
    DestroyWindow(window);
}

TEST(MonitorArea, RectanglesOffTheMonitorsComeBackKeepingTheirSize)
{
    static_assert(sizeof(MONITORINFO) == 40);
    CMonitorInfo blank;
    // The constructor fills in the size that GetMonitorInfo demands: 4 bytes of cbSize, two RECTs
    // of 16 and 4 bytes of flags make 40.
    EXPECT_EQ(blank.cbSize, 40u);
    EXPECT_EQ(blank.m_hMonitor, nullptr);

    g_MultiMonitorArea.Init();
    ASSERT_GE(g_MultiMonitorArea.GetSize(), 1);
    const RECT work = g_MultiMonitorArea[0].rcWork;
    EXPECT_EQ(g_MultiMonitorArea[0].dwFlags & MONITORINFOF_PRIMARY, MONITORINFOF_PRIMARY);
    // The icon width is the strip that has to stay visible, and the cases use it for the vertical
    // direction too.
    const LONG m = GetSystemMetrics(SM_CXICON);

    struct Case {
        const char* what;
        RECT in;
        BOOL moved;
        RECT out;
    };
    const LONG r = work.right, b = work.bottom, l = work.left, t = work.top;
    // Traced for a work area of 0,0 to 1920,1080 and an icon width of 32: "right of it" goes from
    // 2020..2320 to 1888..2188, and "left of it" from -500..-300 to -168..32. The last two rows
    // sit on either side of the limit: 20 visible pixels are too few, 33 are enough.
    const Case cases[] = {
        {"inside", {l + 10, t + 10, l + 210, t + 110}, FALSE, {l + 10, t + 10, l + 210, t + 110}},
        {"right of it", {r + 100, t + 50, r + 400, t + 250}, TRUE, {r - m, t + 50, r - m + 300, t + 250}},
        {"below it", {l + 50, b + 10, l + 250, b + 110}, TRUE, {l + 50, b - m, l + 250, b - m + 100}},
        {"left of it", {l - 500, t + 50, l - 300, t + 150}, TRUE, {l + m - 200, t + 50, l + m, t + 150}},
        {"above it", {l + 50, t - 400, l + 250, t - 300}, TRUE, {l + 50, t + m - 100, l + 250, t + m}},
        {"a sliver shows", {r - 20, t + 50, r + 280, t + 250}, TRUE, {r - m, t + 50, r - m + 300, t + 250}},
        {"more than an icon shows",
         {r - m - 1, t + 50, r + 280, t + 250},
         FALSE,
         {r - m - 1, t + 50, r + 280, t + 250}},
    };
    for (const Case& c : cases) {
        RECT rect = c.in;
        EXPECT_EQ(g_MultiMonitorArea.ClipArea(&rect), c.moved) << c.what;
        EXPECT_EQ(rect.left, c.out.left) << c.what;
        EXPECT_EQ(rect.top, c.out.top) << c.what;
        EXPECT_EQ(rect.right, c.out.right) << c.what;
        EXPECT_EQ(rect.bottom, c.out.bottom) << c.what;
    }
    EXPECT_FALSE(g_MultiMonitorArea.ClipArea(nullptr));

    HWND window = CreateWindowExA(0, AfxRegisterWndClass(0), "", WS_POPUP, l + 10, t + 10, 50, 50, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(g_MultiMonitorArea.MonitorIndexFromWindow(window), 0);
    DestroyWindow(window);

    CVirtualScreenRect screen;
    EXPECT_EQ(screen.left, GetSystemMetrics(SM_XVIRTUALSCREEN));
    // Width and height are taken as differences, since the virtual screen starts at negative
    // coordinates when a monitor lies left of or above the primary one.
    EXPECT_EQ(screen.right - screen.left, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_EQ(screen.bottom - screen.top, GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

TEST(MonitorArea, KeepingOnTheMonitorsUsesTheScreensAsTheyAreNow)
{
    g_MultiMonitorArea.Init();
    ASSERT_GE(g_MultiMonitorArea.GetSize(), 1);
    const RECT work = g_MultiMonitorArea[0].rcWork;
    // What the area held before the application had its screens: a larger stand-in.
    CMonitorInfo stale;
    stale.rcMonitor = stale.rcWork = RECT{work.left, work.top, work.right + 2000, work.bottom + 2000};
    g_MultiMonitorArea.RemoveAll();
    g_MultiMonitorArea.Add(stale);
    // This rectangle lies wholly inside the stale area, which reaches 2000 pixels further. Judged
    // by the stale entry it would stay put, so a TRUE result shows that the current screens were
    // used.
    RECT rect{work.right + 100, work.top + 50, work.right + 400, work.top + 250};
    EXPECT_TRUE(g_MultiMonitorArea.ClipArea(&rect));
    EXPECT_LT(rect.left, work.right) << "back on the screen there is";
    g_MultiMonitorArea.Init();
}
