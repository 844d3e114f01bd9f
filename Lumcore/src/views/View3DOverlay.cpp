// The 3-D orthogonal port's overlay (scales, splitter bars, position cross, background), its mouse
// (the cross drag and the splitter drag, both under the window layer's mouse capture) and printing.

#include "View3DPort.h"

#include "Axis.h"
#include "LumwiseView.h"
#include "View2DPort.h"
#include "VkSi.h"
#include "VkTime.h"

#include "gdi/uidraw.h"
#include "mfc/CPaintDC.h"
#include "mfc/CPrintInfo.h"

#include <algorithm>
#include <cmath>

namespace
{

bool Comparable(const CString& a, const CString& b)
{
    return CLumwiseDoc::UnitsComparable(a, b) != FALSE;
}

// The paint rectangle: a paint DC's, a memory DC's bitmap, else the device's.
CRect PaintArea(CDC* dc)
{
    if (auto* paint = dynamic_cast<CPaintDC*>(dc))
        return CRect(paint->m_ps.rcPaint);
    BITMAP bm{};
    if (CBitmap* b = dc->GetCurrentBitmap(); b && b->GetBitmap(&bm))
        return CRect(0, 0, bm.bmWidth, std::abs(bm.bmHeight));
    return CRect(0, 0, dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES));
}

// An area that misses the paint rectangle has an empty intersection and draws nothing. The area is
// a copy, so it can take the result.
void FillInside(CDC* dc, const CRect& paint, CRect area, COLORREF colour)
{
    if (area.IntersectRect(&area, &paint))
        dc->FillSolidRect(&area, colour);
}

// A pump step of the drags: input of the view from the queue, with the layer's event loop running
// while it waits. FALSE when the thread was told to quit (the quit is put back).
bool NextMessage(MSG& msg)
{
    // The quit message has already left the queue here. Without posting it again, with its exit
    // code, the outer message loop would not learn of it.
    if (!lw::GetMessageGui(&msg, nullptr, 0, 0)) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    return true;
}

} // namespace

// Right and bottom are exclusive: a rectangle from 10 to 20 lets through 10 to 19. The inner max
// keeps the upper bound from falling below the lower one for an empty rectangle, which std::clamp
// requires.
void ClipPointToRect(POINT& point, const RECT& rect)
{
    point.x = std::clamp<LONG>(point.x, rect.left, std::max<LONG>(rect.right - 1, rect.left));
    point.y = std::clamp<LONG>(point.y, rect.top, std::max<LONG>(rect.bottom - 1, rect.top));
}

void CView3DPort::DrawOverlay(CDC* dc)
{
    // DrawScalesAndCross takes its background from the DC, so the colours have to be set before
    // the call. Print sets white and black there instead.
    dc->SetBkColor(RGB(0, 0, 0));
    dc->SetTextColor(RGB(255, 255, 255));
    try {
        DrawScalesAndCross(dc, m_pane);
    } catch (CException* e) {
        // An MFC exception is caught by pointer, and the catcher has to delete it. A failed
        // overlay is left as far as it got.
        e->Delete();
    } catch (...) {
    }
}

