// Every statement the image view records, executed through the objects by name as a macro would run
// it, gives the view state it names.

#include "ViewScript.h"
#include "ViewSettingCases.h"

#include "PixelType.h"
#include "VkRecording.h"

#include <functional>

namespace
{

using lw::test::CallResult;
using lw::test::Get;
using lw::test::Put;
using lw::test::RunStatement;
using lw::test::StatementsOf;

// Checks recorded statements by running them: a record call writes a line to a recorder,
// StatementsOf splits it, and RunStatement executes the pieces starting from docs, an object the
// base fixture holds. The tests then read the view's own fields or its script objects, so a wrong
// text, a name nobody answers and a setter without effect all show up as failures.
class ViewStatementTest : public lw::test::ViewScriptTest
{
  protected:
    // The lines the recording gives, each executed from DataDocuments.
    void RecordAndRun(const std::function<void()>& record, const char* what)
    {
        // Declared outside the block, so the lines survive the recorder and the statements run
        // after it is gone.
        std::vector<std::string> lines;
        {
            lw::test::Recorder recorder;
            // An ASSERT leaves just this helper and not the calling test, which then goes on to
            // its own state check.
            ASSERT_EQ(recorder.made, S_OK);
            record();
            lines = recorder.Lines();
        }
        // One record call must give exactly one line. That line may still hold several statements,
        // which is why it is split next.
        ASSERT_EQ(lines.size(), 1u) << what;
        const std::vector<std::string> statements = StatementsOf(lines[0]);
        ASSERT_FALSE(statements.empty()) << what;
        for (const std::string& statement : statements) {
            CallResult r = RunStatement(docs, statement);
            // EXPECT keeps the loop going, so a failing statement does not hide the results of
            // those after it.
            EXPECT_TRUE(r.ok()) << what << ": " << statement << " -> " << std::hex << r.hr << " " << r.error;
        }
    }
};

// The multi-channel pseudo-colour, lookup-table and true-colour schemes.
void AddTrueColour(CLumwiseDoc* doc)
{
    CComPtr<IColorScheme> scheme = lw::test::MakeInstance<IColorScheme>(CLSID_TrueColorScheme);
    ASSERT_TRUE(scheme);
    // Axis 1 holds the channels, 2 for the {8, 2, 16, 12, 6} document below; the count is set
    // before the scheme joins the document's collection.
    scheme->put_ChannelCount(doc->m_aSize[1]);
    scheme->put_ViewCount(1);
    doc->m_pColorSchemes->AddItem(scheme);
}

// The cases run in list order on one view and build on what the earlier ones left: "channel shown"
// undoes "channel hidden", and "reset" follows "best fit".
TEST_F(ViewStatementTest, SettingStatementsReplayThroughTheView)
{
    // Eight bits, two channels, 16 x 12 pixels and six planes: the channel modes and the tiled
    // port need more than one channel and plane.
    CLumwiseView* view = Open(ptByte, {8, 2, 16, 12, 6}, true);
    ASSERT_NE(view, nullptr);

    std::vector<lw::test::ViewStatementCase> cases = lw::test::ViewSettingCases(view, 3);
    // These cases name no mode, so they take the default vpm2DImage, and the loop brings the view
    // back to it after the tiled cases and after "display mode".
    cases.insert(
        cases.end(),
        {
            {"display mode",
             [&] {
                 // The page keeps the statement as a text with a <value> placeholder. The value's
                 // text stands one place below the mode's number, hence the - 1.
                 CViewPage& page = view->m_viewPage;
                 CString line = page.m_strModeStatement;
                 line.Replace("<value>", page.m_astrModeValues[vpm2DChannelTiled - 1]);
                 lw::RecordStatement(CBString(static_cast<const char*>(line + "\r")));
             },
             [&] { return view->m_nPort == vpm2DChannelTiled; }},
            {"multi-channel colour mode", [] { CLumwiseView::RecordTrueColor(32926); },
             [&] {
                 // The mode is read back through the script object: 1 for multi-channel, 2 for the
                 // single-channel schemes and 3 for true colour.
                 return view->GetColorMode() >= 0 &&
                        Get(Get(ObjectOf(view), "ColorSettings").object(), "ColorMode").lng() == 1;
             }},
            {"channel hidden", [] { CLumwiseView::RecordColor(0, FALSE); },
             [&] {
                 // Starts at a value that is neither answer, so a call that sets nothing fails the
                 // case.
                 LONG visible = -1;
                 view->GetDocument()->m_pColorSchemes->get_Visible(view->m_nColorSchemeViewIndex, 0,
                                                                   &visible);
                 return visible == 0;
             }},
            {"channel shown", [] { CLumwiseView::RecordColor(0, TRUE); },
             [&] {
                 // Starts at the wrong answer for the same reason; the case before hid channel 0,
                 // so a real change is seen.
                 LONG visible = 0;
                 view->GetDocument()->m_pColorSchemes->get_Visible(view->m_nColorSchemeViewIndex, 0,
                                                                   &visible);
                 return visible != 0;
             }},
            {"single-channel false colour", [] { CLumwiseView::RecordTrueColor(32928); },
             [&] {
                 // Both single-channel schemes give ColorMode 2, so the Color text has to tell
                 // them apart.
                 CComPtr<IDispatch> colors = Get(ObjectOf(view), "ColorSettings").object();
                 return Get(colors, "ColorMode").lng() == 2 && Get(colors, "Color").str() == "false-color";
             }},
            {"single-channel grey scale", [] { CLumwiseView::RecordTrueColor(32929); },
             [&] {
                 CComPtr<IDispatch> colors = Get(ObjectOf(view), "ColorSettings").object();
                 return Get(colors, "ColorMode").lng() == 2 && Get(colors, "Color").str() == "grey-scale";
             }},
            {"true colour", [] { CLumwiseView::RecordTrueColor(32943); },
             [&] { return Get(Get(ObjectOf(view), "ColorSettings").object(), "ColorMode").lng() == 3; }},
            {"best fit", [] { CLumwiseView::RecordBestFitColor(); },
             [&] {
                 CLumwiseDoc* doc = view->GetDocument();
                 return doc->m_dLimitMin == doc->GetMin() && doc->m_dLimitMax == doc->GetMax();
             }},
            {"reset", [] { CLumwiseView::RecordResetColor(); },
             [&] {
                 // The full range of 8-bit samples: 0 to 2^8 - 1 = 255.
                 CLumwiseDoc* doc = view->GetDocument();
                 return doc->m_dLimitMin == 0 && doc->m_dLimitMax == 255;
             }},
        });

    AddTrueColour(view->GetDocument());
    // Data of many values, for the best fit.
    CLumwiseDoc* doc = view->GetDocument();
    lw::test::Fill(doc);
    // The buffer was just rewritten, so the cached minimum and maximum are dropped and GetMin and
    // GetMax have to look at the new samples.
    doc->m_bMaxMinValid = FALSE;
    ASSERT_LT(doc->GetMin(), doc->GetMax());

    for (const lw::test::ViewStatementCase& c : cases) {
        // The port is set before the statement runs, because a setting such as TilesToSkip is
        // refused outside the tiled display.
        if (view->m_nPort != c.mode)
            view->SetViewPort(c.mode);
        ASSERT_EQ(view->m_nPort, c.mode) << c.what;
        RecordAndRun(c.record, c.what);
        EXPECT_TRUE(c.state()) << c.what;
    }
}

// Resolves the recorded names without running them, so nothing is printed: the object is fetched
// and asked for the id of the command.
TEST_F(ViewStatementTest, ThePrintStatementsNameTheViewsPrintCommands)
{
    CLumwiseView* view = Open(ptByte, {8, 1, 16, 12});
    ASSERT_NE(view, nullptr);
    for (auto record : {&CLumwiseView::RecordPrint, &CLumwiseView::RecordPrintPreview}) {
        std::vector<std::string> lines;
        {
            lw::test::Recorder recorder;
            record();
            lines = recorder.Lines();
        }
        ASSERT_EQ(lines.size(), 1u);
        const lw::test::Statement s = lw::test::ParseStatement(StatementsOf(lines[0]).at(0));
        ASSERT_TRUE(s.error.empty()) << s.error;
        // The steps are DataDocuments, which is docs itself, then the object reached from it, then
        // the command.
        ASSERT_EQ(s.steps.size(), 3u);
        CComPtr<IDispatch> object = Get(docs, s.steps[1].name).object();
        ASSERT_TRUE(object);
        // GetIDsOfNames takes writable wide strings, so the name is copied into a string that
        // outlives the call.
        std::u16string name = lw::test::Wide(s.steps[2].name);
        LPOLESTR names[] = {name.data()};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << s.steps[2].name;
        // PrintView has dispatch id 30 and the preview 31; a script bound to the ids depends on
        // them.
        EXPECT_EQ(id, s.steps[2].name == "PrintView" ? 30 : 31);
    }
}

TEST_F(ViewStatementTest, ARefusedStatementChangesNothing)
{
    CLumwiseView* view = Open(ptByte, {8, 1, 16, 12});
    ASSERT_NE(view, nullptr);
    // The tiles are a setting of the tiled display only.
    CallResult r = RunStatement(docs, "DataDocuments.ActiveView.TilesToSkip = 3 ");
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(r.error, "TilesToSkip is only supported by 4D view");
    EXPECT_EQ(view->m_nTilesToSkip, 0);
    // A switch outside its value list records nothing.
    lw::test::Recorder recorder;
    CLumwiseView::RecordSynchronizePosition(2);
    EXPECT_TRUE(recorder.Lines().empty());
}

// Quotes inside a title must be doubled in the recorded text and undone again when it runs, or the
// macro could not find its own view.
TEST_F(ViewStatementTest, TheActivationStatementFindsTheViewByQuotedNames)
{
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"LumCore.DataInfo.1", &clsid), S_OK);
    CComPtr<IDispatch> info;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&info));
    ASSERT_TRUE(Put(info, "Dimensions", {3}).ok());
    // Pairs of axis and size: 8 bits, one channel, 16 x 12 pixels.
    for (auto [axis, size] : {std::pair{0, 8}, {1, 1}, {2, 16}, {3, 12}})
        ASSERT_TRUE(Put(info, "Size", {axis, size}).ok());
    ASSERT_TRUE(Put(info, "ViewCount", {0}).ok());
    ASSERT_TRUE(Put(info, "Title", {"say \"cells\""}).ok());
    CComPtr<IDispatch> doc = lw::test::Do(docs, "New", {lw::test::Arg(info.p)}).object();
    ASSERT_TRUE(doc);
    CComPtr<IDispatch> views = Get(doc, "Views").object();
    CComPtr<IDispatch> first = lw::test::Do(views, "New").object();
    // With a second view a lookup that ignores the name could return the wrong one.
    CComPtr<IDispatch> second = lw::test::Do(views, "New").object();
    ASSERT_TRUE(first && second);
    CLumwiseView* view = nullptr;
    CLumwiseDoc* lumdoc = IdsDocGetTemplate()->FindDoc(doc);
    ASSERT_NE(lumdoc, nullptr);
    // The script object gives no C++ pointer, so the views are walked until one has the same
    // object as first.
    for (POSITION pos = lumdoc->GetFirstViewPosition(); pos;)
        if (auto* v = dynamic_cast<CLumwiseView*>(lumdoc->GetNextView(pos)); v && ObjectOf(v) == first)
            view = v;
    ASSERT_NE(view, nullptr);
    // The frame's window text is the name under which Views finds the view, as the last check
    // confirms.
    view->GetParentFrame()->SetWindowText("the \"first\" view");

    std::vector<std::string> lines;
    {
        lw::test::Recorder recorder;
        view->RecordActiveView();
        lines = recorder.Lines();
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "DataDocuments(\"say \"\"cells\"\"\").Views(\"the \"\"first\"\" view\").Activate\r");
    CallResult r = RunStatement(docs, StatementsOf(lines[0]).at(0));
    EXPECT_TRUE(r.ok()) << std::hex << r.hr << " " << r.error;
    EXPECT_EQ(Get(views, "Item", {"the \"first\" view"}).object(), first);
}

} // namespace
