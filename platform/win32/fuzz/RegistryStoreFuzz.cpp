// Fuzz target of the registry store's reader: the input is the store file of HKEY_CURRENT_USER.
// Every key and value that was read is walked and queried; a value is then set, so the store is
// written again, and the written store read back and walked once more.

#include "win32/error.h"
#include "win32/registry.h"

#include "FuzzFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// The reader's own limit is far above this; longer inputs only make the runs slower.
constexpr size_t kMaxInput = 1 << 20;

std::string g_folder;

void Walk(HKEY key, int depth)
{
    std::vector<char> data;
    for (DWORD i = 0;; ++i) {
        char name[16384];
        DWORD nameLength = sizeof name, type = 0, size = 0;
        if (RegEnumValueA(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        data.assign(size + 1, 0);
        DWORD got = size;
        RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got);
    }
    if (depth > 600)
        return;
    for (DWORD i = 0;; ++i) {
        char name[256];
        if (RegEnumKeyA(key, i, name, sizeof name) != ERROR_SUCCESS)
            break;
        HKEY child = nullptr;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
            Walk(child, depth + 1);
            RegCloseKey(child);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_folder = lw::test::FuzzFolder("regfuzz");
    lw::test::KeepSettingsIn(g_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    // Damaged stores are kept beside the store: each run starts in an empty folder.
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
    std::filesystem::create_directories(g_folder, ec);
    lw::test::WriteInput(g_folder + "/HKCU.txt", data, size);
    lw::RegistryReloadForTest();
    Walk(HKEY_CURRENT_USER, 0);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        const DWORD value = 42;
        RegSetValueExA(key, "Written", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }
    lw::RegistryReloadForTest();
    Walk(HKEY_CURRENT_USER, 0);
    return 0;
}
