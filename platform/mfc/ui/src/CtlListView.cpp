// "SysListView32" in report view: columns in a "SysHeader32" child, rows of texts with state,
// selection, focus, check boxes (LVS_EX_CHECKBOXES: state image 1 unchecked, 2 checked), state and
// small images from image lists, item data and owner-drawn rows; LVN_ITEMCHANGING/LVN_ITEMCHANGED,
// NM_CLICK, NM_DBLCLK and the rest to the parent. The other views are shown as the report view.

#include "CtlCommon.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace lw::ctl
{
namespace
{

constexpr int kStateIcon = 16; // width of the check box column part without a state image list

// One column of the report view. Its width is kept in step with the header child: the column
// messages push it there, and HDN_ITEMCHANGED brings a dragged width back.
struct Column {
    std::string text;
    int width = 60;
    int fmt = LVCFMT_LEFT;
    // Handed back by LVM_GETCOLUMN; it defaults to the position the column was inserted at.
    int subItem = 0;
};

// One row. texts and callback have the same length and hold at least one element, because the
// sorted insert reads texts[0] without a check; code that resizes one vector must resize the
// other.
struct Row {
    std::vector<std::string> texts; // by sub-item
    std::vector<bool> callback;     // the text is asked for (LPSTR_TEXTCALLBACK)
    // LVIS_ bits, with the overlay index in bits 8 to 11 and the state image index in bits 12 to
    // 15. Once the row is in the list, go through ChangeState so that the parent is told.
    UINT state = 0;
    LPARAM param = 0;
    // Index into the small image list; a negative value draws no icon.
    int image = 0;
    int indent = 0;
};

// The control behind the window. Proc takes the messages and changes m_columns and m_rows; Paint
// and HitTest work out their geometry afresh from the column widths, m_top, m_left and the
// header's height, so no row positions are stored. Mouse and keyboard input ends in ChangeState,
// which asks the parent before a change and reports it afterwards. The parent runs inside Notify
// and can send messages back that add or delete rows, so indexes have to be checked again, and
// references into m_rows not reused, after such a call.
class ListView final : public Control
{
  public:
    using Control::Control;
    LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;

  private:
    int Count() const { return static_cast<int>(m_rows.size()); }
    bool Valid(long long i) const { return i >= 0 && i < Count(); }
    bool OwnerDraw() const { return (Style() & LVS_OWNERDRAWFIXED) != 0; }
    bool Checkboxes() const { return (m_exStyle & LVS_EX_CHECKBOXES) != 0; }
    bool HasStateIcons() const { return Checkboxes() || m_images[LVSIL_STATE]; }
    // Widths of the state image and small icon parts of the first column (0 when absent).
    int StateWidth() const;
    int IconWidth() const;
    void DrawImages(HDC dc, int i, bool selected, bool focused);
    int HeaderHeight() const;
    // Used as a divisor by the paging and hit test code, so it has to stay above zero. Without a
    // measured height it is the text line plus 3, at least 17 pixels: a line of 13 gives 17, a
    // line of 20 gives 23.
    int RowHeight() { return m_rowHeight > 0 ? m_rowHeight : std::max(LineHeight() + 3, 17); }
    int PageRows();
    int TotalWidth() const;
    int ColumnLeft(int col) const;
    RECT RowRect(int i);
    RECT PartRect(int i, int col, int code);
    int HitTest(POINT pt, UINT* flags, int* subItem);
    std::string Text(int i, int sub);
    void SetText(Row& row, int sub, LPCSTR text);
    // Changes the state bits of a row through LVN_ITEMCHANGING/LVN_ITEMCHANGED; false when refused.
    bool ChangeState(int i, UINT state, UINT mask);
    bool ChangeParam(int i, LPARAM param);
    void SelectOnly(int i);
    void Focus(int i);
    void Toggle(int i);
    void EnsureVisible(int i);
    void SetTop(int top);
    void LayoutHeader();
    void UpdateScrollBars();
    // Columns wider than the client scroll sideways, as on Windows: the horizontal bar shows while
    // they do, m_left pixels of them lie left of the client.
    void UpdateHorizontalBar();
    void SetLeft(int left);
    NMLISTVIEW Record(int item, int sub = 0);
    LRESULT NotifyItem(UINT code, int item, int sub = 0, POINT at = {-1, -1});
    void DeleteRow(int i, bool notify);
    int Insert(const LVITEMA* item);
    BOOL GetItem(LVITEMA* item);
    BOOL SetItem(const LVITEMA* item);
    int NextItem(int start, UINT flags);
    void Click(POINT pt, WPARAM keys, bool right);
    void Key(UINT vk);

    // In display order; the position is also the index used with the header child.
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    HWND m_header = nullptr;
    DWORD m_exStyle = 0;
    // Index of the first row shown below the header; SetTop keeps it between 0 and Count() -
    // PageRows().
    int m_top = 0;
    int m_left = 0;
    // Set while UpdateHorizontalBar runs, so that a size message caused by showing the bar does
    // not enter it again.
    bool m_inHorizontalBar = false;
    // Height the parent gave for owner-drawn rows in WM_MEASUREITEM; 0 means that RowHeight()
    // derives it from the font.
    int m_rowHeight = 0;
    int m_mark = -1; // selection mark (shift anchor)
    // Indexed by LVSIL_NORMAL (0), LVSIL_SMALL (1) and LVSIL_STATE (2). Lists still set at
    // WM_DESTROY are destroyed there unless the style has LVS_SHAREIMAGELISTS.
    HIMAGELIST m_images[3] = {nullptr, nullptr, nullptr};
    // CLR_DEFAULT in the three colours stands for the system colour, looked up at each use so that
    // a change of the system colours is followed.
    COLORREF m_bk = CLR_DEFAULT;
    COLORREF m_text = CLR_DEFAULT;
    COLORREF m_textBk = CLR_DEFAULT;
    UINT m_callbackMask = 0;
    // Here -1 is a real value, a press on empty space, which is still reported as a click with
    // item -1. That is why "none" needs a different number.
    int m_clickItem = -2; // the item the left button went down on (-2: none)
    int m_clickSub = 0;
    bool m_rightClick = false;
};

// A state image list decides the width by its own image size; the fixed width serves check boxes
// without a list, or a list whose size can't be read. PartRect, HitTest and DrawImages share this
// value, so the place drawn and the place clicked agree.
int ListView::StateWidth() const
{
    int cx = 0, cy = 0;
    if (m_images[LVSIL_STATE] && ImageList_GetIconSize(m_images[LVSIL_STATE], &cx, &cy))
        return cx;
    return HasStateIcons() ? kStateIcon : 0;
}

int ListView::IconWidth() const
{
    int cx = 0, cy = 0;
    if (m_images[LVSIL_SMALL] && ImageList_GetIconSize(m_images[LVSIL_SMALL], &cx, &cy))
        return cx;
    return m_images[LVSIL_SMALL] ? 16 : 0;
}

// State image n (1 to 15) is image n - 1 of the state list; the small icon is blended with the
// highlight on selected rows and with the background on cut ones, and carries the row's overlay.
void ListView::DrawImages(HDC dc, int i, bool selected, bool focused)
{
    const Row& r = m_rows[static_cast<size_t>(i)];
    RECT row = RowRect(i);
    const int left = ColumnLeft(0);
    // Centres an image of the list in the row: for a row from 20 to 40 and an image 16 high, 20 +
    // (20 - 16) / 2 = 22.
    auto top = [&](HIMAGELIST list) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(list, &cx, &cy);
        return row.top + (row.bottom - row.top - cy) / 2;
    };
    // Index 0 means that the row has no state image, so nothing is drawn for it although its width
    // stays reserved.
    const UINT index = (r.state & LVIS_STATEIMAGEMASK) >> 12;
    if (HIMAGELIST state = m_images[LVSIL_STATE]) {
        if (index > 0)
            ImageList_Draw(state, static_cast<int>(index) - 1, dc, left, top(state), ILD_TRANSPARENT);
    } else if (Checkboxes() && index) {
        // Without a state list the box is drawn by the system: 13 pixels square, 2 pixels in from
        // the column's left edge and centred in the row, which fits the 16 pixels StateWidth()
        // reserves.
        int size = 13;
        RECT box{left + 2, row.top + (row.bottom - row.top - size) / 2, left + 2 + size, 0};
        box.bottom = box.top + size;
        DrawFrameControl(dc, &box, DFC_BUTTON,
                         DFCS_BUTTONCHECK | DFCS_FLAT | (index == 2 ? DFCS_CHECKED : 0));
    }
    HIMAGELIST small = m_images[LVSIL_SMALL];
    if (!small || r.image < 0)
        return;
    // The overlay index sits in bits 8 to 11 both in the item state and in the ILD_ draw flags, so
    // the masked bits can be passed on unshifted.
    UINT style = ILD_TRANSPARENT | (r.state & LVIS_OVERLAYMASK);
    COLORREF fg = CLR_DEFAULT;
    // Selection wins over the cut look. With fg left at CLR_DEFAULT the image list blends with the
    // system highlight colour.
    if (selected && focused) {
        style |= ILD_BLEND50;
    } else if (r.state & LVIS_CUT) {
        style |= ILD_BLEND50;
        fg = m_bk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : m_bk;
    }
    ImageList_DrawEx(small, r.image, dc, left + StateWidth(), top(small), 0, 0, CLR_NONE, fg, style);
}

// Measures the header window itself, so it gives the height LayoutHeader last set. LayoutHeader
// must therefore run before anything that depends on the rows per page.
int ListView::HeaderHeight() const
{
    if (!m_header || (Style() & LVS_NOCOLUMNHEADER))
        return 0;
    RECT r{};
    GetWindowRect(m_header, &r);
    return r.bottom - r.top;
}

// Counts whole rows only: a client 200 high with a header of 20 and rows of 17 gives 180 / 17 =
// 10. The minimum of 1 keeps paging and the scroll limits working in a window too small for one
// row.
int ListView::PageRows()
{
    RECT c = Client();
    return std::max(1, (static_cast<int>(c.bottom) - HeaderHeight()) / RowHeight());
}

int ListView::TotalWidth() const
{
    int w = 0;
    for (const Column& c : m_columns)
        w += c.width;
    return w;
}

// Client coordinate of the column's left edge, negative when it is scrolled out. Passing the
// number of columns gives the right edge of the last one, which HitTest and the grid lines rely
// on. With widths 60 and 80 and m_left 50, column 1 starts at 10 and index 2 gives 90.
int ListView::ColumnLeft(int col) const
{
    int x = -m_left;
    for (int k = 0; k < col && k < static_cast<int>(m_columns.size()); ++k)
        x += m_columns[static_cast<size_t>(k)].width;
    return x;
}

// Works for rows outside the visible range too: those above m_top get a y less than the header
// height. The width is kept at 1 or more so that a list without columns has a non-empty rectangle.
RECT ListView::RowRect(int i)
{
    int y = HeaderHeight() + (i - m_top) * RowHeight();
    return RECT{-m_left, y, std::max(TotalWidth(), 1) - m_left, y + RowHeight()};
}

// Column 0 is divided from the left into state image, icon and label; the other columns have no
// parts and give the whole cell for each code. With a state part of 16, an icon of 16 and a column
// from 0 to 100, the icon is 16 to 32, the label 32 to 100 and the select bounds 16 to 100. A
// column index past the end gives a cell of zero width.
RECT ListView::PartRect(int i, int col, int code)
{
    RECT row = RowRect(i);
    int left = ColumnLeft(col);
    int right =
        left + (col < static_cast<int>(m_columns.size()) ? m_columns[static_cast<size_t>(col)].width : 0);
    if (code == LVIR_BOUNDS && col == 0)
        return row;
    RECT r{left, row.top, right, row.bottom};
    if (col != 0)
        return r;
    int x = left + StateWidth();
    int icon = IconWidth();
    switch (code) {
    case LVIR_ICON:
        return RECT{x, row.top, x + icon, row.bottom};
    case LVIR_LABEL:
        // In a column narrower than its images the label becomes empty instead of getting a right
        // edge left of its left one.
        return RECT{x + icon, row.top, std::max(x + icon, right), row.bottom};
    case LVIR_SELECTBOUNDS:
        return RECT{x, row.top, std::max(x, right), row.bottom};
    default:
        return r;
    }
}

// Returns the row or -1, with the LVHT_ flags and the column through the optional pointers. The
// column can be set although the result is -1: without LVS_EX_FULLROWSELECT, a point in a later
// column of a non-owner-drawn row is not on the item.
int ListView::HitTest(POINT pt, UINT* flags, int* subItem)
{
    RECT c = Client();
    int sub = -1;
    UINT f = LVHT_NOWHERE;
    int item = -1;
    if (pt.y < HeaderHeight())
        f = LVHT_ABOVE;
    else if (pt.y >= c.bottom)
        f = LVHT_BELOW;
    else if (pt.x < 0)
        f = LVHT_TOLEFT;
    else if (pt.x >= c.right)
        f = LVHT_TORIGHT;
    else {
        // With a header of 20, rows of 17 and y = 60 this is (60 - 20) / 17 = 2 rows below m_top.
        int i = m_top + (pt.y - HeaderHeight()) / RowHeight();
        if (Valid(i) && pt.x < TotalWidth() - m_left) {
            for (int k = 0; k < static_cast<int>(m_columns.size()); ++k) {
                // The right edge is exclusive, so a point on a border belongs to the column on the
                // right and a column of zero width can't be hit.
                if (pt.x >= ColumnLeft(k) && pt.x < ColumnLeft(k + 1))
                    sub = k;
            }
            if (OwnerDraw()) {
                // Owner-drawn rows have no known parts. LVHT_ONITEM is the icon, label and state
                // icon bits together, so callers that look for a state icon hit must rule out this
                // combined value.
                f = LVHT_ONITEM;
            } else if (sub == 0) {
                if (HasStateIcons() && pt.x - ColumnLeft(0) < StateWidth())
                    f = LVHT_ONITEMSTATEICON;
                else if (m_images[LVSIL_SMALL] && pt.x - ColumnLeft(0) < StateWidth() + IconWidth())
                    f = LVHT_ONITEMICON;
                else
                    f = LVHT_ONITEMLABEL;
            } else {
                f = (m_exStyle & LVS_EX_FULLROWSELECT) ? LVHT_ONITEMLABEL : LVHT_NOWHERE;
            }
            if (f != LVHT_NOWHERE)
                item = i;
        }
    }
    if (flags)
        *flags = f;
    if (subItem)
        *subItem = sub;
    return item;
}

// The text to draw, measure, search or hand out. A callback text is asked from the parent with
// LVN_GETDISPINFO at each call and not stored. An unknown row or a sub-item without text gives an
// empty string.
std::string ListView::Text(int i, int sub)
{
    if (!Valid(i) || sub < 0)
        return {};
    Row& row = m_rows[static_cast<size_t>(i)];
    bool ask = static_cast<size_t>(sub) < row.callback.size() && row.callback[static_cast<size_t>(sub)];
    if (!ask)
        return static_cast<size_t>(sub) < row.texts.size() ? row.texts[static_cast<size_t>(sub)]
                                                           : std::string();
    NMLVDISPINFOA di{};
    char buffer[260] = {0};
    di.item.mask = LVIF_TEXT;
    di.item.iItem = i;
    di.item.iSubItem = sub;
    // The parent may fill this buffer or point pszText at a string of its own; both cases are
    // handled below. The result is copied at once, since the buffer ends with this call.
    di.item.pszText = buffer;
    di.item.cchTextMax = sizeof buffer;
    di.item.lParam = row.param;
    Notify(LVN_GETDISPINFOA, &di.hdr);
    if (!di.item.pszText || di.item.pszText == LPSTR_TEXTCALLBACKA)
        return {};
    if (di.item.pszText == buffer)
        return std::string(buffer, strnlen(buffer, sizeof buffer));
    return std::string(di.item.pszText);
}

// Grows both vectors together, so setting sub-item 3 of a row with one text leaves 1 and 2 empty.
// sub must not be negative; SetItem checks this and Insert passes 0.
void ListView::SetText(Row& row, int sub, LPCSTR text)
{
    size_t n = static_cast<size_t>(sub) + 1;
    if (row.texts.size() < n) {
        row.texts.resize(n);
        row.callback.resize(n, false);
    }
    // LPSTR_TEXTCALLBACK is a marker value, not a string: it is compared as a pointer and must not
    // be read.
    bool callback = text == LPSTR_TEXTCALLBACKA;
    row.callback[static_cast<size_t>(sub)] = callback;
    row.texts[static_cast<size_t>(sub)] = (callback || !text) ? std::string() : std::string(text);
}

// Prepares a notification with the row's current item data; an index outside the rows, such as -1
// for "whole list", leaves the data 0. Call it again after a change, as the record is a snapshot.
NMLISTVIEW ListView::Record(int item, int sub)
{
    NMLISTVIEW nm{};
    nm.iItem = item;
    nm.iSubItem = sub;
    nm.ptAction = POINT{0, 0};
    if (Valid(item))
        nm.lParam = m_rows[static_cast<size_t>(item)].param;
    return nm;
}

// Sends the mouse notifications with the larger NMITEMACTIVATE record, whose first fields match
// NMLISTVIEW, so parents can read it as either.
LRESULT ListView::NotifyItem(UINT code, int item, int sub, POINT at)
{
    NMITEMACTIVATE nm{};
    nm.iItem = item;
    nm.iSubItem = sub;
    nm.ptAction = at;
    if (Valid(item))
        nm.lParam = m_rows[static_cast<size_t>(item)].param;
    nm.uKeyFlags = (GetKeyState(VK_SHIFT) < 0 ? 1u : 0u) | (GetKeyState(VK_CONTROL) < 0 ? 2u : 0u);
    return Notify(code, &nm.hdr);
}

bool ListView::ChangeState(int i, UINT state, UINT mask)
{
    if (!Valid(i))
        return false;
    Row& row = m_rows[static_cast<size_t>(i)];
    UINT old = row.state;
    // Bits outside the mask keep their value: old 3 with state 0 and mask 1 gives 2.
    UINT now = (old & ~mask) | (state & mask);
    // With check boxes on, a change that would clear the state image falls back to 1, unchecked,
    // so a row can't lose its box this way.
    if ((mask & LVIS_STATEIMAGEMASK) && Checkboxes() && (now & LVIS_STATEIMAGEMASK) == 0)
        now |= INDEXTOSTATEIMAGEMASK(1);
    // Nothing to change counts as success and sends nothing, so the range selections can call this
    // for each row without flooding the parent.
    if (now == old)
        return true;
    NMLISTVIEW nm = Record(i);
    nm.uChanged = LVIF_STATE;
    // Both fields carry the complete state, not just the changed bits; the parent compares old and
    // new to see what happened.
    nm.uNewState = now;
    nm.uOldState = old;
    if (Notify(LVN_ITEMCHANGING, &nm.hdr))
        return false;
    // The parent may have deleted rows while it handled the notification.
    if (!Valid(i))
        return false;
    m_rows[static_cast<size_t>(i)].state = now;
    // At most one row has the focus. The new row is written first, then the others are cleared
    // through this same method; those nested calls set no focus bit, so they go no deeper. The
    // parent thus hears of the row losing the focus before the LVN_ITEMCHANGED of the row getting
    // it.
    if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) {
        for (int k = 0; k < Count(); ++k) {
            if (k != i && (m_rows[static_cast<size_t>(k)].state & LVIS_FOCUSED))
                ChangeState(k, 0, LVIS_FOCUSED);
        }
    }
    // The same scheme keeps a single selection when the style asks for it, also for selections
    // made by message.
    if ((now & LVIS_SELECTED) && !(old & LVIS_SELECTED) && (Style() & LVS_SINGLESEL)) {
        for (int k = 0; k < Count(); ++k) {
            if (k != i && (m_rows[static_cast<size_t>(k)].state & LVIS_SELECTED))
                ChangeState(k, 0, LVIS_SELECTED);
        }
    }
    Invalidate();
    // Filled again because the nested notifications may have changed the row's data or the rows
    // themselves.
    nm = Record(i);
    nm.uChanged = LVIF_STATE;
    nm.uNewState = now;
    nm.uOldState = old;
    Notify(LVN_ITEMCHANGED, &nm.hdr);
    return true;
}

