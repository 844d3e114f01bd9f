// The main frame's private service messages (a document's new path, opening a file, a new window
// of the active document, removing a template), the recording of main-window moves, sizes and
// states, the file bar and the prompts and tool tips of the main menu's commands.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "../../Lumcore/tests/DocTestUtil.h"
#include "MainFrm.h"
#include "ProgramTestUtil.h"
#include "UserCommands.h"
#include "VkMenu.h"
#include "res/resource.h"

#include "DocBlock.h"
#include "Ics.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "ProgramHooks.h"
#include "TempDir.h"
#include "ViewColors.h"
#include "ViewFrame.h"
#include "VkPath.h"
#include "VkRecorder.h"

#include "gdi/qt_bridge.h"
#include "mfc/CDocTemplate.h"
#include "mfc/CWinApp.h"
#include "mfc/afxwin.h"
#include "mfc/appservices.h"
#include "mfc/commctrl.h"
#include "mfc/qt_bridge.h"
#include "mfc/winmsg.h"
#include "win32/format.h"
#include "win32/module.h"

#include "PumpUntil.h"

#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Drives a CMainFrame with window messages and checks its answers, the recorded lines, the menus
// and the painted pixels. Each FrameServiceTest case gets a fresh 800 x 600 frame, a recorder and
// a temporary folder; SetUp publishes the first two through app.m_pMainWnd and g_pRecorder, and
// TearDown withdraws them again. These globals and the user message map outlive a single test, so
// whatever stays in them would reach the next one. Commands merged with LwLoadMenu are numbered
// from LW_FIRST_USER_COMMAND in the order of loading, so those tests count on an empty map at
// their start.
class FrameServiceTest : public ::testing::Test
{
  protected:
    // Declared first, so it exists before SetUp makes the frame and, as members go in reverse
    // order, is destroyed last.
    CWinApp app{"QzFrameServices"};
    CMainFrame* frame = nullptr;
    CComPtr<IRecorder> recorder;
    lw::test::TempDir folder;

    void SetUp() override
    {
        frame = new CMainFrame;
        // A failed assertion here skips the test body, but TearDown still runs and asks IsWindow
        // before it destroys anything.
        ASSERT_TRUE(
            frame->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(10, 20, 810, 620)));
        app.m_pMainWnd = frame;
        ASSERT_EQ(VkCreateRecorder(&recorder), S_OK);
        g_pRecorder = recorder;
    }
    void TearDown() override
    {
        // Both globals are let go before DestroyWindow, so messages sent during the destruction
        // meet no recorder and no main window.
        g_pRecorder.Release();
        app.m_pMainWnd = nullptr;
        if (::IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
        // The bars that announced themselves leave the table to the next test.
        qz::ClearUserMessageMap();
    }
    std::vector<std::string> Lines() { return lw::test::RecordedLines(); }
};

// GetNextView moves pos on as it returns a view, and a null position ends the loop, so a document
// without views gives 0. Each window opened on a document adds one view, which lets the tests
// count windows this way.
int ViewCount(CDocument* doc)
{
    int views = 0;
    for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
        doc->GetNextView(pos);
        ++views;
    }
    return views;
}

} // namespace

TEST_F(FrameServiceTest, MessagesWithoutAnActionAnswerZero)
{
    for (UINT message :
         {lw::mainwnd::kResultsBarHidden, lw::mainwnd::kResultsBarMade, lw::mainwnd::kNoAction112})
        EXPECT_EQ(frame->SendMessage(message, 1, 2), 0) << message - WM_APP;
    // No active document: no window opens and nothing is recorded.
    g_pRecorder->SetRecordingState(1);
    // Recording is on by now, so the empty Lines() below shows that the service itself stayed
    // silent.
    EXPECT_EQ(frame->SendMessage(lw::mainwnd::kNewWindow), 0);
    EXPECT_EQ(frame->MDIGetActive(), nullptr);
    EXPECT_TRUE(Lines().empty());
    // A missing file opens nothing.
    const std::string missing = folder.path() + "/missing.ids";
    EXPECT_EQ(frame->SendMessage(lw::mainwnd::kOpenFile, reinterpret_cast<WPARAM>(missing.c_str())), 0);
    // A null path is answered like a missing file.
    EXPECT_EQ(frame->SendMessage(lw::mainwnd::kOpenFile, 0), 0);
}

