#pragma once
// Frame windows: CFrameWnd (a top-level window with a menu bar, accelerators, a title made from the
// document's, and the active view), CMDIFrameWnd (a frame whose client area is the MDI client,
// "MDIClient", holding CMDIChildWnd frames), and the Win32 MDI functions under them.
//
// Command routing: a frame offers a command to its active view (which offers it to its document),
// then to its own map, then to the application; an MDI frame offers it to the active child frame
// first. Key messages pass the frame's accelerator table in PreTranslateMessage; an MDI child's
// table is translated for the MDI frame.
//
// THREAD-SAFETY: frames live on the GUI thread.

#include "mfc/CList.h"
#include "mfc/CMenu.h"
#include "mfc/CWnd.h"
#include "mfc/ui_export.h"

class CControlBar;
class CDockBar;
class CDockState;
class CDocTemplate;
class CDocument;
class CMDIChildWnd;
class CView;
struct CCreateContext;

// --- The framework's command and window ids ---
#ifndef ID_FILE_NEW
#define ID_FILE_NEW 0xE100
#define ID_FILE_OPEN 0xE101
#define ID_FILE_CLOSE 0xE102
#define ID_FILE_SAVE 0xE103
#define ID_FILE_SAVE_AS 0xE104
#endif
constexpr UINT ID_FILE_SAVE_ALL = 0xE11F;
constexpr UINT ID_EDIT_COPY = 0xE122;
constexpr UINT ID_EDIT_CUT = 0xE123;
constexpr UINT ID_EDIT_PASTE = 0xE125;
constexpr UINT ID_WINDOW_NEW = 0xE130;
constexpr UINT ID_WINDOW_ARRANGE = 0xE131;
constexpr UINT ID_WINDOW_CASCADE = 0xE132;
constexpr UINT ID_WINDOW_TILE_HORZ = 0xE133;
constexpr UINT ID_WINDOW_TILE_VERT = 0xE134;
constexpr UINT ID_WINDOW_SPLIT = 0xE135;
constexpr UINT AFX_IDM_WINDOW_FIRST = 0xE130;
constexpr UINT AFX_IDM_WINDOW_LAST = 0xE13F;
constexpr UINT AFX_IDM_FIRST_MDICHILD = 0xFF00;
constexpr UINT ID_APP_ABOUT = 0xE140;
constexpr UINT ID_APP_EXIT = 0xE141;
constexpr UINT ID_NEXT_PANE = 0xE150;
constexpr UINT ID_PREV_PANE = 0xE151;
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
constexpr UINT AFX_IDW_PANE_LAST = 0xE9FF;

// Frame styles (the low word of the window style).
constexpr DWORD FWS_ADDTOTITLE = 0x00008000;
constexpr DWORD FWS_PREFIXTITLE = 0x00004000;
constexpr DWORD FWS_SNAPTOBARS = 0x00002000;

// --- MDI ---
constexpr UINT WM_MDICREATE = 0x0220;
constexpr UINT WM_MDIDESTROY = 0x0221;
constexpr UINT WM_MDIACTIVATE = 0x0222;
constexpr UINT WM_MDIRESTORE = 0x0223;
constexpr UINT WM_MDINEXT = 0x0224;
constexpr UINT WM_MDIMAXIMIZE = 0x0225;
constexpr UINT WM_MDITILE = 0x0226;
constexpr UINT WM_MDICASCADE = 0x0227;
constexpr UINT WM_MDIICONARRANGE = 0x0228;
constexpr UINT WM_MDIGETACTIVE = 0x0229;
constexpr UINT WM_MDISETMENU = 0x0230;
constexpr UINT WM_MDIREFRESHMENU = 0x0234;
constexpr UINT MDITILE_VERTICAL = 0x0000;
constexpr UINT MDITILE_HORIZONTAL = 0x0001;
constexpr UINT MDITILE_SKIPDISABLED = 0x0002;
constexpr UINT MDIS_ALLCHILDSTYLES = 0x0001;

// lpCreateParams of the "MDIClient" window.
struct CLIENTCREATESTRUCT {
    HMENU hWindowMenu; // the popup that lists the children
    UINT idFirstChild; // the first child's id and command; the others follow
};
using LPCLIENTCREATESTRUCT = CLIENTCREATESTRUCT*;

// lParam of WM_MDICREATE; the child's lpCreateParams points to it.
struct MDICREATESTRUCTA {
    LPCSTR szClass;
    LPCSTR szTitle;
    HANDLE hOwner; // the instance
    int x;
    int y;
    int cx;
    int cy;
    DWORD style;
    LPARAM lParam;
};
using MDICREATESTRUCT = MDICREATESTRUCTA;
using LPMDICREATESTRUCTA = MDICREATESTRUCTA*;
using LPMDICREATESTRUCT = MDICREATESTRUCTA*;

