// TIFF writing: the format registry, every conversion written and checked with libtiff's own tools
// (tiffdump for the tags) and a plain libtiff reader for the pixels, mosaics and 3-D tiles, series
// names and lists, the description and the byte order.

#include "DocTestUtil.h"
#include "SafeSaveFaults.h"
#include "TempDir.h"
#include "TiffTestUtil.h"

#include "win32/appprofile.h"

#include <sys/resource.h>
#include <tiffio.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace
{

using namespace lw::test;

// All pixels of a file's first directory, row by row, as libtiff decodes them.
std::vector<BYTE> Pixels(const std::string& path, uint32_t& w, uint32_t& h)
{
    // A file that cannot be opened gives an empty vector and leaves w and h as the caller set
    // them, so callers assert the size of the result before they index into it.
    std::vector<BYTE> all;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t)
        return all;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    // Tiled files need their own path, because libtiff's scanline reader does not work on them.
    // Both branches give tightly packed rows without tile padding, so a test can index the result
    // the same way for either layout.
    if (TIFFIsTiled(t)) {
        uint32_t tw = 0, th = 0, depth = 1;
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
        // The defaulted getter matters here: a file without the depth tag reports a depth of 1 and
        // is handled as a single plane.
        TIFFGetFieldDefaulted(t, TIFFTAG_IMAGEDEPTH, &depth);
        const tmsize_t rowBytes = TIFFTileRowSize(t);
        // A tile row holds tw whole pixels with their samples interleaved, so the division gives
        // the size of one pixel over its channels.
        const tmsize_t pixelBytes = rowBytes / tw;
        std::vector<BYTE> tile(static_cast<size_t>(TIFFTileSize(t)));
        // Planes follow one another, each h rows of w pixels. For 20 x 18 x 5 one-byte pixels that
        // is 1800 bytes, although the 32 x 32 tiles on disk hold more.
        all.assign(static_cast<size_t>(pixelBytes) * w * h * depth, 0);
        for (uint32_t z = 0; z < depth; ++z)
            for (uint32_t y = 0; y < h; y += th)
                for (uint32_t x = 0; x < w; x += tw) {
                    TIFFReadTile(t, tile.data(), x, y, z, 0);
                    // Tiles at the right and bottom edges reach past the image. The row test and
                    // min(tw, w - x) cut that padding off: with w = 20 and tw = 32 only 20 pixels
                    // of a tile row are copied, and row 18 and later are skipped when h is 18.
                    for (uint32_t r = 0; r < th && y + r < h; ++r)
                        std::memcpy(&all[static_cast<size_t>(((z * h + y + r) * w + x) * pixelBytes)],
                                    &tile[static_cast<size_t>(r * rowBytes)],
                                    static_cast<size_t>(std::min(tw, w - x) * pixelBytes));
                }
    } else {
        const tmsize_t rowBytes = TIFFScanlineSize(t);
        // Scanlines are read for sample 0 only, which covers the whole pixel when the channels are
        // stored interleaved, as the per-pixel sizes in the tests expect.
        all.resize(static_cast<size_t>(rowBytes) * h);
        for (uint32_t y = 0; y < h; ++y)
            TIFFReadScanline(t, &all[static_cast<size_t>(y * rowBytes)], y, 0);
    }
    TIFFClose(t);
    return all;
}

// One row of the conversion table. The expected tiffdump lines are joined with '|' and split again
// in the test, and bytesPerPixel counts the bytes of the written pixel with its channels together,
// not those of the source document.
struct ConversionCase {
    int conversion;
    int type;
    int channels;
    const char* tags; // lines tiffdump must show
    int bytesPerPixel;
};

