// The render's vector path (see RenderVector.h). The functions marked TS_VECTOR_CODE use AVX-512
// instructions and run only after WideAvailable() said the processor has them; those marked
// TS_AVX2 run only where the processor has AVX2.

#include "RenderVector.h"

#include "Tintset/Tintset.h"
#include "win32/vectorlevel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#define TS_VECTOR_PATH 1
#define TS_VECTOR_CODE __attribute__((target("avx512f,avx512bw,avx512vbmi,fma")))
#include <immintrin.h>
#endif

namespace lw::tintset::vec
{
namespace
{

std::atomic<bool> g_allowed{true};
std::atomic<bool> g_gathers{false};
std::atomic<uint64_t> g_drawn{0};
std::atomic<uint64_t> g_refused{0};
std::atomic<uint64_t> g_precise{0};
std::atomic<uint64_t> g_integer{0};
std::atomic<uint64_t> g_ramps{0};
std::atomic<uint64_t> g_lookups{0};

bool WideSupported()
{
#ifdef TS_VECTOR_PATH
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has && lw::VectorLevelCap() >= lw::VectorLevel::Avx512;
#else
    return false;
#endif
}

bool Supported()
{
#ifdef TS_VECTOR_PATH
    return WideSupported() || lw::Avx2Allowed();
#else
    return false;
#endif
}

} // namespace

bool Available()
{
    return Supported() && g_allowed.load(std::memory_order_relaxed);
}

bool WideAvailable()
{
    return WideSupported() && g_allowed.load(std::memory_order_relaxed);
}

void NoteChannels(const Channel* const* channels, size_t count, size_t refused)
{
    if (refused) {
        g_refused.fetch_add(refused, std::memory_order_relaxed);
        return;
    }
    g_drawn.fetch_add(count, std::memory_order_relaxed);
    for (size_t i = 0; i < count; ++i)
        if (channels[i]->form == Form::Double)
            g_precise.fetch_add(1, std::memory_order_relaxed);
        else if (channels[i]->form == Form::Integer)
            g_integer.fetch_add(1, std::memory_order_relaxed);
    if (WideSupported())
        return;
    for (size_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
            if (channels[i]->source[k] == k)
                (channels[i]->ramp[k] ? g_ramps : g_lookups).fetch_add(1, std::memory_order_relaxed);
}

// Components that are zero or repeat an earlier one need no look-up.
static void ShareComponents(Channel& c)
{
    const bool overload = c.overload;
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
}

// The AVX2 form of each component that has a look-up of its own (see Channel::ramp).
static void MakeByteForms(Channel& c)
{
    for (int k = 0; k < 3; ++k) {
        if (c.source[k] != k)
            continue;
        const uint8_t* t = c.components[k];
        // (255 m + r) >> 8 = t[255] bounds m to a few values; each m bounds r from every level.
        c.ramp[k] = false;
        const int top = t[255];
        for (int m = std::max(0, (top * 256 - 255) / 255);
             m <= std::min(256, (top * 256 + 255) / 255 + 1) && !c.ramp[k]; ++m) {
            int low = 0, high = 255;
            for (int l = 0; l < 256 && low <= high; ++l) {
                low = std::max(low, t[l] * 256 - l * m);
                high = std::min(high, t[l] * 256 + 255 - l * m);
            }
            if (low <= high) {
                c.ramp[k] = true;
                c.rampMultiplier[k] = uint16_t(m);
                c.rampAdd[k] = uint16_t(low);
            }
        }
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i)
                c.rows[k][j][i] = uint8_t(t[16 * j + i] ^ (j % 8 ? t[16 * (j - 1) + i] : 0));
    }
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
    c.form = std::isfinite(c.slope) && std::isfinite(c.offset) ? Form::Single : Form::Double;
    for (int level = 0; level < 256; ++level)
        for (int k = 0; k < 3; ++k)
            c.components[k][level] = uint8_t(colours[level] >> (8 * k));
    for (int k = 0; k < 3; ++k)
        c.overloadColour[k] = uint8_t(colours[256] >> (8 * k));
    for (int level = 0; level < 257; ++level)
        c.packed[level] = colours[level] & 0xFFFFFF;
    c.overload = overload;
    ShareComponents(c);
    MakeByteForms(c);
    // Beyond the 32-bit range of the samples a limit reaches all or none of them.
    c.limit = int32_t(limit < INT32_MIN ? INT32_MIN : limit > INT32_MAX ? INT32_MAX : limit);
    if (overload && limit > INT32_MAX)
        c.overload = false;
    return true;
}

void MakePatternChannel(Channel& c, const uint32_t* table)
{
    c.form = Form::Pattern;
    for (int p = 0; p < 256; ++p)
        for (int k = 0; k < 3; ++k)
            c.components[k][p] = uint8_t(table[p] >> (8 * k));
    for (int p = 0; p < 256; ++p)
        c.packed[p] = table[p] & 0xFFFFFF;
    c.packed[256] = 0;
    // The table holds the overload colour.
    c.overload = false;
    for (int k = 0; k < 3; ++k)
        c.overloadColour[k] = 0;
    ShareComponents(c);
    MakeByteForms(c);
}

namespace
{

// The level of the integer form at a bit pattern, as the vector code computes it.
int IntegerLevel(const Channel& c, uint16_t pattern)
{
    int w = uint16_t(pattern ^ c.flip);
    w = std::min(std::max(w - int(c.down), 0) + int(c.up), 65535);
    const int y = std::min(int((uint32_t(w) * c.multiplier) >> 16) + int(c.add), 65535);
    return std::min(y >> c.shift, 255);
}

// Chooses the integer form of the channel's line: with u rising with the level, the level is
// floor(u x |slope| + c0) (halves aside), taken as w = u - down (level 0 below it) or u + up,
// multiplier = |slope| x 2^(16 + shift) and add the level at w = 0 x 2^shift, shift as large as
// the multiplier allows. The nearest candidates are tried; a candidate is taken when it gives the
// level of every run at both ends (the line and the form are monotone, so then it gives every
// level of the run).
template <class T> bool FindIntegerForm(Channel& c, const Run* runs, size_t runCount)
{
    constexpr bool kSigned = std::is_signed_v<T>;
    constexpr double kLowest = kSigned ? -32768.0 : 0.0;
    const double slope = c.slopeDouble, a = std::fabs(slope);
    if (!(a < 0.5) || !std::isfinite(c.offsetDouble))
        return false;
    const bool falling = slope < 0;
    c.flip = uint16_t((kSigned ? 0x8000 : 0) ^ (falling ? 0xFFFF : 0));
    const double c0 = (falling ? kLowest + 65535 : kLowest) * slope + c.offsetDouble + 0.5;
    int shift = 8;
    while (shift > 1 && a * std::ldexp(1.0, 16 + shift) > 65535)
        --shift;
    double w0 = a > 0 ? std::ceil(-c0 / a) : 0;
    w0 = std::clamp(w0, -65535.0, 65535.0);
    c.down = uint16_t(w0 > 0 ? w0 : 0);
    c.up = uint16_t(w0 < 0 ? -w0 : 0);
    c.shift = uint8_t(shift);
    const double m0 = std::nearbyint(a * std::ldexp(1.0, 16 + shift));
    const double r0 = std::nearbyint((c0 + a * w0) * std::ldexp(1.0, shift));
    // The overload limit as u's order before the flip for a falling line.
    const double limitOrdered = double(c.limit) - kLowest;
    c.limitOrdered = !c.overload ? 65536 : int32_t(std::clamp(limitOrdered, 0.0, 65536.0));
    for (double dm : {0.0, -1.0, 1.0})
        for (double dr : {0.0, -1.0, 1.0}) {
            const double m = m0 + dm, r = r0 + dr;
            if (m < 0 || m > 65535 || r < 0 || r > 65535)
                continue;
            c.multiplier = uint16_t(m);
            c.add = uint16_t(r);
            const bool all = std::all_of(runs, runs + runCount, [&](const Run& run) {
                return IntegerLevel(c, uint16_t(T(run.first))) == run.level &&
                       IntegerLevel(c, uint16_t(T(run.last))) == run.level;
            });
            if (all && runCount > 0)
                return true;
        }
    return false;
}

} // namespace

#ifdef TS_VECTOR_PATH
// The compiler's own intrinsics start some registers undefined on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace
{

// A channel's form known when compiled (its Form), or kAnyForm.
constexpr int kAnyForm = -1;

// The levels of 16 samples (32-bit lanes) as 32-bit lanes. Levels above 255 and below 0 are
// limited by the packs that take them to bytes; only 255 is set here, for the conversion.
template <int F> [[gnu::always_inline]] TS_VECTOR_CODE inline __m512i Levels(const Channel& c, __m512i v)
{
    if ((F == kAnyForm ? c.form : Form(F)) == Form::Double) {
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
[[gnu::always_inline]] TS_VECTOR_CODE inline __m512i LookUp(const uint8_t* t, __m512i idx)
{
    const __m512i* q = reinterpret_cast<const __m512i*>(t);
    const __m512i low = _mm512_permutex2var_epi8(_mm512_load_si512(q), idx, _mm512_load_si512(q + 1));
    const __m512i high = _mm512_permutex2var_epi8(_mm512_load_si512(q + 2), idx, _mm512_load_si512(q + 3));
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(idx), low, high);
}

// 64 samples of T from memory as four registers of 32-bit lanes.
template <class T>
[[gnu::always_inline]] TS_VECTOR_CODE inline void Load(const unsigned char* p, __m512i (&v)[4])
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

// The levels of 32 16-bit bit patterns in the integer form (16-bit lanes, at most 32767).
[[gnu::always_inline]] TS_VECTOR_CODE inline __m512i IntegerLevels(const Channel& c, __m512i patterns)
{
    __m512i w = _mm512_xor_si512(patterns, _mm512_set1_epi16(short(c.flip)));
    w = _mm512_adds_epu16(_mm512_subs_epu16(w, _mm512_set1_epi16(short(c.down))),
                          _mm512_set1_epi16(short(c.up)));
    const __m512i y = _mm512_adds_epu16(_mm512_mulhi_epu16(w, _mm512_set1_epi16(short(c.multiplier))),
                                        _mm512_set1_epi16(short(c.add)));
    return _mm512_srl_epi16(y, _mm_cvtsi32_si128(c.shift));
}

// The component indexes of the 64 samples of T at p (levels, or bit patterns for Form::Pattern),
// and which of them take the overload colour.
template <class T, int F>
[[gnu::always_inline]] TS_VECTOR_CODE inline void Indexes(const Channel& c, const unsigned char* p,
                                                          __m512i& indexes, __mmask64& over)
{
    const Form form = F == kAnyForm ? c.form : Form(F);
    over = 0;
    if constexpr (sizeof(T) == 1) {
        if (form == Form::Pattern) {
            indexes = _mm512_loadu_si512(p);
            return;
        }
    } else {
        if (form == Form::Integer) {
            const __m512i low = _mm512_loadu_si512(p), high = _mm512_loadu_si512(p + 64);
            // The pack interleaves the two registers by 128-bit lane; put the samples back in order.
            indexes =
                _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7),
                                         _mm512_packus_epi16(IntegerLevels(c, low), IntegerLevels(c, high)));
            if (c.limitOrdered < 65536) {
                const __m512i sign = _mm512_set1_epi16(std::is_signed_v<T> ? short(0x8000) : 0);
                const __m512i limit = _mm512_set1_epi16(short(uint16_t(c.limitOrdered)));
                over = __mmask64(_mm512_cmpge_epu16_mask(_mm512_xor_si512(low, sign), limit)) |
                       (__mmask64(_mm512_cmpge_epu16_mask(_mm512_xor_si512(high, sign), limit)) << 32);
            }
            return;
        }
    }
    __m512i v[4];
    Load<T>(p, v);
    const __m512i l01 = _mm512_packus_epi32(Levels<F>(c, v[0]), Levels<F>(c, v[1]));
    const __m512i l23 = _mm512_packus_epi32(Levels<F>(c, v[2]), Levels<F>(c, v[3]));
    // The packs interleave the four registers by 128-bit lane; put the samples back in order.
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    indexes = _mm512_permutexvar_epi32(order, _mm512_packus_epi16(l01, l23));
    if (c.overload) {
        const __m512i limit = _mm512_set1_epi32(c.limit);
        over = __mmask64(_mm512_cmpge_epi32_mask(v[0], limit)) |
               (__mmask64(_mm512_cmpge_epi32_mask(v[1], limit)) << 16) |
               (__mmask64(_mm512_cmpge_epi32_mask(v[2], limit)) << 32) |
               (__mmask64(_mm512_cmpge_epi32_mask(v[3], limit)) << 48);
    }
}

// The blue, green and red bytes of the 64 samples of T at p.
template <class T, int F = kAnyForm>
[[gnu::always_inline]] TS_VECTOR_CODE inline void Colours(const Channel& c, const unsigned char* p,
                                                          __m512i (&bgr)[3])
{
    __m512i levels;
    __mmask64 over;
    Indexes<T, F>(c, p, levels, over);
    // Constant indexes only, so that the three stay in registers.
    auto own = [&](int k) __attribute__((always_inline)) TS_VECTOR_CODE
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

// The byte permutes that put blue, green and red of 64 pixels into pixelStep x 64 bytes: byte j of
// register q is component p % pixelStep of pixel p / pixelStep (p = 64q + j); blue and green come
// from the two-register permute (green's index has bit 6 set), red from a second permute, and a
// fourth byte stays zero.
struct Interleave {
    alignas(64) uint8_t index[4][64];
    __mmask64 blueGreen[4];
    __mmask64 red[4];

    TS_VECTOR_CODE explicit Interleave(int pixelStep)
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

TS_VECTOR_CODE const Interleave& InterleaveOf(int pixelStep)
{
    static const Interleave three(3), four(4);
    return pixelStep == 3 ? three : four;
}

// Grey: the three components are one register, interleaved by one permute.
template <int Step, bool Grey = false>
[[gnu::always_inline]] TS_VECTOR_CODE inline __m512i Pixels(const Interleave& il, int q,
                                                            const __m512i (&bgr)[3])
{
    const __m512i index = _mm512_load_si512(il.index[q]);
    if constexpr (Grey)
        return _mm512_maskz_permutexvar_epi8(il.blueGreen[q] | il.red[q], index, bgr[0]);
    const __m512i bg = _mm512_maskz_permutex2var_epi8(il.blueGreen[q], bgr[0], index, bgr[1]);
    return _mm512_mask_permutexvar_epi8(bg, il.red[q], index, bgr[2]);
}

// Adds the sums of 64 pixels' colours into them.
template <int Step, bool Grey = false>
[[gnu::always_inline]] TS_VECTOR_CODE inline void
AddPixels(const Interleave& il, unsigned char* __restrict dst, bool last, const __m512i (&sum)[3])
{
#pragma GCC unroll 4
    for (int q = 0; q < Step; ++q) {
        __m512i* at = reinterpret_cast<__m512i*>(dst + 64 * q);
        if (Step == 4 && q == 3 && last) {
            // The fourth byte of a row's last pixel may lie beyond the bitmap's memory.
            const __mmask64 inside = ~(__mmask64(1) << 63);
            _mm512_mask_storeu_epi8(
                at, inside,
                _mm512_adds_epu8(_mm512_maskz_loadu_epi8(inside, at), Pixels<Step, Grey>(il, q, sum)));
        } else {
            _mm512_storeu_si512(at, _mm512_adds_epu8(_mm512_loadu_si512(at), Pixels<Step, Grey>(il, q, sum)));
        }
    }
}

// The colours of the row's last n (1..63) samples of each channel, through a buffer padded
// with zeros, into a copy of their pixels that goes back without the last pixel's fourth byte.
template <class T, int Step, int F>
TS_VECTOR_CODE void AddTail(const Interleave& il, const Channel* const* channels,
                            const unsigned char* const* rows, size_t count, long x, unsigned char* dst,
                            long n)
{
    alignas(64) unsigned char samples[64 * sizeof(T)] = {};
    alignas(64) unsigned char pixels[64 * Step];
    __m512i sum[3], bgr[3];
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(samples, rows[i] + x * long(sizeof(T)), size_t(n) * sizeof(T));
        Colours<T, F>(*channels[i], samples, i == 0 ? sum : bgr);
        if (i > 0)
            for (int k = 0; k < 3; ++k)
                sum[k] = _mm512_adds_epu8(sum[k], bgr[k]);
    }
    const size_t bytes = size_t(n - 1) * Step + 3;
    std::memcpy(pixels, dst, bytes);
    AddPixels<Step>(il, pixels, false, sum);
    std::memcpy(dst, pixels, bytes);
}

// One channel whose form is known when compiled: nothing written can change the copies of the
// channel and the permutes, so their tables and constants stay in registers.
template <class T, int Step, int F, bool Grey>
TS_VECTOR_CODE void AddOneRowOf(const Channel& channel, const unsigned char* __restrict row,
                                unsigned char* __restrict dst, long n)
{
    const Channel c = channel;
    const Interleave il = InterleaveOf(Step);
    long x = 0;
    for (; x + 64 <= n; x += 64, dst += 64 * Step) {
        __m512i sum[3];
        Colours<T, F>(c, row + x * long(sizeof(T)), sum);
        AddPixels<Step, Grey>(il, dst, x + 64 == n, sum);
    }
    if (x < n) {
        const Channel* one = &channel;
        const unsigned char* samples = row;
        AddTail<T, Step, F>(il, &one, &samples, 1, x, dst, n - x);
    }
}

template <class T, int Step, bool Grey>
TS_VECTOR_CODE void AddOneRowOfForm(const Channel& c, const unsigned char* row, unsigned char* dst, long n)
{
    switch (c.form) {
    case Form::Single:
        return AddOneRowOf<T, Step, int(Form::Single), Grey>(c, row, dst, n);
    case Form::Double:
        return AddOneRowOf<T, Step, int(Form::Double), Grey>(c, row, dst, n);
    case Form::Integer:
        return AddOneRowOf<T, Step, int(Form::Integer), Grey>(c, row, dst, n);
    case Form::Pattern:
        return AddOneRowOf<T, Step, int(Form::Pattern), Grey>(c, row, dst, n);
    }
}

template <class T, int Step>
TS_VECTOR_CODE void AddRowOf(const Channel* const* channels, const unsigned char* const* rows, size_t count,
                             unsigned char* __restrict dst, long n)
{
    if (count == 1) {
        const Channel& c = *channels[0];
        if (c.source[1] == 0 && c.source[2] == 0)
            return AddOneRowOfForm<T, Step, true>(c, rows[0], dst, n);
        return AddOneRowOfForm<T, Step, false>(c, rows[0], dst, n);
    }
    const Interleave& il = InterleaveOf(Step);
    long x = 0;
    for (; x + 64 <= n; x += 64, dst += 64 * Step) {
        __m512i sum[3], bgr[3];
        Colours<T>(*channels[0], rows[0] + x * long(sizeof(T)), sum);
        for (size_t i = 1; i < count; ++i) {
            Colours<T>(*channels[i], rows[i] + x * long(sizeof(T)), bgr);
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k)
                sum[k] = _mm512_adds_epu8(sum[k], bgr[k]);
        }
        AddPixels<Step>(il, dst, x + 64 == n, sum);
    }
    if (x < n)
        AddTail<T, Step, kAnyForm>(il, channels, rows, count, x, dst, n - x);
}

} // namespace

