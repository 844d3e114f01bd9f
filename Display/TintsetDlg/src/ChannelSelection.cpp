/*
 * Draws a strip of channel columns inside a button and turns mouse presses on it into WM_NOTIFY
 * messages for the parent. Layout scales the limits in m_aItems into rectangles kept in the same
 * items, and places the group bars in m_aBorders. A pending flag defers that work to the next
 * Paint, so HitTest reads the rectangles of the last layout. Presses go through Clicked: colour
 * and visibility cells are reported at once, while a group bar starts the message loop of
 * MoveBorder, which shifts a bGroupEnd flag and reports once at the end.
 */
#include "ChannelSelection.h"

#include "TintsetFormat.h"

#include "gdi/icon.h"
#include "gdi/uidraw.h"
#include "win32/debug.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace lw::tintsetdlg
{

IMPLEMENT_DYNCREATE(CChannelSelection, CButton)

namespace
{

// One font for every strip of the library, made when the library loads.
struct LabelFontHolder {
    CFont font;
    // The size is in tenths of a point: 70 gives 7 point.
    LabelFontHolder() { font.CreatePointFont(70, "Arial"); }
};
LabelFontHolder g_labelFont;

// The visibility icon: an open eye, shared by every strip.
HICON VisibilityIcon()
{
    // Made on the first call and kept from then on, so a strip must not destroy it.
    static HICON icon = MakePatternIcon(kEyeOpenPattern, RGB(32, 32, 96));
    return icon;
}

int Width(const CRect& r)
{
    return r.right - r.left;
}

} // namespace

// The font stays owned by g_labelFont; callers select it but must not delete it.
CFont* LabelFont()
{
    return &g_labelFont.font;
}

BEGIN_MESSAGE_MAP(CChannelSelection, CButton)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CChannelSelection::CChannelSelection() = default;
CChannelSelection::~CChannelSelection() = default;

// Reached both when an existing control is attached and when the window is created. It only sets
// state, so a second run does no harm. The low four style bits hold the button type, which is
// replaced as a whole.
void CChannelSelection::Bind()
{
    m_bLayoutPending = true;
    Invalidate(FALSE);
    ModifyStyle(0x0F, BS_OWNERDRAW);
}

void CChannelSelection::PreSubclassWindow()
{
    CButton::PreSubclassWindow();
    Bind();
}

int CChannelSelection::OnCreate(LPCREATESTRUCT create)
{
    if (CButton::OnCreate(create) == -1)
        return -1;
    Bind();
    return 0;
}

// Maps the limits linearly to the client width, lowest limit at pixel 0. With 300 pixels and items
// 400-500 and 500-700 the scale is 1, giving columns 0-100 and 100-300. Swapped limits are put in
// order in the item itself.
void CChannelSelection::Layout()
{
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    const int n = static_cast<int>(m_aItems.GetSize());
    double lo = DBL_MAX, hi = DBL_MIN;
    for (int i = 0; i < n; ++i) {
        SChannelSelectionItemInfo& item = m_aItems[i];
        if (item.dLow > item.dHigh)
            std::swap(item.dLow, item.dHigh);
        lo = std::min(lo, item.dLow);
        hi = std::max(hi, item.dHigh);
    }
    // The floor keeps the division below defined when all limits coincide.
    const double range = std::max(std::fabs(hi - lo), DBL_EPSILON);
    const double scale = w / range;
    int cell = (2 * h) / 3;
    for (int i = 0; i < n; ++i) {
        SChannelSelectionItemInfo& item = m_aItems[i];
        const int x1 = static_cast<int>((item.dLow - lo) * scale + 0.5);
        const int x2 = static_cast<int>((item.dHigh - lo) * scale + 0.5);
        for (CRect* r : {&item.rcColumn, &item.rcColor, &item.rcLabel, &item.rcCheck}) {
            r->left = x1;
            r->right = x2;
        }
        // The narrowest column sets the cell height; columns of zero width are not shown and must
        // not shrink it.
        if (x2 - x1 >= 1 && x2 - x1 < cell)
            cell = x2 - x1;
    }
    // Label and check rows are one cell high each, the colour band gets the rest. A height of 60
    // with wide columns gives cell 16: colour 0-28, label 28-44, check 44-60.
    cell = std::clamp(cell, 10, 16);
    m_nColorHeight = h - 2 * cell;
    for (int i = 0; i < n; ++i) {
        SChannelSelectionItemInfo& item = m_aItems[i];
        item.rcColor.top = 0;
        item.rcColor.bottom = m_nColorHeight;
        item.rcLabel.top = m_nColorHeight;
        item.rcLabel.bottom = m_nColorHeight + cell;
        item.rcCheck.top = m_nColorHeight + cell;
        item.rcCheck.bottom = h;
        item.rcColumn.bottom = h;
    }
    const int bars = static_cast<int>(m_aBorders.GetSize());
    for (int b = 0; b < bars; ++b) {
        m_aBorders[b].top = 0;
        m_aBorders[b].bottom = m_nColorHeight;
    }
    if (n > 0 && bars > 0) {
        // Bar 0 is the left edge, bar k + 1 lies between columns k and k + 1, and the last bar is
        // the right edge. Columns meeting at 100 get a bar from 99 to 101. Paint, HitTest and
        // MoveBorder rely on this numbering.
        auto place = [&](int b, int left) {
            if (b < bars) {
                m_aBorders[b].left = left;
                m_aBorders[b].right = left + 2;
            }
        };
        place(0, m_aItems[0].rcColor.left - 1);
        for (int k = 0; k + 1 < n; ++k)
            place(k + 1, (m_aItems[k].rcColor.right + m_aItems[k + 1].rcColor.left) / 2 - 1);
        place(bars - 1, m_aItems[n - 1].rcColor.right - 2);
    }
    m_bLayoutPending = false;
}

// One shown column narrower than 16 pixels switches the whole strip to drawn check boxes, so that
// all columns look alike. Zero-width columns do not count.
bool CChannelSelection::UsesIcons() const
{
    const int n = static_cast<int>(m_aItems.GetSize());
    if (n == 0)
        return false;
    for (int i = 0; i < n; ++i) {
        const int w = Width(m_aItems[i].rcColor);
        if (w >= 1 && w <= 15)
            return false;
    }
    return true;
}

// Keeps labels to one digit except at multiples of ten: 9 gives "9", 10 gives "10", 11 gives "1",
// 20 gives "20".
CString CChannelSelection::NumberText(int n)
{
    CString text;
    text.Format("%d", n % 10 ? n % 10 : n);
    return text;
}

void CChannelSelection::Paint(CDC* target)
{
    if (m_bLayoutPending)
        Layout();
    CRect client;
    GetClientRect(&client);
    // Everything is drawn into a memory bitmap and copied at the end, so no half-drawn state shows
    // on screen.
    CDC dc;
    dc.CreateCompatibleDC(target);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(target, client.Width(), client.Height());
    CBitmap* oldBitmap = dc.SelectObject(&bitmap);

    CPen thin, thick;
    if (thin.CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW)) &&
        thick.CreatePen(PS_SOLID, 2, RGB(0, 0, 0))) {
        CPen* oldPen = dc.SelectObject(&thin);
        CFont* oldFont = dc.SelectObject(LabelFont());
        const int n = static_cast<int>(m_aItems.GetSize());
        dc.FillSolidRect(0, 0, client.Width(), m_nColorHeight, RGB(0, 0, 0));
        for (int i = 0; i < n; ++i)
            dc.FillSolidRect(&m_aItems[i].rcColumn, m_aItems[i].crColor);
        for (int i = 0; i < n; ++i) {
            const CRect& r = m_aItems[i].rcColor;
            if (Width(r) == 0)
                continue;
            dc.MoveTo(r.left, r.top);
            dc.LineTo(r.left, r.bottom);
            dc.MoveTo(r.right, r.top);
            dc.LineTo(r.right, r.bottom);
        }
        bool anyBar = false;
        const int bars = static_cast<int>(m_aBorders.GetSize());
        for (int i = 0; i < n; ++i) {
            if (m_aItems[i].bGroupEnd && Width(m_aItems[i].rcColor) != 0 && i + 1 < bars) {
                dc.FillSolidRect(&m_aBorders[i + 1], RGB(0, 0, 0));
                anyBar = true;
            }
        }
        // The outer edges get bars only if at least one group bar was drawn; an ungrouped strip
        // has none.
        if (anyBar && bars > 0) {
            dc.FillSolidRect(&m_aBorders[0], RGB(0, 0, 0));
            dc.FillSolidRect(&m_aBorders[bars - 1], RGB(0, 0, 0));
        }
        for (int i = 0; i < n; ++i) {
            if (!m_aItems[i].bColorAnchor || Width(m_aItems[i].rcColor) == 0)
                continue;
            CRect r = m_aItems[i].rcColor;
            // Widens very narrow anchors so the raised edge stays visible: a width of 1 grows by 3
            // on both sides to 7.
            if (r.Width() < 3)
                r.InflateRect(4 - r.Width(), 0);
            dc.DrawEdge(&r, EDGE_RAISED, BF_RECT);
        }
        // The columns were filled over their full height, so this must follow them to clear the
        // label and check rows.
        dc.FillSolidRect(0, m_nColorHeight, client.Width(), client.Height() - m_nColorHeight,
                         ::GetSysColor(COLOR_BTNFACE));

        const bool icons = UsesIcons();
        CPen grey;
        CPen* mark = CPen::FromHandle(static_cast<HPEN>(::GetStockObject(BLACK_PEN)));
        // Grey boxes show that visibility cannot be toggled; the icon variant uses the disabled
        // look for the same purpose.
        if (!icons && !m_bToggleVisible) {
            grey.CreatePen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
            mark = &grey;
        }
        for (int i = 0; i < n; ++i) {
            const SChannelSelectionItemInfo& item = m_aItems[i];
            if (Width(item.rcColor) == 0)
                continue;
            const CString text = NumberText(i + 1);
            CRect label = item.rcLabel;
            dc.SetTextColor(RGB(0, 0, 0));
            dc.SetBkColor(RGB(255, 255, 255));
            dc.SetBkMode(OPAQUE);
            dc.DrawText(text, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            if (icons) {
                const CRect& cell = item.rcCheck;
                const int side = std::min(cell.Width(), cell.Height());
                const CPoint at(cell.left + (cell.Width() - side) / 2, cell.top + (cell.Height() - side) / 2);
                dc.DrawState(at, CSize(side, side), VisibilityIcon(),
                             DST_ICON | (m_bToggleVisible ? DSS_NORMAL : DSS_DISABLED),
                             static_cast<HBRUSH>(nullptr));
                CRect edge = cell;
                dc.DrawEdge(&edge, item.bVisible ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
            } else {
                CRect box = item.rcCheck;
                // Cuts a wide cell to a centred square: 40 x 16 loses 12 pixels on each side.
                if (box.Width() > box.Height()) {
                    const int cut = (box.Width() - box.Height()) / 2;
                    box.left += cut;
                    box.right -= cut;
                }
                box.DeflateRect(2, 2);
                dc.SelectObject(mark);
                dc.MoveTo(box.left, box.top);
                dc.LineTo(box.right, box.top);
                dc.LineTo(box.right, box.bottom);
                dc.LineTo(box.left, box.bottom);
                dc.LineTo(box.left, box.top);
                if (item.bVisible) {
                    dc.MoveTo(box.left, box.top);
                    dc.LineTo(box.right, box.bottom);
                    dc.MoveTo(box.right, box.top);
                    dc.LineTo(box.left, box.bottom);
                }
                // Takes the mark pen out of the context again, since grey is destroyed at the end
                // of this block while the context lives on.
                dc.SelectObject(&thin);
            }
        }
        dc.SelectObject(oldPen);
        dc.SelectObject(oldFont);
    }
    CRect clip;
    target->GetClipBox(&clip);
    target->BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &dc, clip.left, clip.top, SRCCOPY);
    // The bitmap must leave the context before both are destroyed.
    dc.SelectObject(oldBitmap);
}

