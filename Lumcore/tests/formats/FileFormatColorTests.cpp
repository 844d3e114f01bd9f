// The colours a read gives a document: the default colour schemes of ICS files read without any,
// and the TIFF reader's colour set-up for RGB, palette and other images; the progress of an IDS
// save.

#include "DocTestUtil.h"
#include "Ics.h"
#include "IdsDoc.h"
#include "IdsOptions.h"
#include "LumwiseView.h"
#include "SaveFormat.h"
#include "TempDir.h"
#include "TiffFormat.h"
#include "ViewTestUtil.h"

#include "Tintset/Tintset.h"
#include "com/combstr.h"
#include "com/comptr.h"
#include "com/comvariant.h"
#include "com/variant.h"
#include "win32/appprofile.h"
#include "win32/format.h"

#include <tiffio.h>

#include <string>
#include <vector>

namespace
{

using namespace lw::test;

// Takes the length from SysStringLen rather than from a terminator, and turns a null BSTR into an
// empty string. It leaves the BSTR to its owner, so MapName and the tests free it after the call,
// once they hold the copy.
std::string Text(BSTR text)
{
    return text ? lw::Utf16ToUtf8(text, SysStringLen(text)) : std::string();
}

// The HRESULT is dropped on purpose of the start value: a call that writes nothing leaves -1,
// which matches neither index 0 nor index 1 that the tests compare with.
LONG ActiveScheme(IColorSchemeCollection* schemes, LONG view)
{
    LONG index = -1;
    schemes->get_ActiveColorSchemeIndex(view, &index);
    return index;
}

// The name of the map the active scheme shows for the view and channel ("" without one).
std::string MapName(IColorSchemeCollection* schemes, LONG view, LONG channel)
{
    // Both interfaces are released by the smart pointers on each return path; only the BSTR
    // fetched below needs freeing by hand. The tests pass -1 as the channel for the lookup-table
    // scheme, which shows one channel at a time.
    CComPtr<IViewColorScheme> part;
    CComPtr<IChannelColorMap> map;
    // The order matters: part is tested before get_Map is called through it, and map is tested for
    // null as well as for a failed call, since get_Name goes through it next.
    if (FAILED(schemes->GetViewColorScheme(view, channel, &part)) || !part || FAILED(part->get_Map(&map)) ||
        !map)
        return std::string();
    BSTR name = nullptr;
    map->get_Name(&name);
    const std::string text = Text(name);
    SysFreeString(name);
    return text;
}

// An ICS file of a document of the sizes, filled with the test pattern.
void WriteIcs(const std::string& base, std::vector<int> sizes)
{
    // The sizes run from bits per sample over channels to width and height, so {8, 3, 4, 4} is a
    // byte image of three channels and 4 x 4 pixels. A failed ASSERT leaves only this helper,
    // which is why it returns void.
    DocPtr doc = MakeDoc(ptByte, std::move(sizes));
    ASSERT_TRUE(doc);
    Fill(doc.get());
    // IcsWrite takes a writable character buffer, hence the named string and data() instead of a
    // temporary. Header and data are two files with the same base name; the tests may open either
    // one to read the document.
    std::string header = base + ".ics";
    ASSERT_EQ(doc->IcsWrite(header.data(), 1, 0, 0, 0), 1);
    ASSERT_TRUE(lw::IcsWriteData(doc.get(), (base + ".ids").c_str(), false));
}

BOOL ReadThroughTheFormats(CLumwiseDoc* doc, const std::string& path)
{
    // The format is chosen from sfList by the path, so the list must have been filled first, as
    // FormatColors::SetUp does. FALSE stands both for a path without a format and for a read that
    // failed.
    CSaveFormat* format = sfList.FindFilter(path.c_str());
    return format ? format->ReadDocument(doc, path.c_str()) : FALSE;
}

// A one-plane 8-bit TIFF file of photometric and samples, pixels value (x + y) * 16, with an
// optional colour map.
void WriteTiff(const std::string& path, uint16_t photometric, uint16_t samples, uint16_t bits,
               const std::vector<uint16_t>* colourMap = nullptr)
{
    // The fields go in before the first scanline. The bits per sample must also come before the
    // colour map, because libtiff takes the length of each colour table, 1 << bits, from that
    // field.
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    const uint32_t w = 4, h = 3;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
    // libtiff wants three separate tables, so the vector is passed as runs starting at 0, 256 and
    // 512. For 8 bits that needs 768 entries; for 16 bits libtiff copies 65536 entries from each
    // start, so the vector must be much longer.
    if (colourMap)
        TIFFSetField(t, TIFFTAG_COLORMAP, colourMap->data(), colourMap->data() + 256,
                     colourMap->data() + 512);
    // The row is counted in bytes: 4 pixels of 3 samples take 12 bytes at 8 bits and 24 bytes at
    // 16 bits.
    std::vector<uint8_t> row(w * samples * (bits / 8));
    for (uint32_t y = 0; y < h; ++y) {
        // With 8-bit samples i / samples is x and i % samples is the sample, which makes the
        // channels differ by one. The last byte of an RGB file, at x = 3, y = 2, sample 2, is (3 +
        // 2) * 16 + 2 = 82, the maximum the RGB test expects.
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<uint8_t>((i / samples + y) * 16 + i % samples);
        ASSERT_GE(TIFFWriteScanline(t, row.data(), y, 0), 0);
    }
    TIFFClose(t);
}

// A failed creation shows only as a null pointer, so callers test the result. The interface id
// comes from the template argument, which keeps it in step with the type of the pointer that
// receives the object.
template <class I> CComPtr<I> Create(REFCLSID clsid)
{
    CComPtr<I> made;
    ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, QZ_UUIDOF(I), reinterpret_cast<void**>(&made));
    return made;
}

// The colour-scheme library as the library's start-up fills it: the multi-colour scheme with the
// channel colours, then the lookup-table scheme; emptied again at the end.
class DefaultSchemes
{
  public:
    DefaultSchemes()
    {
        // The library is shared state: entries added through this object are seen by code that
        // creates its own CLSID_ColorSchemeLibrary object, which is how the reads under test find
        // these schemes.
        m_library = Create<IColorSchemeLibrary>(CLSID_ColorSchemeLibrary);
        auto multi = Create<IMultiColorScheme>(CLSID_MultiColorScheme);
        auto colours = Create<IMultiChannelColorMapLibrary>(CLSID_MultiChannelColorMapLibrary);
        auto single = Create<ISingleColorScheme>(CLSID_SingleColorScheme);
        if (!m_library || !multi || !colours || !single)
            return;
        // The count is taken before anything is added, so the destructor knows where the entries
        // of this object begin.
        m_library->get_Count(&m_before);
        LONG count = 0;
        colours->get_Count(&count);
        multi->put_ChannelCount(count);
        CComPtr<IMultiChannelColorMapCollection> maps;
        multi->get_Maps(&maps);
        // The multi-colour scheme gets one map for each entry of the channel colour library, in
        // library order. A missing collection skips the loop, and a map that can't be fetched is
        // left out.
        for (LONG i = 0; maps && i < count; ++i) {
            CComPtr<IMultiChannelColorMap> map;
            if (SUCCEEDED(colours->get_Item(i, &map)) && map)
                maps->AddItem(map);
        }
        // The order fixes the indices used throughout the tests: the multi-colour scheme comes
        // first and is 0, the lookup-table scheme comes second and is 1.
        m_library->AddItem(multi);
        m_library->AddItem(single);
    }
    ~DefaultSchemes()
    {
        LONG count = 0;
        if (m_library)
            m_library->get_Count(&count);
        // Removes from the back so that the remaining indices stay valid. With m_before = 0 and
        // count = 2 it removes index 1, then index 0, and stops when the comparison 0 > 0 fails.
        while (count-- > m_before)
            m_library->RemoveItem(count);
    }

