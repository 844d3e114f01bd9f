// The cropping area's page.

#include "CroppingAreaPage.h"

#include "../../res/resource.h"
#include "CroppingArea.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumcoreModule.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "LwControlBar.h"
#include "LwHelpers.h"

#include "mfc/CFrameWnd.h"
#include "mfc/afxctrls.h"
#include "mfc/commctrl.h"

#include <algorithm>
#include <cstdio>

// Shows the box as a start and a size per axis and turns typed numbers, spin buttons and check
// boxes into changes of it. Messages enter through OnCommand, OnNotify and OnVScroll and lead to
// ApplyStart or ApplySize, which change the fractions in the CRoi and call its ApplyRanges. That
// calls UpdateControls in return, so the fields show the snapped result, not the typed text. Row i
// of the controls belongs to axis i + 1, and starts are shown counted from 1.
IMPLEMENT_DYNCREATE(CRoiPage, CLwPropPage)

BEGIN_MESSAGE_MAP(CRoiPage, CLwPropPage)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

const int CRoiPage::kStartIds[5] = {IDC_CROP_START1, IDC_CROP_START2, IDC_CROP_START3, IDC_CROP_START4,
                                    IDC_CROP_START5};
const int CRoiPage::kSizeIds[5] = {IDC_CROP_SIZE1, IDC_CROP_SIZE2, IDC_CROP_SIZE3, IDC_CROP_SIZE4,
                                   IDC_CROP_SIZE5};

namespace
{

const int kLabelIds[5] = {IDC_CROP_LABEL1, IDC_CROP_LABEL2, IDC_CROP_LABEL3, IDC_CROP_LABEL4,
                          IDC_CROP_LABEL5};
const int kStartSpins[5] = {IDC_CROP_START1_SPIN, IDC_CROP_START2_SPIN, IDC_CROP_START3_SPIN,
                            IDC_CROP_START4_SPIN, IDC_CROP_START5_SPIN};
const int kSizeSpins[5] = {IDC_CROP_SIZE1_SPIN, IDC_CROP_SIZE2_SPIN, IDC_CROP_SIZE3_SPIN, IDC_CROP_SIZE4_SPIN,
                           IDC_CROP_SIZE5_SPIN};

// Gives the row from 0 to 4, to which callers add 1 for the axis, or -1 when the control is not in
// the table.
int IndexOf(const int* ids, int id)
{
    for (int i = 0; i < 5; ++i)
        if (ids[i] == id)
            return i;
    return -1;
}

} // namespace

// Creation by class name, which IMPLEMENT_DYNCREATE provides, needs a constructor without
// arguments. Such a page has no cropping area, so the methods test m_pRoi before using it.
CRoiPage::CRoiPage() : CRoiPage(nullptr)
{
}

CRoiPage::CRoiPage(CRoi* roi) : CLwPropPage(IDD_CROP_PAGE, lw::LumcoreModule(), FALSE), m_pRoi(roi)
{
}

CRoiPage::~CRoiPage() = default;

// The edit handlers ask this first, because the page can be on screen when a document or the
// cropping area is missing.
bool CRoiPage::HasBothDocuments() const
{
    return m_pRoi && m_pRoi->Source() && m_pRoi->Cropped();
}

BOOL CRoiPage::OnInitDialog()
{
    const BOOL result = CLwPropPage::OnInitDialog();
    if (CFont* font = CLwControlBar::GetDefaultGuiFont())
        for (int id : {IDC_CROP_INPUT, IDC_CROP_OUTPUT})
            if (CWnd* w = GetDlgItem(id))
                w->SetFont(font);
    return result;
}

void CRoiPage::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    // Data flows only towards the controls here. Input is applied field by field in OnCommand, so
    // there is nothing to save.
    if (pDX->m_bSaveAndValidate)
        return;
    ShowInputName();
    for (int i = 0; i < 5; ++i)
        for (int id : {kStartSpins[i], kSizeSpins[i]})
            if (CWnd* spin = GetDlgItem(id))
                spin->SendMessage(UDM_SETRANGE32, 1, 32767);
    if (m_pRoi && m_pRoi->Cropped())
        SetDlgItemText(IDC_CROP_OUTPUT, m_pRoi->Cropped()->GetTitle());
    UpdateControls();
}

void CRoiPage::ShowInputName()
{
    if (m_hWnd && m_pRoi && m_pRoi->Source())
        SetDlgItemText(IDC_CROP_INPUT, m_pRoi->Source()->GetTitle());
}

