// ICS/IDS files: the header and data written for every pixel type, read back by the document and
// by an independent reader (libics), the flavours of the data (one file, one file per channel with
// a series list, channel last, swapped bytes), and malformed headers.

#include "Ics.h"
#include "IcsTestUtil.h"

#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace lw::test;

TEST(Ics, EveryPixelTypeRoundTripsAndAnIndependentReaderAgrees)
{
    lw::test::TempDir dir;
    // The pixel types from ptByte to ptDouble are walked as consecutive numbers.
    for (int type = ptByte; type <= ptDouble; ++type) {
        SCOPED_TRACE(type);
        DocPtr doc = Calibrated(type, 2);
        ASSERT_TRUE(doc);
        std::string base = dir.file("image" + std::to_string(type));
        ASSERT_TRUE(Write(doc.get(), base));
        const std::string expected = SignificantBytes(doc.get());
        // The data file is the bare samples in the order of the store, with nothing before or
        // after them.
        EXPECT_EQ(lw::test::ReadFile(base + ".ids"), expected);

        CLocaleForLibics locale;
        ICS* ics = nullptr;
        ASSERT_EQ(IcsOpen(&ics, (base + ".ics").c_str(), "r"), IcsErr_Ok);
        Ics_DataType dt;
        int ndims = 0;
        size_t dims[ICS_MAXDIM];
        ASSERT_EQ(IcsGetLayout(ics, &dt, &ndims, dims), IcsErr_Ok);
        EXPECT_EQ(dt, IcsTypeOf(type));
        // libics does not count the bits axis: its 5 dimensions are the document's 6 less that
        // one. So dims[0] is the channels, dims[1] the x size and dims[4] the last axis.
        ASSERT_EQ(ndims, 5);
        EXPECT_EQ(dims[0], 2u);
        EXPECT_EQ(dims[1], 6u);
        EXPECT_EQ(dims[4], 2u);
        const char* order = nullptr;
        const char* label = nullptr;
        // Index 1 is x, since the channel comes first at 0.
        ASSERT_EQ(IcsGetOrderF(ics, 1, &order, &label), IcsErr_Ok);
        EXPECT_STREQ(order, "x");
        double origin = 0, scale = 0;
        const char* unit = nullptr;
        ASSERT_EQ(IcsGetPositionF(ics, 1, &origin, &scale, &unit), IcsErr_Ok);
        EXPECT_DOUBLE_EQ(origin, 1.0);
        EXPECT_DOUBLE_EQ(scale, 1.0);
        EXPECT_STREQ(unit, "um");
        std::string data(IcsGetDataSize(ics), '\0');
        ASSERT_EQ(IcsGetData(ics, data.data(), data.size()), IcsErr_Ok);
        // Compared as a plain condition, so a mismatch does not print the whole binary data.
        EXPECT_TRUE(data == expected);
        IcsClose(ics);

        DocPtr back = Read(base + ".ics");
        ASSERT_TRUE(back);
        EXPECT_EQ(back->m_nDataType, type);
        EXPECT_EQ(back->m_nDims, 6);
        // Starts at 1 because axis 0 holds the bits; its scale and origin have a test of their own
        // further down.
        for (int a = 1; a < 6; ++a) {
            EXPECT_EQ(back->m_aSize[a], doc->m_aSize[a]) << a;
            EXPECT_STREQ(back->m_strLabel[a], doc->m_strLabel[a]) << a;
            EXPECT_STREQ(back->m_strUnit[a], doc->m_strUnit[a]) << a;
            EXPECT_EQ(back->m_dOrigin[a], doc->m_dOrigin[a]) << a;
            EXPECT_EQ(back->m_dScale[a], doc->m_dScale[a]) << a;
        }
        EXPECT_EQ(back->m_dSampleWidth[2], 0.25);
        // One text for each of the two channels.
        ASSERT_EQ(back->m_aPositionText[1].GetSize(), 2);
        EXPECT_STREQ(back->m_aPositionText[1][0], "DAPI blue") << "names with blanks survive";
        EXPECT_EQ(back->m_dLimitMin, 2.0);
        EXPECT_EQ(back->m_dLimitMax, 90.0);
        EXPECT_EQ(lw::test::CheckPattern(back.get(), type), "");
        EXPECT_TRUE(back->IsReadOnly()) << "the data file itself is the store, never written";
        EXPECT_STREQ(back->GetTitle(), ("image" + std::to_string(type) + ".ids").c_str());
    }
}

TEST(Ics, TwelveBitsInSixteen)
{
    lw::test::TempDir dir;
    // 12 significant bits are stored in words of 16, and the header has to state both numbers.
    DocPtr doc = MakeDoc(ptWord, {12, 1, 4, 3});
    ASSERT_TRUE(doc);
    lw::test::Fill(doc.get());
    std::string base = dir.file("twelve");
    ASSERT_TRUE(Write(doc.get(), base));
    std::string header = lw::test::ReadFile(base + ".ics");
    // The size is that of the storage, 16; the two lines after it carry the 12. The single channel
    // leaves no axis in the line.
    EXPECT_NE(header.find("layout\tsizes\t16\t4\t3\n"), std::string::npos) << header;
    EXPECT_NE(header.find("layout\tsignificant_bits\t12\n"), std::string::npos);
    EXPECT_NE(header.find("layout\treal_significant_bits\t12\n"), std::string::npos);
    {
        CLocaleForLibics locale;
        ICS* ics = nullptr;
        ASSERT_EQ(IcsOpen(&ics, (base + ".ics").c_str(), "r"), IcsErr_Ok);
        size_t bits = 0;
        IcsGetSignificantBits(ics, &bits);
        EXPECT_EQ(bits, 12u);
        IcsClose(ics);
    }
    // A name without an extension finds the pair of files as well.
    DocPtr back = Read(base);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_nDataType, ptWord);
    // The document's bits axis goes back to 12 while each sample still takes 2 bytes.
    EXPECT_EQ(back->m_aSize[0], 12);
    EXPECT_EQ(back->m_aSigSize[0], 12);
    EXPECT_EQ(back->GetSampleBytes(), 2);
    EXPECT_EQ(lw::test::CheckPattern(back.get(), ptWord), "");
}

