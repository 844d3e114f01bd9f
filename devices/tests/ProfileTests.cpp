// Start-up profiles: the fall-back order of a profile name, the keys' fall-backs, the life of the
// working copy and the recent-profiles lists.
#include "DevTestUtil.h"
#include "KillAt.h"
#include "VkPath.h"
#include "VkProfile.h"
#include "mfc/CWinApp.h"
#include "win32/file.h"
#include "win32/hooks.h"
#include "win32/profile.h"
#include "win32/registry.h"
#include "win32/thread.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using devtest::Boxes;
using devtest::Folders;
using lw::test::ReadFile;
using lw::test::WriteFile;

namespace
{

bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// A missing key and a key with an empty value both read as an empty string here, so the checks
// against "" below mean that no value was stored.
std::string Key(const char* section, const char* key, const std::string& file)
{
    return std::string(GetPrivateProfileStringA(section, key, "", file.c_str(), 256));
}

TEST(DevicesProfile, FallBackOrderOfAName)
{
    // The cases run from the most direct match to the last resort. The two for Rig differ in one
    // thing, whether Rig.ini exists: with it the result is 1 and a new Rig.qzi, without it 0 and
    // an empty path.
    struct Case {
        const char* what;
        const char* name; // "@" is replaced by the test's folder
        const char* sharedFiles;
        bool ini;          // prog/Rig.ini exists
        const char* found; // relative to the test's folder; null: 0 and nothing read
        const char* configuration;
    } cases[] = {
        {"an existing file is used as it is", "@/own/Mine.qzi", "", true, "own/Mine.qzi", "Mine"},
        {"a bare name finds its .qzi in the shared folder", "Lab", "Lab.qzi", true,
         "pf/Varnok/Shared/Profiles/Lab.qzi", "Lab"},
        {"a name that names a file there is used first", "Lab", "Lab Lab.qzi", true,
         "pf/Varnok/Shared/Profiles/Lab", "Lab"},
        {"a name with another extension gets .qzi", "Lab.txt", "Lab.qzi", true,
         "pf/Varnok/Shared/Profiles/Lab.qzi", "Lab"},
        {"else the initial-settings file beside the program makes the default profile", "Rig", "", true,
         "pf/Varnok/Shared/Profiles/Rig.qzi", "Rig"},
        {"else nothing", "Rig", "", false, nullptr, ""},
    };
    // Every case gets its own folder tree, so a profile made or found in one case can't satisfy
    // the look-up of the next.
    for (const Case& c : cases) {
        Folders folders;
        const std::string root = folders.dir.path() + "/";
        std::filesystem::create_directories(folders.shared);
        std::filesystem::create_directories(root + "own");
        WriteFile(root + "own/Mine.qzi", "[Configuration]\nName=Rig\n");
        std::string files = c.sharedFiles;
        // Splits the list at blanks. The start stays 0 because the part already used is cut off
        // the front, so the position of the blank is also the length of the name: "Lab Lab.qzi"
        // gives "Lab", then "Lab.qzi". Without a blank, npos takes the rest and empties the list,
        // which ends the loop.
        for (size_t at = 0; !files.empty();) {
            size_t blank = files.find(' ');
            std::string file = files.substr(at, blank);
            WriteFile(folders.shared + file, "[Configuration]\nName=Rig\n");
            files = blank == std::string::npos ? "" : files.substr(blank + 1);
        }
        // The .qzc file is there in every case, also in the last one, which shows that it alone is
        // not enough to make a default profile.
        WriteFile(folders.program + "Rig.qzc", "[Modules]\n");
        if (c.ini)
            WriteFile(folders.program + "Rig.ini", "[Modules]\nDEVICE1=Cam,devtestplugin\n");

        std::string name = c.name;
        if (name[0] == '@')
            name = folders.dir.path() + name.substr(1);
        CDevicesProfile profile;
        int result = profile.SetQziPath(name.c_str());
        if (!c.found) {
            EXPECT_EQ(result, 0) << c.what;
            EXPECT_TRUE(profile.GetQziPath().IsEmpty()) << c.what;
            continue;
        }
        EXPECT_EQ(result, 1) << c.what;
        EXPECT_EQ(std::string(profile.GetQziPath()), root + c.found) << c.what;
        // The configuration comes from the Name key in the file and not from the file's name:
        // Lab.qzi and Mine.qzi both answer Rig.
        EXPECT_EQ(profile.GetConfiguration(), "Rig") << c.what;
    }
}

TEST(DevicesProfile, TheDefaultProfileIsMadeFromTheInitialSettings)
{
    Folders folders;
    WriteFile(folders.program + "Rig.qzc", "[Modules]\n");
    // No [Configuration] section is written here, so the Name read back from this file below must
    // have been added while the profile was resolved.
    WriteFile(folders.program + "Rig.ini", "[Modules]\nDEVICE1=Cam,devtestplugin\n[View]\nFreeze=1\n");
    CDevicesProfile profile;
    ASSERT_EQ(profile.SetQziPath("Rig"), 1);
    EXPECT_EQ(Key("Configuration", "Name", folders.program + "Rig.ini"), "Rig");
    EXPECT_EQ(Key("View", "Freeze", folders.shared + "Rig.qzi"), "1");
    EXPECT_EQ(Key("Modules", "DEVICE1", folders.shared + "Rig.qzi"), "Cam,devtestplugin");
    EXPECT_EQ(profile.GetProfile(), "Rig");
    EXPECT_EQ(CDevicesProfile::GetDefaultQziPath("Rig"), CString(folders.shared.c_str()) + "Rig.qzi");
    // Whatever follows the last dot counts as an extension and is replaced, even in a name that
    // merely looks like a version: "v1.5" becomes "v1.qzi", not "v1.5.qzi".
    EXPECT_EQ(CDevicesProfile::GetDefaultQziPath("v1.5"), CString(folders.shared.c_str()) + "v1.qzi");
}

TEST(DevicesProfile, KeysFallBackInOrder)
{
    // With Name=Rig the three paths are built from Rig. Without a Name they are built from the
    // profile's own file name, P, and the bitmap comes from the .qzc file. In the last case the
    // profile's own keys win over both, and their extensions are replaced: sub/other.cfg gives
    // sub/other.qzc and logo.png gives logo.bmp.
    struct Case {
        const char* profileKeys;
        const char* qzcKeys;
        const char* qzc;
        const char* ini;
        const char* bitmap;
    } cases[] = {
        {"Name=Rig", "", "Rig.qzc", "Rig.ini", "Rig.bmp"},
        {"", "Bitmap=factory", "P.qzc", "P.ini", "factory.bmp"},
        {"Name=Rig\nConfig=sub/other.cfg\nInit=../up.txt\nBitmap=logo.png", "Bitmap=factory", "sub/other.qzc",
         "../up.ini", "logo.bmp"},
    };
    for (const Case& c : cases) {
        Folders folders;
        std::filesystem::create_directories(folders.shared);
        WriteFile(folders.shared + "P.qzi", std::string("[Configuration]\n") + c.profileKeys + "\n");
        CDevicesProfile profile;
        profile.SetQziPath("P");
        CString qzc, ini;
        // The expected paths go through the same helper as relative ones must, since "../up.ini"
        // leaves the program folder and plain joining would not give a comparable path.
        PathMakeAbsolute(qzc, folders.program.c_str(), c.qzc);
        PathMakeAbsolute(ini, folders.program.c_str(), c.ini);
        EXPECT_EQ(profile.GetQzcPath(), qzc) << c.profileKeys;
        EXPECT_EQ(profile.GetIniPath(), ini) << c.profileKeys;
        // The .qzc file is written after the profile was set, at the path the profile itself
        // answered. GetBmpPath must therefore look into the file when it is called; a value
        // remembered from SetQziPath would miss Bitmap=factory.
        WriteFile(std::string(profile.GetQzcPath()), std::string("[Configuration]\n") + c.qzcKeys + "\n");
        EXPECT_EQ(profile.GetBmpPath(), CString(folders.program.c_str()) + c.bitmap) << c.profileKeys;
        // Without its files the profile is not valid, unless it is the Glance configuration.
        EXPECT_EQ(profile.CheckQziPath(), 0);
    }
    Folders folders;
    std::filesystem::create_directories(folders.shared);
    WriteFile(folders.shared + "G.qzi", "[Configuration]\nName=glance\n");
    CDevicesProfile glance;
    EXPECT_EQ(glance.SetQziPath("G"), 1);
    // The name in the file is in lower case and the one asked for in upper case, so the comparison
    // must ignore case.
    EXPECT_EQ(glance.CompareConfiguration("GLANCE"), 1);
}

// Gives each test a Rig configuration with one device and the path of its profile. The tests then
// open that profile through the caching classes and look at two files: the original, which must
// change only on a save, and the working copy beside it.
class WorkingCopyTest : public ::testing::Test
{
  protected:
    // The plain profile class is used to find the path because it makes no working copy; the tests
    // that count copies rely on starting from none.
    void SetUp() override
    {
        folders.WriteConfiguration("Rig", "DEVICE1=Cam,devtestplugin\n", "[Devices]\nEnforceRules=1\n");
        CDevicesProfile resolve;
        ASSERT_TRUE(resolve.SetQziPath("Rig"));
        original = std::string(resolve.GetQziPath());
    }
    // The hooks are shared by the whole process. Left in place, the dialog of one test would
    // answer in the next, and the test that needs the dialog to be absent would depend on the
    // order of the tests.
    void TearDown() override { lw::SetDevicesProfileHooks({}); }

