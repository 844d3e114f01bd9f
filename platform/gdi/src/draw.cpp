// Lines, shapes, fills, pixels and gradients.

#include "private.h"

#include <QtGui/QPainterPath>
#include <QtGui/QPolygonF>

#include <algorithm>
#include <cmath>

using namespace lw::gdi;

namespace
{

// A pen resolved for one drawing call, with its width in device pixels and its colour ready to
// paint. Thin pens carry their pattern in dashes, for ThinLiner; wide ones carry it in qtDashes,
// for Qt. PenOf fills at most one of the two.
struct PenInfo {
    bool null = false;
    bool thin = true;
    int width = 1;
    uint32_t color = 0;
    std::vector<int> dashes; // thin pens: on/off lengths in pixels; empty = solid
    Qt::PenCapStyle cap = Qt::RoundCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;
    bool insideFrame = false;
    // Wide pens: on/off lengths in multiples of the pen width, the unit QPen expects; empty means
    // solid.
    QVector<qreal> qtDashes;
};

// Reads the selected pen and the mapping afresh on each call, so a change to either shows in the
// next shape drawn. A DC without a pen behaves like one with a PS_NULL pen.
PenInfo PenOf(DC& dc)
{
    PenInfo pi;
    Pen* pen = dc.s.pen ? dc.s.pen.as<Pen>() : nullptr;
    if (!pen) {
        pi.null = true;
        return pi;
    }
    const UINT style = pen->Style();
    pi.null = style == PS_NULL;
    // A dcPen pen takes its colour from the DC state at drawing time, not from the pen object.
    pi.color = ColorOf(dc, pen->dcPen ? dc.s.dcPenColor : pen->color);
    const bool geometric = pen->extended && (pen->style & PS_TYPE_MASK) == PS_GEOMETRIC;
    const Mapping m(dc.s);
    // A pen of width 0, or an extended cosmetic one, is one device pixel whatever the mapping; any
    // other width is a logical length, so a one-wide line grows with a printer's scale.
    const bool cosmetic = pen->extended ? !geometric : pen->width == 0;
    // The mapping can shrink a logical width to nothing; the clamp below keeps at least one pixel,
    // which qtDashes also needs as a divisor.
    pi.width = cosmetic ? 1 : m.LengthX(pen->width);
    if (pi.width < 1)
        pi.width = 1;
    pi.thin = pi.width <= 1;
    pi.insideFrame = style == PS_INSIDEFRAME;
    if (pen->extended) {
        // Only extended pens choose their caps and joins; other pens keep the round defaults of
        // PenInfo.
        switch (pen->style & PS_ENDCAP_MASK) {
        case PS_ENDCAP_SQUARE:
            pi.cap = Qt::SquareCap;
            break;
        case PS_ENDCAP_FLAT:
            pi.cap = Qt::FlatCap;
            break;
        default:
            pi.cap = Qt::RoundCap;
            break;
        }
        switch (pen->style & PS_JOIN_MASK) {
        case PS_JOIN_BEVEL:
            pi.join = Qt::BevelJoin;
            break;
        case PS_JOIN_MITER:
            pi.join = Qt::MiterJoin;
            break;
        default:
            pi.join = Qt::RoundJoin;
            break;
        }
    }
    // Lengths alternate on and off, starting with on: {18, 6} draws 18 pixels, leaves 6 and
    // repeats every 24. Styles not listed leave the pattern empty, which draws solid.
    std::vector<int> pattern;
    switch (style) {
    case PS_DASH:
        pattern = {18, 6};
        break;
    case PS_DOT:
        pattern = {3, 3};
        break;
    case PS_DASHDOT:
        pattern = {9, 6, 3, 6};
        break;
    case PS_DASHDOTDOT:
        pattern = {9, 3, 3, 3, 3, 3};
        break;
    case PS_ALTERNATE:
        pattern = {1, 1};
        break;
    case PS_USERSTYLE:
        // Geometric pens give their lengths in logical units, so these are scaled; cosmetic ones
        // are taken as pixels. Raising each to at least 1 keeps the period that ThinLiner::Skip
        // divides by above zero.
        for (DWORD v : pen->userStyle)
            pattern.push_back(std::max(1, geometric ? m.LengthX(static_cast<int>(v)) : static_cast<int>(v)));
        // Even entries are dashes and odd ones gaps, so the count must be even or the two would
        // swap at each wrap: {5, 3, 2} becomes {5, 3, 2, 2}.
        if (pattern.size() % 2)
            pattern.push_back(pattern.back());
        break;
    default:
        break;
    }
    // A wide pen that is not extended drops its pattern and draws solid, as GDI does with simple
    // dashed pens wider than a pixel.
    if (pi.thin) {
        pi.dashes = pattern;
    } else if (!pattern.empty() && (geometric || pen->extended)) {
        // Pixels become pen widths: {18, 6} with a width of 3 gives {6, 2}. The small minimum
        // keeps an entry from reaching zero.
        for (int v : pattern)
            pi.qtDashes << std::max<qreal>(0.01, static_cast<qreal>(v) / pi.width);
    }
    return pi;
}

// Cosmetic lines: GDI's one-pixel rule, the end point left out; the dash pattern runs on across
// the segments of one call.
struct ThinLiner {
    Layer& layer;
    const PenInfo& pen;
    // Set when the background mode is OPAQUE: gaps are then painted in bk instead of being left
    // untouched.
    bool opaqueGaps;
    uint32_t bk;
    // Entry of pen.dashes now in use; even entries draw, odd ones are gaps.
    size_t dashIndex = 0;
    // Pixels left in that entry; 0 means the entry is loaded when the next pixel comes.
    int dashLeft = 0;

