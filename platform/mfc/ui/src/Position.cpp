// Showing, placing and stacking windows; coordinates; invalidation; hit-testing points.

#include "NonClient.h"
#include "WindowTable.h"

#include "win32/debug.h"
#include "win32/thread.h"

#include <algorithm>
#include <optional>

using namespace lw::ui;

namespace
{

// Keeps the table's rectangles, style bits and sibling order, and brings the widgets into line
// with them. Placement requests end in PlaceWindow, which consults the window procedure, stores
// the result under TableLock, syncs the widget and then reports the change. Maximising, minimising
// and restoring set the style bits first and go through PlaceWindow as well. Placing, showing and
// enabling run on the window's own thread; calls from another thread are handed over with OnOwner
// or PostCall. Window procedures are called with TableLock released, because they may call back
// into functions here that take it.
bool Mine(const WindowPtr& w)
{
    return w->thread == GetCurrentThreadId();
}

// Whether w is owned by owner, directly or through its owners.
bool OwnedByLocked(const Window& w, HWND owner)
{
    const Window* o = &w;
    // The walk gives up after 64 owners, so a ring of owners cannot hang it; an owner that is no
    // longer in the table ends it too.
    for (int depth = 0; depth < 64 && o && o->owner; ++depth) {
        if (o->owner == owner)
            return true;
        o = FindLocked(o->owner);
    }
    return false;
}

// An owned top-level window stays above its owners, as on Windows: one placed below an owner goes
// just above it, and the windows it owns come up with it, in their order.
void KeepOwnedAboveLocked(std::vector<HWND>& list, Window& w)
{
    // The front of the list is the top. With [A, B, w] and A owning w, the first pass finds A,
    // takes w out and puts it before A, giving [w, A, B]; the second pass finds no owner above w
    // and stops. The position is looked up again because the insert shifted the elements.
    for (auto pos = std::find(list.begin(), list.end(), w.hwnd); pos != list.end();) {
        auto owner = std::find_if(list.begin(), pos, [&](HWND h) { return OwnedByLocked(w, h); });
        if (owner == pos)
            break;
        list.erase(pos);
        list.insert(owner, w.hwnd);
        pos = std::find(list.begin(), list.end(), w.hwnd);
    }
    // Collected in list order, so their order among themselves survives the move. With D1 and D2
    // owned by w, [X, w, D1, Y, D2] becomes [X, w, Y] and then [X, D1, D2, w, Y].
    std::vector<HWND> owned;
    for (HWND h : list)
        if (Window* o = FindLocked(h); o && OwnedByLocked(*o, w.hwnd))
            owned.push_back(h);
    if (owned.empty())
        return;
    std::erase_if(list, [&](HWND h) { return std::find(owned.begin(), owned.end(), h) != owned.end(); });
    list.insert(std::find(list.begin(), list.end(), w.hwnd), owned.begin(), owned.end());
}

// Places the window in its parent's z-order as SetWindowPos's insertAfter says.
void ReorderLocked(Window& w, HWND insertAfter)
{
    Window* p = FindLocked(w.parent);
    if (!p)
        return;
    auto& list = p->children;
    bool topLevel = IsRoot(w.parent);
    // Topmost windows form the front run of the list; this gives the position just behind that
    // run, the highest place for a window that is not topmost.
    auto afterTopmost = [&] {
        auto pos = list.begin();
        while (pos != list.end()) {
            Window* s = FindLocked(*pos);
            if (!s || !(s->exStyle & WS_EX_TOPMOST))
                break;
            ++pos;
        }
        return pos;
    };
    // Must come before the erase below: w would be gone from the list when the last branch looks
    // for insertAfter, and it + 1 would then step past the end.
    if (insertAfter == w.hwnd)
        return;
    // Also tested before the erase, so that an unknown handle leaves w where it was instead of
    // dropping it from its parent's children.
    if (insertAfter != HWND_TOP && insertAfter != HWND_BOTTOM && insertAfter != HWND_TOPMOST &&
        insertAfter != HWND_NOTOPMOST && std::find(list.begin(), list.end(), insertAfter) == list.end())
        return; // not a sibling: the order stays
    std::erase(list, w.hwnd);
    if (insertAfter == HWND_TOPMOST && topLevel) {
        w.exStyle |= WS_EX_TOPMOST;
        list.insert(list.begin(), w.hwnd);
    } else if (insertAfter == HWND_NOTOPMOST && topLevel) {
        w.exStyle &= ~WS_EX_TOPMOST;
        list.insert(afterTopmost(), w.hwnd);
    } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        // HWND_TOP means the top of the window's own band: an ordinary top-level window goes below
        // the topmost ones, while a child or a topmost window goes to the very front. The two
        // topmost values arrive here only for children, where they count as HWND_TOP.
        list.insert(topLevel && !(w.exStyle & WS_EX_TOPMOST) ? afterTopmost() : list.begin(), w.hwnd);
    } else if (insertAfter == HWND_BOTTOM) {
        // A topmost window sent to the bottom loses the style; otherwise a topmost window would
        // lie outside the front run that afterTopmost relies on.
        if (topLevel)
            w.exStyle &= ~WS_EX_TOPMOST;
        list.push_back(w.hwnd);
    } else {
        auto it = std::find(list.begin(), list.end(), insertAfter);
        list.insert(it + 1, w.hwnd);
    }
    if (topLevel)
        KeepOwnedAboveLocked(list, w);
}

