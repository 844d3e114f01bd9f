// The 1-D graph port: geometry, zoom and scrolling of the shown window, point mapping, positions,
// new data, the mouse and painting. The curves are View1DCurves.cpp, the axes View1DAxes.cpp.

#include "View1DPort.h"

#include "View1DPanel.h"

#include "Axis.h"
#include "LumwiseView.h"
#include "ViewMessages.h"

#include "mfc/CPaintDC.h"
#include "mfc/CWnd.h"
#include "mfc/winuser.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace
{

} // namespace

CView1DPort::CView1DPort(CLumwiseView* view, int docIndex) : CViewPort(view, docIndex)
{
    m_nMode = vpm1DGraph;
}

CView1DPort::~CView1DPort()
{
    // The panel keeps a plain pointer to this port, and its destructor destroys a window.
    // Resetting it first means this happens while the port's other members still exist.
    m_pPanel.reset();
    DeleteCachedData();
}

void CView1DPort::UpdatePanel()
{
    if (m_pPanel)
        m_pPanel->Reload();
}

CView1D* CView1DPort::NewPanel()
{
    // The caller owns the new object; CreatePanel puts it into m_pPanel at once.
    return new CView1D(this);
}

CWnd* CView1DPort::CreatePanel(CWnd* parent)
{
    try {
        // The panel object and its window have separate lives. The object is made once, while the
        // window is made again whenever m_hWnd is null, so a panel whose window was destroyed can
        // be reused. If either step fails the caller gets null.
        if (!m_pPanel)
            m_pPanel.reset(NewPanel());
        if (!m_pPanel->m_hWnd && m_pPanel->Create(parent))
            m_pPanel->SetDlgCtrlID(400);
    }
    LUMDOC_CATCH_BOX("CView1DPort::CreatePanel")
    return m_pPanel && m_pPanel->m_hWnd ? m_pPanel.get() : nullptr;
}

int CView1DPort::GraphAxis() const
{
    return m_pView ? m_pView->m_aAxisOrder[g_bSupportChannelsDim ? 1 : 2] : 2;
}

int CView1DPort::FindMergedAxis(const CLumwiseDoc* doc, const CLumwiseView* view, int excluded)
{
    if (!doc || !view)
        return -1;
    for (int a = 0; a < std::min(doc->m_nDims, 6); ++a) {
        if (a != excluded && view->m_nDimViewOption[a] == 1)
            return a;
    }
    return -1;
}

int CView1DPort::LineCount() const
{
    if (!m_pDoc)
        return 0;
    const int a = GraphAxis();
    // With channels graphed there is one line per index of the merged axis: a merged axis of size
    // 12 gives 12 lines, no merged axis gives 1. Otherwise there is one line per channel. With a
    // document the count is at least 1.
    if (g_bSupportChannelsDim && a == 1) {
        const int merged = FindMergedAxis(m_pDoc, m_pView, a);
        return merged >= 0 ? std::max(m_pDoc->m_aSize[merged], 1) : 1;
    }
    return std::max(m_pDoc->m_aSize[1], 1);
}

void CView1DPort::ResizeLines()
{
    const size_t n = static_cast<size_t>(LineCount());
    m_lines.resize(n);
    // New entries are made one by one because resize alone would add null pointers. The resize
    // after the loop can therefore only shorten the array, and lines that remain keep their
    // colour, pen and scaling.
    while (m_channels.size() < n)
        m_channels.push_back(std::make_unique<CChannelInfo>());
    m_channels.resize(n);
    const size_t length = m_pDoc ? static_cast<size_t>(std::max(m_pDoc->m_aSize[GraphAxis()], 0)) : 0;
    // Levels already in a line are kept; only added elements become 0.
    for (auto& line : m_lines)
        line.resize(length, 0);
}

int CView1DPort::DeleteCachedData()
{
    if (m_pCachedBlock) {
        m_pCachedBlock->Release();
        // Clearing the pointer lets this be called again, as the destructor does, without a second
        // Release.
        m_pCachedBlock = nullptr;
    }
    return 0;
}

BOOL CView1DPort::SetShowCursor(BOOL show)
{
    if (m_pView)
        m_pView->m_nShowCursor = show;
    if (m_pPanel)
        m_pPanel->ShowCursorSwitch(show);
    return TRUE;
}

