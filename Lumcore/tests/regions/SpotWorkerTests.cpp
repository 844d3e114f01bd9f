// The spots manager with its worker and result documents: means of every pixel type against sums
// made here, the rounding of means, the average document's shape, labels and metadata, the spot
// lock, spots changing while the worker measures, and a failure of the worker.

#include "TemplateTestUtil.h"
#include "ViewTestUtil.h"

#include "AnnPolyLine.h"
#include "AnnRect.h"
#include "AnnotateTool.h"
#include "DocumentWork.h"
#include "IdsDoc.h"
#include "Rois.h"
#include "SaveFormat.h"
#include "SpotWorker.h"
#include "View1DPort.h"
#include "ViewFrame.h"

#include "com/comptr.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "mfc/winkeys.h"
#include "win32/appprofile.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using lw::test::Picture;

// A value per sample that differs by position; negative for signed types, fractional for reals.
double SampleValue(int type, int c, int x, int y, int z)
{
    const int v = (c * 37 + x * 13 + y * 7 + z * 29) % 200;
    switch (type) {
    case ptChar:
    case ptShort:
    case ptLong:
        return v - 120;
    case ptFloat:
    case ptDouble:
        return v * 0.25 - 20.0;
    default:
        return v;
    }
}

// The mean as stored: halves away from zero for integers.
double Stored(int type, double mean)
{
    if (type == ptFloat)
        return static_cast<float>(mean);
    if (type == ptDouble)
        return mean;
    return mean < 0 ? -std::floor(-mean + 0.5) : std::floor(mean + 0.5);
}

double ReadElement(int type, const BYTE* p)
{
    return lw::DispatchPixelType(
        type, [&]<class T>() { return static_cast<double>(*reinterpret_cast<const T*>(p)); });
}

// An application with a main MDI frame and the image template, views of class CLumwiseView.
class SpotWorkerTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzSpots"};
    lw::test::TemplateWorkbench workbench;
    // The documents' frames; null: plain MDI children.
    CRuntimeClass* frameClass = nullptr;

    void SetUp() override
    {
        const std::filesystem::path tmp = std::filesystem::temp_directory_path() / "spots";
        std::filesystem::create_directories(tmp);
        ASSERT_EQ(CLumwiseDoc::put_TmpDir(tmp.c_str()), S_OK);
        workbench.Open(app, RUNTIME_CLASS(CLumwiseView), 1200, 900, frameClass);
    }

    void TearDown() override { workbench.Close(app); }

    // A document of the type and sizes filled with SampleValue, shown in a 2-D view.
    CLumwiseDoc* NewDoc(int type, std::vector<int> sizes)
    {
        int s[6] = {1, 1, 1, 1, 1, 1};
        for (size_t i = 0; i < sizes.size(); ++i)
            s[i] = sizes[i];
        CLumwiseDoc* doc = IdsDocCreateDocument("source", type, static_cast<int>(sizes.size()), s, nullptr,
                                                nullptr, 0, 0, 1, nullptr);
        if (!doc)
            return nullptr;
        lw::test::ForEachSample(doc, true, [&](BYTE* p, int c, int x, int y, int z, int) {
            lw::DispatchPixelType(
                type, [&]<class T>() { *reinterpret_cast<T*>(p) = T(SampleValue(type, c, x, y, z)); });
        });
        return doc;
    }

    static CLumwiseView* ViewOf(CLumwiseDoc* doc) { return dynamic_cast<CLumwiseView*>(doc->GetFirstView()); }

    // A rectangle spot over x0..x1, y0..y1 (ends excluded), added to the document's manager.
    static CAnnRect* AddSpot(CLumwiseView* view, int x0, int y0, int x1, int y1)
    {
        auto* spot = new CAnnRect(view, CPoint(1, 1), 9);
        spot->m_range.m_begin[2] = x0;
        spot->m_range.m_begin[3] = y0;
        spot->m_range.m_end[2] = x1;
        spot->m_range.m_end[3] = y1;
        spot->AddToList(-1);
        return spot;
    }

    // The mean of channel c over the spot at plane z, by a plain sum here.
    static double Mean(int type, const CAnnRect* s, int c, int z)
    {
        double sum = 0;
        int n = 0;
        for (int y = s->m_range.m_begin[3]; y < s->m_range.m_end[3]; ++y)
            for (int x = s->m_range.m_begin[2]; x < s->m_range.m_end[2]; ++x, ++n)
                sum += SampleValue(type, c, x, y, z);
        return n ? sum / n : 0.0;
    }

    // Marks the results invalid and waits for the worker to finish measuring them.
    static void Measure(CRois* rois)
    {
        rois->SetInvalid();
        ASSERT_TRUE(rois->WaitForDone(20000));
    }

    static double AverageAt(CLumwiseDoc* average, int channel, int i, int spot)
    {
        lw::CDocBlock block(average->m_pDataHolder, nullptr, nullptr, false);
        const int g = average->m_nDims == 4;
        const BYTE* p = block.Data() + channel * block.Step(1) +
                        (g ? spot * block.Step(3) + i * block.Step(2) : spot * block.Step(2));
        return ReadElement(average->m_nDataType, p);
    }
};

// The spots' average as a graph along the z axis (axis 4), switched on as its page does.
static void GraphAverageAlongZ(CRois* rois)
{
    CRoisStopDuringChange lock(rois, CSemLock::eLockExclusive);
    rois->SetDimOption(4, vkCreateGraph);
    rois->m_bManualAverage = TRUE;
    rois->m_btnEnableAverage.SetCheck(1);
}

