// The render's vector path (see RenderVector.h). The functions between the target pragmas use
// AVX-512 instructions and run only after Available() said the processor has them.

#include "RenderVector.h"

#include "Tintset/Tintset.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#define TS_VECTOR_PATH 1
#include <immintrin.h>
#endif

namespace lw::tintset::vec
{
namespace
{

std::atomic<bool> g_allowed{true};
std::atomic<uint64_t> g_drawn{0};
std::atomic<uint64_t> g_refused{0};
std::atomic<uint64_t> g_precise{0};

bool Supported()
{
#ifdef TS_VECTOR_PATH
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has;
#else
    return false;
#endif
}

} // namespace

bool Available()
{
    return Supported() && g_allowed.load(std::memory_order_relaxed);
}

void NoteChannels(const Channel* const* channels, size_t count, size_t refused)
{
    if (refused) {
        g_refused.fetch_add(refused, std::memory_order_relaxed);
        return;
    }
    g_drawn.fetch_add(count, std::memory_order_relaxed);
    for (size_t i = 0; i < count; ++i)
        if (channels[i]->precise)
            g_precise.fetch_add(1, std::memory_order_relaxed);
}

bool MakeChannel(Channel& c, double slope, double offset, const uint32_t* colours, bool overload,
                 int64_t limit)
{
    if (!std::isfinite(slope) || !std::isfinite(offset))
        return false;
    // The base is the sample of level 0, so both terms stay near the levels and single precision
    // keeps their fraction.
    double base = slope != 0 ? std::nearbyint(-offset / slope) : 0;
    if (!(std::fabs(base) <= double(1 << 23)))
        base = 0;
    c.base = int32_t(base);
    c.slope = float(slope);
    c.offset = float(offset + base * slope);
    c.slopeDouble = slope;
    c.offsetDouble = offset;
    c.precise = !std::isfinite(c.slope) || !std::isfinite(c.offset);
    for (int level = 0; level < 256; ++level)
        for (int k = 0; k < 3; ++k)
            c.components[k][level] = uint8_t(colours[level] >> (8 * k));
    for (int k = 0; k < 3; ++k)
        c.overloadColour[k] = uint8_t(colours[256] >> (8 * k));
    c.overload = overload;
    // Components that are zero or repeat an earlier one need no look-up.
    for (int k = 0; k < 3; ++k) {
        c.source[k] = int8_t(k);
        const bool zero =
            std::all_of(c.components[k], c.components[k] + 256, [](uint8_t b) { return b == 0; });
        if (zero && (!overload || c.overloadColour[k] == 0)) {
            c.source[k] = Channel::kZero;
            continue;
        }
        for (int j = 0; j < k; ++j)
            if (c.source[j] == j && c.overloadColour[j] == c.overloadColour[k] &&
                std::memcmp(c.components[j], c.components[k], 256) == 0) {
                c.source[k] = int8_t(j);
                break;
            }
    }
    // Beyond the 32-bit range of the samples a limit reaches all or none of them.
    c.limit = int32_t(limit < INT32_MIN ? INT32_MIN : limit > INT32_MAX ? INT32_MAX : limit);
    if (overload && limit > INT32_MAX)
        c.overload = false;
    return true;
}

#ifdef TS_VECTOR_PATH
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vbmi,fma")
// The compiler's own intrinsics start some registers undefined on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace
{

// The levels of 16 samples (32-bit lanes) as 32-bit lanes. Levels above 255 and below 0 are
// limited by the packs that take them to bytes; only 255 is set here, for the conversion.
[[gnu::always_inline]] inline __m512i Levels(const Channel& c, __m512i v)
{
    if (c.precise) {
        // As the tables compute them: the product and the sum each rounded in double precision.
        constexpr int kNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
        const __m512d slope = _mm512_set1_pd(c.slopeDouble), offset = _mm512_set1_pd(c.offsetDouble);
        const __m512d top = _mm512_set1_pd(255.0);
        __m512d low = _mm512_cvtepi32_pd(_mm512_castsi512_si256(v));
        __m512d high = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(v, 1));
        low = _mm512_min_pd(_mm512_add_round_pd(_mm512_mul_round_pd(low, slope, kNearest), offset, kNearest),
                            top);
        high = _mm512_min_pd(
            _mm512_add_round_pd(_mm512_mul_round_pd(high, slope, kNearest), offset, kNearest), top);
        return _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvt_roundpd_epi32(low, kNearest)),
                                  _mm512_cvt_roundpd_epi32(high, kNearest), 1);
    }
    __m512 x = _mm512_cvtepi32_ps(_mm512_sub_epi32(v, _mm512_set1_epi32(c.base)));
    x = _mm512_fmadd_ps(x, _mm512_set1_ps(c.slope), _mm512_set1_ps(c.offset));
    x = _mm512_min_ps(x, _mm512_set1_ps(255.0f));
    return _mm512_cvt_roundps_epi32(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}

