// The polygon spot.

#include "AnnPolygon.h"

#include "LumwiseView.h"
#include "RoiIterator.h"
#include "SpotMask.h"

#include <cstdlib>

// Implements the closed polygon: mouse tests, label place, corner removal, comparison and the
// filled mask. The outline is closed by storing the first corner again at the end; OnSelTest
// relies on this to reach the closing side, and RemoveCorner restores it after an erase.
// View-pixel corners in m_aPoints serve the mouse and the label, while copies of the document
// corners go to the comparison and the mask.
const char* const CAnnPolygon::g_szRoiType = "AnnPolygon";

CAnnPolygon::CAnnPolygon(CLumwiseView* view, int x, int y, UINT style)
    : lw::CCornerSpot(view, g_szRoiType, CPoint(x, y), style, true)
{
}

CAnnPolygon::~CAnnPolygon()
{
    RemoveFromList();
}

const char16_t* CAnnPolygon::CreationStatement() const
{
    return u"DataDocuments.ActiveView.NewSpot vkPolygon, 0 ,0\r";
}

namespace
{

// Nonzero winding of the closed outline around the point.
bool InsideWinding(const std::vector<CPoint>& p, CPoint q)
{
    int winding = 0;
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const CPoint& a = p[i];
        // The wrap to the first corner closes an open list. When the last corner already repeats
        // the first, the extra edge has no height and adds nothing.
        const CPoint& b = p[(i + 1) % n];
        // The sign tells on which side of the edge the point lies. In the square (0,0), (10,0),
        // (10,10), (0,10) the point (5,5) gets 50 for the edge from (10,0) to (10,10), which adds
        // 1; no other edge counts, so it is inside.
        const long long cross = (long long)(b.x - a.x) * (q.y - a.y) - (long long)(q.x - a.x) * (b.y - a.y);
        // One end is tested with <= and the other with >, so a corner level with the point is not
        // counted twice for its two edges.
        if (a.y <= q.y) {
            if (b.y > q.y && cross > 0)
                ++winding;
        } else if (b.y <= q.y && cross < 0) {
            --winding;
        }
    }
    return winding != 0;
}

} // namespace

int CAnnPolygon::OnHitTest(POINT point) const
{
    if (!CheckViewConfig(m_pView))
        return -1;
    const int h = GetHandleSize() / 2;
    const int n = GetCornerCount();
    for (int i = 0; i < n; ++i) {
        const CPoint& c = m_aPoints[static_cast<size_t>(i)];
        if (-h < point.x - c.x && point.x - c.x < h && -h < point.y - c.y && point.y - c.y < h)
            return i;
    }
    if ((n > 2 && InsideWinding(m_aPoints, point)) || m_rectLabel.PtInRect(point))
        return n;
    return -1;
}

int CAnnPolygon::OnSelTest(POINT point) const
{
    if (!m_bVisible || !CheckViewConfig(m_pView))
        return -1;
    const int n = GetCornerCount();
    for (int i = 0; i + 1 < n; ++i)
        if (DistanceLinePoint(m_aPoints[static_cast<size_t>(i)], m_aPoints[static_cast<size_t>(i) + 1],
                              point) < 4.0)
            return i;
    return m_rectLabel.PtInRect(point) ? n : -1;
}

CPoint CAnnPolygon::GetLabelPoint() const
{
    CPoint best = m_aPoints.empty() ? CPoint(0, 0) : m_aPoints.front();
    for (const CPoint& p : m_aPoints)
        if (p.x > best.x)
            best = p;
    return best;
}

void CAnnPolygon::RemoveCorner(int index)
{
    const int n = GetCornerCount();
    // A triangle holds four stored corners, so below five nothing may be removed.
    if (n < 5 || index < 0 || index >= n)
        return;
    // The last entry is the same corner as the first. Handling it as index 0 leaves one case to
    // repair.
    if (index == n - 1)
        index = 0;
    m_aPoints.erase(m_aPoints.begin() + index);
    // Removing A from A, B, C, D, A leaves B, C, D, A; the stale end is overwritten to give B, C,
    // D, B, closed again.
    if (index == 0)
        m_aPoints.back() = m_aPoints.front();
    PointsChanged();
}

BOOL CAnnPolygon::AnnotationTypeAndPositionSameAs(CAnnotation* other)
{
    const auto* o = dynamic_cast<const CAnnPolygon*>(other);
    if (!o || !m_pView)
        return FALSE;
    const std::vector<POINT> a = CopyCorners(), b = o->CopyCorners();
    const size_t n = a.size();
    if (n < 1 || b.size() != n)
        return FALSE;
    for (size_t r = 0; r < n; ++r) {
        bool same = true;
        for (size_t i = 0; i < n && same; ++i)
            same = a[i].x == b[(i + r) % n].x && a[i].y == b[(i + r) % n].y;
        if (same)
            return TRUE;
    }
    return FALSE;
}

CRoiIterator* CAnnPolygon::GetIterator(const CIndexRange& range)
{
    return new CRoiPolygonIt(this, range);
}

// --- CRoiPolygonIt ---

CRoiPolygonIt::CRoiPolygonIt(CAnnPolygon* spot, const CIndexRange& range)
    : CRoiMaskIt(spot ? spot->GetDoc() : nullptr, range)
{
    CLumwiseDoc* doc = m_pDoc;
    lw::spots::CSpotMask mask(doc ? doc->m_aSize[2] : 0, doc ? doc->m_aSize[3] : 0);
    if (spot) {
        std::vector<lw::spots::MaskPoint> corners;
        for (const POINT& p : spot->CopyCorners())
            corners.push_back({double(p.x), double(p.y)});
        // Filled, not stroked, so the border width plays no part in which pixels belong to the
        // spot.
        mask.FillPolygon(corners);
    }
    Start(std::move(mask));
}
