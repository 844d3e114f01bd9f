// View activation: the active view owns the shared "View Settings" sheet and the view bars, fills
// the sheet with its pages and gives them up again; the bars' creation and the sheet bar's state.

#include "LumwiseView.h"

#include "HuygensLink.h"
#include "IdsDoc.h"
#include "SchemePages.h"
#include "ViewBars.h"
#include "ViewCommands.h"
#include "ViewFrame.h"
#include "ViewInfoPage.h"
#include "ViewMessages.h"
#include "ViewProps.h"

#include "../../res/resource.h"

#include "LwControlBar.h"
#include "LwToolBar.h"
#include "VkMenu.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "win32/appprofile.h"
#include "win32/hookowners.h"
#include "win32/hooks.h"
#include "win32/module.h"

#include <string>

CLumwiseView* CLumwiseView::pActive = nullptr;
CViewProps* CLumwiseView::m_pSheet = nullptr;
CLwViewBar* CLumwiseView::m_pViewBar = nullptr;
CLwToolBar* CLumwiseView::m_pDataBar = nullptr;
CLwToolBar* CLumwiseView::m_pHuygensBar = nullptr;
int CLumwiseView::s_bViewSettingsVisible = 0;

namespace
{

using lw::LumcoreModule;

// An activation is running (OnActivateView is not re-entered).
int s_bInActivation = 0;
// The main window whose menu the data-tools menu was merged into (once per main window).
HWND s_hDataMenuWindow = nullptr;
// The "View Settings" command was announced on the main window's bar menu.
bool s_bViewSettingsAnnounced = false;
constexpr UINT kViewBarStyle = 0x50002834;

CFrameWnd* MainFrame()
{
    return dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
}

bool ClosingDown()
{
    return pIdsTemp && pIdsTemp->m_bClosing;
}

bool SheetBarExists()
{
    return pB && pB->m_hWnd && CLumwiseView::m_pSheet;
}

bool SheetLive()
{
    return SheetBarExists() && CLumwiseView::m_pSheet->m_hWnd;
}

CString ViewSettingsSection(const char* profileName)
{
    return CString(profileName ? profileName : "") + "-ViewSettings";
}

// The sheet's hooks for the pages of other components.
struct SheetHooks {
    SheetHooks()
    {
        lw::LumcoreViewHooks hooks = lw::GetLumcoreViewHooks();
        if (lw::ClaimHook("LumcoreViewHooks::insertPage", "Lumcore/src/views/ViewActivation.cpp"))
            hooks.insertPage = &CLumwiseView::InsertPage;
        if (lw::ClaimHook("LumcoreViewHooks::addPage", "Lumcore/src/views/ViewActivation.cpp"))
            hooks.addPage = &CLumwiseView::AddPage;
        if (lw::ClaimHook("LumcoreViewHooks::removePage", "Lumcore/src/views/ViewActivation.cpp"))
            hooks.removePage = &CLumwiseView::RemovePage;
        if (lw::ClaimHook("LumcoreViewHooks::initViews", "Lumcore/src/views/ViewActivation.cpp"))
            hooks.initViews = &CLumwiseView::Init;
        lw::SetLumcoreViewHooks(hooks);
        LumwiseViewHooks view = GetLumwiseViewHooks();
        if (lw::ClaimHook("LumwiseViewHooks::showProperties", "Lumcore/src/views/ViewActivation.cpp"))
            view.showProperties = [](CLumwiseView*) { LumwiseViewShowSettings(); };
        SetLumwiseViewHooks(view);
    }
} g_sheetHooks;

void ToggleViewSettings(UINT, CCmdUI* ui)
{
    const bool visible = pB && pB->m_hWnd && pB->IsWindowVisible();
    if (ui) {
        ui->Enable(CLumwiseView::pActive != nullptr);
        ui->SetCheck(visible ? 1 : 0);
        return;
    }
    CLumwiseView::ShowProperties(!visible, FALSE);
    // The settings shown or hidden by the user change the layout, as a bar shown or hidden does.
    CLwControlBar::g_bStateChanged = 1;
}

// The main window that "Description" was merged into.
HWND s_hInfoMenuFrame = nullptr;

// "Description" under File: the active view's information dialog, while an image window is active.
void FileInfoCommand(UINT, CCmdUI* ui)
{
    if (ui) {
        auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
        ui->Enable(main && dynamic_cast<CChildFrame*>(main->MDIGetActive()) != nullptr);
        return;
    }
    if (CLumwiseView::pActive)
        CLumwiseView::pActive->OnFileInfo();
}

} // namespace

