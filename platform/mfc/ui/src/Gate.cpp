// The gate: each window's widget turns Qt's events into window messages with their Windows
// parameters, and the layer's changes to a window into changes of its widget. The GUI thread's
// queue is drained inside Qt's event loop.

#include "Gate.h"
#include "CursorInternal.h"
#include "MenuInternal.h"

#include "mfc/appservices.h"
#include "mfc/qt_bridge.h"
#include "win32/debug.h"
#include "win32/thread.h"
#include "win32/tick.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <optional>

namespace lw::ui
{
namespace
{

std::atomic<DWORD> g_guiThread{0};
GuiLoop* g_loop = nullptr;
int g_gateDepth = 0; // gate events running: widgets are deleted later, not under their own feet
std::atomic<int> g_screenW{1920}, g_screenH{1080};
std::atomic<int> g_workL{0}, g_workT{0}, g_workR{1920}, g_workB{1080};
HWND g_mouseWindow = nullptr; // the window the current mouse input is for

// The last button press in a client area, for double clicks Qt cannot see: Qt pairs two presses
// only near each other, and a view that centres the pointer on the sample it picked moves it away
// from the first press while the user holds still.
struct LastPress {
    HWND window = nullptr;
    UINT message = 0; // WM_LBUTTONDOWN, WM_RBUTTONDOWN, ...
    DWORD time = 0;
    bool warped = false; // the program moved the pointer since, to warpTo
    POINT warpTo{};
    bool paired = false; // this press was turned into a double click here
};
LastPress g_lastPress;           // GUI thread only
HWND g_expectActivate = nullptr; // the window we asked Qt to activate, until Qt says so
DispatchExceptionHandler g_dispatchException = nullptr;

// An exception left the window procedure of msg: the program's handler hears of it.
void ReportDispatchException(const MSG& msg)
{
    const char* what = "";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    OutputDebugStringA("An exception left a window procedure; the message is dropped\n");
    if (DispatchExceptionHandler handler = g_dispatchException) {
        try {
            handler(msg, what);
        } catch (...) {
            OutputDebugStringA("An exception left the dispatch exception handler\n");
        }
    }
}
IdleHook g_idleHook = nullptr;
bool g_inExec = false;            // QApplication::exec runs (through RunGuiEventLoop)
std::optional<int> g_pendingQuit; // a WM_QUIT that came while no loop ran, for the next one

QEvent::Type WakeEventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void WakeHook(void* ctx)
{
    static_cast<GuiLoop*>(ctx)->Wake();
}

void UpdateScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect g = screen->geometry();
    QRect a = screen->availableGeometry();
    g_screenW.store(g.width());
    g_screenH.store(g.height());
    g_workL.store(a.left());
    g_workT.store(a.top());
    g_workR.store(a.left() + a.width());
    g_workB.store(a.top() + a.height());
}

// Whether the platform stacks top-level windows and grabs the mouse (the offscreen one does not).
bool PlatformManagesWindows()
{
    static const bool manages = QGuiApplication::platformName() != QLatin1String("offscreen") &&
                                QGuiApplication::platformName() != QLatin1String("minimal");
    return manages;
}

void RaiseTopLevel(QWidget* widget)
{
    if (PlatformManagesWindows())
        widget->raise();
}

struct GateScope {
    GateScope() { ++g_gateDepth; }
    ~GateScope() { --g_gateDepth; }
};

// The window of a record when it has a widget; null otherwise.
WindowWidget* WidgetOf(const WindowPtr& w)
{
    return w ? w->widget : nullptr;
}

// owned: the window has an owner. An owned window with a caption stays above its owner, as on
// Windows: a dialog (a tool window for WS_EX_TOOLWINDOW) is transient for its owner, so a window
// manager keeps it there.
Qt::WindowFlags TopLevelFlags(DWORD style, DWORD exStyle, bool owned)
{
    Qt::WindowFlags f = (exStyle & WS_EX_TOOLWINDOW)                  ? Qt::Tool
                        : owned && (style & WS_CAPTION) == WS_CAPTION ? Qt::Dialog
                                                                      : Qt::Window;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (style & WS_SYSMENU)
            f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (style & WS_MINIMIZEBOX)
            f |= Qt::WindowMinimizeButtonHint;
        if (style & WS_MAXIMIZEBOX)
            f |= Qt::WindowMaximizeButtonHint;
    } else {
        f |= Qt::FramelessWindowHint;
    }
    if (exStyle & WS_EX_TOPMOST)
        f |= Qt::WindowStaysOnTopHint;
    if (exStyle & WS_EX_NOACTIVATE)
        f |= Qt::WindowDoesNotAcceptFocus;
    // A layered, transparent window lets the mouse through (a click-through overlay). A window
    // manager would frame it, and its frame would take the clicks: it is left to the program.
    if ((exStyle & WS_EX_LAYERED) && (exStyle & WS_EX_TRANSPARENT))
        f |= Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus;
    return f;
}

POINT ToPoint(QPoint p)
{
    return POINT{p.x(), p.y()};
}

void SyncButtons(Qt::MouseButtons b)
{
    SetMouseButtons(b & Qt::LeftButton, b & Qt::RightButton, b & Qt::MiddleButton, b & Qt::XButton1,
                    b & Qt::XButton2);
}

void SyncModifiers(Qt::KeyboardModifiers m)
{
    SetKeyDown(VK_SHIFT, (m & Qt::ShiftModifier) != 0);
    SetKeyDown(VK_CONTROL, (m & Qt::ControlModifier) != 0);
    SetKeyDown(VK_MENU, (m & Qt::AltModifier) != 0);
}

// Windows virtual-key code of a Qt key (0 when there is none).
UINT VirtualKeyOf(int key, Qt::KeyboardModifiers mods)
{
    bool keypad = (mods & Qt::KeypadModifier) != 0;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<UINT>(key);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? VK_NUMPAD0 + static_cast<UINT>(key - Qt::Key_0) : static_cast<UINT>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_Print:
        return VK_SNAPSHOT;
    case Qt::Key_Clear:
        return VK_CLEAR;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return VK_MENU;
    case Qt::Key_Meta:
        return VK_LWIN;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_NumLock:
        return VK_NUMLOCK;
    case Qt::Key_ScrollLock:
        return VK_SCROLL;
    case Qt::Key_Menu:
        return VK_APPS;
    case Qt::Key_Help:
        return VK_HELP;
    case Qt::Key_Asterisk:
        return keypad ? VK_MULTIPLY : '8';
    case Qt::Key_Plus:
        return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Minus:
        return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Period:
        return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
    case Qt::Key_Slash:
        return keypad ? VK_DIVIDE : VK_OEM_2;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return VK_OEM_1;
    case Qt::Key_Equal:
        return VK_OEM_PLUS;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return VK_OEM_COMMA;
    case Qt::Key_Underscore:
        return VK_OEM_MINUS;
    case Qt::Key_Greater:
        return VK_OEM_PERIOD;
    case Qt::Key_Question:
        return VK_OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return VK_OEM_7;
    case Qt::Key_Exclam:
        return '1';
    case Qt::Key_At:
        return '2';
    case Qt::Key_NumberSign:
        return '3';
    case Qt::Key_Dollar:
        return '4';
    case Qt::Key_Percent:
        return '5';
    case Qt::Key_AsciiCircum:
        return '6';
    case Qt::Key_Ampersand:
        return '7';
    case Qt::Key_ParenLeft:
        return '9';
    case Qt::Key_ParenRight:
        return '0';
    default:
        return 0;
    }
}

bool Printable(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

// Native widgets: the message whose default processing is the native widget's own.
struct NativePass {
    HWND hwnd;
    UINT message;
    bool passed = false;
    NativePass* outer;
};
thread_local NativePass* t_native = nullptr;

// Delivers an input message as the thread's message loop would; with native, returns whether it
// went to the default processing.
// The running pick (RunPickMode): its filter sees every input message first.
struct Pick {
    lw::PickFilter filter = nullptr;
    void* context = nullptr;
};
Pick g_pick;

bool Deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool native)
{
    POINT pt = ToPoint(QCursor::pos());
    MSG msg{hwnd, message, wParam, lParam, GetTickCount(), pt};
    if (g_pick.filter && g_pick.filter(msg, g_pick.context))
        return false;
    if (g_loop && g_loop->m_queueInput > 0) {
        lw::PostToThreadQueue(GetCurrentThreadId(), hwnd, message, wParam, lParam);
        return false;
    }
    NativePass pass{hwnd, message, false, t_native};
    if (native)
        t_native = &pass;
    try {
        ProcessMessage(msg);
    } catch (...) {
        ReportDispatchException(msg);
    }
    if (native)
        t_native = pass.outer;
    if (g_loop)
        g_loop->KickIdle();
    return pass.passed;
}