// The 256-entry byte table t (four registers' worth) at the 64 byte indices idx.
[[gnu::always_inline]] inline __m512i LookUp(const uint8_t* t, __m512i idx)
{
    const __m512i* q = reinterpret_cast<const __m512i*>(t);
    const __m512i low = _mm512_permutex2var_epi8(_mm512_load_si512(q), idx, _mm512_load_si512(q + 1));
    const __m512i high = _mm512_permutex2var_epi8(_mm512_load_si512(q + 2), idx, _mm512_load_si512(q + 3));
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(idx), low, high);
}

// The blue, green and red bytes of 64 samples given as four registers of 16 32-bit lanes.
[[gnu::always_inline]] inline void Colours(const Channel& c, const __m512i (&v)[4], __m512i (&bgr)[3])
{
    const __m512i l01 = _mm512_packus_epi32(Levels(c, v[0]), Levels(c, v[1]));
    const __m512i l23 = _mm512_packus_epi32(Levels(c, v[2]), Levels(c, v[3]));
    // The packs interleave the four registers by 128-bit lane; put the samples back in order.
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m512i levels = _mm512_permutexvar_epi32(order, _mm512_packus_epi16(l01, l23));
    __mmask64 over = 0;
    if (c.overload) {
        const __m512i limit = _mm512_set1_epi32(c.limit);
        over = __mmask64(_mm512_cmpge_epi32_mask(v[0], limit)) |
               (__mmask64(_mm512_cmpge_epi32_mask(v[1], limit)) << 16) |
               (__mmask64(_mm512_cmpge_epi32_mask(v[2], limit)) << 32) |
               (__mmask64(_mm512_cmpge_epi32_mask(v[3], limit)) << 48);
    }
    // Constant indexes only, so that the three stay in registers.
    auto own = [&](int k) __attribute__((always_inline))
    {
        const __m512i b = LookUp(c.components[k], levels);
        return over ? _mm512_mask_mov_epi8(b, over, _mm512_set1_epi8(char(c.overloadColour[k]))) : b;
    };
    const __m512i zero = _mm512_setzero_si512();
    bgr[0] = c.source[0] == Channel::kZero ? zero : own(0);
    bgr[1] = c.source[1] == Channel::kZero ? zero : c.source[1] == 0 ? bgr[0] : own(1);
    bgr[2] = c.source[2] == Channel::kZero ? zero
             : c.source[2] == 0            ? bgr[0]
             : c.source[2] == 1            ? bgr[1]
                                           : own(2);
}

// 64 samples of T from memory as four registers of 32-bit lanes.
template <class T> [[gnu::always_inline]] inline void Load(const unsigned char* p, __m512i (&v)[4])
{
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const unsigned char* at = p + 16 * i * sizeof(T);
        if constexpr (sizeof(T) == 2) {
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
            v[i] = std::is_signed_v<T> ? _mm512_cvtepi16_epi32(s) : _mm512_cvtepu16_epi32(s);
        } else {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            v[i] = std::is_signed_v<T> ? _mm512_cvtepi8_epi32(s) : _mm512_cvtepu8_epi32(s);
        }
    }
}

// The byte permutes that put blue, green and red of 64 pixels into pixelStep x 64 bytes: byte j of
// register q is component p % pixelStep of pixel p / pixelStep (p = 64q + j); blue and green come
// from the two-register permute (green's index has bit 6 set), red from a second permute, and a
// fourth byte stays zero.
struct Interleave {
    alignas(64) uint8_t index[4][64];
    __mmask64 blueGreen[4];
    __mmask64 red[4];

    explicit Interleave(int pixelStep)
    {
        for (int q = 0; q < pixelStep; ++q) {
            blueGreen[q] = red[q] = 0;
            for (int j = 0; j < 64; ++j) {
                const int p = 64 * q + j, pixel = p / pixelStep, component = p % pixelStep;
                index[q][j] = uint8_t(pixel | (component == 1 ? 64 : 0));
                if (component < 2)
                    blueGreen[q] |= __mmask64(1) << j;
                else if (component == 2)
                    red[q] |= __mmask64(1) << j;
            }
        }
    }
};

const Interleave& InterleaveOf(int pixelStep)
{
    static const Interleave three(3), four(4);
    return pixelStep == 3 ? three : four;
}

template <int Step>
[[gnu::always_inline]] inline __m512i Pixels(const Interleave& il, int q, const __m512i (&bgr)[3])
{
    const __m512i index = _mm512_load_si512(il.index[q]);
    const __m512i bg = _mm512_maskz_permutex2var_epi8(il.blueGreen[q], bgr[0], index, bgr[1]);
    return _mm512_mask_permutexvar_epi8(bg, il.red[q], index, bgr[2]);
}

