// CMDIFrameWnd and CMDIChildWnd.

#include "WindowTable.h"

#include "gdi/uidraw.h"
#include "mfc/CDocTemplate.h"
#include "mfc/CDocument.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CView.h"
#include "mfc/CWinApp.h"
#include "mfc/debug.h"

// Gives an MDI application its main frame and its child frames, both as C++ layers over an
// "MDIClient" window. The main frame makes that client and keeps its handle. Tiling, activating
// and the like are messages to the client, and the active child is asked from it anew instead of
// being stored. Commands go to the active child first, then to the frame. A child is made by
// sending WM_MDICREATE to the client and finds its frame again through two GetParent steps.
// Activation, sizing and title changes of a child flow back up, so the frame's menu and caption
// follow.
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

// --- CMDIFrameWnd ---

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
ON_WM_DESTROY()
ON_COMMAND(ID_WINDOW_NEW, &CMDIFrameWnd::OnWindowNew)
ON_COMMAND_EX(ID_WINDOW_ARRANGE, &CMDIFrameWnd::OnMDIWindowCmd)
ON_COMMAND_EX(ID_WINDOW_CASCADE, &CMDIFrameWnd::OnMDIWindowCmd)
ON_COMMAND_EX(ID_WINDOW_TILE_HORZ, &CMDIFrameWnd::OnMDIWindowCmd)
ON_COMMAND_EX(ID_WINDOW_TILE_VERT, &CMDIFrameWnd::OnMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_ARRANGE, &CMDIFrameWnd::OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_CASCADE, &CMDIFrameWnd::OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_HORZ, &CMDIFrameWnd::OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_VERT, &CMDIFrameWnd::OnUpdateMDIWindowCmd)
END_MESSAGE_MAP()

CMDIFrameWnd::CMDIFrameWnd() : m_hWndMDIClient(nullptr)
{
}

// Finds the popup that takes the list of children: the rightmost one with a direct item in the
// range AFX_IDM_WINDOW_FIRST to AFX_IDM_WINDOW_LAST. Items inside nested popups are not searched.
// The result still belongs to the menu bar.
HMENU CMDIFrameWnd::GetWindowMenuPopup(HMENU hMenuBar)
{
    if (!hMenuBar)
        return nullptr;
    int count = ::GetMenuItemCount(hMenuBar);
    for (int i = count - 1; i >= 0; --i) {
        HMENU popup = ::GetSubMenu(hMenuBar, i);
        if (!popup)
            continue;
        int n = ::GetMenuItemCount(popup);
        for (int k = 0; k < n; ++k) {
            UINT id = ::GetMenuItemID(popup, k);
            if (id >= AFX_IDM_WINDOW_FIRST && id <= AFX_IDM_WINDOW_LAST)
                return popup;
        }
    }
    // With no such item the last popup but one is taken, the usual place of Window before Help:
    // with four popups that is index 2. A bar of fewer than two items gives null.
    return count >= 2 ? ::GetSubMenu(hMenuBar, count - 2) : nullptr;
}

// The window menu is looked up in the menu bar, so the bar must already be attached to the frame
// when this runs.
BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext*)
{
    CMenu* windowMenu = CMenu::FromHandle(GetWindowMenuPopup(::GetMenu(m_hWnd)));
    return CreateClient(lpcs, windowMenu);
}

BOOL CMDIFrameWnd::CreateClient(LPCREATESTRUCT, CMenu* pWindowMenu)
{
    // The first child gets the id AFX_IDM_FIRST_MDICHILD and later ones count up from it;
    // OnCommand relies on the same constant. The record may live on the stack, because the client
    // copies it while handling WM_CREATE.
    CLIENTCREATESTRUCT ccs{(pWindowMenu ? pWindowMenu->m_hMenu : nullptr), AFX_IDM_FIRST_MDICHILD};
    CRect client;
    GetClientRect(&client);
    // The size given here is only a start: RecalcLayout places the client again once the control
    // bars have their room.
    m_hWndMDIClient = ::CreateWindowExA(
        WS_EX_CLIENTEDGE, "MDIClient", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, client.Width(),
        client.Height(), m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDW_PANE_FIRST)),
        AfxGetInstanceHandle(), &ccs);
    if (!m_hWndMDIClient) {
        TRACE("CMDIFrameWnd: the MDI client cannot be made\n");
        return FALSE;
    }
    return TRUE;
}

