// The ICS header parser on its own: names and labels, the end line of a single-file header, the
// source lines, axis counts, malformed lines, and headers read from streams.

#include "Ics.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{

TEST(IcsHeader, OrderNamesAndLabelsStaySeparate)
{
    // The first line names the separators, a tab between fields and a line feed between lines. The
    // labels line comes before the lines that use its names: "lambda" can find axis 3 only once
    // the label is known.
    const lw::IcsHeader h =
        lw::ParseIcsHeader("\t\nlayout\tparameters\t4\nlayout\torder\tbits\tx\twave length\tch\n"
                           "layout\tsizes\t16\t2\t3\t4\n"
                           "parameter\tlabels\tintensity\tx-position\twave length\tlambda\n"
                           "parameter\tlambda\t400\t500\t600\t700\n"
                           "parameter\tx\tleft\tright\n");
    ASSERT_TRUE(h.hasSeparators && h.gotParameters && h.gotSizes);
    EXPECT_EQ(h.nAxes, 4);
    EXPECT_EQ(h.axes[2].order, "wave length") << "names are separated by tabs";
    EXPECT_EQ(h.axes[3].order, "ch") << "the order names keep their roles";
    EXPECT_EQ(h.axes[3].label, "lambda");
    EXPECT_EQ(h.FindAxis("ch"), 3);
    EXPECT_EQ(h.FindAxis("lambda"), 3) << "a label finds its axis too";
    // Values that read as numbers become positions, others become names, as "left" and "right" do
    // for x.
    EXPECT_EQ(h.axes[3].positions, (std::vector<double>{400, 500, 600, 700}));
    EXPECT_EQ(h.axes[1].names, (std::vector<std::string>{"left", "right"}));

    // Names separated by blanks only are read at blanks.
    const lw::IcsHeader blanks =
        lw::ParseIcsHeader("\t\nlayout\tparameters\t3\nlayout\torder\tbits x y\nlayout\tsizes\t8\t2\t2\n");
    EXPECT_EQ(blanks.axes[1].order, "x");
    EXPECT_EQ(blanks.axes[2].order, "y");
}

TEST(IcsHeader, TheEndLineAndTheSourceLines)
{
    // "endless" begins with "end" but is a category of its own; the line "end" with a trailing tab
    // does close the header. The layout line after the data bytes must not change the count of 2.
    const std::string text = "\t\nics_version\t2.0\nlayout\tparameters\t2\nlayout\tsizes\t8\t4\n"
                             "endless\tcategory\nend\t\n\x01\x02\x03\x04layout\tparameters\t5\n";
    bool ended = false;
    const size_t length = lw::IcsHeaderLength(text, ended);
    EXPECT_TRUE(ended);
    // The length includes the line break of the end line, so it is the offset of the first data
    // byte.
    EXPECT_EQ(text.substr(length, 4), "\x01\x02\x03\x04");
    const lw::IcsHeader h = lw::ParseIcsHeader(text);
    EXPECT_TRUE(h.IsVersion2());
    EXPECT_TRUE(h.ended);
    EXPECT_EQ(h.dataOffset, length);
    EXPECT_EQ(h.nAxes, 2) << "nothing after the end line is header";
    // An end line without its line break may be cut short: it does not count yet.
    EXPECT_EQ(lw::IcsHeaderLength("\t\nlayout\tparameters\t2\nend", ended), 25u);
    EXPECT_FALSE(ended);

    const lw::IcsHeader source =
        lw::ParseIcsHeader("\t\nics_version\t2.0\nsource\tfile\tdata dir/my file.raw\n"
                           "source\toffset\t128\n");
    EXPECT_EQ(source.sourceFile, "data dir/my file.raw");
    EXPECT_EQ(source.sourceOffset, 128);
    // The offset may also follow the name on the same line, behind a tab. Without an ics_version
    // line the header is not version 2.
    const lw::IcsHeader inline_ = lw::ParseIcsHeader("\t\nsource\tfile\tx.raw\t64\n");
    EXPECT_EQ(inline_.sourceFile, "x.raw");
    EXPECT_EQ(inline_.sourceOffset, 64);
    EXPECT_FALSE(inline_.IsVersion2());
}

