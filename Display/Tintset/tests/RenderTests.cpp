/*
 * Draws small pictures through the multi-channel scheme, the LUT scheme and a scheme collection,
 * and compares the bitmap bytes with levels computed independently. A Request carries the samples,
 * the bitmap and the argument record; the stretches in that record turn the data range into a
 * slope and an offset, which ReferenceLevel applies again. The larger tests compare table-driven
 * drawing with direct drawing. The rest cover refused requests, scaling, limit colours, cookies
 * and drawing on top of existing pixels.
 */
#include "TintsetTest.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace tintset_test;

namespace
{

// The level a sample reaches, computed here from the stretch's line.
int ReferenceLevel(double v, double slope, double offset)
{
    double x = v * slope + offset;
    // Written as a negation so that NaN also ends at 0 instead of reaching the conversion to int.
    if (!(x > 0))
        return 0;
    if (x >= 255)
        return 255;
    // In the default rounding mode halves go to the even neighbour: 126.5 becomes 126 and 127.5
    // becomes 128.
    return static_cast<int>(std::nearbyint(x));
}

// Builds ready-to-draw schemes and checks one pixel type at a time against ReferenceLevel.
class RenderTest : public TintsetTest
{
  protected:
    // A multi-channel scheme with one view and one map per colour given.
    CComPtr<IMultiColorScheme> MultiScheme(std::initializer_list<COLORREF> colours)
    {
        CComPtr<IMultiColorScheme> s = Create<IMultiColorScheme>(CLSID_MultiColorScheme);
        CComPtr<IMultiChannelColorMapCollection> maps;
        // This is the scheme's own collection, so maps added to it take effect in the scheme.
        // Their order ties them to channels: the first colour draws channel 0.
        s->get_Maps(&maps);
        for (COLORREF c : colours) {
            CComPtr<IMultiChannelColorMap> map = Create<IMultiChannelColorMap>(CLSID_MultiChannelColorMap);
            map->put_Color(c);
            maps->AddItem(map);
        }
        s->put_ChannelCount(LONG(colours.size()));
        s->put_ViewCount(1);
        return s;
    }
    CComPtr<ISingleColorScheme> LutScheme()
    {
        CComPtr<ISingleColorScheme> s = Create<ISingleColorScheme>(CLSID_SingleColorScheme);
        s->put_ChannelCount(1);
        s->put_ViewCount(1);
        return s;
    }
    // Fetches the slope and offset that stretch 0 yields for a request. It works on a copy,
    // because args is const here while the getter takes a pointer it could write through.
    void Line(IChannelStretchCollection* stretches, const sAddToBitmapArgs& args, double* slope,
              double* offset)
    {
        CComPtr<IChannelStretch> s;
        stretches->get_Item(0, &s);
        sAddToBitmapArgs copy = args;
        s->get_SlopeOffset(&copy, slope, offset);
    }