// Saves a small 7 x 5 document under each conversion in the table, then checks the tags as
// tiffdump prints them and the pixels as libtiff decodes them against the fill pattern.
TEST(TiffWrite, EachConversionHasItsTagsAndPixels)
{
    if (!HasTool("tiffdump"))
        GTEST_SKIP() << "tiffdump (libtiff-tools) is missing";
    // Raw keeps type and channels, so two 16-bit channels give 4 bytes per pixel, while the gray
    // conversions reduce even a two-channel document to one sample. The 768 entries of tag 320 are
    // a colour map of 3 x 256 values for 8-bit indices.
    const ConversionCase cases[] = {
        {CTiffOptions::kRaw, ptWord, 2,
         "BitsPerSample (258) SHORT (3) 2<16 16>|SamplesPerPixel (277) SHORT (3) 1<2>|"
         "SampleFormat (339) SHORT (3) 2<1 1>|Photometric (262) SHORT (3) 1<1>",
         4},
        {CTiffOptions::kRaw, ptShort, 1, "SampleFormat (339) SHORT (3) 1<2>", 2},
        {CTiffOptions::kRaw, ptFloat, 1,
         "SampleFormat (339) SHORT (3) 1<3>|BitsPerSample (258) SHORT (3) 1<32>", 4},
        {CTiffOptions::kRgb, ptWord, 3,
         "SamplesPerPixel (277) SHORT (3) 1<3>|Photometric (262) SHORT (3) 1<2>", 3},
        {CTiffOptions::kLut, ptByte, 1, "Photometric (262) SHORT (3) 1<3>|(320) SHORT (3) 768<", 1},
        {CTiffOptions::kGray8, ptWord, 2,
         "BitsPerSample (258) SHORT (3) 1<8>|Photometric (262) SHORT (3) 1<1>", 1},
        {CTiffOptions::kGray16, ptByte, 1, "BitsPerSample (258) SHORT (3) 1<16>", 2},
    };
    for (const ConversionCase& c : cases) {
        TiffProfile profile;
        SetTiff("Conversion", c.conversion);
        // The sizes are ordered bits per sample, channels, width, height and, where given, planes.
        // The unequal 7 and 5 make swapped axes show up.
        DocPtr doc = MakeDoc(c.type, {8 * static_cast<int>(lw::PixelTypeBytes(c.type)), c.channels, 7, 5});
        ASSERT_TRUE(doc);
        Fill(doc.get());
        TempDir dir;
        Boxes boxes;
        // The odd extension is deliberate: the save has to replace it, and the next line looks for
        // a.tif.
        ASSERT_TRUE(SaveTiff(doc.get(), dir.file("a.anything"))) << c.conversion << " " << boxes.texts.size();
        const std::string path = dir.file("a.tif");
        const std::string dump = Shell("tiffdump '" + path + "'");
        std::stringstream tags(c.tags);
        // Each '|'-separated piece must occur somewhere in the dump; their order does not matter.
        for (std::string tag; std::getline(tags, tag, '|');)
            EXPECT_NE(dump.find(tag), std::string::npos) << c.conversion << ": " << tag << "\n" << dump;
        EXPECT_NE(dump.find("ImageWidth (256) SHORT (3) 1<7>"), std::string::npos) << dump;
        EXPECT_NE(dump.find("FillOrder (266) SHORT (3) 1<1>"), std::string::npos) << dump;
        // Normal output is discarded and the shell echoes the exit status, so the captured text
        // must start with rc=0.
        EXPECT_EQ(Shell("tiffinfo '" + path + "' >/dev/null; echo rc=$?").find("rc=0"), 0u)
            << "tiffinfo fails";

        uint32_t w = 0, h = 0;
        const std::vector<BYTE> px = Pixels(path, w, h);
        // This has to be an ASSERT, because the loops below index px without further bounds
        // checks.
        ASSERT_EQ(px.size(), size_t(7 * 5 * c.bytesPerPixel));
        // The first channel's sample at (x, y), as the conversion gives it.
        const double mx = doc->GetMax();
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const double v = PatternValue(c.type, 0, x, y, 0, 0);
                const BYTE* p = &px[static_cast<size_t>((y * 7 + x) * c.bytesPerPixel)];
                // The expected value is computed anew from the pattern for each conversion, so a
                // new entry in the table with another conversion needs its own case here or its
                // pixels go unchecked.
                switch (c.conversion) {
                case CTiffOptions::kRaw: {
                    double got = 0;
                    // The pixel type is known only at run time, so the dispatcher calls the lambda
                    // with the matching T. memcpy avoids an unaligned read from the byte buffer,
                    // and the comparison can be exact because the table's raw types convert to
                    // double without loss.
                    lw::DispatchPixelType(c.type, [&]<class T>() {
                        T s;
                        std::memcpy(&s, p, sizeof s);
                        got = static_cast<double>(s);
                    });
                    EXPECT_EQ(got, v);
                    break;
                }
                case CTiffOptions::kRgb:
                    // Scaling maps the document's maximum to 255, and the cast truncates instead
                    // of rounding: with a maximum of 200, a value of 100 gives 127.5 and is
                    // expected as 127.
                    EXPECT_EQ(p[0], static_cast<BYTE>(v * (255.0 / mx))) << x << "," << y;
                    EXPECT_EQ(p[1], static_cast<BYTE>(PatternValue(c.type, 1, x, y, 0, 0) * (255.0 / mx)));
                    break;
                case CTiffOptions::kLut:
                    // The sample is an index into the colour map, so the value is expected
                    // unscaled.
                    EXPECT_EQ(p[0], static_cast<BYTE>(v));
                    break;
                case CTiffOptions::kGray8:
                    EXPECT_EQ(p[0], static_cast<BYTE>(v * (255.0 / mx)));
                    break;
                case CTiffOptions::kGray16: {
                    // The factor 257 spreads a byte over the full 16 bits: 0 stays 0 and 255
                    // becomes 65535.
                    uint16_t s;
                    std::memcpy(&s, p, 2);
                    // Byte documents keep their range: v x 257.
                    EXPECT_EQ(s, static_cast<uint16_t>(v * 257));
                    break;
                }
                }
            }
        // The message after << is evaluated only when the check fails, so texts[0] is not touched
        // while the list is empty.
        EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
    }
}

