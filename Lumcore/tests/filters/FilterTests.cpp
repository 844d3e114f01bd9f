// The filters' typed routines on small planes (against the routines that define their results, or
// values computed here from the definitions), the filter base's run and the worker.

#include "DocTestUtil.h"
#include "FilterClasses.h"
#include "FilterKernels.h"
#include "FilterWorker.h"
#include "KeptProfileChoice.h"
#include "MedianNetworks.h"
#include "MedianStrip.h"
#include "ThreadSerial.h"
#include "win32/appprofile.h"
#include "win32/vectorlevel.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <utility>

using namespace lw::test;

namespace
{

const int kTypes[] = {ptByte, ptChar, ptWord, ptShort, ptDoubleword, ptLong, ptFloat, ptDouble};

// Sets every sample to f(c, x, y, z, t) converted to the document's type.
template <class F> void SetSamples(CLumwiseDoc* doc, F&& f)
{
    const int type = doc->m_nDataType;
    ForEachSample(doc, true, [&](BYTE* p, int c, int x, int y, int z, int t) {
        lw::DispatchPixelType(type, [&]<class T>() {
            T v = static_cast<T>(f(c, x, y, z, t));
            std::memcpy(p, &v, sizeof v);
        });
    });
}

double Sample(CLumwiseDoc* doc, int c, int x, int y, int z = 0, int t = 0)
{
    int64_t first[7] = {0, c, x, y, z, t, 0};
    int64_t count[7] = {0, 1, 1, 1, 1, 1, 1};
    lw::CDocBlock block(doc->m_pDataHolder, first, count, false);
    double v = 0;
    lw::DispatchPixelType(doc->m_nDataType, [&]<class T>() { v = lw::filters::Read<T>(block.Data()); });
    return v;
}

// Random values that fit the type: negatives for signed types, the top bit of doubleword samples,
// fractions for reals.
double RandomValue(int type, uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    const uint32_t r = seed >> 8;
    switch (type) {
    case ptByte:
        return r % 256;
    case ptChar:
        return static_cast<int>(r % 256) - 128;
    case ptWord:
        return r % 65536;
    case ptShort:
        return static_cast<int>(r % 65536) - 32768;
    case ptDoubleword:
        return static_cast<double>(r % 16) * 268435456.0 + r % 1000;
    case ptLong:
        return (static_cast<double>(r % 16) - 8) * 268435456.0 + r % 1000;
    default:
        return (static_cast<double>(r % 20000) - 10000) / 8.0;
    }
}

void Randomize(CLumwiseDoc* doc, uint32_t seed)
{
    SetSamples(doc, [&](int, int, int, int, int) { return RandomValue(doc->m_nDataType, seed); });
}

// The first sample whose bits differ, as text; empty when the documents agree. Both are walked
// plane by plane (a block per sample would cost a lock per sample).
std::string FirstDifference(CLumwiseDoc* a, CLumwiseDoc* b)
{
    const int bytes = lw::PixelTypeBytes(a->m_nDataType);
    const int* s = a->m_aSigSize;
    for (int t = 0; t < s[5]; ++t) {
        for (int z = 0; z < s[4]; ++z) {
            int64_t first[7] = {0, 0, 0, 0, z, t, 0};
            int64_t count[7] = {0, s[1], s[2], s[3], 1, 1, 1};
            lw::CDocBlock pa(a->m_pDataHolder, first, count, false),
                pb(b->m_pDataHolder, first, count, false);
            if (!pa.Data() || !pb.Data())
                return "no plane z" + std::to_string(z) + " t" + std::to_string(t);
            for (int y = 0; y < s[3]; ++y)
                for (int x = 0; x < s[2]; ++x)
                    for (int c = 0; c < s[1]; ++c) {
                        const BYTE* va = pa.Data() + y * pa.Step(3) + x * pa.Step(2) + c * pa.Step(1);
                        const BYTE* vb = pb.Data() + y * pb.Step(3) + x * pb.Step(2) + c * pb.Step(1);
                        if (std::memcmp(va, vb, bytes) != 0)
                            return "c" + std::to_string(c) + " x" + std::to_string(x) + " y" +
                                   std::to_string(y) + " z" + std::to_string(z) + ": " +
                                   std::to_string(Sample(a, c, x, y, z, t)) + " against " +
                                   std::to_string(Sample(b, c, x, y, z, t));
                    }
        }
    }
    return {};
}

// Where a routine's result differs from the reference routine's, on destinations that start apart.
std::string Disagreement(const BoxRoutines& routine, const BoxRoutines& reference, int dst, int src,
                         CFilterHost* host, CLumwiseDoc* in, CLumwiseDoc* out, CLumwiseDoc* expected, int w,
                         int h)
{
    SetSamples(out, [](int, int, int, int, int) { return 1; });
    SetSamples(expected, [](int, int, int, int, int) { return 2; });
    routine(dst, src, host, in, out, w, h);
    reference(dst, src, host, in, expected, w, h);
    return FirstDifference(out, expected);
}

// A host that records what the routines post and report.
class TestHost : public CFilterWorker
{
  public:
    std::vector<int> progress;
    void PostProgress(int position) override { progress.push_back(position); }
    // Runs called by the test itself go on; a worker's follow its stop flag.
    BOOL IsStopRequested() override { return HasThread() ? CFilterWorker::IsStopRequested() : FALSE; }
};

// The destination type's clamping store.
double ClampTo(int type, double v)
{
    double r = 0;
    lw::DispatchPixelType(type, [&]<class T>() {
        const double lo = static_cast<double>(std::numeric_limits<T>::lowest());
        const double hi = static_cast<double>(std::numeric_limits<T>::max());
        if (std::isnan(v) || v <= lo)
            r = lo;
        else if (v >= hi)
            r = hi;
        else
            r = static_cast<double>(static_cast<T>(v));
    });
    return r;
}

struct Pair {
    int dst, src;
};
std::vector<Pair> AllPairs()
{
    std::vector<Pair> pairs;
    for (int d : kTypes)
        for (int s : kTypes)
            pairs.push_back({d, s});
    return pairs;
}
std::string Name(const Pair& p)
{
    return std::string(lw::PixelTypeName(p.dst)) + " from " + lw::PixelTypeName(p.src);
}

// Compares a convolution result with the kernel's weighted sums computed here.
void CheckConvolution(CFilter& filter, CLumwiseDoc* src, CLumwiseDoc* dst)
{
    const int kw = filter.m_region[2], kh = filter.m_region[3], hx = kw / 2, hy = kh / 2;
    const int W = dst->m_aSize[2], H = dst->m_aSize[3];
    const int64_t line = src->m_aIncr[2], pixel = src->m_aIncr[1];
    for (int c = 0; c < dst->m_aSize[1]; ++c)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                double want = 0;
                if (y >= hy && y < H - hy && x >= hx && x < W - hx) {
                    double sum = 0;
                    for (INT_PTR i = 0; i < filter.m_aKernel.GetSize(); ++i) {
                        const CKernelPoint& k = filter.m_aKernel[i];
                        const int row = static_cast<int>(k.offset / line);
                        const int col = static_cast<int>((k.offset % line) / pixel);
                        sum += Sample(src, c, x - hx + col, y - hy + row) * k.weight;
                    }
                    want = ClampTo(dst->m_nDataType, sum / filter.m_dDivisor);
                }
                const double got = Sample(dst, c, x, y);
                ASSERT_TRUE(got == want || (std::isnan(got) && std::isnan(want)))
                    << "c" << c << " x" << x << " y" << y << ": " << got << " instead of " << want;
            }
}

} // namespace

TEST(FilterTable, CodesZeroAndOneRunNothingAndAboveNineAreAnError)
{
    const auto& table = FilterKernelTable();
    for (int d = 0; d < 10; ++d)
        for (int s = 0; s < 10; ++s) {
            const bool typed = d >= ptByte && s >= ptByte;
            EXPECT_EQ(table.Find(d, s) != table.Find(0, 0), typed) << d << " " << s;
        }
    for (auto [d, s] : {std::pair{ptComplex, ptByte}, std::pair{ptByte, ptComplex}}) {
        try {
            table(d, s, nullptr);
            ADD_FAILURE() << "no exception for " << d << " " << s;
        } catch (lw::CPixelTypeException* e) {
            EXPECT_EQ(e->m_nCode, ptComplex);
            e->Delete();
        }
    }
}

TEST(FilterTable, HotSpotDestinationsOfOneWidthShareTheirRoutine)
{
    const auto& t = HotSpotTable();
    EXPECT_EQ(t.Find(ptByte, ptWord), t.Find(ptChar, ptWord));
    EXPECT_EQ(t.Find(ptWord, ptFloat), t.Find(ptShort, ptFloat));
    EXPECT_EQ(t.Find(ptDoubleword, ptLong), t.Find(ptLong, ptLong));
    EXPECT_NE(t.Find(ptFloat, ptLong), t.Find(ptDouble, ptLong));
}

TEST(FilterProgress, StaysWithinRangeAndIsZeroWhereNotFinite)
{
    EXPECT_EQ(lw::filters::ProgressPosition(16, 17, 17, 0, 1), 0);
    EXPECT_EQ(lw::filters::ProgressPosition(96, 100, 5, 0, 1), 100);
    EXPECT_EQ(lw::filters::ProgressPosition(48, 100, 4, 1, 2), 75);
    EXPECT_EQ(lw::filters::ProgressPosition(0, 3, 5, 0, 1), 0);
}

TEST(FilterKernels, LaplaceKernelOfThreeByThree)
{
    DocPtr src = MakeDoc(ptByte, {8, 1, 8, 8});
    TestHost host;
    host.SetDocuments(src.get(), nullptr);
    CLaplace laplace(&host);
    CIndex region(1);
    region[2] = region[3] = 3;
    laplace.BuildKernel(region);
    ASSERT_EQ(laplace.m_aKernel.GetSize(), 5);
    const int64_t line = src->m_aIncr[2];
    const int32_t offsets[5] = {1, static_cast<int32_t>(2 * line + 1), static_cast<int32_t>(line),
                                static_cast<int32_t>(line + 2), static_cast<int32_t>(line + 1)};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(laplace.m_aKernel[i].offset, offsets[i]) << i;
        EXPECT_DOUBLE_EQ(laplace.m_aKernel[i].weight, i == 4 ? 1.2 : -0.05) << i;
    }
    EXPECT_EQ(laplace.m_nCenterIndex, 4);
    EXPECT_EQ(laplace.m_dDivisor, 1.0);

    // 5 x 5: 13 points, the centre zone 0.04 each (the centre 1.04), the ring -0.025.
    region[2] = region[3] = 5;
    laplace.BuildKernel(region);
    ASSERT_EQ(laplace.m_aKernel.GetSize(), 13);
    double total = 0;
    int zone = 0;
    for (int i = 0; i < 13; ++i) {
        total += laplace.m_aKernel[i].weight;
        zone += laplace.m_aKernel[i].weight > 0 ? 1 : 0;
    }
    EXPECT_EQ(zone, 5);
    EXPECT_NEAR(total, 1.0, 1e-12);

    // Even sizes become odd, and the caller's extent says so.
    region[2] = 4;
    region[3] = 0;
    laplace.BuildKernel(region);
    EXPECT_EQ(region[2], 3);
    EXPECT_EQ(region[3], 1);
    EXPECT_EQ(laplace.m_region[2], 3);
}

