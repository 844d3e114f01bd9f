/*
 * Checks true-colour rendering, where each channel is a band of light given by wavelength and
 * width and the channels' colours are added into a 24-bit bitmap. The tests go from a single map
 * and its table, through the library of maps and a view's channel with gamma, up to the whole
 * scheme. The render tests then draw bitmaps and compare them with the same formulas worked out
 * here in plain loops. Maps, stretches and channels are linked by change counters and cached
 * tables, so several tests alter one object and read the result through another.
 */
#include "TintsetTest.h"

#include "QzColor.h"
#include "com/safearray.h"
#include "gdi/dib.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <type_traits>

using namespace tintset_test;

namespace
{

class TrueColorTest : public TintsetTest
{
  protected:
    // The hue-only flag is static and outlives the test that sets it. Clearing it here also works
    // after a failed ASSERT, which leaves the test body early; otherwise later tests would see
    // hue-only colours.
    void TearDown() override
    {
        CQzColor::SetHueOnly(0);
        TintsetTest::TearDown();
    }

    // A scheme of one view whose channels have the given wavelengths.
    CComPtr<ITrueColorScheme> Scheme(std::initializer_list<double> wavelengths, LONG views = 1)
    {
        CComPtr<ITrueColorScheme> s = Create<ITrueColorScheme>(CLSID_TrueColorScheme);
        // The channel count comes before get_Item: it is what puts the maps into the collection,
        // as no AddItem is made here.
        s->put_ChannelCount(LONG(wavelengths.size()));
        s->put_ViewCount(views);
        CComPtr<ITrueChannelColorMapCollection> maps;
        s->get_Maps(&maps);
        LONG c = 0;
        for (double w : wavelengths) {
            CComPtr<ITrueChannelColorMap> map;
            maps->get_Item(c++, &map);
            map->put_Wavelength(w);
        }
        return s;
    }
    // Returns a null pointer when the lookup fails. EXPECT is used because ASSERT returns without
    // a value and so cannot stand in a function that has a result.
    CComPtr<ITrueViewColorChannel> Channel(ITrueColorScheme* s, LONG view, LONG channel)
    {
        CComPtr<IViewColorScheme> v;
        EXPECT_EQ(S_OK, s->GetViewColorScheme(view, channel, &v));
        CComPtr<ITrueViewColorChannel> c;
        if (v)
            v->QueryInterface(IID_ITrueViewColorChannel, reinterpret_cast<void**>(&c));
        return c;
    }
};

// COM guarantees a stable pointer for IUnknown alone, so two interfaces belong to one object
// exactly when their IUnknown pointers match. Two null pointers do not count as the same, so a
// failed getter cannot pass a check.
template <class A, class B> bool Same(const CComPtr<A>& a, const CComPtr<B>& b)
{
    CComPtr<IUnknown> ua, ub;
    if (a)
        a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua));
    if (b)
        b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub));
    return ua && ua == ub;
}

COLORREF ColourOf(ITrueChannelColorMap* map)
{
    COLORREF c = 0;
    map->get_Color(&c);
    return c;
}

TEST_F(TrueColorTest, NewMapAndItsTables)
{
    CComPtr<ITrueChannelColorMap> map = Create<ITrueChannelColorMap>(CLSID_TrueChannelColorMap);
    double w = 0, width = 0;
    ULONG counter = 99;
    map->get_Wavelength(&w);
    map->get_Width(&width);
    map->get_ChangeCounter(&counter);
    EXPECT_EQ(600.0, w);
    EXPECT_EQ(5.0, width);
    EXPECT_EQ(0u, counter);
    RGBQUAD* table = nullptr;
    ASSERT_EQ(S_OK, map->get_Lut(&table));
    const COLORREF colour = ColourOf(map);
    // The band is centred on the wavelength: 600 with width 5 runs from 600 - 2.5 to 600 + 2.5.
    EXPECT_EQ(CQzColor::WavelengthRangeToRgb(597.5, 602.5), colour);
    // A COLORREF holds red in the low byte, then green, then blue, while RGBQUAD starts with blue.
    const unsigned r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    // The table is a linear ramp from black to the map's colour, with integer division: for a
    // component of 200, entry 128 is 128 * 200 / 255 = 100.
    for (unsigned i = 0; i < 256; ++i) {
        ASSERT_EQ(i * r / 255, table[i].rgbRed) << i;
        ASSERT_EQ(i * g / 255, table[i].rgbGreen) << i;
        ASSERT_EQ(i * b / 255, table[i].rgbBlue) << i;
    }
    // The table has 257 entries. The one past the 256 levels is black, and code that copies a
    // table has to carry it along.
    EXPECT_EQ(0, table[256].rgbRed | table[256].rgbGreen | table[256].rgbBlue);
    HICON icon = nullptr;
    EXPECT_EQ(S_OK, map->get_Icon(&icon));
    EXPECT_NE(nullptr, icon);
    LONG hue = -1;
    map->get_Hue(&hue);
    EXPECT_EQ(CQzColor::RgbToHsb(colour).Hue(), hue);

    // The same wavelength again is still a change.
    map->put_Wavelength(600.0);
    map->get_ChangeCounter(&counter);
    EXPECT_EQ(1u, counter);
    // Unsupported setters fail and change nothing.
    EXPECT_EQ(E_FAIL, map->put_Hue(3));
    EXPECT_EQ(E_FAIL, map->put_Color(0xFF));
    EXPECT_EQ(E_FAIL, map->put_Icon(nullptr));
    EXPECT_EQ(E_FAIL, map->put_InvertOverload(1));
    LONG invert = 77;
    EXPECT_EQ(E_FAIL, map->get_InvertOverload(&invert));
    // A failing getter leaves the caller's variable alone.
    EXPECT_EQ(77, invert);
    CComPtr<IMultiChannelColorMap> clone;
    EXPECT_EQ(E_FAIL, map->Clone(&clone));
    map->get_ChangeCounter(&counter);
    EXPECT_EQ(1u, counter);
    EXPECT_EQ(E_POINTER, map->get_Lut(nullptr));
    // The one box comes from the null pointer; the unsupported calls above fail silently.
    EXPECT_EQ(1u, m_boxes.size());
}

