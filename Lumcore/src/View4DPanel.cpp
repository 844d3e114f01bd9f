// The tiled panel: position edits of axes 1 to 5, the skip list and the display switches.

#include "IdsDoc.h"
#include "LwHelpers.h"
#include "View4D.h"

#include "LumwiseView.h"
#include "View4DPort.h"

#include "../res/resource.h"

#include "mfc/afxdd_.h"
#include "res/resources.h"
#include "win32/appprofile.h"
#include "win32/module.h"

#include <algorithm>
#include <cstdio>

namespace
{

// Slot i of these arrays and of m_edit serves axis i + 1. Axis 1 has its own C controls, and axes
// 2 to 5 use the IDC_VIEW2D ids.
const int kEditIds[5] = {IDC_VIEW4D_EDIT_C, IDC_VIEW2D_EDIT_X, IDC_VIEW2D_EDIT_Y, IDC_VIEW2D_EDIT_Z,
                         IDC_VIEW2D_EDIT_T};
const int kLabelIds[5] = {IDC_VIEW4D_LABEL_C, IDC_VIEW2D_LABEL_X, IDC_VIEW2D_LABEL_Y, IDC_VIEW2D_LABEL_Z,
                          IDC_VIEW2D_LABEL_T};
const int kScrollIds[5] = {IDC_VIEW4D_SCROLL_C, IDC_VIEW2D_SCROLL_X, IDC_VIEW2D_SCROLL_Y, IDC_VIEW2D_SCROLL_Z,
                           IDC_VIEW2D_SCROLL_T};

using lw::LumcoreModule;

} // namespace

BEGIN_MESSAGE_MAP(CView4D, CDialog)
ON_MESSAGE(WM_USER + 2, &CView4D::OnSetAxisPositionMessage)
END_MESSAGE_MAP()

CView4D::CView4D(CView4DPort* port) : m_pPort(port)
{
    // Brings axes 2 and 3 to places 2 and 3 of the view's axis order before the panel is used.
    // Without a port or a view the order is left alone.
    CLumwiseView* view = port ? port->m_pView : nullptr;
    if (!view)
        return;
    int order[6];
    view->GetAxisOrder(order);
    if (order[2] == 2 && order[3] == 3)
        return;
    // Swapping keeps every axis in the order exactly once. From 0 1 4 2 3 5, the first pass gives
    // 0 1 2 4 3 5 and the second gives 0 1 2 3 4 5. Once 2 is in place, the second swap cannot
    // move it, since 3 must then be elsewhere.
    for (int want : {2, 3}) {
        const int at = static_cast<int>(std::find(order, order + 6, want) - order);
        // A position of 6 means the axis was not found; the swap is skipped, as it would reach
        // past the array.
        if (at < 6)
            std::swap(order[at], order[want]);
    }
    view->SetAxisOrder(order);
}

CView4D::~CView4D()
{
    // Destroying the window at this point lets its closing messages still reach this class's
    // overrides.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CView4D::Create(CWnd* parent)
{
    // The module switch surrounds only the creation call, and the old module returns on failure
    // too.
    const HINSTANCE previous = lw::GetCurrentResourceModule();
    lw::SetCurrentResourceModule(LumcoreModule());
    const BOOL made = CDialog::Create(IDD_VIEW4D, parent);
    lw::SetCurrentResourceModule(previous);
    return made;
}

BOOL CView4D::OnInitDialog()
{
    // Right-aligned to three characters, the sorted list keeps numeric order: entry k is k.
    for (int k = 0; k <= 13; ++k) {
        CString entry;
        entry.Format("%3d", k);
        // The entries go in before the base call below, because its data exchange ends in
        // LoadControls, which selects a row of this list. m_skip is not attached yet at this
        // point, so the control is addressed by its id.
        SendDlgItemMessage(IDC_VIEW4D_SKIP, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(static_cast<const char*>(entry)));
    }
    CDialog::OnInitDialog();
    for (CLogScrollEdit& edit : m_edit)
        edit.SetConversion(1, 1);
    return FALSE;
}

void CView4D::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    for (int i = 0; i < 5; ++i)
        DDX_LogScrollEdit(pDX, kEditIds[i], m_edit[i]);
    // The skip list must be attached before LoadControls runs, which leaves the list untouched
    // while m_skip has no window.
    DDX_Control(pDX, IDC_VIEW4D_SKIP, m_skip);
    if (!pDX->m_bSaveAndValidate)
        LoadControls();
}

