// The tint colour scheme dialog on a multi-channel scheme of the server: made by its class
// identifier and driven through its automation methods, as hosts reach it; rows and paging,
// visibility and colour choices by mouse and keys, the saturation indicator, the recorded lines.

#include "LutTintTest.h"

#include "LutTintDlgRes.h"
#include "TintcolorSchemeDlg.h"

#include "com/variant.h"
#include "gdi/icon.h"

namespace
{

using namespace luttint_test;
using lw::tintsetdlg::CTintcolorSchemeDlg;

// Fixture for the tint dialog. Make builds a scheme with MakeScheme, creates the dialog by its
// class identifier and sets it up by calling its methods by name. The tests then work the controls
// with the mouse and keys or change the scheme directly, and call OnUpdateData to have the dialog
// read it again. The results are read from the controls, the scheme, the host's notices and the
// recorded lines.
class TintDialog : public LutTintTest
{
  protected:
    void TearDown() override
    {
        // The dialog is released first, while the page window that contains it still exists; the
        // base TearDown destroys that window. The plain pointer in dialog must not be used after
        // this.
        dispatch.Release();
        collection.Release();
        scheme.Release();
        LutTintTest::TearDown();
    }

    // A scheme of n channels coloured red, green, blue, red ... and a collection holding it.
    void MakeScheme(LONG n)
    {
        scheme = Create<IMultiColorScheme>(CLSID_MultiColorScheme);
        ASSERT_TRUE(scheme);
        CComPtr<IMultiChannelColorMapCollection> maps;
        scheme->get_Maps(&maps);
        // Makes n places first, so that the loop can replace them by index.
        maps->put_Count(n);
        CComPtr<IMultiChannelColorMapLibrary> library =
            Create<IMultiChannelColorMapLibrary>(CLSID_MultiChannelColorMapLibrary);
        for (LONG c = 0; c < n; ++c) {
            CComPtr<IMultiChannelColorMap> map;
            // The library's first three maps are red, green and blue. With 6 channels, c % 3 gives
            // 0, 1, 2, 0, 1, 2, so channels 1 and 4 are both red and share one map.
            library->get_Item(c % 3, &map);
            maps->put_Item(c, map);
        }
        scheme->put_ChannelCount(n);
        LONG view = -1;
        ASSERT_EQ(S_OK, scheme->AddView(-1, &view));
        collection = Create<IColorSchemeCollection>(CLSID_ColorSchemeCollection);
    }
    void Make(LONG n, bool withCollection = true)
    {
        MakeScheme(n);
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TintcolorSchemeDlg, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
        // The view and the channel count are given before the window is created, and the scheme
        // after it.
        Call(dispatch, u"SetViewInfo", {Long(0), Long(n), CComVariant(true)});
        // The method returns the window handle as a LONG, with 0 for failure. Window handles have
        // 32 significant bits, so widening the value again gives the same handle.
        const LONG window = Call(dispatch, u"CreateDialog",
                                 {Long(static_cast<LONG>(reinterpret_cast<LONG_PTR>(pageWindow.m_hWnd)))});
        ASSERT_NE(window, 0);
        Call(dispatch, u"SetColorScheme", {Object(scheme)});
        Call(dispatch, u"SetChannelStretches", {Object(Stretches(n))});
        if (withCollection)
            Call(dispatch, u"SetColorSchemes", {Object(collection)});
        // The callback is set after the data, and the notices are cleared at the end, so a test
        // starts with an empty list.
        Call(dispatch, u"SetCallback",
             {Long(static_cast<LONG>(reinterpret_cast<LONG_PTR>(host.m_hWnd))), Long(CHostWindow::kMessage)});
        dialog = static_cast<CTintcolorSchemeDlg*>(
            CWnd::FromHandlePermanent(reinterpret_cast<HWND>(static_cast<LONG_PTR>(window))));
        ASSERT_TRUE(dialog);
        dialog->ShowWindow(SW_SHOW); // as the hosting page does
        Pump();
        host.notices.clear();
    }
    // The channel counts from 0, while the labels and the recorded lines count from 1.
    CComPtr<IViewColorScheme> Part(LONG channel) const
    {
        CComPtr<IViewColorScheme> part;
        scheme->GetViewColorScheme(0, channel, &part);
        return part;
    }
    // Takes the row from 0 to 3 and relies on the four label identifiers being consecutive.
    std::string RowLabel(int k) const { return ItemText(dialog, IDC_TINT_ROW_1 + k); }
    bool Enabled(int id) const { return dialog->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    bool Visible(int id) const { return dialog->GetDlgItem(id)->IsWindowVisible() != FALSE; }

    CComPtr<IMultiColorScheme> scheme;
    CComPtr<IColorSchemeCollection> collection;
    CComPtr<IDispatch> dispatch;
    CTintcolorSchemeDlg* dialog = nullptr;
};

TEST_F(TintDialog, ItsPageInterfaceIsNotHandedOut)
{
    Make(3);
    CComPtr<ITintsetPage> page;
    // Hosts get the dialog's own automation interface but not the page interface, which is
    // reachable only through the C++ object.
    EXPECT_EQ(E_NOINTERFACE, dispatch->QueryInterface(IID_ITintsetPage, reinterpret_cast<void**>(&page)));
    CComPtr<ITintcolorSchemeDlg> own;
    EXPECT_EQ(S_OK, dispatch->QueryInterface(IID_ITintcolorSchemeDlg, reinterpret_cast<void**>(&own)));
    ITintsetPage* inner = dialog->PageInterface();
    // Starts as a non-null value, so the check below proves that the refusal clears the result.
    void* any = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOTIMPL, inner->QueryInterface(IID_IUnknown, &any));
    EXPECT_EQ(any, nullptr);
    // The count starts at 0, as the first AddRef returns 1. The calls are balanced, and the last
    // Release takes it back to 0 while the dialog stays in use until TearDown.
    EXPECT_EQ(inner->AddRef(), 1u);
    EXPECT_EQ(inner->AddRef(), 2u);
    EXPECT_EQ(inner->Release(), 1u);
    inner->Release();
}

TEST_F(TintDialog, ThreeChannelsFillThreeRows)
{
    Make(3);
    EXPECT_EQ(RowLabel(0), "channel 1");
    EXPECT_EQ(RowLabel(2), "channel 3");
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(Enabled(IDC_TINT_VISIBLE_1 + k)) << k;
        EXPECT_TRUE(Enabled(IDC_TINT_COLOR_1 + k)) << k;
        EXPECT_TRUE(Enabled(1032 + k)) << k;
    }
    // The dialog has four rows. The one without a channel stays but is disabled, and with no more
    // channels than rows the paging buttons are hidden.
    EXPECT_FALSE(Enabled(IDC_TINT_VISIBLE_4));
    EXPECT_FALSE(Enabled(IDC_TINT_COLOR_4));
    EXPECT_FALSE(Enabled(1035));
    EXPECT_FALSE(Visible(IDC_TINT_NEXT));
    EXPECT_FALSE(Visible(IDC_TINT_PREVIOUS));
    // Until it is opened, a colour box holds just the colour of its own channel.
    EXPECT_EQ(Texts(dialog->m_Color[1]), (std::vector<std::string>{"green"}));
    EXPECT_EQ(dialog->m_Color[1].GetCurSel(), 0);
    EXPECT_EQ(dialog->m_Visible[0].GetCheck(), BST_CHECKED);
}

