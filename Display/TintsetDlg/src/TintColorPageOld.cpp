/*
 * Serves four channel rows by passing each click, colour choice and load to the row helpers,
 * together with a state that RowsState builds from the members at that moment. Nothing is cached
 * between events, so what the owner puts into the members counts from the next event on. Paging
 * only shifts m_iFirstChannel and then refreshes, and the refresh fills the rows again through
 * DoDataExchange.
 */
#include "TintColorPageOld.h"

#include "LutTintDlgRes.h"
#include "ScalingControls.h"
#include "TintColorSheetRes.h"

#include "gdi/icon.h"

namespace lw::tintsetdlg
{

IMPLEMENT_DYNCREATE(CTintColorPageOld, CVkPropertyPage)

BEGIN_MESSAGE_MAP(CTintColorPageOld, CVkPropertyPage)
ON_BN_CLICKED(IDC_TINT_SATURATION_INDICATOR, &CTintColorPageOld::OnSaturationIndicator)
ON_BN_CLICKED(IDC_TINT_PREVIOUS, &CTintColorPageOld::OnPreviousRows)
ON_BN_CLICKED(IDC_TINT_NEXT, &CTintColorPageOld::OnNextRows)
ON_CONTROL_RANGE(BN_CLICKED, IDC_TINT_VISIBLE_1, IDC_TINT_VISIBLE_4, &CTintColorPageOld::OnVisible)
ON_CONTROL_RANGE(CBN_SELENDOK, IDC_TINT_COLOR_1, IDC_TINT_COLOR_4, &CTintColorPageOld::OnColorChosen)
ON_CONTROL_RANGE(CBN_DROPDOWN, IDC_TINT_COLOR_1, IDC_TINT_COLOR_4, &CTintColorPageOld::OnColorDropDown)
END_MESSAGE_MAP()

CTintColorPageOld::CTintColorPageOld() : CVkPropertyPage(IDD_TINTCOLOR_PAGE_OLD)
{
    m_psp.hInstance = DialogModule();
}

CTintColorPageOld::~CTintColorPageOld()
{
    // The page owns both icons. The slots stay null when the dialog was never initialised, hence
    // the test.
    for (HICON icon : m_hArrows)
        if (icon)
            ::DestroyIcon(icon);
}

TintRowsState CTintColorPageOld::RowsState()
{
    TintRowsState s;
    s.scheme = m_pMultiScheme;
    s.multi = m_pMultiScheme;
    s.schemes = m_pSchemes;
    s.viewIndex = m_iViewIndex;
    s.firstChannel = m_iFirstChannel;
    s.channels = m_nChannels;
    // This page's notifications paint it first, as the dialogs' do.
    s.host = [this] { return CColorHost(m_notify, m_hWnd); };
    return s;
}

void CTintColorPageOld::Refresh()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        UpdateData(FALSE);
}

BOOL CTintColorPageOld::OnInitDialog()
{
    CVkPropertyPage::OnInitDialog();
    m_hArrows[0] = ScalingArrowIcon(false);
    m_hArrows[1] = ScalingArrowIcon(true);
    SetRowIcons(m_hArrows[0], m_hArrows[1]);
    return TRUE;
}

void CTintColorPageOld::DoDataExchange(CDataExchange* pDX)
{
    CVkPropertyPage::DoDataExchange(pDX);
    BindRows(pDX);
    // Rows are filled on loading only. On saving nothing is read back, because the click and
    // selection handlers pass each edit on at once.
    if (!pDX->m_bSaveAndValidate)
        FillRows(this, RowsState());
}

void CTintColorPageOld::OnSaturationIndicator()
{
    SaturationIndicatorClicked(this, RowsState(), m_pMultiScheme);
}

void CTintColorPageOld::OnPreviousRows()
{
    if (m_iFirstChannel > 0)
        --m_iFirstChannel;
    Refresh();
}

void CTintColorPageOld::OnNextRows()
{
    // Paging moves by one channel, not by four. With 6 channels the first shown stops at 2 (6 - 2
    // = 4), so the last rows show channels 2 to 5; with four or fewer it never moves.
    if (m_nChannels - m_iFirstChannel > 4)
        ++m_iFirstChannel;
    Refresh();
}

void CTintColorPageOld::OnVisible(UINT id)
{
    // The row is the id's distance from the first one, 0 to 3, so the four ids must stay
    // consecutive. The channel offset travels separately in the state.
    RowVisible(static_cast<int>(id) - IDC_TINT_VISIBLE_1, RowsState());
}

void CTintColorPageOld::OnColorChosen(UINT id)
{
    RowColorChosen(static_cast<int>(id) - IDC_TINT_COLOR_1, RowsState());
}

void CTintColorPageOld::OnColorDropDown(UINT id)
{
    RowColorDropDown(static_cast<int>(id) - IDC_TINT_COLOR_1, RowsState());
}

} // namespace lw::tintsetdlg
