// The tint colour sheet as the multi-channel scheme makes it, with its channel colour page: the
// pages and options, the transmitted-data layout, the blending modes, the indicators, the colour
// lists (read-only first list, new, rename, delete, choice), the colour count and grouping, the
// channel strip's items, colours picked in the picker sheet, group borders, and pictures.

#include "LutTintTest.h"
#include "SchemeTestUtil.h"

#include "ColorPickersRes.h"
#include "TintColorSheet.h"
#include "TintColorSheetRes.h"
#include "resource.h"

#include "QzColor.h"
#include "com/comvariant.h"
#include "com/safearray.h"

#include <functional>

namespace
{

using namespace luttint_test;
using lw::tintsetdlg::CTintColorPage;
using lw::tintsetdlg::CTintcolorSheet;
using tintsetdlg_test::InsideItsParent;
using tintsetdlg_test::WindowText;

// The fixture has a multi-channel scheme create its own sheet control and hosts it under a plain
// window whose host answers the control's questions. Tests reach the sheet and its colour page
// directly, act through clicks, messages or typed text, and then read the result back from the
// scheme's interfaces. Two side channels are checked as well: the notices the host collected and
// the statements the recorder holds. The labels and mode a test wants must be set before the
// control is made, as the host hands them out on request. The colour page has no window until it
// is activated.
class TintSheet : public LutTintTest
{
  protected:
    void SetUp() override
    {
        LutTintTest::SetUp();
        // The view's answers: channel i at 500 + 10 i nm, 10 nm wide; labels and mode when set.
        host.onNotice = [this](WPARAM value, LPARAM code) -> LRESULT {
            switch (code) {
            case 105: {
                // The array works both ways: on entry place[1] holds the channel, on return
                // place[0] holds the centre and place[1] the width. The centre must be computed
                // first, because the next line overwrites the channel. Channel 3 gives 530 and 10.
                auto* place = reinterpret_cast<double*>(value);
                place[0] = 500.0 + 10.0 * place[1];
                place[1] = 10.0;
                return 0;
            }
            case 106:
                if (labels)
                    VariantCopy(reinterpret_cast<VARIANT*>(value), labels);
                // The return value tells the asker whether there are labels at all; with 0 the
                // variant is left untouched.
                return labels ? 1 : 0;
            case 109:
                *reinterpret_cast<LONG*>(value) = mode;
                return 0;
            default:
                return 0;
            }
        };
    }
    void TearDown() override
    {
        // The page pointer and the control go first, while the scheme and collection they work on
        // are still held. The base class comes last, as in the other fixtures.
        page.Release();
        control = {};
        schemes.Release();
        scheme.Release();
        LutTintTest::TearDown();
    }
    // A scheme of n channels on colours red, green, blue ... of its one (read-only) list.
    void MakeScheme(LONG n, LONG colours, bool group = false)
    {
        scheme = Create<IMultiColorScheme>(CLSID_MultiColorScheme);
        ASSERT_TRUE(scheme);
        CComPtr<IMultiChannelColorMapCollection> maps;
        scheme->get_Maps(&maps);
        // The list is sized before it is filled, since the loop below fetches existing maps and
        // recolours them instead of adding new ones.
        maps->put_Count(colours);
        const COLORREF rgb[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
        for (LONG c = 0; c < colours; ++c) {
            CComPtr<IMultiChannelColorMap> map;
            maps->get_Item(c, &map);
            if (map)
                map->put_Color(rgb[c % 4]);
        }
        scheme->put_ChannelCount(n);
        maps->put_Group(group ? 1 : 0);
        LONG view = -1;
        // The scheme gets a view before the control is made, because the control is hosted for
        // view 0.
        scheme->AddView(-1, &view);
        schemes = Create<IColorSchemeCollection>(CLSID_ColorSchemeCollection);
        schemes->AddItem(CComPtr<IColorScheme>(scheme));
        schemes->put_ChannelCount(n);
        schemes->put_ViewCount(1);
        channels = n;
    }
    void Make(LONG n, LONG colours, bool group = false, BOOL integerData = TRUE)
    {
        MakeScheme(n, colours, group);
        // The hosting helper is given the general scheme interface, so the multi-channel pointer
        // is converted by a query here.
        CComPtr<IColorScheme> asScheme(scheme);
        control = tintsetdlg_test::HostSchemeControl(asScheme, pageWindow.m_hWnd, 0, n, Stretches(n), schemes,
                                                     host.m_hWnd, CHostWindow::kMessage, integerData);
        page = control.page;
        // This is a plain pointer into the window that the control member keeps; it must not be
        // used once that member has been reset.
        sheet = static_cast<CTintcolorSheet*>(control.window);
        ASSERT_TRUE(sheet);
        Pump();
        // Creating the sheet makes the host receive notices of its own. They are cleared so that a
        // test sees only what its own actions send.
        host.notices.clear();
    }
    CTintColorPage& ColorPage()
    {
        // Activating the page is what gives it a window. Tests that need its controls must come
        // through here first, and from then on the colour page is the one on top.
        sheet->m_Sheet.SetActivePage(&sheet->m_ColorPage);
        Pump();
        EXPECT_TRUE(sheet->m_ColorPage.m_hWnd);
        return sheet->m_ColorPage;
    }
    CComPtr<IMultiChannelColorMapCollection> Active()
    {
        CComPtr<IMultiChannelColorMapCollection> maps;
        scheme->get_Maps(&maps);
        return maps;
    }
    CComPtr<IDisplayColorSets> Sets()
    {
        CComPtr<IDisplayColorSets> sets;
        scheme->get_PrivateDisplayColorSets(&sets);
        return sets;
    }
    LONG SetCount()
    {
        LONG n = 0;
        // The count covers all lists of the scheme, including the read-only first one, so a fresh
        // scheme answers 1.
        Sets()->get_Count(&n);
        return n;
    }
    std::string ActiveName()
    {
        CComBSTR name;
        Active()->get_Name(&name);
        return Text(name);
    }
    LONG ColourCount()
    {
        LONG n = 0;
        Active()->get_Count(&n);
        return n;
    }
    // A second, editable list made active, as New would make it.
    void AddList(const char* name)
    {
        CComPtr<IMultiChannelColorMapCollection> copy;
        // The copy starts with the active list's colours and is named before it joins the set. It
        // is made active last. All this goes through the interfaces and not the page, so the page
        // has to be opened afterwards to show the new list.
        Active()->Clone(&copy);
        copy->put_Name(CComBSTR(name));
        Sets()->AddItem(copy);
        scheme->put_Maps(copy);
    }
    void Choose(CTintColorPage& p, int entry)
    {
        // Setting a list box's selection from code sends no LBN_SELCHANGE, so the notification is
        // sent by hand. Without it the page would show another entry but never act on it.
        p.m_Lists.SetCurSel(entry);
        p.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PAGE_LISTS, LBN_SELCHANGE),
                      reinterpret_cast<LPARAM>(p.m_Lists.m_hWnd));
        Pump();
    }
    void SetCount(CTintColorPage& p, LONG n)
    {
        // The number is typed and confirmed with Enter, so the change takes the same path as a
        // user's entry, including the field's own handling when the page refuses it.
        tintsetdlg_test::TypeAndEnter(p.m_Count.m_hWnd, std::to_string(n).c_str());
        Pump();
    }
    std::vector<std::string> ListTexts(CTintColorPage& p)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < p.m_Lists.GetCount(); ++i) {
            CString t;
            p.m_Lists.GetText(i, t);
            texts.emplace_back(static_cast<const char*>(t));
        }
        return texts;
    }
    bool Enabled(CWnd* w, int id) { return ::IsWindowEnabled(::GetDlgItem(w->m_hWnd, id)) != FALSE; }
    bool Shown(int id)
    {
        // The control's own style bit is read instead of IsWindowVisible, which also answers no
        // when a parent window is hidden.
        return (::GetWindowLongA(::GetDlgItem(sheet->m_hWnd, id), GWL_STYLE) & WS_VISIBLE) != 0;
    }
    int Tabs() { return sheet->m_Sheet.GetPageCount(); }

    LONG channels = 0;
    VARIANT* labels = nullptr;
    LONG mode = 0;
    CComPtr<IMultiColorScheme> scheme;
    CComPtr<IColorSchemeCollection> schemes;
    tintsetdlg_test::SchemeControl control;
    CComPtr<ITintsetPage> page;
    CTintcolorSheet* sheet = nullptr;
};

