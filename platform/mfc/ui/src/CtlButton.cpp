// "Button": push buttons, check boxes, radio buttons, group boxes and owner-drawn buttons.

#include "CtlCommon.h"

#include "mfc/qt_bridge.h"

#include <QRegion>
#include <QWidget>

#include <vector>

namespace lw::ctl
{
namespace
{

// Implements the "Button" window class in its various types, reading the type from the style at
// each use so that BM_SETSTYLE can change it on a live window. Proc turns mouse, space bar and BM_
// messages into SetPushed, and a release while still pushed into Click, which changes the check of
// the automatic types and then notifies. Paint draws from the same m_check and m_pushed, or lets
// the parent draw an owner-drawn button through WM_DRAWITEM. Changes to this state call
// Invalidate, and the drawing follows with the next paint.
class Button final : public Control
{
  public:
    using Control::Control;

    LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;

  private:
    // The types are numbers, not flags: BS_AUTOCHECKBOX is 3, which has the bits of
    // BS_DEFPUSHBUTTON (1) and BS_CHECKBOX (2). Compare the masked value as a whole.
    DWORD Kind() const { return Style() & BS_TYPEMASK; }
    bool IsCheck() const
    {
        DWORD k = Kind();
        return k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_3STATE || k == BS_AUTO3STATE;
    }
    bool IsRadio() const { return Kind() == BS_RADIOBUTTON || Kind() == BS_AUTORADIOBUTTON; }
    bool IsPush() const
    {
        DWORD k = Kind();
        return k == BS_PUSHBUTTON || k == BS_DEFPUSHBUTTON || k == BS_PUSHBOX || k == BS_USERBUTTON;
    }
    // A push-like check box or radio button stays down while it is checked, even with no press
    // going on.
    bool LooksPushed() const { return m_pushed || ((Style() & BS_PUSHLIKE) && m_check != BST_UNCHECKED); }
    void SetPushed(bool pushed);
    void SetCheck(UINT check);
    // The click: automatic check changes, then BN_CLICKED.
    void Click();
    void Notify(UINT code) const { Command(code); }
    void DrawContent(HDC dc, RECT r, bool pushlike);
    void DrawOwner(HDC dc);
    UINT DlgCode() const;
    void MaskGroupBox();

