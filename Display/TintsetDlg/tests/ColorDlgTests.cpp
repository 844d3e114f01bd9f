// The intensity scaling dialog driven as a user drives it: the channel buttons, the dark level,
// saturation and gamma of one channel or of all, Reset, Best, Bright, the share option, the
// coarse limits typed under the graph or set in the coarse limits dialog, what it records, the
// graph's mapping and a picture.

#include "ColorDlg.h"
#include "DialogTestUtil.h"
#include "StretchLimits.h"
#include "TintsetFormat.h"

#include "resource.h"

#include "RecorderTestUtil.h"

#include "win32/format.h"

namespace
{

using namespace tintsetdlg_test;
using lw::tintsetdlg::CColorDlg;
using lw::tintsetdlg::CScalingControls;
using lw::tintsetdlg::CurvePath;
using lw::tintsetdlg::FormatLimit;

// As the LUT and tint dialogs do, the channel buttons routed to the base.
class CRoutedColorDlg : public CColorDlg
{
  public:
    CRoutedColorDlg() = default;

  protected:
    DECLARE_MESSAGE_MAP()
};
// Unmatched messages go on to the map of CColorDlg, the base named here. The range entry needs the
// four channel button ids to be consecutive, and it passes the id of the clicked button to the one
// handler.
BEGIN_MESSAGE_MAP(CRoutedColorDlg, CColorDlg)
ON_CONTROL_RANGE(BN_CLICKED, IDC_CHANNEL_1, IDC_CHANNEL_4, &CRoutedColorDlg::OnChannelButton)
END_MESSAGE_MAP()

class ColorDlgTest : public DialogTest
{
  protected:
    // The host comes first because it is the dialog's parent and also the window that TakeCallback
    // names as the target of the dialog's notices. A failed ASSERT here keeps the test body from
    // running, so the tests can use dlg without checking it.
    void SetUp() override
    {
        DialogTest::SetUp();
        host = std::make_unique<CHostWindow>();
        dlg = std::make_unique<CRoutedColorDlg>();
        ASSERT_TRUE(dlg->Create(IDD_COLOR_SCALING, host.get()));
        dlg->ShowWindow(SW_SHOW);
        dlg->TakeCallback(host->m_hWnd, CHostWindow::kMessage);
    }
    // Undoes SetUp in reverse: the dialog goes while its parent window still exists, and the base
    // class cleans up last.
    void TearDown() override
    {
        dlg.reset();
        host.reset();
        DialogTest::TearDown();
    }
    // n stretches and a two-hue scheme in its collection, handed over as a view hands them.
    void Give(LONG n)
    {
        // The stretches and the scheme stay in the fixture's members, so a test can read or change
        // the very objects the dialog was given. Calling Give again replaces them all, as the
        // arrow test does when it goes from six channels to two.
        stretches = Stretches(n);
        scheme = Create<IMultiColorScheme>(CLSID_MultiColorScheme);
        CComPtr<IMultiChannelColorMapCollection> maps;
        scheme->get_Maps(&maps);
        // The scheme gets two maps whatever n is; the number of channels reaches the dialog
        // through put_ChannelCount, TakeViewInfo and the stretches.
        for (LONG hue : {0, 80}) {
            CComPtr<IMultiChannelColorMap> map = Create<IMultiChannelColorMap>(CLSID_MultiChannelColorMap);
            map->put_Hue(hue);
            maps->AddItem(map);
        }
        schemes = Create<IColorSchemeCollection>(CLSID_ColorSchemeCollection);
        schemes->AddItem(scheme);
        schemes->put_ChannelCount(n);
        schemes->put_ViewCount(1);
        dlg->TakeViewInfo(0, n);
        dlg->TakeStretches(stretches);
        dlg->TakeColorScheme(scheme);
        dlg->TakeColorSchemes(schemes);
    }
    HWND Item(int id) const { return ::GetDlgItem(dlg->m_hWnd, id); }
    // The limit edits are children of the graph window, and GetDlgItem searches direct children
    // alone, so they have to be asked for from the graph and not from the dialog.
    HWND GraphItem(int id) const { return ::GetDlgItem(Item(IDC_GRAPH), id); }
    // Reads the stretch itself, not the control that shows it. The start value of -1 keeps a read
    // that writes nothing from passing for a dark level of 0.
    double Value(LONG channel, CScalingControls::Value which)
    {
        double v = -1;
        CScalingControls::GetStretchValue(Stretch(stretches, channel), which, &v);
        return v;
    }
    // Writes to the stretch behind the dialog's back; the tests then refresh or pick a channel
    // before they look at the controls.
    void Put(LONG channel, CScalingControls::Value which, double v)
    {
        CScalingControls::PutStretchValue(Stretch(stretches, channel), which, v);
    }

