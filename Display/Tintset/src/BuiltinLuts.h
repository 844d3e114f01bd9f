#pragma once
// The two built-in LUT maps and the interpolation of a table from points. Shared by the server and
// the build tool that draws the maps' icon resources, so icons and tables cannot drift apart.

#include <cmath>
#include <cstddef>

namespace lw::tintset
{

struct BuiltinLutPoint {
    unsigned char lutIndex;
    unsigned char lutValue;
};

struct BuiltinLut {
    const char* name;
    int iconId; // the icon resource of the server
    const BuiltinLutPoint* red;
    int redCount;
    const BuiltinLutPoint* green;
    int greenCount;
    const BuiltinLutPoint* blue;
    int blueCount;
};

inline constexpr BuiltinLutPoint kGreyPoints[] = {{0, 0}, {255, 255}};
inline constexpr BuiltinLutPoint kFalseColorRed[] = {{0, 0},     {51, 0},    {91, 200},
                                                     {152, 255}, {221, 219}, {255, 255}};
inline constexpr BuiltinLutPoint kFalseColorGreen[] = {{0, 0},     {71, 255}, {121, 255},
                                                       {171, 149}, {191, 50}, {255, 255}};
inline constexpr BuiltinLutPoint kFalseColorBlue[] = {{0, 0}, {41, 255}, {150, 0}, {221, 219}, {255, 255}};

inline constexpr BuiltinLut kBuiltinLuts[] = {
    {"grey-scale", 236, kGreyPoints, 2, kGreyPoints, 2, kGreyPoints, 2},
    {"false-color", 237, kFalseColorRed, 6, kFalseColorGreen, 6, kFalseColorBlue, 5},
};

// Fills one component of all 257 entries, out[0], out[stride] ... out[256 * stride], from count > 0
// points: linear from point to point in index order; a point at or behind the position only sets the
// value the next segment starts from; entries after the last point repeat its value.
template <class Point>
void InterpolateLutComponent(const Point* points, long count, unsigned char* out, std::ptrdiff_t stride)
{
    double v = points[0].lutValue;
    int p = 0;
    for (long k = 0; k < count; ++k) {
        int i = points[k].lutIndex;
        if (i > p) {
            double step = (points[k].lutValue - v) / (i - p);
            for (; p < i; ++p, v += step)
                out[p * stride] = static_cast<unsigned char>(std::floor(v));
        }
        v = points[k].lutValue;
    }
    for (; p <= 256; ++p)
        out[p * stride] = static_cast<unsigned char>(std::floor(v));
}

} // namespace lw::tintset
