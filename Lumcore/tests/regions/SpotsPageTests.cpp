// The spots page "Spots Of Interest" in a sheet of the test: its columns with and without a
// bleaching device, the rows following the spots and their measured means and areas, the texts of
// the cells, the axis options, the spot limit on Paste and Dupli, the colour and bleach cells, the
// selection both ways and the clipboard buttons; a picture of the page with measured spots. The
// property pages "Spot", "Poly-Line" and "Lines": what they show, what they store and record.

#include "AnnEllipse.h"
#include "AnnPolyLine.h"
#include "AnnProps.h"
#include "AnnRect.h"
#include "AnnRoi.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumwiseView.h"
#include "MultipleSelect.h"
#include "Rois.h"

#include "DocTestUtil.h"
#include "RecorderTestUtil.h"
#include "SpotTestUtil.h"
#include "TemplateTestUtil.h"
#include "UiTestUtil.h"

#include "mfc/CPropertySheet.h"
#include "mfc/CWinApp.h"
#include "mfc/commctrl.h"
#include "win32/appprofile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

constexpr int kList = 1422;

// Each test builds on the same order: SetUp makes the main frame, the view hooks and the document
// template, then the test makes a document, adds spots, fetches the document's CRois with FindRois
// and puts it on screen with Show. Much of the state is global (device flag, active view, spot
// limit, default line width), so whatever a test changes has to be put back by TearDown or by the
// test itself.
class SpotsPageTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzSpotsPage"};
    CMDIFrameWnd* main = nullptr;
    // The hooks that were installed before the test, handed back by SetLumcoreViewHooks and
    // reinstalled as the last step of TearDown.
    lw::LumcoreViewHooks saved;
    // Null until Show runs. A test that destroys the sheet itself must set this back to null, or
    // TearDown deletes it a second time.
    CPropertySheet* sheet = nullptr;

    void SetUp() override
    {
        main = new CMDIFrameWnd;
        // A fatal failure here makes gtest skip the test body but still run TearDown, which is why
        // TearDown checks for a sheet before using it.
        ASSERT_TRUE(
            main->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1000, 800)));
        app.m_pMainWnd = main;
        lw::LumcoreViewHooks views = lw::test::ViewHooksOf(RUNTIME_CLASS(CLumwiseView));
        // The global is read at each call and not captured, so a test can set g_pActiveView later
        // and the hook returns the new view.
        views.activeView = [] { return static_cast<CView*>(g_pActiveView); };
        saved = lw::SetLumcoreViewHooks(views);
        IdsDocCreateTemplate(nullptr);
        IdsDocOnClosing(0);
    }
    void TearDown() override
    {
        // The teardown order matters: the sheet with the page goes first, then the documents that
        // the page shows, then the frame that owns the windows, and the template and hooks last.
        if (sheet && sheet->m_hWnd) {
            // The page belongs to its manager: the sheet lets go of it before it goes.
            sheet->DestroyWindow();
        }
        delete sheet;
        // Tests that need a bleaching device set this global to 1; without the reset the next test
        // would start with an additional column.
        bLwBleachDevPresent = 0;
        lw::test::CloseTemplateDocuments();
        app.m_pMainWnd = nullptr;
        // There is no delete for the frame: an MFC frame window deletes its object when its window
        // is destroyed. The application's pointer to it is cleared first so that it never points
        // at a dead frame.
        main->DestroyWindow();
        lw::test::EndTemplate();
        lw::SetLumcoreViewHooks(saved);
    }

    // The second size is the channel count (2 gives the columns <I>:1 and <I>:2), the third and
    // fourth span the picture plane, and the optional fifth and sixth are the axes the page calls
    // 4 and 5.
    static CLumwiseDoc* NewDoc(std::vector<int> sizes)
    {
        return lw::test::NewSpotDoc("spots", ptWord, sizes);
    }
    static CLumwiseView* ViewOf(CLumwiseDoc* doc) { return lw::test::FirstViewOf(doc); }
    // The far corner is exclusive for the area: 2,2 to 12,12 measures 10 * 10 = 100 pixels.
    static CAnnRect* AddRect(CLumwiseView* view, int x0, int y0, int x1, int y1, const char* name)
    {
        return lw::test::AddRectSpot(view, x0, y0, x1, y1, name);
    }
    // The manager's page in a sheet of the test, its window made.
    void Show(CRois* rois)
    {
        // The ASSERT macros return without a value, so this helper has to be void. Calling it
        // again overwrites the pointer, so an earlier sheet must be destroyed and deleted first.
        sheet = new CPropertySheet("Views");
        sheet->AddPage(rois);
        ASSERT_TRUE(sheet->Create(main));
        ASSERT_TRUE(rois->m_hWnd);
    }
    // Reads the header texts from the list control itself, so the tests compare what is displayed
    // and not the page's own column counters.
    static std::vector<std::string> Headers(CRois* rois)
    {
        std::vector<std::string> out;
        for (int c = 0;; ++c) {
            char text[64] = {};
            LVCOLUMNA col{};
            col.mask = LVCF_TEXT;
            col.pszText = text;
            col.cchTextMax = sizeof(text);
            // GetColumn fails for the first index past the last column, which ends the loop
            // without needing a count.
            if (!rois->m_listRois.GetColumn(c, &col))
                break;
            out.push_back(text);
        }
        return out;
    }
    // Returns a std::string so that EXPECT_EQ compares the characters and prints both texts on a
    // failure.
    static std::string Cell(CRois* rois, int row, int column)
    {
        return static_cast<const char*>(rois->m_listRois.GetItemText(row, column));
    }
    static void Measure(CRois* rois) { lw::test::MeasureSpots(rois); }
    // Marks the worker's pass count; MeasuredAgain tells, once the worker is idle, whether a pass
    // ran since (a pass starts its count at 0).
    static void MarkPasses(CRois* rois) { rois->m_nPassesDone = -1000; }
    // The wait has to come before the counter is read. If no pass ran, the counter still holds
    // -1000 and the result is false; a pass that ran has left 0 or more. The worker gets up to 20
    // seconds.
    static bool MeasuredAgain(CRois* rois)
    {
        EXPECT_TRUE(rois->WaitForDone(20000));
        return rois->m_nPassesDone >= 0;
    }
};