TEST_F(TrueColorTest, TheHueOnlyFlagMovesTheCounterAndTheColour)
{
    CComPtr<ITrueChannelColorMap> map = Create<ITrueChannelColorMap>(CLSID_TrueChannelColorMap);
    map->put_Wavelength(560);
    map->put_Width(60);
    ULONG before = 0, after = 0;
    map->get_ChangeCounter(&before);
    const COLORREF full = ColourOf(map);
    COLORREF hueOnly = 0;
    map->get_HueOnlyColor(&hueOnly);
    EXPECT_EQ(CQzColor::HueToRgb(CQzColor::RgbToHsb(full).Hue()), hueOnly);
    CQzColor::SetHueOnly(1);
    map->get_ChangeCounter(&after);
    // No property of the map was put in between. The counter takes in the global flag, so a table
    // cached against the counter is rebuilt when the flag changes.
    EXPECT_EQ(before + 1, after);
    EXPECT_EQ(hueOnly, ColourOf(map));
    RGBQUAD *table = nullptr, *hueTable = nullptr;
    map->get_Lut(&table);
    map->get_HueOnlyLut(&hueTable);
    // With the flag on, get_Color switches to the hue-only colour but get_Lut still ramps to the
    // full one; hue-only levels have a table of their own.
    EXPECT_EQ(BYTE(full), table[255].rgbRed);
    EXPECT_EQ(BYTE(hueOnly), hueTable[255].rgbRed);
    EXPECT_EQ(BYTE(hueOnly >> 8), hueTable[255].rgbGreen);
}

TEST_F(TrueColorTest, LibraryHoldsOneMapPerNanometre)
{
    CComPtr<ITrueChannelColorMapLibrary> lib =
        Create<ITrueChannelColorMapLibrary>(CLSID_TrueChannelColorMapLibrary);
    LONG count = 0;
    lib->get_Count(&count);
    // Both ends count: 780 - 380 + 1 = 401. The index is the wavelength less 380, so 500 nm is
    // entry 120.
    ASSERT_EQ(401, count);
    struct Entry {
        LONG index;
        const char* name;
        double wavelength;
    } entries[] = {{0, "380 nm", 380}, {120, "500 nm", 500}, {400, "780 nm", 780}};
    for (const Entry& e : entries) {
        CComPtr<ITrueChannelColorMap> map;
        ASSERT_EQ(S_OK, lib->get_Item(e.index, &map));
        CComBSTR name;
        map->get_Name(&name);
        EXPECT_EQ(e.name, name.ToUtf8());
        double w = 0;
        map->get_Wavelength(&w);
        EXPECT_EQ(e.wavelength, w);
        LONG found = -2;
        EXPECT_EQ(S_OK, lib->FindItemByName(CComBSTR(e.name), &found));
        EXPECT_EQ(e.index, found);
    }
    LONG found = 5;
    // Names must match exactly: "500nm" lacks the space. The miss returns a success code, so the
    // -1 is what marks it.
    EXPECT_EQ(S_FALSE, lib->FindItemByName(CComBSTR("500nm"), &found));
    EXPECT_EQ(-1, found);
    EXPECT_EQ(E_POINTER, lib->FindItemByName(nullptr, &found));

    // Found by colour: the first entry with the same table, whatever its wavelength.
    CComPtr<ITrueChannelColorMap> deepRed = Create<ITrueChannelColorMap>(CLSID_TrueChannelColorMap);
    deepRed->put_Wavelength(775);
    ASSERT_EQ(S_OK, lib->FindItemByObject(deepRed, &found));
    CComPtr<ITrueChannelColorMap> hit;
    lib->get_Item(found, &hit);
    double w = 0;
    hit->get_Wavelength(&w);
    // Near the red end neighbouring wavelengths give equal tables, so the search stops at an
    // earlier entry than 775 nm. A caller gets the right colour back but not necessarily the
    // wavelength.
    EXPECT_LT(w, 775);
    EXPECT_EQ(ColourOf(deepRed), ColourOf(hit));

    CComPtr<ITrueChannelColorMapCollection> empty =
        Create<ITrueChannelColorMapCollection>(CLSID_TrueChannelColorMapCollection);
    EXPECT_EQ(S_FALSE, empty->FindItemByName(CComBSTR("500 nm"), &found));
    EXPECT_EQ(-1, found);
    empty->put_Count(3); // empty entries are passed over
    EXPECT_EQ(S_FALSE, empty->FindItemByObject(deepRed, &found));
    EXPECT_EQ(S_OK, empty->put_Count(1));
    empty->get_Count(&count);
    EXPECT_EQ(3, count);
}