// The answer tells whether the template was in the list: 1 for the first removal, then 0 for the
// same pointer and 0 for null.
TEST_F(FrameServiceTest, ATemplateIsTakenOutOfTheListOnceAndNotDeleted)
{
    auto* tmpl = new CMultiDocTemplate(0, RUNTIME_CLASS(CDocument), RUNTIME_CLASS(CMDIChildWnd), nullptr);
    app.AddDocTemplate(tmpl);
    EXPECT_EQ(frame->SendMessage(lw::mainwnd::kRemoveTemplate, 0, reinterpret_cast<LPARAM>(tmpl)), 1);
    EXPECT_EQ(frame->SendMessage(lw::mainwnd::kRemoveTemplate, 0, reinterpret_cast<LPARAM>(tmpl)), 0);
    EXPECT_EQ(frame->SendMessage(lw::mainwnd::kRemoveTemplate, 0, 0), 0);
    POSITION pos = app.GetFirstDocTemplatePosition();
    EXPECT_EQ(pos, nullptr);
    // The service only unlinks the template, so it still belongs to the caller. If the service
    // deleted it, this line would delete it a second time.
    delete tmpl;
}

TEST_F(FrameServiceTest, AFileOpensIntoAViewAndANewWindowIsOpenedAndRecorded)
{
    qz::test::ProgramTemplateScope program;
    CIdsDocTemplate* tmpl = program.tmpl;
    ASSERT_NE(tmpl, nullptr);
    const std::string path = folder.path() + "/cells.ids";
    ASSERT_TRUE(
        qz::test::WriteSample(path, [](int x, int y, int c, int) { return 8 * x + 12 * y + 60 * c; }));

    // The path travels as a pointer in wParam and the document comes back as the result.
    // SendMessage returns only after the handler has run, so the string is alive while it is read.
    auto* doc = reinterpret_cast<CLumwiseDoc*>(
        frame->SendMessage(lw::mainwnd::kOpenFile, reinterpret_cast<WPARAM>(path.c_str())));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetPathName(), CString(path.c_str()));
    EXPECT_EQ(ViewCount(doc), 1);
    CMDIChildWnd* first = frame->MDIGetActive();
    ASSERT_NE(first, nullptr);

    // Recording covers the new window alone. It starts after the file is open and stops before the
    // button below, so exactly one line is expected.
    g_pRecorder->SetRecordingState(1);
    // The answer is 0 here as it is without an active document, so only the view count and the
    // active child tell whether a window was opened.
    EXPECT_EQ(frame->SendMessage(lw::mainwnd::kNewWindow), 0);
    g_pRecorder->SetRecordingState(0);
    EXPECT_EQ(ViewCount(doc), 2);
    CMDIChildWnd* second = frame->MDIGetActive();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The new window is a second view of the same document, not the file opened again.
    EXPECT_EQ(second->GetActiveDocument(), doc);
    EXPECT_EQ(Lines(), std::vector<std::string>{"\tDataDocuments.ActiveDataDocument.Views.New\r"});

    // The view bar's New Window button reaches the same service.
    second->GetActiveView()->SendMessage(WM_COMMAND, ID_WINDOW_NEW);
    EXPECT_EQ(ViewCount(doc), 3);

    // A new path for the document.
    const std::string renamed = folder.path() + "/renamed.ids";
    // The document goes in wParam and its new path in lParam. The answer is 0 although the path is
    // taken, so it is no sign of failure. The test never creates a file of the new name: this
    // changes only what the document is called.
    EXPECT_EQ(frame->SendMessage(lw::mainwnd::kDocPath, reinterpret_cast<WPARAM>(doc),
                                 reinterpret_cast<LPARAM>(renamed.c_str())),
              0);
    EXPECT_EQ(doc->GetPathName(), CString(renamed.c_str()));
}

