// Recorded statements through the macro engine against the running object model: every statement
// template the workbench records runs as a macro and gives the state it names, and a recorded
// sequence of view actions replays by name on a fresh document.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "MainFrm.h"
#include "ProgramTestUtil.h"
#include "UserCommands.h"
#include "VbaHost.h"
#include "VkToolBars.h"
#include "VkVbaAppSlave.h"
#include "VkWindows.h"

#include "AnnotateCommands.h"
#include "AnnotateTool.h"
#include "DocBlock.h"
#include "DocumentWork.h"
#include "FileNewDlg.h"
#include "Ics.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "LwControlBar.h"
#include "PPOp.h"
#include "PixelTypes.h"
#include "ProgramHooks.h"
#include "Rois.h"
#include "SaveFormat.h"
#include "ScriptText.h"
#include "TempDir.h"
#include "UiTestUtil.h"
#include "VarnokDataDocuments.h"
#include "VarnokSpots.h"
#include "ViewFrame.h"
#include "ViewProps.h"
#include "VkMenu.h"
#include "VkRecorder.h"
#include "VkRecording.h"

#include "../../Lumcore/tests/script/ScriptCall.h"
#include "../../Lumcore/tests/script/ViewSettingCases.h"

#include "Tintset/Tintset.h"
#include "mfc/CWinApp.h"
#include "mfc/afxwin.h"
#include "mfc/qt_bridge.h"
#include "win32/module.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// The tests that start the image template register the point operations once; they go at the end.
class OperationsEnvironment : public ::testing::Environment
{
  public:
    // GoogleTest calls this once, after the last test of the whole program, not after each
    // fixture. Operations deleted in a fixture's TearDown would be gone for the next test, since
    // they are registered a single time.
    void TearDown() override { DeletePpOps(); }
};

// The registration runs while statics are initialized, before any test starts. GoogleTest takes
// ownership of the environment, so the pointer is never deleted here; it exists to give the call a
// place at namespace scope.
[[maybe_unused]] ::testing::Environment* const g_operations =
    ::testing::AddGlobalTestEnvironment(new OperationsEnvironment);

using lw::test::Get;

// The view's display-mode commands: this number plus the mode.
constexpr UINT kModeCommands = 32920;

// QZ_UI_DUMP, else the program's folder in the build tree.
void SavePicture(HWND window, const char* name)
{
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The redraw can leave messages behind, so the queue is pumped until the window is settled
    // before it is grabbed.
    lw::uitest::PumpUntil(lw::uitest::Settled());
    const char* dir = std::getenv("QZ_UI_DUMP");
    // A variable that is set but empty counts as not set, so the picture never goes to "/name" at
    // the root by accident.
    std::string folder = dir && *dir ? dir : "";
    if (folder.empty()) {
        char program[4096] = {};
        ::GetModuleFileNameA(nullptr, program, sizeof(program));
        folder = program;
        // Keeps the part before the last '/': "/build/bin/tests" gives "/build/bin". Without any
        // '/', rfind returns npos and substr keeps the whole string.
        folder = folder.substr(0, folder.rfind('/'));
    }
    // A window without a Qt widget gives no picture, and the result of save is not looked at: a
    // picture is for a person and does not decide whether a test passes.
    if (QWidget* widget = lw::WidgetOfWindow(window))
        widget->grab().save(QString::fromStdString(folder + "/" + name));
}

// The program's main frame, its macro host on the Application object, the image template with the
// program's hooks, and documents opened from sample files into image views.
class MacroReplayTest : public ::testing::Test
{
  protected:
    // Members are destroyed in the reverse of this order, so the application object outlives the
    // host, the pointers and the template scope declared after it.
    CWinApp app{"QzMacroReplay"};
    // A plain pointer because an MFC frame window deletes itself when its window is destroyed.
    // TearDown therefore ends it with DestroyWindow and never with delete.
    CMainFrame* frame = nullptr;
    lw::test::TempDir folder;
    std::unique_ptr<CVkVbaHost> host;
    CComPtr<IDispatch> application;
    // Optional so that SetUp can build the scope after the main frame exists and TearDown can end
    // it after the frame is gone, instead of both being tied to the fixture's own construction and
    // destruction.
    std::optional<qz::test::ProgramTemplateScope> program;
    CIdsDocTemplate* tmpl = nullptr;
    // Counts the samples of one test, so that a second OpenSample writes sample2.ids and does not
    // overwrite the sample1.ids of the first.
    int samples = 0;

    // Builds the surroundings in order of dependence: COM and the temporary folder, the main
    // frame, the template, then the Application object and the macro host started on it. A failed
    // ASSERT here skips the test's body, but GoogleTest still runs TearDown, which is why that one
    // checks tmpl before using it.
    void SetUp() override
    {
        ::CoInitialize(nullptr); // the colour-scheme classes need COM on this thread
        ASSERT_EQ(CLumwiseDoc::put_TmpDir(folder.path().c_str()), S_OK);
        // This flag and the next belong to the process and not to the fixture, so a value left by
        // an earlier test would carry over into this one.
        CLwControlBar::g_bFrozenTools = 0;
        bLwFrozenViews = 0;
        frame = new CMainFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        app.m_pMainWnd = frame;
        program.emplace();
        tmpl = program->tmpl;
        ASSERT_NE(tmpl, nullptr);
        // QueryInterface adds a reference that the smart pointer now owns. The same object serves
        // as the root for the host and for the tests that read "Windows" from it directly.
        GetApplicationObject()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&application));
        host = std::make_unique<CVkVbaHost>();
        // Macros are kept in the test's temporary folder. The filter test relies on this: it
        // throws the host away and gives a second one the same folder to read the recorded macro
        // from.
        host->SetMacroFolder(folder.path().c_str());
        ASSERT_EQ(host->Start(application), S_OK);
        // The recorder is a global that is made once and then kept for later tests. Its state and
        // its lines must therefore be reset here even when it already exists, or a test could see
        // what an earlier one recorded.
        if (!g_pRecorder)
            VkCreateRecorder(&g_pRecorder);
        g_pRecorder->SetRecordingState(0);
        g_pRecorder->Clear();
    }
    // Takes the surroundings down in nearly the reverse order of SetUp: documents, host,
    // Application object, recorder, frame, template. The documents go first, while the frame and
    // the template they belong to still exist.
    void TearDown() override
    {
        // Documents a script made are changed ones: closed unsaved, without the question.
        CSaveAll::m_bSaveNone = TRUE;
        // The pointer is still null when SetUp stopped before it had the template.
        if (tmpl)
            tmpl->CloseAllDocuments(FALSE);
        // The flag is static, so leaving it set would make later closes in the same process drop
        // changes without asking too.
        CSaveAll::m_bSaveNone = FALSE;
        // The host goes before the Application pointer is given up, because it was started on that
        // object. Release also clears the smart pointer, so its destructor does not release a
        // second time.
        host.reset();
        application.Release();
        g_pRecorder->SetRecordingState(0);
        g_pRecorder->Clear();
        // Cleared before the frame is destroyed, so that the application object never points to a
        // frame that is already deleted.
        app.m_pMainWnd = nullptr;
        if (::IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
        // The views' merged menus took command numbers of the process's table.
        qz::ClearUserMessageMap();
        // The template scope ends last, after the documents are closed and the frame with its
        // views is gone.
        program.reset();
    }

    // A sample document opened into an image view, the active view, with the library's default
    // colour schemes and a true-colour scheme.
    CLumwiseView* OpenSample()
    {
        const std::string path = folder.path() + "/sample" + std::to_string(++samples) + ".ids";
        // The values rise along every axis, so neighbouring pixels, channels and planes differ and
        // a picture is not flat. At x = 15, y = 11, c = 1, z = 0 the value is 75 + 99 + 60 = 234.
        if (!qz::test::WriteSample(path,
                                   [](int x, int y, int c, int z) { return 5 * x + 9 * y + 60 * c + 3 * z; }))
            return nullptr;
        // A failed open gives null, and so does a document of another class. The helper then
        // returns null itself, which the tests catch with an ASSERT before they use the view.
        auto* doc = dynamic_cast<CLumwiseDoc*>(tmpl->OpenDocumentFile(path.c_str(), TRUE));
        if (!doc)
            return nullptr;
        CComPtr<IColorSchemeLibrary> library;
        ::CoCreateInstance(CLSID_ColorSchemeLibrary, nullptr, CLSCTX_INPROC_SERVER, IID_IColorSchemeLibrary,
                           reinterpret_cast<void**>(&library));
        CComPtr<IColorSchemeCollection> collection;
        // Without the library or its collection the document is left with the schemes it has. No
        // failure is raised at this point; the test that adds a scheme of its own asserts that the
        // collection exists.
        if (library)
            library->GetDefaultColorSchemeCollection(&collection);
        if (collection) {
            // The collection is fitted to the document's channels, which are axis 1 of m_aSize,
            // before the document receives it.
            collection->put_ChannelCount(doc->m_aSize[1]);
            doc->put_ColorSchemes(collection);
        }
        CLumwiseView* view = nullptr;
        // GetNextView returns the view at pos and moves pos on, so the loop needs no step of its
        // own. It stops at the first view of the wanted class, or with view still null when the
        // list ends.
        for (POSITION pos = doc->GetFirstViewPosition(); pos && !view;)
            view = dynamic_cast<CLumwiseView*>(doc->GetNextView(pos));
        // A new frame is as large as the 16 x 12 picture: the tests draw in a larger window at the
        // client area's corner, where the placements they expect were measured.
        if (CFrameWnd* frame = view ? view->GetParentFrame() : nullptr) {
            frame->SetWindowPos(nullptr, 0, 0, 444, 354, SWP_NOZORDER | SWP_NOACTIVATE);
            // The resize has to be worked through before a test asks for points or rectangles,
            // since both depend on the new client area.
            lw::uitest::PumpUntil(lw::uitest::Settled());
        }
        return view;
    }
    // Gives null for a null view and for a view without its object. The returned smart pointer
    // owns the reference that QueryInterface added.
    static CComPtr<IDispatch> ObjectOf(CLumwiseView* view)
    {
        CComPtr<IDispatch> object;
        if (view && view->m_pViewObject)
            view->m_pViewObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object));
        return object;
    }
    // Asks by name through IDispatch, the way a macro reaches the property, so the checks read the
    // same object that the recorded statements write to.
    static CComPtr<IDispatch> ColorsOf(CLumwiseView* view)
    {
        return Get(ObjectOf(view), "ColorSettings").object();
    }
    // What the action records, each line ending with a carriage return.
    std::string Recorded(const std::function<void()>& action)
    {
        // The recorder is cleared before and after the action, so the text holds this action's
        // lines alone and nothing is left for the next call. Recording is on just while the action
        // runs; setting a view mode outside it leaves no trace in the text.
        g_pRecorder->Clear();
        g_pRecorder->SetRecordingState(1);
        action();
        g_pRecorder->SetRecordingState(0);
        std::string text;
        for (const std::string& line : lw::test::RecordedLines()) {
            EXPECT_FALSE(line.empty());
            // back() on an empty string is undefined, so an empty line is reported by the check
            // above and then passed over here.
            if (!line.empty())
                EXPECT_EQ(line.back(), '\r') << line;
            text += line;
        }
        g_pRecorder->Clear();
        return text;
    }
    // Runs the text as the engine runs a macro's body; the error names number, text and line.
    std::string Run(const std::string& text)
    {
        lw::vba::Error error;
        if (SUCCEEDED(host->Engine().Execute(text, &error)))
            return "";
        return std::to_string(error.number) + " " + error.text + " (line " + std::to_string(error.line) + ")";
    }
};

