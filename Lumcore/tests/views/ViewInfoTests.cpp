// The image view's info lines, status panes and recorded statements.

#include "MainWindowMessages.h"
#include "ViewTestUtil.h"

#include "DocBlock.h"
#include "VkRecorder.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

// The global object runs before the tests start. It gives the profile a name only when there is
// none, so a name set earlier in the same program is kept.
struct ProfileName {
    ProfileName()
    {
        if (lw::TheAppProfile().AppName().empty())
            lw::TheAppProfile().SetAppName("ViewTests");
    }
} g_profileName;

using lw::test::DocPtr;
using lw::test::MakeDoc;
using lw::test::ViewWindow;

std::string InfoOf(CLumwiseView* view, const char* prefix = "")
{
    CString text;
    view->GetInfo(text, prefix, -1, 0);
    return std::string(static_cast<const char*>(text));
}

// The keys of the lines in the order written.
std::vector<std::string> KeysOf(const std::string& text)
{
    std::vector<std::string> keys;
    size_t pos = 0;
    // For "Port\t2\nLive\t0\n" the first line ends at 6 and the next starts at 7; the closing
    // newline adds no empty key. A last line without a newline is taken up to the end of the text,
    // and a line without a tab is its own key.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        const std::string line = text.substr(pos, end - pos);
        keys.push_back(line.substr(0, line.find('\t')));
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    return keys;
}

TEST(ViewInfo, LinesComeInTheirOrderWithThePrefix)
{
    DocPtr doc = MakeDoc(ptByte, {8, 2, 20, 10});
    ViewWindow window(doc.get(), 40, 30);
    ASSERT_NE(window.view, nullptr);
    // The cursor is written as a fraction of each axis: index 5 of 20 columns gives 0.250000 and
    // index 0 of 10 rows gives 0.000000.
    window.view->m_current[2] = 5;
    window.view->m_current[3] = 0;
    const std::string text = InfoOf(window.view);
    const std::vector<std::string> expected = {
        "Position",   "Size",         "Port",         "Cursor",       "Color",         "BlackLevel",
        "Saturation", "Gamma",        "IntZoom",      "Live",         "Synchronize",   "ShowIndex",
        "AutoResize", "UseUnits",     "Zoom",         "IgnoreAspect", "ShowCursor",    "ShowAll",
        "Axis",       "Order",        "Tile",         "scale",        "DimViewOption", "Alpha",
        "AlphaState", "ZTDStackMode", "ZTDStackValue"};
    // The whole list is compared, so a key that is missing, added or moved fails. The order
    // matters to a reader that applies the lines one after another.
    EXPECT_EQ(KeysOf(text), expected);
    EXPECT_NE(text.find("\nPort\t2\n"), std::string::npos);
    EXPECT_NE(text.find("\nCursor\t0.500000\t0.250000\t0.000000\n"), std::string::npos) << text;

    CString prefixed;
    window.view->GetInfo(prefixed, "view\tview\t", -1, 0);
    // Finding the text at position 0 with rfind means "starts with". The prefix is put before the
    // key as it is, including its last tab.
    EXPECT_EQ(std::string(static_cast<const char*>(prefixed)).rfind("view\tview\tPosition\t", 0), 0u);
}

