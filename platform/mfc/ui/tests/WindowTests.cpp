// The window table: creation and destruction order, relations and z-order, points, classes,
// registered messages, attributes, closing.

#include "UiTestUtil.h"

#include "mfc/monitorlist.h"
#include "mfc/qt_bridge.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

using lw::test::Probe;

namespace
{

std::vector<HWND> EnumChildren(HWND parent)
{
    std::vector<HWND> out;
    // The callback has no captures, so that it converts to a plain function pointer; the vector
    // travels through the LPARAM instead. Returning TRUE keeps the enumeration going to the end.
    EnumChildWindows(
        parent,
        [](HWND h, LPARAM lp) {
            reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

std::vector<HWND> Siblings(HWND parent)
{
    std::vector<HWND> out;
    // The walk starts at the topmost child and goes down, so the front of the vector is the top of
    // the z-order. Unlike EnumChildren it lists direct children only.
    for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        out.push_back(h);
    return out;
}

} // namespace

TEST(Windows, CreationSendsItsMessagesInOrderAndMinusOneFromCreateFails)
{
    Probe probe;
    HWND hwnd = lw::test::CreateProbe(&probe, WS_OVERLAPPEDWINDOW, 10, 20, 200, 100);
    ASSERT_TRUE(hwnd);
    std::vector<UINT> order;
    for (const auto& r : probe.Log())
        order.push_back(r.message);
    // The whole log is compared, so an extra message during creation fails the test just as a
    // missing or misplaced one does.
    std::vector<UINT> expected{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE};
    EXPECT_EQ(order, expected);
    char text[32];
    // The length returned leaves out the terminating zero: "probe" gives 5.
    EXPECT_EQ(GetWindowTextA(hwnd, text, sizeof text), 5);
    EXPECT_STREQ(text, "probe");
    EXPECT_EQ(GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE, 0);
    DestroyWindow(hwnd);

    Probe failing;
    // Answering -1 to WM_CREATE makes the creation fail after the window already has a handle, so
    // it has to be taken down again with both destroy messages, each sent once.
    failing.handler = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_CREATE)
            return -1;
        return std::nullopt;
    };
    EXPECT_EQ(lw::test::CreateProbe(&failing, WS_POPUP, 0, 0, 10, 10), nullptr);
    EXPECT_EQ(failing.Count(WM_DESTROY), 1u);
    EXPECT_EQ(failing.Count(WM_NCDESTROY), 1u);
    // CreateProbe returned null, so the handle has to come from the first message in the log.
    EXPECT_FALSE(IsWindow(failing.Log().front().hwnd));
}

TEST(Windows, DestroyWindowSendsDestroyParentFirstAndNcDestroyChildrenFirst)
{
    Probe probe;
    HWND top = lw::test::CreateProbe(&probe, WS_OVERLAPPEDWINDOW, 0, 0, 300, 300);
    // For a WS_POPUP window the parent argument names the owner, while the WS_CHILD windows below
    // get a real parent. The two relations are destroyed at different times.
    HWND owned = lw::test::CreateProbe(&probe, WS_POPUP, 0, 0, 50, 50, top);
    HWND child = lw::test::CreateProbe(&probe, WS_CHILD, 0, 0, 100, 100, top, 1);
    HWND grandchild = lw::test::CreateProbe(&probe, WS_CHILD, 0, 0, 10, 10, child, 2);
    ASSERT_TRUE(top && owned && child && grandchild);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
    // The creation messages are dropped so that the log holds the destruction alone.
    probe.Clear();
    ASSERT_TRUE(DestroyWindow(top));
    std::vector<std::pair<HWND, UINT>> got;
    for (const auto& r : probe.Only({WM_DESTROY, WM_NCDESTROY}))
        got.emplace_back(r.hwnd, r.message);
    // The owned popup is finished completely before its owner gets WM_DESTROY. Within the tree
    // WM_DESTROY goes down from top to grandchild, and WM_NCDESTROY comes back up, so a parent
    // still exists while its children end.
    std::vector<std::pair<HWND, UINT>> expected{
        {owned, WM_DESTROY},      {owned, WM_NCDESTROY},      {top, WM_DESTROY},     {child, WM_DESTROY},
        {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY},
    };
    EXPECT_EQ(got, expected);
    for (HWND h : {top, owned, child, grandchild})
        EXPECT_FALSE(IsWindow(h));
    // Zero is also a possible style value, so only the last error tells a failure apart. It is
    // cleared first to keep an older error from passing the check.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrA(child, GWL_STYLE), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE) << "a stale handle is refused";
    Probe again;
    // The new window is made after the four are gone, when a table that reused its slots without a
    // change to the handle would give one of them again.
    HWND next = lw::test::CreateProbe(&again, WS_POPUP, 0, 0, 10, 10);
    EXPECT_TRUE(next != top && next != owned && next != child && next != grandchild)
        << "handles never repeat";
    DestroyWindow(next);
}

TEST(Windows, GetWindowWalksAndEnumChildWindowsGoesDepthFirstInZOrder)
{
    Probe probe;
    HWND parent = lw::test::CreateProbe(&probe, WS_POPUP, 0, 0, 300, 300);
    HWND c1 = lw::test::CreateProbe(&probe, WS_CHILD, 0, 0, 10, 10, parent, 1);
    HWND c2 = lw::test::CreateProbe(&probe, WS_CHILD, 0, 0, 10, 10, parent, 2);
    HWND c3 = lw::test::CreateProbe(&probe, WS_CHILD, 0, 0, 10, 10, parent, 3);
    // Both grandchildren sit under the middle child, so a depth-first walk and a level-by-level
    // walk give different lists.
    HWND g1 = lw::test::CreateProbe(&probe, WS_CHILD, 0, 0, 5, 5, c2, 21);
    HWND g2 = lw::test::CreateProbe(&probe, WS_CHILD, 0, 0, 5, 5, c2, 22);

    EXPECT_EQ(GetWindow(parent, GW_CHILD), c1) << "the first created child is at the top";
    EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
    EXPECT_EQ(GetWindow(c3, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetWindow(c2, GW_HWNDPREV), c1);
    EXPECT_EQ(GetWindow(c2, GW_HWNDFIRST), c1);
    EXPECT_EQ(GetWindow(c1, GW_HWNDLAST), c3);
    EXPECT_EQ(GetTopWindow(c2), g1);
    EXPECT_EQ(GetParent(g2), c2);
    EXPECT_EQ(GetAncestor(g2, GA_ROOT), parent);
    // For a top-level window GA_PARENT answers the desktop window, not null.
    EXPECT_EQ(GetAncestor(parent, GA_PARENT), GetDesktopWindow());
    EXPECT_TRUE(IsChild(parent, g2));
    EXPECT_FALSE(IsChild(c1, g2));
    EXPECT_EQ(GetDlgItem(parent, 3), c3);
    EXPECT_EQ(GetDlgItem(parent, 21), nullptr) << "only direct children";
    EXPECT_EQ(GetDlgCtrlID(g1), 21);
    // The children of c2 come directly after it and before c3. A level-by-level walk would give
    // c1, c2, c3, g1, g2.
    EXPECT_EQ(EnumChildren(parent), (std::vector<HWND>{c1, c2, g1, g2, c3}));
    DestroyWindow(parent);
}

TEST(Windows, SetWindowPosRestacksSiblingsAndTheWidgetsFollow)
{
    Probe probe;
    HWND parent = lw::test::CreateProbe(&probe, WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
    // The three children are 50 pixels square and shifted by 10, so they all cover the point
    // 40,40: a spans 10 to 59, b 20 to 69 and c 30 to 79. Whichever is topmost is the one found
    // there.
    HWND a = lw::test::CreateProbe(&probe, WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, parent, 1);
    HWND b = lw::test::CreateProbe(&probe, WS_CHILD | WS_VISIBLE, 20, 20, 50, 50, parent, 2);
    HWND c = lw::test::CreateProbe(&probe, WS_CHILD | WS_VISIBLE, 30, 30, 50, 50, parent, 3);
    QWidget* pw = lw::WidgetOfWindow(parent);
    ASSERT_TRUE(pw);
    // This asks Qt's own hit test, so the stacking of the widgets is checked apart from the order
    // in the window table. A restack that reached only one of them would show as a difference.
    auto qtTopAt = [&](int x, int y) { return lw::WindowOfWidget(pw->childAt(x, y)); };
    POINT overlap{40, 40};
    ClientToScreen(parent, &overlap);
    EXPECT_EQ(Siblings(parent), (std::vector<HWND>{a, b, c}));
    EXPECT_EQ(WindowFromPoint(overlap), a);
    EXPECT_EQ(qtTopAt(40, 40), a);

    SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(Siblings(parent), (std::vector<HWND>{c, a, b}));
    EXPECT_EQ(WindowFromPoint(overlap), c);
    EXPECT_EQ(qtTopAt(40, 40), c);

    // The second argument is the window to be placed behind, so c goes directly below b and the
    // order is a, b, c again.
    SetWindowPos(c, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(Siblings(parent), (std::vector<HWND>{a, b, c}));
    SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(Siblings(parent), (std::vector<HWND>{b, c, a}));
    EXPECT_EQ(WindowFromPoint(overlap), b);
    EXPECT_EQ(qtTopAt(40, 40), b);

    probe.Clear();
    SetWindowPos(b, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(probe.Count(WM_SIZE) + probe.Count(WM_MOVE), 0u) << "nothing changed, nothing to tell";
    SetWindowPos(b, nullptr, 1, 2, 33, 44, SWP_NOZORDER);
    // Both calls since the log was cleared announce themselves with WM_WINDOWPOSCHANGING, even the
    // first, which changes nothing. WM_SIZE and WM_MOVE come from the second call alone.
    EXPECT_EQ(probe.Count(WM_WINDOWPOSCHANGING), 2u);
    auto sizes = probe.Only({WM_SIZE});
    ASSERT_EQ(sizes.size(), 1u);
    // The size is packed with the width in the low word and the height in the high word; WM_MOVE
    // packs x and y in the same way.
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(33, 44));
    auto moves = probe.Only({WM_MOVE});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(1, 2));
    // With its corner now at 1,2, b covers the point 2,3. The other children start at 10,10 and
    // 30,30, so the widget found shows that b's widget moved too.
    EXPECT_EQ(pw->childAt(2, 3), lw::WidgetOfWindow(b));
    DestroyWindow(parent);
}

// A place or size that no screen holds (a damaged stored layout, a script) is taken as far as a
// window goes, never wrapped round to the other side.
TEST(Windows, SetWindowPosFarBeyondTheScreensKeepsTheWindowsEdgesInOrder)
{
    Probe probe;
    HWND window = lw::test::CreateProbe(&probe, WS_POPUP, 0, 0, 20, 20);
    // In the last case the right edge would be INT_MAX - 5 + INT_MAX, which does not fit an int. A
    // plain sum of place and size could end up left of the window's left edge.
    const struct {
        int x, y, cx, cy;
    } cases[] = {{INT_MAX, INT_MAX, 20, 20},
                 {INT_MIN, INT_MIN, 20, 20},
                 {0, 0, INT_MAX, INT_MAX},
                 {INT_MAX - 5, 10, INT_MAX, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y << ", " << c.cx << ", " << c.cy);
        ASSERT_TRUE(SetWindowPos(window, nullptr, c.x, c.y, c.cx, c.cy, SWP_NOZORDER | SWP_NOACTIVATE));
        RECT r{};
        ASSERT_TRUE(GetWindowRect(window, &r));
        EXPECT_GE(r.right, r.left);
        EXPECT_GE(r.bottom, r.top);
        // The side of zero must survive the limiting: INT_MAX stays positive, while INT_MIN and 0
        // must not become positive.
        EXPECT_EQ(r.left > 0, c.x > 0);
        EXPECT_EQ(r.top > 0, c.y > 0);
        RECT client{};
        ASSERT_TRUE(GetClientRect(window, &client));
        EXPECT_GE(client.right, 0);
        EXPECT_GE(client.bottom, 0);
    }
    DestroyWindow(window);
}

TEST(Windows, AChildMadeHiddenStaysHiddenWhenItsParentIsShown)
{
    Probe probe;
    HWND parent = lw::test::CreateProbe(&probe, WS_POPUP, 0, 0, 200, 200);
    // The child is made while the parent is still hidden, so its missing WS_VISIBLE is what has to
    // keep it hidden later. Qt by itself shows children with their parent unless they were hidden
    // explicitly.
    HWND hidden = lw::test::CreateProbe(&probe, WS_CHILD, 10, 10, 50, 50, parent, 1);
    HWND shown = lw::test::CreateProbe(&probe, WS_CHILD | WS_VISIBLE, 70, 10, 50, 50, parent, 2);
    ShowWindow(parent, SW_SHOW);
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_FALSE(lw::WidgetOfWindow(hidden)->isVisible()) << "Qt does not show it with its parent";
    EXPECT_TRUE(IsWindowVisible(shown));
    EXPECT_TRUE(lw::WidgetOfWindow(shown)->isVisible());
    // The child is hidden, not barred from showing: a ShowWindow of its own brings up its widget.
    ShowWindow(hidden, SW_SHOW);
    EXPECT_TRUE(lw::WidgetOfWindow(hidden)->isVisible());
    DestroyWindow(parent);
}

TEST(Windows, WindowFromPointFindsTheDeepestVisibleEnabledWindow)
{
    Probe probe;
    Probe glass;
    // HTTRANSPARENT as the answer to WM_NCHITTEST tells the search to go on with the windows
    // underneath this one.
    glass.handler = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_NCHITTEST)
            return HTTRANSPARENT;
        return std::nullopt;
    };
    HWND top = lw::test::CreateProbe(&probe, WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
    HWND panel = lw::test::CreateProbe(&probe, WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 100, 100, top, 1);
    HWND button = lw::test::CreateProbe(&probe, WS_CHILD | WS_VISIBLE, 5, 5, 20, 20, panel, 2);
    HWND hidden = lw::test::CreateProbe(&probe, WS_CHILD, 50, 50, 20, 20, panel, 3);
    HWND disabled =
        lw::test::CreateProbe(&probe, WS_CHILD | WS_VISIBLE | WS_DISABLED, 50, 5, 20, 20, panel, 4);
    // The cover is made before the window under it and so lies above it. Both hold the area from
    // 0,150 to 49,199 in top's client area.
    HWND cover = lw::test::CreateProbe(&glass, WS_CHILD | WS_VISIBLE, 0, 120, 200, 80, top, 5);
    HWND under = lw::test::CreateProbe(&probe, WS_CHILD | WS_VISIBLE, 0, 150, 50, 50, top, 6);
    RECT client;
    GetClientRect(panel, &client);
    // The panel is 100 wide, less one pixel of border at the left and one at the right.
    EXPECT_EQ(client.right, 98) << "WS_BORDER takes a pixel on each side";

    // The panel's client area starts at 100+10+1 on the screen.
    EXPECT_EQ(WindowFromPoint(POINT{111 + 6, 111 + 6}), button);
    EXPECT_EQ(WindowFromPoint(POINT{111 + 55, 111 + 55}), panel) << "hidden windows are skipped";
    EXPECT_EQ(WindowFromPoint(POINT{111 + 55, 111 + 6}), panel) << "disabled windows are skipped";
    EXPECT_EQ(WindowFromPoint(POINT{110, 110}), panel) << "the border belongs to the panel";
    // This is 5,60 in top's client area, to the left of the panel, which starts at 10.
    EXPECT_EQ(WindowFromPoint(POINT{105, 160}), top);
    // The point is 20,160 in top's client area, where the cover is the upper window and answers
    // first.
    EXPECT_EQ(WindowFromPoint(POINT{120, 260}), under) << "HTTRANSPARENT lets the point through";
    EXPECT_EQ(WindowFromPoint(POINT{5, 5}), nullptr);
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{15, 15}), panel);
    // ChildWindowFromPoint takes client coordinates of the parent and counts hidden children,
    // unlike WindowFromPoint. When hidden ones are skipped, a point inside the parent with no
    // child left gives the parent itself.
    EXPECT_EQ(ChildWindowFromPoint(panel, POINT{55, 55}), hidden);
    EXPECT_EQ(ChildWindowFromPointEx(panel, POINT{55, 55}, CWP_SKIPINVISIBLE), panel);
    // A point outside the parent gives null, not the parent.
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{500, 5}), nullptr);
    (void)disabled;
    (void)cover;
    DestroyWindow(top);
}

