// "ComboBox": simple, drop-down and drop-down list, on a "ComboLBox" list (a popup under the field,
// or a child below it for CBS_SIMPLE) and an "Edit" child (id 1001) for the editable kinds.

#include "CtlCommon.h"

#include <algorithm>

namespace lw::ctl
{
namespace
{

// Implements a combo box window as a coordinator of a separate list window and, for the editable
// kinds, an edit child. Proc receives window messages and passes CB_ messages to CbMessage, which
// mostly translates them to list messages. Keys from the field or the subclassed edit meet in
// EditKey, while list events arrive as kCbFromList and go to FromList; these paths change state
// through Select, Drop and Close. The list owns the items, and m_sel holds the accepted index, so
// code that changes the list must bring the two back in step. Create must run before anything that
// measures the field or talks to the list.
constexpr int kEditId = 1001;
constexpr int kListId = 1000;

LRESULT ComboEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// One object serves one combo window. The notifications it sends through Command run the parent's
// handlers, which can send messages back, so state is generally updated before the parent is told.
class ComboBox final : public Control
{
  public:
    using Control::Control;
    LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;
    // Keys of the edit child that the combo box takes (true: taken).
    bool EditKey(UINT vk);
    // The edit's own window procedure, saved when Create subclasses it; ComboEditProc forwards to
    // it whatever the combo does not take.
    WNDPROC m_editProc = nullptr;
    HWND m_editFocusTo = nullptr; // where the focus goes when the edit loses it

