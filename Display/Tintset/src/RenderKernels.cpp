// The render kernel template and its dispatch, the cookie list, the pixel-type limits and the
// check of a render request.

#include "RenderKernels.h"

#include "PixelTypes.h"
#include "com/objbase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace lw::tintset
{
namespace
{

// The nearest level, halves to even, limited to 0..255 (NaN is 0).
inline int LevelOf(double x)
{
    if (!(x > 0))
        return 0;
    if (x >= 255)
        return 255;
    int i = static_cast<int>(x);
    double fraction = x - i; // exact below 2^52
    return fraction > 0.5 ? i + 1 : fraction < 0.5 ? i : i + (i & 1);
}

template <class T> inline T ReadSample(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline unsigned char Saturated(unsigned sum)
{
    return static_cast<unsigned char>(sum > 255 ? 255 : sum);
}

// A row's colours are summed per component in 16-bit lanes (blue, green, red) and added into the
// bitmap once: for sums of non-negative values, saturating once equals saturating after each add.
inline uint64_t Spread(uint32_t c)
{
    return (c & 0xFF) | ((uint64_t(c) & 0xFF00) << 8) | ((uint64_t(c) & 0xFF0000) << 16);
}
constexpr size_t kChannelsPerSum = 128; // 128 x 255 still fits a signed 16-bit lane

void StoreRow(const uint64_t* sums, unsigned char* dst, std::ptrdiff_t pixelStep, LONG n)
{
    LONG x = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    if (pixelStep == 4) {
        // Two pixels at a time: the lanes packed to bytes and added with unsigned saturation; the
        // fourth byte of each pixel gets 0 added.
        for (; x + 2 <= n; x += 2, dst += 8) {
            __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + x));
            __m128i bytes = _mm_packus_epi16(lanes, lanes);
            __m128i pixels = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_adds_epu8(pixels, bytes));
        }
    }
    if (pixelStep == 3) {
        // Four pixels (12 bytes) at a time: the lanes packed to bytes, the fourth byte of each
        // pixel squeezed out, and the 12 bytes added with unsigned saturation.
        for (; x + 4 <= n; x += 4, dst += 12) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + x));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + x + 2));
            alignas(16) uint32_t p[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(a, b));
            const uint32_t w0 = p[0] | (p[1] << 24), w1 = (p[1] >> 8) | (p[2] << 16),
                           w2 = (p[2] >> 16) | (p[3] << 8);
            uint64_t low;
            uint32_t high;
            std::memcpy(&low, dst, 8);
            std::memcpy(&high, dst + 8, 4);
            __m128i pixels =
                _mm_unpacklo_epi64(_mm_cvtsi64_si128(int64_t(low)), _mm_cvtsi32_si128(int(high)));
            __m128i add = _mm_unpacklo_epi64(_mm_cvtsi64_si128(int64_t(w0 | (uint64_t(w1) << 32))),
                                             _mm_cvtsi32_si128(int(w2)));
            __m128i out = _mm_adds_epu8(pixels, add);
            low = uint64_t(_mm_cvtsi128_si64(out));
            high = uint32_t(_mm_cvtsi128_si32(_mm_unpackhi_epi64(out, out)));
            std::memcpy(dst, &low, 8);
            std::memcpy(dst + 8, &high, 4);
        }
    }
#endif
    for (; x < n; ++x, dst += pixelStep) {
        uint64_t s = sums[x];
        dst[0] = Saturated(dst[0] + unsigned(s & 0xFFFF));
        dst[1] = Saturated(dst[1] + unsigned((s >> 16) & 0xFFFF));
        dst[2] = Saturated(dst[2] + unsigned((s >> 32) & 0xFFFF));
    }
}

inline uint32_t Packed(const RGBQUAD& c)
{
    return c.rgbBlue | (uint32_t(c.rgbGreen) << 8) | (uint32_t(c.rgbRed) << 16);
}

