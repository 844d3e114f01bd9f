// Worksheets: the cells of every pixel type read back with Python's xlrd, the layout question and
// the limits of cells, columns and rows, the record bytes, and a failing disk.

#include "DocTestUtil.h"
#include "SafeSaveFaults.h"
#include "TempDir.h"
#include "TiffTestUtil.h"
#include "XlsFormat.h"

#include "win32/appprofile.h"

#include <cstring>
#include <sstream>

namespace
{

using namespace lw::test;

// Saves small generated documents as worksheets through CXlsOptions::OnSave and checks the result
// from three sides. Cell values and labels are read back with xlrd, the raw record stream is split
// by Records, and refused or failed saves are judged by the folder's contents and the message
// texts that Boxes collected. A Boxes object is in place before each save, since it also supplies
// the answer to the layout question. Python looks for an interpreter with xlrd once and keeps the
// answer, null included, so XlrdCells may run only after a test has checked it.
const char* Python()
{
    static const char* found = [] {
        for (const char* p : {"/usr/bin/python3", "python3"}) {
            if (Shell(std::string(p) + " -c 'import xlrd; print(\"xlrd-ok\")'").find("xlrd-ok") !=
                std::string::npos)
                return p;
        }
        // The cast gives both return statements the type const char*; a bare nullptr would make
        // the lambda's return type ambiguous.
        return static_cast<const char*>(nullptr);
    }();
    return found;
}

// Every cell as "row,column=value" lines, as xlrd reads them.
std::string XlrdCells(const std::string& path)
{
    // Empty cells are left out, text is printed with its quotes through repr, and numbers use
    // %.17g, the same format the test uses for its expected values, so the two can be compared as
    // strings.
    const std::string script =
        "import sys, xlrd\n"
        "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
        "print('size', s.nrows, s.ncols)\n"
        "for r in range(s.nrows):\n"
        "  for c in range(s.ncols):\n"
        "    v = s.cell_value(r, c)\n"
        "    if v != '': print('%d,%d=%s' % (r, c, ('%.17g' % v) if isinstance(v, float) else repr(v)))\n";
    TempDir dir;
    WriteFile(dir.file("dump.py"), script);
    return Shell(std::string(Python()) + " " + dir.file("dump.py") + " '" + path + "'");
}

// Reads sizes[2], the x size, so at least three sizes are needed. The x scale is the length of the
// whole axis: 3 samples give 1.5, and with origin 1 the positions are 1, 1.5 and 2. The y axis
// gets scale 0 and is expected to be labelled by line number instead.
DocPtr Labelled(int type, std::vector<int> sizes)
{
    DocPtr doc = MakeDoc(type, sizes);
    Fill(doc.get());
    doc->m_strLabel[0] = "intensity";
    doc->m_strLabel[1] = "channels";
    doc->m_strLabel[2] = "x";
    doc->m_strUnit[2] = "um";
    doc->m_strLabel[3] = "y";
    doc->m_dScale[2] = sizes[2] * 0.5;
    doc->m_dOrigin[2] = 1.0;
    doc->m_dScale[3] = 0;
    return doc;
}

TEST(XlsWrite, TheCellsOfEachPixelTypeReadByXlrd)
{
    if (!Python())
        GTEST_SKIP() << "Python's xlrd is missing (python3-xlrd)";
    for (int type : {ptByte, ptChar, ptWord, ptShort, ptDoubleword, ptLong, ptFloat, ptDouble}) {
        for (int vertical : {0, 1}) {
            SCOPED_TRACE(type * 10 + vertical);
            DocPtr doc = Labelled(type, {type == ptByte || type == ptChar ? 8 : 16, 2, 3, 2, 2});
            TempDir dir;
            CSaveXlsFormat format;
            CXlsOptions options(&format, doc.get(), vertical);
            Boxes boxes;
            ASSERT_TRUE(options.OnSave(dir.file("a.xls").c_str()));
            const std::string cells = XlrdCells(dir.file("a.xls"));
            // Expectations are written once for data rows stored as rows; for the other layout the
            // two coordinates swap, so at(4, 3) is "4,3" or "3,4".
            auto at = [&](int line, int position) {
                return vertical ? std::to_string(position) + "," + std::to_string(line)
                                : std::to_string(line) + "," + std::to_string(position);
            };
            std::ostringstream expect;
            // Six lines are two heading lines plus 2 y times 2 channels; five positions are the
            // line label, 3 x values and the intensity label. The fifth dimension of size 2 adds
            // nothing, as only its first position is written.
            EXPECT_NE(cells.find(vertical ? "size 5 6" : "size 6 5"), std::string::npos) << cells;
            EXPECT_NE(cells.find(at(0, 0) + "='x label:'"), std::string::npos) << cells;
            EXPECT_NE(cells.find(at(0, 1) + "='x (um)'"), std::string::npos) << cells;
            EXPECT_NE(cells.find(at(0, 4) + "='intensity (au)'"), std::string::npos) << cells;
            EXPECT_NE(cells.find(at(1, 2) + "=1.5"), std::string::npos) << cells; // 1 + 1 * 1.5 / 3
            EXPECT_NE(cells.find(at(3, 0) + "='y 1, channel 2'"), std::string::npos) << cells;
            EXPECT_NE(cells.find(at(4, 0) + "='y 2, channel 1'"), std::string::npos) << cells;
            for (int y = 0; y < 2; ++y)
                for (int c = 0; c < 2; ++c)
                    for (int x = 0; x < 3; ++x) {
                        char value[64];
                        std::snprintf(value, sizeof value, "%.17g", PatternValue(type, c, x, y, 0, 0));
                        const std::string want = at(2 + y * 2 + c, x + 1) + "=" + value + "\n";
                        EXPECT_NE(cells.find(want), std::string::npos) << want << "\n" << cells;
                    }
            EXPECT_EQ(std::string(doc->m_strSaveAsArgs),
                      vertical ? ", DataRowsInColumns:= TRUE" : ", DataRowsInColumns:= FALSE");
        }
    }
}

TEST(XlsWrite, LimitsOfCellsColumnsAndRows)
{
    struct Case {
        std::vector<int> sizes;
        int vertical;
        // What Boxes replies to the layout question; it has no effect in cases where no question
        // comes up.
        int answer;
        bool written;
        const char* message; // "" none
    };
    // Pairs sit on either side of each limit. With rows kept as rows, 16382 lines plus 2 heading
    // rows make 16384 and fit, while 16383 do not; turned round, 16383 x values plus 1 label row
    // fit. A layout that is too wide leads to the question only if the other one fits: 256 by 1
    // can be turned, 256 by 255 cannot and is refused at once. For cells, 3 * 255 * 255 = 195075
    // samples are written and 3 * 256 * 256 = 196608 are refused.
    const Case cases[] = {
        {{8, 1, 255, 1}, 0, IDYES, true, ""},
        {{8, 1, 256, 1}, 0, IDNO, false, "OK to store the data rows in columns ?"},
        {{8, 1, 256, 1}, 0, IDYES, true, "OK to store the data rows in columns ?"},
        {{8, 1, 3, 254}, 1, IDYES, true, ""},
        {{8, 1, 3, 255}, 1, IDYES, true, "OK to store the data columns in columns ?"},
        {{8, 3, 256, 256}, 0, IDYES, false, "Excel support only 200.000 cells"},
        {{8, 3, 255, 255}, 0, IDYES, true, ""},
        {{8, 1, 256, 255},
         0,
         IDYES,
         false,
         "Excel supports only 255 columns\nPlease select a smaller region."},
        {{8, 1, 1, 65534},
         0,
         IDYES,
         false,
         "Excel supports only 16384 rows\nPlease select a smaller region."},
        {{8, 1, 1, 16383},
         0,
         IDYES,
         false,
         "Excel supports only 16384 rows\nPlease select a smaller region."},
        {{8, 1, 1, 16382}, 0, IDYES, true, ""},
        {{8, 1, 16384, 1},
         1,
         IDYES,
         false,
         "Excel supports only 16384 rows\nPlease select a smaller region."},
        {{8, 1, 16383, 1}, 1, IDYES, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sizes[2]) + "x" + std::to_string(c.sizes[3]));
        DocPtr doc = MakeDoc(ptByte, c.sizes);
        TempDir dir;
        CSaveXlsFormat format;
        CXlsOptions options(&format, doc.get(), c.vertical);
        Boxes boxes;
        boxes.answer = c.answer;
        EXPECT_EQ(options.OnSave(dir.file("a.xls").c_str()), c.written ? TRUE : FALSE);
        if (*c.message) {
            ASSERT_FALSE(boxes.texts.empty());
            EXPECT_NE(boxes.texts[0].find(c.message), std::string::npos) << boxes.texts[0];
        } else {
            EXPECT_TRUE(boxes.texts.empty());
        }
        // A refused save must leave the folder empty, so a leftover temporary file fails here too.
        EXPECT_EQ(!FolderContents(dir.path()).empty(), c.written);
    }
}

