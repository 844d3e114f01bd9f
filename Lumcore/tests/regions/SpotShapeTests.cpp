// The ellipse, polygon, poly-line and point spots on a document's view: their text lines written
// and read back field by field, lines out of bounds, the pixels their iterators visit, corner
// edits and hit tests, and the line profile of a ramp for every pixel type.

#include "AnnEllipse.h"
#include "AnnPoint.h"
#include "AnnPolyLine.h"
#include "AnnPolygon.h"
#include "AnnRect.h"
#include "AnnotateTool.h"
#include "DocBlock.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LineProfile.h"
#include "LumwiseView.h"
#include "RoiIterator.h"
#include "Rois.h"
#include "SpotMask.h"

#include "DocTestUtil.h"
#include "TemplateTestUtil.h"

#include "PixelTypes.h"
#include "VkSi.h"
#include "mfc/CWinApp.h"
#include "win32/debug.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace
{

class SpotShapeTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzSpotShapes"};
    lw::test::TemplateWorkbench workbench;
    CLumwiseDoc* doc = nullptr;
    CLumwiseView* view = nullptr;

    void SetUp() override
    {
        workbench.Open(app, RUNTIME_CLASS(CLumwiseView), 800, 600);
        int sizes[6] = {8, 1, 64, 48, 1, 1};
        doc = IdsDocCreateDocument("shapes", ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
        ASSERT_NE(doc, nullptr);
        lw::test::Fill(doc);
        POSITION pos = doc->GetFirstViewPosition();
        view = pos ? dynamic_cast<CLumwiseView*>(doc->GetNextView(pos)) : nullptr;
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override { workbench.Close(app); }
    std::string Lines() const
    {
        return static_cast<const char*>(CAnnotateTool::GetAnnotationsInfo(view, "", 0));
    }
    template <class T> std::vector<T*> Spots() const
    {
        std::vector<T*> spots;
        CSemLock lock(view->m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = view->m_trackers.GetHeadPosition(); pos;)
            if (auto* spot = dynamic_cast<T*>(view->m_trackers.GetNext(pos)))
                spots.push_back(spot);
        return spots;
    }
    template <class T> T* Make(const std::string& line) const
    {
        return dynamic_cast<T*>(
            CAnnotateTool::SetAnnotationsInfo(view, "", ("Annotation\t" + line + "\n").c_str()));
    }
    // The pixels the spot's iterator visits in the first plane.
    static int64_t Visited(CAnnRoi* spot, CLumwiseDoc* doc)
    {
        CIndexRange range;
        range.m_begin.Clear(0);
        range.m_end.Clear(0);
        range.m_end[2] = doc->m_aSize[2];
        range.m_end[3] = doc->m_aSize[3];
        CPRoiIterator it(spot->GetIterator(range));
        int64_t n = 0;
        do {
            n += std::max(it->m_nCount, 0);
        } while (it->Next());
        return n;
    }
};

struct DebugLines {
    std::string text;
    lw::DebugOutputHandler saved;
    DebugLines()
    {
        saved = lw::SetDebugOutputHandler(
            [](const char* line, void* self) { static_cast<DebugLines*>(self)->text += line; }, this);
    }
    ~DebugLines() { lw::SetDebugOutputHandler(saved, nullptr); }
};

TEST_F(SpotShapeTest, EveryKindsLineReadsBackAsItWasWritten)
{
    const char* lines[] = {
        "AnnRect\t4\t12\t5\t9\t1\t0\t1\tnucleus\t255",
        "AnnEllipse\t30\t20\t40\t20\t30\t26\t0\t1\t3\tcell, \"big\"\t65280",
        "AnnPoint\t12\t7\t1\t0\t5\tA\t255",
        "AnnPolygon\t4\t5\t5\t20\t5\t12\t18\t5\t5\t1\t0\t2\ttriangle\t16711680",
        "AnnPolyLine\t3\t2\t40\t30\t40\t30\t10\t1\t0\t7\tprofile\t12345\t0",
    };
    std::string all;
    for (const char* line : lines)
        all += std::string("Annotation\t") + line + "\n";
    CAnnotateTool::SetAnnotationsInfo(view, "", all.c_str());
    EXPECT_EQ(Lines(), all);
    ASSERT_NE(doc->m_pRois, nullptr);
    EXPECT_EQ(doc->m_pRois->GetCount(), 5);

    // Field by field, for the shapes that are new.
    auto* ellipse = Spots<CAnnEllipse>().at(0);
    EXPECT_EQ(ellipse->m_aPosition[1][2], 40);
    EXPECT_EQ(ellipse->m_aPosition[2][3], 26);
    EXPECT_EQ(ellipse->m_bBleach, 0);
    EXPECT_EQ(ellipse->m_nBorderWidth, 3);
    EXPECT_STREQ(ellipse->m_strName, "cell, \"big\"");
    auto* point = Spots<CAnnPoint>().at(0);
    EXPECT_EQ(point->m_range.m_begin[2], 12);
    EXPECT_EQ(point->m_range.m_end[2], 13);
    EXPECT_EQ(point->m_range.m_end[3], 8);
    EXPECT_EQ(point->m_nBorderWidth, 5);
    auto* polygon = Spots<CAnnPolygon>().at(0);
    ASSERT_EQ(polygon->m_aIndex.size(), 4u);
    EXPECT_EQ(polygon->m_aIndex[2][2], 12);
    EXPECT_EQ(polygon->m_aIndex[2][3], 18);
    EXPECT_EQ(polygon->m_crColor, COLORREF(16711680));
    auto* line = Spots<CAnnPolyLine>().at(0);
    EXPECT_EQ(line->m_aIndex.size(), 3u);
    EXPECT_EQ(line->m_bShowLength, 0);
    EXPECT_STREQ(line->m_strName, "profile");
    EXPECT_EQ(line->m_nBorderWidth, 7);
}

TEST_F(SpotShapeTest, ShortLinesKeepTheDefaultsAndLinesOutOfBoundsAreSkipped)
{
    auto* point = Make<CAnnPoint>("AnnPoint\t12\t7");
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->m_bBleach, 1);
    EXPECT_EQ(point->m_nBleachMode, 0);
    EXPECT_EQ(point->m_nBorderWidth, 1);
    auto* ellipse = Make<CAnnEllipse>("AnnEllipse\t10\t10\t20\t10");
    ASSERT_NE(ellipse, nullptr);
    EXPECT_EQ(ellipse->m_aPosition[1][2], 20);
    EXPECT_EQ(ellipse->m_nBorderWidth, 1);
    // Corners the count promises but the line lacks are zero.
    auto* polygon = Make<CAnnPolygon>("AnnPolygon\t4\t1\t1\t9\t1");
    ASSERT_NE(polygon, nullptr);
    ASSERT_EQ(polygon->m_aIndex.size(), 4u);
    EXPECT_EQ(polygon->m_aIndex[1][2], 9);
    EXPECT_EQ(polygon->m_aIndex[3][2], 0);

    const size_t before = Spots<CAnnRoi>().size();
    DebugLines debug;
    const char* bad[] = {
        "AnnPolygon\t999999999\t1\t1",                  // more corners than a spot may hold
        "AnnPolygon\t-3\t1\t1",                         // a negative count
        "AnnPolyLine\t2\t1\t1\t5\t5\t1\t0\t5000\tw\t1", // a border width beyond the page's
        "AnnEllipse\t10\t10\t2000000000\t10\t10\t20",   // a position no plane has
        "AnnPoint\t99999999999999999999\t1",            // beyond the int range
        "AnnPoint\t3\t3\t7\t0\t1",                      // a bleach flag that is no flag
    };
    for (const char* line : bad)
        EXPECT_EQ(
            CAnnotateTool::SetAnnotationsInfo(view, "", (std::string("Annotation\t") + line + "\n").c_str()),
            nullptr)
            << line;
    EXPECT_EQ(Spots<CAnnRoi>().size(), before);
    EXPECT_NE(debug.text.find("\"AnnPolygon\" skipped"), std::string::npos) << debug.text;
    EXPECT_NE(debug.text.find("\"AnnPoint\" skipped"), std::string::npos) << debug.text;
}

TEST_F(SpotShapeTest, AHeaderMakesNoMoreSpotsThanTheLimit)
{
    const int saved = g_iSpotCountLimit;
    g_iSpotCountLimit = 3;
    std::string text;
    for (int i = 0; i < 5; ++i)
        text += "Annotation\tAnnPoint\t" + std::to_string(i) + "\t1\n";
    DebugLines debug;
    CAnnotateTool::SetAnnotationsInfo(view, "", text.c_str());
    g_iSpotCountLimit = saved;
    EXPECT_EQ(Spots<CAnnPoint>().size(), 3u);
    EXPECT_NE(debug.text.find("maximum number of spots"), std::string::npos);
}

TEST_F(SpotShapeTest, MicrometreLinesTurnBackIntoTheSamePixels)
{
    doc->m_dScale[2] = 6.4; // 0.1 um per pixel
    doc->m_dScale[3] = 9.6; // 0.2 um per pixel
    auto* polygon = Make<CAnnPolygon>("AnnPolygon\t4\t5\t5\t20\t5\t12\t18\t5\t5\t1\t0\t2\tt\t1");
    auto* ellipse = Make<CAnnEllipse>("AnnEllipse\t30\t20\t40\t20\t30\t26\t1\t0\t1\te\t2");
    auto* point = Make<CAnnPoint>("AnnPoint\t12\t7\t1\t0\t5\tA\t255");
    ASSERT_TRUE(polygon && ellipse && point);
    const CString um = point->GetInfoUm();
    EXPECT_STREQ(um, "1.200000\t1.400000\t1\t0\t5\tA\t255");
    for (CAnnRoi* spot : std::vector<CAnnRoi*>{polygon, ellipse, point}) {
        const CString pixels = spot->GetInfo(), micrometres = spot->GetInfoUm();
        spot->SetInfoUm(micrometres);
        EXPECT_STREQ(spot->GetInfo(), pixels);
    }
    // A scale of zero counts as one unit per pixel.
    doc->m_dScale[2] = 0.0;
    point->SetInfoUm("3\t1.4\t1\t0\t5\tA\t255");
    EXPECT_EQ(point->m_range.m_begin[2], 3);
    EXPECT_EQ(point->m_range.m_begin[3], 7);
}

TEST_F(SpotShapeTest, IteratorsVisitTheShapesPixels)
{
    auto* polygon = Make<CAnnPolygon>("AnnPolygon\t5\t10\t10\t30\t10\t30\t20\t10\t20\t10\t10");
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(Visited(polygon, doc), 20 * 10);
    auto* line = Make<CAnnPolyLine>("AnnPolyLine\t2\t5\t40\t25\t40\t1\t0\t1\t\t0\t1");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(Visited(line, doc), 20);
    auto* point = Make<CAnnPoint>("AnnPoint\t3\t4");
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(Visited(point, doc), 1);
    auto* ellipse = Make<CAnnEllipse>("AnnEllipse\t32\t24\t42\t24\t32\t30");
    ASSERT_NE(ellipse, nullptr);
    lw::spots::CSpotMask mask(64, 48);
    ellipse->FillMask(mask);
    EXPECT_EQ(Visited(ellipse, doc), mask.CountSet());
    EXPECT_NEAR(static_cast<double>(mask.CountSet()), M_PI * 10 * 6, M_PI * 10 * 6 * 0.2);
}

TEST_F(SpotShapeTest, PolygonCornersAreInsertedRemovedAndHit)
{
    auto* polygon = Make<CAnnPolygon>("AnnPolygon\t4\t10\t10\t40\t10\t25\t40\t10\t10");
    ASSERT_NE(polygon, nullptr);
    polygon->IndexToPoints(polygon->m_aPoints, polygon->m_aIndex);
    const std::vector<CPoint> p = polygon->m_aPoints;
    const CPoint inside((p[0].x + p[1].x + p[2].x) / 3, (p[0].y + p[1].y + p[2].y) / 3);
    EXPECT_EQ(polygon->OnHitTest(p[1]), 1);
    EXPECT_EQ(polygon->OnHitTest(inside), 4);
    EXPECT_EQ(polygon->OnHitTest(CPoint(p[2].x, p[2].y + 20)), -1);
    // Just outside the top edge: no hit, but the edge is selected.
    const CPoint nearEdge((p[0].x + p[1].x) / 2, p[0].y - 2);
    EXPECT_EQ(polygon->OnHitTest(nearEdge), -1);
    EXPECT_EQ(polygon->OnSelTest(nearEdge), 0);
    // A triangle keeps its corners.
    polygon->RemoveCorner(1);
    EXPECT_EQ(polygon->GetCornerCount(), 4);
    polygon->InsertCorner(1, nearEdge.x, nearEdge.y - 10);
    ASSERT_EQ(polygon->GetCornerCount(), 5);
    EXPECT_LT(polygon->m_aIndex[1][3], polygon->m_aIndex[0][3]);
    // Removing the closing repeat removes corner 0 and closes at the old corner 1.
    const CIndex old1 = polygon->m_aIndex[1];
    polygon->RemoveCorner(4);
    ASSERT_EQ(polygon->GetCornerCount(), 4);
    EXPECT_EQ(polygon->m_aIndex[0][2], old1[2]);
    EXPECT_EQ(polygon->m_aIndex[3][2], old1[2]);
    EXPECT_EQ(polygon->m_aIndex[3][3], old1[3]);
}

TEST_F(SpotShapeTest, SameShapeAndPositionFollowsTheKindsRules)
{
    auto* a = Make<CAnnPolygon>("AnnPolygon\t4\t1\t1\t9\t1\t5\t8\t1\t1");
    auto* b = Make<CAnnPolygon>("AnnPolygon\t4\t1\t1\t9\t1\t5\t8\t1\t1");
    auto* c = Make<CAnnPolygon>("AnnPolygon\t4\t9\t1\t5\t8\t1\t1\t9\t1");
    auto* l1 = Make<CAnnPolyLine>("AnnPolyLine\t3\t1\t1\t9\t1\t5\t8");
    auto* l2 = Make<CAnnPolyLine>("AnnPolyLine\t3\t5\t8\t9\t1\t1\t1");
    ASSERT_TRUE(a && b && c && l1 && l2);
    EXPECT_TRUE(a->AnnotationTypeAndPositionSameAs(b));
    EXPECT_FALSE(a->AnnotationTypeAndPositionSameAs(c));
    EXPECT_FALSE(a->AnnotationTypeAndPositionSameAs(l1));
    EXPECT_TRUE(l1->AnnotationTypeAndPositionSameAs(l2));
}

TEST_F(SpotShapeTest, PolyLineLengthsAndProfileLength)
{
    doc->m_dScale[2] = 32.0; // 0.5 per pixel on both axes
    doc->m_dScale[3] = 24.0;
    doc->m_strUnit[2] = doc->m_strUnit[3] = "um";
    auto* line = Make<CAnnPolyLine>("AnnPolyLine\t2\t10\t10\t40\t50\t1\t0\t1\tl\t0\t1");
    ASSERT_NE(line, nullptr);
    view->m_nUseUnits = 0;
    EXPECT_STREQ(line->GetLengthText(), CString("x:30, y:40"));
    view->m_nUseUnits = 1;
    EXPECT_STREQ(line->GetLengthText(), CFSi(25.0, 25.0, "um", ' ', 2));
    auto* straight = Make<CAnnPolyLine>("AnnPolyLine\t3\t0\t0\t0\t0\t10\t0");
    ASSERT_NE(straight, nullptr);
    EXPECT_EQ(straight->GetProfileLength(), 9);
}

// A ramp along x, the same in every channel but for an offset per channel.
template <class T> std::vector<T> Ramp(int columns, int rows, int channels)
{
    std::vector<T> data(static_cast<size_t>(columns) * rows * channels);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            for (int c = 0; c < channels; ++c)
                data[(static_cast<size_t>(y) * columns + x) * channels + c] =
                    static_cast<T>(x * 2 + c * 10 + y % 2);
    return data;
}

TEST(LineProfile, ARampIsSampledAlongTheLineForEveryPixelType)
{
    for (int type : {ptByte, ptChar, ptWord, ptShort, ptDoubleword, ptLong, ptFloat, ptDouble}) {
        lw::DispatchPixelType(type, [&]<class T>() {
            SCOPED_TRACE(type);
            const int columns = 30, rows = 20, channels = 2;
            const std::vector<T> data = Ramp<T>(columns, rows, channels);
            lw::spots::ProfilePlane plane;
            plane.base = reinterpret_cast<const BYTE*>(data.data());
            plane.channels = channels;
            plane.columns = columns;
            plane.rows = rows;
            plane.channelStep = sizeof(T);
            plane.xStep = sizeof(T) * channels;
            plane.yStep = plane.xStep * columns;
            // A horizontal line from (0, 10) to (10, 10): ten samples at x = 0 .. 9, the rest zero.
            const POINT line[] = {{0, 10}, {10, 10}};
            std::vector<T> row(20 * channels, T(99));
            lw::spots::SampleProfileT<T>(plane, line, 2, 1.0, 1, row.data(), 20);
            for (int i = 0; i < 20; ++i)
                for (int c = 0; c < channels; ++c)
                    EXPECT_EQ(row[i * channels + c], i < 10 ? T(i * 2 + c * 10) : T(0)) << i;
            // Three rows wide: rows 11, 10 and 9 (odd rows are one higher): the mean 2x + 10c + 2/3,
            // of which integer types keep 2x + 10c.
            lw::spots::SampleProfileT<T>(plane, line, 2, 1.0, 3, row.data(), 20);
            const double third = 2.0 / 3.0;
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(row[i * channels], std::is_floating_point_v<T> ? T(i * 2 + third) : T(i * 2)) << i;
            // Drawn the other way: the columns from 9 down to 0, the cut starting half a pixel up
            // (row 9, an odd one).
            const POINT back[] = {{10, 10}, {0, 10}};
            lw::spots::SampleProfileT<T>(plane, back, 2, 1.0, 1, row.data(), 20);
            EXPECT_EQ(row[0], T(9 * 2 + 1));
            EXPECT_EQ(row[9 * channels], T(1));
            // A cut wholly outside the plane gives zeros; a single corner a row of zeros.
            const POINT outside[] = {{0, 40}, {10, 40}};
            lw::spots::SampleProfileT<T>(plane, outside, 2, 1.0, 3, row.data(), 20);
            EXPECT_EQ(row[0], T(0));
            lw::spots::SampleProfileT<T>(plane, line, 1, 1.0, 1, row.data(), 20);
            EXPECT_EQ(row[0], T(0));
            // A y pixel twice the x pixel: a vertical line of 10 pixels is 20 samples long, half a
            // pixel apart; the last at y 9.75, its cut from x 3.5.
            const POINT vertical[] = {{4, 0}, {4, 10}};
            std::vector<T> tall(40 * channels, T(99));
            lw::spots::SampleProfileT<T>(plane, vertical, 2, 2.0, 1, tall.data(), 40);
            EXPECT_EQ(tall[19 * channels], T(3 * 2 + 1));
            EXPECT_EQ(tall[20 * channels], T(0));
        });
    }
}

// A cut over the values 1 and 2 (or -1 and -2): integer types keep the average truncated toward
// zero, reals the average itself.
TEST(LineProfile, AveragesAreTruncatedTowardZeroForIntegerTypes)
{
    for (int type : {ptByte, ptChar, ptWord, ptShort, ptDoubleword, ptLong, ptFloat, ptDouble}) {
        lw::DispatchPixelType(type, [&]<class T>() {
            SCOPED_TRACE(type);
            const int columns = 8, rows = 6;
            const int sign = std::is_signed_v<T> ? -1 : 1;
            std::vector<T> data(static_cast<size_t>(columns) * rows, T(0));
            for (int x = 0; x < columns; ++x) {
                data[2 * columns + x] = static_cast<T>(sign * 1);
                data[3 * columns + x] = static_cast<T>(sign * 2);
            }
            lw::spots::ProfilePlane plane;
            plane.base = reinterpret_cast<const BYTE*>(data.data());
            plane.columns = columns;
            plane.rows = rows;
            plane.channelStep = sizeof(T);
            plane.xStep = sizeof(T);
            plane.yStep = plane.xStep * columns;
            // Two pixels wide towards larger x: the cut reads rows 3 and 2.
            const POINT line[] = {{0, 2}, {4, 2}};
            std::vector<T> row(4, T(99));
            lw::spots::SampleProfileT<T>(plane, line, 2, 1.0, 2, row.data(), 4);
            const T expected = std::is_floating_point_v<T> ? T(sign * 1.5) : T(sign * 1);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(row[i], expected) << i;
        });
    }
}

TEST_F(SpotShapeTest, APolyLinesProfileReadsTheViewsPlane)
{
    auto* line = Make<CAnnPolyLine>("AnnPolyLine\t2\t0\t10\t10\t10\t1\t0\t1\t\t0\t1");
    ASSERT_NE(line, nullptr);
    std::vector<BYTE> row(20, 77);
    ASSERT_EQ(line->SampleProfile(row.data(), 20, 20), S_OK);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(row[i], lw::test::PatternValue(ptByte, 0, i, 10, 0, 0)) << i;
    EXPECT_EQ(row[15], 0);
    EXPECT_EQ(line->SampleProfile(row.data(), 5, 20), E_FAIL);
}

// A y axis that runs upwards (negative scale) with pixels twice as tall as wide: a vertical line of
// 10 pixels is still 20 units long, 20 samples half a pixel apart; the cut starts at column 4.5.
TEST_F(SpotShapeTest, AProfileAlongAnAxisOfNegativeScaleCountsItsPixelSize)
{
    doc->m_dScale[2] = 32.0;
    doc->m_dScale[3] = -48.0;
    doc->m_strUnit[2] = doc->m_strUnit[3] = "um";
    auto* line = Make<CAnnPolyLine>("AnnPolyLine\t2\t4\t0\t4\t10\t1\t0\t1\t\t0\t1");
    ASSERT_NE(line, nullptr);
    std::vector<BYTE> row(24, 77);
    ASSERT_EQ(line->SampleProfile(row.data(), 24, 24), S_OK);
    EXPECT_EQ(row[10], lw::test::PatternValue(ptByte, 0, 4, 5, 0, 0));
    EXPECT_EQ(row[19], lw::test::PatternValue(ptByte, 0, 4, 9, 0, 0));
    EXPECT_EQ(row[20], 0);
}

TEST_F(SpotShapeTest, TheWorkerWritesEveryPolyLinesProfileIntoTheProfileDocument)
{
    auto* first = Make<CAnnPolyLine>("AnnPolyLine\t2\t0\t10\t10\t10\t1\t0\t1\ta\t0\t1");
    auto* second = Make<CAnnPolyLine>("AnnPolyLine\t3\t5\t0\t5\t4\t9\t4\t1\t0\t1\tb\t0\t1");
    ASSERT_TRUE(first && second);
    CRois* rois = FindRois(doc);
    ASSERT_NE(rois, nullptr);
    EXPECT_EQ(rois->m_PolyLines.GetSize(), 2);
    rois->OnManualEnableProfile_(TRUE);
    CLumwiseDoc* profile = rois->GetProfileDoc();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->m_aSize[2], 9); // the longer line: 10 pixels, 9 samples
    EXPECT_EQ(profile->m_aSize[3], 2);
    EXPECT_STREQ(profile->m_strLabel[3], "line-profile");
    rois->SetInvalid();
    ASSERT_TRUE(rois->WaitForDone(20000));
    lw::CDocBlock block(profile->m_pDataHolder, nullptr, nullptr, false);
    ASSERT_NE(block.Data(), nullptr);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(block.Data()[i * block.Step(2)], lw::test::PatternValue(ptByte, 0, i, 10, 0, 0)) << i;
    // The second line runs four pixels down (its cut half a pixel to the left: column 4), then
    // along x from where the cursor stopped (its cut half a pixel down: row 4).
    const BYTE* row = block.Data() + block.Step(3);
    EXPECT_EQ(row[0], lw::test::PatternValue(ptByte, 0, 4, 0, 0, 0));
    EXPECT_EQ(row[3 * block.Step(2)], lw::test::PatternValue(ptByte, 0, 4, 3, 0, 0));
    EXPECT_EQ(row[4 * block.Step(2)], lw::test::PatternValue(ptByte, 0, 6, 4, 0, 0));
    EXPECT_EQ(row[5 * block.Step(2)], lw::test::PatternValue(ptByte, 0, 7, 4, 0, 0));
    // The last line gone, the profile document goes too.
    delete first;
    delete second;
    EXPECT_EQ(rois->m_PolyLines.GetSize(), 0);
    EXPECT_EQ(rois->GetProfileDoc(), nullptr);
}

