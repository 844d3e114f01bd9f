/*
 * Implements a property page that edits the colour lists of a multi-channel scheme: which list is
 * active, how many colours it has, which channels they cover and whether a channel is visible.
 * Nearly all display goes one way: Refresh loads through DoDataExchange, and FillChannels rebuilds
 * every control from the scheme. The handlers change the COM objects, mostly record a macro
 * statement and notify the host, and then refresh. The first list counts as read-only for its
 * colours, so changing the count or a colour passes MakeEditable first, which may put a copy in
 * its place.
 */
#include "TintColorPage.h"

#include "ColorPickers.h"
#include "ColorSchemePropPage.h"
#include "TintColorSheetRes.h"
#include "TintsetFormat.h"

#include "QzColor.h"
#include "VkRecording.h"
#include "VkVbaError.h"
#include "com/combstr.h"
#include "com/comvariant.h"
#include "com/safearray.h"
#include "mfc/afxdd_.h"

#include <cfloat>
#include <cmath>

namespace lw::tintsetdlg
{

IMPLEMENT_DYNCREATE(CTintColorPage, CVkPropertyPage)

namespace
{

constexpr const char* kNamePrompt = "Please give the name of the new color list:";

CString NameOf(IMultiChannelColorMapCollection* list)
{
    CComBSTR name;
    if (!list || FAILED(list->get_Name(&name)) || !name)
        return CString();
    return CString(static_cast<const char16_t*>(name));
}

// One COM object behind both pointers.
bool SameObject(IUnknown* a, IUnknown* b)
{
    if (!a || !b)
        return false;
    CComPtr<IUnknown> x, y;
    // COM promises a stable pointer only for IUnknown; two other interface pointers of one object
    // may differ, so both sides are reduced to it before comparing.
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&x));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&y));
    return x && x == y;
}

// Cuts toward zero, so every map index from 1.0 up to just below 2.0 belongs to colour 1.
int IntegerPart(double v)
{
    return static_cast<int>(v);
}

double MapIndexOf(IMultiChannelColorMapCollection* list, int channel, int total)
{
    // Remains 0 if the call fails, which stands for the first colour.
    double index = 0.0;
    list->get_MapIndexFromChannel(channel, total, &index);
    return index;
}

} // namespace

// Runs a handler's body and turns any C++ exception into a message box, so that none leaves
// through the window procedure. MFC exceptions are thrown as pointers and have to be deleted,
// hence their own branch.
void PageGuarded(const char* file, int line, const std::function<void()>& body)
{
    try {
        body();
    } catch (CException* e) {
        lw::VkDeleteException(e);
        ::MessageBoxA(nullptr, FormatString("unhandled exception, %hs (%d) @ %hs", file, line, __TIMESTAMP__),
                      "Error", MB_OK | MB_TASKMODAL);
    } catch (...) {
        ::MessageBoxA(nullptr, FormatString("unhandled exception, %hs (%d) @ %hs", file, line, __TIMESTAMP__),
                      "Error", MB_OK | MB_TASKMODAL);
    }
}

// The body becomes a lambda capturing by reference, and the variadic form allows commas in it. A
// return inside ends only the lambda: statements after the macro in the same method still run.
#define TINT_PAGE_GUARDED(...) PageGuarded("TintColorPage.cpp", __LINE__, [&] { __VA_ARGS__; })

BEGIN_MESSAGE_MAP(CTintColorPage, CVkPropertyPage)
ON_LBN_SELCHANGE(IDC_PAGE_LISTS, &CTintColorPage::OnListChosen)
ON_BN_CLICKED(IDC_PAGE_GROUP, &CTintColorPage::OnGroup)
ON_COMMAND(IDC_PAGE_COUNT, &CTintColorPage::OnColorCount)
ON_BN_CLICKED(IDC_PAGE_NEW, &CTintColorPage::OnNewList)
ON_BN_CLICKED(IDC_PAGE_RENAME, &CTintColorPage::OnRename)
ON_BN_CLICKED(IDC_PAGE_DELETE, &CTintColorPage::OnDelete)
ON_BN_CLICKED(IDC_PAGE_STRIP, &CTintColorPage::OnStripClicked)
END_MESSAGE_MAP()

CTintColorPage::CTintColorPage() : CVkPropertyPage(IDD_TINTCOLOR_PAGE)
{
    m_psp.hInstance = DialogModule();
}

