// The default answers of window procedures.

#include "MenuInternal.h"
#include "NonClient.h"
#include "WindowTable.h"

#include <algorithm>
#include <cstring>

using namespace lw::ui;

namespace
{

// Gives the default answer to the messages a window procedure passes on. HitTest sorts a screen
// point into a hit code; that code comes back with the non-client mouse messages, which
// DefWindowProcA turns into WM_SYSCOMMAND and from there into closing, showing, moving or sizing.
// Cursor, wheel, activation and context menu messages climb the parent chain through ParentOf.
// Window state is read or changed under TableLock in short blocks that end before any message is
// sent, since the receiving procedure may need the lock itself.
LRESULT HitTest(const WindowPtr& w, POINT screen)
{
    std::lock_guard<std::mutex> g(TableLock());
    POINT o = WindowOriginLocked(*w);
    int x = screen.x - o.x;
    int y = screen.y - o.y;
    int width = w->window.right - w->window.left;
    int height = w->window.bottom - w->window.top;
    // The point is now relative to the window's corner: with the window at (100,50), screen point
    // (130,60) becomes (30,10). Right and bottom edges are exclusive, so x equal to the width is
    // outside.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return HTNOWHERE;
    const RECT& c = w->client;
    if (x >= c.left && x < c.right && y >= c.top && y < c.bottom)
        return HTCLIENT;
    // The client rectangle is kept relative to the window's corner and excludes the scroll bars,
    // so a bar is what lies beyond its right or bottom edge. The square where both bars meet
    // counts as a size grip only when both styles are set.
    if ((w->style & WS_VSCROLL) && x >= c.right && y >= c.top && y < c.bottom)
        return HTVSCROLL;
    if ((w->style & WS_HSCROLL) && y >= c.bottom && x >= c.left && x < c.right)
        return HTHSCROLL;
    if ((w->style & WS_VSCROLL) && (w->style & WS_HSCROLL) && x >= c.right && y >= c.bottom)
        return HTSIZE;
    if (LRESULT part = CaptionHitLocked(*w, x, y); part != HTNOWHERE)
        return part;
    // A minimised or maximised window is not sized by its borders.
    if ((w->style & WS_THICKFRAME) && !(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) {
        int f = GetSystemMetrics(SM_CXFRAME);
        bool left = x < f, right = x >= width - f, top = y < f, bottom = y >= height - f;
        // Corners come before sides because a corner point satisfies two side tests. With f = 4 in
        // a window 100 wide and 80 high, (2,77) is both left and bottom (77 >= 76) and gives
        // HTBOTTOMLEFT.
        if (top && left)
            return HTTOPLEFT;
        if (top && right)
            return HTTOPRIGHT;
        if (bottom && left)
            return HTBOTTOMLEFT;
        if (bottom && right)
            return HTBOTTOMRIGHT;
        if (left)
            return HTLEFT;
        if (right)
            return HTRIGHT;
        if (top)
            return HTTOP;
        if (bottom)
            return HTBOTTOM;
    }
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared; a
    // plain bit test would take a merely bordered window for one with a caption. What is left of a
    // minimised window drags like a caption.
    if ((w->style & WS_CAPTION) == WS_CAPTION && (y < c.top || (w->style & WS_MINIMIZE)))
        return HTCAPTION;
    return HTBORDER;
}

// Opposite edges and opposite corners share a two-headed arrow. Other codes, such as the caption
// or a scroll bar, get the plain arrow.
HCURSOR FrameCursor(LRESULT hit)
{
    switch (hit) {
    case HTLEFT:
    case HTRIGHT:
        return LoadCursorA(nullptr, IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM:
        return LoadCursorA(nullptr, IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        return LoadCursorA(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        return LoadCursorA(nullptr, IDC_SIZENESW);
    default:
        return LoadCursorA(nullptr, IDC_ARROW);
    }
}

// Null for a top-level window, which is what ends each climb up the parent chain. The lock is
// released on return, so the caller may send to the result.
WindowPtr ParentOf(const WindowPtr& w)
{
    std::lock_guard<std::mutex> g(TableLock());
    return IsRoot(w->parent) ? nullptr : FindPtrLocked(w->parent);
}

// A screenPoint of -1 means the request came from the keyboard and has no position. wParam names
// the window where the request began and stays the same as the message climbs.
void ContextMenuAt(HWND hwnd, LPARAM screenPoint)
{
    SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), screenPoint);
}

} // namespace

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowPtr w = Find(hwnd);
    if (!w)
        return 0;
    // NativeDefault is asked before the switch; when it returns true, the message is finished with
    // the answer 0.
    if (NativeDefault(hwnd, message))
        return 0;
    switch (message) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // The name may be an integer id in place of a pointer, and such a value must not be read
        // as a string. The TRUE below lets creation go on; FALSE would abort it.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
            {
                std::lock_guard<std::mutex> g(TableLock());
                w->text = cs->lpszName;
            }
            if (w->widget)
                SyncWidgetTitle(w);
        }
        return TRUE;
    }
    case WM_NCCALCSIZE: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return 0;
        RECT insets;
        bool topLevel = false, iconic = false;
        {
            std::lock_guard<std::mutex> g(TableLock());
            // The rectangle comes in as the whole window and leaves as the client area, by taking
            // off the frame and, for a top-level window, the menu bar's height at the top.
            insets = FrameInsets(w->style, w->exStyle, !IsRoot(w->parent));
            if (IsRoot(w->parent) && !(w->style & WS_CHILD))
                topLevel = true;
            iconic = !IsRoot(w->parent) && (w->style & WS_MINIMIZE);
        }
        if (topLevel)
            insets.top += MenuBarHeight(hwnd);
        r->left += insets.left;
        r->top += insets.top;
        // Keeps the client area from turning inside out when the window is smaller than its frame:
        // a width of 10 with insets of 8 on both sides gives left 8 and right max(8, 2) = 8, so
        // the width is 0.
        r->right = std::max(r->left, r->right - insets.right);
        r->bottom = std::max(r->top, r->bottom - insets.bottom);
        if (iconic) { // a minimised child is all caption
            r->top = std::min(r->top, r->bottom);
            r->right = r->left;
            r->bottom = r->top;
        }
        return 0;
    }
    case WM_NCHITTEST:
        // The macros read each half as a signed number, which matters on a monitor left of or
        // above the primary one, where screen coordinates are negative.
        return HitTest(w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_SETTEXT: {
        auto* text = reinterpret_cast<LPCSTR>(lParam);
        {
            std::lock_guard<std::mutex> g(TableLock());
            w->text = text ? text : "";
        }
        if (w->widget)
            SyncWidgetTitle(w);
        // A caption the layer draws (an MDI child's) shows the new text at once.
        RedrawCaption(hwnd);
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* out = reinterpret_cast<LPSTR>(lParam);
        if (!out || wParam == 0)
            return 0;
        std::lock_guard<std::mutex> g(TableLock());
        // wParam counts the terminating zero: with wParam 5, "Notepad" gives n = min(7, 4) = 4, so
        // "Note" and a zero are written and 4 is returned. The check for 0 above keeps wParam - 1
        // from wrapping round.
        size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
        std::memcpy(out, w->text.data(), n);
        out[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard<std::mutex> g(TableLock());
        return static_cast<LRESULT>(w->text.size());
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits carry extra detail and are masked off to find the command: SC_MOVE |
        // HTCAPTION is 0xF012 and is handled as SC_MOVE, 0xF010.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // Closing goes through WM_CLOSE and not straight to DestroyWindow, so that the
            // window's own procedure can ask or refuse.
            if (!(w->cls->style & CS_NOCLOSE))
                SendMessageA(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            return 0;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_MAXIMIZE);
            return 0;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            return 0;
        case SC_KEYMENU:
            // lParam holds the letter or digit typed with Alt, or 0 when F10 opens the bar without
            // choosing a menu.
            OpenMenuBarFromKeyboard(hwnd, static_cast<char>(lParam));
            return 0;
        case SC_MOVE:
        case SC_SIZE:
            // The mouse moves and sizes child windows; the window manager does it for top-level ones.
            if ((wParam & 0x000F) && !IsRoot(GetAncestor(hwnd, GA_PARENT)))
                TrackMoveSize(hwnd, static_cast<UINT>(wParam),
                              POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        default:
            return 0;
        }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: {
        POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // wParam is the hit code from WM_NCHITTEST. Scroll bars are taken first, so a quick second
        // click on one acts like another press and not as a double click.
        if (wParam == HTHSCROLL || wParam == HTVSCROLL) {
            TrackScrollBarOfWindow(hwnd, wParam == HTVSCROLL, screen);
            return 0;
        }
        if (message == WM_NCLBUTTONDBLCLK) {
            DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
            if (wParam == HTCAPTION && (style & WS_CAPTION) == WS_CAPTION) {
                // The caption's own codes: the low bits say that the caption asked.
                if (style & (WS_MINIMIZE | WS_MAXIMIZE))
                    SendMessageA(hwnd, WM_SYSCOMMAND, SC_RESTORE | HTCAPTION, lParam);
                else if (style & WS_MAXIMIZEBOX)
                    SendMessageA(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE | HTCAPTION, lParam);
                return 0;
            }
            if (wParam == HTSYSMENU) {
                SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
                return 0;
            }
        }
        // Whatever NonClientButtonDown takes is finished, and so is any press on a top-level
        // window. Only child windows get to the moving and sizing below.
        if (NonClientButtonDown(hwnd, wParam, screen) || IsRoot(GetAncestor(hwnd, GA_PARENT)))
            return 0;
        if (message == WM_NCLBUTTONDOWN) {
            DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
            // The low bits must not be zero, or WM_SYSCOMMAND will not start tracking. For sizing
            // they give the edge: HTLEFT (10) becomes 1 and HTBOTTOMRIGHT (17) becomes 8. The
            // range test relies on the eight border codes being consecutive.
            if (wParam == HTCAPTION && !(style & WS_MAXIMIZE))
                SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
            else if (static_cast<LRESULT>(wParam) >= HTLEFT &&
                     static_cast<LRESULT>(wParam) <= HTBOTTOMRIGHT && (style & WS_THICKFRAME))
                SendMessageA(hwnd, WM_SYSCOMMAND, SC_SIZE + (wParam - HTLEFT + 1), lParam);
        }
        return 0;
    }
    case WM_NCRBUTTONUP:
        // Non-client messages carry screen coordinates already, so lParam passes on unchanged; the
        // WM_CONTEXTMENU case then shows the system menu.
        if (wParam == HTCAPTION || wParam == HTSYSMENU)
            SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), lParam);
        return 0;
    case WM_ERASEBKGND:
        // An answer of 0 tells the caller that the background has still to be erased.
        return EraseWithClassBrush(w, reinterpret_cast<HDC>(wParam)) ? 1 : 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The empty pair validates the update region. Without that, or ValidateRect when
        // BeginPaint fails, the window would stay dirty and WM_PAINT would keep coming.
        if (BeginPaint(hwnd, &ps))
            EndPaint(hwnd, &ps);
        else
            ValidateRect(hwnd, nullptr);
        return 0;
    }
    case WM_SETCURSOR: {
        // Parents are asked first, outermost before inner, and a nonzero answer ends the search.
        // An ancestor that reaches this default finds that wParam is not its own handle and
        // returns FALSE below, so it does not set its own class cursor over the child.
        if (WindowPtr p = ParentOf(w)) {
            if (Send(p, WM_SETCURSOR, wParam, lParam))
                return TRUE;
        }
        if (reinterpret_cast<HWND>(wParam) != hwnd)
            return FALSE;
        // The cast restores the sign: HTERROR is -2 but would read as 65534 from the unsigned low
        // word, and the test below would miss it.
        LRESULT hit = static_cast<short>(LOWORD(lParam));
        if (hit == HTCLIENT) {
            if (HCURSOR c = w->cls->cursor) {
                SetCursor(c);
                return TRUE;
            }
            return FALSE;
        }
        if (hit == HTERROR || hit == HTNOWHERE)
            return FALSE;
        SetCursor(FrameCursor(hit));
        return TRUE;
    }
    case WM_MOUSEACTIVATE:
        // Any nonzero answer from the parent chain wins; otherwise the click activates the window
        // and is also delivered.
        if (WindowPtr p = ParentOf(w)) {
            if (LRESULT r = Send(p, WM_MOUSEACTIVATE, wParam, lParam))
                return r;
        }
        return MA_ACTIVATE;
    case WM_CONTEXTMENU:
        // Only a mouse request that began in this window is tested against its caption. One passed
        // up by a child still names the child in wParam and goes on to the next parent.
        if (reinterpret_cast<HWND>(wParam) == hwnd && lParam != -1) {
            // On its own caption a window shows its system menu.
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            LRESULT hit = HTNOWHERE;
            {
                std::lock_guard<std::mutex> g(TableLock());
                POINT o = WindowOriginLocked(*w);
                hit = CaptionHitLocked(*w, at.x - o.x, at.y - o.y);
            }
            if (hit == HTCAPTION || hit == HTSYSMENU) {
                // Off the GUI thread no menu is shown, but the message still ends here.
                if (OnGuiThread())
                    ShowSystemMenu(hwnd, at);
                return 0;
            }
        }
        if (WindowPtr p = ParentOf(w))
            return Send(p, message, wParam, lParam);
        return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        if (WindowPtr p = ParentOf(w))
            return Send(p, message, wParam, lParam);
        return 0;
    case WM_RBUTTONUP: {
        // This message brings client coordinates, while WM_CONTEXTMENU wants screen ones.
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd, &pt);
        ContextMenuAt(hwnd, MAKELPARAM(pt.x, pt.y));
        return 0;
    }
    case WM_KEYUP:
        if (wParam == VK_APPS)
            ContextMenuAt(hwnd, static_cast<LPARAM>(-1));
        return 0;
    case WM_SYSKEYDOWN:
        // These commands go to the root window, so the keys work with the focus in any child.
        // GetKeyState is negative while a key is down. Ctrl is ruled out for the menu keys because
        // AltGr arrives as Ctrl+Alt and is used for typing. Letter keys arrive as capitals and are
        // lowered: 'F' (70) - 65 + 97 = 102, 'f'.
        if (wParam == VK_F4 && (HIWORD(lParam) & KF_ALTDOWN))
            SendMessageA(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
        else if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0)
            ContextMenuAt(hwnd, static_cast<LPARAM>(-1));
        else if (wParam == VK_F10 && GetKeyState(VK_CONTROL) >= 0)
            SendMessageA(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, 0);
        else if ((HIWORD(lParam) & KF_ALTDOWN) && GetKeyState(VK_CONTROL) >= 0 &&
                 ((wParam >= '0' && wParam <= '9') || (wParam >= 'A' && wParam <= 'Z')))
            SendMessageA(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU,
                         static_cast<LPARAM>(wParam >= 'A' ? wParam - 'A' + 'a' : wParam));
        return 0;
    case WM_WINDOWPOSCHANGING: {
        auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
        DWORD style;
        bool topLevel;
        {
            std::lock_guard<std::mutex> g(TableLock());
            style = w->style;
            topLevel = IsRoot(w->parent);
        }
        if (wp && topLevel && !(wp->flags & SWP_NOSIZE) && (style & WS_THICKFRAME) &&
            !(style & (WS_MAXIMIZE | WS_MINIMIZE))) {
            const MINMAXINFO mmi = AskMinMaxInfo(hwnd);
            // The inner max keeps the upper bound from falling below the lower one, for which
            // std::clamp is undefined. With a minimum of 300 and a maximum of 200, cx becomes 300.
            wp->cx = std::clamp<int>(wp->cx, mmi.ptMinTrackSize.x,
                                     std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
            wp->cy = std::clamp<int>(wp->cy, mmi.ptMinTrackSize.y,
                                     std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
        }
        return 0;
    }
    case WM_WINDOWPOSCHANGED: {
        auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!wp)
            return 0;
        RECT client;
        POINT origin;
        DWORD style;
        {
            std::lock_guard<std::mutex> g(TableLock());
            client = w->client;
            origin = POINT{w->window.left + client.left, w->window.top + client.top};
            style = w->style;
        }
        // WM_MOVE and WM_SIZE are made here, so a procedure that handles WM_WINDOWPOSCHANGED
        // without passing it on does not get them from this default.
        if (!(wp->flags & kNoClientMove))
            SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
        if (!(wp->flags & kNoClientSize)) {
            // Minimised is tested first, so it wins when both style bits are set, and its size is
            // reported as 0.
            WPARAM type = (style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                          : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                  : SIZE_RESTORED;
            SendMessageA(hwnd, WM_SIZE, type,
                         type == SIZE_MINIMIZED
                             ? 0
                             : MAKELPARAM(client.right - client.left, client.bottom - client.top));
        }
        return 0;
    }
    case WM_ACTIVATE:
        // A nonzero high word means the window is minimised, and it then gets no focus. Focus
        // already on the window or on one of its children stays where it is.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
            HWND focus = GetFocus();
            if (focus != hwnd && !IsChild(hwnd, focus))
                SetFocus(hwnd);
        }
        return 0;
    case WM_NCACTIVATE:
        // TRUE lets the activation change go ahead; FALSE could hold up a deactivation.
        return TRUE;
    case WM_SETREDRAW:
        if (w->widget)
            WidgetSetUpdatesEnabled(w, wParam != 0);
        return 0;
    case WM_CANCELMODE:
        // Only this window's own capture is dropped; one held by another window is left alone.
        if (GetCapture() == hwnd)
            ReleaseCapture();
        return 0;
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
        return TRUE;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<LRESULT>(DefaultControlBrush(message, reinterpret_cast<HDC>(wParam)));
    default:
        return 0;
    }
}
