// The intensity scaling page.

#include "IntensityPage.h"

#include "TintsetFormat.h"

#include "resource.h"

#include "com/comptr.h"

#include <algorithm>

namespace lw::tintsetdlg
{

namespace
{

// The controls that HideChannelSelectionControls hides and disables together.
const int kChannelSelection[] = {IDC_ALL_CHANNELS,    IDC_PREV_CHANNELS,   IDC_NEXT_CHANNELS,
                                 IDC_CHANNEL_1,       IDC_CHANNEL_2,       IDC_CHANNEL_3,
                                 IDC_CHANNEL_4,       IDC_CHANNEL_LABEL_1, IDC_CHANNEL_LABEL_2,
                                 IDC_CHANNEL_LABEL_3, IDC_CHANNEL_LABEL_4, IDC_CHANNEL_SELECTION_LABEL};
// The controls that HideChannelSelection shifts. An id without a control in the dialog is skipped,
// so the list may name more than a template holds.
const int kMovedControls[] = {IDC_GRAPH,
                              IDC_RESET,
                              IDC_BEST,
                              IDC_SET_COARSE,
                              IDC_DARK_LEVEL,
                              IDC_SATURATION,
                              IDC_GAMMA,
                              IDC_TRACK_DARK,
                              IDC_TRACK_SATURATION,
                              IDC_TRACK_GAMMA,
                              IDC_APPLY_ALL_VIEWS,
                              IDC_BRIGHT,
                              IDC_COARSE_LABEL,
                              IDC_FINE_LABEL,
                              IDC_DARK_LABEL,
                              IDC_SATURATION_LABEL,
                              IDC_GAMMA_LABEL,
                              IDC_OPTIONS_LABEL};

// Asks the part for its channel interface iid and reads the colour through it. Without that
// interface the colour stays black, which blackToWhite then turns into white, just as it does a
// channel that really is black.
COLORREF PartColour(IViewColorScheme* part, REFIID iid, int channels, bool blackToWhite)
{
    CComPtr<IViewColorScheme> channel;
    COLORREF colour = RGB(0, 0, 0);
    if (SUCCEEDED(part->QueryInterface(iid, reinterpret_cast<void**>(&channel))) && channel) {
        sAddToBitmapArgs args{};
        args.dataTotalChannelCount = channels;
        args.dataFirstChannelOffset = 0;
        channel->get_Color(&args, &colour);
    }
    if (blackToWhite && colour == RGB(0, 0, 0))
        colour = RGB(255, 255, 255);
    return colour;
}

} // namespace

IMPLEMENT_DYNCREATE(CIntensityPage, CVkPropertyPage)

BEGIN_MESSAGE_MAP(CIntensityPage, CVkPropertyPage)
ON_BN_CLICKED(IDC_ALL_CHANNELS, &CIntensityPage::OnAll)
ON_CONTROL_RANGE(BN_CLICKED, IDC_CHANNEL_1, IDC_CHANNEL_4, &CIntensityPage::OnChannelButton)
ON_BN_CLICKED(IDC_PREV_CHANNELS, &CIntensityPage::OnPrevChannels)
ON_BN_CLICKED(IDC_NEXT_CHANNELS, &CIntensityPage::OnNextChannels)
ON_COMMAND(IDC_DARK_LEVEL, &CIntensityPage::OnDarkLevel)
ON_COMMAND(IDC_SATURATION, &CIntensityPage::OnSaturation)
ON_COMMAND(IDC_GAMMA, &CIntensityPage::OnGamma)
ON_BN_CLICKED(IDC_RESET, &CIntensityPage::OnReset)
ON_BN_CLICKED(IDC_BEST, &CIntensityPage::OnBest)
ON_BN_CLICKED(IDC_BRIGHT, &CIntensityPage::OnBright)
ON_BN_CLICKED(IDC_APPLY_ALL_VIEWS, &CIntensityPage::OnApplyToAllViews)
ON_BN_CLICKED(IDC_SET_COARSE, &CIntensityPage::OnSetCoarse)
ON_EN_CHANGE(IDC_HIGH_LIMIT, &CIntensityPage::OnHighLimitChange)
ON_EN_CHANGE(IDC_LOW_LIMIT, &CIntensityPage::OnLowLimitChange)
ON_EN_KILLFOCUS(IDC_LOW_LIMIT, &CIntensityPage::OnLimitKillFocus)
ON_EN_KILLFOCUS(IDC_HIGH_LIMIT, &CIntensityPage::OnLimitKillFocus)
ON_WM_DRAWITEM()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CIntensityPage::CIntensityPage() : CVkPropertyPage(IDD_INTENSITY_PAGE)
{
    // The template id exists in other libraries too: this library's own.
    m_psp.hInstance = DialogModule();
    m_scaling.m_bPageCurves = TRUE;
}

CIntensityPage::~CIntensityPage()
{
    if (m_pMultiScheme)
        m_pMultiScheme->Release();
    // The page owns the button icons. Each slot is emptied as its icon is destroyed, so no stale
    // handle stays behind.
    for (HICON& icon : m_hButtonIcons)
        if (icon)
            DestroyIcon(std::exchange(icon, nullptr));
}

// Hands the scheme to the shared controls and keeps its multi-channel interface if it has one.
// m_pMultiScheme stays null for null or any other kind of scheme; that rules out group mode and
// makes RefreshChannels read true-colour parts. This method does not call Refresh itself.
void CIntensityPage::SetColorScheme(IDispatch* scheme)
{
    m_scaling.TakeColorScheme(scheme);
    if (m_pMultiScheme)
        m_pMultiScheme->Release();
    m_pMultiScheme = nullptr;
    if (scheme &&
        FAILED(scheme->QueryInterface(IID_IMultiColorScheme, reinterpret_cast<void**>(&m_pMultiScheme))))
        m_pMultiScheme = nullptr;
    m_scaling.m_bViewChannelColours = m_pMultiScheme != nullptr;
}

// The handlers' way to reload: UpdateData(FALSE) leads to DoDataExchange, which picks the group or
// the channel display. Without a window there is nothing to load, so the call does nothing.
void CIntensityPage::Refresh()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        UpdateData(FALSE);
}

