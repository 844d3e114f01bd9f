// Dialog bases: the system's dialog font, CVkDialog, CLwDialog, CGetString, CGetCombo and the focus
// walker.

#include "VkDialog.h"

#include "LwControlBar.h"
#include "VkPath.h"
#include "VkRecorder.h"
#include "VkWndUtils.h"
#include "mfc/CPropertySheet.h"
#include "mfc/CWinApp.h"
#include "mfc/debug.h"
#include "res/resources.h"
#include "res/resourcescope.h"
#include "win32/module.h"

#include "../res/resource.h"

namespace
{

// The system's dialog font: asked from the framework while its size is 0.
CString g_dialogFace = "MS Sans Serif";
WORD g_dialogSize = 0;

// Returns null when the template is missing or already has this font, which tells callers to use
// the original. Otherwise the result is a heap copy that the caller must delete. For example, a
// template set to "MS Shell Dlg" at 16 yields null when exactly that pair is requested.
DLGTEMPLATE* ChangeFont(const DLGTEMPLATE* t, const CString& face, WORD size)
{
    if (!t)
        return nullptr;
    // Either the style flag or a face name counts as having a font. With neither, a copy is made
    // even if the size field happens to match.
    bool hasFont = (t->style & DS_SETFONT) || !t->fontName.empty();
    if (hasFont && t->fontName == static_cast<const char*>(face) && t->fontSize == size)
        return nullptr;
    auto* copy = new DLGTEMPLATE(*t);
    copy->style |= DS_SETFONT;
    copy->fontName = face;
    copy->fontSize = size;
    return copy;
}

// Notification codes are negative but NMHDR holds them as UINT, so the constants are cast to match
// in the message map.
constexpr UINT kTtnNeedTextA = static_cast<UINT>(-520);
constexpr UINT kTtnNeedTextW = static_cast<UINT>(-530);

// The owner of dialogs shown without a parent: the main window (the splash window comes first once
// the start-up window exists).
HWND TopWindowForDialogs()
{
    CWnd* main = AfxGetMainWnd();
    if (main && main->m_hWnd)
        return main->m_hWnd;
    // The stored handle can outlive its window, so IsWindow is checked before it is used as an
    // owner.
    return g_hMainWnd && IsWindow(g_hMainWnd) ? g_hMainWnd : nullptr;
}

bool IsTabStop(HWND h)
{
    // IsWindowVisible also requires the ancestors to be visible, so a control inside a hidden
    // group is skipped too.
    return h && IsWindow(h) && IsWindowVisible(h) && IsWindowEnabled(h) &&
           (GetWindowLongA(h, GWL_STYLE) & WS_TABSTOP);
}

HWND Step(HWND h, BOOL previous)
{
    return GetWindow(h, previous ? GW_HWNDPREV : GW_HWNDNEXT);
}

HWND EdgeChild(HWND parent, BOOL last)
{
    // GW_CHILD gives the first child in Z-order, which is the order the walker follows. A backward
    // walk has to start from the last one.
    HWND c = GetWindow(parent, GW_CHILD);
    if (last) {
        while (c && GetWindow(c, GW_HWNDNEXT))
            c = GetWindow(c, GW_HWNDNEXT);
    }
    return c;
}

// The first tab stop among the window's children in the direction.
HWND FirstTabStopInside(HWND h, BOOL previous)
{
    for (HWND c = EdgeChild(h, previous); c; c = Step(c, previous)) {
        if (IsTabStop(c))
            return c;
    }
    return nullptr;
}

// Step 4 of the walk: the siblings of start in the direction, a tab stop itself or the first one inside.
HWND WalkSiblings(HWND start, BOOL previous, bool includeStart)
{
    // The window that holds the focus is left out, but after wrapping round the edge child itself
    // must be tested, hence includeStart.
    for (HWND s = includeStart ? start : Step(start, previous); s; s = Step(s, previous)) {
        if (IsTabStop(s))
            return s;
        // The search goes one level deep: tab stops nested further down are not found.
        if (HWND inner = FirstTabStopInside(s, previous))
            return inner;
    }
    return nullptr;
}

} // namespace

