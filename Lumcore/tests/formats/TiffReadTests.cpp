// TIFF reading: the project's own files read back in every conversion and layout, files made by
// libtiff's tiffcp (other compressions, tiles, separate planes), the ICS header form of the
// description, series lists with either line end, and damaged files refused without a crash.

#include "DocTestUtil.h"
#include "TempDir.h"
#include "TiffTestUtil.h"

#include "win32/appprofile.h"

#include <sys/stat.h>
#include <tiffio.h>

#include <cstdio>
#include <fstream>

namespace
{

using namespace lw::test;

void Settings(int conversion, int byteOrder = 1, int series = 0)
{
    for (const char* key : {"RawSeries", "RgbSeries", "LutSeries", "GraySeries", "GraySeries16Bit"})
        SetTiff(key, series);
    SetTiff("Conversion", conversion);
    SetTiff("ByteOrder", byteOrder);
    SetTiff("Compression", 1);
    SetTiff("GrayChannel", 1);
    SetTiff("DataConversionMode", 0);
}

DocPtr Read(const std::string& path)
{
    DocPtr doc(new CLumwiseDoc);
    doc->m_bAutoDelete = FALSE;
    CTiffFormat format;
    if (!format.ReadDocument(doc.get(), path.c_str()))
        return nullptr;
    return doc;
}

TEST(TiffRead, RawFilesReadBackAsTheyWereWritten)
{
    struct Case {
        int type;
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
        const std::string name = c.series ? dir.file("r.tsr") : dir.file("r.tif");
        DocPtr back = Read(name);
        ASSERT_TRUE(back) << (boxes.texts.empty() ? "" : boxes.texts[0]);
        EXPECT_EQ(back->m_nDataType, c.type);
        for (size_t a = 1; a < c.sizes.size(); ++a)
            EXPECT_EQ(back->m_aSize[a], c.sizes[a]) << a;
        EXPECT_EQ(CheckPattern(back.get(), c.type), "");
        EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
    }
}

TEST(TiffRead, TheDocumentOpensAndSavesTiffThroughTheFormatList)
{
    lw::RegisterFileFormats();
    Settings(CTiffOptions::kRaw);
    DocPtr doc = MakeDoc(ptWord, {16, 2, 16, 16, 2});
    Fill(doc.get());
    TempDir dir;
    Boxes boxes;
    doc->SetSaveFormat(sfList.GetAt(1));
    ASSERT_TRUE(doc->OnSaveDocument(dir.file("o.tif").c_str()));
    DocPtr back(new CLumwiseDoc);
    back->m_bAutoDelete = FALSE;
    ASSERT_TRUE(back->OnOpenDocument(dir.file("o.tif").c_str()));
    EXPECT_EQ(CheckPattern(back.get(), ptWord), "");
    ASSERT_NE(back->m_pSaveOptions, nullptr);
    EXPECT_TRUE(back->m_pSaveOptions->IsTiffOptions());
    back.reset();
    doc.reset();
    sfList.Clear();
}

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
    EXPECT_EQ(back->m_aSize[4], 5);
    EXPECT_EQ(CheckPattern(back.get(), ptByte), "");
}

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
        EXPECT_EQ(back->m_nDataType, ptWord);
        EXPECT_EQ(back->m_aSize[4], 3);
    }
    // A list naming a missing file, or files that do not match, is refused.
    WriteFile(dir.file("bad.tsr"), "s_0.tif\nmissing.tif\n");
    EXPECT_FALSE(Read(dir.file("bad.tsr")));
    EXPECT_TRUE(boxes.Saw("cannot be read as tiff"));
}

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
        DocPtr doc = MakeDoc(c.type, {c.type == ptByte ? 8 : 16, 2, 40, 33});
        Fill(doc.get());
        ASSERT_TRUE(SaveTiff(doc.get(), dir.file("src.tif")));
        const std::string out = dir.file("cp.tif");
        std::remove(out.c_str());
        const std::string said =
            Shell(std::string("tiffcp ") + c.options + " '" + dir.file("src.tif") + "' '" + out + "'");
        DocPtr back = Read(out);
        ASSERT_TRUE(back) << c.options << ": " << (boxes.texts.empty() ? "" : boxes.texts.back()) << "\n"
                          << said;
        EXPECT_EQ(back->m_aSize[1], 2) << c.options;
        EXPECT_EQ(back->m_aSize[2], 40) << c.options;
        EXPECT_EQ(CheckPattern(back.get(), c.type), "") << c.options;
    }
    // Bilevel pictures have no pixel type here.
    {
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
    boxes.texts.clear();
    EXPECT_FALSE(Read(dir.file("bw.tif")));
    EXPECT_TRUE(boxes.Saw("have no pixel type")) << (boxes.texts.empty() ? "" : boxes.texts[0]);
}

TEST(TiffRead, DamagedFilesAreRefusedWithoutACrash)
{
    Settings(CTiffOptions::kRaw);
    DocPtr doc = MakeDoc(ptWord, {16, 1, 16, 16, 2});
    Fill(doc.get());
    TempDir dir;
    Boxes boxes;
    ASSERT_TRUE(SaveTiff(doc.get(), dir.file("ok.tif")));
    const std::string good = ReadFile(dir.file("ok.tif"));
    ASSERT_GT(good.size(), 200u);
    // The directory's offset sits at byte 4 (little-endian).
    uint32_t ifd = 0;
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
        const uint32_t far = 0x7fffff00;
        std::memcpy(&bad[4], &far, 4);
        damaged.push_back({"directory beyond the end", bad});
    }
    {
        // Every entry's value pointing far beyond the file.
        std::string bad = good;
        uint16_t entries = 0;
        std::memcpy(&entries, &bad[ifd], 2);
        for (uint16_t e = 0; e < entries; ++e) {
            const size_t at = ifd + 2 + e * 12u;
            uint16_t tag = 0;
            std::memcpy(&tag, &bad[at], 2);
            if (tag == TIFFTAG_TILEOFFSETS || tag == TIFFTAG_STRIPOFFSETS) {
                const uint32_t far = 0x10000000;
                std::memcpy(&bad[at + 8], &far, 4);
            }
        }
        damaged.push_back({"offsets beyond the end", bad});
    }
    for (int seed = 1; seed <= 40; ++seed) {
        // Bytes of the directory overwritten at places that differ by seed.
        std::string bad = good;
        for (int k = 0; k < 6; ++k) {
            const size_t at = ifd + ((seed * 7919u + k * 104729u) % (good.size() - ifd));
            bad[at] = static_cast<char>(bad[at] ^ (0x5a + seed + k));
        }
        damaged.push_back({"scrambled directory " + std::to_string(seed), bad});
    }
    int refused = 0;
    for (const auto& [what, bytes] : damaged) {
        const std::string path = dir.file("bad.tif");
        WriteFile(path, bytes);
        boxes.texts.clear();
        DocPtr back = Read(path);
        if (!back) {
            ++refused;
            EXPECT_TRUE(boxes.Saw("cannot be read as tiff")) << what;
        }
    }
    // The structural damage is always refused; scrambled bytes may leave a readable file.
    EXPECT_GE(refused, 8);
    // A FIFO is never opened.
    ASSERT_EQ(::mkfifo(dir.file("fifo.tif").c_str(), 0600), 0);
    boxes.texts.clear();
    EXPECT_FALSE(Read(dir.file("fifo.tif")));
    EXPECT_TRUE(boxes.Saw("no regular file"));
}

} // namespace