// Asked of the map collection on each call rather than cached, so a handler and the next reload
// follow the scheme's current state. Any failed step counts as channel mode.
BOOL CIntensityPage::IsGroupMode() const
{
    if (!m_pMultiScheme)
        return FALSE;
    CComPtr<IMultiChannelColorMapCollection> maps;
    LONG group = 0;
    return SUCCEEDED(m_pMultiScheme->get_Maps(&maps)) && maps && SUCCEEDED(maps->get_Group(&group)) &&
           group != 0;
}

BOOL CIntensityPage::IsChannelInGroup(int c, int g) const
{
    // Group -1 stands for all groups, so every channel belongs to it, even when there is no map
    // collection.
    if (g == -1)
        return TRUE;
    CComPtr<IMultiChannelColorMapCollection> maps;
    if (!m_pMultiScheme || FAILED(m_pMultiScheme->get_Maps(&maps)) || !maps)
        return FALSE;
    double index = -1;
    maps->get_MapIndexFromChannel(c, m_scaling.m_nChannels, &index);
    // Adding a half before the cast rounds a non-negative index to the nearest group: 1.4 gives 1
    // and 1.6 gives 2.
    return static_cast<int>(index + 0.5) == g;
}

// Tests each channel in turn, so the zero-based result is in ascending order. Group -1 yields all
// channels; a real group yields an empty list when the maps cannot be read.
std::vector<int> CIntensityPage::GroupChannels(int g) const
{
    std::vector<int> channels;
    for (int c = 0; c < m_scaling.m_nChannels; ++c)
        if (IsChannelInGroup(c, g))
            channels.push_back(c);
    return channels;
}

void CIntensityPage::DoDataExchange(CDataExchange* pDX)
{
    CVkPropertyPage::DoDataExchange(pDX);
    m_scaling.Bind(this, pDX);
    // Saving ends after the binding, since the handlers apply edits as they happen and a save must
    // not reset the display.
    if (pDX->m_bSaveAndValidate)
        return;
    if (IsGroupMode())
        UpdateGroupControls();
    else
        RefreshChannels();
}