HINSTANCE lw::UtilityModule()
{
    // An address inside this code identifies the module it was linked into, so the result is right
    // in a DLL as well as in the EXE. It is looked up once and kept.
    static const HINSTANCE module = lw::GetModuleOfAddress(reinterpret_cast<const void*>(&lw::UtilityModule));
    return module;
}

// --- The dialog font ---

BOOL VkGetDialogFont(CString& face, WORD& size)
{
    // As long as the size stays zero, each call asks again; a nonzero size ends the queries.
    if (g_dialogSize == 0)
        AfxGetPropSheetFont(g_dialogFace, g_dialogSize, FALSE);
    face = g_dialogFace;
    size = g_dialogSize;
    return TRUE;
}

BOOL VkSetDialogFont(const char*, WORD)
{
    return FALSE;
}

DLGTEMPLATE* VkChangeDialogFont(const DLGTEMPLATE* dialogTemplate)
{
    CString face;
    WORD size = 0;
    VkGetDialogFont(face, size);
    return ChangeFont(dialogTemplate, face, size);
}

BOOL LwGetDialogFont(CString& face, WORD& size)
{
    face = "MS Shell Dlg";
    size = 16;
    return TRUE;
}

DLGTEMPLATE* LwChangeDialogFont(const DLGTEMPLATE* dialogTemplate)
{
    CString face;
    WORD size = 0;
    LwGetDialogFont(face, size);
    return ChangeFont(dialogTemplate, face, size);
}

// --- CVkDialog ---

IMPLEMENT_DYNCREATE(CVkDialog, CDialog)

BEGIN_MESSAGE_MAP(CVkDialog, CDialog)
END_MESSAGE_MAP()

CVkDialog::CVkDialog() = default;

CVkDialog::CVkDialog(UINT nIDTemplate, CWnd* pParentWnd) : CDialog(nIDTemplate, pParentWnd)
{
}

CVkDialog::CVkDialog(const char* lpszTemplateName, CWnd* pParentWnd) : CDialog(lpszTemplateName, pParentWnd)
{
}

CVkDialog::~CVkDialog() = default;

// The current resource module is searched before the instance module, so a resource scope set by a
// caller decides which template wins when both contain the same name.
const DLGTEMPLATE* CVkDialog::FindInChain(const char* name)
{
    if (!name)
        return nullptr;
    if (const DLGTEMPLATE* t = lw::FindDialogTemplate(AfxGetResourceHandle(), name))
        return t;
    return lw::FindDialogTemplate(AfxGetInstanceHandle(), name);
}

BOOL CVkDialog::Create(const char* lpszTemplateName, CWnd* pParentWnd)
{
    if (IS_INTRESOURCE(lpszTemplateName)) {
        m_lpszTemplateName = lpszTemplateName;
        // A help id that is already set is kept; otherwise the template id doubles as the help id.
        if (!m_nIDHelp)
            m_nIDHelp = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszTemplateName));
    }
    const DLGTEMPLATE* t = FindInChain(lpszTemplateName);
    if (!t) {
        TRACE("Error: no dialog template for CVkDialog::Create\n");
        return FALSE;
    }
    DLGTEMPLATE* copy = VkChangeDialogFont(t);
    BOOL ok = CreateIndirect(copy ? copy : t, pParentWnd);
    delete copy; // the window does not keep its template
    return ok;
}

BOOL CVkDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    return Create(MAKEINTRESOURCE(static_cast<WORD>(nIDTemplate)), pParentWnd);
}

