/*
 * Drives the module from outside, as COM clients and scripts do: through its exported entry
 * points, the registry, the type library and IDispatch. The entry-point tests register and
 * unregister the classes, and watch DllCanUnloadNow while factories or objects are held. The
 * others create objects by CLSID or ProgID and check index rules, enumeration, aggregation and
 * refused counts. The render request is measured twice, once from the type library and once with
 * offsetof, so a change to that record has to be made in both descriptions.
 */
#include "TintsetTest.h"

#include "com/comvariant.h"
#include "com/dispatch.h"
#include "win32/registry.h"

#include <cstddef>
#include <map>
#include <string>

using namespace tintset_test;

namespace
{

using ModuleTest = TintsetTest;

// Reads the usage counter stored under the DLL's registry key. A missing key or value returns 0,
// so the result alone cannot tell an absent counter from a stored zero; present carries that
// difference.
DWORD RefCount(bool* present)
{
    HKEY key = nullptr;
    *present = false;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnok\\Shared\\Bin\\Tintset.dll", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return 0;
    // size goes in as the room available in value and has to be set before the query. value starts
    // at 0 so that a missing entry returns 0.
    DWORD value = 0, size = sizeof value, type = 0;
    *present = RegQueryValueExA(key, "RefCount", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
               ERROR_SUCCESS;
    RegCloseKey(key);
    return value;
}

// Any failure to open counts as absent, refused access included. A handle that was opened is
// closed again before the answer is returned.
bool KeyExists(HKEY root, const char* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Walks the counter through its life: two registrations and one removal leave 2 - 1 = 1, and the
// next removal deletes the counter together with the class keys. The numbers hold only if nothing
// is registered when the test begins.
TEST_F(ModuleTest, RegistrationCountsItsUsers)
{
    const char* scheme = "CLSID\\{87141028-CAB0-41E1-8E4B-302F9DD5972C}\\InprocServer32";
    bool present = false;
    ASSERT_EQ(S_OK, DllRegisterServer());
    ASSERT_EQ(S_OK, DllRegisterServer());
    ASSERT_EQ(S_OK, DllUnregisterServer());
    EXPECT_EQ(1u, RefCount(&present));
    // One user is still counted, so the removal above must have left the class keys in place.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, scheme));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "Varnok.QzK7.Display.LUT.Scheme.1"));
    // The weighted false-colour scheme's ProgIDs have a text of their own.
    for (const char* key : {"Varnok.QzK7.Display.WFC.Scheme", "Varnok.QzK7.Display.WFC.Scheme.1",
                            "CLSID\\{3A750EBE-DAE5-4687-80B8-E03D8723F5BB}"}) {
        char text[64] = {};
        // RegQueryValueA takes the buffer size here and overwrites it with the length of the text,
        // so size is set afresh for each key.
        LONG size = sizeof text;
        ASSERT_EQ(ERROR_SUCCESS, RegQueryValueA(HKEY_CLASSES_ROOT, key, text, &size)) << key;
        // The first letter picks the expected text: the CLSID key starts with C and has
        // "ColorScheme" as one word, while the two ProgIDs start with V and have it as two.
        EXPECT_STREQ(key[0] == 'C' ? "WFC ColorScheme Class" : "WFC Color Scheme Class", text) << key;
    }

    EXPECT_EQ(S_OK, DllRegisterServerDemo()); // another installation holds it: nothing changes
    EXPECT_EQ(1u, RefCount(&present));

    ASSERT_EQ(S_OK, DllUnregisterServer());
    // Called only for what it writes to present; the returned 0 would not prove that the value is
    // gone.
    RefCount(&present);
    EXPECT_FALSE(present);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, scheme));
    // The vendor key has to go once nothing is left below it, but the removal must stop there:
    // SOFTWARE itself is checked on the next line.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnok"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE"));

    EXPECT_EQ(S_OK, DllRegisterServerDemo()); // a clean machine: registers
    EXPECT_EQ(1u, RefCount(&present));
    // Takes the demo registration back, so that its count of 1 is not left in the registry after
    // the test.
    EXPECT_EQ(S_OK, DllUnregisterServer());
}

// While a reference is held, creating the library again yields the same object; once the last one
// is released, the next creation starts empty. The library does not keep itself alive, so a client
// that wants its entries to last has to hold a reference.
TEST_F(ModuleTest, LibrariesAreWeakSingletons)
{
    CComPtr<IColorSchemeLibrary> a = Create<IColorSchemeLibrary>(CLSID_ColorSchemeLibrary);
    CComPtr<IColorSchemeLibrary> b = Create<IColorSchemeLibrary>(CLSID_ColorSchemeLibrary);
    EXPECT_EQ(a.p, b.p);
    // Gives the first object an entry, so that the count of 0 read later can only come from a
    // different object.
    a->AddItem(Create<IColorScheme>(CLSID_SingleColorScheme));
    // Both references have to go. With either one left, the next creation would return the old
    // object and its entry.
    a.Release();
    b.Release();
    CComPtr<IColorSchemeLibrary> c = Create<IColorSchemeLibrary>(CLSID_ColorSchemeLibrary);
    // Starts at -1 so that a getter that writes nothing cannot pass for an empty library.
    LONG count = -1;
    c->get_Count(&count);
    EXPECT_EQ(0, count); // a new object

    IUnknown* object = nullptr;
    // The request is for IID_IUnknown, the one interface COM allows when aggregating, so the
    // refusal is due to the outer object and not to the interface id.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_ColorSchemeLibrary, c, CLSCTX_INPROC_SERVER,
                                                      IID_IUnknown, reinterpret_cast<void**>(&object)));
}

