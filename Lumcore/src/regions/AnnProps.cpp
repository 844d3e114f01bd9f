// The annotations' property pages "Lines", "Spot" and "Poly-Line".

#include "AnnProps.h"

#include "AnnPolyLine.h"
#include "AnnRoi.h"
#include "Annotation.h"
#include "RoisFwd.h"

#include "../../res/resource.h"
#include "LumcoreModule.h"
#include "LumwiseView.h"

#include "LwControlBar.h"
#include "mfc/CColorDialog.h"
#include "mfc/afxdd_.h"
#include "win32/appprofile.h"
#include "win32/format.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{

// Runs three property pages that move values between an annotation and its dialog controls. The
// spot and poly-line pages do this in DoDataExchange: a load pass fills the controls from the
// object, and a save pass bounds what was entered, stores it, redraws the view and calls
// NotifyChange. The lines page instead hands itself to the annotation's OnApply. Colours are
// edited in a member of the page, painted by DrawColorSwatch on owner-drawn buttons; the spot and
// poly-line pages copy them to the object in the save pass.
const char* const kStyleTexts[] = {"solid",        "dashed", "dotted", "dash dotted", "dash double dotted",
                                   "sparse dashed"};
// Matched to the texts by position. The last entry is 7, not 5, so a list index cannot stand in
// for the value.
const int kStyleValues[] = {0, 1, 2, 3, 4, 7};
const char* const kBleachTexts[] = {"off", "on"};
const char* const kBleachModeTexts[] = {"bleach inside", "bleach border"};

void ShowItem(CWnd* page, int id, bool show)
{
    // An id that the page's dialog does not contain is passed over.
    if (CWnd* w = page->GetDlgItem(id))
        w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// The number typed into an edit, truncated toward zero (the edit's own reading rounds to its
// step); fallback when it reads as none or lies beyond the int range.
int TypedInt(CWnd& edit, int fallback)
{
    CString text;
    edit.GetWindowText(text);
    double value = 0;
    // The limit of 1e9 lies within a 32-bit int, so the cast below is well defined; NaN and
    // infinity are refused as well. "7.9" gives 7, while "abc" or "1e12" gives the fallback.
    if (lw::Scan(text, "%lf", &value) != 1 || !std::isfinite(value) || std::fabs(value) > 1e9)
        return fallback;
    return static_cast<int>(std::trunc(value));
}

} // namespace

void DrawColorSwatch(LPDRAWITEMSTRUCT dis, COLORREF colour)
{
    CDC* dc = dis ? CDC::FromHandle(dis->hDC) : nullptr;
    if (!dc)
        return;
    CRect rect(dis->rcItem);
    // The fill covers the whole rectangle, so the edge has to be drawn after it.
    dc->FillSolidRect(&rect, colour);
    dc->DrawEdge(&rect, (dis->itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}

bool ChooseSwatchColor(CWnd* owner, COLORREF& colour)
{
    CColorDialog dialog(colour, CC_RGBINIT | CC_SOLIDCOLOR, owner);
    // Cancelling leaves the caller's colour as it was. The page handlers can therefore ignore the
    // result and simply repaint the button.
    if (dialog.DoModal() != IDOK)
        return false;
    colour = dialog.GetColor();
    return true;
}

// --- "Lines" ---

BEGIN_MESSAGE_MAP(CAnnProps, CLwPropPage)
ON_WM_DRAWITEM()
ON_BN_CLICKED(IDC_ANNP_FORE_COLOR, &CAnnProps::OnForeColor)
ON_BN_CLICKED(IDC_ANNP_BACK_COLOR, &CAnnProps::OnBackColor)
END_MESSAGE_MAP()

CAnnProps::CAnnProps(CAnnotation* annotation)
    : CLwPropPage(IDD_ANN_PROPS, lw::LumcoreModule(), FALSE), m_pAnnotation(annotation)
{
    m_comboForeStyle.Init(kStyleTexts, 6, kStyleValues, 0);
    m_comboBackPattern.Init(kStyleTexts, 6, kStyleValues, 0);
    m_editForeSize.SetRange(1, 40, 1);
    m_editBackSize.SetRange(1, 40, 1);
}

CAnnProps::~CAnnProps() = default;

void CAnnProps::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    m_editForeSize.DDX_Control(pDX, IDC_ANNP_FORE_SIZE);
    m_editBackSize.DDX_Control(pDX, IDC_ANNP_BACK_SIZE);
    DDX_Control(pDX, IDC_ANNP_FORE_STYLE, m_comboForeStyle);
    DDX_Control(pDX, IDC_ANNP_BACK_PATTERN, m_comboBackPattern);
}

BOOL CAnnProps::OnApply()
{
    const BOOL answer = CLwPropPage::OnApply();
    // The annotation receives the whole page and takes the values from it; the base's answer is
    // returned whatever the annotation does.
    if (m_pAnnotation)
        m_pAnnotation->OnApply(this);
    return answer;
}

void CAnnProps::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT dis)
{
    if (nIDCtl == IDC_ANNP_FORE_COLOR || nIDCtl == IDC_ANNP_BACK_COLOR)
        DrawColorSwatch(dis, nIDCtl == IDC_ANNP_FORE_COLOR ? m_crForeground : m_crBackground);
    CLwPropPage::OnDrawItem(nIDCtl, dis);
}

