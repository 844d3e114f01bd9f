// The 3-D orthogonal panel: position edits, display switches and the hosting page's axis-triple
// list.

#include "IdsDoc.h"
#include "LwHelpers.h"
#include "View3D.h"

#include "LumwiseView.h"
#include "View3DPort.h"

#include "../res/resource.h"

#include "mfc/afxdd_.h"
#include "res/resources.h"
#include "win32/appprofile.h"
#include "win32/module.h"

#include <algorithm>

namespace
{

// The three id arrays run in parallel: slot i serves document axis i + 2, so X stands for axis 2
// and T for axis 5. m_edit uses the same slots.
const int kEditIds[4] = {IDC_VIEW2D_EDIT_X, IDC_VIEW2D_EDIT_Y, IDC_VIEW2D_EDIT_Z, IDC_VIEW2D_EDIT_T};
const int kLabelIds[4] = {IDC_VIEW2D_LABEL_X, IDC_VIEW2D_LABEL_Y, IDC_VIEW2D_LABEL_Z, IDC_VIEW2D_LABEL_T};
const int kScrollIds[4] = {IDC_VIEW2D_SCROLL_X, IDC_VIEW2D_SCROLL_Y, IDC_VIEW2D_SCROLL_Z,
                           IDC_VIEW2D_SCROLL_T};

using lw::LumcoreModule;

} // namespace

BEGIN_MESSAGE_MAP(CView3D, CDialog)
ON_MESSAGE(WM_USER + 2, &CView3D::OnSetAxisPositionMessage)
END_MESSAGE_MAP()

CView3D::CView3D(CView3DPort* port) : m_pPort(port)
{
}

// The window is destroyed here, while the object is still a CView3D; in a base destructor, virtual
// calls made during destruction would no longer reach this class.
CView3D::~CView3D()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CView3D::Create(CWnd* parent)
{
    // The dialog template is looked up in the current resource module, so this library's module
    // has to be current during the call. The previous one is put back whether or not creation
    // succeeded, which keeps the caller's own resource loading unchanged.
    const HINSTANCE previous = lw::GetCurrentResourceModule();
    lw::SetCurrentResourceModule(LumcoreModule());
    const BOOL made = CDialog::Create(IDD_VIEW3D, parent);
    lw::SetCurrentResourceModule(previous);
    return made;
}

BOOL CView3D::OnInitDialog()
{
    // In MFC the base call runs the data exchange, so the edits are attached to their controls
    // before the loop below uses them.
    CDialog::OnInitDialog();
    for (CLogScrollEdit& edit : m_edit)
        edit.SetConversion(1, 1);
    // FALSE tells the dialog manager to leave the keyboard focus where it is.
    return FALSE;
}

void CView3D::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    for (int i = 0; i < 4; ++i)
        DDX_LogScrollEdit(pDX, kEditIds[i], m_edit[i]);
    // Only the loading direction fills the controls. Saving writes nothing back to the view,
    // because each change is applied when its command arrives in OnCommand.
    if (!pDX->m_bSaveAndValidate)
        LoadControls();
}

