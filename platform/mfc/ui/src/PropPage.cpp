// CPropertyPage and CPropertySheet on the window layer's property sheets.

#include "mfc/CPropertySheet.h"

#include "DlgInternal.h"
#include "WindowTable.h"
#include "mfc/CException.h"
#include "mfc/CWinApp.h"
#include "mfc/debug.h"
#include "res/resources.h"

#include <algorithm>

// Wraps property pages and sheets in window objects that fill PROPSHEETPAGE and PROPSHEETHEADER
// records and hand them to PropertySheetA. DoModal and Create both copy the page records first,
// then arm a thread creation hook that ties the new window to its object. While the sheet runs,
// pages talk to it with PSM_ messages to their parent window, and its PSN_ notifications come back
// through OnNotify to the page's handlers. Without a window, the sheet's methods work on the
// header and the page list, which the next start reads.
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

BEGIN_MESSAGE_MAP(CPropertyPage, CDialog)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
ON_MESSAGE(WM_INITDIALOG, &CPropertySheet::HandleInitDialog)
END_MESSAGE_MAP()

// --- CPropertyPage ---

CPropertyPage::CPropertyPage() : m_psp{}, m_pTemplateCopy(nullptr), m_bFirstSetActive(TRUE)
{
    Construct(static_cast<LPCTSTR>(nullptr), 0);
}

// The delegated constructor has already run Construct once; the call in the body rebuilds m_psp
// from zero, so nothing of that first pass stays in the record.
CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption, DWORD) : CPropertyPage()
{
    Construct(nIDTemplate, nIDCaption);
}

CPropertyPage::CPropertyPage(LPCTSTR lpszTemplateName, UINT nIDCaption, DWORD) : CPropertyPage()
{
    Construct(lpszTemplateName, nIDCaption);
}

CPropertyPage::~CPropertyPage()
{
    delete m_pTemplateCopy;
}

// The id travels as a pointer whose value is below 65536, which is how the string overload tells
// it from a real name.
void CPropertyPage::Construct(UINT nIDTemplate, UINT nIDCaption)
{
    Construct(MAKEINTRESOURCE(static_cast<WORD>(nIDTemplate)), nIDCaption);
}

// Starts the record afresh, so a repeated call also drops flags that were added since,
// PSP_USETITLE among them.
void CPropertyPage::Construct(LPCTSTR lpszTemplateName, UINT nIDCaption)
{
    m_psp = PROPSHEETPAGE{};
    m_psp.dwSize = sizeof(PROPSHEETPAGE);
    m_psp.dwFlags = PSP_USECALLBACK;
    m_psp.hInstance = AfxGetResourceHandle();
    m_psp.pfnDlgProc = &CDialog::AfxDlgProc;
    // The way back from a record to its object: AfxPropPageCallback casts this value, and copies
    // of the record carry the same pointer.
    m_psp.lParam = reinterpret_cast<LPARAM>(this);
    m_psp.pfnCallback = &CPropertyPage::AfxPropPageCallback;
    if (lpszTemplateName && IS_INTRESOURCE(lpszTemplateName)) {
        m_psp.pszTemplate = lpszTemplateName;
        m_lpszTemplateName = lpszTemplateName;
        // A numeric template id doubles as the help id; a template given by name leaves m_nIDHelp
        // as it was.
        m_nIDHelp = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszTemplateName));
    } else if (lpszTemplateName) {
        // The caller keeps a string name alive as long as the page.
        m_lpszTemplateName = lpszTemplateName;
        m_psp.pszTemplate = lpszTemplateName;
    }
    if (nIDCaption) {
        if (!m_strCaption.LoadString(nIDCaption))
            TRACE("Warning: no caption string %u for a property page\n", nIDCaption);
        // The record borrows the string's buffer. m_strCaption must stay unchanged until
        // CreatePropertySheetPageA has taken its own copy of the title.
        m_psp.pszTitle = m_strCaption;
        m_psp.dwFlags |= PSP_USETITLE;
    }
    m_bFirstSetActive = TRUE;
}

