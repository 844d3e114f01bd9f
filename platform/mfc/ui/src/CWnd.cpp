// CWnd: attaching objects to windows, the window procedure that feeds message maps, command
// routing and reflection, and the member forms of the window functions.

#include "mfc/CWnd.h"

#include "DlgInternal.h"
#include "MenuInternal.h"
#include "WindowTable.h"
#include "mfc/CException.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "mfc/afxcmn.h"
#include "mfc/appservices.h"
#include "mfc/debug.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <strings.h>
#include <unordered_map>

// Ties C++ objects to windows and turns window messages into calls of their handlers. A permanent
// object is stored with its window by Attach, while FromHandle makes temporary ones that live in a
// per-thread map until idle time. AfxWndProc finds the permanent object, and AfxCallWndProc
// records the message in t_current, which Default and the reflection to child controls read, then
// calls WindowProc, OnWndMsg and, if nothing handled it, DefWindowProc. Commands and notifications
// are offered to the sending control first and then go through OnCmdMsg. Destruction ends in
// OnNcDestroy, which detaches the object before PostNcDestroy, where it may delete itself.
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

namespace
{

// The message this thread is handling now. AfxCallWndProc saves and restores it around each call,
// so nested messages do not disturb the outer handler.
thread_local MSG t_current{};

// FromHandle's temporary objects of this thread; deleted at idle and when the thread ends.
struct TempMap {
    std::unordered_map<HWND, CWnd*> objects;
    ~TempMap() { Clear(); }
    void Clear()
    {
        // The map is emptied before the objects are deleted, so a destructor that looks up a
        // handle cannot change the container being walked. A null m_hWnd keeps the destructor away
        // from the window, which lives on.
        auto all = std::move(objects);
        objects.clear();
        for (auto& [h, w] : all) {
            w->m_hWnd = nullptr;
            delete w;
        }
    }
};
thread_local TempMap t_temps;

// A temporary object of the control's own class, so that the usual cast of GetDlgItem's answer to
// the control's class points at an object of that class.
template <class C> CWnd* NewOf()
{
    return new C;
}

// Chooses the C++ class by the window's class name, without regard to case: an "EDIT" window gets
// a CEdit, an unlisted class a plain CWnd. If the name cannot be read, the zeroed buffer matches
// nothing and the result is a CWnd too.
CWnd* NewTemporaryObject(HWND hWnd)
{
    static const struct {
        const char* cls;
        CWnd* (*make)();
    } controls[] = {
        {"ComboBox", &NewOf<CComboBox>},
        {"Edit", &NewOf<CEdit>},
        {"ListBox", &NewOf<CListBox>},
        {"Button", &NewOf<CButton>},
        {"Static", &NewOf<CStatic>},
        {"ScrollBar", &NewOf<CScrollBar>},
        {"SysListView32", &NewOf<CListCtrl>},
        {"msctls_progress32", &NewOf<CProgressCtrl>},
        {"msctls_trackbar32", &NewOf<CSliderCtrl>},
        {"msctls_updown32", &NewOf<CSpinButtonCtrl>},
    };
    char name[64] = {};
    ::GetClassNameA(hWnd, name, sizeof name);
    for (const auto& c : controls)
        if (::strcasecmp(name, c.cls) == 0)
            return c.make();
    return new CWnd;
}

const char kAfxWnd[] = "AfxWnd";

void RegisterFrameworkClass()
{
    static std::once_flag once;
    // Several threads may create their first window at once; call_once lets one of them register.
    // The class has DefWindowProcA as its procedure, because AttachOnCreate puts AfxWndProc in for
    // each window. CS_GLOBALCLASS makes it usable with whatever instance handle the creator
    // passes.
    std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = DefWindowProcA;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = kAfxWnd;
        wc.style |= CS_GLOBALCLASS;
        RegisterClassA(&wc);
    });
}

HWND SafeHwnd(const CWnd* w)
{
    return w ? w->m_hWnd : nullptr;
}

// The parent of a child, the owner of a top-level window.
HWND ParentOwner(HWND h)
{
    // ::GetParent alone would not do: it gives null for an owned window that has neither WS_CHILD
    // nor WS_POPUP, so the owner is asked for directly.
    return (GetWindowLongA(h, GWL_STYLE) & WS_CHILD) ? ::GetParent(h) : ::GetWindow(h, GW_OWNER);
}

BOOL PreTranslateHook(MSG* msg)
{
    // The thread's filters come first; the modal dialog's handling sees only what they leave.
    return AfxPreTranslateMessage(msg) || lw::ui::ModalDialogPreTranslate(msg);
}

BOOL IdleHook(LONG count)
{
    // A thread without an object still gets the two-step idle work of CWinThread::OnIdle: pass 0
    // asks for another pass, pass 1 deletes the temporary objects and stops.
    if (CWinThread* thread = AfxGetThread())
        return thread->OnIdle(count);
    if (count >= 1)
        CWnd::DeleteTempMap();
    return count < 1;
}

// The framework's parts of the window layer are set up when the library loads.
const bool g_hooksInstalled = [] {
    lw::ui::SetPreTranslateHook(&PreTranslateHook);
    lw::ui::SetIdleHook(&IdleHook);
    return true;
}();

} // namespace

// These wrap the special z-order handles, so that their addresses can be given to SetWindowPos,
// which passes on just m_hWnd.
const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

CWnd::CWnd() : m_hWnd(nullptr), m_pfnSuper(nullptr), m_nFlags(0), m_nModalResult(0), m_hWndOwner(nullptr)
{
}

// Stores the handle without attaching: messages do not reach this object, and its destructor
// leaves the window alone unless Attach made the link.
CWnd::CWnd(HWND hWnd)
    : m_hWnd(hWnd), m_pfnSuper(nullptr), m_nFlags(0), m_nModalResult(0), m_hWndOwner(nullptr)
{
}

CWnd::~CWnd()
{
    // Only the window's permanent object takes the window with it; temporaries and wrappers do
    // not. The derived parts are already destroyed here, so messages sent during the destruction
    // reach CWnd's own handlers, not overrides. A class that needs its handlers must destroy the
    // window in its own destructor.
    if (m_hWnd && lw::ui::WindowObject(m_hWnd) == this) {
        TRACE("Warning: a CWnd is deleted while its window lives; the window is destroyed now\n");
        ::DestroyWindow(m_hWnd);
        // Normally OnNcDestroy has detached the object by now. If the window survived, the link is
        // cut so that it does not keep a pointer to a deleted object.
        if (lw::ui::WindowObject(m_hWnd) == this)
            Detach();
    }
}

HWND CWnd::GetSafeHwnd() const
{
    // The framework lets code ask a null pointer; the compiler must not assume it away.
    const CWnd* volatile self = this;
    return self ? self->m_hWnd : nullptr;
}

// --- Objects and windows ---

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    return hWnd ? static_cast<CWnd*>(lw::ui::WindowObject(hWnd)) : nullptr;
}

// Gives the permanent object if there is one, else this thread's temporary one, made on first use.
// The same handle yields the same pointer until the map is cleared at idle time or the window gets
// a permanent object, so callers must not store the pointer.
CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    if (CWnd* w = FromHandlePermanent(hWnd))
        return w;
    auto& temps = t_temps.objects;
    auto it = temps.find(hWnd);
    if (it != temps.end())
        return it->second;
    auto* w = NewTemporaryObject(hWnd);
    w->m_hWnd = hWnd;
    temps.emplace(hWnd, w);
    return w;
}

void CWnd::DeleteTempMap()
{
    t_temps.Clear();
}

// Links object and window both ways. It fails for a null handle and for a window that already has
// a permanent object, so a window never has two.
BOOL CWnd::Attach(HWND hWndNew)
{
    if (!hWndNew || FromHandlePermanent(hWndNew) || !lw::ui::SetWindowObject(hWndNew, this))
        return FALSE;
    // A temporary object for the window is no longer needed.
    auto it = t_temps.objects.find(hWndNew);
    // Pointers to this temporary object that were handed out by FromHandle become invalid here.
    if (it != t_temps.objects.end()) {
        it->second->m_hWnd = nullptr;
        delete it->second;
        t_temps.objects.erase(it);
    }
    m_hWnd = hWndNew;
    return TRUE;
}

// Breaks the link but neither destroys the window nor restores its procedure. If AfxWndProc is
// still installed, later messages go to DefWindowProcA; UnsubclassWindow puts the earlier
// procedure back first.
HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (h && lw::ui::WindowObject(h) == this)
        lw::ui::SetWindowObject(h, nullptr);
    m_hWnd = nullptr;
    return h;
}

