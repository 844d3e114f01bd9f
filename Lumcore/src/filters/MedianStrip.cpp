// The running median's vector strip (see MedianStrip.h). The member functions use AVX-512 and run
// only after MedianStripAvailable() said the processor has it.

#include "MedianStrip.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#define LW_MEDIAN_STRIP 1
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
                            __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("popcnt");
    return has;
#else
    return false;
#endif
}

constexpr int kBins = 256;
constexpr int kSlots = 32;
constexpr int kStretches = CMedianStrip::kStretches;

} // namespace

bool MedianStripAvailable()
{
    return Supported() && g_allowed.load(std::memory_order_relaxed);
}

#ifdef LW_MEDIAN_STRIP
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi2,avx512dq,popcnt,sse4.1")
// The compiler's own intrinsics start some registers undefined on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace
{

inline __mmask32 LowLanes(int n)
{
    return n >= 32 ? ~__mmask32(0) : static_cast<__mmask32>((1u << n) - 1);
}

// The sum of the bytes of p under the mask.
inline int ByteSum(const uint8_t* p, __mmask32 lanes)
{
    const __m256i s = _mm256_sad_epu8(_mm256_maskz_loadu_epi8(lanes, p), _mm256_setzero_si256());
    __m128i t = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
    t = _mm_add_epi64(t, _mm_unpackhi_epi64(t, t));
    return _mm_cvtsi128_si32(t);
}

// Lanes [from, to) of 32.
inline __mmask32 Lanes(int from, int to)
{
    return LowLanes(std::min(to, 32)) & ~LowLanes(std::min(from, 32));
}

// The byte sums of rows 0 to 7 (stride bytes apart) of the 32 bytes at q under keep (both halves
// alike), in the quadwords, in the order 0, 2, 1, 3, 4, 6, 5, 7.
inline __m512i EightSums(const uint8_t* q, size_t stride, __m512i keep)
{
    __m512i s[4];
    for (int r = 0; r < 4; ++r) {
        const uint8_t* p = q + 2 * r * stride;
        const __m512i v = _mm512_inserti64x4(
            _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + stride)), 1);
        s[r] = _mm512_sad_epu8(_mm512_and_si512(v, keep), _mm512_setzero_si512());
    }
    // Per 128-bit lane: (row 2r, row 2r + 2) halves of the quarter sums.
    __m512i a = _mm512_add_epi64(_mm512_unpacklo_epi64(s[0], s[1]), _mm512_unpackhi_epi64(s[0], s[1]));
    __m512i b = _mm512_add_epi64(_mm512_unpacklo_epi64(s[2], s[3]), _mm512_unpackhi_epi64(s[2], s[3]));
    a = _mm512_add_epi64(a, _mm512_shuffle_i64x2(a, a, _MM_SHUFFLE(2, 3, 0, 1)));
    b = _mm512_add_epi64(b, _mm512_shuffle_i64x2(b, b, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm512_shuffle_i64x2(a, b, _MM_SHUFFLE(2, 0, 2, 0));
}

// The value of the given rank among n values: up to 32 in the lanes of held (the others all ones)
// without a branch on the values: each value's count of values at or below it, and the least
// value whose count passes the rank; more from f.
inline uint16_t Ranked(__m512i held, uint16_t* f, int n, int rank)
{
    if (n > 32) {
        std::nth_element(f, f + rank, f + n);
        return f[rank];
    }
    const __mmask32 lanes = LowLanes(n);
    const __m512i one = _mm512_set1_epi16(1);
    __m512i atOrBelow = _mm512_setzero_si512();
    auto count = [&](int t) {
        const __m512i v = _mm512_permutexvar_epi16(_mm512_set1_epi16(static_cast<short>(t)), held);
        const __mmask32 on = t < n ? ~__mmask32(0) : 0;
        atOrBelow =
            _mm512_mask_add_epi16(atOrBelow, _mm512_mask_cmpge_epu16_mask(on, held, v), atOrBelow, one);
    };
    if (n <= 8) {
#pragma GCC unroll 8
        for (int t = 0; t < 8; ++t)
            count(t);
    } else {
        for (int t = 0; t < n; ++t)
            count(t);
    }
    const __mmask32 past =
        _mm512_mask_cmpgt_epu16_mask(lanes, atOrBelow, _mm512_set1_epi16(static_cast<short>(rank)));
    const __m512i m = _mm512_mask_mov_epi16(_mm512_set1_epi16(-1), past, held);
    const __m256i m2 = _mm256_min_epu16(_mm512_castsi512_si256(m), _mm512_extracti64x4_epi64(m, 1));
    const __m128i m1 = _mm_min_epu16(_mm256_castsi256_si128(m2), _mm256_extracti128_si256(m2, 1));
    return static_cast<uint16_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(m1)));
}

} // namespace