// The channel counts from 0 here but from 1 in the script's Visible property: channel 1 here is
// Visible(2) in a statement.
LONG VisibleOf(CLumwiseView* view, int channel)
{
    // Starts at -1 so that a call that writes nothing cannot pass for a hidden channel, which is
    // 0.
    LONG visible = -1;
    view->GetDocument()->m_pColorSchemes->get_Visible(view->m_nColorSchemeViewIndex, channel, &visible);
    return visible;
}

// Each case records one statement, runs the text through the engine and then asks the object model
// for the state the statement names. Some cases call the recording function, others hand over the
// literal text. The cases share one view and run in order, so several depend on the state left by
// the one before.
TEST_F(MacroReplayTest, EveryRecordedViewStatementRunsThroughTheEngine)
{
    CLumwiseView* view = OpenSample();
    ASSERT_NE(view, nullptr);
    // The recorded statements address DataDocuments.ActiveView, so the sample must be the active
    // view or the macros would act on something else.
    ASSERT_EQ(g_pActiveView, view);
    CLumwiseDoc* doc = view->GetDocument();
    ASSERT_TRUE(doc->m_pColorSchemes);
    {
        // Adds a true-colour scheme with one view and the document's channel count, set before the
        // scheme joins the collection. The "true colour" case further down expects the colour mode
        // of such a scheme, 3.
        CComPtr<IColorScheme> scheme;
        ::CoCreateInstance(CLSID_TrueColorScheme, nullptr, CLSCTX_INPROC_SERVER, QZ_UUIDOF(IColorScheme),
                           reinterpret_cast<void**>(&scheme));
        ASSERT_TRUE(scheme);
        scheme->put_ChannelCount(doc->m_aSize[1]);
        scheme->put_ViewCount(1);
        doc->m_pColorSchemes->AddItem(scheme);
    }

    std::vector<lw::test::ViewStatementCase> cases = lw::test::ViewSettingCases(view, 2);
    // These cases follow the shared ones. Where the state function just returns true, the case
    // proves no more than that the engine runs the statement without an error. "new view" stands
    // last because it leaves a second view on the document.
    cases.insert(
        cases.end(),
        {
            {"display mode",
             [&] {
                 // The command records the tiled mode and switches to it; the next line puts the
                 // image mode back. The check for the tiled mode can then pass only if the
                 // recorded text makes the switch itself.
                 view->SendMessage(WM_COMMAND, kModeCommands + vpm2DChannelTiled, 0);
                 view->SetViewPort(vpm2DImage);
             },
             [&] { return view->m_nPort == vpm2DChannelTiled; }},
            {"multi-channel colour mode", [] { CLumwiseView::RecordTrueColor(32926); },
             [&] { return Get(ColorsOf(view), "ColorMode").lng() == 1; }},
            {"channel hidden", [] { CLumwiseView::RecordColor(1, FALSE); },
             [&] { return VisibleOf(view, 1) == 0; }},
            {"channel shown", [] { CLumwiseView::RecordColor(1, TRUE); },
             [&] { return VisibleOf(view, 1) != 0; }},
            {"dialog: channel hidden",
             [] {
                 // The script counts channels from 1, so Visible(2) is the channel that
                 // RecordColor(1, ...) and VisibleOf(view, 1) mean. This case repeats the hiding
                 // with the text in the form the dialog case uses, leading tab included.
                 lw::RecordStatement(
                     CBString("\tDataDocuments.ActiveView.ColorSettings.Visible(2) = False\r"));
             },
             [&] { return VisibleOf(view, 1) == 0; }},
            {"dialog: channel shown",
             [] {
                 lw::RecordStatement(
                     CBString("\tDataDocuments.ActiveView.ColorSettings.Visible(2) = True\r"));
             },
             [&] { return VisibleOf(view, 1) != 0; }},
            {"single-channel false colour", [] { CLumwiseView::RecordTrueColor(32928); },
             [&] {
                 CComPtr<IDispatch> colors = ColorsOf(view);
                 // In the single-channel mode, Color without an index names the colour table. Mode
                 // and name are both checked, because the grey-scale case below has the same mode
                 // 2 and differs in the name alone.
                 return Get(colors, "ColorMode").lng() == 2 && Get(colors, "Color").str() == "false-color";
             }},
            {"single-channel grey scale", [] { CLumwiseView::RecordTrueColor(32929); },
             [&] {
                 CComPtr<IDispatch> colors = ColorsOf(view);
                 return Get(colors, "ColorMode").lng() == 2 && Get(colors, "Color").str() == "grey-scale";
             }},
            {"dialog: scheme chosen",
             [] { lw::RecordStatement(CBString("DataDocuments.ActiveView.ColorSettings.ColorMode = 1\r")); },
             [&] { return Get(ColorsOf(view), "ColorMode").lng() == 1; }},
            {"dialog: channel colour",
             [] {
                 lw::RecordStatement(
                     CBString("\tDataDocuments.ActiveView.ColorSettings.Color(1) = \"hue=80\"\r"));
             },
             [&] { return Get(ColorsOf(view), "Color", {1}).str() == "hue=80"; }},
            {"single-channel grey scale again", [] { CLumwiseView::RecordTrueColor(32929); },
             [&] { return Get(ColorsOf(view), "Color").str() == "grey-scale"; }},
            {"dialog: table chosen",
             [] {
                 // Index -1 sets what Color without an index reads back. The case before it
                 // selects "grey-scale", so finding "false-color" afterwards shows that this
                 // statement made the change.
                 lw::RecordStatement(
                     CBString("\tDataDocuments.ActiveView.ColorSettings.Color(-1) = \"false-color\"\r"));
             },
             [&] { return Get(ColorsOf(view), "Color").str() == "false-color"; }},
            {"true colour", [] { CLumwiseView::RecordTrueColor(32943); },
             [&] { return Get(ColorsOf(view), "ColorMode").lng() == 3; }},
            {"best fit", [] { CLumwiseView::RecordBestFitColor(); },
             [&] { return doc->m_dLimitMin == doc->GetMin() && doc->m_dLimitMax == doc->GetMax(); }},
            {"reset", [] { CLumwiseView::RecordResetColor(); },
             [&] { return doc->m_dLimitMin == 0 && doc->m_dLimitMax == 255; }},
            {"dialog: best of a channel",
             [] { lw::RecordStatement(CBString("DataDocuments.ActiveView.ColorSettings.Best(1)\r")); },
             [&] { return true; }},
            {"dialog: reset of a channel",
             [] { lw::RecordStatement(CBString("DataDocuments.ActiveView.ColorSettings.Reset(1)\r")); },
             [&] { return true; }},
            {"dialog: bright",
             [] { lw::RecordStatement(CBString("\tDataDocuments.ActiveView.ColorSettings.Bright\r")); },
             [&] { return true; }},
            {"dialog: saturation indicator",
             [] {
                 lw::RecordStatement(
                     CBString("\tDataDocuments.ActiveView.ColorSettings.SaturationIndicator = True\r"));
             },
             [&] { return Get(ColorsOf(view), "SaturationIndicator").lng() != 0; }},
            {"dialog: apply to all views",
             [] {
                 lw::RecordStatement(
                     CBString("DataDocuments.ActiveView.ColorSettings.ApplyToAllViews = TRUE\r"));
             },
             [&] { return Get(ColorsOf(view), "ApplyToAllViews").lng() != 0; }},
            {"dialog: coarse levels",
             [] {
                 // Two statements are recorded in one case, so the run also covers a text of more
                 // than one line. Both levels, 200.5 and 10.25, are exact in binary, which lets
                 // the check compare doubles with ==.
                 lw::RecordStatement(
                     CBString("DataDocuments.ActiveView.ColorSettings.CoarseSaturationLevel = 200.5\r"));
                 lw::RecordStatement(
                     CBString("DataDocuments.ActiveView.ColorSettings.CoarseDarkLevel = 10.25\r"));
             },
             [&] {
                 CComPtr<IDispatch> colors = ColorsOf(view);
                 return Get(colors, "CoarseDarkLevel").dbl() == 10.25 &&
                        Get(colors, "CoarseSaturationLevel").dbl() == 200.5;
             }},
            {"activation", [&] { view->RecordActiveView(); }, [&] { return g_pActiveView == view; }},
            {"new view", [] { CLumwiseView::RecordNewView(); },
             [&] {
                 // Counts the views by walking the list, GetNextView moving pos along. The sample
                 // opened with one view, so a statement that works leaves two.
                 int views = 0;
                 for (POSITION pos = doc->GetFirstViewPosition(); pos; doc->GetNextView(pos))
                     ++views;
                 return views == 2;
             }},
        });

    // The view is made active and put into the case's mode before recording starts. The text
    // therefore holds what the case records and not these preparations.
    for (const lw::test::ViewStatementCase& c : cases) {
        if (g_pActiveView != view)
            view->GetParentFrame()->ActivateFrame();
        if (view->m_nPort != c.mode)
            view->SetViewPort(c.mode);
        ASSERT_EQ(view->m_nPort, c.mode) << c.what;
        const std::string text = Recorded(c.record);
        // An empty text would run without an error, and a state left by an earlier case could then
        // make the check pass. It has to be ruled out first.
        ASSERT_FALSE(text.empty()) << c.what;
        EXPECT_EQ(Run(text), "") << c.what << ": " << text;
        EXPECT_TRUE(c.state()) << c.what << ": " << text;
    }
}