  private:
    // The kind is a number in the low two bits, not a set of flags: simple is 1, drop-down 2,
    // drop-down list 3. Testing style & CBS_SIMPLE would also match a drop-down list, because 3 &
    // 1 is 1.
    DWORD Kind() const { return Style() & 3; }
    bool Simple() const { return Kind() == CBS_SIMPLE; }
    bool DropList() const { return Kind() == CBS_DROPDOWNLIST; }
    int Count() const { return static_cast<int>(SendMessageA(m_list, LB_GETCOUNT, 0, 0)); }
    std::string ItemText(int i) const;
    RECT ButtonRect() const;
    RECT FieldRect() const;
    void Create(const CREATESTRUCTA* cs);
    void Place();
    void Drop();
    void Close(bool ok);
    void Select(int i, bool notify);
    void SetEditText(const std::string& text, bool selectAll);
    void FromList(WPARAM what, int index);
    bool HasFocusInside() const;
    LRESULT CbMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_list = nullptr;
    HWND m_edit = nullptr;
    // Accepted item, or -1 for none. While the popup is open the list's own current item can
    // differ from it until Close accepts or cancels.
    int m_sel = -1;
    bool m_dropped = false;
    bool m_buttonDown = false;
    bool m_extendedUI = false;
    int m_fieldHeight = 0; // the field's item height
    int m_dropHeight = 0;  // the whole height asked for, list included
    int m_droppedWidth = 0;
    // True between CBN_SETFOCUS and CBN_KILLFOCUS. It covers the combo and its children together,
    // so focus moving among them is not reported to the parent.
    bool m_focused = false;
    // Set while Place resizes the window, so that WM_WINDOWPOSCHANGING does not mistake the
    // field's height for a new dropped height.
    bool m_placing = false;
    // Scroll bar styles taken off the combo in WM_NCCREATE and handed to a simple combo's list in
    // Create.
    DWORD m_listScroll = 0;
};

// The result can be null, and ComboEditProc tests for that before using it.
ComboBox* ComboOf(HWND hwnd)
{
    return ControlOf<ComboBox>(hwnd, "ComboBox");
}

std::string ComboBox::ItemText(int i) const
{
    LRESULT n = SendMessageA(m_list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (n < 0)
        return {};
    // For an owner-drawn list without strings, LB_GETTEXT writes the item data, a ULONG_PTR,
    // instead of text, so the buffer never gets smaller than that. In a 64-bit build a 3-character
    // item gets max(3, 8) + 1 = 9 bytes and is cut back to 3 below.
    std::string s(static_cast<size_t>(std::max<LRESULT>(n, sizeof(ULONG_PTR))) + 1, '\0');
    n = SendMessageA(m_list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
    // A failed LB_GETTEXT returns a negative value, which becomes an empty string here rather than
    // a huge size.
    s.resize(static_cast<size_t>(std::max<LRESULT>(n, 0)));
    return s;
}

RECT ComboBox::FieldRect() const
{
    RECT c = Client();
    // The 6 is a 3-pixel margin above and below the item height; Place and WM_WINDOWPOSCHANGING
    // use the same sum, so the three must change together. For the drop-down kinds the whole
    // client area is the field.
    if (Simple())
        c.bottom = m_fieldHeight + 6;
    return c;
}

RECT ComboBox::ButtonRect() const
{
    RECT f = FieldRect();
    int w = GetSystemMetrics(SM_CXVSCROLL);
    // The button sits 2 pixels inside the field's edge. With a field 120 wide and 24 high and a
    // scroll bar width of 17, it spans x 101 to 118 and y 2 to 22.
    return RECT{f.right - 2 - w, f.top + 2, f.right - 2, f.bottom - 2};
}

void ComboBox::Create(const CREATESTRUCTA* cs)
{
    DWORD style = Style();
    m_fieldHeight = LineHeight() + 2;
    if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        // itemID -1 asks the parent for the field's height, not an item's. The structure starts
        // with the font-based height, so a parent that does not answer leaves that default in
        // place.
        MEASUREITEMSTRUCT mis{ODT_COMBOBOX,
                              static_cast<UINT>(Id()),
                              static_cast<UINT>(-1),
                              0,
                              static_cast<UINT>(m_fieldHeight),
                              0};
        if (HWND p = Parent())
            SendMessageA(p, WM_MEASUREITEM, static_cast<WPARAM>(Id()), reinterpret_cast<LPARAM>(&mis));
        // Keeps the height at 1 or more, even if the parent answers 0.
        m_fieldHeight = std::max<int>(static_cast<int>(mis.itemHeight), 1);
    }
    // The height given at creation includes the dropped list. It has to be saved before Place
    // shrinks the window to the field.
    m_dropHeight = cs->cy;
    // A popup list draws its own frame and scroll bar; a simple combo's list is a child with both.
    DWORD lbStyle = LBS_COMBOBOX | LBS_NOTIFY | (Simple() ? WS_VSCROLL | WS_BORDER | m_listScroll : 0);
    // CBS_ and LBS_ flags have different bit values, so each one is translated by hand instead of
    // being copied.
    if (style & CBS_SORT)
        lbStyle |= LBS_SORT;
    if (style & CBS_OWNERDRAWFIXED)
        lbStyle |= LBS_OWNERDRAWFIXED;
    if (style & CBS_OWNERDRAWVARIABLE)
        lbStyle |= LBS_OWNERDRAWVARIABLE;
    if (style & CBS_HASSTRINGS)
        lbStyle |= LBS_HASSTRINGS;
    if (style & CBS_DISABLENOSCROLL)
        lbStyle |= LBS_DISABLENOSCROLL;
    if (Simple()) {
        m_list = CreateWindowExA(WS_EX_CLIENTEDGE, "ComboLBox", "", lbStyle | WS_CHILD | WS_VISIBLE, 0, 0, 10,
                                 10, m_hwnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(kListId)), nullptr,
                                 nullptr);
    } else {
        // The popup is owned by the top-level window, which keeps it above that window.
        // WS_EX_NOACTIVATE keeps a click on the list from activating it and taking activation away
        // from the dialog.
        HWND owner = GetAncestor(m_hwnd, GA_ROOT);
        m_list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, "ComboLBox", "",
                                 lbStyle | WS_POPUP, 0, 0, 10, 10, owner, nullptr, nullptr, nullptr);
    }
    if (m_list) {
        SendMessageA(m_list, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), 0);
        // Gives the list the combo's handle; list events come back as kCbFromList.
        SendMessageA(m_list, kLbSetCombo, 0, reinterpret_cast<LPARAM>(m_hwnd));
    }
    if (!DropList()) {
        DWORD es = WS_CHILD | WS_VISIBLE | ES_LEFT;
        if (style & CBS_AUTOHSCROLL)
            es |= ES_AUTOHSCROLL;
        if (style & CBS_UPPERCASE)
            es |= ES_UPPERCASE;
        if (style & CBS_LOWERCASE)
            es |= ES_LOWERCASE;
        // The edit has its own enabled state, so a combo created disabled must pass that on; later
        // changes go through WM_ENABLE.
        if (style & WS_DISABLED)
            es |= WS_DISABLED;
        m_edit = CreateWindowExA(0, "Edit", "", es, 0, 0, 10, 10, m_hwnd,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(kEditId)), nullptr, nullptr);
        if (m_edit) {
            SendMessageA(m_edit, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), 0);
            // A window name can be a resource ordinal instead of a pointer, and that must not be
            // read as text.
            if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
                SetWindowTextA(m_edit, cs->lpszName);
            m_editProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(m_edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ComboEditProc)));
        }
    }
    Place();
}