    UINT m_check = BST_UNCHECKED;
    // The pressed look. During a mouse press it follows whether the pointer is inside, and its
    // value at the release decides whether there was a click.
    bool m_pushed = false;
    bool m_tracking = false; // the left button went down here and the mouse is captured
    bool m_space = false;    // the space bar went down here
    // Neither image is deleted by this class; BM_SETIMAGE gives the previous handle back to the
    // sender.
    HICON m_icon = nullptr;
    HBITMAP m_bitmap = nullptr;
    // The reason passed to the parent with the next WM_DRAWITEM; DrawOwner sets it back to
    // ODA_DRAWENTIRE.
    UINT m_action = ODA_DRAWENTIRE;
};

// The windows of the button's group in dialog order: from the last WS_GROUP window at or before it
// to the next WS_GROUP window.
std::vector<HWND> GroupOf(HWND hwnd)
{
    HWND start = hwnd;
    // With no WS_GROUP window before it, the group starts at the first sibling.
    while (!(GetWindowLongA(start, GWL_STYLE) & WS_GROUP)) {
        HWND prev = GetWindow(start, GW_HWNDPREV);
        if (!prev)
            break;
        start = prev;
    }
    std::vector<HWND> out;
    for (HWND c = start; c; c = GetWindow(c, GW_HWNDNEXT)) {
        // The start is exempt: it usually carries WS_GROUP itself and would end the group at once.
        if (c != start && (GetWindowLongA(c, GWL_STYLE) & WS_GROUP))
            break;
        out.push_back(c);
    }
    return out;
}

SIZE ImageSize(HICON icon, HBITMAP bitmap)
{
    SIZE s{0, 0};
    if (bitmap) {
        BITMAP bm{};
        if (GetObjectA(bitmap, sizeof bm, &bm)) {
            s.cx = bm.bmWidth;
            s.cy = bm.bmHeight;
        }
    } else if (icon) {
        ICONINFO info{};
        if (GetIconInfo(icon, &info)) {
            BITMAP bm{};
            HBITMAP b = info.hbmColor ? info.hbmColor : info.hbmMask;
            if (GetObjectA(b, sizeof bm, &bm)) {
                s.cx = bm.bmWidth;
                // An icon with no colour bitmap stacks its two masks in one bitmap, so a height of
                // 64 means an icon 32 high.
                s.cy = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
            }
            // GetIconInfo makes new bitmaps that belong to the caller; without these calls each
            // measurement would leak them.
            if (info.hbmColor)
                DeleteObject(info.hbmColor);
            if (info.hbmMask)
                DeleteObject(info.hbmMask);
        }
    }
    return s;
}

} // namespace

// A group box shows only its frame and caption: the controls inside it come later in z-order, and
// its widget would hide them.
void Button::MaskGroupBox()
{
    QWidget* widget = lw::WidgetOfWindow(m_hwnd);
    if (!widget)
        return;
    // A button that stops being a group box has to lose the mask, or its middle would stay cut
    // out.
    if (Kind() != BS_GROUPBOX) {
        widget->clearMask();
        return;
    }
    RECT c = Client();
    int band = LineHeight() + 1;
    QRegion all(0, 0, c.right, c.bottom);
    // The hole leaves the caption band on top and three pixels on the other sides. For a client
    // area of 200 by 100 and a line height of 16, the band is 17 and the hole 194 by 80 at (3,
    // 17). The max keeps a tiny box from getting a negative size.
    QRegion inside(3, band, std::max<int>(c.right - 6, 0), std::max<int>(c.bottom - band - 3, 0));
    widget->setMask(all - inside);
}

// An owner-drawn button is no push button to the dialog manager: it never takes the default state,
// whose BM_SETSTYLE would set its type to BS_DEFPUSHBUTTON and stop it drawing itself.
UINT Button::DlgCode() const
{
    switch (Kind()) {
    case BS_DEFPUSHBUTTON:
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON:
    case BS_PUSHBOX:
    case BS_USERBUTTON:
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX:
        return DLGC_STATIC;
    default:
        return DLGC_BUTTON;
    }
}

void Button::SetPushed(bool pushed)
{
    // Mouse moves call this over and over; leaving here when nothing changes gives one
    // notification and one repaint per change.
    if (pushed == m_pushed)
        return;
    m_pushed = pushed;
    if (Style() & BS_NOTIFY)
        Notify(pushed ? BN_HILITE : BN_UNHILITE);
    // Only the default reason is replaced, so a focus change still waiting to be drawn keeps
    // ODA_FOCUS.
    m_action = m_action == ODA_DRAWENTIRE ? ODA_SELECT : m_action;
    Invalidate();
}

void Button::SetCheck(UINT check)
{
    if (!IsCheck() && !IsRadio())
        return;
    // Only the three-state types hold BST_INDETERMINATE; for the others it means checked, as does
    // a value beyond the range for all types.
    if (check == BST_INDETERMINATE && Kind() != BS_3STATE && Kind() != BS_AUTO3STATE)
        check = BST_CHECKED;
    else if (check > BST_INDETERMINATE)
        check = BST_CHECKED;
    // A radio button has WS_TABSTOP while checked and loses it when unchecked, so that Tab enters
    // the group at the chosen button. This is done even when the check itself stays the same.
    if (IsRadio()) {
        DWORD style = Style();
        DWORD want = check ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
        if (want != style)
            SetWindowLongA(m_hwnd, GWL_STYLE, static_cast<LONG>(want));
    }
    if (check != m_check) {
        m_check = check;
        Invalidate();
    }
}

void Button::Click()
{
    switch (Kind()) {
    case BS_AUTOCHECKBOX:
        SetCheck(m_check ? BST_UNCHECKED : BST_CHECKED);
        break;
    case BS_AUTO3STATE:
        // Steps through unchecked (0), checked (1), indeterminate (2) and back to 0.
        SetCheck((m_check + 1) % 3);
        break;
    case BS_AUTORADIOBUTTON:
        // The rest of the group is cleared before this button is set. WM_GETDLGCODE picks out the
        // radio buttons, so other controls sharing the group get no BM_SETCHECK.
        for (HWND other : GroupOf(m_hwnd)) {
            if (other != m_hwnd && (SendMessageA(other, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
                SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        SetCheck(BST_CHECKED);
        break;
    default:
        break;
    }
    // Sent after the check has changed, so a handler that asks BM_GETCHECK gets the new value. For
    // the types that are not automatic, changing the check is left to the handler.
    Notify(BN_CLICKED);
}

LRESULT Button::Proc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        return DlgCode();
    case BM_GETCHECK:
        return m_check;
    case BM_SETCHECK:
        SetCheck(static_cast<UINT>(wParam));
        return 0;
    case BM_GETSTATE:
        // The parts use separate bits: the check in the low two, BST_PUSHED is 4 and BST_FOCUS is
        // 8. A checked, pressed button with the focus gives 1 + 4 + 8 = 13.
        return m_check | (m_pushed ? BST_PUSHED : 0) | (Focused() ? BST_FOCUS : 0);
    case BM_SETSTATE:
        SetPushed(wParam != 0);
        return 0;
    case BM_SETSTYLE: {
        // Only the low word, which holds the button's own styles, is replaced; the WS_ bits above
        // it, such as visible and disabled, stay.
        DWORD style = (Style() & ~0xFFFFu) | LOWORD(wParam);
        SetWindowLongA(m_hwnd, GWL_STYLE, static_cast<LONG>(style));
        if (LOWORD(lParam))
            Invalidate();
        return 0;
    }
    case BM_CLICK:
        // A press and release of the left button through the window's procedure: a subclass that
        // keeps its own check (an owner-drawn check box) changes it before the parent hears of it.
        if (Enabled()) {
            RECT c = Client();
            LPARAM at = MAKELPARAM(c.right / 2, c.bottom / 2);
            SendMessageA(m_hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
            SendMessageA(m_hwnd, WM_LBUTTONUP, 0, at);
        }
        return 0;
    case BM_SETIMAGE: {
        HANDLE old;
        if (wParam == IMAGE_BITMAP) {
            old = m_bitmap;
            m_bitmap = reinterpret_cast<HBITMAP>(lParam);
        } else if (wParam == IMAGE_ICON || wParam == IMAGE_CURSOR) {
            // Icons and cursors share one slot, so setting either replaces the other.
            old = m_icon;
            m_icon = reinterpret_cast<HICON>(lParam);
        } else {
            return 0;
        }
        Invalidate();
        return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
        if (wParam == IMAGE_BITMAP)
            return reinterpret_cast<LRESULT>(m_bitmap);
        if (wParam == IMAGE_ICON || wParam == IMAGE_CURSOR)
            return reinterpret_cast<LRESULT>(m_icon);
        return 0;
    case WM_LBUTTONDBLCLK:
        // For these types a double click is only reported. The others go on into the press below,
        // so the second of two quick clicks counts as a click of its own.
        if (IsRadio() || Kind() == BS_OWNERDRAW) {
            Notify(BN_DOUBLECLICKED);
            return 0;
        }
        if (Style() & BS_NOTIFY)
            Notify(BN_DOUBLECLICKED);
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        if (Kind() == BS_GROUPBOX)
            return 0;
        // The focus may move here and run its handlers before the press begins; the left button is
        // down by then, so WM_SETFOCUS does not select a radio button by itself.
        SetFocus(m_hwnd);
        SetCapture(m_hwnd);
        m_tracking = true;
        SetPushed(true);
        return 0;
    case WM_MOUSEMOVE:
        if (m_tracking) {
            RECT r = Client();
            // The signed macros matter: a captured mouse left of or above the button gives
            // negative coordinates.
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            SetPushed(PtInRect(&r, pt) != FALSE);
        }
        return 0;
    case WM_LBUTTONUP:
        if (m_tracking) {
            // Read before SetPushed clears it. m_tracking is cleared before ReleaseCapture so that
            // the WM_CAPTURECHANGED it causes finds nothing left to cancel, and Click comes last,
            // when the press is fully over.
            bool click = m_pushed;
            m_tracking = false;
            SetPushed(false);
            ReleaseCapture();
            if (click)
                Click();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // The capture went elsewhere in the middle of a press: the press is dropped without a
        // click.
        if (m_tracking) {
            m_tracking = false;
            SetPushed(false);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && Kind() != BS_GROUPBOX) {
            // Repeats from a space bar held since before the focus came here must not start a
            // press.
            if (!(HIWORD(lParam) & KF_REPEAT)) {
                m_space = true;
                SetPushed(true);
            }
            return 0;
        }
        return DefWindowProcA(m_hwnd, message, wParam, lParam);
    case WM_KEYUP:
        // Without m_space, releasing a space bar that was pressed in another window would end up
        // here as a click.
        if (wParam == VK_SPACE && m_space) {
            m_space = false;
            bool click = m_pushed;
            SetPushed(false);
            if (click)
                Click();
            return 0;
        }
        return DefWindowProcA(m_hwnd, message, wParam, lParam);
    case WM_SETFOCUS:
        m_action = ODA_FOCUS;
        Invalidate();
        if (Style() & BS_NOTIFY)
            Notify(BN_SETFOCUS);
        // A radio button reached by the keyboard is selected, as the dialog's arrow keys expect;
        // a focus that the program or a window's activation gives leaves the choice as it is.
        if (Kind() == BS_AUTORADIOBUTTON && !m_check && GetKeyState(VK_LBUTTON) >= 0 &&
            (GetKeyState(VK_TAB) < 0 || GetKeyState(VK_LEFT) < 0 || GetKeyState(VK_RIGHT) < 0 ||
             GetKeyState(VK_UP) < 0 || GetKeyState(VK_DOWN) < 0))
            Click();
        return 0;
    case WM_KILLFOCUS:
        m_action = ODA_FOCUS;
        // Losing the focus cancels a press by the space bar at once; one by the mouse is cancelled
        // through ReleaseCapture, whose WM_CAPTURECHANGED clears m_tracking.
        if (m_space) {
            m_space = false;
            SetPushed(false);
        }
        if (m_tracking)
            ReleaseCapture();
        Invalidate();
        if (Style() & BS_NOTIFY)
            Notify(BN_KILLFOCUS);
        return 0;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(m_hwnd, message, wParam, lParam);
        Invalidate();
        return r;
    }
    case WM_ENABLE:
        if (!wParam && (Style() & BS_NOTIFY))
            Notify(BN_DISABLE);
        return Control::Proc(message, wParam, lParam);
    case WM_NCHITTEST:
        // HTTRANSPARENT passes the mouse on to the windows under the group box, so the controls
        // inside it can be clicked.
        return Kind() == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
    case WM_SIZE:
    case WM_STYLECHANGED:
        // The mask is made from the client size and the button type, and these messages announce a
        // change of either.
        MaskGroupBox();
        return Control::Proc(message, wParam, lParam);
    case WM_SETFONT:
        // The base class takes the font first, because the caption band of the mask is measured
        // with LineHeight.
        Control::Proc(message, wParam, lParam);
        MaskGroupBox();
        return 0;
    default:
        return Control::Proc(message, wParam, lParam);
    }
}

void Button::DrawOwner(HDC dc)
{
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(Id());
    dis.itemAction = m_action;
    dis.itemState =
        (m_pushed ? ODS_SELECTED : 0) | (Focused() ? ODS_FOCUS : 0) | (Enabled() ? 0 : ODS_DISABLED);
    dis.hwndItem = m_hwnd;
    dis.hDC = dc;
    dis.rcItem = Client();
    // Reset before the parent is called, so that a reason set while the parent draws is kept for
    // the next paint.
    m_action = ODA_DRAWENTIRE;
    if (HWND parent = Parent())
        SendMessageA(parent, WM_DRAWITEM, static_cast<WPARAM>(Id()), reinterpret_cast<LPARAM>(&dis));
}

void Button::DrawContent(HDC dc, RECT r, bool push)
{
    DWORD style = Style();
    bool enabled = Enabled();
    // An image takes the place of the text only when both the style and a handle are there;
    // otherwise the text is drawn.
    if ((style & (BS_ICON | BS_BITMAP)) && (m_icon || m_bitmap)) {
        SIZE s = ImageSize(m_icon, (style & BS_BITMAP) ? m_bitmap : nullptr);
        if (!(style & BS_BITMAP) && !m_icon)
            return;
        int x = r.left + (r.right - r.left - s.cx) / 2;
        int y = r.top + (r.bottom - r.top - s.cy) / 2;
        // BS_CENTER is BS_LEFT and BS_RIGHT together, so the field is masked and compared whole;
        // with neither bit set the image stays centred.
        if ((style & BS_CENTER) == BS_LEFT)
            x = r.left;
        else if ((style & BS_CENTER) == BS_RIGHT)
            x = r.right - s.cx;
        if ((style & BS_VCENTER) == BS_TOP)
            y = r.top;
        else if ((style & BS_VCENTER) == BS_BOTTOM)
            y = r.bottom - s.cy;
        if (style & BS_BITMAP) {
            DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(m_bitmap), 0, x, y, s.cx, s.cy,
                       DST_BITMAP | (enabled ? DSS_NORMAL : DSS_DISABLED));
        } else {
            DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(m_icon), 0, x, y, s.cx, s.cy,
                       DST_ICON | (enabled ? DSS_NORMAL : DSS_DISABLED));
        }
        return;
    }
    std::string text = Text();
    if (text.empty())
        return;
    UINT format = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
    DWORD h = style & BS_CENTER;
    // With no alignment in the style, text is centred on a push button and left-aligned beside a
    // check box or radio button.
    if (h == 0)
        h = push ? BS_CENTER : BS_LEFT;
    format |= h == BS_LEFT ? DT_LEFT : h == BS_RIGHT ? DT_RIGHT : DT_CENTER;
    DWORD v = style & BS_VCENTER;
    if (v == 0)
        v = BS_VCENTER;
    // Measured in a copy, because DT_CALCRECT overwrites the rectangle, and r is still needed to
    // place the text.
    RECT measure = r;
    DrawTextA(dc, text.c_str(), -1, &measure, format | DT_CALCRECT);
    int height = measure.bottom - measure.top;
    RECT t = r;
    // Text 16 high in a space of 30 starts 7 below the top.
    if (v == BS_VCENTER)
        t.top = r.top + (r.bottom - r.top - height) / 2;
    else if (v == BS_BOTTOM)
        t.top = r.bottom - height;
    t.bottom = t.top + height;
    SetBkMode(dc, TRANSPARENT);
    if (enabled) {
        DrawTextA(dc, text.c_str(), -1, &t, format);
    } else {
        // Disabled text is drawn twice for an engraved look: a highlight one pixel down and right,
        // then grey over it. The other order would put the highlight on top.
        COLORREF old = SetTextColor(dc, GetSysColor(COLOR_3DHILIGHT));
        RECT shifted = t;
        OffsetRect(&shifted, 1, 1);
        DrawTextA(dc, text.c_str(), -1, &shifted, format);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextA(dc, text.c_str(), -1, &t, format);
        SetTextColor(dc, old);
    }
    // Goes round the words only, with the width taken from the measurement; push buttons get their
    // focus rectangle in Paint.
    if (Focused() && !push) {
        RECT f = t;
        int width = measure.right - measure.left;
        if (format & DT_CENTER)
            f.left = t.left + (t.right - t.left - width) / 2;
        else if (format & DT_RIGHT)
            f.left = t.right - width;
        f.right = f.left + width;
        InflateRect(&f, 1, 1);
        // Clipped to the text's area, so the widened rectangle does not run into the box.
        IntersectRect(&f, &f, &r);
        DrawFocusRect(dc, &f);
    }
}

void Button::Paint(HDC dc)
{
    if (Kind() == BS_OWNERDRAW) {
        DrawOwner(dc);
        return;
    }
    m_action = ODA_DRAWENTIRE;
    RECT r = Client();
    DWORD style = Style();
    bool enabled = Enabled();
    HBRUSH brush = CtlColor(dc, WM_CTLCOLORBTN);
    bool pushlike = IsPush() || (style & BS_PUSHLIKE);
    if (Kind() == BS_GROUPBOX) {
        FillRect(dc, &r, brush);
        std::string text = Text();
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        RECT frame = r;
        // Half the caption's height down, so that the top line of the frame meets the caption at
        // its middle.
        frame.top += tm.tmHeight / 2;
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        if (!text.empty()) {
            RECT t{r.left + 8, r.top, r.right - 8, r.top + tm.tmHeight};
            RECT m = t;
            DrawTextA(dc, text.c_str(), -1, &m, DT_SINGLELINE | DT_CALCRECT);
            // Clears the frame line behind the caption with two pixels to spare on either side.
            // For text 40 wide, t runs from 8 to 50 and then from 6 to 50, and the text is drawn
            // from 8 again. The min keeps a long caption inside the box.
            t.right = std::min(t.right, m.right + 2);
            t.left -= 2;
            FillRect(dc, &t, brush);
            t.left += 2;
            SetBkMode(dc, TRANSPARENT);
            if (!enabled)
                SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
            DrawTextA(dc, text.c_str(), -1, &t, DT_SINGLELINE | DT_LEFT | DT_TOP);
        }
        return;
    }
    if (pushlike) {
        FillRect(dc, &r, brush);
        RECT b = r;
        // The default button, or a push button with the focus, gets a dark frame, and its face
        // shrinks by one pixel to make room.
        bool framed = Kind() == BS_DEFPUSHBUTTON || (IsPush() && Focused());
        if (framed) {
            FrameRect(dc, &b, GetSysColorBrush(COLOR_WINDOWFRAME));
            InflateRect(&b, -1, -1);
        }
        bool down = LooksPushed();
        if (style & BS_FLAT) {
            FillRect(dc, &b, GetSysColorBrush(COLOR_BTNFACE));
            FrameRect(dc, &b, GetSysColorBrush(down ? COLOR_3DSHADOW : COLOR_WINDOWFRAME));
        } else if (down && framed) {
            FillRect(dc, &b, GetSysColorBrush(COLOR_BTNFACE));
            FrameRect(dc, &b, GetSysColorBrush(COLOR_3DSHADOW));
        } else {
            DrawFrameControl(dc, &b, DFC_BUTTON, DFCS_BUTTONPUSH | (down ? DFCS_PUSHED : 0));
        }
        RECT content = b;
        InflateRect(&content, -3, -3);
        // Moves the content with the face, so that the button seems to go in.
        if (down)
            OffsetRect(&content, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawContent(dc, content, true);
        if (Focused()) {
            RECT f = b;
            InflateRect(&f, -3, -3);
            DrawFocusRect(dc, &f);
        }
        return;
    }
    // Check boxes and radio buttons: the box, then the text beside it.
    FillRect(dc, &r, brush);
    constexpr int kBox = 13;
    RECT box{};
    // In a client area 20 high the box of 13 starts at 3.
    int y = r.top + (r.bottom - r.top - kBox) / 2;
    if ((style & BS_VCENTER) == BS_TOP)
        y = r.top;
    else if ((style & BS_VCENTER) == BS_BOTTOM)
        y = r.bottom - kBox;
    // BS_LEFTTEXT puts the box at the right edge and the text to its left.
    bool right = (style & BS_LEFTTEXT) != 0;
    box.left = right ? r.right - kBox : r.left;
    box.top = y;
    box.right = box.left + kBox;
    box.bottom = box.top + kBox;
    UINT state = IsRadio() ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
    if (m_check == BST_CHECKED)
        state |= DFCS_CHECKED;
    else if (m_check == BST_INDETERMINATE)
        state = DFCS_BUTTON3STATE | DFCS_CHECKED;
    if (m_pushed)
        state |= DFCS_PUSHED;
    if (!enabled)
        state |= DFCS_INACTIVE;
    if (style & BS_FLAT)
        state |= DFCS_FLAT;
    DrawFrameControl(dc, &box, DFC_BUTTON, state);
    RECT text = r;
    if (right)
        text.right = box.left - 4;
    else
        text.left = box.right + 4;
    DrawContent(dc, text, false);
}

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ControlProc<Button>(hwnd, message, wParam, lParam);
}

} // namespace lw::ctl