INT_PTR CVkDialog::DoModal()
{
    // A template set in memory takes precedence over the template name.
    const DLGTEMPLATE* t = m_lpDialogTemplate ? m_lpDialogTemplate : FindInChain(m_lpszTemplateName);
    if (!t) {
        TRACE("Error: no dialog template for CVkDialog::DoModal\n");
        return -1;
    }
    DLGTEMPLATE* copy = VkChangeDialogFont(t);
    // The base class reads the template from this member, so the copy is put there for the length
    // of the call. The old value must come back on the exception path too, or the member would
    // point to a deleted copy on the next run.
    LPCDLGTEMPLATE saved = m_lpDialogTemplate;
    m_lpDialogTemplate = copy ? copy : t;
    INT_PTR r = -1;
    try {
        r = CDialog::DoModal();
    } catch (...) {
        m_lpDialogTemplate = saved;
        delete copy;
        throw;
    }
    m_lpDialogTemplate = saved;
    delete copy;
    return r;
}

// --- CLwDialog ---

BEGIN_MESSAGE_MAP(CLwDialog, CVkDialog)
ON_COMMAND(IDOK, &CLwDialog::OnOK)
ON_COMMAND(IDCANCEL, &CLwDialog::OnCancel)
ON_MESSAGE(CLwDialog::kUpdateDataMessage, &CLwDialog::OnUpdateData)
ON_NOTIFY_EX_RANGE(kTtnNeedTextW, 0, 0xC000, &CLwDialog::OnNotifyTTNNeedText)
ON_NOTIFY_EX_RANGE(kTtnNeedTextA, 0, 0xC000, &CLwDialog::OnNotifyTTNNeedText)
END_MESSAGE_MAP()

CLwDialog::CLwDialog(HINSTANCE hResModule, UINT nIDTemplate, CWnd* pParentWnd)
    : CVkDialog(nIDTemplate, pParentWnd), m_hResModule(hResModule)
{
}

CLwDialog::CLwDialog(HINSTANCE hResModule, const char* lpszTemplateName, CWnd* pParentWnd)
    : CVkDialog(lpszTemplateName, pParentWnd), m_hResModule(hResModule)
{
}

CLwDialog::CLwDialog(HINSTANCE hResModule) : m_hResModule(hResModule)
{
}

CLwDialog::~CLwDialog() = default;

BOOL CLwDialog::Create(const char* lpszTemplateName, CWnd* pParentWnd)
{
    lw::ResourceModuleScope resources(m_hResModule);
    if (!CVkDialog::Create(lpszTemplateName, pParentWnd))
        return FALSE;
    // Tooltips need an existing window, so they are enabled only after creation has succeeded.
    EnableToolTips(TRUE);
    return TRUE;
}

BOOL CLwDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    // Only the low word is a resource id: 0x10065 becomes 0x0065. The string overload does the
    // rest, including the switch of resource module.
    return Create(MAKEINTRESOURCE(static_cast<WORD>(nIDTemplate & 0xFFFF)), pParentWnd);
}

INT_PTR CLwDialog::DoModal()
{
    bool began = false;
    if (g_pRecorder) {
        LONG state = 0;
        // The flag records that BeginModal was really called, so EndModal is paired with it even
        // if the recording state changes while the dialog is open.
        if (SUCCEEDED(g_pRecorder->GetRecordingState(&state)) && state == 1) {
            g_pRecorder->BeginModal();
            began = true;
        }
    }
    // The dialog's module is current while it runs; the caller's comes back afterwards, so the
    // next plain dialog of another module finds its own template.
    lw::ResourceModuleScope resources(m_hResModule);
    CWnd* savedParent = m_pParentWnd;
    // A parent object without a window counts as no parent. The substitute is undone after the
    // run, so the next call looks the owner up afresh.
    if (!m_pParentWnd || !m_pParentWnd->m_hWnd)
        m_pParentWnd = CWnd::FromHandle(TopWindowForDialogs());
    INT_PTR r = -1;
    try {
        r = CVkDialog::DoModal();
    } catch (...) {
        m_pParentWnd = savedParent;
        if (began && g_pRecorder)
            g_pRecorder->EndModal();
        throw;
    }
    m_pParentWnd = savedParent;
    if (began && g_pRecorder)
        g_pRecorder->EndModal();
    return r;
}

