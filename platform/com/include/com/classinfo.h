#pragma once
// IProvideClassInfo(2): the type information of an object's coclass, and its default event interface.

#include "com/dispatch.h"
#include "com/typedesc.h"

struct IProvideClassInfo : IUnknown {
    // The coclass's type information (TKIND_COCLASS), one reference for the caller.
    STDMETHOD(GetClassInfo)(ITypeInfo** info) = 0;
};
inline constexpr IID IID_IProvideClassInfo = {
    0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
QZ_INTERFACE_ID(IProvideClassInfo, IID_IProvideClassInfo);

constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

struct IProvideClassInfo2 : IProvideClassInfo {
    // GUIDKIND_DEFAULT_SOURCE_DISP_IID: the IID of the default event interface.
    STDMETHOD(GetGUID)(DWORD kind, GUID* guid) = 0;
};
inline constexpr IID IID_IProvideClassInfo2 = {
    0xA6BC3AC0, 0xDBAA, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
QZ_INTERFACE_ID(IProvideClassInfo2, IID_IProvideClassInfo2);

namespace lw::detail
{
// Whether an optional GUID template argument is given (a comparison with null is not a constant
// expression in every build).
template <const GUID* p> inline constexpr bool kGuidGiven = true;
template <> inline constexpr bool kGuidGiven<nullptr> = false;
} // namespace lw::detail

// Answers from the registered type library *plibid (LoadRegTypeLib), or, without one, from any
// library registered in the process that lists the coclass. GetGUID gives *psrcid for
// GUIDKIND_DEFAULT_SOURCE_DISP_IID; for any other kind, or with psrcid null (no events), it writes
// GUID_NULL and answers E_FAIL.
template <const CLSID* pcoclsid, const IID* psrcid = nullptr, const GUID* plibid = nullptr, WORD wMajor = 1,
          WORD wMinor = 0>
class IProvideClassInfo2Impl : public IProvideClassInfo2
{
  public:
    STDMETHOD(GetClassInfo)(ITypeInfo** info) override
    {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        if constexpr (lw::detail::kGuidGiven<plibid>) {
            ITypeLib* lib = nullptr;
            HRESULT hr = LoadRegTypeLib(*plibid, wMajor, wMinor, LOCALE_USER_DEFAULT, &lib);
            if (FAILED(hr))
                return hr;
            hr = lib->GetTypeInfoOfGuid(*pcoclsid, info);
            lib->Release();
            return hr;
        } else {
            return lw::FindClassTypeInfo(*pcoclsid, info);
        }
    }
    STDMETHOD(GetGUID)(DWORD kind, GUID* guid) override
    {
        if (!guid)
            return E_POINTER;
        *guid = GUID_NULL;
        if constexpr (lw::detail::kGuidGiven<psrcid>) {
            if (kind == GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
                *guid = *psrcid;
                return S_OK;
            }
        }
        return E_FAIL;
    }
};