BOOL CView1DPort::SetUpdatePosition(BOOL update)
{
    if (m_pView)
        m_pView->m_nLive = update;
    if (m_pPanel)
        m_pPanel->UpdatePositionSwitch(update);
    return TRUE;
}

HRESULT CView1DPort::GetCursorPosition(int axis, double* position)
{
    if (axis < 1 || axis > 5 || !position || !m_pView)
        return E_POINTER;
    *position = m_pView->m_current[axis];
    return S_OK;
}

HRESULT CView1DPort::SetCursorPosition(int axis, double position, CString* message)
{
    if (axis < 1 || axis > 5 || !m_pDoc)
        return E_POINTER;
    const int size = m_pDoc->m_aSize[axis];
    // Written as a negated test so that NaN is refused too: every comparison with NaN is false.
    if (!(position >= 0 && position < size)) {
        if (message)
            message->Format("The value must lie between 0 and %d.", size - 1);
        return E_FAIL;
    }
    SetPosition(axis, lw::TruncToPixel(position), TRUE, -1);
    return S_OK;
}

// --- Geometry and mapping ---

void CView1DPort::OnSize(UINT, int cx, int cy)
{
    if (!m_pView)
        return;
    // These sizes stand in until the view has a window to measure text in.
    CSize extent(40, 16);
    int h = 16;
    if (m_pView->m_hWnd) {
        CClientDC dc(m_pView);
        extent = CAxis::GetExtent(&dc, 1, 1.0);
        h = dc.GetTextExtent("1").cy;
    }
    // The graph leaves room for the value axis at the left, a text line above, and a text line
    // plus the position axis below. With the preset sizes and a client of 400 by 300 it spans
    // 42..394 by 18..266. The text strip shares its left and right edges and ends exactly where
    // the graph begins, which Draw relies on.
    m_graph.SetRect(extent.cx + 2, h + 2, cx - 6, cy - (h + extent.cy + 2));
    m_textStrip.SetRect(extent.cx + 2, 2, cx - 6, h + 2);
    // Level -1 keeps the zoom. The scroll bars are left alone, because showing or hiding one
    // changes the client area and would bring another size message.
    SetZoom(-1, TRUE);
}

void CView1DPort::IndexToGraphPoint(POINT& point, const CIndex& index, const RECT& rect, double)
{
    const int a = GraphAxis();
    const int span = m_pView->m_graphLast[a] - m_pView->m_graphFirst[a];
    int x = rect.left;
    // In a rectangle from x 42 to 394 showing indices 20 to 60, index 30 lands at 10 * 352 / 40 +
    // 42 = 130. An empty window skips the division and gives the left edge.
    if (span != 0)
        x = lw::TruncToPixel(double(index[a] - m_pView->m_graphFirst[a]) * (rect.right - rect.left) / span +
                             rect.left);
    // An index outside the shown window sticks to the nearer edge. The inner max keeps the upper
    // bound from falling below the lower one in an empty rectangle, for which std::clamp is
    // undefined.
    point.x = std::clamp(x, int(rect.left), std::max(int(rect.left), int(rect.right) - 1));
    point.y = index[0] == -1 ? -1 : (index[0] != 0 ? rect.bottom : rect.top);
}

int CView1DPort::PointToGraphIndex(CIndex& index, POINT point, const RECT& rect, double offset)
{
    index.Clear(-1);
    // The right and bottom edges count as outside. Since 0 is also a valid index, a caller tells a
    // miss from a hit by index[a] still being -1, not by the return value.
    if (point.x < rect.left || point.x >= rect.right || point.y < rect.top || point.y >= rect.bottom)
        return 0;
    const int a = GraphAxis();
    const int width = std::max(int(rect.right - rect.left), 1);
    int value = lw::TruncToPixel(double(m_pView->m_graphLast[a] - m_pView->m_graphFirst[a]) *
                                     (point.x - rect.left) / width +
                                 m_pView->m_graphFirst[a] + offset);
    // -1 means "no index", so a computed -1 is moved to 0 to remain a hit.
    if (value == -1)
        value = 0;
    index[a] = value;
    return value;
}

void CView1DPort::IndexToPoint(POINT& point, const CIndex& index, double offset)
{
    IndexToGraphPoint(point, index, m_graph, offset);
}