CTintColorPage::~CTintColorPage() = default;

void CTintColorPage::SetDocument(IDispatch* document)
{
    if (document != m_pDocument)
        m_pDocument = document;
}

void CTintColorPage::EnableControls(BOOL enable)
{
    // Remembered because FillChannels decides anew on the group box and the delete button at every
    // refresh, and must not enable them on a page that is not editable.
    m_bEditable = enable;
    for (CWnd* w :
         std::initializer_list<CWnd*>{&m_Count, &m_Group, &m_Lists, &m_Scale, &m_Strip, &m_GraphHost})
        if (w->m_hWnd)
            w->EnableWindow(enable);
}

void CTintColorPage::Refresh()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        UpdateData(FALSE);
}

BOOL CTintColorPage::OnInitDialog()
{
    BOOL result = TRUE;
    TINT_PAGE_GUARDED({
        CVkPropertyPage::OnInitDialog();
        CFont* gui = CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
        m_Lists.SetFont(gui, TRUE);
        m_Scale.SetFont(gui, TRUE);
    });
    return result;
}

// Null when there is no scheme or it gives no list, so callers have to test the result. It is
// fetched afresh each time because handlers replace the scheme's list through put_Maps.
CComPtr<IMultiChannelColorMapCollection> CTintColorPage::ActiveList() const
{
    CComPtr<IMultiChannelColorMapCollection> list;
    if (m_pMultiScheme)
        m_pMultiScheme->get_Maps(&list);
    return list;
}

CComPtr<IDisplayColorSets> CTintColorPage::Lists() const
{
    CComPtr<IDisplayColorSets> sets;
    if (m_pMultiScheme)
        m_pMultiScheme->get_PrivateDisplayColorSets(&sets);
    return sets;
}

void CTintColorPage::NotifyChanged(IUnknown* changed)
{
    ColorHost().Changed(changed);
    ColorHost().TakePseudoColors();
}

void CTintColorPage::DoDataExchange(CDataExchange* pDX)
{
    TINT_PAGE_GUARDED({
        CVkPropertyPage::DoDataExchange(pDX);
        DDX_LogScrollEdit(pDX, IDC_PAGE_COUNT, m_Count);
        DDX_Control(pDX, IDC_PAGE_GROUP, m_Group);
        DDX_Control(pDX, IDC_PAGE_LISTS, m_Lists);
        DDX_Control(pDX, IDC_PAGE_SCALE, m_Scale);
        DDX_Control(pDX, IDC_PAGE_STRIP, m_Strip);
        DDX_Control(pDX, IDC_PAGE_GRAPH, m_GraphHost);
        if (m_GraphHost.m_hWnd)
            SetWindowText("Colors");
        // The spot graph control is not built: its placeholder shows nothing.
        if (m_GraphHost.m_hWnd)
            m_GraphHost.ShowWindow(SW_HIDE);
    });
    // Only the loading direction fills the page; when saving, the handlers read the controls they
    // need themselves. This stands outside the guarded block so that the return leaves the method.
    if (!m_pMultiScheme || pDX->m_bSaveAndValidate)
        return;
    TINT_PAGE_GUARDED(FillChannels());
}

