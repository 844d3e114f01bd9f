// TrackMouseEvent: leaving and hovering, watched by a timer of the tracked window.

#include "CtlCommon.h"

#include "win32/thread.h"

#include <map>

namespace
{

// Reports the mouse leaving a window or resting in it by polling the cursor from a window timer.
// TrackMouseEvent checks a request, merges it into the thread's table and starts the timer; Tick
// then compares the cursor with the window and posts WM_MOUSELEAVE or WM_MOUSEHOVER. Each request
// is good for one message, and the table entry and the timer go away together once nothing is left
// to watch.
constexpr UINT_PTR kTrackTimer = 0x7F02;
constexpr UINT kPeriod = 50;
constexpr DWORD kHoverDefault = 400;

struct Tracking {
    DWORD flags = 0;
    DWORD hoverTime = kHoverDefault;
    DWORD rested = 0; // ms the mouse stayed in place
    POINT last{-100000, -100000};
};

// The tracked windows of the thread (their timers run on it).
thread_local std::map<HWND, Tracking> t_tracking;

// True when the point is in the client area and the window there is hwnd or a descendant of it. A
// title bar, or another window lying on top, therefore counts as outside.
bool MouseOver(HWND hwnd, POINT screen)
{
    POINT c = screen;
    if (!ScreenToClient(hwnd, &c))
        return false;
    RECT r{};
    GetClientRect(hwnd, &r);
    if (!PtInRect(&r, c))
        return false;
    HWND top = WindowFromPoint(screen);
    return top == hwnd || (top && IsChild(hwnd, top));
}

void Tick(HWND hwnd, UINT, UINT_PTR, DWORD)
{
    auto it = t_tracking.find(hwnd);
    if (it == t_tracking.end() || !IsWindow(hwnd)) {
        KillTimer(hwnd, kTrackTimer);
        if (it != t_tracking.end())
            t_tracking.erase(it);
        return;
    }
    Tracking& t = it->second;
    POINT pt = lw::ui::TrackedCursorPos();
    if (!MouseOver(hwnd, pt)) {
        // Copied first because t refers into the entry that the next line erases.
        bool leave = (t.flags & TME_LEAVE) != 0;
        t_tracking.erase(it);
        KillTimer(hwnd, kTrackTimer);
        if (leave)
            PostMessageA(hwnd, WM_MOUSELEAVE, 0, 0);
        return;
    }
    if (t.flags & TME_HOVER) {
        if (pt.x == t.last.x && pt.y == t.last.y) {
            // Time is counted in timer periods, not measured: the default of 400 is reached after
            // 8 ticks without movement. A move of one pixel starts again from 0.
            t.rested += kPeriod;
        } else {
            t.rested = 0;
            t.last = pt;
        }
        if (t.rested >= t.hoverTime) {
            // Hover is reported once per request; a leave request in the same entry stays active.
            t.flags &= ~TME_HOVER;
            POINT c = pt;
            ScreenToClient(hwnd, &c);
            PostMessageA(hwnd, WM_MOUSEHOVER, lw::ui::MouseKeyFlags(), MAKELPARAM(c.x, c.y));
        }
    }
    if (!(t.flags & (TME_HOVER | TME_LEAVE))) {
        t_tracking.erase(it);
        KillTimer(hwnd, kTrackTimer);
    }
}

} // namespace

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT e)
{
    if (!e || e->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Answered before the window is checked, so a query for an untracked window succeeds with zero
    // flags.
    if (e->dwFlags & TME_QUERY) {
        auto it = t_tracking.find(e->hwndTrack);
        DWORD flags = it == t_tracking.end() ? 0 : it->second.flags;
        e->dwFlags = flags;
        e->dwHoverTime = it == t_tracking.end() ? 0 : it->second.hoverTime;
        return TRUE;
    }
    HWND hwnd = e->hwndTrack;
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The table is per thread and Tick runs on the window's thread, so an entry made on another
    // thread would not be found there.
    if (GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return FALSE;
    }
    if (e->dwFlags & TME_NONCLIENT) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return FALSE;
    }
    DWORD asked = e->dwFlags & (TME_HOVER | TME_LEAVE);
    auto it = t_tracking.find(hwnd);
    if (e->dwFlags & TME_CANCEL) {
        if (it != t_tracking.end()) {
            // Drops just the requests named: cancelling hover while leave is also wanted keeps the
            // entry and its timer.
            it->second.flags &= ~asked;
            if (!it->second.flags) {
                t_tracking.erase(it);
                KillTimer(hwnd, kTrackTimer);
            }
        }
        return TRUE;
    }
    POINT pt = lw::ui::TrackedCursorPos();
    if (!MouseOver(hwnd, pt)) {
        // Asked while the mouse is elsewhere: it has left already.
        if (asked & TME_LEAVE)
            PostMessageA(hwnd, WM_MOUSELEAVE, 0, 0);
        return TRUE;
    }
    Tracking& t = t_tracking[hwnd];
    // A new request adds to one still pending and does not replace it.
    t.flags |= asked;
    if (asked & TME_HOVER) {
        t.hoverTime = e->dwHoverTime == HOVER_DEFAULT ? kHoverDefault : e->dwHoverTime;
        t.rested = 0;
        t.last = pt;
    }
    // The same id restarts an existing timer, so a window has one tracking timer however often
    // this is called.
    return SetTimer(hwnd, kTrackTimer, kPeriod, &Tick) ? TRUE : FALSE;
}
