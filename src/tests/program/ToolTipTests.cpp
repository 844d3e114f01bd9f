// Tool tips in the running program as a person finds them: the pointer rests on the centre of a
// control of the "View" page of "View Settings" (the page's own and its panel's, inside the panel's
// "Position" group box) and the control's tip shows, in the 2-D and in the 1-D display.

#include "Program.h"
#include "SettingsPages.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "LumwiseDoc.h"
#include "LumwiseView.h"

#include "mfc/appservices.h"

#include "PointerRest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

constexpr int kPanel = 400;
constexpr int kUpdatePosition = 1009, kSynchronize = 1292, kZoomSlider = 1003, kAxisList = 1018;

// The pointer goes back where it was, for the tests after.
struct PointerBack {
    POINT at{};
    PointerBack() { ::GetCursorPos(&at); }
    ~PointerBack()
    {
        lw::uitest::MovePointer(at);
        qz::prog::Settle();
    }
};

// What the pointer finds at the control's centre, for a failure's message.
std::string WindowUnder(HWND control)
{
    HWND under = ::WindowFromPoint(lw::uitest::CentreOf(control));
    char cls[64] = {}, text[64] = {};
    ::GetClassNameA(under, cls, sizeof cls);
    ::GetWindowTextA(::GetAncestor(under, GA_ROOT), text, sizeof text);
    return std::string("under the pointer: ") + cls + " of \"" + text + "\"" +
           (::GetCapture() ? ", the mouse captured" : "");
}

TEST(ToolTips, TheViewPagesControlsShowTheirTipsUnderThePointer)
{
    // Offscreen the windows that tests before left open (a point-operation page, the macro editor)
    // lie over the bar's controls: the tips are tried with the pointer of an X server.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "the pointer rests on the controls on an X server";
    qz::prog::ViewSettingsAsFound bar;
    PointerBack pointer;
    CLumwiseDoc* doc = qz::prog::SampleDocument();
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CLumwiseView*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    const int before = view->m_nPort;
    for (ViewPortMode mode : {vpm2DImage, vpm1DGraph}) {
        SCOPED_TRACE(mode == vpm2DImage ? "2-D image" : "1-D graph");
        view->SetViewPort(mode);
        qz::prog::Settle();
        ASSERT_NE(qz::prog::ShownViewPage(view), nullptr);
        CWnd* panel = view->m_viewPage.GetDlgItem(kPanel);
        ASSERT_NE(panel, nullptr);
        // Handles: the pumping deletes the framework's temporary objects of the controls.
        const struct {
            HWND control;
            const char* tip;
        } cases[] = {
            {::GetDlgItem(panel->m_hWnd, kUpdatePosition),
             "Update the Position automatically to show the newest Data"},
            {::GetDlgItem(panel->m_hWnd, kSynchronize),
             "Synchronize the Position of all other Views on this DataDocument"},
            {::GetDlgItem(view->m_viewPage.m_hWnd, kAxisList), "Show axis of view"},
            {::GetDlgItem(view->m_viewPage.m_hWnd, kZoomSlider), "Zoom factor of View"},
        };
        for (const auto& c : cases) {
            ASSERT_NE(c.control, nullptr);
            const int id = ::GetDlgCtrlID(c.control);
            // The 2-D display greys the zoom while its window follows the picture's size.
            if (mode == vpm2DImage && id == kZoomSlider && !::IsWindowEnabled(c.control))
                continue;
            ASSERT_TRUE(::IsWindowVisible(c.control) && ::IsWindowEnabled(c.control)) << id;
            EXPECT_EQ(lw::uitest::TipAfterResting(c.control), c.tip)
                << "resting on " << id << "; shown instead: \"" << lw::uitest::ShownToolTip().text << "\"; "
                << WindowUnder(c.control);
            // The screen with the tip, for a person to look at, when QZ_UI_DUMP names a folder.
            if (const char* folder = std::getenv("QZ_UI_DUMP"))
                lw::ui::SaveScreenPng(
                    (std::string(folder) + "/tip_" + std::to_string(mode) + "_" + std::to_string(id) + ".png")
                        .c_str());
        }
    }
    view->SetViewPort(static_cast<ViewPortMode>(before));
    qz::prog::Settle();
}

} // namespace
