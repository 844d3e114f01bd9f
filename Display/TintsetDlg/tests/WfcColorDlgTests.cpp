// The weighted false-colour dialog as its scheme makes it: the view scheme taken at SetViewInfo,
// the channel lists, the limit edits applied at Enter or when left after typing (a shown limit is
// never rounded by leaving it, text that is no number keeps the limit and says so), the controls
// without behaviour, and a picture.

#include "LutTintTest.h"

#include "WfcColorDlg.h"
#include "WfcColorDlgRes.h"

namespace
{

using namespace luttint_test;
using lw::tintsetdlg::CWfcColorDlg;
using tintsetdlg_test::TypeAndEnter;
using tintsetdlg_test::WindowText;

// Tests the dialog through the edits' text, the limits in the channel stretches and the notices
// its host window receives. SetUp prepares a scheme with three channels and one view, and
// stretches whose limits differ by channel. A test changes these first if it needs to, then calls
// Make, which has the scheme create the dialog; View, Higher and Lower read the results back.
class WfcDialog : public LutTintTest
{
  protected:
    void SetUp() override
    {
        LutTintTest::SetUp();
        scheme = Create<IWfcColorScheme>(CLSID_WfcColorScheme);
        ASSERT_TRUE(scheme);
        scheme->put_ChannelCount(3);
        scheme->put_ViewCount(1);
        stretches = Stretches(3);
        // Each channel gets its own pair, such as 20 and 102 for channel 2, so an edit showing the
        // wrong channel is noticed.
        for (LONG c = 0; c < 3; ++c) {
            Stretch(stretches, c)->put_LowerLimit(10.0 * c);
            Stretch(stretches, c)->put_HigherLimit(100.0 + c);
        }
    }
    void TearDown() override
    {
        // The page and its control are let go before the scheme and stretches they were made with,
        // and all of them before the base class tears down.
        page.Release();
        control = {};
        scheme.Release();
        stretches.Release();
        LutTintTest::TearDown();
    }
    // Scheme and stretches are handed over here, so a test that wants other channels or limits at
    // the start sets them before this call.
    void Make()
    {
        CComPtr<IColorScheme> asScheme;
        scheme->QueryInterface(IID_IColorScheme, reinterpret_cast<void**>(&asScheme));
        control = tintsetdlg_test::HostSchemeControl(asScheme, pageWindow.m_hWnd, 0, 3, stretches, nullptr,
                                                     host.m_hWnd, CHostWindow::kMessage);
        page = control.page;
        dialog = static_cast<CWfcColorDlg*>(control.window);
        ASSERT_TRUE(dialog);
        Pump();
        // Notices sent while the dialog was being made are dropped, so the tests count only those
        // their own actions cause.
        host.notices.clear();
    }
    CComPtr<IWfcViewColorScheme> View()
    {
        CComPtr<IWfcViewColorSchemeCollection> views;
        scheme->get_Views(&views);
        CComPtr<IWfcViewColorScheme> view;
        views->get_Item(0, &view);
        return view;
    }
    HWND Item(int id) { return ::GetDlgItem(dialog->m_hWnd, id); }
    double Higher(LONG c)
    {
        // No test sets a limit of -1, so this value coming back means that the stretch gave none.
        double v = -1;
        Stretch(stretches, c)->get_HigherLimit(&v);
        return v;
    }
    double Lower(LONG c)
    {
        double v = -1;
        Stretch(stretches, c)->get_LowerLimit(&v);
        return v;
    }
    // Types into the edit without Enter, then moves the focus away.
    void TypeAndLeave(int id, const char* text)
    {
        HWND edit = Item(id);
        ::SetFocus(edit);
        ::SendMessageA(edit, EM_SETSEL, 0, -1);
        // Characters are sent one by one as key input, so the edit takes them as typing rather
        // than as text set by the program.
        for (const char* p = text; *p; ++p)
            ::SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(*p)), 1);
        Leave(id);
    }
    void Leave(int id)
    {
        // The notification is sent by hand, so the dialog handles the leaving even though no other
        // window takes the focus.
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(Item(id)));
        Pump();
    }

    CComPtr<IWfcColorScheme> scheme;
    CComPtr<IChannelStretchCollection> stretches;
    tintsetdlg_test::SchemeControl control;
    CComPtr<ITintsetPage> page;
    CWfcColorDlg* dialog = nullptr;
};