// Five planes are written once as a flat mosaic and once as tiles with a depth. Both use 32 x 32
// tiles, but only the mosaic makes the padding part of the image.
TEST(TiffWrite, PlanesBecomeAMosaicWithBlackTilesOrThreeDimensionalTiles)
{
    if (!HasTool("tiffdump"))
        GTEST_SKIP() << "tiffdump (libtiff-tools) is missing";
    for (int conversion : {CTiffOptions::kGray8, CTiffOptions::kRaw}) {
        TiffProfile profile;
        SetTiff("Conversion", conversion);
        // 20 x 18 planes are padded to tiles of 32 x 32, never cropped.
        DocPtr doc = MakeDoc(ptByte, {8, 1, 20, 18, 5});
        ASSERT_TRUE(doc);
        Fill(doc.get());
        TempDir dir;
        Boxes boxes;
        ASSERT_TRUE(SaveTiff(doc.get(), dir.file("m.tif")));
        const std::string dump = Shell("tiffdump '" + dir.file("m.tif") + "'");
        EXPECT_NE(dump.find("TileWidth (322) SHORT (3) 1<32>"), std::string::npos) << dump;
        EXPECT_NE(dump.find("TileLength (323) SHORT (3) 1<32>"), std::string::npos) << dump;
        uint32_t w = 0, h = 0;
        const std::vector<BYTE> px = Pixels(dir.file("m.tif"), w, h);
        if (conversion == CTiffOptions::kGray8) {
            // Five planes need a 3 x 3 grid, and 3 x 32 gives an image of 96 x 96.
            EXPECT_NE(dump.find("ImageWidth (256) SHORT (3) 1<96>"), std::string::npos) << dump;
            // tiffdump prints tabs and newlines as escapes, hence the doubled backslashes. The
            // description keeps the plane count and the true plane size, which the padded mosaic
            // no longer shows.
            EXPECT_NE(dump.find("document\\tdepth\\t5\\t20\\t18\\n"), std::string::npos) << dump;
            ASSERT_EQ(w, 96u);
            ASSERT_EQ(h, 96u);
            ASSERT_EQ(px.size(), 96u * 96u);
            for (int p = 0; p < 9; ++p)
                for (int y = 0; y < 32; ++y)
                    for (int x = 0; x < 32; ++x) {
                        // Plane p sits in grid row p / 3 and column p % 3. For p = 4, x = 2, y = 1
                        // that is image row 33 and column 34, so index 33 x 96 + 34 = 3202.
                        const BYTE got = px[static_cast<size_t>(((p / 3) * 32 + y) * 96 + (p % 3) * 32 + x)];
                        const double expect =
                            p < 5 && x < 20 && y < 18 ? PatternValue(ptByte, 0, x, y, p, 0) : 0;
                        // Zero is expected in two places: the padding around each 20 x 18 plane,
                        // and the four grid cells 5 to 8 that have no plane.
                        ASSERT_EQ(got, static_cast<BYTE>(expect)) << p << " " << x << "," << y;
                    }
        } else {
            // Tag 32997 is libtiff's ImageDepth. Width and height stay at the true 20 x 18 here,
            // since the reader can drop the tile padding itself.
            EXPECT_NE(dump.find("(32997) LONG (4) 1<5>"), std::string::npos) << dump;
            ASSERT_EQ(w, 20u);
            ASSERT_EQ(h, 18u);
            ASSERT_EQ(px.size(), 20u * 18u * 5u);
            // The last pixel of each plane is the one most easily lost to wrong padding or plane
            // offsets. For z = 4 the index is (72 + 17) x 20 + 19 = 1799, the final byte of 1800.
            for (int z = 0; z < 5; ++z)
                EXPECT_EQ(px[static_cast<size_t>((z * 18 + 17) * 20 + 19)],
                          static_cast<BYTE>(PatternValue(ptByte, 0, 19, 17, z, 0)));
        }
    }
}

