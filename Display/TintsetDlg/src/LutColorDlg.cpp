/*
 * Adds a channel list and a LUT list to the intensity scaling dialog and keeps both in step with
 * one view's colour scheme. The host hands in scheme, view index and channel count, and ViewPart
 * uses them to look up the view's part afresh at each use. Values reach the window through
 * DoDataExchange, and user choices go back through the message handlers. The LUT list's item data
 * ties the two together: FillLutList stores signed codes, which OnLutChosen turns back into a
 * position in one of two collections.
 */
#include "LutColorDlg.h"

#include "LutTintDlgRes.h"
#include "LutTintLines.h"
#include "resource.h"

#include "com/combstr.h"
#include "com/objbase.h"
#include "gdi/icon.h"
#include "mfc/afxdd_.h"

namespace lw::tintsetdlg
{

IMPLEMENT_DYNAMIC(CLutColorDlg, CColorDlg)

namespace
{

// The controls the compact layout moves up.
constexpr UINT kMovedByCompactLayout[] = {IDC_LUT_CHANNEL,
                                          IDC_LUT_LUT,
                                          IDC_RESET,
                                          IDC_BEST,
                                          IDC_SET_COARSE,
                                          IDC_BRIGHT,
                                          IDC_APPLY_ALL_VIEWS,
                                          IDC_LUT_COARSE_LABEL,
                                          IDC_LUT_FINE_LABEL,
                                          IDC_LUT_DARK_LABEL,
                                          IDC_LUT_SATURATION_LABEL,
                                          IDC_LUT_GAMMA_LABEL,
                                          IDC_DARK_LEVEL,
                                          IDC_SATURATION,
                                          IDC_GAMMA,
                                          IDC_TRACK_DARK,
                                          IDC_TRACK_SATURATION,
                                          IDC_TRACK_GAMMA,
                                          IDC_GRAPH,
                                          IDC_PREV_CHANNELS,
                                          IDC_CHANNEL_1,
                                          IDC_CHANNEL_2,
                                          IDC_CHANNEL_3,
                                          IDC_CHANNEL_4,
                                          IDC_NEXT_CHANNELS};
// The controls the compact layout hides and disables.
constexpr UINT kHiddenByCompactLayout[] = {IDC_LUT_ASSIGNMENT_GROUP,
                                           IDC_LUT_CHANNEL_LABEL,
                                           IDC_LUT_LUT_LABEL,
                                           IDC_LUT_CHANNEL,
                                           IDC_LUT_LUT,
                                           IDC_ALL_CHANNELS,
                                           IDC_CHANNEL_1,
                                           IDC_CHANNEL_2,
                                           IDC_CHANNEL_3,
                                           IDC_CHANNEL_4,
                                           IDC_LUT_SCALING_CHANNEL_LABEL};
// In client pixels; negative moves up, because y grows downwards.
constexpr int kCompactShift = -80;

// COM guarantees a stable pointer per object only for IUnknown. Two other interface pointers may
// differ and still belong to one object, so both sides are queried for IUnknown before comparing.
// Null on either side counts as different.
bool SameObject(IUnknown* a, IUnknown* b)
{
    if (!a || !b)
        return false;
    CComPtr<IUnknown> ua, ub;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub));
    return ua && ua == ub;
}

// The map's name in the narrow code page; empty without one.
CString NameOf(IChannelColorMap* map)
{
    CComBSTR name;
    if (!map || FAILED(map->get_Name(&name)) || !name)
        return CString();
    return CString(static_cast<const char16_t*>(name));
}

// A copy of the map's icon that the list owns (the map's own goes with the map); null without one.
HICON IconCopyOf(IChannelColorMap* map)
{
    HICON icon = nullptr;
    if (!map || FAILED(map->get_Icon(&icon)) || !icon)
        return nullptr;
    return CopyIcon(icon);
}

