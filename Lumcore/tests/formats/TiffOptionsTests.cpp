// The "Tiff Options" page and what goes with it: the controls of each conversion, one channel per
// colour, apply and reset, the scripted-save settings, the summary, the series' target check with its
// overwrite question, and the sheet that a save shows.

#include "DocTestUtil.h"
#include "TempDir.h"
#include "TiffTestUtil.h"

#include "../../res/resource.h"
#include "VkPropPage.h"

#include "mfc/qt_bridge.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"

#include <QPixmap>
#include <QWidget>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace
{

using namespace lw::test;

// The fallback 99 is a value that no check here expects, so an entry missing from the profile
// cannot pass for a stored 0, 1 or -1. The cast lets a stored -1, meaning no channel, compare
// equal to a plain int.
int Profile(const char* key)
{
    return static_cast<int>(lw::TheAppProfile().GetProfileInt("Tiff", key, 99));
}

// The page in a modeless sheet, as the Save As dialog's options sheet holds it.
struct OpenPage {
    // The sheet is held by value, so it lives exactly as long as this struct.
    CPSheet sheet{"Save As Options"};
    // Only a reference is kept. The options must be declared before the OpenPage that shows them,
    // so that they are still alive when the destructor takes the window down.
    CTiffOptions& o;
    explicit OpenPage(CTiffOptions& options) : o(options)
    {
        // The sheet is a member, not a heap object. If it deleted itself when its window goes, the
        // same memory would be released a second time.
        sheet.m_bAutoDelete = FALSE;
        sheet.AddPage(&o);
        // A modeless sheet returns from Create at once, which lets a test drive the controls and
        // read the results while the page is open.
        sheet.Create();
    }
    ~OpenPage() { sheet.DestroyWindow(); }
    // A combo box of the page by its window.
    struct ComboRef {
        HWND m_hWnd;
        int GetCount() const { return static_cast<int>(::SendMessageA(m_hWnd, CB_GETCOUNT, 0, 0)); }
        int GetCurSel() const { return static_cast<int>(::SendMessageA(m_hWnd, CB_GETCURSEL, 0, 0)); }
        // CB_SETCURSEL does not notify the parent window. A test that wants the page to react must
        // go through Choose.
        void SetCurSel(int item) const { ::SendMessageA(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(item), 0); }
        void GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
        // Returning this lets a temporary be used with an arrow, as in page.Combo(id)->GetCount(),
        // like the pointer a dialog would hand out.
        const ComboRef* operator->() const { return this; }
    };
    ComboRef Combo(int id) { return {o.GetDlgItem(id)->m_hWnd}; }
    bool Visible(int id) { return o.GetDlgItem(id)->IsWindowVisible() != FALSE; }
    bool Enabled(int id) { return o.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    // Imitates a user's choice in two steps: the selection is set first, then the page gets the
    // CBN_SELENDOK command that a real choice would send. The order matters, because the page's
    // handler looks at the combo's current selection.
    void Choose(int id, int item)
    {
        const ComboRef combo = Combo(id);
        combo.SetCurSel(item);
        o.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo.m_hWnd));
    }
};

