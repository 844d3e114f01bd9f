// The spots manager's page "Spots Of Interest": the list of the spots with their colours, bleach
// flags, areas and channel means, the switches, the clipboard buttons and the export. The manager
// keeps all state itself; the page's window exists only while it stands in the sheet.

#include "Rois.h"

#include "../../res/resource.h"
#include "AnnRoi.h"
#include "DataSeriesLink.h"
#include "MultipleSelect.h"

#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "ViewPort.h"

#include "BString.h"
#include "BstrFormat.h"
#include "LwControlBar.h"
#include "VkRecording.h"
#include "mfc/CColorDialog.h"
#include "mfc/CFileDialog.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CPaintDC.h"
#include "mfc/CWinApp.h"
#include "mfc/afxdd_.h"
#include "win32/appprofile.h"

#include <algorithm>
#include <cmath>

namespace
{

// Shows the spots in a list whose row i stands for spot i of the manager, and turns the user's
// clicks into changes of spots and switches. The measured figures are shared with a worker under
// m_resultsLock; the results timer sees m_bResultsReady and has OnWmApp write them row by row.
// InitList sets the column numbers that SyncList and OnWmApp write to, so it must run before their
// cells can show. Axis options and clipboard commands work under the exclusive spot lock, whose
// release marks the results invalid.
constexpr UINT_PTR kTimerProgress = 100;
constexpr UINT_PTR kTimerResults = 200;

const char16_t* OptionName(int option)
{
    // Both remaining cases, the current slice and a value outside the enumeration, come out as
    // vkCurrentSlice.
    switch (option) {
    case vkCreateGraph:
        return u"vkCreateGraph";
    case vkIntegrateAll:
        return u"vkIntegrateAll";
    default:
        return u"vkCurrentSlice";
    }
}

void RecordSwitch(const char16_t* format, BOOL on)
{
    // Turning a switch on records two statements, the switch and a WaitForCompletion; turning it
    // off records the switch alone.
    if (!lw::IsRecording())
        return;
    lw::RecordStatement(BstrFormatW(format, on ? u"True" : u"False"));
    if (on)
        lw::RecordStatement(CBString(u"\tDataDocuments.ActiveDataDocument.Spots.WaitForCompletion\r"));
}

} // namespace

BEGIN_MESSAGE_MAP(CRois, CLwBufRefPropPage)
ON_BN_CLICKED(IDC_ROIS_ENABLE_AVERAGE, &CRois::OnEnableAverage)
ON_BN_CLICKED(IDC_ROIS_ENABLE_PROFILE, &CRois::OnEnableProfile)
ON_BN_CLICKED(IDC_ROIS_DIM4, &CRois::_OnDim4Option)
ON_BN_CLICKED(IDC_ROIS_DIM5, &CRois::_OnDim5Option)
ON_BN_CLICKED(IDC_ROIS_USE_UNITS, &CRois::OnUseUnits)
ON_CBN_KILLFOCUS(IDC_ROIS_BLEACH, &CRois::OnComboBleachOption)
ON_CBN_SELENDOK(IDC_ROIS_BLEACH, &CRois::OnComboBleachOption)
ON_CBN_SELENDCANCEL(IDC_ROIS_BLEACH, &CRois::OnComboBleachOption)
ON_BN_CLICKED(IDC_ROIS_DELETE, &CRois::OnButtonDelete)
ON_BN_CLICKED(IDC_ROIS_DELETE_ALL, &CRois::OnButtonDeleteAll)
ON_BN_CLICKED(IDC_ROIS_COPY, &CRois::OnButtonCopy)
ON_BN_CLICKED(IDC_ROIS_PASTE, &CRois::OnButtonPaste)
ON_BN_CLICKED(IDC_ROIS_CLONE, &CRois::OnButtonClone)
ON_BN_CLICKED(IDC_ROIS_SHOW_CHANNEL_DOC, &CRois::OnButtonShowChannelDoc)
ON_BN_CLICKED(IDC_ROIS_EXPORT, &CRois::OnButtonExport)
ON_BN_CLICKED(IDC_ROIS_SHOW_RILLET_DOC, &CRois::OnButtonShowRilletDoc)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_ROIS_LIST, &CRois::OnItemchangedListRoi)
ON_NOTIFY(NM_CLICK, IDC_ROIS_LIST, &CRois::OnDblclkListRoi)
ON_WM_DRAWITEM()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(WM_APP, &CRois::OnWmApp)
END_MESSAGE_MAP()