// Each line read into a fresh view and written back says what it said.
TEST(ViewInfo, EveryKeyReadsBackAsWritten)
{
    // A line is checked in two ways: the member shows that it was understood, and the text written
    // back shows that nothing was lost or rounded.
    struct Case {
        const char* line;
        std::function<bool(CLumwiseView*)> member;
    };
    // With extents 20, 10 and 4, the cursor fractions 0.8 and 0.75 become index 8 of 10 and 3 of
    // 4. AutoResize is the inverse of its member, so 1 gives a fixed size of 0. Tile fills entry 1
    // before entry 0. For Order only the text read back is compared.
    const Case cases[] = {
        {"Cursor\t0.500000\t0.500000\t0.800000\t0.750000",
         [](CLumwiseView* v) { return v->m_current[3] == 8 && v->m_current[4] == 3; }},
        {"Color\t2\t1\t1\t0\t1", [](CLumwiseView* v) { return v->m_docMap.m_nChannel == 1; }},
        {"IntZoom\t1", [](CLumwiseView* v) { return v->m_nIntZoom == 1; }},
        {"Live\t0", [](CLumwiseView* v) { return v->m_nLive == 0; }},
        {"Synchronize\t0", [](CLumwiseView* v) { return v->m_nSynchronize == 0; }},
        {"ShowIndex\t0", [](CLumwiseView* v) { return v->m_nShowIndex == 0; }},
        {"AutoResize\t1", [](CLumwiseView* v) { return v->m_nWindowSizeFixed == 0; }},
        {"UseUnits\t0", [](CLumwiseView* v) { return v->m_nUseUnits == 0; }},
        {"Zoom\t2.000000", [](CLumwiseView* v) { return v->m_dZoom == 2.0; }},
        {"Zoom\t0.500000", [](CLumwiseView* v) { return v->m_dZoom == 0.5; }},
        {"IgnoreAspect\t1", [](CLumwiseView* v) { return v->m_nIgnoreAspect == 1; }},
        {"ShowCursor\t1", [](CLumwiseView* v) { return v->m_nShowCursor == 1; }},
        {"Axis\t1\t0", [](CLumwiseView* v) { return v->m_nHorAxis == 1 && v->m_nVerAxis == 0; }},
        {"Order\t0\t1\t2\t3\t4\t5", [](CLumwiseView*) { return true; }},
        {"Tile\t3\t5", [](CLumwiseView* v) { return v->m_nTile[1] == 3 && v->m_nTile[0] == 5; }},
        {"DimViewOption\t2\t1\t3\t1\t1\t4", [](CLumwiseView* v) { return v->m_nDimViewOption[2] == 3; }},
        {"Alpha\t0.750000", [](CLumwiseView* v) { return v->m_dAlpha == 0.75; }},
        {"AlphaState\t1", [](CLumwiseView* v) { return v->m_nAlphaState == 1; }},
        {"ZTDStackMode\t1", [](CLumwiseView* v) { return v->m_nZTDStackMode == 1; }},
        {"ZTDStackValue\t1", [](CLumwiseView* v) { return v->m_nZTDStackValue == 1; }},
    };
    for (const Case& c : cases) {
        // A new document and view for each line, so no case can pass on what an earlier one left
        // behind.
        DocPtr doc = MakeDoc(ptByte, {8, 2, 20, 10, 4});
        ViewWindow window(doc.get(), 40, 30);
        ASSERT_NE(window.view, nullptr);
        const std::string line = c.line;
        // The Port line comes first because SetInfo applies nothing without a port number of zero
        // or more.
        window.view->SetInfo(CString(("Port\t2\n" + line + "\n").c_str()), "", nullptr);
        EXPECT_TRUE(c.member(window.view)) << line;
        const std::string back = InfoOf(window.view);
        // The newlines on both sides demand the entire line, so a longer number or a key that
        // merely ends the same way does not match.
        EXPECT_NE(back.find("\n" + line + "\n"), std::string::npos) << line << "\n" << back;
    }
}