// The records of a worksheet: (type, data).
std::vector<std::pair<int, std::string>> Records(const std::string& bytes)
{
    std::vector<std::pair<int, std::string>> out;
    size_t at = 0;
    // A full four-byte header must remain, which also keeps the substr start within the string.
    // Data cut short at the end yields a shorter record and ends the loop.
    while (at + 4 <= bytes.size()) {
        // Both header fields are little-endian. The BYTE casts stop a signed char of 0x80 or more
        // from spreading its sign bits into the result.
        const int type = BYTE(bytes[at]) | (BYTE(bytes[at + 1]) << 8);
        const size_t n = BYTE(bytes[at + 2]) | (BYTE(bytes[at + 3]) << 8);
        out.push_back({type, bytes.substr(at + 4, n)});
        at += 4 + n;
    }
    return out;
}

TEST(XlsWrite, RecordsLabelsAndRowNumbers)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 1, 300});
    doc->m_strLabel[2] = std::string(300, 'x').c_str();
    TempDir dir;
    CSaveXlsFormat format;
    CXlsOptions options(&format, doc.get(), 0);
    Boxes boxes;
    ASSERT_TRUE(options.OnSave(dir.file("a.xls").c_str()));
    const auto records = Records(ReadFile(dir.file("a.xls")));
    ASSERT_GT(records.size(), 40u);
    EXPECT_EQ(records[0].first, 0x0009);
    EXPECT_EQ(records[0].second, std::string("\x07\x00\x10\x00", 4));
    EXPECT_EQ(records[32].first, 0x0000); // dimensions: rows 302, columns 2
    EXPECT_EQ(records[32].second, std::string("\0\0\x2e\x01\0\0\x02\0", 8));
    // Row records follow the dimensions record directly, one per row in order, so index 33 + 301
    // is row 301. A number above 255 shows that the high byte is written as well: 0x2d + 0x01 *
    // 256 = 301.
    EXPECT_EQ(records[33 + 301].first, 0x0008);
    EXPECT_EQ(records[33 + 301].second.substr(0, 2), std::string("\x2d\x01", 2)); // row 301
    // The x label cell (1, 0) is cut to 254 bytes.
    bool cut = false;
    for (const auto& [type, data] : records)
        cut |= type == 0x0004 && data.size() == 262 && BYTE(data[7]) == 254;
    EXPECT_TRUE(cut);
    EXPECT_EQ(records.back().first, 0x000A);
    // One line, one channel: the line label is ", ".
    DocPtr one = MakeDoc(ptByte, {8, 1, 2, 1});
    CXlsOptions single(&format, one.get(), 0);
    ASSERT_TRUE(single.OnSave(dir.file("b.xls").c_str()));
    bool empty = false;
    for (const auto& [type, data] : Records(ReadFile(dir.file("b.xls"))))
        empty |=
            type == 0x0004 && data.substr(0, 4) == std::string("\x02\0\0\0", 4) && data.substr(8) == ", ";
    EXPECT_TRUE(empty);
}

