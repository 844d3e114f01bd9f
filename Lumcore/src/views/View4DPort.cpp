// The tiled ports: tile geometry, layout, zoom code, scrolling, positions, new data, point mapping,
// drawing and printing. The per-type renders are in View4DRender.cpp.

#include "View4DPort.h"

#include "LumwiseView.h"
#include "ViewMessages.h"
#include "ViewPortHold.h"
#include "WndScrollInfo.h"

#include "../../res/resource.h"

#include "VkSi.h"
#include "mfc/CPaintDC.h"
#include "mfc/CPrintInfo.h"
#include "win32/debug.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace
{

// Arranges the planes of one axis as a grid of tiles in a single bitmap and shows the band of it
// that is scrolled into the window. A change of size, order or skip goes through SetZoom to
// OnResizeDoc, which recomputes the grid, creates a blank bitmap and marks the tile axis pending.
// New data only adjusts the pending range; the next Draw passes it to RenderBitmap and copies the
// band. m_placement holds the scroll offset as a negative top, shared by mapping, scrolling and
// overlay. Printing renders tile by tile into a bitmap of its own. The channel-tiled port reuses
// this with channels as tiles.
bool Comparable(const CString& a, const CString& b)
{
    return CLumwiseDoc::UnitsComparable(a, b) != FALSE;
}

} // namespace

// Picks the column count that makes the grid about as wide and high as the client. Ten planes of
// 512 x 512 at aspect 1 in 800 x 600: sqrt(10 * 1.333) + 0.999 = 4.65 gives 4 columns and 3 rows,
// tiles (800 - 8 + 2) / 4 = 198 wide and 198 high, and a height of 200 * 3 - 2 = 598.
TileLayout ComputeTileLayout(int tiles, int sizeH, int sizeV, double aspect, const RECT& clientIn)
{
    TileLayout t;
    RECT client = clientIn;
    // A minimised window has an empty client; the minimum of 16 keeps the ratio below finite and
    // leaves a usable width.
    client.right = std::max<LONG>(client.right, 16);
    client.bottom = std::max<LONG>(client.bottom, 16);
    const int n = std::max(tiles, 1);
    sizeH = std::max(sizeH, 1);
    sizeV = std::max(sizeV, 1);
    // Written as a negation so that a NaN falls back to 1 as well as zero and negative values.
    if (!(aspect > 0))
        aspect = 1.0;
    // Width to height of one tile as drawn: aspect is the width of a sample in sample heights.
    const double plane = aspect * sizeH / sizeV;
    t.columns = std::max(
        lw::TruncToPixel(std::sqrt(n * (double(client.right) / double(client.bottom)) / plane) + 0.999), 1);
    t.rows = std::max((n - 1) / t.columns + 1, 1);
    // A width that is a multiple of 4 makes both 8-bit and 24-bit rows end on a 4-byte boundary,
    // so the bitmap rows need no padding.
    t.width = int(client.right - client.left) & ~3;
    // Two pixels separate neighbouring tiles and none follow the last, so n columns take n *
    // (tileWidth + 2) - 2 pixels. The total height below follows the same rule.
    t.tileWidth = (t.width - 2 * t.columns + 2) / t.columns;
    if (t.tileWidth >= 1) {
        t.tileHeight = lw::TruncToPixel(t.tileWidth * double(sizeV) / (sizeH * aspect) + 0.5);
    } else {
        // More columns than the width holds: one column per 3 pixels, the height from the client's.
        t.tileWidth = 1;
        // For 100 planes in 16 x 16 the width allows 5 columns, which gives 20 rows. The computed
        // height is then negative and the minimum of 3 applies, so the layout becomes 98 high and
        // has to be scrolled.
        t.columns = std::max(t.width / 3, 1);
        t.rows = (n - 1) / t.columns + 1;
        t.tileHeight = int(client.bottom - 2 * t.rows - client.top + 2) / t.rows;
    }
    if (t.tileHeight <= 3)
        t.tileHeight = 3;
    t.height = (t.tileHeight + 2) * t.rows - 2;
    return t;
}

// Gives the tile's place in the bitmap, before scrolling. With a skip of 2 and 4 columns, s is 3
// and a row spans 12 planes: plane 15 lands in column 1, row 1. Planes 16 and 17 give the same
// rectangle, so a current index between shown planes still maps to a tile. The plane must not lie
// before m_nFirstPlane.
RECT TileRectOf(const CView4DParams& layout, int plane)
{
    const int s = layout.m_nSkip + 1, c = std::max(layout.m_nColumns, 1);
    const int n = plane - layout.m_nFirstPlane;
    const int column = (n % (c * s)) / s, row = n / (c * s);
    RECT r;
    r.left = column * (layout.m_nTileWidth + 2);
    r.right = r.left + layout.m_nTileWidth;
    r.top = row * (layout.m_nTileHeight + 2);
    r.bottom = r.top + layout.m_nTileHeight;
    return r;
}

CView4DPort::CView4DPort(CLumwiseView* view, int docIndex) : CViewPort(view, docIndex), m_panel(this)
{
    m_nMode = vpm3DTiled;
    if (!m_pView || !m_pDoc)
        return;
    // Synchronising is switched off for the first layout and restored once it is done.
    const int sync = m_pView->m_nSynchronize;
    m_pView->m_nSynchronize = 0;
    m_pView->m_dZoom = 1.0;
    m_nSkip = std::max(m_pView->m_nTile[0], 0);
    // Must precede SetZoom: the layout of the main port (negative index) takes m_nSkip from
    // m_nTilesToSkip and would otherwise bring back an older value.
    if (m_nDocIndex < 0)
        m_pView->m_nTilesToSkip = m_nSkip;
    SetZoom(-1, 0);
    m_pView->InvalidateRect(nullptr, FALSE);
    m_pView->m_nSynchronize = sync;
}

CView4DPort::~CView4DPort()
{
    if (m_panel.m_hWnd)
        m_panel.DestroyWindow();
    if (m_hBitmap)
        DestroyDIB(m_hBitmap);
}

// The clamp, here and in the two methods below, keeps an order entry usable as an index into the
// per-axis arrays, which run from 0 to 5.
int CView4DPort::HAxis() const
{
    return std::clamp(m_pView->m_aAxisOrder[2], 0, 5);
}

int CView4DPort::VAxis() const
{
    return std::clamp(m_pView->m_aAxisOrder[3], 0, 5);
}

int CView4DPort::GetTileAxis()
{
    return std::clamp(m_pView->m_aAxisOrder[4], 0, 5);
}

// The range of planes still to render lives in the view, one for the main document and one for the
// related one, so both ports can have work outstanding at once.
CIndexRange& CView4DPort::Pending()
{
    return m_nDocIndex < 0 ? m_pView->m_mainRange : m_pView->m_relatedRange;
}

// Only asks whether a collection exists; the reference the getter hands out is released at once. A
// failing getter counts as no schemes. The answer forces the bitmaps to 24 bits.
bool CView4DPort::HasSchemes() const
{
    IColorSchemeCollection* schemes = nullptr;
    if (FAILED(m_pView->get_ColorSchemes(m_nDocIndex, &schemes)) || !schemes)
        return false;
    schemes->Release();
    return true;
}

