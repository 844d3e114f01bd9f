// The data tools' kernels (binning, histogram, flat field, photon counting, statistics), the
// ratio's mask and intensity kernels and the lifetime line fit, against values computed here.

#include "LifetimeFit.h"
#include "PpTestUtil.h"
#include "ToolKernels.h"

#include "PixelTypes.h"
#include "PixelWalk.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using lw::test::GetValue;
using lw::test::LineRun;
using lw::test::PutValue;

namespace
{

// Samples of one type, channels x width x height, interleaved (or planar: a plane per channel).
struct Image {
    int type;
    int64_t c, x, y;
    std::vector<BYTE> bytes;
    // Points into bytes of the same object, so a copied Image would still refer to the samples of
    // the one it was copied from.
    lw::SampleBlock block;

    // Sets the byte steps for either layout. Two word channels of 3 x 2 pixels, interleaved, give
    // steps of 2 for the channel, 4 for the pixel and 12 for the line; planar they are 12, 2 and
    // 6. Code that reads the steps from the block works on both.
    Image(int t, int64_t channels, int64_t width, int64_t height, bool planar = false)
        : type(t), c(channels), x(width), y(height)
    {
        const int64_t b = lw::PixelTypeBytes(t);
        bytes.assign(static_cast<size_t>(b * c * x * y), 0);
        block.data = bytes.data();
        block.step[0] = b;
        block.count[1] = c;
        block.count[2] = x;
        block.count[3] = y;
        if (planar) {
            block.step[2] = b;
            block.step[3] = b * x;
            block.step[1] = b * x * y;
        } else {
            block.step[1] = b;
            block.step[2] = b * c;
            block.step[3] = b * c * x;
        }
        // The axes beyond the line step over the whole image.
        block.step[4] = block.step[5] = block.step[6] = b * c * x * y;
    }
    // Follows the block's steps and checks no bounds: channel, pixel and line must lie inside the
    // image.
    BYTE* At(int64_t ch, int64_t px, int64_t line)
    {
        return block.data + ch * block.step[1] + px * block.step[2] + line * block.step[3];
    }
    void Set(int64_t ch, int64_t px, int64_t line, double v) { PutValue(At(ch, px, line), type, v); }
    double Get(int64_t ch, int64_t px, int64_t line) { return GetValue(At(ch, px, line), type); }
    // Channel 0, line after line.
    void Fill(const std::vector<double>& values)
    {
        for (size_t i = 0; i < values.size(); ++i)
            Set(0, int64_t(i) % x, int64_t(i) / x, values[i]);
    }
    // Gives the extents in axis order, channels at index 1, with the unused axes at 1. The pointer
    // is to a member and holds as long as the Image does.
    const int64_t* Sizes()
    {
        sizes[1] = c;
        sizes[2] = x;
        sizes[3] = y;
        return sizes;
    }
    int64_t sizes[LW_MAX_AXES] = {1, 1, 1, 1, 1, 1, 1};
};

} // namespace

// --- Binning ---

struct BinCase {
    const char* what;
    int dst, src;
    double a, b, c, d; // a 2 x 2 block of source samples
    // The expected result after holding at the limits of dst, not the plain sum.
    double sum;
};

class BinSums : public ::testing::TestWithParam<BinCase>
{
};

// One 2 x 2 bin is added to a destination of zero, so the result is the bin's sum alone.
TEST_P(BinSums, SumsAreHeldAtTheTypesLimits)
{
    const BinCase k = GetParam();
    Image src(k.src, 1, 2, 2), dst(k.dst, 1, 1, 1);
    src.Fill({k.a, k.b, k.c, k.d});
    lw::BinAddPlane(dst.block, k.dst, src.block, k.src, 2, 2);
    EXPECT_EQ(dst.Get(0, 0, 0), k.sum) << k.what;
}

