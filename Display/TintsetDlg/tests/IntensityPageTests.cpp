// The intensity scaling page in a child property sheet: its channel buttons as the channel count
// changes, channel groups of a grouping multi-channel scheme, the colour icons of the buttons, the
// hidden channel selection, and a picture.

#include "DialogTestUtil.h"
#include "IntensityPage.h"

#include "resource.h"

#include "RecorderTestUtil.h"

#include "VkPropPage.h"
#include "gdi/bitmap.h"
#include "gdi/icon.h"

namespace
{

using namespace tintsetdlg_test;
using lw::tintsetdlg::CIntensityPage;
using lw::tintsetdlg::CScalingControls;

// Fixture that hosts the page as a real child window, so tests can click its controls and then
// read the state in m_scaling. SetUp creates the windows with no data. A test calls Give first,
// which builds the stretches and the scheme, hands both to the page and refreshes it. The fixture
// keeps its own references to these objects, so a test can change a stretch or a map behind the
// page and call Refresh to see the effect.
class IntensityPageTest : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        host = std::make_unique<CHostWindow>();
        page = std::make_unique<CIntensityPage>();
        sheet = std::make_unique<CVkPropertySheet>("Tint");
        sheet->AddPage(page.get());
        ASSERT_TRUE(sheet->Create(host.get(), WS_CHILD | WS_VISIBLE, 0));
        // The page must have its window as soon as the sheet is created, because the tests look up
        // its controls through page->m_hWnd.
        ASSERT_TRUE(page->m_hWnd);
        // From here on the page's notifications arrive at the host, which keeps them in
        // host->notices.
        page->m_scaling.m_notify.Set(host->m_hWnd, CHostWindow::kMessage);
    }
    void TearDown() override
    {
        // SetUp may have stopped at a failed assertion, so the sheet may have no window. If it has
        // one, it is destroyed while the page object still exists, because the sheet keeps a plain
        // pointer to the page.
        if (sheet->m_hWnd)
            sheet->DestroyWindow();
        // Children go before what they depend on: the sheet that points to the page, then the
        // page, then the host that is the parent window.
        sheet.reset();
        page.reset();
        host.reset();
        DialogTest::TearDown();
    }
    // n stretches and a multi-channel scheme of the given hues, grouping or not.
    void Give(LONG n, std::initializer_list<LONG> hues, bool group)
    {
        // The number of hues need not match n: one test gives 8 channels and 4 hues.
        stretches = Stretches(n);
        scheme = Create<IMultiColorScheme>(CLSID_MultiColorScheme);
        CComPtr<IMultiChannelColorMapCollection> maps;
        scheme->get_Maps(&maps);
        for (LONG hue : hues) {
            CComPtr<IMultiChannelColorMap> map = Create<IMultiChannelColorMap>(CLSID_MultiChannelColorMap);
            map->put_Hue(hue);
            maps->AddItem(map);
        }
        maps->put_Group(group ? 1 : 0);
        schemes = Create<IColorSchemeCollection>(CLSID_ColorSchemeCollection);
        schemes->AddItem(scheme);
        schemes->put_ChannelCount(n);
        schemes->put_ViewCount(1);
        // The count is written straight into the controls here, next to the count given to the
        // collection. The closing Refresh then works on the complete set.
        page->m_scaling.m_nChannels = n;
        page->m_scaling.TakeStretches(stretches);
        page->m_scaling.TakeColorSchemes(schemes);
        page->SetColorScheme(scheme);
        page->Refresh();
    }
    HWND Item(int id) const { return ::GetDlgItem(page->m_hWnd, id); }
    // Reads the control's own style bit. IsWindowVisible would also depend on the parent windows
    // being visible.
    bool Shown(int id) const { return (::GetWindowLongA(Item(id), GWL_STYLE) & WS_VISIBLE) != 0; }
    double Dark(LONG c)
    {
        // The -1 remains if the getter writes nothing, so a failed call does not look like a dark
        // level of 0.
        double v = -1;
        Stretch(stretches, c)->get_DarkLevel(&v);
        return v;
    }

    std::unique_ptr<CHostWindow> host;
    std::unique_ptr<CIntensityPage> page;
    std::unique_ptr<CVkPropertySheet> sheet;
    CComPtr<IChannelStretchCollection> stretches;
    CComPtr<IMultiColorScheme> scheme;
    CComPtr<IColorSchemeCollection> schemes;
};

