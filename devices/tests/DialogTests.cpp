// The framework's dialogs, offscreen: the profile list and the save question, the Configure
// Devices dialog's category rules, Apply, Cancel, Defaults, Reset and Backup on a configuration
// of the test's own, and the profile switch of the Configure menu. Pictures are saved.
#include "DevConfigDlg.h"
#include "DevTestUtil.h"
#include "DevicesMenu.h"
#include "DevicesRes.h"
#include "ProfileDialogs.h"
#include "TempDir.h"
#include "UiTestUtil.h"
#include "VkPath.h"
#include "mfc/CWinApp.h"
#include "win32/file.h"
#include "win32/registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using devtest::Boxes;
using devtest::Folders;
using lw::test::ReadFile;

namespace
{

// The check marks of the dialog's rows, in order.
::testing::AssertionResult Checks(CDevConfig& dialog, const std::vector<int>& expected)
{
    // The rows are gathered first and compared as a whole, so a failure prints the full state. {1,
    // 0, 1} means that rows 0 and 2 are checked; a wrong number of rows fails as well.
    std::vector<int> marks;
    for (int row = 0; row < dialog.m_list.GetItemCount(); ++row)
        marks.push_back(dialog.m_list.GetCheck(row));
    if (marks == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rows checked " << ::testing::PrintToString(marks)
                                         << ", expected " << ::testing::PrintToString(expected);
}

// After the semicolon come the maker, the category with its maximum and whether it is required,
// and the mark of the default. "Camera 1 required,default" reads: exactly one camera, and this one
// if no other is chosen.
const char kOffered[] = "DEVICE1=CamA,devsim,a;Varnok,Camera 1 required,default\n"
                        "DEVICE2=CamB,devsim,b;Varnok,Camera 1 required\n"
                        "MODULE1=Tool,devtestplugin,module;Varnok,Tool 0 optional\n";

// The two files differ on purpose: the ".qzc" offers three modules and the ".ini" uses CamA alone.
// A dialog therefore opens with three rows, of which row 0 is checked.
class DialogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folders.WriteConfiguration("Rig", "DEVICE1=CamA,devsim,a;Varnok,Camera 1 required,default\n", "",
                                   kOffered);
        // The dialogs work on this one shared profile object, so it must point at the test's
        // configuration before a dialog is made. TearDown clears it for the next test.
        ASSERT_EQ(g_DevicesProfile.SetQziPath("Rig"), 1);
        ini = folders.program + "Rig.ini";
    }
    void TearDown() override { g_DevicesProfile.Clear(); }
    static void Save(CWnd& window, const char* name)
    {
        // Pending messages are handled first, so that the picture shows a fully painted window.
        lw::uitest::PumpUntil(lw::uitest::Settled());
        EXPECT_TRUE(lw::uitest::SaveWindowPicture(window.m_hWnd, lw::uitest::PicturePath(name)));
    }
    // Gives the text from the "Modules" header to the end of the file, later sections included.
    // The header must be there: substr throws if the search finds nothing.
    std::string Modules() { return ReadFile(ini).substr(ReadFile(ini).find("[Modules]")); }

    Folders folders;
    std::string ini;
};

TEST_F(DialogTest, TheProfileListShowsTheDefaultProfileOnce)
{
    CProfilesDialogs dialog;
    dialog.m_strConfiguration = "Rig";
    ASSERT_TRUE(dialog.Create(IDD_SELECT_PROFILE, nullptr));
    ASSERT_EQ(dialog.m_list.GetItemCount(), 1);
    EXPECT_EQ(dialog.m_list.GetItemText(0, 0), CString("Rig"));
    // The second column holds the folder, and the first the name without its ending.
    EXPECT_EQ(dialog.m_list.GetItemText(0, 1), CString(folders.shared.c_str()));
    EXPECT_EQ(dialog.m_btnShowAtStart.GetCheck(), BST_CHECKED);
    EXPECT_EQ(dialog.FindFile(CDevicesProfile::GetDefaultQziPath("Rig")), 0);
    // A path without a file behind it is refused with -1 and adds no row.
    EXPECT_EQ(dialog.AddFile((folders.program + "missing.qzi").c_str()), -1);
    // The test has selected nothing, so the path comes from the row that the dialog itself offers.
    ASSERT_EQ(dialog.UpdateProfileName(), 1);
    EXPECT_TRUE(PathCompare(dialog.m_strPath, CDevicesProfile::GetDefaultQziPath("Rig")));
    // The show-at-start box is written at each click.
    dialog.m_btnShowAtStart.SetCheck(BST_UNCHECKED);
    // Setting a check mark from code sends no click, so the notification that makes the dialog
    // store the value is sent by hand.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PROFILE_SHOW, BN_CLICKED),
                       reinterpret_cast<LPARAM>(dialog.m_btnShowAtStart.m_hWnd));
    // The start value -1 is neither on nor off, so the 0 below must have been read from the
    // registry.
    LONG show = -1;
    EXPECT_EQ(VkRegQueryLong(HKEY_CURRENT_USER, "Software\\Varnok\\Qz2000\\Default\\Profiles\\Rig", show), 0);
    EXPECT_EQ(show, 0);
    Save(dialog, "devices_select_profile");
    dialog.DestroyWindow();
}

