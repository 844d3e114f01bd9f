// "msctls_trackbar32": a thumb on a channel with tick marks; WM_HSCROLL/WM_VSCROLL with the TB_*
// codes to the parent.

#include "CtlCommon.h"

#include <algorithm>
#include <vector>

namespace lw::ctl
{
namespace
{

// Keeps a position inside a range and shows it as a thumb on a channel that is drawn and
// hit-tested from the same geometry. Channel derives the groove from the client area and style,
// Along and PosAt convert between positions and pixels on it, and Thumb, Paint and the mouse code
// build on them, so nothing about the layout is cached. Proc turns mouse, timer and key input into
// SetPos followed by Send, in that order, because a parent that asks for the position while
// handling the scroll message must get the new one.
class TrackBar final : public Control
{
  public:
    using Control::Control;
    LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;

  private:
    bool Vertical() const { return (Style() & TBS_VERT) != 0; }
    int ThumbLength() const { return m_thumbLength; }                     // across the channel
    int ThumbWidth() const { return std::max(m_thumbLength / 2 + 1, 5); } // along it
    RECT Channel() const;
    RECT Thumb() const;
    int Along(int pos) const; // the centre of the thumb for a position
    int PosAt(int along) const;
    void SetPos(int pos, bool redraw);
    // SendMessageA waits for the parent, so its handler runs inside the mouse or key code that
    // called Send. MAKEWPARAM keeps 16 bits of pos, and codes sent without a position carry 0, so
    // a parent gets the full value from TBM_GETPOS.
    void Send(UINT code, int pos = 0) const
    {
        if (HWND p = Parent())
            SendMessageA(p, Vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos),
                         reinterpret_cast<LPARAM>(m_hwnd));
    }
    void Page(int dir);

    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
    int m_line = 1;
    // A fifth of the default range 0 to 100, the rule that TBM_SETRANGE applies as well.
    int m_page = 20;
    int m_freq = 1;
    int m_selStart = 0;
    int m_selEnd = 0;
    int m_thumbLength = 20;
    std::vector<DWORD> m_tics;
    HWND m_buddies[2] = {nullptr, nullptr};
    bool m_dragging = false;
    int m_paging = 0; // -1, 1 while the channel is held
    // Distance along the channel from the thumb's centre to the point where the mouse took hold of
    // it; set when a drag starts.
    int m_grab = 0;
};

// The groove is 4 pixels thick and lies across the client area where the thumb, centred on it,
// leaves room for ticks on the side the style asks for.
RECT TrackBar::Channel() const
{
    RECT c = Client();
    // Half a thumb plus 2 pixels stay free at both ends, so the thumb fits when its centre is at
    // either limit. With the default length 20 the width is 11 and the pad 7.
    int pad = ThumbWidth() / 2 + 2;
    DWORD style = Style();
    if (Vertical()) {
        int x = (style & TBS_BOTH)   ? (c.right - 4) / 2
                : (style & TBS_LEFT) ? c.right - 6 - ThumbLength() / 2
                                     : 6 + ThumbLength() / 2 - 2;
        x = std::clamp(x, 0, std::max(0, static_cast<int>(c.right) - 4));
        return RECT{x, c.top + pad, x + 4, c.bottom - pad};
    }
    // With length 20 and ticks below, y is 6 + 10 - 2 = 14; Thumb centres on 16 and so spans 6 to
    // 26.
    int y = (style & TBS_BOTH)  ? (c.bottom - 4) / 2
            : (style & TBS_TOP) ? c.bottom - 6 - ThumbLength() / 2
                                : 6 + ThumbLength() / 2 - 2;
    // A client area too small for the offsets still gets a groove that starts at 0 or later.
    y = std::clamp(y, 0, std::max(0, static_cast<int>(c.bottom) - 4));
    return RECT{c.left + pad, y, c.right - pad, y + 4};
}

int TrackBar::Along(int pos) const
{
    RECT ch = Channel();
    int a = Vertical() ? ch.top : ch.left;
    int b = Vertical() ? ch.bottom : ch.right;
    // An empty or inverted range would divide by zero or run backwards, so the thumb rests at the
    // start.
    if (m_max <= m_min)
        return a;
    // The divisor pairs with b - a - 1 because b is exclusive: m_max lands on the last pixel. For
    // a channel from 7 to 108 and a range of 0 to 100, position 50 gives 7 + 50 * 100 / 100 = 57.
    // The product is taken in 64 bits since a wide range times the pixels can exceed an int.
    return a + static_cast<int>((static_cast<long long>(pos) - m_min) * (b - a - 1) / (m_max - m_min));
}

// Inverse of Along, rounded to the nearest position; pixels beyond the channel give the nearest
// limit, which lets a drag go on outside the window.
int TrackBar::PosAt(int along) const
{
    RECT ch = Channel();
    int a = Vertical() ? ch.top : ch.left;
    int b = Vertical() ? ch.bottom : ch.right;
    if (b - a <= 1 || m_max <= m_min)
        return m_min;
    // Adding half the divisor does the rounding. With a channel from 7 to 108 and a range of 0 to
    // 10, pixel 41 gives (340 + 50) / 100 = 3 and pixel 42 gives (350 + 50) / 100 = 4.
    long long v =
        m_min + (static_cast<long long>(along - a) * (m_max - m_min) + (b - a - 1) / 2) / (b - a - 1);
    return static_cast<int>(std::clamp<long long>(v, m_min, m_max));
}

RECT TrackBar::Thumb() const
{
    RECT ch = Channel();
    int centre = Along(m_pos);
    int w = ThumbWidth(), l = ThumbLength();
    if (Vertical()) {
        int x = (ch.left + ch.right) / 2 - l / 2;
        // Width 11 around centre 57 gives 52 to 63 with the far edge exclusive, so 5 pixels lie on
        // each side of the centre.
        return RECT{x, centre - w / 2, x + l, centre - w / 2 + w};
    }
    int y = (ch.top + ch.bottom) / 2 - l / 2;
    return RECT{centre - w / 2, y, centre - w / 2 + w, y + l};
}

// Sends nothing to the parent; callers that act for the user follow it with Send. Without redraw
// the caller must invalidate when the thumb has to move.
void TrackBar::SetPos(int pos, bool redraw)
{
    // std::clamp needs its upper bound not below the lower one, and setting one end of the range
    // alone can put m_min above m_max. The position is then m_min.
    pos = std::clamp(pos, m_min, std::max(m_min, m_max));
    if (pos != m_pos) {
        m_pos = pos;
        if (redraw)
            Invalidate();
    }
}

// dir is -1 towards m_min and 1 towards m_max. The message goes out even when the position was
// already at the limit.
void TrackBar::Page(int dir)
{
    SetPos(m_pos + dir * m_page, true);
    Send(dir < 0 ? TB_PAGEUP : TB_PAGEDOWN);
}

LRESULT TrackBar::Proc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case TBM_GETPOS:
        return m_pos;
    case TBM_SETPOS:
        SetPos(static_cast<int>(lParam), wParam != 0);
        return 0;
    case TBM_GETRANGEMIN:
        return m_min;
    case TBM_GETRANGEMAX:
        return m_max;
    case TBM_SETRANGE:
        // Both ends are signed 16-bit halves, so the cast to short keeps negative limits;
        // TBM_SETRANGEMIN and TBM_SETRANGEMAX take full ints.
        m_min = static_cast<short>(LOWORD(lParam));
        m_max = static_cast<short>(HIWORD(lParam));
        // A new range replaces a page size set earlier with TBM_SETPAGESIZE, so the page size has
        // to be set after the range.
        m_page = std::max(1, (m_max - m_min) / 5);
        // Pulls the old position into the new range; repainting is left to the caller's redraw
        // flag.
        SetPos(m_pos, false);
        if (wParam)
            Invalidate();
        return 0;
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
        (message == TBM_SETRANGEMIN ? m_min : m_max) = static_cast<int>(lParam);
        m_page = std::max(1, (m_max - m_min) / 5);
        SetPos(m_pos, false);
        if (wParam)
            Invalidate();
        return 0;
    case TBM_SETTIC:
        if (static_cast<int>(lParam) < m_min || static_cast<int>(lParam) > m_max)
            return FALSE;
        m_tics.push_back(static_cast<DWORD>(lParam));
        // Kept sorted because TBM_GETTIC and TBM_GETTICPOS address ticks by index. Adding a tick
        // can therefore shift the indices of others, and equal ticks are kept twice.
        std::sort(m_tics.begin(), m_tics.end());
        Invalidate();
        return TRUE;
    case TBM_GETTIC:
        return wParam < m_tics.size() ? static_cast<LRESULT>(m_tics[wParam]) : -1;
    case TBM_GETTICPOS:
        return wParam < m_tics.size() ? Along(static_cast<int>(m_tics[wParam])) : -1;
    case TBM_GETNUMTICS:
        if (Style() & TBS_NOTICKS)
            return 0;
        // The two extra ticks are those Paint draws at m_min and m_max, which are not stored in
        // m_tics. Three stored ticks give 5.
        return static_cast<LRESULT>(m_tics.size()) + 2;
    case TBM_GETPTICS:
        // Points into the vector's own storage, so it holds only until ticks are added or cleared.
        return m_tics.empty() ? 0 : reinterpret_cast<LRESULT>(m_tics.data());
    case TBM_CLEARTICS:
        m_tics.clear();
        if (wParam)
            Invalidate();
        return 0;
    case TBM_SETTICFREQ:
        // At least 1, since Paint steps by this value and would never reach the end of its loop
        // with 0.
        m_freq = std::max(1, static_cast<int>(wParam));
        Invalidate();
        return 0;
    case TBM_SETPAGESIZE: {
        int old = m_page;
        m_page = static_cast<int>(lParam);
        return old;
    }
    case TBM_GETPAGESIZE:
        return m_page;
    case TBM_SETLINESIZE: {
        int old = m_line;
        m_line = static_cast<int>(lParam);
        return old;
    }
    case TBM_GETLINESIZE:
        return m_line;
    case TBM_SETSEL:
        m_selStart = static_cast<short>(LOWORD(lParam));
        m_selEnd = static_cast<short>(HIWORD(lParam));
        if (wParam)
            Invalidate();
        return 0;
    case TBM_SETSELSTART:
    case TBM_SETSELEND:
        (message == TBM_SETSELSTART ? m_selStart : m_selEnd) = static_cast<int>(lParam);
        if (wParam)
            Invalidate();
        return 0;
    case TBM_GETSELSTART:
        return m_selStart;
    case TBM_GETSELEND:
        return m_selEnd;
    case TBM_CLEARSEL:
        m_selStart = m_selEnd = 0;
        if (wParam)
            Invalidate();
        return 0;
    case TBM_GETTHUMBRECT:
        if (auto* r = reinterpret_cast<RECT*>(lParam))
            *r = Thumb();
        return 0;
    case TBM_GETCHANNELRECT:
        if (auto* r = reinterpret_cast<RECT*>(lParam))
            *r = Channel();
        return 0;
    case TBM_SETTHUMBLENGTH:
        if (Style() & TBS_FIXEDLENGTH) {
            // The length can be changed only under TBS_FIXEDLENGTH. ThumbWidth follows from it,
            // and so does the channel's padding.
            m_thumbLength = std::max(4, static_cast<int>(wParam));
            Invalidate();
        }
        return 0;
    case TBM_GETTHUMBLENGTH:
        return m_thumbLength;
    case TBM_SETBUDDY: {
        // A nonzero wParam picks slot 0 and zero picks slot 1; TBM_GETBUDDY uses the same mapping.
        HWND& slot = m_buddies[wParam ? 0 : 1];
        HWND old = slot;
        slot = reinterpret_cast<HWND>(lParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case TBM_GETBUDDY:
        return reinterpret_cast<LRESULT>(m_buddies[wParam ? 0 : 1]);
    case WM_GETDLGCODE:
        // Without this a dialog would use the arrow keys to move between controls and WM_KEYDOWN
        // would not see them.
        return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        SetFocus(m_hwnd);
        RECT t = Thumb();
        // Capture keeps the moves and the button release coming here when the mouse leaves the
        // window, and its loss ends the drag or paging.
        SetCapture(m_hwnd);
        if (PtInRect(&t, pt)) {
            m_dragging = true;
            // Keeping the offset stops the thumb from jumping to the mouse. A grab at 60 with the
            // centre at 57 stores 3, and a move to 70 then asks for PosAt(67).
            m_grab = (Vertical() ? pt.y : pt.x) - Along(m_pos);
        } else {
            int at = Vertical() ? pt.y : pt.x;
            m_paging = at < Along(m_pos) ? -1 : 1;
            // The first page is taken at once; the timer repeats it after the longer first delay.
            Page(m_paging);
            SetTimer(m_hwnd, kRepeatTimer, kRepeatFirst, nullptr);
        }
        Invalidate();
        return 0;
    }
    case WM_MOUSEMOVE:
        if (m_dragging) {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            int pos = PosAt((Vertical() ? pt.y : pt.x) - m_grab);
            // Several pixels can map to one position, so the parent hears of a change of position
            // and not of each mouse move.
            if (pos != m_pos) {
                SetPos(pos, true);
                Send(TB_THUMBTRACK, m_pos);
            }
        }
        return 0;
    case WM_TIMER:
        if (wParam == kRepeatTimer && m_paging) {
            POINT pt = lw::ui::TrackedCursorPos();
            ScreenToClient(m_hwnd, &pt);
            int at = Vertical() ? pt.y : pt.x;
            // Paging pauses once the thumb has reached the mouse, which keeps it from swinging
            // back and forth around it. The timer runs on, so moving the mouse further the same
            // way resumes paging.
            if ((m_paging < 0 && at < Along(m_pos)) || (m_paging > 0 && at > Along(m_pos)))
                Page(m_paging);
            // Setting the same timer id replaces the first delay with the shorter repeat period.
            SetTimer(m_hwnd, kRepeatTimer, kRepeatNext, nullptr);
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: {
        // ReleaseCapture below sends WM_CAPTURECHANGED back into this case. The state is cleared
        // before that call, so the nested message returns here and TB_ENDTRACK is sent once.
        if (!m_dragging && !m_paging)
            return 0;
        bool dragged = m_dragging;
        m_dragging = false;
        m_paging = 0;
        KillTimer(m_hwnd, kRepeatTimer);
        if (message == WM_LBUTTONUP)
            ReleaseCapture();
        // The final position is reported before TB_ENDTRACK, and only for a drag; paging has
        // already sent its own codes.
        if (dragged)
            Send(TB_THUMBPOSITION, m_pos);
        Send(TB_ENDTRACK);
        Invalidate();
        return 0;
    }
    case WM_KEYDOWN: {
        int pos = m_pos;
        UINT code;
        switch (wParam) {
        case VK_LEFT:
        case VK_UP:
            pos -= m_line;
            code = TB_LINEUP;
            break;
        case VK_RIGHT:
        case VK_DOWN:
            pos += m_line;
            code = TB_LINEDOWN;
            break;
        case VK_PRIOR:
            pos -= m_page;
            code = TB_PAGEUP;
            break;
        case VK_NEXT:
            pos += m_page;
            code = TB_PAGEDOWN;
            break;
        case VK_HOME:
            pos = m_min;
            code = TB_TOP;
            break;
        case VK_END:
            pos = m_max;
            code = TB_BOTTOM;
            break;
        default:
            return DefWindowProcA(m_hwnd, message, wParam, lParam);
        }
        // SetPos limits an overshoot: from 95 with a page of 20 and a maximum of 100 the result is
        // 100.
        SetPos(pos, true);
        Send(code);
        return 0;
    }
    // The keys match those of WM_KEYDOWN, so a move by keyboard also closes with TB_ENDTRACK; a
    // key added there belongs here too.
    case WM_KEYUP:
        switch (wParam) {
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END:
            Send(TB_ENDTRACK);
            return 0;
        default:
            return DefWindowProcA(m_hwnd, message, wParam, lParam);
        }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_SIZE:
        // A repaint is enough after a resize because the geometry is computed afresh from the
        // client area.
        Invalidate();
        return 0;
    default:
        return Control::Proc(message, wParam, lParam);
    }
}

void TrackBar::Paint(HDC dc)
{
    RECT c = Client();
    FillRect(dc, &c, CtlColor(dc, WM_CTLCOLORSTATIC));
    DWORD style = Style();
    RECT ch = Channel();
    RECT edge = ch;
    // BF_ADJUST shrinks edge to the inside of the border, so the fill and the selection leave the
    // border intact.
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    FillRect(dc, &edge, GetSysColorBrush((style & TBS_ENABLESELRANGE) ? COLOR_WINDOW : COLOR_3DFACE));
    if ((style & TBS_ENABLESELRANGE) && m_selEnd > m_selStart) {
        RECT sel = edge;
        if (Vertical()) {
            sel.top = Along(m_selStart);
            sel.bottom = Along(m_selEnd) + 1;
        } else {
            sel.left = Along(m_selStart);
            // The right edge of a rectangle is exclusive, so one is added to include the pixel of
            // m_selEnd.
            sel.right = Along(m_selEnd) + 1;
        }
        FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    if (!(style & TBS_NOTICKS)) {
        HBRUSH tick = GetSysColorBrush(COLOR_BTNTEXT);
        // The ticks use just the thumb's edges across the channel, which do not depend on the
        // position.
        RECT t = Thumb();
        auto mark = [&](int pos, int size) {
            int a = Along(pos);
            bool both = (style & TBS_BOTH) != 0;
            // TBS_TOP and TBS_LEFT are the same bit, so this test serves the vertical bar as well.
            bool before = both || (style & TBS_TOP); // above (left of) the thumb
            bool after = both || !(style & TBS_TOP);
            if (Vertical()) {
                if (before) {
                    RECT r{t.left - 3 - size + 1, a, t.left - 2, a + 1};
                    FillRect(dc, &r, tick);
                }
                if (after) {
                    RECT r{t.right + 2, a, t.right + 2 + size, a + 1};
                    FillRect(dc, &r, tick);
                }
            } else {
                if (before) {
                    RECT r{a, t.top - 2 - size, a + 1, t.top - 2};
                    FillRect(dc, &r, tick);
                }
                if (after) {
                    RECT r{a, t.bottom + 2, a + 1, t.bottom + 2 + size};
                    FillRect(dc, &r, tick);
                }
            }
        };
        mark(m_min, 4);
        mark(m_max, 4);
        if (style & TBS_AUTOTICKS) {
            // Starts one step in and stops before m_max, as both ends are marked already: 0 to 100
            // with a frequency of 20 gives 20, 40, 60 and 80. The 64-bit counter cannot overflow
            // when m_max is near the top of int.
            for (long long p = static_cast<long long>(m_min) + m_freq; p < m_max; p += m_freq)
                mark(static_cast<int>(p), 3);
        }
        for (DWORD p : m_tics)
            mark(static_cast<int>(p), 3);
    }
    if (!(style & TBS_NOTHUMB)) {
        // Drawn after the channel and the selection so that it covers them.
        RECT t = Thumb();
        DrawEdge(dc, &t, EDGE_RAISED, BF_RECT | BF_MIDDLE | (Enabled() ? 0 : BF_MONO));
    }
    if (Focused()) {
        RECT f = c;
        DrawFocusRect(dc, &f);
    }
}

} // namespace

LRESULT TrackBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ControlProc<TrackBar>(hwnd, message, wParam, lParam);
}

} // namespace lw::ctl
