// The running median of values within 256 (see MedianBins.h).

#include "MedianBins.h"

#include "win32/vectorlevel.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
// The AVX2 path needs GCC-style target attributes and 64-bit x86 intrinsics; without this define
// Middles comes down to a plain call of MiddlesPlain.
#define LW_MEDIAN_BINS_AVX2 1
// Turning AVX2 on per function lets the rest of the file be built for processors that lack it, so
// code marked this way may be entered only once Avx2Allowed() has agreed.
#define LW_AVX2 __attribute__((target("avx2,fma,bmi2,popcnt")))
#define LW_AVX2_INLINE __attribute__((target("avx2,fma,bmi2,popcnt"), always_inline)) inline
#include <immintrin.h>
#endif

namespace lw::filters
{

// Zeroed counts begin a new strip: kh calls of Add must follow before the first Middles, then one
// Slide for each row further down.
void CMedianBins::Start(int kw, int kh, int cols)
{
    m_kw = kw;
    m_kh = kh;
    m_cols = cols;
    m_coarse.assign(static_cast<size_t>(cols) * kCoarse, 0);
    m_fine.assign(static_cast<size_t>(cols) * 256, 0);
    m_row.resize(static_cast<size_t>(cols));
    m_gone.resize(static_cast<size_t>(cols));
}

// Column j's count of value v: coarse bin v >> 4 holds the 16 counts of its values for every column
// side by side, so that a row's walk over the columns of one bin reads consecutive memory.
inline size_t FineAt(int cols, int j, int v)
{
    // With cols = 100, column 3 and value 37 give bin 2 and offset 5: (2 * 100 + 3) * 16 + 5 =
    // 3253.
    return (static_cast<size_t>(v >> 4) * cols + j) * 16 + (v & 15);
}

void CMedianBins::Add()
{
    uint16_t* c = m_coarse.data();
    uint16_t* f = m_fine.data();
    for (int j = 0; j < m_cols; ++j, c += kCoarse) {
        const int v = m_row[static_cast<size_t>(j)];
        ++c[v >> 4];
        ++f[FineAt(m_cols, j, v)];
    }
}

void CMedianBins::Slide()
{
    uint16_t* c = m_coarse.data();
    uint16_t* f = m_fine.data();
    for (int j = 0; j < m_cols; ++j, c += kCoarse) {
        const int o = m_gone[static_cast<size_t>(j)], v = m_row[static_cast<size_t>(j)];
        // Gone() must hold the values that were taken in kh rows earlier; a value never counted
        // would wrap its zero count to 65535. Equal o and v cancel out.
        --c[o >> 4];
        --f[FineAt(m_cols, j, o)];
        ++c[v >> 4];
        ++f[FineAt(m_cols, j, v)];
    }
}

void CMedianBins::Middles(uint8_t* out)
{
#ifdef LW_MEDIAN_BINS_AVX2
    if (lw::Avx2Allowed()) {
        MiddlesAvx2(out);
        return;
    }
#endif
    MiddlesPlain(out);
}

// Counts are kept modulo 2^16; every true count is at most the window's samples, so they are exact.
void CMedianBins::MiddlesPlain(uint8_t* out)
{
    const int kw = m_kw, n = m_cols - kw + 1;
    // The zero-based rank of the middle: 4 for 3 x 3, and for an even count the lower of the two
    // middles, 7 for 4 x 4.
    const int k = (kw * m_kh - 1) / 2;
    const uint16_t* counts = m_coarse.data();
    uint16_t coarse[kCoarse] = {};
    uint16_t fine[256];
    int stamp[kCoarse];
    // A stamp of -kw passes the test 2 * (i - last) >= kw at any i, so a bin's first use sums it
    // afresh and the uninitialised part of fine is not read.
    std::fill_n(stamp, kCoarse, -kw);
    for (int j = 0; j < kw; ++j)
        for (int b = 0; b < kCoarse; ++b)
            coarse[b] = static_cast<uint16_t>(coarse[b] + counts[static_cast<size_t>(j) * kCoarse + b]);
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            const uint16_t* add = counts + static_cast<size_t>(i + kw - 1) * kCoarse;
            const uint16_t* sub = counts + static_cast<size_t>(i - 1) * kCoarse;
            for (int b = 0; b < kCoarse; ++b)
                coarse[b] = static_cast<uint16_t>(coarse[b] + add[b] - sub[b]);
        }
        // The walk ends within the 16 bins because they add up to kw * kh, which exceeds k. With
        // counts 1, 2, 4 and k = 4, below reaches 3 and c stops at 2.
        int c = 0, below = 0;
        while (below + coarse[c] <= k)
            below += coarse[c++];
        uint16_t* f = fine + c * 16;
        const uint16_t* bin = m_fine.data() + FineAt(m_cols, 0, c * 16);
        int& last = stamp[c];
        // Catching up costs two passes over 16 counts per step, summing afresh costs kw. With kw =
        // 9 a bin used 4 columns ago is caught up (8 < 9), one used 5 ago is rebuilt.
        if (2 * (i - last) >= kw) {
            std::fill_n(f, 16, uint16_t(0));
            for (int j = i; j < i + kw; ++j) {
                const uint16_t* a = bin + static_cast<size_t>(j) * 16;
                for (int b = 0; b < 16; ++b)
                    f[b] = static_cast<uint16_t>(f[b] + a[b]);
            }
        } else {
            for (int p = last + 1; p <= i; ++p) {
                const uint16_t* add = bin + static_cast<size_t>(p + kw - 1) * 16;
                const uint16_t* sub = bin + static_cast<size_t>(p - 1) * 16;
                for (int b = 0; b < 16; ++b)
                    f[b] = static_cast<uint16_t>(f[b] + add[b] - sub[b]);
            }
        }
        last = i;
        // The search above stopped where the bin's total exceeds k - below, so the walk over its
        // single counts ends with v under 16.
        int rank = k - below, v = 0;
        while (rank >= f[v])
            rank -= f[v++];
        out[i] = static_cast<uint8_t>(c * 16 + v);
    }
}