// The index must be valid; SetItem checks it. The first notification carries the new value in
// lParam, the second reads it back from the row.
bool ListView::ChangeParam(int i, LPARAM param)
{
    if (m_rows[static_cast<size_t>(i)].param == param)
        return true;
    NMLISTVIEW nm = Record(i);
    nm.uChanged = LVIF_PARAM;
    nm.lParam = param;
    if (Notify(LVN_ITEMCHANGING, &nm.hdr))
        return false;
    m_rows[static_cast<size_t>(i)].param = param;
    nm = Record(i);
    nm.uChanged = LVIF_PARAM;
    Notify(LVN_ITEMCHANGED, &nm.hdr);
    return true;
}

// Clears the others first, then selects the row. An invalid index such as -1 just clears the whole
// selection.
void ListView::SelectOnly(int i)
{
    for (int k = 0; k < Count(); ++k) {
        if (k != i && (m_rows[static_cast<size_t>(k)].state & LVIS_SELECTED))
            ChangeState(k, 0, LVIS_SELECTED);
    }
    if (Valid(i))
        ChangeState(i, LVIS_SELECTED, LVIS_SELECTED);
}

void ListView::Focus(int i)
{
    if (Valid(i))
        ChangeState(i, LVIS_FOCUSED, LVIS_FOCUSED);
    EnsureVisible(i);
}