void CChannelSelection::OnPaint()
{
    CPaintDC dc(this);
    Paint(&dc);
}

// The context belongs to the sender of the draw request and is only wrapped here, not released.
void CChannelSelection::DrawItem(LPDRAWITEMSTRUCT item)
{
    Paint(CDC::FromHandle(item->hDC));
}

// Paint covers the whole client area, so erasing first would only cause flicker.
BOOL CChannelSelection::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CChannelSelection::OnSize(UINT type, int cx, int cy)
{
    CButton::OnSize(type, cx, cy);
    m_bLayoutPending = true;
}

// Group bars are tested first because they overlap the neighbouring colour cells. For a border,
// the item returned is the column left of the bar, whose bGroupEnd flag it shows. The last column
// is left out, so the right edge cannot be dragged.
CChannelSelection::Hit CChannelSelection::HitTest(CPoint point) const
{
    const int n = static_cast<int>(m_aItems.GetSize());
    const int bars = static_cast<int>(m_aBorders.GetSize());
    for (int k = 0; k + 1 < n; ++k) {
        if (!m_aItems[k].bGroupEnd || k + 1 >= bars)
            continue;
        CRect bar = m_aBorders[k + 1];
        // Makes the 2 pixel bar easier to catch: 99-101 reacts from 97 to 102.
        bar.InflateRect(2, 0);
        if (bar.PtInRect(point))
            return {k, kBorder};
    }
    for (int i = 0; i < n; ++i) {
        const SChannelSelectionItemInfo& item = m_aItems[i];
        if (!item.rcColumn.PtInRect(point))
            continue;
        if (item.rcColor.PtInRect(point))
            return {i, kColor};
        if (item.rcLabel.PtInRect(point))
            return {i, kLabel};
        if (item.rcCheck.PtInRect(point))
            return {i, kVisibility};
        return {i, kNoPart};
    }
    return {};
}