TEST(Ics, OneChannelWritesNoChannelAxisAndGetsItBackWithItsUnit)
{
    lw::test::TempDir dir;
    for (int type = ptByte; type <= ptDouble; ++type) {
        SCOPED_TRACE(type);
        DocPtr doc = MakeDoc(type, {-1, 1, 5, 4, 2});
        ASSERT_TRUE(doc);
        // The file will have no channel axis, so unit, origin and width of the channel need
        // another place to survive.
        doc->m_strUnit[1] = "nm";
        doc->m_dOrigin[1] = 488.0;
        doc->m_dSampleWidth[1] = 10.0;
        lw::test::Fill(doc.get());
        std::string base = dir.file("mono" + std::to_string(type));
        ASSERT_TRUE(Write(doc.get(), base));
        std::string header = lw::test::ReadFile(base + ".ics");
        // Bits, x, y and z make 4, although the document has 5 dimensions: an axis of size 1 for
        // the channel is left out.
        EXPECT_NE(header.find("layout\tparameters\t4\n"), std::string::npos) << header;
        EXPECT_NE(header.find("layout\torder\tbits\tx\ty\tz\n"), std::string::npos);
        // The channel's unit, origin and width travel in this line, with six decimals each.
        EXPECT_NE(header.find("\nparameter\tch\tnm\t488.000000\t10.000000\n"), std::string::npos);
        EXPECT_EQ(lw::test::ReadFile(base + ".ids"), SignificantBytes(doc.get()));
        // Opened through the data file this time; the header is found from its name.
        DocPtr back = Read(base + ".ids");
        ASSERT_TRUE(back);
        EXPECT_EQ(back->m_nDataType, type);
        // The reader puts the channel axis back at index 1 with size 1, so the other axes keep
        // their places.
        EXPECT_EQ(back->m_nDims, 5);
        EXPECT_EQ(back->m_aSize[1], 1);
        EXPECT_STREQ(back->m_strLabel[1], "ch");
        EXPECT_STREQ(back->m_strUnit[1], "nm");
        EXPECT_EQ(back->m_dOrigin[1], 488.0);
        EXPECT_EQ(back->m_dSampleWidth[1], 10.0);
        EXPECT_EQ(back->m_aSize[4], 2);
        EXPECT_EQ(lw::test::CheckPattern(back.get(), type), "");
    }
}

TEST(Ics, SeparateChannelFilesAndTheirSeriesList)
{
    lw::test::TempDir dir;
    DocPtr doc = Calibrated(ptWord, 2);
    ASSERT_TRUE(doc);
    std::string base = dir.file("split");
    ASSERT_TRUE(Write(doc.get(), base, true));
    // The list holds one name a line in channel order, without a folder, so the set of files can
    // be moved together.
    EXPECT_EQ(lw::test::ReadFile(base + ".isr"), "split_0.ids\nsplit_1.ids\n");
    std::string channel1 = lw::test::ReadFile(base + "_1.ids");
    // 2 bytes x 6 x 5 x 3 x 2 positions: 360 bytes for one channel, without the channel dimension.
    ASSERT_EQ(channel1.size(), 2u * 6 * 5 * 3 * 2);
    uint16_t second;
    // The second sample starts at byte 2. It is the one at x = 1 of channel 1, so within a channel
    // file the neighbour in x comes next. The copy avoids reading a word through a pointer that
    // may not be aligned.
    std::memcpy(&second, channel1.data() + 2, 2);
    EXPECT_EQ(second, static_cast<uint16_t>(lw::test::PatternValue(ptWord, 1, 1, 0, 0, 0))) << "x fastest";
    DocPtr back = Read(base + ".ics");
    ASSERT_TRUE(back);
    EXPECT_EQ(lw::test::CheckPattern(back.get(), ptWord), "");
    // The samples of two files have to be interleaved into a store of the document's own, so no
    // file is mapped and the pixels may be changed.
    EXPECT_FALSE(back->IsReadOnly());

    // A list that names fewer files than channels, or a short channel file.
    Boxes boxes;
    // The second name is missing; the message counts the bands from 1, hence band 2.
    lw::test::WriteFile(base + ".isr", "split_0.ids\n");
    EXPECT_FALSE(Read(base + ".ics"));
    EXPECT_TRUE(boxes.Saw("error reading ids file name for color band 2"));
    // The list is whole again before the channel file is cut, so that the short file is the one
    // thing wrong.
    lw::test::WriteFile(base + ".isr", "split_0.ids\nsplit_1.ids\n");
    lw::test::WriteFile(base + "_1.ids", "short");
    EXPECT_FALSE(Read(base + ".ics"));
    EXPECT_TRUE(boxes.Saw("error reading from file"));
    // Without the list the reader looks for a single data file, and none with the base name was
    // ever written.
    std::remove((base + ".isr").c_str());
    EXPECT_FALSE(Read(base + ".ics"));
    EXPECT_TRUE(boxes.Saw("error opening file"));
}

// A header and data of another program: 16-bit, channel last, as the bytes say.
void WriteForeign(const std::string& base, const std::string& order, const std::string& sizes,
                  const std::string& byteOrder, const std::string& data, const std::string& extra = "")
{
    // DOS line ends and version 1.0. The units follow the file's own axis order with the bits
    // first, so the meaning of the second "au" depends on the order passed in.
    lw::test::WriteFile(base + ".ics",
                        "\t\r\nics_version\t1.0\r\nfilename\tx\r\nlayout\tparameters\t4\r\n"
                        "layout\torder\t" +
                            order + "\r\nlayout\tsizes\t" + sizes +
                            "\r\nrepresentation\tformat\tinteger\r\nrepresentation\tsign\tunsigned\r\n"
                            "representation\tbyte_order\t" +
                            byteOrder +
                            "\r\n"
                            "parameter\tunits\trelative\tmicrometer\tau\tau\r\n" +
                            extra);
    lw::test::WriteFile(base + ".ids", data);
}