// SetWindowPos on the owner thread. forceSize: WM_SIZE even when the size stays (a state change).
BOOL PlaceWindow(const WindowPtr& w, HWND insertAfter, int x, int y, int cx, int cy, UINT flags,
                 bool forceSize)
{
    HWND hwnd = w->hwnd;
    // Far beyond any screen yet small enough that a window's edges, its client and its frame sum
    // without overflow: a stored place of 2147483647 must not wrap round to the other side.
    constexpr int kFarthest = 1 << 29;
    x = std::clamp(x, -kFarthest, kFarthest);
    y = std::clamp(y, -kFarthest, kFarthest);
    cx = std::min(cx, kFarthest);
    cy = std::min(cy, kFarthest);
    // With both values at their limit an edge is 2 * 536870912 = 1073741824, still below
    // 2147483647. Negative sizes become 0.
    WINDOWPOS wp{hwnd, insertAfter, x, y, std::max(cx, 0), std::max(cy, 0), flags};
    {
        std::lock_guard<std::mutex> g(TableLock());
        // The window procedure gets the present place and size for whatever the caller leaves
        // alone, not the caller's meaningless arguments.
        if (flags & SWP_NOMOVE) {
            wp.x = w->window.left;
            wp.y = w->window.top;
        }
        if (flags & SWP_NOSIZE) {
            wp.cx = w->window.right - w->window.left;
            wp.cy = w->window.bottom - w->window.top;
        }
    }
    // The procedure may rewrite the position, size, flags and insertAfter, so from here on the
    // code reads wp and no longer the parameters.
    if (!(flags & SWP_NOSENDCHANGING))
        CallProc(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    // The procedure may have destroyed the window; the WindowPtr keeps the record usable, but
    // nothing more must be done with it.
    if (!IsWindow(hwnd))
        return FALSE;
    // Clamped a second time because the procedure can have written any value into wp.
    wp.x = std::clamp(wp.x, -kFarthest, kFarthest);
    wp.y = std::clamp(wp.y, -kFarthest, kFarthest);
    wp.cx = std::clamp(wp.cx, 0, kFarthest);
    wp.cy = std::clamp(wp.cy, 0, kFarthest);

    RECT oldWindow, oldClient, newWindow, frame;
    bool topLevel;
    DWORD style;
    {
        // Read afresh, since the procedure may itself have moved the window during
        // WM_WINDOWPOSCHANGING.
        std::lock_guard<std::mutex> g(TableLock());
        frame = w->frame;
        oldWindow = w->window;
        oldClient = w->client;
        topLevel = IsRoot(w->parent);
        newWindow = oldWindow;
        if (!(wp.flags & SWP_NOMOVE)) {
            newWindow.left = wp.x;
            newWindow.top = wp.y;
        }
        int width = (wp.flags & SWP_NOSIZE) ? oldWindow.right - oldWindow.left : wp.cx;
        int height = (wp.flags & SWP_NOSIZE) ? oldWindow.bottom - oldWindow.top : wp.cy;
        newWindow.right = newWindow.left + width;
        newWindow.bottom = newWindow.top + height;
        style = w->style;
    }
    bool sized = newWindow.right - newWindow.left != oldWindow.right - oldWindow.left ||
                 newWindow.bottom - newWindow.top != oldWindow.bottom - oldWindow.top;
    // The client rectangle is kept relative to the window's top left corner, so a plain move
    // leaves it as it is and needs no WM_NCCALCSIZE.
    RECT newClient = oldClient;
    if (sized || (wp.flags & SWP_FRAMECHANGED)) {
        NCCALCSIZE_PARAMS ncp{};
        // All three rectangles are in the coordinates of the window rectangle, so the old client
        // area gets the window's origin added: window left 100 and client left 4 give 104. The
        // procedure leaves the new client area in the first one.
        ncp.rgrc[0] = InsideFrame(newWindow, frame);
        ncp.rgrc[1] = InsideFrame(oldWindow, frame);
        ncp.rgrc[2] = RECT{oldWindow.left + oldClient.left, oldWindow.top + oldClient.top,
                           oldWindow.left + oldClient.right, oldWindow.top + oldClient.bottom};
        ncp.lppos = &wp;
        CallProc(w, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&ncp));
        RECT c = ncp.rgrc[0];
        // Back to window-relative coordinates. With newWindow.left 100, a result from 104 to 102
        // becomes 4 to 4: an inverted rectangle turns into an empty one at its left or top edge,
        // never a negative size.
        newClient =
            RECT{c.left - newWindow.left, c.top - newWindow.top, std::max(c.left, c.right) - newWindow.left,
                 std::max(c.top, c.bottom) - newWindow.top};
        if (!IsWindow(hwnd))
            return FALSE;
    }
    // Only a real change counts: showing a visible window or hiding a hidden one does nothing to
    // the style or the widget.
    bool show = (wp.flags & SWP_SHOWWINDOW) && !(style & WS_VISIBLE);
    bool hide = (wp.flags & SWP_HIDEWINDOW) && (style & WS_VISIBLE);
    {
        std::lock_guard<std::mutex> g(TableLock());
        w->window = newWindow;
        w->client = newClient;
        // The normal place is what Restore goes back to, so it is recorded only while the window
        // is neither minimised nor maximised. This is why the callers set the style bits before
        // they place the window.
        if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE)))
            w->normal = newWindow;
        else if ((w->style & WS_MINIMIZE) && !topLevel)
            w->minPosition = POINT{newWindow.left, newWindow.top};
        if (!(wp.flags & SWP_NOZORDER))
            ReorderLocked(*w, wp.hwndInsertAfter);
        if (show)
            w->style |= WS_VISIBLE;
        if (hide)
            w->style &= ~WS_VISIBLE;
    }
    bool activate = topLevel && !(wp.flags & SWP_NOACTIVATE) && !hide && !(w->exStyle & WS_EX_NOACTIVATE);
    // The Sync functions receive the window and not the new rectangle, so they have to come after
    // the table was updated, and with its lock released.
    if (w->widget) {
        SyncWidgetGeometry(w);
        if (wp.flags & SWP_FRAMECHANGED)
            SyncWidgetFrame(w);
        if (!(wp.flags & SWP_NOZORDER))
            SyncWidgetZOrder(GetAncestor(hwnd, GA_PARENT), topLevel ? hwnd : nullptr);
        if (show || hide)
            SyncWidgetVisible(w, show, activate);
        if (!(wp.flags & SWP_NOREDRAW) && (sized || (wp.flags & SWP_FRAMECHANGED)))
            WidgetUpdate(w, nullptr, true, false);
    }
    // A hidden window must not stay active: activation passes to its owner if that is visible,
    // else to no window.
    if (hide && topLevel && GetActiveWindow() == hwnd) {
        HWND owner = GetWindow(hwnd, GW_OWNER);
        Activate(owner && IsWindowVisible(owner) ? owner : nullptr, false, false);
    }
    if (activate && (show || IsWindowVisible(hwnd)))
        Activate(hwnd, false, false);

    // WM_WINDOWPOSCHANGED reports what really happened, so wp is filled from the stored result and
    // the flags are extended by comparing old and new.
    wp.x = newWindow.left;
    wp.y = newWindow.top;
    wp.cx = newWindow.right - newWindow.left;
    wp.cy = newWindow.bottom - newWindow.top;
    // Compared in the parent's coordinates: a window moving from 10 to 12 whose client offset
    // shrinks from 4 to 2 has its client area at 14 both times, so the client has not moved.
    if (newWindow.left + newClient.left == oldWindow.left + oldClient.left &&
        newWindow.top + newClient.top == oldWindow.top + oldClient.top)
        wp.flags |= kNoClientMove;
    // forceSize keeps this flag off, so a change of state is reported as a change of size even
    // when the client area measures the same.
    if (!forceSize && newClient.right - newClient.left == oldClient.right - oldClient.left &&
        newClient.bottom - newClient.top == oldClient.bottom - oldClient.top)
        wp.flags |= kNoClientSize;
    if (newWindow.left == oldWindow.left && newWindow.top == oldWindow.top)
        wp.flags |= SWP_NOMOVE;
    if (!sized)
        wp.flags |= SWP_NOSIZE;
    CallProc(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    return TRUE;
}

} // namespace