// A zoom below 0.5 becomes 1.0 even when a line gives it; the blend and stack lines take 0 or 1 from
// the digit their value begins with and leave the member as it is otherwise.
TEST(ViewInfo, SmallZoomsAndOtherSwitchValuesAreNotTaken)
{
    struct Case {
        const char* line;
        std::function<bool(CLumwiseView*)> member;
    };
    // Only the first character of a switch value counts: "12" begins with 1 and is taken as 1,
    // while "2", "7" and "-1" begin with neither 0 nor 1 and change nothing.
    const Case cases[] = {
        {"Zoom\t0.250000", [](CLumwiseView* v) { return v->m_dZoom == 1.0; }},
        {"AlphaState\t2", [](CLumwiseView* v) { return v->m_nAlphaState == 3; }},
        {"AlphaState\t0", [](CLumwiseView* v) { return v->m_nAlphaState == 0; }},
        {"ZTDStackMode\t7", [](CLumwiseView* v) { return v->m_nZTDStackMode == 3; }},
        {"ZTDStackValue\t12", [](CLumwiseView* v) { return v->m_nZTDStackValue == 1; }},
        {"ZTDStackValue\t-1", [](CLumwiseView* v) { return v->m_nZTDStackValue == 3; }},
    };
    for (const Case& c : cases) {
        DocPtr doc = MakeDoc(ptByte, {8, 2, 20, 10, 4});
        ViewWindow window(doc.get(), 40, 30);
        ASSERT_NE(window.view, nullptr);
        // 3 is a value the lines cannot set, so finding it afterwards proves that the member was
        // left alone.
        window.view->m_nAlphaState = window.view->m_nZTDStackMode = window.view->m_nZTDStackValue = 3;
        window.view->SetInfo(CString((std::string("Port\t2\n") + c.line + "\n").c_str()), "", nullptr);
        EXPECT_TRUE(c.member(window.view)) << c.line;
    }
}

TEST(ViewInfo, LevelsReadBackPerChannel)
{
    DocPtr doc = MakeDoc(ptByte, {8, 2, 20, 10});
    ViewWindow window(doc.get(), 40, 30);
    ASSERT_NE(window.view, nullptr);
    // One value per channel, in the order and with the six decimals GetInfo uses, so the same text
    // can be searched for in the output.
    const char* lines = "BlackLevel\t10.000000\t20.000000\nSaturation\t200.000000\t100.000000\n"
                        "Gamma\t1.500000\t2.000000\n";
    window.view->SetInfo(CString((std::string("Port\t2\n") + lines).c_str()), "", nullptr);
    EXPECT_NE(InfoOf(window.view).find(lines), std::string::npos);
    // Only all three keys together are read.
    window.view->SetInfo(CString("Port\t2\nBlackLevel\t1\t1\n"), "", nullptr);
    // The second text gave a black level of 1 without the other two keys, so channel 0 must still
    // have the 10 from before.
    EXPECT_FLOAT_EQ(window.view->m_docMap.m_aBlackLevel[0], 10.0f);
}

TEST(ViewInfo, IntZoomBeforeZoomRestoresBoth)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 20, 10});
    ViewWindow window(doc.get(), 40, 30);
    // IntZoom is read first and the zoom after it; neither may undo the other. The flag checked
    // below tells that the setting was given and is not just a default.
    window.view->SetInfo(CString("Port\t2\nIntZoom\t1\nZoom\t2.0\n"), "", nullptr);
    EXPECT_EQ(window.view->m_nIntZoom, 1);
    EXPECT_DOUBLE_EQ(window.view->m_dZoom, 2.0);
    EXPECT_TRUE(window.view->m_dwSetFlags & vsfIntZoom);
}

TEST(ViewInfo, ANegativeOrMissingPortAppliesNothing)
{
    // One text has a port of -1 and the other has none. Both must be dropped whole, although the
    // lines after it are valid by themselves.
    for (const char* text : {"Port\t-1\nLive\t0\nZoom\t3\n", "Live\t0\nZoom\t3\n"}) {
        DocPtr doc = MakeDoc(ptByte, {8, 1, 20, 10});
        ViewWindow window(doc.get(), 40, 30);
        // The starting zoom is remembered rather than assumed. Live starts at 1, so the 0 in the
        // text would be noticed.
        const double zoom = window.view->m_dZoom;
        window.view->SetInfo(CString(text), "", nullptr);
        EXPECT_EQ(window.view->m_nLive, 1) << text;
        EXPECT_EQ(window.view->m_dZoom, zoom) << text;
    }
}