    // Matches by the ".~" prefix alone, whatever the extension, so a copy renamed to .kept is
    // still listed. The order of a directory listing is not defined, so callers compare a list of
    // at most one path or just the count.
    std::vector<std::string> Copies() const
    {
        std::vector<std::string> copies;
        for (const auto& item : std::filesystem::directory_iterator(folders.shared))
            if (item.path().filename().string().rfind(".~", 0) == 0)
                copies.push_back(item.path().string());
        return copies;
    }

    Folders folders;
    std::string original;
};

TEST_F(WorkingCopyTest, MadeUsedAsTheApplicationProfileAndSavedBack)
{
    CWinApp app("QzProfileTest");
    // Static, so that the lambda reaches it without a capture. A static keeps its value when the
    // test is repeated in one process, hence the reset on the next line.
    static int asked = 0;
    asked = 0;
    lw::DevicesProfileHooks hooks;
    hooks.saveProfileDialog = [](const char*, CString& answer, CString&) {
        ++asked;
        answer = "save";
        return TRUE;
    };
    lw::SetDevicesProfileHooks(hooks);
    {
        CGlobalDevicesProfile profile;
        ASSERT_EQ(profile.SetQziPath("Rig", 1), 1);
        std::string copy = std::string(profile.GetTempPathA());
        ASSERT_EQ(Copies(), std::vector<std::string>{copy});
        EXPECT_EQ(copy.rfind(folders.shared + ".~Rig_", 0), 0u) << copy;
        EXPECT_EQ(std::string(profile.GetQziPath()), copy);
        EXPECT_EQ(std::string(profile.GetOriginalPath()), original);
        EXPECT_EQ(profile.GetOriginalProfile(), "Rig.qzi");
        EXPECT_EQ(profile.GetProfile(), "Rig");
        // The stamp of the running process is what lets a later clean-up tell a copy in use from
        // one whose program has ended.
        EXPECT_EQ(Key("Configuration", "Process", copy), std::to_string(::GetCurrentProcessId()));
        EXPECT_STREQ(app.m_pszProfileName, copy.c_str());
        EXPECT_STREQ(app.m_pszAppName, "Qz-K7");
        // The recent list gets the path the user knows. The working copy's path would be useless
        // there, as that file is gone after the run.
        EXPECT_EQ(CDevicesProfile::GetFirstMRU("Rig"), CString(original.c_str()));

        // The application's settings live in the copy.
        EXPECT_EQ(app.GetProfileInt("Devices", "EnforceRules", 0), 1u);
        app.WriteProfileString("View", "Freeze", "1");
        EXPECT_EQ(Key("View", "Freeze", copy), "1");
        EXPECT_EQ(Key("View", "Freeze", original), "");

        // PrepareSave asks and stores the answer; the original is written by DoSave. The two must
        // be called in this order, and Clear comes last because it removes the copy that DoSave
        // reads.
        ASSERT_EQ(profile.PrepareSave(false), 1);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(profile.GetSaveAnswer(), "save");
        profile.DoSave();
        EXPECT_EQ(Key("View", "Freeze", original), "1");
        profile.Clear();
        EXPECT_FALSE(Exists(copy));
    }
    EXPECT_TRUE(Copies().empty());
}

// The copy back is a safe save: a full disk leaves the profile as it was and keeps the working
// copy with the run's settings; a kill at any point leaves the old profile or the new one, whole.
TEST_F(WorkingCopyTest, AFullDiskOrAKillLosesNeitherTheProfileNorTheRun)
{
    const std::string before = ReadFile(original);
    CCachedDevicesProfile profile;
    ASSERT_EQ(profile.SetQziPath(original.c_str()), 1);
    const std::string copy = std::string(profile.GetTempPathA());
    // Long enough to make the copy larger than the 4096 byte limit and than the last kill point,
    // 15000, so that every interruption below falls in the middle of writing.
    const std::string notes(20000, 'n');
    WritePrivateProfileStringA("View", "Notes", notes.c_str(), copy.c_str());
    const std::string after = ReadFile(copy);
    lw::DevicesProfileHooks hooks;
    hooks.saveProfileDialog = [](const char*, CString& answer, CString&) {
        answer = "save";
        return TRUE;
    };
    lw::SetDevicesProfileHooks(hooks);
    ASSERT_EQ(profile.PrepareSave(false), 1);
    ASSERT_EQ(profile.GetSaveAnswer(), "save");

    struct rlimit limit {
    };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    {
        Boxes boxes(IDOK);
        struct rlimit small = limit;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again afterwards without special rights.
        small.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        profile.DoSave();
        // The limit holds for every file this process writes, so it is lifted at once, before the
        // checks and the test's own files need to write.
        setrlimit(RLIMIT_FSIZE, &limit);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find("Failed to save the changes to the startup profile " + original),
                  std::string::npos)
            << boxes.texts[0];
    }
    EXPECT_EQ(ReadFile(original), before);
    // This flag decides what Clear does next: after a failed save it renames the copy instead of
    // deleting it, since the copy is then the one place that holds the run's settings.
    EXPECT_TRUE(profile.KeepsUnsavedCopy());
    profile.Clear();
    // Drops the four characters of ".qzi" and adds ".kept", so the name before the extension stays
    // that of the working copy.
    const std::string kept = copy.substr(0, copy.size() - 4) + ".kept";
    ASSERT_TRUE(Exists(kept)) << "the working copy holds the run's settings";
    EXPECT_EQ(ReadFile(kept), after);
    EXPECT_EQ(Copies(), std::vector<std::string>{kept});
    ::DeleteFileA(kept.c_str());

