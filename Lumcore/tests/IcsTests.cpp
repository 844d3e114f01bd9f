// ICS/IDS files: the header and data written for every pixel type, read back by the document and
// by an independent reader (libics), the flavours of the data (one file, one file per channel with
// a series list, channel last, swapped bytes), and malformed headers.

#include "DocTestUtil.h"
#include "TempDir.h"

#include <libics.h>

#include <clocale>
#include <fstream>
#include <sstream>

using lw::test::Boxes;
using lw::test::DocPtr;
using lw::test::MakeDoc;

namespace
{

// libics keeps the pointer of setlocale(LC_ALL, NULL) across its own setlocale calls, which frees
// it unless the locale is "C" already; its calls run inside this.
struct CLocaleForLibics {
    std::string saved;
    // The name is copied into a string before the switch, because the buffer setlocale returns may
    // be overwritten by the next call and the destructor still needs the old name.
    CLocaleForLibics() : saved(std::setlocale(LC_ALL, nullptr)) { std::setlocale(LC_ALL, "C"); }
    ~CLocaleForLibics() { std::setlocale(LC_ALL, saved.c_str()); }
};

// The type libics should report for a document type. ptDouble has no case of its own and falls to
// the default, so a new pixel type would silently be expected as Ics_real64 until it gets a case.
Ics_DataType IcsTypeOf(int type)
{
    switch (type) {
    case ptByte:
        return Ics_uint8;
    case ptChar:
        return Ics_sint8;
    case ptWord:
        return Ics_uint16;
    case ptShort:
        return Ics_sint16;
    case ptDoubleword:
        return Ics_uint32;
    case ptLong:
        return Ics_sint32;
    case ptFloat:
        return Ics_real32;
    default:
        return Ics_real64;
    }
}

// The significant samples in file order: the bytes of a sample, channel, x, y, z, t.
std::string SignificantBytes(CLumwiseDoc* doc)
{
    std::string bytes;
    const int n = doc->GetSampleBytes();
    // ForEachSample runs t outermost and the channel innermost and steps by the block's own
    // strides, so appending sample by sample gives the packed file order whatever the layout in
    // memory.
    lw::test::ForEachSample(doc, false, [&](BYTE* p, int, int, int, int, int) {
        bytes.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    });
    return bytes;
}

// A document whose label, unit, origin and scale differ from axis to axis as far as possible, so
// that a mix-up of axes shows after a round trip. Null when the document could not be sized. With
// two channels it holds 2 * 6 * 5 * 3 * 2 = 360 samples.
DocPtr Calibrated(int type, int channels)
{
    DocPtr doc = MakeDoc(type, {-1, channels, 6, 5, 3, 2});
    if (!doc)
        return doc;
    const char* labels[] = {"intensity", "ch", "x", "y", "z", "t"};
    const char* units[] = {"counts", "nm", "um", "um", "um", "s"};
    for (int a = 0; a < 6; ++a) {
        doc->m_strLabel[a] = labels[a];
        doc->m_strUnit[a] = units[a];
        doc->m_dOrigin[a] = a * 0.5;
        // The scale covers the whole axis, not one sample: x gets 6.0 for its 6 samples, which is
        // 1.0 per sample in the file.
        doc->m_dScale[a] = a * 3.0;
    }
    doc->m_dScale[0] = 1.0;
    doc->m_dSampleWidth[2] = 0.25;
    if (channels > 1) {
        // Replaces the 3.0 of the loop, so that a scale of zero has to survive as well. The two
        // names below fit two channels, the largest count the tests ask for.
        doc->m_dScale[1] = 0.0;
        doc->m_aPositionText[1].Add("DAPI blue");
        doc->m_aPositionText[1].Add("GFP");
    }
    doc->m_dLimitMin = 2;
    doc->m_dLimitMax = 90;
    lw::test::Fill(doc.get());
    return doc;
}

// Writes header and data side by side as base.ics and base.ids, or one data file per channel when
// separate is set. False as soon as one of them fails; without a header no data is written.
bool Write(CLumwiseDoc* doc, const std::string& base, bool separate = false)
{
    // IcsWrite changes the path it is given, so it gets a buffer of its own and the data file's
    // name is built from base again.
    std::string header = base + ".ics";
    if (!doc->IcsWrite(header.data(), 1, 0, 0, 0))
        return false;
    // The comparison is of C strings on purpose: the cut only puts a terminator into the buffer,
    // and the std::string keeps its old length, so comparing with == would fail.
    EXPECT_STREQ(header.c_str(), base.c_str()) << "the path is cut at its last dot";
    return lw::IcsWriteData(doc, (base + ".ids").c_str(), separate) != FALSE;
}

// A new document read from path, or null when the reader refuses it. The path may end in .ics or
// .ids or have no extension; the tests use all three. With readData 0 the header is enough.
DocPtr Read(const std::string& path, int readData = 1)
{
    DocPtr doc(new CLumwiseDoc);
    // DocPtr owns the document, so the framework must not delete it too.
    doc->m_bAutoDelete = FALSE;
    if (!doc->IcsRead(path.c_str(), readData))
        return nullptr;
    return doc;
}

TEST(Ics, EveryPixelTypeRoundTripsAndAnIndependentReaderAgrees)
{
    lw::test::TempDir dir;
    // Counts through the pixel types by value, so ptByte to ptDouble have to stay consecutive.
    for (int type = ptByte; type <= ptDouble; ++type) {
        SCOPED_TRACE(type);
        DocPtr doc = Calibrated(type, 2);
        ASSERT_TRUE(doc);
        std::string base = dir.file("image" + std::to_string(type));
        ASSERT_TRUE(Write(doc.get(), base));
        const std::string expected = SignificantBytes(doc.get());
        // The data file is nothing but the samples: no header, no padding, no trailing bytes.
        EXPECT_EQ(lw::test::ReadFile(base + ".ids"), expected);

        // Lives until the end of the loop's pass, so the document's own reader below runs in the
        // "C" locale as well.
        CLocaleForLibics locale;
        ICS* ics = nullptr;
        ASSERT_EQ(IcsOpen(&ics, (base + ".ics").c_str(), "r"), IcsErr_Ok);
        Ics_DataType dt;
        int ndims = 0;
        size_t dims[ICS_MAXDIM];
        ASSERT_EQ(IcsGetLayout(ics, &dt, &ndims, dims), IcsErr_Ok);
        EXPECT_EQ(dt, IcsTypeOf(type));
        // libics reports the bits apart from the dimensions, so the document's six axes are five
        // here: dims[0] is the channel, dims[1] x and dims[4] t.
        ASSERT_EQ(ndims, 5);
        EXPECT_EQ(dims[0], 2u);
        EXPECT_EQ(dims[1], 6u);
        EXPECT_EQ(dims[4], 2u);
        const char* order = nullptr;
        const char* label = nullptr;
        ASSERT_EQ(IcsGetOrderF(ics, 1, &order, &label), IcsErr_Ok);
        EXPECT_STREQ(order, "x");
        double origin = 0, scale = 0;
        const char* unit = nullptr;
        // Dimension 1 is x, axis 2 of the document: origin 2 * 0.5 = 1.0, and scale 2 * 3.0 = 6.0
        // over 6 samples = 1.0 per sample.
        ASSERT_EQ(IcsGetPositionF(ics, 1, &origin, &scale, &unit), IcsErr_Ok);
        EXPECT_DOUBLE_EQ(origin, 1.0);
        EXPECT_DOUBLE_EQ(scale, 1.0);
        EXPECT_STREQ(unit, "um");
        std::string data(IcsGetDataSize(ics), '\0');
        ASSERT_EQ(IcsGetData(ics, data.data(), data.size()), IcsErr_Ok);
        EXPECT_TRUE(data == expected);
        IcsClose(ics);

        DocPtr back = Read(base + ".ics");
        ASSERT_TRUE(back);
        EXPECT_EQ(back->m_nDataType, type);
        EXPECT_EQ(back->m_nDims, 6);
        for (int a = 1; a < 6; ++a) {
            EXPECT_EQ(back->m_aSize[a], doc->m_aSize[a]) << a;
            EXPECT_STREQ(back->m_strLabel[a], doc->m_strLabel[a]) << a;
            EXPECT_STREQ(back->m_strUnit[a], doc->m_strUnit[a]) << a;
            EXPECT_EQ(back->m_dOrigin[a], doc->m_dOrigin[a]) << a;
            // Exact equality holds because the values per sample are short decimals: y has 9.0
            // over 5 samples, 1.8 in the header, and z has 12.0 over 3, which is 4.
            EXPECT_EQ(back->m_dScale[a], doc->m_dScale[a]) << a;
        }
        EXPECT_EQ(back->m_dSampleWidth[2], 0.25);
        ASSERT_EQ(back->m_aPositionText[1].GetSize(), 2);
        EXPECT_STREQ(back->m_aPositionText[1][0], "DAPI blue") << "names with blanks survive";
        EXPECT_EQ(back->m_dLimitMin, 2.0);
        EXPECT_EQ(back->m_dLimitMax, 90.0);
        EXPECT_EQ(lw::test::CheckPattern(back.get(), type), "");
        EXPECT_TRUE(back->IsReadOnly()) << "the data file itself is the store, never written";
        // The title names the data file although the header was opened.
        EXPECT_STREQ(back->GetTitle(), ("image" + std::to_string(type) + ".ids").c_str());
    }
}

TEST(Ics, TwelveBitsInSixteen)
{
    lw::test::TempDir dir;
    DocPtr doc = MakeDoc(ptWord, {12, 1, 4, 3});
    ASSERT_TRUE(doc);
    lw::test::Fill(doc.get());
    std::string base = dir.file("twelve");
    ASSERT_TRUE(Write(doc.get(), base));
    std::string header = lw::test::ReadFile(base + ".ics");
    // The layout gives the stored width, 16, and the 12 used bits go into lines of their own. The
    // single channel is left out of the sizes.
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
    DocPtr back = Read(base);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_nDataType, ptWord);
    EXPECT_EQ(back->m_aSize[0], 12);
    EXPECT_EQ(back->m_aSigSize[0], 12);
    EXPECT_EQ(back->GetSampleBytes(), 2);
    // The bit count describes the samples and does not mask them. The pattern goes past 4095, for
    // example 19 * 650 = 12350 at x 3, y 2, and must come back whole.
    EXPECT_EQ(lw::test::CheckPattern(back.get(), ptWord), "");
}