TEST(Ics, ChannelLastAndSwappedBytesAreRead)
{
    lw::test::TempDir dir;
    std::string data;
    // x 2, y 1, channel 2: channel 0 = 1, 2; channel 1 = 3, 4 (big-endian in the second file).
    for (uint16_t v : {1, 2, 3, 4})
        data.append(reinterpret_cast<const char*>(&v), 2);
    std::string base = dir.file("last");
    // The order line puts the channel last: all of channel 0 comes first in the data, then all of
    // channel 1.
    WriteForeign(base, "bits\tx\ty\tch", "16\t2\t1\t2", "1\t2", data);
    DocPtr doc = Read(base);
    ASSERT_TRUE(doc);
    // The document moves the channel to axis 1, which shifts x to axis 2 and y to axis 3.
    EXPECT_EQ(doc->m_aSize[1], 2);
    EXPECT_EQ(doc->m_aSize[2], 2);
    EXPECT_STREQ(doc->m_strUnit[2], "um") << "micrometer reads as um";
    EXPECT_STREQ(doc->m_strUnit[3], "lines") << "au is an empty unit, then the default";
    std::vector<int> values;
    lw::test::ForEachSample(doc.get(), false, [&](BYTE* p, int, int, int, int, int) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        values.push_back(v);
    });
    // The file's 1, 2 | 3, 4 becomes 1, 3 for the first pixel and 2, 4 for the second.
    EXPECT_EQ(values, (std::vector<int>{1, 3, 2, 4})) << "interleaved per pixel in the document";

    std::string swapped;
    // On a little-endian machine 0x0100 is stored as the bytes 00 01, which read as 1 in the byte
    // order 2, 1; in the same way 0x0200 gives 2.
    for (uint16_t v : {0x0100, 0x0200})
        swapped.append(reinterpret_cast<const char*>(&v), 2);
    std::string big = dir.file("big");
    WriteForeign(big, "bits\tch\tx\ty", "16\t1\t2\t1", "2\t1", swapped);
    DocPtr swappedDoc = Read(big);
    ASSERT_TRUE(swappedDoc);
    // The vector is shared by both halves of the test and would still hold the first file's
    // samples.
    values.clear();
    lw::test::ForEachSample(swappedDoc.get(), false, [&](BYTE* p, int, int, int, int, int) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        values.push_back(v);
    });
    EXPECT_EQ(values, (std::vector<int>{1, 2}));
}

TEST(Ics, LimitsOfRealDataComeFromTheDataUnlessTheHeaderGivesThem)
{
    lw::test::TempDir dir;
    std::string data;
    for (float v : {-1.5f, 4.0f, 2.0f, 0.5f})
        data.append(reinterpret_cast<const char*>(&v), 4);
    // No limit lines here. 32 bits with the format "real" make the samples floats.
    const std::string layout =
        "\t\nlayout\tparameters\t3\nlayout\torder\tbits\tx\ty\nlayout\tsizes\t32\t2\t2\n"
        "representation\tformat\treal\n";
    std::string base = dir.file("float");
    lw::test::WriteFile(base + ".ics", layout);
    lw::test::WriteFile(base + ".ids", data);
    DocPtr doc = Read(base);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->m_nDataType, ptFloat);
    EXPECT_EQ(doc->m_dLimitMin, -1.5);
    EXPECT_EQ(doc->m_dLimitMax, 4.0);
    // Only the header is rewritten. A range of 3 to 3 would be empty, so the upper limit has to
    // move up while the lower one stays.
    lw::test::WriteFile(base + ".ics", layout + "parameter\tlower_limit\t3\nparameter\thigher_limit\t3\n");
    doc = Read(base);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->m_dLimitMin, 3.0);
    EXPECT_GT(doc->m_dLimitMax, 3.0) << "equal limits become the lower one plus the type's step";
}

// "nan", "inf" and numbers beyond a double are no values: limits read from them count as not
// given, an axis's origin, scale, extent and widths as 0, and a position as a name.
TEST(Ics, NumbersThatAreNotFiniteAreNotRead)
{
    lw::test::TempDir dir;
    std::string data;
    for (float v : {-1.5f, 4.0f, 2.0f, 0.5f, 1.0f, 1.0f})
        data.append(reinterpret_cast<const char*>(&v), 4);
    // Each line that takes numbers gets at least one that is not finite; 1e400 and -1e999 are
    // written as numbers but overflow a double. The line for y has two such values for its two
    // positions.
    const std::string header =
        "\t\nlayout\tparameters\t3\nlayout\torder\tbits\tx\ty\nlayout\tsizes\t32\t3\t2\n"
        "representation\tformat\treal\nparameter\tlower_limit\tnan\nparameter\thigher_limit\tinf\n"
        "parameter\torigin\t0\tnan\t-inf\nparameter\tscale\t1\tinf\tnan\nparameter\trange\t1\t1e400\tNAN\n"
        "parameter\tsample_width\tinf\tnan\t-1e999\nparameter\ty\tinf\tnan\n"
        "parameter\tsample_width\tx\tinf\t1\tnan\n";
    std::string base = dir.file("notfinite");
    lw::test::WriteFile(base + ".ics", header);
    lw::test::WriteFile(base + ".ids", data);
    DocPtr doc = Read(base);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->m_dLimitMin, -1.5) << "the data's range, as without limit lines";
    EXPECT_EQ(doc->m_dLimitMax, 4.0);
    // All six axes are checked, also those the file does not have, because a stray value would
    // spread through every later calculation with it.
    for (int a = 0; a < 6; ++a) {
        SCOPED_TRACE(a);
        EXPECT_TRUE(std::isfinite(doc->m_dOrigin[a]));
        EXPECT_TRUE(std::isfinite(doc->m_dScale[a]));
        EXPECT_TRUE(std::isfinite(doc->m_dSampleWidth[a]));
        for (INT_PTR i = 0; i < doc->m_aPosition[a].GetSize(); ++i)
            EXPECT_TRUE(std::isfinite(doc->m_aPosition[a][i]));
        for (INT_PTR i = 0; i < doc->m_aSampleWidth[a].GetSize(); ++i)
            EXPECT_TRUE(std::isfinite(doc->m_aSampleWidth[a][i]));
    }
    // Axis 2 is x, whose origin was given as "nan".
    EXPECT_EQ(doc->m_dOrigin[2], 0.0);
    // Axis 3 is y: the reader adds a channel axis before x. Its two values were no numbers and
    // were therefore kept as names.
    ASSERT_EQ(doc->m_aPositionText[3].GetSize(), 2);
    EXPECT_STREQ(doc->m_aPositionText[3][0], "inf");
    // One width for each of the three x positions. The finite value in the middle keeps its place,
    // so the bad ones are replaced and not dropped.
    ASSERT_EQ(doc->m_aSampleWidth[2].GetSize(), 3);
    EXPECT_EQ(doc->m_aSampleWidth[2][1], 1.0);

    // A spectral resolution that is no number leaves the one the channels give.
    lw::test::WriteFile(base + ".ics",
                        "\t\nlayout\tparameters\t3\nlayout\torder\tbits\tch\tx\nlayout\tsizes\t8\t2\t1\n"
                        "parameter\tunits\trelative\tnm\tpixels\nparameter\tch\t500\t510\n"
                        "history\tspectral\tresolution\tnan\n");
    // Two channels of one 8-bit sample each.
    lw::test::WriteFile(base + ".ids", std::string(2, '\1'));
    doc = Read(base);
    ASSERT_TRUE(doc);
    // The channels at 500 and 510 are 10 apart; the "nan" in the history must not replace that.
    EXPECT_EQ(doc->m_dSampleWidth[1], 10.0);
}

