/*
 * Implements the SAFEARRAY functions: creating, locking, copying, resizing and freeing arrays, and
 * moving elements in and out of VARIANTs. Each descriptor allocated here has a hidden Prefix in
 * front that holds the element type and interface id, and the data is a separate zero-filled
 * block. Element work goes through CopyElement and FreeElement, chosen by the type that
 * SafeArrayGetVartype finds. A descriptor needs its bounds and element size before
 * SafeArrayAllocData, and a lock count above zero blocks destroying and resizing. The lw functions
 * at the end build on the plain ones.
 */
#include "com/safearray.h"

#include "com/dispatch.h"
#include "varcore.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{

// Kept in front of every descriptor we allocate.
struct Prefix {
    GUID iid;
    DWORD vt;
    DWORD reserved;
};
// The descriptor starts right after the prefix, so a prefix size that breaks this rule would
// misalign it. Check it when adding a field.
static_assert(sizeof(Prefix) % alignof(SAFEARRAY) == 0);

// The flags that describe the elements and not who owns the memory; these are what a copy takes
// over.
constexpr USHORT kTypeFeatures =
    FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT | FADF_HAVEVARTYPE | FADF_HAVEIID | FADF_RECORD;
// With one of these flags the data block was not allocated here, so it must be neither freed nor
// resized.
constexpr USHORT kCallerMemory = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;

// Valid only for descriptors from SafeArrayAllocDescriptor; for others the bytes in front belong
// to something else.
Prefix* PrefixOf(SAFEARRAY* psa)
{
    return reinterpret_cast<Prefix*>(reinterpret_cast<BYTE*>(psa) - sizeof(Prefix));
}

size_t DescriptorSize(UINT cDims)
{
    // The structure declares a single bound, so the size is counted from where the bounds begin:
    // three dimensions need that offset plus three bounds.
    return offsetof(SAFEARRAY, rgsabound) + cDims * sizeof(SAFEARRAYBOUND);
}

VARTYPE ElementType(SAFEARRAY* psa)
{
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(psa, &vt)))
        return VT_EMPTY;
    return vt;
}

// Element count of the whole array; false when the size in bytes would not fit.
bool TotalElements(const SAFEARRAY* psa, size_t& count)
{
    size_t total = 1;
    for (USHORT d = 0; d < psa->cDims; ++d) {
        size_t n = psa->rgsabound[d].cElements;
        // Dividing before multiplying finds the overflow without causing it, and the test of n
        // avoids a division by zero for an empty dimension.
        if (n && total > std::numeric_limits<size_t>::max() / n)
            return false;
        total *= n;
    }
    if (psa->cbElements && total > std::numeric_limits<size_t>::max() / 2 / psa->cbElements)
        return false;
    count = total;
    return true;
}

// Offset in elements of the element at indices (leftmost dimension first).
HRESULT CellOffset(SAFEARRAY* psa, const LONG* indices, size_t& offset)
{
    size_t position = 0;
    size_t multiplier = 1;
    for (USHORT d = 0; d < psa->cDims; ++d) {
        // Bounds are stored rightmost dimension first while indices come leftmost first, hence the
        // reversed subscript. The leftmost index moves fastest: in a 2 by 3 array with lower
        // bounds 0, indices {1, 2} give 1 + 2 * 2 = 5.
        const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - 1 - d];
        // Worked out in 64 bits, because an index far from a negative lower bound would overflow a
        // LONG.
        int64_t relative = static_cast<int64_t>(indices[d]) - bound.lLbound;
        if (relative < 0 || relative >= static_cast<int64_t>(bound.cElements))
            return DISP_E_BADINDEX;
        position += static_cast<size_t>(relative) * multiplier;
        multiplier *= bound.cElements;
    }
    offset = position;
    return S_OK;
}

void FreeElements(SAFEARRAY* psa, size_t first, size_t count)
{
    VARTYPE vt = ElementType(psa);
    // Only these types own a string or a reference; for the others there is nothing to release.
    if (vt != VT_BSTR && vt != VT_UNKNOWN && vt != VT_DISPATCH && vt != VT_VARIANT)
        return;
    auto* data = static_cast<BYTE*>(psa->pvData);
    for (size_t k = first; k < first + count; ++k)
        lw::com::FreeElement(vt, data + k * psa->cbElements);
}

} // namespace