TEST(Windows, RegisteredMessagesAreOneValuePerNameWithoutCase)
{
    UINT a = RegisterWindowMessageA("QzTest.Message");
    UINT b = RegisterWindowMessageA("qztest.MESSAGE");
    UINT c = RegisterWindowMessageA("QzTest.Other");
    // Registered messages lie between 0xC000 and 0xFFFF, above the WM_USER and WM_APP ranges, so
    // they cannot collide with a program's own constants.
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // An empty or null name registers nothing and gives 0, which is outside that range.
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    EXPECT_EQ(RegisterWindowMessageA(nullptr), 0u);
}

TEST(Windows, ClassesAttributesAndSubclassing)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.cbWndExtra = 16;
    wc.lpszClassName = "QzTest.Class";
    wc.hCursor = LoadCursorA(nullptr, IDC_CROSS);
    ATOM atom = RegisterClassA(&wc);
    ASSERT_NE(atom, 0);
    // A second registration under the same name is refused and returns atom 0; the first class
    // stays in use below.
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    // The class is named by its atom here; the checks that follow show that it leads to the same
    // class as the name does.
    HWND hwnd = CreateWindowExA(0, MAKEINTATOM(atom), "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
    ASSERT_TRUE(hwnd);
    char name[64];
    EXPECT_EQ(GetClassNameA(hwnd, name, sizeof name), 12);
    EXPECT_STREQ(name, "QzTest.Class");
    EXPECT_EQ(FindWindowA("qztest.class", "x"), hwnd);
    // A class cannot be removed while a window of it exists. The same call succeeds at the end,
    // after the window is destroyed.
    EXPECT_EQ(UnregisterClassA("QzTest.Class", nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);

    // The call returns the previous value, which is 0 because the extra bytes start out cleared.
    EXPECT_EQ(SetWindowLongPtrA(hwnd, 8, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrA(hwnd, 8), 1234);
    SetLastError(0);
    // With 8-byte values, offset 8 is the last that fits the 16 extra bytes, as 8 + 8 = 16. Offset
    // 9 would end at 17.
    EXPECT_EQ(GetWindowLongPtrA(hwnd, 9), 0) << "past the extra bytes";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    EXPECT_TRUE(SetPropA(hwnd, "Tag", reinterpret_cast<HANDLE>(7)));
    // Property names are matched without regard to case, so "Tag", "TAG" and "tag" are one entry.
    EXPECT_EQ(GetPropA(hwnd, "TAG"), reinterpret_cast<HANDLE>(7));
    EXPECT_EQ(RemovePropA(hwnd, "tag"), reinterpret_cast<HANDLE>(7));
    EXPECT_EQ(GetPropA(hwnd, "Tag"), nullptr);

    // A window procedure cannot carry captures, so the previous one is kept in a static that the
    // lambda can reach. The unary plus turns the lambda into the plain function pointer that the
    // cast needs.
    static WNDPROC s_old = nullptr;
    s_old = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_GETTEXTLENGTH)
                return 99;
            return CallWindowProcA(s_old, h, m, w, l);
        })));
    EXPECT_EQ(s_old, &DefWindowProcA);
    // The length is asked for by message, so the new procedure's answer replaces the real length.
    EXPECT_EQ(GetWindowTextLengthA(hwnd), 99);
    SetWindowTextA(hwnd, "subclassed");
    // WM_SETTEXT and WM_GETTEXT are passed on to the old procedure, so the real 10 characters come
    // back and not 99.
    EXPECT_EQ(GetWindowTextA(hwnd, name, sizeof name), 10);
    DestroyWindow(hwnd);
    EXPECT_TRUE(UnregisterClassA("QzTest.Class", nullptr));
}