void CView4D::LoadControls()
{
    CLumwiseView* view = m_pPort->m_pView;
    CLumwiseDoc* doc = m_pPort->m_pDoc;
    CheckDlgButton(IDC_VIEW2D_SYNCHRONIZE, view->m_nSynchronize ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_VIEW2D_LIVE, view->m_nLive ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_VIEW2D_IGNOREASPECT, view->m_nIgnoreAspect > 0 ? BST_CHECKED : BST_UNCHECKED);
    GetDlgItem(IDC_VIEW2D_IGNOREASPECT)->EnableWindow(view->m_nIgnoreAspect >= 0);
    CheckDlgButton(IDC_VIEW4D_SHOWINDEX, view->m_nShowIndex ? BST_CHECKED : BST_UNCHECKED);
    // Axis 1 does not follow the dimension count as the others do: its controls are enabled only
    // in the channel-tiled port.
    const bool channelTiled = view->m_nPort == vpm2DChannelTiled;
    for (int axis = 1; axis <= 5; ++axis) {
        m_pPort->SetCurrentIndex(axis, view->m_current[axis], TRUE, -1, 0);
        OnSetAxisPosition(axis, view->m_current[axis]);
        const bool present = axis == 1 ? channelTiled : axis < doc->m_nDims;
        SetDlgItemText(kLabelIds[axis - 1], present ? doc->m_strLabel[axis] : CString());
        for (int id : {kLabelIds[axis - 1], kEditIds[axis - 1], kScrollIds[axis - 1]})
            GetDlgItem(id)->EnableWindow(present);
    }
    if (m_skip.m_hWnd) {
        if (view->m_nPort == vpm3DTiled) {
            // A skip count beyond the list selects the last row: with the 14 entries 0 to 13, a
            // count of 20 shows 13. The stored count itself is not changed.
            m_skip.SetCurSel(std::min(m_pPort->m_nSkip, m_skip.GetCount() - 1));
            m_skip.EnableWindow(TRUE);
        } else {
            // In other ports the list shows its first row and is disabled, while m_nSkip keeps its
            // value.
            m_skip.SetCurSel(0);
            m_skip.EnableWindow(FALSE);
        }
    }
    // These controls belong to the hosting page. Zoom is disabled for this panel whatever the
    // units are; only the slider's visibility depends on the view.
    if (CWnd* page = GetParent(); page && page->m_hWnd) {
        if (CWnd* text = page->GetDlgItem(IDC_VIEW_ZOOM_TEXT))
            text->EnableWindow(FALSE);
        if (CWnd* slider = page->GetDlgItem(IDC_VIEW_ZOOM)) {
            slider->EnableWindow(FALSE);
            slider->ShowWindow(view->m_nWindowSizeFixed < 0 ? SW_HIDE : SW_SHOW);
        }
        m_pPort->FillTileCombo();
    }
    CheckDlgButton(IDC_VIEW2D_SHOWCURSOR, view->m_nShowCursor ? BST_CHECKED : BST_UNCHECKED);
}

LRESULT CView4D::OnSetAxisPositionMessage(WPARAM axis, LPARAM index)
{
    return OnSetAxisPosition(axis, index);
}

LRESULT CView4D::OnSetAxisPosition(WPARAM axisParam, LPARAM indexParam)
{
    const int axis = static_cast<int>(axisParam), index = static_cast<int>(indexParam);
    if (axis < 1 || axis > 5 || !m_hWnd || !m_edit[axis - 1].m_hWnd)
        return 1;
    const int size = m_pPort->m_pDoc->m_aSize[axis];
    // An axis laid out horizontally or vertically gets a page of its whole size, any other axis a
    // page of 1. With size 8 the range is 0 to 7 either way, but the page is 8 for a laid-out
    // axis.
    const double page = axis == m_pPort->HAxis() || axis == m_pPort->VAxis() ? size : 1;
    m_edit[axis - 1].SetScrollInfo(SIF_ALL, index, 0, std::max(size - 1, 0), page);
    return 1;
}