BOOL CRois::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches the controls. Before it m_listRois has no
    // window, and InitList and SyncList would return without doing anything.
    CLwBufRefPropPage::OnInitDialog();
    try {
        if (CFont* font = CLwControlBar::GetDefaultGuiFont())
            m_listRois.SetFont(font);
        m_strDeleteScript = "DataDocuments.ActiveDataDocument.Spots.ActiveSpot.Delete";
        m_strDeleteAllScript = "DataDocuments.ActiveView.DeleteAllSpots";
        m_btnDelete.m_pScript = &m_strDeleteScript;
        m_btnDeleteAll.m_pScript = &m_strDeleteAllScript;
        m_listRois.SetFullRowSel(TRUE);
        InitList();
        // The exchange above already ran SyncList, but before InitList had made the columns. This
        // second run writes the names and bleach flags into them.
        SyncList();
        if (m_btnEnableAverage.GetCheck())
            for (int i = 0; i < GetCount(); ++i)
                OnWmApp(static_cast<WPARAM>(i), 0);
        // The list window is new and knows nothing of the focus kept by the manager, so the
        // focused spot's row is selected again if the spot is still in the list.
        if (const int i = FindRoi(m_pFocusRoi); m_pFocusRoi && i >= 0) {
            m_listRois.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
            m_nFocusRoi = i;
        }
        SetTimer(kTimerProgress, 100, nullptr);
        SetTimer(kTimerResults, 1000, nullptr);
    }
    LUMDOC_CATCH_BOX("CRois::OnInitDialog")
    return TRUE;
}

void CRois::OnDestroy()
{
    KillTimer(kTimerProgress);
    KillTimer(kTimerResults);
    // No progress value equals -1, so the first tick after the page is opened again sets the new
    // bar even when the progress has not moved.
    m_nShownProgress = -1;
    CLwBufRefPropPage::OnDestroy();
}