// Fills the axis in one of three ways: sample numbers without units, a linear range, or a list of
// explicit positions. The axis may keep a pointer to values, so the caller's array has to live
// until the axis has been drawn.
void CView3DPort::SetupScale(CAxis& axis, int a, CArray<double, double>& values) const
{
    const CLumwiseDoc* doc = m_pDoc;
    const int n = std::max(doc->m_aSize[a], 1);
    axis.m_strName = doc->m_strLabel[a];
    if (!m_pView->m_nUseUnits) {
        // Sample numbers lie at the sample centres, so the range goes half a sample beyond them: 4
        // samples run from 0.5 to 4.5, and the first one is centred on 1.
        axis.m_dMin = 0.5;
        axis.m_dMax = n + 0.5;
        axis.m_strUnit = doc->m_pszDefaultUnit[a] ? doc->m_pszDefaultUnit[a] : "";
        return;
    }
    const double scale = doc->m_dScale[a], origin = doc->m_dOrigin[a];
    axis.m_strUnit = doc->m_strUnit[a];
    const VkFormatTime time = GetTimeFormatA(doc->m_strUnit[a]);
    // The labels count the unit that the title names; only the origin is a clock text.
    if (scale != 0.0) {
        // The scale is the length of the whole axis, not of one sample. An origin of 5 and a scale
        // of 20 give 5 to 25.
        axis.m_dMin = origin;
        axis.m_dMax = origin + scale;
        // For a time unit the origin moves into the title and the labels start at zero: origin
        // 3600 and scale 10 give labels from 0 to 10, with the formatted origin after the unit.
        if (time != vkTimeNone && origin != 0.0) {
            axis.m_strUnit += " + " + FormatTime(origin, time);
            axis.m_dMin -= origin;
            axis.m_dMax -= origin;
        }
        return;
    }
    // Irregular: the explicit positions label the sample centres.
    axis.m_dMin = axis.m_dMax = 0.0;
    axis.m_pTickLabels = const_cast<CStringArray*>(&doc->m_aPositionText[a]);
    const CArrayFloat& positions = doc->m_aPosition[a];
    const INT_PTR count = positions.GetSize();
    if (count > 0) {
        // The positions need not ascend, so the smallest is searched for and not taken from the
        // front.
        double least = positions[0];
        for (INT_PTR i = 0; i < count; ++i)
            least = std::min(least, double(positions[i]));
        // Only time units are shifted, and only when the smallest position is beyond 1 in size:
        // 100, 105 and 112 become 0, 5 and 12, with 100 formatted in the title.
        const double shift = time != vkTimeNone && std::fabs(least) > 1 ? least : 0.0;
        if (shift != 0.0)
            axis.m_strUnit += " + " + FormatTime(shift, time);
        values.SetSize(count);
        for (INT_PTR i = 0; i < count; ++i)
            values[i] = positions[i] - shift;
        axis.m_pTickValues = &values;
        // Labels per sample: 5 positions over 10 samples give 0.5. n is at least 1, so an empty
        // axis does not divide by zero.
        axis.m_dLabelScale = double(count) / n;
    } else {
        axis.m_dLabelScale = double(doc->m_aPositionText[a].GetSize()) / n;
    }
    axis.m_dLabelOffset = -0.5;
}

