// "msctls_updown32": the spin buttons, with a buddy window (UDS_AUTOBUDDY takes the window before it
// in z-order, the dialog order) whose text can show the position (UDS_SETBUDDYINT) and whose Up
// and Down keys can step it (UDS_ARROWKEYS).

#include "CtlCommon.h"

#include "win32/tick.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace lw::ctl
{
namespace
{

// Steps a number within a range from two arrow halves or from the buddy's Up and Down keys. Input
// ends in Step, which reads the buddy's text, asks the owner through UDN_DELTAPOS, stores and
// writes the result through SetPos and then sends a scroll message. For the arrow keys SetBuddy
// puts BuddyProc in front of the buddy's own procedure and links the two windows by properties on
// the buddy. ReleaseBuddy undoes that link and must run before the buddy is replaced or the spin
// button goes.
constexpr char kBuddyProp[] = "QzUpDownOfBuddy";
// The buddy's own procedure, kept on the buddy: a window that subclassed the buddy after the spin
// button still reaches it through BuddyProc once the spin button is gone.
constexpr char kBuddyNextProp[] = "QzUpDownBuddyNext";

LRESULT BuddyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

class UpDown final : public Control
{
  public:
    using Control::Control;
    // WM_DESTROY has normally released the buddy already; the second call then finds m_buddy null
    // and does nothing.
    ~UpDown() override { ReleaseBuddy(); }
    LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;
    // One step from the buddy's arrow keys; true when taken.
    bool BuddyKey(UINT vk);
    // The procedure BuddyProc passes messages on to; public because BuddyProc is a free function.
    // Null unless the buddy is subclassed.
    WNDPROC m_buddyProc = nullptr;

  private:
    bool Horizontal() const { return (Style() & UDS_HORZ) != 0; }
    // The range may run either way, as the default does, so clamping and wrapping go through Low
    // and High while Step looks at the order of the two ends.
    int Low() const { return std::min(m_lower, m_upper); }
    int High() const { return std::max(m_lower, m_upper); }
    void SetBuddy(HWND buddy);
    void ReleaseBuddy();
    void Align();
    // Takes the buddy's number as the position (UDS_SETBUDDYINT); false when its text is none.
    bool ReadBuddy();
    void WriteBuddy();
    void SetPos(int pos);
    // An arrow: UDN_DELTAPOS, the new position, WM_VSCROLL/WM_HSCROLL SB_THUMBPOSITION.
    void Step(bool up);
    int Part(POINT pt) const; // 1 up/right, -1 down/left

    int m_lower = 100; // the default range runs from 100 down to 0
    int m_upper = 0;
    int m_pos = 0;
    int m_base = 10;
    HWND m_buddy = nullptr;
    int m_pressed = 0;
    // Whether the mouse is still over the half that was pressed; a held button steps only while it
    // is.
    bool m_over = false;
    // Pairs of seconds held and step size: 1 at first, 5 from 2 seconds, 20 from 5 seconds.
    std::vector<UDACCEL> m_accel{{0, 1}, {2, 5}, {5, 20}};
    DWORD m_pressTicks = 0;
    bool m_repeating = false;
};

UpDown* UpDownOf(HWND hwnd)
{
    return ControlOf<UpDown>(hwnd, "msctls_updown32");
}

// Safe to call repeatedly, and with a buddy that has been destroyed before the spin button, as
// IsWindow is checked first.
void UpDown::ReleaseBuddy()
{
    if (m_buddy && IsWindow(m_buddy) && m_buddyProc) {
        // The procedure is put back only while BuddyProc is the outermost one. If another subclass
        // sits on top, restoring would cut it off, so BuddyProc stays in the chain and
        // kBuddyNextProp is kept for it.
        if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(m_buddy, GWLP_WNDPROC)) == &BuddyProc) {
            SetWindowLongPtrA(m_buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_buddyProc));
            RemovePropA(m_buddy, kBuddyNextProp);
        }
        // Removed in either case, so BuddyProc no longer finds this spin button through the buddy.
        RemovePropA(m_buddy, kBuddyProp);
    }
    m_buddyProc = nullptr;
    m_buddy = nullptr;
}

