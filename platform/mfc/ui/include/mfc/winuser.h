#pragma once
// Windows and messages: window classes, the window table, message sending and dispatch, geometry,
// z-order, focus, capture, activation, timers, keyboard state, cursors and system metrics.
//
// A window is an entry of the process's window table; an HWND stands for the entry while the window
// lives and is refused afterwards (ERROR_INVALID_WINDOW_HANDLE), never followed. Handle values
// never repeat. A window created on the GUI thread (the thread of the Qt application object) is shown
// by a Qt widget of the layer; a window created with the parent HWND_MESSAGE, on any other thread,
// or while no application object exists, is a message-only window: a target for messages bound to
// its thread's queue, with attributes and geometry but nothing on screen.
//
// Threads: a window's procedure runs only on the thread that created the window. SendMessageA from
// another thread waits while that thread handles the message (in its message loop); PostMessageA
// goes through that thread's queue. Functions that change how a window looks (ShowWindow,
// SetWindowPos, MoveWindow, EnableWindow, SetParent, SetWindowTextA ...) called from another thread
// are carried out on the owner thread by a sent message; InvalidateRect and ValidateRect from another
// thread are posted. Reading attributes and geometry works from any thread.
//
// Coordinates: a child window's rectangle is kept relative to its parent's client area; a top-level
// window's in screen coordinates. For top-level windows the frame is Qt's: the client area is the
// widget, the window rectangle its frame geometry. A child window's non-client area (borders, edges,
// scroll-bar room) comes from WM_NCCALCSIZE.

#include "mfc/ui_export.h"
#include "mfc/winkeys.h"
#include "mfc/winmsg.h"
#include "win32/debug.h"
#include "win32/error.h"
#include "win32/message.h"
#include "win32/types.h"

#include <memory>
#include <type_traits>

// --- Error codes of windows and classes ---
constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_WINDOW_OF_OTHER_THREAD = 1408;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_INDEX = 1413;
constexpr DWORD ERROR_CONTROL_ID_NOT_FOUND = 1421;
constexpr DWORD ERROR_INVALID_GW_COMMAND = 1419;
constexpr DWORD ERROR_NOT_CHILD_WINDOW = 1442;
constexpr DWORD ERROR_NO_SYSTEM_RESOURCES = 1450;

// --- Procedures ---
using WNDPROC = LRESULT (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND hwnd, UINT message, UINT_PTR idEvent, DWORD time);
using WNDENUMPROC = BOOL (*)(HWND hwnd, LPARAM lParam);

// --- Resource names: an integer id where a name is expected ---
inline LPSTR MAKEINTRESOURCEA(WORD id)
{
    return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(id));
}
inline LPSTR MAKEINTRESOURCE(WORD id)
{
    return MAKEINTRESOURCEA(id);
}
inline bool IS_INTRESOURCE(LPCSTR name)
{
    return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0;
}
inline LPSTR MAKEINTATOM(ATOM atom)
{
    return MAKEINTRESOURCEA(atom);
}

// --- Window styles ---
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_TILED = WS_OVERLAPPED;
constexpr DWORD WS_ICONIC = WS_MINIMIZE;
constexpr DWORD WS_SIZEBOX = WS_THICKFRAME;
constexpr DWORD WS_CHILDWINDOW = WS_CHILD;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_TILEDWINDOW = WS_OVERLAPPEDWINDOW;
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_MDICHILD = 0x00000040;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;
constexpr DWORD WS_EX_RIGHT = 0x00001000;
constexpr DWORD WS_EX_LEFT = 0x00000000;
constexpr DWORD WS_EX_RTLREADING = 0x00002000;
constexpr DWORD WS_EX_LTRREADING = 0x00000000;
constexpr DWORD WS_EX_LEFTSCROLLBAR = 0x00004000;
constexpr DWORD WS_EX_RIGHTSCROLLBAR = 0x00000000;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
constexpr DWORD WS_EX_LAYERED = 0x00080000;
constexpr DWORD WS_EX_NOINHERITLAYOUT = 0x00100000;
constexpr DWORD WS_EX_LAYOUTRTL = 0x00400000;
constexpr DWORD WS_EX_COMPOSITED = 0x02000000;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;
constexpr DWORD WS_EX_OVERLAPPEDWINDOW = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;
constexpr DWORD WS_EX_PALETTEWINDOW = WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;