// Draws everything around the sections for the given panes, so that the screen and a printed page
// share it. The corner is where the scale strips begin, which on paper is the corner of the
// drawing area.
void CView3DPort::DrawScalesAndCross(CDC* dc, const RECT* panes, POINT corner)
{
    const CRect paint = PaintArea(dc);
    // Read before the first fill, because FillSolidRect may change the DC's background colour.
    const COLORREF back = dc->GetBkColor();
    const RECT &p0 = panes[0], &p1 = panes[1], &p2 = panes[2];
    CLumwiseView* v = m_pView;
    CLumwiseDoc* doc = m_pDoc;
    const int x = XAxis(), y = YAxis(), z = ZAxis(), w = WAxis();
    // 1. The horizontal scales: X above pane 0 (with the position of W), Z above pane 1.
    if (v->m_nHorAxis) {
        const CRect strip0(p0.left, corner.y, p0.right, p0.top), strip1(p1.left, corner.y, p1.right, p1.top);
        for (int k = 0; k < 2; ++k) {
            const CRect& strip = k == 0 ? strip0 : strip1;
            dc->FillSolidRect(&strip, back);
            CAxis axis(2);
            CArray<double, double> values;
            SetupScale(axis, k == 0 ? x : z, values);
            // The W axis has no pane, so its position goes into the title of the X scale. It is
            // left out when W is not a dimension of the document or is one of the shown axes.
            if (k == 0 && w < doc->m_nDims && w != x && w != y && w != z) {
                const int c = v->m_current[w];
                CString text;
                // Without units the text is the sample number counted from 1. A linear axis gives
                // scale * c / size + origin: scale 20, size 10, origin 5 and c 4 give 13.
                // Otherwise the listed position is used, or the sample number when the list is too
                // short.
                if (!v->m_nUseUnits)
                    text.Format("%d", c + 1);
                else if (doc->m_dScale[w] != 0.0)
                    text = CFSi(doc->m_dScale[w] * c / std::max(doc->m_aSize[w], 1) + doc->m_dOrigin[w],
                                doc->m_dScale[w], doc->m_strUnit[w], ' ', 2);
                else if (c >= 0 && c < doc->m_aPosition[w].GetSize())
                    text = CFSi(doc->m_aPosition[w][c], doc->m_aPosition[w][c], doc->m_strUnit[w], ' ', 2);
                else
                    text.Format("%d", c + 1);
                CString note;
                note.Format(", %s = %s", static_cast<const char*>(doc->m_strLabel[w]),
                            static_cast<const char*>(text));
                axis.m_strName += note;
            }
            axis.Draw(dc, strip, 1.0);
        }
        // The corner where the two kinds of strip meet belongs to neither of them, so it is filled
        // on its own.
        if (v->m_nVerAxis)
            dc->FillSolidRect(CRect(corner.x, corner.y, p0.left, p0.top), back);
    }
    // 2. The vertical scales: Y left of pane 0, Z left of pane 2.
    if (v->m_nVerAxis) {
        const CRect strip0(corner.x, p0.top, p0.left, p0.bottom),
            strip2(corner.x, p2.top, p2.left, p2.bottom);
        for (int k = 0; k < 2; ++k) {
            const CRect& strip = k == 0 ? strip0 : strip2;
            dc->FillSolidRect(&strip, back);
            CAxis axis(1);
            CArray<double, double> values;
            SetupScale(axis, k == 0 ? y : z, values);
            axis.Draw(dc, strip, 1.0);
        }
    }
    // 5. The splitter bars, in the system's 3-D colours (not on paper).
    if (!dc->IsPrinting()) {
        // Each bar is six pixels thick, B to B + 5 and R to R + 5: two light lines, two pixels of
        // face and two dark lines. The divider formulas count on the same six pixels.
        const int B = p0.bottom, R = p0.right;
        // Draws a line in two pieces and leaves out firstEnd to secondStart - 1, where the other
        // bar crosses, so that the edges do not cut through the crossing.
        auto row = [&](int at, int colour, int firstEnd, int secondStart) {
            const COLORREF c = ::GetSysColor(colour);
            dc->FillSolidRect(0, at, firstEnd, 1, c);
            dc->FillSolidRect(secondStart, at, 6000, 1, c);
        };
        auto column = [&](int at, int colour, int firstEnd, int secondStart) {
            const COLORREF c = ::GetSysColor(colour);
            dc->FillSolidRect(at, 0, 1, firstEnd, c);
            dc->FillSolidRect(at, secondStart, 1, 6000, c);
        };
        row(B, COLOR_BTNHIGHLIGHT, R, R + 5);
        row(B + 1, COLOR_3DLIGHT, R + 1, R + 4);
        column(R, COLOR_BTNHIGHLIGHT, B, B + 5);
        column(R + 1, COLOR_3DLIGHT, B + 1, B + 4);
        // The face strips run through without a break; they fit the gaps that the edge lines leave
        // at the crossing.
        const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
        dc->FillSolidRect(0, B + 2, 6000, 2, face);
        dc->FillSolidRect(R + 2, 0, 2, 6000, face);
        row(B + 4, COLOR_BTNSHADOW, R + 1, R + 4);
        row(B + 5, COLOR_3DDKSHADOW, R, R + 5);
        column(R + 4, COLOR_BTNSHADOW, B + 1, B + 4);
        column(R + 5, COLOR_3DDKSHADOW, B, B + 5);
    }
    // 6. The cross at the centre of the current sample in each pane.
    CIndex c = v->m_current, c1 = c;
    c1[x] += 1;
    c1[y] += 1;
    POINT a{}, b{};
    MapIndex(a, panes, c, 0.5);
    MapIndex(b, panes, c1, 0.5);
    const int cx = lw::TruncToPixel((a.x + b.x) * 0.5 + 0.5), cy = lw::TruncToPixel((a.y + b.y) * 0.5 + 0.5);
    CIndex d = c, d1 = c;
    // With X and Y set to -1 the mapped point carries the Z position instead: its x is used in
    // pane 1 and its y in pane 2.
    d[x] = d[y] = -1;
    d1[x] = d1[y] = -1;
    d1[z] += 1;
    MapIndex(a, panes, d, 0.5);
    MapIndex(b, panes, d1, 0.5);
    const int zx = lw::TruncToPixel((a.x + b.x) * 0.5 + 0.5), zy = lw::TruncToPixel((a.y + b.y) * 0.5 + 0.5);
    const COLORREF red = RGB(255, 0, 0);
    // While the cross is dragged, or when the cursor is switched on, full lines are drawn.
    // Otherwise small marks beside the panes show the position and leave the image uncovered.
    if (m_bTracking || v->m_nShowCursor) {
        CPen pen;
        pen.CreatePen(PS_SOLID, 1, red);
        CPen* old = dc->SelectObject(&pen);
        auto line = [&](int x0, int y0, int x1, int y1) {
            dc->MoveTo(x0, y0);
            dc->LineTo(x1, y1);
        };
        // The lines reach three pixels into the bar from either side. LineTo leaves out its end
        // point, so with a six-pixel bar the two pieces meet without overlapping.
        line(cx, p0.top, cx, p0.bottom + 3);
        line(p0.left, cy, p0.right + 3, cy);
        line(cx, p2.top - 3, cx, p2.bottom);
        line(p2.left, zy, p2.right, zy);
        line(zx, p1.top, zx, p1.bottom);
        line(p1.left - 3, cy, p1.right, cy);
        // The old pen has to go back before pen leaves its scope, because GDI does not delete a
        // pen that is still selected.
        dc->SelectObject(old);
    } else {
        dc->FillSolidRect(cx - 1, p0.bottom + 1, 3, 4, red);
        dc->FillSolidRect(p0.right + 1, cy - 1, 4, 3, red);
        dc->FillSolidRect(p2.right + 1, zy - 1, 4, 3, red);
        dc->FillSolidRect(zx - 1, p1.bottom + 1, 3, 4, red);
    }
    // The splitter drag's rectangle.
    if (m_drag.right > m_drag.left) {
        CRect r(m_drag);
        const COLORREF grey = RGB(128, 128, 128);
        dc->FillSolidRect(r.right - 4, std::max<LONG>(r.top, 0), 4, r.Height(), grey);
        dc->FillSolidRect(std::max<LONG>(r.left, 0), r.bottom - 4, r.Width(), 4, grey);
    }
    // 7. The background beyond the panes.
    FillInside(dc, paint, CRect(p2.right + 6, p1.bottom + 6, paint.right, paint.bottom), back);
    FillInside(dc, paint, CRect(p1.right, paint.top, paint.right, p1.bottom + 6), back);
    FillInside(dc, paint, CRect(paint.left, p2.bottom, p2.right + 6, paint.bottom), back);
}

