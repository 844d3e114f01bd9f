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
                            __builtin_cpu_supports("popcnt");
    return has;
#else
    return false;
#endif
}

constexpr int kBins = 256;
constexpr int kSlots = 32;

} // namespace

bool MedianStripAvailable()
{
    return Supported() && g_allowed.load(std::memory_order_relaxed);
}

#ifdef LW_MEDIAN_STRIP
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi2,popcnt")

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

// The value of the given rank among the n values at f.
inline uint16_t Ranked(uint16_t* f, int n, int rank)
{
    if (n == 1)
        return f[0];
    if (n > 32) {
        std::nth_element(f, f + rank, f + n);
        return f[rank];
    }
    const __mmask32 lanes = LowLanes(n);
    const __m512i all = _mm512_maskz_loadu_epi16(lanes, f);
    for (int t = 0; t < n; ++t) {
        const __m512i v = _mm512_set1_epi16(static_cast<short>(f[t]));
        if (__builtin_popcount(_mm512_mask_cmplt_epu16_mask(lanes, all, v)) > rank)
            continue;
        if (__builtin_popcount(_mm512_mask_cmple_epu16_mask(lanes, all, v)) > rank)
            return f[t];
    }
    return f[n - 1];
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
    m_below.assign(static_cast<size_t>(kBins + 1) * m_stride, 0);
    m_ring.assign(static_cast<size_t>(cols) * kSlots, 0);
    m_newBins.assign(m_stride, 0);
    m_oldBins.assign(m_stride, 0);
    m_row.assign(m_stride, 0);
    m_found.resize(static_cast<size_t>(kw) * kh);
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
    int c = m_bin;
    for (int i = 0; i < n; ++i) {
        // The middle's bin c: the count below c at most k, the count below c + 1 above it.
        const uint8_t* q = below + i;
        int lo = ByteSum(q + c * stride, window), hi = ByteSum(q + (c + 1) * stride, window);
        while (lo > k) {
            --c;
            hi = lo;
            lo = ByteSum(q + c * stride, window);
        }
        while (hi <= k) {
            ++c;
            lo = hi;
            hi = ByteSum(q + (c + 1) * stride, window);
        }
        if (i == 0)
            m_bin = c;
        if (m_shift == 0) {
            out[i] = static_cast<uint16_t>(c);
            continue;
        }
        // The columns with samples in bin c, and those samples.
        __mmask32 columns =
            _mm256_mask_cmpneq_epi8_mask(window, _mm256_maskz_loadu_epi8(window, q + c * stride),
                                         _mm256_maskz_loadu_epi8(window, q + (c + 1) * stride));
        const __m512i bin = _mm512_set1_epi16(static_cast<short>(c));
        const uint16_t* ring = m_ring.data() + static_cast<size_t>(i) * kSlots;
        int count = 0;
        while (columns) {
            const int j = __builtin_ctz(columns);
            columns &= columns - 1;
            const __m512i r = _mm512_loadu_si512(ring + j * kSlots);
            const __mmask32 in = _mm512_mask_cmpeq_epi16_mask(slots, _mm512_srl_epi16(r, shift), bin);
            _mm512_mask_compressstoreu_epi16(found + count, in, r);
            count += __builtin_popcount(in);
        }
        out[i] = Ranked(found, std::min(count, hi - lo), k - lo);
    }
}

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
