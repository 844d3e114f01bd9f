// The "Info" page of a document and the "Layout" page.

#include "ViewInfoPage.h"

#include "DocTestUtil.h"
#include "LumwiseDoc.h"
#include "LwControlBar.h"

#include "../../res/resource.h"
#include "mfc/CPropertySheet.h"
#include "mfc/CWinApp.h"
#include "mfc/appservices.h"
#include "win32/appprofile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace
{

using lw::test::DocPtr;
using lw::test::MakeDoc;

std::string PictureFolder()
{
    const char* dump = std::getenv("QZ_UI_DUMP");
    // An empty variable counts as unset, and the pictures then go to the system's temporary
    // folder.
    const std::filesystem::path folder = dump && *dump ? dump : std::filesystem::temp_directory_path();
    // Makes missing parent folders too and accepts a folder that already exists.
    std::filesystem::create_directories(folder);
    return folder.string();
}

// A shown sheet with one page.
struct Sheet {
    CPropertySheet sheet{"View Settings"};
    explicit Sheet(CPropertyPage* page)
    {
        // The page must be added before Create, because the sheet makes the window of its first
        // page then; the tests use the page's controls right after construction.
        sheet.AddPage(page);
        sheet.Create(nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE);
    }
    // Only the windows are destroyed. The page belongs to the caller, who declares it before the
    // Sheet so that it outlives it.
    ~Sheet()
    {
        if (sheet.m_hWnd)
            sheet.DestroyWindow();
    }
};

CString Text(CWnd* page, int id)
{
    CString text;
    page->GetDlgItemText(id, text);
    return text;
}

} // namespace

TEST(ViewInfoPage, DataTypeNames)
{
    // Code 0 has an empty name, while -1 and 11, on either side of the named codes, both fall back
    // to "custom".
    struct Case {
        int type;
        const char* name;
    } cases[] = {{0, ""},
                 {1, "boolean (1-bits integer)"},
                 {2, "8 bits"},
                 {4, "16 bits"},
                 {7, "long (signed 32-bits integer)"},
                 {9, "double floating point"},
                 {10, "complex (2x8-bytes)"},
                 {11, "custom"},
                 {-1, "custom"}};
    for (const Case& c : cases)
        EXPECT_STREQ(DataTypeName(c.type), c.name) << c.type;
}