// --- Window classes ---
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008; // double clicks arrive as WM_*BUTTONDBLCLK
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_CLASSDC = 0x0040;
constexpr UINT CS_PARENTDC = 0x0080;
constexpr UINT CS_NOCLOSE = 0x0200; // SC_CLOSE does nothing
constexpr UINT CS_SAVEBITS = 0x0800;
constexpr UINT CS_BYTEALIGNCLIENT = 0x1000;
constexpr UINT CS_BYTEALIGNWINDOW = 0x2000;
constexpr UINT CS_GLOBALCLASS = 0x4000;
constexpr UINT CS_DROPSHADOW = 0x00020000;

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra; // bytes per window for GetWindowLongPtrA with offsets >= 0
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground; // a brush, or (HBRUSH)(COLOR_* + 1)
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};
using WNDCLASS = WNDCLASSA;
using LPWNDCLASSA = WNDCLASSA*;
using LPWNDCLASS = WNDCLASSA*;

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};
using WNDCLASSEX = WNDCLASSEXA;
using LPWNDCLASSEXA = WNDCLASSEXA*;

// Names are compared without case. A class is looked up for (name, instance) first, then among
// global classes, then by name alone (modules here share one class name space). The atom returned
// can stand for the name (MAKEINTATOM). 0 with ERROR_CLASS_ALREADY_EXISTS for a (name, instance)
// registered already, ERROR_INVALID_PARAMETER without a name or procedure.
QZMFCUI_API ATOM RegisterClassA(const WNDCLASSA* wndClass);
QZMFCUI_API ATOM RegisterClassExA(const WNDCLASSEXA* wndClass);
// FALSE with ERROR_CLASS_DOES_NOT_EXIST, or ERROR_CLASS_HAS_WINDOWS while windows of it live.
QZMFCUI_API BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
QZMFCUI_API BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, LPWNDCLASSA wndClass);
QZMFCUI_API BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, LPWNDCLASSEXA wndClass);
// The class name as registered; the number of characters copied (cut to fit), 0 on failure.
QZMFCUI_API int GetClassNameA(HWND hwnd, LPSTR className, int maxCount);

constexpr int GCL_MENUNAME = -8;
constexpr int GCLP_HBRBACKGROUND = -10;
constexpr int GCLP_HCURSOR = -12;
constexpr int GCLP_HICON = -14;
constexpr int GCLP_HMODULE = -16;
constexpr int GCL_CBWNDEXTRA = -18;
constexpr int GCL_CBCLSEXTRA = -20;
constexpr int GCLP_WNDPROC = -24;
constexpr int GCL_STYLE = -26;
constexpr int GCW_ATOM = -32;
constexpr int GCLP_HICONSM = -34;
// Class attributes by GCL*_ index (GCL_MENUNAME is not kept: 0); the class's extra bytes by offset.
QZMFCUI_API ULONG_PTR GetClassLongPtrA(HWND hwnd, int index);
QZMFCUI_API ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value);
inline DWORD GetClassLongA(HWND hwnd, int index)
{
    return static_cast<DWORD>(GetClassLongPtrA(hwnd, index));
}

// --- Creating and destroying ---
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

inline HWND const HWND_DESKTOP = nullptr;
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<intptr_t>(1));
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<intptr_t>(-3));
inline HWND const HWND_BROADCAST = reinterpret_cast<HWND>(static_cast<intptr_t>(0xFFFF));

// Sends WM_GETMINMAXINFO (top-level and sizable windows), WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE
// (CREATESTRUCTA), WM_SIZE, WM_MOVE, WM_PARENTNOTIFY to the parents, then shows the window when WS_VISIBLE is
// set. Null when WM_NCCREATE answers FALSE or WM_CREATE -1 (the window is destroyed then), when the class is
// unknown (ERROR_CANNOT_FIND_WND_CLASS), or when WS_CHILD comes without a parent (ERROR_TLW_WITH_WSCHILD). A
// child window is placed at the bottom of its siblings, a top-level one at the top. On a thread other than
// the GUI thread, a child of a window with a widget is refused (ERROR_INVALID_PARAMETER): such windows are
// message-only.
QZMFCUI_API HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                                 int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                 LPVOID param);
inline HWND CreateWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                          int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    return CreateWindowExA(0, className, windowName, style, x, y, width, height, parent, menu, instance,
                           param);
}
// Destroys the owned windows first; then sends WM_DESTROY to the window and to its descendants
// (parents before children) and WM_NCDESTROY to the descendants and the window (children first).
// Only the owner thread may destroy a window (else FALSE, ERROR_ACCESS_DENIED).
QZMFCUI_API BOOL DestroyWindow(HWND hwnd);
QZMFCUI_API BOOL IsWindow(HWND hwnd);