TEST_F(TrueColorTest, ViewChannelTableFollowsTheGamma)
{
    CComPtr<ITrueViewColorChannel> fresh = Create<ITrueViewColorChannel>(CLSID_TrueViewColorChannel);
    LONG v = 0;
    fresh->get_Channel(&v);
    // A channel created on its own belongs to no scheme: its index is -1 and it has no map, so
    // both the map and the table are refused with E_UNEXPECTED.
    EXPECT_EQ(-1, v);
    fresh->get_Visible(&v);
    EXPECT_EQ(1, v);
    // Visibility is a flag: 5 reads back as 1.
    fresh->put_Visible(5);
    fresh->get_Visible(&v);
    EXPECT_EQ(1, v);
    sAddToBitmapArgs request{};
    RGBQUAD* t = nullptr;
    CComPtr<IChannelColorMap> map;
    EXPECT_EQ(E_UNEXPECTED, fresh->get_Map(&map));
    EXPECT_EQ(E_UNEXPECTED, fresh->get_Lut(&request, &t));

    CComPtr<ITrueColorScheme> s = Scheme({640});
    CComPtr<ITrueViewColorChannel> channel = Channel(s, 0, 0);
    CComPtr<IChannelStretch> stretch = Create<IChannelStretch>(CLSID_ChannelStretch);
    // The channel takes gamma from the stretch in the request, so each change to stretch below
    // reaches the next get_Lut without touching the scheme.
    request.pStretch = stretch;
    CComPtr<ITrueChannelColorMapCollection> maps;
    s->get_Maps(&maps);
    CComPtr<ITrueChannelColorMap> trueMap;
    maps->get_Item(0, &trueMap);
    RGBQUAD* source = nullptr;
    trueMap->get_Lut(&source);

    ASSERT_EQ(S_OK, channel->get_Lut(&request, &t));
    // All 257 entries are compared, the black one at the end included.
    EXPECT_EQ(0, std::memcmp(source, t, 257 * sizeof(RGBQUAD))) << "gamma 1 copies the map";
    // Gamma g: entry i is map entry trunc(255 (i / 255)^(1 / g)), the exponent within 0.1..10.
    struct Case {
        double gamma;
        double exponent;
    } cases[] = {{2.0, 0.5}, {0.05, 10}, {50, 0.1}, {0.5, 2}};
    // The exponent is 1 / gamma held within 0.1 to 10: gamma 0.05 asks for 20 and gets 10, gamma
    // 50 asks for 0.02 and gets 0.1.
    for (const Case& c : cases) {
        stretch->put_Gamma(c.gamma);
        ASSERT_EQ(S_OK, channel->get_Lut(&request, &t));
        // The expression multiplies by (1.0 / 255) on purpose of an exact match: dividing by 255
        // can round differently, and the cut to int would then pick the neighbouring entry.
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(0, std::memcmp(&source[int(255 * std::pow(i * (1.0 / 255), c.exponent))], &t[i], 4))
                << c.gamma << " at " << i;
    }
    stretch->put_Gamma(2.0);
    channel->get_Lut(&request, &t);
    // 64 / 255 is 0.251, its square root 0.501, times 255 gives 127.75, cut to 127.
    EXPECT_EQ(0, std::memcmp(&source[127], &t[64], 4));

    // Cached: the same address and table until the map changes.
    RGBQUAD* again = nullptr;
    channel->get_Lut(&request, &again);
    EXPECT_EQ(t, again);
    // A copy, since t and again may point to the same storage once the table is rebuilt.
    const RGBQUAD before = t[255];
    // The map changes while the stretch stays as it was, so the cached table has to follow the map
    // as well as the gamma.
    trueMap->put_Wavelength(460);
    channel->get_Lut(&request, &again);
    EXPECT_NE(0, std::memcmp(&before, &again[255], 4));

    // Colors: this channel's colour, once per channel asked.
    VARIANT colours;
    VariantInit(&colours);
    ASSERT_EQ(S_OK, channel->get_Colors(0, 3, &colours));
    ASSERT_EQ(3u, lw::SafeArrayElementCount(colours.parray));
    for (LONG i = 0; i < 3; ++i) {
        LONG value = 0;
        SafeArrayGetElement(colours.parray, &i, &value);
        EXPECT_EQ(LONG(ColourOf(trueMap)), value);
    }
    VariantClear(&colours);
}