TEST(SpotMeans, MeansAreStoredRoundedToNearestOnBothSides)
{
    struct Case {
        double mean;
        int asChar, asByte;
    };
    const Case cases[] = {
        {7.0, 7, 7}, {7.5, 8, 8}, {7.49, 7, 7}, {-2.7, -3, 0}, {-2.5, -3, 0}, {-2.49, -2, 0}, {300, 127, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lw::spots::MeanToElement<int8_t>(c.mean), c.asChar) << c.mean;
        EXPECT_EQ(lw::spots::MeanToElement<uint8_t>(c.mean), c.asByte) << c.mean;
    }
    EXPECT_EQ(lw::spots::MeanToElement<int32_t>(-123456.5), -123457);
    EXPECT_FLOAT_EQ(lw::spots::MeanToElement<float>(-2.7), -2.7f);
}

TEST(SpotMeans, TheAccumulationAddsEveryChannelOfARun)
{
    // Two channels interleaved, every second pixel of a line (a step of two pixels).
    const int16_t line[] = {1, -10, 2, -20, 3, -30, 4, -40, 5, -50, 6, -60};
    double sums[2] = {100, 0};
    lw::spots::AccumulateLine(ptShort, reinterpret_cast<const BYTE*>(line), 3, 8, 2, 2, sums);
    EXPECT_DOUBLE_EQ(sums[0], 100 + 1 + 3 + 5);
    EXPECT_DOUBLE_EQ(sums[1], -10 - 30 - 50);
}

TEST_F(SpotWorkerTest, MeansOfEveryPixelTypeMatchSumsOverTheSpot)
{
    for (int type : {ptByte, ptChar, ptWord, ptShort, ptDoubleword, ptLong, ptFloat, ptDouble}) {
        SCOPED_TRACE(type);
        CLumwiseDoc* doc = NewDoc(type, {lw::PixelTypeBytes(type) * 8, 2, 24, 20, 3});
        ASSERT_NE(doc, nullptr);
        CLumwiseView* view = ViewOf(doc);
        ASSERT_NE(view, nullptr);
        view->m_current[4] = 2;
        CAnnRect* a = AddSpot(view, 2, 3, 12, 6);
        CAnnRect* b = AddSpot(view, 10, 10, 11, 19);
        CRois* rois = FindRois(doc);
        ASSERT_NE(rois, nullptr);
        EXPECT_EQ(a->m_nIndex, 1);
        EXPECT_EQ(b->m_nIndex, 2);
        rois->OnManualEnableAverage_(TRUE);
        CLumwiseDoc* average = rois->GetAverageDoc();
        ASSERT_NE(average, nullptr);
        Measure(rois);
        ASSERT_TRUE(rois->m_bResultsReady);
        EXPECT_EQ(rois->m_AreaPixels[0], 30u);
        EXPECT_EQ(rois->m_AreaPixels[1], 9u);
        for (int c = 0; c < 2; ++c) {
            const CAnnRect* spots[] = {a, b};
            for (int s = 0; s < 2; ++s) {
                const double mean = Mean(type, spots[s], c, 2);
                EXPECT_NEAR((*rois->m_Results[s])[c], mean, 1e-9) << "spot " << s << " channel " << c;
                EXPECT_DOUBLE_EQ(AverageAt(average, c, 0, s), Stored(type, mean))
                    << "spot " << s << " channel " << c;
            }
        }
        EXPECT_EQ(rois->m_nProgress.load(), 100);
        doc->OnCloseDocument(false);
    }
}

// The spots' worker is document work: once none is busy, the spots changed last are measured.
TEST_F(SpotWorkerTest, TheMeasurementIsDocumentWorkUntilTheResultsAreIn)
{
    CLumwiseDoc* doc = NewDoc(ptWord, {16, 1, 64, 48, 8});
    ASSERT_NE(doc, nullptr);
    CLumwiseView* view = ViewOf(doc);
    CAnnRect* spot = AddSpot(view, 2, 3, 60, 40);
    CRois* rois = FindRois(doc);
    ASSERT_NE(rois, nullptr);
    rois->OnManualEnableAverage_(TRUE);
    CLumwiseDoc* average = rois->GetAverageDoc();
    ASSERT_NE(average, nullptr);
    for (int z : {5, 1}) {
        SCOPED_TRACE(z);
        view->m_current[4] = z;
        rois->SetInvalid();
        ASSERT_TRUE(lw::test::PumpUntil([] { return !lw::DocumentWorkBusy(); }));
        EXPECT_FALSE(rois->IsDocumentWorkBusy());
        EXPECT_DOUBLE_EQ(AverageAt(average, 0, 0, 0), Stored(ptWord, Mean(ptWord, spot, 0, z)));
    }
    rois->StopThread();
    EXPECT_FALSE(rois->IsDocumentWorkBusy());
    doc->OnCloseDocument(false);
}