#pragma GCC diagnostic pop
#endif

#ifdef TS_VECTOR_PATH
// The AVX2 path: 32 pixels a step, each channel's levels (or 8-bit bit patterns) as bytes, each
// component computed from them by its ramp or looked up by byte shuffles, summed with byte
// saturation and added into the pixels. Gathers cost tens of cycles on some processors, so only
// a row's last pixels take them: per group of 8 pixels, each channel's 8 indexes (levels, 256 for
// the overload colour, or bit patterns) in 32-bit lanes and their packed colours gathered.
#define TS_AVX2 __attribute__((target("avx2,fma,bmi2")))
#define TS_AVX2_INLINE __attribute__((target("avx2,fma,bmi2"), always_inline)) inline

namespace
{

// Group of 8 pixels; rows whose last pixels would be written beyond by whole groups go through
// buffers from kGroupsFree pixels before their end.
constexpr long kGroup = 8;
constexpr long kGroupsFree = 16;

template <class T> TS_AVX2_INLINE __m256i Samples8(const unsigned char* p)
{
    if constexpr (sizeof(T) == 2) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return std::is_signed_v<T> ? _mm256_cvtepi16_epi32(s) : _mm256_cvtepu16_epi32(s);
    } else {
        const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return std::is_signed_v<T> ? _mm256_cvtepi8_epi32(s) : _mm256_cvtepu8_epi32(s);
    }
}

