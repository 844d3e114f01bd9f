// The multi-line port: the tiles' layout and labels, point mapping over the tiles, positions and
// the mouse, the repaint limit with its timer window, and painting through a memory bitmap. The
// tiles' curves are ViewMLCurves.cpp.

#include "ViewMLPort.h"

#include "View1DPanel.h"

#include "Axis.h"
#include "LumcoreModule.h"
#include "LumwiseView.h"

#include "com/comptr.h"
#include "mfc/CPaintDC.h"
#include "mfc/CPrintInfo.h"
#include "mfc/CWinApp.h"
#include "mfc/CWnd.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"
#include "win32/tick.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr char kTimerClass[] = "CViewMLTimerWnd";
constexpr UINT_PTR kTimerId = 4300;
// Milliseconds, used both as the timer's interval and as the time after a repaint before a data
// change may repaint directly again.
constexpr ULONGLONG kRepaintPeriod = 1000;

// The window's extra bytes hold the port pointer from WM_CREATE to WM_DESTROY. Messages that come
// outside that time find null and leave the port alone.
LRESULT CALLBACK TimerWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        switch (message) {
        case WM_CREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            ::SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            return 0;
        }
        case WM_TIMER:
            if (wParam == kTimerId)
                if (auto* port = reinterpret_cast<CViewMLPort*>(::GetWindowLongPtrA(hwnd, 0)))
                    port->FlushInvalidate();
            return 0;
        case WM_DESTROY:
            // The window can go before the port, for instance together with the main window that
            // owns it. Clearing the handle keeps the port's destructor from destroying it a second
            // time.
            if (auto* port = reinterpret_cast<CViewMLPort*>(::GetWindowLongPtrA(hwnd, 0)))
                port->m_hTimerWnd = nullptr;
            ::SetWindowLongPtrA(hwnd, 0, 0);
            return 0;
        default:
            break;
        }
    }
    LUMDOC_CATCH_BOX("CViewMLTimerWndProc")
    return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND MakeTimerWindow(CViewMLPort* port)
{
    // The class is registered once, on the first call, and the result is kept. After a failure
    // each later port gets no timer window, and its held-back changes wait for the next data
    // change that comes after the period.
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &TimerWndProc;
        // Room for the one pointer that the window procedure keeps at offset 0.
        wc.cbWndExtra = sizeof(void*);
        wc.hInstance = lw::LumcoreModule();
        wc.lpszClassName = kTimerClass;
        return ::RegisterClassA(&wc) != 0;
    }();
    if (!registered)
        return nullptr;
    CWnd* main = AfxGetMainWnd();
    HWND hwnd = ::CreateWindowExA(0, kTimerClass, "", 0, 0, 0, 10, 10, main ? main->GetSafeHwnd() : nullptr,
                                  nullptr, lw::LumcoreModule(), port);
    if (hwnd)
        ::SetTimer(hwnd, kTimerId, static_cast<UINT>(kRepaintPeriod), nullptr);
    return hwnd;
}

// The active scheme of the view is a single-channel one.
bool SingleChannelScheme(IColorSchemeCollection* schemes, LONG viewIndex)
{
    CComPtr<IColorScheme> active;
    if (!schemes || FAILED(schemes->get_ActiveColorScheme(viewIndex, &active)) || !active)
        return false;
    CComPtr<ISingleColorScheme> single;
    // The kind of scheme is found by asking for the interface, and a scheme that does not offer it
    // counts as multi-channel.
    return SUCCEEDED(active->QueryInterface(IID_ISingleColorScheme, reinterpret_cast<void**>(&single))) &&
           single;
}

bool ChannelVisible(IColorSchemeCollection* schemes, LONG viewIndex, int channel)
{
    CComPtr<IViewColorScheme> scheme;
    // A scheme that cannot be fetched counts as hidden, so without a collection no channel gets a
    // tile of its own.
    if (!schemes || FAILED(schemes->GetViewColorScheme(viewIndex, channel, &scheme)) || !scheme)
        return false;
    LONG visible = 0;
    scheme->get_Visible(&visible);
    return visible != 0;
}