// A new date of the source reaches the result documents at once, not only at their next
// measurement.
TEST_F(SpotWorkerTest, TheResultDocumentsTakeTheSourcesNewDate)
{
    CLumwiseDoc* doc = NewDoc(ptWord, {16, 1, 32, 24, 4});
    ASSERT_NE(doc, nullptr);
    AddSpot(ViewOf(doc), 2, 3, 20, 20);
    CRois* rois = FindRois(doc);
    ASSERT_NE(rois, nullptr);
    rois->OnManualEnableAverage_(TRUE);
    ASSERT_TRUE(lw::test::PumpUntil([] { return !lw::DocumentWorkBusy(); }));
    CLumwiseDoc* average = rois->GetAverageDoc();
    ASSERT_NE(average, nullptr);
    const long long date = 1700000000LL * 10000;
    doc->SetDate(date);
    EXPECT_EQ(static_cast<long long>(average->m_date), date);
    CString text;
    average->m_infoList.GetText(text, "history\tdateGMT", "");
    CString expected;
    doc->m_infoList.GetText(expected, "history\tdateGMT", "");
    EXPECT_EQ(text, expected);
    rois->StopThread();
    doc->OnCloseDocument(false);
}

TEST_F(SpotWorkerTest, SignedMeansRoundAwayFromZero)
{
    CLumwiseDoc* doc = NewDoc(ptChar, {8, 1, 10, 4});
    ASSERT_NE(doc, nullptr);
    // Row 0: seven -3 and three -2 (mean -2.7); row 1: five -3 and five -2 (mean -2.5).
    lw::test::ForEachSample(doc, true, [&](BYTE* p, int, int x, int y, int, int) {
        *reinterpret_cast<int8_t*>(p) = static_cast<int8_t>(y == 0 ? (x < 7 ? -3 : -2) : (x < 5 ? -3 : -2));
    });
    CLumwiseView* view = ViewOf(doc);
    AddSpot(view, 0, 0, 10, 1);
    AddSpot(view, 0, 1, 10, 2);
    CRois* rois = FindRois(doc);
    rois->OnManualEnableAverage_(TRUE);
    Measure(rois);
    EXPECT_DOUBLE_EQ((*rois->m_Results[0])[0], -2.7);
    EXPECT_DOUBLE_EQ(AverageAt(rois->GetAverageDoc(), 0, 0, 0), -3);
    EXPECT_DOUBLE_EQ(AverageAt(rois->GetAverageDoc(), 0, 0, 1), -3);
}

TEST_F(SpotWorkerTest, AGraphAxisGivesAnAverageDocumentAlongIt)
{
    CLumwiseDoc* doc = NewDoc(ptWord, {16, 2, 24, 20, 5});
    ASSERT_NE(doc, nullptr);
    doc->m_strLabel[4] = "z";
    doc->m_strUnit[4] = "um";
    doc->m_dScale[4] = 2.5;
    CLumwiseView* view = ViewOf(doc);
    view->m_current[4] = 3;
    CAnnRect* a = AddSpot(view, 0, 0, 4, 4);
    CAnnRect* b = AddSpot(view, 5, 5, 9, 8);
    b->SetName("cell\tB");
    CRois* rois = FindRois(doc);
    GraphAverageAlongZ(rois);
    CLumwiseDoc* average = rois->GetAverageDoc();
    ASSERT_NE(average, nullptr);
    EXPECT_EQ(average->GetTitle(), "Spots in source");
    EXPECT_EQ(average->GetDocOwner(), static_cast<ILwDocOwner*>(rois));
    // (bits, channels, 5 planes, 2 spots): axis 2 carries the source's z, axis 3 the spots.
    ASSERT_EQ(average->m_nDims, 4);
    EXPECT_EQ(average->m_aSize[0], 16);
    EXPECT_EQ(average->m_aSize[1], 2);
    EXPECT_EQ(average->m_aSize[2], 5);
    EXPECT_EQ(average->m_aSize[3], 2);
    EXPECT_EQ(average->m_nDataType, ptWord);
    EXPECT_EQ(average->m_strLabel[0], "mean intensity");
    EXPECT_EQ(average->m_strLabel[2], "z");
    EXPECT_EQ(average->m_strUnit[2], "um");
    EXPECT_DOUBLE_EQ(average->m_dScale[2], 2.5);
    EXPECT_EQ(average->m_strLabel[3], "spots");
    EXPECT_DOUBLE_EQ(average->m_dScale[3], 0.0);
    ASSERT_EQ(average->m_aPositionText[3].GetSize(), 2);
    EXPECT_EQ(average->m_aPositionText[3][0], "1");
    EXPECT_EQ(average->m_aPositionText[3][1], "cell B");
    ASSERT_GE(average->m_aColumnData.GetSize(), 2);
    EXPECT_EQ(static_cast<COLORREF>(average->m_aColumnData[0]), a->m_crColor);
    EXPECT_EQ(static_cast<COLORREF>(average->m_aColumnData[1]), b->m_crColor);
    EXPECT_NE(a->m_crColor, b->m_crColor);
    ASSERT_NE(average->m_pMetaData, nullptr);
    VARIANT name;
    ::VariantInit(&name);
    if (SUCCEEDED(average->m_pMetaData->get_ValueByID(6, 3, 2, &name)) && name.vt == VT_BSTR)
        EXPECT_EQ(CString(name.bstrVal), "cell B");
    ::VariantClear(&name);
    // Every plane of the graph axis is measured; the table holds the view's plane.
    Measure(rois);
    for (int z = 0; z < 5; ++z)
        EXPECT_DOUBLE_EQ(AverageAt(average, 1, z, 0), Stored(ptWord, Mean(ptWord, a, 1, z))) << z;
    EXPECT_NEAR((*rois->m_Results[1])[0], Mean(ptWord, b, 0, 3), 1e-9);
    EXPECT_EQ(rois->m_nAveragePasses.load(), 10);

    // A renamed spot renames its index; back on the slice the document has three axes.
    b->SetName("nucleus");
    EXPECT_EQ(average->m_aPositionText[3][1], "nucleus");
    {
        CRoisStopDuringChange lock(rois, CSemLock::eLockExclusive);
        rois->SetDimOption(4, vkCurrentSlice);
    }
    ASSERT_EQ(rois->GetAverageDoc(), average);
    EXPECT_EQ(average->m_nDims, 3);
    EXPECT_EQ(average->m_aSize[2], 2);
    EXPECT_EQ(average->m_strLabel[2], "spots");
    Measure(rois);
    EXPECT_DOUBLE_EQ(AverageAt(average, 0, 0, 1), Stored(ptWord, Mean(ptWord, b, 0, 3)));
}