// The window that gets mouse input aimed at hwnd: a disabled window hands it to its first enabled
// parent; null when the top-level window itself is disabled.
HWND InputTarget(HWND hwnd)
{
    std::lock_guard<std::mutex> g(TableLock());
    Window* w = FindLocked(hwnd);
    HWND target = nullptr;
    for (Window* cur = w; cur; cur = IsRoot(cur->parent) ? nullptr : FindLocked(cur->parent)) {
        if (cur->style & WS_DISABLED)
            target = nullptr;
        else if (!target)
            target = cur->hwnd;
    }
    return target;
}

} // namespace

void TakeQtMouseButtons()
{
    SyncButtons(QGuiApplication::mouseButtons());
}

// --- Hooks and state ---

void SetIdleHook(IdleHook hook)
{
    g_idleHook = hook;
}

GuiLoop* TheGuiLoop()
{
    return g_loop;
}

WindowWidget* GateOf(HWND hwnd)
{
    if (!OnGuiThread())
        return nullptr;
    return WidgetOf(FindQuiet(hwnd));
}

bool OnGuiThread()
{
    DWORD gui = g_guiThread.load();
    if (gui)
        return gui == GetCurrentThreadId();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return false;
    static std::once_flag once;
    std::call_once(once, GuiInit);
    return true;
}

void GuiInit()
{
    g_guiThread.store(GetCurrentThreadId());
    lw::EnsureMessageQueue();
    UpdateScreen();
    QApplication::setQuitOnLastWindowClosed(false);
    g_loop = new GuiLoop;
    g_loop->setParent(QCoreApplication::instance());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QObject::connect(screen, &QScreen::geometryChanged, g_loop, [] { UpdateScreen(); });
        QObject::connect(screen, &QScreen::availableGeometryChanged, g_loop, [] { UpdateScreen(); });
    }
    lw::SetQueueWakeHook(GetCurrentThreadId(), &WakeHook, g_loop);
    g_loop->Wake();
}

SIZE ScreenSize()
{
    return SIZE{g_screenW.load(), g_screenH.load()};
}

RECT WorkArea()
{
    return RECT{g_workL.load(), g_workT.load(), g_workR.load(), g_workB.load()};
}

DispatchExceptionHandler SetDispatchExceptionHandler(DispatchExceptionHandler handler)
{
    DispatchExceptionHandler old = g_dispatchException;
    g_dispatchException = handler;
    return old;
}

BOOL SaveScreenPng(const char* path)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !path)
        return FALSE;
    QPixmap picture = screen->grabWindow(0);
    if (picture.isNull())
        return FALSE;
    return picture.save(QString::fromUtf8(path), "PNG") ? TRUE : FALSE;
}

BOOL SaveWindowPng(HWND hWnd, const char* path)
{
    QWidget* widget = path ? WidgetOfWindow(hWnd) : nullptr;
    if (!widget)
        return FALSE;
    const QPixmap picture = widget->grab();
    if (picture.isNull())
        return FALSE;
    return picture.save(QString::fromUtf8(path), "PNG") ? TRUE : FALSE;
}

int RunGuiEventLoop()
{
    if (g_pendingQuit) {
        int code = *g_pendingQuit;
        g_pendingQuit.reset();
        return code;
    }
    if (g_loop)
        g_loop->KickIdle();
    g_inExec = true;
    int code = QApplication::exec();
    g_inExec = false;
    return code;
}

void* EnsureQtApplication(int argc, char** argv)
{
    if (QCoreApplication::instance())
        return nullptr;
    static int s_argc = 0; // Qt keeps a reference to it
    s_argc = argc;
    auto* app = new QApplication(s_argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // Qt sets the user's locale; numbers keep "."
    return app;
}

void EndQtApplication(void* app)
{
    delete static_cast<QApplication*>(app);
}

bool NativeDefault(HWND hwnd, UINT message)
{
    NativePass* p = t_native;
    if (!p || p->hwnd != hwnd || p->message != message || p->passed)
        return false;
    p->passed = true;
    return true;
}

// --- GuiLoop ---

GuiLoop::GuiLoop()
{
    m_idleTimer.setInterval(0);
    QObject::connect(&m_idleTimer, &QTimer::timeout, this, [this] { Idle(); });
}

GuiLoop::~GuiLoop()
{
    // Waits for running wake calls, so no thread posts to this object once it is gone.
    lw::SetQueueWakeHook(g_guiThread.load(), nullptr, nullptr);
    if (g_loop == this)
        g_loop = nullptr;
}

void GuiLoop::Wake()
{
    if (m_wakePending.exchange(true))
        return;
    auto* wake = new QEvent(WakeEventType());
    m_wakesMade.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(this, wake);
}

bool GuiLoop::event(QEvent* e)
{
    m_wakesMade.load(std::memory_order_acquire);
    if (e->type() != WakeEventType())
        return QObject::event(e);
    m_wakePending.store(false);
    Pump();
    return true;
}

void GuiLoop::Pump()
{
    if (m_pumpBlocked > 0) {
        lw::DispatchSentMessages();
        return;
    }
    for (int n = 0; n < 256; ++n) {
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            return;
        if (msg.message == WM_QUIT) {
            Quit(static_cast<int>(msg.wParam));
            return;
        }
        try {
            ProcessMessage(msg);
        } catch (...) {
            ReportDispatchException(msg);
        }
        bool idleMove = (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) &&
                        msg.pt.x == m_lastMove.x && msg.pt.y == m_lastMove.y;
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE)
            m_lastMove = msg.pt;
        if (!idleMove && msg.message != WM_PAINT && msg.message != WM_SYSTIMER &&
            msg.message != PostedCallMessage())
            KickIdle();
        CheckModal();
        if (m_pumpBlocked > 0)
            return;
    }
    Wake(); // more waiting: let Qt's own events in first
}

void GuiLoop::Quit(int code)
{
    if (!m_modal.empty()) {
        ModalLoop* m = m_modal.back();
        m->quit = true;
        m->quitCode = code;
        m->ended = true;
        if (m->loop)
            static_cast<QEventLoop*>(m->loop)->exit(0);
        return;
    }
    if (g_inExec)
        QCoreApplication::exit(code);
    else
        g_pendingQuit = code;
}

void GuiLoop::CheckModal()
{
    if (m_modal.empty())
        return;
    ModalLoop* m = m_modal.back();
    if (!m->ended && m->keepGoing && !m->keepGoing(m->ctx)) {
        m->ended = true;
        if (m->loop)
            static_cast<QEventLoop*>(m->loop)->exit(0);
    }
}

void GuiLoop::KickIdle()
{
    m_idleCount = 0;
    if (!m_idleTimer.isActive())
        m_idleTimer.start();
}

