#pragma once
// CWnd, the framework's window: an object attached to a window of the window table (m_hWnd), whose
// procedure feeds the object's message map. Member forms of the window functions come with
// CRect, CPoint, CSize and CString.
//
// Message flow: the window's procedure (AfxWndProc) calls WindowProc → OnWndMsg, which hands
// WM_COMMAND to OnCommand → OnCmdMsg and WM_NOTIFY to OnNotify, and looks every other message up in
// the message map; what no entry handles goes to DefWindowProc (the subclassed procedure, or the
// default). A control's notification goes to the control first (OnChildNotify: the reflected
// entries ON_CONTROL_REFLECT, ON_NOTIFY_REFLECT ...), and to the parent's map only when the control
// did not take it; WM_DRAWITEM, WM_MEASUREITEM, WM_CTLCOLOR*, WM_HSCROLL and WM_VSCROLL reach the
// control through the parent's default handlers (CWnd::OnDrawItem ...), as in the framework.
// Key and mouse messages first pass the thread's PreTranslateMessage chain: from the target window
// up through its parents to the main window, then the thread (CWinThread::PreTranslateMessage).
//
// THREAD-SAFETY: a CWnd is used on the thread that owns its window. FromHandlePermanent works on
// any thread; FromHandle's temporary objects belong to the calling thread and go at its next idle.

#include "gdi/CDC.h"
#include "mfc/CCmdTarget.h"
#include "mfc/CRect.h"
#include "mfc/CString.h"
#include "mfc/ui_export.h"
#include "mfc/winuser.h"

class CDataExchange;
class CFrameWnd;
class CScrollBar;
class CWnd;
struct CCreateContext;
struct TOOLINFOA;

// Calls the object's WindowProc for the message, keeping it as the current message; a CException
// thrown by a handler is handled by the thread's ProcessWndProcException.
QZMFCUI_API LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

// m_nFlags of CWnd
constexpr UINT WF_TOOLTIPS = 0x0001;
constexpr UINT WF_TEMPHIDE = 0x0002;
constexpr UINT WF_STAYDISABLED = 0x0004;
constexpr UINT WF_MODALLOOP = 0x0008;
constexpr UINT WF_CONTINUEMODAL = 0x0010;
constexpr UINT WF_OLECTLCONTAINER = 0x0100;
// The framework's flag on tools that are no buttons (OnToolHitTest).
constexpr UINT TTF_NOTBUTTON = 0x80000000u;
// RunModalLoop flags
constexpr DWORD MLF_NOIDLEMSG = 0x0001;
constexpr DWORD MLF_NOKICKIDLE = 0x0002;
constexpr DWORD MLF_SHOWONIDLE = 0x0004;
// CenterWindow, SetWindowPos and friends take these stand-ins for the special window handles.
constexpr UINT MSGF_DIALOGBOX = 0;

class QZMFCUI_API CWnd : public CCmdTarget
{
    DECLARE_DYNCREATE(CWnd)
  public:
    CWnd();
    // Destroys a window still attached (its PostNcDestroy is not called from here).
    ~CWnd() override;

    HWND m_hWnd;

    operator HWND() const { return m_hWnd; }
    // Also on a null pointer, as the framework allows: null then.
    HWND GetSafeHwnd() const;
    BOOL operator==(const CWnd& wnd) const { return wnd.m_hWnd == m_hWnd; }
    BOOL operator!=(const CWnd& wnd) const { return wnd.m_hWnd != m_hWnd; }

    // The object attached to a window, or a temporary one (deleted at the thread's next idle).
    static CWnd* PASCAL FromHandle(HWND hWnd);
    // Only an attached object, else null.
    static CWnd* PASCAL FromHandlePermanent(HWND hWnd);
    static void PASCAL DeleteTempMap();
    BOOL Attach(HWND hWndNew);
    HWND Detach();
    // Attaches and routes the window's messages through this object (its procedure is kept as the
    // one DefWindowProc calls).
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    HWND UnsubclassWindow();

    // The stand-ins for HWND_TOP, HWND_BOTTOM, HWND_TOPMOST and HWND_NOTOPMOST.
    static const CWnd wndTop;
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;