TEST(TiffOptionsPage, ShowsTheControlsOfEachConversion)
{
    TiffProfile profile;
    SetTiff("Conversion", CTiffOptions::kRgb);
    SetTiff("DataConversionMode", 1);
    DocPtr word = MakeDoc(ptWord, {16, 3, 8, 8});
    CSaveTiffFormat format;
    CTiffOptions o(&format, word.get());
    OpenPage page(o);
    ASSERT_TRUE(o.m_hWnd);

    // Positions in this list are not the conversion constants: item 0 is Raw, item 1 is RGB and
    // item 3 is 1-Channel 8-Bit.
    EXPECT_EQ(page.Combo(IDC_TIFF_FORMAT)->GetCount(), 5);
    EXPECT_EQ(page.Combo(IDC_TIFF_FORMAT)->GetCurSel(), 1);
    EXPECT_EQ(page.Combo(IDC_TIFF_RED)->GetCount(), 4) << "none and three channels";
    // The single-channel list has no entry for none, so three channels give three items here
    // against four in each colour list.
    EXPECT_EQ(page.Combo(IDC_TIFF_SINGLE)->GetCount(), 3);
    EXPECT_TRUE(page.Visible(IDC_TIFF_BLUE));
    EXPECT_FALSE(page.Visible(IDC_TIFF_SINGLE));
    EXPECT_TRUE(page.Enabled(IDC_TIFF_CONVERSION_MODE)) << "word data can be scaled to the full range";
    EXPECT_EQ(page.Combo(IDC_TIFF_CONVERSION_MODE)->GetCurSel(), 1);
    // Saves a picture of the page for viewing by eye, in the folder named by QZ_UI_DUMP or, if
    // that is unset or empty, in the temporary folder. Without a widget behind the window the step
    // is skipped and the test goes on.
    if (QWidget* sheet = lw::WidgetOfWindow(page.sheet.m_hWnd)) {
        const char* dump = std::getenv("QZ_UI_DUMP");
        const std::filesystem::path folder = dump && *dump ? dump : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(folder);
        const std::string path = (folder / "tiff-options.png").string();
        EXPECT_TRUE(sheet->grab().save(QString::fromStdString(path), "PNG"));
        std::printf("picture of the page: %s\n", path.c_str());
    }

    // Choosing channel 2 as blue takes it from green.
    EXPECT_EQ(page.Combo(IDC_TIFF_GREEN)->GetCurSel(), 2);
    page.Choose(IDC_TIFF_BLUE, 2);
    EXPECT_EQ(page.Combo(IDC_TIFF_GREEN)->GetCurSel(), 0);

    page.Choose(IDC_TIFF_FORMAT, 3); // 1-Channel 8-Bit
    EXPECT_EQ(o.m_nConversion, CTiffOptions::kGray8);
    // The choice reaches the profile at once; OnApply has not been called.
    EXPECT_EQ(Profile("Conversion"), CTiffOptions::kGray8);
    EXPECT_FALSE(page.Visible(IDC_TIFF_BLUE));
    EXPECT_TRUE(page.Visible(IDC_TIFF_SINGLE));
    CRect red, single;
    page.Combo(IDC_TIFF_RED)->GetWindowRect(&red);
    page.Combo(IDC_TIFF_SINGLE)->GetWindowRect(&single);
    EXPECT_EQ(single.TopLeft(), red.TopLeft()) << "the single channel takes the red combo's place";

    page.Choose(IDC_TIFF_FORMAT, 0); // Raw
    // Raw greys the colour lists out instead of hiding them, and the mode list shows item 0
    // although the profile was set to 1 at the start.
    EXPECT_TRUE(page.Visible(IDC_TIFF_RED));
    EXPECT_FALSE(page.Enabled(IDC_TIFF_RED));
    EXPECT_FALSE(page.Enabled(IDC_TIFF_CONVERSION_MODE));
    EXPECT_EQ(page.Combo(IDC_TIFF_CONVERSION_MODE)->GetCurSel(), 0);
    char text[512] = {};
    o.GetDlgItemText(IDC_TIFF_DESCRIPTION, text, sizeof text);
    // rfind with start position 0 can match only at the very beginning, so this tests a prefix and
    // leaves the rest of the description free to change.
    EXPECT_EQ(std::string(text).rfind("The Raw format stores all data", 0), 0u);

    // A short document cannot scale to a full range.
    SetTiff("Conversion", CTiffOptions::kRgb);
    DocPtr shorts = MakeDoc(ptShort, {16, 2, 8, 8});
    CTiffOptions s(&format, shorts.get());
    OpenPage signedPage(s);
    // The conversion was put back to RGB above, since Raw would disable this list by itself. What
    // disables it now is the pixel type.
    EXPECT_FALSE(signedPage.Enabled(IDC_TIFF_CONVERSION_MODE));
    EXPECT_EQ(s.m_nDataConversionMode, 0);
}