// --- Window procedures and messages ---

// The default answers (see DefWindowProcA's own list in the source): WM_NCCREATE sets the text,
// WM_CLOSE destroys the window, WM_SETTEXT/WM_GETTEXT/WM_GETTEXTLENGTH work on the window text,
// WM_ERASEBKGND fills with the class brush, WM_NCHITTEST hits the frame parts, WM_SETCURSOR asks
// the parent and then sets the class cursor, WM_CONTEXTMENU and WM_MOUSEWHEEL go to the parent,
// WM_WINDOWPOSCHANGED sends WM_MOVE and WM_SIZE, WM_SYSCOMMAND runs SC_CLOSE/SC_MINIMIZE/...,
// WM_RBUTTONUP sends WM_CONTEXTMENU, WM_ACTIVATE gives the focus to the activated window.
QZMFCUI_API LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
QZMFCUI_API LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Synchronous. To another thread's window: waits while the owner thread handles it (messages sent
// to the caller meanwhile are handled, so two threads sending to each other do not deadlock).
// 0 with ERROR_INVALID_WINDOW_HANDLE for a window that is gone.
QZMFCUI_API LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
// As SendMessageA with a time-out for another thread's window; 0 with ERROR_TIMEOUT after it. A
// message its thread had not taken by then never runs; one it had taken is waited for to its end.
QZMFCUI_API LRESULT SendMessageTimeoutA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                        UINT timeout, DWORD_PTR* result);
// Same thread: as SendMessageA. Another thread: queued for it without waiting (it arrives through
// the owner's queue in posting order, so loops that take messages see it).
QZMFCUI_API BOOL SendNotifyMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Through the owner thread's queue; a null window posts to the calling thread; HWND_BROADCAST to
// every top-level window. FALSE with ERROR_INVALID_WINDOW_HANDLE for a window that is gone.
QZMFCUI_API BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// 0xC000..0xFFFF, the same for the same name (without case) in the whole process; 0 for an empty name.
QZMFCUI_API UINT RegisterWindowMessageA(LPCSTR name);
// WM_KEYDOWN/WM_SYSKEYDOWN with a character give WM_CHAR/WM_SYSCHAR (one per UTF-8 byte): posted
// to the window's queue, or, for a key that came from the window's widget, delivered right after
// the key message. TRUE when a character message was made.
QZMFCUI_API BOOL TranslateMessage(const MSG* msg);
// Calls the procedure of the message's window (the caller must own it); WM_TIMER with a TIMERPROC
// calls that instead. 0 for thread messages and windows that are gone.
QZMFCUI_API LRESULT DispatchMessageA(const MSG* msg);
inline LRESULT DispatchMessage(const MSG* msg)
{
    return DispatchMessageA(msg);
}
inline LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageA(hwnd, message, wParam, lParam);
}
inline BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostMessageA(hwnd, message, wParam, lParam);
}
inline LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
inline LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcA(proc, hwnd, message, wParam, lParam);
}

// --- Attributes ---
constexpr int GWLP_WNDPROC = -4;
constexpr int GWL_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8; // the owner of a top-level window
constexpr int GWLP_ID = -12;
constexpr int GWL_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;
constexpr int GWL_USERDATA = -21;
// Dialog windows keep these in their extra bytes (cbWndExtra = DLGWINDOWEXTRA).
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;
constexpr int DLGWINDOWEXTRA = 30;

// Indexes GWL*_ above, or offsets into the window's extra bytes (ERROR_INVALID_INDEX past them).
// GWL_STYLE/GWL_EXSTYLE send WM_STYLECHANGING/WM_STYLECHANGED; WS_VISIBLE and WS_DISABLED changes
// take effect. GWLP_WNDPROC subclasses (returns the previous procedure). Set* returns the previous
// value; as on Windows it leaves the last error alone on success, so a caller who needs to tell a
// previous 0 from a failure clears the last error first.
QZMFCUI_API LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
QZMFCUI_API LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
QZMFCUI_API LONG GetWindowLongA(HWND hwnd, int index);
QZMFCUI_API LONG SetWindowLongA(HWND hwnd, int index, LONG value);
inline LONG_PTR GetWindowLongPtr(HWND hwnd, int index)
{
    return GetWindowLongPtrA(hwnd, index);
}
inline LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value)
{
    return SetWindowLongPtrA(hwnd, index, value);
}
inline LONG GetWindowLong(HWND hwnd, int index)
{
    return GetWindowLongA(hwnd, index);
}
inline LONG SetWindowLong(HWND hwnd, int index, LONG value)
{
    return SetWindowLongA(hwnd, index, value);
}

