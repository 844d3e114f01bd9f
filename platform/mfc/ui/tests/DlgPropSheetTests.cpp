// Property sheets: pages made when first shown, page switching by the tab control, Apply, OK and
// Cancel with the pages' answers, pages added and removed while the sheet lives.

#include "DlgTestUtil.h"
#include "UiTestUtil.h"
#include "data/dlgres.h"

#include "mfc/CPropertySheet.h"
#include "mfc/qt_bridge.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Every page writes here as "name:event", in call order, so one comparison checks the order across
// pages as well as within one. Tests clear it again midway to look at a single step.
std::vector<std::string> g_events;

// A page that logs its notifications and answers them as its flags say. A refusal is logged too,
// because each entry is written before the flag is looked at.
class CTestPage : public CPropertyPage
{
  public:
    CTestPage(UINT id, const char* name, UINT caption = 0) : CPropertyPage(id, caption), m_name(name) {}
    std::string m_name;
    BOOL keep = FALSE; // OnKillActive refuses
    BOOL refuseApply = FALSE;
    BOOL refuseCancel = FALSE;
    CString m_text = "text";
    // The PSBTN_ button to press from inside OnInitDialog; 0 presses none.
    UINT pressInInit = 0;
    HWND owner = nullptr;
    // Starts as TRUE, so a FALSE found later can only come from the reading in OnInitDialog.
    BOOL ownerEnabled = TRUE;
    void DoDataExchange(CDataExchange* pDX) override
    {
        // The class is used with more than one template, so the exchange is skipped where the
        // template has no such control.
        if (GetDlgItem(IDC_NAME))
            DDX_Text(pDX, IDC_NAME, m_text);
    }
    BOOL OnInitDialog() override
    {
        g_events.push_back(m_name + ":init");
        CPropertyPage::OnInitDialog();
        if (owner)
            ownerEnabled = ::IsWindowEnabled(owner);
        // Posted, not sent: the press waits in the queue until the page is finished and a message
        // loop runs. A sent one would act on the sheet while this page is still being made.
        if (pressInInit)
            GetParent()->PostMessage(PSM_PRESSBUTTON, pressInInit);
        return TRUE;
    }
    BOOL OnSetActive() override
    {
        g_events.push_back(m_name + ":setactive");
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override
    {
        g_events.push_back(m_name + ":killactive");
        // With keep set the base class is not called, and with it goes the base's data exchange:
        // m_text keeps its old value when the page refuses to be left.
        return !keep && CPropertyPage::OnKillActive();
    }
    BOOL OnApply() override
    {
        g_events.push_back(m_name + ":apply");
        return !refuseApply && CPropertyPage::OnApply();
    }
    void OnReset() override { g_events.push_back(m_name + ":reset"); }
    // Counted instead of logged, so the expected event lists hold no entry for the question.
    int askedToCancel = 0;
    BOOL OnQueryCancel() override
    {
        ++askedToCancel;
        return !refuseCancel;
    }
};

class PropertySheets : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The window classes must exist before a template that names them is made into a page.
        // Repeating the call for each test does no harm, as the registration runs once per
        // process.
        lw::test::RegisterDialogTestControls();
        g_events.clear();
    }
};