// Rounds up, so a partly filled last step still gets its tile: 10 planes with a skip of 2 give 9 /
// 3 + 1 = 4 tiles, for planes 0, 3, 6 and 9. An empty axis gives one tile.
int CView4DPort::TileCount()
{
    return (std::max(m_pDoc->m_aSize[GetTileAxis()], 1) - 1) / (m_nSkip + 1) + 1;
}

double CView4DPort::PlaneAspect() const
{
    const int h = HAxis(), v = VAxis();
    return m_pView->m_dAxisZoom[h] * std::max(m_pDoc->m_aSize[h], 1) / std::max(m_pDoc->m_aSize[v], 1);
}

// --- Panel ---

void CView4DPort::UpdatePanel()
{
    m_panel.Reload();
}

BOOL CView4DPort::SetShowCursor(BOOL show)
{
    return m_panel.ShowCursorSwitch(show);
}

BOOL CView4DPort::SetUpdatePosition(BOOL update)
{
    return m_panel.UpdatePositionSwitch(update);
}

HRESULT CView4DPort::GetCursorPosition(int axis, double* position)
{
    if (!position || axis < 1 || axis > 5)
        return E_POINTER;
    // While the panel exists its edit is the source, cut to a whole index; the view's index serves
    // only when there is no edit window.
    if (m_panel.m_edit[axis - 1].m_hWnd)
        *position = lw::TruncToPixel(m_panel.m_edit[axis - 1].GetValue());
    else
        *position = m_pView->m_current[axis];
    return S_OK;
}

HRESULT CView4DPort::SetCursorPosition(int axis, double position, CString* message)
{
    if (axis < 1 || axis > 5)
        return E_POINTER;
    const int size = m_pDoc->m_aSize[axis];
    // The negated test also rejects NaN. On an empty axis size - 1 is -1, so every position is
    // refused.
    if (!(position >= 0) || position > size - 1) {
        if (message)
            message->Format("Invalid value. Valid values are between %g and %g with an increment of %g ", 0.0,
                            double(size - 1), 1.0);
        return E_FAIL;
    }
    if (m_panel.m_edit[axis - 1].m_hWnd)
        m_panel.m_edit[axis - 1].SetValue(position);
    m_panel.SetPosition(axis, lw::TruncToPixel(position));
    return S_OK;
}

// Creates the window on first use and returns the same one afterwards; null means that creation
// failed.
CWnd* CView4DPort::CreatePanel(CWnd* parent)
{
    if (!m_panel.m_hWnd && m_panel.Create(parent))
        m_panel.SetDlgCtrlID(400);
    return m_panel.m_hWnd ? &m_panel : nullptr;
}

// --- Layout, zoom code and scrolling ---

void CView4DPort::OnResizeDoc()
{
    CLumwiseView* v = m_pView;
    CLumwiseDoc* d = m_pDoc;
    // The rebuild destroys and replaces the bitmap that Draw and Print use, so it takes the same
    // drawing hold as they do, up to the end of the method.
    const lw::CViewPortHold drawing(v, lw::CViewPortHold::kDrawing);
    // The main port follows the view's skip. A related tiled port keeps the one SetSkip stored in
    // it, and any other mode shows every plane.
    if (m_nMode == vpm3DTiled && m_nDocIndex < 0)
        m_nSkip = std::max(v->m_nTilesToSkip, 0);
    else if (m_nMode != vpm3DTiled)
        m_nSkip = 0;
    // More than the planes there are shows the first alone; the layout multiplies by it.
    m_nSkip = std::min(m_nSkip, std::max(d->m_aSize[GetTileAxis()] - 1, 0));
    // Writes the limited value back, so view and port agree: 5 planes with a skip of 9 leave 4 in
    // both.
    if (m_nMode == vpm3DTiled && m_nDocIndex < 0)
        v->m_nTilesToSkip = m_nSkip;
    Pending().SetAll(d->m_aSize);
    // The plane an acquisition reports lines of wraps into the document's planes.
    if (d->m_aSize[4] > 0) {
        // The remainder is a read and a write, so both happen under the position lock; the size
        // test above rules out a division by zero.
        std::lock_guard<std::mutex> g(d->m_positionLock);
        d->m_nPlane %= d->m_aSize[4];
    }
    if (v->m_hWnd) {
        // The bars are settled before the client rectangle is read: a vertical bar takes width
        // from the client, and the columns are fitted to what remains.
        v->ShowScrollBar(SB_VERT, TRUE);
        v->ShowScrollBar(SB_HORZ, FALSE);
    }
    for (int a = 2; a < std::min(d->m_nDims, 6); ++a)
        v->m_dAxisZoom[a] = 1.0;
    const int h = HAxis(), vv = VAxis(), t = GetTileAxis();
    // Lengths in comparable units give the samples' shape from the fields.
    if (v->m_nIgnoreAspect != 1 && d->m_dScale[h] != 0 && d->m_dScale[vv] != 0 &&
        Comparable(d->m_strUnit[h], d->m_strUnit[vv]))
        v->m_dAxisZoom[h] = std::fabs(double(d->m_aSize[vv]) * d->m_dScale[h] /
                                      (double(std::max(d->m_aSize[h], 1)) * d->m_dScale[vv]));
    RECT client{0, 0, 0, 0};
    v->GetClientRect(&client);
    const TileLayout layout =
        ComputeTileLayout(TileCount(), d->m_aSize[h], d->m_aSize[vv], v->m_dAxisZoom[h], client);
    m_nColumns = layout.columns;
    m_nRows = layout.rows;
    m_nTileWidth = layout.tileWidth;
    m_nTileHeight = layout.tileHeight;
    m_nFirstPlane = 0;
    if (m_hBitmap)
        DestroyDIB(m_hBitmap);
    const WORD depth = HasSchemes() ? 24 : static_cast<WORD>(v->m_nColorDepth == 8 ? 8 : 24);
    // Creation can fail and leave a null handle; Draw and Print test for that before they render.
    m_hBitmap = CreateDIB(std::max(layout.width, 4), std::max(layout.height, 1), depth);
    if (m_hBitmap) {
        DIBSet(m_hBitmap, 0);
        if (depth == 8 && v->m_pPalette)
            DibSetPalette(m_hBitmap, v->m_pPalette);
    }
    // The new bitmap is blank, so every plane of the tile axis has to be rendered again, whatever
    // was pending before.
    Pending().m_begin[t] = 0;
    Pending().m_end[t] = d->m_aSize[t];
    v->InvalidateRect(nullptr, FALSE);
    UpdatePanel();
    // The layout starts unscrolled. ScrollToCurrent comes last because it needs this height
    // together with the new columns and tile height.
    m_placement = RECT{0, 0, layout.width, layout.height};
    ScrollToCurrent();
}