BOOL CLwDialog::UpdateData(BOOL bSaveAndValidate)
{
    if (!m_hWnd || !::IsWindow(m_hWnd))
        return TRUE;
    if (::GetWindowThreadProcessId(m_hWnd, nullptr) == ::GetCurrentThreadId())
        return CWnd::UpdateData(bSaveAndValidate);
    // Called from another thread, the exchange is posted to the thread that owns the window. TRUE
    // then means only that the call did not wait, not that the data was validated.
    PostMessage(kUpdateDataMessage, static_cast<WPARAM>(bSaveAndValidate), 0);
    return TRUE;
}

LRESULT CLwDialog::OnUpdateData(WPARAM wParam, LPARAM)
{
    // This runs on the window's own thread, so UpdateData takes the direct branch and does not
    // post again.
    UpdateData(static_cast<BOOL>(wParam));
    return 1;
}

BOOL CLwDialog::OnNotifyTTNNeedText(UINT, NMHDR* pNMHDR, LRESULT* pResult)
{
    return lw::ForwardToolTipText(this, m_hResModule, pNMHDR, pResult);
}

BOOL CLwDialog::IgnoresCloseKeys() const
{
    // Enter and Escape can arrive as IDOK and IDCANCEL even when the dialog has no such buttons.
    // They are ignored only if both buttons are absent and there is no main window.
    if (::GetDlgItem(m_hWnd, IDOK) || ::GetDlgItem(m_hWnd, IDCANCEL))
        return FALSE;
    CWnd* main = AfxGetMainWnd();
    return !main || !main->m_hWnd;
}

void CLwDialog::OnOK()
{
    if (IgnoresCloseKeys())
        return;
    CVkDialog::OnOK();
}

void CLwDialog::OnCancel()
{
    if (IgnoresCloseKeys())
        return;
    CVkDialog::OnCancel();
}

BOOL CLwDialog::OnInitDialog()
{
    CVkDialog::OnInitDialog();
    // A child dialog keeps the position its parent gave it; only top-level dialogs are centred.
    if (GetStyle() & WS_CHILD)
        return TRUE;
    CRect r;
    GetWindowRect(&r);
    // On a 1920 by 1080 primary screen, a 400 by 300 dialog lands at 760, 390. A dialog larger
    // than the screen gets negative coordinates and overhangs on both sides.
    int left = (GetSystemMetrics(SM_CXSCREEN) - r.Width()) / 2;
    int top = (GetSystemMetrics(SM_CYSCREEN) - r.Height()) / 2;
    SetWindowPos(nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(SW_SHOW);
    UpdateWindow();
    return TRUE;
}

BOOL CLwDialog::PreTranslateMessage(MSG* pMsg)
{
    if (CWnd::PreTranslateMessage(pMsg))
        return TRUE;
    if (lw::InContextHelpMode(this))
        return FALSE;
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_CANCEL)) {
        CWnd* main = AfxGetMainWnd();
        if (main && main->m_hWnd) {
            // While a modal dialog has the main window disabled, this branch is skipped and the
            // key goes on to the checks below.
            if (main->IsWindowEnabled()) {
                // A modeless dialog gives the focus back instead of closing.
                main->SetActiveWindow();
                main->SetFocus();
                return TRUE;
            }
            if ((::GetWindowLongA(pMsg->hwnd, GWL_STYLE) & 0x0004) && CompareClassName(pMsg->hwnd, "Edit")) {
                // A disabled cancel button blocks the command, though the key is still consumed.
                // With no cancel button, the command is sent anyway.
                HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL);
                if (!cancel || ::IsWindowEnabled(cancel))
                    SendMessage(WM_COMMAND, IDCANCEL, 0);
                return TRUE;
            }
        }
    }
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    if (!owner)
        owner = ::GetParent(m_hWnd);
    // FromHandlePermanent finds only objects already attached to a window, so the call reaches the
    // owner's real class and not a temporary wrapper.
    if (CWnd* o = owner ? CWnd::FromHandlePermanent(owner) : nullptr) {
        if (o->PreTranslateMessage(pMsg))
            return TRUE;
    }
    return CVkDialog::PreTranslateMessage(pMsg);
}