// WM_SETTEXT (sent, so it runs on the owner thread); a top-level window shows it as its title.
QZMFCUI_API BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
// WM_GETTEXT: the characters copied, cut to maxCount - 1 and terminated.
QZMFCUI_API int GetWindowTextA(HWND hwnd, LPSTR text, int maxCount);
QZMFCUI_API int GetWindowTextLengthA(HWND hwnd);
inline BOOL SetWindowText(HWND hwnd, LPCSTR text)
{
    return SetWindowTextA(hwnd, text);
}

// Named values of a window (names without case, or atoms); removed with the window.
QZMFCUI_API BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data);
QZMFCUI_API HANDLE GetPropA(HWND hwnd, LPCSTR name);
QZMFCUI_API HANDLE RemovePropA(HWND hwnd, LPCSTR name);

// The thread that owns the window; *processId (when given) this process's id.
QZMFCUI_API DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);

// --- Relations ---
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
constexpr UINT GW_ENABLEDPOPUP = 6;
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;
constexpr UINT GA_ROOTOWNER = 3;

// A child's parent; a top-level window's owner (null without one).
QZMFCUI_API HWND GetParent(HWND hwnd);
// Makes the window a child of the new parent (null: a top-level window); returns the old parent.
QZMFCUI_API HWND SetParent(HWND hwnd, HWND newParent);
// GA_PARENT of a top-level window is the desktop window.
QZMFCUI_API HWND GetAncestor(HWND hwnd, UINT flags);
QZMFCUI_API BOOL IsChild(HWND parent, HWND hwnd);
// Sibling order is z-order: GW_HWNDFIRST is the top, GW_HWNDNEXT goes down; GW_CHILD is the top child.
QZMFCUI_API HWND GetWindow(HWND hwnd, UINT cmd);
QZMFCUI_API HWND GetTopWindow(HWND hwnd);
inline HWND GetNextWindow(HWND hwnd, UINT cmd)
{
    return GetWindow(hwnd, cmd);
}
QZMFCUI_API HWND GetDesktopWindow();
// The first child (any depth below the dialog's direct children is not searched) with the id.
QZMFCUI_API HWND GetDlgItem(HWND dialog, int id);
QZMFCUI_API int GetDlgCtrlID(HWND hwnd);
QZMFCUI_API LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
QZMFCUI_API BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
QZMFCUI_API UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount);
// Decimal text with an optional sign (leading blanks skipped); *translated FALSE when not a number
// or out of range.
QZMFCUI_API UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
QZMFCUI_API BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// BM_SETCHECK / BM_GETCHECK to the control.
QZMFCUI_API BOOL CheckDlgButton(HWND dialog, int id, UINT check);
QZMFCUI_API UINT IsDlgButtonChecked(HWND dialog, int id);
QZMFCUI_API BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);

// Top-level windows (not message-only ones), from the top of the z-order; FALSE from the callback
// stops. The windows are listed first, so the callback may destroy windows.
QZMFCUI_API BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
// All descendants, depth first in z-order: a child, then its descendants, then the next child.
QZMFCUI_API BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
// The thread's top-level windows, message-only ones included, in z-order.
QZMFCUI_API BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam);
// Top-level windows by class and/or text (null matches any; class names without case, texts exactly).
QZMFCUI_API HWND FindWindowA(LPCSTR className, LPCSTR windowName);
// Children of parent (null: top-level windows, HWND_MESSAGE: message-only windows) after childAfter.
QZMFCUI_API HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName);

// --- Showing, enabling, placing ---
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;
constexpr int SW_FORCEMINIMIZE = 11;