void GuiLoop::Idle()
{
    if (m_pumpBlocked > 0)
        return;
    LONG count = m_idleCount++;
    bool more = false;
    try {
        if (!m_modal.empty()) {
            ModalLoop* m = m_modal.back();
            if (!m->ended && IsWindow(m->hwnd)) {
                if ((m->flags & kModalShowOnIdle) && !m->shown) {
                    m->shown = true;
                    if (!IsWindowVisible(m->hwnd)) {
                        ShowWindow(m->hwnd, SW_SHOWNORMAL);
                        UpdateWindow(m->hwnd);
                    }
                    // Nobody could answer a dialog that is no visible window of its own (a child
                    // page made from another module's template): the loop ends instead of
                    // waiting for ever.
                    if (!m->ended &&
                        ((GetWindowLongA(m->hwnd, GWL_STYLE) & WS_CHILD) || !IsWindowVisible(m->hwnd))) {
                        char caption[128] = {};
                        GetWindowTextA(m->hwnd, caption, sizeof caption);
                        char line[256];
                        std::snprintf(
                            line, sizeof line,
                            "The modal loop of \"%s\" ends: its window is no visible top-level window\n",
                            caption);
                        OutputDebugStringA(line);
                        m->failed = true;
                        m->ended = true;
                        if (m->loop)
                            static_cast<QEventLoop*>(m->loop)->exit(0);
                    }
                }
                HWND parent = m->ended ? nullptr : GetParent(m->hwnd);
                if (!(m->flags & kModalNoIdleMsg) && parent && count == 0)
                    SendMessageA(parent, WM_ENTERIDLE, 0, reinterpret_cast<LPARAM>(m->hwnd));
                more = !(m->flags & kModalNoKickIdle) && SendMessageA(m->hwnd, WM_KICKIDLE, 0, count) != 0;
                CheckModal();
            }
        } else if (g_idleHook) {
            more = g_idleHook(count) != FALSE;
        }
    } catch (...) {
        OutputDebugStringA("An exception left idle processing\n");
    }
    if (!more)
        m_idleTimer.stop();
}

int RunModal(ModalLoop& m)
{
    if (OnGuiThread() && g_loop) {
        g_loop->m_modal.push_back(&m);
        QEventLoop loop;
        m.loop = &loop;
        g_loop->KickIdle();
        if (!m.ended)
            loop.exec(QEventLoop::AllEvents);
        m.loop = nullptr;
        std::erase(g_loop->m_modal, &m);
    } else {
        while (!m.ended) {
            MSG msg;
            BOOL r = GetMessageA(&msg, nullptr, 0, 0);
            if (r <= 0) {
                m.quit = r == 0;
                m.quitCode = static_cast<int>(msg.wParam);
                break;
            }
            ProcessMessage(msg);
            if (m.keepGoing && !m.keepGoing(m.ctx))
                m.ended = true;
        }
    }
    if (m.quit)
        PostQuitMessage(m.quitCode);
    return m.quit || m.failed ? -1 : 0;
}

bool PickTakes(const MSG& msg)
{
    return OnGuiThread() && g_pick.filter && g_pick.filter(msg, g_pick.context);
}

void PostMenuCommand(HWND owner, UINT id)
{
    const WPARAM wParam = MAKEWPARAM(static_cast<int>(id), 0);
    MSG msg{owner, WM_COMMAND, wParam, 0, GetTickCount(), ToPoint(QCursor::pos())};
    if (!PickTakes(msg))
        PostMessageA(owner, WM_COMMAND, wParam, 0);
}

int ModalWindows(HWND* windows, int capacity)
{
    if (!g_loop || !OnGuiThread())
        return 0;
    int count = 0;
    for (ModalLoop* m : g_loop->m_modal) {
        if (m->ended)
            continue;
        if (windows && count < capacity)
            windows[count] = m->hwnd;
        ++count;
    }
    return count;
}

bool RepostForEndedModal(const MSG& msg)
{
    if (!msg.hwnd || !g_loop || !OnGuiThread())
        return false;
    for (ModalLoop* m : g_loop->m_modal) {
        if (!m->ended || !m->hwnd || (m->hwnd != msg.hwnd && !IsChild(m->hwnd, msg.hwnd)))
            continue;
        // The nested loop is returning; the message waits for the loop outside it, as it would in
        // a queue that the ended loop no longer reads.
        PostMessageA(msg.hwnd, msg.message, msg.wParam, msg.lParam);
        return true;
    }
    return false;
}

void EndModal(HWND hwnd)
{
    if (!g_loop)
        return;
    for (auto it = g_loop->m_modal.rbegin(); it != g_loop->m_modal.rend(); ++it) {
        if ((*it)->hwnd == hwnd && !(*it)->ended) {
            (*it)->ended = true;
            if ((*it)->loop)
                static_cast<QEventLoop*>((*it)->loop)->exit(0);
            return;
        }
    }
}

// --- The gate ---

WindowWidget::WindowWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_hwnd(hwnd)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_KeyCompression, false);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::PreventContextMenu);
}

WindowWidget::~WindowWidget() = default;

void WindowWidget::Detach()
{
    m_hwnd = nullptr;
}

QRect WindowWidget::ClientRect() const
{
    WindowPtr w = FindQuiet(m_hwnd);
    if (!w)
        return rect();
    std::lock_guard<std::mutex> g(TableLock());
    QMargins m = IsRoot(w->parent) ? FrameMargins() : QMargins();
    return QRect(w->client.left - m.left(), w->client.top - m.top(), w->client.right - w->client.left,
                 w->client.bottom - w->client.top);
}

QMargins WindowWidget::QtFrameMargins() const
{
    if (!isWindow())
        return QMargins();
    QRect f = frameGeometry();
    QRect g = geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

bool WindowWidget::FrameBeingMade() const
{
    const QMargins m = QtFrameMargins();
    return m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0;
}

QMargins WindowWidget::FrameMargins() const
{
    return FrameBeingMade() ? QMargins() : QtFrameMargins();
}

QRect WindowWidget::FrameRect() const
{
    return geometry().marginsAdded(FrameMargins());
}

void WindowWidget::AttachNative(QWidget* native)
{
    if (m_native)
        m_native->deleteLater();
    m_native = native;
    native->setParent(ClientArea());
    native->lower(); // below the child windows
    Watch(native);
    PlaceNative();
    native->show();
}

QWidget* WindowWidget::ClientArea()
{
    if (!m_clientArea) {
        m_clientArea = new ClientAreaWidget(this);
        m_clientArea->setGeometry(ClientRect());
        m_clientArea->show();
    }
    return m_clientArea;
}

ClientAreaWidget::ClientAreaWidget(WindowWidget* gate) : QWidget(gate), m_gate(gate)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::PreventContextMenu);
}

bool ClientAreaWidget::event(QEvent* e)
{
    if (!m_gate->Hwnd())
        return QWidget::event(e);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        GateScope scope;
        m_gate->Mouse(static_cast<QMouseEvent*>(e), false);
        e->accept();
        return true;
    }
    case QEvent::Wheel: {
        GateScope scope;
        m_gate->Wheel(static_cast<QWheelEvent*>(e), false);
        e->accept();
        return true;
    }
    case QEvent::ContextMenu:
        e->accept();
        return true;
    default:
        return QWidget::event(e);
    }
}

void WindowWidget::Watch(QObject* o)
{
    o->installEventFilter(this);
    for (QObject* c : o->children()) {
        if (c->isWidgetType())
            Watch(c);
    }
}

void WindowWidget::PlaceNative()
{
    if (!m_clientArea)
        return;
    QRect client = ClientRect();
    m_clientArea->setGeometry(client);
    if (m_native)
        m_native->setGeometry(QRect(QPoint(0, 0), client.size()));
}

bool WindowWidget::event(QEvent* e)
{
    if (!m_hwnd)
        return QWidget::event(e);
    GateScope scope;
    // A window manager's frame comes after the window shows, often without a move of the client:
    // the first event that finds it takes it into the table (PlaceFramed).
    if (!m_frameSeen && isWindow() && !m_applying &&
        (e->type() == QEvent::Paint || e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) &&
        !FrameMargins().isNull()) {
        QTimer::singleShot(0, this, [this] {
            if (m_hwnd && isWindow() && !m_applying && !m_frameSeen)
                TopLevelGeometryChanged();
        });
    }
    switch (e->type()) {
    case QEvent::Paint:
        Paint(static_cast<QPaintEvent*>(e));
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        Mouse(static_cast<QMouseEvent*>(e), false);
        e->accept();
        return true;
    case QEvent::Wheel:
        Wheel(static_cast<QWheelEvent*>(e), false);
        e->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        Key(static_cast<QKeyEvent*>(e), false);
        e->accept();
        return true;
    case QEvent::ShortcutOverride:
        e->accept(); // keys go to the window; accelerators are the message loop's business
        return true;
    case QEvent::ContextMenu:
        e->accept(); // WM_CONTEXTMENU comes from the default processing of the button and keys
        return true;
    case QEvent::Close: {
        HWND self = m_hwnd;
        if (lw::ui::SystemMenuAllowsClose(self))
            SendMessageA(self, WM_SYSCOMMAND, SC_CLOSE, 0);
        e->ignore(); // the window closes by DestroyWindow, or not at all
        return true;
    }
    case QEvent::Move:
    case QEvent::Resize:
        if (isWindow() && !m_applying)
            TopLevelGeometryChanged();
        if (e->type() == QEvent::Resize)
            PlaceNative();
        return QWidget::event(e);
    case QEvent::WindowStateChange:
        if (!m_applying)
            StateChanged();
        return QWidget::event(e);
    case QEvent::WindowActivate:
        // Qt tells every widget of the window; only the top-level window is activated; a control
        // taking it would take the focus from the one its dialog gave it (the name field of a
        // prompt lost the keys typed into it so).
        if (!isWindow())
            return QWidget::event(e);
        if (g_expectActivate == m_hwnd || !IsWindow(g_expectActivate)) {
            g_expectActivate = nullptr;
            if (GetActiveWindow() != m_hwnd)
                Activate(m_hwnd, true, false);
        }
        return QWidget::event(e);
    case QEvent::WindowDeactivate:
        if (isWindow() && !IsWindow(g_expectActivate) && GetActiveWindow() == m_hwnd)
            Activate(nullptr, true, false);
        return QWidget::event(e);
    default:
        return QWidget::event(e);
    }
}