// The default processing of an MDI frame (children's commands of the Window menu, the client's
// size) and of an MDI child (activation, closing, maximizing through the client).
QZMFCUI_API LRESULT DefFrameProcA(HWND hwnd, HWND hwndMDIClient, UINT message, WPARAM wParam, LPARAM lParam);
QZMFCUI_API LRESULT DefMDIChildProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Ctrl+F4 closes and Ctrl+F6 / Ctrl+Tab moves to the next child.
QZMFCUI_API BOOL TranslateMDISysAccel(HWND hwndClient, LPMSG msg);
inline LRESULT DefFrameProc(HWND hwnd, HWND client, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefFrameProcA(hwnd, client, message, wParam, lParam);
}
inline LRESULT DefMDIChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefMDIChildProcA(hwnd, message, wParam, lParam);
}

// --- CFrameWnd ---
class QZMFCUI_API CFrameWnd : public CWnd
{
    DECLARE_DYNCREATE(CFrameWnd)
  public:
    CFrameWnd();
    ~CFrameWnd() override;

    static const CRect rectDefault; // CW_USEDEFAULT placement

    // The menu named lpszMenuName (the resource module's) becomes the frame's menu.
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
                        const RECT& rect = rectDefault, CWnd* pParentWnd = nullptr,
                        LPCTSTR lpszMenuName = nullptr, DWORD dwExStyle = 0,
                        CCreateContext* pContext = nullptr);
    // From the resources of nIDResource: the menu, the accelerators, the icon, and the title (the
    // string's first "\n" part).
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
    BOOL LoadAccelTable(LPCTSTR lpszResourceName);

    // The view that gets commands first; SetActiveView tells the old and the new view.
    CView* GetActiveView() const;
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    // The active view's document; an MDI frame asks its active child.
    virtual CDocument* GetActiveDocument();
    // This frame; an MDI frame answers its active child (or itself without one).
    virtual CFrameWnd* GetActiveFrame();
    // Creates a view (pContext->m_pNewViewClass) as child nID.
    CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);

    // Places the client window (the view, the MDI client) over the client area.
    virtual void RecalcLayout(BOOL bNotify = TRUE);
    // Makes the first view active (when there is none), sends WM_INITIALUPDATE, and shows the frame.
    virtual void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
    // Sets the window text from the document's title (FWS_ADDTOTITLE).
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    virtual void OnUpdateFrameMenu(HMENU hMenuAlt);
    void UpdateFrameTitleForDocument(LPCTSTR lpszDocName);
    virtual HACCEL GetDefaultAccelerator();
    // The view of the context (CreateView) when there is one.
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    // Idle updates wanted: idleMenu, idleTitle, idleLayout, idleNotify.
    void DelayUpdateFrameMenu(HMENU hMenuAlt);
    void DelayUpdateFrameTitle() { m_nIdleFlags |= idleTitle; }
    void DelayRecalcLayout(BOOL bNotify = TRUE) { m_nIdleFlags |= idleLayout | (bNotify ? idleNotify : 0); }
    virtual void ActivateFrame(int nCmdShow = -1);
    void SetTitle(LPCTSTR lpszTitle) { m_strTitle = lpszTitle; }
    CString GetTitle() const { return m_strTitle; }
    BOOL IsFrameWnd() const { return TRUE; }

    // --- Control bars (mfc/afxext.h) ---
    // Makes the dock bars of the sides in dwDockStyle (CBRS_ALIGN_*).
    void EnableDocking(DWORD dwDockStyle);
    // Docks at the dock bar nDockBarID (0: the first side the bar allows), at lpRect (screen).
    void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
    void DockControlBar(CControlBar* pBar, CDockBar* pDockBar, LPCRECT lpRect = nullptr);
    // Floats the bar in a mini frame whose top-left corner is point (screen).
    void FloatControlBar(CControlBar* pBar, CPoint point, DWORD dwStyle = 0x2000);
    void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
    CControlBar* GetControlBar(UINT nID);
    void GetDockState(CDockState& state) const;
    void SetDockState(const CDockState& state);
    void SaveBarState(LPCTSTR lpszProfileName) const;
    void LoadBarState(LPCTSTR lpszProfileName);
    // Places the bars that are children of the frame (dock bars first among them) and leaves the
    // rest of rect.
    void RepositionControlBars(CRect& rect);
    CPtrList m_listControlBars; // CControlBar* docking on this frame (floating ones too)
    DWORD m_dwDockStyle;        // sides with dock bars
    // The class of the frames of floating bars: CMiniDockFrameWnd or a class derived from it.
    CRuntimeClass* m_pFloatingFrameClass;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

    enum IdleFlags { idleMenu = 1, idleTitle = 2, idleNotify = 4, idleLayout = 8 };

    HMENU m_hMenuDefault; // the menu the frame was made with
    HACCEL m_hAccelTable;
    UINT m_nIDHelp;         // the resource id of LoadFrame
    BOOL m_bAutoMenuEnable; // commands without a handler are disabled in menus
    BOOL m_bHelpMode;       // context help: the next click asks for help instead of acting
    CString m_strTitle;
    int m_nWindow; // the frame's number among its document's frames (0: the only one)
    UINT m_nIdleFlags;
    HMENU m_hMenuAlt;
    CView* m_pViewActive;

  protected:
    // The part of OnCreate shared by frames: the client window, then the layout.
    int OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext* pContext);

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    // Asks the active document (the main window: every document) before closing; the last frame of
    // a document closes the document.
    afx_msg void OnClose();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    // Prompts (a string id, or a text in lParam) go to the frame's status bar.
    afx_msg LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPopMessageString(WPARAM wParam, LPARAM lParam);
    afx_msg void OnAppExit();
    afx_msg void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu);

    DECLARE_MESSAGE_MAP()
};