HRESULT SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // cDims is stored in a USHORT, so a larger count would be cut off.
    if (cDims == 0 || cDims > 0xFFFF)
        return E_INVALIDARG;
    // Zero filling gives a descriptor with no locks, flags, data or type. Element size and bounds
    // are left for the caller to fill in.
    void* block = std::calloc(1, sizeof(Prefix) + DescriptorSize(cDims));
    if (!block)
        return E_OUTOFMEMORY;
    // Callers get a pointer into the middle of the block, so it has to be released through
    // SafeArrayDestroyDescriptor and not with free.
    auto* psa = reinterpret_cast<SAFEARRAY*>(static_cast<BYTE*>(block) + sizeof(Prefix));
    psa->cDims = static_cast<USHORT>(cDims);
    *out = psa;
    return S_OK;
}

HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!lw::com::IsArrayElementType(vt))
        return E_INVALIDARG;
    SAFEARRAY* psa = nullptr;
    HRESULT hr = SafeArrayAllocDescriptor(cDims, &psa);
    if (FAILED(hr))
        return hr;
    psa->cbElements = lw::com::ValueSize(vt);
    Prefix* prefix = PrefixOf(psa);
    switch (vt) {
    case VT_BSTR:
        psa->fFeatures = FADF_BSTR | FADF_HAVEVARTYPE;
        break;
    case VT_VARIANT:
        psa->fFeatures = FADF_VARIANT | FADF_HAVEVARTYPE;
        break;
    case VT_UNKNOWN:
        // Interface arrays carry an id in place of FADF_HAVEVARTYPE; SafeArrayGetVartype tells
        // their type from the UNKNOWN or DISPATCH flag.
        psa->fFeatures = FADF_UNKNOWN | FADF_HAVEIID;
        prefix->iid = IID_IUnknown;
        break;
    case VT_DISPATCH:
        psa->fFeatures = FADF_DISPATCH | FADF_HAVEIID;
        prefix->iid = IID_IDispatch;
        break;
    default:
        psa->fFeatures = FADF_HAVEVARTYPE;
        break;
    }
    prefix->vt = vt;
    *out = psa;
    return S_OK;
}

HRESULT SafeArrayAllocData(SAFEARRAY* psa)
{
    if (!psa)
        return E_INVALIDARG;
    size_t count = 0;
    if (!TotalElements(psa, count))
        return E_OUTOFMEMORY;
    size_t bytes = count * psa->cbElements;
    // Zeroed elements are valid empty ones: null strings, null interfaces and VT_EMPTY variants,
    // which can be freed or overwritten at once. An empty array still gets one byte, so that null
    // pvData keeps meaning no data.
    void* data = std::calloc(1, bytes ? bytes : 1);
    if (!data)
        return E_OUTOFMEMORY;
    psa->pvData = data;
    return S_OK;
}

