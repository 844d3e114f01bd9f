// The ellipse spot.

#include "AnnEllipse.h"

#include "LumwiseView.h"
#include "RoiIterator.h"
#include "RoisFwd.h"
#include "SpotDrag.h"
#include "SpotMask.h"
#include "SpotText.h"

#include "BString.h"
#include "BstrFormat.h"
#include "VkRecording.h"
#include "gdi/CGdiObject.h"
#include "mfc/winkeys.h"
#include "mfc/winuser.h"

#include <algorithm>
#include <cmath>

namespace
{

// Keeps an elliptical spot as three data positions and turns them into view geometry and back.
// RoiToEllipse derives centre, radii, angle and outline from the positions for drawing and hit
// tests; EllipseToRoi writes edited geometry back. Both go through the view's port, whereas
// DataShape works on data axes 2 and 3 directly, so masks do not depend on zoom. The hit tests,
// drawing and extent code share the mutable m_shape as a scratch result, and a drag owns it while
// m_bDragging is set. Text lines and recorded script statements are built from the positions, not
// from the view shape.
constexpr double kPi = 3.14159265358979323846;

// Rotates p about the centre; with y growing downwards a positive angle turns clockwise. Adding
// 0.5 before the cast rounds non-negative coordinates to the nearest pixel, and the clamp comes
// first because casting a double beyond LONG's range is undefined.
POINT Turn(double cx, double cy, double px, double py, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const double x = cx + c * (px - cx) - s * (py - cy);
    const double y = cy + s * (px - cx) + c * (py - cy);
    return {static_cast<LONG>(std::clamp(x + 0.5, -2.0e9, 2.0e9)),
            static_cast<LONG>(std::clamp(y + 0.5, -2.0e9, 2.0e9))};
}

double Distance(double ax, double ay, double bx, double by)
{
    return std::hypot(bx - ax, by - ay);
}

// For lengths: 7.6 becomes 8.1 and then 8. The clamp turns negative input into 0 and keeps the
// cast within int.
int Rounded(double d)
{
    return static_cast<int>(std::clamp(d + 0.5, 0.0, 2.0e9));
}

// atan2 gives values from -pi to pi, so negative ones are lifted by a full turn. A point straight
// above the centre gives -pi/2 and comes back as 3 pi/2.
double AngleFrom(double cx, double cy, double px, double py)
{
    if (px == cx && py == cy)
        return 0.0;
    double a = std::atan2(py - cy, px - cx);
    if (a < 0)
        a += 2 * kPi;
    return a;
}

} // namespace

// --- SEllipseShape ---

void SEllipseShape::MakeOutline()
{
    const int x = nCenterX, y = nCenterY, rx = nRadiusX, ry = nRadiusY;
    // The box is one pixel short of twice the radius: centre 100 and radius 10 give 91 to 110, a
    // width of 19.
    const int l = x - rx + 1, t = y - ry + 1, r = x + rx, b = y + ry;
    // The usual Bézier circle constant, about 0.5523 of a radius, is halved here because it
    // multiplies the full width. A width of 19 gives a control distance of 5.
    const int kx = static_cast<int>((r - l) * 0.2761423749154),
              ky = static_cast<int>((b - t) * 0.2761423749154);
    const int cx = (l + r) / 2, cy = (t + b) / 2;
    // Runs left, top, right, bottom and back to left. Entries 0, 3, 6, 9 and 12 lie on the curve
    // and the others are control points; the last repeats the first so that the outline closes.
    const int p[13][2] = {{l, cy},      {l, cy - ky}, {cx - kx, t}, {cx, t},      {cx + kx, t},
                          {r, cy - ky}, {r, cy},      {r, cy + ky}, {cx + kx, b}, {cx, b},
                          {cx - kx, b}, {l, cy + ky}, {l, cy}};
    // The label hangs on the point with the largest x + y, towards the lower right, and on the
    // first of equals. If no sum is above 0 it stays on point 0. The sum is 64-bit because two
    // coordinates near 2e9 would overflow a 32-bit LONG.
    nLabelPoint = 0;
    long long best = 0;
    for (int i = 0; i < 13; ++i) {
        ptOutline[i] = Turn(x, y, p[i][0], p[i][1], dAngle);
        const long long sum = static_cast<long long>(ptOutline[i].x) + ptOutline[i].y;
        if (sum > best) {
            best = sum;
            nLabelPoint = i;
        }
    }
}

