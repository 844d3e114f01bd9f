/*
 * Runs the control panel of a weighted false-colour scheme, in which a view has one channel for
 * colour and one for intensity. The host hands over the scheme, the stretches and the view number,
 * and Refresh then fills the lists and limit edits through DoDataExchange. A user's choice is
 * written to the view scheme or to the channel's stretch, reported through ColorHost and read back
 * by another Refresh. SetColorScheme must come before SetViewInfo, which takes the view's own
 * scheme out of it; nothing is filled until that and the stretches are present.
 */
#include "WfcColorDlg.h"

#include "TintsetFormat.h"
#include "WfcColorDlgRes.h"

#include "mfc/afxdd_.h"

#include <cmath>
#include <cstdlib>

namespace lw::tintsetdlg
{

IMPLEMENT_DYNAMIC(CWfcColorDlg, CTintsetDialog)

namespace
{

template <class I> void Hold(CComPtr<I>& held, IUnknown* object, REFIID iid)
{
    // Released first because QueryInterface overwrites the raw pointer. Afterwards held is empty
    // if the object is null or lacks the interface.
    held.Release();
    if (object)
        object->QueryInterface(iid, reinterpret_cast<void**>(&held));
}

// The limit edits in one order: colour low and high, intensity low and high.
constexpr UINT kLimits[4] = {IDC_WFC_COLOR_LOW, IDC_WFC_COLOR_HIGH, IDC_WFC_INTENSITY_LOW,
                             IDC_WFC_INTENSITY_HIGH};

// The slot also tells what an edit means: 0 and 1 belong to colour, 2 and 3 to intensity, even is
// the lower limit and odd the higher. The message map passes a whole range of ids, so an id that
// is no limit edit gives -1.
int LimitSlot(UINT id)
{
    for (int i = 0; i < 4; ++i)
        if (kLimits[i] == id)
            return i;
    return -1;
}

// The controls no Part gives a behaviour.
constexpr int kWithoutBehaviour[] = {IDC_WFC_LUT,
                                     IDC_WFC_COLOR_RESET,
                                     IDC_WFC_COLOR_GAMMA,
                                     IDC_WFC_COLOR_GAMMA_SLIDER,
                                     IDC_WFC_INTENSITY_RESET,
                                     IDC_WFC_INTENSITY_GAMMA,
                                     IDC_WFC_INTENSITY_GAMMA_SLIDER,
                                     IDC_WFC_APPLY_ALL_VIEWS};

} // namespace

BEGIN_MESSAGE_MAP(CWfcColorDlg, CTintsetDialog)
ON_CBN_SELENDOK(IDC_WFC_COLOR_CHANNEL, &CWfcColorDlg::OnColorChannel)
ON_CBN_SELENDOK(IDC_WFC_INTENSITY_CHANNEL, &CWfcColorDlg::OnIntensityChannel)
ON_CONTROL_RANGE(EN_CHANGE, IDC_WFC_COLOR_LOW, IDC_WFC_INTENSITY_HIGH, &CWfcColorDlg::OnLimitChange)
ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_WFC_COLOR_LOW, IDC_WFC_INTENSITY_HIGH, &CWfcColorDlg::OnLimitKillFocus)
END_MESSAGE_MAP()

CWfcColorDlg::CWfcColorDlg() : CTintsetDialog(IDD_WFCCOLOR_DLG, nullptr, TRUE)
{
}

CWfcColorDlg::~CWfcColorDlg()
{
    if (m_hWnd)
        DestroyWindow();
}

CString CWfcColorDlg::FormatLimit(double value)
{
    // 1234.5678 is shown as "1234.57" and 250000 as "2.5e+05". Zero fails the first test and takes
    // the short form, which still prints "0".
    const double magnitude = std::fabs(value);
    return magnitude > 1e-5 && magnitude < 100000.0 ? FormatString("%lg", value)
                                                    : FormatString("%.2lg", value);
}

STDMETHODIMP_(HWND) CWfcColorDlg::CreateDialog(HWND hParent)
{
    if (m_hWnd)
        return m_hWnd;
    if (!Create(IDD_WFCCOLOR_DLG, CWnd::FromHandle(hParent)))
        return nullptr;
    return m_hWnd;
}

BOOL CWfcColorDlg::OnInitDialog()
{
    CTintsetDialog::OnInitDialog();
    SetWindowText("ColorScheme");
    for (int id : kWithoutBehaviour)
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(FALSE);
    return TRUE;
}

