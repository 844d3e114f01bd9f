// LowPassBoxT, the mean of every W by H box of one plane. Integer samples sum exactly, so their
// boxes are summed with running sums down the columns and along the lines; real samples keep the
// running sum along each line, in the order that defines their rounding. The box mean is quick, so
// it writes the destination's plane directly where it may (see WithPlanes).

#include "FilterClasses.h"
#include "FilterKernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <limits>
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

// Samples of at most 16 bits whose box sums fit 31 bits: the sums are kept in 32-bit lanes,
// modulo 2^32 (the difference of two such sums is then exact, signed samples included).
template <class TS> constexpr bool kNarrow = std::is_integral_v<TS> && sizeof(TS) <= 2;

// The largest magnitude of a narrow sample.
template <class TS>
constexpr int64_t kTop = std::is_signed_v<TS> ? -static_cast<int64_t>(std::numeric_limits<TS>::min())
                                              : static_cast<int64_t>(std::numeric_limits<TS>::max());

template <class TS> bool NarrowSumsFit(const Geometry& g)
{
    if constexpr (!kNarrow<TS>)
        return false;
    else
        return static_cast<int64_t>(g.kw) * g.kh * kTop<TS> < (int64_t(1) << 31);
}

template <class TS> inline uint32_t Lane(TS v)
{
    return static_cast<uint32_t>(static_cast<int32_t>(v));
}

// The row loops, compiled for the wider vector set where the machine has it.
template <class TS> LW_KERNEL_CLONES void AddLine(uint32_t* column, const TS* line, int n)
{
    for (int i = 0; i < n; ++i)
        column[i] += Lane(line[i]);
}

template <class TS> LW_KERNEL_CLONES void SlideLine(uint32_t* column, const TS* enter, const TS* leave, int n)
{
    for (int i = 0; i < n; ++i)
        column[i] += Lane(enter[i]) - Lane(leave[i]);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The runs of eight columns at a time: a prefix sum inside the vector in three steps, plus the
// run so far. Sets run[0..k] for the k columns it took (a multiple of eight) and answers k.
__attribute__((target("avx2"))) int RunOfEight(uint32_t* run, const uint32_t* column, int m)
{
    __m256i carry = _mm256_setzero_si256();
    const __m256i last = _mm256_set1_epi32(7);
    int i = 0;
    for (; i + 8 <= m; i += 8) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(column + i));
        x = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));
        x = _mm256_add_epi32(x, _mm256_slli_si256(x, 8));
        // The upper four take the sum of the lower four.
        x = _mm256_add_epi32(x, _mm256_shuffle_epi32(_mm256_permute2x128_si256(x, x, 0x08), 0xFF));
        // The carry waits for one addition only.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(run + i + 1), _mm256_add_epi32(x, carry));
        carry = _mm256_add_epi32(carry, _mm256_permutevar8x32_epi32(x, last));
    }
    return i;
}

// The means of eight wide boxes of unsigned sums at a time, by multiply and shift (shift >= 32);
// integer destinations keep the low bits. Answers the boxes it took (a multiple of eight).
template <class TD>
__attribute__((target("avx2"))) int MeansOfEight(TD* out, const uint32_t* run, int n, int kw, uint32_t mul,
                                                 int shift)
{
    const __m256i m = _mm256_set1_epi32(static_cast<int>(mul));
    const __m128i s = _mm_cvtsi32_si128(shift - 32);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i a = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(run + i + kw)),
                                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run + i)));
        const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(a, m), 32);
        const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), m);
        const __m256i q = _mm256_srl_epi32(_mm256_blend_epi32(even, odd, 0xAA), s);
        if constexpr (sizeof(TD) == 4) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), q);
        } else {
            // Packed without saturation: the low bits only.
            const __m256i low = _mm256_and_si256(q, _mm256_set1_epi32(sizeof(TD) == 2 ? 0xFFFF : 0xFF));
            const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(low, low), 0xD8);
            if constexpr (sizeof(TD) == 2) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(words));
            } else {
                const __m128i w = _mm256_castsi256_si128(words);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(w, w));
            }
        }
    }
    return i;
}
#endif

// What a box sum becomes: an integer mean (the quotient truncated toward zero) or a real one.
struct QuotientF {
    using Out = int32_t;
    float r;
    Out operator()(int32_t sum) const { return static_cast<int32_t>(static_cast<float>(sum) * r); }
};
struct QuotientD {
    using Out = int32_t;
    double r;
    Out operator()(int32_t sum) const { return static_cast<int32_t>(static_cast<double>(sum) * r); }
};
struct MeanD {
    using Out = double;
    double divisor;
    Out operator()(int32_t sum) const { return static_cast<double>(sum) / divisor; }
};

