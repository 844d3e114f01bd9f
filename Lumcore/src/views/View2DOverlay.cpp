// The 2-D port's overlay (the scales, background beyond the picture, the red position cross), printing, the
// position that follows the mouse and the scroll requests.

#include "View2DPort.h"

#include "LumwiseView.h"

#include <algorithm>
#include <cmath>

#include "VkSi.h"
#include "VkTime.h"
#include "mfc/CPrintInfo.h"

namespace
{

// Draws what surrounds and covers the 2-D picture, prints the port and turns mouse and scroll
// input into positions. DrawOverlay and PrintPage both go through DrawScales, which fills the
// strips, has SetupScale describe each axis and adds the red cross. Printing passes scaled
// rectangles and a scaled zoom, so the same code serves screen and paper. The input handlers go
// the other way, from pixels to sample indices in the view's m_current. DrawScales takes its fill
// colour from the device context, so its callers set the background colour first.
int Round(double v)
{
    return static_cast<int>(std::lround(v));
}

} // namespace

void CView2DPort::DrawOverlay(CDC* dc)
{
    dc->SetBkColor(RGB(0, 0, 0));
    dc->SetTextColor(RGB(255, 255, 255));
    DrawScales(dc, m_client, m_picture, CPoint(m_nLeftStrip, m_nTopStrip), m_dZoom, nullptr);
}

// Describes document axis a for the pixels from to to, where start is the pixel at which the
// picture begins. The axis may keep a pointer to values and to the document's texts, so the caller
// owns values and must keep it alive until the axis is drawn.
void CView2DPort::SetupScale(CAxis& axis, int a, int from, int to, int start, double zoom,
                             CArray<double, double>& values) const
{
    const CLumwiseDoc* doc = m_pDoc;
    const int n = std::max(doc->m_aSize[a], 1);
    // The window's span in samples from the picture's edge.
    const double first = (from - start) / zoom, last = (to - start) / zoom;
    axis.m_strName = doc->m_strLabel[a];
    if (!m_pView->m_nUseUnits) {
        // Sample numbers count from 1 and belong to the centres of the samples. If the window
        // starts at the picture's edge, first is 0 and the scale begins at 0.5, so the centre of
        // the first sample, half a sample further on, reads 1.
        axis.m_dMin = first + 0.5;
        axis.m_dMax = last + 0.5;
        axis.m_strUnit = doc->m_pszDefaultUnit[a] ? doc->m_pszDefaultUnit[a] : "";
        return;
    }
    // The scale is the length of the whole axis, not of one sample, hence the division by n below.
    // With origin 10, scale 100 and 50 samples, a window from -5 to 50 samples runs from 0 to 110.
    const double scale = doc->m_dScale[a], origin = doc->m_dOrigin[a];
    axis.m_strUnit = doc->m_strUnit[a];
    const VkFormatTime time = GetTimeFormatA(doc->m_strUnit[a]);
    // The labels count the unit that the title names; only the origin is a clock text.
    if (scale != 0.0) {
        // Linear over the whole span, so the ticks stay on the samples also where the window
        // reaches beyond the picture.
        axis.m_dMin = origin + scale * first / n;
        axis.m_dMax = origin + scale * last / n;
        // A time axis moves its origin into the unit text and counts from there: a range of 3600
        // to 3660 with origin 3600 becomes 0 to 60.
        if (time != vkTimeNone && origin != 0.0) {
            axis.m_strUnit += " + " + FormatTime(origin, time);
            axis.m_dMin -= origin;
            axis.m_dMax -= origin;
        }
        return;
    }
    // Explicit positions: label j sits at the centre of sample j.
    const CArrayFloat& positions = doc->m_aPosition[a];
    const INT_PTR count = positions.GetSize();
    axis.m_dMin = axis.m_dMax = 0.0;
    axis.m_pTickLabels = const_cast<CStringArray*>(&doc->m_aPositionText[a]);
    // The test on the span also keeps the division for m_dLabelScale from a zero.
    if (count > 0 && last > first) {
        double least = positions[0];
        for (INT_PTR i = 0; i < count; ++i)
            least = std::min(least, positions[i]);
        // Times are counted from the smallest position when that is more than 1 away from zero.
        // Positions 100, 105 and 112 then read 0, 5 and 12, with 100 named in the unit text.
        const double shift = time != vkTimeNone && std::fabs(least) > 1 ? least : 0.0;
        if (shift != 0.0)
            axis.m_strUnit += " + " + FormatTime(shift, time);
        values.SetSize(count);
        for (INT_PTR i = 0; i < count; ++i)
            values[i] = positions[i] - shift;
        axis.m_pTickValues = &values;
        axis.m_dLabelScale = count / (last - first);
        // Label j minus this offset is j + 0.5 - first, the distance in samples from the window's
        // start to the centre of sample j. With first at 8 the offset is 7.5, and label 8 lies
        // half a sample in.
        axis.m_dLabelOffset = first - 0.5;
    } else if (last > first) {
        // Without numeric positions the texts alone are placed, by the same rule but with their
        // own count.
        const INT_PTR texts = doc->m_aPositionText[a].GetSize();
        axis.m_dLabelScale = texts / (last - first);
        axis.m_dLabelOffset = first - 0.5;
    }
}

