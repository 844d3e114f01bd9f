// The scheme choosers.

#include "SchemeDlg.h"

#include "../res/SchemeDlgRes.h"
#include "TintsetFormat.h"

#include "BString.h"
#include "com/combstr.h"
#include "com/comptr.h"
#include "com/objbase.h"

#include <cmath>
#include <string>

namespace lw::tintsetdlg
{
namespace
{

// True as the hosted dialogs receive it: all bits set (the tint sheet tests all 16 low bits).
constexpr BOOL kAllBitsTrue = -1;

// Accepts a null pointer, and leaves null behind, so clearing the same member twice (ReleaseHosted
// and then the destructor) releases it once.
template <class T> void ReleaseAndClear(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// The interface I of the argument, or null.
template <class I> I* QueryOf(IUnknown* object)
{
    // A non-null result carries the reference QueryInterface added; the caller owns it and has to
    // release it.
    I* result = nullptr;
    if (!object || FAILED(object->QueryInterface(QZ_UUIDOF(I), reinterpret_cast<void**>(&result))))
        return nullptr;
    return result;
}

// Calls the dispatch method name with the arguments (in order); false when the name is unknown
// or the call fails.
bool CallByName(IDispatch* object, const char16_t* name, std::initializer_list<CComVariant> args,
                VARIANT* result = nullptr)
{
    DISPID dispid = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid)))
        return false;
    // IDispatch::Invoke wants the arguments last to first, so the list is copied and turned round:
    // a call with (view, channels) travels as {channels, view}.
    std::vector<CComVariant> reversed(args.begin(), args.end());
    std::reverse(reversed.begin(), reversed.end());
    DISPPARAMS params{};
    params.cArgs = static_cast<UINT>(reversed.size());
    // The cast relies on CComVariant having exactly the layout of VARIANT. The copies in the
    // vector stay alive until Invoke has returned.
    params.rgvarg = reversed.empty() ? nullptr : reinterpret_cast<VARIANT*>(reversed.data());
    return SUCCEEDED(object->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result,
                                    nullptr, nullptr));
}

// Nearest whole number for values from zero up: 49.6 becomes 50.1 and is cut to 50. The cast cuts
// toward zero, so this does not hold for negative values; -3 gives -2.
LONG Rounded(double value)
{
    return static_cast<LONG>(value + 0.5);
}

} // namespace

// --- CSchemeChooser ---

IMPLEMENT_DYNAMIC(CSchemeChooser, CTintsetDialog)

BEGIN_MESSAGE_MAP(CSchemeChooser, CTintsetDialog)
ON_COMMAND(IDC_SCHEME_OPTIONS, &CSchemeChooser::OnProperties)
END_MESSAGE_MAP()

CSchemeChooser::CSchemeChooser(UINT templateId, BOOL tdFlag)
    : CTintsetDialog(templateId, nullptr, TRUE), m_bTDFlag(tdFlag)
{
}

// The page and the control are separate references and each needs its own release. The hosted
// dialog's references go first, before the document, stretches and collection that were handed to
// it.
CSchemeChooser::~CSchemeChooser()
{
    ReleaseAndClear(m_pSchemePage);
    ReleaseAndClear(m_pSchemeControl);
    ReleaseAndClear(m_pDocument);
    ReleaseAndClear(m_pStretches);
    ReleaseAndClear(m_pSchemes);
}

// UpdateData(FALSE) runs the derived DoDataExchange in its loading direction. Without a window it
// does nothing, which lets the setters be called before the dialog is created.
void CSchemeChooser::Refresh()
{
    if (m_hWnd)
        UpdateData(FALSE);
}

// With both pointers null the setters go back to storing only, and the next DoSetCallback tries to
// create a hosted dialog again.
void CSchemeChooser::ReleaseHosted()
{
    ReleaseAndClear(m_pSchemePage);
    ReleaseAndClear(m_pSchemeControl);
}

void CSchemeChooser::ShowHostedStatus(const CString& text)
{
    // Kept before the window test, so that a text set early is shown when OnInitDialog passes
    // m_strStatus in again.
    m_strStatus = text;
    if (!m_hWnd)
        return;
    if (CWnd* status = GetDlgItem(IDC_SCHEME_STATUS)) {
        status->SetWindowText(text);
        status->ShowWindow(text.IsEmpty() ? SW_HIDE : SW_SHOW);
    }
}

