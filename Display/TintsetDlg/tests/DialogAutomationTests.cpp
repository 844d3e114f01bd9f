// The dialogs of the true-colour, weighted false-colour and multi-channel schemes as scripts reach
// them: made by their ProgIDs and fed through their automation methods by name.

#include "LutTintTest.h"

namespace
{

using namespace luttint_test;

// Drives three scheme dialogs purely through IDispatch, so that what a script can reach is what
// gets tested. The one test body runs once for each Case, which pairs a dialog's ProgID with the
// class of the scheme it edits. CreateDialog comes first because it makes the window; the scheme,
// view data, stretches, collection and callback follow, and OnUpdateData comes last, when
// everything has been handed over.
struct Case {
    const char16_t* progId;
    const CLSID* scheme;
};

class DialogAutomation : public LutTintTest, public ::testing::WithParamInterface<Case>
{
};

TEST_P(DialogAutomation, IsMadeByItsProgIdAndFedByName)
{
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(GetParam().progId, &clsid));
    CComPtr<IDispatch> dialog;
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                     reinterpret_cast<void**>(&dialog)));
    CComPtr<IColorScheme> scheme = Create<IColorScheme>(*GetParam().scheme);
    ASSERT_TRUE(scheme);
    CComPtr<IColorSchemeCollection> schemes = Create<IColorSchemeCollection>(CLSID_ColorSchemeCollection);
    schemes->AddItem(scheme);
    schemes->put_ChannelCount(3);
    schemes->put_ViewCount(1);
    // Automation carries the window handle as a LONG both ways; the result is cast back to an HWND
    // further down to check its parent and title.
    const LONG window = Call(dialog, u"CreateDialog",
                             {Long(static_cast<LONG>(reinterpret_cast<LONG_PTR>(pageWindow.m_hWnd)))});
    ASSERT_NE(window, 0);
    EXPECT_EQ(Call(dialog, u"SetColorScheme", {Object(CComPtr<IDispatch>(scheme))}), 0);
    // View index 0 with three channels agrees with the collection's one view and three channels
    // set above.
    EXPECT_EQ(Call(dialog, u"SetViewInfo", {Long(0), Long(3), CComVariant(true)}), 0);
    EXPECT_EQ(Call(dialog, u"SetChannelStretches", {Object(CComPtr<IDispatch>(Stretches(3)))}), 0);
    EXPECT_EQ(Call(dialog, u"SetColorSchemes", {Object(CComPtr<IDispatch>(schemes))}), 0);
    EXPECT_EQ(
        Call(dialog, u"SetCallback",
             {Long(static_cast<LONG>(reinterpret_cast<LONG_PTR>(host.m_hWnd))), Long(CHostWindow::kMessage)}),
        0);
    EXPECT_EQ(Call(dialog, u"OnUpdateData"), 0);
    const HWND hwnd = reinterpret_cast<HWND>(static_cast<LONG_PTR>(window));
    EXPECT_EQ(::GetParent(hwnd), pageWindow.m_hWnd);
    EXPECT_EQ(tintsetdlg_test::WindowText(hwnd), "ColorScheme");
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, DialogAutomation,
    ::testing::Values(Case{u"Varnok.QzK7.Display.TrueColorSchemeDialog", &CLSID_TrueColorScheme},
                      Case{u"Varnok.QzK7.Display.WfcColorSchemeDialog", &CLSID_WfcColorScheme},
                      Case{u"Varnok.QzK7.Display.TintcolorSchemeSheet", &CLSID_MultiColorScheme}));

} // namespace
