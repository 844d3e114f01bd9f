#pragma once
// Device-independent bitmaps in one movable global-memory block (header, colour table, pixel
// rows) passed around as a DIB handle, and CxDib, a small bitmap object on its own heap block with
// pixel and palette access and RGB/HSL conversions on the 0 to 240 scale.
// THREAD-SAFETY: a DIB handle or a CxDib is used by one thread at a time.

#include "gdi/export.h"
#include "gdi/types.h"
#include "win32/globalmem.h"
#include "win32/types.h"

class CPalette;

// A global-memory handle (win32/globalmem.h) of a packed DIB: BITMAPINFOHEADER (or the 12-byte
// BITMAPCOREHEADER), the colour table (1 to 8 bits per pixel), then rows 4-byte aligned, the bottom
// row first for a positive height and the top row first for a negative one.
using HDIB = HGLOBAL;

// A zero-filled DIB, top row first (negative height), with the grey colour table for up to 8 bits
// per pixel and 4 spare bytes after the rows for 24 and 32. Width and height below 1 count as 1.
// Null for a bit count other than 1 to 8, 24 or 32 (ERROR_INVALID_PARAMETER), for sizes whose
// image would not fit a BMP file, and when memory runs out.
QZGDI_API HDIB CreateDIB(LONG width, LONG height, WORD bitCount);
// TRUE once freed; FALSE for a null or unknown handle.
QZGDI_API BOOL DestroyDIB(HDIB hDib);
// A new moveable, zero-initialised block with the same bytes; null when memory runs out.
QZGDI_API HANDLE CopyHandle(HANDLE h);
QZGDI_API BITMAPINFO* DIBLock(HDIB hDib);
QZGDI_API void DIBUnlock(HDIB hDib);

// On a locked DIB (null gives 0 or null).
QZGDI_API LPSTR FindDIBBits(void* lpbi);
QZGDI_API BYTE* DibData(BITMAPINFO* lpbi);
QZGDI_API DWORD DIBWidth(const void* lpbi);
// Absolute: the number of rows whatever their order.
QZGDI_API DWORD DIBHeight(const void* lpbi);
// Colour-table size in bytes (3 per entry after a core header, else 4).
QZGDI_API WORD PaletteSize(const void* lpbi);
// The used-colour count when set, else 2, 16 or 256 for 1, 4 and 8 bits per pixel, else 0.
QZGDI_API WORD DIBNumColors(const void* lpbi);

// Writes pixels of 24 or 32 bits (blue, green, red and for 32 bits an unused byte; rows top first,
// stride bytes apart) to a PNG file; FALSE with the last error set when it cannot be written.
QZGDI_API BOOL SavePixelsPng(const char* path, const BYTE* pixels, LONG width, LONG height, LONG stride,
                             WORD bitCount);

// Colour tables: entry i of the DIB's table (as far as it reaches) for pixel value i. A DIB without
// a colour table (more than 8 bits per pixel) is left unchanged.
// Grey: i * 256 / 2^bits for red, green and blue.
QZGDI_API void GreyDIB(HDIB hDib);
// The built-in pseudo-colour scales.
QZGDI_API void RainBowDIB(HDIB hDib);
QZGDI_API void GammaDIB(HDIB hDib);
QZGDI_API void RcmDIB(HDIB hDib);
// The palette's first 2^bits colours (black where the palette ends).
QZGDI_API void DIBSetColors(HDIB hDib, CPalette* pPal);
// As many palette colours as both the palette and the colour table hold.
QZGDI_API void DibSetPalette(HDIB hDib, CPalette* pPal);
// A logical palette of the DIB's colours, attached to pPal (a palette it held before is deleted);
// FALSE for a DIB without colour table or when the palette cannot be made.
QZGDI_API BOOL CreateDIBPalette(HDIB hDib, CPalette* pPal);
// Every byte of the pixel rows, the padding included.
QZGDI_API void DIBSet(HDIB hDib, BYTE value);

// Draws lpDIBRect of the DIB (y counted down from the image's top, whatever the row order) into
// lpDCRect: one to one when the sizes agree, with the rows outside lpLimit's top and bottom left
// out, else stretched. With fewer than 24 bits per pixel, pPal is selected as a background palette
// for the call. Returns the scan lines the transfer reports, 0 when nothing was drawn.
QZGDI_API int PaintDIB(HDC hDC, LPRECT lpDCRect, HDIB hDib, LPRECT lpDIBRect, CPalette* pPal,
                       LPRECT lpLimit = nullptr);

// Reads an uncompressed BMP file with a 40-byte header, a positive height and 1, 4, 8, 24 or 32 bits
// per pixel; the DIB keeps the file's header (its row order and counts). Null on any failure, with
// the last error set: the open's error, ERROR_INVALID_DATA for a header that does not fit the file
// or the format, ERROR_HANDLE_EOF for a file that ends early. Nothing is allocated or read before
// the header is checked against the file's size.
QZGDI_API HDIB DIBLoad(LPCSTR lpszPath);
// Writes the DIB as a BMP file, rows bottom first as the format has them (a top-down DIB is
// written in reverse order with a positive height); the DIB itself is left as it was. The file is
// saved safely (win32/safesave.h): a failure leaves an old file as it was and no temporary.
// 0 on success, else a Win32 error code (also the last error; a full disk or a file-size limit is
// ERROR_DISK_FULL).
QZGDI_API int SaveDIB(HDIB hDib, LPCSTR lpszPath);

// A bitmap on its own heap block (header, colour table, bottom row first). Pixel (x, y) lies in
// memory row height - 1 - y. Copies own their block.
class QZGDI_API CxDib
{
  public:
    CxDib();
    ~CxDib();
    CxDib(const CxDib& other);
    CxDib& operator=(const CxDib& other);
    CxDib(CxDib&& other) noexcept;
    CxDib& operator=(CxDib&& other) noexcept;

    // A zero-filled bitmap of 1, 4, 8, 24 or 32 bits (the count is raised to the next of them);
    // the block, or null (and an empty bitmap) when it cannot be made.
    HDIB Create(DWORD dwWidth, DWORD dwHeight, WORD wBitCount);
    // The whole bitmap at (x, y), memory row 0 at the top, one to one or stretched;
    // FALSE without a block or DC, or when the transfer fails.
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
    // Writes a BMP file over an existing file (a missing one is not created), saved safely as
    // SaveDIB does; 1 when written, else 0 with the last error set. The wide form takes UTF-16.
    LONG WriteBMP(const char* bmpFileName);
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
    static RGBQUAD RGBtoRGBQUAD(COLORREF cr) { return RGB2RGBQUAD(cr); }
    static COLORREF RGBQUAD2RGB(RGBQUAD c);
    static COLORREF RGBQUADtoRGB(RGBQUAD c) { return RGBQUAD2RGB(c); }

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
