// The program's shortcut keys: read from the profile's "Keys" section, their bar on the main frame,
// a key pressed in a window of the frame, a bar button whose definition names a macro, and the
// Tools menu command that edits and stores them.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "MainFrm.h"
#include "ProgramKeys.h"
#include "UserCommands.h"
#include "VkVbaAppSlave.h"

#include "KeyList.h"
#include "TempDir.h"
#include "VkMenu.h"
#include "WndPath.h"

#include "../../testsupport/UiTestUtil.h"

#include "mfc/CMenu.h"
#include "mfc/CWinApp.h"
#include "mfc/commctrl.h"
#include "mfc/winuser.h"
#include "win32/debug.h"
#include "win32/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

std::vector<std::string> g_logged;
int LogCommand(CString, CString value)
{
    g_logged.emplace_back(static_cast<const char*>(value));
    return S_OK;
}
const lw::PathCommand kLogTable[] = {{"Log", &LogCommand}, {nullptr, nullptr}};

class CHostProbe : public qz::MacroHost
{
  public:
    std::vector<std::string> runs;
    HRESULT RunMacro(const CString& name) override
    {
        runs.emplace_back(static_cast<const char*>(name));
        return S_OK;
    }
};

class ProgramKeys : public ::testing::Test
{
  protected:
    CWinApp app{"QzProgramKeys"};
    CMainFrame* frame = nullptr;
    lw::test::TempDir dir;
    std::string file;
    CHostProbe host;
    qz::MacroHost* oldHost = nullptr;
    const lw::PathCommand* oldTable = nullptr;

