/*
 * Fills and serves four rows of controls that look onto a channel list which may be longer than
 * four. Row k stands for channel firstChannel + k, and the scheme is read afresh through the
 * TintRowsState handed to each operation; between calls the rows keep only their controls and the
 * last icon handle per row. FillRows carries the scheme into the controls. RowVisible and
 * RowColorChosen go the other way: write the scheme, notify the host, then record the change with
 * channels counted from 1. RowColorChosen relies on RowColorDropDown having filled the box in
 * library order.
 */
#include "TintRows.h"

#include "LutTintDlgRes.h"
#include "LutTintLines.h"
#include "TintsetFormat.h"

#include "com/combstr.h"
#include "com/objbase.h"
#include "gdi/icon.h"
#include "mfc/afxdd_.h"

#include <algorithm>

namespace lw::tintsetdlg
{

namespace
{

// Folds a null map, a failed call and a missing name into an empty string, so callers test only
// IsEmpty. A non-empty result also proves that the map is not null, which RowColorDropDown relies
// on.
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
    // The result code is dropped because a failed creation leaves the pointer null, and both
    // callers test for that. COM must already be initialised on the thread.
    CoCreateInstance(CLSID_MultiChannelColorMapLibrary, nullptr,
                     CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                     IID_IMultiChannelColorMapLibrary, reinterpret_cast<void**>(&library));
    return library;
}

bool IsOn(VARIANT_BOOL value)
{
    // Takes any non-zero value as on: COM's true of -1 becomes 0xFFFF, and a plain 1 passes as
    // well.
    return (static_cast<unsigned short>(value) & 0xFFFF) != 0;
}

CComPtr<IViewColorScheme> ViewPart(const TintRowsState& s, int channel)
{
    CComPtr<IViewColorScheme> part;
    if (s.scheme)
        s.scheme->GetViewColorScheme(s.viewIndex, channel, &part);
    return part;
}

} // namespace

CTintRows::CTintRows()
{
    for (CComboListEntry& box : m_Color) {
        box.m_nDropWidth = 8;
        box.m_bIconOnly = 1;
    }
}

CTintRows::~CTintRows() = default;

void CTintRows::BindRows(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_TINT_NEXT, m_Next);
    DDX_Control(pDX, IDC_TINT_PREVIOUS, m_Previous);
    // The ids of each kind must stay consecutive in the resources, since row k is found by adding
    // k to the first one.
    for (int k = 0; k < kRows; ++k) {
        DDX_Control(pDX, IDC_TINT_VISIBLE_1 + k, m_Visible[k]);
        DDX_Control(pDX, IDC_TINT_COLOR_1 + k, m_Color[k]);
    }
}

void CTintRows::SetRowIcons(HICON previous, HICON next)
{
    // A closed eye, and an open one while the channel is shown; each button owns its pair.
    for (CxShadeButton& button : m_Visible)
        button.SetIconHandle(MakePatternIcon(kEyeClosedPattern, kEyeInk), BS_CENTER, TRUE,
                             MakePatternIcon(kEyeOpenPattern, kEyeInk));
    m_Previous.SetIconHandle(previous, BS_CENTER);
    m_Next.SetIconHandle(next, BS_CENTER);
}

void CTintRows::FillRows(CWnd* owner, const TintRowsState& s)
{
    // Without a scheme the rows keep what they show; only the indicator, which comes from the
    // collection, is brought up to date.
    if (!s.scheme) {
        ShowSaturationIndicator(owner, s.schemes);
        return;
    }
    // With 3 channels, rows 0 to 2 are filled and row 3 is disabled below; with 9, all four are
    // filled and the rest is reached by paging.
    const int rows = std::clamp(s.channels, 0, kRows);
    for (int k = 0; k < rows; ++k)
        if (!FillRow(owner, k, s))
            return;
    for (int k = rows; k < kRows; ++k) {
        m_Visible[k].EnableWindow(FALSE);
        if (s.channelButtons)
            s.channelButtons[k].EnableWindow(FALSE);
        m_Color[k].EnableWindow(FALSE);
    }
    // Paging appears from the fifth channel on. With 6 channels and firstChannel 0, Next is
    // enabled because 6 - 0 > 4; at firstChannel 2 the last four are on show, 6 - 2 is not above
    // 4, and Next is disabled.
    const int shown = s.channels >= 5 ? SW_SHOW : SW_HIDE;
    m_Previous.ShowWindow(shown);
    m_Next.ShowWindow(shown);
    m_Previous.EnableWindow(s.firstChannel >= 1);
    m_Next.EnableWindow(s.channels - s.firstChannel > 4);
    ShowSaturationIndicator(owner, s.schemes);
}