TEST_F(FrameServiceTest, MovesSizesAndStatesOfTheMainWindowAreRecordedInPoints)
{
    g_pRecorder->SetRecordingState(1);
    // A loop that changes nothing records nothing.
    frame->SendMessage(WM_ENTERSIZEMOVE);
    frame->SendMessage(WM_EXITSIZEMOVE);
    EXPECT_TRUE(Lines().empty());

    // Taken before the first move, since the expected move and size are both worked out from this
    // rectangle.
    CRect rect;
    frame->GetWindowRect(&rect);
    frame->SendMessage(WM_ENTERSIZEMOVE);
    // SWP_NOSIZE makes the two zero sizes count for nothing; in the second loop SWP_NOMOVE does
    // the same for the zero position.
    frame->SetWindowPos(nullptr, rect.left + 30, rect.top + 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    frame->SendMessage(WM_EXITSIZEMOVE);
    // The size has a loop of its own, so the move and the size each give one entry.
    frame->SendMessage(WM_ENTERSIZEMOVE);
    frame->SetWindowPos(nullptr, 0, 0, rect.Width() - 100, rect.Height() - 50, SWP_NOMOVE | SWP_NOZORDER);
    frame->SendMessage(WM_EXITSIZEMOVE);
    frame->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    // A restore is recorded as vkNormal whether the window was iconized or maximized before.
    frame->SendMessage(WM_SYSCOMMAND, SC_RESTORE);
    frame->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
    frame->SendMessage(WM_SYSCOMMAND, SC_RESTORE);
    g_pRecorder->SetRecordingState(0);
    // The same commands with recording off must add nothing, so the expected list ends with the
    // vkNormal before them.
    frame->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
    frame->SendMessage(WM_SYSCOMMAND, SC_RESTORE);

    CRect moved, sized;
    moved = rect;
    moved.OffsetRect(30, 40);
    frame->GetWindowRect(&sized);
    // Horizontal values pass through the X conversion and vertical ones through the Y conversion;
    // at 96 dots an inch, for instance, 40 pixels are 30 points. The comparison is exact to the
    // character: height comes before width inside one entry, and the state lines end in a carriage
    // return while the move and size entries do not.
    const std::vector<std::string> expected = {
        lw::Format("\tMainWindow.Move %f, %f", lw::PixelsToPointsX(moved.left),
                   lw::PixelsToPointsY(moved.top)),
        lw::Format("\tMainWindow.Height = %f \n\tMainWindow.Width = %f",
                   lw::PixelsToPointsY(rect.Height() - 50), lw::PixelsToPointsX(rect.Width() - 100)),
        "\tMainWindow.WindowState = vkIconized\r",
        "\tMainWindow.WindowState = vkNormal\r",
        "\tMainWindow.WindowState = vkMaximized\r",
        "\tMainWindow.WindowState = vkNormal\r",
    };
    EXPECT_EQ(Lines(), expected);
}

TEST_F(FrameServiceTest, MenuCommandsHavePromptsAndShortNames)
{
    // id, prompt, tool tip: the program's own strings.
    const struct {
        UINT id;
        const char* prompt;
        const char* tip;
    } cases[] = {
        {57601, "Open an existing data document", "Open"},
        {ID_CLOSE_ALL, "Close all document windows", "Close All"},
        {ID_HIDE_ALL, "Hide all tool bars, or show them again", "Hide All"},
        {ID_NEXT_WINDOW, "Activate the next document window", "Next Window"},
        {ID_VBA_RECORD, "Record the following actions as a new macro", "Record New Macro"},
    };
    // The resource handle is shared by the whole program, so the old one is kept and put back
    // after the loop.
    HINSTANCE old = AfxGetResourceHandle();
    AfxSetResourceHandle(::GetModuleHandleA(nullptr));
    for (const auto& c : cases) {
        CString full;
        ASSERT_TRUE(full.LoadString(c.id)) << c.id;
        // One string holds both texts with a newline between them. For 57601 it is "Open an
        // existing data document", the newline and "Open": Left(nl) gives the prompt and Mid(nl +
        // 1) the tip without the newline.
        const int nl = full.Find('\n');
        // A result of -1 would mean that there is no tip, and 0 that the prompt is empty.
        ASSERT_GT(nl, 0) << c.id;
        EXPECT_EQ(full.Left(nl), CString(c.prompt)) << c.id;
        EXPECT_EQ(full.Mid(nl + 1), CString(c.tip)) << c.id;
    }
    AfxSetResourceHandle(old);
}

TEST_F(FrameServiceTest, TheFileBarDocksWithTipsAndTheStatusBarShowsThePrompts)
{
    HINSTANCE old = AfxGetResourceHandle();
    ASSERT_TRUE(frame->CreateFileBar());
    CLwToolBar& bar = frame->m_wndFileBar;
    CString title;
    bar.GetWindowText(title);
    EXPECT_EQ(title, "File Bar");
    // The answer is a CWnd pointer packed into an LRESULT. The bar is converted to CWnd* before
    // the cast to a number, because a base class part need not lie at the address of the whole
    // object.
    EXPECT_EQ(frame->SendMessage(lw::mainwnd::kFindBar, reinterpret_cast<WPARAM>("File Bar")),
              reinterpret_cast<LRESULT>(static_cast<CWnd*>(&bar)));
    ASSERT_EQ(bar.GetCount(), 5);
    // Id 0 is the separator. It takes an index like a button, which puts Print at 4, but it has no
    // text to check.
    const UINT ids[] = {57600, 57601, 57603, 0, 57607};
    const char* tips[] = {"New", "Open", "Save", "", "Print"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(bar.GetItemID(i), ids[i]) << i;
        if (ids[i]) {
            EXPECT_EQ(bar.GetToolButtonText(i), CString(tips[i])) << i;
        }
    }
    frame->RecalcLayout();

    // The fly-by prompt of a button, as the status bar shows it (after the frame's own idle
    // message).
    // The offscreen screen is 800 pixels wide, less than the numbered panes ask for: they shrink
    // and leave the message pane a third of the bar.
    lw::uitest::PumpUntil(lw::uitest::Settled());
    // The id names the whole string, but the pane shows only the part before the newline.
    frame->SendMessage(WM_SETMESSAGESTRING, 57601);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), CString("Open an existing data document"));
    CRect statusBar, message;
    frame->m_wndStatusBar.GetClientRect(&statusBar);
    frame->m_wndStatusBar.GetItemRect(0, &message);
    // Two pixels are allowed for rounding: a bar 800 pixels wide needs a message pane of at least
    // 800 / 3 - 2 = 264.
    EXPECT_GE(message.Width(), statusBar.Width() / 3 - 2);
    // Both windows paint what is pending now, so the saved picture holds the new prompt.
    frame->m_wndStatusBar.UpdateWindow();
    frame->UpdateWindow();
    // This local name hides the fixture's temporary folder. The picture goes beside the test
    // program, found by cutting its path at the last slash, and so stays after the test.
    const CString folder = [] {
        CString program = GetModuleFileNameA(nullptr);
        return program.Left(program.ReverseFind('/'));
    }();
    const CString picture = folder + "/main_window_prompt.png";
    EXPECT_TRUE(lw::ui::SaveWindowPng(frame->m_hWnd, picture));
    // Reading the file back shows that it decodes as a picture, not merely that something was
    // written.
    QImage image(QString::fromUtf8(static_cast<const char*>(picture)));
    EXPECT_FALSE(image.isNull());
    AfxSetResourceHandle(old);
}

