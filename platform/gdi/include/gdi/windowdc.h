#pragma once
// DCs of windows. The window layer makes them (on its widgets) and installs itself here; until it
// does, GetDC, GetWindowDC and ReleaseDC report the missing hook ("WindowDCProvider::getDC",
// "WindowDCProvider::releaseDC") and fail with ERROR_CALL_NOT_IMPLEMENTED.

#include "gdi/export.h"
#include "gdi/types.h"

namespace lw
{

// The window layer's side: getDC makes a DC for the window's client area (or with wholeWindow,
// the whole window; a null window is the screen); releaseDC ends one and returns 1, or 0 when the
// DC was not the window's; visibleRegion sets the region to the part of the window's client area
// that shows on the screen, in screen coordinates, and returns 1, or 0 when it cannot tell. All
// are called on the thread that asked.
struct WindowDCProvider {
    HDC (*getDC)(HWND window, BOOL wholeWindow, void* context);
    int (*releaseDC)(HWND window, HDC hdc, void* context);
    void* context;
    int (*visibleRegion)(HWND window, HRGN region, void* context) = nullptr;
};

// Installs the provider (copied); null removes it.
QZGDI_API void SetWindowDCProvider(const WindowDCProvider* provider);

} // namespace lw

QZGDI_API HDC GetDC(HWND window);
QZGDI_API HDC GetWindowDC(HWND window);
QZGDI_API int ReleaseDC(HWND window, HDC hdc);
// The window a DC draws on (set by the window layer when it makes the DC), else null.
QZGDI_API HWND WindowFromDC(HDC hdc);
// With SYSRGN, the region becomes the visible part of the DC's window in screen coordinates:
// 1 when done, 0 for a DC of no window, -1 on error (an unknown DC or region, another kind).
constexpr INT SYSRGN = 4;
QZGDI_API int GetRandomRgn(HDC hdc, HRGN region, INT which);
