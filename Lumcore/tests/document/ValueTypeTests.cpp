/*
 * Checks the small value types that describe a document's pixels, axes, index ranges, channel maps
 * and scroll bars. Most tests walk a table of rows, each holding an input and the exact result
 * expected, and pass the row's values or label to the assertion so that a failure names its row.
 * The channel map tests feed CDocMap plain facts through a helper, so they need no document; the
 * last test builds real documents and checks the same rules through them. Several tests reuse one
 * object over successive calls, so their steps must stay in order.
 */
#include "CDocMap.h"
#include "CIndex.h"
#include "DocAxes.h"
#include "PixelType.h"
#include "TypedArrays.h"
#include "WndScrollInfo.h"

#include "DocTestUtil.h"
#include "mfc/CWnd.h"

#include "win32/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

TEST(PixelTypeRange, TableHoldsEachCodesRange)
{
    // Values are compared exactly, without a tolerance, so a limit or step written with fewer
    // digits would fail.
    struct Row {
        int code;
        double low, high, step;
    };
    const Row rows[] = {
        {0, 0, 1, 1},
        {1, 0, 1, 1},
        {2, 0, 255, 1},
        {3, -128, 127, 1},
        {4, 0, 65535, 1},
        {5, -32768, 32767, 1},
        {6, 0, 4294967295.0, 1},
        {7, -2147483648.0, 2147483647.0, 1},
        {8, -3.4028234663852886e38, 3.4028234663852886e38, 1.1920928955078125e-07},
        {9, -1.7976931348623157e308, 1.7976931348623157e308, 4.440892098500626e-16},
        {10, -1.7976931348623157e308, 1.7976931348623157e308, 4.440892098500626e-16},
        {11, 0, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(PixelTypeRange[r.code].dMin, r.low);
        EXPECT_EQ(PixelTypeRange[r.code].dMax, r.high);
        EXPECT_EQ(PixelTypeRange[r.code].dResolution, r.step);
        // Comparing addresses shows that the lookup returns the table's own entry and not an equal
        // copy.
        EXPECT_EQ(&lw::GetPixelTypeRange(r.code), &PixelTypeRange[r.code]);
    }
    // Codes on either side of the table, -1 and 12, fall back to entry 0 instead of reading
    // outside it.
    EXPECT_EQ(&lw::GetPixelTypeRange(-1), &PixelTypeRange[0]);
    EXPECT_EQ(&lw::GetPixelTypeRange(12), &PixelTypeRange[0]);
}

TEST(PixelType, BitsAreClampedToWhatTheTypeStores)
{
    // The limits depend on the type: 3 bits rise to 9 for ptShort, and 17 fall to 16. A negative
    // count gives the upper limit, so -1 becomes 8 for ptByte, whereas 0 becomes 1 for ptChar. The
    // last three rows have no clamping, and their count comes back as given.
    struct Row {
        int code, bits, clamped;
    };
    const Row rows[] = {
        {ptByte, 12, 8},   {ptChar, 0, 1},         {ptByte, -1, 8},  {ptWord, 12, 12},  {ptShort, 3, 9},
        {ptShort, 17, 16}, {ptDoubleword, 17, 25}, {ptLong, 40, 32}, {ptFloat, 16, 32}, {ptDouble, 32, 64},
        {ptBoolean, 5, 5}, {ptComplex, 7, 7},      {0, 99, 99},
    };
    for (const Row& r : rows)
        EXPECT_EQ(lw::ClampPixelTypeBits(r.code, r.bits), r.clamped) << r.code << " " << r.bits;
}

TEST(PixelType, SignedCodesAndNames)
{
    // Indexed by type code. Code 11 counts as signed even though its range in the table above
    // starts at 0.
    const bool expected[] = {false, false, false, true, false, true, false, true, true, true, true, true};
    for (int code = 0; code < 12; ++code)
        EXPECT_EQ(lw::IsSignedPixelType(code), expected[code]) << code;
    EXPECT_STREQ(lw::PixelTypeName(ptDoubleword), "doubleword");
    EXPECT_STREQ(lw::PixelTypeName(ptComplex), "complex");
    EXPECT_STREQ(lw::PixelTypeName(0), "unknown");
    EXPECT_STREQ(lw::DefaultAxisLabel(vkDimFourth), "t");
    EXPECT_STREQ(lw::DefaultAxisUnit(vkDimBits), "ADC-units");
    // Index 6 lies just past the six axes and gives a null pointer, so this compares the pointer,
    // not the text.
    EXPECT_EQ(lw::DefaultAxisLabel(6), nullptr);
}

TEST(CIndex, ConstructClearAndCompare)
{
    CIndex a;
    CIndex b(7);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(a[i], 0);
        EXPECT_EQ(b[i], 7);
    }
    a.Clear(7);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(CIndex::IsSameIndex(a, b), 1);
    a[5] = 8;
    EXPECT_EQ(CIndex::IsSameIndex(a, b), 0);

    const int values[6] = {1, 2, 3, 4, 5, 6};
    // Assigning an int pointer reads six values, so the source must hold at least six.
    a = values;
    EXPECT_EQ(CIndex::IsSameIndex(a, values), 1);
    // A null pointer leaves the index as it was: element 5 still holds the 6 from the assignment
    // before.
    a = static_cast<const int*>(nullptr);
    EXPECT_EQ(a[5], 6);
    const int* raw = a;
    EXPECT_EQ(raw[2], 3);
}

