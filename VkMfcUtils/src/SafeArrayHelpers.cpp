/*
 * Reads, creates and moves SAFEARRAYs held in VARIANTs. CSafeArrayVariant reads the element at its
 * cursor as a double, while CSafeArrayData locks an array of LONG or double values for direct
 * access until Detach. Detach unlocks the array but does not destroy it, so the VARIANT's array
 * has to outlive the attachment. The free functions fetch one element as a LONG, or fill a VARIANT
 * with a new or taken array.
 */
#include "SafeArrayHelpers.h"

#include "com/comvariant.h"
#include "com/dispatch.h"

#include <vector>

namespace
{

// The size of one element of type vt as our arrays store it, 0 for types we do not read.
ULONG ElementSize(VARTYPE vt)
{
    return lw::VariantValueSize(vt);
}

// A VARIANT holding an object (also by reference) becomes the object's default value; S_FALSE when
// it holds none.
HRESULT ReplaceObjectByValue(VARIANT* v)
{
    IDispatch* object = nullptr;
    if (v->vt == VT_DISPATCH)
        object = v->pdispVal;
    else if (v->vt == (VT_BYREF | VT_DISPATCH))
        object = v->ppdispVal ? *v->ppdispVal : nullptr;
    else
        return S_FALSE;
    if (!object)
        return E_INVALIDARG;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = object->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                &value, nullptr, nullptr);
    if (FAILED(hr)) {
        VariantClear(&value);
        return hr;
    }
    // The object is let go only after Invoke has used it. The plain copy that follows hands the
    // result's ownership to v, so value is not cleared after it.
    hr = VariantClear(v);
    if (FAILED(hr)) {
        VariantClear(&value);
        return hr;
    }
    *v = value;
    return S_OK;
}

} // namespace

void CSafeArrayVariant::Attach(VARIANT* v)
{
    m_pArray = lw::VariantArray(v);
    m_vt = VT_EMPTY;
    // Positions count from each dimension's lower bound, so 0 is its first element.
    for (LONG& position : m_iIndex)
        position = 0;
    if (!m_pArray)
        return;
    // The array's own type wins over what the VARIANT claims, so a wrong claim cannot mis-read memory.
    VARTYPE element = VT_EMPTY;
    // If the array stores no type, the VARIANT's claim is used without its array and reference
    // bits: 0x2005 gives 5, VT_R8.
    if (FAILED(SafeArrayGetVartype(m_pArray, &element)))
        element = static_cast<VARTYPE>(v->vt & VT_TYPEMASK);
    m_vt = element;
}

int CSafeArrayVariant::GetDimCount() const
{
    return m_pArray ? static_cast<int>(SafeArrayGetDim(m_pArray)) : 0;
}

