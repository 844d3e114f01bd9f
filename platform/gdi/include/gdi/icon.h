#pragma once
// Icons and cursors made from bitmaps: a 32-bit colour bitmap with alpha (when any pixel has a
// non-zero alpha), or a colour bitmap with an AND mask (1 = transparent, where the colour is
// XORed onto the screen), or a monochrome AND/XOR pair. HICON values are entries of the layer's
// handle table; loading icon resources belongs to the resource layer.

#include "gdi/export.h"
#include "gdi/types.h"

// The icon keeps copies of the bitmaps; the caller still owns and deletes its own.
QZGDI_API HICON CreateIconIndirect(PICONINFO info);
// From AND and XOR bits in device-dependent layout (rows 2-byte aligned, top row first); the XOR
// bits at 1 or 32 bits per pixel.
QZGDI_API HICON CreateIcon(HINSTANCE instance, int width, int height, BYTE planes, BYTE bitsPixel,
                           const BYTE* andBits, const BYTE* xorBits);
// Copies of the bitmaps (a 32-bit colour bitmap and a monochrome mask), which the caller deletes.
// An icon's hot spot is its centre.
QZGDI_API BOOL GetIconInfo(HICON icon, PICONINFO info);
QZGDI_API HICON CopyIcon(HICON icon);
QZGDI_API BOOL DestroyIcon(HICON icon);
inline HCURSOR CopyCursor(HCURSOR cursor)
{
    return CopyIcon(cursor);
}
inline BOOL DestroyCursor(HCURSOR cursor)
{
    return DestroyIcon(cursor);
}
// Draws at (x, y) in width by height (0: the icon's size; with DI_DEFAULTSIZE 32 by 32), scaled
// smoothly; DI_MASK, DI_IMAGE or both (DI_NORMAL). With a brush, the background is filled with it
// first.
QZGDI_API BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT step,
                          HBRUSH flickerFreeBrush, UINT flags);
// DrawIconEx at 32 by 32 pixels.
QZGDI_API BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