TEST(ViewInfo, ColorTripleIsClampedAndMissingEntriesStay)
{
    DocPtr doc = MakeDoc(ptByte, {8, 3, 20, 10});
    ViewWindow window(doc.get(), 40, 30);
    CLumwiseView* view = window.view;
    // The entries are indexed directly below, so the array must hold three before the test goes
    // on.
    ASSERT_GE(view->m_docMap.m_aRgbChannel.GetSize(), 3);
    view->m_docMap.m_aRgbChannel[2] = 0;
    // After the mode and the channel come the three colour entries. With three channels, 5 is
    // limited to 2 and 1 is kept, while -10000 marks a missing entry and leaves the 0 set above.
    view->SetInfo(CString("Port\t2\nColor\t2\t0\t5\t1\t-10000\n"), "", nullptr);
    EXPECT_EQ(view->m_docMap.m_aRgbChannel[0], 2);
    EXPECT_EQ(view->m_docMap.m_aRgbChannel[1], 1);
    EXPECT_EQ(view->m_docMap.m_aRgbChannel[2], 0);
    view->SetInfo(CString("Port\t2\nColor\t2\t9\t-9\t-10000\t-10000\n"), "", nullptr);
    // Channel 9 is limited to 2, the last of three. In the same line the entry -9 is limited to
    // -3, so negative entries are allowed down to that bound.
    EXPECT_EQ(view->m_docMap.m_nChannel, 2); // the last significant channel
    EXPECT_EQ(view->m_docMap.m_aRgbChannel[0], -3);
}

TEST(ViewInfo, SizeAndPositionSetTheFrameRectangleOnly)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 20, 10});
    ViewWindow window(doc.get(), 40, 30);
    CLumwiseView* view = window.view;
    CRect before;
    window.child->GetWindowRect(&before);
    // Sizes are fractions of the full-screen area. 1.5 is limited to 1 and gives the full width,
    // while 0.25 gives a rounded quarter of the height, such as 150 of 600.
    view->SetInfo(CString("Port\t2\nSize\t1.5\t0.25\n"), "", nullptr);
    const int cx = ::GetSystemMetrics(SM_CXFULLSCREEN), cy = ::GetSystemMetrics(SM_CYFULLSCREEN);
    EXPECT_EQ(view->m_frameRect.Width(), cx);
    EXPECT_EQ(view->m_frameRect.Height(), static_cast<int>(std::lround(0.25 * cy)));
    CRect after;
    window.child->GetWindowRect(&after);
    // The window itself must not have changed: the line only fills the stored rectangle.
    EXPECT_EQ(after.Size(), before.Size());
    // Half the width gives the left edge, and the negative top is limited to 0. The stored width
    // must survive, so a position shifts the rectangle and does not resize it.
    view->SetInfo(CString("Port\t2\nPosition\t0.5\t-3\n"), "", nullptr);
    EXPECT_EQ(view->m_frameRect.left, static_cast<int>(std::lround(0.5 * cx)));
    EXPECT_EQ(view->m_frameRect.top, 0);
    EXPECT_EQ(view->m_frameRect.Width(), cx);
    EXPECT_TRUE(view->m_dwSetFlags & vsfPlacement);
}

TEST(ViewInfo, ScaleGroupsAreLimitedToTheChannelCount)
{
    DocPtr doc = MakeDoc(ptByte, {8, 2, 20, 10});
    ViewWindow window(doc.get(), 40, 30);
    CLumwiseView* view = window.view;
    CComPtr<IChannelStretchCollection> stretches;
    ASSERT_TRUE(
        SUCCEEDED(::CoCreateInstance(CLSID_ChannelStretchCollection, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IChannelStretchCollection, reinterpret_cast<void**>(&stretches))));
    view->put_ChannelStretches(stretches);
    std::string line = "scale";
    // Fifty groups of five numbers for a document of two channels. The third number counts up from
    // 1, so the text written back tells which groups were kept.
    for (int g = 0; g < 50; ++g)
        line += "\t0\t255\t" + std::to_string(g + 1) + "\t200\t2";
    view->SetInfo(CString(("Port\t2\n" + line + "\n").c_str()), "", nullptr);
    LONG count = 0;
    // The count is read from the collection created above: the view fills the object it was given.
    stretches->get_Count(&count);
    EXPECT_EQ(count, 2);
    // The groups with 1 and 2 come back in order, so the first two were taken and the other 48
    // ignored.
    const std::string back = InfoOf(view);
    EXPECT_NE(
        back.find(
            "\nscale\t0.000000\t255.000000\t1.000000\t200.000000\t2.000000\t0.000000\t255.000000\t2.000000"
            "\t200.000000\t2.000000\n"),
        std::string::npos)
        << back;
    // Takes the collection away from the view before the local pointer and the window go.
    view->put_ChannelStretches(nullptr);
}

