#pragma once
// Points (1/72 inch) and screen pixels for the scriptable objects of the main program: reading
// converts pixels to points unrounded, writing converts points to pixels rounded half up.

#include "mfc/winuser.h"

#include <cmath>

namespace qz
{

// The screen's dots per inch: horizontal (Left, Width) or vertical (Top, Height); 96 when unknown.
int ScreenPixelsPerInch(bool horizontal);

inline double PixelsToPoints(double pixels, int ppi)
{
    return pixels * 72.0 / ppi;
}

inline LONG PointsToPixels(double points, int ppi)
{
    return static_cast<LONG>(std::floor(points * ppi / 72.0 + 0.5));
}

// The pixels of a position a script gives; false for a value that is no number or lies beyond
// what a window position holds (a cast of such a double to LONG is undefined).
inline bool PointsToScreenPixels(double points, int ppi, LONG* pixels)
{
    const double exact = std::floor(points * ppi / 72.0 + 0.5);
    if (!std::isfinite(exact) || std::abs(exact) > 32767.0)
        return false;
    *pixels = static_cast<LONG>(exact);
    return true;
}

} // namespace qz
