#pragma once
// The range of positions, sizes and moves scripts may give the spots and annotations of a view:
// well inside 32 bits, also once the view has zoomed data pixels into view pixels. A value beyond
// is refused as an overflow (DISP_E_OVERFLOW) and changes nothing.

#include <cmath>

namespace lw
{

constexpr double kScriptGeometryLimit = 1 << 24;

inline bool WithinScriptGeometry(double v)
{
    return std::abs(v) <= kScriptGeometryLimit;
}

} // namespace lw
