// Fuzz target of the start-up profiles and the device configurations: the input is written as a
// profile (.qzi), as the configuration file (.qzc) and as the initial-settings file (.ini) of one
// configuration, each reader taking the sections it knows. The profile is resolved by path and by
// name (the default profile made from the initial settings), the offered modules are read and
// marked against the initial settings, and the list is written back and read once more. The
// configurations' plug-ins come from the run's own program folder, which holds none.

#include "DevConfig.h"
#include "DevicesProfile.h"

#include "FuzzApplication.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

// Longer files only make the runs slower.
constexpr size_t kMaxInput = 1 << 16;

std::string g_folder, g_program;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_folder = lw::test::StartDocumentRun(*argv, "profilefuzz");
    ::setenv("ProgramFiles", (g_folder + "/pf").c_str(), 1);
    g_program = g_folder + "/prog/";
    std::filesystem::create_directories(g_program);
    lw::SetDevicesProgramFolder(g_program.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string profile = g_folder + "/Fuzz.qzi";
    for (const std::string& path : {profile, g_program + "Fuzz.qzc", g_program + "Fuzz.ini"})
        lw::test::WriteInput(path, data, size);
    {
        CDevicesProfile byPath;
        if (byPath.SetQziPath(profile.c_str())) {
            byPath.GetProfile();
            byPath.CheckQziPath();
            byPath.GetBmpPath();
        }
        CDevicesProfile byName;
        byName.SetQziPath("Fuzz");
    }
    CLwConfList list;
    if (list.Load(profile.c_str())) {
        list.CheckOnLoaded();
        for (INT_PTR i = 0; i < list.GetSize(); ++i)
            list.FindName(list[i].m_strName);
        list.m_bIniReadOnly = 0;
        list.Save(0);
        CLwConfList again;
        if (again.Load(profile.c_str()))
            again.CheckOnLoaded();
    }
    std::error_code ec;
    std::filesystem::remove_all(g_folder + "/pf", ec);
    return 0;
}