TEST(FilterKernels, CircularKernelPointCounts)
{
    DocPtr src = MakeDoc(ptByte, {8, 1, 64, 64});
    TestHost host;
    host.SetDocuments(src.get(), nullptr);
    CLowPass lowPass(&host);
    struct Case {
        int w, h, points, usedW, usedH;
    } cases[] = {{1, 1, 1, 1, 1}, {3, 3, 5, 3, 3}, {5, 5, 13, 5, 5},      {7, 7, 29, 7, 7},
                 {7, 3, 9, 7, 3}, {1, 5, 5, 1, 5}, {64, 64, 3001, 63, 63}};
    for (const Case& c : cases) {
        CIndex region(1);
        region[2] = c.w;
        region[3] = c.h;
        lowPass.BuildKernel(region);
        EXPECT_EQ(lowPass.m_aKernel.GetSize(), c.points) << c.w << "x" << c.h;
        EXPECT_EQ(lowPass.m_dDivisor, c.points);
        EXPECT_EQ(lowPass.m_region[2], c.usedW);
        EXPECT_EQ(lowPass.m_region[3], c.usedH);
    }
}

// The convolution of every pair of types, for Laplace kernels of odd and even requested sizes.
TEST(FilterKernels, ConvolutionOfEveryTypePair)
{
    for (const Pair& p : AllPairs()) {
        SCOPED_TRACE(Name(p));
        DocPtr src = MakeDoc(p.src, {lw::PixelTypeBytes(p.src) * 8, 2, 9, 7});
        DocPtr dst = MakeDoc(p.dst, {lw::PixelTypeBytes(p.dst) * 8, 2, 9, 7});
        Randomize(src.get(), 7u + p.src);
        TestHost host;
        host.SetDocuments(src.get(), dst.get());
        CLaplace laplace;
        host.SetFilter(&laplace);
        laplace.m_dPower = 0.37;
        laplace.m_dBrightness = 0.8;
        for (int size : {1, 3, 4, 5}) {
            host.m_dSizeX = size;
            host.m_dSizeY = size == 5 ? 3 : size;
            laplace.Execute();
            CheckConvolution(laplace, src.get(), dst.get());
        }
    }
}

// The convolution along the row (AVX2, planes of one channel) against the sample-by-sample form
// (the plain level) byte for byte: every pair of types, Laplace kernels of sides 3, 5 and 7 and of
// one row, widths that leave vector tails, the types' ends among the samples; and the circular
// low-pass of real samples. One and two threads.
TEST(FilterKernels, ConvolutionAlongTheRowIsTheSampleBySampleSum)
{
    if (!lw::ProcessorHasAvx2())
        GTEST_SKIP() << "no AVX2";
    auto both = [](CFilter& filter, TestHost& host, CLumwiseDoc* src, CLumwiseDoc* plain, CLumwiseDoc* rows) {
        for (unsigned threads : {1u, 2u}) {
            lw::ScopedParallelThreadCount force(threads);
            {
                lw::ScopedVectorLevelCap cap(lw::VectorLevel::Plain);
                host.SetDocuments(src, plain);
                filter.Execute();
            }
            host.SetDocuments(src, rows);
            filter.Execute();
            EXPECT_EQ(FirstDifference(rows, plain), "") << "threads " << threads;
        }
    };
    for (const Pair& p : AllPairs())
        for (int width : {13, 22}) {
            SCOPED_TRACE(Name(p) + " width " + std::to_string(width));
            DocPtr src = MakeDoc(p.src, {lw::PixelTypeBytes(p.src) * 8, 1, width, 11});
            DocPtr plain = MakeDoc(p.dst, {lw::PixelTypeBytes(p.dst) * 8, 1, width, 11});
            DocPtr rows = MakeDoc(p.dst, {lw::PixelTypeBytes(p.dst) * 8, 1, width, 11});
            uint32_t seed = 21u + p.src;
            const double lowest = lw::GetPixelTypeRange(p.src).dMin,
                         highest = lw::GetPixelTypeRange(p.src).dMax;
            SetSamples(src.get(), [&](int, int, int, int, int) {
                const double v = RandomValue(p.src, seed);
                const uint32_t k = seed % 7;
                return k == 0 ? lowest : k == 1 ? highest : v;
            });
            TestHost host;
            CLaplace laplace;
            host.SetFilter(&laplace);
            laplace.m_dPower = 0.37;
            laplace.m_dBrightness = 0.8;
            for (auto [w, h] :
                 {std::pair{3, 3}, std::pair{5, 5}, std::pair{7, 7}, std::pair{5, 1}, std::pair{7, 3}}) {
                SCOPED_TRACE(testing::Message() << w << "x" << h);
                host.m_dSizeX = w;
                host.m_dSizeY = h;
                both(laplace, host, src.get(), plain.get(), rows.get());
            }
            if (p.src == ptFloat || p.src == ptDouble) {
                CLowPass lowPass;
                host.SetFilter(&lowPass);
                lowPass.m_bCircular = TRUE;
                host.m_dSizeX = 7;
                host.m_dSizeY = 5;
                both(lowPass, host, src.get(), plain.get(), rows.get());
            }
        }
}

TEST(FilterKernels, ConvolutionStoresClampedValues)
{
    // Brightness scales the centre sample: 255.7 stores 255, 254.9 stores 254, -128.4 gives -128.
    struct Case {
        int dst;
        double value, brightness, want;
    } cases[] = {{ptByte, 100, 1.0, 100},   {ptByte, 255.7, 1.0, 255},   {ptByte, 254.9, 1.0, 254},
                 {ptByte, -3, 1.0, 0},      {ptChar, -128.4, 1.0, -128}, {ptChar, -127.9, 1.0, -127},
                 {ptWord, 1e9, 1.0, 65535}, {ptFloat, -2.5, 1.0, -2.5},  {ptByte, 10, 0.0, 0}};
    for (const Case& c : cases) {
        DocPtr src = MakeDoc(ptDouble, {64, 1, 3, 3});
        DocPtr dst = MakeDoc(c.dst, {lw::PixelTypeBytes(c.dst) * 8, 1, 3, 3});
        SetSamples(src.get(), [&](int, int, int, int, int) { return c.value; });
        TestHost host;
        host.SetDocuments(src.get(), dst.get());
        CLaplace laplace;
        host.SetFilter(&laplace);
        laplace.m_dPower = 0.0;
        laplace.m_dBrightness = c.brightness;
        host.m_dSizeX = host.m_dSizeY = 1;
        laplace.Execute();
        EXPECT_EQ(Sample(dst.get(), 0, 1, 1), c.want) << c.value << " into " << lw::PixelTypeName(c.dst);
    }
}

TEST(FilterKernels, CircularLowPassIsTheMeanOfTheEllipse)
{
    DocPtr src = MakeDoc(ptWord, {16, 1, 11, 9});
    DocPtr dst = MakeDoc(ptFloat, {32, 1, 11, 9});
    Randomize(src.get(), 3);
    TestHost host;
    host.SetDocuments(src.get(), dst.get());
    CLowPass lowPass;
    host.SetFilter(&lowPass);
    lowPass.m_bCircular = TRUE;
    host.m_dSizeX = 5;
    host.m_dSizeY = 7;
    lowPass.Execute();
    EXPECT_EQ(lowPass.m_aKernel.GetSize(), 19);
    CheckConvolution(lowPass, src.get(), dst.get());
}

// Restores the box mean's vector rows when it goes.
struct BoxVectorPath {
    const bool previous;
    explicit BoxVectorPath(bool allowed) : previous(SetBoxMeanVectorPath(allowed)) {}
    ~BoxVectorPath() { SetBoxMeanVectorPath(previous); }
};

// The box mean's fast routines, with the vector rows and without, against the running sum along
// the lines, for every pair of types and odd, even, flat, wide and whole-plane boxes, on one and
// three threads; rows of one and several vectors with their tails.
TEST(FilterKernels, BoxMeanAgreesWithTheLineRoutine)
{
    const std::pair<int, int> sizes[] = {{1, 1}, {3, 3},  {4, 2},  {5, 1},  {1, 4},  {9, 7},
                                         {8, 6}, {12, 3}, {31, 5}, {16, 2}, {17, 3}, {33, 4}};
    struct Plane {
        int channels, width, height;
        unsigned threads;
    };
    // Interleaved channels, and one channel whose samples lie side by side; tall enough for
    // several bands.
    const Plane planes[] = {{2, 9, 7, 0}, {1, 37, 7, 0}, {3, 41, 70, 3}, {1, 45, 90, 1}, {1, 100, 40, 2}};
    for (bool vector : {true, false})
        for (const Pair& p : AllPairs())
            for (const Plane& plane : planes) {
                BoxVectorPath path(vector);
                SCOPED_TRACE(Name(p) + " " + std::to_string(plane.channels) + "x" +
                             std::to_string(plane.width) + (vector ? " vector" : " base"));
                lw::ScopedParallelThreadCount threads(plane.threads);
                DocPtr src = MakeDoc(
                    p.src, {lw::PixelTypeBytes(p.src) * 8, plane.channels, plane.width, plane.height});
                DocPtr fast = MakeDoc(
                    p.dst, {lw::PixelTypeBytes(p.dst) * 8, plane.channels, plane.width, plane.height});
                DocPtr lines = MakeDoc(
                    p.dst, {lw::PixelTypeBytes(p.dst) * 8, plane.channels, plane.width, plane.height});
                Randomize(src.get(), 11u + p.src);
                TestHost host;
                host.SetDocuments(src.get(), fast.get());
                for (auto [w, h] : sizes)
                    EXPECT_EQ(Disagreement(LowPassBoxTable(), LowPassBoxLineTable(), p.dst, p.src, &host,
                                           src.get(), fast.get(), lines.get(), w, h),
                              "")
                        << w << "x" << h;
            }
}

// Boxes whose sums of 16-bit samples pass 32 bits keep exact sums.
TEST(FilterKernels, BoxMeanOfAHugeBox)
{
    for (auto [type, value] : {std::pair{ptWord, 65535.0}, std::pair{ptShort, -32768.0}}) {
        DocPtr src = MakeDoc(type, {16, 1, 1001, 1000});
        DocPtr dst = MakeDoc(type, {16, 1, 1001, 1000});
        SetSamples(src.get(), [v = value](int, int, int, int, int) { return v; });
        TestHost host;
        LowPassBoxTable()(type, type, &host, src.get(), dst.get(), 1000, 1000);
        EXPECT_EQ(Sample(dst.get(), 0, 500, 500), value);
        EXPECT_EQ(Sample(dst.get(), 0, 501, 500), value);
        EXPECT_EQ(Sample(dst.get(), 0, 502, 500), 0);
    }
}

// Boxes of 181 x 181 samples near the ends of their range, whose sums come close to 2^31: the
// 32-bit sums and each kind of mean, with the vector rows and without, as the line routine.
TEST(FilterKernels, BoxMeanOfTheLargestNarrowBoxes)
{
    const std::pair<int, int> pairs[] = {{ptWord, ptWord},   {ptByte, ptWord},    {ptFloat, ptWord},
                                         {ptShort, ptShort}, {ptDouble, ptShort}, {ptLong, ptChar}};
    for (bool vector : {true, false})
        for (auto [dstType, srcType] : pairs) {
            BoxVectorPath path(vector);
            SCOPED_TRACE(lw::PixelTypeName(dstType) + std::string(" from ") + lw::PixelTypeName(srcType) +
                         (vector ? " vector" : " base"));
            DocPtr src = MakeDoc(srcType, {lw::PixelTypeBytes(srcType) * 8, 1, 215, 190});
            DocPtr fast = MakeDoc(dstType, {lw::PixelTypeBytes(dstType) * 8, 1, 215, 190});
            DocPtr lines = MakeDoc(dstType, {lw::PixelTypeBytes(dstType) * 8, 1, 215, 190});
            const double end = srcType == ptWord ? 65535 : srcType == ptShort ? -32768 : -128;
            SetSamples(src.get(), [&](int, int x, int y, int, int) {
                return end - (end > 0 ? 1 : -1) * ((x * 7 + y) % 5);
            });
            TestHost host;
            LowPassBoxTable()(dstType, srcType, &host, src.get(), fast.get(), 181, 181);
            LowPassBoxLineTable()(dstType, srcType, &host, src.get(), lines.get(), 181, 181);
            EXPECT_EQ(FirstDifference(fast.get(), lines.get()), "");
        }
}

