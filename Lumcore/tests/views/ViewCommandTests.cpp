// The image view's tool commands: their enable and check rules with and without colour schemes,
// what the colour-mode, channel and contrast commands change and record, the colour-mode check,
// and cut, copy and paste of the trackers through the clipboard.

#include "ViewSheetTestUtil.h"

#include "AnnRect.h"
#include "MultipleSelect.h"
#include "RecorderTestUtil.h"
#include "ViewBars.h"

#include "IdsDoc.h"
#include "com/combstr.h"
#include "mfc/winuser.h"
#include "win32/module.h"

#include <functional>
#include <string>
#include <vector>

namespace
{

using lw::test::DocPtr;
using lw::test::MakeDoc;
using lw::test::MakeInstance;
using lw::test::Recorder;
using lw::test::ViewWindow;

// Drives a view's tool commands by number and checks them through three windows: the state of the
// view and its colour schemes, the statements a Recorder collects, and the enable and check calls
// an update makes. The probe here stands in for a menu item or button and holds -1 until the
// handler calls it, so "not touched" can be told from "off". CommandView sets up a document and
// its view, and CheckRules runs tables of cases over it. The clipboard tests instead compare the
// tab-separated lines that trackers write of themselves.
struct ProbeCmdUI : CCmdUI {
    int enabled = -1, checked = -1;
    explicit ProbeCmdUI(UINT id) { m_nID = id; }
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
    void SetCheck(int check) override { checked = check; }
};

// Multi-channel (0), single-channel showing "false-color" (1) and true-colour (2) schemes.
CComPtr<IColorSchemeCollection> ThreeKinds(LONG channels)
{
    // The order of adding fixes the indices: the collection from HueSchemes already holds the
    // multi-channel scheme at 0, so the next two items become 1 and 2. Cases and tests address the
    // schemes by these numbers.
    CComPtr<IColorSchemeCollection> schemes = lw::test::HueSchemes({0, 80, 160});
    CComPtr<ISingleColorScheme> single = MakeInstance<ISingleColorScheme>(CLSID_SingleColorScheme);
    schemes->AddItem(single);
    CComPtr<ITrueColorScheme> trueColor = MakeInstance<ITrueColorScheme>(CLSID_TrueColorScheme);
    schemes->AddItem(trueColor);
    schemes->put_ChannelCount(channels);
    schemes->put_ViewCount(1);
    CComPtr<ISingleChannelColorMapLibrary> library =
        MakeInstance<ISingleChannelColorMapLibrary>(CLSID_SingleChannelColorMapLibrary);
    LONG at = -1;
    library->FindItemByName(CComBSTR("false-color"), &at);
    CComPtr<ISingleChannelColorMap> map;
    library->get_Item(at, &map);
    CComPtr<IViewColorScheme> view;
    single->GetViewColorScheme(0, -1, &view);
    // If the view's scheme or the library map can't be had, the single scheme keeps the map it was
    // created with, and the checks that expect "false-color" are the ones to show it.
    if (view && map)
        view->put_Map(map);
    // This name is what command 32928 goes back to after 32929 has switched the map to grey.
    single->put_LastSelectedNonGreyColorMap(CComBSTR("false-color"));
    return schemes;
}

// Reads the name of the map that the scheme uses in view 0. The name stays unset when the scheme
// gives no view scheme or no map, so a comparison with a real map name then fails instead of
// crashing.
CString ShownMap(IColorSchemeCollection* schemes, LONG index)
{
    CComPtr<IColorScheme> scheme;
    schemes->get_Item(index, &scheme);
    CComPtr<IViewColorScheme> view;
    scheme->GetViewColorScheme(0, -1, &view);
    CComPtr<IChannelColorMap> map;
    if (view)
        view->get_Map(&map);
    CComBSTR name;
    if (map)
        map->get_Name(&name);
    return CString(name);
}

// Gives the index for view 0, or -1 when the collection leaves the output untouched; -1 matches
// none of the three schemes.
LONG ActiveIndex(IColorSchemeCollection* schemes)
{
    LONG active = -1;
    schemes->get_ActiveColorSchemeIndex(0, &active);
    return active;
}

// A view on a byte document of the sizes, with the schemes when given.
struct CommandView {
    // Members are destroyed in reverse order, so the window goes before the schemes and the
    // document whose raw pointer it was given. Keep the document declared ahead of the window.
    DocPtr doc;
    CComPtr<IColorSchemeCollection> schemes;
    std::unique_ptr<ViewWindow> window;
    // Borrowed from the window and valid only as long as it lives. Tests check it for null before
    // they use it.
    CLumwiseView* view = nullptr;

