// The launcher: arguments split once with the image's name as one argument, the command line of a
// failed start, the menu texts, the items in the registry, a launch of a test program with an image
// whose path holds blanks and quotes, the deletion of exactly the launcher's own temporary files,
// and the two settings dialogs.

#include "Launcher.h"
#include "LauncherRes.h"

#include "DocTestUtil.h"
#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "LwControlBar.h"
#include "TempDir.h"
#include "TiffFormat.h"
#include "UiTestUtil.h"
#include "VkPath.h"

#include "mfc/CWinApp.h"
#include "mfc/appservices.h"
#include "win32/debug.h"
#include "win32/module.h"
#include "win32/registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Args = std::vector<std::string>;

// A path of any kind counts, folders included, and so does the target of a symbolic link; any stat
// failure reads as absent.
bool Exists(const std::string& path)
{
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0;
}

// The unnamed stream closes at the end of the statement, so the one-byte file is on disk before
// the caller goes on. An existing file is cut to that one byte.
void Touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

// A file that can't be opened reads as an empty string, so a test may poll for a program's output
// before the program has created it.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string ProgramFolder()
{
    std::string self(static_cast<const char*>(CString(GetModuleFileNameA(nullptr))));
    return self.substr(0, self.rfind('/'));
}

// The view that the activeView hook of the launch test answers. The hook's lambda captures nothing
// and reads this variable at each call, so the test switches between a view and none without
// setting the hooks again.
CView* g_activeView = nullptr;

// Collects the texts of message boxes and answers IDOK for the user. The handler holds this
// object's address, so the object must stay where it is while registered. The destructor sets no
// handler at all instead of the one that was there before.
struct Boxes {
    std::vector<std::string> texts;
    static int Handle(HWND, const char* text, const char*, UINT, void* context)
    {
        static_cast<Boxes*>(context)->texts.push_back(text);
        return IDOK;
    }
    Boxes() { lw::SetMessageBoxHandler(&Boxes::Handle, this); }
    ~Boxes() { lw::SetMessageBoxHandler(nullptr, nullptr); }
};

} // namespace