// The truncated products with the rounded-up reciprocals against the truncated double quotient:
// at and beside multiples of the divisor up to the ends of their ranges, and every numerator for a
// few divisors in single precision.
TEST(FilterKernels, ReciprocalDivisionTruncatesAsTheDoubleQuotient)
{
    const int64_t floatTop = int64_t(1) << 22, doubleTop = int64_t(1) << 31;
    auto check = [](const lw::filters::CReciprocalDivision& divide, int64_t n, int64_t d, bool single) {
        const double want = std::trunc(static_cast<double>(n) / static_cast<double>(d));
        const double got = single ? std::trunc(static_cast<float>(n) * divide.Float())
                                  : std::trunc(static_cast<double>(n) * divide.Double());
        return got == want;
    };
    std::vector<int64_t> divisors;
    for (int64_t d = 1; d <= 128; ++d)
        divisors.push_back(d);
    for (int64_t d : {225, 961, 10201, 32767, 65535, 1048575, 2097151, 16777215})
        divisors.push_back(d);
    for (int64_t d : divisors) {
        const lw::filters::CReciprocalDivision divide(d);
        for (bool single : {true, false}) {
            const int64_t top = single ? floatTop : doubleTop;
            for (int64_t q : {int64_t(0), int64_t(1), int64_t(5), int64_t(65535), (top - 1) / d, top / d - 1})
                for (int64_t r : {int64_t(-1), int64_t(0), int64_t(1), int64_t(2), d - 1})
                    for (int64_t sign : {1, -1}) {
                        const int64_t n = sign * (q * d + r);
                        if (n >= top || n <= -top)
                            continue;
                        ASSERT_TRUE(check(divide, n, d, single))
                            << n << " / " << d << (single ? " float" : "");
                        if (!single && n >= 0) {
                            ASSERT_EQ((static_cast<uint64_t>(n) * divide.Multiplier()) >> divide.Shift(),
                                      static_cast<uint64_t>(n / d))
                                << n << " / " << d;
                        }
                    }
        }
    }
    EXPECT_TRUE(lw::filters::CReciprocalDivision::FloatExact(floatTop - 1));
    EXPECT_FALSE(lw::filters::CReciprocalDivision::FloatExact(floatTop));
    for (int64_t d : {3, 9, 49, 63, 64}) {
        const lw::filters::CReciprocalDivision divide(d);
        for (int64_t n = 0; n < floatTop; ++n)
            if (static_cast<int64_t>(static_cast<float>(n) * divide.Float()) != n / d)
                FAIL() << n << " / " << d;
    }
}

TEST(FilterKernels, BoxMeanOfThreeByThreeAndItsStores)
{
    DocPtr src = MakeDoc(ptWord, {16, 1, 5, 5});
    DocPtr dst = MakeDoc(ptDouble, {64, 1, 5, 5});
    SetSamples(src.get(), [](int, int x, int y, int, int) { return x * 10 + y * y; });
    TestHost host;
    LowPassBoxTable()(ptDouble, ptWord, &host, src.get(), dst.get(), 3, 3);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            double want = 0;
            if (x >= 1 && x <= 3 && y >= 1 && y <= 3) {
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i)
                        want += (x + i) * 10 + (y + j) * (y + j);
                want /= 9;
            }
            EXPECT_EQ(Sample(dst.get(), 0, x, y), want) << x << " " << y;
        }

    // Means outside the destination's range keep their low bits.
    struct Case {
        int dst, src;
        double a, b, want;
    } cases[] = {{ptByte, ptWord, 300, 301, 44},
                 {ptByte, ptChar, -1, -2, 255},
                 {ptWord, ptChar, -1, -2, 65535},
                 {ptChar, ptByte, 200, 200, -56},
                 {ptDoubleword, ptShort, -1, -2, 4294967295.0}};
    for (const Case& c : cases) {
        DocPtr s = MakeDoc(c.src, {lw::PixelTypeBytes(c.src) * 8, 1, 2, 1});
        DocPtr d = MakeDoc(c.dst, {lw::PixelTypeBytes(c.dst) * 8, 1, 2, 1});
        SetSamples(s.get(), [&](int, int x, int, int, int) { return x ? c.b : c.a; });
        LowPassBoxTable()(c.dst, c.src, &host, s.get(), d.get(), 2, 1);
        EXPECT_EQ(Sample(d.get(), 0, 1, 0), c.want) << lw::PixelTypeName(c.dst) << " from " << c.a;
        EXPECT_EQ(Sample(d.get(), 0, 0, 0), 0);
    }
}

TEST(FilterKernels, BoxMeanOfNotANumberSpoilsTheRestOfItsLine)
{
    DocPtr src = MakeDoc(ptFloat, {32, 1, 6, 1});
    DocPtr dst = MakeDoc(ptFloat, {32, 1, 6, 1});
    SetSamples(src.get(), [](int, int x, int, int, int) { return x == 2 ? std::nan("") : 1.0; });
    TestHost host;
    LowPassBoxTable()(ptFloat, ptFloat, &host, src.get(), dst.get(), 1, 1);
    EXPECT_EQ(Sample(dst.get(), 0, 1, 0), 1.0);
    EXPECT_TRUE(std::isnan(Sample(dst.get(), 0, 3, 0)));
    EXPECT_TRUE(std::isnan(Sample(dst.get(), 0, 5, 0)));
}

TEST(FilterKernels, MedianAgreesWithTheListRoutine)
{
    const std::pair<int, int> sizes[] = {{3, 1}, {1, 3}, {3, 3}, {5, 3}, {4, 3}, {3, 4}, {9, 7}, {4, 1}};
    // Two interleaved channels, and one channel whose samples lie side by side.
    for (const Pair& p : AllPairs())
        for (auto [channels, width] : {std::pair{2, 9}, std::pair{1, 37}}) {
            SCOPED_TRACE(Name(p) + " " + std::to_string(channels));
            DocPtr src = MakeDoc(p.src, {lw::PixelTypeBytes(p.src) * 8, channels, width, 7});
            DocPtr fast = MakeDoc(p.dst, {lw::PixelTypeBytes(p.dst) * 8, channels, width, 7});
            DocPtr list = MakeDoc(p.dst, {lw::PixelTypeBytes(p.dst) * 8, channels, width, 7});
            Randomize(src.get(), 5u + p.src);
            TestHost host;
            for (auto [w, h] : sizes)
                EXPECT_EQ(Disagreement(MedianTable(), MedianListTable(), p.dst, p.src, &host, src.get(),
                                       fast.get(), list.get(), w, h),
                          "")
                    << w << "x" << h;
        }
}

// The 3 x 3 median on each vector level the processor has (the networks, and the sorted columns'
// plain loops and AVX2's 32 bytes at a time): widths that leave no, one and most of a vector to the
// row's last outputs, extreme values (the signed types' ends too), one and two threads.
TEST(FilterKernels, ThreeByThreeMedianOfEveryPathAgreesWithTheListRoutine)
{
    const int types[] = {ptByte, ptChar, ptWord, ptShort};
    const int widths[] = {3, 4, 17, 18, 33, 34, 35, 50, 66, 67, 97};
    for (lw::VectorLevel level : {lw::VectorLevel::Plain, lw::VectorLevel::Avx2})
        for (bool networks : {true, false}) {
            if (level == lw::VectorLevel::Avx2 && !lw::ProcessorHasAvx2())
                continue;
            lw::ScopedVectorLevelCap cap(level);
            const bool was = lw::SetMedianNetworkPath(networks);
            for (int type : types)
                for (int width : widths)
                    for (unsigned threads : {1u, 2u}) {
                        SCOPED_TRACE(testing::Message() << "level " << int(level) << " type " << type
                                                        << " width " << width << " threads " << threads);
                        lw::ScopedParallelThreadCount force(threads);
                        DocPtr src = MakeDoc(type, {lw::PixelTypeBytes(type) * 8, 1, width, 9});
                        DocPtr fast = MakeDoc(type, {lw::PixelTypeBytes(type) * 8, 1, width, 9});
                        DocPtr list = MakeDoc(type, {lw::PixelTypeBytes(type) * 8, 1, width, 9});
                        uint32_t seed = 3u + static_cast<uint32_t>(width);
                        const double lowest = type == ptChar ? -128 : type == ptShort ? -32768 : 0;
                        const double highest = type == ptByte   ? 255
                                               : type == ptChar ? 127
                                               : type == ptWord ? 65535
                                                                : 32767;
                        // A third of the samples at the ends of the range.
                        SetSamples(src.get(), [&](int, int, int, int, int) {
                            const double v = RandomValue(type, seed);
                            const uint32_t k = seed % 6;
                            return k == 0 ? lowest : k == 1 ? highest : v;
                        });
                        TestHost host;
                        EXPECT_EQ(Disagreement(MedianTable(), MedianListTable(), type, type, &host, src.get(),
                                               fast.get(), list.get(), 3, 3),
                                  "");
                    }
            lw::SetMedianNetworkPath(was);
        }
}

// The 3 x 3, 5 x 5 and 7 x 7 selection networks on each vector level the processor has (single samples,
// SSE2, AVX2): widths whose computed outputs are fewer than one vector, exactly one, and leave a part
// of one at the row's end, extreme values (the signed types' ends too) and ties, one and two threads.
TEST(FilterKernels, MedianNetworksOfEveryPathAgreeWithTheListRoutine)
{
    const int types[] = {ptByte, ptChar, ptWord, ptShort};
    const int widths[] = {5, 7, 12, 19, 20, 21, 22, 23, 38, 39, 40, 41, 70, 97};
    for (lw::VectorLevel level : {lw::VectorLevel::Plain, lw::VectorLevel::Avx2}) {
        if (level == lw::VectorLevel::Avx2 && !lw::ProcessorHasAvx2())
            continue;
        lw::ScopedVectorLevelCap cap(level);
        for (int type : types)
            for (int width : widths)
                for (unsigned threads : {1u, 2u}) {
                    SCOPED_TRACE(testing::Message() << "level " << int(level) << " type " << type << " width "
                                                    << width << " threads " << threads);
                    lw::ScopedParallelThreadCount force(threads);
                    const int height = 11 + width % 3;
                    DocPtr src = MakeDoc(type, {lw::PixelTypeBytes(type) * 8, 1, width, height});
                    DocPtr fast = MakeDoc(type, {lw::PixelTypeBytes(type) * 8, 1, width, height});
                    DocPtr list = MakeDoc(type, {lw::PixelTypeBytes(type) * 8, 1, width, height});
                    uint32_t seed = 7u + static_cast<uint32_t>(width);
                    const double lowest = type == ptChar ? -128 : type == ptShort ? -32768 : 0;
                    const double highest = type == ptByte   ? 255
                                           : type == ptChar ? 127
                                           : type == ptWord ? 65535
                                                            : 32767;
                    SetSamples(src.get(), [&](int, int, int, int, int) {
                        const double v = RandomValue(type, seed);
                        const uint32_t k = seed % 8;
                        return k == 0 ? lowest : k == 1 ? highest : k == 2 ? 3.0 : v;
                    });
                    TestHost host;
                    for (int side : {3, 5, 7})
                        EXPECT_EQ(Disagreement(MedianTable(), MedianListTable(), type, type, &host, src.get(),
                                               fast.get(), list.get(), side, side),
                                  "")
                            << side << " x " << side;
                }
    }
}