void CAnnProps::OnForeColor()
{
    ChooseSwatchColor(this, m_crForeground);
    if (CWnd* w = GetDlgItem(IDC_ANNP_FORE_COLOR))
        w->Invalidate(TRUE);
}

void CAnnProps::OnBackColor()
{
    ChooseSwatchColor(this, m_crBackground);
    if (CWnd* w = GetDlgItem(IDC_ANNP_BACK_COLOR))
        w->Invalidate(TRUE);
}

// --- "Spot" ---

BEGIN_MESSAGE_MAP(CAnnRoiProps, CLwPropPage)
ON_WM_DRAWITEM()
ON_BN_CLICKED(IDC_SPOTP_COLOR, &CAnnRoiProps::OnColor)
ON_BN_CLICKED(IDC_SPOTP_BLEACH_MODE, &CAnnRoiProps::OnBleachMode)
ON_EN_CHANGE(IDC_SPOTP_NAME, &CAnnRoiProps::OnNameChange)
END_MESSAGE_MAP()

CAnnRoiProps::CAnnRoiProps(CAnnRoi* spot)
    : CLwPropPage(IDD_ANNROI_PROPS, lw::LumcoreModule(), TRUE), m_pSpot(spot)
{
    m_editBorderWidth.SetRange_(1, 20, DBL_EPSILON);
    m_comboBleach.Init(kBleachTexts, 2, static_cast<const int*>(nullptr), 0);
    m_comboBleachMode.Init(kBleachModeTexts, 2, static_cast<const int*>(nullptr), 0);
}

CAnnRoiProps::~CAnnRoiProps() = default;

BOOL CAnnRoiProps::OnInitDialog()
{
    // The base runs the first data exchange, which attaches m_editName to its control. Setting the
    // font before that would have no window to act on.
    CLwPropPage::OnInitDialog();
    if (CFont* font = CLwControlBar::GetDefaultGuiFont())
        m_editName.SetFont(font);
    return TRUE;
}