    void Pixel(int x, int y)
    {
        if (pen.dashes.empty()) {
            layer.Set(x, y, pen.color);
            return;
        }
        // Loading late lets a new liner start from zeros. With {3, 3}, pixels 1 to 3 are drawn;
        // the third brings dashLeft to 0 and moves to entry 1, which the fourth pixel loads as a
        // gap.
        if (dashLeft <= 0) {
            dashLeft = pen.dashes[dashIndex];
        }
        const bool on = dashIndex % 2 == 0;
        if (on)
            layer.Set(x, y, pen.color);
        else if (opaqueGaps)
            layer.Set(x, y, bk);
        if (--dashLeft <= 0)
            dashIndex = (dashIndex + 1) % pen.dashes.size();
    }

    // The dash pattern moves on by count pixels that are not drawn.
    void Skip(int64_t count)
    {
        // A solid pen has no phase to keep, and returning here also avoids a period of zero below.
        if (pen.dashes.empty() || count <= 0)
            return;
        int64_t period = 0;
        for (int d : pen.dashes)
            period += d;
        // Whole periods bring the pattern back to the same state, so only the remainder is walked.
        // With {18, 6}, skipping 100 pixels leaves 4, and a fresh pattern ends with 14 pixels of
        // its first dash to go.
        count %= period;
        while (count > 0) {
            if (dashLeft <= 0)
                dashLeft = pen.dashes[dashIndex];
            // Goes no further than the end of the current entry, so each pass either uses up the
            // count or moves to the next entry, under the same rule as Pixel.
            const int step = static_cast<int>(std::min<int64_t>(count, dashLeft));
            dashLeft -= step;
            count -= step;
            if (dashLeft <= 0)
                dashIndex = (dashIndex + 1) % pen.dashes.size();
        }
    }

    // Steps i of [lo, hi) whose coordinate start + i * d / n may lie in [low, high] (a step more
    // on each side for the rounding).
    static void Within(int start, int64_t d, int64_t n, int low, int high, int64_t& lo, int64_t& hi)
    {
        // The coordinate does not change along the line, so either all steps qualify or none do;
        // hi = lo makes the range empty.
        if (d == 0) {
            if (start < low || start > high)
                hi = lo;
            return;
        }
        // Solves start + i * d / n for i at both limits. With a negative d the high limit is
        // reached first, so the two results are swapped.
        double t0 = (double(low) - start) * double(n) / double(d),
               t1 = (double(high) - start) * double(n) / double(d);
        if (t0 > t1)
            std::swap(t0, t1);
        // Steep ratios can give values beyond what int64_t holds, and converting those is
        // undefined, so they are clamped to just outside 0 to n before the cast.
        const double last = double(n) + 1;
        lo = std::max<int64_t>(lo, static_cast<int64_t>(std::clamp(std::floor(t0), -1.0, last)) - 1);
        hi = std::min<int64_t>(hi, static_cast<int64_t>(std::clamp(std::ceil(t1), -1.0, last)) + 2);
    }

