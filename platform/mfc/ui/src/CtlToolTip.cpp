// "tooltips_class32": tips for tools (rectangles of windows, or whole windows with TTF_IDISHWND)
// shown after the mouse rests on a tool. The mouse reaches the tool tip through TTM_RELAYEVENT, or
// by itself for tools added with TTF_SUBCLASS; texts are the tool's own, string resources, or asked
// from the tool's window (TTN_GETDISPINFO).

#include "CtlCommon.h"

#include "res/resources.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace lw::ctl
{
namespace
{

// Timer ids on the tip's own window: the first waits before showing, the second hides the tip
// after a while, the third polls whether the pointer has left the tool.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
constexpr UINT_PTR kWatchTimer = 3;
// This property on a subclassed tool window holds the tip's window handle, from which
// SubclassedToolProc finds its way back to the ToolTip.
constexpr char kSubclassProp[] = "QzToolTipOfTool";

// A tool is identified by hwnd and id together. Its text has one source at a time: the callback if
// that is set, a string resource if resourceId is not 0, or else the text kept here.
struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    // With TTF_IDISHWND this is the handle of the tool's window, and rect plays no part in hit
    // tests.
    UINT_PTR id = 0;
    // In client coordinates of hwnd.
    RECT rect{};
    HINSTANCE hinst = nullptr;
    bool callback = false;
    UINT resourceId = 0;
    std::string text;
    LPARAM lParam = 0;
};

LRESULT SubclassedToolProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Mouse moves reach Relay, which finds the tool and starts the show timer; when that fires, Show
// measures, places and displays the tip, and Pop hides it again. Tools are kept by index, and the
// same m_tools serves hit tests, text lookup and the messages that edit tools.
class ToolTip final : public Control
{
  public:
    using Control::Control;
    ~ToolTip() override;
    LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;
    // Maps each subclassed window to the procedure it had before. Public because
    // SubclassedToolProc, a free function, must look up where to pass messages on.
    std::map<HWND, WNDPROC> m_subclassed;

  private:
    HWND ToolWindow(const Tool& t) const
    {
        return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd;
    }
    int Find(HWND hwnd, UINT_PTR id) const;
    int FindInfo(const TOOLINFOA* ti) const { return ti ? Find(ti->hwnd, ti->uId) : -1; }
    void Write(Tool& t, const TOOLINFOA* ti) const;
    void Read(const Tool& t, TOOLINFOA* ti) const;
    int ToolAt(HWND hwnd, POINT client) const;
    bool CursorOnTool(const Tool& t) const;
    void Subclass(HWND hwnd);
    void Unsubclass(HWND hwnd);
    void Relay(const MSG& msg);
    std::string TextOfTool(int index);
    void Show(int index, bool atCursor);
    void Pop();

    std::vector<Tool> m_tools;
    bool m_active = true;
    // This index and the next point into m_tools, with -1 for none, and are reset when a tool is
    // deleted.
    int m_current = -1; // the tool under the mouse
    int m_shown = -1;   // the tool whose tip shows
    std::string m_textShown;
    // In milliseconds, indexed by the TTDT_ constants.
    int m_delays[4] = {0, 100, 5000, 500}; // automatic, reshow, auto pop, initial
    // Above 0, the text wraps at this width; otherwise it stays on one line. Show and Paint must
    // test it the same way.
    int m_maxWidth = -1;
    RECT m_margin{2, 2, 2, 2};
    // CLR_DEFAULT is kept as it is and turned into the system colour only when used, so the tip
    // follows changes of the system colours.
    COLORREF m_bk = CLR_DEFAULT;
    COLORREF m_fg = CLR_DEFAULT;
    // Screen position for a Show that does not go by the pointer; set by TTM_TRACKPOSITION.
    POINT m_track{0, 0};
};

ToolTip* ToolTipOf(HWND hwnd)
{
    return ControlOf<ToolTip>(hwnd, "tooltips_class32");
}

// Normally WM_DESTROY has already emptied the map. Unsubclass erases the entry it is given, so the
// loop ends.
ToolTip::~ToolTip()
{
    while (!m_subclassed.empty())
        Unsubclass(m_subclassed.begin()->first);
}

int ToolTip::Find(HWND hwnd, UINT_PTR id) const
{
    for (size_t i = 0; i < m_tools.size(); ++i) {
        if (m_tools[i].hwnd == hwnd && m_tools[i].id == id)
            return static_cast<int>(i);
    }
    return -1;
}

// Replaces the whole description; ti must not be null. A structure too short to hold lParam leaves
// the tool's old value in place.
void ToolTip::Write(Tool& t, const TOOLINFOA* ti) const
{
    t.flags = ti->uFlags;
    t.hwnd = ti->hwnd;
    t.id = ti->uId;
    t.rect = ti->rect;
    t.hinst = ti->hinst;
    if (ti->cbSize >= TTTOOLINFOA_V1_SIZE + sizeof(LPARAM))
        t.lParam = ti->lParam;
    // The callback marker is a special pointer value, not an address, so it must be recognised
    // before anything reads through lpszText.
    t.callback = ti->lpszText == LPSTR_TEXTCALLBACKA;
    t.resourceId = 0;
    // Both other sources are cleared first, so a tool changed from a resource to plain text does
    // not keep its old resource id.
    t.text.clear();
    if (!t.callback && ti->lpszText) {
        // A pointer value below 65536 is a string resource id, to be loaded from hinst when the
        // text is needed.
        if (IS_INTRESOURCE(ti->lpszText))
            t.resourceId = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(ti->lpszText));
        else
            t.text = ti->lpszText;
    }
}