// Asks the exported entry point for a creatable class, for one that has no class object, and with
// no place for the result. The last block shows that a live object alone makes the module refuse
// to unload.
TEST_F(ModuleTest, ClassObjectsAndUnknownClasses)
{
    IClassFactory* factory = nullptr;
    EXPECT_EQ(S_OK,
              DllGetClassObject(CLSID_ChannelStretch, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    ASSERT_NE(nullptr, factory);
    // The factory reference belongs to the caller and is given back before the same variable is
    // passed in again.
    factory->Release();
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              DllGetClassObject(CLSID_ColorScheme, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    EXPECT_EQ(E_POINTER, DllGetClassObject(CLSID_ChannelStretch, IID_IClassFactory, nullptr));
    {
        CComPtr<IChannelStretch> s = Create<IChannelStretch>(CLSID_ChannelStretch);
        EXPECT_EQ(S_FALSE, DllCanUnloadNow());
    }
}

// Follows one factory through two references and a lock, checking after each step that whatever
// remains still keeps the module loaded. It runs for an ordinary class and for the library class,
// which hands out one shared object.
TEST_F(ModuleTest, AHeldOrLockedFactoryKeepsTheLibraryLoaded)
{
    // Every S_FALSE below means something only if the module starts out unloadable, so the test
    // stops here otherwise.
    ASSERT_EQ(S_OK, DllCanUnloadNow()) << "no object of the module is alive";
    for (const CLSID* clsid : {&CLSID_ChannelStretch, &CLSID_ColorSchemeLibrary}) {
        IClassFactory* factory = nullptr;
        ASSERT_EQ(S_OK, DllGetClassObject(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
        EXPECT_EQ(S_FALSE, DllCanUnloadNow());
        IClassFactory* second = nullptr;
        ASSERT_EQ(S_OK, CoGetClassObject(*clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                         reinterpret_cast<void**>(&second)));
        factory->Release();
        EXPECT_EQ(S_FALSE, DllCanUnloadNow()) << "the second reference still holds it";
        // The lock is taken before the reference is dropped, because the call needs the pointer.
        // After the release, the lock is the only thing left that holds the module.
        second->LockServer(TRUE);
        second->Release();
        EXPECT_EQ(S_FALSE, DllCanUnloadNow()) << "locked";
        // A lock is not bound to the reference that took it, so a factory fetched anew can undo
        // it. Without this matching unlock the module would stay loaded and the next class would
        // start from the wrong state.
        ASSERT_EQ(S_OK, DllGetClassObject(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
        factory->LockServer(FALSE);
        factory->Release();
        EXPECT_EQ(S_OK, DllCanUnloadNow());
    }
    // Creating through the class table leaves no lock behind.
    {
        // The inner block destroys the smart pointer before DllCanUnloadNow is asked; otherwise
        // the object itself would give S_FALSE.
        CComPtr<IChannelStretch> s = Create<IChannelStretch>(CLSID_ChannelStretch);
    }
    EXPECT_EQ(S_OK, DllCanUnloadNow());
}

// MEMBERID_NIL asks for the name of the type itself instead of one of its members. The other three
// results are not wanted and are passed as null.
std::string TypeName(ITypeInfo* info)
{
    CComBSTR name;
    info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    return name.ToUtf8();
}

// Checks the registered type library in three passes: the kind of each named type, the coclasses
// with their default interfaces, and the layout of the render request. LoadRegTypeLib finds the
// library through the registry, so it must be registered as version 1.0.
TEST_F(ModuleTest, TheTypeLibraryNamesItsClassesAndRecords)
{
    CComPtr<ITypeLib> lib;
    ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_TINTSETLib, 1, 0, 0, &lib));
    std::map<std::string, TYPEKIND> kinds;
    for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
        CComPtr<ITypeInfo> info;
        ASSERT_EQ(S_OK, lib->GetTypeInfo(i, &info));
        // TKIND_MAX is no real kind, so a failed lookup cannot leave a value that matches an
        // expected one.
        TYPEKIND kind = TKIND_MAX;
        lib->GetTypeInfoType(i, &kind);
        kinds[TypeName(info)] = kind;
    }
    for (const char* record :
         {"tagRGBQUAD", "sAddToBitmapArgs", "sColorSchemeCookieList", "tagLutDescriptor", "tagLutPoint"})
        EXPECT_EQ(TKIND_RECORD, kinds[record]) << record;
    EXPECT_EQ(TKIND_ALIAS, kinds["wireHICON"]);
    EXPECT_EQ(TKIND_ENUM, kinds["ColorSchemeShareOptions"]);
    EXPECT_EQ(TKIND_DISPATCH, kinds["IChannelStretch"]);

    // A class: its default interface, and objects made through its type information.
    struct Class {
        const CLSID* clsid;
        const char* name;
        const char* itf;
        // Decides two expectations below: whether the type carries TYPEFLAG_FCANCREATE, and
        // whether CreateInstance succeeds or answers REGDB_E_CLASSNOTREG.
        bool creatable;
    } classes[] = {
        {&CLSID_ChannelStretch, "ChannelStretch", "IChannelStretch", true},
        {&CLSID_SingleColorScheme, "SingleColorScheme", "ISingleColorScheme", true},
        {&CLSID_ColorSchemeLibrary, "ColorSchemeLibrary", "IColorSchemeLibrary", true},
        {&CLSID_ColorScheme, "ColorScheme", "IColorScheme", false},
        {&CLSID_ViewColorScheme, "ViewColorScheme", "IViewColorScheme", false},
        {&CLSID_TrueColorScheme, "TrueColorScheme", "ITrueColorScheme", true},
        {&CLSID_TrueChannelColorMapLibrary, "TrueChannelColorMapLibrary", "ITrueChannelColorMapLibrary",
         true},
        {&CLSID_WfcColorScheme, "WfcColorScheme", "IWfcColorScheme", true},
        {&CLSID_WfcViewColorSchemeCollection, "WfcViewColorSchemeCollection", "IWfcViewColorSchemeCollection",
         true},
    };
    for (const Class& c : classes) {
        CComPtr<ITypeInfo> info;
        ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(*c.clsid, &info)) << c.name;
        EXPECT_EQ(c.name, TypeName(info));
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
        EXPECT_EQ(TKIND_COCLASS, attr->typekind);
        EXPECT_EQ(c.creatable, (attr->wTypeFlags & TYPEFLAG_FCANCREATE) != 0) << c.name;
        // Exactly one interface is required, because the calls below read index 0 without looking
        // further.
        ASSERT_EQ(1, attr->cImplTypes);
        // The attributes belong to the type info and go back to it after their last use, here as
        // soon as the flags and the count have been read.
        info->ReleaseTypeAttr(attr);
        INT flags = 0;
        info->GetImplTypeFlags(0, &flags);
        EXPECT_EQ(IMPLTYPEFLAG_FDEFAULT, flags);
        HREFTYPE href = 0;
        CComPtr<ITypeInfo> itf;
        // An implemented interface is reached in two steps: the index gives a reference handle,
        // and the same type info turns that handle into the interface's description.
        ASSERT_EQ(S_OK, info->GetRefTypeOfImplType(0, &href));
        ASSERT_EQ(S_OK, info->GetRefTypeInfo(href, &itf));
        EXPECT_EQ(c.itf, TypeName(itf));
        CComPtr<IDispatch> object;
        EXPECT_EQ(c.creatable ? S_OK : REGDB_E_CLASSNOTREG,
                  info->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)))
            << c.name;
    }

    // The render request: its size, and the types its pointers name.
    CComPtr<ITypeInfo> args;
    // Goes in as the number of matches wanted and comes back as the number found, so it must be 1
    // before the call.
    USHORT found = 1;
    MEMBERID id = 0;
    ITypeInfo* hit = nullptr;
    // Held in a string object because FindName takes a writable buffer.
    std::u16string name = u"sAddToBitmapArgs";
    ASSERT_EQ(S_OK, lib->FindName(name.data(), 0, &hit, &id, &found));
    ASSERT_EQ(1, found);
    args = hit;
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(S_OK, args->GetTypeAttr(&attr));
    // The size in the type library has to equal the compiler's sizeof; a field added on one side
    // only shows up here or in the count of 23 that follows.
    EXPECT_EQ(sizeof(sAddToBitmapArgs), attr->cbSizeInstance);
    EXPECT_EQ(23, attr->cVars);
    args->ReleaseTypeAttr(attr);
    // One pointer field of the record: its zero-based position in the type library, its offset in
    // the C++ struct, and the type it must point to.
    struct Pointer {
        UINT index;
        size_t offset;
        const char* names;
    } pointers[] = {
        {12, offsetof(sAddToBitmapArgs, pStretches), "IChannelStretchCollection"},
        {14, offsetof(sAddToBitmapArgs, pStretch), "IChannelStretch"},
        {15, offsetof(sAddToBitmapArgs, pCookies), "sColorSchemeCookieList"},
    };
    for (const Pointer& p : pointers) {
        VARDESC* var = nullptr;
        ASSERT_EQ(S_OK, args->GetVarDesc(p.index, &var));
        // oInst is the byte offset recorded in the type library. For variable 12, pStretches, both
        // sides must give 112.
        EXPECT_EQ(p.offset, var->oInst) << p.names;
        // The type is read in layers: a pointer, then the user-defined type behind it, then its
        // reference handle. lptdesc may be followed only once VT_PTR is certain, and hreftype only
        // once VT_USERDEFINED is.
        ASSERT_EQ(VT_PTR, var->elemdescVar.tdesc.vt);
        ASSERT_EQ(VT_USERDEFINED, var->elemdescVar.tdesc.lptdesc->vt);
        CComPtr<ITypeInfo> referred;
        ASSERT_EQ(S_OK, args->GetRefTypeInfo(var->elemdescVar.tdesc.lptdesc->hreftype, &referred));
        EXPECT_EQ(p.names, TypeName(referred));
        args->ReleaseVarDesc(var);
    }
}

// Fixes the index rules: reading outside the entries answers E_FAIL, while writing or removing
// there answers E_INVALIDARG. A write at the index equal to the count appends.
TEST_F(ModuleTest, CommonCollectionBehaviour)
{
    CComPtr<IChannelStretchCollection> c = Create<IChannelStretchCollection>(CLSID_ChannelStretchCollection);
    CComPtr<IChannelStretch> s[3];
    for (auto& item : s) {
        item = Create<IChannelStretch>(CLSID_ChannelStretch);
        c->AddItem(item);
    }
    CComPtr<IChannelStretch> got;
    EXPECT_EQ(E_FAIL, c->get_Item(-1, &got));
    EXPECT_EQ(E_FAIL, c->get_Item(3, &got));
    EXPECT_EQ(E_INVALIDARG, c->put_Item(-1, s[0]));
    // With three entries, index 3 is the append position and 4 would leave a gap, so 4 is refused.
    EXPECT_EQ(E_INVALIDARG, c->put_Item(4, s[0]));
    EXPECT_EQ(S_OK, c->put_Item(3, s[1])); // appends
    LONG count = 0;
    c->get_Count(&count);
    EXPECT_EQ(4, count);
    // A count below the present one is ignored: the four entries stay.
    c->put_Count(2);
    c->get_Count(&count);
    EXPECT_EQ(4, count);
    // The entries were s0, s1, s2, s1. Without the first, three remain, so index 3 is now outside
    // and index 0 holds s1.
    EXPECT_EQ(S_OK, c->RemoveItem(0));
    EXPECT_EQ(E_INVALIDARG, c->RemoveItem(3));
    c->get_Item(0, &got);
    EXPECT_EQ(s[1].p, got.p);
}

// Reads three entries in pairs and then checks the position rules of the enumerator and of its
// clone.
TEST_F(ModuleTest, EnumeratorHandsOutTheEntries)
{
    CComPtr<IColorSchemeLibrary> lib = Create<IColorSchemeLibrary>(CLSID_ColorSchemeLibrary);
    // The library object is shared as long as someone holds it and may already have entries, so
    // they are removed until the count is 0. The loop ends only because each removal lowers the
    // count.
    while (true) {
        LONG n = 0;
        lib->get_Count(&n);
        if (n == 0)
            break;
        lib->RemoveItem(0);
    }
    for (int i = 0; i < 3; ++i)
        lib->AddItem(Create<IColorScheme>(CLSID_SingleColorScheme));
    CComPtr<IUnknown> unknown;
    ASSERT_EQ(S_OK, lib->get__NewEnum(&unknown));
    CComPtr<IEnumColorScheme> e;
    ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IEnumColorScheme, reinterpret_cast<void**>(&e)));
    IColorScheme* items[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(S_OK, e->Next(2, items, &fetched));
    EXPECT_EQ(2u, fetched);
    // Next hands out counted references, and the caller releases each one.
    for (IColorScheme* item : items)
        item->Release();
    // Only one of the three entries is left, so asking for two gives S_FALSE with a fetched count
    // of 1.
    EXPECT_EQ(S_FALSE, e->Next(2, items, &fetched));
    EXPECT_EQ(1u, fetched);
    // Only the first slot was fetched this time, so only that one is released.
    items[0]->Release();
    // Skipping nothing succeeds even at the end of the sequence.
    EXPECT_EQ(S_OK, e->Skip(0));
    // The fetched count may be left out only when a single entry is asked for; here two are.
    EXPECT_EQ(E_POINTER, e->Next(2, items, nullptr));
    e->Reset();
    CComPtr<IEnumColorScheme> copy;
    e->Clone(&copy);
    // The clone starts where the original stands, which is the beginning after Reset. It can pass
    // all three entries, and one more step finds none.
    EXPECT_EQ(S_OK, copy->Skip(3));
    EXPECT_EQ(S_FALSE, copy->Skip(1));
}

