// The ICS/IDS options: the page and the profile, the summary, the target check of separate channel
// files, and saves with their recorded arguments.

#include "DocTestUtil.h"
#include "IcsTestUtil.h"
#include "IdsOptions.h"
#include "SafeSaveFaults.h"
#include "TempDir.h"
#include "UiTestUtil.h"

#include "../../res/resource.h"

#include "win32/appprofile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace
{

using namespace lw::test;

// The four settings live in the process-wide profile, so they outlive a test. Each test here sets
// its own values before it builds a CIdsOptions, and several put zeros back at the end. The
// arguments follow the order unix, separate, huygens, skip; "Binary" 1 means Unix line ends and
// "SepCol" 1 one data file per channel.
void SetIds(int unix, int separate, int huygens, int skip)
{
    lw::TheAppProfile().WriteProfileInt("Ids", "Binary", unix);
    lw::TheAppProfile().WriteProfileInt("Ids", "SepCol", separate);
    lw::TheAppProfile().WriteProfileInt("Ids", "Huygens", huygens);
    lw::TheAppProfile().WriteProfileInt("Ids", "SkipChanScale", skip);
}

// The default 99 is no value the tests write, so a key that was not stored fails a comparison with
// 0 or 1 instead of passing by chance.
int Ids(const char* key)
{
    return static_cast<int>(lw::TheAppProfile().GetProfileInt("Ids", key, 99));
}

// The bytes come back as stored, carriage returns included, which the line-end checks rely on. A
// path that cannot be opened gives an empty string.
std::string Text(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pointer belongs to sfList. The tests call this repeatedly without clearing the list, so
// position 0 has to stay the IDS format however often the formats are registered.
CSaveFormat* IdsFormat()
{
    lw::RegisterSaveFormats();
    return sfList.GetAt(0);
}

TEST(IdsOptions, ThePageWritesEachChangeAndResetTakesTheAppliedSettingsBack)
{
    SetIds(0, 0, 0, 0);
    // The sizes are indexed like m_aSize: entry 1 is the channel count, 2 and 3 are width and
    // height, and further entries are z and t.
    DocPtr doc = MakeDoc(ptByte, {8, 2, 4, 4});
    CIdsOptions o(IdsFormat(), doc.get());
    {
        CPSheet sheet("Save As Options");
        // The sheet is a local object, so it must not delete itself when its window is destroyed.
        // The page is declared outside the block because it is still examined after the sheet is
        // gone.
        sheet.m_bAutoDelete = FALSE;
        sheet.AddPage(&o);
        sheet.Create();
        ASSERT_TRUE(o.m_hWnd);
        ASSERT_TRUE(o.m_pApplied) << "the page applies itself when it opens";
        // "Binary" 0: the DOS form, offered and chosen.
        EXPECT_TRUE(o.IsDlgButtonChecked(IDC_IDS_DOS));
        EXPECT_TRUE(o.GetDlgItem(IDC_IDS_DOS)->IsWindowEnabled());
        // "Setup" runs the Huygens options dialog.
        ASSERT_TRUE(o.GetDlgItem(IDC_IDS_HUYGENS_SETUP)->IsWindowEnabled());
        bool shown = false;
        // The hook has to be in place before the click: the SendMessage below returns only after
        // the modal dialog has closed. OK is posted, not sent, so that the dialog takes it from
        // its own message loop. The flag tells a dialog that ran from one that never opened.
        lw::uitest::WhenShown("Huygens Options", [&](HWND box) {
            shown = true;
            ::PostMessageA(box, WM_COMMAND, IDOK, 0);
        });
        o.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_IDS_HUYGENS_SETUP, BN_CLICKED), 0);
        EXPECT_TRUE(shown);
        // Checking a button from code changes its state but sends no BN_CLICKED, so the
        // notification that a user's click would cause is sent by hand. The check box below needs
        // the same.
        o.CheckRadioButton(IDC_IDS_DOS, IDC_IDS_UNIX, IDC_IDS_UNIX);
        o.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_IDS_UNIX, BN_CLICKED), 0);
        o.CheckDlgButton(IDC_IDS_SEPARATE, BST_CHECKED);
        o.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_IDS_SEPARATE, BN_CLICKED), 0);
        sheet.DestroyWindow();
    }
    // The sheet was destroyed without an OK, so these values can only come from the click
    // handlers.
    EXPECT_EQ(Ids("Binary"), 1);
    EXPECT_EQ(Ids("SepCol"), 1);
    EXPECT_EQ(o.GetInfo(), CString(", Unix text format, separate color files"));
    // Reset returns to the settings applied when the page opened, DOS text and one file, not to
    // the values the clicks have since put in the profile.
    o.OnReset();
    EXPECT_EQ(o.m_bUnixText, 0);
    EXPECT_EQ(o.GetInfo(), CString(", DOS text format, one file"));

    std::unique_ptr<CSaveOptions> copy(o.Clone(doc.get()));
    auto* ids = dynamic_cast<CIdsOptions*>(copy.get());
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->m_bSeparateChannels, 0);
    ASSERT_EQ(ids->m_aPages.size(), 1u);
    // A clone must list itself as its page. A plain copy of the page list would still point to the
    // page of the original, which may be gone before the clone.
    EXPECT_EQ(ids->m_aPages[0], static_cast<CPropertyPage*>(ids));
}

