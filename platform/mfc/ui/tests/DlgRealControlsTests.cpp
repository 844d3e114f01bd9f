// Dialogs and property sheets made of the standard controls: data exchange with them, Tab and Enter,
// and pictures of both (written to QZ_UI_DUMP when it is set).

#include "DlgTestUtil.h"
#include "RealKeys.h"
#include "UiTestUtil.h"
#include "data/dlgres.h"

#include "mfc/CPropertySheet.h"
#include "mfc/controls.h"
#include "mfc/qt_bridge.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace
{

QImage Grab(HWND hwnd)
{
    return lw::WidgetOfWindow(hwnd)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void Dump(HWND hwnd, const char* name)
{
    if (const char* dump = std::getenv("QZ_UI_DUMP")) {
        EXPECT_TRUE(Grab(hwnd).save(QString::fromUtf8(dump) + "/" + name));
    }
}

class CAcquisition : public CDialog
{
  public:
    CAcquisition() : CDialog(IDD_REAL) {}
    CString m_name = "Stack 1";
    int m_count = 12;
    int m_kind = 1;
    int m_mode = 1;
    int m_raw = BST_CHECKED;
    int oks = 0;
    BOOL OnInitDialog() override
    {
        for (const char* k : {"Time series", "Z stack", "Tiles"})
            SendDlgItemMessage(IDC_REAL_KIND, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(k));
        return CDialog::OnInitDialog();
    }
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_REAL_NAME, m_name);
        DDX_Text(pDX, IDC_REAL_COUNT, m_count);
        DDV_MinMaxInt(pDX, m_count, 1, 1000);
        DDX_CBIndex(pDX, IDC_REAL_KIND, m_kind);
        DDX_Radio(pDX, IDC_REAL_A, m_mode);
        DDX_Check(pDX, IDC_REAL_CHECK, m_raw);
    }
    void OnOK() override
    {
        ++oks;
        CDialog::OnOK();
    }
};

TEST(RealControls, ADialogOfStandardControlsExchangesItsDataAndTakesItsKeys)
{
    CAcquisition dlg;
    ASSERT_TRUE(dlg.Create(IDD_REAL));
    dlg.ShowWindow(SW_SHOW);
    char cls[32];
    GetClassNameA(dlg.GetDlgItem(IDC_REAL_NAME)->m_hWnd, cls, sizeof cls);
    EXPECT_STREQ(cls, "Edit");
    EXPECT_EQ(dlg.GetDefID(), static_cast<DWORD>(MAKELONG(IDOK, DC_HASDEFID)));
    // Filled by OnInitDialog, the focus on the first tab stop.
    CString text;
    dlg.GetDlgItemText(IDC_REAL_NAME, text);
    EXPECT_EQ(std::string(text), "Stack 1");
    EXPECT_EQ(dlg.SendDlgItemMessage(IDC_REAL_KIND, CB_GETCURSEL), 1);
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_REAL_B), BST_CHECKED);
    EXPECT_EQ(GetFocus(), dlg.GetDlgItem(IDC_REAL_NAME)->m_hWnd);
    Dump(dlg.m_hWnd, "dialog.png");

    // Tab goes through the items in template order, into the radio group at its checked button.
    std::vector<int> order;
    for (int i = 0; i < 6; ++i) {
        MSG tab{GetFocus(), WM_KEYDOWN, VK_TAB, 1, 0, {0, 0}};
        EXPECT_TRUE(AfxPreTranslateMessage(&tab));
        order.push_back(GetDlgCtrlID(GetFocus()));
    }
    EXPECT_EQ(order,
              (std::vector<int>{IDC_REAL_COUNT, IDC_REAL_KIND, IDC_REAL_B, IDC_REAL_CHECK, IDOK, IDCANCEL}));

    dlg.SetDlgItemText(IDC_REAL_COUNT, "40");
    dlg.CheckRadioButton(IDC_REAL_A, IDC_REAL_B, IDC_REAL_A);
    dlg.GetDlgItem(IDC_REAL_NAME)->SetFocus();
    MSG enter{GetFocus(), WM_KEYDOWN, VK_RETURN, 1, 0, {0, 0}};
    EXPECT_TRUE(AfxPreTranslateMessage(&enter));
    EXPECT_EQ(dlg.oks, 1);
    EXPECT_EQ(dlg.m_count, 40);
    EXPECT_EQ(dlg.m_mode, 0);
    EXPECT_FALSE(dlg.IsWindowVisible()); // ended
    dlg.DestroyWindow();
}

// The ids of the windows that Tab (or Shift+Tab) gives the focus to, one per key.
std::vector<int> TabRound(int keys, bool back)
{
    std::vector<int> ids;
    for (int i = 0; i < keys; ++i) {
        EXPECT_TRUE(lw::uitest::PressTab(back));
        ids.push_back(GetDlgCtrlID(GetFocus()));
    }
    return ids;
}

TEST(RealControls, RealTabKeysGoRoundTheTabStopsBothWaysAndEscapeCancels)
{
    CAcquisition dlg;
    ASSERT_TRUE(dlg.Create(IDD_REAL));
    dlg.ShowWindow(SW_SHOW);
    dlg.SetForegroundWindow();
    dlg.GetDlgItem(IDC_REAL_NAME)->SetFocus();
    EXPECT_EQ(TabRound(7, false), (std::vector<int>{IDC_REAL_COUNT, IDC_REAL_KIND, IDC_REAL_B, IDC_REAL_CHECK,
                                                    IDOK, IDCANCEL, IDC_REAL_NAME}));
    EXPECT_EQ(TabRound(7, true), (std::vector<int>{IDCANCEL, IDOK, IDC_REAL_CHECK, IDC_REAL_B, IDC_REAL_KIND,
                                                   IDC_REAL_COUNT, IDC_REAL_NAME}));
    // The edit got no tab character on the way.
    CString text;
    dlg.GetDlgItemText(IDC_REAL_NAME, text);
    EXPECT_EQ(std::string(text), "Stack 1");
    EXPECT_TRUE(lw::uitest::PressKey(Qt::Key_Escape));
    EXPECT_FALSE(dlg.IsWindowVisible()); // ended
    EXPECT_EQ(dlg.oks, 0);
    dlg.DestroyWindow();
}