// Works the way a script engine does: a ProgID becomes a CLSID, names become DISPIDs, and every
// access goes through Invoke. It ends with AddToBitmap, whose name resolves although Invoke
// refuses to call it.
TEST_F(ModuleTest, SchemesDrivenThroughIDispatch)
{
    CComPtr<IDispatch> scheme;
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"Varnok.QzK7.Display.RGB.Scheme", &clsid));
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                     reinterpret_cast<void**>(&scheme)));
    // Looks a name up on the scheme. DISPID_UNKNOWN remains if the lookup fails, so the Invoke
    // that follows does not run with a random number.
    auto id = [&](const char16_t* name) {
        DISPID dispid = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        EXPECT_EQ(S_OK, scheme->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid));
        return dispid;
    };
    CComVariant result;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    ASSERT_EQ(S_OK, scheme->Invoke(id(u"Identifier"), IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result,
                                   nullptr, nullptr));
    EXPECT_EQ(CComBSTR("rgb"), CComBSTR(result.bstrVal));

    CComVariant value(LONG(5));
    // A property put has to name its value argument DISPID_PROPERTYPUT, which is why the
    // parameters below carry one argument and one name.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS one = {&value, &put, 1, 1};
    ASSERT_EQ(S_OK, scheme->Invoke(id(u"OverloadIndicator"), IID_NULL, 0, DISPATCH_PROPERTYPUT, &one, nullptr,
                                   nullptr, nullptr));
    // Releases the string from the previous call before the variant receives a new value.
    result.Clear();
    scheme->Invoke(id(u"OverloadIndicator"), IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                   nullptr);
    EXPECT_EQ(VT_BOOL, result.vt);
    // The 5 written above comes back as VARIANT_TRUE: the property converts its input to a boolean
    // and does not keep the number.
    EXPECT_EQ(VARIANT_TRUE, result.boolVal);

    CComVariant three(LONG(3));
    DISPPARAMS count = {&three, &put, 1, 1};
    ASSERT_EQ(S_OK, scheme->Invoke(id(u"ChannelCount"), IID_NULL, 0, DISPATCH_PROPERTYPUT, &count, nullptr,
                                   nullptr, nullptr));
    CComVariant views(LONG(2));
    DISPPARAMS viewCount = {&views, &put, 1, 1};
    ASSERT_EQ(S_OK, scheme->Invoke(id(u"ViewCount"), IID_NULL, 0, DISPATCH_PROPERTYPUT, &viewCount, nullptr,
                                   nullptr, nullptr));
    // Colors(0, 0, 3): one colour per channel (the arguments arrive in reverse order).
    CComVariant args[3] = {CComVariant(LONG(3)), CComVariant(LONG(0)), CComVariant(LONG(0))};
    DISPPARAMS colors = {args, nullptr, 3, 0};
    result.Clear();
    EXPECT_EQ(S_OK, scheme->Invoke(id(u"Colors"), IID_NULL, 0, DISPATCH_PROPERTYGET, &colors, &result,
                                   nullptr, nullptr));
    ASSERT_EQ(VT_ARRAY | VT_I4, result.vt);
    EXPECT_EQ(3u, lw::SafeArrayElementCount(result.parray));

    // A member that takes a record cannot be called by a script.
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, scheme->Invoke(id(u"AddToBitmap"), IID_NULL, 0, DISPATCH_METHOD, &none,
                                                    nullptr, nullptr, nullptr));
}