TEST_F(TrueColorTest, SchemeChannelsViewsAndClone)
{
    CComPtr<ITrueColorScheme> s = Create<ITrueColorScheme>(CLSID_TrueColorScheme);
    CComBSTR text;
    s->get_Name(&text);
    EXPECT_EQ("Multi Channel True Color", text.ToUtf8());
    // Frees the first string: the getter overwrites the pointer and does not release what it held.
    text.Empty();
    s->get_Identifier(&text);
    EXPECT_EQ("true", text.ToUtf8());
    EXPECT_EQ(E_POINTER, s->AddView(0, nullptr)) << "a template view that is not there";
    ASSERT_EQ(1u, m_boxes.size());
    // Both arguments are unusable, and the box names the template: that one is checked first.
    EXPECT_NE(std::string::npos, m_boxes[0].find("pmvcsTemplate"));

    s->put_ChannelCount(3);
    s->put_ViewCount(2);
    LONG n = 0;
    s->get_ViewCount(&n);
    EXPECT_EQ(2, n);
    CComPtr<ITrueViewColorSchemeCollection> views;
    s->get_Views(&views);
    views->get_Count(&n);
    EXPECT_EQ(2, n);
    for (LONG v = 0; v < 2; ++v)
        for (LONG c = 0; c < 3; ++c) {
            CComPtr<ITrueViewColorChannel> ch = Channel(s, v, c);
            LONG value = 0;
            ch->get_Channel(&value);
            EXPECT_EQ(c, value);
            ch->get_Visible(&value);
            EXPECT_EQ(1, value);
            CComPtr<IChannelColorMap> map;
            ch->get_Map(&map);
            CComPtr<ITrueChannelColorMap> trueMap;
            // The channel hands its map out through the general interface; the wavelength needs
            // the true-colour one.
            map->QueryInterface(IID_ITrueChannelColorMap, reinterpret_cast<void**>(&trueMap));
            double w = 0;
            trueMap->get_Wavelength(&w);
            EXPECT_EQ(600, w);
        }

    // New views copy the last one, or the template named.
    s->put_Visible(1, 1, 0);
    LONG added = -1;
    // View 1 now hides channel 1 and view 0 shows it, so the visible flag of a new view tells
    // which of the two it was copied from.
    ASSERT_EQ(S_OK, s->AddView(-1, &added));
    EXPECT_EQ(2, added);
    LONG visible = 1;
    s->get_Visible(2, 1, &visible);
    EXPECT_EQ(0, visible);
    s->AddView(0, &added);
    s->get_Visible(3, 1, &visible);
    EXPECT_EQ(1, visible);

    // A map put on one view's channel serves the channel in every view.
    CComPtr<ITrueChannelColorMap> violet = Create<ITrueChannelColorMap>(CLSID_TrueChannelColorMap);
    violet->put_Wavelength(405);
    // Maps belong to the scheme per channel, not per view: a map put through view 0 is read back
    // through view 1.
    ASSERT_EQ(S_OK, Channel(s, 0, 2)->put_Map(violet));
    CComPtr<IChannelColorMap> got;
    Channel(s, 1, 2)->get_Map(&got);
    EXPECT_TRUE(Same(got, violet));

    // Index rules.
    CComPtr<IViewColorScheme> vcs;
    EXPECT_EQ(E_INVALIDARG, s->GetViewColorScheme(0, 3, &vcs));
    EXPECT_EQ(E_INVALIDARG, s->GetViewColorScheme(9, 0, &vcs));
    s->put_ShareColorMap(DocumentShareColorScheme);
    ASSERT_EQ(S_OK, s->GetViewColorScheme(9, -1, &vcs));
    // Under document sharing view 9 is served by view 0, and channel -1 stands for channel 0.
    EXPECT_TRUE(Same(vcs, Channel(s, 0, 0)));
    // Back to separate views, because the checks below address view 1 by its index.
    s->put_ShareColorMap(NoShareColorScheme);

    // A lower count keeps the maps and channels, which come back.
    s->put_ChannelCount(2);
    s->put_ChannelCount(3);
    // Drops the old reference first, so that the pointer compared below surely comes from the new
    // call.
    got.Release();
    Channel(s, 1, 2)->get_Map(&got);
    EXPECT_TRUE(Same(got, violet));

    // The clone shares the map objects and has no views.
    CComPtr<IColorScheme> clone;
    ASSERT_EQ(S_OK, s->Clone(&clone));
    CComPtr<ITrueColorScheme> trueClone;
    clone->QueryInterface(IID_ITrueColorScheme, reinterpret_cast<void**>(&trueClone));
    ASSERT_TRUE(trueClone);
    trueClone->get_ViewCount(&n);
    EXPECT_EQ(0, n);
    CComPtr<ITrueChannelColorMapCollection> cloneMaps;
    trueClone->get_Maps(&cloneMaps);
    CComPtr<ITrueChannelColorMap> shared;
    cloneMaps->get_Item(2, &shared);
    // Changing a map through the clone would therefore change the source scheme too.
    EXPECT_TRUE(Same(shared, violet));

    VARIANT_BOOL flag = 0;
    s->put_OverloadIndicator(1);
    s->get_OverloadIndicator(&flag);
    EXPECT_EQ(VARIANT_TRUE, flag);

    CComPtr<IColorScheme> found;
    EXPECT_EQ(S_OK, s->QueryInterface(IID_IColorScheme, reinterpret_cast<void**>(&found)));
}

