/*
 * Implements the life cycle of VARIANT values: initialising, clearing, copying and copying through
 * references, together with the per-type helpers of varcore.h. The public functions check the type
 * tag with IsValidVariantType before they touch what a variant owns, then hand strings, interface
 * pointers, arrays and records to the code that knows how to duplicate or release them. The
 * copying functions build the complete new value in a local variant first and clear the
 * destination only afterwards, so a failed copy leaves the destination as it was. By-reference
 * variants own nothing, so clearing one only resets its tag.
 */
#include "com/variant.h"

#include "com/dispatch.h"
#include "com/recordinfo.h"
#include "com/safearray.h"
#include "varcore.h"

#include <cstddef>
#include <cstring>

// The layout automation clients expect: the type in the first two bytes, the value at offset 8.
static_assert(sizeof(VARIANT) == 8 + 2 * sizeof(void*));
// FieldOf returns the address of llVal for the simple types, which works only while the union
// members share offset 8.
static_assert(offsetof(VARIANT, lVal) == 8 && offsetof(VARIANT, brecVal) == 8);
// ValueSize reports 8 bytes for a CY and 16 for a DECIMAL, and CopyElement copies exactly that
// many.
static_assert(sizeof(DECIMAL) == 16 && sizeof(CY) == 8);

namespace lw
{
// Expects a bare type: with VT_BYREF or VT_ARRAY set no case matches and the result is 0.
UINT VariantValueSize(VARTYPE vt)
{
    return com::ValueSize(vt);
}
} // namespace lw

namespace lw::com
{

UINT ValueSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        return 8;
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return sizeof(void*);
    case VT_DECIMAL:
        return sizeof(DECIMAL);
    case VT_VARIANT:
        return sizeof(VARIANT);
    // VT_EMPTY, VT_NULL, VT_RECORD and flagged types end here, so CopyElement copies zero bytes
    // for them.
    default:
        return 0;
    }
}

bool IsArrayElementType(VARTYPE vt)
{
    // Having a size is the whole test, so VT_VARIANT and VT_DECIMAL pass while VT_RECORD and
    // VT_EMPTY do not.
    return ValueSize(vt) != 0;
}

// Pointers are set to null after release, so freeing the same element twice does no harm. Types
// that own nothing are left untouched.
void FreeElement(VARTYPE vt, void* element)
{
    switch (vt) {
    case VT_BSTR: {
        BSTR* text = static_cast<BSTR*>(element);
        SysFreeString(*text);
        *text = nullptr;
        break;
    }
    case VT_UNKNOWN: {
        IUnknown** object = static_cast<IUnknown**>(element);
        if (*object)
            (*object)->Release();
        *object = nullptr;
        break;
    }
    case VT_DISPATCH: {
        IDispatch** object = static_cast<IDispatch**>(element);
        if (*object)
            (*object)->Release();
        *object = nullptr;
        break;
    }
    case VT_VARIANT:
        VariantClear(static_cast<VARIANT*>(element));
        break;
    default:
        break;
    }
}

// Overwrites target without freeing what it held, so the caller must pass storage that owns
// nothing. The copy owns its own string or reference, independent of source.
HRESULT CopyElement(VARTYPE vt, const void* source, void* target)
{
    switch (vt) {
    case VT_BSTR: {
        BSTR text = *static_cast<const BSTR*>(source);
        BSTR copy = nullptr;
        if (text) {
            // Copying by byte length keeps embedded null characters and odd byte counts, which a
            // copy up to the terminator would lose.
            copy = SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text));
            if (!copy) {
                *static_cast<BSTR*>(target) = nullptr;
                return E_OUTOFMEMORY;
            }
        }
        *static_cast<BSTR*>(target) = copy;
        return S_OK;
    }
    case VT_UNKNOWN: {
        IUnknown* object = *static_cast<IUnknown* const*>(source);
        if (object)
            object->AddRef();
        *static_cast<IUnknown**>(target) = object;
        return S_OK;
    }
    case VT_DISPATCH: {
        IDispatch* object = *static_cast<IDispatch* const*>(source);
        if (object)
            object->AddRef();
        *static_cast<IDispatch**>(target) = object;
        return S_OK;
    }
    case VT_VARIANT: {
        VARIANT* out = static_cast<VARIANT*>(target);
        // VariantCopy clears its destination first, and on raw storage it would read a random type
        // tag and could free a garbage pointer.
        VariantInit(out);
        return VariantCopy(out, static_cast<const VARIANT*>(source));
    }
    default:
        std::memcpy(target, source, ValueSize(vt));
        return S_OK;
    }
}