// Planes tall enough for histograms stepped down many rows, in one band and in several, for odd and
// even plane sizes; also 32-bit samples of a moderate range and samples with many ties.
TEST(FilterKernels, LargeMedianWindowsAgreeWithTheListRoutine)
{
    const std::pair<int, int> sizes[] = {{5, 5}, {7, 3}, {3, 9}, {11, 11}, {1, 5}};
    auto compare = [&](int dstType, int srcType, int channels, int width, int height,
                       const std::function<double(int, int, int)>& value) {
        DocPtr src = MakeDoc(srcType, {lw::PixelTypeBytes(srcType) * 8, channels, width, height});
        DocPtr fast = MakeDoc(dstType, {lw::PixelTypeBytes(dstType) * 8, channels, width, height});
        DocPtr list = MakeDoc(dstType, {lw::PixelTypeBytes(dstType) * 8, channels, width, height});
        SetSamples(src.get(), [&](int c, int x, int y, int, int) { return value(c, x, y); });
        TestHost host;
        for (auto [w, h] : sizes)
            for (unsigned threads : {1u, 3u}) {
                lw::ScopedParallelThreadCount force(threads);
                EXPECT_EQ(Disagreement(MedianTable(), MedianListTable(), dstType, srcType, &host, src.get(),
                                       fast.get(), list.get(), w, h),
                          "")
                    << w << "x" << h << " on " << threads;
            }
    };
    for (const Pair& p : AllPairs())
        for (auto [channels, width, height] : {std::tuple{2, 23, 41}, std::tuple{1, 40, 34}}) {
            SCOPED_TRACE(Name(p) + " " + std::to_string(width) + "x" + std::to_string(height));
            uint32_t seed = 9u + p.src;
            compare(p.dst, p.src, channels, width, height,
                    [&](int, int, int) { return RandomValue(p.src, seed); });
        }
    uint32_t seed = 4;
    SCOPED_TRACE("moderate and tied");
    compare(ptLong, ptLong, 1, 31, 30, [&](int, int, int) { return RandomValue(ptWord, seed) * 9 - 200000; });
    compare(ptWord, ptWord, 2, 30, 31, [&](int c, int x, int y) { return (x * 3 + y * c) % 4 * 1000.0; });
}

// A plane of the median tests: its types, sizes and samples (from a seed, the column and the row),
// and the source, the routine's output and the list routine's output made from it.
struct MedianCase {
    const char* name;
    int dst, src, channels, width, height;
    std::function<double(uint32_t&, int, int)> value;
};
struct MedianCaseDocs {
    DocPtr src, fast, list;
    MedianCaseDocs(const MedianCase& c, uint32_t seed)
        : src(MakeDoc(c.src, {lw::PixelTypeBytes(c.src) * 8, c.channels, c.width, c.height})),
          fast(MakeDoc(c.dst, {lw::PixelTypeBytes(c.dst) * 8, c.channels, c.width, c.height})),
          list(MakeDoc(c.dst, {lw::PixelTypeBytes(c.dst) * 8, c.channels, c.width, c.height}))
    {
        SetSamples(src.get(), [&](int, int x, int y, int, int) { return c.value(seed, x, y); });
    }
};

// Windows up to 31 x 31 over planes cut into several tiles of rows and columns, for data of 8, 12 and
// 16 bits, signed data, a 32-bit range of exactly 65536 values (and one more), ties and wrapping
// stores; through the vector strip and through the column-histogram tiles.
TEST(FilterKernels, TiledMedianAgreesWithTheListRoutine)
{
    auto random = [](int type) {
        return [type](uint32_t& seed, int, int) { return RandomValue(type, seed); };
    };
    const MedianCase cases[] = {
        {"16 bits, two column tiles", ptWord, ptWord, 1, 1100, 36, random(ptWord)},
        {"16 bits, two channels", ptWord, ptWord, 2, 61, 70, random(ptWord)},
        {"12 bits", ptWord, ptWord, 1, 64, 67,
         [](uint32_t& seed, int, int) { return RandomValue(ptWord, seed) / 16 + 7; }},
        {"8 bits in 16", ptLong, ptWord, 1, 47, 52, random(ptByte)},
        {"signed 16 bits into bytes", ptByte, ptShort, 1, 50, 45, random(ptShort)},
        {"signed bytes into reals", ptFloat, ptChar, 1, 45, 50, random(ptChar)},
        {"32 bits, 65536 values", ptLong, ptLong, 1, 40, 41,
         [](uint32_t& seed, int x, int y) {
             return x + y == 0 ? -40000 : x + y == 1 ? 25535 : RandomValue(ptWord, seed) - 40000;
         }},
        {"32 bits, 65537 values", ptDoubleword, ptDoubleword, 1, 40, 41,
         [](uint32_t& seed, int x, int y) { return x + y == 0 ? 65536 : RandomValue(ptWord, seed); }},
        {"ties", ptWord, ptWord, 1, 66, 40,
         [](uint32_t&, int x, int y) { return (x * 5 + y * 3) % 7 % 3 * 32767.0; }},
        {"ties inside bins", ptWord, ptWord, 1, 71, 39,
         [](uint32_t& seed, int, int) { return static_cast<int>(RandomValue(ptWord, seed)) % 300 * 7.0; }},
        {"odd width across strips, two channels", ptShort, ptWord, 2, 1059, 35, random(ptWord)},
        // The middle jumps across most of the range where the halves meet.
        {"an edge between the range's ends", ptWord, ptWord, 1, 90, 40,
         [](uint32_t& seed, int x, int) {
             return (x < 45 ? 0.0 : 65000.0) + static_cast<int>(RandomValue(ptWord, seed)) % 536;
         }},
        {"two values", ptWord, ptWord, 1, 70, 40,
         [](uint32_t& seed, int, int) { return static_cast<int>(RandomValue(ptWord, seed)) % 2 * 65535.0; }},
        {"one value", ptWord, ptWord, 1, 40, 36, [](uint32_t&, int, int) { return 1234; }},
        {"a steep ramp", ptWord, ptWord, 1, 80, 40,
         [](uint32_t& seed, int x, int y) {
             return (x * 811 + y * 97) % 65536 + static_cast<int>(RandomValue(ptWord, seed)) % 3 * 1.0;
         }},
        {"runs of the ends and noise", ptWord, ptWord, 1, 75, 45,
         [](uint32_t& seed, int x, int y) {
             const int k = (x / 5 + y / 4) % 3;
             return k == 0 ? 0.0 : k == 1 ? 65535.0 : RandomValue(ptWord, seed);
         }},
    };
    const std::pair<int, int> windows[] = {{5, 5},   {7, 7},   {9, 3},  {15, 9},  {1, 31},  {31, 1},
                                           {31, 31}, {3, 5},   {5, 3},  {11, 13}, {21, 21}, {25, 7},
                                           {29, 31}, {31, 29}, {31, 3}, {3, 31}};
    for (const MedianCase& c : cases) {
        SCOPED_TRACE(c.name);
        MedianCaseDocs docs(c, 11);
        const DocPtr &src = docs.src, &fast = docs.fast, &list = docs.list;
        TestHost host;
        for (auto [w, h] : windows) {
            if (c.width > 1000 && w * h < 961 && !(w == 29 && h == 31) && !(w == 5 && h == 3))
                continue;
            lw::ScopedParallelThreadCount force(3);
            SetSamples(list.get(), [](int, int, int, int, int) { return 2; });
            MedianListTable()(c.dst, c.src, &host, src.get(), list.get(), w, h);
            for (bool vector : {true, false}) {
                if (vector && !lw::MedianVectorPathSupported())
                    continue;
                const bool was = lw::SetMedianVectorPath(vector);
                SetSamples(fast.get(), [](int, int, int, int, int) { return 1; });
                MedianTable()(c.dst, c.src, &host, src.get(), fast.get(), w, h);
                lw::SetMedianVectorPath(was);
                EXPECT_EQ(FirstDifference(fast.get(), list.get()), "")
                    << w << "x" << h << (vector ? " strip" : "");
            }
        }
    }
}

// Values within 256 take the running bins: 8-bit and signed 8-bit planes and a narrow 16-bit one,
// one and two channels, windows of one row or column, odd sides, windows larger than the plane
// (cut to its sizes) and planes of several strips, on each vector level, one and two threads.
TEST(FilterKernels, NarrowRangeMedianAgreesWithTheListRoutine)
{
    const MedianCase cases[] = {
        {"bytes", ptByte, ptByte, 1, 41, 37,
         [](uint32_t& seed, int, int) { return RandomValue(ptByte, seed); }},
        {"signed bytes, two channels", ptChar, ptChar, 2, 30, 45,
         [](uint32_t& seed, int, int) { return RandomValue(ptChar, seed); }},
        {"bytes at the range's ends", ptByte, ptByte, 1, 40, 39,
         [](uint32_t& seed, int x, int y) {
             const int k = (x / 3 + y / 5) % 3;
             return k == 0 ? 0.0 : k == 1 ? 255.0 : RandomValue(ptByte, seed);
         }},
        {"bytes into words, several strips", ptWord, ptByte, 1, 1100, 34,
         [](uint32_t& seed, int, int) { return RandomValue(ptByte, seed); }},
        {"256 values of 16 bits into bytes", ptByte, ptWord, 1, 45, 41,
         [](uint32_t& seed, int x, int y) {
             return x + y == 0 ? 1000.0 : x + y == 1 ? 1255.0 : 1000 + RandomValue(ptByte, seed);
         }},
        {"one value", ptByte, ptByte, 1, 33, 33, [](uint32_t&, int, int) { return 77; }},
    };
    const std::pair<int, int> windows[] = {{1, 31},  {31, 1},  {5, 5},  {7, 7},   {3, 5}, {5, 3},
                                           {15, 15}, {31, 31}, {33, 9}, {61, 61}, {9, 1}, {45, 3}};
    for (lw::VectorLevel level : {lw::VectorLevel::Plain, lw::VectorLevel::Avx2}) {
        if (level == lw::VectorLevel::Avx2 && !lw::ProcessorHasAvx2())
            continue;
        lw::ScopedVectorLevelCap cap(level);
        for (const MedianCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " level " << int(level));
            MedianCaseDocs docs(c, 17);
            const DocPtr &src = docs.src, &fast = docs.fast, &list = docs.list;
            TestHost host;
            for (auto [w, h] : windows) {
                if (c.width > 1000 && w * h < 900 && w != 1)
                    continue;
                SetSamples(list.get(), [](int, int, int, int, int) { return 2; });
                MedianListTable()(c.dst, c.src, &host, src.get(), list.get(), w, h);
                for (unsigned threads : {1u, 2u}) {
                    lw::ScopedParallelThreadCount force(threads);
                    SetSamples(fast.get(), [](int, int, int, int, int) { return 1; });
                    MedianTable()(c.dst, c.src, &host, src.get(), fast.get(), w, h);
                    EXPECT_EQ(FirstDifference(fast.get(), list.get()), "")
                        << w << "x" << h << " on " << threads;
                }
            }
        }
    }
}

