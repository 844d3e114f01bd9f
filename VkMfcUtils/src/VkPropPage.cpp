// Property pages and sheets of the system.

#include "VkPropPage.h"

#include "LwControlBar.h"
#include "VkDialog.h"
#include "VkRecorder.h"
#include "VkWndUtils.h"
#include "mfc/CWinApp.h"
#include "mfc/debug.h"
#include "res/resources.h"
#include "res/resourcescope.h"

#include <algorithm>
#include <cstdlib>

namespace
{

// These are the codes of the tool tip text notifications. The message map takes both the A and the
// W form, since either one can arrive whatever build the page has.
constexpr UINT kTtnNeedTextA = static_cast<UINT>(-520);
constexpr UINT kTtnNeedTextW = static_cast<UINT>(-530);
constexpr UINT kIdleMessage = 0xE001; // the status bar's idle text

// The fly-by prompt state of the thread.
thread_local int t_lastPrompt = -1;
// The page that last put up a prompt, one per thread. A page clears it in OnDestroy and again in
// its destructor, so the pointer does not outlive the page.
thread_local CLwPropPage* t_promptOwner = nullptr;

// GetKeyState goes negative while a key is down and reflects the last message taken from the
// queue, so the answer agrees with the message that FlyBy is looking at.
bool LeftButtonDown()
{
    return GetKeyState(VK_LBUTTON) < 0;
}

} // namespace

// --- CVkPropertyPage ---

IMPLEMENT_DYNCREATE(CVkPropertyPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CVkPropertyPage, CPropertyPage)
END_MESSAGE_MAP()

CVkPropertyPage::CVkPropertyPage() = default;

CVkPropertyPage::CVkPropertyPage(UINT nIDTemplate, UINT nIDCaption) : CPropertyPage(nIDTemplate, nIDCaption)
{
}

CVkPropertyPage::CVkPropertyPage(const char* lpszTemplateName, UINT nIDCaption)
    : CPropertyPage(lpszTemplateName, nIDCaption)
{
}

CVkPropertyPage::~CVkPropertyPage() = default;

// Points psp at a copy of the template made by VkChangeDialogFont. The page owns that copy through
// m_pTemplateCopy and must outlive the use of psp, which only borrows it.
void CVkPropertyPage::PreProcessPageTemplate(PROPSHEETPAGE& psp, BOOL)
{
    const DLGTEMPLATE* t = (psp.dwFlags & PSP_DLGINDIRECT)
                               ? psp.pResource
                               : lw::FindDialogTemplate(psp.hInstance, psp.pszTemplate);
    if (!t) {
        TRACE("Error: no template for a property page\n");
        return;
    }
    DLGTEMPLATE* copy = VkChangeDialogFont(t);
    // When psp already points at the page's own copy, deleting m_pTemplateCopy here would free the
    // very template that psp is about to use.
    if (t != m_pTemplateCopy) {
        delete m_pTemplateCopy;
        m_pTemplateCopy = copy;
    } else {
        delete copy; // the page's own copy has the font already
        copy = nullptr;
    }
    // Without a copy the original template is used. The flag is needed in both cases, because
    // pResource and pszTemplate share storage and only PSP_DLGINDIRECT marks the value as a
    // template in memory.
    psp.pResource = copy ? copy : t;
    psp.dwFlags |= PSP_DLGINDIRECT;
}

// --- CLwPropPage ---

IMPLEMENT_DYNCREATE(CLwPropPage, CVkPropertyPage)

BEGIN_MESSAGE_MAP(CLwPropPage, CVkPropertyPage)
ON_WM_SHOWWINDOW()
ON_WM_TIMER()
ON_MESSAGE(WM_HELPHITTEST, &CLwPropPage::OnHelpHitTest)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_MESSAGE(CLwPropPage::kUpdateDataMessage, &CLwPropPage::OnDlgUpdateData)
ON_COMMAND(IDOK, &CLwPropPage::OnOK)
ON_COMMAND(IDCANCEL, &CLwPropPage::OnCancel)
ON_NOTIFY_EX_RANGE(kTtnNeedTextW, 0, 0xC000, &CLwPropPage::OnNotifyTTNNeedText)
ON_NOTIFY_EX_RANGE(kTtnNeedTextA, 0, 0xC000, &CLwPropPage::OnNotifyTTNNeedText)
END_MESSAGE_MAP()

CLwPropPage::CLwPropPage()
    : m_hResModule(nullptr), m_dwBarStyle(0x30), m_nStateFlags(0), m_bDeleteWithSheet(TRUE)
{
}