// Ends run left, top, right, bottom before turning, so even indices belong to the first axis and
// odd ones to the second. OnTrack relies on that parity. An index outside 0 to 3 is clamped to the
// nearest end.
POINT SEllipseShape::AxisEnd(int i) const
{
    const int x = nCenterX, y = nCenterY;
    const int e[4][2] = {{x - nRadiusX, y}, {x, y - nRadiusY}, {x + nRadiusX, y}, {x, y + nRadiusY}};
    i = std::clamp(i, 0, 3);
    return Turn(x, y, e[i][0], e[i][1], dAngle);
}

double SEllipseShape::AngleOf(POINT p) const
{
    return AngleFrom(nCenterX, nCenterY, p.x, p.y);
}

bool SEllipseShape::Inside(POINT p) const
{
    // The point is turned back by the ellipse's angle, so the plain axis-aligned equation applies.
    // The edge itself counts as outside, and with a zero radius the quotient is infinite or NaN,
    // so no point is inside.
    const double c = std::cos(-dAngle), s = std::sin(-dAngle);
    const double px = p.x - nCenterX, py = p.y - nCenterY;
    const double dx = c * px - s * py, dy = s * px + c * py;
    const double q = (dy / nRadiusY) * (dy / nRadiusY) + (dx / nRadiusX) * (dx / nRadiusX);
    return q < 1.0;
}

// The point must lie outside the ellipse shrunk by t and inside the one grown by t. Radii of 10
// with t = 4 accept distances strictly between 6 and 14 from the centre.
bool SEllipseShape::OnBorder(POINT p, int t) const
{
    const double c = std::cos(-dAngle), s = std::sin(-dAngle);
    const double px = p.x - nCenterX, py = p.y - nCenterY;
    const double dx = c * px - s * py, dy = s * px + c * py;
    auto q = [&](double ax, double ay) { return (dx / ax) * (dx / ax) + (dy / ay) * (dy / ay); };
    return q(nRadiusX - t, nRadiusY - t) > 1.0 && q(nRadiusX + t, nRadiusY + t) < 1.0;
}

std::vector<POINT> SEllipseShape::Polygon() const
{
    std::vector<POINT> out;
    for (const lw::spots::MaskPoint& p : lw::spots::FlattenBezier(ptOutline, 13))
        out.push_back({static_cast<LONG>(std::lround(p.x)), static_cast<LONG>(std::lround(p.y))});
    return out;
}

// Compares the defining values and leaves out the outline and label point, which follow from them.
// A drag can therefore test a new shape before paying for MakeOutline.
bool SEllipseShape::operator==(const SEllipseShape& o) const
{
    return nCenterX == o.nCenterX && nCenterY == o.nCenterY && nRadiusX == o.nRadiusX &&
           nRadiusY == o.nRadiusY && dAngle == o.dAngle;
}

// --- CAnnEllipse ---

const char* const CAnnEllipse::g_szRoiType = "AnnEllipse";

CAnnEllipse::CAnnEllipse(CLumwiseView* view, CPoint point, UINT style)
    : CAnnRoi(view, g_szRoiType, point, style)
{
    // EllipseToRoi returns without writing when there is no view port, so the positions must have
    // been set beforehand.
    for (CIndex& p : m_aPosition)
        p.Clear(-1);
    // The centre lies 5 view pixels right of and below the press, with both radii 10 and the first
    // axis at 45 degrees. The two stored axis ends then start about 7 pixels right of the centre,
    // one below it and one above.
    m_shape.nCenterX = point.x + 5;
    m_shape.nCenterY = point.y + 5;
    m_shape.nRadiusX = m_shape.nRadiusY = 10;
    m_shape.dAngle = 0.7853981633974483;
    EllipseToRoi(m_aPosition, m_shape, false);
    // The centre is the data pixel that holds its point, as the rectangle's corner is the pixel of
    // its press (rounding would take the next pixel past the middle of one, a pixel and more off
    // the click at a high zoom); the axes keep their data lengths.
    if (CViewPort* port = m_pView ? m_pView->m_pPort : nullptr) {
        CIndex held;
        port->PointToIndex(held, CPoint(m_shape.nCenterX, m_shape.nCenterY), 0.0);
        for (int a : {2, 3}) {
            // The shift is taken before the inner loop, because that loop also moves
            // m_aPosition[0], from which it is measured.
            const int d = held[a] - m_aPosition[0][a];
            for (CIndex& p : m_aPosition)
                p[a] += d;
        }
    }
    // Zoomed in far, 10 view pixels are less than a data pixel: the axes keep one pixel at least.
    const CIndex& c = m_aPosition[0];
    // An axis end on the centre would give a zero radius and an angle of 0. The replacements at
    // (+1,+1) and (-1,+1) are perpendicular and equally long, about 1.4 pixels, which DataShape
    // rounds to 1.
    if (m_aPosition[1][2] == c[2] && m_aPosition[1][3] == c[3]) {
        m_aPosition[1][2] = c[2] + 1;
        m_aPosition[1][3] = c[3] + 1;
    }
    if (m_aPosition[2][2] == c[2] && m_aPosition[2][3] == c[3]) {
        m_aPosition[2][2] = c[2] - 1;
        m_aPosition[2][3] = c[3] + 1;
    }
}