TEST(Ics, OneChannelWritesNoChannelAxisAndGetsItBackWithItsUnit)
{
    lw::test::TempDir dir;
    for (int type = ptByte; type <= ptDouble; ++type) {
        SCOPED_TRACE(type);
        DocPtr doc = MakeDoc(type, {-1, 1, 5, 4, 2});
        ASSERT_TRUE(doc);
        doc->m_strUnit[1] = "nm";
        doc->m_dOrigin[1] = 488.0;
        doc->m_dSampleWidth[1] = 10.0;
        lw::test::Fill(doc.get());
        std::string base = dir.file("mono" + std::to_string(type));
        ASSERT_TRUE(Write(doc.get(), base));
        std::string header = lw::test::ReadFile(base + ".ics");
        // Four parameters are bits, x, y and z; the document itself has five axes with the
        // channel.
        EXPECT_NE(header.find("layout\tparameters\t4\n"), std::string::npos) << header;
        EXPECT_NE(header.find("layout\torder\tbits\tx\ty\tz\n"), std::string::npos);
        // The channel's unit, origin and sample width travel in a line of their own, since the
        // per-axis lines have no column for it. The leading newline makes the match start at the
        // beginning of a line.
        EXPECT_NE(header.find("\nparameter\tch\tnm\t488.000000\t10.000000\n"), std::string::npos);
        EXPECT_EQ(lw::test::ReadFile(base + ".ids"), SignificantBytes(doc.get()));
        DocPtr back = Read(base + ".ids");
        ASSERT_TRUE(back);
        EXPECT_EQ(back->m_nDataType, type);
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
    EXPECT_EQ(lw::test::ReadFile(base + ".isr"), "split_0.ids\nsplit_1.ids\n");
    std::string channel1 = lw::test::ReadFile(base + "_1.ids");
    // One channel has 6 * 5 * 3 * 2 = 180 samples of 2 bytes, 360 bytes in all.
    ASSERT_EQ(channel1.size(), 2u * 6 * 5 * 3 * 2);
    uint16_t second;
    // Two bytes in is the second sample of the file. It must be x 1 of channel 1, (7 + 3) * 650 =
    // 6500, and not another channel's sample.
    std::memcpy(&second, channel1.data() + 2, 2);
    EXPECT_EQ(second, static_cast<uint16_t>(lw::test::PatternValue(ptWord, 1, 1, 0, 0, 0))) << "x fastest";
    DocPtr back = Read(base + ".ics");
    ASSERT_TRUE(back);
    EXPECT_EQ(lw::test::CheckPattern(back.get(), ptWord), "");
    // Channels from several files have to be interleaved into a store of the document's own, so
    // unlike a single data file this one can be written.
    EXPECT_FALSE(back->IsReadOnly());

    // A list that names fewer files than channels, or a short channel file.
    Boxes boxes;
    lw::test::WriteFile(base + ".isr", "split_0.ids\n");
    EXPECT_FALSE(Read(base + ".ics"));
    // The message counts bands from one, so band 2 is channel 1, the first without a name in the
    // list.
    EXPECT_TRUE(boxes.Saw("error reading ids file name for color band 2"));
    // The list is made whole again first, so that the read gets as far as the second file, which
    // has 5 bytes instead of 360.
    lw::test::WriteFile(base + ".isr", "split_0.ids\nsplit_1.ids\n");
    lw::test::WriteFile(base + "_1.ids", "short");
    EXPECT_FALSE(Read(base + ".ics"));
    EXPECT_TRUE(boxes.Saw("error reading from file"));
    std::remove((base + ".isr").c_str());
    EXPECT_FALSE(Read(base + ".ics"));
    EXPECT_TRUE(boxes.Saw("error opening file"));
}

// A header and data of another program: 16-bit, channel last, as the bytes say.
void WriteForeign(const std::string& base, const std::string& order, const std::string& sizes,
                  const std::string& byteOrder, const std::string& data, const std::string& extra = "")
{
    // The parameter count is fixed at 4, so order and sizes must each give four tab-separated
    // entries, bits included. The units belong to positions, not names: the second entry gets
    // micrometer, which is x only when the order has x there. Lines end in CRLF, which the reader
    // has to accept.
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
    WriteForeign(base, "bits\tx\ty\tch", "16\t2\t1\t2", "1\t2", data);
    DocPtr doc = Read(base);
    ASSERT_TRUE(doc);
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
    // The file holds channel 0 as 1, 2 and then channel 1 as 3, 4; pixel 0 therefore becomes 1, 3
    // and pixel 1 becomes 2, 4.
    EXPECT_EQ(values, (std::vector<int>{1, 3, 2, 4})) << "interleaved per pixel in the document";

    std::string swapped;
    // On a little-endian machine 0x0100 lies in memory as the bytes 00 01, which is 1 when the
    // high byte comes first, as the byte order "2 1" in the header says.
    for (uint16_t v : {0x0100, 0x0200})
        swapped.append(reinterpret_cast<const char*>(&v), 2);
    std::string big = dir.file("big");
    WriteForeign(big, "bits\tch\tx\ty", "16\t1\t2\t1", "2\t1", swapped);
    DocPtr swappedDoc = Read(big);
    ASSERT_TRUE(swappedDoc);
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
    // The extremes stand first and second, so limits taken from the first and last sample would be
    // wrong.
    for (float v : {-1.5f, 4.0f, 2.0f, 0.5f})
        data.append(reinterpret_cast<const char*>(&v), 4);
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
    // Only the header is replaced; the data still runs from -1.5 to 4, so a lower limit of 3 can
    // come from nowhere but the header.
    lw::test::WriteFile(base + ".ics", layout + "parameter\tlower_limit\t3\nparameter\thigher_limit\t3\n");
    doc = Read(base);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->m_dLimitMin, 3.0);
    EXPECT_GT(doc->m_dLimitMax, 3.0) << "equal limits become the lower one plus the type's step";
}