TEST_F(DialogTest, TheViewerStartsWithoutTheDialog)
{
    CProfilesDialogs dialog;
    dialog.m_strConfiguration = "Viewer";
    ASSERT_TRUE(dialog.Create(IDD_SELECT_PROFILE, nullptr));
    // Nothing but the configuration name differs from the test above, where the box starts
    // checked.
    EXPECT_EQ(dialog.m_btnShowAtStart.GetCheck(), BST_UNCHECKED);
    dialog.DestroyWindow();
}

TEST_F(DialogTest, TheSaveQuestionOfAReadOnlyProfileOffersNoSave)
{
    const std::string path = folders.program + "Locked.qzi";
    lw::test::WriteFile(path, "[Configuration]\nName=Rig\n");
    CSaveProfile dialog;
    dialog.m_strPath = path.c_str();
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    // The attribute is set before the dialog is created, because the state of the Save button is
    // already checked right after creation.
    ASSERT_TRUE(dialog.Create(IDD_SAVE_PROFILE, nullptr));
    EXPECT_FALSE(dialog.m_btnSave.IsWindowEnabled());
    CString text;
    dialog.GetDlgItemText(IDC_SAVE_TEXT, text);
    // The question names the profile without its folder and ending: ".../Locked.qzi" becomes
    // "Locked".
    EXPECT_EQ(text, CString("Save the changes to the profile: \"Locked\" ?"));
    Save(dialog, "devices_save_profile");
    dialog.SendMessage(WM_COMMAND, IDNO, 0);
    // The answer is left as a word in the dialog object, where the caller can read it after the
    // window has closed.
    EXPECT_EQ(dialog.m_strAnswer, CString("save_no"));
    ::SetFileAttributesA(path.c_str(), 0);
}

TEST_F(DialogTest, CategoryRulesSwapTheOnlyCamera)
{
    Boxes boxes;
    CDevConfig dialog(0);
    ASSERT_TRUE(dialog.Create(IDD_CONFIGURE_DEVICES, nullptr));
    ASSERT_EQ(dialog.m_list.GetItemCount(), 3);
    EXPECT_EQ(dialog.m_list.GetCheck(0), 1);
    EXPECT_EQ(dialog.m_list.GetCheck(1), 0);
    EXPECT_EQ(dialog.m_list.GetItemText(0, 1), CString("Camera"));
    EXPECT_FALSE(dialog.IsChanged());
    EXPECT_FALSE(dialog.GetDlgItem(IDC_CONFIG_APPLY)->IsWindowEnabled());

    boxes.texts.clear();
    // SetCheck moves the mark and nothing else. The rules run in OnCheckChanged, so tests call the
    // two as a pair, with the same row.
    dialog.m_list.SetCheck(1, 1);
    dialog.OnCheckChanged(1);
    // Checking CamB would make two cameras where the maximum is one, so CamA is taken out and the
    // user is told.
    EXPECT_EQ(dialog.m_list.GetCheck(0), 0);
    EXPECT_EQ(dialog.m_list.GetCheck(1), 1);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Deactivated device CamA instead");
    EXPECT_TRUE(dialog.IsChanged());
    EXPECT_TRUE(dialog.GetDlgItem(IDC_CONFIG_APPLY)->IsWindowEnabled());

    // The required camera cannot go: the default comes back in its place.
    boxes.texts.clear();
    dialog.m_list.SetCheck(1, 0);
    dialog.OnCheckChanged(1);
    // Without CamB the required category would be empty, one short of its minimum, and CamA is the
    // member marked as default.
    EXPECT_EQ(dialog.m_list.GetCheck(0), 1);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Activated device CamA instead");

    // An optional tool of maximum 0 comes and goes freely.
    boxes.texts.clear();
    dialog.m_list.SetCheck(2, 1);
    dialog.OnCheckChanged(2);
    EXPECT_EQ(dialog.m_list.GetCheck(2), 1);
    EXPECT_TRUE(boxes.texts.empty());
    Save(dialog, "devices_configure_devices");
    dialog.DestroyWindow();
}

