// CWinThread: threads of the framework, their message loops and their filters.

#include "mfc/CWinThread.h"

#include "WindowTable.h"
#include "mfc/CException.h"
#include "mfc/CWinApp.h"
#include "mfc/CWnd.h"
#include "mfc/debug.h"

#include <cstdio>

// Starts threads that carry a C++ object and runs their message loops. AfxBeginThread makes the
// object and a suspended thread, sets the priority and lets it go; ThreadEntry records the object
// in the thread-local t_thread and calls either the given function or InitInstance, Run and
// ExitInstance. Run alternates idle passes with PumpMessage, which offers a message to
// PreTranslateMessage before dispatching it. AfxGetThread finds the object through t_thread, and
// EndOfThread clears that and lets the object delete itself if m_bAutoDelete allows.
IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

namespace
{

thread_local CWinThread* t_thread = nullptr;

// The end of a thread of the framework: its temporary objects go, and so does the object itself.
void EndOfThread(CWinThread* thread, BOOL bDelete)
{
    CWnd::DeleteTempMap();
    t_thread = nullptr;
    if (bDelete)
        thread->Delete();
}

} // namespace

CWinThread::CWinThread()
    : m_pMainWnd(nullptr), m_pActiveWnd(nullptr), m_bAutoDelete(TRUE), m_hThread(nullptr),
      m_nThreadID(0), m_msgCur{}, m_pfnThreadProc(nullptr), m_pThreadParams(nullptr), m_ptCursorLast{-1, -1},
      m_nMsgLast(0)
{
}

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam) : CWinThread()
{
    m_pfnThreadProc = pfnThreadProc;
    m_pThreadParams = pParam;
}

CWinThread::~CWinThread()
{
    // GetCurrentThread gives a pseudo handle that needs no closing; a handle stored by
    // CreateThread is owned by the object.
    if (m_hThread && m_hThread != GetCurrentThread())
        CloseHandle(m_hThread);
    if (t_thread == this)
        t_thread = nullptr;
}

DWORD CWinThread::ThreadEntry(LPVOID self)
{
    auto* thread = static_cast<CWinThread*>(self);
    t_thread = thread;
    lw::EnsureMessageQueue();
    UINT result;
    if (thread->m_pfnThreadProc) {
        result = thread->m_pfnThreadProc(thread->m_pThreadParams);
    } else if (!thread->InitInstance()) {
        result = static_cast<UINT>(thread->ExitInstance());
    } else {
        result = static_cast<UINT>(thread->Run());
    }
    EndOfThread(thread, TRUE);
    return result;
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    DWORD id = 0;
    // The thread always starts suspended, so that m_hThread and m_nThreadID are set before
    // ThreadEntry can run and perhaps delete the object. Once it is resumed this object may be
    // gone, hence the local handle below.
    HANDLE h = ::CreateThread(lpSecurityAttrs, nStackSize, &CWinThread::ThreadEntry, this,
                              dwCreateFlags | CREATE_SUSPENDED, &id);
    if (!h)
        return FALSE;
    m_hThread = h;
    m_nThreadID = id;
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        ::ResumeThread(h);
    return TRUE;
}

int CWinThread::GetThreadPriority()
{
    return ::GetThreadPriority(m_hThread);
}

BOOL CWinThread::SetThreadPriority(int nPriority)
{
    return ::SetThreadPriority(m_hThread, nPriority);
}

DWORD CWinThread::SuspendThread()
{
    return ::SuspendThread(m_hThread);
}

DWORD CWinThread::ResumeThread()
{
    return ::ResumeThread(m_hThread);
}

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostThreadMessageA(m_nThreadID, message, wParam, lParam);
}

CWnd* CWinThread::GetMainWnd()
{
    return m_pMainWnd;
}

BOOL CWinThread::InitInstance()
{
    return FALSE; // a thread object of its own class says what it does
}

int CWinThread::Run()
{
    BOOL idle = TRUE;
    LONG idleCount = 0;
    for (;;) {
        // With an empty queue OnIdle gets 0, 1 and so on until it returns FALSE; the base one
        // answers TRUE for 0 and FALSE for 1. PumpMessage then waits, and only a message that
        // IsIdleMessage accepts starts the count anew.
        while (idle && !::PeekMessageA(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++))
                idle = FALSE;
        }
        do {
            if (!PumpMessage())
                return ExitInstance();
            if (IsIdleMessage(&m_msgCur)) {
                idle = TRUE;
                idleCount = 0;
            }
        } while (::PeekMessageA(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE));
    }
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    // Messages posted to the thread have no window, so no window procedure would see them; the
    // thread's own message map is tried first.
    if (!pMsg->hwnd && DispatchThreadMessageEx(pMsg))
        return TRUE;
    CWnd* mainWnd = GetMainWnd();
    if (CWnd::WalkPreTranslateTree(mainWnd ? mainWnd->m_hWnd : nullptr, pMsg))
        return TRUE;
    // A window outside the main window (a modeless dialog) still gets the main window's say.
    if (mainWnd && mainWnd->m_hWnd && pMsg->hwnd) {
        CWnd* wnd = CWnd::FromHandle(pMsg->hwnd);
        if (wnd->GetTopLevelParent() != mainWnd)
            return mainWnd->PreTranslateMessage(pMsg);
    }
    return FALSE;
}