TEST(IcsHeader, AxisCountsAndMalformedLines)
{
    // The count includes the bits axis. Nine names are given, so "h" lies beyond the six axes
    // kept, and the lines that mention it or give ten units must not write past them.
    lw::IcsHeader h =
        lw::ParseIcsHeader("\t\nlayout\tparameters\t9\nlayout\torder\tbits\ta\tb\tc\td\te\tf\tg\th\n"
                           "parameter\th\t1\t2\nparameter\tunits\tu\tu\tu\tu\tu\tu\tu\tu\tu\n");
    EXPECT_TRUE(h.tooManyAxes);
    EXPECT_EQ(h.nAxes, 6) << "no axis beyond the sixth is ever addressed";
    EXPECT_EQ(h.FindAxis("h"), -1);
    h = lw::ParseIcsHeader("\t\nlayout\tparameters\t0\n");
    // A count of 0 is raised to 1, which leaves the bits axis.
    EXPECT_EQ(h.nAxes, 1);
    EXPECT_FALSE(h.tooManyAxes);

    // Each line lacks something its category needs. The last one has a unit and one number, where
    // the complete form further down has two.
    struct Case {
        const char* line;
    } stops[] = {{"layout"},
                 {"parameter\n"},
                 {"representation \r"},
                 {"parameter\tsample_width"},
                 {"parameter\tch\tnm\t1"}};
    for (const Case& c : stops) {
        SCOPED_TRACE(c.line);
        // The second count is a probe: nAxes would become 3 if the parser went on after the
        // malformed line.
        h = lw::ParseIcsHeader(std::string("\t\nlayout\tparameters\t2\n") + c.line +
                               "\nlayout\tparameters\t3\n");
        EXPECT_EQ(h.nAxes, 2) << "the header ends at the malformed line";
    }
    // A complete channel line gives unit, origin and width. The document, view, sensor and history
    // lines are kept as text, each category on its own and with its line feed.
    h = lw::ParseIcsHeader(
        "\t\nlayout\tparameters\t2\nparameter\tch\tnm\t488\t10\nhistory\tsoftware\tQz-K7 2\n"
        "document\tlast_used_format\t1\nview\tview\tzoom\t2\nsensor\tgain\t3\n");
    EXPECT_EQ(h.chUnit, "nm");
    EXPECT_EQ(h.chOrigin, 488.0);
    EXPECT_TRUE(h.ours);
    EXPECT_EQ(h.document, "document\tlast_used_format\t1\n");
    EXPECT_EQ(h.view, "view\tview\tzoom\t2\n");
    EXPECT_EQ(h.sensor, "sensor\tgain\t3\n");
    EXPECT_EQ(h.history, "history\tsoftware\tQz-K7 2\n");
}

TEST(IcsHeader, ReadFromAStream)
{
    std::istringstream single(std::string("\t\nics_version\t2.0\nlayout\tparameters\t3\nend\n") +
                              std::string(100000, 'x'));
    lw::IcsHeader h;
    ASSERT_TRUE(lw::ReadIcsHeader(single, h));
    EXPECT_EQ(h.nAxes, 3);
    // 2 + 16 + 20 + 4 characters for the four lines, the end line included; the x bytes after them
    // are data.
    EXPECT_EQ(h.dataOffset, 42u);

    std::string why;
    std::istringstream empty;
    EXPECT_FALSE(lw::ReadIcsHeader(empty, h, &why));
    EXPECT_EQ(why, "the header is empty");
    // Two characters over the limit and no end line, so the reader has to give up by itself.
    std::istringstream endless(std::string("\t\n") + std::string(lw::kIcsMaxHeaderText, 'y'));
    EXPECT_FALSE(lw::ReadIcsHeader(endless, h, &why));
    EXPECT_EQ(why, "the header is longer than 64 MiB");
}

TEST(IcsHeader, TheHeaderPathFollowsTheCaseOfTheExtension)
{
    EXPECT_STREQ(lw::IcsHeaderPath("a/img.ids"), "a/img.ics");
    EXPECT_STREQ(lw::IcsHeaderPath("a/IMG.IDS"), "a/IMG.ICS");
    // The new extension is in capitals only if the old one is entirely so; mixed case gives small
    // letters.
    EXPECT_STREQ(lw::IcsHeaderPath("a/Img.Ids"), "a/Img.ics");
    // A dot in a folder name starts no extension, so the new one is appended.
    EXPECT_STREQ(lw::IcsHeaderPath("a.b/img"), "a.b/img.ics");
}

} // namespace
