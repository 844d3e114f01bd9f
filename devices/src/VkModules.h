#pragma once
// CVkModules, the Modules object: a read-only collection over the device list whose items are the
// dispatch objects that the loaded plug-ins hand out (code 24, GetDispObject). It keeps nothing:
// every call walks the list under its lock held shared, so one object serves every configuration
// of the run. The main program makes one through CreateModulesObject when macros start; the class
// "Varnok.Modules" is in the class table while the library is loaded.
//
// THREAD-SAFETY: GUI thread (scripts, automation); the plug-ins' procedures run under the list's
// shared hold.

#include "DevicesExport.h"

#include "VkVbaError.h"
#include "VkVbaObject.h"

#include "com/typedesc.h"

// {E2F420E0-773A-47D8-B98A-7C9AB7A76633}
inline constexpr GUID LIBID_DevicesLib = {
    0xE2F420E0, 0x773A, 0x47D8, {0xB9, 0x8A, 0x7C, 0x9A, 0xB7, 0xA7, 0x66, 0x33}};
// {83252EF0-7FB5-4A81-AAF1-BBA7DDDF8C39}
inline constexpr IID IID_IModules = {
    0x83252EF0, 0x7FB5, 0x4A81, {0xAA, 0xF1, 0xBB, 0xA7, 0xDD, 0xDF, 0x8C, 0x39}};
// {AAC5E4DB-D3EA-4beb-9DE5-310E5F5FC0D9}
inline constexpr CLSID CLSID_Modules = {
    0xAAC5E4DB, 0xD3EA, 0x4BEB, {0x9D, 0xE5, 0x31, 0x0E, 0x5F, 0x5F, 0xC0, 0xD9}};

struct IModules : IDispatch {
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) = 0;
    STDMETHOD(get_Item)(VARIANT Index, VARIANT* module) = 0;
    STDMETHOD(get_Count)(LONG* count) = 0;
};
QZ_INTERFACE_ID(IModules, IID_IModules);
DEVICES_API const lw::InterfaceDesc& DescribeIModules();
QZ_INTERFACE_DESCRIPTION(IModules)
{
    return DescribeIModules();
}
// The type library "DevicesLib", registered while the library is loaded.
DEVICES_API const lw::TypeLibDesc& DevicesLibrary();

class DEVICES_API CVkModules : public CComObjectRootEx<CComSingleThreadModel>,
                               public lw::VkCoClass<&CLSID_Modules>,
                               public IProvideClassInfo2Impl<&CLSID_Modules>,
                               public ISupportErrorInfoImpl<&IID_IModules>,
                               public IDispatchImpl<IModules, &IID_IModules, &LIBID_DevicesLib>
{
  public:
    BEGIN_COM_MAP(CVkModules)
    COM_INTERFACE_ENTRY(IModules)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    END_COM_MAP()

    // An enumerator over every object a module hands out (whatever its procedure answered).
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) override;
    // By number (1-based over the modules that answer with success and an object) or by name (list
    // name, then the application's type library: an interface the module's object answers).
    STDMETHOD(get_Item)(VARIANT Index, VARIANT* module) override;
    // The modules whose procedure answered anything but E_NOTIMPL with an object.
    STDMETHOD(get_Count)(LONG* count) override;
};

using CVkModulesObject = CVkVbaObject<CVkModules>;

// A new Modules object with one reference for the caller; E_OUTOFMEMORY without memory.
extern "C" DEVICES_API HRESULT CreateModulesObject(IDispatch** result);

namespace lw
{
// The registry entries of the Modules class and its type-library record, with this library's path;
// unregistration removes what it wrote.
DEVICES_API HRESULT RegisterModulesClass();
DEVICES_API HRESULT UnregisterModulesClass();
} // namespace lw