TEST(TiffWrite, SeriesAreNamedByTheirCountAndListed)
{
    // The two counts lie on either side of a change in digits: ten planes end at index 9 and need
    // one digit, eleven end at index 10 and need two, with leading zeros.
    for (auto [planes, first, last] :
         {std::tuple{10, "scan_0.tif", "scan_9.tif"}, std::tuple{11, "scan_00.tif", "scan_10.tif"}}) {
        TiffProfile profile;
        SetTiff("Conversion", CTiffOptions::kGray16);
        SetTiff("GraySeries16Bit", 1);
        DocPtr doc = MakeDoc(ptByte, {8, 1, 16, 16, planes});
        ASSERT_TRUE(doc);
        Fill(doc.get());
        TempDir dir;
        Boxes boxes;
        ASSERT_TRUE(SaveTiff(doc.get(), dir.file("scan.tif")));
        std::string expect;
        // The digit count is written out by hand for these two cases only; 10 planes or fewer take
        // one digit.
        for (int i = 0; i < planes; ++i)
            expect += std::string(lw::TiffSeriesName("scan", planes > 10 ? 2 : 1, i)) + "\n";
        // The .tsr file lists the series, one file name per line in plane order, without a folder.
        EXPECT_EQ(ReadFile(dir.file("scan.tsr")), expect);
        EXPECT_EQ(expect.substr(0, expect.find('\n')), first);
        EXPECT_NE(expect.find(std::string(last) + "\n"), std::string::npos);
        uint32_t w = 0, h = 0;
        const std::vector<BYTE> px = Pixels(dir.file(last), w, h);
        ASSERT_EQ(px.size(), 16u * 16u * 2u);
        uint16_t s;
        // Byte offset 130 is pixel x = 1, y = 4 in a 16-pixel row of two-byte samples. Reading the
        // last file shows that the final plane landed under the highest number.
        std::memcpy(&s, &px[2 * (4 * 16 + 1)], 2);
        EXPECT_EQ(s, static_cast<uint16_t>(PatternValue(ptByte, 0, 1, 4, planes - 1, 0) * 257));
    }
    // Digits follow the highest index, not the count: 100 planes end at 99, while 101 end at 100.
    EXPECT_EQ(lw::TiffSeriesDigits(101), 3);
    EXPECT_EQ(lw::TiffSeriesDigits(100), 2);
}