// "ch: %d" / "sp: %d", or with units the axis's calibrated position.
CString AxisLabel(const CLumwiseDoc* doc, bool units, int axis, int i, const char* prefix)
{
    CString text;
    // A non-empty position text wins, then the numeric position without decimals and with its
    // unit, and last the plain number counted from 1. Index 0 without units reads "ch: 1", and
    // 12.6 um at axis 3 reads "sp: 13 um".
    if (units && i < doc->m_aPositionText[axis].GetSize() && !doc->m_aPositionText[axis][i].IsEmpty()) {
        text.Format("%s: %s", prefix, static_cast<const char*>(doc->m_aPositionText[axis][i]));
    } else if (units && i < doc->m_aPosition[axis].GetSize()) {
        text.Format("%s: %.0lf %s", prefix, doc->m_aPosition[axis][i],
                    static_cast<const char*>(doc->m_strUnit[axis]));
    } else {
        text.Format("%s: %d", prefix, i + 1);
    }
    return text;
}

} // namespace

CViewMLPort::CViewMLPort(CLumwiseView* view) : CView1DPort(view, -1)
{
    m_nMode = vpmMultiLines;
    // The clock is a member function object, so the repaint limit can run on another time source
    // than the system tick.
    m_clock = [] { return ::GetTickCount64(); };
    // One default tile keeps the list from being empty before the first layout.
    m_tiles.resize(1);
    m_hTimerWnd = MakeTimerWindow(this);
}

CView1D* CViewMLPort::NewPanel()
{
    return new CViewML(this);
}

CViewMLPort::~CViewMLPort()
{
    // The panel was built with a pointer to this port, so it goes first, while the port is still
    // whole.
    m_pPanel.reset();
    // The stored pointer is cleared before the window is destroyed, so the WM_DESTROY that follows
    // does not write into a port being torn down.
    if (m_hTimerWnd) {
        ::KillTimer(m_hTimerWnd, kTimerId);
        ::SetWindowLongPtrA(m_hTimerWnd, 0, 0);
        ::DestroyWindow(m_hTimerWnd);
    }
}

// --- Layout ---