TEST(CIndex, ClipTable)
{
    // An exclusive limit allows values up to limit - 1, an inclusive one up to the limit itself: 5
    // against 4 gives 3 or 4. An exclusive limit of 0 turns 0 into -1, so the result can be
    // negative.
    struct Row {
        int value, limit, inclusive, clipped;
    };
    const Row rows[] = {
        {5, 4, 0, 3},  {5, 4, 1, 4},  {3, 4, 0, 3},
        {-2, 4, 0, 0}, {-2, 4, 1, 0}, {0, 0, 0, -1}, // the upper bound comes first
        {0, 0, 1, 0},  {4, 4, 1, 4},
    };
    for (const Row& r : rows) {
        CIndex index(r.value);
        const int limit[6] = {r.limit, r.limit, r.limit, r.limit, r.limit, r.limit};
        index.Clip(limit, r.inclusive);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(index[i], r.clipped) << r.value << " " << r.limit << " " << r.inclusive;
    }
}

// Builds a range from two lists of six axis values. The arrays are parameters that end with the
// call, so the result relies on the assignment copying their values and not keeping the pointers.
CIndexRange Range(std::array<int, 6> begin, std::array<int, 6> end)
{
    CIndexRange r;
    r.m_begin = begin.data();
    r.m_end = end.data();
    return r;
}

TEST(CIndexRange, ContainmentIsHalfOpenAndSkipsUnrestrictedAxes)
{
    // x 2..4, y 10..19; the other axes unrestricted (begin == end, or begin above end on axis 5).
    const CIndexRange range = Range({0, 0, 2, 10, 0, 9}, {0, 0, 5, 20, 0, 3});
    // Axes below firstAxis are not checked: x = 9 lies outside 2..4 and passes from axis 3 on, but
    // fails from axis 2. A negative firstAxis still checks x. The row with 99, -5, 77 and -1 shows
    // that unrestricted axes accept any of these values.
    struct Row {
        std::array<int, 6> index;
        int firstAxis;
        int inside;
    };
    const Row rows[] = {
        {{0, 0, 2, 10, 0, 0}, 0, 1}, {{0, 0, 4, 19, 0, 0}, 0, 1}, {{0, 0, 5, 10, 0, 0}, 0, 0},
        {{0, 0, 1, 10, 0, 0}, 0, 0}, {{0, 0, 2, 20, 0, 0}, 0, 0}, {{99, -5, 3, 15, 77, -1}, 0, 1},
        {{0, 0, 9, 15, 0, 0}, 3, 1}, {{0, 0, 9, 15, 0, 0}, 2, 0}, {{0, 0, 9, 15, 0, 0}, -3, 0},
    };
    for (const Row& r : rows) {
        CIndex index;
        index = r.index.data();
        EXPECT_EQ(range.IndexInRange(index, r.firstAxis), r.inside) << r.index[2] << "," << r.index[3];
    }

    CIndexRange whole;
    const int sizes[6] = {8, 2, 64, 32, 1, 1};
    // SetAll covers a whole document: it begins at 0 and ends at the size on each axis, one past
    // the last index.
    whole.SetAll(sizes);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(whole.m_begin[i], 0);
        EXPECT_EQ(whole.m_end[i], sizes[i]);
    }
}