TEST_F(TintDialog, SixChannelsPageOneAtATime)
{
    Make(6);
    EXPECT_TRUE(Visible(IDC_TINT_NEXT));
    EXPECT_FALSE(Enabled(IDC_TINT_PREVIOUS));
    EXPECT_TRUE(Enabled(IDC_TINT_NEXT));
    // Six channels on four rows leave 6 - 4 = 2 steps. After two clicks the rows show channels 3
    // to 6 and the next button has to be disabled.
    Click(&dialog->m_Next);
    Click(&dialog->m_Next);
    EXPECT_EQ(RowLabel(0), "channel 3");
    EXPECT_EQ(RowLabel(3), "channel 6");
    EXPECT_EQ(ItemText(dialog, 1035), "6");
    EXPECT_FALSE(Enabled(IDC_TINT_NEXT));
    EXPECT_TRUE(Enabled(IDC_TINT_PREVIOUS));
    Click(&dialog->m_Previous);
    EXPECT_EQ(RowLabel(0), "channel 2");
}

TEST_F(TintDialog, HidingAChannelOfALaterPage)
{
    Make(8);
    // Four steps put channel 5 in the first row, so the second row is channel 6, which has index 5
    // in the scheme. The test fails if the row number is used without the page offset.
    for (int i = 0; i < 4; ++i)
        Click(&dialog->m_Next);
    ASSERT_EQ(RowLabel(1), "channel 6");
    host.notices.clear(); // the refills asked for the limits
    Click(&dialog->m_Visible[1]);
    LONG visible = -1;
    Part(5)->get_Visible(&visible);
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(host.Codes(), (std::vector<LPARAM>{0, 5}));
    // The notice carries the part of the clicked channel, which is compared by address with the
    // one the scheme returns.
    EXPECT_EQ(host.notices[0].value, reinterpret_cast<WPARAM>(Part(5).p));
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"\tDataDocuments.ActiveView.ColorSettings.Visible(6) = False\r"}));
    Click(&dialog->m_Visible[1]);
    Part(5)->get_Visible(&visible);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(Lines().back(), "\tDataDocuments.ActiveView.ColorSettings.Visible(6) = True\r");
}