    // The second size is the channel count and is handed on to the schemes, so with schemes the
    // list needs at least two entries. The schemes go into the document before the window opens on
    // it, so that the view starts out with them.
    CommandView(std::vector<int> sizes, bool withSchemes, int type = ptByte)
    {
        doc = MakeDoc(type, sizes);
        if (withSchemes) {
            schemes = ThreeKinds(sizes[1]);
            doc->put_ColorSchemes(schemes);
        }
        window = std::make_unique<ViewWindow>(doc.get(), 80, 60);
        view = window->view;
    }
    ProbeCmdUI Update(UINT id) const
    {
        ProbeCmdUI cmd(id);
        view->OnViewToolUpdate(&cmd);
        return cmd;
    }
};

// One row of a rule table: setUp changes a new view before the command with this id is asked for
// its state. A null setUp leaves the view as it was opened.
struct RuleCase {
    const char* what;
    std::vector<int> sizes;
    std::function<void(CommandView&)> setUp;
    UINT id;
    int enabled, checked; // -1: not touched
};

void CheckRules(bool withSchemes, const std::vector<RuleCase>& cases)
{
    for (const RuleCase& c : cases) {
        // A new document and view for each case keep the changes of one setUp out of the next
        // case, so rows can be reordered or removed freely.
        CommandView v(c.sizes, withSchemes);
        // A failed assertion returns from this function, so the remaining cases of the table are
        // not run.
        ASSERT_NE(v.view, nullptr) << c.what;
        if (c.setUp)
            c.setUp(v);
        const ProbeCmdUI cmd = v.Update(c.id);
        EXPECT_EQ(cmd.enabled, c.enabled) << c.what << " (" << c.id << ")";
        EXPECT_EQ(cmd.checked, c.checked) << c.what << " (" << c.id << ")";
    }
}

// Four entries make a 2-D document with three channels; the fifth entry of k3D adds a stack of
// four planes, which is what the orthogonal and tiled cases depend on.
const std::vector<int> k2D{8, 3, 40, 30};
const std::vector<int> k3D{8, 3, 40, 30, 4};

// Builds a setUp step that selects a scheme for view 0. The index is captured by value because the
// step runs later, from inside CheckRules. It needs a view made with schemes, as v.schemes is null
// otherwise.
auto Active(LONG index)
{
    return [index](CommandView& v) { v.schemes->put_ActiveColorSchemeIndex(0, index); };
}
// In the tests, state 0 blends the picture with its related one, 1 shows the main picture alone
// and 2 the related one alone.
auto Alpha(int state)
{
    return [state](CommandView& v) { v.view->m_nAlphaState = state; };
}

TEST(ViewCommand, EnableAndCheckRulesWithColourSchemes)
{
    // True colour needs the unit "nm" on the channel dimension, index 1. The case that only
    // activates scheme 2 expects the command disabled and unchecked, while this setup, with both,
    // expects it enabled and checked.
    auto spectral = [](CommandView& v) {
        v.doc->m_strUnit[1] = "nm";
        v.schemes->put_ActiveColorSchemeIndex(0, 2);
    };
    auto channelTiled = [](CommandView& v) { v.view->m_nPort = vpm2DChannelTiled; };
    // Enable and check are separate answers. With the related picture alone, 32926 is disabled yet
    // still checked, because the multi-channel scheme stays active; plain actions such as 32932
    // never get a check call and stay at -1. An id without action is the opposite: its enable is
    // left alone, but its check is cleared to 0.
    CheckRules(
        true,
        {
            {"2-D view of a 2-D document", k2D, nullptr, 32922, 1, 1},
            {"graph of a 2-D document", k2D, nullptr, 32920, 1, 0},
            {"graph of a merge target", k2D, [](CommandView& v) { v.view->m_nMergeHint = 1; }, 32920, 0, 0},
            {"orthogonal needs five entries", k2D, nullptr, 32923, 0, 0},
            {"orthogonal of a z-stack", k3D, nullptr, 32923, 1, 1},
            {"tiled while showing all", k3D, [](CommandView& v) { v.view->m_nShowAll = 1; }, 32924, 0, 0},
            {"channel-tiled", k2D, nullptr, 32925, 1, 0},
            {"multi-channel active", k2D, Active(0), 32926, 1, 1},
            {"pseudo colour, multi active", k2D, Active(0), 32928, 1, 0},
            {"pseudo colour, single active", k2D, Active(1), 32928, 1, 1},
            {"grey, single pseudo-coloured", k2D, Active(1), 32929, 1, 0},
            {"related only: multi", k2D, Alpha(2), 32926, 0, 1},
            {"related only: single", k2D, Alpha(2), 32928, 0, 0},
            {"related only: best fit", k2D, Alpha(2), 32932, 0, -1},
            {"related only: contrast up", k2D, Alpha(2), 32941, 0, -1},
            {"related only: contrast down", k2D, Alpha(2), 32942, 0, -1},
            {"related only: reset", k2D, Alpha(2), 32938, 0, -1},
            {"related only: bright", k2D, Alpha(2), 32940, 0, -1},
            {"best fit", k2D, nullptr, 32932, 1, -1},
            {"bright in 2-D", k2D, nullptr, 32940, 1, -1},
            {"bright in a graph", k2D, [](CommandView& v) { v.view->m_nPort = vpm1DGraph; }, 32940, 0, -1},
            {"1st channel shown", k2D, Active(0), 32933, 1, 1},
            {"4th of three channels", k2D, Active(0), 32936, 0, 0},
            {"channel of a channel-tiled view", k2D, channelTiled, 32934, 0, 1},
            {"single scheme: current channel", k2D,
             [](CommandView& v) {
                 // With the single scheme, the channel buttons act as a choice of one. The
                 // button's channel is its id less 32933, so current channel 2 checks 32935, and
                 // 32933 is checked only while channel 0 is current.
                 v.schemes->put_ActiveColorSchemeIndex(0, 1);
                 v.view->m_current[1] = 2;
             },
             32935, 1, 1},
            {"single scheme: not the current channel", k2D, Active(1), 32933, 1, 0},
            {"descriptions", k2D, nullptr, 32937, 1, -1},
            {"new window", k2D, nullptr, 32939, 1, -1},
            {"true colour without nm", k2D, Active(2), 32943, 0, 0},
            {"true colour of a spectral document", k2D, spectral, 32943, 1, 1},
            {"an id without action", k2D, nullptr, 32921, -1, 0},
        });
}

TEST(ViewCommand, ResetNeedsIntegerDataOfEightOrSixteenBits)
{
    for (int type : {ptByte, ptWord, ptShort, ptDoubleword, ptFloat}) {
        CommandView v({type == ptByte ? 8 : 16, 2, 20, 10}, true, type);
        ASSERT_NE(v.view, nullptr);
        // The expectation compares the numeric type code, so the test relies on the order of the
        // pt values: codes under 6 must enable the reset, the others must disable it.
        EXPECT_EQ(v.Update(32938).enabled, type < 6 ? 1 : 0) << type;
    }
}

TEST(ViewCommand, EnableAndCheckRulesWithoutColourSchemes)
{
    // With channel 1 as the single one shown, 32934 is checked and 32933 is not.
    auto eightBit = [](CommandView& v) {
        v.view->SetColor(0);
        v.view->m_docMap.m_nChannel = 1;
    };
    // An entry of the triple is switched off by storing its complement, so ~0, which is -1, means
    // channel 0 switched off. The triple runs against the buttons: 32933 belongs to entry 2 and
    // 32934 to entry 1.
    auto tripleOff = [](CommandView& v) {
        v.view->m_nColorDepth = 24;
        v.view->m_docMap.m_aRgbChannel[2] = ~0;
    };
    // Without schemes the handler takes other paths, which shows in the untouched values: the
    // fourth channel button is disabled here with no check call at all, where the table with
    // schemes expects a check of 0.
    CheckRules(false,
               {
                   {"graph", k2D, nullptr, 32920, 1, 0},
                   {"2-D", k2D, nullptr, 32922, 1, 1},
                   {"orthogonal of a 2-D document", k2D, nullptr, 32923, 0, 0},
                   {"tiled of a stack", k3D, nullptr, 32924, 1, 0},
                   {"channel-tiled", k2D, nullptr, 32925, 1, 0},
                   {"custom palette", k2D, eightBit, 32928, 1, 1},
                   {"grey palette", k2D, eightBit, 32929, 1, 0},
                   {"8-bit: the single channel's entry", k2D, eightBit, 32934, 1, 1},
                   {"8-bit: another entry", k2D, eightBit, 32933, 1, 0},
                   {"24-bit: entry on", k2D, [](CommandView& v) { v.view->m_nColorDepth = 24; }, 32935, 1, 1},
                   {"24-bit: entry off", k2D, tripleOff, 32933, 1, 0},
                   {"4th channel", k2D, nullptr, 32936, 0, -1},
                   {"reset", k2D, nullptr, 32938, 1, -1},
                   {"an id without action", k2D, nullptr, 32930, -1, 0},
               });
}

TEST(ViewCommand, ColourModesActivateTheirSchemeAndRecordIt)
{
    CommandView v(k2D, true);
    ASSERT_NE(v.view, nullptr);
    Recorder recorder;
    // Grey and pseudo colour share scheme 1 and differ only in its map, so the command has to both
    // activate the scheme and change the map.
    v.view->OnViewToolCommand(32929);
    EXPECT_EQ(ActiveIndex(v.schemes), 1);
    EXPECT_STREQ(ShownMap(v.schemes, 1), "grey-scale");
    EXPECT_EQ(v.Update(32929).checked, 1);
    // The map the scheme last used other than grey.
    v.view->OnViewToolCommand(32928);
    EXPECT_STREQ(ShownMap(v.schemes, 1), "false-color");
    v.view->OnViewToolCommand(32926);
    EXPECT_EQ(ActiveIndex(v.schemes), 0);
    // Not a spectral document: true colour does nothing.
    v.view->OnViewToolCommand(32943);
    EXPECT_EQ(ActiveIndex(v.schemes), 0);
    // Four commands leave three lines, since the refused true colour must not be recorded. The
    // recorded mode is the scheme index plus one: 2 for scheme 1, 1 for scheme 0 and, further
    // down, 3 for scheme 2.
    EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{
                                    "DataDocuments.ActiveView.ColorSettings.ColorMode = 2\r\t"
                                    "DataDocuments.ActiveView.ColorSettings.Color = \"grey-scale\"  \r",
                                    "DataDocuments.ActiveView.ColorSettings.ColorMode = 2\r\t"
                                    "DataDocuments.ActiveView.ColorSettings.Color = \"false-color\"  \r",
                                    "DataDocuments.ActiveView.ColorSettings.ColorMode = 1 \r",
                                }));
    // Cleared so that the next comparison sees only the statement of the accepted command.
    recorder.Clear();
    v.doc->m_strUnit[1] = "nm";
    v.view->OnViewToolCommand(32943);
    EXPECT_EQ(ActiveIndex(v.schemes), 2);
    EXPECT_EQ(recorder.Lines(),
              (std::vector<std::string>{"DataDocuments.ActiveView.ColorSettings.ColorMode = 3 \r"}));
}