BOOL CSchemeChooser::OnInitDialog()
{
    BOOL result = CTintsetDialog::OnInitDialog();
    SetWindowText("ColorSchemes");
    ShowHostedStatus(m_strStatus);
    return result;
}

HWND CSchemeChooser::DoCreateDialog(HWND hParent)
{
    // A second call hands back the existing window and ignores hParent; creating twice on one
    // object is not possible.
    if (m_hWnd)
        return m_hWnd;
    if (!Create(m_nTemplate, CWnd::FromHandle(hParent)))
        return nullptr;
    return m_hWnd;
}

// Replaces the hosted dialog with that of the view's active scheme. It returns S_OK on every path:
// a scheme without a usable dialog is reported in the status line, not through the result.
HRESULT CSchemeChooser::DoCreateSchemeDialog()
{
    // Both the collection and the window are needed, since the window is the parent given to
    // CreateControl. Coming too early is no error; a later SetCallback or mode change tries again.
    if (!m_pSchemes || !m_hWnd)
        return S_OK;
    // The old references have to go before CreateControl writes the new pointer over
    // m_pSchemeControl, or the old control would never be released.
    ReleaseHosted();
    LONG active = 0;
    CComPtr<IColorScheme> scheme;
    if (FAILED(m_pSchemes->get_ActiveColorSchemeIndex(m_iViewIndex, &active)) ||
        FAILED(m_pSchemes->get_Item(active, &scheme)) || !scheme) {
        ShowHostedStatus("");
        return S_OK;
    }
    // The name serves the failure message alone. If it is empty or cannot be read, a general
    // wording takes its place.
    CComBSTR name;
    scheme->get_Name(&name);
    const CString label = name.Length() ? CString(name.m_str) : CString("This color mode");
    {
        // The block ends the life of resources right after CreateControl, before the failure
        // message or the hand-over runs.
        CDialogResources resources;
        scheme->CreateControl(reinterpret_cast<LONG_PTR>(m_hWnd), &m_pSchemeControl);
    }
    CComPtr<IOleWindow> window;
    HWND hosted = nullptr;
    if (m_pSchemeControl) {
        m_pSchemePage = QueryOf<ITintsetPage>(m_pSchemeControl);
        // Assigned to the raw member because QueryOf already returns an owned reference; the smart
        // pointer takes it over without a second AddRef.
        window.p = QueryOf<IOleWindow>(m_pSchemeControl);
        if (window)
            window->GetWindow(&hosted);
    }
    // All three are required: the control to keep the dialog, the page to pass state to it and the
    // window handle to place it.
    if (!m_pSchemeControl || !m_pSchemePage || !hosted) {
        // Nothing half-made stays: the passed-on calls only store until a dialog is hosted.
        ReleaseHosted();
        CString text;
        text.Format("%s has no settings dialog.", static_cast<const char*>(label));
        ShowHostedStatus(text);
        Refresh();
        return S_OK;
    }
    ShowHostedStatus("");
    // Shown too: the scheme dialogs' templates are not visible by themselves.
    ::SetWindowPos(hosted, nullptr, 0, HostedTop(), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    GrowToHold(hosted);
    // HandOver uses m_pSchemePage without a test, so it may run only after the check above. It
    // replays whatever the setters stored before this dialog existed.
    HandOver();
    Refresh();
    return S_OK;
}

// The new interface is queried before the old one is released, so passing the collection already
// held cannot destroy it in between. An object without the interface, or null, leaves m_pSchemes
// null. The collection is not forwarded from here; a hosted page receives it through HandOver.
HRESULT CSchemeChooser::DoSetColorSchemes(IDispatch* pColorSchemes)
{
    IColorSchemeCollection* schemes = QueryOf<IColorSchemeCollection>(pColorSchemes);
    ReleaseAndClear(m_pSchemes);
    m_pSchemes = schemes;
    Refresh();
    return S_OK;
}

HRESULT CSchemeChooser::DoSetChannelStretches(IDispatch* pChannelStretches)
{
    // Acquired before the old reference is dropped, for the same reason as in DoSetColorSchemes.
    // The member holds the queried interface, while a hosted page gets the caller's pointer as it
    // came.
    IChannelStretchCollection* stretches = QueryOf<IChannelStretchCollection>(pChannelStretches);
    ReleaseAndClear(m_pStretches);
    m_pStretches = stretches;
    if (m_pSchemePage)
        m_pSchemePage->SetChannelStretches(pChannelStretches);
    return S_OK;
}

HRESULT CSchemeChooser::DoSetViewInfo(LONG iViewIndex, LONG nChannels, BOOL bIntegerData)
{
    // Stored even when a page is hosted, because HandOver has to repeat the values to each later
    // dialog. A new view index does not by itself replace the hosted dialog.
    m_iViewIndex = iViewIndex;
    m_nChannels = nChannels;
    m_bViewFlag = bIntegerData;
    if (m_pSchemePage)
        m_pSchemePage->SetViewInfo(iViewIndex, nChannels, bIntegerData);
    Refresh();
    return S_OK;
}

// The setter that brings the hosted dialog to life, so the collection and the window should be in
// place before it. While there is no control each call tries again, also after a failed attempt;
// once there is one, only the new target is passed on.
HRESULT CSchemeChooser::DoSetCallback(HWND hNotifyWnd, UINT uNotifyMsg)
{
    m_callback.Set(hNotifyWnd, uNotifyMsg);
    if (!m_pSchemeControl)
        DoCreateSchemeDialog();
    else if (m_pSchemePage)
        m_pSchemePage->SetCallback(hNotifyWnd, uNotifyMsg);
    return S_OK;
}

HRESULT CSchemeChooser::DoOnUpdateData()
{
    if (m_pSchemePage)
        m_pSchemePage->OnUpdateData();
    return S_OK;
}

HRESULT CSchemeChooser::DoSetDocument(IDispatch* pDocument)
{
    // AddRef comes before the release of the old document, so setting the same document again
    // never drops its count to zero.
    if (pDocument)
        pDocument->AddRef();
    ReleaseAndClear(m_pDocument);
    m_pDocument = pDocument;
    if (m_pSchemePage)
        m_pSchemePage->SetDocument(pDocument);
    return S_OK;
}

// Runs the property page modally through late-bound calls by name. The three setters must come
// before DoModal, and their results are ignored: a page lacking one of these methods is still
// shown. The host is notified only after OK.
void CSchemeChooser::OnProperties()
{
    CComPtr<IDispatch> page;
    if (FAILED(::CoCreateInstance(CLSID_ColorSchemePropPage, nullptr, CLSCTX_ALL, IID_IDispatch,
                                  reinterpret_cast<void**>(&page))) ||
        !page)
        return;
    CallByName(page, u"SetColorSchemes", {CComVariant(static_cast<IDispatch*>(m_pSchemes))});
    CallByName(page, u"SetCallback",
               {CComVariant(LongFromHandle(m_callback.Window())),
                CComVariant(static_cast<LONG>(m_callback.Message()))});
    CallByName(page, u"SetViewInfo", {CComVariant(m_iViewIndex), CComVariant(m_nChannels)});
    CComVariant result;
    // DoModal may answer in another variant type, so the result is converted to VT_I4 before lVal
    // is read. A failed call or conversion counts as not confirmed.
    if (CallByName(page, u"DoModal", {CComVariant(LongFromHandle(m_hWnd))}, &result) &&
        SUCCEEDED(result.ChangeType(VT_I4)) && result.lVal == IDOK)
        ColorHost().Edited(m_pSchemes);
}

// --- CSchemeDlg ---

IMPLEMENT_DYNAMIC(CSchemeDlg, CSchemeChooser)

BEGIN_MESSAGE_MAP(CSchemeDlg, CSchemeChooser)
ON_CBN_SELENDOK(IDC_SCHEME_MODE, &CSchemeDlg::OnModeSelEndOk)
END_MESSAGE_MAP()

CSchemeDlg::CSchemeDlg() : CSchemeChooser(IDD_SCHEME_DLG, FALSE)
{
}

CSchemeDlg::~CSchemeDlg() = default;

// The list's rectangle comes in screen coordinates and is converted to client ones. A list ending
// at 40 puts the hosted dialog at 45, leaving a gap of five pixels.
int CSchemeDlg::HostedTop()
{
    CRect list;
    m_ModeList.GetWindowRect(&list);
    ScreenToClient(&list);
    return list.bottom + 5;
}

// Repeats the stored setters to a dialog that has just been created. Stretches or a document that
// were never set go over as null.
void CSchemeDlg::HandOver()
{
    m_pSchemePage->SetChannelStretches(m_pStretches);
    m_pSchemePage->SetViewInfo(m_iViewIndex, m_nChannels, m_bViewFlag);
    m_pSchemePage->SetCallback(m_callback.Window(), m_callback.Message());
    m_pSchemePage->SetColorSchemes(m_pSchemes);
    m_pSchemePage->SetDocument(m_pDocument);
    m_pSchemePage->SetBlendingMode(m_iBlendingMode);
    m_pSchemePage->SetTDPage(FALSE);
}

void CSchemeDlg::DoDataExchange(CDataExchange* pDX)
{
    CSchemeChooser::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SCHEME_MODE, m_ModeList);
    // Nothing is read back here: a choice in the list takes effect in OnModeSelEndOk. Only the
    // loading direction goes on and rebuilds the list, which therefore happens at every Refresh.
    if (pDX->m_bSaveAndValidate)
        return;
    FillModeList();
    // A TD page keeps its mode list disabled, also when the window came after SetTDPage.
    if (m_bTDFlag)
        m_ModeList.EnableWindow(FALSE);
}

