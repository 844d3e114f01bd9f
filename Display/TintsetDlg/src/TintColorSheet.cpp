/*
 * Receives the scheme, collections, view data and callback through its interface methods, keeps
 * them, and copies them into the two member pages, which work on their own copies. Most setters
 * end in OnUpdateData, which reloads the sheet's indicators and then both pages. OnInitDialog
 * builds the child sheet and measures it, and PlaceSheet relies on that size whenever it lays the
 * child out. The transmitted-data flag decides whether the colour page is present and which
 * blending mode disables the controls.
 */
#include "TintColorSheet.h"

#include "LutTintLines.h"
#include "TintColorSheetRes.h"

#include "mfc/afxdd_.h"

#include <algorithm>

namespace lw::tintsetdlg
{

IMPLEMENT_DYNAMIC(CTintcolorSheet, CTintsetDialog)

namespace
{

// Replaces a held interface with the one queried from object. The old reference goes first, so a
// null object or a failed query leaves the pointer empty instead of keeping the previous scheme or
// collection.
template <class I> void Hold(CComPtr<I>& held, IUnknown* object, REFIID iid)
{
    held.Release();
    if (object)
        object->QueryInterface(iid, reinterpret_cast<void**>(&held));
}

} // namespace

BEGIN_MESSAGE_MAP(CTintcolorSheet, CTintsetDialog)
ON_BN_CLICKED(IDC_SHEET_SATURATION_INDICATOR, &CTintcolorSheet::OnSaturationIndicator)
ON_BN_CLICKED(IDC_SHEET_DARK_INDICATOR, &CTintcolorSheet::OnDarkLevelIndicator)
ON_WM_ACTIVATE()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CTintcolorSheet::CTintcolorSheet() : CTintsetDialog(IDD_TINTCOLOR_SHEET, nullptr, TRUE)
{
}

CTintcolorSheet::~CTintcolorSheet()
{
    // The windows go while the page members still exist, the child sheet before its parent.
    if (m_Sheet.m_hWnd)
        m_Sheet.DestroyWindow();
    if (m_hWnd)
        DestroyWindow();
}

STDMETHODIMP_(HWND) CTintcolorSheet::CreateDialog(HWND hParent)
{
    // A repeated call returns the existing window and ignores hParent.
    if (m_hWnd)
        return m_hWnd;
    if (!Create(IDD_TINTCOLOR_SHEET, CWnd::FromHandle(hParent)))
        return nullptr;
    return m_hWnd;
}

BOOL CTintcolorSheet::OnInitDialog()
{
    CTintsetDialog::OnInitDialog();
    m_bColorPageAdded = FALSE;
    // The cursor position is saved here and restored at the end, so that creating and placing the
    // windows leaves it where the user had it.
    POINT cursor{};
    ::GetCursorPos(&cursor);
    m_Sheet.AddPage(&m_IntensityPage);
    // When SetTDPage came before the window, the colour page is never added. The flag records
    // this, so RemovePage is only called for a page that is in the sheet.
    if (!m_bTDPage) {
        m_Sheet.AddPage(&m_ColorPage);
        m_bColorPageAdded = TRUE;
    }
    m_Sheet.Create(this, WS_CHILD | WS_VISIBLE, 0);
    // Must be measured before PlaceSheet, which moves the child and takes this size as its
    // minimum.
    if (m_Sheet.m_hWnd) {
        CRect made;
        m_Sheet.GetWindowRect(&made);
        m_sheetSize = made.Size();
    }
    CRect client, box;
    GetClientRect(&client);
    // The child sheet starts below the dark-level indicator, whose rectangle comes in screen
    // coordinates and has to be converted first.
    if (CWnd* dark = GetDlgItem(IDC_SHEET_DARK_INDICATOR)) {
        dark->GetWindowRect(&box);
        ScreenToClient(&box);
        client.top = box.bottom;
    }
    PlaceSheet(client);
    ::SetCursorPos(cursor.x, cursor.y);
    return TRUE;
}

void CTintcolorSheet::PlaceSheet(CRect client)
{
    // Example: a client width of 200 with a child 300 wide shrinks to 1..199, then the right edge
    // becomes max(199, 1 + 300) = 301.
    client.DeflateRect(1, 1);
    // Never smaller than its pages: the sheet grows to hold all of the child sheet.
    client.right = std::max(client.right, client.left + m_sheetSize.cx);
    client.bottom = std::max(client.bottom, client.top + m_sheetSize.cy);
    if (m_Sheet.m_hWnd) {
        m_Sheet.MoveWindow(&client, TRUE);
        GrowToHold(m_Sheet.m_hWnd);
    }
    SetWindowText("ColorScheme");
    if (m_Sheet.m_hWnd)
        m_Sheet.SetWindowText("Settings");
}

STDMETHODIMP CTintcolorSheet::SetColorScheme(IDispatch* pColorScheme)
{
    // Order matters: the colour page's pointer is queried from m_pScheme, so it ends up empty when
    // the object has no IColorScheme. The sheet's own multi-channel pointer is queried from the
    // argument directly.
    Hold(m_pScheme, pColorScheme, IID_IColorScheme);
    Hold(m_ColorPage.m_pMultiScheme, m_pScheme, IID_IMultiColorScheme);
    Hold(m_pMultiScheme, pColorScheme, IID_IMultiColorScheme);
    m_IntensityPage.SetColorScheme(m_pScheme);
    return OnUpdateData();
}

STDMETHODIMP CTintcolorSheet::SetColorSchemes(IDispatch* pColorSchemes)
{
    Hold(m_pSchemes, pColorSchemes, IID_IColorSchemeCollection);
    m_ColorPage.m_pSchemes = m_pSchemes;
    m_IntensityPage.m_scaling.TakeColorSchemes(m_pSchemes);
    return OnUpdateData();
}

STDMETHODIMP CTintcolorSheet::SetChannelStretches(IDispatch* pChannelStretches)
{
    Hold(m_pStretches, pChannelStretches, IID_IChannelStretchCollection);
    m_ColorPage.m_pStretches = m_pStretches;
    m_IntensityPage.m_scaling.TakeStretches(m_pStretches);
    return OnUpdateData();
}

STDMETHODIMP CTintcolorSheet::SetViewInfo(LONG iViewIndex, LONG nChannels, BOOL bIntegerData)
{
    m_iViewIndex = iViewIndex;
    m_nChannels = nChannels;
    m_ColorPage.m_iViewIndex = iViewIndex;
    m_ColorPage.m_nChannels = nChannels;
    m_ColorPage.m_nChannelTotal = nChannels;
    m_IntensityPage.m_scaling.m_iViewIndex = iViewIndex;
    m_IntensityPage.m_scaling.m_nChannels = nChannels;
    // Keeps the low 16 bits: -1 becomes 0xFFFF, the only value DoDataExchange takes as integer
    // data.
    m_bIntegerData = static_cast<VARIANT_BOOL>(bIntegerData & 0xFFFF);
    return OnUpdateData();
}

STDMETHODIMP CTintcolorSheet::SetCallback(HWND hNotifyWnd, UINT uNotifyMsg)
{
    // The target is held in three places, and all three must be set together or one page would go
    // on notifying the former window.
    m_notify.Set(hNotifyWnd, uNotifyMsg);
    m_ColorPage.m_notify.Set(hNotifyWnd, uNotifyMsg);
    m_IntensityPage.m_scaling.m_notify.Set(hNotifyWnd, uNotifyMsg);
    return S_OK;
}

STDMETHODIMP CTintcolorSheet::OnUpdateData()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        UpdateData(FALSE);
    m_IntensityPage.Refresh();
    m_ColorPage.Refresh();
    return S_OK;
}