TEST_F(TintSheet, TheSchemesControlIsTheSheetOfTwoPagesUnderItsOptions)
{
    Make(4, 2);
    EXPECT_EQ(WindowText(sheet->m_hWnd), "ColorScheme");
    EXPECT_EQ(WindowText(sheet->m_Sheet.m_hWnd), "Settings");
    ASSERT_EQ(Tabs(), 2);
    EXPECT_EQ(sheet->m_Sheet.GetActivePage(), &sheet->m_IntensityPage);
    EXPECT_TRUE(Shown(IDC_SHEET_SATURATION_INDICATOR));
    EXPECT_TRUE(Shown(IDC_SHEET_DARK_INDICATOR));
    EXPECT_TRUE(Shown(IDC_SHEET_OPTIONS_LABEL));
    // The third argument tells whether the data are integers. With 0 the indicators have no use
    // and go, together with their label.
    page->SetViewInfo(0, 4, 0); // a float document
    EXPECT_FALSE(Shown(IDC_SHEET_SATURATION_INDICATOR));
    EXPECT_FALSE(Shown(IDC_SHEET_OPTIONS_LABEL));
    // The colour page has had no window: the refresh reaches the sheet and the intensity page only.
    EXPECT_FALSE(sheet->m_ColorPage.m_hWnd);
    EXPECT_EQ(WindowText(ColorPage().m_hWnd), "Colors");
}