TEST_F(IntensityPageTest, FewerChannelsBringTheButtonsBackAndDropACurrentChannelBeyondThem)
{
    Give(8, {0, 40, 80, 120}, false);
    EXPECT_EQ(WindowText(page->m_hWnd), "ColorDlg");
    for (int i = 0; i < 4; ++i)
        Click(Item(IDC_NEXT_CHANNELS));
    // Four clicks took the first channel from 0 to 4, one channel a click. The second button
    // therefore stands for index 4 + 1 = 5, labelled "ch 6" because labels count from 1.
    EXPECT_EQ(page->m_scaling.m_iFirstChannel, 4);
    Click(Item(IDC_CHANNEL_2));
    EXPECT_EQ(page->m_scaling.m_iChannel, 5);
    EXPECT_EQ(WindowText(Item(IDC_CHANNEL_LABEL_2)), "ch 6");

    // Only the count changes, the stretches and the scheme still describe 8 channels. With 3
    // channels the first index 4 and the current index 5 are both out of range, and Refresh has to
    // bring them to 0 and -1.
    page->m_scaling.m_nChannels = 3;
    page->Refresh();
    EXPECT_EQ(page->m_scaling.m_iFirstChannel, 0);
    EXPECT_EQ(page->m_scaling.m_iChannel, -1);
    EXPECT_TRUE(Shown(IDC_CHANNEL_3));
    EXPECT_FALSE(Shown(IDC_CHANNEL_4));
    EXPECT_FALSE(Shown(IDC_PREV_CHANNELS));
    EXPECT_FALSE(Shown(IDC_NEXT_CHANNELS));
    EXPECT_EQ(WindowText(Item(IDC_CHANNEL_3)), "3");
    EXPECT_EQ(WindowText(Item(IDC_CHANNEL_LABEL_4)), "");
}

TEST_F(IntensityPageTest, AChannelButtonTellsTheViewItsChannelBeforeTheRefresh)
{
    Give(4, {0, 80}, false);
    // Drops what Give caused, so that notices[0] is the first result of the click.
    host->notices.clear();
    Click(Item(IDC_CHANNEL_2));
    ASSERT_FALSE(host->notices.empty());
    EXPECT_EQ(host->notices[0].code, 108);
    // The notice carries the index counted from 0, so the second button sends 1.
    EXPECT_EQ(host->notices[0].value, WPARAM(1));
    EXPECT_GT(host->notices.size(), 1u) << "the refresh asks for the limits after";
}

TEST_F(IntensityPageTest, GroupsScaleTheirChannelsTogether)
{
    Give(4, {0, 80}, true);
    ASSERT_TRUE(page->IsGroupMode());
    const std::vector<int> first = page->GroupChannels(0), second = page->GroupChannels(1);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // The test does not assume which channels fall into which group, only that the two lists have
    // four entries together.
    EXPECT_EQ(first.size() + second.size(), 4u);
    EXPECT_TRUE(Shown(IDC_CHANNEL_1));
    EXPECT_TRUE(Shown(IDC_CHANNEL_2));
    EXPECT_FALSE(Shown(IDC_CHANNEL_3));
    EXPECT_EQ(WindowText(Item(IDC_CHANNEL_2)), "2");
    EXPECT_EQ(WindowText(Item(IDC_CHANNEL_LABEL_2)), "gr 2");

    // Group 2 shows its channels' average; moving it shifts only them, keeping their differences.
    Stretch(stretches, second.front())->put_DarkLevel(10);
    Click(Item(IDC_CHANNEL_2));
    EXPECT_EQ(page->m_iGroup, 1);
    // Only one channel of the group is not 0. If the group has two channels, the average is 10 / 2
    // = 5.
    const double average = 10.0 / static_cast<double>(second.size());
    EXPECT_DOUBLE_EQ(page->m_scaling.m_Values[CScalingControls::kDark].GetValue(), average);
    lw::test::Recorder recorder;
    TypeAndEnter(Item(IDC_DARK_LEVEL), "30");
    // With two channels, typing 30 over the average 5 shifts both by 25, giving 35 and 25. Their
    // difference stays 10 and their average becomes 30.
    for (int c : second)
        EXPECT_DOUBLE_EQ(Dark(c), (c == second.front() ? 10.0 : 0.0) + 30.0 - average) << c;
    for (int c : first)
        EXPECT_DOUBLE_EQ(Dark(c), 0.0) << c;
    // The edit of a group leaves one line with the group's number counted from 1, not a line for
    // each channel.
    EXPECT_EQ(recorder.Lines(),
              std::vector<std::string>{"DataDocuments.ActiveView.ColorSettings.DarkLevel( 2 ) = 30"});

    // Reset of a group tells and records each of its channels; of all groups once.
    recorder.Clear();
    host->notices.clear();
    // The lines compared below cover both clicks, so choosing a group must record nothing itself.
    Click(Item(IDC_CHANNEL_1));
    Click(Item(IDC_RESET));
    std::vector<std::string> want;
    for (int c : first)
        want.push_back("DataDocuments.ActiveView.ColorSettings.Reset(" + std::to_string(c + 1) + ")\r");
    EXPECT_EQ(recorder.Lines(), want);
    ASSERT_TRUE(PumpUntil([&] {
        size_t resets = 0;
        for (const Notice& n : host->notices)
            resets += n.code == 3;
        // Other notices may arrive in between, so only code 3 is counted, and the wait goes on
        // until there is one for each channel of the group.
        return resets == first.size();
    }));
    recorder.Clear();
    Click(Item(IDC_ALL_CHANNELS));
    Click(Item(IDC_BEST));
    EXPECT_EQ(recorder.Lines(), std::vector<std::string>{"DataDocuments.ActiveView.ColorSettings.Best(0)\r"});
}

