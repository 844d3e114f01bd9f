// The document's colour-scheme and stretch collections: sizing, the channel colours, and rendering
// a document's channels through them into a bitmap.

#include "DocTestUtil.h"

#include "Tintset/Tintset.h"
#include "com/comptr.h"
#include "com/safearray.h"

#include <algorithm>
#include <cmath>

using namespace lw::test;

namespace
{

// Asks for the in-process object by the interface's own id. The result code is not passed on, so a
// failure shows only as a null pointer.
template <class I> CComPtr<I> Create(REFCLSID clsid)
{
    CComPtr<I> p;
    ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, QZ_UUIDOF(I), reinterpret_cast<void**>(&p));
    return p;
}

// A collection holding one multi-channel scheme with a map per colour.
CComPtr<IColorSchemeCollection> Schemes(std::initializer_list<COLORREF> colours)
{
    CComPtr<IMultiColorScheme> scheme = Create<IMultiColorScheme>(CLSID_MultiColorScheme);
    CComPtr<IMultiChannelColorMapCollection> maps;
    scheme->get_Maps(&maps);
    for (COLORREF c : colours) {
        CComPtr<IMultiChannelColorMap> map = Create<IMultiChannelColorMap>(CLSID_MultiChannelColorMap);
        map->put_Color(c);
        maps->AddItem(map);
    }
    // The channel count equals the number of maps, so each channel gets a colour of its own.
    scheme->put_ChannelCount(static_cast<LONG>(colours.size()));
    CComPtr<IColorSchemeCollection> schemes = Create<IColorSchemeCollection>(CLSID_ColorSchemeCollection);
    schemes->AddItem(scheme);
    return schemes;
}

LONG Count(IChannelStretchCollection* c)
{
    // -1 is no possible count, so a call that leaves n alone cannot pass for an empty collection.
    LONG n = -1;
    c->get_Count(&n);
    return n;
}

LONG Channels(IColorSchemeCollection* c)
{
    LONG n = -1;
    c->get_ChannelCount(&n);
    return n;
}

// The byte the renderer should give for a value: scaled, shifted, cut to 0..255 and rounded to
// nearest. With slope 0.5 and offset 0, 600 gives 300 and so 255; 5 gives 2.5, which the default
// rounding mode takes to the even 2.
int Level(double v, double slope, double offset)
{
    const double x = v * slope + offset;
    // Written as a negation so that NaN also ends here as 0; converting NaN to int would be
    // undefined.
    if (!(x > 0))
        return 0;
    return x >= 255 ? 255 : static_cast<int>(std::nearbyint(x));
}

class DocColorTest : public ::testing::Test
{
};

} // namespace

TEST_F(DocColorTest, CollectionsFollowTheChannelsAndViews)
{
    DocPtr doc = MakeDoc(ptWord, {-1, 2, 4, 4});
    ASSERT_TRUE(doc);
    ASSERT_NE(doc->m_pStretches, nullptr) << "every document has its own stretches";
    EXPECT_EQ(2, Count(doc->m_pStretches));

    // Both views are declared after the document and so die before it, which is why the test
    // removes them at the end.
    CProbeView view, trueColour;
    trueColour.colorMode = 24;
    doc->AddView(&view);
    doc->AddView(&trueColour);
    CComPtr<IColorSchemeCollection> schemes = Schemes({RGB(255, 0, 0), RGB(0, 255, 0)});
    ASSERT_EQ(S_OK, doc->put_ColorSchemes(schemes));
    EXPECT_EQ(2, Channels(schemes));
    LONG views = 0;
    schemes->get_ViewCount(&views);
    EXPECT_EQ(2, views);
    // The plain view is told its new colour mode for two channels before its bar is refreshed.
    EXPECT_EQ((std::vector<std::string>{"color 2", "bar"}), view.log);
    EXPECT_EQ((std::vector<std::string>{"bar"}), trueColour.log) << "a true-colour view keeps its mode";

    // The channel colours of view 0, as the scheme gives them.
    ASSERT_EQ(VT_ARRAY | VT_I4, doc->m_varPseudoColors.vt);
    // A COLORREF keeps red in the low byte, so the two expected numbers are 255 and 65280.
    LONG colours[2] = {};
    for (LONG i = 0; i < 2; ++i)
        SafeArrayGetElement(doc->m_varPseudoColors.parray, &i, &colours[i]);
    EXPECT_EQ(static_cast<LONG>(RGB(255, 0, 0)), colours[0]);
    EXPECT_EQ(static_cast<LONG>(RGB(0, 255, 0)), colours[1]);

    // The channel axis grows from 2 to 3. Both collections have to follow by themselves, without
    // being set again.
    int sizes[6] = {-1, 3, 4, 4, 1, 1};
    ASSERT_TRUE(doc->Resize(ptWord, 4, sizes, nullptr, 0, nullptr, 0));
    EXPECT_EQ(3, Channels(schemes));
    EXPECT_EQ(3, Count(doc->m_pStretches));

    // A raw pointer, because the getter hands out a counted reference that the test itself
    // releases below.
    IColorSchemeCollection* out = nullptr;
    EXPECT_EQ(E_POINTER, doc->get_ColorSchemes(nullptr));
    ASSERT_EQ(S_OK, doc->get_ColorSchemes(&out));
    EXPECT_EQ(schemes.p, out);
    out->Release();
    EXPECT_EQ(E_POINTER, doc->put_ChannelStretches(nullptr));
    // Null is a valid value here and takes the schemes away, whereas null stretches are refused
    // above.
    ASSERT_EQ(S_OK, doc->put_ColorSchemes(nullptr));
    EXPECT_EQ(nullptr, doc->m_pColorSchemes);
    doc->RemoveView(&view);
    doc->RemoveView(&trueColour);
}