double CView4DPort::SetZoom(int code, int flags)
{
    CLumwiseView* v = m_pView;
    const CLumwiseDoc* d = m_pDoc;
    const int h = HAxis(), vv = VAxis();
    const bool sameUnits = Comparable(d->m_strUnit[h], d->m_strUnit[vv]);
    // Derives a zoom code from the plane's shape: a ratio of 1 gives 101 / 2 - 0.5 = 50 and a
    // ratio of 3 gives 24.75, cut to 24. It uses the axis zoom as it stands before OnResizeDoc
    // sets it anew.
    if (code < 0 && (v->m_nIgnoreAspect == 1 || !sameUnits))
        code = lw::TruncToPixel(101 / (PlaneAspect() + 1) - 1 + 0.5);
    OnResizeDoc();
    const float r = static_cast<float>(double(m_nTileHeight) / std::max(m_nTileWidth, 1));
    // The ratio travels as the bit pattern of a float inside the message parameter, so the
    // receiver has to turn the bits back rather than convert the number.
    if (v->m_viewPage.m_hWnd)
        v->m_viewPage.PostMessage(lw::viewpage::kZoom, static_cast<WPARAM>(code),
                                  static_cast<LPARAM>(std::bit_cast<uint32_t>(r)));
    // Lays out the related port with the same code. The recursion ends there, since
    // GetRelatedTiledPort gives null for a port with a document index of 0 or more.
    if (CView4DPort* related = GetRelatedTiledPort())
        related->SetZoom(code, flags);
    return r;
}

// The tile size follows from the window and the number of tiles, so a free zoom factor is refused.
HRESULT CView4DPort::SetZoomFactor(double)
{
    return E_NOTIMPL;
}

// Scrolls the least distance that shows the whole row of the current plane. For a row at 1000,
// rows of 200 and a window of 600, positions 600 to 1000 all show it, and a position already in
// that span changes nothing.
void CView4DPort::ScrollToCurrent()
{
    CLumwiseView* v = m_pView;
    RECT client{0, 0, 0, 0};
    v->GetClientRect(&client);
    const int h = int(client.bottom - client.top);
    const int layoutHeight = int(m_placement.bottom - m_placement.top);
    const int t = GetTileAxis();
    const int k = std::clamp(v->m_current[t], 0, std::max(m_pDoc->m_aSize[t] - 1, 0));
    const int s = m_nSkip + 1;
    const int top = (k / (s * std::max(m_nColumns, 1))) * (m_nTileHeight + 2);
    const int lo = std::max(top + m_nTileHeight + 2 - h, 0);
    int hi = top;
    // Keeps the window from running past the end of the layout. A layout shorter than the window
    // makes hi negative; the lo test, which comes last, then lifts the position to 0 or more.
    if (top + h > layoutHeight)
        hi = layoutHeight - h;
    int pos = ScrollPosition();
    if (pos >= lo && pos <= hi)
        return;
    if (pos > hi)
        pos = hi;
    if (pos < lo)
        pos = lo;
    m_placement.top = -pos;
    m_placement.bottom = m_placement.top + layoutHeight;
    // The main and the related port scroll together, whichever of them started it. Only the
    // other's rectangle is moved, without calling its scroll method, so the two cannot call each
    // other endlessly.
    CView4DPort* other = m_nDocIndex < 0 ? GetRelatedTiledPort() : dynamic_cast<CView4DPort*>(v->m_pPort);
    if (m_nDocIndex >= 0 && other == this)
        other = nullptr;
    if (other) {
        // The same scroll position; each port keeps its own layout's height.
        const int otherHeight = int(other->m_placement.bottom - other->m_placement.top);
        other->m_placement.top = m_placement.top;
        other->m_placement.bottom = m_placement.top + otherHeight;
    }
    if (v->m_hWnd) {
        // f is how far the bitmap's width is stretched to the client; dividing by it gives the
        // window height in layout pixels as the page.
        const double f = double(client.right - client.left) / std::max(int(m_placement.right), 1);
        SetWndScrollInfo(v, SB_VERT, SIF_ALL | SIF_DISABLENOSCROLL, pos, 0, layoutHeight - 1,
                         static_cast<UINT>(lw::TruncToPixel(h / (f > 0 ? f : 1.0) + 0.5)));
    }
}

void CView4DPort::OnVScroll(UINT code, UINT position, CScrollBar* bar)
{
    // A non-null bar is a separate control, not the window's own scroll bar.
    if (bar || code == SB_ENDSCROLL)
        return;
    CLumwiseView* v = m_pView;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    // The bar's own position, range and page are the starting point; only the thumb codes use the
    // position passed in.
    if (!v->m_hWnd || !v->GetScrollInfo(SB_VERT, &info, SIF_ALL))
        return;
    int pos = info.nPos;
    const int page = static_cast<int>(info.nPage);
    switch (code) {
    case SB_LINEUP:
        pos -= 1;
        break;
    case SB_LINEDOWN:
        pos += 1;
        break;
    case SB_PAGEUP:
        pos -= page;
        break;
    case SB_PAGEDOWN:
        pos += page;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        pos = static_cast<int>(position);
        break;
    case SB_TOP:
        pos = info.nMin;
        break;
    case SB_BOTTOM:
        pos = info.nMax;
        break;
    default:
        break;
    }
    // The last position shows the layout's last row (maximum - page + 1).
    pos = std::min(pos, info.nMax - page + 1);
    // Applied after the upper limit, so a page larger than the range ends at the minimum instead
    // of a negative position.
    pos = std::max(pos, info.nMin);
    const int layoutHeight = int(m_placement.bottom - m_placement.top);
    // Only the placement changes here. The bar itself is set from it by FillBelow when the overlay
    // is drawn.
    m_placement.top = -pos;
    m_placement.bottom = m_placement.top + layoutHeight;
    v->InvalidateRect(nullptr, FALSE);
}

void CView4DPort::OnSize(UINT, int, int)
{
    SetZoom(-1, 0);
}

void CView4DPort::OnLabelsChanged()
{
    try {
        OnResizeDoc();
        UpdatePanel();
    }
    LUMDOC_CATCH_BOX("Lumcore/src/View4D")
}

void CView4DPort::OnMetaDataChanged(LONG, LONG, LONG, VARIANT*)
{
    m_pView->InvalidateRect(nullptr, FALSE);
}

void CView4DPort::SetPalette(CPalette* palette)
{
    const lw::CViewPortHold drawing(m_pView, lw::CViewPortHold::kDrawing);
    if (m_hBitmap && palette)
        DibSetPalette(m_hBitmap, palette);
}

// Renders nothing itself: it marks the whole tile axis pending, and the next Draw does the work.
void CView4DPort::UpdateBitmap()
{
    const int t = GetTileAxis();
    Pending().m_begin[t] = 0;
    Pending().m_end[t] = m_pDoc->m_aSize[t];
    m_pView->InvalidateRect(nullptr, FALSE);
}