constexpr uint32_t kWhite = 0xFFFFFF;

// One channel of one render: its colours by level, and for data of 8 or 16 bits (when the picture
// repays it) the colour of every bit pattern, so a sample costs one look-up.
template <class T> class ChannelKernel
{
  public:
    explicit ChannelKernel(const ChannelDraw& d)
        : m_d(d), m_a(*d.args), m_limit(m_a.dataLimit), m_lower(m_a.lDataLowerLimit)
    {
        for (int i = 0; i < 257; ++i)
            m_colours[i] = Packed(d.colours[i]);
        if constexpr (kTabled) {
            constexpr int64_t patterns = int64_t(1) << (8 * sizeof(T));
            const int64_t pixels = int64_t(m_a.bmiBitsSize[2]) * m_a.bmiBitsSize[3];
            if (pixels >= patterns / 4) {
                m_byPattern.resize(size_t(patterns));
                for (size_t pattern = 0; pattern < m_byPattern.size(); ++pattern)
                    m_byPattern[pattern] =
                        Spread(m_colours[IndexOf(static_cast<T>(static_cast<U>(pattern)))]);
            }
        }
    }

    // Adds the colours of n samples, src stepping by sampleStep or taken at the offsets columns,
    // to the row's sums.
    void AddRow(const unsigned char* src, const std::ptrdiff_t* columns, std::ptrdiff_t sampleStep,
                uint64_t* sums, LONG n) const
    {
        if (kInteger && m_d.darkLevel) {
            for (LONG x = 0; x < n; ++x) {
                const unsigned char* sample = columns ? src + columns[x] : src + x * sampleStep;
                T v = ReadSample<T>(sample);
                sums[x] += Spread(AllDark(sample, v) ? kWhite : ColourOf(v));
            }
            return;
        }
        if constexpr (kTabled) {
            if (!m_byPattern.empty()) {
                const uint64_t* table = m_byPattern.data();
                if (columns)
                    for (LONG x = 0; x < n; ++x)
                        sums[x] += table[static_cast<U>(ReadSample<T>(src + columns[x]))];
                else
                    for (LONG x = 0; x < n; ++x, src += sampleStep)
                        sums[x] += table[static_cast<U>(ReadSample<T>(src))];
                return;
            }
        }
        for (LONG x = 0; x < n; ++x)
            sums[x] += Spread(ColourOf(ReadSample<T>(columns ? src + columns[x] : src + x * sampleStep)));
    }

    const unsigned char* Plane() const { return m_a.pData + std::ptrdiff_t(m_d.channel) * m_a.dataIncr[0]; }

  private:
    static constexpr bool kInteger = std::is_integral_v<T>;
    static constexpr bool kTabled = kInteger && sizeof(T) <= 2;
    using U = std::conditional_t<kInteger, std::make_unsigned_t<std::conditional_t<kInteger, T, int>>, T>;

    int IndexOf(T v) const
    {
        if constexpr (kInteger) {
            if (m_d.overload && int64_t(v) >= m_limit)
                return 256;
        }
        return LevelOf(static_cast<double>(v) * m_d.slope + m_d.offset);
    }
    uint32_t ColourOf(T v) const { return m_colours[IndexOf(v)]; }

    bool AllDark(const unsigned char* sample, T v) const
    {
        if (int64_t(v) > m_lower)
            return false;
        for (LONG k = 1; k <= m_d.channel; ++k)
            if (int64_t(ReadSample<T>(sample - std::ptrdiff_t(k) * m_a.dataIncr[0])) > m_lower)
                return false;
        return true;
    }

    const ChannelDraw& m_d;
    const sAddToBitmapArgs& m_a;
    int64_t m_limit;
    int64_t m_lower;
    uint32_t m_colours[257];
    std::vector<uint64_t> m_byPattern; // spread sums by bit pattern
};

