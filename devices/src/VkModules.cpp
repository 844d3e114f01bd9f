// CVkModules: the automation objects of the loaded plug-ins as one collection.

#include "VkModules.h"

#include "DevList.h"

#include "VkRecorder.h"

#include "com/comptr.h"
#include "com/comvariant.h"
#include "com/register.h"
#include "win32/format.h"
#include "win32/module.h"
#include "win32/registry.h"

#include <strings.h>

#include <cstring>

#include <string>
#include <vector>

namespace
{

// The object a module hands out, with a reference for the caller, and its procedure's answer.
struct Handed {
    // Stands for an entry without a library or procedure, which AskModule never calls.
    HRESULT hr = E_NOTIMPL;
    IDispatch* object = nullptr;
};

// The caller must release the object or pass it on, even when hr is a failure: a procedure may set
// both.
Handed AskModule(const _SDEVENTRY& entry)
{
    Handed handed;
    if (!entry.hLib || !entry.pfnDevProc)
        return handed;
    const UINT_PTR answer = entry.pfnDevProc(static_cast<UINT>(DevProcCode::GetDispObject), entry.nDeviceId,
                                             -1, reinterpret_cast<LONG_PTR>(&handed.object));
    // Narrowing to 32 bits first restores the sign: an answer of 0x80004001 in a 64-bit value
    // becomes -2147467263, which compares equal to E_NOTIMPL and counts as a failure.
    handed.hr = static_cast<HRESULT>(static_cast<LONG>(answer));
    return handed;
}

HRESULT ModulesError(const char* text)
{
    return lw::VkReportError(CLSID_Modules, text, CLSID_Modules, E_FAIL);
}

// The interface the application's type library names by name (or "I" + name); GUID_NULL for none.
GUID InterfaceNamed(const CString& name)
{
    // Without an application object there is no type library to search, and get_Item then reports
    // the module as not loaded.
    if (!g_pApplication)
        return GUID_NULL;
    CComPtr<ITypeInfo> appInfo;
    if (FAILED(g_pApplication->GetTypeInfo(0, 0, &appInfo)) || !appInfo)
        return GUID_NULL;
    CComPtr<ITypeLib> lib;
    UINT at = 0;
    if (FAILED(appInfo->GetContainingTypeLib(&lib, &at)) || !lib)
        return GUID_NULL;
    // For "Foo" this looks up "Foo" and then "IFoo". The first name found settles the result, even
    // if its type yields no interface.
    for (const CString& candidate : {name, CString("I") + name}) {
        // FindName may write to the buffer to correct the case, so each candidate gets its own
        // writable copy.
        std::u16string wide = lw::Utf8ToUtf16(candidate);
        ITypeInfo* found[1] = {nullptr};
        MEMBERID ids[1] = {0};
        USHORT count = 1;
        if (FAILED(lib->FindName(wide.data(), 0, found, ids, &count)) || count == 0 || !found[0])
            continue;
        CComPtr<ITypeInfo> info;
        // FindName returned a reference; Attach takes it over without adding another.
        info.Attach(found[0]);
        TYPEATTR* attr = nullptr;
        if (FAILED(info->GetTypeAttr(&attr)) || !attr)
            return GUID_NULL;
        GUID result = GUID_NULL;
        // A dispatch interface gives its own identifier. A class has to be followed to its default
        // interface, since its own identifier cannot be used with QueryInterface.
        if (attr->typekind == TKIND_DISPATCH) {
            result = attr->guid;
        } else if (attr->typekind == TKIND_COCLASS) {
            for (UINT i = 0; i < attr->cImplTypes; ++i) {
                INT flags = 0;
                HREFTYPE href = 0;
                CComPtr<ITypeInfo> impl;
                // A class can have a default source interface for events as well, so the default
                // flag alone is not enough.
                if (FAILED(info->GetImplTypeFlags(i, &flags)) || !(flags & IMPLTYPEFLAG_FDEFAULT) ||
                    (flags & IMPLTYPEFLAG_FSOURCE) || FAILED(info->GetRefTypeOfImplType(i, &href)) ||
                    FAILED(info->GetRefTypeInfo(href, &impl)) || !impl)
                    continue;
                CComPtr<ITypeLib> implLib;
                UINT implAt = 0;
                TYPEATTR* implAttr = nullptr;
                // A default interface taken from another library is not accepted; the result then
                // stays GUID_NULL.
                if (SUCCEEDED(impl->GetContainingTypeLib(&implLib, &implAt)) && implLib == lib &&
                    SUCCEEDED(impl->GetTypeAttr(&implAttr)) && implAttr) {
                    if (implAttr->typekind == TKIND_DISPATCH)
                        result = implAttr->guid;
                    impl->ReleaseTypeAttr(implAttr);
                }
                // The default interface has been found, so the remaining ones are not looked at,
                // whether it was accepted or not.
                break;
            }
        }
        // The attributes belong to info and must go back to it before it is released; result is
        // already a copy.
        info->ReleaseTypeAttr(attr);
        return result;
    }
    return GUID_NULL;
}

} // namespace