TEST(ViewCommand, TheColourModeCheckKeepsTrueColourForSpectralDocumentsOnly)
{
    CommandView v(k2D, true);
    ASSERT_NE(v.view, nullptr);
    // The check starts from true colour both times: the first call leaves index 2 in place, so the
    // second one, after the unit has changed, still has something to replace.
    v.schemes->put_ActiveColorSchemeIndex(0, 2);
    v.doc->m_strUnit[1] = "nm";
    v.doc->CheckColorMode();
    EXPECT_EQ(ActiveIndex(v.schemes), 2);
    v.doc->m_strUnit[1] = "NM"; // the comparison is exact
    v.doc->CheckColorMode();
    EXPECT_EQ(ActiveIndex(v.schemes), 0) << "the multi-channel pseudo colours instead";
}

TEST(ViewCommand, ChannelCommandsToggleVisibilityAndRecordIt)
{
    CommandView v(k2D, true);
    ASSERT_NE(v.view, nullptr);
    v.schemes->put_ActiveColorSchemeIndex(0, 0);
    CComPtr<IColorScheme> multi;
    v.schemes->get_Item(0, &multi);
    Recorder recorder;
    // Starting at -1 exposes a first read that fills in nothing, as 0 is expected. The second read
    // starts from that 0 and must come out different, so it can't pass on a leftover value either.
    LONG visible = -1;
    v.view->OnViewToolCommand(32934);
    multi->get_Visible(0, 1, &visible);
    EXPECT_EQ(visible, 0);
    v.view->OnViewToolCommand(32934);
    multi->get_Visible(0, 1, &visible);
    EXPECT_NE(visible, 0);
    EXPECT_EQ(v.view->m_current[1], 1) << "a channel made visible becomes the current one";
    v.view->OnViewToolCommand(32936); // three channels: nothing
    // The script counts channels from one, so channel 1 is recorded as Visible(2). The command for
    // the absent fourth channel adds no line.
    EXPECT_EQ(recorder.Lines(),
              (std::vector<std::string>{"DataDocuments.ActiveView.ColorSettings.Visible(2) = False \r",
                                        "DataDocuments.ActiveView.ColorSettings.Visible(2) = True \r"}));
}

