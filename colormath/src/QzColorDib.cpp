// The colour maths library's bitmap class (see QzColorDib.h for how it differs from the utility
// library's).
#include "QzColorDib.h"

#include "com/objbase.h"
#include "gdi/gdi.h"
#include "mfc/CException.h"
#include "mfc/CFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace lw::qzcolor {
namespace {

constexpr WORD kBM = 0x4D42;
constexpr DWORD kInfoSize = sizeof(BITMAPINFOHEADER);
constexpr DWORD kFileHeaderSize = sizeof(BITMAPFILEHEADER);
constexpr int UNDEFINED = CxDib::HUEUNDEFINED;
// GetSize answers in a LONG.
constexpr uint64_t kMaxCxImage = 0x7FFFFFFFull - kInfoSize - 256 * sizeof(RGBQUAD);

uint64_t RowBytes(uint64_t width, unsigned bits)
{
    return (width * bits + 31) / 32 * 4;
}

} // namespace

CxDib::CxDib() : hDib(nullptr), m_bi{}, m_LineWidth(0), m_nColors(0)
{
}

CxDib::~CxDib()
{
    Free();
}

CxDib::CxDib(const CxDib& other) : CxDib()
{
    *this = other;
}

CxDib& CxDib::operator=(const CxDib& other)
{
    if (this == &other)
        return *this;
    Free();
    if (!other.hDib)
        return *this;
    const auto size = static_cast<size_t>(other.GetSize());
    hDib = std::malloc(size);
    if (!hDib)
        return *this;
    std::memcpy(hDib, other.hDib, size);
    m_bi = other.m_bi;
    m_LineWidth = other.m_LineWidth;
    m_nColors = other.m_nColors;
    return *this;
}

void CxDib::Free()
{
    std::free(hDib);
    hDib = nullptr;
    m_bi = BITMAPINFOHEADER{};
    m_LineWidth = 0;
    m_nColors = 0;
}

HDIB CxDib::Create(DWORD dwWidth, DWORD dwHeight, WORD wBitCount)
{
    Free();
    WORD bits;
    if (wBitCount <= 1)
        bits = 1;
    else if (wBitCount <= 4)
        bits = 4;
    else if (wBitCount <= 8)
        bits = 8;
    else if (wBitCount <= 24)
        bits = 24;
    else
        bits = 32;
    if (dwWidth > INT32_MAX || dwHeight > INT32_MAX)
        return nullptr;
    const uint64_t line = RowBytes(dwWidth, bits);
    if (dwHeight && line > kMaxCxImage / dwHeight)
        return nullptr;
    const WORD colors = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;

    BITMAPINFOHEADER bi{};
    bi.biSize = kInfoSize;
    bi.biWidth = static_cast<LONG>(dwWidth);
    bi.biHeight = static_cast<LONG>(dwHeight);
    bi.biPlanes = 1;
    bi.biBitCount = bits;
    bi.biCompression = BI_RGB;
    bi.biSizeImage = static_cast<DWORD>(line * dwHeight);
    void* block = std::calloc(kInfoSize + colors * sizeof(RGBQUAD) + bi.biSizeImage, 1);
    if (!block)
        return nullptr;
    std::memcpy(block, &bi, sizeof bi);
    hDib = block;
    m_bi = bi;
    m_LineWidth = static_cast<DWORD>(line);
    m_nColors = colors;
    return hDib;
}

LONG CxDib::Draw(HDC hDC, LONG xoffset, LONG yoffset)
{
    if (!hDib || !hDC)
        return FALSE;
    auto* header = static_cast<BITMAPINFOHEADER*>(hDib);
    const LONG saved = header->biHeight;
    header->biHeight = -m_bi.biHeight;
    ::SetStretchBltMode(hDC, COLORONCOLOR);
    const int lines =
        ::SetDIBitsToDevice(hDC, xoffset, yoffset, GetWidth(), GetHeight(), 0, 0, 0, GetHeight(), GetBits(),
                            static_cast<BITMAPINFO*>(hDib), DIB_RGB_COLORS);
    header->biHeight = saved;
    return lines > 0;
}

