// The 2-D port's overlay (background beyond the picture, the red position cross), printing, the
// position that follows the mouse and the scroll requests.

#include "View2DPort.h"

#include "LumwiseView.h"

#include <algorithm>
#include <cmath>

#include "mfc/CPrintInfo.h"

namespace
{

// Draws the surround and the position cross of a 2-D picture, on screen and on paper, and turns
// mouse and scroll input into a new position. Both outputs meet in DrawScales: the screen passes
// the port's own rectangles, printing passes copies scaled to the page. A drag sets m_bTracking,
// which keeps the cross visible until the button is up. Mouse moves go through SetPosition, while
// scrolling writes m_current itself and then updates the layout.
int Trunc(double v)
{
    return static_cast<int>(v);
}

int Round(double v)
{
    return static_cast<int>(std::lround(v));
}

} // namespace

void CView2DPort::DrawOverlay(CDC* dc)
{
    // DrawScales reads its fill colour back from the DC, so this must come first.
    dc->SetBkColor(RGB(0, 0, 0));
    dc->SetTextColor(RGB(255, 255, 255));
    DrawScales(dc, m_client, m_picture, CPoint(m_nLeftStrip, m_nTopStrip), m_dZoom, nullptr);
}

void CView2DPort::DrawScales(CDC* dc, const RECT& client, const RECT& picture, POINT corner, double zoom,
                             const RECT* paintRect)
{
    CRect paint(0, 0, 4096, 4096);
    if (paintRect)
        paint = *paintRect;
    const COLORREF back = dc->GetBkColor();
    // The scale strips (HorAxis, VerAxis) are drawn by the axis drawing of the utility library, which
    // comes later; their strips are 0 until then, and the corner keeps the background.
    if (paint.left < corner.x)
        dc->FillSolidRect(paint.left, paint.top, corner.x - paint.left, paint.Height(), back);
    if (paint.top < corner.y)
        dc->FillSolidRect(corner.x, paint.top, paint.right - corner.x, corner.y - paint.top, back);
    // Beyond the picture: right of it and below it.
    if (paint.right > picture.right)
        dc->FillSolidRect(picture.right, paint.top, paint.right - picture.right + 1, paint.Height() + 1,
                          back);
    // Stops at the picture's right edge, as the fill above has covered the corner beyond it.
    if (paint.bottom > picture.bottom)
        dc->FillSolidRect(paint.left, picture.bottom, picture.right - paint.left,
                          paint.bottom - picture.bottom + 1, back);
    if (!(m_bTracking || m_pView->m_nShowCursor))
        return;
    const int x = XAxis(), y = YAxis();
    CIndex c = m_pView->m_current, c1 = c;
    c1[x] += 1;
    c1[y] += 1;
    const double f = m_dXFactor;
    // Maps an index to the leading edge of its block; just the horizontal direction carries
    // m_dXFactor. With factor 1, zoom 4 and picture.left 20, index 10 gives 60 and index 11 gives
    // 64, so the line runs at (60 + 64 + 1) / 2 = 62.
    auto toPoint = [&](const CIndex& index) {
        return CPoint(Trunc(index[x] * f * zoom + 0.5) + picture.left,
                      Trunc(index[y] * zoom + 0.5) + picture.top);
    };
    const CPoint a = toPoint(c), b = toPoint(c1);
    const CPoint centre((a.x + b.x + 1) / 2, (a.y + b.y + 1) / 2);
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* old = dc->SelectObject(&pen);
    // Bit n lets the line for axis n show; during a drag both lines show whatever the mask holds.
    const DWORD mask = m_pView->m_dwCursorAxes;
    const bool showX = m_bTracking || (mask & (1u << x));
    const bool showY = m_bTracking || (mask & (1u << y));
    if (centre.x >= client.left && centre.x < client.right && showX) {
        dc->MoveTo(centre.x, std::max(client.top, picture.top));
        dc->LineTo(centre.x, std::min(picture.bottom - 2, client.bottom));
    }
    if (centre.y >= client.top && centre.y < client.bottom && showY) {
        dc->MoveTo(std::max(client.left, picture.left), centre.y);
        dc->LineTo(std::min(picture.right - 2, client.right), centre.y);
    }
    dc->SelectObject(old);
}

