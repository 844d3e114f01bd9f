// The rectangle spot.

#include "AnnRect.h"

#include "LumwiseView.h"
#include "RoiIterator.h"
#include "RoisFwd.h"

#include "BString.h"
#include "BstrFormat.h"
#include "VkRecording.h"
#include "gdi/CGdiObject.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Keeps a rectangle as a half-open range of document pixels in m_range and derives its view
// rectangle, m_rect, from that range at each paint outside a drag. A drag runs the other way:
// AdjustRect limits the tracker's rectangle in view pixels, OnChangedRect turns m_rect into the
// range, and the next idle paint derives m_rect again. Moves by key or script change the range
// alone, so code reading m_rect sees the position of the last paint. Once a spot exists, its range
// is written under CRoisChangeHold and NotifyChange follows, so that results are marked invalid.
const char* const CAnnRect::g_szRoiType = "AnnRect";

CAnnRect::CAnnRect(CLumwiseView* view, CPoint point, UINT style) : CAnnRoi(view, g_szRoiType, point, style)
{
    m_rect.right = m_rect.left + 10;
    m_rect.bottom = m_rect.top + 10;
    RectToRoi(m_range, m_rect);
    // At a high zoom both corners can fall in one data pixel, say begin 7 and end 7, which is
    // empty because the end is excluded. The end then becomes 8, and m_rect is recomputed so that
    // the tracker shows the grown pixel.
    bool grown = false;
    for (int a : {2, 3}) {
        if (m_range.m_begin[a] == m_range.m_end[a]) {
            ++m_range.m_end[a];
            grown = true;
        }
    }
    if (grown)
        RoiToRect(m_rect, m_range);
}

CAnnRect::~CAnnRect()
{
    // The base destructor does not leave the list. Doing it here means the manager drops the
    // pointer while the object is still a complete CAnnRect and its overrides still work.
    RemoveFromList();
}

void CAnnRect::DrawTrackerRect(LPCRECT rect, CWnd* clip, CDC* dc, CWnd* wnd)
{
    CAnnRoi::DrawTrackerRect(rect, clip, dc, wnd);
}

void CAnnRect::AdjustRect(int, LPRECT rect)
{
    CLumwiseDoc* doc = GetDoc();
    if (!rect || !doc)
        return;
    // The limits are the whole document converted to view pixels, so they follow zoom and scroll.
    // With an image from 0 to 200, a rectangle moved to 180..230 becomes 180..200.
    CIndexRange all;
    all.SetAll(doc->m_aSize);
    CRect image;
    RoiToRect(image, all);
    image.NormalizeRect();
    // An edge dragged beyond the image stops at it; a rectangle moved against the border is
    // squeezed, not shifted.
    rect->left = std::max(rect->left, image.left);
    rect->top = std::max(rect->top, image.top);
    rect->right = std::min(rect->right, image.right);
    rect->bottom = std::min(rect->bottom, image.bottom);
}

// m_rect already holds the new position, so the old one is not needed. A normalized copy is
// converted, because an inverted drag would otherwise give a begin beyond its end; m_rect itself
// stays as the tracker left it. The hold lasts until the return, so NotifyChange runs inside it.
void CAnnRect::OnChangedRect(const CRect&)
{
    CRect r = m_rect;
    r.NormalizeRect();
    // The worker reads the range: it changes under the spot lock.
    CRoisChangeHold hold(GetDoc());
    RectToRoi(m_range, r);
    NotifyChange(true);
}

void CAnnRect::OnDraw(CDC* dc)
{
    if (!dc || !CheckViewConfig(m_pView))
        return;
    // From here on the path must reach DrawBox, which restores the DC state saved here and with it
    // the clip region.
    const int saved = BeginDraw(dc);
    CRect pane(0, 0, 0, 0);
    int info[32] = {};
    if (m_pView->m_pPort && SUCCEEDED(m_pView->m_pPort->GetViewPaneInfo(0, info, nullptr))) {
        pane.SetRect(info[0], info[1], info[2], info[3]);
        dc->IntersectClipRect(&pane);
    } else {
        m_pView->GetClientRect(&pane);
    }
    CRect r;
    if (IsTracking()) {
        // A drag in progress shows where the drag stands.
        r = m_rect;
        r.NormalizeRect();
    } else {
        RoiToRect(r, m_range);
        r.NormalizeRect();
        // Written back so that hit tests, handles and SpotInRect work on the rectangle that is on
        // the screen, also after a move, a zoom or a scroll.
        m_rect = r;
    }
    DrawBox(dc, r, pane, saved);
}