TEST(Ics, MalformedHeadersGiveAnErrorAndNoDocument)
{
    lw::test::TempDir dir;
    // Eight bytes are enough for the small images below, so a case fails for its header and not
    // for want of data. "short" asks for 4 x 4 x 2 = 32 bytes on purpose.
    const std::string two(8, '\x01');
    // The message is a part of the text expected in the box. Two cases lie at the edge of the
    // limit: "six" has six axes without naming a channel, and the channel axis added by the reader
    // would make seven; "shortv2" keeps its data behind the end line, two bytes where four are
    // needed.
    struct Case {
        const char* name;
        std::string header;
        std::string data;
        const char* message;
    } cases[] = {
        {"truncated", "\t\n", two, "the header is incomplete"},
        {"nosizes", "\t\nlayout\tparameters\t3\nlayout\torder\tbits\tx\ty\n", two,
         "the header is incomplete"},
        {"fewsizes", "\t\nlayout\tparameters\t3\nlayout\tsizes\t8\t2\n", two, "the header is incomplete"},
        {"zero", "\t\nlayout\tparameters\t3\nlayout\tsizes\t8\t0\t2\n", two, "size of dimension 1"},
        {"negative", "\t\nlayout\tparameters\t3\nlayout\tsizes\t8\t-2\t2\n", two, "size of dimension 1"},
        {"word", "\t\nlayout\tparameters\t3\nlayout\tsizes\t8\tmany\t2\n", two, "size of dimension 1"},
        {"huge",
         "\t\nlayout\tparameters\t6\nlayout\torder\tbits\tch\tx\ty\tz\tt\nlayout\tsizes\t64\t2000000000\t2000"
         "000000\t2000000000\t2000000000\t2000000000\n",
         two, "Can't read"},
        {"axes7", "\t\nlayout\tparameters\t7\nlayout\tsizes\t8\t1\t1\t1\t1\t1\t1\n", two, "more dimensions"},
        // Lines that name an axis come after the count: no axis beyond the sixth is ever touched.
        {"axes7lines",
         "\t\nlayout\tparameters\t7\nlayout\torder\tbits\tx\ty\tz\tt\tu\tv\nlayout\tsizes\t8\t1\t1\t1\t1\t1\t"
         "1\n"
         "parameter\tv\t1\nparameter\tsample_"
         "width\tv\t1\nparameter\tq\t2\nparameter\tunits\ta\tb\tc\td\te\tf\tg\n",
         two, "more dimensions"},
        {"sizes7", "\t\nlayout\tparameters\t3\nlayout\tsizes\t8\t1\t1\t1\t1\t1\t1\n", two, "more dimensions"},
        // 1 x 2^30 x 2^30 x 16 bytes is 2^64: a product that wraps to 0 without a guard.
        {"wraps", "\t\nlayout\tparameters\t4\nlayout\tsizes\t8\t1073741824\t1073741824\t16\n", two,
         "the image is too large"},
        {"complexbits", "\t\nlayout\tparameters\t2\nlayout\tsizes\t32\t2\nrepresentation\tformat\tcomplex\n",
         two, "32 bits per complex sample"},
        {"complexswap",
         "\t\nlayout\tparameters\t2\nlayout\tsizes\t64\t1\nrepresentation\tformat\tcomplex\n"
         "representation\tbyte_order\t8\t7\t6\t5\t4\t3\t2\t1\n",
         std::string(8, '\0'), "byte order"},
        {"real24", "\t\nlayout\tparameters\t2\nlayout\tsizes\t24\t2\nrepresentation\tformat\treal\n", two,
         "24 bits per sample"},
        {"offset",
         "\t\nics_version\t2.0\nsource\tfile\tdata.raw\t-5\nlayout\tparameters\t2\nlayout\tsizes\t8\t2\n",
         two, "data offset is not valid"},
        {"six", "\t\nlayout\tparameters\t6\nlayout\tsizes\t8\t1\t2\t1\t1\t1\n", two, "more dimensions"},
        {"packed", "\t\nlayout\tparameters\t3\nlayout\tsizes\t8\t2\t2\nrepresentation\tcompression\tgzip\n",
         two, "compressed data (gzip)"},
        {"order",
         "\t\nlayout\tparameters\t3\nlayout\tsizes\t32\t1\t2\nrepresentation\tbyte_order\t2\t1\t4\t3\n", two,
         "byte order"},
        {"bits", "\t\nlayout\tparameters\t3\nlayout\tsizes\t12\t1\t2\nrepresentation\tformat\treal\n", two,
         "12 bits per sample"},
        {"short", "\t\nlayout\tparameters\t3\nlayout\tsizes\t16\t4\t4\n", two, "error reading from file"},
        {"shortv2", "\t\nics_version\t2.0\nlayout\tparameters\t2\nlayout\tsizes\t8\t4\nend\t\n\x01\x02", "",
         "error reading from file"},
        {"middle", "\t\nlayout\tparameters\t4\nlayout\torder\tbits\tx\tch\ty\nlayout\tsizes\t8\t2\t2\t2\n",
         two, "channel dimension should be first or last"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string base = dir.file(c.name);
        lw::test::WriteFile(base + ".ics", c.header);
        lw::test::WriteFile(base + ".ids", c.data);
        // New for each case, so a message from an earlier header cannot satisfy this one.
        Boxes boxes;
        CLumwiseDoc doc;
        // The document is on the stack and must not be deleted by the framework.
        doc.m_bAutoDelete = FALSE;
        EXPECT_EQ(doc.IcsRead((base + ".ics").c_str(), 1), 0);
        EXPECT_TRUE(boxes.Saw(c.message)) << (boxes.texts.empty() ? "no message" : boxes.texts.back());
        // No store and no dimensions: a header that fails halfway must leave nothing of itself in
        // the document.
        EXPECT_EQ(doc.m_pDataHolder, nullptr);
        EXPECT_EQ(doc.m_nDims, 0);
    }
    Boxes boxes;
    EXPECT_FALSE(Read(dir.file("absent.ics")));
    EXPECT_TRUE(boxes.Saw("Error opening ics file"));
}

TEST(Ics, FailedWritesAreReported)
{
    lw::test::TempDir dir;
    DocPtr doc = Calibrated(ptByte, 2);
    ASSERT_TRUE(doc);
    // The folders do not exist and the writer does not create them.
    std::string missing = dir.file("no/such/folder/x.ics");
    EXPECT_EQ(doc->IcsWrite(missing.data(), 1, 0, 0, 0), 0);
    CString error;
    EXPECT_FALSE(lw::IcsWriteData(doc.get(), dir.file("no/such/x.ids").c_str(), false, &error));
    // Position 0 means that the message begins with this text.
    EXPECT_EQ(error.Find("Error writing to file"), 0) << static_cast<LPCTSTR>(error);
    // On Linux this device can be opened, but writes to it fail as if the disk were full. Systems
    // without it skip the check.
    if (::access("/dev/full", W_OK) == 0) {
        std::string full = "/dev/full";
        EXPECT_EQ(doc->IcsWrite(full.data(), 1, 0, 0, 0), 0) << "a header that did not reach the disk";
    }
}

TEST(Ics, HuygensFlavourAndOurOwnCategories)
{
    lw::test::TempDir dir;
    DocPtr doc = Calibrated(ptByte, 2);
    ASSERT_TRUE(doc);
    doc->m_strLabel[2] = "wave\tlength"; // caller text never adds fields
    doc->m_infoList.SetText("sensor\tgain", "2.5");
    std::string header = dir.file("h.ics");
    ASSERT_EQ(doc->IcsWrite(header.data(), 1, 1, 0, 1), 1);
    std::string text = lw::test::ReadFile(dir.file("h.ics"));
    // The tab in the label has become a blank. Written as it was, it would add a name to the order
    // line and shift the names of all axes after it.
    EXPECT_NE(text.find("layout\torder\tbits\tch\twave length\ty\tz\tt\n"), std::string::npos) << text;
    EXPECT_NE(text.find("parameter\torigin\t0.000000\t0.000000"), std::string::npos);
    EXPECT_NE(text.find("parameter\tlabels\tintensity\tch\twave length\ty"), std::string::npos) << text;
    EXPECT_NE(text.find("sensor\tgain\t2.5\n"), std::string::npos);
    EXPECT_NE(text.find("history\tdateGMT\t"), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // The second argument is 0 because no data file was written here; the sizes, labels and
    // categories have to come from the header alone.
    DocPtr back = Read(dir.file("h.ics"), 0);
    ASSERT_TRUE(back) << "a header alone sizes the document";
    CString gain;
    // The sensor line comes back under the same key, category and name joined by a tab.
    back->m_infoList.GetText(gain, "sensor\tgain", "");
    EXPECT_STREQ(gain, "2.5");
    EXPECT_STREQ(back->m_strLabel[2], "wave length")
        << "the labels line restores a name the order line split";
    EXPECT_EQ(back->m_aSize[3], 5);
}

// Raw samples of a foreign header's data.
template <class T> std::string Bytes(std::initializer_list<T> values)
{
    // The values are appended in the machine's own byte order, so a header for them has to name
    // that order.
    std::string out;
    for (T v : values)
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    return out;
}

template <class T> std::vector<T> Samples(CLumwiseDoc* doc)
{
    std::vector<T> values;
    // The visitor walks the samples in the document's order. T must have exactly the size of one
    // sample: a larger type would read into the next one, and past the end at the last.
    ForEachSample(doc, false, [&](BYTE* p, int, int, int, int, int) {
        T v;
        std::memcpy(&v, p, sizeof v);
        values.push_back(v);
    });
    return values;
}

TEST(Ics, SignificantBitsNeverNarrowTheSamples)
{
    lw::test::TempDir dir;
    // Each sig is so small that a narrower type could hold it. The type expected follows the
    // storage bits, not sig.
    struct Case {
        int bits, sig, type;
    } cases[] = {{16, 8, ptWord}, {16, 4, ptWord}, {32, 16, ptDoubleword}, {32, 12, ptDoubleword}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + "/" + std::to_string(c.sig));
        const std::string base = dir.file("sig" + std::to_string(c.bits) + "_" + std::to_string(c.sig));
        const int bytes = c.bits / 8;
        std::string data;
        for (int i = 0; i < 6; ++i) {
            // The values are 1, 38, 75, 112, 149 and 186. Several need more than 4 bits, so
            // cutting the samples to the significant bits would change them.
            const uint32_t v = static_cast<uint32_t>(i * 37 + 1);
            // Takes the first bytes of the 32-bit value, which are its low ones on a little-endian
            // machine.
            data.append(reinterpret_cast<const char*>(&v), static_cast<size_t>(bytes));
        }
        WriteFile(base + ".ics", "\t\nlayout\tparameters\t3\nlayout\torder\tbits\tx\ty\nlayout\tsizes\t" +
                                     std::to_string(c.bits) + "\t3\t2\nlayout\tsignificant_bits\t" +
                                     std::to_string(c.sig) + "\n");
        WriteFile(base + ".ids", data);
        DocPtr doc = Read(base);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->m_nDataType, c.type);
        EXPECT_EQ(doc->GetSampleBytes(), bytes) << "the file's bytes per sample";
        // The smaller number is kept beside the samples as information and has to survive a save.
        EXPECT_EQ(doc->m_aSigSize[0], c.sig);
        // Without limit lines the display range is the data's, not the significant bits' range.
        EXPECT_EQ(doc->m_dLimitMin, 1.0);
        // 5 * 37 + 1 = 186, the largest sample; 8 significant bits would have given 255.
        EXPECT_EQ(doc->m_dLimitMax, 186.0);
        // Saved again, every byte comes back.
        const std::string again = dir.file("again");
        // The same name serves every case, so each pass also saves over the files of the one
        // before.
        ASSERT_TRUE(Write(doc.get(), again));
        EXPECT_EQ(ReadFile(again + ".ids"), data);
        DocPtr back = Read(again);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetSampleBytes(), bytes);
        EXPECT_EQ(back->m_aSigSize[0], c.sig);
    }
}