TEST_F(IntensityPageTest, EachRefreshReplacesTheButtonIconsAndReleasesTheOldOnes)
{
    Give(2, {0, 80}, false);
    const HICON before = page->m_scaling.m_Channel[0].GetIcon();
    ASSERT_NE(before, nullptr);
    page->Refresh();
    const HICON after = page->m_scaling.m_Channel[0].GetIcon();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    ICONINFO info{};
    // GetIconInfo fails on a destroyed handle, which is how the test sees that the icon was
    // released.
    EXPECT_FALSE(GetIconInfo(before, &info)) << "the previous icon is gone";
    ASSERT_TRUE(GetIconInfo(after, &info));
    // GetIconInfo hands out new bitmaps that belong to the caller.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

// The centre pixel of a button's colour icon, 0x00RRGGBB.
DWORD IconColour(HICON icon)
{
    ICONINFO info{};
    // The normal result is masked to 24 bits, so this value cannot be mistaken for a colour, not
    // even for white, 0x00FFFFFF.
    if (!icon || !GetIconInfo(icon, &info))
        return 0xFFFFFFFFu;
    // Expects a 16 by 16 icon with 32 bits a pixel. The centre is row 8, column 8, at index 8 * 16
    // + 8 = 136.
    DWORD pixels[16 * 16] = {};
    GetBitmapBits(info.hbmColor, sizeof pixels, pixels);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return pixels[8 * 16 + 8] & 0xFFFFFF;
}

TEST_F(IntensityPageTest, ABlackChannelShowsWhiteButABlackGroupStaysBlack)
{
    Give(2, {0, 80}, false);
    CComPtr<IMultiChannelColorMapCollection> maps;
    scheme->get_Maps(&maps);
    CComPtr<IMultiChannelColorMap> map;
    maps->get_Item(0, &map);
    // The map is changed inside the scheme the page already holds, so Refresh is enough and
    // SetColorScheme is not called again.
    map->put_Color(RGB(0, 0, 0));
    page->Refresh();
    EXPECT_EQ(IconColour(page->m_scaling.m_Channel[0].GetIcon()), 0xFFFFFFu);
    EXPECT_NE(IconColour(page->m_scaling.m_Channel[1].GetIcon()), 0xFFFFFFu);
    maps->put_Group(1);
    page->Refresh();
    ASSERT_TRUE(page->IsGroupMode());
    EXPECT_EQ(IconColour(page->m_scaling.m_Channel[0].GetIcon()), 0x000000u);
}

TEST_F(IntensityPageTest, HidingTheChannelSelectionMovesTheRestOnce)
{
    Give(2, {0, 80}, false);
    RECT r0{}, r1{}, r2{};
    ::GetWindowRect(Item(IDC_GRAPH), &r0);
    // The flag and the call go together: the call moves the controls, and the flag is set before
    // it.
    page->m_bHideChannelSelection = TRUE;
    page->HideChannelSelection(0, -30);
    ::GetWindowRect(Item(IDC_GRAPH), &r1);
    // These are screen coordinates. The page itself stays in place, so the difference is the shift
    // of the graph within it.
    EXPECT_EQ(r1.top, r0.top - 30);
    EXPECT_FALSE(Shown(IDC_ALL_CHANNELS));
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_CHANNEL_1)));
    EXPECT_FALSE(Shown(IDC_CHANNEL_SELECTION_LABEL));
    page->HideChannelSelection(0, -30);
    ::GetWindowRect(Item(IDC_GRAPH), &r2);
    EXPECT_EQ(r2.top, r1.top);
    page->EnableControls(TRUE);
    EXPECT_FALSE(Shown(IDC_CHANNEL_1)) << "a hidden selection stays hidden";
    EXPECT_TRUE(::IsWindowEnabled(Item(IDC_RESET)));
}

TEST_F(IntensityPageTest, PictureOfThePage)
{
    Give(3, {0, 80, 160}, false);
    // Both values are set after Give has refreshed the page, so it needs the Refresh below to show
    // them.
    Stretch(stretches, 1)->put_DarkLevel(25);
    Stretch(stretches, 2)->put_Gamma(0.5);
    page->Refresh();
    PumpUntil(Settled());
    // Paints the sheet and its children at once instead of waiting for paint messages, so that the
    // picture is not taken of stale controls.
    sheet->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpUntil(Settled());
    EXPECT_FALSE(SavePicture(sheet->m_hWnd, "intensity-scaling-page").empty());
}

} // namespace
