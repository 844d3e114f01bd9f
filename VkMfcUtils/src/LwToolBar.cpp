// CLwToolBar: creation on the main frame, recorded clicks, button texts.

#include "LwToolBar.h"

#include "BString.h"
#include "VkMenu.h"
#include "VkRecording.h"
#include "VkWndUtils.h"

#include "mfc/CWinApp.h"
#include "res/resources.h"
#include "res/resourcescope.h"
#include "win32/format.h"

#include <vector>

IMPLEMENT_DYNAMIC(CLwToolBar, CToolBar)

BEGIN_MESSAGE_MAP(CLwToolBar, CToolBar)
ON_WM_DESTROY()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_NCLBUTTONDOWN()
ON_MESSAGE(WM_APP, &CLwToolBar::OnDelayedLayout)
ON_WM_ERASEBKGND()
ON_WM_CONTEXTMENU()
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, &CLwToolBar::OnCustomDraw)
ON_UPDATE_COMMAND_UI_RANGE(0, 0xC000, &CLwToolBar::OnUpdateCommandRange)
ON_COMMAND_EX_RANGE(0, 0xC000, &CLwToolBar::OnCommandRange)
ON_NOTIFY_EX_RANGE(TTN_GETDISPINFOA, 0, 0xFFFF, &CLwToolBar::OnToolTipText)
ON_NOTIFY_EX_RANGE(TTN_GETDISPINFOW, 0, 0xFFFF, &CLwToolBar::OnToolTipText)
END_MESSAGE_MAP()

BOOL CToolBarReflectWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // WM_COMMAND carries the sending control in lParam. Menu and accelerator commands have zero
    // there and are refused. The message goes back to the control with lParam 0, so MFC there
    // treats it as a plain command, not as a control notification to reflect.
    auto control = reinterpret_cast<HWND>(lParam);
    if (!control || !::IsWindow(control))
        return FALSE;
    return static_cast<BOOL>(::SendMessageA(control, WM_COMMAND, wParam, 0));
}

CToolBarReflectWnd* CToolBarReflectWnd::Get()
{
    // One hidden child window serves the bars that own themselves. It is created on first use.
    // Without a main window the result is null, and a later call tries again.
    static CToolBarReflectWnd reflector;
    if (reflector.m_hWnd && ::IsWindow(reflector.m_hWnd))
        return &reflector;
    if (reflector.m_hWnd)
        reflector.Detach(); // its main window has gone
    CWnd* main = AfxGetMainWnd();
    if (!main || !::IsWindow(main->m_hWnd))
        return nullptr;
    if (!reflector.Create(nullptr, "", WS_CHILD, CRect(0, 0, 100, 100), main, 0))
        return nullptr;
    return &reflector;
}

CLwToolBar::CLwToolBar()
    : m_hResModule(nullptr), m_nNotifyDarkWindowMsg(::RegisterWindowMessageA("NotifyDarkWindow"))
{
}