void CMDIFrameWnd::OnDestroy()
{
    // The children go first, so their frames still find this one.
    if (m_hWndMDIClient && ::IsWindow(m_hWndMDIClient))
        ::DestroyWindow(m_hWndMDIClient);
    // Cleared before the base class runs, so that MDIGetActive and RecalcLayout see no client
    // instead of a dead handle.
    m_hWndMDIClient = nullptr;
    CFrameWnd::OnDestroy();
}

// Messages without a handler of their own end here. DefFrameProcA needs the client's handle to
// pass on focus, caption and child selection, and it accepts null while there is no client yet.
LRESULT CMDIFrameWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::DefFrameProcA(m_hWnd, m_hWndMDIClient, message, wParam, lParam);
}

void CMDIFrameWnd::RecalcLayout(BOOL)
{
    // Layout can be asked for before the client is made or after it is destroyed; there is nothing
    // to place then.
    if (!m_hWnd || !m_hWndMDIClient)
        return;
    CRect client;
    GetClientRect(&client);
    // The control bars come first; the client is then given whatever the rectangle holds after
    // this call.
    RepositionControlBars(client);
    ::SetWindowPos(m_hWndMDIClient, nullptr, client.left, client.top, client.Width(), client.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

// Asks the client for its active child. Null means that there is no client, no active child, or an
// active window without a permanent CMDIChildWnd object.
CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* pbMaximized) const
{
    if (!m_hWndMDIClient) {
        // The flag is set on this path too, so a caller never reads an unset value.
        if (pbMaximized)
            *pbMaximized = FALSE;
        return nullptr;
    }
    auto h = reinterpret_cast<HWND>(
        ::SendMessageA(m_hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(pbMaximized)));
    // Only the permanent map is searched: no temporary wrapper is made for a foreign window, and
    // the static_cast is reached only after the class check.
    CWnd* w = CWnd::FromHandlePermanent(h);
    return w && w->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)) ? static_cast<CMDIChildWnd*>(w) : nullptr;
}

// A null window makes the client deactivate its present child without choosing another.
void CMDIFrameWnd::MDIActivate(CWnd* pWndActivate)
{
    ::SendMessageA(m_hWndMDIClient, WM_MDIACTIVATE,
                   reinterpret_cast<WPARAM>((pWndActivate ? pWndActivate->m_hWnd : nullptr)), 0);
}

void CMDIFrameWnd::MDIIconArrange()
{
    ::SendMessageA(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0);
}

// Null does no harm to the children: the client acts only on a handle that is a live child of its
// own.
void CMDIFrameWnd::MDIMaximize(CWnd* pWnd)
{
    ::SendMessageA(m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>((pWnd ? pWnd->m_hWnd : nullptr)),
                   0);
}

void CMDIFrameWnd::MDIRestore(CWnd* pWnd)
{
    ::SendMessageA(m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>((pWnd ? pWnd->m_hWnd : nullptr)),
                   0);
}

// A zero wParam makes the client start from its active child; lParam 0 asks for the next one in
// z-order, 1 in MDIPrev for the previous one.
void CMDIFrameWnd::MDINext()
{
    ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 0);
}

void CMDIFrameWnd::MDIPrev()
{
    ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 1);
}

// Null for either menu leaves that part as it is. The result is the menu bar the frame had before;
// the client does not destroy it, so its owner keeps it.
CMenu* CMDIFrameWnd::MDISetMenu(CMenu* pFrameMenu, CMenu* pWindowMenu)
{
    auto old = reinterpret_cast<HMENU>(
        ::SendMessageA(m_hWndMDIClient, WM_MDISETMENU,
                       reinterpret_cast<WPARAM>((pFrameMenu ? pFrameMenu->m_hMenu : nullptr)),
                       reinterpret_cast<LPARAM>((pWindowMenu ? pWindowMenu->m_hMenu : nullptr))));
    return CMenu::FromHandle(old);
}

// Flag 0 equals MDITILE_VERTICAL, so the plain form puts windows side by side, as
// MDITile(MDITILE_VERTICAL) does.
void CMDIFrameWnd::MDITile()
{
    ::SendMessageA(m_hWndMDIClient, WM_MDITILE, 0, 0);
}

void CMDIFrameWnd::MDITile(int nType)
{
    ::SendMessageA(m_hWndMDIClient, WM_MDITILE, static_cast<WPARAM>(nType), 0);
}