// Plain values keep four significant digits as long as they have a fraction to show: 5 becomes
// "5.000", 12.5 "12.50" and 1234.5678 is rounded to "1235". 999999 is still printed in full, while
// 2500000 and 0.0123 switch to an exponent. Zero is the bare "0", and a sign does not change the
// digits.
TEST(SpotsPageText, MeansAndAreasArePrintedByTheirSize)
{
    struct Case {
        double value;
        const char* text;
    } means[] = {
        {1234.5678, "1235"}, {12.5, "12.50"},   {0.0123, "1.230e-02"}, {2500000.0, "2.500e+06"},
        {0.0, "0"},          {-12.5, "-12.50"}, {999999.0, "999999"},  {5.0, "5.000"},
    };
    for (const Case& c : means)
        EXPECT_STREQ(CRois::FormatMean(c.value), c.text) << c.value;
    // Areas follow the same four digits but differ at zero, which is "0.0000", and the unit
    // follows after one blank.
    struct Area {
        double area;
        const char* unit;
        const char* text;
    } areas[] = {{4.0, "um2", "4.000 um2"},
                 {400.0, "um2", "400.0 um2"},
                 {12345.0, "px", "12345 px"},
                 {0.0, "um2", "0.0000 um2"}};
    for (const Area& a : areas)
        EXPECT_STREQ(CRois::FormatArea(a.area, a.unit), a.text) << a.area;
}

TEST_F(SpotsPageTest, ColumnsWithAndWithoutABleachingDevice)
{
    // The bleach column sits at index 2 and pushes the results from 2 to 3. Without a device its
    // index is -1, so it can match no real column. The first result column is the area, not the
    // first mean.
    struct Case {
        int device;
        std::vector<std::string> headers;
        int bleach, first;
    } cases[] = {
        {0, {"Spot", "Color", "Area", "<I>:1", "<I>:2"}, -1, 2},
        {1, {"Spot", "Color", "Bleach", "Area", "<I>:1", "<I>:2"}, 2, 3},
    };
    CLumwiseDoc* doc = NewDoc({8, 2, 40, 30});
    ASSERT_NE(doc, nullptr);
    AddRect(ViewOf(doc), 2, 2, 10, 10, "a");
    CRois* rois = FindRois(doc);
    ASSERT_NE(rois, nullptr);
    Show(rois);
    for (const Case& c : cases) {
        // InitList decides on the bleach column from this flag, so the flag must be set before the
        // call. The same page is rebuilt both times, which also shows that old columns are
        // removed.
        bLwBleachDevPresent = c.device;
        rois->InitList();
        EXPECT_EQ(Headers(rois), c.headers);
        EXPECT_EQ(rois->m_nBleachColumn, c.bleach);
        EXPECT_EQ(rois->m_nFirstResultColumn, c.first);
        EXPECT_EQ(rois->m_nColumns, static_cast<int>(c.headers.size()));
    }
}

// A source that gets another channel count gets a result column per channel on the page.
TEST_F(SpotsPageTest, TheColumnsFollowTheSourcesChannels)
{
    CLumwiseDoc* doc = NewDoc({8, 2, 40, 30});
    ASSERT_NE(doc, nullptr);
    AddRect(ViewOf(doc), 2, 2, 10, 10, "a");
    CRois* rois = FindRois(doc);
    ASSERT_NE(rois, nullptr);
    Show(rois);
    // Three fixed columns plus one for each of the two channels.
    ASSERT_EQ(Headers(rois).size(), 5u);
    // Only the channel count differs from the document made above: 2 becomes 3.
    int sizes[6] = {8, 3, 40, 30, 1, 1};
    ASSERT_TRUE(doc->Resize(doc->m_nDataType, 4, sizes, nullptr, 1, nullptr, 0));
    // Neither InitList nor SyncList is called in between: the resize alone has to reach the page
    // and rebuild its columns.
    EXPECT_EQ(Headers(rois), (std::vector<std::string>{"Spot", "Color", "Area", "<I>:1", "<I>:2", "<I>:3"}));
    // The result array of a spot must grow with the columns, because the cells read one entry per
    // channel.
    EXPECT_EQ(rois->m_Results[0]->GetSize(), 3);
    EXPECT_EQ(Cell(rois, 0, 0), "a");
}