// The average document's view shows the channel of the source's view, and the other way round.
TEST_F(SpotWorkerTest, TheAverageViewFollowsTheSourceViewsChannel)
{
    CLumwiseDoc* doc = NewDoc(ptWord, {16, 3, 24, 20, 5});
    ASSERT_NE(doc, nullptr);
    CLumwiseView* view = ViewOf(doc);
    AddSpot(view, 0, 0, 4, 4);
    CRois* rois = FindRois(doc);
    GraphAverageAlongZ(rois);
    CLumwiseDoc* average = rois->GetAverageDoc();
    ASSERT_NE(average, nullptr);
    CLumwiseView* graph = ViewOf(average);
    ASSERT_NE(graph, nullptr);
    ASSERT_NE(graph->m_pPort, nullptr);
    ASSERT_EQ(graph->m_nViewNumber, view->m_nViewNumber);
    for (int channel : {0, 2}) {
        ASSERT_TRUE(view->SetCurrent(1, channel, TRUE, -1));
        EXPECT_EQ(graph->m_current[1], channel);
    }
    ASSERT_TRUE(graph->SetCurrent(1, 1, TRUE, -1));
    EXPECT_EQ(view->m_current[1], 1);
    // Without Synchronize the channel stays the view's own.
    view->m_nSynchronize = 0;
    ASSERT_TRUE(view->SetCurrent(1, 0, TRUE, -1));
    EXPECT_EQ(graph->m_current[1], 1);
}

// The frame of a result document's view in its parent's client area.
CRect PlaceOf(CLumwiseDoc* doc)
{
    auto* view = dynamic_cast<CLumwiseView*>(doc ? doc->GetFirstView() : nullptr);
    CFrameWnd* frame = view ? view->GetParentFrame() : nullptr;
    CRect place(0, 0, 0, 0);
    if (!frame || !frame->GetParent())
        return place;
    frame->GetWindowRect(&place);
    frame->GetParent()->ScreenToClient(&place);
    return place;
}

void MoveFrameOf(CLumwiseDoc* doc, const CRect& place)
{
    auto* view = dynamic_cast<CLumwiseView*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    view->GetParentFrame()->SetWindowPos(nullptr, place.left, place.top, place.Width(), place.Height(),
                                         SWP_NOZORDER | SWP_NOACTIVATE);
}

// Closed as its close box does, with nothing to save.
void CloseViewOf(CLumwiseDoc* doc)
{
    auto* view = dynamic_cast<CLumwiseView*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    CSaveAll::m_bSaveNone = 1;
    view->GetParentFrame()->SendMessage(WM_CLOSE);
    CSaveAll::m_bSaveNone = 0;
}

// The documents in the image frames of the program, which ask the documents before they close.
class SpotResultWindowTest : public SpotWorkerTest
{
  protected:
    SpotResultWindowTest() { frameClass = RUNTIME_CLASS(CChildFrame); }
};