TEST(CIndexRange, AddRangeTable)
{
    // In these rows the deciding axis is the highest one on which the other range ends beyond this
    // one. That axis and those below it are merged, and those above stay. With 10..20 and 12..25
    // on axis 3 the result is 10..25. An empty 5..5 must not pull the start down, so merging 7..9
    // gives 7..9 and not 5..9.
    struct Row {
        const char* what;
        CIndexRange self, other, result;
    };
    const Row rows[] = {
        {"ends nowhere beyond, begins earlier: unchanged", Range({0, 0, 0, 10, 0, 0}, {8, 2, 64, 20, 1, 1}),
         Range({0, 0, 0, 0, 0, 0}, {8, 2, 64, 15, 1, 1}), Range({0, 0, 0, 10, 0, 0}, {8, 2, 64, 20, 1, 1})},
        {"later lines on axis 3", Range({0, 0, 0, 10, 0, 0}, {8, 2, 64, 20, 1, 1}),
         Range({0, 0, 0, 20, 0, 0}, {8, 2, 64, 30, 1, 1}), Range({0, 0, 0, 10, 0, 0}, {8, 2, 64, 30, 1, 1})},
        {"lower axes take min and max", Range({0, 1, 4, 10, 0, 0}, {8, 2, 8, 20, 1, 1}),
         Range({0, 0, 2, 12, 0, 0}, {8, 1, 6, 25, 1, 1}), Range({0, 0, 2, 10, 0, 0}, {8, 2, 8, 25, 1, 1})},
        {"empty on the axis: takes the other's begin", Range({0, 0, 0, 5, 0, 0}, {0, 0, 0, 5, 0, 0}),
         Range({0, 0, 0, 7, 0, 0}, {8, 2, 64, 9, 0, 0}), Range({0, 0, 0, 7, 0, 0}, {8, 2, 64, 9, 0, 0})},
        {"higher axes left alone", Range({0, 0, 0, 0, 3, 0}, {8, 2, 64, 10, 4, 1}),
         Range({0, 0, 0, 10, 0, 0}, {8, 2, 64, 20, 1, 1}), Range({0, 0, 0, 0, 3, 0}, {8, 2, 64, 20, 4, 1})},
    };
    for (const Row& r : rows) {
        // AddRange changes its object in place, so the test works on a copy of the constant row.
        CIndexRange self = r.self;
        self.AddRange(r.other);
        EXPECT_TRUE(self.m_begin == r.result.m_begin) << r.what;
        EXPECT_TRUE(self.m_end == r.result.m_end) << r.what;
    }
}

