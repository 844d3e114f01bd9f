// TIFF reading: the project's own files read back in every conversion and layout, files made by
// libtiff's tiffcp (other compressions, tiles, separate planes), the ICS header form of the
// description, series lists with either line end, and damaged files refused without a crash.

#include "DocTestUtil.h"
#include "IcsTestUtil.h"
#include "PixelWalk.h"
#include "TempDir.h"
#include "TiffTestUtil.h"

#include "win32/appprofile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

namespace
{

using namespace lw::test;

// Whatever a test saves through SaveTiff depends on stored settings, so the saving tests call this
// first. It also puts back compression, grey channel and data conversion, so that a value set by
// an earlier test does not leak into the next one. The "Predictor" key is not among them: a test
// that changes it has to restore it itself.
void Settings(int conversion, int byteOrder = 1, int series = 0)
{
    // The same series flag goes under all five keys, so a caller need not know which key its
    // conversion looks at.
    for (const char* key : {"RawSeries", "RgbSeries", "LutSeries", "GraySeries", "GraySeries16Bit"})
        SetTiff(key, series);
    SetTiff("Conversion", conversion);
    SetTiff("ByteOrder", byteOrder);
    // The values of this key are TIFF's own compression codes, as the test that stores
    // COMPRESSION_LZW here shows; 1 is COMPRESSION_NONE.
    SetTiff("Compression", 1);
    SetTiff("GrayChannel", 1);
    SetTiff("DataConversionMode", 0);
}

// Reads a TIFF file or a .tsr list straight through the format class, without the document's own
// open path. A refusal gives a null pointer, and the half-filled document goes away with its
// DocPtr. Inside this namespace the plain name Read means this function; the ICS reader of the
// test helpers has to be called as lw::test::Read.
DocPtr Read(const std::string& path)
{
    DocPtr doc(new CLumwiseDoc);
    // The DocPtr owns the document, so the framework must not delete it as well when it is closed.
    doc->m_bAutoDelete = FALSE;
    CSaveTiffFormat format;
    if (!format.ReadDocument(doc.get(), path.c_str()))
        return nullptr;
    return doc;
}

// Each case is filled with the test pattern, saved, read back and compared in type, sizes and
// samples. The cases mix pixel types, channel counts, both byte orders, single pictures, stacks
// and series, with one stack of large planes.
TEST(TiffRead, RawFilesReadBackAsTheyWereWritten)
{
    struct Case {
        int type;
        // Bits per sample, then channels, x, y and, for a stack, z: the order of m_aSize. {16, 2,
        // 9, 5} is one picture of 9 x 5 pixels with two 16-bit channels.
        std::vector<int> sizes;
        int byteOrder;
        int series;
    } cases[] = {
        {ptWord, {16, 2, 9, 5}, 1, 0},       {ptFloat, {32, 1, 6, 4}, 2, 0},
        {ptShort, {16, 3, 16, 16, 4}, 1, 0}, {ptByte, {8, 1, 16, 16, 3}, 2, 1},
        {ptDouble, {64, 1, 5, 3}, 1, 0},     {ptLong, {32, 2, 16, 32, 2}, 2, 0},
        {ptChar, {8, 1, 16, 16, 12}, 1, 1},  {ptWord, {16, 1, 1024, 1024, 3}, 1, 0},
    };
    for (const Case& c : cases) {
        Settings(CTiffOptions::kRaw, c.byteOrder, c.series);
        DocPtr doc = MakeDoc(c.type, c.sizes);
        ASSERT_TRUE(doc);
        Fill(doc.get());
        TempDir dir;
        Boxes boxes;
        ASSERT_TRUE(SaveTiff(doc.get(), dir.file("r.tif")));
        // A series is saved under the name of a .tif file but opened through the list of the same
        // base name, which names the single files.
        const std::string name = c.series ? dir.file("r.tsr") : dir.file("r.tif");
        DocPtr back = Read(name);
        ASSERT_TRUE(back) << (boxes.texts.empty() ? "" : boxes.texts[0]);
        EXPECT_EQ(back->m_nDataType, c.type);
        // Starts at 1 because entry 0 holds the bits per sample, which the type check above
        // already covers.
        for (size_t a = 1; a < c.sizes.size(); ++a)
            EXPECT_EQ(back->m_aSize[a], c.sizes[a]) << a;
        EXPECT_EQ(CheckPattern(back.get(), c.type), "");
        // A read without trouble must not show a box either. The text after << is evaluated only
        // when the check fails, so texts[0] is touched only when there is a text.
        EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
    }
}

// Takes the way of the application instead of calling the format class: the formats are
// registered, the document saves with one of them, and a second document has to find the right
// format for the file by itself.
TEST(TiffRead, TheDocumentOpensAndSavesTiffThroughTheFormatList)
{
    lw::RegisterFileFormats();
    Settings(CTiffOptions::kRaw);
    DocPtr doc = MakeDoc(ptWord, {16, 2, 16, 16, 2});
    Fill(doc.get());
    TempDir dir;
    Boxes boxes;
    // Entry 1 is taken to be the TIFF format, so this test depends on the order in which
    // RegisterFileFormats fills the list.
    doc->SetSaveFormat(sfList.GetAt(1));
    ASSERT_TRUE(doc->OnSaveDocument(dir.file("o.tif").c_str()));
    DocPtr back(new CLumwiseDoc);
    back->m_bAutoDelete = FALSE;
    ASSERT_TRUE(back->OnOpenDocument(dir.file("o.tif").c_str()));
    EXPECT_EQ(CheckPattern(back.get(), ptWord), "");
    // Opening must also leave TIFF save options behind in the document, not just the samples.
    ASSERT_NE(back->m_pSaveOptions, nullptr);
    EXPECT_TRUE(back->m_pSaveOptions->IsTiffOptions());
    // Both documents go before the list is emptied, since doc was handed one of its entries.
    // Clearing the list keeps the registration from reaching into later tests.
    back.reset();
    doc.reset();
    sfList.Clear();
}

// The grey conversion lays the planes of a stack out side by side in one picture, and the reader
// has to cut that picture up again. Read as a plain picture it would be wider than one plane and
// have no depth.
TEST(TiffRead, MosaicsGiveTheirPlanesBack)
{
    Settings(CTiffOptions::kGray8);
    DocPtr doc = MakeDoc(ptByte, {8, 1, 16, 16, 5});
    Fill(doc.get());
    TempDir dir;
    Boxes boxes;
    ASSERT_TRUE(SaveTiff(doc.get(), dir.file("m.tif")));
    DocPtr back = Read(dir.file("m.tif"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_aSize[2], 16);
    // Five is prime, so a grid with more than one row and more than one column has at least one
    // cell to spare. Such a cell must not come back as a sixth plane.
    EXPECT_EQ(back->m_aSize[4], 5);
    EXPECT_EQ(CheckPattern(back.get(), ptByte), "");
}

// Scale and origin have to survive the way through the file. 0.25 and 3.5 have exact binary forms,
// so a difference after reading points to the reader or writer and not to rounding of the test's
// own values.
TEST(TiffRead, TheIcsHeaderInTheDescriptionGivesTheDocumentBack)
{
    Settings(CTiffOptions::kRaw);
    DocPtr doc = MakeDoc(ptWord, {16, 1, 16, 16, 2});
    Fill(doc.get());
    doc->m_dScale[2] = 0.25;
    doc->m_dOrigin[3] = 3.5;
    TempDir dir;
    Boxes boxes;
    ASSERT_TRUE(SaveTiff(doc.get(), dir.file("h.tif")));
    DocPtr back = Read(dir.file("h.tif"));
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->m_dScale[2], 0.25);
    EXPECT_DOUBLE_EQ(back->m_dOrigin[3], 3.5);
}

// One list is the writer's own, the other is written here with CR LF. If the CR stayed on the
// name, the reader would look for "s_0.tif" followed by a control character and find nothing.
TEST(TiffRead, SeriesListsReadWithEitherLineEnd)
{
    Settings(CTiffOptions::kGray16, 1, 1);
    DocPtr doc = MakeDoc(ptByte, {8, 1, 16, 16, 3});
    Fill(doc.get());
    TempDir dir;
    Boxes boxes;
    ASSERT_TRUE(SaveTiff(doc.get(), dir.file("s.tif")));
    WriteFile(dir.file("crlf.tsr"), "s_0.tif\r\ns_1.tif\r\ns_2.tif\r\n");
    for (const char* list : {"s.tsr", "crlf.tsr"}) {
        DocPtr back = Read(dir.file(list));
        ASSERT_TRUE(back) << list;
        // The document was saved from 8-bit samples, but the 16-bit grey conversion wrote words,
        // and the reader reports what the files hold.
        EXPECT_EQ(back->m_nDataType, ptWord);
        EXPECT_EQ(back->m_aSize[4], 3);
    }
    // A list naming a missing file, or files that do not match, is refused.
    WriteFile(dir.file("bad.tsr"), "s_0.tif\nmissing.tif\n");
    // The first name in this list is good. The whole list is refused all the same, instead of
    // giving a document with one plane.
    EXPECT_FALSE(Read(dir.file("bad.tsr")));
    EXPECT_TRUE(boxes.Saw("cannot be read as tiff"));
}

// tiffcp rewrites a file of our own in layouts that our writer may not choose itself: other
// codecs, strip heights, tiles, byte order and separate planes. The samples must come out the same
// in every case listed.
TEST(TiffRead, FilesMadeByTiffcpOpenOrAreRefusedClearly)
{
    if (!HasTool("tiffcp"))
        GTEST_SKIP() << "tiffcp (libtiff-tools) is missing";
    Settings(CTiffOptions::kRaw);
    TempDir dir;
    Boxes boxes;
    // tiffcp separates the planes of 8-bit samples only.
    struct Case {
        int type;
        const char* options;
    } cases[] = {
        {ptWord, "-c lzw"}, {ptWord, "-c lzw:2"},       {ptWord, "-c packbits"},
        {ptWord, "-c zip"}, {ptWord, "-t -w 16 -l 16"}, {ptWord, "-r 3"},
        {ptWord, "-B"},     {ptByte, "-p separate"},    {ptByte, "-t -w 16 -l 16 -p separate -c packbits"}};
    for (const Case& c : cases) {
        // A single picture of 40 x 33 with two channels. With tiles of 16 x 16 it needs three
        // across and three down, and the last column and row of tiles are partly padding: 8
        // columns and 1 row of them belong to the picture.
        DocPtr doc = MakeDoc(c.type, {c.type == ptByte ? 8 : 16, 2, 40, 33});
        Fill(doc.get());
        ASSERT_TRUE(SaveTiff(doc.get(), dir.file("src.tif")));
        const std::string out = dir.file("cp.tif");
        // Without this, a failing tiffcp could leave the result of the previous case behind, and
        // the test would read that one and pass.
        std::remove(out.c_str());
        // What the tool printed is kept so that a failure shows its words next to the reader's own
        // message.
        const std::string said =
            Shell(std::string("tiffcp ") + c.options + " '" + dir.file("src.tif") + "' '" + out + "'");
        DocPtr back = Read(out);
        ASSERT_TRUE(back) << c.options << ": " << (boxes.texts.empty() ? "" : boxes.texts.back()) << "\n"
                          << said;
        EXPECT_EQ(back->m_aSize[1], 2) << c.options;
        EXPECT_EQ(back->m_aSize[2], 40) << c.options;
        EXPECT_EQ(CheckPattern(back.get(), c.type), "") << c.options;
    }
    // Bilevel pictures have no pixel type here: the format's own refusal.
    {
        // Eight pixels of one bit fill one byte, hence the row buffer of a single byte that is
        // written twice.
        TIFF* t = TIFFOpen(dir.file("bw.tif").c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2u);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        BYTE row[1] = {0xA5};
        TIFFWriteScanline(t, row, 0, 0);
        TIFFWriteScanline(t, row, 1, 0);
        TIFFClose(t);
    }
    // Boxes from the cases above are dropped, so that the check below speaks of this file alone.
    boxes.texts.clear();
    EXPECT_FALSE(Read(dir.file("bw.tif")));
    // The file has no sample format tag. TIFF's default for it is 1, unsigned integers, and that
    // is the number the message shows.
    EXPECT_TRUE(boxes.Saw("Tiff error: can't read sample format 1 with 1 bits"))
        << (boxes.texts.empty() ? "" : boxes.texts[0]);
}

// Builds a list of broken variants of one good file, reads each of them and expects either a
// document or a refusal with a message. That the loop comes to its end is the check against
// crashes and hangs.
TEST(TiffRead, DamagedFilesAreRefusedWithoutACrash)
{
    Settings(CTiffOptions::kRaw);
    DocPtr doc = MakeDoc(ptWord, {16, 1, 16, 16, 2});
    Fill(doc.get());
    TempDir dir;
    Boxes boxes;
    ASSERT_TRUE(SaveTiff(doc.get(), dir.file("ok.tif")));
    const std::string good = ReadFile(dir.file("ok.tif"));
    // The samples alone take 16 x 16 x 2 planes x 2 bytes = 1024 bytes without compression, so the
    // cut at byte 300 further down lies well inside the file.
    ASSERT_GT(good.size(), 200u);
    // The directory's offset sits at byte 4 (little-endian).
    uint32_t ifd = 0;
    // Copied with memcpy because the bytes of a string carry no alignment for a uint32_t. The
    // value comes out right on a little-endian machine, as the file was saved with byte order 1.
    std::memcpy(&ifd, good.data() + 4, 4);
    std::vector<std::pair<std::string, std::string>> damaged = {
        {"empty", ""},
        {"no magic", "XX" + good.substr(2)},
        {"header only", good.substr(0, 8)},
        {"truncated in the data", good.substr(0, 300)},
        {"truncated in the directory", good.substr(0, ifd + 20)},
        {"without the last bytes", good.substr(0, good.size() - 4)},
    };
    {
        std::string bad = good;
        // Just below 2^31, so it stays positive even in a signed 32-bit offset, yet lies far
        // outside a file of this size.
        const uint32_t far = 0x7fffff00;
        std::memcpy(&bad[4], &far, 4);
        damaged.push_back({"directory beyond the end", bad});
    }
    {
        // Every entry's value pointing far beyond the file.
        std::string bad = good;
        uint16_t entries = 0;
        // A classic directory is a 2-byte count followed by entries of 12 bytes: tag at 0, type at
        // 2, count at 4, value or offset at 8. The loop below relies on this; entry 2, for
        // example, starts at ifd + 2 + 24.
        std::memcpy(&entries, &bad[ifd], 2);
        for (uint16_t e = 0; e < entries; ++e) {
            const size_t at = ifd + 2 + e * 12u;
            uint16_t tag = 0;
            std::memcpy(&tag, &bad[at], 2);
            // Both tags are looked for, so the damage does not depend on whether the writer chose
            // tiles or strips.
            if (tag == TIFFTAG_TILEOFFSETS || tag == TIFFTAG_STRIPOFFSETS) {
                const uint32_t far = 0x10000000;
                // With a single tile or strip this field is the position of the data; with more of
                // them it is the position of the table of positions. Either way it now points to
                // byte 268435456, outside the file.
                std::memcpy(&bad[at + 8], &far, 4);
            }
        }
        damaged.push_back({"offsets beyond the end", bad});
    }
    for (int seed = 1; seed <= 40; ++seed) {
        // Bytes of the directory overwritten at places that differ by seed.
        std::string bad = good;
        for (int k = 0; k < 6; ++k) {
            // The multipliers spread the places but give the same ones in every run, so a failing
            // seed can be repeated. The modulo keeps the place between the start of the directory
            // and the last byte of the file.
            const size_t at = ifd + ((seed * 7919u + k * 104729u) % (good.size() - ifd));
            // The mask runs from 0x5a + 1 + 0 = 91 to 0x5a + 40 + 5 = 135. It is never zero, so
            // each step really changes the byte it hits.
            bad[at] = static_cast<char>(bad[at] ^ (0x5a + seed + k));
        }
        damaged.push_back({"scrambled directory " + std::to_string(seed), bad});
    }
    // Counts every refused variant. The six entries of the list above, the far directory and the
    // far offsets make the eight that are expected at the least; scrambled files that are refused
    // add to the number.
    int refused = 0;
    for (const auto& [what, bytes] : damaged) {
        const std::string path = dir.file("bad.tif");
        WriteFile(path, bytes);
        boxes.texts.clear();
        DocPtr back = Read(path);
        if (!back) {
            ++refused;
            // A refusal must be explained to the user. The text is either the general one for a
            // file that libtiff cannot open or the format's own error, depending on how far the
            // reader came.
            EXPECT_TRUE(boxes.Saw("cannot be read as tiff") || boxes.Saw("Tiff error: ")) << what;
        }
    }
    // The structural damage is always refused; scrambled bytes may leave a readable file.
    EXPECT_GE(refused, 8);
    // A FIFO is never opened.
    ASSERT_EQ(::mkfifo(dir.file("fifo.tif").c_str(), 0600), 0);
    boxes.texts.clear();
    // Opening a FIFO for reading blocks until someone opens it for writing. Nobody does here, so a
    // reader that did not look at the kind of file first would hang the test.
    EXPECT_FALSE(Read(dir.file("fifo.tif")));
    EXPECT_TRUE(boxes.Saw("no regular file"));
}

} // namespace