void CMedianStrip::Start(int kw, int kh, int cols, int shift)
{
    m_kw = kw;
    m_kh = kh;
    m_cols = cols;
    m_shift = shift;
    m_stride = (cols + 63) / 64 * 64;
    m_filled = m_oldest = 0;
    // Eight rows are read 32 bytes at a time past a row's end: a little more at the end.
    m_below.assign(static_cast<size_t>(kBins + 1) * m_stride + 64, 0);
    m_ring.assign(static_cast<size_t>(cols) * kSlots, 0);
    m_newBins.assign(m_stride, 0);
    m_oldBins.assign(m_stride, 0);
    m_row.assign(m_stride, 0);
    m_found.resize(static_cast<size_t>(kw) * kh + kSlots);
}

void CMedianStrip::Add()
{
    const int slot = m_filled++;
    for (int j = 0; j < m_cols; ++j) {
        const uint16_t v = m_row[j];
        m_ring[static_cast<size_t>(j) * kSlots + slot] = v;
        m_newBins[j] = static_cast<uint8_t>(v >> m_shift);
        // Bin 255 is below no stored row: nothing leaves.
        m_oldBins[j] = 255;
    }
    Update(false);
}

void CMedianStrip::Slide()
{
    const int slot = m_oldest;
    m_oldest = m_oldest + 1 == m_kh ? 0 : m_oldest + 1;
    for (int j = 0; j < m_cols; ++j) {
        uint16_t& r = m_ring[static_cast<size_t>(j) * kSlots + slot];
        m_oldBins[j] = static_cast<uint8_t>(r >> m_shift);
        r = m_row[j];
        m_newBins[j] = static_cast<uint8_t>(r >> m_shift);
    }
    Update(true);
}

// Row b (1 to 255) gains the columns whose new sample lies below b and loses those whose old one
// did; row 256 counts every sample, row 0 none.
void CMedianStrip::Update(bool slide)
{
    const __m512i one = _mm512_set1_epi8(1);
    for (int x = 0; x < m_stride; x += 64) {
        const __m512i nb = _mm512_loadu_si512(m_newBins.data() + x);
        const __m512i ob = _mm512_loadu_si512(m_oldBins.data() + x);
        if (slide && _mm512_cmpneq_epi8_mask(nb, ob) == 0)
            continue;
        uint8_t* p = m_below.data() + m_stride + x;
        __m512i b = one;
        for (int bin = 1; bin < kBins; ++bin, p += m_stride) {
            __m512i v = _mm512_loadu_si512(p);
            v = _mm512_mask_add_epi8(v, _mm512_cmplt_epu8_mask(nb, b), v, one);
            v = _mm512_mask_sub_epi8(v, _mm512_cmplt_epu8_mask(ob, b), v, one);
            _mm512_storeu_si512(p, v);
            b = _mm512_add_epi8(b, one);
        }
        if (!slide) {
            __m512i v = _mm512_loadu_si512(p);
            _mm512_storeu_si512(p, _mm512_add_epi8(v, one));
        }
    }
}