TEST(ViewInfoPage, TheFieldsComeFromTheDocument)
{
    // The table starts at index 2: 64, 32 and 5 become three rows, while the 2 at index 1 appears
    // in the channels field.
    DocPtr doc = MakeDoc(ptWord, {16, 2, 64, 32, 5});
    ASSERT_TRUE(doc);
    doc->SetTitle("cells \"a\"");
    // The first row has ordinary values: 512 and 1.5 are shown with three decimals. The second has
    // a scale of 0, shown as "inhomogenious", and an offset of 0, shown as a bare "0".
    doc->m_dScale[2] = 512;
    doc->m_strUnit[2] = "um";
    doc->m_dOrigin[2] = 1.5;
    doc->m_dScale[3] = 0.0;
    doc->m_strUnit[3] = "um";
    doc->m_dOrigin[3] = 0.0;
    // The file name appears only for an unmodified document, so the flag is cleared before the
    // page reads it.
    doc->SetModifiedFlag(FALSE);
    doc->m_strLastPathName = "/data/cells.ics";
    CViewInfo page(doc.get());
    Sheet s(&page);
    ASSERT_NE(page.m_hWnd, nullptr);
    EXPECT_STREQ(Text(&page, IDC_INFO_NAME), "cells \"a\"");
    EXPECT_STREQ(Text(&page, IDC_INFO_TYPE), "16 bits");
    EXPECT_STREQ(Text(&page, IDC_INFO_CHANNELS), "2");
    EXPECT_STREQ(Text(&page, IDC_INFO_FILE), "/data/cells.ics");
    // The expected text is formatted from the document's own date, so it follows the locale.
    EXPECT_STREQ(Text(&page, IDC_INFO_DATE), doc->m_date.Format("%#c"));
    ASSERT_EQ(page.m_axes.GetItemCount(), 3);
    EXPECT_STREQ(page.m_axes.GetItemText(0, 0), doc->m_strLabel[2]);
    EXPECT_STREQ(page.m_axes.GetItemText(0, 1), "64");
    EXPECT_STREQ(page.m_axes.GetItemText(0, 2), "512.000 um");
    EXPECT_STREQ(page.m_axes.GetItemText(0, 3), "1.500 um");
    EXPECT_STREQ(page.m_axes.GetItemText(1, 2), "inhomogenious um");
    EXPECT_STREQ(page.m_axes.GetItemText(1, 3), "0 um");
    EXPECT_STREQ(page.m_axes.GetItemText(2, 1), "5");
    // Every heading stays readable over its short contents.
    for (int column = 1; column <= 3; ++column) {
        // Column 0 is left out of the loop, as its heading is only blanks. The buffer size is
        // passed along so that the control cannot write past its 32 bytes.
        char heading[32] = "";
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT;
        col.pszText = heading;
        col.cchTextMax = sizeof heading;
        ASSERT_TRUE(page.m_axes.GetColumn(column, &col));
        // The text width holds no cell padding, so 12 pixels are asked for on top; a narrower
        // column would cut its heading.
        EXPECT_GE(page.m_axes.GetColumnWidth(column), page.m_axes.GetStringWidth(heading) + 12) << heading;
    }
    ASSERT_TRUE(lw::ui::SaveWindowPng(s.sheet.m_hWnd, (PictureFolder() + "/view-info-page.png").c_str()));

    // A modified document shows no file; surplus rows go.
    doc->SetModifiedFlag(TRUE);
    // Rows number two less than the dimensions, so 3 leaves one. Update works on the window
    // already shown and has to delete the other two rows.
    doc->m_nDims = 3;
    page.Update(TRUE);
    EXPECT_STREQ(Text(&page, IDC_INFO_FILE), "");
    EXPECT_EQ(page.m_axes.GetItemCount(), 1);
    // Puts the count back to the five extents the document was made with before it is destroyed.
    doc->m_nDims = 5;
}

TEST(ViewInfoPage, AFiveAxisDocumentShowsEveryColumnInsideTheTable)
{
    DocPtr doc = MakeDoc(ptWord, {16, 2, 640, 480, 25, 12});
    ASSERT_TRUE(doc);
    // The four rows cover axes 2 to 5. The last has a scale of 0, so the long "inhomogenious" text
    // has to fit too, beside numbers such as 0.250 and 24.500.
    for (int axis = 2; axis < 6; ++axis) {
        doc->m_dScale[axis] = axis == 5 ? 0.0 : 0.125 * axis;
        doc->m_strUnit[axis] = axis == 5 ? "s" : "um";
        doc->m_dOrigin[axis] = 12.25 * axis;
    }
    CViewInfo page(doc.get());
    Sheet s(&page);
    ASSERT_NE(page.m_hWnd, nullptr);
    ASSERT_EQ(page.m_axes.GetItemCount(), 4);
    CRect client;
    page.m_axes.GetClientRect(&client);
    // Adds up the widths, so after each column it is that column's right edge; the last check
    // holds for the whole table.
    int right = 0;
    for (int column = 0; column <= 3; ++column) {
        const int width = page.m_axes.GetColumnWidth(column);
        EXPECT_GT(width, 0) << column;
        right += width;
        EXPECT_LE(right, client.Width()) << "column " << column << " reaches past the table";
    }
    ASSERT_TRUE(lw::ui::SaveWindowPng(s.sheet.m_hWnd, (PictureFolder() + "/view-info-page-5d.png").c_str()));
}