CLwToolBar::~CLwToolBar()
{
    // Destroying the window here, while this class's message map is still in force, lets OnDestroy
    // below run. In the base destructor the map would already be CToolBar's.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CLwToolBar::Create(const char* name, HINSTANCE module, UINT toolbarResource, DWORD style)
{
    // Docking needs a CFrameWnd. The cast also gives null when there is no main window at all.
    CFrameWnd* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    if (!frame)
        return FALSE;
    // A null module is stored as null, and the current resource module then stands in for it here
    // and in SetStatusText.
    m_hResModule = module;
    UINT id = GetUniqueID(name);
    lw::ResourceModuleScope resources(module ? module : lw::GetCurrentResourceModule());
    if (!CreateEx(frame, 0, style | CBRS_GRIPPER, CRect(0, 0, 0, 0), id))
        return FALSE;
    // Resource 0 means a bar that starts without buttons. Only the low 16 bits name the resource,
    // so 0x10081 loads 0x81.
    if (toolbarResource != 0 && !LoadToolBar(static_cast<UINT>(toolbarResource & 0xFFFF))) {
        // DestroyWindow runs OnDestroy before it returns, and OnDestroy reads this flag. It is
        // reset afterwards so that a later successful Create on the same object is announced again
        // at its end.
        m_bUnannounced = true; // its removal is not announced either
        DestroyWindow();
        m_bUnannounced = false;
        return FALSE;
    }
    // MFC docks a bar only on sides it was enabled for, so this comes before DockControlBar.
    EnableDocking(CBRS_ALIGN_ANY);
    frame->DockControlBar(this);
    SetWindowText(name ? name : "");
    // This comes last, so a bar whose creation or buttons failed sends neither flag 4 here nor
    // flag 5 from OnDestroy.
    LoadMenuA(4);
    return TRUE;
}

LRESULT CLwToolBar::LoadMenuA(DWORD flags)
{
    return LwLoadMenu(this, flags);
}

BOOL CLwToolBar::SetStatusText(int nHit)
{
    // -1 means that no button is hit, so there is no prompt to load and no owner to exchange.
    if (nHit == -1)
        return CToolBar::SetStatusText(nHit);
    lw::ResourceModuleScope resources(m_hResModule ? m_hResModule : lw::GetCurrentResourceModule());
    // The prompt goes to the main frame even while the reflector owns the commands.
    HWND owner = m_hWndOwner;
    // The CWnd version is called on purpose: CLwToolBar::SetOwner would also send TB_SETPARENT and
    // redirect the button commands. For the same reason the old owner is put back straight into
    // m_hWndOwner.
    if (CWnd* main = AfxGetMainWnd())
        CWnd::SetOwner(main);
    BOOL r = CToolBar::SetStatusText(nHit);
    m_hWndOwner = owner;
    return r;
}

// Buttons of a bar that owns itself are the derived bar's business; any other button is enabled
// only when the owner's routing handles its command.
void CLwToolBar::OnUpdateCommandRange(CCmdUI* pCmdUI)
{
    // DoUpdate routes through the target, and that route can lead back to this bar's range
    // handler. The flag ends such a round trip instead of letting it recurse.
    CWnd* owner = GetOwner();
    if (m_bInUpdate || dynamic_cast<CToolBarReflectWnd*>(owner))
        return;
    CWnd* target = owner && owner != this ? owner : GetParent();
    if (!target)
        return;
    m_bInUpdate = true;
    // TRUE disables the button when no handler for its command is found on the target's route.
    pCmdUI->DoUpdate(target, TRUE);
    m_bInUpdate = false;
}

BOOL CLwToolBar::OnToolTipText(UINT, NMHDR* pNMHDR, LRESULT* pResult)
{
    return lw::ForwardToolTipText(this, m_hResModule, pNMHDR, pResult);
}

void CLwToolBar::OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* cd = reinterpret_cast<NMTBCUSTOMDRAW*>(pNMHDR);
    switch (cd->nmcd.dwDrawStage) {
    // Each stage has to ask for the next one: this reply brings the item stages, and the reply to
    // CDDS_ITEMPREPAINT brings CDDS_ITEMPOSTPAINT. Without both, DrawCaption is not reached.
    case CDDS_PREPAINT:
        *pResult = CDRF_NOTIFYITEMDRAW;
        return;
    case CDDS_ITEMPREPAINT:
        *pResult = CDRF_NOTIFYPOSTPAINT;
        return;
    case CDDS_ITEMPOSTPAINT:
        DrawCaption(*cd);
        [[fallthrough]];
    default:
        *pResult = CDRF_DODEFAULT;
    }
}