LONG CxDib::Stretch(HDC hDC, LONG xoffset, LONG yoffset, LONG xsize, LONG ysize)
{
    if (!hDib || !hDC)
        return FALSE;
    auto* header = static_cast<BITMAPINFOHEADER*>(hDib);
    const LONG saved = header->biHeight;
    header->biHeight = -m_bi.biHeight;
    ::SetStretchBltMode(hDC, COLORONCOLOR);
    const int lines = ::StretchDIBits(hDC, xoffset, yoffset, xsize, ysize, 0, 0, m_bi.biWidth, m_bi.biHeight,
                                      GetBits(), static_cast<BITMAPINFO*>(hDib), DIB_RGB_COLORS, SRCCOPY);
    header->biHeight = saved;
    return lines > 0;
}

void CxDib::SetPaletteIndex(BYTE idx, BYTE R, BYTE G, BYTE B)
{
    if (!hDib || idx >= m_nColors)
        return;
    const RGBQUAD q{B, G, R, 0};
    std::memcpy(static_cast<BYTE*>(hDib) + m_bi.biSize + idx * sizeof q, &q, sizeof q);
}

void CxDib::SetPaletteIndex(BYTE idx, RGBQUAD c)
{
    SetPaletteIndex(idx, c.rgbRed, c.rgbGreen, c.rgbBlue);
}

void CxDib::SetPaletteIndex(BYTE idx, COLORREF cr)
{
    SetPaletteIndex(idx, GetRValue(cr), GetGValue(cr), GetBValue(cr));
}

RGBQUAD CxDib::GetPaletteIndex(BYTE idx) const
{
    RGBQUAD q{};
    if (hDib && idx < m_nColors) {
        std::memcpy(&q, static_cast<const BYTE*>(hDib) + m_bi.biSize + idx * sizeof q, sizeof q);
        q.rgbReserved = 0;
    }
    return q;
}

BYTE* CxDib::PixelAddress(LONG x, LONG y) const
{
    if (!hDib || x < 0 || y < 0 || x >= m_bi.biWidth || y >= m_bi.biHeight)
        return nullptr;
    const size_t row = static_cast<size_t>(m_bi.biHeight - 1 - y);
    return GetBits() + row * m_LineWidth + static_cast<size_t>(x) * m_bi.biBitCount / 8;
}

BYTE CxDib::GetPixelIndex(LONG x, LONG y) const
{
    const BYTE* p = PixelAddress(x, y);
    if (!p || m_nColors == 0)
        return 0;
    switch (m_bi.biBitCount) {
    case 1:
        return (*p >> (7 - x % 8)) & 0x01;
    case 4:
        return x % 2 ? *p & 0x0F : *p >> 4;
    default:
        return *p;
    }
}

void CxDib::SetPixelIndex(LONG x, LONG y, BYTE i)
{
    BYTE* p = PixelAddress(x, y);
    if (!p || m_nColors == 0)
        return;
    switch (m_bi.biBitCount) {
    case 1: {
        const BYTE mask = static_cast<BYTE>(0x80 >> (x % 8));
        *p = static_cast<BYTE>((i & 1) ? *p | mask : *p & ~mask);
        break;
    }
    case 4:
        *p = static_cast<BYTE>(x % 2 ? (*p & 0xF0) | (i & 0x0F) : (*p & 0x0F) | (i << 4));
        break;
    default:
        *p = i;
        break;
    }
}

RGBQUAD CxDib::GetPixelColor(LONG x, LONG y) const
{
    if (m_nColors)
        return PixelAddress(x, y) ? GetPaletteIndex(GetPixelIndex(x, y)) : RGBQUAD{};
    const BYTE* p = PixelAddress(x, y);
    if (!p)
        return RGBQUAD{};
    return RGBQUAD{p[0], p[1], p[2], 0};
}

void CxDib::SetPixelColor(LONG x, LONG y, RGBQUAD c)
{
    if (m_nColors) {
        SetPixelIndex(x, y, GetNearestIndex(c));
        return;
    }
    BYTE* p = PixelAddress(x, y);
    if (!p)
        return;
    std::memcpy(p, &c, m_bi.biBitCount == 24 ? 3 : sizeof c);
}

void CxDib::SetPixelColor(LONG x, LONG y, COLORREF cr)
{
    SetPixelColor(x, y, RGB2RGBQUAD(cr));
}

