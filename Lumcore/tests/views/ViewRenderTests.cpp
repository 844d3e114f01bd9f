// The 2-D port's pictures: every pixel type through the channel stretches at zoom 1, 2 and 1/2
// against the stretch formula, the colour-scheme path against the scheme's own render, and a
// picture of a two-channel view saved for people to look at.

#include "IcsTestUtil.h"
#include "ViewTestUtil.h"

#include "View2DRender.h"

#include "com/comptr.h"
#include "gdi/qt_bridge.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace
{

using lw::test::DocPtr;
using lw::test::MakeDoc;
using lw::test::Picture;
using lw::test::TwoColourSchemes;
using lw::test::ViewWindow;

constexpr int kWidth = 16, kHeight = 12, kChannels = 3;

// The display byte of a value by the stretch formula of the views (dark d, saturation s, gamma g
// already in the element type's precision).
int Expected(int type, double v, double d, double s, double g)
{
    if (type == ptByte) {
        const int i = static_cast<int>(v);
        if (g == 1 && d == 0 && s == 255)
            return i;
        if (i < d)
            return 0;
        if (i >= s)
            return 255;
        if (g == 1)
            return static_cast<int>((i - d) * (255.0 / (s - d)));
        return static_cast<int>(255.0 * std::pow((i - d) / (s - d), 1.0 / g));
    }
    if (!(v > d))
        return 0;
    if (v >= s)
        return 255;
    if (g == 1)
        return static_cast<int>((v - d) * (255.0 / (s - d)));
    const double inv = 1.0 / 255.0;
    const int k = static_cast<int>(static_cast<int64_t>((v - d) / ((s - d) * inv))) & 0xFF;
    return static_cast<int>(255.0 * std::pow(k * inv, 1.0 / g));
}

// A dark level and saturation inside the pattern's values of the type, so all three parts of the
// stretch show.
void Levels(int type, double& dark, double& saturation)
{
    const double a = lw::test::PatternValue(type, 0, 0, 0, 0, 0);
    double lo = a, hi = a;
    for (int v = 0; v < 100; ++v) {
        const double x = lw::test::PatternValue(type, v, 0, 0, 0, 0);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    dark = lo + (hi - lo) * 0.15;
    saturation = lo + (hi - lo) * 0.8;
    if (type != ptFloat && type != ptDouble) {
        dark = std::trunc(dark);
        saturation = std::trunc(saturation);
    }
}

double AsElement(int type, double v)
{
    return type == ptFloat ? double(float(v)) : v;
}

DocPtr PatternDoc(int type)
{
    DocPtr doc = MakeDoc(type, {lw::GetPixelTypeRange(type).dMax > 300 ? 16 : 8, kChannels, kWidth, kHeight});
    if (type == ptDoubleword || type == ptLong)
        doc = MakeDoc(type, {32, kChannels, kWidth, kHeight});
    if (type == ptFloat)
        doc = MakeDoc(type, {32, kChannels, kWidth, kHeight});
    if (type == ptDouble)
        doc = MakeDoc(type, {64, kChannels, kWidth, kHeight});
    if (!doc)
        return doc;
    lw::test::ForEachSample(doc.get(), true, [&](BYTE* p, int c, int x, int y, int z, int t) {
        lw::DispatchPixelType(type, [&]<class T>() {
            const T v = static_cast<T>(lw::test::PatternValue(type, c, x, y, z, t));
            std::memcpy(p, &v, sizeof v);
        });
    });
    return doc;
}

struct ZoomCase {
    int clientW, clientH;
    double zoom; // expected zoom of the port
};

class ViewRenderTypes : public ::testing::TestWithParam<int>
{
};

TEST_P(ViewRenderTypes, EachTypeShowsTheStretchFormulaAtZoomOneTwoAndHalf)
{
    const int type = GetParam();
    DocPtr doc = PatternDoc(type);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->m_pColorSchemes, nullptr);
    ViewWindow window(doc.get(), kWidth, kHeight);
    ASSERT_NE(window.view, nullptr);
    CLumwiseView* view = window.view;
    ASSERT_NE(window.Port(), nullptr);
    EXPECT_EQ(view->m_nColorDepth, 24);
    double dark = 0, saturation = 0;
    Levels(type, dark, saturation);
    const double gammas[kChannels] = {1.0, 2.0, 0.5};
    for (int c = 0; c < kChannels; ++c) {
        view->m_docMap.m_aBlackLevel[c] = dark;
        view->m_docMap.m_aSaturation[c] = saturation;
        view->m_docMap.m_aGamma[c] = gammas[c];
    }
    view->m_nIntZoom = 1;
    const double d = AsElement(type, dark), s = AsElement(type, saturation);
    for (const ZoomCase& zc : {ZoomCase{kWidth, kHeight, 1.0}, ZoomCase{2 * kWidth, 2 * kHeight, 2.0},
                               ZoomCase{kWidth / 2, kHeight / 2, 0.5}}) {
        window.Resize(zc.clientW, zc.clientH);
        window.Port()->SetZoom(-1, 0);
        ASSERT_DOUBLE_EQ(window.Port()->m_dZoom, zc.zoom) << zc.clientW;
        Picture picture(zc.clientW, zc.clientH);
        window.Draw(picture);
        int wrong = 0;
        for (int Y = 0; Y < zc.clientH; ++Y) {
            for (int X = 0; X < zc.clientW; ++X) {
                const int x = static_cast<int>(X / zc.zoom), y = static_cast<int>(Y / zc.zoom);
                uint32_t want = 0;
                for (int b = 0; b < 3; ++b) {
                    const int c = view->m_docMap.m_aRgbChannel[b];
                    if (c < 0)
                        continue;
                    const double v = AsElement(type, lw::test::PatternValue(type, c, x, y, 0, 0));
                    want |= uint32_t(Expected(type, v, d, s, gammas[c])) << (8 * b);
                }
                if (picture.At(X, Y) != want && ++wrong < 5)
                    ADD_FAILURE() << "type " << type << " zoom " << zc.zoom << " at " << X << "," << Y << ": "
                                  << std::hex << picture.At(X, Y) << " want " << want;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(PixelTypes, ViewRenderTypes,
                         ::testing::Values(ptByte, ptChar, ptWord, ptShort, ptDoubleword, ptLong, ptFloat,
                                           ptDouble));

TEST(ViewRender, StretchMapEdgeCases)
{
    // 8-bit: 10 to 20 linear shows 15 as 127, the ends as 0 and 255; 0 to 255 is the identity.
    const lw::ChannelStretchMap<uint8_t> bytes(ptByte, 10, 20, 1.0);
    EXPECT_EQ(bytes.Map(15), 127);
    EXPECT_EQ(bytes.Map(10), 0);
    EXPECT_EQ(bytes.Map(20), 255);
    const lw::ChannelStretchMap<uint8_t> identity(ptByte, 0, 255, 1.0);
    EXPECT_EQ(identity.Map(77), 77);
    // 16-bit 0 to 4095: 4094 shows 254, 4095 and up 255; gamma 2 over 0 to 255 shows 64 as 127.
    const lw::ChannelStretchMap<uint16_t> words(ptWord, 0, 4095, 1.0);
    EXPECT_EQ(words.Map(4094), 254);
    EXPECT_EQ(words.Map(4095), 255);
    EXPECT_EQ(words.Map(60000), 255);
    const lw::ChannelStretchMap<uint16_t> gamma(ptWord, 0, 255, 2.0);
    EXPECT_EQ(gamma.Map(64), 127);
    // Signed with a negative dark level: negative values above it are bright, at or below it black.
    const lw::ChannelStretchMap<int16_t> shorts(ptShort, -100, 100, 1.0);
    EXPECT_EQ(shorts.Map(-50), 63);
    EXPECT_EQ(shorts.Map(-100), 0);
    EXPECT_EQ(shorts.Map(-30000), 0);
    // Unsigned 32 bits above 2^31 compare without sign.
    const lw::ChannelStretchMap<uint32_t> dwords(ptDoubleword, 3000000000.0, 4000000000.0, 1.0);
    EXPECT_EQ(dwords.Map(3500000000u), 127);
    EXPECT_EQ(dwords.Map(100u), 0);
    // A signed 32-bit range wider than the type's half does not overflow.
    const lw::ChannelStretchMap<int32_t> longs(ptLong, -2000000000.0, 2000000000.0, 1.0);
    EXPECT_EQ(longs.Map(1999999999), 254);
    EXPECT_EQ(longs.Map(0), 127);
    // Real: NaN is black, +inf white; a saturation equal to the dark level splits at it.
    const lw::ChannelStretchMap<float> floats(ptFloat, 0.0, 1.0, 1.0);
    EXPECT_EQ(floats.Map(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(floats.Map(std::numeric_limits<float>::infinity()), 255);
    const lw::ChannelStretchMap<double> flat(ptDouble, 5.0, 5.0, 1.0);
    EXPECT_EQ(flat.Map(5.0), 0);
    EXPECT_EQ(flat.Map(5.0000001), 255);
    // Dark levels outside the type's range are kept inside it.
    const lw::ChannelStretchMap<uint8_t> clamped(ptByte, -40, 300, 1.0);
    EXPECT_EQ(clamped.Dark(), 0);
    EXPECT_EQ(clamped.Saturation(), 255);
}

TEST(ViewRender, NegativeChannelsGiveBlackBytes)
{
    DocPtr doc = PatternDoc(ptByte);
    ViewWindow window(doc.get(), kWidth, kHeight);
    CLumwiseView* view = window.view;
    for (int c = 0; c < kChannels; ++c) {
        view->m_docMap.m_aBlackLevel[c] = 0;
        view->m_docMap.m_aSaturation[c] = 255;
    }
    view->m_docMap.m_aRgbChannel[0] = -1;
    view->m_docMap.m_aRgbChannel[1] = 0;
    view->m_docMap.m_aRgbChannel[2] = -1;
    Picture picture(kWidth, kHeight);
    window.Draw(picture);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(picture.At(x, y), uint32_t(lw::test::PatternValue(ptByte, 0, x, y, 0, 0)) << 8);
}

TEST(ViewRender, OneChannelShowsThroughThePalette)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, kWidth, kHeight});
    lw::test::ForEachSample(doc.get(), true,
                            [](BYTE* p, int, int x, int y, int, int) { *p = BYTE(x * 10 + y); });
    ViewWindow window(doc.get(), kWidth, kHeight);
    CLumwiseView* view = window.view;
    ASSERT_EQ(view->m_nColorDepth, 8);
    EXPECT_EQ(view->GetColor(), 1);
    view->m_docMap.m_aBlackLevel[0] = 0;
    view->m_docMap.m_aSaturation[0] = 255;
    Picture picture(kWidth, kHeight);
    window.Draw(picture);
    EXPECT_EQ(picture.At(3, 2), 32u * 0x010101u); // the grey palette
    view->SetColor(0);                            // the custom palette: the rainbow
    EXPECT_EQ(view->GetColor(), 0);
    window.Draw(picture);
    PALETTEENTRY entry{};
    view->m_pCustomPalette->GetPaletteEntries(32, 1, &entry);
    EXPECT_EQ(picture.At(3, 2), uint32_t(entry.peRed) << 16 | uint32_t(entry.peGreen) << 8 | entry.peBlue);
    view->SetColor(2); // true colour rebuilds the port for 24-bit pictures
    EXPECT_EQ(view->m_nColorDepth, 24);
    EXPECT_NE(view->m_pPort, nullptr);
}

// Two channels of 16-bit data: a horizontal and a vertical ramp.
DocPtr TwoChannelDoc(int w, int h)
{
    DocPtr doc = MakeDoc(ptWord, {16, 2, w, h});
    if (!doc)
        return doc;
    lw::test::ForEachSample(doc.get(), true, [&](BYTE* p, int c, int x, int y, int, int) {
        const uint16_t v = static_cast<uint16_t>(c == 0 ? x * 65535 / (w - 1) : y * 65535 / (h - 1));
        std::memcpy(p, &v, sizeof v);
    });
    return doc;
}

TEST(ViewRender, SchemePathPaintsWhatTheSchemesRender)
{
    constexpr int w = 40, h = 30;
    DocPtr doc = TwoChannelDoc(w, h);
    ASSERT_TRUE(doc);
    CComPtr<IColorSchemeCollection> schemes = TwoColourSchemes();
    ASSERT_TRUE(schemes);
    doc->put_ColorSchemes(schemes);
    ViewWindow window(doc.get(), w, h);
    ASSERT_NE(window.Port(), nullptr);
    Picture picture(w, h);
    window.Draw(picture);

    // The same request straight to the collection.
    std::vector<BYTE> bits(size_t((w * 3 + 3) & ~3) * h);
    std::vector<uint16_t> data(size_t(w) * h * 2);
    lw::test::ForEachSample(doc.get(), false, [&](BYTE* p, int c, int x, int y, int, int) {
        std::memcpy(&data[(size_t(y) * w + x) * 2 + c], p, 2);
    });
    sAddToBitmapArgs args{};
    args.bmiBitsSize[0] = 8;
    args.bmiBitsSize[1] = 3;
    args.bmiBitsSize[2] = w;
    args.bmiBitsSize[3] = h;
    args.bmiBitsIncr[0] = 1;
    args.bmiBitsIncr[1] = 3;
    args.bmiBitsIncr[2] = (w * 3 + 3) & ~3;
    args.bmiBitsMemSize = LONG(bits.size());
    args.pBmiBits = bits.data();
    args.dataType = ptWord;
    args.dataSize[0] = 16;
    args.dataSize[1] = 2;
    args.dataSize[2] = w;
    args.dataSize[3] = h;
    args.dataIncr[0] = 2;
    args.dataIncr[1] = 4;
    args.dataIncr[2] = 4 * w;
    args.dataMemSize = LONG(data.size() * 2);
    args.pData = reinterpret_cast<unsigned char*>(data.data());
    ASSERT_EQ(window.view->AddToBitmap(&args), S_OK);
    bool anyColour = false;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const BYTE* p = &bits[size_t(y) * args.bmiBitsIncr[2] + size_t(x) * 3];
            const uint32_t want = p[0] | (p[1] << 8) | (p[2] << 16);
            ASSERT_EQ(picture.At(x, y), want) << x << "," << y;
            anyColour = anyColour || want != 0;
        }
    }
    EXPECT_TRUE(anyColour);
    // The render noted the view's and the document's stretch collections among its cookies.
    EXPECT_GT(window.view->m_mainCookies.Count, 0);
}

// At zoom 1 the schemes render straight into a 32-bit surface: the same pixels, fourth byte
// included, as the bitmap's copy that a clip cutting the picture still takes, and on a window's
// image the same colours with a fourth byte of 255.
TEST(ViewRender, SchemePicturesRenderedIntoTheSurfaceEqualTheBitmapsCopy)
{
    constexpr int w = 40, h = 30;
    DocPtr doc = TwoChannelDoc(w, h);
    ASSERT_TRUE(doc);
    doc->put_ColorSchemes(TwoColourSchemes());
    ViewWindow window(doc.get(), w, h);
    CView2DPort* port = window.Port();
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(port->m_dZoom, 1.0);
    const size_t n = size_t(w) * h;
    auto fill = [&](uint32_t* bits) { std::fill(bits, bits + n, 0x5A123456u); };
    Picture direct(w, h), copied(w, h);
    fill(direct.bits);
    fill(copied.bits);
    window.Draw(direct);
    EXPECT_TRUE(port->m_bDrawnDirect);
    copied.dc.IntersectClipRect(0, 0, w - 1, h);
    window.Draw(copied);
    EXPECT_FALSE(port->m_bDrawnDirect);
    int wrong = 0, coloured = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            wrong += x < w - 1 ? copied.bits[i] != direct.bits[i] : copied.bits[i] != 0x5A123456u;
            coloured += direct.At(x, y) != 0;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(coloured, int(n) / 2);

    QImage image(w, h, QImage::Format_RGB32);
    fill(reinterpret_cast<uint32_t*>(image.bits()));
    CDC imageDC;
    imageDC.Attach(lw::CreateDCOnImage(&image));
    window.view->OnDraw(&imageDC);
    EXPECT_TRUE(port->m_bDrawnDirect);
    const auto* shown = reinterpret_cast<const uint32_t*>(image.constBits());
    wrong = 0;
    for (size_t i = 0; i < n; ++i)
        wrong += shown[i] != (0xFF000000u | (direct.bits[i] & 0xFFFFFF));
    EXPECT_EQ(wrong, 0);
    ::DeleteDC(imageDC.Detach());
}

TEST(ViewRender, AViewWithoutPortPaintsTheBackground)
{
    DocPtr doc = MakeDoc(10, {128, 1, 8, 8});
    ASSERT_TRUE(doc);
    ViewWindow window(doc.get(), 8, 8);
    ASSERT_NE(window.view, nullptr);
    EXPECT_EQ(window.view->m_pPort, nullptr);
    Picture picture(8, 8);
    std::fill(picture.bits, picture.bits + 64, 0x00FFFFFFu);
    window.Draw(picture);
    EXPECT_EQ(picture.At(3, 3), 0u);
}

// A picture for people: the two-channel ramps in the default colours, written beside the test's
// temporary folder (QZ_UI_DUMP names another folder).
TEST(ViewRender, ScreenshotOfATwoChannelView)
{
    constexpr int w = 256, h = 192;
    DocPtr doc = TwoChannelDoc(w, h);
    doc->put_ColorSchemes(TwoColourSchemes());
    ViewWindow window(doc.get(), w, h);
    ASSERT_NE(window.Port(), nullptr);
    window.view->m_nShowCursor = 1;
    Picture picture(w, h);
    window.Draw(picture);
    const char* dump = std::getenv("QZ_UI_DUMP");
    const std::filesystem::path folder = dump && *dump ? dump : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "two-channel-view.png").string();
    ASSERT_TRUE(picture.SavePng(path)) << path;
    EXPECT_TRUE(std::filesystem::file_size(path) > 100);
    std::printf("picture of the view: %s\n", path.c_str());
    // Both channels show: the top right is coloured by channel 0 alone, the bottom left by 1.
    EXPECT_NE(picture.At(w - 2, 1), 0u);
    EXPECT_NE(picture.At(1, h - 2), 0u);
    EXPECT_NE(picture.At(w - 2, 1), picture.At(1, h - 2));
}

// The main road: an ICS/IDS file opens into a 2-D view in an MDI frame that shows its channels in
// colour, zooms, scrolls and plays through z.
TEST(ViewRender, AnIcsFileOpensIntoAColouredViewThatZoomsScrollsAndPlays)
{
    constexpr int w = 32, h = 24, depth = 3;
    DocPtr made = MakeDoc(ptWord, {16, 2, w, h, depth});
    ASSERT_TRUE(made);
    made->m_strLabel[4] = "Z";
    lw::test::ForEachSample(made.get(), true, [&](BYTE* p, int c, int x, int y, int z, int) {
        const uint16_t v = static_cast<uint16_t>(c == 0 ? x * 2000 + z * 1000 : y * 2500);
        std::memcpy(p, &v, sizeof v);
    });
    lw::test::TempDir dir;
    ASSERT_TRUE(lw::test::Write(made.get(), dir.file("cells")));
    DocPtr doc = lw::test::Read(dir.file("cells.ics"));
    ASSERT_TRUE(doc);
    doc->put_ColorSchemes(TwoColourSchemes());
    ViewWindow window(doc.get(), w, h);
    CLumwiseView* view = window.view;
    ASSERT_NE(window.Port(), nullptr);
    EXPECT_EQ(view->m_nPort, vpm2DImage);
    Picture picture(w, h);
    window.Draw(picture);
    // Channel 0 (red) grows to the right, channel 1 (green) downwards.
    auto red = [&](int x, int y) { return (picture.At(x, y) >> 16) & 0xFF; };
    auto green = [&](int x, int y) { return (picture.At(x, y) >> 8) & 0xFF; };
    EXPECT_LT(red(1, 5), red(w - 1, 5));
    EXPECT_LT(green(5, 1), green(5, h - 1));
    EXPECT_EQ(red(3, 2), red(3, h - 2));

    // Playing through z brightens channel 0.
    const uint32_t before = red(3, 3);
    window.view->SetCurrent(4, 0, FALSE, -1);
    window.Draw(picture);
    const uint32_t atZero = red(3, 3);
    CView2D* panel = dynamic_cast<CView2D*>(window.Port()->CreatePanel(window.main));
    ASSERT_NE(panel, nullptr);
    panel->Step();
    EXPECT_EQ(view->m_current[4], 1);
    window.Draw(picture);
    EXPECT_GT(red(3, 3), atZero);
    EXPECT_GE(before, atZero);

    // Zoom 2 in a window of the same size shows the middle part: the pixel at the centre is the
    // current position.
    view->m_nIntZoom = 1;
    window.Port()->SetZoom(5, 0);
    ASSERT_DOUBLE_EQ(window.Port()->m_dZoom, 2.0);
    window.Draw(picture);
    const uint32_t centre = picture.At(w / 2, h / 2);
    EXPECT_NE(centre, 0u);
    // Scrolling to the far left shows the first columns at the left edge.
    window.Port()->OnHScroll(SB_TOP, 0, nullptr);
    EXPECT_EQ(window.Port()->m_picture.left, 0);
    window.Draw(picture);
    EXPECT_LT(red(0, 5), red(w - 1, 5));
}

} // namespace