bool WindowWidget::eventFilter(QObject* watched, QEvent* e)
{
    if (!m_hwnd || !m_native)
        return false;
    GateScope scope;
    switch (e->type()) {
    case QEvent::ChildAdded:
        if (auto* c = static_cast<QChildEvent*>(e)->child(); c && c->isWidgetType())
            Watch(c);
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return !Mouse(static_cast<QMouseEvent*>(e), true);
    case QEvent::Wheel:
        return !Wheel(static_cast<QWheelEvent*>(e), true);
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return !Key(static_cast<QKeyEvent*>(e), true);
    case QEvent::FocusIn:
        if (GetFocus() != m_hwnd)
            ChangeFocus(m_hwnd, true);
        return false;
    case QEvent::ContextMenu: {
        auto* ce = static_cast<QContextMenuEvent*>(e);
        LPARAM pos = ce->reason() == QContextMenuEvent::Keyboard
                         ? static_cast<LPARAM>(-1)
                         : MAKELPARAM(ce->globalPos().x(), ce->globalPos().y());
        return !Deliver(m_hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hwnd), pos, true);
    }
    default:
        return false;
    }
}

bool WindowWidget::Mouse(QMouseEvent* e, bool native)
{
    HWND self = m_hwnd;
    SyncButtons(e->buttons());
    SyncModifiers(e->modifiers());
    QPoint global = e->globalPosition().toPoint();
    SetCursorPosTracked(global.x(), global.y());
    POINT screen{global.x(), global.y()};

    HWND capture = GetCapture();
    HWND target = capture ? capture : InputTarget(self);
    if (!target)
        return false;
    WindowPtr w = FindQuiet(target);
    if (!w)
        return false;
    UINT base; // the WM_LBUTTONDOWN-style message of the button, or WM_MOUSEMOVE
    WPARAM xbutton = 0;
    switch (e->button()) {
    case Qt::LeftButton:
        base = WM_LBUTTONDOWN;
        break;
    case Qt::RightButton:
        base = WM_RBUTTONDOWN;
        break;
    case Qt::MiddleButton:
        base = WM_MBUTTONDOWN;
        break;
    case Qt::XButton1:
        base = WM_XBUTTONDOWN;
        xbutton = 1;
        break;
    case Qt::XButton2:
        base = WM_XBUTTONDOWN;
        xbutton = 2;
        break;
    default:
        base = WM_MOUSEMOVE;
        break;
    }
    int kind = 0; // 0 move, 1 down, 2 up, 3 double click
    if (base != WM_MOUSEMOVE) {
        if (e->type() == QEvent::MouseButtonPress)
            kind = 1;
        else if (e->type() == QEvent::MouseButtonRelease)
            kind = 2;
        else
            kind = (w->cls->style & CS_DBLCLKS) ? 3 : 1;
    } else if (e->type() != QEvent::MouseMove) {
        return false;
    }

    LRESULT hit = HTCLIENT;
    if (!capture) {
        for (;;) {
            hit = SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
            if (hit != HTTRANSPARENT)
                break;
            HWND parent = GetAncestor(target, GA_PARENT);
            if (!parent || IsRoot(parent))
                return false;
            target = parent;
        }
        w = FindQuiet(target);
        if (!w)
            return false;
    }
    bool client = capture || hit == HTCLIENT || hit == HTNOWHERE;
    if (!client && e->type() == QEvent::MouseButtonDblClick && base != WM_MOUSEMOVE)
        kind = 3; // the non-client area gets double clicks without CS_DBLCLKS
    if (client && (kind == 1 || kind == 3)) {
        const DWORD now = GetTickCount();
        LastPress& last = g_lastPress;
        bool paired = false;
        if (kind == 1 && (w->cls->style & CS_DBLCLKS) && last.warped && !last.paired &&
            last.window == target && last.message == base && now - last.time <= GetDoubleClickTime() &&
            std::abs(screen.x - last.warpTo.x) * 2 <= GetSystemMetrics(SM_CXDOUBLECLK) &&
            std::abs(screen.y - last.warpTo.y) * 2 <= GetSystemMetrics(SM_CYDOUBLECLK)) {
            kind = 3;
            paired = true;
        } else if (kind == 3 && last.paired) {
            kind = 1; // Qt pairs this press with the one already paired here
        }
        last = LastPress{target, base, now, false, {}, paired};
    }
    UINT message = base == WM_MOUSEMOVE ? WM_MOUSEMOVE : base + static_cast<UINT>(kind - 1);
    if (base == WM_MOUSEMOVE && kind == 0)
        message = WM_MOUSEMOVE;
    if (!client)
        message = message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    g_mouseWindow = target;
    if (!capture)
        SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                     MAKELPARAM(static_cast<WORD>(hit), message));
    if (!IsWindow(target))
        return false;

    if (kind == 1 || kind == 3) {
        HWND root = GetAncestor(target, GA_ROOT);
        const bool inactive = root && root != GetActiveWindow() && GetAncestor(root, GA_PARENT) == Desktop();
        // A press in a child window is announced too, even in the active window: a view takes the
        // focus and its frame the activation that way.
        if (root && (inactive || target != root)) {
            LRESULT r = SendMessageA(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root),
                                     MAKELPARAM(static_cast<WORD>(hit), base + (kind == 3 ? 2 : 0)));
            if (inactive && r != MA_NOACTIVATE && r != MA_NOACTIVATEANDEAT)
                Activate(root, false, true);
            if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT)
                return false;
        }
        // Button presses tell the parents first.
        for (HWND cur = target;;) {
            HWND parent;
            LPARAM lp;
            {
                std::lock_guard<std::mutex> g(TableLock());
                Window* c = FindLocked(cur);
                if (!c || IsRoot(c->parent) || (c->exStyle & WS_EX_NOPARENTNOTIFY))
                    break;
                parent = c->parent;
                Window* p = FindLocked(parent);
                if (!p)
                    break;
                POINT o = ClientOriginLocked(*p);
                lp = MAKELPARAM(screen.x - o.x, screen.y - o.y);
            }
            SendMessageA(parent, WM_PARENTNOTIFY, MAKEWPARAM(base, xbutton), lp);
            cur = parent;
        }
        if (!IsWindow(target))
            return false;
    }

    WPARAM wParam;
    LPARAM lParam;
    if (client) {
        POINT pt = screen;
        ScreenToClient(target, &pt);
        wParam = MouseKeyFlags() | (xbutton << 16);
        lParam = MAKELPARAM(pt.x, pt.y);
    } else {
        wParam = static_cast<WPARAM>(hit) | (xbutton << 16);
        lParam = MAKELPARAM(screen.x, screen.y);
    }
    return Deliver(target, message, wParam, lParam, native && target == self);
}