void CView4DPort::SetAxisOrder(const int* order)
{
    std::copy(order, order + 6, m_pView->m_aAxisOrder);
    // OnResizeDoc takes this same hold again inside SetZoom, so holds have to nest.
    const lw::CViewPortHold drawing(m_pView, lw::CViewPortHold::kDrawing);
    SetZoom(-1, 0);
    UpdatePanel();
}

void CView4DPort::SetAxisOrderIndex(int number)
{
    int order[6];
    m_pView->GetAxisOrder(order);
    SetTileOrderIndex(order, number);
    SetAxisOrder(order);
    m_pView->OnLabelsChanged();
    SetZoom(-1, 0);
}

void CView4DPort::SetTileOrderIndex(int* order, int number)
{
    IndexToAxisOrder(order, m_pDoc->m_nDims, 3, number);
}

void CView4DPort::FillTileCombo()
{
    CWnd* page = m_panel.m_hWnd ? m_panel.GetParent() : nullptr;
    auto* list = page ? static_cast<CComboBox*>(page->GetDlgItem(IDC_VIEW_AXIS)) : nullptr;
    if (!list)
        return;
    list->ResetContent();
    const CLumwiseDoc* d = m_pDoc;
    // Entry k stands for tile axis k + 4, which the selection below relies on. A document of six
    // dimensions offers axes 4 and 5, one of four dimensions offers none.
    for (int i = 4; i < std::min(d->m_nDims, 6); ++i) {
        CString text;
        text.Format("%s %s %s", static_cast<const char*>(d->m_strLabel[2]),
                    static_cast<const char*>(d->m_strLabel[3]), static_cast<const char*>(d->m_strLabel[i]));
        list->AddString(text);
    }
    list->SetCurSel(GetTileAxis() - 4);
}

// --- Tile geometry and point mapping ---

RECT* CView4DPort::GetTileRect(RECT* out, int* tile, CView4DParams* layout)
{
    *tile = std::clamp(*tile, 0, std::max(m_pDoc->m_aSize[GetTileAxis()] - 1, 0));
    *out = TileRectOf(*layout, *tile);
    return out;
}

// Moves the bitmap rectangle into window coordinates. Only the vertical part shifts, since the
// layout never scrolls sideways; a tile scrolled off the top gets negative values.
RECT CView4DPort::WindowTileRect(int tile)
{
    RECT r;
    GetTileRect(&r, &tile, this);
    r.top += m_placement.top;
    r.bottom += m_placement.top;
    return r;
}

// The inverse of WindowTileRect. With tiles of 198, 4 columns and a top of -200, the point (450,
// 250) is column 2, row 450 / 200 = 2, so tile 10; a skip of 2 makes that plane 30. The 2-pixel
// gap counts to the tile before it, and a point past the last tile gives the last plane.
int CView4DPort::PointToTileIndex(int x, int y)
{
    const int column = x / (m_nTileWidth + 2), row = (y - int(m_placement.top)) / (m_nTileHeight + 2);
    const int plane = (row * m_nColumns + column) * (m_nSkip + 1) + m_nFirstPlane;
    return std::clamp(plane, 0, std::max(m_pDoc->m_aSize[GetTileAxis()] - 1, 0));
}

// Scales the sample index to the tile: index 256 of 512 in a tile 198 wide starting at 200 gives
// 99 + 200 = 299. The offset is in pixels here, but in samples in PointToIndex.
void CView4DPort::IndexToPoint(POINT& point, const CIndex& index, double offset)
{
    const RECT r = WindowTileRect(index[GetTileAxis()]);
    const int h = HAxis(), v = VAxis();
    point.x = lw::TruncToPixel(double(index[h]) * (r.right - r.left) / std::max(m_pDoc->m_aSize[h], 1) +
                               r.left + offset);
    point.y = lw::TruncToPixel(double(index[v]) * (r.bottom - r.top) / std::max(m_pDoc->m_aSize[v], 1) +
                               r.top + offset);
}

void CView4DPort::PointToIndex(CIndex& index, POINT point, double offset)
{
    index.Clear(-1);
    const int t = GetTileAxis(), h = HAxis(), v = VAxis();
    // The tile comes first because the other two indices are measured from its corner. They are
    // not clamped: a point in the gap beside a tile gives an index of the axis size or more.
    index[t] = PointToTileIndex(point.x, point.y);
    const RECT r = WindowTileRect(index[t]);
    index[h] = lw::TruncToPixel(
        double(m_pDoc->m_aSize[h]) * (point.x - r.left) / std::max(int(r.right - r.left), 1) + offset);
    index[v] = lw::TruncToPixel(
        double(m_pDoc->m_aSize[v]) * (point.y - r.top) / std::max(int(r.bottom - r.top), 1) + offset);
}

void CView4DPort::OnLButton(UINT flags, POINT point)
{
    // Bit 1 is MK_LBUTTON, so the current plane moves only while the left button is down.
    if (flags & 1)
        SetCurrentIndex(GetTileAxis(), PointToTileIndex(point.x, point.y), TRUE, -1, 0);
}

HRESULT CView4DPort::GetViewPaneInfo(int pane, void* info, int* count)
{
    // Panes count shown tiles, not planes: pane 3 with a skip of 2 is plane 9. The rectangle
    // returned is the one in the bitmap, without the scroll offset.
    const int k = pane * (m_nSkip + 1);
    if (!info || k < 0 || k >= m_pDoc->m_aSize[GetTileAxis()])
        return E_FAIL;
    int tile = k;
    RECT r;
    GetTileRect(&r, &tile, this);
    if (r.right <= r.left)
        r.right = r.left + 1;
    if (r.bottom <= r.top)
        r.bottom = r.top + 1;
    const int h = HAxis(), v = VAxis();
    // The samples left out between neighbouring pixels: 512 samples over 198 pixels give 512 / 198
    // - 1 = 1, and a tile wider than its samples gives 0.
    const int n = WritePaneInfo(static_cast<int*>(info), r, r, h,
                                std::max(m_pDoc->m_aSize[h] / int(r.right - r.left) - 1, 0), v,
                                std::max(m_pDoc->m_aSize[v] / int(r.bottom - r.top) - 1, 0));
    if (count)
        *count = n;
    return 0;
}

HRESULT CView4DPort::GetViewPaneInfo2(int pane, void* info, int* count)
{
    const HRESULT hr = PaneInfoWithIndex(pane, info, count, GetTileAxis(), pane * (m_nSkip + 1));
    return FAILED(hr) ? hr : 0;
}

// --- Positions and new data ---

void CView4DPort::SetPosition(int axis, int value, BOOL synchronise, int docIndex)
{
    SetCurrentIndex(axis, value, synchronise, docIndex, 0);
}

void CView4DPort::SetCurrentIndex(int axis, int value, BOOL synchronise, int docIndex, int e)
{
    // When the view does not take the index, nothing is scrolled, rendered or shown.
    if (!m_pView->SetCurrent(axis, value, synchronise, docIndex, e))
        return;
    // The bitmap already holds all planes of the tile axis, so a change there needs only
    // scrolling. The across and down axes are shown whole, and just the repaint follows. An index
    // on another axis changes what every tile shows, so all are rendered again.
    if (axis == GetTileAxis())
        ScrollToCurrent();
    else if (axis != HAxis() && axis != VAxis())
        UpdateBitmap();
    m_pView->InvalidateRect(nullptr, FALSE);
    // Shows the index the view ended up with, which need not be the requested one.
    m_panel.OnSetAxisPosition(axis, m_pView->m_current[axis]);
}