// A required category of two: taking one of its active members away brings in one that was not
// active, never the default that is already there.
TEST_F(DialogTest, ARequiredCategoryOfTwoIsFilledByAnInactiveMember)
{
    folders.WriteConfiguration("Pair",
                               "DEVICE1=DetA,devsim,a;Varnok,Detector 2 required,default\n"
                               "DEVICE2=DetB,devsim,b;Varnok,Detector 2 required\n",
                               "",
                               "DEVICE1=DetA,devsim,a;Varnok,Detector 2 required,default\n"
                               "DEVICE2=DetB,devsim,b;Varnok,Detector 2 required\n"
                               "DEVICE3=DetC,devsim,c;Varnok,Detector 2 required\n");
    // Replaces the Rig profile that SetUp has chosen; the dialog reads the profile when it is
    // created.
    ASSERT_EQ(g_DevicesProfile.SetQziPath("Pair"), 1);
    Boxes boxes;
    CDevConfig dialog(0);
    ASSERT_TRUE(dialog.Create(IDD_CONFIGURE_DEVICES, nullptr));
    ASSERT_EQ(dialog.m_list.GetItemCount(), 3);
    dialog.m_list.SetCheck(1, 0);
    dialog.OnCheckChanged(1);
    // From {1, 1, 0} the click leaves {1, 0, 0}, one short of two. DetA is active already and DetB
    // has just been taken away, which leaves DetC.
    EXPECT_TRUE(Checks(dialog, {1, 0, 1}));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Activated device DetC instead");

    boxes.texts.clear();
    dialog.m_list.SetCheck(2, 0);
    dialog.OnCheckChanged(2);
    // The same step from {1, 0, 1}: with DetC unchecked, DetB is the one inactive member left to
    // bring in.
    EXPECT_TRUE(Checks(dialog, {1, 1, 0}));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Activated device DetB instead");
    dialog.DestroyWindow();
}

// Activate on the selected row, as the button does: a category of two takes its second member
// without pushing the first one out.
TEST_F(DialogTest, ActivateAddsTheSecondOfACategoryOfTwo)
{
    folders.WriteConfiguration("Pair", "DEVICE1=DetA,devsim,a;Varnok,Detector 2 optional\n", "",
                               "DEVICE1=DetA,devsim,a;Varnok,Detector 2 optional\n"
                               "DEVICE2=DetB,devsim,b;Varnok,Detector 2 optional\n"
                               "DEVICE3=DetC,devsim,c;Varnok,Detector 2 optional\n");
    ASSERT_EQ(g_DevicesProfile.SetQziPath("Pair"), 1);
    Boxes boxes;
    CDevConfig dialog(0);
    ASSERT_TRUE(dialog.Create(IDD_CONFIGURE_DEVICES, nullptr));
    ASSERT_EQ(dialog.m_list.GetItemCount(), 3);
    dialog.m_list.SelectItem(1, TRUE);
    // The command acts on the selected row, so the selection has to come first.
    dialog.SendMessage(WM_COMMAND, IDC_CONFIG_ACTIVATE, 0);
    EXPECT_EQ(dialog.m_list.GetCheck(0), 1);
    EXPECT_EQ(dialog.m_list.GetCheck(1), 1);
    EXPECT_TRUE(boxes.texts.empty());
    // The third pushes out the first.
    dialog.m_list.SelectItem(2, TRUE);
    dialog.SendMessage(WM_COMMAND, IDC_CONFIG_ACTIVATE, 0);
    // The order of activation was DetA, DetB, DetC. Three are over the maximum of two, so the
    // oldest, DetA, goes.
    EXPECT_TRUE(Checks(dialog, {0, 1, 1}));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Deactivated device DetA instead");
    // An earlier row that becomes active is the newest member too: the oldest goes.
    boxes.texts.clear();
    dialog.m_list.SelectItem(0, TRUE);
    dialog.SendMessage(WM_COMMAND, IDC_CONFIG_ACTIVATE, 0);
    // By now the order is DetB, DetC, DetA. Choosing by row position instead would take out a
    // different member.
    EXPECT_TRUE(Checks(dialog, {1, 0, 1}));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Deactivated device DetB instead");
    dialog.DestroyWindow();
}

