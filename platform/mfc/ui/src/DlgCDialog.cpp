// CDialog: modal and modeless dialogs of the framework on the dialog manager.

#include "mfc/CDialog.h"

#include "DlgInternal.h"
#include "WindowTable.h"
#include "mfc/CException.h"
#include "mfc/CWinApp.h"
#include "mfc/debug.h"
#include "res/resources.h"

#include <strings.h>

// Runs framework dialogs on the dialog manager. Every way of creating one ends in
// CreateDlgIndirect, where HookCreate ties the object to its new window and AfxDlgProc then calls
// OnInitDialog. DoModal adds the modal part around this: it disables the owner, runs the message
// loop until EndDialog stops it, enables the owner again and destroys the window. OnOK and
// OnCancel end the dialog through EndDialog, and PreTranslateMessage offers key messages to the
// dialog manager before they are dispatched.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
ON_MESSAGE(WM_SETFONT, &CDialog::HandleSetFont)
END_MESSAGE_MAP()

CDialog::CDialog()
    : m_lpszTemplateName(nullptr), m_lpDialogTemplate(nullptr), m_lpDialogInit(nullptr),
      m_pParentWnd(nullptr), m_hWndTop(nullptr), m_nIDHelp(0)
{
}

CDialog::CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd) : CDialog()
{
    m_pParentWnd = pParentWnd;
    // An integer id is kept as it is and also becomes the help id. A string is copied into
    // m_strTemplateName, and m_lpszTemplateName points at that copy, so the caller's buffer may go
    // away; set the two together.
    if (IS_INTRESOURCE(lpszTemplateName)) {
        m_lpszTemplateName = lpszTemplateName;
        m_nIDHelp = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszTemplateName));
    } else if (lpszTemplateName) {
        m_strTemplateName = lpszTemplateName;
        m_lpszTemplateName = m_strTemplateName;
    }
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : CDialog(MAKEINTRESOURCE(static_cast<WORD>(nIDTemplate)), pParentWnd)
{
}

CDialog::~CDialog()
{
    // The window is destroyed only if the handle map still ties it to this object. In a destructor
    // the derived part is already gone, so its overrides do not run for the messages this causes.
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
        TRACE("Warning: a CDialog is deleted while its window lives; the window is destroyed now\n");
        DestroyWindow();
    }
}

// Runs during window creation, with pDlg being the object given to SetThreadCreateHook. The object
// is attached before the procedure is swapped, so AfxWndProc can find it from its first message.
// The former procedure is kept for default handling; storing AfxWndProc there would make it call
// itself.
void CDialog::HookCreate(HWND hWnd, void* pDlg)
{
    auto* self = static_cast<CDialog*>(pDlg);
    self->Attach(hWnd);
    self->PreSubclassWindow();
    auto old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    if (old != &AfxWndProc)
        *self->GetSuperWndProcAddr() = old;
}

// Only WM_INITDIALOG is answered here; 0 leaves other messages to the dialog manager, while the
// message map works through AfxWndProc. TRUE for WM_INITDIALOG lets the manager set the first
// focus.
INT_PTR CDialog::AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM)
{
    if (message != WM_INITDIALOG)
        return 0;
    auto* dlg = dynamic_cast<CDialog*>(FromHandlePermanent(hWnd));
    if (!dlg)
        return TRUE;
    RECT before{};
    ::GetWindowRect(hWnd, &before);
    const BOOL answer = dlg->OnInitDialog();
    // As the framework places its dialogs: a top-level one that its initialisation neither moved
    // nor showed is centred on its owner (the main window without one), not left at the owner's
    // corner where the template's origin puts it.
    RECT after{};
    // OnInitDialog may have destroyed the window, so IsWindow is asked before the dialog is
    // touched again.
    if (::IsWindow(hWnd) && !(::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD) && !::IsWindowVisible(hWnd) &&
        ::GetWindowRect(hWnd, &after) && ::EqualRect(&before, &after))
        dlg->CenterWindow(::GetWindow(hWnd, GW_OWNER) ? nullptr : AfxGetMainWnd());
    return answer;
}

// A template given to InitModalIndirect takes precedence over a template name.
LPCDLGTEMPLATE CDialog::FindTemplate() const
{
    if (m_lpDialogTemplate)
        return m_lpDialogTemplate;
    if (!m_lpszTemplateName)
        return nullptr;
    return lw::FindDialogTemplate(AfxGetResourceHandle(), m_lpszTemplateName);
}

