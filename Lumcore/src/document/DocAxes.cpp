/*
 * Looks up an axis's default label and unit in constant tables; the returned strings live as long
 * as the program and must not be freed.
 */
#include "DocAxes.h"

namespace lw
{

const char* DefaultAxisLabel(int axis)
{
    static const char* const labels[kDocAxes] = {"intensity", "ch", "x", "y", "z", "t"};
    return axis >= 0 && axis < kDocAxes ? labels[axis] : nullptr;
}

const char* DefaultAxisUnit(int axis)
{
    static const char* const units[kDocAxes] = {"ADC-units", "channels", "pixels",
                                                "lines",     "frames",   "volumes"};
    return axis >= 0 && axis < kDocAxes ? units[axis] : nullptr;
}

} // namespace lw