CAnnEllipse::~CAnnEllipse()
{
    // Called here while this class's overrides still apply; in the base destructor virtual calls
    // no longer reach them.
    RemoveFromList();
}

void CAnnEllipse::AdjustRect(int hit, LPRECT rect)
{
    CAnnRoi::AdjustRect(hit, rect);
}

void CAnnEllipse::OnChangedRect(const CRect& old)
{
    CAnnRoi::OnChangedRect(old);
}

void CAnnEllipse::EllipseToRoi(CIndex* positions, const SEllipseShape& shape, bool move) const
{
    CViewPort* port = m_pView ? m_pView->m_pPort : nullptr;
    if (!port || !positions)
        return;
    // Copied before the next call overwrites the centre, since the move branch needs the old one
    // to measure its shift.
    const CIndex old = positions[0];
    port->PointToIndex(positions[0], CPoint(shape.nCenterX, shape.nCenterY), 0.5);
    // A move adds the centre's whole-pixel shift to both ends instead of converting them again, so
    // rounding cannot alter size or angle. A centre going from 40 to 43 takes an end at 50 to 53.
    if (move) {
        for (int a : {2, 3}) {
            const int d = positions[0][a] - old[a];
            positions[1][a] += d;
            positions[2][a] += d;
        }
        return;
    }
    // Position 1 holds handle 2 and position 2 holds handle 1. RoiToEllipse and the text lines
    // depend on this order.
    port->PointToIndex(positions[1], shape.AxisEnd(2), 0.5);
    port->PointToIndex(positions[2], shape.AxisEnd(1), 0.5);
}

// The angle comes from the first axis alone; the second contributes just its length and is taken
// as perpendicular. Without a port the shape is left as it was, so callers then work with its
// previous content.
void CAnnEllipse::RoiToEllipse(SEllipseShape& shape, const CIndex* positions) const
{
    CViewPort* port = m_pView ? m_pView->m_pPort : nullptr;
    if (!port)
        return;
    POINT c{}, q1{}, q2{};
    port->IndexToPoint(c, positions[0], 0.5);
    port->IndexToPoint(q1, positions[1], 0.5);
    port->IndexToPoint(q2, positions[2], 0.5);
    shape.nCenterX = c.x;
    shape.nCenterY = c.y;
    shape.nRadiusX = Rounded(Distance(c.x, c.y, q1.x, q1.y));
    shape.nRadiusY = Rounded(Distance(c.x, c.y, q2.x, q2.y));
    shape.dAngle = AngleFrom(c.x, c.y, q1.x, q1.y);
    shape.MakeOutline();
}

// Repeats RoiToEllipse's derivation on the stored indices of axes 2 and 3. The result is in data
// pixels and must not be mixed with view points.
SEllipseShape CAnnEllipse::DataShape() const
{
    SEllipseShape s;
    const CIndex& c = m_aPosition[0];
    s.nCenterX = c[2];
    s.nCenterY = c[3];
    s.nRadiusX = Rounded(Distance(c[2], c[3], m_aPosition[1][2], m_aPosition[1][3]));
    s.nRadiusY = Rounded(Distance(c[2], c[3], m_aPosition[2][2], m_aPosition[2][3]));
    s.dAngle = AngleFrom(c[2], c[3], m_aPosition[1][2], m_aPosition[1][3]);
    s.MakeOutline();
    return s;
}

void CAnnEllipse::FillMask(lw::spots::CSpotMask& mask) const
{
    const SEllipseShape s = DataShape();
    mask.FillPolygon(lw::spots::FlattenBezier(s.ptOutline, 13));
}

void CAnnEllipse::DrawShape(CDC* dc, const SEllipseShape& shape, CSize offset) const
{
    std::vector<POINT> p = shape.Polygon();
    for (POINT& q : p) {
        q.x += offset.cx;
        q.y += offset.cy;
    }
    dc->Polyline(p.data(), static_cast<int>(p.size()));
}