// Moves between images 1 and 2; a row with another image goes to 2, checked. The parent can
// refuse, as with other state changes.
void ListView::Toggle(int i)
{
    if (!Valid(i))
        return;
    UINT index = (m_rows[static_cast<size_t>(i)].state & LVIS_STATEIMAGEMASK) >> 12;
    ChangeState(i, INDEXTOSTATEIMAGEMASK(index == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
}

// With 30 rows and 10 per page the largest top is 20. The scroll bars are updated even if the top
// stays, because callers also use SetTop(m_top) after the row count or client size has changed.
void ListView::SetTop(int top)
{
    top = std::clamp(top, 0, std::max(0, Count() - PageRows()));
    if (top != m_top) {
        m_top = top;
        Invalidate();
    }
    UpdateScrollBars();
}

// Scrolls as little as possible: a row above becomes the first one, a row below the last whole
// one. With 10 rows per page and m_top 0, row 25 gives 25 - 10 + 1 = 16, so 16 to 25 are shown.
void ListView::EnsureVisible(int i)
{
    if (!Valid(i))
        return;
    if (i < m_top)
        SetTop(i);
    else if (i >= m_top + PageRows())
        SetTop(i - PageRows() + 1);
}

void ListView::LayoutHeader()
{
    // Has to come first, since it can change both the client size and m_left used below.
    UpdateHorizontalBar();
    if (!m_header)
        return;
    RECT c = Client();
    int h = (Style() & LVS_NOCOLUMNHEADER) ? 0 : LineHeight() + 6;
    // The header is shifted by the scroll offset like the columns, and made wide enough to reach
    // the client's right edge. With a client of 300, columns of 250 and no offset it is 300 wide;
    // with columns of 500 and an offset of 200 it runs from -200 to 300.
    MoveWindow(m_header, -m_left, 0, std::max<int>(c.right + m_left, TotalWidth()), h, TRUE);
    ShowWindow(m_header, h ? SW_SHOWNA : SW_HIDE);
}

void ListView::UpdateHorizontalBar()
{
    if (m_inHorizontalBar)
        return;
    m_inHorizontalBar = true;
    const int total = TotalWidth();
    const bool need = !(Style() & LVS_NOSCROLL) && total > Client().right;
    // Compared with the style first, so that the bar is switched only on a real change.
    if (need != ((Style() & WS_HSCROLL) != 0))
        ShowScrollBar(m_hwnd, SB_HORZ, need); // the client changes: the rows per page too
    // Read again because switching the bar can have resized the client.
    const int width = static_cast<int>(Client().right);
    // Once the columns fit, the offset goes back to 0; otherwise columns could stay out of sight
    // with no bar to bring them back.
    const int left = need ? std::clamp(m_left, 0, std::max(0, total - width)) : 0;
    if (left != m_left) {
        m_left = left;
        Invalidate();
    }
    if (need) {
        // The range ends at total - 1 and the page is the client width, so the thumb stops at
        // total - width: columns of 500 in a client of 300 scroll to 200 at most.
        SCROLLINFO si{sizeof si, SIF_ALL, 0, total - 1, static_cast<UINT>(std::max(width, 1)), m_left, 0};
        SetScrollInfo(m_hwnd, SB_HORZ, &si, TRUE);
    }
    m_inHorizontalBar = false;
}

// The limit is the same as in UpdateHorizontalBar. The header is a separate window and has to be
// moved along with the rows, which LayoutHeader does.
void ListView::SetLeft(int left)
{
    left = std::clamp(left, 0, std::max(0, TotalWidth() - static_cast<int>(Client().right)));
    if (left == m_left)
        return;
    m_left = left;
    LayoutHeader();
    Invalidate();
}

void ListView::UpdateScrollBars()
{
    if (Style() & LVS_NOSCROLL)
        return;
    bool need = Count() > PageRows();
    bool has = (Style() & WS_VSCROLL) != 0;
    // Switching the bar can send WM_SIZE, which comes back here through SetTop; the comparison
    // with the style then finds nothing left to switch. The client width changes too, so the
    // header and the horizontal bar are laid out again.
    if (need != has) {
        ShowScrollBar(m_hwnd, SB_VERT, need);
        LayoutHeader();
    }
    if (need) {
        SCROLLINFO si{sizeof si, SIF_ALL, 0, Count() - 1, static_cast<UINT>(PageRows()), m_top, 0};
        SetScrollInfo(m_hwnd, SB_VERT, &si, TRUE);
    }
}

// Tells the parent while the row still exists, so that it can read it and free what the item data
// refers to. Scroll position and bars are left to the caller, which saves work when many rows go.
void ListView::DeleteRow(int i, bool notify)
{
    if (notify) {
        NMLISTVIEW nm = Record(i);
        Notify(LVN_DELETEITEM, &nm.hdr);
    }
    // Checked after the notification, as the parent may have removed rows itself.
    if (!Valid(i))
        return;
    m_rows.erase(m_rows.begin() + i);
    // Keeps the mark inside the rows; it becomes -1 when the last one goes.
    if (m_mark >= Count())
        m_mark = Count() - 1;
}

// Returns the index the row really got, which can differ from the one asked for, or -1. A sub-item
// can't be inserted; its text is set later through SetItem.
int ListView::Insert(const LVITEMA* item)
{
    if (!item || item->iSubItem != 0)
        return -1;
    Row row;
    row.texts.resize(1);
    row.callback.resize(1, false);
    if (item->mask & LVIF_TEXT)
        SetText(row, 0, item->pszText);
    if (item->mask & LVIF_PARAM)
        row.param = item->lParam;
    if (item->mask & LVIF_IMAGE)
        row.image = item->iImage;
    if (item->mask & LVIF_INDENT)
        row.indent = item->iIndent;
    // Focus and selection are held back here and set after the insert through ChangeState, which
    // tells the parent and clears the other rows where only one may have the bit.
    if (item->mask & LVIF_STATE)
        row.state = item->state & item->stateMask & ~(LVIS_FOCUSED | LVIS_SELECTED);
    if (Checkboxes() && (row.state & LVIS_STATEIMAGEMASK) == 0)
        row.state |= INDEXTOSTATEIMAGEMASK(1);
    // An index past the end appends, a negative one inserts at the front.
    int at = std::clamp(item->iItem, 0, Count());
    DWORD style = Style();
    // A sorting style overrides the requested index. The search stops at the first row that sorts
    // after the new one, so equal texts keep their insertion order: "b" into "a", "b", "c" goes to
    // index 2. Callback texts are stored empty and compare as such.
    if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
        bool up = (style & LVS_SORTASCENDING) != 0;
        at = 0;
        while (at < Count()) {
            int cmp = CompareNoCase(m_rows[static_cast<size_t>(at)].texts[0], row.texts[0]);
            if (up ? cmp > 0 : cmp < 0)
                break;
            ++at;
        }
    }
    m_rows.insert(m_rows.begin() + at, std::move(row));
    NMLISTVIEW nm = Record(at);
    Notify(LVN_INSERTITEM, &nm.hdr);
    if ((item->mask & LVIF_STATE) && (item->stateMask & item->state & (LVIS_FOCUSED | LVIS_SELECTED)))
        ChangeState(at, item->state, item->stateMask & (LVIS_FOCUSED | LVIS_SELECTED));
    UpdateScrollBars();
    Invalidate();
    return at;
}

// Text is given for any sub-item, the other fields just for sub-item 0, where they belong to the
// row as a whole.
BOOL ListView::GetItem(LVITEMA* item)
{
    if (!item || !Valid(item->iItem))
        return FALSE;
    Row& row = m_rows[static_cast<size_t>(item->iItem)];
    if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0)
        CopyOut(Text(item->iItem, item->iSubItem), item->pszText, static_cast<size_t>(item->cchTextMax));
    if (item->iSubItem == 0) {
        // stateMask picks the bits the caller wants; the rest come back as 0.
        if (item->mask & LVIF_STATE)
            item->state = row.state & item->stateMask;
        if (item->mask & LVIF_PARAM)
            item->lParam = row.param;
        if (item->mask & LVIF_IMAGE)
            item->iImage = row.image;
        if (item->mask & LVIF_INDENT)
            item->iIndent = row.indent;
    }
    return TRUE;
}