void CTintColorPage::FillChannels()
{
    CComPtr<IMultiChannelColorMapCollection> list = ActiveList();
    if (!list)
        return;
    const int n = std::max(m_nChannels, 0);
    LONG group = 0, colours = 0;
    list->get_Group(&group);
    list->get_Count(&colours);
    m_Group.SetCheck(group ? BST_CHECKED : BST_UNCHECKED);
    // The range goes in before the value. A list has at least two colours here and at most one for
    // each channel.
    m_Count.SetRange(2.0, n, DBL_EPSILON, "", TRUE);
    m_Count.SetValue(colours, TRUE);
    // Grouping means something only when several channels share a colour: with 8 colours for 8
    // channels the box is disabled.
    m_Group.EnableWindow(colours < n && m_bEditable);

    m_Strip.m_aItems.SetSize(n);
    // One more border than items, as n cells side by side have n + 1 edges.
    m_Strip.m_aBorders.SetSize(n + 1);
    for (int i = 0; i < n; ++i)
        m_Strip.m_aItems[i].nChannel = i;
    m_Strip.m_bLayoutPending = true;
    m_Strip.Invalidate(FALSE);

    // Labels from the view, else wavelengths.
    CComVariant labels;
    ColorHost().ChannelList(&labels);
    m_Scale.SetLabels(labels);
    m_Scale.m_nCells = n;
    m_Scale.Invalidate(FALSE);
    bool labelled = false;
    if (m_Scale.HasLabels()) {
        // The variant may hold the array itself or a pointer to it, and the VT_BYREF bit tells
        // which member is valid.
        SAFEARRAY* array = (labels.vt & VT_BYREF) ? *labels.pparray : labels.parray;
        // These starting bounds describe an empty array, so a missing or unreadable one counts as
        // unlabelled and the wavelength branch is used.
        LONG lower = 0, upper = -1;
        if (array && SafeArrayGetDim(array) >= 1) {
            SafeArrayGetLBound(array, 1, &lower);
            SafeArrayGetUBound(array, 1, &upper);
        }
        labelled = upper >= lower;
    }

    LONG mode = 0;
    ColorHost().DisplayMode(&mode);
    const bool tiled = mode == 5;
    // Equality means the strip is out of date, since toggles are to show exactly when the view is
    // not tiled. If it is tiled and they still show, both are true and the toggles are switched
    // off.
    if (m_Strip.m_bToggleVisible == tiled) {
        m_Strip.m_bToggleVisible = !tiled;
        m_Strip.Invalidate(FALSE);
    }

    // In the tiled mode the channels are not asked, so this value stands and each one is drawn as
    // visible.
    LONG visible = 1;
    double lastHigh = 0.0;
    for (int i = 0; i < n; ++i) {
        CComPtr<IViewColorScheme> part;
        m_pMultiScheme->GetViewColorScheme(m_iViewIndex, i, &part);
        if (!part)
            continue;
        if (!tiled)
            part->get_Visible(&visible);
        sAddToBitmapArgs args{};
        args.dataTotalChannelCount = m_nChannelTotal;
        args.dataFirstChannelOffset = 0;
        COLORREF colour = 0;
        part->get_Color(&args, &colour);
        // With labels the cells are numbered from one and are one unit wide: channel 0 reaches
        // from 0.5 to 1.5.
        double centre = i + 1, half = 0.5;
        if (!labelled) {
            // The second slot carries the channel index in. After the call the slots are read as
            // centre and full width: 500 and 10 give a cell from 495 to 505.
            double place[2] = {1.0, static_cast<double>(i)};
            ColorHost().ChannelPlace(place);
            centre = place[0];
            half = place[1] / 2;
        }
        SChannelSelectionItemInfo& item = m_Strip.m_aItems[i];
        item.dLow = centre - half;
        item.dHigh = centre + half;
        item.crColor = colour;
        item.bGroupEnd = 0;
        item.bVisible = visible ? 1 : 0;
        item.bColorAnchor = 0;
        lastHigh = item.dHigh;
        // For unlabelled channels the scale runs from the lower edge of the first channel to the
        // upper edge of the last one filled, which is set after the loop.
        if (!labelled && i == 0)
            m_Scale.SetMinimum(item.dLow);
    }
    if (!labelled)
        m_Scale.SetMaximum(lastHigh);

    // Group borders after the last channel of each colour.
    if (group) {
        // A group ends where the whole part of the map index changes between neighbours. If
        // channels 0 to 3 map to colour 0 and channel 4 to colour 1, channel 3 gets the mark.
        int m = IntegerPart(MapIndexOf(list, 0, m_nChannelTotal));
        for (int c = 1; c < n; ++c) {
            const int k = IntegerPart(MapIndexOf(list, c, m_nChannelTotal));
            if (k != m)
                m_Strip.m_aItems[c - 1].bGroupEnd = 1;
            m = k;
        }
    }
    // Colour anchors where a colour of the list sits.
    for (LONG j = 0; j < colours; ++j) {
        double channel = 0.0;
        list->get_ChannelFromMapIndex(j, m_nChannelTotal, &channel);
        // Rounded to the nearest channel: 2.6 marks channel 3. Positions outside the shown
        // channels are dropped, so the array is never indexed past its end.
        const int k = static_cast<int>(channel + 0.5);
        if (k >= 0 && k < n)
            m_Strip.m_aItems[k].bColorAnchor = 1;
    }
    m_Strip.m_bLayoutPending = true;
    m_Strip.Invalidate(FALSE);

    // The lists, the first read-only.
    m_Lists.ResetContent();
    // Stays -1 if the scheme's list is not in the collection. SetCurSel(-1) then clears the
    // selection and the delete button is disabled, as it also is for the first list.
    int active = -1;
    if (CComPtr<IDisplayColorSets> sets = Lists()) {
        for (LONG i = 0;; ++i) {
            CComPtr<IMultiChannelColorMapCollection> each;
            if (FAILED(sets->get_Item(i, &each)) || !each)
                break;
            CString name = NameOf(each);
            if (i == 0)
                name += " (read-only)";
            m_Lists.AddString(name);
            if (SameObject(each, list))
                active = i;
        }
    }
    m_Lists.SetCurSel(active);
    if (CWnd* remove = GetDlgItem(IDC_PAGE_DELETE))
        remove->EnableWindow(active >= 1 && m_bEditable);
}

