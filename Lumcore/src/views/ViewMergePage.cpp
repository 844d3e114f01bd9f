// The Window Merge page's window: the components list and the option controls (dialog 198).
#include "ViewMerge.h"

#include "../../res/resource.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "SelDoc.h"

#include "LogScrollEdit.h"
#include "mfc/commctrl.h"

// Shows the merge components as list rows and passes the option controls' clicks on to the page's
// handlers. m_nCurrent ties the two together: it is both the component index and the selected row.
// Data exchange ends in FillControls, which matches the rows to m_components and then calls
// UpdateComponentControls for the current one. User input goes the other way, through small
// handlers that read a control and call the handler that also works without a window. Component 0
// is the base, so its row leaves the per-component controls disabled.
BEGIN_MESSAGE_MAP(CMergeView, CLwBufRefPropPage)
ON_BN_CLICKED(IDC_MERGE_ADD, &CMergeView::OnAdd)
ON_BN_CLICKED(IDC_MERGE_REMOVE, &CMergeView::OnRemove)
ON_BN_CLICKED(IDC_MERGE_EDIT, &CMergeView::OnEdit)
ON_BN_CLICKED(IDC_MERGE_OUTLINES, &CMergeView::OnShowOutlineClicked)
ON_BN_CLICKED(IDC_MERGE_BLACK, &CMergeView::OnBackgroundClicked)
ON_BN_CLICKED(IDC_MERGE_WHITE, &CMergeView::OnBackgroundClicked)
ON_BN_CLICKED(IDC_MERGE_NEGATIVE, &CMergeView::OnNegativeClicked)
ON_BN_CLICKED(IDC_MERGE_TRANSPARENT, &CMergeView::OnTransparentClicked)
ON_COMMAND(IDC_MERGE_BRIGHTNESS, &CMergeView::OnBrightnessChanged)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_MERGE_LIST, &CMergeView::OnListChanged)
ON_NOTIFY(NM_DBLCLK, IDC_MERGE_LIST, &CMergeView::OnListDblClk)
END_MESSAGE_MAP()

BOOL CMergeView::OnInitDialog()
{
    // The edit must exist before the base class starts the dialog, because DoDataExchange skips
    // binding it while the pointer is null.
    if (!m_pBrightness)
        m_pBrightness = std::make_unique<CLogScrollEdit>();
    // Each showing of the page makes its window again: the list gets its column anew.
    m_bFirstExchange = TRUE;
    return CLwBufRefPropPage::OnInitDialog();
}

void CMergeView::DoDataExchange(CDataExchange* pDX)
{
    CLwBufRefPropPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MERGE_LIST, m_list);
    if (m_pBrightness)
        DDX_LogScrollEdit(pDX, IDC_MERGE_BRIGHTNESS, *m_pBrightness);
    // This setup needs the list and edit windows, so it follows the DDX calls. The flag keeps
    // later exchanges from adding a second column or resetting the brightness to 100.
    if (m_bFirstExchange) {
        m_bFirstExchange = FALSE;
        CRect list;
        m_list.GetClientRect(&list);
        m_list.InsertColumn(0, "Views", LVCFMT_LEFT, list.Width());
        m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
        if (m_pBrightness) {
            m_pBrightness->SetRange(0, 100, 1, " %");
            m_pBrightness->SetScrollPage(1);
            m_pBrightness->SetValue(100);
        }
    }
    // These are written in both directions of the exchange. Nothing is read back here, since the
    // click handlers keep the members current.
    CheckDlgButton(IDC_MERGE_BLACK, m_nBackground == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_MERGE_WHITE, m_nBackground == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_MERGE_OUTLINES, m_bShowOutline ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_MERGE_EDIT, m_bEdit ? BST_CHECKED : BST_UNCHECKED);
    FillControls();
}