TEST(Windows, ACloseIsVetoedExactlyAsTheProcedureAnswersWmClose)
{
    Probe probe;
    bool veto = true;
    // The flag is captured by reference, so changing it later lets the same window accept the next
    // close.
    probe.handler = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_CLOSE && veto)
            return 0;
        return std::nullopt;
    };
    HWND hwnd = lw::test::CreateProbe(&probe, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 100, 100);
    QWidget* widget = lw::WidgetOfWindow(hwnd);
    ASSERT_TRUE(widget);
    // Closing the widget is how a close coming from Qt arrives. It returns false and the widget
    // stays visible because the procedure kept WM_CLOSE from reaching its default, which destroys
    // the window.
    EXPECT_FALSE(widget->close());
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(widget->isVisible());
    EXPECT_EQ(probe.Count(WM_CLOSE), 1u);
    // The close starts as WM_SYSCOMMAND with SC_CLOSE, as from a system menu, and WM_CLOSE follows
    // from that. A procedure can therefore step in at either message.
    auto sys = probe.Only({WM_SYSCOMMAND});
    ASSERT_EQ(sys.size(), 1u);
    EXPECT_EQ(sys[0].wParam, SC_CLOSE);

    veto = false;
    // The default handling of WM_CLOSE destroys the window this time, so the widget pointer is not
    // used after this call.
    widget->close();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(probe.Count(WM_DESTROY), 1u);
}