// Row by row, every channel in order into the same row, so a row stays in the cache while the
// channels are added; per pixel the channels are added in the same order as channel by channel.
template <class T> void DrawChannelsT(const ChannelDraw* draws, size_t count)
{
    if (count == 0)
        return;
    std::vector<ChannelKernel<T>> kernels;
    kernels.reserve(count);
    for (size_t i = 0; i < count; ++i)
        kernels.emplace_back(draws[i]);
    const sAddToBitmapArgs& a = *draws[0].args;
    const LONG bw = a.bmiBitsSize[2], bh = a.bmiBitsSize[3];
    const LONG dw = a.dataSize[2], dh = a.dataSize[3];
    const std::ptrdiff_t sampleStep = a.dataIncr[1], rowStep = a.dataIncr[2];
    const std::ptrdiff_t bitmapRow = a.bmiBitsIncr[2], pixelStep = a.bmiBitsIncr[1];
    const bool equal = bw == dw && bh == dh;
    std::vector<std::ptrdiff_t> columns;
    if (!equal) {
        columns.resize(static_cast<size_t>(bw));
        for (LONG x = 0; x < bw; ++x)
            columns[static_cast<size_t>(x)] = std::ptrdiff_t(int64_t(x) * dw / bw) * sampleStep;
    }
    std::vector<uint64_t> sums(static_cast<size_t>(bw));
    auto drawRow = [&](int64_t sy, unsigned char* dst) {
        for (size_t first = 0; first < kernels.size(); first += kChannelsPerSum) {
            std::fill(sums.begin(), sums.end(), 0);
            size_t last = std::min(kernels.size(), first + kChannelsPerSum);
            for (size_t i = first; i < last; ++i)
                kernels[i].AddRow(kernels[i].Plane() + sy * rowStep, equal ? nullptr : columns.data(),
                                  sampleStep, sums.data(), bw);
            StoreRow(sums.data(), dst, pixelStep, bw);
        }
    };
    if (equal) {
        for (LONG y = 0; y < bh; ++y)
            drawRow(y, a.pBmiBits + y * bitmapRow);
        return;
    }
    int64_t lastSource = -1;
    const unsigned char* firstRow = nullptr;
    for (LONG y = 0; y < bh; ++y) {
        int64_t sy = int64_t(y) * dh / bh;
        unsigned char* dst = a.pBmiBits + y * bitmapRow;
        if (sy == lastSource) {
            // The first row drawn from this source row holds the same channels over the same start.
            std::memmove(dst, firstRow, size_t(bw - 1) * size_t(pixelStep) + 3);
            continue;
        }
        lastSource = sy;
        firstRow = dst;
        drawRow(sy, dst);
    }
}

// The lowest and highest byte offset of n steps of step (n >= 1).
void Extent(int64_t n, int64_t step, int64_t& low, int64_t& high)
{
    int64_t last = (n - 1) * step;
    if (last < 0)
        low += last;
    else
        high += last;
}

// The pixel type the samples are read as (see DrawChannels).
int RenderedPixelType(LONG dataType, LONG bits, bool lutScheme)
{
    return DispatchPixelType(dataType, [&]<class T>() {
        if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
            if (bits != LONG(8 * sizeof(T)) && (sizeof(T) > 1 || lutScheme))
                return kPixelTypeOf<std::make_signed_t<T>>;
        }
        return kPixelTypeOf<T>;
    });
}

} // namespace

void DrawChannels(const ChannelDraw* draws, size_t count, bool lutScheme)
{
    if (count == 0)
        return;
    const sAddToBitmapArgs& a = *draws[0].args;
    DispatchPixelType(RenderedPixelType(a.dataType, a.dataSize[0], lutScheme),
                      [&]<class T>() { DrawChannelsT<T>(draws, count); });
}

} // namespace lw::tintset

