// Focus, activation and capture; keyboard and mouse state; cursors; system metrics.

#include "CursorInternal.h"
#include "WindowTable.h"

#include "win32/thread.h"

#include <array>
#include <atomic>

using namespace lw::ui;

namespace
{

// Keeps focus, activation, capture and the cursor per thread, as Win32 does, while key states, the
// tracked pointer position and the foreground window are process-wide atomics. SetFocus and
// SetActiveWindow check the window, then go through ChangeFocus and Activate, which store the new
// handle and send the messages to the losing and the gaining window; each of the two may call the
// other. Window procedures run inside these calls and can change the same state, so ChangeFocus
// and SetCapture look at it again after sending. Key, scan code and character queries work from
// the tables below.
thread_local HWND t_focus = nullptr;
thread_local HWND t_active = nullptr;
thread_local HWND t_capture = nullptr;
thread_local HCURSOR t_cursor = nullptr;
// The cursor shows while this is zero or more. One ShowCursor(FALSE) takes it to -1 and hides the
// cursor; the matching ShowCursor(TRUE) brings it back to 0.
thread_local int t_cursorCount = 0;
// Written only on the GUI thread, so it follows that thread's active window; the t_active of
// another thread does not show here. It is atomic because GetForegroundWindow may read it from any
// thread.
std::atomic<HWND> g_foreground{nullptr};

// Focus, capture and activation live in thread-local variables, so only a window of the calling
// thread can be given them; a foreign window or the root fails with ERROR_ACCESS_DENIED. For a
// handle that Find does not know, the result is null and no error is set here.
WindowPtr OwnWindow(HWND hwnd)
{
    WindowPtr w = Find(hwnd);
    if (w && (w->thread != GetCurrentThreadId() || IsRoot(hwnd))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return w;
}

// Key states: bit 7 down, bit 0 toggled.
std::array<std::atomic<uint8_t>, 256> g_keys{};

// Last pointer position passed to SetCursorPosTracked. GetCursorPos answers from it on threads
// other than the GUI thread.
std::atomic<int> g_cursorX{0}, g_cursorY{0};

// The address of a table entry serves as the HCURSOR: LoadCursorA hands it out and CursorShapeOf
// recognises it by comparing addresses. Entries must therefore stay where they are for the life of
// the process.
struct StandardCursor {
    WORD id;
    int shape; // Qt::CursorShape
};

// Qt::CursorShape numbers: Arrow 0, UpArrow 1, Cross 2, Wait 3, IBeam 4, SizeVer 5, SizeHor 6,
// SizeBDiag 7, SizeFDiag 8, SizeAll 9, PointingHand 13, Forbidden 14, WhatsThis 15, Busy 16.
const StandardCursor g_cursors[] = {
    {32512, 0}, {32513, 4}, {32514, 3}, {32515, 2}, {32516, 1},  {32640, 9},  {32641, 0},  {32642, 8},
    {32643, 7}, {32644, 6}, {32645, 5}, {32646, 9}, {32648, 14}, {32649, 13}, {32650, 16}, {32651, 15},
};

// Two keys can share a scan code and differ only in the extended flag: VK_NUMPAD7 and VK_HOME both
// have 0x47, and only VK_HOME is extended.
struct KeyScan {
    UINT vk;
    UINT scan;
    bool extended;
};

// Searches take the first match, so order matters where scan code and flag are both equal.
// VK_NUMLOCK and VK_PAUSE are both 0x45 and not extended; as VK_NUMLOCK comes first,
// MapVirtualKeyA turns 0x45 into VK_NUMLOCK.
const KeyScan g_scans[] = {
    {VK_ESCAPE, 0x01, false},     {'1', 0x02, false},        {'2', 0x03, false},
    {'3', 0x04, false},           {'4', 0x05, false},        {'5', 0x06, false},
    {'6', 0x07, false},           {'7', 0x08, false},        {'8', 0x09, false},
    {'9', 0x0A, false},           {'0', 0x0B, false},        {VK_OEM_MINUS, 0x0C, false},
    {VK_OEM_PLUS, 0x0D, false},   {VK_BACK, 0x0E, false},    {VK_TAB, 0x0F, false},
    {'Q', 0x10, false},           {'W', 0x11, false},        {'E', 0x12, false},
    {'R', 0x13, false},           {'T', 0x14, false},        {'Y', 0x15, false},
    {'U', 0x16, false},           {'I', 0x17, false},        {'O', 0x18, false},
    {'P', 0x19, false},           {VK_OEM_4, 0x1A, false},   {VK_OEM_6, 0x1B, false},
    {VK_RETURN, 0x1C, false},     {VK_CONTROL, 0x1D, false}, {'A', 0x1E, false},
    {'S', 0x1F, false},           {'D', 0x20, false},        {'F', 0x21, false},
    {'G', 0x22, false},           {'H', 0x23, false},        {'J', 0x24, false},
    {'K', 0x25, false},           {'L', 0x26, false},        {VK_OEM_1, 0x27, false},
    {VK_OEM_7, 0x28, false},      {VK_OEM_3, 0x29, false},   {VK_SHIFT, 0x2A, false},
    {VK_OEM_5, 0x2B, false},      {'Z', 0x2C, false},        {'X', 0x2D, false},
    {'C', 0x2E, false},           {'V', 0x2F, false},        {'B', 0x30, false},
    {'N', 0x31, false},           {'M', 0x32, false},        {VK_OEM_COMMA, 0x33, false},
    {VK_OEM_PERIOD, 0x34, false}, {VK_OEM_2, 0x35, false},   {VK_MULTIPLY, 0x37, false},
    {VK_MENU, 0x38, false},       {VK_SPACE, 0x39, false},   {VK_CAPITAL, 0x3A, false},
    {VK_F1, 0x3B, false},         {VK_F2, 0x3C, false},      {VK_F3, 0x3D, false},
    {VK_F4, 0x3E, false},         {VK_F5, 0x3F, false},      {VK_F6, 0x40, false},
    {VK_F7, 0x41, false},         {VK_F8, 0x42, false},      {VK_F9, 0x43, false},
    {VK_F10, 0x44, false},        {VK_NUMLOCK, 0x45, false}, {VK_SCROLL, 0x46, false},
    {VK_NUMPAD7, 0x47, false},    {VK_NUMPAD8, 0x48, false}, {VK_NUMPAD9, 0x49, false},
    {VK_SUBTRACT, 0x4A, false},   {VK_NUMPAD4, 0x4B, false}, {VK_NUMPAD5, 0x4C, false},
    {VK_NUMPAD6, 0x4D, false},    {VK_ADD, 0x4E, false},     {VK_NUMPAD1, 0x4F, false},
    {VK_NUMPAD2, 0x50, false},    {VK_NUMPAD3, 0x51, false}, {VK_NUMPAD0, 0x52, false},
    {VK_DECIMAL, 0x53, false},    {VK_F11, 0x57, false},     {VK_F12, 0x58, false},
    {VK_DIVIDE, 0x35, true},      {VK_HOME, 0x47, true},     {VK_UP, 0x48, true},
    {VK_PRIOR, 0x49, true},       {VK_LEFT, 0x4B, true},     {VK_RIGHT, 0x4D, true},
    {VK_END, 0x4F, true},         {VK_DOWN, 0x50, true},     {VK_NEXT, 0x51, true},
    {VK_INSERT, 0x52, true},      {VK_DELETE, 0x53, true},   {VK_LWIN, 0x5B, true},
    {VK_RWIN, 0x5C, true},        {VK_APPS, 0x5D, true},     {VK_SNAPSHOT, 0x37, true},
    {VK_PAUSE, 0x45, false},
};

// Unshifted and shifted characters of the punctuation keys on the US layout.
struct OemChars {
    UINT vk;
    char plain;
    char shifted;
};
const OemChars g_oem[] = {
    {VK_OEM_1, ';', ':'},      {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'},
    {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},    {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},
    {VK_OEM_5, '\\', '|'},     {VK_OEM_6, ']', '}'},    {VK_OEM_7, '\'', '"'},
};

} // namespace

namespace lw::ui
{

// Returns the window that was active before, or null if hwnd is unknown or belongs to another
// thread. A null hwnd leaves the thread with no active window and drops its focus too. With fromQt
// set, the widget is not activated again from here.
HWND Activate(HWND hwnd, bool fromQt, bool clicked)
{
    HWND old = t_active;
    if (hwnd == old)
        return old;
    WindowPtr nw = hwnd ? FindQuiet(hwnd) : nullptr;
    if (hwnd && (!nw || nw->thread != GetCurrentThreadId()))
        return nullptr;
    // Stored before any message goes out, so a handler that asks GetActiveWindow already sees the
    // new window, and a nested Activate for the same window returns at once.
    t_active = hwnd;
    if (OnGuiThread())
        g_foreground.store(hwnd);
    // The loser hears of the change before the winner, and WM_ACTIVATE names the other window in
    // lParam on both sides. A minimised window is marked by 1 in the high word of wParam.
    if (WindowPtr ow = FindQuiet(old)) {
        CallProc(ow, WM_NCACTIVATE, FALSE, 0);
        CallProc(ow, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0),
                 reinterpret_cast<LPARAM>(hwnd));
    }
    if (!nw) {
        // This cannot loop back here: ChangeFocus calls Activate only when it is given a window,
        // not for null.
        if (t_focus)
            ChangeFocus(nullptr, fromQt);
        return old;
    }
    {
        // The window and every owner above it: an owner activated itself is its own last active
        // popup again, so a modal run started from it is owned by it, not by a tool used before.
        std::lock_guard<std::mutex> g(TableLock());
        for (Window* o = nw.get(); o; o = IsRoot(o->parent) ? FindLocked(o->owner) : nullptr)
            o->lastActivePopup = hwnd;
    }
    if (!fromQt && nw->widget)
        WidgetActivate(nw);
    CallProc(nw, WM_NCACTIVATE, TRUE, 0);
    CallProc(nw, WM_ACTIVATE, MAKEWPARAM(clicked ? WA_CLICKACTIVE : WA_ACTIVE, IsIconic(hwnd) ? 1 : 0),
             reinterpret_cast<LPARAM>(old));
    return old;
}

// Returns the window that had the focus before, or null with an error set if hwnd is unknown or of
// another thread. A null hwnd just takes the focus away. With fromQt set, the widget calls are
// skipped and only the messages are sent.
HWND ChangeFocus(HWND hwnd, bool fromQt)
{
    HWND old = t_focus;
    if (hwnd == old)
        return old;
    WindowPtr nw = hwnd ? FindQuiet(hwnd) : nullptr;
    if (hwnd && (!nw || nw->thread != GetCurrentThreadId())) {
        SetLastError(hwnd && !nw ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (nw) {
        // A window gets the focus only after its top-level window has been made active. A root
        // whose parent is not the desktop is left alone.
        HWND root = GetAncestor(hwnd, GA_ROOT);
        if (root != t_active && GetAncestor(root, GA_PARENT) == Desktop())
            Activate(root, fromQt, false);
        // Handlers run by Activate may have destroyed the window or already given it the focus. In
        // both cases nothing is left to do, and a second WM_SETFOCUS would be wrong.
        if (!IsWindow(hwnd) || t_focus == hwnd)
            return old;
        // Activation may have moved the focus elsewhere, so the window that gets WM_KILLFOCUS is
        // the one holding it now, not the one read at the start.
        old = t_focus;
    }
    if (WindowPtr ow = FindQuiet(old)) {
        // The widget is cleared only when nobody takes over the focus; otherwise WidgetSetFocus on
        // the new window follows below.
        if (!fromQt && !nw && ow->widget)
            WidgetClearFocus(ow);
        CallProc(ow, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    }
    // The WM_KILLFOCUS handler may have destroyed the window that was to gain the focus. A dead
    // handle must not be stored.
    if (hwnd && !IsWindow(hwnd))
        return old;
    t_focus = hwnd;
    if (nw) {
        if (!fromQt && nw->widget)
            WidgetSetFocus(nw);
        CallProc(nw, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

// Drops a window from this thread's state without sending messages. As the variables are
// thread-local, it has an effect only on the thread that holds the window as focus, capture or
// active window.
void ForgetInputState(HWND hwnd)
{
    if (t_focus == hwnd)
        t_focus = nullptr;
    if (t_capture == hwnd)
        t_capture = nullptr;
    if (t_active == hwnd) {
        t_active = nullptr;
        if (OnGuiThread())
            g_foreground.store(nullptr);
    }
}

void SetKeyDown(UINT vk, bool down)
{
    if (vk >= 256)
        return;
    uint8_t s = g_keys[vk].load();
    // The toggle bit flips only on the change from up to down, so auto-repeat does not disturb it.
    // From 0x00 a press gives 0x81, a repeat keeps 0x81, the release leaves 0x01, and the next
    // press and release give 0x80 and 0x00.
    if (down && !(s & 0x80))
        s ^= 1;
    s = down ? (s | 0x80) : (s & ~0x80);
    g_keys[vk].store(s);
}

// Takes the full state of the buttons, not a change: a button passed as false is marked up.
// Repeating the same state leaves the toggle bits alone.
void SetMouseButtons(bool left, bool right, bool middle, bool x1, bool x2)
{
    SetKeyDown(VK_LBUTTON, left);
    SetKeyDown(VK_RBUTTON, right);
    SetKeyDown(VK_MBUTTON, middle);
    SetKeyDown(VK_XBUTTON1, x1);
    SetKeyDown(VK_XBUTTON2, x2);
}

// Builds the MK_* word of the mouse messages from the same key table that SetKeyDown fills, so it
// is only as fresh as the last SetKeyDown or SetMouseButtons call.
UINT MouseKeyFlags()
{
    UINT f = 0;
    auto down = [](UINT vk) { return (g_keys[vk].load() & 0x80) != 0; };
    if (down(VK_LBUTTON))
        f |= MK_LBUTTON;
    if (down(VK_RBUTTON))
        f |= MK_RBUTTON;
    if (down(VK_MBUTTON))
        f |= MK_MBUTTON;
    if (down(VK_XBUTTON1))
        f |= MK_XBUTTON1;
    if (down(VK_XBUTTON2))
        f |= MK_XBUTTON2;
    if (down(VK_SHIFT))
        f |= MK_SHIFT;
    if (down(VK_CONTROL))
        f |= MK_CONTROL;
    return f;
}

void SetCursorPosTracked(int x, int y)
{
    g_cursorX.store(x);
    g_cursorY.store(y);
}

POINT TrackedCursorPos()
{
    return POINT{g_cursorX.load(), g_cursorY.load()};
}

UINT ScanCodeOf(UINT vk, bool keypad, bool* extended)
{
    if (extended)
        *extended = false;
    // Both Enter keys have the same virtual key and scan code, and the table holds only the main
    // one. The keypad key is told apart by the extended flag alone.
    if (keypad && vk == VK_RETURN) {
        if (extended)
            *extended = true;
        return 0x1C;
    }
    for (const KeyScan& k : g_scans) {
        if (k.vk == vk) {
            if (extended)
                *extended = k.extended;
            return k.scan;
        }
    }
    // No key has scan code 0 in the table, so 0 means that the virtual key is not known.
    return 0;
}

// Characters a key press yields on the US layout, or an empty string if it yields none. The
// numeric keypad digits and operators ignore all modifiers.
std::string CharsOfKey(UINT vk, bool shift, bool control, bool capsLock)
{
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl with a letter gives the control characters 1 to 26: Ctrl+C is 0x43 - 0x41 + 1 = 3.
        // Shift and Caps Lock play no part.
        if (control)
            return std::string(1, static_cast<char>(vk - 'A' + 1));
        // Shift and Caps Lock cancel each other out: with both on, the letter is lower case.
        bool upper = shift != capsLock;
        return std::string(1, static_cast<char>(upper ? vk : vk - 'A' + 'a'));
    }
    if (vk >= '0' && vk <= '9') {
        if (control)
            return {};
        // Indexed by the digit itself, hence the string starts with the shifted 0: Shift+2 takes
        // element 2, which is '@'.
        static const char shifted[] = ")!@#$%^&*(";
        return std::string(1, shift ? shifted[vk - '0'] : static_cast<char>(vk));
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return std::string(1, static_cast<char>('0' + (vk - VK_NUMPAD0)));
    switch (vk) {
    case VK_SPACE:
        return " ";
    case VK_RETURN:
        return control ? "\n" : "\r";
    case VK_BACK:
        return control ? "\x7f" : "\b";
    case VK_TAB:
        return control ? std::string() : "\t";
    case VK_ESCAPE:
        return "\x1b";
    case VK_MULTIPLY:
        return "*";
    case VK_ADD:
        return "+";
    case VK_SUBTRACT:
        return "-";
    case VK_DECIMAL:
        return ".";
    case VK_DIVIDE:
        return "/";
    default:
        break;
    }
    if (!control) {
        for (const OemChars& o : g_oem) {
            if (o.vk == vk)
                return std::string(1, shift ? o.shifted : o.plain);
        }
    }
    return {};
}

// Gives -1 for a handle that is not a standard cursor, null included, so the caller can tell it
// from shape 0, the arrow.
int CursorShapeOf(HCURSOR cursor)
{
    for (const StandardCursor& c : g_cursors) {
        if (reinterpret_cast<HCURSOR>(const_cast<StandardCursor*>(&c)) == cursor)
            return c.shape;
    }
    return -1;
}

} // namespace lw::ui

// --- Focus, capture, activation ---

HWND SetFocus(HWND hwnd)
{
    EnsureInit();
    if (hwnd && !OwnWindow(hwnd))
        return nullptr;
    return ChangeFocus(hwnd, false);
}

// A stored handle can outlive its window; it is cleared on the first query after that, so callers
// do not get a dead one.
HWND GetFocus()
{
    if (t_focus && !IsWindow(t_focus))
        t_focus = nullptr;
    return t_focus;
}

HWND SetCapture(HWND hwnd)
{
    WindowPtr w = OwnWindow(hwnd);
    if (!w)
        return nullptr;
    HWND old = t_capture;
    if (old == hwnd)
        return old;
    // Stored before the old owner is told, so GetCapture inside its WM_CAPTURECHANGED handler
    // gives the new owner. The old widget lets go of the mouse before the new one grabs it.
    t_capture = hwnd;
    if (WindowPtr ow = FindQuiet(old)) {
        if (ow->widget)
            WidgetGrabMouse(ow, false);
        CallProc(ow, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    }
    // The handler may have released the capture or passed it on. Grabbing then would leave the
    // widget holding a mouse that t_capture gives to someone else.
    if (w->widget && t_capture == hwnd)
        WidgetGrabMouse(w, true);
    return old;
}

BOOL ReleaseCapture()
{
    HWND old = t_capture;
    if (!old)
        return TRUE;
    // Cleared before the message, so a handler that calls ReleaseCapture again finds nothing to
    // release and returns.
    t_capture = nullptr;
    if (WindowPtr ow = FindQuiet(old)) {
        if (ow->widget)
            WidgetGrabMouse(ow, false);
        CallProc(ow, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND GetCapture()
{
    if (t_capture && !IsWindow(t_capture))
        t_capture = nullptr;
    return t_capture;
}

HWND SetActiveWindow(HWND hwnd)
{
    EnsureInit();
    if (!hwnd)
        return Activate(nullptr, false, false);
    if (!OwnWindow(hwnd))
        return nullptr;
    // Only top-level windows become active: for a child, its root is activated. The result is the
    // window active before the call.
    HWND root = GetAncestor(hwnd, GA_ROOT);
    HWND old = t_active;
    Activate(root, false, false);
    return old;
}

HWND GetActiveWindow()
{
    if (t_active && !IsWindow(t_active))
        t_active = nullptr;
    return t_active;
}

BOOL SetForegroundWindow(HWND hwnd)
{
    WindowPtr w = Find(hwnd);
    if (!w)
        return FALSE;
    HWND root = GetAncestor(hwnd, GA_ROOT);
    if (w->thread == GetCurrentThreadId()) {
        Activate(root, false, false);
        return TRUE;
    }
    // Activate writes the thread-local state of the thread it runs on, so for a window of another
    // thread it has to run over there.
    return lw::CallOnWindowThread(hwnd, [&] { Activate(root, false, false); });
}

HWND GetForegroundWindow()
{
    HWND h = g_foreground.load();
    return IsWindow(h) ? h : nullptr;
}

HWND GetLastActivePopup(HWND hwnd)
{
    WindowPtr w = Find(hwnd);
    if (!w)
        return nullptr;
    std::lock_guard<std::mutex> g(TableLock());
    Window* p = FindLocked(w->lastActivePopup);
    // A popup that is gone, hidden or disabled cannot take input, so the window itself is the
    // answer then.
    if (p && (p->style & WS_VISIBLE) && !(p->style & WS_DISABLED))
        return p->hwnd;
    return hwnd;
}

BOOL FlashWindow(HWND hwnd, BOOL invert)
{
    WindowPtr w = Find(hwnd);
    if (!w)
        return FALSE;
    if (invert && w->widget && w->thread == GetCurrentThreadId())
        WidgetAlert(w);
    return GetActiveWindow() == hwnd;
}

// --- Keyboard and mouse state ---

SHORT GetKeyState(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    uint8_t s = g_keys[static_cast<size_t>(virtualKey)].load();
    // Down is the sign bit and the toggle is bit 0, so callers can test for a negative value: a
    // held key with its toggle on gives 0x8001.
    return static_cast<SHORT>(((s & 0x80) ? 0x8000 : 0) | (s & 1));
}

SHORT GetAsyncKeyState(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    return static_cast<SHORT>((g_keys[static_cast<size_t>(virtualKey)].load() & 0x80) ? 0x8000 : 0);
}

BOOL GetCursorPos(LPPOINT point)
{
    if (!point) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (OnGuiThread()) {
        *point = GuiCursorPos();
        return TRUE;
    }
    *point = POINT{g_cursorX.load(), g_cursorY.load()};
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    // The tracked position changes at once on any thread, so a GetCursorPos from a worker thread
    // agrees. The warp is noted before the real pointer moves.
    SetCursorPosTracked(x, y);
    if (OnGuiThread()) {
        NoteCursorWarp(x, y);
        GuiSetCursorPos(x, y);
    }
    return TRUE;
}

UINT GetDoubleClickTime()
{
    return 500;
}

UINT MapVirtualKeyA(UINT code, UINT mapType)
{
    switch (mapType) {
    case MAPVK_VK_TO_VSC:
        return ScanCodeOf(code, false, nullptr);
    case MAPVK_VSC_TO_VK:
        for (const KeyScan& k : g_scans) {
            // Extended keys are passed over, so a code shared by two keys gives the plain one:
            // 0x47 is VK_NUMPAD7, not VK_HOME.
            if (k.scan == code && !k.extended)
                return k.vk;
        }
        return 0;
    case MAPVK_VK_TO_CHAR: {
        std::string s = CharsOfKey(code, false, false, false);
        if (s.empty())
            return 0;
        unsigned char c = static_cast<unsigned char>(s[0]);
        // Letters are reported in upper case although CharsOfKey is asked without Shift: 'a'
        // becomes 'A'. Other characters pass unchanged.
        return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
    }
    default:
        return 0;
    }
}

// --- Cursors ---

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    // A null instance with an integer name means a standard cursor. An id that is not in the table
    // fails here and is not looked for in a module.
    if (!instance && IS_INTRESOURCE(name)) {
        WORD id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
        for (const StandardCursor& c : g_cursors) {
            if (c.id == id)
                return reinterpret_cast<HCURSOR>(const_cast<StandardCursor*>(&c));
        }
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return LoadModuleCursor(instance, name);
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old = t_cursor;
    t_cursor = cursor;
    // While the display count is negative the cursor is only remembered; the ShowCursor call that
    // brings the count back to zero applies it.
    if (OnGuiThread() && t_cursorCount >= 0)
        WidgetSetCursor(nullptr, cursor);
    return old;
}

HCURSOR GetCursor()
{
    return t_cursor;
}

int ShowCursor(BOOL show)
{
    t_cursorCount += show ? 1 : -1;
    if (OnGuiThread())
        WidgetSetCursor(nullptr, t_cursorCount >= 0 ? t_cursor : nullptr);
    return t_cursorCount;
}

// --- System metrics ---

int GetSystemMetrics(int index)
{
    SIZE screen = ScreenSize();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXMAXIMIZED:
    case SM_CXFULLSCREEN:
        return screen.cx;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
    case SM_CYMAXIMIZED:
        return screen.cy;
    case SM_CYFULLSCREEN:
        // Screen height less the 23 pixels returned for SM_CYCAPTION: 1080 gives 1057. The two
        // values must change together.
        return screen.cy - 23;
    case SM_CXMAXTRACK:
        return screen.cx + 12;
    case SM_CYMAXTRACK:
        return screen.cy + 12;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
        return 0;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        return 17;
    case SM_CYCAPTION:
        return 23;
    case SM_CYSMCAPTION:
        return 17;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING:
        return 75;
    case SM_CYMENU:
    case SM_CYMENUSIZE:
    case SM_CXMENUSIZE:
        return 20;
    case SM_CXSIZE:
    case SM_CYSIZE:
        return 23;
    case SM_CXSMSIZE:
    case SM_CYSMSIZE:
        return 17;
    case SM_CXMIN:
        return 136;
    case SM_CYMIN:
        return 39;
    case SM_CXMINTRACK:
        return 136;
    case SM_CYMINTRACK:
        return 39;
    case SM_CXMINIMIZED:
        return 160;
    case SM_CYMINIMIZED:
        return 31; // the caption and the sizing frame of a minimised child
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
        return 4;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
        return 13;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_CMONITORS:
        return 1;
    case SM_CMOUSEBUTTONS:
        return 3;
    case SM_MENUDROPALIGNMENT:
    case SM_SWAPBUTTON:
    case SM_DEBUG:
    case SM_REMOTESESSION:
        return 0;
    default:
        return 0;
    }
}

BOOL MessageBeep(UINT type)
{
    GuiBeep();
    return TRUE;
}