void CViewMLPort::Layout(const CRect& rect, CDC* dc)
{
    // The flag is cleared before the work, even when there is no view or document. The rest picks
    // the grid from the two view options, places the tiles, then fills in each tile's channel,
    // position and label.
    m_bLayoutDirty = false;
    CLumwiseView* v = m_pView;
    CLumwiseDoc* d = m_pDoc;
    if (!v || !d)
        return;
    IColorSchemeCollection* raw = nullptr;
    CComPtr<IColorSchemeCollection> schemes;
    if (SUCCEEDED(v->get_ColorSchemes(-1, &raw)) && raw)
        schemes.Attach(raw);
    const LONG viewIndex = v->m_nColorSchemeViewIndex;
    // For both axes 0 shows the current entry only, 1 overlays all entries in each tile and 2
    // gives each entry its own tile. A single-channel scheme forces the channel axis to 0.
    const int c = SingleChannelScheme(schemes, viewIndex) ? 0 : v->m_nDimViewOption[1];
    int y = v->m_nDimViewOption[3];
    const int channels = std::max(d->m_aSize[1], 1);
    std::vector<int> visible;
    for (int ch = 0; ch < channels; ++ch)
        if (ChannelVisible(schemes, viewIndex, ch))
            visible.push_back(ch);
    int count = 1;
    // With no visible channel there is still one tile, so the grid arithmetic below does not
    // divide by zero. That tile falls back to channel 0.
    if (c == 2)
        count = std::max<int>(static_cast<int>(visible.size()), 1);
    // Only one axis can be spread over tiles. When both ask for it the channels win and the
    // positions are overlaid.
    if (y == 2) {
        if (c == 2)
            y = 1;
        else
            count = std::max(d->m_aSize[3], 1);
    }
    m_tiles.assign(static_cast<size_t>(count), CGraphTile{});
    // The grid is as near to square as the count allows: 5 tiles give 3 columns and (5 - 1) / 3 +
    // 1 = 2 rows.
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    const int rows = (count - 1) / columns + 1;
    const int tileWidth = rect.Width() / columns, tileHeight = rect.Height() / rows;
    m_nColumns = columns;
    for (int i = 0; i < count; ++i) {
        CGraphTile& t = m_tiles[static_cast<size_t>(i)];
        t.row = i / columns;
        t.column = i % columns;
        // Each tile ends 2 pixels before the next column. What the integer division of the width
        // and height leaves over stays unused at the right and bottom.
        t.rect.SetRect(rect.left + t.column * tileWidth, rect.top + t.row * tileHeight,
                       rect.left + (t.column + 1) * tileWidth - 2, rect.top + (t.row + 1) * tileHeight);
        t.index.Clear(0);
    }
    const bool units = v->m_nUseUnits != 0;
    // The label strip is cut from the top of each tile, with the height taken from the target's
    // font: the given context, else the view's window, else 16 pixels.
    if (v->m_nShowIndex) {
        int h = 16;
        if (dc) {
            h = dc->GetTextExtent("1").cy;
        } else if (v->m_hWnd) {
            CClientDC own(v);
            h = own.GetTextExtent("1").cy;
        }
        for (CGraphTile& t : m_tiles) {
            t.rect.top += h;
            t.labelHeight = h;
        }
    }
    m_strTitle.Empty();
    // The current channel is held within the document's size, so a position from outside it still
    // gives a usable index.
    const int current = std::clamp(v->m_current[1], 0, channels - 1);
    if (c == 0) {
        m_strTitle = AxisLabel(d, units, 1, current, "ch");
        for (CGraphTile& t : m_tiles)
            t.index[1] = current;
    } else if (c == 1) {
        for (CGraphTile& t : m_tiles)
            t.index[1] = -1;
    } else {
        for (size_t i = 0; i < m_tiles.size(); ++i) {
            const int ch = i < visible.size() ? visible[i] : 0;
            m_tiles[i].index[1] = ch;
            m_tiles[i].label = AxisLabel(d, units, 1, ch, "ch");
        }
    }
    const int position = std::clamp(v->m_current[3], 0, std::max(d->m_aSize[3], 1) - 1);
    if (y == 0) {
        if (!m_strTitle.IsEmpty())
            m_strTitle += ", ";
        m_strTitle += AxisLabel(d, units, 3, position, "sp");
        for (CGraphTile& t : m_tiles)
            t.index[3] = position;
    } else if (y == 1) {
        for (CGraphTile& t : m_tiles)
            t.index[3] = -1;
    } else {
        // This case is reached only when the channels are not spread over tiles, so the number of
        // tiles is the number of positions and the label holds nothing but this text.
        for (size_t i = 0; i < m_tiles.size(); ++i) {
            m_tiles[i].index[3] = static_cast<int>(i);
            m_tiles[i].label += " " + AxisLabel(d, units, 3, static_cast<int>(i), "sp");
        }
    }
}

// --- Mapping ---

const CViewMLPort::CGraphTile* CViewMLPort::TileAt(POINT point) const
{
    // Right and bottom edges are outside, as usual for rectangles. A point in the gap between
    // columns or in a label strip belongs to no tile.
    for (const CGraphTile& t : m_tiles)
        if (point.x >= t.rect.left && point.x < t.rect.right && point.y >= t.rect.top &&
            point.y < t.rect.bottom)
            return &t;
    return nullptr;
}

int CViewMLPort::PointToGraphIndex(CIndex& index, POINT point, const RECT& rect, double offset)
{
    return CView1DPort::PointToGraphIndex(index, point, rect, offset);
}