    // Only the steps that reach the layer are visited: a line far larger than the window costs what
    // the window shows.
    void Line(POINT a, POINT b)
    {
        // The differences are taken in 64 bits because two far-apart 32-bit coordinates can differ
        // by more than an int holds.
        const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
        // One step per pixel along the longer axis. From (0,0) to (4,2) n is 4, and steps 0 to 3
        // cover x 0 to 3; (4,2) itself is left out.
        const int64_t n = std::max(std::abs(dx), std::abs(dy));
        // Start and end coincide, and the end is not drawn, so nothing is. This also keeps n from
        // being a zero divisor.
        if (n == 0)
            return;
        int64_t lo = 0, hi = n;
        const int x0 = layer.origin.x(), y0 = layer.origin.y();
        // Both calls narrow the same range, so what remains has to satisfy the x and the y limits.
        Within(a.x, dx, n, x0, x0 + layer.image->width() - 1, lo, hi);
        Within(a.y, dy, n, y0, y0 + layer.image->height() - 1, lo, hi);
        // Forces 0 <= lo <= hi <= n, so the skipped and visited steps always add up to n.
        lo = std::clamp<int64_t>(lo, 0, n);
        hi = std::clamp<int64_t>(hi, lo, n);
        // The steps cut off before and after the visible part still count for the dash pattern.
        // Without the two Skip calls the dashes would shift with the position of the layer, and a
        // partly repainted line would not join up.
        Skip(lo);
        for (int64_t i = lo; i < hi; ++i)
            Pixel(static_cast<int>(a.x + RoundDiv(i * dx, n)), static_cast<int>(a.y + RoundDiv(i * dy, n)));
        Skip(n - hi);
    }
};

// Smallest rectangle holding all the points, widened by margin on each side. Both corners are
// inclusive: (2,3) and (5,3) with margin 1 give x 1 to 6 and y 2 to 4. No points give a null
// rectangle.
QRect BoundsOf(const std::vector<POINT>& pts, int margin)
{
    if (pts.empty())
        return QRect();
    int x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (const POINT& p : pts) {
        x0 = std::min(x0, static_cast<int>(p.x));
        x1 = std::max(x1, static_cast<int>(p.x));
        y0 = std::min(y0, static_cast<int>(p.y));
        y1 = std::max(y1, static_cast<int>(p.y));
    }
    return QRect(QPoint(x0 - margin, y0 - margin), QPoint(x1 + margin, y1 + margin));
}

// Meant for strokes that Qt draws. Only qtDashes is passed on, already in pen widths as
// setDashPattern wants it.
QPen QtPenOf(const PenInfo& pi)
{
    QPen p(QColor::fromRgb(pi.color));
    p.setWidth(pi.width);
    p.setCapStyle(pi.cap);
    p.setJoinStyle(pi.join);
    if (!pi.qtDashes.isEmpty())
        p.setDashPattern(pi.qtDashes);
    return p;
}

// The polylines (device points), each open unless closed.
bool StrokePolylines(DC& dc, const std::vector<std::vector<POINT>>& lines, bool closed)
{
    const PenInfo pen = PenOf(dc);
    // Drawing with a null pen succeeds without painting anything.
    if (pen.null)
        return true;
    std::vector<POINT> all;
    for (const auto& l : lines)
        all.insert(all.end(), l.begin(), l.end());
    // A wide stroke spills over its points by about half the pen width, so the area grows with the
    // pen.
    const QRect area = BoundsOf(all, pen.width + 2);
    return PaintLayer(dc, area, dc.s.rop2, [&](QPainter& p, Layer& layer) {
        if (pen.thin) {
            // One liner serves all the polylines, so the dash phase carries over from one to the
            // next.
            ThinLiner liner{layer, pen, dc.s.bkMode == OPAQUE, ColorOf(dc, dc.s.bkColor)};
            for (const auto& l : lines) {
                for (size_t i = 1; i < l.size(); ++i)
                    liner.Line(l[i - 1], l[i]);
                // Each segment leaves out its end point and the next one draws it, so the closing
                // segment stops just short of the first point, which is already drawn.
                if (closed && l.size() > 1)
                    liner.Line(l.back(), l.front());
            }
            return;
        }
        p.setPen(QtPenOf(pen));
        p.setBrush(Qt::NoBrush);
        for (const auto& l : lines) {
            QPolygonF poly;
            // Half a pixel moves each point from the pixel's corner to its centre, so a wide
            // stroke lies evenly around the pixel that was named.
            for (const POINT& pt : l)
                poly << QPointF(pt.x + 0.5, pt.y + 0.5);
            if (closed)
                p.drawPolygon(poly);
            else
                p.drawPolyline(poly);
        }
    });
}

// Maps logical points to device points. n must not be negative, since it is cast to size_t for the
// vector's size.
std::vector<POINT> ToDevice(DC& dc, const POINT* pts, int n)
{
    const Mapping m(dc.s);
    std::vector<POINT> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out[static_cast<size_t>(i)] = m.ToDevice(pts[i]);
    return out;
}

// With no brush selected the tile is marked null, which the path-drawing callers test to leave out
// the fill.
Tile BrushTile(DC& dc)
{
    Brush* b = dc.s.brush ? dc.s.brush.as<Brush>() : nullptr;
    if (!b) {
        Tile t;
        t.null = true;
        return t;
    }
    return TileOf(dc, *b, true);
}

// A closed figure: the brush fills path (device coordinates, pixel centres inside), then the pen
// strokes outline (the same path through pixel centres).
bool FillAndStroke(DC& dc, const QRect& bounds, const QPainterPath& fill, const QPainterPath& outline)
{
    const PenInfo pen = PenOf(dc);
    const Tile tile = BrushTile(dc);
    return PaintLayer(dc, bounds.adjusted(-pen.width - 1, -pen.width - 1, pen.width + 1, pen.width + 1),
                      dc.s.rop2, [&](QPainter& p, Layer&) {
                          // Brush and pen go into one PaintLayer call, the brush first, so the pen
                          // covers the edge of the fill.
                          if (!tile.null) {
                              p.setPen(Qt::NoPen);
                              p.setBrush(QBrushOf(tile, QPoint()));
                              // The brush origin comes from the tile, which places the pattern
                              // independently of where the shape starts.
                              p.setBrushOrigin(tile.ox, tile.oy);
                              p.drawPath(fill);
                          }
                          if (!pen.null) {
                              QPen qp = QtPenOf(pen);
                              // Width 0 together with the cosmetic flag keeps the line one device
                              // pixel wide under any painter transform.
                              if (pen.thin) {
                                  qp.setWidth(0);
                                  qp.setCosmetic(true);
                              }
                              p.setPen(qp);
                              p.setBrush(Qt::NoBrush);
                              p.drawPath(outline);
                          }
                      });
}

// The shape's rectangle in device pixels with the inside-frame rule applied.
QRectF ShapeRect(DC& dc, int l, int t, int r, int b, const PenInfo& pen, QRect* bounds)
{
    QRect d = Mapping(dc.s).RectToDevice(l, t, r, b);
    *bounds = d;
    // Runs through the centres of the border pixels: a shape 10 wide at 0 gives 0.5 to 9.5, the
    // centres of pixels 0 and 9. bounds keeps the full pixel rectangle.
    QRectF c(d.left() + 0.5, d.top() + 0.5, d.width() - 1, d.height() - 1);
    if (pen.insideFrame && !pen.thin && !pen.null) {
        // Moves the centre line inward so the stroke's outer edge meets the bounds. A 5 pixel pen
        // moves it by 2, from 0.5 to 2.5, and the stroke then covers 0 to 5.
        const qreal in = (pen.width - 1) / 2.0;
        c.adjust(in, in, -in, -in);
    }
    return c;
}

// Maps a region one rectangle at a time and joins the results; the identity mapping skips that
// work.
QRegion RegionToDevice(DC& dc, const QRegion& logical)
{
    const Mapping m(dc.s);
    if (m.Identity())
        return logical;
    QRegion out;
    // Left plus width gives the exclusive edge that RectToDevice is passed elsewhere;
    // QRect::right() would be one less.
    for (const QRect& r : logical)
        out |= m.RectToDevice(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    return out;
}

// Win32 lets callers pass a system colour index plus one in place of a brush handle. The value 6,
// COLOR_WINDOW + 1, becomes the brush for index 5; 0 and values above 31 pass through unchanged.
HBRUSH ResolveBrush(HBRUSH brush)
{
    const uintptr_t v = reinterpret_cast<uintptr_t>(brush);
    if (v >= 1 && v <= 31)
        return SysColorBrushHandle(static_cast<int>(v - 1));
    return brush;
}

} // namespace

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->s.pos;
    // The position is stored in logical units and mapped only when a line is drawn, so a later
    // mapping change applies to it too.
    dc->s.pos = POINT{x, y};
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT point)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    if (point)
        *point = dc->s.pos;
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    const POINT pts[2] = {dc->s.pos, POINT{x, y}};
    // The position moves before drawing, so it advances even when the pen is null or the stroke
    // fails.
    dc->s.pos = pts[1];
    return StrokePolylines(*dc, {ToDevice(*dc, pts, 2)}, false);
}