// out[i] = op(column[i] + ... + column[i + KW - 1]) for narrow boxes, stored as the destination's
// sample (integers keep their low bits).
template <int KW, class Op, class TD>
LW_KERNEL_CLONES void Along(TD* out, const uint32_t* column, int n, Op op)
{
    for (int i = 0; i < n; ++i) {
        uint32_t sum = column[i];
        for (int k = 1; k < KW; ++k)
            sum += column[i + k];
        out[i] = static_cast<TD>(op(static_cast<int32_t>(sum)));
    }
}

// run[i] = column[0] + ... + column[i - 1] for i = 0 to m.
void RunOf(uint32_t* run, const uint32_t* column, int m)
{
    int i = 0;
    run[0] = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        i = RunOfEight(run, column, m);
#endif
    uint32_t r = run[i];
    for (; i < m; ++i)
        run[i + 1] = r += column[i];
}

// Wide boxes: each box sum is the difference of two runs.
template <class Op, class TD>
LW_KERNEL_CLONES void AlongByRun(TD* out, const uint32_t* run, int n, int kw, Op op)
{
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<TD>(op(static_cast<int32_t>(run[i + kw] - run[i])));
}

template <class TD, class Op>
void Horizontal(TD* out, uint32_t* run, const uint32_t* column, int n, int kw, Op op)
{
    switch (kw) {
    case 1:
        return Along<1>(out, column, n, op);
    case 2:
        return Along<2>(out, column, n, op);
    case 3:
        return Along<3>(out, column, n, op);
    case 4:
        return Along<4>(out, column, n, op);
    case 5:
        return Along<5>(out, column, n, op);
    case 6:
        return Along<6>(out, column, n, op);
    case 7:
        return Along<7>(out, column, n, op);
    case 8:
        return Along<8>(out, column, n, op);
    default:
        RunOf(run, column, n + kw - 1);
        return AlongByRun(out, run, n, kw, op);
    }
}

// The same for integer means of unsigned sums, eight at a time by multiply and shift where the
// machine can.
template <class TD, class Op>
void HorizontalUnsigned(TD* out, uint32_t* run, const uint32_t* column, int n, int kw, Op op,
                        const CReciprocalDivision& divide)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && kw > 8 && divide.Shift() >= 32) {
        RunOf(run, column, n + kw - 1);
        const int done = MeansOfEight(out, run, n, kw, divide.Multiplier(), divide.Shift());
        AlongByRun(out + done, run + done, n - done, kw, op);
        return;
    }
#endif
    Horizontal(out, run, column, n, kw, op);
}

// Per thread: the column sums, the runs, the box sums and lines of samples gathered from (or
// scattered to) interleaved channels.
struct NarrowRows {
    std::vector<uint32_t> column, run;
    std::vector<double> means;
    std::vector<BYTE> enter, leave;
};
thread_local NarrowRows t_rows;

// Source line x0.. of n samples as contiguous samples: in place when they lie side by side.
template <class TS> const TS* Line(const BYTE* p, int64_t xStep, int n, std::vector<BYTE>& gather)
{
    if (xStep == static_cast<int64_t>(sizeof(TS)))
        return reinterpret_cast<const TS*>(p);
    TS* g = reinterpret_cast<TS*>(gather.data());
    for (int i = 0; i < n; ++i)
        g[i] = Load<TS>(p + i * xStep);
    return g;
}