// Tests axes 2 and up with exclusive ends; the channel range on axis 1 plays no part.
BOOL CView4DPort::CoversPlanes(const CIndexRange& range, const CLumwiseDoc* doc)
{
    for (int a = 2; a < std::min(doc->m_nDims, 6); ++a)
        if (range.m_begin[a] != 0 || range.m_end[a] != doc->m_aSize[a])
            return FALSE;
    return TRUE;
}

CView4DPort* CView4DPort::GetRelatedTiledPort()
{
    if (m_nDocIndex >= 0 || !m_pView->m_pRelatedPort)
        return nullptr;
    return dynamic_cast<CView4DPort*>(m_pView->m_pRelatedPort);
}

void CView4DPort::SetSkip(int number)
{
    number = std::max(number, 0);
    m_nSkip = number;
    m_pView->m_nTile[0] = number;
    // Both view fields are written before SetZoom because the main port's layout reads the skip
    // back from the view. The related port does not read it there, so it is given the number
    // directly.
    m_pView->m_nTilesToSkip = number;
    if (CView4DPort* related = GetRelatedTiledPort())
        related->m_nSkip = number;
    SetZoom(-1, 0);
}

void CView4DPort::OnInvalidate(CIndexRange& range)
{
    CLumwiseView* v = m_pView;
    const CLumwiseDoc* d = m_pDoc;
    CIndexRange& pending = Pending();
    const int t = GetTileAxis();
    if (HAxis() == 2 && VAxis() == 3 && (t == 4 || t == 5)) {
        // When the lines end short of the full height, m_end[4] is the index of the unfinished
        // plane, not an exclusive end. With 100 of 512 lines and m_end[4] = 4, last becomes 5 and
        // plane 4 is rendered too.
        const int last = range.m_end[4] + (range.m_end[3] != d->m_aSize[3] ? 1 : 0);
        if (last != pending.m_end[4])
            pending.m_end[4] = last;
        else if (range.m_begin[4] < pending.m_begin[4])
            pending.m_begin[4] = range.m_begin[4];
        if (CoversPlanes(range, d))
            pending.m_begin[t] = 0;
        // During live acquisition the current index follows the plane being filled, which is last
        // - 1.
        if (v->m_nLive) {
            SetCurrentIndex(4, std::max(last - 1, 0), FALSE, -1, 0);
            if (d->m_nDims > 5)
                SetCurrentIndex(5, range.m_end[5], FALSE, m_nDocIndex, 0);
        }
        if (m_nDocIndex >= 0 && v->m_nZTDStackMode != 0 && v->m_nAlphaState != 1) {
            // f is the chosen plane plus one, comparable with last: reference plane 6 gives 7 and
            // matches once plane 6 arrives. Then every tile is rendered again. A mode other than 1
            // or 2 gives -1.
            const int f = v->m_nZTDStackMode == 1   ? d->m_nZStackReference + 1
                          : v->m_nZTDStackMode == 2 ? v->m_nZTDStackValue + 1
                                                    : -1;
            if (f == last) {
                pending.m_begin[t] = 0;
                pending.m_end[t] = d->m_aSize[t];
            }
        }
    } else {
        // With another axis order the range cannot be mapped to a few tiles, so all of them are
        // rendered again.
        pending.m_begin[t] = 0;
        pending.m_end[t] = d->m_aSize[t];
    }
    if (m_nMode == vpm2DChannelTiled && v->m_nLive) {
        // The same rule for an unfinished plane: an end of 5 means plane 4 when its lines are
        // complete, and plane 5 while it is still filling.
        SetCurrentIndex(4, range.m_end[3] == d->m_aSize[3] ? range.m_end[4] - 1 : range.m_end[4], FALSE,
                        m_nDocIndex, 0);
        if (d->m_nDims > 5 && v->m_current[5] != range.m_end[5])
            SetCurrentIndex(5, range.m_end[5], FALSE, m_nDocIndex, 0);
    }
    v->InvalidateRect(nullptr, FALSE);
}

// --- Drawing ---

void CView4DPort::DrawBand(CDC* dc)
{
    RECT client{0, 0, 0, 0};
    m_pView->GetClientRect(&client);
    BITMAPINFO* bi = DIBLock(m_hBitmap);
    if (!bi)
        return;
    const int width = int(DIBWidth(bi)), height = int(DIBHeight(bi));
    DIBUnlock(m_hBitmap);
    // The scroll offset is also the first bitmap row to show. The band ends at the window or at
    // the bitmap, whichever comes first.
    const int top = std::max(lw::TruncToPixel(-m_placement.top + 0.5), 0);
    const int rows = std::min(int(client.bottom - client.top), height - top);
    if (rows <= 0)
        return;
    // Source and destination have the same number of rows, so nothing is scaled vertically;
    // horizontally the bitmap is stretched over the few pixels lost by rounding its width to a
    // multiple of 4.
    RECT dest{client.left, client.top, client.right, client.top + rows};
    RECT source{0, top, width, top + rows};
    PaintDIB(*dc, &dest, m_hBitmap, &source, m_pView->m_pPalette, nullptr);
}

void CView4DPort::Draw(CDC* dc, BOOL related)
{
    dc->SetBkColor(RGB(0, 0, 0));
    const lw::CViewPortHold drawing(m_pView, lw::CViewPortHold::kDrawing);
    // An exception must not escape into the paint handling; the picture is left as it is and a
    // debug message is written.
    try {
        if (!m_pDoc->m_pDataHolder && !m_pDoc->m_pData) {
            // Nothing to show: the background.
            RECT client{0, 0, 0, 0};
            m_pView->GetClientRect(&client);
            dc->FillSolidRect(&client, RGB(0, 0, 0));
        } else if (m_hBitmap) {
            // The port passes itself as the layout and its own bitmap as the target; printing
            // calls the same render with a one-tile record instead.
            RenderBitmap(this, Pending(), related);
            DrawBand(dc);
        }
    } catch (...) {
        ::OutputDebugStringA("tiled port: the paint failed\n");
    }
}

void CView4DPort::FillBelow(CDC* dc)
{
    RECT client{0, 0, 0, 0};
    m_pView->GetClientRect(&client);
    LONG limit = client.bottom;
    // During a paint only the part down to the invalid rectangle's bottom is filled; another DC is
    // filled to the bottom of the client.
    if (auto* paint = dynamic_cast<CPaintDC*>(dc))
        limit = paint->m_ps.rcPaint.bottom;
    if (m_placement.bottom < limit) {
        const RECT strip{client.left, m_placement.bottom, client.right, limit};
        // Takes the DC's background colour, so the caller has to set it first, as both DrawOverlay
        // methods do.
        dc->FillSolidRect(&strip, dc->GetBkColor());
    }
    if (m_pView->m_hWnd)
        SetWndScrollInfo(m_pView, SB_VERT, SIF_ALL | SIF_DISABLENOSCROLL, -int(m_placement.top), 0,
                         int(m_placement.bottom - m_placement.top) - 1,
                         static_cast<UINT>(client.bottom - client.top));
}

