// The spots' areas with units and the export of their results: text fields a spreadsheet reads
// safely (checked with Python's csv reader), graph lines, and failures that keep the old file.

#include "AnnRect.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumwiseView.h"
#include "Rois.h"

#include "DocTestUtil.h"
#include "SpotTestUtil.h"
#include "TempDir.h"
#include "TemplateTestUtil.h"
#include "UiTestUtil.h"

#include "mfc/CWinApp.h"
#include "mfc/winuser.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Gives each test an application with an open workbench and a temporary folder, then checks what a
// document's CRois computes and exports. A test makes a document, puts spots on its first view and
// then fetches the CRois with FindRois. The export tests either switch the average on and measure
// beforehand, or leave it off so that Export has to run the pass itself. What Export leaves behind
// is judged by its return value, the file's text, the message boxes and the state of the average
// button.
class SpotExportTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzSpotExport"};
    lw::test::TemplateWorkbench workbench;
    lw::test::TempDir dir;

    void SetUp() override { workbench.Open(app, RUNTIME_CLASS(CLumwiseView), 1000, 800); }
    void TearDown() override { workbench.Close(app); }

    static CLumwiseDoc* NewDoc(std::vector<int> sizes)
    {
        return lw::test::NewSpotDoc("export", ptByte, sizes);
    }
    static CLumwiseView* ViewOf(CLumwiseDoc* doc) { return lw::test::FirstViewOf(doc); }
    static CAnnRect* AddSpot(CLumwiseView* view, int x0, int y0, int x1, int y1, const char* name)
    {
        return lw::test::AddRectSpot(view, x0, y0, x1, y1, name);
    }
    static void Measure(CRois* rois) { lw::test::MeasureSpots(rois); }
};