    // Each round starts again from the old profile with a fresh copy. The points run from the
    // first byte to 15000 of more than 20000, so the new content is never complete when the
    // process dies and the old profile must still be whole.
    for (uint64_t bytes : {0, 10, 4096, 15000}) {
        WriteFile(original, before);
        CCachedDevicesProfile killed;
        ASSERT_EQ(killed.SetQziPath(original.c_str()), 1);
        WritePrivateProfileStringA("View", "Notes", notes.c_str(), killed.GetTempPathA());
        ASSERT_EQ(killed.PrepareSave(false), 1);
        EXPECT_TRUE(
            lw::test::RunKilledAt(lw::test::KillPoint::WhenAFileGrowsPast(bytes), [&] { killed.DoSave(); }));
        EXPECT_EQ(ReadFile(original), before) << "killed past " << bytes << " bytes";
    }
}

// A run whose copy back failed keeps its settings past its end: the next start's clean-up of
// abandoned copies leaves them, and the next run of the profile asks whether it goes on from them
// (then the end of that run offers them for saving) or discards them.
TEST_F(WorkingCopyTest, SettingsKeptAfterAFailedCopyBackAreOfferedAtTheNextRun)
{
    lw::DevicesProfileHooks hooks;
    static int asked = 0;
    hooks.saveProfileDialog = [](const char*, CString& answer, CString&) {
        ++asked;
        answer = "save";
        return TRUE;
    };
    lw::SetDevicesProfileHooks(hooks);
    const std::string before = ReadFile(original);
    const std::string notes(20000, 'n');
    for (int answer : {IDYES, IDNO}) {
        WriteFile(original, before);
        // A run whose copy back finds the disk full, and which then ends.
        const pid_t run = fork();
        // The failing run gets a process of its own: its copy is then stamped with a process that
        // has ended, as after a real run, and the lowered file limit ends with it. It leaves
        // through _exit, which skips destructors and the test framework's exit work, so Clear is
        // called by hand. Exit code 2 means the profile didn't open, 3 that Clear left the copy
        // marked as unsaved.
        if (run == 0) {
            Boxes boxes(IDOK);
            CCachedDevicesProfile profile;
            if (profile.SetQziPath(original.c_str()) != 1)
                _exit(2);
            WritePrivateProfileStringA("View", "Notes", notes.c_str(), profile.GetTempPathA());
            profile.PrepareSave(false);
            struct rlimit small {
            };
            getrlimit(RLIMIT_FSIZE, &small);
            small.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &small);
            profile.DoSave();
            profile.Clear();
            _exit(profile.KeepsUnsavedCopy() ? 3 : 0);
        }
        int status = 0;
        waitpid(run, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ASSERT_EQ(ReadFile(original), before);

        // Stands for the next start. The owner of the kept file has ended, which would be reason
        // enough to delete an ordinary copy, yet this one must stay.
        CCachedDevicesProfile::DeleteAbandonedCopies(folders.shared.c_str());
        ASSERT_EQ(Copies().size(), 1u) << "the kept settings survive the start";
        const std::string kept = Copies()[0];
        // Must exist before SetQziPath, because the question about the kept settings is asked
        // inside that call and this object answers it.
        Boxes boxes(answer);
        CCachedDevicesProfile next;
        ASSERT_EQ(next.SetQziPath(original.c_str()), 1);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find(original), std::string::npos) << boxes.texts[0];
        EXPECT_NE(boxes.texts[0].find(kept), std::string::npos) << boxes.texts[0];
        // The kept file goes with either answer: after yes its settings are in the new working
        // copy, after no they are discarded. If it stayed, the same question would come back at
        // every start.
        EXPECT_FALSE(Exists(kept));
        EXPECT_EQ(Copies(), std::vector<std::string>{std::string(next.GetTempPathA())});
        EXPECT_EQ(Key("View", "Notes", std::string(next.GetTempPathA())).rfind("nnnn", 0) == 0,
                  answer == IDYES);
        // Settings taken over from the kept file must not bring the old process id along, or the
        // clean-up would take the running copy for an abandoned one.
        EXPECT_EQ(Key("Configuration", "Process", std::string(next.GetTempPathA())),
                  std::to_string(::GetCurrentProcessId()));
        // Marking the present state as unchanged would normally silence the save question.
        // Settings taken over from a failed save were never stored in the profile, so after IDYES
        // the question must still come; after IDNO nothing differs and it must not.
        next.MarkUnchanged();
        asked = 0;
        ASSERT_EQ(next.PrepareSave(false), 1);
        EXPECT_EQ(asked, answer == IDYES ? 1 : 0);
        next.Clear();
    }
}

