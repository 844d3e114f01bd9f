// The named file-option commands against the image template and an active image window: each
// statement of the table, after the file type it needs (or none), writes its profile value or
// leaves it as it was; the document takes the changed options; Save with 0 writes the preset path
// without a dialog and leaves the template's flag as it was.

#include "DocTestUtil.h"
#include "TemplateTestUtil.h"

#include "AviFormat.h"
#include "FileCommands.h"
#include "IdsDoc.h"
#include "IdsOptions.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "SaveFormat.h"
#include "SaveNaming.h"
#include "WndPath.h"

#include "TempDir.h"
#include "UiTestUtil.h"

#include "mfc/CWinApp.h"
#include "win32/appprofile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Statements run as text through PathExecuteMain, and the tests check what they leave in the
// application profile, the save naming and the active document's save options. The table test
// plants this marker under a key before the statement runs, so reading -7 afterwards means that
// nothing was written. The profile and the save naming outlive a single statement, so tests set
// the values they depend on first. Prompts are answered by callbacks that must be registered
// before the statement that opens the prompt.
constexpr int kUntouched = -7;

class FileCommands : public ::testing::Test
{
  protected:
    // Members are destroyed in reverse order, so the application must stay declared before the
    // workbench that is opened on it.
    CWinApp app{"QzFileCommands"};
    lw::test::TemplateWorkbench workbench;
    CLumwiseDoc* doc = nullptr;