// Entries and collection indexes drift apart because schemes can be skipped, so each entry carries
// its index as item data. With four schemes and index 1 skipped, index 2 may be entry 1 while its
// data stays 2.
void CSchemeDlg::FillModeList()
{
    const bool trueColor = ColorHost().ChannelsInNanometres();
    if (!m_pSchemes)
        return;
    LONG active = 0;
    m_pSchemes->get_ActiveColorSchemeIndex(m_iViewIndex, &active);
    m_ModeList.ResetContent();
    LONG count = 0;
    m_pSchemes->get_Count(&count);
    // Stays at the first entry when the active scheme was skipped, so the shown selection is then
    // not the active scheme. SetCurSel sends no selection notification, so filling the list does
    // not activate anything.
    int selected = 0;
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IColorScheme> scheme;
        if (FAILED(m_pSchemes->get_Item(i, &scheme)) || !scheme)
            continue;
        // Schemes answering ITrueColorScheme are listed only when the host reports channels in
        // nanometres. The query is the test; its reference is dropped at the end of the block.
        if (!trueColor) {
            CComPtr<ITrueColorScheme> tc;
            if (SUCCEEDED(scheme->QueryInterface(IID_ITrueColorScheme, reinterpret_cast<void**>(&tc))) && tc)
                continue;
        }
        CComBSTR name;
        if (FAILED(scheme->get_Name(&name)) || !name || name.Length() == 0)
            continue;
        const int entry = m_ModeList.AddString(CString(name.m_str));
        if (entry < 0)
            continue;
        m_ModeList.SetItemData(entry, static_cast<DWORD_PTR>(i));
        if (i == active)
            selected = entry;
    }
    m_ModeList.SetCurSel(selected);
}

