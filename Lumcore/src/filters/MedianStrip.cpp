// The running median's vector strip (see MedianStrip.h). The member functions use AVX-512 and run
// only after MedianStripAvailable() said the processor has it.

#include "MedianStrip.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#define LW_MEDIAN_STRIP 1
#define LW_MEDIAN_STRIP_CODE                                                                                 \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,avx512dq,popcnt,bmi,sse4.1")))
#include <immintrin.h>
#endif

namespace lw::filters
{
namespace
{

std::atomic<bool> g_allowed{true};

bool Supported()
{
#ifdef LW_MEDIAN_STRIP
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2") &&
                            __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("popcnt") &&
                            __builtin_cpu_supports("bmi");
    return has;
#else
    return false;
#endif
}

constexpr int kSlots = 32;

} // namespace

bool MedianStripAvailable()
{
    return Supported() && g_allowed.load(std::memory_order_relaxed);
}

#ifdef LW_MEDIAN_STRIP
// The compiler's own intrinsics start some registers undefined on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace
{

using Interval = CMedianStrip::Interval;

// Samples that a step takes out and puts in without a branch.
constexpr int kFew = 3;

// A tagged strip keeps, for each held sample, its value above the interval's low end and its
// column: (value - low) << kTagBits | column % 32, which sorts as the values do. A step then takes
// the leaving column's samples out by their tag. It needs intervals narrower than kTaggedWidth.
constexpr int kTagBits = 5;
constexpr int kTagMask = (1 << kTagBits) - 1;
constexpr int kTaggedWidth = 1 << (16 - kTagBits);

// The keys of samples at offsets above from the interval's low end, in columns tagged tags.
LW_MEDIAN_STRIP_CODE inline __m512i Keys(__m512i above, __m512i tags)
{
    return _mm512_or_si512(_mm512_slli_epi16(above, kTagBits), tags);
}

// Samples an interval aims at when one is sought: room to grow to 32 on either side, and for
// narrow windows about 1.5 a column, so that a column rarely brings more than kFew.
constexpr int TargetFor(int kw)
{
    return std::min(24, (3 * kw + 1) / 2);
}

LW_MEDIAN_STRIP_CODE inline __mmask32 LowLanes(int n)
{
    return n >= 32 ? ~__mmask32(0) : static_cast<__mmask32>((1u << n) - 1);
}

// Lanes [from, to) of 32.
LW_MEDIAN_STRIP_CODE inline __mmask32 Lanes(int from, int to)
{
    return LowLanes(std::min(to, 32)) & ~LowLanes(std::min(from, 32));
}

LW_MEDIAN_STRIP_CODE inline __m512i Iota()
{
    return _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12,
                            11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
}

LW_MEDIAN_STRIP_CODE inline uint16_t Lane(__m512i v, int i)
{
    return static_cast<uint16_t>(
        _mm_cvtsi128_si32(_mm512_castsi512_si128(_mm512_permutexvar_epi16(_mm512_set1_epi16(i), v))));
}

// The bitonic network's steps for 32 lanes: blocks of k sorted alternately, partners j apart; the
// lanes that take the larger of a pair.
struct BitonicStep {
    int j;
    uint32_t larger;
};
constexpr std::array<BitonicStep, 15> BitonicSteps()
{
    std::array<BitonicStep, 15> steps{};
    int n = 0;
    for (int k = 2; k <= 32; k <<= 1)
        for (int j = k >> 1; j > 0; j >>= 1) {
            uint32_t m = 0;
            for (int l = 0; l < 32; ++l)
                if (((l & j) != 0) != ((l & k) != 0))
                    m |= 1u << l;
            steps[n++] = {j, m};
        }
    return steps;
}
constexpr std::array<BitonicStep, 15> kBitonic = BitonicSteps();

// The 32 lanes in rising order.
LW_MEDIAN_STRIP_CODE inline __m512i SortLanes(__m512i v)
{
    const __m512i iota = Iota();
#pragma GCC unroll 15
    for (const BitonicStep& step : kBitonic) {
        const __m512i p = _mm512_permutexvar_epi16(_mm512_xor_si512(iota, _mm512_set1_epi16(step.j)), v);
        v = _mm512_mask_blend_epi16(step.larger, _mm512_min_epu16(v, p), _mm512_max_epu16(v, p));
    }
    return v;
}

// The sorted lanes [0, n) without one copy of u (present); the freed lane all ones.
LW_MEDIAN_STRIP_CODE inline __m512i Remove(__m512i held, int n, uint16_t u)
{
    const __mmask32 same =
        _mm512_mask_cmpeq_epi16_mask(LowLanes(n), held, _mm512_set1_epi16(static_cast<short>(u)));
    const int p = __builtin_ctz(same);
    const __m512i down = _mm512_permutex2var_epi16(held, _mm512_add_epi16(Iota(), _mm512_set1_epi16(1)),
                                                   _mm512_set1_epi16(-1));
    return _mm512_mask_mov_epi16(held, ~LowLanes(p), down);
}

// The sorted lanes [0, n), n below 32, with u put in its place.
LW_MEDIAN_STRIP_CODE inline __m512i Insert(__m512i held, int n, uint16_t u)
{
    const __m512i value = _mm512_set1_epi16(static_cast<short>(u));
    const int p = __builtin_popcount(_mm512_mask_cmplt_epu16_mask(LowLanes(n), held, value));
    const __m512i up = _mm512_permutexvar_epi16(_mm512_sub_epi16(Iota(), _mm512_set1_epi16(1)), held);
    held = _mm512_mask_mov_epi16(held, ~LowLanes(p + 1), up);
    return _mm512_mask_mov_epi16(held, static_cast<__mmask32>(1u << p), value);
}

// The samples of the window's kw columns (32 slots each) below low and within [low, high], and the
// first 32 of the latter in held's lanes (the others all ones).
struct Survey {
    int below = 0, inside = 0;
    __m512i held;
};
// Lanes [0, na) of a, then b's.
LW_MEDIAN_STRIP_CODE inline __m512i Join(__m512i a, int na, __m512i b)
{
    const __m512i iota = Iota();
    const __m512i from = _mm512_mask_blend_epi16(
        LowLanes(na), _mm512_add_epi16(iota, _mm512_set1_epi16(static_cast<short>(32 - std::min(na, 32)))),
        iota);
    return _mm512_permutex2var_epi16(a, from, b);
}

// Tagged: the held samples as keys, the window's first column tagged first.
template <bool Tagged>
LW_MEDIAN_STRIP_CODE inline Survey Count(const uint16_t* ring, int kw, __mmask32 slots, int low, int high,
                                         int first)
{
    const __m512i l = _mm512_set1_epi16(static_cast<short>(low));
    const __m512i w = _mm512_set1_epi16(static_cast<short>(high - low));
    // Four columns at a time, each into its own buffer: four short chains of stores instead of one
    // long one. A buffer takes 32 samples at most; the counts go on past that.
    alignas(64) uint16_t found[4][64];
    int inside[4] = {0, 0, 0, 0};
    __m512i below = _mm512_setzero_si512();
    for (int j = 0; j < kw; j += 4) {
#pragma GCC unroll 4
        for (int t = 0; t < 4; ++t) {
            const __mmask32 on = j + t < kw ? slots : 0;
            const __m512i r = _mm512_maskz_loadu_epi16(on, ring + (j + t) * 32);
            const __m512i above = _mm512_sub_epi16(r, l);
            const __mmask32 in = _mm512_mask_cmple_epu16_mask(on, above, w);
            below = _mm512_mask_sub_epi16(below, _mm512_mask_cmplt_epu16_mask(on, r, l), below,
                                          _mm512_set1_epi16(-1));
            const __m512i keys =
                Tagged ? Keys(above, _mm512_set1_epi16(static_cast<short>((first + j + t) & kTagMask))) : r;
            _mm512_mask_compressstoreu_epi16(found[t] + std::min(inside[t], 32), in, keys);
            inside[t] += __builtin_popcount(in);
        }
    }
    Survey s;
    // At most 32 x 32 samples: the lanes' sums fit 16 bits.
    const __m256i b2 = _mm256_add_epi16(_mm512_castsi512_si256(below), _mm512_extracti64x4_epi64(below, 1));
    __m128i b1 = _mm_add_epi16(_mm256_castsi256_si128(b2), _mm256_extracti128_si256(b2, 1));
    b1 = _mm_add_epi16(b1, _mm_unpackhi_epi64(b1, b1));
    b1 = _mm_add_epi16(b1, _mm_srli_epi64(b1, 32));
    b1 = _mm_add_epi16(b1, _mm_srli_epi32(b1, 16));
    s.below = _mm_cvtsi128_si32(b1) & 0xFFFF;
    s.inside = inside[0] + inside[1] + inside[2] + inside[3];
    __m512i held[4];
    for (int t = 0; t < 4; ++t)
        held[t] = _mm512_mask_loadu_epi16(_mm512_set1_epi16(-1), LowLanes(inside[t]), found[t]);
    s.held =
        Join(Join(held[0], inside[0], held[1]), inside[0] + inside[1], Join(held[2], inside[2], held[3]));
    s.held = _mm512_mask_mov_epi16(_mm512_set1_epi16(-1), LowLanes(s.inside), s.held);
    return s;
}

// A stretch's state between pixels: its interval and, sorted, the samples inside it (when the
// interval is wider than one value).
struct Stretch {
    Interval v;
    __m512i held;
};

// Tagged: the stretches hold keys (see kTagBits); otherwise the samples themselves.
template <bool Tagged> class Walker
{
  public:
    LW_MEDIAN_STRIP_CODE Walker(const uint16_t* ring, int kw, int kh)
        : m_ring(ring), m_kw(kw), m_k((kw * kh - 1) / 2), m_target(TargetFor(kw)), m_slots(LowLanes(kh))
    {
    }

    // An interval holding window i's middle, [low, high] tried first.
    LW_MEDIAN_STRIP_CODE void Seek(Stretch& s, int i, int low, int high) const
    {
        // Where the middle is known to lie.
        int least = 0, most = 0xFFFF;
        const uint16_t* ring = m_ring + static_cast<size_t>(i) * 32;
        int span = std::min(s.v.span, kMaxWidth);
        bool missed = false;
        for (;;) {
            low = std::clamp(low, least, most);
            high = std::clamp(high, low, std::min(most, low + kMaxWidth - 1));
            const Survey c = Count<Tagged>(ring, m_kw, m_slots, low, high, i);
            if (c.below > m_k || c.below + c.inside <= m_k) {
                // Outside: the next trial lies where the missing ranks are expected, twice as wide
                // after each further miss, so the search ends after a few trials whatever the data.
                if (missed)
                    span = std::min(2 * span, kMaxWidth);
                missed = true;
                int centre;
                if (c.below > m_k) {
                    most = low - 1;
                    centre =
                        low - 1 - static_cast<int>(static_cast<int64_t>(c.below - m_k - 1) * span / m_target);
                } else {
                    least = high + 1;
                    centre =
                        high + 1 +
                        static_cast<int>(static_cast<int64_t>(m_k - c.below - c.inside) * span / m_target);
                }
                low = centre - span / 2;
                high = low + span - 1;
                continue;
            }
            if (c.inside <= 32 || low == high) {
                s.v.low = low;
                s.v.high = high;
                s.v.below = c.below;
                s.v.count = c.inside;
                if (c.inside >= 4 && low < high)
                    s.v.span = std::clamp(
                        static_cast<int>(static_cast<int64_t>(high - low + 1) * m_target / c.inside), 1,
                        kMaxWidth);
                s.held = low == high ? c.held : SortLanes(c.held);
                return;
            }
            // Inside but too many: a narrower trial around where the rank falls in it.
            least = low;
            most = high;
            const int64_t width = high - low + 1;
            span = static_cast<int>(std::max<int64_t>(1, std::min(width / 2, width * m_target / c.inside)));
            const int centre = low + static_cast<int>((2 * static_cast<int64_t>(m_k - c.below) + 1) * width /
                                                      (2 * static_cast<int64_t>(c.inside)));
            low = centre - span / 2;
            high = low + span - 1;
            missed = false;
        }
    }

    // Window i - 1 to window i: column i - 1 leaves, column i + kw - 1 enters.
    [[gnu::always_inline]] LW_MEDIAN_STRIP_CODE void Step(Stretch& s, int i) const
    {
        const uint16_t* gone = m_ring + static_cast<size_t>(i - 1) * 32;
        const uint16_t* come = m_ring + static_cast<size_t>(i + m_kw - 1) * 32;
        if constexpr (Tagged) {
            Interval& v = s.v;
            Sides d;
            if (!Compare(s, gone, come, m_slots, d))
                return;
            // The leaving column's samples go out by their tag, however many.
            const __mmask32 out = _mm512_mask_cmpeq_epi16_mask(
                LowLanes(v.count), _mm512_and_si512(s.held, _mm512_set1_epi16(kTagMask)),
                _mm512_set1_epi16(static_cast<short>((i - 1) & kTagMask)));
            s.held = _mm512_mask_compress_epi16(_mm512_set1_epi16(-1), ~out, s.held);
            v.count -= __builtin_popcount(out);
            const int tag = (i + m_kw - 1) & kTagMask;
            Put(s, Keys(d.cAbove, _mm512_set1_epi16(static_cast<short>(tag))), come, d.in,
                [&](int) { return tag; });
        } else
            Move(s, gone, come, m_slots, 0);
    }

    // Window i of the row above to window i of this row: the row that left the window, values
    // left[i .. i + kw), gives way to the row that came, come[i .. i + kw).
    LW_MEDIAN_STRIP_CODE void StepDown(Stretch& s, const uint16_t* left, const uint16_t* come, int i) const
    {
        Move(s, left + i, come + i, LowLanes(m_kw), i);
    }

    // Whether the stretch's interval holds its window's middle.
    LW_MEDIAN_STRIP_CODE bool Holds(const Stretch& s) const
    {
        const int r = m_k - s.v.below;
        return r >= 0 && r < s.v.count;
    }

    // A new interval for window i when the stretch's no longer holds the middle.
    LW_MEDIAN_STRIP_CODE void Reseek(Stretch& s, int i) const
    {
        // The new interval is centred where the middle is expected, across the old one's end: one
        // beyond that end would have the middle at its edge, soon to leave again.
        const Interval& v = s.v;
        const int r = m_k - v.below, span = v.span;
        const int centre =
            r < 0 ? v.low - 1 - static_cast<int>(static_cast<int64_t>(-r - 1) * span / m_target)
                  : v.high + 1 + static_cast<int>(static_cast<int64_t>(r - v.count) * span / m_target);
        Seek(s, i, centre - span / 2, centre - span / 2 + span - 1);
    }

    LW_MEDIAN_STRIP_CODE uint16_t Middle(const Stretch& s) const
    {
        const int r = m_k - s.v.below;
        if (s.v.low == s.v.high)
            return static_cast<uint16_t>(s.v.low);
        if constexpr (Tagged)
            return static_cast<uint16_t>(s.v.low + (Lane(s.held, r) >> kTagBits));
        else
            return Lane(s.held, r);
    }

  private:
    // Intervals a key can hold.
    static constexpr int kMaxWidth = Tagged ? kTaggedWidth : 0x10000;

    // The value sample u has in the stretch's lanes, or its key with the tag.
    LW_MEDIAN_STRIP_CODE static uint16_t KeyOf(const Interval& v, uint16_t u, int tag)
    {
        return Tagged ? static_cast<uint16_t>(((u - v.low) << kTagBits) | tag) : u;
    }

    // A move's leaving samples g and coming samples c, their offsets from the interval's low end,
    // and the lanes of each inside the interval.
    struct Sides {
        __m512i g, c, gAbove, cAbove;
        __mmask32 out, in;
    };

    // Compares the lanes of gone and come with the stretch's interval and brings its count below up
    // to date; false where the interval is one value, whose count is then up to date too.
    [[gnu::always_inline]] LW_MEDIAN_STRIP_CODE static bool
    Compare(Stretch& s, const uint16_t* gone, const uint16_t* come, __mmask32 lanes, Sides& d)
    {
        Interval& v = s.v;
        d.g = _mm512_loadu_si512(gone);
        d.c = _mm512_loadu_si512(come);
        const __m512i l = _mm512_set1_epi16(static_cast<short>(v.low));
        const __m512i w = _mm512_set1_epi16(static_cast<short>(v.high - v.low));
        v.below += __builtin_popcount(_mm512_mask_cmplt_epu16_mask(lanes, d.c, l)) -
                   __builtin_popcount(_mm512_mask_cmplt_epu16_mask(lanes, d.g, l));
        d.gAbove = _mm512_sub_epi16(d.g, l);
        d.cAbove = _mm512_sub_epi16(d.c, l);
        d.out = _mm512_mask_cmple_epu16_mask(lanes, d.gAbove, w);
        d.in = _mm512_mask_cmple_epu16_mask(lanes, d.cAbove, w);
        if (v.low == v.high) {
            v.count += __builtin_popcount(d.in) - __builtin_popcount(d.out);
            return false;
        }
        return true;
    }

    // The samples in the lanes of gone leave the window, those of come enter it; lane j's samples
    // are column first + j's (tagged strips).
    [[gnu::always_inline]] LW_MEDIAN_STRIP_CODE void
    Move(Stretch& s, const uint16_t* gone, const uint16_t* come, __mmask32 lanes, int first) const
    {
        Interval& v = s.v;
        Sides d;
        if (!Compare(s, gone, come, lanes, d))
            return;
        __mmask32 out = d.out;
        const __m512i tags =
            _mm512_and_si512(_mm512_add_epi16(Iota(), _mm512_set1_epi16(static_cast<short>(first))),
                             _mm512_set1_epi16(kTagMask));
        const __m512i gKeys = Tagged ? Keys(d.gAbove, tags) : d.g;
        const __m512i cKeys = Tagged ? Keys(d.cAbove, tags) : d.c;
        const int leaving = __builtin_popcount(out);
        if (leaving <= kFew) [[likely]] {
            // A few samples leave without a branch: a leaving value u goes out by the lanes from
            // its first copy on taking their next lane's value.
            const __m512i ones = _mm512_set1_epi16(-1), iota = Iota();
            const __m512i next = _mm512_add_epi16(iota, _mm512_set1_epi16(1));
            const __m512i leave = _mm512_mask_compress_epi16(ones, out, gKeys);
            __m512i h = s.held;
#pragma GCC unroll 4
            for (int t = 0; t < kFew; ++t) {
                const __m512i u = _mm512_permutexvar_epi16(_mm512_set1_epi16(static_cast<short>(t)), leave);
                const __mmask32 stay = _mm512_cmplt_epu16_mask(h, u) | (t < leaving ? 0u : ~0u);
                h = _mm512_mask_mov_epi16(_mm512_permutex2var_epi16(h, next, ones), stay, h);
            }
            s.held = h;
            v.count -= leaving;
        } else {
            alignas(64) uint16_t keys[32];
            _mm512_store_si512(keys, gKeys);
            while (out) {
                s.held = Remove(s.held, v.count--, keys[__builtin_ctz(out)]);
                out &= out - 1;
            }
        }
        Put(s, cKeys, come, d.in, [&](int j) { return (first + j) & kTagMask; });
    }

    // The samples in the lanes in of come enter the window, keys their keys (or values); tagOf(j):
    // the tag of lane j.
    template <class TagOf>
    [[gnu::always_inline]] LW_MEDIAN_STRIP_CODE void Put(Stretch& s, __m512i keys, const uint16_t* come,
                                                         __mmask32 in, TagOf tagOf) const
    {
        Interval& v = s.v;
        const int coming = __builtin_popcount(in);
        if (coming <= kFew && v.count + coming <= 32) [[likely]] {
            // A coming value x goes in by each lane p taking the larger of lane p - 1 and the
            // smaller of x and lane p. Missing coming values are all ones, which changes nothing.
            const __m512i before = _mm512_sub_epi16(Iota(), _mm512_set1_epi16(1));
            const __m512i enter = _mm512_mask_compress_epi16(_mm512_set1_epi16(-1), in, keys);
            __m512i h = s.held;
#pragma GCC unroll 4
            for (int t = 0; t < kFew; ++t) {
                const __m512i x = _mm512_permutexvar_epi16(_mm512_set1_epi16(static_cast<short>(t)), enter);
                h = _mm512_max_epu16(_mm512_maskz_permutexvar_epi16(~__mmask32(1), before, h),
                                     _mm512_min_epu16(x, h));
            }
            s.held = h;
            v.count += coming;
            return;
        }
        while (in) {
            const int j = __builtin_ctz(in);
            const uint16_t u = come[j];
            in &= in - 1;
            if (v.count == 32 && v.low < v.high)
                Narrow(s);
            if (u < v.low)
                ++v.below;
            else if (u <= v.high) {
                if (v.low < v.high)
                    s.held = Insert(s.held, v.count, KeyOf(v, u, tagOf(j)));
                ++v.count;
            }
        }
    }

    // A full interval gives up the values at the end away from the middle's rank (all copies of the
    // value), or becomes one value when it holds only one.
    LW_MEDIAN_STRIP_CODE void Narrow(Stretch& s) const
    {
        Interval& v = s.v;
        const int n = v.count;
        const int shift = Tagged ? kTagBits : 0;
        const int first = Lane(s.held, 0) >> shift, last = Lane(s.held, n - 1) >> shift;
        const int low = Tagged ? v.low : 0;
        if (first == last) {
            v.low = v.high = low + first;
            return;
        }
        if (m_k - v.below >= n / 2) {
            // Keys of values above first; tagged keys then count from the new low end.
            const __m512i past = _mm512_set1_epi16(static_cast<short>((first + 1) << shift));
            const int copies = __builtin_popcount(_mm512_mask_cmplt_epu16_mask(LowLanes(n), s.held, past));
            s.held = _mm512_permutex2var_epi16(
                s.held, _mm512_add_epi16(Iota(), _mm512_set1_epi16(static_cast<short>(copies))),
                _mm512_set1_epi16(-1));
            v.count -= copies;
            v.below += copies;
            v.low = low + first + 1;
            if (Tagged)
                s.held = _mm512_mask_sub_epi16(s.held, LowLanes(v.count), s.held, past);
        } else {
            const int copies = __builtin_popcount(_mm512_mask_cmpge_epu16_mask(
                LowLanes(n), s.held, _mm512_set1_epi16(static_cast<short>(last << shift))));
            v.count -= copies;
            s.held = _mm512_mask_mov_epi16(s.held, ~LowLanes(v.count), _mm512_set1_epi16(-1));
            v.high = low + last - 1;
        }
    }

    const uint16_t* m_ring;
    int m_kw, m_k, m_target;
    __mmask32 m_slots;
};

} // namespace

LW_MEDIAN_STRIP_CODE void CMedianStrip::Start(int kw, int kh, int cols, int range)
{
    m_kw = kw;
    m_kh = kh;
    m_cols = cols;
    // Tagged where an interval of about the target's samples, on values spread evenly over the
    // range, leaves room in a key's width.
    const int64_t area = static_cast<int64_t>(kw) * kh;
    m_tagged = kw < 32 && 8 * (static_cast<int64_t>(range) + 1) * TargetFor(kw) <= 7 * kTaggedWidth * area;
    m_filled = m_oldest = 0;
    m_ring.assign(static_cast<size_t>(cols) * kSlots, 0);
    // Room for a full register's load from the last window on.
    m_row.assign(static_cast<size_t>(cols) + kSlots, 0);
    m_left.assign(static_cast<size_t>(cols) + kSlots, 0);
    const size_t n = static_cast<size_t>(cols - kw + 1);
    m_above.assign(n, Interval{});
    m_aboveHeld.assign(n * kSlots, 0);
    m_haveAbove = false;
    for (Interval& s : m_starts)
        s = Interval{};
}

LW_MEDIAN_STRIP_CODE void CMedianStrip::Add()
{
    const int slot = m_filled++;
    for (int j = 0; j < m_cols; ++j)
        m_ring[static_cast<size_t>(j) * kSlots + slot] = m_row[j];
}

LW_MEDIAN_STRIP_CODE void CMedianStrip::Slide()
{
    const int slot = m_oldest;
    m_oldest = m_oldest + 1 == m_kh ? 0 : m_oldest + 1;
    for (int j = 0; j < m_cols; ++j) {
        uint16_t& sample = m_ring[static_cast<size_t>(j) * kSlots + slot];
        m_left[j] = sample;
        sample = m_row[j];
    }
}

// Small windows lose their interval seldom and find a new one cheaply: keeping every pixel's
// interval for the next row costs them more than it saves.
constexpr int kAboveArea = 100;

template <bool Tagged> LW_MEDIAN_STRIP_CODE void CMedianStrip::Walk(uint16_t* out)
{
    const int n = m_cols - m_kw + 1;
    const Walker<Tagged> walk(m_ring.data(), m_kw, m_kh);
    // When a stretch's interval loses the middle, the interval the row above had at that pixel,
    // moved down a row, mostly holds it: far cheaper than a search.
    const bool keepAbove = m_kw * m_kh >= kAboveArea, above = keepAbove && m_haveAbove;
    auto fromAbove = [&](Stretch& s, int i) LW_MEDIAN_STRIP_CODE {
        if (!above)
            return false;
        Stretch a;
        a.v = m_above[static_cast<size_t>(i)];
        a.held = _mm512_loadu_si512(m_aboveHeld.data() + static_cast<size_t>(i) * kSlots);
        walk.StepDown(a, m_left.data(), m_row.data(), i);
        if (!walk.Holds(a))
            return false;
        s = a;
        return true;
    };
    auto keep = [&](const Stretch& s, int i) LW_MEDIAN_STRIP_CODE {
        if (keepAbove) {
            m_above[static_cast<size_t>(i)] = s.v;
            _mm512_storeu_si512(m_aboveHeld.data() + static_cast<size_t>(i) * kSlots, s.held);
        }
        out[i] = walk.Middle(s);
    };
    // A stretch's steps form one chain of dependent work; a few stretches of the row side by side
    // keep several chains in flight.
    const int stretches = n >= 4 * kStretches ? kStretches : 1;
    int from[kStretches + 1];
    for (int t = 0; t <= stretches; ++t)
        from[t] = n * t / stretches;
    Stretch s[kStretches];
    for (int t = 0; t < stretches; ++t) {
        if (!fromAbove(s[t], from[t])) {
            s[t].v = m_starts[t];
            walk.Seek(s[t], from[t], m_starts[t].low, m_starts[t].high);
        }
        m_starts[t] = s[t].v;
        keep(s[t], from[t]);
    }
    int longest = 0;
    for (int t = 0; t < stretches; ++t)
        longest = std::max(longest, from[t + 1] - from[t]);
    for (int d = 1; d < longest; ++d) {
#pragma GCC unroll 4
        for (int t = 0; t < kStretches; ++t)
            if (t < stretches && from[t] + d < from[t + 1]) {
                const int i = from[t] + d;
                walk.Step(s[t], i);
                if (!walk.Holds(s[t]) && !fromAbove(s[t], i))
                    walk.Reseek(s[t], i);
                keep(s[t], i);
            }
    }
    m_haveAbove = true;
}

LW_MEDIAN_STRIP_CODE void CMedianStrip::Middles(uint16_t* out)
{
    if (m_tagged)
        Walk<true>(out);
    else
        Walk<false>(out);
}

#pragma GCC diagnostic pop
#else
void CMedianStrip::Start(int, int, int, int)
{
}
void CMedianStrip::Add()
{
}
void CMedianStrip::Slide()
{
}
void CMedianStrip::Middles(uint16_t*)
{
}
#endif

} // namespace lw::filters

namespace lw
{

bool SetMedianVectorPath(bool allowed)
{
    return filters::g_allowed.exchange(allowed);
}

bool MedianVectorPathSupported()
{
    return filters::Supported();
}

} // namespace lw