TEST_F(SpotExportTest, AreasFollowTheAxesUnits)
{
    CLumwiseDoc* doc = NewDoc({8, 1, 40, 40, 3});
    ASSERT_NE(doc, nullptr);
    CLumwiseView* view = ViewOf(doc);
    AddSpot(view, 0, 0, 20, 20, "a");
    CRois* rois = FindRois(doc);
    ASSERT_NE(rois, nullptr);
    // The pixel count is set by hand, so no measuring pass is needed: 400 is the 20 by 20 spot.
    // The array holds one entry, which makes index 1 invalid further down.
    rois->m_AreaPixels.SetSize(1);
    rois->m_AreaPixels[0] = 400;
    // Each area is 400 pixels times the pixel sizes. With 0.1 um both ways that is 400 * 0.01 = 4
    // um2; with 100 um it is 4,000,000 um2, written as 4 mm2 because a squared prefix steps by a
    // million. Unlike axis units are joined with a star: 400 * 0.1 * 2.0 = 80 um*s. From mm the
    // step leads to metres without a prefix, and the expected text has a blank in its place.
    struct Case {
        double pixelX, pixelY;
        const char *unitX, *unitY, *unitZ;
        int zOption;
        double area;
        const char* unit;
    } cases[] = {
        {0.1, 0.1, "um", "um", "um", vkCurrentSlice, 4.0, "um2"},
        {100, 100, "um", "um", "um", vkCurrentSlice, 4.0, "mm2"},
        {0.1, 2.0, "um", "s", "um", vkCurrentSlice, 80.0, "um*s"},
        {0.1, 0.1, "um", "um", "um", vkIntegrateAll, 4.0, "um3"},
        {0.1, 0.1, "um", "um", "s", vkIntegrateAll, 4.0, "um2*s"},
        // A unit of one letter has no prefix to raise: metres stay metres.
        {100, 100, "m", "m", "m", vkCurrentSlice, 4000000.0, "m2"},
        {100, 100, "mm", "mm", "mm", vkCurrentSlice, 4.0, " m2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        // The scale is the length of the whole axis, not of a pixel: 0.1 per pixel over 40 columns
        // is stored as 4.0.
        doc->m_dScale[2] = c.pixelX * 40;
        doc->m_dScale[3] = c.pixelY * 40;
        doc->m_dScale[4] = 3.0; // one unit per plane: the pixel count holds the planes
        doc->m_strUnit[2] = c.unitX;
        doc->m_strUnit[3] = c.unitY;
        doc->m_strUnit[4] = c.unitZ;
        // Integrating over z brings that axis's unit into the result, so um2 becomes um3, or um2*s
        // when z is in seconds.
        rois->SetDimOption(4, c.zOption);
        double area = 0;
        CString unit;
        ASSERT_TRUE(rois->CalculateSpotAreaWithUnit(0, area, unit));
        EXPECT_NEAR(area, c.area, 1e-9);
        EXPECT_STREQ(unit, c.unit);
    }
    double area = 0;
    CString unit;
    EXPECT_FALSE(rois->CalculateSpotAreaWithUnit(1, area, unit));
    rois->SetDimOption(4, vkCurrentSlice);
}

TEST_F(SpotExportTest, NamesAreQuotedAndNeverRunAsFormulas)
{
    CLumwiseDoc* doc = NewDoc({8, 2, 40, 30});
    ASSERT_NE(doc, nullptr);
    // 4.0 over 40 columns and 3.0 over 30 rows both give 0.1 um per pixel, so one pixel is 0.01
    // um2 and the 100 pixels of the first spot read 1.000.
    doc->m_dScale[2] = 4.0;
    doc->m_dScale[3] = 3.0;
    doc->m_strUnit[2] = doc->m_strUnit[3] = "um";
    CLumwiseView* view = ViewOf(doc);
    AddSpot(view, 2, 2, 12, 12, "nucleus, left");
    AddSpot(view, 20, 5, 30, 7, "say \"hi\"");
    AddSpot(view, 5, 20, 6, 21, "=HYPERLINK(\"x\")");
    AddSpot(view, 7, 20, 9, 21, "-3");
    CRois* rois = FindRois(doc);
    ASSERT_NE(rois, nullptr);
    // The average goes on before measuring, so the export has results at hand and need not wait
    // for a pass of its own.
    rois->OnManualEnableAverage_(TRUE);
    Measure(rois);
    const std::string path = dir.file("spots.txt");
    ASSERT_EQ(rois->Export(path.c_str()), S_OK);
    const std::string text = lw::test::ReadFile(path);
    // A search backwards from position 0 can match only there, so this tests how the text starts.
    EXPECT_EQ(text.rfind("Spot, Area[pixel], Area[um2], Intensity(Ch1), Intensity(Ch2)\r\n", 0), 0u) << text;

    // Python's csv reader sees four fields per row and the names as they were, the formula as text.
    const std::string script = dir.file("read.py"), out = dir.file("rows.txt");
    {
        std::FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The reader must skip the blank after each comma, or a quote behind it would not open a
        // quoted field. The doubled backslashes leave Python its own \n escape.
        std::fprintf(f, "import csv,sys\n"
                        "rows=list(csv.reader(open(sys.argv[1],newline=''),skipinitialspace=True))\n"
                        "open(sys.argv[2],'w').write('\\n'.join('|'.join(r) for r in rows))\n");
        std::fclose(f);
    }
    const std::string command = "python3 '" + script + "' '" + path + "' '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string rows = lw::test::ReadFile(out);
    // The leading line break ties the name to the start of a row, so a stray character before it
    // would fail the match.
    EXPECT_NE(rows.find("\nnucleus, left|100|1.000|"), std::string::npos) << rows;
    EXPECT_NE(rows.find("\nsay \"hi\"|20|0.200|"), std::string::npos) << rows;
    // The apostrophe in front makes the field text; the name -3 gets one too, since a minus sign
    // can also start a formula.
    EXPECT_NE(rows.find("\n'=HYPERLINK(\"x\")|1|0.010|"), std::string::npos) << rows;
    EXPECT_NE(rows.find("\n'-3|2|"), std::string::npos) << rows;
    // Joining puts breaks between rows but none after the last: a header and four spots make five
    // rows and four breaks.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 4);
}

TEST_F(SpotExportTest, AGraphAxisGivesOneLinePerIndexAndSpot)
{
    CLumwiseDoc* doc = NewDoc({8, 1, 20, 20, 1, 3});
    ASSERT_NE(doc, nullptr);
    doc->m_strLabel[5] = "t";
    doc->m_strUnit[5] = "s";
    // Three seconds over three indexes is one second per step, so the last index, 2, is written as
    // 2.00.
    doc->m_dScale[5] = 3.0;
    CLumwiseView* view = ViewOf(doc);
    AddSpot(view, 0, 0, 4, 4, "a");
    AddSpot(view, 4, 4, 8, 8, "b");
    CRois* rois = FindRois(doc);
    ASSERT_NE(rois, nullptr);
    rois->SetDimOption(5, vkCreateGraph);
    rois->OnManualEnableAverage_(TRUE);
    Measure(rois);
    const std::string path = dir.file("graph.txt");
    ASSERT_EQ(rois->Export(path.c_str()), S_OK);
    const std::string text = lw::test::ReadFile(path);
    EXPECT_EQ(text.rfind("t[s], Spot, Area[pixel],", 0), 0u) << text;
    // One header line, then three time indexes times two spots.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 6) << text;
    EXPECT_NE(text.find("\r\n2.00, b, 16, "), std::string::npos) << text;
}

// A rectangle whose measurement waits at a gate, as a long pass would.
class CGatedRect : public CAnnRect
{
  public:
    CGatedRect(CLumwiseView* view, HANDLE gate) : CAnnRect(view, CPoint(1, 1), 9), m_gate(gate) {}
    // The wait ends after 20 seconds at the latest, so a gate that is never opened delays a pass
    // but cannot hang it.
    CRoiIterator* GetIterator(const CIndexRange& range) override
    {
        ::WaitForSingleObject(m_gate, 20000);
        return CAnnRect::GetIterator(range);
    }

  private:
    // Borrowed, not closed here: the handle must stay open until the spot is deleted, because a
    // pass may still be waiting on it.
    HANDLE m_gate;
};

// With the average off, the export waits for one pass in the wait dialog; cancelling it writes
// nothing, answers the failure and switches the average off again.
TEST_F(SpotExportTest, CancellingTheWaitForThePassWritesNothing)
{
    CLumwiseDoc* doc = NewDoc({8, 1, 20, 20});
    ASSERT_NE(doc, nullptr);
    // A manual-reset event that starts closed: once set it stays set, so later passes go straight
    // through.
    HANDLE gate = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    auto* spot = new CGatedRect(ViewOf(doc), gate);
    // The range is filled in before AddToList, so the spot joins the list with its final 4 by 4
    // pixels.
    spot->m_range.m_begin[2] = spot->m_range.m_begin[3] = 0;
    spot->m_range.m_end[2] = spot->m_range.m_end[3] = 4;
    spot->AddToList(-1);
    CRois* rois = FindRois(doc);
    ASSERT_NE(rois, nullptr);
    ASSERT_FALSE(rois->m_btnEnableAverage.GetCheck());
    bool shown = false;
    // The hook is registered first because Export does not return while its dialog is open. The
    // cancel is posted before the gate opens, so it is already queued when the pass can move on.
    lw::uitest::WhenShown("Waiting for the spot thread to process the new data", [&](HWND dialog) {
        shown = true;
        ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        ::SetEvent(gate);
    });
    const std::string path = dir.file("cancelled.txt");
    const HRESULT hr = rois->Export(path.c_str());
    ::SetEvent(gate);
    EXPECT_TRUE(shown);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(rois->m_btnEnableAverage.GetCheck());
    // The gate open, the same export goes through.
    ASSERT_TRUE(rois->WaitForDone(20000));
    EXPECT_EQ(rois->Export(path.c_str()), S_OK);
    EXPECT_TRUE(std::filesystem::exists(path));
    delete spot;
    ::CloseHandle(gate);
}

TEST_F(SpotExportTest, AFailedExportKeepsTheOldFileAndSaysSo)
{
    CLumwiseDoc* doc = NewDoc({8, 1, 40, 30});
    ASSERT_NE(doc, nullptr);
    CLumwiseView* view = ViewOf(doc);
    // Twenty names of at least 23 characters come to more than 460 bytes, well above the 200-byte
    // limit set below.
    for (int i = 0; i < 20; ++i)
        AddSpot(view, i, 0, i + 1, 10, ("spot with a long name " + std::to_string(i)).c_str());
    CRois* rois = FindRois(doc);
    ASSERT_NE(rois, nullptr);
    lw::test::Boxes boxes;
    // A folder that does not exist.
    EXPECT_EQ(rois->Export(dir.file("missing/spots.txt").c_str()), E_FAIL);
    EXPECT_TRUE(boxes.Saw("Could not save to file")) << (boxes.texts.empty() ? "" : boxes.texts[0]);
    // Emptied so that the later check for the same message can be met only by the second failure.
    boxes.texts.clear();

    // A full disk, as a file-size limit below the export's size: the old file stays. The
    // average is off, so the export measures once and switches it off again.
    const std::string path = dir.file("old.txt");
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::fputs("old results\n", f);
        std::fclose(f);
    }
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered; the hard one is kept, which lets the process raise the limit
    // again afterwards.
    rlimit small = saved;
    small.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const HRESULT hr = rois->Export(path.c_str());
    // The limit holds for the whole process, so it is lifted before the checks, whose own output
    // could run into it.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(lw::test::ReadFile(path), "old results\n");
    EXPECT_TRUE(boxes.Saw("Could not save to file"));
    EXPECT_FALSE(rois->m_btnEnableAverage.GetCheck());
    // The failed export must not leave a partly written temporary file beside the old one.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    // Without the limit the same export goes through.
    EXPECT_EQ(rois->Export(path.c_str()), S_OK);
    // The last spot is 1 by 10 pixels, hence the 10; finding its line shows that the export got as
    // far as the final spot.
    EXPECT_NE(lw::test::ReadFile(path).find("spot with a long name 19, 10, "), std::string::npos);
}

} // namespace
