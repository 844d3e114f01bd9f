// The panels' shared frame: creation, position rows, switches and tool tips.

#include "ViewPanel.h"
#include "ViewMessages.h"
#include "ViewPortHold.h"

#include "IdsDoc.h"
#include "LumwiseView.h"
#include "LwControlBar.h"
#include "LwHelpers.h"
#include "ViewPort.h"

#include "../../res/resource.h"

#include "mfc/afxdd_.h"
#include "res/resources.h"
#include "win32/appprofile.h"
#include "win32/module.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace
{

// Rows of axes 1 to 5.
const int kEditIds[5] = {IDC_VIEW4D_EDIT_C, IDC_VIEW2D_EDIT_X, IDC_VIEW2D_EDIT_Y, IDC_VIEW2D_EDIT_Z,
                         IDC_VIEW2D_EDIT_T};
const int kLabelIds[5] = {IDC_VIEW4D_LABEL_C, IDC_VIEW2D_LABEL_X, IDC_VIEW2D_LABEL_Y, IDC_VIEW2D_LABEL_Z,
                          IDC_VIEW2D_LABEL_T};
const int kScrollIds[5] = {IDC_VIEW4D_SCROLL_C, IDC_VIEW2D_SCROLL_X, IDC_VIEW2D_SCROLL_Y, IDC_VIEW2D_SCROLL_Z,
                           IDC_VIEW2D_SCROLL_T};

// Turns an axis into a table index and clamps it, so a lookup cannot leave the five entries: axis
// 3 gives 2, axis 0 gives 0 and axis 6 gives 4.
int Row(int axis)
{
    return std::clamp(axis, 1, 5) - 1;
}

} // namespace

// Tool tip requests arrive in ANSI or Unicode form, and both go to one handler for the whole id
// range. The switches and position edits have no entries here because OnCommand handles them.
BEGIN_MESSAGE_MAP(CViewPanel, CDialog)
ON_MESSAGE(lw::viewpanel::kSetAxisPosition, &CViewPanel::OnSetAxisPositionMessage)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, 0, 0xC000, &CViewPanel::OnToolTipNotify)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xC000, &CViewPanel::OnToolTipNotify)
END_MESSAGE_MAP()

CViewPanel::CViewPanel(CViewPort* port, CLogScrollEdit* edits, int firstAxis, int count, int scaleZoomFlags,
                       bool resizeTrackers)
    : m_pViewPort(port), m_pEdits(edits), m_nFirstAxis(firstAxis), m_nEditCount(count),
      m_nScaleZoomFlags(scaleZoomFlags), m_bResizeTrackers(resizeTrackers)
{
}

// Sets the switch from code. The view's member is written before UpdateData, so an exchange that
// reads the view sees the new state. Unlike a click in OnCommand, this neither records the change
// nor invalidates the view. Without a window nothing changes and the result is FALSE.
BOOL CViewPanel::ShowCursorSwitch(BOOL show)
{
    if (!m_hWnd)
        return FALSE;
    CheckDlgButton(IDC_VIEW2D_SHOWCURSOR, show ? BST_CHECKED : BST_UNCHECKED);
    m_pViewPort->m_pView->m_nShowCursor = show;
    UpdateData(FALSE);
    return TRUE;
}

// Works like ShowCursorSwitch, for the live switch: no recording, and no effect on the view's
// member while the panel has no window.
BOOL CViewPanel::UpdatePositionSwitch(BOOL update)
{
    if (!m_hWnd)
        return FALSE;
    CheckDlgButton(IDC_VIEW2D_LIVE, update ? BST_CHECKED : BST_UNCHECKED);
    m_pViewPort->m_pView->m_nLive = update;
    UpdateData(FALSE);
    return TRUE;
}

void CViewPanel::Reload()
{
    if (m_hWnd)
        UpdateData(FALSE);
}

int CViewPanel::EditId(int axis)
{
    return kEditIds[Row(axis)];
}

int CViewPanel::LabelId(int axis)
{
    return kLabelIds[Row(axis)];
}

int CViewPanel::ScrollId(int axis)
{
    return kScrollIds[Row(axis)];
}

BOOL CViewPanel::CreatePanel(UINT templateId, CWnd* parent)
{
    // The dialog template lies in the Lumcore module, so that module is made current just for the
    // creation. The previous one is put back whether or not the creation succeeded, otherwise
    // later resource lookups would go to the wrong module.
    const HINSTANCE previous = lw::GetCurrentResourceModule();
    lw::SetCurrentResourceModule(lw::LumcoreModule());
    const BOOL made = CDialog::Create(templateId, parent);
    lw::SetCurrentResourceModule(previous);
    if (made)
        EnableToolTips(TRUE);
    return made;
}