WNDPROC* CWnd::GetSuperWndProcAddr()
{
    return &m_pfnSuper;
}

// Takes over an existing window. The object is attached first, because messages may arrive as soon
// as AfxWndProc is installed and must find it. On FALSE the window is unchanged.
BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!Attach(hWnd))
        return FALSE;
    PreSubclassWindow();
    auto old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    // If AfxWndProc was installed already it must not be saved as the earlier procedure:
    // DefWindowProc would call it, it would come back to this object, and the calls would never
    // end.
    if (old != &AfxWndProc)
        *GetSuperWndProcAddr() = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    HWND item = pParent ? ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID)) : nullptr;
    return item ? SubclassWindow(item) : FALSE;
}

HWND CWnd::UnsubclassWindow()
{
    // Without a saved procedure there is nothing to restore, and the window is only detached.
    if (m_pfnSuper) {
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        m_pfnSuper = nullptr;
    }
    return Detach();
}

// The creation hook set by CreateEx calls this with the new window and the waiting object. It does
// the work of SubclassWindow: for the framework's own class the saved procedure is DefWindowProcA,
// for a class such as "Edit" the control's own, which Default then reaches.
void CWnd::AttachOnCreate(HWND hWnd, void* pWnd)
{
    auto* self = static_cast<CWnd*>(pWnd);
    self->Attach(hWnd);
    self->PreSubclassWindow();
    auto old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    if (old != &AfxWndProc)
        *self->GetSuperWndProcAddr() = old;
}

// --- Creating ---

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    // A null class name asks for the framework's class, registered on first need. An override may
    // change any field of cs, since CreateEx creates the window from it; returning FALSE stops the
    // creation.
    if (!cs.lpszClass) {
        RegisterFrameworkClass();
        cs.lpszClass = kAfxWnd;
    }
    return TRUE;
}

// Called when m_hWnd is set but AfxWndProc is not yet installed, so an override can use the handle
// while messages still go to the earlier procedure.
void CWnd::PreSubclassWindow()
{
}

// The last call an object gets for its window. A class whose objects live on the heap may delete
// itself here, as CThreadToolTip does, so callers touch nothing of the object afterwards.
void CWnd::PostNcDestroy()
{
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x,
                    int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam)
{
    // CREATESTRUCT lists height before width and y before x, the reverse of this function's
    // parameters.
    CREATESTRUCT cs{lpParam, AfxGetInstanceHandle(),     nIDorHMenu,     hWndParent,    nHeight,  nWidth, y,
                    x,       static_cast<LONG>(dwStyle), lpszWindowName, lpszClassName, dwExStyle};
    if (!PreCreateWindow(cs)) {
        // An object that deletes itself in PostNcDestroy must be freed on this path too, although
        // it never had a window. After FALSE the caller may therefore hold a dead pointer.
        PostNcDestroy();
        return FALSE;
    }
    // CreateWindowExA sends messages before it returns the handle. The hook attaches the object
    // during the call, so that handlers of the early ones such as WM_CREATE can run.
    lw::ui::SetThreadCreateHook(&CWnd::AttachOnCreate, this);
    HWND hWnd =
        ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                          cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    if (lw::ui::ClearThreadCreateHook() && !hWnd) {
        // The window never existed, so no WM_NCDESTROY came to clean up.
        PostNcDestroy();
    }
    // Only the local handle is read here, since PostNcDestroy may have deleted the object.
    return hWnd ? TRUE : FALSE;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    // The rectangle's edges become position and size: {10, 20, 110, 60} gives x 10, y 20, width
    // 100 and height 40. For a child window the menu parameter carries the control id.
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, SafeHwnd(pParentWnd),
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, CCreateContext* pContext)
{
    // WS_CHILD is added whatever the caller passes; pContext reaches WM_CREATE as the creation
    // parameter.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, pContext);
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    HWND h = m_hWnd;
    // An attached object may delete itself in PostNcDestroy: after the call it is touched only when
    // it was not the window's permanent object (a temporary or a wrapper keeps m_hWnd behind).
    const bool attached = FromHandlePermanent(h) == this;
    BOOL r = ::DestroyWindow(h);
    // The test of attached keeps m_hWnd from being read when the object may have deleted itself.
    if (r && !attached && m_hWnd == h && !::IsWindow(h))
        m_hWnd = nullptr;
    return r;
}

// --- The window procedure ---

LRESULT AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    // A window can outlive its link to an object, for instance after Detach, and then gets default
    // handling.
    if (!pWnd)
        return ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
    return AfxCallWndProc(pWnd, hWnd, nMsg, wParam, lParam);
}

// Runs one message through the object's WindowProc with t_current set to it. A CException is
// caught here and turned into a result, so it does not pass through the window system's own calls.
// SendMessageToDescendants and the idle update call this directly, without the window's procedure.
LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    MSG outer = t_current;
    // Time and point are left zero, so GetCurrentMessage is good for the window, the message and
    // its parameters only.
    t_current = MSG{hWnd, nMsg, wParam, lParam, 0, {0, 0}};
    LRESULT lResult = 0;
    try {
        lResult = pWnd->WindowProc(nMsg, wParam, lParam);
    } catch (CException* e) {
        CWinThread* thread = AfxGetThread();
        if (thread) {
            lResult = thread->ProcessWndProcException(e, &t_current);
        } else {
            char text[512];
            if (!e->GetErrorMessage(text, sizeof text))
                std::snprintf(text, sizeof text, "An unknown error occurred.");
            ::MessageBoxA(hWnd, text, AfxGetAppName(), MB_OK | MB_ICONEXCLAMATION);
            // A result of -1 from WM_CREATE makes the creation fail; for other messages 0 is
            // returned.
            lResult = nMsg == WM_CREATE ? -1 : 0;
        }
        // The exception object is released only after its text has been shown.
        e->Delete();
    }
    // A handler of WM_NCDESTROY that did not call the base one still leaves the object detached.
    if (nMsg == WM_NCDESTROY && lw::ui::WindowObject(hWnd) == pWnd) {
        pWnd->Detach();
        pWnd->PostNcDestroy();
    }
    t_current = outer;
    return lResult;
}

const MSG* CWnd::GetCurrentMessage()
{
    return &t_current;
}

LRESULT CWnd::Default()
{
    // Passes on the message as it arrived, not the handler's arguments: a handler that changes its
    // own copy of a point or flag does not change what the default procedure sees.
    return DefWindowProc(t_current.message, t_current.wParam, t_current.lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    // FALSE from OnWndMsg means not handled, and only then does the default procedure run.
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A subclassed control keeps its behaviour because its earlier procedure is called here;
    // DefWindowProcA serves objects without a saved one.
    if (m_pfnSuper)
        return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Looks for a handler and returns TRUE if one took the message, with its result in *pResult.
// WM_COMMAND and WM_NOTIFY do not use the message entries but go through OnCommand and OnNotify;
// the rest is searched from the most derived map to the base.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT lResult = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        lResult = 1;
    } else if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (!header || !header->hwndFrom || !OnNotify(wParam, lParam, &lResult))
            return FALSE;
    } else {
        // Each kind of control has its own colour message, but one WM_CTLCOLOR entry serves them
        // all. WM_CTLCOLOREDIT therefore matches an entry for itself or for WM_CTLCOLOR.
        UINT lookup = (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) ? WM_CTLCOLOR : message;
        bool found = false;
        for (const AFX_MSGMAP* map = GetMessageMap(); map && !found;
             map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
            for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
                // A registered message's variable is zero until it is registered, so message 0
                // must not match it. Command and notify entries belong to OnCmdMsg and are left
                // out.
                bool match = e->pnMessage ? *e->pnMessage == message && message != 0
                                          : (e->nMessage == message || e->nMessage == lookup) &&
                                                e->nMessage != WM_COMMAND && e->nMessage != WM_NOTIFY;
                if (!match)
                    continue;
                AFX_MSGCALL call{message, wParam, lParam, 0, 0, nullptr, 0};
                // A handler that returns FALSE ends the whole search, base maps included, and the
                // message goes to the default procedure.
                if (!e->pfn(this, call))
                    return FALSE;
                lResult = call.result;
                found = true;
                break;
            }
        }
        if (!found)
            return FALSE;
    }
    if (pResult)
        *pResult = lResult;
    return TRUE;
}

