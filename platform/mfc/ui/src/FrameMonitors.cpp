// Monitors: Qt's screens as HMONITOR values.

#include "WindowTable.h"

#include "mfc/monitorlist.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

using namespace lw::ui;

namespace
{

// Answers the Win32 monitor calls from a list of Qt's screens. The lookups and the stamp go
// through Monitors(), which refreshes a shared list on the GUI thread and hands out copies made
// under its lock. The point, rectangle and window lookups end in Nearest(), which picks by overlap
// first and by distance second. A handle is a number made from a place in the list, so it names a
// position, not a lasting screen, and must not be dereferenced.
struct Monitor {
    HMONITOR handle;
    RECT monitor;
    RECT work;
    bool primary;
};

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool Same(const std::vector<Monitor>& a, const std::vector<Monitor>& b)
{
    // The four-iterator form also compares lengths, so an added or removed screen counts as a
    // difference.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Monitor& x, const Monitor& y) {
        return x.handle == y.handle && Same(x.monitor, y.monitor) && Same(x.work, y.work) &&
               x.primary == y.primary;
    });
}

// Counts the lists the GUI thread saw that differ from the one before; 0: none seen yet.
std::atomic<DWORD> g_monitorStamp{0};

constexpr uintptr_t kFirstMonitor = 0x7100;

RECT RectOf(const QRect& r)
{
    // QRect::right() is left + width - 1, while a RECT's right edge is exclusive: a screen 1920
    // wide at 0 must give 1920, not 1919.
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// The screens now: from Qt on the GUI thread, else the last list the GUI thread saw.
std::vector<Monitor> Monitors()
{
    static std::mutex lock;
    static std::vector<Monitor> last;
    std::lock_guard<std::mutex> g(lock);
    if (OnGuiThread() && QGuiApplication::instance()) {
        std::vector<Monitor> now;
        QList<QScreen*> screens = QGuiApplication::screens();
        QScreen* primary = QGuiApplication::primaryScreen();
        // The primary screen goes first because callers take front() for it and ties favour
        // earlier entries.
        if (primary) {
            screens.removeAll(primary);
            screens.prepend(primary);
        }
        for (QScreen* s : screens) {
            // The size is read before the push, so the first screen gets 0x7100 and the second
            // 0x7101.
            now.push_back(Monitor{reinterpret_cast<HMONITOR>(kFirstMonitor + now.size()),
                                  RectOf(s->geometry()), RectOf(s->availableGeometry()), s == primary});
        }
        // An empty answer from Qt keeps the last list.
        if (!now.empty() && !Same(now, last)) {
            last = now;
            ++g_monitorStamp;
        }
    }
    if (last.empty()) {
        SIZE screen = ScreenSize();
        return {Monitor{reinterpret_cast<HMONITOR>(kFirstMonitor), RECT{0, 0, screen.cx, screen.cy},
                        WorkArea(), true}};
    }
    return last;
}

LONG Distance(const RECT& r, POINT p)
{
    // The right edge is outside: for 0 to 1920, x = 1919 gives 0 and x = 1920 gives 1.
    LONG dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - r.right + 1 : 0;
    LONG dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - r.bottom + 1 : 0;
    return std::max(dx, dy);
}

HMONITOR Nearest(const RECT& rect, DWORD flags)
{
    std::vector<Monitor> all = Monitors();
    HMONITOR best = nullptr;
    long long bestArea = 0;
    for (const Monitor& m : all) {
        long long w = std::min(rect.right, m.monitor.right) - std::max(rect.left, m.monitor.left);
        long long h = std::min(rect.bottom, m.monitor.bottom) - std::max(rect.top, m.monitor.top);
        // An empty rectangle inside a monitor counts as touching it.
        bool inside = rect.left >= m.monitor.left && rect.left < m.monitor.right &&
                      rect.top >= m.monitor.top && rect.top < m.monitor.bottom;
        // Both sides must be positive, since two negative ones would multiply to a false overlap.
        long long area = (w > 0 && h > 0) ? w * h : (inside ? 1 : 0);
        if (area > bestArea) {
            bestArea = area;
            best = m.handle;
        }
    }
    if (best || flags == MONITOR_DEFAULTTONULL)
        return best;
    if (flags == MONITOR_DEFAULTTOPRIMARY)
        return all.front().handle;
    POINT centre{rect.left + (rect.right - rect.left) / 2, rect.top + (rect.bottom - rect.top) / 2};
    LONG bestDistance = 0;
    for (const Monitor& m : all) {
        LONG d = Distance(m.monitor, centre);
        // The first monitor is taken whatever its distance; later ones must be strictly nearer.
        if (!best || d < bestDistance) {
            best = m.handle;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace

BOOL EnumDisplayMonitors(HDC, LPCRECT clip, MONITORENUMPROC proc, LPARAM data)
{
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The loop walks a copy with no lock held, so the callback may call these functions again.
    for (Monitor m : Monitors()) {
        RECT r = m.monitor;
        if (clip) {
            RECT c{std::max(r.left, clip->left), std::max(r.top, clip->top), std::min(r.right, clip->right),
                   std::min(r.bottom, clip->bottom)};
            if (c.left >= c.right || c.top >= c.bottom)
                continue;
            r = c;
        }
        if (!proc(m.handle, nullptr, &r, data))
            break;
    }
    return TRUE;
}

BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info)
{
    // The caller sets cbSize beforehand; a larger structure passes too.
    if (!info || info->cbSize < sizeof(MONITORINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (const Monitor& m : Monitors()) {
        if (m.handle == monitor) {
            info->rcMonitor = m.monitor;
            info->rcWork = m.work;
            info->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags)
{
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Nearest(*rect, flags);
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags)
{
    // An empty rectangle relies on the rule in Nearest() that counts it as area 1.
    RECT r{point.x, point.y, point.x, point.y};
    return Nearest(r, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags)
{
    RECT r;
    if (!GetWindowRect(hwnd, &r))
        return flags == MONITOR_DEFAULTTONULL ? nullptr : Monitors().front().handle;
    return Nearest(r, flags);
}

DWORD lw::MonitorListStamp()
{
    // Refreshes the list first, so a screen change shows in the stamp; off the GUI thread this
    // changes nothing.
    Monitors();
    return g_monitorStamp.load();
}
