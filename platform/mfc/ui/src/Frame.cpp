// CFrameWnd: menus, accelerators, titles, the active view and command routing.

#include "Bar.h"
#include "mfc/CFrameWnd.h"
#include "mfc/afxext.h"

#include "CursorInternal.h"

#include "gdi/uidraw.h"
#include "mfc/CDocument.h"
#include "mfc/CView.h"
#include "mfc/CWinApp.h"
#include "mfc/debug.h"
#include "res/resources.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

// Drives a frame window from creation to deletion. Create passes the creation context through the
// window's create parameter to OnCreate, which makes the client view and then lays out the bars
// and the pane. The active view pointer is shared by much of the rest: it receives the focus, is
// offered commands before the frame and the application, and names the document used for the title
// and for closing. Menu changes can be parked in idle flags until the next idle update. Frames
// delete themselves once their window is gone, so they must live on the heap.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

namespace
{

constexpr char kFrameClass[] = "AfxFrameOrView";

LPCTSTR FrameClass(HICON icon)
{
    // One class per icon: the class carries the frame's icon.
    static std::mutex lock;
    // Allocated once and never freed, so the returned class name pointers stay valid for the whole
    // run; map nodes do not move when other icons are added.
    static std::map<HICON, std::string>* names = new std::map<HICON, std::string>;
    std::lock_guard<std::mutex> g(lock);
    auto it = names->find(icon);
    if (it != names->end())
        return it->second.c_str();
    // The icon handle's value makes the name unique: no icon gives plain "AfxFrameOrView", and a
    // handle of value 4660 gives "AfxFrameOrView:4660".
    std::string name =
        icon ? std::string(kFrameClass) + ":" + std::to_string(reinterpret_cast<uintptr_t>(icon))
             : std::string(kFrameClass);
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &DefWindowProcA;
    wc.hIcon = icon;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = name.c_str();
    WNDCLASSA existing;
    // Registering a name that already exists would fail, so a class found under this name is used
    // as it is.
    if (!GetClassInfoA(nullptr, name.c_str(), &existing))
        RegisterClassA(&wc);
    return names->emplace(icon, std::move(name)).first->second.c_str();
}

// The windows each top-level frame disabled together with itself, to be enabled with it again.
std::map<HWND, std::vector<HWND>>& ModalDisabled()
{
    static auto* kept = new std::map<HWND, std::vector<HWND>>; // GUI thread only
    return *kept;
}

bool OwnedBy(HWND window, HWND frame)
{
    // The walk starts at the window's owner, so a frame does not count as owned by itself.
    // Indirect ownership counts: a tool owned by a bar that the frame owns is found on the second
    // step.
    for (HWND o = ::GetWindow(window, GW_OWNER); o; o = ::GetWindow(o, GW_OWNER))
        if (o == frame)
            return true;
    return false;
}

// As the framework's frames are: while a top-level frame is disabled (a modal dialog runs on it),
// the top-level windows it owns (floating bars, modeless tools) are disabled too, so nothing of the
// frame takes input until the dialog ends; they come back with the frame.
void FollowFrameEnable(HWND frame, BOOL enable)
{
    // GetParent answers the parent of a child window and the owner of a popup, so frames of either
    // kind are left out and only unattached ones manage a list.
    if (!frame || ::GetParent(frame))
        return;
    auto& kept = ModalDisabled();
    if (enable) {
        auto it = kept.find(frame);
        if (it == kept.end())
            return;
        // The list is taken out and its entry erased before any window is enabled, because
        // EnableWindow sends messages at once and a handler could come back here while the loop
        // runs.
        const std::vector<HWND> windows = std::move(it->second);
        kept.erase(it);
        // A window may have been destroyed while the frame was disabled, so each handle is checked
        // before use.
        for (HWND w : windows)
            if (::IsWindow(w))
                ::EnableWindow(w, TRUE);
        return;
    }
    // A second disable must not build a new list: the windows are disabled by now, so the walk
    // would find none of them, and the empty result would replace the list needed to bring them
    // back.
    if (kept.count(frame))
        return;
    struct Walk {
        HWND frame;
        std::vector<HWND> found;
    } walk{frame, {}};
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND w, LPARAM context) {
            auto* walk = reinterpret_cast<Walk*>(context);
            // Only windows that are enabled now are collected. One that was already disabled for
            // its own reasons is not in the list and so stays disabled when the frame comes back.
            if (w != walk->frame && ::IsWindowEnabled(w) && OwnedBy(w, walk->frame))
                walk->found.push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&walk));
    // Disabling waits until the enumeration is over, so handlers run by EnableWindow cannot change
    // the set of windows while it is being walked.
    for (HWND w : walk.found)
        ::EnableWindow(w, FALSE);
    kept[frame] = std::move(walk.found);
}

} // namespace

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_WM_INITMENUPOPUP()
ON_WM_MENUSELECT()
ON_MESSAGE(WM_IDLEUPDATECMDUI, &CFrameWnd::OnIdleUpdateCmdUI)
ON_MESSAGE(WM_SETMESSAGESTRING, &CFrameWnd::OnSetMessageString)
ON_MESSAGE(WM_POPMESSAGESTRING, &CFrameWnd::OnPopMessageString)
ON_COMMAND(ID_APP_EXIT, &CFrameWnd::OnAppExit)
AFX_MSG_ENTRY(WM_ENABLE, self->OnEnable(static_cast<BOOL>(wParam));
              FollowFrameEnable(self->m_hWnd, static_cast<BOOL>(wParam)))
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd()
    : m_dwDockStyle(0), m_pFloatingFrameClass(RUNTIME_CLASS(CMiniDockFrameWnd)), m_hMenuDefault(nullptr),
      m_hAccelTable(nullptr), m_nIDHelp(0), m_bAutoMenuEnable(TRUE), m_bHelpMode(FALSE), m_nWindow(-1),
      m_nIdleFlags(0), m_hMenuAlt(nullptr), m_pViewActive(nullptr)
{
}

CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = FrameClass(nullptr);
    // A frame that shows its document in the title gets the document name in front by default;
    // UpdateFrameTitleForDocument reads this style to choose the order.
    if (cs.style & FWS_ADDTOTITLE)
        cs.style |= FWS_PREFIXTITLE;
    return TRUE;
}

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCTSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext)
{
    HMENU hMenu = nullptr;
    if (lpszMenuName) {
        hMenu = ::LoadMenuA(AfxGetResourceHandle(), lpszMenuName);
        if (!hMenu) {
            TRACE("CFrameWnd::Create: the frame's menu cannot be loaded\n");
            // No window exists yet whose end would delete the frame, so it is done here. After
            // this FALSE the object is gone and the caller must not touch it.
            PostNcDestroy();
            return FALSE;
        }
    }
    // Title and default menu are stored before CreateEx, because OnCreate and the handlers it sets
    // off already run inside that call.
    m_strTitle = lpszWindowName ? lpszWindowName : "";
    m_hMenuDefault = hMenu;
    // rectDefault leaves the placement to the system.
    bool dflt = rect.left == CW_USEDEFAULT;
    // The size is not computed for the default placement, since subtracting CW_USEDEFAULT from 0
    // would overflow an int. Otherwise left 10 and right 210 give a width of 200.
    int cx = dflt ? CW_USEDEFAULT : rect.right - rect.left,
        cy = dflt ? CW_USEDEFAULT : rect.bottom - rect.top;
    if (!CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, cx, cy,
                  (pParentWnd ? pParentWnd->m_hWnd : nullptr), hMenu, pContext)) {
        // A window that was made and then destroyed during creation has taken its menu with it, so
        // the handle is tested before it is destroyed here.
        if (hMenu && ::IsMenu(hMenu))
            ::DestroyMenu(hMenu);
        return FALSE;
    }
    return TRUE;
}

// One resource ID names the title string, icon, menu and accelerator table. Only the part of the
// string before the first newline becomes the title; a string without a newline is used whole.
BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    m_nIDHelp = nIDResource;
    CString full;
    full.LoadString(nIDResource);
    int nl = full.Find('\n');
    m_strTitle = nl >= 0 ? full.Left(nl) : full;
    LPCTSTR cls = FrameClass(
        lw::ui::LoadModuleIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(static_cast<WORD>(nIDResource))));
    if (!Create(cls, m_strTitle, dwDefaultStyle, rectDefault, pParentWnd,
                MAKEINTRESOURCE(static_cast<WORD>(nIDResource)), 0, pContext))
        return FALSE;
    // The result is ignored, so a frame without an accelerator table still loads.
    LoadAccelTable(MAKEINTRESOURCE(static_cast<WORD>(nIDResource)));
    // With a context the first update is left to InitialUpdateFrame, which sends the same message
    // when it shows the frame.
    if (!pContext)
        SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    return TRUE;
}