// The result stays null when creation fails, so callers test the pointer. OnLutChosen creates the
// library again and looks up by position, so a code holds only while the library keeps the order
// it had when the list was filled.
CComPtr<ISingleChannelColorMapLibrary> CreateLutLibrary()
{
    CComPtr<ISingleChannelColorMapLibrary> library;
    CoCreateInstance(CLSID_SingleChannelColorMapLibrary, nullptr, CLSCTX_ALL,
                     IID_ISingleChannelColorMapLibrary, reinterpret_cast<void**>(&library));
    return library;
}

} // namespace

// Windows sends the combo box notifications for user actions, not for SetCurSel, so the selections
// made in DoDataExchange do not re-enter OnChannelChosen or OnLutChosen.
BEGIN_MESSAGE_MAP(CLutColorDlg, CColorDlg)
ON_CBN_SELENDOK(IDC_LUT_CHANNEL, &CLutColorDlg::OnChannelChosen)
ON_CBN_DROPDOWN(IDC_LUT_LUT, &CLutColorDlg::OnLutDropDown)
ON_CBN_SELENDOK(IDC_LUT_LUT, &CLutColorDlg::OnLutChosen)
ON_BN_CLICKED(IDC_CHANNEL_1, &CLutColorDlg::OnFirstChannelButton)
END_MESSAGE_MAP()

CLutColorDlg::CLutColorDlg() : CColorDlg(IDD_LUTCOLOR_DLG, nullptr)
{
}

// The window is destroyed here, while the combo box members attached to its controls still exist.
CLutColorDlg::~CLutColorDlg()
{
    if (m_hWnd)
        DestroyWindow();
    m_pSingleScheme.Release();
}

// --- ITintsetPage ---

STDMETHODIMP_(HWND) CLutColorDlg::CreateDialog(HWND hParent)
{
    if (m_hWnd)
        return m_hWnd;
    if (!Create(IDD_LUTCOLOR_DLG, CWnd::FromHandle(hParent)))
        return nullptr;
    return m_hWnd;
}

STDMETHODIMP CLutColorDlg::SetColorScheme(IDispatch* pColorScheme)
{
    // Released first because the query below writes straight into the member. A scheme without
    // ISingleColorScheme leaves it null, and FillLutList then shows an empty list.
    m_pSingleScheme.Release();
    if (pColorScheme)
        pColorScheme->QueryInterface(IID_ISingleColorScheme, reinterpret_cast<void**>(&m_pSingleScheme));
    TakeColorScheme(pColorScheme);
    CComPtr<IViewColorScheme> part = ViewPart();
    // The scheme has already been taken at this point, so E_FAIL reports only that the view has no
    // part in it.
    if (!part)
        return E_FAIL;
    LONG channel = 0;
    part->get_Channel(&channel);
    m_iShownChannel = channel;
    return S_OK;
}

STDMETHODIMP CLutColorDlg::SetColorSchemes(IDispatch* pColorSchemes)
{
    TakeColorSchemes(pColorSchemes);
    return S_OK;
}

STDMETHODIMP CLutColorDlg::SetChannelStretches(IDispatch* pChannelStretches)
{
    TakeStretches(pChannelStretches);
    return S_OK;
}

STDMETHODIMP CLutColorDlg::SetViewInfo(LONG iViewIndex, LONG nChannels, BOOL)
{
    TakeViewInfo(iViewIndex, nChannels);
    if (m_scaling.m_pScheme) {
        // A reference of its own keeps the scheme alive while SetColorScheme replaces the one held
        // in m_scaling. Taking the scheme again is needed because the part, and with it the shown
        // channel, depends on the view index just set.
        CComPtr<IColorScheme> scheme = m_scaling.m_pScheme;
        SetColorScheme(scheme);
    }
    return S_OK;
}

STDMETHODIMP CLutColorDlg::SetCallback(HWND hNotifyWnd, UINT uNotifyMsg)
{
    TakeCallback(hNotifyWnd, uNotifyMsg);
    return S_OK;
}