TEST(LaunchArguments, TheTextIsSplitOnceAndTheImagesNameStaysOneArgument)
{
    // The name holds blanks and quotes on purpose. If "$P" were replaced before the split, "my",
    // "\"odd\"" and "images/cells" would fall apart into several arguments.
    const char* name = "/tmp/my \"odd\" images/cells 1.tif";
    const struct {
        const char* arguments;
        Args expected;
    } cases[] = {
        {"$P", {name}},
        {"\"$P\"", {name}},
        {"-in=$P -v", {std::string("-in=") + name, "-v"}},
        {"$P $P", {name, "$P"}}, // only the first is replaced
        {"", {}},
        {"a \"b c\" d", {"a", "b c", "d"}},
        {"--open \"$P\" --title \"x y\"", {"--open", name, "--title", "x y"}},
        {"pre$Ppost", {std::string("pre") + name + "post"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lw::launcher::LaunchArguments(c.arguments, name), c.expected) << c.arguments;
    // Without an image the arguments are only split.
    EXPECT_EQ(lw::launcher::LaunchArguments("-a \"$P\"", nullptr), (Args{"-a", "$P"}));
}

TEST(LaunchArguments, TheShownCommandLineQuotesANameWithBlanksOnce)
{
    // The name gets its own quotes only when it holds a blank and "$P" does not already stand
    // between two quotes. A single quote before "$P" doesn't count: the name is quoted all the
    // same, and two quotes follow each other. Empty arguments still leave the blank after the
    // application.
    const struct {
        const char* arguments;
        const char* file;
        const char* line;
    } cases[] = {
        {"$P", "/t/a b.tif", "\"/p/app\" \"/t/a b.tif\""},
        {"\"$P\"", "/t/a b.tif", "\"/p/app\" \"/t/a b.tif\""},
        {"\"$P", "/t/a b.tif", "\"/p/app\" \"\"/t/a b.tif\""},
        {"x$Py", "/t/ab.tif", "\"/p/app\" x/t/ab.tify"},
        {"$P $P", "/t/ab.tif", "\"/p/app\" /t/ab.tif $P"},
        {"", nullptr, "\"/p/app\" "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lw::launcher::LaunchCommandLine("/p/app", c.arguments, c.file), CString(c.line))
            << c.arguments;
}

TEST(LauncherMenu, NumberTextsRunFromOneToTen)
{
    // Indexes count from 0 and the shown numbers from 1. One-digit numbers get a leading blank to
    // be as wide as "10", and the ampersand before the last digit makes 0 the key of the tenth
    // entry. Higher indexes keep the text of the tenth: 11 gives "1&0", not "12".
    EXPECT_EQ(CLauncherList::MenuPath(0, "Fiji"), CString("Launcher| &1 Fiji"));
    EXPECT_EQ(CLauncherList::MenuPath(8, "Nine"), CString("Launcher| &9 Nine"));
    EXPECT_EQ(CLauncherList::MenuPath(9, "Ten"), CString("Launcher|1&0 Ten"));
    EXPECT_EQ(CLauncherList::MenuPath(11, "Twelve"), CString("Launcher|1&0 Twelve"));
}

TEST(LauncherItems, TheRegistryKeepsTheItemsAndMissingValuesTakeTheirDefaults)
{
    CLauncherList list;
    list.m_items.SetSize(2);
    list.m_items[0].m_strTitle = "Viewer";
    list.m_items[0].m_strApplication = "/usr/bin/viewer";
    list.m_items[0].m_strArguments = "--open \"$P\"";
    list.m_items[0].m_strFileFormat = ".ics";
    list.m_items[0].m_bShareFile = 0;
    list.m_items[1].m_strArguments = "--version";
    list.SaveItems();

    // A second list makes sure that the values come from the registry and not from the memory of
    // the first.
    CLauncherList again;
    again.LoadItems();
    ASSERT_EQ(again.m_items.GetSize(), 2);
    EXPECT_EQ(again.m_items[0].m_strTitle, CString("Viewer"));
    EXPECT_EQ(again.m_items[0].m_strArguments, CString("--open \"$P\""));
    // The test never called Update, so the position was still the default 0 before the save and
    // must have been derived from the text. In --open "$P" the option takes 0 to 5, the blank is
    // 6, the quote 7 and the "$" 8. Arguments without "$P" give -1.
    EXPECT_EQ(again.m_items[0].m_nPosition, 8);
    EXPECT_EQ(again.m_items[0].m_bShareFile, 0);
    EXPECT_EQ(again.m_items[1].m_nPosition, -1);

    // Value names end in the item's index, so "_1" is the second item. Its other values stay, and
    // the item itself must survive the loss of these three.
    HKEY key = nullptr;
    ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, kLauncherKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ::RegDeleteValueA(key, "FileFormat_1");
    ::RegDeleteValueA(key, "Title_1");
    ::RegDeleteValueA(key, "ShareFile_1");
    ::RegCloseKey(key);
    again.LoadItems();
    EXPECT_EQ(again.m_items[1].m_strFileFormat, CString(""));
    EXPECT_EQ(again.m_items[1].m_strTitle, CString("Application to Launch"));
    EXPECT_EQ(again.m_items[1].m_bShareFile, 1);
    ::RegDeleteTreeA(HKEY_CURRENT_USER, kLauncherKey);
}

// A list of a thousand items (as a damaged store may leave) is saved in one write of the store.
TEST(LauncherItems, AListIsSavedInOneWrite)
{
    CLauncherList list;
    list.m_items.SetSize(1000);
    // The counter runs on through the whole process, so only its difference across SaveItems tells
    // anything.
    const long before = lw::RegistryRootWrites();
    list.SaveItems();
    EXPECT_EQ(lw::RegistryRootWrites(), before + 1);
    CLauncherList again;
    again.LoadItems();
    EXPECT_EQ(again.m_items.GetSize(), 1000);
    ::RegDeleteTreeA(HKEY_CURRENT_USER, kLauncherKey);
}

TEST(LauncherTempFiles, OnlyTheLaunchersOwnFilesAreDeletedNeverALookAlike)
{
    lw::test::TempDir folder;
    const std::string ours = folder.path() + "/~qz1a.tif";
    const std::string oursHeader = folder.path() + "/~qz1a.ics";
    // All three names begin with "~qz1a", so a deletion by prefix or pattern would take them too.
    // Only a deletion by the exact names handed to KeepFiles leaves them.
    const std::vector<std::string> lookAlikes = {folder.path() + "/~qz1a.tif.keep",
                                                 folder.path() + "/~qz1ab.tif", folder.path() + "/~qz1a.ids"};
    Touch(ours);
    Touch(oursHeader);
    for (const auto& file : lookAlikes)
        Touch(file);
    {
        // The block ends the list's life before the checks that follow it, as its destruction
        // deletes the files still kept.
        CLauncherList list;
        list.KeepFiles({ours, oursHeader});
        // Ten more launches with files: the eleventh deletes the first one's files.
        for (int i = 0; i < 9; ++i) {
            const std::string other = folder.path() + "/other" + std::to_string(i) + ".tif";
            Touch(other);
            list.KeepFiles({other});
        }
        // Ten launches are held now, ours and nine others, and nothing has been pushed out yet.
        EXPECT_TRUE(Exists(ours));
        // If an empty launch took a place, it would be the eleventh and our files would go here
        // already.
        list.KeepFiles({}); // a launch without files keeps nothing
        EXPECT_TRUE(Exists(ours));
        const std::string last = folder.path() + "/last.tif";
        Touch(last);
        list.KeepFiles({last});
        EXPECT_FALSE(Exists(ours));
        EXPECT_FALSE(Exists(oursHeader));
        for (const auto& file : lookAlikes)
            EXPECT_TRUE(Exists(file)) << file;
        // Only the oldest launch makes room; the second oldest, other0, is still held.
        EXPECT_TRUE(Exists(folder.path() + "/other0.tif"));
    }
    // The module's end deletes what it kept.
    EXPECT_FALSE(Exists(folder.path() + "/other0.tif"));
    EXPECT_FALSE(Exists(folder.path() + "/last.tif"));
    for (const auto& file : lookAlikes)
        EXPECT_TRUE(Exists(file)) << file;

    // The files of a save are those of the temporary file's stem.
    const std::vector<std::string> stem = lw::launcher::FilesOfStem((folder.path() + "/~qz1a.ids").c_str());
    // The stem of "~qz1a.ids" ends before the dot. "~qz1a.tif.keep" has the same stem and is
    // found, while "~qz1ab.tif" goes on with another letter and is not. The comparison fixes the
    // order of the names too.
    EXPECT_EQ(stem,
              (std::vector<std::string>{folder.path() + "/~qz1a.ids", folder.path() + "/~qz1a.tif.keep"}));
}

TEST(LauncherLaunch, AProgramReceivesTheImagesPathWithBlanksAndQuotesAsOneArgument)
{
    CWinApp app("QzLauncherLaunch");
    lw::RegisterFileFormats();
    // The TIFF format's own options dialog stays away.
    app.WriteProfileInt("Tiff", "ShowDialog", 0);
    lw::test::TempDir folder;
    // The launch writes its temporary image into g_szTmpDir, so a folder with blanks and quotes in
    // its name puts both into the path that replaces "$P".
    const std::string images = folder.path() + "/my \"odd\" images";
    ASSERT_EQ(::mkdir(images.c_str(), 0700), 0);
    const CString oldTmp = CLumwiseDoc::g_szTmpDir;
    CLumwiseDoc::g_szTmpDir = images.c_str();
    // The started program inherits the environment, so the variable must be set before the launch.
    // The output path can't go in as an argument, since the arguments are what is tested.
    const std::string out = folder.path() + "/probe.txt";
    ::setenv("LAUNCH_PROBE_OUT", out.c_str(), 1);

    lw::test::DocPtr doc = lw::test::MakeDoc(ptByte, {8, 1, 6, 4});
    ASSERT_NE(doc, nullptr);
    // Set beforehand so that the check after the launch can tell whether writing the temporary
    // image cleared the flag.
    doc->SetModifiedFlag(TRUE);
    lw::test::CProbeView view;
    doc->AddView(&view);
    g_activeView = &view;
    lw::LumcoreViewHooks hooks = lw::GetLumcoreViewHooks();
    // Only activeView is replaced in the copy; the untouched set is put back at the end, before
    // the view it leads to goes out of scope.
    const lw::LumcoreViewHooks saved = hooks;
    hooks.activeView = [] { return g_activeView; };
    lw::SetLumcoreViewHooks(hooks);

    CLauncherItem item;
    item.m_strApplication = (ProgramFolder() + "/qz_launch_probe").c_str();
    item.m_strArguments = "$P";
    item.m_strFileFormat = ".tif";
    // Update reads the arguments to find "$P", so it comes after they are set.
    item.Update();
    const std::vector<std::string> made = item.Launch();
    ASSERT_FALSE(made.empty());
    const std::string image = made.front();
    // A search backwards from position 0 can only match at the start, so the result is 0 exactly
    // when the path begins with the folder.
    EXPECT_EQ(image.rfind(images + "/", 0), 0u) << image;
    EXPECT_TRUE(Exists(image));
    // Launch returns without waiting for the program, so its output is polled. The first line
    // break only shows that the argument count has arrived.
    EXPECT_TRUE(
        lw::test::PumpUntil([&] { return ReadAll(out).find('\n') != std::string::npos && Exists(out); }));
    // Let the probe finish writing.
    EXPECT_TRUE(lw::test::PumpUntil([&] {
        // The count alone is "1\n", two characters, so the text must be longer, end in a line
        // break and hold the image's path before it is compared.
        const std::string text = ReadAll(out);
        return text.size() > 2 && text.back() == '\n' && text.find(image) != std::string::npos;
    }));
    // One argument, then its length in bytes and its text. A path split at its blanks would give a
    // count of at least 3.
    EXPECT_EQ(ReadAll(out), "1\n" + std::to_string(image.size()) + ":" + image + "\n");
    // The document is as it was: still modified, its save format untouched.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->m_pSaveOptions, nullptr);
    EXPECT_TRUE(doc->GetPathName().IsEmpty());

    // No image: refused with the Part's message; a program that can't start is reported.
    Boxes boxes;
    g_activeView = nullptr;
    // The hook now answers null, and "$P" in the arguments asks for an image, so the launch stops
    // before it writes or starts anything.
    EXPECT_TRUE(item.Launch().empty());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "This command requires an open image");
    // "-x" holds no "$P", so no image is needed and the launch gets as far as the start although
    // no view is active.
    CLauncherItem missing;
    missing.m_strApplication = (folder.path() + "/no such program").c_str();
    missing.m_strArguments = "-x";
    missing.Update();
    EXPECT_TRUE(missing.Launch().empty());
    ASSERT_EQ(boxes.texts.size(), 2u);
    // Only the text up to the line break is compared; the reason after it is left open.
    EXPECT_EQ(boxes.texts[1].rfind("Error executing line \"" + folder.path() + "/no such program\" -x:\n", 0),
              0u)
        << boxes.texts[1];
    // An unknown format.
    g_activeView = &view;
    // The arguments stay as the constructor set them. The view is active again, so the launch gets
    // past the image check and stops at the format, whose empty text leaves the message ending in
    // a blank.
    CLauncherItem unknown;
    unknown.m_strApplication = item.m_strApplication;
    unknown.m_strFileFormat = "";
    unknown.Update();
    EXPECT_TRUE(unknown.Launch().empty());
    ASSERT_EQ(boxes.texts.size(), 3u);
    EXPECT_EQ(boxes.texts[2], "Can not save image in format ");

    lw::SetLumcoreViewHooks(saved);
    // The view is destroyed before the document, as it was declared later, so the document must
    // let go of it first.
    doc->RemoveView(&view);
    for (const auto& file : made)
        ::unlink(file.c_str());
    ::unsetenv("LAUNCH_PROBE_OUT");
    CLumwiseDoc::g_szTmpDir = oldTmp;
}

TEST(LauncherDialogs, TheListAndTheEditorShowTheirItemsAndEnableByTheirState)
{
    CWinApp app("QzLauncherDialogs");
    lw::RegisterFileFormats();
    const char* dump = std::getenv("QZ_UI_DUMP");
    const std::string pictures = dump && *dump ? dump : ProgramFolder();

    CLauncherDlg list(nullptr);
    // The items are set before Create, so the dialog fills its list from them as it opens.
    list.m_items.SetSize(2);
    list.m_items[0].m_strTitle = "Fiji";
    list.m_items[1].m_strTitle = "Napari";
    ASSERT_TRUE(list.Create(IDD_LAUNCHER_SETTINGS, nullptr));
    list.ShowWindow(SW_SHOW);
    EXPECT_EQ(list.m_list.GetCount(), 2);
    CString line;
    list.m_list.GetText(1, line);
    EXPECT_EQ(line, CString(" 2  Napari"));
    EXPECT_TRUE(list.GetDlgItem(IDC_LAUNCHER_ADD)->IsWindowEnabled());
    EXPECT_TRUE(lw::ui::SaveWindowPng(list.m_hWnd, (pictures + "/launcher_settings.png").c_str()));
    // Deleting the last line selects the new last line.
    list.m_list.SetCurSel(1);
    list.OnDelete();
    EXPECT_EQ(list.m_list.GetCurSel(), 0);
    EXPECT_TRUE(list.m_bChanged);
    // The second deletion empties the list, and with nothing selected neither Delete nor Edit has
    // an item to work on.
    list.OnDelete();
    EXPECT_FALSE(list.GetDlgItem(IDC_LAUNCHER_DELETE)->IsWindowEnabled());
    EXPECT_FALSE(list.GetDlgItem(IDC_LAUNCHER_EDIT)->IsWindowEnabled());
    list.m_items.SetSize(10);
    // Changing the array doesn't touch the window; FillList brings the list box and the buttons up
    // to date. At ten items, as many as the menu has numbers for, no more can be added.
    list.FillList();
    EXPECT_FALSE(list.GetDlgItem(IDC_LAUNCHER_ADD)->IsWindowEnabled());
    list.DestroyWindow();

    CLauncherItemDlg editor(nullptr);
    ASSERT_TRUE(editor.Create(IDD_LAUNCHER_ITEM, nullptr));
    editor.ShowWindow(SW_SHOW);
    CString arguments;
    editor.GetDlgItemText(IDC_ITEM_ARGUMENTS, arguments);
    EXPECT_EQ(arguments, CString("$P"));
    auto* formats = static_cast<CComboBox*>(editor.GetDlgItem(IDC_ITEM_FORMAT));
    CString format;
    formats->GetLBText(formats->GetCurSel(), format);
    EXPECT_EQ(format, CString(".tif"));
    EXPECT_TRUE(formats->IsWindowEnabled());
    // With ".tif" the share option is off even though "$P" is there; it takes both "$P" and a
    // format such as ".ids".
    EXPECT_FALSE(editor.GetDlgItem(IDC_ITEM_SHARE)->IsWindowEnabled());
    EXPECT_TRUE(lw::ui::SaveWindowPng(editor.m_hWnd, (pictures + "/launcher_item.png").c_str()));
    // Without "$P" the format is of no use.
    editor.SetDlgItemText(IDC_ITEM_ARGUMENTS, "--about");
    // Called directly so that the controls' state follows the new text.
    editor.OnUpdateData();
    EXPECT_FALSE(formats->IsWindowEnabled());
    // ".ids" with "$P": the file can be shared.
    editor.SetDlgItemText(IDC_ITEM_ARGUMENTS, "$P");
    formats->SetCurSel(formats->FindStringExact(-1, ".ids"));
    editor.OnUpdateData();
    EXPECT_TRUE(editor.GetDlgItem(IDC_ITEM_SHARE)->IsWindowEnabled());
    // The working folder's "..." chooses a folder, starting at the one shown.
    lw::test::TempDir work;
    ASSERT_EQ(::mkdir(work.file("run").c_str(), 0755), 0);
    editor.SetDlgItemText(IDC_ITEM_FOLDER, work.path().c_str());
    // The answer is set up before the click, because SendMessage returns only after the button's
    // handler, file dialog included, is done. "run" is a bare name, so it leads to the right
    // folder only if the dialog starts in the one shown.
    lw::uitest::AnswerFileDialog("run");
    CWnd* browse = editor.GetDlgItem(IDC_ITEM_BROWSE_FOLDER);
    ASSERT_NE(browse, nullptr);
    editor.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ITEM_BROWSE_FOLDER, BN_CLICKED),
                       reinterpret_cast<LPARAM>(browse->m_hWnd));
    CString folder;
    editor.GetDlgItemText(IDC_ITEM_FOLDER, folder);
    EXPECT_EQ(std::string(folder), work.file("run"));
    editor.DestroyWindow();
}

