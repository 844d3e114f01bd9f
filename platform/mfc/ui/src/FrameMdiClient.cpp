// The MDI client window ("MDIClient") and the default processing of MDI frames and children.

#include "NonClient.h"
#include "WindowTable.h"

#include "mfc/CFrameWnd.h"
#include "mfc/qt_bridge.h"

#include <QWidget>

#include "gdi/uidraw.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// Implements the "MDIClient" window class and the default procedures that MDI frames and children
// call. Each client has one state record, found by its handle under a lock, with its children, the
// active one, the window menu and the frame's own title. Messages to the client, and default
// processing in a child, meet in Activate and Forget, which change the record first and then tell
// the windows. Menu list, menu bar buttons and caption are then made again from the record. The
// lock is not recursive, so windows are messaged after the state has been read or written.
constexpr char kClientClass[] = "MDIClient";
// The list shows at most nine children, so each entry has a one-digit mnemonic, 1 to 9.
constexpr UINT kMaxListed = 9;

// What one client remembers between messages. The handles are not owned: the menu belongs to the
// application, and the children are windows that leave the list in Forget.
struct ClientState {
    HMENU windowMenu = nullptr;
    UINT idFirstChild = AFX_IDM_FIRST_MDICHILD;
    // Null while no child is active. It is changed before the windows are told, which stops nested
    // activations.
    HWND active = nullptr;
    std::vector<HWND> children; // in creation order: child n has id idFirstChild + n
    bool listed = false;        // the Window menu holds our separator and list
    // Counts the children asked for and never goes down, so default positions move on even after
    // children are closed.
    int cascade = 0;
    HWND barChild = nullptr; // the maximised child whose buttons the frame's menu bar shows
    std::string frameText;   // the frame's own title, without " - [child]"
    bool frameTextKnown = false;
    // Children a smaller client moved or shrank: their own rectangle, and the one they were given
    // (client coordinates). A larger client gives the own one back while the child is still where
    // it was put.
    struct Kept {
        RECT own;
        RECT given;
    };
    // Holds an entry only while a child's given rectangle differs from its own; a child that fits
    // has none.
    std::map<HWND, Kept> kept;
};

// Keyed by the client window; each client's state is used on its window's thread.
std::mutex g_lock;
// Made on first use and never destroyed, so a window that dies late in the program's end still
// finds the map.
std::map<HWND, ClientState>& States()
{
    static auto* m = new std::map<HWND, ClientState>;
    return *m;
}

// The caller must hold g_lock, and the pointer is good only until it is released: WM_NCDESTROY
// erases the record. Null means an unknown client.
ClientState* StateOf(HWND client)
{
    auto it = States().find(client);
    return it == States().end() ? nullptr : &it->second;
}

// Runs f under the lock with the client's state, or with null if there is none, which each f has
// to check. f must not reach code that takes g_lock again, such as WithState itself, or the thread
// would block on its own lock.
template <class F> auto WithState(HWND client, F f)
{
    std::lock_guard<std::mutex> g(g_lock);
    return f(StateOf(client));
}

HWND FrameOf(HWND client)
{
    return GetParent(client);
}

// Checks handles that arrive in messages: null, a dead window and a child of some other parent are
// all refused.
bool IsChildOf(HWND client, HWND child)
{
    return child && IsWindow(child) && GetParent(child) == client;
}

// The listed children: visible ones, in creation order.
std::vector<HWND> Children(HWND client)
{
    // Gives a copy of all recorded children, hidden ones too. Callers can therefore send messages
    // that change the list while they loop, but should test each handle with IsWindow.
    return WithState(client, [](ClientState* s) { return s ? s->children : std::vector<HWND>(); });
}