// Finds the active list by COM identity. S_OK gives its zero-based position; E_FAIL means it is
// not in the collection, with position -1 and count still set. With E_UNEXPECTED neither output is
// touched, so callers have to initialise both.
HRESULT CTintColorPage::FindActiveList(int& position, int& count) const
{
    CComPtr<IMultiChannelColorMapCollection> list = ActiveList();
    CComPtr<IDisplayColorSets> sets = Lists();
    if (!list || !sets)
        return E_UNEXPECTED;
    LONG total = 0;
    sets->get_Count(&total);
    count = total;
    for (LONG i = 0;; ++i) {
        CComPtr<IMultiChannelColorMapCollection> each;
        if (FAILED(sets->get_Item(i, &each)) || !each) {
            position = -1;
            return E_FAIL;
        }
        if (SameObject(each, list)) {
            position = i;
            return S_OK;
        }
    }
}

// True means the caller may go on to change colours. Positions from 1 up are editable as they are.
// Otherwise a copy is made, after a question if there is more than one list and without asking if
// there is not. Callers must fetch ActiveList again afterwards, because NewList may have replaced
// it.
bool CTintColorPage::MakeEditable()
{
    int position = -1, count = -1;
    FindActiveList(position, count);
    if (position >= 1)
        return true;
    if (count > 1 &&
        ::MessageBoxA(m_hWnd,
                      "The first color list can not be modified,\ndo you want to create a new color list ?",
                      AfxGetAppName() ? AfxGetAppName() : "", MB_YESNO) != IDYES)
        return false;
    NewList("Custom Colors");
    return true;
}

void CTintColorPage::NewList(const CString& name)
{
    CComPtr<IDisplayColorSets> sets = Lists();
    CComPtr<IMultiChannelColorMapCollection> list = ActiveList();
    if (!sets || !list)
        return;
    // The new list starts as a copy of the active one, so the display keeps its colours. If
    // cloning fails, the method returns before anything has been changed or recorded.
    CComPtr<IMultiChannelColorMapCollection> copy;
    if (FAILED(list->Clone(&copy)) || !copy)
        return;
    copy->put_Name(CComBSTR(static_cast<const char*>(name)));
    m_pMultiScheme->put_Maps(copy);
    sets->AddItem(copy);
    RecordLine(FormatBstr(u"DataDocuments.ActiveView.ColorSettings.NewColorList(\"%hs\")\r",
                          static_cast<const char*>(MacroQuote(name))));
    NotifyChanged(m_pMultiScheme);
    Refresh();
}

bool CTintColorPage::AskName(const CString& preset, bool guiFont, CString& name)
{
    // Repeats until a name is given or the user cancels, so true guarantees a non-empty name. A
    // set m_askName takes the place of the dialog, but its answer is held to the same rule.
    for (;;) {
        if (m_askName) {
            if (!m_askName(preset, guiFont, name))
                return false;
        } else {
            CDialogResources resources;
            CGetString prompt(this);
            prompt.m_strPrompt = kNamePrompt;
            prompt.m_strValue = preset;
            prompt.m_bGuiFont = guiFont;
            if (prompt.DoModal() != IDOK)
                return false;
            name = prompt.m_strValue;
        }
        if (!name.IsEmpty())
            return true;
        ::MessageBoxA(m_hWnd, "Please specify a name !", AfxGetAppName() ? AfxGetAppName() : "", MB_OK);
    }
}