TEST(FilterKernels, MedianMiddleValues)
{
    TestHost host;
    auto row = [&](std::vector<double> values, int w) {
        const int n = static_cast<int>(values.size());
        DocPtr src = MakeDoc(ptByte, {8, 1, n, 1});
        DocPtr dst = MakeDoc(ptByte, {8, 1, n, 1});
        SetSamples(src.get(), [&](int, int x, int, int, int) { return values[x]; });
        MedianTable()(ptByte, ptByte, &host, src.get(), dst.get(), w, 1);
        std::vector<double> out;
        for (int x = 0; x < n; ++x)
            out.push_back(Sample(dst.get(), 0, x, 0));
        return out;
    };
    EXPECT_EQ(row({5, 1, 9, 2, 2}, 3), (std::vector<double>{0, 5, 2, 2, 0}));
    // Even windows: the lower middle, or the upper one as the order of insertion has it.
    EXPECT_EQ(row({1, 2, 3, 4}, 4), (std::vector<double>{0, 0, 2, 0}));
    EXPECT_EQ(row({4, 3, 2, 1}, 4), (std::vector<double>{0, 0, 3, 0}));

    // A window as large as an odd plane: only the centre, the median of the plane.
    DocPtr src = MakeDoc(ptShort, {16, 1, 5, 3});
    DocPtr dst = MakeDoc(ptShort, {16, 1, 5, 3});
    SetSamples(src.get(), [](int, int x, int y, int, int) { return (x * 7 + y * 3) % 11 - 5; });
    MedianTable()(ptShort, ptShort, &host, src.get(), dst.get(), 5, 3);
    std::vector<double> all;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            all.push_back((x * 7 + y * 3) % 11 - 5);
    std::nth_element(all.begin(), all.begin() + 7, all.end());
    EXPECT_EQ(Sample(dst.get(), 0, 2, 1), all[7]);
    EXPECT_EQ(Sample(dst.get(), 0, 1, 1), 0);
}

TEST(FilterKernels, MedianRunRaisesAOneByOneWindow)
{
    DocPtr src = MakeDoc(ptByte, {8, 1, 5, 1});
    DocPtr dst = MakeDoc(ptByte, {8, 1, 5, 1});
    SetSamples(src.get(), [](int, int x, int, int, int) { return std::vector<double>{5, 1, 9, 2, 2}[x]; });
    TestHost host;
    host.SetDocuments(src.get(), dst.get());
    CMedian median;
    host.SetFilter(&median);
    host.m_dSizeX = host.m_dSizeY = 1;
    median.Execute();
    EXPECT_EQ(host.m_dSizeX, 3.0);
    EXPECT_EQ(Sample(dst.get(), 0, 1, 0), 5);

    // Narrower than 3: nothing runs.
    DocPtr narrow = MakeDoc(ptByte, {8, 1, 2, 1});
    DocPtr out = MakeDoc(ptByte, {8, 1, 2, 1});
    SetSamples(out.get(), [](int, int, int, int, int) { return 77; });
    host.SetDocuments(narrow.get(), out.get());
    host.m_dSizeX = 1;
    median.Execute();
    EXPECT_EQ(host.m_dSizeX, 1.0);
    EXPECT_EQ(Sample(out.get(), 0, 0, 0), 77);
}

TEST(FilterKernels, KirschGradients)
{
    TestHost host;
    CKirsch kirsch;
    host.SetFilter(&kirsch);
    host.m_dSizeX = host.m_dSizeY = 3;
    DocPtr src = MakeDoc(ptShort, {16, 1, 5, 5});
    DocPtr dst = MakeDoc(ptDouble, {64, 1, 5, 5});
    host.SetDocuments(src.get(), dst.get());
    // One sample of b left of the centre (2, 2): every contrast is b.
    SetSamples(src.get(), [](int, int x, int y, int, int) { return x == 1 && y == 2 ? 40 : 0; });
    kirsch.Execute();
    const double factor = 0.05 * 10 / 9;
    EXPECT_DOUBLE_EQ(kirsch.m_dDivisor, factor);
    EXPECT_DOUBLE_EQ(Sample(dst.get(), 0, 2, 2), 40 * factor);
    // At (1, 2) the sample is the centre: no contrast, Brightness x 40.
    EXPECT_DOUBLE_EQ(Sample(dst.get(), 0, 1, 2), 40);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Sample(dst.get(), 0, i, 0), 0);
        EXPECT_EQ(Sample(dst.get(), 0, 0, i), 0);
        EXPECT_EQ(Sample(dst.get(), 0, i, 4), 0);
        EXPECT_EQ(Sample(dst.get(), 0, 4, i), 0);
    }

    // A uniform image: Brightness x sample, or 0 with "Gradients only", for every pair of types.
    for (const Pair& p : AllPairs()) {
        SCOPED_TRACE(Name(p));
        DocPtr s = MakeDoc(p.src, {lw::PixelTypeBytes(p.src) * 8, 1, 4, 3});
        DocPtr d = MakeDoc(p.dst, {lw::PixelTypeBytes(p.dst) * 8, 1, 4, 3});
        const double v = p.src == ptChar || p.src == ptShort || p.src == ptLong ? -7 : 90;
        SetSamples(s.get(), [&](int, int, int, int, int) { return v; });
        host.SetDocuments(s.get(), d.get());
        kirsch.m_dBrightness = 0.5;
        kirsch.m_bGradientsOnly = FALSE;
        kirsch.Execute();
        EXPECT_EQ(Sample(d.get(), 0, 1, 1), ClampTo(p.dst, 0.5 * v));
        kirsch.m_bGradientsOnly = TRUE;
        kirsch.Execute();
        EXPECT_EQ(Sample(d.get(), 0, 2, 1), 0);
    }
}

// The compass gradients as first written, one window sample at a time: the reference of the
// routine that sums the sectors over row runs.
namespace reference
{

using namespace lw::filters;

std::vector<int> Sectors(int kw, int kh)
{
    const int hw = kw / 2, hh = kh / 2;
    std::vector<int> sector(static_cast<size_t>(kw) * kh, -1);
    for (int r = 0; r < kh; ++r) {
        int* row = &sector[static_cast<size_t>(r) * kw];
        int reached = 0;
        auto range = [&](int end, int s) {
            for (; reached < end && reached < kw; ++reached)
                row[reached] = s;
        };
        if (r < hh) {
            range(r, 0);
            range(hw, 1);
            range(kw - 1 - r, 2);
            range(kw, 3);
        } else if (r == hh) {
            range(hw, 0);
            ++reached;
            range(kw, 4);
        } else {
            const int q = hh + 1 - (r - hh);
            range(q, 7);
            range(hw + 1, 6);
            range(kw - q + 1, 5);
            range(kw, 4);
        }
    }
    return sector;
}

template <class TD, class TS> struct KirschT {
    static void Run(CKirsch* filter)
    {
        CFilterHost* host = filter->m_pPage;
        CLumwiseDoc* src = host->GetSource();
        CLumwiseDoc* dst = host->GetDestination();
        WithPlanes(host, src, dst, [&](const CPlane& d, const CPlane& s) {
            const Geometry g(d, s, filter->m_region[2], filter->m_region[3]);
            const std::vector<int> sector = Sectors(g.kw, g.kh);
            std::vector<int64_t> offset(sector.size());
            for (int r = 0; r < g.kh; ++r)
                for (int c = 0; c < g.kw; ++c)
                    offset[static_cast<size_t>(r) * g.kw + c] = r * s.yStep + c * s.xStep;
            const int64_t centre = g.hy * s.yStep + g.hx * s.xStep;
            const double factor = filter->m_dDivisor;
            const double brightness = filter->m_dBrightness;
            const bool gradientsOnly = filter->m_bGradientsOnly;
            const size_t cells = sector.size();
            ForEachWindow<TD>(host, src, dst, d, s, g, [&](const BYTE* w) {
                double sum[8] = {};
                for (size_t i = 0; i < cells; ++i)
                    if (sector[i] >= 0)
                        sum[sector[i]] += Read<TS>(w + offset[i]);
                double m = 0.0;
                for (int j = 2; j <= 5; ++j) {
                    auto sc = [&](int k) { return sum[(k + 8) % 8]; };
                    const double v = std::fabs(sc(j - 1) + sc(j + 1) + sc(j) + sc(j - 2) - sc(j + 2) -
                                               sc(j + 3) - sc(j + 4) - sc(j + 5));
                    if (v > m)
                        m = v;
                }
                double v = m * factor;
                if (!gradientsOnly)
                    v += brightness * Read<TS>(w + centre);
                return v;
            });
        });
    }
};

constexpr auto kKirschTable = MakeTable<KirschT, CKirsch*>();

} // namespace reference

// Window sizes for the row-run routines: one sample, a row, a column, small and large, larger
// than the plane in one or both directions (all border), on planes of two channels.
const std::pair<int, int> kRunWindows[] = {{1, 1}, {3, 3},   {5, 5},  {1, 7},   {9, 1},  {7, 3},
                                           {3, 9}, {11, 11}, {15, 5}, {13, 21}, {25, 3}, {41, 41}};

// A source of two channels of random samples and two destinations, for a routine and its
// reference.
struct RunPlanes {
    DocPtr src, got, want;
    RunPlanes(const Pair& p, uint32_t seed, int channels = 2, int width = 29, int height = 23)
        : src(MakeDoc(p.src, {lw::PixelTypeBytes(p.src) * 8, channels, width, height})),
          got(MakeDoc(p.dst, {lw::PixelTypeBytes(p.dst) * 8, channels, width, height})),
          want(MakeDoc(p.dst, {lw::PixelTypeBytes(p.dst) * 8, channels, width, height}))
    {
        Randomize(src.get(), seed + static_cast<uint32_t>(p.src));
    }
    // The filter's run into got and reference() into want (each filled apart first): their first
    // difference.
    std::string Disagreement(TestHost& host, CFilter& filter, const std::function<void()>& reference)
    {
        host.SetDocuments(src.get(), got.get());
        SetSamples(got.get(), [](int, int, int, int, int) { return 1; });
        filter.Execute();
        host.SetDocuments(src.get(), want.get());
        SetSamples(want.get(), [](int, int, int, int, int) { return 2; });
        reference();
        return FirstDifference(got.get(), want.get());
    }
};

// Kirsch through row runs against the routine as first written: every pair of types, every
// window and border, with and without the centre, on one and two threads.
TEST(FilterKernels, KirschOfRowRunsIsTheSampleBySampleRoutine)
{
    for (const Pair& p : AllPairs())
        for (unsigned threads : {1u, 2u}) {
            lw::ScopedParallelThreadCount force(threads);
            RunPlanes planes(p, 7u);
            TestHost host;
            CKirsch kirsch;
            host.SetFilter(&kirsch);
            kirsch.m_dPower = 0.7;
            kirsch.m_dBrightness = 0.3;
            for (auto [w, h] : kRunWindows)
                for (bool gradientsOnly : {false, true}) {
                    SCOPED_TRACE(testing::Message() << Name(p) << " " << w << "x" << h << " threads "
                                                    << threads << (gradientsOnly ? " gradients only" : ""));
                    host.m_dSizeX = w;
                    host.m_dSizeY = h;
                    kirsch.m_bGradientsOnly = gradientsOnly ? TRUE : FALSE;
                    ASSERT_EQ(planes.Disagreement(host, kirsch,
                                                  [&] { reference::kKirschTable(p.dst, p.src, &kirsch); }),
                              "");
                }
        }
}

