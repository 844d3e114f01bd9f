// The foundations as the running program shows them: a main window stored off every screen comes
// back onto one, the status bar carries no trace of the bar layouts, and a numeric field of the
// colour pages takes no "nan".

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "LumwiseApp.h"
#include "VkVbaObject.h"

#include "SettingsPages.h"

#include "IdsDoc.h"
#include "LumwiseView.h"
#include "LwControlBar.h"
#include "MainFrm.h"
#include "VbaHost.h"
#include "ViewBars.h"
#include "ViewProps.h"

#include "mfc/CWinApp.h"
#include "mfc/afxcmn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

using qz::prog::Frame;

std::string Text(HWND window)
{
    char text[512] = {};
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

// How much of the rectangle the best-placed monitor shows.
SIZE MostShown(const RECT& r)
{
    struct Best {
        RECT r;
        SIZE shown;
    } best{r, {0, 0}};
    ::EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) {
            auto* b = reinterpret_cast<Best*>(data);
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (!::GetMonitorInfoA(monitor, &info))
                return TRUE;
            const LONG w = std::min(b->r.right, info.rcWork.right) - std::max(b->r.left, info.rcWork.left);
            const LONG h = std::min(b->r.bottom, info.rcWork.bottom) - std::max(b->r.top, info.rcWork.top);
            if (w > 0 && h > 0 && w * h > b->shown.cx * b->shown.cy)
                b->shown = SIZE{w, h};
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&best));
    return best.shown;
}

TEST(Foundations, AMainWindowStoredOffTheScreensComesBackOntoOne)
{
    CMainFrame* frame = Frame();
    ASSERT_NE(frame, nullptr);
    CWinApp* app = AfxGetApp();
    ASSERT_NE(app, nullptr);
    WINDOWPLACEMENT before{};
    before.length = sizeof before;
    frame->GetWindowPlacement(&before);
    const CString kept = app->GetProfileString("Windows", "MainWndPos", "none");
    const LONG icon = ::GetSystemMetrics(SM_CXICON);
    for (const char* stored :
         {"1,1,1700,100,2300,700", "1,1,5000,100,5600,700", "1,1,-9000,-9000,-8400,-8400"}) {
        ASSERT_TRUE(app->WriteProfileString("Windows", "MainWndPos", stored));
        // As the start-up places the main window.
        RetrieveWndSettings("Windows", "MainWndPos", frame, 20, 0);
        WINDOWPLACEMENT placed{};
        placed.length = sizeof placed;
        frame->GetWindowPlacement(&placed);
        const RECT& r = placed.rcNormalPosition;
        EXPECT_EQ(r.right - r.left, 600) << stored << ": the size is kept";
        const SIZE shown = MostShown(r);
        EXPECT_GE(shown.cx, icon) << stored << " placed at " << r.left << "," << r.top;
        EXPECT_GE(shown.cy, icon) << stored << " placed at " << r.left << "," << r.top;
    }
    app->WriteProfileString("Windows", "MainWndPos",
                            kept == "none" ? nullptr : static_cast<const char*>(kept));
    frame->SetWindowPlacement(&before);
    qz::prog::Settle();
}

using qz::prog::ShownViewSettings;

TEST(Foundations, TheDarkLevelTakesNoNonNumber)
{
    ASSERT_NE(qz::prog::SampleDocument(), nullptr);
    HWND bar = ShownViewSettings();
    ASSERT_NE(bar, nullptr);
    CViewProps* sheet = CLumwiseView::m_pSheet;
    ASSERT_NE(sheet, nullptr);
    constexpr int kDarkLevel = 1031;
    HWND dark = nullptr;
    for (int page = 0; page < sheet->GetPageCount() && !dark; ++page) {
        sheet->SetActivePage(page);
        qz::prog::Settle();
        for (HWND w : qz::prog::Descendants(bar))
            if (::GetDlgCtrlID(w) == kDarkLevel && ::IsWindowVisible(w))
                dark = w;
    }
    ASSERT_NE(dark, nullptr) << "the colour page's Dark Level";
    const std::string shown = Text(dark);
    for (const char* typed : {"nan", "inf"}) {
        ::SetFocus(dark);
        ::SendMessageA(dark, EM_SETSEL, 0, -1);
        for (const char* k = typed; *k; ++k)
            ::SendMessageA(dark, WM_CHAR, static_cast<unsigned char>(*k), 1);
        // Leaving the field takes the typing.
        ::SendMessageA(::GetParent(dark), WM_COMMAND, MAKEWPARAM(kDarkLevel, EN_KILLFOCUS),
                       reinterpret_cast<LPARAM>(dark));
        qz::prog::Settle();
        EXPECT_EQ(Text(dark), shown) << typed;
    }
    sheet->SetActivePage(0);
    qz::prog::Settle();
}

// A script that sends a floating bar far off goes as far as the screens allow on that side, as a
// far value within reach does; a value that is no number moves nothing.
TEST(Foundations, AFloatingBarSentFarByAScriptStaysOnItsSide)
{
    auto* app = static_cast<CLumwiseApp*>(AfxGetApp());
    ASSERT_NE(app, nullptr);
    CVkVbaHost* host = app->VbaHost();
    ASSERT_NE(host, nullptr);
    CLwControlBar* bar = nullptr;
    for (const qz::prog::BarButton& button : qz::prog::BarButtons())
        if (button.bar == "File Bar" && !bar)
            bar = dynamic_cast<CLwControlBar*>(CWnd::FromHandle(button.barWindow));
    ASSERT_NE(bar, nullptr);
    auto run = [&](const std::string& statement) {
        lw::vba::Error error;
        EXPECT_EQ(host->Engine().Execute("Toolbars(\"File Bar\")." + statement, &error), S_OK)
            << statement << ": " << error.text;
        qz::prog::Settle();
    };
    auto top = [&] {
        double points = 0;
        EXPECT_TRUE(bar->GetMasterTop(&points));
        return points;
    };
    auto left = [&] {
        double points = 0;
        EXPECT_TRUE(bar->GetMasterLeft(&points));
        return points;
    };
    // Where exactly a bar far off the screens comes back depends on its size then; what matters
    // is the side it goes to. Under a window manager the place arrives with the manager's answer.
    auto settles = [](const std::function<bool()>& placed) { return qz::prog::PumpUntil(placed, 3000); };
    run("DockState = vkDockNone");
    run("Top = 0");
    const double topmost = top();
    run("Top = 1e300");
    EXPECT_TRUE(settles([&] { return top() > topmost; })) << top() << " against " << topmost;
    run("Left = 0");
    const double atZero = left();
    run("Left = -1e300");
    EXPECT_TRUE(settles([&] { return left() <= atZero; })) << left() << " against " << atZero;
    run("Left = 1e300");
    EXPECT_TRUE(settles([&] { return left() > atZero; })) << left() << " against " << atZero;
    run("Left = 0");

    const double before = top();
    EXPECT_FALSE(bar->PutMasterTop(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(bar->PutMasterLeft(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(top(), before);
    run("DockState = vkDockTop");
    // Where the bar is already: nothing to do, and the macro goes on.
    run("DockState = vkDockTop");
}

} // namespace