TEST(TiffOptionsPage, ApplyWritesTheProfileAndResetTakesTheAppliedSettingsBack)
{
    TiffProfile profile;
    SetTiff("Conversion", CTiffOptions::kRgb);
    SetTiff("ShowDialog", 1);
    // The fifth number gives the document four slices. With depth but no time points, the choice
    // between one file and a series is open.
    DocPtr doc = MakeDoc(ptWord, {16, 2, 8, 8, 4});
    CSaveTiffFormat format;
    CTiffOptions o(&format, doc.get());
    {
        OpenPage page(o);
        ASSERT_TRUE(o.m_pAppliedCopy) << "the page applies itself when it opens";
        EXPECT_TRUE(o.IsDlgButtonChecked(IDC_TIFF_SHOWDIALOG));
        EXPECT_TRUE(o.IsDlgButtonChecked(IDC_TIFF_ONE_FILE));
        EXPECT_TRUE(page.Enabled(IDC_TIFF_SERIES));
        // Checking buttons this way sends the page no command, so these two settings are picked up
        // only when OnApply reads the controls.
        o.CheckRadioButton(IDC_TIFF_ONE_FILE, IDC_TIFF_SERIES, IDC_TIFF_SERIES);
        o.CheckDlgButton(IDC_TIFF_SHOWDIALOG, BST_UNCHECKED);
        page.Choose(IDC_TIFF_RED, 0);
        page.Choose(IDC_TIFF_BYTEORDER, 1);
        page.Choose(IDC_TIFF_COMPRESSION, 1);
        // The combo choices are stored before OnApply runs, unlike the buttons above.
        EXPECT_EQ(Profile("ByteOrder"), CTiffOptions::kMotorola);
        // The stored value is the compression code, not the list position: item 1 stores 32773.
        EXPECT_EQ(Profile("Compression"), 32773);
        o.OnApply();
    }
    EXPECT_EQ(Profile("RgbSeries"), 1);
    EXPECT_TRUE(o.m_bSave3DSeparate);
    EXPECT_EQ(Profile("ShowDialog"), 0);
    // Colour channels are kept counting from 0 while the list counts from 1 after none, so item 0
    // becomes -1 and item 2 would become 1.
    EXPECT_EQ(o.m_nRedChannel, -1);
    EXPECT_EQ(Profile("RedChannel"), -1);
    EXPECT_EQ(o.GetInfo(), CString("RGB format, 3D as series"));

    // These changes bypass OnApply, so the applied copy still holds RGB and 32773, and OnReset has
    // something to bring back.
    o.m_nConversion = CTiffOptions::kGray16;
    o.m_nCompression = 1;
    o.OnReset();
    EXPECT_EQ(o.m_nConversion, CTiffOptions::kRgb);
    EXPECT_EQ(o.m_nCompression, 32773);

    // A channel that this document lacks, stored by an earlier one, is not overwritten with none.
    SetTiff("BlueChannel", 5);
    {
        OpenPage page(o);
        // The document has two channels, so a stored 5 has no item in the list and the combo falls
        // back to none.
        EXPECT_EQ(page.Combo(IDC_TIFF_BLUE)->GetCurSel(), 0);
        // Storing what the combo shows would write -1 here and lose the 5 for the next document
        // that has such a channel.
        o.OnApply();
    }
    EXPECT_EQ(Profile("BlueChannel"), 5);
}

TEST(TiffOptionsPage, TimePointsAlwaysMakeASeries)
{
    TiffProfile profile;
    SetTiff("Conversion", CTiffOptions::kRaw);
    // The sixth number gives three time points, which makes this a series whatever the stored
    // setting says.
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4, 2, 3});
    CSaveTiffFormat format;
    CTiffOptions o(&format, doc.get());
    EXPECT_TRUE(o.IsSeries());
    OpenPage page(o);
    EXPECT_TRUE(o.IsDlgButtonChecked(IDC_TIFF_SERIES));
    EXPECT_FALSE(page.Enabled(IDC_TIFF_SERIES));
    EXPECT_FALSE(page.Enabled(IDC_TIFF_ONE_FILE));
    o.OnApply();
    // A missing entry would read as 99, so the 0 is a stored value. It stays although the Series
    // button is checked, because that check is forced and is no choice of the user.
    EXPECT_EQ(Profile("RawSeries"), 0) << "the buttons of a time series store nothing";
}

