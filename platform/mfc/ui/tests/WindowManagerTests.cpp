// Top-level windows under a window manager (the ctest entry mfcui_tests_x11_wm runs openbox): the
// manager's sizing keeps to the track sizes the window answers, and a place the program gives is the
// corner of the frame the user sees, before and after the manager framed the window, so a place
// read back and given again puts the window where it was. Elsewhere these tests are skipped.

#include "UiTestUtil.h"
#include "WindowManagerRequests.h"

#include "mfc/qt_bridge.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>

using lw::test::Probe;
using lw::uitest::FramedByManager;

namespace
{

// The window as the table has it and as the screen shows it.
RECT TableRect(HWND hwnd)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

RECT ShownRect(QWidget* widget)
{
    const QRect f = widget->frameGeometry();
    return RECT{f.left(), f.top(), f.left() + f.width(), f.top() + f.height()};
}

std::string Text(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) +
           "x" + std::to_string(r.bottom - r.top);
}

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Shows the window and waits for its frame; false (the test is skipped) without a manager.
bool ShowFramed(HWND hwnd)
{
    ShowWindow(hwnd, SW_SHOW);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    QWidget* widget = lw::WidgetOfWindow(hwnd);
    return lw::test::PumpUntil([&] { return FramedByManager(widget); }, 3000) &&
           lw::test::PumpUntil(lw::test::Settled());
}

// A sizable captioned probe, given its place (when one is) before it shows, shown and framed by
// the manager; null when it could not be made (a failure) or no manager frames it.
HWND ShowFramedProbe(Probe& probe, const RECT* place)
{
    HWND hwnd =
        lw::test::CreateProbe(&probe, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 300, 200);
    if (!hwnd) {
        ADD_FAILURE() << "the probe window was not made";
        return nullptr;
    }
    if (place)
        MoveWindow(hwnd, place->left, place->top, place->right - place->left, place->bottom - place->top,
                   FALSE);
    if (!ShowFramed(hwnd)) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    return hwnd;
}

// The table's rectangle, its client origin and what the screen shows agree (after events settled).
void ExpectTableAsShown(HWND hwnd, const char* when)
{
    QWidget* widget = lw::WidgetOfWindow(hwnd);
    ASSERT_NE(widget, nullptr);
    lw::test::PumpUntil([&] { return Same(TableRect(hwnd), ShownRect(widget)); }, 3000);
    EXPECT_TRUE(Same(TableRect(hwnd), ShownRect(widget)))
        << when << ": table " << Text(TableRect(hwnd)) << ", shown " << Text(ShownRect(widget));
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    const QPoint shown = widget->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(origin.x, shown.x()) << when;
    EXPECT_EQ(origin.y, shown.y()) << when;
}

} // namespace

// A window's answer to WM_GETMINMAXINFO holds when the manager sizes it: a request to make it
// smaller than its minimum track size (or larger than its maximum) is refused.
TEST(WindowManager, TheManagersSizingKeepsToTheTrackSizesTheWindowAnswers)
{
    constexpr int kMinWidth = 420, kMinHeight = 320, kMaxWidth = 700, kMaxHeight = 600;
    Probe probe;
    probe.handler = [](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m != WM_GETMINMAXINFO)
            return std::nullopt;
        auto* mmi = reinterpret_cast<MINMAXINFO*>(l);
        mmi->ptMinTrackSize = POINT{kMinWidth, kMinHeight};
        mmi->ptMaxTrackSize = POINT{kMaxWidth, kMaxHeight};
        return 0;
    };
    HWND hwnd = lw::test::CreateProbe(&probe, WS_OVERLAPPEDWINDOW, 120, 100, 500, 400);
    ASSERT_NE(hwnd, nullptr);
    if (!ShowFramed(hwnd)) {
        DestroyWindow(hwnd);
        GTEST_SKIP() << "no window manager frames the windows";
    }
    QWidget* widget = lw::WidgetOfWindow(hwnd);
    struct Case {
        const char* what;
        int width, height;
    };
    for (const Case& c : {Case{"smaller", 150, 60}, Case{"larger", 1000, 900}}) {
        SCOPED_TRACE(c.what);
        probe.Clear();
        ASSERT_TRUE(lw::uitest::RequestSizeFromOutside(widget, c.width, c.height));
        // The manager's answer (if any) arrives as a change of the window.
        lw::test::PumpUntil([&] { return probe.Count(WM_WINDOWPOSCHANGED) > 0; }, 1500);
        lw::test::PumpUntil(lw::test::Settled());
        const RECT r = TableRect(hwnd);
        EXPECT_GE(r.right - r.left, kMinWidth) << Text(r);
        EXPECT_GE(r.bottom - r.top, kMinHeight) << Text(r);
        EXPECT_LE(r.right - r.left, kMaxWidth) << Text(r);
        EXPECT_LE(r.bottom - r.top, kMaxHeight) << Text(r);
        ExpectTableAsShown(hwnd, c.what);
    }
    // The program itself still gives any size inside the limits.
    SetWindowPos(hwnd, nullptr, 0, 0, 450, 350, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    lw::test::PumpUntil(lw::test::Settled());
    const RECT r = TableRect(hwnd);
    EXPECT_EQ(r.right - r.left, 450);
    EXPECT_EQ(r.bottom - r.top, 350);
    ExpectTableAsShown(hwnd, "sized by the program");
    DestroyWindow(hwnd);
}