TEST_F(SpotsPageTest, RowsFollowTheSpotsAndShowTheirResults)
{
    CLumwiseDoc* doc = NewDoc({8, 2, 64, 48});
    ASSERT_NE(doc, nullptr);
    CLumwiseView* view = ViewOf(doc);
    CAnnRect* a = AddRect(view, 2, 2, 12, 12, "first");
    CRois* rois = FindRois(doc);
    ASSERT_NE(rois, nullptr);
    rois->OnManualEnableAverage_(TRUE);
    rois->m_btnUseUnits.SetCheck(0);
    Show(rois);
    // This spot and the next are added while the page is already showing, so their rows can only
    // come from the page following the spot list.
    AddRect(view, 20, 10, 30, 30, "second");
    auto* ellipse = new CAnnEllipse(view, CPoint(45, 25), 9);
    ellipse->AddToList(-1);
    // The name is given after the spot joined the list, so the row has to pick up the later name
    // as well.
    ellipse->SetName("round");
    Measure(rois);
    // The results timer's work, without waiting for it.
    rois->UpdateData(FALSE);
    ASSERT_EQ(rois->m_listRois.GetItemCount(), 3);
    EXPECT_EQ(Cell(rois, 0, 0), "first");
    EXPECT_EQ(Cell(rois, 2, 0), "round");
    // With units off the area is a bare pixel count: (12 - 2) * (12 - 2) = 100 here, and (30 - 20)
    // * (30 - 10) = 200 in the next row.
    EXPECT_EQ(Cell(rois, 0, 2), "100");
    EXPECT_EQ(Cell(rois, 1, 2), "200");
    for (int row = 0; row < 2; ++row) {
        // The worker thread shares m_Results with the page, so the lock is held while the values
        // are read for the comparison.
        std::lock_guard<std::mutex> lock(rois->m_resultsLock);
        EXPECT_EQ(Cell(rois, row, 3),
                  static_cast<const char*>(CRois::FormatMean(rois->m_Results[row]->GetAt(0))));
        EXPECT_EQ(Cell(rois, row, 4),
                  static_cast<const char*>(CRois::FormatMean(rois->m_Results[row]->GetAt(1))));
        // Guards against a comparison of two empty texts, which would pass without any mean being
        // shown.
        EXPECT_FALSE(Cell(rois, row, 3).empty());
    }
    // With units the area carries the unit.
    rois->m_btnUseUnits.SetCheck(1);
    rois->OnUseUnits();
    // FormatArea puts a blank between number and unit, so a blank in the cell shows that a unit is
    // there without fixing which one.
    EXPECT_NE(Cell(rois, 0, 2).find(' '), std::string::npos) << Cell(rois, 0, 2);
    rois->m_btnUseUnits.SetCheck(0);
    rois->OnUseUnits();
    EXPECT_EQ(Cell(rois, 0, 2), "100");
    // A row past the list is refused.
    EXPECT_EQ(rois->OnWmApp(3, 0), -1);
    // The picture, then a spot goes and its row with it.
    lw::uitest::PumpUntil(lw::uitest::Settled());
    const std::string path = lw::uitest::PicturePath("spots_page");
    EXPECT_TRUE(lw::uitest::SaveWindowPicture(sheet->m_hWnd, path)) << path;
    // Deleting the annotation takes it out of the spot list, and the row must be gone without a
    // call of SyncList. The remaining rows move up, so "second" is now row 0.
    delete a;
    ASSERT_EQ(rois->m_listRois.GetItemCount(), 2);
    EXPECT_EQ(Cell(rois, 0, 0), "second");
    // Without the average the result cells are empty.
    rois->OnManualEnableAverage_(FALSE);
    EXPECT_EQ(Cell(rois, 0, 3), "");
}

// The document holds one area spot and one line, so a pass has work for both kinds of result.
// Progress must come to 100 with the averages off as well as on; counting work that is switched
// off would leave it short.
TEST_F(SpotsPageTest, TheProgressReachesTheEndWithTheProfilesAlone)
{
    CLumwiseDoc* doc = NewDoc({8, 1, 60, 60});
    ASSERT_NE(doc, nullptr);
    CLumwiseView* view = ViewOf(doc);
    AddRect(view, 2, 2, 12, 12, "box");
    auto* line = new CAnnPolyLine(view, 5, 5, 9);
    line->SetCorners({{5, 5}, {40, 30}});
    line->AddToList(-1);
    CRois* rois = FindRois(doc);
    ASSERT_NE(rois, nullptr);
    Show(rois);
    struct Case {
        BOOL average;
    } cases[] = {{FALSE}, {TRUE}};
    for (const Case& c : cases) {
        rois->OnManualEnableAverage_(c.average);
        rois->OnManualEnableProfile_(TRUE);
        Measure(rois);
        EXPECT_EQ(rois->m_nProgress.load(), 100) << c.average;
        // Sends the timer message directly, so the bar takes over the progress value without
        // waiting for a real tick. Here 100 is the timer's id, not the percentage.
        rois->SendMessage(WM_TIMER, 100, 0);
        EXPECT_EQ(rois->m_progress.GetPos(), 100) << c.average;
    }
}