TEST(IdsOptions, SeparateChannelFilesAreCheckedOneByOne)
{
    SetIds(0, 1, 0, 0);
    // Twelve channels make the number in a file name two digits wide, from a_00.ids to a_11.ids;
    // with two or three channels it is one digit, as in a_1.ids.
    DocPtr doc = MakeDoc(ptByte, {8, 12, 4, 4});
    CIdsOptions o(IdsFormat(), doc.get());
    TempDir dir;
    char path[MAX_PATH] = {};
    // This overload of CheckName writes the final path back into the buffer, hence the MAX_PATH
    // array. The ".tif" given here must come back as the ".isr" list, because separate files are
    // on.
    std::snprintf(path, sizeof path, "%s", dir.file("a.tif").c_str());
    EXPECT_EQ(o.CheckName(path, MAX_PATH, FALSE), IDYES);
    EXPECT_EQ(std::string(path), dir.file("a.isr"));
    EXPECT_FALSE(Exists(dir.file("a_00.ids"))) << "checked files that were absent stay absent";

    // Two of the twelve channel files exist, so a check that asked for each file would raise two
    // questions.
    std::ofstream(dir.file("a_04.ids")) << "x";
    std::ofstream(dir.file("a_11.ids")) << "x";
    int questions = 0;
    WhenShown("File Exists !", [&](HWND box) {
        ++questions;
        ::PostMessageA(box, WM_COMMAND, IDC_SAVE_ALL_NONE, 0);
    });
    std::snprintf(path, sizeof path, "%s", dir.file("a.ids").c_str());
    EXPECT_EQ(o.CheckName(path, MAX_PATH, FALSE), IDYES);
    EXPECT_EQ(questions, 1) << "Overwrite All answers for the later files";

    ::unlink(dir.file("a_04.ids").c_str());
    ::chmod(dir.file("a_11.ids").c_str(), 0444);
    Boxes boxes;
    // With TRUE an existing file raises no overwrite question, yet a read-only one is still
    // refused with a message. Only a_11.ids is left to cause it, as a_04.ids has just been
    // removed.
    EXPECT_EQ(o.CheckName(dir.file("a.ids").c_str(), TRUE), IDNO);
    EXPECT_TRUE(boxes.Saw("File " + dir.file("a_11.ids") + " is read-only"));
}