void CView3D::LoadControls()
{
    CLumwiseView* view = m_pPort->m_pView;
    CLumwiseDoc* doc = m_pPort->m_pDoc;
    CheckDlgButton(IDC_VIEW2D_USEUNITS, view->m_nUseUnits ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_VIEW2D_LIVE, view->m_nLive ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_VIEW2D_SYNCHRONIZE, view->m_nSynchronize ? BST_CHECKED : BST_UNCHECKED);
    // m_nIgnoreAspect has three states: positive is checked, zero is unchecked, and negative is
    // unchecked with the box disabled.
    CheckDlgButton(IDC_VIEW2D_IGNOREASPECT, view->m_nIgnoreAspect > 0 ? BST_CHECKED : BST_UNCHECKED);
    GetDlgItem(IDC_VIEW2D_IGNOREASPECT)->EnableWindow(view->m_nIgnoreAspect >= 0);
    for (int i = 0; i < 4; ++i) {
        const int axis = i + 2;
        // All four axes go to the port and then to their edits, even those the document lacks.
        // With m_nDims of 4, axes 2 and 3 get labels and enabled controls, while axes 4 and 5 get
        // an empty label and disabled ones.
        m_pPort->SetPosition(axis, view->m_current[axis], TRUE, -1);
        OnSetAxisPosition(axis, view->m_current[axis]);
        const bool present = axis < doc->m_nDims;
        SetDlgItemText(kLabelIds[i], present ? doc->m_strLabel[axis] : CString());
        for (int id : {kLabelIds[i], kEditIds[i], kScrollIds[i]})
            GetDlgItem(id)->EnableWindow(present);
    }
    LoadPageControls();
    CheckDlgButton(IDC_VIEW2D_VERTICAL, view->m_nVerAxis ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_VIEW2D_HORIZONTAL, view->m_nHorAxis ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_VIEW2D_SHOWCURSOR, view->m_nShowCursor ? BST_CHECKED : BST_UNCHECKED);
    // The zoom slider belongs to the hosting page, not to this dialog, so both the page and the
    // slider may be absent.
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
    CLumwiseView* view = m_pPort->m_pView;
    CLumwiseDoc* doc = m_pPort->m_pDoc;
    // The zoom controls are enabled only when the three displayed axes do not share one unit: um,
    // um, s enables them, and um, um, um disables them. Units are compared as plain text.
    const CString& ux = doc->m_strUnit[m_pPort->XAxis()];
    const bool differ = ux != doc->m_strUnit[m_pPort->YAxis()] || ux != doc->m_strUnit[m_pPort->ZAxis()];
    for (int id : {IDC_VIEW_ZOOM_TEXT, IDC_VIEW_ZOOM})
        if (CWnd* control = page->GetDlgItem(id))
            control->EnableWindow(differ);
    auto* list = static_cast<CComboBox*>(page->GetDlgItem(IDC_VIEW_AXIS));
    if (!list)
        return;
    list->ResetContent();
    // The list holds each ordered choice of three different axes from 2 up to dims - 1. With 5
    // dimensions that is 6 rows, with 6 it is 24, and with 4 or fewer the list stays empty.
    // Dimensions beyond the sixth are not offered.
    const int dims = std::min(doc->m_nDims, 6);
    for (int j = 2; j < dims; ++j) {
        for (int k = 2; k < dims; ++k) {
            for (int l = 2; l < dims; ++l) {
                if (j == k || j == l || k == l)
                    continue;
                CString text;
                text.Format("%s %s %s", static_cast<const char*>(doc->m_strLabel[j]),
                            static_cast<const char*>(doc->m_strLabel[k]),
                            static_cast<const char*>(doc->m_strLabel[l]));
                list->AddString(text);
            }
        }
    }
    // The result is used as a row number, so the order in which the loops add rows (first axis
    // changing slowest) and AxisOrderToIndex have to agree. Change one only together with the
    // other.
    list->SetCurSel(CViewPort::AxisOrderToIndex(view->m_aAxisOrder, doc->m_nDims, 3));
}

LRESULT CView3D::OnSetAxisPositionMessage(WPARAM axis, LPARAM index)
{
    return OnSetAxisPosition(axis, index);
}

// Updates only the edit's scroll state; the port is not moved. An axis outside 2 to 5, or a call
// before the dialog and its edits exist, is ignored and still answered with 1.
LRESULT CView3D::OnSetAxisPosition(WPARAM axisParam, LPARAM indexParam)
{
    const int axis = static_cast<int>(axisParam), index = static_cast<int>(indexParam);
    if (axis < 2 || axis > 5 || !m_hWnd || !m_edit[axis - 2].m_hWnd)
        return 1;
    const int size = m_pPort->m_pDoc->m_aSize[axis];
    // The range is 0 to size - 1, so size 10 gives 0 to 9. The lower bound of 0 keeps an empty
    // axis from getting a range that ends at -1.
    m_edit[axis - 2].SetScrollInfo(SIF_ALL, index, 0, std::max(size - 1, 0), 1);
    return 1;
}