    std::unique_ptr<CHostWindow> host;
    std::unique_ptr<CRoutedColorDlg> dlg;
    CComPtr<IChannelStretchCollection> stretches;
    CComPtr<IMultiColorScheme> scheme;
    CComPtr<IColorSchemeCollection> schemes;
};

// With dark levels 10 and 30 the edit shows the average, (10 + 30) / 2 = 20. Typing 25 is taken as
// a move by 25 - 20 = 5 and not as a new level for both, so the channels go to 15 and 35 and keep
// their distance.
TEST_F(ColorDlgTest, AllChannelsShowTheAverageOnGreyAndMoveTogether)
{
    lw::test::Recorder recorder;
    Give(2);
    Put(0, CScalingControls::kDark, 10);
    Put(1, CScalingControls::kDark, 30);
    dlg->Refresh();
    EXPECT_EQ(WindowText(dlg->m_hWnd), "ColorDlg");
    CScalingControls& s = dlg->m_scaling;
    EXPECT_DOUBLE_EQ(s.m_Values[CScalingControls::kDark].GetValue(), 20.0);
    EXPECT_FALSE(s.m_bEqual[CScalingControls::kDark]);
    EXPECT_TRUE(s.m_bEqual[CScalingControls::kGamma]);
    CClientDC dc(&s.m_Values[0]);
    // CtlColor answers with a brush for a value that differs between the channels, and with null
    // for one that is equal in all, which leaves the default colours.
    EXPECT_NE(s.CtlColor(&dc, &s.m_Values[CScalingControls::kDark]), nullptr) << "mixed values on grey";
    EXPECT_EQ(s.CtlColor(&dc, &s.m_Values[CScalingControls::kGamma]), nullptr);

    // Giving the stretches and refreshing may have left notices and recorded lines; both are
    // dropped so that the indices and the line below belong to the typed value.
    host->notices.clear();
    recorder.Clear();
    TypeAndEnter(Item(IDC_DARK_LEVEL), "25");
    EXPECT_DOUBLE_EQ(Value(0, CScalingControls::kDark), 15.0);
    EXPECT_DOUBLE_EQ(Value(1, CScalingControls::kDark), 35.0);
    // The messages are pumped until both notices have reached the host. It is an ASSERT because
    // the next lines index the first two.
    ASSERT_TRUE(PumpUntil([&] { return host->notices.size() >= 2; }));
    // Code 0 reports a changed stretch and carries its pointer. A change to all channels sends one
    // per stretch, in channel order.
    EXPECT_EQ(host->notices[0].code, 0);
    EXPECT_EQ(host->notices[0].value, reinterpret_cast<WPARAM>(Stretch(stretches, 0).p));
    EXPECT_EQ(host->notices[1].value, reinterpret_cast<WPARAM>(Stretch(stretches, 1).p));
    // The record holds the typed average, not the two resulting levels, and channel 0 stands for
    // all channels.
    EXPECT_EQ(recorder.Lines(),
              std::vector<std::string>{"DataDocuments.ActiveView.ColorSettings.DarkLevel( 0 ) = 25"});
}

// Dark level and saturation of a channel may add up to 99 at most. With saturation 60 a typed dark
// level of 50 would make 110, so the stretch gets 99 - 60 = 39.
TEST_F(ColorDlgTest, OneChannelTakesItsValueWithDarkAndSaturationBelowNinetyNine)
{
    lw::test::Recorder recorder;
    Give(2);
    Put(1, CScalingControls::kSaturation, 60);
    Click(Item(IDC_CHANNEL_2));
    // The member counts channels from 0 while button labels and recorded statements count from 1,
    // so the second channel is 1 here and 2 in the recorded line.
    EXPECT_EQ(dlg->m_scaling.m_iChannel, 1);
    EXPECT_EQ(::SendMessageA(Item(IDC_CHANNEL_2), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_DOUBLE_EQ(dlg->m_scaling.m_Values[CScalingControls::kSaturation].GetValue(), 60.0);
    recorder.Clear();
    TypeAndEnter(Item(IDC_DARK_LEVEL), "50");
    EXPECT_DOUBLE_EQ(Value(1, CScalingControls::kDark), 39.0);
    // The other channel keeps its level, which shows that the change went to the selected channel
    // alone.
    EXPECT_DOUBLE_EQ(Value(0, CScalingControls::kDark), 0.0);
    // What is recorded is the typed 50 and not the limited 39.
    EXPECT_EQ(recorder.Lines(),
              std::vector<std::string>{"DataDocuments.ActiveView.ColorSettings.DarkLevel( 2 ) = 50"});

    // Gamma for all channels records the shown value with two decimals after a blank.
    Click(Item(IDC_ALL_CHANNELS));
    // No single channel is selected: -1 in the member, 0 in the recorded statement.
    EXPECT_EQ(dlg->m_scaling.m_iChannel, -1);
    recorder.Clear();
    TypeAndEnter(Item(IDC_GAMMA), "1.5");
    EXPECT_DOUBLE_EQ(Value(0, CScalingControls::kGamma), 1.5);
    EXPECT_DOUBLE_EQ(Value(1, CScalingControls::kGamma), 1.5);
    EXPECT_EQ(recorder.Lines(),
              std::vector<std::string>{"DataDocuments.ActiveView.ColorSettings.Gamma( 0 ) =  1.50"});
}

// The three buttons change no stretch here but post a request to the view. The request carries the
// channel counted from 0, so 2 for the third button, while Reset and Best record it counted from
// 1, as 3. Bright records no channel.
TEST_F(ColorDlgTest, ResetBestAndBrightAskTheViewAndRecordOnlyWhileRecording)
{
    Give(3);
    Click(Item(IDC_CHANNEL_3));
    struct Case {
        int button, code;
        const char* line;
    };
    // The texts are compared exactly, so the tab before the Bright statement and the carriage
    // return at the end of each are part of what is expected.
    const Case cases[] = {
        {IDC_RESET, 3, "DataDocuments.ActiveView.ColorSettings.Reset(3)\r"},
        {IDC_BEST, 2, "DataDocuments.ActiveView.ColorSettings.Best(3)\r"},
        {IDC_BRIGHT, 4, "\tDataDocuments.ActiveView.ColorSettings.Bright\r"},
    };
    for (const Case& c : cases) {
        {
            // The recorder lives in this inner block, so that it is gone by the click after the
            // block, which covers the case of no recorder at all.
            lw::test::Recorder recorder;
            host->notices.clear();
            Click(Item(c.button));
            // Finds the request by its code, since other notices may stand before it. It searches
            // anew on each call, so no pointer into the list is kept while pumping adds to it.
            const auto posted = [&] {
                for (const Notice& n : host->notices)
                    if (n.code == c.code)
                        return &n;
                return static_cast<const Notice*>(nullptr);
            };
            ASSERT_TRUE(PumpUntil([&] { return posted() != nullptr; })) << c.code;
            EXPECT_EQ(posted()->value, WPARAM(2));
            EXPECT_EQ(recorder.Lines(), std::vector<std::string>{c.line});
            // The recorder still exists but is switched off, a different case from having none.
            // The count of 1 below is the line from the first click.
            g_pRecorder->SetRecordingState(0);
            Click(Item(c.button));
            EXPECT_EQ(recorder.Lines().size(), 1u) << "nothing while the recorder does not record";
        }
        Click(Item(c.button)); // and nothing without a recorder
    }
    // With all channels selected the statement carries 0 in place of a channel number.
    Click(Item(IDC_ALL_CHANNELS));
    lw::test::Recorder recorder;
    Click(Item(IDC_RESET));
    EXPECT_EQ(recorder.Lines(),
              std::vector<std::string>{"DataDocuments.ActiveView.ColorSettings.Reset(0)\r"});
}

TEST_F(ColorDlgTest, ApplyToAllViewsTogglesTheShareOptionAndRecordsEachClick)
{
    lw::test::Recorder recorder;
    Give(2);
    // The option is set explicitly, so that the first click is known to switch sharing on and the
    // second to switch it off.
    schemes->put_ShareChannelStretch(NoShareColorScheme);
    dlg->Refresh();
    EXPECT_EQ(::SendMessageA(Item(IDC_APPLY_ALL_VIEWS), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    host->notices.clear();
    Click(Item(IDC_APPLY_ALL_VIEWS));
    ColorSchemeShareOptions share = NoShareColorScheme;
    schemes->get_ShareChannelStretch(&share);
    EXPECT_EQ(share, DocumentShareColorScheme);
    // A click sends exactly one notice, code 103, whose value is the scheme collection that holds
    // the option.
    ASSERT_EQ(host->Codes(), std::vector<LPARAM>{103});
    EXPECT_EQ(host->notices[0].value, reinterpret_cast<WPARAM>(schemes.p));
    Click(Item(IDC_APPLY_ALL_VIEWS));
    schemes->get_ShareChannelStretch(&share);
    EXPECT_EQ(share, NoShareColorScheme);
    EXPECT_EQ(recorder.Lines(),
              (std::vector<std::string>{"DataDocuments.ActiveView.ColorSettings.ApplyToAllViews = TRUE\r",
                                        "DataDocuments.ActiveView.ColorSettings.ApplyToAllViews = FALSE\r"}));
}

TEST(ColorDlgLimits, LimitsShowWithTwoDigitsOnlyWhenTinyOrHuge)
{
    struct Case {
        double v;
        const char* shown;
    };
    // Large and tiny values shrink to two significant digits, so 250000 becomes 2.5e+05, while
    // 12345.6 is still written out in full. Zero has to stay "0" and not count as tiny, and the
    // sign must not matter, which -1e-6 checks.
    for (const Case& c : {Case{0, "0"}, Case{250000, "2.5e+05"}, Case{4095, "4095"}, Case{0.5, "0.5"},
                          Case{-1e-6, "-1e-06"}, Case{12345.6, "12345.6"}})
        EXPECT_STREQ(static_cast<const char*>(FormatLimit(c.v)), c.shown) << c.v;
}

TEST_F(ColorDlgTest, TheGraphShowsTheLimitsAndTypedLimitsGoToTheView)
{
    Give(1);
    const HWND low = GraphItem(IDC_LOW_LIMIT), high = GraphItem(IDC_HIGH_LIMIT);
    ASSERT_NE(low, nullptr) << "the limit edits live under the graph";
    ASSERT_NE(high, nullptr);
    // In this order, so that window paths name each edit by the label before it.
    std::vector<int> order;
    // GetWindow walks the siblings in z-order, the order in which a label is taken to belong to
    // the control after it. A changed order of creation would show up here.
    for (HWND child = ::GetWindow(Item(IDC_GRAPH), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        order.push_back(::GetDlgCtrlID(child));
    EXPECT_EQ(order,
              (std::vector<int>{IDC_LOW_LIMIT_LABEL, IDC_LOW_LIMIT, IDC_HIGH_LIMIT_LABEL, IDC_HIGH_LIMIT}));
    EXPECT_EQ(WindowText(GraphItem(IDC_LOW_LIMIT_LABEL)), "LowLimit");
    EXPECT_EQ(WindowText(Item(IDC_GRAPH)), "Graph");
    EXPECT_EQ(WindowText(low), "0");
    EXPECT_EQ(WindowText(high), "4095");
    host->notices.clear();
    // Enter sends both limits together: the typed 100 and the untouched 4095. The host keeps them
    // in limits, from where the dialog reads them back.
    TypeAndEnter(low, "100");
    ASSERT_EQ(host->Codes().size() >= 1, true);
    EXPECT_DOUBLE_EQ(host->limits[0], 100.0);
    EXPECT_DOUBLE_EQ(host->limits[1], 4095.0);
    EXPECT_EQ(WindowText(low), "100") << "rewritten from what the view holds";
    // A text that is no number sends nothing, and the edits show again what the view holds (not
    // a blank line with the text scrolled away above it).
    ::SetFocus(high);
    // Cleared after the focus has moved, because leaving the low edit could send notices of its
    // own. Code 102 is the one that sets limits.
    host->notices.clear();
    TypeAndEnter(high, "abc");
    for (const Notice& n : host->notices)
        EXPECT_NE(n.code, 102);
    EXPECT_EQ(WindowText(high), "4095");
    EXPECT_EQ(WindowText(low), "100");
    // Without an answer to 101 both edits are emptied.
    host->answerLimits = false;
    // The edits are filled by asking the view again, so the refusal takes effect with this
    // refresh.
    dlg->Refresh();
    EXPECT_EQ(WindowText(low), "");
    EXPECT_EQ(WindowText(high), "");
}

TEST_F(ColorDlgTest, ARefreshStopsAtAMissingStretchOfTheCurrentChannel)
{
    Give(2);
    Click(Item(IDC_CHANNEL_2));
    // Channel 2 stays selected, but the new collection holds one stretch, so the current index 1
    // has nothing behind it.
    dlg->TakeStretches(Stretches(1));
    // Cleared after the new stretches are handed over, so that the notices counted are those of
    // Refresh.
    host->notices.clear();
    dlg->Refresh();
    EXPECT_TRUE(host->notices.empty()) << "neither the limits nor the type's range are asked for";
    // A value change of that channel changes no stretch.
    TypeAndEnter(Item(IDC_DARK_LEVEL), "40");
    // Pumping first lets a posted notice arrive; without it the loop could pass simply because the
    // notice was still in the queue.
    PumpUntil(Settled());
    for (const Notice& n : host->notices)
        EXPECT_NE(n.code, 0);
}

// The graph shows large limits with two digits: passing through an edit must not apply that text.
TEST_F(ColorDlgTest, LeavingALimitEditUnchangedKeepsTheExactLimits)
{
    // Set before Give, since the dialog asks for the limits while it takes its data.
    host->limits[1] = 123456.7;
    Give(1);
    const HWND high = GraphItem(IDC_HIGH_LIMIT);
    EXPECT_EQ(WindowText(high), "1.2e+05");
    ::SetFocus(high);
    // Cleared once the edit has the focus, so that what is looked at is the leaving and not the
    // entering.
    host->notices.clear();
    ::SetFocus(Item(IDC_DARK_LEVEL));
    for (const Notice& n : host->notices)
        EXPECT_NE(n.code, 102);
    // Had the shown text been read back, the limit would now be 120000 instead of 123456.7.
    EXPECT_DOUBLE_EQ(host->limits[1], 123456.7);
    // A low limit typed with Enter keeps the exact high limit beside it.
    TypeAndEnter(GraphItem(IDC_LOW_LIMIT), "100");
    EXPECT_DOUBLE_EQ(host->limits[0], 100.0);
    // Enter in one edit sends both limits, so the untouched one has to come from the stored value
    // and not from its rounded text.
    EXPECT_DOUBLE_EQ(host->limits[1], 123456.7);
    // A changed text applies when the edit is left.
    ::SetFocus(high);
    ::SetWindowTextA(high, "5000");
    ::SetFocus(Item(IDC_DARK_LEVEL));
    EXPECT_DOUBLE_EQ(host->limits[1], 5000.0);
}

TEST_F(ColorDlgTest, ResetIsDisabledWhenTheTypesRangeIsTooLarge)
{
    Give(1);
    EXPECT_TRUE(::IsWindowEnabled(Item(IDC_RESET)));
    // These are the two ends of the range of a float. The change is made in the host, so the
    // dialog learns of it with the next Refresh.
    host->range[0] = -3.4028234663852886e38;
    host->range[1] = 3.4028234663852886e38;
    dlg->Refresh();
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_RESET)));
    // Best is looked at here because Reset is already disabled by the range.
    dlg->EnableControls(FALSE);
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_BEST)));
}

TEST_F(ColorDlgTest, SetRunsTheCoarseLimitsDialogAndRecordsExactLimits)
{
    lw::test::Recorder recorder;
    Give(1);
    // The handler has to be in place before the click: the click runs the modal dialog and returns
    // after it has closed.
    WhenShown("Coarse Intensity Scaling Settings", [](HWND box) {
        PumpUntil(Settled());
        EXPECT_FALSE(SavePicture(box, "coarse-limits-dialog").empty());
        EXPECT_EQ(WindowText(::GetDlgItem(box, IDC_COARSE_DARK)), "0");
        ::SetWindowTextA(::GetDlgItem(box, IDC_COARSE_DARK), "10");
        ::SetWindowTextA(::GetDlgItem(box, IDC_COARSE_SATURATION), "4000.4");
        ::SendMessageA(box, WM_COMMAND, IDOK, 0);
    });
    Click(Item(IDC_SET_COARSE));
    EXPECT_DOUBLE_EQ(host->limits[0], 10.0);
    EXPECT_DOUBLE_EQ(host->limits[1], 4000.4);
    // The saturation level is recorded before the dark level. Seventeen significant digits are
    // enough to give back the same double, which is why 4000.4 appears as 4000.4000000000001,
    // while 10 needs no more than its two digits.
    EXPECT_EQ(recorder.Lines(),
              (std::vector<std::string>{
                  "DataDocuments.ActiveView.ColorSettings.CoarseSaturationLevel = 4000.4000000000001\r",
                  "DataDocuments.ActiveView.ColorSettings.CoarseDarkLevel = 10\r"}));
    // Cancel changes nothing.
    host->notices.clear();
    // The box is closed without any change to its texts, and no notice with code 102 may reach the
    // view.
    WhenShown("Coarse Intensity Scaling Settings",
              [](HWND box) { ::SendMessageA(box, WM_COMMAND, IDCANCEL, 0); });
    Click(Item(IDC_SET_COARSE));
    for (const Notice& n : host->notices)
        EXPECT_NE(n.code, 102);
}

// OK with 300 against an upper bound of 255 brings up one message and leaves the dialog open; 200
// is then accepted. The second OK is needed for DoModal to return at all.
TEST_F(ColorDlgTest, TheCoarseLimitsDialogRefusesALevelOutsideItsBounds)
{
    lw::tintsetdlg::CStretchLimits limits(nullptr);
    limits.m_dUpperBound = 255;
    // Captured by reference, because the handler runs inside DoModal and the result is looked at
    // afterwards.
    bool stillOpen = false;
    WhenShown("Coarse Intensity Scaling Settings", [&](HWND box) {
        ::SetWindowTextA(::GetDlgItem(box, IDC_COARSE_SATURATION), "300");
        ::SendMessageA(box, WM_COMMAND, IDOK, 0);
        stillOpen = ::IsWindow(box) != FALSE;
        ::SetWindowTextA(::GetDlgItem(box, IDC_COARSE_SATURATION), "200");
        ::SendMessageA(box, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(limits.DoModal(), IDOK);
    EXPECT_TRUE(stillOpen);
    // The fixture collects the message boxes. One means that the refused text was reported and the
    // accepted one was not.
    EXPECT_EQ(m_boxes.size(), 1u) << "the framework's message";
    EXPECT_DOUBLE_EQ(limits.m_dCoarseSaturationLevel, 200.0);
}

// A text that is no finite number in the bounds keeps the dialog open, whichever way it is written.
TEST_F(ColorDlgTest, TheCoarseLimitsDialogRefusesEveryTextThatIsNoLevelInItsBounds)
{
    // The numbers 300 and -1 lie outside the bounds and "abc" is no number. A NaN compares false
    // with both bounds, so a check for "too small or too large" alone would let it through, and
    // 1e400 is beyond the range of a double.
    for (const char* text : {"300", "-1", "abc", "nan", "NaN", "inf", "-inf", "1e400"}) {
        // The boxes add up over the whole test, so they are dropped for each text to keep the
        // expected count at 1.
        m_boxes.clear();
        lw::tintsetdlg::CStretchLimits limits(nullptr);
        limits.m_dUpperBound = 255;
        bool stillOpen = false;
        WhenShown("Coarse Intensity Scaling Settings", [&](HWND box) {
            ::SetWindowTextA(::GetDlgItem(box, IDC_COARSE_DARK), text);
            ::SendMessageA(box, WM_COMMAND, IDOK, 0);
            stillOpen = ::IsWindow(box) != FALSE;
            ::SetWindowTextA(::GetDlgItem(box, IDC_COARSE_DARK), "10");
            ::SendMessageA(box, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(limits.DoModal(), IDOK) << text;
        EXPECT_TRUE(stillOpen) << text;
        EXPECT_EQ(m_boxes.size(), 1u) << text;
        EXPECT_DOUBLE_EQ(limits.m_dCoarseDarkLevel, 10.0) << text;
    }
}

TEST_F(ColorDlgTest, TheArrowsWalkTheChannelButtonsOverTheChannels)
{
    Give(6);
    // Reads the captions by counting through the ids, which relies on the four channel buttons
    // having consecutive ids.
    const auto labels = [&] {
        std::vector<std::string> texts;
        for (int id = IDC_CHANNEL_1; id <= IDC_CHANNEL_4; ++id)
            texts.push_back(WindowText(Item(id)));
        return texts;
    };
    EXPECT_EQ(labels(), (std::vector<std::string>{"1", "2", "3", "4"}));
    for (int i = 0; i < 4; ++i)
        Click(Item(IDC_NEXT_CHANNELS));
    // Six channels on four buttons leave 6 - 4 = 2 as the highest first channel, so the last two
    // of the four clicks change nothing.
    EXPECT_EQ(dlg->m_scaling.m_iFirstChannel, 2);
    EXPECT_EQ(labels(), (std::vector<std::string>{"3", "4", "5", "6"}));
    Click(Item(IDC_CHANNEL_4));
    // The channel is the first one shown plus the button's place: 2 + 3 = 5 counted from 0, the
    // button labelled 6.
    EXPECT_EQ(dlg->m_scaling.m_iChannel, 5);
    Click(Item(IDC_PREV_CHANNELS));
    // One click goes back by one channel, not by a page of four.
    EXPECT_EQ(labels(), (std::vector<std::string>{"2", "3", "4", "5"}));
    // Two channels still show four buttons "1".."4".
    dlg->m_scaling.m_iFirstChannel = 0;
    Give(2);
    EXPECT_EQ(labels(), (std::vector<std::string>{"1", "2", "3", "4"}));
}

// The graph's curve: display 0 below the dark break point, 255 above the saturation one, the
// normalised position to the power 1/gamma between.
TEST(ColorDlgGraph, TheCurveFollowsTheStretchLineAndGamma)
{
    // Straight with gamma 1: four points and the two ends.
    const std::vector<POINT> straight = CurvePath(2.0, -100.0, 1.0);
    // The line is y = 2x - 100. It reaches 0 at x = 50 and 255 at x = 177.5, which is cut to 177.
    ASSERT_EQ(straight.size(), 4u);
    EXPECT_EQ(straight[1].x, 50);
    EXPECT_EQ(straight[1].y, 0);
    EXPECT_EQ(straight[2].x, 177);
    EXPECT_EQ(straight[2].y, 255);
    EXPECT_EQ(straight[3].x, 255);
    EXPECT_EQ(straight[3].y, 255);
    // Gamma 0.1 stays low and rises late, gamma 4.1 rises early.
    const auto middle = [](const std::vector<POINT>& path) {
        // Looks for the point at x = 128, about the middle of the graph, so the curved paths need
        // a point at that column.
        for (const POINT& p : path)
            if (p.x == 128)
                return p.y;
        // Written as a LONG because the lambda's return type is deduced and has to match that of
        // p.y.
        return LONG(-1);
    };
    const std::vector<POINT> late = CurvePath(1.0, 0.0, 0.1), early = CurvePath(1.0, 0.0, 4.1);
    // The position is 128 / 255, about 0.502. To the power 1 / 0.1 = 10 that is about 0.001, so
    // the display value is near 0; to the power 1 / 4.1 it is about 0.845, so the value is near
    // 215.
    EXPECT_LT(middle(late), 5);
    EXPECT_GT(middle(early), 200);
}

TEST(ColorDlgGraph, LightCurveColoursAreDarkenedToShowOnWhite)
{
    // White has to come out with three equal parts, so that darkening does not tint it, and at
    // about half brightness. A colour that is dark enough is returned unchanged.
    const COLORREF white = lw::tintsetdlg::CurveColour(RGB(255, 255, 255));
    EXPECT_EQ(GetRValue(white), GetGValue(white));
    EXPECT_EQ(GetGValue(white), GetBValue(white));
    EXPECT_NEAR(GetRValue(white), 128, 2) << "grey";
    EXPECT_EQ(lw::tintsetdlg::CurveColour(RGB(200, 0, 0)), RGB(200, 0, 0)) << "dark enough already";
}

TEST(ColorDlgFormat, StatementsFormatWithTheWideConventions)
{
    const CBString name("Ch \"1\"");
    // In a wide format %ms takes a BSTR, %hs a narrow and %ls a wide string. The quotes in the
    // name must come through as they are.
    EXPECT_STREQ(lw::tintsetdlg::FormatBstr(u"%ms|%hs|%d|%ls", name, "narrow", 7, u"wide").GetNarrow(),
                 "Ch \"1\"|narrow|7|wide");
    EXPECT_STREQ(lw::tintsetdlg::FormatBstr(u"[%ms]", CBString()).GetNarrow(), "[(null)]");
    // 1 << 40 does not fit in 32 bits, so a shortened argument would show in the digits. The %s
    // behind it checks that the next argument is still found.
    EXPECT_STREQ(static_cast<const char*>(lw::tintsetdlg::FormatString("%I64d %s", int64_t(1) << 40, "x")),
                 "1099511627776 x");
}

// Uses a stretch of its own and not the dialog: slope and offset come from the stretch for data
// from 0 to 255 and go straight into CurvePath.
TEST_F(ColorDlgTest, ASaturationOfMinusHundredGivesAFlatCurveThatRisesAtTheRightEdge)
{
    CComPtr<IChannelStretchCollection> c = Stretches(1);
    CComPtr<IChannelStretch> s = Stretch(c, 0);
    s->put_DarkLevel(0);
    s->put_Saturation(-100);
    sAddToBitmapArgs args{};
    args.dataHigher = 255.0;
    args.dataLower = 0.0;
    double slope = 1, offset = 0;
    ASSERT_EQ(s->get_SlopeOffset(&args, &slope, &offset), S_OK);
    const std::vector<POINT> path = CurvePath(slope, offset, 1.0);
    // Leaves out the last point, which is the one that has to jump to 255. Writing i + 1 on the
    // left avoids subtracting from an unsigned size.
    for (size_t i = 0; i + 1 < path.size(); ++i)
        EXPECT_LE(path[i].y, 1) << i;
    EXPECT_EQ(path.back().x, 255);
    EXPECT_EQ(path.back().y, 255);
}

TEST_F(ColorDlgTest, PictureOfTheDialog)
{
    Give(2);
    // The channels are given different values, so the picture includes controls that show mixed
    // values.
    Put(0, CScalingControls::kDark, 20);
    Put(1, CScalingControls::kSaturation, 30);
    Put(1, CScalingControls::kGamma, 2.0);
    dlg->Refresh();
    PumpUntil(Settled());
    // Paints the dialog and its children at once, so that the picture does not depend on paint
    // messages still waiting.
    dlg->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpUntil(Settled());
    EXPECT_FALSE(SavePicture(dlg->m_hWnd, "intensity-scaling-dialog").empty());
}

} // namespace