TEST(Ics, TwentyFourBitSamplesAreReadIntoThirtyTwo)
{
    lw::test::TempDir dir;
    // The length is given because the data contain zero bytes, at which a plain literal would end.
    // Three samples of three bytes: 01 02 03, ff ff ff and 00 00 80.
    const std::string data("\x01\x02\x03\xff\xff\xff\x00\x00\x80", 9);
    // Unsigned samples get a zero as top byte. Signed ones repeat the sign bit: 0xffffff becomes
    // 0xffffffff and 0x800000 becomes 0xff800000. In the swapped order the first byte is the
    // highest, so 01 02 03 reads as 0x010203.
    struct Case {
        const char* name;
        const char* sign;
        const char* order;
        int type;
        std::vector<uint32_t> values;
    } cases[] = {
        {"unsigned", "unsigned", "1\t2\t3", ptDoubleword, {0x030201, 0xffffff, 0x800000}},
        {"signed", "signed", "1\t2\t3", ptLong, {0x030201, 0xffffffff, 0xff800000}},
        {"swapped", "unsigned", "3\t2\t1", ptDoubleword, {0x010203, 0xffffff, 0x000080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = dir.file(c.name);
        WriteFile(base + ".ics",
                  std::string("\t\nlayout\tparameters\t2\nlayout\torder\tbits\tx\nlayout\tsizes\t24\t3\n"
                              "representation\tsign\t") +
                      c.sign + "\nrepresentation\tbyte_order\t" + c.order + "\n");
        WriteFile(base + ".ids", data);
        DocPtr doc = Read(base);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->m_nDataType, c.type);
        EXPECT_EQ(doc->GetSampleBytes(), 4);
        // The document takes 4 bytes a sample but still says that 24 bits are significant.
        EXPECT_EQ(doc->m_aSigSize[0], 24);
        // Read as unsigned for the signed case too, which compares the bit patterns.
        EXPECT_EQ(Samples<uint32_t>(doc.get()), c.values);
        EXPECT_FALSE(doc->IsReadOnly()) << "a copy, never the file itself";
    }
}

TEST(Ics, ComplexDataReadAsComplex)
{
    lw::test::TempDir dir;
    // libics writes both complex types; the pairs of numbers come back as they were.
    const std::vector<float> single = {1, -2, 3.5f, 4, 5, 6, -7, 8};
    const std::vector<double> twice = {1, -2, 3.5, 4};
    // The count is in complex samples, half the number of values: 8 floats are 4 samples of 64
    // bits, 4 doubles are 2 of 128.
    struct Case {
        const char* name;
        Ics_DataType type;
        const void* data;
        size_t bytes;
        size_t count;
        int bits;
    } cases[] = {
        {"complex32", Ics_complex32, single.data(), single.size() * sizeof(float), 4, 64},
        {"complex64", Ics_complex64, twice.data(), twice.size() * sizeof(double), 2, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = dir.file(c.name);
        {
            CLocaleForLibics locale;
            ICS* ics = nullptr;
            ASSERT_EQ(IcsOpen(&ics, (base + ".ics").c_str(), "w1"), IcsErr_Ok);
            size_t dims[1] = {c.count};
            IcsSetLayout(ics, c.type, 1, dims);
            // libics keeps the pointer and writes the samples when the file is closed, so the
            // vectors must live until then, and the result of the close is the one that tells
            // whether the file was written.
            IcsSetData(ics, c.data, c.bytes);
            IcsSetCompression(ics, IcsCompr_uncompressed, 0);
            ASSERT_EQ(IcsClose(ics), IcsErr_Ok);
        }
        DocPtr doc = Read(base + ".ics");
        ASSERT_TRUE(doc);
        // Both sizes share one pixel type; the bits on axis 0 tell them apart.
        EXPECT_EQ(doc->m_nDataType, ptComplex);
        EXPECT_EQ(doc->m_aSize[0], c.bits);
        EXPECT_EQ(doc->GetSampleBytes(), c.bits / 8);
        const std::string bytes = SignificantBytes(doc.get());
        // Built with an explicit length, as the samples contain zero bytes.
        EXPECT_EQ(bytes, std::string(static_cast<const char*>(c.data), c.bytes));

        // The document's own complex files read back as complex.
        const std::string own = dir.file(std::string("own") + c.name);
        // The second leg goes through the document's own writer, so reading does not depend on how
        // libics words its header.
        ASSERT_TRUE(Write(doc.get(), own));
        EXPECT_NE(ReadFile(own + ".ics").find("representation\tformat\tcomplex\n"), std::string::npos);
        DocPtr back = Read(own);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->m_nDataType, ptComplex);
        EXPECT_EQ(back->GetSampleBytes(), c.bits / 8);
        EXPECT_EQ(SignificantBytes(back.get()), bytes);
    }
}

// The bits axis's scale is the intensity of one step: a file of another program (scale 1) and one
// without a scale read as raw counts, ours are written so that libics reads the same calibration
// back, and files of earlier versions (the scale divided by the bits, the range beside it) keep
// theirs.
TEST(Ics, TheBitsAxisScaleIsTheIntensityOfOneStep)
{
    lw::test::TempDir dir;
    const std::string foreign = dir.file("foreign");
    ASSERT_TRUE(lw::test::WriteWithLibics(foreign, {100, 4139, 2000, 8000}, {2, 2}));
    const std::string bare = dir.file("bare");
    // This header has neither a scale nor an origin line.
    WriteForeign(bare, "bits\tx\ty\tz", "16\t2\t1\t1", "1\t2", Bytes<uint16_t>({1, 2}));

    DocPtr own = MakeDoc(ptWord, {16, 1, 2, 2});
    ASSERT_TRUE(own);
    lw::test::Fill(own.get());
    // A step other than 1 and an origin other than 0, so a value lost or divided on the way cannot
    // look like the default.
    own->m_dScale[0] = 2.5;
    own->m_dOrigin[0] = 10.0;
    own->m_strUnit[0] = "photons";
    const std::string ours = dir.file("ours");
    ASSERT_TRUE(Write(own.get(), ours));
    const std::string header = lw::test::ReadFile(ours + ".ics");
    // The first number of the scale line belongs to the bits axis and is written as it is, not
    // divided by 16.
    EXPECT_NE(header.find("parameter\tscale\t2.500000\t"), std::string::npos) << header;
    {
        CLocaleForLibics locale;
        ICS* ics = nullptr;
        ASSERT_EQ(IcsOpen(&ics, (ours + ".ics").c_str(), "r"), IcsErr_Ok);
        double origin = 0, scale = 0;
        char units[ICS_STRLEN_TOKEN] = "";
        // The call returns the calibration of the intensity, which libics keeps apart from the
        // image dimensions.
        ASSERT_EQ(IcsGetImelUnits(ics, &origin, &scale, units), IcsErr_Ok);
        EXPECT_DOUBLE_EQ(scale, 2.5) << "an independent reader takes the step as written";
        EXPECT_DOUBLE_EQ(origin, 10.0);
        EXPECT_STREQ(units, "photons");
        IcsClose(ics);
    }
    // An earlier version wrote the same calibration as 2.5 / 16 with the range 2.5.
    const std::string old = dir.file("old");
    std::string oldHeader = header;
    // The assertion after the search matters: if the line were worded differently, the replacement
    // below would have no valid position.
    const size_t at = oldHeader.find("parameter\tscale\t2.500000");
    ASSERT_NE(at, std::string::npos);
    // 2.5 / 16 = 0.15625. Only this number changes, so the old file differs from the new one in
    // nothing else.
    oldHeader.replace(at, std::string("parameter\tscale\t2.500000").size(), "parameter\tscale\t0.156250");
    // The range has to remain at 2.5. It is what marks the old form: 0.15625 x 16 gives the range
    // again, and without it the small scale would be indistinguishable from a real one.
    ASSERT_NE(oldHeader.find("parameter\trange\t2.500000\t"), std::string::npos) << oldHeader;
    lw::test::WriteFile(old + ".ics", oldHeader);
    lw::test::WriteFile(old + ".ids", lw::test::ReadFile(ours + ".ids"));

    // The last two rows expect the same result from different headers, the first two the plain
    // counts with step 1 and origin 0.
    const struct {
        const char* name;
        std::string path;
        double scale, origin;
    } cases[] = {
        {"another program's", foreign, 1.0, 0.0},
        {"without a scale", bare, 1.0, 0.0},
        {"ours", ours, 2.5, 10.0},
        {"an earlier version's", old, 2.5, 10.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocPtr doc = Read(c.path + ".ics");
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->m_aSize[0], 16);
        EXPECT_DOUBLE_EQ(doc->m_dScale[0], c.scale);
        EXPECT_DOUBLE_EQ(doc->m_dOrigin[0], c.origin);
    }
}

// Without limits in the header the display range is the data's, for integer data as for real.
TEST(Ics, WithoutLimitsTheDisplayRangeIsTheDatas)
{
    lw::test::TempDir dir;
    const std::string foreign = dir.file("foreign");
    // The smallest and the largest value are neither at the ends of the data nor at those of a
    // 16-bit type, so the whole data must be searched.
    ASSERT_TRUE(lw::test::WriteWithLibics(foreign, {100, 4139, 2000, 8000, 300, 5000}, {2, 3, 1}));
    DocPtr doc = Read(foreign + ".ics");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->m_dLimitMin, 100.0);
    EXPECT_EQ(doc->m_dLimitMax, 8000.0);
    // The limits a header gives are kept.
    const std::string ours = dir.file("ours");
    // Limits wider than the data: reading them back shows that the header goes before a search of
    // the samples.
    doc->m_dLimitMin = 0.0;
    doc->m_dLimitMax = 65535.0;
    ASSERT_TRUE(Write(doc.get(), ours));
    DocPtr back = Read(ours + ".ics");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_dLimitMin, 0.0);
    EXPECT_EQ(back->m_dLimitMax, 65535.0);
}