// ---------------------------------------------------------------------------------------------------
// The render against the true-colour formulas, computed here.

struct Expected {
    std::vector<unsigned char> bitmap;
};

// T must be the C++ type of the samples that dataType and bits describe: Request sizes the buffer
// and its increments from T, while the renderer reads it by the two codes.
template <class T> struct TypeCase {
    LONG dataType;
    LONG bits;
    double lower, higher; // the document's data range
};

// Check draws one case with the scheme and again with plain loops. The reference uses the scheme's
// colours, the maps' tables and the stretches' lines, but does the gamma, intensity scaling, limit
// marks and adding itself.
class TrueColorRenderTest : public TrueColorTest
{
  protected:
    // Draws 3 channels of w x h samples into a bw x bh bitmap and compares every byte with the
    // reference.
    template <class T> void Check(const TypeCase<T>& tc, LONG w, LONG h, LONG bw, LONG bh)
    {
        SCOPED_TRACE(testing::Message() << "type " << tc.dataType << " bits " << tc.bits << " " << w << "x"
                                        << h << " into " << bw << "x" << bh);
        CComPtr<ITrueColorScheme> s = Scheme({470, 550, 630});
        s->put_OverloadIndicator(VARIANT_TRUE);
        s->put_DarkLevelIndicator(VARIANT_TRUE);
        CComPtr<IChannelStretchCollection> stretches = Stretches(3);
        // Each channel takes another path: a gamma table, a raised dark cut with lowered white,
        // and a lifted black with an early white cut.
        Stretch(stretches, 0)->put_Gamma(1.7);
        Stretch(stretches, 1)->put_DarkLevel(10);
        Stretch(stretches, 1)->put_Saturation(-20);
        Stretch(stretches, 2)->put_DarkLevel(-30);
        Stretch(stretches, 2)->put_Saturation(15);

        Request<T> r(tc.dataType, tc.bits, 3, w, h, bw, bh);
        r.args.dataLower = tc.lower;
        r.args.dataHigher = tc.higher;
        r.args.pStretches = stretches;
        // The limit marks need this permission as well as the two scheme flags set above.
        r.args.bAllowLimitIndicators = 1;
        const DWORD limit = lw::DataLimitFromType(tc.dataType, tc.bits);
        const LONG lowest = lw::DataLowerLimitFromType(tc.dataType, tc.bits);
        constexpr bool integral = std::is_integral_v<T>;
        // A fixed seed makes each run draw the same samples, so a reported pixel can be
        // reproduced. The unsigned arithmetic wraps by definition.
        uint32_t seed = 12345;
        for (LONG c = 0; c < 3; ++c)
            for (LONG y = 0; y < h; ++y)
                for (LONG x = 0; x < w; ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    // The top 24 bits give a value from 0 up to 1, spread here over -0.15 to 1.15,
                    // so that some samples fall outside the data range and both ends of the line
                    // are clipped.
                    const double f = (seed >> 8) / double(1 << 24) * 1.3 - 0.15;
                    double v = tc.lower + f * (tc.higher - tc.lower);
                    if constexpr (integral) {
                        // Whole-number samples are held to what the type and bit depth allow,
                        // which keeps the conversion to T in range. Floating-point samples keep
                        // their excess.
                        v = std::clamp(v, double(lowest), double(limit));
                        r.At(c, x, y) = static_cast<T>(std::llround(v));
                    } else {
                        r.At(c, x, y) = static_cast<T>(v);
                    }
                }
        if constexpr (integral) {
            // Pixels at the limits: all channels at the bottom, one at the top.
            for (LONG c = 0; c < 3; ++c)
                r.At(c, 0, 0) = static_cast<T>(lowest);
            r.At(1, 1, 0) = static_cast<T>(limit);
            // Two of three channels at the bottom: the dark mark depends on the third as well,
            // which keeps its random sample here.
            r.At(0, 0, 1) = static_cast<T>(lowest);
            r.At(2, 0, 1) = static_cast<T>(lowest);
        }
        // Bytes already set under the colours: a repeated row of the scaled form is a copy of the
        // row before, which equals drawing it again only over a uniform bitmap.
        const bool scaled = bw != w || bh != h;
        // Seven shares no factor with the three bytes of a pixel, so the preset 200 lands on blue
        // (byte 0), green (byte 7) and red (byte 14) in turn.
        for (size_t k = 0; k < r.bitmap.size(); ++k)
            r.bitmap[k] = scaled ? 60 : k % 7 == 0 ? 200 : 0;
        // The render adds to what is there, so the reference has to start from the same bytes.
        const std::vector<unsigned char> under = r.bitmap;

        // Taken before drawing because AddToBitmap changes the request: its Channel field ends at
        // 3. The copy still points to the same samples and bitmap.
        sAddToBitmapArgs copy = r.args;
        ASSERT_EQ(S_OK, s->AddToBitmap(&r.args));
        EXPECT_EQ(3, r.args.Channel);

        // The reference.
        double sums[3] = {0, 0, 0};
        COLORREF colours[3];
        for (LONG c = 0; c < 3; ++c) {
            Channel(s, 0, c)->get_Color(&copy, &colours[c]);
            for (int k = 0; k < 3; ++k)
                sums[k] += (colours[c] >> (8 * k)) & 0xFF;
        }
        // The largest sum over red, green and blue decides the scaling. If the red parts of the
        // three colours add up to 510, the factor is 2 and each slope is halved.
        const double factor = std::max({sums[0], sums[1], sums[2]}) / 255;
        RGBQUAD tables[3][257];
        double slopes[3], offsets[3];
        for (LONG c = 0; c < 3; ++c) {
            CComPtr<ITrueViewColorChannel> ch = Channel(s, 0, c);
            CComPtr<IChannelColorMap> map;
            ch->get_Map(&map);
            RGBQUAD* source = nullptr;
            map->get_Lut(&source);
            double gamma = 1;
            Stretch(stretches, c)->get_Gamma(&gamma);
            // Built from the map's own table rather than the channel's, so the channel's gamma
            // table is itself under test.
            for (int i = 0; i < 256; ++i)
                tables[c][i] =
                    gamma == 1.0
                        ? source[i]
                        : source[int(255 * std::pow(i * (1.0 / 255), std::clamp(1 / gamma, 0.1, 10.0)))];
            sAddToBitmapArgs line = copy;
            Stretch(stretches, c)->get_SlopeOffset(&line, &slopes[c], &offsets[c]);
            // The factor applies to the slope; the offset is used as the stretch gives it.
            slopes[c] /= factor;
        }
        std::vector<unsigned char> expected = under;
        for (LONG y = 0; y < bh; ++y)
            for (LONG x = 0; x < bw; ++x) {
                // Integer division picks the source sample: with 6 rows drawn on 13, row 12 reads
                // 72 / 13 = 5, the last one. The 64-bit product in x keeps wide images from
                // overflowing.
                const LONG sy = y * h / bh, sx = LONG(int64_t(x) * w / bw);
                unsigned char* p = expected.data() + size_t(y) * bw * 3 + size_t(x) * 3;
                for (LONG c = 0; c < 3; ++c) {
                    const T v = r.At(c, sx, sy);
                    RGBQUAD e;
                    // The dark mark is decided once per pixel, at the last channel, and needs all
                    // channels at or below the lowest value.
                    bool allDark = c == 2;
                    for (LONG k = 0; k <= c && allDark; ++k)
                        allDark = int64_t(r.At(k, sx, sy)) <= lowest;
                    if (integral && allDark) {
                        // Adding 255 to each byte gives white whatever the bitmap and the earlier
                        // channels put there.
                        e = {255, 255, 255, 0};
                    } else if (integral && int64_t(v) >= int64_t(limit)) {
                        // At the upper limit a channel adds the complement of its brightest entry
                        // instead of the entry itself, so an overloaded sample stands out from a
                        // merely bright one.
                        const RGBQUAD& top = tables[c][255];
                        e = {BYTE(255 - top.rgbBlue), BYTE(255 - top.rgbGreen), BYTE(255 - top.rgbRed), 0};
                    } else {
                        const double k = double(v) * slopes[c] + offsets[c];
                        // Written as !(k > 0) so that a NaN also ends at level 0. nearbyint rounds
                        // halves to the even number by default: 126.5 gives 126 and 127.5 gives
                        // 128.
                        const int level = !(k > 0) ? 0 : k >= 255 ? 255 : int(std::nearbyint(k));
                        e = tables[c][level];
                    }
                    // Each channel is added in turn and stops at 255 instead of wrapping.
                    p[0] = BYTE(std::min(255, p[0] + e.rgbBlue));
                    p[1] = BYTE(std::min(255, p[1] + e.rgbGreen));
                    p[2] = BYTE(std::min(255, p[2] + e.rgbRed));
                }
            }
        // Stops at the first wrong byte, but leaves just this Check; the remaining geometries and
        // types still run.
        for (size_t k = 0; k < expected.size(); ++k)
            ASSERT_EQ(int(expected[k]), int(r.bitmap[k]))
                << "byte " << k << " pixel " << k / 3 % bw << "," << k / 3 / bw;
        if constexpr (integral) {
            if (bw == w && bh == h) {
                EXPECT_EQ(255, r.Pixel(0, 0)[0]) << "every channel at the bottom: white";
                EXPECT_EQ(255, r.Pixel(0, 0)[2]);
            }
        }
    }
    template <class T> void CheckAllGeometries(const TypeCase<T>& tc)
    {
        // Same size, enlarged and reduced. The scaled sizes are no whole multiples of 9 x 6, so
        // repeated and skipped rows and columns fall unevenly.
        Check(tc, 9, 6, 9, 6);
        Check(tc, 9, 6, 20, 13);
        Check(tc, 9, 6, 4, 5);
    }
};