BOOL CAnnRect::OnTrack(CWnd* wnd, POINT point, BOOL allowInvert, CWnd* clip)
{
    // A pending start spot marks this drag as the creation of the spot. It is emptied before
    // tracking so that the next drag counts as a move or a resize.
    const bool creating = !CLumwiseView::m_strVBAStartSpot.IsEmpty();
    CLumwiseView::m_strVBAStartSpot.Empty();
    const CIndexRange old = m_range;
    const BOOL changed = CAnnRoi::OnTrack(wnd, point, allowInvert, clip);
    if (lw::IsRecording()) {
        const int w = m_range.m_end[2] - m_range.m_begin[2], h = m_range.m_end[3] - m_range.m_begin[3];
        // Centres use integer division. Stretching x from 10..20 to 10..24 shifts the centre from
        // 15 to 17, so both Move 2 and Resize 14 are recorded; stretching it to 10..21 leaves the
        // centre at 15 and records Resize 11 alone. NewSpot gets the centre counted from 1, hence
        // cx + 1.
        const int cx = (m_range.m_begin[2] + m_range.m_end[2]) / 2,
                  cy = (m_range.m_begin[3] + m_range.m_end[3]) / 2;
        const int ow = old.m_end[2] - old.m_begin[2], oh = old.m_end[3] - old.m_begin[3];
        const int ocx = (old.m_begin[2] + old.m_end[2]) / 2, ocy = (old.m_begin[3] + old.m_end[3]) / 2;
        if (creating) {
            lw::RecordStatement(CBString(
                u"DataDocuments.ActiveView.NewSpot(vkRectangle,%d,%d).Resize %d,%d\r", cx + 1, cy + 1, w, h));
        } else {
            if (cx != ocx || cy != ocy)
                lw::RecordStatement(BstrFormatW(
                    u"DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Move %d,%d\r", cx - ocx, cy - ocy));
            if (w != ow || h != oh)
                lw::RecordStatement(
                    BstrFormatW(u"DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Resize %d,%d\r", w, h));
        }
    }
    return changed;
}

int CAnnRect::OnHitTest(POINT point) const
{
    if (!CheckViewConfig(m_pView))
        return -1;
    // The label hangs at the bottom-right corner and may cover a handle there. Testing it before
    // the handles makes a press on it move the spot instead of resizing it.
    if (m_rectLabel.PtInRect(point))
        return hitMiddle;
    return CAnnRoi::OnHitTest(point);
}

BOOL CAnnRect::SetCursor(CWnd* wnd, UINT hitTest) const
{
    if (!m_pView || !wnd || !wnd->m_hWnd)
        return FALSE;
    if (m_pView->m_multiSelect.GetSelectedSpotsCount() < 2)
        return CAnnRoi::SetCursor(wnd, hitTest);
    // Several spots selected: a press anywhere on the spot drags the group, its handles too.
    if (!CheckViewConfig(m_pView) || hitTest != HTCLIENT)
        return FALSE;
    CPoint point;
    ::GetCursorPos(&point);
    ::ScreenToClient(wnd->m_hWnd, &point);
    // OnHitTest covers handles, label and inside; OnSelTest adds the narrow band along the border,
    // part of which lies outside the rectangle.
    if (OnHitTest(point) < 0 && OnSelTest(point) < 0)
        return FALSE;
    return SetHitCursor(hitMiddle);
}

// delta is in document pixels along the view's horizontal and vertical axes. m_rect is left alone:
// MoveRange invalidates the view and the next paint moves it.
void CAnnRect::Move(CSize delta, bool record)
{
    if (record)
        lw::RecordStatement(BstrFormatW(u"DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Move %d,%d\r",
                                        delta.cx, delta.cy));
    if (!m_pView)
        return;
    MoveRange(m_range, delta);
    NotifyChange(true);
}

namespace
{
// Computed from the range at each call, because m_rect is out of date between a move and the next
// paint. The result is not normalized, and it is empty when the view has no port.
CRect BoxOf(const CAnnRect& spot)
{
    CRect r;
    spot.RoiToRect(r, spot.m_range);
    return r;
}
} // namespace

