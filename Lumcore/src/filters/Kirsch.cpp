// CKirsch and KirschT: eight sectors around the centre of the window, four contrasts between
// opposite halves, the largest magnitude scaled by Power, plus Brightness times the centre. The
// sectors of integer samples are summed over row runs, so a window costs a few reads a row.

#include "FilterClasses.h"
#include "FilterKernels.h"
#include "win32/vectorlevel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace lw::filters;

namespace
{

// The sector of every window sample in scan order (rows from the top, columns from the left);
// -1 for the centre.
std::vector<int> Sectors(int kw, int kh)
{
    const int hw = kw / 2, hh = kh / 2;
    std::vector<int> sector(static_cast<size_t>(kw) * kh, -1);
    for (int r = 0; r < kh; ++r) {
        int* row = &sector[static_cast<size_t>(r) * kw];
        int reached = 0;
        auto range = [&](int end, int s) {
            for (; reached < end && reached < kw; ++reached)
                row[reached] = s;
        };
        if (r < hh) {
            range(r, 0);
            range(hw, 1);
            range(kw - 1 - r, 2);
            range(kw, 3);
        } else if (r == hh) {
            range(hw, 0);
            ++reached;
            range(kw, 4);
        } else {
            const int q = hh + 1 - (r - hh);
            range(q, 7);
            range(hw + 1, 6);
            range(kw - q + 1, 5);
            range(kw, 4);
        }
    }
    return sector;
}

// The largest of the four contrasts between opposite halves from the sectors' sums.
double Contrast(const double (&sum)[8])
{
    double m = 0.0;
    for (int j = 2; j <= 5; ++j) {
        auto sc = [&](int k) { return sum[(k + 8) % 8]; };
        const double v = std::fabs(sc(j - 1) + sc(j + 1) + sc(j) + sc(j - 2) - sc(j + 2) - sc(j + 3) -
                                   sc(j + 4) - sc(j + 5));
        if (v > m)
            m = v;
    }
    return m;
}

// The sectors as runs of columns, one for each stretch of a row in one sector.
std::vector<WindowRun> SectorRuns(const std::vector<int>& sector, int kw, int kh)
{
    std::vector<WindowRun> runs;
    for (int r = 0; r < kh; ++r)
        for (int c = 0; c < kw;) {
            const int k = sector[static_cast<size_t>(r) * kw + c];
            int e = c + 1;
            while (e < kw && sector[static_cast<size_t>(r) * kw + e] == k)
                ++e;
            if (k >= 0)
                runs.push_back({r, c, e, k});
            c = e;
        }
    return runs;
}

// The 3 x 3 window's eight sectors are its eight neighbours; contrast j (2..5) sets the four from
// sector j - 2 on (the left neighbour is sector 0, then clockwise) against the other four. The
// integer contrasts are exact, the scaling is the double arithmetic of the sector form (product,
// then sum, never fused), so the values are the same.
template <class TD, class TS, bool Gradients>
[[gnu::always_inline]] inline void Kirsch3Body(TD* __restrict o, const TS* __restrict a,
                                               const TS* __restrict b, const TS* __restrict c, int n,
                                               double factor, double brightness)
{
    for (int i = 0; i < n; ++i) {
        const int32_t s0 = b[i], s1 = a[i], s2 = a[i + 1], s3 = a[i + 2], s4 = b[i + 2], s5 = c[i + 2],
                      s6 = c[i + 1], s7 = c[i];
        const int32_t total = s0 + s1 + s2 + s3 + s4 + s5 + s6 + s7;
        const int32_t c2 = 2 * (s0 + s1 + s2 + s3) - total, c3 = 2 * (s1 + s2 + s3 + s4) - total;
        const int32_t c4 = 2 * (s2 + s3 + s4 + s5) - total, c5 = 2 * (s3 + s4 + s5 + s6) - total;
        const int32_t m =
            std::max(std::max(std::abs(c2), std::abs(c3)), std::max(std::abs(c4), std::abs(c5)));
        double v = static_cast<double>(m) * factor;
        if constexpr (!Gradients)
            v += brightness * static_cast<double>(b[i + 1]);
        o[i] = ClampedSelect<TD>(v);
    }
}

template <class TD, class TS, bool Gradients>
void Kirsch3Plain(TD* o, const TS* a, const TS* b, const TS* c, int n, double factor, double brightness)
{
    Kirsch3Body<TD, TS, Gradients>(o, a, b, c, n, factor, brightness);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define LW_KIRSCH3_AVX2 1
// Without FMA: the scaling's product and sum stay apart, as in the sector form.
template <class TD, class TS, bool Gradients>
__attribute__((target("avx2"))) void Kirsch3Avx2(TD* o, const TS* a, const TS* b, const TS* c, int n,
                                                 double factor, double brightness)
{
    Kirsch3Body<TD, TS, Gradients>(o, a, b, c, n, factor, brightness);
}
#endif

template <class TD, class TS>
void Kirsch3Rows(TD* o, const TS* a, const TS* b, const TS* c, int n, double factor, double brightness,
                 bool gradients)
{
#ifdef LW_KIRSCH3_AVX2
    if (lw::Avx2Allowed())
        return gradients ? Kirsch3Avx2<TD, TS, true>(o, a, b, c, n, factor, brightness)
                         : Kirsch3Avx2<TD, TS, false>(o, a, b, c, n, factor, brightness);
#endif
    gradients ? Kirsch3Plain<TD, TS, true>(o, a, b, c, n, factor, brightness)
              : Kirsch3Plain<TD, TS, false>(o, a, b, c, n, factor, brightness);
}

// Integer samples take the sectors' sums from row runs (exact, so the result is the same), others
// add the window's samples one by one.
template <class TD, class TS> struct KirschT {
    static void Run(CKirsch* filter)
    {
        CFilterHost* host = filter->m_pPage;
        CLumwiseDoc* src = host->GetSource();
        CLumwiseDoc* dst = host->GetDestination();
        WithPlanes(host, src, dst, [&](const CPlane& d, const CPlane& s) {
            const Geometry g(d, s, filter->m_region[2], filter->m_region[3]);
            const std::vector<int> sector = Sectors(g.kw, g.kh);
            const int64_t centre = g.hy * s.yStep + g.hx * s.xStep;
            const double factor = filter->m_dDivisor;
            const double brightness = filter->m_dBrightness;
            const bool gradientsOnly = filter->m_bGradientsOnly;
            auto result = [&](const double(&sum)[8], const BYTE* w) {
                double v = Contrast(sum) * factor;
                if (!gradientsOnly)
                    v += brightness * Read<TS>(w + centre);
                return v;
            };
            if constexpr (kWindow3Types<TD, TS>) {
                if (g.kw == 3 && g.kh == 3 && s.xStep == sizeof(TS) && d.xStep == sizeof(TD) &&
                    Window3RowsAllowed()) {
                    ForEachWindow3<TD, TS>(
                        host, src, dst, d, s, g, [&](TD* o, const TS* a, const TS* b, const TS* c, int n) {
                            Kirsch3Rows<TD, TS>(o, a, b, c, n, factor, brightness, gradientsOnly);
                        });
                    return;
                }
            }
            if constexpr (kExactRunSums<TS>) {
                ForEachRunWindow<TD, TS>(host, src, dst, d, s, g, SectorRuns(sector, g.kw, g.kh), 8,
                                         [&](const int64_t* sums, const BYTE* w) {
                                             double sum[8];
                                             for (int k = 0; k < 8; ++k)
                                                 sum[k] = static_cast<double>(sums[k]);
                                             return result(sum, w);
                                         });
            } else {
                std::vector<int64_t> offset(sector.size());
                for (int r = 0; r < g.kh; ++r)
                    for (int c = 0; c < g.kw; ++c)
                        offset[static_cast<size_t>(r) * g.kw + c] = r * s.yStep + c * s.xStep;
                const size_t cells = sector.size();
                ForEachWindow<TD>(host, src, dst, d, s, g, [&](const BYTE* w) {
                    double sum[8] = {};
                    for (size_t i = 0; i < cells; ++i)
                        if (sector[i] >= 0)
                            sum[sector[i]] += Read<TS>(w + offset[i]);
                    return result(sum, w);
                });
            }
        });
    }
};

constexpr auto kKirschTable = MakeTable<KirschT, CKirsch*>();

} // namespace

const TypeDispatchTable<void(CKirsch*)>& KirschTable()
{
    return kKirschTable;
}

namespace
{
std::atomic<bool> g_window3Rows{true};
}

bool Window3RowsAllowed()
{
    return g_window3Rows.load(std::memory_order_relaxed);
}

bool SetWindow3Rows(bool allowed)
{
    return g_window3Rows.exchange(allowed);
}

IMPLEMENT_DYNCREATE(CKirsch, CFilter)

CKirsch::CKirsch(CFilterHost* page) : CFilter(page)
{
}

void CKirsch::BuildKernel(CIndex& region)
{
    int w = region[2], h = region[3];
    if (w % 2 == 0)
        --w;
    if (h % 2 == 0)
        --h;
    w = std::max(w, 1);
    h = std::max(h, 1);
    region[2] = w;
    region[3] = h;
    m_aKernel.RemoveAll();
    m_region.Clear(1);
    m_region[2] = w;
    m_region[3] = h;
    CLumwiseDoc* src = m_pPage->GetSource();
    m_nCenterOffset = static_cast<int32_t>((w / 2) * src->m_aIncr[1] + (h / 2) * src->m_aIncr[2]);
    m_dDivisor = m_dPower * 10.0 / (static_cast<double>(w) * h);
}

void CKirsch::Run()
{
    CLumwiseDoc* src = m_pPage->GetSource();
    CLumwiseDoc* dst = m_pPage->GetDestination();
    UpdateKernel();
    KirschTable()(dst->m_nDataType, src->m_nDataType, this);
}