// Resolves ProgIDs with and without a version suffix to the expected classes, then drives a
// true-colour and a weighted scheme by name only.
TEST_F(ModuleTest, TrueColourAndWeightedFalseColourClassesByProgId)
{
    struct Entry {
        const char16_t* progId;
        const CLSID* clsid;
    } entries[] = {
        {u"Varnok.QzK7.Display.True.Map", &CLSID_TrueChannelColorMap},
        {u"Varnok.QzK7.Display.True.Library.1", &CLSID_TrueChannelColorMapLibrary},
        {u"Varnok.QzK7.Display.True.Scheme", &CLSID_TrueColorScheme},
        {u"Varnok.QzK7.Display.TrueViewColorChannel", &CLSID_TrueViewColorChannel},
        {u"Varnok.QzK7.Display.TrueViewColorSchemeCollection", &CLSID_TrueViewColorSchemeCollection},
        {u"Varnok.QzK7.Display.WFC.Scheme", &CLSID_WfcColorScheme},
        {u"Varnok.QzK7.Display.WFC.Scheme.1", &CLSID_WfcColorScheme},
        {u"Varnok.QzK7.Display.WfcViewColorScheme", &CLSID_WfcViewColorScheme},
        {u"Varnok.QzK7.Display.WfcViewColorSchemeCollection.1", &CLSID_WfcViewColorSchemeCollection},
    };
    for (const Entry& e : entries) {
        CLSID clsid{};
        ASSERT_EQ(S_OK, CLSIDFromProgID(e.progId, &clsid));
        EXPECT_TRUE(clsid == *e.clsid);
        CComPtr<IDispatch> object;
        EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                         reinterpret_cast<void**>(&object)));
    }
    // Scripts reach both schemes' members by name.
    for (const char16_t* progId : {u"Varnok.QzK7.Display.True.Scheme", u"Varnok.QzK7.Display.WFC.Scheme"}) {
        CLSID clsid{};
        CLSIDFromProgID(progId, &clsid);
        CComPtr<IDispatch> scheme;
        ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                         reinterpret_cast<void**>(&scheme)));
        auto id = [&](const char16_t* name) {
            DISPID dispid = DISPID_UNKNOWN;
            LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
            EXPECT_EQ(S_OK, scheme->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid));
            return dispid;
        };
        CComVariant two(LONG(2));
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS one = {&two, &put, 1, 1};
        // The view count is set before Views is read, so the collection returned there has to
        // report 2.
        ASSERT_EQ(S_OK, scheme->Invoke(id(u"ViewCount"), IID_NULL, 0, DISPATCH_PROPERTYPUT, &one, nullptr,
                                       nullptr, nullptr));
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        CComVariant views;
        ASSERT_EQ(S_OK, scheme->Invoke(id(u"Views"), IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &views,
                                       nullptr, nullptr));
        ASSERT_EQ(VT_DISPATCH, views.vt);
        CComVariant count;
        DISPID countId = DISPID_UNKNOWN;
        LPOLESTR countName[] = {const_cast<LPOLESTR>(u"Count")};
        // The views object has DISPIDs of its own, so Count is looked up on it and not through the
        // lambda, which asks the scheme.
        views.pdispVal->GetIDsOfNames(IID_NULL, countName, 1, 0, &countId);
        ASSERT_EQ(S_OK, views.pdispVal->Invoke(countId, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &count,
                                               nullptr, nullptr));
        EXPECT_EQ(2, count.lVal);
    }

    // Schemes of both kinds are told apart by their interfaces only.
    CComPtr<IColorScheme> wfc = Create<IColorScheme>(CLSID_WfcColorScheme);
    CComPtr<IUnknown> other;
    EXPECT_EQ(E_NOINTERFACE, wfc->QueryInterface(IID_ISingleColorScheme, reinterpret_cast<void**>(&other)));
    EXPECT_EQ(E_NOINTERFACE, wfc->QueryInterface(IID_ITrueColorScheme, reinterpret_cast<void**>(&other)));
}

} // namespace