// Fills in defaults from the screen and the system metrics and lets the window's procedure
// overwrite them; the answer is returned unchecked. For a handle that is not in the table the
// defaults come back as they are.
MINMAXINFO lw::ui::AskMinMaxInfo(HWND hwnd)
{
    SIZE screen = ScreenSize();
    MINMAXINFO mmi{};
    mmi.ptMaxSize = POINT{screen.cx, screen.cy};
    mmi.ptMaxPosition = POINT{0, 0};
    mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    // A window being created takes no sent messages yet: its own thread calls it directly.
    if (WindowPtr w = FindQuiet(hwnd); w && Mine(w))
        CallProc(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    else if (w)
        SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    return mmi;
}

namespace
{

// Where a maximised window belongs: the work area for a top-level window, the parent's client area
// for a child, in the parent's client coordinates. Takes TableLock itself, so callers must have
// released it. Empty when the parent is not in the table.
RECT MaximizedRect(const WindowPtr& w)
{
    std::lock_guard<std::mutex> g(TableLock());
    if (IsRoot(w->parent))
        return WorkArea();
    Window* p = FindLocked(w->parent);
    if (!p)
        return RECT{};
    RECT r{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
    // With a parent client area of 400 by 300 and insets of 4, 24, 4 and 4, the result is {-4,
    // -24, 404, 304}. The scroll bar styles are masked out so that the bars stay inside the parent
    // instead of being pushed out with the frame.
    if (w->exStyle & WS_EX_MDICHILD) {
        // A maximised MDI child's frame and caption lie outside its parent: its client area fills it.
        RECT in =
            FrameInsets(w->style & ~(WS_HSCROLL | WS_VSCROLL | WS_MAXIMIZE | WS_MINIMIZE), w->exStyle, true);
        r.left -= in.left;
        r.top -= in.top;
        r.right += in.right;
        r.bottom += in.bottom;
    }
    return r;
}

// Shared by Minimize and IconicSlotRect, so that a minimised child has exactly the size of the
// slot it is put in.
SIZE IconicSize()
{
    return SIZE{GetSystemMetrics(SM_CXMINIMIZED), GetSystemMetrics(SM_CYMINIMIZED)};
}

// The first place along the bottom of the parent that no other minimised sibling takes.
POINT FreeIconicPlace(const WindowPtr& w)
{
    HWND parent;
    std::vector<POINT> taken;
    {
        // The corners are copied first and the slots computed after the lock is released, because
        // IconicSlotRect calls GetClientRect, which takes TableLock too.
        std::lock_guard<std::mutex> g(TableLock());
        parent = w->parent;
        if (Window* p = FindLocked(parent)) {
            for (HWND h : p->children) {
                Window* c = FindLocked(h);
                if (c && c != w.get() && (c->style & WS_MINIMIZE) && (c->style & WS_VISIBLE))
                    taken.push_back(POINT{c->window.left, c->window.top});
            }
        }
    }
    for (int i = 0;; ++i) {
        RECT r = IconicSlotRect(parent, i);
        // A slot counts as taken only when a sibling's corner matches it exactly; a minimised
        // window that was moved elsewhere frees its slot.
        bool used = std::any_of(taken.begin(), taken.end(),
                                [&](const POINT& t) { return t.x == r.left && t.y == r.top; });
        // The bound ends the search in a crowded parent; the place returned then may already be in
        // use.
        if (!used || i > 1000)
            return POINT{r.left, r.top};
    }
}

// Switches the state bits before placing, so that PlaceWindow leaves the normal rectangle alone
// and Restore can find it. Does nothing for a window that is already maximised, and sends no
// second size message for it.
void Maximize(const WindowPtr& w)
{
    {
        std::lock_guard<std::mutex> g(TableLock());
        if (w->style & WS_MAXIMIZE)
            return;
        w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
        w->restoreToMaximized = false;
    }
    if (w->widget)
        WidgetShowState(w, SW_MAXIMIZE);
    RECT r = MaximizedRect(w);
    PlaceWindow(w, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE,
                true);
}

void Minimize(const WindowPtr& w)
{
    {
        std::lock_guard<std::mutex> g(TableLock());
        if (w->style & WS_MINIMIZE)
            return;
        // Must be read before the next line clears WS_MAXIMIZE; Restore uses it to return to the
        // maximised state.
        w->restoreToMaximized = (w->style & WS_MAXIMIZE) != 0;
        w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
    }
    if (w->widget)
        WidgetShowState(w, SW_MINIMIZE);
    bool child;
    {
        std::lock_guard<std::mutex> g(TableLock());
        child = !IsRoot(w->parent);
    }
    // A top-level window keeps its rectangle in the table; this call changes neither place nor
    // size and serves to send the position messages with forceSize.
    if (!child) {
        PlaceWindow(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE, true);
        return;
    }
    // A minimised child window becomes its caption at the bottom of its parent.
    POINT at = FreeIconicPlace(w);
    SIZE size = IconicSize();
    PlaceWindow(w, nullptr, at.x, at.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE, true);
}

// Goes back one state at a time: a window minimised while maximised becomes maximised first, and
// only a further call brings the normal rectangle back.
void Restore(const WindowPtr& w)
{
    RECT r;
    {
        std::lock_guard<std::mutex> g(TableLock());
        if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE)))
            return;
        if ((w->style & WS_MINIMIZE) && w->restoreToMaximized) {
            w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
            w->restoreToMaximized = false;
        } else {
            w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        }
        // Copied now, because PlaceWindow overwrites the normal rectangle once neither state bit
        // is set.
        r = w->normal;
    }
    // True only when the block above turned a minimised window back into a maximised one; its
    // rectangle is computed anew, since the parent may have changed size meanwhile.
    if (GetWindowLongA(w->hwnd, GWL_STYLE) & WS_MAXIMIZE) {
        if (w->widget)
            WidgetShowState(w, SW_MAXIMIZE);
        RECT m = MaximizedRect(w);
        PlaceWindow(w, nullptr, m.left, m.top, m.right - m.left, m.bottom - m.top,
                    SWP_NOZORDER | SWP_NOACTIVATE, true);
        return;
    }
    if (w->widget)
        WidgetShowState(w, SW_RESTORE);
    PlaceWindow(w, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE,
                true);
}