void CAnnRoiProps::DoDataExchange(CDataExchange* pDX)
{
    // The width as typed: the edit's own exchange rounds it to its step.
    const int typed = pDX->m_bSaveAndValidate && m_editBorderWidth.m_hWnd && m_pSpot
                          ? TypedInt(m_editBorderWidth, m_pSpot->m_nBorderWidth)
                          : 0;
    CLwPropPage::DoDataExchange(pDX);
    // The controls are attached before the test for a spot because both passes below use them.
    DDX_Control(pDX, IDC_SPOTP_NAME, m_editName);
    m_editBorderWidth.DDX_Control(pDX, IDC_SPOTP_BORDER_WIDTH);
    DDX_Control(pDX, IDC_SPOTP_BLEACH_MODE, m_comboBleachMode);
    DDX_Control(pDX, IDC_SPOTP_BLEACH, m_comboBleach);
    CAnnRoi* spot = m_pSpot;
    if (!spot)
        return;
    if (!pDX->m_bSaveAndValidate) {
        m_editBorderWidth.SetValue(spot->m_nBorderWidth, TRUE);
        m_comboBleachMode.SetCurSel(spot->m_nBleachMode);
        m_comboBleach.SetCurSel(spot->m_bBleach ? 1 : 0);
        // The width matters for the border mode, so its edit is disabled while mode 0, "bleach
        // inside", is set.
        m_editBorderWidth.EnableWindow(spot->m_nBleachMode != 0);
        if (!bLwBleachDevPresent) {
            ShowItem(this, IDC_SPOTP_BLEACH_GROUP, false);
            ShowItem(this, IDC_SPOTP_BLEACH, false);
        }
        // These items are only ever shown here, not hidden; with a setting of 0 they stay as the
        // dialog created them.
        if (lw::TheAppProfile().GetProfileInt("Service", "Level", 0) != 0) {
            for (int id : {IDC_SPOTP_BLEACH_MODE, IDC_SPOTP_BORDER_LABEL, IDC_SPOTP_BORDER_WIDTH,
                           IDC_SPOTP_BORDER_SPIN})
                ShowItem(this, id, true);
        }
        m_editName.SetWindowText(spot->m_strName);
        // The page works on its own copy, so a colour picked and then cancelled does not reach the
        // spot.
        m_crColor = spot->m_crColor;
        return;
    }
    bool changed = false;
    // Typed text can lie outside the edit's range: 25 is stored as 20 and 0 as 1.
    const int width = std::clamp(typed, 1, 20);
    if (width != spot->m_nBorderWidth) {
        spot->m_nBorderWidth = width;
        changed = true;
    }
    // GetCurSel returns -1 when nothing is selected, which is stored as mode 0.
    const int mode = std::max(m_comboBleachMode.GetCurSel(), 0);
    if (mode != spot->m_nBleachMode) {
        spot->m_nBleachMode = mode;
        changed = true;
    }
    const int bleach = m_comboBleach.GetCurSel() == 1 ? 1 : 0;
    if (bleach != spot->m_bBleach) {
        spot->m_bBleach = bleach;
        changed = true;
    }
    CString name;
    m_editName.GetWindowText(name);
    if (name != spot->m_strName) {
        spot->SetName(name);
        changed = true;
    }
    if (m_crColor != spot->m_crColor) {
        spot->SetColor(m_crColor);
        changed = true;
    }
    // Redraw and notification are skipped when each value equals the spot's, so confirming an
    // untouched page has no side effects.
    if (changed) {
        // A view object may exist without a window, and there is then nothing to invalidate.
        if (spot->m_pView && spot->m_pView->m_hWnd)
            spot->m_pView->Invalidate(TRUE);
        spot->NotifyChange(true);
    }
}

void CAnnRoiProps::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT dis)
{
    if (nIDCtl == IDC_SPOTP_COLOR)
        DrawColorSwatch(dis, m_crColor);
    CLwPropPage::OnDrawItem(nIDCtl, dis);
}

void CAnnRoiProps::OnColor()
{
    ChooseSwatchColor(this, m_crColor);
    if (CWnd* w = GetDlgItem(IDC_SPOTP_COLOR))
        w->Invalidate(TRUE);
}

void CAnnRoiProps::OnBleachMode()
{
    m_editBorderWidth.EnableWindow(m_comboBleachMode.GetCurSel() == 1);
}

void CAnnRoiProps::OnNameChange()
{
    // Marks the page as changed, which enables the sheet's Apply button.
    SetModified(TRUE);
}

// --- "Poly-Line" ---

BEGIN_MESSAGE_MAP(CPolyLineProps, CLwPropPage)
ON_WM_DRAWITEM()
ON_BN_CLICKED(IDC_LINEP_COLOR, &CPolyLineProps::OnColorButton)
ON_EN_CHANGE(IDC_SPOTP_NAME, &CPolyLineProps::OnNameChange)
ON_EN_UPDATE(IDC_SPOTP_BORDER_WIDTH, &CPolyLineProps::OnUpdateWidth)
END_MESSAGE_MAP()

CPolyLineProps::CPolyLineProps(CAnnPolyLine* line)
    : CLwPropPage(IDD_POLYLINE_PROPS, lw::LumcoreModule(), FALSE), m_pLine(line)
{
    m_comboBleach.Init(kBleachTexts, 2, static_cast<const int*>(nullptr), 0);
}