TEST(TypedArrays, GrowLikeTheFrameworkArrays)
{
    CArrayFloat f;
    // Storing at index 3 of an empty array makes it four long, and the skipped elements read as
    // zero.
    f.SetAtGrow(3, 2.5);
    EXPECT_EQ(f.GetSize(), 4);
    EXPECT_EQ(f[0], 0.0);
    CArrayInt i;
    i.Add(-1);
    i.Add(7);
    EXPECT_EQ(i[1], 7);
    CArrayByte b;
    b.SetSize(2);
    b[1] = 255;
    EXPECT_EQ(b.GetAt(1), 255);
    // The exception arrives as a pointer that the catcher must delete. The inner handler frees it
    // and throws an int instead, which is the type EXPECT_THROW looks for.
    EXPECT_THROW(
        {
            try {
                b.GetAt(2);
            } catch (CException* e) {
                e->Delete();
                throw 1;
            }
        },
        int);
}

// Fills the facts that SetNChannels otherwise takes from a document, so the tests can pass a null
// document with them.
lw::DocChannelFacts Facts(int channels, int sig, int type, double low, double high)
{
    lw::DocChannelFacts f;
    f.nChannels = channels;
    f.nSigChannels = sig;
    f.nPixelType = type;
    f.dLimitMin = low;
    f.dLimitMax = high;
    return f;
}

// Copies the entire array, not just the first m_nMapSize entries, so hidden entries show up in the
// comparisons too.
std::vector<int> Entries(const CDocMap& map)
{
    std::vector<int> v;
    for (INT_PTR i = 0; i < map.m_aRgbChannel.GetSize(); ++i)
        v.push_back(map.m_aRgbChannel[i]);
    return v;
}

TEST(CDocMap, SetNChannelsSizesMapAndBounds)
{
    // Entry i names channel i while i is below the significant channel count, and is -1 after
    // that. The level arrays follow the full channel count instead: the word row has three levels
    // but only two named channels. Levels start at 0..255 for unsigned types and -128..127 for
    // signed ones, then are clipped to the document's limits, as -1..1 in the float row shows.
    struct Row {
        const char* what;
        lw::DocChannelFacts facts;
        std::vector<int> entries;
        double low, high;
    };
    const Row rows[] = {
        {"byte", Facts(3, 3, ptByte, 0, 255), {0, 1, 2}, 0, 255},
        {"word, two significant", Facts(3, 2, ptWord, 0, 4095), {0, 1, -1}, 0, 255},
        {"char", Facts(2, 2, ptChar, -128, 127), {0, 1, -1}, -128, 127},
        {"short of 12 bits", Facts(1, 1, ptShort, -2048, 2047), {0, -1, -1}, -128, 127},
        {"float clipped to its range", Facts(2, 2, ptFloat, -1, 1), {0, 1, -1}, -1, 1},
        {"doubleword", Facts(4, 4, ptDoubleword, 0, 4294967295.0), {0, 1, 2}, 0, 255},
    };
    for (const Row& r : rows) {
        CDocMap map;
        map.SetNChannels(nullptr, 3, r.facts);
        EXPECT_EQ(map.m_nMapSize, 3) << r.what;
        EXPECT_EQ(Entries(map), r.entries) << r.what;
        ASSERT_EQ(map.m_aBlackLevel.GetSize(), r.facts.nChannels) << r.what;
        ASSERT_EQ(map.m_aSaturation.GetSize(), r.facts.nChannels) << r.what;
        ASSERT_EQ(map.m_aGamma.GetSize(), r.facts.nChannels) << r.what;
        for (int c = 0; c < r.facts.nChannels; ++c) {
            EXPECT_EQ(map.m_aBlackLevel[c], r.low) << r.what;
            EXPECT_EQ(map.m_aSaturation[c], r.high) << r.what;
            EXPECT_EQ(map.m_aGamma[c], 1.0) << r.what;
        }
    }
}