// The circular low-pass through the ellipse's row runs against the kernel's convolution: every pair
// of types, every window and border, on one and two threads.
TEST(FilterKernels, CircularMeanOfRowRunsIsTheKernelConvolution)
{
    for (const Pair& p : AllPairs())
        for (unsigned threads : {1u, 2u}) {
            lw::ScopedParallelThreadCount force(threads);
            RunPlanes planes(p, 9u);
            TestHost host;
            CLowPass lowPass;
            lowPass.m_bCircular = TRUE;
            host.SetFilter(&lowPass);
            for (auto [w, h] : kRunWindows) {
                SCOPED_TRACE(testing::Message() << Name(p) << " " << w << "x" << h << " threads " << threads);
                host.m_dSizeX = w;
                host.m_dSizeY = h;
                ASSERT_EQ(
                    planes.Disagreement(host, lowPass, [&] { FilterKernelTable()(p.dst, p.src, &lowPass); }),
                    "");
            }
        }
}

// Kirsch and the circular low-pass of 3 x 3 windows along the row (one channel, samples side by
// side) on each vector level against the sample-by-sample Kirsch and the kernel's convolution: every
// pair of integer types of up to 16 bits (narrower destinations limit), rows of fewer outputs than a
// vector and with vector tails, scalings that saturate, a negative brightness, not-a-number, with
// and without the centre, one and two threads.
TEST(FilterKernels, ThreeByThreeKirschAndDiscAlongTheRowAreTheReferenceRoutines)
{
    const int types[] = {ptByte, ptChar, ptWord, ptShort};
    const double scalings[][2] = {{0.7, 0.3}, {40.0, -2.5}, {0.013, 1.0}, {std::nan(""), 1.0}};
    for (lw::VectorLevel level : {lw::VectorLevel::Plain, lw::VectorLevel::Avx2}) {
        if (level == lw::VectorLevel::Avx2 && !lw::ProcessorHasAvx2())
            continue;
        lw::ScopedVectorLevelCap cap(level);
        for (int dstType : types)
            for (int srcType : types)
                for (int width : {3, 6, 19, 37})
                    for (unsigned threads : {1u, 2u}) {
                        SCOPED_TRACE(testing::Message()
                                     << "level " << int(level) << " " << Name(Pair{dstType, srcType})
                                     << " width " << width << " threads " << threads);
                        lw::ScopedParallelThreadCount force(threads);
                        RunPlanes planes({dstType, srcType}, 3u + static_cast<uint32_t>(width), 1, width, 9);
                        TestHost host;
                        host.m_dSizeX = host.m_dSizeY = 3;
                        CLowPass lowPass;
                        lowPass.m_bCircular = TRUE;
                        host.SetFilter(&lowPass);
                        ASSERT_EQ(
                            planes.Disagreement(host, lowPass,
                                                [&] { FilterKernelTable()(dstType, srcType, &lowPass); }),
                            "");
                        CKirsch kirsch;
                        host.SetFilter(&kirsch);
                        for (const auto& [power, brightness] : scalings)
                            for (bool gradientsOnly : {false, true}) {
                                SCOPED_TRACE(testing::Message() << "Kirsch " << power << " " << brightness
                                                                << (gradientsOnly ? " gradients only" : ""));
                                kirsch.m_dPower = power;
                                kirsch.m_dBrightness = brightness;
                                kirsch.m_bGradientsOnly = gradientsOnly ? TRUE : FALSE;
                                ASSERT_EQ(planes.Disagreement(
                                              host, kirsch,
                                              [&] { reference::kKirschTable(dstType, srcType, &kirsch); }),
                                          "");
                            }
                    }
    }
}

// The 5 x 5 sectors: 1 1 2 2 3 / 0 1 2 3 3 / 0 0 c 4 4 / 7 7 6 5 4 / 7 6 6 5 5. A sample in sector
// k alone weighs in the contrasts whose halves hold it: every contrast is its value.
TEST(FilterKernels, KirschSectorsOfFiveByFive)
{
    TestHost host;
    CKirsch kirsch;
    host.SetFilter(&kirsch);
    host.m_dSizeX = host.m_dSizeY = 5;
    kirsch.m_bGradientsOnly = TRUE;
    kirsch.m_dPower = 0.25;
    DocPtr src = MakeDoc(ptFloat, {32, 1, 5, 5});
    DocPtr dst = MakeDoc(ptFloat, {32, 1, 5, 5});
    host.SetDocuments(src.get(), dst.get());
    // Two samples: in the same sector they add up in every contrast; in opposite sectors (0 and 4)
    // they cancel in the contrasts that split them.
    SetSamples(src.get(),
               [](int, int x, int y, int, int) { return (x == 0 && y == 1) || (x == 1 && y == 2); });
    kirsch.Execute();
    const float factor = static_cast<float>(0.25 * 10 / 25);
    EXPECT_FLOAT_EQ(static_cast<float>(Sample(dst.get(), 0, 2, 2)), 2 * factor);
    // Opposite sectors (0 and 4) cancel in every contrast; neighbouring ones (0 and 2 apart by
    // two) meet on one side of two contrasts.
    SetSamples(src.get(),
               [](int, int x, int y, int, int) { return (x == 0 && y == 2) || (x == 4 && y == 2); });
    kirsch.Execute();
    EXPECT_EQ(Sample(dst.get(), 0, 2, 2), 0);
    SetSamples(src.get(),
               [](int, int x, int y, int, int) { return (x == 0 && y == 2) || (x == 2 && y == 0); });
    kirsch.Execute();
    EXPECT_FLOAT_EQ(static_cast<float>(Sample(dst.get(), 0, 2, 2)), 2 * factor);
}

TEST(FilterKernels, HotSpotReplacesIsolatedOutliers)
{
    TestHost host;
    auto run = [&](std::vector<double> row, int kw, double f, int dstType = ptShort, int srcType = ptShort) {
        const int n = static_cast<int>(row.size());
        DocPtr src = MakeDoc(srcType, {lw::PixelTypeBytes(srcType) * 8, 1, n, 1});
        DocPtr dst = MakeDoc(dstType, {lw::PixelTypeBytes(dstType) * 8, 1, n, 1});
        SetSamples(src.get(), [&](int, int x, int, int, int) { return row[x]; });
        HotSpotTable()(dstType, srcType, &host, src.get(), dst.get(), kw, 1, f);
        std::vector<double> out;
        for (int x = 0; x < n; ++x)
            out.push_back(Sample(dst.get(), 0, x, 0));
        return out;
    };
    using V = std::vector<double>;
    EXPECT_EQ(run({4, 9, 3}, 3, 2.0), (V{4, 4, 3}));
    EXPECT_EQ(run({5, 9, 3}, 3, 2.0), (V{5, 9, 3}));
    EXPECT_EQ(run({3, 1, 4}, 3, 2.0), (V{3, 3, 4}));
    EXPECT_EQ(run({2, 1, 4}, 3, 2.0), (V{2, 1, 4}));
    EXPECT_EQ(run({0, 7, 0}, 3, 5.0), (V{0, 0, 0}));
    EXPECT_EQ(run({3, 0, 5}, 3, 5.0), (V{3, 3, 5}));
    // Reject 0: a ratio of exactly 0 keeps the pixel (0 above negative neighbours).
    EXPECT_EQ(run({-2, 0, -3}, 3, 0.0), (V{-2, 0, -3}));
    EXPECT_EQ(run({-2, -9, -3}, 3, 0.0), (V{-2, -3, -3}));
    // A width of 1 copies; a width larger than the row tests only the middle of an odd row.
    EXPECT_EQ(run({1, 50, 1}, 1, 2.0), (V{1, 50, 1}));
    EXPECT_EQ(run({1, 50, 1}, 3, 2.0), (V{1, 1, 1}));
    EXPECT_EQ(run({1, 50, 2, 1}, 4, 2.0), (V{1, 50, 2, 1}));
    // A pixel equal to its brightest neighbour keeps its value.
    EXPECT_EQ(run({1, 7, 7, 1}, 3, 0.0), (V{1, 7, 7, 1}));
    // Stores keep the low bits: char -1 is 255 in a byte and 65535 in a word; float -1.5 is 255.
    EXPECT_EQ(run({-1, -1, -1}, 1, 2.0, ptByte, ptChar), (V{255, 255, 255}));
    EXPECT_EQ(run({-1, -1, -1}, 1, 2.0, ptWord, ptChar), (V{65535, 65535, 65535}));
    EXPECT_EQ(run({-1.5, 300, 2.5}, 1, 2.0, ptByte, ptFloat), (V{255, 44, 2}));
    // Doubleword samples above 2^31 are ordered as unsigned values.
    EXPECT_EQ(run({3e9, 4e9, 3.1e9}, 3, 1.0, ptDouble, ptDoubleword), (V{3e9, 3.1e9, 3.1e9}));
}

// The hot-spot filter reads the source through the store's blocks and touches only the part both
// planes have.
TEST(FilterKernels, HotSpotTouchesOnlyWhatBothPlanesHave)
{
    TestHost host;
    DocPtr src = MakeDoc(ptByte, {8, 1, 6, 4});
    DocPtr dst = MakeDoc(ptByte, {8, 1, 4, 5});
    SetSamples(src.get(), [](int, int x, int y, int, int) { return 10 + x + y; });
    SetSamples(dst.get(), [](int, int, int, int, int) { return 99; });
    HotSpotTable()(ptByte, ptByte, &host, src.get(), dst.get(), 1, 1, 2.0);
    EXPECT_EQ(Sample(dst.get(), 0, 3, 3), 16);
    EXPECT_EQ(Sample(dst.get(), 0, 0, 4), 99);
}

TEST(FilterKernels, LineReportsAndProgressWhileUpdating)
{
    DocPtr src = MakeDoc(ptByte, {8, 2, 6, 20});
    DocPtr dst = MakeDoc(ptByte, {8, 2, 6, 20});
    CProbeView view;
    dst->AddView(&view);
    TestHost host;
    host.SetDocuments(src.get(), dst.get());
    host.m_bUpdateDuringEnable = TRUE;
    CLowPass lowPass;
    host.SetFilter(&lowPass);
    host.m_dSizeX = host.m_dSizeY = 3;
    lowPass.Run();
    // The last channel only: the top border, 18 lines, the bottom border.
    ASSERT_EQ(view.ranges.size(), 20u);
    EXPECT_EQ(view.ranges[0].m_begin[3], 0);
    EXPECT_EQ(view.ranges[0].m_end[3], 1);
    EXPECT_EQ(view.ranges[1].m_begin[3], 1);
    EXPECT_EQ(view.ranges[19].m_begin[3], 19);
    EXPECT_EQ(view.ranges[19].m_end[3], 20);
    EXPECT_EQ(view.ranges[19].m_end[4], 1);
    for (int p : host.progress) {
        EXPECT_GE(p, 0);
        EXPECT_LE(p, 100);
    }
    EXPECT_EQ(host.progress.size(), 2u);
    dst->RemoveView(&view);
}