  private:
    CComPtr<IColorSchemeLibrary> m_library;
    LONG m_before = 0;
};

// The schemes member is built before SetUp runs and destroyed after TearDown, so the default
// schemes are there for the whole of a test. The format list is filled and cleared around each
// test, so registrations don't pile up.
class FormatColors : public ::testing::Test
{
  protected:
    void SetUp() override { lw::RegisterFileFormats(); }
    void TearDown() override { sfList.Clear(); }
    DefaultSchemes schemes;
    TempDir dir;
};

// Covers a read with no view attached and no scheme in the document beforehand: the schemes can
// come only from the library that DefaultSchemes filled.
TEST_F(FormatColors, AOneChannelIcsFileGetsTheDefaultSchemesWithTheLookupTableActive)
{
    WriteIcs(dir.file("one"), {8, 1, 4, 4});
    DocPtr doc(new CLumwiseDoc);
    // The document is held by DocPtr, so MFC's own deletion is switched off to keep a single
    // owner.
    doc->m_bAutoDelete = FALSE;
    // Must exist before the read, since it collects the message texts that the last check expects
    // to be none.
    Boxes boxes;
    ASSERT_TRUE(ReadThroughTheFormats(doc.get(), dir.file("one.ids")));
    ASSERT_NE(doc->m_pColorSchemes, nullptr);
    LONG count = 0;
    doc->m_pColorSchemes->get_Count(&count);
    EXPECT_GE(count, 2) << "the multi-colour and the lookup-table scheme";
    // With a single channel the lookup-table scheme is the active one, index 1 by the order in
    // which DefaultSchemes adds them.
    EXPECT_EQ(ActiveScheme(doc->m_pColorSchemes, 0), 1);
    EXPECT_NE(dynamic_cast<CIdsOptions*>(doc->m_pSaveOptions), nullptr);
    EXPECT_TRUE(boxes.texts.empty());
}