// Fields are applied in turn, and those already written stay when the parent refuses the item data
// or the state later on. The row is indexed anew for each field because the notifications in
// between can change m_rows.
BOOL ListView::SetItem(const LVITEMA* item)
{
    // Column 0 is accepted even when no columns exist yet.
    if (!item || !Valid(item->iItem) || item->iSubItem < 0 ||
        item->iSubItem >= std::max<int>(1, static_cast<int>(m_columns.size())))
        return FALSE;
    int i = item->iItem;
    if (item->mask & LVIF_TEXT) {
        SetText(m_rows[static_cast<size_t>(i)], item->iSubItem, item->pszText);
        Invalidate();
    }
    if (item->iSubItem != 0)
        return TRUE;
    if (item->mask & LVIF_IMAGE)
        m_rows[static_cast<size_t>(i)].image = item->iImage;
    if (item->mask & LVIF_INDENT)
        m_rows[static_cast<size_t>(i)].indent = item->iIndent;
    if ((item->mask & LVIF_PARAM) && !ChangeParam(i, item->lParam))
        return FALSE;
    if ((item->mask & LVIF_STATE) && !ChangeState(i, item->state, item->stateMask))
        return FALSE;
    return TRUE;
}

// The start row itself is not tested: start 3 goes on with 4, or with 2 for LVNI_ABOVE. A negative
// start begins at the first row, or at the last for LVNI_ABOVE.
int ListView::NextItem(int start, UINT flags)
{
    UINT want = ((flags & LVNI_SELECTED) ? LVIS_SELECTED : 0) | ((flags & LVNI_FOCUSED) ? LVIS_FOCUSED : 0) |
                ((flags & LVNI_CUT) ? LVIS_CUT : 0) | ((flags & LVNI_DROPHILITED) ? LVIS_DROPHILITED : 0);
    int step = (flags & LVNI_ABOVE) ? -1 : 1;
    int i = start < 0 ? (step > 0 ? 0 : Count() - 1) : start + step;
    for (; Valid(i); i += step) {
        // A row must have all the wanted bits; with no state flag given, each row matches and the
        // direct neighbour is returned.
        if ((m_rows[static_cast<size_t>(i)].state & want) == want)
            return i;
    }
    return -1;
}