bool WindowWidget::Wheel(QWheelEvent* e, bool native)
{
    HWND self = m_hwnd;
    // The wheel's key state is the event's, not what the last mouse event left.
    SyncButtons(e->buttons());
    SyncModifiers(e->modifiers());
    QPoint global = e->globalPosition().toPoint();
    // On this desktop the wheel goes to the window under the pointer, not to the focus.
    HWND target = InputTarget(self);
    if (!target)
        return false;
    QPoint delta = e->angleDelta();
    bool passed = false;
    if (delta.y() != 0)
        passed = Deliver(target, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeyFlags(), delta.y()),
                         MAKELPARAM(global.x(), global.y()), native && target == self);
    if (delta.x() != 0)
        passed = Deliver(target, WM_MOUSEHWHEEL, MAKEWPARAM(MouseKeyFlags(), -delta.x()),
                         MAKELPARAM(global.x(), global.y()), native && target == self) ||
                 passed;
    return passed;
}

bool WindowWidget::Key(QKeyEvent* e, bool native)
{
    HWND self = m_hwnd;
    bool press = e->type() == QEvent::KeyPress;
    Qt::KeyboardModifiers mods = e->modifiers();
    UINT vk = VirtualKeyOf(e->key(), mods);
    QString qtText = e->text();
    if (!vk && qtText.isEmpty())
        return false;
    if (!vk)
        vk = VK_PACKET;
    SyncModifiers(mods);
    SetKeyDown(vk, press);
    bool shift = (mods & Qt::ShiftModifier) != 0;
    bool control = (mods & Qt::ControlModifier) != 0;
    bool alt = (mods & Qt::AltModifier) != 0 || (vk == VK_MENU && press);

    HWND target = GetFocus();
    if (!target || !IsWindow(target))
        target = self;
    {
        std::lock_guard<std::mutex> g(TableLock());
        Window* t = FindLocked(target);
        if (!t || !EnabledChainLocked(*t))
            return false;
    }
    bool sys = (alt && !control) || vk == VK_F10 || vk == VK_MENU;
    UINT message = press ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    bool extended = false;
    UINT scan = ScanCodeOf(vk, (mods & Qt::KeypadModifier) != 0, &extended);
    LPARAM lParam = 1 | (static_cast<LPARAM>(scan & 0xFF) << 16);
    if (extended)
        lParam |= static_cast<LPARAM>(KF_EXTENDED) << 16;
    if (alt)
        lParam |= static_cast<LPARAM>(KF_ALTDOWN) << 16;
    if (!press)
        lParam |= static_cast<LPARAM>(KF_REPEAT | KF_UP) << 16;
    else if (e->isAutoRepeat())
        lParam |= static_cast<LPARAM>(KF_REPEAT) << 16;

    GateKey key{target, message, lParam, {}, {}};
    if (press) {
        bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
        key.text = Printable(qtText) && !control ? qtText.toUtf8().toStdString()
                                                 : CharsOfKey(vk, shift, control, caps);
    }
    GateKey* outer = CurrentGateKey();
    CurrentGateKey() = &key;
    bool passed = Deliver(target, message, vk, lParam, native && target == self);
    CurrentGateKey() = outer;
    for (MSG& c : key.chars) {
        if (!IsWindow(c.hwnd))
            break;
        passed = Deliver(c.hwnd, c.message, c.wParam, c.lParam, native && c.hwnd == self) && passed;
    }
    return passed;
}

void WindowWidget::PlaceFramed()
{
    const QMargins m = FrameMargins();
    WindowPtr w = FindQuiet(m_hwnd);
    if (m_frameSeen || m.isNull() || !w)
        return;
    DWORD style, exStyle;
    RECT window, frame;
    {
        std::lock_guard<std::mutex> g(TableLock());
        style = w->style;
        exStyle = w->exStyle;
        window = w->window;
        frame = w->frame;
    }
    const RECT seen{m.left(), m.top(), m.right(), m.bottom()};
    NoteFrame(style, exStyle, seen);
    // The place the program gave is the frame's corner, as on Windows: where the manager put its
    // frame around the client instead (a frame it did not know yet), the window goes there; the
    // client keeps its size.
    if (std::memcmp(&frame, &seen, sizeof seen) != 0 && !(style & (WS_MINIMIZE | WS_MAXIMIZE)) &&
        windowState() == Qt::WindowNoState && FrameRect().topLeft() != QPoint(window.left, window.top)) {
        m_applying = true;
        move(window.left, window.top);
        m_applying = false;
    }
    KeepFrameOnOwner();
    m_frameSeen = true;
}

bool WindowWidget::KeepFrameOnOwner()
{
    const QMargins m = FrameMargins();
    if (m_frameSeen || m.isNull())
        return false;
    m_frameSeen = true;
    // An owned window placed on its owner's client area (a dialog at its template's place) keeps
    // its frame there, as on Windows, where the place given is the frame's: a manager's frame that
    // sticks out above or left of that area (over the owner's menu bar) moves the window in by as
    // much. A window placed elsewhere stays where the manager put it.
    // Only the dialogs among them (floating bars and frames, tool windows, place their frames
    // themselves).
    if (windowType() != Qt::Dialog)
        return false;
    WindowWidget* owner = WidgetOf(FindQuiet(GetWindow(m_hwnd, GW_OWNER)));
    if (!owner || !owner->isVisible() || !owner->ClientArea())
        return false;
    // Where Qt shows the owner's client area (below its menu bar) and the owner's own top.
    const QWidget* area = owner->ClientArea();
    QRect client(area->mapToGlobal(QPoint(0, 0)), area->size());
    for (const QMenuBar* bar : owner->findChildren<QMenuBar*>(Qt::FindDirectChildrenOnly))
        if (bar->isVisible())
            client.setTop(std::max(client.top(), bar->mapToGlobal(QPoint(0, bar->height())).y()));
    const QPoint top = owner->mapToGlobal(QPoint(0, 0));
    const QRect frame = FrameRect();
    const QRect inner = geometry();
    // The window's own area lies on the owner's, its frame over the owner's menu bar or edge.
    const int dx = frame.left() < client.left() && inner.left() >= top.x() ? client.left() - frame.left() : 0;
    const int dy = frame.top() < client.top() && inner.top() >= top.y() ? client.top() - frame.top() : 0;
    if (!dx && !dy)
        return false;
    m_applying = true;
    move(frame.left() + dx, frame.top() + dy);
    m_applying = false;
    return true;
}

