// Scan conversion of the spot shapes into one-bit masks.

#include "SpotMask.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lw::spots
{

// m_rowBits is computed from m_columns, so it must stay declared after it. 33 columns give rows of
// 64 bits.
CSpotMask::CSpotMask(int columns, int rows)
    : m_columns(std::max(columns, 0)), m_rows(std::max(rows, 0)), m_rowBits((m_columns + 31) & ~31)
{
    m_bits.assign(static_cast<size_t>(m_rowBits / 8) * static_cast<size_t>(m_rows), 0);
}

bool CSpotMask::Test(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_columns || y >= m_rows)
        return false;
    // With 40 columns a row has 64 bits, so pixel (10, 1) is bit 74: byte 9, mask 0x80 >> 2 =
    // 0x20.
    const size_t bit = static_cast<size_t>(y) * m_rowBits + static_cast<size_t>(x);
    return (m_bits[bit >> 3] & (0x80u >> (bit & 7))) != 0;
}

void CSpotMask::SetSpan(int y, int x0, int x1)
{
    if (y < 0 || y >= m_rows)
        return;
    x0 = std::max(x0, 0);
    // Clipping to the columns and not to the row's bits keeps the padding clear, which CountSet
    // relies on as it counts whole bytes.
    x1 = std::min(x1, m_columns);
    if (x0 >= x1)
        return;
    BYTE* row = m_bits.data() + static_cast<size_t>(y) * (m_rowBits / 8);
    int x = x0;
    // Single bits up to a byte boundary, then whole bytes, then the remaining bits. For 5 .. 26
    // these are bits 5 to 7, bytes 1 and 2, and bits 24 to 26.
    while (x < x1 && (x & 7)) {
        row[x >> 3] |= static_cast<BYTE>(0x80u >> (x & 7));
        ++x;
    }
    if (x + 8 <= x1) {
        const int whole = (x1 - x) >> 3;
        std::fill(row + (x >> 3), row + (x >> 3) + whole, BYTE(0xFF));
        x += whole * 8;
    }
    for (; x < x1; ++x)
        row[x >> 3] |= static_cast<BYTE>(0x80u >> (x & 7));
}

int64_t CSpotMask::CountSet() const
{
    int64_t n = 0;
    for (BYTE b : m_bits)
        n += __builtin_popcount(b);
    return n;
}

namespace
{

// The first pixel whose centre is at or right of x, and the first whose centre is right of x.
int FirstAtOrRight(double x)
{
    // The two differ only when x falls on a centre: 2.5 gives 2 here and 3 in FirstRightOf, while
    // 2.6 gives 3 in both.
    return static_cast<int>(std::ceil(x - 0.5));
}
int FirstRightOf(double x)
{
    return static_cast<int>(std::floor(x - 0.5)) + 1;
}

// Values far outside any plane are held where the arithmetic stays exact.
double Bounded(double v)
{
    // The limit also fits an int, so the casts after rounding stay defined.
    return std::clamp(v, -1.0e9, 1.0e9);
}

} // namespace

void CSpotMask::FillPolygon(const std::vector<MaskPoint>& corners)
{
    const size_t n = corners.size();
    if (n < 3 || m_rows == 0 || m_columns == 0)
        return;
    double top = corners[0].y, bottom = corners[0].y;
    for (const MaskPoint& p : corners) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // Rows follow the same centre rule as columns: a shape from y = 0 to y = 3 covers rows 0, 1
    // and 2.
    const int y0 = std::max(0, FirstAtOrRight(Bounded(top)));
    const int y1 = std::min(m_rows, FirstAtOrRight(Bounded(bottom)));
    std::vector<double> crossings;
    for (int y = y0; y < y1; ++y) {
        const double yc = y + 0.5;
        crossings.clear();
        // The last corner joins back to the first. A horizontal edge meets neither condition
        // below, so the division by b.y - a.y never sees zero.
        for (size_t i = 0; i < n; ++i) {
            const MaskPoint& a = corners[i];
            const MaskPoint& b = corners[(i + 1) % n];
            // Half-open in y, so a corner on the row is crossed once by the edges that pass it.
            if ((a.y <= yc && yc < b.y) || (b.y <= yc && yc < a.y))
                crossings.push_back(Bounded(a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y)));
        }
        std::sort(crossings.begin(), crossings.end());
        // Taking the sorted crossings in pairs leaves the gaps between pairs clear, which is the
        // even-odd rule. The right end is exclusive: crossings at 1 and 4 set pixels 1, 2 and 3,
        // so two shapes sharing an edge share no pixel.
        for (size_t k = 0; k + 1 < crossings.size(); k += 2)
            SetSpan(y, FirstAtOrRight(crossings[k]), FirstAtOrRight(crossings[k + 1]));
    }
}