BOOL CFrameWnd::LoadAccelTable(LPCTSTR lpszResourceName)
{
    // The first table loaded stays; a later call answers FALSE and changes nothing.
    if (m_hAccelTable)
        return FALSE;
    m_hAccelTable = ::LoadAcceleratorsA(AfxGetResourceHandle(), lpszResourceName);
    return m_hAccelTable ? TRUE : FALSE;
}

HACCEL CFrameWnd::GetDefaultAccelerator()
{
    return m_hAccelTable;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    auto* context = static_cast<CCreateContext*>(lpcs->lpCreateParams);
    return OnCreateHelper(lpcs, context);
}

int CFrameWnd::OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext* pContext)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    // The client view must exist before RecalcLayout below, which looks up the pane by its ID to
    // size it. Answering -1 makes the window creation fail.
    if (!OnCreateClient(lpcs, pContext)) {
        TRACE("CFrameWnd: the client window cannot be made\n");
        return -1;
    }
    // Posted rather than sent, so that it is handled from the message loop, when a status bar that
    // a derived frame adds after this call can already be found.
    PostMessage(WM_SETMESSAGESTRING, 0);
    RecalcLayout();
    return 0;
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam)
{
    if (HWND status = ::GetDlgItem(m_hWnd, AFX_IDW_STATUS_BAR))
        return ::SendMessageA(status, WM_SETMESSAGESTRING, wParam, lParam);
    return 0;
}

// A prompt that is taken away gives the status bar the message named in wParam (the idle text for
// 0xE001); it goes through the frame's own WM_SETMESSAGESTRING, so a frame that words its
// messages itself words this one too.
LRESULT CFrameWnd::OnPopMessageString(WPARAM wParam, LPARAM lParam)
{
    return SendMessage(WM_SETMESSAGESTRING, wParam, lParam);
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    // Without a context the frame is made with no view, which is not an error.
    if (pContext && !CreateView(pContext, AFX_IDW_PANE_FIRST))
        return FALSE;
    return TRUE;
}

void CFrameWnd::OnDestroy()
{
    // The default menu goes with the window; a shared menu shown now stays with its owner.
    if (m_hMenuDefault && ::GetMenu(m_hWnd) != m_hMenuDefault && ::IsMenu(m_hMenuDefault))
        ::SetMenu(m_hWnd, m_hMenuDefault);
    // Window handles can be reused, so a leftover entry could be taken for the list of a later
    // frame.
    ModalDisabled().erase(m_hWnd);
    CWnd::OnDestroy();
}

void CFrameWnd::PostNcDestroy()
{
    delete this;
}

// The main frame asks about and closes the documents of the whole application; another frame deals
// only with its active document. A refused save prompt or CanCloseFrame leaves the frame open.
void CFrameWnd::OnClose()
{
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        // Every modified document is asked about, not only the active one.
        if (!app->SaveAllModified())
            return;
        app->CloseAllDocuments(FALSE);
        if (!::IsWindow(m_hWnd) || app->m_pMainWnd != this)
            return;
        DestroyWindow();
        return;
    }
    CDocument* doc = GetActiveDocument();
    if (doc && !doc->CanCloseFrame(this))
        return;
    if (doc && doc->m_bAutoDelete) {
        // The document's last frame closes the document (which destroys the frame).
        bool other = false;
        POSITION pos = doc->GetFirstViewPosition();
        while (pos && !other) {
            CView* view = doc->GetNextView(pos);
            other = view->GetParentFrame() != this;
        }
        if (!other) {
            doc->OnCloseDocument();
            return;
        }
        doc->PreCloseFrame(this);
    }
    DestroyWindow();
}

void CFrameWnd::OnAppExit()
{
    CWnd* main = AfxGetMainWnd();
    // Exit goes through WM_CLOSE, so the main window's close handling, with its questions about
    // modified documents, applies here too.
    if (main && main->m_hWnd)
        main->SendMessage(WM_CLOSE);
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // A minimized frame has no useful client area, so the bars and pane keep their last layout
    // until it is restored.
    if (nType != SIZE_MINIMIZED)
        RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd* pOldWnd)
{
    if (m_pViewActive && ::IsWindow(m_pViewActive->m_hWnd))
        m_pViewActive->SetFocus();
    else
        CWnd::OnSetFocus(pOldWnd);
}