BOOL Polyline(HDC hdc, const POINT* points, int count)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    if (!points || count < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Neither reads nor moves the current position, unlike PolylineTo.
    return StrokePolylines(*dc, {ToDevice(*dc, points, count)}, false);
}

BOOL PolylineTo(HDC hdc, const POINT* points, DWORD count)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    // One point is enough here, because the current position supplies the start of the first
    // segment.
    if (!points || count == 0 || count > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<POINT> pts;
    pts.push_back(dc->s.pos);
    pts.insert(pts.end(), points, points + count);
    // The last point given becomes the new current position, in logical units and whatever the
    // stroke returns.
    dc->s.pos = points[count - 1];
    return StrokePolylines(*dc, {ToDevice(*dc, pts.data(), static_cast<int>(pts.size()))}, false);
}

BOOL PolyPolyline(HDC hdc, const POINT* points, const DWORD* counts, DWORD polylines)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    if (!points || !counts) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::vector<POINT>> lines;
    const POINT* p = points;
    // The polylines lie back to back in points, so p advances by each count. All counts are
    // checked before any drawing, so a bad one leaves the DC untouched.
    for (DWORD i = 0; i < polylines; ++i) {
        if (counts[i] < 2 || counts[i] > 0x7FFFFFFF) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        lines.push_back(ToDevice(*dc, p, static_cast<int>(counts[i])));
        p += counts[i];
    }
    return StrokePolylines(*dc, lines, false);
}

BOOL PolyPolygon(HDC hdc, const POINT* points, const INT* counts, int polygons)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    if (!points || !counts || polygons <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::vector<POINT>> polys;
    const POINT* p = points;
    for (int i = 0; i < polygons; ++i) {
        // Checked for each polygon before anything is painted; a single bad count rejects the
        // whole call.
        if (counts[i] < 2) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        polys.push_back(ToDevice(*dc, p, counts[i]));
        p += counts[i];
    }
    QPainterPath fill;
    // All polygons share one path, so the fill mode also decides where they overlap: in the
    // alternate mode a square inside another square leaves a hole.
    fill.setFillRule(dc->s.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    std::vector<POINT> all;
    for (const auto& poly : polys) {
        QPolygonF f;
        // No half-pixel shift for the fill: an edge from 0 to 10 encloses the centres 0.5 to 9.5,
        // which are pixels 0 to 9. The outline is drawn separately, on the points themselves.
        for (const POINT& pt : poly)
            f << QPointF(pt.x, pt.y);
        fill.addPolygon(f);
        fill.closeSubpath();
        all.insert(all.end(), poly.begin(), poly.end());
    }
    const Tile tile = BrushTile(*dc);
    const QRect bounds = BoundsOf(all, 1);
    // The fill is a pass of its own ahead of the outline; if it fails, the outline is not
    // attempted.
    if (!tile.null && !PaintLayer(*dc, bounds, dc->s.rop2, [&](QPainter& painter, Layer&) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QBrushOf(tile, QPoint()));
            painter.setBrushOrigin(tile.ox, tile.oy);
            painter.drawPath(fill);
        }))
        return FALSE;
    return StrokePolylines(*dc, polys, true);
}