void CSchemeDlg::OnModeSelEndOk()
{
    const int entry = m_ModeList.GetCurSel();
    if (entry < 0 || !m_pSchemes)
        return;
    // The collection index comes from the item data, since the entry's position may differ from
    // it.
    const LONG index = static_cast<LONG>(m_ModeList.GetItemData(entry));
    // Has to precede CreateSchemeDialog, which reads the active index back from the collection to
    // decide whose dialog to host.
    m_pSchemes->put_ActiveColorSchemeIndex(m_iViewIndex, index);
    ColorHost().Changed(m_pSchemes);
    CreateSchemeDialog();
    // The macro statement counts modes from one: collection index 2 is recorded as ColorMode = 3.
    RecordLine(FormatBstr(u"DataDocuments.ActiveView.ColorSettings.ColorMode = %i\r", index + 1));
    ColorHost().SyncRelatedScheme();
}

// The flag only ever disables the list: a later FALSE is stored and passed on but does not enable
// it again. The window test covers a call before the list control exists.
STDMETHODIMP CSchemeDlg::SetTDPage(BOOL bTDPage)
{
    m_bTDFlag = bTDPage;
    if (bTDPage && m_ModeList.m_hWnd)
        m_ModeList.EnableWindow(FALSE);
    if (m_pSchemePage)
        m_pSchemePage->SetTDPage(bTDPage);
    Refresh();
    return S_OK;
}

STDMETHODIMP CSchemeDlg::SetBlendingMode(LONG iBlendingMode)
{
    m_iBlendingMode = iBlendingMode;
    if (m_pSchemePage)
        m_pSchemePage->SetBlendingMode(iBlendingMode);
    Refresh();
    return S_OK;
}

