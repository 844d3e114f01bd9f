/*
 * Drives the scheme collection, the single-channel LUT scheme and the multi-channel scheme through
 * their COM interfaces. FilledLibrary builds a library of two schemes, from which one test takes a
 * default collection; the other tests create their objects directly. The checks fix default
 * values, index and sharing rules, result codes and what a clone carries over. Output variables
 * mostly start at a value the call should replace, so a getter that writes nothing shows up as a
 * failure.
 */
#include "TintsetTest.h"

#include "com/safearray.h"

#include <cmath>

using namespace tintset_test;

namespace
{

using SchemeTest = TintsetTest;

// COM treats a null BSTR as an empty string, so null is mapped to u"" before conversion. The
// std::string result lets EXPECT_EQ compare characters, where two BSTRs would be compared as
// pointers.
std::string Text(BSTR b)
{
    return lw::NarrowText(b ? b : u"");
}

// The document library's start-up fill: a multi-channel scheme over the map library, then a LUT scheme.
CComPtr<IColorSchemeLibrary> FilledLibrary(SchemeTest&, CComPtr<IColorScheme>& multi,
                                           CComPtr<IColorScheme>& lut)
{
    CComPtr<IColorSchemeLibrary> lib;
    CoCreateInstance(CLSID_ColorSchemeLibrary, nullptr, CLSCTX_INPROC_SERVER, IID_IColorSchemeLibrary,
                     reinterpret_cast<void**>(&lib));
    CComPtr<IMultiChannelColorMapLibrary> maps;
    CoCreateInstance(CLSID_MultiChannelColorMapLibrary, nullptr, CLSCTX_INPROC_SERVER,
                     IID_IMultiChannelColorMapLibrary, reinterpret_cast<void**>(&maps));
    CoCreateInstance(CLSID_MultiColorScheme, nullptr, CLSCTX_INPROC_SERVER, IID_IColorScheme,
                     reinterpret_cast<void**>(&multi));
    // Same object as multi, seen through the interface that has get_Maps; what is done through m
    // therefore changes the scheme added to the library below.
    CComQIPtr<IMultiColorScheme> m(multi);
    CComPtr<IMultiChannelColorMapCollection> own;
    // get_Maps hands out the scheme's own collection, so the AddItem calls below fill the scheme
    // in place and no put_Maps has to follow.
    m->get_Maps(&own);
    LONG n = 0;
    maps->get_Count(&n);
    for (LONG i = 0; i < n; ++i) {
        CComPtr<IMultiChannelColorMap> map;
        maps->get_Item(i, &map);
        own->AddItem(map);
    }
    // One channel per library map. The 3 channels expected in DefaultCollectionFromTheLibrary come
    // from this count.
    multi->put_ChannelCount(n);
    CoCreateInstance(CLSID_SingleColorScheme, nullptr, CLSCTX_INPROC_SERVER, IID_IColorScheme,
                     reinterpret_cast<void**>(&lut));
    // The order fixes the indices the tests rely on: multi at 0, lut at 1.
    lib->AddItem(multi);
    lib->AddItem(lut);
    return lib;
}

TEST_F(SchemeTest, NewCollection)
{
    CComPtr<IColorSchemeCollection> c = Create<IColorSchemeCollection>(CLSID_ColorSchemeCollection);
    LONG v = -1;
    ColorSchemeShareOptions share{};
    c->get_Count(&v);
    EXPECT_EQ(0, v);
    c->get_ShareChannelStretch(&share);
    EXPECT_EQ(DocumentShareColorScheme, share);
    // With no scheme in the collection the active index still reads 0, not -1.
    c->get_ActiveColorSchemeIndex(0, &v);
    EXPECT_EQ(0, v);
    sAddToBitmapArgs args{};
    EXPECT_EQ(E_UNEXPECTED, c->AddToBitmap(&args));
    c->put_ViewCount(3);
    // The view count grows but does not shrink: 3, then 2, stays 3.
    c->put_ViewCount(2);
    c->get_ViewCount(&v);
    EXPECT_EQ(3, v);
    // Neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0): a nonzero flag has to read back as
    // VARIANT_TRUE.
    c->put_OverloadIndicator(5);
    VARIANT_BOOL b = 0;
    c->get_OverloadIndicator(&b);
    EXPECT_EQ(VARIANT_TRUE, b);
}

TEST_F(SchemeTest, DefaultCollectionFromTheLibrary)
{
    CComPtr<IColorScheme> multi, lut;
    CComPtr<IColorSchemeLibrary> lib = FilledLibrary(*this, multi, lut);
    CComPtr<IColorSchemeCollection> c;
    ASSERT_EQ(S_OK, lib->GetDefaultColorSchemeCollection(&c));
    LONG index = 0;
    EXPECT_EQ(S_OK, c->FindColorSchemeById(CComBSTR("lut"), &index));
    EXPECT_EQ(1, index);
    // Identifiers are matched with case. A miss also overwrites the index with -1, so the 1 found
    // before does not linger.
    EXPECT_EQ(E_NOINTERFACE, c->FindColorSchemeById(CComBSTR("LUT"), &index));
    EXPECT_EQ(-1, index);
    CComPtr<IColorScheme> first;
    c->get_Item(0, &first);
    EXPECT_NE(multi.p, first.p); // each document gets schemes of its own
    LONG channels = 0;
    first->get_ChannelCount(&channels);
    EXPECT_EQ(3, channels);

    // Views, the active scheme and its sharing.
    c->put_ChannelCount(3);
    c->put_ViewCount(2);
    c->put_ActiveColorSchemeIndex(1, 1);
    LONG a0 = -1, a1 = -1;
    c->get_ActiveColorSchemeIndex(0, &a0);
    c->get_ActiveColorSchemeIndex(1, &a1);
    EXPECT_EQ(0, a0);
    EXPECT_EQ(1, a1);
    c->get_ActiveColorSchemeIndex(-5, &a0);
    EXPECT_EQ(0, a0);
    // Under document sharing view 1 reports 0, the index of view 0, although 1 was put for it
    // above.
    c->put_ShareActiveScheme(DocumentShareColorScheme);
    c->get_ActiveColorSchemeIndex(1, &a1);
    EXPECT_EQ(0, a1);
    // The collection holds two schemes, so index 2 is one past the last.
    EXPECT_EQ(E_UNEXPECTED, c->put_ActiveColorSchemeIndex(0, 2));

    // A clone shares the schemes and takes its own stretch sharing.
    c->put_ShareChannelStretch(NoShareColorScheme);
    CComPtr<IColorSchemeCollection> clone;
    ASSERT_EQ(S_OK, c->Clone(&clone));
    ColorSchemeShareOptions share{};
    clone->get_ShareChannelStretch(&share);
    EXPECT_EQ(DocumentShareColorScheme, share);
    CComPtr<IColorScheme> same;
    clone->get_Item(0, &same);
    EXPECT_EQ(first.p, same.p);

    CComPtr<IUnknown> found;
    EXPECT_EQ(S_OK, c->FindColorScheme(&IID_ISingleColorScheme, &found));
    LONG at = 0;
    // Schemes are found by object identity: multi is the library's own instance, and the
    // collection holds another one in its place.
    EXPECT_EQ(E_FAIL, c->ColorSchemeIndex(multi, &at));
    EXPECT_EQ(-1, at);
}

TEST_F(SchemeTest, SingleChannelScheme)
{
    CComPtr<ISingleColorScheme> s = Create<ISingleColorScheme>(CLSID_SingleColorScheme);
    CComBSTR name, id;
    s->get_Name(&name);
    s->get_Identifier(&id);
    EXPECT_EQ("Single Channel LUT", Text(name));
    EXPECT_EQ("lut", Text(id));
    VARIANT_BOOL b = 0;
    EXPECT_EQ(E_NOTIMPL, s->get_OverloadIndicator(&b));
    EXPECT_EQ(E_NOTIMPL, s->put_OverloadIndicator(VARIANT_TRUE));

    s->put_ChannelCount(2);
    LONG i = -1;
    ASSERT_EQ(S_OK, s->AddView(-1, &i));
    EXPECT_EQ(0, i);
    CComPtr<IViewColorScheme> view;
    // This scheme shows one channel at a time, so its view is asked for with channel -1. Naming
    // channel 0 fails with E_FAIL below.
    ASSERT_EQ(S_OK, s->GetViewColorScheme(0, -1, &view));
    CComPtr<IChannelColorMap> map;
    view->get_Map(&map);
    CComBSTR mapName;
    map->get_Name(&mapName);
    EXPECT_EQ("grey-scale", Text(mapName));
    LONG visible = -1;
    s->get_Visible(0, 0, &visible);
    EXPECT_EQ(1, visible);
    s->get_Visible(0, 1, &visible);
    EXPECT_EQ(0, visible);
    // Showing channel 1 selects it for the view. Hiding it again is refused, since that would
    // leave the view without a channel.
    EXPECT_EQ(S_OK, s->put_Visible(0, 1, 1));
    EXPECT_EQ(E_INVALIDARG, s->put_Visible(0, 1, 0));
    CComPtr<IViewColorScheme> other;
    EXPECT_EQ(E_FAIL, s->GetViewColorScheme(0, 0, &other));
    // Channel 1 is selected but no longer exists with a count of 1, so the view object already
    // held must fall back to channel 0.
    s->put_ChannelCount(1);
    LONG channel = -1;
    view->get_Channel(&channel);
    EXPECT_EQ(0, channel);
    EXPECT_EQ(E_INVALIDARG, s->GetViewColorScheme(-1, -1, &other));

    s->put_ViewCount(3);
    s->put_ViewCount(1);
    LONG views = 0;
    s->get_ViewCount(&views);
    EXPECT_EQ(3, views);
    s->put_Name(CComBSTR("renamed"));
    CComPtr<IColorScheme> clone;
    s->Clone(&clone);
    CComBSTR cloneName;
    clone->get_Name(&cloneName);
    // views still holds 3 from the source, so the 0 below shows that a clone takes the name but
    // not the views.
    clone->get_ViewCount(&views);
    EXPECT_EQ("renamed", Text(cloneName));
    EXPECT_EQ(0, views);
}

TEST_F(SchemeTest, MultiChannelSchemeViews)
{
    CComPtr<IMultiColorScheme> s = Create<IMultiColorScheme>(CLSID_MultiColorScheme);
    CComPtr<IMultiChannelColorMapCollection> maps;
    s->get_Maps(&maps);
    maps->put_Count(2);
    CComPtr<IMultiChannelColorMap> green;
    maps->get_Item(1, &green);
    // Item 1 becomes the green end of the mix checked below; item 0 keeps the hue it was created
    // with.
    green->put_Hue(80);
    s->put_ChannelCount(3);
    LONG i = -1;
    ASSERT_EQ(S_OK, s->AddView(-1, &i));
    EXPECT_EQ(0, i);
    ASSERT_EQ(S_OK, s->AddView(-1, &i));
    EXPECT_EQ(1, i);
    CComPtr<IViewColorScheme> ch, none, shared;
    EXPECT_EQ(S_OK, s->GetViewColorScheme(0, -1, &ch));
    // Three channels and two views exist, so channel 3 and view 5 are out of range.
    EXPECT_EQ(E_INVALIDARG, s->GetViewColorScheme(0, 3, &none));
    EXPECT_EQ(E_INVALIDARG, s->GetViewColorScheme(5, 0, &none));
    s->put_ShareColorMap(DocumentShareColorScheme);
    // Under document sharing view 5 is answered by view 0. The pointer matching ch also shows that
    // channel -1 meant channel 0 there.
    EXPECT_EQ(S_OK, s->GetViewColorScheme(5, 0, &shared));
    EXPECT_EQ(ch.p, shared.p);

    // Three channels over two maps: channel 1 sits halfway, mixed and brought to full brightness.
    VARIANT colours;
    VariantInit(&colours);
    ASSERT_EQ(S_OK, s->get_Colors(0, 0, 3, &colours));
    // Element 1 lies at 1 * (2 - 1) / (3 - 1) = 0.5 between the two maps. A COLORREF keeps red in
    // its low byte, so 0x00FFFF is red 255 and green 255: yellow.
    LONG idx = 1, mid = 0;
    SafeArrayGetElement(colours.parray, &idx, &mid);
    EXPECT_EQ(0x00FFFF, mid); // (127, 127, 0) at brightness 240
    VariantClear(&colours);

    LONG active = -1;
    s->get_ActiveDisplayColorSetIndex(&active);
    EXPECT_EQ(0, active);
    CComPtr<IMultiChannelColorMapCollection> other =
        Create<IMultiChannelColorMapCollection>(CLSID_MultiChannelColorMapCollection);
    // An empty collection matches no display colour set. S_FALSE still counts as success, so a
    // caller has to look at the code or the -1.
    s->put_Maps(other);
    EXPECT_EQ(S_FALSE, s->get_ActiveDisplayColorSetIndex(&active));
    EXPECT_EQ(-1, active);
}

TEST_F(SchemeTest, ChannelTableGammaAndCache)
{
    CComPtr<IMultiColorScheme> s = Create<IMultiColorScheme>(CLSID_MultiColorScheme);
    CComPtr<IMultiChannelColorMapCollection> maps;
    s->get_Maps(&maps);
    maps->put_Count(1);
    s->put_ChannelCount(1);
    s->put_ViewCount(1);
    CComPtr<IViewColorScheme> ch;
    s->GetViewColorScheme(0, 0, &ch);
    CComPtr<IChannelStretch> stretch = Create<IChannelStretch>(CLSID_ChannelStretch);
    sAddToBitmapArgs args{};
    args.dataTotalChannelCount = 1;
    args.pStretch = stretch;
    RGBQUAD* t = nullptr;
    ASSERT_EQ(S_OK, ch->get_Lut(&args, &t));
    EXPECT_EQ(0, t[0].rgbRed);
    EXPECT_EQ(128, t[128].rgbRed);
    EXPECT_EQ(255, t[255].rgbRed);
    stretch->put_Gamma(0.05); // exponent limited to 10, as for gamma 0.1
    ch->get_Lut(&args, &t);
    // Copied by value, because the next get_Lut may refill the table t points to.
    RGBQUAD low = t[200];
    stretch->put_Gamma(0.1);
    ch->get_Lut(&args, &t);
    EXPECT_EQ(low.rgbRed, t[200].rgbRed);
    // (200 / 255)^10 is about 0.088, times 255 gives 22.46, cut to 22. Exponent 20, which gamma
    // 0.05 would ask for without the limit, would give 1.
    EXPECT_EQ(int(255 * std::pow(200 / 255.0, 10)), t[200].rgbRed);
}

} // namespace
