#include "TintsetTest.h"

#include "QzColor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

using namespace tintset_test;

namespace
{

class WfcTest : public TintsetTest
{
  protected:
    CComPtr<IWfcColorScheme> Scheme(LONG views = 1)
    {
        CComPtr<IWfcColorScheme> s = Create<IWfcColorScheme>(CLSID_WfcColorScheme);
        s->put_ChannelCount(2);
        s->put_ViewCount(views);
        return s;
    }
    CComPtr<IWfcViewColorScheme> View(IWfcColorScheme* s, LONG v)
    {
        CComPtr<IWfcViewColorSchemeCollection> views;
        s->get_Views(&views);
        CComPtr<IWfcViewColorScheme> view;
        views->get_Item(v, &view);
        return view;
    }
    // A map whose entry i is the given colour for every i.
    CComPtr<ISingleChannelColorMap> Plain(RGBQUAD colour)
    {
        CComPtr<ISingleChannelColorMap> map = Create<ISingleChannelColorMap>(CLSID_SingleChannelColorMap);
        RGBQUAD table[257];
        std::fill(table, table + 257, colour);
        map->put_Lut(table);
        return map;
    }
};

template <class A, class B> bool Same(A* a, B* b)
{
    CComPtr<IUnknown> ua, ub;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub));
    return ua == ub;
}

TEST_F(WfcTest, NewSchemeAndItsViews)
{
    CComPtr<IWfcColorScheme> s = Create<IWfcColorScheme>(CLSID_WfcColorScheme);
    CComBSTR text;
    s->get_Name(&text);
    EXPECT_EQ("Weigted False Color Display", text.ToUtf8());
    text.Empty();
    s->get_Identifier(&text);
    EXPECT_EQ("wfc", text.ToUtf8());
    LONG n = -1;
    s->get_ViewCount(&n);
    EXPECT_EQ(0, n);
    CComPtr<ISingleChannelColorMap> map;
    s->get_Map(&map);
    ASSERT_TRUE(map);
    text.Empty();
    map->get_Name(&text);
    EXPECT_EQ("false-color", text.ToUtf8());

    LONG index = -1;
    ASSERT_EQ(S_OK, s->AddView(-1, &index));
    EXPECT_EQ(0, index);
    CComPtr<IWfcViewColorScheme> first = View(s, 0);
    LONG c = -1, i = -1;
    first->get_ColorChannel(&c);
    first->get_IntensityChannel(&i);
    EXPECT_EQ(0, c);
    EXPECT_EQ(1, i);
    CComPtr<IChannelColorMap> viewMap;
    first->get_Map(&viewMap);
    EXPECT_TRUE(Same(viewMap.p, map.p));
    first->put_ColorChannel(2);
    first->put_IntensityChannel(0);
    ASSERT_EQ(S_OK, s->AddView(-1, &index));
    EXPECT_EQ(1, index);
    View(s, 1)->get_ColorChannel(&c);
    EXPECT_EQ(2, c) << "a copy of the last view";
    s->put_ViewCount(3);
    s->put_ViewCount(1);
    s->get_ViewCount(&n);
    EXPECT_EQ(3, n);
    EXPECT_EQ(E_POINTER, s->AddView(5, &index));
    ASSERT_EQ(1u, m_boxes.size());
    EXPECT_NE(std::string::npos, m_boxes[0].find("pvcsTemplate"));
    s->get_ViewCount(&n);
    EXPECT_EQ(3, n);

    // The channel count clamps the intensity channel only.
    View(s, 2)->put_ColorChannel(4);
    View(s, 2)->put_IntensityChannel(1);
    s->put_ChannelCount(1);
    View(s, 2)->get_IntensityChannel(&i);
    View(s, 2)->get_ColorChannel(&c);
    EXPECT_EQ(0, i);
    EXPECT_EQ(4, c);

    // Only the view's two channels are shown; a shown channel becomes the intensity channel.
    CComPtr<IViewColorScheme> vcs;
    EXPECT_EQ(S_OK, s->GetViewColorScheme(2, -1, &vcs));
    vcs.Release();
    EXPECT_EQ(E_FAIL, s->GetViewColorScheme(2, 3, &vcs));
    EXPECT_EQ(E_INVALIDARG, s->GetViewColorScheme(3, 0, &vcs));
    EXPECT_EQ(E_INVALIDARG, s->put_Visible(2, 3, 0));
    EXPECT_EQ(E_INVALIDARG, s->put_Visible(2, 4, 1));
    EXPECT_EQ(S_OK, s->put_Visible(2, 3, 1));
    LONG visible = 0;
    s->get_Visible(2, 3, &visible);
    EXPECT_EQ(1, visible);
    s->get_Visible(2, 0, &visible);
    EXPECT_EQ(0, visible);

    VARIANT_BOOL flag = 0;
    EXPECT_EQ(E_NOTIMPL, s->get_OverloadIndicator(&flag));
    EXPECT_EQ(E_NOTIMPL, s->put_OverloadIndicator(VARIANT_TRUE));
    EXPECT_EQ(E_NOTIMPL, s->get_DarkLevelIndicator(&flag));
    EXPECT_EQ(E_NOTIMPL, s->put_DarkLevelIndicator(VARIANT_TRUE));
    VARIANT colours;
    VariantInit(&colours);
    EXPECT_EQ(E_NOTIMPL, s->get_Colors(0, 0, 2, &colours));

    // The clone keeps the name only.
    s->put_Name(CComBSTR("mine"));
    CComPtr<IColorScheme> clone;
    ASSERT_EQ(S_OK, s->Clone(&clone));
    clone->get_ViewCount(&n);
    EXPECT_EQ(0, n);
    text.Empty();
    clone->get_Name(&text);
    EXPECT_EQ("mine", text.ToUtf8());

    // Null out-pointers are reported and refused.
    m_boxes.clear();
    EXPECT_EQ(E_POINTER, s->get_Map(nullptr));
    EXPECT_EQ(E_POINTER, s->GetViewColorScheme(0, -1, nullptr));
    EXPECT_EQ(E_POINTER, s->AddToBitmap(nullptr));
    EXPECT_EQ(3u, m_boxes.size());
}