namespace
{

using namespace lw::test;

// A small file made with libtiff: every page holds value(page, x, y) in 8-bit samples.
struct Fixture {
    uint32_t width = 8, height = 4;
    uint16_t bits = 8, format = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE;
    // Pages of one file; each becomes a directory of its own, and Value gets the page number so
    // that pages can be told apart.
    int pages = 1;
    // The two belong together: Write chooses tiles by tileWidth, but its loop steps down the page
    // by tileLength, so a zero there would never reach the end. TIFF wants both to be multiples of
    // 16.
    uint32_t tileWidth = 0, tileLength = 0; // tiled when set
    bool depthField = false;
    // Asked once for every page. An empty string means that the page gets no description tag at
    // all, which is not the same as an empty description.
    std::function<std::string(int)> description = [](int) { return std::string(); };
    // The default looks up width when it is called, so setting width later still counts. It
    // captures this, so a copy of a Fixture would go on asking the original; the tests use each
    // one where it was made.
    std::function<uint32_t(int)> pageWidth = [this](int) { return width; };
    // XResolution, YResolution and ResolutionUnit, when a unit is set.
    float xResolution = 0, yResolution = 0;
    // Zero leaves out all three resolution tags, also when xResolution and yResolution are set.
    uint16_t resolutionUnit = 0;

