// The spots of corner lists: conversions, drawing, mouse loops, text form, moves and geometry.

#include "AnnCorners.h"

#include "LumwiseView.h"
#include "RoisFwd.h"
#include "SpotDrag.h"
#include "SpotText.h"

#include "BString.h"
#include "BstrFormat.h"
#include "VkRecording.h"
#include "gdi/CGdiObject.h"
#include "mfc/winkeys.h"
#include "mfc/winuser.h"

#include <algorithm>
#include <climits>
#include <cmath>

// Keeps a spot's corners in two forms, view points and data positions, and converts between them
// as the user draws, drags, edits or scripts the spot. A mouse edit changes m_aPoints, writes it
// back through PointsToIndex and then redraws; a text line, a move or a new scan raster changes
// m_aIndex and leaves the view points to follow. Drawing rebuilds m_aPoints from m_aIndex, so an
// edit of the view points has to reach m_aIndex before the next paint or it is lost. Writers of
// m_aIndex hold m_lockIndex exclusively, and for a closed spot the last corner has to stay equal
// to the first.
double DistancePointPoint(const CPoint& a, const CPoint& b)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Vertical and horizontal segments are taken first, so the slope below is neither infinite nor
// zero and both divisions by it hold. A segment with a equal to b falls into the vertical case and
// gives the distance to that one point.
double DistanceLinePoint(const CPoint& a, const CPoint& b, const CPoint& p)
{
    if (a.x == b.x) {
        // The ends may come in either order, so both are tried. A point level with the segment is
        // measured straight across, another one from the nearer end.
        if ((p.y >= a.y && p.y <= b.y) || (p.y >= b.y && p.y <= a.y))
            return std::abs(double(a.x) - p.x);
        return std::abs(double(p.y) - a.y) < std::abs(double(p.y) - b.y) ? DistancePointPoint(a, p)
                                                                         : DistancePointPoint(b, p);
    }
    if (a.y == b.y) {
        if ((p.x >= a.x && p.x <= b.x) || (p.x >= b.x && p.x <= a.x))
            return std::abs(double(a.y) - p.y);
        return std::abs(double(p.x) - a.x) < std::abs(double(p.x) - b.x) ? DistancePointPoint(a, p)
                                                                         : DistancePointPoint(b, p);
    }
    const double g = (double(b.y) - a.y) / (double(b.x) - a.x);
    // m is the x where the line through a and b meets its perpendicular through p. For a (0,0), b
    // (10,5) and p (3,3) the slope is 0.5 and m is (-6 - 3) / (-2 - 0.5) = 3.6.
    const double m = (-p.x / g - p.y + a.y - g * a.x) / (-1.0 / g - g);
    const double lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
    // A foot beyond an end is not on the segment, so the end on that side is measured instead.
    if (m < lo)
        return DistancePointPoint(a.x < b.x ? a : b, p);
    if (m > hi)
        return DistancePointPoint(a.x > b.x ? a : b, p);
    // The foot is rounded to a whole pixel before measuring. In the example above (3.6, 1.8)
    // becomes (4, 2), and the result is 1.41 where the exact distance is 1.34.
    const CPoint foot(static_cast<int>(m + 0.5), static_cast<int>(a.y + g * (m - a.x) + 0.5));
    return DistancePointPoint(foot, p);
}

