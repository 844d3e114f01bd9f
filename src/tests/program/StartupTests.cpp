// The questions of the start in the running program: which start-up profile a configuration runs
// (the profile dialog, or the most recently used profile) and, at a configuration's first start,
// which devices are installed. They come before the main window, in the dialogs a person answers.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "DevConfigDlg.h"
#include "DevicesProfile.h"
#include "IdsDoc.h"
#include "LumwiseApp.h"
#include "MainFrm.h"
#include "ProfileDialogs.h"
#include "SmallWindows.h"
#include "VkPath.h"
#include "VkSplash.h"

#include "mfc/qt_bridge.h"
#include "win32/file.h"
#include "win32/profile.h"
#include "win32/registry.h"
#include "win32/tick.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QRectF>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using qz::prog::AnswerEverything;

CString ProfilesKey(const char* configuration)
{
    return CString("Software\\Varnok\\Qz2000\\Default\\Profiles\\") + configuration;
}

// Keeps the configuration's "Show this dialog on startup" value and its recent profiles as they were.
class StartupQuestions : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_configuration = g_DevicesProfile.GetConfiguration();
        m_hadValue = VkRegQueryString(HKEY_CURRENT_USER, ProfilesKey(m_configuration), m_value) == 0;
        CDevicesProfile::GetAllMRU(m_configuration, m_recent);
    }
    void TearDown() override
    {
        CDevicesProfile::ClearMRUList(m_configuration);
        for (int i = static_cast<int>(m_recent.GetSize()) - 1; i >= 0; --i)
            CDevicesProfile::AddToMRU(m_configuration, m_recent[i]);
        if (m_hadValue)
            VkRegSetString(HKEY_CURRENT_USER, ProfilesKey(m_configuration), m_value);
        else
            ClearAskValue(m_configuration);
    }
    static void ClearAskValue(const char* configuration)
    {
        HKEY key = nullptr;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, ProfilesKey(configuration), 0, KEY_ALL_ACCESS, &key) == 0) {
            ::RegDeleteValueA(key, nullptr);
            ::RegCloseKey(key);
        }
    }
    // A copy of the running profile in the shared folder, or a profile of another configuration.
    static std::string MakeProfile(const char* title, const char* configuration = nullptr)
    {
        const std::string path = std::string(CDevicesProfile::GetSharedProfilesFolder()) + title + ".qzi";
        EXPECT_TRUE(::CopyFileA(g_DevicesProfile.GetOriginalPath(), path.c_str(), FALSE));
        if (configuration)
            ::WritePrivateProfileStringA("Configuration", "Name", configuration, path.c_str());
        return path;
    }

    CString m_configuration;
    bool m_hadValue = false;
    CString m_value;
    CStringArray m_recent;
};

TEST_F(StartupQuestions, EveryConfigurationButTheViewerAsksUntilTheUserSaysOtherwise)
{
    const char* other = "NoSuchConfiguration";
    ClearAskValue(other);
    ClearAskValue("Viewer");
    EXPECT_TRUE(AsksForStartupProfile(other));
    EXPECT_FALSE(AsksForStartupProfile("Viewer"));
    VkRegSetLong(HKEY_CURRENT_USER, ProfilesKey(other), 0);
    VkRegSetLong(HKEY_CURRENT_USER, ProfilesKey("Viewer"), 1);
    EXPECT_FALSE(AsksForStartupProfile(other));
    EXPECT_TRUE(AsksForStartupProfile("Viewer"));
    // A value that is no number counts as none.
    VkRegSetString(HKEY_CURRENT_USER, ProfilesKey(other), "no");
    EXPECT_TRUE(AsksForStartupProfile(other));
    ClearAskValue(other);
    ClearAskValue("Viewer");
}