namespace
{
// Limits how deeply OnCommand may nest in one thread. The first call sees depth 0 and the
// sixteenth sees 15, so both run; a seventeenth inside them sees 16 and is refused.
constexpr int kMaxCommandDepth = 16;
thread_local int t_commandDepth = 0;
// Unlike the depth, these two are shared by the threads, hence atomic.
std::atomic<unsigned> g_commandOverflows{0};
std::atomic<UINT> g_lastOverflowId{0};

// Counts by scope, so the depth comes down again on an early return or when a handler throws.
struct CommandDepth {
    CommandDepth() { ++t_commandDepth; }
    ~CommandDepth() { --t_commandDepth; }
    CommandDepth(const CommandDepth&) = delete;
    CommandDepth& operator=(const CommandDepth&) = delete;
};
} // namespace

unsigned lw::ui::CommandRoutingOverflows(UINT* lastId)
{
    // The id and the count are read one after the other, so with other threads at work they may
    // belong to different overflows.
    if (lastId)
        *lastId = g_lastOverflowId.load();
    return g_commandOverflows.load();
}

// Splits a WM_COMMAND into id (low word), code (high word) and control (lParam), and returns TRUE
// when the command is finished. Without a control it came from a menu or accelerator; with one,
// the control may handle its own notification before this window does.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT nID = LOWORD(wParam);
    // A command handed from window to window until it comes back would end in a stack overflow.
    if (t_commandDepth >= kMaxCommandDepth) {
        g_lastOverflowId = nID;
        ++g_commandOverflows;
        TRACE("Error: command %u went round in its routing and is not run\n", nID);
        // TRUE reports the command as handled, which keeps it from being routed any further.
        return TRUE;
    }
    const CommandDepth depth;
    auto hWndCtrl = reinterpret_cast<HWND>(lParam);
    int nCode = HIWORD(wParam);
    if (!hWndCtrl) {
        // A menu or accelerator command: not when its update handler disabled it.
        if (nID == 0)
            return FALSE;
        // Asks the command's update handler without any user interface behind it: only Enable is
        // recorded, and setting a check or text does nothing.
        struct TestCmdUI : CCmdUI {
            BOOL m_bEnabled = TRUE;
            void Enable(BOOL bOn) override
            {
                m_bEnabled = bOn;
                m_bEnableChanged = TRUE;
            }
            void SetCheck(int) override {}
            void SetRadio(BOOL) override {}
            void SetText(LPCTSTR) override {}
        } state;
        state.m_nID = nID;
        // If no update handler exists m_bEnabled stays TRUE and the command runs. The handler
        // therefore runs once more before each such command, not just at idle time.
        OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state, nullptr);
        if (!state.m_bEnabled) {
            TRACE("Warning: command %u is disabled and is not executed\n", nID);
            return TRUE;
        }
        // The high word is 0 for a menu and 1 for an accelerator; both become CN_COMMAND so that
        // one map entry serves them.
        nCode = CN_COMMAND;
    } else {
        // Reflection takes the message from t_current, so this works only while the WM_COMMAND
        // itself is the current message.
        if (ReflectLastMsg(hWndCtrl))
            return TRUE; // the control handled its own notification
        if (nID == 0)
            return FALSE;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

// Offers a WM_NOTIFY to the sending control, then to the map entries of this window. OnWndMsg has
// checked that the header and its window handle are not null.
BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    HWND hWndCtrl = header->hwndFrom;
    UINT nID = static_cast<UINT>(::GetDlgCtrlID(hWndCtrl));
    // A tool tip (a popup, id 0) names the tool in idFrom, often a window handle: the map sees id 0.
    if (nID == 0 && !(::IsWindow(hWndCtrl) && (header->code + 549u) <= 29u))
        nID = static_cast<UINT>(header->idFrom);
    if (ReflectLastMsg(hWndCtrl, pResult))
        return TRUE;
    AFX_NOTIFY notify{pResult, header};
    // The code goes in the low word and WM_NOTIFY in the high word, which sets notifications apart
    // from plain commands in OnCmdMsg. A code of -530 is cut to 0xFDEE, so map entries must be
    // compared with the same 16 bits.
    return OnCmdMsg(nID, static_cast<int>(MAKELONG(static_cast<WORD>(header->code), WM_NOTIFY)), &notify,
                    nullptr);
}

// An override sees the messages this control's parent reflects; TRUE keeps them from the parent's
// own handling.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

// Turns a message the parent received into one for the control's own map, moved up by
// WM_REFLECT_BASE so that it cannot be mistaken for the control's ordinary messages. The qualified
// calls skip overrides of OnWndMsg and OnCmdMsg, yet GetMessageMap still supplies the derived
// class's map.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_PARENTNOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
        return CWnd::OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, pResult);
    case WM_COMMAND: {
        int nCode = HIWORD(wParam);
        // Id 0 is used because the control handles its own message and needs no id to tell senders
        // apart.
        if (CWnd::OnCmdMsg(0,
                           static_cast<int>(MAKELONG(static_cast<WORD>(nCode), WM_REFLECT_BASE + WM_COMMAND)),
                           nullptr, nullptr)) {
            if (pResult)
                *pResult = 1;
            return TRUE;
        }
        return FALSE;
    }
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        AFX_NOTIFY notify{pResult, header};
        // The handler's result travels through notify, which points at pResult.
        return CWnd::OnCmdMsg(
            0, static_cast<int>(MAKELONG(static_cast<WORD>(header->code), WM_REFLECT_BASE + WM_NOTIFY)),
            &notify, nullptr);
    }
    default:
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
            // The colour messages differ only in the kind of control, so they are gathered into
            // one: the device context, the window and the distance from WM_CTLCOLORMSGBOX, 1 for
            // WM_CTLCOLOREDIT. The structure is on the stack and valid only during the call.
            AFX_CTLCOLOR ctl{reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam),
                             message - WM_CTLCOLORMSGBOX};
            return CWnd::OnWndMsg(WM_REFLECT_BASE + WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&ctl), pResult);
        }
        return FALSE;
    }
}

BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult)
{
    // Only a control with a permanent object can take a reflected message, since a temporary one
    // has no message map of the program's own.
    CWnd* child = FromHandlePermanent(hWndChild);
    return child ? child->SendChildNotifyLastMsg(pResult) : FALSE;
}

BOOL CWnd::SendChildNotifyLastMsg(LRESULT* pResult)
{
    // Sends the parent's current message; calling this outside a message handler would reflect
    // stale or empty contents.
    return OnChildNotify(t_current.message, t_current.wParam, t_current.lParam, pResult);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::SendNotifyMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendNotifyMessageA(m_hWnd, message, wParam, lParam);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm)
{
    SendMessageToDescendants(m_hWnd, message, wParam, lParam, bDeep, bOnlyPerm);
}

// Visits the children in z-order, each before its own descendants. With bOnlyPerm the message goes
// straight to the permanent objects, but windows without one are still entered, because there may
// be objects further down.
void CWnd::SendMessageToDescendants(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep,
                                    BOOL bOnlyPerm)
{
    for (HWND child = ::GetTopWindow(hWnd); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (bOnlyPerm) {
            if (CWnd* w = FromHandlePermanent(child))
                AfxCallWndProc(w, child, message, wParam, lParam);
        } else {
            ::SendMessageA(child, message, wParam, lParam);
        }
        // The message may have destroyed the child, so it is checked before the search goes
        // deeper.
        if (bDeep && ::IsWindow(child) && ::GetTopWindow(child))
            SendMessageToDescendants(child, message, wParam, lParam, bDeep, bOnlyPerm);
    }
}

BOOL CWnd::PreTranslateMessage(MSG* pMsg)
{
    // The tool tip filter only watches, and the message goes on. An override that does not call
    // this one gets no tool tips for its window.
    if (m_nFlags & WF_TOOLTIPS)
        FilterToolTipMessage(pMsg);
    return FALSE;
}

// --- Tool tips ---

