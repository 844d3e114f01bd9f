// The library's entry points: the type library's registration counted by the shared "RefCount", and
// the class-object entry that serves no class.

#include "DialogObject.h"
#include "DialogTestUtil.h"

#include "com/objbase.h"
#include "win32/module.h"
#include "win32/registry.h"

#include <string>

namespace
{

using namespace tintsetdlg_test;

// Calls the library's exports, found by name with GetProcAddress, and reads the registry to see
// what they did. The registration test takes one use count through 1, 2, 1 and removal, so its
// steps build on each other and need a registry without a count at the start. The other test asks
// the class-object entry for a class and checks that the library may be unloaded.
constexpr const char* kUseKey = "SOFTWARE\\Varnok\\Shared\\Bin\\TintsetDlg.dll";

// The cast is unchecked, so F must match the export's real signature. A missing export gives null,
// which the tests assert against before calling.
template <class F> F Entry(const char* name)
{
    return reinterpret_cast<F>(GetProcAddress(lw::tintsetdlg::DialogModule(), name));
}

bool KeyExists(HKEY root, const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Returns the stored count, -1 when the key cannot be opened and -2 when the value cannot be read,
// so a failed comparison shows which of these happened.
LONG UseCount()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUseKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -1;
    DWORD count = 0, size = sizeof count, type = 0;
    const LONG rc = RegQueryValueExA(key, "RefCount", nullptr, &type, reinterpret_cast<BYTE*>(&count), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? static_cast<LONG>(count) : -2;
}

const std::string kTypeLibKey = "TypeLib\\{E8E6FE13-5F30-4D71-8C6D-79382EE747F5}";

using Entry0 = HRESULT (*)();

TEST(TintsetDlgRegistration, TheUseCountKeepsTheTypeLibraryUntilTheLastUnregistration)
{
    const auto reg = Entry<Entry0>("DllRegisterServer");
    const auto unreg = Entry<Entry0>("DllUnregisterServer");
    ASSERT_NE(reg, nullptr);
    ASSERT_NE(unreg, nullptr);
    EXPECT_EQ(reg(), S_OK);
    EXPECT_EQ(UseCount(), 1);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kTypeLibKey));
    EXPECT_EQ(reg(), S_OK);
    EXPECT_EQ(UseCount(), 2);
    EXPECT_EQ(unreg(), S_OK);
    EXPECT_EQ(UseCount(), 1);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kTypeLibKey)) << "another installation still counts on it";
    EXPECT_EQ(unreg(), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUseKey));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnok")) << "emptied parents go too";
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kTypeLibKey));

    // Without a count the type library goes at once.
    EXPECT_EQ(reg(), S_OK);
    // Only the value is deleted and the key stays, so the next unregistration finds the key but no
    // count in it.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUseKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegDeleteValueA(key, "RefCount");
    RegCloseKey(key);
    EXPECT_EQ(unreg(), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kTypeLibKey));
}

TEST(TintsetDlgRegistration, TheClassObjectEntryServesNoClass)
{
    using GetClassObject = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
    const auto get = Entry<GetClassObject>("DllGetClassObject");
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get(CLSID_SchemeDlg, IID_IClassFactory, nullptr), E_POINTER);
    // A junk pointer, so the null check below shows that the refusal clears the output.
    void* factory = reinterpret_cast<void*>(1);
    EXPECT_EQ(get(CLSID_LutColorDlg, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factory, nullptr);
    const auto canUnload = Entry<Entry0>("DllCanUnloadNow");
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_OK);
}

} // namespace