// Applies a show command on the owner thread and returns whether the window was visible before,
// not whether the call succeeded. The state change comes first and the showing last, so a hidden
// window appears already at its final size.
BOOL Show(const WindowPtr& w, int cmd)
{
    HWND hwnd = w->hwnd;
    bool wasVisible, topLevel;
    {
        std::lock_guard<std::mutex> g(TableLock());
        wasVisible = (w->style & WS_VISIBLE) != 0;
        topLevel = IsRoot(w->parent);
    }
    bool activate = topLevel;
    switch (cmd) {
    case SW_HIDE:
        if (!wasVisible)
            return FALSE;
        // Sent while the window is still visible; WS_VISIBLE goes only in PlaceWindow.
        CallProc(w, WM_SHOWWINDOW, FALSE, 0);
        PlaceWindow(w, nullptr, 0, 0, 0, 0,
                    SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE, false);
        return TRUE;
    case SW_SHOWMAXIMIZED:
        Maximize(w);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        // Of the four minimising commands only SW_SHOWMINIMIZED may activate the window.
        activate = activate && cmd == SW_SHOWMINIMIZED;
        Minimize(w);
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
        Restore(w);
        break;
    case SW_SHOWNOACTIVATE:
        activate = false;
        Restore(w);
        break;
    case SW_SHOWNA:
        activate = false;
        break;
    case SW_SHOW:
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return wasVisible;
    }
    // The messages sent by Maximize, Minimize or Restore may have ended in the window's
    // destruction.
    if (!IsWindow(hwnd))
        return wasVisible;
    // Uses the visibility from before the command. A window that was already visible needs no
    // WM_SHOWWINDOW, only activation if the command asks for it.
    if (!wasVisible) {
        CallProc(w, WM_SHOWWINDOW, TRUE, 0);
        PlaceWindow(w, nullptr, 0, 0, 0, 0,
                    SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (activate ? 0 : SWP_NOACTIVATE),
                    false);
    } else if (activate) {
        Activate(hwnd, false, false);
    }
    return wasVisible;
}

} // namespace