#ifdef LW_MEDIAN_BINS_AVX2
namespace
{

LW_AVX2_INLINE __m256i Load(const uint16_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The running sums of 16 counts: lane b holds counts 0 to b.
LW_AVX2_INLINE __m256i Prefix(__m256i x)
{
    x = _mm256_add_epi16(x, _mm256_slli_si256(x, 2));
    x = _mm256_add_epi16(x, _mm256_slli_si256(x, 4));
    x = _mm256_add_epi16(x, _mm256_slli_si256(x, 8));
    // The byte shifts work within each 128-bit half, so the upper sums still lack the lower half's
    // total. Each half's last sum is spread across it, and selector 0x08 then adds the lower one
    // to the upper half and zero to the lower.
    const __m256i last = _mm256_shuffle_epi8(x, _mm256_set1_epi16(0x0F0E));
    return _mm256_add_epi16(x, _mm256_permute2x128_si256(last, last, 0x08));
}

// How many of the running sums are at most limit (they never fall, so these are the first ones).
LW_AVX2_INLINE int CountAtMost(__m256i sums, __m256i limit)
{
    // AVX2 has no unsigned 16-bit comparison; min(sum, limit) == sum says the same as sum <=
    // limit.
    const __m256i le = _mm256_cmpeq_epi16(_mm256_min_epu16(sums, limit), sums);
    // The byte mask has two bits for each 16-bit lane, hence the halving.
    return _mm_popcnt_u32(static_cast<unsigned>(_mm256_movemask_epi8(le))) / 2;
}

} // namespace

LW_AVX2 void CMedianBins::MiddlesAvx2(uint8_t* out)
{
    const int kw = m_kw, n = m_cols - kw + 1;
    const int k = (kw * m_kh - 1) / 2;
    const uint16_t* counts = m_coarse.data();
    const __m256i kv = _mm256_set1_epi16(static_cast<short>(k));
    __m256i coarse = _mm256_setzero_si256();
    __m256i fine[kCoarse];
    std::fill_n(fine, kCoarse, _mm256_setzero_si256());
    int stamp[kCoarse];
    std::fill_n(stamp, kCoarse, -kw);
    alignas(32) uint16_t sums[kCoarse];
    for (int j = 0; j < kw; ++j)
        coarse = _mm256_add_epi16(coarse, Load(counts + static_cast<size_t>(j) * kCoarse));
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            coarse = _mm256_add_epi16(coarse, Load(counts + static_cast<size_t>(i + kw - 1) * kCoarse));
            coarse = _mm256_sub_epi16(coarse, Load(counts + static_cast<size_t>(i - 1) * kCoarse));
        }
        const __m256i p = Prefix(coarse);
        // The number of sums not above k is the index of the first bin that passes it: sums 1, 3,
        // 7 and k = 4 give c = 2, as in MiddlesPlain.
        const int c = CountAtMost(p, kv);
        // The aligned store relies on the alignas(32) of sums.
        _mm256_store_si256(reinterpret_cast<__m256i*>(sums), p);
        const int below = c > 0 ? sums[c - 1] : 0;
        const uint16_t* bin = m_fine.data() + FineAt(m_cols, 0, c * 16);
        int& last = stamp[c];
        __m256i f;
        if (2 * (i - last) >= kw) {
            f = _mm256_setzero_si256();
            for (int j = i; j < i + kw; ++j)
                f = _mm256_add_epi16(f, Load(bin + static_cast<size_t>(j) * 16));
        } else {
            f = fine[c];
            for (int q = last + 1; q <= i; ++q) {
                f = _mm256_add_epi16(f, Load(bin + static_cast<size_t>(q + kw - 1) * 16));
                f = _mm256_sub_epi16(f, Load(bin + static_cast<size_t>(q - 1) * 16));
            }
        }
        fine[c] = f;
        last = i;
        const int v = CountAtMost(Prefix(f), _mm256_set1_epi16(static_cast<short>(k - below)));
        out[i] = static_cast<uint8_t>(c * 16 + v);
    }
}
#else
void CMedianBins::MiddlesAvx2(uint8_t* out)
{
    MiddlesPlain(out);
}
#endif

} // namespace lw::filters