// Collects the objects first and builds the enumerator once the list is let go, so a script steps
// through a fixed set of items.
STDMETHODIMP CVkModules::get__NewEnum(IUnknown** enumerator)
{
    VK_CHECK_POINTER(enumerator);
    *enumerator = nullptr;
    VK_TRY
    {
        std::vector<CComVariant> items;
        {
            const int count = GetDeviceCount();
            CpDevList list;
            for (int i = 0; i < count && static_cast<UINT>(i) < list->nDevices; ++i) {
                Handed handed = AskModule(list->pEntries[i]);
                if (!handed.object)
                    continue;
                // The copy in the vector takes its own reference, and item gives up the handed one
                // at the end of the pass.
                CComVariant item;
                item.vt = VT_DISPATCH;
                item.pdispVal = handed.object; // the reference goes to the item
                items.push_back(item);
            }
        }
        if (FAILED(lw::VkNewEnum(items, enumerator)))
            return E_FAIL;
    }
    VK_CATCH_ERROR_ID(CVkModules, get__NewEnum)
    return S_OK;
}

// Counting means asking each module for its object, so every object received is released again,
// counted or not.
STDMETHODIMP CVkModules::get_Count(LONG* count)
{
    VK_CHECK_POINTER(count);
    VK_TRY
    {
        const int entries = GetDeviceCount();
        CpDevList list;
        LONG n = 0;
        for (int i = 0; i < entries && static_cast<UINT>(i) < list->nDevices; ++i) {
            Handed handed = AskModule(list->pEntries[i]);
            if (handed.hr != E_NOTIMPL && handed.object)
                ++n;
            if (handed.object)
                handed.object->Release();
        }
        *count = n;
    }
    VK_CATCH_ERROR_ID(CVkModules, get_Count)
    return S_OK;
}

// Tries the index as a number first, so a text such as "2" also selects by position. Other text
// goes through the device list and then through the application's type library.
STDMETHODIMP CVkModules::get_Item(VARIANT Index, VARIANT* module)
{
    VK_CHECK_POINTER(module);
    ::VariantInit(module);
    // Set up as an empty object reference, so the error returns leave a valid VARIANT behind.
    module->vt = VT_DISPATCH;
    module->pdispVal = nullptr;
    VK_TRY
    {
        CComVariant number;
        if (SUCCEEDED(::VariantChangeType(&number, &Index, 0, VT_I4))) {
            CpDevList list;
            LONG counted = 0;
            for (UINT i = 0; i < list->nDevices; ++i) {
                Handed handed = AskModule(list->pEntries[i]);
                // The position counts modules that succeed with an object, not list entries: if
                // the second of three entries answers E_NOTIMPL, index 2 gives the third. An index
                // below 1 matches nothing and ends in the error.
                if (SUCCEEDED(handed.hr) && handed.object && ++counted == number.lVal) {
                    // The reference goes to the caller inside the VARIANT, so it is not released
                    // here.
                    module->pdispVal = handed.object;
                    return S_OK;
                }
                if (handed.object)
                    handed.object->Release();
            }
            return ModulesError(
                lw::Format("there are only %d modules loaded", static_cast<int>(counted)).c_str());
        }
        CComVariant text;
        if (FAILED(::VariantChangeType(&text, &Index, 0, VT_BSTR)) || text.vt != VT_BSTR)
            return ModulesError("This module is not loaded");
        CString name = text.bstrVal
                           ? CString(lw::Utf16ToUtf8(text.bstrVal, SysStringLen(text.bstrVal)).c_str())
                           : CString();
        if (name.CompareNoCase("ZoRizo") == 0)
            name = "Acquire";
        else if (name.CompareNoCase("Zido Devo Diri") == 0)
            name = "Data Series";
        CpDevList list;
        {
            CpDevList again(list);
            if (_SDEVENTRY* entry = FindDev(again, name)) {
                Handed handed = AskModule(*entry);
                // Asks for exactly S_OK, while the lookup by number takes any success code. With
                // another answer the search goes on by interface.
                if (handed.hr == S_OK) {
                    module->pdispVal = handed.object;
                    return S_OK;
                }
                if (handed.object)
                    handed.object->Release();
            }
        }
        if (name.Find("Rureduza D7") == 0) {
            // "Rureduza D7 Foo" becomes "Foo", the form looked up in the type library; the error
            // text below shows the shortened name too.
            name.Replace("Rureduza D7", "");
            name.TrimLeft();
        }
        const GUID iid = InterfaceNamed(name);
        if (iid != GUID_NULL) {
            for (UINT i = 0; i < list->nDevices; ++i) {
                Handed handed = AskModule(list->pEntries[i]);
                if (!handed.object)
                    continue;
                CComPtr<IUnknown> answered;
                // Any object that supports the interface is the match, whatever its procedure
                // answered. The query is just a test: answered drops its reference, and the caller
                // gets handed.object.
                if (SUCCEEDED(handed.object->QueryInterface(iid, reinterpret_cast<void**>(&answered))) &&
                    answered) {
                    module->pdispVal = handed.object;
                    return S_OK;
                }
                handed.object->Release();
            }
        }
        return ModulesError(lw::Format("Module %s is not loaded", static_cast<LPCSTR>(name)).c_str());
    }
    VK_CATCH_ERROR_ID(CVkModules, get_Item)
}