TEST(FilterBase, ReportedLinesAreInTheDestinationWhenReported)
{
    // A 1 x 1 window copies; Execute holds the destination shared, so each store raises the hold.
    CLowPass lowPass;
    CHotSpotPage hotSpot;
    for (CFilter* filter : {static_cast<CFilter*>(&lowPass), static_cast<CFilter*>(&hotSpot)}) {
        DocPtr src = MakeDoc(ptWord, {16, 2, 6, 40});
        DocPtr dst = MakeDoc(ptWord, {16, 2, 6, 40});
        SetSamples(src.get(), [](int c, int x, int y, int, int) { return 1 + c + 2 * x + 16 * y; });
        struct CheckingView : CProbeView {
            CLumwiseDoc* src = nullptr;
            CLumwiseDoc* dst = nullptr;
            int wrong = 0;
            void OnInvalidate(CIndexRange* range) override
            {
                CProbeView::OnInvalidate(range);
                for (int y = range->m_begin[3]; y < range->m_end[3]; ++y)
                    for (int c = 0; c < 2; ++c)
                        for (int x = 0; x < 6; ++x)
                            wrong += Sample(dst, c, x, y) != Sample(src, c, x, y);
            }
        } view;
        view.src = src.get();
        view.dst = dst.get();
        dst->AddView(&view);
        TestHost host;
        host.SetDocuments(src.get(), dst.get());
        host.m_bUpdateDuringEnable = TRUE;
        host.SetFilter(filter);
        host.m_dSizeX = host.m_dSizeY = 1;
        filter->Execute();
        dst->RemoveView(&view);
        EXPECT_GE(view.ranges.size(), 40u) << filter->GetRuntimeClass()->m_lpszClassName;
        EXPECT_EQ(view.wrong, 0) << filter->GetRuntimeClass()->m_lpszClassName;
        EXPECT_EQ(host.m_destinationHold, CFilterHost::Hold::none);
        EXPECT_EQ(host.m_pOutput, nullptr);
    }
}

// The box mean writes the destination's plane directly under its exclusive lock, except where
// the destination is its source: that plane is computed first and stored after.
TEST(FilterBase, BoxMeanIntoItsOwnSourceReadsTheUnfilteredPlane)
{
    DocPtr src = MakeDoc(ptWord, {16, 1, 40, 30});
    DocPtr copy = MakeDoc(ptWord, {16, 1, 40, 30});
    DocPtr want = MakeDoc(ptWord, {16, 1, 40, 30});
    Randomize(src.get(), 5);
    SetSamples(copy.get(), [&](int c, int x, int y, int, int) { return Sample(src.get(), c, x, y); });
    TestHost host;
    LowPassBoxLineTable()(ptWord, ptWord, &host, copy.get(), want.get(), 5, 3);
    for (bool execute : {false, true}) {
        SetSamples(src.get(), [&](int c, int x, int y, int, int) { return Sample(copy.get(), c, x, y); });
        CLowPass lowPass;
        host.SetDocuments(src.get(), src.get());
        host.SetFilter(&lowPass);
        host.m_dSizeX = 5;
        host.m_dSizeY = 3;
        if (execute)
            lowPass.Execute();
        else
            LowPassBoxTable()(ptWord, ptWord, &host, src.get(), src.get(), 5, 3);
        EXPECT_EQ(FirstDifference(src.get(), want.get()), "") << execute;
    }
    // Into another document through Execute: the hold is given back, no lock is left.
    DocPtr dst = MakeDoc(ptWord, {16, 1, 40, 30});
    CLowPass lowPass;
    host.SetDocuments(copy.get(), dst.get());
    host.SetFilter(&lowPass);
    lowPass.Execute();
    EXPECT_EQ(FirstDifference(dst.get(), want.get()), "");
    EXPECT_EQ(host.m_destinationHold, CFilterHost::Hold::none);
    EXPECT_EQ(host.m_pOutput, nullptr);
    ASSERT_EQ(dst->LockExclusive(0), WAIT_OBJECT_0);
    dst->ReleaseExclusive();
}

TEST(FilterBase, ExecuteGivesTheDestinationTheSourceSizes)
{
    DocPtr src = MakeDoc(ptWord, {16, 2, 7, 5, 3});
    DocPtr dst = MakeDoc(ptByte, {8, 1, 2, 2, 1});
    Randomize(src.get(), 1);
    TestHost host;
    host.SetDocuments(src.get(), dst.get());
    CMedian median;
    host.SetFilter(&median);
    median.Execute();
    EXPECT_EQ(dst->m_nDataType, ptByte);
    for (int a = 1; a <= 5; ++a)
        EXPECT_EQ(dst->m_aSize[a], src->m_aSigSize[a]) << a;
}

TEST(FilterBase, UnsupportedTypesLeaveTheDestination)
{
    DocPtr src = MakeDoc(ptBoolean, {1, 1, 4, 4});
    ASSERT_TRUE(src);
    DocPtr dst = MakeDoc(ptByte, {8, 1, 4, 4});
    SetSamples(dst.get(), [](int, int, int, int, int) { return 5; });
    TestHost host;
    host.SetDocuments(src.get(), dst.get());
    CKirsch kirsch;
    host.SetFilter(&kirsch);
    kirsch.Execute();
    EXPECT_EQ(Sample(dst.get(), 0, 2, 2), 5);
    EXPECT_TRUE(host.progress.empty());
}

namespace
{

// A destination whose resize never takes.
class StuckDoc : public CLumwiseDoc
{
  public:
    int resizes = 0;
    BOOL Resize(int type, int dims, int* sizes, char** labels, int clear, void* data, LONG mode) override
    {
        if (++resizes == 1)
            return CLumwiseDoc::Resize(type, dims, sizes, labels, clear, data, mode);
        return FALSE;
    }
};

} // namespace

TEST(FilterBase, AResizeThatDoesNotTakeStopsTheRunWithOneMessage)
{
    Boxes boxes;
    DocPtr src = MakeDoc(ptByte, {8, 1, 8, 8});
    auto* stuck = new StuckDoc;
    stuck->m_bAutoDelete = FALSE;
    DocPtr dst(stuck);
    int sizes[6] = {8, 1, 2, 2, 1, 1};
    ASSERT_TRUE(stuck->Resize(ptByte, 4, sizes, nullptr, 0, nullptr, 0));
    TestHost host;
    host.SetDocuments(src.get(), dst.get());
    CLowPass lowPass;
    host.SetFilter(&lowPass);
    host.OnOnce();
    EXPECT_EQ(stuck->resizes, 2);
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.Saw("cannot be given the sizes"));
    EXPECT_FALSE(host.HasThread());
}

// Notes the thread each plane is filtered on.
class ThreadNotingHost : public TestHost
{
  public:
    std::vector<std::thread::id> threads;

  protected:
    void DoNextPlane() override
    {
        threads.push_back(std::this_thread::get_id());
        TestHost::DoNextPlane();
    }
};

// Asks for a stop while it filters a plane, as Cancel during Once does, while stopping is set.
class StoppingHost : public ThreadNotingHost
{
  public:
    bool stopping = false;

  protected:
    void DoNextPlane() override
    {
        if (stopping)
            RequestStop();
        ThreadNotingHost::DoNextPlane();
    }
};

// A one-plane 64 x 48 word source and its destination, the host filtering one into the other with
// the 3 x 3 median.
struct OnePlaneMedian {
    DocPtr src = MakeDoc(ptWord, {16, 1, 64, 48});
    DocPtr dst = MakeDoc(ptWord, {16, 1, 64, 48});
    CMedian median;
    explicit OnePlaneMedian(CFilterWorker& host, unsigned seed)
    {
        Randomize(src.get(), seed);
        host.SetDocuments(src.get(), dst.get());
        host.SetFilter(&median);
    }
};

TEST(FilterWorker, AStoppedOnceSaysNothingOfTheLengthOfTheNext)
{
    StoppingHost host;
    OnePlaneMedian docs(host, 6);
    const std::thread::id caller = std::this_thread::get_id();
    host.stopping = true;
    for (int run = 0; run < 3; ++run)
        host.OnOnce();
    host.stopping = false;
    host.OnOnce();
    ASSERT_EQ(host.threads.size(), 4u);
    for (const std::thread::id& t : host.threads)
        EXPECT_NE(t, caller);
}

TEST(FilterWorker, AShortOnePlaneOnceRunsAgainOnTheCallingThread)
{
    ThreadNotingHost host;
    OnePlaneMedian docs(host, 5);
    CLumwiseDoc* src = docs.src.get();
    CLumwiseDoc* dst = docs.dst.get();
    DocPtr want = MakeDoc(ptWord, {16, 1, 64, 48});
    const std::thread::id caller = std::this_thread::get_id();
    // The first Once goes to the worker; the same work again runs here once a run of it was short
    // (a run that waited long for a processor is not), with the same result.
    int here = 0;
    for (int run = 0; run < 20 && here < 2; ++run) {
        SCOPED_TRACE(run);
        host.threads.clear();
        dst->SetZero(0);
        host.OnOnce();
        EXPECT_FALSE(host.HasThread());
        ASSERT_EQ(host.threads.size(), 1u);
        if (run == 0)
            EXPECT_NE(host.threads[0], caller);
        here += host.threads[0] == caller;
        EXPECT_EQ(host.progress.back(), 100);
        TestHost direct;
        direct.SetDocuments(src, want.get());
        MedianTable()(ptWord, ptWord, &direct, src, want.get(), 3, 3);
        EXPECT_EQ(FirstDifference(dst, want.get()), "");
    }
    EXPECT_EQ(here, 2);
    // Other sizes are other work: the worker again.
    host.m_dSizeX = 5;
    host.threads.clear();
    host.OnOnce();
    ASSERT_EQ(host.threads.size(), 1u);
    EXPECT_NE(host.threads[0], caller);
    // Idle priority (the display updated during Enable) keeps the worker.
    host.m_bUpdateDuringEnable = TRUE;
    host.threads.clear();
    host.OnOnce();
    ASSERT_EQ(host.threads.size(), 1u);
    EXPECT_NE(host.threads[0], caller);
}

TEST(FilterWorker, OnceFiltersEveryPlane)
{
    DocPtr src = MakeDoc(ptWord, {16, 1, 6, 5, 4, 2});
    DocPtr dst = MakeDoc(ptWord, {16, 1, 6, 5, 4, 2});
    DocPtr want = MakeDoc(ptWord, {16, 1, 6, 5, 4, 2});
    Randomize(src.get(), 9);
    TestHost host;
    host.SetDocuments(src.get(), dst.get());
    CMedian median;
    host.SetFilter(&median);
    host.OnOnce();
    EXPECT_FALSE(host.HasThread());
    EXPECT_EQ(host.progress, (std::vector<int>{12, 25, 37, 50, 62, 75, 87, 100}));
    for (int t = 0; t < 2; ++t)
        for (int z = 0; z < 4; ++z) {
            struct PlaneHost : TestHost {
                CIndex pos;
                CIndex GetPlanePos() override { return pos; }
            } plane;
            plane.pos[4] = z;
            plane.pos[5] = t;
            MedianListTable()(ptWord, ptWord, &plane, src.get(), want.get(), 3, 3);
        }
    EXPECT_EQ(FirstDifference(dst.get(), want.get()), "");
}

// The rows of a single plane report their progress; the bar ends at 100 with the plane.
TEST(FilterWorker, OnceOfOnePlaneEndsItsProgress)
{
    DocPtr src = MakeDoc(ptWord, {16, 1, 20, 40});
    DocPtr dst = MakeDoc(ptWord, {16, 1, 20, 40});
    Randomize(src.get(), 3);
    TestHost host;
    host.SetDocuments(src.get(), dst.get());
    CMedian median;
    host.SetFilter(&median);
    host.OnOnce();
    ASSERT_FALSE(host.progress.empty());
    EXPECT_EQ(host.progress.back(), 100);
}