TEST(Windows, ShowAndPlacementStatesReachTheWindow)
{
    Probe probe;
    HWND hwnd = lw::test::CreateProbe(&probe, WS_OVERLAPPEDWINDOW, 50, 60, 300, 200);
    // ShowWindow returns whether the window was visible before, not whether it succeeded: FALSE
    // for this first show, TRUE for the SW_HIDE further down.
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(GetActiveWindow(), hwnd);
    auto shows = probe.Only({WM_SHOWWINDOW});
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0].wParam, TRUE);
    EXPECT_EQ(probe.Count(WM_ACTIVATE), 1u);
    EXPECT_EQ(GetFocus(), hwnd) << "the default of WM_ACTIVATE gives the window the focus";

    probe.Clear();
    ShowWindow(hwnd, SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(hwnd));
    auto sizes = probe.Only({WM_SIZE});
    ASSERT_FALSE(sizes.empty());
    // The last WM_SIZE is the one checked, as the change may be told in more than one step and the
    // final state is what counts.
    EXPECT_EQ(sizes.back().wParam, SIZE_MAXIMIZED);
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(hwnd, &wp);
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    // The normal position stays that of the restored window while it is maximized: left 50, and
    // right 50 + 300 = 350. SW_RESTORE depends on it to bring the old rectangle back.
    EXPECT_EQ(wp.rcNormalPosition.left, 50);
    EXPECT_EQ(wp.rcNormalPosition.right, 350);

    probe.Clear();
    ShowWindow(hwnd, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(hwnd));
    RECT r;
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.bottom - r.top, 200);
    sizes = probe.Only({WM_SIZE});
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().wParam, SIZE_RESTORED);

    EnableWindow(hwnd, FALSE);
    EXPECT_FALSE(IsWindowEnabled(hwnd));
    EXPECT_EQ(probe.Only({WM_ENABLE}).back().wParam, FALSE);
    EnableWindow(hwnd, TRUE);
    EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    DestroyWindow(hwnd);
}

