// LowPassBoxT, the mean of every W by H box of one plane. Integer samples sum exactly, so their
// boxes are summed with running sums down the columns and along the lines; real samples keep the
// running sum along each line, in the order that defines their rounding. The box mean is quick, so
// it writes the destination's plane directly where it may (see WithPlanes).

#include "FilterClasses.h"
#include "FilterKernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#define LW_BOX_WIDE 1
#define LW_BOX_WIDE_CODE __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))
#endif

using namespace lw::filters;

namespace
{

std::atomic<bool> g_wideAllowed{true};

bool WideSupported()
{
#ifdef LW_BOX_WIDE
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
    return has;
#else
    return false;
#endif
}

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

bool WideAllowed()
{
    return WideSupported() && g_wideAllowed.load(std::memory_order_relaxed);
}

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

#ifdef LW_BOX_WIDE
// The rows of narrow boxes sixteen 32-bit lanes at a time (AVX-512): run only where WideSupported.
// The compiler's own intrinsics start some registers undefined on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace wide
{

LW_BOX_WIDE_CODE inline __mmask16 Lanes(int left)
{
    return left >= 16 ? __mmask16(0xFFFF) : static_cast<__mmask16>((1u << left) - 1);
}

// Sixteen samples as 32-bit lanes (signed samples sign-extended, as Lane does).
template <class TS> LW_BOX_WIDE_CODE inline __m512i Widened(const TS* p, __mmask16 m)
{
    if constexpr (std::is_same_v<TS, uint8_t>)
        return _mm512_cvtepu8_epi32(_mm_maskz_loadu_epi8(m, p));
    else if constexpr (std::is_same_v<TS, int8_t>)
        return _mm512_cvtepi8_epi32(_mm_maskz_loadu_epi8(m, p));
    else if constexpr (std::is_same_v<TS, uint16_t>)
        return _mm512_cvtepu16_epi32(_mm256_maskz_loadu_epi16(m, p));
    else
        return _mm512_cvtepi16_epi32(_mm256_maskz_loadu_epi16(m, p));
}

// column[i] += line[i], or column[i] += enter[i] - leave[i].
template <class TS> LW_BOX_WIDE_CODE void AddLine(uint32_t* column, const TS* line, int n)
{
    auto step = [&](int i, __mmask16 m) LW_BOX_WIDE_CODE {
        const __m512i c = _mm512_maskz_loadu_epi32(m, column + i);
        _mm512_mask_storeu_epi32(column + i, m, _mm512_add_epi32(c, Widened(line + i, m)));
    };
    int i = 0;
    for (; i + 16 <= n; i += 16)
        step(i, 0xFFFF);
    if (i < n)
        step(i, Lanes(n - i));
}

template <class TS> LW_BOX_WIDE_CODE void SlideLine(uint32_t* column, const TS* enter, const TS* leave, int n)
{
    auto step = [&](int i, __mmask16 m) LW_BOX_WIDE_CODE {
        const __m512i c = _mm512_maskz_loadu_epi32(m, column + i);
        const __m512i e = _mm512_sub_epi32(Widened(enter + i, m), Widened(leave + i, m));
        _mm512_mask_storeu_epi32(column + i, m, _mm512_add_epi32(c, e));
    };
    int i = 0;
    for (; i + 16 <= n; i += 16)
        step(i, 0xFFFF);
    if (i < n)
        step(i, Lanes(n - i));
}

// Integer means of sixteen box sums.
struct QuotientF {
    __m512 r;
    LW_BOX_WIDE_CODE __m512i operator()(__m512i s) const
    {
        return _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(s), r));
    }
};
struct QuotientD {
    __m512d r;
    LW_BOX_WIDE_CODE __m512i operator()(__m512i s) const
    {
        const __m256i lo =
            _mm512_cvttpd_epi32(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(s)), r));
        const __m256i hi =
            _mm512_cvttpd_epi32(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(s, 1)), r));
        return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
    }
};
// Unsigned sums: the high word of the product with the multiplier, shifted by shift - 32.
struct QuotientU {
    __m512i mul;
    __m128i shift;
    LW_BOX_WIDE_CODE __m512i operator()(__m512i s) const
    {
        const __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(s, mul), 32);
        const __m512i odd = _mm512_mul_epu32(_mm512_srli_epi64(s, 32), mul);
        return _mm512_srl_epi32(_mm512_mask_blend_epi32(0xAAAA, even, odd), shift);
    }
};