void CFrameWnd::RecalcLayout(BOOL)
{
    if (!m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    // The rectangle goes in as the full client area and comes back without the space of the bars.
    // If they take 28 at the top and 20 at the bottom of 800 by 600, the pane gets 800 by 552 at
    // 0,28.
    RepositionControlBars(client);
    // The pane fills what the bars leave.
    HWND pane = ::GetDlgItem(m_hWnd, static_cast<int>(AFX_IDW_PANE_FIRST));
    if (pane)
        ::SetWindowPos(pane, nullptr, client.left, client.top, client.Width(), client.Height(),
                       SWP_NOZORDER | SWP_NOACTIVATE);
}

CView* CFrameWnd::GetActiveView() const
{
    return m_pViewActive;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    CView* old = m_pViewActive;
    if (pViewNew == old)
        return;
    // Cleared while the old view is told, so code run from its handler sees no active view and
    // commands are not routed to the view being left. With bNotify false only the pointer changes.
    m_pViewActive = nullptr;
    if (bNotify && old)
        old->OnActivateView(FALSE, pViewNew, old);
    m_pViewActive = pViewNew;
    if (bNotify && pViewNew)
        pViewNew->OnActivateView(TRUE, pViewNew, old);
}

CDocument* CFrameWnd::GetActiveDocument()
{
    return m_pViewActive ? m_pViewActive->GetDocument() : nullptr;
}

CFrameWnd* CFrameWnd::GetActiveFrame()
{
    return this;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID)
{
    if (!pContext || !pContext->m_pNewViewClass)
        return nullptr;
    // The class may make an object that is no window, or none at all. The cast tells both apart
    // from a usable view, and deleting a null object does nothing.
    CObject* object = pContext->m_pNewViewClass->CreateObject();
    auto* view = dynamic_cast<CWnd*>(object);
    if (!view) {
        TRACE("CFrameWnd::CreateView: the view class makes no window object\n");
        delete object;
        return nullptr;
    }
    // The view deletes itself when its window goes, also when the creation fails.
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, nID, pContext))
        return nullptr;
    return view;
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    if (!m_hWnd)
        return;
    // Stays null when the frame already has an active view; the activation calls below are then
    // skipped.
    CView* view = nullptr;
    if (!GetActiveView()) {
        CWnd* pane = GetDescendantWindow(static_cast<int>(AFX_IDW_PANE_FIRST), TRUE);
        if (pane && pane->IsKindOf(RUNTIME_CLASS(CView))) {
            view = static_cast<CView*>(pane);
            // Set without notice, since the frame may still be hidden. The view hears of its
            // activation only after ActivateFrame, through the OnActivateView call below.
            SetActiveView(view, FALSE);
        }
    }
    if (bMakeVisible) {
        // Views get their initial update before the frame is shown, so the first paint finds them
        // prepared.
        SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
        if (view)
            view->OnActivateFrame(WA_INACTIVE, this);
        int show = -1;
        CWinApp* app = AfxGetApp();
        if (app && app->m_pMainWnd == this) {
            // The application's start-up show command is used once. It is then set to -1, so a
            // later call lets ActivateFrame decide from the window's state.
            show = app->m_nCmdShow;
            app->m_nCmdShow = -1;
        }
        ActivateFrame(show);
        if (view)
            view->OnActivateView(TRUE, view, view);
    }
    if (pDoc)
        pDoc->UpdateFrameCounts();
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::ActivateFrame(int nCmdShow)
{
    // With -1 a hidden frame is shown normally and an iconic one restored. A frame already visible
    // and not iconic keeps -1, so it is neither shown again nor raised.
    if (nCmdShow == -1) {
        if (!IsWindowVisible())
            nCmdShow = SW_SHOWNORMAL;
        else if (IsIconic())
            nCmdShow = SW_RESTORE;
    }
    if (nCmdShow != -1) {
        ShowWindow(nCmdShow);
        BringWindowToTop();
    }
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    if (!(GetStyle() & FWS_ADDTOTITLE))
        return;
    CDocument* doc = GetActiveDocument();
    if (bAddToTitle && doc)
        UpdateFrameTitleForDocument(doc->GetTitle());
    else
        UpdateFrameTitleForDocument(nullptr);
}

// With title "App", document "Plan" and window number 2 the text is "Plan:2 - App" with the prefix
// style and "App - Plan:2" without it. A number of 0 or less adds no suffix, and a null or empty
// name leaves just the title.
void CFrameWnd::UpdateFrameTitleForDocument(LPCTSTR lpszDocName)
{
    CString text;
    auto docPart = [&] {
        text += lpszDocName;
        if (m_nWindow > 0) {
            CString n;
            n.Format(":%d", m_nWindow);
            text += n;
        }
    };
    if (GetStyle() & FWS_PREFIXTITLE) {
        if (lpszDocName && *lpszDocName) {
            docPart();
            text += " - ";
        }
        text += m_strTitle;
    } else {
        text += m_strTitle;
        if (lpszDocName && *lpszDocName) {
            text += " - ";
            docPart();
        }
    }
    CString now;
    GetWindowText(now);
    // Setting the caption repaints it, so an unchanged text is not written again.
    if (now != text)
        SetWindowText(text);
}