void CLumwiseView::Init()
{
    CFrameWnd* frame = MainFrame();
    if (!frame)
        return;
    if (frame->m_hWnd && s_hInfoMenuFrame != frame->m_hWnd) {
        s_hInfoMenuFrame = frame->m_hWnd;
        LwLoadMenu(IDR_FILE_INFO_MENU, LumcoreModule(), &FileInfoCommand, 0);
    }
    if (!m_pSheet)
        m_pSheet = new CViewProps("View Settings", nullptr, 0, &m_pSheet);
    if (!m_pViewBar || !m_pViewBar->m_hWnd) {
        if (!m_pViewBar)
            m_pViewBar = new CLwViewBar;
        m_pViewBar->Create("View Bar", LumcoreModule(), IDR_VIEW_BAR, kViewBarStyle);
    }
    if (!m_pDataBar || !m_pDataBar->m_hWnd) {
        if (!m_pDataBar)
            m_pDataBar = new CLwToolBar;
        m_pDataBar->Create("Data Bar", LumcoreModule(), IDR_DATA_BAR, kViewBarStyle);
    }
    if ((!m_pHuygensBar || !m_pHuygensBar->m_hWnd) && HuygensFindProgram()) {
        if (!m_pHuygensBar)
            m_pHuygensBar = new CLwToolBar;
        m_pHuygensBar->Create("Huygens Bar", LumcoreModule(), IDR_HUYGENS_BAR, kViewBarStyle);
    }
    if (auto makeBar =
            lw::CheckedHook(GetLumwiseViewHooks().createAnnotateBar, "LumwiseViewHooks::createAnnotateBar"))
        makeBar();
    if (SheetBarExists())
        return;
    // A temporary information page keeps the sheet from being empty.
    CViewInfo first;
    m_pSheet->AddPage(&first);
    auto* bar = new CDialogFrame(&pB, 0, LumcoreModule());
    // Not announced as a bar: its one Tools item is the "View Settings" command of LwPostLoadBarState.
    if (!bar->Create(m_pSheet, "View Settings", frame, 0, 0x4100, FALSE)) {
        if (bar->m_hWnd)
            bar->DestroyWindow();
        else
            delete bar;
        m_pSheet->RemoveAllPages();
        return;
    }
    if (HWND tab = m_pSheet->GetTabControl())
        ::SetWindowLongA(tab, GWL_STYLE,
                         ::GetWindowLongA(tab, GWL_STYLE) & ~static_cast<LONG>(0x0200) /* TCS_MULTILINE */);
    m_pSheet->RemovePage(&first);
    frame->ShowControlBar(pB, FALSE, FALSE);
}

