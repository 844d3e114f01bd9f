// The true-colour dialog as the true-colour scheme makes it: its options above the intensity page,
// the indicators into the collection with their notification and statements, the hue-only flag and
// "ColorSystemChanged", the enabling rule of the blending modes, and a picture.

#include "LutTintTest.h"

#include "TrueColorDlg.h"
#include "TrueColorDlgRes.h"
#include "resource.h"

#include "QzColor.h"
#include "gdi/qt_bridge.h"

namespace
{

using namespace luttint_test;
using lw::tintsetdlg::CTrueColorSchemeDlg;
using tintsetdlg_test::InsideItsParent;
using tintsetdlg_test::WindowText;

// The fixture has a three-channel true-colour scheme create its dialog as a hosted control and
// drives it through its check boxes and the page interface. The indicator tests follow one click
// into the collection, to the host's notices and to the recorded statements. The hue-only box
// works differently: it acts on a flag shared by the whole process, and neither the host nor the
// recorder hears of it. That flag is saved before each test and put back afterwards. Tests call
// Make themselves, so they can prepare the flag or the data type first.
class TrueColorDialog : public LutTintTest
{
  protected:
    void SetUp() override
    {
        LutTintTest::SetUp();
        hueOnly = CQzColor::GetHueOnly();
        scheme = Create<IColorScheme>(CLSID_TrueColorScheme);
        ASSERT_TRUE(scheme);
        scheme->put_ChannelCount(3);
        scheme->put_ViewCount(1);
        schemes = Create<IColorSchemeCollection>(CLSID_ColorSchemeCollection);
        schemes->AddItem(scheme);
        stretches = Stretches(3);
    }
    void TearDown() override
    {
        page.Release();
        // Resetting the control comes while the scheme, the collection and the stretches it was
        // given are still held by the fixture.
        control = {};
        schemes.Release();
        scheme.Release();
        stretches.Release();
        // The flag outlives the dialog and this test, so the value found at the start is restored;
        // otherwise later tests would start from what this one left.
        CQzColor::SetHueOnly(hueOnly);
        LutTintTest::TearDown();
    }
    // The dialog as the scheme's control, then what the view's page hands over.
    void Make(BOOL integerData = TRUE)
    {
        control = tintsetdlg_test::HostSchemeControl(scheme, pageWindow.m_hWnd, 0, 3, stretches, schemes,
                                                     host.m_hWnd, CHostWindow::kMessage, integerData);
        page = control.page;
        dialog = static_cast<CTrueColorSchemeDlg*>(control.window);
        ASSERT_TRUE(dialog);
        Pump();
        // What the dialog sent while it was being made is dropped, which lets a test expect
        // exactly one notice after one click.
        host.notices.clear();
    }
    HWND Item(int id) const { return ::GetDlgItem(dialog->m_hWnd, id); }
    bool Shown(int id) const { return (::GetWindowLongA(Item(id), GWL_STYLE) & WS_VISIBLE) != 0; }
    bool ScalingEnabled() const
    {
        // The Reset button of the intensity page stands for the whole scaling part, so its enabled
        // state is read as the answer for all of it.
        return ::IsWindowEnabled(::GetDlgItem(dialog->m_IntensityPage.m_hWnd, IDC_RESET)) != FALSE;
    }