// Makes a save over existing files fail at one step after another and checks each time that the
// folder is exactly as it was and that one message was shown. The cases cover a single image, a
// stack, a mosaic and a numbered series.
TEST(TiffWrite, AFailedSaveLeavesTheOldFilesAndNothingElse)
{
    struct Case {
        int conversion;
        int series;
        std::vector<int> sizes;
    } cases[] = {{CTiffOptions::kRaw, 0, {8, 1, 16, 16}},
                 {CTiffOptions::kRaw, 0, {8, 1, 16, 16, 3}},
                 {CTiffOptions::kGray8, 0, {8, 1, 16, 16, 3}},
                 {CTiffOptions::kGray16, 1, {8, 1, 16, 16, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conversion * 10 + c.series);
        TiffProfile profile;
        SetTiff("Conversion", c.conversion);
        SetTiff("RawSeries", c.series);
        SetTiff("GraySeries16Bit", c.series);
        TempDir dir;
        Boxes boxes;
        DocPtr old = MakeDoc(ptByte, c.sizes);
        ASSERT_TRUE(old);
        ASSERT_TRUE(SaveTiff(old.get(), dir.file("f.tif")));
        const auto before = FolderContents(dir.path());
        std::vector<int> sizes = c.sizes;
        // The new document is wider than the old one, so a file that was replaced in spite of the
        // failure differs from the snapshot.
        sizes[2] = 20;
        DocPtr doc = MakeDoc(ptByte, sizes);
        Fill(doc.get());
        const int steps = SafeSaveFaults::ForEachStep(
            [&] {
                // Each run starts from the same folder and an empty message list, so that one
                // step's outcome cannot carry over into the next.
                SetFolderContents(dir.path(), before);
                boxes.texts.clear();
            },
            [&] { SaveTiff(doc.get(), dir.file("f.tif")); },
            [&](const std::string& step) {
                // The raw conversion's header goes through a temporary file; without it the
                // description is "Image" and the save goes on.
                if (step.find("~qzTiffTmp") != std::string::npos)
                    return;
                EXPECT_TRUE(FolderContents(dir.path()) == before) << step;
                ASSERT_EQ(boxes.texts.size(), 1u) << step;
                // The path stops after the base name because a series can fail on a numbered file
                // or on its list, not only on f.tif.
                EXPECT_NE(boxes.texts[0].find("Error writing to file " + dir.path() + "/f"),
                          std::string::npos)
                    << step << ": " << boxes.texts[0];
            });
        // A lower bound on the steps keeps the test from passing when no faults were injected; a
        // series writes several files and so must offer more of them.
        EXPECT_GE(steps, c.series ? 20 : 5);
    }
}

// A file size limit stands in for a full disk: the pixels take 64 x 64 x 4 x 2 = 32768 bytes, far
// more than the 4096 allowed.
TEST(TiffWrite, AFullDiskIsToldOnceWithTheFilesName)
{
    TiffProfile profile;
    SetTiff("Conversion", CTiffOptions::kRaw);
    DocPtr doc = MakeDoc(ptWord, {16, 1, 64, 64, 4});
    Fill(doc.get());
    TempDir dir;
    Boxes boxes;
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    // Only the soft limit is lowered, so the old value can be put back without privileges.
    // Crossing it also raises SIGXFSZ, which must not be fatal in the test process if the write is
    // to return an error.
    limit.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The result is kept and checked only after the limit is restored, so the test's own output is
    // not subject to it.
    const BOOL saved = SaveTiff(doc.get(), dir.file("full.tif"));
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    // Unlike a check for an empty list, this one can fail with no message at all, so the text
    // guards against indexing an empty list.
    ASSERT_EQ(boxes.texts.size(), 1u) << (boxes.texts.empty() ? "no message" : boxes.texts[0]);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(boxes.texts[0].rfind("Error writing to file " + dir.file("full.tif") + ":\nDisk full", 0), 0u)
        << boxes.texts[0];
    // Neither a partial image nor a temporary file may stay behind.
    EXPECT_TRUE(FolderContents(dir.path()).empty());
}

TEST(TiffWrite, TheByteOrderOptionChoosesTheFilesByteOrder)
{
    if (!HasTool("tiffdump"))
        GTEST_SKIP() << "tiffdump (libtiff-tools) is missing";
    for (auto [order, text] : {std::pair{1, "<little-endian>"}, std::pair{2, "<big-endian>"}}) {
        TiffProfile profile;
        SetTiff("Conversion", CTiffOptions::kRaw);
        SetTiff("ByteOrder", order);
        DocPtr doc = MakeDoc(ptWord, {16, 1, 9, 4});
        Fill(doc.get());
        TempDir dir;
        Boxes boxes;
        ASSERT_TRUE(SaveTiff(doc.get(), dir.file("b.tif")));
        // A TIFF file starts with II for little-endian or MM for big-endian.
        const std::string head = ReadFile(dir.file("b.tif")).substr(0, 2);
        EXPECT_EQ(head, order == 1 ? "II" : "MM");
        const std::string dump = Shell("tiffdump '" + dir.file("b.tif") + "'");
        EXPECT_NE(dump.find(text), std::string::npos) << dump;
        // FillOrder concerns the bits within a byte, so it stays 1 for both byte orders.
        EXPECT_NE(dump.find("FillOrder (266) SHORT (3) 1<1>"), std::string::npos) << dump;
        uint32_t w = 0, h = 0;
        const std::vector<BYTE> px = Pixels(dir.file("b.tif"), w, h);
        ASSERT_EQ(px.size(), 9u * 4u * 2u);
        uint16_t s;
        // Offset 46 is pixel x = 5, y = 2 in a 9-pixel row. libtiff swaps samples to the host's
        // order while decoding, so one comparison serves both files.
        std::memcpy(&s, &px[2 * (2 * 9 + 5)], 2);
        EXPECT_EQ(s, static_cast<uint16_t>(PatternValue(ptWord, 0, 5, 2, 0, 0)));
    }
}

// The header names the document's file (a series its base name), never the temporary file the
// header was written through.
TEST(TiffWrite, TheRawDescriptionCarriesTheIcsHeader)
{
    // The first file of a series still states the depth of the whole stack, 3, not the single
    // plane it holds.
    for (const auto& [series, file, depth] :
         {std::tuple{0, "d.tif", "3"}, std::tuple{1, "stack_0.tif", "3"}}) {
        SCOPED_TRACE(file);
        TiffProfile profile;
        SetTiff("Conversion", CTiffOptions::kRaw);
        SetTiff("RawSeries", series);
        DocPtr doc = MakeDoc(ptByte, {8, 1, 16, 16, 3});
        Fill(doc.get());
        TempDir dir;
        Boxes boxes;
        ASSERT_TRUE(SaveTiff(doc.get(), dir.file(series ? "stack.tif" : "d.tif")));
        TIFF* t = TIFFOpen(dir.file(file).c_str(), "r");
        ASSERT_NE(t, nullptr);
        const char* text = nullptr;
        ASSERT_EQ(TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &text), 1);
        // The string belongs to the open TIFF handle, so it is copied before TIFFClose.
        const std::string description = text;
        TIFFClose(t);
        EXPECT_EQ(description.rfind(std::string("document\tdepth\t") + depth + "\n", 0), 0u) << description;
        EXPECT_NE(description.find("ics_version"), std::string::npos) << description;
        EXPECT_NE(description.find("layout\tsizes"), std::string::npos) << description;
        EXPECT_NE(description.find(series ? "\nfilename\tstack\n" : "\nfilename\td\n"), std::string::npos)
            << description;
        EXPECT_EQ(description.find("qzTiffTmp"), std::string::npos) << description;
    }
}

