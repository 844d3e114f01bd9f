// The render's vector path against the table path: the same picture byte for byte, for every pixel
// type it serves, both bitmap kinds and widths that leave a part of a row to the tables; and a
// line takes the integer, single- or double-precision form of its levels, or the tables when none
// reproduces them.
#include "TintsetTest.h"

#include "win32/vectorlevel.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

using namespace tintset_test;

namespace
{

// Run once for each vector path: the AVX-512 one and the AVX2 one, each where the processor has it.
class RenderVectorTest : public TintsetTest, public testing::WithParamInterface<lw::VectorLevel>
{
  protected:
    RenderVectorTest() : m_cap(GetParam()) {}
    ~RenderVectorTest() override { lw::SetRenderVectorPath(true); }

    void SetUp() override
    {
        TintsetTest::SetUp();
        if (lw::RenderVectorPathLevel() != int(GetParam()))
            GTEST_SKIP() << "this processor has no such vector path";
    }

    CComPtr<IColorScheme> Scheme(bool lut, LONG channels, bool overload, const COLORREF* mapColours = nullptr)
    {
        if (lut) {
            CComPtr<IColorScheme> s = Create<IColorScheme>(CLSID_SingleColorScheme);
            s->put_ChannelCount(1);
            s->put_ViewCount(1);
            return s;
        }
        CComPtr<IMultiColorScheme> s = Create<IMultiColorScheme>(CLSID_MultiColorScheme);
        CComPtr<IMultiChannelColorMapCollection> maps;
        s->get_Maps(&maps);
        const COLORREF primaries[] = {0x0000FF, 0x00FF00, 0xFF0000};
        const COLORREF* colours = mapColours ? mapColours : primaries;
        for (LONG c = 0; c < channels; ++c) {
            CComPtr<IMultiChannelColorMap> map = Create<IMultiChannelColorMap>(CLSID_MultiChannelColorMap);
            map->put_Color(colours[c]);
            maps->AddItem(map);
        }
        s->put_ChannelCount(channels);
        s->put_ViewCount(1);
        s->put_OverloadIndicator(overload ? VARIANT_TRUE : VARIANT_FALSE);
        return CComPtr<IColorScheme>(s.p);
    }

