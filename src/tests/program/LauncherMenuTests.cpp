// The launcher module in the running program, loaded as the device framework loads a module: its
// "Launcher" menu in the main frame, the settings dialog from that menu, and an item started from
// its entry with the active image handed over as one argument, never through a shell.

#include "Program.h"

#include "DevList.h"
#include "LumwiseDoc.h"
#include "TempDir.h"

#include "win32/module.h"
#include "win32/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr const char* kItemsKey = "Software\\Varnok\\Qz2000\\Default\\Launcher";

using ModuleProcFn = UINT_PTR (*)(UINT code, UINT_PTR id, LONG_PTR, LONG_PTR);

void PutText(HKEY key, const char* name, const std::string& value)
{
    ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
}

void PutNumber(HKEY key, const char* name, DWORD value)
{
    ::RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(LauncherMenu, AnItemStartsItsProgramWithTheActiveImageAsOneArgumentAndTheSettingsOpen)
{
    ASSERT_NE(qz::prog::SampleDocument(), nullptr);
    ASSERT_TRUE(qz::prog::Activate(qz::prog::SampleDocument()));
    lw::test::TempDir folder;
    const std::string out = folder.file("arguments.txt");
    ::setenv("LAUNCH_PROBE_OUT", out.c_str(), 1);
    // One stored item, as the settings dialog writes it; its arguments hold what a shell would act on.
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, kItemsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr),
              ERROR_SUCCESS);
    PutNumber(key, "EntryCount", 1);
    PutText(key, "Title_0", "Probe");
    PutText(key, "Application_0", lw::GetProgramFolder() + "qz_launch_probe");
    PutText(key, "WorkingFolder_0", folder.path());
    PutText(key, "Arguments_0", "-x \"$P\" ; touch " + folder.file("shell-ran") + " $(id)");
    PutText(key, "FileFormat_0", ".ids");
    PutNumber(key, "ShareFile_0", 0);
    ::RegCloseKey(key);

    HMODULE library = ::LoadLibraryA(lw::DevicesPluginPath("QzLauncher"));
    ASSERT_NE(library, nullptr);
    auto proc = reinterpret_cast<ModuleProcFn>(::GetProcAddress(library, "ModuleProc"));
    ASSERT_NE(proc, nullptr);
    const UINT_PTR id = proc(0, 0, 0, 0);
    ASSERT_NE(id, static_cast<UINT_PTR>(-1));
    ASSERT_NE(id, 0u);

    qz::prog::MenuEntry settings, item;
    EXPECT_TRUE(qz::prog::FindMenuEntry("&Launcher| &Settings", &settings));
    ASSERT_TRUE(qz::prog::FindMenuEntry("&Launcher| &1 Probe", &item));
    EXPECT_TRUE(item.enabled) << "an image is open";

    qz::prog::Choose(item.id);
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return Lines(out).size() == 7; }));
    const std::vector<std::string> args = Lines(out);
    ASSERT_EQ(args.size(), 7u);
    EXPECT_EQ(args[0], "6");
    EXPECT_EQ(args[1], "2:-x");
    const std::string image = args[2].substr(args[2].find(':') + 1);
    EXPECT_EQ(std::filesystem::path(image).extension(), ".ids");
    EXPECT_TRUE(std::filesystem::exists(image)) << image;
    EXPECT_EQ(args[3], "1:;");
    EXPECT_EQ(args[6], "5:$(id)");
    EXPECT_FALSE(std::filesystem::exists(folder.file("shell-ran")));

    // The settings dialog comes from its entry; Cancel keeps the item.
    bool shown = false;
    qz::prog::WhenModal("Launcher Settings", [&](HWND dialog) {
        shown = ::SendDlgItemMessageA(dialog, 3008, LB_GETCOUNT, 0, 0) == 1;
        ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    qz::prog::Choose(settings.id);
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return shown; }, 5000)) << "no settings dialog with the item";
    qz::prog::ForgetWhenModal("Launcher Settings");
    EXPECT_TRUE(qz::prog::FindMenuEntry("&Launcher| &1 Probe", nullptr));

    // The module goes as the framework ends it: its entries leave the menu, its image file is deleted.
    proc(1, id, 0, 0);
    qz::prog::Settle();
    EXPECT_FALSE(qz::prog::FindMenuEntry("&Launcher| &Settings", nullptr));
    EXPECT_FALSE(qz::prog::FindMenuEntry("&Launcher| &1 Probe", nullptr));
    EXPECT_FALSE(std::filesystem::exists(image)) << image;
    ::RegDeleteKeyA(HKEY_CURRENT_USER, kItemsKey);
    ::unsetenv("LAUNCH_PROBE_OUT");
}