void CLumwiseView::InsertPage(CPropertyPage* page, int position)
{
    if (!SheetBarExists() || !page)
        return;
    CViewProps* sheet = m_pSheet;
    if (position <= 0 || position >= sheet->GetPageCount()) {
        if (position <= 0)
            sheet->InsertPage(page, FALSE);
        else
            sheet->AddPage(page);
        return;
    }
    if (sheet->GetPageIndex(page) >= 0)
        return;
    // The pages from the position on go and come back behind the new one.
    std::vector<CPropertyPage*> after;
    for (int i = position; i < sheet->GetPageCount(); ++i)
        after.push_back(sheet->GetPage(i));
    if (sheet->m_hWnd)
        sheet->SendMessage(WM_SETREDRAW, FALSE, 0);
    for (int i = sheet->GetPageCount() - 1; i >= position; --i)
        sheet->RemovePage(i);
    sheet->AddPage(page);
    for (CPropertyPage* p : after)
        sheet->AddPage(p);
    if (sheet->m_hWnd) {
        sheet->SendMessage(WM_SETREDRAW, TRUE, 0);
        sheet->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
}

void CLumwiseView::AddPage(CPropertyPage* page)
{
    if (!SheetBarExists())
        return;
    CRect before, after;
    m_pSheet->GetWindowRect(&before);
    m_pSheet->AddPage(page);
    // A larger page (the Transmitted page of a partner that came later) made the sheet grow: the
    // bar takes its new size.
    m_pSheet->GetWindowRect(&after);
    if (after.Size() != before.Size())
        pB->SizeToChild(m_pSheet);
}

void CLumwiseView::RemovePage(CPropertyPage* page)
{
    if (SheetBarExists())
        m_pSheet->RemovePage(page);
}

void CLumwiseView::ShowProperties(BOOL show, BOOL delay)
{
    if (CFrameWnd* frame = MainFrame(); frame && pB && pB->m_hWnd)
        frame->ShowControlBar(pB, show, delay);
}

void LumwiseViewShowSettings()
{
    CLumwiseView::ShowProperties(TRUE, FALSE);
}

void CLumwiseView::OnWindowControl()
{
    if (pB && pB->m_hWnd)
        pB->ShowWindow(SW_SHOWNORMAL);
}

LRESULT CLumwiseView::OnDelayedActivate(WPARAM, LPARAM)
{
    auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    if (m_hWnd && pActive != this && main && main->MDIGetActive() == GetParentFrame())
        OnActivateView(TRUE, this, pActive);
    return 1;
}

void CLumwiseView::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView)
{
    if (!activate) {
        CView::OnActivateView(activate, activateView, deactiveView);
        return;
    }
    if (s_bInActivation)
        return;
    s_bInActivation = 1;
    if (m_hWnd)
        OnDoRealize(reinterpret_cast<WPARAM>(m_hWnd), 0);
    if (m_pSheet && m_pSheet->m_nChangeDepth > 0)
        m_pSheet->m_pPendingView = activateView;
    else
        SetActive(TRUE);
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd != s_hDataMenuWindow) {
        s_hDataMenuWindow = main->m_hWnd;
        LwLoadMenu(
            IDR_DATA_MENU, LumcoreModule(), [](UINT id, CCmdUI* ui) { lw::DataMenuFunc(int(id), ui); }, 0);
        // What no entry of the command table takes is greyed; each such id is reported once.
        if (HMENU menu = ::LoadMenuA(LumcoreModule(), MAKEINTRESOURCE(IDR_DATA_MENU))) {
            lw::CheckMenuCommands(menu);
            ::DestroyMenu(menu);
        }
    }
    CView::OnActivateView(activate, activateView, deactiveView);
    if (activateView == this) {
        g_pActiveView = this;
        if (CLumwiseDoc* doc = GetDocument())
            doc->m_pActiveView = this;
        // The panes describe the active view, not the one that had them before (posted: a view
        // being opened runs its first update after its activation).
        if (m_hWnd)
            PostMessage(lw::viewwnd::kSetPaneInfo, 0, 0);
    }
    s_bInActivation = 0;
}

