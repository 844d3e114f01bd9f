// Sending, posting and dispatching window messages; the calls that cross threads.

#include "WindowTable.h"

#include "win32/debug.h"
#include "win32/thread.h"
#include "win32/tick.h"

#include <atomic>
#include <mutex>
#include <set>

namespace lw::ui
{
namespace
{

// Messages reach a window procedure directly when the window belongs to the calling thread, and
// through the other thread's queue otherwise. Function calls cross threads on two registered
// messages whose lParam points to a record; a record is followed only if it is still in the set of
// live calls, and taking it out claims it. DispatchSent receives what other threads send, while
// RunPostedCall picks posted calls out of a message loop. EnsureInit registers both messages and
// the dispatcher, so the sending and posting entry points call it first.
std::atomic<UINT> g_callMessage{0};
std::atomic<UINT> g_postedCallMessage{0};
std::atomic<PreTranslateHook> g_preTranslate{nullptr};

// A synchronous call. It lives on the stack of CallOnWindowThread, which waits for the answer.
struct CallRecord {
    void (*fn)(void*);
    void* ctx;
};

// An asynchronous call, on the heap. Whoever claims it hands ctx either to fn or to drop, not to
// both, and deletes the record.
struct PostedCall {
    void (*fn)(void*);
    void* ctx;
    void (*drop)(void*);
};

// Calls in flight, so that a forged message never makes the layer call through a stray pointer.
std::mutex g_callsLock;
std::set<const void*>& LiveCalls()
{
    static auto* calls = new std::set<const void*>;
    return *calls;
}

void AddLive(const void* p)
{
    std::lock_guard<std::mutex> g(g_callsLock);
    LiveCalls().insert(p);
}

// True for the one caller that removes the record; a second delivery of the same pointer gets
// false and must not touch it.
bool TakeLive(const void* p)
{
    std::lock_guard<std::mutex> g(g_callsLock);
    return LiveCalls().erase(p) != 0;
}

// Runs on the receiving thread. A null window with the call message means a CallRecord; the 1
// returned after running it is how CallOnWindowThread knows that fn ran.
LRESULT DispatchSent(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!hwnd && message == g_callMessage.load()) {
        auto* call = reinterpret_cast<CallRecord*>(lParam);
        if (!TakeLive(call))
            return 0;
        call->fn(call->ctx);
        return 1;
    }
    WindowPtr w = FindQuiet(hwnd);
    // The window may have gone while the message was waiting, and a procedure runs only on its
    // window's own thread.
    if (!w || w->thread != GetCurrentThreadId())
        return 0;
    return CallProc(w, message, wParam, lParam);
}

// The key being delivered on this thread, if there is one; TranslateMessage compares messages with
// it.
thread_local GateKey* t_gateKey = nullptr;

} // namespace

GateKey*& CurrentGateKey()
{
    return t_gateKey;
}

void EnsureInit()
{
    static std::once_flag once;
    // Nothing called in here may call EnsureInit, since call_once would wait for itself.
    // RegisterWindowMessageA leaves it out for that reason to hold.
    std::call_once(once, [] {
        lw::SetSentMessageDispatcher(&DispatchSent);
        InstallDCProvider();
        g_callMessage.store(RegisterWindowMessageA("QzCallOnWindowThread"));
        g_postedCallMessage.store(RegisterWindowMessageA("QzPostedCallOnWindowThread"));
        RegisterControlClasses();
    });
    OnGuiThread(); // sets the GUI thread up when this is it
}

UINT CallMessage()
{
    return g_callMessage.load();
}

UINT PostedCallMessage()
{
    return g_postedCallMessage.load();
}

void SetPreTranslateHook(PreTranslateHook hook)
{
    g_preTranslate.store(hook);
}

// Runs the procedure on the calling thread; callers check first that the thread is the window's.
// The procedure is read under the lock but called after its release, because it may call back into
// functions that take the same lock.
LRESULT CallProc(const WindowPtr& w, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc;
    {
        std::lock_guard<std::mutex> g(TableLock());
        if (w->state == WindowState::Dead)
            return 0;
        proc = w->proc;
    }
    return proc ? proc(w->hwnd, message, wParam, lParam) : 0;
}

// Across threads this blocks without a time limit until the other thread answers. A 0 can be the
// procedure's answer or a failed delivery; the caller can't tell them apart.
LRESULT Send(const WindowPtr& w, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (w->thread == GetCurrentThreadId())
        return CallProc(w, message, wParam, lParam);
    if (IsRoot(w->hwnd))
        return 0;
    LRESULT result = 0;
    lw::EnsureMessageQueue();
    if (!lw::SendMessageToThread(w->thread, w->hwnd, message, wParam, lParam, &result, INFINITE))
        return 0;
    return result;
}