    // Every pixel type: one red channel through the multi-channel scheme and the grey scale
    // through the LUT scheme, against the reference.
    template <class T> void CheckType(LONG type, LONG bits, double lower, double higher)
    {
        const LONG w = 7, h = 3;
        CComPtr<IChannelStretchCollection> stretches = Stretches(1);
        for (bool lut : {false, true}) {
            Request<T> r(type, bits, 1, w, h);
            r.args.dataLower = lower;
            r.args.dataHigher = higher;
            r.args.pStretches = stretches;
            for (LONG y = 0; y < h; ++y)
                for (LONG x = 0; x < w; ++x) {
                    // The 21 samples run from f = -0.1 to f = 1.1. For a range of 0..255 that is
                    // -25.5 to 280.5, so both limits of the level are reached wherever the type
                    // can hold such values.
                    double f = (x + w * y) / double(w * h - 1) * 1.2 - 0.1; // a little beyond both ends
                    double v = lower + f * (higher - lower);
                    if constexpr (std::is_integral_v<T>) {
                        // Clamped before the cast, because converting a double outside the integer
                        // type's range is undefined.
                        v = std::clamp(v, double(std::numeric_limits<T>::lowest()),
                                       double(std::numeric_limits<T>::max()));
                        r.At(0, x, y) = static_cast<T>(std::llround(v));
                    } else {
                        r.At(0, x, y) = static_cast<T>(v);
                    }
                }
            HRESULT hr =
                lut ? LutScheme()->AddToBitmap(&r.args) : MultiScheme({0x0000FF})->AddToBitmap(&r.args);
            ASSERT_EQ(S_OK, hr) << type << "/" << bits;
            double slope = 0, offset = 0;
            // Read from the same request that was drawn, so the reference uses the same data range
            // as the scheme.
            Line(stretches, r.args, &slope, &offset);
            for (LONG y = 0; y < h; ++y)
                for (LONG x = 0; x < w; ++x) {
                    int level = ReferenceLevel(double(r.At(0, x, y)), slope, offset);
                    const unsigned char* p = r.Pixel(x, y);
                    // Bytes are stored blue, green, red. The LUT scheme writes the level to all
                    // three, while the red map writes only p[2] and leaves the others at 0.
                    ASSERT_EQ(level, p[2])
                        << "type " << type << " bits " << bits << " lut " << lut << " at " << x;
                    ASSERT_EQ(lut ? level : 0, p[1]);
                    ASSERT_EQ(lut ? level : 0, p[0]);
                }
        }
    }
};

// Each call gives the pixel type, its significant bits and the data range. Ranges narrower than
// the storage type, such as 0..1048575 in 32 bits, show that the range and not the type sets the
// scale.
TEST_F(RenderTest, EveryPixelTypeAgainstTheReference)
{
    CheckType<uint8_t>(2, 8, 0, 255);
    CheckType<int8_t>(3, 8, -128, 127);
    CheckType<uint16_t>(4, 16, 0, 65535);
    CheckType<int16_t>(4, 12, 0, 4095);
    CheckType<int16_t>(5, 16, -1000, 1000);
    CheckType<uint32_t>(6, 32, 0, 4294967295.0);
    CheckType<int32_t>(6, 20, 0, 1048575);
    CheckType<int32_t>(7, 32, -100000, 100000);
    CheckType<float>(8, 32, -1.5, 2.5);
    CheckType<double>(9, 64, 0, 1e-3);
}

// Follows one 12-bit sample through the straight line and then through the gamma table. 2048 * 255
// / 4095 is about 127.53, which rounds to 128.
TEST_F(RenderTest, TwelveBitGreyAndGamma)
{
    CComPtr<ISingleColorScheme> s = LutScheme();
    CComPtr<IChannelStretchCollection> stretches = Stretches(1);
    Request<int16_t> r(4, 12, 1, 1, 1);
    r.At(0, 0, 0) = 2048;
    r.args.dataHigher = 4095;
    r.args.pStretches = stretches;
    ASSERT_EQ(S_OK, s->AddToBitmap(&r.args));
    EXPECT_EQ(128, r.Pixel(0, 0)[0]);
    EXPECT_EQ(128, r.Pixel(0, 0)[1]);
    EXPECT_EQ(128, r.Pixel(0, 0)[2]);

    CComPtr<IChannelStretch> stretch;
    stretches->get_Item(0, &stretch);
    CComPtr<IViewColorScheme> view;
    s->GetViewColorScheme(0, -1, &view);
    for (double gamma : {2.0, 100.0, 0.01}) {
        stretch->put_Gamma(gamma);
        // get_Lut is handed its stretch through pStretch, here the same object as entry 0 of the
        // collection.
        r.args.pStretch = stretch;
        RGBQUAD* t = nullptr;
        ASSERT_EQ(S_OK, view->get_Lut(&r.args, &t));
        // Gamma is limited to 0.05..20 before use, so 100 acts as 20 and 0.01 as 0.05.
        double g = gamma > 20 ? 20 : gamma < 0.05 ? 0.05 : gamma;
        // The table truncates where the straight line rounds: for gamma 2, 255 * sqrt(128 / 255)
        // is about 180.67 and gives 180.
        EXPECT_EQ(int(255 * std::pow(128 * (1.0 / 255), 1 / g)), t[128].rgbRed) << gamma;
    }
    stretch->put_Gamma(2.0);
    RGBQUAD* t = nullptr;
    view->get_Lut(&r.args, &t);
    EXPECT_EQ(180, t[128].rgbGreen);
}

// Two maps of the same colour each get half of the range, so that together they reach full scale
// without losing detail. One channel at 255 gives 127.5, drawn as 128; both give 128 + 128 = 256,
// limited to 255.
TEST_F(RenderTest, TwoRedChannelsShareTheRange)
{
    CComPtr<IMultiColorScheme> s = MultiScheme({0x0000FF, 0x0000FF});
    CComPtr<IChannelStretchCollection> stretches = Stretches(2);
    Request<uint8_t> r(2, 8, 2, 3, 1);
    r.At(0, 0, 0) = 255; // one channel at full scale
    r.At(0, 1, 0) = 255; // both
    r.At(1, 1, 0) = 255;
    r.At(1, 2, 0) = 0;
    r.args.dataHigher = 255;
    r.args.pStretches = stretches;
    ASSERT_EQ(S_OK, s->AddToBitmap(&r.args));
    EXPECT_EQ(128, r.Pixel(0, 0)[2]);
    EXPECT_EQ(255, r.Pixel(1, 0)[2]);
    EXPECT_EQ(0, r.Pixel(2, 0)[2]);
    EXPECT_EQ(0, r.Pixel(1, 0)[1]);
    EXPECT_EQ(2, r.args.Channel);

    // Red and green: yellow at full scale.
    CComPtr<IMultiColorScheme> rg = MultiScheme({0x0000FF, 0x00FF00});
    Request<uint8_t> y(2, 8, 2, 1, 1);
    y.At(0, 0, 0) = y.At(1, 0, 0) = 255;
    y.args.dataHigher = 255;
    y.args.pStretches = stretches;
    // The two colours have no byte in common, so neither map is halved: each reaches 255 in its
    // own byte.
    ASSERT_EQ(S_OK, rg->AddToBitmap(&y.args));
    EXPECT_EQ(255, y.Pixel(0, 0)[2]);
    EXPECT_EQ(255, y.Pixel(0, 0)[1]);
    EXPECT_EQ(0, y.Pixel(0, 0)[0]);
}

// An overloaded red sample is drawn as cyan, the inverse of its map colour, and a pixel with every
// channel at 0 is drawn white.
TEST_F(RenderTest, OverloadAndDarkLevelIndicators)
{
    CComPtr<IMultiColorScheme> s = MultiScheme({0x0000FF, 0x00FF00, 0xFF0000});
    s->put_OverloadIndicator(VARIANT_TRUE);
    s->put_DarkLevelIndicator(VARIANT_TRUE);
    CComPtr<IChannelStretchCollection> stretches = Stretches(3);
    Request<uint8_t> r(2, 8, 3, 2, 1);
    r.At(0, 0, 0) = 255; // overload in red, the others black
    r.args.dataHigher = 255;
    r.args.pStretches = stretches;
    // The indicators need consent from both sides: the scheme switches them on and the request has
    // to allow them.
    r.args.bAllowLimitIndicators = 1;
    ASSERT_EQ(S_OK, s->AddToBitmap(&r.args));
    EXPECT_EQ(0, r.Pixel(0, 0)[2]);
    EXPECT_EQ(255, r.Pixel(0, 0)[1]);
    EXPECT_EQ(255, r.Pixel(0, 0)[0]);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(255, r.Pixel(1, 0)[k]); // all channels at 0: white

    // The same samples and scheme, but without the permission in the request: red stays red and
    // the dark pixel stays black.
    Request<uint8_t> off(2, 8, 3, 2, 1);
    off.At(0, 0, 0) = 255;
    off.args.dataHigher = 255;
    off.args.pStretches = stretches;
    ASSERT_EQ(S_OK, s->AddToBitmap(&off.args));
    EXPECT_EQ(255, off.Pixel(0, 0)[2]);
    EXPECT_EQ(0, off.Pixel(1, 0)[2]);
}

// Draws 4 x 4 samples once into a smaller and once into a taller window. Each sample is 10x + 60y,
// so the level at a pixel tells which sample was read.
TEST_F(RenderTest, ScaledGeometryReadsNearestSamples)
{
    CComPtr<IChannelStretchCollection> stretches = Stretches(1);
    Request<uint8_t> small(2, 8, 1, 4, 4, 2, 2);
    Request<uint8_t> tall(2, 8, 1, 4, 4, 4, 8);
    for (auto* r : {&small, &tall}) {
        for (LONG y = 0; y < 4; ++y)
            for (LONG x = 0; x < 4; ++x)
                r->At(0, x, y) = uint8_t(10 * x + 60 * y);
        r->args.dataHigher = 255;
        r->args.pStretches = stretches;
        ASSERT_EQ(S_OK, LutScheme()->AddToBitmap(&r->args));
    }
    EXPECT_EQ(0, small.Pixel(0, 0)[0]);
    // Halving the size reads columns and rows 0 and 2: 10 * 2 = 20 to the right, 60 * 2 = 120
    // below, and 140 for both.
    EXPECT_EQ(20, small.Pixel(1, 0)[0]);
    EXPECT_EQ(120, small.Pixel(0, 1)[0]);
    EXPECT_EQ(140, small.Pixel(1, 1)[0]);
    // Eight rows from four: rows y and y + 1 of each pair repeat data row y / 2.
    for (LONG y = 0; y < 8; ++y)
        EXPECT_EQ(10 + 60 * (y / 2), tall.Pixel(1, y)[1]) << y;
}

// Channels are drawn in order and a failure does not undo the earlier ones, so a caller that gets
// an error may hold a partly drawn bitmap.
TEST_F(RenderTest, AMissingStretchKeepsTheChannelsDrawnSoFar)
{
    CComPtr<IMultiColorScheme> s = MultiScheme({0x0000FF, 0x00FF00, 0xFF0000});
    CComPtr<IChannelStretchCollection> stretches = Stretches(2); // none for channel 2
    Request<uint8_t> r(2, 8, 3, 2, 2);
    for (auto& v : r.data)
        v = 200;
    r.args.dataHigher = 255;
    r.args.pStretches = stretches;
    EXPECT_EQ(E_POINTER, s->AddToBitmap(&r.args));
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 2; ++x) {
            const unsigned char* p = r.Pixel(x, y);
            EXPECT_EQ(0, p[0]) << "channel 2 (blue) is not drawn";
            EXPECT_EQ(200, p[1]) << "channel 1 (green) is drawn";
            EXPECT_EQ(200, p[2]) << "channel 0 (red) is drawn";
        }
    // The missing stretch is also reported, once, in a message that names the argument.
    ASSERT_EQ(1u, m_boxes.size());
    EXPECT_NE(std::string::npos, m_boxes[0].find("pStretch"));
    // Wiped so that the checks below can see whether the next, failing requests draw anything.
    for (unsigned char& b : r.bitmap)
        b = 0;

