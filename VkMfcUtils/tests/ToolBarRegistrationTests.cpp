// The tool-bar class's registration from its registrar script.

#include "VkDialog.h"
#include "VkPath.h"
#include "VkToolBar.h"

#include "com/objbase.h"
#include "win32/module.h"
#include "win32/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

const std::string kClassKey = "CLSID\\{A1DF6689-6AD7-45B9-ABA9-4BAF9BC57958}";
const std::string kLibKey = "TypeLib\\{42595215-8FA4-40D3-B8CA-A2C16D9DE4CF}";

// Answers whether the key can be opened for reading; the handle is closed again, so a check does
// not keep the key open.
bool Exists(const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Every key under HKCR\path and its text values, one line each.
void Dump(HKEY parent, const std::string& path, const std::string& shown, std::vector<std::string>& out)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    // A key that can't be opened adds no line, so a missing key gives an empty list and an empty
    // key gives a list of one.
    out.push_back(shown);
    for (DWORD i = 0;; ++i) {
        char name[256];
        // The call overwrites both lengths with what it returned, so they are set to the full
        // buffer size again in each round.
        DWORD nameLength = sizeof name;
        DWORD type = 0;
        char data[4096];
        DWORD size = sizeof data;
        if (RegEnumValueA(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
            ERROR_SUCCESS)
            break;
        // The default value has an empty name and is shown as @. The size of a text includes its
        // terminator, which is cut off; a size of 0 gives an empty text instead of wrapping round.
        out.push_back(
            shown + " [" + (nameLength ? std::string(name, nameLength) : "@") + "] " +
            (type == REG_SZ ? std::string(data, size ? size - 1 : 0) : "type " + std::to_string(type)));
    }
    // Subkeys follow the key's own values, so a list shows a key, its values and then the trees
    // below it.
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameLength = sizeof name;
        if (RegEnumKeyExA(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // Opens the subkey relative to this key, while shown carries the full path for the output.
        Dump(key, name, shown + "\\" + name, out);
    }
    RegCloseKey(key);
}

// Starts the recursive walk at HKEY_CLASSES_ROOT and returns its lines for comparison with an
// expected list.
std::vector<std::string> Dump(const std::string& path)
{
    std::vector<std::string> out;
    Dump(HKEY_CLASSES_ROOT, path, path, out);
    return out;
}

// A result equal to the buffer size means the path was cut, so it gives an empty string, as a
// failure does.
std::string UtilityPath()
{
    char path[4096];
    const DWORD n = GetModuleFileNameA(lw::UtilityModule(), path, sizeof path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

TEST(ToolBarRegistration, WritesTheClassKeysAndRemovesThemLeavingClsid)
{
    // The keys go away when the use count falls to 0, so a count left by an earlier registration
    // would make the removal checks fail.
    ASSERT_EQ(lw::SharedLibraryUseCount(lw::kVkMfcUtilsUseKey), 0u);
    // A neighbour under CLSID that does not belong to the tool bar. It must survive the removal.
    const std::string other = "CLSID\\{00000000-0000-0000-0000-0000000000AB}";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, other.c_str(), &key), ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string path = UtilityPath();
    ASSERT_FALSE(path.empty());

    ASSERT_EQ(DllRegisterServer(), S_OK);
    // Comparing whole lists also catches a key or value too many, which looking up single values
    // would miss.
    EXPECT_EQ(Dump("LumCore.Toolbar.1"),
              (std::vector<std::string>{
                  "LumCore.Toolbar.1", "LumCore.Toolbar.1 [@] Toolbar Class", "LumCore.Toolbar.1\\CLSID",
                  "LumCore.Toolbar.1\\CLSID [@] {A1DF6689-6AD7-45B9-ABA9-4BAF9BC57958}"}));
    EXPECT_EQ(Dump("LumCore.Toolbar"),
              (std::vector<std::string>{
                  "LumCore.Toolbar", "LumCore.Toolbar [@] Toolbar Class", "LumCore.Toolbar\\CLSID",
                  "LumCore.Toolbar\\CLSID [@] {A1DF6689-6AD7-45B9-ABA9-4BAF9BC57958}",
                  "LumCore.Toolbar\\CurVer", "LumCore.Toolbar\\CurVer [@] LumCore.Toolbar.1"}));
    EXPECT_EQ(Dump(kClassKey), (std::vector<std::string>{
                                   kClassKey,
                                   kClassKey + " [@] Toolbar Class",
                                   kClassKey + "\\InprocServer32",
                                   kClassKey + "\\InprocServer32 [@] " + path,
                                   kClassKey + "\\InprocServer32 [ThreadingModel] Apartment",
                                   kClassKey + "\\ProgID",
                                   kClassKey + "\\ProgID [@] LumCore.Toolbar.1",
                                   kClassKey + "\\Programmable",
                                   kClassKey + "\\TypeLib",
                                   kClassKey + "\\TypeLib [@] {42595215-8FA4-40D3-B8CA-A2C16D9DE4CF}",
                                   kClassKey + "\\VersionIndependentProgID",
                                   kClassKey + "\\VersionIndependentProgID [@] LumCore.Toolbar",
                               }));
    const std::vector<std::string> lib = Dump(kLibKey + "\\1.0\\0\\win32");
    // The key itself and its default value, nothing else.
    ASSERT_EQ(lib.size(), 2u);
    EXPECT_EQ(lib[1], kLibKey + "\\1.0\\0\\win32 [@] " + path);

    CLSID clsid{};
    // Looks the class up as a client would: once by the name without a version, once by the
    // versioned name.
    ASSERT_EQ(CLSIDFromProgID(u"LumCore.Toolbar", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_ToolBar);
    ASSERT_EQ(CLSIDFromProgID(u"LumCore.Toolbar.1", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_ToolBar);

    // This takes back the single registration above, so the count reaches 0 and the keys are
    // removed.
    EXPECT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_FALSE(Exists("LumCore.Toolbar.1"));
    EXPECT_FALSE(Exists("LumCore.Toolbar"));
    EXPECT_FALSE(Exists(kClassKey));
    EXPECT_FALSE(Exists(kLibKey));
    // CLSID is shared by other classes, so removing this class must not take the parent key with
    // it.
    EXPECT_TRUE(Exists("CLSID"));
    EXPECT_TRUE(Exists(other));
    // Takes away the neighbour made at the start, so the next run finds the registry as this one
    // did.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, other.c_str());
}

TEST(ToolBarRegistration, StaysWhileAnotherInstallationUsesTheLibrary)
{
    // Registering twice stands for two installations and counts two uses.
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    // One use is left after this call. It still reports success, although the keys stay.
    EXPECT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_TRUE(Exists(kClassKey + "\\InprocServer32"));
    EXPECT_TRUE(Exists("LumCore.Toolbar\\CurVer"));
    // The last use is gone, so this call removes them.
    EXPECT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_FALSE(Exists(kClassKey));
    EXPECT_FALSE(Exists("LumCore.Toolbar"));
}

} // namespace