// Resolution is one centimetre divided by the pixel step: 10000 um / 0.5 um = 20000. If either
// axis has no length unit or a zero step, both fall back to 1 without a unit, even when the other
// axis is usable.
TEST(TiffWrite, XAndYScalesInALengthBecomeTheResolutionInCentimetres)
{
    TiffProfile profile;
    struct Case {
        const char* unit[2];
        double step[2];
        float resolution[2]; // pixels per centimetre, or the unit-less 1
        uint16_t resolutionUnit;
    } cases[] = {
        {{"um", "um"}, {0.5, 0.25}, {20000, 40000}, RESUNIT_CENTIMETER},
        {{"mm", "um"}, {0.01, 100}, {1000, 100}, RESUNIT_CENTIMETER},
        {{"", ""}, {1, 1}, {1, 1}, RESUNIT_NONE},
        {{"um", "lines"}, {0.5, 1}, {1, 1}, RESUNIT_NONE},
        {{"um", "um"}, {0, 0.5}, {1, 1}, RESUNIT_NONE},
    };
    for (int conversion : {CTiffOptions::kRaw, CTiffOptions::kGray8, CTiffOptions::kRgb})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.unit[0]) + " " + c.unit[1] + " " + std::to_string(conversion));
            SetTiff("Conversion", conversion);
            DocPtr doc = MakeDoc(ptByte, {8, 1, 8, 4});
            Fill(doc.get());
            for (int i = 0; i < 2; ++i) {
                doc->m_strUnit[2 + i] = c.unit[i];
                // The document stores the extent of the whole axis, not the step: 0.5 um over 8
                // pixels is stored as 4. Indices 2 and 3 are x and y, after bits and channels.
                doc->m_dScale[2 + i] = c.step[i] * doc->m_aSize[2 + i];
            }
            TempDir dir;
            Boxes boxes;
            ASSERT_TRUE(SaveTiff(doc.get(), dir.file("r.tif")));
            TIFF* t = TIFFOpen(dir.file("r.tif").c_str(), "r");
            ASSERT_NE(t, nullptr);
            float x = 0, y = 0;
            uint16_t unit = 0;
            EXPECT_EQ(TIFFGetField(t, TIFFTAG_XRESOLUTION, &x), 1);
            EXPECT_EQ(TIFFGetField(t, TIFFTAG_YRESOLUTION, &y), 1);
            EXPECT_EQ(TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &unit), 1);
            TIFFClose(t);
            EXPECT_FLOAT_EQ(x, c.resolution[0]);
            EXPECT_FLOAT_EQ(y, c.resolution[1]);
            EXPECT_EQ(unit, c.resolutionUnit);
        }
}