namespace
{

// An outer object that counts its references and hands its inner object's interfaces out.
struct Outer final : IUnknown {
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        // COM identity: whoever asks any interface of the aggregate for IUnknown must get the
        // outer object, so this one request is not passed on.
        if (iid == IID_IUnknown) {
            *object = this;
            AddRef();
            return S_OK;
        }
        // Needs inner to be set first. No AddRef follows, because the interface the inner object
        // returns already counts on this outer object.
        return inner->QueryInterface(iid, object);
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    // Nothing is deleted at zero, since the test keeps this object on the stack.
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    // The 1 stands for the test's own reference, so a return to 1 means that the aggregate has
    // given back all of its references.
    ULONG refs = 1;
    IUnknown* inner = nullptr;
};

// Creates a stretch inside an outer object and follows both reference counts. The first attempt is
// refused because an aggregated object may be asked only for IUnknown at creation.
TEST_F(ModuleTest, StandardClassesAggregate)
{
    Outer outer;
    IUnknown* inner = nullptr;
    IChannelStretch* refused = nullptr;
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              CoCreateInstance(CLSID_ChannelStretch, &outer, CLSCTX_INPROC_SERVER, IID_IChannelStretch,
                               reinterpret_cast<void**>(&refused)));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ChannelStretch, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&inner)));
    // Must be done before another interface is requested through the outer object, which forwards
    // to this pointer.
    outer.inner = inner;
    IChannelStretch* stretch = nullptr;
    ASSERT_EQ(S_OK, inner->QueryInterface(IID_IChannelStretch, reinterpret_cast<void**>(&stretch)));
    EXPECT_EQ(2u, outer.refs); // the inner object's interfaces count on the outer object
    IUnknown* identity = nullptr;
    stretch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity);
    identity->Release();
    stretch->put_Gamma(2);
    double gamma = 0;
    stretch->get_Gamma(&gamma);
    EXPECT_EQ(2, gamma);
    // The stretch goes before the inner unknown, whose last release ends the object that both
    // belong to.
    stretch->Release();
    EXPECT_EQ(1u, outer.refs);
    // The inner unknown keeps its own count, separate from the outer one, and reaches 0 here.
    EXPECT_EQ(0u, inner->Release());
}