TEST(WfcLimits, SmallAndLargeLimitsShowTwoDigits)
{
    EXPECT_EQ(std::string(CWfcColorDlg::FormatLimit(12.5)), "12.5");
    EXPECT_EQ(std::string(CWfcColorDlg::FormatLimit(0.0)), "0");
    // The short form loses digits: 250000.7 shows the same text. Reading the text back would
    // therefore change the limit, which is why an untouched edit must not be applied.
    EXPECT_EQ(std::string(CWfcColorDlg::FormatLimit(250000.0)), "2.5e+05");
    EXPECT_EQ(std::string(CWfcColorDlg::FormatLimit(-4000.4)), "-4000.4");
}

TEST_F(WfcDialog, TheViewSchemeComesWithSetViewInfoAfterTheScheme)
{
    // This page is created directly rather than with Make, because the scheme would otherwise be
    // set before the first call could be tried.
    CComPtr<ITintsetPage> bare;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WfcColorDlg, nullptr, CLSCTX_INPROC_SERVER, IID_ITintsetPage,
                                     reinterpret_cast<void**>(&bare)));
    EXPECT_EQ(bare->SetViewInfo(0, 3, -1), E_FAIL) << "no scheme yet";
    EXPECT_EQ(bare->SetColorScheme(CComPtr<IDispatch>(scheme)), S_OK);
    EXPECT_EQ(bare->SetViewInfo(0, 3, -1), S_OK);
    // The scheme has one view, so 0 is the only valid index.
    EXPECT_EQ(bare->SetViewInfo(5, 3, -1), E_FAIL) << "no view at 5";
}

TEST_F(WfcDialog, BothListsNameTheChannelsAndTheLimitsAreTheirStretches)
{
    View()->put_ColorChannel(2);
    View()->put_IntensityChannel(1);
    Make();
    EXPECT_EQ(WindowText(dialog->m_hWnd), "ColorScheme");
    // The names count from 1 but selections and channels count from 0, so channel 2 is the entry
    // "3".
    EXPECT_EQ(Texts(dialog->m_ColorChannel), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Texts(dialog->m_IntensityChannel), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(dialog->m_ColorChannel.GetCurSel(), 2);
    EXPECT_EQ(dialog->m_IntensityChannel.GetCurSel(), 1);
    // Colour channel 2 has the limits 10 * 2 = 20 and 100 + 2 = 102; intensity channel 1 has 10
    // and 101.
    EXPECT_EQ(WindowText(Item(IDC_WFC_COLOR_LOW)), "20");
    EXPECT_EQ(WindowText(Item(IDC_WFC_COLOR_HIGH)), "102");
    EXPECT_EQ(WindowText(Item(IDC_WFC_INTENSITY_LOW)), "10");
    EXPECT_EQ(WindowText(Item(IDC_WFC_INTENSITY_HIGH)), "101");
    for (int id : {IDC_WFC_LUT, IDC_WFC_COLOR_RESET, IDC_WFC_COLOR_GAMMA, IDC_WFC_INTENSITY_RESET,
                   IDC_WFC_INTENSITY_GAMMA_SLIDER, IDC_WFC_APPLY_ALL_VIEWS})
        EXPECT_FALSE(::IsWindowEnabled(Item(id))) << id;
}

TEST_F(WfcDialog, ALimitIsTakenAtEnterOrWhenTheEditIsLeftAfterTyping)
{
    Make();
    HWND high = Item(IDC_WFC_COLOR_HIGH);
    ::SetFocus(high);
    ::SendMessageA(high, EM_SETSEL, 0, -1);
    for (const char* p = "12.5"; *p; ++p)
        ::SendMessageA(high, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(*p)), 1);
    EXPECT_EQ(Higher(0), 100.0) << "nothing before Enter";
    TypeAndEnter(high, "12.5");
    Pump();
    EXPECT_EQ(Higher(0), 12.5);
    EXPECT_EQ(WindowText(high), "12.5");
    // Typing sent nothing and Enter sent one notice, whose value is the pointer of the changed
    // stretch.
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0].code, 0);
    EXPECT_EQ(host.notices[0].value, reinterpret_cast<WPARAM>(Stretch(stretches, 0).p));

    TypeAndLeave(IDC_WFC_INTENSITY_LOW, "4000.4");
    // The intensity channel is asked for rather than assumed, so the check follows whichever
    // channel the scheme starts with.
    LONG intensity = -1;
    View()->get_IntensityChannel(&intensity);
    EXPECT_EQ(Lower(intensity), 4000.4);
    EXPECT_TRUE(Lines().empty()) << "the dialog records nothing";
}