void ToolTip::Read(const Tool& t, TOOLINFOA* ti) const
{
    ti->uFlags = t.flags;
    ti->hwnd = t.hwnd;
    ti->uId = t.id;
    ti->rect = t.rect;
    ti->hinst = t.hinst;
    // Writes lParam only if the caller's cbSize says the field is there, so a shorter structure is
    // not overrun.
    if (ti->cbSize >= TTTOOLINFOA_V1_SIZE + sizeof(LPARAM))
        ti->lParam = t.lParam;
    if (t.callback)
        ti->lpszText = LPSTR_TEXTCALLBACKA;
    // A caller's buffer is filled only by TTM_GETTEXT, whose size is known; here the text is left.
}

// Tools are tried in the order they were added, so the earliest wins where rectangles overlap. A
// whole-window tool matches on the handle alone, and the point is ignored.
int ToolTip::ToolAt(HWND hwnd, POINT client) const
{
    for (size_t i = 0; i < m_tools.size(); ++i) {
        const Tool& t = m_tools[i];
        if (t.flags & TTF_IDISHWND) {
            if (reinterpret_cast<HWND>(t.id) == hwnd)
                return static_cast<int>(i);
        } else if (t.hwnd == hwnd && PtInRect(&t.rect, client)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Asks about the pointer's position now, not that of a message. Whole windows are compared in
// screen coordinates, rectangles in the client coordinates of their window; a destroyed window
// counts as left.
bool ToolTip::CursorOnTool(const Tool& t) const
{
    POINT pt = lw::ui::TrackedCursorPos();
    HWND w = ToolWindow(t);
    if (!IsWindow(w))
        return false;
    POINT c = pt;
    ScreenToClient(w, &c);
    if (t.flags & TTF_IDISHWND) {
        RECT r{};
        GetWindowRect(w, &r);
        return PtInRect(&r, pt) != FALSE;
    }
    return PtInRect(&t.rect, c) != FALSE;
}

void ToolTip::Subclass(HWND hwnd)
{
    // A window is subclassed once, however many tools it holds. The property also shows that
    // another tip has it already; subclassing again would overwrite the way back to that tip.
    if (!IsWindow(hwnd) || m_subclassed.count(hwnd) || GetPropA(hwnd, kSubclassProp))
        return;
    // The property goes on before the procedure, which needs it from its first message.
    SetPropA(hwnd, kSubclassProp, reinterpret_cast<HANDLE>(m_hwnd));
    m_subclassed[hwnd] = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassedToolProc)));
}

// The handle is taken by value because callers pass the key of the very map entry erased at the
// end.
void ToolTip::Unsubclass(HWND hwnd)
{
    auto it = m_subclassed.find(hwnd);
    if (it == m_subclassed.end())
        return;
    if (IsWindow(hwnd)) {
        // Restores the old procedure only while ours is still the outermost. If something else has
        // subclassed the window since, writing here would cut that one out.
        if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC)) == &SubclassedToolProc)
            SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second));
        RemovePropA(hwnd, kSubclassProp);
    }
    m_subclassed.erase(it);
}