void CRois::DoDataExchange(CDataExchange* pDX)
{
    // Must be read before the DDX_Control calls: they attach the list, and from then on the handle
    // no longer tells the first exchange of a window from later ones.
    const bool first = m_listRois.m_hWnd == nullptr;
    CLwBufRefPropPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ROIS_LIST, m_listRois);
    DDX_Control(pDX, IDC_ROIS_ENABLE_AVERAGE, m_btnEnableAverage);
    DDX_Control(pDX, IDC_ROIS_ENABLE_PROFILE, m_btnEnableProfile);
    DDX_Control(pDX, IDC_ROIS_USE_UNITS, m_btnUseUnits);
    DDX_Control(pDX, IDC_ROIS_DIM4, m_cbDim4Option);
    DDX_Control(pDX, IDC_ROIS_DIM5, m_cbDim5Option);
    DDX_Control(pDX, IDC_ROIS_SHOW_CHANNEL_DOC, m_btnShowChannelDoc);
    DDX_Control(pDX, IDC_ROIS_PROGRESS, m_progress);
    DDX_Control(pDX, IDC_ROIS_DELETE, m_btnDelete);
    DDX_Control(pDX, IDC_ROIS_DELETE_ALL, m_btnDeleteAll);
    DDX_Control(pDX, IDC_ROIS_COPY, m_btnCopy);
    DDX_Control(pDX, IDC_ROIS_PASTE, m_btnPaste);
    DDX_Control(pDX, IDC_ROIS_CLONE, m_btnClone);
    DDX_Control(pDX, IDC_ROIS_BLEACH, m_cbBleach);
    DDX_Control(pDX, IDC_ROIS_SHOW_RILLET_DOC, m_btnShowRilletDoc);
    const CLumwiseDoc* doc = GetSourceDoc();
    if (first) {
        m_listRois.ModifyStyle(LVS_SINGLESEL, 0);
        const struct {
            int axis, label, combo;
        } rows[] = {{5, IDC_ROIS_DIM5_LABEL, IDC_ROIS_DIM5}, {4, IDC_ROIS_DIM4_LABEL, IDC_ROIS_DIM4}};
        for (const auto& r : rows) {
            // Axis numbers count from 0, so axis 4 needs at least five dimensions. With m_nDims of
            // 5 the row of axis 4 gets its label and the row of axis 5 is disabled.
            if (doc && doc->m_nDims > r.axis) {
                CString text;
                text.Format("%s axis:", static_cast<const char*>(doc->m_strLabel[r.axis]));
                SetDlgItemText(r.label, text);
            } else {
                if (CWnd* w = GetDlgItem(r.label))
                    w->EnableWindow(FALSE);
                if (CWnd* w = GetDlgItem(r.combo))
                    w->EnableWindow(FALSE);
            }
        }
        // The order matters: index 0 is off and index 1 is on, which OnClickListCell and
        // OnComboBleachOption both rely on.
        if (m_cbBleach.GetCount() != 2) {
            m_cbBleach.ResetContent();
            m_cbBleach.AddString("off");
            m_cbBleach.AddString("on");
        }
    }
    if (pDX->m_bSaveAndValidate)
        return;
    SyncList();
    // While averaging is forced on by m_bAutoAverage the user cannot switch it; the same holds for
    // the profile.
    m_btnEnableAverage.EnableWindow(!m_bAutoAverage);
    m_btnEnableProfile.EnableWindow(!m_bAutoProfile);
    // With averaging on, the rows are filled from the latest figures. With it off, the area and
    // channel cells are blanked, so that no old figures stay beside the spots.
    if (m_btnEnableAverage.GetCheck()) {
        for (int i = 0; i < GetCount(); ++i)
            OnWmApp(static_cast<WPARAM>(i), 0);
    } else if (m_listRois.m_hWnd) {
        for (int i = 0; i < m_listRois.GetItemCount(); ++i)
            for (int c = m_nFirstResultColumn; c < m_nColumns; ++c)
                m_listRois.SetItemText(i, c, "");
    }
    const CLumwiseDoc* average = GetAverageDoc();
    m_btnShowChannelDoc.EnableWindow(average && average->m_nDims > 3);
    // The data-series switch: there with the outside module, for images whose channels are
    // wavelengths in nm; a document the user closed meanwhile clears it.
    const bool series = lw::FindRillet() != nullptr;
    const CLumwiseDoc* source = GetSourceDoc();
    m_btnShowRilletDoc.ShowWindow(series ? SW_SHOW : SW_HIDE);
    m_btnShowRilletDoc.EnableWindow(series && source && source->m_strUnit[1] == "nm");
    if (!lw::IsRilletDocOpen(this))
        m_btnShowRilletDoc.SetCheck(0);
    m_btnCopy.EnableWindow(TRUE);
    const BOOL more = GetCount() < g_iSpotCountLimit;
    m_btnClone.EnableWindow(more);
    m_btnPaste.EnableWindow(more);
}

void CRois::InitList()
{
    if (!m_listRois.m_hWnd)
        return;
    // Deleting column 0 until the call fails empties the header, so InitList can run again without
    // doubling columns.
    while (m_listRois.DeleteColumn(0)) {
    }
    CClientDC dc(&m_listRois);
    // The widths are measured in the list's own font, since the fresh device context would measure
    // with the system font. The old font goes back in before the context is destroyed.
    CFont* old = dc.SelectObject(m_listRois.GetFont());
    const int name = dc.GetTextExtent("1234567890").cx;
    const int result = dc.GetTextExtent("1234456 um3").cx;
    const int bleach = dc.GetTextExtent("off").cx + 20;
    if (old)
        dc.SelectObject(old);
    int col = 0;
    m_listRois.InsertColumn(col++, "Spot", LVCFMT_RIGHT, name);
    m_listRois.InsertColumn(col++, "Color", LVCFMT_RIGHT, name);
    // With the bleach device the columns are Spot 0, Color 1, Bleach 2, Area 3 and the channels
    // from 4, so three channels give m_nColumns 7. Without it Area moves to 2 and m_nBleachColumn
    // stays -1, which the other methods test before they write a flag.
    m_nBleachColumn = -1;
    if (bLwBleachDevPresent) {
        m_nBleachColumn = col;
        m_listRois.InsertColumn(col++, "Bleach", LVCFMT_LEFT, bleach);
    }
    m_nFirstResultColumn = col;
    m_listRois.InsertColumn(col++, "Area", LVCFMT_RIGHT, result);
    const CLumwiseDoc* doc = GetSourceDoc();
    const int channels = doc ? doc->m_aSize[1] : 0;
    for (int c = 1; c <= channels; ++c) {
        CString title;
        title.Format("<I>:%d", c);
        m_listRois.InsertColumn(col++, title, LVCFMT_RIGHT, result);
    }
    m_nColumns = col;
}