BYTE CxDib::GetNearestIndex(RGBQUAD c) const
{
    if (!hDib || m_nColors == 0)
        return 0;
    const BYTE* table = static_cast<const BYTE*>(hDib) + m_bi.biSize;
    long best = 200000;
    BYTE index = 0;
    for (int i = 0; i < m_nColors; ++i) {
        RGBQUAD e;
        std::memcpy(&e, table + i * sizeof e, sizeof e);
        const long db = e.rgbBlue - c.rgbBlue, dg = e.rgbGreen - c.rgbGreen, dr = e.rgbRed - c.rgbRed;
        const long d = db * db + dg * dg + dr * dr;
        if (d == 0)
            return static_cast<BYTE>(i);
        if (d < best) {
            best = d;
            index = static_cast<BYTE>(i);
        }
    }
    return index;
}

void CxDib::SetGrayPalette()
{
    if (!hDib || m_nColors == 0)
        return;
    for (int i = 0; i < m_nColors; ++i)
        SetPaletteIndex(static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i),
                        static_cast<BYTE>(i));
    SetPaletteIndex(0, BYTE{0}, BYTE{0}, BYTE{0});
    SetPaletteIndex(static_cast<BYTE>(m_nColors - 1), BYTE{255}, BYTE{255}, BYTE{255});
}

void CxDib::BlendPalette(COLORREF cr, LONG perc)
{
    if (!hDib || m_nColors == 0)
        return;
    const int p = std::clamp<LONG>(perc, 0, 100);
    const int r = GetRValue(cr), g = GetGValue(cr), b = GetBValue(cr);
    for (int i = 0; i < m_nColors; ++i) {
        const RGBQUAD e = GetPaletteIndex(static_cast<BYTE>(i));
        SetPaletteIndex(static_cast<BYTE>(i), static_cast<BYTE>((e.rgbRed * (100 - p) + r * p) / 100),
                        static_cast<BYTE>((e.rgbGreen * (100 - p) + g * p) / 100),
                        static_cast<BYTE>((e.rgbBlue * (100 - p) + b * p) / 100));
    }
}

void CxDib::Clear(BYTE bval)
{
    if (hDib)
        std::memset(GetBits(), bval, m_bi.biSizeImage);
}

void CxDib::Clone(const CxDib* src)
{
    if (!src || src == this)
        return;
    if (!src->hDib) {
        Free();
        return;
    }
    if (Create(src->GetWidth(), src->GetHeight(), src->GetBitCount()))
        std::memcpy(hDib, src->hDib, static_cast<size_t>(GetSize()));
}

LONG CxDib::WriteBMP(const char16_t* bmpFileName)
{
    if (!bmpFileName || !*bmpFileName || !hDib)
        return 0;
    const std::string path = lw::NarrowText(bmpFileName);
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeWrite | CFile::shareExclusive))
        return 0;
    try {
        file.SetLength(0);
        BITMAPFILEHEADER fh{};
        fh.bfType = kBM;
        fh.bfSize = static_cast<DWORD>(GetSize()) + kFileHeaderSize;
        fh.bfOffBits = kFileHeaderSize + m_bi.biSize + GetPaletteSize();
        file.Write(&fh, sizeof fh);
        file.Write(hDib, static_cast<UINT>(GetSize()));
        file.Close();
    } catch (CException* e) {
        e->Delete();
        file.Abort();
        return 0;
    }
    return 1;
}

LONG CxDib::GetSize() const
{
    return static_cast<LONG>(m_bi.biSize + GetPaletteSize() + m_bi.biSizeImage);
}

BYTE* CxDib::GetBits() const
{
    return hDib ? static_cast<BYTE*>(hDib) + m_bi.biSize + GetPaletteSize() : nullptr;
}

bool CxDib::IsWin30Dib() const
{
    return hDib && static_cast<const BITMAPINFOHEADER*>(hDib)->biSize == kInfoSize;
}