TEST_F(WfcTest, MapsOutsideTheSharedLibraryGoToThePrivateOne)
{
    CComPtr<IWfcColorScheme> s = Scheme();
    CComPtr<ISingleChannelColorMapLibrary> lib =
        Create<ISingleChannelColorMapLibrary>(CLSID_SingleChannelColorMapLibrary);
    CComPtr<ISingleChannelColorMap> grey;
    lib->get_Item(0, &grey);
    ASSERT_EQ(S_OK, s->put_Map(grey));
    CComPtr<ISingleChannelColorMapCollection> priv;
    s->get_PrivateColorMapLibrary(&priv);
    LONG n = -1;
    priv->get_Count(&n);
    EXPECT_EQ(0, n);
    CComPtr<ISingleChannelColorMap> own = Plain({0, 0, 255, 0});
    ASSERT_EQ(S_OK, s->put_Map(own));
    priv->get_Count(&n);
    EXPECT_EQ(1, n);
    CComPtr<ISingleChannelColorMap> now;
    s->get_Map(&now);
    EXPECT_TRUE(Same(now.p, own.p));
    CComPtr<IChannelColorMap> viewMap;
    View(s, 0)->get_Map(&viewMap);
    EXPECT_FALSE(Same(viewMap.p, own.p)) << "views keep their own maps";
}