HRESULT CAnnRect::get_Left(long* value)
{
    return BoxEdge(BoxOf(*this), false, value);
}
HRESULT CAnnRect::put_Left(long value)
{
    return MoveToEdge(BoxOf(*this), false, value);
}
HRESULT CAnnRect::get_Top(long* value)
{
    return BoxEdge(BoxOf(*this), true, value);
}
HRESULT CAnnRect::put_Top(long value)
{
    return MoveToEdge(BoxOf(*this), true, value);
}
// From the data range too: the tracker's rectangle follows a resize only with the next paint.
HRESULT CAnnRect::get_Width(long* value)
{
    if (!value)
        return E_POINTER;
    CRect r = BoxOf(*this);
    r.NormalizeRect();
    *value = r.Width();
    return S_OK;
}
HRESULT CAnnRect::get_Height(long* value)
{
    if (!value)
        return E_POINTER;
    CRect r = BoxOf(*this);
    r.NormalizeRect();
    *value = r.Height();
    return S_OK;
}

BOOL CAnnRect::AnnotationTypeAndPositionSameAs(CAnnotation* other)
{
    // The cast yields null for a null pointer as well as for another kind of annotation, so both
    // compare as different. Axes the view does not show are ignored.
    const auto* rect = dynamic_cast<const CAnnRect*>(other);
    return rect && SameOnShownAxes(m_range, rect->m_range) ? TRUE : FALSE;
}

CRoiIterator* CAnnRect::GetIterator(const CIndexRange& range)
{
    // A new object at each call; no pointer to it is kept here, so the caller takes it over.
    return new CRoiRectIt(this, range);
}

// Mode 0 fills the box with whatever brush the caller has selected, without an outline. The other
// modes stroke the outline in the border width, white for bleach 1 and black otherwise.
void CAnnRect::DrawMaskPath(CDC* dc, const POINT* corners)
{
    if (!dc)
        return;
    if (m_nBleachMode == 0) {
        CGdiObject* oldPen = dc->SelectStockObject(NULL_PEN);
        dc->Polygon(corners, 4);
        if (oldPen)
            dc->SelectObject(oldPen);
        return;
    }
    CPen pen(PS_SOLID, m_nBorderWidth, m_bBleach == 1 ? RGB(255, 255, 255) : RGB(0, 0, 0));
    CPen* old = dc->SelectObject(&pen);
    // Polyline does not close a figure, so the first corner is repeated at the end.
    const POINT closed[5] = {corners[0], corners[1], corners[2], corners[3], corners[0]};
    dc->Polyline(closed, 5);
    // The old pen goes back before pen is destroyed, since GDI does not delete an object that is
    // still selected.
    dc->SelectObject(old);
}

void CAnnRect::DrawMask(CDC* dc)
{
    const int x0 = m_range.m_begin[2], y0 = m_range.m_begin[3];
    // The end is excluded, so the last pixel is one less: a range of 10..20 gives corners at 10
    // and 19. DrawMask2 keeps the boundary itself, 10 and 20.
    const int x1 = m_range.m_end[2] - 1, y1 = m_range.m_end[3] - 1;
    const POINT corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    DrawMaskPath(dc, corners);
}

void CAnnRect::DrawMask2(CDC* dc)
{
    const int x0 = m_range.m_begin[2], y0 = m_range.m_begin[3];
    const int x1 = m_range.m_end[2], y1 = m_range.m_end[3];
    const POINT corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    DrawMaskPath(dc, corners);
}

// True when the whole spot lies inside rect, touching edges included. It compares m_rect, hence
// the position of the last paint, and expects both rectangles to be normalized.
BOOL CAnnRect::SpotInRect(CRect rect) const
{
    return m_rect.left >= rect.left && m_rect.top >= rect.top && m_rect.right <= rect.right &&
           m_rect.bottom <= rect.bottom;
}

void CAnnRect::OnMultiTrackMouseMove(CDC* dc, CPoint point)
{
    CGdiObject* oldBrush = dc ? dc->SelectStockObject(NULL_BRUSH) : nullptr;
    // Draws a shifted copy of the outline as feedback; neither m_rect nor the range changes here.
    MultiTrackFeedback(dc, point, [&](CSize offset) { OutlineAt(dc, m_rect, offset); });
    if (oldBrush)
        dc->SelectObject(oldBrush);
}

void CAnnRoi::OutlineAt(CDC* dc, const CRect& rect, CSize offset)
{
    CRect r = rect;
    r.OffsetRect(offset);
    const POINT p[5] = {
        {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.left, r.top}};
    dc->Polyline(p, 5);
}

CString CAnnRect::GetInfo()
{
    CString line;
    // The colour is written as a signed number: 0xFFFFFFFF becomes -1, and SetInfo's cast turns
    // that back into the same value. The name must hold no tab, which SetName ensures by replacing
    // tabs with blanks.
    line.Format("%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%s\t%d", g_szRoiType, m_range.m_begin[2], m_range.m_end[2],
                m_range.m_begin[3], m_range.m_end[3], m_bBleach, m_nBleachMode, m_nBorderWidth,
                static_cast<const char*>(m_strName), static_cast<int>(m_crColor));
    return line;
}