    lw::ScopedVectorLevelCap m_cap;
};

struct Case {
    LONG type, bits;
    bool lut;
    LONG channels, width, height, pixelBytes;
    double lower, higher;
    bool overload;
};

// Draws the request into a copy of start with the vector path allowed or not; notes whether the
// vector path drew it.
std::vector<unsigned char> DrawWith(bool vector, IColorScheme* scheme, sAddToBitmapArgs args,
                                    const std::vector<unsigned char>& start, bool* used)
{
    std::vector<unsigned char> dib = start;
    args.pBmiBits = dib.data();
    lw::SetRenderVectorPath(vector);
    const uint64_t before = lw::RenderVectorPathCounts().drawn;
    EXPECT_EQ(S_OK, scheme->AddToBitmap(&args));
    *used = lw::RenderVectorPathCounts().drawn > before;
    lw::SetRenderVectorPath(true);
    return dib;
}

template <class T> void CheckCase(IColorScheme* scheme, const Case& c, IChannelStretchCollection* stretches)
{
    SCOPED_TRACE(testing::Message() << "type " << c.type << "/" << c.bits << (c.lut ? " lut" : " multi")
                                    << " " << c.channels << " channels " << c.width << "x" << c.height << " x"
                                    << c.pixelBytes << " " << c.lower << ".." << c.higher
                                    << (c.overload ? " overload" : ""));
    Request<T> r(c.type, c.bits, c.channels, c.width, c.height);
    std::mt19937 random(uint32_t(c.type * 1000 + c.width));
    for (T& v : r.data) {
        v = static_cast<T>(random());
        if (c.bits == 12)
            v = static_cast<T>(v & 0xFFF);
    }
    sAddToBitmapArgs& a = r.args;
    a.bmiBitsIncr[1] = c.pixelBytes;
    a.bmiBitsIncr[2] = c.width * c.pixelBytes + 5; // rows a little apart
    // The memory ends with the last pixel's third byte (the fourth of a 4-byte pixel is not the
    // render's).
    a.bmiBitsMemSize = a.bmiBitsIncr[2] * (c.height - 1) + (c.width - 1) * c.pixelBytes + 3;
    a.dataLower = c.lower;
    a.dataHigher = c.higher;
    a.pStretches = stretches;
    a.bAllowLimitIndicators = c.overload ? 1 : 0;
    a.dataLimit = DWORD(c.higher);
    // A bitmap of random bytes, so saturation and the fourth byte are seen.
    std::vector<unsigned char> start(size_t(a.bmiBitsMemSize));
    for (unsigned char& b : start)
        b = static_cast<unsigned char>(random() % 3 == 0 ? 0 : random());
    bool vectorUsed = false, tableUsed = false;
    const std::vector<unsigned char> vector = DrawWith(true, scheme, a, start, &vectorUsed);
    const std::vector<unsigned char> table = DrawWith(false, scheme, a, start, &tableUsed);
    EXPECT_EQ(lw::RenderVectorPathSupported(), vectorUsed);
    EXPECT_FALSE(tableUsed);
    ASSERT_EQ(table.size(), vector.size());
    for (size_t i = 0; i < table.size(); ++i)
        ASSERT_EQ(int(table[i]), int(vector[i]))
            << "byte " << i << " (row " << i / size_t(a.bmiBitsIncr[2]) << ")";
    // Drawn at all: some colour byte changed.
    EXPECT_NE(start, table);
}

TEST_P(RenderVectorTest, SamePictureAsTheTablesForEveryTypeAndBitmap)
{
    const Case cases[] = {
        {2, 8, false, 3, 131, 3, 3, 0, 255, false},
        {2, 8, true, 1, 100, 2, 4, 20, 200, false},
        {3, 8, true, 1, 200, 3, 4, -128, 127, false},
        {3, 8, false, 2, 65, 4, 3, -50, 60, false},
        {4, 16, false, 3, 131, 130, 4, 0, 65535, true},
        {4, 16, false, 3, 130, 131, 3, 1000, 1300, true},
        {4, 12, false, 2, 257, 70, 3, 100, 4000, true},
        {4, 16, true, 1, 64, 256, 4, 0, 65535, false},
        {5, 16, true, 1, 129, 140, 3, -300, 200, false},
        {5, 16, false, 3, 200, 90, 4, -32768, 32767, true},
        {4, 16, true, 1, 2048, 9, 4, 40000, 40050, false},
        // Colours by bit pattern with the overload colour, and the integer levels with it.
        {2, 8, false, 3, 300, 70, 4, 0, 200, true},
        {3, 8, false, 2, 130, 130, 3, -100, 100, true},
        {4, 16, false, 1, 256, 80, 4, 0, 65535, true},
        {5, 16, false, 1, 200, 90, 3, -32768, 32767, true},
    };
    CComPtr<IChannelStretchCollection> stretches = Stretches(3);
    const lw::RenderVectorCounts before = lw::RenderVectorPathCounts();
    for (const Case& c : cases) {
        CComPtr<IColorScheme> scheme = Scheme(c.lut, c.channels, c.overload);
        switch (c.type) {
        case 2:
            CheckCase<uint8_t>(scheme, c, stretches);
            break;
        case 3:
            CheckCase<int8_t>(scheme, c, stretches);
            break;
        case 4:
            CheckCase<uint16_t>(scheme, c, stretches);
            break;
        default:
            CheckCase<int16_t>(scheme, c, stretches);
            break;
        }
    }
    // Every form of the levels drew some of them.
    const lw::RenderVectorCounts after = lw::RenderVectorPathCounts();
    if (lw::RenderVectorPathSupported()) {
        EXPECT_GT(after.precise - before.precise, 0u);
        EXPECT_GT(after.integer - before.integer, 0u);
        EXPECT_LT(after.precise - before.precise + after.integer - before.integer,
                  after.drawn - before.drawn);
    }
}

// Lines over 16-bit data and the form that draws them: slopes with an exact integer form (the whole
// range, rising or falling, signed, a dark level that cuts the low samples) take 16-bit integers;
// others single precision; v + 0.5 + 2^-30 takes level v + 1 for every v, which single precision
// misses (its offset loses the 2^-30, so even samples would round down) and a slope of 1 has no
// integer form, so double precision draws it; a range too small for a finite slope is refused and
// the tables draw it. Every picture equals the tables'.
TEST_P(RenderVectorTest, LinesTakeIntegersSingleOrDoublePrecisionOrTheTables)
{
    const double e = std::ldexp(1.0, -30);
    enum Takes { Integer, Single, Double, Refused };
    struct Line {
        LONG type, bits;
        double lower, higher, dark, saturation;
        Takes takes;
    } lines[] = {
        {4, 16, 0, 65535, 0, 0, Integer},
        {4, 16, 0, 65535, 0, -100, Integer}, // falling from 255 to 0
        {5, 16, -32768, 32767, 0, 0, Integer},
        {4, 16, 0, 64770, 50, 0, Integer}, // a dark level at the half: level 0 below
        {5, 16, -2048, 2047, 0, 0, Integer},
        {4, 12, 0, 4095, 0, 0, Integer},
        {4, 16, 0, 300, 0, 0, Single},         // a slope above 1/2
        {4, 16, 123.4, 50000.7, 0, 0, Single}, // no integer form
        {4, 16, 0, 65280, 50, 0, Single},      // 1/128: halves go to even, not up
        {4, 16, 0, 65535, -50, -100, Double},
        {4, 16, -0.5 - e, 254.5 - e, 0, 0, Double},
        {4, 16, 0, 1e-310, 0, 0, Refused},
    };
    CComPtr<IChannelStretchCollection> stretches = Stretches(1);
    CComPtr<IChannelStretch> stretch;
    ASSERT_EQ(S_OK, stretches->get_Item(0, &stretch));
    CComPtr<IColorScheme> scheme = Scheme(true, 1, false);
    for (const Line& line : lines) {
        SCOPED_TRACE(testing::Message()
                     << "type " << line.type << "/" << line.bits << " " << line.lower << ".." << line.higher
                     << " dark " << line.dark << " saturation " << line.saturation);
        stretch->put_DarkLevel(line.dark);
        stretch->put_Saturation(line.saturation);
        // Enough pixels for the tables: row 1 the samples 0..255, row 2 around the middle, the
        // others spread over the 16 bits.
        Request<int16_t> r(line.type, line.bits, 1, 256, 64);
        for (LONG y = 0; y < 64; ++y)
            for (LONG x = 0; x < 256; ++x)
                r.At(0, x, y) = int16_t(uint16_t(y == 1 ? x : y == 2 ? 32640 + x : x * 257 + y * 4099));
        r.args.dataLower = line.lower;
        r.args.dataHigher = line.higher;
        r.args.pStretches = stretches;
        const std::vector<unsigned char> black(r.bitmap.size(), 0);
        bool used = false;
        const std::vector<unsigned char> table = DrawWith(false, scheme, r.args, black, &used);
        const lw::RenderVectorCounts before = lw::RenderVectorPathCounts();
        ASSERT_EQ(S_OK, scheme->AddToBitmap(&r.args));
        const lw::RenderVectorCounts after = lw::RenderVectorPathCounts();
        EXPECT_EQ(line.takes == Refused ? 0u : 1u, after.drawn - before.drawn);
        EXPECT_EQ(line.takes == Refused ? 1u : 0u, after.refused - before.refused);
        EXPECT_EQ(line.takes == Integer ? 1u : 0u, after.integer - before.integer);
        EXPECT_EQ(line.takes == Double ? 1u : 0u, after.precise - before.precise);
        EXPECT_EQ(table, r.bitmap);
        if (line.higher == 254.5 - e) {
            for (LONG x = 0; x < 256; ++x)
                ASSERT_EQ(std::min(255, int(x) + 1), r.Pixel(x, 1)[0]) << x;
        }
    }
}

// Every 16-bit pattern (rows of 257 pixels, so each row ends in a part of 64) under random lines,
// rising and falling, with cut points, halves and the overload colour: the vector path's levels,
// in whatever form it took them, give the tables' picture.
TEST_P(RenderVectorTest, EveryPatternUnderRandomLinesGivesTheTablesPicture)
{
    CComPtr<IChannelStretchCollection> stretches = Stretches(1);
    CComPtr<IChannelStretch> stretch;
    ASSERT_EQ(S_OK, stretches->get_Item(0, &stretch));
    std::mt19937 random(12);
    const lw::RenderVectorCounts before = lw::RenderVectorPathCounts();
    for (int i = 0; i < 48; ++i) {
        const LONG type = i % 2 ? 5 : 4;
        const bool overload = i % 3 == 0;
        const double lowest = type == 5 ? -32768 : 0;
        // Wide and narrow ranges, some on whole multiples of 255 (halves and integer forms).
        double lower = lowest + double(random() % 65536), higher = lowest + double(random() % 65536);
        if (lower > higher)
            std::swap(lower, higher);
        if (i % 4 == 1)
            higher = lower + 255.0 * double(1 + random() % 257);
        if (i % 8 == 2)
            lower += double(random() % 1000) / 1000;
        higher = std::max(higher, lower + 1);
        const double dark = double(int(random() % 121) - 60), saturation = double(int(random() % 201) - 100);
        SCOPED_TRACE(testing::Message()
                     << "type " << type << " " << lower << ".." << higher << " dark " << dark
                     << " saturation " << saturation << (overload ? " overload" : ""));
        stretch->put_DarkLevel(dark);
        stretch->put_Saturation(saturation);
        CComPtr<IColorScheme> scheme = Scheme(!overload, 1, overload);
        Request<int16_t> r(type, 16, 1, 257, 256);
        for (LONG y = 0; y < 256; ++y)
            for (LONG x = 0; x < 257; ++x)
                r.At(0, x, y) = int16_t(uint16_t(y * 257 + x));
        sAddToBitmapArgs& a = r.args;
        a.bmiBitsIncr[1] = i % 5 == 4 ? 3 : 4;
        a.bmiBitsIncr[2] = 257 * a.bmiBitsIncr[1];
        a.bmiBitsMemSize = a.bmiBitsIncr[2] * 256;
        a.dataLower = lower;
        a.dataHigher = higher;
        a.pStretches = stretches;
        a.bAllowLimitIndicators = overload ? 1 : 0;
        a.dataLimit = DWORD(LONG(higher) - LONG(random() % 50));
        const std::vector<unsigned char> start(size_t(a.bmiBitsMemSize), 7);
        bool vectorUsed = false, tableUsed = false;
        const std::vector<unsigned char> vector = DrawWith(true, scheme, a, start, &vectorUsed);
        const std::vector<unsigned char> table = DrawWith(false, scheme, a, start, &tableUsed);
        EXPECT_TRUE(vectorUsed);
        for (size_t b = 0; b < table.size(); ++b)
            ASSERT_EQ(int(table[b]), int(vector[b])) << "byte " << b;
    }
    const lw::RenderVectorCounts after = lw::RenderVectorPathCounts();
    EXPECT_GT(after.integer - before.integer, 0u);
    EXPECT_GT(after.precise - before.precise, 0u);
    EXPECT_GT(
        after.drawn - before.drawn - (after.integer - before.integer) - (after.precise - before.precise), 0u);
}

// 8-bit channels take their colours by bit pattern whatever the line: one with no finite slope
// too.
TEST_P(RenderVectorTest, EightBitChannelsTakeTheirColoursByBitPattern)
{
    CComPtr<IChannelStretchCollection> stretches = Stretches(1);
    CComPtr<IColorScheme> scheme = Scheme(true, 1, false);
    for (double higher : {255.0, 1e-310}) {
        Request<uint8_t> r(2, 8, 1, 256, 2);
        for (LONG y = 0; y < 2; ++y)
            for (LONG x = 0; x < 256; ++x)
                r.At(0, x, y) = uint8_t(x);
        r.args.dataLower = 0;
        r.args.dataHigher = higher;
        r.args.pStretches = stretches;
        const std::vector<unsigned char> black(r.bitmap.size(), 0);
        bool used = false;
        const std::vector<unsigned char> table = DrawWith(false, scheme, r.args, black, &used);
        const lw::RenderVectorCounts before = lw::RenderVectorPathCounts();
        ASSERT_EQ(S_OK, scheme->AddToBitmap(&r.args));
        const lw::RenderVectorCounts after = lw::RenderVectorPathCounts();
        EXPECT_EQ(1u, after.drawn - before.drawn) << higher;
        EXPECT_EQ(table, r.bitmap) << higher;
    }
}

// Colours of every mix: components that are a ramp of the level, that repeat one another and that
// the AVX2 form looks up by byte shuffles, in rows of whole steps of 32 and with parts left over,
// over 8- and 16-bit samples in each form of their levels, with and without the overload colour.
TEST_P(RenderVectorTest, MixedColoursGiveTheTablesPictureComputedOrLookedUp)
{
    const COLORREF mixes[][3] = {
        {0x3080C0, 0xC0407F, 0x10F0A0}, // no component a ramp
        {0x0000FF, 0x00FFFF, 0x808080}, // ramps, shared components and grey
        {0x00FF00, 0x2090FF, 0xFF0000},
    };
    const Case cases[] = {
        // 16-bit channels take the vector path from 16384 pixels on.
        {4, 16, false, 3, 2048, 9, 4, 0, 65535, false},
        {4, 16, false, 3, 200, 90, 3, 0, 65535, true},
        {5, 16, false, 3, 131, 130, 4, -32768, 32767, true},
        {4, 16, false, 2, 97, 170, 3, 123.4, 50000.7, true},
        {4, 16, false, 3, 72, 230, 4, 0, 300, true},
        {2, 8, false, 3, 160, 3, 4, 0, 255, false},
        {3, 8, false, 3, 75, 3, 3, -50, 60, true},
    };
    CComPtr<IChannelStretchCollection> stretches = Stretches(3);
    const lw::RenderVectorCounts before = lw::RenderVectorPathCounts();
    // And the AVX2 form's first form, every group gathered.
    for (bool gathers : {false, true})
        for (const auto& mix : mixes)
            for (const Case& c : cases) {
                lw::SetRenderAvx2Gathers(gathers);
                SCOPED_TRACE(testing::Message() << std::hex << mix[0] << " " << mix[1] << " " << mix[2]
                                                << (gathers ? " gathered" : ""));
                CComPtr<IColorScheme> scheme = Scheme(false, c.channels, c.overload, mix);
                if (c.type == 2)
                    CheckCase<uint8_t>(scheme, c, stretches);
                else if (c.type == 3)
                    CheckCase<int8_t>(scheme, c, stretches);
                else if (c.type == 4)
                    CheckCase<uint16_t>(scheme, c, stretches);
                else
                    CheckCase<int16_t>(scheme, c, stretches);
                lw::SetRenderAvx2Gathers(false);
            }
    const lw::RenderVectorCounts after = lw::RenderVectorPathCounts();
    if (GetParam() == lw::VectorLevel::Avx2) {
        EXPECT_GT(after.ramps - before.ramps, 0u);
        EXPECT_GT(after.lookups - before.lookups, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, RenderVectorTest,
                         testing::Values(lw::VectorLevel::Avx512, lw::VectorLevel::Avx2),
                         [](const testing::TestParamInfo<lw::VectorLevel>& info) {
                             return info.param == lw::VectorLevel::Avx512 ? "Avx512" : "Avx2";
                         });

} // namespace
