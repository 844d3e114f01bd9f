// The 3-D orthogonal panel: position edits, display switches and the hosting page's axis-triple
// list.

#include "View3D.h"

#include "IdsDoc.h"
#include "LumwiseView.h"
#include "View3DPort.h"

#include "../../res/resource.h"

#include "mfc/afxdd_.h"

#include <algorithm>

// Shows the view's positions on axes 2 to 5 and the display switches for one port. When MFC runs
// DoDataExchange in the loading direction, the switches, the axis list and the hosting page's zoom
// controls are refilled from the view and document. Position changes made elsewhere arrive through
// OnSetAxisPosition and have no effect until the edits have windows.
CView3D::CView3D(CView3DPort* port) : CViewPanel(port, m_edit, 2, 4, 1, false), m_pPort(port)
{
}

CView3D::~CView3D()
{
    // The window goes while the object is still a complete CView3D, so its edits and overrides
    // exist during the teardown.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CView3D::Create(CWnd* parent)
{
    return CreatePanel(IDD_VIEW3D, parent);
}

void CView3D::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    ExchangePositions(pDX);
    if (!pDX->m_bSaveAndValidate)
        LoadControls();
}

void CView3D::LoadControls()
{
    LoadSwitches();
    LoadAxisRows(false);
    LoadPageControls();
    CLumwiseView* view = m_pPort->m_pView;
    if (CWnd* page = GetParent(); page && page->m_hWnd)
        if (CWnd* slider = page->GetDlgItem(IDC_VIEW_ZOOM))
            slider->ShowWindow(view->m_nWindowSizeFixed < 0 ? SW_HIDE : SW_SHOW);
}

// The hosting view page's zoom controls and the list of axis triples.
void CView3D::LoadPageControls()
{
    CWnd* page = GetParent();
    if (!page || !page->m_hWnd)
        return;
    CLumwiseDoc* doc = m_pPort->m_pDoc;
    const CString& ux = doc->m_strUnit[m_pPort->XAxis()];
    const bool differ = ux != doc->m_strUnit[m_pPort->YAxis()] || ux != doc->m_strUnit[m_pPort->ZAxis()];
    for (int id : {IDC_VIEW_ZOOM_TEXT, IDC_VIEW_ZOOM})
        if (CWnd* control = page->GetDlgItem(id))
            control->EnableWindow(differ);
    FillAxisOrderList(3);
}

LRESULT CView3D::OnSetAxisPosition(WPARAM axisParam, LPARAM indexParam)
{
    const int axis = static_cast<int>(axisParam), index = static_cast<int>(indexParam);
    // Axis 2 uses edit 0 and axis 5 edit 3. An ignored call also answers 1.
    if (axis < 2 || axis > 5 || !m_hWnd || !m_edit[axis - 2].m_hWnd)
        return 1;
    const int size = m_pPort->m_pDoc->m_aSize[axis];
    m_edit[axis - 2].SetScrollInfo(SIF_ALL, index, 0, std::max(size - 1, 0), 1);
    return 1;
}

void CView3D::AfterPosition()
{
    CLumwiseView* view = m_pPort->m_pView;
    CIndex index = view->PaneIndex();
    view->SetPaneInfo(index);
}
