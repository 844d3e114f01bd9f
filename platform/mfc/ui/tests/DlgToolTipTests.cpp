// Tool tips of a dialog's controls as the pointer finds them: resting on a control's centre shows its
// tip, also inside a group box and inside a child dialog, whole on the screen; disabled controls
// and group boxes show none.

#include "PointerRest.h"
#include "UiTestUtil.h"
#include "data/dlgres.h"

#include "mfc/CDialog.h"
#include "mfc/afxext.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class CTipsDialog : public CDialog
{
  public:
    CTipsDialog() : CDialog(IDD_TIPS) {}
    CDialog panel{IDD_TIPS_PANEL};
    // The screen point of the last mouse move the tips were given.
    POINT lastMove{-1, -1};

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        for (const char* k : {"x y", "x z"})
            SendDlgItemMessage(IDC_TIP_AXIS, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(k));
        // The child dialog has no tips of its own: its parent's hit test finds its controls.
        panel.Create(IDD_TIPS_PANEL, this);
        panel.SetDlgCtrlID(IDC_TIP_PANEL);
        CRect r(5, 110, 225, 170);
        MapDialogRect(&r);
        panel.MoveWindow(&r);
        EnableToolTips(TRUE);
        return TRUE;
    }
    BOOL PreTranslateMessage(MSG* msg) override
    {
        const BOOL done = CDialog::PreTranslateMessage(msg);
        if (msg->message == WM_MOUSEMOVE) {
            POINT p{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
            ::ClientToScreen(msg->hwnd, &p);
            lastMove = p;
        }
        return done;
    }
    BOOL OnTipText(UINT, NMHDR* header, LRESULT*)
    {
        lw::ui::FillToolTipText(header);
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTipsDialog, CDialog)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, 0, 0xFFFF, &CTipsDialog::OnTipText)
END_MESSAGE_MAP()

// The pointer rests on the point until the dialog's tips have seen it there.
void RestAt(CTipsDialog& dlg, POINT screen)
{
    lw::uitest::MovePointer(screen);
    EXPECT_TRUE(lw::test::PumpUntil([&] { return dlg.lastMove.x == screen.x && dlg.lastMove.y == screen.y; }))
        << "the move to " << screen.x << "," << screen.y << " came by the dialog";
}

TEST(DialogToolTips, EveryEnabledControlShowsItsTipUnderThePointer)
{
    CTipsDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_TIPS));
    dlg.ShowWindow(SW_SHOW);
    ASSERT_TRUE(lw::test::PumpUntil(lw::test::Settled()));

    // In template order, each below the one before, whose tip shows where the pointer goes next:
    // the pointer goes through it.
    const struct {
        HWND control;
        const char* tip;
    } shows[] = {
        {dlg.GetDlgItem(IDC_TIP_UPDATE)->m_hWnd, "Update the Position automatically"},
        {dlg.GetDlgItem(IDC_TIP_SYNC)->m_hWnd, "Synchronize the Position"},
        {dlg.GetDlgItem(IDC_TIP_SLIDER)->m_hWnd, "Zoom factor of View"},
        {dlg.GetDlgItem(IDC_TIP_AXIS)->m_hWnd, "Show axis of view"},
        {dlg.GetDlgItem(IDC_TIP_NAME)->m_hWnd, "Name of the view"},
        {dlg.panel.GetDlgItem(IDC_TIP_UNITS)->m_hWnd, "Use units"},
    };
    for (const auto& c : shows) {
        char text[64] = {};
        ::GetWindowTextA(c.control, text, sizeof text);
        EXPECT_EQ(lw::uitest::TipAfterResting(c.control), c.tip)
            << "resting on " << ::GetDlgCtrlID(c.control) << " \"" << text << "\"; shown instead: \""
            << lw::uitest::ShownToolTip().text << "\"";
    }

    // A disabled control, and the frames of the group boxes away from their controls, are no tools.
    HWND off = dlg.GetDlgItem(IDC_TIP_OFF)->m_hWnd;
    RestAt(dlg, lw::uitest::CentreOf(off));
    EXPECT_FALSE(lw::uitest::IsToolOfATip(off));
    for (HWND group :
         {dlg.GetDlgItem(IDC_TIP_GROUP)->m_hWnd, dlg.panel.GetDlgItem(IDC_TIP_PANEL_GROUP)->m_hWnd}) {
        RECT r{};
        ::GetWindowRect(group, &r);
        RestAt(dlg, POINT{r.right - 8, r.bottom - 8});
        EXPECT_FALSE(lw::uitest::IsToolOfATip(group)) << "group " << ::GetDlgCtrlID(group);
    }
    // Where the child dialog holds no control, the child dialog is the tool.
    HWND panel = dlg.panel.m_hWnd;
    EXPECT_TRUE(lw::uitest::IsToolOfATip(panel));

    // A control near the screen's right and bottom edges: its tip stays whole on the screen.
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(dlg.m_hWnd, MONITOR_DEFAULTTONEAREST), &screen));
    HWND units = dlg.panel.GetDlgItem(IDC_TIP_UNITS)->m_hWnd;
    CRect outer;
    dlg.GetWindowRect(&outer);
    const POINT centre = lw::uitest::CentreOf(units);
    dlg.SetWindowPos(nullptr, screen.rcMonitor.right - 20 - (centre.x - outer.left),
                     screen.rcMonitor.bottom - 10 - (centre.y - outer.top), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_TRUE(lw::test::PumpUntil(lw::test::Settled()));
    EXPECT_EQ(lw::uitest::TipAfterResting(units), "Use units");
    RECT tip{};
    ::GetWindowRect(lw::uitest::ShownToolTip().tip, &tip);
    EXPECT_LE(tip.right, screen.rcMonitor.right);
    EXPECT_LE(tip.bottom, screen.rcMonitor.bottom);
    EXPECT_GE(tip.left, screen.rcMonitor.left);
    dlg.DestroyWindow();
}

} // namespace