    // Writes the pages one after the other, with tags set before the pixels because libtiff needs
    // sizes, sample layout and compression to encode them. Returns false as soon as libtiff
    // refuses to open the file or to write a tile, a row or a directory.
    bool Write(const std::string& path) const
    {
        TIFF* t = TIFFOpen(path.c_str(), "w");
        if (!t)
            return false;
        for (int p = 0; p < pages; ++p) {
            const uint32_t w = pageWidth(p);
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
            TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, format);
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            if (depthField)
                TIFFSetField(t, TIFFTAG_IMAGEDEPTH, 1u);
            if (resolutionUnit) {
                TIFFSetField(t, TIFFTAG_XRESOLUTION, xResolution);
                TIFFSetField(t, TIFFTAG_YRESOLUTION, yResolution);
                TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, resolutionUnit);
            }
            if (pages > 1)
                TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            const std::string d = description(p);
            if (!d.empty())
                TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, d.c_str());
            // For samples wider than a byte, the first byte alone carries Value and the rest stay
            // zero from the vector. A 64-bit sample takes 8 bytes, one set and seven zero.
            const size_t bytes = bits / 8;
            if (tileWidth) {
                TIFFSetField(t, TIFFTAG_TILEWIDTH, tileWidth);
                TIFFSetField(t, TIFFTAG_TILELENGTH, tileLength);
                std::vector<BYTE> tile(tileWidth * tileLength * bytes);
                for (uint32_t y = 0; y < height; y += tileLength)
                    for (uint32_t x = 0; x < w; x += tileWidth) {
                        // The whole tile is filled, also the part past the right or lower edge of
                        // the page, with the values that Value gives for those positions.
                        for (uint32_t r = 0; r < tileLength; ++r)
                            for (uint32_t c = 0; c < tileWidth; ++c)
                                tile[(r * tileWidth + c) * bytes] = Value(p, x + c, y + r);
                        // libtiff finds the tile from the pixel given; the two zeros are the depth
                        // slice and the sample plane.
                        if (TIFFWriteTile(t, tile.data(), x, y, 0, 0) < 0)
                            return false;
                    }
            } else {
                // The whole page is one strip, so one strip offset describes all its pixels.
                TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
                std::vector<BYTE> row(w * bytes);
                for (uint32_t y = 0; y < height; ++y) {
                    for (uint32_t x = 0; x < w; ++x)
                        row[x * bytes] = Value(p, x, y);
                    if (TIFFWriteScanline(t, row.data(), y, 0) < 0)
                        return false;
                }
            }
            // In a file of several pages this closes the current directory and starts the next.
            // The directory of a single page is written by TIFFClose.
            if (pages > 1 && !TIFFWriteDirectory(t))
                return false;
        }
        TIFFClose(t);
        return true;
    }
    // Wraps at 256. Page 5 at (3, 2) gives 35 + 3 + 6 = 44; page 199 at (5, 3) gives 1407, stored
    // as 127. As 7 is odd, pages less than 256 apart differ at the same pixel, which lets the
    // tests notice a page that landed in the wrong place.
    static BYTE Value(int page, uint32_t x, uint32_t y) { return static_cast<BYTE>(page * 7 + x + 3 * y); }
};

// The byte sample at (c, x, y, z, t).
int At(CLumwiseDoc* doc, int c, int x, int y, int z, int t)
{
    // The positions follow the axes of m_aSize: entry 0 belongs to the bits per sample, then come
    // c, x, y, z and t. A count of 1 on each of these asks for a single sample.
    int64_t first[7] = {0, c, x, y, z, t, 0};
    int64_t count[7] = {0, 1, 1, 1, 1, 1, 1};
    lw::CDocBlock block(doc->m_pDataHolder, first, count, false);
    // A byte lies between 0 and 255, so -1 cannot be taken for a sample, and a block that could
    // not be had fails the comparison in the test.
    return block.Data() ? *block.Data() : -1;
}

// Sets the value of a tag of the first directory of a little-endian classic TIFF file.
void Patch(const std::string& path, uint16_t tag, uint32_t value)
{
    // Used to make a small, valid file claim sizes that it does not hold. The whole file is read,
    // changed in memory and written back; when the tag is not in the first directory the bytes
    // stay as they were.
    std::string bytes = ReadFile(path);
    uint32_t ifd = 0;
    std::memcpy(&ifd, bytes.data() + 4, 4);
    uint16_t entries = 0;
    std::memcpy(&entries, &bytes[ifd], 2);
    for (uint16_t e = 0; e < entries; ++e) {
        const size_t at = ifd + 2 + e * 12u;
        uint16_t t = 0, type = 0;
        std::memcpy(&t, &bytes[at], 2);
        std::memcpy(&type, &bytes[at + 2], 2);
        if (t != tag)
            continue;
        // The entry is turned into a 32-bit one, since a SHORT has no room for the values used
        // here. Were the type left at SHORT, a reader would take two bytes of 65536 and see 0. The
        // entry's count is left alone.
        const uint16_t longType = TIFF_LONG;
        std::memcpy(&bytes[at + 2], &longType, 2);
        std::memcpy(&bytes[at + 8], &value, 4);
        (void)type;
    }
    WriteFile(path, bytes);
}

// The description may say how many planes of a mosaic are real. Fewer than the tiles is obeyed, no
// line or a number below 1 means all tiles, and more than the tiles is refused instead of being
// filled up.
TEST(TiffRead, DepthLinesNeverAddPlanesAndNeverHang)
{
    TempDir dir;
    Boxes boxes;
    // A 2 x 2 mosaic of 8 x 4 tiles.
    struct Case {
        // The text is put into the line as it stands, so numbers that fit no integer type can be
        // tried. 4294967296 is 2^32 and would become 0 in 32 bits, which counts as no limit; the
        // expected refusal shows that it is not cut down. The last one is beyond 64 bits.
        const char* depth;
        int z; // 0: refused
    } cases[] = {{"", 4},           {"3", 3},          {"4", 4},
                 {"0", 4},          {"-1", 4},         {"5", 0},
                 {"4294967295", 0}, {"4294967296", 0}, {"99999999999999999999", 0}};
    for (const Case& c : cases) {
        Fixture f;
        f.tileWidth = 16; // a plane is one tile
        f.tileLength = 16;
        // 32 x 32 pixels in tiles of 16 x 16 make two tiles across and two down, hence the four
        // planes in the expected numbers.
        f.width = 32;
        f.height = 32;
        f.depthField = true;
        // The lambda below holds a reference to this string, which is fine because Write is called
        // in the same turn of the loop.
        const std::string line = *c.depth ? std::string("document\tdepth\t") + c.depth + "\n" : "";
        f.description = [&](int) { return line; };
        ASSERT_TRUE(f.Write(dir.file("m.tif")));
        boxes.texts.clear();
        DocPtr back = Read(dir.file("m.tif"));
        if (!c.z) {
            EXPECT_FALSE(back) << c.depth;
            EXPECT_TRUE(boxes.Saw("planes, but it holds 4")) << c.depth;
            continue;
        }
        ASSERT_TRUE(back) << c.depth;
        EXPECT_EQ(back->m_aSize[2], 16) << c.depth;
        EXPECT_EQ(back->m_aSize[4], c.z) << c.depth;
        // Tile 3 sits at column 1 of row 1.
        if (c.z == 4) {
            // The sample asked for is (2, 1) in plane 3. That tile begins at (16, 16), so the
            // picture's pixel is (18, 17) and the value 18 + 3 * 17 = 69.
            EXPECT_EQ(At(back.get(), 0, 2, 1, 3, 0), Fixture::Value(0, 18, 17));
        }
    }
}

// For a list, the depth line gives the slices of one stack, and the number of files divided by it
// gives the time points. A depth that does not divide the number of files is refused.
TEST(TiffRead, SeriesGiveSlicesFromTheDepthLineAndFramesFromTheFiles)
{
    TempDir dir;
    Boxes boxes;
    struct Case {
        const char* depth;
        // With 12 files, depth 4 gives 12 / 4 = 3 time points, and file 5 lands at slice 1 of time
        // point 1. Without a depth line every file is a time point of its own. 5 leaves a
        // remainder, and 13 is more than there are files.
        int files, z, t; // z 0: refused
    } cases[] = {{"4", 12, 4, 3}, {"", 12, 1, 12}, {"12", 12, 12, 1}, {"5", 12, 0, 0}, {"13", 12, 0, 0}};
    for (const Case& c : cases) {
        std::string list;
        for (int i = 0; i < c.files; ++i) {
            Fixture f;
            const std::string line = *c.depth ? std::string("document\tdepth\t") + c.depth + "\n" : "";
            f.description = [&](int) { return line; };
            // Each file's own values: those of page i.
            f.pages = 1;
            // Adding 100 and dropping the first digit pads the number to two places: file 5
            // becomes "105" and then "05".
            const std::string name = "scan_" + std::to_string(100 + i).substr(1) + ".tif";
            // Written here and not with Fixture::Write, which would number the only page of each
            // file 0 and so give all files the same samples. The fixture lends its size, and the
            // file's index takes the place of the page.
            TIFF* t = TIFFOpen(dir.file(name).c_str(), "w");
            ASSERT_NE(t, nullptr);
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, f.width);
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, f.height);
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            if (!line.empty())
                TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, line.c_str());
            std::vector<BYTE> row(f.width);
            for (uint32_t y = 0; y < f.height; ++y) {
                for (uint32_t x = 0; x < f.width; ++x)
                    row[x] = Fixture::Value(i, x, y);
                TIFFWriteScanline(t, row.data(), y, 0);
            }
            TIFFClose(t);
            // The order of the names in the list decides which file becomes which plane.
            list += name + "\n";
        }
        WriteFile(dir.file("scan.tsr"), list);
        boxes.texts.clear();
        DocPtr back = Read(dir.file("scan.tsr"));
        if (!c.z) {
            EXPECT_FALSE(back) << c.depth;
            EXPECT_TRUE(boxes.Saw("no whole number of stacks")) << c.depth;
            continue;
        }
        ASSERT_TRUE(back) << c.depth;
        EXPECT_EQ(back->m_aSize[4], c.z) << c.depth;
        EXPECT_EQ(back->m_nDims > 4 ? back->m_aSize[5] : 1, c.t) << c.depth;
        // File 5 is plane 5 mod z of time point 5 div z.
        EXPECT_EQ(At(back.get(), 0, 3, 2, 5 % c.z, 5 / c.z), Fixture::Value(5, 3, 2)) << c.depth;
    }
}