// Asked, the profile dialog lists the configuration's profiles; the chosen one goes first in the
// recent list. Unchecking "Show this dialog on startup" there makes the next start take the most
// recently used profile without asking.
TEST_F(StartupQuestions, TheProfileDialogAsksUntilItsBoxIsUncheckedThenTheRecentProfileIsTaken)
{
    const std::string chosen = MakeProfile("StartChosen");
    CDevicesProfile::AddToMRU(m_configuration, chosen.c_str());
    ClearAskValue(m_configuration);

    bool shown = false;
    qz::prog::WhenModal("Select Startup Profile", [&](HWND window) {
        auto* dialog = dynamic_cast<CProfilesDialogs*>(CWnd::FromHandlePermanent(window));
        ASSERT_NE(dialog, nullptr);
        shown = true;
        EXPECT_EQ(dialog->m_btnShowAtStart.GetCheck(), BST_CHECKED);
        dialog->m_btnShowAtStart.SendMessage(BM_CLICK);
        const int row = dialog->FindFile(chosen.c_str());
        ASSERT_GE(row, 0);
        dialog->SelectItem(row);
        dialog->SendMessage(WM_COMMAND, IDOK, 0);
    });
    BOOL addToMRU = FALSE;
    CString path;
    {
        AnswerEverything answers;
        path = StartupProfileChoice(m_configuration, g_DevicesProfile.GetOriginalPath(), addToMRU);
    }
    qz::prog::ForgetWhenModal("Select Startup Profile");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(PathCompare(path, chosen.c_str())) << path;
    EXPECT_TRUE(addToMRU);
    EXPECT_FALSE(AsksForStartupProfile(m_configuration));

    // The next start: no dialog, the recent profile.
    {
        AnswerEverything answers;
        path = StartupProfileChoice(m_configuration, g_DevicesProfile.GetOriginalPath(), addToMRU);
        EXPECT_TRUE(answers.windows.empty()) << ::testing::PrintToString(answers.windows);
    }
    EXPECT_TRUE(PathCompare(path, chosen.c_str())) << path;
    EXPECT_FALSE(addToMRU);
}

TEST_F(StartupQuestions, WithoutTheQuestionOnlyAnotherProfileOfTheSameConfigurationIsTaken)
{
    const CString running = g_DevicesProfile.GetOriginalPath();
    struct Case {
        const char* what;
        std::string first; // the most recently used profile; empty: none
        bool taken;
    };
    const std::string same = MakeProfile("StartRecent");
    const std::string otherConfiguration = MakeProfile("StartForeign", "Viewer");
    CString upper = m_configuration;
    upper.MakeUpper();
    const std::string sameInOtherCase = MakeProfile("StartCase", upper);
    const Case cases[] = {
        {"no recent profile", "", false},
        {"the running profile itself", static_cast<const char*>(running), false},
        {"a profile of another configuration", otherConfiguration, false},
        {"another profile of the configuration", same, true},
        {"its name in other case", sameInOtherCase, true},
    };
    for (const Case& c : cases) {
        CDevicesProfile::ClearMRUList(m_configuration);
        if (!c.first.empty())
            CDevicesProfile::AddToMRU(m_configuration, c.first.c_str());
        // Clearing the list empties the key's value too.
        VkRegSetLong(HKEY_CURRENT_USER, ProfilesKey(m_configuration), 0);
        BOOL addToMRU = TRUE;
        AnswerEverything answers;
        const CString path = StartupProfileChoice(m_configuration, running, addToMRU);
        EXPECT_TRUE(answers.windows.empty()) << c.what;
        EXPECT_FALSE(addToMRU) << c.what;
        if (c.taken)
            EXPECT_TRUE(PathCompare(path, c.first.c_str())) << c.what << ": " << path;
        else
            EXPECT_TRUE(path.IsEmpty()) << c.what << ": " << path;
    }
}

