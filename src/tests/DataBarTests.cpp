// The data bar of the main window: its buttons follow the active image view, and its Save button
// opens the Save operation page, which then lives in the view settings and saves the image.

#include "MainFrm.h"
#include "ProgramTestUtil.h"
#include "UserCommands.h"

#include "CroppingAreaPage.h"
#include "IdsDocTemplate.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "LwControlBar.h"
#include "LwToolBar.h"
#include "SaveDlg.h"
#include "TempDir.h"
#include "UiTestUtil.h"
#include "ViewProps.h"

#include "../../Lumcore/res/resource.h"

#include "mfc/CWinApp.h"
#include "mfc/afxwin.h"
#include "mfc/qt_bridge.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace
{

// Drives the data bar in a real main frame with an image document, from the click on Save to the
// file on disk. The fixture sets up COM, the frame and the document template in that order, then
// starts the view class, whose static members hold the bar and the view settings sheet. Click
// returns after the command has finished, including its modal dialogs, so each test arranges the
// answers first: AnswerFileDialog for the file choice and a WhileShown timer for the sheet. Button
// states are fresh only after Idle.
constexpr UINT kSaveCommand = 32794;

// A watch of WhileShown: it ends with its scope, so no answer waits into the next test.
struct Watch {
    // Turns null by itself once deleteLater has removed the timer, so the destructor then has
    // nothing to delete.
    QPointer<QTimer> timer;
    Watch(QTimer* t) : timer(t) {}
    // The source gives up the timer; otherwise its destructor would end the watch that was just
    // handed over, as when a result of WhileShown is moved into an optional.
    Watch(Watch&& other) noexcept : timer(other.timer) { other.timer = nullptr; }
    ~Watch() { delete timer.data(); }
};

// Runs act on each visible top-level window of the caption that no file dialog covers, from a
// timer, until act answers true.
[[nodiscard]] Watch WhileShown(const char* caption, std::function<bool(HWND)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    const std::string title = caption;
    // Caption and action are copied, as the timer outlives this call. What the action itself
    // captures by reference must live as long as the Watch.
    QObject::connect(timer, &QTimer::timeout, [timer, title, act] {
        // While a file dialog is up the tick does nothing, and the next one looks again.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->findChild<QFileDialog*>())
                return;
        // Several windows may bear the caption: when act declines one, the search goes on behind
        // it.
        for (HWND w = ::FindWindowExA(nullptr, nullptr, nullptr, title.c_str()); w;
             w = ::FindWindowExA(nullptr, w, nullptr, title.c_str())) {
            if (::IsWindowVisible(w) && act(w)) {
                // Stopped at once so that no further tick acts again, but deleted later, because
                // this code is running from the timer's own signal.
                timer->stop();
                timer->deleteLater();
                return;
            }
        }
    });
    timer->start();
    return Watch(timer);
}

class DataBarTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzDataBar"};
    CMainFrame* frame = nullptr;
    lw::test::TempDir folder;
    // Optional so that the template scope begins in SetUp after the frame exists, and ends in
    // TearDown after the frame is destroyed.
    std::optional<qz::test::ProgramTemplateScope> program;
    CIdsDocTemplate* tmpl = nullptr;

    void SetUp() override
    {
        ::CoInitialize(nullptr); // the colour-scheme classes need COM on this thread
        ASSERT_EQ(CLumwiseDoc::put_TmpDir(folder.path().c_str()), S_OK);
        // Both flags are shared by the whole process, so a value left by an earlier test would
        // carry over.
        CLwControlBar::g_bFrozenTools = 0;
        bLwFrozenViews = 0;
        frame = new CMainFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        app.m_pMainWnd = frame;
        program.emplace();
        tmpl = program->tmpl;
        ASSERT_NE(tmpl, nullptr);
        frame->EnableDocking(CBRS_ALIGN_ANY);
        CLumwiseView::Init();
    }
    void TearDown() override
    {
        // The view settings go back to hidden, as the other tests of the program expect them.
        CLumwiseView::ShowProperties(FALSE, FALSE);
        // The documents are closed while their frame still exists. The template is null when SetUp
        // stopped early.
        if (tmpl)
            tmpl->CloseAllDocuments(FALSE);
        app.m_pMainWnd = nullptr;
        if (::IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
        qz::ClearUserMessageMap();
        program.reset();
    }

    CLwToolBar* Bar() const { return CLumwiseView::m_pDataBar; }
    void Idle() const
    {
        // Buttons learn their state from this message, which the message loop normally sends when
        // idle. No loop runs here, so it goes by hand to the frame and then to all its
        // descendants, hidden ones included.
        frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
        CWnd::SendMessageToDescendants(frame->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
    }
    bool Enabled(UINT id) const { return (Bar()->SendMessage(TB_GETSTATE, id, 0) & TBSTATE_ENABLED) != 0; }
    // A press of the button as the mouse makes it.
    void Click(UINT id) const
    {
        // The command's identifier is turned into the button's index and that into its rectangle,
        // whose centre is pressed and released. Both messages are sent, not posted, so the effects
        // can be checked right after the call.
        CRect r;
        Bar()->GetItemRect(Bar()->CommandToIndex(id), &r);
        const CPoint c = r.CenterPoint();
        Bar()->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
        Bar()->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
    }
    CLumwiseDoc* Open(const char* name)
    {
        const std::string path = folder.path() + "/" + name;
        // A sample whose value depends on all four coordinates: x 1, y 2, c 1, z 3 gives 7 + 10 +
        // 90 + 3 = 110. Null is returned if the file cannot be written or the opened document is
        // of another class.
        if (!qz::test::WriteSample(path,
                                   [](int x, int y, int c, int z) { return 7 * x + 5 * y + 90 * c + z; }))
            return nullptr;
        return dynamic_cast<CLumwiseDoc*>(tmpl->OpenDocumentFile(path.c_str(), TRUE));
    }
    static CSaveDlg* SavePageOfTheViewSettings()
    {
        CViewProps* sheet = CLumwiseView::m_pSheet;
        // Also ends with null when there is no settings sheet yet.
        for (int i = 0; sheet && i < sheet->GetPageCount(); ++i)
            if (auto* page = dynamic_cast<CSaveDlg*>(sheet->GetPage(i)))
                return page;
        return nullptr;
    }
};

TEST_F(DataBarTest, TheBarHoldsTheDataToolsAndSaveEnabledWhileAnImageViewIsActive)
{
    ASSERT_NE(Bar(), nullptr);
    ASSERT_TRUE(Bar()->m_hWnd);
    // CommandToIndex is negative for a command the bar does not hold.
    for (UINT id : {32770u, 32771u, 32772u, 32773u, 32774u, 32775u, 32776u, 32777u, 32778u, 32780u, 32781u,
                    32782u, 32784u, kSaveCommand})
        EXPECT_GE(Bar()->CommandToIndex(id), 0) << id;
    Idle();
    EXPECT_FALSE(Enabled(kSaveCommand));
    ASSERT_NE(Open("cells.ids"), nullptr);
    Idle();
    EXPECT_TRUE(Enabled(kSaveCommand));
    EXPECT_TRUE(Enabled(32770));
    frame->ShowControlBar(Bar(), TRUE, FALSE);
    frame->RecalcLayout();
    EXPECT_TRUE(lw::uitest::SaveWindowPicture(frame->m_hWnd, lw::uitest::PicturePath("data-bar")));
}

TEST_F(DataBarTest, SaveOpensTheSavePageWhichMovesIntoTheViewSettingsAndSaves)
{
    CLumwiseDoc* doc = Open("cells.ids");
    ASSERT_NE(doc, nullptr);
    Idle();
    ASSERT_TRUE(Enabled(kSaveCommand));
    const std::string target = folder.path() + "/saved.ids";
    // Arranged before the click, which does not return until both the file dialog and the sheet
    // have been answered.
    lw::uitest::AnswerFileDialog(target);
    bool sheetShown = false;
    const Watch sheetWatch = WhileShown("Save Operation", [&](HWND sheet) {
        sheetShown = true;
        lw::uitest::SaveWindowPicture(sheet, lw::uitest::PicturePath("data-bar-save-sheet"));
        ::PostMessageA(sheet, WM_COMMAND, IDOK, 0);
        return true;
    });
    Click(kSaveCommand);
    EXPECT_TRUE(sheetShown);
    CSaveDlg* page = SavePageOfTheViewSettings();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetDocument(), doc);
    EXPECT_EQ(page->m_nSheetMode, 0);
    // The chosen path arrives split into name and extension.
    EXPECT_EQ(std::string(page->m_strName), "saved");
    EXPECT_EQ(std::string(page->m_strExt), "ids");
    ASSERT_TRUE(page->m_hWnd);

    // "Once" on the page writes the file and numbers the next one.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PAGE_ONCE, BN_CLICKED),
                      reinterpret_cast<LPARAM>(page->GetDlgItem(IDC_PAGE_ONCE)->m_hWnd));
    EXPECT_TRUE(std::filesystem::exists(target));
    // This image format comes in pairs: the .ics header beside the .ids data.
    EXPECT_TRUE(std::filesystem::exists(folder.path() + "/saved.ics"));
    EXPECT_EQ(std::string(page->m_strName), "saved1");

    // A second press only brings the page forward: no second sheet, no second page.
    bool again = false;
    // Should a sheet appear after all, it is cancelled, so the test fails instead of waiting for
    // ever.
    const Watch againWatch = WhileShown("Save Operation", [&](HWND sheet) {
        again = true;
        ::PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    Click(kSaveCommand);
    // The watch works from a timer, so events have to run before its flag says anything.
    lw::uitest::PumpUntil(lw::uitest::Settled());
    EXPECT_FALSE(again);
    EXPECT_EQ(SavePageOfTheViewSettings(), page);
    EXPECT_EQ(CLumwiseView::m_pSheet->GetActivePage(), page);
}

// A region defined in the Save Operation sheet joins it, and both pages move into the view settings.
TEST_F(DataBarTest, ARegionDefinedWhileSettingUpMovesWithThePage)
{
    CLumwiseDoc* doc = Open("cells.ids");
    ASSERT_NE(doc, nullptr);
    Idle();
    lw::uitest::AnswerFileDialog(folder.path() + "/region.ids");
    bool regionPressed = false, confirmed = false;
    // Filled from inside the sheet's action but kept out here, so that the watch for the region
    // dialog outlives the tick that started it.
    std::optional<Watch> cropWatch;
    const Watch sheetWatch = WhileShown("Save Operation", [&](HWND window) {
        auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandle(window));
        if (!sheet)
            return false;
        // The first tick presses the region button and answers false, which keeps the watch going.
        // Later ticks wait for the region's page to join as the second one, and only then confirm
        // the sheet.
        if (!regionPressed) {
            regionPressed = true;
            cropWatch.emplace(WhileShown("New Cropping Area", [&](HWND crop) {
                confirmed = true;
                ::PostMessageA(crop, WM_COMMAND, IDOK, 0);
                return true;
            }));
            // The press is posted: its handler opens another dialog, which must not run inside
            // this timer tick.
            CWnd* page = sheet->GetPage(0);
            CWnd* button = page ? page->GetDlgItem(IDC_SAVE_REGION) : nullptr;
            if (button)
                page->PostMessage(WM_COMMAND, MAKEWPARAM(IDC_SAVE_REGION, BN_CLICKED),
                                  reinterpret_cast<LPARAM>(button->m_hWnd));
            return false;
        }
        if (sheet->GetPageCount() < 2)
            return false;
        ::PostMessageA(window, WM_COMMAND, IDOK, 0);
        return true;
    });
    Click(kSaveCommand);
    EXPECT_TRUE(confirmed);
    // The pages show while a view of the region's document is the active one.
    CLumwiseDoc* cropped = nullptr;
    // Two documents are expected, the opened one and the region's; the one that is not doc is the
    // region's.
    for (POSITION pos = tmpl->GetFirstDocPosition(); pos;) {
        CLumwiseDoc* d = tmpl->GetNextDoc(pos);
        if (d && d != doc)
            cropped = d;
    }
    ASSERT_NE(cropped, nullptr);
    CView* view = cropped->GetFirstView();
    ASSERT_NE(view, nullptr);
    frame->MDIActivate(view->GetParentFrame());
    lw::uitest::PumpUntil(lw::uitest::Settled());
    CSaveDlg* page = SavePageOfTheViewSettings();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetDocument(), cropped);
    // The region's own page is in the view settings too.
    CViewProps* props = CLumwiseView::m_pSheet;
    bool regionPage = false;
    for (int i = 0; i < props->GetPageCount(); ++i)
        regionPage = regionPage || dynamic_cast<CRoiPage*>(props->GetPage(i)) != nullptr;
    EXPECT_TRUE(regionPage);
}

TEST_F(DataBarTest, ACancelledFileChoiceLeavesNoPage)
{
    ASSERT_NE(Open("cells.ids"), nullptr);
    Idle();
    // WhileShown holds back while a file dialog is up, so rejecting one takes a timer of its own.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = top->isVisible() ? top->findChild<QFileDialog*>() : nullptr;
            if (dialog && dialog->isVisible()) {
                timer->stop();
                timer->deleteLater();
                dialog->reject();
                return;
            }
        }
    });
    timer->start();
    Click(kSaveCommand);
    EXPECT_EQ(SavePageOfTheViewSettings(), nullptr);
}

} // namespace