void CMDIFrameWnd::MDICascade()
{
    ::SendMessageA(m_hWndMDIClient, WM_MDICASCADE, 0, 0);
}

// The client looks at just one flag when cascading, MDITILE_SKIPDISABLED, which leaves disabled
// children where they are.
void CMDIFrameWnd::MDICascade(int nType)
{
    ::SendMessageA(m_hWndMDIClient, WM_MDICASCADE, static_cast<WPARAM>(nType), 0);
}

// Falls back to the frame itself, so the result is never null.
CFrameWnd* CMDIFrameWnd::GetActiveFrame()
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? static_cast<CFrameWnd*>(child) : this;
}

CDocument* CMDIFrameWnd::GetActiveDocument()
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->GetActiveDocument() : CFrameWnd::GetActiveDocument();
}

// Gives the frame's own table only. The active child's shared table is tried in
// CMDIChildWnd::PreTranslateMessage.
HACCEL CMDIFrameWnd::GetDefaultAccelerator()
{
    return m_hAccelTable;
}

// The active child has the first chance, and a TRUE from it ends the search. A handler in the
// child therefore hides one for the same id in the frame.
BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    CMDIChildWnd* child = MDIGetActive();
    if (child && child->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CMDIFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A zero lParam means a menu item or an accelerator; notifications from controls carry a
    // window handle and go the normal way.
    UINT id = LOWORD(wParam);
    // The Window menu's list of children belongs to the client.
    if (id >= AFX_IDM_FIRST_MDICHILD && lParam == 0) {
        ::DefFrameProcA(m_hWnd, m_hWndMDIClient, WM_COMMAND, wParam, lParam);
        // Reported as handled even when no child has the id, so ids in this range do not reach the
        // message maps from here.
        return TRUE;
    }
    return CFrameWnd::OnCommand(wParam, lParam);
}

// The order decides which key wins: the base class, then the MDI keys such as Ctrl+F4 and
// Ctrl+Tab, then the frame's accelerators.
BOOL CMDIFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    if (CWnd::PreTranslateMessage(pMsg))
        return TRUE;
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
        if (::TranslateMDISysAccel(m_hWndMDIClient, pMsg))
            return TRUE;
        HACCEL accel = GetDefaultAccelerator();
        return accel && ::TranslateAcceleratorA(m_hWnd, accel, pMsg);
    }
    return FALSE;
}

// Does nothing unless the frame has the FWS_ADDTOTITLE style, which lets a program keep a fixed
// caption.
void CMDIFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    if (!(GetStyle() & FWS_ADDTOTITLE))
        return;
    CMDIChildWnd* child = MDIGetActive();
    // Only a child that is not maximised is named here. For a maximised one the client window adds
    // " - [child]" itself, and naming it here as well would show the title twice.
    if (bAddToTitle && child && !(child->GetStyle() & WS_MAXIMIZE)) {
        CDocument* doc = child->GetActiveDocument();
        CString title = doc ? doc->GetTitle() : child->GetTitle();
        UpdateFrameTitleForDocument(title.IsEmpty() ? nullptr : static_cast<LPCTSTR>(title));
        return;
    }
    UpdateFrameTitleForDocument(nullptr);
}

// An active child decides about the menu; without one, the alternative menu or else the frame's
// default is set, and with neither the bar stays as it is.
void CMDIFrameWnd::OnUpdateFrameMenu(HMENU hMenuAlt)
{
    CMDIChildWnd* child = MDIGetActive();
    if (child)
        child->OnUpdateFrameMenu(TRUE, child, hMenuAlt);
    else {
        HMENU menu = hMenuAlt ? hMenuAlt : m_hMenuDefault;
        if (menu)
            MDISetMenu(CMenu::FromHandle(menu), CMenu::FromHandle(GetWindowMenuPopup(menu)));
    }
}

void CMDIFrameWnd::OnWindowNew()
{
    // Another frame and view of the active document, made by its template like the first.
    CMDIChildWnd* active = MDIGetActive();
    // Each step passes null on: no child, no document and a document without a template all end in
    // the same return below.
    CDocument* doc = active ? active->GetActiveDocument() : nullptr;
    CDocTemplate* tmpl = doc ? doc->GetDocTemplate() : nullptr;
    if (!tmpl) {
        TRACE("CMDIFrameWnd::OnWindowNew: no active document of a template\n");
        return;
    }
    // The active child is handed over as the frame to model the new one on.
    CFrameWnd* frame = tmpl->CreateNewFrame(doc, active);
    if (!frame) {
        TRACE("CMDIFrameWnd::OnWindowNew: the template made no frame\n");
        return;
    }
    tmpl->InitialUpdateFrame(frame, doc);
}

