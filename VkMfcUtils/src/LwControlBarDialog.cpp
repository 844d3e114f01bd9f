// CVkDialogBar and CLwDialogBar: dialog bars in the system dialog font, named and docked on the
// main frame.

#include "LwControlBar.h"

#include "VkDialog.h"
#include "VkMenu.h"

#include "mfc/CWinApp.h"
#include "res/resources.h"
#include "res/resourcescope.h"

// Builds dialog bars from templates whose font has been changed, and gives them a name, a stable
// id and a place on the main frame. CLwDialogBar::Create makes the window, remembers its design
// size, then docks or floats the bar and leaves it hidden for the caller to show. Layout scales
// the design size by the shared point size. Mouse handlers put the base class's handling between
// OnEnterSizeMove and OnExitSizeMove so that moves are noted, and they obey the shared
// g_bFrozenTools flag.
IMPLEMENT_DYNCREATE(CVkDialogBar, CDialogBar)
IMPLEMENT_DYNAMIC(CLwDialogBar, CVkDialogBar)

CVkDialogBar::CVkDialogBar() = default;

BOOL CVkDialogBar::Create(CWnd* pParentWnd, LPCTSTR lpszTemplateName, UINT nStyle, UINT nID)
{
    LPCDLGTEMPLATE t = lw::FindDialogTemplate(AfxGetResourceHandle(), lpszTemplateName);
    if (!t)
        return FALSE;
    // The copy may be null, in which case the bar is made from the template as it stands.
    DLGTEMPLATE* copy = VkChangeDialogFont(t);
    BOOL ok = CreateIndirect(pParentWnd, copy ? copy : t, nStyle, nID);
    delete copy; // the bar's window keeps no template
    return ok;
}

BOOL CVkDialogBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID)
{
    return Create(pParentWnd, MAKEINTRESOURCE(static_cast<WORD>(nIDTemplate)), nStyle, nID);
}

BEGIN_MESSAGE_MAP(CLwDialogBar, CVkDialogBar)
ON_WM_DESTROY()
ON_WM_NCLBUTTONDOWN()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_CONTEXTMENU()
ON_UPDATE_COMMAND_UI_RANGE(0, 0xC000, &CLwDialogBar::OnUpdateAny)
ON_NOTIFY_EX_RANGE(TTN_GETDISPINFOA, 0, 0xFFFF, &CLwDialogBar::OnToolTipText)
ON_NOTIFY_EX_RANGE(TTN_GETDISPINFOW, 0, 0xFFFF, &CLwDialogBar::OnToolTipText)
END_MESSAGE_MAP()

CLwDialogBar::CLwDialogBar() : m_hResModule(nullptr), m_lpszTemplate(nullptr), m_sizeDesign(0, 0)
{
}

// Just stores what is needed; the window is made later by Create(BOOL).
CLwDialogBar::CLwDialogBar(const char* name, HINSTANCE module, UINT nTemplate)
    : m_strName(name ? name : ""), m_hResModule(module),
      m_lpszTemplate(MAKEINTRESOURCE(static_cast<WORD>(nTemplate))), m_sizeDesign(0, 0)
{
}

CLwDialogBar::~CLwDialogBar()
{
    // The window is destroyed while the object is still a CLwDialogBar, so this class's OnDestroy
    // gets its turn. In a base destructor it would be too late for that.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CLwDialogBar::Create(const char* name, HINSTANCE module, UINT nTemplate, BOOL docked)
{
    CFrameWnd* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    // Name, module and template are kept even when there is no frame yet, so Create(BOOL) can try
    // again with them.
    m_hResModule = module;
    m_strName = name ? name : "";
    m_lpszTemplate = MAKEINTRESOURCE(static_cast<WORD>(nTemplate));
    if (!frame)
        return FALSE;
    lw::ResourceModuleScope resources(module ? module : lw::GetCurrentResourceModule());
    UINT id = GetUniqueID(m_strName);
    if (!CVkDialogBar::Create(frame, m_lpszTemplate, 0x50402800, id))
        return FALSE;
    // CalcFixedLayout overwrites m_sizeDefault, so the unscaled size is kept apart.
    m_sizeDesign = m_sizeDefault;
    m_dwStyle |= CBRS_TOOLTIPS | CBRS_FLYBY;
    EnableDocking(CBRS_ALIGN_ANY);
    // A floating bar goes straight to its mini frame: docking it first would narrow the client
    // area for a moment and squeeze the windows in it.
    if (docked)
        frame->DockControlBar(this, AFX_IDW_DOCKBAR_RIGHT);
    else
        frame->FloatControlBar(this, CPoint(100, 100), CBRS_ALIGN_TOP);
    // Hides the bar at once, without delay; showing it is left to the caller.
    frame->ShowControlBar(this, FALSE, FALSE);
    SetWindowText(m_strName);
    LwLoadMenu(this, 4);
    PostCreateWindow();
    GetMasterDockState(&m_nDockStateBefore);
    return TRUE;
}

BOOL CLwDialogBar::Create(BOOL docked)
{
    // The template id travels inside a pointer made by MAKEINTRESOURCE, and the casts take it out
    // again.
    return Create(m_strName, m_hResModule, static_cast<UINT>(reinterpret_cast<UINT_PTR>(m_lpszTemplate)),
                  docked);
}

CSize CLwDialogBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    // At 8 points the design size is used as it is; at 10 points a width of 200 becomes 250.
    // Starting from m_sizeDesign each time keeps repeated layouts from adding up.
    m_sizeDefault = CSize(static_cast<int>(m_sizeDesign.cx * m_iCurrentPointSize / 8.0 + 0.5),
                          static_cast<int>(m_sizeDesign.cy * m_iCurrentPointSize / 8.0 + 0.5));
    return CVkDialogBar::CalcFixedLayout(bStretch, bHorz);
}

