// The shared view-properties sheet and the view page.

#include "ViewProps.h"
#include "IdsDoc.h"
#include "ViewMessages.h"
#include "ViewPortHold.h"

#include "LumwiseView.h"

#include "../../res/resource.h"

#include "VkDialog.h"
#include "VkRecording.h"
#include "mfc/CFrameWnd.h"
#include "mfc/afxdd_.h"
#include "win32/module.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

using lw::LumcoreModule;

// The statement text with every occurrence of key replaced by value.
CString ReplaceAll(CString text, const char* key, const CString& value)
{
    // text is a by-value copy, so the caller's string keeps its placeholders.
    text.Replace(key, value);
    return text;
}

} // namespace

// --- CViewProps ---

IMPLEMENT_DYNAMIC(CViewProps, CVkPropertySheet)

BEGIN_MESSAGE_MAP(CViewProps, CVkPropertySheet)
ON_WM_SYSCOMMAND()
ON_WM_NCCREATE()
ON_WM_CONTEXTMENU()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CViewProps::CViewProps(UINT nIDCaption, CWnd* parent, UINT selectPage, CViewProps** ownerSlot)
    : CVkPropertySheet(nIDCaption, parent, selectPage), m_ppOwner(ownerSlot)
{
}

CViewProps::CViewProps(const char* caption, CWnd* parent, UINT selectPage, CViewProps** ownerSlot)
    : CVkPropertySheet(caption, parent, selectPage), m_ppOwner(ownerSlot)
{
}

CViewProps::~CViewProps()
{
    // The owner's pointer is cleared however the sheet comes to be deleted. The slot must
    // therefore outlive the sheet.
    if (m_ppOwner)
        *m_ppOwner = nullptr;
}

void CViewProps::AddPage(CPropertyPage* page)
{
    auto* own = dynamic_cast<CLwPropPage*>(page);
    // A page of another class, or one already in the sheet, is ignored without notice.
    if (!own || GetPageIndex(page) >= 0)
        return;
    {
        // The block ends Depth before the call below it, which does nothing while m_nChangeDepth
        // is not zero. The other page changes here are scoped the same way.
        Depth depth(this);
        CVkPropertySheet::AddPage(own);
    }
    HandleActiveViewChangeInChangePages();
}

void CViewProps::RemovePage(CPropertyPage* page)
{
    const int index = GetPageIndex(page);
    if (index < 0)
        return;
    {
        Depth depth(this);
        // The active page gives way to a neighbour before it goes: page 0 to page 1, any other to
        // page 0. A sole page or a sheet without a window has nothing to switch.
        if (GetPageCount() > 1 && m_hWnd && GetActivePage() == page)
            CVkPropertySheet::SetActivePage(index == 0 ? 1 : 0);
        // The index is looked up again, so it is right even if activating the other page changed
        // the list.
        CVkPropertySheet::RemovePage(GetPageIndex(page));
    }
    HandleActiveViewChangeInChangePages();
}

void CViewProps::RemovePage(int index)
{
    if (index < 0 || index >= GetPageCount())
        return;
    {
        Depth depth(this);
        CVkPropertySheet::RemovePage(index);
    }
    HandleActiveViewChangeInChangePages();
}

void CViewProps::RemoveAllPages()
{
    // Runs from the end so that a removal does not shift the indexes still to come. The pages are
    // not deleted, and a pending view stays pending.
    for (int i = GetPageCount() - 1; i >= 0; --i)
        CVkPropertySheet::RemovePage(i);
}

void CViewProps::DeleteAllPages()
{
    for (int i = GetPageCount() - 1; i >= 0; --i) {
        // The pointer is fetched before the removal, after which the index no longer leads to it.
        // The pages must have come from new; a CViewPage that is a member of its view must be
        // taken out beforehand.
        CPropertyPage* page = GetPage(i);
        RemovePage(i);
        delete page;
    }
}