TEST_F(DialogTest, DefaultsThenApplyKeepsOnlyTheDefaultModules)
{
    // A section that the factory file lacks shows whether Defaults replaces the file as a whole or
    // just the module lines.
    lw::test::WriteFile(ini, ReadFile(ini) + "[Own]\nKey=mine\n");
    Boxes boxes(IDYES);
    CDevConfig dialog(0);
    ASSERT_TRUE(dialog.Create(IDD_CONFIGURE_DEVICES, nullptr));
    // The tool is switched on before Defaults, so its absence below proves that the earlier click
    // was dropped.
    dialog.m_list.SetCheck(2, 1);
    dialog.OnCheckChanged(2);
    dialog.SendMessage(WM_COMMAND, IDC_CONFIG_DEFAULTS, 0);
    ASSERT_EQ(dialog.Apply(), 1);
    // Apply after Defaults does not keep the user's own section, unlike a change of the module
    // lines alone.
    EXPECT_EQ(ReadFile(ini).find("[Own]"), std::string::npos);
    EXPECT_NE(Modules().find("DEVICE1=CamA"), std::string::npos);
    EXPECT_EQ(Modules().find("MODULE1=Tool"), std::string::npos);
    // CamB is offered by the factory file but carries no default mark, so it is not written.
    EXPECT_EQ(Modules().find("DEVICE2=CamB"), std::string::npos);
    EXPECT_FALSE(dialog.IsChanged());
    dialog.DestroyWindow();
}

// The Read Only box follows the file: at once when clicked, and when Apply has taken the attribute
// away, also if the user then declines the changes.
TEST_F(DialogTest, TheReadOnlyBoxShowsTheFilesAttribute)
{
    // OK agrees to the first question of Apply, but it is not the Yes that the second one needs.
    // One fixed answer thus plays a user who removes the attribute and then declines.
    Boxes boxes(IDOK);
    CDevConfig dialog(0);
    ASSERT_TRUE(dialog.Create(IDD_CONFIGURE_DEVICES, nullptr));
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_CONFIG_READONLY), static_cast<UINT>(BST_UNCHECKED));
    dialog.CheckDlgButton(IDC_CONFIG_READONLY, BST_CHECKED);
    // CheckDlgButton changes the box without a command, so the command is sent separately.
    dialog.SendMessage(WM_COMMAND, IDC_CONFIG_READONLY, 0);
    // The attribute is set on the file at the click, without waiting for Apply.
    EXPECT_TRUE(::GetFileAttributesA(ini.c_str()) & FILE_ATTRIBUTE_READONLY);

    dialog.m_list.SetCheck(2, 1);
    dialog.OnCheckChanged(2);
    boxes.texts.clear();
    // The result 0 means that the module list was not written, although the attribute was already
    // removed on the way.
    EXPECT_EQ(dialog.Apply(), 0);
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[0], "Current configuration is read only\nOK to remove the read-only attribute ?");
    EXPECT_EQ(boxes.texts[1], "Apply the changes in the module list ?");
    EXPECT_FALSE(::GetFileAttributesA(ini.c_str()) & FILE_ATTRIBUTE_READONLY);
    // The box must be set again from the file here; otherwise it would still claim read-only after
    // a declined Apply.
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_CONFIG_READONLY), static_cast<UINT>(BST_UNCHECKED));
    dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
}