void UpDown::SetBuddy(HWND buddy)
{
    // The old buddy gets its procedure back before m_buddy and m_buddyProc are overwritten.
    ReleaseBuddy();
    m_buddy = buddy && IsWindow(buddy) ? buddy : nullptr;
    if (!m_buddy)
        return;
    // The style is looked at here, when the buddy is set; turning it on later does not subclass an
    // existing buddy.
    if (Style() & UDS_ARROWKEYS) {
        SetPropA(m_buddy, kBuddyProp, reinterpret_cast<HANDLE>(m_hwnd));
        m_buddyProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(m_buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BuddyProc)));
        SetPropA(m_buddy, kBuddyNextProp, reinterpret_cast<HANDLE>(m_buddyProc));
    }
    Align();
    ReadBuddy(); // a buddy's number becomes the position; its text stays as it is
}

// Makes room for the spin button inside the buddy's former rectangle; the two overlap by 2 pixels.
// With neither align style both windows stay where they are.
void UpDown::Align()
{
    DWORD style = Style();
    if (!m_buddy || !(style & (UDS_ALIGNLEFT | UDS_ALIGNRIGHT)))
        return;
    HWND parent = Parent();
    RECT b{}, me{};
    GetWindowRect(m_buddy, &b);
    GetWindowRect(m_hwnd, &me);
    // MoveWindow takes a child's position in parent coordinates, while GetWindowRect gives screen
    // coordinates.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&b), 2);
    int width = std::max<int>(me.right - me.left, 2);
    int height = b.bottom - b.top;
    if (style & UDS_ALIGNRIGHT) {
        // A buddy from 10 to 110 with a 16 pixel wide spin button shrinks to 100 - 16 + 2 = 86, so
        // it ends at 96 while the button covers 94 to 110.
        MoveWindow(m_buddy, b.left, b.top, std::max<int>(1, b.right - b.left - width + 2), height, TRUE);
        MoveWindow(m_hwnd, b.right - width, b.top, width, height, TRUE);
    } else {
        MoveWindow(m_buddy, b.left + width - 2, b.top, std::max<int>(1, b.right - b.left - width + 2), height,
                   TRUE);
        MoveWindow(m_hwnd, b.left, b.top, width, height, TRUE);
    }
}

bool UpDown::ReadBuddy()
{
    // Without a buddy to read, m_pos itself is the answer, which counts as success.
    if (!m_buddy || !(Style() & UDS_SETBUDDYINT))
        return true;
    char text[64] = {0};
    GetWindowTextA(m_buddy, text, sizeof text);
    std::string digits;
    for (const char* p = text; *p; ++p) {
        // Drops the separators WriteBuddy puts in, so "1,234" reads as 1234.
        if (*p != ',' && *p != ' ')
            digits += *p;
    }
    if (digits.empty())
        return false;
    char* end = nullptr;
    long long v = std::strtoll(digits.c_str(), &end, m_base == 16 ? 16 : 10);
    // The whole text must be a number: "12a" fails in base 10 but is 298 in base 16. On failure
    // m_pos keeps its value.
    if (!end || *end)
        return false;
    // A number outside the range is still accepted and limited: "250" in a range of 0 to 100 gives
    // 100. strtoll saturates on huge input, which ends at a limit too.
    m_pos = static_cast<int>(std::clamp<long long>(v, Low(), High()));
    return true;
}