void CAnnEllipse::OnDraw(CDC* dc)
{
    if (!dc || !CheckViewConfig(m_pView))
        return;
    // During a drag m_shape is ahead of the positions, which are written when it ends; deriving it
    // here would make the spot jump back to its starting place.
    if (!m_bDragging)
        RoiToEllipse(m_shape, m_aPosition);
    const bool printing = dc->IsPrinting() != FALSE;
    const int saved = BeginDraw(dc);
    const CRect pane = ClipToPane(dc);
    {
        // A pen of width 0 draws one device pixel wide whatever the mapping. The mask keeps the
        // three colour bytes and drops the COLORREF's high byte.
        CPen pen(PS_SOLID, 0, m_crColor & 0xFFFFFF);
        CPen* oldPen = dc->SelectObject(&pen);
        const int oldRop = dc->SetROP2(R2_COPYPEN);
        DrawShape(dc, m_shape, CSize(0, 0));
        dc->SetROP2(oldRop);
        // The old pen goes back before the block ends, because a GDI pen must not be deleted while
        // it is selected in a device context.
        dc->SelectObject(oldPen);
    }
    if (!printing && IsSelected()) {
        const int h = GetHandleSize();
        for (int i = 0; i < 4; ++i) {
            const POINT e = m_shape.AxisEnd(i);
            // Adding h after the halved offset keeps the square exactly h wide for odd sizes too:
            // h = 7 around 50 spans 47 to 54.
            CRect r(e.x - h / 2, e.y - h / 2, e.x - h / 2 + h, e.y - h / 2 + h);
            dc->FillSolidRect(&r, RGB(0, 0, 0));
        }
    }
    DrawLabel(dc, m_shape.ptOutline[m_shape.nLabelPoint], pane);
    dc->RestoreDC(saved);
    // Reports once when the view's current index differs from the one last drawn. Storing it
    // afterwards keeps later redraws at the same index silent.
    if (!(m_pView->m_current == m_viewIndex)) {
        NotifyChange(false);
        m_viewIndex = m_pView->m_current;
    }
}

// Axis ends win over the label where they overlap. Like the other hit tests it rewrites m_shape
// although it is const, so a call during a drag would replace the dragged geometry.
int CAnnEllipse::OnHitTestHandle(POINT point) const
{
    RoiToEllipse(m_shape, m_aPosition);
    const int half = GetHandleSize() / 2;
    for (int i = 0; i < 4; ++i) {
        const POINT e = m_shape.AxisEnd(i);
        if (std::abs(point.x - e.x) < half && std::abs(point.y - e.y) < half)
            return i;
    }
    return m_rectLabel.PtInRect(point) ? hitMiddle : -1;
}

int CAnnEllipse::OnHitTestArea(POINT point) const
{
    RoiToEllipse(m_shape, m_aPosition);
    return m_shape.Inside(point) ? hitMiddle : -1;
}

int CAnnEllipse::OnHitTestBorder(POINT point) const
{
    RoiToEllipse(m_shape, m_aPosition);
    // A border hit returns 4, an even value. If it reaches OnTrack and is not hitMiddle, the drag
    // turns the spot and sizes the first axis, as handles 0 and 2 do.
    return m_shape.OnBorder(point, 4) ? 4 : -1;
}

BOOL CAnnEllipse::SpotInRect(CRect rect) const
{
    RoiToEllipse(m_shape, m_aPosition);
    for (int i = 0; i < 4; ++i) {
        const POINT e = m_shape.AxisEnd(i);
        // Tests the four axis ends, with all edges inclusive: an end exactly on the right or
        // bottom edge still counts as within, unlike in PtInRect.
        if (e.x < rect.left || e.x > rect.right || e.y < rect.top || e.y > rect.bottom)
            return FALSE;
    }
    return TRUE;
}

BOOL CAnnEllipse::SetCursor(CWnd* wnd, UINT hitTest) const
{
    if (hitTest != HTCLIENT || !CheckViewConfig(m_pView))
        return FALSE;
    return CAnnRoi::SetCursor(wnd, hitTest);
}

void CAnnEllipse::Changed(bool notify, BOOL erase)
{
    if (m_pView)
        m_pView->InvalidateRect(nullptr, erase);
    NotifyChange(notify);
}