// Stores sixteen box sums as the destination's samples: integer quotients keep their low bits,
// real means divide in double as the line routine does.
template <class Q> struct IntegerMeans {
    Q q;
    template <class TD> LW_BOX_WIDE_CODE void operator()(TD* out, __m512i s, __mmask16 m) const
    {
        const __m512i v = q(s);
        // Narrowed in a register: the narrowing store to memory is slow on some processors.
        if constexpr (sizeof(TD) == 1) {
            __m128i b = _mm512_cvtepi32_epi8(v);
            asm("" : "+v"(b));
            _mm_mask_storeu_epi8(out, m, b);
        } else if constexpr (sizeof(TD) == 2) {
            __m256i w = _mm512_cvtepi32_epi16(v);
            asm("" : "+v"(w));
            _mm256_mask_storeu_epi16(out, m, w);
        } else {
            _mm512_mask_storeu_epi32(out, m, v);
        }
    }
};
struct RealMeans {
    __m512d divisor;
    template <class TD> LW_BOX_WIDE_CODE void operator()(TD* out, __m512i s, __mmask16 m) const
    {
        const __m512d lo = _mm512_div_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(s)), divisor);
        const __m512d hi = _mm512_div_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(s, 1)), divisor);
        const auto m8 = static_cast<__mmask8>(m), h8 = static_cast<__mmask8>(m >> 8);
        if constexpr (sizeof(TD) == 8) {
            _mm512_mask_storeu_pd(out, m8, lo);
            _mm512_mask_storeu_pd(out + 8, h8, hi);
        } else {
            _mm256_mask_storeu_ps(out, m8, _mm512_cvtpd_ps(lo));
            _mm256_mask_storeu_ps(out + 8, h8, _mm512_cvtpd_ps(hi));
        }
    }
};

// The n box sums of kw columns along the row in one pass: box i is box i - 1 plus column
// i + kw - 1 less column i - 1 (column[-1] is zero), so sixteen boxes are the prefix sum of
// their differences inside the vector plus the sum carried from the boxes before them.
template <class TD, class Means>
LW_BOX_WIDE_CODE void Along(TD* out, const uint32_t* column, int n, int kw, Means means)
{
    uint32_t before = 0;
    for (int k = 0; k + 1 < kw; ++k)
        before += column[k];
    __m512i carry = _mm512_set1_epi32(static_cast<int>(before));
    const __m512i zero = _mm512_setzero_si512(), last = _mm512_set1_epi32(15);
    const uint32_t* enter = column + kw - 1;
    const uint32_t* leave = column - 1;
    auto step = [&](int i, __mmask16 m) LW_BOX_WIDE_CODE {
        __m512i d =
            _mm512_sub_epi32(_mm512_maskz_loadu_epi32(m, enter + i), _mm512_maskz_loadu_epi32(m, leave + i));
        d = _mm512_add_epi32(d, _mm512_alignr_epi32(d, zero, 15));
        d = _mm512_add_epi32(d, _mm512_alignr_epi32(d, zero, 14));
        d = _mm512_add_epi32(d, _mm512_alignr_epi32(d, zero, 12));
        d = _mm512_add_epi32(d, _mm512_alignr_epi32(d, zero, 8));
        means(out + i, _mm512_add_epi32(d, carry), m);
        // The carry waits for one addition only.
        carry = _mm512_add_epi32(carry, _mm512_permutexvar_epi32(last, d));
    };
    int i = 0;
    for (; i + 16 <= n; i += 16)
        step(i, 0xFFFF);
    if (i < n)
        step(i, Lanes(n - i));
}

// One row's means, the kind of mean chosen as BoxNarrow's base form chooses it.
template <class TD, class TS>
LW_BOX_WIDE_CODE void Means(TD* out, const uint32_t* column, int n, int kw, int64_t area,
                            const CReciprocalDivision& divide)
{
    if constexpr (std::is_floating_point_v<TD>) {
        Along(out, column, n, kw, RealMeans{_mm512_set1_pd(static_cast<double>(area))});
    } else if (CReciprocalDivision::FloatExact(area * kTop<TS>)) {
        Along(out, column, n, kw, IntegerMeans<QuotientF>{{_mm512_set1_ps(divide.Float())}});
    } else if (std::is_unsigned_v<TS> && divide.Shift() >= 32) {
        const QuotientU q{_mm512_set1_epi32(static_cast<int>(divide.Multiplier())),
                          _mm_cvtsi32_si128(divide.Shift() - 32)};
        Along(out, column, n, kw, IntegerMeans<QuotientU>{q});
    } else {
        Along(out, column, n, kw, IntegerMeans<QuotientD>{{_mm512_set1_pd(divide.Double())}});
    }
}

} // namespace wide