TEST(CDocMap, FewerChannelsHideEntriesAndReduceTheCurrentOne)
{
    CDocMap map;
    map.SetNChannels(nullptr, 5, Facts(6, 6, ptByte, 0, 255));
    // Channel 5 is valid among six but not among the two set next, which forces the current
    // channel to change.
    map.m_nChannel = 5;
    map.m_aSaturation[1] = 100;
    map.m_aGamma[1] = 2.2;

    map.SetNChannels(nullptr, 2, Facts(2, 2, ptByte, 0, 255));
    // Entries 0, 1 stay; the hidden entries 2..4 keep their channel as -(channel + 1).
    EXPECT_EQ(Entries(map), (std::vector<int>{0, 1, -3, -4, -5}));
    EXPECT_EQ(map.m_nChannel, 1);
    // Levels of a channel that remains survive the call, while its gamma goes back to 1.
    EXPECT_EQ(map.m_aSaturation[1], 100);
    EXPECT_EQ(map.m_aGamma[1], 1.0);

    // Entry 1 lies inside the map but its channel is gone, so it becomes plain -1. The -(channel +
    // 1) form, which would give -2, is for entries beyond the map size.
    map.SetNChannels(nullptr, 3, Facts(1, 1, ptByte, 0, 255));
    // The hidden entry that count now covers again stays as it was stored.
    EXPECT_EQ(Entries(map), (std::vector<int>{0, -1, -3, -4, -5}));
    EXPECT_EQ(map.m_nChannel, 0);

    // A document without channels: no division by zero, nothing names a channel.
    map.m_nChannel = 3;
    map.SetNChannels(nullptr, 2, Facts(0, 0, ptByte, 0, 255));
    EXPECT_EQ(map.m_nChannel, 0);
    EXPECT_EQ(Entries(map), (std::vector<int>{-1, -1, -3, -4, -5}));
}

TEST(CDocMap, AssignmentFitsTheOtherMapIntoThisDocument)
{
    CDocMap source;
    source.SetNChannels(nullptr, 3, Facts(4, 4, ptWord, 0, 65535));
    source.m_aRgbChannel[0] = 3;
    source.m_nChannel = 3;
    // Each channel gets its own values, so a level copied from the wrong channel would show.
    for (int c = 0; c < 4; ++c) {
        source.m_aBlackLevel[c] = 10 + c;
        source.m_aSaturation[c] = 1000 + c;
        source.m_aGamma[c] = 0.5 + c;
    }

    CDocMap target;
    target.SetNChannels(nullptr, 4, Facts(2, 2, ptByte, 0, 255));
    // The target now holds 0, 1, -1, 1, with a last entry that lies beyond the source's three.
    target.m_aRgbChannel[3] = 1;
    // The target keeps its own two channels. Source entries 3, 1, 2 become -1, 1, -1, since
    // channels 2 and 3 do not exist here, and the fourth entry stays 1. Unlike SetNChannels,
    // assignment carries the gamma over.
    target = source;
    EXPECT_EQ(target.m_pDoc, nullptr);
    EXPECT_EQ(target.m_nMapSize, 3);
    EXPECT_EQ(Entries(target), (std::vector<int>{-1, 1, -1, 1}));
    EXPECT_EQ(target.m_nChannel, 1);
    ASSERT_EQ(target.m_aBlackLevel.GetSize(), 2);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(target.m_aBlackLevel[c], 10 + c);
        EXPECT_EQ(target.m_aSaturation[c], 1000 + c);
        EXPECT_EQ(target.m_aGamma[c], 0.5 + c);
    }

    // Assigning the map to itself must leave the entries alone, including those already at -1.
    const CDocMap& same = target;
    target = same;
    EXPECT_EQ(Entries(target), (std::vector<int>{-1, 1, -1, 1}));
}

