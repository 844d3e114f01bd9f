// The old channel colour page: the tint dialog's rows on a page, with the multi-channel scheme as
// scheme and colour list: paging, visibility and colour choices, the saturation indicator, and their
// statements.

#include "LutTintTest.h"

#include "LutTintDlgRes.h"
#include "TintColorPageOld.h"

#include "VkPropPage.h"

namespace
{

using namespace luttint_test;
using lw::tintsetdlg::CTintColorPageOld;

// The fixture puts the old colour page into a property sheet over a six-channel scheme and drives
// it through its own buttons and lists. The scheme, the collection and the notification target are
// assigned to the page's members before the sheet is created. Each test then compares three
// results of a click: the state of the scheme or collection, the codes the host window received,
// and the recorded statements. Channels are zero-based in the interfaces but one-based in the row
// texts and statements.
class TintPageOld : public LutTintTest
{
  protected:
    void SetUp() override
    {
        LutTintTest::SetUp();
        scheme = Create<IMultiColorScheme>(CLSID_MultiColorScheme);
        CComPtr<IMultiChannelColorMapCollection> maps;
        scheme->get_Maps(&maps);
        maps->put_Count(6);
        CComPtr<IMultiChannelColorMapLibrary> library =
            Create<IMultiChannelColorMapLibrary>(CLSID_MultiChannelColorMapLibrary);
        for (LONG c = 0; c < 6; ++c) {
            CComPtr<IMultiChannelColorMap> map;
            // Three library maps serve six channels: c % 3 gives channels 0 to 5 the maps 0, 1, 2,
            // 0, 1, 2.
            library->get_Item(c % 3, &map);
            maps->put_Item(c, map);
        }
        schemes = Create<IColorSchemeCollection>(CLSID_ColorSchemeCollection);
        schemes->AddItem(CComPtr<IColorScheme>(scheme));
        schemes->put_ChannelCount(6);
        schemes->put_ViewCount(1);
        page = std::make_unique<CTintColorPageOld>();
        page->m_pMultiScheme = scheme;
        page->m_pSchemes = schemes;
        page->m_nChannels = 6;
        page->m_notify.Set(host.m_hWnd, CHostWindow::kMessage);
        sheet = std::make_unique<CVkPropertySheet>("Old");
        sheet->AddPage(page.get());
        ASSERT_TRUE(sheet->Create(&pageWindow, WS_CHILD | WS_VISIBLE, 0));
        ASSERT_TRUE(page->m_hWnd);
        Pump();
        // Notices sent while the page was being created are dropped, so the tests can compare the
        // whole list of codes with what their own clicks caused.
        host.notices.clear();
    }
    void TearDown() override
    {
        // The window is destroyed while both C++ objects still exist, and the sheet goes before
        // the page because it was given a plain pointer to it. The scheme pointers are released
        // once nothing on the page can use them.
        sheet->DestroyWindow();
        sheet.reset();
        page.reset();
        schemes.Release();
        scheme.Release();
        LutTintTest::TearDown();
    }
    LONG VisibleOf(LONG channel)
    {
        CComPtr<IViewColorScheme> part;
        scheme->GetViewColorScheme(0, channel, &part);
        // Starting at -1 keeps an unset result apart from both 0, which is hidden, and a visible
        // channel.
        LONG v = -1;
        part->get_Visible(&v);
        return v;
    }

    CComPtr<IMultiColorScheme> scheme;
    CComPtr<IColorSchemeCollection> schemes;
    std::unique_ptr<CTintColorPageOld> page;
    std::unique_ptr<CVkPropertySheet> sheet;
};

TEST_F(TintPageOld, PagesOneChannelAtATimeAndSwitchesVisibility)
{
    EXPECT_EQ(ItemText(page.get(), IDC_TINT_ROW_1), "channel 1");
    EXPECT_TRUE(page->m_Next.IsWindowVisible());
    EXPECT_FALSE(page->m_Previous.IsWindowEnabled());
    Click(&page->m_Next);
    Click(&page->m_Next);
    // Two clicks on Next move the first row from channel 1 to channel 3, one channel per click and
    // not one page of rows.
    EXPECT_EQ(ItemText(page.get(), IDC_TINT_ROW_1), "channel 3");
    EXPECT_FALSE(page->m_Next.IsWindowEnabled());
    // With channel 3 in the first row, the second row (index 1) is channel 4. That is index 3 in
    // the scheme and Visible(4) in the statement.
    Click(&page->m_Visible[1]);
    EXPECT_EQ(VisibleOf(3), 0);
    EXPECT_EQ(host.Codes(), (std::vector<LPARAM>{0, 5}));
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"\tDataDocuments.ActiveView.ColorSettings.Visible(4) = False\r"}));
}

TEST_F(TintPageOld, AChosenColourGoesIntoTheListAndTheSaturationIntoTheCollection)
{
    Choose(&page->m_Color[0], 2);
    CComPtr<IMultiChannelColorMapCollection> maps;
    scheme->get_Maps(&maps);
    CComPtr<IMultiChannelColorMap> map;
    maps->get_Item(0, &map);
    CComBSTR name;
    map->get_Name(&name);
    ASSERT_FALSE(Lines().empty());
    // The expected name is read back from map 0 of the scheme, so the test does not depend on what
    // the chosen library entry is called.
    EXPECT_EQ(Lines().back(), "\tDataDocuments.ActiveView.ColorSettings.Color(1) = \"" + Text(name) + "\"\r");
    Click(page->GetDlgItem(IDC_TINT_SATURATION_INDICATOR));
    VARIANT_BOOL on = 0;
    schemes->get_OverloadIndicator(&on);
    // A VARIANT_BOOL that is true has all bits set, hence -1 and not 1.
    EXPECT_EQ(on, -1);
    EXPECT_EQ(Lines().back(), "\tDataDocuments.ActiveView.ColorSettings.SaturationIndicator = True\r");
}

} // namespace
