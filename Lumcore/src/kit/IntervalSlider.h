#pragma once
// The interval slider, window class "ILineClass": a bar showing [low, high] inside [minimum,
// maximum] (0 to 100 at creation) with a thumb at each end; the thumbs or the span between them are
// dragged with the mouse, the arrow keys move the ends (Left low - 1, Right high + 1, Shift+Left
// high - 1, Shift+Right low + 1, Ctrl both, Home low to the minimum). A drag keeps low below
// high; a key step keeps both in the range, so Ctrl+Left at the bottom may make them equal. Every
// step and drag, and gaining or losing the focus, is sent to the parent as WM_COMMAND (id, code 0).
//
// THREAD-SAFETY: the window's thread.

#include "LumcoreExport.h"

#include "win32/types.h"

struct ILineData {
    int minimum = 0;
    int maximum = 100;
    int low = 0;
    int high = 100;
    RECT client{};
    // Left area, low thumb, span, high thumb, right area.
    RECT parts[5]{};
    HBRUSH outer = nullptr;
    LPARAM lastMouse = 0;
    // 0 none, 1 low thumb, 2 span, 3 high thumb.
    int dragged = 0;
};

// Registers the class (done when the library loads); the atom, 0 on failure.
LUMCORE_API ATOM RegisterIntervalSlider();
// The window's record (its extra value at index 0); null for another window.
LUMCORE_API ILineData* IntervalSliderData(HWND window);