// Runs the same file through two views that differ only in display depth. The depth decides which
// scheme becomes active, while the colours of both schemes must come from the view's channel map.
TEST_F(FormatColors, AnIcsFileKeepsTheViewsColoursSetFromTheFile)
{
    WriteIcs(dir.file("three"), {8, 3, 4, 4});
    struct Case {
        int depth; // the view's display depth
        LONG active;
    } cases[] = {{24, 0}, {8, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        DocPtr doc = MakeDoc(ptByte, {8, 3, 4, 4});
        ASSERT_TRUE(doc);
        // The collection is dropped before the view is made, so the schemes found after the read
        // are ones the read has set up.
        doc->put_ColorSchemes(nullptr);
        ViewWindow window(doc.get(), 16, 16);
        ASSERT_NE(window.view, nullptr);
        CLumwiseView* view = window.view;
        // Red channel 1, green channel 0, no blue (the view keeps them blue, green, red).
        view->m_dwSetFlags |= vsfColor;
        // The flag set just above marks the view's colours as given. The read is then expected to
        // build the schemes from m_docMap and not to show the plain defaults.
        view->m_docMap.SetNChannels(doc.get(), 3);
        // Index 2 is red, 1 is green and 0 is blue. Channel 1 therefore has to come out with the
        // map \"red\" and channel 0 with \"green\"; blue has no channel, which leaves channel 2
        // without a colour.
        view->m_docMap.m_aRgbChannel[2] = 1;
        view->m_docMap.m_aRgbChannel[1] = 0;
        view->m_docMap.m_aRgbChannel[0] = -1;
        view->m_docMap.m_nChannel = 2;
        view->m_nColorDepth = c.depth;
        Boxes boxes;
        ASSERT_TRUE(ReadThroughTheFormats(doc.get(), dir.file("three.ids")));
        IColorSchemeCollection* schemes = doc->m_pColorSchemes;
        ASSERT_NE(schemes, nullptr);
        // The index of the view within the collection is taken from the view itself, and the
        // scheme calls below use it to address that view's part.
        const LONG v = view->m_nColorSchemeViewIndex;
        EXPECT_EQ(ActiveScheme(schemes, v), c.active);

        // Map names and visibility are asked of the active scheme, so the multi-colour scheme is
        // made active first, whatever the read chose. The check of the active index has to come
        // before this line.
        schemes->put_ActiveColorSchemeIndex(v, 0);
        EXPECT_EQ(MapName(schemes, v, 1), "red");
        EXPECT_EQ(MapName(schemes, v, 0), "green");
        // The start value -5 makes a get_Visible that writes nothing fail the check for channel 2,
        // which must be exactly 0.
        LONG visible[3] = {-5, -5, -5};
        for (LONG k = 0; k < 3; ++k)
            schemes->get_Visible(v, k, &visible[k]);
        EXPECT_NE(visible[0], 0);
        EXPECT_NE(visible[1], 0);
        EXPECT_EQ(visible[2], 0) << "a channel without a colour is hidden";

        // Switches to the lookup-table scheme to reach its settings. Its channel must be 2, the
        // value put into m_nChannel above, although that channel has no colour in the multi-colour
        // scheme.
        schemes->put_ActiveColorSchemeIndex(v, 1);
        CComPtr<IViewColorScheme> lut;
        ASSERT_TRUE(SUCCEEDED(schemes->GetViewColorScheme(v, -1, &lut)) && lut);
        LONG channel = -1;
        lut->get_Channel(&channel);
        EXPECT_EQ(channel, 2) << "the lookup table shows the view's channel";
    }
}

// Follows the three samples of a pixel into three channels, then checks what the read attached to
// them: names in the metadata, a named set of colour maps, and the display range.
TEST_F(FormatColors, AnRgbTiffNamesItsChannelsAndShowsThemInTheirColours)
{
    WriteTiff(dir.file("rgb.tif"), PHOTOMETRIC_RGB, 3, 8);
    DocPtr doc(new CLumwiseDoc);
    doc->m_bAutoDelete = FALSE;
    Boxes boxes;
    ASSERT_TRUE(ReadThroughTheFormats(doc.get(), dir.file("rgb.tif")));
    EXPECT_EQ(doc->m_aSize[1], 3);
    ASSERT_NE(doc->m_pMetaData, nullptr);
    const char* const names[] = {"red", "green", "blue"};
    for (LONG k = 0; k < 3; ++k) {
        CComVariant name;
        // The metadata numbers channels from 1, the schemes from 0, hence k + 1. CComVariant frees
        // the string it receives, so no SysFreeString is needed here.
        doc->m_pMetaData->get_ValueByID(6, 1, k + 1, &name);
        ASSERT_EQ(name.vt, VT_BSTR) << k;
        EXPECT_EQ(Text(name.bstrVal), names[k]);
    }
    ASSERT_NE(doc->m_pColorSchemes, nullptr);
    CComPtr<IUnknown> found;
    CComPtr<IMultiColorScheme> multi;
    CComPtr<IMultiChannelColorMapCollection> maps;
    // FindColorScheme hands back an IUnknown even when asked by interface id, so the typed pointer
    // takes a second step through QueryInterface.
    ASSERT_TRUE(SUCCEEDED(doc->m_pColorSchemes->FindColorScheme(&IID_IMultiColorScheme, &found)) && found);
    ASSERT_TRUE(SUCCEEDED(found->QueryInterface(IID_IMultiColorScheme, reinterpret_cast<void**>(&multi))));
    ASSERT_TRUE(SUCCEEDED(multi->get_Maps(&maps)) && maps);
    BSTR setName = nullptr;
    maps->get_Name(&setName);
    EXPECT_EQ(Text(setName), "RGB");
    SysFreeString(setName);
    // A COLORREF holds blue, green and red from the high byte down, so 0x0000FF is red and
    // 0xFF0000 is blue.
    const COLORREF colours[] = {0x0000FF, 0x00FF00, 0xFF0000};
    for (LONG k = 0; k < 3; ++k) {
        CComPtr<IMultiChannelColorMap> map;
        ASSERT_TRUE(SUCCEEDED(maps->get_Item(k, &map)) && map);
        COLORREF colour = 0;
        map->get_Color(&colour);
        EXPECT_EQ(colour, colours[k]) << k;
    }
    EXPECT_EQ(doc->m_dLimitMin, 0.0);
    EXPECT_EQ(doc->m_dLimitMax, (3 + 2) * 16 + 2) << "the display range is the data's";
    EXPECT_NE(dynamic_cast<CTiffOptions*>(doc->m_pSaveOptions), nullptr);
    EXPECT_TRUE(boxes.texts.empty());
}

// The file's colour map has to arrive in two places, the palette of the save options and a private
// table of the document's scheme. Entry 3 is followed into both.
TEST_F(FormatColors, APaletteTiffGivesALookupTableOfItsColoursAndThePaletteToTheOptions)
{
    std::vector<uint16_t> map(768);
    for (int i = 0; i < 256; ++i) {
        // TIFF colour entries have 16 bits. For i = 3 red is 252 << 8 | 0x7F, green 1 << 8 and
        // blue 21 << 8, and the high bytes 252, 1 and 21 are expected back. The low bits of red
        // matter: dividing by 257 and cutting off would give 251.
        map[i] = static_cast<uint16_t>((255 - i) << 8 | 0x7F);
        map[256 + i] = static_cast<uint16_t>((i / 2) << 8);
        map[512 + i] = static_cast<uint16_t>(((i * 7) & 0xFF) << 8);
    }
    WriteTiff(dir.file("pal.tif"), PHOTOMETRIC_PALETTE, 1, 8, &map);
    DocPtr doc(new CLumwiseDoc);
    doc->m_bAutoDelete = FALSE;
    Boxes boxes;
    ASSERT_TRUE(ReadThroughTheFormats(doc.get(), dir.file("pal.tif")));
    EXPECT_EQ(doc->m_aSize[1], 1);
    auto* options = dynamic_cast<CTiffOptions*>(doc->m_pSaveOptions);
    ASSERT_NE(options, nullptr);
    ASSERT_NE(options->m_pCustomPal, nullptr);
    EXPECT_EQ(options->m_pCustomPal[3].peRed, 252);
    EXPECT_EQ(options->m_pCustomPal[3].peGreen, 1);
    EXPECT_EQ(options->m_pCustomPal[3].peBlue, 21);
    EXPECT_EQ(options->m_pCustomPal[3].peFlags, 0);

    IColorSchemeCollection* schemes = doc->m_pColorSchemes;
    ASSERT_NE(schemes, nullptr);
    LONG count = 0;
    schemes->get_Count(&count);
    // A palette image replaces the defaults by a scheme of its own, so the count is exactly 1 and
    // the lookup-table scheme sits at index 0, not at 1 as elsewhere.
    ASSERT_EQ(count, 1) << "one lookup-table scheme";
    CComPtr<IColorScheme> scheme;
    CComPtr<ISingleColorScheme> single;
    ASSERT_TRUE(SUCCEEDED(schemes->get_Item(0, &scheme)) && scheme);
    ASSERT_TRUE(SUCCEEDED(scheme->QueryInterface(IID_ISingleColorScheme, reinterpret_cast<void**>(&single))));
    // The table is looked up in the library private to this scheme, not in the one shared by all
    // documents.
    CComPtr<ISingleChannelColorMapCollection> own;
    ASSERT_TRUE(SUCCEEDED(single->get_PrivateColorMapLibrary(&own)) && own);
    LONG index = -1;
    EXPECT_EQ(own->FindItemByName(CComBSTR("custom"), &index), S_OK);
    CComPtr<ISingleChannelColorMap> custom;
    ASSERT_TRUE(SUCCEEDED(own->get_Item(index, &custom)) && custom);
    // The table is reached through the map and is not freed here; custom keeps the map alive while
    // its entries are read.
    RGBQUAD* table = nullptr;
    ASSERT_TRUE(SUCCEEDED(custom->get_Lut(&table)) && table);
    EXPECT_EQ(table[3].rgbRed, 252);
    EXPECT_EQ(table[3].rgbGreen, 1);
    EXPECT_EQ(table[3].rgbBlue, 21);
    EXPECT_TRUE(boxes.texts.empty());
}

// With one sample the last term of the pixel formula is 0, so the largest value is (3 + 2) * 16 =
// 80, and the range must end there rather than at 255.
TEST_F(FormatColors, AGreyTiffGetsTheLookupTableSchemeAndTheDataRange)
{
    WriteTiff(dir.file("grey.tif"), PHOTOMETRIC_MINISBLACK, 1, 8);
    DocPtr doc(new CLumwiseDoc);
    doc->m_bAutoDelete = FALSE;
    Boxes boxes;
    ASSERT_TRUE(ReadThroughTheFormats(doc.get(), dir.file("grey.tif")));
    ASSERT_NE(doc->m_pColorSchemes, nullptr);
    EXPECT_EQ(ActiveScheme(doc->m_pColorSchemes, 0), 1);
    EXPECT_EQ(doc->m_dLimitMin, 0.0);
    EXPECT_EQ(doc->m_dLimitMax, (3 + 2) * 16.0);
    EXPECT_TRUE(boxes.texts.empty());
}

// An RGB file needs three 8-bit samples and a palette file 8 bits; each case breaks one of these
// conditions. A refusal means a false result together with a message.
TEST_F(FormatColors, RgbAndPaletteTiffsWithOtherSamplesAreRefused)
{
    struct Case {
        uint16_t photometric, samples, bits;
    } cases[] = {{PHOTOMETRIC_RGB, 3, 16}, {PHOTOMETRIC_RGB, 1, 8}, {PHOTOMETRIC_PALETTE, 1, 16}};
    for (const Case& c : cases) {
        // Packs the case into one number for the failure text: RGB is 2 in the TIFF standard, so
        // three samples of 16 bits give 2316.
        SCOPED_TRACE(c.photometric * 1000 + c.samples * 100 + c.bits);
        // Three tables of 1 << bits entries: 768 for 8 bits and 196608 for 16. The larger size
        // keeps libtiff's copy inside the vector even though WriteTiff starts the tables only 256
        // entries apart.
        std::vector<uint16_t> map(3u << c.bits);
        WriteTiff(dir.file("odd.tif"), c.photometric, c.samples, c.bits,
                  c.photometric == PHOTOMETRIC_PALETTE ? &map : nullptr);
        DocPtr doc(new CLumwiseDoc);
        doc->m_bAutoDelete = FALSE;
        Boxes boxes;
        EXPECT_FALSE(ReadThroughTheFormats(doc.get(), dir.file("odd.tif")));
        EXPECT_TRUE(boxes.Saw("inconsistent data"));
    }
}

// --- Colour lines of the headers and the ICS header form of the TIFF description ---

CComPtr<IMultiColorScheme> MultiOf(IColorSchemeCollection* schemes)
{
    // Returns a null pointer when the collection has no multi-colour scheme. Callers rely on that:
    // Shown leaves out the colour part, and one test checks that the scheme has gone.
    CComPtr<IUnknown> found;
    CComPtr<IMultiColorScheme> multi;
    if (SUCCEEDED(schemes->FindColorScheme(&IID_IMultiColorScheme, &found)) && found)
        found->QueryInterface(IID_IMultiColorScheme, reinterpret_cast<void**>(&multi));
    return multi;
}

// What the schemes of a document show, as one text to compare.
std::string Shown(CLumwiseDoc* doc)
{
    // Puts the settings into one string so that two documents can be compared at once and a
    // failure shows both sides. A setting that can't be read keeps its start value and appears as
    // that in the text.
    IColorSchemeCollection* schemes = doc->m_pColorSchemes;
    if (!schemes)
        return "no schemes";
    std::string out;
    LONG count = 0, channels = 0, views = 0;
    schemes->get_Count(&count);
    schemes->get_ChannelCount(&channels);
    schemes->get_ViewCount(&views);
    out += lw::Format("schemes %d channels %d views %d;", int(count), int(channels), int(views));
    for (LONG v = 0; v < views; ++v)
        out += lw::Format(" active %d", int(ActiveScheme(schemes, v)));
    // The map colours and the flags for view 0 are added only when the scheme exists, so a lost
    // multi-colour scheme changes the text instead of stopping the helper.
    if (auto multi = MultiOf(schemes)) {
        CComPtr<IMultiChannelColorMapCollection> maps;
        multi->get_Maps(&maps);
        LONG n = 0;
        if (maps)
            maps->get_Count(&n);
        for (LONG k = 0; k < n; ++k) {
            CComPtr<IMultiChannelColorMap> map;
            COLORREF colour = 0;
            if (SUCCEEDED(maps->get_Item(k, &map)) && map)
                map->get_Color(&colour);
            out += lw::Format(" map%d=%06x", int(k), unsigned(colour));
        }
        for (LONG c = 0; c < channels; ++c) {
            LONG visible = 0;
            multi->get_Visible(0, c, &visible);
            out += lw::Format(" visible%d=%d", int(c), visible ? 1 : 0);
        }
    }
    // The lookup table is reached only while its scheme is active, so index 1 is made active for
    // the query and the old index is put back afterwards. This expects the lookup-table scheme in
    // second place.
    const LONG active = ActiveScheme(schemes, 0);
    schemes->put_ActiveColorSchemeIndex(0, 1);
    CComPtr<IViewColorScheme> lut;
    LONG channel = -1;
    if (SUCCEEDED(schemes->GetViewColorScheme(0, -1, &lut)) && lut)
        lut->get_Channel(&channel);
    out += lw::Format("; lut %s channel %d;", MapName(schemes, 0, -1).c_str(), int(channel));
    schemes->put_ActiveColorSchemeIndex(0, active);
    // Channels are bounded by the count of the collection, and a document without stretches adds
    // nothing. The values set in the raw TIFF test give \" stretch0 10 200 1.5 stretch1 11 199
    // 2.5\".
    for (LONG c = 0; doc->m_pStretches && c < channels; ++c) {
        CComPtr<IChannelStretch> stretch;
        double dark = 0, saturation = 0, gamma = 0;
        if (SUCCEEDED(doc->m_pStretches->get_Item(c, &stretch)) && stretch) {
            stretch->get_DarkLevel(&dark);
            stretch->get_Saturation(&saturation);
            stretch->get_Gamma(&gamma);
        }
        out += lw::Format(" stretch%d %g %g %g", int(c), dark, saturation, gamma);
    }
    out += lw::Format("; range %g %g", doc->m_dLimitMin, doc->m_dLimitMax);
    return out;
}

// A round trip: one document gets settings that differ from the defaults, is saved as raw TIFF and
// read into a second document, and the texts from Shown must agree.
TEST_F(FormatColors, ARawTiffWithTheIcsHeaderGivesBackTheColoursAndTheViewSettings)
{
    for (const char* key : {"RawSeries", "RgbSeries", "LutSeries", "GraySeries", "GraySeries16Bit"})
        lw::TheAppProfile().WriteProfileInt("Tiff", key, 0);
    // The conversion is chosen through the profile here, before CreateOptions runs; the later
    // tests set m_nConversion on the options object instead.
    lw::TheAppProfile().WriteProfileInt("Tiff", "Conversion", CTiffOptions::kRaw);
    lw::TheAppProfile().WriteProfileInt("Tiff", "ShowDialog", 0);
    DocPtr doc = MakeDoc(ptWord, {16, 2, 16, 16});
    ASSERT_TRUE(doc);
    Fill(doc.get());
    doc->put_ColorSchemes(nullptr);
    ViewWindow window(doc.get(), 16, 16);
    ASSERT_NE(window.view, nullptr);
    // Called once the view exists and the old collection is gone, so the defaults are made with
    // this view in place and can then be changed one by one.
    lw::SetDefaultColorSchemes(doc.get());
    IColorSchemeCollection* schemes = doc->m_pColorSchemes;
    ASSERT_NE(schemes, nullptr);
    // Non-default colours: yellow and cyan, the second channel hidden, the lookup table of the
    // second channel in the library's second table, stretches and a display range.
    auto multi = MultiOf(schemes);
    ASSERT_TRUE(multi);
    CComPtr<IMultiChannelColorMapCollection> maps;
    ASSERT_TRUE(SUCCEEDED(multi->get_Maps(&maps)) && maps);
    // In COLORREF byte order 0x00FFFF is red plus green, the yellow, and 0xFFFF00 is green plus
    // blue, the cyan.
    const COLORREF colours[] = {0x00FFFF, 0xFFFF00};
    for (LONG k = 0; k < 2; ++k) {
        CComPtr<IMultiChannelColorMap> map;
        ASSERT_TRUE(SUCCEEDED(maps->get_Item(k, &map)) && map);
        map->put_Color(colours[k]);
    }
    // The arguments are view, then channel. Hiding only channel 1 makes the two channels differ,
    // so a mix-up of their flags would show.
    multi->put_Visible(0, 1, FALSE);
    auto luts = Create<ISingleChannelColorMapLibrary>(CLSID_SingleChannelColorMapLibrary);
    CComPtr<ISingleChannelColorMap> second;
    ASSERT_TRUE(luts && SUCCEEDED(luts->get_Item(1, &second)) && second);
    // The lookup-table scheme is made active just long enough to change its map and channel. Index
    // 0 is restored afterwards, so the multi-colour scheme is the one saved as active.
    schemes->put_ActiveColorSchemeIndex(0, 1);
    CComPtr<IViewColorScheme> lut;
    ASSERT_TRUE(SUCCEEDED(schemes->GetViewColorScheme(0, -1, &lut)) && lut);
    lut->put_Map(second);
    lut->put_Channel(1);
    schemes->put_ActiveColorSchemeIndex(0, 0);
    // The count is set first so that get_Item finds a stretch for each of the two channels. The
    // values differ by channel, which would reveal a swap.
    doc->m_pStretches->put_Count(2);
    for (LONG c = 0; c < 2; ++c) {
        CComPtr<IChannelStretch> stretch;
        ASSERT_TRUE(SUCCEEDED(doc->m_pStretches->get_Item(c, &stretch)) && stretch);
        stretch->put_DarkLevel(10.0 + c);
        stretch->put_Saturation(200.0 - c);
        stretch->put_Gamma(1.5 + c);
    }
    doc->m_dLimitMin = 100;
    doc->m_dLimitMax = 3000;
    window.view->m_dZoom = 2.0;
    // Taken before the save, so it describes the document as it was set up and not as the save may
    // have left it.
    const std::string before = Shown(doc.get());

    Boxes boxes;
    const std::string path = dir.file("colours.tif");
    {
        // The format is declared before the options made from it and so is destroyed after them.
        // The block ends both before the file is opened again for the check.
        CSaveTiffFormat format;
        std::unique_ptr<CSaveOptions> options(format.CreateOptions(doc.get()));
        ASSERT_TRUE(options->OnSave(path.c_str()));
    }
    TIFF* t = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(t, nullptr);
    // The text belongs to the TIFF handle, so it has to be searched before TIFFClose.
    const char* description = nullptr;
    ASSERT_TRUE(TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &description));
    EXPECT_NE(std::string(description).find("view\tview\tcolor\tschemes"), std::string::npos);
    TIFFClose(t);

    // The receiving document has the same shape, a view of its own and no schemes. The view is
    // needed because the zoom and the channel display are restored into it.
    DocPtr back = MakeDoc(ptWord, {16, 2, 16, 16});
    ASSERT_TRUE(back);
    back->put_ColorSchemes(nullptr);
    ViewWindow other(back.get(), 16, 16);
    ASSERT_NE(other.view, nullptr);
    ASSERT_TRUE(ReadThroughTheFormats(back.get(), path));
    EXPECT_EQ(back->m_pSaveOptions, nullptr) << "the header form attaches no options";
    // The read gives the collection its true-colour scheme besides.
    std::string expected = before;
    // Replaces the nine characters of \"schemes 2\". The rest must match exactly, which also means
    // that the extra scheme comes after the other two: Shown still finds the lookup table at index
    // 1.
    expected.replace(expected.find("schemes 2"), 9, "schemes 3");
    EXPECT_EQ(Shown(back.get()), expected);
    EXPECT_DOUBLE_EQ(other.view->m_dZoom, 2.0);
    EXPECT_EQ(CheckPattern(back.get(), ptWord), "");
    // The first message is streamed only when the check fails, and then the list has at least one
    // entry, so texts[0] exists.
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
}

