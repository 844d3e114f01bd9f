// Registration of servers and type libraries in the registry store.

#include "ComTest.h"
#include "TestObject.h"

#include "com/register.h"

#include "LoadedServer.h"

#include "win32/error.h"

#if __has_include("win32/registry.h")
#include "win32/registry.h"
// Chosen by whether the registry header can be included. With it the tests run against the store;
// without it a single test checks that the registration functions refuse with E_NOTIMPL.
#define HAVE_REGISTRY 1
#else
#define HAVE_REGISTRY 0
#endif

namespace
{

#if HAVE_REGISTRY

// Reads the unnamed value of a key under HKEY_CLASSES_ROOT. The marker "<missing>" keeps a failed
// read apart from an empty value, which the Programmable key is expected to have. Text must fit in
// 512 bytes with its terminator.
std::string Default(const std::string& path)
{
    char value[512] = {};
    LONG size = sizeof value;
    if (RegQueryValueA(HKEY_CLASSES_ROOT, path.c_str(), value, &size) != ERROR_SUCCESS)
        return "<missing>";
    return value;
}

// A key that cannot be opened for reading counts as missing, whatever the error code is.
bool Exists(const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

const CLSID kServer = {0x6F1C2A10, 0x5B1E, 0x4C8A, {0x9D, 0x10, 0x3A, 0, 0, 0, 0, 0x42}};
// The text form of kServer. Both must change together, or the checks look at a key the
// registration does not write.
const std::string kClassKey = "CLSID\\{6F1C2A10-5B1E-4C8A-9D10-3A0000000042}";

TEST(RegisterTest, WritesAndRemovesTheServerKeys)
{
    // A class key of someone else stays.
    HKEY other = nullptr;
    // Gives CLSID a second child, so the checks at the end can tell removing one class from
    // removing the whole branch.
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "CLSID\\{00000000-0000-0000-0000-000000000001}", &other),
              ERROR_SUCCESS);
    RegCloseKey(other);

