#pragma once
// Device contexts and GDI objects: creating and selecting pens, brushes, fonts, regions and
// palettes, the DC's attributes, its state stack, the mapping between logical and device
// coordinates, and clipping.
// Every HDC and GDI object is an entry of the layer's own handle table: values never repeat, and a
// stale or foreign handle is refused (ERROR_INVALID_HANDLE) instead of being followed.
// THREAD-SAFETY: the handle table is locked; a DC (with the bitmap selected into it) is used by one
// thread at a time, as in GDI. Objects may be shared between threads once made.

#include "gdi/export.h"
#include "gdi/types.h"

// --- Device contexts ---------------------------------------------------------------------------
// A memory DC compatible with hdc (or the screen for null), holding a 1 by 1 monochrome bitmap.
QZGDI_API HDC CreateCompatibleDC(HDC hdc);
// Deletes a DC made here or by the window layer; the objects selected into it stay.
QZGDI_API BOOL DeleteDC(HDC hdc);
// Not available: printer and display DCs by driver name fail with ERROR_CALL_NOT_IMPLEMENTED.
QZGDI_API HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
QZGDI_API HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
// Pushes the DC's state (objects, colours, modes, mapping, clip, position); returns the new level.
QZGDI_API int SaveDC(HDC hdc);
// Pops to a level returned by SaveDC, or by -n levels from the top.
QZGDI_API BOOL RestoreDC(HDC hdc, int savedDC);
// 96 dots per inch; sizes, depth and colours of the DC's surface (the selected bitmap's for a memory DC).
// Printer DCs answer their page and resolution (gdi/print.h).
QZGDI_API int GetDeviceCaps(HDC hdc, int index);
// Drawing is not batched: every call has reached the pixels when it returns.
QZGDI_API BOOL GdiFlush();

// --- Objects -----------------------------------------------------------------------------------
// Selects a pen, brush, font or bitmap and returns the one it replaces (null on failure); a region
// becomes the clip region and the region type is returned. A bitmap can be in one DC at a time.
QZGDI_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
// The selected object of a kind (OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP, OBJ_PAL).
QZGDI_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
QZGDI_API HGDIOBJ GetStockObject(int index);
// Deletes an object; stock objects are left alone. An object selected into a DC lives on until it
// is no longer selected anywhere, then it goes.
QZGDI_API BOOL DeleteObject(HGDIOBJ object);
// OBJ_PEN ... OBJ_MEMDC; 0 for a value that is no live object.
QZGDI_API DWORD GetObjectType(HGDIOBJ object);
// The object's record: LOGPEN/EXTLOGPEN, LOGBRUSH, LOGFONTA, BITMAP or DIBSECTION, or the WORD
// entry count of a palette. With a null buffer, the size needed.
QZGDI_API int GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
inline int GetObject(HGDIOBJ object, int size, LPVOID buffer)
{
    return GetObjectA(object, size, buffer);
}
// Nothing to reset without palettes on the device; TRUE for a live brush or palette.
QZGDI_API BOOL UnrealizeObject(HGDIOBJ object);

// Pens: width 0 is one pixel whatever the mapping; wider pens are in logical units.
QZGDI_API HPEN CreatePen(int style, int width, COLORREF color);
QZGDI_API HPEN CreatePenIndirect(const LOGPEN* logPen);
// Cosmetic or geometric pens with end caps, joins and (PS_USERSTYLE) dash lengths.
QZGDI_API HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                            const DWORD* styles);

// Brushes: solid, hatched (8 by 8, the background in the DC's background colour when OPAQUE),
// pattern (a copy of the bitmap; a monochrome one takes the DC's text and background colours).
QZGDI_API HBRUSH CreateSolidBrush(COLORREF color);
QZGDI_API HBRUSH CreateHatchBrush(int hatch, COLORREF color);
QZGDI_API HBRUSH CreatePatternBrush(HBITMAP bitmap);
// A packed DIB (header, colour table, bits) as the pattern.
QZGDI_API HBRUSH CreateDIBPatternBrushPt(const void* packedDIB, UINT usage);
QZGDI_API HBRUSH CreateBrushIndirect(const LOGBRUSH* logBrush);
QZGDI_API BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT previous);
QZGDI_API BOOL GetBrushOrgEx(HDC hdc, LPPOINT point);
// The colours of the stock DC_BRUSH and DC_PEN in this DC; each returns the previous one.
QZGDI_API COLORREF SetDCBrushColor(HDC hdc, COLORREF color);
QZGDI_API COLORREF SetDCPenColor(HDC hdc, COLORREF color);
QZGDI_API COLORREF GetDCBrushColor(HDC hdc);
QZGDI_API COLORREF GetDCPenColor(HDC hdc);

// Fonts: LOGFONT to an outline font of the system (height < 0 character height, > 0 cell height,
// in logical units; weight, italic, underline, strike-out; escapement in tenths of a degree).
// Windows face names map to the installed families (sans, serif, monospace) when absent.
QZGDI_API HFONT CreateFontIndirectA(const LOGFONTA* logFont);
inline HFONT CreateFontIndirect(const LOGFONTA* logFont)
{
    return CreateFontIndirectA(logFont);
}
QZGDI_API HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                            DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                            DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);
inline HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                        DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                        DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName)
{
    return CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                       outPrecision, clipPrecision, quality, pitchAndFamily, faceName);
}