void CTintColorPage::OnNewList()
{
    TINT_PAGE_GUARDED({
        CString name;
        if (AskName(CString(), true, name))
            NewList(name);
    });
}

void CTintColorPage::OnRename()
{
    TINT_PAGE_GUARDED({
        // The read-only first list is renamed too: only its colours are kept from change.
        CComPtr<IMultiChannelColorMapCollection> list = ActiveList();
        if (!list)
            return;
        CString name;
        if (!AskName(NameOf(list), false, name))
            return;
        list->put_Name(CComBSTR(static_cast<const char*>(name)));
        RecordLine(FormatBstr(u"DataDocuments.ActiveView.ColorSettings.ColorListName(-1)=\"%hs\"\r",
                              static_cast<const char*>(MacroQuote(name))));
        Refresh();
    });
}

// Needs at least two lists and never removes the first, which becomes the active one afterwards.
// The position is looked up before the removal, so the macro names the place the list had:
// position 2 is recorded as 3.
void CTintColorPage::OnDelete()
{
    TINT_PAGE_GUARDED({
        CComPtr<IDisplayColorSets> sets = Lists();
        CComPtr<IMultiChannelColorMapCollection> list = ActiveList();
        if (!sets || !list)
            return;
        int position = -1, count = 0;
        if (FindActiveList(position, count) != S_OK || count < 2 || position < 1)
            return;
        sets->RemoveItem(list);
        CComPtr<IMultiChannelColorMapCollection> first;
        sets->get_Item(0, &first);
        m_pMultiScheme->put_Maps(first);
        RecordLine(FormatBstr(u"DataDocuments.ActiveView.ColorSettings.DeleteColorList(%d)\r", position + 1));
        NotifyChanged(m_pMultiScheme);
        Refresh();
    });
}

void CTintColorPage::OnListChosen()
{
    // The selected row is used directly as collection index. That holds because FillChannels adds
    // the lists in collection order, and only as long as the list box keeps that order.
    TINT_PAGE_GUARDED({
        const int p = m_Lists.GetCurSel();
        CComPtr<IDisplayColorSets> sets = Lists();
        CComPtr<IMultiChannelColorMapCollection> chosen;
        if (sets && p >= 0 && SUCCEEDED(sets->get_Item(p, &chosen)) && chosen) {
            m_pMultiScheme->put_Maps(chosen);
            NotifyChanged(m_pMultiScheme);
            Refresh();
        }
        RecordLine(FormatBstr(u"DataDocuments.ActiveView.ColorSettings.ActiveColorListIndex = %d \r", p + 1));
    });
}

void CTintColorPage::OnGroup()
{
    TINT_PAGE_GUARDED({
        CComPtr<IMultiChannelColorMapCollection> list = ActiveList();
        if (!list)
            return;
        const bool checked = m_Group.GetCheck() == BST_CHECKED;
        list->put_Group(checked ? 1 : 0);
        RecordLine(checked ? CBString(u"DataDocuments.ActiveView.ColorSettings.Group = True \r")
                           : CBString(u"DataDocuments.ActiveView.ColorSettings.Group = False \r"));
        NotifyChanged(m_pMultiScheme);
        Refresh();
    });
}

void CTintColorPage::OnColorCount()
{
    // The count is read from the field before MakeEditable, because creating a copy refreshes the
    // page and puts the old count back into the field. The list is fetched after it, so that the
    // new count goes into the copy and not into the read-only list.
    TINT_PAGE_GUARDED({
        if (!m_pMultiScheme)
            return;
        const int n = IntegerPart(m_Count.GetValue());
        if (!MakeEditable()) {
            // Refused: the field shows the list's count again.
            FillChannels();
            return;
        }
        CComPtr<IMultiChannelColorMapCollection> list = ActiveList();
        if (!list)
            return;
        list->put_Count(n);
        RecordLine(FormatBstr(u"DataDocuments.ActiveView.ColorSettings.ColorCount = %d\r", n));
        NotifyChanged(m_pMultiScheme);
        Refresh();
    });
}

void CTintColorPage::OnStripClicked()
{
}