template <class T, int Step>
long AddRowOf(const Channel* const* channels, const unsigned char* const* rows, size_t count,
              unsigned char* dst, long n)
{
    const Interleave& il = InterleaveOf(Step);
    long x = 0;
    for (; x + 64 <= n; x += 64, dst += 64 * Step) {
        __m512i v[4], sum[3], bgr[3];
        Load<T>(rows[0] + x * long(sizeof(T)), v);
        Colours(*channels[0], v, sum);
        for (size_t i = 1; i < count; ++i) {
            Load<T>(rows[i] + x * long(sizeof(T)), v);
            Colours(*channels[i], v, bgr);
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k)
                sum[k] = _mm512_adds_epu8(sum[k], bgr[k]);
        }
#pragma GCC unroll 4
        for (int q = 0; q < Step; ++q) {
            __m512i* at = reinterpret_cast<__m512i*>(dst + 64 * q);
            if (Step == 4 && q == 3 && x + 64 == n) {
                // The fourth byte of a row's last pixel may lie beyond the bitmap's memory.
                const __mmask64 inside = ~(__mmask64(1) << 63);
                _mm512_mask_storeu_epi8(
                    at, inside,
                    _mm512_adds_epu8(_mm512_maskz_loadu_epi8(inside, at), Pixels<Step>(il, q, sum)));
            } else {
                _mm512_storeu_si512(at, _mm512_adds_epu8(_mm512_loadu_si512(at), Pixels<Step>(il, q, sum)));
            }
        }
    }
    return x;
}

template <class T> bool SameAsTable(const Channel& c, const uint32_t* table)
{
    constexpr int kPatterns = 1 << (8 * sizeof(T));
    const Interleave& il = InterleaveOf(4);
    const __m512i steps = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    constexpr int shift = 32 - 8 * int(sizeof(T));
    for (int p = 0; p < kPatterns; p += 64) {
        __m512i v[4], bgr[3];
        for (int i = 0; i < 4; ++i) {
            // Bit patterns p + 16i ... as the values of T.
            const __m512i bits = _mm512_add_epi32(_mm512_set1_epi32(p + 16 * i), steps);
            v[i] = std::is_signed_v<T> ? _mm512_srai_epi32(_mm512_slli_epi32(bits, shift), shift) : bits;
        }
        Colours(c, v, bgr);
        for (int q = 0; q < 4; ++q) {
            const __m512i expected = _mm512_loadu_si512(table + p + 16 * q);
            if (_mm512_cmpneq_epi32_mask(Pixels<4>(il, q, bgr), expected))
                return false;
        }
    }
    return true;
}

} // namespace

#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

template <class T> bool Reproduces(Channel& c, const uint32_t* table)
{
#ifdef TS_VECTOR_PATH
    if (Supported()) {
        if (!c.precise && SameAsTable<T>(c, table))
            return true;
        c.precise = true;
        return SameAsTable<T>(c, table);
    }
#endif
    (void)c, (void)table;
    return false;
}

template <class T>
long AddRow(const Channel* const* channels, const unsigned char* const* rows, size_t count,
            unsigned char* dst, std::ptrdiff_t pixelStep, long n)
{
#ifdef TS_VECTOR_PATH
    if (Supported() && count > 0) {
        if (pixelStep == 3)
            return AddRowOf<T, 3>(channels, rows, count, dst, n);
        if (pixelStep == 4)
            return AddRowOf<T, 4>(channels, rows, count, dst, n);
    }
#endif
    (void)channels, (void)rows, (void)count, (void)dst, (void)pixelStep, (void)n;
    return 0;
}

#define TS_VECTOR_TYPE(T)                                                                                    \
    template bool Reproduces<T>(Channel&, const uint32_t*);                                                  \
    template long AddRow<T>(const Channel* const*, const unsigned char* const*, size_t, unsigned char*,      \
                            std::ptrdiff_t, long);
TS_VECTOR_TYPE(uint8_t)
TS_VECTOR_TYPE(int8_t)
TS_VECTOR_TYPE(uint16_t)
TS_VECTOR_TYPE(int16_t)
#undef TS_VECTOR_TYPE

} // namespace lw::tintset::vec

namespace lw
{

bool RenderVectorPathSupported()
{
    return tintset::vec::Supported();
}

bool SetRenderVectorPath(bool allowed)
{
    return tintset::vec::g_allowed.exchange(allowed);
}

RenderVectorCounts RenderVectorPathCounts()
{
    return {tintset::vec::g_drawn.load(), tintset::vec::g_refused.load(), tintset::vec::g_precise.load()};
}

} // namespace lw