TEST_F(TrueColorRenderTest, EveryElementTypeAgainstTheReference)
{
    CheckAllGeometries(TypeCase<uint8_t>{2, 8, 0, 255});
    CheckAllGeometries(TypeCase<uint8_t>{2, 7, 0, 127});
    CheckAllGeometries(TypeCase<int8_t>{3, 8, -128, 127});
    CheckAllGeometries(TypeCase<uint16_t>{4, 16, 0, 65535});
    // Where the bit depth is smaller than the element, the range ends at 2^bits - 1: 4095 for 12
    // bits in an int16_t, 127 for 7, 1048575 for 20.
    CheckAllGeometries(TypeCase<int16_t>{4, 12, 0, 4095});
    CheckAllGeometries(TypeCase<int16_t>{5, 16, -3000, 3000});
    CheckAllGeometries(TypeCase<uint32_t>{6, 32, 0, 4294967295.0});
    CheckAllGeometries(TypeCase<int32_t>{6, 20, 0, 1048575});
    CheckAllGeometries(TypeCase<int32_t>{7, 32, -100000, 100000});
    CheckAllGeometries(TypeCase<float>{8, 32, -1.5, 2.5});
    // A range this narrow would collapse to a single level if samples were rounded to whole
    // numbers on the way.
    CheckAllGeometries(TypeCase<double>{9, 64, 0, 1e-3});
}