TEST(ViewInfo, DocumentHeaderLinesAreNumberedPerViewAndOldFilesGoToTheFirstView)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 20, 10});
    ViewWindow window(doc.get(), 40, 30);
    ASSERT_NE(window.view, nullptr);
    window.view->m_nShowCursor = 1;
    CString text;
    CLumwiseView::GetDocViews(doc.get(), text, "view\tview", 0);
    const std::string lines = static_cast<const char*>(text);
    // The view's number is joined straight to the prefix, giving "view1", and counts from 1.
    EXPECT_EQ(lines.rfind("view\tview1\tPosition\t", 0), 0u);
    EXPECT_NE(lines.find("\nview\tview1\tShowCursor\t1\n"), std::string::npos);
    // The closing count line is 18 characters long with its tabs and newline. It carries no view
    // number, so the reader can tell it from the lines of a view.
    EXPECT_EQ(lines.substr(lines.size() - 18), "view\tview\tcount\t1\n");

    struct Case {
        const char* name;
        std::string header;
    } cases[] = {
        {"numbered", lines},
        // Files saved before the views were numbered: the first view's lines after the prefix.
        {"without a view count", "view\tview\tPort\t2\nview\tview\tShowCursor\t1\nview\tview\tLive\t1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocPtr other = MakeDoc(ptByte, {8, 1, 20, 10});
        ViewWindow second(other.get(), 40, 30);
        ASSERT_NE(second.view, nullptr);
        // Both members start at the opposite of what the header says, so each 1 found later must
        // have come from the header.
        second.view->m_nShowCursor = 0;
        second.view->m_nLive = 0;
        // Lines of other categories are not the view's, even with the view's keys.
        const std::string header = "sensor\tLive\t0\n" + c.header;
        CLumwiseView::SetDocViews(other.get(), header.c_str(), "view\tview", 1);
        EXPECT_EQ(second.view->m_nShowCursor, 1);
        EXPECT_EQ(second.view->m_nLive, 1);
    }
}

TEST(ViewInfo, ViewOneTakesOnlyItsOwnLinesAmongTwelve)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 20, 10});
    ViewWindow window(doc.get(), 40, 30);
    ASSERT_NE(window.view, nullptr);
    window.view->m_nShowCursor = 0;
    std::string header = "view\tview1\tPort\t2\nview\tview1\tShowCursor\t1\n";
    // The names view10 to view12 begin with "view1". Their lines contradict the first view's
    // state, so a match on the beginning of the name alone would turn the cursor off or Live on.
    for (int k = 10; k <= 12; ++k)
        header += "view\tview" + std::to_string(k) + "\tShowCursor\t0\nview\tview" + std::to_string(k) +
                  "\tLive\t1\n";
    // The count names only the first view: no other window is made.
    header += "view\tview\tcount\t1\n";
    window.view->m_nLive = 0;
    CLumwiseView::SetDocViews(doc.get(), header.c_str(), "view\tview", 1);
    EXPECT_EQ(window.view->m_nShowCursor, 1);
    // Live was set to 0 by hand and no line of view1 mentions it, so it has to stay 0.
    EXPECT_EQ(window.view->m_nLive, 0);
}