// The commands are sent to the view as a menu or key would send them, and the statements they
// record are then run as a macro on the same view.
TEST_F(MacroReplayTest, TheViewCommandsStatementsRunThroughTheEngine)
{
    CLumwiseView* view = OpenSample();
    ASSERT_NE(view, nullptr);
    CComPtr<IDispatch> colors = ColorsOf(view);
    ASSERT_TRUE(colors);
    // Contrast up and down read the saturation and write it changed by one.
    for (UINT command : {32941u, 32942u, 32940u}) {
        const std::string text = Recorded([&] { view->SendMessage(WM_COMMAND, command, 0); });
        ASSERT_FALSE(text.empty()) << command;
        // Read after the recording, since the command acts on the view as well as recording. If
        // the saturation was s and the command made it s + 1, before is s + 1 and the macro has to
        // give s + 2.
        const LONG before = Get(colors, "Saturation", {0}).lng();
        EXPECT_EQ(Run(text), "") << text;
        const LONG after = Get(colors, "Saturation", {0}).lng();
        // For the third command, 32940, no change is expected by number; the test requires that it
        // records something and that the text runs.
        if (command == 32941) {
            EXPECT_EQ(after, before + 1) << text;
        } else if (command == 32942) {
            EXPECT_EQ(after, before - 1) << text;
        }
    }
}

TEST_F(MacroReplayTest, TheAxisOrderStatementRunsThroughTheEngine)
{
    CLumwiseView* view = OpenSample();
    ASSERT_NE(view, nullptr);
    CComPtr<IDispatch> object = ObjectOf(view);
    const std::string order = Get(object, "AxisOrder").str();
    // With an empty order the statement would assign "" and the comparison at the end would hold
    // without proving anything.
    ASSERT_FALSE(order.empty());
    // The page writes the chosen order with commas between the axes.
    std::string statement = "DataDocuments.ActiveView.AxisOrder = \"" + order + "\"\r";
    // The order is written back unchanged, so this is a round trip: the text the property gives
    // must also be text it accepts, and must come back the same.
    EXPECT_EQ(Run(statement), "") << statement;
    EXPECT_EQ(Get(object, "AxisOrder").str(), order);
}

TEST_F(MacroReplayTest, ARecordedViewSequenceReplaysByNameOnAFreshDocument)
{
    // The shared bars and sheet, for the view page.
    frame->EnableDocking(CBRS_ALIGN_ANY);
    // EnableDocking on the main frame comes first, because an MFC frame has to allow docking
    // before control bars can be docked to it.
    CLumwiseView::Init();
    CLumwiseView* view = OpenSample();
    ASSERT_NE(view, nullptr);
    // The host's recording is used here and not the bare recorder, because StopRecording then
    // gives a named macro that RunMacro can start later.
    host->StartRecording();
    // The user's choices: display mode, switches, colour mode, a hidden channel, levels.
    view->SendMessage(WM_COMMAND, kModeCommands + vpm2DChannelTiled, 0);
    ASSERT_EQ(view->m_nPort, vpm2DChannelTiled);
    view->SendMessage(WM_COMMAND, kModeCommands + vpm2DImage, 0);
    // The axis order chosen on the view page.
    const std::string firstOrder = Get(ObjectOf(view), "AxisOrder").str();
    CViewPage& page = view->m_viewPage;
    // A property page has no window until the sheet first shows it. Making it the active page
    // creates the window, and with it the list that the next steps use.
    if (CLumwiseView::m_pSheet && !::IsWindow(page.m_hWnd))
        CLumwiseView::m_pSheet->SetActivePage(&page);
    ASSERT_TRUE(::IsWindow(page.m_hWnd));
    const int orders = static_cast<int>(page.m_axisList.SendMessage(CB_GETCOUNT, 0, 0));
    // At least two orders are needed so that the last entry can be a different one from the
    // current order.
    ASSERT_GT(orders, 1);
    page.m_axisList.SendMessage(CB_SETCURSEL, orders - 1, 0);
    // CB_SETCURSEL changes the selection without telling the parent, unlike a choice made by a
    // user. The notification is therefore sent by hand, or the page would not act on the new
    // order.
    page.SendMessage(WM_COMMAND, MAKEWPARAM(1018, CBN_SELENDOK),
                     reinterpret_cast<LPARAM>(page.m_axisList.m_hWnd));
    // The Record functions write the statement and leave the view alone, so the test sets the
    // state itself beside each of them. Both halves must say the same, or the recorded state would
    // differ from what the macro can restore.
    view->m_nShowCursor = 1;
    CLumwiseView::RecordShowCursor(1);
    view->m_nIgnoreAspect = 1;
    CLumwiseView::RecordIgnoreAspectRatio(1);
    CComPtr<IDispatch> colors = ColorsOf(view);
    // Visible takes the channel from 1 and RecordColor from 0, so {2, false} and RecordColor(1,
    // FALSE) are about the same channel.
    ASSERT_TRUE(lw::test::Put(colors, "Visible", {2, false}).ok());
    CLumwiseView::RecordColor(1, FALSE);
    view->SendMessage(WM_COMMAND, 32941, 0);
    ASSERT_TRUE(lw::test::Put(colors, "ColorMode", {2}).ok());
    CLumwiseView::RecordTrueColor(32929);
    const CString name = host->StopRecording();
    ASSERT_FALSE(name.IsEmpty());
    const std::string module = host->Engine().DefaultProject().FindModule("Recorded")->Text();

    // What the sequence changed, gathered in one value so that two documents can be compared at
    // once. The defaulted comparison covers every field, including one added later.
    struct State {
        int port, cursor, aspect;
        LONG mode, visible, saturation;
        std::string color, order;
        bool operator==(const State&) const = default;
    };
    // Reads a view's state partly from its members and partly through the object model. The same
    // function serves the recorded, the fresh and the replayed view, so the three are measured
    // alike.
    auto stateOf = [&](CLumwiseView* v) {
        CComPtr<IDispatch> c = ColorsOf(v);
        return State{v->m_nPort,
                     v->m_nShowCursor,
                     v->m_nIgnoreAspect,
                     Get(c, "ColorMode").lng(),
                     VisibleOf(v, 1),
                     Get(c, "Saturation", {0}).lng(),
                     Get(c, "Color").str(),
                     Get(ObjectOf(v), "AxisOrder").str()};
    };
    const State recorded = stateOf(view);
    // Makes sure that the choices really took effect. If the order had stayed as it was, its
    // comparison after the replay would succeed without a replay.
    EXPECT_NE(recorded.order, firstOrder);
    EXPECT_EQ(recorded.cursor, 1);
    EXPECT_EQ(recorded.visible, 0);

    tmpl->CloseAllDocuments(FALSE);
    // The macro must find the fresh document as the active one, with nothing left of the document
    // it was recorded on.
    ASSERT_EQ(tmpl->GetDocumentCount(), 0);
    CLumwiseView* fresh = OpenSample();
    ASSERT_NE(fresh, nullptr);
    // A fresh document that already matched the recording would let a macro that does nothing
    // pass.
    ASSERT_FALSE(stateOf(fresh) == recorded);
    EXPECT_EQ(host->RunMacro(name), S_OK)
        << host->LastError().text << " line " << host->LastError().line << "\n"
        << module;
    const State replayed = stateOf(fresh);
    // Compared field by field and not as one State, so that a failure names the setting that did
    // not come back.
    EXPECT_EQ(replayed.port, recorded.port);
    EXPECT_EQ(replayed.cursor, recorded.cursor);
    EXPECT_EQ(replayed.aspect, recorded.aspect);
    EXPECT_EQ(replayed.mode, recorded.mode);
    EXPECT_EQ(replayed.visible, recorded.visible);
    EXPECT_EQ(replayed.saturation, recorded.saturation);
    EXPECT_EQ(replayed.color, recorded.color);
    EXPECT_EQ(replayed.order, recorded.order);
    SavePicture(frame->m_hWnd, "macro_replay.png");
}