// Checks how pages are dealt out to channels, slices and frames. ImageJ's description runs through
// the channels fastest, OME-TIFF follows its DimensionOrder, and without a usable description the
// pages are plain slices.
TEST(TiffRead, EveryPageOfAStackIsRead)
{
    TempDir dir;
    Boxes boxes;
    struct Case {
        const char* what;
        int pages;
        std::string description;
        int c, z, t;
        // page p goes to (c, z, t) of this
        std::function<std::array<int, 3>(int)> place;
    } cases[] = {
        {"a 200-page stack", 200, "", 1, 200, 1,
         [](int p) {
             return std::array<int, 3>{0, p, 0};
         }},
        {"ImageJ ZCYX", 12, "ImageJ=1.54f\nimages=12\nchannels=3\nslices=4\nhyperstack=true\n", 3, 4, 1,
         [](int p) {
             // The channels run fastest: with three of them, page 7 is channel 1 of slice 2.
             return std::array<int, 3>{p % 3, p / 3, 0};
         }},
        {"ImageJ TZCYX", 12, "ImageJ=1.54f\nimages=12\nchannels=2\nslices=3\nframes=2\nhyperstack=true\n", 2,
         3, 2,
         [](int p) {
             // Two channels and three slices make six pages a frame, so page 7 is channel 1 of
             // slice 0 in frame 1.
             return std::array<int, 3>{p % 2, p / 2 % 3, p / 6};
         }},
        {"ImageJ that does not add up", 6, "ImageJ=1.54f\nimages=6\nchannels=4\nslices=2\n", 1, 6, 1,
         [](int p) {
             // 4 channels x 2 slices would be 8 pages, but the file has 6. The description is then
             // set aside and the pages become six slices, without a box.
             return std::array<int, 3>{0, p, 0};
         }},
        {"OME-TIFF XYZCT", 12,
         "<?xml version=\"1.0\"?><OME><Image><Pixels DimensionOrder=\"XYZCT\" SizeC=\"2\" SizeT=\"2\" "
         "SizeX=\"8\" SizeY=\"4\" SizeZ=\"3\" Type=\"uint8\"></Pixels></Image></OME>",
         2, 3, 2,
         [](int p) {
             // XYZCT runs through z first, then the channels, then time. With three slices and two
             // channels, page 7 is slice 1 of channel 0 in frame 1.
             return std::array<int, 3>{p / 3 % 2, p % 3, p / 6};
         }},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.pages = c.pages;
        // Like the programs whose files it imitates, the fixture describes the stack on the first
        // page alone.
        f.description = [&](int p) { return p == 0 ? c.description : std::string(); };
        ASSERT_TRUE(f.Write(dir.file("p.tif"))) << c.what;
        boxes.texts.clear();
        DocPtr back = Read(dir.file("p.tif"));
        ASSERT_TRUE(back) << c.what;
        EXPECT_TRUE(boxes.texts.empty()) << c.what << ": " << boxes.texts[0];
        EXPECT_EQ(back->m_aSize[1], c.c) << c.what;
        EXPECT_EQ(back->m_nDims > 3 ? back->m_aSize[4] : 1, c.z) << c.what;
        EXPECT_EQ(back->m_nDims > 4 ? back->m_aSize[5] : 1, c.t) << c.what;
        // All pages are looked at, not just the first and last, since a wrong order of channels
        // and slices can leave both ends in their places.
        for (int p = 0; p < c.pages; ++p) {
            const auto [pc, pz, pt] = c.place(p);
            ASSERT_EQ(At(back.get(), pc, 5, 3, pz, pt), Fixture::Value(p, 5, 3)) << c.what << " page " << p;
        }
    }
    // Pages that differ: the first is read, and the box says what was left.
    Fixture f;
    f.pages = 3;
    // Pages 0 and 1 are 8 wide and page 2 is 16, so the run of equal pages that can form a stack
    // ends after two.
    f.pageWidth = [](int p) { return p == 2 ? 16u : 8u; };
    ASSERT_TRUE(f.Write(dir.file("mixed.tif")));
    boxes.texts.clear();
    DocPtr back = Read(dir.file("mixed.tif"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_aSize[4], 2);
    EXPECT_TRUE(boxes.Saw("Only the first 2 page(s) of")) << (boxes.texts.empty() ? "" : boxes.texts[0]);
}

// An OME-TIFF of two channels, three slices and two frames, calibrated on every axis.
const char* const kOme =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><OME "
    "xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\">"
    "<Image ID=\"Image:0\"><Pixels ID=\"Pixels:0\" DimensionOrder=\"XYCZT\" Type=\"uint8\" SizeX=\"8\" "
    "SizeY=\"4\" SizeC=\"2\" SizeZ=\"3\" SizeT=\"2\"\n PhysicalSizeX=\"0.1\" PhysicalSizeXUnit=\"\xC2\xB5m\" "
    "PhysicalSizeY='0.15' PhysicalSizeZ=\"300\" PhysicalSizeZUnit=\"nm\" TimeIncrement=\"1.5\" "
    "TimeIncrementUnit=\"ms\"><Channel ID=\"Channel:0:0\" Name=\"DAPI &amp; Hoechst\" SamplesPerPixel=\"1\"/>"
    "<Channel ID=\"Channel:0:1\" Name=\"GFP\" SamplesPerPixel=\"1\"><LightPath/></Channel>"
    "<TiffData/></Pixels></Image></OME>";

// Reads calibration from each source the reader knows and checks the step, the unit and the
// channel names. Two cases also settle which source wins: the OME description and the system's own
// lines both go before resolution tags that say something else.
TEST(TiffRead, TheFilesCalibrationGoesIntoTheAxes)
{
    TempDir dir;
    Boxes boxes;
    struct Case {
        const char* what;
        int pages;
        std::string description;
        // Pixels per unit, so the step is the inverse. 5000 pixels per centimetre are 10000 / 5000
        // = 2 um, and 254 per inch are 25400 / 254 = 100 um. In the ImageJ case there is no TIFF
        // unit, and 5 pixels per micron give 0.2.
        float xResolution, yResolution;
        uint16_t resolutionUnit;
        // The step and unit of x, y, z and t.
        double step[4];
        const char* unit[4];
        // The expected channel names. An empty list means that the file names none, and then the
        // channel axis keeps a plain scale.
        std::vector<std::string> names;
    } cases[] = {
        {"nothing: one unit per element", 3, "", 0, 0, 0, {1, 1, 1, 1}, {"", "", "", ""}, {}},
        {"pixels per centimetre",
         1,
         "",
         10000,
         5000,
         RESUNIT_CENTIMETER,
         {1, 2, 1, 1},
         {"um", "um", "", ""},
         {}},
        {"pixels per inch", 1, "", 2540, 254, RESUNIT_INCH, {10, 100, 1, 1}, {"um", "um", "", ""}, {}},
        {"a resolution without unit", 1, "", 4, 2, RESUNIT_NONE, {1, 1, 1, 1}, {"", "", "", ""}, {}},
        {"an ImageJ hyperstack",
         12,
         "ImageJ=1.53t\nimages=12\nchannels=2\nslices=3\nframes=2\nhyperstack=true\nunit=micron\n"
         "spacing=0.5\nfinterval=2.5\nloop=false\n",
         5,
         4,
         RESUNIT_NONE,
         {0.2, 0.25, 0.5, 2.5},
         {"um", "um", "um", "s"},
         {}},
        {"ImageJ's escaped micrometres",
         3,
         "ImageJ=1.54f\nimages=3\nslices=3\nunit=\\u00B5m\nspacing=2\n",
         2,
         2,
         RESUNIT_NONE,
         {0.5, 0.5, 2, 1},
         {"um", "um", "um", ""},
         {}},
        {"an OME-TIFF",
         12,
         kOme,
         2540,
         2540,
         RESUNIT_INCH,
         {0.1, 0.15, 300, 1.5},
         {"um", "um", "nm", "ms"},
         {"DAPI & Hoechst", "GFP"}},
        {"the system's own lines before the tags",
         1,
         "document\tscale\t1\t1\t16\t8\ndocument\tunit\tau\tchannels\tmm\tmm\n",
         10000,
         10000,
         RESUNIT_CENTIMETER,
         {2, 2, 1, 1},
         {"mm", "mm", "", ""},
         {}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.pages = c.pages;
        f.description = [&](int p) { return p == 0 ? c.description : std::string(); };
        f.xResolution = c.xResolution;
        f.yResolution = c.yResolution;
        f.resolutionUnit = c.resolutionUnit;
        ASSERT_TRUE(f.Write(dir.file("c.tif"))) << c.what;
        boxes.texts.clear();
        DocPtr back = Read(dir.file("c.tif"));
        ASSERT_TRUE(back) << c.what;
        EXPECT_TRUE(boxes.texts.empty()) << c.what << ": " << boxes.texts[0];
        for (int a = 2; a < 6; ++a) {
            // m_dScale holds the length of the whole axis, so the step is that divided by the
            // number of elements. The tolerance is relative because steps from 0.1 to 300 are
            // checked, and the resolution tags pass through float on their way.
            EXPECT_NEAR(back->m_dScale[a] / back->m_aSize[a], c.step[a - 2], 1e-6 * c.step[a - 2])
                << c.what << ", axis " << a;
            // Different spellings must end up the same: "micron", ImageJ's escaped micro sign and
            // the UTF-8 one in the OME text all become "um". PhysicalSizeY has no unit there, and
            // OME's default is the micrometre.
            EXPECT_STREQ(back->m_strUnit[a], c.unit[a - 2]) << c.what << ", axis " << a;
        }
        if (c.names.empty()) {
            // The scale equals the number of channels, which is a step of 1.
            EXPECT_DOUBLE_EQ(back->m_dScale[1], back->m_aSize[1]) << c.what << ": one unit per channel";
        } else {
            // With names the axis has no even spacing: the scale is 0, and the position texts take
            // its place, one for each channel.
            EXPECT_EQ(back->m_dScale[1], 0.0) << c.what;
            ASSERT_EQ(back->m_aPositionText[1].GetSize(), static_cast<INT_PTR>(c.names.size())) << c.what;
            // The first name also shows that XML entities are resolved: "&amp;amp;" must not
            // remain in "DAPI & Hoechst".
            for (size_t k = 0; k < c.names.size(); ++k)
                EXPECT_STREQ(back->m_aPositionText[1][static_cast<INT_PTR>(k)], c.names[k].c_str()) << c.what;
        }
    }
}

// Goes one step further than the test above: the calibration read from the TIFF file is written to
// ICS and then looked at twice, with libics directly and with our own ICS reader.
TEST(TiffRead, ACalibratedFileSavedAsIcsCarriesItsCalibration)
{
    TempDir dir;
    Boxes boxes;
    Fixture f;
    f.pages = 12;
    f.description = [](int p) { return p == 0 ? std::string(kOme) : std::string(); };
    ASSERT_TRUE(f.Write(dir.file("ome.tif")));
    DocPtr doc = Read(dir.file("ome.tif"));
    ASSERT_TRUE(doc);
    // Without an extension; the file opened below is this name with ".ics" added.
    const std::string base = dir.file("ome");
    ASSERT_TRUE(lw::test::Write(doc.get(), base));
    {
        // An outside reader sees the steps and units: dimensions ch, x, y, z, t.
        CLocaleForLibics locale;
        ICS* ics = nullptr;
        ASSERT_EQ(IcsOpen(&ics, (base + ".ics").c_str(), "r"), IcsErr_Ok);
        const double steps[] = {0.1, 0.15, 300, 1.5};
        const char* const units[] = {"um", "um", "nm", "ms"};
        // Dimension 0 is the channel, which is described by names and not by a step, so the loop
        // starts at 1 and the expected arrays are shifted by one.
        for (int d = 1; d <= 4; ++d) {
            double origin = 0, scale = 0;
            const char* unit = nullptr;
            ASSERT_EQ(IcsGetPositionF(ics, d, &origin, &scale, &unit), IcsErr_Ok);
            EXPECT_NEAR(scale, steps[d - 1], 1e-6 * steps[d - 1]) << d;
            EXPECT_STREQ(unit, units[d - 1]) << d;
        }
        IcsClose(ics);
    }
    DocPtr back = lw::test::Read(base + ".ics");
    ASSERT_TRUE(back);
    EXPECT_STREQ(back->m_strUnit[5], "ms");
    // The slices are 300 nm apart as in the OME text. m_dScale holds the length of the axis, hence
    // the division.
    EXPECT_NEAR(back->m_dScale[4] / back->m_aSize[4], 300, 1e-6);
    ASSERT_EQ(back->m_aPositionText[1].GetSize(), 2);
    EXPECT_STREQ(back->m_aPositionText[1][0], "DAPI & Hoechst");
    EXPECT_STREQ(back->m_aPositionText[1][1], "GFP");
}

// A file that ends too early is still opened as far as it goes, but the user has to be told how
// much of it was lost.
TEST(TiffRead, AFileCutShortSaysSoAndHowManyPlanesWereRead)
{
    TempDir dir;
    Boxes boxes;
    Fixture f;
    f.pages = 5;
    const std::string path = dir.file("cut.tif");
    ASSERT_TRUE(f.Write(path));
    // libtiff writes each page's pixels before its directory: the file ends inside the fourth
    // page's directory.
    TIFF* t = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(t);
    // libtiff counts directories from 0, so 3 is the fourth page.
    ASSERT_TRUE(TIFFSetDirectory(t, 3));
    const uint64_t fourth = TIFFCurrentDirOffset(t);
    TIFFClose(t);
    // A directory starts with its 2-byte entry count. The file now ends right after it: the third
    // page still points to a fourth directory, which has a count but no entries. The fifth page
    // lay behind it and is gone.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(fourth + 2)), 0);
    DocPtr back = Read(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_nDims > 4 ? back->m_aSize[4] : 1, 3);
    EXPECT_TRUE(boxes.Saw("is cut short: only its first 3 plane(s) could be read"))
        << (boxes.texts.empty() ? "no box" : boxes.texts[0]);
    // The planes before the cut must be whole, and not only counted.
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(At(back.get(), 0, 5, 3, p, 0), Fixture::Value(p, 5, 3)) << p;
}

// Without a date line in its description the document's date is the last write of the file it
// was opened from: the TIFF file, or the list of a series.
TEST(TiffRead, TheDateIsTheLastWriteOfTheFileOpened)
{
    TempDir dir;
    Boxes boxes;
    Fixture f;
    ASSERT_TRUE(f.Write(dir.file("a.tif")));
    ASSERT_TRUE(f.Write(dir.file("b.tif")));
    WriteFile(dir.file("ab.tsr"), "a.tif\nb.tif\n");
    // Sets the access and the write time of a file to the same full second. It is called after all
    // files have been written, because a later write would replace the time again.
    const auto setWritten = [&](const char* name, time_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        return ::utimensat(AT_FDCWD, dir.file(name).c_str(), times, 0) == 0;
    };
    // Three different times, so a series that took its date from one of its files and not from the
    // list would be noticed.
    ASSERT_TRUE(setWritten("a.tif", 1000000000) && setWritten("b.tif", 1100000000) &&
                setWritten("ab.tsr", 1200000000));
    for (const auto& [name, seconds] :
         {std::pair{"a.tif", 1000000000LL}, std::pair{"ab.tsr", 1200000000LL}}) {
        DocPtr back = Read(dir.file(name));
        ASSERT_TRUE(back) << name;
        // m_date counts in ten-thousandths of a second here, hence the factor of 10000.
        EXPECT_EQ(static_cast<long long>(back->m_date), seconds * 10000) << name;
    }
}

// A stack in one directory as ImageJ and tifffile write stacks beyond 4 GB: the header, the one
// directory (tifffile's fields), its values, then the planes one after the other from dataOffset
// (0: right after the values). Only the planes in written are written; the file is made
// planesInFile planes long (a fraction cuts the last one), so the rest are holes.
struct OneDirectoryStack {
    uint32_t width = 8, height = 4;
    bool bigEndian = false;
    std::string description;
    uint64_t dataOffset = 0;
    // 4.5 keeps four whole planes and half of the fifth. With planes of 8 x 4 words, 64 bytes
    // each, the data then ends after 288 bytes.
    double planesInFile = 1;
    // Must lie within the planes that the file is given; what is not listed reads as zeros.
    std::vector<uint32_t> written;

    // Widened before multiplying, since the positions computed from it pass 32 bits: 1024 x 1024 x
    // 2 bytes x 2400 planes are 5033164800 bytes, more than the 4294967296 that 32 bits can
    // address.
    uint64_t PlaneBytes() const { return uint64_t(width) * height * 2; }
    static uint16_t Value(uint32_t plane, uint32_t x, uint32_t y)
    {
        // Wraps at 65536. Plane 1 at (0, 0) gives 257 + 131 = 388, and plane 2399 there gives
        // 314526, stored as 52382.
        return static_cast<uint16_t>(0x0101 + plane * 131 + x * 3 + y * 517);
    }
    // The file is put together byte by byte instead of with libtiff, which would list the planes
    // it writes. Here the one directory describes the first plane alone, and the others are known
    // only from the description. The header is built in memory and written first, then the chosen
    // planes, then the length is set.
    bool Write(const std::string& path) const
    {
        std::string head(8, '\0');
        // Writes the low bytes of v in the byte order of the file and lengthens head where needed,
        // with zeros in between. put(2, 42, 2) leaves 2A 00 in a little-endian file and 00 2A in a
        // big-endian one.
        const auto put = [&](size_t at, uint64_t v, int bytes) {
            if (head.size() < at + size_t(bytes))
                head.resize(at + size_t(bytes));
            for (int i = 0; i < bytes; ++i)
                head[at + size_t(i)] = static_cast<char>(v >> (8 * (bigEndian ? bytes - 1 - i : i)));
        };
        head[0] = head[1] = bigEndian ? 'M' : 'I';
        put(2, 42, 2);
        // The directory follows the 8 bytes of the header at once.
        put(4, 8, 4);
        // Eleven letters and the closing zero, which TIFF counts as part of a text; tag 305 below
        // announces the same 12.
        const std::string software("tifffile.py", 12);
        struct Entry {
            uint16_t tag, type;
            uint32_t count;
            uint64_t value; // inline value, or the index of an out-of-line value below
        };
        const std::string text = description + std::string(1, '\0');
        const uint64_t plane = PlaneBytes();
        // TIFF wants the entries in ascending order of their tags. Strip offset, texts and
        // rationals get their place in the loop below, not from the last column. The byte count in
        // 279 is that of a single plane.
        const std::vector<Entry> entries = {
            {256, TIFF_LONG, 1, width},  {257, TIFF_LONG, 1, height},
            {258, TIFF_SHORT, 1, 16},    {259, TIFF_SHORT, 1, 1},
            {262, TIFF_SHORT, 1, 1},     {270, TIFF_ASCII, uint32_t(text.size()), 0},
            {273, TIFF_LONG, 1, 0},      {277, TIFF_SHORT, 1, 1},
            {278, TIFF_LONG, 1, height}, {279, TIFF_LONG, 1, plane},
            {282, TIFF_RATIONAL, 1, 1},  {283, TIFF_RATIONAL, 1, 2},
            {296, TIFF_SHORT, 1, 1},     {305, TIFF_ASCII, 12, 3},
        };
        // Header, entry count, 14 entries and the offset of the next directory: 8 + 2 + 168 + 4 =
        // 182, where the description begins.
        size_t values = 8 + 2 + entries.size() * 12 + 4;
        // The text is rounded up to an even length, as TIFF asks for values on even offsets. Two
        // rationals of 8 bytes and the software text follow.
        const size_t textAt = values, rationalAt = textAt + text.size() + text.size() % 2,
                     softwareAt = rationalAt + 16;
        // A given offset has to leave room for everything before it, because planes are written
        // after the header and would overwrite its end. It also has to fit the 4 bytes of the
        // strip offset entry.
        const uint64_t data = dataOffset ? dataOffset : softwareAt + software.size();
        put(8, entries.size(), 2);
        for (size_t e = 0; e < entries.size(); ++e) {
            const Entry& en = entries[e];
            const size_t at = 10 + e * 12;
            put(at, en.tag, 2);
            put(at + 2, en.type, 2);
            put(at + 4, en.count, 4);
            if (en.tag == 270)
                put(at + 8, textAt, 4);
            else if (en.tag == 273)
                put(at + 8, data, 4);
            else if (en.tag == 282 || en.tag == 283)
                put(at + 8, rationalAt + (en.tag - 282) * 8, 4);
            else if (en.tag == 305)
                put(at + 8, softwareAt, 4);
            else
                put(at + 8, en.value, en.type == TIFF_SHORT ? 2 : 4);
        }
        // A next offset of zero ends the chain: there is no second directory to be found.
        put(10 + entries.size() * 12, 0, 4);
        // head has to reach its full length before the texts are put in, since replace needs a
        // start inside the string.
        head.resize(softwareAt + software.size());
        head.replace(textAt, text.size(), text);
        // Both resolutions become 1/1.
        for (int r = 0; r < 2; ++r) {
            put(rationalAt + size_t(r) * 8, 1, 4);
            put(rationalAt + size_t(r) * 8 + 4, 1, 4);
        }
        head.replace(softwareAt, software.size(), software);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        bool ok = ::pwrite(fd, head.data(), head.size(), 0) == ssize_t(head.size());
        std::vector<uint8_t> bytes(plane);
        // Each plane goes to its own position, whatever comes between. The gaps become holes,
        // which read as zeros, so a file of about 5 GB costs the disk five planes.
        for (uint32_t p : written) {
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x) {
                    const uint16_t v = Value(p, x, y);
                    const size_t at = (size_t(y) * width + x) * 2;
                    bytes[at + (bigEndian ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
                    bytes[at + (bigEndian ? 1 : 0)] = static_cast<uint8_t>(v);
                }
            ok = ok &&
                 ::pwrite(fd, bytes.data(), bytes.size(), off_t(data + p * plane)) == ssize_t(bytes.size());
        }
        // Cuts the last plane when planesInFile is a fraction and otherwise makes sure that the
        // file has its full length. The sum is done in 64 bits.
        ok = ok && ::ftruncate(fd, off_t(data + uint64_t(planesInFile * double(plane)))) == 0;
        // The descriptor is closed whatever happened before, and a failing close counts as a
        // failed write.
        return ::close(fd) == 0 && ok;
    }
};

// The 16-bit sample at (c, x, y, z, t).
int WordAt(CLumwiseDoc* doc, int c, int x, int y, int z, int t)
{
    // The same axes as in At; here the sample is two bytes wide.
    int64_t first[7] = {0, c, x, y, z, t, 0};
    int64_t count[7] = {0, 1, 1, 1, 1, 1, 1};
    lw::CDocBlock block(doc->m_pDataHolder, first, count, false);
    uint16_t v = 0;
    // No 16-bit sample is -1, so a block that could not be had fails the comparison in the test.
    if (!block.Data())
        return -1;
    std::memcpy(&v, block.Data(), 2);
    return v;
}

// ImageJ and tifffile write a stack beyond 4 GB as one directory whose description announces the
// images, the planes following the first one; ImageJ's own files are big-endian. Every announced
// plane inside the file is read, into its channel, slice and frame; one that announces more than
// it holds says so.
TEST(TiffRead, AStackInOneDirectoryGivesEveryPlaneItAnnounces)
{
    TempDir dir;
    Boxes boxes;
    const std::string hyperstack = "hyperstack=true\nmode=grayscale\nloop=false";
    struct Case {
        const char* what;
        OneDirectoryStack file;
        // The last number is the count of planes to look at, equal to c * z * t. In the third case
        // the 4 whole planes do not fill 2 channels x 3 slices, so they are expected as 4 slices
        // of one channel.
        int c, z, t, planes;
        // Part of the expected message, or null when no box may appear.
        const char* box;
    } cases[] = {
        {"tifffile, 2400 planes over 4 GB",
         {1024,
          1024,
          false,
          "ImageJ=1.11a\nimages=2400\nchannels=2\nslices=12\nframes=100\n" + hyperstack,
          4096,
          2400,
          {0, 1, 1300, 2100, 2399}},
         2,
         12,
         100,
         2400,
         nullptr},
        {"ImageJ's own, big-endian",
         {8,
          4,
          true,
          "ImageJ=1.53t\nimages=6\nchannels=2\nslices=3\nhyperstack=true\n",
          0,
          6,
          {0, 1, 2, 3, 4, 5}},
         2,
         3,
         1,
         6,
         nullptr},
        {"announces more than it holds",
         {8, 4, false, "ImageJ=1.11a\nimages=6\nchannels=2\nslices=3\n" + hyperstack, 0, 4.5, {0, 1, 2, 3}},
         1,
         4,
         1,
         4,
         "announces 6 images but holds only 4: only those were read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("stack.tif");
        ASSERT_TRUE(c.file.Write(path));
        boxes.texts.clear();
        DocPtr back = Read(path);
        ASSERT_TRUE(back);
        if (c.box)
            EXPECT_TRUE(boxes.Saw(c.box)) << (boxes.texts.empty() ? "no box" : boxes.texts[0]);
        else
            EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
        EXPECT_EQ(back->m_aSize[1], c.c);
        EXPECT_EQ(back->m_nDims > 4 ? back->m_aSize[4] : 1, c.z);
        EXPECT_EQ(back->m_nDims > 5 ? back->m_aSize[5] : 1, c.t);
        const uint32_t w = c.file.width, h = c.file.height;
        for (int p = 0; p < c.planes; ++p) {
            // A plane that was written is compared with its values, one that was left as a hole
            // with zeros. Of the 2400 planes five were written, and every 97th from plane 5 on is
            // looked at as a hole, which keeps the test short.
            const bool given =
                std::find(c.file.written.begin(), c.file.written.end(), uint32_t(p)) != c.file.written.end();
            // Every plane given, and a hole of the big file now and then.
            if (!given && p % 97 != 5)
                continue;
            // Channels run fastest, then slices, then frames. Plane 1300 of the big stack is
            // channel 0, slice 650 % 12 = 2 and frame 1300 / 24 = 54.
            const int pc = p % c.c, pz = p / c.c % c.z, pt = p / (c.c * c.z);
            for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{w - 1, h / 2}, std::pair{w / 2, h - 1}})
                ASSERT_EQ(WordAt(back.get(), pc, int(x), int(y), pz, pt),
                          given ? OneDirectoryStack::Value(uint32_t(p), x, y) : 0)
                    << "plane " << p << " at " << x << ", " << y;
        }
        // The document of the first case holds about 5 GB of samples, so it is let go, and its
        // file removed, before the next case begins.
        back.reset();
        ::unlink(path.c_str());
    }
}

// The sizes in a header are mere claims. Here small files claim far more than their data can give,
// or use samples without a pixel type, and each has to be refused with a message that fits.
TEST(TiffRead, SizesThatTheDataCannotHoldAreRefusedBeforeAllocation)
{
    TempDir dir;
    Boxes boxes;
    struct Case {
        const char* what;
        // Makes the broken file. It returns nothing because ASSERT_TRUE can only be used in such
        // functions; a failure in it leaves this function and not the whole test.
        std::function<void(const std::string&)> make;
        const char* message;
    } cases[] = {
        {"a deflate tile of 65536 x 65536",
         [](const std::string& path) {
             Fixture f;
             f.width = f.height = 16;
             f.tileWidth = f.tileLength = 16;
             f.compression = COMPRESSION_ADOBE_DEFLATE;
             ASSERT_TRUE(f.Write(path));
             // Picture and tile are enlarged together, so the file still describes one tile that
             // covers everything. At 8 bits that tile would be 65536 x 65536 = 2^32 bytes.
             for (uint16_t tag :
                  {TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH, TIFFTAG_TILEWIDTH, TIFFTAG_TILELENGTH})
                 Patch(path, tag, 65536);
         },
         "too large to read"},
        {"a small deflate file that claims 60000 x 60000",
         [](const std::string& path) {
             Fixture f;
             f.compression = COMPRESSION_ADOBE_DEFLATE;
             ASSERT_TRUE(f.Write(path));
             // One strip of 60000 x 60000 bytes would be 3.6 GB. Deflate shrinks data by a factor
             // of about a thousand at best, so the few bytes stored here cannot hold that much.
             // The strip height is patched too, to keep it a single strip.
             for (uint16_t tag : {TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH, TIFFTAG_ROWSPERSTRIP})
                 Patch(path, tag, 60000);
         },
         "can hold"},
        {"a width of 2^31",
         [](const std::string& path) {
             Fixture f;
             ASSERT_TRUE(f.Write(path));
             // 2^31 is one more than a signed 32-bit size can hold.
             Patch(path, TIFFTAG_IMAGEWIDTH, 0x80000000u);
         },
         "Tiff error: document resize failed"},
        {"64-bit unsigned samples",
         [](const std::string& path) {
             Fixture f;
             // The file itself is in order; its samples just have no pixel type here. Format 1 in
             // the message is unsigned.
             f.bits = 64;
             ASSERT_TRUE(f.Write(path));
         },
         "Tiff error: can't read sample format 1 with 64 bits"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("big.tif");
        c.make(path);
        boxes.texts.clear();
        EXPECT_FALSE(Read(path)) << c.what;
        EXPECT_TRUE(boxes.Saw(c.message)) << c.what << ": " << (boxes.texts.empty() ? "" : boxes.texts[0]);
    }
}

// TIFF tiles have sides that are multiples of 16, so planes of other sizes are padded. The padding
// must neither cut pixels off nor come back as part of the picture.
TEST(TiffRead, StacksOfAnySizeAreWrittenWholeInPaddedTiles)
{
    for (int conversion : {CTiffOptions::kRaw, CTiffOptions::kGray8}) {
        Settings(conversion);
        DocPtr doc = MakeDoc(ptByte, {8, 1, 21, 13, 5});
        Fill(doc.get());
        TempDir dir;
        Boxes boxes;
        ASSERT_TRUE(SaveTiff(doc.get(), dir.file("pad.tif")));
        DocPtr back = Read(dir.file("pad.tif"));
        ASSERT_TRUE(back) << conversion;
        EXPECT_EQ(back->m_aSize[2], 21) << conversion;
        EXPECT_EQ(back->m_aSize[3], 13) << conversion;
        EXPECT_EQ(back->m_aSize[4], 5) << conversion;
        EXPECT_EQ(CheckPattern(back.get(), ptByte), "") << conversion;
        TIFF* t = TIFFOpen(dir.file("pad.tif").c_str(), "r");
        ASSERT_NE(t, nullptr);
        // Zero stays in place when the file has no tiles, and the checks below then fail.
        uint32_t tw = 0, tl = 0;
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &tl);
        TIFFClose(t);
        // 21 is rounded up to 32 and 13 to 16, the next multiples of 16.
        EXPECT_EQ(tw, 32u);
        EXPECT_EQ(tl, 16u);
    }
}

// The limits have to come back to the last bit, so they are compared with EXPECT_EQ. Written with
// the usual six digits, 3.0000001192092896 would return as 3.
TEST(TiffRead, DisplayLimitsReadBackExactly)
{
    Settings(CTiffOptions::kRaw);
    DocPtr doc = MakeDoc(ptFloat, {32, 1, 16, 16, 2});
    Fill(doc.get());
    doc->m_dLimitMin = -1.2345678912345678;
    doc->m_dLimitMax = 3.0000001192092896;
    TempDir dir;
    Boxes boxes;
    ASSERT_TRUE(SaveTiff(doc.get(), dir.file("l.tif")));
    DocPtr back = Read(dir.file("l.tif"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_dLimitMin, doc->m_dLimitMin);
    EXPECT_EQ(back->m_dLimitMax, doc->m_dLimitMax);
}

} // namespace

namespace
{

using namespace lw::test;

// Every byte of the document's samples, in the store's order.
std::string StoreBytes(CLumwiseDoc* doc)
{
    // The store is handed over in runs of bytes, which are joined here. The copy is independent of
    // how the store is divided, so two documents can be compared as plain strings.
    std::string bytes;
    lw::WalkStoreRuns(doc->m_pDataHolder, lw::StoreRange{}, LW_ACCESS_READ, [&](const BYTE* p, int64_t n) {
        bytes.append(reinterpret_cast<const char*>(p), size_t(n));
    });
    return bytes;
}

// The file read by the reader as it decodes now and by its first form; both documents.
std::pair<DocPtr, DocPtr> ReadBothWays(const std::string& path)
{
    DocPtr now = Read(path);
    // The switch holds for the whole process, so it is put back right after the second read;
    // otherwise later tests would run with the other way of reading. Read returns null on a
    // refusal, so the reset is reached then as well.
    lw::SetTiffPlaneBufferRead(true);
    DocPtr before = Read(path);
    lw::SetTiffPlaneBufferRead(false);
    // Either one may be null; the callers check both before looking inside.
    return {std::move(now), std::move(before)};
}

// A file of pages written strip by strip or tile by tile with libtiff, each sample's bytes from
// Byte(page, pixel, sample, k).
struct Layout {
    const char* what;
    // These go to libtiff as they are. A predictor of 0 leaves the tag out, 2 stores differences
    // between neighbours, and 3 is the form for floating-point samples.
    uint16_t bits, format, samples, planar, compression, predictor;
    bool motorola;
    uint32_t width, height;
    uint32_t rows;                  // rows per strip; 0 when tiled
    uint32_t tileWidth, tileLength; // when tiled
    int pages;
    const char* description;

    // pixel is a size_t, so on a 64-bit machine the product has 64 bits, and the largest shift, 8
    // + 7 * 5 = 43 for the last byte of a double, stays inside it. Page and sample add fixed
    // steps, so two pages or two samples do not look alike.
    static BYTE Byte(int page, size_t pixel, int sample, size_t k)
    {
        // Runs of equal samples (something to compress) with every bit used.
        return static_cast<BYTE>(((pixel / 3) * 2654435761u >> (8 + k * 5)) + page * 31 + sample * 77);
    }
    size_t SampleBytes() const { return bits / 8u; }
    // The page's samples interleaved (x fastest, samples within a pixel): the document's order.
    std::string Page(int page) const
    {
        // For floating-point formats the last byte of each sample, the top one on a little-endian
        // machine, keeps its lower six bits. Sign and highest exponent bit are then zero, so the
        // exponent cannot be all ones, which is what marks NaN and infinity.
        std::string out(size_t(width) * height * samples * SampleBytes(), '\0');
        size_t at = 0;
        for (size_t pixel = 0; pixel < size_t(width) * height; ++pixel)
            for (int s = 0; s < samples; ++s)
                for (size_t k = 0; k < SampleBytes(); ++k)
                    out[at++] = static_cast<char>(Byte(page, pixel, s, k));
        // No NaN or signalling patterns among the floating-point samples: the top bits stay low.
        if (format == SAMPLEFORMAT_IEEEFP)
            for (size_t i = SampleBytes() - 1; i < out.size(); i += SampleBytes())
                out[i] = static_cast<char>(out[i] & 0x3f);
        return out;
    }
    // The bytes of rows y0..y1 and columns x0..x0 + w of sample plane s (all samples when contig),
    // padded with zeros past the page.
    std::string Piece(const std::string& page, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, int s) const
    {
        const size_t b = SampleBytes();
        const bool separate = planar == PLANARCONFIG_SEPARATE;
        // With planes apart a piece holds one sample for each pixel, otherwise all of them. For
        // three 16-bit samples that is 2 bytes against 6.
        const size_t perPixel = separate ? b : b * samples;
        std::string out(size_t(w) * h * perPixel, '\0');
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // Positions outside the page keep the zeros. In a page 37 wide, the tile that
                // starts at column 32 has 5 real columns and 11 of padding.
                if (x0 + x >= width || y0 + y >= height)
                    continue;
                const size_t pixel = size_t(y0 + y) * width + x0 + x;
                for (int k = 0; k < (separate ? 1 : samples); ++k) {
                    const int sample = separate ? s : k;
                    out.replace((size_t(y) * w + x) * perPixel + k * b, b,
                                page.substr((pixel * samples + sample) * b, b));
                }
            }
        return out;
    }
    bool Write(const std::string& path) const
    {
        // libtiff turns the samples into the file's byte order itself.
        TIFF* t = TIFFOpen(path.c_str(), motorola ? "wb" : "wl");
        if (!t)
            return false;
        // Once a strip, tile or directory fails, the loops stop writing, but the file is still
        // closed before the result is returned.
        bool ok = true;
        for (int p = 0; ok && p < pages; ++p) {
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
            TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, format);
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, planar);
            // Has to come before the predictor: libtiff knows that tag only after a codec that
            // uses it has been chosen.
            TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
            if (predictor)
                TIFFSetField(t, TIFFTAG_PREDICTOR, predictor);
            const bool rgb = samples == 3 && bits == 8;
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, rgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
            // Grey pictures have one colour sample, so the others have to be declared as extra
            // samples, without a meaning of their own.
            if (!rgb && samples > 1) {
                std::vector<uint16_t> extra(samples - 1u, EXTRASAMPLE_UNSPECIFIED);
                TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(extra.size()), extra.data());
            }
            if (p == 0 && description)
                TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, description);
            if (pages > 1)
                TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            const std::string page = Page(p);
            const int planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
            if (rows) {
                TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows);
                for (int s = 0; s < planes; ++s)
                    for (uint32_t y = 0; ok && y < height; y += rows) {
                        // The last strip is only as high as the rows left: 23 rows in strips of 5
                        // end with a strip of 3. The piece is a fresh copy because libtiff may
                        // swap bytes in the buffer it is given, and page is needed again.
                        std::string piece = Piece(page, 0, y, width, std::min(rows, height - y), s);
                        ok = TIFFWriteEncodedStrip(t, TIFFComputeStrip(t, y, uint16_t(s)), piece.data(),
                                                   tmsize_t(piece.size())) >= 0;
                    }
            } else {
                TIFFSetField(t, TIFFTAG_TILEWIDTH, tileWidth);
                TIFFSetField(t, TIFFTAG_TILELENGTH, tileLength);
                for (int s = 0; s < planes; ++s)
                    for (uint32_t y = 0; ok && y < height; y += tileLength)
                        for (uint32_t x = 0; ok && x < width; x += tileWidth) {
                            // Unlike the last strip, a tile at the edge keeps its full size, and
                            // Piece pads it with zeros.
                            std::string piece = Piece(page, x, y, tileWidth, tileLength, s);
                            ok = TIFFWriteEncodedTile(t, TIFFComputeTile(t, x, y, 0, uint16_t(s)),
                                                      piece.data(), tmsize_t(piece.size())) >= 0;
                        }
            }
            ok = ok && (pages == 1 || TIFFWriteDirectory(t));
        }
        TIFFClose(t);
        return ok;
    }
};