namespace
{

// The scriptable values the ellipse's statements speak of (counted from 1, whole sizes, degrees).
struct EllipseValues {
    int cx, cy, sx, sy;
    double angle;
    bool operator==(const EllipseValues&) const = default;
};

// Turns positions into script values: a centre at (99,49) with its first end at (109,49) gives
// centre 100,50, first size 20 and angle 0. The angle is rounded to whole degrees, so the exact
// comparison in OnTrack ignores turns that do not change the rounded value.
EllipseValues ValuesOf(const CIndex* p)
{
    const double a = AngleFrom(p[0][2], p[0][3], p[1][2], p[1][3]);
    return {p[0][2] + 1, p[0][3] + 1, 2 * Rounded(Distance(p[0][2], p[0][3], p[1][2], p[1][3])),
            2 * Rounded(Distance(p[0][2], p[0][3], p[2][2], p[2][3])),
            std::floor(a * 57.29577951308232 + 0.5)};
}

} // namespace

BOOL CAnnEllipse::OnTrack(CWnd* wnd, POINT point, BOOL allowInvert, CWnd*)
{
    if (!wnd || !CheckViewConfig(m_pView))
        return FALSE;
    const int hit = OnHitTest(point);
    // A window that already holds the mouse capture has a drag in progress, so no second one is
    // started.
    if (hit < 0 || ::GetCapture())
        return FALSE;
    m_bAllowInvert = allowInvert;
    if (!IsSelected())
        m_pView->TrackSetFocus(this, false);
    RoiToEllipse(m_shape, m_aPosition);
    // Each step is computed from this starting shape and the press point, not from the previous
    // step, so rounding does not build up. It is also what a cancelled drag returns to.
    const SEllipseShape kept = m_shape;
    const EllipseValues before = ValuesOf(m_aPosition);
    const double startAngle = kept.AngleOf(point);
    const bool second = (hit & 1) != 0;
    bool moved = false;
    m_bDragging = true;
    wnd->UpdateWindow();
    const lw::spots::DragEnd end =
        lw::spots::RunDragLoop(wnd->m_hWnd, false, [&](const lw::spots::DragStep& s) {
            SEllipseShape next = kept;
            if (hit == hitMiddle) {
                next.nCenterX = kept.nCenterX + s.point.x - point.x;
                next.nCenterY = kept.nCenterY + s.point.y - point.y;
            } else {
                // The axis turns by the angle the pointer has swept since the press, which serves
                // all handles alike. With the spot at 45 degrees, handle 1 sits at 315; dragging
                // it to 330 gives 60.
                next.dAngle = kept.dAngle + (kept.AngleOf(s.point) - startAngle);
                const int r = Rounded(Distance(kept.nCenterX, kept.nCenterY, s.point.x, s.point.y));
                (second ? next.nRadiusY : next.nRadiusX) = r;
                // A negative GetKeyState means the key is down. Shift is read at each step, so
                // pressing or releasing it mid-drag takes effect with the next one.
                if (::GetKeyState(VK_SHIFT) < 0)
                    (second ? next.nRadiusX : next.nRadiusY) = r;
            }
            if (s.point != CPoint(point))
                moved = true;
            if (!(next == m_shape)) {
                // OnDraw does not rebuild the outline during a drag, so it must be ready before
                // UpdateWindow paints synchronously.
                next.MakeOutline();
                m_shape = next;
                wnd->Invalidate(TRUE);
                wnd->UpdateWindow();
            }
            return true;
        });
    m_bDragging = false;
    // A plain click may still have altered the shape, since grabbing a handle off its centre sets
    // the radius to the pointer's distance. Without movement that is discarded.
    if (end == lw::spots::DragEnd::cancelled || !moved)
        m_shape = kept;
    const bool changed = !(m_shape == kept);
    // A new spot is recorded even when the drag left it as it was made.
    const bool creating = !CLumwiseView::m_strVBAStartSpot.IsEmpty();
    if (changed || creating) {
        if (changed) {
            {
                // The braces end the hold before NotifyChange is called. Dragging the middle uses
                // the move form, which leaves the axes' data lengths untouched.
                CRoisChangeHold hold(GetDoc());
                EllipseToRoi(m_aPosition, m_shape, hit == hitMiddle);
            }
            NotifyChange(true);
        }
        if (lw::IsRecording()) {
            // Read back from the stored positions, so the statements carry the data pixels
            // actually reached rather than the pointer's view coordinates.
            const EllipseValues after = ValuesOf(m_aPosition);
            if (!CLumwiseView::m_strVBAStartSpot.IsEmpty()) {
                // Emptied at once so that the next drag of this spot is recorded as an edit and
                // not as another NewSpot.
                CLumwiseView::m_strVBAStartSpot.Empty();
                lw::RecordStatement(
                    BstrFormatW(u"DataDocuments.ActiveView.NewSpot vkEllipse,%d,%d\r", after.cx, after.cy));
                lw::RecordStatement(BstrFormatW(
                    u"DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Resize %d,%d\r", after.sx, after.sy));
                lw::RecordStatement(BstrFormatW(
                    u"DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Angle = %.0lf\r", after.angle));
            } else {
                // Only what differs is recorded. Move takes a difference, whereas Resize and Angle
                // take final values: a centre going from 100 to 103 gives Move 3,0.
                if (after.cx != before.cx || after.cy != before.cy)
                    lw::RecordStatement(
                        BstrFormatW(u"DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Move %d,%d\r",
                                    after.cx - before.cx, after.cy - before.cy));
                if (after.sx != before.sx || after.sy != before.sy)
                    lw::RecordStatement(
                        BstrFormatW(u"DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Resize %d,%d\r",
                                    after.sx, after.sy));
                if (after.angle != before.angle)
                    lw::RecordStatement(BstrFormatW(
                        u"DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Angle = %.0lf\r", after.angle));
            }
        }
    }
    // Needed after a cancelled drag as well, because the window may still show the last dragged
    // outline.
    m_pView->Invalidate(TRUE);
    return changed ? TRUE : FALSE;
}