// Unlike PointToGraphIndex this accepts any point, even one beside the graph, and extrapolates.
// The result can therefore lie outside the shown window or the axis.
void CView1DPort::PointToIndex(CIndex& index, POINT point, double offset)
{
    index.Clear(-1);
    const int a = GraphAxis();
    const int width = std::max(m_graph.Width(), 1);
    int value = lw::TruncToPixel(double(m_pView->m_graphLast[a] - m_pView->m_graphFirst[a]) *
                                     (point.x - m_graph.left) / width +
                                 m_pView->m_graphFirst[a] + offset);
    if (value == -1)
        value = 0;
    index[a] = value;
}

void CView1DPort::PointToPositions(ViewPosition* positions, POINT point)
{
    for (int i = 0; i < 6; ++i)
        positions[i].valid = 0;
    const int a = GraphAxis();
    const int width = std::max(m_graph.Width(), 1);
    // The position keeps its fraction, as no truncation takes place. For the other axes only the
    // valid flag is written, so their values must not be read.
    positions[a].value =
        double(m_pView->m_graphLast[a] - m_pView->m_graphFirst[a]) * (point.x - m_graph.left) / width +
        m_pView->m_graphFirst[a];
    positions[a].valid = 1;
}

// --- Zoom, scrolling, positions ---

double CView1DPort::SetZoom(int level, int keepBars)
{
    CLumwiseView* v = m_pView;
    if (!v || !m_pDoc)
        return 1.0;
    // A negative level means "as stored" and is derived from the zoom factor: factor 3 gives (3 -
    // 1) * 5 = level 10, and the assignment further down turns 10 back into 3.
    if (level < 0)
        level = lw::TruncToPixel((v->m_dGraphZoom - 1) * 5);
    const int a = GraphAxis();
    const int size = std::max(m_pDoc->m_aSize[a], 1);
    // Level 0 shows the whole axis and level 5 half of it. For size 100 and level 5, count is 50
    // and half is 25.
    const int count = std::max(size * 5 / (level + 5), 1);
    const int half = count / 2;
    int centre = v->m_current[a];
    // Keeps the window on the axis. With size 100 and count 50 the centre is held within 25..75,
    // so position 10 shows 0..50 and position 90 shows 50..100.
    centre = std::min(std::max(centre, half), size + half - count);
    v->m_graphFirst[a] = centre - half;
    v->m_graphLast[a] = centre - half + count;
    v->m_dGraphZoom = level * 0.2 + 1;
    if (v->m_hWnd)
        v->Invalidate(FALSE);
    if (!keepBars && v->m_hWnd) {
        const bool bar = level != 0 && size > 1;
        v->ShowScrollBar(SB_HORZ, bar);
        v->ShowScrollBar(SB_VERT, FALSE);
        if (bar) {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
            info.nMin = 0;
            // Windows lets the thumb go no further than nMax - nPage + 1. With these values that
            // is size - count, the highest first index the window can have.
            info.nMax = size - 1;
            info.nPage = static_cast<UINT>(count);
            info.nPos = centre - half;
            v->SetScrollInfo(SB_HORZ, &info, TRUE);
        }
        if (v->m_viewPage.m_hWnd) {
            const float factor = static_cast<float>(v->m_dGraphZoom);
            // The factor travels as the bit pattern of a float, since a plain cast to LPARAM would
            // drop its fraction. The receiver has to turn the bits back.
            v->m_viewPage.PostMessage(lw::viewpage::kZoom, static_cast<WPARAM>(level),
                                      static_cast<LPARAM>(std::bit_cast<uint32_t>(factor)));
        }
    }
    // Must follow the new window bounds, because SetPosition takes the window's width from them
    // when it scrolls and the panel's row reads its page from them.
    SetPosition(a, v->m_current[a], TRUE, -1);
    return v->m_dGraphZoom;
}

HRESULT CView1DPort::SetZoomFactor(double factor)
{
    if (!m_pView)
        return E_FAIL;
    // NaN is replaced first, as std::clamp would let it through. The range 1 to 20 corresponds to
    // levels 0 to 95.
    m_pView->m_dGraphZoom = std::clamp(std::isnan(factor) ? 1.0 : factor, 1.0, 20.0);
    SetZoom(-1, FALSE);
    return S_OK;
}