BOOL CWinThread::PumpMessage()
{
    // Zero means WM_QUIT and -1 an error; both end the loop. After WM_QUIT, ExitInstance returns
    // its wParam from m_msgCur as the exit code.
    if (::GetMessageA(&m_msgCur, nullptr, 0, 0) <= 0)
        return FALSE;
    if (!PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessageA(&m_msgCur);
    }
    return TRUE;
}

BOOL CWinThread::OnIdle(LONG lCount)
{
    // The first pass updates the command state of windows and asks for another; the second drops
    // the temporary objects, so a pointer from CWnd::FromHandle must not be kept past idle time.
    if (lCount <= 0) {
        CWnd* mainWnd = m_pMainWnd;
        if (mainWnd && mainWnd->m_hWnd && mainWnd->IsWindowVisible()) {
            AfxCallWndProc(mainWnd, mainWnd->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
            mainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
        }
        return TRUE;
    }
    CWnd::DeleteTempMap();
    return FALSE;
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg)
{
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE) {
        // A mouse move repeated at the same point brings no idle work: after a WM_MOUSEMOVE at
        // (10, 10) a second one there gives FALSE, one at (11, 10) gives TRUE.
        if (m_ptCursorLast.x == pMsg->pt.x && m_ptCursorLast.y == pMsg->pt.y && pMsg->message == m_nMsgLast)
            return FALSE;
        m_ptCursorLast = pMsg->pt;
        m_nMsgLast = pMsg->message;
        return TRUE;
    }
    return pMsg->message != WM_PAINT && pMsg->message != WM_SYSTIMER;
}

int CWinThread::ExitInstance()
{
    return static_cast<int>(m_msgCur.wParam);
}

LRESULT CWinThread::ProcessWndProcException(CException* e, const MSG* pMsg)
{
    if (pMsg && pMsg->message == WM_CREATE)
        return -1; // the window is not made
    // Without this the update region would stay and WM_PAINT would keep coming back.
    if (pMsg && pMsg->message == WM_PAINT)
        ::ValidateRect(pMsg->hwnd, nullptr);
    char text[512];
    if (!e || !e->GetErrorMessage(text, sizeof text))
        std::snprintf(text, sizeof text, "An unsupported operation was attempted.");
    AfxMessageBox(text, MB_ICONSTOP);
    return 0;
}

void CWinThread::Delete()
{
    if (m_bAutoDelete)
        delete this;
}

BOOL CWinThread::DispatchThreadMessageEx(MSG* pMsg)
{
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            // Registered messages are compared through pnMessage; a plain entry counts only with
            // code and ids of zero, which keeps command entries out. The first match wins, derived
            // map before base.
            bool match = e->pnMessage ? *e->pnMessage == pMsg->message
                                      : e->nMessage == pMsg->message && e->nCode == 0 && e->nID == 0 &&
                                            e->nLastID == 0;
            if (!match)
                continue;
            AFX_MSGCALL call{pMsg->message, pMsg->wParam, pMsg->lParam, 0, 0, nullptr, 0};
            e->pfn(this, call);
            return TRUE;
        }
    }
    return FALSE;
}

BEGIN_MESSAGE_MAP(CWinThread, CCmdTarget)
END_MESSAGE_MAP()

CWinThread* AfxGetThread()
{
    if (t_thread)
        return t_thread;
    CWinApp* app = AfxGetApp();
    // A thread that did not start in ThreadEntry has no t_thread; the application object answers
    // for it when the ids agree, otherwise the result is null.
    return app && app->m_nThreadID == GetCurrentThreadId() ? app : nullptr;
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    auto* thread = new CWinThread(pfnThreadProc, pParam);
    if (!thread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
        delete thread;
        return nullptr;
    }
    // The priority is set while the thread is still suspended. With m_bAutoDelete set the returned
    // object can be gone soon after resuming, so a caller who needs it longer starts it suspended
    // and clears the flag.
    thread->SetThreadPriority(nPriority);
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        thread->ResumeThread();
    return thread;
}

CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority, UINT nStackSize, DWORD dwCreateFlags,
                           LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    if (!pThreadClass || !pThreadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* thread = static_cast<CWinThread*>(pThreadClass->CreateObject());
    if (!thread) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!thread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
        delete thread;
        return nullptr;
    }
    thread->SetThreadPriority(nPriority);
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        thread->ResumeThread();
    return thread;
}

void AfxEndThread(UINT nExitCode, BOOL bDelete)
{
    if (CWinThread* thread = t_thread)
        EndOfThread(thread, bDelete);
    ExitThread(nExitCode);
}