TEST_F(WfcTest, ViewSchemeTablesAndTheirCache)
{
    CComPtr<IWfcViewColorScheme> v = Create<IWfcViewColorScheme>(CLSID_WfcViewColorScheme);
    LONG value = -1;
    v->get_Channel(&value);
    EXPECT_EQ(1, value);
    v->put_Channel(3);
    v->get_IntensityChannel(&value);
    EXPECT_EQ(3, value);
    v->put_Visible(7);
    v->get_Visible(&value);
    EXPECT_EQ(1, value);
    CComPtr<ISingleViewColorScheme> notSingle;
    EXPECT_EQ(E_NOINTERFACE,
              v->QueryInterface(IID_ISingleViewColorScheme, reinterpret_cast<void**>(&notSingle)));
    sAddToBitmapArgs request{};
    RGBQUAD* t = nullptr;
    EXPECT_EQ(E_UNEXPECTED, v->get_Lut(&request, &t));

    CComPtr<ISingleChannelColorMapLibrary> lib =
        Create<ISingleChannelColorMapLibrary>(CLSID_SingleChannelColorMapLibrary);
    LONG at = -1;
    lib->FindItemByName(CComBSTR("false-color"), &at);
    CComPtr<ISingleChannelColorMap> map;
    lib->get_Item(at, &map);
    v->put_Map(map);
    RGBQUAD* source = nullptr;
    map->get_Lut(&source);
    CComPtr<IChannelStretch> colour = Create<IChannelStretch>(CLSID_ChannelStretch);
    CComPtr<IChannelStretch> intensity = Create<IChannelStretch>(CLSID_ChannelStretch);
    request.pStretch = colour;
    request.pStretch2 = intensity;
    EXPECT_EQ(S_FALSE, v->get_Lut(&request, &t));
    EXPECT_EQ(0, std::memcmp(source, t, 257 * sizeof(RGBQUAD)));
    EXPECT_EQ(S_OK, v->get_Lut(&request, &t));

    // Gamma g: entry i is map entry trunc(255 (i k)^(1 / g)), g within 0.05..20.
    struct Case {
        double gamma, limited;
    } cases[] = {{2, 2}, {0.01, 0.05}, {100, 20}};
    for (const Case& c : cases) {
        colour->put_Gamma(c.gamma);
        EXPECT_EQ(S_FALSE, v->get_Lut(&request, &t));
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(0, std::memcmp(&source[int(255 * std::pow(i * 0.00392156862745098, 1 / c.limited))],
                                     &t[i], 4))
                << c.gamma << " at " << i;
    }
    colour->put_Gamma(2);
    v->get_Lut(&request, &t);
    EXPECT_EQ(0, std::memcmp(&source[15], &t[1], 4));
    EXPECT_EQ(0, std::memcmp(&source[180], &t[128], 4));

    // The 32 x 32 table: row r from colour entry 8 r, black in column 0, the entry itself in 31.
    colour->put_Gamma(1);
    CComPtr<ISingleChannelColorMap> red = Plain({0, 0, 255, 0});
    v->put_Map(red);
    RGBQUAD* wfc = nullptr;
    ASSERT_EQ(S_OK, v->get_LutEx(&request, &wfc));
    v->get_Lut(&request, &t);
    for (int r = 0; r < 32; ++r) {
        EXPECT_EQ(0, wfc[r * 32].rgbRed | wfc[r * 32].rgbGreen | wfc[r * 32].rgbBlue);
        EXPECT_EQ(0, std::memcmp(&t[8 * r], &wfc[r * 32 + 31], 4));
    }
    // Brightness 240 gives the columns 0, 7, 15, 23, 30 ... before conversion.
    const int brightness[] = {0, 7, 15, 23, 30};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(brightness[c] * 255 / 240, wfc[c].rgbRed) << c;
    EXPECT_EQ(0, wfc[4].rgbGreen);

    // A colour table brought up to date by Lut first still gives its weighted table to LutEx, and
    // the intensity gamma going back to 1 gives the unbent table again.
    CComPtr<IWfcViewColorScheme> fresh = Create<IWfcViewColorScheme>(CLSID_WfcViewColorScheme);
    fresh->put_Map(red);
    fresh->get_Lut(&request, &t);
    ASSERT_EQ(S_OK, fresh->get_LutEx(&request, &wfc));
    EXPECT_EQ(0, std::memcmp(&t[248], &wfc[31 * 32 + 31], 4));
    EXPECT_EQ(255, wfc[31 * 32 + 31].rgbRed);
    const RGBQUAD plain = wfc[31 * 32 + 16];
    intensity->put_Gamma(2);
    fresh->get_LutEx(&request, &wfc);
    EXPECT_NE(plain.rgbRed, wfc[31 * 32 + 16].rgbRed);
    intensity->put_Gamma(1);
    fresh->get_LutEx(&request, &wfc);
    EXPECT_EQ(0, std::memcmp(&plain, &wfc[31 * 32 + 16], 4));

    // The view collection grows only.
    CComPtr<IWfcColorScheme> s = Scheme(2);
    CComPtr<IWfcViewColorSchemeCollection> views;
    s->get_Views(&views);
    LONG n = 0;
    views->get_Count(&n);
    EXPECT_EQ(2, n);
    CComPtr<IWfcViewColorScheme> none;
    EXPECT_EQ(E_FAIL, views->get_Item(2, &none));

    // A clone copies channels and map.
    v->put_ColorChannel(2);
    v->put_IntensityChannel(0);
    CComPtr<IWfcViewColorScheme> copy;
    ASSERT_EQ(S_OK, v->Clone(&copy));
    copy->get_ColorChannel(&value);
    EXPECT_EQ(2, value);
    copy->get_IntensityChannel(&value);
    EXPECT_EQ(0, value);
    CComPtr<IChannelColorMap> copyMap;
    copy->get_Map(&copyMap);
    EXPECT_TRUE(Same(copyMap.p, red.p));
}

// ---------------------------------------------------------------------------------------------------
// The render: levels from the stretch lines, both ends scaled to the 32 levels.