BOOL CChannelSelection::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    CPoint point;
    ::GetCursorPos(&point);
    ScreenToClient(&point);
    if (HitTest(point).part == kBorder) {
        ::SetCursor(::LoadCursorA(nullptr, IDC_SIZEWE));
        return TRUE;
    }
    return CButton::OnSetCursor(wnd, hitTest, message);
}

// The base class is not called: its own press handling would take the mouse capture, and
// MoveBorder refuses to start while a capture exists.
void CChannelSelection::OnLButtonDown(UINT, CPoint point)
{
    Clicked(point);
}

// The second press of a quick pair arrives as a double click; handled as a press, it still toggles
// or drags.
void CChannelSelection::OnLButtonDblClk(UINT, CPoint point)
{
    Clicked(point);
}

// SendMessage returns only after the parent has handled the notification, so callers may pass a
// header on their stack. Without a parent the result is -1.
LRESULT CChannelSelection::NotifyParent(NMHDR* header, int code)
{
    CWnd* parent = GetParent();
    if (!parent)
        return -1;
    header->hwndFrom = m_hWnd;
    header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    header->code = static_cast<UINT>(code);
    return parent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(header->idFrom),
                               reinterpret_cast<LPARAM>(header));
}

LRESULT CChannelSelection::Clicked(CPoint point)
{
    const Hit hit = HitTest(point);
    if (hit.item < 0)
        return FALSE;
    switch (hit.part) {
    case kColor: {
        SChannelSelectionNotify n{};
        n.iItem = hit.item;
        n.iAction = kActionColor;
        n.pItem = &m_aItems[hit.item];
        NotifyParent(&n.hdr, kNotifyClick);
        return FALSE;
    }
    case kVisibility: {
        if (!m_bToggleVisible)
            return FALSE;
        SChannelSelectionItemInfo& item = m_aItems[hit.item];
        // Flipped before the parent is told, so its handler sees the new state through pItem.
        item.bVisible = !item.bVisible;
        SChannelSelectionNotify n{};
        n.iItem = hit.item;
        n.iAction = kActionVisible;
        n.pItem = &item;
        NotifyParent(&n.hdr, kNotifyClick);
        return FALSE;
    }
    case kBorder:
        return MoveBorder(hit.item);
    default:
        return FALSE;
    }
}