const lw::InterfaceDesc& DescribeIModules()
{
    // DISPID_NEWENUM is what a script's For Each asks for, and DISPID_VALUE makes Item the default
    // member, so Modules(1) works without naming it.
    static const lw::InterfaceDesc& desc =
        lw::Describe<IModules>("IModules")
            .Help("IModules Interface")
            .Get<&IModules::get__NewEnum>(DISPID_NEWENUM, "_NewEnum", {}, VT_EMPTY,
                                          FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN)
            .MemberHelp("property _NewEnum")
            .Get<&IModules::get_Item>(DISPID_VALUE, "Item", {"Index"})
            .MemberHelp("property Item")
            .Get<&IModules::get_Count>(3, "Count")
            .MemberHelp("property Count");
    return desc;
}

const lw::TypeLibDesc& DevicesLibrary()
{
    // Built once, on the first call. That keeps it usable from g_devicesLibrary below, whose
    // constructor runs while the library loads.
    static const lw::TypeLibDesc& lib = []() -> const lw::TypeLibDesc& {
        const lw::CoClassDesc& modules =
            lw::DescribeClass("Modules", CLSID_Modules).Help("Modules Class").Default(DescribeIModules());
        return lw::DescribeLibrary("DevicesLib", LIBID_DevicesLib, 1, 0)
            .Help("Varnok DiRizodiz 1.0 Type Library")
            .Add(DescribeIModules())
            .Add(modules);
    }();
    return lib;
}

namespace
{
const lw::AutoTypeLibrary g_devicesLibrary(DevicesLibrary());
} // namespace

VK_OBJECT_ENTRY_AUTO(CLSID_Modules, CVkModules, "Varnok.Modules.1", "Varnok.Modules");

HRESULT CreateModulesObject(IDispatch** result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    CVkModulesObject* created = CVkModulesObject::CreateInstance();
    if (!created)
        return E_OUTOFMEMORY;
    // The query adds the one reference that the caller receives. If it fails nobody holds the
    // object, so it is deleted directly.
    const HRESULT hr = created->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(result));
    if (FAILED(hr))
        delete created;
    return hr;
}

namespace
{

constexpr const char* kModulesProgId = "Varnok.Modules.1";
constexpr const char* kModulesVersionIndependent = "Varnok.Modules";
// The text form of CLSID_Modules; the two must stay the same, or SetClassValue writes to another
// class's key.
constexpr const char* kModulesClassKey = "CLSID\\{AAC5E4DB-D3EA-4beb-9DE5-310E5F5FC0D9}";

// Writes the unnamed default value of a subkey of the class key, creating the subkey if needed.
HRESULT SetClassValue(const char* subKey, const char* value)
{
    HKEY key = nullptr;
    const std::string path = std::string(kModulesClassKey) + "\\" + subKey;
    if (::RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    // The size of a REG_SZ value includes the terminating zero, hence the + 1.
    const LONG result = ::RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                         static_cast<DWORD>(std::strlen(value) + 1));
    ::RegCloseKey(key);
    return result == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

} // namespace

HRESULT lw::RegisterModulesClass()
{
    char path[4096] = "";
    // An address inside this library finds its own file; a null module would give the path of the
    // main program.
    const DWORD n = ::GetModuleFileNameA(
        lw::GetModuleOfAddress(reinterpret_cast<const void*>(&CreateModulesObject)), path, sizeof path);
    // A length equal to the buffer size means the path was cut off, and a cut path must not be
    // registered.
    if (n == 0 || n >= sizeof path)
        return SELFREG_E_CLASS;
    // Each later step runs only if the earlier ones succeeded. SetClassValue has to follow this
    // call so that its texts are the ones that remain.
    HRESULT hr = lw::RegisterServerClass(CLSID_Modules, kModulesProgId, kModulesVersionIndependent,
                                         "Modules Class", path, &LIBID_DevicesLib);
    // The class key names the program's identifiers; the ProgID keys keep the library's.
    if (SUCCEEDED(hr))
        hr = SetClassValue("ProgID", "Varnok.QzK7.Modules.1");
    if (SUCCEEDED(hr))
        hr = SetClassValue("VersionIndependentProgID", "Varnok.QzK7.Modules");
    if (SUCCEEDED(hr))
        hr = lw::RegisterTypeLibRecord(LIBID_DevicesLib, 1, 0, path, "Varnok DiRizodiz 1.0 Type Library");
    return hr;
}

// Both removals are tried even if the first fails; the first failure is the one returned.
HRESULT lw::UnregisterModulesClass()
{
    const HRESULT hr = lw::UnregisterServerClass(CLSID_Modules, kModulesProgId, kModulesVersionIndependent);
    const HRESULT lib = lw::UnregisterTypeLibRecord(LIBID_DevicesLib, 1, 0);
    return FAILED(hr) ? hr : lib;
}
