// Fuzz target of the launcher items: the input is the user's registry store file, from which the
// launcher reads its list (the count and each item's values) as the module does when it loads; the
// list's menu texts are made, the list is saved and read back once more.

#include "Launcher.h"

#include "FuzzApplication.h"

#include "win32/registry.h"

#include <cstdint>
#include <string>

namespace
{

// Longer stores only make the runs slower.
constexpr size_t kMaxInput = 1 << 16;

std::string g_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_folder = lw::test::StartDocumentRun(*argv, "launcherfuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    lw::test::WriteInput(g_folder + "/HKCU.txt", data, size);
    lw::RegistryReloadForTest();
    CLauncherList list;
    list.LoadItems();
    for (INT_PTR i = 0; i < list.m_items.GetSize(); ++i)
        CLauncherList::MenuPath(static_cast<int>(i), list.m_items[i].m_strTitle);
    list.SaveItems();
    CLauncherList again;
    again.LoadItems();
    return 0;
}
