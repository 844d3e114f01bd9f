#include "PixelType.h"

#include <cfloat>

const lw::PixelRange PixelTypeRange[lw::kPixelTypeRangeCount] = {
    {0.0, 1.0, 1.0},
    {0.0, 1.0, 1.0},
    {0.0, 255.0, 1.0},
    {-128.0, 127.0, 1.0},
    {0.0, 65535.0, 1.0},
    {-32768.0, 32767.0, 1.0},
    {0.0, 4294967295.0, 1.0},
    {-2147483648.0, 2147483647.0, 1.0},
    {-FLT_MAX, FLT_MAX, 0x1p-23},
    // 2^-51 is the system's value for double (not DBL_EPSILON); complex shares the record.
    {-DBL_MAX, DBL_MAX, 0x1p-51},
    {-DBL_MAX, DBL_MAX, 0x1p-51},
    {0.0, 1.0, 1.0},
};

namespace lw
{

const PixelRange& GetPixelTypeRange(int code)
{
    if (code < 0 || code >= kPixelTypeRangeCount)
        code = 0;
    return PixelTypeRange[code];
}

int ClampPixelTypeBits(int code, int bits)
{
    struct Bits {
        unsigned low, high;
    };
    // Per code 0..9; a zero range leaves the bits as they are.
    static const Bits table[] = {{0, 0},  {0, 0},   {1, 8},   {1, 8},   {9, 16},
                                 {9, 16}, {25, 32}, {25, 32}, {32, 32}, {64, 64}};
    if (code < 0 || code >= static_cast<int>(sizeof table / sizeof table[0]) || table[code].high == 0)
        return bits;
    unsigned value = static_cast<unsigned>(bits);
    if (value < table[code].low)
        return static_cast<int>(table[code].low);
    if (value > table[code].high)
        return static_cast<int>(table[code].high);
    return bits;
}

} // namespace lw
