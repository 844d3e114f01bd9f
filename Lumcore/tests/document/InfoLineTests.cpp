/*
 * Checks how a document's axis data is turned into tab-separated text lines and read back. The
 * first tests cover the building blocks: finding a line by its key, splitting its values and
 * converting numbers. The others go through AxisDoc, whose members both the writer and the reader
 * reach through one set of fields, so a test can write one object, read the text into a second and
 * compare. Order matters in reading: the scale line marks with 0 the axes that have listed
 * positions, and position lines are looked for only after it. Members are often preset to other
 * values to show whether reading replaces or keeps them.
 */
#include "InfoLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// The axis members of a document, as the axis form reads and writes them.
struct AxisDoc {
    // Three axes are in use, though every array has room for six. Entry 0 describes the intensity,
    // so x, at index 2, has 4 elements.
    int nDims = 3;
    int size[6] = {12, 2, 4, 1, 1, 1};
    CLongTime date{123LL};
    CString label[6] = {"intensity", "ch", "x", "y", "z", "t"};
    double scale[6] = {1, 1, 1, 1, 1, 1};
    CArrayFloat position[6];
    CStringArray positionText[6];
    double origin[6] = {};
    CString unit[6];
    CString transmitted;

    // The result refers to this object's members. Reading through it changes them, and it must not
    // outlive the object.
    lw::AxisInfoFields Fields()
    {
        return {nDims, size, &date, label, scale, position, positionText, origin, unit, &transmitted};
    }
    std::string Write(const char* prefix, int flags)
    {
        CString text;
        lw::AppendAxisInfo(text, prefix, flags, Fields());
        return std::string(text);
    }
    // The time is the date to use when the text has no date line; 0 means none and leaves the date
    // alone.
    void Read(const std::string& text, const char* prefix, long long time = 0)
    {
        lw::AxisInfoFields f = Fields();
        lw::ReadAxisInfo(text, prefix, CLongTime(time), f);
    }
};

// Copies the pieces into strings, which can be compared directly and do not depend on the text the
// views point into.
std::vector<std::string> Strings(const std::vector<std::string_view>& views)
{
    return {views.begin(), views.end()};
}

std::vector<double> Values(const CArrayFloat& a)
{
    return {a.GetData(), a.GetData() + a.GetSize()};
}

std::vector<std::string> Names(const CStringArray& a)
{
    std::vector<std::string> v;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        v.emplace_back(a[i]);
    return v;
}

TEST(InfoLine, KeysAreFoundBySubstringSearch)
{
    // The first line takes 16 characters, so the label key starts at 16. A search from 20 starts
    // inside it, misses it and finds the one in the last line.
    const std::string text = "history\tuser\tme\ndocument\tlabel\tx\ty\r\nview\tview\tdocument\tlabel\tlate";
    struct Row {
        const char* key;
        size_t from;
        bool found;
        const char* values;
    };
    // A key may match in the middle of a line, so callers that need a certain line have to give
    // its prefix too. A start beyond the end of the text is simply not found.
    const Row rows[] = {
        {"document\tlabel\t", 0, true, "x\ty"},  // "\r\n" is not part of the values
        {"label\t", 0, true, "x\ty"},            // a key inside a line counts too
        {"document\tlabel\t", 20, true, "late"}, // from an offset; a line without "\n" ends the text
        {"user\t", 0, true, "me"},
        {"document\tscale\t", 0, false, ""},
        {"label\t", 1000, false, ""},
    };
    for (const Row& r : rows) {
        lw::InfoLine line;
        ASSERT_EQ(lw::FindInfoLine(text, r.key, line, r.from), r.found) << r.key;
        if (r.found) {
            // begin and end are offsets into the searched text, with end exclusive.
            EXPECT_EQ(text.substr(line.begin, line.end - line.begin), r.values) << r.key;
        }
    }
    lw::InfoLine line;
    ASSERT_TRUE(lw::FindInfoLine(text, "user\t", line));
    // next is the start of the following line, so a caller can go on searching from there.
    EXPECT_EQ(text.substr(line.next, 8), "document");
}

TEST(InfoLine, EmptyValuesAreSkipped)
{
    // Empty pieces do not count, so a value's index is its place among the filled ones, not the
    // number of tabs before it.
    EXPECT_EQ(Strings(lw::SplitInfoValues("a\t\t\tb\t")), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Strings(lw::SplitInfoValues("\t\t")), std::vector<std::string>{});
    // The limit ends the split after two values; the rest is dropped, not joined to the last one.
    EXPECT_EQ(Strings(lw::SplitInfoValues("1\t2\t3\t4", 2)), (std::vector<std::string>{"1", "2"}));
    // Only the tab separates; spaces belong to the value.
    EXPECT_EQ(Strings(lw::SplitInfoValues(" a \tb c")), (std::vector<std::string>{" a ", "b c"}));
}

