// The program's shortcut keys as a person defines and uses them: "Tools|Accelerator Keys...",
// "&Add" with a key pressed in "&Key:" and a window path typed, OK, then the key's button on the
// "Function Keys" bar.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "MainFrm.h"
#include "ProgramKeys.h"

#include "DevList.h"
#include "DevicesMenu.h"
#include "DevicesProfile.h"
#include "KeyList.h"
#include "VkProfile.h"

#include "../../Lumcore/res/resource.h"
#include "mfc/appservices.h"
#include "mfc/qt_bridge.h"

#include "mfc/CWinApp.h"
#include "mfc/commctrl.h"
#include "win32/profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

void Picture(HWND window, const char* name)
{
    if (const char* folder = std::getenv("QZ_UI_DUMP"))
        lw::ui::SaveWindowPng(window, (std::string(folder) + "/" + name).c_str());
}

// The statement that chooses the menu entry, as the interpreter reads menu paths.
std::string MenuStatement(const std::string& path)
{
    std::string items;
    for (char c : path) {
        if (c == '&')
            continue;
        items += c == '|' ? '.' : c;
    }
    return "Window.Main.Menu." + items + ".Select();";
}

} // namespace

TEST(Keys, AKeyDefinedThroughTheToolsMenuGetsItsButtonOnTheFunctionKeyBarAndTheButtonRunsIt)
{
    qz::CProgramKeys* keys = qz::ProgramKeys();
    ASSERT_NE(keys, nullptr);
    const CKeyList before = keys->m_keys;
    const BOOL barShownBefore = keys->m_keys.m_bar.IsWindowVisible();
    qz::prog::MenuEntry configure, settings;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Tools|Accelerator Keys...", &configure));
    ASSERT_TRUE(qz::prog::FindMenuEntry("Tools|View Settings", &settings));
    const bool settingsShown = settings.checked;
    const std::string statement = MenuStatement("Tools|View Settings");

    bool defined = false, listed = false;
    std::string rowKey, rowLabel;
    qz::prog::WhenModal("Accelerator Key Definition", [&](HWND list) {
        qz::prog::WhenModal("Key Definition", [&](HWND key) {
            HWND capture = ::GetDlgItem(key, IDC_KEY_NEW_KEY);
            ::SetFocus(capture);
            ::PostMessageA(capture, WM_KEYDOWN, VK_F5, 0x003F0001);
            qz::prog::Settle();
            ::SetDlgItemTextA(key, IDC_KEY_NEW_LABEL, "Settings");
            ::SetDlgItemTextA(key, IDC_KEY_NEW_DEFINITION, statement.c_str());
            Picture(key, "key_definition_filled.png");
            defined = true;
            ::SendMessageA(key, WM_COMMAND, IDOK, 0);
        });
        ::PostMessageA(list, WM_COMMAND, IDC_KEY_DEF_ADD, 0);
        qz::prog::PumpUntil([&] { return defined && lw::ui::ModalWindows(nullptr, 0) == 1; });
        qz::prog::Settle();
        HWND rows = ::GetDlgItem(list, IDC_KEY_DEF_LIST);
        const int count = static_cast<int>(::SendMessageA(rows, LVM_GETITEMCOUNT, 0, 0));
        char text[256] = {};
        LVITEMA item{};
        item.pszText = text;
        item.cchTextMax = sizeof text;
        for (int i = 0; i < count; ++i) {
            item.iSubItem = 0;
            ::SendMessageA(rows, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
            if (std::string(text) != "F5")
                continue;
            rowKey = text;
            item.iSubItem = 1;
            ::SendMessageA(rows, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
            rowLabel = text;
        }
        Picture(list, "accelerator_keys_added.png");
        listed = true;
        ::SendMessageA(list, WM_COMMAND, IDOK, 0);
    });
    {
        qz::prog::AnswerEverything answers;
        qz::prog::Choose(configure.id);
        qz::prog::PumpUntil([&] { return listed && lw::ui::ModalWindows(nullptr, 0) == 0; });
        EXPECT_TRUE(answers.boxes.empty()) << answers.boxes.front();
    }
    ASSERT_TRUE(defined);
    ASSERT_TRUE(listed);
    EXPECT_EQ(rowKey, "F5");
    EXPECT_EQ(rowLabel, "Settings");

    int index = -1;
    const CString found = keys->m_keys.KeyFindMacro(qz::prog::Frame()->m_hWnd, VK_F5, 0x003F0001, index);
    ASSERT_GE(index, 0) << "F5 is not in the program's keys";
    EXPECT_EQ(std::string(static_cast<const char*>(keys->m_keys[index].m_strDef)), statement);

    // The bar shows F5's button, and a click on it runs the statement.
    CFKeyBar& bar = keys->m_keys.m_bar;
    qz::prog::Settle();
    EXPECT_TRUE(bar.IsWindowVisible()) << "the bar stays hidden with a function key defined";
    qz::prog::BarButton button;
    bool onBar = false;
    for (const qz::prog::BarButton& b : qz::prog::BarButtons()) {
        if (b.barWindow == bar.m_hWnd && b.id == CFKeyBar::kFirstCommand + 4) {
            button = b;
            onBar = true;
        }
    }
    Picture(qz::prog::Frame()->m_hWnd, "function_key_bar.png");
    ASSERT_TRUE(onBar) << "no F5 button on the Function Keys bar";
    EXPECT_TRUE(button.enabled);
    {
        qz::prog::AnswerEverything answers;
        qz::prog::Press(button);
        qz::prog::Settle();
        EXPECT_TRUE(answers.boxes.empty()) << answers.boxes.front();
    }
    qz::prog::Settle();
    ASSERT_TRUE(qz::prog::FindMenuEntry("Tools|View Settings", &settings));
    EXPECT_NE(settings.checked, settingsShown) << "the button did not choose Tools|View Settings";

    // Back as it was, in the list and in its file.
    qz::prog::Choose(settings.id);
    keys->m_keys = before;
    keys->m_keys.SetProfile(qz::kKeysSection, keys->m_strFile);
    keys->m_keys.m_bar.SyncWithKeyList();
    qz::prog::Frame()->ShowControlBar(&keys->m_keys.m_bar, barShownBefore, FALSE);
    qz::prog::Settle();
}

namespace
{

// Exit with the settings saved, and a start again, in the same process: the layout is stored, the
// devices and windows close, and the start-up completes on the profile as a new run would.
void Restart()
{
    qz::prog::AnswerEverything answers(qz::prog::AnswerEverything::kNo);
    CWnd* main = AfxGetMainWnd();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(main->SendMessage(lw::kMsgSaveSettings, 0, 0));
    ASSERT_TRUE(main->SendMessage(lw::kMsgCloseDown, 1, 1));
    main->SendMessage(lw::kMsgStartupComplete, 0, 2);
    if (auto* frame = dynamic_cast<CFrameWnd*>(main))
        frame->RecalcLayout(TRUE);
    main->SendMessage(lw::kMsgFrameUpdate, 0, 0);
    main->ShowWindow(SW_SHOW);
    DevicesSendMessageToAll(DevProcCode::ShowMainWindow, 1, 0);
    qz::prog::Settle();
}

bool KeysBarTicked()
{
    qz::prog::MenuEntry entry;
    return qz::prog::FindMenuEntry("Tools|Function Keys", &entry) && entry.checked;
}

} // namespace

// A layout stored while no function key was defined keeps the keys' bar hidden; once the profile
// has function keys, the bar shows after the next start, ticked in the Tools menu, and stays so.
TEST(Keys, TheFunctionKeyBarShowsAfterARestartOnceFunctionKeysAreDefined)
{
    qz::CProgramKeys* keys = qz::ProgramKeys();
    ASSERT_NE(keys, nullptr);
    const CString file = g_DevicesProfile.GetQziPath();
    CStringArray kept;
    GetPrivateProfileSectionArray(kept, qz::kKeysSection, file);
    ::WritePrivateProfileStringA(qz::kKeysSection, nullptr, nullptr, file);
    Restart();
    ASSERT_NE(qz::ProgramKeys(), nullptr);
    CFKeyBar& bar = qz::ProgramKeys()->m_keys.m_bar;
    EXPECT_FALSE(bar.IsWindowVisible()) << "the bar shows without a function key";
    // The layout stores the bar hidden, and the layout menu has been read.
    qz::prog::MenuEntry item;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Tools|Function Keys", &item));
    for (int i = 0; i < 2; ++i)
        qz::prog::Choose(item.id);
    EXPECT_FALSE(KeysBarTicked());
    qz::prog::MenuEntries();

    ::WritePrivateProfileStringA(qz::kKeysSection, "116",
                                 "Settings;Window.Main.Menu.Tools.View_Settings.Select();", file);
    Restart();
    ASSERT_NE(qz::ProgramKeys(), nullptr);
    EXPECT_TRUE(qz::ProgramKeys()->m_keys.m_bar.IsWindowVisible()) << "F5 is defined, its bar is hidden";
    EXPECT_TRUE(KeysBarTicked());
    Restart();
    EXPECT_TRUE(qz::ProgramKeys()->m_keys.m_bar.IsWindowVisible()) << "the second start lost the bar";
    EXPECT_TRUE(KeysBarTicked());

    ::WritePrivateProfileStringA(qz::kKeysSection, nullptr, nullptr, file);
    for (INT_PTR i = 0; i < kept.GetSize(); ++i) {
        const int eq = kept[i].Find('=');
        if (eq > 0)
            ::WritePrivateProfileStringA(qz::kKeysSection, kept[i].Left(eq), kept[i].Mid(eq + 1), file);
    }
    Restart();
    EXPECT_NE(qz::prog::DeviceDocument(), nullptr);
}