// Uses one ICS header twice: in the file it was written for, where it is followed, and in a file
// of smaller planes, where it must be ignored in favour of the TIFF fields.
TEST_F(FormatColors, ARawStackWhoseHeaderNoLongerFitsGetsTheDefaultSetUp)
{
    // Stacks of 20 x 20 planes come back whole with their header; a file whose ICS header describes
    // another image (as earlier writers made them, cropping the planes to 16 x 16) gets the defaults.
    for (const char* key : {"RawSeries", "RgbSeries", "LutSeries", "GraySeries", "GraySeries16Bit"})
        lw::TheAppProfile().WriteProfileInt("Tiff", key, 0);
    DocPtr doc = MakeDoc(ptByte, {8, 1, 20, 20, 2});
    ASSERT_TRUE(doc);
    Fill(doc.get());
    lw::SetDefaultColorSchemes(doc.get());
    const std::string path = dir.file("whole.tif");
    Boxes boxes;
    {
        CSaveTiffFormat format;
        std::unique_ptr<CSaveOptions> made(format.CreateOptions(doc.get()));
        auto* options = dynamic_cast<CTiffOptions*>(made.get());
        ASSERT_NE(options, nullptr);
        options->m_nConversion = CTiffOptions::kRaw;
        ASSERT_TRUE(options->OnSave(path.c_str()));
    }
    DocPtr whole(new CLumwiseDoc);
    whole->m_bAutoDelete = FALSE;
    ASSERT_TRUE(ReadThroughTheFormats(whole.get(), path));
    EXPECT_EQ(whole->m_aSize[2], 20);
    EXPECT_EQ(CheckPattern(whole.get(), ptByte), "");

    // Copied into a string that outlives the handle, as the text has to go into the second file
    // after this one is closed.
    std::string description;
    {
        TIFF* t = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(t, nullptr);
        const char* text = nullptr;
        ASSERT_TRUE(TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &text));
        description = text;
        TIFFClose(t);
    }
    const std::string cut = dir.file("cut.tif");
    {
        TIFF* t = TIFFOpen(cut.c_str(), "w");
        ASSERT_NE(t, nullptr);
        // TIFFSetField is variadic and converts nothing, so 32-bit fields are given unsigned
        // values by the u suffix.
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 16u);
        // Two planes with tiles one plane deep: each 16 x 16 plane is one tile of 256 bytes,
        // written at z = 0 and z = 1.
        TIFFSetField(t, TIFFTAG_IMAGEDEPTH, 2u);
        TIFFSetField(t, TIFFTAG_TILEDEPTH, 1u);
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16u);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        // This is the contradiction the test needs: the header speaks of 20 x 20 planes while the
        // fields above say 16 x 16.
        TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
        std::vector<BYTE> tile(256, 7);
        for (uint32_t z = 0; z < 2; ++z)
            ASSERT_GE(TIFFWriteTile(t, tile.data(), 0, 0, z, 0), 0);
        TIFFClose(t);
    }
    DocPtr back(new CLumwiseDoc);
    back->m_bAutoDelete = FALSE;
    ASSERT_TRUE(ReadThroughTheFormats(back.get(), cut));
    EXPECT_EQ(back->m_aSize[2], 16);
    ASSERT_NE(back->m_pColorSchemes, nullptr);
    EXPECT_EQ(ActiveScheme(back->m_pColorSchemes, 0), 1) << "one channel: the lookup-table scheme";
    // The header form attaches no options, as the raw round trip shows, so finding TIFF options
    // here tells that the file was read as a plain TIFF.
    EXPECT_NE(dynamic_cast<CTiffOptions*>(back->m_pSaveOptions), nullptr);
    EXPECT_TRUE(boxes.texts.empty());
}