// A configuration's first start asks which devices are installed, in the Configure Devices dialog
// between two notes; cancelling that dialog ends the start. A later start does not ask.
TEST_F(StartupQuestions, TheFirstStartAsksWhichDevicesAreInstalled)
{
    const char* before = "Please select in the following dialog what devices are installed.";
    const char* after = "In case of problems, you can change the device configuration\nwith the 'Configure | "
                        "Devices' dialog.";
    struct Case {
        bool prompt, showConfig, confirm;
        BOOL result;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {false, true, true, TRUE, {before, after}},
        {true, true, true, TRUE, {before, after}},
        {false, true, false, FALSE, {before}},
        {false, false, true, TRUE, {}},
        {true, false, true, TRUE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "prompt " << c.prompt << ", show config " << c.showConfig
                                          << ", confirmed " << c.confirm);
        AnswerEverything answers(AnswerEverything::kNo);
        int dialogs = 0;
        size_t boxesBefore = 0;
        qz::prog::WhenModal("Configure Devices", [&](HWND window) {
            ASSERT_NE(dynamic_cast<CDevConfig*>(CWnd::FromHandlePermanent(window)), nullptr);
            ++dialogs;
            boxesBefore = answers.boxes.size();
            ::SendMessageA(window, WM_COMMAND, c.confirm ? IDOK : IDCANCEL, 0);
        });
        // The prompt's time is up: only a pending key or the question keeps the start waiting.
        const BOOL result = StartupOptionsWait(c.prompt, ::GetTickCount(), c.showConfig);
        qz::prog::ForgetWhenModal("Configure Devices");
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(answers.boxes, c.boxes);
        EXPECT_TRUE(answers.windows.empty()) << ::testing::PrintToString(answers.windows);
        EXPECT_EQ(dialogs, c.showConfig ? 1 : 0);
        // The note before the dialog came first.
        EXPECT_EQ(boxesBefore, c.showConfig ? 1u : 0u);
    }
}

// A click on the splash opens the start-up options: the click waits in the window system until the
// start lets it in, and counts also when it came before the wait.
TEST(StartupOptions, AClickOnTheSplashOpensTheStartupOptions)
{
    const BOOL enabled = SplashIsEnabled();
    SplashEnable(TRUE);
    SplashInit("K7.bmp", TRUE, nullptr, "Qz-K7", "Qz-K7");
    const HWND splash = SplashGetTopWnd();
    ASSERT_NE(splash, nullptr);
    QWidget* widget = lw::WidgetOfWindow(splash);
    ASSERT_NE(widget, nullptr);
    const QPointF inside = QRectF(widget->rect()).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            widget, new QMouseEvent(type, inside, widget->mapToGlobal(inside), Qt::LeftButton,
                                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                    Qt::NoModifier));
    std::vector<std::string> windows;
    {
        AnswerEverything answers; // "&Continue" is the options' cancel button
        // The prompt's time is up already: only the click keeps the start here.
        EXPECT_TRUE(StartupOptionsWait(true, ::GetTickCount(), false));
        windows = answers.windows;
    }
    SplashDestroy();
    SplashEnable(enabled);
    EXPECT_NE(std::find(windows.begin(), windows.end(), "Qz-K7 Start-up Options"), windows.end())
        << ::testing::PrintToString(windows);
}

// The start goes into the folder of the image opened last, where the file dialogs then begin; a
// recent name whose folder is gone leaves the current folder as it is.
TEST(StartupFolder, TheFolderOfTheImageOpenedLastBecomesTheCurrentFolder)
{
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    ASSERT_NE(tmpl, nullptr);
    CLwRecentFileList* recent = tmpl->GetRecentFileList();
    ASSERT_NE(recent, nullptr);
    const CString before = GetCurrentDirectoryA();
    const std::string folder = qz::prog::WorkFolder() + "/recent images";
    std::filesystem::create_directories(folder);
    recent->Add((folder + "/last.ids").c_str());
    EnterRecentImageFolder();
    EXPECT_TRUE(PathCompare(GetCurrentDirectoryA(), folder.c_str())) << GetCurrentDirectoryA();
    recent->Add((qz::prog::WorkFolder() + "/gone/last.ids").c_str());
    EnterRecentImageFolder();
    EXPECT_TRUE(PathCompare(GetCurrentDirectoryA(), folder.c_str())) << GetCurrentDirectoryA();
    recent->Remove(0);
    recent->Remove(0);
    ::SetCurrentDirectoryA(before);
}

} // namespace