TEST_F(TrueColorRenderTest, SaturatingSumsAndTheLimitMarks)
{
    // Two channels of one colour: together at full intensity they reach the colour, each half of
    // it; a byte added over 200 stops at 255.
    CComPtr<ITrueColorScheme> s = Scheme({560, 560});
    CComPtr<IChannelStretchCollection> stretches = Stretches(2);
    Request<uint8_t> r(2, 8, 2, 2, 1);
    r.args.dataHigher = 255;
    r.args.pStretches = stretches;
    r.At(0, 0, 0) = r.At(1, 0, 0) = 255;
    // Pixel 1 starts at 200 in each byte; pixel 0 stays black and shows the plain sum.
    std::fill(r.bitmap.begin() + 3, r.bitmap.end(), 200);
    r.At(0, 1, 0) = r.At(1, 1, 0) = 255;
    ASSERT_EQ(S_OK, s->AddToBitmap(&r.args));
    COLORREF colour = 0;
    sAddToBitmapArgs copy = r.args;
    Channel(s, 0, 0)->get_Color(&copy, &colour);
    RGBQUAD* t = nullptr;
    // The collection still holds the stretch after the temporary pointer is gone, so the pointer
    // in the request remains valid.
    copy.pStretch = Stretch(stretches, 0);
    Channel(s, 0, 0)->get_Lut(&copy, &t);
    for (int k = 0; k < 3; ++k) {
        const int component = (colour >> (8 * (2 - k))) & 0xFF; // blue, green, red
        const int largest = std::max({int(colour & 0xFF), int((colour >> 8) & 0xFF), int(colour >> 16)});
        // Two equal colours double the largest component, so the factor is 2 * largest / 255. With
        // largest 255 the level is 127.5, rounded to 128, and twice 128 stops at 255.
        const int level = std::min(255, int(std::nearbyint(255 * 255.0 / (2 * largest))));
        // Indexes the RGBQUAD bytes from rgbBlue on, the same blue, green, red order as the
        // bitmap.
        EXPECT_EQ(std::min(255, 2 * int((&t[level].rgbBlue)[k])), int(r.Pixel(0, 0)[k])) << component;
        EXPECT_GE(int(r.Pixel(1, 0)[k]), 200);
    }
    EXPECT_GT(r.Pixel(0, 0)[1], 0);
    EXPECT_EQ(255, r.Pixel(1, 0)[1]) << "200 + the green of 560 nm stops at 255";

    // Without permission no marks, whatever the scheme's flags.
    s->put_OverloadIndicator(VARIANT_TRUE);
    s->put_DarkLevelIndicator(VARIANT_TRUE);
    Request<uint8_t> q(2, 8, 2, 1, 1);
    q.args.dataHigher = 255;
    q.args.pStretches = stretches;
    ASSERT_EQ(S_OK, s->AddToBitmap(&q.args));
    // All samples are zero, so a dark mark would have turned this pixel white.
    EXPECT_EQ(0, q.Pixel(0, 0)[0] | q.Pixel(0, 0)[1] | q.Pixel(0, 0)[2]);
    // With the last channel invisible no pixel is marked dark.
    q.args.bAllowLimitIndicators = 1;
    // The mark is made while the last channel is drawn; with that channel hidden the step does not
    // happen, even though permission is now given.
    s->put_Visible(0, 1, 0);
    ASSERT_EQ(S_OK, s->AddToBitmap(&q.args));
    EXPECT_EQ(0, q.Pixel(0, 0)[0]);
}