// The held cases pass a limit by a little: 200 + 50 + 10 + 1 = 261 becomes 255, and -100 - 27 - 1
// - 5 = -133 becomes -128, where wrapping would give quite different values. In the case of float
// from double, the expected sum takes each value as a float and adds them from left to right,
// since rounding in another order or width can differ in the last bit and the comparison is exact.
INSTANTIATE_TEST_SUITE_P(
    Types, BinSums,
    ::testing::Values(BinCase{"byte", ptByte, ptByte, 1, 2, 3, 4, 10},
                      BinCase{"byte held", ptByte, ptByte, 200, 50, 10, 1, 255},
                      BinCase{"char held", ptChar, ptChar, 100, 27, 1, 1, 127},
                      BinCase{"char held below", ptChar, ptChar, -100, -27, -1, -5, -128},
                      BinCase{"word", ptWord, ptWord, 4095, 4095, 4095, 4095, 16380},
                      BinCase{"word held", ptWord, ptWord, 65535, 1, 0, 0, 65535},
                      BinCase{"short", ptShort, ptShort, -3, 7, -2, 1, 3},
                      BinCase{"doubleword held", ptDoubleword, ptDoubleword, 4294967295.0, 1, 0, 0,
                              4294967295.0},
                      BinCase{"long held", ptLong, ptLong, 2147483647.0, 5, 0, 0, 2147483647.0},
                      BinCase{"float from word", ptFloat, ptWord, 65535, 65535, 65535, 65535, 262140},
                      BinCase{"float from double", ptFloat, ptDouble, 0.1, 0.2, 0.3, 0.4,
                              double(((0.1f + 0.2f) + 0.3f) + 0.4f)},
                      BinCase{"float held", ptFloat, ptFloat, 3e38, 3e38, 0, 0, double(FLT_MAX)},
                      BinCase{"double held", ptDouble, ptDouble, 1e308, 1e308, 0, 0, DBL_MAX}),
    [](const auto& info) {
        // Test names may hold letters, digits and underscores, so the blanks of the description
        // are replaced: "byte held" runs as byte_held. The descriptions must stay distinct within
        // the suite.
        std::string n = info.param.what;
        for (char& ch : n)
            if (ch == ' ')
                ch = '_';
        return n;
    });

TEST(BinPlane, WholeBinsOnlyAndEveryChannel)
{
    // 7 x 5 pixels of two channels, planar, factors 3 and 2: 2 x 2 output pixels; column 6 and line
    // 4 never contribute.
    Image src(ptWord, 2, 7, 5, true), dst(ptWord, 2, 2, 2);
    for (int c = 0; c < 2; ++c)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                src.Set(c, x, y, 1000 * c + 10 * y + x);
    lw::BinAddPlane(dst.block, ptWord, src.block, ptWord, 3, 2);
    for (int c = 0; c < 2; ++c)
        for (int oy = 0; oy < 2; ++oy)
            for (int ox = 0; ox < 2; ++ox) {
                double sum = 0;
                for (int y = oy * 2; y < oy * 2 + 2; ++y)
                    for (int x = ox * 3; x < ox * 3 + 3; ++x)
                        sum += 1000 * c + 10 * y + x;
                EXPECT_EQ(dst.Get(c, ox, oy), sum) << c << " " << ox << " " << oy;
            }
    // A second plane adds to the first (a bin over z).
    lw::BinAddPlane(dst.block, ptWord, src.block, ptWord, 3, 2);
    // The destination was not cleared between the calls: the first bin sums to 36, and twice that
    // is 72.
    EXPECT_EQ(dst.Get(0, 0, 0), 2 * (0 + 1 + 2 + 10 + 11 + 12));
}

// Bins of 2 x 2 along whole lines of one channel: each output column its own bin, added to what the
// destination holds, held at the type's largest value.
TEST(BinPlane, TwoByTwoAlongALineOfOneChannel)
{
    // The bases choose between sums that fit and sums that are held. With 16380 in words the
    // smallest bin already gives 4 * 16380 + 22 = 65542, above 65535; with 60000 the sums pass 16
    // bits and need the doubleword destination.
    struct Case {
        int dst, src;
        double base; // the source's values are base + 10 * y + x
        double max;  // the destination's largest value
    };
    for (const Case k :
         {Case{ptWord, ptWord, 0, 65535}, Case{ptWord, ptWord, 16380, 65535}, Case{ptByte, ptByte, 40, 255},
          Case{ptWord, ptByte, 200, 65535}, Case{ptDoubleword, ptWord, 60000, 4294967295.0}}) {
        SCOPED_TRACE(k.base);
        // 19 x 5: 9 x 2 bins; column 18 and line 4 never enter.
        Image src(k.src, 1, 19, 5), dst(k.dst, 1, 9, 2);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 19; ++x)
                src.Set(0, x, y, k.base + 10 * y + x);
        // Each output column starts with its own number, so a result shows both that the sum was
        // added to it and that it landed in the right column.
        for (int oy = 0; oy < 2; ++oy)
            for (int ox = 0; ox < 9; ++ox)
                dst.Set(0, ox, oy, ox);
        lw::BinAddPlane(dst.block, k.dst, src.block, k.src, 2, 2);
        for (int oy = 0; oy < 2; ++oy)
            for (int ox = 0; ox < 9; ++ox) {
                double sum = ox;
                for (int y = 2 * oy; y < 2 * oy + 2; ++y)
                    for (int x = 2 * ox; x < 2 * ox + 2; ++x)
                        sum += k.base + 10 * y + x;
                EXPECT_EQ(dst.Get(0, ox, oy), std::min(sum, k.max)) << ox << " " << oy;
            }
    }
}