// Sends WM_SHOWWINDOW when the visibility changes, then places it as SetWindowPos; activates top-level
// windows unless told not to. Returns whether the window was visible before.
QZMFCUI_API BOOL ShowWindow(HWND hwnd, int cmdShow);
// A layered top-level window's opacity (LWA_ALPHA: alpha 0 to 255); colour keys are not offered.
// FALSE for a window without WS_EX_LAYERED. A layered window with WS_EX_TRANSPARENT lets the mouse
// through to what lies below. The opacity shows only where a compositing manager runs
// (lw::ui::HasCompositingManager). GUI thread only.
constexpr DWORD LWA_COLORKEY = 0x00000001;
constexpr DWORD LWA_ALPHA = 0x00000002;
QZMFCUI_API BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);
// The part of the window that shows and takes the mouse (window coordinates); null: all of it. The
// window keeps a copy: the caller still owns its region. 0 on failure. GUI thread only.
QZMFCUI_API int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
// Copies the window's region into region; ERROR when it has none.
QZMFCUI_API int GetWindowRgn(HWND hwnd, HRGN region);
// The window and all its parents have WS_VISIBLE.
QZMFCUI_API BOOL IsWindowVisible(HWND hwnd);
// Sends WM_ENABLE when the state changes; returns whether the window was disabled before. A disabled
// window (or one inside a disabled parent) gets no key and mouse input.
QZMFCUI_API BOOL EnableWindow(HWND hwnd, BOOL enable);
QZMFCUI_API BOOL IsWindowEnabled(HWND hwnd);
QZMFCUI_API BOOL IsIconic(HWND hwnd);
QZMFCUI_API BOOL IsZoomed(HWND hwnd);

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020; // the non-client area is calculated again (WM_NCCALCSIZE)
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr UINT SWP_NOSENDCHANGING = 0x0400;
constexpr UINT SWP_DRAWFRAME = SWP_FRAMECHANGED;
constexpr UINT SWP_NOREPOSITION = SWP_NOOWNERZORDER;
constexpr UINT SWP_DEFERERASE = 0x2000;
constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000; // from another thread: posted, the caller does not wait

// WM_WINDOWPOSCHANGING (which may change the WINDOWPOS), then the change, then WM_WINDOWPOSCHANGED
// (whose default sends WM_MOVE and WM_SIZE for what changed). insertAfter: a sibling, HWND_TOP,
// HWND_BOTTOM, HWND_TOPMOST or HWND_NOTOPMOST (the last two for top-level windows).
QZMFCUI_API BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
QZMFCUI_API BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
QZMFCUI_API BOOL BringWindowToTop(HWND hwnd);
// The window rectangle in screen coordinates.
QZMFCUI_API BOOL GetWindowRect(HWND hwnd, LPRECT rect);
// (0, 0, width, height) of the client area.
QZMFCUI_API BOOL GetClientRect(HWND hwnd, LPRECT rect);
QZMFCUI_API BOOL ClientToScreen(HWND hwnd, LPPOINT point);
QZMFCUI_API BOOL ScreenToClient(HWND hwnd, LPPOINT point);
// From one window's client coordinates to another's (null: the screen). Returns the offset
// (LOWORD x, HIWORD y); 0 with the last error set on failure.
QZMFCUI_API int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
// The rectangle the window needs for this client rectangle: the child frame parts of the styles
// (top-level windows get no frame here, Qt draws it outside the window).
QZMFCUI_API BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
inline BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu)
{
    return AdjustWindowRectEx(rect, style, menu, 0);
}

constexpr UINT WPF_SETMINPOSITION = 0x0001;
constexpr UINT WPF_RESTORETOMAXIMIZED = 0x0002;
constexpr UINT WPF_ASYNCWINDOWPLACEMENT = 0x0004;
struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition; // the restored window rectangle
};
using LPWINDOWPLACEMENT = WINDOWPLACEMENT*;
QZMFCUI_API BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
QZMFCUI_API BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);

constexpr UINT CWP_ALL = 0x0000;
constexpr UINT CWP_SKIPINVISIBLE = 0x0001;
constexpr UINT CWP_SKIPDISABLED = 0x0002;
constexpr UINT CWP_SKIPTRANSPARENT = 0x0004;
// The deepest visible, enabled window at the screen point (WM_NCHITTEST answering HTTRANSPARENT passes
// on to the windows below, for windows of the calling thread).
QZMFCUI_API HWND WindowFromPoint(POINT point);
// The direct child at the point of the parent's client coordinates, or the parent itself when inside it
// and no child is there; null outside the parent.
QZMFCUI_API HWND ChildWindowFromPoint(HWND parent, POINT point);
QZMFCUI_API HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags);

// --- Painting ---
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;

// rect in client coordinates, null for the whole client area.
QZMFCUI_API BOOL InvalidateRect(HWND hwnd, LPCRECT rect, BOOL erase);
QZMFCUI_API BOOL ValidateRect(HWND hwnd, LPCRECT rect);
// WM_PAINT now when the window has something to paint.
QZMFCUI_API BOOL UpdateWindow(HWND hwnd);
// Regions are not supported here: a non-null region fails (ERROR_CALL_NOT_IMPLEMENTED).
QZMFCUI_API BOOL RedrawWindow(HWND hwnd, LPCRECT rect, HRGN region, UINT flags);
// The bounding rectangle of what is to be painted (client coordinates); FALSE when nothing is.
QZMFCUI_API BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
// Inside WM_PAINT: a DC on the window's client area clipped to what is to be painted; sends
// WM_ERASEBKGND first when the background is to be erased. Outside WM_PAINT: a DC on the client
// area with an empty paint rectangle.
QZMFCUI_API HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
QZMFCUI_API BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// GetDC, GetWindowDC and ReleaseDC come with the drawing layer, which asks this layer for the DCs.
// Stops painting of one window until LockWindowUpdate(null).
QZMFCUI_API BOOL LockWindowUpdate(HWND hwnd);

