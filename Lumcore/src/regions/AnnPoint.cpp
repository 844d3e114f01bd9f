// The point spot.

#include "AnnPoint.h"

#include "LumwiseView.h"
#include "RoiIterator.h"
#include "RoisFwd.h"
#include "SpotText.h"

#include "BString.h"
#include "BstrFormat.h"
#include "VkRecording.h"
#include "gdi/CGdiObject.h"

// Keeps a spot of one document pixel and converts between it and the square that is drawn and
// dragged on the screen. The lasting state is m_range: its begin holds the pixel on axes 2 (x) and
// 3 (y), and its end lies one further on both. m_rect is the screen square, taken from the range
// again at each draw unless a drag is running; OnChangedRect turns a dragged square back into a
// pixel. Text lines, moves and raster changes edit the range directly and then call NotifyChange.
const char* const CAnnPoint::g_szRoiType = "AnnPoint";

CAnnPoint::CAnnPoint(CLumwiseView* view, CPoint point, UINT style) : CAnnRoi(view, g_szRoiType, point, style)
{
    // The offsets give a 9 by 9 square with the point in its middle: (100, 50) becomes left 96,
    // top 46, right 105, bottom 55. SetRangeFromRect adds the same 4 to left and top to find the
    // point again, so the two must change together.
    m_rect.SetRect(point.x - 4, point.y - 4, point.x + 5, point.y + 5);
    SetRangeFromRect(m_rect);
}

CAnnPoint::~CAnnPoint()
{
    RemoveFromList();
}

void CAnnPoint::SetRangeFromRect(const CRect& rect)
{
    m_range.Clear(-1);
    // Without a view or port no position can be found, and the begin keeps what Clear left. For a
    // box larger than 9 by 9 the probed point is not the centre but lies 4 view pixels in from the
    // corner.
    if (m_pView && m_pView->m_pPort)
        m_pView->m_pPort->PointToIndex(m_range.m_begin, CPoint(rect.left + 4, rect.top + 4), 0.0);
    // The end copies all axes before x and y advance, so on the other axes begin and end are
    // equal.
    m_range.m_end = m_range.m_begin;
    m_range.m_end[2] = m_range.m_begin[2] + 1;
    m_range.m_end[3] = m_range.m_begin[3] + 1;
}

CRect CAnnPoint::GetScreenRect() const
{
    CRect r(0, 0, 0, 0);
    if (!m_pView || !m_pView->m_pPort)
        return r;
    POINT p0{}, p1{};
    m_pView->m_pPort->IndexToPoint(p0, m_range.m_begin, 0.5);
    m_pView->m_pPort->IndexToPoint(p1, m_range.m_end, 0.5);
    // Width alone decides. A pixel shown from (100, 50) to (104, 54) is 4 wide, so its midpoint
    // (102, 52) gives the square 98, 48, 107, 57; one shown 9 or wider is returned as it appears.
    if (p1.x - p0.x >= 9)
        return CRect(p0.x, p0.y, p1.x, p1.y);
    const int mx = (p0.x + p1.x) / 2, my = (p0.y + p1.y) / 2;
    return CRect(mx - 4, my - 4, mx + 5, my + 5);
}

void CAnnPoint::DrawTrackerRect(LPCRECT rect, CWnd* clip, CDC* dc, CWnd* wnd)
{
    CAnnRoi::DrawTrackerRect(rect, clip, dc, wnd);
}

void CAnnPoint::AdjustRect(int, LPRECT)
{
}

void CAnnPoint::OnChangedRect(const CRect&)
{
    // m_rect already holds the new square here, so the old one passed in is not needed. The hold
    // lasts to the end of the method and so covers the notification too.
    CRoisChangeHold hold(GetDoc());
    SetRangeFromRect(m_rect);
    NotifyChange(true);
}

void CAnnPoint::OnDraw(CDC* dc)
{
    if (!dc || !CheckViewConfig(m_pView))
        return;
    const int saved = BeginDraw(dc);
    const CRect pane = ClipToPane(dc);
    // During a drag m_rect belongs to the tracker and is drawn as it stands. Otherwise it is
    // computed anew, so that zooming and scrolling move the square with its pixel.
    CRect q = IsTracking() ? m_rect : GetScreenRect();
    q.NormalizeRect();
    // Stored back because OnChangedRect and OnMultiTrackMouseMove work from m_rect, not from the
    // range.
    m_rect = q;
    DrawBox(dc, q, pane, saved);
}

