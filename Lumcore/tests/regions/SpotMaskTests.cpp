// The spots' masks: scan conversion of filled polygons, strokes and ellipses against the shapes
// computed here pixel by pixel, and the mask iterators' runs over rows and planes.

#include "DocTestUtil.h"

#include "AnnEllipse.h"
#include "RoiIterator.h"
#include "SpotMask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using lw::spots::CSpotMask;
using lw::spots::MaskPoint;

// Inside a simple polygon (even-odd) by the crossings of a ray to the right of the point.
bool InsidePolygon(const std::vector<MaskPoint>& p, double x, double y)
{
    bool inside = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
            inside = !inside;
    }
    return inside;
}

double DistanceToSegment(double px, double py, MaskPoint a, MaskPoint b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

TEST(SpotMask, FilledPolygonsSetThePixelsWhoseCentresAreInside)
{
    const std::vector<std::vector<MaskPoint>> shapes = {
        {{2, 3}, {12, 3}, {12, 13}, {2, 13}},          // a box: 10 by 10 pixels
        {{5, 2}, {40, 9}, {11, 30}},                   // a triangle
        {{3, 3}, {30, 3}, {30, 20}, {16, 8}, {3, 20}}, // a concave outline
        {{2, 2}, {20, 20}, {20, 2}, {2, 20}},          // a bow tie: even-odd inside
        {{50, 5}, {80, 10}, {60, 25}},                 // past the right edge of 64
    };
    for (const auto& shape : shapes) {
        CSpotMask mask(64, 32);
        mask.FillPolygon(shape);
        ASSERT_EQ(mask.RowBits(), 64);
        int64_t expected = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 64; ++x) {
                const bool in = InsidePolygon(shape, x + 0.5, y + 0.5);
                expected += in;
                ASSERT_EQ(mask.Test(x, y), in) << "pixel " << x << "," << y;
            }
        }
        EXPECT_EQ(mask.CountSet(), expected);
    }
    CSpotMask box(64, 32);
    box.FillPolygon(shapes[0]);
    EXPECT_EQ(box.CountSet(), 100);
}

TEST(SpotMask, ColumnsBeyondTheWidthAreNeverSet)
{
    CSpotMask mask(40, 8); // rows of 64 bits, 24 of them filler
    mask.FillPolygon({{30, 0}, {100, 0}, {100, 8}, {30, 8}});
    EXPECT_EQ(mask.RowBits(), 64);
    EXPECT_EQ(mask.CountSet(), 10 * 8);
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(mask.Bytes()[static_cast<size_t>(y) * 8 + 7], 0) << y;
}

TEST(SpotMask, StrokesFollowTheLineAndItsWidth)
{
    // A thin line on one row: from the first corner up to, not including, the last.
    CSpotMask thin(64, 16);
    thin.StrokePolyline({{5, 4}, {20, 4}}, 1);
    EXPECT_EQ(thin.CountSet(), 15);
    EXPECT_TRUE(thin.Test(5, 4));
    EXPECT_TRUE(thin.Test(19, 4));
    EXPECT_FALSE(thin.Test(20, 4));
    // A diagonal thin line: one pixel per step of the longer axis.
    CSpotMask diagonal(64, 16);
    diagonal.StrokePolyline({{0, 0}, {10, 5}, {10, 12}}, 0);
    EXPECT_EQ(diagonal.CountSet(), 10 + 7);

    const std::vector<MaskPoint> line = {{4, 4}, {40, 10}, {30, 26}};
    for (int width : {2, 3, 5, 8}) {
        CSpotMask mask(64, 32);
        mask.StrokePolyline(line, width);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 64; ++x) {
                double d = 1e9;
                for (size_t i = 0; i + 1 < line.size(); ++i)
                    d = std::min(d, DistanceToSegment(x + 0.5, y + 0.5, {line[i].x + 0.5, line[i].y + 0.5},
                                                      {line[i + 1].x + 0.5, line[i + 1].y + 0.5}));
                // The rule's edge is exact; only centres within rounding of it may go either way.
                if (std::abs(d - width * 0.5) < 1e-9)
                    continue;
                ASSERT_EQ(mask.Test(x, y), d < width * 0.5)
                    << "width " << width << " pixel " << x << "," << y;
            }
        }
    }
}

