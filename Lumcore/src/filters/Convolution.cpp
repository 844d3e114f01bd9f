// FilterKernelT, the weighted-kernel convolution of one plane, and the two filters that build its
// kernel: CLaplace and the circular CLowPass (whose integer samples take the ellipse's row runs).

#include "FilterClasses.h"
#include "FilterKernels.h"
#include "win32/appprofile.h"
#include "win32/vectorlevel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

using namespace lw::filters;

namespace
{

// A kernel point as a source row and column of the window.
struct Tap {
    int row, col;
    double weight;
};

#if defined(__x86_64__) && defined(__GNUC__)
#define LW_CONVOLUTION_AVX2 1
// Without FMA: each product is rounded before it is added, as in the sample-by-sample sum.
#define LW_AVX2_NO_FMA __attribute__((target("avx2")))

// sums[i] = the kernel's sum for the window starting at column i of the rows, n windows: four
// windows at a time, each sum starting from 0 and adding the products in the kernel's order, as
// the sample-by-sample form does, so the sums are the same to the last bit.
// Then each sum divided by the divisor (the same quotient as one division at a time).
LW_AVX2_NO_FMA void SumTaps(double* sums, const double* const* rows, const Tap* taps, size_t count, int n,
                            double divisor)
{
    const __m256d by = _mm256_set1_pd(divisor);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m256d acc = _mm256_setzero_pd();
        for (size_t t = 0; t < count; ++t)
            acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_loadu_pd(rows[taps[t].row] + taps[t].col + i),
                                                   _mm256_set1_pd(taps[t].weight)));
        _mm256_storeu_pd(sums + i, _mm256_div_pd(acc, by));
    }
    for (; i < n; ++i) {
        double sum = 0.0;
        for (size_t t = 0; t < count; ++t)
            sum += rows[taps[t].row][taps[t].col + i] * taps[t].weight;
        sums[i] = sum / divisor;
    }
}

// n samples of TS side by side as doubles.
template <class TS> LW_AVX2_NO_FMA void ToDoubles(double* __restrict to, const BYTE* __restrict p, int n)
{
    int j = 0;
    if constexpr (std::is_integral_v<TS> && sizeof(TS) <= 2) {
        for (; j + 4 <= n; j += 4) {
            int64_t bits = 0;
            std::memcpy(&bits, p + j * sizeof(TS), 4 * sizeof(TS));
            const __m128i x = _mm_cvtsi64_si128(bits);
            __m128i w;
            if constexpr (sizeof(TS) == 1)
                w = std::is_signed_v<TS> ? _mm_cvtepi8_epi32(x) : _mm_cvtepu8_epi32(x);
            else
                w = std::is_signed_v<TS> ? _mm_cvtepi16_epi32(x) : _mm_cvtepu16_epi32(x);
            _mm256_storeu_pd(to + j, _mm256_cvtepi32_pd(w));
        }
    }
    for (; j < n; ++j)
        to[j] = Read<TS>(p + j * sizeof(TS));
}

// The stores of n quotients, limited to TD's range.
template <class TD> LW_AVX2_NO_FMA void StoreClamped(BYTE* __restrict o, int64_t step, const double* q, int n)
{
    if constexpr (std::is_integral_v<TD> && sizeof(TD) <= 2) {
        if (step == sizeof(TD)) {
            // Not a number and values at or below the lower bound give it (max takes its second
            // operand for a NaN), values at or above the upper bound the upper one; the rest are
            // truncated, so the packs below never saturate.
            const __m256d lo = _mm256_set1_pd(static_cast<double>(std::numeric_limits<TD>::lowest()));
            const __m256d hi = _mm256_set1_pd(static_cast<double>(std::numeric_limits<TD>::max()));
            int i = 0;
            for (; i + 4 <= n; i += 4) {
                const __m128i v =
                    _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(_mm256_loadu_pd(q + i), lo), hi));
                __m128i packed;
                if constexpr (sizeof(TD) == 2)
                    packed = std::is_signed_v<TD> ? _mm_packs_epi32(v, v) : _mm_packus_epi32(v, v);
                else if constexpr (std::is_signed_v<TD>)
                    packed = _mm_packs_epi16(_mm_packs_epi32(v, v), _mm_packs_epi32(v, v));
                else
                    packed = _mm_packus_epi16(_mm_packs_epi32(v, v), _mm_packs_epi32(v, v));
                const int64_t bits = _mm_cvtsi128_si64(packed);
                std::memcpy(o + i * sizeof(TD), &bits, 4 * sizeof(TD));
            }
            for (; i < n; ++i)
                Put<TD>(o + i * sizeof(TD), Clamped<TD>(q[i]));
            return;
        }
    }
    WithUnitStep<sizeof(TD)>(step, [&](auto unit) {
        for (int i = 0; i < n; ++i)
            Put<TD>(o + i * unit, Clamped<TD>(q[i]));
    });
}