BOOL CAnnPoint::OnTrack(CWnd* wnd, POINT point, BOOL allowInvert, CWnd* clip)
{
    // The old pixel must be read before the base tracks, since a move is recorded as a difference:
    // from (10, 20) to (13, 18) it is written as 3,-2.
    const int ox = m_range.m_begin[2], oy = m_range.m_begin[3];
    const BOOL answer = CAnnRoi::OnTrack(wnd, point, allowInvert, clip);
    if (lw::IsRecording()) {
        // A non-empty start string marks the track that creates the spot. It is emptied at once so
        // that the next recorded track counts as a move.
        const bool creating = !CLumwiseView::m_strVBAStartSpot.IsEmpty();
        CLumwiseView::m_strVBAStartSpot.Empty();
        const int x = m_range.m_begin[2], y = m_range.m_begin[3];
        // A new spot is written with positions counted from 1, so pixel (9, 19) becomes 10,20. A
        // move needs no such shift, and a track that ends on the same pixel records nothing.
        if (creating)
            lw::RecordStatement(
                BstrFormatW(u"DataDocuments.ActiveView.NewSpot vkPoint,%d,%d\r", x + 1, y + 1));
        else if (x != ox || y != oy)
            lw::RecordStatement(BstrFormatW(u"DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Move %d,%d\r",
                                            x - ox, y - oy));
    }
    return answer;
}

int CAnnPoint::OnHitTest(POINT point) const
{
    return CAnnRoi::OnHitTest(point) == -1 ? -1 : hitMiddle;
}

CString CAnnPoint::GetInfo()
{
    CString line;
    // After the type name the order of the fields must match ReadPointLine, which begins with the
    // position and does not read the name.
    line.Format("%s\t%d\t%d\t%d\t%d\t%d\t%s\t%d", g_szRoiType, m_range.m_begin[2], m_range.m_begin[3],
                m_bBleach, m_nBleachMode, m_nBorderWidth, static_cast<const char*>(m_strName),
                static_cast<int>(m_crColor));
    return line;
}

namespace
{

// The fields of a point line after its positions, read in order until one is missing.
struct PointFields {
    // The starting values stand for fields that are not reached. Bleach, mode and border are then
    // stored with these values, while the flags let the callers keep the spot's own name and
    // colour.
    double x = 0, y = 0;
    int bleach = 1, mode = 0, border = 1;
    bool named = false, coloured = false;
    CString name;
    int colour = 0;
};

// Shared by both text forms, which differ only in how a coordinate is read. The callable is used
// for x first and then y, an order SetInfoUm relies on.
template <class ReadPosition> bool ReadPointLine(const char* text, PointFields& f, ReadPosition position)
{
    lw::spots::CFieldReader r(text);
    // The chain stops at the first missing field, which is no failure in itself; only a value out
    // of bounds makes the result false. A colour is read only after a name.
    if (position(r, f.x) && position(r, f.y) && r.Int(f.bleach) && r.Int(f.mode) && r.Int(f.border) &&
        *r.Rest() == '\t' && (f.named = r.Name(f.name)))
        f.coloured = r.SeparatedInt(f.colour);
    if (r.OutOfBounds() || !lw::spots::TailInBounds(f.bleach, f.mode, f.border))
        return false;
    return true;
}

} // namespace

bool CAnnPoint::ReadInfo(const char* text)
{
    PointFields f;
    f.x = m_range.m_begin[2];
    f.y = m_range.m_begin[3];
    // Coordinates are read as int and carried as double, which holds each 32-bit int exactly, so
    // the casts back lose nothing.
    const bool ok = ReadPointLine(text, f, [](lw::spots::CFieldReader& r, double& v) {
        int i = 0;
        if (!r.Int(i))
            return false;
        v = i;
        return true;
    });
    if (!ok || !lw::spots::PositionInBounds(static_cast<long long>(f.x)) ||
        !lw::spots::PositionInBounds(static_cast<long long>(f.y))) {
        lw::spots::ReportSkippedLine(g_szRoiType, "a field is out of bounds");
        return false;
    }
    {
        // All checks are done on the local fields before this point. The inner block ends the hold
        // before the redraw and the notification.
        CRoisChangeHold hold(GetDoc());
        m_range.m_begin[2] = static_cast<int>(f.x);
        m_range.m_begin[3] = static_cast<int>(f.y);
        m_range.m_end = m_range.m_begin;
        m_range.m_end[2] = m_range.m_begin[2] + 1;
        m_range.m_end[3] = m_range.m_begin[3] + 1;
        m_bBleach = f.bleach;
        m_nBleachMode = f.mode;
        m_nBorderWidth = f.border;
        if (f.named)
            m_strName = f.name;
        if (f.coloured)
            m_crColor = static_cast<COLORREF>(f.colour);
    }
    if (m_pView)
        m_pView->InvalidateRect(nullptr, FALSE);
    NotifyChange(false);
    return true;
}

void CAnnPoint::SetInfo(const char* text)
{
    ReadInfo(text);
}