// Rebuilds the window list at the end of the window menu: copy the state, remove the old entries,
// append the visible children, then record whether a separator was added. The menu calls run
// without the lock.
void RefreshWindowMenu(HWND client)
{
    HMENU menu;
    UINT first;
    bool listed;
    std::vector<HWND> children;
    HWND active;
    {
        std::lock_guard<std::mutex> g(g_lock);
        ClientState* s = StateOf(client);
        if (!s)
            return;
        menu = s->windowMenu;
        first = s->idFirstChild;
        listed = s->listed;
        children = s->children;
        active = s->active;
    }
    if (!menu || !IsMenu(menu))
        return;
    // Removes by id, ten ids from the first child's on; ids that are not in the menu make
    // DeleteMenu fail without effect.
    for (UINT i = 0; i < kMaxListed + 1; ++i)
        DeleteMenu(menu, first + i, MF_BYCOMMAND);
    int count = GetMenuItemCount(menu);
    // A separator has the id 0. It is removed only when the list was there before, so a separator
    // that the application put last stays.
    if (listed && count > 0 && GetMenuItemID(menu, count - 1) == 0)
        DeleteMenu(menu, static_cast<UINT>(count - 1), MF_BYPOSITION);
    std::vector<HWND> shown;
    for (HWND h : children) {
        if (IsWindow(h) && (GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE))
            shown.push_back(h);
    }
    listed = !shown.empty();
    if (listed)
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    for (size_t i = 0; i < shown.size() && i < kMaxListed; ++i) {
        char title[512];
        GetWindowTextA(shown[i], title, sizeof title);
        std::string text = "&" + std::to_string(i + 1) + " " + title;
        // The id comes from the window and not from the position in the list. If the first child
        // is hidden, the second is shown as "&1" but still carries idFirstChild + 1.
        UINT id = static_cast<UINT>(GetWindowLongPtrA(shown[i], GWLP_ID));
        AppendMenuA(menu, MF_STRING | (shown[i] == active ? MF_CHECKED : MF_UNCHECKED), id, text.c_str());
    }
    WithState(client, [&](ClientState* s) {
        if (s)
            s->listed = listed;
        return 0;
    });
    DrawMenuBar(FrameOf(client));
}

void SyncMenuBarButtons(HWND client);
void ComposeFrameText(HWND client);