// Levels of the single- or double-precision form (as LineLevel computes them), 0..255.
TS_AVX2_INLINE __m256i LineLevels8(const Channel& c, __m256i v)
{
    __m256i levels;
    if (c.form == Form::Double) {
        const __m256d slope = _mm256_set1_pd(c.slopeDouble), offset = _mm256_set1_pd(c.offsetDouble);
        const __m256d top = _mm256_set1_pd(255.0);
        __m256d low = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(v)), slope);
        __m256d high = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1)), slope);
        // The product is rounded before the sum, as the tables compute it: no fused multiply-add.
        asm("" : "+x"(low), "+x"(high));
        low = _mm256_min_pd(_mm256_add_pd(low, offset), top);
        high = _mm256_min_pd(_mm256_add_pd(high, offset), top);
        levels = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_cvtpd_epi32(low)),
                                         _mm256_cvtpd_epi32(high), 1);
    } else {
        __m256 x = _mm256_cvtepi32_ps(_mm256_sub_epi32(v, _mm256_set1_epi32(c.base)));
        x = _mm256_fmadd_ps(x, _mm256_set1_ps(c.slope), _mm256_set1_ps(c.offset));
        x = _mm256_min_ps(x, _mm256_set1_ps(255.0f));
        levels = _mm256_cvtps_epi32(x);
    }
    // Below 0 (and the conversions' out-of-range answer): level 0.
    return _mm256_max_epi32(levels, _mm256_setzero_si256());
}

