#pragma once
// The measuring kernels of the spots worker: one accumulation template over the element type
// (a run of pixels along x added per channel into double sums) and the store of a mean into a
// result document's element (integers rounded to nearest, halves away from zero).

#include "LumcoreExport.h"
#include "PixelTypes.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace lw::spots
{

// C channels of count pixels, each pixel's channels side by side in registers. Integers are summed
// exactly in 64 bits over the run (a run holds fewer than 2^31 pixels of at most 32 bits).
template <class T, int C>
inline void AccumulateFixedT(const BYTE* data, int count, int64_t step, int64_t channelStep, double* sums)
{
    using Sum = std::conditional_t<std::is_integral_v<T>, int64_t, double>;
    Sum s[C] = {};
    for (int i = 0; i < count; ++i) {
        const BYTE* p = data + step * i;
        for (int c = 0; c < C; ++c)
            s[c] += static_cast<Sum>(*reinterpret_cast<const T*>(p + channelStep * c));
    }
    for (int c = 0; c < C; ++c)
        sums[c] += static_cast<double>(s[c]);
}

// Adds count pixels from data (step bytes apart; channel c at c * channelStep) to sums[0..channels).
template <class T>
inline void AccumulateLineT(const BYTE* data, int count, int64_t step, int channels, int64_t channelStep,
                            double* sums)
{
    switch (channels) {
    case 1:
        return AccumulateFixedT<T, 1>(data, count, step, channelStep, sums);
    case 2:
        return AccumulateFixedT<T, 2>(data, count, step, channelStep, sums);
    case 3:
        return AccumulateFixedT<T, 3>(data, count, step, channelStep, sums);
    case 4:
        return AccumulateFixedT<T, 4>(data, count, step, channelStep, sums);
    default:
        break;
    }
    for (int c = 0; c < channels; ++c) {
        const BYTE* p = data + channelStep * c;
        double sum = 0.0;
        for (int i = 0; i < count; ++i)
            sum += static_cast<double>(*reinterpret_cast<const T*>(p + step * i));
        sums[c] += sum;
    }
}

// The typed accumulation of a pixel type code (2 to 9); other codes throw CPixelTypeException.
LUMCORE_API void AccumulateLine(int pixelType, const BYTE* data, int count, int64_t step, int channels,
                                int64_t channelStep, double* sums);

// A mean as the element type stores it: integers round to nearest with halves away from zero (so
// -2.7 gives -3 as 2.7 gives 3) and saturate at the type's limits; reals as they are.
template <class T> inline T MeanToElement(double mean)
{
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(mean);
    } else {
        if (std::isnan(mean))
            return T(0);
        const double r = std::round(mean);
        if (r <= static_cast<double>(std::numeric_limits<T>::min()))
            return std::numeric_limits<T>::min();
        if (r >= static_cast<double>(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        return static_cast<T>(r);
    }
}

// Stores the mean at data in the element type of the code.
LUMCORE_API void StoreMean(int pixelType, BYTE* data, double mean);

} // namespace lw::spots