BOOL CViewPanel::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (int i = 0; i < m_nEditCount; ++i) {
        CLogScrollEdit& edit = m_pEdits[i];
        // The edit keeps the zero-based index and shows it from 1; it records its own changes.
        edit.SetConversion(1, 1);
        // The edit gets the address of a static string, which outlives the panel. The entry is
        // chosen by axis, not by row: with a first axis of 2, row 0 takes entry 2. First axis plus
        // row must therefore stay below 6.
        edit.m_pScript = &CLumwiseView::m_strAVBACursorPosition[m_nFirstAxis + i];
        edit.m_pScriptValueCode = CLumwiseView::m_iCursorPositionType;
    }
    // FALSE tells the dialog manager not to move the keyboard focus to the panel's first control.
    return FALSE;
}

void CViewPanel::ExchangePositions(CDataExchange* pDX)
{
    for (int i = 0; i < m_nEditCount; ++i)
        DDX_LogScrollEdit(pDX, EditId(m_nFirstAxis + i), m_pEdits[i]);
}

void CViewPanel::SetPosition(int axis, int index)
{
    CLumwiseView* view = m_pViewPort->m_pView;
    // The hold spans just the position change. It is released before AfterPosition, so that
    // follow-up work runs without it.
    lw::CViewPortHold hold(view);
    m_pViewPort->SetPosition(axis, index, TRUE, -1);
    hold.Release();
    AfterPosition();
}

void CViewPanel::LoadAxisRows(bool channelRow)
{
    CLumwiseView* view = m_pViewPort->m_pView;
    CLumwiseDoc* doc = m_pViewPort->m_pDoc;
    for (int i = 0; i < m_nEditCount; ++i) {
        const int axis = m_nFirstAxis + i;
        // The view's own current index is sent through the port again and then to the panel's row,
        // so both start from the same value.
        m_pViewPort->SetPosition(axis, view->m_current[axis], TRUE, -1);
        OnSetAxisPosition(axis, view->m_current[axis]);
        // The caller decides about the channel row; the others exist when their axis is below the
        // dimension count. With 4 dimensions, axes 2 and 3 are enabled, while axes 4 and 5 get an
        // empty label and disabled controls.
        const bool present = axis == 1 ? channelRow : axis < doc->m_nDims;
        SetDlgItemText(LabelId(axis), present ? doc->m_strLabel[axis] : CString());
        for (int id : {LabelId(axis), EditId(axis), ScrollId(axis)})
            if (CWnd* control = GetDlgItem(id))
                control->EnableWindow(present);
    }
}

void CViewPanel::LoadSwitches()
{
    CLumwiseView* view = m_pViewPort->m_pView;
    const std::pair<int, int> checks[] = {
        {IDC_VIEW2D_USEUNITS, view->m_nUseUnits},       {IDC_VIEW2D_LIVE, view->m_nLive},
        {IDC_VIEW2D_SYNCHRONIZE, view->m_nSynchronize}, {IDC_VIEW2D_IGNOREASPECT, view->m_nIgnoreAspect > 0},
        {IDC_VIEW2D_VERTICAL, view->m_nVerAxis},        {IDC_VIEW2D_HORIZONTAL, view->m_nHorAxis},
        {IDC_VIEW2D_SHOWCURSOR, view->m_nShowCursor},
    };
    // Panels use different templates, so a switch that this one lacks is skipped.
    for (const auto& [id, on] : checks)
        if (GetDlgItem(id))
            CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED);
    // The member has three states: positive is checked, 0 is unchecked, and a negative value is
    // unchecked with the box disabled.
    if (CWnd* aspect = GetDlgItem(IDC_VIEW2D_IGNOREASPECT))
        aspect->EnableWindow(view->m_nIgnoreAspect >= 0);
}

// Fills the axis list on the parent page, not on the panel, with each ordered choice of the shown
// number of axes, and selects the view's present order. Returns null when the page has no such
// list. The row order must stay that of AxisOrderToIndex, or the selected row would name other
// axes.
CComboBox* CViewPanel::FillAxisOrderList(int shown)
{
    CWnd* page = GetParent();
    auto* list = page && page->m_hWnd ? static_cast<CComboBox*>(page->GetDlgItem(IDC_VIEW_AXIS)) : nullptr;
    if (!list)
        return nullptr;
    list->ResetContent();
    CLumwiseDoc* doc = m_pViewPort->m_pDoc;
    const int dims = std::min(doc->m_nDims, 6);
    // Outermost axis first, each ascending: the numbering of CViewPort::AxisOrderToIndex.
    std::vector<int> chosen;
    // Extends the choice by one axis per level and adds a row once it is complete. With 5
    // dimensions and 2 shown, axes 2 to 4 give six rows: 2 3, 2 4, 3 2, 3 4, 4 2, 4 3. If there
    // are fewer axes than shown, no row is added.
    std::function<void()> add = [&] {
        if (int(chosen.size()) == shown) {
            CString text;
            for (int axis : chosen)
                text += (text.IsEmpty() ? "" : " ") + doc->m_strLabel[axis];
            list->AddString(text);
            return;
        }
        for (int axis = 2; axis < dims; ++axis) {
            if (std::find(chosen.begin(), chosen.end(), axis) != chosen.end())
                continue;
            chosen.push_back(axis);
            add();
            // Takes the axis back, so the next pass of the loop starts from the same prefix.
            chosen.pop_back();
        }
    };
    add();
    list->SetCurSel(CViewPort::AxisOrderToIndex(m_pViewPort->m_pView->m_aAxisOrder, doc->m_nDims, shown));
    return list;
}