// As the recorded statement replays them: Saturation(0) of the colour settings, the channels' mean
// in whole percent, changed by one for every channel.
TEST(ViewCommand, ContrastCommandsStepTheColourSettingsSaturationByOnePercent)
{
    CommandView v(k2D, true);
    ASSERT_NE(v.view, nullptr);
    CComPtr<IChannelStretchCollection> stretches;
    v.view->get_ChannelStretches(&stretches);
    ASSERT_TRUE(stretches);
    LONG count = 0;
    stretches->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IChannelStretch> stretch;
        stretches->get_Item(i, &stretch);
        // All channels get the same value, so their mean is 4.4 too. The fraction matters: the
        // step starts from the whole percent, so up gives 4 + 1 = 5.0 and not 5.4, and two steps
        // down then give 3.0.
        stretch->put_Saturation(4.4);
    }
    CComPtr<IChannelStretch> first;
    stretches->get_Item(0, &first);
    // Created after the setup, so that only the three commands can add lines.
    Recorder recorder;
    v.view->OnViewToolCommand(32941);
    double saturation = 0;
    first->get_Saturation(&saturation);
    EXPECT_DOUBLE_EQ(saturation, 5.0);
    v.view->OnViewToolCommand(32942);
    v.view->OnViewToolCommand(32942);
    first->get_Saturation(&saturation);
    EXPECT_DOUBLE_EQ(saturation, 3.0);
    const std::vector<std::string> lines = recorder.Lines();
    // The count must hold before single lines are read by index.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "\tDataDocuments.ActiveView.ColorSettings.Saturation(0) = "
                        "DataDocuments.ActiveView.ColorSettings.Saturation(0) + 1\r");
    EXPECT_EQ(lines[1], "\tDataDocuments.ActiveView.ColorSettings.Saturation(0) = "
                        "DataDocuments.ActiveView.ColorSettings.Saturation(0) - 1\r");
}