// Handles the button press: it changes selection and focus and remembers where the button went
// down. The click itself is reported from this record when the button comes up.
void ListView::Click(POINT pt, WPARAM keys, bool right)
{
    SetFocus(m_hwnd);
    UINT flags = 0;
    int sub = 0;
    int i = HitTest(pt, &flags, &sub);
    bool ctrl = (keys & MK_CONTROL) != 0, shift = (keys & MK_SHIFT) != 0;
    bool single = (Style() & LVS_SINGLESEL) != 0;
    // Must be tested before the flags: LVHT_ABOVE has the same value as LVHT_ONITEMSTATEICON, so
    // the bit means a check box only if a row was hit.
    if (i < 0) {
        if (!ctrl && !shift)
            SelectOnly(-1);
    } else if ((flags & LVHT_ONITEMSTATEICON) && flags != LVHT_ONITEM && Checkboxes() && !right) {
        // A click on the box changes the check alone; selection, focus and mark stay.
        Toggle(i);
    } else if (right) {
        // A right click on a selected row keeps a multiple selection, so a context menu can act on
        // all of it.
        if (!(m_rows[static_cast<size_t>(i)].state & LVIS_SELECTED))
            SelectOnly(i);
        Focus(i);
    } else if (ctrl && !single) {
        bool on = (m_rows[static_cast<size_t>(i)].state & LVIS_SELECTED) != 0;
        ChangeState(i, on ? 0 : LVIS_SELECTED, LVIS_SELECTED);
        Focus(i);
        m_mark = i;
    } else if (shift && !single && Valid(m_mark)) {
        // The range runs from the mark to the clicked row and the mark stays, so a further shift
        // click starts from the same row: mark 2 and a click on 5 selects 2 to 5, a click on 1
        // then selects 1 to 2. Rows outside the range are deselected.
        int a = std::min(m_mark, i), b = std::max(m_mark, i);
        for (int k = 0; k < Count(); ++k)
            ChangeState(k, (k >= a && k <= b) ? LVIS_SELECTED : 0, LVIS_SELECTED);
        Focus(i);
    } else {
        SelectOnly(i);
        Focus(i);
        m_mark = i;
    }
    m_clickItem = i;
    m_clickSub = std::max(sub, 0);
    m_rightClick = right;
}

void ListView::Key(UINT vk)
{
    NMLVKEYDOWN kd{};
    struct {
        NMHDR hdr;
        NMLVKEYDOWN key;
    } rec{};
    kd.wVKey = static_cast<WORD>(vk);
    rec.key = kd;
    Notify(LVN_KEYDOWN, &rec.hdr);
    // Read after the notification, since the parent may have moved the focus. It is -1 when no row
    // has it; the targets below may leave the range and are clamped after the switch.
    int focus = NextItem(-1, LVNI_FOCUSED);
    int target = focus;
    switch (vk) {
    case VK_UP:
        target = focus < 0 ? 0 : focus - 1;
        break;
    case VK_DOWN:
        target = focus + 1;
        break;
    case VK_PRIOR:
        // A page is one row less than fits, so a row of the old page stays in view: with 10 per
        // page, page up from row 15 goes to 6.
        target = focus - PageRows() + 1;
        break;
    case VK_NEXT:
        target = focus + PageRows() - 1;
        break;
    case VK_HOME:
        target = 0;
        break;
    case VK_END:
        target = Count() - 1;
        break;
    case VK_SPACE:
        if (Checkboxes() && Valid(focus)) {
            // The space bar toggles the focused row and the selected ones, each from its own
            // state, so mixed checks are swapped and not made equal.
            for (int k = 0; k < Count(); ++k) {
                if (k == focus || (m_rows[static_cast<size_t>(k)].state & LVIS_SELECTED))
                    Toggle(k);
            }
        }
        return;
    case VK_RETURN:
        Notify(NM_RETURN, nullptr);
        return;
    default:
        return;
    }
    if (Count() == 0)
        return;
    target = std::clamp(target, 0, Count() - 1);
    bool shift = GetKeyState(VK_SHIFT) < 0 && !(Style() & LVS_SINGLESEL);
    if (shift && Valid(m_mark)) {
        int a = std::min(m_mark, target), b = std::max(m_mark, target);
        for (int k = 0; k < Count(); ++k)
            ChangeState(k, (k >= a && k <= b) ? LVIS_SELECTED : 0, LVIS_SELECTED);
    } else if (GetKeyState(VK_CONTROL) >= 0) {
        SelectOnly(target);
        m_mark = target;
    }
    Focus(target);
}

