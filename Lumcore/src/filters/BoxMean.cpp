// LowPassBoxT, the mean of every W by H box of one plane. Integer samples sum exactly, so their
// boxes are summed with running sums down the columns and along the lines; real samples keep the
// running sum along each line, in the order that defines their rounding.

#include "FilterClasses.h"
#include "FilterKernels.h"

#include <vector>

using namespace lw::filters;

namespace
{

struct BoxJob {
    CFilterHost* host;
    CLumwiseDoc* src;
    CLumwiseDoc* dst;
    int w, h;
};

// The line form: for each output line the sum starts at zero, takes the first w - 1 samples of
// every box line (bottom line first), then per position adds the entering column, stores, and
// subtracts the leaving one.
template <class TD, class TS>
void BoxLines(const Geometry& g, const CPlane& d, const CPlane& s, BYTE* out, const BYTE* in, int y0, int y1)
{
    const double divisor = static_cast<double>(g.kw) * g.kh;
    for (int y = y0; y < y1; ++y) {
        BYTE* row = out + y * d.yStep;
        if (BorderRow<TD>(g, row, d.xStep, y))
            continue;
        const BYTE* top = in + static_cast<int64_t>(y - g.hy) * s.yStep;
        double sum = 0.0;
        for (int k = g.kh - 1; k >= 0; --k) {
            const BYTE* p = top + k * s.yStep;
            for (int i = 0; i < g.kw - 1; ++i)
                sum += Read<TS>(p + i * s.xStep);
        }
        for (int x = g.colBegin; x < g.colEnd; ++x) {
            const int64_t enter = static_cast<int64_t>(x - g.hx + g.kw - 1) * s.xStep;
            const int64_t leave = static_cast<int64_t>(x - g.hx) * s.xStep;
            for (int k = g.kh - 1; k >= 0; --k)
                sum += Read<TS>(top + k * s.yStep + enter);
            Put<TD>(row + x * d.xStep, Wrapped<TD>(sum / divisor));
            for (int k = g.kh - 1; k >= 0; --k)
                sum -= Read<TS>(top + k * s.yStep + leave);
        }
    }
}

// The column form for integer samples: the sums of each source column over the box's lines slide
// down the band, and a running sum of them slides along the line. Unit: samples of both planes side
// by side (one channel), so the column loops vectorise.
template <class TD, class TS, bool Unit>
void BoxColumns(const Geometry& g, const CPlane& d, const CPlane& s, BYTE* out, const BYTE* in, int y0,
                int y1)
{
    const double divisor = static_cast<double>(g.kw) * g.kh;
    const int first = std::max(y0, g.rowBegin), last = std::min(y1, g.rowEnd);
    for (int y = y0; y < y1; ++y)
        if (y < first || y >= last)
            BorderRow<TD>(g, out + y * d.yStep, d.xStep, y);
    if (first >= last)
        return;
    // Only the columns the computed outputs read.
    const int cols = g.colEnd - g.colBegin + g.kw - 1;
    // Sums of up to 101 x 101 samples of 16 bits fit 32 bits.
    using Sum = std::conditional_t<sizeof(TS) <= 2, int32_t, int64_t>;
    // Integer means of 16-bit samples: the quotient rounded toward zero is the truncated double
    // quotient (it lies at least 1 / divisor from the next integer, far above the double's step).
    const CExactDivision exact(static_cast<int64_t>(g.kw) * g.kh);
    const bool integerMean = std::is_integral_v<TD> && sizeof(TS) <= 2 && exact.Ok();
    // Unsigned samples: each box's sum is the difference of two running sums of the columns (kept
    // modulo 2^32, the difference is exact), so the means of a row are computed side by side.
    constexpr bool kByPrefix = std::is_integral_v<TD> && std::is_unsigned_v<TS> && sizeof(TS) <= 2;
    std::vector<uint32_t> prefix(kByPrefix ? static_cast<size_t>(std::max(cols, 0)) + 1 : 0, 0);
    std::vector<Sum> columns(static_cast<size_t>(std::max(cols, 0)), 0);
    Sum* column = columns.data();
    const int64_t xs = Unit ? static_cast<int64_t>(sizeof(TS)) : s.xStep;
    const int64_t dx = Unit ? static_cast<int64_t>(sizeof(TD)) : d.xStep;
    const BYTE* base = in + static_cast<int64_t>(g.colBegin - g.hx) * xs;
    for (int k = 0; k < g.kh; ++k) {
        const BYTE* p = base + static_cast<int64_t>(first - g.hy + k) * s.yStep;
        for (int i = 0; i < cols; ++i)
            column[i] += Load<TS>(p + i * xs);
    }
    for (int y = first; y < last; ++y) {
        if (y > first) {
            const BYTE* leave = base + static_cast<int64_t>(y - 1 - g.hy) * s.yStep;
            const BYTE* enter = base + static_cast<int64_t>(y - 1 - g.hy + g.kh) * s.yStep;
            for (int i = 0; i < cols; ++i)
                column[i] +=
                    static_cast<Sum>(Load<TS>(enter + i * xs)) - static_cast<Sum>(Load<TS>(leave + i * xs));
        }
        BYTE* row = out + y * d.yStep;
        BorderRow<TD>(g, row, d.xStep, y);
        if constexpr (kByPrefix) {
            if (integerMean) {
                uint32_t* run = prefix.data();
                for (int i = 0; i < cols; ++i)
                    run[i + 1] = run[i] + static_cast<uint32_t>(column[i]);
                BYTE* o = row + g.colBegin * dx;
                const int n = g.colEnd - g.colBegin;
                for (int i = 0; i < n; ++i)
                    Put<TD>(o + i * dx, static_cast<TD>(exact.Unsigned(run[i + g.kw] - run[i])));
                continue;
            }
        }
        Sum sum = 0;
        for (int i = 0; i < g.kw - 1; ++i)
            sum += column[i];
        BYTE* o = row + g.colBegin * dx;
        const int n = g.colEnd - g.colBegin;
        if (integerMean) {
            for (int i = 0; i < n; ++i) {
                sum += column[i + g.kw - 1];
                Put<TD>(o + i * dx, static_cast<TD>(exact(sum)));
                sum -= column[i];
            }
        } else {
            for (int i = 0; i < n; ++i) {
                sum += column[i + g.kw - 1];
                Put<TD>(o + i * dx, Wrapped<TD>(static_cast<double>(sum) / divisor));
                sum -= column[i];
            }
        }
    }
}

template <class TD, class TS, bool Lines>
void Box(CFilterHost* host, CLumwiseDoc* src, CLumwiseDoc* dst, int w, int h)
{
    WithPlanes(host, src, dst, [&](const CPlane& d, const CPlane& s) {
        const Geometry g(d, s, std::min(w, s.width), std::min(h, s.height));
        ForEachChannel(d, s, [&](int c, int C, BYTE* out, const BYTE* in) {
            DriveRows(host, src, dst, g, c, C, 1, [&](int y0, int y1) {
                if constexpr (Lines || std::is_floating_point_v<TS>)
                    BoxLines<TD, TS>(g, d, s, out, in, y0, y1);
                else if (s.xStep == sizeof(TS) && d.xStep == sizeof(TD))
                    BoxColumns<TD, TS, true>(g, d, s, out, in, y0, y1);
                else
                    BoxColumns<TD, TS, false>(g, d, s, out, in, y0, y1);
            });
        });
    });
}

template <class TD, class TS> struct LowPassBoxT {
    static void Run(CFilterHost* host, CLumwiseDoc* src, CLumwiseDoc* dst, int w, int h)
    {
        Box<TD, TS, false>(host, src, dst, w, h);
    }
};
template <class TD, class TS> struct LowPassBoxLines {
    static void Run(CFilterHost* host, CLumwiseDoc* src, CLumwiseDoc* dst, int w, int h)
    {
        Box<TD, TS, true>(host, src, dst, w, h);
    }
};

constexpr auto kBoxTable = MakeTable<LowPassBoxT, CFilterHost*, CLumwiseDoc*, CLumwiseDoc*, int, int>();
constexpr auto kBoxLineTable =
    MakeTable<LowPassBoxLines, CFilterHost*, CLumwiseDoc*, CLumwiseDoc*, int, int>();

} // namespace

const BoxRoutines& LowPassBoxTable()
{
    return kBoxTable;
}

const BoxRoutines& LowPassBoxLineTable()
{
    return kBoxLineTable;
}
