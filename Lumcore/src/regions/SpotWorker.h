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

// Adds count pixels from data (step bytes apart; channel c at c * channelStep) to sums[0..channels).
template <class T>
inline void AccumulateLineT(const BYTE* data, int count, int64_t step, int channels, int64_t channelStep,
                            double* sums)
{
    for (int c = 0; c < channels; ++c) {
        const BYTE* p = data + channelStep * c;
        double sum = 0.0;
        if (step == static_cast<int64_t>(sizeof(T))) {
            const T* q = reinterpret_cast<const T*>(p);
            for (int i = 0; i < count; ++i)
                sum += static_cast<double>(q[i]);
        } else {
            for (int i = 0; i < count; ++i)
                sum += static_cast<double>(*reinterpret_cast<const T*>(p + step * i));
        }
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