CPolyLineProps::~CPolyLineProps() = default;

BOOL CPolyLineProps::OnInitDialog()
{
    CLwPropPage::OnInitDialog();
    if (CFont* font = CLwControlBar::GetDefaultGuiFont())
        m_editName.SetFont(font);
    return TRUE;
}

void CPolyLineProps::DoDataExchange(CDataExchange* pDX)
{
    // Read before the exchange below for the same reason as on the spot page. In a load pass the
    // value is an unused 0.
    const int typed = pDX->m_bSaveAndValidate && m_editWidth.m_hWnd && m_pLine
                          ? TypedInt(m_editWidth, m_pLine->m_nBorderWidth)
                          : 0;
    CLwPropPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SPOTP_NAME, m_editName);
    m_editWidth.DDX_Control(pDX, IDC_SPOTP_BORDER_WIDTH);
    DDX_Control(pDX, IDC_LINEP_SHOW_LENGTH, m_btnShowLength);
    DDX_Control(pDX, IDC_SPOTP_BLEACH, m_comboBleach);
    CAnnPolyLine* line = m_pLine;
    if (!line)
        return;
    if (!pDX->m_bSaveAndValidate) {
        // The range is set before the value so that the line's width is shown under the limits
        // meant for it.
        m_editWidth.SetRange(1, 2048, 2.220446049250313e-16, "", 1);
        m_editName.SetWindowText(line->m_strName);
        m_crPageColor = line->m_crColor;
        m_editWidth.SetValue(line->m_nBorderWidth, TRUE);
        m_btnShowLength.SetCheck(line->m_bShowLength ? BST_CHECKED : BST_UNCHECKED);
        m_comboBleach.SetCurSel(line->m_bBleach ? 1 : 0);
        if (!bLwBleachDevPresent) {
            ShowItem(this, IDC_LINEP_BLEACH_LABEL, false);
            ShowItem(this, IDC_SPOTP_BLEACH, false);
        }
        return;
    }
    CString name;
    m_editName.GetWindowText(name);
    // Lines may be far wider than the 20 allowed on the spot page; 5000 is stored as 2048.
    const int width = std::clamp(typed, 1, 2048);
    {
        // All fields change under one hold, so the spots worker does not sample a line with a new
        // width and other settings still old. The block ends the hold before the redraw and the
        // notification.
        CRoisChangeHold hold(line->GetDoc());
        line->m_strName = name;
        line->m_crColor = m_crPageColor;
        line->m_nBorderWidth = width;
        CAnnPolyLine::g_nPolyLineWidth = width;
        line->m_bShowLength = m_btnShowLength.GetCheck() == BST_CHECKED ? 1 : 0;
        line->m_bBleach = m_comboBleach.GetCurSel() == 1 ? 1 : 0;
    }
    if (line->m_pView && line->m_pView->m_hWnd)
        line->m_pView->Invalidate(FALSE);
    // Unlike the spot page, nothing is compared first: each save pass with a line notifies, even
    // if no value differs.
    line->NotifyChange(true);
}

void CPolyLineProps::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT dis)
{
    if (nIDCtl == IDC_LINEP_COLOR)
        DrawColorSwatch(dis, m_crPageColor);
    CLwPropPage::OnDrawItem(nIDCtl, dis);
}

void CPolyLineProps::OnColorButton()
{
    ChooseSwatchColor(this, m_crPageColor);
    if (CWnd* w = GetDlgItem(IDC_LINEP_COLOR))
        w->Invalidate(TRUE);
}

void CPolyLineProps::OnNameChange()
{
    SetModified(TRUE);
}

void CPolyLineProps::OnUpdateWidth()
{
    CString text;
    m_editWidth.GetWindowText(text);
    double value = 0;
    // Empty text is left alone so that the user can clear the field and type a new number. Text
    // that does not scan is ignored, and a value the control already holds is not set again, which
    // avoids rewriting the edit while it is being typed in.
    if (!text.IsEmpty() && m_editWidth.ScanText(text, value) == 0 && value != m_editWidth.GetValue())
        m_editWidth.SetValue(value);
    SetModified(TRUE);
}
