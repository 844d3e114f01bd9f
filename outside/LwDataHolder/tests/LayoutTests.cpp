/*
 * Checks how SDataLayout::Init turns a list of axis sizes into counts and block byte sizes. A
 * shared table of cases runs through the 32-bit and the 64-bit overload, and each time the layout
 * is first filled with junk, so that a field Init leaves alone shows up in Check. Separate tests
 * cover products beyond 32 bits and a null size list.
 */
#include "SDataLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

struct InitCase {
    const char* name;
    std::vector<int64_t> sizes;
    int axes;
    int64_t count[7];
    int64_t blockBytes[7];
    LONG axesInUse;
};

// Axis 0 holds bits per sample, and its block size is those bits rounded up to whole bytes; each
// further axis multiplies by its count. So 12 bits give 2 bytes, then 2 * 3 = 6, 6 * 100 = 600 and
// 600 * 50 = 30000, which the unused axes repeat. A negative size counts by its absolute value and
// a zero as 1.
const InitCase kCases[] = {
    {"plain 12 bits",
     {12, 3, 100, 50},
     4,
     {12, 3, 100, 50, 1, 1, 1},
     {2, 6, 600, 30000, 30000, 30000, 30000},
     4},
    {"one bit", {1, 1, 7}, 3, {1, 1, 7, 1, 1, 1, 1}, {1, 1, 7, 7, 7, 7, 7}, 3},
    {"negative sizes", {-16, -2, 5}, 3, {16, 2, 5, 1, 1, 1, 1}, {2, 4, 20, 20, 20, 20, 20}, 3},
    {"zero sizes", {0, 0, 4, 0}, 4, {1, 1, 4, 1, 1, 1, 1}, {1, 1, 4, 4, 4, 4, 4}, 4},
    {"eight axes cut to seven",
     {8, 1, 2, 3, 4, 5, 6, 7},
     8,
     {8, 1, 2, 3, 4, 5, 6},
     {1, 1, 2, 6, 24, 120, 720},
     7},
    {"no axes", {5}, 0, {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, 0},
    {"64-bit doubles",
     {64, 2, 1000, 1000, 10, 10},
     6,
     {64, 2, 1000, 1000, 10, 10, 1},
     {8, 16, 16000, 16000000, 160000000, 1600000000, 1600000000},
     6},
};

void Scribble(SDataLayout& layout)
{
    std::memset(&layout, 0xAB, sizeof layout);
}

void Check(const InitCase& c, const SDataLayout& l, void* data, DWORD access)
{
    SCOPED_TRACE(c.name);
    EXPECT_EQ(l.nAxes, c.axesInUse);
    EXPECT_EQ(l.dwAccess, access);
    EXPECT_EQ(l.dwReserved, 0u);
    EXPECT_EQ(l.pData, data);
    for (int a = 0; a < 7; ++a) {
        EXPECT_EQ(l.axes[a].nCount, c.count[a]) << "axis " << a;
        EXPECT_EQ(l.axes[a].nFirst, 0) << "axis " << a;
        EXPECT_EQ(l.axes[a].nReserved, 0) << "axis " << a;
        EXPECT_EQ(l.axes[a].nBlockBytes, c.blockBytes[a]) << "axis " << a;
    }
}

TEST(SDataLayout, InitWith32BitSizes)
{
    int tag;
    for (const InitCase& c : kCases) {
        std::vector<int> sizes(c.sizes.begin(), c.sizes.end());
        SDataLayout l;
        Scribble(l);
        l.Init(sizes.data(), c.axes, &tag, 0xC0000100u);
        EXPECT_EQ(l.nRecords, 7);
        Check(c, l, &tag, 0xC0000100u);
    }
}

TEST(SDataLayout, InitWith64BitSizesKeepsTheRecordCount)
{
    for (const InitCase& c : kCases) {
        SDataLayout l;
        Scribble(l);
        // Set after Scribble, because this overload leaves nRecords alone while the 32-bit one
        // sets it to 7.
        l.nRecords = 99;
        l.Init(c.sizes.data(), c.axes, nullptr, 0x80000000u);
        EXPECT_EQ(l.nRecords, 99);
        Check(c, l, nullptr, 0x80000000u);
    }
}

TEST(SDataLayout, SizesBeyond32Bits)
{
    const int64_t sizes[] = {16, 1, int64_t(1) << 20, int64_t(1) << 20, 4096};
    SDataLayout l;
    // 2 bytes * 1 * 2^20 * 2^20 * 2^12 = 2^53, and the unused axis 6 carries it on.
    l.Init(sizes, 5, nullptr, 0);
    EXPECT_EQ(l.axes[4].nBlockBytes, int64_t(1) << 53);
    EXPECT_EQ(l.axes[6].nBlockBytes, int64_t(1) << 53);
}

TEST(SDataLayout, NullSizesGiveAnEmptyByteLayout)
{
    SDataLayout l;
    Scribble(l);
    l.Init(static_cast<const int64_t*>(nullptr), 3, nullptr, 0);
    EXPECT_EQ(l.axes[0].nCount, 8);
    EXPECT_EQ(l.nAxes, 3);
    for (int a = 0; a < 7; ++a) {
        EXPECT_EQ(l.axes[a].nBlockBytes, 1);
        if (a > 0) {
            EXPECT_EQ(l.axes[a].nCount, 1);
        }
    }
}

} // namespace