TEST(ProgramPictures, TheSplashPictureLiesInTheProgramFolder)
{
    CString folder = GetModuleFileNameA(nullptr);
    folder = folder.Left(folder.ReverseFind('/'));
    for (const char* name : {"/K7.bmp", "/Viewer.bmp"}) {
        // The joined CString is a temporary that lives to the end of the whole expression, long
        // enough for fromUtf8 to copy its bytes.
        QImage splash(QString::fromUtf8(static_cast<const char*>(folder + name)));
        ASSERT_FALSE(splash.isNull()) << name;
        EXPECT_EQ(splash.size(), QSize(480, 300)) << name;
    }
    // A copy to look at.
    QImage(QString::fromUtf8(static_cast<const char*>(folder + "/K7.bmp")))
        .save(QString::fromUtf8(static_cast<const char*>(folder + "/splash_picture.png")));
}

TEST_F(FrameServiceTest, AMergedCommandsPromptComesFromItsOwnersStrings)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "launcher", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    // The owner's own id 57601 has a prompt in this module's strings; 123 has none.
    ASSERT_EQ(LwLoadMenu(57601, "&Launcher|&Open", owner.m_hWnd, 0, nullptr), 1);
    // Entries are numbered as they are loaded: the owner's 57601 becomes LW_FIRST_USER_COMMAND and
    // its 123 the one after. The frame has to go from the command back to the entry and use the
    // owner's own id to find the prompt.
    ASSERT_EQ(LwLoadMenu(123, "&Launcher|&Settings", owner.m_hWnd, 0, nullptr), 1);
    frame->SendMessage(WM_SETMESSAGESTRING, LW_FIRST_USER_COMMAND);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), CString("Open an existing data document"));
    frame->SendMessage(WM_SETMESSAGESTRING, LW_FIRST_USER_COMMAND + 1);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), CString());
    // An entry past the table's end, and a window that is gone, give no prompt either.
    frame->SendMessage(WM_SETMESSAGESTRING, LW_FIRST_USER_COMMAND);
    // The known prompt was put back just before. Without that the pane would still be empty from
    // the check above and this one would pass without testing anything.
    frame->SendMessage(WM_SETMESSAGESTRING, LW_FIRST_USER_COMMAND + 7);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), CString());
    frame->SendMessage(WM_SETMESSAGESTRING, LW_FIRST_USER_COMMAND);
    owner.DestroyWindow();
    // The same command showed its prompt until the owner was destroyed, so an empty pane here
    // comes from the missing window alone.
    frame->SendMessage(WM_SETMESSAGESTRING, LW_FIRST_USER_COMMAND);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), CString());
}