// A channel file that is a pipe nobody reads is refused at once: the check does not wait for a
// reader.
TEST(IdsOptions, AChannelFileThatIsAPipeIsRefusedWithoutWaiting)
{
    SetIds(0, 1, 0, 0);
    DocPtr doc = MakeDoc(ptByte, {8, 2, 4, 4});
    CIdsOptions o(IdsFormat(), doc.get());
    TempDir dir;
    // Opening a pipe for writing normally blocks until a reader comes, so a check that opened it
    // that way would hang the test here. The result is IDCANCEL, as for other open errors, while a
    // read-only file gives IDNO.
    ASSERT_EQ(::mkfifo(dir.file("a_1.ids").c_str(), 0666), 0);
    Boxes boxes;
    EXPECT_EQ(o.CheckName(dir.file("a.ids").c_str(), TRUE), IDCANCEL);
    EXPECT_TRUE(boxes.Saw("Error opening file " + dir.file("a_1.ids")));
    SetIds(0, 0, 0, 0);
}

// A save over an existing header and data file asks one question, about the file the user named
// (the header when only it is there); No and Cancel stop, read-only files refuse.
TEST(IdsOptions, AnExistingSaveIsAskedAboutOnce)
{
    SetIds(0, 0, 0, 0);
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4});
    CIdsOptions o(IdsFormat(), doc.get());
    TempDir dir;
    const std::string data = dir.file("a.ids"), header = dir.file("a.ics");
    std::ofstream(data) << "x";
    std::ofstream(header) << "x";
    struct Case {
        int answer;
        int result;
    };
    // Each answer comes back unchanged as the result. The Boxes object is new in each round, so a
    // count of one shows that the pair of files raised a single question.
    for (const Case& c : {Case{IDYES, IDYES}, Case{IDNO, IDNO}, Case{IDCANCEL, IDCANCEL}}) {
        Boxes boxes;
        boxes.answer = c.answer;
        EXPECT_EQ(o.CheckName(data.c_str(), FALSE), c.result);
        ASSERT_EQ(boxes.texts.size(), 1u) << c.answer;
        EXPECT_EQ(boxes.texts[0], "file " + data + " exists.\nOverwrite existing file ?");
    }
    {
        Boxes boxes;
        // The TRUE argument drops the overwrite question: both files exist, and the check still
        // says yes without a box.
        EXPECT_EQ(o.CheckName(data.c_str(), TRUE), IDYES);
        EXPECT_TRUE(boxes.texts.empty());
    }
    ::unlink(data.c_str());
    {
        Boxes boxes;
        boxes.answer = IDYES;
        EXPECT_EQ(o.CheckName(data.c_str(), FALSE), IDYES);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], "file " + header + " exists.\nOverwrite existing file ?");
        EXPECT_FALSE(Exists(data)) << "a data file that was absent stays absent";
    }
    // The data file is back and writable, so the read-only header is the one reason left to
    // refuse. The answer is set to yes to show that consent to overwrite does not get past it.
    std::ofstream(data) << "x";
    ::chmod(header.c_str(), 0444);
    {
        Boxes boxes;
        boxes.answer = IDYES;
        EXPECT_EQ(o.CheckName(data.c_str(), FALSE), IDNO);
        EXPECT_TRUE(boxes.Saw("File " + header + " is read-only"));
    }
}

// The file a save writes: the data file, or the list of separate channel files.
TEST(IdsOptions, TheWrittenPathIsTheDataFileOrTheList)
{
    SetIds(0, 1, 0, 0);
    // Both objects read the same profile with separate files on; only the channel count differs.
    // One channel has nothing to split, so its path becomes ".ids", unless the user named an
    // ".isr" list, which is kept.
    DocPtr two = MakeDoc(ptByte, {8, 2, 4, 4}), one = MakeDoc(ptByte, {8, 1, 4, 4});
    CIdsOptions separate(IdsFormat(), two.get()), single(IdsFormat(), one.get());
    EXPECT_EQ(std::string(separate.WrittenPath("/d/a.ids")), "/d/a.isr");
    EXPECT_EQ(std::string(single.WrittenPath("/d/a.tif")), "/d/a.ids");
    EXPECT_EQ(std::string(single.WrittenPath("/d/a.isr")), "/d/a.isr");
    // With the setting off, two channels go into one data file as well, and the foreign extension
    // is replaced by ".ids".
    separate.m_bSeparateChannels = 0;
    EXPECT_EQ(std::string(separate.WrittenPath("/d/a.txt")), "/d/a.ids");
}