void CView2DPort::Print(CDC* dc, CPrintInfo* info)
{
    // Without print info there is no page, and PrintPage then keeps the area's own size and leaves
    // out the header.
    const RECT* page = info ? &info->m_rectDraw : nullptr;
    const int textHeight = dc->GetTextExtent("Hoi").cy;
    PrintPage(dc, page, textHeight, info);
}

void CView2DPort::PrintPage(CDC* dc, const RECT* page, int textHeight, CPrintInfo* info)
{
    dc->SetBkColor(RGB(255, 255, 255));
    dc->SetTextColor(RGB(0, 0, 0));
    const double dx = std::max(dc->GetDeviceCaps(LOGPIXELSX), 1);
    // Ratio of vertical to horizontal dots per inch, which keeps the proportions where dots are
    // not square. The floor of 1 avoids a division by zero.
    const double d = std::max(dc->GetDeviceCaps(LOGPIXELSY), 1) / dx;
    CRect source, area;
    if (m_autoSize.bottom != 0) {
        source = m_autoSize;
        area.SetRect(0, 0, m_autoSize.right, m_autoSize.bottom);
    } else {
        source = m_client;
        m_pView->GetClientRect(&area);
    }
    // An empty area would make q and the scales below divide by zero.
    if (area.Width() <= 0 || area.Height() <= 0)
        return;
    const double q = double(area.Height()) / area.Width() * d;
    CRect printed;
    if (page) {
        const CRect p(*page);
        // Six text lines and 20 units are held back for the header below the picture.
        const int usable = std::max(p.Height() - 6 * textHeight - 20, 0);
        // The side that runs out first sets the size. An 800 x 600 area at equal resolutions has q
        // = 0.75: usable space of 4000 x 5000 gives 4000 x 3000, and 4000 x 1500 gives 2000 x
        // 1500.
        if (double(usable) / std::max(p.Width(), 1) > q)
            printed.SetRect(p.left, p.top, p.left + p.Width(), p.top + Trunc(p.Width() * q));
        else
            printed.SetRect(p.left, p.top, p.left + Trunc(usable / q), p.top + usable);
    } else {
        printed.SetRect(0, 0, area.Width(), area.Height());
    }
    const double sx = double(printed.Width()) / area.Width(), sy = double(printed.Height()) / area.Height();
    auto scale = [&](const RECT& r) {
        return CRect(Round(r.left * sx), Round(r.top * sy), Round(r.right * sx), Round(r.bottom * sy));
    };
    const CRect client = scale(m_client), picture = scale(m_picture);
    const CPoint corner(Round(m_nLeftStrip * sx), Round(m_nTopStrip * sy));
    const double zoom = sy * m_dZoom;
    CLumwiseView* v = m_pView;
    auto* related = dynamic_cast<CView2DPort*>(v->m_pRelatedPort);
    if (m_nDocIndex < 0 && related && v->m_nAlphaState != 1 && v->m_nAlphaState == 2)
        related->DrawPicture(dc, client, picture, corner, zoom, TRUE, &picture);
    else
        DrawPicture(dc, client, picture, corner, zoom, FALSE, &picture);
    // Comes after the picture so that the cross lies on top. With the picture as paint rectangle,
    // nothing right of or below it is filled.
    DrawScales(dc, client, picture, corner, zoom, &picture);
    if (page) {
        CPoint at(client.left, client.bottom + 20);
        PrintHeader(dc, info, &at);
    }
    const int left = page ? page->left : 0, top = page ? page->top : 0;
    v->m_printRect[0] = left;
    v->m_printRect[1] = top;
    v->m_printRect[2] = left + Round(area.Width() * sx);
    v->m_printRect[3] = top + Round(area.Height() * sy);
}