TEST(XlsWrite, AFailingDiskKeepsTheOldFile)
{
    DocPtr doc = MakeDoc(ptWord, {16, 2, 10, 10});
    Fill(doc.get());
    TempDir dir;
    const std::string path = dir.file("a.xls");
    WriteFile(path, "old contents");
    const auto before = FolderContents(dir.path());
    CSaveXlsFormat format;
    CXlsOptions options(&format, doc.get(), 0);
    Boxes boxes;
    // The first callback restores the folder and clears the messages before a run, the second
    // saves, and the third checks the outcome of a failed step.
    const int steps = SafeSaveFaults::ForEachStep(
        [&] {
            SetFolderContents(dir.path(), before);
            boxes.texts.clear();
        },
        [&] { options.OnSave(path.c_str()); },
        [&](const std::string& step) {
            // Comparing the whole folder catches a damaged old file as well as a stray new one.
            EXPECT_TRUE(FolderContents(dir.path()) == before) << step;
            ASSERT_EQ(boxes.texts.size(), 1u) << step;
            EXPECT_NE(boxes.texts[0].find(path), std::string::npos) << boxes.texts[0];
        });
    // Without a minimum, the test would pass even if no step had failed and the checks had never
    // run.
    EXPECT_GE(steps, 4);
}

TEST(XlsFormat, CannotBeOpened)
{
    CSaveXlsFormat format;
    DocPtr doc = MakeDoc(ptByte, {8, 1, 2, 2});
    Boxes boxes;
    EXPECT_FALSE(format.m_bCanOpen);
    EXPECT_FALSE(format.ReadDocument(doc.get(), "/x/a.xls"));
    // The refusal is reported by the return value alone, with no message box.
    EXPECT_TRUE(boxes.texts.empty());
}

} // namespace