STDMETHODIMP CLutColorDlg::OnUpdateData()
{
    Refresh();
    return S_OK;
}

STDMETHODIMP CLutColorDlg::SetTDPage(BOOL bTDPage)
{
    m_bTDPage = static_cast<VARIANT_BOOL>(bTDPage);
    if (bTDPage && m_hWnd) {
        m_ChannelList.EnableWindow(FALSE);
        m_LutList.EnableWindow(FALSE);
        // m_bLayout lets the compact layout run once; a second run would shift the controls by
        // another 80 pixels.
        if (m_bLayout)
            ApplyCompactLayout();
    }
    return S_OK;
}

STDMETHODIMP CLutColorDlg::SetBlendingMode(LONG iBlendingMode)
{
    m_iBlendingMode = iBlendingMode;
    if (m_hWnd)
        AdaptToBlendingMode();
    Refresh();
    return S_OK;
}

// --- The window ---

BOOL CLutColorDlg::OnInitDialog()
{
    // Its window text stays the intensity dialog's "ColorDlg", by which window paths reach it.
    CColorDlg::OnInitDialog();
    m_bLayout = TRUE;
    return TRUE;
}

void CLutColorDlg::DoDataExchange(CDataExchange* pDX)
{
    CColorDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LUT_CHANNEL, m_ChannelList);
    DDX_Control(pDX, IDC_LUT_LUT, m_LutList);
    // Only loading needs the steps below; user choices are stored by the handlers, not by a saving
    // exchange.
    if (pDX->m_bSaveAndValidate || !m_scaling.m_pScheme)
        return;

    // The channel list holds "1" up to the channel count.
    for (int n = m_ChannelList.GetCount(); n < m_scaling.m_nChannels; ++n) {
        CString number;
        number.Format("%d", n + 1);
        m_ChannelList.AddString(number);
    }
    // Entries go from the end, so the remaining ones keep index = channel. With 4 entries and 2
    // channels, indices 3 and 2 are deleted and "1" and "2" stay.
    for (int n = m_ChannelList.GetCount(); n > m_scaling.m_nChannels && n > 0; --n)
        m_ChannelList.DeleteString(static_cast<UINT>(n - 1));

    CComPtr<IViewColorScheme> part = ViewPart();
    if (!part)
        return;
    m_iShownChannel = static_cast<int>(ColorHost().CurrentChannel());
    // The base exchange above ran with the old scaling channel. When the view has moved to another
    // channel, that choice is dropped and the exchange repeated, so the scaling controls match the
    // new channel.
    if (m_iShownChannel != m_ChannelList.GetCurSel()) {
        m_ChannelList.SetCurSel(m_iShownChannel);
        m_scaling.m_iChannel = -1;
        CColorDlg::DoDataExchange(pDX);
    }

    CComPtr<IChannelColorMap> map;
    part->get_Map(&map);
    const CString name = NameOf(map);
    if (!name.IsEmpty()) {
        int entry = m_LutList.FindStringExact(-1, name);
        // A LUT not yet listed gets an entry just so that its name can be shown; the next opening
        // of the list rebuilds it with real codes.
        if (entry < 0)
            entry = m_LutList.AddString(name, IconCopyOf(map), kShownOnly, TRUE);
        // While the list is open the selection is left alone, so a refresh does not move the
        // user's highlight.
        if (!m_LutList.GetDroppedState() && m_LutList.GetCurSel() != entry)
            m_LutList.SetCurSel(entry);
    }

    if (!m_bTDPage) {
        CString number;
        // The first channel button carries the shown channel's number, counted from 1: list index
        // 2 gives "3".
        number.Format("%d", m_ChannelList.GetCurSel() + 1);
        SetDlgItemText(IDC_CHANNEL_1, number);
    }
}

