// Property pages and sheets of the system: the dialog font on pages, modified on button clicks,
// the sheet's pages and lifetime, button texts, the context menu, status prompts, data exchange
// from a worker thread.

#include "PumpUntil.h"
#include "VkPropPage.h"
#include "VkRecorder.h"

#include "mfc/CWinApp.h"
#include "mfc/controls.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The ids name dialog templates with a button 2001 and an edit 2002 on the first page; the second
// has the edit as well.
constexpr UINT IDD_PAGE_A = 300;
constexpr UINT IDD_PAGE_B = 301;

using lw::uitest::PumpUntil;

// Counts destroyed pages and sheets together. SetUp clears it, because it outlives the single
// test.
int g_deleted = 0;

class CCountedPage : public CLwPropPage
{
  public:
    CCountedPage(UINT id, BOOL deleteWithSheet) : CLwPropPage(id, nullptr, deleteWithSheet) {}
    ~CCountedPage() override { ++g_deleted; }
    CString m_text = "start";
    // Counts exchanges in both directions, including the one that fills the controls when the page
    // is created.
    int exchanges = 0;
    void DoDataExchange(CDataExchange* pDX) override
    {
        ++exchanges;
        DDX_Text(pDX, 2002, m_text);
    }
};

class CCountedSheet : public CPSheet
{
  public:
    explicit CCountedSheet(CWnd* parent = nullptr) : CPSheet("Options", parent) {}
    ~CCountedSheet() override { ++g_deleted; }
};

// Reads the face from the font the dialog really uses, not from its template.
std::string FaceOf(HWND dialog)
{
    LOGFONTA lf{};
    GetObjectA(lw::DialogFont(dialog), sizeof lf, &lf);
    return lf.lfFaceName;
}

bool ApplyEnabled(CWnd& sheet)
{
    return sheet.GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled() != FALSE;
}

class PropPages : public ::testing::Test
{
  protected:
    void SetUp() override { g_deleted = 0; }
};

TEST_F(PropPages, PagesShowInTheDialogFontAndAButtonClickMarksThemModified)
{
    // The objects are on the stack, so neither the pages nor the sheet may be deleted by the
    // framework. The pages are declared first and therefore outlive the sheet that points to them.
    CCountedPage alpha(IDD_PAGE_A, FALSE), beta(IDD_PAGE_B, FALSE);
    CPSheet sheet("Options");
    sheet.m_bAutoDelete = FALSE;
    sheet.AddPage(&alpha);
    sheet.AddPage(&beta);
    ASSERT_TRUE(sheet.Create());
    EXPECT_EQ(FaceOf(alpha.m_hWnd), "MS Shell Dlg"); // the template asked for MS Sans Serif
    // A copy of the template exists just for a page whose font had to be replaced.
    ASSERT_TRUE(alpha.m_pTemplateCopy);
    EXPECT_EQ(alpha.m_pTemplateCopy->fontName, "MS Shell Dlg");
    // A page gets its window when it is first activated, so beta is checked after that.
    sheet.SetActivePage(1);
    EXPECT_FALSE(beta.m_pTemplateCopy); // its template has the font already
    sheet.SetActivePage(0);

    char text[32];
    sheet.GetDlgItem(ID_APPLY_NOW)->GetWindowText(text, sizeof text);
    EXPECT_STREQ(text, "&Apply");
    sheet.GetDlgItem(IDCANCEL)->GetWindowText(text, sizeof text);
    EXPECT_STREQ(text, "Cancel");

    // An edit's change notification leaves the page as it is; a button click marks it modified.
    EXPECT_FALSE(ApplyEnabled(sheet));
    alpha.GetDlgItem(2002)->SetWindowText("typed");
    // The notification is sent by hand in the form a control uses: id and code in the first
    // parameter, the control's handle in the second.
    alpha.SendMessage(WM_COMMAND, MAKEWPARAM(2002, EN_CHANGE),
                      reinterpret_cast<LPARAM>(alpha.GetDlgItem(2002)->m_hWnd));
    EXPECT_FALSE(ApplyEnabled(sheet));
    // BM_CLICK makes the button notify its parent as a real click would.
    alpha.GetDlgItem(2001)->SendMessage(BM_CLICK);
    EXPECT_TRUE(ApplyEnabled(sheet));
    sheet.DestroyWindow();
    EXPECT_EQ(g_deleted, 0); // on the stack: nothing deleted
    // Destroying the window leaves the list of pages as it was.
    EXPECT_EQ(sheet.GetPageCount(), 2);
}