// --- CSchemeTDDlg ---

IMPLEMENT_DYNAMIC(CSchemeTDDlg, CSchemeChooser)

BEGIN_MESSAGE_MAP(CSchemeTDDlg, CSchemeChooser)
ON_BN_CLICKED(IDC_TD_SPECTRAL, &CSchemeTDDlg::OnSpectralClicked)
ON_BN_CLICKED(IDC_TD_TRANS, &CSchemeTDDlg::OnTransClicked)
ON_COMMAND(IDC_TD_SPECTRAL_SHARE, &CSchemeTDDlg::OnSpectralShare)
ON_COMMAND(IDC_TD_TRANS_SHARE, &CSchemeTDDlg::OnTransShare)
ON_COMMAND(IDC_TD_SLICE, &CSchemeTDDlg::OnSliceChanged)
ON_BN_CLICKED(IDC_TD_ACTUAL, &CSchemeTDDlg::OnSliceMode)
ON_BN_CLICKED(IDC_TD_REFERENCE, &CSchemeTDDlg::OnSliceMode)
ON_BN_CLICKED(IDC_TD_FIXED, &CSchemeTDDlg::OnSliceMode)
END_MESSAGE_MAP()

CSchemeTDDlg::CSchemeTDDlg() : CSchemeChooser(IDD_SCHEME_TD_DLG, TRUE)
{
    // Starting values for the time before the window exists; OnInitDialog sets them again on the
    // live controls. The slice range is provisional until SetTDZStack gives the real one, while
    // the two shares start at 50 each and so add up to 100.
    m_SliceEdit.SetRange(0, 1, 0.01, nullptr, FALSE);
    m_SliceEdit.SetFormat("%.0lf");
    m_SliceEdit.SetValue(0.5);
    for (CLogScrollEdit* share : {&m_SpectralShare, &m_TransShare}) {
        share->SetRange(0, 100, 1, nullptr, FALSE);
        share->SetFormat("%.0lf");
        share->SetValue(50);
    }
}

CSchemeTDDlg::~CSchemeTDDlg() = default;

// The hosted dialog starts directly at the lower edge of the slice field, with no gap.
int CSchemeTDDlg::HostedTop()
{
    CRect slice;
    m_SliceEdit.GetWindowRect(&slice);
    ScreenToClient(&slice);
    return slice.bottom;
}

// Differs from CSchemeDlg: the page is marked as a TD page before it gets the blending mode, and
// the last argument of SetViewInfo is FALSE whatever m_bViewFlag holds.
void CSchemeTDDlg::HandOver()
{
    m_pSchemePage->SetChannelStretches(m_pStretches);
    m_pSchemePage->SetViewInfo(m_iViewIndex, m_nChannels, FALSE);
    m_pSchemePage->SetCallback(m_callback.Window(), m_callback.Message());
    m_pSchemePage->SetColorSchemes(m_pSchemes);
    m_pSchemePage->SetDocument(m_pDocument);
    m_pSchemePage->SetTDPage(kAllBitsTrue);
    m_pSchemePage->SetBlendingMode(m_iBlendingMode);
}

BOOL CSchemeTDDlg::OnInitDialog()
{
    BOOL result = CSchemeChooser::OnInitDialog();
    m_SpectralShare.SetUnit(" %");
    m_TransShare.SetUnit(" %");
    // Setting each field to its own value brings what was stored before creation into the controls
    // that now exist. EnableShares and ShowZStack likewise repeat settings made too early to be
    // shown.
    m_SpectralShare.SetValue(m_SpectralShare.GetValue(), TRUE);
    m_TransShare.SetValue(m_TransShare.GetValue(), TRUE);
    m_SliceEdit.SetValue(m_SliceEdit.GetValue(), TRUE);
    EnableShares();
    ShowZStack();
    return result;
}

void CSchemeTDDlg::DoDataExchange(CDataExchange* pDX)
{
    CSchemeChooser::DoDataExchange(pDX);
    DDX_LogScrollEdit(pDX, IDC_TD_TRANS_SHARE, m_TransShare);
    DDX_LogScrollEdit(pDX, IDC_TD_SPECTRAL_SHARE, m_SpectralShare);
    DDX_LogScrollEdit(pDX, IDC_TD_SLICE, m_SliceEdit);
    DDX_Check(pDX, IDC_TD_TRANS, m_bTrans);
    DDX_Check(pDX, IDC_TD_SPECTRAL, m_bSpectral);
    // The three slice buttons are bound as controls, not as values. Their checks are written by
    // ShowZStack and read by OnSliceMode.
    DDX_Control(pDX, IDC_TD_ACTUAL, m_Actual);
    DDX_Control(pDX, IDC_TD_REFERENCE, m_Reference);
    DDX_Control(pDX, IDC_TD_FIXED, m_Fixed);
}