// The result is written through a reference by the lambda, so this relies on OnOwner returning
// only after the call has run.
BOOL ShowWindow(HWND hwnd, int cmdShow)
{
    WindowPtr w = Find(hwnd);
    if (!w || IsRoot(hwnd))
        return FALSE;
    if (!Mine(w)) {
        BOOL r = FALSE;
        OnOwner(w, [&] { r = Show(w, cmdShow); });
        return r;
    }
    return Show(w, cmdShow);
}

BOOL IsWindowVisible(HWND hwnd)
{
    WindowPtr w = FindQuiet(hwnd);
    if (!w)
        return FALSE;
    std::lock_guard<std::mutex> g(TableLock());
    return VisibleLocked(*w) ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call.
BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    WindowPtr w = Find(hwnd);
    if (!w || IsRoot(hwnd))
        return FALSE;
    if (!Mine(w)) {
        BOOL r = FALSE;
        OnOwner(w, [&] { r = EnableWindow(hwnd, enable); });
        return r;
    }
    bool wasDisabled;
    {
        std::lock_guard<std::mutex> g(TableLock());
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // Already in the wanted state: enabling (enable is TRUE, so !enable is false) a window
        // whose wasDisabled is false returns here, with no WM_ENABLE.
        if (wasDisabled == !enable)
            return wasDisabled;
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
    }
    // A disabled window must not go on receiving input: the focus is dropped if it or a descendant
    // has it, and the mouse capture if the window itself holds it.
    if (!enable) {
        HWND focus = GetFocus();
        if (focus == hwnd || IsChild(hwnd, focus))
            SetFocus(nullptr);
        if (GetCapture() == hwnd)
            ReleaseCapture();
    }
    CallProc(w, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    WindowPtr w = FindQuiet(hwnd);
    if (!w)
        return FALSE;
    std::lock_guard<std::mutex> g(TableLock());
    return (w->style & WS_DISABLED) ? FALSE : TRUE;
}

BOOL IsIconic(HWND hwnd)
{
    return (GetWindowLongA(hwnd, GWL_STYLE) & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd)
{
    return (GetWindowLongA(hwnd, GWL_STYLE) & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    WindowPtr w = Find(hwnd);
    if (!w || IsRoot(hwnd)) {
        if (w)
            SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // These two bits are PlaceWindow's own findings for WM_WINDOWPOSCHANGED; left in from a
    // caller, they would claim that the client area stayed put when it did not.
    flags &= ~(kNoClientMove | kNoClientSize);
    if (!Mine(w)) {
        // The caller does not wait here, so everything is captured by value and the window is
        // looked up again when the call runs, as it may be gone by then.
        if (flags & SWP_ASYNCWINDOWPOS)
            return PostCall(w, [=] {
                if (WindowPtr x2 = FindQuiet(hwnd))
                    PlaceWindow(x2, insertAfter, x, y, cx, cy, flags, false);
            });
        BOOL r = FALSE;
        OnOwner(w, [&] { r = PlaceWindow(w, insertAfter, x, y, cx, cy, flags, false); });
        return r;
    }
    return PlaceWindow(w, insertAfter, x, y, cx, cy, flags, false);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// SWP_NOACTIVATE is left out on purpose of the call's meaning: PlaceWindow then also activates a
// visible top-level window, unless it has WS_EX_NOACTIVATE.
BOOL BringWindowToTop(HWND hwnd)
{
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect)
{
    WindowPtr w = Find(hwnd);
    if (!w || !rect) {
        if (w)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (IsRoot(hwnd)) {
        SIZE s = hwnd == Desktop() ? ScreenSize() : SIZE{0, 0};
        *rect = RECT{0, 0, s.cx, s.cy};
        return TRUE;
    }
    std::lock_guard<std::mutex> g(TableLock());
    // The stored rectangle is relative to the parent, so only its size is used; the screen
    // position comes from the window's origin.
    POINT o = WindowOriginLocked(*w);
    *rect =
        RECT{o.x, o.y, o.x + (w->window.right - w->window.left), o.y + (w->window.bottom - w->window.top)};
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect)
{
    WindowPtr w = Find(hwnd);
    if (!w || !rect) {
        if (w)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Handed on before the lock is taken, since GetWindowRect locks the same non-recursive mutex.
    if (IsRoot(hwnd))
        return GetWindowRect(hwnd, rect);
    std::lock_guard<std::mutex> g(TableLock());
    *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    return TRUE;
}

namespace
{

// The screen position of a window's client area. Null stands for the screen with origin 0,0, which
// MapWindowPoints needs; ClientToScreen and ScreenToClient turn a null handle away themselves.
bool ClientOrigin(HWND hwnd, POINT* origin)
{
    if (!hwnd || hwnd == Desktop()) {
        *origin = POINT{0, 0};
        return hwnd != nullptr || true;
    }
    WindowPtr w = Find(hwnd);
    if (!w)
        return false;
    std::lock_guard<std::mutex> g(TableLock());
    *origin = IsRoot(hwnd) ? POINT{0, 0} : ClientOriginLocked(*w);
    return true;
}

} // namespace

BOOL ClientToScreen(HWND hwnd, LPPOINT point)
{
    POINT o;
    if (!point || !hwnd || !ClientOrigin(hwnd, &o))
        return FALSE;
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point)
{
    POINT o;
    if (!point || !hwnd || !ClientOrigin(hwnd, &o))
        return FALSE;
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count)
{
    POINT a, b;
    if (!ClientOrigin(from, &a) || !ClientOrigin(to, &b))
        return 0;
    // Client origins of 100,50 and 30,20 give an offset of 70,30, so the point 5,5 becomes 75,35.
    int dx = a.x - b.x;
    int dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // A return value of 0 can also mean that the offset is zero; the cleared error code lets the
    // caller tell this from a failure.
    SetLastError(ERROR_SUCCESS);
    // The result carries 16 bits of each offset, so -10 appears as the word 65526; the points
    // themselves were moved by the full values.
    return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

// Grows a client rectangle to the window rectangle around it: insets of 4, 24, 4 and 4 turn {0, 0,
// 200, 100} into {-4, -24, 204, 104}. Scroll bars are not counted for a child, and the menu row is
// added only for a window without WS_CHILD.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle)
{
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool child = (style & WS_CHILD) != 0;
    // A top-level window's frame is the window manager's.
    RECT insets = child ? FrameInsets(style & ~(WS_VSCROLL | WS_HSCROLL), exStyle, child)
                        : ExpectedFrame(style, exStyle);
    rect->left -= insets.left;
    rect->top -= insets.top;
    rect->right += insets.right;
    rect->bottom += insets.bottom;
    if (menu && !child)
        rect->top -= GetSystemMetrics(SM_CYMENU);
    return TRUE;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement)
{
    WindowPtr w = Find(hwnd);
    if (!w || !placement) {
        if (w)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(TableLock());
    placement->length = sizeof(WINDOWPLACEMENT);
    placement->flags = w->restoreToMaximized ? WPF_RESTORETOMAXIMIZED : 0;
    // Minimised is tested first, so it wins over maximised; what the window returns to is told by
    // the flag above.
    placement->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                         : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                    : SW_SHOWNORMAL;
    placement->ptMinPosition = w->minPosition;
    placement->ptMaxPosition = POINT{-1, -1};
    placement->rcNormalPosition = w->normal;
    return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement)
{
    WindowPtr w = Find(hwnd);
    if (!w || !placement) {
        if (w)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!Mine(w)) {
        BOOL r = FALSE;
        OnOwner(w, [&] { r = SetWindowPlacement(hwnd, placement); });
        return r;
    }
    const RECT& r = placement->rcNormalPosition;
    bool minOrMax;
    {
        std::lock_guard<std::mutex> g(TableLock());
        // Stored even for a minimised or maximised window, which is not moved now but takes this
        // rectangle when it is restored to normal.
        w->normal = r;
        minOrMax = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) != 0;
    }
    if (!minOrMax)
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd, static_cast<int>(placement->showCmd));
    // Has to follow ShowWindow, because Minimize sets restoreToMaximized from the window's own
    // state and would overwrite the value.
    if (placement->showCmd == SW_SHOWMINIMIZED && (placement->flags & WPF_RESTORETOMAXIMIZED)) {
        std::lock_guard<std::mutex> g(TableLock());
        w->restoreToMaximized = true;
    }
    return TRUE;
}

// --- Points to windows ---

namespace
{

// A candidate copied out of the table under the lock, so that the window can be asked with
// WM_NCHITTEST after the lock is released. The thread tells whether it may be asked at all.
struct Hit {
    HWND hwnd;
    DWORD thread;
};

// Children of w at the point (client coordinates of w) that pass the flags, from the top.
std::vector<Hit> ChildrenAtLocked(const Window& w, POINT pt, UINT flags)
{
    std::vector<Hit> out;
    for (HWND h : w.children) {
        Window* c = FindLocked(h);
        if (!c || c->state == WindowState::Dead)
            continue;
        if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE))
            continue;
        if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED))
            continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT))
            continue;
        // The right and bottom edges do not belong to the window, so two children that touch never
        // both claim a point on their common edge.
        if (pt.x >= c->window.left && pt.x < c->window.right && pt.y >= c->window.top &&
            pt.y < c->window.bottom)
            out.push_back(Hit{h, c->thread});
    }
    return out;
}

// Only windows of the calling thread are asked; one of another thread counts as opaque, so a hit
// test never waits for a foreign thread.
bool Transparent(const Hit& hit, POINT screen)
{
    if (hit.thread != GetCurrentThreadId())
        return false;
    return SendMessageA(hit.hwnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) == HTTRANSPARENT;
}

// The deepest window under the screen point below this one (which contains it).
HWND Descend(HWND hwnd, POINT screen)
{
    for (;;) {
        std::vector<Hit> hits;
        {
            std::lock_guard<std::mutex> g(TableLock());
            Window* w = FindLocked(hwnd);
            if (!w)
                return hwnd;
            POINT o = ClientOriginLocked(*w);
            POINT pt{screen.x - o.x, screen.y - o.y};
            // A point on the caption, border or scroll bars belongs to the window itself, and its
            // children are not considered.
            if (pt.x < 0 || pt.y < 0 || pt.x >= w->client.right - w->client.left ||
                pt.y >= w->client.bottom - w->client.top)
                return hwnd;
            hits = ChildrenAtLocked(*w, pt, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
        }
        HWND next = nullptr;
        // The hits are ordered from the top, so the first one that does not call itself
        // transparent is entered next. When all of them let the point through, the search ends at
        // the present window.
        for (const Hit& h : hits) {
            if (!Transparent(h, screen)) {
                next = h.hwnd;
                break;
            }
        }
        if (!next)
            return hwnd;
        hwnd = next;
    }
}

} // namespace

HWND WindowFromPoint(POINT point)
{
    EnsureInit();
    std::vector<Hit> tops;
    {
        std::lock_guard<std::mutex> g(TableLock());
        // Top-level rectangles are compared with the screen point directly. Disabled windows are
        // kept as candidates here, whereas Descend skips disabled children.
        for (HWND h : FindLocked(Desktop())->children) {
            Window* w = FindLocked(h);
            if (!w || !(w->style & WS_VISIBLE) || w->state == WindowState::Dead)
                continue;
            if (point.x >= w->window.left && point.x < w->window.right && point.y >= w->window.top &&
                point.y < w->window.bottom)
                tops.push_back(Hit{h, w->thread});
        }
    }
    for (const Hit& h : tops) {
        if (!Transparent(h, point))
            return Descend(h.hwnd, point);
    }
    return nullptr;
}

HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags)
{
    WindowPtr w = Find(parent);
    if (!w)
        return nullptr;
    std::vector<Hit> hits;
    {
        std::lock_guard<std::mutex> g(TableLock());
        int width = w->window.right - w->window.left;
        int height = w->window.bottom - w->window.top;
        // From client to window coordinates: with client.left 4, a point at x = -3 becomes 1 and
        // still lies in the window. Outside the window the answer is null; inside it but on no
        // child, the answer is the parent.
        POINT inWindow{point.x + w->client.left, point.y + w->client.top};
        if (!IsRoot(parent) &&
            (inWindow.x < 0 || inWindow.y < 0 || inWindow.x >= width || inWindow.y >= height))
            return nullptr;
        hits = ChildrenAtLocked(*w, point, flags);
    }
    if (hits.empty())
        return parent;
    // The style test in ChildrenAtLocked is followed by asking the procedures too, which takes the
    // point in screen coordinates. Only direct children are considered; nothing descends further.
    if (flags & CWP_SKIPTRANSPARENT) {
        POINT screen = point;
        ClientToScreen(parent, &screen);
        for (const Hit& h : hits) {
            if (!Transparent(h, screen))
                return h.hwnd;
        }
        return parent;
    }
    return hits.front().hwnd;
}

HWND ChildWindowFromPoint(HWND parent, POINT point)
{
    return ChildWindowFromPointEx(parent, point, CWP_ALL);
}

// --- Invalidation ---

BOOL InvalidateRect(HWND hwnd, LPCRECT rect, BOOL erase)
{
    // Null stands for all top-level windows. The handles are copied because the recursive calls
    // must run without the lock.
    if (!hwnd) {
        std::vector<HWND> tops;
        {
            std::lock_guard<std::mutex> g(TableLock());
            tops = FindLocked(Desktop())->children;
        }
        for (HWND h : tops)
            InvalidateRect(h, nullptr, erase);
        return TRUE;
    }
    WindowPtr w = Find(hwnd);
    if (!w)
        return FALSE;
    if (w->messageOnly)
        return TRUE;
    // A copy, since the posted call may run after the caller's rectangle has gone out of scope; an
    // empty optional stands for the whole client area.
    std::optional<RECT> r;
    if (rect)
        r = *rect;
    if (!Mine(w))
        return PostCall(w, [=] {
            if (WindowPtr x = FindQuiet(hwnd))
                WidgetUpdate(x, r ? &*r : nullptr, erase != FALSE, false);
        });
    WidgetUpdate(w, rect, erase != FALSE, false);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, LPCRECT rect)
{
    WindowPtr w = Find(hwnd);
    if (!w)
        return FALSE;
    if (w->messageOnly)
        return TRUE;
    std::optional<RECT> r;
    if (rect)
        r = *rect;
    if (!Mine(w))
        return PostCall(w, [=] {
            if (WindowPtr x = FindQuiet(hwnd))
                WidgetValidate(x, r ? &*r : nullptr);
        });
    WidgetValidate(w, rect);
    return TRUE;
}

// From another thread this goes through OnOwner and not PostCall, as the caller expects the
// painting to be done on return.
BOOL UpdateWindow(HWND hwnd)
{
    WindowPtr w = Find(hwnd);
    if (!w)
        return FALSE;
    if (w->messageOnly)
        return TRUE;
    if (!Mine(w)) {
        OnOwner(w, [&] { WidgetUpdate(w, nullptr, false, true); });
        return TRUE;
    }
    WidgetUpdate(w, nullptr, false, true);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, LPCRECT rect, HRGN region, UINT flags)
{
    if (region) {
        OutputDebugStringA("RedrawWindow: regions are not supported\n");
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return FALSE;
    }
    if (!hwnd)
        hwnd = GetDesktopWindow();
    if (hwnd == Desktop()) {
        std::vector<HWND> tops;
        {
            std::lock_guard<std::mutex> g(TableLock());
            tops = FindLocked(Desktop())->children;
        }
        for (HWND h : tops)
            RedrawWindow(h, nullptr, nullptr, flags);
        return TRUE;
    }
    WindowPtr w = Find(hwnd);
    if (!w)
        return FALSE;
    if (w->messageOnly)
        return TRUE;
    bool now = (flags & (RDW_UPDATENOW | RDW_ERASENOW)) != 0;
    // The order matters: validation comes first and immediate painting last, so that RDW_UPDATENOW
    // also paints what this very call made invalid. The lambda keeps the caller's rect pointer and
    // is therefore run directly or through OnOwner, never posted.
    auto run = [=] {
        WindowPtr x = FindQuiet(hwnd);
        if (!x)
            return;
        if (flags & RDW_VALIDATE)
            WidgetValidate(x, rect);
        if (flags & (RDW_INVALIDATE | RDW_INTERNALPAINT))
            WidgetUpdate(x, rect, (flags & RDW_ERASE) != 0, false);
        if (now)
            WidgetUpdate(x, nullptr, false, true);
    };
    if (!Mine(w)) {
        OnOwner(w, run);
        return TRUE;
    }
    run();
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase)
{
    WindowPtr w = Find(hwnd);
    if (!w)
        return FALSE;
    RECT r{};
    // A window of another thread or a message-only window reports nothing to update, and the
    // rectangle is then set to empty.
    bool any = !w->messageOnly && Mine(w) && WidgetUpdateRect(w, &r);
    if (rect)
        *rect = any ? r : RECT{};
    return any ? TRUE : FALSE;
}

BOOL LockWindowUpdate(HWND hwnd)
{
    // One window at most is locked at a time. The variable needs no mutex because calls from other
    // threads are turned away below.
    static HWND locked = nullptr;
    if (!OnGuiThread())
        return FALSE;
    if (!hwnd) {
        // The locked window may have been destroyed meanwhile; the lock is given up all the same,
        // so that another window can be locked.
        if (WindowPtr w = FindQuiet(locked); w && w->widget)
            WidgetSetUpdatesEnabled(w, true);
        locked = nullptr;
        return TRUE;
    }
    if (locked) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    WindowPtr w = Find(hwnd);
    if (!w)
        return FALSE;
    if (w->widget)
        WidgetSetUpdatesEnabled(w, false);
    locked = hwnd;
    return TRUE;
}

RECT lw::ui::IconicSlotRect(HWND parent, int index)
{
    SIZE size = IconicSize();
    RECT area{};
    GetClientRect(parent, &area);
    // At least one slot per row, however narrow the parent. With slots of 160 by 24 in an area of
    // 400 by 300, perRow is 2, and index 3 gets x = 1 * 160 = 160 and y = 300 - 2 * 24 = 252, the
    // second slot of the second row from the bottom.
    int perRow = std::max<int>(1, (area.right - area.left) / std::max<int>(size.cx, 1));
    int x = (index % perRow) * size.cx;
    int y = area.bottom - (index / perRow + 1) * size.cy;
    return RECT{x, y, x + size.cx, y + size.cy};
}

void lw::ui::FitMaximized(HWND hwnd)
{
    WindowPtr w = FindQuiet(hwnd);
    if (!w || !IsZoomed(hwnd))
        return;
    RECT m = MaximizedRect(w);
    // forceSize is false here, unlike in Maximize: the state stays the same, so an unchanged
    // client size is not reported as a new one. The normal rectangle stays untouched because
    // WS_MAXIMIZE is set.
    PlaceWindow(w, nullptr, m.left, m.top, m.right - m.left, m.bottom - m.top, SWP_NOZORDER | SWP_NOACTIVATE,
                false);
}