void CView1DPort::ScrollGraph(UINT code, int position, CScrollBar* bar, BOOL setCurrent)
{
    CLumwiseView* v = m_pView;
    // A non-null bar means the message comes from a scroll bar control rather than the view's own
    // bar, and is ignored.
    if (bar || !v || !m_pDoc)
        return;
    const int a = GraphAxis();
    const int size = std::max(m_pDoc->m_aSize[a], 1);
    const int count = v->m_graphLast[a] - v->m_graphFirst[a];
    const int half = count / 2;
    // WM_HSCROLL carries a position only with the two thumb codes. For the others the start is
    // read back: the first shown index.
    if (code != SB_THUMBPOSITION && code != SB_THUMBTRACK)
        position = v->m_hWnd ? v->GetScrollPos(SB_HORZ) : v->m_graphFirst[a];
    switch (code) {
    case SB_LINELEFT:
        position -= 1;
        break;
    case SB_LINERIGHT:
        position += 1;
        break;
    case SB_PAGELEFT:
        // A page is a tenth of the whole axis, not of the shown window, and at least 1.
        position -= std::max(1, size / 10);
        break;
    case SB_PAGERIGHT:
        position += std::max(1, size / 10);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        break;
    case SB_LEFT:
        position = 0;
        break;
    case SB_RIGHT:
        position = size - count;
        break;
    // Codes without a movement, such as SB_ENDSCROLL, change nothing.
    default:
        return;
    }
    // The position is the window's first index, so half a window is added to get its centre. This
    // value becomes the current position before the window limits apply, which lets the position
    // reach the ends of the axis. With size 100 and count 40, a page right from 60 sets the
    // position to 90, while the window stays at 60..100.
    int centre = std::clamp(position + half, 0, size - 1);
    // Goes straight to the view, because the port's SetPosition would call ScrollGraph again.
    if (setCurrent)
        v->SetCurrent(a, centre, setCurrent, -1);
    centre = std::min(std::max(centre, half), size + half - count);
    if (v->m_hWnd) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = 0;
        info.nMax = size - 1;
        info.nPage = static_cast<UINT>(std::max(count, 0));
        info.nPos = centre - half;
        v->SetScrollInfo(SB_HORZ, &info, TRUE);
    }
    v->m_graphFirst[a] = centre - half;
    v->m_graphLast[a] = centre - half + count;
    if (v->m_hWnd)
        v->Invalidate(FALSE);
}

void CView1DPort::OnHScroll(UINT code, UINT position, CScrollBar* bar)
{
    ScrollGraph(code, static_cast<int>(position), bar, TRUE);
    // ScrollGraph changes the position without telling the panel, so its row is refreshed here.
    if (m_pPanel && m_pView)
        m_pPanel->UpdateScrollRange(GraphAxis(), m_pView->m_current[GraphAxis()]);
}

void CView1DPort::SetPosition(int axis, int value, BOOL propagate, int docIndex)
{
    CLumwiseView* v = m_pView;
    if (!v || !v->SetCurrent(axis, value, propagate, docIndex))
        return;
    if (axis == GraphAxis()) {
        const int count = v->m_graphLast[axis] - v->m_graphFirst[axis];
        // ScrollGraph adds half the window again, which centres it on value. The thumb code makes
        // it use the number passed, and FALSE tells it that the position is already set.
        ScrollGraph(SB_THUMBTRACK, value - count / 2, nullptr, FALSE);
    }
    if (v->m_hWnd) {
        v->InvalidateRect(&m_graph, FALSE);
        v->InvalidateRect(&m_textStrip, FALSE);
    }
    if (m_pPanel)
        m_pPanel->UpdateScrollRange(axis, v->m_current[axis]);
}

void CView1DPort::SetAxisOrder(const int* order)
{
    if (!m_pView || !order)
        return;
    // The caller must supply six entries. They are copied before OnResizeDoc, which finds the
    // graphed axis through them.
    std::copy(order, order + 6, m_pView->m_aAxisOrder);
    OnResizeDoc();
    SetZoom(-1, FALSE);
    UpdatePanel();
}

void CView1DPort::SetAxisOrderIndex(int number)
{
    if (!m_pView)
        return;
    int order[6];
    m_pView->GetAxisOrder(order);
    const int entry = g_bSupportChannelsDim ? 1 : 2;
    // number counts from the first axis that can be graphed. Without channels, number 1 means axis
    // 3: order 0 1 2 3 4 5 becomes 0 1 3 2 4 5.
    const int wanted = number + (g_bSupportChannelsDim ? 1 : 2);
    // The axis that held the wanted number takes the old graphed axis, so the order stays a
    // permutation.
    for (int i = 0; i < 6; ++i) {
        if (order[i] == wanted && i != entry)
            order[i] = order[entry];
    }
    order[entry] = wanted;
    m_pView->SetAxisOrder(order);
    // The length of each line is that of the graphed axis, so the arrays are fitted after the
    // order has changed.
    ResizeLines();
}