void CViewMLPort::PointToIndex(CIndex& index, POINT point, double offset)
{
    // A point outside the tiles leaves the index as the caller set it. OnLButton relies on this:
    // it fills the index with -1 first, so a click in a gap moves nothing.
    const CGraphTile* t = TileAt(point);
    if (!t)
        return;
    PointToGraphIndex(index, point, t->rect, offset);
    // What the tile fixes replaces the base class's result, while an overlaid axis keeps whatever
    // that call left in the index.
    for (int a : {1, 3})
        if (t->index[a] != -1)
            index[a] = t->index[a];
}

void CViewMLPort::PointToPositions(ViewPosition* positions, POINT point)
{
    const CGraphTile* t = TileAt(point);
    if (!t)
        return;
    for (int i = 0; i < 6; ++i)
        positions[i].valid = 0;
    const int a = GraphAxis();
    const int width = std::max(t->rect.Width(), 1);
    // The position is interpolated across the tile's width: a range from 0 to 100 on a tile 200
    // pixels wide, 50 pixels in, gives 25.
    positions[a].value =
        double(m_pView->m_graphLast[a] - m_pView->m_graphFirst[a]) * (point.x - t->rect.left) / width +
        m_pView->m_graphFirst[a];
    positions[a].valid = 1;
    for (int axis : {1, 3}) {
        if (t->index[axis] != -1) {
            positions[axis].value = t->index[axis];
            positions[axis].valid = 1;
        }
    }
}

void CViewMLPort::IndexToPoint(POINT& point, const CIndex& index, double offset)
{
    const CGraphTile* best = nullptr;
    int bestScore = -1;
    for (const CGraphTile& t : m_tiles) {
        int score = 0;
        for (int a = 1; a <= 5; ++a)
            score += t.index[a] == index[a];
        // The tile that agrees on the most axes wins, and on a tie the later one. The start score
        // of -1 lets a tile without a single match be chosen, so m_graph is used only when the
        // list is empty.
        if (score >= bestScore) {
            bestScore = score;
            best = &t;
        }
    }
    IndexToGraphPoint(point, index, best ? best->rect : m_graph, offset);
}

void CViewMLPort::GraphTileSpans(const CIndex& index, std::vector<std::pair<POINT, POINT>>& spans)
{
    spans.clear();
    // The spans may be asked for before the next paint, so a stale layout is renewed here first.
    if (m_bLayoutDirty)
        Layout(m_graph, nullptr);
    CIndex at = index;
    for (const CGraphTile& t : m_tiles) {
        POINT top{}, bottom{};
        // Axis 0 takes 1 for one end and 0 for the other while the other axes keep the caller's
        // index, which gives one span per tile at the same place.
        at[0] = 1;
        IndexToGraphPoint(top, at, t.rect, 0.5);
        at[0] = 0;
        IndexToGraphPoint(bottom, at, t.rect, 0.5);
        spans.emplace_back(top, bottom);
    }
}

// --- Zoom, order, positions, mouse ---

double CViewMLPort::SetZoom(int, int keepBars)
{
    double zoom = 1.0;
    try {
        // The requested zoom is ignored and 0 is passed on. The layout follows the base call so
        // that it works from the graph rectangle as that call leaves it.
        zoom = CView1DPort::SetZoom(0, keepBars);
        Layout(m_graph, nullptr);
    }
    LUMDOC_CATCH_BOX("CViewMLPort::SetZoom")
    return zoom;
}

void CViewMLPort::SetAxisOrderIndex(int number)
{
    if (!m_pView)
        return;
    int order[6];
    m_pView->GetAxisOrder(order);
    const int wanted = number ? 3 : 1;
    // The wanted axis trades places with the one in slot 1, so no axis is lost or doubled: 0 1 2 3
    // 4 5 with axis 3 wanted becomes 0 3 2 1 4 5.
    for (int i = 0; i < 6; ++i)
        if (order[i] == wanted && i != 1)
            order[i] = order[1];
    order[1] = wanted;
    m_pView->SetAxisOrder(order);
    lw::TheAppProfile().WriteProfileInt("View", "MultiLineOrder", number);
}