TEST(Ics, MalformedHeadersGiveAnErrorAndNoDocument)
{
    lw::test::TempDir dir;
    const std::string two(8, '\x01');
    // Each case pairs a header with eight data bytes, enough for the small sizes, so a refusal is
    // due to the header; only "short" needs more, 4 * 4 * 2 = 32 bytes. The sizes of "huge"
    // multiply to about 2.6e47 bytes, far beyond 64 bits, so a wrapped product must not pass for a
    // small one. "six" has as many entries as a document has axes, but no order line names a
    // channel.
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
        {"six", "\t\nlayout\tparameters\t6\nlayout\tsizes\t8\t1\t2\t1\t1\t1\n", two, "more dimensions"},
        {"packed", "\t\nlayout\tparameters\t3\nlayout\tsizes\t8\t2\t2\nrepresentation\tcompression\tgzip\n",
         two, "compressed data (gzip)"},
        {"order",
         "\t\nlayout\tparameters\t3\nlayout\tsizes\t32\t1\t2\nrepresentation\tbyte_order\t2\t1\t4\t3\n", two,
         "byte order"},
        {"bits", "\t\nlayout\tparameters\t3\nlayout\tsizes\t12\t1\t2\nrepresentation\tformat\treal\n", two,
         "12 bits per sample"},
        {"short", "\t\nlayout\tparameters\t3\nlayout\tsizes\t16\t4\t4\n", two, "error reading from file"},
        {"middle", "\t\nlayout\tparameters\t4\nlayout\torder\tbits\tx\tch\ty\nlayout\tsizes\t8\t2\t2\t2\n",
         two, "channel dimension should be first or last"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string base = dir.file(c.name);
        lw::test::WriteFile(base + ".ics", c.header);
        lw::test::WriteFile(base + ".ids", c.data);
        // A fresh collector for each case, so that a message from an earlier case cannot satisfy
        // this one.
        Boxes boxes;
        // Read would drop a document that failed, and its state is checked below, so the document
        // is made here. It is on the stack and must never be deleted by the framework.
        CLumwiseDoc doc;
        doc.m_bAutoDelete = FALSE;
        EXPECT_EQ(doc.IcsRead((base + ".ics").c_str(), 1), 0);
        EXPECT_TRUE(boxes.Saw(c.message)) << (boxes.texts.empty() ? "no message" : boxes.texts.back());
        // A refused file leaves the document empty, without a store and without dimensions taken
        // from the part of the header that was understood.
        EXPECT_EQ(doc.m_pDataHolder, nullptr);
        EXPECT_EQ(doc.m_nDims, 0);
    }
    // Made only after the loop: the destructor of Boxes clears the handler instead of restoring
    // the previous one, so two of them must not overlap.
    Boxes boxes;
    EXPECT_FALSE(Read(dir.file("absent.ics")));
    EXPECT_TRUE(boxes.Saw("Error opening ics file"));
}