    // An empty data range: the stretch answers E_UNEXPECTED, nothing is drawn.
    CComPtr<IChannelStretchCollection> three = Stretches(3);
    // Now every channel has its stretch, so the failure below comes from the data range alone.
    r.args.pStretches = three;
    r.args.dataHigher = r.args.dataLower = 4;
    EXPECT_EQ(E_UNEXPECTED, s->AddToBitmap(&r.args));
    EXPECT_EQ(E_UNEXPECTED, LutScheme()->AddToBitmap(&r.args));
    for (unsigned char b : r.bitmap)
        ASSERT_EQ(0, b);
}

// Every case spoils one field of a valid request and expects a particular error with the bitmap
// untouched. A negative row step is the exception at the end: it is valid and describes a
// bottom-up bitmap.
TEST_F(RenderTest, BadRequestsAreRefused)
{
    CComPtr<IMultiColorScheme> s = MultiScheme({0x0000FF});
    CComPtr<ISingleColorScheme> lut = LutScheme();
    CComPtr<IChannelStretchCollection> stretches = Stretches(1);
    EXPECT_EQ(E_POINTER, s->AddToBitmap(nullptr));
    EXPECT_EQ(E_POINTER, lut->AddToBitmap(nullptr));
    m_boxes.clear();

    auto fresh = [&] {
        Request<uint8_t> r(2, 8, 1, 4, 4);
        r.args.dataHigher = 255;
        r.args.pStretches = stretches;
        return r;
    };
    // spoil changes a single field, so the error can be traced to it. In the overlapping case the
    // row step is 3, while four pixels of three bytes need 12.
    struct Case {
        const char* what;
        void (*spoil)(sAddToBitmapArgs&);
        HRESULT expected;
    } cases[] = {
        {"boolean", [](sAddToBitmapArgs& a) { a.dataType = 1; }, E_INVALIDARG},
        {"complex", [](sAddToBitmapArgs& a) { a.dataType = 10; }, E_INVALIDARG},
        {"short data", [](sAddToBitmapArgs& a) { a.dataMemSize -= 1; }, E_INVALIDARG},
        {"short bitmap", [](sAddToBitmapArgs& a) { a.bmiBitsMemSize -= 1; }, E_INVALIDARG},
        {"overlapping rows", [](sAddToBitmapArgs& a) { a.bmiBitsIncr[2] = 3; }, E_INVALIDARG},
        {"negative width", [](sAddToBitmapArgs& a) { a.bmiBitsSize[2] = -4; }, E_INVALIDARG},
        {"no data", [](sAddToBitmapArgs& a) { a.pData = nullptr; }, E_POINTER},
        {"no stretches", [](sAddToBitmapArgs& a) { a.pStretches = nullptr; }, E_POINTER},
        {"channel outside", [](sAddToBitmapArgs& a) { a.iCurrentChannel = 1; }, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        Request<uint8_t> r = fresh();
        // The record holds raw pointers into the request's own buffers. They are set again here so
        // that they refer to this object, however it was returned from the lambda.
        r.args.pData = reinterpret_cast<unsigned char*>(r.data.data());
        r.args.pBmiBits = r.bitmap.data();
        // Full-scale samples make any drawing visible against the zeroed bitmap that is checked
        // afterwards.
        for (auto& v : r.data)
            v = 255;
        c.spoil(r.args);
        // The multi-channel scheme draws every channel and has no current one.
        if (std::string(c.what) != "channel outside") {
            EXPECT_EQ(c.expected, s->AddToBitmap(&r.args)) << c.what;
        }
        EXPECT_EQ(c.expected, lut->AddToBitmap(&r.args)) << c.what;
        for (unsigned char b : r.bitmap)
            ASSERT_EQ(0, b) << c.what;
    }
    // A bottom-up bitmap: the caller points at the last row and steps backwards.
    Request<uint8_t> r = fresh();
    r.args.pData = reinterpret_cast<unsigned char*>(r.data.data());
    r.At(0, 0, 0) = 255;
    // The last of the four rows starts at byte 3 * 12 = 36. With a step of -12 the first data row
    // lands there and the remaining ones go towards the start of the buffer.
    r.args.pBmiBits = r.bitmap.data() + 3 * 12;
    r.args.bmiBitsIncr[2] = -12;
    ASSERT_EQ(S_OK, lut->AddToBitmap(&r.args));
    EXPECT_EQ(255, r.bitmap[3 * 12]);
}

// A render through the collection records the interfaces it went through as numbers in the
// caller's list, which starts empty and is allocated along the way.
TEST_F(RenderTest, CookiesOfARenderThroughTheCollection)
{
    CComPtr<IColorSchemeCollection> c = Create<IColorSchemeCollection>(CLSID_ColorSchemeCollection);
    CComPtr<ISingleColorScheme> lut = Create<ISingleColorScheme>(CLSID_SingleColorScheme);
    c->put_ChannelCount(1);
    c->put_ViewCount(1);
    c->AddItem(lut);
    CComPtr<IChannelStretchCollection> stretches = Stretches(1);
    sColorSchemeCookieList list = {0, 0, nullptr};
    Request<uint8_t> r(2, 8, 1, 2, 2);
    r.args.dataHigher = 255;
    r.args.pStretches = stretches;
    r.args.pCookies = &list;
    ASSERT_EQ(S_OK, c->AddToBitmap(&r.args));
    EXPECT_EQ(20, list.size);
    ASSERT_EQ(8, list.Count); // collection, scheme, scheme, stretches, view, stretch, map, stretch
    // Cookies are compared as interface addresses. The cast picks the exact interface, because an
    // object with several may have a different address for each.
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(static_cast<IColorSchemeCollection*>(c)), list.pCookies[0]);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(static_cast<ISingleColorScheme*>(lut)), list.pCookies[1]);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(static_cast<IChannelStretchCollection*>(stretches)),
              list.pCookies[3]);
    // The same stretch is listed twice, so a list may hold duplicates.
    EXPECT_EQ(list.pCookies[5], list.pCookies[7]);

    // The list grows by 20 at a time.
    list.Count = 20;
    // The count was set to 20 by hand to make the list look full, so this entry is number 21 and
    // room for another 20 is added. The list's own address merely serves as a pointer to store.
    ASSERT_EQ(S_OK, lw::CookieListAppend(&list, &list));
    EXPECT_EQ(40, list.size);
    EXPECT_EQ(21, list.Count);
    // The caller owns the array and has to free it with the COM allocator.
    CoTaskMemFree(list.pCookies);
}