// --- Mouse ---

int CView3DPort::HitTestDivider(int x, int y) const
{
    // Returns 7 for the bar between panes 0 and 1, 6 for the one between panes 0 and 2, 8 for
    // their crossing and -1 for no movable bar. The same code selects the cursor and tells
    // TrackDivider what to move.
    const CLumwiseDoc* doc = m_pDoc;
    const int ax = XAxis(), ay = YAxis(), az = ZAxis();
    bool width = false, height = false;
    if (m_pView->m_nIgnoreAspect == 1 || doc->m_dScale[ax] == 0 || doc->m_dScale[ay] == 0 ||
        doc->m_dScale[az] == 0) {
        width = height = true;
    } else {
        // Comparable units fix the proportion of Z to the other axis, so a bar can be moved only
        // where the units cannot be compared.
        width = !Comparable(doc->m_strUnit[az], doc->m_strUnit[ax]);
        height = !Comparable(doc->m_strUnit[az], doc->m_strUnit[ay]);
    }
    const bool inColumn = m_pane[0].right <= x && x <= m_pane[1].left;
    const bool inRow = m_pane[0].bottom <= y && y <= m_pane[2].top;
    // At the crossing a single free direction still gives a drag, along that direction only.
    if (inColumn && inRow) {
        if (width && height)
            return 8;
        if (width)
            return 7;
        if (height)
            return 6;
        return -1;
    }
    if (inColumn && width)
        return 7;
    if (inRow && height)
        return 6;
    return -1;
}