// Names the position on the axes that the picture does not show, as ", label = value" parts that
// can be appended directly to the title of the horizontal scale. The first two axes are left out,
// and the text is empty if no other axis remains.
CString CView2DPort::PositionTitle() const
{
    CString title;
    const CLumwiseDoc* doc = m_pDoc;
    const int x = XAxis(), y = YAxis();
    const int dims = std::min(doc->m_nDims, 6);
    for (int a = 2; a < dims; ++a) {
        if (a == x || a == y)
            continue;
        const int c = m_pView->m_current[a];
        const int n = std::max(doc->m_aSize[a], 1);
        CString text;
        if (!m_pView->m_nUseUnits) {
            text.Format("%d", c + 1);
        } else if (doc->m_dScale[a] != 0.0) {
            // Gives the start of the sample, not its centre: origin 0, scale 10 and 5 samples put
            // index 2 at 4.
            text = CFSi(doc->m_dOrigin[a] + doc->m_dScale[a] * c / n, doc->m_dScale[a], doc->m_strUnit[a],
                        ' ', 2);
        } else if (c >= 0 && c < doc->m_aPosition[a].GetSize()) {
            text = CFSi(doc->m_aPosition[a][c], doc->m_dScale[a], doc->m_strUnit[a], ' ', 2);
        } else {
            text.Format("%d", c + 1);
        }
        CString part;
        part.Format(", %s = %s", static_cast<const char*>(doc->m_strLabel[a]),
                    static_cast<const char*>(text));
        title += part;
    }
    return title;
}