TEST_F(TintDialog, ChoosingAColourPutsTheLibrarysMapIntoTheColourList)
{
    Make(3);
    // Opening the box adds the rest of the library's colours, and entry 2 is then "blue".
    Choose(&dialog->m_Color[0], 2);
    EXPECT_EQ(Texts(dialog->m_Color[0]), (std::vector<std::string>{"red", "green", "blue"}));
    CComPtr<IMultiChannelColorMapCollection> maps;
    scheme->get_Maps(&maps);
    CComPtr<IMultiChannelColorMap> map;
    maps->get_Item(0, &map);
    CComBSTR name;
    map->get_Name(&name);
    EXPECT_EQ(Text(name), "blue");
    EXPECT_EQ(host.Codes(), (std::vector<LPARAM>{0, 5}));
    // A colour belongs to the scheme's list of maps, so code 0 carries that list here, not the
    // part of a channel as for visibility.
    EXPECT_EQ(host.notices[0].value, reinterpret_cast<WPARAM>(maps.p));
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"\tDataDocuments.ActiveView.ColorSettings.Color(1) = \"blue\"\r"}));

    // The next refills find the name shown in the box and add nothing.
    Call(dispatch, u"OnUpdateData");
    Call(dispatch, u"OnUpdateData");
    EXPECT_EQ(Texts(dialog->m_Color[0]), (std::vector<std::string>{"red", "green", "blue"}));
    EXPECT_EQ(dialog->m_Color[0].GetCurSel(), 2);

    // A map whose name is in the box but not shown there is appended again and shown; the next
    // refill finds it shown and adds nothing.
    CComPtr<IMultiChannelColorMap> green;
    maps->get_Item(1, &green);
    // Puts the second channel's map into the first channel as well, without the dialog knowing.
    // The box still shows "blue", so the refill finds the shown name different and appends "green"
    // as entry 3.
    maps->put_Item(0, green);
    Call(dispatch, u"OnUpdateData");
    EXPECT_EQ(Texts(dialog->m_Color[0]), (std::vector<std::string>{"red", "green", "blue", "green"}));
    EXPECT_EQ(dialog->m_Color[0].GetCurSel(), 3);
    Call(dispatch, u"OnUpdateData");
    EXPECT_EQ(Texts(dialog->m_Color[0]), (std::vector<std::string>{"red", "green", "blue", "green"}));
    EXPECT_EQ(dialog->m_Color[0].GetCurSel(), 3);
}