void CLwDialogBar::RecalcDelayShow()
{
    CVkDialogBar::RecalcDelayShow();
    if (IsFloating())
        if (CWnd* parent = GetParentFrame()) {
            // The mini frame has a caption of its own, so the bar's text is copied to it.
            CString text;
            GetWindowText(text);
            parent->SetWindowText(text);
        }
}

BOOL CLwDialogBar::SetStatusText(int nHit)
{
    lw::ResourceModuleScope resources(m_hResModule ? m_hResModule : lw::GetCurrentResourceModule());
    return CVkDialogBar::SetStatusText(nHit);
}

void CLwDialogBar::DoPaint(CDC* pDC)
{
    // Just the two alignment bits are put back from this copy, so that other style bits the base
    // class may change while painting are kept.
    const DWORD style = m_dwStyle;
    m_dwStyle |= CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM;
    CVkDialogBar::DoPaint(pDC);
    // The alignment is the bar's docking state: it gets back exactly what it had.
    m_dwStyle =
        (m_dwStyle & ~(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) | (style & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM));
}

BOOL CLwDialogBar::OnToolTipText(UINT, NMHDR* pNMHDR, LRESULT* pResult)
{
    return lw::ForwardToolTipText(this, m_hResModule, pNMHDR, pResult);
}

BOOL CLwDialogBar::OnInitDialog()
{
    return UpdateData(FALSE);
}

void CLwDialogBar::OnDestroy()
{
    LwLoadMenu(this, 5);
    CVkDialogBar::OnDestroy();
}

void CLwDialogBar::OnNcLButtonDown(UINT nHitTest, CPoint point)
{
    // Swallowing the press keeps a frozen bar from being dragged by its border.
    if (!g_bFrozenTools)
        CVkDialogBar::OnNcLButtonDown(nHitTest, point);
}

void CLwDialogBar::OnLButtonDown(UINT nFlags, CPoint point)
{
    // A dialog bar has no tools of its own: frozen bars stay where they are.
    if (m_pDockBar && g_bFrozenTools)
        return;
    // The base class tracks the drag inside its handler and returns when it is over, so the
    // comparison after it sees the final place.
    OnEnterSizeMove(0, 0);
    CVkDialogBar::OnLButtonDown(nFlags, point);
    OnExitSizeMove(0, 0);
}

void CLwDialogBar::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (g_bFrozenTools)
        return;
    // A double click switches the bar between docked and floating, which is noted in the same way
    // as a drag.
    OnEnterSizeMove(0, 0);
    CVkDialogBar::OnLButtonDblClk(nFlags, point);
    OnExitSizeMove(0, 0);
}

void CLwDialogBar::OnContextMenu(CWnd*, CPoint pos)
{
    if (g_bShowContextMenu)
        DoContextMenu(this, pos);
}

void CLwControlBar::SizeToChild(CWnd* child)
{
    auto* bar = dynamic_cast<CDialogBar*>(this);
    if (!bar || !bar->m_hWnd)
        return;
    // A CLwDialogBar takes its size from its own scaled layout, and the child passed in is
    // ignored.
    if (auto* named = dynamic_cast<CLwDialogBar*>(bar)) {
        CSize size = named->CalcFixedLayout(FALSE, (named->GetBarStyle() & CBRS_ORIENT_HORZ) != 0);
        named->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    if (!child)
        child = bar->GetWindow(GW_CHILD);
    if (!child || !child->m_hWnd)
        return;
    // The child sits 4 pixels in from the top left, and the bar gets 8 more each way so that the
    // other edges match: a child of 200 by 100 gives 208 by 108.
    child->SetWindowPos(nullptr, 4, 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    CRect r;
    child->GetWindowRect(&r);
    bar->m_sizeDefault = CSize(r.Width() + 8, r.Height() + 8);
    if (CFrameWnd* frame = bar->GetDockingFrame())
        frame->DelayRecalcLayout();
}