void CRois::SyncList()
{
    // Rows are matched to spots by position and reused: with five rows and three spots, three rows
    // are rewritten and rows 4 and 3 are deleted from the end. Result cells are not touched here;
    // OnWmApp writes those.
    if (!m_listRois.m_hWnd)
        return;
    const int n = GetCount();
    int rows = m_listRois.GetItemCount();
    for (int i = 0; i < n; ++i) {
        const CAnnRoi* spot = GetRoi(i);
        if (i >= rows) {
            m_listRois.InsertItem(i, spot->m_strName);
            rows = i + 1;
        } else {
            m_listRois.SetItemText(i, 0, spot->m_strName);
        }
        // This sends LVN_ITEMCHANGED back to the page. OnItemchangedListRoi finds the row and the
        // spot in agreement and does nothing, so the two do not call each other in a circle.
        m_listRois.SetItemState(i, spot->IsSelected() ? LVIS_SELECTED : 0, LVIS_SELECTED);
    }
    while (rows > n)
        m_listRois.DeleteItem(--rows);
    if (m_nBleachColumn >= 0)
        for (int i = 0; i < n; ++i)
            m_listRois.SetItemText(i, m_nBleachColumn, GetRoi(i)->m_bBleach ? "on" : "off");
    m_listRois.Invalidate(TRUE);
    const BOOL more = rows < g_iSpotCountLimit;
    m_btnClone.EnableWindow(more);
    m_btnPaste.EnableWindow(more);
}

CString CRois::FormatArea(double area, const CString& unit)
{
    // Gives fewer decimals to larger areas. For 12.5, log10(13.5) is about 1.13, rounded up to 2,
    // which leaves 2 decimals: "12.50". Adding 1 keeps an area of 0 away from log10(0) and gives
    // it 4 decimals; from 10000 on the count would fall below 0 and is held there.
    const int decimals = std::max(0, 4 - static_cast<int>(std::ceil(std::log10(area + 1.0))));
    CString text;
    text.Format("%.*lf %s", decimals, area, static_cast<const char*>(unit));
    return text;
}

CString CRois::FormatMean(double value)
{
    CString text;
    // Zero and non-finite values are caught first, because their logarithm gives no usable
    // exponent. Zero shows as "0", infinity and NaN as an empty cell.
    if (value == 0.0 || !std::isfinite(value)) {
        text = value == 0.0 ? "0" : "";
        return text;
    }
    // Aims at four significant digits. 123.456 has exponent 2, so it gets 1 decimal and shows as
    // "123.5"; 123456 has exponent 5 and shows without decimals. Below 1 and from a million on the
    // exponent form is used, so 0.05 becomes "5.000e-02".
    const int e = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    if (e < 0 || e > 5)
        text.Format("%.3e", value);
    else
        text.Format("%.*f", std::max(0, 3 - e), value);
    return text;
}