TEST(TiffWrite, DocumentsOfTwoGigabytesAreRefused)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4});
    // Only the size fields are changed; the pixel buffer stays 4 x 4. 65536 x 32768 is exactly
    // 2147483648 bytes and is refused, while one row less, 2147418112, passes.
    doc->m_aSize[2] = 65536;
    doc->m_aSize[3] = 32768;
    Boxes boxes;
    EXPECT_FALSE(TiffSizeOk(doc.get(), FALSE));
    EXPECT_TRUE(boxes.Saw("is too large to be saved as tiff\nLimit the data size to 2 GB."));
    doc->m_aSize[3] = 32767;
    EXPECT_TRUE(TiffSizeOk(doc.get(), FALSE));
    // The real sizes are put back before the document is destroyed, so that they match its buffer
    // again.
    doc->m_aSize[2] = doc->m_aSize[3] = 4;
}

TEST(TiffOptions, AccessorsFollowTheTablesAndRefuseWhatIsOutside)
{
    TiffProfile profile;
    SetTiff("Conversion", CTiffOptions::kRgb);
    DocPtr doc = MakeDoc(ptByte, {8, 3, 4, 4});
    CSaveTiffFormat format;
    CTiffOptions o(&format, doc.get());
    // The setter takes a position in the format list but returns and stores the conversion's own
    // number, here 4 in the profile for position 3.
    EXPECT_EQ(o.SetFormatIndex(3), CTiffOptions::kGray8);
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("Tiff", "Conversion", -1), 4u);
    // A refused index returns -1 and leaves the current conversion alone.
    EXPECT_EQ(o.SetFormatIndex(5), -1);
    EXPECT_EQ(o.m_nConversion, CTiffOptions::kGray8);
    EXPECT_EQ(o.SetFormatName("RGB FORMAT"), 1);
    EXPECT_EQ(o.SetFormatName("no such format"), -1);
    // This conversion has no place in the format list, so it has no index.
    o.m_nConversion = CTiffOptions::kLut;
    EXPECT_EQ(o.GetFormatIndex(), -1);
    // The index counts from 0 while the stored option counts from 1, so index 1 gives 2,
    // big-endian.
    EXPECT_EQ(o.SetByteOrderIndex(1), 2);
    EXPECT_EQ(o.SetByteOrderIndex(2), -1);
    EXPECT_EQ(o.GetByteOrderIndex(), 1);
    EXPECT_EQ(TiffByteOrderCount(), 2);
    EXPECT_STREQ(CTiffOptions::GetByteOrderName(0), "Intel (PC)");
    EXPECT_EQ(CTiffOptions::GetFormatName(5), nullptr);

    o.m_nConversion = CTiffOptions::kGray8;
    o.SetSave3DAs(TRUE);
    // The setting goes to the flag of the current conversion alone; the sum shows that the other
    // four stay 0. The bitmap conversion has no such flag, so setting it there has no effect.
    EXPECT_EQ(o.m_nGraySeries, 1);
    EXPECT_EQ(o.m_nRawSeries + o.m_nRgbSeries + o.m_nLutSeries + o.m_nGraySeries16Bit, 0);
    o.m_nConversion = CTiffOptions::kBitmap;
    o.SetSave3DAs(TRUE);
    EXPECT_FALSE(o.GetSave3DAs());

    // Channels are passed counting from 1 and stored from 0: 3 becomes 2, and 0 means no channel
    // and is stored as -1.
    o.SetRedChannel(0);
    EXPECT_EQ(o.m_nRedChannel, -1);
    o.SetRedChannel(4);
    EXPECT_EQ(o.m_nRedChannel, -1) << "a channel the document lacks is ignored";
    o.SetBlueChannel(3);
    EXPECT_EQ(o.m_nBlueChannel, 2);

    lw::TheAppProfile().WriteProfileInt("Tiff", "ShowDialog", 0);
    EXPECT_FALSE(CTiffOptions::GetShowDialog());
}