CLwPropPage::CLwPropPage(UINT nIDTemplate, HINSTANCE hResModule, BOOL bDeleteWithSheet)
    : CVkPropertyPage(nIDTemplate, 0), m_hResModule(hResModule), m_dwBarStyle(0x30), m_nStateFlags(0),
      m_bDeleteWithSheet(bDeleteWithSheet)
{
    m_psp.hInstance = hResModule;
}

CLwPropPage::~CLwPropPage()
{
    if (t_promptOwner == this)
        t_promptOwner = nullptr;
}

BOOL CLwPropPage::OnInitDialog()
{
    lw::ResourceModuleScope resources(m_hResModule);
    CVkPropertyPage::OnInitDialog();
    return TRUE;
}

BOOL CLwPropPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The high word is 0 for a button click, so clicking a control marks the page as modified.
    // Other notifications, such as a text change in an edit, carry a nonzero code and do not.
    if (HIWORD(wParam) == 0)
        SetModified(TRUE);
    return CVkPropertyPage::OnCommand(wParam, lParam);
}

int CLwPropPage::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    const int result = CVkPropertyPage::OnCreate(lpCreateStruct);
    // Bit 0x10 of the bar style turns tool tips on, bit 0x20 is the one FlyBy tests for mouse
    // moves. The constructors set both with 0x30.
    if (result != -1 && (m_dwBarStyle & 0x10))
        EnableToolTips(TRUE);
    return result;
}

void CLwPropPage::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CVkPropertyPage::OnShowWindow(bShow, nStatus);
    if (bShow)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
}

void CLwPropPage::OnDestroy()
{
    // The prompt is taken down while the page still has its window. SetStatusText(-1) also clears
    // t_promptOwner.
    if (t_promptOwner == this)
        SetStatusText(-1);
    CVkPropertyPage::OnDestroy();
}

void CLwPropPage::OnOK()
{
}

void CLwPropPage::OnCancel()
{
}

// Without a window there is nothing to transfer and the result is TRUE. On the window's own thread
// the data moves at once. From another thread the request is only posted, so the result tells
// whether the posting worked, not whether validation passed, and the data has not moved yet on
// return.
BOOL CLwPropPage::UpdateData(BOOL bSaveAndValidate)
{
    if (!m_hWnd || !::IsWindow(m_hWnd))
        return TRUE;
    if (::GetWindowThreadProcessId(m_hWnd, nullptr) == ::GetCurrentThreadId())
        return CWnd::UpdateData(bSaveAndValidate);
    return PostMessage(kUpdateDataMessage, static_cast<WPARAM>(bSaveAndValidate), 0);
}

// Runs on the window's thread, so this call of UpdateData takes the direct path and does not post
// again.
LRESULT CLwPropPage::OnDlgUpdateData(WPARAM wParam, LPARAM)
{
    UpdateData(static_cast<BOOL>(wParam));
    return 1;
}

BOOL CLwPropPage::OnNotifyTTNNeedText(UINT, NMHDR* pNMHDR, LRESULT* pResult)
{
    return lw::ForwardToolTipText(this, m_hResModule, pNMHDR, pResult);
}

int CLwPropPage::HitTestControl(POINT client, bool* notButton) const
{
    // The page's own tool hit test, so that a page holding a panel can name the panel's controls.
    TOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    const INT_PTR hit = OnToolHitTest(CPoint(client), &tool);
    // OnToolHitTest may hand back allocated text, which the caller has to free. The callback
    // marker and resource ids are not pointers to heap memory and must be kept away from free.
    if (tool.lpszText && tool.lpszText != LPSTR_TEXTCALLBACKA && !IS_INTRESOURCE(tool.lpszText))
        std::free(tool.lpszText);
    if (notButton)
        *notButton = (tool.uFlags & TTF_NOTBUTTON) != 0;
    // Ids 0, -1 and 0xFFFF (the id of static controls as a 16-bit value) name no particular
    // control, so they all become -1 and callers can test for a negative result.
    return hit == 0 || hit == -1 || hit == 0xFFFF ? -1 : static_cast<int>(hit);
}

// Control ids are offset by 0x10000 and the page's own id by 0x50000, so the two ranges stay
// apart: control 1001 (0x3E9) gives 0x103E9. A result of 0 means no help context.
LRESULT CLwPropPage::OnHelpHitTest(WPARAM, LPARAM lParam)
{
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    int hit = HitTestControl(p);
    if (hit > 0)
        return 0x10000 + hit;
    int own = GetDlgCtrlID();
    return own ? 0x50000 + own : 0;
}