// All rectangles are in the coordinates of dc, and zoom is its pixels per sample vertically. The
// strips meet at corner: the vertical scale lies left of it, the horizontal one above it. A strip
// that paintRect does not touch is skipped.
void CView2DPort::DrawScales(CDC* dc, const RECT& client, const RECT& picture, POINT corner, double zoom,
                             const RECT* paintRect)
{
    CRect paint(0, 0, 4096, 4096);
    if (paintRect)
        paint = *paintRect;
    const COLORREF back = dc->GetBkColor();
    const int x = XAxis(), y = YAxis();
    if (paint.left < corner.x) {
        dc->FillSolidRect(paint.left, paint.top, corner.x - paint.left, paint.Height(), back);
        CAxis axis(1);
        CArray<double, double> values;
        SetupScale(axis, y, corner.y, client.bottom, picture.top, zoom, values);
        axis.Draw(dc, CRect(0, corner.y, corner.x, client.bottom), 1.0);
    }
    if (paint.top < corner.y) {
        dc->FillSolidRect(corner.x, paint.top, paint.right - corner.x, corner.y - paint.top, back);
        CAxis axis(2);
        CArray<double, double> values;
        // Horizontally the zoom carries m_dXFactor, vertically it does not. The cross below uses
        // the same pair, which keeps it in line with the ticks.
        SetupScale(axis, x, corner.x, client.right, picture.left, m_dXFactor * zoom, values);
        axis.m_strName += PositionTitle();
        axis.Draw(dc, CRect(corner.x, 0, client.right, corner.y), 1.0);
    }
    // Beyond the picture: right of it and below it. The strip of the horizontal scale keeps its
    // ticks and title, which reach the client's right edge.
    const int besideTop = std::max(int(paint.top), int(corner.y));
    if (paint.right > picture.right && paint.bottom > besideTop)
        dc->FillSolidRect(picture.right, besideTop, paint.right - picture.right + 1,
                          paint.bottom - besideTop + 1, back);
    if (paint.bottom > picture.bottom)
        dc->FillSolidRect(paint.left, picture.bottom, picture.right - paint.left,
                          paint.bottom - picture.bottom + 1, back);
    // While the mouse is tracked the cross shows even if the view's cursor is switched off.
    if (!(m_bTracking || m_pView->m_nShowCursor))
        return;
    CIndex c = m_pView->m_current, c1 = c;
    // One step further on both shown axes gives the opposite corner of the current sample.
    c1[x] += 1;
    c1[y] += 1;
    const double f = m_dXFactor;
    auto toPoint = [&](const CIndex& index) {
        return CPoint(lw::TruncToPixel(index[x] * f * zoom + 0.5) + picture.left,
                      lw::TruncToPixel(index[y] * zoom + 0.5) + picture.top);
    };
    const CPoint a = toPoint(c), b = toPoint(c1);
    // The middle between both corners is the centre of the sample: corners at 24 and 32 give 28.
    const CPoint centre((a.x + b.x + 1) / 2, (a.y + b.y + 1) / 2);
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* old = dc->SelectObject(&pen);
    const DWORD mask = m_pView->m_dwCursorAxes;
    // Tracking draws both lines; otherwise each needs the bit of its axis. With axes 2 and 3
    // shown, a mask of 4 draws only the vertical line.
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
    // The pen must leave the device context before its destructor deletes it at the end of the
    // method.
    dc->SelectObject(old);
}

void CView2DPort::Print(CDC* dc, CPrintInfo* info)
{
    const RECT* page = info ? &info->m_rectDraw : nullptr;
    const int textHeight = dc->GetTextExtent("Hoi").cy;
    PrintPage(dc, page, textHeight, info);
}