// Mode 0 uses both parts, so only then is there a ratio to set. Each field is tested for a window
// because SetBlendingMode may come before creation.
void CSchemeTDDlg::EnableShares()
{
    const BOOL both = m_iBlendingMode == 0;
    if (m_SpectralShare.m_hWnd)
        m_SpectralShare.EnableWindow(both);
    if (m_TransShare.m_hWnd)
        m_TransShare.EnableWindow(both);
}

STDMETHODIMP CSchemeTDDlg::SetTDPage(BOOL bTDPage)
{
    m_bTDFlag = bTDPage;
    if (m_pSchemePage)
        m_pSchemePage->SetTDPage(bTDPage);
    Refresh();
    return S_OK;
}

// Mode 0 checks both boxes, 1 only the spectral one and 2 only the other. Any other number is
// stored and passed on but leaves the boxes as they are. The final Refresh moves the members into
// the check boxes.
STDMETHODIMP CSchemeTDDlg::SetBlendingMode(LONG iBlendingMode)
{
    m_iBlendingMode = iBlendingMode;
    switch (iBlendingMode) {
    case 0:
        m_bSpectral = m_bTrans = TRUE;
        break;
    case 1:
        m_bSpectral = TRUE;
        m_bTrans = FALSE;
        break;
    case 2:
        m_bSpectral = FALSE;
        m_bTrans = TRUE;
        break;
    default:
        break;
    }
    EnableShares();
    if (m_pSchemePage) {
        m_pSchemePage->SetTDPage(kAllBitsTrue);
        m_pSchemePage->SetBlendingMode(iBlendingMode);
    }
    Refresh();
    return S_OK;
}

STDMETHODIMP CSchemeTDDlg::SetTDZStack(BOOL bZStack, LONG nSlices, LONG iZSliceMode, LONG iSlice)
{
    m_bZStackSet = true;
    m_bZStack = bZStack;
    m_nSlices = nSlices;
    m_iZSliceMode = iZSliceMode;
    // iSlice counts from zero, the field from one: iSlice 4 of 10 slices shows 5 in the range 1 to
    // 10. OnSliceChanged subtracts the one again.
    m_iFixedSlice = iSlice + 1;
    // The range is set before the value, so the new slice is placed in the new range and not in
    // that of an earlier stack.
    m_SliceEdit.SetRange(1, nSlices, 1, nullptr, FALSE);
    m_SliceEdit.SetFormat("%.0lf");
    m_SliceEdit.SetValue(iSlice + 1, TRUE);
    ShowZStack();
    return S_OK;
}

void CSchemeTDDlg::ShowZStack()
{
    if (!m_hWnd || !m_bZStackSet)
        return;
    // SetCheck does not clear the other buttons of a group, so all three are cleared before one is
    // set. A mode outside 0 to 2 leaves none checked.
    m_Actual.SetCheck(BST_UNCHECKED);
    m_Reference.SetCheck(BST_UNCHECKED);
    m_Fixed.SetCheck(BST_UNCHECKED);
    switch (m_iZSliceMode) {
    case 0:
        m_Actual.SetCheck(BST_CHECKED);
        m_SliceEdit.EnableWindow(FALSE);
        break;
    case 1:
        m_Reference.SetCheck(BST_CHECKED);
        m_SliceEdit.EnableWindow(FALSE);
        break;
    case 2:
        m_Fixed.SetCheck(BST_CHECKED);
        m_SliceEdit.EnableWindow(TRUE);
        break;
    default:
        break;
    }
    // Comes after the switch to override it: without a Z stack the slice field is disabled even in
    // mode 2.
    if (!m_bZStack)
        m_SliceEdit.EnableWindow(FALSE);
    m_Actual.EnableWindow(m_bZStack ? TRUE : FALSE);
    m_Reference.EnableWindow(m_bZStack ? TRUE : FALSE);
    m_Fixed.EnableWindow(m_bZStack ? TRUE : FALSE);
}