// Both timers are stopped first, so at most one of the waiting and checking timers runs at a time.
void CLwPropPage::ResetTimer(UINT nEvent, UINT nTime)
{
    KillTimer(kTimerWait);
    KillTimer(kTimerCheck);
    SetTimer(nEvent, nTime, nullptr);
}

// Shows the prompt of control nHit in the main window, or removes it for -1. Bit 1 of
// m_nStateFlags says that this page has a prompt up. The result is TRUE only when a message went
// to the main window.
BOOL CLwPropPage::SetStatusText(int nHit)
{
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->m_hWnd)
        return FALSE;
    if (nHit == -1) {
        t_promptOwner = nullptr;
        if (m_nStateFlags & 1) {
            main->SendMessage(WM_POPMESSAGESTRING, kIdleMessage, 0);
            m_nStateFlags &= ~1u;
            return TRUE;
        }
        // No prompt is up yet, but one may be pending, so the wait is cancelled.
        KillTimer(kTimerWait);
        return FALSE;
    }
    if ((m_nStateFlags & 1) && nHit == t_lastPrompt)
        return FALSE;
    {
        // The resource scope has to last until SendMessage returns, because the main window looks
        // up the string nHit while it handles the message.
        lw::ResourceModuleScope resources(m_hResModule);
        main->SendMessage(WM_SETMESSAGESTRING, static_cast<WPARAM>(nHit), 0);
    }
    t_promptOwner = this;
    m_nStateFlags |= 1;
    // Once the pointer leaves the page no more mouse messages arrive here, so OnTimer polls every
    // 200 ms to notice it.
    ResetTimer(kTimerCheck, 200);
    return TRUE;
}

// Follows the mouse over the page and decides when a prompt appears, changes or goes. The first
// one waits 300 ms; while one is up, moving to another control changes it at once.
void CLwPropPage::FlyBy(const MSG* pMsg)
{
    UINT m = pMsg->message;
    bool client = m >= WM_MOUSEFIRST && m <= WM_MBUTTONDBLCLK;
    bool nonClient = m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK;
    if (!client && !nonClient)
        return;
    bool press = m == WM_LBUTTONDOWN || m == WM_NCLBUTTONDOWN;
    bool release = m == WM_LBUTTONUP || m == WM_NCLBUTTONUP;
    if (!(m_dwBarStyle & 0x20) && !press && !release)
        return;
    POINT p = pMsg->pt;
    // The message may belong to a child control, so the point comes from the screen position and
    // not from lParam, which is relative to that child.
    ScreenToClient(&p);
    bool notButton = false;
    int hit = HitTestControl(p, &notButton);
    // A press on a tool that is no button (an edit, a list) counts as no hit.
    const bool pressOnNotButton = press && hit >= 0 && notButton;
    if (pressOnNotButton)
        hit = -1;
    bool held = LeftButtonDown();
    // While the button stays down the last hit is kept, so dragging off a button does not change
    // its prompt.
    if (held && !press)
        hit = t_lastPrompt;
    if (hit < 0) {
        if (!held || pressOnNotButton) {
            SetStatusText(-1);
            KillTimer(kTimerCheck);
        }
    } else if (release) {
        SetStatusText(-1);
        ResetTimer(kTimerCheck, 200);
    } else if ((m_nStateFlags & 1) || held) {
        SetStatusText(hit);
    } else if (hit != t_lastPrompt) {
        // Moves within the same control do not get here, so they do not restart the wait.
        ResetTimer(kTimerWait, 300);
    }
    // Stored last, because SetStatusText compares the new hit with the previous one to skip a
    // prompt that is already up.
    t_lastPrompt = hit;
}

void CLwPropPage::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kTimerWait && nIDEvent != kTimerCheck) {
        CVkPropertyPage::OnTimer(nIDEvent);
        return;
    }
    // The timer keeps running, so the check is made again after the button is released.
    if (LeftButtonDown())
        return;
    POINT screen;
    ::GetCursorPos(&screen);
    POINT p = screen;
    ScreenToClient(&p);
    int hit = HitTestControl(p);
    if (hit >= 0) {
        // An inactive or disabled top window, or a capture held elsewhere in it, hides the prompt.
        // t_lastPrompt is kept, so the checking timer goes on.
        HWND top = ::GetAncestor(m_hWnd, GA_ROOT);
        HWND capture = ::GetCapture();
        if (::GetActiveWindow() != top || !::IsWindowEnabled(top) ||
            (capture && capture != m_hWnd && ::GetAncestor(capture, GA_ROOT) == top))
            hit = -1;
    } else {
        t_lastPrompt = -1;
    }
    if (hit >= 0) {
        // The hit test knows only the page's layout. Another window may cover the control at this
        // point, which counts as having left it.
        HWND under = ::WindowFromPoint(screen);
        if (under != m_hWnd && !::IsChild(m_hWnd, under)) {
            hit = -1;
            t_lastPrompt = -1;
        }
    }
    if (hit < 0) {
        if (t_lastPrompt == -1)
            KillTimer(kTimerCheck);
        SetStatusText(-1);
    }
    if (nIDEvent == kTimerWait) {
        // The wait is a single shot. It ends before SetStatusText starts the checking timer.
        KillTimer(kTimerWait);
        if (hit >= 0)
            SetStatusText(hit);
    }
}