void CView1DPort::OnLabelsChanged()
{
    try {
        if (m_pView && m_pView->m_hWnd)
            m_pView->Invalidate(TRUE);
        UpdatePanel();
    }
    LUMDOC_CATCH_BOX("CView1DPort::OnLabelsChanged")
}

void CView1DPort::UpdateBitmap()
{
    if (m_pView && m_pView->m_hWnd)
        m_pView->Invalidate(TRUE);
}

// --- Data and geometry changes ---

void CView1DPort::OnInvalidate(CIndexRange& range)
{
    CLumwiseView* v = m_pView;
    if (!v || !m_pDoc)
        return;
    const int dims = std::min(m_pDoc->m_nDims, 6);
    if (v->m_nLive && dims > 3) {
        bool stop = false, changed = false;
        for (int i = dims - 1; i >= 3; --i) {
            int e = range.m_end[i];
            if (i == 4 && e != 0 && range.m_end[3] == m_pDoc->m_aSize[3])
                --e;
            // A range that is not empty puts the position on its last index, so 5..8 gives 7, and
            // ends the walk; lower axes keep their position.
            if (range.m_begin[i] < e) {
                v->m_current[i] = e - 1;
                stop = true;
                break;
            }
            if (e != v->m_current[i]) {
                v->m_current[i] = std::min(e, m_pDoc->m_aSize[i] - 1);
                changed = true;
            }
        }
        if (!stop && !changed)
            return;
        if (v->m_hWnd) {
            v->InvalidateRect(&m_graph, FALSE);
            v->InvalidateRect(&m_textStrip, FALSE);
        }
        return;
    }
    // Outside live mode the graph is repainted only when the changed range passes this test
    // against the current position.
    if (range.IndexInRange(v->m_current, 2) && v->m_hWnd)
        v->InvalidateRect(&m_graph, FALSE);
}

void CView1DPort::OnResizeDoc()
{
    CLumwiseView* v = m_pView;
    if (!v || !m_pDoc)
        return;
    for (int a = 0; a < 6; ++a) {
        const int size = m_pDoc->m_aSize[a];
        v->m_graphFirst[a] = 0;
        v->m_graphLast[a] = size;
        v->m_mainRange.m_begin[a] = 0;
        v->m_mainRange.m_end[a] = size;
        // The lower bound is applied last, so an axis of size 0 gives position 0 and not -1.
        v->m_current[a] = std::max(std::min(v->m_current[a], size - 1), 0);
    }
    ResizeLines();
    if (v->m_hWnd)
        v->Invalidate(TRUE);
    UpdatePanel();
    // The loop opened the window to the full axis; this narrows it again to the stored zoom and
    // adapts the scroll bar to the new size.
    SetZoom(-1, FALSE);
}

// --- Mouse ---

int CView1DPort::CursorX()
{
    CIndex c = m_pView->m_current, next = c;
    const int a = GraphAxis();
    next[a] += 1;
    c[0] = next[0] = 0;
    POINT p0, p1;
    IndexToPoint(p0, c, 0.5);
    IndexToPoint(p1, next, 0.5);
    return p0.x + std::max(0, int(p1.x - p0.x)) / 2;
}

void CView1DPort::SetMouseHeld(bool held)
{
    // Without this test each call with the button up would repaint the view.
    if (m_bMouseHeld == held)
        return;
    m_bMouseHeld = held;
    if (m_pView && m_pView->m_hWnd)
        m_pView->Invalidate(FALSE);
}