void CMedianStrip::Middles(uint16_t* out)
{
    const int n = m_cols - m_kw + 1;
    const int k = (m_kw * m_kh - 1) / 2;
    const __mmask32 window = LowLanes(m_kw), slots = LowLanes(m_kh);
    const __m128i shift = _mm_cvtsi32_si128(m_shift);
    const size_t stride = static_cast<size_t>(m_stride);
    const uint8_t* const below = m_below.data();
    uint16_t* const found = m_found.data();
    const __m512i iota = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                          14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i keep =
        _mm512_movm_epi8(static_cast<__mmask64>(window) | static_cast<__mmask64>(window) << 32);
    const __m512i middle = _mm512_set1_epi64(k);
    auto one = [&](int i, int& c) {
        // The middle's bin c: the count below c at most k, the count below c + 1 above it.
        const uint8_t* q = below + i;
        // Eight bins' counts at once from a little below the last middle's bin; the counts rise
        // with the bin, so the bins at most k tell c unless it lies outside the eight.
        int base = std::clamp(c - 3, 0, kBins - 7);
        __m512i sums;
        __mmask8 atMost;
        for (;;) {
            sums = EightSums(q + base * stride, stride, keep);
            atMost = _mm512_cmple_epu64_mask(sums, middle);
            const int bins = __builtin_popcount(atMost);
            if (bins == 0)
                base = std::max(base - 7, 0);
            else if (bins == 8)
                base = std::min(base + 7, kBins - 7);
            else {
                c = base + bins - 1;
                break;
            }
        }
        const int lo = static_cast<int>(_mm512_mask_reduce_max_epu64(atMost, sums));
        const int hi = static_cast<int>(_mm512_mask_reduce_min_epu64(static_cast<__mmask8>(~atMost), sums));
        if (m_shift == 0) {
            out[i] = static_cast<uint16_t>(c);
            return;
        }
        // The columns with samples in bin c, and those samples.
        __mmask32 columns =
            _mm256_mask_cmpneq_epi8_mask(window, _mm256_maskz_loadu_epi8(window, q + c * stride),
                                         _mm256_maskz_loadu_epi8(window, q + (c + 1) * stride));
        const __m512i bin = _mm512_set1_epi16(static_cast<short>(c));
        const uint16_t* ring = m_ring.data() + static_cast<size_t>(i) * kSlots;
        // The first 32 of them in lanes (a compress into a register: a compressing store is slow on
        // some cores), all of them in found.
        __m512i held = _mm512_set1_epi16(-1);
        int count = 0;
        while (columns) {
            const int j = __builtin_ctz(columns);
            columns &= columns - 1;
            const __m512i r = _mm512_loadu_si512(ring + j * kSlots);
            const __mmask32 in = _mm512_mask_cmpeq_epi16_mask(slots, _mm512_srl_epi16(r, shift), bin);
            const __m512i packed = _mm512_maskz_compress_epi16(in, r);
            const int m = __builtin_popcount(in);
            held = _mm512_mask_permutexvar_epi16(
                held, Lanes(count, count + m),
                _mm512_sub_epi16(iota, _mm512_set1_epi16(static_cast<short>(count))), packed);
            _mm512_storeu_si512(found + count, packed);
            count += m;
        }
        out[i] = Ranked(held, found, std::min(count, hi - lo), k - lo);
    };
    // Each pixel's bin is searched from its left neighbour's: a chain of dependent loads. Four
    // stretches of the row side by side keep four chains in flight; each starts from the bin the
    // row above had there.
    const int stretches = n >= 4 * kStretches ? kStretches : 1;
    int from[kStretches + 1];
    for (int t = 0; t <= stretches; ++t)
        from[t] = n * t / stretches;
    int bins[kStretches];
    for (int t = 0; t < stretches; ++t)
        bins[t] = m_bins[t];
    const int longest = from[1] - from[0] + 1;
    for (int d = 0; d < longest; ++d) {
#pragma GCC unroll 4
        for (int t = 0; t < kStretches; ++t)
            if (t < stretches && from[t] + d < from[t + 1]) {
                one(from[t] + d, bins[t]);
                if (d == 0)
                    m_bins[t] = bins[t];
            }
    }
}

#pragma GCC diagnostic pop
#pragma GCC pop_options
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
