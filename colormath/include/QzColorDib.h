#pragma once
// The colour maths library's own bitmap class. It differs from the utility library's CxDib (its
// BMP writer takes a wide path; it has no RGBtoRGBQUAD/RGBQUADtoRGB; its hue step is the colour
// maths' own), so it lives in namespace lw::qzcolor: the two classes never share a symbol.
// THREAD-SAFETY: an object is used by one thread at a time.

#include "QzColor.h"

#include "gdi/types.h"
#include "win32/types.h"

namespace lw::qzcolor {

using HDIB = HGLOBAL;

// A bitmap on its own heap block (header, colour table, bottom row first). Pixel (x, y) lies in
// memory row height - 1 - y. Copies own their block.
class QZCOLOR_API CxDib {
public:
    static constexpr int32_t HSLMAX = 240;
    static constexpr int32_t RGBMAX = 255;
    static constexpr int32_t HUEUNDEFINED = 160;

    CxDib();
    ~CxDib();
    CxDib(const CxDib& other);
    CxDib& operator=(const CxDib& other);

    // A zero-filled bitmap of 1, 4, 8, 24 or 32 bits (the count is raised to the next of them);
    // the block, or null (and an empty bitmap) when it cannot be made.
    HDIB Create(DWORD dwWidth, DWORD dwHeight, WORD wBitCount);
    // The whole bitmap at (x, y), memory row 0 at the top, one to one or stretched; FALSE without a
    // block or DC, or when the transfer fails.
    LONG Draw(HDC hDC, LONG xoffset, LONG yoffset);
    LONG Stretch(HDC hDC, LONG xoffset, LONG yoffset, LONG xsize, LONG ysize);

    void SetPaletteIndex(BYTE idx, BYTE R, BYTE G, BYTE B);
    void SetPaletteIndex(BYTE idx, RGBQUAD c);
    void SetPaletteIndex(BYTE idx, COLORREF cr);
    RGBQUAD GetPaletteIndex(BYTE idx) const;
    BYTE GetPixelIndex(LONG x, LONG y) const;
    void SetPixelIndex(LONG x, LONG y, BYTE i);
    RGBQUAD GetPixelColor(LONG x, LONG y) const;
    void SetPixelColor(LONG x, LONG y, RGBQUAD c);
    void SetPixelColor(LONG x, LONG y, COLORREF cr);
    // The nearest colour-table entry, the first of equally near ones; 0 without colour table.
    BYTE GetNearestIndex(RGBQUAD c) const;
    // Entry i = grey i, then entry 0 black and the last entry white.
    void SetGrayPalette();
    // Moves every entry perc percent (0 to 100) towards the colour.
    void BlendPalette(COLORREF cr, LONG perc);
    void Clear(BYTE bval = 0);
    // A copy of the source's bitmap; an empty source empties this one.
    void Clone(const CxDib* src);
    // Writes a BMP file over an existing file (a missing one is not created); 1 when written, else 0.
    LONG WriteBMP(const char16_t* bmpFileName);

    LONG GetSize() const;
    BOOL IsValid() const { return hDib != nullptr; }
    BYTE* GetBits() const;
    WORD GetPaletteSize() const { return static_cast<WORD>(m_nColors * sizeof(RGBQUAD)); }
    bool IsWin30Dib() const;
    DWORD GetHeight() const { return static_cast<DWORD>(m_bi.biHeight); }
    DWORD GetWidth() const { return static_cast<DWORD>(m_bi.biWidth); }
    DWORD GetLineWidth() const { return m_LineWidth; }
    WORD GetNumColors() const { return m_nColors; }
    WORD GetBitCount() const { return m_bi.biBitCount; }

    // HSL packed into an RGBQUAD: lightness in rgbBlue, saturation in rgbGreen, hue in rgbRed, each
    // 0 to 240 (undefined hue 160). The COLORREF form carries hue, saturation and lightness in its
    // red, green and blue bytes.
    static RGBQUAD RGBtoHSL(RGBQUAD lRGBColor);
    static RGBQUAD HSLtoRGB(COLORREF cHSLColor);
    static RGBQUAD HSLtoRGB(RGBQUAD lHSLColor);
    static RGBQUAD RGB2RGBQUAD(COLORREF cr);
    static COLORREF RGBQUAD2RGB(RGBQUAD c);

protected:
    static WORD HueToRGB(WORD n1, WORD n2, WORD hue);

    void* hDib;            // header, colour table and bits; null while empty
    BITMAPINFOHEADER m_bi; // positive height
    DWORD m_LineWidth;     // bytes per row
    WORD m_nColors;        // 2, 16, 256, or 0 for true colour

private:
    void Free();
    BYTE* PixelAddress(LONG x, LONG y) const;
};

} // namespace lw::qzcolor