TEST_F(DialogTest, ApplyWritesAndCancelRestoresTheFile)
{
    Boxes boxes(IDYES);
    // The text is taken before the dialog opens, since this is the state that Cancel has to bring
    // back.
    const std::string before = Modules();
    CDevConfig dialog(0);
    ASSERT_TRUE(dialog.Create(IDD_CONFIGURE_DEVICES, nullptr));
    dialog.m_list.SetCheck(2, 1);
    dialog.OnCheckChanged(2);
    ASSERT_EQ(dialog.Apply(), 1);
    EXPECT_NE(Modules().find("MODULE1=Tool"), std::string::npos);
    // After Apply the marks agree with the file again, so nothing counts as changed.
    EXPECT_FALSE(dialog.IsChanged());
    dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
    // Cancel undoes changes that Apply has already written, and not just the clicks made since.
    EXPECT_EQ(Modules(), before);
}

// The copy Cancel returns to lives in the user's own settings folder, never beside the configuration
// (an installed program's folder), and goes with the dialog; a Cancel without a change writes nothing
// into the configuration, which an ordinary user may not write.
TEST_F(DialogTest, TheCopyIsTheUsersAndGoesWithTheDialog)
{
    Boxes boxes(IDYES);
    // The variable has to be set in the test environment, as a string cannot be built from a null
    // pointer. The copy takes the configuration's name with the ending ".cpy".
    const std::string copy = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Varnok/Rig.cpy";
    // A copy left by an earlier run would otherwise pass for the one that this dialog makes.
    std::filesystem::remove(copy);
    const auto before = std::filesystem::status(ini).permissions();
    struct stat atOpen {
    };
    ASSERT_EQ(::stat(ini.c_str(), &atOpen), 0);
    {
        // The inner block ends the dialog object before the checks below, which look at what is
        // left once it is gone.
        CDevConfig dialog(0);
        ASSERT_TRUE(dialog.Create(IDD_CONFIGURE_DEVICES, nullptr));
        EXPECT_EQ(ReadFile(copy), ReadFile(ini));
        EXPECT_FALSE(std::filesystem::exists(folders.program + "Rig.cpy"));
        dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
        struct stat atCancel {
        };
        ASSERT_EQ(::stat(ini.c_str(), &atCancel), 0);
        // Replacing a file by a new one gives it another inode, even if the text is the same.
        // Comparing the contents would not notice such a write.
        EXPECT_EQ(atCancel.st_ino, atOpen.st_ino) << "an unchanged file is not written again";
    }
    EXPECT_FALSE(std::filesystem::exists(copy)) << "the copy goes with the dialog";
    EXPECT_EQ(std::filesystem::status(ini).permissions(), before);
    // The whole program folder is searched, so a copy under some other name is found too.
    for (const auto& entry : std::filesystem::directory_iterator(folders.program))
        EXPECT_NE(entry.path().extension(), ".cpy") << entry.path();
    for (const std::string& text : boxes.texts)
        EXPECT_EQ(text.find("Couldn't"), std::string::npos) << text;
}

TEST_F(DialogTest, DefaultsResetAndBackup)
{
    Boxes boxes(IDYES);
    CDevConfig dialog(0);
    ASSERT_TRUE(dialog.Create(IDD_CONFIGURE_DEVICES, nullptr));
    dialog.m_list.SetCheck(2, 1);
    dialog.OnCheckChanged(2);
    dialog.SendMessage(WM_COMMAND, IDC_CONFIG_DEFAULTS, 0);
    EXPECT_EQ(dialog.m_list.GetCheck(0), 1);
    EXPECT_EQ(dialog.m_list.GetCheck(2), 0);
    EXPECT_EQ(dialog.m_bFromFactory, 1);
    // The marks now equal those in the file, CamA alone, and still the dialog counts as changed.
    // The factory flag does this, since applying would replace the whole file.
    EXPECT_TRUE(dialog.IsChanged());
    dialog.SendMessage(WM_COMMAND, IDC_CONFIG_RESET, 0);
    // Reset goes back to the file and must clear the flag as well, or Apply would still write the
    // factory state.
    EXPECT_EQ(dialog.m_bFromFactory, 0);
    EXPECT_FALSE(dialog.IsChanged());

    boxes.texts.clear();
    dialog.SendMessage(WM_COMMAND, IDC_CONFIG_BACKUP, 0);
    // Backups lie beside the configuration with a number of three digits as their ending. The next
    // free one is taken: 001, then 002.
    EXPECT_EQ(ReadFile(folders.program + "Rig.001"), ReadFile(ini));
    dialog.SendMessage(WM_COMMAND, IDC_CONFIG_BACKUP, 0);
    EXPECT_FALSE(ReadFile(folders.program + "Rig.002").empty());
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[1], "Backup 2 created.");

    CRestore chooser(ini.c_str());
    ASSERT_TRUE(chooser.Create(IDD_RESTORE, nullptr));
    // The chooser finds the backups by the path of the configuration, so both files made above are
    // listed.
    EXPECT_EQ(chooser.m_list.GetItemCount(), 2);
    Save(chooser, "devices_restore_configuration");
    chooser.DestroyWindow();
    dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
}