TEST(Ics, LabelsDoNotTakeTheChannelAxisAway)
{
    lw::test::TempDir dir;
    // Channel last, its label another word: still the channel axis, read as such.
    const std::string base = dir.file("labelled");
    // The order line says "ch" and the labels line "wavelength". The role of an axis has to come
    // from the order, or the channel would be taken for a third spatial axis.
    WriteForeign(base, "bits\tx\ty\tch", "16\t2\t1\t2", "1\t2", Bytes<uint16_t>({1, 2, 3, 4}),
                 "parameter\tlabels\tintensity\tx-position\ty-position\twavelength\n");
    DocPtr doc = Read(base);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->m_aSize[1], 2);
    EXPECT_EQ(doc->m_aSize[2], 2);
    EXPECT_STREQ(doc->m_strLabel[1], "ch");
    EXPECT_STREQ(doc->m_strLabel[2], "x-position") << "other axes take their labels";
    // The data are 1, 2 for channel 0 and 3, 4 for channel 1, interleaved on reading as for a
    // header without labels.
    EXPECT_EQ(Samples<uint16_t>(doc.get()), (std::vector<uint16_t>{1, 3, 2, 4}));

    // The Huygens flavour writes the channel axis as "ch" and its label in the labels line.
    DocPtr own = Calibrated(ptWord, 2);
    ASSERT_TRUE(own);
    // The label differs from "ch" so that the role and the name of the axis have to be stored
    // separately.
    own->m_strLabel[1] = "wavelength";
    std::string header = dir.file("huygens.ics");
    // The header and the data are written by separate calls, and both files are needed before the
    // document can be read.
    ASSERT_EQ(own->IcsWrite(header.data(), 1, 1, 0, 0), 1);
    ASSERT_TRUE(lw::IcsWriteData(own.get(), dir.file("huygens.ids").c_str(), false));
    DocPtr back = Read(dir.file("huygens.ics"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_aSize[1], 2);
    EXPECT_STREQ(back->m_strLabel[1], "wavelength") << "restored by the document lines";
    EXPECT_EQ(CheckPattern(back.get(), ptWord), "");
}