TEST(ViewCommand, WithoutSchemesTheChannelButtonsSwitchTheTriple)
{
    CommandView v(k2D, false);
    ASSERT_NE(v.view, nullptr);
    v.view->SetColor(2);
    ASSERT_EQ(v.view->m_nColorDepth, 24);
    // Switching complements the entry instead of clearing it, so the channel number survives being
    // off. For a channel 0 the entry goes to -1 and the second press brings back 0.
    const int red = v.view->m_docMap.m_aRgbChannel[2];
    v.view->OnViewToolCommand(32933);
    EXPECT_EQ(v.view->m_docMap.m_aRgbChannel[2], ~red);
    EXPECT_EQ(v.Update(32933).checked, 0);
    v.view->OnViewToolCommand(32933);
    EXPECT_EQ(v.view->m_docMap.m_aRgbChannel[2], red);
    // In 8-bit display the entry's channel becomes the single one.
    v.view->OnViewToolCommand(32929);
    EXPECT_EQ(v.view->m_nColorDepth, 8);
    v.view->OnViewToolCommand(32934);
    // In 8-bit display the button copies its entry of the triple into m_nChannel rather than
    // switching the entry off.
    EXPECT_EQ(v.view->m_docMap.m_nChannel, v.view->m_docMap.m_aRgbChannel[1]);
    EXPECT_EQ(v.Update(32934).checked, 1);
}

TEST(ViewCommand, DisplayModeCommandsSwitchThePortAndRecordTheMode)
{
    CommandView v(k2D, true);
    ASSERT_NE(v.view, nullptr);
    // The templates the scriptable View object installs in the view page.
    v.view->m_viewPage.m_strModeStatement = "DataDocuments.ActiveView.ViewMode = <value> ";
    // The statement's <value> is filled from this list. The graph command writes its first name
    // and the 2-D command its second, so the order here is part of what is expected.
    for (const char* name : {"vk1DGraph", "vk2DImage", "vk3DOrthogonal", "vk3DTiled", "vk2DChannelTiled"})
        v.view->m_viewPage.m_astrModeValues.Add(name);
    Recorder recorder;
    v.view->OnViewToolCommand(32920);
    EXPECT_EQ(v.view->m_nPort, vpm1DGraph);
    v.view->OnViewToolCommand(32922);
    EXPECT_EQ(v.view->m_nPort, vpm2DImage);
    EXPECT_EQ(recorder.Lines(),
              (std::vector<std::string>{"DataDocuments.ActiveView.ViewMode = vk1DGraph \r",
                                        "DataDocuments.ActiveView.ViewMode = vk2DImage \r"}));
    // Without colour schemes the mode changes and nothing is recorded.
    CommandView plain(k2D, false);
    ASSERT_NE(plain.view, nullptr);
    // The plain view gets the same templates, so an empty recording can only come from the lack of
    // schemes and not from a missing statement.
    plain.view->m_viewPage.m_strModeStatement = v.view->m_viewPage.m_strModeStatement;
    plain.view->m_viewPage.m_astrModeValues.Copy(v.view->m_viewPage.m_astrModeValues);
    recorder.Clear();
    plain.view->OnViewToolCommand(32920);
    EXPECT_EQ(plain.view->m_nPort, vpm1DGraph);
    EXPECT_TRUE(recorder.Lines().empty());
}

