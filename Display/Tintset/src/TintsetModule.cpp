// The module: class table, class factories, registration with the shared-library use count, and
// the two error reports.

#include "TintsetModule.h"
#include "TintsetClasses.h"
#include "TintsetDescriptions.h"

#include "com/register.h"
#include "win32/debug.h"
#include "win32/error.h"
#include "win32/format.h"
#include "win32/module.h"
#include "win32/registry.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace lw::tintset
{

// A function-local static exists from the first call on, so factories built during static
// initialization can already take its address.
std::atomic<LONG>& ModuleLockCount()
{
    static std::atomic<LONG> count{0};
    return count;
}

// Answers true for a null pointer, after a message box that waits for the user, and false
// otherwise, so the caller can test the result and leave.
bool ReportPointerError(const void* p, const char* name, const char* file, int line)
{
    if (p)
        return false;
    // The message shows the part after the last slash: "src/Map.cpp" becomes "Map.cpp", and a path
    // without a slash is printed whole. snprintf cuts text that does not fit the buffer.
    const char* slash = file ? std::strrchr(file, '/') : nullptr;
    char text[512];
    std::snprintf(text, sizeof text, "pointer error: %s == NULL in %s (%d)", name ? name : "",
                  slash ? slash + 1 : (file ? file : ""), line);
    MessageBoxA(nullptr, text, "Error", MB_OK);
    return true;
}

// Passes hr through unchanged, so it can wrap a call within a return. Success codes, S_FALSE
// included, come back without a message box.
HRESULT ReportResultError(HRESULT hr, const char* call, const char* file, int line)
{
    if (SUCCEEDED(hr))
        return hr;
    const char* slash = file ? std::strrchr(file, '/') : nullptr;
    char text[640];
    std::snprintf(text, sizeof text, "result error: 0x%08X %s in %s (%d)", static_cast<unsigned>(hr),
                  call ? call : "", slash ? slash + 1 : (file ? file : ""), line);
    MessageBoxA(nullptr, text, "Error", MB_OK);
    return hr;
}

HRESULT CopyBstr(BSTR from, BSTR* to)
{
    *to = nullptr;
    // SysStringLen gives 0 for null and otherwise the stored length, so embedded null characters
    // are copied too. A null source stays null with S_OK, while an empty string becomes a new
    // empty string. The caller frees the result with SysFreeString.
    UINT length = SysStringLen(from);
    if (!from)
        return S_OK;
    *to = SysAllocStringLen(from, length);
    return *to ? S_OK : E_OUTOFMEMORY;
}

bool SameText(BSTR a, BSTR b)
{
    // Null and empty both have length 0 and so compare equal. Otherwise the comparison is exact,
    // with case and embedded nulls counting.
    UINT la = SysStringLen(a), lb = SysStringLen(b);
    if (la != lb)
        return false;
    for (UINT i = 0; i < la; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Finds a creator function by its exported name and lets it fill *out. A missing library and a
// missing symbol both end in E_NOTIMPL; a failed load is remembered by the static handle and not
// tried again.
HRESULT CreateDialogObject(const char* creator, IDispatch** out)
{
    *out = nullptr;
    // The dialog library links this server, so it is reached by module and symbol, once.
    static const HMODULE dialogs = LoadLibraryA("libTintsetDlg.so");
    using Creator = LONG (*)(IDispatch**);
    auto create = dialogs ? reinterpret_cast<Creator>(GetProcAddress(dialogs, creator)) : nullptr;
    if (!create) {
        OutputDebugStringA((std::string("Tintset: ") + creator + " is not in the dialog library\n").c_str());
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return E_NOTIMPL;
    }
    HRESULT hr = create(out);
    if (FAILED(hr))
        return hr;
    // A creator that reports success but leaves the pointer null is turned into a failure, so
    // callers can use *out after success.
    return *out ? S_OK : E_FAIL;
}

// Makes a dialog object by name, has its page create the window under hParent and then gives the
// page the scheme. The caller receives the dialog object's IDispatch, not the page interface.
HRESULT CreateSchemeControl(const char* creator, LONG_PTR hParent, IDispatch* scheme, IDispatch** ppCtrl)
{
    TS_CHECK_POINTER(ppCtrl, "ppCtrl");
    *ppCtrl = nullptr;
    // The smart pointer releases the dialog on an early return; Detach at the end moves its
    // reference to the caller without counting.
    CComPtr<IDispatch> dialog;
    HRESULT hr = CreateDialogObject(creator, &dialog);
    if (FAILED(hr))
        return hr;
    CComPtr<ITintsetPage> page;
    dialog->QueryInterface(IID_ITintsetPage, reinterpret_cast<void**>(&page));
    TS_CHECK_POINTER(page.p, "pRSP");
    page->CreateDialog(reinterpret_cast<HWND>(hParent));
    page->SetColorScheme(scheme);
    *ppCtrl = dialog.Detach();
    return S_OK;
}

namespace
{

// One row per class, the common source for the class table, the registry entries, the type
// library's coclasses and the lookup by CLSID. A change to a row reaches all four.
struct ClassEntry {
    const CLSID* clsid;
    const char* name; // the coclass's name in the type library
    const char* word; // the ProgID's word
    const char* description;
    const lw::InterfaceDesc& (*itf)();  // the default interface
    ObjectCreator creator;              // standard factory
    IClassFactory* (*libraryFactory)(); // or the library factory; neither: described only
    const char* progIdText = nullptr;   // the ProgIDs' text when it is not the class's
    // False for rows that are only described: they get no factory, no class table or registry
    // entry and no TYPEFLAG_FCANCREATE.
    bool Creatable() const { return creator || libraryFactory; }
};

// Pastes the name into the CLSID symbol and also quotes it: ColorScheme gives &CLSID_ColorScheme
// and "ColorScheme". progIdText is left out and stays null; a row that needs it is written without
// the macro, as the last one is.
#define TS_CLASS(name, word, description, itf, creator, library)                                             \
    {                                                                                                        \
        &CLSID_##name, #name, word, description, &lw::DescriptionOf<itf>, creator, library                   \
    }
// A class whose ProgID word is its name, made by its Create function through the standard factory.
#define TS_PLAIN_CLASS(name) TS_CLASS(name, #name, #name " Class", I##name, &Create##name, nullptr)

// The type library's order.
const ClassEntry kClasses[] = {
    TS_PLAIN_CLASS(ChannelColorMap),
    TS_PLAIN_CLASS(ChannelColorMapCollection),
    TS_CLASS(ColorScheme, "ColorScheme", "ColorScheme Class", IColorScheme, nullptr, nullptr),
    TS_PLAIN_CLASS(ColorSchemeCollection),
    TS_CLASS(ViewColorScheme, "ViewColorScheme", "ViewColorScheme Class", IViewColorScheme, nullptr, nullptr),
    TS_PLAIN_CLASS(ViewColorSchemeCollection),
    TS_PLAIN_CLASS(ChannelStretch),
    TS_PLAIN_CLASS(ChannelStretchCollection),
    TS_PLAIN_CLASS(SingleViewColorScheme),
    TS_CLASS(SingleColorScheme, "LUT.Scheme", "LUT ColorScheme Class", ISingleColorScheme,
             &CreateSingleColorScheme, nullptr),
    TS_CLASS(SingleChannelColorMap, "LUT.Map", "SingleChannelColorMap Class", ISingleChannelColorMap,
             &CreateSingleChannelColorMap, nullptr),
    TS_PLAIN_CLASS(SingleViewColorSchemeCollection),
    TS_CLASS(MultiChannelColorMap, "RGB.Map", "MultiChannelColorMap Class", IMultiChannelColorMap,
             &CreateMultiChannelColorMap, nullptr),
    TS_PLAIN_CLASS(SingleChannelColorMapCollection),
    TS_PLAIN_CLASS(MultiChannelColorMapCollection),
    TS_PLAIN_CLASS(MultiViewColorScheme),
    TS_CLASS(MultiColorScheme, "RGB.Scheme", "RGB ColorScheme Class", IMultiColorScheme,
             &CreateMultiColorScheme, nullptr),
    TS_PLAIN_CLASS(MultiViewColorSchemeCollection),
    TS_CLASS(SingleChannelColorMapLibrary, "LUT.Library", "SingleChannelColorMapLibrary Class",
             ISingleChannelColorMapLibrary, nullptr, &SingleChannelColorMapLibraryFactory),
    TS_CLASS(MultiChannelColorMapLibrary, "RGB.Library", "MultiChannelColorMapLibrary Class",
             IMultiChannelColorMapLibrary, nullptr, &MultiChannelColorMapLibraryFactory),
    TS_CLASS(ColorSchemeLibrary, "ColorSchemeLibrary", "ColorSchemeLibrary Class", IColorSchemeLibrary,
             nullptr, &ColorSchemeLibraryFactory),
    TS_PLAIN_CLASS(MultiViewColorChannel),
    TS_PLAIN_CLASS(MultiViewColorChannelCollection),
    TS_CLASS(DisplayColorSets, "ColorSets", "Varnok QzK7 Display ColorSets Class", IDisplayColorSets,
             &CreateDisplayColorSets, nullptr),
    TS_CLASS(TrueChannelColorMap, "True.Map", "TrueChannelColorMap Class", ITrueChannelColorMap,
             &CreateTrueChannelColorMap, nullptr),
    TS_PLAIN_CLASS(TrueChannelColorMapCollection),
    TS_CLASS(TrueChannelColorMapLibrary, "True.Library", "TrueChannelColorMapLibrary Class",
             ITrueChannelColorMapLibrary, &CreateTrueChannelColorMapLibrary, nullptr),
    TS_PLAIN_CLASS(TrueViewColorChannel),
    TS_PLAIN_CLASS(TrueViewColorChannelCollection),
    TS_PLAIN_CLASS(TrueViewColorScheme),
    TS_PLAIN_CLASS(TrueViewColorSchemeCollection),
    TS_CLASS(TrueColorScheme, "True.Scheme", "True ColorScheme Class", ITrueColorScheme,
             &CreateTrueColorScheme, nullptr),
    TS_PLAIN_CLASS(WfcViewColorScheme),
    TS_PLAIN_CLASS(WfcViewColorSchemeCollection),
    {&CLSID_WfcColorScheme, "WfcColorScheme", "WFC.Scheme", "WFC ColorScheme Class",
     &lw::DescriptionOf<IWfcColorScheme>, &CreateWfcColorScheme, nullptr, "WFC Color Scheme Class"},
};
#undef TS_PLAIN_CLASS
#undef TS_CLASS
constexpr size_t kClassCount = sizeof kClasses / sizeof kClasses[0];

// The word "LUT.Map" gives a ProgID ending in "LUT.Map.1" when versioned and in "LUT.Map"
// otherwise. Registration and removal both build their names here and must agree.
std::string ProgId(const ClassEntry& e, bool versioned)
{
    return std::string("Varnok.QzK7.Display.") + e.word + (versioned ? ".1" : "");
}

// Created at the latest inside g_classTable's constructor, so it is destroyed after that object,
// whose destructor still locks it.
std::mutex& FactoryLock()
{
    static std::mutex lock;
    return lock;
}

// Slot i belongs to row i of kClasses. FactoryAt fills it on demand and ~ClassTableEntries clears
// it, both under FactoryLock.
IClassFactory* g_factories[kClassCount] = {};

// The cached factories hold no reference of their own: the class table owns them (see
// ClassTableEntries), and a client's reference beyond the table's holds a module lock.
IClassFactory* FactoryAt(size_t i)
{
    if (!kClasses[i].Creatable())
        return nullptr;
    // The lock covers test and creation together, so two threads asking for the same class get one
    // factory.
    std::lock_guard<std::mutex> lock(FactoryLock());
    if (!g_factories[i]) {
        const ClassEntry& e = kClasses[i];
        g_factories[i] =
            e.libraryFactory ? e.libraryFactory() : new lw::ClassFactory(e.creator, &ModuleLockCount());
    }
    return g_factories[i];
}

// Enters every class into the process's class table while the library is loaded.
struct ClassTableEntries {
    ClassTableEntries()
    {
        for (size_t i = 0; i < kClassCount; ++i) {
            // Null for a described-only class, which is skipped. For the others this call also
            // fills the cache that ServerClassFactory reads later.
            IClassFactory* factory = FactoryAt(i);
            // The table takes the factory over; a class already there keeps ours in the cache.
            if (factory &&
                SUCCEEDED(lw::RegisterClassObject(*kClasses[i].clsid, ProgId(kClasses[i], true).c_str(),
                                                  factory, ProgId(kClasses[i], false).c_str())))
                factory->Release();
        }
    }
    // Revoking comes before clearing: the class table may hold the last reference to a standard
    // factory, so the cached pointers may no longer be valid afterwards and are set to null, not
    // released.
    ~ClassTableEntries()
    {
        OutputDebugStringA("TINTSET.DLL Terminating!\n");
        // The table's release ends the standard factories (unless a client still holds one).
        for (size_t i = 0; i < kClassCount; ++i)
            if (kClasses[i].Creatable())
                lw::RevokeClassObject(*kClasses[i].clsid);
        std::lock_guard<std::mutex> lock(FactoryLock());
        for (size_t i = 0; i < kClassCount; ++i)
            g_factories[i] = nullptr;
        OutputDebugStringA("TINTSET.DLL Terminated!\n");
    }
};
// Must stay below kClasses and g_factories, which it uses: objects in one source file are
// initialized in order of definition.
const ClassTableEntries g_classTable;

const char kRefCountKey[] = "SOFTWARE\\Varnok\\Shared\\Bin\\Tintset.dll";

// Looks up the module that contains this function's own address, since a null handle would name
// the host executable. GetModuleFileNameA returns the buffer size when the path is cut, so 4096
// gives an empty string and 4095 is the longest path accepted.
std::string ModulePath()
{
    char path[4096];
    DWORD n = GetModuleFileNameA(lw::GetModuleOfAddress(reinterpret_cast<const void*>(&ModulePath)), path,
                                 sizeof path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

// The use count; a key that cannot be opened counts as 0.
DWORD ReadRefCount(HKEY key)
{
    // A missing value, or one of another type or size, also reads as 0.
    DWORD value = 0, type = 0, size = sizeof value;
    if (RegQueryValueExA(key, "RefCount", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return 0;
    return value;
}

void WriteRefCount(HKEY key, DWORD value)
{
    RegSetValueExA(key, "RefCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Writes the entries of the creatable classes, then the type library record. The first failing
// class ends the run with its error, and DllRegisterServer then leaves the use count alone.
HRESULT RegisterClassesAndLibrary()
{
    std::string path = ModulePath();
    for (const ClassEntry& e : kClasses) {
        if (!e.Creatable())
            continue;
        HRESULT hr = lw::RegisterServerClass(*e.clsid, ProgId(e, true).c_str(), ProgId(e, false).c_str(),
                                             e.description, path.c_str(), &LIBID_TINTSETLib);
        if (FAILED(hr))
            return hr;
        // Replaces the default value, named by null, of both ProgID keys. This has to follow
        // RegisterServerClass, because RegOpenKeyExA opens existing keys only. It applies to the
        // last row, where the text is "WFC Color Scheme Class" and the description "WFC
        // ColorScheme Class".
        if (e.progIdText)
            for (bool versioned : {true, false}) {
                HKEY key = nullptr;
                if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ProgId(e, versioned).c_str(), 0, KEY_ALL_ACCESS, &key) ==
                    ERROR_SUCCESS) {
                    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(e.progIdText),
                                   DWORD(std::strlen(e.progIdText) + 1));
                    RegCloseKey(key);
                }
            }
        std::string server = "CLSID\\" + lw::GuidToString(*e.clsid) + "\\InprocServer32";
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, server.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            // Declares that the objects expect a single-threaded apartment. The size is 10: nine
            // letters and the terminating null, which REG_SZ data includes.
            static const char model[] = "Apartment";
            RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(model),
                           sizeof model);
            RegCloseKey(key);
        }
    }
    return lw::RegisterTypeLibRecord(LIBID_TINTSETLib, 1, 0, path.c_str(),
                                     "Varnok Qz-K7 Tint Set 1.0 Type Library");
}

// The first registration creates the key, reads 0 and writes 1; later ones open the same key and
// add one.
void RaiseRefCount()
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRefCountKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    WriteRefCount(key, ReadRefCount(key) + 1);
    RegCloseKey(key);
}

// True only for a key that opens and has neither subkeys nor values. One that cannot be opened or
// queried counts as not empty, which ends the climb in DllUnregisterServer.
bool KeyIsEmpty(const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD subKeys = 0, values = 0;
    LONG rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && subKeys == 0 && values == 0;
}

} // namespace

// Null means either an unknown CLSID or a class that is described but not creatable. The pointer
// is borrowed: whoever passes it to a client must take a reference first.
IClassFactory* ServerClassFactory(REFCLSID clsid)
{
    for (size_t i = 0; i < kClassCount; ++i)
        if (*kClasses[i].clsid == clsid)
            return FactoryAt(i);
    return nullptr;
}

// The static's initializer runs the lambda once, on the first call. A new interface needs its own
// Add line here, while coclasses come from kClasses by themselves.
const lw::TypeLibDesc& TypeLibrary()
{
    static const lw::TypeLibDesc& lib = []() -> const lw::TypeLibDesc& {
        const lw::EnumDesc& shareOptions =
            lw::DescribeEnum("ColorSchemeShareOptions")
                .Value("NoShareColorScheme", NoShareColorScheme)
                .Value("DocumentShareColorScheme", DocumentShareColorScheme)
                .Value("ApplicationShareColorScheme", ApplicationShareColorScheme);
        // Icons are handles of the drawing layer's table: pointer-sized values.
        const lw::AliasDesc& wireHICON = lw::DescribeAlias("wireHICON", lw::FieldType{VT_INT_PTR});
        lw::TypeLibBuilder builder = lw::DescribeLibrary("TINTSETLib", LIBID_TINTSETLib, 1, 0)
                                         .Help("Varnok Qz-K7 Tint Set 1.0 Type Library")
                                         .Add(lw::RecordDescriptionOf<RGBQUAD>())
                                         .Add(lw::RecordDescriptionOf<sColorSchemeCookieList>())
                                         .Add(lw::RecordDescriptionOf<sAddToBitmapArgs>())
                                         .Add(lw::RecordDescriptionOf<tagLutPoint>())
                                         .Add(lw::RecordDescriptionOf<tagLutDescriptor>())
                                         .Add(wireHICON)
                                         .Add(shareOptions)
                                         .Add(lw::DescriptionOf<IChannelStretch>())
                                         .Add(lw::DescriptionOf<IChannelStretchCollection>())
                                         .Add(lw::DescriptionOf<IChannelColorMap>())
                                         .Add(lw::DescriptionOf<IMultiChannelColorMap>())
                                         .Add(lw::DescriptionOf<ISingleChannelColorMap>())
                                         .Add(lw::DescriptionOf<IChannelColorMapCollection>())
                                         .Add(lw::DescriptionOf<IMultiChannelColorMapCollection>())
                                         .Add(lw::DescriptionOf<IMultiChannelColorMapLibrary>())
                                         .Add(lw::DescriptionOf<IDisplayColorSets>())
                                         .Add(lw::DescriptionOf<ISingleChannelColorMapCollection>())
                                         .Add(lw::DescriptionOf<ISingleChannelColorMapLibrary>())
                                         .Add(lw::DescriptionOf<IViewColorScheme>())
                                         .Add(lw::DescriptionOf<ISingleViewColorScheme>())
                                         .Add(lw::DescriptionOf<IMultiViewColorChannel>())
                                         .Add(lw::DescriptionOf<IViewColorSchemeCollection>())
                                         .Add(lw::DescriptionOf<ISingleViewColorSchemeCollection>())
                                         .Add(lw::DescriptionOf<IMultiViewColorChannelCollection>())
                                         .Add(lw::DescriptionOf<IMultiViewColorScheme>())
                                         .Add(lw::DescriptionOf<IMultiViewColorSchemeCollection>())
                                         .Add(lw::DescriptionOf<IColorScheme>())
                                         .Add(lw::DescriptionOf<ISingleColorScheme>())
                                         .Add(lw::DescriptionOf<IMultiColorScheme>())
                                         .Add(lw::DescriptionOf<IColorSchemeCollection>())
                                         .Add(lw::DescriptionOf<IColorSchemeLibrary>())
                                         .Add(lw::DescriptionOf<ITrueChannelColorMap>())
                                         .Add(lw::DescriptionOf<ITrueChannelColorMapCollection>())
                                         .Add(lw::DescriptionOf<ITrueChannelColorMapLibrary>())
                                         .Add(lw::DescriptionOf<ITrueViewColorChannel>())
                                         .Add(lw::DescriptionOf<ITrueViewColorChannelCollection>())
                                         .Add(lw::DescriptionOf<ITrueViewColorScheme>())
                                         .Add(lw::DescriptionOf<ITrueViewColorSchemeCollection>())
                                         .Add(lw::DescriptionOf<ITrueColorScheme>())
                                         .Add(lw::DescriptionOf<IWfcViewColorScheme>())
                                         .Add(lw::DescriptionOf<IWfcViewColorSchemeCollection>())
                                         .Add(lw::DescriptionOf<IWfcColorScheme>());
        // Coclasses follow in table order. Described-only ones, such as ColorScheme, get type
        // flags of 0, which marks them as not creatable.
        for (const ClassEntry& e : kClasses)
            std::move(builder).Add(static_cast<const lw::CoClassDesc&>(
                lw::DescribeClass(e.name, *e.clsid, e.Creatable() ? TYPEFLAG_FCANCREATE : 0)
                    .Help(e.description)
                    .Default(e.itf())));
        return static_cast<const lw::TypeLibDesc&>(std::move(builder));
    }();
    return lib;
}

namespace
{
const lw::AutoTypeLibrary g_typeLibrary(TypeLibrary());
}

} // namespace lw::tintset

using namespace lw::tintset;

extern "C" {

// S_FALSE is also a success code, so callers must compare with S_OK. Client references to
// factories and LockServer raise the count, and the library must stay loaded until it is back at
// 0.
HRESULT DllCanUnloadNow()
{
    return ModuleLockCount().load() == 0 ? S_OK : S_FALSE;
}

// The output is cleared before the lookup, so it is null when the class is not found. On success
// QueryInterface gives the client a reference of its own.
HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = ServerClassFactory(rclsid);
    if (!factory)
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory->QueryInterface(riid, ppv);
}

// Repeated calls register again and count up again, so each needs its own DllUnregisterServer
// call.
HRESULT DllRegisterServer()
{
    HRESULT hr = RegisterClassesAndLibrary();
    if (FAILED(hr))
        return hr;
    RaiseRefCount();
    return S_OK;
}

// Registers only when the count is 0, so repeated calls do not add up: the first raises it from 0
// to 1, the second finds 1 and returns S_OK. If the key cannot be opened, the full registration is
// tried.
HRESULT DllRegisterServerDemo()
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRefCountKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) == ERROR_SUCCESS) {
        DWORD count = ReadRefCount(key);
        RegCloseKey(key);
        if (count != 0)
            return S_OK;
    }
    return DllRegisterServer();
}