// --- Focus, capture, activation ---
// Sends WM_KILLFOCUS to the old and WM_SETFOCUS to the new window (the GUI thread's focus); returns
// the old one. Only for windows of the calling thread.
QZMFCUI_API HWND SetFocus(HWND hwnd);
// The calling thread's focus window (null on threads without windows on screen).
QZMFCUI_API HWND GetFocus();
// Mouse messages go to this window (client coordinates of it) until ReleaseCapture; the old capture
// window gets WM_CAPTURECHANGED.
QZMFCUI_API HWND SetCapture(HWND hwnd);
QZMFCUI_API BOOL ReleaseCapture();
QZMFCUI_API HWND GetCapture();
// Activation of top-level windows: WM_ACTIVATE (WA_INACTIVE) to the old, WM_ACTIVATE to the new one.
QZMFCUI_API HWND SetActiveWindow(HWND hwnd);
QZMFCUI_API HWND GetActiveWindow();
QZMFCUI_API BOOL SetForegroundWindow(HWND hwnd);
QZMFCUI_API HWND GetForegroundWindow();
// The window owned by hwnd that was active last, or hwnd itself.
QZMFCUI_API HWND GetLastActivePopup(HWND hwnd);
// Asks for the user's attention (Qt's alert); returns whether the window was active.
QZMFCUI_API BOOL FlashWindow(HWND hwnd, BOOL invert);

// --- Timers ---
constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;
// Posts WM_TIMER (wParam the id, lParam the TIMERPROC) to the owner thread's queue each period,
// at most one waiting in the queue per timer. With a window: returns the id (setting it again
// restarts it). Without: a thread timer with a new id. 0 on failure.
QZMFCUI_API UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
// A WM_TIMER already in the queue stays there.
QZMFCUI_API BOOL KillTimer(HWND hwnd, UINT_PTR id);

// --- Keyboard and mouse state ---
// High bit: the key is down; low bit: toggled (Caps Lock ...). As seen by the input the layer got.
QZMFCUI_API SHORT GetKeyState(int virtualKey);
QZMFCUI_API SHORT GetAsyncKeyState(int virtualKey);
QZMFCUI_API BOOL GetCursorPos(LPPOINT point);
QZMFCUI_API BOOL SetCursorPos(int x, int y);
QZMFCUI_API UINT GetDoubleClickTime();
// Key codes to scan codes and back (MAPVK_*), on the US layout.
constexpr UINT MAPVK_VK_TO_VSC = 0;
constexpr UINT MAPVK_VSC_TO_VK = 1;
constexpr UINT MAPVK_VK_TO_CHAR = 2;
QZMFCUI_API UINT MapVirtualKeyA(UINT code, UINT mapType);

// --- Cursors ---
inline LPSTR const IDC_ARROW = MAKEINTRESOURCEA(32512);
inline LPSTR const IDC_IBEAM = MAKEINTRESOURCEA(32513);
inline LPSTR const IDC_WAIT = MAKEINTRESOURCEA(32514);
inline LPSTR const IDC_CROSS = MAKEINTRESOURCEA(32515);
inline LPSTR const IDC_UPARROW = MAKEINTRESOURCEA(32516);
inline LPSTR const IDC_SIZE = MAKEINTRESOURCEA(32640);
inline LPSTR const IDC_ICON = MAKEINTRESOURCEA(32641);
inline LPSTR const IDC_SIZENWSE = MAKEINTRESOURCEA(32642);
inline LPSTR const IDC_SIZENESW = MAKEINTRESOURCEA(32643);
inline LPSTR const IDC_SIZEWE = MAKEINTRESOURCEA(32644);
inline LPSTR const IDC_SIZENS = MAKEINTRESOURCEA(32645);
inline LPSTR const IDC_SIZEALL = MAKEINTRESOURCEA(32646);
inline LPSTR const IDC_NO = MAKEINTRESOURCEA(32648);
inline LPSTR const IDC_HAND = MAKEINTRESOURCEA(32649);
inline LPSTR const IDC_APPSTARTING = MAKEINTRESOURCEA(32650);
inline LPSTR const IDC_HELP = MAKEINTRESOURCEA(32651);
// The standard cursors (instance null, IDC_*), or a module's CURSOR resource (the same handle each
// time; null with ERROR_RESOURCE_NAME_NOT_FOUND when there is none).
QZMFCUI_API HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
// The cursor of the window under the mouse (the one handling WM_SETCURSOR or the mouse message);
// returns the previous cursor.
QZMFCUI_API HCURSOR SetCursor(HCURSOR cursor);
QZMFCUI_API HCURSOR GetCursor();
// Counts up and down; the cursor shows while the count is >= 0.
QZMFCUI_API int ShowCursor(BOOL show);