TEST(ViewCommand, TheFourthChannelButtonBlendsTheTransmittedLightPartner)
{
    // Both documents are declared before the window, so they outlive it. The main one has three
    // channels, which leaves the fourth button free to stand for the partner.
    DocPtr main = MakeDoc(ptByte, k2D);
    DocPtr related = MakeDoc(ptByte, {8, 1, 40, 30});
    CComPtr<IColorSchemeCollection> schemes = ThreeKinds(3);
    main->put_ColorSchemes(schemes);
    ViewWindow window(main.get(), 80, 60);
    CLumwiseView* view = window.view;
    ASSERT_NE(view, nullptr);
    // The view is already open when the partner is added, and the related port it then has shows
    // that the document passed the change on.
    main->AddRelatedTDDoc(related.get());
    ASSERT_NE(view->m_pRelatedPort, nullptr);
    ProbeCmdUI cmd(32936);
    view->OnViewToolUpdate(&cmd);
    EXPECT_EQ(cmd.enabled, 1);
    EXPECT_EQ(cmd.checked, 1) << "blended";
    view->OnViewToolCommand(32936);
    EXPECT_EQ(view->m_nAlphaState, 1);
    // A new probe for each question keeps the answer to the one before from passing as this one.
    ProbeCmdUI alone(32936);
    view->OnViewToolUpdate(&alone);
    EXPECT_EQ(alone.checked, 0) << "the main picture alone";
    view->OnViewToolCommand(32936);
    EXPECT_EQ(view->m_nAlphaState, 0);
    // Another merge mode leaves the button as it is.
    view->m_nAlphaState = 3;
    ProbeCmdUI other(32936);
    view->OnViewToolUpdate(&other);
    EXPECT_EQ(other.enabled, -1);
    EXPECT_EQ(other.checked, -1);
    // Leaving the test destroys the related document before the main one, so the link is undone
    // while both still exist.
    main->RemoveRelatedTDDoc(related.get());
}

TEST(ViewCommand, ThePropertiesButtonShowsAndHidesTheSettingsBar)
{
    lw::test::Workbench bench;
    DocPtr doc = MakeDoc(ptByte, k2D);
    CLumwiseView* view = bench.Open(doc.get());
    ASSERT_NE(view, nullptr);
    view->SetActive(TRUE);
    ASSERT_NE(pB, nullptr);
    // The bar may start shown or hidden, so the test remembers its state and checks for a change
    // and a return. The button is checked exactly when the bar is visible.
    const bool before = pB->IsWindowVisible() != FALSE;
    view->OnViewToolCommand(32931);
    EXPECT_NE(pB->IsWindowVisible() != FALSE, before);
    ProbeCmdUI cmd(32931);
    view->OnViewToolUpdate(&cmd);
    EXPECT_EQ(cmd.checked, before ? 0 : 1);
    view->OnViewToolCommand(32931);
    EXPECT_EQ(pB->IsWindowVisible() != FALSE, before);
}

// --- Cut, copy and paste ---

CString ClipboardText()
{
    // Stays empty when the clipboard can't be opened or holds no text. The text is copied while
    // the block is locked, and the block isn't freed, because it belongs to the clipboard.
    CString text;
    if (::OpenClipboard(nullptr)) {
        if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
            text = static_cast<const char*>(::GlobalLock(data));
            ::GlobalUnlock(data);
        }
        ::CloseClipboard();
    }
    return text;
}

// Makes a spot and puts it into the view's tracker list. The fields are those of GetInfo without
// the leading "AnnRect": two pairs of bounds, three flags, a text and a last number, separated by
// tabs.
CAnnRect* Spot(CLumwiseView* view, const char* fields)
{
    auto* spot = new CAnnRect(view, CPoint(0, 0), 9);
    spot->SetInfo(fields);
    spot->AddToList(-1);
    return spot;
}

std::vector<std::string> SpotLines(CLumwiseView* view)
{
    std::vector<std::string> lines;
    // GetNext returns the current tracker and moves on, so the lines come in list order, with
    // pasted spots after the ones already there. Trackers of other kinds would add their lines
    // too.
    for (POSITION pos = view->m_trackers.GetHeadPosition(); pos;)
        lines.push_back(std::string(view->m_trackers.GetNext(pos)->GetInfo()));
    return lines;
}

TEST(ViewCommand, ASpotLineReadsBackWhatItWrote)
{
    CommandView v({8, 1, 64, 48}, false);
    ASSERT_NE(v.view, nullptr);
    CAnnRect* spot = Spot(v.view, "3\t13\t4\t9\t0\t1\t2\t a \"name\"\t255");
    EXPECT_EQ(std::string(spot->GetInfo()), "AnnRect\t3\t13\t4\t9\t0\t1\t2\t a \"name\"\t255");
    // Reading stops at the first missing field; the later ones keep their values.
    spot->SetInfo("5\t15\tx\t1");
    EXPECT_EQ(std::string(spot->GetInfo()), "AnnRect\t5\t15\t4\t9\t1\t0\t1\t a \"name\"\t255");
    delete spot;
}

