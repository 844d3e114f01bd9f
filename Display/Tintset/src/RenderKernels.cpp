// The render kernel template and its dispatch table, the cookie list, the pixel-type limits and
// the check of a render request.

#include "RenderKernels.h"

#include "com/objbase.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace lw::tintset {
namespace {

inline int LevelOf(double x)
{
    if (!(x > 0))
        return 0; // also NaN
    if (x >= 255)
        return 255;
    return static_cast<int>(std::nearbyint(x)); // halves to even
}

template <class T>
inline T ReadSample(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void AddColour(unsigned char* pixel, const RGBQUAD& c)
{
    unsigned b = pixel[0] + c.rgbBlue, g = pixel[1] + c.rgbGreen, r = pixel[2] + c.rgbRed;
    pixel[0] = static_cast<unsigned char>(b > 255 ? 255 : b);
    pixel[1] = static_cast<unsigned char>(g > 255 ? 255 : g);
    pixel[2] = static_cast<unsigned char>(r > 255 ? 255 : r);
}

template <class T>
class ChannelKernel {
public:
    explicit ChannelKernel(const ChannelDraw& d)
        : m_d(d), m_a(*d.args), m_limit(m_a.dataLimit), m_lower(m_a.lDataLowerLimit)
    {
        if constexpr (kTabled) {
            // One colour index per bit pattern, when the picture is large enough to repay it: the
            // per-sample work is then two look-ups.
            constexpr int64_t patterns = int64_t(1) << (8 * sizeof(T));
            const int64_t pixels = int64_t(m_a.bmiBitsSize[2]) * m_a.bmiBitsSize[3];
            if (pixels >= patterns / 4) {
                m_index.resize(size_t(patterns));
                for (size_t pattern = 0; pattern < m_index.size(); ++pattern) {
                    using U = std::make_unsigned_t<T>;
                    T v = static_cast<T>(static_cast<U>(pattern));
                    m_index[pattern] = static_cast<uint16_t>(IndexOf(v));
                }
            }
        }
    }

    void Run() const
    {
        const LONG bw = m_a.bmiBitsSize[2], bh = m_a.bmiBitsSize[3];
        const LONG dw = m_a.dataSize[2], dh = m_a.dataSize[3];
        const unsigned char* data = m_a.pData + std::ptrdiff_t(m_d.channel) * m_a.dataIncr[0];
        const std::ptrdiff_t sampleStep = m_a.dataIncr[1], rowStep = m_a.dataIncr[2];
        const std::ptrdiff_t bitmapRow = m_a.bmiBitsIncr[2];
        if (bw == dw && bh == dh) {
            for (LONG y = 0; y < bh; ++y) {
                const unsigned char* src = data + y * rowStep;
                unsigned char* dst = m_a.pBmiBits + y * bitmapRow;
                for (LONG x = 0; x < bw; ++x, src += sampleStep, dst += 3)
                    AddColour(dst, ColourAt(src));
            }
            return;
        }
        std::vector<std::ptrdiff_t> columns(static_cast<size_t>(bw));
        for (LONG x = 0; x < bw; ++x)
            columns[static_cast<size_t>(x)] = std::ptrdiff_t(int64_t(x) * dw / bw) * sampleStep;
        int64_t lastSource = -1;
        const unsigned char* firstRow = nullptr;
        for (LONG y = 0; y < bh; ++y) {
            int64_t sy = int64_t(y) * dh / bh;
            unsigned char* dst = m_a.pBmiBits + y * bitmapRow;
            if (sy == lastSource) {
                // That row already holds this channel over the same earlier channels.
                std::memmove(dst, firstRow, size_t(bw) * 3);
                continue;
            }
            lastSource = sy;
            firstRow = dst;
            const unsigned char* src = data + sy * rowStep;
            for (LONG x = 0; x < bw; ++x, dst += 3)
                AddColour(dst, ColourAt(src + columns[static_cast<size_t>(x)]));
        }
    }

private:
    static constexpr bool kInteger = std::is_integral_v<T>;
    static constexpr bool kTabled = kInteger && sizeof(T) <= 2;

    int IndexOf(T v) const
    {
        if constexpr (kInteger) {
            if (m_d.overload && int64_t(v) >= m_limit)
                return 256;
        }
        return LevelOf(static_cast<double>(v) * m_d.slope + m_d.offset);
    }

    bool AllDark(const unsigned char* sample, T v) const
    {
        if (int64_t(v) > m_lower)
            return false;
        for (LONG k = 1; k <= m_d.channel; ++k)
            if (int64_t(ReadSample<T>(sample - std::ptrdiff_t(k) * m_a.dataIncr[0])) > m_lower)
                return false;
        return true;
    }

    RGBQUAD ColourAt(const unsigned char* sample) const
    {
        T v = ReadSample<T>(sample);
        if constexpr (kInteger) {
            if (m_d.darkLevel && AllDark(sample, v))
                return RGBQUAD{255, 255, 255, 0};
        }
        if constexpr (kTabled) {
            using U = std::make_unsigned_t<T>;
            if (!m_index.empty())
                return m_d.colours[m_index[static_cast<U>(v)]];
        }
        return m_d.colours[IndexOf(v)];
    }

    const ChannelDraw& m_d;
    const sAddToBitmapArgs& m_a;
    int64_t m_limit;
    int64_t m_lower;
    std::vector<uint16_t> m_index;
};

template <class T>
void DrawChannelT(const ChannelDraw& draw)
{
    ChannelKernel<T>(draw).Run();
}

constexpr DrawChannelFn kDrawChannel[] = {
    &DrawChannelT<uint8_t>, &DrawChannelT<int8_t>,  &DrawChannelT<uint16_t>, &DrawChannelT<int16_t>,
    &DrawChannelT<uint32_t>, &DrawChannelT<int32_t>, &DrawChannelT<float>,   &DrawChannelT<double>,
};

size_t ElementSize(LONG dataType)
{
    switch (dataType) {
    case 2:
    case 3:
        return 1;
    case 4:
    case 5:
        return 2;
    case 9:
        return 8;
    default:
        return 4;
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

} // namespace

ElementKind ElementKindFor(LONG dataType, LONG bits, bool lutScheme)
{
    switch (dataType) {
    case 2:
        return (!lutScheme || bits == 8) ? ElementKind::U8 : ElementKind::S8;
    case 3:
        return ElementKind::S8;
    case 4:
        return bits == 16 ? ElementKind::U16 : ElementKind::S16;
    case 5:
        return ElementKind::S16;
    case 6:
        return bits == 32 ? ElementKind::U32 : ElementKind::S32;
    case 7:
        return ElementKind::S32;
    case 8:
        return ElementKind::F32;
    default:
        return ElementKind::F64;
    }
}

DrawChannelFn DrawChannelFor(ElementKind kind)
{
    return kDrawChannel[static_cast<int>(kind)];
}

} // namespace lw::tintset

namespace lw {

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
    switch (dataType) {
    case 2:
    case 4:
    case 6:
        return b >= 32 ? 0xFFFFFFFFu : DWORD((uint64_t(1) << b) - 1);
    case 3:
    case 5:
    case 7:
        return DWORD((uint64_t(1) << (b - 1)) - 1);
    default:
        return 0xFFFFFFFFu;
    }
}

LONG DataLowerLimitFromType(LONG dataType, LONG bits)
{
    LONG b = bits < 1 ? 1 : bits > 32 ? 32 : bits;
    switch (dataType) {
    case 3:
    case 5:
    case 7:
        return LONG(-(int64_t(1) << (b - 1)));
    case 2:
    case 4:
    case 6:
        return 0;
    default:
        return std::numeric_limits<LONG>::min();
    }
}

HRESULT CheckRenderRequest(const sAddToBitmapArgs* a)
{
    if (!a)
        return E_POINTER;
    if (a->dataType < 2 || a->dataType > 9)
        return E_INVALIDARG;
    if (const sColorSchemeCookieList* list = a->pCookies)
        if (list->Count < 0 || list->size < list->Count || (list->size > 0 && !list->pCookies))
            return E_INVALIDARG;
    const int64_t bw = a->bmiBitsSize[2], bh = a->bmiBitsSize[3];
    const int64_t channels = a->dataSize[1], dw = a->dataSize[2], dh = a->dataSize[3];
    if (bw < 0 || bh < 0 || channels < 0 || dw < 0 || dh < 0)
        return E_INVALIDARG;
    if (bw == 0 || bh == 0 || channels == 0)
        return S_OK; // nothing to draw
    if (dw == 0 || dh == 0)
        return E_INVALIDARG;
    if (!a->pBmiBits || !a->pData)
        return E_POINTER;
    if (!a->pStretches)
        return E_POINTER;
    // Rows of the bitmap must not overlap, and the whole area must lie in the memory named.
    const int64_t rowBytes = bw * 3, rowStep = a->bmiBitsIncr[2];
    if (bh > 1 && (rowStep < 0 ? -rowStep : rowStep) < rowBytes)
        return E_INVALIDARG;
    int64_t low = 0, high = rowBytes - 1;
    tintset::Extent(bh, rowStep, low, high);
    if (high - low + 1 > a->bmiBitsMemSize)
        return E_INVALIDARG;
    low = 0;
    high = int64_t(tintset::ElementSize(a->dataType)) - 1;
    tintset::Extent(channels, a->dataIncr[0], low, high);
    tintset::Extent(dw, a->dataIncr[1], low, high);
    tintset::Extent(dh, a->dataIncr[2], low, high);
    if (high - low + 1 > a->dataMemSize)
        return E_INVALIDARG;
    return S_OK;
}

} // namespace lw