// A result window the user closed leaves its place behind; the next one of its kind opens there.
// Line profiles without a place open in the top left third of the frames' area.
TEST_F(SpotResultWindowTest, ResultWindowsOpenWhereTheLastOnesWereClosed)
{
    auto& settings = lw::TheAppProfile();
    settings.WriteProfileString("Spot", "GraphPos", nullptr);
    settings.WriteProfileString("Spot", "ProfilePos", nullptr);
    CLumwiseDoc* doc = NewDoc(ptByte, {8, 1, 40, 30, 5});
    ASSERT_NE(doc, nullptr);
    CLumwiseView* view = ViewOf(doc);
    AddSpot(view, 0, 0, 4, 4);
    ASSERT_NE(CAnnotateTool::SetAnnotationsInfo(
                  view, "", "Annotation\tAnnPolyLine\t2\t0\t10\t10\t10\t1\t0\t1\tline\t0\t1\n"),
              nullptr);
    CRois* rois = FindRois(doc);
    ASSERT_NE(rois, nullptr);

    rois->OnManualEnableProfile_(TRUE);
    CLumwiseDoc* lines = rois->GetProfileDoc();
    ASSERT_NE(lines, nullptr);
    CRect area;
    ViewOf(lines)->GetParentFrame()->GetParent()->GetClientRect(&area);
    EXPECT_EQ(PlaceOf(lines), CRect(0, 0, area.Width() / 3, area.Height() / 3));
    const CRect linesPlace(20, 30, 320, 230);
    MoveFrameOf(lines, linesPlace);
    CloseViewOf(lines);
    EXPECT_EQ(rois->GetProfileDoc(), nullptr);
    EXPECT_FALSE(rois->m_btnEnableProfile.GetCheck());
    EXPECT_EQ(settings.GetProfileString("Spot", "ProfilePos", ""), "20,30,320,230");
    rois->OnManualEnableProfile_(TRUE);
    ASSERT_NE(rois->GetProfileDoc(), nullptr);
    EXPECT_EQ(PlaceOf(rois->GetProfileDoc()), linesPlace);

    GraphAverageAlongZ(rois);
    CLumwiseDoc* average = rois->GetAverageDoc();
    ASSERT_NE(average, nullptr);
    const CRect graphPlace(50, 60, 450, 360);
    MoveFrameOf(average, graphPlace);
    CloseViewOf(average);
    // Averaging is on: the document outlives its window, back on the visible slice.
    ASSERT_EQ(rois->GetAverageDoc(), average);
    EXPECT_EQ(average->GetViewCount(), 0);
    EXPECT_EQ(rois->GetDimOption(4), vkCurrentSlice);
    EXPECT_EQ(settings.GetProfileString("Spot", "GraphPos", ""), "50,60,450,360");
    GraphAverageAlongZ(rois);
    rois->OnButtonShowChannelDoc();
    ASSERT_EQ(average->GetViewCount(), 1);
    EXPECT_EQ(PlaceOf(average), graphPlace);

    // Switched off, the windows go and leave their places too.
    MoveFrameOf(average, CRect(5, 6, 305, 206));
    MoveFrameOf(rois->GetProfileDoc(), CRect(7, 8, 207, 108));
    rois->OnManualEnableAverage_(FALSE);
    rois->OnManualEnableProfile_(FALSE);
    EXPECT_EQ(rois->GetAverageDoc(), nullptr);
    EXPECT_EQ(rois->GetProfileDoc(), nullptr);
    EXPECT_EQ(settings.GetProfileString("Spot", "GraphPos", ""), "5,6,305,206");
    EXPECT_EQ(settings.GetProfileString("Spot", "ProfilePos", ""), "7,8,207,108");
}

// The average graph's position on its spots axis picks that spot in the image.
TEST_F(SpotWorkerTest, TheAverageGraphsSpotPositionSelectsTheSpot)
{
    CLumwiseDoc* doc = NewDoc(ptByte, {8, 1, 24, 20, 5});
    ASSERT_NE(doc, nullptr);
    CLumwiseView* view = ViewOf(doc);
    CAnnRect* a = AddSpot(view, 0, 0, 4, 4);
    CAnnRect* b = AddSpot(view, 5, 5, 9, 8);
    CRois* rois = FindRois(doc);
    GraphAverageAlongZ(rois);
    CLumwiseDoc* average = rois->GetAverageDoc();
    ASSERT_NE(average, nullptr);
    CLumwiseView* graph = ViewOf(average);
    ASSERT_NE(graph, nullptr);
    view->TrackSetFocus(a, false);
    ASSERT_TRUE(a->m_bSelected);
    ASSERT_TRUE(graph->SetCurrent(3, 1, TRUE, -1));
    EXPECT_TRUE(b->m_bSelected);
    EXPECT_FALSE(a->m_bSelected);
}

// A new result window opens on the channel that the image's view shows.
TEST_F(SpotWorkerTest, ANewResultWindowShowsTheSourceViewsChannel)
{
    CLumwiseDoc* doc = NewDoc(ptWord, {16, 3, 24, 20, 5});
    ASSERT_NE(doc, nullptr);
    CLumwiseView* view = ViewOf(doc);
    ASSERT_TRUE(view->SetCurrent(1, 2, TRUE, -1));
    AddSpot(view, 0, 0, 4, 4);
    ASSERT_NE(CAnnotateTool::SetAnnotationsInfo(
                  view, "", "Annotation\tAnnPolyLine\t2\t0\t10\t10\t10\t1\t0\t1\tline\t0\t1\n"),
              nullptr);
    CRois* rois = FindRois(doc);
    GraphAverageAlongZ(rois);
    rois->OnManualEnableProfile_(TRUE);
    for (CLumwiseDoc* result : {rois->GetAverageDoc(), rois->GetProfileDoc()}) {
        ASSERT_NE(result, nullptr);
        CLumwiseView* shown = ViewOf(result);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->m_current[1], 2) << result->GetTitle();
    }
}