std::string TabText(HWND tab, int i)
{
    // Zeroed first, so an item that writes no text gives an empty string.
    char text[64] = {};
    TCITEMA item{TCIF_TEXT, 0, 0, text, sizeof text, -1, 0};
    SendMessageA(tab, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    return text;
}

void ClickTab(HWND tab, int i)
{
    RECT r;
    // A failed ASSERT leaves only this helper; the calling test runs on and fails at its next
    // expectation.
    ASSERT_TRUE(SendMessageA(tab, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)));
    // The press alone switches the page, no button-up is sent. The point is the middle of the tab:
    // edges 10 and 50 give x = 30.
    SendMessageA(tab, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

TEST_F(PropertySheets, PagesAreMadeWhenShownAndTheTabsSwitchThem)
{
    CTestPage first(IDD_PAGE1, "first", IDS_PAGE1), second(IDD_PAGE2, "second");
    CPropertySheet sheet("Settings");
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    ASSERT_TRUE(sheet.Create());
    EXPECT_TRUE(sheet.IsWindowVisible());
    char caption[64];
    sheet.GetWindowText(caption, sizeof caption);
    EXPECT_STREQ(caption, "Settings");
    HWND tab = sheet.GetTabControl();
    ASSERT_TRUE(tab);
    EXPECT_EQ(GetDlgCtrlID(tab), AFX_IDC_TAB_CONTROL);
    ASSERT_EQ(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(TabText(tab, 0), "First");    // the caption string
    EXPECT_EQ(TabText(tab, 1), "Advanced"); // the template's caption
    EXPECT_TRUE(first.m_hWnd);
    // The tab for this page is already there, but its window waits until the page is first shown.
    EXPECT_FALSE(second.m_hWnd);
    EXPECT_EQ(sheet.GetActivePage(), &first);
    EXPECT_EQ(first.GetParent()->m_hWnd, sheet.m_hWnd);
    EXPECT_TRUE(first.GetStyle() & WS_CHILD);
    EXPECT_TRUE(sheet.GetDlgItem(IDOK) && sheet.GetDlgItem(IDCANCEL) && sheet.GetDlgItem(ID_APPLY_NOW));
    // The page lies inside the tab's display area.
    RECT tabRect, pageRect;
    GetWindowRect(tab, &tabRect);
    first.GetWindowRect(&pageRect);
    EXPECT_GT(pageRect.top, tabRect.top);
    EXPECT_LE(pageRect.bottom, tabRect.bottom);

    ClickTab(tab, 1);
    EXPECT_EQ(sheet.GetActivePage(), &second);
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_FALSE(first.IsWindowVisible());
    EXPECT_TRUE(second.IsWindowVisible());
    // A page whose data do not check keeps the sheet on it.
    second.keep = TRUE;
    ClickTab(tab, 0);
    EXPECT_EQ(sheet.GetActivePage(), &second);
    // The refusal holds for a switch made by code just as for a click.
    EXPECT_FALSE(sheet.SetActivePage(0));
    second.keep = FALSE;
    EXPECT_TRUE(sheet.SetActivePage(&first));
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 0);
    // The three killactive entries in a row for second are the refused click, the refused
    // SetActivePage(0) and the granted SetActivePage(&first). There is no second first:init, since
    // a page left behind keeps its window and is only activated again.
    std::vector<std::string> expected{"first:init",        "first:setactive",   "first:killactive",
                                      "second:init",       "second:setactive",  "second:killactive",
                                      "second:killactive", "second:killactive", "first:setactive"};
    EXPECT_EQ(g_events, expected);
    // The pages' windows go with the sheet, while the page objects live on with a null m_hWnd.
    sheet.DestroyWindow();
    EXPECT_FALSE(first.m_hWnd);
    EXPECT_FALSE(second.m_hWnd);
}

TEST_F(PropertySheets, ApplyFollowsSetModifiedAndOkAppliesEveryPageMade)
{
    // The third page is never shown, so its removal below concerns a page without a window.
    CTestPage first(IDD_PAGE1, "first"), second(IDD_PAGE2, "second"), third(IDD_PAGE2, "third");
    CPropertySheet sheet("Settings");
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    sheet.AddPage(&third);
    ASSERT_TRUE(sheet.Create());
    HWND apply = sheet.GetDlgItem(ID_APPLY_NOW)->m_hWnd;
    EXPECT_FALSE(IsWindowEnabled(apply));
    first.SetModified();
    EXPECT_TRUE(IsWindowEnabled(apply));
    first.SetModified(FALSE);
    EXPECT_FALSE(IsWindowEnabled(apply));
    first.SetModified();
    first.SetDlgItemText(IDC_NAME, "changed");
    // Drops the entries from making the sheet, leaving only those of Apply.
    g_events.clear();
    sheet.PressButton(PSBTN_APPLYNOW);
    // Only first has a window so far, so the other pages are not asked. Its killactive comes
    // before its apply, so the edited text is in m_text by the time OnApply runs.
    EXPECT_EQ(g_events, (std::vector<std::string>{"first:killactive", "first:apply"}));
    EXPECT_EQ(std::string(first.m_text), "changed");
    EXPECT_FALSE(IsWindowEnabled(apply));
    EXPECT_TRUE(IsWindow(sheet.m_hWnd));

    // Makes the second page, so that OK later finds two pages to apply.
    sheet.SetActivePage(1);
    sheet.RemovePage(&third);
    EXPECT_EQ(sheet.GetPageCount(), 2);
    EXPECT_EQ(SendMessageA(sheet.GetTabControl(), TCM_GETITEMCOUNT, 0, 0), 2);
    CTestPage added(IDD_PAGE1, "added");
    sheet.AddPage(&added);
    // A new page goes to the end: after the removal first and second hold 0 and 1, so this one
    // gets 2.
    EXPECT_EQ(sheet.GetPage(2), &added);
    EXPECT_EQ(SendMessageA(sheet.GetTabControl(), TCM_GETITEMCOUNT, 0, 0), 3);

    // A page that refuses to apply keeps the sheet open.
    second.refuseApply = TRUE;
    g_events.clear();
    sheet.PressButton(PSBTN_OK);
    EXPECT_TRUE(IsWindow(sheet.m_hWnd));
    second.refuseApply = FALSE;
    g_events.clear();
    sheet.PressButton(PSBTN_OK);
    // Only the active page is asked to let go, then each page made is applied in page order. The
    // added page was never shown and so has no entry.
    EXPECT_EQ(g_events, (std::vector<std::string>{"second:killactive", "first:apply", "second:apply"}));
    EXPECT_FALSE(sheet.m_hWnd); // a modeless sheet goes with OK
}

TEST_F(PropertySheets, ModalRunEndsWithTheButtonAndCancelResetsThePages)
{
    lw::test::Probe probe;
    HWND owner = lw::test::CreateProbe(&probe, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200);
    CWnd ownerWnd;
    ownerWnd.Attach(owner);
    CTestPage first(IDD_PAGE1, "first"), second(IDD_PAGE2, "second");
    // Posted while DoModal makes the page and picked up by its loop. Without it the run would wait
    // for a user.
    first.pressInInit = PSBTN_OK;
    CPropertySheet sheet("Modal", &ownerWnd);
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    first.owner = owner;
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // The page read this during its OnInitDialog: the owner is disabled before the first page is
    // made, and the next line checks that it is enabled again afterwards.
    EXPECT_FALSE(first.ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_FALSE(sheet.m_hWnd);

    // The same sheet object runs a second time. The first run destroyed its windows, so the page
    // is made anew and logs init again.
    first.pressInInit = PSBTN_CANCEL;
    g_events.clear();
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    // Cancel neither asks the page to let go nor applies it. The second page was never made and
    // gets no reset.
    EXPECT_EQ(g_events, (std::vector<std::string>{"first:init", "first:setactive", "first:reset"}));
    // Detached before the window is destroyed, so that ownerWnd is not left holding a dead handle.
    ownerWnd.Detach();
    DestroyWindow(owner);
}

TEST_F(PropertySheets, EscapeCancelsUnlessThePageObjects)
{
    CTestPage first(IDD_PAGE1, "first");
    CPropertySheet sheet("Keys");
    sheet.AddPage(&first);
    ASSERT_TRUE(sheet.Create());
    HWND edit = first.GetDlgItem(IDC_NAME)->m_hWnd;
    // Addressed to the edit inside the page, so the key has to find its way from a page's control
    // up to the sheet.
    MSG escape{edit, WM_KEYDOWN, VK_ESCAPE, 1, 0, {0, 0}};
    // Without its Cancel button a sheet made by Create stays open.
    EXPECT_TRUE(AfxPreTranslateMessage(&escape));
    // The key counts as handled although nothing closes.
    EXPECT_TRUE(IsWindow(sheet.m_hWnd));
    HWND cancel = sheet.GetDlgItem(IDCANCEL)->m_hWnd;
    // Create leaves the button hidden and disabled; both are undone here so that Escape has a
    // Cancel to press.
    ShowWindow(cancel, SW_SHOW);
    EnableWindow(cancel, TRUE);
    first.refuseCancel = TRUE;
    EXPECT_TRUE(AfxPreTranslateMessage(&escape));
    EXPECT_TRUE(IsWindow(sheet.m_hWnd));
    first.refuseCancel = FALSE;
    EXPECT_TRUE(AfxPreTranslateMessage(&escape));
    EXPECT_FALSE(sheet.m_hWnd);
}

// A sheet made by Create has no Cancel button, yet its close box, a window manager's close and
// Alt+F4 end it as Cancel would: the pages are asked and reset, and one that objects keeps it open.
TEST_F(PropertySheets, ASheetMadeByCreateClosesByItsCloseBoxAndAltF4)
{
    enum Road { kCloseBox, kAltF4 };
    // Each pass needs its own owner, page and sheet, because the pass ends with the sheet closed.
    for (Road road : {kCloseBox, kAltF4}) {
        SCOPED_TRACE(road == kCloseBox ? "close box" : "Alt+F4");
        lw::test::Probe probe;
        HWND owner = lw::test::CreateProbe(&probe, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200);
        CWnd ownerWnd;
        ownerWnd.Attach(owner);
        CTestPage first(IDD_PAGE1, "first");
        CPropertySheet sheet("Closing");
        sheet.AddPage(&first);
        ASSERT_TRUE(sheet.Create(&ownerWnd));
        // Makes sure that the close below cannot be working through an enabled Cancel button.
        ASSERT_FALSE(::IsWindowEnabled(sheet.GetDlgItem(IDCANCEL)->m_hWnd));
        QWidget* widget = lw::WidgetOfWindow(sheet.m_hWnd);
        ASSERT_NE(widget, nullptr);
        first.GetDlgItem(IDC_NAME)->SetFocus();
        // Makes one attempt to close and returns once the page has been asked, whatever it
        // answered.
        auto close = [&] {
            // Taken before the events, because the second attempt starts from a count that the
            // refused one has already raised.
            const int asked = first.askedToCancel;
            if (road == kCloseBox) {
                QCloseEvent event;
                QCoreApplication::sendEvent(widget, &event);
            } else {
                // Each key goes where the keyboard is then: the press of F4 closes the sheet.
                auto key = [&](QEvent::Type type, int k, Qt::KeyboardModifiers m) {
                    QKeyEvent event(type, k, m);
                    // Looked up anew for each key: once F4 has closed the sheet its widget must
                    // not be used, and the two releases go to the owner.
                    QCoreApplication::sendEvent(
                        lw::WidgetOfWindow(IsWindow(sheet.m_hWnd) ? sheet.m_hWnd : owner), &event);
                };
                key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
                key(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
                key(QEvent::KeyRelease, Qt::Key_F4, Qt::AltModifier);
                key(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
            }
            // Pumped for instead of read at once, so it also holds when the close is handled after
            // the events have returned.
            EXPECT_TRUE(lw::uitest::PumpUntil([&] { return first.askedToCancel > asked; }, 5000));
        };
        first.refuseCancel = TRUE;
        close();
        EXPECT_TRUE(sheet.m_hWnd && IsWindow(sheet.m_hWnd)) << "the page objected";
        first.refuseCancel = FALSE;
        g_events.clear();
        close();
        EXPECT_TRUE(lw::uitest::PumpUntil([&] { return !sheet.m_hWnd; }, 5000));
        // Closing resets the page without a killactive or apply, as Cancel does.
        EXPECT_EQ(g_events, (std::vector<std::string>{"first:reset"}));
        ownerWnd.Detach();
        DestroyWindow(owner);
    }
}

TEST_F(PropertySheets, ASheetMadeByCreateAsAChildSitsInItsParentWithoutButtons)
{
    lw::test::Probe probe;
    HWND host = lw::test::CreateProbe(&probe, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300);
    CWnd hostWnd;
    hostWnd.Attach(host);
    CTestPage first(IDD_PAGE1, "first");
    CPropertySheet sheet("Inside");
    sheet.AddPage(&first);
    ASSERT_TRUE(sheet.Create(&hostWnd, WS_CHILD | WS_VISIBLE, 0));
    EXPECT_EQ(GetParent(sheet.m_hWnd), host);
    EXPECT_TRUE(GetWindowLongA(sheet.m_hWnd, GWL_STYLE) & WS_CHILD);
    EXPECT_FALSE(GetWindowLongA(sheet.m_hWnd, GWL_STYLE) & WS_CAPTION);
    RECT sheetRect{}, okRect{};
    GetWindowRect(sheet.m_hWnd, &sheetRect);
    for (int id : {IDOK, IDCANCEL, ID_APPLY_NOW}) {
        // The buttons still exist as windows, so code that looks them up by id finds them, but
        // they can be neither seen nor used.
        HWND button = GetDlgItem(sheet.m_hWnd, id);
        ASSERT_TRUE(button);
        EXPECT_FALSE(IsWindowVisible(button));
        EXPECT_FALSE(IsWindowEnabled(button));
    }
    GetWindowRect(GetDlgItem(sheet.m_hWnd, IDOK), &okRect);
    // Both are screen coordinates: the sheet ends at or above the top of the button row, so no
    // empty strip is left for it.
    EXPECT_LE(sheetRect.bottom, okRect.top);
    sheet.DestroyWindow();
    hostWnd.Detach();
    DestroyWindow(host);
}

// A page added to a live sheet that is taller than its pages so far grows the sheet: nothing of
// the page is cut off.
TEST_F(PropertySheets, ALargerPageAddedLaterGrowsTheSheet)
{
    lw::test::Probe probe;
    HWND host = lw::test::CreateProbe(&probe, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 500, 400);
    CWnd hostWnd;
    hostWnd.Attach(host);
    // The two templates differ in both directions: the first is wider, the second taller. So only
    // the height may change below.
    CTestPage first(IDD_PAGE1, "first"), taller(IDD_PAGE2, "taller");
    CPropertySheet sheet("Inside");
    sheet.AddPage(&first);
    ASSERT_TRUE(sheet.Create(&hostWnd, WS_CHILD | WS_VISIBLE, 0));
    RECT before{};
    GetWindowRect(sheet.m_hWnd, &before);
    sheet.AddPage(&taller);
    // The new page gets its window only here, so the sizes are read after this and not straight
    // after AddPage.
    ASSERT_TRUE(sheet.SetActivePage(1));
    ASSERT_NE(taller.m_hWnd, nullptr);
    RECT after{}, page{}, tab{};
    GetWindowRect(sheet.m_hWnd, &after);
    EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
    EXPECT_EQ(after.right - after.left, before.right - before.left) << "the first page is the wider";
    GetWindowRect(taller.m_hWnd, &page);
    GetWindowRect(reinterpret_cast<HWND>(sheet.SendMessage(PSM_GETTABCONTROL)), &tab);
    // The page must fit the tab control as well as the sheet; growing the sheet alone would still
    // cut it off.
    EXPECT_LE(page.bottom, tab.bottom);
    EXPECT_LE(page.bottom, after.bottom);
    sheet.DestroyWindow();
    hostWnd.Detach();
    DestroyWindow(host);
}

TEST_F(PropertySheets, WizardsAreRefusedLoudly)
{
    PROPSHEETHEADERA h{};
    // Only the size and the flag are filled in, so the refusal has to come from the flag, without
    // a page list to read.
    h.dwSize = sizeof h;
    h.dwFlags = PSH_WIZARD;
    // Cleared first, so the error read below was set by this call.
    SetLastError(0);
    EXPECT_EQ(PropertySheetA(&h), -1);
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
}

} // namespace