LRESULT CRois::OnWmApp(WPARAM wParam, LPARAM)
{
    // Rewrites the result cells of one row and is called directly as well as through WM_APP. The
    // row is checked against the list itself, so a number the list does not have gives -1 and
    // changes nothing.
    const int row = static_cast<int>(wParam);
    if (!m_listRois.m_hWnd || row < 0 || row >= m_listRois.GetItemCount())
        return -1;
    const CAnnRoi* spot = GetRoi(row);
    const CLumwiseDoc* doc = GetSourceDoc();
    const int channels = doc ? doc->m_aSize[1] : 0;
    // The worker's latest figures of the row, copied at once.
    DWORD pixels = 0;
    std::vector<double> means;
    {
        std::lock_guard<std::mutex> lock(m_resultsLock);
        // The worker's arrays may be shorter than the list, for instance just after a spot was
        // added. Such a row shows 0 pixels and empty channel cells until figures for it arrive.
        if (row < m_AreaPixels.GetSize())
            pixels = m_AreaPixels[row];
        if (row < m_Results.GetSize() && m_Results[row])
            for (INT_PTR c = 0; c < m_Results[row]->GetSize(); ++c)
                means.push_back(m_Results[row]->GetAt(c));
    }
    CString text;
    double area = 0;
    CString unit;
    bool units = false;
    if (m_btnUseUnits.GetCheck()) {
        // The lock is taken a second time, so the block above must have closed first: std::mutex
        // cannot be locked twice by one thread. If no area with a unit can be worked out, the
        // pixel count is shown instead.
        std::lock_guard<std::mutex> lock(m_resultsLock);
        units = CalculateSpotAreaWithUnit(row, area, unit) != FALSE;
    }
    if (units)
        text = FormatArea(area, unit);
    else
        text.Format("%d", static_cast<int>(pixels));
    m_listRois.SetItemText(row, m_nFirstResultColumn, text);
    const bool results = GetAverageDoc() != nullptr;
    for (int c = 1; c <= channels && m_nFirstResultColumn + c < m_nColumns; ++c) {
        // Channel c, counted from 1, takes means[c - 1] and stands c columns behind Area. Without
        // an average document the cells are cleared even if means from an earlier measurement
        // remain.
        const bool known = results && c - 1 < static_cast<int>(means.size());
        m_listRois.SetItemText(row, m_nFirstResultColumn + c,
                               known ? FormatMean(means[static_cast<size_t>(c - 1)]) : CString());
    }
    if (m_nBleachColumn >= 0 && spot)
        m_listRois.SetItemText(row, m_nBleachColumn, spot->m_bBleach ? "on" : "off");
    return 1;
}

void CRois::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kTimerProgress) {
        // The value is read once, so the one compared, remembered and shown is the same even if it
        // moves on meanwhile. An unchanged value leaves the bar alone and avoids needless
        // repainting.
        const int progress = m_nProgress;
        if (progress != m_nShownProgress) {
            m_nShownProgress = progress;
            if (m_progress.m_hWnd)
                m_progress.SetPos(progress);
        }
        return;
    }
    if (nIDEvent == kTimerResults) {
        // The exchange reads and clears the flag in one step and before the rows are read, so
        // results that arrive during the refresh set it again and are shown at the next tick. The
        // flag is cleared even when averaging is off.
        if (m_bResultsReady.exchange(FALSE) && m_btnEnableAverage.GetCheck())
            for (int i = 0; i < GetCount(); ++i)
                OnWmApp(static_cast<WPARAM>(i), 0);
        return;
    }
    CLwBufRefPropPage::OnTimer(nIDEvent);
}

void CRois::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT dis)
{
    // The base class draws the item first; the colour cell is then painted over it and would be
    // lost in the other order.
    CLwBufRefPropPage::OnDrawItem(nIDCtl, dis);
    if (nIDCtl != IDC_ROIS_LIST || !dis || dis->CtlType != ODT_LISTVIEW || !m_listRois.m_hWnd)
        return;
    const int row = static_cast<int>(dis->itemID);
    CDC* dc = CDC::FromHandle(dis->hDC);
    CRect cell;
    if (!dc || !m_listRois.GetItemRect(row, &cell, LVIR_LABEL))
        return;
    // The colour cell is derived from the label's rectangle by the widths of columns 0 and 1. With
    // a label starting at 0 and both columns 70 wide it runs from 70 to 135, the last 5 pixels
    // staying free.
    cell.left += m_listRois.GetColumnWidth(0);
    cell.right = cell.left + m_listRois.GetColumnWidth(1) - 5;
    if (cell.Width() <= 0)
        return;
    CRect arrow = cell;
    // The arrow takes half a scroll bar's width at the right end, but in a narrow cell it stops at
    // the cell's left edge. The swatch gets what remains.
    arrow.left = std::max(cell.left, cell.right - ::GetSystemMetrics(SM_CXVSCROLL) / 2);
    dc->DrawFrameControl(&arrow, DFC_SCROLL, DFCS_SCROLLDOWN);
    CRect swatch = cell;
    swatch.right = arrow.left;
    dc->DrawEdge(&swatch, EDGE_SUNKEN, BF_RECT);
    swatch.DeflateRect(1, 1);
    dc->DrawEdge(&swatch, EDGE_RAISED, BF_RECT);
    swatch.DeflateRect(1, 1);
    const CAnnRoi* spot = GetRoi(row);
    // A row can be drawn while its spot is no longer in the list; it is then filled white.
    dc->FillSolidRect(&swatch, spot ? spot->m_crColor : RGB(255, 255, 255));
}