    LONG hueOnly = 0;
    CComPtr<IColorScheme> scheme;
    CComPtr<IColorSchemeCollection> schemes;
    CComPtr<IChannelStretchCollection> stretches;
    tintsetdlg_test::SchemeControl control;
    CComPtr<ITintsetPage> page;
    CTrueColorSchemeDlg* dialog = nullptr;
};

TEST_F(TrueColorDialog, TheSchemesControlHoldsItsOptionsAboveTheIntensityPage)
{
    Make();
    EXPECT_EQ(WindowText(dialog->m_hWnd), "ColorScheme");
    EXPECT_EQ(::GetParent(dialog->m_hWnd), pageWindow.m_hWnd);
    ASSERT_TRUE(dialog->m_Sheet.m_hWnd);
    // Only the intensity page is in the sheet. The options sit on the dialog itself, above the
    // sheet.
    EXPECT_EQ(dialog->m_Sheet.GetPageCount(), 1);
    EXPECT_TRUE(dialog->m_IntensityPage.m_hWnd);
    EXPECT_FALSE(dialog->m_TruePage.m_hWnd) << "the options page is never shown";
    CRect box, sheet;
    ::GetWindowRect(Item(IDC_TRUE_DARK_INDICATOR), &box);
    dialog->m_Sheet.GetWindowRect(&sheet);
    // The sheet is placed from the lower edge of the dark indicator's box, one pixel below it, so
    // the options and the page do not overlap.
    EXPECT_EQ(sheet.top, box.bottom + 1);
    EXPECT_EQ(dialog->m_IntensityPage.m_scaling.m_nChannels, 3);
    EXPECT_TRUE(Shown(IDC_TRUE_SATURATION_INDICATOR));
    EXPECT_TRUE(Shown(IDC_TRUE_DARK_INDICATOR));
    EXPECT_TRUE(Shown(IDC_TRUE_HUE_ONLY));
    // A third argument of 1 is not all bits set: the indicators go.
    page->SetViewInfo(0, 3, 1);
    EXPECT_FALSE(Shown(IDC_TRUE_SATURATION_INDICATOR));
    EXPECT_FALSE(Shown(IDC_TRUE_DARK_INDICATOR));
    // Hue-only does not depend on the data type, so it stays when the two indicators go.
    EXPECT_TRUE(Shown(IDC_TRUE_HUE_ONLY));
}

TEST_F(TrueColorDialog, TheIntensityPageShowsWholeInsideItsSheetAndTheDialog)
{
    Make();
    dialog->m_Sheet.SetActivePage(&dialog->m_IntensityPage);
    Pump();
    // Saturation, Gamma and the option under them can be reached.
    for (int id : {IDC_DARK_LEVEL, IDC_SATURATION, IDC_GAMMA, IDC_APPLY_ALL_VIEWS})
        EXPECT_TRUE(InsideItsParent(::GetDlgItem(dialog->m_IntensityPage.m_hWnd, id))) << id;
    EXPECT_TRUE(InsideItsParent(dialog->m_IntensityPage.m_hWnd));
    EXPECT_TRUE(InsideItsParent(dialog->m_Sheet.m_hWnd));
}

TEST_F(TrueColorDialog, TheIndicatorsGoIntoTheCollectionTellTheViewAndAreRecorded)
{
    Make();
    Click(dialog->GetDlgItem(IDC_TRUE_SATURATION_INDICATOR));
    VARIANT_BOOL on = 0;
    schemes->get_OverloadIndicator(&on);
    EXPECT_EQ(on, -1);
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0].code, 0);
    IColorScheme* asTrue = nullptr;
    // The notice carries the pointer that a query for ITrueColorScheme returns, so the same query
    // supplies the value to compare. It goes into a raw pointer, and the reference it adds is
    // given back by hand after the comparison.
    scheme->QueryInterface(IID_ITrueColorScheme, reinterpret_cast<void**>(&asTrue));
    EXPECT_EQ(host.notices[0].value, reinterpret_cast<WPARAM>(asTrue));
    asTrue->Release();
    Click(dialog->GetDlgItem(IDC_TRUE_DARK_INDICATOR));
    schemes->get_DarkLevelIndicator(&on);
    EXPECT_EQ(on, -1);
    Click(dialog->GetDlgItem(IDC_TRUE_SATURATION_INDICATOR));
    schemes->get_OverloadIndicator(&on);
    // A second click on the same box turns the indicator off again, and the statement then says
    // False, so the recorded value follows the new state.
    EXPECT_EQ(on, 0);
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "\tDataDocuments.ActiveView.ColorSettings.SaturationIndicator = True\r",
                           "\tDataDocuments.ActiveView.ColorSettings.BlackLevelIndicator = True\r",
                           "\tDataDocuments.ActiveView.ColorSettings.SaturationIndicator = False\r"}));
    // Not recording: nothing is added.
    g_pRecorder->SetRecordingState(0);
    Click(dialog->GetDlgItem(IDC_TRUE_DARK_INDICATOR));
    // The click still reaches the dialog, but with recording switched off the three earlier lines
    // are all there is.
    EXPECT_EQ(Lines().size(), 3u);
}