TEST(Ics, FailedWritesAreReported)
{
    lw::test::TempDir dir;
    DocPtr doc = Calibrated(ptByte, 2);
    ASSERT_TRUE(doc);
    std::string missing = dir.file("no/such/folder/x.ics");
    EXPECT_EQ(doc->IcsWrite(missing.data(), 1, 0, 0, 0), 0);
    CString error;
    EXPECT_FALSE(lw::IcsWriteData(doc.get(), dir.file("no/such/x.ids").c_str(), false, &error));
    EXPECT_EQ(error.Find("Error writing to file"), 0) << static_cast<LPCTSTR>(error);
    // The device can be opened but refuses every write for lack of space. A header this small may
    // sit in the stream's buffer until it is flushed or closed, so the error can appear as late as
    // that. The test is left out where the device does not exist.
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
    // The key is category and subcategory joined by a tab, and so becomes the first two fields of
    // a header line.
    doc->m_infoList.SetText("sensor\tgain", "2.5");
    std::string header = dir.file("h.ics");
    ASSERT_EQ(doc->IcsWrite(header.data(), 0, 1, 0, 1), 1);
    // The path is built again because IcsWrite has cut the one in header.
    std::string text = lw::test::ReadFile(dir.file("h.ics"));
    EXPECT_NE(text.find("layout\torder\tbits\tch\twave length\ty\tz\tt\n"), std::string::npos) << text;
    // The channel's origin is 0.5 in the document, yet this flavour writes zero in the channel's
    // place, the second after the bits.
    EXPECT_NE(text.find("parameter\torigin\t0.000000\t0.000000"), std::string::npos);
    EXPECT_NE(text.find("parameter\tlabels\tintensity\tch\twave length\ty"), std::string::npos) << text;
    EXPECT_NE(text.find("sensor\tgain\t2.5\n"), std::string::npos);
    EXPECT_NE(text.find("history\tdateGMT\t"), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // No data file was written in this test, so reading the samples too would fail.
    DocPtr back = Read(dir.file("h.ics"), 0);
    ASSERT_TRUE(back) << "a header alone sizes the document";
    CString gain;
    back->m_infoList.GetText(gain, "sensor\tgain", "");
    EXPECT_STREQ(gain, "2.5");
    EXPECT_STREQ(back->m_strLabel[2], "wave length")
        << "the labels line restores a name the order line split";
    // The blank in the label must not shift the axes after it: y still has its 5 samples.
    EXPECT_EQ(back->m_aSize[3], 5);
}

} // namespace