    void SetUp() override
    {
        workbench.Open(app, RUNTIME_CLASS(CLumwiseView), 900, 700);
        int sizes[6] = {8, 2, 16, 12, 1, 1};
        doc = IdsDocCreateDocument("commands", ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
        ASSERT_NE(doc, nullptr);
        // The tests below read doc to see what a statement changed, which works only while doc is
        // the active image document.
        ASSERT_EQ(GetActiveImageDocument(), doc);
    }
    // The statements write the ICS options of the profile: later tests find the defaults again.
    void TearDown() override
    {
        workbench.Close(app);
        for (const char* key : {"SepCol", "Binary", "Huygens"})
            lw::TheAppProfile().WriteProfileInt("Ids", key, 0);
    }
};

int Exec(const char* statement)
{
    CString text(statement);
    return PathExecuteMain(text);
}

// The marker is also the default, so a key that is absent reads the same as one still holding the
// planted -7.
int Profile(const char* section, const char* key)
{
    return static_cast<int>(lw::TheAppProfile().GetProfileInt(section, key, kUntouched));
}

// One row: the statement, its expected result and the profile value expected afterwards. Result
// and value are independent: an accepted statement may still write nothing, as the row with "no
// such format" shows by pairing TRUE with kUntouched.
struct Case {
    const char* fileType; // null: no preset file type
    const char* statement;
    int result;
    const char* section;
    const char* key;
    int value;
};

// Stored values often differ from the text given. Refractive indexes are kept in thousandths, so
// 1.5185 becomes 1518, and 9 is held to 2000; a wavelength of 5000 is held to 1200. In "2, 150"
// the first number picks the key Phr2 and the second is its value; index 4 or a missing index is
// refused. Tiff_Format stores its index plus one, so 3 gives 4, while ChannelGreen stores its
// index less one, so 2 gives 1, and none gives -1. A statement for another file type than the
// preset one returns FALSE.
const Case kCases[] = {
    {nullptr, "Command.Separate.SetValue(1)", FALSE, "Ids", "SepCol", kUntouched},
    {"*.ids", "Command.Separate.SetValue(\"1\")", TRUE, "Ids", "SepCol", 1},
    {"*.ids", "Command.Separate.SetValue(text)", TRUE, "Ids", "SepCol", 0},
    {"*.ids", "Command.IcsTextFormat.SetValue(UNIX)", TRUE, "Ids", "Binary", 1},
    {"*.ids", "Command.IcsTextFormat.SetValue(windows)", TRUE, "Ids", "Binary", 0},
    {"*.ids", "Command.IcsTextFormat.SetIndex(2)", FALSE, "Ids", "Binary", kUntouched},
    {"*.ids", "Command.HuygensCompatible.SetValue(3)", TRUE, "Ids", "Huygens", 1},
    {"*.ids", "Command.HuygensCompatible.Select(1)", FALSE, "Ids", "Huygens", kUntouched},
    {"*.ids", "Command.Huyg_SkipChannelScaleField.SetValue(1)", TRUE, "Ids", "HuygSkipChan", 1},
    {"*.ids", "Command.Huyg_PinholeRadius.SetValue(\"2, 150\")", TRUE, "Huygens", "Phr2", 150},
    {"*.ids", "Command.Huyg_PinholeRadius.SetValue(\"4, 150\")", FALSE, "Huygens", "Phr4", kUntouched},
    {"*.ids", "Command.Huyg_PinholeRadius.SetValue(150)", FALSE, "Huygens", "Phr0", kUntouched},
    {"*.ids", "Command.Huyg_ExcitationWavelength.SetValue(\"1, 5000\")", TRUE, "Huygens", "Ex1", 1200},
    {"*.ids", "Command.Huyg_LensIndexofRefrection.SetValue(1.5185)", TRUE, "Huygens", "LensIOR", 1518},
    {"*.ids", "Command.Huyg_MediumIndexofRefrection.SetValue(9)", TRUE, "Huygens", "MedIOR", 2000},
    {"*.ids", "Command.Huyg_MediumIndexofRefrection.SetValue(1.003)", TRUE, "Huygens", "MedIOR", 1003},
    {"*.ids", "Command.Huyg_ExcitationType.SetValue(\"two photon\")", TRUE, "Huygens", "Photons", 2},
    {"*.ids", "Command.Huyg_ExcitationType.SetIndex(2)", FALSE, "Huygens", "Photons", kUntouched},
    {"*.ids", "Command.Huyg_LensAperture.Anything(1)", TRUE, "Huygens", "LensAperture", kUntouched},
    {"*.ids", "Command.Tiff_ShowDialog.SetValue(1)", FALSE, "Tiff", "ShowDialog", kUntouched},
    {"x.tif", "Command.Separate.SetValue(1)", FALSE, "Ids", "SepCol", kUntouched},
    {"x.tif", "Command.Tiff_ShowDialog.SetIndex(1)", TRUE, "Tiff", "ShowDialog", 1},
    {"x.tif", "Command.Tiff_ByteOrder.SetValue(\"motorola (mac)\")", TRUE, "Tiff", "ByteOrder", 2},
    {"x.tif", "Command.Tiff_Format.SetIndex(3)", TRUE, "Tiff", "Conversion", 4},
    {"x.tif", "Command.Tiff_Format.SetValue(\"no such format\")", TRUE, "Tiff", "Conversion", kUntouched},
    {"x.tif", "Command.Tiff_Format.Choose(1)", FALSE, "Tiff", "Conversion", kUntouched},
    {"x.tif", "Command.Tiff_Save3DAs.SetValue(Series)", TRUE, "Tiff", "RgbSeries", 1},
    {"x.tif", "Command.Tiff_ChannelRed.SetValue(none)", TRUE, "Tiff", "RedChannel", -1},
    {"x.tif", "Command.Tiff_ChannelGreen.SetIndex(2)", TRUE, "Tiff", "GreenChannel", 1},
    {"x.tif", "Command.Tiff_ChannelBlue.SetValue(5)", TRUE, "Tiff", "BlueChannel", kUntouched},
    {"x.tif", "Command.AVI_FrameRate.SetValue(50)", FALSE, "Avi", "FrameRate", kUntouched},
};

TEST_F(FileCommands, EachStatementWritesItsProfileValueOrNothing)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.statement);
        // Clears the file type left by the previous row; without this, a row with a null type
        // would run under the old one.
        lw::SaveNaming()->SetSettingFilterIdx(-1);
        lw::TheAppProfile().WriteProfileInt("Tiff", "Conversion", 1); // RGB: the series key below
        // This comes after the Conversion write on purpose: in rows that test Conversion itself,
        // the marker must replace the 1.
        lw::TheAppProfile().WriteProfileInt(c.section, c.key, kUntouched);
        // The type is preset by a statement too, and a plain file name such as x.tif serves as
        // well as a pattern. A failure here ends the whole test, while the checks below let the
        // remaining rows run.
        if (c.fileType) {
            const std::string set = std::string("Command.FileType.SetValue(\"") + c.fileType + "\")";
            ASSERT_EQ(Exec(set.c_str()), TRUE);
        }
        EXPECT_EQ(Exec(c.statement), c.result);
        EXPECT_EQ(Profile(c.section, c.key), c.value);
    }
}