// A child dialog (DS_CONTROL) takes part in the tab order of the dialog around it: real Tab keys go
// into it and out again, although its own key handling (a CDialog's) sees them first.
TEST(RealControls, RealTabKeysGoIntoAndOutOfAChildDialog)
{
    lw::test::RegisterDialogTestControls();
    CAcquisition dlg;
    ASSERT_TRUE(dlg.Create(IDD_REAL));
    dlg.ShowWindow(SW_SHOW);
    dlg.SetForegroundWindow();
    CDialog inner;
    ASSERT_TRUE(inner.Create(IDD_CHILD, &dlg));
    const HWND innerEdit = inner.GetDlgItem(IDC_INNER)->m_hWnd;
    const HWND cancel = dlg.GetDlgItem(IDCANCEL)->m_hWnd;
    const HWND name = dlg.GetDlgItem(IDC_REAL_NAME)->m_hWnd;
    // The child dialog comes last in the outer dialog's order: after Cancel, before the name.
    ::SetFocus(cancel);
    std::vector<HWND> seen;
    for (bool back : {false, false, true, true}) {
        ASSERT_TRUE(lw::uitest::PressTab(back));
        seen.push_back(GetFocus());
    }
    EXPECT_EQ(seen, (std::vector<HWND>{innerEdit, name, innerEdit, cancel}));
    inner.DestroyWindow();
    dlg.DestroyWindow();
}

class CCameraPage : public CPropertyPage
{
  public:
    CCameraPage() : CPropertyPage(IDD_REALPAGE1) {}
    int m_exposure = 20;
    int applied = 0;
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_REAL_COUNT, m_exposure); }
    BOOL OnApply() override
    {
        ++applied;
        return CPropertyPage::OnApply();
    }
};

// A sheet of two pages of standard controls, the camera's first.
struct AcquisitionSheet {
    CCameraPage camera;
    CPropertyPage storage{IDD_REALPAGE2};
    CPropertySheet sheet{"Acquisition"};
    AcquisitionSheet()
    {
        sheet.AddPage(&camera);
        sheet.AddPage(&storage);
    }
};

TEST(RealControls, APropertySheetOfStandardControls)
{
    AcquisitionSheet made;
    CCameraPage& camera = made.camera;
    CPropertySheet& sheet = made.sheet;
    ASSERT_TRUE(sheet.Create());
    EXPECT_EQ(camera.GetDlgItemInt(IDC_REAL_COUNT), 20u);
    Dump(sheet.m_hWnd, "sheet.png");
    camera.SetDlgItemText(IDC_REAL_COUNT, "35");
    camera.SetModified();
    EXPECT_TRUE(sheet.GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled());
    // The Apply button's click reaches the sheet as the button's own notification.
    sheet.GetDlgItem(ID_APPLY_NOW)->SendMessage(BM_CLICK);
    EXPECT_EQ(camera.applied, 1);
    EXPECT_EQ(camera.m_exposure, 35);
    EXPECT_FALSE(sheet.GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled());
    sheet.SetActivePage(1);
    Dump(sheet.m_hWnd, "sheet2.png");
    sheet.DestroyWindow();
}

// Real Tab keys go round a sheet: its tab control, the items of the page in front and back (a
// modeless sheet has no buttons), each enabled tab stop once; Shift+Tab goes the same round
// backwards.
TEST(RealControls, RealTabKeysGoRoundASheetAndItsPage)
{
    AcquisitionSheet made;
    CCameraPage& camera = made.camera;
    CPropertySheet& sheet = made.sheet;
    ASSERT_TRUE(sheet.Create());
    sheet.SetForegroundWindow();
    const HWND tabs = sheet.GetTabControl();
    ::SetFocus(tabs);
    std::vector<HWND> round;
    for (int i = 0; i < 12 && (round.empty() || round.back() != tabs); ++i) {
        ASSERT_TRUE(lw::uitest::PressTab());
        round.push_back(GetFocus());
    }
    ASSERT_EQ(round.back(), tabs) << "Tab comes back to where it started";
    std::vector<HWND> expected;
    for (HWND h : {camera.GetDlgItem(IDC_REAL_COUNT)->m_hWnd, camera.GetDlgItem(IDC_REAL_CHECK)->m_hWnd,
                   camera.GetDlgItem(IDC_REAL_A)->m_hWnd, tabs})
        expected.push_back(h);
    std::vector<HWND> sorted = round, wanted = expected;
    std::sort(sorted.begin(), sorted.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(sorted, wanted) << "every enabled tab stop once";
    std::vector<HWND> back;
    for (size_t i = 0; i < round.size(); ++i) {
        ASSERT_TRUE(lw::uitest::PressTab(true));
        back.push_back(GetFocus());
    }
    std::vector<HWND> reversed(round.rbegin() + 1, round.rend());
    reversed.push_back(tabs);
    EXPECT_EQ(back, reversed);
    sheet.DestroyWindow();
}

} // namespace