TEST(Windows, DialogItemHelpersTalkToTheControlsByMessage)
{
    Probe probe, button;
    button.handler = [](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        // The state is static because it must last from the BM_SETCHECK call to the later
        // BM_GETCHECK call.
        static WPARAM state = 0;
        if (m == BM_SETCHECK)
            state = w;
        if (m == BM_GETCHECK)
            return static_cast<LRESULT>(state);
        return std::nullopt;
    };
    HWND dialog = lw::test::CreateProbe(&probe, WS_POPUP, 0, 0, 100, 100);
    HWND edit = lw::test::CreateProbe(&probe, WS_CHILD, 0, 0, 10, 10, dialog, 10);
    // The handle is not kept: the helpers find the control by its id 11, and it is destroyed with
    // the dialog.
    lw::test::CreateProbe(&button, WS_CHILD, 0, 0, 10, 10, dialog, 11);
    EXPECT_TRUE(CheckDlgButton(dialog, 11, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 11), BST_CHECKED);
    EXPECT_EQ(button.Only({BM_SETCHECK}).size(), 1u);

    struct IntCase {
        const char* text;
        BOOL isSigned;
        BOOL translated;
        UINT value;
    };
    // Spaces around the number are accepted, trailing letters and empty text are not. The limits
    // depend on the sign flag: 4294967295 is the largest unsigned value and one more fails, while
    // 2147483648 is one too many when signed. A minus sign fails for an unsigned read. Each
    // failure gives the value 0.
    for (const IntCase& c :
         {IntCase{"42", TRUE, TRUE, 42}, IntCase{"  -17 ", TRUE, TRUE, static_cast<UINT>(-17)},
          IntCase{"-17", FALSE, FALSE, 0}, IntCase{"4294967295", FALSE, TRUE, 4294967295u},
          IntCase{"4294967296", FALSE, FALSE, 0}, IntCase{"2147483648", TRUE, FALSE, 0},
          IntCase{"12x", TRUE, FALSE, 0}, IntCase{"", TRUE, FALSE, 0}}) {
        SetDlgItemTextA(dialog, 10, c.text);
        // The start value is neither TRUE nor FALSE, so a call that did not write the flag would
        // fail the check.
        BOOL translated = -1;
        EXPECT_EQ(GetDlgItemInt(dialog, 10, &translated, c.isSigned), c.value) << c.text;
        EXPECT_EQ(translated, c.translated) << c.text;
    }
    // As a UINT, -5 is 4294967291; the TRUE makes the function read it as signed and write "-5".
    SetDlgItemInt(dialog, 10, static_cast<UINT>(-5), TRUE);
    char text[16];
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "-5");
    DestroyWindow(dialog);
}