LRESULT ListView::Proc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        m_header = CreateWindowExA(0, "SysHeader32", "", WS_CHILD | HDS_BUTTONS | HDS_HORZ, 0, 0, 10, 10,
                                   m_hwnd, nullptr, nullptr, nullptr);
        if (m_header)
            SendMessageA(m_header, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), 0);
        if (OwnerDraw()) {
            // The default height is offered in itemHeight, so a parent that leaves the field alone
            // gets it. The parent is asked once, here.
            MEASUREITEMSTRUCT mis{
                ODT_LISTVIEW, static_cast<UINT>(Id()), 0, 0, static_cast<UINT>(RowHeight()), 0};
            if (HWND p = Parent())
                SendMessageA(p, WM_MEASUREITEM, static_cast<WPARAM>(Id()), reinterpret_cast<LPARAM>(&mis));
            // At least 1, because 0 would mean "not measured" to RowHeight().
            m_rowHeight = std::max<int>(static_cast<int>(mis.itemHeight), 1);
        }
        LayoutHeader();
        return 0;
    case WM_DESTROY:
        if (Count()) {
            NMLISTVIEW nm = Record(-1);
            // A nonzero answer to LVN_DELETEALLITEMS tells the control to skip the LVN_DELETEITEM
            // for the single rows.
            bool each = !Notify(LVN_DELETEALLITEMS, &nm.hdr);
            // Removing from the back moves no other rows and leaves the remaining indexes as they
            // are.
            while (Count())
                DeleteRow(Count() - 1, each);
        }
        // The lists go with the control unless they are shared.
        if (!(Style() & LVS_SHAREIMAGELISTS)) {
            for (int k = 0; k < 3; ++k) {
                // The slot is emptied before the search, so a list set in two slots is destroyed
                // once, at the last of them: in slots 0 and 1, it is still found at step 0 and
                // destroyed at step 1.
                HIMAGELIST list = std::exchange(m_images[k], nullptr);
                if (list && std::find(m_images, m_images + 3, list) == m_images + 3)
                    ImageList_Destroy(list);
            }
        }
        return 0;
    case WM_SIZE:
        // Goes before SetTop: the header height and the horizontal bar determine the rows per page
        // that SetTop clamps with.
        LayoutHeader();
        SetTop(m_top);
        Invalidate();
        return 0;
    case WM_SETFONT:
        Control::Proc(message, wParam, lParam);
        if (m_header)
            SendMessageA(m_header, WM_SETFONT, wParam, lParam);
        LayoutHeader();
        return 0;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (!hdr || hdr->hwndFrom != m_header)
            return 0;
        auto* nm = reinterpret_cast<NMHEADERA*>(lParam);
        // The user dragged a divider, or a column message set the width: the header's value is
        // taken over so that the cells follow.
        if (hdr->code == HDN_ITEMCHANGEDA && nm->pitem && (nm->pitem->mask & HDI_WIDTH) && nm->iItem >= 0 &&
            nm->iItem < static_cast<int>(m_columns.size())) {
            m_columns[static_cast<size_t>(nm->iItem)].width = nm->pitem->cxy;
            LayoutHeader();
            Invalidate();
        } else if (hdr->code == HDN_ITEMCLICKA) {
            // The parent gets item -1 and the column in iSubItem.
            NMLISTVIEW lv = Record(-1, nm->iItem);
            Notify(LVN_COLUMNCLICK, &lv.hdr);
        }
        return 0;
    }
    case WM_GETDLGCODE:
        // In a dialog the arrow keys and characters come to the list; Tab and Enter are left to
        // the dialog.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        Click(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam, message == WM_RBUTTONDOWN);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        // The button did not go down here, or the press was a double click, which is reported on
        // its own.
        if (m_clickItem == -2)
            return 0;
        int item = m_clickItem;
        // Reset before the parent is told, so that messages it causes don't find the old press.
        m_clickItem = -2;
        NotifyItem(m_rightClick ? NM_RCLICK : NM_CLICK, item, m_clickSub,
                   POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (m_rightClick) {
            // The context menu request comes after NM_RCLICK and carries screen coordinates,
            // unlike the client coordinates of the mouse message.
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(m_hwnd, &pt);
            SendMessageA(m_hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hwnd), MAKELPARAM(pt.x, pt.y));
        }
        return 0;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        UINT flags = 0;
        int sub = 0;
        int i = HitTest(pt, &flags, &sub);
        bool right = message == WM_RBUTTONDBLCLK;
        // The second press of a quick pair arrives as a double click and not through Click, so the
        // box is toggled here too; otherwise every second fast click would be lost.
        if (!right && Valid(i) && (flags & LVHT_ONITEMSTATEICON) && flags != LVHT_ONITEM && Checkboxes())
            Toggle(i);
        NotifyItem(right ? NM_RDBLCLK : NM_DBLCLK, i, std::max(sub, 0), pt);
        // Checked again because the parent may have deleted rows during the double click
        // notification.
        if (!right && Valid(i))
            NotifyItem(LVN_ITEMACTIVATE, i, std::max(sub, 0), pt);
        return 0;
    }
    case WM_KEYDOWN:
        Key(static_cast<UINT>(wParam));
        return 0;
    case WM_SETFOCUS:
        Invalidate();
        Notify(NM_SETFOCUS, nullptr);
        return 0;
    case WM_KILLFOCUS:
        Invalidate();
        Notify(NM_KILLFOCUS, nullptr);
        return 0;
    case WM_VSCROLL: {
        int top = m_top;
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            --top;
            break;
        case SB_LINEDOWN:
            ++top;
            break;
        case SB_PAGEUP:
            top -= PageRows();
            break;
        case SB_PAGEDOWN:
            top += PageRows();
            break;
        case SB_TOP:
            top = 0;
            break;
        case SB_BOTTOM:
            top = Count();
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            top = HIWORD(wParam);
            break;
        default:
            break;
        }
        // SetTop clamps, so the cases above may go past either end, as SB_BOTTOM does with
        // Count().
        SetTop(top);
        return 0;
    }
    case WM_HSCROLL: {
        const int page = std::max<int>(static_cast<int>(Client().right), 1);
        int left = m_left;
        switch (LOWORD(wParam)) {
        case SB_LINELEFT:
            left -= 20;
            break;
        case SB_LINERIGHT:
            left += 20;
            break;
        case SB_PAGELEFT:
            left -= page;
            break;
        case SB_PAGERIGHT:
            left += page;
            break;
        case SB_LEFT:
            left = 0;
            break;
        case SB_RIGHT:
            left = TotalWidth();
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            left = HIWORD(wParam);
            break;
        default:
            break;
        }
        SetLeft(left);
        return 0;
    }
    case WM_MOUSEWHEEL:
        // Three rows per notch: a delta of 120 moves up by 3, -240 down by 6. The division comes
        // first, so less than a full notch gives 0.
        SetTop(m_top - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3);
        return 0;
    case LVM_GETITEMCOUNT:
        return Count();
    case LVM_INSERTITEMA:
        return Insert(reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_GETITEMA:
        return GetItem(reinterpret_cast<LVITEMA*>(lParam));
    case LVM_SETITEMA:
        return SetItem(reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_SETITEMTEXTA: {
        auto* item = reinterpret_cast<const LVITEMA*>(lParam);
        if (!item)
            return FALSE;
        // Works on a copy: the row comes from wParam, and the caller's mask is replaced because it
        // need not be set for this message.
        LVITEMA copy = *item;
        copy.iItem = static_cast<int>(wParam);
        copy.mask = LVIF_TEXT;
        return SetItem(&copy);
    }
    case LVM_GETITEMTEXTA: {
        auto* item = reinterpret_cast<LVITEMA*>(lParam);
        if (!item || !Valid(static_cast<int>(wParam)))
            return 0;
        return CopyOut(Text(static_cast<int>(wParam), item->iSubItem), item->pszText,
                       static_cast<size_t>(std::max(item->cchTextMax, 0)));
    }
    case LVM_SETITEMSTATE: {
        auto* item = reinterpret_cast<const LVITEMA*>(lParam);
        if (!item)
            return FALSE;
        int i = static_cast<int>(wParam);
        // Index -1 addresses each row, for example to select or deselect the whole list.
        if (i == -1) {
            for (int k = 0; k < Count(); ++k)
                ChangeState(k, item->state, item->stateMask);
            return TRUE;
        }
        if (!Valid(i))
            return FALSE;
        // The first selection made by message also sets the mark if there is none, so that a later
        // shift click has a starting point.
        if ((item->stateMask & item->state & LVIS_SELECTED) && (item->stateMask & LVIS_FOCUSED) == 0)
            m_mark = m_mark < 0 ? i : m_mark;
        return ChangeState(i, item->state, item->stateMask);
    }
    case LVM_GETITEMSTATE:
        return Valid(static_cast<int>(wParam))
                   ? static_cast<LRESULT>(m_rows[wParam].state & static_cast<UINT>(lParam))
                   : 0;
    case LVM_DELETEITEM: {
        int i = static_cast<int>(wParam);
        if (!Valid(i))
            return FALSE;
        DeleteRow(i, true);
        // Fewer rows can leave m_top too large; SetTop clamps it and updates the scroll bars as
        // well.
        SetTop(m_top);
        Invalidate();
        return TRUE;
    }
    case LVM_DELETEALLITEMS: {
        NMLISTVIEW nm = Record(-1);
        bool each = !Notify(LVN_DELETEALLITEMS, &nm.hdr);
        while (Count())
            DeleteRow(Count() - 1, each);
        m_top = 0;
        m_mark = -1;
        UpdateScrollBars();
        Invalidate();
        return TRUE;
    }
    case LVM_GETNEXTITEM:
        return NextItem(static_cast<int>(wParam), LOWORD(lParam));
    case LVM_GETSELECTEDCOUNT:
        return std::count_if(m_rows.begin(), m_rows.end(),
                             [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; });
    case LVM_FINDITEMA: {
        auto* fi = reinterpret_cast<const LVFINDINFOA*>(lParam);
        if (!fi)
            return -1;
        int n = Count();
        int start = static_cast<int>(wParam);
        // The search begins after start and visits at most n rows. With 5 rows, start 3 and
        // LVFI_WRAP the order is 4, 0, 1, 2, 3, so the start row comes last; start -1 begins at
        // row 0.
        for (int k = 1; k <= n; ++k) {
            int i = start + k;
            if (i >= n) {
                if (!(fi->flags & LVFI_WRAP))
                    break;
                i -= n;
            }
            if (i < 0)
                continue;
            const Row& row = m_rows[static_cast<size_t>(i)];
            if ((fi->flags & LVFI_PARAM) && row.param == fi->lParam)
                return i;
            if ((fi->flags & (LVFI_STRING | LVFI_PARTIAL)) && fi->psz) {
                std::string text = Text(i, 0);
                if ((fi->flags & LVFI_PARTIAL) ? StartsNoCase(text, fi->psz)
                                               : CompareNoCase(text, fi->psz) == 0)
                    return i;
            }
        }
        return -1;
    }
    case LVM_GETITEMRECT: {
        // The rectangle is also an input: left holds the LVIR_ code for the wanted part and is
        // overwritten by the result.
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || !Valid(static_cast<int>(wParam)))
            return FALSE;
        *r = PartRect(static_cast<int>(wParam), 0, r->left);
        return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
        // Here top holds the column and left the LVIR_ code on entry; both are replaced by the
        // result.
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || !Valid(static_cast<int>(wParam)) || r->top < 0 ||
            r->top >= std::max<int>(1, static_cast<int>(m_columns.size())))
            return FALSE;
        *r = PartRect(static_cast<int>(wParam), r->top, r->left);
        return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
        auto* ht = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (!ht)
            return -1;
        int sub = 0;
        ht->iItem = HitTest(ht->pt, &ht->flags, &sub);
        if (message == LVM_SUBITEMHITTEST)
            ht->iSubItem = ht->iItem >= 0 ? sub : -1;
        return ht->iItem;
    }
    case LVM_ENSUREVISIBLE:
        EnsureVisible(static_cast<int>(wParam));
        return TRUE;
    case LVM_SCROLL:
        SetLeft(m_left + static_cast<int>(wParam));
        // The vertical distance is given in pixels but the list scrolls by whole rows: 40 pixels
        // with rows of 17 are 2 rows.
        SetTop(m_top + static_cast<int>(lParam) / RowHeight());
        return TRUE;
    case LVM_REDRAWITEMS:
    case LVM_UPDATE:
        Invalidate();
        return TRUE;
    case LVM_ARRANGE:
        return TRUE;
    case LVM_GETTOPINDEX:
        return m_top;
    case LVM_GETCOUNTPERPAGE:
        return PageRows();
    case LVM_GETORIGIN:
        if (auto* p = reinterpret_cast<POINT*>(lParam))
            *p = POINT{0, 0};
        return FALSE;
    case LVM_GETVIEWRECT:
        if (auto* r = reinterpret_cast<RECT*>(lParam)) {
            *r = RECT{0, 0, TotalWidth(), Count() * RowHeight()};
            return TRUE;
        }
        return FALSE;
    case LVM_SETITEMCOUNT:
        // Only makes room for the expected rows; the count stays as it is.
        m_rows.reserve(wParam);
        return TRUE;
    case LVM_GETSELECTIONMARK:
        return m_mark;
    case LVM_SETSELECTIONMARK: {
        int old = m_mark;
        m_mark = static_cast<int>(lParam);
        return old;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = m_exStyle;
        // A mask of 0 means that all styles are replaced; otherwise the bits outside the mask keep
        // their value.
        DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
        m_exStyle = (m_exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
        // Rows that existed before check boxes were turned on get image 1, unchecked. This is
        // written directly, so the parent gets no state notifications for it.
        if (Checkboxes() && !(old & LVS_EX_CHECKBOXES)) {
            for (Row& r : m_rows) {
                if ((r.state & LVIS_STATEIMAGEMASK) == 0)
                    r.state |= INDEXTOSTATEIMAGEMASK(1);
            }
        }
        Invalidate();
        return static_cast<LRESULT>(old);
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return static_cast<LRESULT>(m_exStyle);
    case LVM_INSERTCOLUMNA: {
        auto* col = reinterpret_cast<const LVCOLUMNA*>(lParam);
        if (!col)
            return -1;
        Column c;
        if (col->mask & LVCF_TEXT)
            c.text = col->pszText && col->pszText != LPSTR_TEXTCALLBACKA ? col->pszText : "";
        if (col->mask & LVCF_WIDTH)
            c.width = std::max(0, col->cx);
        if (col->mask & LVCF_FMT)
            c.fmt = col->fmt;
        int at = std::clamp(static_cast<int>(wParam), 0, static_cast<int>(m_columns.size()));
        c.subItem = (col->mask & LVCF_SUBITEM) ? col->iSubItem : at;
        if (at == 0)
            c.fmt = (c.fmt & ~LVCFMT_JUSTIFYMASK) | LVCFMT_LEFT; // the first column is left-aligned
        // The column is stored before the header is told, so that a notification sent back by the
        // header finds it at the same index.
        m_columns.insert(m_columns.begin() + at, c);
        if (m_header) {
            HDITEMA hd{};
            hd.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
            hd.cxy = c.width;
            hd.pszText = const_cast<LPSTR>(c.text.c_str());
            // The left, right and centre values are the same for list and header formats, so the
            // masked bits can be used directly.
            hd.fmt = (c.fmt & LVCFMT_JUSTIFYMASK) | HDF_STRING;
            SendMessageA(m_header, HDM_INSERTITEMA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&hd));
        }
        LayoutHeader();
        Invalidate();
        return at;
    }
    case LVM_SETCOLUMNA:
    case LVM_GETCOLUMNA: {
        auto* col = reinterpret_cast<LVCOLUMNA*>(lParam);
        int i = static_cast<int>(wParam);
        if (!col || i < 0 || i >= static_cast<int>(m_columns.size()))
            return FALSE;
        Column& c = m_columns[static_cast<size_t>(i)];
        if (message == LVM_GETCOLUMNA) {
            if (col->mask & LVCF_FMT)
                col->fmt = c.fmt;
            if (col->mask & LVCF_WIDTH)
                col->cx = c.width;
            if (col->mask & LVCF_SUBITEM)
                col->iSubItem = c.subItem;
            if ((col->mask & LVCF_TEXT) && col->pszText && col->cchTextMax > 0)
                CopyOut(c.text, col->pszText, static_cast<size_t>(col->cchTextMax));
            // Reading ends here; the code below is for LVM_SETCOLUMN, where fields missing from
            // the mask keep their value.
            return TRUE;
        }
        if (col->mask & LVCF_FMT)
            c.fmt = col->fmt;
        if (col->mask & LVCF_WIDTH)
            c.width = std::max(0, col->cx);
        if ((col->mask & LVCF_TEXT) && col->pszText != LPSTR_TEXTCALLBACKA)
            c.text = col->pszText ? col->pszText : "";
        if (m_header) {
            HDITEMA hd{};
            hd.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
            hd.cxy = c.width;
            hd.pszText = const_cast<LPSTR>(c.text.c_str());
            hd.fmt = (c.fmt & LVCFMT_JUSTIFYMASK) | HDF_STRING;
            SendMessageA(m_header, HDM_SETITEMA, wParam, reinterpret_cast<LPARAM>(&hd));
        }
        LayoutHeader();
        Invalidate();
        return TRUE;
    }
    case LVM_DELETECOLUMN: {
        int i = static_cast<int>(wParam);
        if (i < 0 || i >= static_cast<int>(m_columns.size()))
            return FALSE;
        m_columns.erase(m_columns.begin() + i);
        for (Row& r : m_rows) {
            // Short rows may have no text for this column; longer ones lose it, so that the later
            // texts move with their columns.
            if (static_cast<size_t>(i) < r.texts.size()) {
                r.texts.erase(r.texts.begin() + i);
                r.callback.erase(r.callback.begin() + i);
            }
            // Restores the first text that the sorted insert relies on.
            if (r.texts.empty()) {
                r.texts.resize(1);
                r.callback.resize(1, false);
            }
        }
        if (m_header)
            SendMessageA(m_header, HDM_DELETEITEM, wParam, 0);
        LayoutHeader();
        Invalidate();
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
        int i = static_cast<int>(wParam);
        return (i >= 0 && i < static_cast<int>(m_columns.size())) ? m_columns[static_cast<size_t>(i)].width
                                                                  : 0;
    }
    case LVM_SETCOLUMNWIDTH: {
        int i = static_cast<int>(wParam);
        if (i < 0 || i >= static_cast<int>(m_columns.size()))
            return FALSE;
        // The width is a signed 16-bit value, so the special widths -1 and -2 arrive as 0xFFFF and
        // 0xFFFE and need the sign extension.
        int cx = static_cast<int>(static_cast<short>(LOWORD(lParam)));
        if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
            int widest =
                cx == LVSCW_AUTOSIZE_USEHEADER ? TextWidth(m_columns[static_cast<size_t>(i)].text) + 12 : 0;
            for (int k = 0; k < Count(); ++k)
                widest =
                    std::max(widest, TextWidth(Text(k, i)) + 12 + (i == 0 ? StateWidth() + IconWidth() : 0));
            cx = widest;
        }
        LVCOLUMNA col{};
        col.mask = LVCF_WIDTH;
        col.cx = cx;
        // Goes through LVM_SETCOLUMN so that the header and the scroll bar are updated in one
        // place and negative widths become 0.
        return Proc(LVM_SETCOLUMNA, wParam, reinterpret_cast<LPARAM>(&col));
    }
    case LVM_GETHEADER:
        return reinterpret_cast<LRESULT>(m_header);
    case LVM_GETSTRINGWIDTHA:
        return lParam ? TextWidth(reinterpret_cast<LPCSTR>(lParam)) : 0;
    case LVM_SETIMAGELIST: {
        int which = static_cast<int>(wParam);
        if (which < 0 || which > 2)
            return 0;
        // The old list is returned and not destroyed, so from here on it is the caller's to free.
        HIMAGELIST old = m_images[which];
        m_images[which] = reinterpret_cast<HIMAGELIST>(lParam);
        Invalidate();
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST:
        return (wParam <= 2) ? reinterpret_cast<LRESULT>(m_images[wParam]) : 0;
    case LVM_SETBKCOLOR:
        m_bk = static_cast<COLORREF>(lParam);
        Invalidate();
        return TRUE;
    case LVM_GETBKCOLOR:
        return m_bk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : m_bk;
    case LVM_SETTEXTCOLOR:
        m_text = static_cast<COLORREF>(lParam);
        Invalidate();
        return TRUE;
    case LVM_GETTEXTCOLOR:
        return m_text == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : m_text;
    case LVM_SETTEXTBKCOLOR:
        m_textBk = static_cast<COLORREF>(lParam);
        Invalidate();
        return TRUE;
    case LVM_GETTEXTBKCOLOR:
        return m_textBk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : m_textBk;
    case LVM_SETCALLBACKMASK:
        m_callbackMask = static_cast<UINT>(wParam);
        return TRUE;
    case LVM_GETCALLBACKMASK:
        return m_callbackMask;
    case LVM_SORTITEMS: {
        auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
        if (!compare)
            return FALSE;
        LPARAM sortParam = static_cast<LPARAM>(wParam);
        // The callback compares the item data of two rows, not their indexes. Whole rows are
        // moved, so state and texts travel along, and rows that compare equal keep their order.
        std::stable_sort(m_rows.begin(), m_rows.end(), [&](const Row& a, const Row& b) {
            return compare(a.param, b.param, sortParam) < 0;
        });
        Invalidate();
        return TRUE;
    }
    case LVM_EDITLABELA:
    case LVM_GETEDITCONTROL:
    case LVM_SETITEMPOSITION:
    case LVM_GETITEMPOSITION:
    case LVM_SETCOLUMNORDERARRAY:
    case LVM_GETCOLUMNORDERARRAY:
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return 0;
    default:
        return Control::Proc(message, wParam, lParam);
    }
}