BOOL Polygon(HDC hdc, const POINT* points, int count)
{
    // A list of one polygon; the null and count checks are those of PolyPolygon.
    const INT counts[1] = {count};
    return PolyPolygon(hdc, points, counts, 1);
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    const PenInfo pen = PenOf(*dc);
    const QRect d = Mapping(dc->s).RectToDevice(left, top, right, bottom);
    // An empty rectangle counts as success, with nothing drawn.
    if (d.width() < 1 || d.height() < 1)
        return TRUE;
    const Tile tile = BrushTile(*dc);
    const int rop2 = dc->s.rop2;
    if (pen.null) {
        // Without a pen GDI fills one pixel less on the right and bottom: a 10 by 10 rectangle
        // fills 9 by 9.
        return FillTile(*dc, QRegion(d.adjusted(0, 0, -1, -1)), tile, rop2);
    }
    if (pen.thin && pen.dashes.empty()) {
        // Interior and frame are separate regions that share no pixel, so rop2 acts once on each.
        // A 10 by 10 rectangle splits into an 8 by 8 interior and a frame of 36 pixels.
        bool ok = FillTile(*dc, QRegion(d.adjusted(1, 1, -1, -1)), tile, rop2);
        // In a rectangle one or two pixels across the inner part is empty, and the frame is the
        // whole rectangle.
        QRegion frame = QRegion(d) - QRegion(d.adjusted(1, 1, -1, -1));
        return ok && FillTile(*dc, frame, SolidTile(pen.color), rop2);
    }
    QRect bounds;
    const QRectF c = ShapeRect(*dc, left, top, right, bottom, pen, &bounds);
    QPainterPath fill, outline;
    fill.addRect(QRectF(bounds.left(), bounds.top(), bounds.width() - 1, bounds.height() - 1));
    // A dashed thin pen fills the same interior, then strokes through the border pixels so the
    // pattern runs on around the corners.
    if (pen.thin) {
        if (!FillTile(*dc, QRegion(d.adjusted(1, 1, -1, -1)), tile, rop2))
            return FALSE;
        // The far corners lie at width - 1 and height - 1, on the last pixel inside the rectangle.
        const POINT corners[4] = {{d.left(), d.top()},
                                  {d.left() + d.width() - 1, d.top()},
                                  {d.left() + d.width() - 1, d.top() + d.height() - 1},
                                  {d.left(), d.top() + d.height() - 1}};
        return StrokePolylines(*dc, {std::vector<POINT>(corners, corners + 4)}, true);
    }
    // Wide pens: one path through the border pixel centres is both filled and stroked, and the
    // stroke covers the edge of the fill.
    outline.addRect(c);
    return FillAndStroke(*dc, bounds, outline, outline);
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    const PenInfo pen = PenOf(*dc);
    QRect bounds;
    const QRectF c = ShapeRect(*dc, left, top, right, bottom, pen, &bounds);
    if (bounds.width() < 1 || bounds.height() < 1)
        return TRUE;
    QPainterPath outline;
    // The ellipse touches the centres of the outermost pixels, so a thin outline stays within the
    // bounds.
    outline.addEllipse(c);
    return FillAndStroke(*dc, bounds, outline, outline);
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    const PenInfo pen = PenOf(*dc);
    QRect bounds;
    const QRectF c = ShapeRect(*dc, left, top, right, bottom, pen, &bounds);
    if (bounds.width() < 1 || bounds.height() < 1)
        return TRUE;
    const Mapping m(dc->s);
    // The caller gives the full size of the corner ellipse, so it is halved, then limited to half
    // the shape. A mapped width of 20 gives a radius of 10, but only 7.5 if c is 15 wide.
    const qreal rx = std::min<qreal>(m.LengthX(width) / 2.0, c.width() / 2);
    // The vertical size scales by the y extents; abs is needed because the y axis may run upward,
    // giving a negative ratio.
    const qreal ry = std::min<qreal>(
        std::abs(RoundDiv(static_cast<int64_t>(height) * m.ve.cy, m.we.cy)) / 2.0, c.height() / 2);
    QPainterPath outline;
    outline.addRoundedRect(c, rx, ry);
    return FillAndStroke(*dc, bounds, outline, outline);
}