TEST_F(TrueColorDialog, ShowInfraRedIsTheProcessWideHueOnlyFlag)
{
    // The flag is cleared before the dialog is made, as the box takes its first state from it and
    // the process may hold another value.
    CQzColor::SetHueOnly(0);
    Make();
    EXPECT_EQ(::SendMessageA(Item(IDC_TRUE_HUE_ONLY), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    Click(dialog->GetDlgItem(IDC_TRUE_HUE_ONLY));
    EXPECT_NE(CQzColor::GetHueOnly(), 0);
    EXPECT_TRUE(host.notices.empty()) << "the owner is not told";
    EXPECT_TRUE(Lines().empty()) << "nothing is recorded";
    // Changed elsewhere: the box follows when the message comes.
    CQzColor::SetHueOnly(0);
    // A registered message has the same number wherever the same text is registered, so the test
    // can obtain it by name. The result 1 says the dialog handled it.
    EXPECT_EQ(dialog->SendMessage(::RegisterWindowMessageA("ColorSystemChanged")), 1);
    EXPECT_EQ(::SendMessageA(Item(IDC_TRUE_HUE_ONLY), BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(TrueColorDialog, TheBlendingModeDisablesTheScalingOnTheSideItHides)
{
    Make();
    EXPECT_TRUE(ScalingEnabled());
    page->SetTDPage(TRUE);
    EXPECT_TRUE(ScalingEnabled()) << "the flag alone changes nothing";
    // The flag and the mode work together. With the flag set, mode 1 disables the scaling and mode
    // 0 gives it back; with the flag cleared, mode 2 disables it and mode 1 does not.
    page->SetBlendingMode(1);
    EXPECT_FALSE(ScalingEnabled());
    page->SetBlendingMode(0);
    EXPECT_TRUE(ScalingEnabled());
    page->SetTDPage(FALSE);
    page->SetBlendingMode(2);
    EXPECT_FALSE(ScalingEnabled());
    page->SetBlendingMode(1);
    EXPECT_TRUE(ScalingEnabled());
}

TEST_F(TrueColorDialog, IsMadeByItsClassIdentifierAndItsProgId)
{
    CComPtr<IDispatch> made;
    // No scheme takes part here: the dialog must also be creatable on its own through COM, and the
    // object must answer for its own interface as well as IDispatch.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TrueColorDlg, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                     reinterpret_cast<void**>(&made)));
    CComPtr<ITrueColorDlg> own;
    EXPECT_EQ(S_OK, made->QueryInterface(IID_ITrueColorDlg, reinterpret_cast<void**>(&own)));
    CLSID byName{};
    // The registered name must lead to the same class identifier, so creation by name and by
    // identifier give the same kind of dialog.
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"Varnok.QzK7.Display.TrueColorSchemeDialog", &byName));
    EXPECT_TRUE(IsEqualCLSID(byName, CLSID_TrueColorDlg));
}

TEST_F(TrueColorDialog, LooksAsDrawn)
{
    Make();
    // The dialog and all its children are painted at once, so the saved picture does not depend on
    // paint messages still waiting.
    dialog->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump();
    EXPECT_FALSE(SavePicture(dialog->m_hWnd, "true-color-dialog").empty());
}

} // namespace