void CView1DPort::OnLButton(UINT flags, POINT point)
{
    CLumwiseView* v = m_pView;
    if (!v)
        return;
    if (!(flags & MK_LBUTTON)) {
        SetMouseHeld(false);
        return;
    }
    const int a = GraphAxis();
    CIndex index;
    PointToIndex(index, point, 0.0);
    // Setting the pointer below can itself cause a mouse message. If that comes back here it hits
    // the index already current and ends, so the drag does not feed itself.
    if (index[a] == -1 || index[a] == v->m_current[a])
        return;
    SetPosition(a, index[a], TRUE, -1);
    // SetPosition may have shifted the window, so the cell is located anew and the pointer is
    // moved to its middle, at the same height. The pointer thus stays on the chosen index.
    CIndex c = v->m_current, next = c;
    next[a] += 1;
    POINT p0, p1;
    IndexToPoint(p0, c, 0.5);
    IndexToPoint(p1, next, 0.5);
    const int x = p0.x + lw::TruncToPixel((std::max(0, int(p1.x - p0.x)) + 1) * 0.5);
    if (v->m_hWnd) {
        CPoint screen(x, point.y);
        v->ClientToScreen(&screen);
        ::SetCursorPos(screen.x, screen.y);
    }
    SetMouseHeld(true);
}

// --- Painting ---

void CView1DPort::Draw(CDC* dc, BOOL)
{
    CLumwiseView* v = m_pView;
    if (!dc || !v || !m_pDoc)
        return;
    CRect client;
    v->GetClientRect(&client);
    CRect clip;
    // An empty clip box is replaced by the whole client area, so the drawing below has a usable
    // area.
    if (dc->GetClipBox(&clip) == NULLREGION || clip.IsRectEmpty())
        clip = client;
    auto* paint = dynamic_cast<CPaintDC*>(dc);
    const CRect direct(m_graph.left, m_textStrip.top, m_graph.right, m_graph.bottom);
    // True when exactly the graph and the text strip need painting, the two rectangles SetPosition
    // invalidates. The curves then go straight to the window, with no bitmap and no background
    // fill here; any other case is composed in memory and copied in one step.
    const bool straight = paint && v->m_nLineMode == 1 && !v->m_bToolOutput && clip == direct;
    CDC memory;
    CBitmap bitmap;
    CBitmap* oldBitmap = nullptr;
    CDC* target = dc;
    if (!straight) {
        memory.CreateCompatibleDC(dc);
        bitmap.CreateCompatibleBitmap(dc, std::max(client.Width(), 1), std::max(client.Height(), 1));
        oldBitmap = memory.SelectObject(&bitmap);
        memory.FillSolidRect(&client, v->m_crGraphBack);
        target = &memory;
        dc->SetBkColor(RGB(0, 0, 0));
        dc->SetTextColor(RGB(255, 255, 255));
    }
    const int saved = target->SaveDC();
    target->SetBkColor(RGB(0, 0, 0));
    target->SetTextColor(RGB(255, 255, 255));
    m_dLimit[0] = m_pDoc->m_dLimitMin;
    m_dLimit[1] = m_pDoc->m_dLimitMax;
    // Only the port with a negative document index draws its related port. That one gets the same
    // limits, so both are scaled alike, and is drawn first, so this port's curves lie on top.
    if (m_nDocIndex < 0 && v->m_pRelatedPort) {
        if (auto* related = dynamic_cast<CView1DPort*>(v->m_pRelatedPort)) {
            related->m_dLimit[0] = m_dLimit[0];
            related->m_dLimit[1] = m_dLimit[1];
            related->DrawCurves(target, m_graph);
            m_dTop = related->m_dTop;
            m_dBottom = related->m_dBottom;
        }
    }
    DrawCurves(target, m_graph);
    // A window repaint draws the axes only if the clip reaches the graph's left or bottom edge. In
    // the direct case it touches both, so they are drawn there too. Any other device context gets
    // them regardless.
    if (!paint || clip.left <= m_graph.left || clip.bottom >= m_graph.bottom)
        DrawAxes(target, m_graph);
    if (!paint || v->m_bToolOutput || clip.top < m_textStrip.bottom)
        DrawPositionText(target, m_textStrip, false);
    // While the mouse is held the line appears even with the cursor switched off.
    if (m_bMouseHeld || (v->m_nShowCursor && (v->m_nCursorFlags & 1))) {
        CPen red;
        red.CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
        CPen* old = target->SelectObject(&red);
        const int x = CursorX();
        target->MoveTo(x, m_graph.top);
        target->LineTo(x, m_graph.bottom);
        // The red pen must be out of the device context before its object is destroyed at the end
        // of this block.
        target->SelectObject(old);
    }
    target->RestoreDC(saved);
    if (!straight) {
        dc->BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memory, clip.left, clip.top, SRCCOPY);
        // GDI does not delete a bitmap that is still selected, and this one is destroyed before
        // the memory context because it was declared after it.
        memory.SelectObject(oldBitmap);
    }
}