// Integer types get their limits from the significant bits: 12 unsigned bits give 2^12 - 1 = 4095,
// 8 signed bits give -128..127. The floating-point types 8 and 9 get the widest values the two
// results can hold.
TEST_F(RenderTest, PixelTypeLimits)
{
    struct Case {
        LONG type, bits;
        // Unsigned, because the limit of a 32-bit unsigned type, 4294967295, does not fit in a
        // LONG.
        DWORD limit;
        LONG lower;
    } cases[] = {
        {4, 12, 4095, 0},
        {4, 16, 65535, 0},
        {3, 8, 127, -128},
        {7, 32, 2147483647u, std::numeric_limits<LONG>::min()},
        {6, 32, 4294967295u, 0},
        {8, 32, 0xFFFFFFFFu, std::numeric_limits<LONG>::min()},
        {9, 64, 0xFFFFFFFFu, std::numeric_limits<LONG>::min()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.limit, lw::DataLimitFromType(c.type, c.bits)) << c.type;
        EXPECT_EQ(c.lower, lw::DataLowerLimitFromType(c.type, c.bits)) << c.type;
    }
}

} // namespace

namespace
{

TEST_F(RenderTest, LevelsRoundHalvesToEvenAndAreLimited)
{
    CComPtr<IChannelStretchCollection> stretches = Stretches(1);
    Request<int16_t> r(5, 16, 1, 5, 1);
    // The first two samples tell the rounding modes apart: truncation would turn 127.5 into 127,
    // and rounding halves up would turn 126.5 into 127.
    const int16_t samples[] = {255, 253, -6, 600, 254};
    const int levels[] = {128, 126, 0, 255, 127}; // 127.5, 126.5, -3, 300, 127
    for (LONG x = 0; x < 5; ++x)
        r.At(0, x, 0) = samples[x];
    r.args.dataHigher = 510; // level = sample / 2
    r.args.pStretches = stretches;
    ASSERT_EQ(S_OK, LutScheme()->AddToBitmap(&r.args));
    for (LONG x = 0; x < 5; ++x)
        EXPECT_EQ(levels[x], r.Pixel(x, 0)[1]) << samples[x];
}

TEST_F(RenderTest, LiftedBlackDrawsTheLevelAboveTheHalf)
{
    // Dark level -50 over 0..255 lifts black to 50 * 2.5500000000000003, just above 127.5: level 128.
    CComPtr<IChannelStretchCollection> stretches = Stretches(1);
    CComPtr<IChannelStretch> s;
    stretches->get_Item(0, &s);
    s->put_DarkLevel(-50);
    Request<uint8_t> r(2, 8, 1, 2, 1);
    r.At(0, 1, 0) = 255;
    r.args.dataHigher = 255;
    r.args.pStretches = stretches;
    ASSERT_EQ(S_OK, LutScheme()->AddToBitmap(&r.args));
    EXPECT_EQ(128, r.Pixel(0, 0)[1]);
    // The white sample lies far beyond the range: 255 * 2.55 + 127.5 is about 778, limited to 255.
    EXPECT_EQ(255, r.Pixel(1, 0)[1]);
}

// Points the request at a separate bitmap with four bytes per pixel and checks that the drawing
// touches three of them.
TEST_F(RenderTest, ThirtyTwoBitBitmapsKeepTheirFourthByte)
{
    CComPtr<IChannelStretchCollection> stretches = Stretches(3);
    Request<uint16_t> r(4, 16, 3, 3, 2);
    std::vector<unsigned char> dib(3 * 2 * 4, 0x11);
    r.args.pBmiBits = dib.data();
    // The three values belong together: 4 bytes per pixel, 3 * 4 = 12 per row, and 24 bytes in
    // all.
    r.args.bmiBitsIncr[1] = 4;
    r.args.bmiBitsIncr[2] = 12;
    r.args.bmiBitsMemSize = LONG(dib.size());
    r.args.dataHigher = 65535;
    r.args.pStretches = stretches;
    r.At(0, 1, 1) = 65535;
    r.At(2, 1, 1) = 65535;
    CComPtr<IMultiColorScheme> s = MultiScheme({0x0000FF, 0x00FF00, 0xFF0000});
    ASSERT_EQ(S_OK, s->AddToBitmap(&r.args));
    // Pixel (1, 1): one row of 12 bytes plus one pixel of 4.
    const unsigned char* p = dib.data() + 12 + 4;
    EXPECT_EQ(255, p[0]);
    // Levels are added to what the bitmap already holds, so a green level of 0 leaves the old
    // 0x11.
    EXPECT_EQ(0x11, p[1]);
    EXPECT_EQ(255, p[2]);
    for (size_t i = 3; i < dib.size(); i += 4)
        EXPECT_EQ(0x11, dib[i]);
    // A step of 2 is less than the three colour bytes of a pixel, so neighbouring pixels would
    // overlap.
    r.args.bmiBitsIncr[1] = 2;
    EXPECT_EQ(E_INVALIDARG, s->AddToBitmap(&r.args));
}

} // namespace

