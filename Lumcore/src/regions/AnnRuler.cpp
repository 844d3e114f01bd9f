// The ruler annotation: measuring, geometry, drawing, tracking, printing, its text line and page.

#include "AnnRuler.h"

#include "AnnProps.h"

#include "../../res/resource.h"
#include "AnnSheet.h"
#include "LumcoreModule.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "SpotText.h"
#include "ViewPort.h"
#include "ViewPortHold.h"
#include "VkSi.h"

#include "BString.h"
#include "mfc/CPaintDC.h"
#include "mfc/CPrintInfo.h"
#include "mfc/CWinApp.h"
#include "mfc/afxdd_.h"
#include "win32/appprofile.h"
#include "win32/format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Draws a measuring bar over a document view and labels it with the data distance between its two
// ends. UpdateDistance turns the corners of m_rect into data positions and leaves a text and a
// size factor; CalculateGeometry applies that factor and fills m_geometry, which arrow heads,
// handles, label and hit tests then read. So after a change the distance has to be brought up to
// date before the geometry. The top left of m_rect is the start of the bar and the bottom right
// its end, wherever they lie to each other. The same object is also its own property page, and
// GetInfo writes the tab-separated text that the second constructor reads.
IMPLEMENT_DYNCREATE(CAnnRuler, CLwPropPage)

BEGIN_MESSAGE_MAP(CAnnRuler, CLwPropPage)
ON_EN_CHANGE(IDC_RULER_TEXT, &CAnnRuler::OnChangeEdit)
ON_EN_CHANGE(IDC_RULER_SIZE, &CAnnRuler::OnChangeEdit)
ON_BN_CLICKED(IDC_RULER_COLOR, &CAnnRuler::OnColorButton)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