// Takes over ctx even on failure, when drop gets it before FALSE is returned. drop must not be
// null here; PostToWindowThread puts an empty function in its place.
BOOL PostCall(const WindowPtr& w, void (*fn)(void*), void* ctx, void (*drop)(void*))
{
    auto* call = new PostedCall{fn, ctx, drop};
    // Must precede the post: the target thread may run and delete the record before
    // PostToThreadQueue returns. After a successful post the record is no longer touched here.
    AddLive(call);
    if (!lw::PostToThreadQueue(w->thread, w->hwnd, PostedCallMessage(), 0, reinterpret_cast<LPARAM>(call))) {
        TakeLive(call);
        drop(ctx);
        delete call;
        return FALSE;
    }
    return TRUE;
}

// A call posted to a thread rather than to one of its windows.
BOOL PostThreadCall(DWORD thread, void (*fn)(void*), void* ctx, void (*drop)(void*))
{
    auto* call = new PostedCall{fn, ctx, drop};
    AddLive(call);
    // Thread 0 counts as a failed post and takes the same cleanup path.
    if (!thread ||
        !lw::PostToThreadQueue(thread, nullptr, PostedCallMessage(), 0, reinterpret_cast<LPARAM>(call))) {
        TakeLive(call);
        drop(ctx);
        delete call;
        return FALSE;
    }
    return TRUE;
}

// True means the message was a posted call and needs no further handling, even when its record was
// no longer live. The test for 0 covers the time before registration, when the id is still 0 and
// would match WM_NULL.
bool RunPostedCall(const MSG& msg)
{
    if (msg.message != PostedCallMessage() || msg.message == 0)
        return false;
    auto* call = reinterpret_cast<PostedCall*>(msg.lParam);
    if (!TakeLive(call))
        return true;
    // A call for a window that has gone is dropped, so ctx is still released. A call posted to a
    // thread has no window and runs.
    if (!msg.hwnd || FindQuiet(msg.hwnd))
        call->fn(call->ctx);
    else
        call->drop(call->ctx);
    delete call;
    return true;
}

void ProcessMessage(MSG& msg)
{
    // Posted calls come first, so the hook doesn't see them. A message the hook takes is neither
    // translated nor dispatched.
    if (RunPostedCall(msg) || RepostForEndedModal(msg))
        return;
    PreTranslateHook hook = g_preTranslate.load();
    if (hook && hook(&msg))
        return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

} // namespace lw::ui

using namespace lw::ui;

BOOL lw::CallOnWindowThread(HWND hwnd, void (*fn)(void*), void* ctx)
{
    EnsureInit();
    WindowPtr w = Find(hwnd);
    if (!w || !fn)
        return FALSE;
    if (w->thread == GetCurrentThreadId()) {
        fn(ctx);
        return TRUE;
    }
    CallRecord call{fn, ctx};
    AddLive(&call);
    lw::EnsureMessageQueue();
    LRESULT result = 0;
    // The null window is what makes DispatchSent read lParam as a CallRecord.
    BOOL sent = lw::SendMessageToThread(w->thread, nullptr, CallMessage(), 0, reinterpret_cast<LPARAM>(&call),
                                        &result, INFINITE);
    // Needed when the send failed: the record is about to leave the stack, and a late delivery
    // must find it no longer live.
    TakeLive(&call);
    return sent && result == 1;
}

BOOL lw::PostToWindowThread(HWND hwnd, void (*fn)(void*), void* ctx, void (*drop)(void*))
{
    EnsureInit();
    WindowPtr w = Find(hwnd);
    // ctx is dropped on failure here as well, so the caller never has to release it after FALSE.
    if (!w || !fn || IsRoot(hwnd)) {
        if (drop)
            drop(ctx);
        return FALSE;
    }
    return PostCall(
        w, fn, ctx, drop ? drop : [](void*) {});
}

BOOL lw::PostToGuiThread(void (*fn)(void*), void* ctx, void (*drop)(void*))
{
    EnsureInit();
    if (!drop)
        drop = [](void*) {};
    if (!fn) {
        drop(ctx);
        return FALSE;
    }
    const DWORD gui = lw::GuiThreadId();
    // With no GUI thread known, the call goes to the calling thread's own queue.
    return PostThreadCall(gui ? gui : GetCurrentThreadId(), fn, ctx, drop);
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    EnsureInit();
    if (hwnd == HWND_BROADCAST) {
        HWND desktop = Desktop();
        for (HWND h = GetWindow(desktop, GW_CHILD); h;) {
            // Taken before sending, because the handler may destroy h.
            HWND next = GetWindow(h, GW_HWNDNEXT);
            SendMessageA(h, message, wParam, lParam);
            h = next;
        }
        return 0;
    }
    WindowPtr w = Find(hwnd);
    if (!w)
        return 0;
    return Send(w, message, wParam, lParam);
}