void CRois::OnDblclkListRoi(NMHDR* pNMHDR, LRESULT* pResult)
{
    // The message map ties this method to NM_CLICK, so a single click already opens the colour
    // dialog or the bleach box.
    const auto* hit = reinterpret_cast<const NMITEMACTIVATE*>(pNMHDR);
    if (hit)
        OnClickListCell(hit->iItem, hit->iSubItem);
    if (pResult)
        *pResult = 0;
}

void CRois::OnClickListCell(int row, int column)
{
    try {
        CAnnRoi* spot = GetRoi(row);
        if (!spot)
            return;
        if (column == 1) {
            CColorDialog dialog(spot->m_crColor, CC_RGBINIT | CC_SOLIDCOLOR, this);
            // The modal dialog lets other messages run, so the spot may have been deleted or moved
            // meanwhile. The row is looked up again and compared by pointer before spot is used; a
            // changed list or an unchanged colour ends without effect.
            if (dialog.DoModal() == IDOK && GetRoi(row) == spot && dialog.GetColor() != spot->m_crColor)
                SetColor(row, dialog.GetColor(), lw::IsRecording(), TRUE);
            return;
        }
        if (column == m_nBleachColumn && m_cbBleach.m_hWnd && m_listRois.m_hWnd) {
            CRect cell;
            m_listRois.GetSubItemRect(row, column, LVIR_BOUNDS, cell);
            // The cell's rectangle is in the list's coordinates, while the combo box is a child of
            // the page, so it must be converted before the box is placed over the cell.
            m_listRois.MapWindowPoints(this, &cell);
            CRect designed;
            m_cbBleach.GetWindowRect(&designed);
            m_cbBleach.SetWindowPos(&m_listRois, cell.left, cell.top, cell.Width(), designed.Height(),
                                    SWP_SHOWWINDOW);
            m_cbBleach.SetCurSel(spot->m_bBleach ? 1 : 0);
            // OnComboBleachOption learns from this which row the box was opened for, so it has to
            // be set before the box can send its notifications.
            m_nBleachItem = row;
            m_cbBleach.SetFocus();
            m_cbBleach.ShowDropDown(TRUE);
        }
    }
    LUMDOC_CATCH_BOX("CRois::OnClickListCell")
}

void CRois::OnComboBleachOption()
{
    // Losing the focus, choosing and cancelling all lead here, and one use of the box can send
    // more than one of them. The first hides the box; those that find it hidden stop here, so the
    // flag is not set and recorded again.
    if (!m_cbBleach.m_hWnd || !m_cbBleach.IsWindowVisible())
        return;
    try {
        m_cbBleach.ShowWindow(SW_HIDE);
        CAnnRoi* spot = GetRoi(m_nBleachItem);
        if (!spot)
            return;
        // Everything but index 1 counts as off, including the -1 of a box without a selection.
        const int on = m_cbBleach.GetCurSel() == 1 ? 1 : 0;
        spot->m_bBleach = on;
        lw::RecordStatement(
            CBString(on ? u"\tDataDocuments.ActiveDataDocument.Spots.ActiveSpot.Bleach = True\r"
                        : u"\tDataDocuments.ActiveDataDocument.Spots.ActiveSpot.Bleach = False\r"));
        if (m_nBleachColumn >= 0)
            m_listRois.SetItemText(m_nBleachItem, m_nBleachColumn, on ? "on" : "off");
        RoiChanged(spot, 2);
        if (spot->m_pView && spot->m_pView->m_hWnd)
            spot->m_pView->Invalidate(TRUE);
    }
    LUMDOC_CATCH_BOX("CRois::OnComboBleachOption")
}