// Without a screen device context the answer is 96, the resolution that the expected pixel numbers
// of the window test are based on.
int PerInch(int index)
{
    HDC dc = ::GetDC(nullptr);
    const int perInch = dc ? ::GetDeviceCaps(dc, index) : 96;
    if (dc)
        ::ReleaseDC(nullptr, dc);
    return perInch;
}

// The frame's rectangle in the client coordinates of its parent window, which is where a child
// frame's position is measured. GetWindowRect gives screen coordinates, so both corners are
// converted.
RECT FrameRectInClient(CWnd* frame)
{
    RECT rect{};
    ::GetWindowRect(frame->m_hWnd, &rect);
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    ::ScreenToClient(::GetParent(frame->m_hWnd), &corners[0]);
    ::ScreenToClient(::GetParent(frame->m_hWnd), &corners[1]);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

TEST_F(MacroReplayTest, TheFramesWindowObjectMovesAndSizesInPoints)
{
    CLumwiseView* view = OpenSample();
    ASSERT_NE(view, nullptr);
    CFrameWnd* child = view->GetParentFrame();
    ASSERT_NE(child, nullptr);
    CComPtr<IDispatch> window = Get(ObjectOf(view), "Window").object();
    ASSERT_TRUE(window);
    // The Windows collection hands out the same object.
    CComPtr<IDispatch> windows = Get(application, "Windows").object();
    // The raw pointers are compared, so it has to be the very same object and not a second one for
    // the same frame.
    EXPECT_EQ(Get(windows, "ActiveWindow").object().p, window.p);
    EXPECT_EQ(Get(windows, "Item", {1}).object().p, window.p);
    // The numbers below hold for 96 pixels per inch alone. A point is 1/72 inch, so pixels are
    // points times 96 / 72, or 4 / 3.
    if (PerInch(LOGPIXELSX) != 96 || PerInch(LOGPIXELSY) != 96)
        GTEST_SKIP() << "the screen is not at 96 pixels per inch";

    ASSERT_TRUE(lw::test::Put(window, "Top", {15.0}).ok());
    // 15 points * 4 / 3 = 20 pixels.
    EXPECT_EQ(FrameRectInClient(child).top, 20);
    EXPECT_EQ(Get(window, "Top").dbl(), 15.0);
    ASSERT_TRUE(lw::test::Put(window, "Top", {15.2}).ok());
    // 15.2 * 4 / 3 = 20.27, which lands on the same pixel 20. The property still answers 15.2 and
    // not 15, so the value that was set is remembered while the frame stays where it was put.
    EXPECT_EQ(FrameRectInClient(child).top, 20);
    EXPECT_EQ(Get(window, "Top").dbl(), 15.2);

    ASSERT_TRUE(lw::test::Put(window, "Width", {120.4}).ok());
    RECT rect = FrameRectInClient(child);
    // 120.4 * 4 / 3 = 160.53, which is rounded to 161 and not cut to 160.
    EXPECT_EQ(rect.right - rect.left, 161);
    EXPECT_EQ(Get(window, "Width").dbl(), 120.4);
    // Resized by others: the window's own width.
    ::MoveWindow(child->m_hWnd, rect.left, rect.top, 200, rect.bottom - rect.top, TRUE);
    // 200 pixels * 3 / 4 = 150 points. The remembered 120.4 no longer fits the frame's real width
    // and must not be given any more.
    EXPECT_EQ(Get(window, "Width").dbl(), 150.0);
    // Beyond the window system's coordinates: an overflow (no number: an invalid argument), and
    // the window stays as it is.
    EXPECT_EQ(lw::test::Put(window, "Width", {1e12}).hr, DISP_E_OVERFLOW);
    EXPECT_EQ(lw::test::Put(window, "Left", {-1e6}).hr, DISP_E_OVERFLOW);
    // NaN has no place on either side of a limit, so it is told apart from a number that is too
    // large and gets an error of its own.
    EXPECT_EQ(lw::test::Put(window, "Height", {std::nan("")}).hr, E_INVALIDARG);
    EXPECT_EQ(lw::test::Do(window, "Move", {1e9, 0.0}).hr, DISP_E_OVERFLOW);
    // The same refusal seen from a macro: DISP_E_OVERFLOW arrives as Basic's run-time error 6,
    // with the line of the statement.
    EXPECT_EQ(Run("DataDocuments.ActiveView.Window.Width = 1E+12"), "6 Overflow (line 1)");
    EXPECT_EQ(Get(window, "Width").dbl(), 150.0);
    // The real frame is looked at as well as the property, since a refused call could leave the
    // right number in the object and still have moved the window.
    const RECT kept = FrameRectInClient(child);
    EXPECT_EQ(kept.right - kept.left, 200);
    EXPECT_EQ(kept.left, rect.left);

    ASSERT_TRUE(lw::test::Do(window, "Move", {30.0, 45.0}).ok());
    rect = FrameRectInClient(child);
    // 30 * 4 / 3 = 40 and 45 * 4 / 3 = 60. Move is given no size here, so the width has to stay at
    // 200.
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.top, 60);
    EXPECT_EQ(rect.right - rect.left, 200);
    EXPECT_EQ(Get(window, "Left").dbl(), 30.0);
    EXPECT_EQ(Get(window, "Top").dbl(), 45.0);

    ASSERT_TRUE(lw::test::Put(window, "Caption", {"cells, second look"}).ok());
    EXPECT_EQ(Get(window, "Caption").str(), "cells, second look");
    // -1 is the automation value for True.
    EXPECT_EQ(Get(window, "Visible").lng(), -1);
    EXPECT_EQ(Get(window, "WindowState").lng(), 1);

    // New: a second frame on the same document, with its own Window object.
    CComPtr<IDispatch> second = lw::test::Do(window, "New").object();
    ASSERT_TRUE(second);
    // A frame of its own needs an object of its own, although both frames show the same document.
    EXPECT_NE(second.p, window.p);
    int views = 0;
    for (POSITION pos = view->GetDocument()->GetFirstViewPosition(); pos;
         view->GetDocument()->GetNextView(pos))
        ++views;
    EXPECT_EQ(views, 2);

    // Once its frame is gone a kept object answers E_FAIL, New and Move RPC_E_DISCONNECTED.
    tmpl->CloseAllDocuments(FALSE);
    // The smart pointer keeps the object alive after its frame is destroyed. A macro can hold such
    // a variable too, so the object must answer with an error and not reach for the lost frame.
    EXPECT_EQ(Get(window, "Top").hr, E_FAIL);
    EXPECT_EQ(Get(window, "Caption").hr, E_FAIL);
    EXPECT_EQ(lw::test::Do(window, "Move", {1.0, 1.0}).hr, RPC_E_DISCONNECTED);
    EXPECT_EQ(lw::test::Do(window, "New").hr, RPC_E_DISCONNECTED);
}

