// The window table: records, handle values, the roots, atoms and window classes.

#include "WindowTable.h"

#include "win32/thread.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

namespace lw::ui
{
namespace
{

// Handle values count up in steps of 2 and never repeat; they stay below 2^31 so that code which
// keeps a window in a 32-bit field still has it.
constexpr uintptr_t kFirstHandle = 0x10010;
constexpr uintptr_t kLastHandle = 0x7FFFFFF0;

// The one mutex guards the maps, lists and counter. The two root handles are set before T() first
// returns and don't change afterwards, so Desktop, MessageRoot and IsRoot read them without
// locking.
struct Table {
    std::mutex lock;
    std::unordered_map<uintptr_t, WindowPtr> windows;
    uintptr_t next = kFirstHandle;
    HWND desktop = nullptr;
    HWND messageRoot = nullptr;
    std::vector<std::shared_ptr<WindowClass>> classes;
    // Names are stored in lower case and entries are not removed, even when a class goes, because
    // removal would shift the index and so the value of each later atom.
    std::vector<std::string> atoms; // index + 0xC000
};

// Never destroyed: windows of other threads may outlive the statics at exit.
Table& T()
{
    static Table* table = [] {
        auto* t = new Table;
        // The order matters: the first pass finds desktop still null and fills it with 0x10010,
        // the second fills messageRoot with 0x10012. The first ordinary window then gets 0x10014.
        for (const char* cls : {"#32769", "Message"}) {
            auto w = std::make_shared<Window>();
            w->hwnd = reinterpret_cast<HWND>(t->next);
            t->next += 2;
            w->state = WindowState::Alive;
            w->style = WS_VISIBLE | WS_CLIPCHILDREN;
            w->messageOnly = true;
            w->cls = std::make_shared<WindowClass>();
            w->cls->name = cls;
            t->windows.emplace(reinterpret_cast<uintptr_t>(w->hwnd), w);
            (t->desktop ? t->messageRoot : t->desktop) = w->hwnd;
        }
        return t;
    }();
    return *table;
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 0x7F can give.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

std::mutex& TableLock()
{
    return T().lock;
}

// The caller holds TableLock. The raw pointer does not keep the record alive, so it must not be
// used after unlocking unless a WindowPtr is held as well.
Window* FindLocked(HWND hwnd)
{
    auto it = T().windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == T().windows.end() ? nullptr : it->second.get();
}

WindowPtr FindPtrLocked(HWND hwnd)
{
    auto it = T().windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == T().windows.end() ? nullptr : it->second;
}

// Takes the lock itself, and the mutex is not recursive, so calling this with TableLock held would
// deadlock; use FindPtrLocked there. The result keeps the record alive after its removal, so a
// holder may find its state Dead.
WindowPtr FindQuiet(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    std::lock_guard<std::mutex> g(T().lock);
    auto it = T().windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == T().windows.end() ? nullptr : it->second;
}

WindowPtr Find(HWND hwnd)
{
    WindowPtr w = FindQuiet(hwnd);
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

void* WindowObject(HWND hwnd)
{
    std::lock_guard<std::mutex> g(T().lock);
    Window* w = FindLocked(hwnd);
    return w ? w->object : nullptr;
}

bool SetWindowObject(HWND hwnd, void* object)
{
    std::lock_guard<std::mutex> g(T().lock);
    Window* w = FindLocked(hwnd);
    if (!w || IsRoot(hwnd))
        return false;
    w->object = object;
    return true;
}

HWND Desktop()
{
    return T().desktop;
}

HWND MessageRoot()
{
    return T().messageRoot;
}

// Null is rejected first, so a window without a parent is not taken for a child of a root. Works
// with or without the table lock.
bool IsRoot(HWND hwnd)
{
    return hwnd && (hwnd == T().desktop || hwnd == T().messageRoot);
}

// Creates a record (state Creating) under a new handle.
WindowPtr NewWindowRecord()
{
    auto w = std::make_shared<Window>();
    std::lock_guard<std::mutex> g(T().lock);
    // kLastHandle itself is still given out; after that creation fails with null instead of
    // reusing a value, so a stale handle can't reach a newer window.
    if (T().next > kLastHandle)
        return nullptr;
    w->hwnd = reinterpret_cast<HWND>(T().next);
    T().next += 2;
    T().windows.emplace(reinterpret_cast<uintptr_t>(w->hwnd), w);
    return w;
}

// Under the table lock: takes the record out of the table and its parent's list.
void RemoveWindowRecordLocked(Window& w)
{
    if (Window* p = FindLocked(w.parent))
        std::erase(p->children, w.hwnd);
    w.state = WindowState::Dead;
    if (w.cls)
        --w.cls->windows;
    // This comes last because the table may own the last reference, and then w is destroyed here.
    // A caller that needs the record afterwards must hold its own WindowPtr.
    T().windows.erase(reinterpret_cast<uintptr_t>(w.hwnd));
}

// --- Atoms, shared by window messages and class names as on Windows ---

ATOM AddAtomLocked(std::string_view name)
{
    std::string key = Lower(name);
    auto& atoms = T().atoms;
    for (size_t i = 0; i < atoms.size(); ++i) {
        if (atoms[i] == key)
            return static_cast<ATOM>(0xC000 + i);
    }
    // Indexes 0 to 0x3FFF fill the range 0xC000 to 0xFFFF; one more would overflow the 16-bit
    // ATOM, so 0 reports failure.
    if (atoms.size() >= 0x4000)
        return 0;
    atoms.push_back(key);
    return static_cast<ATOM>(0xC000 + atoms.size() - 1);
}

// The name of an atom given as MAKEINTATOM; empty when unknown.
std::string AtomNameLocked(ATOM atom)
{
    // For an atom below 0xC000 the subtraction wraps to a huge index, which the range test on the
    // next line rejects.
    size_t i = atom - 0xC000u;
    return atom >= 0xC000 && i < T().atoms.size() ? T().atoms[i] : std::string();
}

// --- Window classes ---

std::shared_ptr<WindowClass> FindClassLocked(LPCSTR name, HINSTANCE instance)
{
    if (!name)
        return nullptr;
    std::string key;
    if (IS_INTRESOURCE(name))
        key = AtomNameLocked(static_cast<ATOM>(reinterpret_cast<uintptr_t>(name)));
    else
        key = Lower(name);
    if (key.empty())
        return nullptr;
    // A class of the same instance wins at once. Otherwise the whole list is searched, and the
    // first CS_GLOBALCLASS match is preferred to the first match of any other instance.
    std::shared_ptr<WindowClass> global, any;
    for (auto& c : T().classes) {
        if (Lower(c->name) != key)
            continue;
        if (c->instance == instance)
            return c;
        if ((c->style & CS_GLOBALCLASS) && !global)
            global = c;
        if (!any)
            any = c;
    }
    return global ? global : any;
}

bool AddClassLocked(const std::shared_ptr<WindowClass>& cls)
{
    std::string key = Lower(cls->name);
    // The same name may be registered twice for different instances, unless both classes are
    // global.
    for (auto& c : T().classes) {
        if (Lower(c->name) == key &&
            (c->instance == cls->instance || ((c->style & CS_GLOBALCLASS) && (cls->style & CS_GLOBALCLASS))))
            return false;
    }
    cls->atom = AddAtomLocked(cls->name);
    T().classes.push_back(cls);
    return true;
}

bool RemoveClassLocked(const std::shared_ptr<WindowClass>& cls)
{
    auto& classes = T().classes;
    // Matches the object, not the name. Windows that hold the class in their cls keep it alive
    // after this.
    auto it = std::find(classes.begin(), classes.end(), cls);
    if (it == classes.end())
        return false;
    classes.erase(it);
    return true;
}

// --- Geometry helpers ---

POINT WindowOriginLocked(const Window& w)
{
    // Recurses with ClientOriginLocked up the parents, as a child's rectangle is relative to its
    // parent's client area. A child at (10,20) in a top-level window at (100,50) whose client
    // starts at (4,23) gives (114,93).
    POINT pt{w.window.left, w.window.top};
    const Window* p = FindLocked(w.parent);
    if (p && !IsRoot(p->hwnd)) {
        POINT o = ClientOriginLocked(*p);
        pt.x += o.x;
        pt.y += o.y;
    }
    return pt;
}

POINT ClientOriginLocked(const Window& w)
{
    POINT pt = WindowOriginLocked(w);
    pt.x += w.client.left;
    pt.y += w.client.top;
    return pt;
}

// Each window up to a root must have WS_VISIBLE. A chain that breaks before a root counts as
// hidden, whereas EnabledChainLocked treats it as enabled.
bool VisibleLocked(const Window& w)
{
    const Window* cur = &w;
    while (cur) {
        if (!(cur->style & WS_VISIBLE))
            return false;
        if (IsRoot(cur->parent))
            return true;
        cur = FindLocked(cur->parent);
    }
    return false;
}

bool EnabledChainLocked(const Window& w)
{
    const Window* cur = &w;
    while (cur) {
        if (cur->style & WS_DISABLED)
            return false;
        if (IsRoot(cur->parent))
            return true;
        cur = FindLocked(cur->parent);
    }
    return true;
}

HWND RootLocked(const Window& w)
{
    const Window* cur = &w;
    while (!IsRoot(cur->parent)) {
        const Window* p = FindLocked(cur->parent);
        // With a missing parent, the last window reached stands as the top.
        if (!p)
            break;
        cur = p;
    }
    return cur->hwnd;
}

RECT InsideFrame(const RECT& window, const RECT& frame)
{
    RECT r{window.left + frame.left, window.top + frame.top, window.right - frame.right,
           window.bottom - frame.bottom};
    // A frame larger than the window gives an empty rectangle, not an inverted one: width 10 with
    // insets of 6 on both sides gives left 6 and right 4, raised to 6.
    r.right = std::max(r.left, r.right);
    r.bottom = std::max(r.top, r.bottom);
    return r;
}

namespace
{

// The kinds of frames a manager draws: none (no caption), a caption, a tool window's caption.
int FrameKind(DWORD style, DWORD exStyle)
{
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be set; a plain
    // border is no caption.
    if ((style & WS_CAPTION) != WS_CAPTION || ((exStyle & WS_EX_LAYERED) && (exStyle & WS_EX_TRANSPARENT)))
        return -1;
    return (exStyle & WS_EX_TOOLWINDOW) ? 1 : 0;
}

std::mutex g_framesLock;
// Indexed by FrameKind. Each entry stays zero until NoteFrame stores a measured frame, and the
// latest one replaces the earlier. It has its own lock, so TableLock isn't needed.
RECT g_frames[2]{};

} // namespace

RECT ExpectedFrame(DWORD style, DWORD exStyle)
{
    const int kind = FrameKind(style, exStyle);
    if (kind < 0)
        return RECT{};
    std::lock_guard<std::mutex> g(g_framesLock);
    return g_frames[kind];
}

void NoteFrame(DWORD style, DWORD exStyle, const RECT& frame)
{
    const int kind = FrameKind(style, exStyle);
    if (kind < 0)
        return;
    std::lock_guard<std::mutex> g(g_framesLock);
    g_frames[kind] = frame;
}

RECT FrameInsets(DWORD style, DWORD exStyle, bool child)
{
    RECT r{};
    if (!child)
        return r; // the frame of a top-level window is Qt's
    // Only the first matching border style counts, but the extended edges add to it: with
    // SM_CXBORDER 1 and SM_CXEDGE 2, WS_BORDER plus WS_EX_CLIENTEDGE gives 3 on each side.
    int edge = 0;
    if (style & WS_THICKFRAME)
        edge += GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        edge += GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        edge += GetSystemMetrics(SM_CXBORDER);
    if (exStyle & WS_EX_CLIENTEDGE)
        edge += GetSystemMetrics(SM_CXEDGE);
    if (exStyle & WS_EX_STATICEDGE)
        edge += GetSystemMetrics(SM_CXBORDER);
    r.left = r.top = r.right = r.bottom = edge;
    if ((style & WS_CAPTION) == WS_CAPTION)
        r.top +=
            (exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
    if (style & WS_VSCROLL)
        r.right += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL)
        r.bottom += GetSystemMetrics(SM_CYHSCROLL);
    return r;
}

} // namespace lw::ui