// The table set on view 0 must end up in the file's colour map. The second table of the library is
// chosen so that the result differs from the grey ramp.
TEST_F(FormatColors, TheLookupTableConversionWritesTheFirstViewsTable)
{
    lw::TheAppProfile().WriteProfileInt("Tiff", "LutSeries", 0);
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4});
    ASSERT_TRUE(doc);
    Fill(doc.get());
    doc->put_ColorSchemes(nullptr);
    ViewWindow window(doc.get(), 16, 16);
    ASSERT_NE(window.view, nullptr);
    lw::SetDefaultColorSchemes(doc.get());
    IColorSchemeCollection* schemes = doc->m_pColorSchemes;
    ASSERT_NE(schemes, nullptr);
    auto luts = Create<ISingleChannelColorMapLibrary>(CLSID_SingleChannelColorMapLibrary);
    CComPtr<ISingleChannelColorMap> second;
    ASSERT_TRUE(luts && SUCCEEDED(luts->get_Item(1, &second)) && second);
    schemes->put_ActiveColorSchemeIndex(0, 1);
    CComPtr<IViewColorScheme> lut;
    ASSERT_TRUE(SUCCEEDED(schemes->GetViewColorScheme(0, -1, &lut)) && lut);
    lut->put_Map(second);
    // Filled before the save and used after it; second stays in scope to the end of the test and
    // keeps the table reachable.
    RGBQUAD* table = nullptr;
    ASSERT_TRUE(SUCCEEDED(second->get_Lut(&table)) && table);

    const std::string path = dir.file("lut.tif");
    Boxes boxes;
    {
        CSaveTiffFormat format;
        std::unique_ptr<CSaveOptions> made(format.CreateOptions(doc.get()));
        auto* options = dynamic_cast<CTiffOptions*>(made.get());
        ASSERT_NE(options, nullptr);
        options->m_nConversion = CTiffOptions::kLut;
        ASSERT_TRUE(options->OnSave(path.c_str()));
    }
    TIFF* t = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(t, nullptr);
    // The three tables belong to the TIFF handle, so the comparison has to finish before
    // TIFFClose.
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    ASSERT_TRUE(TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue));
    int differ = 0;
    for (int i = 0; i < 256; ++i) {
        // Each 8-bit value goes into the high byte of the 16-bit entry and the low byte stays 0,
        // so 255 is written as 65280 and not as 65535.
        EXPECT_EQ(red[i], table[i].rgbRed * 256) << i;
        EXPECT_EQ(green[i], table[i].rgbGreen * 256) << i;
        EXPECT_EQ(blue[i], table[i].rgbBlue * 256) << i;
        // Counts the entries that aren't grey. Without it a grey table on both sides would pass
        // the comparisons and prove little.
        differ += red[i] != green[i] || green[i] != blue[i];
    }
    TIFFClose(t);
    EXPECT_GT(differ, 0) << "a coloured table, not the grey ramp";
    EXPECT_TRUE(boxes.texts.empty());
}