TEST_F(FileCommands, TheDocumentTakesTheChangedOptionsAndTheirFormat)
{
    ASSERT_EQ(Exec("Command.FileType.SetIndex(0)"), TRUE);
    ASSERT_EQ(Exec("Command.Separate.SetValue(1)"), TRUE);
    // The cast gives null both for missing options and for options of another format, so one check
    // covers both.
    auto* ids = dynamic_cast<CIdsOptions*>(doc->m_pSaveOptions);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids->m_bSeparateChannels, 1);
    EXPECT_EQ(doc->m_nSaveFormat, 0);
    EXPECT_EQ(Exec("Command.FileType.SetIndex(99)"), FALSE);
    EXPECT_EQ(Exec("Command.FileType.SetValue(\"picture.nothing\")"), FALSE);
    // The two refused file types, 99 and an unknown extension, must leave the earlier choice of
    // index 0 in place.
    EXPECT_EQ(lw::SaveNaming()->GetSettingFilterIdx(), 0);
    EXPECT_EQ(Exec("Command.NoSuchCommand.SetValue(1)"), FALSE);
}

TEST_F(FileCommands, SaveWithZeroWritesThePresetPathWithoutADialog)
{
    lw::test::TempDir dir;
    lw::TheAppProfile().WriteProfileInt("Ids", "SepCol", 0); // one file
    const std::string path = dir.file("preset.ids");
    const std::string setPath = "Command.Path.SetValue(\"" + path + "\")";
    ASSERT_EQ(Exec(setPath.c_str()), TRUE);
    EXPECT_EQ(std::string(static_cast<const char*>(lw::SaveNaming()->GetSettingPath())), path);
    ASSERT_EQ(Exec("Command.FileType.SetValue(\"*.ids\")"), TRUE);
    // Taken just before the save, so that a flag changed for the save and not put back would show.
    const int flags = lw::SaveNaming()->m_nFileFlags;
    lw::test::Boxes boxes;
    EXPECT_EQ(Exec("Command.Save(0)"), TRUE);
    // The collected box texts are joined only to explain a failure, for example when the save
    // asked or complained instead of writing.
    std::string seen;
    for (const std::string& t : boxes.texts)
        seen += t + "|";
    EXPECT_TRUE(std::filesystem::exists(path)) << "saved without asking; boxes: " << seen;
    EXPECT_EQ(lw::SaveNaming()->m_nFileFlags, flags);
}

// The texts of a prompt's choice list and its selection.
std::vector<std::string> ChoiceItems(HWND prompt, std::string* selected = nullptr)
{
    HWND combo = ::GetDlgItem(prompt, 1326);
    std::vector<std::string> items;
    const int n = static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        // CB_GETLBTEXT takes no buffer size, so an item's text with its closing null must fit into
        // 256 characters.
        char text[256] = {};
        ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.emplace_back(text);
    }
    if (selected) {
        // CB_GETCURSEL gives -1 when nothing is selected; the range check turns that into an empty
        // string.
        const int at = static_cast<int>(::SendMessageA(combo, CB_GETCURSEL, 0, 0));
        *selected = at >= 0 && at < n ? items[static_cast<size_t>(at)] : std::string();
    }
    return items;
}