void CViewProps::InsertPage(CPropertyPage* page, BOOL activate)
{
    // Painting is off while the pages are taken out and put back, which would otherwise show as
    // flicker.
    if (m_hWnd)
        SendMessage(WM_SETREDRAW, FALSE, 0);
    if (page && dynamic_cast<CLwPropPage*>(page) && GetPageIndex(page) < 0) {
        std::vector<CPropertyPage*> pages;
        for (int i = 0; i < GetPageCount(); ++i)
            pages.push_back(GetPage(i));
        // The new page gets to the front by emptying the sheet and adding it first: with A and B
        // present, inserting P gives P, A, B.
        for (int i = GetPageCount() - 1; i >= 0; --i)
            RemovePage(i);
        AddPage(page);
        for (CPropertyPage* p : pages)
            AddPage(p);
        if (activate)
            SetActivePage(0);
    }
    if (m_hWnd) {
        // Done even when the page was refused, since painting was turned off before that test.
        // Turning it on repaints nothing by itself, hence the RedrawWindow.
        SendMessage(WM_SETREDRAW, TRUE, 0);
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
}

int CViewProps::GetPageIndex(CPropertyPage* page)
{
    return CVkPropertySheet::GetPageIndex(page);
}

CPropertyPage* CViewProps::GetPage(int index) const
{
    return CVkPropertySheet::GetPage(index);
}

BOOL CViewProps::SetActivePage(int index)
{
    BOOL result;
    {
        Depth depth(this);
        result = CVkPropertySheet::SetActivePage(index);
    }
    HandleActiveViewChangeInChangePages();
    return result;
}

BOOL CViewProps::SetActivePage(CPropertyPage* page)
{
    BOOL result;
    {
        Depth depth(this);
        result = CVkPropertySheet::SetActivePage(page);
    }
    HandleActiveViewChangeInChangePages();
    return result;
}

void CViewProps::HandleActiveViewChangeInChangePages()
{
    if (m_nChangeDepth != 0 || !m_pPendingView)
        return;
    CView* pending = m_pPendingView;
    // Cleared before the view is activated, because the activation may change pages and come back
    // here; the view would then be activated a second time.
    m_pPendingView = nullptr;
    if (auto* view = dynamic_cast<CLumwiseView*>(pending))
        view->OnActivateView(TRUE, view, view);
}

void CViewProps::ForgetView(CView* view)
{
    // To be called before a view is destroyed, or the next page change would activate a dangling
    // pointer.
    if (m_pPendingView == view)
        m_pPendingView = nullptr;
}

void CViewProps::OnSysCommand(UINT nID, LPARAM lParam)
{
    // Windows uses the low four bits of the command itself, so they are masked off before the
    // comparison. Closing hides the sheet, which keeps its window and pages for the next time it
    // is shown.
    if ((nID & 0xFFF0) == SC_CLOSE) {
        ShowWindow(SW_HIDE);
        return;
    }
    CVkPropertySheet::OnSysCommand(nID, lParam);
}

BOOL CViewProps::OnNcCreate(LPCREATESTRUCT cs)
{
    // Takes the question-mark button off the title bar before the base class handles the creation.
    ModifyStyleEx(WS_EX_CONTEXTHELP, 0);
    return CVkPropertySheet::OnNcCreate(cs);
}

void CViewProps::OnDestroy()
{
    CVkPropertySheet::OnDestroy();
    // The pages' windows go with the sheet's; the pages belong to views that may go next.
    m_pages.clear();
    m_pPendingView = nullptr;
}

void CViewProps::OnContextMenu(CWnd* wnd, CPoint point)
{
    // For a top-level popup GetParent returns the owner window, so the owner gets to show the
    // menu. The point is passed on in screen coordinates, as the message carries it.
    if (HWND parent = ::GetParent(m_hWnd))
        ::SendMessageA(parent, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd ? wnd->m_hWnd : nullptr),
                       MAKELPARAM(point.x, point.y));
}

// --- CViewPage ---

int ZoomCodeOfZoom(double zoom)
{
    // A code is a fifth of the fitted zoom, and adding 0.5 before the cut rounds to the nearest:
    // zoom 1 gives 0, zoom 1.5 gives 3 and zoom 3 gives 10. Zooms below 1 end at 0, and so does
    // NaN, because the test is written as a negation.
    const double code = (zoom - 1) * 5 + 0.5;
    if (!(code > 0))
        return 0;
    // The cap comes before the cast, since converting a double beyond int's range is undefined.
    return code >= 1e9 ? 1000000000 : static_cast<int>(code);
}

IMPLEMENT_DYNAMIC(CViewPage, CLwPropPage)