namespace
{

// The thread's one tool tip and the tool registered in it (the one under the mouse).
struct ThreadToolTips {
    // Null until a window with tool tips on first needs it.
    CToolTipCtrl* tip = nullptr;
    HWND window = nullptr; // whose tool is registered
    // The answer of OnToolHitTest for the registered tool; -1 stands for no tool.
    INT_PTR hit = -1;
    // Kept to recognise the same tool on the next mouse move and to name it when it is removed.
    // Its lpszText stays null, because the text may be freed after registering.
    TOOLINFOA info{};
};
thread_local ThreadToolTips t_toolTips;

// Owned by the window that first needed it; when that window goes, the tip goes with it.
class CThreadToolTip final : public CToolTipCtrl
{
  protected:
    void PostNcDestroy() override
    {
        // The thread's record is cleared before the object goes, so no later message uses a dead
        // pointer.
        if (t_toolTips.tip == this)
            t_toolTips = ThreadToolTips{};
        delete this;
    }
};

void ForgetTool()
{
    // Takes the tool out of the tip but keeps the tip for the next one. The record is cleared even
    // when the tip's window is already gone.
    if (t_toolTips.tip && t_toolTips.window && ::IsWindow(t_toolTips.tip->m_hWnd))
        t_toolTips.tip->SendMessage(TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&t_toolTips.info));
    t_toolTips.window = nullptr;
    t_toolTips.hit = -1;
    t_toolTips.info = TOOLINFOA{};
}

bool IsGroupBox(HWND h)
{
    char cls[16] = {};
    // The low four bits of a button's style hold its type, so they are compared as a number and
    // not tested as a flag.
    return ::GetClassNameA(h, cls, sizeof cls) && strcasecmp(cls, "Button") == 0 &&
           (::GetWindowLongA(h, GWL_STYLE) & 0x0F) == BS_GROUPBOX;
}

// A child dialog stands for its own controls, as it does for Tab.
bool HoldsControls(HWND h)
{
    if (!::GetWindow(h, GW_CHILD))
        return false;
    if (::GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)
        return true;
    char cls[16] = {};
    return ::GetClassNameA(h, cls, sizeof cls) && std::strcmp(cls, WC_DIALOG) == 0;
}

// The deepest shown and enabled control under the screen point, below parent. A group box lets the
// point through to what lies inside it (it comes first in z-order and covers its controls), a
// disabled control shows no tip, and a static text without id is no tool.
HWND ToolWindowAt(HWND parent, POINT screen)
{
    // Children come topmost first, so the first that fits is the one the user sees. Skipped
    // windows do not end the search: a sibling behind a group box or a disabled control can still
    // answer.
    for (HWND child = ::GetTopWindow(parent); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const DWORD style = static_cast<DWORD>(::GetWindowLongA(child, GWL_STYLE));
        if (!(style & WS_VISIBLE) || (style & WS_DISABLED) || IsGroupBox(child))
            continue;
        RECT r{};
        ::GetWindowRect(child, &r);
        if (!::PtInRect(&r, screen))
            continue;
        // A container gives way to a control inside it; if none lies under the point, the
        // container itself may be the tool.
        if (HoldsControls(child)) {
            if (HWND inner = ToolWindowAt(child, screen))
                return inner;
        }
        // An id of -1 reads as 0xFFFF in 16 bits. Leaving these out also keeps -1 free as the hit
        // test's answer for nothing found.
        if (static_cast<WORD>(::GetDlgCtrlID(child)) == 0xFFFF)
            continue;
        return child;
    }
    return nullptr;
}

} // namespace

BOOL CWnd::EnableToolTips(BOOL bEnable)
{
    if (bEnable) {
        m_nFlags |= WF_TOOLTIPS;
        return TRUE;
    }
    // The thread's tip may be showing another window's tool, which must stay; only this window's
    // own is hidden and forgotten.
    if (t_toolTips.window == m_hWnd) {
        CancelToolTips();
        ForgetTool();
    }
    m_nFlags &= ~WF_TOOLTIPS;
    return TRUE;
}

// Finds the control under a client point and returns its id, or -1. An override may report tools
// that are not windows, by setting uId, the rectangle and the text itself; text it supplies as a
// pointer must come from malloc, since FilterToolTipMessage frees it.
INT_PTR CWnd::OnToolHitTest(CPoint point, TOOLINFOA* pTI) const
{
    POINT screen = point;
    ::ClientToScreen(m_hWnd, &screen);
    HWND child = ToolWindowAt(m_hWnd, screen);
    if (!child)
        return -1;
    // A caller may pass null or a structure without its size set and still get the id.
    if (pTI && pTI->cbSize >= TTTOOLINFOA_V1_SIZE) {
        pTI->hwnd = m_hWnd;
        // The tool is named by the control's window handle, which TTF_IDISHWND announces. The text
        // is not given now but asked for by a notification when the tip is about to show.
        pTI->uId = reinterpret_cast<UINT_PTR>(child);
        pTI->uFlags |= TTF_IDISHWND;
        pTI->lpszText = LPSTR_TEXTCALLBACKA;
        if (!(::SendMessageA(child, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON))
            pTI->uFlags |= TTF_NOTBUTTON | TTF_CENTERTIP;
    }
    return ::GetDlgCtrlID(child);
}

// Feeds the thread's one tip from the messages that pass PreTranslateMessage. It finds the tool
// under the mouse, registers it when it differs from the last one, and relays the mouse message in
// that tool's coordinates. Keys hide the tip, and a button press removes the tool.
void CWnd::FilterToolTipMessage(MSG* pMsg)
{
    const UINT m = pMsg->message;
    // Button releases count as moves, so that the tool under the mouse is looked up again after a
    // click.
    const bool move = m == WM_MOUSEMOVE || m == WM_NCMOUSEMOVE || m == WM_LBUTTONUP || m == WM_RBUTTONUP ||
                      m == WM_MBUTTONUP;
    const bool press = (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST && !move) ||
                       (m >= WM_NCLBUTTONDOWN && m <= WM_NCMBUTTONDBLCLK);
    const bool key = m >= WM_KEYFIRST && m <= WM_KEYLAST;
    if (!move && !press && !key)
        return;
    // Only the nearest window with tool tips on, from the message's window up to its top level.
    HWND nearest = nullptr;
    // Each window up the parent chain gets the message in turn through WalkPreTranslateTree. This
    // search gives all of them the same answer, so only one handles it. It stops after the first
    // window that is not a child and does not go on to an owner.
    for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
        CWnd* w = FromHandlePermanent(h);
        if (w && (w->m_nFlags & WF_TOOLTIPS)) {
            nearest = h;
            break;
        }
        if (!(::GetWindowLongA(h, GWL_STYLE) & WS_CHILD))
            break;
    }
    if (nearest != m_hWnd)
        return;
    if (key) {
        if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN)
            CancelToolTips(TRUE);
        return;
    }
    if (!t_toolTips.tip || !::IsWindow(t_toolTips.tip->m_hWnd)) {
        // The old tip went with its owner window, so whatever was registered in it is forgotten as
        // well.
        t_toolTips = ThreadToolTips{};
        auto* tip = new CThreadToolTip;
        if (!tip->Create(this, TTS_ALWAYSTIP)) {
            delete tip;
            return;
        }
        t_toolTips.tip = tip;
    }
    CToolTipCtrl* tip = t_toolTips.tip;
    // The point from the message itself: the cursor may not have followed it.
    POINT pt{GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
    // A non-client move carries screen coordinates, the other mouse messages those of the window
    // they were sent to; both become client coordinates of this window.
    if (m == WM_NCMOUSEMOVE)
        ::ScreenToClient(m_hWnd, &pt);
    else
        ::MapWindowPoints(pMsg->hwnd, m_hWnd, &pt, 1);
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // A press counts as no tool, which makes it differ from a registered one and be removed.
    const INT_PTR hit = press ? -1 : OnToolHitTest(CPoint(pt), &ti);
    // The id alone is not enough, as two controls may share it; the window and the tool's uId must
    // agree too.
    const bool same = t_toolTips.window == m_hWnd && hit == t_toolTips.hit &&
                      ti.hwnd == t_toolTips.info.hwnd && ti.uId == t_toolTips.info.uId;
    if (!same) {
        // The old tool is removed first, so the tip never holds more than one.
        ForgetTool();
        if (hit != -1) {
            ti.uFlags &= ~TTF_SUBCLASS; // the mouse comes through here
            tip->SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
            tip->Activate(TRUE);
            // Recorded after the tool was added, for comparison with the next message.
            t_toolTips.window = m_hWnd;
            t_toolTips.hit = hit;
            t_toolTips.info = ti;
            t_toolTips.info.lpszText = nullptr;
        }
    }
    if (hit != -1) {
        // Relayed in the coordinates of the tool's window, where the tip looks for it.
        MSG relay = *pMsg;
        // For a tool that is a window uId is its handle; for a rectangle tool hwnd is the window
        // that contains it.
        relay.hwnd = (ti.uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(ti.uId) : ti.hwnd;
        POINT c = pt;
        ::MapWindowPoints(m_hWnd, relay.hwnd, &c, 1);
        // The point is now in client coordinates, so a non-client move is passed on as an ordinary
        // one.
        relay.message = m == WM_NCMOUSEMOVE ? WM_MOUSEMOVE : m;
        relay.lParam = MAKELPARAM(c.x, c.y);
        tip->RelayEvent(&relay);
    } else if (press) {
        // No tool is left, but the tip still hears of the press.
        tip->RelayEvent(pMsg);
    }
    // The callback marker and string resource ids are not memory and must not be freed.
    if (ti.lpszText != LPSTR_TEXTCALLBACKA && ti.lpszText && !IS_INTRESOURCE(ti.lpszText))
        std::free(ti.lpszText);
}

void CWnd::CancelToolTips(BOOL)
{
    if (t_toolTips.tip && ::IsWindow(t_toolTips.tip->m_hWnd))
        t_toolTips.tip->Pop();
}

// Offers a message to the permanent objects from its own window up to and including hWndStop,
// until one returns TRUE. With a null hWndStop it goes on until there is no parent.
BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg)
{
    for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
        if (CWnd* w = FromHandlePermanent(h)) {
            if (w->PreTranslateMessage(pMsg))
                return TRUE;
        }
        if (h == hWndStop)
            break;
    }
    return FALSE;
}