class WfcRenderTest : public WfcTest
{
  protected:
    // The table entry a pixel of levels (kc, ki) gets.
    static RGBQUAD Entry(IWfcViewColorScheme* view, sAddToBitmapArgs args, int kc, int ki)
    {
        RGBQUAD* table = nullptr;
        view->get_LutEx(&args, &table);
        return table[kc * 32 + ki];
    }
    static int Level(double v, double slope, double offset)
    {
        const double x = v * slope * 0.125 + offset * 0.125;
        return !(x > 0) ? 0 : x >= 31 ? 31 : int(x);
    }
};

TEST_F(WfcRenderTest, LevelsComeFromTheWholeStretchLine)
{
    struct Case {
        uint8_t value;
        double dark, lower, higher;
        int level;
    } cases[] = {
        {8, 0, 0, 255, 1},     {255, 0, 0, 255, 31},
        {7, 0, 0, 255, 0},     {0, -50, 0, 255, 15}, // dark level lifts black to 127.5: level 15, not 31
        {0, 0, -100, 155, 12},                       // a signed lower limit shifts the line: level 12, not 0
        {100, 20, 0, 255, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.value) << " dark " << c.dark << " lower " << c.lower);
        CComPtr<IWfcColorScheme> s = Scheme();
        CComPtr<IChannelStretchCollection> stretches = Stretches(2);
        CComPtr<IChannelStretch> colour = Stretch(stretches, 0);
        colour->put_DarkLevel(c.dark);
        colour->put_LowerLimit(c.lower);
        colour->put_HigherLimit(c.higher);
        Request<uint8_t> r(2, 8, 2, 1, 1);
        r.args.pStretches = stretches;
        r.At(0, 0, 0) = c.value;
        r.At(1, 0, 0) = 255; // intensity level 31
        ASSERT_EQ(S_OK, s->AddToBitmap(&r.args));
        double slope = 0, offset = 0;
        sAddToBitmapArgs line = r.args;
        line.dataLower = c.lower;
        line.dataHigher = c.higher;
        colour->get_SlopeOffset(&line, &slope, &offset);
        EXPECT_EQ(c.level, Level(c.value, slope, offset));
        const RGBQUAD e = Entry(View(s, 0), r.args, c.level, 31);
        EXPECT_EQ(e.rgbBlue, r.Pixel(0, 0)[0]);
        EXPECT_EQ(e.rgbGreen, r.Pixel(0, 0)[1]);
        EXPECT_EQ(e.rgbRed, r.Pixel(0, 0)[2]);
        EXPECT_TRUE(r.args.pStretch == colour.p && r.args.pStretch2 == Stretch(stretches, 1).p);
    }
}

TEST_F(WfcRenderTest, EveryElementTypeAndBothGeometries)
{
    struct Case {
        LONG type, bits;
        double lower, higher;
    };
    auto check = [&]<class T>(T, const Case& tc, LONG w, LONG h, LONG bw, LONG bh) {
        SCOPED_TRACE(testing::Message()
                     << "type " << tc.type << " bits " << tc.bits << " into " << bw << "x" << bh);
        CComPtr<IWfcColorScheme> s = Scheme();
        CComPtr<IChannelStretchCollection> stretches = Stretches(3);
        for (LONG c = 0; c < 3; ++c) {
            Stretch(stretches, c)->put_LowerLimit(tc.lower);
            Stretch(stretches, c)->put_HigherLimit(tc.higher);
        }
        Stretch(stretches, 1)->put_DarkLevel(-20);
        Stretch(stretches, 2)->put_Saturation(30);
        Stretch(stretches, 2)->put_Gamma(1.5);
        CComPtr<IWfcViewColorScheme> view = View(s, 0);
        view->put_ColorChannel(2);
        view->put_IntensityChannel(1);
        Request<T> r(tc.type, tc.bits, 3, w, h, bw, bh);
        r.args.pStretches = stretches;
        r.args.dataFirstChannelOffset = 0;
        uint32_t seed = 99;
        for (LONG c = 0; c < 3; ++c)
            for (LONG y = 0; y < h; ++y)
                for (LONG x = 0; x < w; ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    const double v =
                        tc.lower + ((seed >> 8) / double(1 << 24) * 1.2 - 0.1) * (tc.higher - tc.lower);
                    if constexpr (std::is_integral_v<T>)
                        r.At(c, x, y) = static_cast<T>(std::llround(std::clamp(v, tc.lower, tc.higher)));
                    else
                        r.At(c, x, y) = static_cast<T>(v);
                }
        std::fill(r.bitmap.begin(), r.bitmap.end(), 100);
        ASSERT_EQ(S_OK, s->AddToBitmap(&r.args));
        double slopes[2], offsets[2];
        for (int k = 0; k < 2; ++k) {
            sAddToBitmapArgs line = r.args;
            line.dataLower = tc.lower;
            line.dataHigher = tc.higher;
            Stretch(stretches, k == 0 ? 2 : 1)->get_SlopeOffset(&line, &slopes[k], &offsets[k]);
        }
        RGBQUAD* table = nullptr;
        view->get_LutEx(&r.args, &table);
        for (LONG y = 0; y < bh; ++y)
            for (LONG x = 0; x < bw; ++x) {
                const LONG sx = LONG(int64_t(x) * w / bw), sy = y * h / bh;
                const int kc = Level(double(r.At(2, sx, sy)), slopes[0], offsets[0]);
                const int ki = Level(double(r.At(1, sx, sy)), slopes[1], offsets[1]);
                const RGBQUAD& e = table[kc * 32 + ki];
                const unsigned char* p = r.Pixel(x, y);
                ASSERT_EQ(std::min(255, 100 + e.rgbBlue), p[0]) << x << "," << y;
                ASSERT_EQ(std::min(255, 100 + e.rgbGreen), p[1]) << x << "," << y;
                ASSERT_EQ(std::min(255, 100 + e.rgbRed), p[2]) << x << "," << y;
            }
    };
    auto all = [&]<class T>(T t, const Case& tc) {
        check(t, tc, 11, 7, 11, 7);
        check(t, tc, 11, 7, 23, 15); // enlarged: nearest samples
        check(t, tc, 11, 7, 5, 3);
    };
    all(uint8_t(), Case{2, 8, 0, 255});
    all(int8_t(), Case{2, 7, 0, 127});
    all(int8_t(), Case{3, 8, -128, 127});
    all(uint16_t(), Case{4, 16, 0, 65535});
    all(int16_t(), Case{4, 12, 0, 4095});
    all(int16_t(), Case{5, 16, -2000, 2000});
    all(uint32_t(), Case{6, 32, 0, 4294967295.0});
    all(int32_t(), Case{6, 24, 0, 16777215});
    all(int32_t(), Case{7, 32, -70000, 70000});
    all(float(), Case{8, 32, -1, 3});
    all(double(), Case{9, 64, 0, 1e6});
}