void CMergeView::FillControls()
{
    // The order of the two clamps matters: with no components the first gives -1 and the second
    // lifts it to 0. With 3 components an index of 3 becomes 2. This runs before the window check,
    // so the index is corrected without a window too.
    if (m_nCurrent >= ComponentCount())
        m_nCurrent = ComponentCount() - 1;
    if (m_nCurrent < 0)
        m_nCurrent = 0;
    if (!m_hWnd || !m_list.m_hWnd)
        return;
    for (int i = 0; i < ComponentCount(); ++i) {
        CLumwiseView* view = m_components[size_t(i)]->SourceView();
        CString title = "none";
        if (view && view->GetDocument())
            title = view->GetDocument()->GetTitle();
        // Existing rows are renamed in place instead of clearing the list, which keeps the
        // selection and avoids needless selection notifications.
        if (i < m_list.GetItemCount())
            m_list.SetItemText(i, 0, title);
        else
            m_list.InsertItem(i, title);
    }
    while (m_list.GetItemCount() > ComponentCount())
        m_list.DeleteItem(m_list.GetItemCount() - 1);
    // The resulting LVN_ITEMCHANGED comes back to OnListChanged while this call runs, and is
    // ignored there because the row already equals m_nCurrent.
    if (m_list.GetNextItem(-1, LVNI_SELECTED) != m_nCurrent)
        m_list.SetItemState(m_nCurrent, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    UpdateComponentControls(m_nCurrent);
}

void CMergeView::UpdateComponentControls(int index)
{
    if (!m_hWnd)
        return;
    // Index 0 is the base picture, which cannot be removed or adjusted. It is also what
    // FillControls passes for an empty list.
    const BOOL source = index > 0 && index < ComponentCount();
    for (int id : {IDC_MERGE_REMOVE, IDC_MERGE_BRIGHTNESS, IDC_MERGE_BRIGHTNESS_SCROLL, IDC_MERGE_EDIT,
                   IDC_MERGE_NEGATIVE, IDC_MERGE_TRANSPARENT}) {
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(source);
    }
    if (source) {
        CMergeViewRef* c = m_components[size_t(index)];
        // The component stores a factor and the edit shows percent, so 0.5 appears as 50.
        if (m_pBrightness && m_pBrightness->m_hWnd)
            m_pBrightness->SetValue(c->m_fBrightness * 100.0);
        CheckDlgButton(IDC_MERGE_NEGATIVE, c->m_bNegative ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(IDC_MERGE_TRANSPARENT, c->m_bTransparent ? BST_CHECKED : BST_UNCHECKED);
    } else {
        m_bEdit = 0;
        CheckDlgButton(IDC_MERGE_EDIT, BST_UNCHECKED);
    }
}

void CMergeView::OnAdd()
{
    CSelDoc chooser(this);
    chooser.m_pExcludeDoc = Document();
    if (CWnd* add = GetDlgItem(IDC_MERGE_ADD))
        add->GetWindowRect(&chooser.m_rectPlace);
    chooser.DoModal();
    CLumwiseView* view = chooser.m_pResult;
    // A cancelled choice leaves no view. Views of the merged document are refused, as the picture
    // cannot be a source of itself.
    if (!view || view == MergedView() || view->GetDocument() == Document())
        return;
    m_bEdit = 0;
    CheckDlgButton(IDC_MERGE_EDIT, BST_UNCHECKED);
    const int index = AddComponent(view);
    FillControls();
    // AddComponent returns -1 on failure, so the selection then stays where it was.
    if (index > 0)
        SelectComponent(index, FALSE);
}

void CMergeView::OnRemove()
{
    // Without a window or a selected row this gives -1, which RemoveComponent refuses just as it
    // refuses the base at 0.
    const int row = m_list.m_hWnd ? m_list.GetNextItem(-1, LVNI_SELECTED) : -1;
    RemoveComponent(row);
}

void CMergeView::OnEdit()
{
    m_bEdit = IsDlgButtonChecked(IDC_MERGE_EDIT) == BST_CHECKED;
    SelectComponent(m_nCurrent, TRUE);
}

void CMergeView::OnShowOutlineClicked()
{
    OnShowOutline(IsDlgButtonChecked(IDC_MERGE_OUTLINES) == BST_CHECKED);
}

void CMergeView::OnBackgroundClicked()
{
    // Both background buttons lead here, so reading the white one is enough: unchecked means
    // black.
    OnBackground(IsDlgButtonChecked(IDC_MERGE_WHITE) == BST_CHECKED ? 1 : 0);
}

void CMergeView::OnNegativeClicked()
{
    OnNegative(IsDlgButtonChecked(IDC_MERGE_NEGATIVE) == BST_CHECKED);
}

void CMergeView::OnTransparentClicked()
{
    OnTransparent(IsDlgButtonChecked(IDC_MERGE_TRANSPARENT) == BST_CHECKED);
}

void CMergeView::OnBrightnessChanged()
{
    if (m_pBrightness)
        OnBrightness(m_pBrightness->GetValue());
}

void CMergeView::OnListChanged(NMHDR* header, LRESULT* result)
{
    auto* change = reinterpret_cast<NMLISTVIEW*>(header);
    // Only a row that turns from unselected to selected counts. Deselection and focus changes send
    // the same notification, and the test against m_nCurrent stops selections made by FillControls
    // from starting another round.
    if (change && (change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED) &&
        change->iItem != m_nCurrent) {
        m_bEdit = 0;
        CheckDlgButton(IDC_MERGE_EDIT, BST_UNCHECKED);
        SelectComponent(change->iItem, FALSE);
    }
    if (result)
        *result = 0;
}

void CMergeView::OnListDblClk(NMHDR*, LRESULT* result)
{
    // The first click on a row has already gone through OnListChanged, so m_nCurrent is that row
    // and only the edit mode is left to switch on.
    m_bEdit = 1;
    CheckDlgButton(IDC_MERGE_EDIT, BST_CHECKED);
    SelectComponent(m_nCurrent, TRUE);
    if (result)
        *result = 0;
}