void CRois::OnItemchangedListRoi(NMHDR* pNMHDR, LRESULT* pResult)
{
    if (pResult)
        *pResult = 0;
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(pNMHDR);
    // Passes on changes of the selected bit alone. Going from unselected to selected and focused
    // gets through, while a selected row that merely gains the focus differs in another bit and is
    // dropped.
    if (!nm || !m_listRois.m_hWnd || !(nm->uChanged & LVIF_STATE) ||
        !((nm->uNewState ^ nm->uOldState) & LVIS_SELECTED))
        return;
    try {
        CAnnRoi* spot = GetRoi(nm->iItem);
        CLumwiseView* view = spot ? spot->m_pView : nullptr;
        if (!view)
            return;
        const bool selected = (nm->uNewState & LVIS_SELECTED) != 0;
        // Acts just when the row and the spot disagree, that is, when the user changed the row.
        // Row states set by SyncList or OnSetFocusRoi already match the spot.
        if (selected != (spot->IsSelected() != FALSE))
            view->m_multiSelect.MultiTrackSetFocus(spot, lw::IsRecording());
    }
    LUMDOC_CATCH_BOX("CRois::OnItemchangedListRoi")
}

void CRois::OnEndlabeleditListRoi(int row, const char* text)
{
    CAnnRoi* spot = GetRoi(row);
    // A null text, which a list view reports for a cancelled edit, leaves both the cell and the
    // spot's name as they are.
    if (!spot || !text)
        return;
    if (m_listRois.m_hWnd)
        m_listRois.SetItemText(row, 0, text);
    spot->SetName(text);
}

void CRois::OnSetFocusRoi(CAnnRoi* spot)
{
    if (m_listRois.m_hWnd) {
        // The loop is bounded by both counts, because the list can lag behind the spots until the
        // next SyncList.
        for (int i = 0; i < GetCount() && i < m_listRois.GetItemCount(); ++i)
            m_listRois.SetItemState(i, GetRoi(i)->IsSelected() ? LVIS_SELECTED : 0, LVIS_SELECTED);
    }
    m_pFocusRoi = spot;
    m_nFocusRoi = FindRoi(spot);
    if (m_nFocusRoi < 0)
        return;
    // Where the average document has an axis 3, its first view is moved along it to the focused
    // spot's list position, so the graph follows the focus.
    if (CLumwiseDoc* average = GetAverageDoc(); average && average->m_nDims > 3) {
        if (auto* view = dynamic_cast<CLumwiseView*>(average->GetFirstView()); view && view->m_pPort)
            view->m_pPort->SetPosition(3, m_nFocusRoi, TRUE, -1);
    }
}

// --- Switches ---

void CRois::OnEnableAverage()
{
    const BOOL on = m_btnEnableAverage.GetCheck() != 0;
    OnManualEnableAverage_(on);
    RecordSwitch(u"\tDataDocuments.ActiveDataDocument.Spots.EnableAverage = %s\r", on);
}

void CRois::OnEnableProfile()
{
    const BOOL on = m_btnEnableProfile.GetCheck() != 0;
    OnManualEnableProfile_(on);
    RecordSwitch(u"\tDataDocuments.ActiveDataDocument.Spots.EnableProfile = %s\r", on);
}

void CRois::_OnDim4Option()
{
    // In scripts axis 4 is called vkDimThird and axis 5 vkDimFourth. The choice is recorded before
    // OnDim4Option acts on it.
    lw::RecordStatement(BstrFormatW(u"\tDataDocuments.ActiveDataDocument.Spots.DimensionOption(%s) = %s\r",
                                    u"vkDimThird", OptionName(GetDimOption(4))));
    OnDim4Option();
}

void CRois::_OnDim5Option()
{
    lw::RecordStatement(BstrFormatW(u"\tDataDocuments.ActiveDataDocument.Spots.DimensionOption(%s) = %s\r",
                                    u"vkDimFourth", OptionName(GetDimOption(5))));
    OnDim5Option();
}

