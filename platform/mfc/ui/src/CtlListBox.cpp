// "ListBox" (single, multiple and extended selection, sorted, owner-drawn) and "ComboLBox", the same
// list serving a combo box: it then tells the combo box instead of its parent, and while dropped
// down it follows the mouse under capture.

#include "CtlCommon.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lw::ctl
{
namespace
{

// One row. Which members count depends on the styles: text needs HasStrings(), selected needs
// MultiSel(), height needs LBS_OWNERDRAWVARIABLE.
struct Item {
    std::string text;
    // Without strings this is the value passed to LB_ADDSTRING or LB_INSERTSTRING; with strings it
    // starts at 0 and is set by LB_SETITEMDATA.
    ULONG_PTR data = 0;
    bool selected = false;
    // 0 means not measured; ItemHeight then falls back on m_itemHeight.
    int height = 0;
};

// m_combo decides the role: while it is null the list reports to its parent, otherwise the owner
// messages go out in the name of the combo box and the selection goes to the combo box through
// kCbFromList. m_dropped adds the capture mode, in which the mouse handlers take a separate path.
class ListBox final : public Control
{
  public:
    using Control::Control;
    LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;

  private:
    int Count() const { return static_cast<int>(m_items.size()); }
    bool Valid(long long i) const { return i >= 0 && i < Count(); }
    bool OwnerDraw() const { return (Style() & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
    // An owner-drawn list without LBS_HASSTRINGS keeps just the caller's value; adding, finding
    // and reading an item then work on data instead of text.
    bool HasStrings() const { return !OwnerDraw() || (Style() & LBS_HASSTRINGS); }
    bool MultiSel() const { return (Style() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
    bool Extended() const { return (Style() & LBS_EXTENDEDSEL) != 0; }
    // The owner-draw messages go to the combo box's parent, with the combo box's id and type, so
    // the owner sees a combo box and not this inner list.
    HWND Target() const { return m_combo ? ::GetParent(m_combo) : Parent(); }
    int TargetId() const { return m_combo ? GetDlgCtrlID(m_combo) : Id(); }
    UINT OdType() const { return m_combo ? ODT_COMBOBOX : ODT_LISTBOX; }
    HWND ItemWindow() const { return m_combo ? m_combo : m_hwnd; }
    // Silent for a combo box's list, and without LBS_NOTIFY. The focus notifications call Command
    // directly and so don't depend on that style.
    void Notify(UINT code) const
    {
        if (!m_combo && (Style() & LBS_NOTIFY))
            Command(code);
    }
    void ToCombo(WPARAM what, int index) const
    {
        if (m_combo)
            SendMessageA(m_combo, kCbFromList, what, index);
    }

    int ItemHeight(int i) const;
    // A drop-down list is a popup whose frame and scroll bar it draws itself, inside its client area.
    bool Popup() const { return m_combo && (Style() & WS_POPUP); }
    bool PopupBar() const;
    RECT Area() const;
    RECT BarRect() const;
    ScrollState BarState() const;
    RECT ItemRect(int i) const;
    int ItemAt(POINT pt, bool* outside = nullptr) const;
    int PageItems() const;
    void EnsureVisible(int i);
    void SetTop(int top);
    void UpdateScrollBars();
    int Measure(int index, ULONG_PTR data);
    int Insert(int index, LPARAM lParam);
    void DeleteItem(int index);
    int Find(int start, LPARAM lParam, bool exact) const;
    void SelectOnly(int i);
    void SelectRange(int a, int b, bool on);
    // A click or key moved to item i (with the keys held), as the selection style wants.
    void Choose(int i, bool shift, bool ctrl, bool fromMouse);
    void Key(UINT vk);

    std::vector<Item> m_items;
    int m_cur = -1;    // the selection (single) or the caret item (multiple)
    int m_anchor = -1; // extended selection's anchor
    // First item shown; scrolling goes by whole items, never by pixels.
    int m_top = 0;
    int m_itemHeight = 0;
    int m_extent = 0;
    // A button drag in a list that isn't dropped down; it changes the selection as the mouse
    // moves.
    bool m_tracking = false;
    HWND m_combo = nullptr;
    bool m_dropped = false;
    // The button went down in the dropped list's item area or frame. It tells a real click from
    // the release that merely ends the click which opened the list.
    bool m_pressedInside = false;
    // Part of the self-drawn scroll bar held by the mouse; None when the button isn't down on it.
    ScrollPart m_barPart = ScrollPart::None;
    // Distance from the thumb's top to the mouse at the press, so the thumb doesn't jump to the
    // pointer.
    int m_barGrab = 0;
};

// Never less than 1, so the loops that add up heights always move on. An index outside the list
// gets the common height, which gives an empty list a row size too.
int ListBox::ItemHeight(int i) const
{
    if ((Style() & LBS_OWNERDRAWVARIABLE) && Valid(i) && m_items[static_cast<size_t>(i)].height > 0)
        return m_items[static_cast<size_t>(i)].height;
    return std::max(m_itemHeight, 1);
}

// Works from Client() because Area() calls this method; using Area() here would recurse without
// end. The frame takes two pixels: in a client height of 102, six items of 16 (96) fit and a
// seventh (112) calls for the bar.
bool ListBox::PopupBar() const
{
    if (!Popup())
        return false;
    RECT c = Client();
    int total = 0;
    // Stops as soon as the answer is certain, so a long list isn't summed to its end.
    for (int i = 0; i < Count() && total <= c.bottom; ++i)
        total += ItemHeight(i);
    return total > c.bottom - 2;
}

// The part that holds items. An ordinary list has the whole client area, since its frame and bar
// are outside it; a popup gives up a pixel on each side and, if needed, the bar's width.
RECT ListBox::Area() const
{
    RECT c = Client();
    if (!Popup())
        return c;
    InflateRect(&c, -1, -1);
    if (PopupBar())
        c.right = std::max(c.left, c.right - GetSystemMetrics(SM_CXVSCROLL));
    return c;
}

// The strip between Area() and the right frame. At a client width of 120 and a bar 17 wide, the
// items end at 102 and the bar runs from 102 to 119.
RECT ListBox::BarRect() const
{
    RECT a = Area();
    RECT c = Client();
    return RECT{a.right, c.top + 1, c.right - 1, c.bottom - 1};
}

ScrollState ListBox::BarState() const
{
    // Counted in items, as m_top is. With variable heights the page size changes with the items
    // now in view.
    ScrollState s;
    s.nMin = 0;
    s.nMax = std::max(0, Count() - 1);
    s.nPage = static_cast<UINT>(PageItems());
    s.nPos = m_top;
    return s;
}

// Walks from m_top, in either direction, since heights may differ. With m_top 2 and a height of
// 16, item 4 starts 32 below the area's top and item 1 starts 16 above it.
RECT ListBox::ItemRect(int i) const
{
    RECT c = Area();
    int y = c.top;
    if (i >= m_top) {
        for (int k = m_top; k < i; ++k)
            y += ItemHeight(k);
    } else {
        for (int k = i; k < m_top; ++k)
            y -= ItemHeight(k);
    }
    return RECT{c.left, y, c.right, y + ItemHeight(i)};
}

// Gives -1 only for an empty list; other points get the nearest item by height, and outside tells
// whether the point left the client area. Horizontal position affects only outside.
int ListBox::ItemAt(POINT pt, bool* outside) const
{
    RECT c = Client();
    bool out = !PtInRect(&c, pt);
    if (outside)
        *outside = out;
    if (m_items.empty())
        return -1;
    RECT a = Area();
    int y = a.top;
    int i = m_top;
    // Above the area the answer is the item before the first one shown, so dragging upwards out of
    // the list scrolls it item by item.
    if (pt.y < a.top)
        return std::max(0, m_top - 1);
    for (; i < Count(); ++i) {
        y += ItemHeight(i);
        if (pt.y < y)
            return i;
    }
    // The blank space below the last item counts as that item.
    return Count() - 1;
}

// Whole items that fit from m_top on; an area 100 high holds six of 16. At least 1, so a page
// scroll moves even when a single item is taller than the area.
int ListBox::PageItems() const
{
    RECT c = Area();
    int h = 0, n = 0;
    for (int i = m_top; i < Count() && h + ItemHeight(i) <= c.bottom - c.top; ++i, ++n)
        h += ItemHeight(i);
    return std::max(n, 1);
}

// Takes any number and brings it into range, so the callers can pass m_top - 1 or Count()
// unchecked.
void ListBox::SetTop(int top)
{
    int maxTop = std::max(0, Count() - 1);
    // The last page ends at the bottom.
    RECT c = Area();
    int h = 0;
    // Adds heights from the end until they overflow. Ten items of 16 in an area of 100: items 4 to
    // 9 take 96, item 3 makes it 112, so the last allowed top is 4. If everything fits, it is 0.
    for (int i = Count() - 1; i >= 0; --i) {
        h += ItemHeight(i);
        if (h > c.bottom - c.top) {
            // The minimum matters when the last item alone is too tall: i + 1 would then be
            // Count(), past the end.
            maxTop = std::min(maxTop, i + 1);
            break;
        }
        if (i == 0)
            maxTop = 0;
    }
    top = std::clamp(top, 0, std::max(0, maxTop));
    if (top != m_top) {
        m_top = top;
        Invalidate();
    }
    // Done even if the top stayed, because the item count or the page size may have changed.
    UpdateScrollBars();
}

// Scrolls as little as possible: an item above becomes the first, one below moves up until its
// bottom fits. Indexes such as -1 are ignored, so m_cur can be passed as it is.
void ListBox::EnsureVisible(int i)
{
    if (!Valid(i))
        return;
    if (i < m_top) {
        SetTop(i);
        return;
    }
    RECT c = Client();
    RECT r = ItemRect(i);
    int top = m_top;
    // top < i ends the loop for an item taller than the window, which is then shown from its top.
    while (r.bottom > c.bottom && top < i) {
        r.top -= ItemHeight(top);
        r.bottom -= ItemHeight(top);
        ++top;
    }
    SetTop(top);
}

// Serves the window's own scroll bar only; a popup's bar is worked out from BarState() when it is
// drawn or hit. The maximum is the last index, inclusive: ten items with a page of 6 scroll up to
// 9 - 6 + 1 = 4, the same limit as in SetTop.
void ListBox::UpdateScrollBars()
{
    if (!(Style() & WS_VSCROLL))
        return;
    SCROLLINFO si{sizeof si,
                  SIF_ALL | ((Style() & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0),
                  0,
                  std::max(0, Count() - 1),
                  static_cast<UINT>(PageItems()),
                  m_top,
                  0};
    SetScrollInfo(m_hwnd, SB_VERT, &si, TRUE);
}

// Asks the owner for a height. The line height is filled in beforehand and stands if the owner
// leaves it alone; an answer of 0 becomes 1.
int ListBox::Measure(int index, ULONG_PTR data)
{
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = OdType();
    mis.CtlID = static_cast<UINT>(TargetId());
    mis.itemID = static_cast<UINT>(index);
    mis.itemWidth = static_cast<UINT>(Client().right);
    mis.itemHeight = static_cast<UINT>(LineHeight());
    mis.itemData = data;
    if (HWND t = Target())
        SendMessageA(t, WM_MEASUREITEM, static_cast<WPARAM>(TargetId()), reinterpret_cast<LPARAM>(&mis));
    return std::max<int>(static_cast<int>(mis.itemHeight), 1);
}

// A negative index means "add": the sorted place under LBS_SORT, otherwise the end. An index from
// 0 to Count() is taken literally, even in a sorted list. Returns the final index.
int ListBox::Insert(int index, LPARAM lParam)
{
    Item item;
    if (HasStrings())
        item.text = TextOf(lParam);
    else
        item.data = static_cast<ULONG_PTR>(lParam);
    if (index < 0) {
        index = Count();
        bool sorted = (Style() & LBS_SORT) != 0;
        if (sorted && HasStrings()) {
            index = 0;
            // Goes past equal texts, so duplicates keep the order they were added in: "b" added to
            // "a", "B", "c" lands at 2.
            while (index < Count() && CompareNoCase(m_items[static_cast<size_t>(index)].text, item.text) <= 0)
                ++index;
        } else if (sorted) {
            index = 0;
            while (index < Count()) {
                // The existing item comes first and the new one second, with index -1 as it has no
                // place yet. The first positive answer, existing after new, stops the search;
                // without an owner the item goes to the end.
                COMPAREITEMSTRUCT cis{OdType(),
                                      static_cast<UINT>(TargetId()),
                                      ItemWindow(),
                                      static_cast<UINT>(index),
                                      m_items[static_cast<size_t>(index)].data,
                                      static_cast<UINT>(-1),
                                      item.data,
                                      0};
                HWND t = Target();
                LRESULT r = t ? SendMessageA(t, WM_COMPAREITEM, static_cast<WPARAM>(TargetId()),
                                             reinterpret_cast<LPARAM>(&cis))
                              : 0;
                if (static_cast<int>(r) > 0)
                    break;
                ++index;
            }
        }
    } else if (index > Count()) {
        return LB_ERR;
    }
    // Measured before it joins the list, so the owner gets the coming index and the data, but
    // can't yet look the item up here.
    if (Style() & LBS_OWNERDRAWVARIABLE)
        item.height = Measure(index, item.data);
    m_items.insert(m_items.begin() + index, std::move(item));
    // Keeps the selection or caret on the same item when one is put in before it. A value of -1
    // stays, as index is never negative here.
    if (m_cur >= index)
        ++m_cur;
    if (m_anchor >= index)
        ++m_anchor;
    UpdateScrollBars();
    Invalidate();
    return index;
}

// index must be valid. Scroll bar and repaint are left to the caller, so emptying a list does them
// once and not for each item.
void ListBox::DeleteItem(int index)
{
    const Item& item = m_items[static_cast<size_t>(index)];
    // Sent while the item is still in the list, so the owner can free what data points to. A list
    // with strings sends it only for nonzero data.
    if (OwnerDraw() || item.data) {
        DELETEITEMSTRUCT dis{OdType(), static_cast<UINT>(TargetId()), static_cast<UINT>(index), ItemWindow(),
                             item.data};
        if (HWND t = Target())
            SendMessageA(t, WM_DELETEITEM, static_cast<WPARAM>(TargetId()), reinterpret_cast<LPARAM>(&dis));
    }
    m_items.erase(m_items.begin() + index);
    // A single selection disappears with its item. With multiple selection the caret goes to the
    // item that moves up, or to the new last one; an emptied list gives -1.
    if (m_cur == index)
        m_cur = MultiSel() ? std::min(index, Count() - 1) : -1;
    else if (m_cur > index)
        --m_cur;
    if (m_anchor >= Count())
        m_anchor = Count() - 1;
    if (m_top >= Count())
        m_top = std::max(0, Count() - 1);
}

// Searches from the item after start, wraps round and tries start itself last: with five items and
// start 3 the order is 4, 0, 1, 2, 3. A start outside the list means from the beginning.
int ListBox::Find(int start, LPARAM lParam, bool exact) const
{
    int n = Count();
    if (n == 0)
        return LB_ERR;
    if (start < -1 || start >= n)
        start = -1;
    for (int k = 1; k <= n; ++k) {
        int i = (start + k) % n;
        const Item& item = m_items[static_cast<size_t>(i)];
        // Without strings lParam is compared as a value with the stored data, and exact plays no
        // part.
        if (!HasStrings()) {
            if (item.data == static_cast<ULONG_PTR>(lParam))
                return i;
            continue;
        }
        std::string s = TextOf(lParam);
        if (exact ? CompareNoCase(item.text, s) == 0 : StartsNoCase(item.text, s))
            return i;
    }
    return LB_ERR;
}

// i = -1 matches no item and so clears the whole selection.
void ListBox::SelectOnly(int i)
{
    for (int k = 0; k < Count(); ++k)
        m_items[static_cast<size_t>(k)].selected = k == i;
    Invalidate();
}

// The ends may come in either order and may lie outside the list; what is outside is skipped. For
// an empty list, 0 and -1 touch nothing.
void ListBox::SelectRange(int a, int b, bool on)
{
    if (a > b)
        std::swap(a, b);
    for (int k = std::max(a, 0); k <= b && k < Count(); ++k)
        m_items[static_cast<size_t>(k)].selected = on;
    Invalidate();
}

void ListBox::Choose(int i, bool shift, bool ctrl, bool fromMouse)
{
    if (!Valid(i) || (Style() & LBS_NOSEL))
        return;
    // Taken before any change, since with multiple selection only a comparison of the flags tells
    // whether something really changed.
    std::vector<bool> before;
    for (const Item& it : m_items)
        before.push_back(it.selected);
    int oldCur = m_cur;
    if (!MultiSel()) {
        m_cur = i;
    } else if (!Extended()) {
        // Plain multiple selection: a click toggles the item, anything else just moves the caret.
        m_cur = i;
        if (fromMouse)
            m_items[static_cast<size_t>(i)].selected = !m_items[static_cast<size_t>(i)].selected;
    } else {
        // Shift selects from the anchor, which stays put: with anchor 2, a shift-click on 5 gives
        // 2 to 5, and one on 1 then gives 1 to 2. Ctrl held as well keeps what was selected
        // elsewhere.
        if (shift && Valid(m_anchor)) {
            if (!ctrl)
                SelectOnly(-1);
            SelectRange(m_anchor, i, true);
        } else if (ctrl) {
            if (fromMouse)
                m_items[static_cast<size_t>(i)].selected = !m_items[static_cast<size_t>(i)].selected;
            // Ctrl and plain clicks set a new anchor for the next shift.
            m_anchor = i;
        } else {
            SelectOnly(i);
            m_anchor = i;
        }
        m_cur = i;
    }
    EnsureVisible(i);
    Invalidate();
    // Single selection compares the index, multiple selection the flags; a caret that moves
    // without changing a flag sends no notification.
    bool changed = oldCur != m_cur && !MultiSel();
    for (int k = 0; k < Count() && !changed && MultiSel(); ++k)
        changed = before[static_cast<size_t>(k)] != m_items[static_cast<size_t>(k)].selected;
    if (changed) {
        Notify(LBN_SELCHANGE);
        ToCombo(kListHover, m_cur);
    }
}

void ListBox::Key(UINT vk)
{
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    // With nothing current the keys count from item 0; an empty list has nowhere to go.
    int cur = Valid(m_cur) ? m_cur : (Count() ? 0 : -1);
    if (cur < 0)
        return;
    int target = cur;
    switch (vk) {
    case VK_UP:
        target = cur - 1;
        break;
    case VK_DOWN:
        // The first Down in a list without a selection picks item 0 and doesn't skip to 1.
        target = Valid(m_cur) ? cur + 1 : 0;
        break;
    case VK_PRIOR:
        // One less than a page, so one item stays in view as a link: with a page of 6, Page Up
        // takes 10 to 5 and Page Down takes it to 15.
        target = cur - PageItems() + 1;
        break;
    case VK_NEXT:
        target = cur + PageItems() - 1;
        break;
    case VK_HOME:
        target = 0;
        break;
    case VK_END:
        target = Count() - 1;
        break;
    case VK_SPACE:
        if (MultiSel() && Valid(m_cur)) {
            // In an extended list Space selects like a plain or shift click. With Ctrl, or in
            // plain multiple selection, it toggles the caret item and leaves the others.
            if (Extended() && !ctrl)
                Choose(m_cur, shift, false, false);
            else {
                m_items[static_cast<size_t>(m_cur)].selected = !m_items[static_cast<size_t>(m_cur)].selected;
                m_anchor = m_cur;
                Invalidate();
                Notify(LBN_SELCHANGE);
            }
        }
        return;
    default:
        return;
    }
    target = std::clamp(target, 0, Count() - 1);
    // Here the keys move the caret only; Space does the selecting.
    if (MultiSel() && (!Extended() || ctrl)) {
        m_cur = target;
        EnsureVisible(target);
        Invalidate();
        return;
    }
    Choose(target, shift, false, false);
}

LRESULT ListBox::Proc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        m_itemHeight = LineHeight();
        // Fixed height is asked once for the whole list; with LBS_OWNERDRAWVARIABLE Insert asks
        // for each item.
        if (Style() & LBS_OWNERDRAWFIXED)
            m_itemHeight = Measure(0, 0);
        UpdateScrollBars();
        return 0;
    case kLbSetCombo:
        m_combo = reinterpret_cast<HWND>(lParam);
        // Asked again because Target(), the id and the control type now stand for the combo box.
        if (m_combo && (Style() & LBS_OWNERDRAWFIXED))
            m_itemHeight = Measure(0, 0);
        return 0;
    case kLbTrack:
        // Set before ReleaseCapture below: the WM_CAPTURECHANGED it causes then finds the list
        // closed and doesn't report a cancel to the combo box.
        m_dropped = wParam != 0;
        m_pressedInside = false;
        if (m_dropped) {
            EnsureVisible(m_cur);
            SetCapture(m_hwnd);
        } else if (GetCapture() == m_hwnd) {
            ReleaseCapture();
        }
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_MOUSEACTIVATE:
        if (m_combo)
            return MA_NOACTIVATE; // the focus stays with the combo box
        return DefWindowProcA(m_hwnd, message, wParam, lParam);
    case WM_SETFONT:
        // The base class goes first, so that LineHeight() is read after the font message has been
        // handled. Owner-drawn lists keep the height their owner gave.
        Control::Proc(message, wParam, lParam);
        if (!OwnerDraw())
            m_itemHeight = LineHeight();
        UpdateScrollBars();
        return 0;
    case LB_ADDSTRING:
        return Insert(-1, lParam);
    case LB_INSERTSTRING:
        // -1 means the end here; passed on as it is, it would make Insert sort.
        return Insert(static_cast<int>(wParam) < 0 ? Count() : static_cast<int>(wParam), lParam);
    case LB_DELETESTRING: {
        int i = static_cast<int>(wParam);
        if (!Valid(i))
            return LB_ERR;
        DeleteItem(i);
        UpdateScrollBars();
        Invalidate();
        return Count();
    }
    case LB_RESETCONTENT:
        // From the end, so no items have to move up and the indexes the owner is told stay right.
        while (Count())
            DeleteItem(Count() - 1);
        m_cur = m_anchor = -1;
        m_top = 0;
        UpdateScrollBars();
        Invalidate();
        return 0;
    case LB_GETCOUNT:
        return Count();
    case LB_GETTEXT: {
        int i = static_cast<int>(wParam);
        if (!Valid(i))
            return LB_ERR;
        const Item& item = m_items[static_cast<size_t>(i)];
        if (!HasStrings()) {
            if (lParam)
                std::memcpy(reinterpret_cast<void*>(lParam), &item.data, sizeof item.data);
            return sizeof item.data;
        }
        // The message carries no buffer size: the caller needs room for LB_GETTEXTLEN plus one,
        // for the terminating zero that the returned length leaves out.
        if (auto* out = reinterpret_cast<LPSTR>(lParam)) {
            std::memcpy(out, item.text.c_str(), item.text.size() + 1);
        }
        return static_cast<LRESULT>(item.text.size());
    }
    case LB_GETTEXTLEN: {
        int i = static_cast<int>(wParam);
        if (!Valid(i))
            return LB_ERR;
        return HasStrings() ? static_cast<LRESULT>(m_items[static_cast<size_t>(i)].text.size())
                            : sizeof(ULONG_PTR);
    }
    case LB_GETITEMDATA: {
        int i = static_cast<int>(wParam);
        return Valid(i) ? static_cast<LRESULT>(m_items[static_cast<size_t>(i)].data) : LB_ERR;
    }
    case LB_SETITEMDATA: {
        int i = static_cast<int>(wParam);
        if (!Valid(i))
            return LB_ERR;
        m_items[static_cast<size_t>(i)].data = static_cast<ULONG_PTR>(lParam);
        return LB_OKAY;
    }
    case LB_SETCURSEL: {
        if (MultiSel())
            return LB_ERR;
        int i = static_cast<int>(wParam);
        // An index such as -1 clears the selection and still returns LB_ERR. Set by message, the
        // selection doesn't go through Choose, so no LBN_SELCHANGE is sent.
        m_cur = Valid(i) ? i : -1;
        EnsureVisible(m_cur);
        Invalidate();
        return Valid(i) ? i : LB_ERR;
    }
    case LB_GETCURSEL:
        return Valid(m_cur) ? m_cur : LB_ERR;
    case LB_SETSEL: {
        if (!MultiSel())
            return LB_ERR;
        int i = static_cast<int>(lParam);
        // -1 stands for the whole list and leaves the caret where it is; a single index takes the
        // caret along.
        if (i == -1) {
            SelectRange(0, Count() - 1, wParam != 0);
            return LB_OKAY;
        }
        if (!Valid(i))
            return LB_ERR;
        m_items[static_cast<size_t>(i)].selected = wParam != 0;
        m_cur = i;
        Invalidate();
        return LB_OKAY;
    }
    case LB_GETSEL: {
        int i = static_cast<int>(wParam);
        if (!Valid(i))
            return LB_ERR;
        return MultiSel() ? (m_items[static_cast<size_t>(i)].selected ? 1 : 0) : (i == m_cur ? 1 : 0);
    }
    case LB_GETSELCOUNT: {
        if (!MultiSel())
            return LB_ERR;
        return std::count_if(m_items.begin(), m_items.end(), [](const Item& it) { return it.selected; });
    }
    case LB_GETSELITEMS: {
        if (!MultiSel())
            return LB_ERR;
        auto* out = reinterpret_cast<int*>(lParam);
        int n = 0;
        // wParam is the number of entries the caller's array holds; further selected items are
        // left out of the result.
        for (int i = 0; i < Count() && n < static_cast<int>(wParam); ++i) {
            if (m_items[static_cast<size_t>(i)].selected) {
                if (out)
                    out[n] = i;
                ++n;
            }
        }
        return n;
    }
    case LB_SELITEMRANGE:
        if (!MultiSel())
            return LB_ERR;
        SelectRange(LOWORD(lParam), HIWORD(lParam), wParam != 0);
        return LB_OKAY;
    case LB_SELITEMRANGEEX: {
        if (!MultiSel())
            return LB_ERR;
        int a = static_cast<int>(wParam), b = static_cast<int>(lParam);
        // The order of the ends says what to do: 2, 5 selects items 2 to 5, while 5, 2 deselects
        // them.
        if (a <= b)
            SelectRange(a, b, true);
        else
            SelectRange(b, a, false);
        return LB_OKAY;
    }
    case LB_FINDSTRING:
        return Find(static_cast<int>(wParam), lParam, false);
    case LB_FINDSTRINGEXACT:
        return Find(static_cast<int>(wParam), lParam, true);
    case LB_SELECTSTRING: {
        int i = Find(static_cast<int>(wParam), lParam, false);
        if (i < 0)
            return LB_ERR;
        if (MultiSel()) {
            m_items[static_cast<size_t>(i)].selected = true;
            m_cur = i;
        } else {
            m_cur = i;
        }
        EnsureVisible(i);
        Invalidate();
        return i;
    }
    case LB_GETTOPINDEX:
        return m_top;
    case LB_SETTOPINDEX:
        if (!Valid(static_cast<int>(wParam)) && Count())
            return LB_ERR;
        SetTop(static_cast<int>(wParam));
        return LB_OKAY;
    case LB_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        int i = static_cast<int>(wParam);
        // Index 0 is allowed in an empty list and yields the place where a first row would be.
        if (!r || (!Valid(i) && !(i == 0 && Count() == 0)))
            return LB_ERR;
        *r = ItemRect(i);
        return LB_OKAY;
    }
    case LB_SETITEMHEIGHT: {
        int h = LOWORD(lParam);
        if (h <= 0 || h > 255)
            return LB_ERR;
        // Variable lists set the height of one item; in the others wParam is ignored and the
        // height holds for the whole list.
        if (Style() & LBS_OWNERDRAWVARIABLE) {
            if (!Valid(static_cast<int>(wParam)))
                return LB_ERR;
            m_items[wParam].height = h;
        } else {
            m_itemHeight = h;
        }
        UpdateScrollBars();
        Invalidate();
        return LB_OKAY;
    }
    case LB_GETITEMHEIGHT:
        return ItemHeight(static_cast<int>(wParam));
    case LB_GETCARETINDEX:
        return Valid(m_cur) ? m_cur : (Count() ? 0 : LB_ERR);
    case LB_SETCARETINDEX:
        if (!Valid(static_cast<int>(wParam)))
            return LB_ERR;
        m_cur = static_cast<int>(wParam);
        EnsureVisible(m_cur);
        Invalidate();
        return LB_OKAY;
    case LB_GETANCHORINDEX:
        return m_anchor;
    case LB_SETANCHORINDEX:
        if (!Valid(static_cast<int>(wParam)))
            return LB_ERR;
        m_anchor = static_cast<int>(wParam);
        return LB_OKAY;
    case LB_ITEMFROMPOINT: {
        bool outside = false;
        int i = ItemAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &outside);
        // The low word is the item, 0 for an empty list; the high word is 1 when the point is
        // outside the client area.
        return MAKELRESULT(std::max(i, 0), outside ? 1 : 0);
    }
    case LB_SETHORIZONTALEXTENT:
        m_extent = static_cast<int>(wParam);
        return 0;
    case LB_GETHORIZONTALEXTENT:
        return m_extent;
    case LB_SETCOLUMNWIDTH:
    case LB_SETTABSTOPS:
        return TRUE;
    case LB_INITSTORAGE:
        m_items.reserve(m_items.size() + wParam);
        return static_cast<LRESULT>(m_items.capacity());
    case LB_SETLOCALE:
    case LB_GETLOCALE:
        return 0;
    case LB_DIR:
    case LB_ADDFILE:
    case LB_SETCOUNT:
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return LB_ERR;
    case WM_LBUTTONDOWN: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        bool outside = false;
        int i = ItemAt(pt, &outside);
        // While dropped down the list holds the capture, so presses outside its window arrive here
        // too and have to be sorted out.
        if (m_dropped) {
            RECT bar = BarRect();
            if (PopupBar() && PtInRect(&bar, pt)) {
                ScrollState st = BarState();
                m_barPart = HitScrollBar(bar, true, st, pt);
                // Arrows and the trough scroll once per press; the thumb only notes where it was
                // gripped, and WM_MOUSEMOVE does the scrolling.
                switch (m_barPart) {
                case ScrollPart::LineUp:
                    SetTop(m_top - 1);
                    break;
                case ScrollPart::LineDown:
                    SetTop(m_top + 1);
                    break;
                case ScrollPart::PageUp:
                    SetTop(m_top - PageItems());
                    break;
                case ScrollPart::PageDown:
                    SetTop(m_top + PageItems());
                    break;
                case ScrollPart::Thumb:
                    m_barGrab = pt.y - ThumbRect(bar, true, st).top;
                    break;
                default:
                    break;
                }
                Invalidate();
                return 0;
            }
            if (outside)
                ToCombo(kListCancel, -1);
            else
                m_pressedInside = true;
            return 0;
        }
        // A combo box's list never takes the focus; it stays with the combo box.
        if (!m_combo)
            SetFocus(m_hwnd);
        if (outside || i < 0)
            return 0;
        Choose(i, (wParam & MK_SHIFT) != 0, (wParam & MK_CONTROL) != 0, true);
        // Plain multiple selection toggles one item per click, so dragging isn't followed there.
        if (!MultiSel() || Extended()) {
            SetCapture(m_hwnd);
            m_tracking = true;
        }
        return 0;
    }
    case WM_MOUSEMOVE: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        bool outside = false;
        int i = ItemAt(pt, &outside);
        if (m_dropped && m_barPart == ScrollPart::Thumb) {
            // pt.y - m_barGrab is where the thumb's top should be now; gripped 5 below its top and
            // moved to y = 60, it belongs at 55.
            SetTop(PositionAtThumb(BarRect(), true, BarState(), pt.y - m_barGrab));
            return 0;
        }
        if (m_dropped) {
            RECT area = Area();
            outside = outside || !PtInRect(&area, pt);
            // The highlight follows the mouse with no button down. The combo box isn't told until
            // an item is picked.
            if (!outside && Valid(i) && i != m_cur) {
                m_cur = i;
                Invalidate();
            }
            return 0;
        }
        if (m_tracking && Valid(i) && i != m_cur) {
            // Passed as shift, so the range runs from the anchor set by the press to the item
            // under the mouse.
            if (Extended())
                Choose(i, true, false, false);
            else
                Choose(i, false, false, false);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        bool outside = false;
        int i = ItemAt(pt, &outside);
        // Letting go of the scroll bar must not pick the item that ItemAt found at that height.
        if (m_dropped && m_barPart != ScrollPart::None) {
            m_barPart = ScrollPart::None;
            Invalidate();
            return 0;
        }
        if (m_dropped) {
            RECT area = Area();
            outside = outside || !PtInRect(&area, pt);
            if (!outside && Valid(i)) {
                m_cur = i;
                ToCombo(kListPick, i);
            } else if (m_pressedInside) {
                ToCombo(kListCancel, -1);
            }
            return 0;
        }
        if (m_tracking) {
            m_tracking = false;
            ReleaseCapture();
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        m_tracking = false;
        // lParam is the window that gets the capture. If another one takes it, the list can't
        // follow the mouse any more and closes; m_dropped is cleared first, so the cancel goes out
        // once.
        if (m_dropped && reinterpret_cast<HWND>(lParam) != m_hwnd) {
            m_dropped = false;
            ToCombo(kListCancel, -1);
        }
        return 0;
    case WM_LBUTTONDBLCLK:
        // Windows sends this in place of the second WM_LBUTTONDOWN, so it is handled as a press
        // first; the selection is up to date when LBN_DBLCLK goes out.
        Proc(WM_LBUTTONDOWN, wParam, lParam);
        if (!m_dropped) {
            Notify(LBN_DBLCLK);
            ToCombo(kListDblClk, m_cur);
        }
        return 0;
    case WM_KEYDOWN: {
        if ((Style() & LBS_WANTKEYBOARDINPUT) && !m_combo) {
            if (HWND t = Target()) {
                LRESULT r = SendMessageA(t, WM_VKEYTOITEM, MAKEWPARAM(wParam, std::max(m_cur, 0)),
                                         reinterpret_cast<LPARAM>(m_hwnd));
                // The owner answers -2 when it has dealt with the key, or the index of an item to
                // select; anything else, such as -1, leaves the key to Key().
                if (r == -2)
                    return 0;
                if (r >= 0 && Valid(static_cast<int>(r))) {
                    Choose(static_cast<int>(r), false, false, false);
                    return 0;
                }
            }
        }
        Key(static_cast<UINT>(wParam));
        return 0;
    }
    case WM_CHAR: {
        if (!HasStrings() || wParam < 0x20)
            return 0;
        char c = static_cast<char>(wParam);
        // Starting after m_cur lets a repeated letter step through the items that begin with it.
        // The temporary string lives until Find returns.
        int i = Find(m_cur, reinterpret_cast<LPARAM>(std::string(1, c).c_str()), false);
        if (i >= 0)
            Choose(i, false, false, false);
        return 0;
    }
    case WM_SETFOCUS:
        Invalidate();
        if (!m_combo)
            Command(LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        Invalidate();
        if (!m_combo)
            Command(LBN_KILLFOCUS);
        return 0;
    case WM_SIZE:
        // A taller window lowers the last allowed top; SetTop brings m_top back into range and
        // updates the page size.
        SetTop(m_top);
        Invalidate();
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
            top -= PageItems();
            break;
        case SB_PAGEDOWN:
            top += PageItems();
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
        SetTop(top);
        return 0;
    }
    case WM_MOUSEWHEEL:
        // Three items per notch. Turning away from the user gives a positive delta and scrolls up:
        // 120 takes a top of 10 to 7.
        SetTop(m_top - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3);
        return 0;
    case WM_DESTROY:
        // Emptied item by item, so the owner gets its WM_DELETEITEM messages here as well.
        while (Count())
            DeleteItem(Count() - 1);
        return 0;
    default:
        return Control::Proc(message, wParam, lParam);
    }
}

void ListBox::Paint(HDC dc)
{
    RECT c = Client();
    HBRUSH brush;
    HWND t = Target();
    // The owner may set the text colour in dc while answering, which is why the colour is read
    // back only further down.
    brush = t ? reinterpret_cast<HBRUSH>(SendMessageA(t, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc),
                                                      reinterpret_cast<LPARAM>(m_hwnd)))
              : nullptr;
    if (!brush)
        brush = lw::ui::DefaultControlBrush(WM_CTLCOLORLISTBOX, dc);
    FillRect(dc, &c, brush);
    bool enabled = Enabled() && (!m_combo || IsWindowEnabled(m_combo));
    if (!enabled)
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    // Kept so that each highlighted row can be followed by one in the normal colour.
    COLORREF text = GetTextColor(dc);
    if (Popup()) {
        // Frame and bar come before the clipping, which then keeps a partly visible row from
        // painting over them.
        FrameRect(dc, &c, GetSysColorBrush(COLOR_WINDOWFRAME));
        if (PopupBar())
            DrawScrollBar(dc, BarRect(), true, BarState(),
                          m_barPart == ScrollPart::Thumb ? ScrollPart::None : m_barPart, true);
        RECT a = Area();
        IntersectClipRect(dc, a.left, a.top, a.right, a.bottom);
    }
    bool focused = Focused() || (m_combo && m_dropped);
    bool multi = MultiSel();
    SetBkMode(dc, TRANSPARENT);
    for (int i = m_top; i < Count(); ++i) {
        RECT r = ItemRect(i);
        if (r.top >= c.bottom)
            break;
        const Item& item = m_items[static_cast<size_t>(i)];
        // In a single-selection list the selected flag isn't used; the selection is m_cur.
        bool selected = multi ? item.selected : i == m_cur;
        if (OwnerDraw()) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = OdType();
            dis.CtlID = static_cast<UINT>(TargetId());
            dis.itemID = static_cast<UINT>(i);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = (selected ? ODS_SELECTED : 0) | (Focused() && i == m_cur ? ODS_FOCUS : 0) |
                            (enabled ? 0 : ODS_DISABLED);
            dis.hwndItem = ItemWindow();
            dis.hDC = dc;
            dis.rcItem = r;
            dis.itemData = item.data;
            // The owner draws the whole row, including highlight and focus, from the state passed
            // here; the code below is for plain text rows.
            if (t)
                SendMessageA(t, WM_DRAWITEM, static_cast<WPARAM>(TargetId()), reinterpret_cast<LPARAM>(&dis));
            continue;
        }
        if (selected && enabled) {
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        }
        RECT tr = r;
        tr.left += 2;
        DrawTextA(dc, item.text.c_str(), static_cast<int>(item.text.size()), &tr,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                      ((Style() & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0));
        SetTextColor(dc, text);
        if (focused && i == m_cur && !m_combo)
            DrawFocusRect(dc, &r);
    }
}

} // namespace

LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ControlProc<ListBox>(hwnd, message, wParam, lParam);
}

// The same class as for "ListBox"; a list takes on its combo box role when kLbSetCombo gives it
// the window to report to.
LRESULT ComboLBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ControlProc<ListBox>(hwnd, message, wParam, lParam);
}

} // namespace lw::ctl