TEST_F(SpotsPageTest, PasteAndDupliStopAtTheSpotLimit)
{
    CLumwiseDoc* doc = NewDoc({8, 1, 40, 40});
    ASSERT_NE(doc, nullptr);
    CLumwiseView* view = ViewOf(doc);
    AddRect(view, 0, 0, 5, 5, "a");
    CRois* rois = FindRois(doc);
    Show(rois);
    // The limit is global to the process. Only EXPECT checks follow, which do not return early, so
    // the line that restores it is reached even when one of them fails.
    const int saved = g_iSpotCountLimit;
    g_iSpotCountLimit = 2;
    // The button states are worked out in SyncList. One spot under a limit of 2 leaves room for
    // another; with the second spot the count equals the limit and both buttons go off. Copy adds
    // no spot and stays enabled.
    rois->SyncList();
    EXPECT_TRUE(rois->m_btnPaste.IsWindowEnabled());
    EXPECT_TRUE(rois->m_btnClone.IsWindowEnabled());
    AddRect(view, 10, 10, 15, 15, "b");
    rois->SyncList();
    EXPECT_FALSE(rois->m_btnPaste.IsWindowEnabled());
    EXPECT_FALSE(rois->m_btnClone.IsWindowEnabled());
    EXPECT_TRUE(rois->m_btnCopy.IsWindowEnabled());
    g_iSpotCountLimit = saved;
}

TEST_F(SpotsPageTest, AGraphOnOneAxisTakesItFromTheOther)
{
    CLumwiseDoc* doc = NewDoc({8, 1, 20, 20, 3, 2});
    ASSERT_NE(doc, nullptr);
    AddRect(ViewOf(doc), 0, 0, 5, 5, "a");
    CRois* rois = FindRois(doc);
    Show(rois);
    lw::test::Recorder recorder;
    struct Case {
        int axis, other;
    } cases[] = {{4, 5}, {5, 4}};
    // Both directions are tried, since each axis has its own handler.
    for (const Case& c : cases) {
        // The other axis gets the graph first, then the axis under test is set as if the user had
        // chosen it. The handler must keep the new choice and put the other axis back to the
        // current slice.
        rois->SetDimOption(c.other, vkCreateGraph);
        rois->SetDimOption(c.axis, vkCreateGraph);
        // Drops whatever the setup recorded, so the first line afterwards comes from the handler.
        recorder.Clear();
        if (c.axis == 4)
            rois->_OnDim4Option();
        else
            rois->_OnDim5Option();
        EXPECT_EQ(rois->GetDimOption(c.axis), vkCreateGraph);
        EXPECT_EQ(rois->GetDimOption(c.other), vkCurrentSlice);
        const std::vector<std::string> lines = recorder.Lines();
        ASSERT_FALSE(lines.empty());
        // Axis 4 is called vkDimThird and axis 5 vkDimFourth in the recorded statement, and only
        // the user's own choice is checked as its first line.
        EXPECT_EQ(lines[0], std::string("\tDataDocuments.ActiveDataDocument.Spots.DimensionOption(") +
                                (c.axis == 4 ? "vkDimThird" : "vkDimFourth") + ") = vkCreateGraph\r");
    }
    rois->SetDimOption(4, vkCurrentSlice);
    rois->SetDimOption(5, vkCurrentSlice);
    rois->OnDim4Option();
}

// The Enable box of the average is a shaded button that keeps its own check: a click sent to it
// (as a replayed window path sends) turns it before the page reads it.
TEST_F(SpotsPageTest, BmClickOnTheAveragesEnableBoxSwitchesTheAverageAndRecordsIt)
{
    CLumwiseDoc* doc = NewDoc({8, 1, 20, 20, 3, 2});
    ASSERT_NE(doc, nullptr);
    AddRect(ViewOf(doc), 0, 0, 5, 5, "a");
    CRois* rois = FindRois(doc);
    // A graph along axis 4 gives the averages a document of their own, which is what GetAverageDoc
    // is checked for below.
    rois->SetDimOption(4, vkCreateGraph);
    Show(rois);
    ASSERT_TRUE(rois->m_btnEnableAverage.m_hWnd);
    ASSERT_EQ(rois->m_btnEnableAverage.GetCheck(), 0);
    lw::test::Recorder recorder;
    struct Step {
        int check;
        const char* statement;
    } steps[] = {{1, "\tDataDocuments.ActiveDataDocument.Spots.EnableAverage = True\r"},
                 {0, "\tDataDocuments.ActiveDataDocument.Spots.EnableAverage = False\r"}};
    // The first click switches on, the second off, so the second step relies on the state left by
    // the first.
    for (const Step& step : steps) {
        recorder.Clear();
        ::SendMessageA(rois->m_btnEnableAverage.m_hWnd, BM_CLICK, 0, 0);
        EXPECT_EQ(rois->m_btnEnableAverage.GetCheck(), step.check);
        // The check is read from the button object, through the window message and from the page's
        // flag. All three must agree, because a replayed path sees only the window.
        EXPECT_EQ(rois->m_btnEnableAverage.SendMessage(BM_GETCHECK), step.check);
        EXPECT_EQ(rois->m_bManualAverage, step.check);
        const std::vector<std::string> lines = recorder.Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], step.statement);
        if (step.check) {
            // The average document is looked up only after the worker is idle, so the check does
            // not depend on its timing.
            EXPECT_TRUE(rois->WaitForDone(20000));
            EXPECT_NE(rois->GetAverageDoc(), nullptr);
        }
    }
    // Switching the average off in the last step also lets go of its document.
    EXPECT_EQ(rois->GetAverageDoc(), nullptr);
    rois->SetDimOption(4, vkCurrentSlice);
}