TEST_F(ModuleTest, RenderRequestLayout)
{
    // The one 64-bit layout of the record that views and schemes share.
    EXPECT_EQ(0u, offsetof(sAddToBitmapArgs, bmiBitsSize));
    EXPECT_EQ(28u, offsetof(sAddToBitmapArgs, bmiBitsMemSize));
    // Pointer fields sit on multiples of 8: the memory size at 28 takes four bytes and the pointer
    // follows at 32. A field inserted before this point would move everything after it.
    EXPECT_EQ(32u, offsetof(sAddToBitmapArgs, pBmiBits));
    EXPECT_EQ(40u, offsetof(sAddToBitmapArgs, dataType));
    EXPECT_EQ(72u, offsetof(sAddToBitmapArgs, dataMemSize));
    EXPECT_EQ(80u, offsetof(sAddToBitmapArgs, pData));
    EXPECT_EQ(88u, offsetof(sAddToBitmapArgs, dataHigher));
    EXPECT_EQ(104u, offsetof(sAddToBitmapArgs, viewIndex));
    EXPECT_EQ(112u, offsetof(sAddToBitmapArgs, pStretches));
    EXPECT_EQ(120u, offsetof(sAddToBitmapArgs, Channel));
    EXPECT_EQ(128u, offsetof(sAddToBitmapArgs, pStretch));
    EXPECT_EQ(136u, offsetof(sAddToBitmapArgs, pCookies));
    EXPECT_EQ(144u, offsetof(sAddToBitmapArgs, pStretch2));
    EXPECT_EQ(152u, offsetof(sAddToBitmapArgs, dataLimit));
    EXPECT_EQ(172u, offsetof(sAddToBitmapArgs, lDataLowerLimit));
    EXPECT_EQ(176u, sizeof(sAddToBitmapArgs));
    // Two 4-byte counters and an 8-byte pointer: 8 + 8 = 16.
    EXPECT_EQ(16u, sizeof(sColorSchemeCookieList));
    EXPECT_EQ(48u, sizeof(tagLutDescriptor));
}

} // namespace