BOOL CIntensityPage::OnInitDialog()
{
    CVkPropertyPage::OnInitDialog();
    EnableToolTips(TRUE);
    // Comes after the base call, whose data exchange attaches the controls through Bind.
    m_scaling.Init();
    // The intensity dialog's window text: window paths reach the graph and its limits through
    // "ColorDlg" whichever scheme shows them (the tab keeps the page's caption).
    SetWindowText("ColorDlg");
    return TRUE;
}

// Shared by both modes: count is the number of channels or groups, first the one on the leftmost
// of the four buttons. With six items and first at 1, both arrows work, since 6 - 1 is above 4; at
// first 2 the last four are showing and Next is disabled.
void CIntensityPage::ShowArrows(int count, int first)
{
    CScalingControls& s = m_scaling;
    for (CWnd* arrow : {static_cast<CWnd*>(&s.m_Prev), static_cast<CWnd*>(&s.m_Next)})
        if (arrow->m_hWnd)
            arrow->ShowWindow(count > 4 ? SW_SHOW : SW_HIDE);
    if (s.m_Prev.m_hWnd)
        s.m_Prev.EnableWindow(first > 0 && s.m_bEnabled);
    if (s.m_Next.m_hWnd)
        s.m_Next.EnableWindow(count - first > 4 && s.m_bEnabled);
}

void CIntensityPage::SetButtonColour(int button, COLORREF colour)
{
    HICON icon = MakeSolidIcon(colour);
    // The button takes the new icon before the old one is destroyed, so it does not hold a dead
    // handle in between.
    m_scaling.m_Channel[button].SetIconHandle(icon, BS_RIGHT);
    if (m_hButtonIcons[button])
        DestroyIcon(m_hButtonIcons[button]);
    m_hButtonIcons[button] = icon;
}

// The channel-mode display. It first pulls the scroll position and the selection back into range,
// because the channel count may have dropped since the last reload, and then fills values,
// buttons, arrows, labels and colours from them.
void CIntensityPage::RefreshChannels()
{
    CScalingControls& s = m_scaling;
    const int n = s.m_nChannels;
    // Keeps the four buttons filled where possible: with 6 channels a first channel of 3 becomes
    // 2, and with 3 channels it becomes 0.
    if (s.m_iFirstChannel > n - 4)
        s.m_iFirstChannel = std::max(0, n - 4);
    // A selected channel that no longer exists falls back to -1, which means all channels.
    if (s.m_iChannel >= n)
        s.m_iChannel = -1;
    if (s.m_pStretches) {
        // A false result ends the reload here and leaves the buttons, labels and graph as they
        // were.
        if (!s.ShowValues())
            return;
        if (s.m_All.m_hWnd)
            s.m_All.SetCheck(s.m_iChannel == -1 ? BST_CHECKED : BST_UNCHECKED);
    }
    s.ShowShareOption();
    // The loop shows buttons, so it must not run once the channel selection is hidden, or they
    // would reappear.
    if (!m_bHideChannelSelection)
        for (int i = 0; i < 4; ++i) {
            CxShadeButton& b = s.m_Channel[i];
            if (!b.m_hWnd)
                continue;
            if (i < n - s.m_iFirstChannel) {
                b.ShowWindow(SW_SHOW);
                // The selected channel is compared by its place on the buttons: channel 3 with
                // first 2 checks button 1. A selection of -1, or one scrolled out of view, checks
                // none.
                b.SetCheck(s.m_iChannel - s.m_iFirstChannel == i ? BST_CHECKED : BST_UNCHECKED);
                // Channels count from zero inside and from one on screen, so button 0 with first 2
                // reads "3".
                b.SetWindowText(FormatString("%d", s.m_iFirstChannel + i + 1));
            } else {
                b.ShowWindow(SW_HIDE);
            }
        }
    ShowArrows(n, s.m_iFirstChannel);
    s.ShowLimits();
    s.ShowResetState();
    if (s.m_pScheme) {
        const int shown = std::min(n, 4);
        for (int i = 0; i < shown; ++i) {
            const int c = s.m_iFirstChannel + i;
            SetDlgItemText(IDC_CHANNEL_LABEL_1 + i, FormatString("ch %d", c + 1));
            CComPtr<IViewColorScheme> part;
            if (FAILED(s.m_pScheme->GetViewColorScheme(s.m_iViewIndex, c, &part)))
                part = nullptr;
            if (s.m_Channel[i].m_hWnd)
                s.m_Channel[i].EnableWindow(part && s.m_bEnabled);
            if (!part)
                return;
            // Multi-channel schemes show black as white; true-colour schemes keep black as it is.
            const COLORREF colour = m_pMultiScheme ? PartColour(part, IID_IMultiViewColorChannel, n, true)
                                                   : PartColour(part, IID_ITrueViewColorChannel, n, false);
            SetButtonColour(i, colour);
        }
        // Fewer than four channels leave label places over, which would otherwise keep old text.
        for (int i = shown; i < 4; ++i)
            SetDlgItemText(IDC_CHANNEL_LABEL_1 + i, "");
    }
    if (s.m_Graph.m_hWnd)
        s.m_Graph.Invalidate(FALSE);
}

