#pragma once
// The typed kernels of the data tools: binning sums, histogram counts, flat-field references and
// correction, photon events, image statistics. Each takes blocks of a document's samples in the
// walker's form (lw::SampleBlock, axis 1 the channels, 2 x, 3 y, 4 z, 5 t), picks its instance
// through the shared pixel-type dispatch once per call and walks the block with the block walker;
// a type without typed routines does nothing.

#include "LumcoreExport.h"

#include <cstdint>

namespace lw
{

struct SampleBlock;

// Adds the source plane into the destination plane (both: channels, x, y): destination pixel
// (x, y) gains, channel by channel, the source samples of columns x fx .. x fx + fx - 1 and lines
// y fy .. y fy + fy - 1, line by line. The sum is formed in the destination type and held at its
// largest (signed types also at their smallest) value.
LUMCORE_API void BinAddPlane(const SampleBlock& dst, int dstType, const SampleBlock& src, int srcType, int fx,
                             int fy);

// Counts the samples of the block (channels below `channels`) into counts[bin channels + c]:
// not above low (and values that are not numbers) into bin 0, above high into the last bin, else
// bin trunc((v - low) bins / (high - low)). The bounds compare in the samples' type.
LUMCORE_API void HistogramCount(const SampleBlock& src, int type, int channels, double low, double high,
                                int bins, uint32_t* counts);

// The element index of the flat-field references (channel fastest, then x, y, z, t) runs over the
// block's positions within sizes[1..5], the document's sizes.
// background[i] = the element.
LUMCORE_API void FlatFieldBackground(const SampleBlock& src, int type, const int64_t* sizes,
                                     double* background);
// flat[i] = max(element - background[i], 0) (values that are not numbers give 0); answers the sum
// of the stored values in extended precision, to be added over the blocks of an image.
LUMCORE_API long double FlatFieldReference(const SampleBlock& src, int type, const int64_t* sizes,
                                           const double* background, double* flat);
// flat[i] /= sum / n for the n elements: the flat field's mean becomes 1.
LUMCORE_API void FlatFieldNormalise(double* flat, int64_t n, long double sum);
// dst = (element - background[i]) / flat[i], limited to the type's range (below it, or not a
// number: its minimum), integers truncated toward zero. dst has src's counts and type.
LUMCORE_API void FlatFieldCorrect(const SampleBlock& src, const SampleBlock& dst, int type,
                                  const int64_t* sizes, const double* background, const double* flat);

// Photon events of the source block counted into the result block (same counts): along each line
// of one channel, a value above the threshold starts an event that climbs while the next value is
// not smaller; its peak gains 1 (held at the result type's largest value), and the element after
// the peak starts no event. The threshold compares in the source's type.
LUMCORE_API void PhotonCount(const SampleBlock& result, int resultType, const SampleBlock& src, int srcType,
                             double threshold);

// The sums of one statistics measurement: of the elements x and of their changes d from the
// previous measurement's copy, which takes the new elements.
struct StatSums {
    uint64_t n = 0;
    double sum = 0, sum2 = 0, sumDiff = 0, sumDiff2 = 0;
};
// Adds the block's elements to sums; previous holds the elements at the index of their position
// within sizes[1..5] (as the flat-field references), in the block's type.
LUMCORE_API void StatisticsAdd(const SampleBlock& src, int type, const int64_t* sizes, void* previous,
                               StatSums& sums);
// The figures of the sums: mean, standard deviation and that of the change; false where n < 2
// (the deviations are then not available).
struct StatFigures {
    double mean = 0, stdDev = 0, diffStdDev = 0;
};
LUMCORE_API bool StatisticsFigures(const StatSums& sums, StatFigures& figures);

} // namespace lw