// The three pointer members and decVal are named; the other plain types share the storage of
// llVal. For VT_DECIMAL the address is the start of the variant, so writing through it also
// overwrites vt.
void* FieldOf(VARIANT& v, VARTYPE vt)
{
    switch (vt) {
    case VT_BSTR:
        return &v.bstrVal;
    case VT_UNKNOWN:
        return &v.punkVal;
    case VT_DISPATCH:
        return &v.pdispVal;
    case VT_DECIMAL:
        return &v.decVal;
    default:
        return &v.llVal;
    }
}

} // namespace lw::com

namespace
{

using lw::com::ValueSize;

// VT_VARIANT is missing on purpose: it is valid only with a flag, which IsValidVariantType decides
// before it asks here.
bool IsPlainValueType(VARTYPE base)
{
    switch (base) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_RECORD:
        return true;
    default:
        return false;
    }
}

// A deep copy of source (not by reference) into target, which is overwritten without being cleared.
HRESULT DeepCopy(VARIANT& target, const VARIANT& source)
{
    // The bitwise copy already completes numbers, dates and references. For owning types the
    // pointers are still shared with source at this point and must be replaced below.
    target = source;
    VARTYPE vt = source.vt;
    if (vt & VT_BYREF)
        return S_OK;
    if (vt & VT_ARRAY) {
        // Drops the pointer shared with source, so that target never refers to an array it does
        // not own.
        target.parray = nullptr;
        HRESULT hr = SafeArrayCopy(source.parray, &target.parray);
        if (FAILED(hr))
            VariantInit(&target);
        return hr;
    }
    switch (vt) {
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        HRESULT hr = lw::com::CopyElement(vt, lw::com::FieldOf(const_cast<VARIANT&>(source), vt),
                                          lw::com::FieldOf(target, vt));
        if (FAILED(hr))
            VariantInit(&target);
        return hr;
    }
    case VT_RECORD: {
        IRecordInfo* info = source.brecVal.pRecInfo;
        // Cleared for the same reason: if the record copy fails, target must not keep the source's
        // record.
        target.brecVal.pvRecord = nullptr;
        HRESULT hr = info && source.brecVal.pvRecord
                         ? info->RecordCreateCopy(source.brecVal.pvRecord, &target.brecVal.pvRecord)
                         : E_INVALIDARG;
        if (FAILED(hr)) {
            VariantInit(&target);
            return hr;
        }
        // Both variants now point to the same IRecordInfo, and VariantClear releases it once for
        // each of them.
        info->AddRef();
        return S_OK;
    }
    default:
        return S_OK;
    }
}

} // namespace

namespace lw
{

// Splits the tag into base type and flags. For example 0x400C is VT_BYREF with VT_VARIANT and
// passes, a bare VT_VARIANT (12) fails because a variant cannot directly contain another, and
// VT_BYREF with VT_EMPTY fails because there is nothing to refer to.
bool IsValidVariantType(VARTYPE vt)
{
    VARTYPE base = vt & VT_TYPEMASK;
    VARTYPE flags = vt & ~VT_TYPEMASK;
    // Only these two flags are accepted, so VT_VECTOR is refused.
    if (flags & ~(VT_BYREF | VT_ARRAY))
        return false;
    if (base == VT_VARIANT)
        return flags != 0;
    if (!IsPlainValueType(base))
        return false;
    if ((base == VT_EMPTY || base == VT_NULL) && flags)
        return false;
    return true;
}

HRESULT VariantFromUtf8(VARIANT* dest, const char* text)
{
    if (!dest)
        return E_POINTER;
    // The string is made before dest is cleared, so running out of memory leaves dest unchanged. A
    // null text gives an empty string, not an empty variant.
    BSTR value = SysAllocStringUtf8(text ? text : "");
    if (!value)
        return E_OUTOFMEMORY;
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        SysFreeString(value);
        return hr;
    }
    dest->vt = VT_BSTR;
    dest->bstrVal = value;
    return S_OK;
}

} // namespace lw

