// The data tools' kernels: one template per family over the element types, one dispatch per call,
// lines along x from the block walker.

#include "ToolKernels.h"

#include "PixelType.h"
#include "PixelTypes.h"
#include "PixelWalk.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace
{

// Works on blocks of raw samples: binning, histogram, flat field, photon counting and statistics.
// Each typed kernel turns the type codes into element types once, then walks lines along axis 2
// (x), with axis 1 the channel and axis 3 y. Samples go through memcpy, so their addresses need no
// alignment. Side arrays are indexed by document position, channel fastest, so the blocks of one
// document can be handled in separate calls. The flat field goes in order: background, reference,
// normalise, correct; the statistics add up blocks first and derive figures last.
template <class T> inline T Read(const BYTE* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T> inline void Write(BYTE* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// The element index of a position (channel fastest) within the document's sizes.
inline int64_t ElementIndex(const int64_t* pos, const int64_t* sizes)
{
    // With 3 channels and 100 columns, channel 1 at x 2, y 1 gives (1 * 100 + 2) * 3 + 1 = 307.
    // One step in x therefore moves the index by sizes[1].
    int64_t i = 0;
    for (int a = 5; a >= 1; --a)
        i = i * sizes[a] + pos[a];
    return i;
}

// A value compared in T: integers truncated toward zero with T's low bits, reals rounded to T.
template <class T> inline T InType(double v)
{
    return lw::Wrapped<T>(v);
}

// d + s formed in D, held at D's limits.
template <class D, class S> inline D SaturatingAdd(D d, S s)
{
    if constexpr (std::is_integral_v<D>) {
        // Formed in 64 bits so the sum can pass D's limits before it is compared: 250 + 10 in an
        // 8-bit unsigned D is 260 and gives 255.
        const int64_t r = static_cast<int64_t>(d) + static_cast<int64_t>(s);
        if (r > static_cast<int64_t>(std::numeric_limits<D>::max()))
            return std::numeric_limits<D>::max();
        if (r < static_cast<int64_t>(std::numeric_limits<D>::lowest()))
            return std::numeric_limits<D>::lowest();
        return static_cast<D>(r);
    } else {
        const D r = d + static_cast<D>(s);
        // An infinite sum ends at the limit, while a NaN fails both comparisons and is returned.
        if (r > std::numeric_limits<D>::max())
            return std::numeric_limits<D>::max();
        if (r < std::numeric_limits<D>::lowest())
            return std::numeric_limits<D>::lowest();
        return r;
    }
}

// Calls f with the element types of two codes; nothing for codes without typed routines.
template <class F> void DispatchPair(int first, int second, F&& f)
{
    if (!lw::IsPixelTypeIn(lw::PixelTypes::All, first) || !lw::IsPixelTypeIn(lw::PixelTypes::All, second))
        return;
    lw::DispatchPixelTypePair(first, second, std::forward<F>(f));
}

template <class F> void Dispatch(int code, F&& f)
{
    // For any other code f is not called, so a kernel leaves its output untouched and
    // FlatFieldReference returns 0.
    if (lw::IsPixelTypeIn(lw::PixelTypes::All, code))
        lw::DispatchPixelType(code, std::forward<F>(f));
}

} // namespace

// Adds the sum of each fx by fy source bin to the destination sample already there, so repeated
// calls accumulate. Clearing the destination is up to the caller.
void lw::BinAddPlane(const SampleBlock& dst, int dstType, const SampleBlock& src, int srcType, int fx, int fy)
{
    if (fx < 1 || fy < 1)
        return;
    SampleBlock out = dst;
    // Limits the walk to one plane, whatever the destination's block covers on the higher axes.
    for (int a = 4; a < LW_MAX_AXES; ++a)
        out.count[a] = 1;
    // Every bin has to be whole. A source 5 columns wide with fx 2 feeds 2 destination columns and
    // leaves its last column out; 3 columns would need 6, and nothing is written.
    if (out.count[1] > src.count[1] || out.count[2] * fx > src.count[2] || out.count[3] * fy > src.count[3])
        return;
    DispatchPair(dstType, srcType, [&]<class D, class S>() {
        // Each destination line once: its bins' lines one after the other, columns within them.
        WalkLines(out, 2, [&](const SampleLine& line) {
            // Line positions count from the document's origin, the data pointers from the block's
            // first element; hence the subtraction before the source address is formed.
            const int64_t c = line.pos[1] - dst.first[1], y = line.pos[3] - dst.first[3];
            const BYTE* first = src.data + c * src.step[1] + y * fy * src.step[3];
            const int64_t sx = src.step[2];
            BYTE* d = line.data;
            if constexpr (std::is_unsigned_v<D> && std::is_unsigned_v<S>) {
                // 2 x 2 bins of one channel side by side: fixed adds over the two lines, which the
                // compiler vectorises.
                if (fx == 2 && fy == 2 && sx == sizeof(S) && line.step == sizeof(D)) {
                    using Sum = std::conditional_t<sizeof(D) <= 2 && sizeof(S) <= 2, uint32_t, uint64_t>;
                    const BYTE* r0 = first;
                    const BYTE* r1 = first + src.step[3];
                    // With samples of 16 bits at most, five addends reach 5 * 65535 = 327675,
                    // which a 32-bit sum holds.
                    constexpr Sum top = std::numeric_limits<D>::max();
                    for (int64_t x = 0; x < line.count; ++x) {
                        const Sum sum = Sum(Read<D>(d + x * sizeof(D))) + Read<S>(r0 + 2 * x * sizeof(S)) +
                                        Read<S>(r0 + (2 * x + 1) * sizeof(S)) +
                                        Read<S>(r1 + 2 * x * sizeof(S)) +
                                        Read<S>(r1 + (2 * x + 1) * sizeof(S));
                        // For an 8-bit destination holding 250, a bin of 1, 2, 3 and 4 makes 260
                        // and stores 255.
                        Write<D>(d + x * sizeof(D), static_cast<D>(sum < top ? sum : top));
                    }
                    return;
                }
            }
            for (int64_t x = 0; x < line.count; ++x, d += line.step, first += fx * sx) {
                const BYTE* row = first;
                if constexpr (std::is_unsigned_v<D> && std::is_unsigned_v<S>) {
                    // No addend is negative: held once at the end is held at every step.
                    uint64_t sum = Read<D>(d);
                    for (int j = 0; j < fy; ++j, row += src.step[3]) {
                        const BYTE* p = row;
                        for (int k = 0; k < fx; ++k, p += sx)
                            sum += Read<S>(p);
                    }
                    const uint64_t top = std::numeric_limits<D>::max();
                    Write<D>(d, static_cast<D>(sum < top ? sum : top));
                } else {
                    // With negative addends the limit has to act at every step: a signed 8-bit 120
                    // plus 20 is held at 127, and minus 10 then gives 117, where limiting only the
                    // end result would give 127. The order of the samples thus matters.
                    D sum = Read<D>(d);
                    for (int j = 0; j < fy; ++j, row += src.step[3]) {
                        const BYTE* p = row;
                        for (int k = 0; k < fx; ++k, p += sx)
                            sum = SaturatingAdd(sum, Read<S>(p));
                    }
                    Write<D>(d, sum);
                }
            }
        });
    });
}

// Adds to the counts and does not clear them, so several blocks can go into one histogram. The
// counts hold bins * channels entries.
void lw::HistogramCount(const SampleBlock& src, int type, int channels, double low, double high, int bins,
                        uint32_t* counts)
{
    if (bins < 1 || channels < 1)
        return;
    // With low 0, high 256 and 64 bins the scale is 0.25: sample 10 gives 2.5 and goes into bin 2.
    const double scale = bins / (high - low);
    Dispatch(type, [&]<class T>() {
        // The bounds held within T's range, so that a bound beyond it compares as its end.
        const lw::PixelRange& r = lw::GetPixelTypeRange(kPixelTypeOf<T>);
        // For 8-bit unsigned samples a high of 1000 compares as 255, but the scale still uses
        // 1000, so the bin widths stay as asked.
        auto bound = [&](double v) { return InType<T>(v < r.dMin ? r.dMin : v > r.dMax ? r.dMax : v); };
        const T lo = bound(low), hi = bound(high);
        WalkLines(src, 2, [&](const SampleLine& line) {
            const int64_t c = line.pos[1] - src.first[1];
            // Channels beyond the count array's width are left out rather than written past a row.
            if (c >= channels)
                return;
            uint32_t* h = counts + c;
            const BYTE* p = line.data;
            for (int64_t x = 0; x < line.count; ++x, p += line.step) {
                const T v = Read<T>(p);
                int b;
                // Negated so that a NaN lands in bin 0 as well, together with samples at or below
                // the low bound.
                if (!(v > lo)) {
                    b = 0;
                } else if (v > hi) {
                    b = bins - 1;
                } else {
                    // An infinite sample or bound gives no number here: bin 0, never an index
                    // outside the counts.
                    const double f = std::trunc((static_cast<double>(v) - low) * scale);
                    // A sample equal to the high bound gives f = bins and belongs to the last bin.
                    b = !(f >= 0) ? 0 : f >= bins ? bins - 1 : static_cast<int>(f);
                }
                // Channels lie side by side within a bin: with 3 channels, bin 2 of channel 1 is
                // entry 2 * 3 + 1 = 7.
                ++h[static_cast<int64_t>(b) * channels];
            }
        });
    });
}

void lw::FlatFieldBackground(const SampleBlock& src, int type, const int64_t* sizes, double* background)
{
    Dispatch(type, [&]<class T>() {
        WalkLines(src, 2, [&](const SampleLine& line) {
            // Placed by document position, not by block, so the array has to cover the whole
            // document and each block fills its own part.
            double* bg = background + ElementIndex(line.pos, sizes);
            const BYTE* p = line.data;
            for (int64_t x = 0; x < line.count; ++x, p += line.step, bg += sizes[1])
                *bg = static_cast<double>(Read<T>(p));
        });
    });
}

// Stores reference minus background and returns the sum of this block alone. A caller with several
// blocks adds the returned sums up before FlatFieldNormalise.
long double lw::FlatFieldReference(const SampleBlock& src, int type, const int64_t* sizes,
                                   const double* background, double* flat)
{
    long double sum = 0;
    Dispatch(type, [&]<class T>() {
        WalkLines(src, 2, [&](const SampleLine& line) {
            const int64_t i0 = ElementIndex(line.pos, sizes);
            const double* bg = background + i0;
            double* f = flat + i0;
            const BYTE* p = line.data;
            for (int64_t x = 0; x < line.count; ++x, p += line.step, bg += sizes[1], f += sizes[1]) {
                double d = static_cast<double>(Read<T>(p)) - *bg;
                // A reference darker than the background, or a NaN, counts as 0 both in the array
                // and in the sum.
                if (!(d >= 0))
                    d = 0;
                *f = d;
                sum += d;
            }
        });
    });
    return sum;
}

void lw::FlatFieldNormalise(double* flat, int64_t n, long double sum)
{
    if (n < 1)
        return;
    // One mean over all n elements, channels together: 2, 4 and 6 with sum 12 have mean 4 and
    // become 0.5, 1 and 1.5.
    const double mean = static_cast<double>(sum / n);
    for (int64_t i = 0; i < n; ++i)
        flat[i] /= mean;
}

void lw::FlatFieldCorrect(const SampleBlock& src, const SampleBlock& dst, int type, const int64_t* sizes,
                          const double* background, const double* flat)
{
    Dispatch(type, [&]<class T>() {
        const lw::PixelRange& r = lw::GetPixelTypeRange(kPixelTypeOf<T>);
        const double lo = r.dMin, hi = r.dMax;
        WalkLinePairs(src, dst, 2, [&](const SampleLine& s, const SampleLine& d) {
            // The source position alone selects background and gain; the paired destination line
            // just receives the result.
            const int64_t i0 = ElementIndex(s.pos, sizes);
            const double* bg = background + i0;
            const double* f = flat + i0;
            const BYTE* p = s.data;
            BYTE* q = d.data;
            for (int64_t x = 0; x < s.count; ++x, p += s.step, q += d.step, bg += sizes[1], f += sizes[1]) {
                // A sample of 110 with background 10 and flat 0.5 gives 200; with flat 0.25 it
                // gives 400, which 8-bit unsigned data holds at 255.
                double v = (static_cast<double>(Read<T>(p)) - *bg) / *f;
                // The negated test sends a NaN, such as 0 / 0 from a zero flat value, to the low
                // limit; a positive infinity goes to the high one. The cast below needs a value in
                // range.
                v = !(v >= lo) ? lo : v <= hi ? v : hi;
                Write<T>(q, static_cast<T>(v));
            }
        });
    });
}

void lw::PhotonCount(const SampleBlock& result, int resultType, const SampleBlock& src, int srcType,
                     double threshold)
{
    DispatchPair(resultType, srcType, [&]<class R, class S>() {
        // For integer samples a threshold of 10.7 becomes 10, so a sample of 11 is above it.
        const S t = InType<S>(threshold);
        WalkLinePairs(src, result, 2, [&](const SampleLine& s, const SampleLine& r) {
            const int64_t n = s.count;
            auto at = [&](int64_t j) { return Read<S>(s.data + j * s.step); };
            // Each line is searched by itself for peaks above t. In 0 5 9 9 4 6 0 with t = 3 the
            // climb from 5 ends on the second 9, which is counted; the search resumes at 6 and
            // counts that too.
            for (int64_t j = 0; j < n;) {
                if (!(at(j) > t)) {
                    ++j;
                    continue;
                }
                int64_t p = j;
                // Equal neighbours continue the climb, so a plateau counts once, at its last
                // sample. A climb reaching the end of the line counts there.
                while (p + 1 < n && !(at(p + 1) < at(p)))
                    ++p;
                BYTE* q = r.data + p * r.step;
                const R c = Read<R>(q);
                // A full counter stays at its maximum instead of wrapping to 0.
                if (c < std::numeric_limits<R>::max())
                    Write<R>(q, static_cast<R>(c + 1));
                // The sample at p + 1 is lower than the peak, so it cannot start a new one and is
                // passed over.
                j = p + 2;
            }
        });
    });
}

void lw::StatisticsAdd(const SampleBlock& src, int type, const int64_t* sizes, void* previous, StatSums& sums)
{
    Dispatch(type, [&]<class T>() {
        WalkLines(src, 2, [&](const SampleLine& line) {
            // The previous data are packed without gaps in the document's element order, in the
            // same type T; their step along x therefore differs from the block's.
            BYTE* prev = static_cast<BYTE*>(previous) + ElementIndex(line.pos, sizes) * int64_t(sizeof(T));
            const int64_t prevStep = sizes[1] * int64_t(sizeof(T));
            // Summed per line in long double and folded into the totals afterwards, which keeps
            // small addends from being rounded against a large running total.
            long double s = 0, s2 = 0, d1 = 0, d2 = 0;
            const BYTE* p = line.data;
            for (int64_t x = 0; x < line.count; ++x, p += line.step, prev += prevStep) {
                const T v = Read<T>(p);
                const long double xv = static_cast<long double>(v);
                // Taken before the next line overwrites the previous value, and in floating point,
                // so that unsigned 3 after 5 gives -2.
                const long double d = xv - static_cast<long double>(Read<T>(prev));
                Write<T>(prev, v);
                s += xv;
                s2 += xv * xv;
                d1 += d;
                d2 += d * d;
            }
            sums.n += static_cast<uint64_t>(line.count);
            sums.sum += static_cast<double>(s);
            sums.sum2 += static_cast<double>(s2);
            sums.sumDiff += static_cast<double>(d1);
            sums.sumDiff2 += static_cast<double>(d2);
        });
    });
}

bool lw::StatisticsFigures(const StatSums& sums, StatFigures& figures)
{
    if (sums.n == 0)
        return false;
    const double n = static_cast<double>(sums.n);
    figures.mean = sums.sum / n;
    // The mean is already set here: with one element the caller gets false and a usable mean, with
    // none the figures stay untouched.
    if (sums.n < 2)
        return false;
    // Values 2, 4 and 6 have sum 12 and sum of squares 56: (56 - 144 / 3) / 2 = 4, a deviation of
    // 2.
    const double var = (sums.sum2 - sums.sum * sums.sum / n) / (n - 1);
    // The difference of two measurements with equal, independent noise has twice the variance of
    // one, hence the doubled divisor. Differences 2 and -2 give 8 / 2 = 4, a deviation of 2; a
    // uniform shift in brightness drops out.
    const double dvar = (sums.sumDiff2 - sums.sumDiff * sums.sumDiff / n) / (2 * n - 2);
    // Rounding may leave a constant image a tiny negative variance.
    figures.stdDev = var > 0 ? std::sqrt(var) : 0.0;
    figures.diffStdDev = dvar > 0 ? std::sqrt(dvar) : 0.0;
    return true;
}