// A main window that keeps the status texts it is sent.
class PaneCatcher : public CFrameWnd
{
  public:
    // The key is the pane number from wParam; a later text for the same pane replaces the earlier
    // one.
    std::map<WPARAM, std::string> panes;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == lw::mainwnd::kStatusText) {
            // The text is copied at once, because the sender's pointer need not be valid after the
            // message returns.
            panes[wParam] = reinterpret_cast<const char*>(lParam);
            return 0;
        }
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(ViewInfo, StatusPanesShowIndexPositionLabelsAndShownValues)
{
    DocPtr doc = MakeDoc(ptByte, {8, 2, 20, 10});
    ASSERT_TRUE(doc);
    doc->put_ColorSchemes(lw::test::TwoColourSchemes());
    // The application object makes AfxGetApp return something to hang the main window on. It is
    // declared before the view window and so outlives it.
    CWinApp application("QzViewPanes");
    ViewWindow window(doc.get(), 40, 30);
    ASSERT_NE(window.view, nullptr);
    auto* catcher = new PaneCatcher;
    ASSERT_TRUE(catcher->Create(nullptr, "panes"));
    AfxGetApp()->m_pMainWnd = catcher;
    doc->m_strLabel[2] = "x";
    doc->m_strLabel[3] = "y";
    // A scale of 0 gives no position, so the first axis stays blank in the position pane. The
    // second has 20 units over 10 rows, which is 2 per row: row 2 with an origin of 1 gives 1 + 2
    // * 2 = 5.
    doc->m_dScale[2] = 0;
    doc->m_dScale[3] = 20; // 20 units over 10 rows
    doc->m_dOrigin[3] = 1;
    doc->m_strUnit[3] = "um";
    {
        // The block covers one pixel, column 3 and row 2, in both channels. Step(1) leads from the
        // first channel's value to the second's, so 7 and 9 are told apart in the pane.
        int64_t from[7] = {0, 0, 3, 2, 0, 0, 0}, count[7] = {0, 2, 1, 1, 1, 1, 1};
        lw::CDocBlock block(doc->m_pDataHolder, from, count, true);
        ASSERT_NE(block.Data(), nullptr);
        block.Data()[0] = 7;
        block.Data()[block.Step(1)] = 9;
    }
    CComPtr<IViewColorScheme> second;
    ASSERT_TRUE(SUCCEEDED(
        doc->m_pColorSchemes->GetViewColorScheme(window.view->m_nColorSchemeViewIndex, 1, &second)));
    // Hiding the second channel leaves its place in the value pane empty, while the comma stays.
    second->put_Visible(0);

    // Entries left at -1 are not given. Without a channel the pane lists the visible ones, and the
    // indices are shown counting from 1: column 3 and row 2 become "(4,3)".
    CIndex index(-1);
    index[2] = 3;
    index[3] = 2;
    window.view->SetPaneInfo(index);
    EXPECT_EQ(catcher->panes[0], "{7,}");
    EXPECT_EQ(catcher->panes[1], "(4,3)");
    EXPECT_EQ(catcher->panes[2], "( ,5 um)") << catcher->panes[2];
    EXPECT_EQ(catcher->panes[3], "(x,y)");

    index = CIndex(-1);
    // Naming channel 1 shows its value alone, even though that channel is hidden, and puts the
    // channel first in the index, also counted from 1.
    index[1] = 1;
    index[2] = 3;
    index[3] = 2;
    window.view->SetPaneInfo(index);
    EXPECT_EQ(catcher->panes[0], "{,9}");
    EXPECT_EQ(catcher->panes[1], "(2,4,3)");
    // Cleared before the window is destroyed, so that MFC does not take this for the end of the
    // application and post a quit message.
    AfxGetApp()->m_pMainWnd = nullptr;
    catcher->DestroyWindow();
}

// A recorder that records for the test's life.
struct Recording {
    Recording()
    {
        CComPtr<IRecorder> recorder;
        VkCreateRecorder(&recorder);
        // The global pointer takes its own reference, so the recorder lives on when the local one
        // ends with the constructor.
        g_pRecorder = recorder;
        g_pRecorder->SetRecordingState(1);
    }
    // Releasing the smart pointer also sets it to null, so after a Recording ends there is no
    // recorder at all.
    ~Recording() { g_pRecorder.Release(); }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        LONG count = 0;
        g_pRecorder->GetLineCount(&count);
        for (LONG i = 0; i < count; ++i) {
            // The caller owns each returned string: it is copied into a narrow one first and then
            // freed.
            BSTR line = nullptr;
            g_pRecorder->GetLine(i, &line);
            lines.emplace_back(static_cast<const char*>(CString(line)));
            ::SysFreeString(line);
        }
        return lines;
    }
};