// The delta is in data pixels along the axes the view shows horizontally and vertically. An axis
// number outside 0 to 5 is skipped, since it would index past the position. A requested record is
// written even when there is no view.
void CAnnEllipse::Move(CSize delta, bool record)
{
    if (record)
        lw::RecordStatement(BstrFormatW(u"DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Move %d,%d\r",
                                        delta.cx, delta.cy));
    if (!m_pView)
        return;
    const int h = m_pView->m_aAxisOrder[2], v = m_pView->m_aAxisOrder[3];
    {
        CRoisChangeHold hold(GetDoc());
        for (CIndex& p : m_aPosition) {
            if (h >= 0 && h < 6)
                p[h] += delta.cx;
            if (v >= 0 && v < 6)
                p[v] += delta.cy;
        }
    }
    Changed(true, TRUE);
}

// Starts from a point on the curve so that the box is not stretched to the origin. The flattened
// outline is measured because the Bézier control points can lie outside the curve. As a side
// effect m_shape is brought up to date, which the setters below rely on.
CRect CAnnEllipse::OutlineExtent() const
{
    RoiToEllipse(m_shape, m_aPosition);
    CRect r(m_shape.ptOutline[0], m_shape.ptOutline[0]);
    for (const POINT& p : m_shape.Polygon()) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    return r;
}

HRESULT CAnnEllipse::get_Left(long* value)
{
    if (!value)
        return E_POINTER;
    *value = OutlineExtent().left;
    return S_OK;
}

HRESULT CAnnEllipse::get_Top(long* value)
{
    if (!value)
        return E_POINTER;
    *value = OutlineExtent().top;
    return S_OK;
}

HRESULT CAnnEllipse::get_Width(long* value)
{
    if (!value)
        return E_POINTER;
    *value = OutlineExtent().Width();
    return S_OK;
}

HRESULT CAnnEllipse::get_Height(long* value)
{
    if (!value)
        return E_POINTER;
    *value = OutlineExtent().Height();
    return S_OK;
}

HRESULT CAnnEllipse::put_Left(long value)
{
    const CRect r = OutlineExtent();
    // Shifting the centre by the missing distance moves the whole outline: a left edge at 40 asked
    // to be 55 adds 15. The stored result snaps to whole data pixels, so reading it back can
    // differ slightly.
    m_shape.nCenterX += value - r.left;
    {
        CRoisChangeHold hold(GetDoc());
        EllipseToRoi(m_aPosition, m_shape, true);
    }
    Changed(true, TRUE);
    return S_OK;
}

HRESULT CAnnEllipse::put_Top(long value)
{
    const CRect r = OutlineExtent();
    m_shape.nCenterY += value - r.top;
    {
        CRoisChangeHold hold(GetDoc());
        EllipseToRoi(m_aPosition, m_shape, true);
    }
    Changed(true, TRUE);
    return S_OK;
}