void ComboBox::Place()
{
    m_placing = true;
    RECT w{};
    GetWindowRect(m_hwnd, &w);
    RECT c = Client();
    // Height of the non-client frame, added back because SetWindowPos takes a window height. An
    // item height of 18 needs a client height of 24, plus this frame.
    int frame = (w.bottom - w.top) - c.bottom;
    // A drop-down is forced to exactly the field's height, while a simple combo keeps its size and
    // gives the rest to the list. The resize sends WM_SIZE, which enters Place again, but by then
    // the height matches and it does not resize a second time.
    if (!Simple() && c.bottom != m_fieldHeight + 6)
        SetWindowPos(m_hwnd, nullptr, 0, 0, w.right - w.left, m_fieldHeight + 6 + frame,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    c = Client();
    if (m_edit) {
        RECT f = FieldRect();
        int right = Simple() ? f.right - 3 : ButtonRect().left - 1;
        // The edit begins at 3,3 and ends a pixel before the button. If the button starts at x
        // 101, right is 100 and the edit is 97 wide. The minimum of 1 covers a combo narrower than
        // its own button.
        MoveWindow(m_edit, 3, 3, std::max(1, right - 3), std::max(1, f.bottom - 6), TRUE);
    }
    if (Simple() && m_list) {
        // A simple combo's list fills the client area below the field: with a client height of 150
        // and a field of 24, it gets 126.
        int top = FieldRect().bottom;
        MoveWindow(m_list, 0, top, c.right, std::max(1, c.bottom - top), TRUE);
    }
    m_placing = false;
}

bool ComboBox::HasFocusInside() const
{
    HWND f = ::GetFocus();
    return f && (f == m_hwnd || f == m_edit || f == m_list);
}

void ComboBox::SetEditText(const std::string& text, bool selectAll)
{
    if (!m_edit)
        return;
    SetWindowTextA(m_edit, text.c_str());
    if (selectAll)
        SendMessageA(m_edit, EM_SETSEL, 0, -1);
}

void ComboBox::Select(int i, bool notify)
{
    int count = Count();
    // An index outside the list means no selection: with 3 items, 3 becomes -1, which also clears
    // the list's current item and the edit.
    int sel = (i >= 0 && i < count) ? i : -1;
    bool changed = sel != m_sel;
    m_sel = sel;
    SendMessageA(m_list, LB_SETCURSEL, static_cast<WPARAM>(sel), 0);
    // A selection made without notify rewrites the edit even when the index is unchanged, since
    // the user may have typed over the item's text. With notify, reselecting the same item leaves
    // the typed text alone.
    if (m_edit && (changed || !notify))
        SetEditText(sel >= 0 ? ItemText(sel) : std::string(), true);
    Invalidate();
    // Sent last, so a parent that asks for the selection or text in its handler gets the new one.
    if (notify && changed)
        Command(CBN_SELCHANGE);
}

void ComboBox::Drop()
{
    if (m_dropped || Simple() || !m_list)
        return;
    // Sent before the items are counted, so a parent that fills the list in its handler gets a
    // popup sized for the new items.
    Command(CBN_DROPDOWN);
    if (!IsWindow(m_hwnd))
        return;
    RECT w{};
    GetWindowRect(m_hwnd, &w);
    int ih = static_cast<int>(SendMessageA(m_list, LB_GETITEMHEIGHT, 0, 0));
    // Counting an empty list as one item keeps a blank row visible and keeps the lower bound of
    // the clamp below from exceeding the upper one, which std::clamp requires.
    int count = std::max(Count(), 1);
    int listHeight = m_dropHeight - (w.bottom - w.top);
    // The list gets what the requested height leaves below the field, but at least one row and no
    // more than its items need. With 200 asked for, a 24-pixel window and 16-pixel rows, 176 is
    // left: 20 items keep 176, while 5 items shrink it to 5 * 16 + 2 = 82.
    listHeight = std::clamp(listHeight, ih + 2, count * ih + 2);
    int width = std::max(static_cast<int>(w.right - w.left), m_droppedWidth);
    m_dropped = true;
    SetWindowPos(m_list, HWND_TOPMOST, w.left, w.bottom, width, listHeight, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    SendMessageA(m_list, LB_SETTOPINDEX, 0, 0);
    // Sets the list back to the accepted item after the scroll to the top, so an earlier highlight
    // does not carry over.
    SendMessageA(m_list, LB_SETCURSEL, static_cast<WPARAM>(m_sel), 0);
    SendMessageA(m_list, kLbTrack, 1, 0);
    Invalidate();
}

void ComboBox::Close(bool ok)
{
    if (!m_dropped)
        return;
    // Cleared before any message goes out, so a nested Close, for example from a focus change in a
    // handler, returns at once and does not notify twice.
    m_dropped = false;
    SendMessageA(m_list, kLbTrack, 0, 0);
    ShowWindow(m_list, SW_HIDE);
    m_buttonDown = false;
    if (ok) {
        int pick = static_cast<int>(SendMessageA(m_list, LB_GETCURSEL, 0, 0));
        // Compared before Select overwrites m_sel. Select is called without notify, so that
        // CBN_SELCHANGE goes out here, after CBN_SELENDOK and CBN_CLOSEUP.
        bool changed = pick != m_sel;
        if (pick >= 0)
            Select(pick, false);
        Command(CBN_SELENDOK);
        Command(CBN_CLOSEUP);
        if (changed && IsWindow(m_hwnd))
            Command(CBN_SELCHANGE);
    } else {
        // On cancel the list's highlight returns to the accepted item, and the edit text is left
        // as it is.
        SendMessageA(m_list, LB_SETCURSEL, static_cast<WPARAM>(m_sel), 0);
        Command(CBN_SELENDCANCEL);
        Command(CBN_CLOSEUP);
    }
    Invalidate();
}

void ComboBox::FromList(WPARAM what, int index)
{
    switch (what) {
    // A simple combo's list is always visible, so moving through it selects at once. In a popup,
    // hovering just moves the highlight and the choice waits for kListPick.
    case kListHover:
        if (Simple())
            Select(index, true);
        return;
    case kListPick:
        if (Simple()) {
            Select(index, true);
            Command(CBN_SELENDOK);
        } else {
            Close(true);
        }
        return;
    case kListCancel:
        Close(false);
        return;
    case kListDblClk:
        if (Simple())
            Command(CBN_DBLCLK);
        return;
    default:
        return;
    }
}

bool ComboBox::EditKey(UINT vk)
{
    bool alt = GetKeyState(VK_MENU) < 0;
    // F4 and Alt with an arrow toggle the list, and closing it this way accepts the highlighted
    // item.
    if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
        if (m_dropped)
            Close(true);
        else
            Drop();
        return true;
    }
    // With the list closed these keys are not taken, so they keep their usual meaning for the edit
    // or dialog.
    if (m_dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
        Close(vk == VK_RETURN);
        return true;
    }
    // Home and End are taken just for a drop-down list; in the editable kinds they move the caret
    // in the edit.
    if (vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT ||
        ((vk == VK_HOME || vk == VK_END) && DropList())) {
        int count = Count();
        if (count == 0)
            return true;
        // While the list is open, movement starts from its highlight, which the mouse may have
        // moved away from m_sel.
        int cur = m_dropped ? static_cast<int>(SendMessageA(m_list, LB_GETCURSEL, 0, 0)) : m_sel;
        int page = 8;
        int target = cur;
        switch (vk) {
        case VK_UP:
            target = cur < 0 ? 0 : cur - 1;
            break;
        case VK_DOWN:
            target = cur + 1;
            break;
        case VK_PRIOR:
            target = cur - page;
            break;
        case VK_NEXT:
            target = cur + page;
            break;
        case VK_HOME:
            target = 0;
            break;
        default:
            target = count - 1;
            break;
        }
        // Steps past either end stop at the last valid item. Of 10 items, Page Down from 5 gives
        // 13 and lands on 9; with nothing selected, Down gives -1 + 1 = 0.
        target = std::clamp(target, 0, count - 1);
        if (target == cur)
            return true;
        // With the list open, Select reports each move, and a later Close(true) finds the pick
        // equal to m_sel and sends no second CBN_SELCHANGE. With it closed, each key is a finished
        // choice, so CBN_SELENDOK comes first.
        if (m_dropped) {
            SendMessageA(m_list, LB_SETCURSEL, static_cast<WPARAM>(target), 0);
            Select(target, true);
        } else {
            Select(target, false);
            Command(CBN_SELENDOK);
            Command(CBN_SELCHANGE);
        }
        return true;
    }
    return false;
}

LRESULT ComboBox::Proc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        // The scroll bars a combo box is given are its list's.
        m_listScroll = Style() & (WS_VSCROLL | WS_HSCROLL);
        // Removed before default processing, so the combo itself is not given scroll bars.
        if (m_listScroll)
            SetWindowLongA(m_hwnd, GWL_STYLE, static_cast<LONG>(Style() & ~(WS_VSCROLL | WS_HSCROLL)));
        return DefWindowProcA(m_hwnd, message, wParam, lParam);
    case WM_CREATE:
        Create(reinterpret_cast<const CREATESTRUCTA*>(lParam));
        // Returning -1 makes window creation fail, because the combo cannot work without its list.
        return m_list ? 0 : -1;
    case WM_DESTROY:
        // The popup is not a child window, so it is destroyed here; a simple combo's list goes
        // with its parent.
        if (m_list && !Simple())
            DestroyWindow(m_list);
        m_list = nullptr;
        return 0;
    case kCbFromList:
        FromList(wParam, static_cast<int>(lParam));
        return 0;
    case WM_WINDOWPOSCHANGING: {
        auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
        // A size set from outside gives the dropped height, and the window itself is held to the
        // field's height. Asking for 200 with an item height of 18 and no frame stores 200 and
        // makes the window 24 high. Before Create the field height is 0 and the size passes
        // unchanged.
        if (wp && !(wp->flags & SWP_NOSIZE) && !Simple() && !m_placing && m_fieldHeight > 0) {
            m_dropHeight = wp->cy;
            RECT w{}, c = Client();
            GetWindowRect(m_hwnd, &w);
            wp->cy = m_fieldHeight + 6 + ((w.bottom - w.top) - c.bottom);
        }
        return 0;
    }
    case WM_SIZE:
        if (m_list)
            Place();
        Invalidate();
        return 0;
    case WM_SETFONT:
        // The base class handles the font first, because LineHeight below has to measure the new
        // one. An owner-drawn field keeps the height its parent chose.
        Control::Proc(message, wParam, lParam);
        if (m_edit)
            SendMessageA(m_edit, WM_SETFONT, wParam, lParam);
        if (m_list)
            SendMessageA(m_list, WM_SETFONT, wParam, lParam);
        if (!(Style() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))) {
            m_fieldHeight = LineHeight() + 2;
            Place();
        }
        return 0;
    case WM_ENABLE:
        if (m_edit)
            EnableWindow(m_edit, static_cast<BOOL>(wParam));
        if (m_list)
            EnableWindow(m_list, static_cast<BOOL>(wParam));
        if (!wParam)
            Close(false);
        Invalidate();
        return 0;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
        auto* msg = reinterpret_cast<const MSG*>(lParam);
        // While the list is open, Enter and Escape are claimed from the dialog manager, which
        // would otherwise press the default or Cancel button. EditKey then closes the list.
        if (m_dropped && msg && msg->message == WM_KEYDOWN &&
            (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_SETTEXT: {
        std::string text = TextOf(lParam);
        // Editable kinds take any text and leave the selection alone. A drop-down list can show
        // nothing but an item, so the text must match one exactly or the call fails.
        if (m_edit) {
            SetEditText(text, false);
            return TRUE;
        }
        LRESULT i = SendMessageA(m_list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lParam);
        if (i < 0)
            return CB_ERR;
        Select(static_cast<int>(i), false);
        return TRUE;
    }
    case WM_GETTEXT:
        if (m_edit)
            return SendMessageA(m_edit, WM_GETTEXT, wParam, lParam);
        return CopyOut(m_sel >= 0 ? ItemText(m_sel) : std::string(), reinterpret_cast<LPSTR>(lParam), wParam);
    case WM_GETTEXTLENGTH:
        if (m_edit)
            return SendMessageA(m_edit, WM_GETTEXTLENGTH, 0, 0);
        return m_sel >= 0 ? static_cast<LRESULT>(ItemText(m_sel).size()) : 0;
    case WM_COMMAND: {
        HWND from = reinterpret_cast<HWND>(lParam);
        // The null test matters for a drop-down list: a menu or accelerator command has lParam 0,
        // which would equal its null m_edit.
        if (from != m_edit || !m_edit)
            return 0;
        switch (HIWORD(wParam)) {
        case EN_CHANGE:
            Command(CBN_EDITCHANGE);
            break;
        case EN_UPDATE:
            Command(CBN_EDITUPDATE);
            break;
        case EN_SETFOCUS:
            if (!m_focused) {
                m_focused = true;
                Command(CBN_SETFOCUS);
            }
            break;
        case EN_KILLFOCUS:
            // EN_KILLFOCUS does not say where the focus went, so ComboEditProc records that first.
            // Moving to the combo or its list does not count as leaving.
            if (m_editFocusTo != m_hwnd && m_editFocusTo != m_list && m_focused) {
                m_focused = false;
                Close(false);
                Command(CBN_KILLFOCUS);
            }
            break;
        default:
            break;
        }
        return 0;
    }
    // The children send their colour requests to the combo; passing them up lets the parent colour
    // them as if they were its own controls.
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
        if (HWND p = Parent())
            return SendMessageA(p, message, wParam, lParam);
        return DefWindowProcA(m_hwnd, message, wParam, lParam);
    case WM_SETFOCUS:
        // The editable kinds never keep the focus on the combo itself. The edit's EN_SETFOCUS then
        // reports CBN_SETFOCUS.
        if (m_edit) {
            SetFocus(m_edit);
            SendMessageA(m_edit, EM_SETSEL, 0, -1);
            return 0;
        }
        if (!m_focused) {
            m_focused = true;
            Command(CBN_SETFOCUS);
        }
        Invalidate();
        return 0;
    case WM_KILLFOCUS: {
        HWND to = reinterpret_cast<HWND>(wParam);
        if (to == m_edit || to == m_list)
            return 0;
        if (m_focused) {
            m_focused = false;
            Close(false);
            Command(CBN_KILLFOCUS);
        }
        Invalidate();
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        SetFocus(m_edit ? m_edit : m_hwnd);
        if (Simple())
            return 0;
        RECT b = ButtonRect();
        // A drop-down list opens from a click anywhere in the field, the other kind just from its
        // button.
        if (DropList() || PtInRect(&b, pt)) {
            if (m_dropped) {
                Close(false);
            } else {
                m_buttonDown = true;
                Drop();
            }
        }
        return 0;
    }
    case WM_KEYDOWN:
        if (!EditKey(static_cast<UINT>(wParam)))
            return DefWindowProcA(m_hwnd, message, wParam, lParam);
        return 0;
    case WM_SYSKEYDOWN:
        // Just the arrows are passed on, because EditKey takes F4 with or without Alt, and Alt+F4
        // must reach DefWindowProcA to close the window.
        if ((wParam == VK_DOWN || wParam == VK_UP) && EditKey(static_cast<UINT>(wParam)))
            return 0;
        return DefWindowProcA(m_hwnd, message, wParam, lParam);
    case WM_CHAR:
        // The search starts after the current item and wraps, so typing one letter repeatedly
        // steps through its matches. With Apple, Avocado and Banana and Apple selected, "a" goes
        // to Avocado and then back to Apple. Control characters such as Enter and Backspace are
        // below 0x20 and are skipped.
        if (DropList() && wParam >= 0x20) {
            char c[2] = {static_cast<char>(wParam), 0};
            LRESULT i =
                SendMessageA(m_list, LB_FINDSTRING, static_cast<WPARAM>(m_sel), reinterpret_cast<LPARAM>(c));
            if (i >= 0 && i != m_sel) {
                Select(static_cast<int>(i), false);
                Command(CBN_SELENDOK);
                Command(CBN_SELCHANGE);
            }
        }
        return 0;
    case WM_MOUSEWHEEL:
        // With the list closed, the wheel acts as an arrow key, provided the focus is inside the
        // combo.
        if (!m_dropped && HasFocusInside()) {
            EditKey(GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? VK_UP : VK_DOWN);
            return 0;
        }
        return DefWindowProcA(m_hwnd, message, wParam, lParam);
    default:
        if (message >= CB_GETEDITSEL && message <= CB_INITSTORAGE)
            return CbMessage(message, wParam, lParam);
        return Control::Proc(message, wParam, lParam);
    }
}