namespace
{

// Large enough pictures that 8- and 16-bit data take the per-pattern tables, in both geometries,
// through both schemes: every pixel against the reference.
template <class T>
void CheckLargePicture(RenderTest& test, CComPtr<IColorScheme> scheme, bool lut, LONG type, LONG bits,
                       CComPtr<IChannelStretchCollection> stretches)
{
    const LONG w = 150, h = 40, bw = 256, bh = 70; // scaled up: 10240 data samples, 17920 pixels
    for (bool scaled : {false, true}) {
        // A window of 0 x 0 makes the bitmap as large as the data.
        Request<T> r(type, bits, 2, w, h, scaled ? bw : 0, scaled ? bh : 0);
        // The fixed seed makes a failure repeatable. The unsigned arithmetic wraps by definition,
        // and the shift drops the low bits, which vary least in a generator of this kind.
        uint32_t state = 12345;
        for (auto& v : r.data) {
            state = state * 1103515245u + 12345u;
            v = static_cast<T>(state >> 8);
        }
        r.args.dataLower = double(std::numeric_limits<T>::lowest());
        r.args.dataHigher = double(std::numeric_limits<T>::max());
        r.args.pStretches = stretches;
        ASSERT_EQ(S_OK, scheme->AddToBitmap(&r.args));
        double slope = 0, offset = 0;
        CComPtr<IChannelStretch> s;
        // The line of stretch 0 serves as reference for both channels, so the two stretches have
        // to be set alike.
        stretches->get_Item(0, &s);
        s->get_SlopeOffset(&r.args, &slope, &offset);
        const LONG outW = scaled ? bw : w, outH = scaled ? bh : h;
        for (LONG y = 0; y < outH; ++y)
            for (LONG x = 0; x < outW; ++x) {
                // Rounds down to the nearest earlier sample. Column 255 of 256 gives 255 * 150 /
                // 256 = 149, the last data column; without scaling the position stays the same.
                LONG sx = LONG(int64_t(x) * w / outW), sy = LONG(int64_t(y) * h / outH);
                int red = ReferenceLevel(double(r.At(0, sx, sy)), slope, offset);
                int green = ReferenceLevel(double(r.At(1, sx, sy)), slope, offset);
                const unsigned char* p = r.Pixel(x, y);
                // The LUT scheme draws channel 0 alone, so the second channel must not show in the
                // grey level.
                if (lut) {
                    ASSERT_TRUE(p[0] == red && p[1] == red && p[2] == red) << x << "," << y;
                } else {
                    ASSERT_TRUE(p[2] == red && p[1] == green && p[0] == 0) << x << "," << y;
                }
            }
    }
}

// A picture of every 16-bit value takes the per-pattern tables; pictures of 4096 of them each draw
// every sample directly. Both must agree for narrow, wide and signed ranges, with the overload
// colour on and off, through both schemes.
TEST_F(RenderTest, TablesAgreeWithTheDirectDrawForEveryValue)
{
    struct Case {
        LONG type, bits;
        double lower, higher;
        bool overload;
    } cases[] = {{4, 16, 0, 65535, false}, {4, 16, 1000, 1300, true}, {4, 16, 40000, 40050, false},
                 {4, 12, 100, 4000, true}, {5, 16, -300, 200, true},  {5, 16, -32768, 32767, false}};
    CComPtr<IChannelStretchCollection> stretches = Stretches(1);
    for (const Case& c : cases)
        for (bool lut : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.type << "/" << c.bits << " " << c.lower << ".." << c.higher
                                            << (c.overload ? " overload" : "") << (lut ? " lut" : ""));
            CComPtr<IColorScheme> scheme;
            if (lut) {
                // The new smart pointer takes its own reference from the raw pointer, which keeps
                // the scheme alive after the temporary that created it is gone.
                scheme = CComPtr<IColorScheme>(LutScheme().p);
            } else {
                CComPtr<IMultiColorScheme> m = MultiScheme({0x0000FF});
                m->put_OverloadIndicator(c.overload ? VARIANT_TRUE : VARIANT_FALSE);
                scheme = CComPtr<IColorScheme>(m.p);
            }
            // Both pictures get their settings from here, so a difference between them can come
            // only from the way they were drawn.
            auto prepare = [&](sAddToBitmapArgs& a) {
                a.dataLower = c.lower;
                a.dataHigher = c.higher;
                a.pStretches = stretches;
                a.bAllowLimitIndicators = c.overload ? 1 : 0;
                a.dataLimit = DWORD(c.higher);
            };
            // 256 * 256 = 65536 samples, one for each bit pattern; the sample at index v holds v.
            // The signed type reads the upper half of them as negative numbers.
            Request<uint16_t> all(c.type, c.bits, 1, 256, 256);
            for (size_t v = 0; v < all.data.size(); ++v)
                all.data[v] = static_cast<uint16_t>(v);
            prepare(all.args);
            ASSERT_EQ(S_OK, scheme->AddToBitmap(&all.args));
            // Sixteen pictures of 64 * 64 = 4096 samples cover the same 65536 patterns.
            for (LONG part = 0; part < 16; ++part) {
                Request<uint16_t> some(c.type, c.bits, 1, 64, 64);
                for (size_t i = 0; i < some.data.size(); ++i)
                    some.data[i] = static_cast<uint16_t>(part * 4096 + i);
                prepare(some.args);
                ASSERT_EQ(S_OK, scheme->AddToBitmap(&some.args));
                // Pixel i of a part matches pixel part * 4096 + i of the large picture: part 2,
                // pixel 5 is value 8197 at byte 24591. This index works because rows of 768 and
                // 192 bytes follow each other without padding.
                for (size_t i = 0; i < some.data.size(); ++i)
                    ASSERT_EQ(0, std::memcmp(some.bitmap.data() + 3 * i,
                                             all.bitmap.data() + 3 * (part * 4096 + i), 3))
                        << "value " << part * 4096 + i;
            }
        }
}