// The page's window goes with its sheet and comes back with the next one (the view settings are
// made again when the windows change): the table is made whole again, headings and all.
TEST(ViewInfoPage, APageShownAgainInANewSheetHasItsColumnsAgain)
{
    DocPtr doc = MakeDoc(ptWord, {16, 2, 64, 48, 5});
    ASSERT_TRUE(doc);
    CViewInfo page(doc.get());
    // The page lives through both passes while the Sheet ends with each one, so the second pass
    // gives the same page object a new window. Columns lost or added twice would show in the
    // headings.
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        Sheet s(&page);
        ASSERT_NE(page.m_hWnd, nullptr);
        ASSERT_EQ(page.m_axes.GetItemCount(), 3);
        const char* headings[] = {"  ", "size", "field", "offset"};
        for (int column = 0; column <= 3; ++column) {
            char heading[32] = "";
            LVCOLUMNA col{};
            col.mask = LVCF_TEXT;
            col.pszText = heading;
            col.cchTextMax = sizeof heading;
            ASSERT_TRUE(page.m_axes.GetColumn(column, &col)) << column;
            EXPECT_STREQ(heading, headings[column]);
        }
        EXPECT_STREQ(page.m_axes.GetItemText(0, 1), "64");
        EXPECT_GT(page.m_axes.GetColumnWidth(3), 0);
    }
}

TEST(ViewInfoPage, APageWithoutDocumentKeepsItsTemplateTexts)
{
    CViewInfo page;
    Sheet s(&page);
    ASSERT_NE(page.m_hWnd, nullptr);
    // This text comes from the dialog template, as there is no document to fill the field from.
    EXPECT_STREQ(Text(&page, IDC_INFO_FILE), "none");
    EXPECT_EQ(page.m_axes.GetItemCount(), 0);
}

TEST(ViewLayoutPage, IconOnlyWritesSixteenAndKeepsTheWidth)
{
    // The sizes are static and shared by the whole program, so they are saved here and put back at
    // the end.
    const int savedSize = CLwControlBar::m_iToolButtonSize, savedHeight = CLwControlBar::m_iToolButtonHeight;
    CLwControlBar::m_iToolButtonSize = 16;
    CLwControlBar::m_iToolButtonHeight = 15;
    {
        // The inner block destroys the page and its sheet before the sizes are restored.
        CViewOptions page;
        EXPECT_EQ(page.m_buttonWidth.GetLower(), 16);
        Sheet s(&page);
        ASSERT_NE(page.m_hWnd, nullptr);
        // A button size of 16 stands for icons only: that choice is checked and the width field is
        // disabled, since it has no effect.
        EXPECT_EQ(page.m_iconOnly.GetCheck(), BST_CHECKED);
        EXPECT_FALSE(page.m_buttonWidth.IsWindowEnabled());
        ASSERT_TRUE(
            lw::ui::SaveWindowPng(s.sheet.m_hWnd, (PictureFolder() + "/view-layout-page.png").c_str()));
        // The disabled field still accepts a value from code. It must be stored under
        // ToolButtonText although ToolButton gets 16, so the width is not lost while only icons
        // are shown.
        page.m_buttonWidth.SetValue(40);
        page.m_infoFont.SetValue(14);
        ASSERT_TRUE(page.UpdateData(TRUE));
        lw::AppProfile& app = lw::TheAppProfile();
        // The default of -1 matches none of the expected values, so a missing entry fails here
        // instead of passing.
        EXPECT_EQ(app.GetProfileInt("View", "ToolButton", -1), 16u);
        EXPECT_EQ(app.GetProfileInt("View", "ToolButtonText", -1), 40u);
        EXPECT_EQ(app.GetProfileInt("View", "FontInfo", -1), 14u);

        // Icon and text: the width is the button size.
        page.m_iconOnly.SetCheck(BST_UNCHECKED);
        // Setting one button from code does not clear the other, so both are set by hand.
        page.m_iconText.SetCheck(BST_CHECKED);
        ASSERT_TRUE(page.UpdateData(TRUE));
        EXPECT_EQ(app.GetProfileInt("View", "ToolButton", -1), 40u);
        EXPECT_EQ(CLwControlBar::m_iToolButtonSize, 40);
        // Loads the controls again from the stored state: 40 is not 16, so the text choice stays
        // checked and the width field is enabled.
        page.UpdateData(FALSE);
        EXPECT_EQ(page.m_iconText.GetCheck(), BST_CHECKED);
        EXPECT_TRUE(page.m_buttonWidth.IsWindowEnabled());
    }
    // The direct assignments after the setter make the two statics end at exactly the saved
    // numbers, whatever the setter works out.
    CLwControlBar::SetToolButtonSize(savedSize);
    CLwControlBar::m_iToolButtonSize = savedSize;
    CLwControlBar::m_iToolButtonHeight = savedHeight;
}