// Called by the sheet right before it makes the page's dialog. PSPCB_CREATE arms the hook that
// attaches the coming window to the page object, and an answer of 0 on the first request stops the
// creation. For PSPCB_RELEASE the answer does not matter.
UINT CPropertyPage::AfxPropPageCallback(HWND, UINT message, PROPSHEETPAGEA* pPropPage)
{
    if (message == PSPCB_CREATE && pPropPage) {
        auto* page = reinterpret_cast<CPropertyPage*>(pPropPage->lParam);
        // A handle that is still set means the object already has a window; the hook would attach
        // a second one to it.
        if (page->m_hWnd) {
            TRACE("Error: a property page object may be in one sheet at a time\n");
            return 0;
        }
        lw::ui::SetThreadCreateHook(&CDialog::HookCreate, page);
        return TRUE;
    }
    return 0;
}

// Replaces the template's name by a pointer to the template found. It changes the caller's copy,
// so m_psp keeps the name for the next run; a template that is not found leaves the copy as it
// was.
void CPropertyPage::PreProcessPageTemplate(PROPSHEETPAGE& psp, BOOL)
{
    if (psp.dwFlags & PSP_DLGINDIRECT)
        return;
    if (const DLGTEMPLATE* t = lw::FindDialogTemplate(psp.hInstance, psp.pszTemplate)) {
        psp.pResource = t;
        psp.dwFlags |= PSP_DLGINDIRECT;
    }
}

void CPropertyPage::SetModified(BOOL bChanged)
{
    if (!m_hWnd)
        return;
    // Pages are made as direct children of the sheet, so the parent is the sheet. It finds the
    // page's record by the window passed in wParam.
    HWND sheet = ::GetParent(m_hWnd);
    ::SendMessageA(sheet, bChanged ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CPropertyPage::CancelToClose()
{
    if (m_hWnd)
        ::SendMessageA(::GetParent(m_hWnd), PSM_CANCELTOCLOSE, 0, 0);
}

// The sheet passes the query to its pages in order until one answers nonzero, so the asking page
// can receive its own query as well.
LRESULT CPropertyPage::QuerySiblings(WPARAM wParam, LPARAM lParam)
{
    return m_hWnd ? ::SendMessageA(::GetParent(m_hWnd), PSM_QUERYSIBLINGS, wParam, lParam) : 0;
}

// The first activation skips the transfer from members to controls; later ones refresh the
// controls, since another page may have changed the members meanwhile. Construct sets the flag
// again.
BOOL CPropertyPage::OnSetActive()
{
    if (m_bFirstSetActive)
        m_bFirstSetActive = FALSE;
    else
        UpdateData(FALSE);
    return TRUE;
}

// Moves the controls into the members. A FALSE from a failed validation keeps the page current,
// and because the sheet sends this notification before PSN_APPLY, OnApply finds the current page's
// members up to date.
BOOL CPropertyPage::OnKillActive()
{
    return UpdateData(TRUE);
}

BOOL CPropertyPage::OnApply()
{
    OnOK();
    return TRUE;
}

void CPropertyPage::OnReset()
{
    OnCancel();
}

// Empty instead of passing on to CDialog, whose handler would end the dialog: closing is the
// sheet's work, and this also runs for Apply.
void CPropertyPage::OnOK()
{
}

void CPropertyPage::OnCancel()
{
}

BOOL CPropertyPage::OnQueryCancel()
{
    return TRUE;
}

// Goes past CDialog straight to CWnd; the sheet's own PreTranslateMessage does the dialog keys for
// itself and its pages together.
BOOL CPropertyPage::PreTranslateMessage(MSG* pMsg)
{
    return CWnd::PreTranslateMessage(pMsg);
}

// Answers notifications whose sender is the parent sheet and leaves those of controls to CDialog.
// The handlers' TRUE means consent while the protocol uses 0 for it, hence the inverted results:
// OnKillActive returning FALSE becomes TRUE, and the sheet stays on the page.
BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->hwndFrom == ::GetParent(m_hWnd)) {
        switch (header->code) {
        case PSN_SETACTIVE:
            *pResult = OnSetActive() ? 0 : -1;
            return TRUE;
        case PSN_KILLACTIVE:
            *pResult = OnKillActive() ? FALSE : TRUE;
            return TRUE;
        // This refusal stops the apply without a change of page; PSNRET_INVALID would make the
        // sheet switch to the refusing page.
        case PSN_APPLY:
            *pResult = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
            return TRUE;
        case PSN_RESET:
            OnReset();
            *pResult = 0;
            return TRUE;
        case PSN_QUERYCANCEL:
            *pResult = OnQueryCancel() ? FALSE : TRUE;
            return TRUE;
        default:
            break;
        }
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

// --- CPropertySheet ---

thread_local CPropertySheet* CPropertySheet::t_creating = nullptr;

CPropertySheet::CPropertySheet()
    : m_psh{}, m_pParentWnd(nullptr), m_bModeless(FALSE), m_dwCreateStyle(0), m_dwCreateExStyle(0)
{
    m_psh.dwSize = sizeof m_psh;
}

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage) : CPropertySheet()
{
    Construct(nIDCaption, pParentWnd, iSelectPage);
}

CPropertySheet::CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage) : CPropertySheet()
{
    Construct(pszCaption, pParentWnd, iSelectPage);
}