void WindowWidget::TopLevelGeometryChanged()
{
    WindowPtr w = FindQuiet(m_hwnd);
    if (!w)
        return;
    // A hidden window is moved by nobody but the program, which the table has already; Qt's news
    // of it comes from the manager letting it go.
    if (!isVisible())
        return;
    // While the manager makes its frame Qt may report the frame window before the manager sized it
    // (smaller than the client, a passing 1 x 1): no news of the window.
    if (FrameBeingMade())
        return;
    // The manager's framing is no move of the user's.
    const bool framing = !m_frameSeen && !FrameMargins().isNull();
    if (m_remapping > 0 && !framing) {
        // A window shown again stays where it was, as on Windows: while the manager maps it anew
        // Qt reports it elsewhere for a moment (at the screen's corner, its frame not known yet).
        // The report of its own place ends that; at most kRemapReports others are passed over.
        const QRect f = FrameRect();
        RECT window;
        {
            std::lock_guard<std::mutex> g(TableLock());
            window = w->window;
        }
        if (f == QRect(window.left, window.top, window.right - window.left, window.bottom - window.top)) {
            m_remapping = 0;
        } else {
            --m_remapping;
            return;
        }
    }
    if (framing)
        PlaceFramed();
    QMargins m = FrameMargins();
    QRect f = FrameRect();
    WINDOWPOS wp{m_hwnd, nullptr, f.x(), f.y(), f.width(), f.height(), SWP_NOZORDER | SWP_NOACTIVATE};
    const RECT outside{f.x(), f.y(), f.x() + f.width(), f.y() + f.height()};
    bool normal = false, moved = false, frameChanged = false, same = false;
    {
        std::lock_guard<std::mutex> g(TableLock());
        normal = !(w->style & (WS_MINIMIZE | WS_MAXIMIZE));
        moved = std::memcmp(&w->window, &outside, sizeof outside) != 0;
    }
    if (moved && normal && !framing && windowState() == Qt::WindowNoState) {
        if (!m_outsideLoop) {
            m_outsideLoop = new QTimer(this);
            m_outsideLoop->setSingleShot(true);
            QObject::connect(m_outsideLoop, &QTimer::timeout, this, [this] {
                if (m_hwnd && IsWindow(m_hwnd))
                    SendMessageA(m_hwnd, WM_EXITSIZEMOVE, 0, 0);
            });
        }
        if (!m_outsideLoop->isActive())
            SendMessageA(m_hwnd, WM_ENTERSIZEMOVE, 0, 0);
        m_outsideLoop->start(kOutsideLoopQuietMs);
        w = FindQuiet(m_hwnd);
        if (!w)
            return;
    }
    {
        std::lock_guard<std::mutex> g(TableLock());
        RECT old = w->window;
        RECT oldClient = w->client;
        RECT now{f.x(), f.y(), f.x() + f.width(), f.y() + f.height()};
        // The non-client parts the procedure asked for stay; Qt's frame may change.
        int ncL = oldClient.left - w->frame.left, ncT = oldClient.top - w->frame.top;
        int ncR = (old.right - old.left) - oldClient.right - w->frame.right;
        int ncB = (old.bottom - old.top) - oldClient.bottom - w->frame.bottom;
        RECT client{m.left() + ncL, m.top() + ncT, f.width() - m.right() - ncR,
                    f.height() - m.bottom() - ncB};
        client.right = std::max(client.left, client.right);
        client.bottom = std::max(client.top, client.bottom);
        const RECT frame{m.left(), m.top(), m.right(), m.bottom()};
        frameChanged = std::memcmp(&w->frame, &frame, sizeof frame) != 0;
        w->frame = frame;
        // The manager's frame is new: the window hears of it as of a frame change of its own.
        if (frameChanged)
            wp.flags |= SWP_FRAMECHANGED;
        same =
            std::memcmp(&old, &now, sizeof now) == 0 && std::memcmp(&oldClient, &client, sizeof client) == 0;
        if (!same) {
            if (old.left == now.left && old.top == now.top)
                wp.flags |= SWP_NOMOVE;
            if (old.right - old.left == now.right - now.left && old.bottom - old.top == now.bottom - now.top)
                wp.flags |= SWP_NOSIZE;
            if (old.left + oldClient.left == now.left + client.left &&
                old.top + oldClient.top == now.top + client.top)
                wp.flags |= kNoClientMove;
            if (oldClient.right - oldClient.left == client.right - client.left &&
                oldClient.bottom - oldClient.top == client.bottom - client.top)
                wp.flags |= kNoClientSize;
            w->window = now;
            w->client = client;
            if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE)))
                w->normal = now;
        }
    }
    if (!same)
        CallProc(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    // The limits are the manager's sizes less its frame.
    if (frameChanged && IsWindow(w->hwnd))
        SyncWidgetSizeLimits(w);
}

void WindowWidget::StateChanged()
{
    WindowPtr w = FindQuiet(m_hwnd);
    if (!w || !isWindow())
        return;
    Qt::WindowStates s = windowState();
    DWORD style;
    {
        std::lock_guard<std::mutex> g(TableLock());
        style = w->style;
    }
    // The window manager's buttons reach the procedure as the system commands of ours.
    UINT command = 0;
    if ((s & Qt::WindowMinimized) && !(style & WS_MINIMIZE))
        command = SC_MINIMIZE;
    else if ((s & Qt::WindowMaximized) && !(s & Qt::WindowMinimized) && !(style & WS_MAXIMIZE))
        command = SC_MAXIMIZE;
    else if (!(s & (Qt::WindowMinimized | Qt::WindowMaximized)) && (style & (WS_MINIMIZE | WS_MAXIMIZE)))
        command = SC_RESTORE;
    if (!command)
        return;
    HWND self = m_hwnd;
    SendMessageA(self, WM_SYSCOMMAND, command, 0);
    // A procedure that kept the state has the window shown as it is.
    w = FindQuiet(self);
    if (!w || !w->widget)
        return;
    {
        std::lock_guard<std::mutex> g(TableLock());
        style = w->style;
    }
    int now = (style & WS_MINIMIZE) ? SW_MINIMIZE : (style & WS_MAXIMIZE) ? SW_MAXIMIZE : SW_RESTORE;
    Qt::WindowStates want = now == SW_MINIMIZE   ? Qt::WindowMinimized
                            : now == SW_MAXIMIZE ? Qt::WindowMaximized
                                                 : Qt::WindowNoState;
    if ((w->widget->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) != want)
        WidgetShowState(w, now);
}

// --- The layer's changes, carried to the widgets ---

namespace
{

// Qt's frame of a top-level widget; before a manager framed it, the one it gave the last window of
// the kind (it frames a window only once it shows).
RECT FrameOf(const WindowWidget* widget, DWORD style, DWORD exStyle)
{
    const QMargins m = widget->FrameMargins();
    return m.isNull() ? ExpectedFrame(style, exStyle) : RECT{m.left(), m.top(), m.right(), m.bottom()};
}

} // namespace

bool CreateWidget(const WindowPtr& w)
{
    DWORD style, exStyle;
    HWND parent, owner;
    bool topLevel;
    {
        std::lock_guard<std::mutex> g(TableLock());
        style = w->style;
        exStyle = w->exStyle;
        parent = w->parent;
        owner = w->owner;
        topLevel = IsRoot(parent);
    }
    QWidget* parentWidget = nullptr;
    Qt::WindowFlags flags;
    if (topLevel) {
        parentWidget = WidgetOf(FindQuiet(owner));
        flags = TopLevelFlags(style, exStyle, owner != nullptr);
    } else {
        WindowWidget* parentGate = WidgetOf(FindQuiet(parent));
        if (!parentGate)
            return false;
        parentWidget = parentGate->ClientArea();
    }
    auto* widget = new WindowWidget(w->hwnd, parentWidget, flags);
    w->widget = widget;
    if (topLevel) {
        widget->CreateWindowNow(); // Qt's frame is known from now on
        const RECT frame = FrameOf(widget, style, exStyle);
        QMargins m(frame.left, frame.top, frame.right, frame.bottom);
        std::lock_guard<std::mutex> g(TableLock());
        w->frame = frame;
        w->client =
            RECT{m.left(), m.top(), std::max<LONG>(m.left(), w->window.right - w->window.left - m.right()),
                 std::max<LONG>(m.top(), w->window.bottom - w->window.top - m.bottom())};
    } else {
        widget->lower(); // new children go to the bottom of their siblings
        // Qt shows a child it was never told to hide together with its parent: one made without
        // WS_VISIBLE under a parent not shown yet stays hidden until it is shown itself.
        if (!(style & WS_VISIBLE)) {
            widget->m_applying = true;
            widget->hide();
            widget->m_applying = false;
        }
    }
    SyncWidgetGeometry(w);
    return true;
}

void DestroyWidget(Window& w, bool root)
{
    WindowWidget* widget = w.widget;
    w.widget = nullptr;
    if (!widget)
        return;
    widget->Detach();
    if (!root)
        return;
    widget->hide();
    if (g_gateDepth > 0 || CurrentPaint())
        widget->deleteLater();
    else
        delete widget;
}

void SyncWidgetGeometry(const WindowPtr& w)
{
    WindowWidget* widget = WidgetOf(w);
    if (!widget)
        return;
    RECT window, frame;
    bool topLevel;
    {
        std::lock_guard<std::mutex> g(TableLock());
        window = w->window;
        frame = w->frame;
        topLevel = IsRoot(w->parent);
    }
    widget->m_applying = true;
    if (topLevel) {
        const QSize size(std::max<LONG>(0, window.right - window.left - frame.left - frame.right),
                         std::max<LONG>(0, window.bottom - window.top - frame.top - frame.bottom));
        // The table's size is the window's: limits given to the window manager never change it.
        if (const QSize least = widget->minimumSize().boundedTo(size); least != widget->minimumSize())
            widget->setMinimumSize(least);
        if (const QSize most = widget->maximumSize().expandedTo(size); most != widget->maximumSize())
            widget->setMaximumSize(most);
        // Qt places the frame once it knows it, the client before.
        if (widget->FrameMargins().isNull())
            widget->move(window.left + frame.left, window.top + frame.top);
        else
            widget->move(window.left, window.top);
        widget->resize(size);
    } else {
        // The parent's client area holds it: its rectangle is in client coordinates already.
        widget->setGeometry(window.left, window.top, window.right - window.left, window.bottom - window.top);
    }
    widget->m_applying = false;
    widget->PlaceNative();
}