TEST_F(TintSheet, TheIntensityPageShowsWholeInsideTheChildSheetAndTheSheet)
{
    Make(4, 2);
    // These controls are spread over the intensity page, so a page or sheet that is laid out too
    // small cuts off at least one of them.
    for (int id : {IDC_DARK_LEVEL, IDC_SATURATION, IDC_GAMMA, IDC_APPLY_ALL_VIEWS})
        EXPECT_TRUE(InsideItsParent(::GetDlgItem(sheet->m_IntensityPage.m_hWnd, id))) << id;
    EXPECT_TRUE(InsideItsParent(sheet->m_IntensityPage.m_hWnd));
    EXPECT_TRUE(InsideItsParent(sheet->m_Sheet.m_hWnd));
}

TEST_F(TintSheet, OnTheTransmittedDataPageTheColourPageGoesForGood)
{
    Make(4, 2);
    page->SetTDPage(-1); // hosts pass true as all bits set
    EXPECT_EQ(Tabs(), 1);
    // The refresh comes after the flag is set, so the expectation below covers a later update too:
    // it must not bring the indicators back on this page.
    page->OnUpdateData();
    EXPECT_FALSE(Shown(IDC_SHEET_SATURATION_INDICATOR)) << "hidden whatever the flag";
    CRect window, inner;
    sheet->GetWindowRect(&window);
    sheet->m_Sheet.GetWindowRect(&inner);
    // With the options gone the inner sheet moves up to the top of the window, and only a margin
    // of 5 + 1 pixels stays above it.
    EXPECT_EQ(inner.top, window.top + 5 + 1);
    page->SetTDPage(0);
    EXPECT_EQ(Tabs(), 1) << "not added back";
}