// The 8 indexes into c.packed of the samples of T at p.
template <class T> TS_AVX2_INLINE __m256i Indexes8(const Channel& c, const unsigned char* p)
{
    if constexpr (sizeof(T) == 1) {
        // Form::Pattern: the bit patterns.
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    } else {
        if (c.form == Form::Integer) {
            const __m128i patterns = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            __m128i w = _mm_xor_si128(patterns, _mm_set1_epi16(short(c.flip)));
            w = _mm_adds_epu16(_mm_subs_epu16(w, _mm_set1_epi16(short(c.down))), _mm_set1_epi16(short(c.up)));
            const __m128i y = _mm_adds_epu16(_mm_mulhi_epu16(w, _mm_set1_epi16(short(c.multiplier))),
                                             _mm_set1_epi16(short(c.add)));
            __m128i levels = _mm_min_epu16(_mm_srl_epi16(y, _mm_cvtsi32_si128(c.shift)), _mm_set1_epi16(255));
            if (c.limitOrdered < 65536) {
                const __m128i ordered =
                    _mm_xor_si128(patterns, _mm_set1_epi16(std::is_signed_v<T> ? short(0x8000) : 0));
                const __m128i limit = _mm_set1_epi16(short(uint16_t(c.limitOrdered)));
                // ordered >= limit (unsigned): the larger of the two is ordered.
                const __m128i over = _mm_cmpeq_epi16(_mm_max_epu16(ordered, limit), ordered);
                levels = _mm_blendv_epi8(levels, _mm_set1_epi16(256), over);
            }
            return _mm256_cvtepu16_epi32(levels);
        }
        const __m256i v = Samples8<T>(p);
        __m256i levels = LineLevels8(c, v);
        if (c.overload) {
            // v >= limit, that is not limit > v.
            const __m256i under = _mm256_cmpgt_epi32(_mm256_set1_epi32(c.limit), v);
            levels = _mm256_blendv_epi8(_mm256_set1_epi32(256), levels, under);
        }
        return levels;
    }
}