// An extension of tif or tiff is kept with its case, another one is replaced and a missing one is
// added. Only the part after the last dot of the file name counts, so a.b.ids becomes a.b.tif and
// the dot in the folder d.x is ignored.
TEST(TiffOptions, SavedFilesEndInTif)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {{"/d/scan.bmp", "/d/scan.tif"},   {"/d/scan", "/d/scan.tif"},
                 {"/d/scan.tiff", "/d/scan.tiff"}, {"/d/scan.TIF", "/d/scan.TIF"},
                 {"/d.x/scan", "/d.x/scan.tif"},   {"/d/a.b.ids", "/d/a.b.tif"}};
    for (const auto& c : cases) {
        CString path(c.in);
        CTiffOptions::CheckExtension(path);
        EXPECT_STREQ(path, c.out) << c.in;
    }
    TiffProfile profile;
    SetTiff("Conversion", CTiffOptions::kRaw);
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4});
    TempDir dir;
    Boxes boxes;
    ASSERT_TRUE(SaveTiff(doc.get(), dir.file("k.tiff")));
    EXPECT_FALSE(ReadFile(dir.file("k.tiff")).empty());
    // The same rule is checked through a real save: k.bmp is written as k.tif, next to the k.tiff
    // from before.
    ASSERT_TRUE(SaveTiff(doc.get(), dir.file("k.bmp")));
    EXPECT_FALSE(ReadFile(dir.file("k.tif")).empty());
}

} // namespace