// The short caption under a tall button: the prompt's part after its newline, up to the first
// blank, cut from the right until at least 4 pixels remain on each side.
void CLwToolBar::DrawCaption(NMTBCUSTOMDRAW& cd)
{
    // Height 0 switches captions off, and a button lower than the set height has no room for one.
    if (m_iToolButtonHeight == 0)
        return;
    const RECT& r = cd.nmcd.rc;
    if (r.bottom - r.top < m_iToolButtonHeight)
        return;
    char buffer[256] = {};
    if (::LoadStringA(m_hResModule, static_cast<UINT>(cd.nmcd.dwItemSpec), buffer, sizeof buffer) <= 0)
        return;
    CString caption(buffer);
    // The button's command ID is also its string ID. "Open a file\nOpen file" becomes "Open file"
    // here and "Open" after the cut at the blank.
    int nl = caption.Find('\n');
    if (nl >= 0)
        caption = caption.Mid(nl + 1);
    int cut = caption.FindOneOf(" \t\n");
    if (cut >= 0)
        caption = caption.Left(cut);
    CDC* dc = CDC::FromHandle(cd.nmcd.hdc);
    const int width = r.right - r.left;
    int length = caption.GetLength();
    CSize text = dc->GetTextExtent(caption, length);
    // With a width of 60, a text of 50 leaves (60 - 50) / 2 - 1 = 4 and fits, while 52 leaves 3
    // and is shortened.
    int space = (width - text.cx) / 2 - 1;
    while (space < 4 && length > 0) {
        // The limit is one byte below the present length, so each pass shortens the text. The
        // helper keeps the cut off the middle of a UTF-8 character.
        length = static_cast<int>(lw::Utf8CutLength(caption, static_cast<size_t>(caption.GetLength()),
                                                    static_cast<size_t>(length - 1)));
        text = dc->GetTextExtent(caption, length);
        space = (width - text.cx) / 2 - 1;
    }
    if (length == 0)
        return;
    int oldMode = dc->SetBkMode(cd.nStringBkMode);
    dc->TextOut(r.left + space, r.bottom - text.cy - 4, caption, length);
    dc->SetBkMode(oldMode);
}

void CLwToolBar::SetOwner(CWnd* owner)
{
    CWnd* target = owner;
    // A bar that owns itself gets the reflector as owner, which sends each command back to the
    // bar. If there is no reflector yet, the old owner stays.
    if (owner == this) {
        target = CToolBarReflectWnd::Get();
        if (!target)
            return;
    }
    CToolBar::SetOwner(target);
    if (m_hWnd) {
        CWnd* commands = target ? target : GetParent();
        // MFC's owner alone does not move the native control's notifications, so the control is
        // told as well. A null owner means the parent window.
        SendMessage(TB_SETPARENT, reinterpret_cast<WPARAM>(commands ? commands->m_hWnd : nullptr), 0);
    }
}

BOOL CLwToolBar::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Only the outermost call clears the flag, so it stays set while nested commands return.
    bool outer = !m_bInCommand;
    m_bInCommand = true;
    BOOL handled = CToolBar::OnCommand(wParam, lParam);
    if (outer)
        m_bInCommand = false;
    return handled;
}

// A command that reaches the bar's map from elsewhere goes to OnCommand, where a derived bar handles
// its buttons; one that came through OnCommand and was not handled there stops here.
BOOL CLwToolBar::OnCommandRange(UINT id)
{
    // CToolBar::OnCommand routes into this handler too. Without the test the two would call each
    // other without end.
    if (m_bInCommand)
        return FALSE;
    return OnCommand(id, 0);
}

void CLwToolBar::OnContextMenu(CWnd*, CPoint pos)
{
    DoContextMenu(this, pos);
}