TEST_F(DialogTest, TheConfigurationChoiceListsTheFolderAndRefusesABrokenOne)
{
    folders.WriteConfiguration("Second", "DEVICE1=CamA,devsim,a\n");
    // This configuration has no "Configuration" section and no ".ini" beside it, so it cannot be
    // opened.
    lw::test::WriteFile(folders.program + "Broken.qzc", "[Modules]\n");
    Boxes boxes;
    CDevConfig dialog(0);
    ASSERT_TRUE(dialog.Create(IDD_CONFIGURE_DEVICES, nullptr));
    dialog.FillChoice();
    std::vector<std::string> items;
    for (int i = 0; i < dialog.m_combo.GetCount(); ++i) {
        CString item;
        dialog.m_combo.GetLBText(i, item);
        items.push_back(static_cast<const char*>(item));
    }
    // Another configuration of the folder is listed by its full path, the one in use by its bare
    // name.
    EXPECT_NE(std::find(items.begin(), items.end(), folders.program + "Second.ini"), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), "Rig"), items.end());

    boxes.texts.clear();
    dialog.Choose((folders.program + "Broken.ini").c_str());
    ASSERT_EQ(boxes.texts.size(), 1u);
    // The message goes on with details after this beginning, so just the start is compared.
    EXPECT_EQ(boxes.texts[0].rfind("Error: invalid configuration: ", 0), 0u);
    EXPECT_EQ(dialog.m_list.GetItemCount(), 3); // the list stays as it was

    dialog.Choose("Second");
    // A bare name works here as well as a path. The row count drops from three to one, because
    // Second offers a single module.
    EXPECT_EQ(dialog.m_confList.m_profile.GetConfiguration(), CString("Second"));
    EXPECT_EQ(dialog.m_list.GetItemCount(), 1);
    dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
}

// The main frame's side of the switch: it records the private messages it gets.
class RecordingFrame : public CWnd
{
  public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // These four messages stop here and are answered by the test; all others go to the window
        // class as usual.
        if (message == lw::kMsgSaveSettings || message == lw::kMsgCloseDown ||
            message == lw::kMsgStartupComplete || message == lw::kMsgFrameUpdate) {
            messages.push_back(message);
            // Saving and closing down can be refused by a 0 in the matching field. The other two
            // are always answered with 1.
            return message == lw::kMsgSaveSettings ? saveAnswer
                   : message == lw::kMsgCloseDown  ? closeAnswer
                                                   : 1;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<UINT> messages;
    LRESULT saveAnswer = 1;
    LRESULT closeAnswer = 1;
};

// Adds a main frame and a second profile to the dialog fixture. The frame stands in for the
// application and loads no devices, so these tests check which messages are sent and in what
// order.
class SwitchTest : public DialogTest
{
  protected:
    void SetUp() override
    {
        // Has to come first: it sets up the folders and the Rig profile that the copy below starts
        // from.
        DialogTest::SetUp();
        ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), "Main", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                   nullptr, nullptr));
        // The switch reaches the frame through the application object, so this pointer must be set
        // before a test runs. TearDown clears it before the window goes.
        app.m_pMainWnd = &frame;
        other = folders.shared + "Other.qzi";
        ::CopyFileA(CDevicesProfile::GetDefaultQziPath("Rig"), other.c_str(), FALSE);
        // The profile list shows the recent profiles too, so this entry puts Other into it, at row
        // 0 before the default.
        CDevicesProfile::AddToMRU("Rig", other.c_str());
    }
    void TearDown() override
    {
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        CDevicesProfile::ClearMRUList("Rig");
        DialogTest::TearDown();
    }
    // Runs the switch with the profile dialog answered by choosing row.
    void SwitchChoosing(int row)
    {
        // The handler has to be registered before the switch starts: DevicesSwitchProfile opens
        // the dialog itself and does not return until it is answered.
        lw::uitest::WhenShown("Select Startup Profile", [row](HWND window) {
            auto* dialog = dynamic_cast<CProfilesDialogs*>(CWnd::FromHandle(window));
            if (dialog) {
                dialog->SelectItem(row);
                dialog->SendMessage(WM_COMMAND, IDOK, 0);
            }
        });
        lw::DevicesSwitchProfile();
    }

    CWinApp app{"QzSwitch"};
    RecordingFrame frame;
    std::string other;
};