    void SetUp() override
    {
        file = dir.file("keys.qzi");
        std::ofstream(file) << "[Keys]\n"
                               "113=Two;Command.Log(two);Command.Log(again)\n"
                               "114=Three;Window.Nowhere.Button.Select();\n"
                               "115=Macro;Module1.Hello\n"
                               "65=A;Command.Log(a)\n";
        frame = new CMainFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        app.m_pMainWnd = frame;
        oldHost = qz::SetMacroHost(&host);
        oldTable = lw::SetPathCommandTable(kLogTable);
        g_logged.clear();
        ASSERT_TRUE(qz::CreateProgramKeys(frame, file.c_str()));
    }
    void TearDown() override
    {
        lw::SetPathCommandTable(oldTable);
        qz::SetMacroHost(oldHost);
        app.m_pMainWnd = nullptr;
        if (::IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
        qz::ClearUserMessageMap();
        EXPECT_EQ(qz::ProgramKeys(), nullptr) << "the keys go with the frame";
    }
    CKeyList& Keys() { return qz::ProgramKeys()->m_keys; }
    WORD MenuCommand()
    {
        return MenuPathToItem(CMenu::FromHandle(::GetMenu(frame->m_hWnd)), "Tools|Accelerator Keys");
    }
    // A key pressed in the window, as the thread's loop hands it over.
    BOOL Press(HWND window, UINT key)
    {
        MSG msg{window, WM_KEYDOWN, key, 1, 0, {}};
        return app.PreTranslateMessage(&msg);
    }
};

TEST_F(ProgramKeys, TheProfilesKeysHaveTheirBarAndTheirMenuCommand)
{
    ASSERT_EQ(Keys().GetSize(), 4);
    CFKeyBar& bar = Keys().m_bar;
    ASSERT_TRUE(::IsWindow(bar.m_hWnd));
    EXPECT_TRUE(bar.IsWindowVisible());
    EXPECT_EQ(bar.GetCount(), 3) << "F2, F3 and F4";
    EXPECT_EQ(frame->SendMessage(lw::mainwnd::kFindBar, reinterpret_cast<WPARAM>("Function Keys")),
              reinterpret_cast<LRESULT>(&bar));
    EXPECT_NE(MenuCommand(), 0);
    frame->RecalcLayout();
    lw::uitest::PumpUntil(lw::uitest::Settled());
    EXPECT_TRUE(lw::uitest::SaveWindowPicture(frame->m_hWnd, lw::uitest::PicturePath("program_keys")));
}

TEST_F(ProgramKeys, AKeyPressedInTheFrameRunsItsDefinitionAndOthersPassOn)
{
    HWND client = frame->m_hWndMDIClient;
    ASSERT_TRUE(client);
    EXPECT_TRUE(Press(client, VK_F2));
    EXPECT_EQ(g_logged, (std::vector<std::string>{"two", "again"}));
    // A key is no window path: the macro it names runs.
    EXPECT_TRUE(Press(frame->m_hWnd, VK_F4));
    EXPECT_EQ(host.runs, std::vector<std::string>{"Module1.Hello"});
    // Undefined keys go their normal way, and none runs while the capture field has the focus.
    EXPECT_FALSE(Press(client, VK_F9));
    CKeyList::m_bEnable = 0;
    EXPECT_FALSE(Press(client, VK_F2));
    CKeyList::m_bEnable = 1;
    EXPECT_EQ(g_logged.size(), 2u);

    // A person pressed it: a failing statement is shown.
    std::vector<std::string> boxes;
    lw::SetMessageBoxHandler(
        [](HWND, const char* text, const char*, UINT, void* self) {
            static_cast<std::vector<std::string>*>(self)->push_back(text);
            return IDOK;
        },
        &boxes);
    EXPECT_TRUE(Press(client, VK_F3));
    lw::SetMessageBoxHandler(nullptr, nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{"couldn't find top window Nowhere\n"});
}

TEST_F(ProgramKeys, ABarButtonOfAMacroReachesTheMainWindowAndRunsIt)
{
    CFKeyBar& bar = Keys().m_bar;
    bar.SendMessage(WM_COMMAND, CFKeyBar::kFirstCommand + 3, 0); // F4
    EXPECT_EQ(host.runs, std::vector<std::string>{"Module1.Hello"});
    bar.SendMessage(WM_COMMAND, CFKeyBar::kFirstCommand + 1, 0); // F2: "Command." goes the same way
    EXPECT_EQ(g_logged, (std::vector<std::string>{"two", "again"}));
}

TEST_F(ProgramKeys, TheMenuCommandEditsTheKeysAndStoresThemOnOkOnly)
{
    const WORD command = MenuCommand();
    ASSERT_NE(command, 0);
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        lw::uitest::WhenShown("Accelerator Key Definition", [ok](HWND window) {
            // The first row (F2) is selected: removed without a question.
            ::SendMessageA(::GetDlgItem(window, 1614), BM_CLICK, 0, 0);
            if (ok)
                lw::uitest::SaveWindowPicture(window, lw::uitest::PicturePath("program_key_list"));
            ::PostMessageA(window, WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
        });
        frame->SendMessage(WM_COMMAND, command, 0);
        EXPECT_EQ(Keys().GetSize(), ok ? 3 : 4);
        char value[256] = "";
        ::GetPrivateProfileStringA("Keys", "113", "", value, sizeof value, file.c_str());
        EXPECT_EQ(std::string(value), ok ? "" : "Two;Command.Log(two);Command.Log(again)");
        EXPECT_EQ(Keys().m_bar.GetCount(), ok ? 2 : 3);
    }
    ASSERT_EQ(Keys().GetSize(), 3);
    EXPECT_EQ(Keys()[0].m_dwKey, 114u);
    EXPECT_FALSE(Press(frame->m_hWndMDIClient, VK_F2));
}

// A key list that cannot be written is told with the file and the reason; the old list stays.
TEST_F(ProgramKeys, AKeyListThatCannotBeWrittenIsToldAndTheOldListStays)
{
    const WORD command = MenuCommand();
    ASSERT_NE(command, 0);
    const std::string before = lw::test::ReadFile(file);
    static std::vector<std::string> s_boxes;
    s_boxes.clear();
    lw::SetMessageBoxHandler(
        [](HWND, const char* text, const char*, UINT, void*) {
            s_boxes.push_back(text);
            return IDOK;
        },
        nullptr);
    // A folder in the file's place: nothing can replace it.
    const std::string blocked = dir.file("blocked.qzi");
    std::filesystem::create_directory(blocked);
    qz::ProgramKeys()->m_strFile = blocked.c_str();
    lw::uitest::WhenShown("Accelerator Key Definition", [](HWND window) {
        ::SendMessageA(::GetDlgItem(window, 1614), BM_CLICK, 0, 0);
        ::PostMessageA(window, WM_COMMAND, IDOK, 0);
    });
    frame->SendMessage(WM_COMMAND, command, 0);
    lw::SetMessageBoxHandler(nullptr, nullptr);
    ASSERT_EQ(s_boxes.size(), 1u);
    EXPECT_EQ(s_boxes[0].rfind("The shortcut keys could not be saved to " + blocked + ": ", 0), 0u)
        << s_boxes[0];
    EXPECT_EQ(lw::test::ReadFile(file), before);
}

// After a profile switch the keys are the new profile's, and changes go to its file.
TEST_F(ProgramKeys, ANewProfileBringsItsKeysAndTakesTheChanges)
{
    const std::string other = dir.file("other.qzi");
    std::ofstream(other) << "[Keys]\n116=Five;Command.Log(five)\n";
    ASSERT_TRUE(qz::CreateProgramKeys(frame, other.c_str()));
    ASSERT_EQ(Keys().GetSize(), 1);
    EXPECT_EQ(Keys()[0].m_dwKey, 116u);
    lw::uitest::WhenShown("Accelerator Key Definition", [](HWND window) {
        ::SendMessageA(::GetDlgItem(window, 1614), BM_CLICK, 0, 0);
        ::PostMessageA(window, WM_COMMAND, IDOK, 0);
    });
    frame->SendMessage(WM_COMMAND, MenuCommand(), 0);
    EXPECT_EQ(Keys().GetSize(), 0);
    char value[256] = "";
    ::GetPrivateProfileStringA("Keys", "116", "", value, sizeof value, other.c_str());
    EXPECT_EQ(std::string(value), "");
    ::GetPrivateProfileStringA("Keys", "113", "", value, sizeof value, file.c_str());
    EXPECT_EQ(std::string(value), "Two;Command.Log(two);Command.Log(again)")
        << "the old profile is left alone";
}

} // namespace