HRESULT CSafeArrayVariant::GetDouble(double* value) const
{
    if (!m_pArray)
        return E_FAIL;
    if (!value)
        return E_POINTER;
    UINT dims = SafeArrayGetDim(m_pArray);
    if (dims == 0)
        return DISP_E_BADINDEX;
    std::vector<LONG> indices;
    try {
        // Callers expect an HRESULT, so a failed allocation must not leave as an exception.
        indices.resize(dims);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    for (UINT i = 0; i < dims; ++i) {
        LONG lower = 0;
        // SafeArrayGetLBound counts dimensions from 1. A lower bound of 1 with position 2 gives
        // index 3, and dimensions beyond the cursor stay at their lower bound.
        HRESULT hr = SafeArrayGetLBound(m_pArray, i + 1, &lower);
        if (FAILED(hr))
            return hr;
        indices[i] = lower + (i < static_cast<UINT>(kCursorSize) ? m_iIndex[i] : 0);
    }
    return lw::SafeArrayGetDouble(m_pArray, indices.data(), value);
}

CSafeArrayData::~CSafeArrayData()
{
    Detach();
}

HRESULT CSafeArrayData::AttachLongs(VARIANT* v)
{
    return AttachTyped(v, VT_I4);
}

HRESULT CSafeArrayData::AttachDoubles(VARIANT* v)
{
    return AttachTyped(v, VT_R8);
}

HRESULT CSafeArrayData::AttachTyped(VARIANT* v, VARTYPE element)
{
    // Released first, so a failed attach leaves the object empty and not on the former array.
    Detach();
    if (!v)
        return E_POINTER;
    HRESULT hr = ReplaceObjectByValue(v);
    // S_FALSE, for a VARIANT without an object, is no failure and goes on.
    if (FAILED(hr))
        return hr;
    if (v->vt != (VT_ARRAY | element) && v->vt != (VT_BYREF | VT_ARRAY | element))
        return E_INVALIDARG;
    SAFEARRAY* array = lw::VariantArray(v);
    if (!array || SafeArrayGetElemsize(array) != ElementSize(element))
        return E_INVALIDARG;
    // Size alone is not enough: a VT_R4 array also has 4-byte elements but must not be read as
    // VT_I4.
    VARTYPE stored = VT_EMPTY;
    if (SUCCEEDED(SafeArrayGetVartype(array, &stored)) && stored != element)
        return E_INVALIDARG;
    void* data = nullptr;
    hr = SafeArrayAccessData(array, &data);
    if (FAILED(hr))
        return hr;
    // Set only once the lock is held, so Detach does not unlock an array this object never locked.
    m_pArray = array;
    m_pData = data;
    m_vt = element;
    return hr;
}

void CSafeArrayData::Detach()
{
    if (m_pArray)
        SafeArrayUnaccessData(m_pArray);
    // With the pointer cleared, a second Detach does nothing.
    m_pArray = nullptr;
    m_pData = nullptr;
    m_vt = VT_EMPTY;
}

HRESULT GetSafeArrayLong(SAFEARRAY* array, LONG* indices, LONG* value)
{
    if (!array || !indices || !value)
        return E_POINTER;
    VARTYPE vt = VT_EMPTY;
    HRESULT hr = SafeArrayGetVartype(array, &vt);
    if (FAILED(hr))
        return hr;
    CComVariant element;
    // An array of VARIANTs delivers a whole VARIANT, so it is written over the variant itself and
    // not into its value.
    if (vt == VT_VARIANT) {
        hr = SafeArrayGetElement(array, indices, &element);
    } else {
        // A typed element lands in the variant's value and takes the array's type.
        element.vt = vt;
        hr = SafeArrayGetElement(array, indices, &element.lVal);
    }
    if (FAILED(hr))
        return hr;
    CComVariant number;
    // Text such as "12" becomes 12. If conversion fails, *value keeps its old content.
    hr = VariantChangeType(&number, &element, 0, VT_I4);
    if (SUCCEEDED(hr))
        *value = number.lVal;
    return hr;
}

SAFEARRAY* GetVariantSafeArray(VARIANT* v)
{
    return lw::VariantArray(v);
}

HRESULT CreateVariantSafeArray(VARIANT* target, VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds)
{
    if (!target)
        return E_POINTER;
    SAFEARRAY* array = SafeArrayCreate(vt, dims, bounds);
    if (!array)
        return E_FAIL;
    return lw::PutArrayInVariant(target, array);
}

HRESULT TakeVariantSafeArray(VARIANT* target, VARIANT* source)
{
    if (!target)
        return E_POINTER;
    // The target is emptied before the source is looked at, so a later failure leaves it empty.
    // The two must be different VARIANTs, or the source would be cleared here.
    HRESULT hr = VariantClear(target);
    if (FAILED(hr))
        return hr;
    if (!source)
        return E_POINTER;
    hr = ReplaceObjectByValue(source);
    if (FAILED(hr))
        return hr;
    if (!(source->vt & VT_ARRAY))
        return E_INVALIDARG;
    *target = *source;
    // The plain copy has moved the array to the target. VariantClear here would destroy it, so
    // only the type is reset.
    source->vt = VT_EMPTY;
    return S_OK;
}