// The line-profile document names and colours its rows after the poly-lines, as the average
// document does after the spots, and carries the source's date.
TEST_F(SpotWorkerTest, TheProfileRowsCarryTheLinesNamesAndColours)
{
    CLumwiseDoc* doc = NewDoc(ptByte, {8, 1, 40, 30});
    ASSERT_NE(doc, nullptr);
    const long long date = 1700000000LL * 10000;
    doc->SetDate(date);
    CLumwiseView* view = ViewOf(doc);
    AddSpot(view, 0, 0, 4, 4);
    ASSERT_NE(CAnnotateTool::SetAnnotationsInfo(
                  view, "", "Annotation\tAnnPolyLine\t2\t0\t10\t10\t10\t1\t0\t1\tfirst\t255\t1\n"),
              nullptr);
    ASSERT_NE(CAnnotateTool::SetAnnotationsInfo(
                  view, "", "Annotation\tAnnPolyLine\t2\t0\t20\t30\t20\t1\t0\t1\tsecond\t65280\t1\n"),
              nullptr);
    CRois* rois = FindRois(doc);
    ASSERT_EQ(rois->m_PolyLines.GetSize(), 2);
    rois->OnManualEnableProfile_(TRUE);
    CLumwiseDoc* lines = rois->GetProfileDoc();
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(lines->m_aSize[3], 2);
    ASSERT_EQ(lines->m_aPositionText[3].GetSize(), 2);
    ASSERT_GE(lines->m_aColumnData.GetSize(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(lines->m_aPositionText[3][i], rois->m_PolyLines[i]->m_strName) << i;
        EXPECT_EQ(static_cast<COLORREF>(lines->m_aColumnData[i]), rois->m_PolyLines[i]->m_crColor) << i;
    }
    EXPECT_EQ(lines->m_aPositionText[3][1], "second");
    EXPECT_EQ(static_cast<long long>(lines->m_date), date);
    // A renamed line renames its row.
    rois->m_PolyLines[0]->SetName("renamed");
    EXPECT_EQ(lines->m_aPositionText[3][0], "renamed");
    rois->m_PolyLines[1]->SetColor(RGB(1, 2, 3));
    EXPECT_EQ(static_cast<COLORREF>(lines->m_aColumnData[1]), RGB(1, 2, 3));
}

TEST_F(SpotWorkerTest, ListNumbersStayInOrderAndTheLastSpotClosesTheAverage)
{
    CLumwiseDoc* doc = NewDoc(ptByte, {8, 1, 30, 20});
    CLumwiseView* view = ViewOf(doc);
    CAnnRect* a = AddSpot(view, 0, 0, 2, 2);
    CAnnRect* b = AddSpot(view, 3, 3, 5, 5);
    CRois* rois = FindRois(doc);
    auto* c = new CAnnRect(view, CPoint(1, 1), 9);
    c->AddToList(0); // in front: the others move up
    EXPECT_EQ(c->m_nIndex, 1);
    EXPECT_EQ(a->m_nIndex, 2);
    EXPECT_EQ(b->m_nIndex, 3);
    EXPECT_EQ(a->m_strName, "2");
    rois->OnManualEnableAverage_(TRUE);
    ASSERT_NE(rois->GetAverageDoc(), nullptr);
    delete a; // the middle one
    EXPECT_EQ(rois->GetCount(), 2);
    EXPECT_EQ(c->m_nIndex, 1);
    EXPECT_EQ(b->m_nIndex, 2);
    EXPECT_EQ(rois->GetAverageDoc()->m_aSize[2], 2);
    delete b;
    delete c;
    EXPECT_EQ(rois->GetCount(), 0);
    EXPECT_EQ(rois->GetAverageDoc(), nullptr);
}

TEST_F(SpotWorkerTest, TheSpotLockAbortsAPassAndNestedLocksMakeDocumentsOnceOutermost)
{
    CLumwiseDoc* doc = NewDoc(ptByte, {8, 1, 30, 20});
    CLumwiseView* view = ViewOf(doc);
    AddSpot(view, 0, 0, 2, 2);
    CRois* rois = FindRois(doc);
    {
        CRoisStopDuringChange outer(doc, CSemLock::eLockExclusive);
        rois->m_bManualAverage = TRUE;
        rois->m_btnEnableAverage.SetCheck(1);
        {
            CRoisStopDuringChange inner(view, CSemLock::eLockExclusive);
            EXPECT_EQ(rois->m_lockRois.GetLockCount(), 2);
        }
        // The inner release made no document. (It marked the results invalid, but the worker may
        // already have taken that and given the pass up, so the mark is not checked here.)
        EXPECT_EQ(rois->GetAverageDoc(), nullptr);
        // Meanwhile the worker cannot take the lock: it gives up the pass. Nothing shows the
        // attempt, so it is given the time to make one.
        ::Sleep(50);
    }
    EXPECT_NE(rois->GetAverageDoc(), nullptr);
    Measure(rois);
    EXPECT_TRUE(rois->m_bResultsReady);
    // Locks on documents without spots, or on nothing, do nothing.
    CLumwiseDoc* plain = NewDoc(ptByte, {8, 1, 4, 4});
    CRoisStopDuringChange none(plain, CSemLock::eLockExclusive);
    EXPECT_EQ(none.m_pDoc, nullptr);
    CRoisStopDuringChange nothing(static_cast<CAnnRoi*>(nullptr), CSemLock::eLockExclusive);
    EXPECT_EQ(nothing.m_pDoc, nullptr);
}

TEST_F(SpotWorkerTest, InfoLinesCarryTheSwitchesToAnEmptyPrefix)
{
    CLumwiseDoc* doc = NewDoc(ptByte, {8, 1, 30, 20, 4, 3});
    CLumwiseView* view = ViewOf(doc);
    AddSpot(view, 0, 0, 2, 2);
    CRois* rois = FindRois(doc);
    {
        CRoisStopDuringChange lock(rois, CSemLock::eLockExclusive);
        rois->m_bManualAverage = TRUE;
        rois->SetDimOption(4, vkCreateGraph);
        rois->SetDimOption(5, vkCurrentSlice);
    }
    CString text;
    rois->GetInfo(text, "document", 0);
    EXPECT_EQ(text, "document\tdocument\taverage\t1\t1\t0\ndocument\tdocument\tprofile\t1\n");
    CLumwiseDoc* other = NewDoc(ptByte, {8, 1, 30, 20, 4, 3});
    AddSpot(ViewOf(other), 0, 0, 2, 2);
    CRois* target = FindRois(other);
    target->SetInfo(text, "document"); // "documentdocument\taverage" is not there
    EXPECT_EQ(target->m_bManualAverage, 0);
    target->SetInfo(text, "");
    EXPECT_EQ(target->m_bManualAverage, 1);
    EXPECT_EQ(target->GetDimOption(4), vkCreateGraph);
    EXPECT_EQ(target->GetDimOption(5), vkCurrentSlice);
    EXPECT_NE(target->GetAverageDoc(), nullptr);
}

TEST_F(SpotWorkerTest, SpotsChangingWhileTheWorkerMeasures)
{
    CLumwiseDoc* doc = NewDoc(ptWord, {16, 2, 64, 48, 6});
    CLumwiseView* view = ViewOf(doc);
    std::vector<CAnnRect*> spots;
    for (int i = 0; i < 6; ++i)
        spots.push_back(AddSpot(view, i * 8, i * 5, i * 8 + 7, i * 5 + 9));
    CRois* rois = FindRois(doc);
    GraphAverageAlongZ(rois);
    for (int round = 0; round < 40; ++round) {
        CAnnRect* s = spots[round % spots.size()];
        {
            // Changes of spots are made under the spot lock, as the view's callers do.
            CRoisStopDuringChange lock(s, CSemLock::eLockExclusive);
            s->Move(CSize(round % 2 ? -1 : 1, 0), false);
        }
        if (round % 7 == 3) {
            delete spots.back();
            spots.pop_back();
            spots.push_back(AddSpot(view, 3, 3, 9 + round % 5, 12));
        }
        if (round == 20) {
            // Closing the average while the worker may be writing it, then making it again.
            rois->OnManualEnableAverage_(FALSE);
            EXPECT_EQ(rois->GetAverageDoc(), nullptr);
            rois->OnManualEnableAverage_(TRUE);
        }
        lw::test::PumpUntil(lw::test::Settled());
    }
    Measure(rois);
    CLumwiseDoc* average = rois->GetAverageDoc();
    ASSERT_NE(average, nullptr);
    ASSERT_EQ(rois->GetCount(), static_cast<int>(spots.size()));
    for (int s = 0; s < rois->GetCount(); ++s) {
        auto* spot = static_cast<CAnnRect*>(rois->GetRoi(s));
        for (int z = 0; z < 6; ++z)
            EXPECT_DOUBLE_EQ(AverageAt(average, 1, z, s), Stored(ptWord, Mean(ptWord, spot, 1, z)))
                << s << " " << z;
    }
}

TEST_F(SpotWorkerTest, KeysAndDragsChangeASpotUnderTheSpotLockWhileTheWorkerMeasures)
{
    // A big spot graphed along many planes: its walk is long, so the changes land inside passes.
    CLumwiseDoc* doc = NewDoc(ptWord, {16, 2, 160, 120, 64});
    ASSERT_NE(doc, nullptr);
    CLumwiseView* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->m_hWnd);
    view->SetViewPort(vpm2DImage);
    auto* port = dynamic_cast<CView2DPort*>(view->m_pPort);
    ASSERT_NE(port, nullptr);
    port->m_dZoom = 2.0;
    lw::test::PumpUntil(lw::test::Settled());
    CAnnRect* spot = AddSpot(view, 30, 20, 130, 100);
    AddSpot(view, 0, 0, 4, 4);
    CRois* rois = FindRois(doc);
    GraphAverageAlongZ(rois);
    view->TrackSetFocus(spot, false);
    auto range = [&] {
        const CIndexRange& r = spot->m_range;
        return std::to_string(r.m_begin[2]) + "," + std::to_string(r.m_begin[3]) + " " +
               std::to_string(r.m_end[2]) + "," + std::to_string(r.m_end[3]);
    };
    auto key = [&](UINT k) { ::SendMessageA(view->m_hWnd, WM_KEYDOWN, k, 1); };
    // A drag with the left button through the view's own messages; the tracker rectangle is the
    // one the view's painting gives the spot.
    auto drag = [&](CPoint from, CSize by) {
        spot->RoiToRect(spot->m_rect, spot->m_range);
        const CPoint to = from + by;
        ::PostMessageA(view->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
        ::PostMessageA(view->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
        ::SendMessageA(view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    };
    auto middle = [&] {
        spot->RoiToRect(spot->m_rect, spot->m_range);
        return spot->m_rect.CenterPoint();
    };
    auto corner = [&] {
        spot->RoiToRect(spot->m_rect, spot->m_range);
        // The top-left handle, outside the rectangle (the label lies at the bottom right).
        return spot->m_rect.TopLeft() - CPoint(1, 1);
    };
    for (int round = 0; round < 10; ++round) {
        const int s = round % 2 ? -1 : 1;
        key(s > 0 ? VK_RIGHT : VK_LEFT);
        key(s > 0 ? VK_DOWN : VK_UP);
        drag(middle(), CSize(4 * s, 2 * s));
        drag(corner(), CSize(2 * s, 2 * s));
        EXPECT_EQ(range(), s > 0 ? "34,23 133,102" : "30,20 130,100") << round;
        lw::test::PumpUntil(lw::test::Settled());
    }
    Measure(rois);
    CLumwiseDoc* average = rois->GetAverageDoc();
    ASSERT_NE(average, nullptr);
    for (int z = 0; z < 64; ++z)
        EXPECT_DOUBLE_EQ(AverageAt(average, 1, z, 0), Stored(ptWord, Mean(ptWord, spot, 1, z))) << z;
}

TEST_F(SpotWorkerTest, AFailureOfTheWorkerIsShownOnTheGuiThreadAndEndsTheWaits)
{
    lw::test::Boxes boxes;
    CLumwiseDoc* doc = NewDoc(ptByte, {8, 1, 30, 20});
    AddSpot(ViewOf(doc), 0, 0, 3, 3);
    CRois* rois = FindRois(doc);
    rois->OnManualEnableAverage_(TRUE);
    ASSERT_TRUE(rois->WaitForDone(20000));
    // A pixel type without typed routines makes the accumulation throw.
    {
        CSemLock hold(doc->m_lockBuffer, CSemLock::eLockExclusive);
        doc->m_nDataType = ptComplex;
    }
    rois->SetInvalid();
    EXPECT_TRUE(rois->WaitForDone(20000));
    EXPECT_TRUE(lw::test::PumpUntil([&] { return !boxes.texts.empty(); }));
    EXPECT_TRUE(boxes.Saw("The spots could not be measured"));
    EXPECT_FALSE(rois->GetWorkerError().IsEmpty());
    {
        CSemLock hold(doc->m_lockBuffer, CSemLock::eLockExclusive);
        doc->m_nDataType = ptByte;
    }
}

TEST_F(SpotWorkerTest, PictureOfTheAverageDocumentAsAGraph)
{
    CLumwiseDoc* doc = NewDoc(ptByte, {8, 2, 40, 30, 24});
    ASSERT_NE(doc, nullptr);
    doc->put_ColorSchemes(lw::test::TwoColourSchemes());
    CLumwiseView* view = ViewOf(doc);
    AddSpot(view, 0, 0, 10, 10);
    AddSpot(view, 20, 10, 30, 25);
    CRois* rois = FindRois(doc);
    GraphAverageAlongZ(rois);
    Measure(rois);
    CLumwiseDoc* average = rois->GetAverageDoc();
    ASSERT_NE(average, nullptr);
    // The average along z of spot 0, shown by a 1-D view of its own.
    lw::test::ViewWindow window(average, 420, 260);
    ASSERT_NE(window.view, nullptr);
    window.view->SetViewPort(vpm1DGraph);
    auto* port = dynamic_cast<CView1DPort*>(window.view->m_pPort);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->GraphAxis(), 2);
    Picture picture(420, 260);
    window.Draw(picture);
    const char* dump = std::getenv("QZ_UI_DUMP");
    const std::filesystem::path folder = dump && *dump ? dump : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "spot-average-graph.png").string();
    ASSERT_TRUE(picture.SavePng(path)) << path;
    std::printf("picture of the spots' averages: %s\n", path.c_str());
    int drawn = 0;
    const CRect g = port->m_graph;
    for (int x = g.left; x < g.right; ++x)
        for (int y = g.top; y < g.bottom; ++y)
            drawn += picture.At(x, y) != 0;
    EXPECT_GT(drawn, g.Width());
}

} // namespace