TEST_F(TintSheet, TheBlendingModeDisablesThePagesAndTabsOnTheSideItHides)
{
    Make(4, 2);
    CTintColorPage& colours = ColorPage();
    HWND tabs = sheet->m_Sheet.GetTabControl();
    // The transmitted-data flag is left unset here. In that state mode 2 hides this side and
    // disables it, while mode 1 leaves it usable.
    page->SetBlendingMode(2);
    EXPECT_FALSE(::IsWindowEnabled(tabs));
    EXPECT_FALSE(colours.m_Lists.IsWindowEnabled());
    EXPECT_FALSE(sheet->m_IntensityPage.m_scaling.m_bEnabled);
    page->SetBlendingMode(1);
    EXPECT_TRUE(::IsWindowEnabled(tabs));
    EXPECT_TRUE(colours.m_Lists.IsWindowEnabled());
}

TEST_F(TintSheet, TheIndicatorsGoIntoTheCollectionAndAreRecorded)
{
    Make(4, 2);
    Click(sheet->GetDlgItem(IDC_SHEET_DARK_INDICATOR));
    VARIANT_BOOL on = 0;
    schemes->get_DarkLevelIndicator(&on);
    EXPECT_EQ(on, -1);
    ASSERT_FALSE(host.notices.empty());
    EXPECT_EQ(host.notices.back().code, 0);
    CComPtr<IColorScheme> asScheme;
    scheme->QueryInterface(IID_IColorScheme, reinterpret_cast<void**>(&asScheme));
    // The notice carries the scheme's IColorScheme pointer. Interface pointers of one object can
    // differ in value, so the test queries for exactly that interface before it compares.
    EXPECT_EQ(host.notices.back().value, reinterpret_cast<WPARAM>(asScheme.p));
    Click(sheet->GetDlgItem(IDC_SHEET_SATURATION_INDICATOR));
    schemes->get_OverloadIndicator(&on);
    EXPECT_EQ(on, -1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "\tDataDocuments.ActiveView.ColorSettings.BlackLevelIndicator = True\r",
                           "\tDataDocuments.ActiveView.ColorSettings.SaturationIndicator = True\r"}));
}

TEST_F(TintSheet, TheFirstListIsReadOnlyAndAChangeWorksOnACopy)
{
    Make(4, 2);
    CTintColorPage& p = ColorPage();
    ASSERT_EQ(ListTexts(p).size(), 1u);
    EXPECT_NE(ListTexts(p)[0].find(" (read-only)"), std::string::npos);
    EXPECT_FALSE(Enabled(&p, IDC_PAGE_DELETE));
    EXPECT_TRUE(Enabled(&p, IDC_PAGE_RENAME)) << "the read-only list keeps its colours, not its name";
    EXPECT_EQ(p.m_Count.GetLower(), 2.0);
    // Four channels bound the number of colours at 4, as a colour beyond that would have no
    // channel of its own.
    EXPECT_EQ(p.m_Count.GetHigher(), 4.0);
    EXPECT_TRUE(p.m_Group.IsWindowEnabled());

    // Only the read-only list: the copy is made without asking.
    SetCount(p, 3);
    EXPECT_TRUE(m_boxes.empty());
    // The change to three colours lands on a second list, the copy, which becomes the active one.
    // The statements therefore come in two steps: first the new list, then its count.
    EXPECT_EQ(SetCount(), 2);
    EXPECT_EQ(ActiveName(), "Custom Colors");
    EXPECT_EQ(ColourCount(), 3);
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "DataDocuments.ActiveView.ColorSettings.NewColorList(\"Custom Colors\")\r",
                           "DataDocuments.ActiveView.ColorSettings.ColorCount = 3\r"}));
    EXPECT_EQ(p.m_Lists.GetCurSel(), 1);
    EXPECT_TRUE(Enabled(&p, IDC_PAGE_DELETE));
    // Four colours on four channels: nothing left to group.
    SetCount(p, 4);
    // Grouping lets several channels share a colour. With 2 or 3 colours on four channels that is
    // possible; with 4 each channel has its own and the box is disabled.
    EXPECT_FALSE(p.m_Group.IsWindowEnabled());
}