void CViewMLPort::SetPosition(int axis, int value, BOOL propagate, int docIndex)
{
    CLumwiseView* v = m_pView;
    if (!v)
        return;
    // The comparison comes before the base call, which may change the current position. Titles and
    // tile indices are built from that position, so the layout is stale once it moves.
    if (axis >= 0 && axis < 6 && value != v->m_current[axis])
        m_bLayoutDirty = true;
    CView1DPort::SetPosition(axis, value, propagate, docIndex);
    // When only the current channel is graphed, moving to a hidden one would leave the view
    // without its channel, so it is made visible. The start value of 1 leaves the scheme alone if
    // the query fails.
    if (axis == 1 && v->m_nDimViewOption[1] == 0) {
        IColorSchemeCollection* raw = nullptr;
        if (SUCCEEDED(v->get_ColorSchemes(-1, &raw)) && raw) {
            CComPtr<IColorSchemeCollection> schemes;
            schemes.Attach(raw);
            LONG visible = 1;
            const LONG viewIndex = v->m_nColorSchemeViewIndex;
            if (SUCCEEDED(schemes->get_Visible(viewIndex, v->m_current[1], &visible)) && !visible) {
                schemes->put_Visible(viewIndex, v->m_current[1], 1);
                if (v->m_hWnd)
                    v->Invalidate(FALSE);
            }
        }
    }
}

void CViewMLPort::OnLButton(UINT flags, POINT point)
{
    CLumwiseView* v = m_pView;
    if (!v)
        return;
    // A message without the left button down ends the drag and changes no position.
    if (!(flags & MK_LBUTTON)) {
        SetMouseHeld(false);
        return;
    }
    CIndex index;
    index.Clear(-1);
    PointToIndex(index, point, 0.0);
    for (int a = 1; a <= 3; ++a)
        if (index[a] != -1 && index[a] != v->m_current[a])
            SetPosition(a, index[a], TRUE, -1);
    SetMouseHeld(true);
}

void CViewMLPort::UpdateBitmap()
{
    m_bLayoutDirty = true;
    CLumwiseView* v = m_pView;
    if (!v || !m_pDoc)
        return;
    if (v->m_hWnd)
        v->Invalidate(FALSE);
    // The panel may be absent or of another type, and the cast then gives null.
    if (auto* panel = dynamic_cast<CViewML*>(m_pPanel.get()))
        panel->UpdateChannelOption();
    if (v->m_nDimViewOption[1] != 0)
        return;
    IColorSchemeCollection* raw = nullptr;
    if (FAILED(v->get_ColorSchemes(-1, &raw)) || !raw)
        return;
    CComPtr<IColorSchemeCollection> schemes;
    schemes.Attach(raw);
    const LONG viewIndex = v->m_nColorSchemeViewIndex;
    CComPtr<IViewColorScheme> own;
    // The current channel is kept as long as the scheme has an entry for it. Otherwise the first
    // visible channel becomes the current one.
    if (SUCCEEDED(schemes->GetViewColorScheme(viewIndex, v->m_current[1], &own)) && own)
        return;
    for (int ch = 0; ch < m_pDoc->m_aSize[1]; ++ch) {
        LONG visible = 0;
        if (SUCCEEDED(schemes->get_Visible(viewIndex, ch, &visible)) && visible) {
            v->SetCurrent(1, ch, TRUE, -1);
            break;
        }
    }
}

void CViewMLPort::OnLabelsChanged()
{
    // Label texts and their strips are made by Layout, so a change of labels has to renew it
    // before the next drawing.
    m_bLayoutDirty = true;
    CView1DPort::OnLabelsChanged();
}

// --- The repaint limit ---