namespace lw
{

HRESULT CookieListAppend(sColorSchemeCookieList* list, const void* identity)
{
    if (!list)
        return E_POINTER;
    if (list->Count < 0 || list->size < list->Count || (list->size > 0 && !list->pCookies))
        return E_INVALIDARG;
    if (list->size <= list->Count) {
        if (list->size > std::numeric_limits<LONG>::max() - 20)
            return E_OUTOFMEMORY;
        LONG grown = list->size + 20;
        void* p = CoTaskMemRealloc(list->pCookies, size_t(grown) * sizeof(LONG_PTR));
        if (!p)
            return E_OUTOFMEMORY;
        list->pCookies = static_cast<LONG_PTR*>(p);
        list->size = grown;
    }
    list->pCookies[list->Count++] = reinterpret_cast<LONG_PTR>(identity);
    return S_OK;
}

DWORD DataLimitFromType(LONG dataType, LONG bits)
{
    LONG b = bits < 1 ? 1 : bits > 32 ? 32 : bits;
    if (IsPixelTypeIn(PixelTypes::Unsigned, dataType))
        return b >= 32 ? 0xFFFFFFFFu : DWORD((uint64_t(1) << b) - 1);
    if (IsPixelTypeIn(PixelTypes::Integer, dataType))
        return DWORD((uint64_t(1) << (b - 1)) - 1);
    return 0xFFFFFFFFu;
}

LONG DataLowerLimitFromType(LONG dataType, LONG bits)
{
    LONG b = bits < 1 ? 1 : bits > 32 ? 32 : bits;
    if (IsPixelTypeIn(PixelTypes::Unsigned, dataType))
        return 0;
    if (IsPixelTypeIn(PixelTypes::Integer, dataType))
        return LONG(-(int64_t(1) << (b - 1)));
    return std::numeric_limits<LONG>::min();
}

HRESULT CheckRenderRequest(const sAddToBitmapArgs* a)
{
    if (!a)
        return E_POINTER;
    if (!IsPixelTypeIn(PixelTypes::All, a->dataType))
        return E_INVALIDARG;
    if (const sColorSchemeCookieList* list = a->pCookies)
        if (list->Count < 0 || list->size < list->Count || (list->size > 0 && !list->pCookies))
            return E_INVALIDARG;
    const int64_t bw = a->bmiBitsSize[2], bh = a->bmiBitsSize[3];
    const int64_t channels = a->dataSize[1], dw = a->dataSize[2], dh = a->dataSize[3];
    if (bw < 0 || bh < 0 || channels < 0 || dw < 0 || dh < 0)
        return E_INVALIDARG;
    if (bw == 0 || bh == 0 || channels == 0)
        return S_FALSE; // nothing to draw
    if (dw == 0 || dh == 0)
        return E_INVALIDARG;
    if (!a->pBmiBits || !a->pData)
        return E_POINTER;
    if (!a->pStretches)
        return E_POINTER;
    // Pixels (3 bytes, or 4 in a 32-bit bitmap) and rows must not overlap, and the whole area must
    // lie in the memory named.
    const int64_t pixelStep = a->bmiBitsIncr[1];
    if (pixelStep < 3)
        return E_INVALIDARG;
    const int64_t rowBytes = (bw - 1) * pixelStep + 3, rowStep = a->bmiBitsIncr[2];
    if (bh > 1 && (rowStep < 0 ? -rowStep : rowStep) < rowBytes)
        return E_INVALIDARG;
    int64_t low = 0, high = rowBytes - 1;
    tintset::Extent(bh, rowStep, low, high);
    if (high - low + 1 > a->bmiBitsMemSize)
        return E_INVALIDARG;
    low = 0;
    high = int64_t(PixelTypeBytes(a->dataType)) - 1;
    tintset::Extent(channels, a->dataIncr[0], low, high);
    tintset::Extent(dw, a->dataIncr[1], low, high);
    tintset::Extent(dh, a->dataIncr[2], low, high);
    if (high - low + 1 > a->dataMemSize)
        return E_INVALIDARG;
    return S_OK;
}

} // namespace lw