TEST_F(SpotsPageTest, TheAxisLabelsNameTheDocumentsAxes)
{
    struct Case {
        std::vector<int> sizes;
        bool z, t;
    } cases[] = {
        {{8, 1, 20, 20}, false, false}, {{8, 1, 20, 20, 3}, true, false}, {{8, 1, 20, 20, 3, 2}, true, true}};
    for (const Case& c : cases) {
        CLumwiseDoc* doc = NewDoc(c.sizes);
        ASSERT_NE(doc, nullptr);
        AddRect(ViewOf(doc), 0, 0, 5, 5, "a");
        CRois* rois = FindRois(doc);
        Show(rois);
        // Control 1425 belongs to the fifth size and 1330 to the sixth. The comparison with FALSE
        // turns the BOOL into a bool that can be compared with the table.
        EXPECT_EQ(rois->GetDlgItem(1425)->IsWindowEnabled() != FALSE, c.z);
        EXPECT_EQ(rois->GetDlgItem(1330)->IsWindowEnabled() != FALSE, c.t);
        if (c.z) {
            CString text;
            rois->GetDlgItemText(1423, text);
            // Label index 4 counts from zero and so names the fifth size, the same axis that the
            // page calls 4.
            EXPECT_EQ(std::string(text), std::string(doc->m_strLabel[4]) + " axis:");
        }
        // Each round shows another document's page, so the sheet is taken down here and the
        // pointer cleared before Show sets it again. The documents stay open until TearDown.
        sheet->DestroyWindow();
        delete sheet;
        sheet = nullptr;
    }
}

TEST_F(SpotsPageTest, ColourAndBleachCellsEditTheSpot)
{
    bLwBleachDevPresent = 1;
    CLumwiseDoc* doc = NewDoc({8, 1, 40, 40});
    ASSERT_NE(doc, nullptr);
    CAnnRect* spot = AddRect(ViewOf(doc), 0, 0, 5, 5, "a");
    CRois* rois = FindRois(doc);
    Show(rois);
    ASSERT_EQ(rois->m_nBleachColumn, 2);
    lw::test::Recorder recorder;
    // The colour cell: the dialog starts from the spot's colour; OK takes the chosen one.
    const COLORREF before = spot->m_crColor;
    unsigned long shown = 0;
    // The answer has to be prepared before the click, because the colour dialog is modal and the
    // click returns only after it closes. The colour it opened with is put into shown.
    lw::uitest::AnswerColorDialog(RGB(10, 20, 30), true, &shown);
    rois->OnClickListCell(0, 1);
    EXPECT_EQ(shown, before);
    EXPECT_EQ(spot->m_crColor, RGB(10, 20, 30));
    // Cancel changes nothing.
    lw::uitest::AnswerColorDialog(RGB(99, 99, 99), false);
    rois->OnClickListCell(0, 1);
    EXPECT_EQ(spot->m_crColor, RGB(10, 20, 30));
    // The bleach cell opens the box over the cell; closing it sets the flag and records it.
    spot->m_bBleach = 0;
    // The flag was written straight into the spot, so the row has to be synchronised before its
    // cell can read "off".
    rois->SyncList();
    EXPECT_EQ(Cell(rois, 0, 2), "off");
    rois->OnClickListCell(0, 2);
    ASSERT_TRUE(rois->m_cbBleach.IsWindowVisible());
    EXPECT_EQ(rois->m_cbBleach.GetCurSel(), 0);
    rois->m_cbBleach.SetCurSel(1);
    recorder.Clear();
    // SetCurSel sends no notification to the parent, so the message a user's choice would cause is
    // sent by hand. The choice takes effect when the list is closed on the next line.
    rois->SendMessage(WM_COMMAND, MAKEWPARAM(1511, CBN_SELENDOK),
                      reinterpret_cast<LPARAM>(rois->m_cbBleach.m_hWnd));
    rois->m_cbBleach.ShowDropDown(FALSE);
    EXPECT_EQ(spot->m_bBleach, 1);
    EXPECT_EQ(Cell(rois, 0, 2), "on");
    EXPECT_FALSE(rois->m_cbBleach.IsWindowVisible());
    const std::vector<std::string> lines = recorder.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "\tDataDocuments.ActiveDataDocument.Spots.ActiveSpot.Bleach = True\r");
    // A click on a row without a spot does nothing.
    rois->OnClickListCell(5, 1);
    // A renamed row renames its spot.
    rois->OnEndlabeleditListRoi(0, "renamed");
    EXPECT_STREQ(spot->m_strName, "renamed");
    EXPECT_EQ(Cell(rois, 0, 0), "renamed");
}

