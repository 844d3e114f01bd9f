// The document's info lines (GetInfo, SetInfo) and the "document" lines of its ICS headers.

#include "IcsTestUtil.h"
#include "InfoLine.h"

#include <sys/stat.h>

namespace
{

using namespace lw::test;

TEST(DocInfo, AxisFormWithoutScalingIsTheDateAndTheLabels)
{
    DocPtr doc = MakeDoc(ptByte, {8, 2, 4});
    ASSERT_TRUE(doc);
    doc->m_date = CLongTime(4242LL);
    CString text;
    doc->GetInfo(text, "document", 0);
    // Three sizes give three labels: the axes beyond the document's dimensions are left out.
    EXPECT_STREQ(text, "document\tdate\t4242\ndocument\tlabel\tintensity\tch\tx\n");
}

TEST(DocInfo, ListFormCarriesTheMetadataAndTheLastUsedFormat)
{
    DocPtr doc = MakeDoc(ptByte, {8, 2, 4});
    ASSERT_TRUE(doc);
    doc->m_nSaveFormat = 4;
    doc->m_infoList.SetText("sensor\tgain", "2.5");
    CString text;
    // The metadata flag selects the list form, which writes the info list instead of the axis
    // lines.
    doc->GetInfo(text, "", lw::kInfoMetaData);
    EXPECT_NE(std::string(text).find("sensor\tgain\t2.5\n"), std::string::npos) << static_cast<LPCTSTR>(text);
    EXPECT_NE(std::string(text).find("document\tlast_used_format\t4\n"), std::string::npos);

    DocPtr other = MakeDoc(ptByte, {8, 2, 4});
    ASSERT_TRUE(other);
    // An old entry that the text does not name, to show whether reading replaces the list or adds
    // to it.
    other->m_infoList.SetText("history\tstale", "yes");
    // Only lines of the categories count: a word inside another line is no item.
    other->SetInfo(text + "document\tnote\tsensor of x\n", "", CLongTime(lw::kInfoReadList), 0);
    EXPECT_EQ(other->m_nSaveFormat, 4);
    CString gain, stale, odd;
    // The last argument is what GetText gives when the key is absent.
    other->m_infoList.GetText(gain, "sensor\tgain", "");
    other->m_infoList.GetText(stale, "history\tstale", "none");
    other->m_infoList.GetText(odd, "sensor of x", "none");
    EXPECT_STREQ(gain, "2.5");
    EXPECT_STREQ(stale, "none") << "the list is emptied first";
    // Here "sensor" stands in the value of a note line, not at the start of a line, so it makes no
    // entry.
    EXPECT_STREQ(odd, "none");

    // The format line is read even when no other line comes with it.
    other->SetInfo("document\tlast_used_format\t1\n", "", CLongTime(lw::kInfoReadList), 0);
    EXPECT_EQ(other->m_nSaveFormat, 1);
}

TEST(DocInfo, TheHeadersDocumentLinesRoundTrip)
{
    TempDir dir;
    DocPtr doc = Calibrated(ptWord, 2);
    ASSERT_TRUE(doc);
    doc->m_nSaveFormat = 3;
    doc->m_date = CLongTime(16000000000000LL);
    // With its following tab, "greyscale" ends in "scale\t", which a plain search for the scale
    // key could take for the scale line.
    doc->m_strLabel[3] = "greyscale"; // a label that holds another key
    const std::string base = dir.file("lines");
    ASSERT_TRUE(Write(doc.get(), base));
    const std::string header = ReadFile(base + ".ics");
    EXPECT_NE(header.find("document\tlast_used_format\t3\n"), std::string::npos) << header;
    EXPECT_NE(header.find("document\tdate\t16000000000000\n"), std::string::npos);
    EXPECT_NE(header.find("document\tlabel\tintensity\tch\tx\tgreyscale\tz\tt\n"), std::string::npos);
    EXPECT_NE(header.find("document\tposition\tch\tDAPI blue\tGFP\n"), std::string::npos);

    DocPtr back = Read(base);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_nSaveFormat, 3);
    EXPECT_EQ(static_cast<long long>(back->m_date), 16000000000000LL);
    EXPECT_STREQ(back->m_strLabel[3], "greyscale");
    // Axis 0 is left out; the others have to come back exactly equal after passing through text.
    for (int a = 1; a < 6; ++a)
        EXPECT_EQ(back->m_dScale[a], doc->m_dScale[a]) << a;
    ASSERT_EQ(back->m_aPositionText[1].GetSize(), 2);
    EXPECT_STREQ(back->m_aPositionText[1][1], "GFP");

    // A header without them dates the document by its file.
    WriteFile(dir.file("plain.ics"), "\t\nlayout\tparameters\t2\nlayout\tsizes\t8\t2\n");
    // Two elements of 8 bits, as the sizes line says, make two bytes of data.
    WriteFile(dir.file("plain.ids"), "ab");
    struct stat st;
    ASSERT_EQ(::stat(dir.file("plain.ics").c_str(), &st), 0);
    DocPtr plain = Read(dir.file("plain.ics"));
    ASSERT_TRUE(plain);
    // File times are in seconds and document dates in units of 1/10000 second: the date
    // 16000000000000 above is 1600000000 seconds.
    EXPECT_EQ(static_cast<long long>(plain->m_date), static_cast<long long>(st.st_mtime) * 10000);
}

} // namespace