void CAnnEllipse::ResizeExtent(long value, bool vertical)
{
    const CRect r = OutlineExtent();
    const long current = vertical ? r.Height() : r.Width();
    if (value == current)
        return;
    // Half the change goes to each side, weighted by how far each axis points in the wanted
    // direction. At angle 0, widening from 40 to 60 adds 10 to the first radius and nothing to the
    // second; at 45 degrees both grow by about 7. The casts then drop the fraction.
    const double d = (value - current) / 2.0, a = m_shape.dAngle;
    const double along = std::abs(vertical ? std::sin(a) : std::cos(a));
    const double across = std::abs(vertical ? std::cos(a) : std::sin(a));
    m_shape.nRadiusX = static_cast<int>(m_shape.nRadiusX + d * along);
    m_shape.nRadiusY = static_cast<int>(m_shape.nRadiusY + d * across);
    {
        CRoisChangeHold hold(GetDoc());
        EllipseToRoi(m_aPosition, m_shape, false);
    }
    Changed(true, TRUE);
}

HRESULT CAnnEllipse::put_Width(long value)
{
    ResizeExtent(value, false);
    return S_OK;
}

HRESULT CAnnEllipse::put_Height(long value)
{
    ResizeExtent(value, true);
    return S_OK;
}

// Two ellipses match when their three points agree on the two axes this view shows; the other axes
// are not compared. The cast yields null for another type or a null argument, and the axis range
// is tested before it is used as an index.
BOOL CAnnEllipse::AnnotationTypeAndPositionSameAs(CAnnotation* other)
{
    const auto* e = dynamic_cast<const CAnnEllipse*>(other);
    if (!e || !m_pView)
        return FALSE;
    for (int i = 0; i < 3; ++i)
        for (int a : {m_pView->m_aAxisOrder[2], m_pView->m_aAxisOrder[3]})
            if (a < 0 || a >= 6 || m_aPosition[i][a] != e->m_aPosition[i][a])
                return FALSE;
    return TRUE;
}

CRoiIterator* CAnnEllipse::GetIterator(const CIndexRange& range)
{
    // Allocated here and not kept by the spot, so the receiver has to delete it.
    return new CRoiEllipseIt(this, range);
}

void CAnnEllipse::DrawMask(CDC* dc)
{
    // Drawn from the data shape, so the device context is addressed in data pixels and not in view
    // pixels.
    DrawOutlineMask(dc, DataShape().Polygon());
}

CString CAnnEllipse::GetInfo()
{
    const CIndex* p = m_aPosition;
    CString line;
    // The columns after the type name are in the order ReadEllipseLine expects: centre, end of the
    // first axis, end of the second, then the tail. Changing one side requires changing the other.
    line.Format("%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%s\t%d", g_szRoiType, p[0][2], p[0][3], p[1][2],
                p[1][3], p[2][2], p[2][3], m_bBleach, m_nBleachMode, m_nBorderWidth,
                static_cast<const char*>(m_strName), static_cast<int>(m_crColor));
    return line;
}

CString CAnnEllipse::GetInfoUm()
{
    const CIndex* p = m_aPosition;
    const double sx = UmPerPixel(2), sy = UmPerPixel(3);
    CString line;
    line.Format("%lf\t%lf\t%lf\t%lf\t%lf\t%lf\t%d\t%d\t%d\t%s\t%d", p[0][2] * sx, p[0][3] * sy, p[1][2] * sx,
                p[1][3] * sy, p[2][2] * sx, p[2][3] * sy, m_bBleach, m_nBleachMode, m_nBorderWidth,
                static_cast<const char*>(m_strName), static_cast<int>(m_crColor));
    return line;
}

namespace
{

// Reads six positions (pixels, or micrometres turned into pixels) and the tail, in order until a
// field is missing; false when a field lies out of bounds.
template <class Position>
bool ReadEllipseLine(const char* text, int (&pos)[6], int& bleach, int& mode, int& border, CString& name,
                     bool& named, int& colour, bool& coloured, Position position)
{
    lw::spots::CFieldReader r(text);
    // These defaults apply when the line ends early, so a short line resets the three settings.
    // Name and colour are instead flagged as absent, letting the caller keep its own.
    bleach = 1, mode = 0, border = 1;
    named = coloured = false;
    bool all = true;
    for (int i = 0; i < 6 && all; ++i)
        all = position(r, pos[i], i);
    // The chain stops at the first missing field, so a colour is looked for only after a name has
    // been read.
    if (all && r.Int(bleach) && r.Int(mode) && r.Int(border) && *r.Rest() == '\t' && (named = r.Name(name)))
        coloured = r.SeparatedInt(colour);
    for (int v : pos)
        if (!lw::spots::PositionInBounds(v))
            return false;
    return !r.OutOfBounds() && lw::spots::TailInBounds(bleach, mode, border);
}

} // namespace

