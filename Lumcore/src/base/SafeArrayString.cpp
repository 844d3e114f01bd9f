// Text of automation array elements.

#include "SafeArrayString.h"

#include "com/safearray.h"

namespace lw
{

SafeArrayCursor::SafeArrayCursor(const VARIANT& value)
{
    if (!(value.vt & VT_ARRAY))
        return;
    // With VT_BYREF the VARIANT holds a pointer to the array pointer, so either level may be null;
    // both cases leave the cursor empty.
    SAFEARRAY* psa = (value.vt & VT_BYREF) ? (value.pparray ? *value.pparray : nullptr) : value.parray;
    if (!psa)
        return;
    array = psa;
    type = VARTYPE(value.vt & ~(VT_ARRAY | VT_BYREF));
    counters.assign(SafeArrayGetDim(psa), 0);
}

LONG SafeArrayCursor::Count(UINT d) const
{
    LONG lower = 0, upper = -1;
    if (!array || FAILED(SafeArrayGetLBound(array, d + 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, d + 1, &upper)))
        return 0;
    // Both bounds are inclusive: 1 to 3 gives 3 elements, and a dimension without elements (0 to
    // -1) gives 0.
    return upper - lower + 1;
}

} // namespace lw

_bstr_t GetSafeArrayString(const lw::SafeArrayCursor& cursor)
{
    _bstr_t text;
    if (cursor.IsEmpty())
        return text;
    std::vector<LONG> index(cursor.counters.size());
    for (size_t d = 0; d < index.size(); ++d) {
        LONG lower = 0;
        if (FAILED(SafeArrayGetLBound(cursor.array, UINT(d + 1), &lower)))
            return text;
        // Counters start at 0 whatever the array's bounds are: counter 2 with lower bound 1 reads
        // index 3.
        index[d] = cursor.counters[d] + lower;
    }
    if (cursor.type == VT_BSTR) {
        BSTR element = nullptr;
        // SafeArrayGetElement hands out a copy of the string, which text then owns.
        if (SUCCEEDED(SafeArrayGetElement(cursor.array, index.data(), &element)))
            text.Attach(element);
        return text;
    }
    VARIANT element;
    VariantInit(&element);
    if (cursor.type == VT_VARIANT) {
        if (FAILED(SafeArrayGetElement(cursor.array, index.data(), &element)))
            return text;
    } else {
        void* place = nullptr;
        if (FAILED(SafeArrayPtrOfIndex(cursor.array, index.data(), &place)) || !place)
            return text;
        // Points into the array's own storage, so this VARIANT owns nothing and must not be
        // cleared.
        element.vt = VT_BYREF | cursor.type;
        element.byref = place;
    }
    VARIANT converted;
    VariantInit(&converted);
    if (SUCCEEDED(VariantChangeType(&converted, &element, 0, VT_BSTR)) && converted.vt == VT_BSTR) {
        text.Attach(converted.bstrVal);
        // The string now belongs to text; without this, VariantClear below would free it.
        converted.vt = VT_EMPTY;
    }
    VariantClear(&converted);
    if (cursor.type == VT_VARIANT)
        VariantClear(&element);
    return text;
}