SAFEARRAY* SafeArrayCreateEx(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* bounds, PVOID)
{
    if (!bounds)
        return nullptr;
    SAFEARRAY* psa = nullptr;
    if (FAILED(SafeArrayAllocDescriptorEx(vt, cDims, &psa)))
        return nullptr;
    // The caller lists bounds leftmost first, and they are stored in reverse, as CellOffset
    // expects.
    for (UINT d = 0; d < cDims; ++d)
        psa->rgsabound[cDims - 1 - d] = bounds[d];
    if (FAILED(SafeArrayAllocData(psa))) {
        // No data was attached at this point, so the descriptor is all there is to release.
        SafeArrayDestroyDescriptor(psa);
        return nullptr;
    }
    return psa;
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* bounds)
{
    return SafeArrayCreateEx(vt, cDims, bounds, nullptr);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements)
{
    SAFEARRAYBOUND bound{elements, lowerBound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroyData(SAFEARRAY* psa)
{
    if (!psa)
        return E_INVALIDARG;
    if (psa->cLocks)
        return DISP_E_ARRAYISLOCKED;
    if (!psa->pvData)
        return S_OK;
    // Elements are released before the block that holds them. This also happens for memory owned
    // by the caller, where only the block itself is kept.
    size_t count = 0;
    if (TotalElements(psa, count))
        FreeElements(psa, 0, count);
    if (!(psa->fFeatures & kCallerMemory))
        std::free(psa->pvData);
    // Lets a second call return early and keeps SafeArrayDestroy from freeing the data twice.
    psa->pvData = nullptr;
    return S_OK;
}

HRESULT SafeArrayDestroyDescriptor(SAFEARRAY* psa)
{
    if (!psa)
        return E_INVALIDARG;
    if (psa->cLocks)
        return DISP_E_ARRAYISLOCKED;
    std::free(PrefixOf(psa));
    return S_OK;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa)
{
    // Null counts as already destroyed here, unlike in the two functions this one calls.
    if (!psa)
        return S_OK;
    if (psa->cLocks)
        return DISP_E_ARRAYISLOCKED;
    HRESULT hr = SafeArrayDestroyData(psa);
    if (FAILED(hr))
        return hr;
    return SafeArrayDestroyDescriptor(psa);
}

UINT SafeArrayGetDim(SAFEARRAY* psa)
{
    return psa ? psa->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY* psa)
{
    return psa ? psa->cbElements : 0;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* lowerBound)
{
    if (!psa || !lowerBound)
        return E_INVALIDARG;
    // Dimensions count from 1 at the leftmost, so nDim 1 reads the last stored bound.
    if (nDim < 1 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    *lowerBound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* upperBound)
{
    if (!psa || !upperBound)
        return E_INVALIDARG;
    if (nDim < 1 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    // Lower bound 1 with 3 elements gives 3, and an empty dimension gives one less than its lower
    // bound. The 64-bit sum keeps a negative lower bound from turning unsigned.
    const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - nDim];
    *upperBound = static_cast<LONG>(static_cast<int64_t>(bound.lLbound) + bound.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt)
{
    if (!psa || !vt)
        return E_INVALIDARG;
    USHORT features = psa->fFeatures;
    // The recorded type comes first because it is exact; the flags after it name only a few types.
    if (features & FADF_HAVEVARTYPE)
        *vt = static_cast<VARTYPE>(PrefixOf(psa)->vt);
    else if (features & FADF_BSTR)
        *vt = VT_BSTR;
    else if (features & FADF_UNKNOWN)
        *vt = VT_UNKNOWN;
    else if (features & FADF_DISPATCH)
        *vt = VT_DISPATCH;
    else if (features & FADF_VARIANT)
        *vt = VT_VARIANT;
    else if (features & FADF_RECORD)
        *vt = VT_RECORD;
    else if (PrefixOf(psa)->vt)
        *vt = static_cast<VARTYPE>(PrefixOf(psa)->vt);
    else
        return E_INVALIDARG;
    return S_OK;
}

// Returns a pointer into the array itself, without a lock or a copy. It holds until the data is
// destroyed or resized.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* indices, void** element)
{
    if (!psa || !indices || !element)
        return E_INVALIDARG;
    size_t offset = 0;
    HRESULT hr = CellOffset(psa, indices, offset);
    if (FAILED(hr))
        return hr;
    *element = static_cast<BYTE*>(psa->pvData) + offset * psa->cbElements;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* indices, void* value)
{
    if (!psa || !indices || !value)
        return E_INVALIDARG;
    void* element = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(psa, indices, &element);
    if (FAILED(hr))
        return hr;
    VARTYPE vt = ElementType(psa);
    if (vt == VT_EMPTY)
        return E_INVALIDARG;
    // The lock keeps the array from being destroyed or resized while the element is copied out.
    SafeArrayLock(psa);
    // The caller receives its own copy and has to release it, for strings and interfaces too.
    hr = lw::com::CopyElement(vt, element, value);
    SafeArrayUnlock(psa);
    return hr;
}

// Strings and interfaces are passed as the pointer itself, while other types are passed by
// address. The old element is released and the array keeps its own copy or reference, so the
// caller still owns what it passed in.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* indices, void* value)
{
    if (!psa || !indices)
        return E_INVALIDARG;
    void* element = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(psa, indices, &element);
    if (FAILED(hr))
        return hr;
    VARTYPE vt = ElementType(psa);
    if (vt == VT_EMPTY)
        return E_INVALIDARG;
    SafeArrayLock(psa);
    switch (vt) {
    case VT_BSTR: {
        BSTR text = static_cast<BSTR>(value);
        BSTR copy = nullptr;
        // The copy is made before the old string is freed, so a failed copy leaves the element
        // unchanged and storing an element's own string works.
        hr = lw::com::CopyElement(VT_BSTR, &text, &copy);
        if (SUCCEEDED(hr)) {
            lw::com::FreeElement(VT_BSTR, element);
            *static_cast<BSTR*>(element) = copy;
        }
        break;
    }
    case VT_UNKNOWN: {
        IUnknown* object = static_cast<IUnknown*>(value);
        // The new reference is taken before the old one is released; storing the same object again
        // could otherwise destroy it in between. A null object just empties the element.
        if (object)
            object->AddRef();
        lw::com::FreeElement(VT_UNKNOWN, element);
        *static_cast<IUnknown**>(element) = object;
        break;
    }
    case VT_DISPATCH: {
        IDispatch* object = static_cast<IDispatch*>(value);
        if (object)
            object->AddRef();
        lw::com::FreeElement(VT_DISPATCH, element);
        *static_cast<IDispatch**>(element) = object;
        break;
    }
    case VT_VARIANT:
        hr = value ? VariantCopy(static_cast<VARIANT*>(element), static_cast<const VARIANT*>(value))
                   : E_INVALIDARG;
        break;
    default:
        if (value)
            std::memcpy(element, value, psa->cbElements);
        else
            hr = E_INVALIDARG;
        break;
    }
    SafeArrayUnlock(psa);
    return hr;
}

HRESULT SafeArrayLock(SAFEARRAY* psa)
{
    if (!psa)
        return E_INVALIDARG;
    // Refuses to count past the limit instead of wrapping to zero, which would make a locked array
    // look unlocked.
    if (psa->cLocks >= 0xFFFF)
        return E_UNEXPECTED;
    ++psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa)
{
    if (!psa)
        return E_INVALIDARG;
    if (psa->cLocks == 0)
        return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

// Each successful call needs a matching SafeArrayUnaccessData, or the array can no longer be
// destroyed or resized.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data)
{
    if (!psa || !data)
        return E_INVALIDARG;
    HRESULT hr = SafeArrayLock(psa);
    if (FAILED(hr))
        return hr;
    *data = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa)
{
    return SafeArrayUnlock(psa);
}

HRESULT SafeArrayCopyData(SAFEARRAY* source, SAFEARRAY* target)
{
    if (!source || !target)
        return E_INVALIDARG;
    if (source->cDims != target->cDims || source->cbElements != target->cbElements)
        return E_INVALIDARG;
    // Only the element counts must agree; lower bounds may differ, since the data is copied by
    // position.
    for (USHORT d = 0; d < source->cDims; ++d)
        if (source->rgsabound[d].cElements != target->rgsabound[d].cElements)
            return E_INVALIDARG;
    VARTYPE vt = ElementType(source);
    if (vt == VT_EMPTY)
        return E_INVALIDARG;
    size_t count = 0;
    if (!TotalElements(source, count))
        return E_OUTOFMEMORY;
    // The target's old strings and references are released first, because the copies below
    // overwrite them.
    FreeElements(target, 0, count);
    auto* from = static_cast<const BYTE*>(source->pvData);
    auto* to = static_cast<BYTE*>(target->pvData);
    HRESULT result = S_OK;
    for (size_t k = 0; k < count; ++k) {
        HRESULT hr = lw::com::CopyElement(vt, from + k * source->cbElements, to + k * target->cbElements);
        // One failed element does not stop the others; the last failure is the one returned.
        if (FAILED(hr))
            result = hr;
    }
    return result;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!psa)
        return S_OK;
    SAFEARRAY* copy = nullptr;
    HRESULT hr = SafeArrayAllocDescriptor(psa->cDims, &copy);
    if (FAILED(hr))
        return hr;
    // Dropping the ownership and fixed size flags makes the copy own its memory, so it can be
    // resized and freed even if the source cannot.
    copy->fFeatures = psa->fFeatures & kTypeFeatures;
    copy->cbElements = psa->cbElements;
    *PrefixOf(copy) = *PrefixOf(psa);
    for (USHORT d = 0; d < psa->cDims; ++d)
        copy->rgsabound[d] = psa->rgsabound[d];
    hr = SafeArrayAllocData(copy);
    if (SUCCEEDED(hr))
        hr = SafeArrayCopyData(psa, copy);
    if (FAILED(hr)) {
        // Elements not reached are still zero, so a partly filled copy can be destroyed in the
        // normal way.
        SafeArrayDestroy(copy);
        return hr;
    }
    *out = copy;
    return S_OK;
}

// Changes only the rightmost dimension, stored as bound 0. It moves slowest, so the remaining
// elements keep their offsets and the block just grows or shrinks at its end. Going from 2 by 3 to
// 2 by 5 gives others = 2, with 6 elements before and 10 after.
HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* newBound)
{
    if (!psa || !newBound)
        return E_INVALIDARG;
    if (psa->cLocks)
        return DISP_E_ARRAYISLOCKED;
    if (psa->fFeatures & (FADF_FIXEDSIZE | kCallerMemory))
        return E_INVALIDARG;
    size_t others = 1;
    for (USHORT d = 1; d < psa->cDims; ++d) {
        size_t n = psa->rgsabound[d].cElements;
        if (n && others > std::numeric_limits<size_t>::max() / n)
            return E_OUTOFMEMORY;
        others *= n;
    }
    // This product needs no check of its own, as the array was allocated with that size.
    size_t oldCount = others * psa->rgsabound[0].cElements;
    if (newBound->cElements && others > std::numeric_limits<size_t>::max() / 2 / newBound->cElements /
                                            (psa->cbElements ? psa->cbElements : 1))
        return E_OUTOFMEMORY;
    size_t newCount = others * newBound->cElements;
    // Elements cut off at the end must release their strings and references while they can still
    // be reached.
    if (newCount < oldCount)
        FreeElements(psa, newCount, oldCount - newCount);
    size_t bytes = newCount * psa->cbElements;
    // At least one byte is requested, because realloc with size zero may free the block and return
    // null.
    void* data = std::realloc(psa->pvData, bytes ? bytes : 1);
    if (!data)
        return E_OUTOFMEMORY;
    // realloc leaves the added part undefined, and freeing such elements later would follow stray
    // pointers.
    if (newCount > oldCount)
        std::memset(static_cast<BYTE*>(data) + oldCount * psa->cbElements, 0,
                    (newCount - oldCount) * psa->cbElements);
    psa->pvData = data;
    psa->rgsabound[0] = *newBound;
    return S_OK;
}

HRESULT SafeArraySetIID(SAFEARRAY* psa, REFGUID iid)
{
    // Only arrays flagged as holding an interface id accept one; of the types set up here, those
    // are VT_UNKNOWN and VT_DISPATCH.
    if (!psa || !(psa->fFeatures & FADF_HAVEIID))
        return E_INVALIDARG;
    PrefixOf(psa)->iid = iid;
    return S_OK;
}

HRESULT SafeArrayGetIID(SAFEARRAY* psa, GUID* iid)
{
    if (!psa || !iid || !(psa->fFeatures & FADF_HAVEIID))
        return E_INVALIDARG;
    *iid = PrefixOf(psa)->iid;
    return S_OK;
}

namespace lw
{

ULONG SafeArrayElementCount(const SAFEARRAY* psa)
{
    if (!psa)
        return 0;
    size_t count = 0;
    // Zero also stands for null and for a count that does not fit, so it does not prove that the
    // array is empty.
    if (!TotalElements(psa, count) || count > 0xFFFFFFFFu)
        return 0;
    return static_cast<ULONG>(count);
}

// Finds the array in a VARIANT, held directly or by reference, after following one VT_BYREF |
// VT_VARIANT step. The result still belongs to the VARIANT and must not be destroyed by the
// caller.
SAFEARRAY* VariantArray(const VARIANT* v)
{
    if (v && v->vt == (VT_BYREF | VT_VARIANT))
        v = v->pvarVal;
    if (!v || !(v->vt & VT_ARRAY))
        return nullptr;
    if (v->vt & VT_BYREF)
        return v->pparray ? *v->pparray : nullptr;
    return v->parray;
}

// Takes over psa in both outcomes: on success the VARIANT owns it, on failure it is destroyed
// here, so the caller must not use or free it afterwards.
HRESULT PutArrayInVariant(VARIANT* out, SAFEARRAY* psa)
{
    if (!psa)
        return E_INVALIDARG;
    VARTYPE element = VT_EMPTY;
    HRESULT hr = out ? SafeArrayGetVartype(psa, &element) : E_POINTER;
    // The type is looked up first, so an array without one leaves the old content of out in place.
    if (SUCCEEDED(hr))
        hr = VariantClear(out);
    if (FAILED(hr)) {
        SafeArrayDestroy(psa);
        return hr;
    }
    out->vt = static_cast<VARTYPE>(VT_ARRAY | element);
    out->parray = psa;
    return S_OK;
}

HRESULT SafeArrayGetVariant(SAFEARRAY* psa, LONG* indices, VARIANT* out)
{
    if (!out)
        return E_POINTER;
    // Initialised and not cleared, so out may be raw memory; anything it owned before has to be
    // released by the caller.
    VariantInit(out);
    VARTYPE vt = VT_EMPTY;
    HRESULT hr = SafeArrayGetVartype(psa, &vt);
    if (FAILED(hr))
        return hr;
    const UINT size = VariantValueSize(vt);
    // The element is written straight into the VARIANT, so its size must match what that type
    // takes up there.
    if (size == 0 || size != SafeArrayGetElemsize(psa))
        return DISP_E_BADVARTYPE;
    if (vt == VT_VARIANT)
        return SafeArrayGetElement(psa, indices, out);
    if (vt == VT_DECIMAL) {
        // The decimal covers the whole VARIANT, its type field included.
        DECIMAL value{};
        hr = SafeArrayGetElement(psa, indices, &value);
        if (SUCCEEDED(hr)) {
            out->decVal = value;
            // Set after the copy, because assigning decVal overwrites the type field.
            out->vt = VT_DECIMAL;
        }
        return hr;
    }
    // Every other element fits the value part; strings and objects come copied and referenced.
    hr = SafeArrayGetElement(psa, indices, &out->llVal);
    // The type is set only on success, so after a failure out stays VT_EMPTY and can be cleared
    // without harm.
    if (SUCCEEDED(hr))
        out->vt = vt;
    return hr;
}

HRESULT SafeArrayGetDouble(SAFEARRAY* psa, LONG* indices, double* out)
{
    if (!out)
        return E_POINTER;
    VARIANT element;
    HRESULT hr = SafeArrayGetVariant(psa, indices, &element);
    if (SUCCEEDED(hr))
        hr = VariantChangeType(&element, &element, 0, VT_R8);
    if (SUCCEEDED(hr))
        *out = element.dblVal;
    VariantClear(&element);
    return hr;
}

HRESULT SafeArrayPutVariant(SAFEARRAY* psa, LONG* indices, const VARIANT* value)
{
    if (!value)
        return E_POINTER;
    VARTYPE vt = VT_EMPTY;
    HRESULT hr = SafeArrayGetVartype(psa, &vt);
    if (FAILED(hr))
        return hr;
    // A VARIANT array takes a value of whatever type unchanged; for other arrays it is converted
    // to the element type first.
    if (vt == VT_VARIANT)
        return SafeArrayPutElement(psa, indices, const_cast<VARIANT*>(value));
    VARIANT typed;
    VariantInit(&typed);
    hr = VariantChangeType(&typed, value, 0, vt);
    if (FAILED(hr))
        return hr;
    // Follows the rule of SafeArrayPutElement: strings and interfaces go as the pointer, the rest
    // by address. The address of llVal serves the plain types because the union members start at
    // the same place.
    if (vt == VT_BSTR)
        hr = SafeArrayPutElement(psa, indices, typed.bstrVal);
    else if (vt == VT_UNKNOWN || vt == VT_DISPATCH)
        hr = SafeArrayPutElement(psa, indices, typed.punkVal);
    else if (vt == VT_DECIMAL)
        hr = SafeArrayPutElement(psa, indices, &typed.decVal);
    else
        hr = SafeArrayPutElement(psa, indices, &typed.llVal);
    // The array has made its own copy or taken its own reference, so the temporary is released
    // whether or not the store worked.
    VariantClear(&typed);
    return hr;
}

} // namespace lw