void CAnnRect::SetInfo(const char* text)
{
    // Defaults come first, so a short line does not keep the old values: "10 20 5 15" sets x to
    // 10..20 and y to 5..15 with bleach 1, mode 0 and width 1. A missing position, in contrast,
    // keeps its present value, because range starts as a copy of m_range.
    m_bBleach = 1;
    m_nBleachMode = 0;
    m_nBorderWidth = 1;
    const char* p = text ? text : "";
    // Each number after any white space; the first one missing ends the reading.
    auto number = [&p](int& value) {
        char* end = nullptr;
        const long read = std::strtol(p, &end, 10);
        if (end == p)
            return false;
        value = static_cast<int>(read);
        p = end;
        return true;
    };
    CIndexRange range = m_range;
    int* const fields[] = {&range.m_begin[2], &range.m_end[2], &range.m_begin[3], &range.m_end[3],
                           &m_bBleach,        &m_nBleachMode,  &m_nBorderWidth};
    bool complete = true;
    for (int* field : fields) {
        if (!number(*field)) {
            complete = false;
            break;
        }
    }
    if (complete && *p == '\t') {
        // The name runs to the next tab exactly as written, at most 255 characters.
        const char* name = p + 1;
        const char* tab = std::strchr(name, '\t');
        const size_t length = tab ? static_cast<size_t>(tab - name) : std::strlen(name);
        m_strName = CString(name, static_cast<int>(std::min<size_t>(length, 255)));
        // Advances by the full length, not the stored 255 characters, so the colour is still found
        // after a longer name.
        p = name + length;
        int colour = 0;
        if (*p == '\t') {
            ++p;
            if (number(colour))
                m_crColor = static_cast<COLORREF>(colour);
        }
    }
    {
        // The numbers were read into a copy, so the hold is short and the worker cannot meet a
        // half-read range.
        CRoisChangeHold hold(GetDoc());
        m_range = range;
    }
    if (m_pView)
        m_pView->InvalidateRect(nullptr, FALSE);
    NotifyChange(false);
}

CString CAnnRect::GetInfoUm()
{
    // No type name is written in front, so the text can go straight to SetInfoUm. At 0.25
    // micrometres per pixel, pixels 10..20 are written as 2.5 and 5.
    const double sx = UmPerPixel(2), sy = UmPerPixel(3);
    CString line;
    line.Format("%lf\t%lf\t%lf\t%lf\t%d\t%d\t%d\t%s\t%d", m_range.m_begin[2] * sx, m_range.m_end[2] * sx,
                m_range.m_begin[3] * sy, m_range.m_end[3] * sy, m_bBleach, m_nBleachMode, m_nBorderWidth,
                static_cast<const char*>(m_strName), static_cast<int>(m_crColor));
    return line;
}

void CAnnRect::SetInfoUm(const char* text)
{
    // The positions in micrometres become pixels; the pixel form reads the line from there, so
    // a missing field ends the reading as it does there.
    const char* p = text ? text : "";
    const int axes[4] = {2, 2, 3, 3};
    CString line;
    for (int axis : axes) {
        char* end = nullptr;
        const double um = std::strtod(p, &end);
        if (end == p)
            break;
        CString field;
        field.Format(line.IsEmpty() ? "%d" : "\t%d", UmToPixel(um, axis));
        line += field;
        p = end;
    }
    // The rest starts at the tab after the last number read, so bleach, mode, width, name and
    // colour pass through unchanged.
    line += p;
    SetInfo(line);
}

void CAnnRect::NewScanRaster(SScanRasterScaling* scaling)
{
    if (!scaling)
        return;
    {
        CRoisChangeHold hold(GetDoc());
        // Both ends are mapped, offset included, so the size scales too: with scale 0.5 and offset
        // 3, 10..20 becomes 8..13.
        m_range.m_begin[2] = scaling->X(m_range.m_begin[2]);
        m_range.m_end[2] = scaling->X(m_range.m_end[2]);
        m_range.m_begin[3] = scaling->Y(m_range.m_begin[3]);
        m_range.m_end[3] = scaling->Y(m_range.m_end[3]);
    }
    if (m_pView)
        m_pView->InvalidateRect(nullptr, FALSE);
    NotifyChange(false);
}