// The file a save writes, which the message, the document and the recent files name.
TEST(TiffOptions, TheWrittenPathIsTheFileTheSaveMakes)
{
    TiffProfile profile;
    SetTiff("Conversion", CTiffOptions::kRaw);
    CSaveTiffFormat format;
    DocPtr plane = MakeDoc(ptByte, {8, 1, 4, 4});
    DocPtr series = MakeDoc(ptByte, {8, 1, 4, 4, 2, 3});
    CTiffOptions one(&format, plane.get()), many(&format, series.get());
    // A TIFF extension is kept as typed, another one is replaced and a missing one is added. A
    // series names its list file, with .tsr, instead of an image.
    EXPECT_EQ(std::string(one.WrittenPath("/d/a.tiff")), "/d/a.tiff");
    EXPECT_EQ(std::string(one.WrittenPath("/d/a.ids")), "/d/a.tif");
    EXPECT_EQ(std::string(one.WrittenPath("/d/a")), "/d/a.tif");
    EXPECT_EQ(std::string(many.WrittenPath("/d/a.tif")), "/d/a.tsr");
    // The bitmap conversion leaves the name alone, even with an extension that the Raw conversion
    // replaces.
    one.m_nConversion = CTiffOptions::kBitmap;
    EXPECT_EQ(std::string(one.WrittenPath("/d/a.ids")), "/d/a.ids");
}

TEST(TiffOptions, AScriptedSaveSetsWhatItGives)
{
    struct Case {
        // What the script gives. Channels count from 1 with 0 for none, and -1 for format or byte
        // order means not given. In d3 a -1 is an ordinary nonzero value and asks for a series.
        int format, byteOrder, red, single, d3;
        // What the options must hold afterwards. The red channel is shifted to count from 0, so 3
        // becomes 2 and 0 becomes -1, but the grey channel keeps counting from 1, so 3 stays 3. A
        // single channel of 9 is beyond the three channels and leaves the grey channel at 1.
        int conversion, mode, order, redChannel, gray, series;
    } cases[] = {
        // RGB with "Scale Full Range", Motorola, red none, 3-D as a series (any value but 0).
        {257, 2, 0, 2, -1, CTiffOptions::kRgb, 1, CTiffOptions::kMotorola, -1, 2, 1},
        // No format: conversion and mode stay; a red channel beyond the document is ignored.
        {-1, -1, 4, 9, 0, CTiffOptions::kGray8, 1, CTiffOptions::kIntel, 0, 1, 0},
        // 16-bit grey, Intel, red channel 3.
        {5, 1, 3, 3, 0, CTiffOptions::kGray16, 0, CTiffOptions::kIntel, 2, 3, 0},
    };
    for (const Case& c : cases) {
        TiffProfile profile;
        // Set anew in each pass, because ApplyScriptedSettings writes the profile and one case
        // would otherwise start from the result of the one before. The stored mode 1 also shows
        // that format 5 resets the mode to 0.
        SetTiff("Conversion", CTiffOptions::kGray8);
        SetTiff("DataConversionMode", 1);
        DocPtr doc = MakeDoc(ptWord, {16, 3, 4, 4, 5});
        CSaveTiffFormat format;
        CTiffOptions o(&format, doc.get());
        doc->m_bScriptedSave = 1;
        doc->m_saveRequest.TiffFormat = c.format;
        doc->m_saveRequest.ByteOrder = c.byteOrder;
        doc->m_saveRequest.Red = c.red;
        doc->m_saveRequest.SingleChannel = c.single;
        doc->m_saveRequest.D3 = c.d3;
        o.ApplyScriptedSettings();
        EXPECT_EQ(o.m_nConversion, c.conversion) << c.format;
        EXPECT_EQ(o.m_nDataConversionMode, c.mode) << c.format;
        EXPECT_EQ(o.m_nByteOrder, c.order) << c.format;
        EXPECT_EQ(o.m_nRedChannel, c.redChannel) << c.format;
        EXPECT_EQ(o.m_nGrayChannel, c.gray) << c.format;
        // Conversions have their own series settings, such as RawSeries and RgbSeries, so the
        // value is fetched after the script has settled the conversion.
        EXPECT_EQ(*o.SeriesSetting(), c.series) << c.format;
        EXPECT_EQ(o.m_bSave3DSeparate, c.series ? TRUE : FALSE) << c.format;
        EXPECT_EQ(Profile("Conversion"), c.conversion) << c.format;
        ASSERT_TRUE(o.m_pAppliedCopy);
        // The script's settings count as applied, so a later OnReset returns to them and not to
        // the earlier ones.
        EXPECT_EQ(o.m_pAppliedCopy->m_nConversion, c.conversion);
    }
}