// Feeds colour lines straight to SetColorLines, without a file. The prefix \"p\" is handed over as
// an argument, so the parser isn't tied to the prefix used in ICS headers.
TEST_F(FormatColors, ColourLinesKeepSetBordersRisingAndDropAMissingMultiColourScheme)
{
    DocPtr doc = MakeDoc(ptByte, {8, 2, 4, 4});
    ASSERT_TRUE(doc);
    doc->put_ColorSchemes(nullptr);
    // The count line starts with 2 channels, 3 views and 2 schemes. The last line describes a set
    // of three maps, each with a hexadecimal colour and, after the colon, a hexadecimal border.
    const CString lines = "p\tcolor\tschemes\trgb\tlut\n"
                          "p\tcolor\tcount\t2\t3\t2\t0\t0\t0\t0\n"
                          "p\tcolor\tmode\trgb\t0\tx\tb4\n"
                          "p\tcolor\tmode\trgb\tset\tthree\t3\t1\trgb=ff:1e\trgb=ff00:14\trgb=ff0000:96\n";
    ASSERT_TRUE(CSaveFormat::SetColorLines(doc.get(), lines, "p"));
    auto multi = MultiOf(doc->m_pColorSchemes);
    ASSERT_TRUE(multi);
    // "b4": 1011 0100 over channel 0's views, then channel 1's.
    const int expected[2][3] = {{1, 0, 1}, {1, 0, 1}};
    // The flag of channel c in view v is bit c * 3 + v from the top of the byte. Six bits are
    // used, and the last two of \"b4\" are left over.
    for (LONG c = 0; c < 2; ++c)
        for (LONG v = 0; v < 3; ++v) {
            LONG visible = -1;
            multi->get_Visible(v, c, &visible);
            EXPECT_EQ(visible != 0, expected[c][v] != 0) << c << " " << v;
        }
    CComPtr<IMultiChannelColorMapCollection> maps;
    ASSERT_TRUE(SUCCEEDED(multi->get_Maps(&maps)) && maps);
    // The borders are hexadecimal percentages: 1e is 30 and gives 0.30. 14 is 20, below its
    // predecessor, and is raised to 0.31; 96 is 150 and is held at 1.0. The borders therefore keep
    // rising and stay within 1.
    const double borders[] = {0.30, 0.31, 1.0};
    for (LONG k = 0; k < 3; ++k) {
        double border = -1;
        maps->get_MapBorder(k, &border);
        EXPECT_NEAR(border, borders[k], 1e-9) << k;
    }

    DocPtr plain = MakeDoc(ptByte, {8, 1, 4, 4});
    ASSERT_TRUE(plain);
    plain->put_ColorSchemes(nullptr);
    ASSERT_TRUE(CSaveFormat::SetColorLines(plain.get(),
                                           "p\tcolor\tschemes\tlut\np\tcolor\tcount\t1\t1\t1\t0\t0\t0\t0\n"
                                           "p\tcolor\t0\tlut\t0\t0\t1\tgrey-scale\n",
                                           "p"));
    EXPECT_FALSE(MultiOf(plain->m_pColorSchemes)) << "no mode line: the multi-colour scheme goes";
    // A text whose lines lack the \"color\" word after the prefix holds no colour lines, and the
    // call reports that by returning false.
    EXPECT_FALSE(CSaveFormat::SetColorLines(plain.get(), "p\tcount\t1\n", "p"));
}

// --- The progress of an IDS save ---

class CProgressLog : public IProgress
{
  public:
    // The reported values in order of arrival, repeats included, so the test can check the order
    // as well as the end value.
    std::vector<LONG> percents;
    // Offers no other interface, and clears the output pointer as COM requires of a failed query.
    STDMETHOD(QueryInterface)(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The object lives on the stack, so it isn't counted: AddRef and Release return fixed numbers,
    // and Release deletes nothing. It must outlive the call it is passed to.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(SetPercent)(LONG percent) override
    {
        percents.push_back(percent);
        return S_OK;
    }
};

// Saves with both values of the separate argument. The first part listens to the progress through
// CProgressLog; the second goes through the options object and looks for a window left behind.
TEST_F(FormatColors, AnIdsSaveReportsItsProgressAndLeavesNoWindow)
{
    for (bool separate : {false, true}) {
        SCOPED_TRACE(separate);
        DocPtr doc = MakeDoc(ptWord, {16, 3, 64, 32, 4});
        ASSERT_TRUE(doc);
        Fill(doc.get());
        CProgressLog log;
        ASSERT_TRUE(lw::IcsWriteData(doc.get(), dir.file("p.ids").c_str(), separate, nullptr, &log));
        // Stops here when nothing was reported, because back() on an empty vector is undefined.
        ASSERT_FALSE(log.percents.empty());
        EXPECT_EQ(log.percents.back(), 100);
        // The values must grow strictly, so a repeated percentage fails too. As the last one is
        // 100, no earlier value can lie above it.
        for (size_t i = 1; i < log.percents.size(); ++i)
            EXPECT_LT(log.percents[i - 1], log.percents[i]) << "each percent once, growing";
    }
    DocPtr doc = MakeDoc(ptByte, {8, 1, 16, 16});
    ASSERT_TRUE(doc);
    CIdsOptions options(sfList.GetAt(0), doc.get());
    Boxes boxes;
    const std::string path = dir.file("saved.ids");
    ASSERT_TRUE(options.OnSave(path.c_str()));
    // OnSave gets only the .ids path, so the header must have been written beside it under the
    // same base name.
    EXPECT_TRUE(Exists(dir.file("saved.ics")));
    // Looks for a top-level window by its exact title; null means that no window with the text
    // \"saving file\" and this path remains.
    EXPECT_EQ(::FindWindowA(nullptr, ("saving file " + path).c_str()), nullptr);
    EXPECT_TRUE(boxes.texts.empty());
}

} // namespace

// --- Lookup tables, true colours and older lines in the header ---