namespace
{

// Axis a's option changed (4 or 5): the other goes back to the slice when both would graph, and
// without any graph the average document's frames are closed.
void DimOptionChanged(CRois* rois, int a)
{
    const int other = a == 4 ? 5 : 4;
    try {
        {
            CRoisStopDuringChange lock(rois, CSemLock::eLockExclusive);
            // At most one of the two axes may graph, and the one just changed wins: choosing the
            // graph for axis 4 while axis 5 has it puts axis 5 back to vkCurrentSlice.
            if (rois->GetDimOption(a) == vkCreateGraph && rois->GetDimOption(other) == vkCreateGraph)
                rois->SetDimOption(other, vkCurrentSlice);
            if (rois->GetDimOption(a) != vkCreateGraph && rois->GetDimOption(other) != vkCreateGraph) {
                // One close request per frame; a frame that refuses ends the loop.
                for (int tries = 0; tries < 64; ++tries) {
                    // Fetched anew in each round, because closing the last frame can destroy the
                    // document along with its view.
                    CLumwiseDoc* average = rois->GetAverageDoc();
                    CView* view = average ? average->GetFirstView() : nullptr;
                    CFrameWnd* frame = view ? view->GetParentFrame() : nullptr;
                    if (!frame)
                        break;
                    // An unmodified document closes without asking the user whether to save it.
                    average->SetModifiedFlag(FALSE);
                    const int before = average->GetViewCount();
                    frame->SendMessage(WM_CLOSE);
                    // A close that was refused leaves the number of views as it was. The pointer
                    // is compared first, so the count is read only while the document is still the
                    // manager's average document.
                    if (rois->GetAverageDoc() == average && average->GetViewCount() >= before)
                        break;
                }
            }
            rois->SetInvalid();
            // Runs DoDataExchange towards the controls, which refreshes the rows and the enabled
            // states; without a window there is nothing to refresh.
            if (rois->m_hWnd)
                rois->UpdateData(FALSE);
        }
        if (rois->GetDimOption(a) == vkCreateGraph)
            rois->OnButtonShowChannelDoc();
    }
    LUMDOC_CATCH_BOX("CRois::OnDimOption")
}

} // namespace

void CRois::OnDim4Option()
{
    DimOptionChanged(this, 4);
}

void CRois::OnDim5Option()
{
    DimOptionChanged(this, 5);
}

void CRois::OnUseUnits()
{
    lw::TheAppProfile().WriteProfileInt("Rois", "UseUnits", m_btnUseUnits.GetCheck());
    // With averaging off the result cells are blank, so a change of unit needs no rewriting.
    if (m_btnEnableAverage.GetCheck())
        for (int i = GetCount() - 1; i >= 0; --i)
            OnWmApp(static_cast<WPARAM>(i), 0);
}

// --- The clipboard buttons and the export ---

void CRois::SelectionButton(int which)
{
    try {
        auto* view = dynamic_cast<CLumwiseView*>(IdsDocGetActiveView());
        if (!view)
            return;
        const bool record = lw::IsRecording();
        {
            // One hold spans the whole command however many spots are selected, and it ends with
            // this block, before the focus moves to another window.
            CRoisStopDuringChange lock(this, CSemLock::eLockExclusive);
            CMultipleSelect& selection = view->m_multiSelect;
            switch (which) {
            case 0:
                selection.DeleteSelectedSpots(record);
                break;
            case 1:
                selection.DeleteAllSpots(record);
                break;
            case 2:
                selection.CopySelectedSpots(record);
                break;
            case 3:
                selection.PasteSelectedSpots(record, true);
                break;
            default:
                selection.CloneSelectedSpots(record, true);
                break;
            }
        }
        // After copy, paste and clone the focus goes to the image's frame, so that keys reach the
        // image next; after the two delete commands it stays on the page.
        if (which >= 2)
            if (CFrameWnd* frame = view->GetParentFrame(); frame && frame->m_hWnd)
                frame->SetFocus();
    }
    LUMDOC_CATCH_BOX("CRois::SelectionButton")
}

void CRois::OnButtonDelete()
{
    SelectionButton(0);
}

void CRois::OnButtonDeleteAll()
{
    SelectionButton(1);
}

void CRois::OnButtonCopy()
{
    SelectionButton(2);
}

void CRois::OnButtonPaste()
{
    SelectionButton(3);
}

void CRois::OnButtonClone()
{
    SelectionButton(4);
}

void CRois::OnButtonShowRilletDoc()
{
    try {
        lw::OnShowRilletDoc(this, m_btnShowRilletDoc.GetCheck() != 0);
    }
    LUMDOC_CATCH_BOX("CRois::OnButtonShowRilletDoc")
}

void CRois::OnButtonExport()
{
    try {
        // FALSE makes this a save dialog, which adds "txt" to a name typed without extension and
        // asks before an existing file is replaced.
        CFileDialog dialog(FALSE, "txt", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                           "Text File (*.txt)|*.txt||", AfxGetMainWnd());
        dialog.m_ofn.lpstrTitle = "Save Export File As";
        if (dialog.DoModal() == IDOK)
            Export(dialog.GetPathName());
    }
    LUMDOC_CATCH_BOX("CRois::OnButtonExport")
}