CComPtr<IViewColorScheme> CLutColorDlg::ViewPart() const
{
    CComPtr<IViewColorScheme> part;
    if (m_scaling.m_pScheme)
        m_scaling.m_pScheme->GetViewColorScheme(m_scaling.m_iViewIndex, -1, &part);
    return part;
}

// The list is filled afresh whenever it opens: the private LUTs, then the library's.
void CLutColorDlg::FillLutList()
{
    if (!m_scaling.m_pScheme)
        return;
    m_LutList.ResetContent();
    int selection = -1;
    if (!m_pSingleScheme) {
        m_LutList.SetCurSel(-1);
        return;
    }
    CComPtr<IViewColorScheme> part = ViewPart();
    if (!part)
        return;
    CComPtr<IChannelColorMap> current;
    part->get_Map(&current);
    if (!current)
        return;

    // Appends the collection's LUTs with codes code(i); false when one cannot be listed.
    auto append = [&](ISingleChannelColorMapCollection* collection, auto code) {
        LONG count = 0;
        collection->get_Count(&count);
        for (LONG i = 0; i < count; ++i) {
            CComPtr<ISingleChannelColorMap> lut;
            if (FAILED(collection->get_Item(i, &lut)) || !lut)
                return false;
            const CString name = NameOf(lut);
            if (name.IsEmpty())
                return false;
            const int entry = m_LutList.AddString(name, IconCopyOf(lut), static_cast<DWORD>(code(i)), TRUE);
            // Compared by identity, since two LUTs may share a name. If the current LUT is in both
            // collections, the later match, the library's, is selected.
            if (SameObject(lut, current))
                selection = entry;
        }
        return true;
    };

    CComPtr<ISingleChannelColorMapCollection> privateLuts;
    m_pSingleScheme->get_PrivateColorMapLibrary(&privateLuts);
    if (!privateLuts || !append(privateLuts, [](LONG i) { return -(i + 1); }))
        return;
    CComPtr<ISingleChannelColorMapLibrary> library = CreateLutLibrary();
    if (!library || !append(library, [](LONG i) { return i + 1; }))
        return;
    if (selection < 0) {
        // A LUT found in neither joins the scheme's own.
        CComPtr<ISingleChannelColorMap> single;
        current->QueryInterface(IID_ISingleChannelColorMap, reinterpret_cast<void**>(&single));
        if (!single || FAILED(privateLuts->AddItem(single)))
            return;
        // The count is read after AddItem, so it is the new LUT's position counted from 1. As the
        // third private LUT it gets code -3, which OnLutChosen resolves to index 2.
        LONG n = 0;
        privateLuts->get_Count(&n);
        const CString name = NameOf(current);
        if (name.IsEmpty())
            return;
        selection = m_LutList.AddString(name, IconCopyOf(current), static_cast<DWORD>(-n), TRUE);
    }
    m_LutList.SetCurSel(selection);
}

void CLutColorDlg::OnLutDropDown()
{
    FillLutList();
}

void CLutColorDlg::OnLutChosen()
{
    if (!m_scaling.m_pScheme || !m_pSingleScheme)
        return;
    const int entry = m_LutList.GetCurSel();
    if (entry < 0)
        return;
    // The cast back to signed restores the private codes, which are stored as DWORD. Code 4 means
    // library index 3; code -2 gives -1 - (-2), private index 1.
    const LONG code = static_cast<LONG>(m_LutList.GetItemData(entry));
    CComPtr<ISingleChannelColorMap> lut;
    if (code >= 0) {
        CComPtr<ISingleChannelColorMapLibrary> library = CreateLutLibrary();
        if (library)
            library->get_Item(code - 1, &lut);
    } else {
        CComPtr<ISingleChannelColorMapCollection> privateLuts;
        m_pSingleScheme->get_PrivateColorMapLibrary(&privateLuts);
        if (privateLuts)
            privateLuts->get_Item(-1 - code, &lut);
    }
    if (!lut)
        return;
    CComPtr<IViewColorScheme> part = ViewPart();
    if (!part)
        return;
    // The map is set before the host is told, so whatever reacts to the change finds the new LUT
    // in place.
    part->put_Map(lut);
    ColorHost().Changed(part.p);
    ColorHost().TakePseudoColors();
    CComBSTR name;
    lut->get_Name(&name);
    lw::tintsetdlg::RecordLutLine(name);
    // Choosing grey-scale keeps the previously remembered colour LUT. The null test must come
    // first, because a string view cannot be built from a null pointer.
    if (!name || std::u16string_view(name) != u"grey-scale")
        m_pSingleScheme->put_LastSelectedNonGreyColorMap(name);
}