TEST(IdsOptions, SavesWriteTheChannelFilesTheListAndTheHeader)
{
    SetIds(1, 1, 0, 0);
    DocPtr doc = MakeDoc(ptByte, {8, 3, 4, 4});
    Fill(doc.get());
    CIdsOptions o(IdsFormat(), doc.get());
    TempDir dir;
    ASSERT_TRUE(o.OnSave(dir.file("a.ids").c_str()));
    // The list holds bare file names without a folder, one a line in channel order.
    EXPECT_EQ(Text(dir.file("a.isr")), "a_0.ids\na_1.ids\na_2.ids\n");
    for (const char* name : {"a_0.ids", "a_1.ids", "a_2.ids", "a.ics"})
        EXPECT_TRUE(Exists(dir.file(name))) << name;
    EXPECT_EQ(std::string(doc->m_strSaveAsArgs),
              ", UnixCompatible:=TRUE , HuygensCompatible:=FALSE , SeparateChannel:=TRUE ");

    // A scripted save takes its values; a ".isr" path is a separate save whatever the setting.
    doc->m_strSaveAsArgs.Empty();
    // The request switches both settings off, while the path ends in ".isr". The path decides how
    // this save is split, but the values of the request are what the profile gets, so "SepCol"
    // reads 0 after a save that did write channel files.
    doc->m_bScriptedSave = 1;
    doc->m_saveRequest.UnixCompatible = 0;
    doc->m_saveRequest.SeparateChannel = 0;
    ASSERT_TRUE(o.OnSave(dir.file("b.isr").c_str()));
    EXPECT_TRUE(Exists(dir.file("b_2.ids")));
    EXPECT_EQ(Ids("SepCol"), 0);
    EXPECT_EQ(Ids("Binary"), 0);

    // One file.
    ASSERT_TRUE(o.OnSave(dir.file("c.ids").c_str()));
    // The document is still marked as scripted with SeparateChannel 0, and this path is no list,
    // so three channels end up in a single data file.
    EXPECT_TRUE(Exists(dir.file("c.ids")));
    EXPECT_FALSE(Exists(dir.file("c.isr")));
    SetIds(0, 0, 0, 0);
}

// Every "\n" of the text comes after a "\r".
bool CrLfOnly(const std::string& text)
{
    // The test for i == 0 comes first so that a line feed at the very start counts as bare and no
    // character before the text is read.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    // Text without a line feed does not pass, so an empty or absent header cannot look correct.
    return text.find('\n') != std::string::npos;
}