BOOL AfxPreTranslateMessage(MSG* pMsg)
{
    if (CWinThread* thread = AfxGetThread())
        return thread->PreTranslateMessage(pMsg);
    // A thread without an object has no filters of its own, so only the windows are asked.
    return pMsg->hwnd ? CWnd::WalkPreTranslateTree(nullptr, pMsg) : FALSE;
}

BOOL AfxPumpMessage()
{
    if (CWinThread* thread = AfxGetThread())
        return thread->PumpMessage();
    // The same steps as CWinThread::PumpMessage for a thread without an object; FALSE means
    // WM_QUIT or an error.
    MSG msg;
    if (::GetMessageA(&msg, nullptr, 0, 0) <= 0)
        return FALSE;
    if (!AfxPreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return TRUE;
}

void AfxPostQuitMessage(int nExitCode)
{
    ::PostQuitMessage(nExitCode);
}

// --- Modal loops ---

int CWnd::RunModalLoop(DWORD dwFlags)
{
    // One window can run one modal loop at a time, because the flags and the result are kept in
    // the object. The second call returns -1 and leaves the first loop running.
    if (m_nFlags & WF_MODALLOOP) {
        TRACE("CWnd::RunModalLoop: the window runs a modal loop already\n");
        return -1;
    }
    m_nFlags |= WF_MODALLOOP | WF_CONTINUEMODAL;
    lw::ui::ModalLoop loop;
    loop.hwnd = m_hWnd;
    loop.flags = (dwFlags & MLF_NOIDLEMSG ? lw::ui::kModalNoIdleMsg : 0) |
                 (dwFlags & MLF_NOKICKIDLE ? lw::ui::kModalNoKickIdle : 0) |
                 (dwFlags & MLF_SHOWONIDLE ? lw::ui::kModalShowOnIdle : 0);
    // The loop asks through a plain function pointer, so the object travels in ctx and must live
    // until RunModal returns.
    loop.keepGoing = [](void* ctx) { return static_cast<CWnd*>(ctx)->ContinueModal(); };
    loop.ctx = this;
    int r = lw::ui::RunModal(loop);
    m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
    // -1 from the loop is passed on; otherwise the result is what EndModalLoop stored.
    return r == -1 ? -1 : m_nModalResult;
}

BOOL CWnd::ContinueModal()
{
    return (m_nFlags & WF_CONTINUEMODAL) != 0;
}

void CWnd::EndModalLoop(int nResult)
{
    // The result is stored before the flag falls, so it is in place when the loop sees that it
    // should end. Without a running loop only the result is kept.
    m_nModalResult = nResult;
    if (m_nFlags & WF_CONTINUEMODAL) {
        m_nFlags &= ~WF_CONTINUEMODAL;
        lw::ui::EndModal(m_hWnd);
        PostMessage(WM_NULL); // a loop waiting in GetMessageA looks again
    }
}

// Updates the state of each child control. The control's own reflected update handler is asked
// first, then this window's map, and last pTarget through DoUpdate, which is also told whether to
// disable a control without a handler.
void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    // One wrapper on the stack serves every child in turn, which avoids a temporary object for
    // each. Handlers reach it through m_pOther and must not keep it.
    CWnd temp;
    CCmdUI state;
    for (HWND child = ::GetTopWindow(m_hWnd); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        temp.m_hWnd = child;
        state.m_nID = static_cast<UINT>(::GetDlgCtrlID(child));
        state.m_pOther = &temp;
        if (CWnd* w = FromHandlePermanent(child)) {
            if (w->CWnd::OnCmdMsg(0,
                                  static_cast<int>(MAKELONG(static_cast<WORD>(CN_UPDATE_COMMAND_UI),
                                                            WM_REFLECT_BASE + WM_COMMAND)),
                                  &state, nullptr))
                continue;
        }
        if (CWnd::OnCmdMsg(state.m_nID, CN_UPDATE_COMMAND_UI, &state, nullptr))
            continue;
        BOOL disable = bDisableIfNoHndler;
        if (disable) {
            // Only push buttons are disabled for lack of a handler; check boxes and radio buttons act
            // by themselves.
            if (!(temp.SendMessage(WM_GETDLGCODE) & DLGC_BUTTON)) {
                disable = FALSE;
            } else {
                // The low four bits hold the button type, so a plain push button (0) or default
                // push button (1) stays open to disabling.
                UINT kind = static_cast<UINT>(temp.GetStyle() & 0x0F);
                if (kind == 3 || kind == 6 || kind == 7 ||
                    kind == 9) // auto check box, auto 3-state, group, auto radio
                    disable = FALSE;
            }
        }
        state.DoUpdate(pTarget, disable);
    }
    // The wrapper must not name a window when it is destroyed.
    temp.m_hWnd = nullptr;
}

// --- Attributes ---

DWORD CWnd::GetStyle() const
{
    return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE));
}

DWORD CWnd::GetExStyle() const
{
    return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE));
}