BEGIN_MESSAGE_MAP(CViewPage, CLwPropPage)
ON_CONTROL(CBN_DROPDOWN, IDC_VIEW_MODE, &CViewPage::OnModeDropDown)
ON_CONTROL(CBN_SELENDOK, IDC_VIEW_MODE, &CViewPage::OnModeChosen)
ON_CONTROL(CBN_SELENDOK, IDC_VIEW_AXIS, &CViewPage::OnAxisChosen)
ON_WM_HSCROLL()
ON_MESSAGE(lw::viewpage::kZoom, &CViewPage::OnZoomMessage)
END_MESSAGE_MAP()

CViewPage::CViewPage(CLumwiseView* view) : CLwPropPage(IDD_VIEW_PAGE, LumcoreModule(), TRUE), m_pView(view)
{
    // The page is a member of its view: the sheet never deletes it.
    m_bDeleteWithSheet = FALSE;
}

CViewPage::~CViewPage()
{
    // The window goes while the control members bound to its child windows still exist.
    if (m_hWnd)
        DestroyWindow();
}

void CViewPage::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_VIEW_AXIS, m_axisList);
    DDX_Control(pDX, IDC_VIEW_ZOOM, m_zoomSlider);
    DDX_Control(pDX, IDC_VIEW_MODE, m_modeList);
    // The rest loads the controls from the view, so it is skipped when data is being saved.
    if (pDX->m_bSaveAndValidate || !m_pView)
        return;
    m_zoomSlider.SetTicFreq(5);
    // Codes 0 to 100 cover zooms 1 to 21, as (21 - 1) * 5 = 100.
    m_zoomSlider.SetRange(0, 100, TRUE);
    // An arrow key moves the slider one code itself; a page step (key or click beside the thumb)
    // is the page's own ten codes, so the slider takes none of its own before it tells.
    m_zoomSlider.SetLineSize(1);
    m_zoomSlider.SetPageSize(0);
    const int code = ZoomCodeOfZoom(m_pView->m_dZoom);
    // The text comes from the zoom and not from the code: a zoom of 0.5 reads 50 % with the slider
    // at 0.
    SetZoomText(code, m_pView->m_dZoom);
    const BOOL free = m_pView->m_nMergeHint ? FALSE : TRUE;
    m_modeList.EnableWindow(free);
    m_axisList.EnableWindow(free);
}