void CViewMLPort::OnInvalidate(CIndexRange&)
{
    // The changed range is not used, as a repaint covers the whole view. After a flush at 5000 a
    // change at 5300 only sets the flag, and the next timer tick, or a change at 6000 or later,
    // paints it.
    m_bDataChanged = true;
    if (m_clock() >= m_nextRepaint)
        FlushInvalidate();
}

void CViewMLPort::FlushInvalidate()
{
    // Without a window the flag stays set, so the change is still pending when a window exists.
    if (!m_bDataChanged || !m_pView || !m_pView->m_hWnd)
        return;
    m_bDataChanged = false;
    m_nextRepaint = m_clock() + kRepaintPeriod;
    ++m_nFlushes;
    // The background is not erased, since Draw copies a finished picture over it and erasing would
    // only flicker.
    m_pView->InvalidateRect(nullptr, FALSE);
}

// --- Painting ---

void CViewMLPort::DrawAxis(CDC* dc, const RECT& rect, COLORREF colour, int)
{
    CLumwiseView* v = m_pView;
    const CLumwiseDoc* d = m_pDoc;
    // The value axis follows the current channel, also beside a tile that shows another one. If
    // its stretch cannot be read, the range left by the tile's curves is used.
    if (v->m_current[1] != -1) {
        IChannelStretchCollection* raw = nullptr;
        if (SUCCEEDED(v->get_ChannelStretches(-1, &raw)) && raw) {
            CComPtr<IChannelStretchCollection> stretches;
            stretches.Attach(raw);
            CComPtr<IChannelStretch> stretch;
            if (SUCCEEDED(stretches->get_Item(v->m_current[1], &stretch)) && stretch) {
                sAddToBitmapArgs args{};
                v->InitBitmapArgs(-1, &args);
                double slope = 1, offset = 0;
                stretch->get_SlopeOffset(&args, &slope, &offset);
                if (slope != 0.0) {
                    m_dTop = (255 - offset) / slope;
                    m_dBottom = -offset / slope;
                }
            }
        }
    }
    CAxis axis(1);
    // The minimum takes the value at the top edge and the maximum the one at the bottom, both
    // calibrated by the axis 0 scale and origin: 530 with scale 2 and origin 5 gives 1065.
    axis.m_dMin = m_dTop * d->m_dScale[0] + d->m_dOrigin[0];
    axis.m_dMax = m_dBottom * d->m_dScale[0] + d->m_dOrigin[0];
    if (colour != static_cast<COLORREF>(-1))
        axis.m_crAxis = axis.m_crMidTick = axis.m_crMinorTick = axis.m_crText = colour;
    axis.Draw(dc, CRect(0, rect.top, rect.left, rect.bottom), 1.0);
}

void CViewMLPort::DrawXAxis(CDC* dc, int entry, const CGraphTile& tile, int columns)
{
    // The distance between columns is read from the first two tiles, which share a row when there
    // is more than one column. A pitch of 0 ends the loop after one axis.
    const int pitch = m_tiles.size() > 1 && columns > 1 ? m_tiles[1].rect.left - m_tiles[0].rect.left : 0;
    CRect strip = tile.rect;
    CString title;
    int right = strip.right;
    for (int k = 0; k < std::max(columns, 1); ++k) {
        title = CView1DPort::DrawXAxis(dc, strip, entry, true);
        right = strip.right;
        strip.OffsetRect(pitch, 0);
        if (pitch == 0)
            break;
    }
    // One title for all the columns' axes.
    const CSize extent = dc->GetTextExtent(title);
    // The title is centred from the first column's left edge to the last strip's right edge: 50 to
    // 650 with a 100 wide title starts at 300.
    const int left = tile.rect.left + (right - int(tile.rect.left) - int(extent.cx)) / 2;
    dc->TextOut(left, tile.rect.bottom + extent.cy + 12, title);
}