BOOL CTintColorPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Only notifications from the strip are handled here; all others go on to the base class.
    if (!header || header->idFrom != IDC_PAGE_STRIP)
        return CVkPropertyPage::OnNotify(wParam, lParam, result);
    // Move notifications carry item pointers, which become channel numbers by subtracting this
    // one: a pointer to the sixth item gives 5. They have to point into m_aItems, and an empty
    // strip has no base to subtract.
    const SChannelSelectionItemInfo* first = m_Strip.m_aItems.GetSize() ? &m_Strip.m_aItems[0] : nullptr;
    if (header->code == CChannelSelection::kNotifyClick) {
        const auto* n = reinterpret_cast<const SChannelSelectionNotify*>(lParam);
        TINT_PAGE_GUARDED(StripAction(n->iItem, n->iAction, n->pItem));
    } else if (header->code == CChannelSelection::kNotifyMove && first) {
        const auto* m = reinterpret_cast<const SChannelSelectionMoveNotify*>(lParam);
        TINT_PAGE_GUARDED(
            MoveBorder(static_cast<int>(m->pItemFrom - first), static_cast<int>(m->pItemTo - first)));
    }
    *result = 0;
    // TRUE marks the notification as handled, also for codes of the strip that need no action.
    return TRUE;
}

void CTintColorPage::StripAction(int channel, int action, const SChannelSelectionItemInfo* item)
{
    if (action == CChannelSelection::kActionColor) {
        PickColor(channel);
        return;
    }
    // For a visibility change the item has to be present, as the state written to the channel's
    // scheme is taken from it.
    if ((action != 1 && action != CChannelSelection::kActionVisible) || !item || !m_pMultiScheme)
        return;
    CComPtr<IViewColorScheme> part;
    m_pMultiScheme->GetViewColorScheme(m_iViewIndex, channel, &part);
    if (!part)
        return;
    part->put_Visible(item->bVisible ? 1 : 0);
    ColorHost().Changed(m_pSchemes.p);
    Refresh();
}

void CTintColorPage::PickColor(int channel)
{
    CDialogResources resources;
    if (!m_pMultiScheme || !MakeEditable())
        return;
    CComPtr<IMultiChannelColorMapCollection> list = ActiveList();
    if (!list)
        return;
    // Rounds to the nearest colour, whereas the group borders use the whole part: a channel at map
    // index 1.6 edits colour 2.
    const int k = static_cast<int>(MapIndexOf(list, channel, m_nChannelTotal) + 0.5);
    CComPtr<IMultiChannelColorMap> colour;
    list->get_Item(k, &colour);
    if (!colour)
        return;
    COLORREF rgb = 255;
    colour->get_Color(&rgb);
    HSB value = CQzColor::RgbToHsb(rgb);
    // Cancelling leaves the colour alone, but a copy of the list that MakeEditable created
    // beforehand stays.
    if (!lw::tintsetdlg::PickColor(value))
        return;
    rgb = CQzColor::HsbToRgb(value);
    colour->put_Color(rgb);
    // ColorSettings.Color takes the colour's number in the list, which is the channel's only while
    // each channel has a colour of its own: the colour's is recorded, so the statement replays.
    RecordLine(FormatBstr(u"DataDocuments.ActiveView.ColorSettings.Color( %d ) = \"#%02X%02X%02X\"\r", k + 1,
                          GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)));
    ColorHost().Changed(m_pSchemes.p);
    ColorHost().TakePseudoColors();
    Refresh();
}

// Moves the border belonging to the colour of channel from, which takes at least two colours. The
// new place is a fraction of the whole channel range: to = 4 with 9 channels gives 4 / 8 = 0.5. A
// single channel gives 0 and avoids dividing by zero.
void CTintColorPage::MoveBorder(int from, int to)
{
    CComPtr<IMultiChannelColorMapCollection> list = ActiveList();
    LONG colours = 0;
    if (!list || FAILED(list->get_Count(&colours)) || colours < 2)
        return;
    const int m = IntegerPart(MapIndexOf(list, from, m_nChannelTotal));
    const double border = m_nChannelTotal > 1 ? static_cast<double>(to) / (m_nChannelTotal - 1) : 0.0;
    list->put_MapBorder(m, border);
    NotifyChanged(m_pMultiScheme);
    Refresh();
}

} // namespace lw::tintsetdlg