// Each layout is read in both ways, and the two documents are compared with each other and with
// the samples that went into the file. Without the last comparison a mistake common to both ways
// would go unseen.
TEST(TiffRead, StripsAndTilesDecodedInPlaceGiveTheBytesOfTheBufferedRead)
{
    TempDir dir;
    Boxes boxes;
    constexpr uint16_t U = SAMPLEFORMAT_UINT, S = SAMPLEFORMAT_INT, F = SAMPLEFORMAT_IEEEFP;
    constexpr uint16_t C = PLANARCONFIG_CONTIG, P = PLANARCONFIG_SEPARATE;
    constexpr const char* imageJ = "ImageJ=1.54f\nimages=4\nchannels=2\nslices=2\nhyperstack=true\n";
    // 37 x 23 is a multiple of neither the strip heights nor the tile sides, so cut-off strips and
    // padded tiles occur. Other rows have tiles exactly as wide as the page. The pages of 300 x 70
    // words are single strips of 42000 bytes.
    const Layout layouts[] = {
        {"u8 strips of 5", 8, U, 1, C, COMPRESSION_NONE, 0, false, 37, 23, 5, 0, 0, 3, nullptr},
        {"u16 LZW rows, Motorola", 16, U, 1, C, COMPRESSION_LZW, 0, true, 37, 23, 1, 0, 0, 2, nullptr},
        {"u16 LZW predictor, one strip", 16, U, 1, C, COMPRESSION_LZW, 2, false, 37, 23, 23, 0, 0, 1,
         nullptr},
        {"i16 deflate strips of 8, Motorola", 16, S, 1, C, COMPRESSION_ADOBE_DEFLATE, 0, true, 37, 23, 8, 0,
         0, 2, nullptr},
        {"u32 PackBits strips of 4", 32, U, 1, C, COMPRESSION_PACKBITS, 0, false, 37, 23, 4, 0, 0, 1,
         nullptr},
        {"i32 none, Motorola, strips past the end", 32, S, 1, C, COMPRESSION_NONE, 0, true, 37, 23, 100, 0, 0,
         2, nullptr},
        {"float deflate floating predictor", 32, F, 1, C, COMPRESSION_ADOBE_DEFLATE, 3, false, 37, 23, 7, 0,
         0, 2, nullptr},
        {"double tiles of 16, Motorola", 64, F, 1, C, COMPRESSION_NONE, 0, true, 37, 23, 0, 16, 16, 2,
         nullptr},
        {"u16 three samples, deflate tiles", 16, U, 3, C, COMPRESSION_ADOBE_DEFLATE, 0, false, 37, 23, 0, 16,
         16, 1, nullptr},
        {"RGB planes apart, PackBits strips", 8, U, 3, P, COMPRESSION_PACKBITS, 0, false, 37, 23, 6, 0, 0, 2,
         nullptr},
        {"u16 two samples apart, tiles, Motorola", 16, U, 2, P, COMPRESSION_NONE, 0, true, 37, 23, 0, 16, 16,
         1, nullptr},
        {"u16 tiles as wide as the page, LZW", 16, U, 1, C, COMPRESSION_LZW, 0, false, 48, 23, 0, 48, 16, 2,
         nullptr},
        {"u8 tiles as wide as the page, none", 8, U, 1, C, COMPRESSION_NONE, 0, false, 32, 40, 0, 32, 16, 1,
         nullptr},
        {"ImageJ channels and slices", 16, U, 1, C, COMPRESSION_NONE, 0, false, 37, 23, 5, 0, 0, 4, imageJ},
        // Pages of one strip each, each larger than a chopped strip: read whole.
        {"u16 one strip a page, none", 16, U, 1, C, COMPRESSION_NONE, 0, false, 300, 70, 70, 0, 0, 3,
         nullptr},
        {"u16 one strip a page, Motorola", 16, U, 1, C, COMPRESSION_NONE, 0, true, 300, 70, 70, 0, 0, 2,
         nullptr},
        {"RGB one strip a page", 8, U, 3, C, COMPRESSION_NONE, 0, false, 300, 70, 70, 0, 0, 2, nullptr},
        {"u16 two samples apart, one strip each", 16, U, 2, P, COMPRESSION_NONE, 0, false, 300, 70, 70, 0, 0,
         1, nullptr},
        {"u16 one LZW strip a page", 16, U, 1, C, COMPRESSION_LZW, 0, false, 300, 70, 70, 0, 0, 2, nullptr},
    };
    for (const Layout& l : layouts) {
        const std::string path = dir.file("l.tif");
        ASSERT_TRUE(l.Write(path)) << l.what;
        boxes.texts.clear();
        auto [now, before] = ReadBothWays(path);
        ASSERT_TRUE(now && before) << l.what << ": " << (boxes.texts.empty() ? "" : boxes.texts[0]);
        EXPECT_EQ(now->m_nDataType, before->m_nDataType) << l.what;
        for (int a = 0; a < 6; ++a)
            EXPECT_EQ(now->m_aSize[a], before->m_aSize[a]) << l.what << " axis " << a;
        const std::string bytes = StoreBytes(now.get());
        // Compared with == inside EXPECT_TRUE, so that a failure does not print both byte strings
        // in full.
        EXPECT_TRUE(bytes == StoreBytes(before.get())) << l.what;
        // And both are the pages' samples (ImageJ's pages interleave as channels).
        std::string expected;
        // The channel comes before x in the document, so the samples of two pages alternate: two
        // bytes of page 0, two of page 1, then the next pixel. Slice 1 is made of pages 2 and 3 in
        // the same way.
        if (l.description) {
            for (int z = 0; z < 2; ++z)
                for (size_t i = 0; i < size_t(l.width) * l.height * 2; i += 2)
                    for (int c = 0; c < 2; ++c)
                        expected += l.Page(z * 2 + c).substr(i, 2);
        } else
            for (int p = 0; p < l.pages; ++p)
                expected += l.Page(p);
        EXPECT_TRUE(bytes == expected) << l.what;
    }
}