void UpDown::WriteBuddy()
{
    if (!m_buddy || !(Style() & UDS_SETBUDDYINT))
        return;
    char text[32];
    if (m_base == 16) {
        std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(m_pos));
    } else {
        // Widened before abs because the lowest int has no positive counterpart in 32 bits. The
        // sign is put back after grouping so that it does not count as a digit.
        std::string plain = std::to_string(std::abs(static_cast<long long>(m_pos)));
        std::string digits;
        bool group = !(Style() & UDS_NOTHOUSANDS);
        for (size_t i = 0; i < plain.size(); ++i) {
            // A comma goes where a multiple of three digits remains: 1234567 gets one before index
            // 1, with 6 left, and before index 4, with 3 left, giving 1,234,567.
            if (group && i > 0 && (plain.size() - i) % 3 == 0)
                digits += ',';
            digits += plain[i];
        }
        std::snprintf(text, sizeof text, "%s%s", m_pos < 0 ? "-" : "", digits.c_str());
    }
    SetWindowTextA(m_buddy, text);
}

// Also rewrites the buddy's text when the position is unchanged, which brings an out-of-range
// entry back to the limit.
void UpDown::SetPos(int pos)
{
    m_pos = std::clamp(pos, Low(), High());
    WriteBuddy();
}

void UpDown::Step(bool up)
{
    // Picks up what the user typed since the last step; text that is no number leaves the last
    // position as the start.
    ReadBuddy();
    int inc = 1;
    // Unsigned subtraction gives the right duration even when the tick count wraps between the two
    // readings.
    DWORD held = (GetTickCount() - m_pressTicks) / 1000;
    for (const UDACCEL& a : m_accel) {
        // The last entry whose time has passed wins, so the table has to be in ascending order of
        // nSec. After 3 seconds the default gives 5. A key step with no button held stays at 1.
        if (m_pressed && held >= a.nSec)
            inc = static_cast<int>(a.nInc);
    }
    int delta = up ? inc : -inc;
    // Up means towards m_upper. In the default range from 100 down to 0 the up arrow therefore
    // lowers the number.
    if (m_lower > m_upper)
        delta = -delta;
    NMUPDOWN nm{};
    nm.iPos = m_pos;
    nm.iDelta = delta;
    // A nonzero answer refuses the step: position, text and scroll message are all skipped.
    // Otherwise the owner may have altered iDelta, which is why the target is computed from nm and
    // not from delta.
    if (Notify(UDN_DELTAPOS, &nm.hdr))
        return;
    long long target = static_cast<long long>(m_pos) + nm.iDelta;
    // Wrapping goes to the opposite end and drops the remainder: in 0 to 100, 98 plus 5 gives 0
    // with UDS_WRAP and 100 without.
    if (target > High())
        target = (Style() & UDS_WRAP) ? Low() : High();
    else if (target < Low())
        target = (Style() & UDS_WRAP) ? High() : Low();
    SetPos(static_cast<int>(target));
    if (HWND p = Parent())
        SendMessageA(p, Horizontal() ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, m_pos),
                     reinterpret_cast<LPARAM>(m_hwnd));
}

// Each key press is a complete action, so SB_ENDSCROLL follows the step at once; with the mouse it
// waits for the button's release.
bool UpDown::BuddyKey(UINT vk)
{
    if (vk == VK_UP || vk == VK_DOWN) {
        Step(vk == VK_UP);
        if (HWND p = Parent())
            SendMessageA(p, Horizontal() ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, m_pos),
                         reinterpret_cast<LPARAM>(m_hwnd));
        return true;
    }
    return false;
}

// Gives 0 outside the client area. The split at half the size matches the one in Paint, so clicks
// land on the arrow that is drawn there.
int UpDown::Part(POINT pt) const
{
    RECT c = Client();
    if (!PtInRect(&c, pt))
        return 0;
    if (Horizontal())
        return pt.x >= c.right / 2 ? 1 : -1;
    return pt.y < c.bottom / 2 ? 1 : -1;
}

