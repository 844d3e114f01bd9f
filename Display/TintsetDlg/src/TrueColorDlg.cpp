/*
 * Runs the control panel of a true-colour scheme: a dialog driven through the ITrueColorDlg
 * interface, with the intensity page in a child sheet. The data setters keep interface pointers
 * and view numbers, pass them to both pages and end in OnUpdateData, which refills the windows
 * that exist, so they work before and after CreateDialog. Clicks on the indicators go the other
 * way: the handler writes to the scheme collection, then tells the host through ColorHost and
 * records the change. SetTDPage has to come before CreateDialog and SetBlendingMode, since both
 * read its flag when they run.
 */
#include "TrueColorDlg.h"

#include "LutTintLines.h"
#include "TrueColorDlgRes.h"

#include "QzColor.h"
#include "mfc/afxdd_.h"

#include <algorithm>

namespace lw::tintsetdlg
{

IMPLEMENT_DYNCREATE(CTrueColorPage, CVkPropertyPage)
IMPLEMENT_DYNAMIC(CTrueColorSchemeDlg, CTintsetDialog)

namespace
{

template <class I> void Hold(CComPtr<I>& held, IDispatch* object, REFIID iid)
{
    // QueryInterface writes straight into the pointer, so the old reference has to go first or it
    // would leak. A null object, or one without the interface, leaves held empty.
    held.Release();
    if (object)
        object->QueryInterface(iid, reinterpret_cast<void**>(&held));
}

// "ColorSystemChanged", registered when the library loads.
const UINT g_uColorSystemChanged = ::RegisterWindowMessageA(lw::kColorSystemChangedMessage);

} // namespace

// --- The options page ---

CTrueColorPage::CTrueColorPage() : CVkPropertyPage(IDD_TRUECOLOR_PAGE)
{
    // Makes Windows look for the page template in the module that holds the dialogs, not in the
    // executable.
    m_psp.hInstance = DialogModule();
}

CTrueColorPage::~CTrueColorPage() = default;

void CTrueColorPage::DoDataExchange(CDataExchange* pDX)
{
    CVkPropertyPage::DoDataExchange(pDX);
    // Data flows one way here, from the collection to the check box; a save pass reads nothing
    // back.
    if (pDX->m_bSaveAndValidate || !m_pSchemes)
        return;
    VARIANT_BOOL on = 0;
    m_pSchemes->get_OverloadIndicator(&on);
    CheckDlgButton(IDC_TRUE_SATURATION_INDICATOR, on ? BST_CHECKED : BST_UNCHECKED);
}

// --- The dialog ---

BEGIN_MESSAGE_MAP(CTrueColorSchemeDlg, CTintsetDialog)
ON_BN_CLICKED(IDC_TRUE_SATURATION_INDICATOR, &CTrueColorSchemeDlg::OnSaturationIndicator)
ON_BN_CLICKED(IDC_TRUE_DARK_INDICATOR, &CTrueColorSchemeDlg::OnDarkLevelIndicator)
ON_BN_CLICKED(IDC_TRUE_HUE_ONLY, &CTrueColorSchemeDlg::OnHueOnly)
ON_REGISTERED_MESSAGE(g_uColorSystemChanged, &CTrueColorSchemeDlg::OnColorSystemChanged)
ON_WM_ACTIVATE()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CTrueColorSchemeDlg::CTrueColorSchemeDlg() : CTintsetDialog(IDD_TRUECOLOR_DLG, nullptr, TRUE)
{
}

CTrueColorSchemeDlg::~CTrueColorSchemeDlg()
{
    // The sheet is a child of the dialog window, so it goes first, while its parent still exists.
    // Either window may never have been created.
    if (m_Sheet.m_hWnd)
        m_Sheet.DestroyWindow();
    if (m_hWnd)
        DestroyWindow();
}

STDMETHODIMP_(HWND) CTrueColorSchemeDlg::CreateDialog(HWND hParent)
{
    // A second call hands back the existing window and leaves its pages and layout as they are.
    if (m_hWnd)
        return m_hWnd;
    // The pointer position is kept here and put back at the end, so that building the windows
    // leaves it where the user had it.
    POINT cursor{};
    ::GetCursorPos(&cursor);
    if (!Create(IDD_TRUECOLOR_DLG, CWnd::FromHandle(hParent)))
        return nullptr;
    // The page is added before Create because the sheet builds its tabs from the pages it already
    // has.
    m_Sheet.AddPage(&m_IntensityPage);
    m_Sheet.Create(this, WS_CHILD | WS_VISIBLE, 0);
    if (m_Sheet.m_hWnd) {
        CRect made;
        m_Sheet.GetWindowRect(&made);
        // The size the sheet takes by itself becomes the minimum for the layout below.
        m_sheetSize = made.Size();
    }
    CRect client;
    GetClientRect(&client);
    CRect above;
    // On a TD page the sheet starts at the dialog's own top edge and so covers the check boxes;
    // otherwise it starts below the black-level box. If that box is missing, the client top stays
    // 0.
    if (m_bTDPage) {
        GetWindowRect(&above);
        ScreenToClient(&above);
        client.top = above.top;
    } else if (CWnd* box = GetDlgItem(IDC_TRUE_DARK_INDICATOR)) {
        box->GetWindowRect(&above);
        ScreenToClient(&above);
        client.top = above.bottom;
    }
    client.DeflateRect(1, 1);
    // Never smaller than its page: the dialog grows to hold all of the child sheet.
    client.right = std::max(client.right, client.left + m_sheetSize.cx);
    // For example, a client area of 200 x 150 with its top at 60 deflates to (1, 61, 199, 149); a
    // sheet of 220 x 180 then stretches it to (1, 61, 221, 241).
    client.bottom = std::max(client.bottom, client.top + m_sheetSize.cy);
    if (m_Sheet.m_hWnd) {
        m_Sheet.MoveWindow(&client, TRUE);
        GrowToHold(m_Sheet.m_hWnd);
    }
    ::SetCursorPos(cursor.x, cursor.y);
    return m_hWnd;
}

BOOL CTrueColorSchemeDlg::OnInitDialog()
{
    CTintsetDialog::OnInitDialog();
    SetWindowText("ColorScheme");
    return TRUE;
}

STDMETHODIMP CTrueColorSchemeDlg::SetColorScheme(IDispatch* pColorScheme)
{
    Hold(m_pScheme, pColorScheme, IID_ITrueColorScheme);
    m_IntensityPage.SetColorScheme(m_pScheme);
    m_TruePage.m_pScheme = m_pScheme;
    return OnUpdateData();
}

STDMETHODIMP CTrueColorSchemeDlg::SetColorSchemes(IDispatch* pColorSchemes)
{
    Hold(m_pSchemes, pColorSchemes, IID_IColorSchemeCollection);
    m_IntensityPage.m_scaling.TakeColorSchemes(m_pSchemes);
    m_TruePage.m_pSchemes = m_pSchemes;
    return OnUpdateData();
}

STDMETHODIMP CTrueColorSchemeDlg::SetChannelStretches(IDispatch* pChannelStretches)
{
    Hold(m_pStretches, pChannelStretches, IID_IChannelStretchCollection);
    m_IntensityPage.m_scaling.TakeStretches(m_pStretches);
    m_TruePage.m_pStretches = m_pStretches;
    return OnUpdateData();
}

STDMETHODIMP CTrueColorSchemeDlg::SetViewInfo(LONG iViewIndex, LONG nChannels, BOOL bIntegerData)
{
    m_iViewIndex = m_IntensityPage.m_scaling.m_iViewIndex = m_TruePage.m_iViewIndex = iViewIndex;
    m_nChannels = m_IntensityPage.m_scaling.m_nChannels = m_TruePage.m_nChannels = nChannels;
    // The low 16 bits are kept, so -1 becomes 0xFFFF while 1 stays 1; DoDataExchange shows the
    // indicators for 0xFFFF alone.
    m_bIntegerData = static_cast<VARIANT_BOOL>(bIntegerData & 0xFFFF);
    return OnUpdateData();
}

STDMETHODIMP CTrueColorSchemeDlg::SetCallback(HWND hNotifyWnd, UINT uNotifyMsg)
{
    m_notify.Set(hNotifyWnd, uNotifyMsg);
    m_IntensityPage.m_scaling.m_notify.Set(hNotifyWnd, uNotifyMsg);
    m_TruePage.m_notify.Set(hNotifyWnd, uNotifyMsg);
    return S_OK;
}

STDMETHODIMP CTrueColorSchemeDlg::OnUpdateData()
{
    // UpdateData needs a live window. Without one the values simply wait in the members until the
    // dialog is created.
    if (m_hWnd && ::IsWindow(m_hWnd))
        UpdateData(FALSE);
    m_IntensityPage.Refresh();
    if (m_TruePage.m_hWnd && ::IsWindow(m_TruePage.m_hWnd))
        m_TruePage.UpdateData(FALSE);
    return S_OK;
}

STDMETHODIMP CTrueColorSchemeDlg::SetTDPage(BOOL bTDPage)
{
    m_bTDPage = static_cast<VARIANT_BOOL>(bTDPage & 0xFFFF);
    return S_OK;
}

STDMETHODIMP CTrueColorSchemeDlg::SetBlendingMode(LONG iBlendingMode)
{
    m_iBlendingMode = iBlendingMode;
    m_IntensityPage.m_bHideChannelSelection = m_bTDPage != 0;
    // The mode that turns the intensity controls off depends on the page: 2 on an ordinary page, 1
    // on a TD page. Mode 1 on an ordinary page therefore leaves them enabled.
    const bool off = (!m_bTDPage && iBlendingMode == 2) || (m_bTDPage && iBlendingMode == 1);
    if (m_IntensityPage.m_hWnd && ::IsWindow(m_IntensityPage.m_hWnd))
        m_IntensityPage.EnableControls(!off);
    if (m_hWnd && ::IsWindow(m_hWnd))
        UpdateData(FALSE);
    return S_OK;
}

void CTrueColorSchemeDlg::DoDataExchange(CDataExchange* pDX)
{
    CTintsetDialog::DoDataExchange(pDX);
    // Nothing is read back on a save pass, because the click handlers apply their own check box at
    // once.
    if (pDX->m_bSaveAndValidate)
        return;
    const int shown = (static_cast<unsigned short>(m_bIntegerData) == 0xFFFF) ? SW_SHOW : SW_HIDE;
    for (int id : {IDC_TRUE_SATURATION_INDICATOR, IDC_TRUE_DARK_INDICATOR})
        if (CWnd* box = GetDlgItem(id))
            box->ShowWindow(shown);
    ShowIndicators(this, m_pSchemes, IDC_TRUE_SATURATION_INDICATOR, IDC_TRUE_DARK_INDICATOR);
    CheckDlgButton(IDC_TRUE_HUE_ONLY, CQzColor::GetHueOnly() ? BST_CHECKED : BST_UNCHECKED);
}

void CTrueColorSchemeDlg::OnSaturationIndicator()
{
    const bool checked = IsDlgButtonChecked(IDC_TRUE_SATURATION_INDICATOR) == BST_CHECKED;
    ApplyIndicator(m_pSchemes, false, checked);
    // The host is told after the collection has changed, so that a redraw it starts finds the new
    // state.
    ColorHost().Changed(m_pScheme.p);
    RecordSaturationIndicatorLine(checked);
}

void CTrueColorSchemeDlg::OnDarkLevelIndicator()
{
    const bool checked = IsDlgButtonChecked(IDC_TRUE_DARK_INDICATOR) == BST_CHECKED;
    // The second argument picks the indicator: true for black level, false for saturation.
    ApplyIndicator(m_pSchemes, true, checked);
    ColorHost().Changed(m_pScheme.p);
    RecordBlackLevelIndicatorLine(checked);
}

void CTrueColorSchemeDlg::OnHueOnly()
{
    // The flag lives in CQzColor and not in a scheme, so no scheme is reported as changed.
    CQzColor::SetHueOnly(IsDlgButtonChecked(IDC_TRUE_HUE_ONLY) == BST_CHECKED ? 1 : 0);
}

LRESULT CTrueColorSchemeDlg::OnColorSystemChanged(WPARAM, LPARAM)
{
    // The message parameters are ignored and the flag is read again, which keeps the box right
    // whoever changed it.
    if (m_hWnd)
        CheckDlgButton(IDC_TRUE_HUE_ONLY, CQzColor::GetHueOnly() ? BST_CHECKED : BST_UNCHECKED);
    return 1;
}

void CTrueColorSchemeDlg::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    if (state != WA_INACTIVE)
        CTintsetDialog::OnActivate(state, other, minimized);
}

void CTrueColorSchemeDlg::OnShowWindow(BOOL show, UINT status)
{
    if (show)
        CTintsetDialog::OnShowWindow(show, status);
}

HRESULT NewTrueColorDlg(IUnknown* outer, REFIID iid, void** object)
{
    return NewDialogObject<CTrueColorSchemeDlg>(outer, iid, object);
}

} // namespace lw::tintsetdlg