void CView4DPort::DrawCursorAndLabels(CDC* dc)
{
    CLumwiseView* v = m_pView;
    const int t = GetTileAxis();
    if (v->m_nShowCursor) {
        // Stores the clamped index back in the view, so the frame is drawn around a tile that
        // exists.
        v->m_current[t] = std::clamp(v->m_current[t], 0, std::max(m_pDoc->m_aSize[t] - 1, 0));
        const RECT r = WindowTileRect(v->m_current[t]);
        CPen pen(PS_SOLID, 2, RGB(255, 0, 0));
        CPen* old = dc->SelectObject(&pen);
        dc->MoveTo(r.left, r.top);
        dc->LineTo(r.left, r.bottom - 1);
        dc->LineTo(r.right - 1, r.bottom - 1);
        dc->LineTo(r.right - 1, r.top);
        dc->LineTo(r.left, r.top);
        // The old pen has to be back in the DC before the local pen is destroyed at the end of the
        // block.
        dc->SelectObject(old);
    }
    if (!v->m_nShowIndex || m_nTileHeight < 16)
        return;
    dc->SetTextColor(RGB(255, 255, 255));
    dc->SetBkColor(RGB(0, 0, 0));
    dc->SetBkMode(OPAQUE);
    const int s = m_nSkip + 1;
    for (int i = 0; i < m_pDoc->m_aSize[t]; i += s) {
        const RECT r = WindowTileRect(i);
        const CString label = FittedTileLabel(dc, i, r);
        if (!label.IsEmpty())
            dc->TextOut(r.left, r.top, label, label.GetLength());
    }
}

// Falls back in steps: the full label, then the number alone, then an empty string, which the
// caller does not draw.
CString CView4DPort::FittedTileLabel(CDC* dc, int i, const RECT& tile)
{
    auto fits = [&](const CString& text) {
        const CSize extent = dc->GetTextExtent(text, text.GetLength());
        return extent.cx <= tile.right - tile.left && extent.cy <= tile.bottom - tile.top;
    };
    const CString label = TileLabel(i);
    if (label.IsEmpty() || fits(label))
        return label;
    CString number;
    number.Format(" %d", i + 1);
    return fits(number) ? number : CString();
}

CString CView4DPort::TileLabel(int i)
{
    const CLumwiseDoc* d = m_pDoc;
    const int t = GetTileAxis();
    CString text;
    if (t == 1) {
        text.Format("Channel %d", i + 1);
    } else if (d->m_dScale[t] != 0) {
        // m_dScale spans the whole axis, so plane i lies at i / size of it: length 20 over 10
        // planes puts plane 3 at 6 plus the origin. Position lists are used only when there is no
        // scale.
        const CFSi value(d->m_dScale[t] * i / std::max(d->m_aSize[t], 1) + d->m_dOrigin[t], d->m_dScale[t],
                         d->m_strUnit[t], ' ', 2);
        text.Format(" %d %s", i + 1, static_cast<const char*>(value));
    } else if (i < d->m_aPosition[t].GetSize()) {
        const int n = int(d->m_aPosition[t].GetSize());
        const CFSi value(d->m_aPosition[t][i], d->m_aPosition[t][n - 1], d->m_strUnit[t], ' ', 2);
        text.Format(" %d %s", i + 1, static_cast<const char*>(value));
    } else if (i < d->m_aPositionText[t].GetSize()) {
        text.Format(" %d %s", i + 1, static_cast<const char*>(d->m_aPositionText[t][i]));
    } else {
        text.Format(" %d", i + 1);
    }
    return text;
}

void CView4DPort::DrawOverlay(CDC* dc)
{
    try {
        dc->SetBkColor(RGB(0, 0, 0));
        dc->SetTextColor(RGB(255, 255, 255));
        FillBelow(dc);
        DrawCursorAndLabels(dc);
    } catch (...) {
        ::OutputDebugStringA("tiled port: the overlay failed\n");
    }
}

bool CView4DPort::PrintLayout(CDC* dc, CPrintInfo* info, int gap, PrintCells& cells)
{
    BITMAPINFO* bi = DIBLock(m_hBitmap);
    if (!bi)
        return false;
    const double bw = std::max<DWORD>(DIBWidth(bi), 1), bh = DIBHeight(bi);
    DIBUnlock(m_hBitmap);
    // Vertical over horizontal printer resolution, so the picture keeps its shape on a device
    // whose dots are not square.
    const double r =
        double(std::max(dc->GetDeviceCaps(LOGPIXELSY), 1)) / std::max(dc->GetDeviceCaps(LOGPIXELSX), 1);
    const double a = std::max(bh / bw * r, 1e-6);
    const int t = int(dc->GetTextExtent("Hoi", 3).cy);
    const CRect& d = info->m_rectDraw;
    const int dw = std::max(int(d.Width()), 1);
    // Six text lines and 20 pixels are kept free below the tiles for the header that Print writes
    // there.
    const int available = std::max(int(d.Height()) - 6 * t - 20, 0);
    RECT window{0, 0, 1, 1};
    m_pView->GetClientRect(&window);
    const double q =
        double(std::max<LONG>(window.right - window.left, 1)) / std::max<LONG>(window.bottom - window.top, 1);
    int* print = m_pView->m_printRect;
    print[0] = d.left;
    print[1] = d.top;
    int right, bottom;
    // Page space taller in shape than the picture makes the width the limit, otherwise the height;
    // either way 5 % is left over. A width of 4000 gives a picture 3800 wide.
    if (double(available) / dw > a) {
        const int pw = dw - dw / 20;
        right = d.left + pw;
        bottom = d.top + lw::TruncToPixel(pw * a);
        print[2] = right;
        print[3] = d.top + int(std::floor(pw / q + 0.5));
    } else {
        const int ph = available - available / 20;
        bottom = d.top + ph;
        right = d.left + lw::TruncToPixel(ph / a);
        print[3] = bottom;
        print[2] = d.left + int(std::floor(ph * q + 0.5));
    }
    const int columns = std::max(m_nColumns, 1), rows = std::max(m_nRows, 1);
    // Gaps lie only between cells: 4 columns in 3800 with a gap of 10 give (3800 - 40 + 10) / 4 =
    // 942.
    cells.width = (right - gap * columns - int(d.left) + gap) / columns;
    cells.height = (bottom - gap * rows - int(d.top) + gap) / rows;
    cells.bottom = bottom;
    const int w = std::max(std::min(cells.width, m_pDoc->m_aSize[2]), 1);
    const int h = std::max(lw::TruncToPixel(w / a), 1);
    const WORD depth = HasSchemes() ? 24 : static_cast<WORD>(m_pView->m_nColorDepth == 8 ? 8 : 24);
    // A layout of a single tile with its own bitmap. Once this method returns true, the caller has
    // to destroy that bitmap.
    cells.record = CView4DParams{};
    cells.record.m_hBitmap = CreateDIB(w, h, depth);
    if (!cells.record.m_hBitmap)
        return false;
    DIBSet(cells.record.m_hBitmap, 0);
    if (depth == 8 && m_pView->m_pPalette)
        DibSetPalette(cells.record.m_hBitmap, m_pView->m_pPalette);
    cells.record.m_nTileWidth = w;
    cells.record.m_nTileHeight = h;
    cells.record.m_area = RECT{0, 0, w, h};
    cells.record.m_nRows = 1;
    cells.record.m_nSkip = 0;
    cells.record.m_nColumns = 1;
    dc->SetBkColor(RGB(0, 0, 0));
    dc->SetTextColor(RGB(255, 255, 255));
    return true;
}

