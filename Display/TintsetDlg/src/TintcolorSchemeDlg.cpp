/*
 * Joins the channel rows of CTintRows and the intensity scaling of CColorDlg in one dialog over
 * one colour scheme. The page setters hand what they get to the Take methods; the multi-channel
 * interface is the one scheme pointer held here in addition. Data exchange and row events build a
 * new TintRowsState from m_scaling, so rows and scaling share the same scheme, view and channel
 * page. The range handlers turn a control id into a row number from 0 to 3 and leave the work to
 * CTintRows.
 */
#include "TintcolorSchemeDlg.h"

#include "LutTintDlgRes.h"
#include "LutTintLines.h"
#include "TintsetFormat.h"
#include "resource.h"

#include "com/combstr.h"
#include "com/objbase.h"
#include "gdi/icon.h"
#include "mfc/afxdd_.h"

#include <algorithm>

namespace lw::tintsetdlg
{

IMPLEMENT_DYNAMIC(CTintcolorSchemeDlg, CColorDlg)

BEGIN_MESSAGE_MAP(CTintcolorSchemeDlg, CColorDlg)
ON_BN_CLICKED(IDC_TINT_SATURATION_INDICATOR, &CTintcolorSchemeDlg::OnSaturationIndicator)
ON_BN_CLICKED(IDC_TINT_PREVIOUS, &CTintcolorSchemeDlg::OnPreviousRows)
ON_BN_CLICKED(IDC_TINT_NEXT, &CTintcolorSchemeDlg::OnNextRows)
ON_CONTROL_RANGE(BN_CLICKED, IDC_TINT_VISIBLE_1, IDC_TINT_VISIBLE_4, &CTintcolorSchemeDlg::OnVisible)
ON_CONTROL_RANGE(BN_CLICKED, IDC_CHANNEL_1, IDC_CHANNEL_4, &CTintcolorSchemeDlg::OnRowChannelButton)
ON_CONTROL_RANGE(CBN_SELENDOK, IDC_TINT_COLOR_1, IDC_TINT_COLOR_4, &CTintcolorSchemeDlg::OnColorChosen)
ON_CONTROL_RANGE(CBN_DROPDOWN, IDC_TINT_COLOR_1, IDC_TINT_COLOR_4, &CTintcolorSchemeDlg::OnColorDropDown)
END_MESSAGE_MAP()

CTintcolorSchemeDlg::CTintcolorSchemeDlg() : CColorDlg(IDD_TINTCOLORSCHEME_DLG, nullptr)
{
}

CTintcolorSchemeDlg::~CTintcolorSchemeDlg()
{
    // The window goes while this class's members and handlers still exist, since destroying it
    // sends messages that may reach them.
    if (m_hWnd)
        DestroyWindow();
    m_pMultiScheme.Release();
}

// --- ITintsetPage ---

STDMETHODIMP_(HWND) CTintcolorSchemeDlg::CreateDialog(HWND hParent)
{
    // A second call returns the existing window and ignores the new parent.
    if (m_hWnd)
        return m_hWnd;
    if (!Create(IDD_TINTCOLORSCHEME_DLG, CWnd::FromHandle(hParent)))
        return nullptr;
    return m_hWnd;
}

STDMETHODIMP CTintcolorSchemeDlg::SetColorScheme(IDispatch* pColorScheme)
{
    // The old reference is let go before QueryInterface writes into the pointer. A null scheme, or
    // one without this interface, leaves it null, and the colour list is then not filled from the
    // library. It is set ahead of TakeColorScheme so that both pointers already agree when that
    // runs.
    m_pMultiScheme.Release();
    if (pColorScheme)
        pColorScheme->QueryInterface(IID_IMultiColorScheme, reinterpret_cast<void**>(&m_pMultiScheme));
    TakeColorScheme(pColorScheme);
    return S_OK;
}

STDMETHODIMP CTintcolorSchemeDlg::SetColorSchemes(IDispatch* pColorSchemes)
{
    TakeColorSchemes(pColorSchemes);
    return S_OK;
}

STDMETHODIMP CTintcolorSchemeDlg::SetChannelStretches(IDispatch* pChannelStretches)
{
    TakeStretches(pChannelStretches);
    return S_OK;
}

STDMETHODIMP CTintcolorSchemeDlg::SetViewInfo(LONG iViewIndex, LONG nChannels, BOOL)
{
    TakeViewInfo(iViewIndex, nChannels);
    return S_OK;
}

STDMETHODIMP CTintcolorSchemeDlg::SetCallback(HWND hNotifyWnd, UINT uNotifyMsg)
{
    TakeCallback(hNotifyWnd, uNotifyMsg);
    return S_OK;
}

STDMETHODIMP CTintcolorSchemeDlg::OnUpdateData()
{
    Refresh();
    return S_OK;
}

STDMETHODIMP CTintcolorSchemeDlg::SetTDPage(BOOL bTDPage)
{
    // Keeps the low 16 bits as they are: TRUE is stored as 1, not as COM's -1, so test this field
    // for non-zero rather than against VARIANT_TRUE.
    m_bTDPage = static_cast<VARIANT_BOOL>(bTDPage & 0xFFFF);
    return S_OK;
}

// --- The window ---

BOOL CTintcolorSchemeDlg::OnInitDialog()
{
    CColorDlg::OnInitDialog();
    // The arrows of the intensity scaling's own paging buttons.
    SetRowIcons(m_scaling.m_Prev.GetIcon(), m_scaling.m_Next.GetIcon());
    return TRUE;
}

// A snapshot for one operation: TintRowsState holds plain pointers that add no reference, and its
// host function captures this dialog. Build it again for each call rather than storing it, or a
// later scheme or page change would be missed.
TintRowsState CTintcolorSchemeDlg::RowsState()
{
    TintRowsState s;
    s.scheme = m_scaling.m_pScheme;
    s.multi = m_pMultiScheme;
    s.schemes = m_scaling.m_pSchemes;
    s.viewIndex = m_scaling.m_iViewIndex;
    s.firstChannel = m_scaling.m_iFirstChannel;
    s.channels = m_scaling.m_nChannels;
    s.channelButtons = m_scaling.m_Channel;
    s.host = [this] { return ColorHost(); };
    return s;
}

void CTintcolorSchemeDlg::DoDataExchange(CDataExchange* pDX)
{
    CColorDlg::DoDataExchange(pDX);
    // The controls must be attached before FillRows touches them. Filling happens only on the way
    // to the screen; when saving, it would overwrite what the user has just set.
    BindRows(pDX);
    if (!pDX->m_bSaveAndValidate)
        FillRows(this, RowsState());
}

void CTintcolorSchemeDlg::OnVisible(UINT id)
{
    // The third button's id minus the first one's gives row 2. The message map's range keeps the
    // result within 0 to 3.
    RowVisible(static_cast<int>(id) - IDC_TINT_VISIBLE_1, RowsState());
}

void CTintcolorSchemeDlg::OnRowChannelButton(UINT id)
{
    OnChannelButton(id);
}

void CTintcolorSchemeDlg::OnPreviousRows()
{
    OnPrevChannels();
}

void CTintcolorSchemeDlg::OnNextRows()
{
    OnNextChannels();
}

void CTintcolorSchemeDlg::OnColorDropDown(UINT id)
{
    RowColorDropDown(static_cast<int>(id) - IDC_TINT_COLOR_1, RowsState());
}

void CTintcolorSchemeDlg::OnColorChosen(UINT id)
{
    RowColorChosen(static_cast<int>(id) - IDC_TINT_COLOR_1, RowsState());
}

void CTintcolorSchemeDlg::OnSaturationIndicator()
{
    // The multi-channel scheme is named as the thing that changed, although the flag itself is
    // written to the collection.
    SaturationIndicatorClicked(this, RowsState(), m_pMultiScheme);
}

HRESULT NewTintcolorSchemeDlg(IUnknown* outer, REFIID iid, void** object)
{
    return NewDialogObject<CTintcolorSchemeDlg>(outer, iid, object);
}

} // namespace lw::tintsetdlg
