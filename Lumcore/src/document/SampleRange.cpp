// Compiled with -O3 outside Debug builds (Lumcore/CMakeLists.txt).

#include "SampleRange.h"

#include "PixelWalk.h"

// For AVX2 too: the base set has no unsigned 16- and 32-bit min and max.
template <class T> LW_KERNEL_CLONES void lw::WidenSampleRange(const T* samples, int64_t n, T& lo, T& hi)
{
    T a = lo, b = hi;
    for (int64_t i = 0; i < n; ++i) {
        const T v = samples[i];
        a = v < a ? v : a;
        b = v > b ? v : b;
    }
    lo = a;
    hi = b;
}

template void lw::WidenSampleRange<uint8_t>(const uint8_t*, int64_t, uint8_t&, uint8_t&);
template void lw::WidenSampleRange<int8_t>(const int8_t*, int64_t, int8_t&, int8_t&);
template void lw::WidenSampleRange<uint16_t>(const uint16_t*, int64_t, uint16_t&, uint16_t&);
template void lw::WidenSampleRange<int16_t>(const int16_t*, int64_t, int16_t&, int16_t&);
template void lw::WidenSampleRange<uint32_t>(const uint32_t*, int64_t, uint32_t&, uint32_t&);
template void lw::WidenSampleRange<int32_t>(const int32_t*, int64_t, int32_t&, int32_t&);