void CFrameWnd::OnUpdateFrameMenu(HMENU hMenuAlt)
{
    // A null alternative means going back to the default menu.
    HMENU menu = hMenuAlt ? hMenuAlt : m_hMenuDefault;
    if (menu && ::GetMenu(m_hWnd) != menu)
        ::SetMenu(m_hWnd, menu);
}

void CFrameWnd::DelayUpdateFrameMenu(HMENU hMenuAlt)
{
    // Only the last menu asked for before the idle update is kept, so several changes in a row
    // cost one menu swap. Null is a valid request, for the default menu, which is why a separate
    // flag marks it as pending.
    m_hMenuAlt = hMenuAlt;
    m_nIdleFlags |= idleMenu;
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM)
{
    // The menu goes first, because a menu that wraps onto another row changes the client area the
    // layout then measures.
    if (m_nIdleFlags & idleMenu)
        OnUpdateFrameMenu(m_hMenuAlt);
    if (m_nIdleFlags & idleTitle)
        OnUpdateFrameTitle(TRUE);
    if (m_nIdleFlags & idleLayout)
        RecalcLayout((m_nIdleFlags & idleNotify) != 0);
    m_nIdleFlags = 0;
    lw::ui::IdleUpdateFloatingBars(this, wParam);
    return 0;
}

void CFrameWnd::OnInitMenuPopup(CMenu* pMenu, UINT, BOOL bSysMenu)
{
    if (bSysMenu || !pMenu)
        return;
    CCmdUI state;
    state.m_pMenu = pMenu;
    state.m_nIndexMax = pMenu->GetMenuItemCount();
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = pMenu->GetMenuItemID(static_cast<int>(state.m_nIndex));
        if (state.m_nID == 0)
            continue; // a separator
        if (state.m_nID == static_cast<UINT>(-1)) {
            // A popup: updated through its first command, never disabled for lack of a handler.
            state.m_pSubMenu = pMenu->GetSubMenu(static_cast<int>(state.m_nIndex));
            if (!state.m_pSubMenu)
                continue;
            // A popup that is empty, or that begins with a separator or a further popup, has no
            // first command to ask and is left as it is.
            state.m_nID = state.m_pSubMenu->GetMenuItemID(0);
            if (state.m_nID == 0 || state.m_nID == static_cast<UINT>(-1))
                continue;
            state.DoUpdate(this, FALSE);
        } else {
            state.m_pSubMenu = nullptr;
            // Entries with IDs of 0xF000 and above are not greyed for want of a handler; 0xEFFF
            // still is, provided m_bAutoMenuEnable is set.
            state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000);
        }
        // The handler may have added or removed entries.
        UINT count = pMenu->GetMenuItemCount();
        if (count < state.m_nIndexMax) {
            // Steps back by the number of removed entries so that none is skipped. If the handler
            // at index 2 of 5 removes its own entry, the index becomes 1 and the loop goes on at
            // 2, where the former entry 3 now stands. Entries still carrying the ID just handled
            // are passed over.
            state.m_nIndex -= state.m_nIndexMax - count;
            while (state.m_nIndex < count &&
                   pMenu->GetMenuItemID(static_cast<int>(state.m_nIndex)) == state.m_nID)
                ++state.m_nIndex;
        }
        state.m_nIndexMax = count;
    }
}

void CFrameWnd::OnMenuSelect(UINT, UINT, HMENU)
{
    Default();
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    // The base class has the first chance at the message; accelerators see only keys it did not
    // take.
    if (CWnd::PreTranslateMessage(pMsg))
        return TRUE;
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
        HACCEL accel = GetDefaultAccelerator();
        // A match is sent to this frame as a command, so it takes the same route as a menu choice.
        return accel && ::TranslateAcceleratorA(m_hWnd, accel, pMsg);
    }
    return FALSE;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The order decides who wins when several handle the same ID: active view, then frame, then
    // application. The first that answers TRUE ends the search.
    if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    return CWnd::OnCommand(wParam, lParam);
}