// Runs its own message loop until the button is released, the capture is lost or the drag is
// cancelled. Column k must end a group and must not be the last column. The result is the parent's
// answer, or FALSE if nothing changed.
LRESULT CChannelSelection::MoveBorder(int k)
{
    if (::GetCapture())
        return FALSE;
    const int n = static_cast<int>(m_aItems.GetSize());
    const int bars = static_cast<int>(m_aBorders.GetSize());
    // Remembers the group ends so that a cancelled drag can restore them.
    std::vector<bool> ends(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        ends[static_cast<size_t>(i)] = m_aItems[i].bGroupEnd;
    SetCapture();
    UpdateWindow();

    // The end may move only between the neighbouring ends, so each group keeps at least one
    // column. With 8 columns and ends at 1, 4 and 7, dragging 4 allows 2 to 6.
    int lower = 0;
    for (int i = k - 1; i >= 0; --i)
        if (m_aItems[i].bGroupEnd) {
            lower = i + 1;
            break;
        }
    int upper = n - 2;
    for (int i = k + 1; i < n; ++i)
        if (m_aItems[i].bGroupEnd) {
            upper = i - 1;
            break;
        }
    upper = std::min(upper, n - 2);

    int at = k;
    bool moved = false, cancelled = false;
    auto follow = [&](int x) {
        int best = -1, bestDistance = 0;
        for (int b = 1; b <= n - 1 && b < bars; ++b) {
            const int centre = (m_aBorders[b].left + m_aBorders[b].right) / 2;
            const int distance = std::abs(centre - x);
            // On a tie the later bar wins, which matters where zero-width columns put several bars
            // at the same place.
            if (best < 0 || distance <= bestDistance) {
                best = b;
                bestDistance = distance;
            }
        }
        if (best < 0)
            return;
        // Bar b follows column b - 1. In the example above, a pointer nearest bar 1 means column 0
        // and is clamped to 2.
        const int j = std::clamp(best - 1, lower, upper);
        if (j != at && !m_aItems[j].bGroupEnd) {
            m_aItems[at].bGroupEnd = 0;
            m_aItems[j].bGroupEnd = 1;
            at = j;
            moved = true;
            TRACE("bin changed from channel %d to channel %d\n", k, at);
            Invalidate(FALSE);
            UpdateWindow();
        }
    };
    MSG msg{};
    while (::GetCapture() == m_hWnd) {
        // The quit message is posted again so that the enclosing message loop also ends.
        if (!lw::GetMessageGui(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
            CPoint point(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
            // Mouse positions may be relative to another window and are converted to this one.
            if (msg.hwnd != m_hWnd)
                ::MapWindowPoints(msg.hwnd, m_hWnd, &point, 1);
            follow(point.x);
            if (msg.message == WM_LBUTTONUP)
                break;
            continue;
        }
        if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || msg.message == WM_RBUTTONDOWN) {
            cancelled = true;
            break;
        }
        // Other keys are dropped during the drag; remaining messages are dispatched, so painting
        // goes on.
        if (msg.message == WM_KEYDOWN)
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    // The capture may already have gone to another window, which must keep it.
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    if (cancelled) {
        for (int i = 0; i < n; ++i) {
            m_aItems[i].bGroupEnd = ends[static_cast<size_t>(i)];
            Invalidate(FALSE);
            UpdateWindow();
        }
        return FALSE;
    }
    // Stays true when the bar was dragged away and back, in which case both item pointers below
    // are the same.
    if (!moved)
        return FALSE;
    TRACE("bin changed from channel %d to channel %d\n", k, at);
    SChannelSelectionMoveNotify note{};
    note.pItemFrom = &m_aItems[k];
    note.pItemTo = &m_aItems[at];
    return NotifyParent(&note.hdr, kNotifyMove);
}

} // namespace lw::tintsetdlg