// One handler serves four menu ids. FALSE for an unknown id lets the command travel on to other
// handlers, as ON_COMMAND_EX expects.
BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT nID)
{
    switch (nID) {
    case ID_WINDOW_ARRANGE:
        MDIIconArrange();
        return TRUE;
    case ID_WINDOW_CASCADE:
        MDICascade();
        return TRUE;
    case ID_WINDOW_TILE_HORZ:
        MDITile(MDITILE_HORIZONTAL);
        return TRUE;
    case ID_WINDOW_TILE_VERT:
        MDITile(MDITILE_VERTICAL);
        return TRUE;
    default:
        return FALSE;
    }
}

// The four arranging commands are grey while no child is active.
void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(MDIGetActive() != nullptr);
}

// --- CMDIChildWnd ---

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
ON_WM_CREATE()
ON_WM_MDIACTIVATE()
ON_WM_MOUSEACTIVATE()
ON_WM_WINDOWPOSCHANGING()
END_MESSAGE_MAP()

CMDIChildWnd::CMDIChildWnd() : m_hMenuShared(nullptr), m_hAccelShared(nullptr)
{
}

// WS_CHILD is added after the base class has had its say, because the window lives inside the
// client; DestroyWindow later tests this style.
BOOL CMDIChildWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    cs.style |= WS_CHILD;
    return TRUE;
}

// Makes the window in three stages: find the main frame, let PreCreateWindow change a
// CREATESTRUCT, then copy the result into an MDICREATESTRUCT for the client. FALSE means that no
// window exists.
BOOL CMDIChildWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                          CMDIFrameWnd* pParentWnd, CCreateContext* pContext)
{
    if (!pParentWnd) {
        CWnd* main = AfxGetMainWnd();
        if (main && main->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)))
            pParentWnd = static_cast<CMDIFrameWnd*>(main);
    }
    if (!pParentWnd || !pParentWnd->m_hWndMDIClient) {
        TRACE("CMDIChildWnd::Create: no MDI frame to hold the child\n");
        SetLastError(ERROR_INVALID_PARAMETER);
        // Runs the cleanup that would otherwise follow the window's end. An MFC frame deletes
        // itself there, so a caller must not use the object after FALSE.
        PostNcDestroy();
        return FALSE;
    }
    CREATESTRUCT cs{};
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = rect.left;
    cs.y = rect.top;
    // CW_USEDEFAULT is the smallest int, so taking a difference with it could overflow; the size
    // then becomes default too. An ordinary rectangle 10, 20, 310, 220 gives 300 by 200.
    bool dflt = rect.left == CW_USEDEFAULT;
    cs.cx = dflt ? CW_USEDEFAULT : rect.right - rect.left;
    cs.cy = dflt ? CW_USEDEFAULT : rect.bottom - rect.top;
    cs.hwndParent = pParentWnd->m_hWnd;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = pContext;
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    MDICREATESTRUCTA mcs{};
    mcs.szClass = cs.lpszClass;
    mcs.szTitle = cs.lpszName;
    mcs.hOwner = cs.hInstance;
    mcs.x = cs.x;
    mcs.y = cs.y;
    mcs.cx = cs.cx;
    mcs.cy = cs.cy;
    // The child is created hidden and not maximised, so its views exist before it is shown.
    // cs.style keeps both bits for the test further down.
    mcs.style = static_cast<DWORD>(cs.style) & ~(WS_MAXIMIZE | WS_VISIBLE);
    mcs.lParam = reinterpret_cast<LPARAM>(cs.lpCreateParams);
    // The window is created inside the SendMessageA call. The hook must be in place just before
    // it, so that this object is tied to the handle while creation is still running.
    lw::ui::SetThreadCreateHook(&CWnd::AttachOnCreate, this);
    auto hWnd = reinterpret_cast<HWND>(
        ::SendMessageA(pParentWnd->m_hWndMDIClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    // The result must be taken straight after the send, so that the hook cannot meet a later
    // window. The object is cleaned up here only if the call returns true and there is no window.
    if (lw::ui::ClearThreadCreateHook() && !hWnd)
        PostNcDestroy();
    if (!hWnd)
        return FALSE;
    if (cs.style & WS_VISIBLE) {
        ::BringWindowToTop(hWnd);
        if (cs.style & WS_MINIMIZE)
            ShowWindow(SW_SHOWMINIMIZED);
        else if (cs.style & WS_MAXIMIZE)
            ShowWindow(SW_SHOWMAXIMIZED);
        else
            ShowWindow(SW_SHOWNORMAL);
        // Activation follows showing, because the client gives focus only to a visible child. The
        // menu is refreshed since its list leaves hidden children out.
        pParentWnd->MDIActivate(this);
        ::SendMessageA(pParentWnd->m_hWndMDIClient, WM_MDIREFRESHMENU, 0, 0);
    }
    return TRUE;
}

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd,
                             CCreateContext* pContext)
{
    m_nIDHelp = nIDResource;
    CString full;
    full.LoadString(nIDResource);
    // Only the part of the resource string before the first line break is the title: "Text\nDoc"
    // gives "Text". Without a break the whole string is used.
    int nl = full.Find('\n');
    m_strTitle = nl >= 0 ? full.Left(nl) : full;
    if (pContext && pContext->m_pNewDocTemplate &&
        pContext->m_pNewDocTemplate->IsKindOf(RUNTIME_CLASS(CMultiDocTemplate))) {
        auto* tmpl = static_cast<CMultiDocTemplate*>(pContext->m_pNewDocTemplate);
        // Menu and accelerators come from the template and are shared by its frames. They must be
        // set before Create, which may activate the child and so already needs the menu.
        SetHandles(tmpl->m_hMenuShared, tmpl->m_hAccelTable);
    }
    // A parent of another class is passed on as null, and Create then tries the application's main
    // window.
    CMDIFrameWnd* frame = nullptr;
    if (pParentWnd && pParentWnd->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)))
        frame = static_cast<CMDIFrameWnd*>(pParentWnd);
    if (!Create(nullptr, m_strTitle, dwDefaultStyle, rectDefault, frame, pContext))
        return FALSE;
    return TRUE;
}

int CMDIChildWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    // The creation parameters come through the MDI client: the context is the record's lParam.
    auto* mcs = static_cast<LPMDICREATESTRUCTA>(lpcs->lpCreateParams);
    // Two steps are needed: lpCreateParams points to the MDI record, and that record's lParam
    // holds the context given to Create.
    auto* context = mcs ? reinterpret_cast<CCreateContext*>(mcs->lParam) : nullptr;
    return OnCreateHelper(lpcs, context);
}

// An MDI child is destroyed through the client, whose bookkeeping follows from WM_DESTROY. The
// message is handled before SendMessageA returns, so no member may be touched after it.
BOOL CMDIChildWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    HWND client = ::GetParent(m_hWnd);
    if (client && (GetStyle() & WS_CHILD)) {
        ::SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0);
        return TRUE;
    }
    return CWnd::DestroyWindow();
}

LRESULT CMDIChildWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The default processing comes first, so the client already knows the new active or maximised
    // child when the title is made. Only WM_SIZE touches the object afterwards; after a message
    // like WM_CLOSE it may be gone.
    LRESULT r = ::DefMDIChildProcA(m_hWnd, message, wParam, lParam);
    // Maximised or not, the frame's title changes.
    if (message == WM_SIZE) {
        if (CMDIFrameWnd* frame = GetMDIFrame())
            frame->OnUpdateFrameTitle(TRUE);
    }
    return r;
}

// The client is the child's parent and the main frame the client's. Null comes back when either is
// missing or the outer window is no CMDIFrameWnd.
CMDIFrameWnd* CMDIChildWnd::GetMDIFrame()
{
    HWND client = ::GetParent(m_hWnd);
    CWnd* frame = client ? CWnd::FromHandlePermanent(::GetParent(client)) : nullptr;
    return frame && frame->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)) ? static_cast<CMDIFrameWnd*>(frame)
                                                                 : nullptr;
}