namespace
{

// Arc is open and only stroked, Chord joins its two ends with a straight line, and Pie joins them
// through the centre.
enum class ArcKind { Arc, Pie, Chord };

BOOL ArcShape(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye, ArcKind kind)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    const PenInfo pen = PenOf(*dc);
    QRect bounds;
    const QRectF c = ShapeRect(*dc, l, t, r, b, pen, &bounds);
    if (bounds.width() < 1 || bounds.height() < 1)
        return TRUE;
    const Mapping m(dc->s);
    // These points only give directions from the centre; they need not lie on the ellipse.
    const POINT s = m.ToDevice(POINT{xs, ys}), e = m.ToDevice(POINT{xe, ye});
    const QPointF ctr = c.center();
    // Device y grows downward while Qt's arc angles run counterclockwise, so y is negated. A point
    // to the right of the centre gives 0 degrees, one straight above it 90.
    const qreal a0 = std::atan2(-(s.y + 0.5 - ctr.y()), s.x + 0.5 - ctr.x()) * 180.0 / M_PI;
    const qreal a1 = std::atan2(-(e.y + 0.5 - ctr.y()), e.x + 0.5 - ctr.x()) * 180.0 / M_PI;
    qreal sweep = a1 - a0;
    // Keeps the sweep counterclockwise: a start at 90 and an end at 0 give -90, which becomes 270.
    // Equal angles give 360, the full ellipse.
    if (sweep <= 0)
        sweep += 360;
    QPainterPath path;
    if (kind == ArcKind::Pie) {
        // Starting at the centre makes arcTo add the first radius and closeSubpath the second.
        path.moveTo(ctr);
        path.arcTo(c, a0, sweep);
        path.closeSubpath();
    } else {
        // Moves to the start of the arc first; otherwise arcTo would draw a line to it from the
        // path's origin.
        path.arcMoveTo(c, a0);
        path.arcTo(c, a0, sweep);
        if (kind == ArcKind::Chord)
            path.closeSubpath();
    }
    // An open arc has no interior, so the brush is not used, and with a null pen there is nothing
    // to do.
    if (kind == ArcKind::Arc) {
        if (pen.null)
            return TRUE;
        return PaintLayer(*dc, bounds.adjusted(-pen.width - 1, -pen.width - 1, pen.width + 1, pen.width + 1),
                          dc->s.rop2, [&](QPainter& p, Layer&) {
                              QPen qp = QtPenOf(pen);
                              if (pen.thin) {
                                  qp.setWidth(0);
                                  qp.setCosmetic(true);
                              }
                              p.setPen(qp);
                              p.drawPath(path);
                          });
    }
    return FillAndStroke(*dc, bounds, path, path);
}

} // namespace

BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    return ArcShape(hdc, l, t, r, b, xs, ys, xe, ye, ArcKind::Arc);
}

BOOL Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    return ArcShape(hdc, l, t, r, b, xs, ys, xe, ye, ArcKind::Pie);
}

BOOL Chord(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    return ArcShape(hdc, l, t, r, b, xs, ys, xe, ye, ArcKind::Chord);
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return 0;
    std::shared_ptr<Brush> b = FindAs<Brush>(ResolveBrush(brush));
    if (!b || !rect)
        return 0;
    const QRect d = Mapping(dc->s).RectToDevice(rect->left, rect->top, rect->right, rect->bottom);
    // Paints with R2_COPYPEN, so the DC's own rop2 has no effect here.
    return FillTile(*dc, QRegion(d), TileOf(*dc, *b, true), R2_COPYPEN);
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return 0;
    std::shared_ptr<Brush> b = FindAs<Brush>(ResolveBrush(brush));
    if (!b || !rect)
        return 0;
    const Mapping m(dc->s);
    const QRect d = m.RectToDevice(rect->left, rect->top, rect->right, rect->bottom);
    if (d.isEmpty())
        return TRUE;
    // The border is one logical unit thick, so it grows with the mapping: y extents in a ratio of
    // 3 to 1 give 3 pixels. The vertical thickness never drops below one pixel.
    const int wx = m.LengthX(1), wy = std::max(1, std::abs(RoundDiv(m.ve.cy, m.we.cy)));
    // If the borders meet in the middle, the inner rectangle is empty and the whole rectangle is
    // painted.
    const QRegion frame = QRegion(d) - QRegion(d.adjusted(wx, wy, -wx, -wy));
    return FillTile(*dc, frame, TileOf(*dc, *b, true), R2_COPYPEN);
}

BOOL InvertRect(HDC hdc, const RECT* rect)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc || !rect)
        return FALSE;
    const QRect d = Mapping(dc->s).RectToDevice(rect->left, rect->top, rect->right, rect->bottom);
    // R2_NOT inverts what is already there and ignores the source, so the tile's colour does not
    // matter. A second identical call restores the pixels.
    return FillTile(*dc, QRegion(d), SolidTile(0), R2_NOT);
}

BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    std::shared_ptr<Region> rgn = FindAs<Region>(region);
    std::shared_ptr<Brush> b = FindAs<Brush>(ResolveBrush(brush));
    if (!dc || !rgn || !b)
        return FALSE;
    // The region is in logical coordinates and is mapped first. The brush passed in is used with
    // plain copying, not the DC's brush or rop2.
    return FillTile(*dc, RegionToDevice(*dc, rgn->rgn), TileOf(*dc, *b, true), R2_COPYPEN);
}