void CSpotMask::StrokeThin(const std::vector<MaskPoint>& corners)
{
    // Each segment from its first pixel up to, not including, its last (the next one's first).
    for (size_t i = 0; i + 1 < corners.size(); ++i) {
        int x = static_cast<int>(std::floor(Bounded(corners[i].x)));
        int y = static_cast<int>(std::floor(Bounded(corners[i].y)));
        const int xe = static_cast<int>(std::floor(Bounded(corners[i + 1].x)));
        const int ye = static_cast<int>(std::floor(Bounded(corners[i + 1].y)));
        // dy is kept negative, so err = dx + dy balances the steps of both axes. From (0, 0) to
        // (3, 1) this sets (0, 0), (1, 0) and (2, 1). The 64-bit type leaves room for doubling
        // differences of up to 2e9.
        const int64_t dx = std::llabs(int64_t(xe) - x), dy = -std::llabs(int64_t(ye) - y);
        const int sx = x < xe ? 1 : -1, sy = y < ye ? 1 : -1;
        int64_t err = dx + dy;
        // Nothing outside the plane is drawn; a far line ends when it leaves towards its end.
        for (int64_t guard = 0; (x != xe || y != ye) && guard <= dx - dy; ++guard) {
            Set(x, y);
            const int64_t e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
    }
}

void CSpotMask::StrokePolyline(const std::vector<MaskPoint>& corners, int width)
{
    if (corners.empty() || m_rows == 0 || m_columns == 0)
        return;
    if (width <= 1) {
        StrokeThin(corners);
        return;
    }
    const double r = width * 0.5;
    std::vector<MaskPoint> c(corners.size());
    // The half moves each corner to the centre of its pixel, where the pen runs.
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = {Bounded(corners[i].x) + 0.5, Bounded(corners[i].y) + 0.5};
    // The capsule of each segment (a single corner: its disc) row by row; the capsule is convex,
    // so its row is one interval: the hull of the end discs' and the band's intervals.
    const size_t segments = c.size() == 1 ? 1 : c.size() - 1;
    for (size_t i = 0; i < segments; ++i) {
        // A single corner pairs with itself, so the length is 0, no band is built and only the
        // disc is drawn.
        const MaskPoint a = c[i], b = c[std::min(i + 1, c.size() - 1)];
        const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
        MaskPoint band[4];
        const bool hasBand = length > 0.0;
        if (hasBand) {
            // The segment's normal, scaled to half the width; the band is the rectangle between
            // the two offset lines.
            const double nx = -dy / length * r, ny = dx / length * r;
            band[0] = {a.x + nx, a.y + ny};
            band[1] = {b.x + nx, b.y + ny};
            band[2] = {b.x - nx, b.y - ny};
            band[3] = {a.x - nx, a.y - ny};
        }
        const int y0 = std::max(0, FirstAtOrRight(std::min(a.y, b.y) - r));
        // Rows and spans take in centres lying exactly on the outline at both ends, unlike
        // FillPolygon. Width 3 on the single corner (5, 5) spans y from 4 to 7, so rows 4 to 6.
        const int y1 = std::min(m_rows, FirstRightOf(std::max(a.y, b.y) + r));
        for (int y = y0; y < y1; ++y) {
            const double yc = y + 0.5;
            // Starts as an empty interval; a row that neither disc nor band touches keeps lo above
            // hi and is skipped.
            double lo = HUGE_VAL, hi = -HUGE_VAL;
            for (const MaskPoint& e : {a, b}) {
                const double d = yc - e.y;
                if (std::abs(d) <= r) {
                    const double half = std::sqrt(r * r - d * d);
                    lo = std::min(lo, e.x - half);
                    hi = std::max(hi, e.x + half);
                }
            }
            if (hasBand) {
                for (int k = 0; k < 4; ++k) {
                    const MaskPoint& p = band[k];
                    const MaskPoint& q = band[(k + 1) % 4];
                    if (std::min(p.y, q.y) > yc || std::max(p.y, q.y) < yc)
                        continue;
                    // A horizontal edge on the row has no single crossing, so both its ends widen
                    // the interval.
                    if (p.y == q.y) {
                        lo = std::min({lo, p.x, q.x});
                        hi = std::max({hi, p.x, q.x});
                    } else {
                        const double x = p.x + (yc - p.y) * (q.x - p.x) / (q.y - p.y);
                        lo = std::min(lo, x);
                        hi = std::max(hi, x);
                    }
                }
            }
            if (lo <= hi)
                SetSpan(y, FirstAtOrRight(lo), FirstRightOf(hi));
        }
    }
}

std::vector<MaskPoint> FlattenBezier(const POINT* points, int count, int steps)
{
    std::vector<MaskPoint> out;
    if (!points || count < 1)
        return out;
    steps = std::max(steps, 1);
    out.push_back({double(points[0].x), double(points[0].y)});
    // Each segment starts at the end point of the one before, so only steps new points are added:
    // 13 points at 16 steps give 1 + 4 * 16 = 65. Points left over after the last full segment are
    // ignored.
    for (int s = 0; s + 3 < count; s += 3) {
        const POINT& p0 = points[s];
        const POINT& p1 = points[s + 1];
        const POINT& p2 = points[s + 2];
        const POINT& p3 = points[s + 3];
        // k starts at 1 because the start point is already in the list; at k = steps the weights
        // are 0, 0, 0, 1, so the curve ends exactly on p3.
        for (int k = 1; k <= steps; ++k) {
            const double t = double(k) / steps, u = 1.0 - t;
            const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
            out.push_back({w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x,
                           w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y});
        }
    }
    return out;
}

} // namespace lw::spots