TEST_F(PropPages, OnlySystemPagesJoinTheSheet)
{
    // A page that does not derive from CLwPropPage is turned away without an error, and its index
    // is -1.
    CPropertyPage plain(IDD_PAGE_B);
    CPSheet sheet("Options");
    sheet.m_bAutoDelete = FALSE;
    sheet.AddPage(&plain);
    EXPECT_EQ(sheet.GetPageCount(), 0);
    CCountedPage page(IDD_PAGE_B, FALSE);
    sheet.AddPage(&page);
    // Adding the same page twice leaves one entry.
    sheet.AddPage(&page);
    EXPECT_EQ(sheet.GetPageCount(), 1);
    EXPECT_EQ(sheet.GetPage(0), &page);
    EXPECT_EQ(sheet.GetPageIndex(&plain), -1);
}

TEST_F(PropPages, AnAutoDeletingSheetTakesItsPagesAndItselfAlong)
{
    // On the heap, because this sheet deletes itself once its window is gone.
    auto* sheet = new CCountedSheet;
    CCountedSheet* owner = sheet;
    // The sheet is told where its owner keeps the pointer and sets it to null on the way out. The
    // cast is needed because a pointer to a CCountedSheet pointer does not convert by itself.
    sheet->m_ppOwnerPointer = reinterpret_cast<CPSheet**>(&owner);
    auto* kept = new CCountedPage(IDD_PAGE_B, FALSE);
    sheet->AddPage(new CCountedPage(IDD_PAGE_A, TRUE));
    sheet->AddPage(kept);
    sheet->AddPage(new CCountedPage(IDD_PAGE_B, TRUE));
    ASSERT_TRUE(sheet->Create());
    // Activated so that the page that stays has a window, whose handle must be cleared when the
    // sheet goes.
    sheet->SetActivePage(1);
    // After this call the local pointer dangles; from here on the test looks only at owner.
    sheet->DestroyWindow();
    EXPECT_EQ(g_deleted, 3); // two pages and the sheet; the page without the flag stays
    EXPECT_EQ(owner, nullptr);
    EXPECT_FALSE(kept->m_hWnd);
    // Without the flag the page still belongs to the test.
    delete kept;
}

TEST_F(PropPages, TheContextMenuGoesToTheParentAndCloseMayOnlyHide)
{
    std::vector<std::pair<HWND, LPARAM>> menus;
    // Notes the context menus that reach it and passes the messages on to CWnd.
    struct CParent : CWnd {
        std::vector<std::pair<HWND, LPARAM>>* seen = nullptr;
        LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override
        {
            if (m == WM_CONTEXTMENU)
                seen->push_back({reinterpret_cast<HWND>(w), l});
            return CWnd::WindowProc(m, w, l);
        }
    } parent;
    parent.seen = &menus;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                nullptr, nullptr));
    CCountedPage page(IDD_PAGE_B, FALSE);
    CPSheet sheet("Options", &parent);
    sheet.m_bAutoDelete = FALSE;
    sheet.m_bHideOnClose = TRUE;
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.Create(&parent));
    // Sent to the sheet, with its own handle as the source. The parent must get it once, with
    // handle and position unchanged.
    sheet.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(sheet.m_hWnd), MAKELPARAM(30, 40));
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].first, sheet.m_hWnd);
    EXPECT_EQ(menus[0].second, MAKELPARAM(30, 40));
    // Closing hides the sheet but keeps the window, so it has to be destroyed explicitly below.
    sheet.SendMessage(WM_CLOSE);
    EXPECT_TRUE(IsWindow(sheet.m_hWnd));
    EXPECT_FALSE(sheet.IsWindowVisible());
    sheet.DestroyWindow();
    parent.DestroyWindow();
}

TEST_F(PropPages, ASystemCommandRecordsTheSheetsStatement)
{
    CComPtr<IRecorder> recorder;
    ASSERT_EQ(VkCreateRecorder(&recorder), S_OK);
    g_pRecorder = recorder;
    recorder->SetRecordingState(1);
    CCountedPage page(IDD_PAGE_B, FALSE);
    CPSheet sheet("Options");
    sheet.m_bAutoDelete = FALSE;
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.Create());
    // The line is given in advance. The command sent is SC_MOVE, yet the recorded text is this
    // one, so the statement comes from the member and not from the command.
    sheet.m_bstrSysCommandLine = SysAllocString(u"Options.Close\r");
    sheet.SendMessage(WM_SYSCOMMAND, SC_MOVE, 0);
    LONG count = 0;
    recorder->GetLineCount(&count);
    EXPECT_EQ(count, 1);
    BSTR line = nullptr;
    recorder->GetLine(0, &line);
    EXPECT_EQ(std::u16string(line), u"Options.Close\r");
    // The string returned by GetLine belongs to the caller.
    SysFreeString(line);
    sheet.DestroyWindow();
    // The global holds a reference of its own, which has to go so that later tests do not record.
    g_pRecorder.Release();
}

// A main window that keeps the status prompts it is sent.
struct CPromptWatcher : CWnd {
    std::vector<std::pair<UINT, WPARAM>> seen;
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override
    {
        if (m == WM_SETMESSAGESTRING || m == WM_POPMESSAGESTRING)
            seen.push_back({m, w});
        return CWnd::WindowProc(m, w, l);
    }
};