BOOL CDialog::CreateDlgIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd, HINSTANCE hInst)
{
    if (!lpDialogTemplate)
        return FALSE;
    if (m_hWnd) {
        TRACE("Error: CDialog::Create on a dialog that has its window already\n");
        return FALSE;
    }
    // The hook belongs to the thread, so it is set right before the creation and cleared right
    // after it.
    lw::ui::SetThreadCreateHook(&CDialog::HookCreate, this);
    HWND hWnd = lw::ui::CreateDialogFromTemplate(
        hInst, lpDialogTemplate, pParentWnd ? pParentWnd->m_hWnd : nullptr, &CDialog::AfxDlgProc, 0, false);
    // A class may delete its object in PostNcDestroy, so the lines after this use only the local
    // hWnd and no members.
    if (lw::ui::ClearThreadCreateHook() && !hWnd)
        PostNcDestroy();
    if (!hWnd) {
        TRACE("Warning: the dialog could not be made\n");
        return FALSE;
    }
    return TRUE;
}

BOOL CDialog::Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd)
{
    if (IS_INTRESOURCE(lpszTemplateName)) {
        m_lpszTemplateName = lpszTemplateName;
        // A help id that is already set, for instance by SetHelpID, is kept.
        if (!m_nIDHelp)
            m_nIDHelp = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszTemplateName));
    } else if (lpszTemplateName) {
        m_strTemplateName = lpszTemplateName;
        m_lpszTemplateName = m_strTemplateName;
    }
    HINSTANCE hInst = AfxGetResourceHandle();
    LPCDLGTEMPLATE t = lw::FindDialogTemplate(hInst, m_lpszTemplateName);
    if (!t) {
        TRACE("Error: no dialog template for CDialog::Create\n");
        return FALSE;
    }
    m_pParentWnd = pParentWnd;
    return CreateDlgIndirect(t, pParentWnd, hInst);
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    return Create(MAKEINTRESOURCE(static_cast<WORD>(nIDTemplate)), pParentWnd);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd, void* lpDialogInit)
{
    m_lpDialogInit = lpDialogInit;
    m_pParentWnd = pParentWnd;
    return CreateDlgIndirect(lpDialogTemplate, pParentWnd, AfxGetResourceHandle());
}

// Only stores the arguments; the window is made by DoModal. The template is not copied, so its
// memory must last until DoModal returns.
BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd, void* lpDialogInit)
{
    m_lpDialogTemplate = lpDialogTemplate;
    m_pParentWnd = pParentWnd;
    m_lpDialogInit = lpDialogInit;
    return lpDialogTemplate != nullptr;
}

// The owner of a modal run, as the framework finds it: the given parent (else the main window) or
// its first ancestor that is no child; without a given parent, that window's last active popup.
// The top of its owner chain is disabled as well when it is another window (kept in m_hWndTop and
// enabled again by PostModal); the caller disables the owner itself.
HWND CDialog::PreModal()
{
    m_hWndTop = nullptr;
    const HWND given = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    HWND h = given;
    if (!h) {
        CWnd* main = AfxGetMainWnd();
        h = main ? main->m_hWnd : nullptr;
    }
    if (!h || !::IsWindow(h))
        return nullptr;
    // A child window cannot own a dialog, so the search climbs to the first window that is not a
    // child.
    while (h && (::GetWindowLongA(h, GWL_STYLE) & WS_CHILD))
        h = ::GetParent(h);
    HWND top = h;
    for (HWND up = top ? ::GetParent(top) : nullptr; up; up = ::GetParent(up))
        top = up;
    if (!given && h)
        h = ::GetLastActivePopup(h);
    // If popup P is owned by main window F, h is P and top is F: F is disabled here and P by
    // DoModal. A window that was disabled already is not recorded, so PostModal does not enable it
    // by mistake.
    if (top && top != h && ::IsWindowEnabled(top)) {
        ::EnableWindow(top, FALSE);
        m_hWndTop = top;
    }
    return h;
}

void CDialog::PostModal()
{
    // The window may have been destroyed while the dialog ran.
    if (m_hWndTop && ::IsWindow(m_hWndTop))
        ::EnableWindow(m_hWndTop, TRUE);
    m_hWndTop = nullptr;
}