TEST_F(TintSheet, WithMoreListsTheUserIsAskedAndNoKeepsEverything)
{
    Make(4, 2);
    AddList("Mine");
    CComPtr<IMultiChannelColorMapCollection> first;
    Sets()->get_Item(0, &first);
    // Two lists exist now and the read-only one is active again. This is the case in which a
    // change asks first, since the user could have meant the other list.
    scheme->put_Maps(first);
    CTintColorPage& p = ColorPage();
    // The answer is fixed before the change because the message box is replaced by this value and
    // a record of its text.
    m_boxAnswer = IDNO;
    SetCount(p, 3);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0],
              "The first color list can not be modified,\ndo you want to create a new color list ?");
    EXPECT_EQ(ColourCount(), 2);
    // After a refusal there are still the two lists from the set-up, so no copy was made and left
    // behind.
    EXPECT_EQ(SetCount(), 2);
    // The refused change is undone in the field and recorded by nobody.
    EXPECT_EQ(p.m_Count.GetValue(), 2.0);
    // The field must not record the typed 3 either, as a replay would then ask for a change that
    // never took place.
    EXPECT_TRUE(Lines().empty());
    // A kept change: the page records its own statements, the field nothing more.
    m_boxAnswer = IDYES;
    SetCount(p, 3);
    EXPECT_EQ(ColourCount(), 3);
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "DataDocuments.ActiveView.ColorSettings.NewColorList(\"Custom Colors\")\r",
                           "DataDocuments.ActiveView.ColorSettings.ColorCount = 3\r"}));
}

TEST_F(TintSheet, ListsAreChosenMadeRenamedAndDeleted)
{
    Make(4, 2);
    AddList("Second");
    AddList("Third");
    CTintColorPage& p = ColorPage();
    // The page opens on the active list, which is the third one, at index 2.
    EXPECT_EQ(p.m_Lists.GetCurSel(), 2);
    std::vector<std::string> asked;
    std::string answer = "Renamed";
    // The hook takes the place of the name dialog. It captures the answer by reference, so the
    // later assignment of "Fourth" changes what the New button gets without installing a new hook.
    p.m_askName = [&](const CString& preset, bool, CString& name) {
        asked.emplace_back(static_cast<const char*>(preset));
        name = answer.c_str();
        return true;
    };
    Click(p.GetDlgItem(IDC_PAGE_RENAME));
    EXPECT_EQ(asked, (std::vector<std::string>{"Third"}));
    EXPECT_EQ(ActiveName(), "Renamed");
    Click(p.GetDlgItem(IDC_PAGE_DELETE));
    EXPECT_EQ(SetCount(), 2);
    EXPECT_EQ(p.m_Lists.GetCurSel(), 0) << "the first list is active after a delete";
    // The selection is zero-based and the recorded index one-based: entry 1 is written as
    // ActiveColorListIndex = 2, just as the deleted entry 2 was written as DeleteColorList(3).
    Choose(p, 1);
    EXPECT_EQ(ActiveName(), "Second");
    answer = "Fourth";
    Click(p.GetDlgItem(IDC_PAGE_NEW));
    EXPECT_EQ(ActiveName(), "Fourth");
    EXPECT_EQ(SetCount(), 3);
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "DataDocuments.ActiveView.ColorSettings.ColorListName(-1)=\"Renamed\"\r",
                           "DataDocuments.ActiveView.ColorSettings.DeleteColorList(3)\r",
                           "DataDocuments.ActiveView.ColorSettings.ActiveColorListIndex = 2 \r",
                           "DataDocuments.ActiveView.ColorSettings.NewColorList(\"Fourth\")\r"}));
    // The host heard each change: the scheme (0), then the document's colours (5).
    const std::vector<LPARAM> codes = host.Codes();
    // Only the presence of code 5 is checked, because the number of notices depends on how many
    // changes the test has made by now.
    EXPECT_NE(std::find(codes.begin(), codes.end(), 5), codes.end());
}

