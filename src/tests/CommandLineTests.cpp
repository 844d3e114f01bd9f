// The command line: the workbench's switches, the framework's switches and the file, in order.

#include "CommandLine.h"
#include "LumwiseApp.h"
#include "TempDir.h"
#include "mfc/winuser.h"
#include "win32/debug.h"
#include "win32/registry.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// One command line and what the parser must have stored after reading all of it.
struct Expected {
    std::vector<const char*> args;
    const char* profile;
    // TRUE while a "-c" still waits for its path, as when it is the last argument.
    BOOL expectProfile;
    BOOL reg;
    // -1 means that no processor switch was given, which differs from a switch without a usable
    // number, which gives 1.
    int processors;
    BOOL splash;
    BOOL dde;
    int shell;
    const char* file;
};

TEST(CommandLine, SwitchesAndFilesAsTheWorkbenchReadsThem)
{
    using C = CCommandLineInfo;
    // Case does not matter in the switches. A processor switch takes the number behind it, so
    // "-SMP4" gives 4 and "-s3" gives 3; no number, or one below 1 as in "-smp=-3", gives 1.
    // "-settings" is read as such a switch too. In "-C -n a.ids" the "n" is used up as the path,
    // so the splash stays on. "-regserver" sets only the workbench's own flag and leaves FileNew,
    // while "-Unregserver" becomes the framework's AppUnregister.
    const Expected cases[] = {
        {{}, "", FALSE, FALSE, -1, TRUE, FALSE, C::FileNew, ""},
        {{"a.ids"}, "", FALSE, FALSE, -1, TRUE, FALSE, C::FileOpen, "a.ids"},
        {{"-config", "rig.qzi"}, "rig.qzi", FALSE, FALSE, -1, TRUE, FALSE, C::FileNew, ""},
        // The parameter after "c" is the path whatever it is (a switch without its "-").
        {{"-C", "-n", "a.ids"}, "n", FALSE, FALSE, -1, TRUE, FALSE, C::FileOpen, "a.ids"},
        {{"-c"}, "", TRUE, FALSE, -1, TRUE, FALSE, C::FileNew, ""},
        {{"-Register"}, "", FALSE, TRUE, -1, TRUE, FALSE, C::FileNew, ""},
        {{"-regserver"}, "", FALSE, TRUE, -1, TRUE, FALSE, C::FileNew, ""},
        // "dde" never becomes the framework's DDE command.
        {{"-dde", "b.ids"}, "", FALSE, FALSE, -1, TRUE, TRUE, C::FileOpen, "b.ids"},
        {{"-smp=2"}, "", FALSE, FALSE, 2, TRUE, FALSE, C::FileNew, ""},
        {{"-SMP4"}, "", FALSE, FALSE, 4, TRUE, FALSE, C::FileNew, ""},
        {{"-smp"}, "", FALSE, FALSE, 1, TRUE, FALSE, C::FileNew, ""},
        {{"-smp=-3"}, "", FALSE, FALSE, 1, TRUE, FALSE, C::FileNew, ""},
        {{"-s3"}, "", FALSE, FALSE, 3, TRUE, FALSE, C::FileNew, ""},
        {{"-settings"}, "", FALSE, FALSE, 1, TRUE, FALSE, C::FileNew, ""},
        {{"-nosplash"}, "", FALSE, FALSE, -1, FALSE, FALSE, C::FileNew, ""},
        {{"-N", "x.ids"}, "", FALSE, FALSE, -1, FALSE, FALSE, C::FileOpen, "x.ids"},
        {{"-p", "x.ids"}, "", FALSE, FALSE, -1, TRUE, FALSE, C::FilePrint, "x.ids"},
        {{"-Unregserver"}, "", FALSE, FALSE, -1, TRUE, FALSE, C::AppUnregister, ""},
        // A leading "/" names a file here.
        {{"/data/cells.ids"}, "", FALSE, FALSE, -1, TRUE, FALSE, C::FileOpen, "/data/cells.ids"},
    };
    for (const Expected& c : cases) {
        // The first entry is the program's name, as in main, and is not read as a file.
        std::vector<char*> argv{const_cast<char*>("QzK7_2")};
        // Only for the failure text, to tell which row went wrong.
        std::string joined;
        for (const char* a : c.args) {
            argv.push_back(const_cast<char*>(a));
            joined += std::string(a) + " ";
        }
        // A new object for each row, so no flag carries over from the row before.
        CLumwiseCmdInfo info;
        ParseCommandLine(static_cast<int>(argv.size()), argv.data(), info);
        EXPECT_EQ(info.m_strProfilePath, c.profile) << joined;
        EXPECT_EQ(info.m_bExpectProfilePath, c.expectProfile) << joined;
        EXPECT_EQ(info.m_bRegister, c.reg) << joined;
        EXPECT_EQ(info.m_nProcessors, c.processors) << joined;
        EXPECT_EQ(info.m_bSplash, c.splash) << joined;
        EXPECT_EQ(info.m_bDde, c.dde) << joined;
        EXPECT_EQ(info.m_nShellCommand, c.shell) << joined;
        EXPECT_EQ(info.m_strFileName, c.file) << joined;
    }
}