TEST(IdsOptions, ASeriesListPathSavesSeparatelyAndTheDosChoiceEndsLinesInCrLf)
{
    SetIds(0, 0, 0, 0);
    DocPtr doc = MakeDoc(ptByte, {8, 3, 4, 4});
    Fill(doc.get());
    CIdsOptions o(IdsFormat(), doc.get());
    TempDir dir;
    char path[MAX_PATH] = {};
    std::snprintf(path, sizeof path, "%s", dir.file("c3.isr").c_str());
    ASSERT_EQ(o.CheckName(path, MAX_PATH, FALSE), IDYES);
    // An ".isr" name survives the check although the separate setting is 0, and the save then
    // follows the name.
    EXPECT_EQ(std::string(path), dir.file("c3.isr"));
    ASSERT_TRUE(o.OnSave(path));
    // The list is compared byte for byte and has plain line feeds even under the DOS choice; the
    // CR LF rule below concerns the headers alone.
    EXPECT_EQ(Text(dir.file("c3.isr")), "c3_0.ids\nc3_1.ids\nc3_2.ids\n");
    EXPECT_FALSE(Exists(dir.file("c3.ids"))) << "no single data file";
    for (const char* name : {"c3.ics", "c3_0.ics", "c3_2.ics"}) {
        EXPECT_TRUE(CrLfOnly(Text(dir.file(name)))) << name;
        CLocaleForLibics locale;
        ICS* ics = nullptr;
        ASSERT_EQ(IcsOpen(&ics, dir.file(name).c_str(), "r"), IcsErr_Ok) << name;
        IcsClose(ics);
    }
    // Opening the common header must join the channel files again, giving three channels.
    DocPtr back = lw::test::Read(dir.file("c3.ics"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_aSize[1], 3);

    // Unix text: line feeds only.
    o.m_bUnixText = 1;
    // The member is changed directly, so the profile plays no part. The ".ids" path with separate
    // files off makes a single data file with one header.
    ASSERT_TRUE(o.OnSave(dir.file("u.ids").c_str()));
    const std::string unix = Text(dir.file("u.ics"));
    EXPECT_EQ(unix.find('\r'), std::string::npos);
    EXPECT_NE(unix.find('\n'), std::string::npos);
}

TEST(IdsOptions, EachChannelFileOfASeparateSaveHasItsOwnHeader)
{
    SetIds(1, 1, 0, 0);
    DocPtr doc = Calibrated(ptWord, 2);
    ASSERT_TRUE(doc);
    CIdsOptions o(IdsFormat(), doc.get());
    TempDir dir;
    ASSERT_TRUE(o.OnSave(dir.file("a.ids").c_str()));
    const char* const names[] = {"DAPI blue", "GFP"};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const std::string base = dir.file("a_" + std::to_string(k));
        std::string expected;
        // Gathers the two-byte samples of channel k in the order the document is walked. This is
        // the exact content a_k.ids should have.
        ForEachSample(doc.get(), false, [&](BYTE* p, int c, int, int, int, int) {
            if (c == k)
                expected.append(reinterpret_cast<const char*>(p), 2);
        });
        {
            // An outside reader opens the channel file alone: x, y, z and t with their calibration.
            CLocaleForLibics locale;
            ICS* ics = nullptr;
            ASSERT_EQ(IcsOpen(&ics, (base + ".ics").c_str(), "r"), IcsErr_Ok);
            Ics_DataType dt;
            int ndims = 0;
            size_t dims[ICS_MAXDIM];
            ASSERT_EQ(IcsGetLayout(ics, &dt, &ndims, dims), IcsErr_Ok);
            EXPECT_EQ(dt, Ics_uint16);
            // There is no channel axis in a channel's own header, so its dimensions 0 to 3 are the
            // document's axes 2 to 5. This is why the index is shifted by 2.
            ASSERT_EQ(ndims, 4);
            for (int d = 0; d < 4; ++d)
                EXPECT_EQ(dims[d], static_cast<size_t>(doc->m_aSize[d + 2])) << d;
            double origin = 0, scale = 0;
            const char* unit = nullptr;
            ASSERT_EQ(IcsGetPositionF(ics, 0, &origin, &scale, &unit), IcsErr_Ok);
            EXPECT_DOUBLE_EQ(origin, doc->m_dOrigin[2]);
            // The document keeps the extent of a whole axis, the ICS header the distance between
            // samples. An extent of 8 over 4 samples would be stored as 2.
            EXPECT_DOUBLE_EQ(scale, doc->m_dScale[2] / doc->m_aSize[2]);
            EXPECT_STREQ(unit, "um");
            std::string data(IcsGetDataSize(ics), '\0');
            ASSERT_EQ(IcsGetData(ics, data.data(), data.size()), IcsErr_Ok);
            // Compared inside EXPECT_TRUE so that a failure does not print the binary data.
            EXPECT_TRUE(data == expected);
            IcsClose(ics);
        }
        // Our reader gives the channel's name and the document's axes.
        DocPtr back = lw::test::Read(base + ".ics");
        ASSERT_TRUE(back);
        EXPECT_EQ(back->m_aSize[1], 1);
        ASSERT_EQ(back->m_aPositionText[1].GetSize(), 1);
        EXPECT_STREQ(back->m_aPositionText[1][0], names[k]);
        // The reader has to turn the distance per sample back into the extent of the axis, so the
        // scales are compared directly here, without the division used above.
        for (int a = 2; a < 6; ++a) {
            EXPECT_EQ(back->m_aSize[a], doc->m_aSize[a]) << a;
            EXPECT_DOUBLE_EQ(back->m_dScale[a], doc->m_dScale[a]) << a;
            EXPECT_STREQ(back->m_strUnit[a], doc->m_strUnit[a]) << a;
        }
        EXPECT_EQ(lw::test::SignificantBytes(back.get()), expected);
    }
    // The whole document still opens from its header and list.
    DocPtr whole = lw::test::Read(dir.file("a.ics"));
    ASSERT_TRUE(whole);
    EXPECT_EQ(lw::test::CheckPattern(whole.get(), ptWord), "");
    SetIds(0, 0, 0, 0);
}

} // namespace

