// Scroll bars: the "ScrollBar" control and the bars of windows with WS_HSCROLL/WS_VSCROLL, which
// the window layer draws in the non-client area and tracks from WM_NCLBUTTONDOWN.

#include "CtlCommon.h"
#include "Gate.h"

#include "gdi/qt_bridge.h"

#include <QPainter>

#include <algorithm>

namespace lw::ctl
{

// Stores scroll ranges and positions, turns them into arrow, track and thumb geometry, and runs
// the mouse and keyboard interaction that reports scrolling to the owner. LayoutOf is the shared
// base: drawing, hit testing and dragging all derive from it, so they agree on where the thumb is.
// The ScrollBar class keeps its ScrollState in the control, while window bars keep theirs with the
// window, reached through WindowScrollState. User input sends scroll codes but leaves nPos alone;
// the receiver has to write the new position back, which WriteScroll clamps. The API functions at
// the end pick between the two kinds by SB_CTL.
void ReadScroll(const ScrollState& s, SCROLLINFO* info)
{
    if (info->fMask & SIF_RANGE) {
        info->nMin = s.nMin;
        info->nMax = s.nMax;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = s.nPage;
    if (info->fMask & SIF_POS)
        info->nPos = s.nPos;
    // Outside a drag there is no separate track position, so the settled one is reported.
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = s.tracking ? s.nTrackPos : s.nPos;
}

// Merges the masked fields and returns the position after clamping. The order matters: the page is
// limited by the new range, and the position by both. nTrackPos is not writable through here.
int WriteScroll(ScrollState& s, const SCROLLINFO* info)
{
    if (info->fMask & SIF_RANGE) {
        s.nMin = info->nMin;
        // A reversed range collapses to the single value nMin, which keeps nMax >= nMin for the
        // arithmetic that follows.
        s.nMax = std::max(info->nMin, info->nMax);
    }
    if (info->fMask & SIF_PAGE)
        s.nPage = info->nPage;
    long long range = static_cast<long long>(s.nMax) - s.nMin + 1;
    if (s.nPage > range)
        s.nPage = static_cast<UINT>(range);
    if (info->fMask & SIF_POS)
        s.nPos = info->nPos;
    // The last position is the one that shows the final page. For 0 to 99 with a page of 10 it is
    // 90, so a request for 95 stores 90. A page of 0 counts like a page of 1 and allows the full
    // 99.
    long long top =
        static_cast<long long>(s.nMax) - std::max<long long>(static_cast<long long>(s.nPage) - 1, 0);
    // Runs whatever the mask says, so a larger page or smaller range alone can move the position.
    s.nPos = static_cast<int>(std::clamp<long long>(s.nPos, s.nMin, std::max<long long>(top, s.nMin)));
    return s.nPos;
}

namespace
{

// Pixel offsets measured along the bar from its start, so one calculation serves both
// orientations. Along turns them back into rectangles. thumbStart and thumbLen stay 0 when thumb
// is false.
struct Layout {
    int arrow;      // length of each arrow button
    int trackStart; // along the bar, from its start
    int trackEnd;
    int thumbStart;
    int thumbLen;
    bool thumb; // there is room and range for a thumb
};

// Example: a bar 200 long and 16 thick, range 0 to 99, page 10, position 45. The arrows take 16
// each, the track is 168, the thumb is 168 * 10 / 100 = 16 long, and it starts at 16 + 45 * (168 -
// 16) / 90 = 92.
Layout LayoutOf(const RECT& r, bool vertical, const ScrollState& s)
{
    int length = vertical ? r.bottom - r.top : r.right - r.left;
    int thickness = vertical ? r.right - r.left : r.bottom - r.top;
    Layout l{};
    // On a short bar the arrows share the length and the track vanishes: 16 thick and 20 long
    // gives two arrows of 10.
    l.arrow = std::min(thickness, length / 2);
    l.trackStart = l.arrow;
    l.trackEnd = length - l.arrow;
    int track = l.trackEnd - l.trackStart;
    long long span = static_cast<long long>(s.nMax) - s.nMin;
    // The number of positions the thumb can move through. It is 0 when the page covers the range,
    // and the early return then also protects the division by it below.
    long long movable = span - std::max<long long>(static_cast<long long>(s.nPage) - 1, 0);
    l.thumb = span > 0 && movable > 0 && track > 6;
    if (!l.thumb)
        return l;
    // With a page the thumb is proportional but at least 8 long; without one it is as long as the
    // bar is thick. Either way it is then cut to fit the track.
    if (s.nPage)
        l.thumbLen =
            static_cast<int>(std::max<long long>(8, track * static_cast<long long>(s.nPage) / (span + 1)));
    else
        l.thumbLen = std::min(thickness, track);
    l.thumbLen = std::min(l.thumbLen, track);
    // During a drag the thumb follows the mouse even though nPos has not changed yet.
    int pos = s.tracking ? s.nTrackPos : s.nPos;
    l.thumbStart = l.trackStart +
                   static_cast<int>((static_cast<long long>(pos) - s.nMin) * (track - l.thumbLen) / movable);
    return l;
}

RECT Along(const RECT& r, bool vertical, int a, int b)
{
    return vertical ? RECT{r.left, r.top + a, r.right, r.top + b}
                    : RECT{r.left + a, r.top, r.left + b, r.bottom};
}

// Made once on first use and kept, so callers must not delete it. A monochrome pattern takes its
// colours from the DC at fill time, which is why DrawScrollBar sets the text and background
// colours first.
HBRUSH TrackBrush()
{
    // The classic track: face and highlight dithered.
    static HBRUSH brush = [] {
        const WORD bits[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
        HBITMAP bm = CreateBitmap(8, 8, 1, 1, bits);
        HBRUSH b = bm ? CreatePatternBrush(bm) : nullptr;
        // The pattern brush does not need the bitmap after creation.
        if (bm)
            DeleteObject(bm);
        return b ? b : GetSysColorBrush(COLOR_SCROLLBAR);
    }();
    return brush;
}

} // namespace

// Gives an empty rectangle at the origin when the bar has no thumb.
RECT ThumbRect(const RECT& r, bool vertical, const ScrollState& s)
{
    Layout l = LayoutOf(r, vertical, s);
    if (!l.thumb)
        return RECT{};
    return Along(r, vertical, l.thumbStart, l.thumbStart + l.thumbLen);
}

// The reverse of LayoutOf: takes a wanted thumb offset and gives the position for it. thumbStart
// counts from the start of the bar, so callers can pass client coordinates only because their bars
// begin at 0 on that axis.
int PositionAtThumb(const RECT& r, bool vertical, const ScrollState& s, int thumbStart)
{
    Layout l = LayoutOf(r, vertical, s);
    if (!l.thumb)
        return s.nPos;
    long long movable =
        static_cast<long long>(s.nMax) - s.nMin - std::max<long long>(static_cast<long long>(s.nPage) - 1, 0);
    int room = l.trackEnd - l.trackStart - l.thumbLen;
    // A thumb that fills the track has nowhere to go, and room is the divisor below.
    if (room <= 0)
        return s.nMin;
    // Clamping lets the mouse run past either end of the track while the thumb stays at the limit.
    int off = std::clamp(thumbStart - l.trackStart, 0, room);
    // Adding half of room rounds to the nearest position. With room 152 and 90 movable positions,
    // a thumb at 92 behind a 16 pixel arrow has off 76, and (76 * 90 + 76) / 152 gives 45,
    // matching the LayoutOf example.
    return s.nMin + static_cast<int>((off * movable + room / 2) / room);
}

// Draws both arrows, then the track, then the thumb over it. pressed is the part to show held
// down; a bar that is disabled or has no thumb gets inactive arrows and a bare track.
void DrawScrollBar(HDC dc, const RECT& r, bool vertical, const ScrollState& s, ScrollPart pressed,
                   bool enabled)
{
    Layout l = LayoutOf(r, vertical, s);
    bool active = enabled && l.thumb;
    int length = vertical ? r.bottom - r.top : r.right - r.left;
    RECT a1 = Along(r, vertical, 0, l.arrow);
    RECT a2 = Along(r, vertical, length - l.arrow, length);
    // An arrow is greyed by its own disabledArrows bit or because the whole bar is inactive.
    UINT off1 = (!active || (s.disabledArrows & ESB_DISABLE_LTUP)) ? DFCS_INACTIVE : 0;
    UINT off2 = (!active || (s.disabledArrows & ESB_DISABLE_RTDN)) ? DFCS_INACTIVE : 0;
    DrawFrameControl(dc, &a1, DFC_SCROLL,
                     (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | off1 |
                         (pressed == ScrollPart::LineUp ? DFCS_PUSHED | DFCS_FLAT : 0));
    DrawFrameControl(dc, &a2, DFC_SCROLL,
                     (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | off2 |
                         (pressed == ScrollPart::LineDown ? DFCS_PUSHED | DFCS_FLAT : 0));
    RECT track = Along(r, vertical, l.trackStart, l.trackEnd);
    if (IsRectEmpty(&track))
        return;
    COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_3DFACE));
    COLORREF oldBk = SetBkColor(dc, GetSysColor(COLOR_3DHILIGHT));
    FillRect(dc, &track, TrackBrush());
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBk);
    if (!active)
        return;
    // Darkens the stretch of track between the held side's arrow and the thumb.
    if (pressed == ScrollPart::PageUp || pressed == ScrollPart::PageDown) {
        RECT part = pressed == ScrollPart::PageUp ? Along(r, vertical, l.trackStart, l.thumbStart)
                                                  : Along(r, vertical, l.thumbStart + l.thumbLen, l.trackEnd);
        FillRect(dc, &part, GetSysColorBrush(COLOR_3DDKSHADOW));
    }
    RECT thumb = Along(r, vertical, l.thumbStart, l.thumbStart + l.thumbLen);
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
}

// The arrows are tested before the thumb, so they still respond on a bar without one. Each part
// owns its first pixel and not its end: with a thumb at 92 of length 16, 107 is Thumb and 108 is
// PageDown.
ScrollPart HitScrollBar(const RECT& r, bool vertical, const ScrollState& s, POINT pt)
{
    if (!PtInRect(&r, pt))
        return ScrollPart::None;
    Layout l = LayoutOf(r, vertical, s);
    int at = vertical ? pt.y - r.top : pt.x - r.left;
    int length = vertical ? r.bottom - r.top : r.right - r.left;
    if (at < l.arrow)
        return ScrollPart::LineUp;
    if (at >= length - l.arrow)
        return ScrollPart::LineDown;
    if (!l.thumb)
        return ScrollPart::None;
    if (at < l.thumbStart)
        return ScrollPart::PageUp;
    if (at >= l.thumbStart + l.thumbLen)
        return ScrollPart::PageDown;
    return ScrollPart::Thumb;
}

namespace
{

// The codes serve both orientations, since the left and right codes have the same values as up and
// down. Thumb and None fall to SB_ENDSCROLL, so thumb drags send their own codes instead of using
// this.
UINT CodeOf(ScrollPart part)
{
    switch (part) {
    case ScrollPart::LineUp:
        return SB_LINEUP;
    case ScrollPart::LineDown:
        return SB_LINEDOWN;
    case ScrollPart::PageUp:
        return SB_PAGEUP;
    case ScrollPart::PageDown:
        return SB_PAGEDOWN;
    default:
        return SB_ENDSCROLL;
    }
}

// The drag of one bar: the part pressed, where the thumb was grabbed.
struct Drag {
    ScrollPart part = ScrollPart::None;
    // Whether the mouse is still on the pressed part. It controls the pushed look and pauses
    // auto-repeat.
    bool over = false;
    int grab = 0; // the mouse's offset into the thumb
};

class ScrollBar final : public Control
{
  public:
    using Control::Control;
    LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;

  private:
    bool Vertical() const { return (Style() & SBS_VERT) != 0; }
    // MAKEWPARAM keeps 16 bits of pos. During a drag the receiver can read the full value with
    // SIF_TRACKPOS, because nTrackPos is stored before SB_THUMBTRACK goes out.
    void Send(UINT code, int pos = 0) const
    {
        if (HWND p = Parent())
            SendMessageA(p, Vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos),
                         reinterpret_cast<LPARAM>(m_hwnd));
    }
    void Redraw(BOOL redraw)
    {
        if (redraw)
            Invalidate();
    }

    ScrollState m_state;
    Drag m_drag;
};

LRESULT ScrollBar::Proc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        m_state.nMax = 0;
        return 0;
    case SBM_SETPOS: {
        // Taken before the write: this message answers with the previous position, whereas
        // SBM_SETSCROLLINFO answers with the new clamped one.
        int old = m_state.nPos;
        SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, static_cast<int>(wParam), 0};
        WriteScroll(m_state, &si);
        Redraw(static_cast<BOOL>(lParam));
        return old;
    }
    case SBM_GETPOS:
        return m_state.nPos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        int old = m_state.nPos;
        SCROLLINFO si{sizeof si, SIF_RANGE, static_cast<int>(wParam), static_cast<int>(lParam), 0, 0, 0};
        WriteScroll(m_state, &si);
        Redraw(message == SBM_SETRANGEREDRAW);
        return old;
    }
    case SBM_GETRANGE:
        // Either pointer may be null when the caller wants one limit.
        if (auto* p = reinterpret_cast<LPINT>(wParam))
            *p = m_state.nMin;
        if (auto* p = reinterpret_cast<LPINT>(lParam))
            *p = m_state.nMax;
        return 0;
    case SBM_ENABLE_ARROWS:
        m_state.disabledArrows = static_cast<UINT>(wParam);
        Invalidate();
        return TRUE;
    case SBM_SETSCROLLINFO: {
        auto* si = reinterpret_cast<const SCROLLINFO*>(lParam);
        if (!si)
            return 0;
        int pos = WriteScroll(m_state, si);
        Redraw(static_cast<BOOL>(wParam));
        return pos;
    }
    case SBM_GETSCROLLINFO: {
        auto* si = reinterpret_cast<SCROLLINFO*>(lParam);
        if (!si)
            return FALSE;
        ReadScroll(m_state, si);
        return TRUE;
    }
    case WM_GETDLGCODE:
        // Makes a dialog pass the arrow keys to the bar instead of moving the focus with them.
        return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click and must act as a press too, or
    // fast clicking would lose steps.
    case WM_LBUTTONDBLCLK: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT r = Client();
        if (Style() & WS_TABSTOP)
            SetFocus(m_hwnd);
        m_drag = Drag{HitScrollBar(r, Vertical(), m_state, pt), true, 0};
        if (m_drag.part == ScrollPart::None)
            return 0;
        SetCapture(m_hwnd);
        if (m_drag.part == ScrollPart::Thumb) {
            RECT t = ThumbRect(r, Vertical(), m_state);
            // Keeping the grab offset stops the thumb from jumping to the pointer. A press at 100
            // on a thumb at 92 gives 8, so moving to 110 asks for a thumb at 102.
            m_drag.grab = Vertical() ? pt.y - t.top : pt.x - t.left;
            m_state.tracking = true;
            // Starts from the settled position, as LayoutOf reads nTrackPos from now on.
            m_state.nTrackPos = m_state.nPos;
        } else {
            // The first step goes out at once; the timer adds more only if the button stays down.
            Send(CodeOf(m_drag.part));
            SetTimer(m_hwnd, kRepeatTimer, kRepeatFirst, nullptr);
        }
        Invalidate();
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (m_drag.part == ScrollPart::None)
            return 0;
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT r = Client();
        if (m_drag.part == ScrollPart::Thumb) {
            int at = (Vertical() ? pt.y : pt.x) - m_drag.grab;
            int pos = PositionAtThumb(r, Vertical(), m_state, at);
            // Several pixels can map to one position, so the parent hears only about real changes.
            if (pos != m_state.nTrackPos) {
                m_state.nTrackPos = pos;
                Invalidate();
                Send(SB_THUMBTRACK, pos);
            }
        } else {
            // Leaving the pressed part releases its look without ending the press; coming back
            // resumes it.
            bool over = HitScrollBar(r, Vertical(), m_state, pt) == m_drag.part;
            if (over != m_drag.over) {
                m_drag.over = over;
                Invalidate();
            }
        }
        return 0;
    }
    case WM_TIMER:
        if (wParam == kRepeatTimer) {
            if (m_drag.part != ScrollPart::None && m_drag.part != ScrollPart::Thumb && m_drag.over) {
                POINT pt = lw::ui::TrackedCursorPos();
                ScreenToClient(m_hwnd, &pt);
                // The hit test is repeated because the thumb moves as the parent scrolls. Paging
                // stops once the thumb reaches the pointer, while arrows keep repeating.
                ScrollPart now = HitScrollBar(Client(), Vertical(), m_state, pt);
                if (now == m_drag.part || m_drag.part == ScrollPart::LineUp ||
                    m_drag.part == ScrollPart::LineDown)
                    Send(CodeOf(m_drag.part));
            }
            // Setting the same timer id replaces the first delay with the repeat interval. This
            // happens even when nothing was sent, so repeating can resume.
            SetTimer(m_hwnd, kRepeatTimer, kRepeatNext, nullptr);
            return 0;
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: {
        if (m_drag.part == ScrollPart::None)
            return 0;
        ScrollPart part = m_drag.part;
        // Must be cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back here. The
        // nested call then finds no part and returns, so the end messages go out once.
        m_drag = Drag{};
        KillTimer(m_hwnd, kRepeatTimer);
        if (message == WM_LBUTTONUP)
            ReleaseCapture();
        if (part == ScrollPart::Thumb) {
            // From here the thumb is drawn at nPos again, so it returns to its old place unless
            // the parent stores the new position. nTrackPos keeps its value for the message below.
            m_state.tracking = false;
            Send(SB_THUMBPOSITION, m_state.nTrackPos);
        }
        Send(SB_ENDSCROLL);
        Invalidate();
        return 0;
    }
    // Keys report a code and a closing SB_ENDSCROLL but do not move the thumb themselves. Vertical
    // and horizontal arrow keys work on either orientation.
    case WM_KEYDOWN: {
        UINT code;
        switch (wParam) {
        case VK_UP:
        case VK_LEFT:
            code = SB_LINEUP;
            break;
        case VK_DOWN:
        case VK_RIGHT:
            code = SB_LINEDOWN;
            break;
        case VK_PRIOR:
            code = SB_PAGEUP;
            break;
        case VK_NEXT:
            code = SB_PAGEDOWN;
            break;
        case VK_HOME:
            code = SB_TOP;
            break;
        case VK_END:
            code = SB_BOTTOM;
            break;
        default:
            return DefWindowProcA(m_hwnd, message, wParam, lParam);
        }
        Send(code);
        Send(SB_ENDSCROLL);
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        Invalidate();
        return 0;
    default:
        return Control::Proc(message, wParam, lParam);
    }
}

