/*
 * Creates an IEnumVARIANT over its own copy of a range of variants, so the caller's array need not
 * outlive the call.
 */
#include "com/enumvar.h"

namespace lw
{

HRESULT CreateEnumVariant(const VARIANT* begin, const VARIANT* end, IEnumVARIANT** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (begin > end || (!begin && end))
        return E_INVALIDARG;
    CComObject<CComEnumVariant>* enumerator = nullptr;
    HRESULT hr = CComObject<CComEnumVariant>::CreateInstance(&enumerator);
    if (FAILED(hr))
        return hr;
    // CreateInstance returns a count of zero. This reference holds the object through Init, and
    // the final Release destroys it if a step failed.
    enumerator->AddRef();
    hr = enumerator->Init(const_cast<VARIANT*>(begin), const_cast<VARIANT*>(end), nullptr, AtlFlagCopy);
    if (SUCCEEDED(hr))
        hr = enumerator->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(out));
    enumerator->Release();
    return hr;
}

} // namespace lw