TEST_F(TrueColorRenderTest, AMissingStretchEndsTheRenderAfterTheChannelsBefore)
{
    CComPtr<ITrueColorScheme> s = Scheme({700, 520});
    CComPtr<IChannelStretchCollection> stretches =
        Create<IChannelStretchCollection>(CLSID_ChannelStretchCollection);
    stretches->AddItem(Create<IChannelStretch>(CLSID_ChannelStretch));
    // A null entry still counts as channel 1's stretch, so the failure comes when that channel's
    // turn is reached.
    stretches->AddItem(nullptr);
    Request<uint8_t> r(2, 8, 2, 1, 1);
    r.args.dataHigher = 255;
    r.args.pStretches = stretches;
    r.At(0, 0, 0) = 255;
    r.At(1, 0, 0) = 255;
    EXPECT_EQ(E_POINTER, s->AddToBitmap(&r.args));
    // An error from AddToBitmap does not mean an untouched bitmap: channels before the failing one
    // have already been added.
    EXPECT_GT(r.Pixel(0, 0)[2], 0) << "channel 0 is drawn";
    ASSERT_EQ(1u, m_boxes.size());
    EXPECT_NE(std::string::npos, m_boxes[0].find("pStretch"));

    r.args.dataType = 10;
    EXPECT_EQ(E_INVALIDARG, s->AddToBitmap(&r.args));
    EXPECT_EQ(E_POINTER, s->AddToBitmap(nullptr));
}

} // namespace

namespace
{

// A picture for people: three overlapping spots at 460, 530 and 630 nm, written to the test's
// folder (QZ_UI_DUMP names another folder).
TEST_F(TrueColorRenderTest, PictureOfThreeBands)
{
    constexpr LONG w = 256, h = 192;
    CComPtr<ITrueColorScheme> s = Scheme({460, 530, 630});
    CComPtr<IChannelStretchCollection> stretches = Stretches(3);
    Request<uint16_t> r(4, 12, 3, w, h);
    r.args.dataHigher = 4095;
    r.args.pStretches = stretches;
    // Spot centres as x, y, in channel order: 460, 530 and 630 nm.
    const double centres[3][2] = {{100, 80}, {156, 80}, {128, 125}};
    for (LONG c = 0; c < 3; ++c)
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x) {
                const double dx = x - centres[c][0], dy = y - centres[c][1];
                // A Gaussian of width 45 that peaks at the 12-bit maximum. At (50, 60) the blue
                // channel gets 4095 * exp(-2900 / 4050) = 2001, green 231, which is why the check
                // below finds blue ahead.
                r.At(c, x, y) = uint16_t(4095 * std::exp(-(dx * dx + dy * dy) / (2 * 45.0 * 45.0)));
            }
    ASSERT_EQ(S_OK, s->AddToBitmap(&r.args));
    const char* dump = std::getenv("QZ_UI_DUMP");
    // An unset or empty variable both lead to the current folder.
    const std::string path = std::string(dump && *dump ? dump : ".") + "/truecolor-render.png";
    // Request packs its rows without padding, so the stride is w * 3.
    ASSERT_TRUE(SavePixelsPng(path.c_str(), r.bitmap.data(), w, h, w * 3, 24)) << path;
    std::printf("picture of the render: %s\n", path.c_str());
    // Each spot's outer side shows its own band most.
    EXPECT_GT(r.Pixel(50, 60)[0], r.Pixel(50, 60)[1]) << "blue at 460 nm";
    EXPECT_GT(r.Pixel(206, 60)[1], r.Pixel(206, 60)[2]) << "green at 530 nm";
    EXPECT_GT(r.Pixel(128, 185)[2], r.Pixel(128, 185)[1]) << "red at 630 nm";
}

} // namespace