TEST(ViewCommand, CopyAndPasteOfSpotsLandBesideTheCopiedOnes)
{
    CommandView v({8, 1, 64, 48}, false);
    ASSERT_NE(v.view, nullptr);
    CAnnRect* a = Spot(v.view, "1\t5\t2\t6\t1\t0\t1\tA\t255");
    CAnnRect* b = Spot(v.view, "20\t30\t10\t20\t1\t0\t1\tB\t65280");
    a->m_bSelected = b->m_bSelected = TRUE;
    Recorder recorder;
    v.view->OnEditCopy();
    EXPECT_EQ(std::string(ClipboardText()), std::string(a->GetInfo() + "\r\n" + b->GetInfo() + "\r\n"));
    v.view->OnEditPaste();
    std::vector<std::string> lines = SpotLines(v.view);
    ASSERT_EQ(lines.size(), 4u);
    // Cutting at the flags leaves only the kind and the bounds to compare. Both spots move by the
    // same 10 pixels in each direction: 1, 5, 2, 6 becomes 11, 15, 12, 16, and 20, 30, 10, 20
    // becomes 30, 40, 20, 30.
    EXPECT_EQ(lines[2].substr(0, lines[2].find("\t1\t0\t1\t")), "AnnRect\t11\t15\t12\t16");
    EXPECT_EQ(lines[3].substr(0, lines[3].find("\t1\t0\t1\t")), "AnnRect\t30\t40\t20\t30");
    EXPECT_FALSE(a->IsSelected()) << "the pasted set is the selection";
    EXPECT_EQ(v.view->m_multiSelect.GetSelectedTrackersCount(), 2);
    // Once more: the first free place is 20 pixels away.
    v.view->OnEditPaste();
    // The clipboard still holds the original positions, so the shift counts from them and not from
    // the first pasted pair: 1 + 20 = 21.
    lines = SpotLines(v.view);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4].substr(0, lines[4].find("\t1\t0\t1\t")), "AnnRect\t21\t25\t22\t26");
    const std::vector<std::string> recorded = recorder.Lines();
    ASSERT_FALSE(recorded.empty());
    // Only the first and the last statement are compared; what may be recorded between them is
    // left open.
    EXPECT_EQ(recorded.front(), "DataDocuments.ActiveView.Annotations.Copy\r");
    EXPECT_EQ(recorded.back(), "DataDocuments.ActiveView.Paste\r");
}

TEST(ViewCommand, PasteTakesWholeLinesOnlyAndStopsAtAnUnknownKind)
{
    CommandView v({8, 1, 64, 48}, false);
    ASSERT_NE(v.view, nullptr);
    auto put = [](const char* text) {
        // The closing zero is counted in, because CF_TEXT is zero-terminated text. The block must
        // be movable for the clipboard, which owns it once it has been set, so it isn't freed
        // here.
        const size_t n = std::strlen(text) + 1;
        HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, n);
        std::memcpy(::GlobalLock(block), text, n);
        ::GlobalUnlock(block);
        ::OpenClipboard(nullptr);
        ::EmptyClipboard();
        ::SetClipboardData(CF_TEXT, block);
        ::CloseClipboard();
    };
    // The last line has no line feed: it is read all the same.
    put("AnnRect\t1\t5\t2\t6\t1\t0\t1\tA\t255\r\nAnnRect\t7\t9\t2\t6\t1\t0\t1\tB\t255");
    // The result is 1 when the text was read to its end and 0 when a line stopped the paste.
    EXPECT_EQ(v.view->m_multiSelect.PasteSelectedAnnotations(false, false), 1);
    ASSERT_EQ(SpotLines(v.view).size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(SpotLines(v.view)[1].rfind("AnnRect\t7\t9\t2\t6\t1\t0\t1\tB\t", 0), 0u);
    // Bare line feeds read as carriage return and line feed do: no character is lost.
    put("AnnRect\t50\t55\t20\t26\t1\t0\t1\tEdge\n");
    EXPECT_EQ(v.view->m_multiSelect.PasteSelectedAnnotations(false, false), 1);
    ASSERT_EQ(SpotLines(v.view).size(), 3u);
    // The pasted line ends after its text, yet GetInfo still writes a tab behind "Edge". A lost
    // character would show here as "Edg".
    EXPECT_EQ(SpotLines(v.view)[2].rfind("AnnRect\t50\t55\t20\t26\t1\t0\t1\tEdge\t", 0), 0u)
        << SpotLines(v.view)[2];
    put("AnnRect\t30\t35\t2\t6\t1\t0\t1\tC\t255\r\nLasso\t1\t2\t3\t4\r\nAnnRect\t40\t45\t2\t6\t1\t0\t1\tD\t25"
        "5\r\n");
    EXPECT_EQ(v.view->m_multiSelect.PasteSelectedAnnotations(false, false), 0);
    // Three spots were there and C is added before the unknown line stops the paste; D behind it
    // is never reached, which makes four.
    EXPECT_EQ(SpotLines(v.view).size(), 4u) << "the spots before the failure stay";
    // Pasted as spots, a ruler's line is passed over; a cross-hair's line ends the paste.
    put("AnnRect\t30\t35\t2\t6\t1\t0\t1\tC\t255\r\nRuler\t1\t2\t3\t4\r\nAnnRect\t40\t45\t2\t6\t1\t0\t1\tD\t25"
        "5\r\n");
    EXPECT_EQ(v.view->m_multiSelect.PasteSelectedSpots(false, false), 1);
    // Both C and D arrive this time, since the line between them is skipped: 4 + 2 = 6.
    EXPECT_EQ(SpotLines(v.view).size(), 6u);
    put("AnnRect\t50\t55\t2\t6\t1\t0\t1\tE\t255\r\nCrossHair 1 "
        "2\r\nAnnRect\t55\t60\t2\t6\t1\t0\t1\tF\t255\r\n");
    EXPECT_EQ(v.view->m_multiSelect.PasteSelectedSpots(false, false), 0);
    // Only E is added before the stop, so there are seven. The next two checks show that even a
    // paste that stopped early leaves just its own spot selected.
    EXPECT_EQ(SpotLines(v.view).size(), 7u);
    EXPECT_NE(v.view->m_multiSelect.GetSelectedSpot(0), nullptr);
    EXPECT_EQ(v.view->m_multiSelect.GetSelectedSpot(1), nullptr);
    EXPECT_EQ(v.view->m_multiSelect.DeleteAllAnnotations(false), 1);
    EXPECT_TRUE(SpotLines(v.view).empty());
}