TEST(FilterWorker, ContinuousFilteringFollowsTheSource)
{
    DocPtr src = MakeDoc(ptByte, {8, 1, 5, 4, 3});
    DocPtr dst = MakeDoc(ptByte, {8, 1, 5, 4, 3});
    SetSamples(src.get(), [](int, int, int, int, int) { return 10; });
    TestHost host;
    host.SetDocuments(src.get(), dst.get());
    CLowPass lowPass;
    host.SetFilter(&lowPass);
    host.m_dSizeX = host.m_dSizeY = 1;
    host.OnEnable();
    ASSERT_TRUE(host.HasThread());
    ASSERT_TRUE(PumpUntil([&] { return !host.IsBusy(); }));
    EXPECT_EQ(Sample(dst.get(), 0, 2, 2, 2), 10);

    // An acquisition finishes plane 1: the worker filters up to it.
    SetSamples(src.get(), [](int, int, int, int z, int) { return z == 1 ? 20 : 10; });
    CIndexRange range;
    range.Clear(0);
    range.m_end[3] = 4;
    range.m_begin[4] = 1;
    range.m_end[4] = 2;
    host.OnSourceInvalidate(src.get(), range);
    ASSERT_TRUE(PumpUntil([&] { return !host.IsBusy(); }));
    EXPECT_EQ(Sample(dst.get(), 0, 2, 2, 1), 20);
    EXPECT_EQ(Sample(dst.get(), 0, 2, 2, 2), 10);

    // A change that does not reach the last line wakes nothing; a restart filters every plane.
    SetSamples(src.get(), [](int, int, int, int, int) { return 30; });
    range.m_end[3] = 3;
    host.OnSourceInvalidate(src.get(), range);
    PumpUntil(Settled());
    EXPECT_EQ(Sample(dst.get(), 0, 2, 2, 1), 20);
    host.Restart();
    ASSERT_TRUE(PumpUntil([&] { return !host.IsBusy(); }));
    for (int z = 0; z < 3; ++z)
        EXPECT_EQ(Sample(dst.get(), 0, 2, 2, z), 30) << z;

    host.OnEnable();
    EXPECT_FALSE(host.HasThread());
}

TEST(FilterWorker, StopsWhileFilteringManyPlanes)
{
    DocPtr src = MakeDoc(ptFloat, {32, 1, 64, 64, 40});
    DocPtr dst = MakeDoc(ptFloat, {32, 1, 64, 64, 40});
    Randomize(src.get(), 2);
    for (int round = 0; round < 5; ++round) {
        TestHost host;
        host.SetDocuments(src.get(), dst.get());
        CKirsch kirsch;
        host.SetFilter(&kirsch);
        host.m_dSizeX = host.m_dSizeY = 7;
        host.OnEnable();
        PumpUntil(Settled());
        host.Restart();
        host.StopThread();
        EXPECT_FALSE(host.HasThread());
        EXPECT_FALSE(host.IsBusy());
    }
}

// The worker's thread waits between runs: every Once goes to the same thread, which is not the
// caller's, each filtering the source as it is then; a continuous run (another priority) takes a
// new thread, and after it Once works again.
TEST(FilterWorker, OneThreadServesTheRunsOfAPriority)
{
    DocPtr src = MakeDoc(ptByte, {8, 1, 6, 5, 3});
    DocPtr dst = MakeDoc(ptByte, {8, 1, 6, 5, 3});
    struct ThreadHost : TestHost {
        std::mutex lock;
        std::set<int> threads;
        void DoNextPlane() override
        {
            {
                std::lock_guard<std::mutex> g(lock);
                threads.insert(lw::test::ThreadSerial());
            }
            TestHost::DoNextPlane();
        }
    } host;
    host.SetDocuments(src.get(), dst.get());
    CLowPass lowPass;
    host.SetFilter(&lowPass);
    host.m_dSizeX = host.m_dSizeY = 1;
    for (int round = 1; round <= 3; ++round) {
        SetSamples(src.get(), [&](int, int, int, int z, int) { return 10 * round + z; });
        host.progress.clear();
        host.OnOnce();
        EXPECT_FALSE(host.HasThread());
        EXPECT_EQ(host.progress, (std::vector<int>{33, 66, 100}));
        for (int z = 0; z < 3; ++z)
            EXPECT_EQ(Sample(dst.get(), 0, 2, 2, z), 10 * round + z) << round;
    }
    EXPECT_EQ(host.threads.size(), 1u);
    EXPECT_EQ(host.threads.count(lw::test::ThreadSerial()), 0u);
    host.OnEnable();
    ASSERT_TRUE(host.HasThread());
    ASSERT_TRUE(PumpUntil([&] { return !host.IsBusy(); }));
    host.OnEnable();
    EXPECT_FALSE(host.HasThread());
    EXPECT_EQ(host.threads.size(), 2u);
    SetSamples(src.get(), [](int, int, int, int z, int) { return 50 + z; });
    host.OnOnce();
    EXPECT_EQ(Sample(dst.get(), 0, 2, 2, 2), 52);
}

// A worker that goes while it filters continuously ends its run and its thread.
TEST(FilterWorker, AWorkerDeletedWhileItRunsEndsItsThread)
{
    DocPtr src = MakeDoc(ptFloat, {32, 1, 64, 64, 20});
    DocPtr dst = MakeDoc(ptFloat, {32, 1, 64, 64, 20});
    Randomize(src.get(), 4);
    for (int round = 0; round < 4; ++round) {
        auto host = std::make_unique<TestHost>();
        host->SetDocuments(src.get(), dst.get());
        CKirsch kirsch;
        host->SetFilter(&kirsch);
        host->m_dSizeX = host->m_dSizeY = 5;
        host->OnEnable();
        ASSERT_TRUE(host->HasThread());
        if (round % 2)
            host->Restart();
        host.reset();
    }
    PumpUntil(Settled());
}

TEST(FilterWorker, ReadersOfTheDestinationNeverMeetAPlaneBeingWritten)
{
    // A plane of one value filtered 1 x 1 is one value again: under the shared lock a reader of the
    // destination sees the whole plane of one pass or of the next, never a mix of both.
    DocPtr src = MakeDoc(ptWord, {16, 2, 192, 160});
    DocPtr dst = MakeDoc(ptWord, {16, 2, 192, 160});
    SetSamples(src.get(), [](int, int, int, int, int) { return 1; });
    TestHost host;
    host.SetDocuments(src.get(), dst.get());
    CLowPass lowPass;
    host.SetFilter(&lowPass);
    host.m_dSizeX = host.m_dSizeY = 1;
    host.OnEnable();
    ASSERT_TRUE(host.HasThread());

    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, mixed{0};
    std::thread reader([&] {
        while (!done) {
            dst->LockBuffer(INFINITE);
            double first = -1;
            bool same = true;
            ForEachSample(dst.get(), false, [&](BYTE* p, int, int, int, int, int) {
                uint16_t v;
                std::memcpy(&v, p, sizeof v);
                if (first < 0)
                    first = v;
                same = same && v == first;
            });
            dst->ReleaseBuffer();
            ++reads;
            if (!same)
                ++mixed;
        }
    });
    for (int round = 2; round < 40; ++round) {
        // The source is written as its writers do, exclusively.
        src->LockExclusive(INFINITE);
        SetSamples(src.get(), [&](int, int, int, int, int) { return round; });
        src->ReleaseExclusive();
        host.Restart();
        PumpUntil(Settled());
    }
    ASSERT_TRUE(PumpUntil([&] { return !host.IsBusy(); }));
    done = true;
    reader.join();
    host.OnEnable();
    EXPECT_FALSE(host.HasThread());
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_EQ(Sample(dst.get(), 1, 100, 80), 39);
}

TEST(FilterRegistry, MakesTheFiltersOfTheMenu)
{
    int count = 0;
    const FilterRegistryEntry* rows = FilterRegistry(count);
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(rows[0].name, "Low Pass");
    TestHost host;
    for (UINT id : {32774u, 32776u, 32978u, 32775u}) {
        std::unique_ptr<CFilter> filter(CreateFilter(id, &host));
        ASSERT_TRUE(filter) << id;
        EXPECT_EQ(filter->m_pPage, &host);
        EXPECT_TRUE(filter->m_bDirty);
    }
    EXPECT_EQ(CreateFilter(32777, &host), nullptr);
    EXPECT_TRUE(dynamic_cast<CMedian*>(std::unique_ptr<CFilter>(CreateFilter(32776, &host)).get()));
}

TEST(FilterRegistry, CircularModeLivesInTheProfile)
{
    lw::AppProfile& profile = lw::TheAppProfile();
    // The ini file in use comes back afterwards, with every setting the other tests rely on, and
    // as it was chosen.
    lw::test::KeptProfileChoice kept;
    const std::string ini = profile.IniPath();
    profile.SetAppName("QzFilterTests");
    profile.SetRegistryKey("Varnok");
    profile.WriteProfileInt("Filter", "Circular", 1);
    CLowPass a;
    EXPECT_TRUE(a.m_bCircular);
    TestHost host;
    a.m_pPage = &host;
    a.OnCircular(FALSE);
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("Filter", "Circular", 7), 0u);
    CLowPass b;
    EXPECT_FALSE(b.m_bCircular);
    kept.Restore();
    EXPECT_EQ(profile.IniPath(), ini);
}

// A source larger than its significant sizes gives a smaller destination: every filter stays
// inside it (the sanitizer build sees any write beyond), for odd and even windows.
TEST(FilterBase, SourcesLargerThanTheirSignificantSizesStayInsideTheDestination)
{
    DocPtr src = MakeDoc(ptShort, {16, 2, 9, 8});
    Randomize(src.get(), 4);
    src->m_aSigSize[2] = 6;
    src->m_aSigSize[3] = 5;
    for (UINT id : {32774u, 32776u, 32978u, 32775u, 0u}) {
        for (int size : {3, 4, 7}) {
            DocPtr dst = MakeDoc(ptShort, {16, 2, 9, 8});
            TestHost host;
            host.SetDocuments(src.get(), dst.get());
            std::unique_ptr<CFilter> filter(id ? CreateFilter(id, &host) : new CHotSpotPage(&host));
            if (auto* lowPass = dynamic_cast<CLowPass*>(filter.get()))
                lowPass->m_bCircular = size == 7;
            host.SetFilter(filter.get());
            host.m_dSizeX = size;
            host.m_dSizeY = size == 4 ? 5 : size;
            filter->Execute();
            EXPECT_EQ(dst->m_aSize[2], 6);
            EXPECT_EQ(dst->m_aSize[3], 5);
            EXPECT_EQ(Sample(dst.get(), 1, 0, 0), id ? 0 : Sample(src.get(), 1, 0, 0)) << id << " " << size;
        }
    }
}

TEST(FilterBase, AnOptionChangeWithoutAPageIsReported)
{
    const unsigned before = lw::MissingHookReports("CFilter::m_pPage");
    CKirsch kirsch;
    kirsch.m_bDirty = FALSE;
    kirsch.OnOptionChanged();
    EXPECT_TRUE(kirsch.m_bDirty);
    EXPECT_EQ(lw::MissingHookReports("CFilter::m_pPage"), before + 1u);

    TestHost host;
    kirsch.m_pPage = &host;
    kirsch.OnOptionChanged();
    EXPECT_EQ(lw::MissingHookReports("CFilter::m_pPage"), before + 1u);
}