// The header of an ICS file of a two-channel document whose view colour lines are those given
// (the written ones when lines is null).
std::string HeaderWith(TempDir& dir, const char* name, const std::string* lines)
{
    // The document is really saved first, so the header is complete and only its view colour lines
    // need exchanging. The .ids file stays beside it for the read that follows.
    DocPtr doc = MakeDoc(ptByte, {8, 2, 4, 4});
    Fill(doc.get());
    doc->put_ColorSchemes(nullptr);
    lw::SetDefaultColorSchemes(doc.get());
    const std::string base = dir.file(name);
    std::string header = base + ".ics";
    // EXPECT is used because the fatal ASSERT forms contain a plain return and can't stand in a
    // function that returns a string.
    EXPECT_EQ(doc->IcsWrite(header.data(), 1, 0, 0, 0), 1);
    EXPECT_TRUE(lw::IcsWriteData(doc.get(), (base + ".ids").c_str(), false));
    // Set again because IcsWrite was given the writable buffer of this string; the path used below
    // then doesn't depend on what it left there.
    header = base + ".ics";
    if (lines) {
        std::string text = ReadFile(header), kept;
        for (size_t at = 0; at < text.size();) {
            // When the last line has no newline, find returns npos and the minimum takes the end
            // of the text instead. Then at moves past the size and the loop ends.
            const size_t end = std::min(text.find('\n', at), text.size());
            const std::string line = text.substr(at, end - at);
            // rfind with position 0 tests whether the line begins with the text. The \"end\" line
            // is dropped too and written again last, so that the new lines stand before it.
            if (line.rfind("view\tview\tcolor\t", 0) != 0 && line.rfind("end", 0) != 0)
                kept += line + "\n";
            at = end + 1;
        }
        WriteFile(header, kept + *lines + "end\n");
    }
    return header;
}

LONG TableIndex(ISingleChannelColorMapLibrary* library, const char* name)
{
    LONG index = -1;
    // Only S_OK counts as found; another success code doesn't. The index is set back to -1 in case
    // the failed search wrote to it, so callers can test for a value below 0.
    if (library->FindItemByName(CComBSTR(name), &index) != S_OK)
        index = -1;
    return index;
}

// Adds a table to the shared library, writes a header that contains it, removes it and reads the
// header. If the table is there again, it must have come from the header.
TEST_F(FormatColors, ANamedLookupTableOfTheLibraryComesBackFromTheHeaderWithAllItsPoints)
{
    auto library = Create<ISingleChannelColorMapLibrary>(CLSID_SingleChannelColorMapLibrary);
    ASSERT_TRUE(library);
    // Red has the full 256 points and falls as the index rises: index 200 has the value 55. Green
    // has two points and blue one, so long, short and minimal lists are all covered.
    std::vector<tagLutPoint> points(256);
    for (int k = 0; k < 256; ++k)
        points[static_cast<size_t>(k)] = {static_cast<BYTE>(k), static_cast<BYTE>(255 - k)};
    tagLutPoint two[2] = {{0, 0}, {255, 128}}, one[1] = {{0, 7}};
    tagLutDescriptor lut{256, points.data(), 2, two, 1, one};
    auto table = Create<ISingleChannelColorMap>(CLSID_SingleChannelColorMap);
    ASSERT_TRUE(table);
    table->put_Name(CComBSTR("falling"));
    table->put_LutDescriptor(&lut);
    library->AddItem(table);
    const std::string header = HeaderWith(dir, "tables", nullptr);
    // The line gives the colour, the number of points and then index and value of each point: 2,
    // then 0 0 and 255 128.
    EXPECT_NE(ReadFile(header).find("view\tview\tcolor\tlib\tlut\tfalling\tgreen\t2\t0\t0\t255\t128\n"),
              std::string::npos)
        << ReadFile(header);
    library->RemoveItem(TableIndex(library, "falling"));
    ASSERT_LT(TableIndex(library, "falling"), 0);

    DocPtr doc = MakeDoc(ptByte, {8, 2, 4, 4});
    doc->put_ColorSchemes(nullptr);
    ViewWindow window(doc.get(), 16, 16);
    ASSERT_TRUE(ReadThroughTheFormats(doc.get(), header));
    const LONG index = TableIndex(library, "falling");
    ASSERT_GE(index, 0);
    CComPtr<ISingleChannelColorMap> back;
    ASSERT_TRUE(SUCCEEDED(library->get_Item(index, &back)) && back);
    // Starts out zeroed. The point arrays that come back belong to the caller and are freed with
    // CoTaskMemFree further down.
    tagLutDescriptor read{};
    ASSERT_TRUE(SUCCEEDED(back->get_LutDescriptor(&read)));
    EXPECT_EQ(read.redCount, 256);
    EXPECT_EQ(read.greenCount, 2);
    EXPECT_EQ(read.blueCount, 1);
    // The count check above doesn't stop the test, so entry 200 is read only when the array is
    // known to be long enough.
    if (read.redCount == 256) {
        EXPECT_EQ(read.redPoints[200].lutIndex, 200);
        EXPECT_EQ(read.redPoints[200].lutValue, 55);
    }
    ::CoTaskMemFree(read.redPoints);
    ::CoTaskMemFree(read.greenPoints);
    ::CoTaskMemFree(read.bluePoints);
    // The library outlives this test, so the table is taken out again to leave the library as it
    // was found.
    library->RemoveItem(index);
}

TEST_F(FormatColors, ALookupTableWithABadPointListIsNotAdded)
{
    auto library = Create<ISingleChannelColorMapLibrary>(CLSID_SingleChannelColorMapLibrary);
    ASSERT_TRUE(library);
    // The first case announces two points, which take four numbers, but gives three. The second
    // goes past the 256 indices a table has.
    const char* cases[] = {
        "view\tview\tcolor\tlib\tlut\tbad\tred\t2\t0\t0\t255\n", // one number short
        "view\tview\tcolor\tlib\tlut\tbad\tred\t257\n",          // above 256 points
    };
    for (const char* bad : cases) {
        SCOPED_TRACE(bad);
        // The green and blue lines are well formed, so only the red line can cause the rejection,
        // and good lines after it must not bring the table in. The read itself still succeeds.
        const std::string lines = "view\tview\tcolor\tschemes\trgb\tlut\n" + std::string(bad) +
                                  "view\tview\tcolor\tlib\tlut\tbad\tgreen\t1\t0\t0\n"
                                  "view\tview\tcolor\tlib\tlut\tbad\tblue\t1\t0\t0\n";
        const std::string header = HeaderWith(dir, "bad", &lines);
        DocPtr doc = MakeDoc(ptByte, {8, 2, 4, 4});
        doc->put_ColorSchemes(nullptr);
        ViewWindow window(doc.get(), 16, 16);
        ASSERT_TRUE(ReadThroughTheFormats(doc.get(), header));
        EXPECT_LT(TableIndex(library, "bad"), 0);
    }
}