TEST(StartupProfile, TheFirstUsableInTheFallBackOrder)
{
    // The usable list plays the part of the profiles that can be loaded; the order in it has no
    // effect on the choice.
    struct Case {
        const char* commandLine;
        bool newFile;
        std::vector<std::string> usable;
        const char* chosen;
    };
    // The order is the command line's profile, then K7, Viewer and Glance. K7 is passed over when
    // newFile is false: with K7 and Viewer both usable, the third row gives Viewer, where the
    // second gives K7. With nothing usable the result is empty.
    const Case cases[] = {
        {"rig.qzi", true, {"rig.qzi", "K7", "Viewer", "Glance"}, "rig.qzi"},
        {"rig.qzi", true, {"K7", "Viewer"}, "K7"},
        {"rig.qzi", false, {"K7", "Viewer"}, "Viewer"},
        {"", true, {"Viewer", "Glance"}, "Viewer"},
        {"", true, {"Glance"}, "Glance"},
        {"", false, {}, ""},
    };
    // The lambda below captures nothing, so it reaches the current row's list through this static
    // pointer, which is set anew before each call.
    static const std::vector<std::string>* s_usable = nullptr;
    for (const Case& c : cases) {
        s_usable = &c.usable;
        const CString chosen = ChooseStartupProfile(c.commandLine, c.newFile, [](const char* path) {
            for (const std::string& u : *s_usable) {
                // Compares the text, since u is a std::string.
                if (u == path)
                    return 1;
            }
            return 0;
        });
        EXPECT_EQ(chosen, c.chosen) << c.commandLine << " " << c.newFile;
    }
}