LRESULT CViewPanel::OnSetAxisPositionMessage(WPARAM axis, LPARAM index)
{
    return OnSetAxisPosition(axis, index);
}

BOOL CViewPanel::OnToolTipNotify(UINT, NMHDR* header, LRESULT* result)
{
    return lw::ForwardToolTipText(this, lw::LumcoreModule(), header, result);
}

BOOL CViewPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // An edit's own notifications (change, focus) go on to the edit; its value comes with code 0.
    for (int i = 0; i < m_nEditCount && HIWORD(wParam) == 0; ++i) {
        // The window is compared as well as the id, so a command with the same id from another
        // sender is not taken for an edit's value. The value is already zero-based: an edit
        // showing 5 passes 4.
        if (id == EditId(m_nFirstAxis + i) && reinterpret_cast<HWND>(lParam) == m_pEdits[i].m_hWnd) {
            SetPosition(m_nFirstAxis + i, static_cast<int>(m_pEdits[i].GetValue()));
            return TRUE;
        }
    }
    CLumwiseView* view = m_pViewPort->m_pView;
    switch (id) {
    case IDOK:
    case IDCANCEL:
        // Enter and Escape arrive as these ids. Returning here keeps them from CDialog, whose
        // default handlers would end the dialog and make the panel vanish.
        return FALSE;
    case IDC_VIEW2D_LIVE:
        view->m_nLive = ButtonChecked(this, id);
        CLumwiseView::RecordUpdatePosition(view->m_nLive);
        return TRUE;
    case IDC_VIEW2D_SYNCHRONIZE:
        view->m_nSynchronize = ButtonChecked(this, id);
        // This switch is also written to the application profile, which the other switches here
        // are not.
        lw::TheAppProfile().WriteProfileInt("View", "Synchronize", view->m_nSynchronize);
        CLumwiseView::RecordSynchronizePosition(view->m_nSynchronize);
        return TRUE;
    case IDC_VIEW2D_SHOWCURSOR:
        view->m_nShowCursor = ButtonChecked(this, id);
        view->InvalidateRect(nullptr, FALSE);
        CLumwiseView::RecordShowCursor(view->m_nShowCursor);
        return TRUE;
    case IDC_VIEW2D_USEUNITS:
        view->m_nUseUnits = ButtonChecked(this, id);
        view->InvalidateRect(nullptr, TRUE);
        CLumwiseView::RecordUseUnits(view->m_nUseUnits);
        return TRUE;
    case IDC_VIEW2D_HORIZONTAL:
    case IDC_VIEW2D_VERTICAL:
        (id == IDC_VIEW2D_HORIZONTAL ? view->m_nHorAxis : view->m_nVerAxis) = ButtonChecked(this, id);
        // The scale member is set first, so the zoom and the resize below already work with the
        // new state.
        m_pViewPort->SetZoom(-1, m_nScaleZoomFlags);
        view->InvalidateRect(nullptr, FALSE);
        // Trackers are told about the new size only in panels constructed with this option.
        if (m_bResizeTrackers)
            view->SendOnResize();
        if (id == IDC_VIEW2D_HORIZONTAL)
            CLumwiseView::RecordShowHorizontalScale(view->m_nHorAxis);
        else
            CLumwiseView::RecordShowVerticalScale(view->m_nVerAxis);
        return TRUE;
    case IDC_VIEW2D_IGNOREASPECT:
        CLumwiseView::RecordIgnoreAspectRatio(ButtonChecked(this, id));
        // A click stores 0 or 1. The negative state, in which LoadSwitches disables the box, is
        // not produced here.
        view->m_nIgnoreAspect = ButtonChecked(this, id);
        m_pViewPort->OnResizeDoc();
        if (m_bResizeTrackers)
            view->SendOnResize();
        return TRUE;
    default:
        // Whatever is left goes to the base class, including the edits' notifications with a
        // nonzero code that the loop above passed over.
        return CDialog::OnCommand(wParam, lParam);
    }
}

// Indexed by axis number: 0 is bits, 1 channels, and 2 to 5 the remaining dimensions. OnInitDialog
// hands out entries by that number, so reordering them would record a position under the wrong
// dimension.
CString CLumwiseView::m_strAVBACursorPosition[6] = {
    "DataDocuments.ActiveView.CursorPosition(vkDimBits) = <value>\r",
    "DataDocuments.ActiveView.CursorPosition(vkDimChannels) = <value>\r",
    "DataDocuments.ActiveView.CursorPosition(vkDimFirst) = <value>\r",
    "DataDocuments.ActiveView.CursorPosition(vkDimSecond) = <value>\r",
    "DataDocuments.ActiveView.CursorPosition(vkDimThird) = <value>\r",
    "DataDocuments.ActiveView.CursorPosition(vkDimFourth) = <value>\r",
};
const char* const CLumwiseView::m_iCursorPositionType = "d";