BOOL CLwPropPage::PreTranslateMessage(MSG* pMsg)
{
    if (CWnd::PreTranslateMessage(pMsg))
        return TRUE;
    FlyBy(pMsg);
    // If the main window is enabled, Escape moves the focus there and the sheet stays open.
    // Otherwise only a multiline edit gets special treatment: it would keep the key for itself, so
    // the cancel command is sent to the parent, unless the page has a disabled Cancel button.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_CANCEL)) {
        CWnd* main = AfxGetMainWnd();
        if (main && main->m_hWnd && main->IsWindowEnabled()) {
            main->SetActiveWindow();
            main->SetFocus();
            return TRUE;
        }
        if ((::GetWindowLongA(pMsg->hwnd, GWL_STYLE) & 0x0004) && CompareClassName(pMsg->hwnd, "Edit")) {
            HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL);
            if (!cancel || ::IsWindowEnabled(cancel))
                ::SendMessageA(::GetParent(m_hWnd), WM_COMMAND, IDCANCEL, 0);
            return TRUE;
        }
    }
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    if (!owner)
        owner = ::GetParent(m_hWnd);
    // Only a permanent CWnd is asked, since a temporary wrapper would not carry the owner's
    // override of PreTranslateMessage.
    if (CWnd* o = owner ? CWnd::FromHandlePermanent(owner) : nullptr) {
        if (o->PreTranslateMessage(pMsg))
            return TRUE;
    }
    return CVkPropertyPage::PreTranslateMessage(pMsg);
}

// --- CVkPropertySheet ---

IMPLEMENT_DYNCREATE(CVkPropertySheet, CPropertySheet)

BEGIN_MESSAGE_MAP(CVkPropertySheet, CPropertySheet)
ON_NOTIFY(TCN_SELCHANGE, AFX_IDC_TAB_CONTROL, &CVkPropertySheet::OnTabChange)
END_MESSAGE_MAP()

CVkPropertySheet::CVkPropertySheet() = default;

CVkPropertySheet::CVkPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
    : CPropertySheet(nIDCaption, pParentWnd, iSelectPage)
{
}