// The permanent map is asked first, so that a handle which now belongs to another object is not
// destroyed from here.
CPropertySheet::~CPropertySheet()
{
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this)
        DestroyWindow();
}

void CPropertySheet::Construct(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
{
    if (!m_strCaption.LoadString(nIDCaption))
        TRACE("Warning: no caption string %u for a property sheet\n", nIDCaption);
    Construct(static_cast<LPCTSTR>(m_strCaption), pParentWnd, iSelectPage);
}

void CPropertySheet::Construct(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
{
    // The overload that takes an id passes m_strCaption's own buffer; comparing the pointers
    // avoids assigning the string to itself.
    if (pszCaption != static_cast<LPCTSTR>(m_strCaption))
        m_strCaption = pszCaption ? pszCaption : "";
    m_pParentWnd = pParentWnd;
    m_psh.nStartPage = iSelectPage;
    m_psh.hInstance = AfxGetResourceHandle();
}

// Attach comes before the window procedure is swapped, because AfxWndProc must find the object by
// its handle from the first message on. The old procedure is kept for Default; storing AfxWndProc
// itself there would make it call itself.
void CPropertySheet::HookCreate(HWND hWnd, void* pSheet)
{
    auto* self = static_cast<CPropertySheet*>(pSheet);
    self->Attach(hWnd);
    self->PreSubclassWindow();
    auto old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    if (old != &AfxWndProc)
        *self->GetSuperWndProcAddr() = old;
}

// The callback gets no pointer to the sheet object, so t_creating names it. The styles given to
// Create replace the template's, except that DS_SETFONT and WS_EX_CONTROLPARENT survive: WS_CHILD
// | WS_VISIBLE over the default template gives those two plus DS_SETFONT, without caption or
// pop-up style.
int CPropertySheet::AfxPropSheetCallback(HWND, UINT message, LPARAM lParam)
{
    if (message == PSCB_PRECREATE && t_creating && t_creating->m_dwCreateStyle && lParam) {
        auto* t = reinterpret_cast<DLGTEMPLATE*>(lParam);
        t->style = t_creating->m_dwCreateStyle | (t->style & DS_SETFONT);
        t->exStyle = t_creating->m_dwCreateExStyle | (t->exStyle & WS_EX_CONTROLPARENT);
    }
    return 0;
}

// Works on copies, so a sheet can be started again from unchanged pages. The header points into
// m_pageRecords, which must not grow between this call and PropertySheetA.
void CPropertySheet::BuildPropPageArray()
{
    m_pageRecords.clear();
    for (CPropertyPage* page : m_pages) {
        PROPSHEETPAGE psp = page->m_psp;
        page->PreProcessPageTemplate(psp, (m_psh.dwFlags & PSH_WIZARD) != 0);
        m_pageRecords.push_back(psp);
    }
}

BOOL CPropertySheet::OnInitDialog()
{
    // Must run first: the default handling lays out the sheet and makes the buttons that are
    // hidden below.
    const BOOL r = static_cast<BOOL>(Default());
    // A sheet made by Create has no OK, Cancel, Apply or Help button, and no room for them.
    if (m_bModeless && !(m_psh.dwFlags & PSH_WIZARD)) {
        static const int kButtons[] = {IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP};
        RECT sheet{};
        ::GetWindowRect(m_hWnd, &sheet);
        // Cuts the window off at the upper edge of the OK button. Both values are screen
        // coordinates: a sheet top of 100 and a button top of 420 leave a height of 320.
        if (HWND ok = ::GetDlgItem(m_hWnd, IDOK)) {
            RECT button{};
            ::GetWindowRect(ok, &button);
            ::SetWindowPos(m_hWnd, nullptr, 0, 0, sheet.right - sheet.left, button.top - sheet.top,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // Buttons that the sheet was made without are skipped. The hidden Cancel also matters
        // later: the sheet's WM_CLOSE handling looks at its visibility.
        for (int id : kButtons) {
            if (HWND button = ::GetDlgItem(m_hWnd, id)) {
                ::ShowWindow(button, SW_HIDE);
                ::EnableWindow(button, FALSE);
            }
        }
    }
    return r;
}

LRESULT CPropertySheet::HandleInitDialog(WPARAM, LPARAM)
{
    return OnInitDialog();
}

// Blocks until the sheet ends and returns the code it ended with, or -1 when it has a window
// already or could not be made.
INT_PTR CPropertySheet::DoModal()
{
    if (m_hWnd) {
        TRACE("Error: the property sheet runs already\n");
        return -1;
    }
    BuildPropPageArray();
    m_bModeless = FALSE;
    // The flags outlive a run, so PSH_MODELESS from an earlier Create has to be taken out.
    m_psh.dwFlags = (m_psh.dwFlags & ~PSH_MODELESS) | PSH_PROPSHEETPAGE | PSH_USECALLBACK;
    m_psh.pfnCallback = &CPropertySheet::AfxPropSheetCallback;
    m_psh.pszCaption = m_strCaption;
    m_psh.nPages = static_cast<UINT>(m_pageRecords.size());
    m_psh.ppsp = m_pageRecords.data();
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    // Without a usable parent the main window serves as owner. The last active pop-up of its root
    // window is taken, so that the sheet opens above a dialog that is already up.
    if (!owner) {
        CWnd* main = AfxGetMainWnd();
        owner = main ? main->m_hWnd : nullptr;
    }
    m_psh.hwndParent =
        owner && ::IsWindow(owner) ? ::GetLastActivePopup(::GetAncestor(owner, GA_ROOT)) : nullptr;
    // Zero makes AfxPropSheetCallback leave the template alone, even after an earlier Create with
    // its own styles.
    m_dwCreateStyle = 0;
    lw::ui::SetThreadCreateHook(&CPropertySheet::HookCreate, this);
    INT_PTR r = PropertySheetA(&m_psh);
    // Disarms the hook in case no window was made; it would otherwise attach this object to some
    // later window.
    lw::ui::ClearThreadCreateHook();
    return r;
}

BOOL CPropertySheet::Create(CWnd* pParentWnd, DWORD dwStyle, DWORD dwExStyle)
{
    if (m_hWnd) {
        TRACE("Error: the property sheet has its window already\n");
        return FALSE;
    }
    if (dwStyle == static_cast<DWORD>(-1)) {
        dwStyle =
            DS_MODALFRAME | DS_3DLOOK | DS_CONTEXTHELP | DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION;
        if (!(m_psh.dwFlags & PSH_WIZARD))
            dwStyle |= WS_SYSMENU;
    }
    m_pParentWnd = pParentWnd;
    m_dwCreateStyle = dwStyle;
    m_dwCreateExStyle = dwExStyle;
    BuildPropPageArray();
    m_bModeless = TRUE;
    m_psh.dwFlags |= PSH_MODELESS | PSH_PROPSHEETPAGE | PSH_USECALLBACK;
    m_psh.pfnCallback = &CPropertySheet::AfxPropSheetCallback;
    m_psh.pszCaption = m_strCaption;
    m_psh.nPages = static_cast<UINT>(m_pageRecords.size());
    m_psh.ppsp = m_pageRecords.data();
    m_psh.hwndParent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    // Another sheet may be created on this thread while this one initialises its pages, so the
    // previous value is saved and put back rather than cleared.
    CPropertySheet* outer = t_creating;
    t_creating = this;
    lw::ui::SetThreadCreateHook(&CPropertySheet::HookCreate, this);
    INT_PTR r = PropertySheetA(&m_psh);
    lw::ui::ClearThreadCreateHook();
    t_creating = outer;
    return r != -1 && r != 0 && m_hWnd;
}

void CPropertySheet::AddPage(CPropertyPage* pPage)
{
    if (!pPage)
        return;
    // Listed first and taken out again on failure, so that m_pages keeps the same order as the
    // sheet's tabs. Without a window this is enough, as the records are built at the start.
    m_pages.push_back(pPage);
    if (!m_hWnd)
        return;
    PROPSHEETPAGE psp = pPage->m_psp;
    pPage->PreProcessPageTemplate(psp, (m_psh.dwFlags & PSH_WIZARD) != 0);
    HPROPSHEETPAGE h = CreatePropertySheetPageA(&psp);
    if (!h) {
        m_pages.pop_back();
        AfxThrowMemoryException();
    }
    // A refused handle still belongs to the caller and has to be destroyed here; an accepted one
    // is released by the sheet.
    if (!SendMessage(PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(h))) {
        DestroyPropertySheetPage(h);
        m_pages.pop_back();
        AfxThrowMemoryException();
    }
}

void CPropertySheet::RemovePage(CPropertyPage* pPage)
{
    int n = GetPageIndex(pPage);
    if (n >= 0)
        RemovePage(n);
}

void CPropertySheet::RemovePage(int nPage)
{
    if (nPage < 0 || nPage >= GetPageCount())
        return;
    // The sheet is told while the index still means the same page in both lists. The page object
    // itself is not deleted.
    if (m_hWnd)
        SendMessage(PSM_REMOVEPAGE, static_cast<WPARAM>(nPage), 0);
    m_pages.erase(m_pages.begin() + nPage);
}

int CPropertySheet::GetPageCount() const
{
    return static_cast<int>(m_pages.size());
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const
{
    return nPage >= 0 && nPage < GetPageCount() ? m_pages[static_cast<size_t>(nPage)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage)
{
    auto it = std::find(m_pages.begin(), m_pages.end(), pPage);
    return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
    if (!m_hWnd)
        return GetPage(static_cast<int>(m_psh.nStartPage));
    auto h = reinterpret_cast<HWND>(::SendMessageA(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0));
    // The null check matters: a sheet that has ended reports no window, and pages not shown yet
    // have a null m_hWnd that would match it.
    for (CPropertyPage* p : m_pages) {
        if (h && p->m_hWnd == h)
            return p;
    }
    return nullptr;
}

int CPropertySheet::GetActiveIndex() const
{
    if (!m_hWnd)
        return static_cast<int>(m_psh.nStartPage);
    return static_cast<int>(::SendMessageA(GetTabControl(), TCM_GETCURSEL, 0, 0));
}

// Without a window the index is just stored for the next start, unchecked. With one, the current
// page is asked first and may refuse.
BOOL CPropertySheet::SetActivePage(int nPage)
{
    if (!m_hWnd) {
        m_psh.nStartPage = static_cast<UINT>(nPage);
        return TRUE;
    }
    return static_cast<BOOL>(SendMessage(PSM_SETCURSEL, static_cast<WPARAM>(nPage), 0));
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* pPage)
{
    int n = GetPageIndex(pPage);
    return n >= 0 && SetActivePage(n);
}

void CPropertySheet::SetTitle(LPCTSTR lpszText, UINT nStyle)
{
    m_strCaption = lpszText ? lpszText : "";
    if (m_hWnd)
        SendMessage(PSM_SETTITLEA, nStyle, reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(m_strCaption)));
    else if (nStyle & PSH_PROPTITLE)
        m_psh.dwFlags |= PSH_PROPTITLE;
}

void CPropertySheet::PressButton(int nButton)
{
    if (m_hWnd)
        SendMessage(PSM_PRESSBUTTON, static_cast<WPARAM>(nButton), 0);
}

void CPropertySheet::EndDialog(int nEndID)
{
    if (!m_hWnd)
        return;
    // A modeless sheet has no modal loop to end, so its window is destroyed directly.
    if (m_bModeless)
        DestroyWindow();
    else
        ::EndDialog(m_hWnd, nEndID);
}

HWND CPropertySheet::GetTabControl() const
{
    return m_hWnd ? reinterpret_cast<HWND>(::SendMessageA(m_hWnd, PSM_GETTABCONTROL, 0, 0)) : nullptr;
}

// Passes just key messages to the sheet, which does its page shortcuts and the dialog navigation;
// TRUE means the key is used up.
BOOL CPropertySheet::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST || !m_hWnd)
        return FALSE;
    return SendMessage(PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(pMsg)) != 0;
}

BOOL AfxGetPropSheetFont(CString& strFace, WORD& wSize, BOOL)
{
    char face[32];
    lw::GetPropertySheetFont(face, sizeof face, &wSize);
    strFace = face;
    return TRUE;
}