// Adds the 8 summed colours into 8 pixels of Step bytes at dst; writes dst[0 .. 8 x Step + 4)
// (3-byte pixels: bytes past the group get 0 added).
template <int Step> TS_AVX2_INLINE void AddGroup(unsigned char* dst, __m256i sum)
{
    if constexpr (Step == 4) {
        __m256i* at = reinterpret_cast<__m256i*>(dst);
        _mm256_storeu_si256(at, _mm256_adds_epu8(_mm256_loadu_si256(at), sum));
    } else {
        // Per 128-bit lane: 4 pixels' blue, green and red into its first 12 bytes, zeros after.
        const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2,
                                              4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        const __m256i packed = _mm256_shuffle_epi8(sum, pack);
        __m128i* low = reinterpret_cast<__m128i*>(dst);
        _mm_storeu_si128(low, _mm_adds_epu8(_mm_loadu_si128(low), _mm256_castsi256_si128(packed)));
        __m128i* high = reinterpret_cast<__m128i*>(dst + 12);
        _mm_storeu_si128(high, _mm_adds_epu8(_mm_loadu_si128(high), _mm256_extracti128_si256(packed, 1)));
    }
}

template <class T, int Step>
TS_AVX2_INLINE void DrawGroup(const Channel* const* channels, const unsigned char* const* rows, size_t count,
                              long x, unsigned char* dst)
{
    __m256i sum = _mm256_setzero_si256();
    for (size_t i = 0; i < count; ++i) {
        const Channel& c = *channels[i];
        const __m256i indexes = Indexes8<T>(c, rows[i] + x * long(sizeof(T)));
        const __m256i colours =
            _mm256_i32gather_epi32(reinterpret_cast<const int*>(c.packed), indexes, sizeof(uint32_t));
        sum = _mm256_adds_epu8(sum, colours);
    }
    AddGroup<Step>(dst, sum);
}

// 32 pixels a step: the levels of each channel as bytes, in the order of a pack of pixels 0..15 and
// 16..31 from 16-bit lanes (128-bit lane 0: pixels 0..7 and 16..23, lane 1: 8..15 and 24..31).
constexpr long kStep = 32;

// Levels of 16 samples in 16-bit lanes from two groups of 8 in 32-bit lanes, in order.
TS_AVX2_INLINE __m256i Pack16(__m256i first, __m256i second)
{
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(first, second), _MM_SHUFFLE(3, 1, 2, 0));
}

// A channel's constants in lanes, kept apart from the bitmap so that the stores into it do not
// make the compiler read them again every step.
struct ByteLanes {
    __m256i flip, down, up, multiplier, add, limit, sign;
    __m256i rampMultiplier[3], rampAdd[3], overloadColour[3];
    __m128i shift;
    const Channel* c;
    bool overloaded; // some samples may take the overload colour
    Form form;
    int8_t source[3];
    bool ramp[3], identity[3];