TEST_F(WfcDialog, LeavingALimitAsShownKeepsItsExactValue)
{
    // Set before Make, so the edit shows the rounded text from the start.
    Stretch(stretches, 0)->put_HigherLimit(250000.7);
    Make();
    EXPECT_EQ(WindowText(Item(IDC_WFC_COLOR_HIGH)), "2.5e+05");
    ::SetFocus(Item(IDC_WFC_COLOR_HIGH));
    // Nothing was typed, so the stretch keeps 250000.7 instead of taking the 250000 that the text
    // stands for.
    Leave(IDC_WFC_COLOR_HIGH);
    EXPECT_EQ(Higher(0), 250000.7);
    EXPECT_TRUE(host.notices.empty());
}

TEST_F(WfcDialog, TextThatIsNoNumberKeepsTheLimitAndSaysSo)
{
    Make();
    TypeAndLeave(IDC_WFC_COLOR_LOW, "abc");
    EXPECT_EQ(Lower(0), 0.0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "\"abc\" is not a number; the limit keeps its value.");
    EXPECT_EQ(WindowText(Item(IDC_WFC_COLOR_LOW)), "0") << "the edit shows the limit again";
    // The whole text must be a number: "12x" is refused and not read as 12.
    TypeAndEnter(Item(IDC_WFC_COLOR_HIGH), "12x");
    EXPECT_EQ(Higher(0), 100.0);
}

TEST_F(WfcDialog, AChosenIntensityChannelLeavesTheColourChannel)
{
    Make();
    Choose(&dialog->m_IntensityChannel, 2);
    LONG intensity = -1, colour = -1;
    View()->get_IntensityChannel(&intensity);
    View()->get_ColorChannel(&colour);
    EXPECT_EQ(intensity, 2);
    EXPECT_EQ(colour, 0);
    // The limit edits follow the choice: 102 is the higher limit of channel 2.
    EXPECT_EQ(WindowText(Item(IDC_WFC_INTENSITY_HIGH)), "102");
    ASSERT_FALSE(host.notices.empty());
    // For a changed channel the notice carries the view scheme, whereas a changed limit carries
    // its stretch.
    EXPECT_EQ(host.notices.back().value, reinterpret_cast<WPARAM>(View().p));
}

TEST_F(WfcDialog, AColourChannelWithoutAStretchLeavesItsEditsAlone)
{
    View()->put_ColorChannel(2);
    // Two stretches cover channels 0 and 1 only, so colour channel 2 has none.
    stretches = Stretches(2);
    Make();
    ::SetDlgItemTextA(dialog->m_hWnd, IDC_WFC_COLOR_HIGH, "77");
    // A refresh would overwrite the 77 if it found a stretch to read from.
    page->OnUpdateData();
    EXPECT_EQ(WindowText(Item(IDC_WFC_COLOR_HIGH)), "77");
    // With no stretch to write to, Enter changes nothing and the host hears nothing.
    TypeAndEnter(Item(IDC_WFC_COLOR_HIGH), "5");
    EXPECT_TRUE(host.notices.empty());
}

TEST_F(WfcDialog, LooksAsDrawn)
{
    Make();
    dialog->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump();
    // Only the saving of the picture is checked; how it looks is left to whoever opens it.
    EXPECT_FALSE(SavePicture(dialog->m_hWnd, "wfc-dialog").empty());
}

} // namespace