// The group-mode counterpart of RefreshChannels. The same four buttons stand for groups, and the
// selection and scroll position live in m_iGroup and m_iFirstGroup, apart from the channel ones,
// so each mode keeps its own.
void CIntensityPage::UpdateGroupControls()
{
    CScalingControls& s = m_scaling;
    CComPtr<IMultiChannelColorMapCollection> maps;
    if (!m_pMultiScheme || FAILED(m_pMultiScheme->get_Maps(&maps)) || !maps)
        return;
    LONG mapCount = 0;
    maps->get_Count(&mapCount);
    // There are at most as many groups as channels: 8 maps with 5 channels give 5.
    const int g = std::min(static_cast<int>(mapCount), s.m_nChannels);
    // Only a shrinking count needs correction. Going from 7 groups to 5 with first at 3 gives
    // min(3, 1) = 1, so the buttons show groups 2 to 5, and a selected group of 5 or above becomes
    // -1.
    if (g < m_nGroups) {
        m_iFirstGroup = g <= 3 ? 0 : std::min(m_iFirstGroup, g - 4);
        if (m_iGroup >= g)
            m_iGroup = -1;
    }
    m_nGroups = g;
    if (s.m_All.m_hWnd)
        s.m_All.SetCheck(m_iGroup == -1 ? BST_CHECKED : BST_UNCHECKED);
    for (int i = 0; i < 4; ++i) {
        CxShadeButton& b = s.m_Channel[i];
        if (!b.m_hWnd)
            continue;
        if (i < m_nGroups - m_iFirstGroup) {
            b.ShowWindow(SW_SHOW);
            b.SetCheck(m_iGroup > -1 && m_iGroup - m_iFirstGroup == i ? BST_CHECKED : BST_UNCHECKED);
            b.SetWindowText(FormatString("%d", m_iFirstGroup + i + 1));
            // White stays for a group whose map cannot be read.
            COLORREF colour = RGB(255, 255, 255);
            CComPtr<IMultiChannelColorMap> map;
            if (SUCCEEDED(maps->get_Item(m_iFirstGroup + i, &map)) && map)
                map->get_Color(&colour);
            SetButtonColour(i, colour);
            SetDlgItemText(IDC_CHANNEL_LABEL_1 + i, FormatString("gr %d", m_iFirstGroup + i + 1));
        } else {
            b.ShowWindow(SW_HIDE);
            SetDlgItemText(IDC_CHANNEL_LABEL_1 + i, "");
        }
    }
    ShowArrows(m_nGroups, m_iFirstGroup);
    if (s.m_pStretches) {
        double averages[3];
        std::vector<int> channels = GroupChannels(m_iGroup);
        // The value fields show averages over the chosen group's channels; null in place of the
        // list stands for all channels. A count of zero disables the fields and leaves their
        // numbers untouched.
        const int count = s.GetChannelAverage(averages, s.m_bEqual, m_iGroup > -1 ? &channels : nullptr);
        for (int k = 0; k < 3; ++k) {
            if (!s.m_Values[k].m_hWnd)
                continue;
            s.m_Values[k].EnableWindow(count && s.m_bEnabled);
            if (count)
                s.m_Values[k].SetValue(averages[k], TRUE);
        }
    }
    s.ShowShareOption();
    s.ShowLimits();
    s.ShowResetState();
    if (s.m_Graph.m_hWnd)
        s.m_Graph.Invalidate(FALSE);
}