void CView2DPort::OnLButton(UINT flags, POINT point)
{
    if (!(flags & MK_LBUTTON)) {
        if (m_bTracking) {
            m_bTracking = 0;
            m_pView->Invalidate(FALSE);
        }
        return;
    }
    const int x = XAxis(), y = YAxis();
    CIndex index;
    PointToIndex(index, point, 0.0);
    const CIndex before = m_pView->m_current;
    // An unchanged index ends the call before tracking starts, and also stops a repeat when the
    // cursor move below leads to another mouse message on the same index.
    if (index[x] == before[x] && index[y] == before[y])
        return;
    SetPosition(x, index[x], TRUE, -1);
    SetPosition(y, index[y], TRUE, -1);
    if (m_dZoom > 1 && m_pView->m_hWnd) {
        CPoint cursor(point);
        const CIndex& now = m_pView->m_current;
        CIndex next = now;
        next[x] += 1;
        next[y] += 1;
        POINT a{}, b{};
        IndexToPoint(a, now, 0.0);
        IndexToPoint(b, next, 0.0);
        // Just an axis whose index changed snaps to the middle of its block; the other keeps the
        // mouse's own coordinate.
        if (now[x] != before[x])
            cursor.x = (a.x + b.x + 1) / 2;
        if (now[y] != before[y])
            cursor.y = (a.y + b.y + 1) / 2;
        m_pView->ClientToScreen(&cursor);
        ::SetCursorPos(cursor.x, cursor.y);
    }
    if (!m_bTracking) {
        m_bTracking = 1;
        m_pView->Invalidate(FALSE);
    }
}

namespace
{

// The scroll position after a scroll code: size is the axis size, the page a tenth of it.
int ScrollTo(UINT code, UINT position, int current, int size)
{
    int p = current;
    switch (code) {
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        p = static_cast<int>(position);
        break;
    case SB_LINEUP:
        p -= 1;
        break;
    case SB_LINEDOWN:
        p += 1;
        break;
    case SB_PAGEUP:
        p -= size / 10;
        break;
    case SB_PAGEDOWN:
        p += size / 10;
        break;
    case SB_TOP:
        p = 0;
        break;
    case SB_BOTTOM:
        p = size;
        break;
    default:
        // Free to mean "no scrolling", because handled codes are held at 0 or above.
        return -1;
    }
    return std::max(p, 0);
}

} // namespace

void CView2DPort::OnHScroll(UINT code, UINT position, CScrollBar* bar)
{
    // A scroll bar control passes its pointer; the window's own bars pass null.
    if (bar)
        return;
    const int size = m_pDoc->m_aSize[2];
    const int p = ScrollTo(code, position, m_nScrollX, size);
    if (p < 0)
        return;
    m_nScrollX = p;
    CRect client;
    m_pView->GetClientRect(&client);
    // Puts the position in the middle of the visible stretch: width 400 at zoom 2 shows 200
    // indices, so p = 100 gives 200, or 149 when size is 150.
    m_pView->m_current[2] = std::min(p + Trunc(client.Width() / m_dZoom) / 2, size - 1);
    UpdateLayout();
    m_pView->InvalidateRect(nullptr, FALSE);
}

void CView2DPort::OnVScroll(UINT code, UINT position, CScrollBar* bar)
{
    if (bar)
        return;
    const int size = m_pDoc->m_aSize[3];
    const int p = ScrollTo(code, position, m_nScrollY, size);
    if (p < 0)
        return;
    m_nScrollY = p;
    CRect client;
    m_pView->GetClientRect(&client);
    m_pView->m_current[3] = std::min(p + Trunc(client.Height() / m_dZoom) / 2, size - 1);
    UpdateLayout();
    m_pView->InvalidateRect(nullptr, FALSE);
}