void ListView::Paint(HDC dc)
{
    RECT c = Client();
    COLORREF bk = m_bk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : m_bk;
    HBRUSH bkBrush = CreateSolidBrush(bk);
    FillRect(dc, &c, bkBrush);
    DeleteObject(bkBrush);
    COLORREF text = m_text == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : m_text;
    if (!Enabled())
        text = GetSysColor(COLOR_GRAYTEXT);
    SetBkMode(dc, TRANSPARENT);
    bool focused = Focused();
    // Without the focus the selection is hidden unless LVS_SHOWSELALWAYS is set.
    bool showSel = focused || (Style() & LVS_SHOWSELALWAYS);
    int saved = SaveDC(dc);
    // Keeps rows out of the header area; the saved state is restored at the end, as the DC belongs
    // to the caller.
    IntersectClipRect(dc, 0, HeaderHeight(), c.right, c.bottom);
    for (int i = m_top; i < Count(); ++i) {
        RECT row = RowRect(i);
        // A row that is partly visible at the bottom is still drawn, though PageRows() does not
        // count it.
        if (row.top >= c.bottom)
            break;
        const Row& r = m_rows[static_cast<size_t>(i)];
        bool selected = (r.state & LVIS_SELECTED) && showSel;
        if (OwnerDraw()) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_LISTVIEW;
            dis.CtlID = static_cast<UINT>(Id());
            dis.itemID = static_cast<UINT>(i);
            dis.itemAction = ODA_DRAWENTIRE;
            // The parent gets the real selection, even where the list's own drawing would hide it
            // for lack of focus.
            dis.itemState = ((r.state & LVIS_SELECTED) ? ODS_SELECTED : 0) |
                            ((r.state & LVIS_FOCUSED) && focused ? ODS_FOCUS : 0) |
                            (Enabled() ? 0 : ODS_DISABLED);
            dis.hwndItem = m_hwnd;
            dis.hDC = dc;
            dis.rcItem = row;
            dis.itemData = static_cast<ULONG_PTR>(r.param);
            SetTextColor(dc, text);
            if (HWND p = Parent())
                SendMessageA(p, WM_DRAWITEM, static_cast<WPARAM>(Id()), reinterpret_cast<LPARAM>(&dis));
            // The parent draws the whole row, so images, texts, focus frame and the row's grid
            // line are left out.
            continue;
        }
        // With full row select the bar starts at the icon and runs to the row's right end;
        // otherwise it covers just the label. The state image stays outside in both cases.
        RECT sel = (m_exStyle & LVS_EX_FULLROWSELECT) ? PartRect(i, 0, LVIR_SELECTBOUNDS)
                                                      : PartRect(i, 0, LVIR_LABEL);
        if (m_exStyle & LVS_EX_FULLROWSELECT)
            sel.right = row.right;
        if (selected) {
            FillRect(dc, &sel, GetSysColorBrush(focused ? COLOR_HIGHLIGHT : COLOR_3DFACE));
        } else if (m_textBk != CLR_DEFAULT && m_textBk != CLR_NONE) {
            HBRUSH b = CreateSolidBrush(m_textBk);
            FillRect(dc, &sel, b);
            DeleteObject(b);
        }
        DrawImages(dc, i, selected, focused);
        // Runs at least once, so a list without columns still shows its first texts, across the
        // client width.
        for (int col = 0; col < static_cast<int>(std::max<size_t>(m_columns.size(), 1)); ++col) {
            RECT cell = col == 0 ? PartRect(i, 0, LVIR_LABEL) : PartRect(i, col, LVIR_BOUNDS);
            if (col == 0 && m_columns.empty())
                cell.right = c.right;
            std::string t = Text(i, col);
            if (t.empty() || cell.right - cell.left < 4)
                continue;
            // The highlight text colour goes with the highlight background: it is used with the
            // focus only, and beyond column 0 only for full row select. A selected row without the
            // focus has a grey bar and keeps the normal text colour.
            bool hi = selected && focused && (col == 0 || (m_exStyle & LVS_EX_FULLROWSELECT));
            SetTextColor(dc, hi ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
            int fmt = col < static_cast<int>(m_columns.size()) ? m_columns[static_cast<size_t>(col)].fmt
                                                               : LVCFMT_LEFT;
            UINT align = (fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT    ? DT_RIGHT
                         : (fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? DT_CENTER
                                                                       : DT_LEFT;
            // A cell from 100 to 180 in a later column has its text between 106 and 174; in column
            // 0 the text starts 2 pixels after the images.
            RECT tr{cell.left + (col == 0 ? 2 : 6), cell.top, cell.right - 6, cell.bottom};
            DrawTextA(dc, t.c_str(), static_cast<int>(t.size()), &tr,
                      align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
        if ((r.state & LVIS_FOCUSED) && focused)
            DrawFocusRect(dc, &sel);
        if (m_exStyle & LVS_EX_GRIDLINES) {
            RECT line{0, row.bottom - 1, row.right, row.bottom};
            FillRect(dc, &line, GetSysColorBrush(COLOR_3DLIGHT));
        }
    }
    // The vertical lines are drawn once, after the rows and down to the client's bottom, so they
    // also cross the empty space below the last row. Each is the last pixel of its column.
    if (m_exStyle & LVS_EX_GRIDLINES) {
        for (int col = 1; col <= static_cast<int>(m_columns.size()); ++col) {
            RECT line{ColumnLeft(col) - 1, HeaderHeight(), ColumnLeft(col), c.bottom};
            FillRect(dc, &line, GetSysColorBrush(COLOR_3DLIGHT));
        }
    }
    RestoreDC(dc, saved);
}

} // namespace

// The class is in the unnamed namespace, so this procedure is what other sources can link to from
// here.
LRESULT ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ControlProc<ListView>(hwnd, message, wParam, lParam);
}

} // namespace lw::ctl