    template <class T> TS_AVX2_INLINE void Make(const Channel& channel)
    {
        c = &channel;
        form = channel.form;
        flip = _mm256_set1_epi16(short(channel.flip));
        down = _mm256_set1_epi16(short(channel.down));
        up = _mm256_set1_epi16(short(channel.up));
        multiplier = _mm256_set1_epi16(short(channel.multiplier));
        add = _mm256_set1_epi16(short(channel.add));
        limit = _mm256_set1_epi16(short(uint16_t(channel.limitOrdered)));
        sign = _mm256_set1_epi16(std::is_signed_v<T> ? short(0x8000) : 0);
        shift = _mm_cvtsi32_si128(channel.shift);
        overloaded =
            sizeof(T) == 2 && (form == Form::Integer ? channel.limitOrdered < 65536 : channel.overload);
        for (int k = 0; k < 3; ++k) {
            source[k] = channel.source[k];
            ramp[k] = channel.ramp[k];
            // (level x 256 + r) >> 8 is the level.
            identity[k] = ramp[k] && channel.rampMultiplier[k] == 256;
            rampMultiplier[k] = _mm256_set1_epi16(short(channel.rampMultiplier[k]));
            rampAdd[k] = _mm256_set1_epi16(short(channel.rampAdd[k]));
            overloadColour[k] = _mm256_set1_epi8(char(channel.overloadColour[k]));
        }
    }
};

// The integer form's levels (0..255) of 16 bit patterns, and (when limited) which take the
// overload colour.
TS_AVX2_INLINE __m256i IntegerLevels16(const ByteLanes& l, __m256i patterns, __m256i& over)
{
    __m256i w = _mm256_xor_si256(patterns, l.flip);
    w = _mm256_adds_epu16(_mm256_subs_epu16(w, l.down), l.up);
    const __m256i y = _mm256_adds_epu16(_mm256_mulhi_epu16(w, l.multiplier), l.add);
    if (l.overloaded) {
        const __m256i ordered = _mm256_xor_si256(patterns, l.sign);
        over = _mm256_cmpeq_epi16(_mm256_max_epu16(ordered, l.limit), ordered);
    }
    return _mm256_min_epu16(_mm256_srl_epi16(y, l.shift), _mm256_set1_epi16(255));
}

// The level bytes of the 32 samples of T at p, and (when the channel has an overload colour) 0xFF
// where a sample takes it.
template <class T>
TS_AVX2_INLINE __m256i LevelBytes(const ByteLanes& l, const unsigned char* p, __m256i& over)
{
    over = _mm256_setzero_si256();
    if constexpr (sizeof(T) == 1) {
        // Form::Pattern: the bit patterns.
        return _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                                        _MM_SHUFFLE(3, 1, 2, 0));
    } else {
        if (l.form == Form::Integer) {
            __m256i overLow = over, overHigh = over;
            const __m256i low =
                IntegerLevels16(l, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), overLow);
            const __m256i high =
                IntegerLevels16(l, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), overHigh);
            if (l.overloaded)
                over = _mm256_packs_epi16(overLow, overHigh);
            return _mm256_packus_epi16(low, high);
        }
        const Channel& c = *l.c;
        __m256i v[4], levels[4];
        for (int i = 0; i < 4; ++i) {
            v[i] = Samples8<T>(p + 16 * i);
            levels[i] = LineLevels8(c, v[i]);
        }
        if (l.overloaded) {
            __m256i under[4];
            const __m256i limit = _mm256_set1_epi32(c.limit);
            for (int i = 0; i < 4; ++i)
                under[i] = _mm256_cmpgt_epi32(limit, v[i]);
            // The packs keep -1 and 0 as they are.
            const __m256i underBytes = _mm256_packs_epi16(
                _mm256_permute4x64_epi64(_mm256_packs_epi32(under[0], under[1]), _MM_SHUFFLE(3, 1, 2, 0)),
                _mm256_permute4x64_epi64(_mm256_packs_epi32(under[2], under[3]), _MM_SHUFFLE(3, 1, 2, 0)));
            over = _mm256_xor_si256(underBytes, _mm256_set1_epi8(-1));
        }
        return _mm256_packus_epi16(Pack16(levels[0], levels[1]), Pack16(levels[2], levels[3]));
    }
}

// The 256-byte table at 32 byte indexes by 16 shuffles: a shuffle gives row j's entry where its
// index (the level less 16 j) has bit 7 clear, that is where the level's row is j or later in its
// half; the XOR of rows 0..h (8..h) is row h.
TS_AVX2_INLINE __m256i LookUpBytes(const uint8_t (*rows)[16], __m256i levels)
{
    const __m256i sixteen = _mm256_set1_epi8(16);
    __m256i low = _mm256_setzero_si256(), high = _mm256_setzero_si256();
    __m256i x = levels, y = _mm256_sub_epi8(levels, _mm256_set1_epi8(char(0x80)));
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
        const __m256i rowLow =
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(rows[j])));
        const __m256i rowHigh =
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(rows[8 + j])));
        low = _mm256_xor_si256(low, _mm256_shuffle_epi8(rowLow, x));
        high = _mm256_xor_si256(high, _mm256_shuffle_epi8(rowHigh, y));
        x = _mm256_sub_epi8(x, sixteen);
        y = _mm256_sub_epi8(y, sixteen);
    }
    return _mm256_blendv_epi8(low, high, levels);
}

