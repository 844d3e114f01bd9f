// CHotSpotPage and HotSpotT: a pixel above all its row neighbours within half the kernel width by
// more than the reject factor becomes their maximum, one below them all their minimum.

#include "FilterClasses.h"
#include "FilterKernels.h"

using namespace lw::filters;

namespace
{

// A source value as the destination stores it: integers keep their low bits (widened by the
// source's signedness), reals are truncated first; real destinations take the nearest value.
template <class TD, class TS> inline TD Convert(TS v)
{
    // C++ leaves a direct cast undefined when the real value does not fit the integer type, so
    // these pairs go through Wrapped.
    if constexpr (std::is_integral_v<TD> && std::is_floating_point_v<TS>)
        return Wrapped<TD>(static_cast<double>(v));
    else
        return static_cast<TD>(v);
}

template <class TD, class TS> struct HotSpotT {
    static void Run(CFilterHost* host, CLumwiseDoc* src, CLumwiseDoc* dst, int kw, int kh, double f)
    {
        WithPlanes(host, src, dst, [&](const CPlane& d, const CPlane& s, const CIndex& pos) {
            const int R = std::min(d.height, s.height), W = std::min(d.width, s.width);
            // Neighbours on each side: a width of 5 gives 2, and so does 4. Widths of 0 and 1 give
            // 0, and every pixel is then only converted.
            const int h = std::max(kw, 0) / 2;
            const bool progress = src->m_nDims <= 4;
            const int Hs = s.height;
            ForEachChannel(d, s, [&](int c, int C, BYTE* out, const BYTE* in) {
                // Lines are shown with the last channel only, when the other channels of those
                // rows are already made.
                const bool update = host->IsUpdateDuringEnable() && dst->m_nDims <= 4 && c == C - 1;
                auto rows = [&](int y0, int y1) {
                    for (int j = y0; j < y1; ++j) {
                        BYTE* o = out + j * d.yStep;
                        const BYTE* p = in + j * s.yStep;
                        auto at = [&](int x) { return Load<TS>(p + x * s.xStep); };
                        for (int x = 0; x < W; ++x) {
                            const TS v = at(x);
                            TS keep = v;
                            // Pixels without a full window keep their value: with W = 10 and h =
                            // 2, only x = 2 to 7 are tested.
                            if (x >= h && x < W - h && h > 0) {
                                // h is above 0 here, so the starting value is a neighbour and
                                // never the pixel itself.
                                TS lo = at(x - h), hi = lo;
                                for (int i = x - h + 1; i <= x + h; ++i) {
                                    if (i == x)
                                        continue;
                                    const TS n = at(i);
                                    if (n < lo)
                                        lo = n;
                                    if (n > hi)
                                        hi = n;
                                }
                                // With f = 1.5 and a highest neighbour of 100, a pixel of 200 has
                                // the ratio 2.0 and becomes 100, while 140 has 1.4 and stays. A
                                // highest neighbour of 0 gives an infinite ratio, so the pixel is
                                // replaced.
                                if (v > hi) {
                                    if (std::fabs(static_cast<double>(v)) /
                                            std::fabs(static_cast<double>(hi)) >
                                        f)
                                        keep = hi;
                                } else if (v < lo) {
                                    // The ratio is turned round for dark pixels: 40 below a lowest
                                    // neighbour of 100 gives 2.5 and becomes 100.
                                    if (std::fabs(static_cast<double>(lo)) /
                                            std::fabs(static_cast<double>(v)) >
                                        f)
                                        keep = lo;
                                }
                            }
                            Put<TD>(o + x * d.xStep, Convert<TD, TS>(keep));
                        }
                    }
                };
                // With nothing to show or report on the way, all rows go to the pool in one sweep.
                if (!update && !progress) {
                    lw::ParallelFor(static_cast<size_t>(std::max(R, 0)), [&](size_t b, size_t e) {
                        rows(static_cast<int>(b), static_cast<int>(e));
                    });
                    return;
                }
                // Blocks of 32 rows keep storing, progress and line reports on this thread,
                // between the parallel parts.
                for (int a = 0; a < R; a += 32) {
                    const int b = std::min(R, a + 32);
                    lw::ParallelFor(static_cast<size_t>(b - a), [&](size_t i, size_t e) {
                        rows(a + static_cast<int>(i), a + static_cast<int>(e));
                    });
                    // Stored before the lines are reported, so that a view redrawing them finds
                    // the new values in the destination.
                    if (update)
                        StoreRows(host, b);
                    for (int j = a; j < b; ++j) {
                        // Every 16th row counted from the end: with R = 100 the posts come at rows
                        // 4, 20 and so on up to 84.
                        if (progress && (R - j) % 16 == 0)
                            host->PostProgress(ProgressPosition(j, Hs, kh, c, C));
                        // The plane position goes along only with the destination's last line.
                        if (update)
                            ReportLines(host, dst, j, j + 1, j + 1 == d.height ? &pos : nullptr);
                    }
                }
            });
        });
    }
};

// Destinations of one width receive the same bits, so they share one routine.
template <class TD> using HotSpotDst = std::conditional_t<std::is_integral_v<TD>, lw::PixelPatternT<TD>, TD>;
template <class TD, class TS> struct HotSpotShared : HotSpotT<HotSpotDst<TD>, TS> {
};

constexpr auto kHotSpotTable =
    MakeTable<HotSpotShared, CFilterHost*, CLumwiseDoc*, CLumwiseDoc*, int, int, double>();

} // namespace

const HotSpotRoutines& HotSpotTable()
{
    return kHotSpotTable;
}

IMPLEMENT_DYNCREATE(CHotSpotPage, CFilter)

CHotSpotPage::CHotSpotPage(CFilterHost* page) : CFilter(page)
{
}

// Empty because the test compares neighbours directly and uses no weights.
void CHotSpotPage::BuildKernel(CIndex&)
{
}

void CHotSpotPage::Run()
{
    CLumwiseDoc* src = m_pPage->GetSource();
    CLumwiseDoc* dst = m_pPage->GetDestination();
    // The setting is a percentage: 150 gives the factor 1.5.
    const double f = m_dReject * 0.01;
    const CIndex region = RequestedRegion();
    // The routine is picked by destination type first, then source type. Of the region, the width
    // sets the window, while the height only enters the progress position.
    HotSpotTable()(dst->m_nDataType, src->m_nDataType, m_pPage, src, dst, region[2], region[3], f);
}