TEST_F(MacroReplayTest, TheFramesRecordedStatementsRunThroughTheEngine)
{
    CLumwiseView* view = OpenSample();
    ASSERT_NE(view, nullptr);
    CFrameWnd* child = view->GetParentFrame();
    CComPtr<IDispatch> window = Get(ObjectOf(view), "Window").object();
    ASSERT_TRUE(window);
    // The text comes from the function that builds the statement, so the test covers the wording
    // together with the effect. The checks stay in points, which is why this test needs no
    // particular screen resolution.
    const std::string size = static_cast<const char*>(lw::FrameSizeStatement(150.0, 120.0));
    EXPECT_EQ(Run(size), "") << size;
    EXPECT_DOUBLE_EQ(Get(window, "Width").dbl(), 150.0);
    EXPECT_DOUBLE_EQ(Get(window, "Height").dbl(), 120.0);
    const std::string move = static_cast<const char*>(lw::FrameMoveStatement(12.0, 24.0));
    EXPECT_EQ(Run(move), "") << move;
    EXPECT_DOUBLE_EQ(Get(window, "Left").dbl(), 12.0);
    EXPECT_DOUBLE_EQ(Get(window, "Top").dbl(), 24.0);
    struct Case {
        UINT command;
        LONG state;
    };
    // A restore follows both the maximize and the minimize, so each of those starts from a normal
    // frame. The expected states are 3 for maximized, 2 for minimized and 1 for normal.
    for (Case c : {Case{SC_MAXIMIZE, 3}, Case{SC_RESTORE, 1}, Case{SC_MINIMIZE, 2}, Case{SC_RESTORE, 1}}) {
        const std::string statement = static_cast<const char*>(lw::FrameStateStatement(c.command));
        EXPECT_EQ(Run(statement), "") << statement;
        EXPECT_EQ(Get(window, "WindowState").lng(), c.state) << statement;
    }
    (void)child;
}

TEST_F(MacroReplayTest, TheBarsRecordedStatementsRunThroughTheEngine)
{
    frame->EnableDocking(CBRS_ALIGN_ANY);
    CLumwiseView::Init();
    const std::vector<CLwControlBar*> bars = qz::ScriptableBars();
    // front() on an empty vector is undefined, so the list has to be checked first.
    ASSERT_FALSE(bars.empty());
    CLwControlBar* bar = bars.front();
    CString name;
    // The statements find the bar by this name, and the checks then ask the bar itself, so a
    // statement that reached another bar would fail.
    ASSERT_TRUE(bar->GetMasterText(name));
    struct Case {
        CBString statement;
        std::function<bool()> state;
    };
    // The order matters: top follows left and True follows False. The second of each pair
    // therefore cannot pass on the state it found.
    const Case cases[] = {
        {lw::StatementBarDockState(name, u"vkDockLeft"),
         [&] {
             int state = -1;
             bar->GetMasterDockState(&state);
             return state == vkDockLeft;
         }},
        {lw::StatementBarDockState(name, u"vkDockTop"),
         [&] {
             int state = -1;
             bar->GetMasterDockState(&state);
             return state == vkDockTop;
         }},
        {lw::StatementBarVisible(name, u"False"),
         [&] {
             // Starts at the opposite of the wanted answer, -1 for True, so that a call that
             // writes nothing fails the check. The next case starts at 0 for the same reason.
             VARIANT_BOOL visible = -1;
             bar->GetMasterVisible(&visible);
             return visible == 0;
         }},
        {lw::StatementBarVisible(name, u"True"),
         [&] {
             VARIANT_BOOL visible = 0;
             bar->GetMasterVisible(&visible);
             return visible != 0;
         }},
    };
    for (const Case& c : cases) {
        // The statement is a UTF-16 BSTR and the engine takes UTF-8. The length comes from
        // SysStringLen, so the conversion does not depend on a terminator.
        const std::string text = lw::Utf16ToUtf8(c.statement, SysStringLen(c.statement));
        EXPECT_EQ(Run(text), "") << text;
        EXPECT_TRUE(c.state()) << text;
    }
}

TEST_F(MacroReplayTest, TheNewDocumentStatementsRunThroughTheEngine)
{
    CLumwiseView* view = OpenSample();
    ASSERT_NE(view, nullptr);
    CLumwiseDoc* doc = view->GetDocument();
    CDlgFileNew dialog;
    // A missing depth keeps the series after it.
    const int sizes[6] = {16, 2, 20, 10, 0, 3};
    std::copy(sizes, sizes + 6, dialog.m_aSize);
    dialog.m_nPixelType = ptWord;
    // The quotes are there on purpose: inside a Basic string a quote has to be doubled, and the
    // title check below shows whether the recorded statement did so.
    dialog.m_strName = "plate \"A\"";
    dialog.m_strLabel[2] = "x";
    dialog.m_strUnit[2] = "um";
    dialog.m_strLabel[5] = "time";
    dialog.m_strUnit[5] = "s";
    // The new document is made in the sample's own document object, which then serves as the model
    // for the one the macro makes. An ASSERT inside the lambda leaves just the lambda, so the
    // check for an empty text after it is needed too.
    const std::string text = Recorded([&] { ASSERT_TRUE(doc->MakeNewDocument(dialog)); });
    ASSERT_FALSE(text.empty());
    const int before = static_cast<int>(tmpl->GetDocumentCount());
    EXPECT_EQ(Run(text), "") << text;
    ASSERT_EQ(static_cast<int>(tmpl->GetDocumentCount()), before + 1) << text;
    // GetDoc counts from 0, so the old count is the index of the document that was added: with one
    // document before, the new one is at 1.
    CLumwiseDoc* made = tmpl->GetDoc(before);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetTitle(), "plate \"A\"") << text;
    EXPECT_EQ(made->m_nDataType, doc->m_nDataType) << text;
    EXPECT_EQ(made->m_nDims, doc->m_nDims) << text;
    // All six axes are compared, including the depth of 0 at index 4, so an absent axis must not
    // shift the series of 3 at index 5 into its place.
    for (int axis = 0; axis < 6; ++axis)
        EXPECT_EQ(made->m_aSize[axis], doc->m_aSize[axis]) << axis << "\n" << text;
    EXPECT_STREQ(made->m_strLabel[5], "time") << text;
    EXPECT_STREQ(made->m_strUnit[5], "s") << text;
    EXPECT_STREQ(made->m_strUnit[2], "um") << text;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives a text of its own, so that it is not mistaken for an
    // empty file.
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("(missing)");
}

std::string HeaderWithoutDateAndPlace(const std::string& header)
{
    std::string out, line;
    std::istringstream in(header);
    // Leaves out lines that start with the date field and lines that have a Position field
    // anywhere. rfind with start 0 can match at the beginning alone, so it is a test for a prefix.
    while (std::getline(in, line))
        if (line.rfind("document\tdate\t", 0) != 0 && line.find("\tPosition\t") == std::string::npos)
            out += line + "\n";
    return out;
}

// The worker that a filter page starts has written every plane of its result.
void WaitForDocumentWork()
{
    // Messages are pumped during the wait instead of blocking the thread. A wait that runs out is
    // marked as a failure, but the caller goes on.
    EXPECT_TRUE(lw::uitest::PumpUntil([] { return !lw::DocumentWorkBusy(); }, 60000));
    lw::uitest::PumpUntil(lw::uitest::Settled());
}