// Takes one use off and removes the registration when none is left. A count of 2 becomes 1 and the
// entries stay; a count of 1 becomes 0, its value is deleted and the entries go. A count already
// at 0, or a key that cannot be opened, also leads to removal.
HRESULT DllUnregisterServer()
{
    HKEY key = nullptr;
    DWORD count = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRefCountKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) == ERROR_SUCCESS) {
        count = ReadRefCount(key);
        if (count != 0)
            WriteRefCount(key, --count);
        // The value has to go, or KeyIsEmpty would find it below and the key would stay.
        if (count == 0)
            RegDeleteValueA(key, "RefCount");
        RegCloseKey(key);
    }
    if (count != 0)
        return S_OK;
    std::string path = kRefCountKey;
    // Removes the count key and then each parent left empty, cutting the path at its last
    // backslash every round: the DLL's key, then Bin, then Shared. It stops at the first key with
    // content, or at SOFTWARE, which has no backslash left and is not deleted.
    while (path.find('\\') != std::string::npos && KeyIsEmpty(path)) {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
        path.erase(path.rfind('\\'));
    }
    // Described-only rows are skipped because RegisterClassesAndLibrary writes nothing for them.
    for (const ClassEntry& e : kClasses)
        if (e.Creatable())
            lw::UnregisterServerClass(*e.clsid, ProgId(e, true).c_str(), ProgId(e, false).c_str());
    lw::UnregisterTypeLibRecord(LIBID_TINTSETLib, 1, 0);
    return S_OK;
}

} // extern "C"
