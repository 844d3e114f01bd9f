#pragma once
// Bitmaps and DIBs, and the transfers between them and DCs. A DIB section's pixels are the
// caller's to read and write through its bits pointer: rows 4-byte aligned, the bottom row first for
// a positive height and the top row first for a negative one; colours in RGBQUAD order (blue first).
// Drawing into a DC writes those pixels at once; GdiFlush is implied.
// On 32-bit surfaces drawing clears the fourth byte of each pixel it writes, as GDI does, while
// BitBlt from a 32-bit source copies all four.

#include "gdi/export.h"
#include "gdi/types.h"

// Device-dependent bitmaps (kept top row first; their rows reach the caller 2-byte aligned).
// A monochrome bitmap turns 0 into the text and 1 into the background colour when drawn on colour.
QZGDI_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
QZGDI_API HBITMAP CreateBitmapIndirect(const BITMAP* bitmap);
// Of the format of hdc's surface: monochrome while a memory DC holds its initial bitmap. A width or
// height of 0 gives a 1 by 1 monochrome bitmap.
QZGDI_API HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
QZGDI_API HBITMAP CreateDiscardableBitmap(HDC hdc, int width, int height);
// A compatible bitmap (of hdc as above) set from the DIB when init has CBM_INIT.
QZGDI_API HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                 const BITMAPINFO* info, UINT usage);
// 1, 4, 8 (colour table), 16, 24 or 32 bits per pixel, BI_RGB or BI_BITFIELDS (16 and 32 bits);
// *bits gets the zero-filled pixels. Sections of file mappings are not available.
QZGDI_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                   DWORD offset);
// Bitmap rows as the DIB of info describes them (converted as needed); with null bits only the
// header (and for 1 to 8 bits the colour table) is filled. Returns the rows copied.
QZGDI_API int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info,
                        UINT usage);
QZGDI_API int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
                        const BITMAPINFO* info, UINT usage);
// The colour table of the DIB section selected into hdc.
QZGDI_API UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors);
QZGDI_API UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors);
// The pixels as rows of 2-byte aligned width, top row first.
QZGDI_API LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits);
QZGDI_API LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits);
// A size in 0.1 mm that the bitmap carries for its owner.
QZGDI_API BOOL SetBitmapDimensionEx(HBITMAP bitmap, int width, int height, LPSIZE previous);
QZGDI_API BOOL GetBitmapDimensionEx(HBITMAP bitmap, LPSIZE size);

// DIB to DC one to one: (xSrc, ySrc) counts from the DIB's lower-left corner for a bottom-up DIB
// and from its upper-left for a top-down one; bits holds the lines start .. start + lines - 1.
// Returns the lines set, 0 on failure.
QZGDI_API int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                                UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info,
                                UINT usage);
// DIB to DC through the stretch mode and a raster operation; negative sizes mirror. Returns the
// source height, 0 on failure.
QZGDI_API int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                            int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                            DWORD rop);

// DC to DC with a ternary raster operation; positions and sizes are logical in each DC.
QZGDI_API BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);
QZGDI_API BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                          int srcWidth, int srcHeight, DWORD rop);
QZGDI_API BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
// A stretched copy that leaves out the source pixels of the transparent colour.
QZGDI_API BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                              int srcWidth, int srcHeight, UINT transparent);
// Source over destination with a constant alpha and, with AC_SRC_ALPHA, the source's own
// (premultiplied) alpha.
QZGDI_API BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                          int srcWidth, int srcHeight, BLENDFUNCTION blend);

namespace lw
{
// Installed by the resource layer: loads a bitmap resource (an id as MAKEINTRESOURCE or a name).
using BitmapLoader = HBITMAP (*)(HINSTANCE module, LPCSTR name);
// Returns the loader it replaces.
QZGDI_API BitmapLoader SetBitmapLoader(BitmapLoader loader);
// The bitmap from the installed loader; without one the hook "BitmapLoader" is reported missing and
// the answer is null with ERROR_CALL_NOT_IMPLEMENTED.
QZGDI_API HBITMAP LoadBitmapResource(HINSTANCE module, LPCSTR name);

// The pixels of hdc's surface under a rectangle (logical units), for a picture written there
// directly instead of through a DIB and a copy: the rectangle's top-left pixel, the byte step to
// the row below (negative on a bottom-up surface) and the fourth byte a copy of 24-bit pixels
// writes there (0, or 255 on a window's image).
struct SurfacePixels {
    BYTE* bits = nullptr;
    LONG rowStep = 0;
    BYTE fourth = 0;
};
// TRUE when hdc is a 32-bit memory or image surface that maps logical units one to one (its
// origins may move them) and the whole non-empty rectangle lies inside the surface and every clip;
// FALSE, pixels untouched, otherwise. The bits stay valid while the DC keeps its surface.
QZGDI_API BOOL GetSurfacePixels(HDC hdc, const RECT& rect, SurfacePixels* pixels);
// Sets width x rows pixels from pixels.bits to what a copy of black 24-bit pixels writes there
// (the fourth byte included), rows on the pool's threads.
QZGDI_API void ClearSurfacePixels(const SurfacePixels& pixels, int width, int rows);
} // namespace lw