// Runs the large-picture check for an unsigned 16-bit and a signed 8-bit type through both
// schemes, reusing the same stretches and scheme objects.
TEST_F(RenderTest, LargePicturesInBothGeometries)
{
    CComPtr<IChannelStretchCollection> stretches = Stretches(2);
    CComPtr<IMultiColorScheme> rg = MultiScheme({0x0000FF, 0x00FF00});
    CComPtr<ISingleColorScheme> lut = LutScheme();
    CheckLargePicture<uint16_t>(*this, CComPtr<IColorScheme>(rg.p), false, 4, 16, stretches);
    CheckLargePicture<uint16_t>(*this, CComPtr<IColorScheme>(lut.p), true, 4, 16, stretches);
    CheckLargePicture<int8_t>(*this, CComPtr<IColorScheme>(rg.p), false, 3, 8, stretches);
    CheckLargePicture<int8_t>(*this, CComPtr<IColorScheme>(lut.p), true, 3, 8, stretches);
}

} // namespace

namespace
{

// Draws onto a bitmap filled with 200, so each red sum has to stop at 255, in 3-byte and 4-byte
// pixels alike.
TEST_F(RenderTest, SaturationOverWholeRowsOfBothBitmapKinds)
{
    CComPtr<IMultiColorScheme> s = MultiScheme({0x0000FF, 0x0000FF});
    CComPtr<IChannelStretchCollection> stretches = Stretches(2);
    for (LONG pixelBytes : {3, 4}) {
        const LONG w = 9;
        Request<uint8_t> r(2, 8, 2, w, 1);
        std::vector<unsigned char> dib(size_t(w) * pixelBytes, 200);
        r.args.pBmiBits = dib.data();
        r.args.bmiBitsIncr[1] = pixelBytes;
        r.args.bmiBitsIncr[2] = w * pixelBytes;
        r.args.bmiBitsMemSize = LONG(dib.size());
        r.args.dataHigher = 255;
        r.args.pStretches = stretches;
        for (LONG x = 0; x < w; ++x) {
            r.At(0, x, 0) = uint8_t(x * 30);
            // The second channel mirrors the first, so the two samples of a pixel add up to 255 in
            // every column.
            r.At(1, x, 0) = uint8_t(255 - x * 30);
        }
        ASSERT_EQ(S_OK, s->AddToBitmap(&r.args));
        for (LONG x = 0; x < w; ++x) {
            const unsigned char* p = dib.data() + x * pixelBytes;
            // Each channel has half the slope and is rounded before the two are added. At x = 1
            // that is 15 + 112 = 127, as 112.5 goes to the even level; 200 + 127 is then limited
            // to 255.
            int red = ReferenceLevel(x * 30, 0.5, 0) + ReferenceLevel(255 - x * 30, 0.5, 0);
            EXPECT_EQ(std::min(255, 200 + red), p[2]) << pixelBytes << " " << x;
            EXPECT_EQ(200, p[1]);
            EXPECT_EQ(200, p[0]);
            if (pixelBytes == 4) {
                EXPECT_EQ(200, p[3]);
            }
        }
    }
}

} // namespace

namespace
{

// An empty window ends the request with success before the other arguments are looked at.
TEST_F(RenderTest, NothingToDrawIsNoFailure)
{
    Request<uint8_t> r(2, 8, 1, 4, 4);
    r.args.bmiBitsSize[3] = 0; // a window without height
    // In a request with something to draw, either null pointer would give E_POINTER, so S_OK shows
    // that the empty window is handled first.
    r.args.pStretches = nullptr;
    r.args.pData = nullptr;
    EXPECT_EQ(S_OK, MultiScheme({0x0000FF})->AddToBitmap(&r.args));
    EXPECT_EQ(S_OK, LutScheme()->AddToBitmap(&r.args));
    EXPECT_TRUE(m_boxes.empty());
}

} // namespace