// A user opens an image, hides a channel, chooses Data > Filter > Low Pass and saves the filtered
// image; the recording replayed by a new macro host on no open documents writes the same files.
TEST_F(MacroReplayTest, ARecordedFilterAndSaveReplaysToTheSameFile)
{
    frame->EnableDocking(CBRS_ALIGN_ANY);
    CLumwiseView::Init();
    // Planes enough that the filter's worker is still busy when the next statement comes.
    const std::string source = folder.path() + "/cells.ids";
    ASSERT_TRUE(qz::test::WriteSample(
        source, [](int x, int y, int c, int z) { return (x * 7 + y * 13 + c * 50 + z * 31) ^ (x * y); }, 256,
        256, 16));
    const std::string result = folder.path() + "/filtered cells.ids";
    // Saves go where they are told, not to the template's next automatic name.
    struct Flags {
        // Puts the template's flags back on every way out of the test, including an ASSERT that
        // returns early. TearDown does not know of the change.
        CIdsDocTemplate* tmpl;
        int kept;
        ~Flags() { tmpl->m_nFileFlags = kept; }
    } flags{tmpl, tmpl->m_nFileFlags};
    tmpl->m_nFileFlags = 0;

    // Recording begins before the file is opened, so that the macro contains the opening too and
    // can start with no document at all.
    host->StartRecording();
    auto* doc = dynamic_cast<CLumwiseDoc*>(tmpl->OpenDocumentFile(source.c_str(), TRUE));
    ASSERT_NE(doc, nullptr);
    CLumwiseView* view = nullptr;
    for (POSITION pos = doc->GetFirstViewPosition(); pos && !view;)
        view = dynamic_cast<CLumwiseView*>(doc->GetNextView(pos));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(g_pActiveView, view);
    // The view's command for the second channel.
    view->SendMessage(WM_COMMAND, 32934, 0);
    ASSERT_EQ(VisibleOf(view, 1), 0);
    // The command is looked up by its menu path while the image view is active, so the test does
    // not depend on a fixed number. A path that is not found gives 0.
    const WORD lowPass =
        MenuPathToItem(CMenu::FromHandle(::GetMenu(frame->m_hWnd)), CString("Data|Filter|Low Pass"));
    ASSERT_NE(lowPass, 0);
    frame->SendMessage(WM_COMMAND, lowPass, 0);
    // The filter puts its result into a new document and makes it the active one; the check below
    // makes sure that it is not still the source.
    CLumwiseDoc* filtered = IdsDocGetActiveDoc();
    ASSERT_NE(filtered, nullptr);
    ASSERT_NE(filtered, doc);
    // The save during recording waits for the worker, so the file to compare with holds every
    // plane. In the replay the test puts no such wait between the filter and SaveAs, so equal
    // files show that the macro saved a finished result.
    WaitForDocumentWork();
    ASSERT_TRUE(filtered->DoSave(result.c_str(), TRUE));
    const CString name = host->StopRecording();
    ASSERT_FALSE(name.IsEmpty());
    const std::string module = host->Engine().DefaultProject().FindModule("Recorded")->Text();
    EXPECT_NE(module.find("Window.Main.Menu.Data.Filter.Low Pass"), std::string::npos) << module;
    EXPECT_NE(module.find("SaveAs \"" + result + "\""), std::string::npos) << module;

    const std::string recordedData = FileBytes(result);
    const std::string recordedHeader = FileBytes(folder.path() + "/filtered cells.ics");
    // A plane is 256 * 256 values of 2 bytes, 131,072 bytes, and 16 planes make 2,097,152. The
    // planes follow each other in the file, so the last begins at plane * 15.
    const size_t plane = 256u * 256u * 2u;
    ASSERT_EQ(recordedData.size(), plane * 16u);
    // The last plane was filtered too.
    EXPECT_NE(recordedData.find_first_not_of('\0', plane * 15u), std::string::npos);
    // Both files are removed after their contents are read into memory. What is compared later
    // must then have been written by the replay.
    ASSERT_EQ(std::remove(result.c_str()), 0);
    ASSERT_EQ(std::remove((folder.path() + "/filtered cells.ics").c_str()), 0);

    // A fresh start: nothing open, the macro read back from its file by a new host.
    tmpl->CloseAllDocuments(FALSE);
    WaitForDocumentWork();
    ASSERT_EQ(tmpl->GetDocumentCount(), 0);
    host.reset();
    host = std::make_unique<CVkVbaHost>();
    host->SetMacroFolder(folder.path().c_str());
    ASSERT_EQ(host->Start(application), S_OK);
    EXPECT_EQ(host->RunMacro(name), S_OK)
        << host->LastError().text << " line " << host->LastError().line << "\n"
        << module;
    // Wrapped in EXPECT_TRUE because EXPECT_EQ would print both strings on a failure, some two
    // megabytes each.
    EXPECT_TRUE(FileBytes(result) == recordedData) << module;
    // The header as well, but for the time of the save and where the window was cascaded to.
    EXPECT_EQ(HeaderWithoutDateAndPlace(FileBytes(folder.path() + "/filtered cells.ics")),
              HeaderWithoutDateAndPlace(recordedHeader));
}

TEST_F(MacroReplayTest, RecordedSpotsOfEveryShapeReplayOnAFreshDocument)
{
    CLumwiseView* view = OpenSample();
    ASSERT_NE(view, nullptr);
    // Spots are drawn in the 2-D image.
    view->SendMessage(WM_COMMAND, kModeCommands + vpm2DImage, 0);
    ASSERT_EQ(view->m_nPort, vpm2DImage);
    // Turns a picture position into a point of the view's window, with x at index 2 and y at index
    // 3. The shapes below can then be given in picture pixels, whatever the zoom.
    auto at = [&](int x, int y) {
        CIndex index(0);
        index[2] = x;
        index[3] = y;
        POINT p{};
        view->m_pPort->IndexToPoint(p, index, 0.5);
        return p;
    };
    auto post = [&](UINT message, POINT p, WPARAM flags = 0) {
        ::PostMessageA(view->m_hWnd, message, flags, MAKELPARAM(p.x, p.y));
    };
    // Sent and not posted, so the call returns when the view has finished with the press. The
    // messages that belong to the gesture have to be in the queue before it.
    auto press = [&](POINT p) {
        ::SendMessageA(view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        lw::uitest::PumpUntil(lw::uitest::Settled());
    };
    // The move and the release are posted first and the press is sent last. The press starts the
    // tracking, which then finds the rest of the gesture waiting in the queue; in the natural
    // order it would wait for input that has not been posted yet.
    auto drag = [&](POINT from, POINT to) {
        post(WM_MOUSEMOVE, to, MK_LBUTTON);
        post(WM_LBUTTONUP, to);
        press(from);
    };
    // The spots' text lines, as the document's Spots object gives them.
    auto spotsText = [&](CLumwiseView* v) {
        // The document's Spots object gives all spots as one text, so a single comparison covers
        // their number, order and shapes.
        CComPtr<IDispatch> document;
        v->GetDocument()->m_pDataDocument->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&document));
        return Get(Get(document, "Spots").object(), "ToString").str();
    };

    host->StartRecording();
    CAnnotateTool::m_nCurrentTool = ID_ANN_RECT_SPOT;
    drag(at(1, 1), at(6, 5));
    CAnnotateTool::m_nCurrentTool = ID_ANN_ELLIPSE_SPOT;
    drag(at(10, 6), at(14, 9));
    CAnnotateTool::m_nCurrentTool = ID_ANN_POINT_SPOT;
    post(WM_LBUTTONUP, at(3, 9));
    press(at(3, 9));
    CAnnotateTool::m_nCurrentTool = ID_ANN_POLYGON_SPOT;
    // The gesture starts with the press at (8, 1) sent at the end. The queued messages then add
    // the corners (14, 2) and (12, 5), and the press on (8, 1) again closes the polygon.
    post(WM_MOUSEMOVE, at(14, 2));
    post(WM_LBUTTONDOWN, at(14, 2));
    post(WM_MOUSEMOVE, at(12, 5));
    post(WM_LBUTTONDOWN, at(12, 5));
    post(WM_MOUSEMOVE, at(8, 1));
    post(WM_LBUTTONDOWN, at(8, 1));
    press(at(8, 1));
    CAnnotateTool::m_nCurrentTool = ID_ANN_POLYLINE_SPOT;
    // Starts at (2, 10) with the press sent last, goes to (7, 11), and the double click there ends
    // the open line.
    post(WM_MOUSEMOVE, at(7, 11));
    post(WM_LBUTTONDOWN, at(7, 11));
    post(WM_LBUTTONDBLCLK, at(7, 11));
    press(at(2, 10));
    // The rectangle moved, the point deleted.
    CAnnotateTool::m_nCurrentTool = ID_ANN_SELECT;
    // (3, 3) lies inside the rectangle drawn from (1, 1) to (6, 5), so the drag takes hold of it
    // and moves it by one pixel each way.
    drag(at(3, 3), at(4, 4));
    press(at(3, 9));
    post(WM_LBUTTONUP, at(3, 9));
    lw::uitest::PumpUntil(lw::uitest::Settled());
    ::SendMessageA(view->m_hWnd, WM_KEYDOWN, VK_DELETE, 1);
    const CString name = host->StopRecording();
    ASSERT_FALSE(name.IsEmpty());
    const std::string module = host->Engine().DefaultProject().FindModule("Recorded")->Text();
    const std::string drawn = spotsText(view);
    // Five spots were drawn and the point was deleted, which leaves four. The count shows that the
    // mouse messages did their work before the texts are compared.
    ASSERT_EQ(FindRois(view->GetDocument())->GetCount(), 4) << module;

    tmpl->CloseAllDocuments(FALSE);
    CLumwiseView* fresh = OpenSample();
    ASSERT_NE(fresh, nullptr);
    fresh->SendMessage(WM_COMMAND, kModeCommands + vpm2DImage, 0);
    EXPECT_EQ(host->RunMacro(name), S_OK)
        << host->LastError().text << " line " << host->LastError().line << "\n"
        << module;
    EXPECT_EQ(spotsText(fresh), drawn) << module;
    // The current tool is static, so it is put back to selecting for whatever test comes next.
    CAnnotateTool::m_nCurrentTool = ID_ANN_SELECT;
}

} // namespace