TEST_F(SwitchTest, CancelAfterApplyRestartsTheDevicesWithTheFileAsItWas)
{
    Boxes boxes(IDYES);
    const std::string before = Modules();
    // With 1 as argument the dialog also restarts the running devices through the frame when it
    // writes the file.
    CDevConfig dialog(1);
    ASSERT_TRUE(dialog.Create(IDD_CONFIGURE_DEVICES, nullptr));
    dialog.m_list.SetCheck(2, 1);
    dialog.OnCheckChanged(2);
    ASSERT_EQ(dialog.Apply(), 1);
    // No save question is sent here, in contrast to a change of profile, which begins with one.
    EXPECT_EQ(frame.messages,
              (std::vector<UINT>{lw::kMsgCloseDown, lw::kMsgStartupComplete, lw::kMsgFrameUpdate}));
    EXPECT_NE(Modules().find("MODULE1=Tool"), std::string::npos);
    // Cleared so that the second comparison holds the messages of Cancel alone.
    frame.messages.clear();
    dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(Modules(), before);
    // The devices had been restarted with the applied list, so restoring the file alone would
    // leave them running with the wrong modules.
    EXPECT_EQ(frame.messages,
              (std::vector<UINT>{lw::kMsgCloseDown, lw::kMsgStartupComplete, lw::kMsgFrameUpdate}));
}

TEST_F(SwitchTest, ARefusedCloseDownWritesNothing)
{
    Boxes boxes(IDYES);
    const std::string before = Modules();
    frame.closeAnswer = 0;
    CDevConfig dialog(1);
    ASSERT_TRUE(dialog.Create(IDD_CONFIGURE_DEVICES, nullptr));
    dialog.m_list.SetCheck(2, 1);
    dialog.OnCheckChanged(2);
    EXPECT_EQ(dialog.Apply(), 0);
    // The close-down is asked for before the file is touched, so a refusal leaves nothing to undo.
    EXPECT_EQ(Modules(), before);
    // The dialog stays open after the refusal, and the user can try again or cancel.
    EXPECT_TRUE(dialog.IsWindowVisible());
    dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
}

TEST_F(SwitchTest, ChoosingTheRunningProfileSendsNothing)
{
    // Other is in row 0 and the default in row 1, so the row is worked out from the path that is
    // now in use.
    const int running = PathCompare(g_DevicesProfile.GetOriginalPath(), other.c_str()) ? 0 : 1;
    SwitchChoosing(running);
    EXPECT_TRUE(frame.messages.empty());
}

TEST_F(SwitchTest, AnotherProfileRunsThroughTheFrameInOrder)
{
    SwitchChoosing(0);
    ASSERT_EQ(frame.messages.size(), 4u);
    // Saving comes first, while the old devices are still loaded. Only then are they closed down,
    // and the new profile is started before the frame is updated.
    EXPECT_EQ(frame.messages, (std::vector<UINT>{lw::kMsgSaveSettings, lw::kMsgCloseDown,
                                                 lw::kMsgStartupComplete, lw::kMsgFrameUpdate}));
    EXPECT_TRUE(PathCompare(g_DevicesProfile.GetOriginalPath(), other.c_str()));
}

TEST_F(SwitchTest, CancellingTheSaveKeepsTheProfile)
{
    frame.saveAnswer = 0;
    const CString before = g_DevicesProfile.GetOriginalPath();
    SwitchChoosing(0);
    // The 0 from the save ends the switch at once: no close-down follows, so the running devices
    // are not disturbed.
    EXPECT_EQ(frame.messages, std::vector<UINT>{lw::kMsgSaveSettings});
    EXPECT_EQ(g_DevicesProfile.GetOriginalPath(), before);
}

} // namespace