// Makes child the active one, or none for null, and tells both windows. Other functions rely on it
// doing nothing when the child is already active or is not the client's.
void Activate(HWND client, HWND child)
{
    HWND old = WithState(client, [](ClientState* s) { return s ? s->active : nullptr; });
    if (child == old || (child && !IsChildOf(client, child)))
        return;
    // Read before anything changes, because the maximised state is to pass from the old child to
    // the new one.
    bool maximized = old && IsWindow(old) && IsZoomed(old);
    // Stored before the messages below. SetFocus and ShowWindow lead back here through
    // DefMDIChildProcA, and those calls then find the child active and return.
    WithState(client, [&](ClientState* s) {
        if (s)
            s->active = child;
        return 0;
    });
    for (HWND h : {old, child}) {
        // The widget is touched only on the GUI thread; elsewhere this repaint is left out.
        if (QWidget* widget = h && lw::ui::OnGuiThread() ? lw::WidgetOfWindow(h) : nullptr)
            widget->update(); // the caption's colour
    }
    // The old child hears of the change before the new one, and both get the same pair: the old
    // window in wParam, the new one in lParam.
    if (old && IsWindow(old)) {
        SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageA(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    }
    if (child) {
        SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // The new child is maximised before the old one is restored, so the client stays covered
        // during the switch.
        if (maximized && !IsZoomed(child)) {
            ShowWindow(child, SW_MAXIMIZE);
            ShowWindow(old, SW_RESTORE);
        }
        SendMessageA(child, WM_NCACTIVATE, TRUE, 0);
        SendMessageA(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
        // Focus waits for a visible child; CreateChild shows a new one before it calls this.
        if (IsWindowVisible(child))
            SetFocus(child);
    }
    RefreshWindowMenu(client);
    SyncMenuBarButtons(client);
}

// The next child in z-order after the given one (the one below it); prev: the bottom-most.
HWND Next(HWND client, HWND from, bool prev)
{
    // Collected from the top of the z-order down. Hidden and disabled children cannot be reached
    // by stepping.
    std::vector<HWND> order;
    for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        if (IsWindowVisible(h) && IsWindowEnabled(h))
            order.push_back(h);
    }
    // With fewer than two candidates there is nowhere to go.
    if (order.size() < 2)
        return nullptr;
    // With A, B, C from the top and A active, the next is B and the previous is C. WM_MDINEXT
    // moves A to the bottom after a step forward, so the order becomes B, C, A and a step back
    // finds A again.
    if (prev)
        return order.back() == from ? nullptr : order.back();
    // A window that is not in the list, or is the last one, wraps round to the topmost.
    auto it = std::find(order.begin(), order.end(), from);
    if (it == order.end() || ++it == order.end())
        return order.front() == from ? nullptr : order.front();
    return *it;
}

// Takes a child out of the books while it is being destroyed. It runs from WM_DESTROY, when the
// window and its parent link still exist.
void Forget(HWND client, HWND child)
{
    bool wasActive = false;
    WithState(client, [&](ClientState* s) {
        if (!s)
            return 0;
        s->children.erase(std::remove(s->children.begin(), s->children.end(), child), s->children.end());
        s->kept.erase(child);
        if (s->active == child) {
            wasActive = true;
            // With no active child on record, the Activate call below sends nothing to the dying
            // window.
            s->active = nullptr;
        }
        return 0;
    });
    // The ids stay dense: the children after it move down by one.
    std::vector<HWND> children = Children(client);
    UINT first = WithState(client, [](ClientState* s) { return s ? s->idFirstChild : 0u; });
    // With ids f, f+1, f+2, closing the middle child moves the last to f+1. CreateChild takes f
    // plus the number of children as the next id, so a gap would lead to two children with one id.
    for (size_t i = 0; i < children.size(); ++i)
        SetWindowLongPtrA(children[i], GWLP_ID, static_cast<LONG_PTR>(first + i));
    if (wasActive) {
        HWND next = nullptr;
        for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
            // The dying child is still in the z-order and has to be passed over; the topmost
            // visible one left takes its place.
            if (h != child && IsWindowVisible(h)) {
                next = h;
                break;
            }
        }
        // When no visible child is left, the dying one gets WM_MDIACTIVATE with a zero lParam, and
        // CMDIChildWnd::OnMDIActivate then gives the frame its own menu back.
        if (next)
            Activate(client, next);
        else
            SendMessageA(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
    }
    RefreshWindowMenu(client);
    SyncMenuBarButtons(client);
}

// Cascades or tiles the visible children that are not minimised; MDITILE_SKIPDISABLED in how
// leaves out disabled ones too. Maximised children are restored first.
void Arrange(HWND client, UINT message, WPARAM how)
{
    RECT area;
    GetClientRect(client, &area);
    std::vector<HWND> list;
    // The active child first, then the others in z-order.
    for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        if (IsWindowVisible(h) && !IsIconic(h) && !((how & MDITILE_SKIPDISABLED) && !IsWindowEnabled(h)))
            list.push_back(h);
    }
    if (list.empty())
        return;
    for (HWND h : list) {
        if (IsZoomed(h))
            ShowWindow(h, SW_RESTORE);
    }
    int width = area.right - area.left, height = area.bottom - area.top;
    int n = static_cast<int>(list.size());
    if (message == WM_MDICASCADE) {
        int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
        // Three quarters of the client, but at least 100 by 80, so windows in a small client can
        // reach beyond its edge.
        int cx = std::max(width * 3 / 4, 100), cy = std::max(height * 3 / 4, 80);
        // Bottom of the z-order first, so the active child ends on top at the last place.
        for (int i = 0; i < n; ++i) {
            HWND h = list[static_cast<size_t>(n - 1 - i)];
            // The offset starts again when the next step would pass the bottom. Height 600, cy 450
            // and step 30 give 150 / 30 + 1 = 6 places, and the sixth ends at 5 * 30 + 450 = 600.
            // The outer max keeps the divisor at 1 or more when the client is lower than cy.
            int k = i % std::max(1, (height - cy) / std::max(step, 1) + 1);
            SetWindowPos(h, HWND_TOP, k * step, k * step, cx, cy, SWP_NOACTIVATE);
        }
        return;
    }
    // Vertical tiling puts the windows side by side, horizontal tiling one above the other.
    int k = 1;
    // k becomes the smallest number whose square is at least n, which makes the grid nearly
    // square.
    while (k * k < n)
        ++k;
    // Five windows give k = 3. Horizontal tiling has (5 + 2) / 3 = 2 columns and 3 rows, vertical
    // tiling 3 columns and 2 rows. Two windows give one column or two.
    int cols = (how & MDITILE_HORIZONTAL) ? (n + k - 1) / k : k;
    int rows = (n + cols - 1) / cols;
    int i = 0;
    for (int r = 0; r < rows && i < n; ++r) {
        // The last row may hold fewer windows, which then share its full width: five tiled
        // vertically stand as three above two.
        int inRow = std::min(cols, n - i);
        for (int c = 0; c < inRow; ++c, ++i) {
            // Both edges are computed from the full size, so rounding leaves no gaps: width 100
            // with three in a row gives the edges 0, 33, 66 and 100.
            int x = width * c / inRow, y = height * r / rows;
            int x2 = width * (c + 1) / inRow, y2 = height * (r + 1) / rows;
            SetWindowPos(list[static_cast<size_t>(i)], nullptr, x, y, x2 - x, y2 - y,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
}

// Puts the minimised children along the bottom of the client, in the order of their creation.
void ArrangeIcons(HWND client)
{
    // The slot number goes up only for a child that is placed, so the row has no holes.
    int slot = 0;
    for (HWND h : Children(client)) {
        if (!IsWindow(h) || !IsIconic(h) || !IsWindowVisible(h))
            continue;
        RECT r = lw::ui::IconicSlotRect(client, slot++);
        SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// The client has no scroll bars: a normal child that a smaller client would hide in part moves
// back inside, and shrinks only where it is larger than the client. When the client grows again,
// such a child takes back its own place and size as far as they fit, unless it was moved or sized
// since.
void KeepChildrenInside(HWND client)
{
    RECT area{};
    GetClientRect(client, &area);
    const int cw = area.right - area.left, ch = area.bottom - area.top;
    // An empty client, as a minimised frame may have, must not shrink the children to nothing or
    // overwrite their kept places.
    if (cw <= 0 || ch <= 0)
        return;
    for (HWND h : Children(client)) {
        if (!IsWindow(h) || !IsWindowVisible(h) || IsIconic(h) || IsZoomed(h))
            continue;
        RECT now{};
        GetWindowRect(h, &now);
        // GetWindowRect gives screen coordinates, while the kept rectangles and SetWindowPos use
        // the client's.
        MapWindowPoints(nullptr, client, reinterpret_cast<POINT*>(&now), 2);
        const RECT own = WithState(client, [&](ClientState* s) {
            if (!s)
                return now;
            auto it = s->kept.find(h);
            // If the child still is exactly where it was put, its older own rectangle counts.
            // Otherwise it was moved or sized since, and its present place becomes its own.
            if (it != s->kept.end() && std::memcmp(&it->second.given, &now, sizeof now) == 0)
                return it->second.own;
            s->kept.erase(h);
            return now;
        });
        const int w = std::min<int>(own.right - own.left, cw), hgt = std::min<int>(own.bottom - own.top, ch);
        // Own edges 300 to 500 in a client 400 wide give w = 200 and x = min(300, 200) = 200. When
        // the client grows to 600, x = min(300, 400) = 300, the old place. The outer max keeps x
        // from going below 0.
        const int x = std::max(0, std::min<int>(own.left, cw - w));
        const int y = std::max(0, std::min<int>(own.top, ch - hgt));
        const RECT given{x, y, x + w, y + hgt};
        WithState(client, [&](ClientState* s) {
            // Remembered only if the child was really changed; once its own rectangle fits again
            // the entry goes.
            if (s && std::memcmp(&given, &own, sizeof own) != 0)
                s->kept[h] = {own, given};
            else if (s)
                s->kept.erase(h);
            return 0;
        });
        // A child already in place is not set again, which spares it needless position and size
        // messages.
        if (std::memcmp(&given, &now, sizeof now) != 0)
            SetWindowPos(h, nullptr, x, y, w, hgt, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

std::string TextOf(HWND hwnd)
{
    // One place more than the length for the closing zero, which the resize afterwards cuts off
    // again. An empty title works with a buffer of one.
    std::string text(static_cast<size_t>(std::max(GetWindowTextLengthA(hwnd), 0)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The frame's caption: its own title, and the maximised child's as " - [child]".
void ComposeFrameText(HWND client)
{
    HWND frame = FrameOf(client);
    if (!frame)
        return;
    HWND child = WithState(client, [](ClientState* s) { return s ? s->barChild : nullptr; });
    // The frame's title is read from the window only while no child's title can be part of it.
    // With a child in the bar and no known title, it counts as empty and stays unknown.
    std::string own = WithState(client, [&](ClientState* s) {
        if (s && !s->frameTextKnown) {
            s->frameText = child ? std::string() : TextOf(frame);
            s->frameTextKnown = !child;
        }
        return s ? s->frameText : std::string();
    });
    std::string text = own;
    // "App" with the child "Doc1" becomes "App - [Doc1]"; with an empty frame title it is just
    // "[Doc1]".
    if (child && IsWindow(child))
        text += (own.empty() ? "[" : " - [") + TextOf(child) + "]";
    // Goes straight to the default procedure. A WM_SETTEXT sent to the frame would reach
    // DefFrameProcA, be stored as the frame's own title and lead back here.
    if (text != TextOf(frame))
        DefWindowProcA(frame, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The menu bar shows the buttons of the maximised active child, the caption its title: both are made
// again when that child changes.
void SyncMenuBarButtons(HWND client)
{
    HWND frame = FrameOf(client);
    // Asked before WithState, because MaximizedMdiChild takes the same lock.
    HWND now = frame ? lw::ui::MaximizedMdiChild(frame) : nullptr;
    HWND was = nullptr;
    bool changed = WithState(client, [&](ClientState* s) {
        if (!s || s->barChild == now)
            return false;
        was = s->barChild;
        if (!was && !s->frameTextKnown) { // the frame's own title, before it gets the child's
            s->frameText = TextOf(frame);
            s->frameTextKnown = true;
        }
        s->barChild = now;
        return true;
    });
    // DefMDIChildProcA calls this on each WM_SIZE, so an unchanged child must end it before the
    // menu bar is drawn again.
    if (!changed || !frame)
        return;
    DrawMenuBar(frame);
    ComposeFrameText(client);
}

// Creates a child, records it, and only then shows and activates it. Null is returned for a
// missing class name, an unknown client or a failed creation.
HWND CreateChild(HWND client, const MDICREATESTRUCTA* mcs)
{
    if (!mcs || !mcs->szClass) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    UINT id;
    int cascade;
    {
        std::lock_guard<std::mutex> g(g_lock);
        ClientState* s = StateOf(client);
        if (!s)
            return nullptr;
        // Ids follow the creation order: with three children recorded, the new one gets
        // idFirstChild + 3.
        id = s->idFirstChild + static_cast<UINT>(s->children.size());
        cascade = s->cascade++;
    }
    DWORD style = mcs->style;
    // Unless the client has MDIS_ALLCHILDSTYLES, a child gets caption, system menu, sizing border
    // and both boxes whatever was asked for.
    if (!(GetWindowLongA(client, GWL_STYLE) & MDIS_ALLCHILDSTYLES))
        style |= WS_OVERLAPPEDWINDOW;
    style |= WS_CHILD | WS_CLIPSIBLINGS;
    bool visible = (style & WS_VISIBLE) != 0;
    bool maximize = (style & WS_MAXIMIZE) != 0;
    // Created hidden and normal, since showing or maximising it earlier would run the size and
    // activation code before the child is in the list.
    style &= ~(WS_VISIBLE | WS_MAXIMIZE);
    RECT area;
    GetClientRect(client, &area);
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    int x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
    // A default x sets y as well, whatever y holds. The places repeat after eight: the tenth child
    // has cascade 9, so k = 1 and it stands one step in.
    if (x == CW_USEDEFAULT) {
        int k = cascade % 8;
        x = k * step;
        y = k * step;
    }
    if (cx == CW_USEDEFAULT || cx <= 0)
        cx = std::max<int>((area.right - area.left) * 3 / 4, 100);
    if (cy == CW_USEDEFAULT || cy <= 0)
        cy = std::max<int>((area.bottom - area.top) * 3 / 4, 80);
    // For a child window the menu argument carries its id. The MDI record itself goes along as the
    // creation parameter, where the child's WM_CREATE finds it.
    HWND child = CreateWindowExA(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style, x, y, cx, cy, client,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                 static_cast<HINSTANCE>(mcs->hOwner), const_cast<MDICREATESTRUCTA*>(mcs));
    if (!child)
        return nullptr;
    WithState(client, [&](ClientState* s) {
        if (s)
            s->children.push_back(child);
        return 0;
    });
    if (visible) {
        // Maximising already activates the child through its WM_SIZE; the Activate call after it
        // then does nothing.
        ShowWindow(child, maximize ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        Activate(client, child);
    }
    RefreshWindowMenu(client);
    return child;
}

// Window procedure of the client. Handles in wParam are checked with IsChildOf, here or in
// Activate, before a child is destroyed, shown or made active.
LRESULT ClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<LPCREATESTRUCTA>(lParam);
        ClientState state;
        // Without creation parameters the client starts with no window menu and the default first
        // id.
        if (cs && cs->lpCreateParams) {
            auto* ccs = static_cast<LPCLIENTCREATESTRUCT>(cs->lpCreateParams);
            state.windowMenu = ccs->hWindowMenu;
            state.idFirstChild = ccs->idFirstChild;
        }
        std::lock_guard<std::mutex> g(g_lock);
        States()[hwnd] = state;
        return 0;
    }
    // The record goes with the client's last message. The children are destroyed before that, so
    // Forget still finds it for each of them.
    case WM_NCDESTROY: {
        {
            std::lock_guard<std::mutex> g(g_lock);
            States().erase(hwnd);
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    case WM_MDICREATE:
        return reinterpret_cast<LRESULT>(
            CreateChild(hwnd, reinterpret_cast<const MDICREATESTRUCTA*>(lParam)));
    case WM_MDIDESTROY: {
        auto child = reinterpret_cast<HWND>(wParam);
        if (IsChildOf(hwnd, child))
            DestroyWindow(child);
        return 0;
    }
    case WM_MDIACTIVATE:
        Activate(hwnd, reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_MDIGETACTIVE: {
        HWND active = WithState(hwnd, [](ClientState* s) { return s ? s->active : nullptr; });
        // Written also when no child is active, and then FALSE.
        if (lParam)
            *reinterpret_cast<BOOL*>(lParam) = active && IsZoomed(active);
        return reinterpret_cast<LRESULT>(active);
    }
    case WM_MDINEXT: {
        HWND from = wParam ? reinterpret_cast<HWND>(wParam)
                           : WithState(hwnd, [](ClientState* s) { return s ? s->active : nullptr; });
        if (HWND next = Next(hwnd, from, lParam != 0)) {
            // The next child is activated first; only then does the old one go to the bottom, so
            // repeated steps visit the children in turn. Steps back leave the order to Activate,
            // which raises the child.
            Activate(hwnd, next);
            if (!lParam && from)
                SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        return 0;
    }
    case WM_MDIMAXIMIZE:
        if (IsChildOf(hwnd, reinterpret_cast<HWND>(wParam)))
            ShowWindow(reinterpret_cast<HWND>(wParam), SW_MAXIMIZE);
        return 0;
    case WM_MDIRESTORE:
        if (IsChildOf(hwnd, reinterpret_cast<HWND>(wParam)))
            ShowWindow(reinterpret_cast<HWND>(wParam), SW_RESTORE);
        return 0;
    case WM_MDICASCADE:
    case WM_MDITILE:
        Arrange(hwnd, message, wParam);
        return TRUE;
    case WM_MDIICONARRANGE:
        ArrangeIcons(hwnd);
        return 0;
    // Swaps the frame's menu bar, the menu with the window list, or both, and returns the bar that
    // was there before. A zero parameter leaves its part alone.
    case WM_MDISETMENU: {
        HWND frame = FrameOf(hwnd);
        HMENU old = GetMenu(frame);
        auto frameMenu = reinterpret_cast<HMENU>(wParam);
        auto windowMenu = reinterpret_cast<HMENU>(lParam);
        if (windowMenu) {
            HMENU previous = WithState(hwnd, [](ClientState* s) { return s ? s->windowMenu : nullptr; });
            if (previous != windowMenu && previous && IsMenu(previous)) {
                // Take our list out of the menu that no longer shows it.
                UINT first = WithState(hwnd, [](ClientState* s) { return s ? s->idFirstChild : 0u; });
                // Has to happen before the state names the new menu, since RefreshWindowMenu
                // cleans only the menu on record.
                for (UINT i = 0; i < kMaxListed + 1; ++i)
                    DeleteMenu(previous, first + i, MF_BYCOMMAND);
                int count = GetMenuItemCount(previous);
                bool listed = WithState(hwnd, [](ClientState* s) { return s && s->listed; });
                if (listed && count > 0 && GetMenuItemID(previous, count - 1) == 0)
                    DeleteMenu(previous, static_cast<UINT>(count - 1), MF_BYPOSITION);
            }
            if (previous != windowMenu) {
                WithState(hwnd, [&](ClientState* s) {
                    if (s) {
                        s->windowMenu = windowMenu;
                        // The new menu does not hold our separator yet. With the flag still set,
                        // RefreshWindowMenu could remove a separator of its own from its end.
                        s->listed = false;
                    }
                    return 0;
                });
            }
        }
        if (frameMenu && frameMenu != old)
            SetMenu(frame, frameMenu);
        RefreshWindowMenu(hwnd);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_MDIREFRESHMENU:
        RefreshWindowMenu(hwnd);
        return reinterpret_cast<LRESULT>(GetMenu(FrameOf(hwnd)));
    case WM_SIZE:
        // Maximised children fill the client again; the minimised ones keep to its bottom.
        for (HWND h : Children(hwnd)) {
            if (IsWindow(h) && IsZoomed(h))
                lw::ui::FitMaximized(h);
        }
        // Passes over maximised and minimised children, which are handled by the loop before and
        // the call after it.
        KeepChildrenInside(hwnd);
        ArrangeIcons(hwnd);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// The class is registered by the initialiser of this constant, during static initialisation.
// CS_GLOBALCLASS lets windows be made from it under another module's instance handle.
const bool g_registered = [] {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &ClientProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_APPWORKSPACE + 1));
    wc.lpszClassName = kClientClass;
    wc.style |= CS_GLOBALCLASS;
    RegisterClassA(&wc);
    return true;
}();

// Gives the MDI client that holds the child, or null if the parent is of another class. Class
// names are compared without regard to case, as the window system does.
HWND ClientOfChild(HWND child)
{
    HWND parent = GetParent(child);
    char name[32];
    if (!parent || !GetClassNameA(parent, name, sizeof name) || strcasecmp(name, kClientClass) != 0)
        return nullptr;
    return parent;
}

} // namespace

// Only the first MDI client among the frame's children counts, and in it only the active child,
// which must be visible as well. It takes g_lock, so it must not be called from inside WithState.
HWND lw::ui::MaximizedMdiChild(HWND frame)
{
    for (HWND h = GetWindow(frame, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        char name[32];
        if (!GetClassNameA(h, name, sizeof name) || strcasecmp(name, kClientClass) != 0)
            continue;
        HWND active = WithState(h, [](ClientState* s) { return s ? s->active : nullptr; });
        return active && IsWindow(active) && IsZoomed(active) && IsWindowVisible(active) ? active : nullptr;
    }
    return nullptr;
}

// Windows that are no MDI children count as active here, as does one whose parent is no MDI
// client. Among a client's children only the active one does.
bool lw::ui::CaptionActive(HWND hwnd)
{
    if (!(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_MDICHILD))
        return true;
    HWND client = ClientOfChild(hwnd);
    return !client || WithState(client, [](ClientState* s) { return s ? s->active : nullptr; }) == hwnd;
}

// Default processing for a frame with an MDI client. hwndMDIClient may be null; the cases that
// need a client then do nothing or leave the message to DefWindowProcA.
LRESULT DefFrameProcA(HWND hwnd, HWND hwndMDIClient, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETTEXT:
        if (hwndMDIClient && IsWindow(hwndMDIClient)) {
            // The text set is the frame's own title; a maximised child adds its own to the caption.
            auto* text = reinterpret_cast<LPCSTR>(lParam);
            WithState(hwndMDIClient, [&](ClientState* s) {
                if (s) {
                    s->frameText = text ? text : "";
                    s->frameTextKnown = true;
                }
                return 0;
            });
            ComposeFrameText(hwndMDIClient);
            // The default procedure is not called here, because ComposeFrameText has already set
            // the caption from the stored title.
            return TRUE;
        }
        break;
    case WM_COMMAND: {
        UINT id = LOWORD(wParam);
        UINT first = WithState(hwndMDIClient, [](ClientState* s) { return s ? s->idFirstChild : 0u; });
        // Only the nine ids of the list are looked up, f to f + 8; a command with another id gets
        // the default processing.
        if (hwndMDIClient && id >= first && id < first + kMaxListed) {
            for (HWND h : Children(hwndMDIClient)) {
                if (static_cast<UINT>(GetWindowLongPtrA(h, GWLP_ID)) == id) {
                    // Activation alone would leave a minimised child minimised.
                    if (IsIconic(h))
                        ShowWindow(h, SW_RESTORE);
                    Activate(hwndMDIClient, h);
                    return 0;
                }
            }
        }
        break;
    }
    case WM_SIZE:
        if (hwndMDIClient) {
            RECT r;
            GetClientRect(hwnd, &r);
            // The client gets the frame's whole client area, with no regard to control bars;
            // CMDIFrameWnd::RecalcLayout is what leaves room for them.
            MoveWindow(hwndMDIClient, 0, 0, r.right, r.bottom, TRUE);
        }
        return 0;
    case WM_SETFOCUS:
        if (hwndMDIClient && IsWindow(hwndMDIClient)) {
            HWND active = WithState(hwndMDIClient, [](ClientState* s) { return s ? s->active : nullptr; });
            // The frame does not keep the focus: it goes to the active child, or to the client if
            // there is none.
            SetFocus(active ? active : hwndMDIClient);
        }
        return 0;
    case WM_NCACTIVATE:
        if (hwndMDIClient) {
            // The active child's caption changes colour with the frame's. The message then goes on
            // to the default for the frame itself.
            if (HWND active =
                    WithState(hwndMDIClient, [](ClientState* s) { return s ? s->active : nullptr; }))
                SendMessageA(active, WM_NCACTIVATE, wParam, lParam);
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Default processing for a child. It keeps the client's record in step with what happens to the
// window; without an MDI client as parent, most cases fall through to DefWindowProcA.
LRESULT DefMDIChildProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND client = ClientOfChild(hwnd);
    switch (message) {
    case WM_CLOSE:
        if (client) {
            SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwnd), 0);
            return 0;
        }
        break;
    // The last moment to tell the client: the parent link needed to find it still exists.
    case WM_DESTROY:
        if (client)
            Forget(client, hwnd);
        break;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
        // A press on the frame of a child activates it first, as one inside it does.
        if (client)
            Activate(client, hwnd);
        break;
    case WM_SIZE:
        if (client) {
            if (wParam == SIZE_MAXIMIZED) {
                // One child is maximised at a time; maximising one makes it the active one.
                for (HWND h : Children(client)) {
                    // SW_SHOWNOACTIVATE restores the other child without activating it, so
                    // activation does not jump away from the one being maximised.
                    if (h != hwnd && IsWindow(h) && IsZoomed(h))
                        ShowWindow(h, SW_SHOWNOACTIVATE);
                }
                Activate(client, hwnd);
            }
            // Done for other sizes too, so the buttons leave the menu bar when the child is
            // restored or minimised.
            SyncMenuBarButtons(client);
        }
        break;
    case WM_MOUSEACTIVATE:
    case WM_CHILDACTIVATE:
        if (client)
            Activate(client, hwnd);
        if (message == WM_MOUSEACTIVATE)
            return MA_ACTIVATE;
        return 0;
    case WM_SETFOCUS:
        if (client && WithState(client, [](ClientState* s) { return s ? s->active : nullptr; }) != hwnd)
            Activate(client, hwnd);
        break;
    case WM_SETTEXT: {
        // The new text must be stored first, because the menu list and the frame's caption read it
        // back from the window.
        LRESULT r = DefWindowProcA(hwnd, message, wParam, lParam);
        if (client) {
            RefreshWindowMenu(client);
            if (WithState(client, [](ClientState* s) { return s ? s->barChild : nullptr; }) == hwnd)
                ComposeFrameText(client);
        }
        return r;
    }
    case WM_SYSCOMMAND:
        if (client) {
            // The system uses the low four bits of the command itself: a double click on the
            // caption can send 0xF032, which the mask turns into SC_MAXIMIZE, 0xF030.
            switch (wParam & 0xFFF0) {
            case SC_MAXIMIZE:
                SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(hwnd), 0);
                return 0;
            case SC_RESTORE:
                SendMessageA(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(hwnd), 0);
                return 0;
            case SC_NEXTWINDOW:
                SendMessageA(client, WM_MDINEXT, reinterpret_cast<WPARAM>(hwnd), 0);
                return 0;
            case SC_PREVWINDOW:
                SendMessageA(client, WM_MDINEXT, reinterpret_cast<WPARAM>(hwnd), 1);
                return 0;
            default:
                break;
            }
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Handles Ctrl+F4, Ctrl+F6 and Ctrl+Tab for the active child. TRUE means that the key is used up
// and must not be dispatched.
BOOL TranslateMDISysAccel(HWND hwndClient, LPMSG msg)
{
    if (!msg || !hwndClient || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    // The high bit of GetKeyState means that the key is down. Ctrl is needed, and with Alt held as
    // well the keys are left alone.
    if (!(GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000))
        return FALSE;
    HWND active = WithState(hwndClient, [](ClientState* s) { return s ? s->active : nullptr; });
    if (!active)
        return FALSE;
    switch (msg->wParam) {
    case VK_F4:
        // Posted and not sent, so the child is closed from the message loop later and not while
        // this key message is still being translated.
        PostMessageA(active, WM_SYSCOMMAND, SC_CLOSE, 0);
        return TRUE;
    case VK_F6:
    case VK_TAB:
        // Shift turns the direction round: lParam 1 asks for the previous child.
        SendMessageA(hwndClient, WM_MDINEXT, reinterpret_cast<WPARAM>(active),
                     (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0);
        return TRUE;
    default:
        return FALSE;
    }
}