void ToolTip::Relay(const MSG& msg)
{
    if (msg.message == WM_MOUSEMOVE) {
        POINT pt{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
        int tool = ToolAt(msg.hwnd, pt);
        // Moves within one tool change nothing, so the delay runs from entering the tool and is
        // not restarted by each move. It also means that a tip hidden by its timer stays away
        // until the pointer has left the tool.
        if (tool == m_current)
            return;
        m_current = tool;
        if (m_shown >= 0 && tool != m_shown)
            Pop();
        KillTimer(m_hwnd, kShowTimer);
        if (tool >= 0 && m_active) {
            // A delay of 0 becomes 1 ms, so the tip still comes by way of the timer and not from
            // inside the mouse message.
            SetTimer(m_hwnd, kShowTimer, static_cast<UINT>(std::max(m_delays[TTDT_INITIAL], 1)), nullptr);
            // No further move is relayed once the pointer goes to a window this tip does not hear
            // from, so leaving the tool has to be polled for.
            SetTimer(m_hwnd, kWatchTimer, 100, nullptr);
        }
        return;
    }
    // The range takes in presses, releases and double clicks of the left, right and middle
    // buttons. Clearing m_current lets the next move over the same tool start the delay again.
    if ((msg.message >= WM_LBUTTONDOWN && msg.message <= WM_MBUTTONDBLCLK) || msg.message == WM_MOUSEWHEEL) {
        KillTimer(m_hwnd, kShowTimer);
        Pop();
        m_current = -1;
    }
}

// The index must be valid. Resource strings are loaded at each call, and a callback tool asks its
// window each time unless the answer says to keep the text.
std::string ToolTip::TextOfTool(int index)
{
    Tool& t = m_tools[static_cast<size_t>(index)];
    if (t.resourceId) {
        char buffer[512] = {0};
        int n = LoadStringA(t.hinst, t.resourceId, buffer, sizeof buffer);
        // A string that cannot be loaded gives length 0 and so an empty text, for which Show
        // displays nothing.
        return std::string(buffer, static_cast<size_t>(std::max(n, 0)));
    }
    if (!t.callback)
        return t.text;
    NMTTDISPINFOA di{};
    di.hdr.hwndFrom = m_hwnd;
    di.hdr.idFrom = t.id;
    di.hdr.code = TTN_GETDISPINFOA;
    di.uFlags = t.flags;
    di.lParam = t.lParam;
    // The owner window is asked; a tool without one is asked for at its own window.
    HWND target = t.hwnd ? t.hwnd : ToolWindow(t);
    if (target)
        SendMessageA(target, WM_NOTIFY, static_cast<WPARAM>(t.id), reinterpret_cast<LPARAM>(&di));
    std::string text;
    // The answer may come as a resource id with its module, as a pointer, or written into szText.
    // The structure starts zeroed, so a handler that fills only szText leaves lpszText null and
    // reaches the last branch.
    if (di.hinst && di.lpszText && IS_INTRESOURCE(di.lpszText)) {
        char buffer[512] = {0};
        int n = LoadStringA(di.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(di.lpszText)), buffer,
                            sizeof buffer);
        text.assign(buffer, static_cast<size_t>(std::max(n, 0)));
    } else if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACKA && !IS_INTRESOURCE(di.lpszText)) {
        // szText may be filled to its last character with no terminator, so its length is bounded;
        // any other pointer must be terminated.
        text = di.lpszText == di.szText ? std::string(di.szText, strnlen(di.szText, sizeof di.szText))
                                        : std::string(di.lpszText);
    } else {
        text.assign(di.szText, strnlen(di.szText, sizeof di.szText));
    }
    // The handler may have added or deleted tools during the send, so the index is checked again
    // and the tool fetched anew instead of through t. TTF_DI_SETITEM stores the answer, and the
    // window is not asked next time.
    if (index < static_cast<int>(m_tools.size()) && (di.uFlags & TTF_DI_SETITEM)) {
        m_tools[static_cast<size_t>(index)].callback = false;
        m_tools[static_cast<size_t>(index)].text = text;
    }
    return text;
}