CString CAnnPoint::GetInfoUm()
{
    CString line;
    // Unlike GetInfo this writes no type name, and each position is multiplied by its axis's
    // scale: pixel 10 at 0.5 per pixel is written as 5.000000.
    line.Format("%lf\t%lf\t%d\t%d\t%d\t%s\t%d", m_range.m_begin[2] * UmPerPixel(2),
                m_range.m_begin[3] * UmPerPixel(3), m_bBleach, m_nBleachMode, m_nBorderWidth,
                static_cast<const char*>(m_strName), static_cast<int>(m_crColor));
    return line;
}

void CAnnPoint::SetInfoUm(const char* text)
{
    PointFields f;
    f.x = m_range.m_begin[2];
    f.y = m_range.m_begin[3];
    int x = m_range.m_begin[2], y = m_range.m_begin[3];
    // Counts from axis 2 to 3 as the callable runs, so each coordinate is converted with its own
    // axis's scale and stored in x or y.
    int axis = 2;
    const bool ok = ReadPointLine(text, f, [&](lw::spots::CFieldReader& r, double& v) {
        if (!r.Double(v))
            return false;
        (axis == 2 ? x : y) = UmToPixel(v, axis);
        ++axis;
        return true;
    });
    if (!ok || !lw::spots::PositionInBounds(x) || !lw::spots::PositionInBounds(y)) {
        lw::spots::ReportSkippedLine(g_szRoiType, "a field is out of bounds");
        return;
    }
    // The line is rebuilt in pixels with all fields filled in, a missing name or colour taken from
    // the spot, so that ReadInfo alone stores values and notifies.
    CString line;
    line.Format("%d\t%d\t%d\t%d\t%d\t%s\t%d", x, y, f.bleach, f.mode, f.border,
                static_cast<const char*>(f.named ? f.name : m_strName),
                static_cast<int>(f.coloured ? f.colour : int(m_crColor)));
    ReadInfo(line);
}

void CAnnPoint::NewScanRaster(SScanRasterScaling* scaling)
{
    if (!scaling)
        return;
    // last follows first, so the spot stays one pixel whatever the scaling.
    m_range.m_begin[2] = scaling->X(m_range.m_begin[2]);
    m_range.m_begin[3] = scaling->Y(m_range.m_begin[3]);
    m_range.m_end[2] = m_range.m_begin[2] + 1;
    m_range.m_end[3] = m_range.m_begin[3] + 1;
    if (m_pView)
        m_pView->InvalidateRect(nullptr, FALSE);
    NotifyChange(false);
}

void CAnnPoint::Move(CSize delta, bool record)
{
    if (record)
        lw::RecordStatement(BstrFormatW(u"DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Move %d,%d\r",
                                        delta.cx, delta.cy));
    if (!m_pView)
        return;
    MoveRange(m_range, delta);
    NotifyChange(true);
}

HRESULT CAnnPoint::get_Left(long* value)
{
    // The flag selects the edge: false means left, true means top, for both reading and moving.
    return BoxEdge(GetScreenRect(), false, value);
}
HRESULT CAnnPoint::put_Left(long value)
{
    return MoveToEdge(GetScreenRect(), false, value);
}
HRESULT CAnnPoint::get_Top(long* value)
{
    return BoxEdge(GetScreenRect(), true, value);
}
HRESULT CAnnPoint::put_Top(long value)
{
    return MoveToEdge(GetScreenRect(), true, value);
}

BOOL CAnnPoint::AnnotationTypeAndPositionSameAs(CAnnotation* other)
{
    // The cast yields null for a null pointer or another kind of annotation, and both count as
    // different.
    const auto* point = dynamic_cast<const CAnnPoint*>(other);
    return point && SameOnShownAxes(m_range, point->m_range) ? TRUE : FALSE;
}

CRoiIterator* CAnnPoint::GetIterator(const CIndexRange& range)
{
    return new CRoiRectIt(GetDoc(), m_range, range);
}

void CAnnPoint::DrawMask(CDC* dc)
{
    // The mask is addressed in document pixels, so no view conversion takes place. White marks a
    // spot whose bleach flag is 1, black any other.
    if (dc)
        dc->SetPixel(m_range.m_begin[2], m_range.m_begin[3],
                     m_bBleach == 1 ? RGB(255, 255, 255) : RGB(0, 0, 0));
}

BOOL CAnnPoint::SpotInRect(CRect rect) const
{
    const CRect q = GetScreenRect();
    // The whole box must lie inside; edges that coincide still count.
    return q.left >= rect.left && q.top >= rect.top && q.right <= rect.right && q.bottom <= rect.bottom;
}

void CAnnPoint::OnMultiTrackMouseMove(CDC* dc, CPoint point)
{
    MultiTrackFeedback(dc, point, [&](CSize offset) { OutlineAt(dc, m_rect, offset); });
}