TEST_F(WorkingCopyTest, UnchangedCopiesAreNotOfferedAndDiscardedCopiesLeaveTheProfile)
{
    static int asked = 0;
    asked = 0;
    lw::DevicesProfileHooks hooks;
    hooks.saveProfileDialog = [](const char*, CString& answer, CString&) {
        ++asked;
        answer = "save_no";
        return TRUE;
    };
    lw::SetDevicesProfileHooks(hooks);
    CCachedDevicesProfile profile;
    ASSERT_EQ(profile.SetQziPath(original.c_str()), 1);
    std::string copy = std::string(profile.GetTempPathA());
    // Differences in the process id, the module lines and the history dates do not count.
    WritePrivateProfileStringA("Modules", "MODULE1", "Tool,devtestplugin", copy.c_str());
    WritePrivateProfileStringA("Devices", "history\tdate\t5", "123", copy.c_str());
    WritePrivateProfileStringA("Devices", "history\tdateGMT\t5", "123", copy.c_str());
    // With nothing to save the answer is set to save_no without asking, so a DoSave that follows
    // has a defined answer and leaves the original alone.
    ASSERT_EQ(profile.PrepareSave(false), 1);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(profile.GetSaveAnswer(), "save_no");

    WritePrivateProfileStringA("View", "Freeze", "1", copy.c_str());
    ASSERT_EQ(profile.PrepareSave(false), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(profile.GetSaveAnswer(), "save_no");
    profile.DoSave();
    EXPECT_EQ(Key("View", "Freeze", original), "");

    // The working copy still differs from the original here, yet the count stays at 1: passing
    // true goes on without the question.
    EXPECT_EQ(profile.PrepareSave(true), 1);
    EXPECT_EQ(asked, 1);
}

// What the program writes at its start is no change of the user's: only a later change asks.
TEST_F(WorkingCopyTest, OnlyAChangeAfterTheMarkIsOffered)
{
    static int asked = 0;
    asked = 0;
    lw::DevicesProfileHooks hooks;
    hooks.saveProfileDialog = [](const char*, CString& answer, CString&) {
        ++asked;
        answer = "save";
        return TRUE;
    };
    lw::SetDevicesProfileHooks(hooks);
    CCachedDevicesProfile profile;
    ASSERT_EQ(profile.SetQziPath(original.c_str()), 1);
    WritePrivateProfileStringA("Windows", "MainWndPos", "1,1,0,0,640,480", profile.GetTempPathA());
    profile.MarkUnchanged();
    // Writes the same value again after the mark. The check compares contents and does not count
    // writes, so this is no change.
    WritePrivateProfileStringA("Windows", "MainWndPos", "1,1,0,0,640,480", profile.GetTempPathA());
    ASSERT_EQ(profile.PrepareSave(false), 1);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(profile.GetSaveAnswer(), "save_no");

    WritePrivateProfileStringA("Keys", "112", "F1;Window.Main", profile.GetTempPathA());
    ASSERT_EQ(profile.PrepareSave(false), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(profile.GetSaveAnswer(), "save");
}

TEST_F(WorkingCopyTest, WithoutTheDialogTheSettingsQuestionDecides)
{
    CCachedDevicesProfile profile;
    ASSERT_EQ(profile.SetQziPath(original.c_str()), 1);
    WritePrivateProfileStringA("View", "Freeze", "1", profile.GetTempPathA());
    // The count of reports runs on through the process, so it is read first and compared as a
    // difference: two calls of PrepareSave without a hook must add exactly two.
    unsigned reported = lw::MissingHookReports("DevicesProfileHooks::saveProfileDialog");
    g_bSaveAllChangedSettings = 0;
    {
        // Each answer has its own block, so the second object sees just its own question. The
        // second PrepareSave asks again, which shows that a cancel is not remembered as an answer.
        Boxes cancel(IDCANCEL);
        EXPECT_EQ(profile.PrepareSave(false), 0) << "a cancel cancels the close";
    }
    {
        Boxes yes(IDYES);
        EXPECT_EQ(profile.PrepareSave(false), 1);
        EXPECT_EQ(profile.GetSaveAnswer(), "save");
        ASSERT_EQ(yes.texts.size(), 1u);
        EXPECT_NE(yes.texts[0].find("Rig.qzi"), std::string::npos);
    }
    EXPECT_EQ(lw::MissingHookReports("DevicesProfileHooks::saveProfileDialog"), reported + 2);
}

TEST_F(WorkingCopyTest, ASecondCopyOfTheSameProfileGetsAName)
{
    CCachedDevicesProfile first, second;
    ASSERT_EQ(first.SetQziPath("Rig"), 1);
    ASSERT_EQ(second.SetQziPath("Rig"), 1);
    // Both copies belong to the same profile and the same process, so neither the profile's name
    // nor the process id is enough to keep the file names apart.
    EXPECT_NE(first.GetTempPathA(), second.GetTempPathA());
    EXPECT_EQ(Copies().size(), 2u);
    // A path without a valid profile leaves the running copy alone.
    EXPECT_EQ(second.SetQziPath("Nothing"), 0);
    EXPECT_TRUE(Exists(std::string(second.GetTempPathA())));
}

TEST_F(WorkingCopyTest, ModuleLinesFollowTheInitialSettings)
{
    // Makes the profile disagree with the device line given in SetUp. Opening it must correct the
    // original as well as the copy, without any save.
    WritePrivateProfileStringA("Modules", "DEVICE1", "Old,devtestplugin", original.c_str());
    CCachedDevicesProfile profile;
    ASSERT_EQ(profile.SetQziPath("Rig"), 1);
    EXPECT_EQ(Key("Modules", "DEVICE1", original), "Cam,devtestplugin");
    EXPECT_EQ(Key("Modules", "DEVICE1", std::string(profile.GetTempPathA())), "Cam,devtestplugin");
}

TEST_F(WorkingCopyTest, AbandonedCopiesAreCleaned)
{
    CCachedDevicesProfile running;
    ASSERT_EQ(running.SetQziPath("Rig"), 1);
    WriteFile(folders.shared + ".~Rig_1.qzi", "[Configuration]\nName=Rig\nProcess=0\n");
    // A process id no process can have.
    WriteFile(folders.shared + ".~Rig_2.qzi", "[Configuration]\nName=Rig\nProcess=2147483000\n");
    WriteFile(folders.shared + "Other.qzi", "[Configuration]\nName=Rig\n");
    // Files of that name that this program did not make: no process stamp, or not a number.
    WriteFile(folders.shared + ".~Notes_3.qzi", "[Configuration]\nName=Rig\n");
    WriteFile(folders.shared + ".~Notes_4.qzi", "[Configuration]\nProcess=abc\n");
    // The two counted are .~Rig_1, whose process is 0, and .~Rig_2, whose process does not run.
    // The copy of the running profile carries a live process id and Other.qzi lacks the prefix, so
    // both stay.
    EXPECT_EQ(CCachedDevicesProfile::DeleteAbandonedCopies(folders.shared.c_str()), 2);
    EXPECT_TRUE(Exists(folders.shared + "Other.qzi"));
    EXPECT_TRUE(Exists(folders.shared + ".~Notes_3.qzi"));
    EXPECT_TRUE(Exists(folders.shared + ".~Notes_4.qzi"));
    ::DeleteFileA((folders.shared + ".~Notes_3.qzi").c_str());
    ::DeleteFileA((folders.shared + ".~Notes_4.qzi").c_str());
    EXPECT_EQ(Copies(), std::vector<std::string>{std::string(running.GetTempPathA())});
}

// The copy's name carries its process, so a copy killed before its stamp was written goes too.
TEST_F(WorkingCopyTest, ACopyNamedAfterAnEndedProcessIsCleaned)
{
    CCachedDevicesProfile running;
    ASSERT_EQ(running.SetQziPath("Rig"), 1);
    const std::string own = std::to_string(::GetCurrentProcessId());
    EXPECT_NE(std::string(running.GetTempPathA()).find("/.~Rig_p" + own + "_"), std::string::npos)
        << running.GetTempPathA();
    // A child that ends at once gives a process id that was real and is no longer in use. The
    // waitpid below is needed for that, as an ended child keeps its id until its parent has
    // collected it.
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    int status = 0;
    waitpid(ended, &status, 0);
    const std::string dead = std::to_string(ended);
    WriteFile(folders.shared + ".~Rig_p" + dead + "_1A.qzi", "[Configuration]\nName=Rig\n");
    // The profile's own name may contain underscores, so the process part can't be found by
    // cutting at the first one. The file is empty, so its name is the only evidence.
    WriteFile(folders.shared + ".~My_Rig_p" + dead + "_1B.qzi", "");
    // The stamps disagree, or the name is not quite the program's: left alone.
    WriteFile(folders.shared + ".~Rig_p" + dead + "_2A.qzi", "[Configuration]\nProcess=" + own + "\n");
    WriteFile(folders.shared + ".~Rig_p" + dead + "_xy.qzi", "");
    WriteFile(folders.shared + ".~Rig_p_2C.qzi", "");
    EXPECT_EQ(CCachedDevicesProfile::DeleteAbandonedCopies(folders.shared.c_str()), 2);
    EXPECT_FALSE(Exists(folders.shared + ".~Rig_p" + dead + "_1A.qzi"));
    EXPECT_FALSE(Exists(folders.shared + ".~My_Rig_p" + dead + "_1B.qzi"));
    EXPECT_TRUE(Exists(folders.shared + ".~Rig_p" + dead + "_2A.qzi"));
    EXPECT_TRUE(Exists(folders.shared + ".~Rig_p" + dead + "_xy.qzi"));
    EXPECT_TRUE(Exists(folders.shared + ".~Rig_p_2C.qzi"));
    EXPECT_TRUE(Exists(std::string(running.GetTempPathA())));
}

TEST_F(WorkingCopyTest, SaveAsRefusesAnotherConfigurationsDefaultProfile)
{
    folders.WriteConfiguration("Other", "");
    CString message, path = CString(folders.shared.c_str()) + "Other.qzi";
    EXPECT_EQ(CCachedDevicesProfile::VerifySaveAsName(path, message), 0);
    EXPECT_EQ(message,
              "This file can not be replaced because it is the default profile for the Other configuration.");
    CString own = CString(folders.dir.path().c_str()) + "/Mine.qzi";
    EXPECT_EQ(CCachedDevicesProfile::VerifySaveAsName(own, message), 1);

    // A new name: the working copy goes into the new file, which becomes the user's file.
    CWinApp app("QzProfileSaveAs");
    CGlobalDevicesProfile profile;
    ASSERT_EQ(profile.SetQziPath("Rig"), 1);
    app.WriteProfileString("View", "Freeze", "1");
    Boxes boxes;
    ASSERT_EQ(profile.SaveAs(own), 1);
    EXPECT_EQ(std::string(profile.GetOriginalPath()), std::string(own));
    EXPECT_EQ(Key("View", "Freeze", std::string(own)), "1");
    // Save As moves the run to the new file. The change is stored there, and the profile that was
    // open before keeps its old content.
    EXPECT_EQ(Key("View", "Freeze", original), "");
    EXPECT_EQ(CDevicesProfile::GetFirstMRU("Rig"), own);
    // Without a file dialog the new name is not asked.
    EXPECT_EQ(profile.SaveAs(nullptr), 0);
}

TEST(DevicesProfileMru, MostRecentFirstTenKeptDefaultValueSurvives)
{
    lw::test::TempDir dir;
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Varnok\\Qz2000\\Default\\Profiles\\Lab", &key),
              ERROR_SUCCESS);
    ::RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
    ::RegCloseKey(key);
    // Eleven paths go into a list of ten, so p1 drops out and p11 to p2 remain.
    for (int i = 1; i <= 11; ++i)
        CDevicesProfile::AddToMRU("Lab", (dir.path() + "/p" + std::to_string(i) + ".qzi").c_str());
    // Adding a path that is already listed moves it to the front instead of repeating it: the
    // order becomes p5, p11, p10 and so on down to p2, and the count stays ten.
    CDevicesProfile::AddToMRU("Lab", (dir.path() + "/p5.qzi").c_str());
    CStringArray all;
    ASSERT_EQ(CDevicesProfile::GetAllMRU("Lab", all), 10);
    EXPECT_EQ(std::string(all[0]), dir.path() + "/p5.qzi");
    EXPECT_EQ(std::string(all[1]), dir.path() + "/p11.qzi");
    EXPECT_EQ(std::string(all[9]), dir.path() + "/p2.qzi") << "the oldest went";
    CString value;
    // Reads the key's default value, set before the first path was added. Adding, moving and
    // dropping entries must leave it untouched.
    EXPECT_EQ(VkRegQueryString(HKEY_CURRENT_USER, "Software\\Varnok\\Qz2000\\Default\\Profiles\\Lab", value),
              0);
    EXPECT_EQ(value, "1");

    CDevicesProfile::ClearMRUList("Lab");
    EXPECT_EQ(CDevicesProfile::GetAllMRU("Lab", all), 0);
    EXPECT_EQ(CDevicesProfile::GetFirstMRU("Lab"), "");
}

} // namespace
