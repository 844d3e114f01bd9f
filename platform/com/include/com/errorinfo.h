#pragma once
// Error information: the thread's error object (IErrorInfo), how a member fills one
// (ICreateErrorInfo), and how an object says which interfaces report through it (ISupportErrorInfo).
// THREAD-SAFETY: each thread has its own error object; error objects themselves are used by one
// thread at a time.

#include "com/bstr.h"
#include "com/export.h"
#include "com/unknown.h"

struct IErrorInfo : IUnknown {
    STDMETHOD(GetGUID)(GUID* iid) = 0;
    // Each string getter hands out a new BSTR the caller frees (null when the field is unset).
    STDMETHOD(GetSource)(BSTR* source) = 0;
    STDMETHOD(GetDescription)(BSTR* description) = 0;
    STDMETHOD(GetHelpFile)(BSTR* helpFile) = 0;
    STDMETHOD(GetHelpContext)(DWORD* helpContext) = 0;
};
inline constexpr IID IID_IErrorInfo = {
    0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
QZ_INTERFACE_ID(IErrorInfo, IID_IErrorInfo);

struct ICreateErrorInfo : IUnknown {
    STDMETHOD(SetGUID)(REFGUID iid) = 0;
    STDMETHOD(SetSource)(LPOLESTR source) = 0;
    STDMETHOD(SetDescription)(LPOLESTR description) = 0;
    STDMETHOD(SetHelpFile)(LPOLESTR helpFile) = 0;
    STDMETHOD(SetHelpContext)(DWORD helpContext) = 0;
};
inline constexpr IID IID_ICreateErrorInfo = {
    0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
QZ_INTERFACE_ID(ICreateErrorInfo, IID_ICreateErrorInfo);

struct ISupportErrorInfo : IUnknown {
    // S_OK when calls through interface iid report failures through the error object, else S_FALSE.
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID iid) = 0;
};
inline constexpr IID IID_ISupportErrorInfo = {
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
QZ_INTERFACE_ID(ISupportErrorInfo, IID_ISupportErrorInfo);

// A new, empty error object (it answers both ICreateErrorInfo and IErrorInfo).
QZCOM_API HRESULT CreateErrorInfo(ICreateErrorInfo** info);
// Makes info (may be null) the calling thread's error object, replacing the previous one.
QZCOM_API HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Takes the calling thread's error object: the caller gets its reference and the thread has none
// left. S_FALSE and null when there is none.
QZCOM_API HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);

// ISupportErrorInfo answering S_OK for the one interface *piid.
template <const IID* piid> class ISupportErrorInfoImpl : public ISupportErrorInfo
{
  public:
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID iid) override { return iid == *piid ? S_OK : S_FALSE; }
};

namespace lw
{

// Sets the thread's error object from UTF-8 texts (null for an unset field) and returns failure, so
// a member can write `return lw::ReportError(E_FAIL, source, text);`.
QZCOM_API HRESULT ReportError(HRESULT failure, const char* source, const char* description,
                              REFGUID iid = GUID_NULL);
// The same with wide texts.
QZCOM_API HRESULT ReportErrorW(HRESULT failure, LPCOLESTR source, LPCOLESTR description,
                               REFGUID iid = GUID_NULL);

} // namespace lw
