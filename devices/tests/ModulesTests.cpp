// The Modules object through IDispatch as scripts call it: counting, enumerating and finding the
// modules' objects by number, list name and interface name, and its error texts.

#include "VkModules.h"

#include "DevList.h"
#include "VkToolBar.h"
#include "win32/registry.h"

#include "../../Lumcore/tests/script/ScriptCall.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

using lw::test::Get;

// What each fake device answers to code 24.
struct Answer {
    // Returned by FakeProc after the object is written, so a failing code can still come with an
    // object.
    HRESULT hr;
    // Not owned here: the fixture's smart pointers keep the object alive while g_answers refers to
    // it.
    IDispatch* object;
};
// Indexed by nDeviceId, so its order must match the entries built in SetUp.
std::vector<Answer> g_answers;

// Stands in for the device procedure of every listed entry; id picks the row in g_answers, and any
// other code or an id beyond the table gives E_NOTIMPL without touching lParam.
UINT_PTR FakeProc(UINT code, UINT_PTR id, LONG_PTR, LONG_PTR lParam)
{
    if (code != static_cast<UINT>(DevProcCode::GetDispObject) || id >= g_answers.size())
        return static_cast<UINT_PTR>(static_cast<LONG_PTR>(E_NOTIMPL));
    auto** out = reinterpret_cast<IDispatch**>(lParam);
    *out = g_answers[id].object;
    // The caller receives a reference of its own. Without this, its release would use up the
    // reference held by the fixture.
    if (*out)
        (*out)->AddRef();
    // Widening through the signed LONG_PTR keeps the sign of a failing HRESULT, so narrowing it
    // back gives the same code.
    return static_cast<UINT_PTR>(static_cast<LONG_PTR>(g_answers[id].hr));
}

// Each call makes a separate object of the same class, so the tests tell acquire, tool and broken
// apart by pointer alone.
CComPtr<IDispatch> NewToolBarObject()
{
    CComPtr<IDispatch> object;
    CVkToolBar* bar = CVkToolBar::CreateInstance();
    bar->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object));
    return object;
}

class ModulesTest : public ::testing::Test
{
  protected:
    CComPtr<IDispatch> acquire = NewToolBarObject();
    CComPtr<IDispatch> tool = NewToolBarObject();
    CComPtr<IDispatch> series; // answers IModules
    CComPtr<IDispatch> broken = NewToolBarObject();
    CComPtr<IDispatch> modules;
    // The shared device list points into this vector between SetUp and TearDown, so it must not be
    // resized in that time.
    std::vector<_SDEVENTRY> entries;
    UINT savedCount = 0;
    _SDEVENTRY* savedEntries = nullptr;

    void SetUp() override
    {
        // This second Modules object is listed as a device, which gives the search for IModules
        // something to find; modules is the one under test.
        ASSERT_EQ(CreateModulesObject(&series), S_OK);
        ASSERT_EQ(CreateModulesObject(&modules), S_OK);
        // Listed in this order: a module with success, one that says E_NOTIMPL with an object, one
        // with a success code other than S_OK, one that fails with an object, one without object.
        g_answers = {
            {S_OK, acquire}, {E_NOTIMPL, tool}, {S_FALSE, series}, {E_FAIL, broken}, {S_OK, nullptr}};
        // Parallel to g_answers: entry 2 is "Data Series" and answers S_FALSE with series.
        const char* names[] = {"Acquire", "Tool", "Data Series", "Broken", "Empty"};
        entries.resize(g_answers.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            std::memset(&entries[i], 0, sizeof entries[i]);
            // Only a non-null placeholder; no library stands behind this handle.
            entries[i].hLib = reinterpret_cast<HINSTANCE>(1);
            entries[i].nDeviceId = i;
            std::strcpy(entries[i].szName, names[i]);
            entries[i].pfnDevProc = &FakeProc;
        }
        // The list is shared by the whole process, so its former contents are kept for TearDown to
        // put back.
        SDEVLIST* list = DevicesGetList();
        savedCount = list->nDevices;
        savedEntries = list->pEntries;
        list->pEntries = entries.data();
        list->nDevices = static_cast<UINT>(entries.size());
    }
    // Puts the shared list back before the entries vector dies with the fixture, and drops the
    // application object that one of the tests sets.
    void TearDown() override
    {
        SDEVLIST* list = DevicesGetList();
        list->nDevices = savedCount;
        list->pEntries = savedEntries;
        g_answers.clear();
        g_pApplication.Release();
    }
};