void CViewMLPort::DrawTile(const CGraphTile& tile, CDC* dc)
{
    if (tile.labelHeight)
        dc->TextOut(tile.rect.left + 2, tile.rect.top - tile.labelHeight + 1, tile.label);
    DrawTileCurves(dc, tile.rect, tile.index);
    CLumwiseView* v = m_pView;
    if (!v->m_nShowCursor)
        return;
    const int graphed = GraphAxis();
    for (int a = 1; a <= 3; ++a) {
        // The frame marks the tile of the current entry on an axis whose option spreads it over
        // tiles. The graphed axis is left out, and the break allows one frame per tile.
        if (a == graphed || v->m_nDimViewOption[a] != 2 || v->m_current[a] != tile.index[a])
            continue;
        CPen red;
        red.CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
        CPen* old = dc->SelectObject(&red);
        // Rectangle fills with the selected brush, so the null brush is needed to keep the curves
        // already drawn.
        CBrush* oldBrush = static_cast<CBrush*>(dc->SelectStockObject(NULL_BRUSH));
        dc->Rectangle(tile.rect.left, tile.rect.top - tile.labelHeight, tile.rect.right, tile.rect.bottom);
        dc->SelectObject(oldBrush);
        dc->SelectObject(old);
        break;
    }
}

void CViewMLPort::Draw(CDC* dc, BOOL)
{
    CLumwiseView* v = m_pView;
    if (!dc || !v || !m_pDoc)
        return;
    if (m_bLayoutDirty)
        Layout(m_graph, dc);
    CRect client;
    v->GetClientRect(&client);
    // A view without a client area still gets a picture, sized from the graph plus room at the
    // right and below.
    if (client.IsRectEmpty())
        client = CRect(0, 0, m_graph.right + 6, m_graph.bottom + 40);
    CRect clip;
    // An empty clip box would copy nothing, so the whole client area is taken instead.
    if (dc->GetClipBox(&clip) == NULLREGION || clip.IsRectEmpty())
        clip = client;
    CDC memory;
    CBitmap bitmap;
    memory.CreateCompatibleDC(dc);
    // The bitmap is made to match the target context. A new memory context holds a monochrome
    // bitmap, and matching that would lose the colours.
    bitmap.CreateCompatibleBitmap(dc, std::max(client.Width(), 1), std::max(client.Height(), 1));
    CBitmap* oldBitmap = memory.SelectObject(&bitmap);
    memory.FillSolidRect(&client, RGB(0, 0, 0));
    // The curves read this colour back to invert a pen that would vanish in it, so it has to agree
    // with the fill.
    memory.SetBkColor(RGB(0, 0, 0));
    memory.SetTextColor(RGB(255, 255, 255));
    memory.SetBkMode(TRANSPARENT);
    m_dLimit[0] = m_pDoc->m_dLimitMin;
    m_dLimit[1] = m_pDoc->m_dLimitMax;
    const CSize title = memory.GetTextExtent(m_strTitle);
    memory.TextOut(m_graph.left + (m_graph.Width() - title.cx) / 2, 2, m_strTitle);
    CPen frame;
    frame.CreatePen(PS_SOLID, 0, RGB(255, 255, 255));
    const CGraphTile* lastInFirstColumn = nullptr;
    const int stretchColour = UpdateChannelStretches();
    for (const CGraphTile& t : m_tiles) {
        DrawTile(t, &memory);
        CPen* old = memory.SelectObject(&frame);
        memory.MoveTo(t.rect.left - 1, t.rect.top);
        memory.LineTo(t.rect.left - 1, t.rect.bottom);
        memory.LineTo(t.rect.right, t.rect.bottom);
        memory.SelectObject(old);
        // Only the first column carries a value axis. The last tile seen here is in the bottom
        // row, which is where the horizontal axes belong.
        if (t.column == 0) {
            DrawAxis(&memory, t.rect, static_cast<COLORREF>(stretchColour), 1);
            lastInFirstColumn = &t;
        }
    }
    if (lastInFirstColumn)
        DrawXAxis(&memory, 2, *lastInFirstColumn, m_nColumns);
    dc->BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memory, clip.left, clip.top, SRCCOPY);
    // The bitmap has to be out of the context before both are destroyed on return.
    memory.SelectObject(oldBitmap);
}