// Boxes of narrow samples: the sums of each source column over the box's lines slide down the
// band in 32-bit lanes; along the line each box sums kw of them.
template <class TD, class TS>
void BoxNarrow(const Geometry& g, const CPlane& d, const CPlane& s, BYTE* out, const BYTE* in, int y0, int y1)
{
    const int n = g.colEnd - g.colBegin;
    const int first = std::max(y0, g.rowBegin), last = n > 0 ? std::min(y1, g.rowEnd) : first;
    for (int y = y0; y < y1; ++y)
        if (y < first || y >= last)
            BorderRow<TD>(g, out + y * d.yStep, d.xStep, y);
    if (first >= last)
        return;
    const int cols = n + g.kw - 1;
    const int64_t area = static_cast<int64_t>(g.kw) * g.kh;
    const CReciprocalDivision divide(area);
    NarrowRows& w = t_rows;
    w.column.assign(static_cast<size_t>(cols), 0);
    w.run.resize(static_cast<size_t>(cols) + 1);
    w.means.resize(static_cast<size_t>(n));
    w.enter.resize(static_cast<size_t>(cols) * sizeof(TS));
    w.leave.resize(static_cast<size_t>(cols) * sizeof(TS));
    uint32_t* column = w.column.data();
    const bool unitOut = d.xStep == static_cast<int64_t>(sizeof(TD));
    const BYTE* base = in + static_cast<int64_t>(g.colBegin - g.hx) * s.xStep;
    auto line = [&](int sy, std::vector<BYTE>& gather) {
        return Line<TS>(base + static_cast<int64_t>(sy) * s.yStep, s.xStep, cols, gather);
    };
    for (int k = 0; k < g.kh; ++k)
        AddLine<TS>(column, line(first - g.hy + k, w.enter), cols);
    for (int y = first; y < last; ++y) {
        if (y > first) {
            const TS* enter = line(y - 1 - g.hy + g.kh, w.enter);
            const TS* leave = line(y - 1 - g.hy, w.leave);
            SlideLine<TS>(column, enter, leave, cols);
        }
        BYTE* row = out + y * d.yStep;
        BorderRow<TD>(g, row, d.xStep, y);
        BYTE* o = row + g.colBegin * d.xStep;
        TD* means = unitOut ? reinterpret_cast<TD*>(o) : reinterpret_cast<TD*>(w.means.data());
        if constexpr (std::is_floating_point_v<TD>)
            Horizontal(means, w.run.data(), column, n, g.kw, MeanD{static_cast<double>(area)});
        else if (CReciprocalDivision::FloatExact(area * kTop<TS>))
            Horizontal(means, w.run.data(), column, n, g.kw, QuotientF{divide.Float()});
        else if constexpr (std::is_unsigned_v<TS>)
            HorizontalUnsigned(means, w.run.data(), column, n, g.kw, QuotientD{divide.Double()}, divide);
        else
            Horizontal(means, w.run.data(), column, n, g.kw, QuotientD{divide.Double()});
        if (!unitOut)
            for (int i = 0; i < n; ++i)
                Put<TD>(o + i * d.xStep, means[i]);
    }
}

// The column form for wider integer samples: exact 64-bit sums of each source column over the
// box's lines slide down the band, and a running sum of them slides along the line.
template <class TD, class TS>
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
    std::vector<int64_t> columns(static_cast<size_t>(std::max(cols, 0)), 0);
    int64_t* column = columns.data();
    const int64_t xs = s.xStep, dx = d.xStep;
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
                column[i] += static_cast<int64_t>(Load<TS>(enter + i * xs)) -
                             static_cast<int64_t>(Load<TS>(leave + i * xs));
        }
        BYTE* row = out + y * d.yStep;
        BorderRow<TD>(g, row, d.xStep, y);
        int64_t sum = 0;
        for (int i = 0; i < g.kw - 1; ++i)
            sum += column[i];
        BYTE* o = row + g.colBegin * dx;
        const int n = g.colEnd - g.colBegin;
        for (int i = 0; i < n; ++i) {
            sum += column[i + g.kw - 1];
            Put<TD>(o + i * dx, Wrapped<TD>(static_cast<double>(sum) / divisor));
            sum -= column[i];
        }
    }
}

template <class TD, class TS, bool Lines>
void Box(CFilterHost* host, CLumwiseDoc* src, CLumwiseDoc* dst, int w, int h)
{
    WithPlanes(
        host, src, dst,
        [&](const CPlane& d, const CPlane& s) {
            const Geometry g(d, s, std::min(w, s.width), std::min(h, s.height));
            const bool narrow = !Lines && NarrowSumsFit<TS>(g);
            // Each band starts by summing kh lines: bands of a few times that.
            const size_t grain = Lines ? 1 : static_cast<size_t>(std::max(16, 4 * g.kh));
            ForEachChannel(d, s, [&](int c, int C, BYTE* out, const BYTE* in) {
                DriveRows(
                    host, src, dst, g, c, C, 1,
                    [&](int y0, int y1) {
                        if constexpr (Lines || std::is_floating_point_v<TS>)
                            BoxLines<TD, TS>(g, d, s, out, in, y0, y1);
                        else if (narrow)
                            BoxNarrow<TD, TS>(g, d, s, out, in, y0, y1);
                        else
                            BoxColumns<TD, TS>(g, d, s, out, in, y0, y1);
                    },
                    grain);
            });
        },
        !Lines);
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
