// The main frame's private service messages (a document's new path, opening a file, a new window
// of the active document, removing a template), the recording of main-window moves, sizes and
// states, the file bar and the prompts and tool tips of the main menu's commands.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "MainFrm.h"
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
#include "ViewFrame.h"
#include "VkPath.h"
#include "VkRecorder.h"

#include "mfc/CDocTemplate.h"
#include "mfc/CWinApp.h"
#include "mfc/afxwin.h"
#include "mfc/appservices.h"
#include "mfc/commctrl.h"
#include "mfc/qt_bridge.h"
#include "mfc/winmsg.h"
#include "win32/format.h"
#include "win32/module.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// A small two-channel image written as ICS/IDS.
bool WriteSample(const std::string& path)
{
    CLumwiseDoc doc;
    doc.m_bAutoDelete = FALSE;
    int sizes[6] = {8, 2, 16, 12, 3, 1};
    if (!doc.Resize(ptByte, 5, sizes, nullptr, 1, nullptr, 0))
        return false;
    {
        lw::CDocBlock block(doc.m_pDataHolder, nullptr, nullptr, true);
        if (!block.Data())
            return false;
        for (int z = 0; z < 3; ++z)
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 16; ++x)
                    for (int c = 0; c < 2; ++c)
                        block.Data()[z * block.Step(4) + y * block.Step(3) + x * block.Step(2) +
                                     c * block.Step(1)] = static_cast<BYTE>(8 * x + 12 * y + 60 * c);
    }
    CString error;
    if (!lw::IcsWriteData(&doc, path.c_str(), false, &error))
        return false;
    CString header = lw::IcsHeaderPath(path.c_str());
    const BOOL written = doc.IcsWrite(header.GetBuffer(header.GetLength() + 8), 1, 0, 0, 0);
    header.ReleaseBuffer();
    return written != FALSE;
}

class FrameServiceTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzFrameServices"};
    CMainFrame* frame = nullptr;
    CComPtr<IRecorder> recorder;
    lw::test::TempDir folder;

    void SetUp() override
    {
        frame = new CMainFrame;
        ASSERT_TRUE(
            frame->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(10, 20, 810, 620)));
        app.m_pMainWnd = frame;
        ASSERT_EQ(VkCreateRecorder(&recorder), S_OK);
        g_pRecorder = recorder;
    }
    void TearDown() override
    {
        g_pRecorder.Release();
        app.m_pMainWnd = nullptr;
        if (::IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
        // The bars that announced themselves leave the table to the next test.
        qz::ClearUserMessageMap();
    }
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        LONG count = 0;
        g_pRecorder->GetLineCount(&count);
        for (LONG i = 0; i < count; ++i) {
            BSTR line = nullptr;
            g_pRecorder->GetLine(i, &line);
            lines.push_back(static_cast<const char*>(CString(line)));
            SysFreeString(line);
        }
        return lines;
    }
};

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
    for (UINT message : {WM_APP + 12, WM_APP + 13, WM_APP + 112})
        EXPECT_EQ(frame->SendMessage(message, 1, 2), 0) << message - WM_APP;
    // No active document: no window opens and nothing is recorded.
    g_pRecorder->SetRecordingState(1);
    EXPECT_EQ(frame->SendMessage(WM_APP_NEW_WINDOW), 0);
    EXPECT_EQ(frame->MDIGetActive(), nullptr);
    EXPECT_TRUE(Lines().empty());
    // A missing file opens nothing.
    const std::string missing = folder.path() + "/missing.ids";
    EXPECT_EQ(frame->SendMessage(WM_APP_OPEN_FILE, reinterpret_cast<WPARAM>(missing.c_str())), 0);
    EXPECT_EQ(frame->SendMessage(WM_APP_OPEN_FILE, 0), 0);
}