STDMETHODIMP CSchemeTDDlg::SetBlendingValue(double dBlendingValue)
{
    // Turns a fraction into percent: 0.3 gives 30 here and 70 in the other field. The second value
    // is worked out from what the first field reports, so the pair adds up to 100.
    m_TransShare.SetValue(dBlendingValue * 100, TRUE);
    m_SpectralShare.SetValue(100 - m_TransShare.GetValue(), TRUE);
    Refresh();
    return S_OK;
}

void CSchemeTDDlg::OnSpectralClicked()
{
    OnBlendingClicked(true);
}

void CSchemeTDDlg::OnTransClicked()
{
    OnBlendingClicked(false);
}

void CSchemeTDDlg::OnBlendingClicked(bool spectral)
{
    // The members still hold the states from before the click: the last checked box moves its
    // check to the other one instead of being cleared.
    if (spectral && m_bSpectral && !m_bTrans) {
        m_bTrans = TRUE;
        m_bSpectral = FALSE;
        UpdateData(FALSE);
    } else if (!spectral && m_bTrans && !m_bSpectral) {
        m_bSpectral = TRUE;
        m_bTrans = FALSE;
        UpdateData(FALSE);
    }
    // Now the boxes are read into the members. If only the spectral box was checked and is
    // clicked, the swap above has written the opposite state, so this reads the other box alone
    // and the mode becomes 2.
    UpdateData(TRUE);
    const LONG mode = m_bSpectral && !m_bTrans ? 1 : (!m_bSpectral && m_bTrans ? 2 : 0);
    m_SpectralShare.EnableWindow(FALSE);
    ColorHost().SetBlending(mode);
    ColorHost().ChangedAll();
    // Goes through the interface method so that m_iBlendingMode, the share fields and the hosted
    // page all follow the click.
    SetBlendingMode(mode);
}

void CSchemeTDDlg::OnSpectralShare()
{
    OnShareChanged(true);
}

void CSchemeTDDlg::OnTransShare()
{
    OnShareChanged(false);
}

// Keeps the two shares adding up to 100, and sends the host the trans share whichever field
// changed. Entering 120 as the spectral share is cut to 100 and rewritten, the other field becomes
// 0 and the host gets 0.
void CSchemeTDDlg::OnShareChanged(bool spectral)
{
    CLogScrollEdit& changed = spectral ? m_SpectralShare : m_TransShare;
    CLogScrollEdit& other = spectral ? m_TransShare : m_SpectralShare;
    LONG share = Rounded(changed.GetValue());
    if (share < 0 || share > 100) {
        share = share < 0 ? 0 : 100;
        changed.SetValue(share, TRUE);
    }
    other.SetValue(100 - share, TRUE);
    const LONG trans = spectral ? 100 - share : share;
    ColorHost().SetAlpha(trans);
    ColorHost().ChangedAll();
}

void CSchemeTDDlg::OnSliceMode()
{
    // Stays -1 when no button is checked. The slice field is disabled first and enabled again only
    // for mode 2, the fixed slice.
    LONG mode = -1;
    m_SliceEdit.EnableWindow(FALSE);
    if (m_Actual.GetCheck() == BST_CHECKED) {
        mode = 0;
    } else if (m_Reference.GetCheck() == BST_CHECKED) {
        mode = 1;
    } else if (m_Fixed.GetCheck() == BST_CHECKED) {
        mode = 2;
        m_SliceEdit.EnableWindow(TRUE);
    }
    m_iZSliceMode = mode;
    UpdateData(TRUE);
    ColorHost().SetRelatedStackMode(mode);
    ColorHost().ChangedAll();
}

void CSchemeTDDlg::OnSliceChanged()
{
    UpdateData(TRUE);
    // The member stays one-based like the field, while the host takes a zero-based plane: 5 in the
    // field is sent as 4.
    m_iFixedSlice = Rounded(m_SliceEdit.GetValue());
    ColorHost().SetRelatedPlane(m_iFixedSlice - 1);
    ColorHost().ChangedAll();
}

HRESULT NewSchemeDlg(IUnknown* outer, REFIID iid, void** object)
{
    return NewDialogObject<CSchemeDlg>(outer, iid, object);
}

HRESULT NewSchemeTDDlg(IUnknown* outer, REFIID iid, void** object)
{
    return NewDialogObject<CSchemeTDDlg>(outer, iid, object);
}

} // namespace lw::tintsetdlg
