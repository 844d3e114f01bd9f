// The tiled panel: position edits of axes 1 to 5, the skip list and the display switches.

#include "View4D.h"
#include "ViewMessages.h"

#include "IdsDoc.h"
#include "LumwiseView.h"
#include "LwHelpers.h"
#include "View4DPort.h"

#include "../../res/resource.h"

#include "mfc/afxdd_.h"
#include "win32/appprofile.h"

#include <algorithm>
#include <cstdio>

// Moves values between a dialog and the tiled port that owns it. Loading runs from DoDataExchange
// to LoadControls, which reads the view and the port afresh. A skip choice runs from OnCommand
// through OnTileToSkip to the port's SetSkip, which lays out the tiles and asks this panel to
// reload. Construction can already change the view: axes 2 and 3 are put at order positions 2 and
// 3 before any window exists.
CView4D::CView4D(CView4DPort* port) : CViewPanel(port, m_edit, 1, 5, 0, false), m_pPort(port)
{
    CLumwiseView* view = port ? port->m_pView : nullptr;
    if (!view)
        return;
    int order[6];
    view->GetAxisOrder(order);
    if (order[2] == 2 && order[3] == 3)
        return;
    // Swapping keeps the order a permutation: {0,1,4,2,3,5} becomes {0,1,2,4,3,5} for axis 2, then
    // {0,1,2,3,4,5} for axis 3. An axis missing from the order is left out.
    for (int want : {2, 3}) {
        const int at = static_cast<int>(std::find(order, order + 6, want) - order);
        if (at < 6)
            std::swap(order[at], order[want]);
    }
    view->SetAxisOrder(order);
}

CView4D::~CView4D()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CView4D::Create(CWnd* parent)
{
    return CreatePanel(IDD_VIEW4D, parent);
}

BOOL CView4D::OnInitDialog()
{
    // Right-aligned to three characters, the sorted list keeps numeric order: entry k is k.
    for (int k = 0; k <= 13; ++k) {
        CString entry;
        entry.Format("%3d", k);
        // m_skip has no window until the first data exchange attaches it, so the entries go in by
        // control ID.
        SendDlgItemMessage(IDC_VIEW4D_SKIP, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(static_cast<const char*>(entry)));
    }
    return CViewPanel::OnInitDialog();
}

void CView4D::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    ExchangePositions(pDX);
    DDX_Control(pDX, IDC_VIEW4D_SKIP, m_skip);
    if (!pDX->m_bSaveAndValidate)
        LoadControls();
}

void CView4D::LoadControls()
{
    CLumwiseView* view = m_pPort->m_pView;
    LoadSwitches();
    CheckDlgButton(IDC_VIEW4D_SHOWINDEX, view->m_nShowIndex ? BST_CHECKED : BST_UNCHECKED);
    LoadAxisRows(view->m_nPort == vpm2DChannelTiled);
    if (m_skip.m_hWnd) {
        if (view->m_nPort == vpm3DTiled) {
            // Entry number equals skip count, so the count is the selection. A skip of 20 selects
            // the last entry, 13, while the port keeps 20.
            m_skip.SetCurSel(std::min(m_pPort->m_nSkip, m_skip.GetCount() - 1));
            m_skip.EnableWindow(TRUE);
        } else {
            m_skip.SetCurSel(0);
            m_skip.EnableWindow(FALSE);
        }
    }
    if (CWnd* page = GetParent(); page && page->m_hWnd) {
        if (CWnd* text = page->GetDlgItem(IDC_VIEW_ZOOM_TEXT))
            text->EnableWindow(FALSE);
        if (CWnd* slider = page->GetDlgItem(IDC_VIEW_ZOOM)) {
            slider->EnableWindow(FALSE);
            slider->ShowWindow(view->m_nWindowSizeFixed < 0 ? SW_HIDE : SW_SHOW);
        }
        m_pPort->FillTileCombo();
    }
}

LRESULT CView4D::OnSetAxisPosition(WPARAM axisParam, LPARAM indexParam)
{
    const int axis = static_cast<int>(axisParam), index = static_cast<int>(indexParam);
    if (axis < 1 || axis > 5 || !m_hWnd || !m_edit[axis - 1].m_hWnd)
        return 1;
    const int size = m_pPort->m_pDoc->m_aSize[axis];
    // A tile shows its across and down axes whole, so their page is the full size; other axes step
    // by one plane.
    const double page = axis == m_pPort->HAxis() || axis == m_pPort->VAxis() ? size : 1;
    m_edit[axis - 1].SetScrollInfo(SIF_ALL, index, 0, std::max(size - 1, 0), page);
    return 1;
}

void CView4D::AfterPosition()
{
    CLumwiseView* view = m_pPort->m_pView;
    if (view->m_hWnd)
        view->PostMessage(lw::viewwnd::kSetPaneInfo, 0, 0);
}

void CView4D::OnTileToSkip()
{
    CString text;
    // Without a window or a selection the text stays empty, nothing parses, and CB_ERR itself is
    // recorded below.
    const int sel = m_skip.m_hWnd ? m_skip.GetCurSel() : CB_ERR;
    if (sel != CB_ERR)
        m_skip.GetLBText(sel, text);
    int number = 0;
    const bool read = std::sscanf(text, "%d", &number) == 1;
    // An unchanged number skips the costly new layout but is still recorded.
    if (read && number != m_pPort->m_nSkip) {
        number = std::max(number, 0);
        m_pPort->SetSkip(number);
    }
    CLumwiseView::RecordTileToSkip(read ? number : sel);
}

BOOL CView4D::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    CLumwiseView* view = m_pPort->m_pView;
    switch (id) {
    case IDC_VIEW4D_SHOWINDEX:
        view->m_nShowIndex = ButtonChecked(this, id);
        lw::TheAppProfile().WriteProfileInt("View", "ShowIndex", view->m_nShowIndex);
        view->InvalidateRect(nullptr, FALSE);
        CLumwiseView::RecordForceShowIndexPosition(view->m_nShowIndex);
        return TRUE;
    case IDC_VIEW4D_SKIP:
        // Only a confirmed choice acts; the list's other notifications end here too.
        if (HIWORD(wParam) == CBN_SELENDOK)
            OnTileToSkip();
        return TRUE;
    default:
        return CViewPanel::OnCommand(wParam, lParam);
    }
}