BOOL CView3DPort::OnSetCursor(CWnd*, UINT hitTest, UINT)
{
    if (hitTest != HTCLIENT || !m_pView->m_hWnd)
        return FALSE;
    POINT p{};
    ::GetCursorPos(&p);
    ::ScreenToClient(m_pView->m_hWnd, &p);
    const int code = HitTestDivider(p.x, p.y);
    // The code is an index into the cursor table, so -1 has to be ruled out before the lookup.
    if (code < 0 || !g_ahViewCursors[code])
        return FALSE;
    ::SetCursor(g_ahViewCursors[code]);
    return TRUE;
}

void CView3DPort::OnLButton(UINT flags, POINT point)
{
    // A call without the left button ends the press: it allows the next drag after a cancelled one
    // and redraws the view without the tracking lines.
    if (!(flags & MK_LBUTTON)) {
        m_bDragCancelled = 0;
        if (m_bTracking) {
            m_bTracking = 0;
            m_pView->Invalidate(FALSE);
        }
        return;
    }
    // A drag ended by Escape or the right button stays ended while the left button is held.
    if (m_bDragCancelled)
        return;
    const int code = HitTestDivider(point.x, point.y);
    if (code < 0)
        TrackCross(point);
    else
        TrackDivider(code, point.x, point.y);
}

// Sets the shown axes from a mouse point. Calls with moving set, made during a drag, stop there;
// the press and the release also put the mouse on the centre of the sample when a position
// changed.
void CView3DPort::MovePosition(POINT& point, BOOL moving)
{
    const int pane = HitTestPane(point);
    CIndex index;
    PointToIndex(index, point, moving ? 0.5 : 0.0);
    const int axes[3] = {XAxis(), YAxis(), ZAxis()};
    bool changed[3] = {};
    CLumwiseView* v = m_pView;
    for (int k = 0; k < 3; ++k) {
        const int a = axes[k];
        // -1 stands for an axis that the point gives no position for; it keeps its index.
        if (index[a] != -1 && index[a] != v->m_current[a]) {
            const int before = v->m_current[a];
            SetPosition(a, index[a], TRUE, -1);
            // Compared again after the call, because SetPosition may leave the index as it was.
            changed[k] = v->m_current[a] != before;
        }
    }
    // The mouse is not placed during a drag: that would pull it away from the hand and cause
    // further mouse moves.
    if (moving || !(changed[0] || changed[1] || changed[2]))
        return;
    if (v->m_hWnd) {
        // The mouse goes to the centre of the chosen sample.
        POINT cursor{};
        ::GetCursorPos(&cursor);
        ::ScreenToClient(v->m_hWnd, &cursor);
        CIndex now = v->m_current, next = now;
        // Pane 1 shows Z across and Y down, so X is taken out; pane 2 shows X across and Z down,
        // so Y is. The mapped point then lies in the pane that was clicked.
        if (pane == 1)
            now[axes[0]] = next[axes[0]] = -1;
        if (pane == 2)
            now[axes[1]] = next[axes[1]] = -1;
        for (int a : axes)
            if (next[a] != -1)
                next[a] += 1;
        POINT a{}, b{};
        IndexToPoint(a, now, 0.5);
        IndexToPoint(b, next, 0.5);
        // Only a coordinate whose axis changed is replaced; the other stays where the user has the
        // mouse.
        if (changed[0] || (changed[2] && pane == 1))
            cursor.x = lw::TruncToPixel((a.x + b.x) * 0.5 + 0.5);
        if (changed[1] || (changed[2] && pane == 2))
            cursor.y = lw::TruncToPixel((a.y + b.y) * 0.5 + 0.5);
        ::ClientToScreen(v->m_hWnd, &cursor);
        ::SetCursorPos(cursor.x, cursor.y);
    }
    if (!m_bTracking) {
        m_bTracking = 1;
        v->Invalidate(FALSE);
    }
}