CString CLwToolBar::GetToolButtonText(int index)
{
    CString text = GetButtonText(index);
    if (!text.IsEmpty())
        return text;
    UINT id = GetItemID(index);
    if (id == ID_SEPARATOR || index < 0 || index >= GetCount())
        return text;
    // The button has no text of its own, so its tool tip stands in. The bar, its owner and the
    // main window are asked in turn, and the first non-empty answer wins.
    std::vector<CWnd*> askers{this, GetOwner(), AfxGetMainWnd()};
    for (CWnd* w : askers) {
        if (!w || !w->m_hWnd)
            continue;
        NMTTDISPINFOA di{};
        di.hdr.hwndFrom = m_hWnd;
        di.hdr.idFrom = id;
        di.hdr.code = TTN_GETDISPINFOA;
        w->SendMessage(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&di));
        // An answer may be a string ID, a pointer or text in szText. Null also counts as an
        // integer resource, hence the separate test before it.
        if (di.lpszText && IS_INTRESOURCE(di.lpszText)) {
            HINSTANCE old = AfxGetResourceHandle();
            if (di.hinst)
                AfxSetResourceHandle(di.hinst);
            text.LoadString(static_cast<UINT>(reinterpret_cast<UINT_PTR>(di.lpszText)));
            AfxSetResourceHandle(old);
        } else if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACKA) {
            text = di.lpszText;
        } else {
            // The answer may fill the whole array, so its last byte is forced to be a terminator.
            di.szText[sizeof di.szText - 1] = '\0';
            text = di.szText;
        }
        if (!text.IsEmpty())
            break;
    }
    return text;
}

void CLwToolBar::OnDestroy()
{
    if (!m_bUnannounced)
        LoadMenuA(5);
    CToolBar::OnDestroy();
}

void CLwToolBar::OnLButtonDown(UINT nFlags, CPoint point)
{
    POINT p = point;
    // TB_HITTEST gives a negative result for gaps and separators. On a frozen docked bar such a
    // press would begin a drag, so it is dropped, while presses on buttons pass.
    bool onTool = SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(&p)) >= 0;
    if (m_pDockBar && !onTool && g_bFrozenTools)
        return;
    OnEnterSizeMove(0, 0);
    CToolBar::OnLButtonDown(nFlags, point);
    OnExitSizeMove(0, 0);
}

void CLwToolBar::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (g_bFrozenTools)
        return;
    OnEnterSizeMove(0, 0);
    CToolBar::OnLButtonDblClk(nFlags, point);
    OnExitSizeMove(0, 0);
}

void CLwToolBar::OnNcLButtonDown(UINT nHitTest, CPoint point)
{
    if (!g_bFrozenTools)
        CToolBar::OnNcLButtonDown(nHitTest, point);
}

void CLwToolBar::OnLButtonUp(UINT, CPoint point)
{
    // Both this object and the recording state are taken before the command runs, because the
    // command may record a statement itself or change the state. If the owner has recorded, a
    // second statement for the same click is avoided.
    lw::CRecordIfSilent silent;
    bool recording = lw::IsRecording();
    Default(); // the button's command reaches its owner here
    if (!recording || silent.OwnerRecorded())
        return;
    CString path;
    if (!RecorderWndToPath(this, path) || path.IsEmpty())
        return;
    for (int i = 0; i < GetCount(); ++i) {
        CRect r;
        GetItemRect(i, &r);
        // A release outside the buttons records nothing.
        if (r.PtInRect(point)) {
            silent.Record(lw::StatementToolButton(CBString(path), CBString(GetToolButtonText(i))));
            return;
        }
    }
}

LRESULT CLwToolBar::OnDelayedLayout(WPARAM, LPARAM)
{
    // CToolBar carries out the delayed layout when it next paints, so the bar is invalidated too.
    m_bDelayedButtonLayout = TRUE;
    Invalidate();
    return 0;
}

BOOL CLwToolBar::OnEraseBkgnd(CDC* pDC)
{
    BOOL r = static_cast<BOOL>(Default());
    (void)pDC;
    // Posting lets the erase finish first; the main window handles the message later.
    if (CWnd* main = AfxGetMainWnd())
        if (main->m_hWnd)
            main->PostMessage(m_nNotifyDarkWindowMsg, 0, 0);
    return r;
}