namespace
{

BOOL Modify(HWND hWnd, int index, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    DWORD style = static_cast<DWORD>(::GetWindowLongA(hWnd, index));
    // Bits are removed before others are added, so a bit in both arguments ends up set: 0x5
    // without 0x1 and with 0x8 becomes 0xC.
    DWORD newStyle = (style & ~dwRemove) | dwAdd;
    // FALSE means nothing changed, and then nFlags has no effect either.
    if (style == newStyle)
        return FALSE;
    ::SetWindowLongA(hWnd, index, static_cast<LONG>(newStyle));
    // Only the caller's flags take effect, for instance SWP_FRAMECHANGED to have the frame
    // computed anew; size, position, order and activation stay.
    if (nFlags)
        ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

} // namespace

BOOL CWnd::ModifyStyle(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return Modify(hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return Modify(hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyStyle(m_hWnd, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyStyleEx(m_hWnd, dwRemove, dwAdd, nFlags);
}

int CWnd::GetDlgCtrlID() const
{
    return ::GetDlgCtrlID(m_hWnd);
}

int CWnd::SetDlgCtrlID(int nID)
{
    // The return value is the earlier id, not a sign of success.
    return static_cast<int>(::SetWindowLongPtrA(m_hWnd, GWLP_ID, nID));
}

void CWnd::SetWindowText(LPCTSTR lpszString)
{
    ::SetWindowTextA(m_hWnd, lpszString);
}

int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const
{
    return ::GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount);
}

void CWnd::GetWindowText(CString& rString) const
{
    int n = ::GetWindowTextLengthA(m_hWnd);
    LPTSTR buffer = rString.GetBuffer(n);
    // The count includes the closing null, hence n + 1. The text may turn out shorter than
    // announced, so the string takes the length actually copied.
    int got = ::GetWindowTextA(m_hWnd, buffer, n + 1);
    rString.ReleaseBuffer(got);
}

int CWnd::GetWindowTextLength() const
{
    return ::GetWindowTextLengthA(m_hWnd);
}

void CWnd::SetFont(CFont* pFont, BOOL bRedraw)
{
    // A null font is passed as a null handle, which makes a control use the system font.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont ? pFont->GetSafeHandle() : nullptr), bRedraw);
}

CFont* CWnd::GetFont() const
{
    return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
}

void CWnd::SetRedraw(BOOL bRedraw)
{
    SendMessage(WM_SETREDRAW, bRedraw);
}

// --- Relations ---

CWnd* CWnd::GetParent() const
{
    return FromHandle(::GetParent(m_hWnd));
}

CWnd* CWnd::SetParent(CWnd* pWndNewParent)
{
    return FromHandle(::SetParent(m_hWnd, SafeHwnd(pWndNewParent)));
}

CWnd* CWnd::GetOwner() const
{
    // The owner set by SetOwner is kept as a handle and looked up at each call, so no object
    // pointer is stored; without one the parent answers.
    return m_hWndOwner ? FromHandle(m_hWndOwner) : GetParent();
}

void CWnd::SetOwner(CWnd* pOwnerWnd)
{
    m_hWndOwner = SafeHwnd(pOwnerWnd);
}

// Climbs through parents and owners alike, so a dialog owned by the main window leads to the main
// window. Without either, the window itself is the answer.
CWnd* CWnd::GetTopLevelParent() const
{
    if (!m_hWnd)
        return nullptr;
    HWND h = m_hWnd;
    for (HWND up; (up = ParentOwner(h)) != nullptr;)
        h = up;
    return FromHandle(h);
}

// Follows owners only. A child window has no owner, so it gets itself back.
CWnd* CWnd::GetTopLevelOwner() const
{
    if (!m_hWnd)
        return nullptr;
    HWND h = m_hWnd;
    for (HWND up; (up = ::GetWindow(h, GW_OWNER)) != nullptr;)
        h = up;
    return FromHandle(h);
}

// Climbs while the window is a child and stops at the first that is not, without going on to that
// window's owner.
CWnd* CWnd::GetParentOwner() const
{
    if (!m_hWnd)
        return nullptr;
    HWND h = m_hWnd;
    for (HWND up; (::GetWindowLongA(h, GWL_STYLE) & WS_CHILD) && (up = ::GetParent(h)) != nullptr;)
        h = up;
    return FromHandle(h);
}

CFrameWnd* CWnd::GetParentFrame() const
{
    if (!m_hWnd)
        return nullptr;
    // The search starts at the parent, so a frame never finds itself. Only permanent objects
    // count, as a temporary one would not have the frame's class.
    for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h)) {
        CWnd* w = FromHandlePermanent(h);
        if (w && w->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            return static_cast<CFrameWnd*>(w);
    }
    return nullptr;
}

CFrameWnd* CWnd::GetTopLevelFrame() const
{
    if (!m_hWnd)
        return nullptr;
    // Here the window itself may be the answer: the search begins with it if it is a frame, and
    // then climbs to the outermost frame.
    CFrameWnd* frame = IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? static_cast<CFrameWnd*>(const_cast<CWnd*>(this))
                                                          : GetParentFrame();
    while (frame) {
        CFrameWnd* outer = frame->GetParentFrame();
        if (!outer)
            break;
        frame = outer;
    }
    return frame;
}

CWnd* CWnd::GetWindow(UINT nCmd) const
{
    return FromHandle(::GetWindow(m_hWnd, nCmd));
}

CWnd* CWnd::GetTopWindow() const
{
    return FromHandle(::GetTopWindow(m_hWnd));
}

CWnd* CWnd::GetNextWindow(UINT nFlag) const
{
    return FromHandle(::GetWindow(m_hWnd, nFlag));
}

CWnd* CWnd::GetLastActivePopup() const
{
    return FromHandle(::GetLastActivePopup(m_hWnd));
}

BOOL CWnd::IsChild(const CWnd* pWnd) const
{
    return pWnd ? ::IsChild(m_hWnd, pWnd->m_hWnd) : FALSE;
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}

void CWnd::GetDlgItem(int nID, HWND* phWnd) const
{
    // Gives the bare handle and so makes no temporary object.
    if (phWnd)
        *phWnd = ::GetDlgItem(m_hWnd, nID);
}

CWnd* CWnd::GetDescendantWindow(int nID, BOOL bOnlyPerm) const
{
    return GetDescendantWindow(m_hWnd, nID, bOnlyPerm);
}

// Looks among the direct children first, then depth-first below each, so with duplicate ids the
// nearest level wins. With bOnlyPerm a match without a permanent object is passed over and the
// search goes on.
CWnd* CWnd::GetDescendantWindow(HWND hWnd, int nID, BOOL bOnlyPerm)
{
    if (HWND direct = ::GetDlgItem(hWnd, nID)) {
        if (::GetTopWindow(direct) == nullptr || !bOnlyPerm || FromHandlePermanent(direct)) {
            CWnd* w = bOnlyPerm ? FromHandlePermanent(direct) : FromHandle(direct);
            if (w)
                return w;
        }
    }
    for (HWND child = ::GetTopWindow(hWnd); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (CWnd* w = GetDescendantWindow(child, nID, bOnlyPerm))
            return w;
    }
    return nullptr;
}

CWnd* CWnd::GetDesktopWindow()
{
    return FromHandle(::GetDesktopWindow());
}

CWnd* CWnd::FindWindow(LPCTSTR lpszClassName, LPCTSTR lpszWindowName)
{
    return FromHandle(::FindWindowA(lpszClassName, lpszWindowName));
}

CWnd* CWnd::FindWindowEx(HWND hwndParent, HWND hwndChildAfter, LPCTSTR lpszClass, LPCTSTR lpszWindow)
{
    return FromHandle(::FindWindowExA(hwndParent, hwndChildAfter, lpszClass, lpszWindow));
}

CWnd* CWnd::WindowFromPoint(POINT point)
{
    return FromHandle(::WindowFromPoint(point));
}

CWnd* CWnd::ChildWindowFromPoint(POINT point) const
{
    return FromHandle(::ChildWindowFromPoint(m_hWnd, point));
}

CWnd* CWnd::ChildWindowFromPoint(POINT point, UINT nFlags) const
{
    return FromHandle(::ChildWindowFromPointEx(m_hWnd, point, nFlags));
}

// --- Dialog items ---

void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString)
{
    ::SetDlgItemTextA(m_hWnd, nID, lpszString);
}

int CWnd::GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const
{
    return static_cast<int>(::GetDlgItemTextA(m_hWnd, nID, lpStr, nMaxCount));
}

int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    // Emptied first, so a missing item leaves an empty string and not the old text.
    rString.Empty();
    HWND item = ::GetDlgItem(m_hWnd, nID);
    if (!item)
        return 0;
    FromHandle(item)->GetWindowText(rString);
    return rString.GetLength();
}

void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned)
{
    ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned);
}

UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const
{
    return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
}

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck)
{
    ::CheckDlgButton(m_hWnd, nIDButton, nCheck);
}

UINT CWnd::IsDlgButtonChecked(int nIDButton) const
{
    return ::IsDlgButtonChecked(m_hWnd, nIDButton);
}

void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
}

int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton)
{
    // Tries each id of the range in turn, so the ids should follow one another; 0 means that none
    // is checked.
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id) {
        if (::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED)
            return id;
    }
    return 0;
}

LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendDlgItemMessageA(m_hWnd, nID, message, wParam, lParam);
}

// --- Showing and placing ---

BOOL CWnd::ShowWindow(int nCmdShow)
{
    return ::ShowWindow(m_hWnd, nCmdShow);
}

BOOL CWnd::IsWindowVisible() const
{
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    return ::EnableWindow(m_hWnd, bEnable);
}

BOOL CWnd::IsWindowEnabled() const
{
    return ::IsWindowEnabled(m_hWnd);
}

BOOL CWnd::IsIconic() const
{
    return ::IsIconic(m_hWnd);
}

BOOL CWnd::IsZoomed() const
{
    return ::IsZoomed(m_hWnd);
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top,
               bRepaint);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    // A null pWndInsertAfter is the same as HWND_TOP, so the window comes to the front unless
    // nFlags holds SWP_NOZORDER.
    return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr, x, y, cx, cy, nFlags);
}

void CWnd::BringWindowToTop()
{
    ::BringWindowToTop(m_hWnd);
}

