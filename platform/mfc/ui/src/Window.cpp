// Window classes, creating and destroying windows, attributes, relations, enumeration.

#include "MenuInternal.h"
#include "WindowTable.h"

#include "win32/debug.h"
#include "win32/format.h"
#include "win32/thread.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

using namespace lw::ui;

namespace
{

// Implements the window part of the Win32 API over a shared table of window records. Record fields
// are mostly read and written under TableLock, which is released before a window procedure or
// callback runs, because those may call back in and lock it themselves. CreateWindowExA takes a
// window from record through widget to its first messages and its showing; DestroyWindow undoes
// this in two passes, WM_DESTROY down the tree and then WM_NCDESTROY with the release of the
// records. The desktop and the message root are two root records: a window directly below either
// counts as top-level.
bool SameNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The windows of a thread other than the GUI thread go when the thread ends, as on Windows.
struct ThreadWindows {
    // Set by CreateWindowExA; touching it there also constructs the thread's object, so that the
    // destructor runs when the thread ends.
    bool any = false;
    ~ThreadWindows()
    {
        if (!any || GetCurrentThreadId() == lw::GuiThreadId())
            return;
        // Only collected under the lock: DestroyWindow locks the table itself. Top-level windows
        // are enough, since each takes its children along; one already destroyed with its owner is
        // refused by the lookup.
        std::vector<HWND> mine;
        {
            std::lock_guard<std::mutex> g(TableLock());
            for (HWND root : {Desktop(), MessageRoot()}) {
                for (HWND h : FindLocked(root)->children) {
                    Window* w = FindLocked(h);
                    if (w && w->thread == GetCurrentThreadId())
                        mine.push_back(h);
                }
            }
        }
        for (HWND h : mine)
            DestroyWindow(h);
    }
};
thread_local ThreadWindows t_threadWindows;

// A one-shot hook for the next window this thread creates; per thread, so creations elsewhere
// cannot use it up.
thread_local CreateHook t_createHook = nullptr;
thread_local void* t_createHookCtx = nullptr;

// Checks no owner and no thread: it finds a window and refuses the two roots, so that callers
// cannot change or destroy them.
WindowPtr FindOwned(HWND hwnd)
{
    WindowPtr w = Find(hwnd);
    if (w && IsRoot(hwnd)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return w;
}

// WM_PARENTNOTIFY to the parent and on up, until a window that does not want them.
void NotifyParents(const WindowPtr& w, WPARAM wParam, LPARAM lParam)
{
    HWND cur = w->hwnd;
    for (;;) {
        WindowPtr parent;
        {
            std::lock_guard<std::mutex> g(TableLock());
            Window* c = FindLocked(cur);
            // The style is read on the lower window of each pair: one with WS_EX_NOPARENTNOTIFY
            // ends the climb before its parent hears anything.
            if (!c || IsRoot(c->parent) || (c->exStyle & WS_EX_NOPARENTNOTIFY))
                return;
            parent = FindPtrLocked(c->parent);
        }
        if (!parent)
            return;
        Send(parent, WM_PARENTNOTIFY, wParam, lParam);
        cur = parent->hwnd;
    }
}

// Inserts a new window into its parent's z-order: children at the bottom, top-level windows on top
// (below the topmost ones unless it is topmost itself).
void InsertZOrderLocked(Window& w)
{
    Window* p = FindLocked(w.parent);
    if (!p)
        return;
    auto& list = p->children;
    if (!IsRoot(w.parent)) {
        list.push_back(w.hwnd);
        return;
    }
    // With topmost T and normal A and B in the list, a normal window gives T, new, A, B, and a
    // topmost one gives new, T, A, B.
    auto pos = list.begin();
    if (!(w.exStyle & WS_EX_TOPMOST)) {
        while (pos != list.end()) {
            Window* s = FindLocked(*pos);
            if (!s || !(s->exStyle & WS_EX_TOPMOST))
                break;
            ++pos;
        }
    }
    list.insert(pos, w.hwnd);
}

// First pass of a destruction: each window gets WM_DESTROY before its children, while the records
// of the tree are still there.
void SendDestroy(const WindowPtr& w)
{
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> g(TableLock());
        // Marked before the message, so that a DestroyWindow called from the handler finds the
        // window no longer Alive and returns at once.
        w->state = WindowState::Destroying;
        children = w->children;
    }
    CallProc(w, WM_DESTROY, 0, 0);
    for (HWND h : children) {
        if (WindowPtr c = FindQuiet(h))
            SendDestroy(c);
    }
}

// Second pass: children are freed before their parent, each getting WM_NCDESTROY while its own
// record still exists. root is true only for the window at which the freeing began.
void FreeWindow(const WindowPtr& w, bool root)
{
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> g(TableLock());
        children = w->children;
    }
    for (HWND h : children) {
        if (WindowPtr c = FindQuiet(h))
            FreeWindow(c, false);
    }
    // Timers and input state are dropped before the last message, in which a handler may delete
    // the object behind the window, as CView does.
    KillWindowTimers(w->hwnd);
    ForgetInputState(w->hwnd);
    CallProc(w, WM_NCDESTROY, 0, 0);
    WindowMenuGone(w->hwnd);
    if (w->widget)
        DestroyWidget(*w, root);
    std::lock_guard<std::mutex> g(TableLock());
    // The handles stored as properties are dropped, not freed; releasing them stays with whoever
    // set them.
    w->props.clear();
    RemoveWindowRecordLocked(*w);
}