TEST_F(PropPages, StatusPromptsGoToTheMainWindow)
{
    CPromptWatcher main;
    CWinApp app("QzPropPageTests");
    ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                              nullptr));
    // The page finds the receiver of its prompts through the application object, so this must be
    // set before the first prompt.
    app.m_pMainWnd = &main;
    CCountedPage page(IDD_PAGE_A, FALSE);
    CPSheet sheet("Options");
    sheet.m_bAutoDelete = FALSE;
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.Create());
    // Showing a prompt sets the lowest state bit, and -1 takes the prompt back and clears it. A
    // second -1 finds nothing to take back and returns FALSE.
    EXPECT_TRUE(page.SetStatusText(2001));
    EXPECT_TRUE(page.m_nStateFlags & 1);
    EXPECT_TRUE(page.SetStatusText(-1));
    EXPECT_FALSE(page.m_nStateFlags & 1);
    EXPECT_FALSE(page.SetStatusText(-1));
    ASSERT_GE(main.seen.size(), 2u);
    EXPECT_EQ(main.seen[0], (std::pair<UINT, WPARAM>{WM_SETMESSAGESTRING, 2001}));
    EXPECT_EQ(main.seen[1], (std::pair<UINT, WPARAM>{WM_POPMESSAGESTRING, 0xE001}));
    // The help hit test names the control under the point, else the page.
    CRect r;
    page.GetDlgItem(2002)->GetWindowRect(&r);
    // The hit test takes client coordinates of the page, while GetWindowRect gives screen
    // coordinates. Two pixels inwards keep the point inside the edit, and the answer is 0x10000
    // plus its id.
    page.ScreenToClient(&r);
    EXPECT_EQ(page.SendMessage(WM_HELPHITTEST, 0, MAKELPARAM(r.left + 2, r.top + 2)), 0x10000 + 2002);
    sheet.DestroyWindow();
    // Cleared before the main window goes, so that the application does not keep a pointer to it.
    app.m_pMainWnd = nullptr;
    main.DestroyWindow();
}

// A page that names its tools itself (as a page holding a panel names the panel's controls): the
// fly-by prompt shows the tool its own hit test names.
TEST_F(PropPages, TheFlyByPromptNamesThePagesOwnToolHitTest)
{
    CPromptWatcher main;
    struct CNamingPage : CCountedPage {
        CNamingPage() : CCountedPage(IDD_PAGE_A, FALSE) {}
        INT_PTR OnToolHitTest(CPoint point, TOOLINFOA* info) const override
        {
            // The base class finds the control first, and its 2002 is renamed to 4711. The new
            // number can therefore come only from this override.
            const INT_PTR hit = CCountedPage::OnToolHitTest(point, info);
            return hit == 2002 ? 4711 : hit;
        }
    } page;
    CWinApp app("QzPropPageTests");
    ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                              nullptr));
    app.m_pMainWnd = &main;
    CPSheet sheet("Options");
    sheet.m_bAutoDelete = FALSE;
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.Create());
    // A prompt is shown already: the next tool's prompt replaces it at once.
    ASSERT_TRUE(page.SetStatusText(2001));
    CRect r;
    page.GetDlgItem(2002)->GetWindowRect(&r);
    // The message position is relative to the edit, whereas the point at the end is in screen
    // coordinates; both name the same spot.
    MSG move{page.GetDlgItem(2002)->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2), 0, {r.left + 2, r.top + 2}};
    // Called directly, because no message loop runs here to do it.
    page.PreTranslateMessage(&move);
    ASSERT_FALSE(main.seen.empty());
    // The last prompt is compared, since 2001 was sent before it.
    EXPECT_EQ(main.seen.back(), (std::pair<UINT, WPARAM>{WM_SETMESSAGESTRING, 4711}));
    page.SetStatusText(-1);
    sheet.DestroyWindow();
    app.m_pMainWnd = nullptr;
    main.DestroyWindow();
}

TEST_F(PropPages, UpdateDataFromAWorkerThreadIsPosted)
{
    CCountedPage page(IDD_PAGE_B, FALSE);
    CPSheet sheet("Options");
    sheet.m_bAutoDelete = FALSE;
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.Create());
    // Changes the control alone; m_text gets the new text when an exchange runs.
    page.SetDlgItemText(2002, "from the user");
    // Taken after Create, which has already exchanged data once.
    int before = page.exchanges;
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = page.UpdateData(TRUE); });
    // This thread handles no messages while it waits. If UpdateData waited for the page's thread,
    // the two would block each other; it returns TRUE once the request is posted.
    worker.join();
    EXPECT_EQ(answer.load(), TRUE);
    // Delivers the posted request, and the exchange then runs on the thread that owns the page.
    PumpUntil([&] { return page.exchanges > before; });
    EXPECT_EQ(std::string(page.m_text), "from the user");
    sheet.DestroyWindow();
}

} // namespace