// Displays the tip of one tool, or refreshes it if it already shows. With atCursor the tip goes
// below the pointer, otherwise to m_track.
void ToolTip::Show(int index, bool atCursor)
{
    if (index < 0 || index >= static_cast<int>(m_tools.size()))
        return;
    std::string text = TextOfTool(index);
    // Checked before any state changes, so a tool without text leaves m_shown as it was.
    if (text.empty() || !IsWindow(m_hwnd))
        return;
    // Kept for Paint, which then draws exactly the text measured here without asking the tool's
    // window again.
    m_textShown = text;
    m_shown = index;
    NMHDR hdr{};
    Notify(TTN_SHOW, &hdr);
    HDC dc = MeasureDC();
    // Without a maximum width the box is simply very wide; DT_CALCRECT then brings it down to the
    // size of the text.
    RECT r{0, 0, m_maxWidth > 0 ? m_maxWidth : 10000, 0};
    UINT format = DT_CALCRECT | ((Style() & TTS_NOPREFIX) ? DT_NOPREFIX : 0) |
                  (m_maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
    // The extra 4 and 2 pixels make room for the frame and the insets used in Paint. With margins
    // of 2, a text of 100 by 13 gives a window of 108 by 19. Change both places together.
    int width = r.right + m_margin.left + m_margin.right + 4;
    int height = r.bottom + m_margin.top + m_margin.bottom + 2;
    POINT at = m_track;
    if (atCursor) {
        at = lw::ui::TrackedCursorPos();
        at.y += 20;
    }
    // Whole on the screen of the point: to the left where it would run off, above the pointer
    // where it would run below.
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    if (GetMonitorInfoA(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &screen)) {
        const RECT& s = screen.rcMonitor;
        if (at.x + width > s.right)
            at.x = s.right - width;
        // Takes back the 20 pixels added above, so the tip ends at the pointer. With the pointer
        // at 1070, a height of 19 and a screen bottom of 1080, y goes from 1090 to 1051, and the
        // tip ends at 1070.
        if (at.y + height > s.bottom)
            at.y = atCursor ? at.y - 20 - height : s.bottom - height;
        // Done last, so a tip larger than the screen loses its right or bottom part and keeps the
        // start of its text.
        at.x = std::max(at.x, s.left);
        at.y = std::max(at.y, s.top);
    }
    SetWindowPos(m_hwnd, HWND_TOPMOST, at.x, at.y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Invalidate();
    // Each Show starts the display time afresh. A delay of 0 sets no timer, and the tip stays
    // until something else hides it.
    KillTimer(m_hwnd, kPopTimer);
    if (m_delays[TTDT_AUTOPOP] > 0)
        SetTimer(m_hwnd, kPopTimer, static_cast<UINT>(m_delays[TTDT_AUTOPOP]), nullptr);
}

void ToolTip::Pop()
{
    KillTimer(m_hwnd, kPopTimer);
    if (m_shown < 0)
        return;
    // Cleared before the window is hidden and TTN_POP is sent, so a Pop called from a handler
    // returns early and the notification goes out once.
    m_shown = -1;
    ShowWindow(m_hwnd, SW_HIDE);
    NMHDR hdr{};
    Notify(TTN_POP, &hdr);
}

LRESULT ToolTip::Proc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        // Layered and transparent: the mouse goes through the tip to the windows beneath it, as its
        // hit test says, since a tip often shows where the pointer goes next.
        SetWindowLongA(m_hwnd, GWL_EXSTYLE,
                       static_cast<LONG>(ExStyle() | WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE |
                                         WS_EX_LAYERED | WS_EX_TRANSPARENT));
        // The tip must be a top-level popup to reach beyond its parent's client area, whatever
        // styles the creator asked for.
        SetWindowLongA(m_hwnd, GWL_STYLE,
                       static_cast<LONG>((Style() | WS_POPUP) & ~(WS_CHILD | WS_CAPTION | WS_THICKFRAME)));
        return DefWindowProcA(m_hwnd, message, wParam, lParam);
    case WM_CREATE:
        // The styles given above reach the window.
        SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        return 0;
    case WM_DESTROY:
        // Tool windows can outlive the tip, so they get their own procedures back here.
        while (!m_subclassed.empty())
            Unsubclass(m_subclassed.begin()->first);
        return 0;
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case TTM_ACTIVATE:
        m_active = wParam != 0;
        // Also stops a tip that is still waiting for its delay.
        if (!m_active) {
            KillTimer(m_hwnd, kShowTimer);
            Pop();
        }
        return 0;
    case TTM_ADDTOOLA: {
        auto* ti = reinterpret_cast<const TOOLINFOA*>(lParam);
        if (!ti || ti->cbSize < TTTOOLINFOA_V1_SIZE)
            return FALSE;
        Tool t;
        Write(t, ti);
        // Adding a tool with a known hwnd and id replaces the old one in place, so the count and
        // the other indexes stay the same.
        int existing = Find(t.hwnd, t.id);
        if (existing >= 0)
            m_tools[static_cast<size_t>(existing)] = t;
        else
            m_tools.push_back(t);
        if (t.flags & TTF_SUBCLASS)
            Subclass(ToolWindow(t));
        return TRUE;
    }
    case TTM_DELTOOLA: {
        int i = FindInfo(reinterpret_cast<const TOOLINFOA*>(lParam));
        if (i < 0)
            return 0;
        // Taken before the erase, since the window is still needed below to decide about the
        // subclass.
        HWND w = ToolWindow(m_tools[static_cast<size_t>(i)]);
        if (m_shown == i)
            Pop();
        m_tools.erase(m_tools.begin() + i);
        // The erase moves later tools down: with tool 1 gone, the former tool 2 has index 1, so a
        // remembered index could now mean another tool.
        m_current = m_shown = -1;
        bool still =
            std::any_of(m_tools.begin(), m_tools.end(), [&](const Tool& t) { return ToolWindow(t) == w; });
        // Tools of one window share its subclass, which goes only with the last of them.
        if (!still)
            Unsubclass(w);
        return 0;
    }
    case TTM_NEWTOOLRECTA: {
        auto* ti = reinterpret_cast<const TOOLINFOA*>(lParam);
        int i = FindInfo(ti);
        if (i >= 0)
            m_tools[static_cast<size_t>(i)].rect = ti->rect;
        return 0;
    }
    case TTM_UPDATETIPTEXTA: {
        auto* ti = reinterpret_cast<const TOOLINFOA*>(lParam);
        int i = FindInfo(ti);
        if (i < 0)
            return 0;
        Tool& t = m_tools[static_cast<size_t>(i)];
        // Sorts out the three text sources as Write does, but leaves the flags, rectangle and
        // lParam alone.
        t.callback = ti->lpszText == LPSTR_TEXTCALLBACKA;
        t.resourceId = (!t.callback && ti->lpszText && IS_INTRESOURCE(ti->lpszText))
                           ? static_cast<UINT>(reinterpret_cast<ULONG_PTR>(ti->lpszText))
                           : 0;
        t.hinst = ti->hinst;
        t.text = (!t.callback && ti->lpszText && !IS_INTRESOURCE(ti->lpszText)) ? ti->lpszText : "";
        if (m_shown == i)
            Show(i, false);
        return 0;
    }
    case TTM_GETTOOLINFOA: {
        auto* ti = reinterpret_cast<TOOLINFOA*>(lParam);
        int i = FindInfo(ti);
        if (i < 0)
            return FALSE;
        Read(m_tools[static_cast<size_t>(i)], ti);
        return TRUE;
    }
    case TTM_SETTOOLINFOA: {
        auto* ti = reinterpret_cast<const TOOLINFOA*>(lParam);
        int i = FindInfo(ti);
        // The tool was found by the hwnd and id in ti, so its identity stays the same while the
        // rest is replaced.
        if (i >= 0)
            Write(m_tools[static_cast<size_t>(i)], ti);
        return 0;
    }
    case TTM_GETTEXTA: {
        auto* ti = reinterpret_cast<TOOLINFOA*>(lParam);
        int i = FindInfo(ti);
        if (i < 0 || !ti->lpszText)
            return 0;
        // The buffer's size is wParam (0: the classic 80 characters).
        size_t room = wParam ? wParam : 80;
        // A callback tool has its window asked for the text here too, even if no tip is showing.
        CopyOut(TextOfTool(i), ti->lpszText, room);
        return 0;
    }
    case TTM_GETTOOLCOUNT:
        return static_cast<LRESULT>(m_tools.size());
    case TTM_ENUMTOOLSA: {
        auto* ti = reinterpret_cast<TOOLINFOA*>(lParam);
        // wParam is a position in the order of adding; it is unsigned, so one comparison bounds
        // it.
        if (!ti || wParam >= m_tools.size())
            return FALSE;
        Read(m_tools[wParam], ti);
        return TRUE;
    }
    case TTM_GETCURRENTTOOLA: {
        // Current here means the tool whose tip shows, not the one under the pointer. A null
        // lParam just asks whether there is one.
        if (m_shown < 0)
            return FALSE;
        if (auto* ti = reinterpret_cast<TOOLINFOA*>(lParam))
            Read(m_tools[static_cast<size_t>(m_shown)], ti);
        return TRUE;
    }
    case TTM_HITTESTA: {
        auto* ht = reinterpret_cast<TTHITTESTINFOA*>(lParam);
        if (!ht)
            return FALSE;
        int i = ToolAt(ht->hwnd, ht->pt);
        if (i < 0)
            return FALSE;
        Read(m_tools[static_cast<size_t>(i)], &ht->ti);
        return TRUE;
    }
    case TTM_RELAYEVENT:
        // SubclassedToolProc sends its messages this way too, so both routes end in the same
        // Relay.
        if (auto* msg = reinterpret_cast<const MSG*>(lParam))
            Relay(*msg);
        return 0;
    case TTM_WINDOWFROMPOINT:
        return reinterpret_cast<LRESULT>(lParam ? WindowFromPoint(*reinterpret_cast<const POINT*>(lParam))
                                                : nullptr);
    case TTM_SETDELAYTIME: {
        // The delay is a signed 16-bit value: a low word of 0xFFFF reads as -1, which asks for the
        // default.
        int ms = static_cast<short>(LOWORD(lParam));
        switch (wParam) {
        case TTDT_AUTOMATIC:
            if (ms < 0)
                ms = static_cast<int>(GetDoubleClickTime());
            // One value sets all three: 500 gives an initial delay of 500, a display time of 5000
            // and a reshow delay of 100, the same as the starting values.
            m_delays[TTDT_INITIAL] = ms;
            m_delays[TTDT_AUTOPOP] = ms * 10;
            m_delays[TTDT_RESHOW] = ms / 5;
            break;
        case TTDT_RESHOW:
        case TTDT_AUTOPOP:
        case TTDT_INITIAL:
            m_delays[wParam] = ms < 0 ? (wParam == TTDT_AUTOPOP   ? 5000
                                         : wParam == TTDT_INITIAL ? 500
                                                                  : 100)
                                      : ms;
            break;
        default:
            break;
        }
        return 0;
    }
    case TTM_GETDELAYTIME:
        // wParam is unsigned, so this one test keeps the index within the four delays.
        return wParam <= TTDT_INITIAL ? m_delays[wParam] : 0;
    case TTM_SETMAXTIPWIDTH: {
        int old = m_maxWidth;
        m_maxWidth = static_cast<int>(lParam);
        return old;
    }
    case TTM_GETMAXTIPWIDTH:
        return m_maxWidth;
    case TTM_SETMARGIN:
        if (auto* r = reinterpret_cast<const RECT*>(lParam))
            m_margin = *r;
        return 0;
    case TTM_GETMARGIN:
        if (auto* r = reinterpret_cast<RECT*>(lParam))
            *r = m_margin;
        return 0;
    case TTM_SETTIPBKCOLOR:
        m_bk = static_cast<COLORREF>(wParam);
        Invalidate();
        return 0;
    case TTM_SETTIPTEXTCOLOR:
        m_fg = static_cast<COLORREF>(wParam);
        Invalidate();
        return 0;
    case TTM_GETTIPBKCOLOR:
        return m_bk == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : m_bk;
    case TTM_GETTIPTEXTCOLOR:
        return m_fg == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : m_fg;
    case TTM_POP:
        // A tip still waiting for its delay must be stopped as well, or it would appear just after
        // being dismissed.
        KillTimer(m_hwnd, kShowTimer);
        Pop();
        return 0;
    case TTM_POPUP:
        if (m_current >= 0)
            Show(m_current, true);
        return 0;
    case TTM_UPDATE:
        if (m_shown >= 0)
            Show(m_shown, false);
        return 0;
    case TTM_TRACKPOSITION:
        // Read as signed values, since monitors left of or above the primary one have negative
        // coordinates. The position is kept for a later Show; a tip already showing moves there at
        // once.
        m_track = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (m_shown >= 0)
            SetWindowPos(m_hwnd, HWND_TOPMOST, m_track.x, m_track.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        return 0;
    case TTM_TRACKACTIVATE: {
        int i = FindInfo(reinterpret_cast<const TOOLINFOA*>(lParam));
        // The tip appears at m_track, so the position is best sent before activating. Activating
        // an unknown tool hides the tip, just as deactivating does.
        if (wParam && i >= 0)
            Show(i, false);
        else
            Pop();
        return 0;
    }
    case WM_TIMER:
        switch (wParam) {
        case kShowTimer:
            // Windows timers repeat, so this one is stopped to fire just once for each wait.
            KillTimer(m_hwnd, kShowTimer);
            if (m_active && m_current >= 0 && m_current < static_cast<int>(m_tools.size()))
                Show(m_current, true);
            return 0;
        case kPopTimer:
            Pop();
            return 0;
        case kWatchTimer:
            // The range is tested first, so CursorOnTool is never given a tool that no longer
            // exists.
            if (m_current >= 0 && (m_current >= static_cast<int>(m_tools.size()) ||
                                   !CursorOnTool(m_tools[static_cast<size_t>(m_current)]))) {
                KillTimer(m_hwnd, kShowTimer);
                Pop();
                m_current = -1;
            }
            // With no tool under the pointer and no tip showing there is nothing left to watch;
            // Relay starts the timer again when a tool is entered.
            if (m_current < 0 && m_shown < 0)
                KillTimer(m_hwnd, kWatchTimer);
            return 0;
        default:
            return 0;
        }
    case WM_SETTEXT:
        // The window's own text is not what the tip shows, so the default handling is enough.
        return DefWindowProcA(m_hwnd, message, wParam, lParam);
    default:
        return Control::Proc(message, wParam, lParam);
    }
}

void ToolTip::Paint(HDC dc)
{
    RECT c = Client();
    // Created for each paint, since the colour may be a custom one, and deleted right after the
    // fill.
    HBRUSH bk = CreateSolidBrush(m_bk == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : m_bk);
    FillRect(dc, &c, bk);
    DeleteObject(bk);
    FrameRect(dc, &c, GetSysColorBrush(COLOR_WINDOWFRAME));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, m_fg == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : m_fg);
    // These insets match the extra size added in Show: a window 108 wide with margins of 2 has
    // text from 4 to 104, the 100 pixels measured.
    RECT t{c.left + m_margin.left + 2, c.top + m_margin.top + 1, c.right - m_margin.right - 2,
           c.bottom - m_margin.bottom};
    // Must agree with the format used for measuring in Show, or the text would wrap differently
    // from the box made for it.
    UINT format =
        ((Style() & TTS_NOPREFIX) ? DT_NOPREFIX : 0) | (m_maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
    DrawTextA(dc, m_textShown.c_str(), static_cast<int>(m_textShown.size()), &t, format);
}

// Stands in for the procedure of a TTF_SUBCLASS tool's window: it relays mouse messages to the
// tip, then calls the procedure the window had before.
LRESULT SubclassedToolProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND tipWindow = reinterpret_cast<HWND>(GetPropA(hwnd, kSubclassProp));
    ToolTip* tip = ToolTipOf(tipWindow);
    WNDPROC next = nullptr;
    if (tip) {
        auto it = tip->m_subclassed.find(hwnd);
        if (it != tip->m_subclassed.end())
            next = it->second;
    }
    // With no tip or no entry for this window the earlier procedure is unknown, so the message
    // gets default handling.
    if (!next)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    if ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST)) {
        // Time and screen point stay zero because Relay reads only the window, the message and
        // lParam. Sending before the call below lets a click hide the tip before the tool acts on
        // it.
        MSG msg{hwnd, message, wParam, lParam, 0, POINT{0, 0}};
        SendMessageA(tipWindow, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    }
    // The last message a window gets, so the subclass is undone here. The earlier procedure is
    // already copied to next and can still be called after its entry is erased.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next));
        RemovePropA(hwnd, kSubclassProp);
        tip->m_subclassed.erase(hwnd);
    }
    return CallWindowProcA(next, hwnd, message, wParam, lParam);
}

} // namespace

// ToolTip is local to this file; this function is the way in to it from outside.
LRESULT ToolTipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ControlProc<ToolTip>(hwnd, message, wParam, lParam);
}

} // namespace lw::ctl