TEST(TiffOptions, ASaveAddsItsArgumentsToTheRecordedStatement)
{
    struct Case {
        // The mode shows in the statement only where it applies: RGB with mode 1 gets the
        // FullScale name, while Raw with mode 1 gets the plain one and lists no channels.
        int conversion, mode;
        const char* args;
    } cases[] = {
        {CTiffOptions::kRgb, 1,
         ", Red:= 1, Green:= 0, Blue:= 3, D3:= 0, ByteOrder:= 2, TiffFormat:= vkTiffDataRgbFullScale"},
        {CTiffOptions::kGray16, 0, ", Red:= 2, D3:= 0, ByteOrder:= 2, TiffFormat:= vkTiffData1Channel16Bits"},
        {CTiffOptions::kRaw, 1, ", D3:= 0, ByteOrder:= 2, TiffFormat:= vkTiffDataRaw"},
    };
    for (const Case& c : cases) {
        TiffProfile profile;
        SetTiff("Conversion", c.conversion);
        DocPtr doc = MakeDoc(ptWord, {16, 3, 4, 4});
        CSaveTiffFormat format;
        CTiffOptions o(&format, doc.get());
        o.m_nDataConversionMode = c.mode;
        o.m_nByteOrder = CTiffOptions::kMotorola;
        // Recorded channels count from 1, so -1 is written as Green:= 0 and blue, held as 2, as
        // Blue:= 3. The grey channel already counts from 1 and is written unchanged under the name
        // Red.
        o.m_nGreenChannel = -1;
        o.m_nGrayChannel = 2;
        TempDir dir;
        ASSERT_TRUE(o.OnSave(dir.file("a.tif").c_str()));
        EXPECT_EQ(std::string(doc->m_strSaveAsArgs), c.args);
        // A script that gave its arguments records them itself.
        doc->m_strSaveAsArgs.Empty();
        // The arguments were emptied first, so text left by the save before cannot be mistaken for
        // newly recorded text.
        doc->m_bScriptedSave = 1;
        ASSERT_TRUE(o.OnSave(dir.file("b.tif").c_str()));
        EXPECT_TRUE(doc->m_strSaveAsArgs.IsEmpty());
    }
}

TEST(TiffOptions, TheSummaryNamesTheConversionAndTheSeries)
{
    TiffProfile profile;
    SetTiff("Conversion", CTiffOptions::kRgb);
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4, 3});
    CSaveTiffFormat format;
    CTiffOptions o(&format, doc.get());
    EXPECT_EQ(o.GetInfo(), CString("RGB format, 3D as one file"));
    o.m_nConversion = CTiffOptions::kLut;
    // The LUT conversion has its own series flag, so the summary changes from one file to series
    // without the RGB setting being touched.
    o.m_nLutSeries = 1;
    EXPECT_EQ(o.GetInfo(), CString(", 3D as series")) << "the LUT conversion has no entry";
    // Clone hands back an object that the caller owns, here through the unique_ptr.
    std::unique_ptr<CSaveOptions> copy(o.Clone(doc.get()));
    auto* tiff = dynamic_cast<CTiffOptions*>(copy.get());
    ASSERT_TRUE(tiff);
    EXPECT_EQ(tiff->m_nConversion, CTiffOptions::kLut);
    EXPECT_EQ(tiff->m_nLutSeries, 0) << "series settings are not copied";
    ASSERT_EQ(tiff->m_aPages.size(), 1u);
    // The copy must list itself as its page. A pointer to the original would make a sheet for the
    // copy show and change the wrong options.
    EXPECT_EQ(tiff->m_aPages[0], static_cast<CPropertyPage*>(tiff));
}