CVkPropertySheet::CVkPropertySheet(const char* pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : CPropertySheet(pszCaption, pParentWnd, iSelectPage)
{
}

CVkPropertySheet::~CVkPropertySheet() = default;

void CVkPropertySheet::AddPage(CVkPropertyPage* pPage)
{
    // A page listed twice would also be met twice by the clean-up of CPSheet, which deletes pages
    // by index.
    if (!pPage || std::find(m_pages.begin(), m_pages.end(), pPage) != m_pages.end())
        return;
    CPropertySheet::AddPage(pPage);
}

void CVkPropertySheet::BuildPropPageArray()
{
    // The old records go first because PreProcessPageTemplate may free the template copies they
    // point to. Each record starts from a copy of m_psp, so the page keeps its original template
    // settings for the next build.
    m_pageRecords.clear();
    BOOL wizard = (m_psh.dwFlags & PSH_WIZARD) != 0;
    for (CPropertyPage* page : m_pages) {
        PROPSHEETPAGE psp = page->m_psp;
        page->PreProcessPageTemplate(psp, wizard);
        m_pageRecords.push_back(psp);
    }
}

void CVkPropertySheet::OnTabChange(NMHDR*, LRESULT* pResult)
{
    *pResult = Default();
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// --- CPSheet ---

IMPLEMENT_DYNAMIC(CPSheet, CVkPropertySheet)

BEGIN_MESSAGE_MAP(CPSheet, CVkPropertySheet)
ON_WM_SYSCOMMAND()
ON_WM_CONTEXTMENU()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_NCCREATE()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CPSheet::CPSheet(const char* pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : CVkPropertySheet(pszCaption, pParentWnd, iSelectPage), m_ppOwnerPointer(nullptr), m_bAutoDelete(TRUE),
      m_bHideOnClose(FALSE), m_bstrSysCommandLine(nullptr)
{
}

CPSheet::CPSheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
    : CVkPropertySheet(nIDCaption, pParentWnd, iSelectPage), m_ppOwnerPointer(nullptr), m_bAutoDelete(TRUE),
      m_bHideOnClose(FALSE), m_bstrSysCommandLine(nullptr)
{
}

// Deletes the pages that are still listed, for example when the window was never created. The loop
// runs backwards so that erasing an entry does not shift those still to be visited. Without
// m_bAutoDelete the pages remain the caller's.
CPSheet::~CPSheet()
{
    if (m_ppOwnerPointer)
        *m_ppOwnerPointer = nullptr;
    if (m_bAutoDelete) {
        for (int i = GetPageCount() - 1; i >= 0; --i) {
            auto* page = dynamic_cast<CLwPropPage*>(CPropertySheet::GetPage(i));
            if (page && page->m_bDeleteWithSheet) {
                m_pages.erase(m_pages.begin() + i);
                delete page;
            }
        }
    }
    SysFreeString(m_bstrSysCommandLine);
}

void CPSheet::AddPage(CPropertyPage* pPage)
{
    // A page of another type is silently ignored, as the clean-up relies on m_bDeleteWithSheet of
    // CLwPropPage.
    if (auto* page = dynamic_cast<CLwPropPage*>(pPage))
        CVkPropertySheet::AddPage(page);
}

CLwPropPage* CPSheet::GetPage(int nPage) const
{
    return dynamic_cast<CLwPropPage*>(CPropertySheet::GetPage(nPage));
}

int CPSheet::GetPageIndex(CPropertyPage* pPage)
{
    return CPropertySheet::GetPageIndex(pPage);
}

BOOL CPSheet::OnInitDialog()
{
    BOOL r = CVkPropertySheet::OnInitDialog();
    SetDlgItemText(IDOK, "OK");
    SetDlgItemText(IDCANCEL, "Cancel");
    SetDlgItemText(ID_APPLY_NOW, "&Apply");
    SetDlgItemText(IDHELP, "&Help");
    return r;
}

void CPSheet::OnSysCommand(UINT nID, LPARAM lParam)
{
    // Recorded before the base class acts, since a close command can destroy the sheet and, with
    // m_bAutoDelete, free this string.
    if (m_bstrSysCommandLine && SysStringLen(m_bstrSysCommandLine) > 0 && g_pRecorder)
        g_pRecorder->AddLine(m_bstrSysCommandLine);
    CVkPropertySheet::OnSysCommand(nID, lParam);
}

void CPSheet::OnContextMenu(CWnd* pWnd, CPoint pos)
{
    HWND parent = ::GetParent(m_hWnd);
    if (parent)
        ::SendMessageA(parent, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(pWnd ? pWnd->m_hWnd : nullptr),
                       MAKELPARAM(pos.x, pos.y));
}

void CPSheet::OnClose()
{
    if (m_bHideOnClose) {
        ShowWindow(SW_HIDE);
        return;
    }
    CVkPropertySheet::OnClose();
}

BOOL CPSheet::OnNcCreate(LPCREATESTRUCT lpCreateStruct)
{
    return CVkPropertySheet::OnNcCreate(lpCreateStruct);
}

void CPSheet::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CVkPropertySheet::OnShowWindow(bShow, nStatus);
}

void CPSheet::ReleasePage(int nPage)
{
    auto* page = dynamic_cast<CLwPropPage*>(CPropertySheet::GetPage(nPage));
    if (!page)
        return;
    // The flag is saved and cleared before the window goes, so this method alone decides on the
    // deletion, which comes after the page has left the list.
    BOOL deleteIt = page->m_bDeleteWithSheet;
    page->m_bDeleteWithSheet = FALSE;
    if (page->m_hWnd)
        page->DestroyWindow();
    RemovePage(nPage);
    if (deleteIt)
        delete page;
}

void CPSheet::OnDestroy()
{
    if (m_bAutoDelete) {
        int active = GetActiveIndex();
        // The active page goes last. With three pages and page 1 active, pages 2 and 0 are
        // released, the active page moves to index 0 and the call below releases it.
        for (int i = GetPageCount() - 1; i >= 0; --i) {
            if (i != active)
                ReleasePage(i);
        }
        if (GetPageCount() > 0)
            ReleasePage(0);
    }
    if (::GetActiveWindow() == m_hWnd) {
        if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
            main->SetActiveWindow();
    }
    CVkPropertySheet::OnDestroy();
}

void CPSheet::PostNcDestroy()
{
    CVkPropertySheet::PostNcDestroy();
    // A sheet with m_bAutoDelete must therefore be created with new, and nobody may use it after
    // its window is gone.
    if (m_bAutoDelete)
        delete this;
}