TEST_F(SpotsPageTest, ListSelectionAndSpotSelectionFollowEachOther)
{
    CLumwiseDoc* doc = NewDoc({8, 1, 40, 40});
    ASSERT_NE(doc, nullptr);
    CLumwiseView* view = ViewOf(doc);
    CAnnRect* a = AddRect(view, 0, 0, 5, 5, "a");
    CAnnRect* b = AddRect(view, 10, 10, 15, 15, "b");
    CRois* rois = FindRois(doc);
    Show(rois);
    // From the view to the list: focusing one spot selects its row and leaves the other row
    // unselected.
    view->m_multiSelect.TrackSetFocus(a, false);
    EXPECT_TRUE(rois->m_listRois.GetItemState(0, LVIS_SELECTED) & LVIS_SELECTED);
    EXPECT_FALSE(rois->m_listRois.GetItemState(1, LVIS_SELECTED) & LVIS_SELECTED);
    // Selecting the second row adds its spot to the view's selection.
    rois->m_listRois.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    // A state of 0 under the mask LVIS_SELECTED clears just that bit. The deselected row takes its
    // own spot out of the view's selection and leaves the other spot selected.
    rois->m_listRois.SetItemState(0, 0, LVIS_SELECTED);
    EXPECT_FALSE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
}

TEST_F(SpotsPageTest, ClipboardButtonsActOnTheActiveViewsSelection)
{
    CLumwiseDoc* doc = NewDoc({8, 1, 40, 40});
    ASSERT_NE(doc, nullptr);
    CLumwiseView* view = ViewOf(doc);
    // The buttons work on the active view, which the hook from SetUp reads from this global.
    g_pActiveView = view;
    CAnnRect* a = AddRect(view, 0, 0, 5, 5, "a");
    AddRect(view, 10, 10, 15, 15, "b");
    CRois* rois = FindRois(doc);
    Show(rois);
    view->m_multiSelect.TrackSetFocus(a, false);
    // The counts follow one selected spot: 2 spots become 3 by cloning, 4 by copy and paste, and 3
    // again by deleting. Delete All ignores the selection and leaves 0.
    rois->OnButtonClone();
    EXPECT_EQ(rois->GetCount(), 3);
    rois->SyncList();
    EXPECT_EQ(rois->m_listRois.GetItemCount(), 3);
    rois->OnButtonCopy();
    rois->OnButtonPaste();
    EXPECT_EQ(rois->GetCount(), 4);
    rois->OnButtonDelete();
    EXPECT_EQ(rois->GetCount(), 3);
    rois->OnButtonDeleteAll();
    EXPECT_EQ(rois->GetCount(), 0);
}

// --- The property pages ---

// The page in a sheet of its own, as the spot's double click shows it, but modeless.
class PropsSheet
{
  public:
    // The sheet only refers to the page, so the page must outlive it. Tests on the stack declare
    // the page first, since locals are destroyed in reverse order.
    PropsSheet(CWnd* owner, CPropertyPage* page)
    {
        m_sheet.AddPage(page);
        m_made = m_sheet.Create(owner) != FALSE;
    }
    ~PropsSheet()
    {
        if (m_sheet.m_hWnd)
            m_sheet.DestroyWindow();
    }
    bool Made() const { return m_made; }
    CPropertySheet& Sheet() { return m_sheet; }

  private:
    CPropertySheet m_sheet{"Spot Properties"};
    bool m_made = false;
};

// Looks at the control's own WS_VISIBLE bit, which does not depend on whether its parent windows
// are shown. A control that does not exist counts as hidden.
bool Visible(CWnd* page, int id)
{
    CWnd* w = page->GetDlgItem(id);
    return w && (w->GetStyle() & WS_VISIBLE);
}

// Sets the service level for one scope. The destructor writes 0 and not the earlier value, so
// these objects must not be nested.
struct ServiceLevel {
    explicit ServiceLevel(int level) { lw::TheAppProfile().WriteProfileInt("Service", "Level", level); }
    ~ServiceLevel() { lw::TheAppProfile().WriteProfileInt("Service", "Level", 0); }
};