// --- Histogram ---

struct HistCase {
    const char* what;
    int type;
    double low, high;
    int bins;
    double value;
    // The one bin that must count the value; the test expects 0 in the others.
    int bin;
};

class HistogramBins : public ::testing::TestWithParam<HistCase>
{
};

// Counts a single sample and looks at all bins, so a value counted twice or in a neighbouring bin
// fails as well as a missing one.
TEST_P(HistogramBins, ValueFallsInItsBin)
{
    const HistCase k = GetParam();
    Image src(k.type, 1, 1, 1);
    src.Set(0, 0, 0, k.value);
    std::vector<uint32_t> counts(k.bins, 0);
    lw::HistogramCount(src.block, k.type, 1, k.low, k.high, k.bins, counts.data());
    for (int b = 0; b < k.bins; ++b)
        EXPECT_EQ(counts[b], b == k.bin ? 1u : 0u) << k.what << " bin " << b;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// For finite bounds the bins follow (value - low) * bins / (high - low), truncated and held within
// 0 to bins - 1. Words from 10 to 20 in 10 bins put 11 into bin 1, while 20 would give 10 and goes
// to bin 9; -1 between -100 and 100 in 4 bins gives 1.98, so bin 1. Values outside the bounds are
// not dropped but count in the first or last bin, and a value that is not a number counts in bin
// 0.
INSTANTIATE_TEST_SUITE_P(
    Values, HistogramBins,
    ::testing::Values(HistCase{"byte zero", ptByte, 0, 255, 256, 0, 0},
                      HistCase{"byte one", ptByte, 0, 255, 256, 1, 1},
                      HistCase{"byte middle", ptByte, 0, 255, 256, 128, 128},
                      HistCase{"byte top", ptByte, 0, 255, 256, 255, 255},
                      // The highest bin control reaches one step beyond the type: 256 on bytes.
                      HistCase{"byte bound beyond", ptByte, 0, 256, 256, 128, 128},
                      HistCase{"word below", ptWord, 10, 20, 10, 5, 0},
                      HistCase{"word at low", ptWord, 10, 20, 10, 10, 0},
                      HistCase{"word above low", ptWord, 10, 20, 10, 11, 1},
                      HistCase{"word at high", ptWord, 10, 20, 10, 20, 9},
                      HistCase{"word above", ptWord, 10, 20, 10, 21, 9},
                      HistCase{"short negative", ptShort, -100, 100, 4, -1, 1},
                      HistCase{"float not a number", ptFloat, 0, 1, 4, kNaN, 0},
                      HistCase{"float infinite", ptFloat, 0, 1, 4, kInf, 3},
                      HistCase{"double fraction", ptDouble, 0, 1, 4, 0.74, 2},
                      // Bounds taken from a range that holds infinities give no bin number.
                      HistCase{"float minus infinity at an infinite low", ptFloat, -kInf, 1, 4, -kInf, 0},
                      HistCase{"float value over an infinite low", ptFloat, -kInf, 1, 4, 0.5, 0},
                      HistCase{"double value within infinite bounds", ptDouble, -kInf, kInf, 4, 0.5, 0},
                      HistCase{"double infinity at an infinite high", ptDouble, 0, kInf, 4, kInf, 3}),
    [](const auto& info) {
        std::string n = info.param.what;
        for (char& ch : n)
            if (ch == ' ')
                ch = '_';
        return n;
    });

// The counts of the channels lie next to each other within a bin: index bin * channels + channel.
// HistogramCount adds to what the array holds, so the caller clears it before a new histogram.
TEST(Histogram, ChannelsCountApartAndFramesAddUp)
{
    Image src(ptByte, 2, 3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            src.Set(0, x, y, 0);
            src.Set(1, x, y, 255);
        }
    std::vector<uint32_t> counts(2 * 256, 0);
    lw::HistogramCount(src.block, ptByte, 2, 0, 255, 256, counts.data());
    lw::HistogramCount(src.block, ptByte, 1, 0, 255, 256, counts.data()); // channel 0 only
    // Six zeros of channel 0 from each of the two calls. Bin 0 of channel 0 is element 0 for one
    // channel as for two, so both calls meet there.
    EXPECT_EQ(counts[0 * 2 + 0], 12u);
    EXPECT_EQ(counts[255 * 2 + 1], 6u);
    EXPECT_EQ(counts[0 * 2 + 1], 0u);
}

// --- Flat field ---

TEST(FlatField, CorrectsByBackgroundAndNormalisedFlatField)
{
    Image bgImage(ptByte, 1, 4, 1), flatImage(ptByte, 1, 4, 1), image(ptByte, 1, 4, 1),
        result(ptByte, 1, 4, 1);
    bgImage.Fill({10, 10, 10, 10});
    flatImage.Fill({30, 50, 10, 70}); // differences 20, 40, 0, 60: mean 30
    image.Fill({12, 20, 11, 9});
    std::vector<double> bg(4), flat(4);
    lw::FlatFieldBackground(bgImage.block, ptByte, bgImage.Sizes(), bg.data());
    // FlatFieldReference stands as an argument, so it has filled flat with the differences before
    // FlatFieldNormalise divides them. The number it returns is handed straight on.
    lw::FlatFieldNormalise(
        flat.data(), 4,
        lw::FlatFieldReference(flatImage.block, ptByte, flatImage.Sizes(), bg.data(), flat.data()));
    EXPECT_EQ(flat[0], 20.0 / 30);
    EXPECT_EQ(flat[2], 0.0);
    lw::FlatFieldCorrect(image.block, result.block, ptByte, image.Sizes(), bg.data(), flat.data());
    EXPECT_EQ(result.Get(0, 0, 0), 3);   // 2 / (2/3)
    EXPECT_EQ(result.Get(0, 1, 0), 7);   // 10 / (4/3) = 7.5, truncated
    EXPECT_EQ(result.Get(0, 2, 0), 255); // 1 / 0: the maximum
    EXPECT_EQ(result.Get(0, 3, 0), 0);   // -1 / 2: below the minimum
}

// Checks where the quotient ends up when it is no value of the type. For short, (-5 - 10) / 2 =
// -7.5 becomes -7, cut towards zero and not rounded down. For float, 3e38 + 3e38 is past the range
// and is held at FLT_MAX, and a division by 0 goes to the limit on the side of the numerator's
// sign.
TEST(FlatField, LimitsPerTypeAndChannelsKeepTheirReferences)
{
    struct {
        int type;
        double value, bg, flat, expected;
    } cases[] = {{ptShort, -5, 10, 2, -7},
                 {ptShort, 0, 1, 2, 0},
                 {ptWord, 0, 0, 0, 0}, // 0 / 0: the minimum
                 {ptFloat, 3e38, -3e38, 1, FLT_MAX},
                 {ptFloat, 1, 0, 0, FLT_MAX},
                 {ptFloat, -1, 0, 0, -FLT_MAX},
                 {ptDouble, 1, 0.25, 3, 0.25}};
    for (const auto& k : cases) {
        Image image(k.type, 1, 1, 1), result(k.type, 1, 1, 1);
        image.Set(0, 0, 0, k.value);
        const double bg = k.bg, flat = k.flat;
        lw::FlatFieldCorrect(image.block, result.block, k.type, image.Sizes(), &bg, &flat);
        EXPECT_EQ(result.Get(0, 0, 0), k.expected) << lw::PixelTypeName(k.type) << " " << k.value;
    }
    // Two planar channels: each element has its own reference.
    Image two(ptWord, 2, 2, 1, true), out(ptWord, 2, 2, 1);
    two.Set(0, 0, 0, 10);
    two.Set(1, 0, 0, 20);
    two.Set(0, 1, 0, 30);
    two.Set(1, 1, 0, 40);
    std::vector<double> bg(4), flat(4, 1.0);
    lw::FlatFieldBackground(two.block, ptWord, two.Sizes(), bg.data());
    EXPECT_EQ(bg, (std::vector<double>{10, 20, 30, 40})); // channel fastest
    // Four different backgrounds, in the order channel 0 and 1 of pixel 0, then of pixel 1. A
    // wrong order would show: channel 0 of pixel 1 must use the third, 30 - 3 = 27. The output is
    // interleaved while the input is planar, yet both share this order of references.
    bg = {1, 2, 3, 4};
    lw::FlatFieldCorrect(two.block, out.block, ptWord, two.Sizes(), bg.data(), flat.data());
    EXPECT_EQ(out.Get(0, 0, 0), 9);
    EXPECT_EQ(out.Get(1, 0, 0), 18);
    EXPECT_EQ(out.Get(0, 1, 0), 27);
    EXPECT_EQ(out.Get(1, 1, 0), 36);
}

// With the background equal to the flat field all differences are 0 and so is their mean; 0 / 0
// makes the references not a number. The correction must turn that into the type's minimum instead
// of converting it to an integer, which has no defined result.
TEST(FlatField, SameImageAsBackgroundGivesTheMinimum)
{
    Image image(ptWord, 1, 3, 1), result(ptWord, 1, 3, 1);
    image.Fill({5, 9, 100});
    std::vector<double> bg(3), flat(3);
    lw::FlatFieldBackground(image.block, ptWord, image.Sizes(), bg.data());
    lw::FlatFieldNormalise(
        flat.data(), 3, lw::FlatFieldReference(image.block, ptWord, image.Sizes(), bg.data(), flat.data()));
    EXPECT_TRUE(std::isnan(flat[0]));
    lw::FlatFieldCorrect(image.block, result.block, ptWord, image.Sizes(), bg.data(), flat.data());
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(result.Get(0, x, 0), 0);
}

// --- Photon counting ---

TEST(PhotonCount, EventsCountAtTheirPeaks)
{
    // Values above the threshold that rise or stay equal form one event, counted at its last
    // element: 120, 130, 130 counts at index 3. A value equal to the threshold is not above it.
    // After the peak of 200, the climb from 150 to 160 is a second event although the line never
    // came down to the threshold.
    struct {
        const char* what;
        std::vector<double> line;
        double threshold;
        std::vector<double> counts;
    } cases[] = {
        {"climb and skip", {50, 120, 130, 130, 90, 110, 40}, 100, {0, 0, 0, 1, 0, 1, 0}},
        {"at the threshold", {100, 100, 101, 0}, 100, {0, 0, 1, 0}},
        {"to the last element", {0, 101, 102, 103}, 100, {0, 0, 0, 1}},
        {"after a peak", {200, 150, 160, 0}, 100, {1, 0, 1, 0}},
    };
    for (const auto& k : cases) {
        const int64_t n = int64_t(k.line.size());
        Image src(ptByte, 1, n, 1), result(ptWord, 1, n, 1);
        src.Fill(k.line);
        lw::PhotonCount(result.block, ptWord, src.block, ptByte, k.threshold);
        for (int64_t x = 0; x < n; ++x)
            EXPECT_EQ(result.Get(0, x, 0), k.counts[x]) << k.what << " at " << x;
    }
}

TEST(PhotonCount, EventsStayInTheirChannelAndLine)
{
    // Two channels, two lines: a climb across the end of line 0 into line 1 counts in each line;
    // channel 1's values never join channel 0's events.
    Image src(ptShort, 2, 3, 2), result(ptWord, 2, 3, 2);
    const double c0[2][3] = {{0, 120, 130}, {140, 90, 0}};
    const double c1[2][3] = {{125, 0, 125}, {0, 0, 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            src.Set(0, x, y, c0[y][x]);
            src.Set(1, x, y, c1[y][x]);
        }
    lw::PhotonCount(result.block, ptWord, src.block, ptShort, 100);
    const double e0[2][3] = {{0, 0, 1}, {1, 0, 0}};
    const double e1[2][3] = {{1, 0, 1}, {0, 0, 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(result.Get(0, x, y), e0[y][x]) << x << "," << y;
            EXPECT_EQ(result.Get(1, x, y), e1[y][x]) << x << "," << y;
        }
}

TEST(PhotonCount, CountsAreHeldAtTheElementsWidthAndThresholdsKeepTheirSign)
{
    Image src(ptShort, 1, 2, 1), result(ptWord, 1, 2, 1);
    // Against -10, -5 is an event and -20 is not. The threshold has to stay negative: taken as 0
    // or as an unsigned number it would let neither value count.
    src.Fill({-5, -20});
    result.Fill({65535, 3});
    lw::PhotonCount(result.block, ptWord, src.block, ptShort, -10.7); // -10 in the source's type
    // The event meets a count that is already full: it stays at 65535 where a plain increment
    // would wrap to 0.
    EXPECT_EQ(result.Get(0, 0, 0), 65535);
    EXPECT_EQ(result.Get(0, 1, 0), 3);
    Image bytes(ptByte, 1, 1, 1), counts(ptByte, 1, 1, 1);
    bytes.Fill({9});
    counts.Fill({255});
    lw::PhotonCount(counts.block, ptByte, bytes.block, ptByte, 0);
    EXPECT_EQ(counts.Get(0, 0, 0), 255);
}

// --- Statistics ---

TEST(Statistics, SumsOfElementsAndOfTheirChange)
{
    Image image(ptByte, 1, 2, 2);
    image.Fill({1, 2, 3, 4});
    // Holds the previous image in the pixel type of the image, one entry for each element.
    // StatisticsAdd compares with it and then overwrites it, so it has to be kept from one image
    // to the next.
    std::vector<uint8_t> previous(4, 0);
    lw::StatSums sums;
    lw::StatisticsAdd(image.block, ptByte, image.Sizes(), previous.data(), sums);
    lw::StatFigures f;
    ASSERT_TRUE(lw::StatisticsFigures(sums, f));
    EXPECT_EQ(sums.n, 4u);
    EXPECT_EQ(f.mean, 2.5);
    // The squared distances from 2.5 add up to 5, and divided by n - 1 = 3 they give the root of
    // 1.6667.
    EXPECT_DOUBLE_EQ(f.stdDev, 1.2909944487358056);
    // The change from zeros is the image itself, so this is the deviation above divided by the
    // root of 2: the difference of two images carries the noise of both.
    EXPECT_DOUBLE_EQ(f.diffStdDev, 0.9128709291752769); // against the zeros of a new copy
    EXPECT_EQ(previous, (std::vector<uint8_t>{1, 2, 3, 4}));
    // Fresh sums for the second image, since StatisticsAdd adds to what it is given. The image now
    // equals the stored one, so its change has no spread.
    lw::StatSums again;
    lw::StatisticsAdd(image.block, ptByte, image.Sizes(), previous.data(), again);
    ASSERT_TRUE(lw::StatisticsFigures(again, f));
    EXPECT_EQ(f.diffStdDev, 0.0);
}

TEST(Statistics, CountsEveryChannelAndNeedsTwoElements)
{
    Image image(ptFloat, 2, 4, 4, true);
    for (int c = 0; c < 2; ++c)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                image.Set(c, x, y, 0.3);
    std::vector<float> previous(32, 0.0f);
    lw::StatSums sums;
    lw::StatisticsAdd(image.block, ptFloat, image.Sizes(), previous.data(), sums);
    lw::StatFigures f;
    ASSERT_TRUE(lw::StatisticsFigures(sums, f));
    EXPECT_EQ(sums.n, 32u);
    // Expected to be exactly 0. 0.3 has no exact binary form, so the sums may carry rounding
    // errors, and a small negative remainder under the root would give no number at all.
    EXPECT_EQ(f.stdDev, 0.0); // a constant image
    Image one(ptWord, 1, 1, 1);
    one.Fill({7});
    uint16_t prev = 0;
    lw::StatSums single;
    lw::StatisticsAdd(one.block, ptWord, one.Sizes(), &prev, single);
    // A single element leaves n - 1 = 0 to divide by, so no deviation can be given and the call
    // returns false. The mean is filled in nevertheless.
    EXPECT_FALSE(lw::StatisticsFigures(single, f));
    EXPECT_EQ(f.mean, 7.0);
}

// --- Ratio ---

TEST(RatioKernels, MaskBlanksDarkerDenominators)
{
    // The mask value is first converted to the denominator's type, then compared with less-than.
    // 4.7 becomes 4 for bytes, so a denominator of 4 is kept though it is below 4.7; -2.5 becomes
    // -2 for shorts, so -3 is blanked and -2 is not.
    struct {
        int work, den;
        double maskValue, denominator;
        bool blanked;
    } cases[] = {{ptFloat, ptByte, 4, 3, true},        {ptFloat, ptByte, 4, 4, false},
                 {ptFloat, ptByte, 4.7, 4, false},     {ptFloat, ptWord, 4.7, 3, true},
                 {ptDouble, ptFloat, 0.5, 0.25, true}, {ptDouble, ptShort, -2.5, -3, true},
                 {ptDouble, ptShort, -2.5, -2, false}};
    for (const auto& k : cases) {
        LineRun run(k.work, k.den, k.den, k.work);
        // A working value other than 0, so that a kept element can be told from a blanked one.
        run.SetWork(0, 9);
        run.SetSrc2(0, k.denominator);
        run.pc.m_dConst2 = k.maskValue;
        // The table is entered by the working type first and by the denominator's type second.
        PpKernelAt(RatioMaskFuncTable, k.work, k.den)(&run.pc);
        EXPECT_EQ(run.Work(0), k.blanked ? 0 : 9) << k.maskValue << " against " << k.denominator;
    }
}

TEST(RatioKernels, IntensityWritesTheRatioAndTheDenominator)
{
    // A masked element loses its ratio but keeps its intensity: 10 over 2 with a limit of 4 gives
    // 0 and 2. Without the mask a denominator of 0 gives the type's largest value. The ratio is
    // held at the limits, whereas the intensity is cut to the low bits: 1000 - 3 * 256 = 232 in a
    // byte.
    struct {
        int dst, src;
        bool mask;
        double num, den;
        double ratio, intensity;
    } cases[] = {{ptFloat, ptByte, false, 10, 4, 2.5, 4},
                 {ptFloat, ptByte, false, 10, 0, double(FLT_MAX), 0},
                 {ptFloat, ptByte, true, 10, 2, 0, 2},
                 {ptFloat, ptByte, true, 10, 4, 2.5, 4},
                 {ptWord, ptWord, false, 10, 4, 2, 4},
                 {ptWord, ptWord, false, 10, 0, 65535, 0},
                 {ptByte, ptWord, false, 1000, 1, 255, 1},    // the ratio held
                 {ptByte, ptWord, false, 1000, 1000, 1, 232}, // the intensity's low bits
                 {ptFloat, ptDouble, false, 1, 3, double(float(1.0 / 3)), 3}};
    for (const auto& k : cases) {
        // The destination has two channels; the sources' lines start at their channels.
        LineRun run(k.dst, k.src, k.src, k.dst, 2, 1);
        run.SetSrc1(0, k.num);
        run.SetSrc2(0, k.den);
        // The limit is set in all cases; m_bMaskDarker decides whether the kernel heeds it.
        run.pc.m_dConst2 = 4;
        run.pc.m_bMaskDarker = k.mask;
        PpKernelAt(RatioIntensityFuncTable, k.dst, k.src)(&run.pc);
        EXPECT_EQ(run.Dst(0), k.ratio) << k.num << "/" << k.den;
        // Channel 1 of the same pixel, one element further on, takes the denominator.
        EXPECT_EQ(run.Dst(1), k.intensity) << k.num << "/" << k.den;
    }
}

TEST(RatioKernels, CodesZeroAndOneDoNothingAndCodeTenIsAnError)
{
    // Runs through the codes 0 to 9 for the other index, so a kernel entered by mistake in the row
    // of code 1 or the column of code 0 is found.
    for (int k = 0; k < 10; ++k) {
        for (const PpKernelTable* t : {&RatioMaskFuncTable, &RatioIntensityFuncTable}) {
            EXPECT_EQ(PpKernelAt(*t, k, 0), &NullFunc);
            EXPECT_EQ(PpKernelAt(*t, 1, k), &NullFunc);
            try {
                PpKernelAt(*t, 10, k);
                ADD_FAILURE() << "no exception for 10 " << k;
            } catch (lw::CPixelTypeException* e) {
                EXPECT_EQ(e->m_nCode, 10);
                // The exception is thrown as a pointer in the MFC way, so whoever catches it has
                // to delete it.
                e->Delete();
            }
        }
    }
}

// --- Lifetime ---

namespace
{

// One pixel whose four gates are the source's channels. The three result channels are lifetime,
// amplitude and reduced chi-square. Settings, fit and results stay between runs, so a test changes
// one setting at a time and must put back what it no longer wants.
struct LifetimeLine {
    Image src{ptDouble, 4, 1, 1};
    Image dst{ptFloat, 3, 1, 1};
    lw::CLifetimeLineFit fit;
    lw::LifetimeSettings settings;

    // Needs at least four counts. Returns what FitLine gives for the line, here for its single
    // pixel.
    double Run(std::vector<double> counts)
    {
        for (int k = 0; k < 4; ++k)
            src.Set(k, 0, 0, counts[k]);
        return fit.FitLine(src.block.data, ptDouble, src.block.step[1], src.block.step[2], 1, dst.block.data,
                           dst.block.step[1], dst.block.step[2], settings);
    }
};

} // namespace

TEST(LifetimeLine, IdealDecayOverTheBackground)
{
    // A = 100, tau = 2 ns in gates of 2 ns, over the default background of 2 per ns (4 a gate).
    LifetimeLine l;
    // Gate 0 holds 100 * 2 * (1 - 1/e) = 126.42 photons plus the 4 of the background. The
    // following gates fall by a factor of e before the same 4 are added: 46.51 + 4 = 50.51. An
    // exact decay must come back with its own figures and a chi-square of 0.
    const double stat =
        l.Run({130.42411176571153, 50.508831586965925, 21.10964297374975, 10.294285895825954});
    EXPECT_NEAR(l.dst.Get(0, 0, 0), 2.0, 1e-6);
    EXPECT_NEAR(l.dst.Get(1, 0, 0), 100.0, 1e-4);
    EXPECT_NEAR(l.dst.Get(2, 0, 0), 0.0, 1e-9);
    EXPECT_NEAR(stat, 0.0, 1e-9);
}

TEST(LifetimeLine, ReducedChiSquareDividesByTheDegreesOfFreedom)
{
    LifetimeLine l;
    l.settings.background = 0;
    const double stat = l.Run({131, 41, 19, 5});
    EXPECT_NEAR(l.dst.Get(0, 0, 0), 1.8924547324713998, 2e-6);
    EXPECT_NEAR(l.dst.Get(2, 0, 0), 0.5191821408498847, 1e-7);
    // 0.51918 / 196 = 0.0026489, with 131 + 41 + 19 + 5 = 196.
    EXPECT_NEAR(stat, 0.0026488884737239015, 1e-10); // per photon of the 196 counted
    // Above the limit every channel is 0 and the pixel counts for nothing.
    l.settings.maxChi2 = 0.5;
    // The same counts as before, whose 0.519 now lies just above the limit of 0.5.
    EXPECT_EQ(l.Run({131, 41, 19, 5}), 0.0);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(l.dst.Get(c, 0, 0), 0.0);
}

TEST(LifetimeLine, LimitsThresholdAndEmptyPixels)
{
    LifetimeLine l;
    l.settings.background = 0;
    // tau = 25 ns (A = 10) shows the maximum lifetime.
    l.Run({19.22091340334106, 17.743139355106102, 16.37898197491447, 15.119705998215633});
    // The fit finds 25 but the result is held at the default maximum of 20. The amplitude of the
    // next line is still that of the fit.
    EXPECT_EQ(l.dst.Get(0, 0, 0), 20.0);
    EXPECT_NEAR(l.dst.Get(1, 0, 0), 10.0, 1e-4);
    // Gate 1 below the threshold: zeros, no statistics.
    l.settings.threshold = 200;
    EXPECT_EQ(l.Run({131, 41, 19, 5}), 0.0);
    // The first run left 20 and 10 in these channels, so the zeros show that a rejected pixel is
    // written and not skipped.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(l.dst.Get(c, 0, 0), 0.0);
    // Nothing left after the background: lifetime 0.
    l.settings.threshold = 0;
    l.settings.background = 2;
    // A background of 2 per ns takes 4 from each gate of 2 ns: the counts 4, 3, 2, 1 leave nothing
    // above 0 to fit.
    EXPECT_EQ(l.Run({4, 3, 2, 1}), 0.0);
    EXPECT_EQ(l.dst.Get(0, 0, 0), 0.0);
}

TEST(LifetimeLine, GatesFromEveryTypeAndLayout)
{
    // Three pixels of word gates laid out planar; the middle pixel holds the noisy decay.
    Image src(ptWord, 4, 3, 1, true), dst(ptFloat, 3, 3, 1);
    const double counts[4] = {131, 41, 19, 5};
    for (int k = 0; k < 4; ++k)
        src.Set(k, 1, 0, counts[k]);
    lw::CLifetimeLineFit fit;
    lw::LifetimeSettings s;
    s.background = 0;
    // Planar words put the gates 6 bytes apart and the pixels 2, where the interleaved results
    // step by 4 and 12; both pairs of steps are handed over. The middle pixel must give the
    // lifetime found for the same counts in doubles, and its empty neighbours 0.
    fit.FitLine(src.block.data, ptWord, src.block.step[1], src.block.step[2], 3, dst.block.data,
                dst.block.step[1], dst.block.step[2], s);
    EXPECT_EQ(dst.Get(0, 0, 0), 0.0);
    EXPECT_NEAR(dst.Get(0, 1, 0), 1.8924547324713998, 2e-6);
    EXPECT_EQ(dst.Get(0, 2, 0), 0.0);
}