// Component k of the 32 level bytes.
TS_AVX2_INLINE __m256i ComponentBytes(const ByteLanes& l, int k, __m256i levels, __m256i over)
{
    __m256i b;
    if (l.identity[k]) {
        b = levels;
    } else if (l.ramp[k]) {
        // The levels widened: pixels 0..15 and 16..31, packed back in the same order.
        const __m256i zero = _mm256_setzero_si256();
        const __m256i low = _mm256_unpacklo_epi8(levels, zero), high = _mm256_unpackhi_epi8(levels, zero);
        const __m256i m = l.rampMultiplier[k], r = l.rampAdd[k];
        b = _mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(low, m), r), 8),
                                _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(high, m), r), 8));
    } else {
        b = LookUpBytes(l.c->rows[k], levels);
    }
    return l.overloaded ? _mm256_blendv_epi8(b, l.overloadColour[k], over) : b;
}

// Adds 32 pixels of blue, green, red and zero bytes into dst: p0 holds pixels 0..3 (128-bit lane 0)
// and 8..11 (lane 1), p1 4..7 and 12..15, p2 16..19 and 24..27, p3 20..23 and 28..31.
template <int Step>
TS_AVX2_INLINE void AddSteps(unsigned char* dst, __m256i p0, __m256i p1, __m256i p2, __m256i p3)
{
    __m256i out[Step];
    if constexpr (Step == 4) {
        out[0] = _mm256_permute2x128_si256(p0, p1, 0x20);
        out[1] = _mm256_permute2x128_si256(p0, p1, 0x31);
        out[2] = _mm256_permute2x128_si256(p2, p3, 0x20);
        out[3] = _mm256_permute2x128_si256(p2, p3, 0x31);
    } else {
        // Lane 0 takes pixels 0..15, lane 1 16..31: each lane's four groups of 4 pixels packed to 12
        // bytes and joined into 48, then the lanes' 48 bytes put in order. Whole 32-byte stores
        // that never overlap, so no load waits on a part of an earlier store.
        const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2,
                                              4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        const __m256i a = _mm256_shuffle_epi8(_mm256_permute2x128_si256(p0, p2, 0x20), pack);
        const __m256i b = _mm256_shuffle_epi8(_mm256_permute2x128_si256(p1, p3, 0x20), pack);
        const __m256i c = _mm256_shuffle_epi8(_mm256_permute2x128_si256(p0, p2, 0x31), pack);
        const __m256i d = _mm256_shuffle_epi8(_mm256_permute2x128_si256(p1, p3, 0x31), pack);
        const __m256i first = _mm256_or_si256(a, _mm256_bslli_epi128(b, 12));
        const __m256i second = _mm256_or_si256(_mm256_bsrli_epi128(b, 4), _mm256_bslli_epi128(c, 8));
        const __m256i third = _mm256_or_si256(_mm256_bsrli_epi128(c, 8), _mm256_bslli_epi128(d, 4));
        out[0] = _mm256_permute2x128_si256(first, second, 0x20);
        out[1] = _mm256_permute2x128_si256(third, first, 0x30);
        out[2] = _mm256_permute2x128_si256(second, third, 0x31);
    }
    for (int q = 0; q < Step; ++q) {
        __m256i* at = reinterpret_cast<__m256i*>(dst + 32 * q);
        _mm256_storeu_si256(at, _mm256_adds_epu8(_mm256_loadu_si256(at), out[q]));
    }
}

// Draws 32 pixels a step from x = 0 while 8 pixels stay after the step (the groups that follow
// need them); answers the x reached.
template <class T, int Step>
TS_AVX2_INLINE long AddByteSteps(const Channel* const* channels, const unsigned char* const* rows,
                                 size_t count, unsigned char* dst, long n)
{
    constexpr size_t kLanes = 4;
    ByteLanes lanes[kLanes];
    for (size_t i = 0; i < std::min(count, kLanes); ++i)
        lanes[i].Make<T>(*channels[i]);
    long x = 0;
    const __m256i zero = _mm256_setzero_si256();
    for (; x + kStep + kGroup <= n; x += kStep) {
        __m256i sum[3] = {zero, zero, zero};
        for (size_t i = 0; i < count; ++i) {
            // More channels than lanes make theirs each step.
            ByteLanes more;
            if (i >= kLanes)
                more.Make<T>(*channels[i]);
            const ByteLanes& l = i < kLanes ? lanes[i] : more;
            __m256i over;
            const __m256i levels = LevelBytes<T>(l, rows[i] + x * long(sizeof(T)), over);
            // Each component by a constant index, so that none of them is kept in memory (a
            // component indexed at run time was); a component of none adds zero, which changes
            // nothing.
            const __m256i b0 = l.source[0] == 0 ? ComponentBytes(l, 0, levels, over) : zero;
            const __m256i b1 = l.source[1] == 1   ? ComponentBytes(l, 1, levels, over)
                               : l.source[1] == 0 ? b0
                                                  : zero;
            const __m256i b2 = l.source[2] == 2   ? ComponentBytes(l, 2, levels, over)
                               : l.source[2] == 1 ? b1
                               : l.source[2] == 0 ? b0
                                                  : zero;
            sum[0] = _mm256_adds_epu8(sum[0], b0);
            sum[1] = _mm256_adds_epu8(sum[1], b1);
            sum[2] = _mm256_adds_epu8(sum[2], b2);
        }
        // Blue, green, red and a zero byte per pixel; the unpacks work per 128-bit lane.
        const __m256i bgLow = _mm256_unpacklo_epi8(sum[0], sum[1]),
                      bgHigh = _mm256_unpackhi_epi8(sum[0], sum[1]);
        const __m256i rLow = _mm256_unpacklo_epi8(sum[2], zero), rHigh = _mm256_unpackhi_epi8(sum[2], zero);
        const __m256i p0 = _mm256_unpacklo_epi16(bgLow, rLow), p1 = _mm256_unpackhi_epi16(bgLow, rLow);
        const __m256i p2 = _mm256_unpacklo_epi16(bgHigh, rHigh), p3 = _mm256_unpackhi_epi16(bgHigh, rHigh);
        AddSteps<Step>(dst + x * Step, p0, p1, p2, p3);
    }
    return x;
}