// Runs its own message loop until the button is released, the drag is cancelled or the capture is
// lost. The points are clipped to the pane of the press, so a drag cannot wander into another
// pane.
void CView3DPort::TrackCross(POINT& point)
{
    const int pane = HitTestPane(point);
    if (pane < 0)
        return;
    const RECT area = m_pane[pane];
    // Done before the capture is asked for, so that a plain click counts even when no drag can
    // start.
    MovePosition(point, FALSE);
    const HWND hwnd = m_pView->m_hWnd;
    // The view's own capture (the view takes it on every press) does not stop the drag.
    const HWND holder = ::GetCapture();
    if (!hwnd || (holder && holder != hwnd))
        return;
    ::SetCapture(hwnd);
    MSG msg{};
    // Another window may take the capture at any time, for instance when a dialog opens; the loop
    // then ends without a release.
    while (::GetCapture() == hwnd) {
        if (!NextMessage(msg))
            break;
        if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || msg.message == WM_RBUTTONDOWN) {
            m_bDragCancelled = 1;
            break;
        }
        // Other keys are swallowed, so that no keyboard command runs in the middle of the drag.
        if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR)
            continue;
        if (msg.hwnd == hwnd && (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP)) {
            // With the capture held the mouse can be left of or above the view. These macros keep
            // the sign, so such coordinates stay negative and are clipped correctly.
            POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            ClipPointToRect(p, area);
            MovePosition(p, msg.message == WM_MOUSEMOVE);
            if (msg.message == WM_LBUTTONUP)
                break;
            continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    // Released only while the view still holds it, so that a capture taken over by another window
    // is kept.
    if (::GetCapture() == hwnd)
        ::ReleaseCapture();
}