// Damaged settings files at start: one box names each damaged file and what was dropped; a sound
// file is not named; each damaged version stays beside its file.
TEST(StartupSettings, DamagedFilesAreToldInOneBoxAndKept)
{
    lw::test::TempDir dir;
    const std::string ini = dir.file("qzk7_2.ini"), profile = dir.file("Rig.qzi"), init = dir.file("Rig.ini"),
                      config = dir.file("Rig.qzc");
    // The last line, with its control characters and no "=", is the one that must be counted as
    // dropped; the sections before it are sound.
    lw::test::WriteFile(ini, "[ShowNotes]\nShow=0\n[ShowConfig]\nRig=0\n\x01\x02garbage\n");
    // The text stops in the middle of a key, without "=" or line end, like a file whose writing
    // was broken off. The profile also names the other two files.
    lw::test::WriteFile(profile, "[Configuration]\nName=Rig\nConfig=" + config + "\nInit=" + init +
                                     "\n[Windows]\nBarSt");
    // A sound file that the profile refers to: it must be neither named in the box nor copied.
    lw::test::WriteFile(init, "[Configuration]\nName=Rig\n[Modules]\n");
    lw::test::WriteFile(config, "[Modules]\n");
    // The colour settings of the program's own ini, read before the start.
    const std::string colors = dir.file("QzK7_2.ini");
    lw::test::WriteFile(colors, "[QzColor]\nHueOnly=0\n\x03\x04\n");
    // Collects the texts in place of real boxes and answers OK, so the call under test returns
    // without a user.
    struct Boxes {
        std::vector<std::string> texts;
        static int Take(HWND, const char* text, const char*, UINT, void* self)
        {
            static_cast<Boxes*>(self)->texts.push_back(text);
            return IDOK;
        }
    } boxes;
    lw::SetMessageBoxHandler(&Boxes::Take, &boxes);
    ReportDamagedSettings(profile.c_str(), ini.c_str(), false, colors.c_str());
    // The second call must stay silent; the count below checks that.
    ReportDamagedSettings(profile.c_str(), ini.c_str(), false, colors.c_str());
    // Taken out before the first ASSERT, which may leave the test early, so the handler never
    // points to a local object that is gone.
    lw::SetMessageBoxHandler(nullptr, nullptr);
    // An ASSERT and not an EXPECT, because the next line reads the first text.
    ASSERT_EQ(boxes.texts.size(), 1u) << "told once";
    const std::string& text = boxes.texts[0];
    EXPECT_NE(text.find("The settings file " + ini + " was damaged. 1 unreadable line was dropped"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("The settings file " + profile + " was damaged."), std::string::npos) << text;
    EXPECT_NE(text.find("cut short: \"BarSt\""), std::string::npos) << text;
    EXPECT_NE(text.find("The settings file " + colors + " was damaged. 1 unreadable line was dropped"),
              std::string::npos)
        << text;
    EXPECT_TRUE(std::filesystem::exists(colors + ".bad"));
    EXPECT_EQ(text.find(init), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::exists(ini + ".bad"));
    EXPECT_TRUE(std::filesystem::exists(profile + ".bad"));
    // No copy is made of a file that was not damaged.
    EXPECT_FALSE(std::filesystem::exists(init + ".bad"));
}

// The registry store's damaged file (the recent files and profiles live there) goes into the same
// box, with the copy the store keeps.
TEST(StartupSettings, ADamagedRegistryStoreIsToldInTheSameBox)
{
    lw::test::TempDir dir;
    const std::string ini = dir.file("qzk7_2.ini");
    lw::test::WriteFile(ini, "[ShowNotes]\nShow=0\n");
    const std::string store = lw::RegistryDirectory() + "/HKCU.txt";
    // The folder may not exist yet when no test has written to the store.
    std::filesystem::create_directories(lw::RegistryDirectory());
    // The store is shared with the other tests, so its content is remembered. If there was none, a
    // bare header line serves as the sound beginning.
    const bool had = std::filesystem::exists(store);
    const std::string before = had ? lw::test::ReadFile(store) : std::string("QzRegistry 1\n");
    // "0g" is not a hex number, so this value is the single unreadable line; the key line above it
    // is fine.
    lw::test::WriteFile(store, before + "[Software\\Varnok\\Damaged]\n\"Blob\"=hex:0g\n");
    // Makes the store read the file just written instead of keeping what it has in memory.
    lw::RegistryReloadForTest();
    lw::TakeRegistryDamageTexts();
    struct Boxes {
        std::vector<std::string> texts;
        static int Take(HWND, const char* text, const char*, UINT, void* self)
        {
            static_cast<Boxes*>(self)->texts.push_back(text);
            return IDOK;
        }
    } boxes;
    lw::SetMessageBoxHandler(&Boxes::Take, &boxes);
    // The ini is sound and the profile does not exist, so the one box can only come from the
    // store.
    ReportDamagedSettings(dir.file("none.qzi").c_str(), ini.c_str(), false);
    ReportDamagedSettings(dir.file("none.qzi").c_str(), ini.c_str(), false);
    lw::SetMessageBoxHandler(nullptr, nullptr);
    std::string kept;
    // The copy's name may go on after ".bad", so only the beginning is compared; rfind with
    // position 0 matches at the start alone.
    for (const auto& entry : std::filesystem::directory_iterator(lw::RegistryDirectory()))
        if (entry.path().filename().string().rfind("HKCU.txt.bad", 0) == 0)
            kept = entry.path().string();
    // The store as it was, for the tests that follow.
    if (had)
        lw::test::WriteFile(store, before);
    else
        std::filesystem::remove(store);
    // Memory must follow the restored file. All of this comes before the ASSERTs, so a failure
    // cannot leave the damaged store to later tests.
    lw::RegistryReloadForTest();
    ASSERT_EQ(boxes.texts.size(), 1u) << "told once";
    const std::string& text = boxes.texts[0];
    EXPECT_NE(text.find("The settings file " + store + " was damaged. 1 unreadable line was dropped"),
              std::string::npos)
        << text;
    ASSERT_FALSE(kept.empty());
    // The box must give the full path of the very copy found in the folder.
    EXPECT_NE(text.find("The damaged file is kept as " + kept + "."), std::string::npos) << text;
    // The store's folder outlasts this test, and a copy left there could be taken for a new one in
    // the next run.
    std::filesystem::remove(kept);
}

} // namespace

// The program's ini file: its name in lower case beside the program, whatever the case of its
// folder; an installed program's folder takes no files, so each user keeps his own.
TEST(StartupSettings, TheProgramIniLiesBesideTheProgramOrInTheUsersFolder)
{
    lw::test::TempDir dir;
    // Capitals and a space in the folder name show that only the file name is put in lower case.
    const std::string folder = dir.file("Program Files/Qz-K7");
    std::filesystem::create_directories(folder);
    EXPECT_STREQ(ProgramIniPath((folder + "/QzK7_2").c_str()), (folder + "/qzk7_2.ini").c_str());
    // The ".exe" is replaced, not kept in front of ".ini", so both program names lead to the same
    // file.
    EXPECT_STREQ(ProgramIniPath((folder + "/QzK7_2.exe").c_str()), (folder + "/qzk7_2.ini").c_str());
    // The test run has to set this variable; it names the folder for the user's settings.
    const char* user = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(user, nullptr);
    // No file can be created in /proc, even by root, so it serves as a folder that takes no files.
    EXPECT_STREQ(ProgramIniPath("/proc/QzK7_2"), (std::string(user) + "/Varnok/qzk7_2.ini").c_str());
}