void CLumwiseView::SetActive(BOOL active)
{
    if (!SheetLive()) {
        pActive = nullptr;
        return;
    }
    CViewProps* sheet = m_pSheet;
    if (active && !ClosingDown()) {
        if (pActive == this)
            return;
        if (pActive)
            pActive->SetActive(FALSE);
        pActive = this;
        CLumwiseDoc* doc = GetDocument();
        if (doc)
            doc->m_pActiveView = this;
        sheet->SendMessage(WM_SETREDRAW, FALSE, 0);
        CRect sheetBefore;
        sheet->GetWindowRect(&sheetBefore);
        // A page's window may activate another view, whose pages then fill the sheet instead.
        auto add = [&](CPropertyPage* page) {
            if (pActive == this)
                sheet->AddPage(page);
        };
        if (doc)
            doc->m_bufRefList.OnActivateView(1, 1);
        if (doc) {
            if (!doc->m_pInfoPage)
                doc->m_pInfoPage = new CViewInfo(doc);
            add(doc->m_pInfoPage);
        }
        if (doc && doc->m_pColorSchemes) {
            if (!m_pColorSchemePage)
                m_pColorSchemePage = new CNewColorSchemeDlg(this);
            add(m_pColorSchemePage);
        } else {
            if (!m_pColorPage)
                m_pColorPage = MakeColorPage();
            if (m_pColorPage)
                add(m_pColorPage);
        }
        if (doc && doc->HasRelatedTDDoc()) {
            if (!m_pTransmittedPage)
                m_pTransmittedPage = new CTransmittedDataDlg(this);
            add(m_pTransmittedPage);
        }
        add(&m_viewPage);
        if (doc && pActive == this)
            doc->m_bufRefList.OnActivateView(1, 0);
        // Another activation may have taken over while the pages were added.
        if (pActive != this)
            return;
        int index = m_nPageIndex;
        if (index < 0)
            index = sheet->GetPageCount() == 3 ? 2 : 0;
        if (index >= sheet->GetPageCount())
            index = 0;
        sheet->SetActivePage(index);
        // A larger page made the sheet grow: the bar takes its new size.
        CRect sheetAfter;
        sheet->GetWindowRect(&sheetAfter);
        if (sheetAfter.Size() != sheetBefore.Size() && SheetBarExists())
            pB->SizeToChild(sheet);
        {
            CSemLock lock(m_lockTrackers, CSemLock::eLockShared);
            for (POSITION pos = m_trackers.GetHeadPosition(); pos;)
                m_trackers.GetNext(pos)->OnActivateView(this, TRUE);
        }
        CWnd* main = AfxGetMainWnd();
        if (s_bViewSettingsVisible && main && main->IsWindowVisible())
            ShowProperties(TRUE, FALSE);
        if (m_pViewBar && m_pViewBar->m_hWnd) {
            m_pViewBar->SetOwner(this);
            m_pViewBar->Invalidate();
        }
        sheet->SendMessage(WM_SETREDRAW, TRUE, 0);
        sheet->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        return;
    }
    if (pActive != this)
        return;
    if (m_pViewBar && m_pViewBar->m_hWnd)
        m_pViewBar->SetOwner(AfxGetMainWnd());
    s_bViewSettingsVisible = pB->IsWindowVisible() ? 1 : 0;
    ShowProperties(FALSE, FALSE);
    pActive = nullptr;
    m_nPageIndex = sheet->GetActiveIndex();
    sheet->SendMessage(WM_SETREDRAW, FALSE, 0);
    while (sheet->GetPageCount() > 1) {
        const int active = sheet->GetActiveIndex();
        sheet->RemovePage(sheet->GetPageCount() - 1 == active ? 0 : sheet->GetPageCount() - 1);
    }
    sheet->RemovePage(0);
    sheet->SendMessage(WM_SETREDRAW, TRUE, 0);
    sheet->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// --- Bar state ---

void LwSaveViewSettingsState(const char* profileName)
{
    const bool visible = pB && pB->m_hWnd && pB->IsWindowVisible();
    const int flag = CLumwiseView::pActive ? (visible ? 1 : 0) : CLumwiseView::s_bViewSettingsVisible;
    lw::TheAppProfile().WriteProfileInt(ViewSettingsSection(profileName), "Visible", flag);
}

void LwPreSaveBarState(const char* profileName)
{
    LwSaveViewSettingsState(profileName);
    CLumwiseView::ShowProperties(FALSE, FALSE);
    if (s_bViewSettingsAnnounced) {
        LwLoadMenu(0, "View Settings", &ToggleViewSettings, 5, nullptr);
        s_bViewSettingsAnnounced = false;
    }
}

void LwPreLoadBarState()
{
    // The annotation bar's buttons come with the annotation tools.
}

void LwPostLoadBarState(const char* profileName, BOOL show)
{
    if (!s_bViewSettingsAnnounced) {
        LwLoadMenu(0, "View Settings", &ToggleViewSettings, 4, nullptr);
        s_bViewSettingsAnnounced = true;
    }
    CLumwiseView::s_bViewSettingsVisible =
        lw::TheAppProfile().GetProfileInt(ViewSettingsSection(profileName), "Visible", 0) ? 1 : 0;
    if (CLumwiseView::pActive && CLumwiseView::s_bViewSettingsVisible && show)
        CLumwiseView::ShowProperties(TRUE, FALSE);
}