namespace
{

TEST_F(SpotWorkerTest, TheSwitchesDecideWhetherThereIsWorkAndWhichDocumentsLive)
{
    CLumwiseDoc* doc = NewDoc(ptByte, {8, 1, 30, 20});
    AddSpot(ViewOf(doc), 0, 0, 3, 3);
    CRois* rois = FindRois(doc);
    ASSERT_TRUE(rois->WaitForDone(20000));
    // With both switches off nothing is to be done.
    rois->OnManualEnableProfile_(FALSE);
    ASSERT_TRUE(rois->WaitForDone(20000));
    EXPECT_EQ(rois->m_btnEnableAverage.GetCheck(), 0);
    rois->SetInvalid();
    EXPECT_FALSE(rois->IsInvalid());
    // A script's request makes the average; its last reference gone, the posted switch closes it.
    rois->AutoEnableAverage();
    CLumwiseDoc* average = rois->GetAverageDoc();
    ASSERT_NE(average, nullptr);
    EXPECT_EQ(rois->m_btnEnableAverage.GetCheck(), 1);
    rois->OnAddRefOwnedDoc(average);
    rois->OnReleaseOwnedDoc(average);
    EXPECT_TRUE(lw::test::PumpUntil([&] { return rois->GetAverageDoc() == nullptr; }));
    EXPECT_EQ(rois->m_btnEnableAverage.GetCheck(), 0);
}

} // namespace

namespace
{

TEST_F(SpotWorkerTest, ASpotWithoutPixelsMeasuresZero)
{
    CLumwiseDoc* doc = NewDoc(ptShort, {16, 2, 30, 20});
    CLumwiseView* view = ViewOf(doc);
    AddSpot(view, 40, 2, 50, 6); // right of the image: every run is empty
    AddSpot(view, -3, 2, -1, 6); // left of it, ending at index -1
    AddSpot(view, -2, 4, -1, 5); // one pixel at x = -2
    CRois* rois = FindRois(doc);
    rois->OnManualEnableAverage_(TRUE);
    Measure(rois);
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(rois->m_AreaPixels[s], 0u);
        for (int c = 0; c < 2; ++c) {
            EXPECT_DOUBLE_EQ((*rois->m_Results[s])[c], 0.0);
            EXPECT_DOUBLE_EQ(AverageAt(rois->GetAverageDoc(), c, 0, s), 0.0);
        }
    }
}

} // namespace