void CIntensityPage::EnableControls(BOOL enable)
{
    CScalingControls& s = m_scaling;
    // Remembered because later reloads enable the arrows, buttons and value fields again and
    // combine their own conditions with this flag.
    s.m_bEnabled = enable;
    for (CWnd* w : std::initializer_list<CWnd*>{&s.m_Reset, &s.m_Best, &s.m_Bright, &s.m_Set, &s.m_Apply,
                                                &s.m_Graph, &s.m_Values[0], &s.m_Values[1], &s.m_Values[2]})
        if (w->m_hWnd)
            w->EnableWindow(enable);
    // With the selection hidden, its controls must stay disabled even when the page is enabled, so
    // the loop below is skipped.
    if (m_bHideChannelSelection) {
        HideChannelSelectionControls();
        return;
    }
    for (CWnd* w : std::initializer_list<CWnd*>{&s.m_All, &s.m_Prev, &s.m_Next, &s.m_Channel[0],
                                                &s.m_Channel[1], &s.m_Channel[2], &s.m_Channel[3]})
        if (w->m_hWnd)
            w->EnableWindow(enable);
}

void CIntensityPage::HideChannelSelectionControls()
{
    if (!m_hWnd)
        return;
    // Disabling matters as well as hiding, because the access key of a hidden control still works
    // in a dialog.
    for (int id : kChannelSelection)
        if (HWND w = ::GetDlgItem(m_hWnd, id)) {
            ::ShowWindow(w, SW_HIDE);
            ::EnableWindow(w, FALSE);
        }
}