TEST_F(DocColorTest, EveryPixelTypeRendersThroughTheDocumentsSchemes)
{
    const int w = 5, h = 3;
    // The loop counts through the pixel types, so it needs their values to be consecutive from
    // ptByte to ptDouble.
    for (int type = ptByte; type <= ptDouble; ++type) {
        DocPtr doc = MakeDoc(type, {-1, 2, w, h});
        ASSERT_TRUE(doc) << type;
        Fill(doc.get());
        CProbeView view;
        doc->AddView(&view);
        CComPtr<IColorSchemeCollection> schemes = Schemes({RGB(255, 0, 0), RGB(0, 255, 0)});
        ASSERT_EQ(S_OK, doc->put_ColorSchemes(schemes));

        // What a view's display port asks: the plane of x and y, both channels, into a 24-bit bitmap.
        int64_t first[7] = {0, 0, 0, 0, 0, 0, 0};
        // Entries 1 to 3 are channel, x and y: two channels of a 5 by 3 plane, and a single
        // element on each later axis.
        int64_t count[7] = {0, 2, w, h, 1, 1, 1};
        lw::CDocBlock block(doc->m_pDataHolder, first, count, false);
        ASSERT_NE(block.Data(), nullptr);
        std::vector<unsigned char> bitmap(w * h * 3, 0); // the render adds into it
        sAddToBitmapArgs args{};
        args.bmiBitsSize[2] = w;
        args.bmiBitsSize[3] = h;
        args.bmiBitsIncr[0] = 1;
        // Steps in bytes: 1 between the colours of a pixel, 3 between pixels, 15 between rows of 5
        // pixels. Rows are packed without padding, so the bitmap has 45 bytes.
        args.bmiBitsIncr[1] = 3;
        args.bmiBitsIncr[2] = w * 3;
        args.bmiBitsMemSize = static_cast<LONG>(bitmap.size());
        args.pBmiBits = bitmap.data();
        args.dataType = type;
        args.dataSize[0] = doc->m_aSize[0];
        args.dataSize[1] = 2;
        args.dataSize[2] = w;
        args.dataSize[3] = h;
        // The indices are shifted by one: dataIncr starts with the channel step, which is axis 1
        // of the block, while dataSize keeps the document's numbering.
        args.dataIncr[0] = static_cast<LONG>(block.Step(1));
        args.dataIncr[1] = static_cast<LONG>(block.Step(2));
        args.dataIncr[2] = static_cast<LONG>(block.Step(3));
        // The step between rows times the 3 rows gives the extent of the plane.
        args.dataMemSize = static_cast<LONG>(block.Step(3) * h);
        args.pData = block.Data();
        // Real data shows its own range: the type's range has no finite width.
        const bool real = type == ptFloat || type == ptDouble;
        args.dataLower = real ? doc->GetMin() : doc->m_dLimitMin;
        args.dataHigher = real ? doc->GetMax() : doc->m_dLimitMax;
        args.pStretches = doc->m_pStretches;
        args.dataTotalChannelCount = 2;
        ASSERT_EQ(S_OK, schemes->AddToBitmap(&args))
            << "type " << type << " limits " << args.dataLower << ".." << args.dataHigher << " bits "
            << args.dataSize[0];

        double slope[2], offset[2];
        for (LONG c = 0; c < 2; ++c) {
            CComPtr<IChannelStretch> stretch;
            doc->m_pStretches->get_Item(c, &stretch);
            // The call takes a pointer it may write through, so each channel gets a fresh copy and
            // args stays as it was for the render.
            sAddToBitmapArgs copy = args;
            // The expected levels use the document's own slope and offset. The test therefore
            // checks which channel lands in which colour and pixel, not how a stretch picks its
            // numbers.
            stretch->get_SlopeOffset(&copy, &slope[c], &offset[c]);
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Pixel (2, 1) starts at byte 1 * 15 + 2 * 3 = 21. The bytes are blue, green, red,
                // so channel 0, drawn in red, is at p[2] and channel 1, drawn in green, at p[1];
                // nothing adds to blue.
                const unsigned char* p = bitmap.data() + y * w * 3 + x * 3;
                EXPECT_EQ(Level(PatternValue(type, 0, x, y, 0, 0), slope[0], offset[0]), p[2])
                    << type << " at " << x << "," << y;
                EXPECT_EQ(Level(PatternValue(type, 1, x, y, 0, 0), slope[1], offset[1]), p[1])
                    << type << " at " << x << "," << y;
                EXPECT_EQ(0, p[0]);
            }
        }
        // The view dies at the end of this round, before the document does, so it has to be taken
        // off first.
        doc->RemoveView(&view);
    }
}