void Touch(const std::string& path)
{
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // when Touch returns. An existing file is cut down to the one character.
    std::ofstream(path) << "x";
}

TEST(TiffOptions, ASeriesChecksItsListAndEveryFile)
{
    TiffProfile profile;
    SetTiff("Conversion", CTiffOptions::kRaw);
    SetTiff("RawSeries", 1);
    // Twelve slices need two digits, hence names such as scan_00.tif and scan_03.tif.
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4, 12});
    CSaveTiffFormat format;
    CTiffOptions o(&format, doc.get());
    ASSERT_TRUE(o.IsSeries());
    TempDir dir;
    // CheckName rewrites the name in place, from scan.tif to scan.tsr, so it needs a writable
    // buffer with its size, and the buffer is filled again before each check.
    char path[MAX_PATH] = {};
    std::snprintf(path, sizeof path, "%s", dir.file("scan.tif").c_str());
    EXPECT_EQ(o.CheckName(path, MAX_PATH, FALSE), IDYES);
    EXPECT_EQ(std::string(path), dir.file("scan.tsr"));
    EXPECT_FALSE(Exists(dir.file("scan_00.tif"))) << "checked files that were absent stay absent";

    Touch(dir.file("scan_03.tif"));
    ::chmod(dir.file("scan_03.tif").c_str(), 0444);
    {
        Boxes boxes;
        std::snprintf(path, sizeof path, "%s", dir.file("scan.tif").c_str());
        // One read-only file refuses the whole series, and the message names that file, not the
        // list.
        EXPECT_EQ(o.CheckName(path, MAX_PATH, FALSE), IDNO);
        EXPECT_TRUE(boxes.Saw("File " + dir.file("scan_03.tif") + " is read-only"));
    }
    ::chmod(dir.file("scan_03.tif").c_str(), 0644);

    // Two existing files: Overwrite All answers the first question for both.
    Touch(dir.file("scan_07.tif"));
    // scan_03.tif is still there from the read-only check, so with scan_07.tif two files exist.
    // Asking for each would count 2.
    int questions = 0;
    std::function<void(HWND)> answer = [&](HWND box) {
        ++questions;
        ::PostMessageA(box, WM_COMMAND, IDC_SAVE_ALL_NONE, 0);
    };
    // The answer must be set up before CheckName is called, because the question is modal and the
    // call does not return until it is answered.
    WhenShown("File Exists !", answer);
    std::snprintf(path, sizeof path, "%s", dir.file("scan.bmp").c_str());
    EXPECT_EQ(o.CheckName(path, MAX_PATH, FALSE), IDYES);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(std::string(path), dir.file("scan.tsr"));

    WhenShown("File Exists !", [](HWND box) { ::PostMessageA(box, WM_COMMAND, IDNO, 0); });
    // This form takes a constant path and returns only the answer. The question comes up again, so
    // Overwrite All holds for a single check and is not remembered for the next.
    EXPECT_EQ(o.CheckName(dir.file("scan.tif").c_str(), FALSE), IDNO);

    // Without a series the one file is checked, under the ".tif" extension.
    o.m_nRawSeries = 0;
    std::snprintf(path, sizeof path, "%s", dir.file("one.bmp").c_str());
    EXPECT_EQ(o.CheckName(path, MAX_PATH, FALSE), IDYES);
    EXPECT_EQ(std::string(path), dir.file("one.tif"));
}

