#pragma once
// Reading the elements of an automation array as text: a cursor over a SAFEARRAY held in a
// VARIANT (directly or by reference) with one counter per dimension that the caller moves, and
// the element under it converted to a string.
//
// THREAD-SAFETY: plain values; the array must stay alive while the cursor is used.

#include "LumcoreExport.h"

#include "com/combstr.h"
#include "com/variant.h"

#include <vector>

namespace lw
{

struct LUMCORE_API SafeArrayCursor {
    // Empty for a VARIANT without an array.
    explicit SafeArrayCursor(const VARIANT& value);
    bool IsEmpty() const { return array == nullptr; }
    // Elements of dimension d (0 first); 0 for an empty cursor.
    LONG Count(UINT d) const;

    SAFEARRAY* array = nullptr;
    VARTYPE type = VT_EMPTY; // the element type, without the array flag
    std::vector<LONG> counters;
};

} // namespace lw

// The element under the cursor (each counter plus its dimension's lower bound) as a string; an
// empty string for an empty cursor or an element that cannot be read or converted.
LUMCORE_API _bstr_t GetSafeArrayString(const lw::SafeArrayCursor& cursor);