// The place of a window is its frame's corner, as on Windows: placed after the manager framed it,
// the frame the user sees stands there and GetWindowRect says so.
TEST(WindowManager, APlaceGivenAfterFramingIsTheFramesCorner)
{
    Probe probe;
    HWND hwnd = ShowFramedProbe(probe, nullptr);
    if (!hwnd)
        GTEST_SKIP() << "no window manager frames the windows";
    QWidget* widget = lw::WidgetOfWindow(hwnd);
    // The manager's framing done: the table and the screen agree, and nothing more comes.
    lw::test::PumpUntil([&] { return Same(TableRect(hwnd), ShownRect(widget)); }, 3000);
    lw::test::PumpUntil([] { return false; }, 300);
    SetWindowPos(hwnd, nullptr, 260, 210, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    lw::test::PumpUntil(lw::test::Settled());
    EXPECT_EQ(widget->frameGeometry().topLeft(), QPoint(260, 210)) << "moved after it was framed";
    EXPECT_TRUE(Same(TableRect(hwnd), RECT{260, 210, 660, 510})) << Text(TableRect(hwnd));
    ExpectTableAsShown(hwnd, "moved");
    DestroyWindow(hwnd);
}

// Placed before the manager framed it, the frame stands at the place given too, and a place read
// back and given to a new window shows it at the same spot (a remembered place does not creep by
// a title bar at every showing).
// Disabled: it still fails now and then under openbox. Qt may read the manager's frame while the
// manager is still making it (a frame window of 1 x 1) or before it framed the window, and then
// nothing makes Qt read it again until the window next moves: Qt's frameGeometry() stays wrong
// that long. The layer no longer takes such a frame
// (no passing 1 x 1 size reaches the table), but the test reads Qt's frame. Run it with
// --gtest_also_run_disabled_tests, after a test that had a window framed (the frame expected is
// the one the manager gave the last window: alone it fails).
TEST(WindowManager, DISABLED_APlaceGivenBeforeFramingIsTheFramesCornerAndComesBackWhereItWasRead)
{
    Probe probe;
    const RECT place{200, 150, 600, 450};
    HWND first = ShowFramedProbe(probe, &place);
    if (!first)
        GTEST_SKIP() << "no window manager frames the windows";
    QWidget* widget = lw::WidgetOfWindow(first);
    EXPECT_EQ(widget->frameGeometry().topLeft(), QPoint(200, 150)) << "placed before it was framed";
    EXPECT_TRUE(Same(TableRect(first), RECT{200, 150, 600, 450})) << Text(TableRect(first));
    ExpectTableAsShown(first, "shown");

    RECT stored = TableRect(first);
    DestroyWindow(first);
    for (int showing = 0; showing < 3; ++showing) {
        SCOPED_TRACE("showing " + std::to_string(showing + 1));
        HWND again = ShowFramedProbe(probe, &stored);
        ASSERT_NE(again, nullptr);
        ExpectTableAsShown(again, "shown again");
        const RECT now = TableRect(again);
        EXPECT_TRUE(Same(now, stored)) << "read back " << Text(now) << ", stored " << Text(stored);
        stored = now;
        DestroyWindow(again);
    }
}

// A window manager cuts a caption that does not fit beside its buttons ("Launch… ttings"): a
// captioned window too narrow for its text is made wide enough for it, the icon and its buttons
// when it shows; a wide one keeps its size.
TEST(WindowManager, ACaptionTooLongForItsWindowWidensItBeforeItShows)
{
    Probe probe;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // The manager's frame is known from the first window it framed.
    HWND first = lw::test::CreateProbe(&probe, style, 100, 100, 300, 200);
    SetWindowTextA(first, "First");
    if (!ShowFramed(first)) {
        DestroyWindow(first);
        GTEST_SKIP() << "no window manager frames the windows";
    }
    DestroyWindow(first);
    const char* text = "Launcher Settings of the Active Image";
    HWND narrow = lw::test::CreateProbe(&probe, style, 100, 100, 120, 90);
    SetWindowTextA(narrow, text);
    ASSERT_TRUE(ShowFramed(narrow));
    QWidget* widget = lw::WidgetOfWindow(narrow);
    QFont bold = widget->font();
    bold.setBold(true);
    const RECT r = TableRect(narrow);
    EXPECT_GT(r.right - r.left,
              QFontMetrics(bold).horizontalAdvance(text) + 2 * GetSystemMetrics(SM_CYCAPTION))
        << Text(r);
    EXPECT_EQ(r.bottom - r.top, 90) << "only the width changes: " << Text(r);
    ExpectTableAsShown(narrow, "widened");
    DestroyWindow(narrow);

    HWND wide = lw::test::CreateProbe(&probe, style, 100, 100, 700, 90);
    SetWindowTextA(wide, "Short");
    ASSERT_TRUE(ShowFramed(wide));
    EXPECT_EQ(TableRect(wide).right - TableRect(wide).left, 700);
    DestroyWindow(wide);
}

// A top-level window hidden and shown again comes back where it was, as on Windows, also for a
// moment: the manager's remapping of it (which reports a window it frames anew at its frame's
// corner first) is no move, neither is a change of its size while it is hidden (a floating bar's
// frame closed by its close box, fitted to its hidden bars and shown again from the menu).
TEST(WindowManager, AWindowHiddenAndShownAgainKeepsItsPlace)
{
    Probe ownerProbe;
    HWND owner = ShowFramedProbe(ownerProbe, nullptr);
    if (!owner)
        GTEST_SKIP() << "no window manager frames the windows";
    std::vector<POINT> moves; // the places the window was told it moved to
    Probe probe;
    probe.handler = [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_WINDOWPOSCHANGED) {
            const auto* wp = reinterpret_cast<const WINDOWPOS*>(l);
            if (!(wp->flags & SWP_NOMOVE))
                moves.push_back(POINT{wp->x, wp->y});
        }
        return std::nullopt;
    };
    struct Case {
        const char* what;
        DWORD style, exStyle;
    };
    for (const Case& c : {Case{"undecorated tool window", WS_POPUP | WS_SYSMENU, WS_EX_TOOLWINDOW},
                          Case{"captioned window", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0}}) {
        SCOPED_TRACE(c.what);
        HWND hwnd = lw::test::CreateProbe(&probe, c.style, 330, 260, 200, 120, owner, 0, c.exStyle);
        ASSERT_NE(hwnd, nullptr);
        QWidget* widget = lw::WidgetOfWindow(hwnd);
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        lw::test::PumpUntil([&] { return !(c.style & WS_CAPTION) || FramedByManager(widget); }, 3000);
        lw::test::PumpUntil([] { return false; }, 300);
        // Placed once shown (a place given before the first framing races with it, see above).
        SetWindowPos(hwnd, nullptr, 330, 260, 200, 120, SWP_NOZORDER | SWP_NOACTIVATE);
        lw::test::PumpUntil([] { return false; }, 300);
        ExpectTableAsShown(hwnd, "shown");
        const RECT place = TableRect(hwnd);
        for (int showing = 0; showing < 3; ++showing) {
            SCOPED_TRACE("shown again " + std::to_string(showing + 1));
            moves.clear();
            // Fitted while it hides and shows, as a floating frame fits its bars.
            SetWindowPos(hwnd, nullptr, 0, 0, 60, 30, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            ShowWindow(hwnd, SW_HIDE);
            lw::test::PumpUntil([] { return false; }, 200);
            SetWindowPos(hwnd, nullptr, 0, 0, place.right - place.left, place.bottom - place.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            ShowWindow(hwnd, SW_SHOWNOACTIVATE);
            lw::test::PumpUntil([] { return false; }, 300);
            EXPECT_TRUE(Same(TableRect(hwnd), place))
                << "now " << Text(TableRect(hwnd)) << ", was " << Text(place);
            // Where the client shows (Qt may not know the manager's frame of it again yet).
            POINT origin{0, 0};
            ClientToScreen(hwnd, &origin);
            lw::test::PumpUntil(
                [&] { return widget->mapToGlobal(QPoint(0, 0)) == QPoint(origin.x, origin.y); }, 3000);
            EXPECT_EQ(widget->mapToGlobal(QPoint(0, 0)), QPoint(origin.x, origin.y));
            for (const POINT& p : moves)
                EXPECT_TRUE(p.x == place.left && p.y == place.top)
                    << "moved to " << p.x << "," << p.y << " on the way";
        }
        DestroyWindow(hwnd);
    }
    DestroyWindow(owner);
}