TEST(Windows, AClickThroughOverlayIsLeftAloneByTheWindowManager)
{
    Probe probe;
    // WS_EX_LAYERED together with WS_EX_TRANSPARENT marks a window that lets clicks through; the
    // second window below keeps WS_EX_LAYERED alone for comparison.
    HWND overlay = lw::test::CreateProbe(&probe, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, 0,
                                         WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW);
    QWidget* w = lw::WidgetOfWindow(overlay);
    ASSERT_NE(w, nullptr);
    // A frame of the manager would take the clicks the overlay lets through.
    EXPECT_TRUE(w->windowFlags() & Qt::X11BypassWindowManagerHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowTransparentForInput);
    // An overlay that takes no input must not take the keyboard focus from the window below it
    // either.
    EXPECT_TRUE(w->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    DestroyWindow(overlay);

    // A layered window that takes clicks stays an ordinary one.
    HWND layered =
        lw::test::CreateProbe(&probe, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, 0, WS_EX_LAYERED);
    w = lw::WidgetOfWindow(layered);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->windowFlags() & Qt::X11BypassWindowManagerHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowTransparentForInput);
    DestroyWindow(layered);
}

// The monitors are Qt's screens once the GUI thread exists; the stamp tells a list made before
// (the stand-in screen) from the screens, and stays while they do.
TEST(Monitors, TheListFollowsQtsScreensAndItsStampTellsItChanged)
{
    // The GUI thread is known from the first window on.
    HWND window =
        ::CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const DWORD stamp = lw::MonitorListStamp();
    EXPECT_NE(stamp, 0u) << "the screens are listed, not the stand-in";
    EXPECT_EQ(lw::MonitorListStamp(), stamp) << "the same screens give the same stamp";
    std::vector<RECT> listed;
    ::EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR, HDC, LPRECT r, LPARAM data) {
            reinterpret_cast<std::vector<RECT>*>(data)->push_back(*r);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&listed));
    // This has to stop the test on a mismatch, since an empty list would make the reads of
    // listed[0] invalid.
    ASSERT_EQ(listed.size(), static_cast<size_t>(QGuiApplication::screens().size()));
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    // The primary screen is expected first in the list. Only its width and height are compared,
    // not its place.
    EXPECT_EQ(listed[0].right - listed[0].left, primary.width());
    EXPECT_EQ(listed[0].bottom - listed[0].top, primary.height());
    ::DestroyWindow(window);
}