// A stack of one-strip pages whose file ends inside the third page's strip: the pages before it
// are read, and the box says how many.
TEST(TiffRead, OneStripPagesCutShortGiveThePagesBefore)
{
    TempDir dir;
    Boxes boxes;
    const Layout l{"u16 one strip a page",
                   16,
                   SAMPLEFORMAT_UINT,
                   1,
                   PLANARCONFIG_CONTIG,
                   COMPRESSION_NONE,
                   0,
                   false,
                   300,
                   70,
                   70,
                   0,
                   0,
                   4,
                   nullptr};
    const std::string path = dir.file("cut.tif");
    ASSERT_TRUE(l.Write(path));
    TIFF* t = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(t);
    ASSERT_TRUE(TIFFSetDirectory(t, 2));
    uint64_t* offsets = nullptr;
    ASSERT_TRUE(TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets) && offsets);
    // The array belongs to libtiff, so the number is copied out before TIFFClose.
    const uint64_t third = offsets[0];
    TIFFClose(t);
    // The strip has 300 x 70 samples of 2 bytes, 42000 in all, and half of them are kept. A reader
    // that checked only where the strip starts would accept the page.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(third + 300 * 70)), 0);
    DocPtr back = Read(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_nDims > 4 ? back->m_aSize[4] : 1, 2);
    EXPECT_TRUE(boxes.Saw("is cut short: only its first 2 plane(s) could be read"))
        << (boxes.texts.empty() ? "no box" : boxes.texts[0]);
    // The half plane must leave no trace: the samples are exactly those of the first two pages.
    EXPECT_TRUE(StoreBytes(back.get()) == l.Page(0) + l.Page(1));
}