// The editor opens in its title field, as every dialog does at its first control; the list and the
// application, working-folder and argument fields show the default GUI font, the title the
// dialog's own.
TEST(LauncherDialogs, TheEditorStartsInItsTitleAndThePathsShowTheGuiFont)
{
    CWinApp app("QzLauncherFocus");
    lw::RegisterFileFormats();
    const HFONT gui = static_cast<HFONT>(CLwControlBar::GetDefaultGuiFont()->GetSafeHandle());
    ASSERT_NE(gui, nullptr);
    HWND focus = nullptr, title = nullptr;
    std::vector<HFONT> fonts;
    // DoModal blocks until the dialog closes, so the callback is set up first and gathers what it
    // needs while the window exists. It posts the cancel instead of sending it, so that the dialog
    // closes after the callback has returned.
    lw::uitest::WhenShown("Edit Launcher Settings", [&](HWND dialog) {
        focus = ::GetFocus();
        title = ::GetDlgItem(dialog, IDC_ITEM_TITLE);
        // The order of the ids gives the indexes checked below: 0 is the title, 1 to 3 the
        // application, folder and arguments.
        for (int id : {IDC_ITEM_TITLE, IDC_ITEM_APPLICATION, IDC_ITEM_FOLDER, IDC_ITEM_ARGUMENTS})
            fonts.push_back(reinterpret_cast<HFONT>(::SendDlgItemMessageA(dialog, id, WM_GETFONT, 0, 0)));
        ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    CLauncherItemDlg editor(nullptr);
    EXPECT_EQ(editor.DoModal(), IDCANCEL);
    // Had the callback never run, focus and title would both be null and compare equal, so this
    // check comes first.
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(focus, title);
    ASSERT_EQ(fonts.size(), 4u);
    EXPECT_NE(fonts[0], gui);
    EXPECT_EQ(fonts[1], gui);
    EXPECT_EQ(fonts[2], gui);
    EXPECT_EQ(fonts[3], gui);

    HFONT listFont = nullptr;
    lw::uitest::WhenShown("Launcher Settings", [&](HWND dialog) {
        listFont =
            reinterpret_cast<HFONT>(::SendDlgItemMessageA(dialog, IDC_LAUNCHER_LIST, WM_GETFONT, 0, 0));
        ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    CLauncherDlg list(nullptr);
    EXPECT_EQ(list.DoModal(), IDCANCEL);
    // A callback that never ran leaves listFont null, which fails here because gui is known not to
    // be null.
    EXPECT_EQ(listFont, gui);
}

// The settings entry shows the library's icon 4001, 32 by 32 pixels.
TEST(LauncherMenu, TheLibraryCarriesTheSettingsEntrysIcon)
{
    // The icon is looked up in the launcher library's own module, not in the test program.
    HICON icon = ::LoadIconA(LauncherModule(), MAKEINTRESOURCEA(IDI_LAUNCHER));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    BITMAP bitmap{};
    ASSERT_NE(::GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap), 0);
    EXPECT_EQ(bitmap.bmWidth, 32);
    // An icon without a colour bitmap keeps its two masks one above the other in hbmMask, so 32
    // rows of icon make a bitmap 64 high.
    EXPECT_EQ(bitmap.bmHeight, info.hbmColor ? 32 : 64);
    // GetIconInfo hands out new bitmaps that belong to the caller, so both are deleted here; the
    // colour one may be null.
    if (info.hbmColor)
        ::DeleteObject(info.hbmColor);
    if (info.hbmMask)
        ::DeleteObject(info.hbmMask);
}
