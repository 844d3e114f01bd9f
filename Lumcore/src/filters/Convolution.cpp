// FilterKernelT, the weighted-kernel convolution of one plane, and the two filters that build its
// kernel: CLaplace and the circular CLowPass (whose integer samples take the ellipse's row runs).

#include "FilterClasses.h"
#include "FilterKernels.h"
#include "win32/appprofile.h"

#include <cstdlib>
#include <vector>

using namespace lw::filters;

namespace
{

template <class TD, class TS> struct FilterKernelT {
    static void Run(CFilter* filter)
    {
        CFilterHost* host = filter->m_pPage;
        CLumwiseDoc* src = host->GetSource();
        CLumwiseDoc* dst = host->GetDestination();
        WithPlanes(host, src, dst, [&](const CPlane& d, const CPlane& s) {
            // The kernel's offsets are made with the document's increments.
            if (s.xStep != src->m_aIncr[1] || s.yStep != src->m_aIncr[2])
                return;
            const Geometry g(d, s, filter->m_region[2], filter->m_region[3]);
            const CKernelPoint* kernel = filter->m_aKernel.GetData();
            const INT_PTR points = filter->m_aKernel.GetSize();
            const double divisor = filter->m_dDivisor;
            ForEachWindow<TD>(host, src, dst, d, s, g, [&](const BYTE* w) {
                double sum = 0.0;
                for (INT_PTR i = 0; i < points; ++i)
                    sum += Read<TS>(w + kernel[i].offset) * kernel[i].weight;
                return sum / divisor;
            });
        });
    }
};

constexpr auto kFilterKernelTable = MakeTable<FilterKernelT, CFilter*>();

// Whether the sample (m, n) from the centre lies in the ellipse of half axes a and b; a quotient
// by 0 counts as 0 (its numerator is 0 as well).
bool InEllipse(int m, int n, int a, int b)
{
    const double qm = a ? static_cast<double>(m) / a : 0.0;
    const double qn = b ? static_cast<double>(n) / b : 0.0;
    return qm * qm + qn * qn <= 1.0;
}

// The ellipse of a w x h window as one run a row (rows without a sample have none).
std::vector<WindowRun> EllipseRuns(int w, int h)
{
    const int a = w / 2, b = h / 2;
    std::vector<WindowRun> runs;
    for (int r = 0; r < h; ++r) {
        int m = a;
        while (m >= 0 && !InEllipse(m, std::abs(r - b), a, b))
            --m;
        if (m >= 0)
            runs.push_back({r, a - m, a + m + 1, 0});
    }
    return runs;
}

// The circular mean: integer samples through the ellipse's row runs (their sum is exact, so the
// mean is the kernel's), others through the kernel.
template <class TD, class TS> struct CircularMeanT {
    static void Run(CFilter* filter)
    {
        if constexpr (!kExactRunSums<TS>) {
            FilterKernelT<TD, TS>::Run(filter);
        } else {
            CFilterHost* host = filter->m_pPage;
            CLumwiseDoc* src = host->GetSource();
            CLumwiseDoc* dst = host->GetDestination();
            WithPlanes(host, src, dst, [&](const CPlane& d, const CPlane& s) {
                const Geometry g(d, s, filter->m_region[2], filter->m_region[3]);
                const std::vector<WindowRun> runs = EllipseRuns(g.kw, g.kh);
                const double divisor = filter->m_dDivisor;
                ForEachRunWindow<TD, TS>(
                    host, src, dst, d, s, g, runs, 1,
                    [&](const int64_t* sums, const BYTE*) { return static_cast<double>(sums[0]) / divisor; });
            });
        }
    }
};

constexpr auto kCircularMeanTable = MakeTable<CircularMeanT, CFilter*>();

// Lowers an even size by one; sizes below 1 become 1.
int OddSize(int size)
{
    if (size % 2 == 0)
        --size;
    return size < 1 ? 1 : size;
}

} // namespace

const TypeDispatchTable<void(CFilter*)>& FilterKernelTable()
{
    return kFilterKernelTable;
}

const TypeDispatchTable<void(CFilter*)>& CircularMeanTable()
{
    return kCircularMeanTable;
}

IMPLEMENT_DYNCREATE(CLaplace, CFilter)

CLaplace::CLaplace(CFilterHost* page) : CFilter(page)
{
}