// Rewrites the fields from the cropping area, which also replaces text that was rejected or
// limited.
void CRoiPage::UpdateControls()
{
    if (!m_hWnd || !m_pRoi || !m_pRoi->Source())
        return;
    CLumwiseDoc* source = m_pRoi->Source();
    for (int i = 0; i < 5; ++i) {
        const int axis = i + 1;
        SetDlgItemText(kLabelIds[i], source->m_strLabel[axis]);
        CString text;
        // Offsets count from 0 and the display from 1, so offset 3 is shown as 4. An axis without
        // a window has offset -1 and shows 0.
        text.Format("%d", int(m_pRoi->m_offset[axis]) + 1);
        SetDlgItemText(kStartIds[i], text);
        text.Format("%d", int(m_pRoi->m_size[axis]));
        SetDlgItemText(kSizeIds[i], text);
    }
    // Setting the text drops the selection, so the field in use is selected again and the next
    // typing replaces its number.
    if (CWnd* focus = GetFocus(); focus && focus->GetParent() == this) {
        const int id = focus->GetDlgCtrlID();
        if (IndexOf(kStartIds, id) >= 0 || IndexOf(kSizeIds, id) >= 0)
            focus->SendMessage(EM_SETSEL, 0, -1);
    }
    CheckDlgButton(IDC_CROP_BOUNDING_BOX, m_pRoi->m_bBoundingBox ? BST_CHECKED : BST_UNCHECKED);
    if (CLumwiseDoc* cropped = m_pRoi->Cropped()) {
        int state = 0;
        CSemLock lock(cropped->m_lockViews, CSemLock::eLockShared);
        for (POSITION pos = cropped->GetFirstViewPosition(); pos;) {
            auto* view = dynamic_cast<CLumwiseView*>(cropped->GetNextView(pos));
            CFrameWnd* frame = view ? view->GetParentFrame() : nullptr;
            if (!frame)
                continue;
            const bool visible = frame->IsWindowVisible() != 0;
            if (visible && state == 0)
                state = 1;
            else if (!visible && state == 1)
                state = 2;
        }
        CheckDlgButton(IDC_CROP_VIEW_VISIBLE, UINT(state));
    }
}

// Keeps the start and moves the end. Text that is no number, or an axis the source lacks, changes
// nothing, and the field gets its old value back.
void CRoiPage::ApplySize(int axis, const char* typed)
{
    if (!HasBothDocuments() || axis < 1 || axis > 5)
        return;
    CString text = typed ? typed : "";
    removeNl(text);
    long value = 0;
    CLumwiseDoc* source = m_pRoi->Source();
    const int n = axis < source->m_nDims ? source->m_aSize[axis] : 0;
    if (std::sscanf(text, "%ld", &value) == 1 && n > 0) {
        if (value < 0)
            value = 1;
        // The size is limited to what lies behind the start: with 100 indices and offset 90, a
        // typed 50 becomes 10. A typed 0 passes through here and is raised to one index by
        // ApplyRanges.
        value = std::min<long>(value, n - m_pRoi->m_offset[axis]);
        const double end = std::min(1.0, double(value) / n + m_pRoi->m_dStart[axis]);
        // An unchanged end skips ApplyRanges, which would resize the cropped document; merely
        // leaving the field brings the code here too.
        if (end != m_pRoi->m_dEnd[axis]) {
            m_pRoi->m_dEnd[axis] = end;
            m_pRoi->ApplyRanges();
        }
    }
    UpdateControls();
}

// Moves the box along the axis and keeps its size, so both fractions change together.
void CRoiPage::ApplyStart(int axis, const char* typed)
{
    if (!HasBothDocuments() || axis < 1 || axis > 5)
        return;
    CString text = typed ? typed : "";
    removeNl(text);
    int value = 0;
    CLumwiseDoc* source = m_pRoi->Source();
    const int n = axis < source->m_nDims ? source->m_aSize[axis] : 0;
    if (std::sscanf(text, "%d", &value) == 1 && n > 0) {
        // The typed number counts from 1 and is limited so that the box still fits: with 100
        // indices and size 20, a typed 95 becomes offset 80 and is shown as 81.
        value = std::clamp(value - 1, 0, std::max(0, n - int(m_pRoi->m_size[axis])));
        const double start = double(value) / n;
        const double end = std::min(1.0, m_pRoi->m_dEnd[axis] - m_pRoi->m_dStart[axis] + start);
        if (start != m_pRoi->m_dStart[axis] || end != m_pRoi->m_dEnd[axis]) {
            m_pRoi->m_dStart[axis] = start;
            m_pRoi->m_dEnd[axis] = end;
            m_pRoi->ApplyRanges();
        }
    }
    UpdateControls();
}

// The axis must be 1 to 5, since it indexes the control table before ApplySize checks it.
void CRoiPage::StepSize(int axis, int steps)
{
    if (!HasBothDocuments())
        return;
    const int size = int(m_pRoi->m_size[axis]) + 16 * steps;
    CString text;
    // Clearing the low four bits rounds down to a multiple of 16: from 100 a step up gives 116 and
    // then 112, a step down 84 and then 80.
    text.Format("%d", std::max(0, size) & ~15);
    if (m_hWnd)
        SetDlgItemText(kSizeIds[axis - 1], text);
    ApplySize(axis, text);
}