namespace
{

// The match is exact, so an axis labelled "Time" counts as a length axis. Time axes are kept out
// of the length, since a duration cannot be added to a distance; UpdateDistance shows the first
// one separately.
bool IsTimeLabel(const CString& label)
{
    return label == "t" || label == "T";
}

CPoint RoundHalfUp(double x, double y)
{
    // Floor instead of a plain cast keeps rounding even across zero: 2.5 gives 3 and -2.5 gives
    // -2, while a cast after adding 0.5 would pull negative values toward zero.
    return CPoint(int(std::floor(x + 0.5)), int(std::floor(y + 0.5)));
}

// The polygon's region as far as the visible box (plus a margin) shows it: a region's cost follows
// its height, so a bar far larger than the window is cut to the window first.
void MakeVisibleRegion(CRgn& region, const POINT* points, int count, const CRect& visible)
{
    // The margin keeps the edges made by the cutting outside the visible box, so they are not seen
    // as ends of the bar.
    constexpr int kMargin = 64;
    CRect box = visible;
    box.InflateRect(kMargin, kMargin);
    bool inside = true;
    for (int i = 0; i < count; ++i)
        inside = inside && box.PtInRect(points[i]);
    // With an empty visible box there is nothing to cut against, so the whole polygon is taken.
    if (inside || visible.IsRectEmpty()) {
        region.CreatePolygonRgn(const_cast<POINT*>(points), count, WINDING);
        return;
    }
    struct P {
        double x, y;
    };
    // The corners are held as doubles through all four cuts and rounded once at the end, so
    // rounding errors do not add up and tilt the edges.
    std::vector<P> poly;
    for (int i = 0; i < count; ++i)
        poly.push_back({double(points[i].x), double(points[i].y)});
    // Sutherland-Hodgman against the four sides of the box.
    const auto clip = [&](auto in, auto cut) {
        // Each pass keeps the corners inside one side and adds a crossing point wherever an edge
        // passes that side. The result replaces poly, so the next side cuts what this one left; an
        // empty poly simply stays empty.
        std::vector<P> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const P a = poly[i], b = poly[(i + 1) % poly.size()];
            if (in(a))
                out.push_back(a);
            if (in(a) != in(b))
                out.push_back(cut(a, b));
        }
        poly = std::move(out);
    };
    // The division cannot be by zero: a crossing is computed only when one end is inside and the
    // other outside, so their coordinates on that axis differ.
    const auto atX = [](P a, P b, double x) { return P{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
    const auto atY = [](P a, P b, double y) { return P{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
    const double l = box.left, r = box.right, t = box.top, b = box.bottom;
    clip([&](P p) { return p.x >= l; }, [&](P p, P q) { return atX(p, q, l); });
    clip([&](P p) { return p.x <= r; }, [&](P p, P q) { return atX(p, q, r); });
    clip([&](P p) { return p.y >= t; }, [&](P p, P q) { return atY(p, q, t); });
    clip([&](P p) { return p.y <= b; }, [&](P p, P q) { return atY(p, q, b); });
    std::vector<POINT> cut;
    for (const P& p : poly)
        cut.push_back(RoundHalfUp(p.x, p.y));
    // A polygon wholly outside leaves fewer than three corners. An empty region is created then,
    // because the callers go on to combine and select the region and need a valid one.
    if (cut.size() < 3)
        region.CreateRectRgn(0, 0, 0, 0);
    else
        region.CreatePolygonRgn(cut.data(), static_cast<int>(cut.size()), WINDING);
}

// A NaN fails both comparisons and so counts as out of range. The page, the text form and
// GetSizeFactor share this test.
bool FixedSizeInRange(double size)
{
    return size >= 0.00001 && size <= 100000;
}

// A drawn end far beyond any window stays where a document can index, so no conversion overflows.
int Bounded(double v)
{
    // NaN and infinity are turned into 0 first: clamp would hand a NaN through, and converting it
    // to int is undefined.
    const double limit = lw::spots::kMaxPosition;
    return int(std::clamp(std::isfinite(v) ? v : 0.0, -limit, limit));
}

} // namespace

// --- Construction ---

CAnnRuler::CAnnRuler() : CAnnRuler(nullptr, 0, 0)
{
}

// A new ruler starts with the fixed size last saved from the properties sheet. It is kept as text
// and is checked for its range only when GetSizeFactor uses it.
CAnnRuler::CAnnRuler(CLumwiseView* view, int x, int y)
    : CLwPropPage(IDD_ANN_RULER, lw::LumcoreModule(), FALSE), CAnnotation(view, g_szRoiType, CPoint(x, y), 9),
      m_docLink(this, 1)
{
    m_strFixedSize = lw::TheAppProfile().GetProfileString("Ruler", "FixedSize", "50").c_str();
    InitCommon(view);
}

// Reads the fields in the order GetInfo writes them, without the leading word "Ruler". sscanf
// stops at the first field it cannot read, and n tells how many came through, so a shorter line
// leaves the remaining members at their defaults: "10 20 110 20 2 50", tab-separated, gives n = 6
// and sets only rectangle, mode and fixed size. A null pointer gives n = 0.
CAnnRuler::CAnnRuler(CLumwiseView* view, const char* fields)
    : CLwPropPage(IDD_ANN_RULER, lw::LumcoreModule(), FALSE), CAnnotation(view, g_szRoiType, CPoint(0, 0), 9),
      m_docLink(this, 1)
{
    int l = 0, t = 0, r = 0, b = 0, mode = 0, index = 0, weight = 2, arrows = 0, style = 0, distance = 1,
        showText = 0;
    double fixed = 50, a = 10, bb = 10;
    char text[256] = "";
    const int n =
        fields
            ? std::sscanf(fields, "%d\t%d\t%d\t%d\t%d\t%lf\t%d\t%lf\t%lf\t%d\t%d\t%d\t%d\t%d\t%255[^\t\r\n]",
                          &l, &t, &r, &b, &mode, &fixed, &index, &a, &bb, &weight, &arrows, &style, &distance,
                          &showText, text)
            : 0;
    const auto bounded = [](int v) { return lw::spots::PositionInBounds(v); };
    // The four coordinates are taken together or not at all, so a bad one cannot leave a
    // half-changed rectangle.
    if (n >= 4 && bounded(l) && bounded(t) && bounded(r) && bounded(b))
        m_rect.SetRect(l, t, r, b);
    if (n >= 5)
        m_nSizeMode = mode >= 0 && mode <= 3 ? mode : 0;
    // The page's limits hold for the text form too.
    if (n >= 6 && FixedSizeInRange(fixed))
        m_strFixedSize.Format("%.0lf", fixed);
    if (n >= 7)
        m_nReservedIndex = index >= 0 && index <= 1 ? index : 0;
    if (n >= 8)
        m_dReservedA = a >= 0 && a <= 1000 ? a : 10;
    if (n >= 9)
        m_dReservedB = bb >= 0 && bb <= 1000 ? bb : 10;
    // An index outside its range does not replace the weight the member already has; the size mode
    // above falls back to 0 instead.
    if (n >= 10 && weight >= 0 && weight <= 4)
        m_nWeight = weight;
    if (n >= 11)
        m_bArrows = arrows != 0;
    if (n >= 12 && style >= 0 && style <= 2)
        m_nArrowStyle = style;
    if (n >= 13)
        m_bShowDistance = distance != 0;
    if (n >= 14)
        m_bShowText = showText != 0;
    // White space in the format matches any run of blanks, so leading blanks of a name are
    // dropped. A name of a single blank is not read at all: n is then 14, and InitCommon sees to
    // an empty name.
    if (n >= 15)
        m_strName = text;
    InitCommon(view);
}

void CAnnRuler::InitCommon(CLumwiseView* view)
{
    // A single blank stands for "no text". GetLabelText tests for it, and it keeps the last field
    // of the text form from being empty.
    if (m_strName.IsEmpty())
        m_strName = " ";
    m_crRuler = m_crPageColor = m_crColor;
    m_nStyle = (m_nStyle & ~UINT(solidLine | resizeInside | whiteLine)) | resizeOutside;
    m_sizeMin = CSize(0, 0);
    m_bAllowInvert = TRUE;
    if (view) {
        // From here on the document's messages reach OnMessage through this link; the destructor
        // detaches it.
        m_docLink.Attach(view->GetDocument());
        m_bUseUnits = view->m_nUseUnits;
    }
    // The order matters: UpdateDistance sets m_dSizeFactor, which CalculateGeometry uses to place
    // the drawn end.
    UpdateDistance();
    CalculateGeometry(m_rect.TopLeft(), m_rect.BottomRight(), HalfWidth(m_nWeight));
}

CAnnRuler::~CAnnRuler()
{
    m_docLink.Detach();
}

// --- Sizes ---

int CAnnRuler::HalfWidth(int weight)
{
    // Each weight step is a factor of 1.5 around 4 pixels at weight 2. Weights 0 to 4 give half
    // widths 2, 3, 4, 6 and 9, so the bar is 4, 6, 8, 12 or 18 pixels wide.
    return int(4.0 * std::pow(1.5, weight - 2) + 0.5);
}

// A head is four half widths long unless the bar is too short; then it takes half the bar, or a
// third when both ends have one, so that two heads leave some bar between them. At half width 4 a
// bar of 100 pixels gets 16; one of 20 pixels gets 10, or 6 with two heads.
int CAnnRuler::ArrowLength(double drawnLength) const
{
    const int w = HalfWidth(m_nWeight);
    const double k = m_nArrowStyle == 2 ? 1.0 / 3.0 : 0.5;
    return 4 * w <= k * drawnLength ? 4 * w : int(k * drawnLength);
}

// --- Measuring ---

bool CAnnRuler::CanMeasure(const CRect& r, double f)
{
    // Graphs and images can be measured anywhere. The orthogonal and multi-line views need at
    // least one axis from 2 to 5 that has a valid position at both ends, with the far end taken at
    // f times the length.
    if (!m_pView || !m_pView->m_pPort)
        return false;
    switch (m_pView->m_nPort) {
    case vpm1DGraph:
    case vpm2DImage:
        return true;
    case vpm3DOrthogonal:
    case vpmMultiLines: {
        const CPoint a = r.TopLeft();
        const CPoint b = RoundHalfUp(a.x + f * (r.right - r.left), a.y + f * (r.bottom - r.top));
        ViewPosition pa[6], pb[6];
        m_pView->m_pPort->PointToPositions(pa, a);
        m_pView->m_pPort->PointToPositions(pb, b);
        for (int i = 2; i <= 5; ++i)
            if (pa[i].valid && pb[i].valid)
                return true;
        return false;
    }
    default:
        return false;
    }
}

// Tells whether the axes the ruler touches share one unit, so that a single length makes sense.
// Axes without an index at either end and time axes are passed over; if none remains the answer is
// still true, with an empty unit. Different units give false and an empty unit.
bool CAnnRuler::GetCommonUnit(CString& unit, const CRect& r)
{
    unit.Empty();
    if (!m_pView || !m_pView->m_pPort)
        return false;
    CLumwiseDoc* doc = m_pView->GetDocument();
    if (!doc)
        return false;
    lw::CViewPortHold locks(m_pView);
    CIndex a(-1), b(-1);
    m_pView->m_pPort->PointToIndex(a, r.TopLeft(), 0.5);
    m_pView->m_pPort->PointToIndex(b, r.BottomRight(), 0.5);
    bool found = false;
    for (int i = 2; i <= 5 && i < doc->m_nDims; ++i) {
        if ((a[i] == -1 && b[i] == -1) || IsTimeLabel(doc->m_strLabel[i]))
            continue;
        if (!found) {
            unit = doc->m_strUnit[i];
            found = true;
        } else if (unit != doc->m_strUnit[i]) {
            unit.Empty();
            return false;
        }
    }
    return true;
}

// Only a graph or an image can have its bar stretched to a wanted length, and only when no shown
// axis is time and the units agree. A graph is tested on its horizontal axis alone, as
// m_aAxisOrder[3] matters only for an image.
bool CAnnRuler::CanFixSize(const CRect& r)
{
    if (!m_pView)
        return false;
    const ViewPortMode mode = m_pView->m_nPort;
    if (mode != vpm1DGraph && mode != vpm2DImage)
        return false;
    CLumwiseDoc* doc = m_pView->GetDocument();
    if (!doc)
        return false;
    const int h = m_pView->m_aAxisOrder[2], v = m_pView->m_aAxisOrder[3];
    if (h >= 0 && h < 6 && IsTimeLabel(doc->m_strLabel[h]))
        return false;
    if (mode == vpm2DImage && v >= 0 && v < 6 && IsTimeLabel(doc->m_strLabel[v]))
        return false;
    CString unit;
    return GetCommonUnit(unit, r);
}

// Returns what the drawn bar must be multiplied by to show a round length (mode 1) or the fixed
// size (mode 2). Other modes, a length of zero or NaN, and views that cannot fix the size give 1,
// which leaves the bar as dragged.
double CAnnRuler::GetSizeFactor(double length)
{
    if (!(length > 0) || !CanFixSize(m_rect))
        return 1.0;
    if (m_nSizeMode == 1) {
        // The length is split into a power of ten and a mantissa, and the mantissa goes to 1, 2, 5
        // or 10. A length of 37 has n = 1 and m = 3.7, so the factor is 5 / 3.7 and the bar shows
        // 50; 80 has m = 8 and becomes 100.
        const int n = int(std::log10(length)); // truncated toward zero
        const double m = length / std::pow(10.0, n);
        if (m < 1.5)
            return 1 / m;
        if (m < 2.5)
            return 2 / m;
        if (m < 7.5)
            return 5 / m;
        return 10 / m;
    }
    if (m_nSizeMode == 2) {
        // A size from the settings is held to the page's limits as well.
        const double size = std::atof(m_strFixedSize);
        return (FixedSizeInRange(size) ? size : 50.0) / length;
    }
    return 1.0;
}

// Measures the given rectangle, or m_rect when null, and sets m_strDistance and m_dSizeFactor
// together. A drag passes its provisional rectangle, so the label changes while m_rect is still
// the old one. Without a view, document or port the last text and factor stay.
void CAnnRuler::UpdateDistance(const CRect* rect)
{
    if (!m_pView)
        return;
    const CRect r = rect ? *rect : m_rect;
    m_bUseUnits = m_pView->m_nUseUnits;
    CLumwiseDoc* doc = m_pView->GetDocument();
    if (!doc)
        return;
    lw::CViewPortHold locks(m_pView);
    CViewPort* port = m_pView->m_pPort;
    if (!port)
        return;
    // Where the ends have no data positions the label is a question mark, and the factor goes back
    // to 1 so that an old one does not stretch the bar.
    if (!CanMeasure(r, 1.0)) {
        m_dSizeFactor = 1;
        m_strDistance = "?";
        return;
    }
    ViewPosition p0[6], p1[6];
    port->PointToCurrentPosition(p0, r.TopLeft());
    port->PointToCurrentPosition(p1, r.BottomRight());
    const int dims = std::min(doc->m_nDims, 6);
    // A step of an axis in its unit; an irregular axis (scale 0) counts one unit per pixel.
    auto step = [&](int i) {
        if (!m_bUseUnits || doc->m_dScale[i] == 0 || doc->m_aSize[i] <= 0)
            return 1.0;
        return doc->m_dScale[i] / doc->m_aSize[i];
    };
    CString unit;
    if (GetCommonUnit(unit, r)) {
        // The length is the root of the summed squares over the axes that are not time, each
        // difference first turned into units. At 0.1 units per pixel, 30 pixels along one axis and
        // 40 along another give 3 and 4, so the length is 5.
        double sum = 0;
        CString labels;
        for (int i = 2; i < dims; ++i) {
            if (IsTimeLabel(doc->m_strLabel[i]) || (i == 3 && m_pView->m_nPort == vpmMultiLines))
                continue;
            const double d = (p0[i].value - p1[i].value) * step(i);
            sum += d * d;
            if (!labels.IsEmpty())
                labels += ",";
            labels += doc->m_strLabel[i];
        }
        const double length = std::sqrt(sum);
        m_dSizeFactor = GetSizeFactor(length);
        // The label shows the length of the bar as drawn, after stretching, not the dragged one.
        const double shown = length * m_dSizeFactor;
        m_strDistance =
            labels + ":" + CFSi(shown, shown, m_bUseUnits ? static_cast<const char*>(unit) : "", ' ', 0);
        for (int i = 2; i < dims; ++i) {
            if (!IsTimeLabel(doc->m_strLabel[i]))
                continue;
            CString part;
            // This text stays when the times cannot be found, for example when an end lies outside
            // the position table.
            part.Format("%s ???", static_cast<const char*>(doc->m_strLabel[i]));
            double t0 = 0, t1 = 0;
            bool have = false;
            // An evenly spaced axis computes its times from scale and origin. An axis with scale 0
            // looks them up in its position table, and both indices are checked against the
            // table's size before it is read.
            if (doc->m_dScale[i] != 0 && doc->m_aSize[i] > 0) {
                t0 = p0[i].value * doc->m_dScale[i] / doc->m_aSize[i] + doc->m_dOrigin[i];
                t1 = p1[i].value * doc->m_dScale[i] / doc->m_aSize[i] + doc->m_dOrigin[i];
                have = true;
            } else if (p0[i].value >= 0 && p1[i].value >= 0) {
                const INT_PTR count = doc->m_aPosition[i].GetSize();
                const INT_PTR k0 = INT_PTR(p0[i].value), k1 = INT_PTR(p1[i].value);
                if (k0 < count && k1 < count) {
                    t0 = doc->m_aPosition[i][k0];
                    t1 = doc->m_aPosition[i][k1];
                    have = true;
                }
            }
            if (have)
                part.Format("%s: %s", static_cast<const char*>(doc->m_strLabel[i]),
                            static_cast<const char*>(CFSi(
                                std::fabs(t0 - t1), doc->m_dScale[i],
                                m_bUseUnits ? static_cast<const char*>(doc->m_strUnit[i]) : "", ' ', 2)));
            m_strDistance.TrimRight();
            m_strDistance += ", " + part;
            break;
        }
        return;
    }
    // The units differ, so there is no single length: the bar is not stretched, and each axis gets
    // its own entry in the label.
    m_dSizeFactor = 1;
    m_strDistance.Empty();
    for (int i = 2; i < dims; ++i) {
        CString entry;
        entry.Format("%s:%d", static_cast<const char*>(doc->m_strLabel[i]),
                     std::abs(int(p0[i].value - p1[i].value)));
        if (m_bUseUnits)
            entry += " " + doc->m_strUnit[i];
        if (!m_strDistance.IsEmpty())
            m_strDistance += ", ";
        m_strDistance += entry;
    }
}

// --- Geometry ---

void CAnnRuler::CalculateGeometry(CPoint start, CPoint end, int w)
{
    const int a = start.x, b = start.y;
    int c = end.x, d = end.y;
    // atan2: a vertical bar has a direction too.
    const double theta = std::atan2(double(d - b), double(c - a)) + M_PI / 2;
    // The offsets across the bar come from the direction before stretching. Stretching moves the
    // end along the same line, so they stay right; a bar of zero length counts as horizontal.
    const int nx = int(w * std::cos(theta)), ny = int(w * std::sin(theta));
    m_geometry[0] = CPoint(a + nx, b + ny);
    if (m_nSizeMode != 0) {
        d = Bounded(b + std::trunc((double(d) - b) * m_dSizeFactor + 0.5));
        c = Bounded(a + std::trunc((double(c) - a) * m_dSizeFactor + 0.5));
    }
    m_geometry[1] = CPoint(c + nx, d + ny);
    m_geometry[2] = CPoint(c - nx, d - ny);
    m_geometry[3] = CPoint(a - nx, b - ny);
    m_geometry[4] = CPoint(a, b);
    m_geometry[5] = CPoint(c, d);
    int minX = m_geometry[0].x, maxX = minX, minY = m_geometry[0].y, maxY = minY;
    for (int i = 1; i < 4; ++i) {
        minX = std::min<int>(minX, m_geometry[i].x);
        maxX = std::max<int>(maxX, m_geometry[i].x);
        minY = std::min<int>(minY, m_geometry[i].y);
        maxY = std::max<int>(maxY, m_geometry[i].y);
    }
    // The label sits 8 pixels right of and below the middle of the corners' bounding box, at
    // (158,58) for a bar from (100,50) to (200,50).
    m_ptLabel = CPoint((maxX + minX) / 2 + 8, (maxY + minY) / 2 + 8);
}

// Each triangle is base corner, tip, base corner, and the bases reach four half widths to either
// side. For a bar from (100,50) to (200,50) at half width 4 the first is (116,34), (100,50),
// (116,66). It reads m_geometry, so CalculateGeometry must have run.
bool CAnnRuler::CalculateArrowRegionsPoints(std::array<CPoint, 3>& first, std::array<CPoint, 3>& second) const
{
    const CPoint s = m_geometry[4], e = m_geometry[5];
    // With both ends on one point there is no direction, and the division by the length below
    // would fail.
    if (s == e)
        return false;
    // After OnTrack has exchanged the ends, the flip flag leads the first triangle back to the end
    // it was on before.
    const CPoint x0 = m_bFlipped ? e : s, x1 = m_bFlipped ? s : e;
    const double dx = x1.x - x0.x, dy = x1.y - x0.y, len = std::hypot(dx, dy);
    const double ux = dx / len, uy = dy / len, px = uy, py = -ux;
    const double A = 4.0 * HalfWidth(m_nWeight), B = ArrowLength(len);
    first = {RoundHalfUp(x0.x + B * ux + A * px, x0.y + B * uy + A * py), x0,
             RoundHalfUp(x0.x + B * ux - A * px, x0.y + B * uy - A * py)};
    second = {RoundHalfUp(x1.x - B * ux + A * px, x1.y - B * uy + A * py), x1,
              RoundHalfUp(x1.x - B * ux - A * px, x1.y - B * uy - A * py)};
    return true;
}

// --- Drawing ---

void CAnnRuler::DrawRuler(CDC* dc, const CRect& rect, int w, bool feedback)
{
    if (!dc)
        return;
    // Everything changed in the DC is undone at the end. The bar, its heads and the label's place
    // follow the rectangle passed in, which need not be m_rect.
    const int saved = dc->SaveDC();
    CBrush brush(m_crRuler);
    CBrush* oldBrush = dc->SelectObject(&brush);
    CalculateGeometry(rect.TopLeft(), rect.BottomRight(), w);
    POINT bar[4] = {m_geometry[0], m_geometry[1], m_geometry[2], m_geometry[3]};
    CRect visible;
    dc->GetClipBox(&visible);
    CRgn region;
    MakeVisibleRegion(region, bar, 4, visible);
    std::array<CPoint, 3> tri[2];
    const bool arrows = m_bArrows && CalculateArrowRegionsPoints(tri[0], tri[1]);
    // Style 0 draws the first head, 1 the second and 2 both, in the order of the page's list.
    const bool drawn[2] = {arrows && m_nArrowStyle != 1, arrows && m_nArrowStyle != 0};
    if (arrows) {
        for (int k = 0; k < 2; ++k) {
            if (!drawn[k])
                continue;
            // The bar corners at the triangle's end: the start's are c0 and c3, the end's c1 and c2.
            const bool atStart = (k == 0) != (m_bFlipped != 0);
            const CPoint a = atStart ? m_geometry[3] : m_geometry[2];
            const CPoint b = atStart ? m_geometry[0] : m_geometry[1];
            // The base corner nearer b follows b, so the quadrilateral does not cross itself.
            auto dist2 = [](CPoint p, CPoint q) {
                return double(p.x - q.x) * (p.x - q.x) + double(p.y - q.y) * (p.y - q.y);
            };
            const bool firstNearB = dist2(tri[k][0], b) <= dist2(tri[k][2], b);
            // The piece of bar between the end's corners and the head's base is cut away, so the
            // square end does not stick out beside the tip. For the start at (100,50) it is
            // (100,46), (100,54), (116,66), (116,34).
            POINT quad[4] = {a, b, firstNearB ? tri[k][0] : tri[k][2], firstNearB ? tri[k][2] : tri[k][0]};
            CRgn cut;
            MakeVisibleRegion(cut, quad, 4, visible);
            region.CombineRgn(&region, &cut, RGN_DIFF);
        }
    }
    auto paint = [&](CRgn& clip) {
        dc->SelectClipRgn(&clip, RGN_AND);
        CRect box;
        dc->GetClipBox(&box);
        dc->PatBlt(box.left, box.top, box.Width(), box.Height(), feedback ? PATINVERT : PATCOPY);
        // Restoring takes this shape's clip region off again; otherwise the next shape would be
        // limited to where the two overlap. The state is saved anew at once, so each call finds
        // one to restore and leaves one behind.
        dc->RestoreDC(-1);
        dc->SaveDC();
        dc->SelectObject(&brush);
    };
    dc->SaveDC();
    paint(region);
    for (int k = 0; k < 2; ++k) {
        if (!drawn[k])
            continue;
        POINT p[3] = {tri[k][0], tri[k][1], tri[k][2]};
        CRgn head;
        MakeVisibleRegion(head, p, 3, visible);
        paint(head);
    }
    dc->RestoreDC(-1);
    // The brush has to leave the DC before it is destroyed at the end of the function.
    dc->SelectObject(oldBrush);
    dc->RestoreDC(saved);
}

CString CAnnRuler::GetLabelText() const
{
    CString label;
    // The text counts only when it is more than the single blank of InitCommon. With a real text
    // the distance follows after " : ", as in "cell : " and the distance.
    const bool realText = !m_strName.IsEmpty() && m_strName != " ";
    if (m_bShowText) {
        label = m_strName;
        if (realText && !m_bShowDistance)
            return label;
        if (realText)
            label += " : ";
    }
    if (m_bShowDistance)
        label += m_strDistance;
    return label;
}

void CAnnRuler::DrawLabel(CDC* dc, CPoint at)
{
    const CString label = GetLabelText();
    if (label.IsEmpty())
        return;
    dc->SetTextColor(m_crColor);
    dc->SetBkColor(m_crBackground);
    dc->SetBkMode(OPAQUE);
    dc->TextOut(at.x, at.y, label, label.GetLength());
}

void CAnnRuler::OnDraw(CDC* dc)
{
    if (!m_bVisible || !dc)
        return;
    // The view's unit setting may have changed since the last measurement, and the text depends on
    // it.
    if (m_pView && m_pView->m_nUseUnits != m_bUseUnits)
        UpdateDistance();
    // While dragged, the feedback draws the bar where the drag stands.
    if (!IsTracking())
        DrawRuler(dc, m_rect, HalfWidth(m_nWeight), false);
    if (IsSelected()) {
        CBrush black(RGB(0, 0, 0));
        // The handles come after DrawRuler, which has just brought points 4 and 5 up to date. They
        // mark the drawn ends, so a stretched bar has its handle at the stretched end.
        for (int k : {4, 5}) {
            const CRect square(m_geometry[k].x - 2, m_geometry[k].y - 2, m_geometry[k].x + 2,
                               m_geometry[k].y + 2);
            dc->FillRect(&square, &black);
        }
    }
    DrawLabel(dc, m_ptLabel);
}

void CAnnRuler::DrawTrackerRect(LPCRECT rect, CWnd*, CDC* dc, CWnd*)
{
    if (!rect || !dc)
        return;
    m_lastFeedback = *rect;
    m_bHasFeedback = true;
    DrawRuler(dc, m_lastFeedback, HalfWidth(m_nWeight), false);
}

// --- Hit tests and tracking ---

int CAnnRuler::HitTest(CPoint point)
{
    const CString label = GetLabelText();
    if (!label.IsEmpty() && m_pView && m_pView->m_hWnd) {
        CClientDC dc(m_pView);
        const CSize extent = dc.GetTextExtent(label, label.GetLength());
        if (CRect(m_ptLabel, extent).PtInRect(point))
            return hitMiddle;
    }
    auto near = [&](CPoint p) { return std::abs(point.x - p.x) <= 4 && std::abs(point.y - p.y) <= 4; };
    if (near(m_geometry[4]))
        return 0;
    if (near(m_geometry[5]))
        return 2;
    int hit = -1;
    std::array<CPoint, 3> tri[2];
    if (m_bArrows && CalculateArrowRegionsPoints(tri[0], tri[1])) {
        for (int k = 0; k < 2; ++k) {
            if ((k == 0 && m_nArrowStyle == 1) || (k == 1 && m_nArrowStyle == 0))
                continue;
            POINT p[3] = {tri[k][0], tri[k][1], tri[k][2]};
            CRgn head;
            // The triangles keep their order when the ends are exchanged, so the flip flag decides
            // which end a head stands for: the first is the start, or the end once flipped.
            if (head.CreatePolygonRgn(p, 3, WINDING) && head.PtInRegion(point))
                hit = (k == 0) == (m_bFlipped != 0) ? 2 : 0;
        }
        if (hit >= 0)
            return hit;
    }
    POINT bar[4] = {m_geometry[0], m_geometry[1], m_geometry[2], m_geometry[3]};
    CRgn region;
    if (region.CreatePolygonRgn(bar, 4, WINDING) && region.PtInRegion(point))
        return hitMiddle;
    return -1;
}

int CAnnRuler::OnHitTest(POINT point) const
{
    return const_cast<CAnnRuler*>(this)->HitTest(point);
}

BOOL CAnnRuler::SetCursor(CWnd* wnd, UINT hitTest) const
{
    if (!wnd || hitTest != HTCLIENT)
        return FALSE;
    CPoint point;
    ::GetCursorPos(&point);
    wnd->ScreenToClient(&point);
    const int hit = OnHitTest(point);
    if (hit < 0)
        return FALSE;
    SetHitCursor(hit);
    return TRUE;
}

void CAnnRuler::AdjustRect(int hit, LPRECT rect)
{
    // With Shift held the bar snaps to horizontal or vertical, whichever side is longer, and the
    // end that is not dragged stays put. From (100,50) to (200,70), dragging the end sets bottom
    // to 50; dragging the start sets top to 70.
    if (rect && ::GetKeyState(VK_SHIFT) < 0) {
        const bool vertical = std::abs(rect->bottom - rect->top) > std::abs(rect->right - rect->left);
        if (hit != 0) {
            if (vertical)
                rect->right = rect->left;
            else
                rect->bottom = rect->top;
        } else {
            if (vertical)
                rect->left = rect->right;
            else
                rect->top = rect->bottom;
        }
    }
    if (rect) {
        const CRect r(*rect);
        UpdateDistance(&r);
    }
    LwTracker::AdjustRect(hit, rect);
}

void CAnnRuler::OnChangedRect(const CRect& old)
{
    LwTracker::OnChangedRect(old);
    if (old != m_rect && m_pView)
        m_pView->Invalidate(TRUE);
}

// Dragging the start is turned into dragging the end: the rectangle is rebuilt from the drawn
// points in reverse, so the second HitTest finds an end handle under the mouse. The rectangle must
// not be normalised, or start and end would be lost.
BOOL CAnnRuler::OnTrack(CWnd* wnd, POINT point, BOOL, CWnd* clip)
{
    if (HitTest(point) == 0) {
        // Dragged by its start: start and end change places, the arrows stay on their ends.
        m_rect = CRect(m_geometry[5], m_geometry[4]);
        std::swap(m_geometry[4], m_geometry[5]);
        m_bFlipped = !m_bFlipped;
    }
    m_dSizeFactor = 1;
    if (!m_bVisible || !m_pView)
        return FALSE;
    if (!IsSelected()) {
        m_pView->TrackSetFocus(this, false);
        m_pView->Invalidate(TRUE);
    }
    if (HitTest(point) >= 0) {
        Track(wnd, point, TRUE, clip);
        UpdateDistance();
    }
    m_bHasFeedback = false;
    m_pView->Invalidate(TRUE);
    return FALSE;
}

// --- View events ---

void CAnnRuler::OnCloseView()
{
    CAnnotation::OnCloseView();
}

void CAnnRuler::OnViewSize(UINT, int, int)
{
    // The rectangle is in view pixels, so after a resize the same pixels can lie over other data
    // positions.
    UpdateDistance();
}

void CAnnRuler::OnNewViewPort()
{
    if (m_pView) {
        const ViewPortMode mode = m_pView->m_nPort;
        // In the other view modes the ruler is hidden; drawing, tracking and printing each check
        // this flag.
        m_bVisible = mode == vpm1DGraph || mode == vpm2DImage || mode == vpm3DOrthogonal;
    }
    UpdateDistance();
}

void CAnnRuler::OnLabelsChanged()
{
    UpdateDistance();
    if (m_pView)
        m_pView->Invalidate(TRUE);
}

// On a change of the document's current position, lParam names the axis. An image measures again
// only for its two shown axes, the three-axis views for three, and graphs and multi-line views not
// at all. Messages from other links are ignored.
UINT CAnnRuler::OnMessage(void* item, UINT code, UINT_PTR, LONG_PTR lParam)
{
    if (item != &m_docLink || code != brmCurrentChanged || !m_pView)
        return 1;
    const int axis = int(lParam);
    const int* order = m_pView->m_aAxisOrder;
    bool update = false;
    switch (m_pView->m_nPort) {
    case vpm1DGraph:
    case vpmMultiLines:
        break;
    case vpm2DImage:
        update = axis == order[2] || axis == order[3];
        break;
    case vpm3DOrthogonal:
    case vpm3DTiled:
        update = axis == order[2] || axis == order[3] || axis == order[4];
        break;
    default:
        update = true;
        break;
    }
    if (update)
        UpdateDistance();
    return 1;
}

void CAnnRuler::OnViewLButtonDlbClk(UINT, POINT)
{
    lw::RunAnnotationSheet(m_pView, "Annotation Ruler Properties", this);
    lw::TheAppProfile().WriteProfileInt("Ruler", "Size", m_nSizeMode);
    // This is the size the constructor reads for the next new ruler.
    lw::TheAppProfile().WriteProfileString("Ruler", "FixedSize", m_strFixedSize);
    UpdateDistance();
    if (m_pView)
        m_pView->Invalidate(TRUE);
}

long CAnnRuler::OnViewRButtonDown(UINT flags, POINT point)
{
    return PropertiesMenu(flags, point);
}

void CAnnRuler::OnViewPrint(CDC* dc, CPrintInfo* info)
{
    if (!m_bVisible || !dc || !info || !m_pView)
        return;
    const COLORREF fg = m_crColor, bg = m_crBackground;
    // A graph is printed with the label's text and background colours exchanged. The bar is
    // painted in m_crRuler and keeps its colour; both members are put back at the end.
    if (m_pView->m_nPort == vpm1DGraph)
        std::swap(m_crColor, m_crBackground);
    CRect client;
    m_pView->GetClientRect(&client);
    const CRect print(m_pView->m_printRect[0], m_pView->m_printRect[1], m_pView->m_printRect[2],
                      m_pView->m_printRect[3]);
    const CPoint origin = dc->GetViewportOrg();
    const CSize viewport = dc->GetViewportExt(), window = dc->GetWindowExt();
    if (client.right > 0 && window.cx != 0) {
        const double ratio = double(print.right) / client.right;
        // Clip regions are in device units, so the bar is scaled there by hand, while the label's
        // text goes through the DC's mapping and takes only ratio. With a client width of 1000, a
        // print width of 4000 and a viewport half the window extent, ratio is 4 and f is 2: x =
        // 100 goes to 200 plus the origin.
        const double f = ratio * viewport.cx / window.cx;
        CRect scaled(int(f * m_rect.left), int(f * m_rect.top), int(f * m_rect.right),
                     int(f * m_rect.bottom));
        scaled.OffsetRect(origin);
        const int w = int(HalfWidth(m_nWeight) * f);
        DrawRuler(dc, scaled, w, false);
        CalculateGeometry(m_rect.TopLeft(), m_rect.BottomRight(), w);
        DrawLabel(dc, CPoint(int(m_ptLabel.x * ratio), int(m_ptLabel.y * ratio)));
        // Printing has overwritten m_geometry, and the hit tests on the screen would otherwise
        // work with the print's bar.
        CalculateGeometry(m_rect.TopLeft(), m_rect.BottomRight(), HalfWidth(m_nWeight));
    }
    m_crColor = fg;
    m_crBackground = bg;
}

// The field order must match the sscanf format in the constructor; a new field has to be added to
// both.
CString CAnnRuler::GetInfo()
{
    CString line;
    line.Format("Ruler\t%d\t%d\t%d\t%d\t%d\t%s\t%d\t%lf\t%lf\t%d\t%d\t%d\t%d\t%d\t%s", int(m_rect.left),
                int(m_rect.top), int(m_rect.right), int(m_rect.bottom), m_nSizeMode,
                static_cast<const char*>(m_strFixedSize), m_nReservedIndex, m_dReservedA, m_dReservedB,
                m_nWeight, m_bArrows, m_nArrowStyle, m_bShowDistance, m_bShowText,
                static_cast<const char*>(m_strName.IsEmpty() ? CString(" ") : m_strName));
    return line;
}

HRESULT CAnnRuler::get_Color(COLORREF* value)
{
    if (!value)
        return E_POINTER;
    *value = m_crRuler;
    return S_OK;
}

// This changes the bar and its heads only; the label is drawn in m_crColor.
HRESULT CAnnRuler::put_Color(COLORREF value)
{
    if (value != m_crRuler) {
        m_crRuler = value;
        if (m_pView)
            m_pView->Invalidate(TRUE);
    }
    return S_OK;
}

HRESULT CAnnRuler::put_Name(BSTR value)
{
    m_strName = ScriptText(value);
    return S_OK;
}

HRESULT CAnnRuler::put_Text(BSTR value)
{
    return put_Name(value);
}

// --- The page ---

void CAnnRuler::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    if (!pDX->m_bSaveAndValidate) {
        // The page works on its own copy of the colour, and the ruler takes it over only when the
        // page is saved.
        m_crPageColor = m_crRuler;
        const bool canFix = CanFixSize(m_rect);
        // The radio buttons get a copy of the mode. When the view cannot fix a size m_nSizeMode is
        // set to 0, but the disabled buttons still show the earlier choice.
        int shown = m_nSizeMode;
        DDX_Check(pDX, IDC_RULER_SHOW_TEXT, m_bShowText);
        DDX_Text(pDX, IDC_RULER_TEXT, m_strName);
        DDX_Check(pDX, IDC_RULER_SHOW_DISTANCE, m_bShowDistance);
        DDX_Radio(pDX, IDC_RULER_NOT_ROUNDED, shown);
        DDX_Text(pDX, IDC_RULER_SIZE, m_strFixedSize);
        DDX_CBIndex(pDX, IDC_RULER_WEIGHT, m_nWeight);
        DDX_Check(pDX, IDC_RULER_ARROW, m_bArrows);
        DDX_CBIndex(pDX, IDC_RULER_ARROW_STYLE, m_nArrowStyle);
        if (!canFix) {
            m_nSizeMode = 0;
            for (int id : {IDC_RULER_NOT_ROUNDED, IDC_RULER_ROUNDED, IDC_RULER_EXACT})
                if (CWnd* radio = GetDlgItem(id))
                    radio->EnableWindow(FALSE);
        }
        return;
    }
    // The size is checked before anything is stored. Fail throws, so a wrong number leaves the
    // ruler as it was and the focus in the size field.
    double size = 0;
    DDX_Text(pDX, IDC_RULER_SIZE, size);
    if (!FixedSizeInRange(size)) {
        AfxMessageBox("Please enter a number between 0.00001 and 100000", MB_ICONEXCLAMATION);
        pDX->PrepareEditCtrl(IDC_RULER_SIZE);
        pDX->Fail();
    }
    DDX_Text(pDX, IDC_RULER_SIZE, m_strFixedSize);
    m_crRuler = m_crPageColor;
    DDX_Check(pDX, IDC_RULER_SHOW_TEXT, m_bShowText);
    DDX_Check(pDX, IDC_RULER_SHOW_DISTANCE, m_bShowDistance);
    DDX_Radio(pDX, IDC_RULER_NOT_ROUNDED, m_nSizeMode);
    DDX_Check(pDX, IDC_RULER_ARROW, m_bArrows);
    CString text;
    DDX_Text(pDX, IDC_RULER_TEXT, text);
    // Tabs separate the fields of the text form, and its reader takes at most 255 characters of
    // the name.
    text.Replace('\t', ' ');
    if (text.GetLength() >= 256)
        text = text.Left(255);
    m_strName = text.IsEmpty() ? CString(" ") : text;
    DDX_CBIndex(pDX, IDC_RULER_WEIGHT, m_nWeight);
    DDX_CBIndex(pDX, IDC_RULER_ARROW_STYLE, m_nArrowStyle);
    // A combo box without a selection gives -1, which becomes the first entry.
    m_nWeight = std::clamp(m_nWeight, 0, 4);
    m_nArrowStyle = std::clamp(m_nArrowStyle, 0, 2);
    UpdateDistance();
    if (m_pView)
        m_pView->Invalidate(TRUE);
}

BOOL CAnnRuler::OnInitDialog()
{
    // The lists are filled before the base class runs, because its OnInitDialog loads the controls
    // through DoDataExchange and an empty list has no entry to select. The count test prevents
    // double entries.
    auto* weight = static_cast<CComboBox*>(GetDlgItem(IDC_RULER_WEIGHT));
    if (weight && weight->GetCount() == 0)
        for (int k = 0; k <= 4; ++k) {
            CString item;
            item.Format("%d pixels", 2 * HalfWidth(k));
            weight->AddString(item);
        }
    auto* style = static_cast<CComboBox*>(GetDlgItem(IDC_RULER_ARROW_STYLE));
    // The order is that of m_nArrowStyle: 0, 1 and 2.
    if (style && style->GetCount() == 0)
        for (const char* item : {"at the start", "at the end", "at both ends"})
            style->AddString(item);
    return CLwPropPage::OnInitDialog();
}

void CAnnRuler::OnChangeEdit()
{
    SetModified(TRUE);
}

void CAnnRuler::OnColorButton()
{
    // Only the page's copy changes here; the button is owner-drawn, so it is repainted to show the
    // new colour through OnDrawItem.
    if (!ChooseSwatchColor(this, m_crPageColor))
        return;
    SetModified(TRUE);
    if (CWnd* button = GetDlgItem(IDC_RULER_COLOR))
        button->Invalidate(TRUE);
}

void CAnnRuler::OnDrawItem(int id, LPDRAWITEMSTRUCT item)
{
    if (id != IDC_RULER_COLOR || !item) {
        Default();
        return;
    }
    CDC* dc = CDC::FromHandle(item->hDC);
    CRect r(item->rcItem);
    dc->FillSolidRect(&r, m_crPageColor);
    dc->DrawEdge(&r, (item->itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}