void CLaplace::BuildKernel(CIndex& region)
{
    const int kw = OddSize(region[2]), kh = OddSize(region[3]);
    region[2] = kw;
    region[3] = kh;
    const int hx = kw / 2, hy = kh / 2;
    m_aKernel.RemoveAll();
    m_region.Clear(1);
    CLumwiseDoc* src = m_pPage->GetSource();
    const int64_t line = src->m_aIncr[2], pixel = src->m_aIncr[1];
    struct Point {
        int col, row;
        bool centreZone;
    };
    std::vector<Point> points;
    m_nCenterIndex = 0;
    for (int n = hy; n >= 0; --n) {
        for (int m = hx; m >= 0; --m) {
            // One sample wide or high: 0 / 0 is not a number, which counts as inside the centre.
            const double f =
                std::pow(static_cast<double>(m) / hx, 2) + std::pow(static_cast<double>(n) / hy, 2);
            if (f > 1.0)
                continue;
            const bool zone = !(f > 0.25);
            if (m == 0 && n == 0)
                m_nCenterIndex = static_cast<int>(points.size());
            points.push_back({hx - m, hy - n, zone});
            if (m != 0)
                points.push_back({hx + m, hy - n, zone});
            if (n != 0)
                points.push_back({hx - m, hy + n, zone});
            if (m != 0 && n != 0)
                points.push_back({hx + m, hy + n, zone});
        }
    }
    const double power = m_dPower;
    int centre = 0;
    for (const Point& p : points)
        centre += p.centreZone ? 1 : 0;
    const int ring = static_cast<int>(points.size()) - centre;
    for (size_t i = 0; i < points.size(); ++i) {
        CKernelPoint k;
        k.weight = points[i].centreZone ? 4.0 * power / centre : -4.0 * power / ring;
        if (static_cast<int>(i) == m_nCenterIndex && !m_bEdgesOnly)
            k.weight += 1.0;
        k.offset = static_cast<int32_t>(points[i].row * line + points[i].col * pixel);
        m_aKernel.Add(k);
    }
    m_dDivisor = 1.0 / m_dBrightness;
    m_region[2] = kw;
    m_region[3] = kh;
}

IMPLEMENT_DYNCREATE(CLowPass, CFilter)

CLowPass::CLowPass(CFilterHost* page) : CFilter(page)
{
    m_bCircular = lw::TheAppProfile().GetProfileInt("Filter", "Circular", 0) != 0;
}

void CLowPass::OnCircular(BOOL circular)
{
    m_bCircular = circular ? TRUE : FALSE;
    lw::TheAppProfile().WriteProfileInt("Filter", "Circular", circular ? 1 : 0);
    OnOptionChanged();
}

void CLowPass::BuildKernel(CIndex& region)
{
    const int w = OddSize(region[2]), h = OddSize(region[3]);
    region[2] = w;
    region[3] = h;
    const int a = w / 2, b = h / 2;
    m_aKernel.RemoveAll();
    m_region.Clear(1);
    CLumwiseDoc* src = m_pPage->GetSource();
    const int64_t line = src->m_aIncr[2], pixel = src->m_aIncr[1];
    auto add = [&](int x, int y) {
        CKernelPoint k;
        k.offset = static_cast<int32_t>((b + y) * line + (a + x) * pixel);
        m_aKernel.Add(k);
    };
    for (int n = b; n >= 0; --n) {
        for (int m = a; m >= 0; --m) {
            if (!InEllipse(m, n, a, b))
                continue;
            add(-m, -n);
            if (m != 0)
                add(m, -n);
            if (n != 0)
                add(-m, n);
            if (m != 0 && n != 0)
                add(m, n);
        }
    }
    m_dDivisor = static_cast<double>(m_aKernel.GetSize());
    m_region[2] = w;
    m_region[3] = h;
}

void CLowPass::Run()
{
    if (m_bCircular) {
        CLumwiseDoc* src = m_pPage->GetSource();
        CLumwiseDoc* dst = m_pPage->GetDestination();
        UpdateKernel();
        CircularMeanTable()(dst->m_nDataType, src->m_nDataType, this);
        return;
    }
    CLumwiseDoc* src = m_pPage->GetSource();
    CLumwiseDoc* dst = m_pPage->GetDestination();
    const CIndex region = RequestedRegion();
    LowPassBoxTable()(dst->m_nDataType, src->m_nDataType, m_pPage, src, dst, region[2], region[3]);
}