namespace
{

// The largest LONG must be answered with E_INVALIDARG, not with an attempt to reserve room for
// that many entries.
TEST_F(ModuleTest, HugeCountsFromScriptsAreRefused)
{
    CComPtr<IChannelStretchCollection> stretches =
        Create<IChannelStretchCollection>(CLSID_ChannelStretchCollection);
    EXPECT_EQ(E_INVALIDARG, stretches->put_Count(0x7FFFFFFF));
    CComPtr<IColorSchemeCollection> c = Create<IColorSchemeCollection>(CLSID_ColorSchemeCollection);
    EXPECT_EQ(E_INVALIDARG, c->put_ViewCount(0x7FFFFFFF));
    CComPtr<IColorScheme> s = Create<IColorScheme>(CLSID_MultiColorScheme);
    EXPECT_EQ(E_INVALIDARG, s->put_ViewCount(0x7FFFFFFF));
    EXPECT_EQ(E_INVALIDARG, s->put_ChannelCount(0x7FFFFFFF));
    // View 0 has to exist, so that the refusal below is about the extreme range and not about the
    // view index.
    ASSERT_EQ(S_OK, s->put_ViewCount(1));
    VARIANT colours;
    VariantInit(&colours);
    EXPECT_EQ(E_INVALIDARG, s->get_Colors(0, -0x7FFFFFFF, 0x7FFFFFFF, &colours));
    LONG count = -1;
    stretches->get_Count(&count);
    // A refused count leaves the collection as it was, which here is empty.
    EXPECT_EQ(0, count);
}

// A negative channel count is no count: every kind refuses it and its views keep their channels.
TEST_F(ModuleTest, NegativeChannelCountsAreRefusedByEveryKind)
{
    for (const CLSID* kind :
         {&CLSID_MultiColorScheme, &CLSID_SingleColorScheme, &CLSID_TrueColorScheme, &CLSID_WfcColorScheme}) {
        CComPtr<IColorScheme> s = Create<IColorScheme>(*kind);
        ASSERT_TRUE(s);
        // A valid count comes first, so that reading 3 back shows that the refused -5 changed
        // nothing.
        ASSERT_EQ(S_OK, s->put_ChannelCount(3));
        ASSERT_EQ(S_OK, s->put_ViewCount(1));
        EXPECT_EQ(E_INVALIDARG, s->put_ChannelCount(-5));
        LONG count = 0;
        s->get_ChannelCount(&count);
        EXPECT_EQ(3, count);
        CComPtr<IViewColorScheme> view;
        // Some kinds may not offer a view for channel -1; for those, the view of channel 0 is
        // taken.
        if (FAILED(s->GetViewColorScheme(0, -1, &view)))
            ASSERT_EQ(S_OK, s->GetViewColorScheme(0, 0, &view));
        ASSERT_TRUE(view);
        // The start value fails the check below, so the getter really has to write a channel.
        LONG channel = -1;
        view->get_Channel(&channel);
        EXPECT_GE(channel, 0);
    }
    CComPtr<IColorSchemeCollection> c = Create<IColorSchemeCollection>(CLSID_ColorSchemeCollection);
    ASSERT_EQ(S_OK, c->put_ChannelCount(2));
    EXPECT_EQ(E_INVALIDARG, c->put_ChannelCount(-5));
    LONG count = 0;
    c->get_ChannelCount(&count);
    EXPECT_EQ(2, count);
}

} // namespace
