#pragma once
// CWinThread, the framework's thread object: a worker function, or a thread with its own message
// loop (InitInstance, Run, ExitInstance). A thread's windows other than the GUI thread's are
// message-only: its loop works on its message queue directly.

#include "mfc/CCmdTarget.h"
#include "mfc/ui_export.h"
#include "mfc/winuser.h"
#include "win32/thread.h"

class CException;
class CWnd;

using AFX_THREADPROC = UINT (*)(LPVOID pParam);

// THREAD-SAFETY: the object belongs to its thread; m_hThread, m_nThreadID and PostThreadMessage may be
// used from any thread.
class QZMFCUI_API CWinThread : public CCmdTarget
{
    DECLARE_DYNAMIC(CWinThread)
  public:
    CWinThread();
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
    ~CWinThread() override;

    // Starts the thread (suspended with CREATE_SUSPENDED): the worker function, or InitInstance and,
    // when it succeeds, Run; ExitInstance ends it; with m_bAutoDelete the object deletes itself then.
    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0,
                      LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);

    CWnd* m_pMainWnd;
    CWnd* m_pActiveWnd;
    BOOL m_bAutoDelete;
    HANDLE m_hThread;
    DWORD m_nThreadID;
    MSG m_msgCur; // the message being processed by the loop
    AFX_THREADPROC m_pfnThreadProc;
    LPVOID m_pThreadParams;

    operator HANDLE() const { return m_hThread; }
    int GetThreadPriority();
    BOOL SetThreadPriority(int nPriority);
    DWORD SuspendThread();
    DWORD ResumeThread();
    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // The thread's main window (its m_pMainWnd).
    virtual CWnd* GetMainWnd();

    // Runs first on the new thread; FALSE ends the thread (after ExitInstance).
    virtual BOOL InitInstance();
    // The message loop: idle processing while the queue is empty, then PumpMessage until WM_QUIT;
    // returns ExitInstance's answer.
    virtual int Run();
    // The thread's filter for each message before it is dispatched: thread messages go to the map's
    // ON_THREAD_MESSAGE entries; others walk the window chain up to the main window. TRUE consumes.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // One message: GetMessage, PreTranslateMessage, TranslateMessage, DispatchMessage. FALSE at WM_QUIT.
    virtual BOOL PumpMessage();
    // Called while the queue is empty, lCount counting up from 0 since the last message; FALSE when
    // there is nothing more to do. The default updates the main window's command user interface at 0
    // (WM_IDLEUPDATECMDUI) and drops temporary objects at 1.
    virtual BOOL OnIdle(LONG lCount);
    // Whether the message ends an idle spell (mouse moves on the spot, WM_PAINT and WM_SYSTIMER do not).
    virtual BOOL IsIdleMessage(MSG* pMsg);
    // Runs last on the thread; its answer is the thread's exit code (the WM_QUIT code by default).
    virtual int ExitInstance();
    // A CException thrown by a window procedure while handling pMsg: shows it and answers the
    // message (-1 for WM_CREATE).
    virtual LRESULT ProcessWndProcException(CException* e, const MSG* pMsg);
    // Deletes the object when m_bAutoDelete is set.
    virtual void Delete();

    // Thread messages (no window) to the ON_THREAD_MESSAGE entries; TRUE when one took it.
    BOOL DispatchThreadMessageEx(MSG* pMsg);

    DECLARE_MESSAGE_MAP()

  private:
    static DWORD ThreadEntry(LPVOID self);
    POINT m_ptCursorLast;
    UINT m_nMsgLast;
};

// A worker thread running the function; null on failure. The object deletes itself when the thread
// ends (m_bAutoDelete).
QZMFCUI_API CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam,
                                       int nPriority = THREAD_PRIORITY_NORMAL, UINT nStackSize = 0,
                                       DWORD dwCreateFlags = 0,
                                       LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
// A thread object of the class (made by its CreateObject) running its own InitInstance/Run.
QZMFCUI_API CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority = THREAD_PRIORITY_NORMAL,
                                       UINT nStackSize = 0, DWORD dwCreateFlags = 0,
                                       LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
// Ends the calling thread of the framework (deleting its object with bDelete and m_bAutoDelete).
[[noreturn]] QZMFCUI_API void AfxEndThread(UINT nExitCode, BOOL bDelete = TRUE);
// The calling thread's object: its CWinThread, or the application on the application's thread.
QZMFCUI_API CWinThread* AfxGetThread();