TEST_F(TintDialog, RefillsAddNoEntriesAndKeepOneIconPerButton)
{
    Make(3);
    auto* button = dynamic_cast<CxShadeButton*>(dialog->GetDlgItem(1032));
    ASSERT_TRUE(button);
    const HICON first = button->GetIcon();
    ASSERT_TRUE(first);
    Call(dispatch, u"OnUpdateData");
    // The icon is a copy made for the button. It is replaced only when the map changes, so
    // repeated refills do not pile up handles.
    EXPECT_EQ(button->GetIcon(), first) << "the same map keeps its icon";
    EXPECT_EQ(Texts(dialog->m_Color[0]), (std::vector<std::string>{"red"}));

    // Another colour gives the button a new copy and releases the old one.
    CComPtr<IMultiChannelColorMapCollection> maps;
    scheme->get_Maps(&maps);
    CComPtr<IMultiChannelColorMap> other;
    maps->get_Item(2, &other);
    // The first channel changes from red to blue in the scheme alone; the dialog learns of it at
    // the next OnUpdateData.
    maps->put_Item(0, other);
    Call(dispatch, u"OnUpdateData");
    EXPECT_NE(button->GetIcon(), first);
    ICONINFO info{};
    // A destroyed icon makes GetIconInfo fail.
    EXPECT_FALSE(GetIconInfo(first, &info)) << "the previous copy is released";
    EXPECT_EQ(Texts(dialog->m_Color[0]), (std::vector<std::string>{"red", "blue"}));
    EXPECT_EQ(dialog->m_Color[0].GetCurSel(), 1);
}

TEST_F(TintDialog, TheSaturationIndicator)
{
    Make(3);
    Click(dialog->GetDlgItem(IDC_TINT_SATURATION_INDICATOR));
    VARIANT_BOOL on = 0;
    collection->get_OverloadIndicator(&on);
    // A true VARIANT_BOOL is -1, not 1, so the test compares with 0.
    EXPECT_NE(on, 0);
    EXPECT_EQ(host.Codes(), (std::vector<LPARAM>{0}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "\tDataDocuments.ActiveView.ColorSettings.SaturationIndicator = True\r"}));
    Call(dispatch, u"OnUpdateData");
    // The refill reads the state back from the collection, so the box must stay checked.
    EXPECT_EQ(dialog->IsDlgButtonChecked(IDC_TINT_SATURATION_INDICATOR), BST_CHECKED);
}

TEST_F(TintDialog, TheSaturationIndicatorWithoutACollectionStillTellsAndRecords)
{
    // No collection is given, so the dialog has nowhere to store the state, but the click must
    // still notify the view and record its line.
    Make(3, false);
    Click(dialog->GetDlgItem(IDC_TINT_SATURATION_INDICATOR));
    EXPECT_EQ(host.Codes(), (std::vector<LPARAM>{0}));
    EXPECT_EQ(Lines().size(), 1u);
    g_pRecorder->SetRecordingState(0);
    // The second click would add another line if the recording state were ignored; the count stays
    // at the one line of the first click.
    Click(dialog->GetDlgItem(IDC_TINT_SATURATION_INDICATOR));
    EXPECT_EQ(Lines().size(), 1u) << "nothing is recorded while the recorder does not record";
}

TEST_F(TintDialog, APicture)
{
    Make(6);
    // Hides channel 2 in the scheme directly, so the dialog shows it only after OnUpdateData. The
    // picture then has a hidden channel and, with six channels, the paging buttons.
    Part(1)->put_Visible(0);
    Call(dispatch, u"OnUpdateData");
    dialog->Invalidate();
    dialog->UpdateWindow();
    const std::string path = SavePicture(dialog->m_hWnd, "tint-dialog");
    EXPECT_FALSE(path.empty());
    std::printf("picture of the tint dialog: %s\n", path.c_str());
}

} // namespace