void VariantInit(VARIANTARG* v)
{
    if (!v)
        return;
    // Resets the tag without releasing anything, so on a variant that still owns something the
    // contents would leak.
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
}

// An unknown type is refused before anything is freed, because the meaning of the value bytes is
// then unclear.
HRESULT VariantClear(VARIANTARG* v)
{
    if (!v)
        return E_INVALIDARG;
    VARTYPE vt = v->vt;
    if (!lw::IsValidVariantType(vt))
        return DISP_E_BADVARTYPE;
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            // If the array cannot be destroyed, v keeps its tag and pointer and the caller still
            // owns it.
            HRESULT hr = SafeArrayDestroy(v->parray);
            if (FAILED(hr))
                return hr;
        } else if (vt == VT_BSTR) {
            SysFreeString(v->bstrVal);
        } else if (vt == VT_DISPATCH) {
            if (v->pdispVal)
                v->pdispVal->Release();
        } else if (vt == VT_UNKNOWN) {
            if (v->punkVal)
                v->punkVal->Release();
        } else if (vt == VT_RECORD) {
            if (IRecordInfo* info = v->brecVal.pRecInfo) {
                // The record goes before the release, since the description is what knows how to
                // destroy it.
                info->RecordDestroy(v->brecVal.pvRecord);
                info->Release();
            }
        }
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* source)
{
    if (!dest || !source)
        return E_INVALIDARG;
    if (dest == source)
        return S_OK;
    if (!lw::IsValidVariantType(source->vt))
        return DISP_E_BADVARTYPE;
    VARIANT copy;
    // Copying before clearing also lets source lie inside something dest owns, such as an element
    // of its array.
    HRESULT hr = DeepCopy(copy, *source);
    if (FAILED(hr))
        return hr;
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        // The new value has not been handed over yet, so it has to be freed here.
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

// Like VariantCopy, but a reference is followed and dest receives a value of its own. VT_BYREF
// with VT_I4 pointing at 7 gives a plain VT_I4 of 7.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* source)
{
    if (!dest || !source)
        return E_INVALIDARG;
    VARTYPE vt = source->vt;
    if (!lw::IsValidVariantType(vt))
        return DISP_E_BADVARTYPE;
    if (!(vt & VT_BYREF))
        return VariantCopy(dest, source);
    if (!source->byref)
        return E_INVALIDARG;
    VARTYPE base = vt & ~VT_BYREF;
    VARIANT copy;
    VariantInit(&copy);
    HRESULT hr = S_OK;
    if (base == VT_VARIANT) {
        const VARIANT* inner = source->pvarVal;
        // Refusing a reference to a variant that itself refers to a variant limits the recursion
        // below to one level. An inner reference to a number or string is still followed.
        if (inner->vt == (VT_BYREF | VT_VARIANT))
            return E_INVALIDARG;
        VARIANT value;
        VariantInit(&value);
        hr = (inner->vt & VT_BYREF) ? VariantCopyInd(&value, inner) : VariantCopy(&value, inner);
        if (FAILED(hr))
            return hr;
        copy = value;
    } else if (base & VT_ARRAY) {
        copy.vt = base;
        copy.parray = nullptr;
        hr = SafeArrayCopy(*source->pparray, &copy.parray);
    } else if (base == VT_DECIMAL) {
        // The DECIMAL overlaps vt, so the tag must be written after the value or it would be
        // overwritten.
        copy.decVal = *source->pdecVal;
        copy.vt = VT_DECIMAL;
    } else if (base == VT_RECORD) {
        // A by-reference record uses the same two pointers as an owned one, so changing the tag on
        // a shallow copy is enough to make DeepCopy duplicate the record.
        VARIANT value = *source;
        value.vt = VT_RECORD;
        hr = DeepCopy(copy, value);
    } else {
        copy.vt = base;
        hr = lw::com::CopyElement(base, source->byref, lw::com::FieldOf(copy, base));
    }
    if (FAILED(hr))
        return hr;
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}
