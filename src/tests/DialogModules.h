#pragma once
// The modules whose dialog templates the program shows: the program itself, its libraries and the
// dialog libraries it loads at run time, each with the handle its resources are found by.

#include "DevDoc.h"
#include "LumcoreModule.h"
#include "VkDialog.h"

#include "win32/module.h"

#include <string>
#include <vector>

namespace qz::test
{

struct DialogModule {
    const char* name;
    HINSTANCE instance; // null for the program ("QzK7") and for a library that did not load
};

inline std::vector<DialogModule> DialogModules()
{
    return {{"QzK7", nullptr},
            {"Lumcore", lw::LumcoreModule()},
            {"VkMfcUtils", lw::UtilityModule()},
            {"devices", lw::DevicesModule()},
            {"TintsetDlg", LoadLibraryA("libTintsetDlg.so")},
            {"QzLauncher", LoadLibraryA((lw::GetProgramFolder() + "/plugins/QzLauncher.so").c_str())}};
}

} // namespace qz::test