TEST_F(TintSheet, AnEmptyNameIsRefusedAndTheReadOnlyListIsRenamedToo)
{
    Make(4, 2);
    AddList("Second");
    CTintColorPage& p = ColorPage();
    int asks = 0;
    std::string preset;
    p.m_askName = [&](const CString& shown, bool, CString& name) {
        preset = static_cast<const char*>(shown);
        // The first answer is empty and the second is "Good", so New has to ask twice. The return
        // value acts as a stop: a third question would be answered with a cancel instead of going
        // round again.
        name = ++asks == 1 ? "" : "Good";
        return asks <= 2;
    };
    Click(p.GetDlgItem(IDC_PAGE_NEW));
    EXPECT_EQ(asks, 2);
    EXPECT_EQ(m_boxes, (std::vector<std::string>{"Please specify a name !"}));
    EXPECT_EQ(ActiveName(), "Good");
    // The first list keeps its colours, not its name: Rename works on it as on any other.
    Choose(p, 0);
    const std::string first = ActiveName();
    // Making and choosing lists has already recorded statements. Their number is kept so that the
    // rename can be shown to add exactly one.
    const size_t before = Lines().size();
    // The counter restarts at 1, so a value of 2 after the rename means the name was asked for
    // once.
    asks = 1;
    p.m_askName = [&](const CString& shown, bool, CString& name) {
        preset = static_cast<const char*>(shown);
        ++asks;
        name = "Renamed first";
        return true;
    };
    ASSERT_TRUE(p.GetDlgItem(IDC_PAGE_RENAME)->IsWindowEnabled()) << "Rename is offered on the first list";
    Click(p.GetDlgItem(IDC_PAGE_RENAME));
    EXPECT_EQ(asks, 2);
    EXPECT_EQ(preset, first);
    EXPECT_EQ(ActiveName(), "Renamed first");
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), "DataDocuments.ActiveView.ColorSettings.ColorListName(-1)=\"Renamed first\"\r");
    CString shown;
    p.m_Lists.GetText(0, shown);
    // The suffix stays after the rename, so it belongs to the list's place as the first one and is
    // not part of the stored name.
    EXPECT_EQ(std::string(static_cast<const char*>(shown)), "Renamed first (read-only)");
}

TEST_F(TintSheet, GroupedChannelsEndTheirGroupsAndColoursAnchorWhereTheySit)
{
    Make(4, 2, true);
    CTintColorPage& p = ColorPage();
    ASSERT_EQ(p.m_Strip.m_aItems.GetSize(), 4);
    // Four items have five borders: one on each outer side and three between neighbours.
    EXPECT_EQ(p.m_Strip.m_aBorders.GetSize(), 5);
    std::vector<int> ends, anchors;
    for (int i = 0; i < 4; ++i) {
        if (p.m_Strip.m_aItems[i].bGroupEnd)
            ends.push_back(i);
        if (p.m_Strip.m_aItems[i].bColorAnchor)
            anchors.push_back(i);
    }
    // Four channels on two colours form the groups 0, 1 and 2, 3. Only item 1 carries the mark,
    // because the last group ends with the strip itself and has no neighbour to be divided from.
    EXPECT_EQ(ends, (std::vector<int>{1}));
    EXPECT_EQ(anchors.size(), 2u);
    EXPECT_EQ(p.m_Group.GetCheck(), BST_CHECKED);
    // Placed by the view's wavelengths: 495 to 535 nm.
    EXPECT_EQ(p.m_Strip.m_aItems[0].dLow, 495.0);
    // The host puts channel 3 at 530 nm with a width of 10, so its upper edge is 530 + 5 = 535.
    // The lower edge of channel 0 is 500 - 5 = 495 in the same way, and the scale spans both.
    EXPECT_EQ(p.m_Strip.m_aItems[3].dHigh, 535.0);
    EXPECT_EQ(p.m_Scale.Minimum(), 495.0);
    EXPECT_EQ(p.m_Scale.Maximum(), 535.0);

    Click(&p.m_Group);
    // The variable starts at 1, the opposite of the expected value, so a call that writes nothing
    // cannot pass.
    LONG group = 1;
    Active()->get_Group(&group);
    EXPECT_EQ(group, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.m_Strip.m_aItems[i].bGroupEnd, 0u);
    EXPECT_EQ(Lines().back(), "DataDocuments.ActiveView.ColorSettings.Group = False \r");
}