TEST(ViewRecord, EveryStatementTemplate)
{
    struct Case {
        std::function<void()> record;
        const char* line; // nullptr: nothing recorded
    };
    // The comparison is exact, down to the blanks before the carriage return, which differ between
    // statements. Switches other than 0 and 1 record nothing. Channels go in counting from 0 and
    // come out counting from 1, so 2 becomes Visible(3). A command without a colour mode, such as
    // 1, leaves the "<index>" placeholder in the text.
    const Case cases[] = {
        {[] { CLumwiseView::RecordNewView(); }, "DataDocuments.ActiveDataDocument.Views.New\r"},
        {[] { CLumwiseView::RecordSynchronizePosition(1); },
         "DataDocuments.ActiveView.SynchronizePosition = True \r"},
        {[] { CLumwiseView::RecordUpdatePosition(0); }, "DataDocuments.ActiveView.UpdatePosition = False \r"},
        {[] { CLumwiseView::RecordShowCursor(1); }, "DataDocuments.ActiveView.ShowCursor = True \r"},
        {[] { CLumwiseView::RecordShowCursor(2); }, nullptr},
        {[] { CLumwiseView::RecordShowCursor(-1); }, nullptr},
        {[] { CLumwiseView::RecordUseUnits(0); }, "DataDocuments.ActiveView.UseUnits = False \r"},
        {[] { CLumwiseView::RecordIgnoreAspectRatio(1); },
         "DataDocuments.ActiveView.IgnoreAspectRatio = True \r"},
        {[] { CLumwiseView::RecordShowVerticalScale(1); },
         "DataDocuments.ActiveView.ShowVerticalScale = True \r"},
        {[] { CLumwiseView::RecordShowHorizontalScale(0); },
         "DataDocuments.ActiveView.ShowHorizontalScale = False \r"},
        {[] { CLumwiseView::RecordForceIntegralZoomFactor(1); },
         "DataDocuments.ActiveView.ForceIntegralZoomFactor = True \r"},
        {[] { CLumwiseView::RecordForceWindowHeightToImageHeight(0); },
         "DataDocuments.ActiveView.ForceWindowHeightToImageHeight = False \r"},
        {[] { CLumwiseView::RecordForceShowIndexPosition(1); },
         "DataDocuments.ActiveView.ShowIndexPosition = True \r"},
        {[] { CLumwiseView::RecordTileToSkip(-3); }, "DataDocuments.ActiveView.TilesToSkip = -3 \r"},
        {[] { CLumwiseView::RecordPrint(); }, "DataDocuments.ActiveView.PrintView  \r"},
        {[] { CLumwiseView::RecordPrintPreview(); }, "DataDocuments.ActiveView.PrintPreview  \r"},
        {[] { CLumwiseView::RecordTrueColor(32926); },
         "DataDocuments.ActiveView.ColorSettings.ColorMode = 1 \r"},
        {[] { CLumwiseView::RecordTrueColor(32928); },
         "DataDocuments.ActiveView.ColorSettings.ColorMode = 2\r\t"
         "DataDocuments.ActiveView.ColorSettings.Color = \"false-color\"  \r"},
        {[] { CLumwiseView::RecordTrueColor(32929); },
         "DataDocuments.ActiveView.ColorSettings.ColorMode = 2\r\t"
         "DataDocuments.ActiveView.ColorSettings.Color = \"grey-scale\"  \r"},
        {[] { CLumwiseView::RecordTrueColor(32943); },
         "DataDocuments.ActiveView.ColorSettings.ColorMode = 3 \r"},
        {[] { CLumwiseView::RecordTrueColor(1); },
         "DataDocuments.ActiveView.ColorSettings.ColorMode = <index> \r"},
        {[] { CLumwiseView::RecordColor(0, FALSE); },
         "DataDocuments.ActiveView.ColorSettings.Visible(1) = False \r"},
        {[] { CLumwiseView::RecordColor(2, TRUE); },
         "DataDocuments.ActiveView.ColorSettings.Visible(3) = True \r"},
        {[] { CLumwiseView::RecordBestFitColor(); }, "DataDocuments.ActiveView.ColorSettings.Best(0)  \r"},
        {[] { CLumwiseView::RecordResetColor(); }, "DataDocuments.ActiveView.ColorSettings.Reset(0) \r"},
    };
    for (const Case& c : cases) {
        // A recorder of its own for each case, so the line count is that of one call.
        Recording recording;
        c.record();
        const std::vector<std::string> lines = recording.Lines();
        if (!c.line) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        // The two-statement colour modes must count as one line too, as they are recorded in a
        // single call with the break inside the text.
        ASSERT_EQ(lines.size(), 1u) << c.line;
        EXPECT_EQ(lines[0], c.line);
    }
}

