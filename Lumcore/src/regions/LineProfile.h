#pragma once
// The line profile of a poly-line: the intensity of every channel along the line, one sample per
// unit of length, each the average of a cut of the line's width across it. One kernel over the
// element type; the source is one x-y plane (all channels) addressed by its byte steps.

#include "win32/types.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace lw::spots
{

struct ProfilePlane {
    const BYTE* base = nullptr;
    int64_t channelStep = 0, xStep = 0, yStep = 0;
    int channels = 1, columns = 0, rows = 0;
};

// An average as a profile stores it: integers truncated toward zero (1.5 gives 1, -1.5 gives -1),
// reals as they are.
template <class T> inline T ProfileToElement(double mean)
{
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(mean);
    } else {
        if (std::isnan(mean))
            return T(0);
        const double t = std::trunc(mean);
        if (t <= static_cast<double>(std::numeric_limits<T>::min()))
            return std::numeric_limits<T>::min();
        if (t >= static_cast<double>(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        return static_cast<T>(t);
    }
}

// Writes samples × channels elements at dest (the part the line does not reach is zero). r is the
// y pixel size in x pixels (negative when one axis runs the other way), width the cut across the
// line in x pixels.
template <class T>
void SampleProfileT(const ProfilePlane& plane, const POINT* corners, int n, double r, int width, T* dest,
                    int samples)
{
    T* const end = dest + static_cast<int64_t>(samples) * plane.channels;
    std::vector<double> sums(static_cast<size_t>(plane.channels));
    auto sample = [&](double px, double py, double vx, double vy) {
        std::fill(sums.begin(), sums.end(), 0.0);
        int count = 0;
        double qx = px - width * 0.5 * vx, qy = py - width * 0.5 * vy;
        for (int j = 0; j < width; ++j, qx += vx, qy += vy) {
            const double tx = std::trunc(qx), ty = std::trunc(qy);
            if (!(tx >= 0 && tx < plane.columns && ty >= 0 && ty < plane.rows))
                continue;
            const BYTE* p =
                plane.base + static_cast<int64_t>(tx) * plane.xStep + static_cast<int64_t>(ty) * plane.yStep;
            for (int c = 0; c < plane.channels; ++c)
                sums[static_cast<size_t>(c)] +=
                    static_cast<double>(*reinterpret_cast<const T*>(p + c * plane.channelStep));
            ++count;
        }
        for (int c = 0; c < plane.channels; ++c)
            *dest++ = count ? ProfileToElement<T>(sums[static_cast<size_t>(c)] / count) : T(0);
    };
    if (n >= 2 && plane.base && r != 0 && std::isfinite(r)) {
        double px = corners[0].x, py = corners[0].y;
        double rx = corners[0].x, ry = corners[0].y;
        double carry = 0.5;
        for (int i = 1; i < n && dest < end; ++i) {
            const double dx = corners[i].x - rx, dy = corners[i].y - ry;
            const double l2 = dx * dx + (r * dy) * (r * dy);
            if (l2 < 1.0)
                continue;
            const double l = std::sqrt(l2);
            const double ux = dx / l, uy = dy / l, vx = r * dy / l, vy = -dx / (l * r);
            double rest = l, s = carry;
            do {
                px += s * ux;
                py += s * uy;
                if (s >= 0.5) {
                    sample(px, py, vx, vy);
                    if (dest >= end)
                        break;
                }
                rest -= 1.0;
                s = 1.0;
            } while (rest > 0.5);
            carry = rest;
            rx = corners[i].x;
            ry = corners[i].y;
        }
    }
    while (dest < end)
        *dest++ = T(0);
}

} // namespace lw::spots