// Acquire, Data Series and Broken make 3: Tool drops out through E_NOTIMPL and Empty because it
// hands out no object. The failing code of Broken does not exclude it.
TEST_F(ModulesTest, CountTakesEveryObjectNotHandedWithNotImplemented)
{
    EXPECT_EQ(Get(modules, "Count").lng(), 3);
}

// The enumerator ignores the result code altogether, so Tool is included here although Count
// leaves it out; only Empty is missing.
TEST_F(ModulesTest, EnumeratorHoldsEveryObjectHandedOut)
{
    auto r = Get(modules, "_NewEnum");
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.value.vt, VT_UNKNOWN);
    CComPtr<IEnumVARIANT> items;
    ASSERT_EQ(r.value.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)), S_OK);
    std::vector<IDispatch*> seen;
    VARIANT item;
    ::VariantInit(&item);
    while (items->Next(1, &item, nullptr) == S_OK) {
        // The pointer is kept without a reference; it stays valid after VariantClear because the
        // fixture holds the same objects.
        seen.push_back(item.pdispVal);
        ::VariantClear(&item);
    }
    EXPECT_EQ(seen, (std::vector<IDispatch*>{acquire, tool, series, broken}));
}

// Numbers start at 1 and run over entries that answer with a success code and an object: Acquire
// is 1 and Data Series, with S_FALSE, is 2. Broken is passed over, so number 3 fails although
// Count gives 3.
TEST_F(ModulesTest, ItemByNumberCountsTheModulesAnsweringWithSuccess)
{
    struct Case {
        // Text and floating-point values are converted to a number first, so "2" and 2.0 select
        // the same module as the LONG 2.
        CComVariant index;
        IDispatch* expected;
        const char* error;
    };
    const Case cases[] = {
        {CComVariant(LONG{1}), acquire, nullptr},
        {CComVariant(LONG{2}), series, nullptr},
        {CComVariant("2"), series, nullptr},
        {CComVariant(2.0), series, nullptr},
        {CComVariant(LONG{0}), nullptr, "there are only 2 modules loaded"},
        {CComVariant(LONG{3}), nullptr, "there are only 2 modules loaded"},
    };
    for (const Case& c : cases) {
        auto r = Get(modules, "Item", {c.index});
        if (c.expected) {
            EXPECT_TRUE(r.ok());
            EXPECT_EQ(r.object().p, c.expected);
        } else {
            EXPECT_EQ(r.hr, E_FAIL);
            EXPECT_EQ(r.error, c.error);
        }
    }
}

// List names compare without regard to case and need S_OK, which is why Tool with its E_NOTIMPL is
// not found. The interface search also accepts S_FALSE, so "IModules" reaches series. Where
// several objects share an interface, the first in the list wins, here acquire.
TEST_F(ModulesTest, ItemByNameFindsTheListNameOrAnInterfaceOfTheApplicationsLibrary)
{
    // The application's type library here is the one of the Modules object itself.
    g_pApplication = modules;
    struct Case {
        const char* name;
        IDispatch* expected;
        const char* error;
    };
    const Case cases[] = {
        {"acquire", acquire, nullptr},
        {"ZoRizo", acquire, nullptr},
        // The list name answers S_FALSE: not taken; no interface has the name.
        {"zido devo diri", nullptr, "Module Data Series is not loaded"},
        {"Modules", series, nullptr},
        {"IModules", series, nullptr},
        {"Rureduza D7  Modules", series, nullptr},
        {"Tool", nullptr, "Module Tool is not loaded"},
        {"Nothing", nullptr, "Module Nothing is not loaded"},
    };
    for (const Case& c : cases) {
        auto r = Get(modules, "Item", {c.name});
        if (c.expected) {
            EXPECT_TRUE(r.ok()) << c.name;
            EXPECT_EQ(r.object().p, c.expected) << c.name;
        } else {
            EXPECT_EQ(r.hr, E_FAIL) << c.name;
            EXPECT_EQ(r.error, c.error) << c.name;
        }
    }
}