TEST(SetWndScrollInfo, SetsTheMaskedFieldsOfAWindowsBar)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "graph", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0,
                             200, 150, nullptr, nullptr));
    // After the mask come position, minimum, maximum and page, in that order.
    EXPECT_TRUE(SetWndScrollInfo(&wnd, SB_VERT, SIF_RANGE | SIF_PAGE | SIF_POS, 40, 0, 100, 10));
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL};
    ASSERT_TRUE(wnd.GetScrollInfo(SB_VERT, &info));
    EXPECT_EQ(info.nMin, 0);
    EXPECT_EQ(info.nMax, 100);
    EXPECT_EQ(info.nPage, 10u);
    EXPECT_EQ(info.nPos, 40);

    // Only the masked fields change; the position stays inside the range less the page.
    EXPECT_TRUE(SetWndScrollInfo(&wnd, SB_VERT, SIF_POS, 500, -7, -7, 99));
    ASSERT_TRUE(wnd.GetScrollInfo(SB_VERT, &info));
    EXPECT_EQ(info.nMax, 100);
    EXPECT_EQ(info.nPage, 10u);
    // The highest position is the maximum less the page plus one: 100 - 10 + 1 = 91.
    EXPECT_EQ(info.nPos, 91);
    wnd.DestroyWindow();

    // Clears the thread's error code first, so the value checked below comes from the failing call
    // and not from an earlier one.
    SetLastError(0);
    EXPECT_FALSE(SetWndScrollInfo(nullptr, SB_VERT, SIF_ALL, 5, 0, 100, 10));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // The CWnd object still exists here, but DestroyWindow has taken its window handle away, so a
    // pointer that is not null is not enough.
    EXPECT_FALSE(SetWndScrollInfo(&wnd, SB_VERT, SIF_ALL, 5, 0, 100, 10)) << "a destroyed window";
}

// Uses the overload without facts, which takes type, channel count and limits from the document.
// In the sizes, element 1 is the channel count.
TEST(CDocMap, SetNChannelsReadsTheDocument)
{
    struct Row {
        const char* what;
        int type;
        std::vector<int> sizes;
        std::vector<int> entries;
        double low, high;
    } rows[] = {
        {"byte", ptByte, {8, 2, 4, 4}, {0, 1, -1}, 0, 255},
        {"char", ptChar, {8, 3, 4, 4}, {0, 1, 2}, -128, 127},
        {"short", ptShort, {16, 1, 4, 4}, {0, -1, -1}, -128, 127},
    };
    for (const Row& r : rows) {
        // The map holds the document's raw pointer, so the document is declared first and outlives
        // it.
        lw::test::DocPtr doc = lw::test::MakeDoc(r.type, r.sizes);
        ASSERT_TRUE(doc) << r.what;
        CDocMap map;
        map.SetNChannels(doc.get(), 3);
        EXPECT_EQ(map.m_pDoc, doc.get());
        EXPECT_EQ(Entries(map), r.entries) << r.what;
        ASSERT_EQ(map.m_aBlackLevel.GetSize(), r.sizes[1]) << r.what;
        // The expected level is worked out from the document's own limits, since the type's
        // default applies only where it lies inside them.
        EXPECT_EQ(map.m_aBlackLevel[0], std::max(r.low, doc->m_dLimitMin)) << r.what;
        EXPECT_EQ(map.m_aSaturation[0], std::min(r.high, doc->m_dLimitMax)) << r.what;
    }
    // A float document's display limits clip the signed defaults.
    lw::test::DocPtr doc = lw::test::MakeDoc(ptFloat, {32, 1, 2, 2});
    ASSERT_TRUE(doc);
    // The limits must be set before SetNChannels, which reads them during the call: -128..127 then
    // becomes -1..1.
    doc->m_dLimitMin = -1;
    doc->m_dLimitMax = 1;
    CDocMap map;
    map.SetNChannels(doc.get(), 1);
    EXPECT_EQ(map.m_aBlackLevel[0], -1);
    EXPECT_EQ(map.m_aSaturation[0], 1);

    // The map grows from one entry to two, and entry 0 loses the channel it named before.
    map.SetNChannels(nullptr, 2);
    EXPECT_EQ(Entries(map), (std::vector<int>{-1, -1})) << "without a document nothing names a channel";
}

} // namespace