TEST_F(SpotsPageTest, SpotPageShowsWhatTheDeviceAndServiceLevelAllow)
{
    CLumwiseDoc* doc = NewDoc({8, 1, 40, 40});
    ASSERT_NE(doc, nullptr);
    CAnnRect* spot = AddRect(ViewOf(doc), 0, 0, 5, 5, "cell 1");
    struct Case {
        int device, level;
        bool bleach, mode;
    } cases[] = {{0, 0, false, false}, {1, 0, true, false}, {1, 1, true, true}, {0, 1, false, true}};
    // The two settings act independently: the device alone decides on the bleach controls, the
    // service level alone on the mode and border controls. All four combinations are tried.
    for (const Case& c : cases) {
        // Names the failing case in the output, for example 10 for a device without service level.
        SCOPED_TRACE(c.device * 10 + c.level);
        bLwBleachDevPresent = c.device;
        ServiceLevel level(c.level);
        auto* page = new CAnnRoiProps(spot);
        // Keeps the page alive when its sheet goes. The test deletes it itself, after the inner
        // block has destroyed the sheet.
        page->m_bDeleteWithSheet = FALSE;
        {
            PropsSheet sheet(main, page);
            ASSERT_TRUE(sheet.Made());
            EXPECT_TRUE(Visible(page, 1532));
            EXPECT_TRUE(Visible(page, 1550));
            EXPECT_EQ(Visible(page, 1492), c.bleach);
            EXPECT_EQ(Visible(page, 1508), c.bleach);
            EXPECT_EQ(Visible(page, 1509), c.mode);
            EXPECT_EQ(Visible(page, 1510), c.mode);
            CString name;
            page->GetDlgItemText(1532, name);
            EXPECT_STREQ(name, "cell 1");
            EXPECT_EQ(page->m_crColor, spot->m_crColor);
            if (c.device && c.level) {
                lw::uitest::PumpUntil(lw::uitest::Settled());
                const std::string path = lw::uitest::PicturePath("spot_props_page");
                EXPECT_TRUE(lw::uitest::SaveWindowPicture(sheet.Sheet().m_hWnd, path)) << path;
                // "bleach border" enables the border width, "bleach inside" disables it.
                for (int mode : {1, 0}) {
                    page->m_comboBleachMode.SetCurSel(mode);
                    page->SendMessage(WM_COMMAND, 1509, 0);
                    EXPECT_EQ(page->GetDlgItem(1510)->IsWindowEnabled() != FALSE, mode == 1);
                }
            }
        }
        delete page;
    }
}

TEST_F(SpotsPageTest, SpotPageStoresOnlyWhatChanged)
{
    CLumwiseDoc* doc = NewDoc({8, 1, 40, 40});
    ASSERT_NE(doc, nullptr);
    CAnnRect* spot = AddRect(ViewOf(doc), 0, 0, 5, 5, "a");
    CRois* rois = FindRois(doc);
    ASSERT_NE(rois, nullptr);
    // With the average on, a new measurement has something to do and shows up in the pass count.
    rois->OnManualEnableAverage_(TRUE);
    ServiceLevel level(1);
    lw::test::Recorder recorder;
    CAnnRoiProps page(spot);
    page.m_bDeleteWithSheet = FALSE;
    PropsSheet sheet(main, &page);
    ASSERT_TRUE(sheet.Made());
    // OK without a change: nothing is recorded, nothing measured again.
    Measure(rois);
    recorder.Clear();
    MarkPasses(rois);
    ASSERT_TRUE(page.UpdateData(TRUE));
    EXPECT_TRUE(recorder.Lines().empty());
    EXPECT_FALSE(MeasuredAgain(rois));
    // Only the colour: one colour statement, and the results are measured again.
    page.m_crColor = RGB(12, 34, 56);
    MarkPasses(rois);
    ASSERT_TRUE(page.UpdateData(TRUE));
    EXPECT_EQ(spot->m_crColor, RGB(12, 34, 56));
    // The recorder was found empty above and not used since, so exactly one line proves that name,
    // bleaching and border were not recorded along with the colour.
    const std::vector<std::string> lines = recorder.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "\tDatadocuments.ActiveDataDocument.Spots.ActiveSpot.Color = RGB(12,34,56)\r");
    EXPECT_TRUE(MeasuredAgain(rois));
    // A border width typed as 7.9 is stored as 7; the name as typed.
    page.SetDlgItemText(1510, "7.9");
    page.SetDlgItemText(1532, "renamed");
    page.m_comboBleachMode.SetCurSel(1);
    ASSERT_TRUE(page.UpdateData(TRUE));
    EXPECT_EQ(spot->m_nBorderWidth, 7);
    EXPECT_EQ(spot->m_nBleachMode, 1);
    EXPECT_STREQ(spot->m_strName, "renamed");
}

TEST_F(SpotsPageTest, PolyLinePageAppliesWidthLengthAndBleaching)
{
    CLumwiseDoc* doc = NewDoc({8, 1, 60, 60});
    ASSERT_NE(doc, nullptr);
    CLumwiseView* view = ViewOf(doc);
    auto* line = new CAnnPolyLine(view, 5, 5, 9);
    line->SetCorners({{5, 5}, {40, 30}});
    line->AddToList(-1);
    // Applying the page also changes the width shared by the whole class, so the old value is put
    // back at the end for later tests.
    const int savedWidth = CAnnPolyLine::g_nPolyLineWidth;
    for (int device : {0, 1}) {
        SCOPED_TRACE(device);
        bLwBleachDevPresent = device;
        // Cleared in each round, so that the 1 expected below must come from this round's page.
        line->m_bBleach = 0;
        CPolyLineProps page(line);
        PropsSheet sheet(main, &page);
        ASSERT_TRUE(sheet.Made());
        EXPECT_EQ(Visible(&page, 1543), device != 0);
        EXPECT_EQ(Visible(&page, 1508), device != 0);
        EXPECT_TRUE(Visible(&page, 1541));
        EXPECT_EQ(page.m_btnShowLength.GetCheck(), BST_CHECKED);
        if (device) {
            lw::uitest::PumpUntil(lw::uitest::Settled());
            const std::string path = lw::uitest::PicturePath("polyline_props_page");
            EXPECT_TRUE(lw::uitest::SaveWindowPicture(sheet.Sheet().m_hWnd, path)) << path;
        }
        page.SetDlgItemText(1510, "12");
        page.m_btnShowLength.SetCheck(BST_UNCHECKED);
        page.m_comboBleach.SetCurSel(1);
        page.m_crPageColor = RGB(0, 0, 255);
        ASSERT_TRUE(page.UpdateData(TRUE));
        EXPECT_EQ(line->m_nBorderWidth, 12);
        EXPECT_EQ(CAnnPolyLine::g_nPolyLineWidth, 12);
        EXPECT_EQ(line->m_bShowLength, 0);
        // Hidden or not, the bleaching choice is written back.
        EXPECT_EQ(line->m_bBleach, 1);
        EXPECT_EQ(line->m_crColor, RGB(0, 0, 255));
        // The next round expects the length box to be checked when its page opens, so the change
        // made through this page is undone.
        line->m_bShowLength = 1;
    }
    CAnnPolyLine::g_nPolyLineWidth = savedWidth;
}