void CViewPage::PlacePanel()
{
    // Ports are called under the buffer lock and then the drawing lock, so a caller must hold
    // both, as OnInitDialog does.
    CViewPort* port = m_pView ? m_pView->m_pPort : nullptr;
    CWnd* panel = port ? port->CreatePanel(this) : nullptr;
    if (panel && panel->m_hWnd) {
        // The marker only tells where the panel goes: its place is kept and the button removed.
        if (CWnd* marker = GetDlgItem(IDC_VIEW_PANEL_PLACE)) {
            // This runs for the first panel alone, since the marker is destroyed below; panels of
            // later ports reuse m_panelPlace. GetWindowRect gives screen coordinates, while a
            // child window is placed in client ones.
            CRect place;
            marker->GetWindowRect(&place);
            ScreenToClient(&place);
            m_panelPlace = place.TopLeft();
            marker->DestroyWindow();
        }
        panel->SetWindowPos(nullptr, m_panelPlace.x, m_panelPlace.y, 0, 0,
                            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        panel->ShowWindow(SW_SHOW);
    }
    // Done even when the port made no panel, so the zoom fits the new port either way.
    if (port)
        port->SetZoom(-1, 0);
}

BOOL CViewPage::OnInitDialog()
{
    // The base call comes first because its data exchange binds m_modeList, and FillModes gives up
    // on a list without a window.
    CLwPropPage::OnInitDialog();
    if (m_hWnd && m_pView) {
        lw::CViewPortHold hold(m_pView);
        PlacePanel();
        // Filling the mode list does not touch the port, so the locks are given back first.
        hold.Release();
        FillModes(m_pView->m_nPort);
    }
    return TRUE;
}

void CViewPage::OnNewPort()
{
    // A port set before the page has a window needs nothing here: OnInitDialog places its panel
    // when the window is made.
    if (!m_hWnd || !m_pView)
        return;
    PlacePanel();
    // Runs DoDataExchange in the loading direction, after PlacePanel, so that the slider and text
    // show the zoom the port has just recomputed.
    UpdateData(FALSE);
    FillModes(m_pView->m_nPort);
}

void CViewPage::FillModes(int mode)
{
    if (!m_modeList.m_hWnd || !m_pView)
        return;
    // While the view shows all, the list holds this one entry, and the two mode handlers return
    // early so that it cannot be changed.
    if (m_pView->m_nShowAll) {
        m_modeList.ResetContent();
        const int item = m_modeList.AddString("Multi Lines");
        m_modeList.SetItemData(item, vpmMultiLines);
        m_modeList.SetCurSel(item);
        return;
    }
    CLumwiseDoc* doc = m_pView->GetDocument();
    // The two leading axes are not counted: m_nDims 4 gives n = 2 and offers the graph, the 2-D
    // image and the channel tiles, 5 adds both 3-D modes, and no document leaves just the graph.
    const int n = doc ? doc->m_nDims - 2 : 0;
    m_modeList.ResetContent();
    auto add = [&](const char* text, ViewPortMode m) {
        const int item = m_modeList.AddString(text);
        // The mode travels as item data because a line's place in the list depends on which modes
        // are offered, and on sorting if the list sorts.
        m_modeList.SetItemData(item, static_cast<DWORD_PTR>(m));
    };
    add("1D graph", vpm1DGraph);
    if (n >= 2)
        add("2D image", vpm2DImage);
    if (n >= 3) {
        add("3D orthogonal", vpm3DOrthogonal);
        add("3D tiled", vpm3DTiled);
    }
    if (n >= 2)
        add("2D channel tiled", vpm2DChannelTiled);
    // A mode that is not offered leaves the list without a selection.
    for (int i = 0; i < m_modeList.GetCount(); ++i) {
        if (static_cast<int>(m_modeList.GetItemData(i)) == mode)
            m_modeList.SetCurSel(i);
    }
}

void CViewPage::OnModeDropDown()
{
    if (!m_pView || m_pView->m_nShowAll)
        return;
    // The selection is read before FillModes empties the list, so opening it refreshes the modes
    // on offer and keeps the choice.
    const int sel = m_modeList.GetCurSel();
    FillModes(sel == CB_ERR ? m_pView->m_nPort : static_cast<int>(m_modeList.GetItemData(sel)));
}

void CViewPage::OnModeChosen()
{
    if (!m_pView || m_pView->m_nShowAll)
        return;
    const int sel = m_modeList.GetCurSel();
    if (sel == CB_ERR)
        return;
    const int mode = static_cast<int>(m_modeList.GetItemData(sel));
    m_pView->SetViewPort(static_cast<ViewPortMode>(mode));
    // Modes count from 1 and the values from 0, so mode 3 takes entry 2. A mode without an entry
    // is still applied but not recorded.
    if (!lw::IsRecording() || mode < 1 || mode - 1 >= m_astrModeValues.GetSize())
        return;
    CLumwiseDoc* doc = m_pView->GetDocument();
    CString frameText;
    if (CFrameWnd* frame = m_pView->m_hWnd ? m_pView->GetParentFrame() : nullptr)
        frame->GetWindowText(frameText);
    CString line = m_strModeStatement;
    // The placeholders are filled in a copy, so m_strModeStatement serves the next recording as
    // well. Both titles are quoted for the macro text before they go in.
    line = ReplaceAll(line, "<documentname>", lw::MacroQuote(doc ? doc->GetTitle() : CString()));
    line = ReplaceAll(line, "<viewname>", lw::MacroQuote(frameText));
    line = ReplaceAll(line, "<value>", m_astrModeValues[mode - 1]);
    line += "\r";
    lw::RecordStatement(CBString(static_cast<const char*>(line)));
}

void CViewPage::OnAxisChosen()
{
    if (!m_pView)
        return;
    const int sel = m_axisList.GetCurSel();
    if (sel == CB_ERR)
        return;
    CString text;
    m_axisList.GetLBText(sel, text);
    lw::CViewPortHold hold(m_pView);
    // The line number in the list is the order number the port expects, so the list must be filled
    // in the order of AxisOrderToIndex.
    if (m_pView->m_pPort)
        m_pView->m_pPort->SetAxisOrderIndex(sel);
    hold.Release();
    if (lw::IsRecording()) {
        // The list separates labels by spaces and the statement by commas: "Y X" is recorded as
        // "Y,X".
        text.Replace(" ", ",");
        CString line;
        line.Format("DataDocuments.ActiveView.AxisOrder = \"%s\"\r",
                    static_cast<const char*>(lw::MacroQuote(text)));
        lw::RecordStatement(CBString(static_cast<const char*>(line)));
    }
}

void CViewPage::OnHScroll(UINT code, UINT position, CScrollBar* bar)
{
    // Scroll messages of other controls go to the base class; bar is null for a window's own
    // scroll bar.
    if (!bar || bar->m_hWnd != m_zoomSlider.m_hWnd || !m_pView) {
        CLwPropPage::OnHScroll(code, position, bar);
        return;
    }
    // An arrow key has moved the slider one zoom code (a fifth of the fitted zoom) before it
    // tells, so the keys reach every code a drag reaches; a step added on top would skip the
    // codes between.
    // The end of a key press or drag changes nothing: the step it ends has set the zoom, and the
    // slider moves to that code only when the port's message comes, so its position now would take
    // a page step back.
    if (code == TB_ENDTRACK)
        return;
    int p = m_zoomSlider.GetPos();
    switch (code) {
    case TB_PAGEUP:
        p -= 10;
        break;
    case TB_PAGEDOWN:
        p += 10;
        break;
    case TB_THUMBPOSITION:
    case TB_THUMBTRACK:
        // The two thumb codes carry the position in the message itself.
        p = static_cast<int>(position);
        break;
    case TB_TOP:
        p = 0;
        break;
    case TB_BOTTOM:
        p = 100;
        break;
    default:
        break;
    }
    // A page up from 9 would give -1, which a port's SetZoom takes as a request to recompute the
    // current zoom; negative results therefore become 0.
    p = std::max(p, 0);
    m_pView->SetZoom(p);
    m_pView->OnLabelsChanged();
}

void CViewPage::SetZoomText(int code, double zoom)
{
    const double percent = zoom * 100;
    // The number and the text are kept even while the page has no window. Half percents round up:
    // a zoom of 1.256 is stored as 126.
    m_nZoomPercent = static_cast<int>(std::floor(percent + 0.5));
    m_strZoomText.Format("%.0lf", percent);
    if (!m_hWnd)
        return;
    CString shown;
    shown.Format("%.0lf %%", percent);
    SetDlgItemText(IDC_VIEW_ZOOM_TEXT, shown);
    // Code -1 changes the text and leaves the slider where it is.
    if (code != -1 && m_zoomSlider.m_hWnd)
        m_zoomSlider.SetPos(code);
}

LRESULT CViewPage::OnZoomMessage(WPARAM code, LPARAM zoomBits)
{
    // The sender packs the bits of a float, not its value, into the parameter: 1.0 arrives as
    // 0x3F800000. The cast to 32 bits drops the upper half of a 64-bit LPARAM, as bit_cast needs
    // equal sizes.
    const float zoom = std::bit_cast<float>(static_cast<uint32_t>(zoomBits));
    SetZoomText(static_cast<int>(code), zoom);
    return 0;
}

INT_PTR CViewPage::OnToolHitTest(CPoint point, TOOLINFOA* info) const
{
    const INT_PTR hit = CLwPropPage::OnToolHitTest(point, info);
    // Just the hit 400 is refined, to the id of the window under the point; a window without a
    // positive id leaves it at 400.
    if (hit != 400)
        return hit;
    CPoint screen = point;
    ClientToScreen(&screen);
    HWND under = ::WindowFromPoint(screen);
    const int id = under ? ::GetDlgCtrlID(under) : 0;
    return id > 0 ? id : hit;
}

BOOL CViewPage::PreTranslateMessage(MSG* msg)
{
    // GetKeyState is negative while a key is down, so this takes Tab without Ctrl or Alt; Ctrl+Tab
    // goes on to the base class.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && ::GetKeyState(VK_CONTROL) >= 0 &&
        ::GetKeyState(VK_MENU) >= 0) {
        // The port's panel is a child window of the page, so its controls are grandchildren that
        // Tab must reach as well. Shift reverses the direction, and if no control takes the focus
        // the key is handled as usual.
        if (SetFocusNextGrandChild(this, ::GetKeyState(VK_SHIFT) < 0))
            return TRUE;
    }
    return CLwPropPage::PreTranslateMessage(msg);
}