// The windows owned by this one, among the top-level windows.
std::vector<HWND> OwnedWindows(HWND owner)
{
    std::vector<HWND> out;
    std::lock_guard<std::mutex> g(TableLock());
    for (HWND root : {Desktop(), MessageRoot()}) {
        for (HWND h : FindLocked(root)->children) {
            Window* w = FindLocked(h);
            if (w && w->owner == owner && w->state != WindowState::Dead)
                out.push_back(h);
        }
    }
    return out;
}

// An integer atom such as 123 becomes "#123" and a string is lowered, so "MyProp" and "MYPROP"
// name the same property.
std::string PropKey(LPCSTR name)
{
    if (IS_INTRESOURCE(name))
        return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
    std::string key(name);
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

} // namespace

namespace lw::ui
{

void SetThreadCreateHook(CreateHook hook, void* ctx)
{
    t_createHook = hook;
    t_createHookCtx = ctx;
}

// Answers true if the hook was still waiting, meaning that no window creation reached the point
// that takes it.
bool ClearThreadCreateHook()
{
    bool waiting = t_createHook != nullptr;
    t_createHook = nullptr;
    t_createHookCtx = nullptr;
    return waiting;
}

} // namespace lw::ui

// --- Classes ---

ATOM RegisterClassExA(const WNDCLASSEXA* wc)
{
    EnsureInit();
    // A new class needs a real string name and a procedure; an integer atom is refused before the
    // name is read through the pointer. Extra sizes must lie between 0 and 40000.
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || IS_INTRESOURCE(wc->lpszClassName) ||
        !*wc->lpszClassName || wc->cbWndExtra < 0 || wc->cbClsExtra < 0 || wc->cbWndExtra > 40000 ||
        wc->cbClsExtra > 40000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto cls = std::make_shared<WindowClass>();
    cls->name = wc->lpszClassName;
    cls->style = wc->style;
    cls->proc = wc->lpfnWndProc;
    cls->clsExtraBytes = wc->cbClsExtra;
    cls->wndExtraBytes = wc->cbWndExtra;
    cls->instance = wc->hInstance;
    cls->icon = wc->hIcon;
    cls->iconSmall = wc->hIconSm;
    cls->cursor = wc->hCursor;
    cls->background = wc->hbrBackground;
    // Zeroed and shared by all windows of the class; the extra bytes of a single window are made
    // in CreateWindowExA.
    cls->extra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
    std::lock_guard<std::mutex> g(TableLock());
    if (!AddClassLocked(cls)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    return cls->atom;
}

ATOM RegisterClassA(const WNDCLASSA* wc)
{
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                   wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                   wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
    return RegisterClassExA(&ex);
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance)
{
    std::lock_guard<std::mutex> g(TableLock());
    std::shared_ptr<WindowClass> cls = FindClassLocked(className, instance);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // CreateWindowExA counts windows up per class, and a class in use must stay registered.
    if (cls->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    RemoveClassLocked(cls);
    return TRUE;
}

BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, LPWNDCLASSEXA wc)
{
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(TableLock());
    std::shared_ptr<WindowClass> cls = FindClassLocked(className, instance);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    wc->cbSize = sizeof(WNDCLASSEXA);
    wc->style = cls->style;
    wc->lpfnWndProc = cls->proc;
    wc->cbClsExtra = cls->clsExtraBytes;
    wc->cbWndExtra = cls->wndExtraBytes;
    wc->hInstance = cls->instance;
    wc->hIcon = cls->icon;
    wc->hCursor = cls->cursor;
    wc->hbrBackground = cls->background;
    wc->lpszMenuName = nullptr;
    wc->lpszClassName = className; // the caller's name, as Windows hands it back
    wc->hIconSm = cls->iconSmall;
    return TRUE;
}

BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, LPWNDCLASSA wc)
{
    WNDCLASSEXA ex{};
    if (!wc || !GetClassInfoExA(instance, className, &ex)) {
        if (!wc)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *wc = WNDCLASSA{ex.style, ex.lpfnWndProc, ex.cbClsExtra,    ex.cbWndExtra,   ex.hInstance,
                    ex.hIcon, ex.hCursor,     ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
    return TRUE;
}

int GetClassNameA(HWND hwnd, LPSTR className, int maxCount)
{
    WindowPtr w = Find(hwnd);
    if (!w || !className || maxCount <= 0) {
        if (w)
            SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string& name = w->cls->name;
    // One byte is kept for the terminator: "Button" with maxCount 5 gives "Butt" and the answer 4.
    size_t n = std::min(name.size(), static_cast<size_t>(maxCount - 1));
    std::memcpy(className, name.data(), n);
    className[n] = 0;
    return static_cast<int>(n);
}

ULONG_PTR GetClassLongPtrA(HWND hwnd, int index)
{
    WindowPtr w = Find(hwnd);
    if (!w)
        return 0;
    std::lock_guard<std::mutex> g(TableLock());
    const WindowClass& c = *w->cls;
    switch (index) {
    case GCLP_HBRBACKGROUND:
        return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR:
        return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON:
        return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HICONSM:
        return reinterpret_cast<ULONG_PTR>(c.iconSmall);
    case GCLP_HMODULE:
        return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCL_CBWNDEXTRA:
        return static_cast<ULONG_PTR>(c.wndExtraBytes);
    case GCL_CBCLSEXTRA:
        return static_cast<ULONG_PTR>(c.clsExtraBytes);
    case GCLP_WNDPROC:
        return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE:
        return c.style;
    case GCW_ATOM:
        return c.atom;
    case GCL_MENUNAME:
        return 0;
    default:
        // A non-negative index is a byte offset into the class's extra bytes, and the whole value
        // must fit: with 8-byte values and 16 extra bytes, 8 is the last valid offset. The copy by
        // memcpy allows unaligned offsets.
        if (index >= 0 && static_cast<size_t>(index) + sizeof(ULONG_PTR) <= c.extra.size()) {
            ULONG_PTR v;
            std::memcpy(&v, c.extra.data() + index, sizeof v);
            return v;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    WindowPtr w = Find(hwnd);
    if (!w)
        return 0;
    std::lock_guard<std::mutex> g(TableLock());
    WindowClass& c = *w->cls;
    // The casts are C-style because the fields are a mix of pointers, handles and integers, and
    // one lambda has to convert all of them.
    auto swap = [&](auto& field) {
        ULONG_PTR old = (ULONG_PTR)(field);
        field = (std::remove_reference_t<decltype(field)>)(value);
        return old;
    };
    switch (index) {
    case GCLP_HBRBACKGROUND:
        return swap(c.background);
    case GCLP_HCURSOR:
        return swap(c.cursor);
    case GCLP_HICON:
        return swap(c.icon);
    case GCLP_HICONSM:
        return swap(c.iconSmall);
    case GCLP_WNDPROC:
        return swap(c.proc);
    case GCL_STYLE:
        return swap(c.style);
    // The sizes, the atom and the module are not settable: their indexes are negative, so they end
    // in the error below.
    default:
        if (index >= 0 && static_cast<size_t>(index) + sizeof(ULONG_PTR) <= c.extra.size()) {
            ULONG_PTR old;
            std::memcpy(&old, c.extra.data() + index, sizeof old);
            std::memcpy(c.extra.data() + index, &value, sizeof value);
            return old;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

// --- Creating and destroying ---

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    EnsureInit();
    std::shared_ptr<WindowClass> cls;
    {
        std::lock_guard<std::mutex> g(TableLock());
        cls = FindClassLocked(className, instance);
    }
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    const bool child = (style & WS_CHILD) != 0;
    bool messageOnly = parent == HWND_MESSAGE;
    WindowPtr parentRec;
    if (parent && !messageOnly) {
        parentRec = Find(parent);
        if (!parentRec)
            return nullptr;
    }
    if (child && !parent) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }
    // Widgets belong to the GUI thread, so a window made on another thread becomes message-only
    // and gets none.
    const bool gui = OnGuiThread();
    if (!gui)
        messageOnly = true;
    // A child follows its parent: under a message-only parent it is message-only too, and under a
    // parent with a widget it must be made on the GUI thread.
    if (child && parentRec && !IsRoot(parentRec->hwnd)) {
        if (parentRec->messageOnly)
            messageOnly = true;
        else if (!gui) {
            OutputDebugStringA(
                "CreateWindowExA: a window with a widget cannot get children on another thread\n");
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    lw::EnsureMessageQueue();
    t_threadWindows.any = true;

    // As on Windows, a window that is neither child nor popup is an overlapped one and gets a
    // caption.
    if (!child && !(style & WS_POPUP)) {
        style |= WS_CAPTION | WS_CLIPSIBLINGS;
        exStyle |= WS_EX_WINDOWEDGE;
    }
    if (child) {
        // For a child the default means 0; when x is the default, the given y is ignored, as
        // height is when width is.
        if (x == CW_USEDEFAULT)
            x = y = 0;
        if (width == CW_USEDEFAULT)
            width = height = 0;
    } else {
        SIZE screen = ScreenSize();
        if (x == CW_USEDEFAULT) {
            static std::atomic<int> cascade{0};
            // Eight steps of 24 pixels: the first window goes to 32,32, the second to 56,56, the
            // eighth to 200,200 and the ninth back to 32,32.
            int step = cascade.fetch_add(1) % 8;
            x = y = 32 + 24 * step;
        }
        if (width == CW_USEDEFAULT) {
            width = screen.cx * 3 / 4;
            height = screen.cy * 3 / 4;
        }
    }
    width = std::max(width, 0);
    height = std::max(height, 0);

    WindowPtr w = NewWindowRecord();
    if (!w) {
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
        return nullptr;
    }
    HWND hwnd = w->hwnd;
    w->thread = GetCurrentThreadId();
    w->messageOnly = messageOnly;
    w->cls = cls;
    {
        // The fields are filled in under the same lock as the z-order insertion, so other threads
        // do not meet a window in its parent's list with these still unset.
        std::lock_guard<std::mutex> g(TableLock());
        ++cls->windows;
        w->proc = cls->proc;
        // WS_VISIBLE is held back until ShowWindow at the end, so the window is not taken for
        // visible while its creation messages run.
        w->style = style & ~WS_VISIBLE;
        w->exStyle = exStyle;
        w->instance = instance;
        w->extra.assign(static_cast<size_t>(cls->wndExtraBytes), 0);
        if (child) {
            w->parent = parentRec->hwnd;
            w->id = reinterpret_cast<LONG_PTR>(menu);
        } else {
            // The owner set below is a top-level window: if a child is given as parent, its root
            // is taken.
            w->parent = messageOnly ? MessageRoot() : Desktop();
            if (parentRec && !IsRoot(parentRec->hwnd))
                w->owner = RootLocked(*parentRec);
        }
        w->window = RECT{x, y, x + width, y + height};
        w->client = RECT{0, 0, width, height};
        w->normal = w->window;
        InsertZOrderLocked(*w);
    }
    // WM_NCCREATE has not been sent yet, so the record is simply removed without WM_NCDESTROY.
    if (!messageOnly && !CreateWidget(w)) {
        std::lock_guard<std::mutex> g(TableLock());
        RemoveWindowRecordLocked(*w);
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
        return nullptr;
    }
    if (!child && menu)
        AttachMenuAtCreate(hwnd, menu);
    if (CreateHook hook = t_createHook) {
        void* ctx = t_createHookCtx;
        // Cleared before the call, so that a window created from inside the hook does not trigger
        // it again. The hook runs before WM_NCCREATE, when the handle is already valid.
        t_createHook = nullptr;
        t_createHookCtx = nullptr;
        hook(hwnd, ctx);
    }

    CREATESTRUCTA cs{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                     windowName, className, exStyle};
    if (!child) {
        const MINMAXINFO mmi = AskMinMaxInfo(hwnd);
        // Only a sizable window is held to the track limits. The inner max keeps the upper bound
        // from falling below the lower, which std::clamp forbids: with a minimum of 200 and a
        // maximum of 100 the width becomes 200.
        if (style & WS_THICKFRAME) {
            cs.cx = std::clamp<int>(cs.cx, mmi.ptMinTrackSize.x,
                                    std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
            cs.cy = std::clamp<int>(cs.cy, mmi.ptMinTrackSize.y,
                                    std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
            std::lock_guard<std::mutex> g(TableLock());
            w->window.right = w->window.left + cs.cx;
            w->window.bottom = w->window.top + cs.cy;
            w->normal = w->window;
        }
    }
    {
        std::lock_guard<std::mutex> g(TableLock());
        // From here on DestroyWindow acts on the window; in any other state it returns without
        // destroying anything.
        w->state = WindowState::Alive;
    }
    // A refused WM_NCCREATE frees the window directly, so it gets WM_NCDESTROY but no WM_DESTROY.
    if (!CallProc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        FreeWindow(w, true);
        return nullptr;
    }
    {
        NCCALCSIZE_PARAMS ncp{};
        RECT whole;
        {
            std::lock_guard<std::mutex> g(TableLock());
            whole = w->window;
            // The proposed client area, in the window rectangle's coordinates; the procedure may
            // change it in place.
            ncp.rgrc[0] = InsideFrame(w->window, w->frame);
        }
        CallProc(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&ncp.rgrc[0]));
        std::lock_guard<std::mutex> g(TableLock());
        RECT c = ncp.rgrc[0];
        // Stored relative to the window's corner: a window at 100,50 with a client corner at
        // 108,80 gives 8,30. The max keeps an inverted answer from giving a negative size.
        w->client = RECT{c.left - whole.left, c.top - whole.top, std::max(c.left, c.right) - whole.left,
                         std::max(c.top, c.bottom) - whole.top};
    }
    if (w->widget)
        SyncWidgetGeometry(w);
    // A failed WM_CREATE takes the full way through DestroyWindow, WM_DESTROY included, unless the
    // handler has destroyed the window itself.
    if (CallProc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
        return nullptr;
    }
    // Handlers can destroy the window during any message, so the handle is checked again; w keeps
    // the record's memory alive meanwhile.
    if (!IsWindow(hwnd))
        return nullptr;
    RECT client;
    POINT origin;
    {
        std::lock_guard<std::mutex> g(TableLock());
        client = w->client;
        // WM_MOVE carries the client area's corner, not the window's.
        origin = POINT{w->window.left + client.left, w->window.top + client.top};
    }
    CallProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right - client.left, client.bottom - client.top));
    CallProc(w, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    if (child)
        NotifyParents(w, MAKEWPARAM(WM_CREATE, static_cast<WORD>(reinterpret_cast<uintptr_t>(menu))),
                      reinterpret_cast<LPARAM>(hwnd));
    if (!IsWindow(hwnd))
        return nullptr;
    if (style & WS_VISIBLE) {
        int cmd = (style & WS_MAXIMIZE)   ? SW_SHOWMAXIMIZED
                  : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                                          : SW_SHOW;
        if (style & (WS_MAXIMIZE | WS_MINIMIZE)) {
            std::lock_guard<std::mutex> g(TableLock());
            // The bits are taken off so that ShowWindow starts from a restored window and makes
            // the change itself. If both are set, maximizing wins.
            w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
        }
        ShowWindow(hwnd, cmd);
    }
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// Destroys owned windows, then this one with its children. It runs only on the window's own
// thread, as the messages have to be handled there.
BOOL DestroyWindow(HWND hwnd)
{
    WindowPtr w = FindOwned(hwnd);
    if (!w)
        return FALSE;
    if (w->thread != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> g(TableLock());
        if (w->state != WindowState::Alive)
            return TRUE; // already on its way
    }
    // Owned windows go first, and their handlers may end up destroying this one as well, hence the
    // check after the loop.
    for (HWND owned : OwnedWindows(hwnd))
        DestroyWindow(owned);
    if (!IsWindow(hwnd))
        return TRUE;
    bool topLevel, visible, child;
    WPARAM id;
    {
        std::lock_guard<std::mutex> g(TableLock());
        topLevel = IsRoot(w->parent);
        child = !topLevel;
        visible = (w->style & WS_VISIBLE) != 0;
        id = static_cast<WORD>(w->id);
    }
    if (child)
        NotifyParents(w, MAKEWPARAM(WM_DESTROY, id), reinterpret_cast<LPARAM>(hwnd));
    // Hidden first, so that it has left the screen before its handlers start taking it apart.
    if (topLevel && visible)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    {
        std::lock_guard<std::mutex> g(TableLock());
        // The notification and the hiding ran handlers that may have destroyed the window already.
        if (w->state != WindowState::Alive)
            return TRUE;
    }
    SendDestroy(w);
    FreeWindow(w, true);
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    return FindQuiet(hwnd) != nullptr;
}

// --- Attributes ---

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index)
{
    WindowPtr w = Find(hwnd);
    if (!w)
        return 0;
    std::lock_guard<std::mutex> g(TableLock());
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
        // Top-level windows answer their owner, children their parent.
        return reinterpret_cast<LONG_PTR>(IsRoot(w->parent) ? w->owner : w->parent);
    case GWLP_ID:
        return w->id;
    case GWL_STYLE:
        // Goes through LONG, so the value is sign-extended like a 32-bit result: WS_POPUP,
        // 0x80000000, comes back negative.
        return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA:
        return w->userData;
    default:
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
            LONG_PTR v;
            std::memcpy(&v, w->extra.data() + index, sizeof v);
            return v;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

LONG GetWindowLongA(HWND hwnd, int index)
{
    // Handled here because only 4 bytes are needed: with 8 extra bytes, index 4 is valid for a
    // LONG but too far for an 8-byte value.
    if (index >= 0) {
        WindowPtr w = Find(hwnd);
        if (!w)
            return 0;
        std::lock_guard<std::mutex> g(TableLock());
        if (static_cast<size_t>(index) + sizeof(LONG) <= w->extra.size()) {
            LONG v;
            std::memcpy(&v, w->extra.data() + index, sizeof v);
            return v;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

namespace
{

// Runs on the window's thread, where SetWindowLongPtrA brings it. WM_STYLECHANGING sees the change
// first and may edit styleNew, and the edited value is what gets stored.
LONG_PTR SetStyle(const WindowPtr& w, int index, DWORD value)
{
    STYLESTRUCT ss{};
    {
        std::lock_guard<std::mutex> g(TableLock());
        ss.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
    }
    ss.styleNew = value;
    CallProc(w, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    bool visibleChanged = false;
    {
        std::lock_guard<std::mutex> g(TableLock());
        if (w->state == WindowState::Dead)
            return 0;
        if (index == GWL_STYLE) {
            // The exclusive or leaves WS_VISIBLE set only if old and new differ in it; the widget
            // is then shown or hidden to match.
            visibleChanged = ((w->style ^ ss.styleNew) & WS_VISIBLE) != 0;
            w->style = ss.styleNew;
        } else {
            w->exStyle = ss.styleNew;
        }
    }
    if (visibleChanged && w->widget)
        SyncWidgetVisible(w, (ss.styleNew & WS_VISIBLE) != 0, false);
    CallProc(w, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    return static_cast<LONG>(ss.styleOld);
}

} // namespace

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    WindowPtr w = FindOwned(hwnd);
    if (!w)
        return 0;
    if (index == GWL_STYLE || index == GWL_EXSTYLE) {
        LONG_PTR old = 0;
        if (w->thread != GetCurrentThreadId()) {
            // The lambda writes into this frame, so OnOwner has to finish it before returning.
            OnOwner(w, [&] { old = SetStyle(w, index, static_cast<DWORD>(value)); });
            return old;
        }
        return SetStyle(w, index, static_cast<DWORD>(value));
    }
    if (index == GWLP_HWNDPARENT) {
        LONG_PTR old = 0;
        auto change = [&] {
            HWND newOwner = reinterpret_cast<HWND>(value);
            {
                std::lock_guard<std::mutex> g(TableLock());
                // A child's parent is only reported here and stays as it is; SetParent changes it.
                if (!IsRoot(w->parent)) {
                    old = reinterpret_cast<LONG_PTR>(w->parent);
                    return;
                }
                old = reinterpret_cast<LONG_PTR>(w->owner);
                Window* o = FindLocked(newOwner);
                // As at creation, the owner is the root of the given window; a null or unknown
                // handle clears the owner.
                w->owner = o && !IsRoot(newOwner) ? RootLocked(*o) : nullptr;
            }
            if (w->widget)
                SyncWidgetParent(w);
        };
        if (w->thread != GetCurrentThreadId())
            OnOwner(w, change);
        else
            change();
        return old;
    }
    std::lock_guard<std::mutex> g(TableLock());
    LONG_PTR old;
    switch (index) {
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
    case GWLP_ID:
        old = w->id;
        w->id = value;
        return old;
    case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        return old;
    default:
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
            std::memcpy(&old, w->extra.data() + index, sizeof old);
            std::memcpy(w->extra.data() + index, &value, sizeof value);
            return old;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value)
{
    if (index >= 0) {
        WindowPtr w = Find(hwnd);
        if (!w)
            return 0;
        std::lock_guard<std::mutex> g(TableLock());
        if (static_cast<size_t>(index) + sizeof(LONG) <= w->extra.size()) {
            LONG old;
            std::memcpy(&old, w->extra.data() + index, sizeof old);
            std::memcpy(w->extra.data() + index, &value, sizeof value);
            return old;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text)
{
    WindowPtr w = FindOwned(hwnd);
    if (!w)
        return FALSE;
    return Send(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR text, int maxCount)
{
    if (!text || maxCount <= 0)
        return 0;
    text[0] = 0;
    WindowPtr w = Find(hwnd);
    if (!w)
        return 0;
    if (IsRoot(hwnd))
        return 0;
    LRESULT n = Send(w, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(text));
    // The procedure's answer is not relied on: with maxCount 10 an answer of 25 puts the
    // terminator at index 9 and returns 9.
    text[std::clamp<LRESULT>(n, 0, maxCount - 1)] = 0;
    return static_cast<int>(std::clamp<LRESULT>(n, 0, maxCount - 1));
}

int GetWindowTextLengthA(HWND hwnd)
{
    WindowPtr w = Find(hwnd);
    if (!w || IsRoot(hwnd))
        return 0;
    return static_cast<int>(Send(w, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data)
{
    WindowPtr w = FindOwned(hwnd);
    if (!w || !name) {
        if (w)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string key = PropKey(name);
    std::lock_guard<std::mutex> g(TableLock());
    // An existing property is overwritten in place, so each key occurs at most once.
    for (auto& [k, v] : w->props) {
        if (k == key) {
            v = data;
            return TRUE;
        }
    }
    w->props.emplace_back(std::move(key), data);
    return TRUE;
}

HANDLE GetPropA(HWND hwnd, LPCSTR name)
{
    WindowPtr w = Find(hwnd);
    if (!w || !name)
        return nullptr;
    std::string key = PropKey(name);
    std::lock_guard<std::mutex> g(TableLock());
    for (auto& [k, v] : w->props) {
        if (k == key)
            return v;
    }
    return nullptr;
}

HANDLE RemovePropA(HWND hwnd, LPCSTR name)
{
    WindowPtr w = Find(hwnd);
    if (!w || !name)
        return nullptr;
    std::string key = PropKey(name);
    std::lock_guard<std::mutex> g(TableLock());
    for (auto it = w->props.begin(); it != w->props.end(); ++it) {
        if (it->first == key) {
            HANDLE v = it->second;
            w->props.erase(it);
            return v;
        }
    }
    return nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId)
{
    WindowPtr w = Find(hwnd);
    if (!w)
        return 0;
    if (processId)
        *processId = GetCurrentProcessId();
    return w->thread;
}

// --- Relations ---

HWND GetParent(HWND hwnd)
{
    WindowPtr w = Find(hwnd);
    if (!w)
        return nullptr;
    std::lock_guard<std::mutex> g(TableLock());
    if (IsRoot(hwnd))
        return nullptr;
    if (!IsRoot(w->parent))
        return w->parent;
    // A popup answers its owner; an overlapped window with an owner answers null here, and
    // GetWindow with GW_OWNER finds it.
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND SetParent(HWND hwnd, HWND newParent)
{
    WindowPtr w = FindOwned(hwnd);
    if (!w)
        return nullptr;
    if (w->thread != GetCurrentThreadId()) {
        HWND old = nullptr;
        OnOwner(w, [&] { old = SetParent(hwnd, newParent); });
        return old;
    }
    // Null means the desktop and HWND_MESSAGE the message root, so both make the window top-level.
    HWND target = !newParent ? Desktop() : newParent == HWND_MESSAGE ? MessageRoot() : newParent;
    WindowPtr p = Find(target);
    if (!p)
        return nullptr;
    HWND old;
    {
        std::lock_guard<std::mutex> g(TableLock());
        // Climbs from the new parent to its root; meeting hwnd on the way, or as the target
        // itself, would close a loop in the tree.
        for (Window* cur = p.get(); cur && !IsRoot(cur->hwnd); cur = FindLocked(cur->parent)) {
            if (cur->hwnd == hwnd) {
                SetLastError(ERROR_INVALID_PARAMETER); // into its own descendant
                return nullptr;
            }
        }
        bool widgetBefore = w->widget != nullptr;
        // A widget can be neither gained nor lost by moving. The desktop is judged by the window's
        // messageOnly flag instead of by a widget of its own.
        bool widgetAfter = target == Desktop() ? !w->messageOnly : p->widget != nullptr;
        if (widgetBefore != widgetAfter) {
            OutputDebugStringA(
                "SetParent: a window cannot move between the screen and the message-only windows\n");
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        old = w->parent;
        if (Window* o = FindLocked(old))
            std::erase(o->children, hwnd);
        w->parent = target;
        if (!IsRoot(target))
            w->owner = nullptr;
        InsertZOrderLocked(*w);
        // A new parent puts the window at the top of its children.
        if (!IsRoot(target)) {
            std::erase(p->children, hwnd);
            p->children.insert(p->children.begin(), hwnd);
        }
    }
    if (w->widget)
        SyncWidgetParent(w);
    return IsRoot(old) ? nullptr : old;
}

HWND GetAncestor(HWND hwnd, UINT flags)
{
    WindowPtr w = Find(hwnd);
    if (!w)
        return nullptr;
    std::lock_guard<std::mutex> g(TableLock());
    if (IsRoot(hwnd))
        return nullptr;
    switch (flags) {
    case GA_PARENT:
        // Unlike GetParent this answers the desktop or the message root for a top-level window,
        // and not an owner.
        return w->parent;
    case GA_ROOT:
        return RootLocked(*w);
    case GA_ROOTOWNER: {
        Window* cur = FindLocked(RootLocked(*w));
        // Climbs owners from root to root: a popup owned by a dialog that is itself a popup owned
        // by a frame ends at the frame. A window without WS_POPUP ends the climb even if it has an
        // owner.
        while (cur && cur->owner && (cur->style & WS_POPUP)) {
            Window* o = FindLocked(cur->owner);
            if (!o)
                break;
            cur = FindLocked(RootLocked(*o));
        }
        return cur ? cur->hwnd : nullptr;
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

BOOL IsChild(HWND parent, HWND hwnd)
{
    std::lock_guard<std::mutex> g(TableLock());
    Window* cur = FindLocked(hwnd);
    if (!FindLocked(parent) || IsRoot(parent))
        return FALSE;
    // Starts at the parent, so a window is not its own child; the roots do not count as parents.
    while (cur && !IsRoot(cur->parent)) {
        if (cur->parent == parent)
            return TRUE;
        cur = FindLocked(cur->parent);
    }
    return FALSE;
}

HWND GetWindow(HWND hwnd, UINT cmd)
{
    WindowPtr w = Find(hwnd);
    if (!w)
        return nullptr;
    std::lock_guard<std::mutex> g(TableLock());
    // The parent's list is the z-order, front being the top; first, last, next and previous are
    // all read from it.
    auto siblings = [&]() -> const std::vector<HWND>* {
        Window* p = FindLocked(w->parent);
        return p ? &p->children : nullptr;
    };
    switch (cmd) {
    case GW_CHILD:
        return w->children.empty() ? nullptr : w->children.front();
    case GW_OWNER:
        return IsRoot(w->parent) ? w->owner : nullptr;
    case GW_HWNDFIRST:
    case GW_HWNDLAST: {
        const auto* list = siblings();
        // A root has no siblings and answers itself.
        if (!list || list->empty())
            return IsRoot(hwnd) ? hwnd : nullptr;
        return cmd == GW_HWNDFIRST ? list->front() : list->back();
    }
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
        const auto* list = siblings();
        if (!list)
            return nullptr;
        auto it = std::find(list->begin(), list->end(), hwnd);
        if (it == list->end())
            return nullptr;
        if (cmd == GW_HWNDNEXT)
            return ++it == list->end() ? nullptr : *it;
        return it == list->begin() ? nullptr : *--it;
    }
    case GW_ENABLEDPOPUP:
        // Finds the uppermost visible and enabled window owned directly by hwnd; owned
        // message-only windows are not looked at.
        for (HWND h : FindLocked(Desktop())->children) {
            Window* o = FindLocked(h);
            if (o && o->owner == hwnd && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED))
                return h;
        }
        return nullptr;
    default:
        SetLastError(ERROR_INVALID_GW_COMMAND);
        return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd)
{
    return GetWindow(hwnd ? hwnd : Desktop(), GW_CHILD);
}

HWND GetDesktopWindow()
{
    EnsureInit();
    return Desktop();
}

HWND GetDlgItem(HWND dialog, int id)
{
    WindowPtr w = Find(dialog);
    if (!w)
        return nullptr;
    std::lock_guard<std::mutex> g(TableLock());
    // Direct children only, from the top of the z-order; if an id occurs twice the upper one wins.
    for (HWND h : w->children) {
        Window* c = FindLocked(h);
        if (c && static_cast<int>(c->id) == id)
            return h;
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd)
{
    WindowPtr w = Find(hwnd);
    if (!w)
        return 0;
    std::lock_guard<std::mutex> g(TableLock());
    return IsRoot(w->parent) ? 0 : static_cast<int>(w->id);
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessageA(item, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextA(item, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount)
{
    HWND item = GetDlgItem(dialog, id);
    if (!item) {
        if (text && maxCount > 0)
            text[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(item, text, maxCount));
}

// Accepts blanks, one sign, digits and blanks, and nothing else: " -12 " signed gives -12, which
// comes back as 0xFFFFFFF4, while "12a" fails. Failure answers 0, so only translated tells it from
// a real zero.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned)
{
    if (translated)
        *translated = FALSE;
    HWND item = GetDlgItem(dialog, id);
    if (!item)
        return 0;
    int length = GetWindowTextLengthA(item);
    std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    int n = GetWindowTextA(item, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(n));
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        // An unsigned read refuses a minus, but still takes a plus.
        if (negative && !isSigned)
            return 0;
        ++i;
    }
    uint64_t value = 0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    // from_chars takes neither blanks nor a plus, and no minus for an unsigned type, so "--5" and
    // "- 5" fail here; a number beyond 64 bits fails through ec.
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end == first)
        return 0;
    while (end < last && (*end == ' ' || *end == '\t'))
        ++end;
    if (end != last)
        return 0;
    if (isSigned) {
        // The negative side reaches one further: -2147483648 is accepted and 2147483648 is not.
        if (negative ? value > 2147483648ull : value > 2147483647ull)
            return 0;
    } else if (value > 0xFFFFFFFFull) {
        return 0;
    }
    if (translated)
        *translated = TRUE;
    int64_t signedValue = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return static_cast<UINT>(signedValue);
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    // The same bits print differently: 0xFFFFFFFF is "-1" signed and "4294967295" unsigned.
    std::string text = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    return SetDlgItemTextA(dialog, id, text.c_str());
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND item = GetDlgItem(dialog, id);
    if (!item)
        return FALSE;
    SendMessageA(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(SendMessageA(item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId)
{
    // Bounds may come in either order and ids without a window are skipped; a checkId outside the
    // range leaves the whole group unchecked.
    if (firstId > lastId)
        std::swap(firstId, lastId);
    for (int id = firstId; id <= lastId; ++id) {
        if (HWND item = GetDlgItem(dialog, id))
            SendMessageA(item, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

// --- Enumeration and search ---

namespace
{

// Each child is followed by its own descendants before the next sibling, so A with child A1 next
// to B gives A, A1, B.
void CollectDescendantsLocked(const Window& w, std::vector<HWND>& out)
{
    for (HWND h : w.children) {
        out.push_back(h);
        if (Window* c = FindLocked(h))
            CollectDescendantsLocked(*c, out);
    }
}

// Works on a copied list with no lock held, so the callback may create and destroy windows; those
// gone by their turn are skipped, and new ones are not visited. FALSE from the callback ends it
// and is passed on.
BOOL Enumerate(const std::vector<HWND>& list, WNDENUMPROC proc, LPARAM lParam)
{
    for (HWND h : list) {
        if (!IsWindow(h))
            continue;
        if (!proc(h, lParam))
            return FALSE;
    }
    return TRUE;
}

bool Matches(const Window& w, LPCSTR className, LPCSTR windowName)
{
    if (className) {
        if (IS_INTRESOURCE(className)) {
            if (w.cls->atom != static_cast<ATOM>(reinterpret_cast<uintptr_t>(className)))
                return false;
        } else if (!SameNoCase(w.cls->name, className)) {
            return false;
        }
    }
    // A null argument matches anything. The text is the stored one, compared with case, and no
    // WM_GETTEXT is sent, since the caller holds the lock.
    return !windowName || w.text == windowName;
}

} // namespace

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam)
{
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<HWND> list;
    {
        std::lock_guard<std::mutex> g(TableLock());
        // Message-only windows hang below the other root, so they are not listed.
        list = FindLocked(Desktop())->children;
    }
    return Enumerate(list, proc, lParam);
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam)
{
    if (!parent)
        return EnumWindows(proc, lParam);
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<HWND> list;
    {
        std::lock_guard<std::mutex> g(TableLock());
        Window* w = FindLocked(parent);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        CollectDescendantsLocked(*w, list);
    }
    return Enumerate(list, proc, lParam);
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam)
{
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<HWND> list;
    {
        std::lock_guard<std::mutex> g(TableLock());
        // Here both roots count, as windows of threads other than the GUI thread hang below the
        // message root.
        for (HWND root : {Desktop(), MessageRoot()}) {
            for (HWND h : FindLocked(root)->children) {
                Window* w = FindLocked(h);
                if (w && w->thread == threadId)
                    list.push_back(h);
            }
        }
    }
    return Enumerate(list, proc, lParam);
}

HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName)
{
    EnsureInit();
    // Only direct children of this window are searched, so a top-level message-only window is
    // found only by asking for HWND_MESSAGE.
    HWND in = !parent ? Desktop() : parent == HWND_MESSAGE ? MessageRoot() : parent;
    std::lock_guard<std::mutex> g(TableLock());
    Window* p = FindLocked(in);
    if (!p) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto it = p->children.begin();
    // The search goes on behind childAfter, so a caller can step through all matches; it must be a
    // direct child.
    if (childAfter) {
        it = std::find(p->children.begin(), p->children.end(), childAfter);
        if (it == p->children.end()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        ++it;
    }
    for (; it != p->children.end(); ++it) {
        Window* c = FindLocked(*it);
        if (c && c->state != WindowState::Dead && Matches(*c, className, windowName))
            return *it;
    }
    // A plain miss clears the last error, which tells it from a bad handle.
    SetLastError(ERROR_SUCCESS);
    return nullptr;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName)
{
    return FindWindowExA(nullptr, nullptr, className, windowName);
}