LRESULT ComboBox::CbMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Works because the CB_ messages forwarded this way take the same wParam and lParam as their
    // LB_ counterparts.
    auto toList = [&](UINT lb) { return SendMessageA(m_list, lb, wParam, lParam); };
    // Adding or removing items can shift or clear the list's current item, so m_sel is read back
    // from the list instead of being worked out here.
    auto resync = [&] {
        m_sel = static_cast<int>(SendMessageA(m_list, LB_GETCURSEL, 0, 0));
        Invalidate();
    };
    switch (message) {
    case CB_ADDSTRING: {
        LRESULT r = toList(LB_ADDSTRING);
        resync();
        return r;
    }
    case CB_INSERTSTRING: {
        LRESULT r = toList(LB_INSERTSTRING);
        resync();
        return r;
    }
    case CB_DELETESTRING: {
        LRESULT r = toList(LB_DELETESTRING);
        resync();
        return r;
    }
    case CB_RESETCONTENT:
        toList(LB_RESETCONTENT);
        m_sel = -1;
        if (m_edit)
            SetEditText("", false);
        Invalidate();
        return CB_OKAY;
    case CB_GETCOUNT:
        return toList(LB_GETCOUNT);
    case CB_GETCURSEL:
        return m_sel;
    case CB_SETCURSEL: {
        int i = static_cast<int>(wParam);
        Select(i, false);
        // Setting -1 clears the selection but still returns CB_ERR, as the Windows message does.
        return (i >= 0 && i < Count()) ? i : CB_ERR;
    }
    case CB_GETLBTEXT:
        return toList(LB_GETTEXT);
    case CB_GETLBTEXTLEN:
        return toList(LB_GETTEXTLEN);
    case CB_GETITEMDATA:
        return toList(LB_GETITEMDATA);
    case CB_SETITEMDATA:
        return toList(LB_SETITEMDATA);
    case CB_FINDSTRING:
        return toList(LB_FINDSTRING);
    case CB_FINDSTRINGEXACT:
        return toList(LB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
        LRESULT i = toList(LB_FINDSTRING);
        if (i < 0)
            return CB_ERR;
        Select(static_cast<int>(i), false);
        return i;
    }
    case CB_GETTOPINDEX:
        return toList(LB_GETTOPINDEX);
    case CB_SETTOPINDEX:
        return toList(LB_SETTOPINDEX);
    case CB_GETHORIZONTALEXTENT:
        return toList(LB_GETHORIZONTALEXTENT);
    case CB_SETHORIZONTALEXTENT:
        return toList(LB_SETHORIZONTALEXTENT);
    case CB_INITSTORAGE:
        return toList(LB_INITSTORAGE);
    case CB_SETITEMHEIGHT: {
        int h = LOWORD(lParam);
        // Index -1 means the field, whose height may be 1 to 255; other indexes go to the list.
        // The cast to int lets both 0xFFFFFFFF and a 64-bit -1 match.
        if (static_cast<int>(wParam) == -1) {
            if (h <= 0 || h > 255)
                return CB_ERR;
            m_fieldHeight = h;
            Place();
            Invalidate();
            return CB_OKAY;
        }
        return toList(LB_SETITEMHEIGHT);
    }
    case CB_GETITEMHEIGHT:
        if (static_cast<int>(wParam) == -1)
            return m_fieldHeight;
        return toList(LB_GETITEMHEIGHT);
    case CB_SHOWDROPDOWN:
        if (wParam)
            Drop();
        else
            Close(false);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return m_dropped;
    case CB_GETDROPPEDCONTROLRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return CB_ERR;
        GetWindowRect(m_hwnd, r);
        // Reports the height asked for, not the one Drop fits to the items, and never less than
        // the window's own height.
        r->bottom = r->top + std::max(m_dropHeight, static_cast<int>(r->bottom - r->top));
        return CB_OKAY;
    }
    case CB_SETDROPPEDWIDTH:
        // Falls through to return the width in effect, which is never less than the window's: in a
        // window 120 wide, asking for 80 returns 120 and asking for 200 returns 200.
        m_droppedWidth = static_cast<int>(wParam);
        [[fallthrough]];
    case CB_GETDROPPEDWIDTH: {
        RECT w{};
        GetWindowRect(m_hwnd, &w);
        return std::max(m_droppedWidth, static_cast<int>(w.right - w.left));
    }
    case CB_SETEXTENDEDUI:
        m_extendedUI = wParam != 0;
        return CB_OKAY;
    case CB_GETEXTENDEDUI:
        return m_extendedUI;
    case CB_LIMITTEXT:
        if (m_edit)
            SendMessageA(m_edit, EM_LIMITTEXT, wParam, 0);
        return TRUE;
    case CB_GETEDITSEL:
        if (!m_edit)
            return CB_ERR;
        return SendMessageA(m_edit, EM_GETSEL, wParam, lParam);
    case CB_SETEDITSEL:
        if (!m_edit)
            return CB_ERR;
        // The casts to short keep the sign, so 0xFFFF becomes -1, which EM_SETSEL reads as the end
        // of the text when it is the end position.
        SendMessageA(m_edit, EM_SETSEL, static_cast<WPARAM>(static_cast<short>(LOWORD(lParam))),
                     static_cast<LPARAM>(static_cast<short>(HIWORD(lParam))));
        return TRUE;
    case CB_SETLOCALE:
    case CB_GETLOCALE:
        return 0;
    case CB_DIR:
    default:
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return CB_ERR;
    }
}