void CWfcColorDlg::Refresh()
{
    // The setters may run before the window exists; their values are then first shown when
    // OnInitDialog fills the controls.
    if (m_hWnd && ::IsWindow(m_hWnd))
        UpdateData(FALSE);
}

STDMETHODIMP CWfcColorDlg::SetColorScheme(IDispatch* pColorScheme)
{
    // The view scheme is not replaced here, so after a new scheme SetViewInfo has to be called
    // again to fetch the matching one.
    Hold(m_pScheme, pColorScheme, IID_IWfcColorScheme);
    Refresh();
    return S_OK;
}

STDMETHODIMP CWfcColorDlg::SetColorSchemes(IDispatch* pColorSchemes)
{
    Hold(m_pSchemes, pColorSchemes, IID_IColorSchemeCollection);
    Refresh();
    return S_OK;
}

STDMETHODIMP CWfcColorDlg::SetChannelStretches(IDispatch* pChannelStretches)
{
    Hold(m_pStretches, pChannelStretches, IID_IChannelStretchCollection);
    Refresh();
    return S_OK;
}

STDMETHODIMP CWfcColorDlg::SetViewInfo(LONG iViewIndex, LONG nChannels, BOOL)
{
    if (!m_pScheme)
        return E_FAIL;
    m_iViewIndex = iViewIndex;
    m_nChannels = nChannels;
    CComPtr<IWfcViewColorSchemeCollection> views;
    m_pScheme->get_Views(&views);
    if (!views)
        return E_FAIL;
    // Emptied before get_Item writes into it. If the view has no scheme it stays empty, and the
    // fill and the handlers then do nothing.
    m_pViewScheme.Release();
    views->get_Item(iViewIndex, &m_pViewScheme);
    if (!m_pViewScheme)
        return E_FAIL;
    Refresh();
    return S_OK;
}

STDMETHODIMP CWfcColorDlg::SetCallback(HWND hNotifyWnd, UINT uNotifyMsg)
{
    m_notify.Set(hNotifyWnd, uNotifyMsg);
    return S_OK;
}

STDMETHODIMP CWfcColorDlg::OnUpdateData()
{
    Refresh();
    return S_OK;
}

STDMETHODIMP CWfcColorDlg::SetTDPage(BOOL bTDPage)
{
    m_bTDPage = static_cast<VARIANT_BOOL>(bTDPage & 0xFFFF);
    return S_OK;
}

CComPtr<IChannelStretch> CWfcColorDlg::StretchOf(LONG channel) const
{
    CComPtr<IChannelStretch> stretch;
    LONG count = 0;
    // The range check also catches -1, the index a list without a selection reports. Callers must
    // be ready for an empty result.
    if (m_pStretches && SUCCEEDED(m_pStretches->get_Count(&count)) && channel >= 0 && channel < count)
        m_pStretches->get_Item(channel, &stretch);
    return stretch;
}

void CWfcColorDlg::FillChannel(CComboBox& list, LONG channel, CEdit& low, CEdit& high)
{
    LONG n = 0;
    m_pScheme->get_ChannelCount(&n);
    list.ResetContent();
    // The list shows channels from 1 while the schemes count from 0, so the list index is the
    // channel itself: channel 0 selects "1".
    for (LONG i = 0; i < n; ++i)
        list.AddString(FormatString("%d", i + 1));
    list.SetCurSel(channel);
    if (CComPtr<IChannelStretch> stretch = StretchOf(channel)) {
        double lower = 0, higher = 0;
        stretch->get_LowerLimit(&lower);
        stretch->get_HigherLimit(&higher);
        low.SetWindowText(FormatLimit(lower));
        high.SetWindowText(FormatLimit(higher));
    }
}