void CView4D::SetPosition(int axis, int index)
{
    CLumwiseView* view = m_pPort->m_pView;
    // The port moves while buffer and drawing are both locked, and the locks come off in reverse
    // order.
    view->LockBuffer();
    view->LockDraw();
    m_pPort->SetCurrentIndex(axis, index, TRUE, -1, 0);
    view->UnlockDraw();
    view->ReleaseBuffer();
    // The message is posted, not sent, so the view handles it after this command has returned to
    // the message loop.
    if (view->m_hWnd)
        view->PostMessage(WM_USER + 3, 0, 0);
}

void CView4D::OnTileToSkip()
{
    CString text;
    // Without a control or a selection, sel stays CB_ERR and the text empty, so the parse below
    // fails and nothing but the recording happens.
    const int sel = m_skip.m_hWnd ? m_skip.GetCurSel() : CB_ERR;
    if (sel != CB_ERR)
        m_skip.GetLBText(sel, text);
    int number = 0;
    // The %d conversion skips leading blanks, so the padded entry "  7" reads as 7.
    const bool read = std::sscanf(text, "%d", &number) == 1;
    // Picking the number already in force changes nothing and does not touch the zoom, but it is
    // still recorded below.
    if (read && number != m_pPort->m_nSkip) {
        CLumwiseView* view = m_pPort->m_pView;
        number = std::max(number, 0);
        // The count is held by the port, twice by the view and by the related tiled port if there
        // is one. All copies are set before SetZoom runs, so none of them is stale when it does.
        m_pPort->m_nSkip = number;
        view->m_nTile[0] = number;
        view->m_nTilesToSkip = number;
        if (CView4DPort* related = m_pPort->GetRelatedTiledPort())
            related->m_nSkip = number;
        m_pPort->SetZoom(-1, 0);
    }
    // If no number could be read, the row is recorded instead, which is CB_ERR when nothing was
    // selected.
    CLumwiseView::RecordTileToSkip(read ? number : sel);
}

BOOL CView4D::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // Enter and Esc reach a dialog as IDOK and IDCANCEL. They stop here because the base class
    // would answer them by closing the panel.
    if (id == IDOK || id == IDCANCEL)
        return FALSE;
    CLumwiseView* view = m_pPort->m_pView;
    for (int i = 0; i < 5; ++i) {
        if (id == kEditIds[i] && reinterpret_cast<HWND>(lParam) == m_edit[i].m_hWnd) {
            SetPosition(i + 1, static_cast<int>(m_edit[i].GetValue()));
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
        // This switch and the index display are also written to the profile's View section; the
        // other cases here make no such call.
        lw::TheAppProfile().WriteProfileInt("View", "Synchronize", view->m_nSynchronize);
        CLumwiseView::RecordSynchronizePosition(view->m_nSynchronize);
        return TRUE;
    case IDC_VIEW4D_SHOWINDEX:
        view->m_nShowIndex = ButtonChecked(this, id);
        lw::TheAppProfile().WriteProfileInt("View", "ShowIndex", view->m_nShowIndex);
        view->InvalidateRect(nullptr, FALSE);
        CLumwiseView::RecordForceShowIndexPosition(view->m_nShowIndex);
        return TRUE;
    case IDC_VIEW2D_IGNOREASPECT:
        CLumwiseView::RecordIgnoreAspectRatio(ButtonChecked(this, id));
        // The box yields 0 or 1, and the port recomputes its layout only after the new value is
        // stored.
        view->m_nIgnoreAspect = ButtonChecked(this, id);
        m_pPort->OnResizeDoc();
        return TRUE;
    case IDC_VIEW2D_SHOWCURSOR:
        view->m_nShowCursor = ButtonChecked(this, id);
        view->InvalidateRect(nullptr, FALSE);
        CLumwiseView::RecordShowCursor(view->m_nShowCursor);
        return TRUE;
    case IDC_VIEW4D_SKIP:
        // Only a confirmed pick is applied, not mere movement through the open list. The list's
        // other notifications are consumed without effect.
        if (HIWORD(wParam) == CBN_SELENDOK)
            OnTileToSkip();
        return TRUE;
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}