// Shows one channel in row k and returns false as soon as something it needs is absent, which
// makes FillRows stop. The label and the enabled state are set before the first such exit, so a
// row without a view scheme is still labelled, but disabled.
bool CTintRows::FillRow(CWnd* owner, int k, const TintRowsState& s)
{
    const int channel = s.firstChannel + k;
    CString label;
    label.Format("channel %d", channel + 1);
    owner->SetDlgItemText(IDC_TINT_ROW_1 + k, label);

    CComPtr<IViewColorScheme> part = ViewPart(s, channel);
    m_Visible[k].EnableWindow(part != nullptr);
    if (s.channelButtons)
        s.channelButtons[k].EnableWindow(part != nullptr);
    m_Color[k].EnableWindow(part != nullptr);
    if (!part)
        return false;

    // Starts at 1 so that a channel whose flag cannot be read is shown as visible.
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
    if (s.channelButtons && m_hRowIcon[k] != icon) {
        s.channelButtons[k].SetIconHandle(CopyIcon(icon), BS_RIGHT, TRUE);
        // Remembers the map's own handle, not the copy, because the next fill compares it with
        // what get_Icon returns. Storing the copy would make each refill replace the icon.
        m_hRowIcon[k] = icon;
    }

    const CString name = NameOf(map);
    if (name.IsEmpty())
        return false;
    // The entry shown stays when it names the map; otherwise the name is appended and shown, even
    // when an entry further up has it.
    CString current;
    // GetCurSel gives -1 when nothing is selected; the text is then not fetched and the name is
    // added.
    const int shown = m_Color[k].GetCurSel();
    if (shown >= 0)
        m_Color[k].GetLBText(shown, current);
    if (shown < 0 || current.CompareNoCase(name) != 0)
        m_Color[k].SetCurSel(m_Color[k].AddString(name, CopyIcon(icon), 0, TRUE));
    return true;
}

void CTintRows::ShowSaturationIndicator(CWnd* owner, IColorSchemeCollection* schemes)
{
    if (!schemes)
        return;
    VARIANT_BOOL on = 0;
    schemes->get_OverloadIndicator(&on);
    owner->CheckDlgButton(IDC_TINT_SATURATION_INDICATOR, IsOn(on) ? BST_CHECKED : BST_UNCHECKED);
}

void CTintRows::RowVisible(int k, const TintRowsState& s)
{
    if (!s.scheme)
        return;
    CComPtr<IViewColorScheme> part = ViewPart(s, s.firstChannel + k);
    if (!part)
        return;
    const bool checked = m_Visible[k].GetCheck() == BST_CHECKED;
    // The button has already toggled when the click arrives, so its check state is the new value.
    // The scheme is written before the host is notified, so that whoever reacts reads the new
    // state.
    part->put_Visible(checked ? 1 : 0);
    s.host().Changed(part.p);
    s.host().TakePseudoColors();
    // Recorded lines count channels from 1: row 1 on a page starting at channel index 4 is
    // recorded as channel 6.
    RecordVisibleLine(s.firstChannel + k + 1, checked);
}

void CTintRows::RowColorDropDown(int k, const TintRowsState& s)
{
    if (!s.scheme)
        return;
    CComboListEntry& box = m_Color[k];
    // Emptied on each opening, which also drops names that FillRow appended. Entry i then matches
    // library item i, the match RowColorChosen needs.
    box.ResetContent();
    if (s.multi) {
        CComPtr<IMultiChannelColorMapLibrary> library = CreateColorLibrary();
        if (!library)
            return;
        LONG count = 0;
        library->get_Count(&count);
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IMultiChannelColorMap> map;
            library->get_Item(i, &map);
            // The filling ends at the first item without a name instead of skipping it, so the
            // positions of the entries before it still equal their library indexes.
            const CString name = NameOf(map);
            if (name.IsEmpty())
                return;
            HICON icon = nullptr;
            map->get_Icon(&icon);
            box.AddString(name, icon ? CopyIcon(icon) : nullptr, 0, TRUE);
        }
    }
    CComPtr<IViewColorScheme> part = ViewPart(s, s.firstChannel + k);
    CComPtr<IChannelColorMap> map;
    if (part)
        part->get_Map(&map);
    const CString name = NameOf(map);
    if (!name.IsEmpty()) {
        // Searches the whole list from the top for the full name, ignoring case. When the
        // channel's map is not in the library, nothing is selected.
        const int entry = box.FindStringExact(-1, name);
        if (entry >= 0)
            box.SetCurSel(entry);
    }
}

void CTintRows::RowColorChosen(int k, const TintRowsState& s)
{
    if (!s.scheme || !s.multi)
        return;
    CComPtr<IMultiChannelColorMapCollection> maps;
    s.multi->get_Maps(&maps);
    if (!maps)
        return;
    CComPtr<IMultiChannelColorMapLibrary> library = CreateColorLibrary();
    if (!library)
        return;
    // The position in the box serves directly as the library index. A negative one, meaning no
    // selection, leaves the map null and ends the call before anything is written.
    const int entry = m_Color[k].GetCurSel();
    CComPtr<IMultiChannelColorMap> map;
    if (entry >= 0)
        library->get_Item(entry, &map);
    if (!map)
        return;
    // The collection is indexed by channel, not by row, hence the page offset.
    maps->put_Item(s.firstChannel + k, map);
    s.host().Changed(maps.p);
    s.host().TakePseudoColors();
    CString text;
    m_Color[k].GetLBText(entry, text);
    RecordColorLine(s.firstChannel + k + 1, text);
}

void CTintRows::SaturationIndicatorClicked(CWnd* owner, const TintRowsState& s, IUnknown* subject)
{
    const bool checked = owner->IsDlgButtonChecked(IDC_TINT_SATURATION_INDICATOR) == BST_CHECKED;
    // Writes -1, COM's true, rather than 1. The host is notified and the line recorded even when
    // there is no collection to write to.
    if (s.schemes)
        s.schemes->put_OverloadIndicator(checked ? -1 : 0);
    s.host().Changed(subject);
    RecordSaturationIndicatorLine(checked);
}

} // namespace lw::tintsetdlg