#pragma GCC diagnostic pop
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
    // The sums start on a cache line; column[-1] stays zero (the sum left of the first column,
    // for the wide rows).
    w.column.assign(static_cast<size_t>(cols) + 32, 0);
    w.run.resize(static_cast<size_t>(cols) + 1);
    w.means.resize(static_cast<size_t>(n));
    w.enter.resize(static_cast<size_t>(cols) * sizeof(TS));
    w.leave.resize(static_cast<size_t>(cols) * sizeof(TS));
    uint32_t* column =
        reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(w.column.data()) + 63) & ~uintptr_t(63)) +
        16;
#ifdef LW_BOX_WIDE
    const bool wide = WideAllowed();
#endif
    auto add = [&](const TS* p) {
#ifdef LW_BOX_WIDE
        if (wide)
            return wide::AddLine<TS>(column, p, cols);
#endif
        AddLine<TS>(column, p, cols);
    };
    auto slide = [&](const TS* enter, const TS* leave) {
#ifdef LW_BOX_WIDE
        if (wide)
            return wide::SlideLine<TS>(column, enter, leave, cols);
#endif
        SlideLine<TS>(column, enter, leave, cols);
    };
    const bool unitOut = d.xStep == static_cast<int64_t>(sizeof(TD));
    const BYTE* base = in + static_cast<int64_t>(g.colBegin - g.hx) * s.xStep;
    auto line = [&](int sy, std::vector<BYTE>& gather) {
        return Line<TS>(base + static_cast<int64_t>(sy) * s.yStep, s.xStep, cols, gather);
    };
    auto rowMeans = [&](TD* means) {
#ifdef LW_BOX_WIDE
        if (wide)
            return wide::Means<TD, TS>(means, column, n, g.kw, area, divide);
#endif
        if constexpr (std::is_floating_point_v<TD>)
            Horizontal(means, w.run.data(), column, n, g.kw, MeanD{static_cast<double>(area)});
        else if (CReciprocalDivision::FloatExact(area * kTop<TS>))
            Horizontal(means, w.run.data(), column, n, g.kw, QuotientF{divide.Float()});
        else if constexpr (std::is_unsigned_v<TS>)
            HorizontalUnsigned(means, w.run.data(), column, n, g.kw, QuotientD{divide.Double()}, divide);
        else
            Horizontal(means, w.run.data(), column, n, g.kw, QuotientD{divide.Double()});
    };
    for (int k = 0; k < g.kh; ++k)
        add(line(first - g.hy + k, w.enter));
    for (int y = first; y < last; ++y) {
        if (y > first)
            slide(line(y - 1 - g.hy + g.kh, w.enter), line(y - 1 - g.hy, w.leave));
        BYTE* row = out + y * d.yStep;
        BorderRow<TD>(g, row, d.xStep, y);
        BYTE* o = row + g.colBegin * d.xStep;
        TD* means = unitOut ? reinterpret_cast<TD*>(o) : reinterpret_cast<TD*>(w.means.data());
        rowMeans(means);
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

// The least rows of a band for DriveRows. Each band starts by summing kh lines (about kh / 5
// rows' work), so it holds at least twice that, and the driver's first chunk (at least 256 rows) and the rest
// of the plane both split into whole multiples of the threads in bands of one height, so that no thread waits
// for another's last band.
size_t BandRows(const Geometry& g)
{
    const size_t threads = lw::ParallelThreadCount();
    const size_t rows = static_cast<size_t>(g.rowEnd - g.rowBegin);
    const size_t least = std::max<size_t>({16, 2 * static_cast<size_t>(g.kh), (256 + threads - 1) / threads});
    const size_t perThread = rows / (threads * least);
    if (threads <= 1 || perThread == 0)
        return least;
    return (rows + threads * perThread - 1) / (threads * perThread);
}

template <class TD, class TS, bool Lines>
void Box(CFilterHost* host, CLumwiseDoc* src, CLumwiseDoc* dst, int w, int h)
{
    WithPlanes(
        host, src, dst,
        [&](const CPlane& d, const CPlane& s) {
            const Geometry g(d, s, std::min(w, s.width), std::min(h, s.height));
            const bool narrow = !Lines && NarrowSumsFit<TS>(g);
            const size_t grain = Lines ? 1 : BandRows(g);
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

bool BoxMeanVectorPathSupported()
{
    return WideSupported();
}

bool SetBoxMeanVectorPath(bool allowed)
{
    return g_wideAllowed.exchange(allowed);
}