// Shows where the read takes wavelength and width from, and what stands in when a list is missing.
// The name of each map carries its wavelength rounded to whole nanometres, so 561.5 becomes \"562
// nm\".
TEST_F(FormatColors, TheTrueColourSchemeGetsAMapPerChannelAtItsWavelength)
{
    // Listed wavelengths are used as they are; otherwise the range is divided among the channels,
    // so origin 500 and scale 100 give 500 and 500 + 100 / 2 = 550. Listed widths win over the
    // single width, and with neither the width is 1.
    struct Case {
        std::vector<float> wavelengths, widths;
        double width;
        const char* names[2];
        double expectedWidths[2];
    } cases[] = {
        {{488.0f, 561.5f}, {}, 0.0, {"488 nm", "562 nm"}, {1.0, 1.0}},
        {{}, {20.0f, 30.0f}, 5.0, {"500 nm", "550 nm"}, {20.0, 30.0}},
        {{}, {}, 5.0, {"500 nm", "550 nm"}, {5.0, 5.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names[0]);
        DocPtr doc = MakeDoc(ptByte, {8, 2, 4, 4});
        doc->put_ColorSchemes(nullptr);
        doc->m_dOrigin[1] = 500.0;
        doc->m_dScale[1] = 100.0;
        for (float w : c.wavelengths)
            doc->m_aPosition[1].Add(w);
        for (float w : c.widths)
            doc->m_aSampleWidth[1].Add(w);
        doc->m_dSampleWidth[1] = c.width;
        // The line names only the other two schemes, yet the true-colour scheme is expected in the
        // collection afterwards.
        ASSERT_TRUE(CSaveFormat::SetColorLines(doc.get(), "p\tcolor\tschemes\trgb\tlut\n", "p"));
        CComPtr<IUnknown> found;
        CComPtr<ITrueColorScheme> scheme;
        ASSERT_TRUE(SUCCEEDED(doc->m_pColorSchemes->FindColorScheme(&IID_ITrueColorScheme, &found)) && found);
        found->QueryInterface(IID_ITrueColorScheme, reinterpret_cast<void**>(&scheme));
        CComPtr<ITrueChannelColorMapCollection> maps;
        ASSERT_TRUE(scheme && SUCCEEDED(scheme->get_Maps(&maps)) && maps);
        LONG count = 0;
        maps->get_Count(&count);
        // Fatal, because the loop below asks for a map for each of the two channels.
        ASSERT_EQ(count, 2);
        for (LONG i = 0; i < 2; ++i) {
            CComPtr<ITrueChannelColorMap> map;
            ASSERT_TRUE(SUCCEEDED(maps->get_Item(i, &map)) && map);
            BSTR name = nullptr;
            map->get_Name(&name);
            EXPECT_EQ(Text(name), c.names[i]);
            SysFreeString(name);
            double width = 0.0;
            map->get_Width(&width);
            EXPECT_DOUBLE_EQ(width, c.expectedWidths[i]);
        }
    }
}

// Needs a valid map, as it makes no null check; the caller asserts the pointer first.
std::string NameOfMap(IMultiChannelColorMap* map)
{
    BSTR name = nullptr;
    map->get_Name(&name);
    const std::string text = Text(name);
    SysFreeString(name);
    return text;
}

// The name of the multi-channel library's map k.
std::string LibraryMapName(LONG k)
{
    // Gives an empty string when the library or its entry k can't be had, which the test treats as
    // a fatal failure before it builds its cases.
    auto library = Create<IMultiChannelColorMapLibrary>(CLSID_MultiChannelColorMapLibrary);
    CComPtr<IMultiChannelColorMap> map;
    if (!library || FAILED(library->get_Item(k, &map)) || !map)
        return std::string();
    BSTR name = nullptr;
    map->get_Name(&name);
    const std::string text = Text(name);
    SysFreeString(name);
    return text;
}

// Puts three older spellings of the colour lines into a current header and checks maps and flags
// after the read. Names are taken from the library at run time, so no fixed set of colours is
// assumed.
TEST_F(FormatColors, OlderColourLinesOfTheHeaderAreRead)
{
    // The library's own multi-channel maps, which the old lines add to.
    CComPtr<IMultiChannelColorMapLibrary> shared = g_pMCCMLib;
    // The global pointer is needed only for this test if nobody set it: Detach hands the reference
    // over to it, and the end of the test releases it and restores null. An existing library is
    // left in place.
    if (!g_pMCCMLib)
        g_pMCCMLib = Create<IMultiChannelColorMapLibrary>(CLSID_MultiChannelColorMapLibrary).Detach();
    // The cases keep c_str() pointers into these two strings, so both must stay unchanged as long
    // as the cases are used.
    const std::string first = LibraryMapName(0), second = LibraryMapName(1);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // In the first case the unknown name \"none such\" has to come out as the library's first map,
    // and the lines with 1 and 0 show and hide channels 0 and 1. In the last, each map name is
    // followed by its flag, so 0 hides channel 0 and 1 shows channel 1.
    struct Case {
        const char* name;
        std::string lines;
        const char* maps[2]; // the multi-colour scheme's maps after the read (null: not checked)
        bool visible[2];     // channels 0 and 1 in view 0
    } cases[] = {
        {"map names and a line of view bytes per channel",
         "view\tview\tcolor\tschemes\tlut\trgb\ttrue\n"
         "view\tview\tcolor\tcount\t2\t1\t3\t0\t0\t0\t0\n"
         "view\tview\tcolor\tmode\trgb\t0\t2\t" +
             second +
             "\tnone such\nview\tview\t1\nview\tview\t0\n"
             "view\tview\tcolor\tview\tactive\t0\n",
         {second.c_str(), first.c_str()},
         {true, false}},
        {"two flag texts after g",
         "view\tview\tcolor\tschemes\trgb\tlut\n"
         "view\tview\tcolor\tcount\t2\t1\t2\t0\t0\t0\t0\n"
         "view\tview\tcolor\tmode\trgb\t0\tg\tC\t4\n"
         "view\tview\tcolor\tview\tactive\t0\n",
         {nullptr, nullptr},
         {false, true}},
        {"a colour map of the old library and the oldest per-channel form",
         "view\tview\tcolor\tschemes\trgb\tlut\n"
         "view\tview\tcolor\tlib\trgb\told-violet\t16711935\t1\n"
         "view\tview\tcolor\tcount\t2\t1\t2\t0\t0\t0\t0\n"
         "view\tview\tcolor\t0\trgb\t0\told-violet\t0\t" +
             first + "\t1\nview\tview\tcolor\tview\tactive\t0\n",
         {"old-violet", first.c_str()},
         {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string header = HeaderWith(dir, "old", &c.lines);
        DocPtr doc = MakeDoc(ptByte, {8, 2, 4, 4});
        doc->put_ColorSchemes(nullptr);
        ViewWindow window(doc.get(), 16, 16);
        ASSERT_TRUE(ReadThroughTheFormats(doc.get(), header));
        IColorSchemeCollection* schemes = doc->m_pColorSchemes;
        ASSERT_NE(schemes, nullptr);
        auto multi = MultiOf(schemes);
        ASSERT_TRUE(multi) << "the file describes the multi-colour scheme";
        EXPECT_EQ(ActiveScheme(schemes, 0), 0) << "the first identifier is the multi-colour scheme";
        CComPtr<IMultiChannelColorMapCollection> maps;
        ASSERT_TRUE(SUCCEEDED(multi->get_Maps(&maps)) && maps);
        for (LONG k = 0; k < 2; ++k) {
            LONG visible = -1;
            multi->get_Visible(0, k, &visible);
            EXPECT_EQ(visible != 0, c.visible[k]) << k;
            // The visibility check comes before this skip, so the case that names no maps still
            // has its flags tested.
            if (!c.maps[k])
                continue;
            CComPtr<IMultiChannelColorMap> map;
            ASSERT_TRUE(SUCCEEDED(maps->get_Item(k, &map)) && map);
            EXPECT_EQ(NameOfMap(map), c.maps[k]) << k;
        }
    }
    // Takes a reference of its own before the global one is released, so the entries the read
    // added can still be examined.
    CComPtr<IMultiChannelColorMapLibrary> library = g_pMCCMLib;
    if (!shared) {
        g_pMCCMLib->Release();
        g_pMCCMLib = nullptr;
    }
    LONG index = -1;
    ASSERT_EQ(library->FindItemByName(CComBSTR("old-violet"), &index), S_OK);
    CComPtr<IMultiChannelColorMap> violet;
    ASSERT_TRUE(SUCCEEDED(library->get_Item(index, &violet)) && violet);
    COLORREF colour = 0;
    LONG invert = 0;
    violet->get_Color(&colour);
    violet->get_InvertOverload(&invert);
    // 16711935 is 0xFF00FF, full red and full blue. The number and the 1 after it in the \"lib\"
    // line must come back as the colour and the invert setting.
    EXPECT_EQ(colour, COLORREF(16711935));
    EXPECT_EQ(invert, 1);
    // Removes the map that the read added, so later tests that use this library don't find it.
    library->RemoveItem(index);
}