void CViewMLPort::Print(CDC* dc, CPrintInfo* info)
{
    CLumwiseView* v = m_pView;
    if (!dc || !v || !m_pDoc)
        return;
    CRect client;
    v->GetClientRect(&client);
    if (client.Width() <= 0 || client.Height() <= 0)
        return;
    const int h = dc->GetTextExtent("Hoi").cy;
    const CRect draw =
        info ? CRect(info->m_rectDraw) : CRect(0, 0, dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES));
    // Six text lines and 20 units are kept back for title, labels and axes, and a very small page
    // gives 0 instead of a negative height.
    const int availableHeight = std::max(draw.Height() - 6 * h - 20, 0);
    const int availableWidth = draw.Width();
    // The smaller of the two ratios is used so that the whole client area fits. A client of 800 by
    // 600 on 4000 by 6000 is limited by its width and scales by 5.
    const double scale = double(client.Height()) * availableWidth >= double(client.Width()) * availableHeight
                             ? double(availableHeight) / client.Height()
                             : double(availableWidth) / client.Width();
    const int dpiX = std::max(dc->GetDeviceCaps(LOGPIXELSX), 1);
    // Printers may have different resolutions across and down. With 600 by 1200 dpi the vertical
    // scale is twice the horizontal one, which keeps the proportions.
    const double vscale = scale * dc->GetDeviceCaps(LOGPIXELSY) / dpiX;
    const CRect printed(int(m_graph.left * scale), int(m_graph.top * vscale), int(m_graph.right * scale),
                        int(m_graph.bottom * vscale));
    const int saved = dc->SaveDC();
    dc->SetBkMode(TRANSPARENT);
    dc->SetBkColor(RGB(255, 255, 255));
    dc->SetTextColor(RGB(0, 0, 0));
    m_dLimit[0] = m_pDoc->m_dLimitMin;
    m_dLimit[1] = m_pDoc->m_dLimitMax;
    // The tiles laid out on the printed page with the printer's text heights.
    Layout(printed, dc);
    const CSize title = dc->GetTextExtent(m_strTitle);
    dc->TextOut(printed.left + (printed.Width() - title.cx) / 2, std::max(0, int(printed.top) - h - 2),
                m_strTitle);
    CPen frame;
    frame.CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
    const CGraphTile* lastInFirstColumn = nullptr;
    // The tiles go straight to the printer's context without a bitmap, so lines and text use its
    // own resolution.
    for (const CGraphTile& t : m_tiles) {
        DrawTile(t, dc);
        CPen* old = dc->SelectObject(&frame);
        dc->MoveTo(t.rect.left - 1, t.rect.top);
        dc->LineTo(t.rect.left - 1, t.rect.bottom);
        dc->LineTo(t.rect.right, t.rect.bottom);
        dc->SelectObject(old);
        if (t.column == 0) {
            // The colour -1 leaves the axis in its own default colours, not the stretch colour
            // used on screen.
            DrawAxis(dc, t.rect, static_cast<COLORREF>(-1), 1);
            lastInFirstColumn = &t;
        }
    }
    if (lastInFirstColumn)
        DrawXAxis(dc, 2, *lastInFirstColumn, m_nColumns);
    dc->RestoreDC(saved);
    v->m_printRect[0] = 0;
    v->m_printRect[1] = 0;
    // The printed size is left in the view, and adding 0.5 rounds these positive values to the
    // nearest unit.
    v->m_printRect[2] = int(client.right * scale + 0.5);
    v->m_printRect[3] = int(client.Height() * vscale + 0.5);
    // Back to the screen's layout.
    Layout(m_graph, nullptr);
}