void CLutColorDlg::OnChannelChosen()
{
    // Reset here because the list already shows the new channel, so DoDataExchange may see no
    // difference and would then keep the old scaling channel.
    m_scaling.m_iChannel = -1;
    if (!ViewPart())
        return;
    m_iShownChannel = m_ChannelList.GetCurSel();
    ColorHost().ShowChannel(m_iShownChannel);
    if (CWnd* graph = GetDlgItem(IDC_GRAPH))
        graph->Invalidate(FALSE);
    Refresh();
    // Recorded counting from 1, as the list shows it: index 0 is written as 1.
    lw::tintsetdlg::RecordVisibleLine(m_iShownChannel + 1, true);
}

void CLutColorDlg::OnFirstChannelButton()
{
    // The button stands for the channel selected in the list, not for channel 0, matching the
    // number DoDataExchange puts on it.
    m_scaling.m_iChannel = m_ChannelList.GetCurSel();
    Refresh();
}

void CLutColorDlg::ApplyCompactLayout()
{
    m_bLayout = FALSE;
    for (UINT id : kMovedByCompactLayout)
        if (CWnd* control = GetDlgItem(static_cast<int>(id))) {
            CRect rect;
            control->GetWindowRect(&rect);
            // GetWindowRect returns screen coordinates, but SetWindowPos places a child in its
            // parent's client coordinates.
            ScreenToClient(&rect);
            control->SetWindowPos(nullptr, rect.left, rect.top + kCompactShift, 0, 0,
                                  SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    for (UINT id : kHiddenByCompactLayout)
        if (CWnd* control = GetDlgItem(static_cast<int>(id))) {
            control->ShowWindow(SW_HIDE);
            control->EnableWindow(FALSE);
        }
    if (CWnd* group = GetDlgItem(IDC_LUT_SCALING_GROUP)) {
        CRect rect;
        group->GetWindowRect(&rect);
        ScreenToClient(&rect);
        // The top moves up 60 and the height shrinks by 20, so the bottom edge rises by the same
        // 80 as the controls inside. A frame from 100 to 300 becomes 40 to 220.
        group->SetWindowPos(nullptr, rect.left, rect.top + kCompactShift + 20, rect.Width(),
                            rect.Height() - 20, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Invalidate(TRUE);
}

// The mode that disables the controls depends on the host: 2 in the normal dialog, 1 on the
// transmitted-light page. That page also hides the LUT list in every mode. m_bTDPage must
// therefore be set before this runs.
void CLutColorDlg::AdaptToBlendingMode()
{
    if (!m_bTDPage) {
        const BOOL enable = m_iBlendingMode != 2;
        EnableControls(enable);
        m_ChannelList.EnableWindow(enable);
        m_LutList.EnableWindow(enable);
    } else {
        m_LutList.EnableWindow(FALSE);
        m_LutList.ShowWindow(SW_HIDE);
        const BOOL enable = m_iBlendingMode != 1;
        EnableControls(enable);
        m_ChannelList.EnableWindow(enable);
    }
}

HRESULT NewLutColorDlg(IUnknown* outer, REFIID iid, void** object)
{
    return NewDialogObject<CLutColorDlg>(outer, iid, object);
}

} // namespace lw::tintsetdlg
