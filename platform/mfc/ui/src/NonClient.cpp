// The captions of child windows: parts, hit tests, painting, pressed buttons and the system menu.

#include "NonClient.h"

#include "Gate.h"
#include "MenuInternal.h"

#include "gdi/gdi.h"
#include "gdi/qt_bridge.h"
#include "gdi/uidraw.h"
#include "mfc/qt_bridge.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace lw::ui
{
namespace
{

// Child windows get their captions laid out, hit-tested, painted and tracked here.
// CaptionPartsLocked computes the geometry from styles and size, and painting, hit tests and the
// system menu's position all use it, so they agree. Window data is read under the table lock,
// which is released before messages are sent or anything is drawn. A press on a button runs its
// own message loop, shares its state with the painting through PressedButton, and ends in
// WM_SYSCOMMAND; moving and sizing run a similar loop.
bool Empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Right and bottom are outside, so touching rectangles such as the minimize and maximize boxes
// don't both claim a pixel. An empty rectangle contains no point, so missing parts need no test of
// their own.
bool Inside(const RECT& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

QRect ToQRect(const RECT& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

QColor SysColor(int index)
{
    return lw::QColorOfColorRef(GetSysColor(index));
}

// Schedules a repaint of the window's widget. Off the GUI thread it does nothing, since widgets
// may be touched only there.
void RedrawFrame(HWND hwnd)
{
    if (WindowWidget* gate = OnGuiThread() ? GateOf(hwnd) : nullptr)
        gate->update();
}

// The caption part under a screen point.
LRESULT HitAtScreen(HWND hwnd, POINT screen)
{
    std::lock_guard<std::mutex> g(TableLock());
    Window* w = FindLocked(hwnd);
    if (!w)
        return HTNOWHERE;
    // The caption parts count from the window's own top left corner, so its origin is subtracted
    // from the screen point.
    POINT o = WindowOriginLocked(*w);
    return CaptionHitLocked(*w, screen.x - o.x, screen.y - o.y);
}

// May still be null; the painting then falls back to the stock application icon. The caller holds
// the table lock.
HICON SmallIconOf(const Window& w)
{
    if (w.cls->iconSmall)
        return w.cls->iconSmall;
    return w.cls->icon;
}

} // namespace

// The caller holds the table lock. Parts a window lacks stay empty, and a window without a
// caption, or one directly under the root, gets nothing but empty parts.
CaptionParts CaptionPartsLocked(const Window& w)
{
    CaptionParts c;
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared: a
    // plain border is no caption.
    if (IsRoot(w.parent) || (w.style & WS_CAPTION) != WS_CAPTION)
        return c;
    const bool tool = (w.exStyle & WS_EX_TOOLWINDOW) != 0;
    // The bar lies inside the sizing or dialog frame, above a client edge.
    RECT in = FrameInsets(w.style & ~(WS_HSCROLL | WS_VSCROLL),
                          w.exStyle & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), true);
    // The left inset serves as the edge on all four sides.
    const int edge = in.left;
    const int width = w.window.right - w.window.left, height = w.window.bottom - w.window.top;
    const int cy = GetSystemMetrics(tool ? SM_CYSMCAPTION : SM_CYCAPTION) - 1; // a line of face below
    c.bar = RECT{edge, edge, width - edge, std::min(edge + cy, height - edge)};
    // The window is too small to show a bar, so no button may be reported either.
    if (Empty(c.bar))
        return CaptionParts{};
    if (!(w.style & WS_SYSMENU))
        return c;
    // Example: a window 200 by 100 with edge 4 and cy 18 has the bar at 4,4 to 196,22. Then bh is
    // 14, bw 16 and top 6, which puts close at 178 to 194, the maximize box at 160 to 176, the
    // minimize box at 144 to 160, and the icon at 4 to 22.
    const int bh = cy - 4, bw = cy - 2, top = c.bar.top + 2;
    int right = c.bar.right - 2;
    c.close = RECT{right - bw, top, right, top + bh};
    right = c.close.left - 2;
    // Either style brings both boxes; the one whose style is missing is painted inactive and
    // ignores clicks, through CaptionButtonEnabled.
    if (!tool && (w.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) {
        c.maxBox = RECT{right - bw, top, right, top + bh};
        c.minBox = RECT{right - 2 * bw, top, right - bw, top + bh};
    }
    if (!tool)
        c.icon = RECT{c.bar.left, c.bar.top, c.bar.left + cy, c.bar.bottom};
    return c;
}

// The parts lie inside the bar, so they are tested before the remainder counts as HTCAPTION. The
// caller holds the table lock; x and y are relative to the window's corner.
LRESULT CaptionHitLocked(const Window& w, int x, int y)
{
    CaptionParts c = CaptionPartsLocked(w);
    if (!Inside(c.bar, x, y))
        return HTNOWHERE;
    if (Inside(c.close, x, y))
        return HTCLOSE;
    if (Inside(c.maxBox, x, y))
        return HTMAXBUTTON;
    if (Inside(c.minBox, x, y))
        return HTMINBUTTON;
    if (Inside(c.icon, x, y))
        return HTSYSMENU;
    return HTCAPTION;
}

// Styles are copied under the lock, and the system menu is asked after its release. Close depends
// on both the class style and the menu; hits other than the three buttons give false.
bool CaptionButtonEnabled(HWND hwnd, LRESULT hit)
{
    WindowPtr w = FindQuiet(hwnd);
    if (!w)
        return false;
    DWORD style;
    UINT classStyle;
    {
        std::lock_guard<std::mutex> g(TableLock());
        style = w->style;
        classStyle = w->cls->style;
    }
    switch (hit) {
    case HTCLOSE:
        return !(classStyle & CS_NOCLOSE) && SystemMenuAllowsClose(hwnd);
    case HTMINBUTTON:
        return (style & WS_MINIMIZEBOX) != 0;
    case HTMAXBUTTON:
        return (style & WS_MAXIMIZEBOX) != 0;
    default:
        return false;
    }
}

// The minimize box of a minimized window and the maximize box of a maximized one restore it
// instead.
UINT CaptionButtonCommand(HWND hwnd, LRESULT hit)
{
    switch (hit) {
    case HTCLOSE:
        return SC_CLOSE;
    case HTMINBUTTON:
        return IsIconic(hwnd) ? SC_RESTORE : SC_MINIMIZE;
    case HTMAXBUTTON:
        return IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE;
    default:
        return 0;
    }
}

// At most one button is pressed at a time. While it is held, down tells whether the mouse is still
// over it; without a press the record is in its default state.
PressedCaptionButton& PressedButton()
{
    static PressedCaptionButton pressed; // GUI thread only
    return pressed;
}

// DrawFrameControl needs a device context, so the button is drawn by GDI into an image, which the
// painter then copies into place.
void PaintCaptionButton(HWND hwnd, QPainter& p, const QRect& r, UINT dfcs)
{
    if (r.isEmpty())
        return;
    QImage image(r.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(SysColor(COLOR_BTNFACE));
    HDC dc = lw::CreateDCOnImage(&image, hwnd);
    if (!dc)
        return;
    RECT box{0, 0, r.width(), r.height()};
    DrawFrameControl(dc, &box, DFC_CAPTION, dfcs);
    DeleteDC(dc);
    p.drawImage(r.topLeft(), image);
}

void RedrawCaption(HWND hwnd)
{
    WindowPtr w = Find(hwnd);
    if (!w)
        return;
    bool drawn = false;
    {
        std::lock_guard<std::mutex> g(TableLock());
        // A window without a visible bar is spared the repaint.
        drawn = !Empty(CaptionPartsLocked(*w).bar);
    }
    if (drawn)
        RedrawFrame(hwnd);
}

void PaintCaptionOfWindow(HWND hwnd, QPainter& p)
{
    WindowPtr w = FindQuiet(hwnd);
    if (!w)
        return;
    CaptionParts c;
    DWORD style;
    std::string text;
    HICON icon;
    {
        // Everything needed is copied in one go, so the drawing below works from one consistent
        // state without holding the lock.
        std::lock_guard<std::mutex> g(TableLock());
        c = CaptionPartsLocked(*w);
        style = w->style;
        text = w->text;
        icon = SmallIconOf(*w);
    }
    if (Empty(c.bar))
        return;
    const bool active = CaptionActive(hwnd);
    const QRect bar = ToQRect(c.bar);
    QLinearGradient shade(bar.topLeft(), bar.topRight());
    shade.setColorAt(0, SysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    shade.setColorAt(1, SysColor(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION));
    p.fillRect(bar, shade);
    // The line of face under the bar, for which CaptionPartsLocked took one off the caption
    // height. QRect::bottom is the last row inside: for a bar from 4 to 22 it is 21, so the line
    // is at 22.
    p.fillRect(QRect(bar.left(), bar.bottom() + 1, bar.width(), 1), SysColor(COLOR_BTNFACE));

    int textLeft = bar.left() + 2;
    if (!Empty(c.icon)) {
        if (!icon)
            icon = LoadIconA(nullptr, IDI_APPLICATION);
        QImage image = icon ? lw::ImageOfIcon(icon) : QImage();
        const int s = GetSystemMetrics(SM_CXSMICON);
        if (!image.isNull()) {
            if (image.width() != s || image.height() != s)
                image = image.scaled(s, s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // Centred vertically: in a bar of 18 a 16-pixel icon starts one row down.
            p.drawImage(QPoint(bar.left() + 2, bar.top() + (bar.height() - s) / 2), image);
        }
        textLeft = c.icon.right + 1;
    }
    int textRight = bar.right() - 2;
    // The text ends 3 pixels before the leftmost button present. With the minimize box at 144 that
    // is 141; without buttons the limit stays 2 pixels short of the bar's last column.
    for (const RECT* b : {&c.minBox, &c.maxBox, &c.close}) {
        if (!Empty(*b))
            textRight = std::min<int>(textRight, b->left - 3);
    }
    if (textRight > textLeft) {
        p.save();
        QFont font = lw::QFontOfFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
        font.setBold(true);
        p.setFont(font);
        p.setPen(SysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        QRect area(textLeft, bar.top(), textRight - textLeft, bar.height());
        QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        p.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font).elidedText(s, Qt::ElideRight, area.width()));
        p.restore();
    }

    const PressedCaptionButton& pressed = PressedButton();
    auto button = [&](const RECT& r, LRESULT hit, UINT glyph) {
        if (Empty(r))
            return;
        UINT state = glyph;
        // Drawn pushed only for this window's held button, and only while the mouse is over it.
        if (pressed.hwnd == hwnd && pressed.hit == hit && pressed.down)
            state |= DFCS_PUSHED;
        if (!CaptionButtonEnabled(hwnd, hit))
            state |= DFCS_INACTIVE;
        PaintCaptionButton(hwnd, p, ToQRect(r), state);
    };
    button(c.minBox, HTMINBUTTON, (style & WS_MINIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMIN);
    button(c.maxBox, HTMAXBUTTON, (style & WS_MAXIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX);
    button(c.close, HTCLOSE, DFCS_CAPTIONCLOSE);
}

// True means the press is dealt with, which includes a disabled button and a window that has gone;
// false leaves hits such as HTCAPTION to the caller. For an enabled button it returns only after
// the release or the loss of the capture.
bool NonClientButtonDown(HWND hwnd, WPARAM hit, POINT screen)
{
    if (hit == HTSYSMENU) {
        RECT icon;
        POINT origin;
        {
            std::lock_guard<std::mutex> g(TableLock());
            Window* w = FindLocked(hwnd);
            if (!w)
                return true;
            icon = CaptionPartsLocked(*w).icon;
            origin = WindowOriginLocked(*w);
        }
        // The menu opens at the icon's lower left corner. The lock has been released by now, as
        // ShowSystemMenu sends messages.
        if (!Empty(icon) && OnGuiThread())
            ShowSystemMenu(hwnd, POINT{origin.x + icon.left, origin.y + icon.bottom});
        return true;
    }
    if (hit != HTMINBUTTON && hit != HTMAXBUTTON && hit != HTCLOSE)
        return false;
    if (!OnGuiThread() || !CaptionButtonEnabled(hwnd, static_cast<LRESULT>(hit)))
        return true;
    PressedCaptionButton& pressed = PressedButton();
    pressed = PressedCaptionButton{hwnd, static_cast<LRESULT>(hit), true};
    RedrawFrame(hwnd);
    SetCapture(hwnd);
    bool released = false;
    POINT at = screen;
    MSG msg;
    // Losing the capture ends the loop with released still false, so the press is abandoned
    // without a command.
    while (GetCapture() == hwnd) {
        if (!lw::GetMessageGui(&msg, nullptr, 0, 0)) {
            // The quit message was taken out of the queue here, so it is posted again for the
            // outer loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.hwnd == hwnd && (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP)) {
            // Client coordinates, negative when the captured mouse is left of or above the client
            // area; the hit test wants screen coordinates.
            at = POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            ClientToScreen(hwnd, &at);
            bool over = HitAtScreen(hwnd, at) == static_cast<LRESULT>(hit);
            // Leaving the button lets it up and coming back presses it again; a repaint is asked
            // for only on a change.
            if (over != pressed.down) {
                pressed.down = over;
                RedrawFrame(hwnd);
            }
            if (msg.message == WM_LBUTTONUP) {
                released = true;
                break;
            }
            continue;
        }
        // Other mouse and key messages are swallowed while the button is held. The rest, such as
        // timers and paints, is dispatched so that windows stay alive.
        if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
            (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // Read before the record is reset. The reset comes before the repaint and the command, so the
    // button isn't shown pushed while the command runs.
    bool send = released && pressed.down;
    pressed = PressedCaptionButton{};
    if (GetCapture() == hwnd)
        ReleaseCapture();
    // A message dispatched in the loop may have destroyed the window.
    if (!IsWindow(hwnd))
        return true;
    RedrawFrame(hwnd);
    if (send)
        SendMessageA(hwnd, WM_SYSCOMMAND, CaptionButtonCommand(hwnd, static_cast<LRESULT>(hit)),
                     MAKELPARAM(at.x, at.y));
    return true;
}

// Follows the mouse until the button is released, Escape is pressed or the capture is lost. The
// screen argument is where the drag began, and offsets are measured from it.
void TrackMoveSize(HWND hwnd, UINT command, POINT screen)
{
    if (!OnGuiThread() || !IsWindow(hwnd))
        return;
    const bool move = (command & 0xFFF0) == SC_MOVE;
    // The low four bits of the command carry the edge. For 0xF008, SC_SIZE with WMSZ_BOTTOMRIGHT,
    // the masked command is 0xF000 and not SC_MOVE, the edge is 8, and so right and bottom follow
    // the mouse.
    const UINT edge = command & 0x000F;
    HWND parent = GetAncestor(hwnd, GA_PARENT);
    RECT start;
    GetWindowRect(hwnd, &start); // screen
    const bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
    const bool right = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
    const bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
    const bool bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
    MINMAXINFO mmi{};
    mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    // Size limits matter for sizing alone, so the window is asked for its own only then.
    if (!move)
        mmi = AskMinMaxInfo(hwnd);
    // Rectangles are tracked in screen coordinates, but SetWindowPos wants a child's position
    // relative to its parent's client area.
    auto place = [&](RECT r) {
        POINT tl{r.left, r.top};
        if (parent && !IsRoot(parent))
            ScreenToClient(parent, &tl);
        SetWindowPos(hwnd, nullptr, tl.x, tl.y, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | (move ? SWP_NOSIZE : 0));
    };
    SendMessageA(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    SetCapture(hwnd);
    bool cancelled = false;
    POINT last = screen;
    MSG msg;
    while (GetCapture() == hwnd) {
        if (!lw::GetMessageGui(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.hwnd == hwnd && (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP)) {
            // Where the mouse is now: the message's client position may predate the last step.
            POINT at = TrackedCursorPos();
            const bool moved = at.x != last.x || at.y != last.y;
            last = at;
            const int dx = at.x - screen.x, dy = at.y - screen.y;
            // Each step starts from the original rectangle plus the whole offset. Rounding or
            // clamping in one step therefore doesn't carry over into the next.
            RECT r = start;
            if (move) {
                OffsetRect(&r, dx, dy);
                if (moved) {
                    // The handler gets a pointer to r and may change it, so the window is placed
                    // only afterwards. WM_SIZING below works the same way.
                    SendMessageA(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
                    place(r);
                }
            } else {
                // The opposite edge stays fixed. With left 100, right 300 and a minimum width of
                // 120, a drag of 150 to the right would give 250 but stops at 180. The minimum
                // must not exceed the maximum, as std::clamp requires.
                if (left)
                    r.left = std::clamp<LONG>(r.left + dx, r.right - mmi.ptMaxTrackSize.x,
                                              r.right - mmi.ptMinTrackSize.x);
                if (right)
                    r.right = std::clamp<LONG>(r.right + dx, r.left + mmi.ptMinTrackSize.x,
                                               r.left + mmi.ptMaxTrackSize.x);
                if (top)
                    r.top = std::clamp<LONG>(r.top + dy, r.bottom - mmi.ptMaxTrackSize.y,
                                             r.bottom - mmi.ptMinTrackSize.y);
                if (bottom)
                    r.bottom = std::clamp<LONG>(r.bottom + dy, r.top + mmi.ptMinTrackSize.y,
                                                r.top + mmi.ptMaxTrackSize.y);
                if (moved) {
                    SendMessageA(hwnd, WM_SIZING, edge, reinterpret_cast<LPARAM>(&r));
                    place(r);
                }
            }
            // Checked after the step above, so the position at release still counts.
            if (msg.message == WM_LBUTTONUP)
                break;
            continue;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
            cancelled = true;
            break;
        }
        if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
            (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (!IsWindow(hwnd))
        return;
    if (cancelled) {
        RECT now;
        GetWindowRect(hwnd, &now);
        // Put back only if something changed, which spares the window needless position messages.
        // The size is restored along with the position.
        if (std::memcmp(&now, &start, sizeof now) != 0) {
            POINT tl{start.left, start.top};
            if (parent && !IsRoot(parent))
                ScreenToClient(parent, &tl);
            SetWindowPos(hwnd, nullptr, tl.x, tl.y, start.right - start.left, start.bottom - start.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // Closes the WM_ENTERSIZEMOVE sent above, after a cancelled drag too; a window destroyed
    // meanwhile gets none.
    SendMessageA(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

// Sets the items from the window's current state each time the menu is about to open. Close is not
// enabled or grayed here, so a program's own choice for it stays. A normal sizable window with
// both boxes gets Restore grayed, the other four enabled and Close as the default.
void PrepareSystemMenu(HWND hwnd, HMENU menu)
{
    const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    const bool min = (style & WS_MINIMIZE) != 0, max = (style & WS_MAXIMIZE) != 0;
    auto set = [&](UINT id, bool on) {
        EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    set(SC_RESTORE, min || max);
    set(SC_MOVE, !max);
    set(SC_SIZE, (style & WS_THICKFRAME) && !min && !max);
    set(SC_MINIMIZE, (style & WS_MINIMIZEBOX) && !min);
    set(SC_MAXIMIZE, (style & WS_MAXIMIZEBOX) && !max);
    SetMenuDefaultItem(menu, min ? SC_RESTORE : SC_CLOSE, FALSE);
}

void ShowSystemMenu(HWND hwnd, POINT screen)
{
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    if (!menu)
        return;
    PrepareSystemMenu(hwnd, menu);
    // Sent after the items are set, so the window's handlers have the last word on them. They are
    // sent by hand because TPM_NONOTIFY is passed to the popup; TRUE in the high word marks the
    // window menu.
    SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    SendMessageA(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, TRUE));
    // The handlers just called may have destroyed the window.
    if (!IsWindow(hwnd))
        return;
    UINT id = static_cast<UINT>(TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTBUTTON,
                                                 screen.x, screen.y, hwnd, nullptr));
    // 0 means nothing was chosen. The command is posted, not sent, so it runs after this function
    // and its callers have returned to the message loop.
    if (id && IsWindow(hwnd))
        PostMessageA(hwnd, WM_SYSCOMMAND, id, MAKELPARAM(screen.x, screen.y));
}

} // namespace lw::ui