TEST_F(WfcRenderTest, SevenBitBytesGiveTheSamePictureAsEightBit)
{
    CComPtr<IWfcColorScheme> s = Scheme();
    CComPtr<IChannelStretchCollection> stretches = Stretches(2);
    Request<uint8_t> a(2, 8, 2, 16, 2), b(2, 7, 2, 16, 2);
    for (LONG x = 0; x < 16; ++x)
        for (LONG y = 0; y < 2; ++y) {
            a.At(0, x, y) = b.At(0, x, y) = uint8_t(x * 8);
            a.At(1, x, y) = b.At(1, x, y) = uint8_t(127 - x * 3 - y);
        }
    a.args.pStretches = b.args.pStretches = stretches;
    ASSERT_EQ(S_OK, s->AddToBitmap(&a.args));
    ASSERT_EQ(S_OK, s->AddToBitmap(&b.args));
    EXPECT_EQ(a.bitmap, b.bitmap);
}

TEST_F(WfcRenderTest, RefusedRequests)
{
    CComPtr<IWfcColorScheme> s = Scheme();
    CComPtr<IChannelStretchCollection> stretches = Stretches(2);
    Request<uint8_t> r(2, 8, 2, 4, 4);
    r.args.pStretches = stretches;
    for (LONG type : {1, 10}) {
        r.args.dataType = type;
        EXPECT_EQ(E_INVALIDARG, s->AddToBitmap(&r.args)) << type;
    }
    r.args.dataType = 2;
    r.args.viewIndex = 1;
    EXPECT_EQ(E_INVALIDARG, s->AddToBitmap(&r.args));
    r.args.viewIndex = 0;
    // A channel beyond the request's block is never read.
    View(s, 0)->put_IntensityChannel(2);
    stretches->put_Count(3);
    EXPECT_EQ(E_INVALIDARG, s->AddToBitmap(&r.args));
    View(s, 0)->put_IntensityChannel(5);
    m_boxes.clear();
    EXPECT_EQ(E_POINTER, s->AddToBitmap(&r.args)) << "no stretch for the channel";
    ASSERT_EQ(1u, m_boxes.size());
    EXPECT_NE(std::string::npos, m_boxes[0].find("pIntensityStretch"));
    EXPECT_TRUE(std::all_of(r.bitmap.begin(), r.bitmap.end(), [](unsigned char b) { return b == 0; }));
    r.args.pStretches = nullptr;
    EXPECT_EQ(E_POINTER, s->AddToBitmap(&r.args));
}

} // namespace
