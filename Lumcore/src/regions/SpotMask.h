#pragma once
// The one-bit masks of the spot shapes over a document's x-y plane and their scan conversion.
// Rows run top to bottom, each a whole number of 32-bit words; in each byte the most significant
// bit is the leftmost pixel. Columns from the plane's width on are never set.
//
// One rule for every edge: a pixel (x, y) belongs to a filled shape when its centre (x + 0.5,
// y + 0.5) lies inside it, a centre exactly on an edge counting when the edge lies on its left or
// above it; corners of filled shapes are pixel corners (the corner (x, y) is the top-left of pixel
// (x, y)), so an axis-aligned box from (0, 0) to (w, h) covers w by h pixels. A stroked line runs
// through the centres of its corner pixels; a wide one covers every pixel whose centre lies
// within half the width of it (round ends and joins), a width of 1 or less the one-pixel line of
// each segment without its last pixel.
//
// THREAD-SAFETY: plain values; whoever holds one guards it.

#include "LumcoreExport.h"

#include "win32/types.h"

#include <cstdint>
#include <vector>

namespace lw::spots
{

struct MaskPoint {
    double x = 0.0;
    double y = 0.0;
};

class LUMCORE_API CSpotMask
{
  public:
    CSpotMask() = default;
    // An all-clear mask of the plane; negative sizes count as 0.
    CSpotMask(int columns, int rows);

    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    // Bits per row: the columns raised to a multiple of 32.
    int RowBits() const { return m_rowBits; }
    const std::vector<BYTE>& Bytes() const { return m_bits; }
    std::vector<BYTE> TakeBytes() { return std::move(m_bits); }

    bool Test(int x, int y) const;
    // Sets the pixels x0 .. x1 - 1 of row y, clipped to the plane.
    void SetSpan(int y, int x0, int x1);
    void Set(int x, int y) { SetSpan(y, x, x + 1); }
    // The closed polygon through the corners, filled in alternate (even-odd) mode.
    void FillPolygon(const std::vector<MaskPoint>& corners);
    // The open poly-line through the corners' pixels with a pen of the width.
    void StrokePolyline(const std::vector<MaskPoint>& corners, int width);
    int64_t CountSet() const;

  private:
    void StrokeThin(const std::vector<MaskPoint>& corners);
    int m_columns = 0, m_rows = 0, m_rowBits = 0;
    std::vector<BYTE> m_bits;
};

// The polygon of cubic Bézier segments: points[0], then three control points per segment (so
// count = 1 + 3k), each segment cut into steps lines.
LUMCORE_API std::vector<MaskPoint> FlattenBezier(const POINT* points, int count, int steps = 16);

} // namespace lw::spots