void CView4DPort::Print(CDC* dc, CPrintInfo* info)
{
    if (!dc || !info)
        return;
    CLumwiseView* v = m_pView;
    const lw::CViewPortHold drawing(v, lw::CViewPortHold::kDrawing);
    try {
        PrintCells cells;
        // The gap of 10 has to match the 10 added to each cell's width and height below.
        if (m_hBitmap && PrintLayout(dc, info, 10, cells)) {
            const CLumwiseDoc* d = m_pDoc;
            const int t = GetTileAxis(), s = m_nSkip + 1, columns = std::max(m_nColumns, 1);
            // A copy, so printing leaves the planes still pending for the screen untouched.
            CIndexRange range = Pending();
            const int w = cells.record.m_nTileWidth, h = cells.record.m_nTileHeight;
            const CRect& page = info->m_rectDraw;
            CView4DPort* related = HasRelatedPort() && v->m_nAlphaState != 1
                                       ? dynamic_cast<CView4DPort*>(v->m_pRelatedPort)
                                       : nullptr;
            for (int y = 0; y < d->m_aSize[t]; y += s) {
                range.m_begin[t] = y;
                range.m_end[t] = y + 1;
                // Makes plane y the first of the one-tile layout, so TileRectOf places it at the
                // bitmap's origin.
                cells.record.m_nFirstPlane = y;
                const int x0 = page.left + ((y % (s * columns)) / s) * (cells.width + 10);
                const int y0 = page.top + (y / (s * columns)) * (cells.height + 10);
                RECT cell{x0, y0, x0 + cells.width, y0 + cells.height};
                RECT source{0, 0, w, h};
                if (HasRelatedPort() && v->m_nAlphaState != 1) {
                    // The related document alone with AlphaState 2, else the blend of both; a
                    // related port of another kind leaves the cell empty.
                    if (related && v->m_nAlphaState == 2) {
                        related->RenderBitmap(&cells.record, range, FALSE);
                        PaintDIB(*dc, &cell, cells.record.m_hBitmap, &source, v->m_pPalette, nullptr);
                    } else if (related) {
                        v->PrintMerged(
                            dc, w, h,
                            [&](CDC* picture, bool second) {
                                // A render takes the planes it was given: each gets its own copy.
                                CIndexRange planes = range;
                                // Both documents are rendered in turn into this one bitmap, so it
                                // is cleared before each.
                                DIBSet(cells.record.m_hBitmap, 0);
                                (second ? related : this)->RenderBitmap(&cells.record, planes, FALSE);
                                PaintDIB(*picture, &source, cells.record.m_hBitmap, &source, v->m_pPalette,
                                         nullptr);
                            },
                            &source, &cell, 1);
                    }
                } else {
                    RenderBitmap(&cells.record, range, FALSE);
                    PaintDIB(*dc, &cell, cells.record.m_hBitmap, &source, v->m_pPalette, nullptr);
                }
                if (v->m_nShowIndex) {
                    CString label;
                    if (d->m_dScale[t] != 0)
                        label.Format(" %d %.1lf %s", y + 1,
                                     d->m_dScale[t] * y / std::max(d->m_aSize[t], 1) + d->m_dOrigin[t],
                                     static_cast<const char*>(d->m_strUnit[t]));
                    else if (y < d->m_aPosition[t].GetSize())
                        label.Format(" %d %s", y + 1,
                                     static_cast<const char*>(CFSi(d->m_aPosition[t][y], d->m_aPosition[t][y],
                                                                   d->m_strUnit[t], ' ', 2)));
                    else
                        label.Format(" %d", y + 1);
                    dc->TextOut(x0, y0, label, label.GetLength());
                }
            }
            POINT at{page.left, cells.bottom + 20};
            PrintHeader(dc, info, &at);
            DestroyDIB(cells.record.m_hBitmap);
        }
    } catch (...) {
        ::OutputDebugStringA("tiled port: the print failed\n");
    }
}

// --- The channel-tiled port ---

CViewCTPort::CViewCTPort(CLumwiseView* view, int docIndex) : CView4DPort(view, docIndex)
{
    if (!m_pView || !m_pDoc)
        return;
    const int sync = m_pView->m_nSynchronize;
    m_pView->m_nSynchronize = 0;
    m_pView->m_dZoom = 1.0;
    // The base constructor has already laid out the view as plane tiles with the view's skip. Mode
    // and skip are set first here, then the layout runs again for channels.
    m_nSkip = 0;
    m_nMode = vpm2DChannelTiled;
    SetZoom(-1, 0);
    m_pView->InvalidateRect(nullptr, FALSE);
    m_pView->m_nSynchronize = sync;
}

// A transmitted document adds one tile after the channels; a document without channels still gets
// one.
int CViewCTPort::TileCount()
{
    return std::max(m_pDoc->m_aSize[1], 1) + (m_pDoc->m_pTransmittedDoc ? 1 : 0);
}

// With extra at 1 the index may go one past the last channel, to the transmitted tile; with 0 it
// stops at the last channel.
RECT* CViewCTPort::GetChannelTileRect(RECT* out, int* tile, CView4DParams* layout, int extra)
{
    *tile = std::clamp(*tile, 0, std::max(m_pDoc->m_aSize[1] + extra - 1, 0));
    *out = TileRectOf(*layout, *tile);
    return out;
}

void CViewCTPort::FillTileCombo()
{
    CWnd* page = m_panel.m_hWnd ? m_panel.GetParent() : nullptr;
    auto* list = page ? static_cast<CComboBox*>(page->GetDlgItem(IDC_VIEW_AXIS)) : nullptr;
    if (!list)
        return;
    list->ResetContent();
    const CLumwiseDoc* d = m_pDoc;
    const CString text = d->m_strLabel[2] + " " + d->m_strLabel[3] + " " + d->m_strLabel[1];
    const int item = list->AddString(text);
    // Packs the axes across, down and tiled into one byte each, lowest first: 2, 3 and 1 make
    // 0x10302.
    list->SetItemData(item, static_cast<DWORD_PTR>(2 | 3 << 8 | 1 << 16));
    list->SetCurSel(item);
}