TEST(TiffOptions, ASaveShowsTheSheetWhenTheProfileSaysSo)
{
    TiffProfile profile;
    SetTiff("Conversion", CTiffOptions::kRaw);
    SetTiff("ShowDialog", 1);
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4});
    CSaveTiffFormat format;
    CTiffOptions o(&format, doc.get());
    TempDir dir;
    doc->m_bScriptedSave = 1;
    // Posting the command lets this handler return first; the sheet's own message loop then closes
    // it. OnSave waits in that loop, so the handler has to be in place beforehand.
    WhenShown("Tiff Options", [](HWND sheet) { ::PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_FALSE(o.OnSave(dir.file("a.tif").c_str()));
    EXPECT_FALSE(Exists(dir.file("a.tif")));
    EXPECT_EQ(doc->m_bScriptedSave, 0) << "a cancelled sheet leaves the scripted save off";

    // The cancelled save cleared the flag, so it is set again to show that OK keeps it.
    doc->m_bScriptedSave = 1;
    WhenShown("Tiff Options", [](HWND sheet) { ::PostMessageA(sheet, WM_COMMAND, IDOK, 0); });
    EXPECT_TRUE(o.OnSave(dir.file("b.tif").c_str()));
    EXPECT_TRUE(Exists(dir.file("b.tif")));
    EXPECT_EQ(doc->m_bScriptedSave, 1);
    SetTiff("ShowDialog", 0);
}

TEST(SaveQuestion, AnswersEachButtonInItsMode)
{
    struct Case {
        CSaveAll::SA_MODE mode;
        int button;
        // The expected result depends on the mode as well as the button: IDC_SAVE_ALL_NONE gives
        // kSaveNone when saving and kOverwriteAll when overwriting.
        int answer;
        const char* caption;
    } cases[] = {
        {CSaveAll::SA_SAVE, IDYES, IDYES, "Save"},
        {CSaveAll::SA_SAVE, IDC_SAVE_ALL_NONE, CSaveAll::kSaveNone, "Save"},
        {CSaveAll::SA_OVERWRITE, IDC_SAVE_ALL_NONE, CSaveAll::kOverwriteAll, "File Exists !"},
        {CSaveAll::SA_OVERWRITE, IDNO, IDNO, "File Exists !"},
        {CSaveAll::SA_OVERWRITE, IDCANCEL, IDCANCEL, "File Exists !"},
    };
    for (const Case& c : cases) {
        // Filled by the handler while the box is open, since its controls can no longer be read
        // once DoModal has returned.
        std::string yes, all, text;
        WhenShown(c.caption, [&](HWND box) {
            char buffer[256] = {};
            ::GetDlgItemTextA(box, IDYES, buffer, sizeof buffer);
            yes = buffer;
            ::GetDlgItemTextA(box, IDC_SAVE_ALL_NONE, buffer, sizeof buffer);
            all = buffer;
            ::GetDlgItemTextA(box, IDC_SAVE_ALL_TEXT, buffer, sizeof buffer);
            text = buffer;
            ::PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(c.button), 0);
        });
        CSaveAll box(c.mode, "Save changes to scan?");
        EXPECT_EQ(box.DoModal(), c.answer) << c.button;
        EXPECT_EQ(text, "Save changes to scan?");
        // The ampersand marks the access key and is part of the text read back.
        EXPECT_EQ(yes, c.mode == CSaveAll::SA_SAVE ? "&Save" : "&Overwrite");
        EXPECT_EQ(all, c.mode == CSaveAll::SA_SAVE ? "Save N&one" : "Overwrite &All");
    }

    // The document's save question is this box.
    WhenShown("Save", [](HWND box) { ::PostMessageA(box, WM_COMMAND, IDNO, 0); });
    // The answer is set up under the caption "Save", so it reaches the box only if AskSave opens
    // it in the save mode.
    EXPECT_EQ(lw::AskSave(nullptr, "Save changes?"), CSaveAll::kNo);
}

} // namespace