// The convolution of planes of one channel (samples side by side) along the row: each output row
// takes its window's source rows as doubles (exact for every sample type) and sums the kernel's
// points four outputs at a time. Answers false where the kernel's offsets are not rows and columns
// of the window.
template <class TD, class TS>
bool ConvolveRows(CFilterHost* host, CLumwiseDoc* src, CLumwiseDoc* dst, const CPlane& d, const CPlane& s,
                  const Geometry& g, const CKernelPoint* kernel, INT_PTR points, double divisor)
{
    std::vector<Tap> taps;
    taps.reserve(static_cast<size_t>(points));
    for (INT_PTR i = 0; i < points; ++i) {
        const int64_t offset = kernel[i].offset;
        if (offset < 0)
            return false;
        const int64_t row = offset / s.yStep, col = (offset % s.yStep) / s.xStep;
        if (row >= g.kh || col >= g.kw || row * s.yStep + col * s.xStep != offset)
            return false;
        taps.push_back({static_cast<int>(row), static_cast<int>(col), kernel[i].weight});
    }
    const int n = g.colEnd - g.colBegin, cols = n + g.kw - 1;
    ForEachChannel(d, s, [&](int c, int C, BYTE* out, const BYTE* in) {
        DriveRows(host, src, dst, g, c, C, 0, [&](int y0, int y1) {
            std::vector<double> buffer(static_cast<size_t>(cols) * g.kh +
                                       static_cast<size_t>(std::max(n, 0)));
            std::vector<const double*> rows(static_cast<size_t>(g.kh));
            for (int r = 0; r < g.kh; ++r)
                rows[static_cast<size_t>(r)] = buffer.data() + static_cast<size_t>(r) * cols;
            double* sums = buffer.data() + static_cast<size_t>(cols) * g.kh;
            for (int y = y0; y < y1; ++y) {
                BYTE* row = out + y * d.yStep;
                if (BorderRow<TD>(g, row, d.xStep, y) || n <= 0)
                    continue;
                const BYTE* origin = in + static_cast<int64_t>(y - g.hy) * s.yStep +
                                     static_cast<int64_t>(g.colBegin - g.hx) * sizeof(TS);
                for (int r = 0; r < g.kh; ++r)
                    ToDoubles<TS>(buffer.data() + static_cast<size_t>(r) * cols,
                                  origin + static_cast<int64_t>(r) * s.yStep, cols);
                SumTaps(sums, rows.data(), taps.data(), taps.size(), n, divisor);
                StoreClamped<TD>(row + g.colBegin * d.xStep, d.xStep, sums, n);
            }
        });
    });
    return true;
}
#endif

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
#ifdef LW_CONVOLUTION_AVX2
            if (s.xStep == static_cast<int64_t>(sizeof(TS)) && s.yStep > 0 && lw::Avx2Allowed() &&
                ConvolveRows<TD, TS>(host, src, dst, d, s, g, kernel, points, divisor))
                return;
#endif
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

// The mean of the 3 x 3 disc (the centre and its four neighbours) of integers of up to 16 bits:
// the exact integer sum divided as the run sums' mean divides it, in lanes. A whole divisor below
// 2^24 (the kernel's count) takes the rounded-up float reciprocal and truncation, which for sums
// below 2^22 is the truncated quotient, as is the double quotient truncated (their sum is below
// 2^31); then limited to the destination's range as Clamped limits the quotient.
template <class TD, class TS, bool Reciprocal>
[[gnu::always_inline]] inline void Disc3Body(TD* __restrict o, const TS* __restrict a, const TS* __restrict b,
                                             const TS* __restrict c, int n, double divisor, float reciprocal)
{
    constexpr int32_t lo = std::numeric_limits<TD>::lowest(), hi = std::numeric_limits<TD>::max();
    for (int i = 0; i < n; ++i) {
        const int32_t sum = static_cast<int32_t>(a[i + 1]) + b[i] + b[i + 1] + b[i + 2] + c[i + 1];
        if constexpr (Reciprocal) {
            int32_t q = static_cast<int32_t>(static_cast<float>(sum) * reciprocal);
            q = q > lo ? q : lo;
            o[i] = static_cast<TD>(q < hi ? q : hi);
        } else {
            o[i] = ClampedSelect<TD>(static_cast<double>(sum) / divisor);
        }
    }
}

template <class TD, class TS, bool Reciprocal>
void Disc3Plain(TD* o, const TS* a, const TS* b, const TS* c, int n, double divisor, float reciprocal)
{
    Disc3Body<TD, TS, Reciprocal>(o, a, b, c, n, divisor, reciprocal);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define LW_DISC3_AVX2 1
template <class TD, class TS, bool Reciprocal>
__attribute__((target("avx2"))) void Disc3Avx2(TD* o, const TS* a, const TS* b, const TS* c, int n,
                                               double divisor, float reciprocal)
{
    Disc3Body<TD, TS, Reciprocal>(o, a, b, c, n, divisor, reciprocal);
}
#endif

template <class TD, class TS>
void Disc3Rows(TD* o, const TS* a, const TS* b, const TS* c, int n, double divisor)
{
    const bool whole = divisor >= 1 && divisor < 16777216.0 && divisor == std::floor(divisor);
    const float reciprocal = whole ? CReciprocalDivision(static_cast<int64_t>(divisor)).Float() : 0.0f;
#ifdef LW_DISC3_AVX2
    if (lw::Avx2Allowed())
        return whole ? Disc3Avx2<TD, TS, true>(o, a, b, c, n, divisor, reciprocal)
                     : Disc3Avx2<TD, TS, false>(o, a, b, c, n, divisor, reciprocal);
#endif
    whole ? Disc3Plain<TD, TS, true>(o, a, b, c, n, divisor, reciprocal)
          : Disc3Plain<TD, TS, false>(o, a, b, c, n, divisor, reciprocal);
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
                const double divisor = filter->m_dDivisor;
                if constexpr (kWindow3Types<TD, TS>) {
                    if (g.kw == 3 && g.kh == 3 && s.xStep == sizeof(TS) && d.xStep == sizeof(TD) &&
                        Window3RowsAllowed()) {
                        ForEachWindow3<TD, TS>(host, src, dst, d, s, g,
                                               [&](TD* o, const TS* a, const TS* b, const TS* c, int n) {
                                                   Disc3Rows<TD, TS>(o, a, b, c, n, divisor);
                                               });
                        return;
                    }
                }
                const std::vector<WindowRun> runs = EllipseRuns(g.kw, g.kh);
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