TEST_F(TintSheet, LabelledChannelsSitAtTheirNumbersAndATiledViewShowsEveryChannel)
{
    // The bound means four elements counted from 0, one label for each channel.
    SAFEARRAYBOUND bound{4, 0};
    CComVariant names;
    names.vt = VT_ARRAY | VT_BSTR;
    names.parray = SafeArrayCreate(VT_BSTR, 1, &bound);
    // The host hands out whatever this pointer refers to, so it is set, together with the mode,
    // before the sheet is made and can ask.
    labels = &names;
    mode = 5;
    Make(4, 2);
    CComPtr<IViewColorScheme> part;
    scheme->GetViewColorScheme(0, 1, &part);
    // The channel is hidden in the scheme itself. The strip must still show it as visible, as the
    // expectation at the end checks.
    part->put_Visible(0);
    CTintColorPage& p = ColorPage();
    p.Refresh();
    // Labelled channels lie on an axis of channel numbers instead of wavelengths: item 2 is number
    // 3 and reaches half a step to each side, from 2.5 to 3.5.
    EXPECT_EQ(p.m_Strip.m_aItems[2].dLow, 2.5);
    EXPECT_EQ(p.m_Strip.m_aItems[2].dHigh, 3.5);
    EXPECT_TRUE(p.m_Scale.HasLabels());
    EXPECT_FALSE(p.m_Strip.m_bToggleVisible);
    EXPECT_EQ(p.m_Strip.m_aItems[1].bVisible, 1u) << "a tiled view shows every channel";
    // The variant is a local of this test and is gone before the fixture is torn down, so the host
    // must not keep a pointer to it for questions asked while closing.
    labels = nullptr;
}

TEST_F(TintSheet, AVisibilityClickOnTheStripHidesTheChannel)
{
    Make(4, 2);
    CTintColorPage& p = ColorPage();
    // The strip is painted at once, so the click point below is taken from cells that have been
    // laid out and drawn.
    p.m_Strip.UpdateWindow();
    const CRect cell = p.m_Strip.m_aItems[2].rcCheck;
    p.m_Strip.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cell.CenterPoint().x, cell.CenterPoint().y));
    Pump();
    CComPtr<IViewColorScheme> part;
    scheme->GetViewColorScheme(0, 2, &part);
    LONG visible = 1;
    part->get_Visible(&visible);
    EXPECT_EQ(visible, 0);
    auto changed =
        std::find_if(host.notices.begin(), host.notices.end(), [](auto& n) { return n.code == 0; });
    ASSERT_NE(changed, host.notices.end());
    // For a visibility change the notice carries the collection, unlike the indicators, whose
    // notice carries the scheme. Code 0 is the same for both.
    EXPECT_EQ(changed->value, reinterpret_cast<WPARAM>(schemes.p));
    EXPECT_TRUE(Lines().empty());
}