namespace
{

// Every out parameter of the object model, as a macro passes its variables: each comes back with
// what the member gives through its interface.
TEST_F(MacroReplayTest, EveryOutParameterOfTheObjectModelComesBackToTheMacro)
{
    CLumwiseView* view = OpenSample();
    ASSERT_NE(view, nullptr);
    std::vector<std::string> printed;
    // The hook collects what the macro prints, one entry for each Debug.Print. It refers to the
    // local vector, so no macro may print through this host after the test's body has ended.
    host->Engine().SetDebugPrintHook([&](const std::string& line) { printed.push_back(line); });
    // The macro prints six lines. The four variables are set to 0 before BleachArea, so the
    // numbers of SpotArea cannot stand in for its own, and pane starts at -5 so that it must be
    // written. The position (12, 7) goes to a point and back to an index.
    ASSERT_EQ(
        Run("Dim v, s, a, b, c, d, slope, offset, pos, x, y, pane, i\n"
            "Set v = DataDocuments.ActiveView\n"
            "v.NewSpot vkRectangle, 20, 15\n"
            "Set s = DataDocuments.ActiveDataDocument.Spots\n"
            "s.SpotArea a, b, c, d\n"
            "Debug.Print a & \" \" & b & \" \" & c & \" \" & d\n"
            "a = 0: b = 0: c = 0: d = 0\n"
            "s.BleachArea a, b, c, d\n"
            "Debug.Print a & \" \" & b & \" \" & c & \" \" & d\n"
            "v.ColorSettings.GetSlopeOffset 1, slope, offset\n"
            "Debug.Print slope & \" \" & offset\n"
            "pos = Array(0, 0, 12, 7)\n"
            "v.DataIndexToPoint 0, pos, x, y\n"
            "Debug.Print x & \" \" & y\n"
            "pane = -5\n"
            "v.PointToDataIndex x, y, pane, pos\n"
            "Debug.Print pane & \" \" & LBound(pos) & \" \" & UBound(pos) & \" \" & pos(2) & \" \" & pos(3)\n"
            "i = Application.DarkRoomMode.AddBrightRect(72, 36, 144, 108)\n"
            "Application.DarkRoomMode.GetBrightRect i, a, b, c, d\n"
            "Debug.Print a & \" \" & b & \" \" & c & \" \" & d\n"),
        "");
    ASSERT_EQ(printed.size(), 6u);

    // The same members through their interfaces.
    auto four = [](LONG a, LONG b, LONG c, LONG d) {
        // Joins the numbers with single spaces as the macro's & does, so that the texts can be
        // compared directly.
        return std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
               std::to_string(d);
    };
    CComPtr<ISpots5> spots;
    ASSERT_EQ(
        view->GetDocument()->m_pSpotsObject->QueryInterface(IID_ISpots5, reinterpret_cast<void**>(&spots)),
        S_OK);
    LONG a = 0, b = 0, c = 0, d = 0;
    ASSERT_EQ(spots->SpotArea(&a, &b, &c, &d), S_OK);
    // With the spot the macro made, this value is not 0. Otherwise two sets of untouched zeros
    // would agree and prove nothing.
    EXPECT_NE(c, 0);
    EXPECT_EQ(printed[0], four(a, b, c, d));
    ASSERT_EQ(spots->BleachArea(&a, &b, &c, &d), S_OK);
    EXPECT_EQ(printed[1], four(a, b, c, d));

    CComPtr<IColorSettings4> colors;
    ASSERT_EQ(ColorsOf(view)->QueryInterface(IID_IColorSettings4, reinterpret_cast<void**>(&colors)), S_OK);
    double slope = 0, offset = 0;
    ASSERT_EQ(colors->GetSlopeOffset(1, &slope, &offset), S_OK);
    // The doubles are turned into text by the variant conversion, which writes them the way the
    // macro's & does. std::to_string would always add six decimals and the texts would differ.
    CComVariant slopeText(slope), offsetText(offset);
    slopeText.ChangeType(VT_BSTR);
    offsetText.ChangeType(VT_BSTR);
    EXPECT_EQ(printed[2], lw::Utf16ToUtf8(slopeText.bstrVal) + " " + lw::Utf16ToUtf8(offsetText.bstrVal));

    CComPtr<IView3> object;
    ASSERT_EQ(ObjectOf(view)->QueryInterface(IID_IView3, reinterpret_cast<void**>(&object)), S_OK);
    // The counterpart of the macro's Array(0, 0, 12, 7): four variants counted from 0.
    // SafeArrayPutElement stores a copy, so the local value may end with each pass.
    SAFEARRAY* position = SafeArrayCreateVector(VT_VARIANT, 0, 4);
    const LONG at[] = {0, 0, 12, 7};
    for (LONG k = 0; k < 4; ++k) {
        CComVariant value(at[k]);
        SafeArrayPutElement(position, &k, &value);
    }
    LONG x = 0, y = 0;
    ASSERT_EQ(object->DataIndexToPoint(0, &position, &x, &y), S_OK);
    SafeArrayDestroy(position);
    EXPECT_EQ(printed[3], std::to_string(x) + " " + std::to_string(y));
    LONG pane = -5;
    // Null going in: the call creates the array, and the caller owns it and destroys it below.
    SAFEARRAY* index = nullptr;
    ASSERT_EQ(object->PointToDataIndex(x, y, &pane, &index), S_OK);
    ASSERT_NE(index, nullptr);
    LONG lower = 0, upper = 0;
    SafeArrayGetLBound(index, 1, &lower);
    SafeArrayGetUBound(index, 1, &upper);
    CComVariant ix, iy;
    // The elements are found from the array's own lower bound and not from an assumed 0. The third
    // and fourth hold x and y.
    LONG k2 = lower + 2, k3 = lower + 3;
    SafeArrayGetElement(index, &k2, &ix);
    SafeArrayGetElement(index, &k3, &iy);
    SafeArrayDestroy(index);
    ix.ChangeType(VT_I4);
    iy.ChangeType(VT_I4);
    // The point computed from (12, 7) has to lead back to (12, 7), so the two conversions are
    // checked against each other as well as against the macro.
    EXPECT_EQ(ix.lVal, 12);
    EXPECT_EQ(iy.lVal, 7);
    EXPECT_EQ(printed[4], four(pane, lower, upper, ix.lVal) + " " + std::to_string(iy.lVal));

    EXPECT_EQ(printed[5], "72 36 144 108");
}

} // namespace