BOOL PaintRgn(HDC hdc, HRGN region)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    std::shared_ptr<Region> rgn = FindAs<Region>(region);
    if (!dc || !rgn)
        return FALSE;
    // Unlike FillRgn, this uses the DC's selected brush and its rop2.
    return FillTile(*dc, RegionToDevice(*dc, rgn->rgn), BrushTile(*dc), dc->s.rop2);
}

BOOL FrameRgn(HDC hdc, HRGN region, HBRUSH brush, int width, int height)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    std::shared_ptr<Region> rgn = FindAs<Region>(region);
    std::shared_ptr<Brush> b = FindAs<Brush>(ResolveBrush(brush));
    if (!dc || !rgn || !b)
        return FALSE;
    const QRegion r = RegionToDevice(*dc, rgn->rgn);
    const Mapping m(dc->s);
    const int w = m.LengthX(width),
              h = std::max(1, std::abs(RoundDiv(static_cast<int64_t>(height) * m.ve.cy, m.we.cy)));
    // Keeps the pixels whose neighbours at distance w to the left and right and h above and below
    // are also in the region. For a row of x 0 to 9 and w = 2 that leaves 2 to 7, so the frame
    // takes 0, 1, 8 and 9.
    const QRegion inner =
        r & r.translated(w, 0) & r.translated(-w, 0) & r.translated(0, h) & r.translated(0, -h);
    return FillTile(*dc, r - inner, TileOf(*dc, *b, true), R2_COPYPEN);
}

BOOL InvertRgn(HDC hdc, HRGN region)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    std::shared_ptr<Region> rgn = FindAs<Region>(region);
    if (!dc || !rgn)
        return FALSE;
    // As in InvertRect, R2_NOT ignores the tile's colour.
    return FillTile(*dc, RegionToDevice(*dc, rgn->rgn), SolidTile(0), R2_NOT);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return CLR_INVALID;
    const POINT p = Mapping(dc->s).ToDevice(POINT{x, y});
    // A clipped pixel is not written and reports CLR_INVALID, which SetPixelV turns into FALSE.
    if (!VisibleRegion(*dc).contains(QPoint(p.x, p.y)))
        return CLR_INVALID;
    const uint32_t rgb = ColorOf(*dc, color);
    PixelBuffer pb;
    if (dc->Pixels(pb)) {
        ColorMatcher matcher(pb.colors, pb.numColors);
        const uint32_t v = rgb;
        WriteRow(pb, p.y, p.x, 1, &v, nullptr, &matcher);
        // Reads the pixel back so the caller gets the colour really stored, which can differ from
        // the one asked for when the bitmap has a colour table or few bits per pixel.
        uint32_t back = 0;
        ReadRow(pb, p.y, p.x, 1, &back);
        return ColorRef(back);
    }
    // Without direct access to the pixels a one-pixel fill is painted, and the requested colour is
    // returned without reading it back.
    if (!FillTile(*dc, QRegion(p.x, p.y, 1, 1), SolidTile(rgb), R2_COPYPEN))
        return CLR_INVALID;
    return ColorRef(rgb);
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color)
{
    return SetPixel(hdc, x, y, color) != CLR_INVALID;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return CLR_INVALID;
    const POINT p = Mapping(dc->s).ToDevice(POINT{x, y});
    if (!VisibleRegion(*dc).contains(QPoint(p.x, p.y)))
        return CLR_INVALID;
    PixelBuffer pb;
    if (dc->Pixels(pb)) {
        uint32_t v = 0;
        ReadRow(pb, p.y, p.x, 1, &v);
        return ColorRef(v);
    }
    // A painter that draws on a QImage can still be read, through the image itself.
    if (dc->type == DCType::Painter && dc->painter && dc->painter->device() &&
        dc->painter->device()->devType() == QInternal::Image) {
        auto* img = static_cast<QImage*>(dc->painter->device());
        // The base transform takes the DC's device point to the image's own pixels; the result is
        // checked against the image again because it may fall outside.
        const QPoint q = dc->baseTransform.map(QPoint(p.x, p.y));
        if (img->rect().contains(q))
            return ColorRef(img->pixel(q) & 0xFFFFFF);
        return CLR_INVALID;
    }
    NotImplemented("GetPixel on a widget's DC");
    return CLR_INVALID;
}