STDMETHODIMP CTintcolorSheet::SetDocument(IDispatch* pDocument)
{
    m_ColorPage.SetDocument(pDocument);
    return S_OK;
}

STDMETHODIMP CTintcolorSheet::SetBlendingMode(LONG iBlendingMode)
{
    m_iBlendingMode = iBlendingMode;
    ApplyBlendingMode();
    if (m_hWnd && ::IsWindow(m_hWnd))
        UpdateData(FALSE);
    return S_OK;
}

void CTintcolorSheet::ApplyBlendingMode()
{
    m_IntensityPage.m_bHideChannelSelection = m_bTDPage != 0;
    // The disabling mode depends on the page kind: 1 on the transmitted-data page, 2 otherwise.
    // Mode 2 therefore disables an ordinary sheet but leaves a transmitted-data one enabled.
    const BOOL enable = m_bTDPage ? m_iBlendingMode != 1 : m_iBlendingMode != 2;
    if (m_IntensityPage.m_hWnd && ::IsWindow(m_IntensityPage.m_hWnd))
        m_IntensityPage.EnableControls(enable);
    if (m_ColorPage.m_hWnd && ::IsWindow(m_ColorPage.m_hWnd))
        m_ColorPage.EnableControls(enable);
    // The tabs are disabled as well, so the user can't switch pages meanwhile.
    if (m_Sheet.m_hWnd)
        if (HWND tabs = m_Sheet.GetTabControl())
            ::EnableWindow(tabs, enable);
}