namespace
{

// The pane records of the View object, filled from a macro as through the interface; a pane the
// display has not leaves the record as it was.
TEST_F(MacroReplayTest, TheViewsPaneRecordsComeBackToTheMacro)
{
    CLumwiseView* view = OpenSample();
    ASSERT_NE(view, nullptr);
    view->SendMessage(WM_COMMAND, kModeCommands + vpm2DImage, 0);
    // The pane's rectangles are those of the last drawing.
    ::RedrawWindow(view->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    lw::uitest::PumpUntil(lw::uitest::Settled());
    std::vector<std::string> printed;
    host->Engine().SetDebugPrintHook([&](const std::string& line) { printed.push_back(line); });
    // The macro prints three lines. Before the last call it sets iDataSize to -7; pane 1 does not
    // exist in the 2-D image, so the call fails, On Error Resume Next lets the macro go on, and a
    // record left alone still shows -7.
    ASSERT_EQ(
        Run("Dim v, p As ViewPaneInfo, q As ViewPaneInfo2, i, t\n"
            "Set v = DataDocuments.ActiveView\n"
            "v.GetViewPaneInfo 0, p\n"
            "Debug.Print p.iClipLeft & \" \" & p.iClipTop & \" \" & p.iClipRight & \" \" & p.iClipBottom & "
            "\" \" & p.iPaneRight & \" \" & p.iHorizontalDimension & \" \" & p.iHorizontalSkipFactor & \" \" "
            "& "
            "p.iHorizontalSize & \" \" & p.iVerticalDimension & \" \" & p.iVerticalSize & \" \" & "
            "p.iDataSize\n"
            "v.GetViewPaneInfo2 0, q\n"
            "For i = 0 To 5: t = t & q.iIndex(i) & \" \": Next\n"
            "Debug.Print q.iPaneBottom & \" \" & q.iVerticalSize & \" \" & t\n"
            "p.iDataSize = -7\n"
            "On Error Resume Next\n"
            "v.GetViewPaneInfo 1, p\n"
            "Debug.Print (Err.Number <> 0) & \" \" & p.iDataSize\n"),
        "");
    ASSERT_EQ(printed.size(), 3u);

    CComPtr<IView4> object;
    ASSERT_EQ(ObjectOf(view)->QueryInterface(IID_IView4, reinterpret_cast<void**>(&object)), S_OK);
    ViewPaneInfo p{};
    ASSERT_EQ(object->GetViewPaneInfo(0, &p), S_OK);
    // A clip area with some width shows that the record was really filled from a drawing. Two
    // empty records would agree as well.
    EXPECT_GT(p.iClipRight, p.iClipLeft);
    EXPECT_EQ(printed[0], std::to_string(p.iClipLeft) + " " + std::to_string(p.iClipTop) + " " +
                              std::to_string(p.iClipRight) + " " + std::to_string(p.iClipBottom) + " " +
                              std::to_string(p.iPaneRight) + " " + std::to_string(p.iHorizontalDimension) +
                              " " + std::to_string(p.iHorizontalSkipFactor) + " " +
                              std::to_string(p.iHorizontalSize) + " " + std::to_string(p.iVerticalDimension) +
                              " " + std::to_string(p.iVerticalSize) + " " + std::to_string(p.iDataSize));
    ViewPaneInfo2 q{};
    ASSERT_EQ(object->GetViewPaneInfo2(0, &q), S_OK);
    std::string index;
    // A space follows every element, the last one too, because the macro builds its text the same
    // way in its loop from 0 to 5.
    for (LONG i : q.iIndex)
        index += std::to_string(i) + " ";
    EXPECT_EQ(printed[1],
              std::to_string(q.iPaneBottom) + " " + std::to_string(q.iVerticalSize) + " " + index);
    EXPECT_EQ(printed[2], "True -7");
}

} // namespace

namespace
{

// A macro's Click handler that fails shows one box per click: the view's own, with the handler's
// text (the engine leaves the report to a firer that asks for the exception).
TEST_F(MacroReplayTest, AFailingClickHandlerShowsOneBoxPerClick)
{
    CLumwiseView* view = OpenSample();
    ASSERT_NE(view, nullptr);
    host->Engine().DefaultProject().AddModule(
        "ClickEvents", "Dim WithEvents Shown As View\r\n"
                       "Public Clicks As Long\r\n"
                       "Sub ConnectClicks()\r\n Set Shown = DataDocuments.ActiveView\r\nEnd Sub\r\n"
                       "Sub Shown_Click(handled, ScreenX, ScreenY, DataPosition)\r\n"
                       " Clicks = Clicks + 1\r\n Err.Raise 1000, , \"the handler failed\"\r\nEnd Sub\r\n");
    lw::vba::Error error;
    // A WithEvents variable receives no events until an object is set to it, so this Sub has to
    // run before the first click.
    ASSERT_EQ(host->Engine().Run("ConnectClicks", &error), S_OK) << error.text;
    struct Box {
        std::vector<std::string> texts;
        // A static function, since the handler is a plain function pointer; self brings the Box
        // back. It keeps the text and answers OK, so no real box opens and stops the test.
        static int Handle(HWND, const char* text, const char*, UINT, void* self)
        {
            static_cast<Box*>(self)->texts.push_back(text);
            return IDOK;
        }
    } box;
    const lw::MessageBoxHandler old = lw::SetMessageBoxHandler(&Box::Handle, &box);
    CRect client;
    view->GetClientRect(&client);
    const LPARAM at = MAKELPARAM(client.Width() / 2, client.Height() / 2);
    // The release is posted before the press is sent, so it is already waiting when the press is
    // handled.
    for (int click = 1; click <= 2; ++click) {
        ::PostMessageA(view->m_hWnd, WM_LBUTTONUP, 0, at);
        ::SendMessageA(view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        lw::uitest::PumpUntil(lw::uitest::Settled());
        // The count runs on over both clicks: 1 after the first and 2 after the second. A failure
        // that was reported twice would show as 2 after the first click.
        EXPECT_EQ(box.texts.size(), static_cast<size_t>(click));
    }
    // The box is a local object, so its address must not stay registered after the test.
    lw::SetMessageBoxHandler(old, nullptr);
    for (const std::string& text : box.texts)
        EXPECT_NE(text.find("the handler failed"), std::string::npos) << text;
    // A capture left over from the presses would keep drawing mouse input to this view.
    if (::GetCapture() == view->m_hWnd)
        ::ReleaseCapture();
}

} // namespace

namespace
{

// A document a macro describes comes whole: labels made unique by counting up, element texts read
// as element values, the colour schemes its views use (a true-colour one for channels in nm), and
// marked as changed.
TEST_F(MacroReplayTest, AMacrosNewDocumentIsBuiltWhole)
{
    std::vector<std::string> printed;
    host->Engine().SetDebugPrintHook([&](const std::string& line) { printed.push_back(line); });
    // The second "z9" must become "z10". The last position is given as "640 " with a space at its
    // end, so the text alone shows whether it was read as a number. The unit "nm" on the channels
    // is what calls for the true-colour scheme checked below.
    ASSERT_EQ(Run("Dim info, d, c\n"
                  "Set info = New DataInfo\n"
                  "info.Dimensions = 3\n"
                  "info.Size(vkDimChannels) = 3\n"
                  "info.Size(vkDimFirst) = 8\n"
                  "info.Size(vkDimSecond) = 8\n"
                  "info.Label(vkDimFirst) = \"z9\"\n"
                  "info.Label(vkDimSecond) = \"z9\"\n"
                  "info.Unit(vkDimChannels) = \"nm\"\n"
                  "info.Field(vkDimChannels) = 0\n"
                  "info.Position(vkDimChannels, 1) = \"488\"\n"
                  "info.Position(vkDimChannels, 2) = \"561\"\n"
                  "info.Position(vkDimChannels, 3) = \"640 \"\n"
                  "Set d = DataDocuments.New(info)\n"
                  "Debug.Print d.DataInfo(0).Label(vkDimFirst) & \" \" & d.DataInfo(0).Label(vkDimSecond)\n"
                  "Debug.Print \"[\" & d.DataInfo(0).Position(vkDimChannels, 3) & \"]\"\n"
                  "Debug.Print d.IsModified\n"
                  "Set c = d.Views(1).ColorSettings\n"
                  "Debug.Print c.ColorMode\n"),
              "");
    ASSERT_EQ(printed.size(), 4u);
    EXPECT_EQ(printed[0], "z9 z10");
    EXPECT_EQ(printed[1], "[640.000000]") << "an element value, not the name \"640 \"";
    EXPECT_EQ(printed[2], "True");
    // Debug.Print writes a number with a place for its sign in front and a space behind, unlike
    // the strings above.
    EXPECT_EQ(printed[3], " 1 ");

    CLumwiseDoc* doc = nullptr;
    // Runs to the end of the list and keeps the last document. The test opened no sample, so the
    // macro's document is the one found.
    for (POSITION pos = tmpl->GetFirstDocPosition(); pos;)
        doc = dynamic_cast<CLumwiseDoc*>(tmpl->GetNextDoc(pos));
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->m_pColorSchemes);
    CComPtr<IUnknown> found;
    // The scheme is asked for by its interface, so the test does not depend on its place in the
    // collection.
    ASSERT_EQ(doc->m_pColorSchemes->FindColorScheme(&IID_ITrueColorScheme, &found), S_OK);
    CComQIPtr<ITrueColorScheme> trueColor(found.p);
    ASSERT_TRUE(trueColor);
    CComPtr<ITrueChannelColorMapCollection> maps;
    ASSERT_EQ(trueColor->get_Maps(&maps), S_OK);
    CComPtr<ITrueChannelColorMap> first;
    ASSERT_EQ(maps->get_Item(0, &first), S_OK);
    CComBSTR name;
    first->get_Name(&name);
    // Map 0 belongs to the first channel, which the macro calls position 1. Its name is made from
    // the position 488 and the unit nm.
    EXPECT_EQ(lw::FromBstr(name), "488 nm");
}

} // namespace
