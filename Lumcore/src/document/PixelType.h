#pragma once
// The value ranges of the pixel types and what a document derives from its type code.

#include "LumcoreExport.h"
#include "PixelTypes.h" // the codes and the dispatch, shared with the colour schemes

#include <cstdint>
#include <type_traits>

namespace lw
{

// One record of PixelTypeRange.
struct PixelRange {
    double dMin;
    double dMax;
    double dResolution; // the smallest step between two values
};

constexpr int kPixelTypeRangeCount = 12;

// Codes 2 to 9, the ones with typed routines.
constexpr bool HasTypedRoutines(int code)
{
    return IsPixelTypeIn(PixelTypes::All, code);
}
// Signed where a default display range is chosen: the odd codes 3, 5, 7 and every code above 7.
constexpr bool IsSignedPixelType(int code)
{
    return code == ptChar || code == ptShort || code == ptLong || code > ptLong;
}
// The record of PixelTypeRange for a code; codes outside 0..11 get record 0.
LUMCORE_API const PixelRange& GetPixelTypeRange(int code);
// Bits per sample clamped to what the code stores: 2, 3 to 1..8; 4, 5 to 9..16; 6, 7 to 25..32;
// 8 to 32; 9 to 64; other codes unchanged. Compared as unsigned: a negative value is too large.
LUMCORE_API int ClampPixelTypeBits(int code, int bits);

// A real stored into a sample of type T without limiting, as the filters and the point operations
// store: truncated toward zero to a 64-bit integer, of which T keeps the low bits; NaN, infinities
// and values outside the 64-bit range give 0. A real T takes the nearest value.
template <class T> inline T Wrapped(double v)
{
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(v);
    } else {
        if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0))
            return T(0);
        return static_cast<T>(static_cast<uint64_t>(static_cast<int64_t>(v)));
    }
}

} // namespace lw

// Lowest value, highest value and smallest step per code 0..11 (codes 0, 1 and 11: 0, 1, 1).
// Index it only with a checked code, or use lw::GetPixelTypeRange.
extern LUMCORE_API const lw::PixelRange PixelTypeRange[lw::kPixelTypeRangeCount];