// Palettes: kept data. There is no palette device, so realising maps nothing and returns 0.
QZGDI_API HPALETTE CreatePalette(const LOGPALETTE* logPalette);
// 256 colours: the 20 reserved colours (first ten, last ten), a 6 by 6 by 6 cube and 20 greys.
QZGDI_API HPALETTE CreateHalftonePalette(HDC hdc);
QZGDI_API HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL forceBackground);
QZGDI_API UINT RealizePalette(HDC hdc);
QZGDI_API UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries);
QZGDI_API UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
QZGDI_API BOOL ResizePalette(HPALETTE palette, UINT count);
// The entry nearest to the colour (squared distance, the first on ties); CLR_INVALID on error.
QZGDI_API UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color);
// The colour the DC would draw for the one asked (exact in true colour; nearest entry on indexed surfaces).
QZGDI_API COLORREF GetNearestColor(HDC hdc, COLORREF color);
// The 20 reserved colours of the default palette.
QZGDI_API UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, LPPALETTEENTRY entries);

// --- Attributes --------------------------------------------------------------------------------
// Each Set returns the previous value (CLR_INVALID, 0 or GDI_ERROR on a bad DC).
QZGDI_API COLORREF SetBkColor(HDC hdc, COLORREF color);
QZGDI_API COLORREF GetBkColor(HDC hdc);
QZGDI_API int SetBkMode(HDC hdc, int mode);
QZGDI_API int GetBkMode(HDC hdc);
QZGDI_API COLORREF SetTextColor(HDC hdc, COLORREF color);
QZGDI_API COLORREF GetTextColor(HDC hdc);
QZGDI_API UINT SetTextAlign(HDC hdc, UINT align);
QZGDI_API UINT GetTextAlign(HDC hdc);
// The binary raster operation of pens and brushes (R2_*); all 16 are carried out.
QZGDI_API int SetROP2(HDC hdc, int rop2);
QZGDI_API int GetROP2(HDC hdc);
QZGDI_API int SetStretchBltMode(HDC hdc, int mode);
QZGDI_API int GetStretchBltMode(HDC hdc);
QZGDI_API int SetPolyFillMode(HDC hdc, int mode);
QZGDI_API int GetPolyFillMode(HDC hdc);
QZGDI_API int SetTextCharacterExtra(HDC hdc, int extra);
QZGDI_API int GetTextCharacterExtra(HDC hdc);

// --- Mapping -----------------------------------------------------------------------------------
// device = (logical - window origin) * viewport extent / window extent + viewport origin, rounded.
// The metric and English modes use 96 dots per inch (a printer's resolution on its DC) with y upward; extents
// are kept only in MM_ISOTROPIC (which shrinks the viewport extent to equal scales) and MM_ANISOTROPIC.
QZGDI_API int SetMapMode(HDC hdc, int mode);
QZGDI_API int GetMapMode(HDC hdc);
QZGDI_API BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT previous);
QZGDI_API BOOL GetWindowOrgEx(HDC hdc, LPPOINT point);
QZGDI_API BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT previous);
QZGDI_API BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE previous);
QZGDI_API BOOL GetWindowExtEx(HDC hdc, LPSIZE size);
QZGDI_API BOOL ScaleWindowExtEx(HDC hdc, int xNum, int xDenom, int yNum, int yDenom, LPSIZE previous);
QZGDI_API BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous);
QZGDI_API BOOL GetViewportOrgEx(HDC hdc, LPPOINT point);
QZGDI_API BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT previous);
QZGDI_API BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE previous);
QZGDI_API BOOL GetViewportExtEx(HDC hdc, LPSIZE size);
QZGDI_API BOOL ScaleViewportExtEx(HDC hdc, int xNum, int xDenom, int yNum, int yDenom, LPSIZE previous);
QZGDI_API BOOL DPtoLP(HDC hdc, LPPOINT points, int count);
QZGDI_API BOOL LPtoDP(HDC hdc, LPPOINT points, int count);

// --- Regions and clipping ----------------------------------------------------------------------
// Regions are sets of whole pixels; rectangles exclude their right and bottom edge.
QZGDI_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
QZGDI_API HRGN CreateRectRgnIndirect(const RECT* rect);
QZGDI_API HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
QZGDI_API HRGN CreateEllipticRgnIndirect(const RECT* rect);
QZGDI_API HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int widthEllipse,
                                  int heightEllipse);
QZGDI_API HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
QZGDI_API HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fillMode);
// dest := src1 op src2 (RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY); the region type or ERROR.
QZGDI_API int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
QZGDI_API BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
QZGDI_API int OffsetRgn(HRGN region, int dx, int dy);
QZGDI_API int GetRgnBox(HRGN region, LPRECT rect);
QZGDI_API BOOL PtInRegion(HRGN region, int x, int y);
QZGDI_API BOOL RectInRegion(HRGN region, const RECT* rect);
QZGDI_API BOOL EqualRgn(HRGN a, HRGN b);

// The clip region is in device coordinates; the clip rectangles below are logical.
// A copy of the region becomes the clip region (null removes clipping); the type of the new clip.
QZGDI_API int SelectClipRgn(HDC hdc, HRGN region);
QZGDI_API int ExtSelectClipRgn(HDC hdc, HRGN region, int mode);
QZGDI_API int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
QZGDI_API int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
QZGDI_API int OffsetClipRgn(HDC hdc, int dx, int dy);
// The bounds of the visible area in logical coordinates and its region type.
QZGDI_API int GetClipBox(HDC hdc, LPRECT rect);
// 1 with a copy of the clip region in region, 0 when the DC has none, -1 on error.
QZGDI_API int GetClipRgn(HDC hdc, HRGN region);
QZGDI_API BOOL PtVisible(HDC hdc, int x, int y);
QZGDI_API BOOL RectVisible(HDC hdc, const RECT* rect);