void CRoiPage::ApplyOutputName(const char* typed)
{
    if (!HasBothDocuments())
        return;
    CString text = typed ? typed : "";
    removeNl(text);
    CLumwiseDoc* cropped = m_pRoi->Cropped();
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    // An empty name, the present one and one that an open document already has are passed over;
    // the field then shows the title still in force.
    if (!text.IsEmpty() && text != cropped->GetTitle() && !(tmpl && tmpl->FindDoc(text)))
        cropped->SetTitle(text);
    if (m_hWnd)
        SetDlgItemText(IDC_CROP_OUTPUT, cropped->GetTitle());
}

void CRoiPage::OnBoundingBoxVisible()
{
    if (!m_pRoi)
        return;
    m_pRoi->m_bBoundingBox = IsDlgButtonChecked(IDC_CROP_BOUNDING_BOX) ? 1 : 0;
    if (CLumwiseView* view = m_pRoi->TrackerView()) {
        // Repeating the view's own display mode makes the cropping area work out the tracker
        // visibility again with the new option.
        m_pRoi->OnMessage(&m_pRoi->m_srcItem, brmViewPortChanged, reinterpret_cast<UINT_PTR>(view),
                          view->m_nPort);
        view->Invalidate(TRUE);
    }
}

void CRoiPage::OnDocumentViewVisible()
{
    CLumwiseDoc* cropped = m_pRoi ? m_pRoi->Cropped() : nullptr;
    if (!cropped)
        return;
    const bool show = IsDlgButtonChecked(IDC_CROP_VIEW_VISIBLE) == BST_CHECKED;
    CSemLock lock(cropped->m_lockViews, CSemLock::eLockShared);
    for (POSITION pos = cropped->GetFirstViewPosition(); pos;)
        if (auto* view = dynamic_cast<CLumwiseView*>(cropped->GetNextView(pos)))
            if (CFrameWnd* frame = view->GetParentFrame())
                frame->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

BOOL CRoiPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    auto text = [this, id] {
        CString s;
        GetDlgItemText(id, s);
        return s;
    };
    if (code == BN_CLICKED && id == IDC_CROP_BOUNDING_BOX) {
        OnBoundingBoxVisible();
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDC_CROP_VIEW_VISIBLE) {
        OnDocumentViewVisible();
        return TRUE;
    }
    const int start = IndexOf(kStartIds, id), size = IndexOf(kSizeIds, id);
    if (start >= 0 || size >= 0 || id == IDC_CROP_OUTPUT) {
        // A line break in the changed text is taken as the Enter key and applies the field at
        // once. Other changes only mark the page as modified and wait until the field loses the
        // focus.
        const bool enter = code == EN_CHANGE && text().Find('\n') >= 0;
        if (enter || code == EN_KILLFOCUS) {
            if (!HasBothDocuments())
                return TRUE;
            if (start >= 0)
                ApplyStart(start + 1, text());
            else if (size >= 0)
                ApplySize(size + 1, text());
            else
                ApplyOutputName(text());
            return TRUE;
        }
        if (code == EN_CHANGE) {
            SetModified(TRUE);
            return TRUE;
        }
    }
    return CLwPropPage::OnCommand(wParam, lParam);
}

BOOL CRoiPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // The size spins of axes 2 and 3 step in sixteens through StepSize; other notifications go to
    // the base class.
    if (header && header->code == UDN_DELTAPOS &&
        (header->idFrom == IDC_CROP_SIZE2_SPIN || header->idFrom == IDC_CROP_SIZE3_SPIN)) {
        const auto* change = reinterpret_cast<NMUPDOWN*>(lParam);
        StepSize(header->idFrom == IDC_CROP_SIZE2_SPIN ? 2 : 3, change->iDelta > 0 ? 1 : -1);
        // A zero result tells the up-down control that its own position change may go ahead.
        if (result)
            *result = 0;
        return TRUE;
    }
    return CLwPropPage::OnNotify(wParam, lParam, result);
}

// Reads the field beside the spin button as if its number had been typed, so both ways of input
// obey the same limits. The bar pointer serves only to get the control's id.
void CRoiPage::OnVScroll(UINT code, UINT, CScrollBar* bar)
{
    if (!HasBothDocuments() || code != SB_THUMBPOSITION || !bar)
        return;
    const int id = bar->GetDlgCtrlID();
    if (const int i = IndexOf(kStartSpins, id); i >= 0) {
        CString text;
        GetDlgItemText(kStartIds[i], text);
        ApplyStart(i + 1, text);
    } else if (const int k = IndexOf(kSizeSpins, id); k >= 0) {
        CString text;
        GetDlgItemText(kSizeIds[k], text);
        ApplySize(k + 1, text);
    }
}

void CRoiPage::PostNcDestroy()
{
    // The base class has to run first: this page is a member of the cropping area, so the deletion
    // below destroys the page as well and nothing may follow it.
    CLwPropPage::PostNcDestroy();
    if (m_pRoi && m_pRoi->m_nState != 0)
        delete m_pRoi;
}
