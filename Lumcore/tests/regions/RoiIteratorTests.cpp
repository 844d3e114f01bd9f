// The spot pixel iterators: clipping, empty ranges, planes, blocks and documents without pixels.

#include "DocTestUtil.h"

#include "RoiIterator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using lw::test::DocPtr;
using lw::test::MakeDoc;

// Walks rectangle spots over small documents and compares each run of pixels with the expected
// start and count. A range holds a begin and an exclusive end for six axes, with x, y and z at 2,
// 3 and 4. The iterator stands on its first run once constructed and Next moves it on, so the
// loops here are do-while and look at that run even when it is empty.
CIndexRange Range(std::vector<int> first, std::vector<int> last)
{
    CIndexRange r;
    // The vectors are indexed without a check, so both need six entries.
    for (int a = 0; a < 6; ++a) {
        r.m_begin[a] = first[a];
        r.m_end[a] = last[a];
    }
    return r;
}

// A rectangle spot's range: x and y fixed, every other axis -1.
CIndexRange SpotRange(int x0, int x1, int y0, int y1)
{
    // An axis at -1 is taken from the asked range, so one spot gives 3 runs over one plane and 12
    // over four.
    return Range({-1, -1, x0, y0, -1, -1}, {-1, -1, x1, y1, -1, -1});
}

struct PixelRun {
    int x, y, z, count;
    bool operator==(const PixelRun& o) const { return x == o.x && y == o.y && z == o.z && count == o.count; }
};

// The result has at least one entry, and counts are stored as they come, including zero and
// negative ones.
std::vector<PixelRun> Walk(CRoiIterator* it)
{
    std::vector<PixelRun> runs;
    do {
        runs.push_back({it->m_index[2], it->m_index[3], it->m_index[4], it->m_nCount});
    } while (it->Next());
    return runs;
}

TEST(RoiIterator, RunsOfARectangleOverRangesAndPlanes)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 40, 20, 4});
    ASSERT_TRUE(doc);
    // The document has four planes, but this range ends at z = 1 and so asks for plane 0 alone.
    const CIndexRange whole = Range({0, 0, 0, 0, 0, 0}, {8, 1, 40, 20, 1, 1});
    const CIndexRange planes = Range({0, 0, 0, 0, 0, 0}, {8, 1, 40, 20, 4, 1});
    // The begin is clamped into the asked range while the end is only cut at its upper limit. A
    // spot over x 2 to 6 asked for 20 to 40 thus starts at 20 and ends at 6, a count of -14. Code
    // that uses a run must treat a count of zero or less as no pixels.
    struct Case {
        const char* name;
        CIndexRange spot, asked;
        std::vector<PixelRun> runs;
    } cases[] = {
        {"three rows of one plane",
         SpotRange(10, 20, 5, 8),
         whole,
         {{10, 5, 0, 10}, {10, 6, 0, 10}, {10, 7, 0, 10}}},
        {"rows of plane 0, then 1, 2, 3",
         SpotRange(10, 20, 5, 8),
         planes,
         {{10, 5, 0, 10},
          {10, 6, 0, 10},
          {10, 7, 0, 10},
          {10, 5, 1, 10},
          {10, 6, 1, 10},
          {10, 7, 1, 10},
          {10, 5, 2, 10},
          {10, 6, 2, 10},
          {10, 7, 2, 10},
          {10, 5, 3, 10},
          {10, 6, 3, 10},
          {10, 7, 3, 10}}},
        {"an empty y range: one empty run", SpotRange(10, 20, 6, 6), whole, {{10, 6, 0, 0}}},
        {"clipped by the asked x and y",
         SpotRange(30, 50, 18, 25),
         Range({0, 0, 0, 0, 0, 0}, {8, 1, 35, 20, 1, 1}),
         {{30, 18, 0, 5}, {30, 19, 0, 5}}},
        {"a spot right of the asked x range: empty runs",
         SpotRange(30, 38, 1, 2),
         Range({0, 0, 0, 0, 0, 0}, {8, 1, 10, 20, 1, 1}),
         {{10, 1, 0, 0}}},
        {"the asked x range right of the spot: a negative count",
         SpotRange(2, 6, 1, 2),
         Range({0, 0, 20, 0, 0, 0}, {8, 1, 40, 20, 1, 1}),
         {{20, 1, 0, -14}}},
        {"a spot left of the image, ending at -1: a run that counts nothing",
         SpotRange(-3, -1, 1, 2),
         whole,
         {{0, 1, 0, -1}}},
        {"a point at x = -2: nothing of the row", SpotRange(-2, -1, 4, 5), whole, {{0, 4, 0, -1}}},
        {"an inverted spot range is turned round",
         Range({-1, -1, 20, 8, -1, -1}, {-1, -1, 10, 5, -1, -1}),
         whole,
         {{10, 5, 0, 10}, {10, 6, 0, 10}, {10, 7, 0, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPRoiIterator it(new CRoiRectIt(doc.get(), c.spot, c.asked));
        EXPECT_EQ(Walk(it), c.runs);
    }
}

TEST(RoiIterator, AddressesReachTheRunsPixels)
{
    DocPtr doc = MakeDoc(ptWord, {16, 2, 40, 20, 3});
    ASSERT_TRUE(doc);
    // Fill writes the values that PatternValue computes again below, so a wrong address shows up
    // as a wrong value.
    lw::test::Fill(doc.get());
    const CIndexRange asked = Range({0, 0, 0, 0, 0, 0}, {16, 2, 40, 20, 3, 1});
    CPRoiIterator it(new CRoiRectIt(doc.get(), SpotRange(3, 9, 4, 7), asked));
    int runs = 0;
    do {
        ASSERT_NE(it->m_pData, nullptr);
        ASSERT_EQ(it->m_nCount, 6);
        for (int i = 0; i < it->m_nCount; ++i) {
            for (int c = 0; c < 2; ++c) {
                // m_pData points at the run's first pixel; m_aIncr[1] is the byte step from one x
                // to the next, and m_aIncr[0] the step from one channel to the next.
                const BYTE* p = it->m_pData + i * doc->m_aIncr[1] + c * doc->m_aIncr[0];
                const auto value = *reinterpret_cast<const uint16_t*>(p);
                EXPECT_EQ(value, lw::test::PatternValue(ptWord, c, it->m_index[2] + i, it->m_index[3],
                                                        it->m_index[4], 0));
            }
        }
        ++runs;
    } while (it->Next());
    // x 3 to 9 gives 6 pixels a run, and 3 rows in each of 3 planes make 9 runs.
    EXPECT_EQ(runs, 9);
    // One block per plane, never one per row.
    EXPECT_EQ(it->m_nBlockRequests, 3);
}

TEST(RoiIterator, NoPixelsEndTheWalk)
{
    DocPtr empty(new CLumwiseDoc);
    empty->m_bAutoDelete = FALSE;
    const CIndexRange asked = Range({0, 0, 0, 0, 0, 0}, {8, 1, 40, 20, 4, 1});
    // A document without pixels and a null document must behave alike.
    for (CLumwiseDoc* doc : {empty.get(), static_cast<CLumwiseDoc*>(nullptr)}) {
        CPRoiIterator it(new CRoiRectIt(doc, SpotRange(10, 20, 5, 8), asked));
        // The range asks for 10 pixels a row, yet the first run has no data and a count of 0. A
        // do-while body still runs once here, so it has to check the count before it reads.
        EXPECT_EQ(it->m_pData, nullptr);
        EXPECT_EQ(it->m_nCount, 0);
        EXPECT_FALSE(it->Next());
    }
}

} // namespace
