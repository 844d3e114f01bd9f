#pragma once
// The window table and what the sources of the window layer share. No Qt here: the widget side
// lives in Gate.h and reaches the table through these functions.
//
// Locking: one table lock guards every record's attributes, the class table and the z-order lists.
// It is a leaf lock: nothing calls a window procedure, Qt or another thread while holding it. A
// record's widget pointer is touched only on the GUI thread and needs no lock.

#include "mfc/winuser.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lw::ui
{

class WindowWidget;

struct WindowClass {
    std::string name; // as registered
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtraBytes = 0;
    int wndExtraBytes = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSmall = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::vector<BYTE> extra;
    int windows = 0; // live windows of the class
};

enum class WindowState { Creating, Alive, Destroying, Dead };

struct Window {
    HWND hwnd = nullptr;
    DWORD thread = 0;
    bool messageOnly = false;
    std::shared_ptr<WindowClass> cls;

    // Guarded by the table lock.
    WindowState state = WindowState::Creating;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    std::vector<BYTE> extra;
    std::string text;
    HWND parent = nullptr; // the desktop or the message root for top-level windows
    HWND owner = nullptr;
    std::vector<HWND> children; // z-order, top first
    RECT window{};              // child: in the parent's client coordinates; top-level: screen
    RECT client{};              // in window coordinates (offset from the window's top left)
    RECT frame{};               // Qt's frame of a top-level window (left, top, right, bottom widths)
    RECT normal{};              // placement of the restored window (as `window`)
    bool restoreToMaximized = false;
    POINT minPosition{-1, -1}; // where the minimised child window lies (its parent's client coordinates)
    std::vector<std::pair<std::string, HANDLE>> props;
    HWND lastActivePopup = nullptr;
    void* object = nullptr;           // the framework's window object (CWnd) attached to it
    std::shared_ptr<void> scrollBars; // the state of its WS_HSCROLL/WS_VSCROLL bars (the controls' sources)

    // GUI thread only.
    WindowWidget* widget = nullptr;
};

using WindowPtr = std::shared_ptr<Window>;

// WINDOWPOS flags of WM_WINDOWPOSCHANGED: the client area kept its place or its size.
constexpr UINT kNoClientSize = 0x0800;
constexpr UINT kNoClientMove = 0x1000;

std::mutex& TableLock();
WindowPtr NewWindowRecord();
void RemoveWindowRecordLocked(Window& w);
ATOM AddAtomLocked(std::string_view name);
std::string AtomNameLocked(ATOM atom);
std::shared_ptr<WindowClass> FindClassLocked(LPCSTR name, HINSTANCE instance);
bool AddClassLocked(const std::shared_ptr<WindowClass>& cls);
bool RemoveClassLocked(const std::shared_ptr<WindowClass>& cls);

// The live record of a window (also while it is created or destroyed); null, with
// ERROR_INVALID_WINDOW_HANDLE set, for anything else.
WindowPtr Find(HWND hwnd);
WindowPtr FindQuiet(HWND hwnd);
// Under the table lock.
Window* FindLocked(HWND hwnd);
WindowPtr FindPtrLocked(HWND hwnd);

HWND Desktop();
HWND MessageRoot();
bool IsRoot(HWND hwnd); // the desktop or the message root

// Sets up the layer once: the sent-message dispatcher, the private messages, the GUI thread when the
// caller is on it.
void EnsureInit();
// The classes of the standard controls (CtlCommon.cpp), registered once by EnsureInit.
void RegisterControlClasses();
// A press on a window's own scroll bar (WM_NCLBUTTONDOWN with HTHSCROLL/HTVSCROLL): tracks the mouse
// until it is released, sending WM_HSCROLL/WM_VSCROLL to the window (CtlScrollBar.cpp).
void TrackScrollBarOfWindow(HWND hwnd, bool vertical, POINT screen);
// True on the thread of the Qt application object (with widgets).
bool OnGuiThread();

// The one place that calls a window procedure (on the caller's thread, which must own the window).
LRESULT CallProc(const WindowPtr& w, UINT message, WPARAM wParam, LPARAM lParam);
// SendMessageA for a record the caller has.
LRESULT Send(const WindowPtr& w, UINT message, WPARAM wParam, LPARAM lParam);

// Private messages of the layer (registered names).
UINT CallMessage();       // sent: runs a function on the window's thread
UINT PostedCallMessage(); // posted: runs a function later on the window's thread

// Posts a function to run on the window's thread (through its queue); dropped when the window is gone.
BOOL PostCall(const WindowPtr& w, void (*fn)(void* ctx), void* ctx, void (*drop)(void* ctx));
template <class F> BOOL PostCall(const WindowPtr& w, F f)
{
    auto* copy = new F(std::move(f));
    return PostCall(
        w,
        [](void* c) {
            (*static_cast<F*>(c))();
            delete static_cast<F*>(c);
        },
        copy, [](void* c) { delete static_cast<F*>(c); });
}
// Runs a posted call when the message is one (and returns true).
bool RunPostedCall(const MSG& msg);

// Runs f on the window's thread, waiting; false when it could not run.
template <class F> bool OnOwner(const WindowPtr& w, F&& f)
{
    return CallOnWindowThread(w->hwnd, std::forward<F>(f)) != FALSE;
}

// The framework object attached to a window (CWnd), or null; false when the window is gone.
void* WindowObject(HWND hwnd);
bool SetWindowObject(HWND hwnd, void* object);

// --- Geometry helpers (under the table lock) ---
// The screen position of the window's client area origin.
POINT ClientOriginLocked(const Window& w);
POINT WindowOriginLocked(const Window& w); // the window rectangle's top left on the screen
bool VisibleLocked(const Window& w);       // the window and its parents have WS_VISIBLE
bool EnabledChainLocked(const Window& w);  // neither the window nor a parent is disabled
HWND RootLocked(const Window& w);          // GA_ROOT

// The part of a window rectangle inside Qt's frame (the whole rectangle for child windows).
RECT InsideFrame(const RECT& window, const RECT& frame);

// Non-client insets of a child window's styles (left, top, right, bottom).
RECT FrameInsets(DWORD style, DWORD exStyle, bool child);

// The frame a window manager puts around a top-level window of these styles, as the last such
// window it framed had it (none before): a place given before the manager framed a window is the
// corner of that frame, and AdjustWindowRectEx counts it. Any thread.
RECT ExpectedFrame(DWORD style, DWORD exStyle);
void NoteFrame(DWORD style, DWORD exStyle, const RECT& frame);

// The size limits the window procedure gives (WM_GETMINMAXINFO, sent on the window's thread) over
// the system's defaults; window sizes, frame included.
MINMAXINFO AskMinMaxInfo(HWND hwnd);

// --- Hooks of the framework (CWnd, CWinThread), set by the framework's sources ---

// Called for a window that a CWnd is being created for, before its first message.
using CreateHook = void (*)(HWND hwnd, void* ctx);
void SetThreadCreateHook(CreateHook hook, void* ctx);
// Clears the hook; true when it was still waiting for a window.
bool ClearThreadCreateHook();
// The thread's filter chain for messages taken from the queue and for input of the widgets:
// TRUE consumes the message.
using PreTranslateHook = BOOL (*)(MSG* msg);
void SetPreTranslateHook(PreTranslateHook hook);
// Idle processing of the GUI thread (CWinThread::OnIdle and the modal loops'); FALSE ends it.
using IdleHook = BOOL (*)(LONG count);
void SetIdleHook(IdleHook hook);

// Processes one message the way the thread's message loop does: filter chain, TranslateMessage,
// DispatchMessageA.
void ProcessMessage(MSG& msg);

// A modal loop of a window (CWnd::RunModalLoop): on the GUI thread a nested Qt event loop, elsewhere
// a GetMessageA loop. It ends at EndModal, when keepGoing answers FALSE after a message, or at
// WM_QUIT (which is posted again, and the answer is -1). A window to be shown that is no visible
// top-level window once the loop first gets idle ends the loop too, with a trace line and -1.
constexpr DWORD kModalNoIdleMsg = 0x0001;  // no WM_ENTERIDLE to the parent
constexpr DWORD kModalNoKickIdle = 0x0002; // no WM_KICKIDLE to the window
constexpr DWORD kModalShowOnIdle = 0x0004; // show the window when the loop first gets idle
struct ModalLoop {
    HWND hwnd = nullptr;
    DWORD flags = 0;
    BOOL (*keepGoing)(void* ctx) = nullptr;
    void* ctx = nullptr;
    void* loop = nullptr; // the running QEventLoop
    bool ended = false;
    bool quit = false;
    int quitCode = 0;
    bool shown = false;
    bool failed = false; // its window never became a visible top-level window
};
int RunModal(ModalLoop& m);
void EndModal(HWND hwnd);
// A message posted to the window of an ended modal loop (or to one of its children) before the loop
// returned is posted again for the loop outside: a second button press queued behind the one that
// ended a dialog must not reach the dialog's procedure after its end.
bool RepostForEndedModal(const MSG& msg);
// A running pick takes the message (RunPickMode): the caller drops it.
bool PickTakes(const MSG& msg);
// A menu entry was chosen: WM_COMMAND is posted to the owner unless a pick takes it.
void PostMenuCommand(HWND owner, UINT id);

// Native widgets: true when this call of DefWindowProcA is the native widget's default processing.
bool NativeDefault(HWND hwnd, UINT message);

// Whether the window's caption shows as active: false only for an MDI child that is not its
// client's active child (FrameMdiClient.cpp).
bool CaptionActive(HWND hwnd);

// Painting (Paint.cpp).
void InstallDCProvider();
bool EraseWithClassBrush(const WindowPtr& w, HDC dc);
HBRUSH DefaultControlBrush(UINT message, HDC dc);
int CursorShapeOf(HCURSOR cursor);

// --- Focus, activation, capture (per thread) ---
// Activation as SetActiveWindow; fromQt: Qt already changed it, do not ask Qt again.
HWND Activate(HWND hwnd, bool fromQt, bool clicked);
// Focus change messages; fromQt: Qt already moved its focus.
HWND ChangeFocus(HWND hwnd, bool fromQt);
// Forgets the window in the thread's focus, capture and activation state (it is destroyed).
void ForgetInputState(HWND hwnd);

// --- Timers ---
void KillWindowTimers(HWND hwnd);
// For DispatchMessageA(WM_TIMER): marks the timer's message as taken; the procedure to call (or
// null) and whether the message belongs to a live timer.
bool TimerMessageTaken(const MSG& msg, TIMERPROC* proc);

// --- Keys ---
void SetKeyDown(UINT vk, bool down);
void SetMouseButtons(bool left, bool right, bool middle, bool x1, bool x2);
// After a modal Qt window (a box, a chooser) the tracked buttons become Qt's: a release over it
// never reaches the window that saw the press.
void TakeQtMouseButtons();
UINT MouseKeyFlags(); // MK_* from the tracked state
void SetCursorPosTracked(int x, int y);
// Where the last mouse event of the widgets (or SetCursorPos) put the cursor, in screen coordinates.
POINT TrackedCursorPos();
// The program moved the pointer (SetCursorPos on the GUI thread): a press there may still pair with
// the press before it into a double click.
void NoteCursorWarp(int x, int y);
// The scan code of a key on the US layout (0 when unknown) and whether it is an extended key.
UINT ScanCodeOf(UINT vk, bool keypad, bool* extended);
// The characters a key gives by itself (without the widget's text): TranslateMessage's fallback.
std::string CharsOfKey(UINT vk, bool shift, bool control, bool capsLock);

// Gate key context: TranslateMessage hands the characters of a key that came from a widget to the
// widget, which delivers them right after the key message.
struct GateKey {
    HWND hwnd;
    UINT message;
    LPARAM lParam;
    std::string text;
    std::vector<MSG> chars;
};
GateKey*& CurrentGateKey();

// --- Painting ---
struct PaintState;
PaintState*& CurrentPaint();

// --- GUI thread parts (Gate.cpp); all only on the GUI thread ---
// Qt's event loop with the queue drained inside; its exit code.
int RunGuiEventLoop();
// Makes the Qt application object when there is none (returned, for EndQtApplication).
void* EnsureQtApplication(int argc, char** argv);
void EndQtApplication(void* app);
void GuiInit();
bool CreateWidget(const WindowPtr& w);
void DestroyWidget(Window& w, bool root);
void SyncWidgetGeometry(const WindowPtr& w);
void SyncWidgetVisible(const WindowPtr& w, bool visible, bool activate);
// moved: the top-level window just restacked; it and the windows it owns are raised in Qt, in
// the table's order (without it only the first of the parent's windows is raised).
void SyncWidgetZOrder(HWND parent, HWND moved = nullptr);
void SyncWidgetParent(const WindowPtr& w);
void SyncWidgetTitle(const WindowPtr& w);
void SyncWidgetFrame(const WindowPtr& w);
// A top-level window's track sizes (WM_GETMINMAXINFO) become its widget's minimum and maximum size,
// so that a window manager's sizing keeps to them as the layer's own does.
void SyncWidgetSizeLimits(const WindowPtr& w);
void WidgetSetFocus(const WindowPtr& w);
void WidgetClearFocus(const WindowPtr& w);
void WidgetActivate(const WindowPtr& w);
void WidgetUpdate(const WindowPtr& w, const RECT* rect, bool erase, bool now);
void WidgetValidate(const WindowPtr& w, const RECT* rect);
bool WidgetUpdateRect(const WindowPtr& w, RECT* rect);
void WidgetGrabMouse(const WindowPtr& w, bool grab);
void WidgetSetCursor(HWND hwnd, HCURSOR cursor);
void WidgetShowState(const WindowPtr& w, int cmd);
void WidgetSetUpdatesEnabled(const WindowPtr& w, bool enabled);
void WidgetAlert(const WindowPtr& w);
POINT GuiCursorPos();
void GuiSetCursorPos(int x, int y);
void GuiBeep();
SIZE ScreenSize();
RECT WorkArea();

} // namespace lw::ui