TEST_F(FrameServiceTest, ATemplateIsTakenOutOfTheListOnceAndNotDeleted)
{
    auto* tmpl = new CMultiDocTemplate(0, RUNTIME_CLASS(CDocument), RUNTIME_CLASS(CMDIChildWnd), nullptr);
    app.AddDocTemplate(tmpl);
    EXPECT_EQ(frame->SendMessage(WM_APP_REMOVE_TEMPLATE, 0, reinterpret_cast<LPARAM>(tmpl)), 1);
    EXPECT_EQ(frame->SendMessage(WM_APP_REMOVE_TEMPLATE, 0, reinterpret_cast<LPARAM>(tmpl)), 0);
    EXPECT_EQ(frame->SendMessage(WM_APP_REMOVE_TEMPLATE, 0, 0), 0);
    POSITION pos = app.GetFirstDocTemplatePosition();
    EXPECT_EQ(pos, nullptr);
    delete tmpl;
}

TEST_F(FrameServiceTest, AFileOpensIntoAViewAndANewWindowIsOpenedAndRecorded)
{
    const lw::DocumentHooks documentHooks = lw::GetDocumentHooks();
    const lw::LumcoreViewHooks viewHooks = lw::GetLumcoreViewHooks();
    const lw::DataMenuHooks menuHooks = lw::GetDataMenuHooks();
    const HINSTANCE resources = AfxGetResourceHandle();
    qz::InstallProgramHooks();
    IdsDocCreateTemplate(nullptr);
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    ASSERT_NE(tmpl, nullptr);
    const std::string path = folder.path() + "/cells.ids";
    ASSERT_TRUE(WriteSample(path));

    auto* doc = reinterpret_cast<CLumwiseDoc*>(
        frame->SendMessage(WM_APP_OPEN_FILE, reinterpret_cast<WPARAM>(path.c_str())));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetPathName(), CString(path.c_str()));
    EXPECT_EQ(ViewCount(doc), 1);
    CMDIChildWnd* first = frame->MDIGetActive();
    ASSERT_NE(first, nullptr);

    g_pRecorder->SetRecordingState(1);
    EXPECT_EQ(frame->SendMessage(WM_APP_NEW_WINDOW), 0);
    g_pRecorder->SetRecordingState(0);
    EXPECT_EQ(ViewCount(doc), 2);
    CMDIChildWnd* second = frame->MDIGetActive();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetActiveDocument(), doc);
    EXPECT_EQ(Lines(), std::vector<std::string>{"\tDataDocuments.ActiveDataDocument.Views.New\r"});

    // The view bar's New Window button reaches the same service.
    second->GetActiveView()->SendMessage(WM_COMMAND, ID_WINDOW_NEW);
    EXPECT_EQ(ViewCount(doc), 3);

    // A new path for the document.
    const std::string renamed = folder.path() + "/renamed.ids";
    EXPECT_EQ(frame->SendMessage(WM_APP_DOC_PATH, reinterpret_cast<WPARAM>(doc),
                                 reinterpret_cast<LPARAM>(renamed.c_str())),
              0);
    EXPECT_EQ(doc->GetPathName(), CString(renamed.c_str()));

    tmpl->CloseAllDocuments(FALSE);
    lw::SetDocumentHooks(documentHooks);
    lw::SetLumcoreViewHooks(viewHooks);
    lw::SetDataMenuHooks(menuHooks);
    AfxSetResourceHandle(resources);
}