void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    DWORD style = GetStyle();
    CRect area;
    if (style & WS_CHILD) {
        HWND parent = ::GetParent(m_hWnd);
        ::GetClientRect(parent, &area);
        CRect r;
        ::GetWindowRect(m_hWnd, &r);
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(static_cast<LPRECT>(r)), 2);
        // Half of the free space goes on each side: in an area 400 wide a window of 100 gets x =
        // 150.
        int x = area.left + (area.Width() - r.Width()) / 2;
        int y = area.top + (area.Height() - r.Height()) / 2;
        ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    RECT work = lw::ui::WorkArea();
    CRect workArea(work);
    HWND center = pAlternateOwner ? pAlternateOwner->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
    if (center) {
        // A hidden or minimized window gives no useful place, so the work area is used in its
        // stead.
        DWORD centerStyle = static_cast<DWORD>(::GetWindowLongA(center, GWL_STYLE));
        if (!(centerStyle & WS_VISIBLE) || (centerStyle & WS_MINIMIZE))
            center = nullptr;
    }
    if (center)
        ::GetWindowRect(center, &area);
    else
        area = workArea;
    CRect r;
    ::GetWindowRect(m_hWnd, &r);
    int x = area.left + (area.Width() - r.Width()) / 2;
    int y = area.top + (area.Height() - r.Height()) / 2;
    // The far edge is applied first and the near edge last, so a window too large for the work
    // area keeps its left side visible: with a work area from 0 to 1000 and a width of 1200, x
    // goes from -100 to -200 and then to 0.
    x = std::max<int>(workArea.left, std::min<int>(x, workArea.right - r.Width()));
    y = std::max<int>(workArea.top, std::min<int>(y, workArea.bottom - r.Height()));
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::GetWindowRect(LPRECT lpRect) const
{
    ::GetWindowRect(m_hWnd, lpRect);
}

void CWnd::GetClientRect(LPRECT lpRect) const
{
    ::GetClientRect(m_hWnd, lpRect);
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const
{
    ::ClientToScreen(m_hWnd, lpPoint);
}

// A RECT is laid out as two points, so its corners are converted one after the other.
void CWnd::ClientToScreen(LPRECT lpRect) const
{
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(lpRect));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(lpRect) + 1);
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const
{
    ::ScreenToClient(m_hWnd, lpPoint);
}

void CWnd::ScreenToClient(LPRECT lpRect) const
{
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(lpRect));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(lpRect) + 1);
}

void CWnd::MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const
{
    ::MapWindowPoints(m_hWnd, SafeHwnd(pwndTo), lpPoint, nCount);
}

void CWnd::MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const
{
    ::MapWindowPoints(m_hWnd, SafeHwnd(pwndTo), reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CWnd::CalcWindowRect(LPRECT lpClientRect, UINT)
{
    ::AdjustWindowRectEx(lpClientRect, GetStyle(), FALSE, GetExStyle());
}

BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* lpwndpl) const
{
    return ::GetWindowPlacement(m_hWnd, lpwndpl);
}

BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT* lpwndpl)
{
    return ::SetWindowPlacement(m_hWnd, lpwndpl);
}

// --- Painting ---

void CWnd::Invalidate(BOOL bErase)
{
    ::InvalidateRect(m_hWnd, nullptr, bErase);
}

void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase)
{
    ::InvalidateRect(m_hWnd, lpRect, bErase);
}

void CWnd::ValidateRect(LPCRECT lpRect)
{
    ::ValidateRect(m_hWnd, lpRect);
}

void CWnd::UpdateWindow()
{
    ::UpdateWindow(m_hWnd);
}

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, CRgn* prgnUpdate, UINT flags)
{
    return ::RedrawWindow(m_hWnd, lpRectUpdate,
                          prgnUpdate ? static_cast<HRGN>(prgnUpdate->GetSafeHandle()) : nullptr, flags);
}

BOOL CWnd::GetUpdateRect(LPRECT lpRect, BOOL bErase)
{
    return ::GetUpdateRect(m_hWnd, lpRect, bErase);
}

CDC* CWnd::BeginPaint(LPPAINTSTRUCT lpPaint)
{
    // The CDC is only a view of the handle, which stays valid until EndPaint is called with the
    // same structure.
    return CDC::FromHandle(::BeginPaint(m_hWnd, lpPaint));
}

void CWnd::EndPaint(LPPAINTSTRUCT lpPaint)
{
    ::EndPaint(m_hWnd, lpPaint);
}

CDC* CWnd::GetDC()
{
    // The caller has to give the context back with ReleaseDC, on the same window.
    return CDC::FromHandle(::GetDC(m_hWnd));
}

CDC* CWnd::GetWindowDC()
{
    return CDC::FromHandle(::GetWindowDC(m_hWnd));
}

int CWnd::ReleaseDC(CDC* pDC)
{
    return pDC ? ::ReleaseDC(m_hWnd, pDC->m_hDC) : 0;
}

BOOL CWnd::LockWindowUpdate()
{
    return ::LockWindowUpdate(m_hWnd);
}

void CWnd::UnlockWindowUpdate()
{
    ::LockWindowUpdate(nullptr);
}

// --- Focus, capture, activation ---

CWnd* CWnd::SetFocus()
{
    return FromHandle(::SetFocus(m_hWnd));
}

CWnd* CWnd::GetFocus()
{
    return FromHandle(::GetFocus());
}

CWnd* CWnd::SetCapture()
{
    return FromHandle(::SetCapture(m_hWnd));
}

CWnd* CWnd::GetCapture()
{
    return FromHandle(::GetCapture());
}

CWnd* CWnd::SetActiveWindow()
{
    return FromHandle(::SetActiveWindow(m_hWnd));
}

CWnd* CWnd::GetActiveWindow()
{
    return FromHandle(::GetActiveWindow());
}

BOOL CWnd::SetForegroundWindow()
{
    return ::SetForegroundWindow(m_hWnd);
}

CWnd* CWnd::GetForegroundWindow()
{
    return FromHandle(::GetForegroundWindow());
}

BOOL CWnd::FlashWindow(BOOL bInvert)
{
    return ::FlashWindow(m_hWnd, bInvert);
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    return ::KillTimer(m_hWnd, nIDEvent);
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    // Without a caption the box shows the application's name.
    return ::MessageBoxA(m_hWnd, lpszText, lpszCaption ? lpszCaption : AfxGetAppName(), nType);
}

// --- Registering classes ---

LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon)
{
    // The name is made from all the arguments, so equal arguments give the same name and the class
    // is registered once.
    static std::mutex lock;
    // The returned pointer leads into this set. It is never deleted, and a set does not move its
    // elements, so the names stay valid for the life of the process.
    static auto* names = new std::set<std::string>;
    char name[128];
    std::snprintf(name, sizeof name, "Afx:%p:%x:%p:%p:%p", static_cast<void*>(AfxGetInstanceHandle()),
                  nClassStyle, static_cast<void*>(hCursor), static_cast<void*>(hbrBackground),
                  static_cast<void*>(hIcon));
    // The lock covers the registration as well, so another thread cannot get a name whose class is
    // not registered yet.
    std::lock_guard<std::mutex> g(lock);
    auto [it, added] = names->insert(name);
    if (added) {
        WNDCLASSA wc{};
        wc.style = nClassStyle;
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = AfxGetInstanceHandle();
        wc.hIcon = hIcon;
        wc.hCursor = hCursor;
        wc.hbrBackground = hbrBackground;
        wc.lpszClassName = it->c_str();
        // A class that exists under this name has the same attributes, as they are part of the
        // name, so this is no failure.
        if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            // The name is taken out before the exception, so that a later call tries to register
            // again.
            names->erase(it);
            AfxThrowResourceException();
        }
    }
    return it->c_str();
}

BOOL AfxRegisterClass(WNDCLASS* lpWndClass)
{
    WNDCLASSA existing{};
    // A class of that name counts as success, whatever its other attributes are.
    if (::GetClassInfoA(lpWndClass->hInstance, lpWndClass->lpszClassName, &existing))
        return TRUE;
    return ::RegisterClassA(lpWndClass) != 0;
}

// --- Default handlers ---

int CWnd::OnCreate(LPCREATESTRUCT)
{
    // Like most handlers below, this ignores its arguments: Default uses the recorded message. An
    // override calls it to keep the standard behaviour and must do so while its message is still
    // the current one.
    return static_cast<int>(Default());
}

BOOL CWnd::OnNcCreate(LPCREATESTRUCT)
{
    return static_cast<BOOL>(Default());
}

