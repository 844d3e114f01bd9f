// The 1-D graph panel and the multi-line panel.

#include "View1DPanel.h"

#include "View1DPort.h"
#include "ViewMLPort.h"

#include "LumwiseView.h"
#include "LwHelpers.h"

#include "../../res/resource.h"

#include "com/comptr.h"
#include "mfc/afxctrls.h"
#include "win32/appprofile.h"

#include <algorithm>

namespace
{

// The position in this array is the option value itself: the selected entry goes unchanged into
// OnDimViewOption and from there into the view and the profile. So 0 is "current", 1 "merge" and 2
// "tile", and reordering the texts would change the meaning of saved settings.
const char* const kOptionTexts[] = {"current", "merge", "tile"};

void Show(CWnd* panel, int id, bool show)
{
    if (CWnd* w = panel->GetDlgItem(id))
        w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void Enable(CWnd* panel, int id, bool enable)
{
    if (CWnd* w = panel->GetDlgItem(id))
        w->EnableWindow(enable);
}

// Finds a control of the page that hosts the panel, not of the panel. The result is null without a
// parent, without a parent window or without such a control, so each caller tests it before use.
CWnd* HostItem(CWnd* panel, int id)
{
    CWnd* page = panel->GetParent();
    return page && page->m_hWnd ? page->GetDlgItem(id) : nullptr;
}

} // namespace

CView1D::CView1D(CView1DPort* port) : CViewPanel(port, m_edit, 1, 5, 0, false), m_pPort(port)
{
}

CView1D::~CView1D()
{
    // The window has to go while this class is still whole. Once the base destructors run, virtual
    // calls no longer reach CView1D and m_edit is gone.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CView1D::Create(CWnd* parent)
{
    // The template number is a member, so CViewML reuses this method just by setting another
    // number in its constructor.
    return CreatePanel(m_nTemplate, parent);
}

int CView1D::OptionId(int axis)
{
    static const int ids[5] = {IDC_VIEW1D_OPTION_C, IDC_VIEW1D_OPTION_X, IDC_VIEW1D_OPTION_Y,
                               IDC_VIEW1D_OPTION_Z, IDC_VIEW1D_OPTION_T};
    // The clamp keeps the subscript inside the table: axis 0 gives the box of axis 1, axis 7 the
    // box of axis 5.
    return ids[std::clamp(axis, 1, 5) - 1];
}

BOOL CView1D::OnInitDialog()
{
    // CB_SETCURSEL can select nothing in an empty list. The texts therefore go in before the base
    // class initialises, since the first data exchange of an MFC dialog belongs to its
    // initialisation.
    for (int axis = 1; axis <= 5; ++axis)
        for (const char* text : kOptionTexts)
            SendDlgItemMessage(OptionId(axis), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    const BOOL answer = CViewPanel::OnInitDialog();
    // Without a channel axis the channel row and all five option boxes disappear. CViewML shows
    // some of them again after this method returns.
    if (!g_bSupportChannelsDim) {
        for (int id : {LabelId(1), EditId(1), ScrollId(1)})
            Show(this, id, false);
        for (int axis = 1; axis <= 5; ++axis)
            Show(this, OptionId(axis), false);
    }
    InitGraphStyle();
    return answer;
}

void CView1D::InitGraphStyle()
{
    CLumwiseView* view = m_pPort->m_pView;
    // With preset -1, which also stands for no document, both buttons stay usable. Preset 1 forces
    // line mode 1 on the view and disables both.
    const int preset = m_pPort->m_pDoc ? m_pPort->m_pDoc->m_nAllowedLineModes : -1;
    if (preset == 1)
        view->m_nLineMode = 1;
    if (preset == -1 || preset == 1) {
        Enable(this, IDC_VIEW1D_SQUARE, preset == -1);
        Enable(this, IDC_VIEW1D_SAWTOOTH, preset == -1);
    }
    CheckRadioButton(IDC_VIEW1D_SQUARE, IDC_VIEW1D_SAWTOOTH,
                     view->m_nLineMode == 1 ? IDC_VIEW1D_SQUARE : IDC_VIEW1D_SAWTOOTH);
}

void CView1D::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    ExchangePositions(pDX);
    // Only the positions travel from the controls to the view here. Everything below goes the
    // other way, from view and document to the controls; user choices arrive through OnCommand.
    if (pDX->m_bSaveAndValidate)
        return;
    CLumwiseView* view = m_pPort->m_pView;
    CLumwiseDoc* doc = m_pPort->m_pDoc;
    LoadSwitches();
    LoadAxisRows(g_bSupportChannelsDim != FALSE);
    const int graphed = m_pPort->GraphAxis();
    if (g_bSupportChannelsDim) {
        for (int axis = 1; axis <= 5; ++axis) {
            SendDlgItemMessage(OptionId(axis), CB_SETCURSEL,
                               static_cast<WPARAM>(view->m_nDimViewOption[axis]));
            // An option can be chosen only for an axis the document has and the graph does not
            // use. With m_nDims 4 and axis 1 graphed, the boxes of axes 2 and 3 are enabled.
            Enable(this, OptionId(axis), axis < doc->m_nDims && axis != graphed);
        }
    }
    Show(this, IDC_VIEW2D_POSITION, doc->m_nDims != 3);
    if (CWnd* text = HostItem(this, IDC_VIEW_ZOOM_TEXT))
        text->EnableWindow(TRUE);
    if (CWnd* slider = HostItem(this, IDC_VIEW_ZOOM)) {
        slider->EnableWindow(TRUE);
        slider->ShowWindow(view->m_nWindowSizeFixed < 0 ? SW_HIDE : SW_SHOW);
    }
    if (auto* list = static_cast<CComboBox*>(HostItem(this, IDC_VIEW_AXIS))) {
        // The list starts at the first axis that can be graphed, so an entry is the axis number
        // less this offset: without channels, axis 3 is entry 1. SetAxisOrderIndex adds the same
        // offset back, and the two must stay in step.
        const int first = g_bSupportChannelsDim ? 1 : 2;
        list->ResetContent();
        for (int a = first; a < std::min(doc->m_nDims, 6); ++a)
            list->AddString(doc->m_strLabel[a]);
        list->SetCurSel(graphed - first);
    }
    CheckDlgButton(IDC_VIEW2D_SHOWCURSOR, view->m_nShowCursor ? BST_CHECKED : BST_UNCHECKED);
}

LRESULT CView1D::OnSetAxisPosition(WPARAM axisParam, LPARAM indexParam)
{
    const int axis = static_cast<int>(axisParam), index = static_cast<int>(indexParam);
    // Row axis uses edit axis - 1. A call before the edit has its window is answered without
    // effect, so the port may report positions at any time.
    if (axis < 1 || axis > 5 || !m_hWnd || !m_edit[axis - 1].m_hWnd)
        return 1;
    CLumwiseView* view = m_pPort->m_pView;
    const int size = m_pPort->m_pDoc->m_aSize[axis];
    // A graphed window from 20 to 60 gives a page of 40; the other axes get page 0.
    const double page = axis == m_pPort->GraphAxis() ? view->m_graphLast[axis] - view->m_graphFirst[axis] : 0;
    m_edit[axis - 1].SetScrollInfo(SIF_ALL, index, 0, std::max(size - 1, 0), page);
    return 1;
}

void CView1D::OnDimViewOption(int axis, int option)
{
    CLumwiseView* view = m_pPort->m_pView;
    // CB_GETCURSEL answers -1 when nothing is selected, and that value stops here before it can
    // reach the profile or the view.
    if (axis < 1 || axis > 5 || option < 0 || option > 2)
        return;
    CString key;
    key.Format("DimViewOption%d", axis);
    lw::TheAppProfile().WriteProfileInt("View", key, option);
    view->m_nDimViewOption[axis] = option;
    if (option == 1 || option == 2) {
        for (int j = 0; j < 6; ++j) {
            if (j == axis || view->m_nDimViewOption[j] != option)
                continue;
            view->m_nDimViewOption[j] = 1;
            key.Format("DimViewOption%d", j);
            lw::TheAppProfile().WriteProfileInt("View", key, 1);
        }
    }
    CRect client;
    view->GetClientRect(&client);
    // The number of lines can depend on which axis is merged, so the line arrays are fitted first.
    // OnSize is then called with the unchanged client size to compute the layout anew, and Reload
    // brings the controls in line with the view's options.
    m_pPort->ResizeLines();
    m_pPort->OnSize(view->IsIconic() ? SIZE_MINIMIZED : SIZE_RESTORED, client.Width(), client.Height());
    Reload();
}

void CView1D::OnUseUnits()
{
    CLumwiseView* view = m_pPort->m_pView;
    view->m_nUseUnits = ButtonChecked(this, IDC_VIEW2D_USEUNITS);
    view->InvalidateRect(nullptr, TRUE);
    CLumwiseView::RecordUseUnits(view->m_nUseUnits);
}

BOOL CView1D::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    CLumwiseView* view = m_pPort->m_pView;
    for (int axis = 1; axis <= 5; ++axis) {
        if (id == OptionId(axis)) {
            // Only an accepted selection acts. Other notifications of an option box also end here
            // with TRUE and do not reach the base class.
            if (HIWORD(wParam) == CBN_SELENDOK)
                OnDimViewOption(axis, static_cast<int>(SendDlgItemMessage(id, CB_GETCURSEL)));
            return TRUE;
        }
    }
    switch (id) {
    case IDC_VIEW2D_USEUNITS:
        OnUseUnits();
        return TRUE;
    case IDC_VIEW1D_SQUARE:
    case IDC_VIEW1D_SAWTOOTH: {
        const int style = id == IDC_VIEW1D_SQUARE ? 1 : 2;
        if (style != view->m_nLineMode) {
            view->m_nLineMode = style;
            view->InvalidateRect(nullptr, TRUE);
        }
        return TRUE;
    }
    default:
        return CViewPanel::OnCommand(wParam, lParam);
    }
}

// --- The multi-line panel ---

CViewML::CViewML(CViewMLPort* port) : CView1D(port), m_pMLPort(port)
{
    // The CView1D part has already set its own number by now, and this replaces it before Create
    // can read it.
    m_nTemplate = 259;
}

BOOL CViewML::OnInitDialog()
{
    // The base may hide these rows when channels are not an axis, so showing them has to follow
    // it.
    const BOOL answer = CView1D::OnInitDialog();
    for (int id : {LabelId(1), EditId(1), ScrollId(1), OptionId(1), OptionId(3)})
        Show(this, id, true);
    return answer;
}

void CViewML::DoDataExchange(CDataExchange* pDX)
{
    // The base runs first because several of its settings are replaced below: the axis list
    // shrinks to the label of axis 2, the zoom slider is hidden and the channel row is enabled.
    CView1D::DoDataExchange(pDX);
    if (pDX->m_bSaveAndValidate)
        return;
    CLumwiseView* view = m_pPort->m_pView;
    CLumwiseDoc* doc = m_pPort->m_pDoc;
    CheckDlgButton(IDC_VIEW2D_USEUNITS, view->m_nUseUnits ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_VIEW4D_SHOWINDEX, view->m_nShowIndex ? BST_CHECKED : BST_UNCHECKED);
    if (auto* list = static_cast<CComboBox*>(HostItem(this, IDC_VIEW_AXIS))) {
        list->ResetContent();
        list->AddString(doc->m_strLabel[2]);
        list->SetCurSel(0);
    }
    if (CWnd* slider = HostItem(this, IDC_VIEW_ZOOM))
        slider->ShowWindow(SW_HIDE);
    m_pPort->SetPosition(1, view->m_current[1], TRUE, -1);
    // CView1DPort::SetPosition leaves the panel alone when SetCurrent returns false, so the row's
    // range is also set directly.
    UpdateScrollRange(1, view->m_current[1]);
    SetDlgItemText(LabelId(1), doc->m_strLabel[1]);
    Enable(this, LabelId(1), true);
    Enable(this, ScrollId(1), true);
    UpdateChannelOption();
    SendDlgItemMessage(OptionId(3), CB_SETCURSEL, static_cast<WPARAM>(view->m_nDimViewOption[3]));
    Enable(this, OptionId(3), doc->m_nDims > 3);
    // An index can be typed only while the option is "current"; a merged or tiled axis has no
    // single index to enter.
    Enable(this, EditId(3), view->m_nDimViewOption[3] == 0 && doc->m_nDims > 3);
}

void CViewML::UpdateChannelOption()
{
    if (!m_hWnd)
        return;
    CLumwiseView* view = m_pPort->m_pView;
    if (view->ShowsOneChannel()) {
        // The box shows "current" but the stored option stays untouched, so the else branch can
        // bring it back once several channels are shown again.
        SendDlgItemMessage(OptionId(1), CB_SETCURSEL, 0);
        Enable(this, OptionId(1), false);
        Enable(this, EditId(1), true);
    } else {
        SendDlgItemMessage(OptionId(1), CB_SETCURSEL, static_cast<WPARAM>(view->m_nDimViewOption[1]));
        Enable(this, OptionId(1), true);
        Enable(this, EditId(1), view->m_nDimViewOption[1] == 0);
    }
}

void CViewML::OnUseUnits()
{
    CView1D::OnUseUnits();
    // The base has already stored the new flag, so whatever the port rebuilds here reads the new
    // value.
    m_pMLPort->OnLabelsChanged();
}

void CViewML::OnShowIndex()
{
    CLumwiseView* view = m_pPort->m_pView;
    view->m_nShowIndex = ButtonChecked(this, IDC_VIEW4D_SHOWINDEX);
    lw::TheAppProfile().WriteProfileInt("View", "ShowIndex", view->m_nShowIndex);
    m_pMLPort->m_bLayoutDirty = true;
    view->InvalidateRect(nullptr, FALSE);
    CLumwiseView::RecordForceShowIndexPosition(view->m_nShowIndex);
}

BOOL CViewML::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_VIEW4D_SHOWINDEX) {
        OnShowIndex();
        return TRUE;
    }
    return CView1D::OnCommand(wParam, lParam);
}