// --- CGetString ---

CGetString::CGetString(CWnd* pParentWnd)
    : CLwDialog(lw::UtilityModule(), IDD_GETSTRING, pParentWnd), m_bGuiFont(FALSE)
{
    const char* app = AfxGetAppName();
    m_strTitle = app && *app ? CString(app) : LwGetAppTitle();
}

CGetString::~CGetString() = default;

void CGetString::DoDataExchange(CDataExchange* pDX)
{
    CLwDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_GETSTRING_TEXT, m_strText);
    DDX_Text(pDX, IDC_GETSTRING_PROMPT, m_strPrompt);
}

BOOL CGetString::OnInitDialog()
{
    // The field is hidden before the base class shows the dialog, so it does not flash up. Without
    // an initial text, the dialog is just a prompt.
    if (m_strText.IsEmpty()) {
        if (CWnd* edit = GetDlgItem(IDC_GETSTRING_TEXT))
            edit->ShowWindow(SW_HIDE);
    }
    SetWindowText(m_strTitle);
    CLwDialog::OnInitDialog();
    if (m_bGuiFont) {
        // The stock font belongs to the system and needs no cleanup.
        if (CWnd* edit = GetDlgItem(IDC_GETSTRING_TEXT))
            edit->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    }
    return TRUE;
}

// --- CGetCombo ---

// The prompt's items are texts without icons: an icon-only field would show nothing of them.
CGetCombo::CGetCombo(CWnd* pParentWnd) : CLwDialog(lw::UtilityModule(), IDD_GETCOMBO, pParentWnd), m_Combo(0)
{
}

CGetCombo::~CGetCombo() = default;

void CGetCombo::DoDataExchange(CDataExchange* pDX)
{
    CLwDialog::DoDataExchange(pDX);
    // The first exchange attaches m_Combo to the control, so the list can be filled only after the
    // base OnInitDialog has run.
    DDX_Control(pDX, IDC_GETCOMBO_COMBO, m_Combo);
    DDX_Text(pDX, IDC_GETSTRING_PROMPT, m_strPrompt);
}

BOOL CGetCombo::OnInitDialog()
{
    CLwDialog::OnInitDialog();
    SetWindowText(m_strTitle);
    return TRUE;
}

// --- The focus walker ---

BOOL SetFocusNextGrandChild(CWnd* parent, BOOL previous)
{
    HWND p = parent ? parent->m_hWnd : nullptr;
    HWND focus = ::GetFocus();
    if (!p || !focus || !::GetParent(focus))
        return FALSE;
    HWND start = nullptr;
    // Take children A, group B holding b1 and b2, and C, where B is no tab stop. Going forward,
    // the focus moves from A to b1, b2, C and back to A.
    if (::GetParent(focus) == p) {
        start = focus;
    } else if (::GetParent(::GetParent(focus)) == p) {
        // With the focus inside a group, the rest of that group is tried first; the walk then goes
        // on from the group itself.
        for (HWND s = Step(focus, previous); s; s = Step(s, previous)) {
            if (IsTabStop(s)) {
                ::SetFocus(s);
                return TRUE;
            }
        }
        start = ::GetParent(focus);
    } else {
        return FALSE;
    }
    HWND target = WalkSiblings(start, previous, false);
    // Past the last sibling the walk wraps to the opposite edge, and it can come back to the
    // control that already has the focus.
    if (!target)
        target = WalkSiblings(EdgeChild(p, previous), previous, true);
    if (!target)
        return FALSE;
    ::SetFocus(target);
    return TRUE;
}