// --- CMDIFrameWnd ---
class QZMFCUI_API CMDIFrameWnd : public CFrameWnd
{
    DECLARE_DYNCREATE(CMDIFrameWnd)
  public:
    CMDIFrameWnd();

    // Makes the "MDIClient" window with the Window popup (pWindowMenu) for the children's list.
    virtual BOOL CreateClient(LPCREATESTRUCT lpCreateStruct, CMenu* pWindowMenu);
    // The popup of the menu bar that lists the children (the one with the Window commands, else the
    // second from the right).
    virtual HMENU GetWindowMenuPopup(HMENU hMenuBar);

    void MDIActivate(CWnd* pWndActivate);
    CMDIChildWnd* MDIGetActive(BOOL* pbMaximized = nullptr) const;
    void MDIIconArrange();
    void MDIMaximize(CWnd* pWnd);
    void MDINext();
    void MDIPrev();
    void MDIRestore(CWnd* pWnd);
    CMenu* MDISetMenu(CMenu* pFrameMenu, CMenu* pWindowMenu);
    void MDITile();
    void MDITile(int nType);
    void MDICascade();
    void MDICascade(int nType);

    CFrameWnd* GetActiveFrame() override;
    CDocument* GetActiveDocument() override;
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    void OnUpdateFrameMenu(HMENU hMenuAlt) override;
    void RecalcLayout(BOOL bNotify = TRUE) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    HACCEL GetDefaultAccelerator() override;

    HWND m_hWndMDIClient;

  protected:
    afx_msg void OnWindowNew();
    afx_msg BOOL OnMDIWindowCmd(UINT nID);
    afx_msg void OnUpdateMDIWindowCmd(CCmdUI* pCmdUI);
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()
};

// --- CMDIChildWnd ---
class QZMFCUI_API CMDIChildWnd : public CFrameWnd
{
    DECLARE_DYNCREATE(CMDIChildWnd)
  public:
    CMDIChildWnd();

    // Created through the MDI frame's client (WM_MDICREATE); pParentWnd null: the main window.
    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName,
                DWORD dwStyle = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, const RECT& rect = rectDefault,
                CMDIFrameWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
    BOOL LoadFrame(UINT nIDResource,
                   DWORD dwDefaultStyle = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
    BOOL DestroyWindow() override;

    CMDIFrameWnd* GetMDIFrame();
    void MDIDestroy();
    void MDIActivate();
    void MDIMaximize();
    void MDIRestore();
    // The menu the MDI frame shows while this child is active (the template's shared menu).
    void SetHandles(HMENU hMenu, HACCEL hAccel);

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void ActivateFrame(int nCmdShow = -1) override;
    virtual void OnUpdateFrameMenu(BOOL bActivate, CWnd* pActivateWnd, HMENU hMenuAlt);
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    HMENU m_hMenuShared;
    HACCEL m_hAccelShared;

  protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd);
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    afx_msg void OnWindowPosChanging(WINDOWPOS* lpWndPos);

    DECLARE_MESSAGE_MAP()
};

#define ON_WM_INITMENUPOPUP()                                                                                \
    AFX_MSG_ENTRY(WM_INITMENUPOPUP,                                                                          \
                  self->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(lParam),  \
                                        HIWORD(lParam)))
#define ON_WM_MENUSELECT()                                                                                   \
    AFX_MSG_ENTRY(WM_MENUSELECT,                                                                             \
                  self->OnMenuSelect(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam)))
#define ON_WM_MDIACTIVATE()                                                                                  \
    AFX_MSG_ENTRY(WM_MDIACTIVATE, self->OnMDIActivate(reinterpret_cast<HWND>(lParam) == self->m_hWnd,        \
                                                      CWnd::FromHandle(reinterpret_cast<HWND>(lParam)),      \
                                                      CWnd::FromHandle(reinterpret_cast<HWND>(wParam))))