TEST_F(SpotShapeTest, SelectedSpotsOfEveryShapeAreCopiedIntoAnotherView)
{
    const char* lines[] = {
        "AnnEllipse\t30\t20\t40\t20\t30\t26\t0\t1\t3\tn1\t1",
        "AnnPoint\t12\t7\t1\t0\t5\tn2\t2",
        "AnnPolygon\t4\t5\t5\t20\t5\t12\t18\t5\t5\t1\t0\t2\tn3\t3",
        "AnnPolyLine\t3\t2\t40\t30\t40\t30\t10\t1\t0\t7\tn4\t4\t0",
    };
    std::string all;
    for (const char* line : lines)
        all += std::string("Annotation\t") + line + "\n";
    CAnnotateTool::SetAnnotationsInfo(view, "", all.c_str());
    for (CAnnRoi* spot : Spots<CAnnRoi>())
        spot->m_bSelected = TRUE;
    ASSERT_EQ(view->m_multiSelect.CopySelectedAnnotations(false), 1);

    int sizes[6] = {8, 1, 64, 48, 1, 1};
    CLumwiseDoc* other = IdsDocCreateDocument("other", ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_NE(other, nullptr);
    auto* target = dynamic_cast<CLumwiseView*>(other->GetFirstView());
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->m_multiSelect.PasteSelectedAnnotations(false, false), 1);
    std::vector<std::string> pasted;
    for (POSITION pos = target->m_trackers.GetHeadPosition(); pos;)
        pasted.push_back(static_cast<const char*>(target->m_trackers.GetNext(pos)->GetInfo()));
    ASSERT_EQ(pasted.size(), 4u);
    // Every field up to the name as it was; the pasted spots are the other document's, selected.
    for (size_t i = 0; i < 4; ++i) {
        const std::string line = lines[i];
        const std::string head = line.substr(0, line.find("\tn") + 3);
        EXPECT_EQ(pasted[i].rfind(head, 0), 0u) << pasted[i];
    }
    ASSERT_NE(other->m_pRois, nullptr);
    EXPECT_EQ(other->m_pRois->GetCount(), 4);
    EXPECT_EQ(target->m_multiSelect.GetSelectedSpotsCount(), 4);
}

} // namespace