    // --- Creating ---
    // A child window (WS_CHILD is added). pContext travels as lpCreateParams.
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID, CCreateContext* pContext = nullptr);
    // PreCreateWindow, then the window, which is attached before its first message.
    virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                          int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                          LPVOID lpParam = nullptr);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                          const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    virtual BOOL DestroyWindow();

    // Called before the window is created; may change the CREATESTRUCT. FALSE stops the creation
    // (PostNcDestroy follows). Without a class name, the framework's "AfxWnd" class is used.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // Called when an existing window gets attached by SubclassWindow or at creation, before it is
    // routed through this object.
    virtual void PreSubclassWindow();
    // Called after the last message (WM_NCDESTROY), once the object is detached; windows that own
    // their object delete it here.
    virtual void PostNcDestroy();
    // Called for each key and mouse message (and every other message the thread's loop takes) before
    // it is dispatched, on the target window and then its parents; TRUE consumes it.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // The PreTranslateMessage chain from the message's window up to hWndStop.
    static BOOL PASCAL WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);

    // --- Messages ---
    // Called for every message of the window; the default asks OnWndMsg, then DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The message map's part: TRUE (and *pResult) when an entry handled the message.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // Processing of messages the map leaves: the subclassed procedure or the default one.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_COMMAND: menu and accelerator commands (refused when their update handler disabled them),
    // and control notifications, which go to the control first.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // WM_NOTIFY: to the control first, then the map (ON_NOTIFY ...).
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // A message from this control to its parent, offered to the control: the default looks for the
    // reflected entries. TRUE when handled.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // Offers the message being handled now to the child's OnChildNotify.
    static BOOL PASCAL ReflectLastMsg(HWND hWndChild, LRESULT* pResult = nullptr);
    BOOL SendChildNotifyLastMsg(LRESULT* pResult = nullptr);
    // DefWindowProc with the message being handled now.
    LRESULT Default();
    // The message being handled now on this thread.
    static const MSG* PASCAL GetCurrentMessage();

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL SendNotifyMessage(UINT message, WPARAM wParam, LPARAM lParam) const;
    // To every child (bDeep: every descendant); bOnlyPerm: only those with attached objects.
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE,
                                  BOOL bOnlyPerm = FALSE);
    static void PASCAL SendMessageToDescendants(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                                                BOOL bDeep, BOOL bOnlyPerm);

    // --- Modal loops ---
    // Runs the window's messages until EndModalLoop (or ContinueModal answers FALSE); returns the
    // result given to EndModalLoop, -1 when WM_QUIT came.
    virtual int RunModalLoop(DWORD dwFlags = 0);
    // Asked after each message of the modal loop.
    virtual BOOL ContinueModal();
    virtual void EndModalLoop(int nResult);

    // --- Dialog data ---
    // DoDataExchange between the controls and the members: bSaveAndValidate TRUE reads the controls
    // (FALSE when a value failed its check; the user was told and the control has the focus), FALSE
    // fills them.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    // The DDX_/DDV_ calls of a dialog; the default has none.
    virtual void DoDataExchange(CDataExchange* pDX);
    // The dialog manager's navigation keys for this window as a dialog (IsDialogMessageA).
    BOOL IsDialogMessage(LPMSG lpMsg);

    // --- Tool tips ---
    // The mouse over this window's tools (OnToolHitTest) shows their tips through the thread's tool
    // tip, whose texts are asked from the tool's window (TTN_NEEDTEXT); PreTranslateMessage feeds it.
    BOOL EnableToolTips(BOOL bEnable = TRUE);
    // The tool at the point (client coordinates): its hit code, and pTI filled (hwnd, uId, flags, a
    // text that is LPSTR_TEXTCALLBACK or allocated with malloc); -1 for none. The default takes the
    // deepest shown, enabled control under the point whose id is not -1 (group boxes let the point
    // through, child dialogs are searched down to their controls) as a whole-window tool with a
    // callback text; the tip asks this window for it.
    virtual INT_PTR OnToolHitTest(CPoint point, TOOLINFOA* pTI) const;
    // Called by PreTranslateMessage while tool tips are on: mouse messages reach the tip of the tool
    // under the mouse; presses and keys take the tip away.
    void FilterToolTipMessage(MSG* pMsg);
    // Takes the thread's tip away (bKeys: only when keys are meant to close it, which they are).
    static void PASCAL CancelToolTips(BOOL bKeys = FALSE);

    // --- Commands ---
    // Updates the command user interface of the children (their ids) through pTarget's handlers.
    void UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    // --- Attributes ---
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    static BOOL PASCAL ModifyStyle(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags);
    static BOOL PASCAL ModifyStyleEx(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags);
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int nID);
    void SetWindowText(LPCTSTR lpszString);
    int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const;
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    CFont* GetFont() const;
    void SetRedraw(BOOL bRedraw = TRUE);

    // --- Relations ---
    CWnd* GetParent() const;
    CWnd* SetParent(CWnd* pWndNewParent);
    // The owner set by SetOwner, else the parent.
    CWnd* GetOwner() const;
    void SetOwner(CWnd* pOwnerWnd);
    CWnd* GetTopLevelParent() const;
    CWnd* GetTopLevelOwner() const;
    CWnd* GetParentOwner() const;
    // The nearest parent that is a frame (CFrameWnd); null for none.
    CFrameWnd* GetParentFrame() const;
    // The outermost frame above the window (the window itself when it is the outermost frame).
    CFrameWnd* GetTopLevelFrame() const;
    CWnd* GetWindow(UINT nCmd) const;
    CWnd* GetTopWindow() const;
    CWnd* GetNextWindow(UINT nFlag = GW_HWNDNEXT) const;
    CWnd* GetLastActivePopup() const;
    BOOL IsChild(const CWnd* pWnd) const;
    CWnd* GetDlgItem(int nID) const;
    void GetDlgItem(int nID, HWND* phWnd) const;
    // Any depth; bOnlyPerm: only a window with an attached object.
    CWnd* GetDescendantWindow(int nID, BOOL bOnlyPerm = FALSE) const;
    static CWnd* PASCAL GetDescendantWindow(HWND hWnd, int nID, BOOL bOnlyPerm);
    static CWnd* PASCAL GetDesktopWindow();
    static CWnd* PASCAL FindWindow(LPCTSTR lpszClassName, LPCTSTR lpszWindowName);
    static CWnd* PASCAL FindWindowEx(HWND hwndParent, HWND hwndChildAfter, LPCTSTR lpszClass,
                                     LPCTSTR lpszWindow);
    static CWnd* PASCAL WindowFromPoint(POINT point);
    CWnd* ChildWindowFromPoint(POINT point) const;
    CWnd* ChildWindowFromPoint(POINT point, UINT nFlags) const;

    // --- Dialog items ---
    void SetDlgItemText(int nID, LPCTSTR lpszString);
    int GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const;
    int GetDlgItemText(int nID, CString& rString) const;
    void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE);
    UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const;
    void CheckDlgButton(int nIDButton, UINT nCheck);
    UINT IsDlgButtonChecked(int nIDButton) const;
    void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
    int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton);
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // --- Showing and placing ---
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    void BringWindowToTop();
    // Centres the window over its owner (or parent, or pAlternateOwner), kept inside the work area;
    // a child window within its parent's client area.
    void CenterWindow(CWnd* pAlternateOwner = nullptr);
    void GetWindowRect(LPRECT lpRect) const;
    void GetClientRect(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;
    void MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const;
    void MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const;
    // The window rectangle that holds this client rectangle (the non-client parts of the styles).
    virtual void CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType = 0);
    BOOL GetWindowPlacement(WINDOWPLACEMENT* lpwndpl) const;
    BOOL SetWindowPlacement(const WINDOWPLACEMENT* lpwndpl);

    // --- Painting ---
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void ValidateRect(LPCRECT lpRect);
    void UpdateWindow();
    BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, CRgn* prgnUpdate = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    BOOL GetUpdateRect(LPRECT lpRect, BOOL bErase = FALSE);
    CDC* BeginPaint(LPPAINTSTRUCT lpPaint);
    void EndPaint(LPPAINTSTRUCT lpPaint);
    CDC* GetDC();
    CDC* GetWindowDC();
    int ReleaseDC(CDC* pDC);
    BOOL LockWindowUpdate();
    void UnlockWindowUpdate();

    // --- Focus, capture, activation ---
    CWnd* SetFocus();
    static CWnd* PASCAL GetFocus();
    CWnd* SetCapture();
    static CWnd* PASCAL GetCapture();
    CWnd* SetActiveWindow();
    static CWnd* PASCAL GetActiveWindow();
    BOOL SetForegroundWindow();
    static CWnd* PASCAL GetForegroundWindow();
    BOOL FlashWindow(BOOL bInvert);

    // --- Timers and the rest ---
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr);
    BOOL KillTimer(UINT_PTR nIDEvent);
    // MessageBoxA owned by this window; the caption defaults to the application's name.
    int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = MB_OK);

    // --- Scroll bars (of the window, SB_HORZ/SB_VERT; the standard controls' sources) ---
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
    int GetScrollPos(int nBar) const;
    void SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    void GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const;
    BOOL SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE);
    BOOL GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL);
    // The largest position the bar can take (nMax - nPage + 1 with a page).
    int GetScrollLimit(int nBar);
    void ShowScrollBar(UINT nBar, BOOL bShow = TRUE);
    void EnableScrollBarCtrl(int nBar, BOOL bEnable = TRUE);
    virtual CScrollBar* GetScrollBarCtrl(int nBar) const;

  protected:
    // A stand-in object for a special handle value (wndTop ...).
    explicit CWnd(HWND hWnd);

    // The procedure DefWindowProc hands messages to (set when the window is attached).
    WNDPROC m_pfnSuper;
    virtual WNDPROC* GetSuperWndProcAddr();

  public:
    UINT m_nFlags;
    int m_nModalResult;
    HWND m_hWndOwner;

    // --- Default handlers of the message map entries (afxmsg.h); each calls Default() ---
  protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg BOOL OnNcCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    // Detaches the object (ending the thread's loop when it was the main window), then PostNcDestroy.
    afx_msg void OnNcDestroy();
    afx_msg void OnPaint();
    afx_msg void OnNcPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnSizing(UINT fwSide, LPRECT pRect);
    afx_msg void OnMoving(UINT fwSide, LPRECT pRect);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnClose();
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMButtonDblClk(UINT nFlags, CPoint point);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnMouseLeave();
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnNcMouseMove(UINT nHitTest, CPoint point);
    afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
    afx_msg void OnNcLButtonUp(UINT nHitTest, CPoint point);
    afx_msg void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
    afx_msg void OnNcRButtonDown(UINT nHitTest, CPoint point);
    afx_msg void OnNcRButtonUp(UINT nHitTest, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSysKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSysChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnEnable(BOOL bEnable);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnCancelMode();
    afx_msg void OnEnterIdle(UINT nWhy, CWnd* pWho);
    afx_msg void OnSysColorChange();
    // The reflecting defaults: the message goes to the control first.
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    afx_msg void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg void OnParentNotify(UINT message, LPARAM lParam);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    afx_msg void OnWindowPosChanging(WINDOWPOS* lpwndpos);
    afx_msg void OnWindowPosChanged(WINDOWPOS* lpwndpos);
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    afx_msg void OnStyleChanging(int nStyleType, LPSTYLESTRUCT lpStyleStruct);
    afx_msg void OnStyleChanged(int nStyleType, LPSTYLESTRUCT lpStyleStruct);

    DECLARE_MESSAGE_MAP()

  private:
    friend LRESULT AfxCallWndProc(CWnd*, HWND, UINT, WPARAM, LPARAM);
    friend class CMDIChildWnd; // creates its window through the MDI client with AttachOnCreate
    // The window creation hook: attaches the object being created to its window.
    static void PASCAL AttachOnCreate(HWND hWnd, void* pWnd);
};

// The procedure of every window with an attached CWnd.
QZMFCUI_API LRESULT AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
// A class with DefWindowProcA as procedure, named after its attributes ("Afx:..."); the name stays
// valid for the life of the process.
QZMFCUI_API LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr,
                                        HBRUSH hbrBackground = nullptr, HICON hIcon = nullptr);
QZMFCUI_API BOOL AfxRegisterClass(WNDCLASS* lpWndClass);
// The framework's thread filter: the thread object's PreTranslateMessage, or without one the
// window chain.
QZMFCUI_API BOOL AfxPreTranslateMessage(MSG* pMsg);
// One message from GetMessageA through the filter, TranslateMessage and DispatchMessageA; FALSE at
// WM_QUIT.
QZMFCUI_API BOOL AfxPumpMessage();
QZMFCUI_API void AfxPostQuitMessage(int nExitCode);

#include "mfc/afxmsg.h"
