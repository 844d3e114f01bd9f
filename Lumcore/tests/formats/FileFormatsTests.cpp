// The formats' registry gives each reader what it gave before: the save list, the desktop's MIME
// types and the scripts' format values.

#include "DesktopDefaults.h"
#include "FileFormats.h"
#include "SaveFormat.h"
#include "TiffFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Each case begins with the registered formats in the global sfList and ends with that list
// emptied. The list outlives a single case, so entries left behind would shift the counts and
// positions the next one checks.
class FileFormatRegistry : public ::testing::Test
{
  protected:
    void SetUp() override { lw::RegisterFileFormats(); }
    void TearDown() override { sfList.Clear(); }
};

TEST_F(FileFormatRegistry, TheSaveListHoldsEachFormatAtItsPosition)
{
    // The row number is the position: row i is compared with both sfList.GetAt(i) and
    // lw::FileFormatAt(i). The two extension columns differ only for TIFF, which has "tif" as its
    // default and "tiff" in the registry entry.
    const struct {
        const char* typeName;
        const char* filter;
        const char* patterns;
        const char* defaultExt;
        const char* positionExt;
        bool canOpen;
        bool isExport;
    } expected[] = {
        {"Image Cytometric Data", "Image Cytometric Data (*.ids)", "*.ids;*.ics;*.isr", "ids", "ids", true,
         false},
        {"Tagged Image File Format", "Adobe Tagged Image File Format (*.tiff)", "*.tif;*.tiff;*.tsr", "tif",
         "tiff", true, false},
        {"Audio Video Interleaved (AVI)", "Audio Video Interleaved (*.avi)", "*.avi", "avi", "avi", true,
         true},
        {"Windows Bitmap", "Windows Bitmap (*.bmp)", "*.bmp", "bmp", "bmp", true, true},
        {"Excel Worksheet 2.1", "Excel Worksheet 2.1 (*.xls)", "*.xls", "xls", "xls", false, true},
    };
    // Both counts are asserted before the loop, because it indexes the list, the registry and the
    // table with the same i.
    ASSERT_EQ(sfList.GetCount(), 5);
    ASSERT_EQ(lw::kFileFormatCount, 5);
    for (int i = 0; i < 5; ++i) {
        const CSaveFormat* format = sfList.GetAt(i);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(std::string(format->m_strTypeName), expected[i].typeName);
        EXPECT_EQ(std::string(format->m_strFilter), expected[i].filter);
        EXPECT_EQ(std::string(format->m_strPatterns), expected[i].patterns);
        EXPECT_EQ(std::string(format->GetDefaultExtension()), expected[i].defaultExt);
        EXPECT_EQ(format->m_bCanOpen != 0, expected[i].canOpen) << i;
        EXPECT_EQ(format->m_bCanSave != 0, true) << i;
        EXPECT_EQ(format->m_bExport, expected[i].isExport) << i;
        ASSERT_NE(lw::FileFormatAt(i), nullptr);
        EXPECT_EQ(std::string(lw::FileFormatAt(i)->positionExt), expected[i].positionExt);
        EXPECT_EQ(lw::FileFormatAt(i)->position, i);
    }
    // One step outside either end of 0 to 4 gives null, not a clamped entry.
    EXPECT_EQ(lw::FileFormatAt(-1), nullptr);
    EXPECT_EQ(lw::FileFormatAt(5), nullptr);
}

// A format deleted while it is listed (a plug-in's own, say) leaves the list: nothing finds it and
// the list's clearing does not delete it again.
TEST_F(FileFormatRegistry, AFormatDeletedWhileListedLeavesTheList)
{
    // The list takes the bare pointer, and the new format lands behind the five registered ones.
    // FindFilter then reaches it by matching "a.qzt" against "*.qzt".
    sfList.Add(new CSaveFormat("Test Data", "Test Data (*.qzt)", "*.qzt", "qzt"));
    ASSERT_EQ(sfList.GetCount(), 6);
    CSaveFormat* own = sfList.FindFilter("a.qzt");
    ASSERT_NE(own, nullptr);
    delete own;
    EXPECT_EQ(sfList.GetCount(), 5);
    EXPECT_EQ(sfList.FindFilter("a.qzt"), nullptr);
    // Index 4 still holds the last registered format, so the removal took out the right entry.
    EXPECT_EQ(std::string(sfList.GetAt(4)->m_strDefaultExt), "xls");
    // One that was never listed changes nothing.
    delete new CSaveFormat("Other", "Other (*.qzo)", "*.qzo", "qzo");
    EXPECT_EQ(sfList.GetCount(), 5);
}

TEST(FileFormats, EachExtensionHasItsDesktopMimeType)
{
    // The lookup wants the leading dot and ignores case: ".TIFF" matches but "ids" does not. A
    // listed format may still have no MIME type, as ".xls" shows, and gets the same empty string
    // as an unknown extension.
    const struct {
        const char* ext;
        const char* mime;
    } cases[] = {
        {".ids", "application/x-ids-image-data"},
        {".ics", "application/x-ics-image-comment"},
        {".isr", "application/x-image-series-list"},
        {".tsr", "application/x-image-series-list"},
        {".tif", "image/tiff"},
        {".TIFF", "image/tiff"},
        {".bmp", "image/bmp"},
        {".avi", "video/x-msvideo"},
        {".xls", ""},
        {".txt", ""},
        {"ids", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lw::MimeTypeOfExtension(c.ext), c.mime) << c.ext;
}

TEST(FileFormats, AScriptsExtensionNamesItsFormat)
{
    // Here the extension comes without its dot and must match whole, so ".ids" and "idss" both
    // give -1. Only a format's default or position extension names it: "tif" and "tiff" give 1,
    // while "ics", "isr" and "tsr" give -1 although the save filters include them. The numbers
    // equal the positions in the save list.
    const struct {
        const char* ext;
        int format;
    } cases[] = {
        {"ids", 0}, {"IDS", 0},  {"tif", 1},  {"tiff", 1}, {"TiF", 1}, {"avi", 2},   {"bmp", 3},
        {"xls", 4}, {"ics", -1}, {"isr", -1}, {"tsr", -1}, {"", -1},   {"idss", -1}, {".ids", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lw::FormatOfExtension(c.ext), c.format) << c.ext;
    EXPECT_EQ(lw::FormatOfExtension(nullptr), -1);
}

} // namespace