// An annotation that remembers the page it was applied with.
class AppliedAnnotation : public CAnnotation
{
  public:
    explicit AppliedAnnotation(CLumwiseView* view) : CAnnotation(view, "Applied", CPoint(1, 1), 9) {}
    // Copies the colour and style while the page is still there. The page pointer is kept only to
    // be compared, since the page is gone once the test's block ends.
    BOOL OnApply(CAnnProps* page) override
    {
        applied = page;
        foreground = page->m_crForeground;
        // Takes the data stored with the chosen entry, not its position: the test picks entry 5
        // and expects 7.
        style = static_cast<int>(page->m_comboForeStyle.GetCurData());
        return TRUE;
    }
    CAnnProps* applied = nullptr;
    COLORREF foreground = 0;
    int style = -1;
};

TEST_F(SpotsPageTest, LinesPageHandsItselfToTheAnnotation)
{
    CLumwiseDoc* doc = NewDoc({8, 1, 40, 40});
    ASSERT_NE(doc, nullptr);
    // Without an annotation applying changes nothing and succeeds.
    {
        CAnnProps page(nullptr);
        PropsSheet sheet(main, &page);
        ASSERT_TRUE(sheet.Made());
        EXPECT_TRUE(page.OnApply());
        // Six entries make index 5, chosen further down, the last valid one.
        EXPECT_EQ(page.m_comboForeStyle.GetCount(), 6);
        EXPECT_EQ(page.m_comboBackPattern.GetCurSel(), 0);
        lw::uitest::PumpUntil(lw::uitest::Settled());
        const std::string path = lw::uitest::PicturePath("lines_props_page");
        EXPECT_TRUE(lw::uitest::SaveWindowPicture(sheet.Sheet().m_hWnd, path)) << path;
    }
    auto* annotation = new AppliedAnnotation(ViewOf(doc));
    {
        CAnnProps page(annotation);
        PropsSheet sheet(main, &page);
        ASSERT_TRUE(sheet.Made());
        // The swatch's click opens the colour dialog from the foreground colour.
        unsigned long shown = 0;
        lw::uitest::AnswerColorDialog(RGB(1, 2, 3), true, &shown);
        page.SendMessage(WM_COMMAND, 1342, 0);
        // A COLORREF holds blue, green and red from high to low, so 0xFF00FF is full blue and full
        // red: the page starts with magenta as foreground.
        EXPECT_EQ(shown, 0xFF00FFu);
        page.m_comboForeStyle.SetCurSel(5);
        EXPECT_TRUE(page.OnApply());
        EXPECT_EQ(annotation->applied, &page);
        EXPECT_EQ(annotation->foreground, RGB(1, 2, 3));
        EXPECT_EQ(annotation->style, 7);
    }
    // The annotation was never added to the view's list, so the test owns it. It is deleted after
    // the block, when sheet and page no longer refer to it.
    delete annotation;
}

TEST_F(SpotsPageTest, DoubleClickShowsTheSpotsSheetAndMeasuresAgain)
{
    CLumwiseDoc* doc = NewDoc({8, 1, 40, 40});
    ASSERT_NE(doc, nullptr);
    CAnnRect* spot = AddRect(ViewOf(doc), 0, 0, 5, 5, "a");
    CRois* rois = FindRois(doc);
    rois->OnManualEnableAverage_(TRUE);
    Measure(rois);
    // The mark is set after the first measurement is complete and before the double click, so only
    // a pass started by the sheet can raise the count.
    MarkPasses(rois);
    bool shown = false;
    // Must be registered before the double click, which does not return while the modal sheet is
    // open. The callback closes the sheet with Cancel, and shown proves that it appeared at all.
    lw::uitest::WhenShown("Spot Properties", [&](HWND sheetWindow) {
        shown = true;
        ::SendMessageA(sheetWindow, WM_COMMAND, IDCANCEL, 0);
    });
    spot->OnViewLButtonDlbClk(0, POINT{2, 2});
    EXPECT_TRUE(shown);
    // Cancel too: the results are measured again.
    EXPECT_TRUE(MeasuredAgain(rois));
}

} // namespace