// A top-level window with an owner and a caption (a modeless dialog or sheet) stays above its owner:
// Qt makes it a dialog transient for the owner, so a window manager keeps it there, and the
// table's order keeps it above when the owner is brought up (without a manager the layer's raise
// is the stacking).
TEST(Windows, AnOwnedWindowWithACaptionStaysAboveItsOwner)
{
    Probe probe;
    HWND owner = lw::test::CreateProbe(&probe, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
    HWND sheet = lw::test::CreateProbe(&probe, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 20, 20, 100,
                                       80, owner);
    // This window is owned by the sheet, not by the owner itself, so the order has to hold along a
    // chain of owners.
    HWND inner = lw::test::CreateProbe(&probe, WS_POPUP | WS_CAPTION | WS_VISIBLE, 30, 30, 50, 50, sheet);
    HWND other = lw::test::CreateProbe(&probe, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 100, 100);
    // The list has an owner but no caption, which separates the two conditions for becoming a
    // dialog.
    HWND list = lw::test::CreateProbe(&probe, WS_POPUP | WS_VISIBLE, 50, 50, 40, 40, owner);
    ASSERT_EQ(GetWindow(sheet, GW_OWNER), owner);
    QWidget* ownerWidget = lw::WidgetOfWindow(owner);
    QWidget* sheetWidget = lw::WidgetOfWindow(sheet);
    ASSERT_TRUE(ownerWidget && sheetWidget);
    EXPECT_EQ(sheetWidget->windowType(), Qt::Dialog);
    // A widget has no QWindow until its native window is made, so this is checked before the
    // handle is used.
    ASSERT_TRUE(sheetWidget->windowHandle());
    EXPECT_EQ(sheetWidget->windowHandle()->transientParent(), ownerWidget->windowHandle());
    EXPECT_EQ(lw::WidgetOfWindow(other)->windowType(), Qt::Window); // no owner
    EXPECT_EQ(lw::WidgetOfWindow(list)->windowType(), Qt::Window);  // no caption: a drop-down's list

    // Walks upward from the lower window through GW_HWNDPREV and answers true if it meets the
    // upper one, so other windows may lie between the two.
    const auto above = [](HWND upper, HWND lower) {
        for (HWND h = GetWindow(lower, GW_HWNDPREV); h; h = GetWindow(h, GW_HWNDPREV))
            if (h == upper)
                return true;
        return false;
    };
    SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(above(sheet, owner));
    EXPECT_TRUE(above(inner, sheet));
    EXPECT_TRUE(above(owner, other));
    // Sent to the bottom, the sheet sinks only as far as its owner allows, and the window it owns
    // stays above it.
    SetWindowPos(sheet, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_TRUE(above(sheet, owner)) << "never below its owner";
    EXPECT_TRUE(above(inner, sheet));
    // Being above is owed only among owners and owned: an unrelated window can still be raised
    // over the sheet.
    SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(above(other, sheet));
    SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(above(sheet, other)) << "the owner brings what it owns up with it";
    EXPECT_TRUE(above(inner, other));
    DestroyWindow(other);
    // Destroying the owner takes sheet, inner and list with it, as owned windows go along with
    // their owner.
    DestroyWindow(owner);
}