BOOL GradientFill(HDC hdc, TRIVERTEX* vertices, ULONG vertexCount, PVOID mesh, ULONG meshCount, ULONG mode)
{
    std::shared_ptr<DC> dc = FindDC(hdc);
    if (!dc)
        return FALSE;
    if (!vertices || !mesh || mode > GRADIENT_FILL_TRIANGLE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Mapping m(dc->s);
    // Vertex colours are 16 bits per channel with the 8-bit value in the high byte, so 0xFF00
    // becomes 255.
    auto rgbOf = [](const TRIVERTEX& v) {
        return std::array<double, 3>{v.Red / 256.0, v.Green / 256.0, v.Blue / 256.0};
    };
    // Drops the fraction, clamps each channel to 0 to 255 and sets the top byte to full, which
    // sets painted pixels apart from the 0 written outside a triangle.
    auto pack = [](double r, double g, double b) {
        auto c = [](double v) { return static_cast<uint32_t>(std::clamp(static_cast<int>(v), 0, 255)); };
        return 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
    };
    // Shapes are painted in order and their indices checked one shape at a time, so a bad index
    // fails the call but leaves the earlier shapes drawn.
    for (ULONG k = 0; k < meshCount; ++k) {
        if (mode == GRADIENT_FILL_TRIANGLE) {
            const auto& tri = static_cast<const GRADIENT_TRIANGLE*>(mesh)[k];
            if (tri.Vertex1 >= vertexCount || tri.Vertex2 >= vertexCount || tri.Vertex3 >= vertexCount) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            const TRIVERTEX* v[3] = {&vertices[tri.Vertex1], &vertices[tri.Vertex2], &vertices[tri.Vertex3]};
            POINT p[3];
            for (int i = 0; i < 3; ++i)
                p[i] = m.ToDevice(POINT{v[i]->x, v[i]->y});
            // Twice the signed area of the triangle. It is zero when the corners lie on one line;
            // that triangle is skipped, since the weights below divide by it.
            const double det = static_cast<double>(p[1].y - p[2].y) * (p[0].x - p[2].x) +
                               static_cast<double>(p[2].x - p[1].x) * (p[0].y - p[2].y);
            if (det == 0)
                continue;
            std::vector<POINT> pts(p, p + 3);
            const QRect area = BoundsOf(pts, 0);
            const auto c0 = rgbOf(*v[0]), c1 = rgbOf(*v[1]), c2 = rgbOf(*v[2]);
            if (!Put(
                    *dc, QRegion(area),
                    [&](int y, int x0, int n, uint32_t* out) {
                        for (int i = 0; i < n; ++i) {
                            // Weights are taken at the pixel centre. For corners (0,0), (10,0),
                            // (0,10) and pixel (2,3), det is 100 and the weights are 0.4, 0.25 and
                            // 0.35.
                            const double px = x0 + i + 0.5, py = y + 0.5;
                            const double l0 =
                                ((p[1].y - p[2].y) * (px - p[2].x) + (p[2].x - p[1].x) * (py - p[2].y)) / det;
                            const double l1 =
                                ((p[2].y - p[0].y) * (px - p[2].x) + (p[0].x - p[2].x) * (py - p[2].y)) / det;
                            const double l2 = 1 - l0 - l1;
                            // A negative weight means the centre lies beyond the edge opposite
                            // that corner, so the pixel is outside the triangle.
                            if (l0 < 0 || l1 < 0 || l2 < 0) {
                                out[i] = 0;
                                continue;
                            }
                            out[i] = pack(l0 * c0[0] + l1 * c1[0] + l2 * c2[0],
                                          l0 * c0[1] + l1 * c1[1] + l2 * c2[1],
                                          l0 * c0[2] + l1 * c1[2] + l2 * c2[2]);
                        }
                    },
                    R2_COPYPEN))
                return FALSE;
            continue;
        }
        const auto& gr = static_cast<const GRADIENT_RECT*>(mesh)[k];
        if (gr.UpperLeft >= vertexCount || gr.LowerRight >= vertexCount) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const TRIVERTEX& a = vertices[gr.UpperLeft];
        const TRIVERTEX& b = vertices[gr.LowerRight];
        const QRect area = m.RectToDevice(a.x, a.y, b.x, b.y);
        if (area.isEmpty())
            continue;
        POINT pa = m.ToDevice(POINT{a.x, a.y});
        const bool horizontal = mode == GRADIENT_FILL_RECT_H;
        const auto ca = rgbOf(a), cb = rgbOf(b);
        const int span = horizontal ? area.width() : area.height();
        // Mapping or swapped vertices can put the first vertex on the right or at the bottom; the
        // ramp is then reversed so each colour stays with its own vertex.
        const bool forward = horizontal ? pa.x == area.left() : pa.y == area.top();
        if (!Put(
                *dc, QRegion(area),
                [&](int y, int x0, int n, uint32_t* out) {
                    for (int i = 0; i < n; ++i) {
                        int pos = horizontal ? (x0 + i - area.left()) : (y - area.top());
                        if (!forward)
                            pos = span - 1 - pos;
                        // Runs from exactly 0 on the first pixel to 1 on the last: a span of 5
                        // gives 0, 0.25, 0.5, 0.75 and 1. A span of 1 would divide by zero, so it
                        // takes the first colour.
                        const double t = span > 1 ? static_cast<double>(pos) / (span - 1) : 0.0;
                        out[i] = pack(ca[0] + (cb[0] - ca[0]) * t, ca[1] + (cb[1] - ca[1]) * t,
                                      ca[2] + (cb[2] - ca[2]) * t);
                    }
                },
                R2_COPYPEN))
            return FALSE;
    }
    return TRUE;
}