// libics writes version 2: one file, or a header naming its data's file and offset.
std::string WriteVersion2(const std::string& base, const std::vector<uint16_t>& data,
                          Ics_Compression compression, const char* source = nullptr, int offset = 0)
{
    // Returns an empty text on success and otherwise the step that failed, so a comparison with ""
    // shows where it stopped.
    CLocaleForLibics locale;
    ICS* ics = nullptr;
    if (IcsOpen(&ics, (base + ".ics").c_str(), "w2") != IcsErr_Ok)
        return "open";
    // 3 x 2 x 2 samples of 2 bytes, which is why callers pass 12 values.
    size_t dims[3] = {3, 2, 2};
    IcsSetLayout(ics, Ics_uint16, 3, dims);
    // With a source the header only names the other file and the offset in it. The vector is then
    // not used, and the caller has to write that file itself.
    if (source)
        IcsSetSource(ics, source, static_cast<size_t>(offset));
    else
        IcsSetData(ics, data.data(), data.size() * 2);
    IcsSetCompression(ics, compression, 6);
    // The file is written on closing, so errors of the calls before it show up here.
    return IcsClose(ics) == IcsErr_Ok ? "" : "close";
}

TEST(Ics, VersionTwoHeadersAreReadAsWhatTheyAre)
{
    lw::test::TempDir dir;
    std::vector<uint16_t> data(12);
    // From 7 to 11007: the values use both bytes of a word and are all different, so a shift by a
    // byte or a sample cannot go unnoticed.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint16_t>(i * 1000 + 7);
    const std::string raw(reinterpret_cast<const char*>(data.data()), data.size() * 2);

    // Header and data in one file.
    ASSERT_EQ(WriteVersion2(dir.file("single"), data, IcsCompr_uncompressed), "");
    DocPtr single = Read(dir.file("single.ics"));
    ASSERT_TRUE(single);
    // No channel was written, so x is at axis 2 and the third dimension, of size 2, at axis 4.
    EXPECT_EQ(single->m_aSize[2], 3);
    EXPECT_EQ(single->m_aSize[4], 2);
    EXPECT_EQ(SignificantBytes(single.get()), raw);
    // The title is the name of the file that holds the samples, here the header itself.
    EXPECT_STREQ(single->GetTitle(), "single.ics");

    // A source file in a folder beside the header, the data at an offset.
    ::mkdir(dir.file("raw").c_str(), 0755);
    // Ten bytes in front of the samples match the offset of 10 in the header. The digits would
    // appear in the pixels if the offset were ignored.
    WriteFile(dir.file("raw/data.bin"), "0123456789" + raw);
    ASSERT_EQ(WriteVersion2(dir.file("source"), data, IcsCompr_uncompressed, "raw/data.bin", 10), "");
    DocPtr offset = Read(dir.file("source.ics"));
    ASSERT_TRUE(offset);
    EXPECT_EQ(SignificantBytes(offset.get()), raw);
    // At offset 0 the source file is the store itself.
    WriteFile(dir.file("raw/plain.bin"), raw);
    ASSERT_EQ(WriteVersion2(dir.file("plain"), data, IcsCompr_uncompressed, "raw/plain.bin", 0), "");
    DocPtr plain = Read(dir.file("plain.ics"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(SignificantBytes(plain.get()), raw);
    // The store is the source file, mapped, and belongs to someone else as far as the document is
    // concerned; hence no writing.
    EXPECT_TRUE(plain->IsReadOnly());

    // Sources that are no regular files are refused without waiting for a writer.
    Boxes boxes;
    ASSERT_EQ(::mkfifo(dir.file("raw/fifo").c_str(), 0600), 0);
    // Each one would go wrong differently if opened: the FIFO would block, the folder cannot be
    // read as data, and the device never ends.
    for (const char* name : {"raw/fifo", "raw", "/dev/zero"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(WriteVersion2(dir.file("odd"), data, IcsCompr_uncompressed, name, 0), "");
        EXPECT_FALSE(Read(dir.file("odd.ics")));
        EXPECT_TRUE(boxes.Saw("is not a regular file"));
        // Cleared so that the next source has to bring up its own message.
        boxes.texts.clear();
    }

    // Compressed data stay refused, saying so.
    ASSERT_EQ(WriteVersion2(dir.file("packed"), data, IcsCompr_gzip), "");
    // Read directly and not through the helper, because the state left in the document is checked
    // after the failure.
    CLumwiseDoc doc;
    doc.m_bAutoDelete = FALSE;
    EXPECT_EQ(doc.IcsRead(dir.file("packed.ics").c_str(), 1), 0);
    EXPECT_TRUE(boxes.Saw("compressed data (gzip) are not supported"));
    EXPECT_EQ(doc.m_pDataHolder, nullptr);
}

TEST(Ics, DataFilesFollowTheCaseOfTheHeader)
{
    lw::test::TempDir dir;
    DocPtr doc = Calibrated(ptByte, 2);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(Write(doc.get(), dir.file("img")));
    // Both files are renamed to capitals, so names built with small extensions no longer exist on
    // a file system that minds the case.
    ASSERT_EQ(::rename(dir.file("img.ics").c_str(), dir.file("IMG.ICS").c_str()), 0);
    ASSERT_EQ(::rename(dir.file("img.ids").c_str(), dir.file("IMG.IDS").c_str()), 0);
    // The header, the data file and the bare name must all lead to the same pair.
    for (const char* name : {"IMG.ICS", "IMG.IDS", "IMG"}) {
        SCOPED_TRACE(name);
        DocPtr back = Read(dir.file(name));
        ASSERT_TRUE(back);
        EXPECT_EQ(CheckPattern(back.get(), ptByte), "");
    }
    // A header in capitals with its data in small letters is found too.
    ASSERT_EQ(::rename(dir.file("IMG.IDS").c_str(), dir.file("IMG.ids").c_str()), 0);
    DocPtr mixed = Read(dir.file("IMG.ICS"));
    ASSERT_TRUE(mixed);
    EXPECT_EQ(CheckPattern(mixed.get(), ptByte), "");

    // Without any data the message names the data files, not the header.
    std::remove(dir.file("IMG.ids").c_str());
    Boxes boxes;
    EXPECT_FALSE(Read(dir.file("IMG.ICS")));
    // The names in the message follow the capitals of the header, for the single data file and for
    // the list.
    EXPECT_TRUE(boxes.Saw("error opening file " + dir.file("IMG.IDS") + " or " + dir.file("IMG.ISR")))
        << boxes.texts.back();
}

TEST(Ics, OnlyRegularFilesAreOpened)
{
    lw::test::TempDir dir;
    DocPtr doc = Calibrated(ptWord, 2);
    ASSERT_TRUE(doc);
    const std::string base = dir.file("split");
    ASSERT_TRUE(Write(doc.get(), base, true));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ::mkdir(dir.file("folder").c_str(), 0755);
    Boxes boxes;
    // The first name in the list stays valid, so the refusal has to come from the second file. The
    // absolute path is taken as it stands, not joined to the folder.
    for (const char* second : {"fifo", "folder", "/dev/zero"}) {
        SCOPED_TRACE(second);
        WriteFile(base + ".isr", std::string("split_0.ids\n") + second + "\n");
        EXPECT_FALSE(Read(base + ".ics"));
        EXPECT_TRUE(boxes.Saw("is not a regular file"));
        boxes.texts.clear();
    }
    // Names are relative to the list's folder, wherever the reader runs.
    ::mkdir(dir.file("sub").c_str(), 0755);
    // One channel file moves into a folder below, and the list names it by that relative path. The
    // list also ends its lines the DOS way, and the carriage return must not become part of a
    // name.
    ASSERT_EQ(::rename((base + "_1.ids").c_str(), dir.file("sub/one.ids").c_str()), 0);
    WriteFile(base + ".isr", "split_0.ids\r\nsub/one.ids\r\n");
    DocPtr back = Read(base + ".ics");
    ASSERT_TRUE(back);
    EXPECT_EQ(CheckPattern(back.get(), ptWord), "");

    // A data file or a header that is a FIFO is refused, never waited for.
    std::remove((base + ".isr").c_str());
    ASSERT_EQ(::mkfifo((base + ".ids").c_str(), 0600), 0);
    EXPECT_FALSE(Read(base + ".ics"));
    EXPECT_TRUE(boxes.Saw("is not a regular file"));
    ASSERT_EQ(::mkfifo(dir.file("pipe.ics").c_str(), 0600), 0);
    // Opening the FIFO for reading would wait for a writer that never comes. A header is refused
    // with its own message, unlike a data file.
    EXPECT_FALSE(Read(dir.file("pipe.ics")));
    EXPECT_TRUE(boxes.Saw("Error opening ics file"));
}

} // namespace