void SyncWidgetSizeLimits(const WindowPtr& w)
{
    WindowWidget* widget = WidgetOf(w);
    // Without a window system nobody but the program sizes the window.
    static const bool windowSystem = QGuiApplication::platformName() != QLatin1String("offscreen") &&
                                     QGuiApplication::platformName() != QLatin1String("minimal");
    if (!widget || !widget->isWindow() || !windowSystem)
        return;
    DWORD style;
    RECT window, frame;
    {
        std::lock_guard<std::mutex> g(TableLock());
        style = w->style;
        window = w->window;
        frame = w->frame;
    }
    QSize least(0, 0), most(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (style & WS_THICKFRAME) {
        // Track sizes measure the whole window, the manager's frame included; Qt's limits the
        // widget inside it.
        const MINMAXINFO mmi = AskMinMaxInfo(w->hwnd);
        const int across = frame.left + frame.right, down = frame.top + frame.bottom;
        if (mmi.ptMaxTrackSize.x != GetSystemMetrics(SM_CXMAXTRACK) ||
            mmi.ptMaxTrackSize.y != GetSystemMetrics(SM_CYMAXTRACK))
            most = QSize(std::clamp<int>(mmi.ptMaxTrackSize.x - across, 1, QWIDGETSIZE_MAX),
                         std::clamp<int>(mmi.ptMaxTrackSize.y - down, 1, QWIDGETSIZE_MAX));
        least = QSize(std::clamp<int>(mmi.ptMinTrackSize.x - across, 0, most.width()),
                      std::clamp<int>(mmi.ptMinTrackSize.y - down, 0, most.height()));
        // What the program made stays: the limits hold the manager's sizing only.
        const QSize now(std::max<LONG>(0, window.right - window.left - across),
                        std::max<LONG>(0, window.bottom - window.top - down));
        least = least.boundedTo(now);
        most = most.expandedTo(now);
    }
    if (!IsWindow(w->hwnd) || WidgetOf(w) != widget)
        return;
    widget->m_applying = true;
    widget->setMinimumSize(least);
    widget->setMaximumSize(most);
    widget->m_applying = false;
}

namespace
{

// A window manager cuts a caption that does not fit beside its buttons: a top-level window with a
// caption is made wide enough for its text (in the bold caption face), the icon and the buttons its
// styles ask for, before it shows.
void WidenForCaption(const WindowPtr& w)
{
    DWORD style, exStyle;
    RECT window, frame;
    std::string text;
    {
        std::lock_guard<std::mutex> g(TableLock());
        style = w->style;
        exStyle = w->exStyle;
        window = w->window;
        frame = w->frame;
        text = w->text;
    }
    const bool framed = frame.top > 0 || ExpectedFrame(style, exStyle).top > 0; // a manager draws it
    if ((style & WS_CAPTION) != WS_CAPTION || (style & (WS_MINIMIZE | WS_MAXIMIZE)) || text.empty() ||
        !framed)
        return;
    QFont font = QApplication::font();
    font.setBold(true);
    const int textWidth = QFontMetrics(font).horizontalAdvance(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    const int button = std::max<int>(frame.top, GetSystemMetrics(SM_CYCAPTION));
    int buttons = 1; // the icon
    if (style & WS_SYSMENU)
        ++buttons;
    if (style & WS_MINIMIZEBOX)
        ++buttons;
    if (style & WS_MAXIMIZEBOX)
        ++buttons;
    const int needed = textWidth + (buttons + 1) * button + frame.left + frame.right;
    if (window.right - window.left >= needed)
        return;
    SetWindowPos(w->hwnd, nullptr, 0, 0, needed, window.bottom - window.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

void SyncWidgetVisible(const WindowPtr& w, bool visible, bool activate)
{
    WindowWidget* widget = WidgetOf(w);
    if (!widget)
        return;
    if (visible && widget->isWindow()) {
        WidenForCaption(w);
        if (WidgetOf(w) != widget)
            return;
        SyncWidgetSizeLimits(w);
    }
    if (visible && widget->isWindow() && !widget->isVisible()) {
        widget->m_remapping = widget->m_shownBefore ? WindowWidget::kRemapReports : 0;
        widget->m_shownBefore = true;
        // Only the reports of the mapping itself are passed over: where no manager reports the
        // window's own place (it did not move), a later move is the user's again.
        if (widget->m_remapping)
            QTimer::singleShot(WindowWidget::kRemapQuietMs, widget, [widget] { widget->m_remapping = 0; });
    }
    widget->m_applying = true;
    widget->setVisible(visible);
    widget->m_applying = false;
    if (visible)
        WidgetUpdate(w, nullptr, true, false);
    if (visible && widget->isWindow()) {
        RaiseTopLevel(widget);
        // Qt settles the frame when the window shows: keep the window rectangle we were given.
        QMargins m = widget->FrameMargins();
        bool changed;
        {
            std::lock_guard<std::mutex> g(TableLock());
            changed = m.left() != w->frame.left || m.top() != w->frame.top || m.right() != w->frame.right ||
                      m.bottom() != w->frame.bottom;
        }
        if (changed) {
            RECT r;
            {
                std::lock_guard<std::mutex> g(TableLock());
                r = w->window;
            }
            SetWindowPos(w->hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        }
        if (activate)
            WidgetActivate(w);
    }
}

void SyncWidgetZOrder(HWND parent, HWND moved)
{
    std::vector<HWND> order;
    std::vector<HWND> raise; // bottom first
    {
        std::lock_guard<std::mutex> g(TableLock());
        Window* p = FindLocked(parent);
        if (!p)
            return;
        order = p->children;
        if (moved && IsRoot(parent)) {
            auto at = std::find(order.begin(), order.end(), moved);
            for (auto it = std::make_reverse_iterator(at == order.end() ? at : at + 1); it != order.rend();
                 ++it) {
                bool owned = *it == moved;
                Window* o = FindLocked(*it);
                for (int depth = 0; !owned && o && o->owner && depth < 64; ++depth, o = FindLocked(o->owner))
                    owned = o->owner == moved;
                if (owned)
                    raise.push_back(*it);
            }
        }
    }
    if (IsRoot(parent) && !raise.empty()) {
        for (HWND h : raise)
            if (WindowWidget* top = WidgetOf(FindQuiet(h)); top && top->isVisible())
                RaiseTopLevel(top);
        return;
    }
    if (IsRoot(parent)) {
        if (!order.empty())
            if (WindowWidget* top = WidgetOf(FindQuiet(order.front())); top && top->isVisible())
                RaiseTopLevel(top);
        return;
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (WindowWidget* c = WidgetOf(FindQuiet(*it)))
            c->raise();
    }
}

void SyncWidgetParent(const WindowPtr& w)
{
    WindowWidget* widget = WidgetOf(w);
    if (!widget)
        return;
    DWORD style, exStyle;
    HWND parent, owner;
    bool visible;
    {
        std::lock_guard<std::mutex> g(TableLock());
        style = w->style;
        exStyle = w->exStyle;
        parent = w->parent;
        owner = w->owner;
        visible = (w->style & WS_VISIBLE) != 0;
    }
    widget->m_applying = true;
    if (IsRoot(parent)) {
        widget->setParent(WidgetOf(FindQuiet(owner)), TopLevelFlags(style, exStyle, owner != nullptr));
    } else {
        WindowWidget* parentGate = WidgetOf(FindQuiet(parent));
        widget->setParent(parentGate ? parentGate->ClientArea() : nullptr, Qt::Widget);
    }
    widget->m_applying = false;
    if (IsRoot(parent)) {
        widget->CreateWindowNow();
        const RECT frame = FrameOf(widget, style, exStyle);
        std::lock_guard<std::mutex> g(TableLock());
        w->frame = frame;
    } else {
        std::lock_guard<std::mutex> g(TableLock());
        w->frame = RECT{};
    }
    SyncWidgetGeometry(w);
    if (!IsRoot(parent))
        SyncWidgetZOrder(parent);
    widget->m_applying = true;
    widget->setVisible(visible);
    widget->m_applying = false;
}

void SyncWidgetTitle(const WindowPtr& w)
{
    WindowWidget* widget = WidgetOf(w);
    if (!widget || !widget->isWindow())
        return;
    std::string text;
    {
        std::lock_guard<std::mutex> g(TableLock());
        text = w->text;
    }
    widget->setWindowTitle(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void SyncWidgetFrame(const WindowPtr& w)
{
    WindowWidget* widget = WidgetOf(w);
    if (!widget)
        return;
    if (widget->isWindow()) {
        DWORD style, exStyle;
        bool owned;
        {
            std::lock_guard<std::mutex> g(TableLock());
            style = w->style;
            exStyle = w->exStyle;
            owned = w->owner != nullptr;
        }
        Qt::WindowFlags f = TopLevelFlags(style, exStyle, owned);
        if (f != widget->windowFlags()) {
            bool visible = widget->isVisible();
            widget->m_applying = true;
            widget->setWindowFlags(f);
            widget->CreateWindowNow();
            widget->m_applying = false;
            SyncWidgetGeometry(w);
            if (visible) {
                widget->m_applying = true;
                widget->show();
                widget->m_applying = false;
            }
        }
    }
    widget->update();
}

void WidgetSetFocus(const WindowPtr& w)
{
    WindowWidget* widget = WidgetOf(w);
    if (!widget)
        return;
    QWidget* target = widget->Native() ? widget->Native() : widget;
    target->setFocus(Qt::OtherFocusReason);
}

void WidgetClearFocus(const WindowPtr& w)
{
    if (WindowWidget* widget = WidgetOf(w)) {
        QWidget* focus = widget->Native() ? widget->Native() : widget;
        focus->clearFocus();
    }
}

void WidgetActivate(const WindowPtr& w)
{
    WindowWidget* widget = WidgetOf(w);
    if (!widget || !widget->isVisible())
        return;
    QWidget* window = widget->window();
    if (window->isActiveWindow())
        return;
    g_expectActivate = WindowOfWidget(window);
    window->activateWindow();
}

void WidgetUpdate(const WindowPtr& w, const RECT* rect, bool erase, bool now)
{
    WindowWidget* widget = WidgetOf(w);
    if (!widget)
        return;
    QRect client = widget->ClientRect();
    QRect r = rect ? QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top)
                         .intersected(QRect(0, 0, client.width(), client.height()))
                   : QRect(0, 0, client.width(), client.height());
    if (!r.isEmpty()) {
        widget->m_update += r;
        if (erase)
            widget->m_erase += r;
        widget->update(r.translated(client.topLeft()));
    }
    // WM_PAINT now, whether or not Qt has shown the window yet; Qt shows the picture later.
    if (now && !widget->m_update.isEmpty() && widget->isVisible() && widget->updatesEnabled())
        widget->PaintBacking(false);
}

void WidgetValidate(const WindowPtr& w, const RECT* rect)
{
    WindowWidget* widget = WidgetOf(w);
    if (!widget)
        return;
    if (!rect) {
        widget->m_update = QRegion();
        widget->m_erase = QRegion();
        return;
    }
    QRect r(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    widget->m_update -= r;
    widget->m_erase -= r;
}

bool WidgetUpdateRect(const WindowPtr& w, RECT* rect)
{
    WindowWidget* widget = WidgetOf(w);
    if (!widget || widget->m_update.isEmpty())
        return false;
    QRect b = widget->m_update.boundingRect();
    *rect = RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    return true;
}

void WidgetGrabMouse(const WindowPtr& w, bool grab)
{
    WindowWidget* widget = WidgetOf(w);
    if (!widget)
        return;
    if (!PlatformManagesWindows())
        return;
    if (grab && widget->isVisible())
        widget->grabMouse();
    else if (!grab && QWidget::mouseGrabber() == widget)
        widget->releaseMouse();
}

void WidgetSetCursor(HWND hwnd, HCURSOR cursor)
{
    if (!hwnd)
        hwnd = GetCapture() ? GetCapture() : g_mouseWindow;
    WindowWidget* widget = WidgetOf(FindQuiet(hwnd));
    if (!widget)
        return;
    int shape = cursor ? CursorShapeOf(cursor) : static_cast<int>(Qt::BlankCursor);
    QWidget* target = widget->Native() ? widget->Native() : widget;
    if (shape < 0) {
        if (const QCursor* custom = CustomCursorOf(cursor))
            target->setCursor(*custom);
        return;
    }
    target->setCursor(QCursor(static_cast<Qt::CursorShape>(shape)));
}

void WidgetShowState(const WindowPtr& w, int cmd)
{
    WindowWidget* widget = WidgetOf(w);
    if (!widget || !widget->isWindow())
        return;
    Qt::WindowStates s = cmd == SW_MAXIMIZE   ? Qt::WindowMaximized
                         : cmd == SW_MINIMIZE ? Qt::WindowMinimized
                                              : Qt::WindowNoState;
    widget->m_applying = true;
    widget->setWindowState(s);
    widget->m_applying = false;
}

void WidgetSetUpdatesEnabled(const WindowPtr& w, bool enabled)
{
    if (WindowWidget* widget = WidgetOf(w))
        widget->setUpdatesEnabled(enabled);
}

void WidgetAlert(const WindowPtr& w)
{
    if (WindowWidget* widget = WidgetOf(w))
        QApplication::alert(widget);
}

POINT GuiCursorPos()
{
    return ToPoint(QCursor::pos());
}

void NoteCursorWarp(int x, int y)
{
    g_lastPress.warped = true;
    g_lastPress.warpTo = POINT{x, y};
}

void GuiSetCursorPos(int x, int y)
{
    QCursor::setPos(x, y);
}

void GuiBeep()
{
    if (OnGuiThread()) {
        QApplication::beep();
        return;
    }
    if (g_loop)
        QMetaObject::invokeMethod(
            g_loop, [] { QApplication::beep(); }, Qt::QueuedConnection);
}

} // namespace lw::ui

using namespace lw::ui;

DWORD lw::GuiThreadId()
{
    return g_guiThread.load();
}

QWidget* lw::WidgetOfWindow(HWND hwnd)
{
    return GateOf(hwnd);
}

HWND lw::WindowOfWidget(const QWidget* widget)
{
    for (const QWidget* cur = widget; cur; cur = cur->parentWidget()) {
        if (auto* gate = dynamic_cast<const WindowWidget*>(cur))
            return gate->Hwnd();
    }
    return nullptr;
}

BOOL lw::AttachNativeWidget(HWND hwnd, QWidget* native)
{
    WindowWidget* gate = GateOf(hwnd);
    if (!gate || !native) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    gate->AttachNative(native);
    return TRUE;
}

QWidget* lw::NativeWidgetOfWindow(HWND hwnd)
{
    WindowWidget* gate = GateOf(hwnd);
    return gate ? gate->Native() : nullptr;
}

BOOL lw::RunPickMode(HWND window, PickFilter filter, void* context, const bool* done)
{
    if (!OnGuiThread() || !filter || !done || g_pick.filter)
        return FALSE;
    g_pick = Pick{filter, context};
    lw::ui::ModalLoop loop;
    loop.hwnd = window;
    loop.keepGoing = [](void* flag) -> BOOL { return !*static_cast<const bool*>(flag); };
    loop.ctx = const_cast<bool*>(done);
    if (!*done)
        lw::ui::RunModal(loop);
    g_pick = Pick{};
    return TRUE;
}

void lw::EndPickMode(HWND window)
{
    lw::ui::EndModal(window);
}

void lw::CollectInputGui()
{
    if (!OnGuiThread() || !TheGuiLoop())
        return;
    GuiLoop* loop = TheGuiLoop();
    ++loop->m_pumpBlocked;
    ++loop->m_queueInput;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --loop->m_queueInput;
    --loop->m_pumpBlocked;
    loop->Wake();
}

BOOL lw::GetMessageGui(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (!OnGuiThread() || !TheGuiLoop())
        return GetMessageA(msg, hwnd, filterMin, filterMax);
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    GuiLoop* loop = TheGuiLoop();
    ++loop->m_pumpBlocked;
    ++loop->m_queueInput;
    while (!PeekMessageA(msg, hwnd, filterMin, filterMax, PM_REMOVE))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    --loop->m_queueInput;
    --loop->m_pumpBlocked;
    loop->Wake();
    return msg->message == WM_QUIT ? FALSE : TRUE;
}