void CWfcColorDlg::DoDataExchange(CDataExchange* pDX)
{
    CTintsetDialog::DoDataExchange(pDX);
    // The controls are attached before the early return, so that they are usable even while there
    // is no data to show.
    DDX_Control(pDX, IDC_WFC_INTENSITY_LOW, m_IntensityLow);
    DDX_Control(pDX, IDC_WFC_INTENSITY_HIGH, m_IntensityHigh);
    DDX_Control(pDX, IDC_WFC_COLOR_LOW, m_ColorLow);
    DDX_Control(pDX, IDC_WFC_COLOR_HIGH, m_ColorHigh);
    DDX_Control(pDX, IDC_WFC_INTENSITY_CHANNEL, m_IntensityChannel);
    DDX_Control(pDX, IDC_WFC_COLOR_CHANNEL, m_ColorChannel);
    if (pDX->m_bSaveAndValidate || !m_pStretches || !m_pViewScheme || !m_pScheme)
        return;
    // Setting the text of an edit sends EN_CHANGE at once; this flag makes OnLimitChange ignore
    // it, or filling would count as typing.
    m_bFilling = true;
    LONG colour = 0, intensity = 0;
    m_pViewScheme->get_ColorChannel(&colour);
    m_pViewScheme->get_IntensityChannel(&intensity);
    FillChannel(m_ColorChannel, colour, m_ColorLow, m_ColorHigh);
    FillChannel(m_IntensityChannel, intensity, m_IntensityLow, m_IntensityHigh);
    // The edits now show stored values, so leaving one must not write it back.
    for (bool& typed : m_bTyped)
        typed = false;
    m_bFilling = false;
}

void CWfcColorDlg::OnColorChannel()
{
    if (!m_pViewScheme)
        return;
    m_pViewScheme->put_ColorChannel(m_ColorChannel.GetCurSel());
    ColorHost().Changed(m_pViewScheme.p);
    // The new channel has limits of its own, and the refresh puts them into the edits.
    Refresh();
}

void CWfcColorDlg::OnIntensityChannel()
{
    if (!m_pViewScheme)
        return;
    m_pViewScheme->put_IntensityChannel(m_IntensityChannel.GetCurSel());
    ColorHost().Changed(m_pViewScheme.p);
    Refresh();
}

void CWfcColorDlg::OnLimitChange(UINT id)
{
    const int slot = LimitSlot(id);
    if (m_bFilling || slot < 0)
        return;
    m_bTyped[slot] = true;
    CString text;
    GetDlgItemText(static_cast<int>(id), text);
    // A carriage return in the text means that Enter was pressed, which applies the limit without
    // waiting for the focus to leave.
    if (text.Find('\r') >= 0)
        ApplyLimit(id);
}

void CWfcColorDlg::OnLimitKillFocus(UINT id)
{
    // A limit left as shown keeps its exact value (the text may be rounded).
    const int slot = LimitSlot(id);
    // A stored 1234.5678 is shown as "1234.57"; writing that back merely because the focus passed
    // through would lose digits.
    if (slot >= 0 && m_bTyped[slot])
        ApplyLimit(id);
}

void CWfcColorDlg::ApplyLimit(UINT id)
{
    if (!m_pViewScheme || !m_pStretches)
        return;
    const int slot = LimitSlot(id);
    // Cleared before anything else can happen: the message box below takes the focus from the
    // edit, and OnLimitKillFocus would otherwise apply the same text a second time.
    m_bTyped[slot] = false;
    CString text;
    GetDlgItemText(static_cast<int>(id), text);
    // The line break left by Enter has to go, because only blanks and tabs are accepted after the
    // number.
    text.Remove('\r');
    text.Remove('\n');
    LONG channel = 0;
    if (slot < 2)
        m_pViewScheme->get_ColorChannel(&channel);
    else
        m_pViewScheme->get_IntensityChannel(&channel);
    // The stretch belongs to the channel, not to the view scheme, so if colour and intensity use
    // the same channel they share its limits.
    CComPtr<IChannelStretch> stretch = StretchOf(channel);
    if (!stretch)
        return;
    const char* begin = static_cast<const char*>(text);
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // At least one character must have been read and nothing but blanks may follow: "12.5 "
    // passes, while "12x" and an empty text do not.
    bool number = end != begin;
    for (const char* p = end; number && p && *p; ++p)
        number = *p == ' ' || *p == '\t';
    if (!number) {
        ::MessageBoxA(m_hWnd, FormatString("\"%s\" is not a number; the limit keeps its value.", begin),
                      "ColorScheme", MB_OK | MB_ICONEXCLAMATION);
        // Puts the stored limit back in place of the rejected text.
        Refresh();
        return;
    }
    if (slot % 2 == 0)
        stretch->put_LowerLimit(value);
    else
        stretch->put_HigherLimit(value);
    ColorHost().Changed(stretch.p);
    // Rereads the limits, so the edits show what the stretch now holds in the usual format.
    Refresh();
}

HRESULT NewWfcColorDlg(IUnknown* outer, REFIID iid, void** object)
{
    return NewDialogObject<CWfcColorDlg>(outer, iid, object);
}

} // namespace lw::tintsetdlg