// The same comparison of both ways of reading, but with files from our own writer. Raw files must
// also give back the document's bytes. Mosaics are left out of that, as their grey conversion need
// not keep the samples as they were.
TEST(TiffRead, OwnStacksAndMosaicsReadInPlaceAsBufferedAndAsTheyWereWritten)
{
    TempDir dir;
    Boxes boxes;
    struct Case {
        const char* what;
        // The byte order is 1, or 2 in the cases labelled Motorola.
        int conversion, compression, predictor, byteOrder, type;
        std::vector<int> sizes;
    } cases[] = {
        // A plane that is its tile is written from the store as it is, unless libtiff must swap
        // its bytes or take differences.
        {"raw stack, tiles padded", CTiffOptions::kRaw, COMPRESSION_LZW, 0, 1, ptWord, {16, 1, 37, 23, 3}},
        {"raw stack, a tile a plane",
         CTiffOptions::kRaw,
         COMPRESSION_NONE,
         0,
         1,
         ptShort,
         {16, 2, 48, 16, 3}},
        {"raw stack, a tile a plane, Motorola",
         CTiffOptions::kRaw,
         COMPRESSION_NONE,
         0,
         2,
         ptWord,
         {16, 1, 32, 16, 2}},
        {"raw stack, a tile a plane, LZW predictor",
         CTiffOptions::kRaw,
         COMPRESSION_LZW,
         2,
         1,
         ptWord,
         {16, 3, 16, 16, 2}},
        {"raw stack, deflate",
         CTiffOptions::kRaw,
         COMPRESSION_ADOBE_DEFLATE,
         0,
         1,
         ptFloat,
         {32, 1, 32, 32, 2}},
        {"raw plane in strips", CTiffOptions::kRaw, COMPRESSION_PACKBITS, 0, 1, ptLong, {32, 3, 37, 23}},
        {"raw plane in strips, Motorola",
         CTiffOptions::kRaw,
         COMPRESSION_NONE,
         0,
         2,
         ptDouble,
         {64, 1, 37, 23}},
        {"raw plane in strips, LZW predictor",
         CTiffOptions::kRaw,
         COMPRESSION_LZW,
         2,
         1,
         ptShort,
         {16, 2, 37, 23}},
        {"grey mosaic", CTiffOptions::kGray8, COMPRESSION_NONE, 0, 1, ptByte, {8, 1, 37, 23, 5}},
        {"grey mosaic, PackBits",
         CTiffOptions::kGray16,
         COMPRESSION_PACKBITS,
         0,
         1,
         ptWord,
         {16, 1, 32, 16, 3}},
    };
    for (const Case& c : cases) {
        Settings(c.conversion, c.byteOrder);
        // Has to come after Settings, which puts the compression back to 1.
        SetTiff("Compression", c.compression);
        // Settings leaves this key alone, so it is written in every case, also when it is 0;
        // otherwise the 2 of one case would still hold in the next.
        SetTiff("Predictor", c.predictor);
        DocPtr doc = MakeDoc(c.type, c.sizes);
        ASSERT_TRUE(doc);
        Fill(doc.get());
        const std::string path = dir.file("own.tif");
        ASSERT_TRUE(SaveTiff(doc.get(), path)) << c.what;
        boxes.texts.clear();
        auto [now, before] = ReadBothWays(path);
        ASSERT_TRUE(now && before) << c.what << ": " << (boxes.texts.empty() ? "" : boxes.texts[0]);
        for (int a = 0; a < 6; ++a)
            EXPECT_EQ(now->m_aSize[a], before->m_aSize[a]) << c.what << " axis " << a;
        EXPECT_TRUE(StoreBytes(now.get()) == StoreBytes(before.get())) << c.what;
        if (c.conversion == CTiffOptions::kRaw) {
            // Written from the store, the document is as it was.
            EXPECT_EQ(CheckPattern(doc.get(), c.type), "") << c.what;
            EXPECT_TRUE(StoreBytes(now.get()) == StoreBytes(doc.get())) << c.what;
        }
    }
    // Puts back what the last case left behind, so that tests running later save without
    // compression and predictor.
    SetTiff("Compression", 1);
    SetTiff("Predictor", 0);
}

} // namespace