// Returns 1 or 0 for delivery and puts the procedure's answer in result. The timeout counts only
// across threads; on the window's own thread the call runs to its end.
LRESULT SendMessageTimeoutA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            DWORD_PTR* result)
{
    EnsureInit();
    WindowPtr w = Find(hwnd);
    if (!w)
        return 0;
    LRESULT r = 0;
    if (w->thread == GetCurrentThreadId()) {
        r = CallProc(w, message, wParam, lParam);
    } else {
        lw::EnsureMessageQueue();
        if (!lw::SendMessageToThread(w->thread, hwnd, message, wParam, lParam, &r, timeout))
            return 0;
    }
    if (result)
        *result = static_cast<DWORD_PTR>(r);
    return 1;
}

BOOL SendNotifyMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    EnsureInit();
    WindowPtr w = Find(hwnd);
    if (!w)
        return FALSE;
    // On its own thread the window gets the message at once; otherwise it is queued and the caller
    // doesn't wait.
    if (w->thread == GetCurrentThreadId()) {
        CallProc(w, message, wParam, lParam);
        return TRUE;
    }
    return lw::PostToThreadQueue(w->thread, hwnd, message, wParam, lParam);
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    EnsureInit();
    // Without a window this is a message to the calling thread itself.
    if (!hwnd) {
        lw::EnsureMessageQueue();
        return PostThreadMessageA(GetCurrentThreadId(), message, wParam, lParam);
    }
    if (hwnd == HWND_BROADCAST) {
        for (HWND h = GetWindow(Desktop(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
            PostMessageA(h, message, wParam, lParam);
        return TRUE;
    }
    WindowPtr w = Find(hwnd);
    if (!w)
        return FALSE;
    if (IsRoot(hwnd)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return lw::PostToThreadQueue(w->thread, hwnd, message, wParam, lParam);
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg)
        return 0;
    // ProcessMessage has done this already, but loops that call DispatchMessageA directly, such as
    // the caption tracking loops, need it here.
    if (RunPostedCall(*msg))
        return 0;
    if (msg->message == WM_TIMER) {
        TIMERPROC proc = nullptr;
        bool live = TimerMessageTaken(*msg, &proc);
        // A timer with a procedure doesn't reach the window procedure, even if the timer is dead.
        // With lParam 0 the message goes on to the window like others.
        if (msg->lParam) {
            // Only the procedure of a live timer is called: lParam is never followed otherwise.
            if (live && proc && reinterpret_cast<LPARAM>(proc) == msg->lParam)
                proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
            return 0;
        }
    }
    if (!msg->hwnd)
        return 0;
    WindowPtr w = Find(msg->hwnd);
    if (!w)
        return 0;
    if (w->thread != GetCurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return 0;
    }
    return CallProc(w, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    UINT charMessage = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    GateKey* gate = CurrentGateKey();
    // True when this is the very key being delivered: its text is then already known, and the
    // characters are collected in the gate's list instead of being posted.
    bool fromGate =
        gate && gate->hwnd == msg->hwnd && gate->message == msg->message && gate->lParam == msg->lParam;
    std::string text;
    if (fromGate) {
        text = gate->text;
    } else {
        // GetKeyState is negative while a key is down; its lowest bit is the toggle state, which
        // is what matters for Caps Lock.
        bool shift = GetKeyState(VK_SHIFT) < 0;
        bool control = GetKeyState(VK_CONTROL) < 0;
        bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
        text = CharsOfKey(static_cast<UINT>(msg->wParam), shift, control, caps);
    }
    if (text.empty())
        return FALSE;
    // One message per byte, so a two-byte text gives two. The unsigned type keeps a byte such as
    // 0xE9 at 0xE9 in wParam instead of sign-extending it.
    for (unsigned char c : text) {
        MSG m = *msg;
        m.message = charMessage;
        m.wParam = c;
        if (fromGate)
            gate->chars.push_back(m);
        else
            PostMessageA(msg->hwnd, charMessage, c, msg->lParam);
    }
    return TRUE;
}

UINT RegisterWindowMessageA(LPCSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> g(TableLock());
    // The message id is the name's atom, so the table lock must be held while it is added.
    ATOM atom = AddAtomLocked(name);
    if (!atom)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return atom;
}