    ASSERT_EQ(lw::RegisterServerClass(kServer, "QzTest.Server.1", "QzTest.Server", "Server Class",
                                      "/opt/qz/libServer.so", &LIBID_TestLib),
              S_OK);
    // Used twice: the values are compared after registering, and the same keys must be gone after
    // unregistering. A key added to the registration needs a row here to be covered by both.
    const struct {
        std::string key;
        std::string value;
    } expected[] = {
        {kClassKey, "Server Class"},
        {kClassKey + "\\InprocServer32", "/opt/qz/libServer.so"},
        {kClassKey + "\\ProgID", "QzTest.Server.1"},
        {kClassKey + "\\VersionIndependentProgID", "QzTest.Server"},
        {kClassKey + "\\TypeLib", "{6F1C2A10-5B1E-4C8A-9D10-3A0000000005}"},
        {kClassKey + "\\Programmable", ""},
        {"QzTest.Server.1", "Server Class"},
        {"QzTest.Server.1\\CLSID", "{6F1C2A10-5B1E-4C8A-9D10-3A0000000042}"},
        {"QzTest.Server", "Server Class"},
        {"QzTest.Server\\CLSID", "{6F1C2A10-5B1E-4C8A-9D10-3A0000000042}"},
        {"QzTest.Server\\CurVer", "QzTest.Server.1"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(Default(e.key), e.value) << e.key;

    // The run-time reads them back.
    CLSID clsid{};
    // The two directions differ: the version-independent name leads to the class, while the class
    // gives back its versioned name, QzTest.Server.1.
    ASSERT_EQ(CLSIDFromProgID(u"QzTest.Server", &clsid), S_OK);
    EXPECT_EQ(clsid, kServer);
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(kServer, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), u"QzTest.Server.1");
    // The string was allocated by the callee with the COM task allocator and belongs to the
    // caller.
    CoTaskMemFree(progId);

    ASSERT_EQ(lw::UnregisterServerClass(kServer, "QzTest.Server.1", "QzTest.Server"), S_OK);
    for (const auto& e : expected)
        EXPECT_FALSE(Exists(e.key)) << e.key;
    // The parent key is shared by all classes and must outlive the removal of one of them.
    EXPECT_TRUE(Exists("CLSID"));
    EXPECT_TRUE(Exists("CLSID\\{00000000-0000-0000-0000-000000000001}"));
}

TEST(RegisterTest, KeepsAProgIdThatNamesAnotherClass)
{
    ASSERT_EQ(lw::RegisterServerClass(CLSID_TestObject, "QzTest.Shared.1", nullptr, "Other", "/opt/other.so"),
              S_OK);
    // The ProgID's key names CLSID_TestObject, so unregistering kServer under the same ProgID
    // succeeds but leaves the key. The next call, made for the class that does own it, removes it.
    ASSERT_EQ(lw::UnregisterServerClass(kServer, "QzTest.Shared.1", nullptr), S_OK);
    EXPECT_TRUE(Exists("QzTest.Shared.1"));
    ASSERT_EQ(lw::UnregisterServerClass(CLSID_TestObject, "QzTest.Shared.1", nullptr), S_OK);
    EXPECT_FALSE(Exists("QzTest.Shared.1"));
}

TEST(RegisterTest, TypeLibraryRecords)
{
    const std::string libKey = "TypeLib\\{6F1C2A10-5B1E-4C8A-9D10-3A0000000005}";
    // Version numbers are written in hexadecimal: minor version 10 becomes "a", so the key is 1.a
    // and not 1.10. HELPDIR gets the directory part of the library path.
    ASSERT_EQ(lw::RegisterTypeLibRecord(LIBID_TestLib, 1, 10, "/opt/qz/libTest.so", "Test 1.10"), S_OK);
    EXPECT_EQ(Default(libKey + "\\1.a"), "Test 1.10");
    EXPECT_EQ(Default(libKey + "\\1.a\\0\\win32"), "/opt/qz/libTest.so");
    EXPECT_EQ(Default(libKey + "\\1.a\\HELPDIR"), "/opt/qz");
    // With a second version in place, removing 1.10 must leave the library's key; it goes with the
    // last version.
    ASSERT_EQ(lw::RegisterTypeLibRecord(LIBID_TestLib, 2, 0, "/opt/qz/libTest2.so", "Test 2.0"), S_OK);

    ASSERT_EQ(lw::UnregisterTypeLibRecord(LIBID_TestLib, 1, 10), S_OK);
    EXPECT_FALSE(Exists(libKey + "\\1.a"));
    EXPECT_TRUE(Exists(libKey + "\\2.0"));
    ASSERT_EQ(lw::UnregisterTypeLibRecord(LIBID_TestLib, 2, 0), S_OK);
    EXPECT_FALSE(Exists(libKey));

    // The record of a library object, from its own attributes.
    CComPtr<ITypeLib> lib;
    // This succeeds after the library's key was seen to be gone, so the object does not come from
    // a registry record.
    ASSERT_EQ(LoadRegTypeLib(LIBID_TestLib, 1, 0, 0, &lib), S_OK);
    // The version and the description are not passed in. They are taken from the library, which
    // gives the key 1.0 and the text "Qz test library 1.0".
    ASSERT_EQ(RegisterTypeLib(lib, u"/opt/qz/libTest.so", nullptr), S_OK);
    EXPECT_EQ(Default(libKey + "\\1.0"), "Qz test library 1.0");
    ASSERT_EQ(UnRegisterTypeLib(LIBID_TestLib, 1, 0, 0, SYS_WIN32), S_OK);
    EXPECT_FALSE(Exists(libKey));
}

TEST(RegisterTest, ARegisteredLibraryThatCannotLoadIsReported)
{
    // Creating objects needs COM initialised on this thread. SUCCEEDED also accepts S_FALSE, the
    // answer when it already was, and that call too is paired with a CoUninitialize.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    const CLSID missing = {0x6F1C2A10, 0x5B1E, 0x4C8A, {0x9D, 0x10, 0x3A, 0, 0, 0, 0, 0x43}};
    ASSERT_EQ(lw::RegisterServerClass(missing, nullptr, nullptr, "Missing", "/nonexistent/libMissing.so"),
              S_OK);
    void* object = nullptr;
    // The class is found but its module is not, which is reported differently from an unregistered
    // class (REGDB_E_CLASSNOTREG in the next test).
    EXPECT_EQ(CoCreateInstance(missing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CO_E_DLLNOTFOUND);
    EXPECT_EQ(lw::UnregisterServerClass(missing, nullptr, nullptr), S_OK);
    CoUninitialize();
}

TEST(RegisterTest, ARegisteredServerLibraryLoadsOnFirstUse)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    void* object = nullptr;
    // The class must be unknown first, or the success below would not show that the registration
    // led to loading the library.
    ASSERT_EQ(CoCreateInstance(CLSID_Loaded, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &object),
              REGDB_E_CLASSNOTREG);
    ASSERT_EQ(lw::RegisterServerClass(CLSID_Loaded, "QzTest.Loaded.1", nullptr, "Loaded", QZCOM_TEST_SERVER),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_Loaded, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &object), S_OK);
    CComPtr<IDispatch> loaded;
    // Attach takes over the reference CoCreateInstance returned without adding another.
    loaded.Attach(static_cast<IDispatch*>(object));
    Call call;
    Invoke(call, loaded, "where", DISPATCH_PROPERTYGET, {});
    ASSERT_EQ(call.hr, S_OK);
    EXPECT_EQ(std::u16string(call.result.bstrVal), u"loaded server");
    // Its type library came with it.
    CComPtr<ITypeLib> lib;
    EXPECT_EQ(LoadRegTypeLib(LIBID_Loaded, 1, 0, 0, &lib), S_OK);
    // Released by hand, because the smart pointer would otherwise let go only at the end of the
    // scope, after CoUninitialize.
    loaded.Release();
    EXPECT_EQ(lw::UnregisterServerClass(CLSID_Loaded, "QzTest.Loaded.1", nullptr), S_OK);
    CoUninitialize();
}

#else

TEST(RegisterTest, SaysItIsNotBuiltWithoutTheRegistry)
{
    // Cleared so that an error code left from earlier cannot satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(lw::RegisterServerClass(CLSID_TestObject, "a.1", "a", "A", "/x.so"), E_NOTIMPL);
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
    EXPECT_EQ(lw::UnregisterServerClass(CLSID_TestObject, "a.1", "a"), E_NOTIMPL);
    EXPECT_EQ(lw::RegisterTypeLibRecord(LIBID_TestLib, 1, 0, "/x.so", "x"), E_NOTIMPL);
    EXPECT_EQ(lw::UnregisterTypeLibRecord(LIBID_TestLib, 1, 0), E_NOTIMPL);
}

#endif

} // namespace