void CView3D::SetPosition(int axis, int index)
{
    CLumwiseView* view = m_pPort->m_pView;
    // The buffer is locked before drawing and the two are released in reverse order, so the port
    // changes position with both held. The pane text is set only after both are released, from the
    // positions the view then holds.
    view->LockBuffer();
    view->LockDraw();
    m_pPort->SetPosition(axis, index, TRUE, -1);
    view->UnlockDraw();
    view->ReleaseBuffer();
    view->SetPaneInfo(view->m_current);
}

BOOL CView3D::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    CLumwiseView* view = m_pPort->m_pView;
    for (int i = 0; i < 4; ++i) {
        // Both the id and the sending window must match. The notification code is not tested, so
        // each notification of an edit that arrives here applies its current value.
        if (id == kEditIds[i] && reinterpret_cast<HWND>(lParam) == m_edit[i].m_hWnd) {
            SetPosition(i + 2, static_cast<int>(m_edit[i].GetValue()));
            return TRUE;
        }
    }
    switch (id) {
    case IDC_VIEW2D_LIVE:
        view->m_nLive = ButtonChecked(this, id);
        CLumwiseView::RecordUpdatePosition(view->m_nLive);
        return TRUE;
    case IDC_VIEW2D_SYNCHRONIZE:
        view->m_nSynchronize = ButtonChecked(this, id);
        // Of the switches handled here, this is the only one this method itself writes to the
        // profile.
        lw::TheAppProfile().WriteProfileInt("View", "Synchronize", view->m_nSynchronize);
        CLumwiseView::RecordSynchronizePosition(view->m_nSynchronize);
        return TRUE;
    case IDC_VIEW2D_USEUNITS:
        view->m_nUseUnits = ButtonChecked(this, id);
        view->InvalidateRect(nullptr, TRUE);
        CLumwiseView::RecordUseUnits(view->m_nUseUnits);
        return TRUE;
    case IDC_VIEW2D_HORIZONTAL:
    // Both scale switches share this path: the flag is stored first, so that the zoom call and the
    // repaint already work with the new value.
    case IDC_VIEW2D_VERTICAL:
        (id == IDC_VIEW2D_HORIZONTAL ? view->m_nHorAxis : view->m_nVerAxis) = ButtonChecked(this, id);
        m_pPort->SetZoom(-1, 1);
        view->InvalidateRect(nullptr, FALSE);
        if (id == IDC_VIEW2D_HORIZONTAL)
            CLumwiseView::RecordShowHorizontalScale(view->m_nHorAxis);
        else
            CLumwiseView::RecordShowVerticalScale(view->m_nVerAxis);
        return TRUE;
    case IDC_VIEW2D_IGNOREASPECT:
        // The statement is recorded before the view changes. A click can only store 0 or 1, so the
        // negative state that disables the box never comes from here.
        CLumwiseView::RecordIgnoreAspectRatio(ButtonChecked(this, id));
        view->m_nIgnoreAspect = ButtonChecked(this, id);
        m_pPort->OnResizeDoc();
        return TRUE;
    case IDC_VIEW2D_SHOWCURSOR:
        view->m_nShowCursor = ButtonChecked(this, id);
        view->InvalidateRect(nullptr, FALSE);
        CLumwiseView::RecordShowCursor(view->m_nShowCursor);
        return TRUE;
    default:
        // Whatever was not matched above goes to the base class, including an edit's id that came
        // from a different window.
        return CDialog::OnCommand(wParam, lParam);
    }
}