void CMDIChildWnd::MDIDestroy()
{
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::MDIActivate()
{
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::MDIMaximize()
{
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::MDIRestore()
{
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIRESTORE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

// Only stores the handles; nothing here frees them, and the menu bar does not change until the
// next activation or menu update.
void CMDIChildWnd::SetHandles(HMENU hMenu, HACCEL hAccel)
{
    m_hMenuShared = hMenu;
    m_hAccelShared = hAccel;
}

void CMDIChildWnd::ActivateFrame(int nCmdShow)
{
    BOOL maximized = FALSE;
    CMDIFrameWnd* frame = GetMDIFrame();
    // Read before anything is shown, because ShowWindow can change both the active child and its
    // maximised state.
    CMDIChildWnd* active = frame ? frame->MDIGetActive(&maximized) : nullptr;
    // For -1 the state is chosen: a hidden child appears maximised if the active one is, a
    // minimised one is restored, and a visible normal one keeps -1 and is not shown again.
    if (nCmdShow == -1) {
        if (!IsWindowVisible())
            nCmdShow = maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
        else if (IsIconic())
            nCmdShow = SW_RESTORE;
    }
    if (nCmdShow != -1)
        ShowWindow(nCmdShow);
    if (active != this)
        MDIActivate();
    if (frame && frame->m_hWndMDIClient)
        ::SendMessageA(frame->m_hWndMDIClient, WM_MDIREFRESHMENU, 0, 0);
}

// Picks the first menu there is: the alternative, the child's shared one if it is being activated,
// the frame's default. With none the menu bar stays.
void CMDIChildWnd::OnUpdateFrameMenu(BOOL bActivate, CWnd*, HMENU hMenuAlt)
{
    CMDIFrameWnd* frame = GetMDIFrame();
    if (!frame)
        return;
    HMENU menu = hMenuAlt;
    if (!menu && bActivate)
        menu = m_hMenuShared;
    if (!menu)
        menu = frame->m_hMenuDefault;
    if (!menu)
        return;
    frame->MDISetMenu(CMenu::FromHandle(menu), CMenu::FromHandle(frame->GetWindowMenuPopup(menu)));
}

// Called for the child that loses activation and for the one that gains it. Between two children
// only the gaining one sets the menu, so the frame's default does not appear in between.
void CMDIChildWnd::OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd*)
{
    CMDIFrameWnd* frame = GetMDIFrame();
    if (!frame)
        return;
    if (m_pViewActive)
        m_pViewActive->OnActivateView(bActivate, m_pViewActive, m_pViewActive);
    // The frame shows the active child's menu; with no child left, its own.
    if (bActivate) {
        OnUpdateFrameMenu(TRUE, pActivateWnd, nullptr);
    } else if (!pActivateWnd && ::IsWindow(frame->m_hWnd)) {
        if (frame->m_hMenuDefault)
            frame->MDISetMenu(CMenu::FromHandle(frame->m_hMenuDefault),
                              CMenu::FromHandle(frame->GetWindowMenuPopup(frame->m_hMenuDefault)));
    }
    frame->DelayUpdateFrameTitle();
    frame->OnUpdateFrameTitle(TRUE);
}

// MA_ACTIVATE lets the click itself go on to the window after the child has become active.
int CMDIChildWnd::OnMouseActivate(CWnd*, UINT, UINT)
{
    MDIActivate();
    return MA_ACTIVATE;
}

void CMDIChildWnd::OnWindowPosChanging(WINDOWPOS* lpWndPos)
{
    CWnd::OnWindowPosChanging(lpWndPos);
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG* pMsg)
{
    if (CWnd::PreTranslateMessage(pMsg))
        return TRUE;
    // The child's accelerators work for the MDI frame: children have no menu of their own.
    CFrameWnd* top = GetTopLevelFrame();
    if (top && top != this && pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
        HACCEL accel = m_hAccelShared ? m_hAccelShared : GetDefaultAccelerator();
        // The command is sent to the top-level frame, whose OnCmdMsg leads it back to the active
        // child.
        if (accel && ::TranslateAcceleratorA(top->m_hWnd, accel, pMsg))
            return TRUE;
    }
    return FALSE;
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    CDocument* doc = GetActiveDocument();
    if (bAddToTitle) {
        CString text = doc ? doc->GetTitle() : m_strTitle;
        // Several windows on one document are told apart by number: title "Report" with m_nWindow
        // 2 becomes "Report:2".
        if (m_nWindow > 0) {
            CString n;
            n.Format(":%d", m_nWindow);
            text += n;
        }
        // The text is set only if it differs, since each WM_SETTEXT of a child makes the client
        // rebuild its window list.
        CString now;
        GetWindowText(now);
        if (now != text)
            SetWindowText(text);
    }
    if (CMDIFrameWnd* frame = GetMDIFrame())
        frame->OnUpdateFrameTitle(bAddToTitle);
}
