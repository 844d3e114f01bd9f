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

namespace
{

CString NameOf(IChannelColorMap* map)
{
    CComBSTR name;
    if (!map || FAILED(map->get_Name(&name)) || !name)
        return CString();
    return CString(static_cast<const char16_t*>(name));
}

CComPtr<IMultiChannelColorMapLibrary> CreateColorLibrary()
{
    CComPtr<IMultiChannelColorMapLibrary> library;
    CoCreateInstance(CLSID_MultiChannelColorMapLibrary, nullptr,
                     CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                     IID_IMultiChannelColorMapLibrary, reinterpret_cast<void**>(&library));
    return library;
}

bool IsOn(VARIANT_BOOL value)
{
    return (static_cast<unsigned short>(value) & 0xFFFF) != 0;
}

} // namespace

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
    for (CComboListEntry& box : m_Color) {
        box.m_nDropWidth = 8;
        box.m_bIconOnly = 1;
    }
}

CTintcolorSchemeDlg::~CTintcolorSchemeDlg()
{
    if (m_hWnd)
        DestroyWindow();
    m_pMultiScheme.Release();
}

// --- ITintsetPage ---

STDMETHODIMP_(HWND) CTintcolorSchemeDlg::CreateDialog(HWND hParent)
{
    if (m_hWnd)
        return m_hWnd;
    if (!Create(IDD_TINTCOLORSCHEME_DLG, CWnd::FromHandle(hParent)))
        return nullptr;
    return m_hWnd;
}

STDMETHODIMP CTintcolorSchemeDlg::SetColorScheme(IDispatch* pColorScheme)
{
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
    m_bTDPage = static_cast<VARIANT_BOOL>(bTDPage & 0xFFFF);
    return S_OK;
}

// --- The window ---

BOOL CTintcolorSchemeDlg::OnInitDialog()
{
    CColorDlg::OnInitDialog();
    // A closed eye, and an open one while the channel is shown; each button owns its pair.
    for (CxShadeButton& button : m_Visible)
        button.SetIconHandle(MakePatternIcon(kEyeClosedPattern, kEyeInk), BS_CENTER, TRUE,
                             MakePatternIcon(kEyeOpenPattern, kEyeInk));
    // The arrows of the intensity scaling's own paging buttons.
    m_Previous.SetIconHandle(m_scaling.m_Prev.GetIcon(), BS_CENTER);
    m_Next.SetIconHandle(m_scaling.m_Next.GetIcon(), BS_CENTER);
    return TRUE;
}

void CTintcolorSchemeDlg::DoDataExchange(CDataExchange* pDX)
{
    CColorDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TINT_NEXT, m_Next);
    DDX_Control(pDX, IDC_TINT_PREVIOUS, m_Previous);
    for (int k = 0; k < kRows; ++k) {
        DDX_Control(pDX, IDC_TINT_VISIBLE_1 + k, m_Visible[k]);
        DDX_Control(pDX, IDC_TINT_COLOR_1 + k, m_Color[k]);
    }
    if (pDX->m_bSaveAndValidate)
        return;
    if (!m_scaling.m_pScheme) {
        ShowSaturationIndicator();
        return;
    }
    const int rows = std::clamp(m_scaling.m_nChannels, 0, kRows);
    for (int k = 0; k < rows; ++k)
        if (!FillRow(k))
            return;
    for (int k = rows; k < kRows; ++k) {
        m_Visible[k].EnableWindow(FALSE);
        m_scaling.m_Channel[k].EnableWindow(FALSE);
        m_Color[k].EnableWindow(FALSE);
    }
    const int shown = m_scaling.m_nChannels >= 5 ? SW_SHOW : SW_HIDE;
    m_Previous.ShowWindow(shown);
    m_Next.ShowWindow(shown);
    m_Previous.EnableWindow(m_scaling.m_iFirstChannel >= 1);
    m_Next.EnableWindow(m_scaling.m_nChannels - m_scaling.m_iFirstChannel > 4);
    ShowSaturationIndicator();
}

bool CTintcolorSchemeDlg::FillRow(int k)
{
    const int channel = m_scaling.m_iFirstChannel + k;
    CString label;
    label.Format("channel %d", channel + 1);
    SetDlgItemText(IDC_TINT_ROW_1 + k, label);

    CComPtr<IViewColorScheme> part = ViewPart(channel);
    CxShadeButton& channelButton = m_scaling.m_Channel[k];
    m_Visible[k].EnableWindow(part != nullptr);
    channelButton.EnableWindow(part != nullptr);
    m_Color[k].EnableWindow(part != nullptr);
    if (!part)
        return false;

    LONG visible = 1;
    part->get_Visible(&visible);
    const int check = visible ? BST_CHECKED : BST_UNCHECKED;
    if (m_Visible[k].GetCheck() != check)
        m_Visible[k].SetCheck(check);

    CComPtr<IChannelColorMap> map;
    part->get_Map(&map);
    HICON icon = nullptr;
    if (!map || FAILED(map->get_Icon(&icon)) || !icon)
        return false;
    // The button gets its own copy; giving it one releases the copy it had.
    if (m_hRowIcon[k] != icon) {
        channelButton.SetIconHandle(CopyIcon(icon), BS_RIGHT, TRUE);
        m_hRowIcon[k] = icon;
    }

    const CString name = NameOf(map);
    if (name.IsEmpty())
        return false;
    // A name already in the box is selected there; only a new one is appended.
    int entry = m_Color[k].FindStringExact(-1, name);
    if (entry < 0)
        entry = m_Color[k].AddString(name, CopyIcon(icon), 0, TRUE);
    if (m_Color[k].GetCurSel() != entry)
        m_Color[k].SetCurSel(entry);
    return true;
}