TEST_F(FrameServiceTest, MovesSizesAndStatesOfTheMainWindowAreRecordedInPoints)
{
    g_pRecorder->SetRecordingState(1);
    // A loop that changes nothing records nothing.
    frame->SendMessage(WM_ENTERSIZEMOVE);
    frame->SendMessage(WM_EXITSIZEMOVE);
    EXPECT_TRUE(Lines().empty());

    CRect rect;
    frame->GetWindowRect(&rect);
    frame->SendMessage(WM_ENTERSIZEMOVE);
    frame->SetWindowPos(nullptr, rect.left + 30, rect.top + 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    frame->SendMessage(WM_EXITSIZEMOVE);
    frame->SendMessage(WM_ENTERSIZEMOVE);
    frame->SetWindowPos(nullptr, 0, 0, rect.Width() - 100, rect.Height() - 50, SWP_NOMOVE | SWP_NOZORDER);
    frame->SendMessage(WM_EXITSIZEMOVE);
    frame->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    frame->SendMessage(WM_SYSCOMMAND, SC_RESTORE);
    frame->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
    frame->SendMessage(WM_SYSCOMMAND, SC_RESTORE);
    g_pRecorder->SetRecordingState(0);
    frame->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
    frame->SendMessage(WM_SYSCOMMAND, SC_RESTORE);

    CRect moved, sized;
    moved = rect;
    moved.OffsetRect(30, 40);
    frame->GetWindowRect(&sized);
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
    HINSTANCE old = AfxGetResourceHandle();
    AfxSetResourceHandle(::GetModuleHandleA(nullptr));
    for (const auto& c : cases) {
        CString full;
        ASSERT_TRUE(full.LoadString(c.id)) << c.id;
        const int nl = full.Find('\n');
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
    EXPECT_EQ(frame->SendMessage(WM_APP_FIND_BAR, reinterpret_cast<WPARAM>("File Bar")),
              reinterpret_cast<LRESULT>(static_cast<CWnd*>(&bar)));
    ASSERT_EQ(bar.GetCount(), 5);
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
    // The offscreen screen is 800 pixels wide, less than the panes of position, value and size
    // need: they are narrowed here so that the message pane shows.
    for (int pane = 2; pane <= 4; ++pane)
        frame->m_wndStatusBar.SetPaneInfo(pane, frame->m_wndStatusBar.GetItemID(pane), SBPS_NORMAL, 60);
    QCoreApplication::processEvents();
    frame->SendMessage(WM_SETMESSAGESTRING, 57601);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), CString("Open an existing data document"));
    frame->m_wndStatusBar.UpdateWindow();
    frame->UpdateWindow();
    const CString folder = [] {
        CString program = GetModuleFileNameA(nullptr);
        return program.Left(program.ReverseFind('/'));
    }();
    const CString picture = folder + "/main_window_prompt.png";
    EXPECT_TRUE(lw::ui::SaveWindowPng(frame->m_hWnd, picture));
    QImage image(QString::fromUtf8(static_cast<const char*>(picture)));
    EXPECT_FALSE(image.isNull());
    AfxSetResourceHandle(old);
}

TEST(ProgramPictures, TheSplashPictureLiesInTheProgramFolder)
{
    CString folder = GetModuleFileNameA(nullptr);
    folder = folder.Left(folder.ReverseFind('/'));
    for (const char* name : {"/K7.bmp", "/Viewer.bmp"}) {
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
    ASSERT_EQ(LwLoadMenu(123, "&Launcher|&Settings", owner.m_hWnd, 0, nullptr), 1);
    frame->SendMessage(WM_SETMESSAGESTRING, LW_FIRST_USER_COMMAND);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), CString("Open an existing data document"));
    frame->SendMessage(WM_SETMESSAGESTRING, LW_FIRST_USER_COMMAND + 1);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), CString());
    // An entry past the table's end, and a window that is gone, give no prompt either.
    frame->SendMessage(WM_SETMESSAGESTRING, LW_FIRST_USER_COMMAND);
    frame->SendMessage(WM_SETMESSAGESTRING, LW_FIRST_USER_COMMAND + 7);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), CString());
    frame->SendMessage(WM_SETMESSAGESTRING, LW_FIRST_USER_COMMAND);
    owner.DestroyWindow();
    frame->SendMessage(WM_SETMESSAGESTRING, LW_FIRST_USER_COMMAND);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), CString());
}