namespace lw
{

// The spot starts with one corner, even when closed; TrackNew adds the closing repeat. Virtual
// calls made from a constructor stay in this class, so LocksConversions answers false here and
// this first conversion runs without the port hold.
CCornerSpot::CCornerSpot(CLumwiseView* view, const char* type, CPoint point, UINT style, bool closed)
    : CAnnRoi(view, type, point, style), m_bClosed(closed)
{
    m_aPoints.assign(1, point);
    PointsToIndex(m_aIndex, m_aPoints);
}

CCornerSpot::CConversionLock::CConversionLock(const CCornerSpot& spot)
{
    // m_hold stays empty when the spot asks for no locks or has no port; otherwise the hold lasts
    // as long as this object, which the converters keep on the stack for their whole loop.
    if (spot.LocksConversions() && spot.m_pView && spot.m_pView->m_pPort)
        m_hold.emplace(spot.m_pView);
}

void CCornerSpot::IndexToPoints(std::vector<CPoint>& points, const std::vector<CIndex>& index) const
{
    CViewPort* port = m_pView ? m_pView->m_pPort : nullptr;
    // Without a port the caller's points stay as they were, neither cleared nor resized.
    if (!port)
        return;
    CConversionLock locks(*this);
    points.resize(index.size());
    for (size_t i = 0; i < index.size(); ++i) {
        POINT p{};
        port->IndexToPoint(p, index[i], 0.5);
        points[i] = p;
    }
}

void CCornerSpot::PointsToIndex(std::vector<CIndex>& index, const std::vector<CPoint>& points)
{
    CViewPort* port = m_pView ? m_pView->m_pPort : nullptr;
    if (!port)
        return;
    CConversionLock locks(*this);
    // The positions are built in a local array, so m_lockIndex is not held while the port converts
    // and a reader never meets a half-converted list.
    std::vector<CIndex> made(points.size(), CIndex(0));
    for (size_t i = 0; i < points.size(); ++i)
        port->PointToIndex(made[i], points[i], 0.5);
    // The target is known by its address: just the shared member needs the lock, a caller's own
    // array does not. The old positions end up in made and are freed after the lock is released.
    if (&index == &m_aIndex) {
        CSemLock lock(m_lockIndex, CSemLock::eLockExclusive);
        index.swap(made);
    } else {
        index.swap(made);
    }
}

std::vector<POINT> CCornerSpot::CopyCorners() const
{
    CSemLock lock(m_lockIndex, CSemLock::eLockShared);
    std::vector<POINT> corners(m_aIndex.size());
    // Elements 2 and 3 of a position are the data x and y; the others are left out of the copy.
    for (size_t i = 0; i < m_aIndex.size(); ++i)
        corners[i] = {m_aIndex[i][2], m_aIndex[i][3]};
    return corners;
}

void CCornerSpot::SetCorners(const std::vector<POINT>& corners)
{
    CSemLock lock(m_lockIndex, CSemLock::eLockExclusive);
    // Corners that stay keep their other elements, and added ones start from zero. Going from 3 to
    // 5 corners, the first three change in x and y alone.
    m_aIndex.resize(corners.size(), CIndex(0));
    for (size_t i = 0; i < corners.size(); ++i) {
        m_aIndex[i][2] = corners[i].x;
        m_aIndex[i][3] = corners[i].y;
    }
}

void CCornerSpot::PointsChanged()
{
    // The conversion comes before the redraw, because OnDraw overwrites m_aPoints from m_aIndex
    // and would undo an edit not yet written back.
    PointsToIndex(m_aIndex, m_aPoints);
    if (m_pView)
        m_pView->Invalidate(TRUE);
    NotifyChange(true);
}

void CCornerSpot::Reclose()
{
    // With a single corner the first and last are the same element, so there is nothing to copy.
    if (m_bClosed && m_aPoints.size() > 1)
        m_aPoints.back() = m_aPoints.front();
}

// Draws m_aPoints as they stand, so the caller has to bring them up to date first, as OnDraw does.
// The device context gets its state back at the end through the value of BeginDraw.
void CCornerSpot::DrawOutline(CDC* dc)
{
    const bool printing = dc->IsPrinting() != FALSE;
    const int saved = BeginDraw(dc);
    const CRect pane = ClipToPane(dc);
    {
        // The mask clears the top byte of the colour and leaves red, green and blue. The pen lives
        // in this inner block and is deselected before the block ends, since GDI does not delete a
        // pen that is still selected.
        CPen pen(PS_SOLID, GetOutlineWidth(), m_crColor & 0xFFFFFF);
        CPen* old = dc->SelectObject(&pen);
        const int oldRop = dc->SetROP2(R2_COPYPEN);
        std::vector<POINT> p(m_aPoints.begin(), m_aPoints.end());
        // Polyline needs at least two points, so a spot with one corner shows no line here.
        if (p.size() > 1)
            dc->Polyline(p.data(), static_cast<int>(p.size()));
        dc->SetROP2(oldRop);
        dc->SelectObject(old);
    }
    if (!printing && IsSelected()) {
        const int h = GetHandleSize();
        // The closing repeat gets no handle of its own.
        const size_t handles = m_bClosed && m_aPoints.size() > 1 ? m_aPoints.size() - 1 : m_aPoints.size();
        for (size_t i = 0; i < handles; ++i) {
            // Taking off h / 2 and then adding the full h keeps the handle h pixels wide for odd
            // sizes too: with h = 5 and x = 20 it runs from 18 to 23.
            CRect r(m_aPoints[i].x - h / 2, m_aPoints[i].y - h / 2, m_aPoints[i].x - h / 2 + h,
                    m_aPoints[i].y - h / 2 + h);
            dc->FillSolidRect(&r, RGB(0, 0, 0));
        }
    }
    DrawLabel(dc, GetLabelPoint(), pane);
    dc->RestoreDC(saved);
}

void CCornerSpot::OnDraw(CDC* dc)
{
    if (!dc || !CheckViewConfig(m_pView))
        return;
    // Zooming or scrolling changes where the data positions fall in the view, so the points are
    // worked out again at each paint.
    IndexToPoints(m_aPoints, m_aIndex);
    DrawOutline(dc);
    // The view now shows another position than at the last paint. Storing it afterwards makes the
    // notice go out once per change and not at every repaint.
    if (!(m_pView->m_current == m_viewIndex)) {
        NotifyChange(false);
        m_viewIndex = m_pView->m_current;
    }
}

BOOL CCornerSpot::TrackNew(int, CWnd* wnd, int x, int y, CWnd*)
{
    // A window that already holds the mouse capture means another mouse action is running, so no
    // placing starts.
    if (!wnd || ::GetCapture())
        return FALSE;
    // The corner from the constructor is replaced by the one under the mouse.
    m_aPoints.assign(1, CPoint(x, y));
    PointsToIndex(m_aIndex, m_aPoints);
    wnd->UpdateWindow();
    bool drawn = false;
    bool outside = false;
    CRect client;
    wnd->GetClientRect(&client);
    CPoint last(x, y);
    const spots::DragEnd end = spots::RunDragLoop(wnd->m_hWnd, true, [&](const spots::DragStep& s) {
        // A click outside the window (on a menu, a bar, another window) ends the placing as Escape
        // does: it is not a corner the user meant.
        if ((s.message == WM_LBUTTONDOWN || s.message == WM_LBUTTONDBLCLK) && !client.PtInRect(s.point)) {
            outside = true;
            return false;
        }
        const bool moved = s.point != last;
        last = s.point;
        // A step at the same place as the one before is passed over, unless it is final.
        if (!moved && !s.final)
            return true;
        if (s.message == WM_MOUSEMOVE)
            drawn = true;
        // With three or more corners, a final step near the first one ends the placing without
        // adding a corner. With the first at (10,10), a click at (12,13) is 3.6 pixels away and
        // ends it. The test does not ask m_bClosed, so an open line ends this way too.
        if (s.final && m_aPoints.size() > 2 && DistancePointPoint(s.point, m_aPoints.front()) < 4.0)
            return false;
        // The double-click adds no corner of its own: Windows sends its first press as
        // WM_LBUTTONDOWN beforehand.
        if (s.message == WM_LBUTTONDBLCLK)
            return false;
        if (s.message == WM_LBUTTONDOWN) {
            m_aPoints.push_back(s.point);
            // The redraw forced below goes through OnDraw, which reads m_aIndex, so the new corner
            // has to be there first.
            PointsToIndex(m_aIndex, m_aPoints);
            wnd->Invalidate(TRUE);
            wnd->UpdateWindow();
        }
        return true;
    });
    // A loop that ended in another way than a release, or a click outside, counts as if nothing
    // had been drawn.
    if (end != spots::DragEnd::released || outside)
        drawn = false;
    // A placing that leaves no spot records nothing: a replay would make the spot the user dropped.
    if (!drawn) {
        CLumwiseView::m_strVBAStartSpot.Empty();
        return FALSE;
    }
    // Counted before the closing repeat is added, so that placed holds the user's own corners.
    const size_t placed = m_aPoints.size();
    if (m_bClosed)
        m_aPoints.push_back(m_aPoints.front());
    PointsToIndex(m_aIndex, m_aPoints);
    // An open line needs a second corner to stay: one click gives placed = 1 and FALSE. A closed
    // spot has two stored corners after one click, because of the repeat, and stays.
    const bool stays = (m_bClosed ? m_aPoints.size() : placed) > 1;
    // RecordCorners reads m_aIndex, so it runs after the conversion above. For a spot that does
    // not stay, the pending creation statement is dropped and cannot be recorded later with
    // another spot.
    if (stays)
        RecordCorners();
    else
        CLumwiseView::m_strVBAStartSpot.Empty();
    wnd->Invalidate(TRUE);
    NotifyChange(true);
    return stays ? TRUE : FALSE;
}

// An index below the corner count drags that corner, and the count itself or more drags the whole
// spot. A negative index must not come in, as it would be used as an array position; OnTrack turns
// a miss into the count first.
BOOL CCornerSpot::TrackCorner(int index, CWnd* wnd, int x, int y, CWnd*)
{
    if (!wnd || ::GetCapture())
        return FALSE;
    wnd->UpdateWindow();
    // The copy serves two ends: it restores the spot after a cancelled drag, and it is the base
    // from which a whole-spot drag is measured.
    const std::vector<CPoint> saved = m_aPoints;
    const int n = static_cast<int>(m_aPoints.size());
    const CPoint start(x, y);
    CPoint last = start;
    bool drawn = false;
    const spots::DragEnd end = spots::RunDragLoop(wnd->m_hWnd, false, [&](const spots::DragStep& s) {
        const bool moved = s.point != last;
        last = s.point;
        if (!moved && !s.final)
            return true;
        // Set by movement before the final step, so a plain click on a corner leaves drawn false
        // and changes nothing.
        if (!s.final)
            drawn = true;
        if (index < n) {
            m_aPoints[static_cast<size_t>(index)] = s.point;
            // Corner 0 carries its closing repeat along during the drag, otherwise the outline
            // would open on screen.
            if (index == 0 && m_bClosed)
                Reclose();
        } else {
            // Each corner is its saved place plus the full offset from the start, so repeated
            // steps do not add up. Started at (100,100) with the mouse now at (103,98), a corner
            // saved at (50,50) goes to (53,48).
            for (int i = 0; i < n; ++i)
                m_aPoints[static_cast<size_t>(i)] = saved[static_cast<size_t>(i)] + (s.point - start);
        }
        // Written back at each step, since the repaint that follows takes the points from m_aIndex
        // again.
        PointsToIndex(m_aIndex, m_aPoints);
        if (moved) {
            wnd->Invalidate(TRUE);
            wnd->UpdateWindow();
        }
        return true;
    });
    if (end == spots::DragEnd::cancelled)
        drawn = false;
    if (!drawn) {
        // Both forms go back to the state before the drag, and neither a notice nor a script line
        // goes out.
        m_aPoints = saved;
        PointsToIndex(m_aIndex, m_aPoints);
        wnd->Invalidate(TRUE);
        return FALSE;
    }
    // The test looks at the saved points and not at m_bClosed, so an open line whose ends met
    // before a corner drag has them together afterwards as well.
    if (index < n && saved.size() > 1 && saved.back() == saved.front()) {
        m_aPoints.back() = m_aPoints.front();
        PointsToIndex(m_aIndex, m_aPoints);
    }
    wnd->Invalidate(TRUE);
    NotifyChange(true);
    RecordCorners();
    return TRUE;
}

BOOL CCornerSpot::OnTrack(CWnd* wnd, POINT point, BOOL allowInvert, CWnd* clip)
{
    if (!CheckViewConfig(m_pView))
        return FALSE;
    int hit = OnHitTest(point);
    // Corners come before the outline: a hit near a corner drags that corner, and a point merely
    // on the outline drags the whole spot, which TrackCorner knows by the corner count as index.
    if (hit < 0) {
        if (OnSelTest(point) < 0)
            return FALSE;
        hit = GetCornerCount();
    }
    m_bAllowInvert = allowInvert;
    if (!IsSelected() && m_pView)
        m_pView->TrackSetFocus(this, false);
    return TrackCorner(hit, wnd, point.x, point.y, clip);
}

BOOL CCornerSpot::SetCursor(CWnd* wnd, UINT hitTest) const
{
    if (!wnd || !wnd->m_hWnd || hitTest != HTCLIENT || !CheckViewConfig(m_pView))
        return FALSE;
    // No position is handed in, so the current one is fetched and turned into client coordinates,
    // which the hit tests work in.
    CPoint point;
    ::GetCursorPos(&point);
    ::ScreenToClient(wnd->m_hWnd, &point);
    const int n = GetCornerCount();
    const int hit = OnHitTest(point);
    // A single corner gets its own cursor while fewer than two spots are selected. With two or
    // more, the cursor for moving the whole is shown over a corner as well.
    if (hit >= 0 && hit < n)
        return SetHitCursor(m_pView->m_multiSelect.GetSelectedSpotsCount() < 2 ? 1 : hitMiddle);
    if (hit == n || OnSelTest(point) >= 0)
        return SetHitCursor(hitMiddle);
    return FALSE;
}

long CCornerSpot::OnViewRButtonDown(UINT flags, POINT point)
{
    const int n = GetCornerCount();
    const int hit = OnHitTest(point), sel = OnSelTest(point);
    // sel is the corner at which the clicked segment starts, which is why the new corner goes in
    // at sel + 1. A click on segment 1 puts it between corners 1 and 2.
    const bool insert = hit < 0 && sel >= 0 && sel < n;
    // The limit counts stored corners, the repeat included: with the default of 4 a triangle (4
    // stored) offers no removal, a quadrilateral (5 stored) does.
    const bool remove = hit >= 0 && hit < n && n > MinCornersToRemove();
    UINT choice = 0;
    if (insert)
        choice = ShowMenu(point, {{1, "&Properties"}, {2, "&Delete"}, {3, "&Insert point"}});
    else if (remove)
        choice = ShowMenu(point, {{1, "&Properties"}, {2, "&Delete"}, {3, "&Remove point"}});
    else
        choice = ShowMenu(point, {{1, "&Properties"}, {2, "&Delete"}});
    switch (choice) {
    case 1:
        OnViewLButtonDlbClk(flags, point);
        return 1;
    // Nothing is deleted here. The caller gets 45 in place of the 1 that the other choices return.
    case 2:
        return 45;
    // Inserting and removing share menu number 3; insert and remove cannot both be true, so they
    // tell which one was shown.
    case 3:
        if (insert)
            InsertCorner(sel + 1, point.x, point.y);
        else if (remove)
            RemoveCorner(hit);
        return 1;
    default:
        return 1;
    }
}

void CCornerSpot::InsertCorner(int index, int x, int y)
{
    // An index outside the list is moved to its nearer end: with 4 corners, 9 becomes 4 and
    // appends, and -1 becomes 0.
    index = std::clamp(index, 0, GetCornerCount());
    m_aPoints.insert(m_aPoints.begin() + index, CPoint(x, y));
    PointsChanged();
}

void CCornerSpot::RemoveCorner(int index)
{
    const int n = GetCornerCount();
    // An index that names no corner is ignored, without a redraw or a notice.
    if (index < 0 || index >= n)
        return;
    m_aPoints.erase(m_aPoints.begin() + index);
    PointsChanged();
}

void CCornerSpot::RecordCorners()
{
    if (!lw::IsRecording())
        return;
    const LONG n = lw::RecorderLineCount();
    const CBString name = BstrFormatW(u"corners_%d", static_cast<int>(n));
    // The creation statement has to come before the corners, because the last statement sets them
    // on the active spot. Emptying the string first makes it go out once; later drags of the same
    // spot record the corners alone.
    if (!CLumwiseView::m_strVBAStartSpot.IsEmpty()) {
        CLumwiseView::m_strVBAStartSpot.Empty();
        lw::RecordStatement(BstrFormatW(CreationStatement()));
    }
    const std::vector<POINT> corners = CopyCorners();
    lw::RecordStatement(BstrFormatW(u"Dim %ms(1 to 2,1 to %d)\r", name, static_cast<int>(corners.size())));
    for (size_t i = 0; i < corners.size(); ++i) {
        // Scripts count positions from 1.
        lw::RecordStatement(
            BstrFormatW(u"%ms(1,%d) = %d\r", name, static_cast<int>(i + 1), corners[i].x + 1));
        lw::RecordStatement(
            BstrFormatW(u"%ms(2,%d) = %d\r", name, static_cast<int>(i + 1), corners[i].y + 1));
    }
    lw::RecordStatement(
        BstrFormatW(u"DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Polygon = %ms\r", name));
}

// --- Text form ---

CString CCornerSpot::GetInfo()
{
    // Works on a copy, so m_lockIndex is not held while the text is built.
    const std::vector<POINT> corners = CopyCorners();
    CString line;
    line.Format("%s\t%d", static_cast<const char*>(m_strType), static_cast<int>(corners.size()));
    CString part;
    for (const POINT& c : corners) {
        part.Format("\t%d\t%d", static_cast<int>(c.x), static_cast<int>(c.y));
        line += part;
    }
    // The tail has a fixed order that ReadLine relies on: bleach, mode, border, name, colour, then
    // the fields of the derived spot.
    part.Format("\t%d\t%d\t%d\t%s\t%d", m_bBleach, m_nBleachMode, m_nBorderWidth,
                static_cast<const char*>(m_strName), static_cast<int>(m_crColor));
    line += part;
    AppendInfoExtra(line);
    return line;
}

CString CCornerSpot::GetInfoUm()
{
    const std::vector<POINT> corners = CopyCorners();
    // Each axis has its own scale. At 0.5 um per pixel in x, a corner at x = 10 is written as
    // 5.000000. Unlike GetInfo, the line starts with the count and has no type in front.
    const double sx = UmPerPixel(2), sy = UmPerPixel(3);
    CString line;
    line.Format("%d", static_cast<int>(corners.size()));
    CString part;
    for (const POINT& c : corners) {
        part.Format("\t%lf\t%lf", c.x * sx, c.y * sy);
        line += part;
    }
    part.Format("\t%d\t%d\t%d\t%s\t%d", m_bBleach, m_nBleachMode, m_nBorderWidth,
                static_cast<const char*>(m_strName), static_cast<int>(m_crColor));
    line += part;
    AppendInfoExtra(line);
    return line;
}

// Reads both text forms; position turns one field into a data coordinate for axis 2 or 3. The line
// is parsed into locals and checked as a whole before a member is touched, so a refused line
// leaves the spot unchanged.
template <class Position> bool CCornerSpot::ReadLine(const char* text, Position position)
{
    spots::CFieldReader r(text);
    std::vector<POINT> corners = CopyCorners();
    int n = static_cast<int>(corners.size());
    r.Int(n);
    // Checked before the resize, so that a wild count in the text cannot ask for a huge array.
    if (r.OutOfBounds() || n < 0 || n > spots::kMaxCorners) {
        spots::ReportSkippedLine(m_strType, "the corner count is out of bounds");
        return false;
    }
    corners.resize(static_cast<size_t>(n), POINT{0, 0});
    for (int i = 0; i < n; ++i) {
        int x = 0, y = 0;
        // A line that stops early keeps the old places of the remaining corners, or (0,0) for
        // added ones. x and y go in together, so a corner with just an x is not half changed.
        if (!position(r, x, 2) || !position(r, y, 3))
            break;
        corners[static_cast<size_t>(i)] = {x, y};
    }
    int bleach = 1, mode = 0, border = 1;
    // The chain stops at the first field that cannot be read; bleach, mode and border start from
    // 1, 0 and 1 and not from the spot's present values.
    r.Int(bleach) && r.Int(mode) && r.Int(border);
    CString name;
    int colour = static_cast<int>(m_crColor);
    if (r.Name(name))
        r.Int(colour);
    bool inBounds = !r.OutOfBounds() && spots::TailInBounds(bleach, mode, border);
    // Covers the corners kept from before as well as those just read.
    for (const POINT& c : corners)
        inBounds = inBounds && spots::PositionInBounds(c.x) && spots::PositionInBounds(c.y);
    if (!inBounds) {
        spots::ReportSkippedLine(m_strType, "a field is out of bounds");
        return false;
    }
    {
        CRoisChangeHold hold(GetDoc());
        SetCorners(corners);
        m_bBleach = bleach;
        m_nBleachMode = mode;
        m_nBorderWidth = border;
        m_strName = name;
        m_crColor = static_cast<COLORREF>(colour);
        ReadInfoExtra(r);
    }
    // The data corners are the new truth, so the view points are taken from them at once and not
    // at the next paint.
    IndexToPoints(m_aPoints, m_aIndex);
    if (m_pView)
        m_pView->InvalidateRect(nullptr, FALSE);
    NotifyChange(false);
    return true;
}

bool CCornerSpot::ReadInfo(const char* text)
{
    return ReadLine(text, [](spots::CFieldReader& r, int& v, int) { return r.Int(v); });
}

void CCornerSpot::SetInfo(const char* text)
{
    // The verdict of ReadInfo is dropped; a caller who must know whether the line was taken calls
    // ReadInfo itself.
    ReadInfo(text);
}

void CCornerSpot::SetInfoUm(const char* text)
{
    ReadLine(text, [this](spots::CFieldReader& r, int& v, int axis) {
        double um = 0;
        // A field that is no number leaves v alone and ends the corner loop in ReadLine. The axis
        // picks the scale, as x and y may differ.
        if (!r.Double(um))
            return false;
        v = UmToPixel(um, axis);
        return true;
    });
}

// --- Moves and geometry ---

void CCornerSpot::Move(CSize delta, bool record)
{
    // Recorded before the view is looked at, so the statement goes out even for a spot without a
    // view.
    if (record)
        lw::RecordStatement(BstrFormatW(u"DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Move %d,%d\r",
                                        delta.cx, delta.cy));
    if (!m_pView)
        return;
    // The view may show other data axes than x and y, so the shift goes to whichever axes lie
    // across and down. With axes 2 and 3 there, a delta of (5,-3) takes (10,20) to (15,17).
    const int h = m_pView->m_aAxisOrder[2], v = m_pView->m_aAxisOrder[3];
    {
        CRoisChangeHold hold(GetDoc());
        CSemLock lock(m_lockIndex, CSemLock::eLockExclusive);
        for (CIndex& p : m_aIndex) {
            // The view's axis number is used as an array position, so one outside 0 to 5 is
            // skipped and that direction does not move.
            if (h >= 0 && h < 6)
                p[h] += delta.cx;
            if (v >= 0 && v < 6)
                p[v] += delta.cy;
        }
    }
    // The lock has been released by here, so the redraw and the notice do not run while it is
    // held.
    m_pView->Invalidate(TRUE);
    NotifyChange(true);
}

void CCornerSpot::NewScanRaster(SScanRasterScaling* scaling)
{
    if (!scaling)
        return;
    {
        CSemLock lock(m_lockIndex, CSemLock::eLockExclusive);
        // The scaling is applied in place to the data corners; the view points follow at the
        // repaint asked for below.
        for (CIndex& p : m_aIndex) {
            p[2] = scaling->X(p[2]);
            p[3] = scaling->Y(p[3]);
        }
    }
    if (m_pView)
        m_pView->InvalidateRect(nullptr, FALSE);
    NotifyChange(false);
}

BOOL CCornerSpot::SpotInRect(CRect rect) const
{
    // Corners on the right and bottom edges count as inside, unlike in PtInRect. Testing the
    // corners is enough, since a straight line between two points of a rectangle stays in it. A
    // spot without corners answers TRUE.
    for (const CPoint& p : m_aPoints)
        if (p.x < rect.left || p.x > rect.right || p.y < rect.top || p.y > rect.bottom)
            return FALSE;
    return TRUE;
}

void CCornerSpot::OnMultiTrackMouseMove(CDC* dc, CPoint point)
{
    MultiTrackFeedback(dc, point, [&](CSize offset) {
        // The shift is applied to a copy: the feedback shows where the spot would go, and
        // m_aPoints stays in place.
        std::vector<POINT> p(m_aPoints.begin(), m_aPoints.end());
        for (POINT& q : p) {
            q.x += offset.cx;
            q.y += offset.cy;
        }
        if (p.size() > 1)
            dc->Polyline(p.data(), static_cast<int>(p.size()));
    });
}

void CCornerSpot::DrawMask(CDC* dc)
{
    // The mask takes data positions, not view points, so zoom and scrolling have no part in it.
    DrawOutlineMask(dc, CopyCorners());
}

HRESULT CCornerSpot::get_Left(long* value)
{
    if (!value)
        return E_POINTER;
    FreshPoints();
    // The start value lies above usual view coordinates, so the first corner replaces it; a spot
    // without corners returns it unchanged.
    long v = 1000000;
    for (const CPoint& p : m_aPoints)
        v = std::min<long>(v, p.x);
    *value = v;
    return S_OK;
}

HRESULT CCornerSpot::get_Top(long* value)
{
    if (!value)
        return E_POINTER;
    FreshPoints();
    long v = 1000000;
    for (const CPoint& p : m_aPoints)
        v = std::min<long>(v, p.y);
    *value = v;
    return S_OK;
}

HRESULT CCornerSpot::get_Width(long* value)
{
    if (!value)
        return E_POINTER;
    FreshPoints();
    long v = -1000000, left = 0;
    for (const CPoint& p : m_aPoints)
        v = std::max<long>(v, p.x);
    get_Left(&left);
    *value = v - left;
    // The plain difference of the outer corners, with no pixel added: corners from 10 to 30 give
    // 20, and a spot whose corners share one x gives 0, which ScaleAxis treats apart.
    return S_OK;
}

HRESULT CCornerSpot::get_Height(long* value)
{
    if (!value)
        return E_POINTER;
    FreshPoints();
    long v = -1000000, top = 0;
    for (const CPoint& p : m_aPoints)
        v = std::max<long>(v, p.y);
    get_Top(&top);
    *value = v - top;
    return S_OK;
}

void CCornerSpot::FreshPoints()
{
    // While a drag runs, m_aPoints holds the user's latest corners, so they are not replaced from
    // the data then.
    if (!IsTracking())
        IndexToPoints(m_aPoints, m_aIndex);
}

void CCornerSpot::ShiftAxis(long value, bool vertical)
{
    long current = 0;
    // The getter also refreshes m_aPoints, so the shift below starts from the present view. With
    // the left edge at 25 and a value of 40, every corner moves by 15.
    vertical ? get_Top(&current) : get_Left(&current);
    const long d = value - current;
    for (CPoint& p : m_aPoints)
        (vertical ? p.y : p.x) += d;
    Reclose();
    PointsToIndex(m_aIndex, m_aPoints);
    if (m_pView)
        m_pView->Invalidate(TRUE);
    NotifyChange(false);
}

void CCornerSpot::ScaleAxis(long value, bool vertical)
{
    // A negative size counts as its absolute value, so the spot is not mirrored.
    value = std::abs(value);
    long l = 0, w = 0;
    if (vertical) {
        get_Top(&l);
        get_Height(&w);
    } else {
        get_Left(&l);
        get_Width(&w);
    }
    if (w != 0) {
        const long c = l + w / 2;
        for (CPoint& p : m_aPoints) {
            LONG& v = vertical ? p.y : p.x;
            // Corners are stretched about the centre c and rounded. From 10 to 30 with a new width
            // of 40, c is 20: the left goes to 20 + floor(-19.5) = 0, the right to 20 +
            // floor(20.5) = 40. The product is formed in double, so it cannot overflow a long.
            v = static_cast<LONG>(c + std::floor(double(v - c) * value / w + 0.5));
        }
    } else {
        // A spot with no extent has nothing to stretch and would divide by zero, so its corners
        // are split between two edges. At l = 50 and value 10, the first half goes to 45 and the
        // rest to 55.
        const long first = l + value / -2;
        const size_t half = m_aPoints.size() / 2;
        for (size_t i = 0; i < m_aPoints.size(); ++i)
            (vertical ? m_aPoints[i].y : m_aPoints[i].x) =
                static_cast<LONG>(i < half ? first : first + value);
    }
    // With five stored corners the split above puts the closing repeat at 55 and corner 0 at 45;
    // this brings them together again.
    Reclose();
    PointsToIndex(m_aIndex, m_aPoints);
    if (m_pView)
        m_pView->Invalidate(TRUE);
    NotifyChange(false);
}

HRESULT CCornerSpot::put_Left(long value)
{
    // The hold spans the whole change, including the notice that ShiftAxis sends at its end.
    CRoisChangeHold hold(GetDoc());
    ShiftAxis(value, false);
    return S_OK;
}

HRESULT CCornerSpot::put_Top(long value)
{
    CRoisChangeHold hold(GetDoc());
    ShiftAxis(value, true);
    return S_OK;
}

HRESULT CCornerSpot::put_Width(long value)
{
    // The spot grows or shrinks about its middle, so the left edge moves too; a script that wants
    // a fixed left edge has to set it after the width.
    CRoisChangeHold hold(GetDoc());
    ScaleAxis(value, false);
    return S_OK;
}

HRESULT CCornerSpot::put_Height(long value)
{
    CRoisChangeHold hold(GetDoc());
    ScaleAxis(value, true);
    return S_OK;
}

} // namespace lw