// Moves the remaining controls by dx and dy pixels and hides the channel selection. It works once
// per pending layout, since a second run would shift the controls again; a call before the window
// exists leaves the layout pending. It reads nothing from m_bHideChannelSelection and does not set
// it.
void CIntensityPage::HideChannelSelection(int dx, int dy)
{
    if (!m_bLayoutPending || !m_hWnd)
        return;
    m_bLayoutPending = FALSE;
    for (int id : kMovedControls)
        if (HWND w = ::GetDlgItem(m_hWnd, id)) {
            RECT r{};
            ::GetWindowRect(w, &r);
            // GetWindowRect answers in screen coordinates while SetWindowPos places a child in its
            // parent's client area. A control at client (100, 40) with dx -60 and dy 0 ends at
            // (40, 40).
            POINT p{r.left, r.top};
            ::ScreenToClient(m_hWnd, &p);
            ::SetWindowPos(w, nullptr, p.x + dx, p.y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    HideChannelSelectionControls();
    Invalidate();
}

// --- Handlers ---

void CIntensityPage::OnAll()
{
    if (IsGroupMode())
        m_iGroup = -1;
    else
        m_scaling.m_iChannel = -1;
    Refresh();
}

void CIntensityPage::OnChannelButton(UINT id)
{
    // Relies on the four button ids being consecutive, as the message map's range does. With first
    // at 2, the third button has index 2 and selects channel 4, the one labelled "5".
    const int index = static_cast<int>(id) - IDC_CHANNEL_1;
    if (IsGroupMode()) {
        m_iGroup = m_iFirstGroup + index;
    } else {
        m_scaling.m_iChannel = m_scaling.m_iFirstChannel + index;
        m_scaling.ColorHost().ShowChannel(m_scaling.m_iChannel);
    }
    Refresh();
}

void CIntensityPage::OnPrevChannels()
{
    if (IsGroupMode()) {
        if (m_iFirstGroup > 0)
            --m_iFirstGroup;
        Refresh();
        return;
    }
    m_scaling.OnPrevChannels();
}

void CIntensityPage::OnNextChannels()
{
    if (IsGroupMode()) {
        // The same limit as in ShowArrows: with 6 groups the scroll stops at first 2, where groups
        // 3 to 6 are showing.
        if (m_nGroups - m_iFirstGroup > 4)
            ++m_iFirstGroup;
        Refresh();
        return;
    }
    m_scaling.OnNextChannels();
}

// Takes an edited dark, saturation or gamma value. Channel mode leaves it all to the shared
// controls; group mode clamps the value and passes it on for the chosen group's channels, or for
// all of them when the group is -1.
void CIntensityPage::OnValue(CScalingControls::Value which)
{
    CScalingControls& s = m_scaling;
    if (!IsGroupMode()) {
        s.OnValue(which);
        return;
    }
    if (!s.m_pStretches)
        return;
    const double v = s.ClampedValue(which, s.m_Values[which].GetValue());
    if (m_iGroup == -1) {
        s.ShiftChannels(which, v, nullptr);
    } else {
        const std::vector<int> channels = GroupChannels(m_iGroup);
        // Every stretch of the group is checked before anything is shifted, so an unavailable one
        // leaves the whole group unchanged instead of half of it.
        for (int c : channels) {
            CComPtr<IChannelStretch> stretch;
            if (FAILED(s.m_pStretches->get_Item(c, &stretch)) || !stretch)
                return;
        }
        s.ShiftChannels(which, v, &channels);
    }
    // Holds the group counted from one, so the all-groups choice of -1 gives "0".
    s.m_strIndex[which] = FormatString("%i", m_iGroup + 1);
}

void CIntensityPage::OnDarkLevel()
{
    OnValue(CScalingControls::kDark);
}

void CIntensityPage::OnSaturation()
{
    OnValue(CScalingControls::kSaturation);
}

void CIntensityPage::OnGamma()
{
    OnValue(CScalingControls::kGamma);
}

// The group-mode work of both buttons. Each host call is followed by a recorded script line for
// the same channel, so the recording matches what was done.
void CIntensityPage::ResetOrBest(bool reset)
{
    const CColorHost host = m_scaling.ColorHost();
    auto apply = [&](int channel) {
        if (reset)
            host.Reset(channel);
        else
            host.BestFit(channel);
    };
    // The recorded lines count channels from one and use 0 for all, while the host counts from
    // zero and uses -1: channel 2 is applied as 2 and recorded as 3.
    const char16_t* line = reset ? u"DataDocuments.ActiveView.ColorSettings.Reset(%d)\r"
                                 : u"DataDocuments.ActiveView.ColorSettings.Best(%d)\r";
    if (m_iGroup == -1) {
        apply(-1);
        RecordLine(FormatBstr(line, 0));
        return;
    }
    // A group gets one call and one line per channel; a group without channels does and records
    // nothing.
    for (int c : GroupChannels(m_iGroup)) {
        apply(c);
        RecordLine(FormatBstr(line, c + 1));
    }
}

void CIntensityPage::OnReset()
{
    if (IsGroupMode())
        ResetOrBest(true);
    else
        m_scaling.OnReset();
}

void CIntensityPage::OnBest()
{
    if (IsGroupMode())
        ResetOrBest(false);
    else
        m_scaling.OnBest();
}

void CIntensityPage::OnBright()
{
    m_scaling.OnBright();
}

void CIntensityPage::OnApplyToAllViews()
{
    m_scaling.OnApplyToAllViews();
}

void CIntensityPage::OnSetCoarse()
{
    m_scaling.OnSetCoarse();
}

void CIntensityPage::OnLowLimitChange()
{
    m_scaling.OnLimitChange(m_scaling.m_Low);
}

void CIntensityPage::OnHighLimitChange()
{
    m_scaling.OnLimitChange(m_scaling.m_High);
}

// Both limit fields end here, so the handler does not tell which one lost the focus.
void CIntensityPage::OnLimitKillFocus()
{
    m_scaling.OnLimitKillFocus();
}

void CIntensityPage::OnDrawItem(int id, LPDRAWITEMSTRUCT item)
{
    // Only the graph is drawn by the shared controls; other owner-drawn items keep the base
    // class's handling.
    if (id == IDC_GRAPH)
        m_scaling.DrawGraph(item);
    else
        CVkPropertyPage::OnDrawItem(id, item);
}

HBRUSH CIntensityPage::OnCtlColor(CDC* dc, CWnd* control, UINT kind)
{
    // A null brush means the shared controls have no colouring of their own for this control, and
    // the base class then supplies the usual one.
    if (HBRUSH brush = m_scaling.CtlColor(dc, control))
        return brush;
    return CVkPropertyPage::OnCtlColor(dc, control, kind);
}

} // namespace lw::tintsetdlg