void ScrollBar::Paint(HDC dc)
{
    RECT r = Client();
    CtlColor(dc, WM_CTLCOLORSCROLLBAR);
    // A held part looks released while the mouse is off it.
    ScrollPart pressed = m_drag.over ? m_drag.part : ScrollPart::None;
    if (Style() & (SBS_SIZEBOX | SBS_SIZEGRIP)) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
        DrawFrameControl(dc, &r, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
        return;
    }
    DrawScrollBar(dc, r, Vertical(), m_state, pressed, Enabled());
    if (Focused() && m_state.nMax > m_state.nMin) {
        // A bar without a thumb yields an empty rectangle, which stays empty when shrunk, so no
        // focus mark is drawn.
        RECT t = ThumbRect(r, Vertical(), m_state);
        InflateRect(&t, -2, -2);
        if (!IsRectEmpty(&t))
            DrawFocusRect(dc, &t);
    }
}

// Indexed by SB_HORZ (0) and SB_VERT (1), which is why WindowScrollState rejects other values.
struct WindowBars {
    ScrollState bars[2];
};

// The window's bar rectangles in its client coordinates.
RECT WindowBarRect(HWND hwnd, bool vertical)
{
    RECT c{};
    GetClientRect(hwnd, &c);
    // The bars lie just outside the client area: for a client 300 wide the vertical bar starts at
    // x = 300. Mouse points in client coordinates can be tested against them directly.
    if (vertical)
        return RECT{c.right, 0, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
    return RECT{0, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
}

// Widgets may be touched only on the GUI thread, so a call from another thread requests no
// repaint. update() queues the paint instead of drawing at once.
void RedrawFrame(HWND hwnd)
{
    if (!lw::ui::OnGuiThread())
        return;
    if (lw::ui::WindowWidget* gate = lw::ui::GateOf(hwnd))
        gate->update();
}

} // namespace

// Returns null for an unknown window or a bar other than SB_HORZ and SB_VERT. The state is created
// on first request, under the table lock so that two threads do not both create it. The pointer is
// borrowed from the window; look it up again after sending messages, as a handler may destroy the
// window.
ScrollState* WindowScrollState(HWND hwnd, int bar)
{
    lw::ui::WindowPtr w = lw::ui::FindQuiet(hwnd);
    if (!w || (bar != SB_HORZ && bar != SB_VERT))
        return nullptr;
    std::lock_guard<std::mutex> g(lw::ui::TableLock());
    if (!w->scrollBars)
        w->scrollBars = std::make_shared<WindowBars>();
    return &static_cast<WindowBars*>(w->scrollBars.get())->bars[bar];
}

void PaintWindowScrollBars(HWND hwnd, QPainter& painter, const QRect& client);
// Draws the bars the window style asks for, in the painter's coordinates, next to the given client
// rectangle. No part is passed as pressed, so window bars show no pushed state.
void PaintWindowScrollBars(HWND hwnd, QPainter& painter, const QRect& client)
{
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    if (!(style & (WS_HSCROLL | WS_VSCROLL)))
        return;
    HDC dc = lw::CreateDCOnPainter(&painter, nullptr);
    if (!dc)
        return;
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
    // QRect::right() and bottom() name the last pixel inside, hence the + 1. A client from 0 with
    // width 300 has right() 299, and the bar starts at 300.
    RECT v{client.right() + 1, client.top(), client.right() + 1 + cx, client.bottom() + 1};
    RECT h{client.left(), client.bottom() + 1, client.right() + 1, client.bottom() + 1 + cy};
    if (style & WS_VSCROLL) {
        if (ScrollState* s = WindowScrollState(hwnd, SB_VERT))
            DrawScrollBar(dc, v, true, *s, ScrollPart::None, enabled);
    }
    if (style & WS_HSCROLL) {
        if (ScrollState* s = WindowScrollState(hwnd, SB_HORZ))
            DrawScrollBar(dc, h, false, *s, ScrollPart::None, enabled);
    }
    // With both bars present, neither covers the square where they meet.
    if ((style & WS_VSCROLL) && (style & WS_HSCROLL)) {
        RECT corner{v.left, h.top, v.right, h.bottom};
        FillRect(dc, &corner, GetSysColorBrush(COLOR_3DFACE));
    }
    DeleteDC(dc);
}

void TrackWindowScrollBar(HWND hwnd, bool vertical, POINT screen);
// Runs the whole press in its own message loop and returns when the button is released, the
// capture is lost or the program quits. The handlers it calls can run arbitrary window code, so
// the state and the window are checked again along the way.
void TrackWindowScrollBar(HWND hwnd, bool vertical, POINT screen)
{
    ScrollState* s = WindowScrollState(hwnd, vertical ? SB_VERT : SB_HORZ);
    if (!s || !IsWindowEnabled(hwnd))
        return;
    UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
    POINT pt = screen;
    ScreenToClient(hwnd, &pt);
    RECT bar = WindowBarRect(hwnd, vertical);
    ScrollPart part = HitScrollBar(bar, vertical, *s, pt);
    if (part == ScrollPart::None)
        return;
    auto send = [&](UINT code, int pos = 0) { SendMessageA(hwnd, message, MAKEWPARAM(code, pos), 0); };
    int grab = 0;
    if (part == ScrollPart::Thumb) {
        RECT t = ThumbRect(bar, vertical, *s);
        grab = vertical ? pt.y - t.top : pt.x - t.left;
        s->tracking = true;
        s->nTrackPos = s->nPos;
    } else {
        // Like the control, the first step is sent before the repeat timer starts. A thumb drag
        // sets no timer.
        send(CodeOf(part));
        SetTimer(hwnd, kRepeatTimer, kRepeatFirst, nullptr);
    }
    SetCapture(hwnd);
    MSG msg;
    // Another window taking the capture ends the press.
    while (GetCapture() == hwnd) {
        if (!lw::GetMessageGui(&msg, nullptr, 0, 0)) {
            // The quit message has been consumed by this inner loop, so it is posted again for the
            // outer one to see.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.hwnd == hwnd && msg.message == WM_LBUTTONUP)
            break;
        if (msg.hwnd == hwnd && msg.message == WM_MOUSEMOVE) {
            // Messages sent since the last lookup may have destroyed the window, so the pointer is
            // not reused.
            if (!(s = WindowScrollState(hwnd, vertical ? SB_VERT : SB_HORZ)))
                break;
            POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            if (part == ScrollPart::Thumb) {
                int pos = PositionAtThumb(bar, vertical, *s, (vertical ? p.y : p.x) - grab);
                if (pos != s->nTrackPos) {
                    // Stored before sending, so a handler asking for SIF_TRACKPOS gets the current
                    // value.
                    s->nTrackPos = pos;
                    RedrawFrame(hwnd);
                    send(SB_THUMBTRACK, pos);
                }
            }
            continue;
        }
        if (msg.hwnd == hwnd && msg.message == WM_TIMER && msg.wParam == kRepeatTimer) {
            send(CodeOf(part));
            SetTimer(hwnd, kRepeatTimer, kRepeatNext, nullptr);
            continue;
        }
        // Other mouse and key input is dropped during the press, while paints and other timers are
        // still dispatched so the window can redraw as it scrolls.
        if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
            (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    KillTimer(hwnd, kRepeatTimer);
    // Released only if still held, so that a capture now owned by another window is left alone.
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (!IsWindow(hwnd))
        return;
    if (part == ScrollPart::Thumb) {
        if ((s = WindowScrollState(hwnd, vertical ? SB_VERT : SB_HORZ))) {
            // The thumb falls back to nPos, so the window has to store the reported position to
            // keep it there.
            s->tracking = false;
            send(SB_THUMBPOSITION, s->nTrackPos);
        }
    }
    send(SB_ENDSCROLL);
    RedrawFrame(hwnd);
}

LRESULT ScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ControlProc<ScrollBar>(hwnd, message, wParam, lParam);
}

} // namespace lw::ctl

namespace lw::ui
{

void PaintScrollBarsOfWindow(HWND hwnd, QPainter& painter, const QRect& client)
{
    lw::ctl::PaintWindowScrollBars(hwnd, painter, client);
}

// Blocks until the press is over. The point is in screen coordinates.
void TrackScrollBarOfWindow(HWND hwnd, bool vertical, POINT screen)
{
    lw::ctl::TrackWindowScrollBar(hwnd, vertical, screen);
}

} // namespace lw::ui

using namespace lw::ctl;

// Returns the position after clamping, which may differ from the one asked for. A failure returns
// 0, also a valid position; the last error is set for a null info or a missing state.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw)
{
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // For SB_CTL, hwnd is the scroll bar control itself, which holds its own state.
    if (bar == SB_CTL)
        return static_cast<int>(SendMessageA(hwnd, SBM_SETSCROLLINFO, static_cast<WPARAM>(redraw),
                                             reinterpret_cast<LPARAM>(info)));
    ScrollState* s = WindowScrollState(hwnd, bar);
    if (!s) {
        // No state means either a bad window or a bad bar value; IsWindow tells which.
        SetLastError(IsWindow(hwnd) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    int pos = WriteScroll(*s, info);
    if (redraw)
        RedrawFrame(hwnd);
    return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info)
{
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (bar == SB_CTL)
        return static_cast<BOOL>(SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
    ScrollState* s = WindowScrollState(hwnd, bar);
    if (!s) {
        SetLastError(IsWindow(hwnd) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    ReadScroll(*s, info);
    return TRUE;
}

// Fetches the old position first to return it. The mask holds only SIF_POS, so range and page stay
// as they are.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw)
{
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hwnd, bar, &si))
        return 0;
    int old = si.nPos;
    si.nPos = pos;
    SetScrollInfo(hwnd, bar, &si, redraw);
    return old;
}

// A failure gives 0 and cannot be told from a position of 0 by the result alone.
int GetScrollPos(HWND hwnd, int bar)
{
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw)
{
    SCROLLINFO si{sizeof si, SIF_RANGE, minPos, maxPos, 0, 0, 0};
    // Checked up front because SetScrollInfo returns a position, not success.
    if (!IsWindow(hwnd))
        return FALSE;
    SetScrollInfo(hwnd, bar, &si, redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos)
{
    SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hwnd, bar, &si))
        return FALSE;
    // Either output may be null.
    if (minPos)
        *minPos = si.nMin;
    if (maxPos)
        *maxPos = si.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show)
{
    if (!IsWindow(hwnd))
        return FALSE;
    // ShowWindow reports the earlier visibility, so its result is dropped in favour of TRUE.
    if (bar == SB_CTL)
        return ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE), TRUE;
    // A value other than SB_HORZ or SB_VERT selects both bars.
    DWORD bits = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : (WS_HSCROLL | WS_VSCROLL);
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    DWORD want = show ? (style | bits) : (style & ~bits);
    if (want != style) {
        SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(want));
        // The new style changes the frame, and SWP_FRAMECHANGED has it recalculated without
        // moving, resizing or activating the window. An unchanged style skips this.
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    return TRUE;
}

// arrows replaces the earlier mask as a whole: ESB_DISABLE_LTUP alone re-enables the other arrow,
// and 0 enables both. For window bars the result is TRUE if at least one bar's state was found.
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows)
{
    if (bar == SB_CTL)
        return static_cast<BOOL>(SendMessageA(hwnd, SBM_ENABLE_ARROWS, arrows, 0));
    bool any = false;
    for (int b : {SB_HORZ, SB_VERT}) {
        if (bar == static_cast<UINT>(b) || bar == SB_BOTH) {
            if (ScrollState* s = WindowScrollState(hwnd, b)) {
                s->disabledArrows = arrows;
                any = true;
            }
        }
    }
    if (any)
        RedrawFrame(hwnd);
    return any ? TRUE : FALSE;
}