namespace
{

using namespace lw::test;

TEST(IdsOptions, AFailedSaveLeavesTheOldFilesAndNothingElse)
{
    // Both layouts are tried because they replace different sets of files: one data file and its
    // header, or the channel files, their headers, the list and the common header.
    for (int separate : {0, 1}) {
        SCOPED_TRACE(separate);
        SetIds(1, separate, 0, 0);
        TempDir dir;
        Boxes boxes;
        const std::string target = dir.file("a.ids");
        DocPtr old = MakeDoc(ptByte, {8, 2, 4, 4});
        Fill(old.get());
        CIdsOptions first(IdsFormat(), old.get());
        ASSERT_TRUE(first.OnSave(target.c_str()));
        const auto before = FolderContents(dir.path());
        // The new document has another size than the saved one, so a new file left in place after
        // a failure cannot pass for the old one.
        DocPtr doc = MakeDoc(ptByte, {8, 2, 6, 5});
        Fill(doc.get());
        CIdsOptions o(IdsFormat(), doc.get());
        // ForEachStep gets three functions: one puts the folder back to the old files, one saves
        // with a fault at some step, one checks the result. After each fault the folder must be
        // byte for byte as before, and the user must have seen exactly one message.
        const int steps = SafeSaveFaults::ForEachStep(
            [&] {
                SetFolderContents(dir.path(), before);
                boxes.texts.clear();
            },
            [&] { o.OnSave(target.c_str()); },
            [&](const std::string& step) {
                EXPECT_EQ(FolderContents(dir.path()), before) << step;
                EXPECT_EQ(boxes.texts.size(), 1u) << step;
            });
        // The header and each data file: create, write, sync, close and rename.
        EXPECT_GE(steps, separate ? 20 : 10);
    }
    SetIds(0, 0, 0, 0);
}

TEST(IdsOptions, AHeaderTargetThatIsNoFileIsRefusedBeforeTheDataAreWritten)
{
    SetIds(1, 0, 0, 0);
    TempDir dir;
    Boxes boxes;
    // The link makes the header's target a device. The refusal has to come before the data file is
    // put in place, or a.ids would be left without a header.
    ASSERT_EQ(::symlink("/dev/null", dir.file("a.ics").c_str()), 0);
    DocPtr doc = MakeDoc(ptByte, {8, 2, 4, 4});
    Fill(doc.get());
    CIdsOptions o(IdsFormat(), doc.get());
    EXPECT_FALSE(o.OnSave(dir.file("a.ids").c_str()));
    EXPECT_TRUE(boxes.Saw("a.ics")) << (boxes.texts.empty() ? "no message" : boxes.texts[0]);
    EXPECT_FALSE(Exists(dir.file("a.ids"))) << "no data file without its header";
    SetIds(0, 0, 0, 0);
}

} // namespace