TEST(InfoLine, NumbersAndFields)
{
    // whole tells whether the entire text is one number. "12abc" still gives 12 to the lenient
    // parser but fails the strict one, as does "7 " with its trailing space.
    struct Row {
        const char* text;
        double number;
        bool whole;
    };
    const Row rows[] = {
        {"1.5", 1.5, true}, {"-2e3", -2000, true}, {"12abc", 12, false}, {"abc", 0, false},
        {"", 0, false},     {"400", 400, true},    {"7 ", 7, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(lw::ParseInfoNumber(r.text), r.number) << r.text;
        double d = -1;
        EXPECT_EQ(lw::ParseWholeInfoNumber(r.text, d), r.whole) << r.text;
    }
    EXPECT_EQ(std::string(lw::InfoNumber(1.5)), "1.500000");
    EXPECT_EQ(std::string(lw::InfoNumber(0.0)), "0.000000");
    EXPECT_EQ(std::string(lw::InfoNumber(1e-7)), "1e-07"); // "%f" would make it 0, an irregular axis
    // The tab, the carriage return and the line feed become one space each, hence two spaces
    // before the c.
    EXPECT_EQ(std::string(lw::InfoField("a\tb\r\nc")), "a b  c");
    EXPECT_EQ(std::string(lw::InfoKeyPrefix("document")), "document\t");
    // An empty prefix adds no tab, so keys then start directly with their category.
    EXPECT_EQ(std::string(lw::InfoKeyPrefix("")), "");
}

TEST(AxisInfo, DateAndLabelsWithoutFlags)
{
    AxisDoc doc;
    EXPECT_EQ(doc.Write("document", 0), "document\tdate\t123\ndocument\tlabel\tintensity\tch\tx\n");
    // The axis form does keep the leading tab when the prefix is empty, and the reading tests
    // below use that form.
    EXPECT_EQ(doc.Write("", 0), "\tdate\t123\n\tlabel\tintensity\tch\tx\n");
}

TEST(AxisInfo, ScalingLinesInOrder)
{
    AxisDoc doc;
    doc.scale[0] = 4096;
    // A scale of 0 marks an axis whose elements are listed, by name or by value, instead of evenly
    // spaced.
    doc.scale[1] = 0; // channels named
    doc.positionText[1].Add("GFP");
    doc.positionText[1].Add("RFP");
    doc.scale[2] = 0; // x with two listed values, the rest numbered
    doc.position[2].Add(0.5);
    doc.position[2].Add(1.5);
    // The origin line has an entry for each axis in use; those not set are written as 0.
    doc.origin[2] = -0.25;
    // Axes without a unit are written as "au", because an empty value would be skipped in reading
    // and shift the later ones.
    doc.unit[2] = "um";
    EXPECT_EQ(doc.Write("document", lw::kInfoScaling), "document\tdate\t123\n"
                                                       "document\tlabel\tintensity\tch\tx\n"
                                                       "document\tscale\t4096.000000\t0.000000\t0.000000\n"
                                                       "document\tposition\tch\tGFP\tRFP\n"
                                                       "document\tposition\tx\t0.500000\t1.500000\t3\t4\n"
                                                       "document\torigin\t0.000000\t0.000000\t-0.250000\n"
                                                       "document\tunit\tau\tau\tum\n");
}

TEST(AxisInfo, RoundTrip)
{
    AxisDoc doc;
    // Too large for 32 bits, so a narrower type on the way would show.
    doc.date = CLongTime(16000000000000LL);
    doc.label[2] = "wavelength";
    doc.scale[0] = 4096;
    doc.scale[1] = 0;
    doc.positionText[1].Add("GFP");
    doc.positionText[1].Add("RFP");
    doc.scale[2] = 0;
    doc.position[2].Add(400);
    doc.position[2].Add(450);
    // The x axis has 4 elements and gets 4 positions, so no numbering is added to fill it up.
    doc.position[2].Add(500.5);
    doc.position[2].Add(600);
    doc.origin[0] = 1.25;
    doc.unit[0] = "";
    doc.unit[2] = "nm";
    const std::string text = doc.Write("document", lw::kInfoScaling);

    AxisDoc back;
    back.date = CLongTime(1LL);
    // Preset so that the empty unit checked below can only come from the "au" in the text.
    back.unit[0] = "counts";
    // Lines of other categories stand on both sides, and the time 99 must lose to the date line.
    back.Read("history\tx\ty\n" + text + "view\tview\tz\n", "document", 99);
    EXPECT_EQ(static_cast<long long>(back.date), 16000000000000LL);
    EXPECT_EQ(std::string(back.label[2]), "wavelength");
    EXPECT_EQ(back.scale[0], 4096);
    EXPECT_EQ(back.scale[1], 0);
    EXPECT_EQ(Names(back.positionText[1]), (std::vector<std::string>{"GFP", "RFP"}));
    EXPECT_EQ(Values(back.position[2]), (std::vector<double>{400, 450, 500.5, 600}));
    EXPECT_TRUE(back.positionText[2].IsEmpty());
    EXPECT_EQ(back.origin[0], 1.25);
    EXPECT_EQ(std::string(back.unit[0]), ""); // "au" reads as an empty unit
    EXPECT_EQ(std::string(back.unit[2]), "nm");
    // Writing the result again gives the same text, which also covers the members not compared one
    // by one.
    EXPECT_EQ(back.Write("document", lw::kInfoScaling), text);
}

TEST(AxisInfo, FieldsCannotSplitLinesOrLoseValues)
{
    AxisDoc doc;
    doc.label[1] = "";                 // written as its default label
    doc.label[2] = "a\tb\nunit\tevil"; // one field, no extra line
    doc.scale[2] = 2e-7;               // must not come back as 0
    doc.unit[1] = "x\ty";
    const std::string text = doc.Write("document", lw::kInfoScaling);
    // Date, label, scale, origin and unit. No scale is 0, so there is no position line, and the
    // line feed in the label has not made a sixth.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);

    AxisDoc back;
    back.Read(text, "document");
    EXPECT_EQ(std::string(back.label[1]), "ch");
    // Each separator has become a space, so the text after the line feed stays part of the label
    // and unit[2] stays empty.
    EXPECT_EQ(std::string(back.label[2]), "a b unit evil");
    EXPECT_EQ(back.scale[2], 2e-7);
    EXPECT_EQ(std::string(back.unit[1]), "x y");
    EXPECT_EQ(std::string(back.unit[2]), "");
}

TEST(AxisInfo, PositionValuesAndNames)
{
    struct Row {
        const char* what;
        int axis;
        const char* values;
        std::vector<double> numbers;
        std::vector<std::string> names;
    };
    // Each tested axis has 4 elements. After 10 and 20 the numbers go on with 21 and 22, but with
    // zeros on axis 0. One name among the values turns all of them into names, and the missing
    // fourth is named by its number, "4".
    const Row rows[] = {
        {"numbers continue by one", 2, "\t10\t20", {10, 20, 21, 22}, {}},
        {"numbers continue with 0 on axis 0", 0, "\t10\t20", {10, 20, 0, 0}, {}},
        {"an empty line numbers the elements", 2, "", {1, 2, 3, 4}, {}},
        {"a name makes all of them names", 2, "\t400\t500\tname", {}, {"400", "500", "name", "4"}},
        {"values beyond the size are ignored", 2, "\ta\tb\tc\td\te\tf", {}, {"a", "b", "c", "d"}},
        {"runs of tabs are one separator; CRLF", 2, "\t\t1\t\t2\t3\t4\r", {1, 2, 3, 4}, {}},
    };
    for (const Row& r : rows) {
        AxisDoc doc;
        doc.nDims = 3;
        doc.size[r.axis] = 4;
        // An old name, to show that reading clears the names even when the new values are numbers.
        doc.positionText[r.axis].Add("old");
        const char* label = r.axis == 0 ? "intensity" : "x";
        // Only the tested axis has scale 0, so only its position line is looked for.
        std::string scale = r.axis == 0 ? "\tscale\t0\t1\t1\n" : "\tscale\t1\t1\t0\n";
        doc.Read(scale + "\tposition\t" + label + r.values + "\n", "");
        EXPECT_EQ(Values(doc.position[r.axis]), r.numbers) << r.what;
        EXPECT_EQ(Names(doc.positionText[r.axis]), r.names) << r.what;
    }
}

TEST(AxisInfo, PositionLinesNeedTheScaleLineAndComeInOrder)
{
    {
        AxisDoc doc; // no scale line: position lines are not read
        doc.scale[2] = 0;
        doc.Read("\tposition\tx\t5\t6\n", "");
        EXPECT_TRUE(doc.position[2].IsEmpty());
    }
    {
        AxisDoc doc; // a position line before the scale line is not looked at
        doc.Read("\tposition\tx\t5\t6\n\tscale\t1\t1\t0\n", "");
        EXPECT_TRUE(doc.position[2].IsEmpty());
    }
    {
        AxisDoc doc; // the channel line is missing: x's line is not read either
        // The axes are read in order. Channel comes first, its line is not there, and the reading
        // of positions stops.
        doc.Read("\tscale\t1\t0\t0\n\tposition\tx\t5\t6\n", "");
        EXPECT_TRUE(doc.position[1].IsEmpty());
        EXPECT_TRUE(doc.position[2].IsEmpty());
    }
    {
        AxisDoc doc; // label "x" does not take the line of "xy"
        doc.size[1] = 2;
        // Here "x" is the label of axis 1 and "xy" that of axis 2. The line of "xy" comes first,
        // but the label has to match as a whole, so the reader goes on to 1 and 2.
        doc.Read("\tlabel\tintensity\tx\txy\n\tscale\t1\t0\t1\n\tposition\txy\t5\t6\n\tposition\tx\t1\t2\n",
                 "");
        EXPECT_EQ(Values(doc.position[1]), (std::vector<double>{1, 2}));
    }
}

TEST(AxisInfo, ReadingRules)
{
    AxisDoc doc;
    // Eight labels are offered and six are kept, also for the axes beyond the three in use.
    doc.Read("document\tlabel\ta\tb\tc\td\te\tf\tg\th\n"
             "document\tscale\tabc\t2\n"
             "document\torigin\t\t\t3.5\n"
             "document\tunit\tV\n",
             "document", 555);
    const char* labels[] = {"a", "b", "c", "d", "e", "f"};
    for (int a = 0; a < 6; ++a)
        EXPECT_EQ(std::string(doc.label[a]), labels[a]);
    EXPECT_EQ(doc.scale[0], 0); // does not parse
    EXPECT_EQ(doc.scale[1], 2);
    EXPECT_EQ(doc.scale[2], 1); // no value: unchanged
    // The two empty values before 3.5 are skipped, so it lands on axis 0 and not on axis 2.
    EXPECT_EQ(doc.origin[0], 3.5);
    EXPECT_EQ(std::string(doc.unit[0]), "V");
    EXPECT_EQ(static_cast<long long>(doc.date), 555); // no date line: the time

    AxisDoc keep;
    keep.Read("", "document", 0);
    // Neither a date line nor a time: the old date stays.
    EXPECT_EQ(static_cast<long long>(keep.date), 123);
    keep.Read("other\tdate\t77\n", "document", 9);
    // A date line of another category does not count, so the given time is used.
    EXPECT_EQ(static_cast<long long>(keep.date), 9);
    keep.Read("document\tdate\t-5\n", "document", 9);
    // A date line wins over the time even when its number is negative.
    EXPECT_EQ(static_cast<long long>(keep.date), -5);
}

TEST(AxisInfo, RelatedFile)
{
    struct Row {
        const char* text;
        const char* transmitted;
    };
    // The path runs to the end of the line, spaces and tabs included, but without the carriage
    // return. A line without a path clears the member; another kind of file, or a longer word that
    // only begins alike, leaves it as it was.
    const Row rows[] = {
        {"document\trelated_file\ttransmitted\t/data/td file.ids\n", "/data/td file.ids"},
        {"document\trelated_file\ttransmitted\t/a\tb\r\n", "/a\tb"},
        {"document\trelated_file\ttransmitted\n", ""},
        {"document\trelated_file\tmaster\t/data/m.ids\n", "kept"},
        {"document\trelated_file\ttransmittedx\t/x\n", "kept"},
    };
    for (const Row& r : rows) {
        AxisDoc doc;
        doc.transmitted = "kept";
        doc.Read(r.text, "document");
        EXPECT_EQ(std::string(doc.transmitted), r.transmitted) << r.text;
    }
}

TEST(InfoLine, LastUsedFormat)
{
    CString text;
    lw::AppendLastUsedFormat(text, 1);
    EXPECT_EQ(std::string(text), "document\tlast_used_format\t1\n");
    int index = 0;
    EXPECT_TRUE(lw::ReadLastUsedFormat("history\ta\tb\n" + std::string(text), index));
    EXPECT_EQ(index, 1);
    // Preset to show that a failed read leaves the index untouched.
    index = 5;
    EXPECT_FALSE(lw::ReadLastUsedFormat("document\tlabel\tx\n", index));
    EXPECT_EQ(index, 5);
    // The line counts as found even though its value is no number; the index then becomes 0.
    EXPECT_TRUE(lw::ReadLastUsedFormat("document\tlast_used_format\tTIFF\n", index));
    EXPECT_EQ(index, 0);
    // The views flag selects the list form even with scaling set; scaling alone keeps the axis
    // form.
    EXPECT_TRUE(lw::IsInfoListForm(lw::kInfoViews | lw::kInfoScaling));
    EXPECT_FALSE(lw::IsInfoListForm(lw::kInfoScaling));
}

} // namespace