// Drags a grey outline of pane 0 and leaves the panes alone until the release, when the outline is
// turned into axis zoom factors. Returns TRUE only if those were set.
BOOL CView3DPort::TrackDivider(int code, int px, int py)
{
    const HWND hwnd = m_pView->m_hWnd;
    const HWND holder = ::GetCapture();
    if (!hwnd || (holder && holder != hwnd))
        return FALSE;
    CLumwiseDoc* doc = m_pDoc;
    CLumwiseView* v = m_pView;
    const int ax = XAxis(), ay = YAxis(), az = ZAxis();
    const double nx = std::max(doc->m_aSize[ax], 1), ny = std::max(doc->m_aSize[ay], 1),
                 nz = std::max(doc->m_aSize[az], 1);
    const bool calibrated =
        v->m_nIgnoreAspect != 1 && doc->m_dScale[ax] != 0 && doc->m_dScale[ay] != 0 && doc->m_dScale[az] != 0;
    const CString &ux = doc->m_strUnit[ax], &uy = doc->m_strUnit[ay], &uz = doc->m_strUnit[az];
    const bool xy = calibrated && Comparable(ux, uy), zy = calibrated && Comparable(uz, uy),
               zx = calibrated && Comparable(uz, ux);
    // Copies from the start of the drag, so that the limits and the final formulas all measure
    // against the same panes.
    const RECT p0 = m_pane[0], p1 = m_pane[1], p2 = m_pane[2];
    const CRect start(-4, -4, p0.right, p0.bottom);
    CRect work = start;
    // The distance from the mouse to the pane's edge is kept, so the bar does not jump: an edge at
    // 200 pressed at 203 gives -3, and the mouse at 210 asks for 207.
    const int dx = p0.right - px, dy = p0.bottom - py;
    const double q = double(p0.right - p0.left) / std::max<LONG>(p0.bottom - p0.top, 1);
    ::SetCapture(hwnd);
    v->UpdateWindow();
    // UpdateWindow paints at once; otherwise a stream of mouse moves would hold back the paint
    // message and the outline would lag.
    auto show = [&]() {
        m_drag = work;
        v->Invalidate(FALSE);
        v->UpdateWindow();
    };
    show();
    auto follow = [&](int mx, int my) {
        const int wantRight = mx + dx, wantBottom = my + dy;
        int r = work.right, b = work.bottom;
        // Leaves at least 10 pixels for either pane, 16 being those 10 and the bar's 6. With
        // p0.left 40 and p1.right 300 the edge stays between 50 and 284. The inner max keeps the
        // bounds in order in a very small window.
        if (code == 7 || code == 8)
            r = std::clamp<int>(wantRight, p0.left + 10, std::max<int>(p1.right - 16, p0.left + 10));
        if (code == 6 || code == 8)
            b = std::clamp<int>(wantBottom, p0.top + 10, std::max<int>(p2.bottom - 16, p0.top + 10));
        if (xy) {
            // Pane 0 keeps its shape.
            const double width = std::min(double(wantRight - p0.left), q * (wantBottom - p0.top));
            // The smaller request wins: with q 2, a width of 100 and a height of 40 give 80 by 40.
            r = p0.left + lw::TruncToPixel(width + 0.5);
            b = p0.top + lw::TruncToPixel(width / q + 0.5);
        } else if (!calibrated) {
            // The two Z extents stay equal.
            if (code == 7)
                b = p2.bottom + r - p1.right;
            else
                r = p1.right + b - p2.bottom;
        }
        work.right = r;
        work.bottom = b;
        show();
    };
    bool cancelled = false;
    MSG msg{};
    while (::GetCapture() == hwnd) {
        if (!NextMessage(msg))
            break;
        if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || msg.message == WM_RBUTTONDOWN) {
            cancelled = true;
            m_bDragCancelled = 1;
            break;
        }
        if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR)
            continue;
        if (msg.hwnd == hwnd && (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP)) {
            // The release is followed too, so that the last mouse position counts.
            follow(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
            if (msg.message == WM_LBUTTONUP)
                break;
            continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    if (::GetCapture() == hwnd)
        ::ReleaseCapture();
    // Emptied before the redraw, or the overlay would paint the outline once more.
    m_drag = RECT{};
    v->Invalidate(FALSE);
    // An outline back at its start leaves the zoom factors untouched, so no rounding creeps in.
    if (cancelled || work == start)
        return FALSE;
    const int r = work.right, b = work.bottom;
    double* aspect = v->m_dAxisZoom;
    const double sx = doc->m_dScale[ax], sz = doc->m_dScale[az];
    // X over Z: the drawn size of an X sample in Z samples'.
    const double xOverZ = std::fabs(nz * sx / (nx * sz));
    // Height per Z sample in pane 2 over height per Y sample in pane 0. With p2.bottom 226, b 120
    // and p0.top 20 both are 100 pixels high; 50 Y and 25 Z samples then give 2.
    auto depth = [&]() { aspect[az] = double(p2.bottom - b - 6) / std::max(b - p0.top, 1) * ny / nz; };
    // The same for the widths of panes 0 and 1. The result is multiplied by the Z factor, so depth
    // has to run first where both change.
    auto across = [&]() {
        aspect[ax] = double(r - p0.left) / std::max<LONG>(p1.right - r - 6, 1) * nz * aspect[az] / nx;
    };
    // Comparable units leave fewer factors free. Where X and Z compare, X follows from Z; where
    // only Z and Y do, Z keeps its factor and X alone is set; with no tie both are measured.
    if (xy || zx) {
        depth();
        if (zx)
            aspect[ax] = std::fabs(aspect[az] * xOverZ);
    } else if (zy) {
        across();
    } else {
        depth();
        across();
    }
    // Comes after the factors are stored, so that the zoom is worked out from the new values.
    SetZoom(-1, 1);
    v->OnLabelsChanged();
    return TRUE;
}

// --- Printing ---

void CView3DPort::Print(CDC* dc, CPrintInfo* info)
{
    if (!dc)
        return;
    try {
        dc->SetBkColor(RGB(255, 255, 255));
        dc->SetTextColor(RGB(0, 0, 0));
        CLumwiseView* v = m_pView;
        CRect client;
        v->GetClientRect(&client);
        // The ratio and the factors below divide by these sizes.
        if (client.Width() <= 0 || client.Height() <= 0)
            return;
        const double ratio = double(client.Height()) / client.Width();
        const int t = dc->GetTextExtent("Hoi").cy;
        const CRect draw = info ? CRect(info->m_rectDraw) : client;
        // Six text lines and 20 units are kept free below the picture for the header.
        const int available = std::max(int(draw.Height()) - 6 * t - 20, 0);
        const int d = draw.Width();
        int pw, ph;
        // Fits the window's shape into the space: a 400 by 300 window has ratio 0.75, and 2000 by
        // 1200 has 0.6, so the height limits and the picture becomes 1600 by 1200.
        if (double(available) / std::max(d, 1) > ratio) {
            pw = d;
            ph = lw::TruncToPixel(d * ratio);
        } else {
            ph = available;
            pw = lw::TruncToPixel(available / ratio);
        }
        const double fx = double(pw) / client.Width(), fy = double(ph) / client.Height();
        RECT panes[3];
        for (int i = 0; i < 3; ++i) {
            // Each edge is scaled and rounded by itself, not as a position and a size, so that
            // equal edges of two panes stay equal on paper.
            panes[i].left = draw.left + lw::TruncToPixel(m_pane[i].left * fx + 0.5);
            panes[i].right = draw.left + lw::TruncToPixel(m_pane[i].right * fx + 0.5);
            panes[i].top = draw.top + lw::TruncToPixel(m_pane[i].top * fy + 0.5);
            panes[i].bottom = draw.top + lw::TruncToPixel(m_pane[i].bottom * fy + 0.5);
        }
        // State 1 prints this document alone, state 2 the related one alone, and other states
        // blend both. Without a related port this document is printed in each case.
        CView3DPort* related = v->m_nAlphaState != 1 ? GetRelated3DPort() : nullptr;
        if (related && v->m_nAlphaState == 2) {
            related->DrawSections(dc, panes, FALSE);
        } else if (related) {
            // Both documents' sections at the sections' own scale, laid out like the panes,
            // blended and stretched into the printed panes.
            const int sx = Samples(XAxis()), sy = Samples(YAxis()), sz = Samples(ZAxis());
            const RECT sections[3] = {{0, 0, sx, sy}, {sx, 0, sx + sz, sy}, {0, sy, sx, sy + sz}};
            v->PrintMerged(
                dc, sx + sz, sy + sz,
                [&](CDC* picture, bool second) {
                    (second ? related : this)->DrawSections(picture, sections, FALSE);
                },
                sections, panes, 3);
        } else {
            DrawSections(dc, panes, FALSE);
        }
        // Drawn after the sections, so that the cross lies on top of them.
        DrawScalesAndCross(dc, panes, POINT{draw.left, draw.top});
        if (info) {
            POINT at{panes[2].left, panes[2].bottom + 20};
            PrintHeader(dc, info, &at);
        }
        // Keeps the left, top, right and bottom of the printed picture in page units; the client
        // size times the factors gives back pw and ph.
        v->m_printRect[0] = draw.left;
        v->m_printRect[1] = draw.top;
        v->m_printRect[2] = draw.left + lw::TruncToPixel(client.Width() * fx + 0.5);
        v->m_printRect[3] = draw.top + lw::TruncToPixel(client.Height() * fy + 0.5);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
}