// A 16 x 16 icon: a blue square with a yellow centre.
HICON SquareIcon()
{
    // Each DWORD is 0x00RRGGBB, in memory blue, green, red and a zero byte, as a 32-bit icon takes
    // it. The yellow centre spans 5 to 10 both ways.
    std::vector<DWORD> colours(16 * 16, 0x002060E0);
    for (int y = 5; y < 11; ++y)
        for (int x = 5; x < 11; ++x)
            colours[static_cast<size_t>(y * 16 + x)] = 0x00F0D020;
    // The mask has one bit a pixel, so a row of 16 takes 2 bytes. Zero bits let the colour show,
    // which makes the whole square opaque.
    const std::vector<BYTE> mask(16 * 2, 0);
    return ::CreateIcon(nullptr, 16, 16, 1, 32, mask.data(), reinterpret_cast<const BYTE*>(colours.data()));
}

TEST_F(FrameServiceTest, AnItemWithAnIconIsOwnerDrawnAndMeasuredByTheFrame)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "launcher", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    ASSERT_EQ(LwLoadMenu(5, "&Launcher|&Camera", owner.m_hWnd, 0, SquareIcon()), 1);
    ASSERT_EQ(LwLoadMenu(6, "&Launcher|&Settings", owner.m_hWnd, 0, nullptr), 1);
    CMenu* bar = CMenu::FromHandle(::GetMenu(frame->m_hWnd));
    // The path is written without the ampersands that the captions carry, and the lookup still has
    // to match.
    const WORD camera = MenuPathToItem(bar, "Launcher|Camera");
    const WORD settings = MenuPathToItem(bar, "Launcher|Settings");
    ASSERT_EQ(camera, LW_FIRST_USER_COMMAND);
    ASSERT_EQ(settings, LW_FIRST_USER_COMMAND + 1);
    EXPECT_TRUE(bar->GetMenuState(camera, MF_BYCOMMAND) & MF_OWNERDRAW);
    EXPECT_FALSE(bar->GetMenuState(settings, MF_BYCOMMAND) & MF_OWNERDRAW);

    // Measured from the caption's size in the menu font, with room for the icon.
    const UserMessageEntry& entry = qz::UserMessageMap()[0];
    EXPECT_EQ(entry.strCaption, "&Camera");
    // The caption's size is already in the entry before any WM_MEASUREITEM is sent.
    ASSERT_GT(entry.cxText, 0);
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, camera, 0, 0, 0};
    frame->SendMessage(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
    // A caption 50 pixels wide and 13 high with a 16 pixel icon would give 50 + 16 + 6 = 72 by 13
    // + 4 = 17.
    EXPECT_EQ(mis.itemWidth, static_cast<UINT>(entry.cxText + ::GetSystemMetrics(SM_CXSMICON) + 6));
    EXPECT_EQ(mis.itemHeight, static_cast<UINT>(entry.cyText + 4));

    // Drawn selected: the highlight behind the icon and the caption.
    QImage image(static_cast<int>(mis.itemWidth), static_cast<int>(mis.itemHeight), QImage::Format_RGB32);
    image.fill(Qt::white);
    // The device context draws straight into the image, so the pixels can be read once the item is
    // drawn.
    HDC dc = lw::CreateDCOnImage(&image, frame->m_hWnd);
    ASSERT_NE(dc, nullptr);
    // For a menu item the window field of the structure carries the menu's handle, as Win32
    // defines it.
    DRAWITEMSTRUCT dis{ODT_MENU,
                       0,
                       camera,
                       ODA_DRAWENTIRE,
                       ODS_SELECTED,
                       reinterpret_cast<HWND>(bar->GetSafeHmenu()),
                       dc,
                       RECT{0, 0, image.width(), image.height()},
                       0};
    frame->SendMessage(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    ::DeleteDC(dc);
    const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
    // A COLORREF has red in its lowest byte and a QRgb has blue there, so the colour is put
    // together anew. The last column lies beyond the icon and the caption and shows the bare
    // highlight.
    EXPECT_EQ(
        image.pixel(image.width() - 1, 0) & 0xFFFFFF,
        static_cast<QRgb>(GetRValue(highlight) << 16 | GetGValue(highlight) << 8 | GetBValue(highlight)));
    // The 2 allows for a gap above the icon. Column 8 and icon row 8 lie inside the yellow centre,
    // so the icon must be drawn over the highlight.
    EXPECT_EQ(image.pixel(8, 2 + 8) & 0xFFFFFF, 0xF0D020u);

    // The open menu as a user sees it.
    QMenuBar* menuBar = lw::MenuBarOfWindow(frame->m_hWnd);
    ASSERT_NE(menuBar, nullptr);
    QMenu* launcher = nullptr;
    for (QAction* action : menuBar->actions())
        if (action->text() == "&Launcher")
            launcher = action->menu();
    ASSERT_NE(launcher, nullptr);
    launcher->popup(menuBar->mapToGlobal(QPoint(0, menuBar->height())));
    // The popup has to be laid out and painted before it is grabbed.
    lw::uitest::PumpUntil(lw::uitest::Settled());
    const CString folder = [] {
        CString program = GetModuleFileNameA(nullptr);
        return program.Left(program.ReverseFind('/'));
    }();
    EXPECT_TRUE(
        launcher->grab().save(QString::fromUtf8(static_cast<const char*>(folder + "/owner_drawn_menu.png"))));
    launcher->close();
    owner.DestroyWindow();
}

TEST_F(FrameServiceTest, AWindowIsFoundByItsTitleAmongTheMergedCommandsFirst)
{
    CWnd owner, inner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Camera Panel", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    ASSERT_TRUE(inner.Create(nullptr, "Camera Panel", WS_CHILD, CRect(0, 0, 5, 5), &owner, 3));
    const auto find = [&](const char* title) {
        return frame->SendMessage(lw::mainwnd::kFindBar, reinterpret_cast<WPARAM>(title));
    };
    // Both windows exist with this title, yet neither is found until a merged command names their
    // owner: it is the entry that opens the owner's windows to the search.
    EXPECT_EQ(find("Camera Panel"), 0);
    ASSERT_EQ(LwLoadMenu(9, "&Launcher|&Camera", owner.m_hWnd, 0, nullptr), 1);
    // The deepest window of that title.
    EXPECT_EQ(find("Camera Panel"), reinterpret_cast<LRESULT>(CWnd::FromHandle(inner.m_hWnd)));
    // Captions of commands are not searched, only window titles.
    EXPECT_EQ(find("Camera"), 0);
    inner.DestroyWindow();
    owner.DestroyWindow();
}

TEST_F(FrameServiceTest, TheProgressIsDrawnInTheMenuRow)
{
    QMenuBar* menuBar = lw::MenuBarOfWindow(frame->m_hWnd);
    ASSERT_NE(menuBar, nullptr);
    // A copy, not a reference: the frame changes m_rect when it is resized, and the checks at the
    // end need the starting place.
    const CRect r = frame->m_progress.m_rect;
    ASSERT_EQ(r.Width(), 202);
    // Each call grabs the menu bar anew and reads one pixel of the middle row, x counted from the
    // left edge of the progress. The result is a COLORREF, to compare with GetSysColor.
    const auto colourAt = [&](int x) {
        const QImage row = menuBar->grab().toImage();
        const QRgb c = row.pixel(r.left + x, (r.top + r.bottom) / 2);
        return RGB(qRed(c), qGreen(c), qBlue(c));
    };
    const COLORREF active = ::GetSysColor(COLOR_ACTIVECAPTION);
    const COLORREF inactive = ::GetSysColor(COLOR_INACTIVECAPTION);
    frame->m_progress.SetPercent(30);
    // One percent is two pixels, so 30 percent reach to about 60: column 59 is filled and 61 is
    // not, with the edge itself left unchecked.
    EXPECT_EQ(colourAt(10), active);
    EXPECT_EQ(colourAt(59), active);
    EXPECT_EQ(colourAt(61), inactive);
    // Beyond 100 the bar is full; below 0 it is gone.
    frame->m_progress.SetPercent(150);
    EXPECT_EQ(colourAt(199), active);
    frame->m_progress.SetPercent(-5);
    // The plain menu colour shows that even the unfilled part is no longer drawn.
    EXPECT_EQ(colourAt(10), ::GetSysColor(COLOR_MENUBAR));
    // A narrower frame moves it along (lw::mainwnd::kRedrawProgress places it again too).
    frame->m_progress.SetPercent(60);
    frame->SetWindowPos(nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
    // The progress keeps its distance from the right edge, so a frame going from 800 to 700 pixels
    // takes it 100 to the left.
    EXPECT_EQ(frame->m_progress.m_rect.right, r.right - 100);
    frame->SendMessage(lw::mainwnd::kRedrawProgress);
    // With nothing resized in between, placing it again must not move it a second time.
    EXPECT_EQ(frame->m_progress.m_rect.right, r.right - 100);
    const CString folder = [] {
        CString program = GetModuleFileNameA(nullptr);
        return program.Left(program.ReverseFind('/'));
    }();
    EXPECT_TRUE(lw::ui::SaveWindowPng(frame->m_hWnd, folder + "/main_window_progress.png"));
}

namespace
{

// The popup of the bar whose text is the given one, or null.
HMENU BarPopup(HWND frame, const char* text)
{
    HMENU bar = ::GetMenu(frame);
    for (int i = 0; i < ::GetMenuItemCount(bar); ++i) {
        char item[64] = "";
        ::GetMenuStringA(bar, static_cast<UINT>(i), item, sizeof item, MF_BYPOSITION);
        // The match is exact and includes the ampersand, so callers pass "&File" and not "File".
        if (std::strcmp(item, text) == 0)
            return ::GetSubMenu(bar, i);
    }
    return nullptr;
}

// The position of the item with the text (the key text cut off), or -1.
int ItemPosition(HMENU popup, const char* text)
{
    for (int i = 0; i < ::GetMenuItemCount(popup); ++i) {
        char item[128] = "";
        ::GetMenuStringA(popup, static_cast<UINT>(i), item, sizeof item, MF_BYPOSITION);
        // An item text such as "&Save", a tab and a key is compared as "&Save". Without a tab find
        // gives npos, and substr then returns the whole text.
        if (std::string(item).substr(0, std::string(item).find('\t')) == text)
            return i;
    }
    return -1;
}

// By Win32's rule GetMenuState answers with all bits set for a position that does not exist, so -1
// from ItemPosition reads as greyed. A check for greyed items therefore has to rule out -1 first.
bool Greyed(HMENU popup, int pos)
{
    return (::GetMenuState(popup, static_cast<UINT>(pos), MF_BYPOSITION) & MF_GRAYED) != 0;
}

// Sends what Windows sends just before a popup shows, without showing it. The frame refreshes
// greying and lists at this moment, so a test calls this again after each change and before it
// reads the menu.
void OpenPopup(CMainFrame* frame, HMENU popup)
{
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
}

} // namespace

TEST_F(FrameServiceTest, AnImageWindowsMenusHoldItsCommandsTheRecentFilesAndTheWindows)
{
    qz::test::ProgramTemplateScope program;
    ASSERT_NE(program.tmpl, nullptr);
    CLwRecentFileList* recent = program.tmpl->GetRecentFileList();
    ASSERT_NE(recent, nullptr);
    // Entries already in the list would upset the exact counts and numbers below. Removing index 0
    // moves the others up until none is left.
    while (recent->GetCount() > 0)
        recent->Remove(0);
    const std::string gone = folder.path() + "/gone.ids";
    recent->Add(gone.c_str());

    HMENU file = BarPopup(frame->m_hWnd, "&File");
    ASSERT_NE(file, nullptr);
    // Without a document its commands are greyed.
    OpenPopup(frame, file);
    for (const char* text : {"&Close", "&Save", "Save &As...", "&Description"}) {
        const int pos = ItemPosition(file, text);
        ASSERT_GE(pos, 0) << text;
        EXPECT_TRUE(Greyed(file, pos)) << text;
    }

    const std::string path = folder.path() + "/cells.ids";
    ASSERT_TRUE(qz::test::WriteSample(path, [](int x, int y, int, int) { return x + y; }));
    auto* doc = reinterpret_cast<CLumwiseDoc*>(
        frame->SendMessage(lw::mainwnd::kOpenFile, reinterpret_cast<WPARAM>(path.c_str())));
    ASSERT_NE(doc, nullptr);
    OpenPopup(frame, file);
    for (const char* text : {"&Close", "&Save", "Save &As...", "&Description"})
        EXPECT_FALSE(Greyed(file, ItemPosition(file, text))) << text;

    // The recent files fill their own popup; choosing one reaches the list.
    recent->Add(path.c_str());
    const int recentPos = ItemPosition(file, "Recent &File");
    ASSERT_GE(recentPos, 0);
    HMENU files = ::GetSubMenu(file, recentPos);
    ASSERT_NE(files, nullptr);
    OpenPopup(frame, files);
    // Two entries, although the opened file may have been listed before it was added: a path is
    // held once, and the newest comes first.
    ASSERT_EQ(::GetMenuItemCount(files), 2);
    char first[128] = "", second[128] = "";
    ::GetMenuStringA(files, 0, first, sizeof first, MF_BYPOSITION);
    ::GetMenuStringA(files, 1, second, sizeof second, MF_BYPOSITION);
    EXPECT_STREQ(first, "&1 cells.ids");
    EXPECT_STREQ(second, "&2 gone.ids");
    // The entries take their ids from the same range as merged commands, so the id is read from
    // the menu rather than assumed.
    const UINT goneId = ::GetMenuItemID(files, 1);
    EXPECT_GE(goneId, LW_FIRST_USER_COMMAND);
    EXPECT_LE(goneId, LW_LAST_USER_COMMAND);
    lw::test::Boxes boxes;
    frame->SendMessage(WM_COMMAND, goneId, 0);
    // The file is not there: its entry goes.
    ASSERT_EQ(recent->GetCount(), 1);
    EXPECT_STREQ((*recent)[0], path.c_str());
    // The popup still holds the old entries until it is opened again.
    OpenPopup(frame, files);
    EXPECT_EQ(::GetMenuItemCount(files), 1);

    // The Window menu lists the image window.
    HMENU window = BarPopup(frame->m_hWnd, "&Window");
    ASSERT_NE(window, nullptr);
    OpenPopup(frame, window);
    CString title;
    frame->MDIGetActive()->GetWindowText(title);
    bool listed = false;
    for (int i = 0; i < ::GetMenuItemCount(window); ++i) {
        char item[256] = "";
        ::GetMenuStringA(window, static_cast<UINT>(i), item, sizeof item, MF_BYPOSITION);
        // The id has to be in the range of child windows, so a fixed command cannot pass for one.
        // The title is searched for inside the text because the entry may carry more, such as a
        // number in front.
        listed = listed || (::GetMenuItemID(window, i) >= AFX_IDM_FIRST_MDICHILD &&
                            std::strstr(item, static_cast<LPCSTR>(title)) != nullptr);
    }
    EXPECT_TRUE(listed) << static_cast<LPCSTR>(title);

    // Close is the document's.
    frame->SendMessage(WM_COMMAND, ID_FILE_CLOSE, 0);
    // The window need not be gone when SendMessage returns, so messages are pumped until no child
    // is active or the limit is reached.
    EXPECT_TRUE(lw::uitest::PumpUntil([&] { return frame->MDIGetActive() == nullptr; }, 5000));
}

// The wheel over an image window steps its view through the planes: the view passes it to its
// frame, which hands it to the view's own wheel operation.
TEST_F(FrameServiceTest, TheWheelStepsAnImageWindowThroughItsPlanes)
{
    qz::test::ProgramTemplateScope program;
    const std::string path = folder.path() + "/planes.ids";
    ASSERT_TRUE(qz::test::WriteSample(path, [](int x, int, int, int z) { return x + 20 * z; }));
    auto* doc = reinterpret_cast<CLumwiseDoc*>(
        frame->SendMessage(lw::mainwnd::kOpenFile, reinterpret_cast<WPARAM>(path.c_str())));
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CLumwiseView*>(frame->MDIGetActive()->GetActiveView());
    ASSERT_NE(view, nullptr);
    view->m_current[4] = 0;
    // The high word of wParam carries the wheel's turn, and 120 is one notch.
    view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(view->m_current[4], 1);
    view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    // Three notches forward from 0 end at 2: the index stops at the last plane and neither runs on
    // nor wraps to the first.
    EXPECT_EQ(view->m_current[4], 2);
    // As a WORD, -120 is 0xFF88; the step back works only if the high word is read as a signed
    // number.
    view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(view->m_current[4], 1);
}

// Flags 2 or 8 of a creation record mark the new document's view: its palette counts as set.
TEST_F(FrameServiceTest, ACreationRecordCanMarkItsViewsPaletteAsSet)
{
    qz::test::ProgramTemplateScope program;
    for (int flags : {0, 2, 8}) {
        DOCCREATESTRUCT record;
        record.sizes[2] = 16;
        record.sizes[3] = 8;
        record.flags = flags;
        CLumwiseDoc* doc = IdsDocCreateDocument(&record);
        ASSERT_NE(doc, nullptr) << flags;
        POSITION pos = doc->GetFirstViewPosition();
        // A document without a view leaves this null, the cast below then gives null too, and the
        // assertion stops the test before anything is called.
        CView* view = pos ? doc->GetNextView(pos) : nullptr;
        auto* colors = dynamic_cast<lw::IViewColors*>(view);
        ASSERT_NE(colors, nullptr) << flags;
        // Comparing with 0 is enough only for the values listed, 0, 2 and 8. Another flag added to
        // the loop would need its own expectation.
        EXPECT_EQ(colors->ColorsSetExplicitly(), flags != 0) << flags;
        doc->OnCloseDocument(false);
    }
}