TEST(SpotMask, AnEllipseCoversItsInteriorAndNothingBeyondItsOutline)
{
    SEllipseShape shape;
    shape.nCenterX = 30;
    shape.nCenterY = 20;
    shape.nRadiusX = 14;
    shape.nRadiusY = 8;
    shape.dAngle = 0.5;
    shape.MakeOutline();
    CSpotMask mask(64, 48);
    mask.FillPolygon(lw::spots::FlattenBezier(shape.ptOutline, 13));
    const double c = std::cos(-shape.dAngle), s = std::sin(-shape.dAngle);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const double px = x + 0.5 - 30, py = y + 0.5 - 20;
            const double u = c * px - s * py, v = s * px + c * py;
            auto q = [&](double a, double b) { return (u / a) * (u / a) + (v / b) * (v / b); };
            if (q(14 - 2, 8 - 2) < 1.0) {
                ASSERT_TRUE(mask.Test(x, y)) << x << "," << y;
            }
            if (q(14 + 1, 8 + 1) > 1.0) {
                ASSERT_FALSE(mask.Test(x, y)) << x << "," << y;
            }
        }
    }
    const double area = M_PI * 14 * 8;
    EXPECT_NEAR(static_cast<double>(mask.CountSet()), area, area * 0.15);
}

// An iterator over a drawn mask of a document.
class CTestMaskIt : public CRoiMaskIt
{
  public:
    CTestMaskIt(CLumwiseDoc* doc, const CIndexRange& range, CSpotMask&& mask) : CRoiMaskIt(doc, range)
    {
        Start(std::move(mask));
    }
};

struct MaskRun {
    int x, y, z, count;
    bool operator==(const MaskRun&) const = default;
};

std::vector<MaskRun> Walk(CRoiIterator* it)
{
    std::vector<MaskRun> runs;
    do {
        runs.push_back({it->m_index[2], it->m_index[3], it->m_index[4], it->m_nCount});
    } while (it->Next());
    return runs;
}

CIndexRange Planes(int first, int last)
{
    CIndexRange r;
    r.m_begin.Clear(0);
    r.m_end.Clear(0);
    r.m_begin[4] = first;
    r.m_end[4] = last;
    r.m_end[5] = 1;
    return r;
}

TEST(SpotMask, MaskRunsGoRowByRowAndRepeatForEveryPlane)
{
    lw::test::DocPtr doc = lw::test::MakeDoc(ptWord, {16, 1, 40, 6, 4});
    ASSERT_TRUE(doc);
    lw::test::Fill(doc.get());
    CSpotMask mask(40, 6);
    mask.SetSpan(1, 30, 40); // to the row's end ...
    mask.SetSpan(2, 0, 5);   // ... and the next row's start: two runs
    mask.SetSpan(2, 7, 9);
    CTestMaskIt it(doc.get(), Planes(1, 4), std::move(mask));
    const std::vector<MaskRun> plane = {{30, 1, 0, 10}, {0, 2, 0, 5}, {7, 2, 0, 2}};
    std::vector<MaskRun> expected;
    for (int z = 1; z < 4; ++z)
        for (MaskRun r : plane)
            expected.push_back({r.x, r.y, z, r.count});
    EXPECT_EQ(Walk(&it), expected);
    // The addresses are the runs' pixels.
    it.Reset();
    do {
        ASSERT_NE(it.m_pData, nullptr);
        EXPECT_EQ(*reinterpret_cast<const uint16_t*>(it.m_pData),
                  lw::test::PatternValue(ptWord, 0, it.m_index[2], it.m_index[3], it.m_index[4], 0));
    } while (it.Next());
}

TEST(SpotMask, AnEmptyMaskYieldsEmptyRunsOnFurtherPlanesOnly)
{
    lw::test::DocPtr doc = lw::test::MakeDoc(ptByte, {8, 1, 40, 6, 3});
    ASSERT_TRUE(doc);
    {
        CTestMaskIt it(doc.get(), Planes(0, 1), CSpotMask(40, 6));
        EXPECT_EQ(it.m_nCount, 0);
        EXPECT_FALSE(it.Next());
    }
    CTestMaskIt it(doc.get(), Planes(0, 3), CSpotMask(40, 6));
    EXPECT_EQ(Walk(&it), (std::vector<MaskRun>{{0, 0, 1, 0}, {0, 0, 2, 0}}));
}

} // namespace