// --- System metrics ---
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CXFIXEDFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYFIXEDFRAME = 8;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_MOUSEPRESENT = 19;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_DEBUG = 22;
constexpr int SM_SWAPBUTTON = 23;
constexpr int SM_CXMIN = 28;
constexpr int SM_CYMIN = 29;
constexpr int SM_CXSIZE = 30;
constexpr int SM_CYSIZE = 31;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CXSIZEFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CYSIZEFRAME = 33;
constexpr int SM_CXMINTRACK = 34;
constexpr int SM_CYMINTRACK = 35;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXICONSPACING = 38;
constexpr int SM_CYICONSPACING = 39;
constexpr int SM_MENUDROPALIGNMENT = 40;
constexpr int SM_CMOUSEBUTTONS = 43;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CYSMCAPTION = 51;
constexpr int SM_CXSMSIZE = 52;
constexpr int SM_CYSMSIZE = 53;
constexpr int SM_CXMENUSIZE = 54;
constexpr int SM_CYMENUSIZE = 55;
constexpr int SM_CXMINIMIZED = 57;
constexpr int SM_CYMINIMIZED = 58;
constexpr int SM_CXMAXTRACK = 59;
constexpr int SM_CYMAXTRACK = 60;
constexpr int SM_CXMAXIMIZED = 61;
constexpr int SM_CYMAXIMIZED = 62;
constexpr int SM_CXDRAG = 68;
constexpr int SM_CYDRAG = 69;
constexpr int SM_CXMENUCHECK = 71;
constexpr int SM_CYMENUCHECK = 72;
constexpr int SM_MOUSEWHEELPRESENT = 75;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;
constexpr int SM_REMOTESESSION = 0x1000;
// The screen sizes come from the primary screen (1920 x 1080 before the GUI thread has been seen);
// the sizes of frame parts are fixed values of the classic look at 96 dots per inch (scroll bars 17,
// caption 23, border 1, edge 2, dialog frame 3, sizing frame 4, menu 20, icon 32, small icon 16 ...).
QZMFCUI_API int GetSystemMetrics(int index);

constexpr UINT MB_SIMPLEBEEP = 0xFFFFFFFF;
// Qt's beep.
QZMFCUI_API BOOL MessageBeep(UINT type);

// --- Monitors ---
constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
constexpr DWORD MONITORINFOF_PRIMARY = 1;
struct MONITORINFO {
    DWORD cbSize; // sizeof(MONITORINFO), 40
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
using LPMONITORINFO = MONITORINFO*;
using MONITORENUMPROC = BOOL (*)(HMONITOR monitor, HDC hdc, LPRECT rect, LPARAM data);
// The screens Qt knows (one screen of GetSystemMetrics' size without the GUI thread), primary first.
QZMFCUI_API BOOL EnumDisplayMonitors(HDC hdc, LPCRECT clip, MONITORENUMPROC proc, LPARAM data);
QZMFCUI_API BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info);
QZMFCUI_API HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags);
QZMFCUI_API HMONITOR MonitorFromPoint(POINT point, DWORD flags);
QZMFCUI_API HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);

// --- Clipboard ---
constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT CF_LOCALE = 16;
constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;
// One thread at a time has the clipboard open (FALSE with ERROR_ACCESS_DENIED for the others).
// Text (CF_TEXT in UTF-8, CF_UNICODETEXT in UTF-16, each made from the other on demand) is the
// desktop's clipboard (QClipboard); other formats stay inside the process.
QZMFCUI_API BOOL OpenClipboard(HWND hwndNewOwner);
QZMFCUI_API BOOL CloseClipboard();
// Drops every format; the window that opened the clipboard becomes its owner.
QZMFCUI_API BOOL EmptyClipboard();
// The clipboard takes the block (GlobalAlloc'ed, GMEM_MOVEABLE) and frees it when it is replaced.
QZMFCUI_API HANDLE SetClipboardData(UINT format, HANDLE hMem);
// A block the clipboard keeps; valid until the clipboard changes.
QZMFCUI_API HANDLE GetClipboardData(UINT format);
QZMFCUI_API BOOL IsClipboardFormatAvailable(UINT format);
// 0xC000..0xFFFF, the same for the same name (without case).
QZMFCUI_API UINT RegisterClipboardFormatA(LPCSTR lpszFormat);
QZMFCUI_API HWND GetClipboardOwner();
QZMFCUI_API HWND GetOpenClipboardWindow();
QZMFCUI_API int CountClipboardFormats();