INT_PTR CDialog::DoModal()
{
    LPCDLGTEMPLATE t = FindTemplate();
    if (!t) {
        TRACE("Error: no dialog template for CDialog::DoModal\n");
        return -1;
    }
    HINSTANCE hInst = AfxGetResourceHandle();
    HWND hWndParent = PreModal();
    bool enableParent = false;
    // The owner is enabled afterwards only if it was disabled here, so nested modal runs do not
    // undo each other.
    if (hWndParent && ::IsWindowEnabled(hWndParent)) {
        ::EnableWindow(hWndParent, FALSE);
        enableParent = true;
    }
    // -1 remains the result if the window cannot be created.
    m_nModalResult = -1;
    // Set before creation, so that EndDialog called from OnInitDialog can clear it; the test after
    // creation then skips the loop.
    m_nFlags |= WF_CONTINUEMODAL;
    try {
        if (CreateDlgIndirect(t, CWnd::FromHandle(hWndParent), hInst)) {
            if (m_nFlags & WF_CONTINUEMODAL) {
                DWORD flags = MLF_SHOWONIDLE;
                if (GetStyle() & DS_NOIDLEMSG)
                    flags |= MLF_NOIDLEMSG;
                RunModalLoop(flags);
            }
            if (m_hWnd)
                SetWindowPos(nullptr, 0, 0, 0, 0,
                             SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
        }
    } catch (...) {
        // Undoes the same steps as the normal way out and passes the exception on, so an error
        // does not leave the owner disabled.
        m_nFlags &= ~WF_CONTINUEMODAL;
        if (enableParent)
            ::EnableWindow(hWndParent, TRUE);
        if (m_hWnd)
            DestroyWindow();
        PostModal();
        throw;
    }
    m_nFlags &= ~WF_CONTINUEMODAL;
    // The owner is enabled before the dialog is destroyed. In the other order the system would
    // find it disabled when choosing the next active window and could activate one of another
    // program.
    if (enableParent)
        ::EnableWindow(hWndParent, TRUE);
    // Activation moves to the owner only if the dialog still has it, so a window the user has
    // switched to is left in front.
    if (hWndParent && ::GetActiveWindow() == m_hWnd)
        ::SetActiveWindow(hWndParent);
    if (m_hWnd)
        DestroyWindow();
    PostModal();
    return m_nModalResult;
}

void CDialog::EndDialog(int nResult)
{
    // Either flag counts: WF_CONTINUEMODAL alone covers a call made before the loop has started.
    if (m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL))
        EndModalLoop(nResult);
    ::EndDialog(m_hWnd, nResult);
}

void CDialog::MapDialogRect(LPRECT lpRect) const
{
    ::MapDialogRect(m_hWnd, lpRect);
}

void CDialog::NextDlgCtrl() const
{
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0);
}

void CDialog::PrevDlgCtrl() const
{
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 1, 0);
}

// The 1 in lParam says that wParam is a window handle. With 0 there, as in NextDlgCtrl and
// PrevDlgCtrl, wParam gives the direction: 0 for next, nonzero for previous.
void CDialog::GotoDlgCtrl(CWnd* pWndCtrl)
{
    if (pWndCtrl && pWndCtrl->m_hWnd)
        ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), 1);
}

void CDialog::SetDefID(UINT nID)
{
    ::SendMessageA(m_hWnd, DM_SETDEFID, nID, 0);
}

// The low word is the id and the high word is DC_HASDEFID; the whole is 0 when there is no default
// button.
DWORD CDialog::GetDefID() const
{
    return static_cast<DWORD>(::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0));
}

void CDialog::SetHelpID(UINT nIDR)
{
    m_nIDHelp = nIDR;
}

// Copies the members into the controls through UpdateData, so an override should set its members
// before calling this. A failure is only traced and the dialog still opens.
BOOL CDialog::OnInitDialog()
{
    if (!UpdateData(FALSE))
        TRACE("Warning: UpdateData failed while the dialog was initialised\n");
    return TRUE;
}

void CDialog::OnSetFont(CFont*)
{
}

LRESULT CDialog::HandleSetFont(WPARAM wParam, LPARAM)
{
    OnSetFont(CFont::FromHandle(reinterpret_cast<HFONT>(wParam)));
    return Default();
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE)) {
        TRACE("UpdateData failed: the dialog stays open\n");
        return;
    }
    EndDialog(IDOK);
}

// Does not call UpdateData, so what was typed into the controls is not copied to the members.
void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (CWnd::PreTranslateMessage(pMsg)) // tool tips
        return TRUE;
    // Only key messages go on to IsDialogMessage; the others take the normal way of dispatch.
    if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST)
        return FALSE;
    // Escape in a multi-line edit (which wants every key) still cancels the dialog.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_CANCEL) &&
        (::GetWindowLongA(pMsg->hwnd, GWL_STYLE) & 0x0004) && ::IsChild(m_hWnd, pMsg->hwnd)) {
        char cls[16];
        // The low style bits mean different things in different window classes, so the bit tested
        // above counts only once the class is known to be Edit. A longer class name is cut to 15
        // characters and still does not match.
        if (::GetClassNameA(pMsg->hwnd, cls, sizeof cls) && strcasecmp(cls, "Edit") == 0) {
            HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL);
            // A dialog without a Cancel button can still be cancelled, but a disabled button
            // blocks this shortcut and the key goes to IsDialogMessage.
            if (!cancel || ::IsWindowEnabled(cancel)) {
                SendMessage(WM_COMMAND, IDCANCEL, 0);
                return TRUE;
            }
        }
    }
    return IsDialogMessage(pMsg);
}

BOOL CWnd::IsDialogMessage(LPMSG lpMsg)
{
    return ::IsDialogMessageA(m_hWnd, lpMsg);
}