void CWnd::OnDestroy()
{
    Default();
}

// The last message of a window. An override that calls this must do nothing with the object
// afterwards, since PostNcDestroy may delete it.
void CWnd::OnNcDestroy()
{
    if (CWinThread* thread = AfxGetThread()) {
        if (thread->m_pMainWnd == this) {
            // The main window is gone: the thread's loop ends.
            AfxPostQuitMessage(0);
            // Cleared along with the active window below, so the thread does not keep pointers to
            // an object about to go.
            thread->m_pMainWnd = nullptr;
        }
        if (thread->m_pActiveWnd == this)
            thread->m_pActiveWnd = nullptr;
    }
    // The procedure is compared before and after Default: if the default handling changed it, the
    // new one is left; otherwise the saved one goes back in place of AfxWndProc.
    auto before = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC));
    Default();
    if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC)) == before && m_pfnSuper)
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    // Detached first, so that an object deleting itself in PostNcDestroy no longer has a window to
    // destroy.
    Detach();
    PostNcDestroy();
}

void CWnd::OnPaint()
{
    Default();
}

void CWnd::OnNcPaint()
{
    Default();
}

BOOL CWnd::OnEraseBkgnd(CDC*)
{
    return static_cast<BOOL>(Default());
}

void CWnd::OnSize(UINT, int, int)
{
    Default();
}

void CWnd::OnMove(int, int)
{
    Default();
}

void CWnd::OnSizing(UINT, LPRECT)
{
    Default();
}

void CWnd::OnMoving(UINT, LPRECT)
{
    Default();
}

void CWnd::OnTimer(UINT_PTR)
{
    Default();
}

void CWnd::OnClose()
{
    // DefWindowProcA destroys the window on WM_CLOSE, so an override that does not call this keeps
    // it open.
    Default();
}

void CWnd::OnSysCommand(UINT, LPARAM)
{
    Default();
}

void CWnd::OnMouseMove(UINT, CPoint)
{
    Default();
}

void CWnd::OnLButtonDown(UINT, CPoint)
{
    Default();
}

void CWnd::OnLButtonUp(UINT, CPoint)
{
    Default();
}

void CWnd::OnLButtonDblClk(UINT, CPoint)
{
    Default();
}

void CWnd::OnRButtonDown(UINT, CPoint)
{
    Default();
}

void CWnd::OnRButtonUp(UINT, CPoint)
{
    Default();
}

void CWnd::OnRButtonDblClk(UINT, CPoint)
{
    Default();
}

void CWnd::OnMButtonDown(UINT, CPoint)
{
    Default();
}

void CWnd::OnMButtonUp(UINT, CPoint)
{
    Default();
}

void CWnd::OnMButtonDblClk(UINT, CPoint)
{
    Default();
}

BOOL CWnd::OnMouseWheel(UINT, short, CPoint)
{
    return static_cast<BOOL>(Default());
}

void CWnd::OnMouseLeave()
{
    Default();
}

int CWnd::OnMouseActivate(CWnd*, UINT, UINT)
{
    return static_cast<int>(Default());
}

LRESULT CWnd::OnNcHitTest(CPoint)
{
    return Default();
}

void CWnd::OnNcMouseMove(UINT, CPoint)
{
    Default();
}

void CWnd::OnNcLButtonDown(UINT, CPoint)
{
    Default();
}

void CWnd::OnNcLButtonUp(UINT, CPoint)
{
    Default();
}

void CWnd::OnNcLButtonDblClk(UINT, CPoint)
{
    Default();
}

void CWnd::OnNcRButtonDown(UINT, CPoint)
{
    Default();
}

void CWnd::OnNcRButtonUp(UINT, CPoint)
{
    Default();
}

void CWnd::OnKeyDown(UINT, UINT, UINT)
{
    Default();
}

void CWnd::OnKeyUp(UINT, UINT, UINT)
{
    Default();
}

void CWnd::OnChar(UINT, UINT, UINT)
{
    Default();
}

void CWnd::OnSysKeyDown(UINT, UINT, UINT)
{
    Default();
}

void CWnd::OnSysKeyUp(UINT, UINT, UINT)
{
    Default();
}

void CWnd::OnSysChar(UINT, UINT, UINT)
{
    Default();
}

UINT CWnd::OnGetDlgCode()
{
    return static_cast<UINT>(Default());
}

void CWnd::OnSetFocus(CWnd*)
{
    Default();
}

void CWnd::OnKillFocus(CWnd*)
{
    Default();
}

void CWnd::OnShowWindow(BOOL, UINT)
{
    Default();
}

void CWnd::OnContextMenu(CWnd*, CPoint)
{
    Default();
}

BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT)
{
    return static_cast<BOOL>(Default());
}

void CWnd::OnActivate(UINT, CWnd*, BOOL)
{
    Default();
}

void CWnd::OnEnable(BOOL)
{
    Default();
}

void CWnd::OnCaptureChanged(CWnd*)
{
    Default();
}

void CWnd::OnCancelMode()
{
    Default();
}

void CWnd::OnEnterIdle(UINT, CWnd*)
{
    Default();
}

void CWnd::OnSysColorChange()
{
    Default();
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar*)
{
    // lParam is the scroll bar control, or zero for the window's own bar, which has no object to
    // reflect to.
    if (t_current.lParam && ReflectLastMsg(reinterpret_cast<HWND>(t_current.lParam)))
        return;
    Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar*)
{
    if (t_current.lParam && ReflectLastMsg(reinterpret_cast<HWND>(t_current.lParam)))
        return;
    Default();
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    // For a menu item hwndItem holds the menu's handle and not a window, so it is looked up among
    // the menus and never reflected.
    if (lpDrawItemStruct && lpDrawItemStruct->CtlType == ODT_MENU) {
        if (CMenu* menu = CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(lpDrawItemStruct->hwndItem))) {
            menu->DrawItem(lpDrawItemStruct);
            return;
        }
    } else if (lpDrawItemStruct && ReflectLastMsg(lpDrawItemStruct->hwndItem)) {
        return;
    }
    Default();
}

void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    if (lpMeasureItemStruct && lpMeasureItemStruct->CtlType == ODT_MENU) {
        // The structure does not say which menu is being measured, so the menu layer is asked.
        if (CMenu* menu = CMenu::FromHandlePermanent(lw::ui::MenuBeingMeasured())) {
            menu->MeasureItem(lpMeasureItemStruct);
            return;
        }
    } else if (lpMeasureItemStruct) {
        // WM_MEASUREITEM names the control only by id. The search takes permanent objects alone,
        // as no other could answer.
        CWnd* child = GetDescendantWindow(static_cast<int>(lpMeasureItemStruct->CtlID), TRUE);
        if (child && child->SendChildNotifyLastMsg())
            return;
    }
    Default();
}

HBRUSH CWnd::OnCtlColor(CDC*, CWnd* pWnd, UINT)
{
    LRESULT result = 0;
    // A control that handles its own colours supplies the brush through result; otherwise the
    // default procedure chooses.
    if (pWnd && pWnd->m_hWnd && ReflectLastMsg(pWnd->m_hWnd, &result))
        return reinterpret_cast<HBRUSH>(result);
    return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnParentNotify(UINT message, LPARAM lParam)
{
    // Only for these two events is lParam the child's handle; for mouse buttons it holds
    // coordinates. The high word of message is the child's id, hence the LOWORD.
    if ((LOWORD(message) == WM_CREATE || LOWORD(message) == WM_DESTROY) &&
        ReflectLastMsg(reinterpret_cast<HWND>(lParam)))
        return;
    Default();
}

void CWnd::OnGetMinMaxInfo(MINMAXINFO*)
{
    Default();
}

void CWnd::OnWindowPosChanging(WINDOWPOS*)
{
    Default();
}

void CWnd::OnWindowPosChanged(WINDOWPOS*)
{
    Default();
}

void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*)
{
    Default();
}

void CWnd::OnStyleChanging(int, LPSTYLESTRUCT)
{
    Default();
}

void CWnd::OnStyleChanged(int, LPSTYLESTRUCT)
{
    Default();
}

// Only these messages reach a CWnd handler by themselves; the other handlers run when a derived
// class lists them in its own map. Unlisted messages skip the handlers and go to DefWindowProc.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_NCDESTROY()
ON_WM_DRAWITEM()
ON_WM_MEASUREITEM()
ON_WM_CTLCOLOR()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_PARENTNOTIFY()
END_MESSAGE_MAP()