// The fields start at the first position, without the type name. A line holding just 10 and 20
// moves the centre there, keeps both axis ends and resets the bleach, mode and border settings.
bool CAnnEllipse::ReadInfo(const char* text)
{
    int pos[6] = {m_aPosition[0][2], m_aPosition[0][3], m_aPosition[1][2],
                  m_aPosition[1][3], m_aPosition[2][2], m_aPosition[2][3]};
    int bleach, mode, border, colour = 0;
    bool named, coloured;
    CString name;
    // Parsing goes into locals, so a rejected line leaves the spot unchanged.
    if (!ReadEllipseLine(text, pos, bleach, mode, border, name, named, colour, coloured,
                         [](lw::spots::CFieldReader& r, int& v, int) { return r.Int(v); })) {
        lw::spots::ReportSkippedLine(g_szRoiType, "a field is out of bounds");
        return false;
    }
    {
        CRoisChangeHold hold(GetDoc());
        for (int i = 0; i < 3; ++i) {
            m_aPosition[i][2] = pos[2 * i];
            m_aPosition[i][3] = pos[2 * i + 1];
        }
        m_bBleach = bleach;
        m_nBleachMode = mode;
        m_nBorderWidth = border;
        if (named)
            m_strName = name;
        if (coloured)
            m_crColor = static_cast<COLORREF>(colour);
    }
    Changed(false, FALSE);
    return true;
}

void CAnnEllipse::SetInfo(const char* text)
{
    ReadInfo(text);
}

void CAnnEllipse::SetInfoUm(const char* text)
{
    int pos[6] = {m_aPosition[0][2], m_aPosition[0][3], m_aPosition[1][2],
                  m_aPosition[1][3], m_aPosition[2][2], m_aPosition[2][3]};
    int bleach, mode, border, colour = 0;
    bool named, coloured;
    CString name;
    if (!ReadEllipseLine(text, pos, bleach, mode, border, name, named, colour, coloured,
                         [this](lw::spots::CFieldReader& r, int& v, int i) {
                             double um = 0;
                             if (!r.Double(um))
                                 return false;
                             // Even fields are on axis 2 and odd ones on axis 3, each with its own
                             // pixel size.
                             v = UmToPixel(um, 2 + (i & 1));
                             return true;
                         })) {
        lw::spots::ReportSkippedLine(g_szRoiType, "a field is out of bounds");
        return;
    }
    CString line;
    // Rebuilt as a pixel line so that ReadInfo does the storing and notifying in one place. The
    // current name and colour fill in for absent ones.
    line.Format("%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%s\t%d", pos[0], pos[1], pos[2], pos[3], pos[4], pos[5],
                bleach, mode, border, static_cast<const char*>(named ? name : m_strName),
                coloured ? colour : static_cast<int>(m_crColor));
    ReadInfo(line);
}

void CAnnEllipse::NewScanRaster(SScanRasterScaling* scaling)
{
    if (!scaling)
        return;
    // Each point is mapped on its own, axis by axis, so unequal scaling also changes the radii and
    // angle derived from them later.
    for (CIndex& p : m_aPosition) {
        p[2] = scaling->X(p[2]);
        p[3] = scaling->Y(p[3]);
    }
    Changed(false, FALSE);
}

void CAnnEllipse::OnMultiTrackMouseMove(CDC* dc, CPoint point)
{
    // The shape is refreshed once, and the callback then draws it at whatever offset it is given;
    // the stored positions stay as they are.
    RoiToEllipse(m_shape, m_aPosition);
    MultiTrackFeedback(dc, point, [&](CSize offset) { DrawShape(dc, m_shape, offset); });
}

// --- CRoiEllipseIt ---

CRoiEllipseIt::CRoiEllipseIt(const CAnnEllipse* spot, const CIndexRange& range)
    : CRoiMaskIt(spot ? spot->GetDoc() : nullptr, range)
{
    CLumwiseDoc* doc = m_pDoc;
    // Without a document the mask is 0 by 0, and without a spot it stays unfilled. It is built
    // once here, so moving the spot later does not affect a running iterator.
    lw::spots::CSpotMask mask(doc ? doc->m_aSize[2] : 0, doc ? doc->m_aSize[3] : 0);
    if (spot)
        spot->FillMask(mask);
    Start(std::move(mask));
}