template <class T, int Step>
TS_AVX2 void AddRowAvx2(const Channel* const* channels, const unsigned char* const* rows, size_t count,
                        unsigned char* dst, long n)
{
    long x =
        g_gathers.load(std::memory_order_relaxed) ? 0 : AddByteSteps<T, Step>(channels, rows, count, dst, n);
    for (; x + kGroupsFree <= n; x += kGroup)
        DrawGroup<T, Step>(channels, rows, count, x, dst + x * Step);
    if (x == n)
        return;
    // The last m pixels: each channel's samples through a zero-padded buffer, the pixels through a
    // copy of their bytes that goes back without the last pixel's fourth byte. Channel by channel
    // is the same: adding with byte saturation never takes anything away.
    const long m = n - x;
    constexpr long kMax = kGroupsFree + kGroup;
    alignas(32) unsigned char samples[kMax * sizeof(T)];
    alignas(32) unsigned char pixels[kMax * Step + 8] = {};
    const size_t bytes = size_t(m - 1) * Step + 3;
    std::memcpy(pixels, dst + x * Step, bytes);
    for (size_t i = 0; i < count; ++i) {
        std::memset(samples, 0, sizeof samples);
        std::memcpy(samples, rows[i] + x * long(sizeof(T)), size_t(m) * sizeof(T));
        const unsigned char* tail = samples;
        for (long g = 0; g < m; g += kGroup)
            DrawGroup<T, Step>(channels + i, &tail, 1, g, pixels + g * Step);
    }
    std::memcpy(dst + x * Step, pixels, bytes);
}

} // namespace
#endif

namespace
{

// The levels of the single- and double-precision forms at value v, as the vector code computes
// them (the packs take levels below 0 to 0; no contraction into a fused multiply-add for the
// double form, whose product and sum are each rounded).
__attribute__((optimize("fp-contract=off"))) int LineLevel(const Channel& c, int32_t v)
{
    if (c.form == Form::Single) {
        const float x = std::min(std::fmaf(float(v - c.base), c.slope, c.offset), 255.0f);
        return x > -1.0f ? std::max(0, int(std::nearbyintf(x))) : 0;
    }
    const double product = double(v) * c.slopeDouble;
    const double x = std::min(product + c.offsetDouble, 255.0);
    return x > -1.0 ? std::max(0, int(std::nearbyint(x))) : 0;
}

template <class T> bool FormGivesRuns(const Channel& c, const Run* runs, size_t runCount)
{
    return std::all_of(runs, runs + runCount, [&](const Run& run) {
        return LineLevel(c, run.first) == run.level && LineLevel(c, run.last) == run.level;
    });
}

} // namespace

template <class T> bool Reproduces(Channel& c, const Run* runs, size_t runCount)
{
    // Both vector paths compute the levels alike.
    if (!Supported())
        return false;
    const Form line = c.form;
    if constexpr (sizeof(T) == 2) {
        c.form = Form::Integer;
        if (FindIntegerForm<T>(c, runs, runCount))
            return true;
    }
    c.form = line;
    if (c.form == Form::Single && FormGivesRuns<T>(c, runs, runCount))
        return true;
    c.form = Form::Double;
    return FormGivesRuns<T>(c, runs, runCount);
}

template <class T>
void AddRow(const Channel* const* channels, const unsigned char* const* rows, size_t count,
            unsigned char* dst, std::ptrdiff_t pixelStep, long n)
{
#ifdef TS_VECTOR_PATH
    if (WideSupported() && count > 0) {
        if (pixelStep == 3)
            return AddRowOf<T, 3>(channels, rows, count, dst, n);
        if (pixelStep == 4)
            return AddRowOf<T, 4>(channels, rows, count, dst, n);
    } else if (lw::Avx2Allowed() && count > 0) {
        if (pixelStep == 3)
            return AddRowAvx2<T, 3>(channels, rows, count, dst, n);
        if (pixelStep == 4)
            return AddRowAvx2<T, 4>(channels, rows, count, dst, n);
    }
#endif
    (void)channels, (void)rows, (void)count, (void)dst, (void)pixelStep, (void)n;
}

#define TS_VECTOR_TYPE(T)                                                                                    \
    template bool Reproduces<T>(Channel&, const Run*, size_t);                                               \
    template void AddRow<T>(const Channel* const*, const unsigned char* const*, size_t, unsigned char*,      \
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

int RenderVectorPathLevel()
{
    return int(tintset::vec::WideSupported() ? VectorLevel::Avx512
               : tintset::vec::Supported()   ? VectorLevel::Avx2
                                             : VectorLevel::Plain);
}

bool SetRenderVectorPath(bool allowed)
{
    return tintset::vec::g_allowed.exchange(allowed);
}

bool SetRenderAvx2Gathers(bool gathers)
{
    return tintset::vec::g_gathers.exchange(gathers);
}

RenderVectorCounts RenderVectorPathCounts()
{
    return {tintset::vec::g_drawn.load(),   tintset::vec::g_refused.load(), tintset::vec::g_precise.load(),
            tintset::vec::g_integer.load(), tintset::vec::g_ramps.load(),   tintset::vec::g_lookups.load()};
}

} // namespace lw