RGBQUAD CxDib::RGBtoHSL(RGBQUAD lRGBColor)
{
    const int R = lRGBColor.rgbRed, G = lRGBColor.rgbGreen, B = lRGBColor.rgbBlue;
    const int cMax = std::max({R, G, B}), cMin = std::min({R, G, B});
    const int L = ((cMax + cMin) * HSLMAX + RGBMAX) / (2 * RGBMAX);
    int S, H;
    if (cMax == cMin) {
        S = 0;
        H = UNDEFINED;
    } else {
        if (L <= HSLMAX / 2)
            S = ((cMax - cMin) * HSLMAX + (cMax + cMin) / 2) / (cMax + cMin);
        else
            S = ((cMax - cMin) * HSLMAX + (2 * RGBMAX - cMax - cMin) / 2) / (2 * RGBMAX - cMax - cMin);
        const int d = cMax - cMin;
        const int Rdelta = ((cMax - R) * (HSLMAX / 6) + d / 2) / d;
        const int Gdelta = ((cMax - G) * (HSLMAX / 6) + d / 2) / d;
        const int Bdelta = ((cMax - B) * (HSLMAX / 6) + d / 2) / d;
        if (R == cMax)
            H = Bdelta - Gdelta;
        else if (G == cMax)
            H = HSLMAX / 3 + Rdelta - Bdelta;
        else
            H = 2 * HSLMAX / 3 + Gdelta - Rdelta;
        // Reds just short of a full turn lie at the top of the hue circle.
        if (H < 0)
            H += HSLMAX;
        if (H > HSLMAX)
            H -= HSLMAX;
    }
    return RGBQUAD{static_cast<BYTE>(L), static_cast<BYTE>(S), static_cast<BYTE>(H), 0};
}

WORD CxDib::HueToRGB(WORD n1, WORD n2, WORD hue)
{
    if (hue > HSLMAX)
        hue = static_cast<WORD>(hue - HSLMAX);
    if (hue < HSLMAX / 6)
        return static_cast<WORD>(n1 + ((n2 - n1) * hue + HSLMAX / 12) / (HSLMAX / 6));
    if (hue < HSLMAX / 2)
        return n2;
    if (hue < HSLMAX * 2 / 3)
        return static_cast<WORD>(n1 + ((n2 - n1) * (HSLMAX * 2 / 3 - hue) + HSLMAX / 12) / (HSLMAX / 6));
    return n1;
}

RGBQUAD CxDib::HSLtoRGB(COLORREF cHSLColor)
{
    return HSLtoRGB(RGBQUAD{GetBValue(cHSLColor), GetGValue(cHSLColor), GetRValue(cHSLColor), 0});
}

RGBQUAD CxDib::HSLtoRGB(RGBQUAD lHSLColor)
{
    const int hue = lHSLColor.rgbRed, sat = lHSLColor.rgbGreen, lum = lHSLColor.rgbBlue;
    BYTE R, G, B;
    if (sat == 0) {
        R = G = B = static_cast<BYTE>(lum * RGBMAX / HSLMAX);
    } else {
        const int high = lum <= HSLMAX / 2 ? (lum * (HSLMAX + sat) + HSLMAX / 2) / HSLMAX
                                           : lum + sat - (lum * sat + HSLMAX / 2) / HSLMAX;
        const auto n2 = static_cast<WORD>(high);
        const auto n1 = static_cast<WORD>(2 * lum - high);
        R = static_cast<BYTE>((HueToRGB(n1, n2, static_cast<WORD>(hue + HSLMAX / 3)) * RGBMAX + HSLMAX / 2) /
                              HSLMAX);
        G = static_cast<BYTE>((HueToRGB(n1, n2, static_cast<WORD>(hue)) * RGBMAX + HSLMAX / 2) / HSLMAX);
        B = static_cast<BYTE>((HueToRGB(n1, n2, static_cast<WORD>(hue - HSLMAX / 3)) * RGBMAX + HSLMAX / 2) /
                              HSLMAX);
    }
    return RGBQUAD{B, G, R, 0};
}

RGBQUAD CxDib::RGB2RGBQUAD(COLORREF cr)
{
    return RGBQUAD{GetBValue(cr), GetGValue(cr), GetRValue(cr), 0};
}

COLORREF CxDib::RGBQUAD2RGB(RGBQUAD c)
{
    return RGB(c.rgbRed, c.rgbGreen, c.rgbBlue);
}

} // namespace lw::qzcolor