void CTintcolorSchemeDlg::ShowSaturationIndicator()
{
    if (!m_scaling.m_pSchemes)
        return;
    VARIANT_BOOL on = 0;
    m_scaling.m_pSchemes->get_OverloadIndicator(&on);
    CheckDlgButton(IDC_TINT_SATURATION_INDICATOR, IsOn(on) ? BST_CHECKED : BST_UNCHECKED);
}

CComPtr<IViewColorScheme> CTintcolorSchemeDlg::ViewPart(int channel) const
{
    CComPtr<IViewColorScheme> part;
    if (m_scaling.m_pScheme)
        m_scaling.m_pScheme->GetViewColorScheme(m_scaling.m_iViewIndex, channel, &part);
    return part;
}

void CTintcolorSchemeDlg::OnVisible(UINT id)
{
    if (!m_scaling.m_pScheme)
        return;
    const int k = static_cast<int>(id) - IDC_TINT_VISIBLE_1;
    CComPtr<IViewColorScheme> part = ViewPart(m_scaling.m_iFirstChannel + k);
    if (!part)
        return;
    const bool checked = m_Visible[k].GetCheck() == BST_CHECKED;
    part->put_Visible(checked ? 1 : 0);
    Notify(reinterpret_cast<WPARAM>(part.p), 0);
    Notify(0, 5);
    lw::tintsetdlg::RecordVisibleLine(m_scaling.m_iFirstChannel + k + 1, checked);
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
    if (!m_scaling.m_pScheme)
        return;
    const int k = static_cast<int>(id) - IDC_TINT_COLOR_1;
    CComboListEntry& box = m_Color[k];
    box.ResetContent();
    if (m_pMultiScheme) {
        CComPtr<IMultiChannelColorMapLibrary> library = CreateColorLibrary();
        if (!library)
            return;
        LONG count = 0;
        library->get_Count(&count);
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IMultiChannelColorMap> map;
            library->get_Item(i, &map);
            const CString name = NameOf(map);
            if (name.IsEmpty())
                return;
            HICON icon = nullptr;
            map->get_Icon(&icon);
            box.AddString(name, icon ? CopyIcon(icon) : nullptr, 0, TRUE);
        }
    }
    CComPtr<IViewColorScheme> part = ViewPart(m_scaling.m_iFirstChannel + k);
    CComPtr<IChannelColorMap> map;
    if (part)
        part->get_Map(&map);
    const CString name = NameOf(map);
    if (!name.IsEmpty()) {
        const int entry = box.FindStringExact(-1, name);
        if (entry >= 0)
            box.SetCurSel(entry);
    }
}

void CTintcolorSchemeDlg::OnColorChosen(UINT id)
{
    if (!m_scaling.m_pScheme || !m_pMultiScheme)
        return;
    const int k = static_cast<int>(id) - IDC_TINT_COLOR_1;
    CComPtr<IMultiChannelColorMapCollection> maps;
    m_pMultiScheme->get_Maps(&maps);
    if (!maps)
        return;
    CComPtr<IMultiChannelColorMapLibrary> library = CreateColorLibrary();
    if (!library)
        return;
    const int entry = m_Color[k].GetCurSel();
    CComPtr<IMultiChannelColorMap> map;
    if (entry >= 0)
        library->get_Item(entry, &map);
    if (!map)
        return;
    maps->put_Item(m_scaling.m_iFirstChannel + k, map);
    Notify(reinterpret_cast<WPARAM>(maps.p), 0);
    Notify(0, 5);
    CString text;
    m_Color[k].GetLBText(entry, text);
    lw::tintsetdlg::RecordColorLine(m_scaling.m_iFirstChannel + k + 1, text);
}

void CTintcolorSchemeDlg::OnSaturationIndicator()
{
    const bool checked = IsDlgButtonChecked(IDC_TINT_SATURATION_INDICATOR) == BST_CHECKED;
    if (m_scaling.m_pSchemes)
        m_scaling.m_pSchemes->put_OverloadIndicator(checked ? -1 : 0);
    Notify(reinterpret_cast<WPARAM>(m_pMultiScheme.p), 0);
    lw::tintsetdlg::RecordSaturationIndicatorLine(checked);
}

HRESULT NewTintcolorSchemeDlg(IUnknown* outer, REFIID iid, void** object)
{
    return NewDialogObject<CTintcolorSchemeDlg>(outer, iid, object);
}

} // namespace lw::tintsetdlg