TEST(ViewCommand, CutDeletesEverySelectedAnnotationItCopied)
{
    CommandView v({8, 1, 64, 48}, false);
    ASSERT_NE(v.view, nullptr);
    CAnnRect* a = Spot(v.view, "1\t5\t2\t6\t1\t0\t1\tA\t255");
    CAnnRect* kept = Spot(v.view, "10\t15\t2\t6\t1\t0\t1\tK\t255");
    CAnnRect* b = Spot(v.view, "20\t30\t10\t20\t1\t0\t1\tB\t65280");
    // The note is never passed to AddToList here, yet the cut handles it as one of the view's
    // selected trackers.
    auto* note = new CAnnotation(v.view, "Text", CPoint(40, 30), 9);
    a->m_bSelected = b->m_bSelected = note->m_bSelected = TRUE;
    // Put together before the cut, because a and b are deleted by it and must not be read
    // afterwards. The note adds nothing but a line end, hence the second "\r\n" at the end.
    const std::string copied = std::string(a->GetInfo() + "\r\n" + b->GetInfo() + "\r\n\r\n");
    Recorder recorder;
    v.view->OnEditCut();
    EXPECT_EQ(std::string(ClipboardText()), copied);
    EXPECT_EQ(SpotLines(v.view), (std::vector<std::string>{std::string(kept->GetInfo())}));
    // Spots and other annotations are deleted by different statements: the two spots together as
    // the selection, the note as the active annotation.
    EXPECT_EQ(recorder.Lines(),
              (std::vector<std::string>{"DataDocuments.ActiveView.Annotations.Copy\r",
                                        "DataDocuments.ActiveView.SelectedSpots.Delete\r",
                                        "\tDataDocuments.ActiveView.Annotations.ActiveAnnotation.Delete\r"}));
}

} // namespace

TEST(ViewCommand, TheViewBarsButtonsHavePromptsAndTheirShortNames)
{
    const struct {
        UINT id;
        const char* tip;
    } cases[] = {
        {32920, "Graph View"},
        {32922, "2D View"},
        {32923, "Orthogonal View"},
        {32924, "Tiled View"},
        {32925, "2D channel tiled View"},
        {32926, "Multi-Channel Pseudo-Color Color Mode"},
        {32928, "Single-Channel Pseudo-Color Color Mode"},
        {32929, "Single-Channel Gray-Scale Color Mode"},
        {32931, "View Properties"},
        {32932, "Best Color Range Fit"},
        {32933, "1st Channel Enable"},
        {32934, "2nd Channel Enable"},
        {32935, "3rd Channel Enable"},
        {32936, "4th Channel Enable"},
        {32937, "Descriptions"},
        {32938, "Default Color Range Settings"},
        {32939, "New Window"},
        {32940, "Bright Saturation Fit"},
        {32941, "Increase the Contrast"},
        {32942, "Decrease the Contrast"},
        {32943, "Multi-Channel True-Color Color Mode"},
        {ID_WINDOW_NEW, "New Window"},
    };
    const HINSTANCE old = AfxGetResourceHandle();
    // LoadString looks in the module set as resource handle. The strings belong to the module that
    // contains IdsDocGetTemplate, so the module is found from that function's address.
    AfxSetResourceHandle(lw::GetModuleOfAddress(reinterpret_cast<const void*>(&IdsDocGetTemplate)));
    for (const auto& c : cases) {
        CString full;
        ASSERT_TRUE(full.LoadString(c.id)) << c.id;
        const int nl = full.Find('\n');
        // The resource holds the status prompt, a line feed and then the short name. A position
        // above 0 means the prompt isn't empty, and for 32920 the part after the line feed must be
        // exactly "Graph View".
        ASSERT_GT(nl, 0) << c.id << ": a prompt before the short name";
        EXPECT_EQ(full.Mid(nl + 1), CString(c.tip)) << c.id;
    }
    AfxSetResourceHandle(old);
}