void CViewCTPort::Draw(CDC* dc, BOOL related)
{
    const int channels = m_pDoc->m_aSize[1];
    CIndexRange& pending = m_pView->m_mainRange;
    pending.m_begin[1] = 0;
    // Each paint asks for all channels again, with the transmitted tile as one more index behind
    // them.
    pending.m_end[1] = channels + (m_pDoc->m_pTransmittedDoc ? 1 : 0);
    CView4DPort::Draw(dc, related);
}

// On screen channels count from 0 after the index; the print gives no index and its fallback counts
// from 1.
CString CViewCTPort::TileLabel(int i)
{
    const CLumwiseDoc* d = m_pDoc;
    const int channels = std::max(d->m_aSize[1], 1);
    const CString unit = d->m_strUnit[1] == "channels" ? CString() : d->m_strUnit[1];
    CString text;
    if (d->m_dScale[1] != 0) {
        // A length of 320 over 32 channels from an origin of 400 puts channel 3 at 430, shown
        // after its index as "3 430" and the unit.
        text.Format("%d %d %s", i, int(std::floor(i * d->m_dScale[1] / channels + d->m_dOrigin[1] + 0.5)),
                    static_cast<const char*>(unit));
    } else if (i < d->m_aPositionText[1].GetSize()) {
        text.Format("%d %s", i, static_cast<const char*>(d->m_aPositionText[1][i]));
    } else if (i < d->m_aPosition[1].GetSize()) {
        text.Format("%d %ld %s", i, long(std::floor(d->m_aPosition[1][i] + 0.5)),
                    static_cast<const char*>(unit));
    } else {
        text.Format("%s %d", static_cast<const char*>(d->m_strLabel[1]), i);
    }
    return text;
}

CString CViewCTPort::PrintTileLabel(int i)
{
    const CLumwiseDoc* d = m_pDoc;
    const int channels = std::max(d->m_aSize[1], 1);
    const CString unit = d->m_strUnit[1] == "channels" ? CString() : d->m_strUnit[1];
    CString text;
    if (d->m_dScale[1] != 0) {
        text.Format("%d %s", int(std::floor(i * d->m_dScale[1] / channels + d->m_dOrigin[1] + 0.5)),
                    static_cast<const char*>(unit));
    } else if (i < d->m_aPositionText[1].GetSize()) {
        text = d->m_aPositionText[1][i];
    } else if (i < d->m_aPosition[1].GetSize()) {
        text.Format("%ld %s", long(std::floor(d->m_aPosition[1][i] + 0.5)), static_cast<const char*>(unit));
    } else {
        text.Format("%s %d", static_cast<const char*>(d->m_strLabel[1]), i + 1);
    }
    return text;
}

void CViewCTPort::DrawOverlay(CDC* dc)
{
    try {
        CLumwiseView* v = m_pView;
        dc->SetBkColor(RGB(0, 0, 0));
        dc->SetTextColor(RGB(255, 255, 255));
        FillBelow(dc);
        auto windowRect = [&](int tile, int extra) {
            RECT r;
            GetChannelTileRect(&r, &tile, this, extra);
            r.top += m_placement.top;
            r.bottom += m_placement.top;
            return r;
        };
        if (v->m_nShowCursor) {
            RECT r;
            // Called for its side effect: it clamps the view's current channel in place through
            // the pointer. The rectangle is then taken again with the scroll offset.
            GetChannelTileRect(&r, &v->m_current[1], this, 0);
            r = windowRect(v->m_current[1], 0);
            CPen pen(PS_SOLID, 2, RGB(255, 0, 0));
            CPen* old = dc->SelectObject(&pen);
            dc->MoveTo(r.left, r.top);
            dc->LineTo(r.left, r.bottom - 1);
            dc->LineTo(r.right - 1, r.bottom - 1);
            dc->LineTo(r.right - 1, r.top);
            dc->LineTo(r.left, r.top);
            dc->SelectObject(old);
        }
        if (!v->m_nShowIndex)
            return;
        dc->SetBkMode(OPAQUE);
        auto label = [&](const CString& text, const RECT& r) {
            const CSize extent = dc->GetTextExtent(text, text.GetLength());
            if (r.right - r.left >= extent.cx && r.bottom - r.top >= extent.cx)
                dc->TextOut(r.left, r.top, text, text.GetLength());
        };
        const int channels = m_pDoc->m_aSize[1];
        for (int i = 0; i < channels; ++i)
            label(TileLabel(i), windowRect(i, 0));
        // The transmitted tile has index channels, which only an extra of 1 lets through the
        // clamp.
        if (m_pDoc->m_pTransmittedDoc)
            label("Transmitted", windowRect(channels, 1));
    } catch (...) {
        ::OutputDebugStringA("channel-tiled port: the overlay failed\n");
    }
}

void CViewCTPort::Print(CDC* dc, CPrintInfo* info)
{
    if (!dc || !info)
        return;
    CLumwiseView* v = m_pView;
    const lw::CViewPortHold drawing(v, lw::CViewPortHold::kDrawing);
    try {
        PrintCells cells;
        // The gap of 2 has to match the 2 added to the cell size in the positions below.
        if (m_hBitmap && PrintLayout(dc, info, 2, cells)) {
            const int channels = m_pDoc->m_aSize[1], columns = std::max(m_nColumns, 1);
            const int tiles = channels + (m_pDoc->m_pTransmittedDoc ? 1 : 0);
            CIndexRange range = v->m_mainRange;
            const int w = cells.record.m_nTileWidth, h = cells.record.m_nTileHeight;
            const CRect& page = info->m_rectDraw;
            for (int i = 0; i < tiles; ++i) {
                range.m_begin[1] = i;
                range.m_end[1] = i + 1;
                // Puts channel i at the origin of the one-tile bitmap, which is then stretched
                // into its cell on the page.
                cells.record.m_nFirstPlane = i;
                const int x0 = page.left + (i % columns) * (cells.width + 2);
                const int y0 = page.top + (i / columns) * (cells.height + 2);
                RECT cell{x0, y0, x0 + cells.width, y0 + cells.height};
                RECT source{0, 0, w, h};
                RenderBitmap(&cells.record, range, FALSE);
                PaintDIB(*dc, &cell, cells.record.m_hBitmap, &source, v->m_pPalette, nullptr);
                if (!v->m_nShowIndex)
                    continue;
                const CString label = i == channels ? CString("Transmitted") : PrintTileLabel(i);
                const CSize extent = dc->GetTextExtent(label, label.GetLength());
                if (cells.width >= extent.cx && cells.height >= extent.cx)
                    dc->TextOut(x0, y0, label, label.GetLength());
            }
            POINT at{page.left, cells.bottom + 20};
            PrintHeader(dc, info, &at);
            DestroyDIB(cells.record.m_hBitmap);
        }
    } catch (...) {
        ::OutputDebugStringA("channel-tiled port: the print failed\n");
    }
}