namespace lw
{

// The thread whose windows have widgets (the Qt application's thread); 0 while none is known.
QZMFCUI_API DWORD GuiThreadId();

// Runs the function on the thread that owns the window: at once on that thread, else by a message
// sent to it (the caller waits; messages sent to the caller meanwhile are handled). FALSE when the
// window is gone or its thread ends first. The one way for other threads to touch a window.
QZMFCUI_API BOOL CallOnWindowThread(HWND hwnd, void (*fn)(void* ctx), void* ctx);
template <class F> BOOL CallOnWindowThread(HWND hwnd, F&& f)
{
    using Fn = std::remove_reference_t<F>;
    return CallOnWindowThread(
        hwnd, [](void* ctx) { (*static_cast<Fn*>(ctx))(); }, const_cast<void*>(static_cast<const void*>(&f)));
}

// Runs the function later on the thread that owns the window, through that thread's queue; the
// caller does not wait. The one hand-off of work to a window's thread (a worker's report, an
// invalidation, a deletion deferred until the caller has returned). The function is dropped,
// never run, when the window is gone before it runs (FALSE when it already is); a captured state
// is destroyed either way, on the thread that runs or drops it.
QZMFCUI_API BOOL PostToWindowThread(HWND hwnd, void (*fn)(void* ctx), void* ctx, void (*drop)(void* ctx));
template <class F> BOOL PostToWindowThread(HWND hwnd, F f)
{
    auto* copy = new F(std::move(f));
    return PostToWindowThread(
        hwnd,
        [](void* c) {
            std::unique_ptr<F> own(static_cast<F*>(c));
            (*own)();
        },
        copy, [](void* c) { delete static_cast<F*>(c); });
}
// The same for the GUI thread itself (the thread whose windows have widgets; the caller's own
// thread while none is known), for work that belongs to no one window.
QZMFCUI_API BOOL PostToGuiThread(void (*fn)(void* ctx), void* ctx, void (*drop)(void* ctx));
template <class F> BOOL PostToGuiThread(F f)
{
    auto* copy = new F(std::move(f));
    return PostToGuiThread(
        [](void* c) {
            std::unique_ptr<F> own(static_cast<F*>(c));
            (*own)();
        },
        copy, [](void* c) { delete static_cast<F*>(c); });
}

// As GetMessageA for loops on the GUI thread that want input from the queue (tracking a mouse drag
// under capture): while it waits, Qt's events run and the widgets post their key and mouse
// messages into the queue instead of delivering them. Elsewhere it is GetMessageA.
QZMFCUI_API BOOL GetMessageGui(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
// For long work on the GUI thread that never returns to the loop (a running macro): lets Qt's
// waiting events in without dispatching the queue's messages, the key and mouse input they bring
// put into the queue as GetMessageGui does, where PeekMessageA finds it. The queue's messages run
// once the thread pumps again. Elsewhere it does nothing.
QZMFCUI_API void CollectInputGui();
// Whether someone can answer a box: a widget application on a real display (not the "offscreen"
// or "minimal" platform). Without one MessageBoxA writes the box out and answers its default.
QZMFCUI_API BOOL HasDisplay();

// The pick mode, with which the user points at an element of the user interface: while it runs,
// every mouse and key message the widgets bring and every menu command chosen (WM_COMMAND with
// lParam 0 to the menu's owner) goes to the filter first, which answers true to swallow it.
// RunPickMode runs a modal loop for the window until *done is set and EndPickMode(window) is
// called (the filter does both). GUI thread only, one pick at a time: FALSE otherwise.
using PickFilter = bool (*)(const MSG& msg, void* context);
QZMFCUI_API BOOL RunPickMode(HWND window, PickFilter filter, void* context, const bool* done);
QZMFCUI_API void EndPickMode(HWND window);

} // namespace lw

// The standard controls: styles, messages, records and the scroll bars of windows.
#include "mfc/controls.h"
#include "mfc/windlg.h"