TEST(ViewRecord, NothingIsRecordedWhileTheRecorderIsIdle)
{
    {
        Recording recording;
        // The recorder exists but is switched off, which is a different path from the missing
        // recorder tried at the end.
        g_pRecorder->SetRecordingState(0);
        CLumwiseView::RecordShowCursor(1);
        CLumwiseView::RecordNewView();
        // Emptied first, so that finding it empty afterwards shows that RecordSpot noted no start
        // while idle.
        CLumwiseView::m_strVBAStartSpot.Empty();
        CLumwiseView::RecordSpot();
        EXPECT_TRUE(recording.Lines().empty());
        EXPECT_TRUE(CLumwiseView::m_strVBAStartSpot.IsEmpty());
    }
    // The Recording above has released the global pointer, so this call must get by with null
    // instead of using it.
    CLumwiseView::RecordShowCursor(1); // no recorder at all
}

TEST(ViewRecord, ActiveViewQuotesTheTitles)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 20, 10});
    ViewWindow window(doc.get(), 40, 30);
    ASSERT_NE(window.view, nullptr);
    // Basic doubles a quote inside a string literal, so say "hi" has to be recorded as "say
    // ""hi""". An undoubled quote would end the literal early and break the recorded macro.
    doc->SetTitle("say \"hi\"");
    // The view is named in the statement by its child window's title, not by its number.
    window.child->SetWindowText("view \"1\"");
    // Starts after the setup, so only the Activate statement can be in the record.
    Recording recording;
    window.view->RecordActiveView();
    const std::vector<std::string> lines = recording.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "DataDocuments(\"say \"\"hi\"\"\").Views(\"view \"\"1\"\"\").Activate\r");
}

TEST(ViewRecord, PanelSwitchesRecordTheirStatements)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 20, 10});
    ViewWindow window(doc.get(), 40, 30);
    ASSERT_NE(window.view, nullptr);
    // The port makes the panel. A view without a port gives null here and stops the test, rather
    // than being called through.
    CWnd* panel = window.Port() ? window.Port()->CreatePanel(window.main) : nullptr;
    ASSERT_NE(panel, nullptr);
    Recording recording;
    // Changing the check mark from code sends no notification, so the click message is sent by
    // hand below, with the button's id and handle as the button itself would send them.
    panel->CheckDlgButton(1316, BST_CHECKED); // "Show Cursor"
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(1316, BN_CLICKED),
                       reinterpret_cast<LPARAM>(panel->GetDlgItem(1316)->m_hWnd));
    const std::vector<std::string> lines = recording.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "DataDocuments.ActiveView.ShowCursor = True \r");
    // The click must change the view as well as record the statement; either one alone would leave
    // the macro and the screen apart.
    EXPECT_EQ(window.view->m_nShowCursor, 1);
}

} // namespace