void ComboBox::Paint(HDC dc)
{
    RECT c = Client();
    bool enabled = Enabled();
    // The edit and list children paint themselves, so just the background and the field's border
    // are drawn here.
    if (Simple()) {
        FillRect(dc, &c, CtlColor(dc, WM_CTLCOLORSTATIC));
        RECT f = FieldRect();
        DrawEdge(dc, &f, EDGE_SUNKEN, BF_RECT);
        return;
    }
    RECT f = FieldRect();
    HBRUSH brush = CtlColor(dc, DropList() ? WM_CTLCOLORLISTBOX : WM_CTLCOLOREDIT);
    if (!enabled)
        brush = GetSysColorBrush(COLOR_3DFACE);
    FillRect(dc, &f, brush);
    DrawEdge(dc, &f, EDGE_SUNKEN, BF_RECT);
    RECT b = ButtonRect();
    DrawFrameControl(dc, &b, DFC_SCROLL,
                     DFCS_SCROLLCOMBOBOX | (m_dropped ? DFCS_PUSHED | DFCS_FLAT : 0) |
                         (enabled ? 0 : DFCS_INACTIVE));
    // In an editable combo the edit child covers the rest of the field.
    if (!DropList())
        return;
    RECT item{3, 3, b.left - 1, f.bottom - 3};
    // The field loses its highlight while the list is open, since the list then shows the current
    // item.
    bool focus = m_focused && Focused() && !m_dropped;
    if (Style() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_COMBOBOX;
        dis.CtlID = static_cast<UINT>(Id());
        // With nothing selected this is -1 as an unsigned value, and the parent still gets the
        // request so it can paint an empty field.
        dis.itemID = static_cast<UINT>(m_sel);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState =
            ODS_COMBOBOXEDIT | (focus ? ODS_SELECTED | ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        dis.hwndItem = m_hwnd;
        dis.hDC = dc;
        dis.rcItem = item;
        dis.itemData =
            m_sel >= 0
                ? static_cast<ULONG_PTR>(SendMessageA(m_list, LB_GETITEMDATA, static_cast<WPARAM>(m_sel), 0))
                : 0;
        if (HWND p = Parent())
            SendMessageA(p, WM_DRAWITEM, static_cast<WPARAM>(Id()), reinterpret_cast<LPARAM>(&dis));
        return;
    }
    if (focus) {
        FillRect(dc, &item, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else if (!enabled) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    SetBkMode(dc, TRANSPARENT);
    if (m_sel >= 0) {
        std::string text = ItemText(m_sel);
        RECT t = item;
        t.left += 2;
        // DT_NOPREFIX shows an ampersand in an item as it is instead of underlining the next
        // letter.
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &t,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    if (focus)
        DrawFocusRect(dc, &item);
}

LRESULT ComboEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    ComboBox* combo = ComboOf(::GetParent(hwnd));
    if (!combo)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    WNDPROC next = combo->m_editProc;
    // The combo sees keys before the edit does, so Up and Down change the item instead of moving
    // the caret.
    if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && combo->EditKey(static_cast<UINT>(wParam)))
        return 0;
    // Recorded before the edit's own procedure runs, because that is what sends the EN_KILLFOCUS
    // whose handler reads it.
    if (message == WM_KILLFOCUS)
        combo->m_editFocusTo = reinterpret_cast<HWND>(wParam);
    if (message == WM_GETDLGCODE) {
        LRESULT code = CallWindowProcA(next, hwnd, message, wParam, lParam);
        // Combines the edit's needs with the combo's, so Enter and Escape reach the edit, and
        // through it EditKey, while the list is open.
        return code | SendMessageA(::GetParent(hwnd), WM_GETDLGCODE, wParam, lParam);
    }
    return CallWindowProcA(next, hwnd, message, wParam, lParam);
}

} // namespace

LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ControlProc<ComboBox>(hwnd, message, wParam, lParam);
}

} // namespace lw::ctl