void CView2DPort::PrintPage(CDC* dc, const RECT* page, int textHeight, CPrintInfo* info)
{
    dc->SetBkColor(RGB(255, 255, 255));
    dc->SetTextColor(RGB(0, 0, 0));
    const double dx = std::max(dc->GetDeviceCaps(LOGPIXELSX), 1);
    // Ratio of vertical to horizontal resolution, which keeps the picture's shape on devices with
    // unequal dots: 300 by 600 dots per inch gives 2.
    const double d = std::max(dc->GetDeviceCaps(LOGPIXELSY), 1) / dx;
    CRect source, area;
    if (m_autoSize.bottom != 0) {
        source = m_autoSize;
        area.SetRect(0, 0, m_autoSize.right, m_autoSize.bottom);
    } else {
        source = m_client;
        m_pView->GetClientRect(&area);
    }
    // Both extents are divisors below.
    if (area.Width() <= 0 || area.Height() <= 0)
        return;
    const double q = double(area.Height()) / area.Width() * d;
    CRect printed;
    if (page) {
        const CRect p(*page);
        // Six text lines and 20 units stay free under the picture for the header. A page too low
        // for that gives 0 instead of a negative height.
        const int usable = std::max(p.Height() - 6 * textHeight - 20, 0);
        // q is the height wanted per unit of width. An area of 400 by 200 with square dots gives
        // 0.5: a page 1000 wide with 800 usable is limited by its width and prints 1000 by 500,
        // while one with 300 usable is limited by its height and prints 600 by 300.
        if (double(usable) / std::max(p.Width(), 1) > q)
            printed.SetRect(p.left, p.top, p.left + p.Width(), p.top + lw::TruncToPixel(p.Width() * q));
        else
            printed.SetRect(p.left, p.top, p.left + lw::TruncToPixel(usable / q), p.top + usable);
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
    // Only a port with a negative m_nDocIndex brings in the related one. State 2 prints the
    // related picture alone, state 1 this one alone, and other states blend both.
    if (m_nDocIndex < 0 && related && v->m_nAlphaState == 2) {
        related->DrawPicture(dc, client, picture, corner, zoom, TRUE, &picture);
    } else if (m_nDocIndex < 0 && related && v->m_nAlphaState != 1) {
        // Both pictures at zoom 1, blended and stretched into the printed picture.
        const int nx = std::max(m_pDoc->m_aSize[XAxis()], 1), ny = std::max(m_pDoc->m_aSize[YAxis()], 1);
        const RECT whole{0, 0, nx, ny};
        // The callback draws into a bitmap with one pixel per sample, and second selects the
        // related port. It captures locals by reference, so it must not be called after this
        // method returns.
        v->PrintMerged(
            dc, nx, ny,
            [&](CDC* bitmap, bool second) {
                (second ? static_cast<CView2DPort*>(related) : this)
                    ->DrawPicture(bitmap, whole, whole, POINT{0, 0}, 1.0, second ? TRUE : FALSE, &whole);
            },
            &whole, &picture, 1);
    } else {
        DrawPicture(dc, client, picture, corner, zoom, FALSE, &picture);
    }
    // The scales' strips lie outside the picture: the whole printed area is theirs.
    DrawScales(dc, client, picture, corner, zoom, &printed);
    if (page) {
        CPoint at(client.left, client.bottom + 20);
        PrintHeader(dc, info, &at);
    }
    const int left = page ? page->left : 0, top = page ? page->top : 0;
    // Leaves the printed area in the view as left, top, right and bottom, starting at 0, 0 when
    // there is no page.
    v->m_printRect[0] = left;
    v->m_printRect[1] = top;
    v->m_printRect[2] = left + Round(area.Width() * sx);
    v->m_printRect[3] = top + Round(area.Height() * sy);
}

// Serves press, drag and release alike: the button flag in flags decides between following the
// pointer and ending the tracking.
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
    // Moves within one sample change nothing. This also ends the round started by SetCursorPos
    // below, whose move lands in the sample just chosen.
    if (index[x] == before[x] && index[y] == before[y])
        return;
    SetPosition(x, index[x], TRUE, -1);
    SetPosition(y, index[y], TRUE, -1);
    // Above zoom 1 a sample covers several pixels, so the pointer jumps to the centre of the new
    // sample. Each direction is corrected only if its index changed: a purely horizontal drag
    // leaves the height alone.
    if (m_dZoom > 1 && m_pView->m_hWnd) {
        CPoint cursor(point);
        const CIndex& now = m_pView->m_current;
        CIndex next = now;
        next[x] += 1;
        next[y] += 1;
        POINT a{}, b{};
        IndexToPoint(a, now, 0.0);
        IndexToPoint(b, next, 0.0);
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
        // Integer division: an axis of 256 samples pages by 25.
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
        // Other codes, such as SB_ENDSCROLL, leave the position alone. Real positions are never
        // negative, so the callers can tell -1 apart.
        return -1;
    }
    return std::max(p, 0);
}

} // namespace

void CView2DPort::OnHScroll(UINT code, UINT position, CScrollBar* bar)
{
    // The window's own scroll bars come without a control pointer; only those move the picture.
    if (bar)
        return;
    const int size = m_pDoc->m_aSize[2];
    const int p = ScrollTo(code, position, m_nScrollX, size);
    if (p < 0)
        return;
    m_nScrollX = p;
    CRect client;
    m_pView->GetClientRect(&client);
    // The current index becomes the middle of the visible part. Position 100 in a client 400 wide
    // at zoom 2 gives 100 + 200 / 2 = 200, limited to the last sample.
    m_pView->m_current[2] = std::min(p + lw::TruncToPixel(client.Width() / m_dZoom) / 2, size - 1);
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
    // As in OnHScroll, with the height and axis 3: position 50, height 300 and zoom 3 give 50 +
    // 100 / 2 = 100.
    m_pView->m_current[3] = std::min(p + lw::TruncToPixel(client.Height() / m_dZoom) / 2, size - 1);
    UpdateLayout();
    m_pView->InvalidateRect(nullptr, FALSE);
}