TEST_F(TintSheet, APickedColourGoesIntoTheListAndIsRecordedInHex)
{
    Make(4, 2);
    AddList("Mine");
    CTintColorPage& p = ColorPage();
    p.m_Strip.UpdateWindow();
    // The driver has to exist before the click, because the picker is modal: the SendMessage below
    // does not return until the picker closes, and the driver is what presses its buttons.
    scheme_test::CModalDriver driver("Select New Color", [](HWND window) {
        // The permanent lookup returns the object the program itself made for the window. The
        // plain FromHandle could return a temporary wrapper, for which the cast would be wrong.
        auto* picker = static_cast<CPropertySheet*>(CWnd::FromHandlePermanent(window));
        ASSERT_NE(picker, nullptr);
        ::SendMessageA(::GetDlgItem(picker->GetActivePage()->m_hWnd, IDC_PICK_SWATCH_1 + 1), BM_CLICK, 0, 0);
        scheme_test::Press(window, IDOK);
    });
    const CRect colour = p.m_Strip.m_aItems[3].rcColor;
    p.m_Strip.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON,
                          MAKELPARAM(colour.CenterPoint().x, colour.CenterPoint().y));
    Pump();
    // This guards against a click that opens nothing, in which case the checks inside the driver
    // would never have run.
    EXPECT_TRUE(driver.ran);
    double index = 0;
    Active()->get_MapIndexFromChannel(3, 4, &index);
    CComPtr<IMultiChannelColorMap> map;
    // The index comes back as a fraction, since channels can lie between colours; adding 0.5
    // before the cast rounds it to the nearest colour.
    Active()->get_Item(static_cast<LONG>(index + 0.5), &map);
    COLORREF rgb = 0;
    map->get_Color(&rgb);
    EXPECT_EQ(rgb, RGB(0, 255, 0));
    // Channel 4 sits on the second of two colours: the line names the colour, as ColorSettings.Color
    // takes it.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "DataDocuments.ActiveView.ColorSettings.Color( 2 ) = \"#00FF00\"\r"}));
}

TEST_F(TintSheet, AMovedBorderPlacesTheColoursBorderOnTheChannelAxis)
{
    Make(9, 3, true);
    AddList("Mine");
    CTintColorPage& p = ColorPage();
    double index = 0;
    Active()->get_MapIndexFromChannel(3, 9, &index);
    // Here the cast cuts the fraction off, which gives the colour at or below channel 3. That
    // colour's border is the one read back at the end.
    const LONG colour = static_cast<LONG>(index);
    // The structure starts zeroed and is filled as the strip would fill it. Sending it to the page
    // directly tests the page's handling without dragging the mouse.
    lw::tintsetdlg::SChannelSelectionMoveNotify move{};
    move.hdr.hwndFrom = p.m_Strip.m_hWnd;
    move.hdr.idFrom = IDC_PAGE_STRIP;
    move.hdr.code = lw::tintsetdlg::CChannelSelection::kNotifyMove;
    move.pItemFrom = &p.m_Strip.m_aItems[3];
    move.pItemTo = &p.m_Strip.m_aItems[5];
    p.SendMessage(WM_NOTIFY, IDC_PAGE_STRIP, reinterpret_cast<LPARAM>(&move));
    double border = 0;
    Active()->get_MapBorder(colour, &border);
    // The strip has nine channels with indices 0 to 8. Dropping the border on item 5 places it at
    // 5 / 8 = 0.625 of the axis.
    EXPECT_DOUBLE_EQ(border, 0.625);
}

TEST_F(TintSheet, LooksAsDrawn)
{
    Make(6, 3, true);
    EXPECT_FALSE(SavePicture(sheet->m_hWnd, "tint-sheet-intensity").empty());
    ColorPage();
    // The page has just changed, so the sheet and its children are redrawn at once; otherwise the
    // picture could show them half painted.
    sheet->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump();
    EXPECT_FALSE(SavePicture(sheet->m_hWnd, "tint-sheet-colors").empty());
}

} // namespace