// Chooses the item, as a click in the list does, and confirms the prompt.
void ChooseAndConfirm(HWND prompt, int item)
{
    // CB_SETCURSEL does not notify the parent, so CBN_SELENDOK is sent by hand to let the prompt
    // learn of the choice. IDOK is posted, not sent, so the prompt handles it after this function
    // has returned.
    HWND combo = ::GetDlgItem(prompt, 1326);
    ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    ::SendMessageA(prompt, WM_COMMAND, MAKEWPARAM(1326, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
    ::PostMessageA(prompt, WM_COMMAND, IDOK, 0);
}

// The file-type prompt lists the formats by their filter texts, in list order, and its choice
// becomes the preset file type.
TEST_F(FileCommands, TheFileTypePromptListsTheFilterTexts)
{
    std::vector<std::string> expected;
    // Stays -1 if no format takes .tif, which the assertion after the loop catches before the
    // index is used.
    int tiff = -1;
    for (int i = 0; i < sfList.GetCount(); ++i) {
        expected.emplace_back(static_cast<const char*>(sfList.GetAt(i)->m_strFilter));
        if (sfList.GetAt(i)->HasExtension(".tif"))
            tiff = i;
    }
    ASSERT_GE(tiff, 0);
    std::vector<std::string> shown;
    // Registered ahead of Exec, which returns only once the prompt is closed. The callback fills
    // shown by reference, so the comparison has to come after Exec.
    lw::uitest::WhenShown("File.FileType.Format", [&](HWND prompt) {
        shown = ChoiceItems(prompt);
        ChooseAndConfirm(prompt, tiff);
    });
    EXPECT_EQ(Exec("Command.FileType.Prompt"), TRUE);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(lw::SaveNaming()->GetSettingFilterIdx(), tiff);
}

// The axis to animate goes into the AVI options the document keeps, which its next save uses; the
// prompt lists the document's axes from x on and presets the axis of new options (the view's).
TEST_F(FileCommands, TheAxisToAnimateIsTheOneTheDocumentsAviOptionsKeep)
{
    // Six dimensions give axes 0 to 5. The prompt offers those from 2 on, so a list index is the
    // axis less two.
    int sizes[6] = {8, 1, 16, 12, 3, 4};
    CLumwiseDoc* film = IdsDocCreateDocument("film", ptByte, 6, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_NE(film, nullptr);
    ASSERT_EQ(GetActiveImageDocument(), film);
    auto label = [&](int axis) { return std::string(static_cast<const char*>(film->m_strLabel[axis])); };
    // The options are fetched anew on each call, since a statement may replace the object. The -9
    // stands apart from every axis number expected here.
    auto axis = [&] {
        auto* avi = dynamic_cast<CAviOptions*>(film->m_pSaveOptions);
        return avi ? avi->GetAxis() : -9;
    };
    ASSERT_EQ(Exec("Command.FileType.SetValue(\"*.avi\")"), TRUE);
    const std::string byName = "Command.AVI_AxisToAnimate.SetValue(\"" + label(5) + "\")";
    EXPECT_EQ(Exec(byName.c_str()), TRUE);
    EXPECT_EQ(axis(), 5);
    // Index 1 means axis 1 + 2 = 3.
    EXPECT_EQ(Exec("Command.AVI_AxisToAnimate.SetIndex(1)"), TRUE);
    EXPECT_EQ(axis(), 3);
    // Index 4 would be axis 6, past the last axis 5, so it is refused and axis 3 stays.
    EXPECT_EQ(Exec("Command.AVI_AxisToAnimate.SetIndex(4)"), FALSE);
    EXPECT_EQ(Exec("Command.AVI_AxisToAnimate.SetValue(\"no axis\")"), FALSE);
    EXPECT_EQ(axis(), 3);
    // The caller owns these new options. They serve only to learn which axis the prompt should
    // preselect, which is compared with the fresh options and not with the axis 3 that film keeps.
    std::unique_ptr<CSaveOptions> made(CreatePresetSaveOptions(film));
    auto* fresh = dynamic_cast<CAviOptions*>(made.get());
    ASSERT_NE(fresh, nullptr);
    // An axis below 2 is not in the prompt's list and could not be preselected.
    ASSERT_GE(fresh->GetAxis(), 2);
    std::vector<std::string> shown;
    std::string preset;
    lw::uitest::WhenShown("File.Avi.Axis", [&](HWND prompt) {
        shown = ChoiceItems(prompt, &preset);
        // Item 2 is axis 4, which differs from the 3 set before, so the last check can tell that
        // the prompt's choice was taken.
        ChooseAndConfirm(prompt, 2);
    });
    EXPECT_EQ(Exec("Command.AVI_AxisToAnimate.Prompt"), TRUE);
    EXPECT_EQ(shown, (std::vector<std::string>{label(2), label(3), label(4), label(5)}));
    EXPECT_EQ(preset, label(fresh->GetAxis()));
    EXPECT_EQ(axis(), 4);
    // With the modified flag cleared there is nothing left to save when the document closes. An
    // MFC document normally deletes itself in OnCloseDocument, so film must not be used after it.
    film->SetModifiedFlag(FALSE);
    film->OnCloseDocument();
}

} // namespace