LRESULT UpDown::Proc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        if (Style() & UDS_AUTOBUDDY)
            SetBuddy(GetWindow(m_hwnd, GW_HWNDPREV));
        return 0;
    case WM_DESTROY:
        ReleaseBuddy();
        return 0;
    case UDM_SETRANGE:
        m_upper = static_cast<short>(LOWORD(lParam));
        m_lower = static_cast<short>(HIWORD(lParam));
        // Limits the position without touching the buddy's text, which SetPos would rewrite.
        m_pos = std::clamp(m_pos, Low(), High());
        return 0;
    case UDM_GETRANGE:
        // The low word holds the upper limit and the high word the lower one, as in UDM_SETRANGE.
        return MAKELRESULT(m_upper, m_lower);
    case UDM_SETRANGE32:
        m_lower = static_cast<int>(wParam);
        m_upper = static_cast<int>(lParam);
        m_pos = std::clamp(m_pos, Low(), High());
        return 0;
    case UDM_GETRANGE32:
        if (auto* p = reinterpret_cast<int*>(wParam))
            *p = m_lower;
        if (auto* p = reinterpret_cast<int*>(lParam))
            *p = m_upper;
        return 0;
    case UDM_SETPOS: {
        int old = m_pos;
        SetPos(static_cast<short>(LOWORD(lParam)));
        return old;
    }
    case UDM_SETPOS32: {
        int old = m_pos;
        SetPos(static_cast<int>(lParam));
        return old;
    }
    case UDM_GETPOS: {
        bool ok = ReadBuddy();
        // The high word is 1 when the buddy's text could not be read; the low word then holds the
        // last known position.
        return MAKELRESULT(m_pos, ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
        bool ok = ReadBuddy();
        if (auto* err = reinterpret_cast<BOOL*>(lParam))
            *err = ok ? FALSE : TRUE;
        return m_pos;
    }
    case UDM_SETBUDDY: {
        HWND old = m_buddy;
        SetBuddy(reinterpret_cast<HWND>(wParam));
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(m_buddy);
    case UDM_SETACCEL: {
        auto* a = reinterpret_cast<const UDACCEL*>(lParam);
        if (!a || wParam == 0)
            return FALSE;
        // Copies the caller's table, so its array need not outlive the call.
        m_accel.assign(a, a + wParam);
        return TRUE;
    }
    case UDM_GETACCEL: {
        auto* a = reinterpret_cast<UDACCEL*>(lParam);
        for (size_t i = 0; a && i < wParam && i < m_accel.size(); ++i)
            a[i] = m_accel[i];
        // Returns the full table size even when fewer entries fit, so a caller can ask for the
        // size with a null array.
        return static_cast<LRESULT>(m_accel.size());
    }
    case UDM_SETBASE: {
        if (wParam != 10 && wParam != 16)
            return 0;
        int old = m_base;
        m_base = static_cast<int>(wParam);
        // Shows the current position in the new base straight away.
        WriteBuddy();
        return old;
    }
    case UDM_GETBASE:
        return m_base;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        int part = Part(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (!part || !Enabled())
            return 0;
        m_pressed = part;
        m_over = true;
        // Step uses m_pressed and the press time to choose its increment, so both are set before
        // the first step.
        m_pressTicks = GetTickCount();
        m_repeating = false;
        SetCapture(m_hwnd);
        if (m_buddy && GetFocus() != m_buddy)
            SetFocus(m_buddy);
        Invalidate();
        // Started before Step so that an owner who sets this timer in its UDN_DELTAPOS handler is
        // not overridden.
        SetTimer(m_hwnd, kUpDownTimer, kRepeatFirst, nullptr);
        Step(part > 0);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (m_pressed) {
            bool over = Part(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) == m_pressed;
            if (over != m_over) {
                // Sliding off the pressed half pauses the steps and raises the arrow; sliding back
                // resumes. The press time is not reset, so acceleration goes on from the original
                // press.
                m_over = over;
                Invalidate();
            }
        }
        return 0;
    case WM_TIMER:
        if (wParam == kUpDownTimer && m_pressed) {
            // After the first delay the rate; an owner that sets the timer again in its UDN_DELTAPOS
            // handler keeps its own rate.
            if (!m_repeating) {
                m_repeating = true;
                SetTimer(m_hwnd, kUpDownTimer, kRepeatNext, nullptr);
            }
            if (m_over)
                Step(m_pressed > 0);
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (m_pressed) {
            // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED comes back to this case and
            // then finds nothing to end, so SB_ENDSCROLL goes out once.
            m_pressed = 0;
            KillTimer(m_hwnd, kUpDownTimer);
            if (message == WM_LBUTTONUP)
                ReleaseCapture();
            Invalidate();
            if (HWND p = Parent())
                SendMessageA(p, Horizontal() ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, m_pos),
                             reinterpret_cast<LPARAM>(m_hwnd));
        }
        return 0;
    case WM_KEYDOWN:
        if ((Style() & UDS_ARROWKEYS) && BuddyKey(static_cast<UINT>(wParam)))
            return 0;
        return DefWindowProcA(m_hwnd, message, wParam, lParam);
    default:
        return Control::Proc(message, wParam, lParam);
    }
}

void UpDown::Paint(HDC dc)
{
    RECT c = Client();
    FillRect(dc, &c, GetSysColorBrush(COLOR_3DFACE));
    RECT a = c, b = c;
    UINT first, second;
    if (Horizontal()) {
        a.right = b.left = c.right / 2;
        first = DFCS_SCROLLLEFT;
        second = DFCS_SCROLLRIGHT;
    } else {
        a.bottom = b.top = c.bottom / 2;
        first = DFCS_SCROLLUP;
        second = DFCS_SCROLLDOWN;
    }
    bool off = !Enabled();
    // The first rectangle is the up arrow when vertical but the left, downward one when
    // horizontal, hence the opposite signs. After release m_pressed is 0 and neither half is drawn
    // pushed.
    bool downFirst = m_over && (Horizontal() ? m_pressed < 0 : m_pressed > 0);
    bool downSecond = m_over && (Horizontal() ? m_pressed > 0 : m_pressed < 0);
    DrawFrameControl(dc, &a, DFC_SCROLL, first | (off ? DFCS_INACTIVE : 0) | (downFirst ? DFCS_PUSHED : 0));
    DrawFrameControl(dc, &b, DFC_SCROLL, second | (off ? DFCS_INACTIVE : 0) | (downSecond ? DFCS_PUSHED : 0));
}

// Stands in front of the buddy's procedure, takes Up and Down on WM_KEYDOWN and passes the rest
// on.
LRESULT BuddyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    UpDown* ud = UpDownOf(reinterpret_cast<HWND>(GetPropA(hwnd, kBuddyProp)));
    if (!ud || !ud->m_buddyProc) {
        // The spin button went first while a later subclass kept BuddyProc in the chain.
        auto own = reinterpret_cast<WNDPROC>(GetPropA(hwnd, kBuddyNextProp));
        if (!own)
            return DefWindowProcA(hwnd, message, wParam, lParam);
        // WM_NCDESTROY is the last message a window gets, so the property is dropped here; own was
        // read beforehand and can still be called.
        if (message == WM_NCDESTROY)
            RemovePropA(hwnd, kBuddyNextProp);
        return CallWindowProcA(own, hwnd, message, wParam, lParam);
    }
    // Read before BuddyKey, whose step runs the parent's handlers; nothing after that call goes
    // through ud.
    WNDPROC next = ud->m_buddyProc;
    if (message == WM_KEYDOWN && ud->BuddyKey(static_cast<UINT>(wParam)))
        return 0;
    return CallWindowProcA(next, hwnd, message, wParam, lParam);
}

} // namespace

LRESULT UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ControlProc<UpDown>(hwnd, message, wParam, lParam);
}

} // namespace lw::ctl