// The same name finds series in the test above; with g_pApplication empty there is no type library
// in which to look up interface names.
TEST_F(ModulesTest, WithoutApplicationNoInterfaceNameIsFound)
{
    auto r = Get(modules, "Item", {"IModules"});
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(r.error, "Module IModules is not loaded");
}

// An array converts to neither a number nor a name, so the error text cannot name a module. The
// null checks are made on the interface directly, not through Get.
TEST_F(ModulesTest, IndexOfNeitherKindAndNullPointers)
{
    SAFEARRAYBOUND bound{1, 0};
    CComVariant array;
    array.vt = VT_ARRAY | VT_I4;
    // The variant owns the array from here on and frees it in its destructor.
    array.parray = ::SafeArrayCreate(VT_I4, 1, &bound);
    auto r = Get(modules, "Item", {array});
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(r.error, "This module is not loaded");

    CComPtr<IModules> direct;
    ASSERT_EQ(modules->QueryInterface(IID_IModules, reinterpret_cast<void**>(&direct)), S_OK);
    EXPECT_EQ(direct->get_Count(nullptr), E_POINTER);
    EXPECT_EQ(direct->get__NewEnum(nullptr), E_POINTER);
    EXPECT_EQ(direct->get_Item(CComVariant(LONG{1}), nullptr), E_POINTER);
    EXPECT_EQ(CreateModulesObject(nullptr), E_POINTER);

    CComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(modules->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IModules), S_OK);
    // Error information is promised for IModules alone, even though the object also implements
    // IDispatch.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

TEST_F(ModulesTest, ClassIsCreatableByItsProgramIdentifier)
{
    CLSID clsid{};
    ASSERT_EQ(::CLSIDFromProgID(u"Varnok.Modules.1", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_Modules);
    CComPtr<IDispatch> created;
    ASSERT_EQ(::CoCreateInstance(CLSID_Modules, nullptr, CLSCTX_ALL, IID_IDispatch,
                                 reinterpret_cast<void**>(&created)),
              S_OK);
    // The new object reads the same shared device list, so it counts the same three modules as the
    // fixture's own.
    EXPECT_EQ(Get(created, "Count").lng(), 3);
}

std::string ClassesValue(const std::string& subKey)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<none>";
    // A value longer than this buffer makes the query fail and is reported as "<no value>".
    char data[512] = "";
    DWORD size = sizeof data, type = 0;
    const LONG result =
        ::RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    ::RegCloseKey(key);
    return result == ERROR_SUCCESS ? std::string(data) : "<no value>";
}

// Works on the registry itself without the fixture: it registers, checks the keys, unregisters and
// checks that they are gone.
TEST(ModulesRegistration, WritesTheKeysOfTheRegistrarScriptAndRemovesThem)
{
    const std::string clsid = "CLSID\\{AAC5E4DB-D3EA-4beb-9DE5-310E5F5FC0D9}";
    ASSERT_EQ(lw::RegisterModulesClass(), S_OK);
    EXPECT_EQ(ClassesValue("Varnok.Modules.1"), "Modules Class");
    EXPECT_EQ(ClassesValue("Varnok.Modules\\CurVer"), "Varnok.Modules.1");
    EXPECT_EQ(ClassesValue(clsid), "Modules Class");
    EXPECT_EQ(ClassesValue(clsid + "\\ProgID"), "Varnok.QzK7.Modules.1");
    EXPECT_EQ(ClassesValue(clsid + "\\VersionIndependentProgID"), "Varnok.QzK7.Modules");
    // Only the file name is compared, since the directory depends on where the library was built
    // or installed.
    EXPECT_NE(ClassesValue(clsid + "\\InprocServer32").find("libdevices.so"), std::string::npos);
    // Presence is all that counts here: a key without a default value gives "<no value>" and
    // passes.
    EXPECT_NE(ClassesValue(clsid + "\\Programmable"), "<none>");
    ASSERT_EQ(lw::UnregisterModulesClass(), S_OK);
    EXPECT_EQ(ClassesValue(clsid), "<none>");
    EXPECT_EQ(ClassesValue("Varnok.Modules.1"), "<none>");
}

} // namespace