STDMETHODIMP CTintcolorSheet::SetTDPage(BOOL bTDPage)
{
    // Only a low word of 0xFFFF, as in VARIANT_TRUE, turns the mode on; a plain 1 clears it.
    if ((bTDPage & 0xFFFF) != 0xFFFF) {
        m_bTDPage = 0;
        return S_OK;
    }
    m_bTDPage = 1;
    if (m_bColorPageAdded) {
        m_Sheet.RemovePage(&m_ColorPage);
        m_bColorPageAdded = FALSE;
    }
    if (!m_hWnd)
        return S_OK;
    CRect window, client;
    GetWindowRect(&window);
    // In client coordinates the window's top is 0 when there is no frame above the client area.
    // The child then starts at 5, plus the pixel PlaceSheet takes off.
    ScreenToClient(&window);
    GetClientRect(&client);
    client.top = window.top + 5;
    PlaceSheet(client);
    m_IntensityPage.HideChannelSelection(0, -30);
    return S_OK;
}

void CTintcolorSheet::DoDataExchange(CDataExchange* pDX)
{
    CTintsetDialog::DoDataExchange(pDX);
    if (pDX->m_bSaveAndValidate)
        return;
    // The indicators and their label need both an ordinary sheet and integer data.
    const int shown = !m_bTDPage && static_cast<unsigned short>(m_bIntegerData) == 0xFFFF ? SW_SHOW : SW_HIDE;
    for (int id : {IDC_SHEET_SATURATION_INDICATOR, IDC_SHEET_DARK_INDICATOR, IDC_SHEET_OPTIONS_LABEL})
        if (CWnd* item = GetDlgItem(id))
            item->ShowWindow(shown);
    ShowIndicators(this, m_pSchemes, IDC_SHEET_SATURATION_INDICATOR, IDC_SHEET_DARK_INDICATOR);
}

void CTintcolorSheet::OnSaturationIndicator()
{
    const bool checked = IsDlgButtonChecked(IDC_SHEET_SATURATION_INDICATOR) == BST_CHECKED;
    // The collection is changed before the host is told, so a host that reads it on the
    // notification finds the new state. False selects the saturation indicator.
    ApplyIndicator(m_pSchemes, false, checked);
    ColorHost().Changed(m_pScheme.p);
    RecordSaturationIndicatorLine(checked);
}

void CTintcolorSheet::OnDarkLevelIndicator()
{
    const bool checked = IsDlgButtonChecked(IDC_SHEET_DARK_INDICATOR) == BST_CHECKED;
    // Same sequence as for saturation, with true selecting the dark-level indicator.
    ApplyIndicator(m_pSchemes, true, checked);
    ColorHost().Changed(m_pScheme.p);
    RecordBlackLevelIndicatorLine(checked);
}

void CTintcolorSheet::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    if (state != WA_INACTIVE)
        CTintsetDialog::OnActivate(state, other, minimized);
}

void CTintcolorSheet::OnShowWindow(BOOL show, UINT status)
{
    if (show)
        CTintsetDialog::OnShowWindow(show, status);
}

HRESULT NewTintcolorSheet(IUnknown* outer, REFIID iid, void** object)
{
    return NewDialogObject<CTintcolorSheet>(outer, iid, object);
}

} // namespace lw::tintsetdlg
