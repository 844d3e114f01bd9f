// The Save As and File Open dialogs driven while they run: the format chosen by file type and the
// extension rule, a cancelled save, a read-only target, and the common-dialog error report.

#include "DocTestUtil.h"
#include "FileOptions.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LwHelpers.h"
#include "SaveFormat.h"
#include "TempDir.h"
#include "TemplateTestUtil.h"
#include "TiffFormat.h"
#include "UiTestUtil.h"
#include "VkPropPage.h"

#include "../../res/resource.h"
#include "FileDialogDriver.h"
#include "FileListClick.h"
#include "mfc/CPropertySheet.h"
#include "mfc/CWinApp.h"
#include "mfc/commdlg.h"
#include "mfc/qt_bridge.h"
#include "mfc/winhelp.h"
#include "win32/file.h"
#include "win32/handle.h"
#include "win32/hooks.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{

using namespace lw::test;
// Drives the Save As, File Open, options and folder dialogs while they are on screen, then checks
// the path, the document and the disk. A test queues its steps in a Driver, or a callback in
// WhenShown, before the call that opens the dialog, because that call blocks until the dialog
// closes. Message boxes are answered and their texts gathered by Boxes. The fixture registers the
// formats in the shared sfList before a test and clears the list after it, so the tests can rely
// on position 0 being ICS/IDS and position 1 being TIFF.
class SaveAsDialog : public ::testing::Test
{
  protected:
    void SetUp() override { lw::RegisterFileFormats(); }
    void TearDown() override { sfList.Clear(); }
    // GoogleTest builds a new fixture object for each test, so the folder is made anew and
    // held.ids or scan.tif from one test is not met by another.
    TempDir dir;
};

TEST_F(SaveAsDialog, TheLibraryInstallsIt)
{
    EXPECT_EQ(lw::GetSaveFormatHooks().saveAsFileDialog, &lw::DoSaveAsFileDialog);
}

TEST_F(SaveAsDialog, PicksTheFormatByFileTypeAndAddsItsExtension)
{
    // The file type index and the returned position count the same formats, but they can differ:
    // the type is what the user picks, the position is what the name finally decides.
    struct Case {
        const char* typed;
        int type;   // the file type picked
        int answer; // to the unsupported-extension question
        const char* saved;
        int position;
        bool asked;
    };
    // With type 0, a.txt answered Yes gets the extension appended (a.txt.ids), and answered No
    // ends as a.ids. A known extension beats the type picked: b.TIFF with type 0 returns position
    // 1, keeps its capitals and asks nothing. A bare trailing dot is not doubled, so "c." gives
    // c.ids.
    const Case cases[] = {
        // No keeps the name as typed; the ICS/IDS writer then writes a.ids, the name the save takes.
        {"scan", 1, IDYES, "scan.tif", 1, true},   {"a.txt", 0, IDNO, "a.ids", 0, true},
        {"a.txt", 0, IDYES, "a.txt.ids", 0, true}, {"b.TIFF", 0, IDYES, "b.TIFF", 1, false},
        {"c.", 0, IDYES, "c.ids", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4});
        ASSERT_TRUE(doc);
        Boxes boxes;
        // Set before the call, since the question comes up while SaveAsFileDialog is still
        // running.
        boxes.answer = c.answer;
        CString path;
        // The type is picked before the name is typed. Picking a type renames the proposed file,
        // so the other order could change the typed name before it is accepted.
        Driver d({PickType(c.type), Type(dir.file(c.typed)), Press(QDialogButtonBox::AcceptRole)});
        // The path goes in empty, so the dialog appears even though 42 (32 + 8 + 2) holds only the
        // first-time prompt. The result is the format's position in sfList, or -1 after a cancel.
        const int position =
            lw::SaveAsFileDialog(doc.get(), path, OFN_HIDEREADONLY, FALSE, "File Save As", 0, 42);
        EXPECT_TRUE(d.Done());
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(std::string(path), dir.file(c.saved));
        // An assertion, because the next line dereferences the options. They must belong to the
        // same format as the position returned, or the save would write one format under another's
        // name.
        ASSERT_NE(doc->m_pSaveOptions, nullptr);
        EXPECT_EQ(doc->m_pSaveOptions->m_pFormat, sfList.GetAt(c.position));
        EXPECT_EQ(boxes.Saw("has a not supported extension.\nAdd default extension"), c.asked);
        // The extension offered follows the type picked, not the name typed: type 1 offers *.tif,
        // type 0 offers *.ids.
        if (c.asked)
            EXPECT_TRUE(
                boxes.Saw(c.type == 1 ? "Add default extension *.tif ?" : "Add default extension *.ids ?"));
        // A nonzero result from stat means there is no such file. The call settles only the name
        // and the options, so nothing may be on disk yet.
        struct stat st {
        };
        EXPECT_NE(::stat(dir.file(c.saved).c_str(), &st), 0) << "the check leaves no file behind";
    }
}

TEST_F(SaveAsDialog, AnotherFileTypeRenamesTheProposedFile)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4});
    ASSERT_TRUE(doc);
    Boxes boxes;
    CString path;
    std::string shown;
    // The edit field is read in a step of its own, between the change of type and the cancel,
    // because the dialog's widgets can be reached only while it runs. If the field is not found
    // the text stays empty and the comparison below fails without a null dereference.
    Driver d({Type("scan.ids"), PickType(1),
              [&](QFileDialog* fd) {
                  auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                  shown = edit ? edit->text().toStdString() : std::string();
                  return true;
              },
              Press(QDialogButtonBox::RejectRole)});
    EXPECT_EQ(lw::SaveAsFileDialog(doc.get(), path, OFN_HIDEREADONLY, FALSE, "File Save As", 0, 42), -1);
    EXPECT_TRUE(d.Done());
    EXPECT_EQ(shown, "scan.tif");
}

TEST_F(SaveAsDialog, ACancelKeepsTheDocumentUnsavedAndModified)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4});
    ASSERT_TRUE(doc);
    // The flag is raised first so that IsModified below can show that the cancelled save did not
    // clear it.
    doc->SetModifiedFlag(TRUE);
    Boxes boxes;
    Driver d({Type(dir.file("never")), Press(QDialogButtonBox::RejectRole)});
    // With no path given, DoSave has to ask for one, which is what brings up the dialog the Driver
    // cancels.
    EXPECT_FALSE(doc->DoSave(nullptr, FALSE));
    EXPECT_TRUE(d.Done());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(boxes.texts.empty()) << "a cancel is no error";
    struct stat st {
    };
    // Both halves of an ICS/IDS pair are looked for, the data file and its header, as either could
    // be left behind.
    EXPECT_NE(::stat(dir.file("never.ids").c_str(), &st), 0);
    EXPECT_NE(::stat(dir.file("never.ics").c_str(), &st), 0);
}

TEST_F(SaveAsDialog, TheOptionsRefuseAReadOnlyTargetAndLeaveNoNewFile)
{
    const std::string target = dir.file("ro.ids");
    // The stream is a temporary, closed at the end of this statement, so the file exists with its
    // one byte before its mode is changed.
    std::ofstream(target) << "x";
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4});
    ASSERT_TRUE(doc);
    // CreateOptions hands over a new object, and the unique_ptr frees it. CheckName is called on
    // it directly, without a dialog.
    std::unique_ptr<CSaveOptions> options(sfList.GetAt(0)->CreateOptions(doc.get()));
    Boxes boxes;
    EXPECT_EQ(options->CheckName(target.c_str(), FALSE), IDNO);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"File " + target + " is read-only"});

    // Emptied so that the second half can demand that no box at all appears for a name that is
    // free.
    boxes.texts.clear();
    const std::string fresh = dir.file("fresh.ids");
    EXPECT_EQ(options->CheckName(fresh.c_str(), FALSE), IDYES);
    EXPECT_TRUE(boxes.texts.empty());
    struct stat st {
    };
    EXPECT_NE(::stat(fresh.c_str(), &st), 0) << "the check removes the file it made";
}

TEST_F(SaveAsDialog, AGivenPathAndNameIsTakenWithoutTheDialog)
{
    // Prompt the first time (2) and a path: no dialog; an unsupported extension is replaced.
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4});
    ASSERT_TRUE(doc);
    Boxes boxes;
    CString path = dir.file("given.txt").c_str();
    // No Driver is set up, as no dialog may open. The extension is treated differently here than
    // in the dialog: given.txt becomes given.ids without a question, whereas a.txt typed in the
    // dialog and answered Yes became a.txt.ids.
    EXPECT_EQ(lw::SaveAsFileDialog(doc.get(), path, OFN_HIDEREADONLY, FALSE, "File Save As", 0, 2), 0);
    EXPECT_EQ(std::string(path), dir.file("given.ids"));
    EXPECT_TRUE(boxes.texts.empty());
}

// A store whose data file the user names (Resize mode -2): the IDS file typed in the "Save File As"
// dialog holds the pixels and becomes the document's path; a cancel changes nothing.
TEST_F(SaveAsDialog, AStoreTheUserNamesLivesInTheIdsFileTyped)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4});
    ASSERT_TRUE(doc);
    Boxes boxes;
    // Entries 2 and 3 are the extents checked below: 6 by 5 at one byte each makes a data file of
    // 30 bytes. The document starts at 4 by 4, so a change in entry 2 shows whether the resize
    // took place.
    int sizes[6] = {8, 1, 6, 5, 1, 1};
    std::string title;
    {
        // The block ends this Driver before the next one is made for the second dialog.
        Driver d({[&](QFileDialog* fd) {
                      char text[128] = {};
                      ::GetWindowTextA(lw::WindowOfWidget(fd), text, sizeof text);
                      title = text;
                      return true;
                  },
                  Type(dir.file("never")), Press(QDialogButtonBox::RejectRole)});
        EXPECT_FALSE(doc->Resize(-1, -1, sizes, nullptr, 0, nullptr, -2));
        EXPECT_TRUE(d.Done());
    }
    EXPECT_EQ(title, "Save File As");
    // The last error tells a cancel from other failures. Later Win32 calls may overwrite it, so it
    // is read before the document is used again.
    EXPECT_EQ(::GetLastError(), ERROR_CANCELLED);
    EXPECT_EQ(doc->m_aSize[2], 4);
    // The cancelled Resize must not leave the document locked. The lock is taken to prove it and
    // given back at once, since the second Resize needs the document free.
    EXPECT_EQ(doc->LockExclusive(0), 0u);
    doc->ReleaseExclusive();
    struct stat st {
    };
    EXPECT_NE(::stat(dir.file("never.ids").c_str(), &st), 0);

    {
        Driver d({Type(dir.file("named.ids")), Press(QDialogButtonBox::AcceptRole)});
        // An assertion, because the checks that follow make sense only for a document that now
        // lives in named.ids.
        ASSERT_TRUE(doc->Resize(-1, -1, sizes, nullptr, 0, nullptr, -2));
        EXPECT_TRUE(d.Done());
    }
    const std::string data = dir.file("named.ids");
    EXPECT_EQ(std::string(doc->m_strDataFile), data);
    EXPECT_EQ(std::string(doc->GetPathName()), data);
    EXPECT_TRUE(doc->IsMappedFile());
    EXPECT_EQ(doc->m_aSize[2], 6);
    // The pixels are written before the file is measured. The size must then be exactly the 30
    // bytes of data, with nothing added for a header, which is kept in named.ics.
    lw::test::Fill(doc.get());
    EXPECT_EQ(::stat(data.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 6 * 5);
    EXPECT_EQ(::stat(dir.file("named.ics").c_str(), &st), 0) << "the header beside it";
    EXPECT_EQ(boxes.texts, std::vector<std::string>{});
}

// The window of the layer below the file dialog: the dialog's own part of the template.
HWND OwnPart(QFileDialog* fd)
{
    // The host window of the Qt dialog has the template part as its child. The result is null
    // while either window does not exist yet, and steps that test for this return false to be run
    // again.
    HWND host = lw::WindowOfWidget(fd);
    return host ? ::GetWindow(host, GW_CHILD) : nullptr;
}

std::string ItemText(HWND dialog, int id)
{
    // The buffer starts zeroed, so a control that gives no text yields an empty string. Text
    // longer than 511 characters is cut.
    char text[512] = {};
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

TEST_F(SaveAsDialog, ItsOwnPartShowsTheOptionsAndOpensTheirSheet)
{
    DocPtr doc = MakeDoc(ptByte, {8, 3, 4, 4});
    ASSERT_TRUE(doc);
    Boxes boxes;
    // The count of missing-hook reports runs on across calls, so the test compares it before and
    // after and does not expect zero.
    const int missingBefore = lw::MissingHookReports("SaveFormatHooks::addOptionPages");
    std::string idsSummary, tiffSummary, folder, caption;
    int sheetPages = -1;
    bool sheetShown = false;
    CString path = dir.file("scan.ids").c_str();
    // A step that returns false is tried again. This one waits until the template part exists and
    // its folder field is filled, so the summary is not read too early.
    Driver d({[&](QFileDialog* fd) {
                  HWND own = OwnPart(fd);
                  if (!own || ItemText(own, IDC_FD_SELECTED).empty())
                      return false;
                  idsSummary = ItemText(own, IDC_FD_SUMMARY);
                  folder = ItemText(own, IDC_FD_SELECTED);
                  caption = ItemText(own, IDC_FD_OPTIONS);
                  return true;
              },
              PickType(1),
              [&](QFileDialog* fd) {
                  HWND own = OwnPart(fd);
                  tiffSummary = ItemText(own, IDC_FD_SUMMARY);
                  if (QWidget* window = lw::WidgetOfWindow(lw::WindowOfWidget(fd))) {
                      // The picture goes to the folder in QZ_UI_DUMP, or to the system's temporary
                      // folder when the variable is unset or empty.
                      const char* dump = std::getenv("QZ_UI_DUMP");
                      const std::filesystem::path where =
                          dump && *dump ? dump : std::filesystem::temp_directory_path();
                      std::filesystem::create_directories(where);
                      const std::string png = (where / "save-as-options.png").string();
                      EXPECT_TRUE(window->grab().save(QString::fromStdString(png), "PNG"));
                      std::printf("picture of the dialog: %s\n", png.c_str());
                  }
                  // Registered before the button is clicked, because the sent click does not
                  // return until the options sheet has closed. The callback posts its cancel and
                  // does not send it, so it can return before the sheet begins to close.
                  WhenShown("Save As Options", [&](HWND sheet) {
                      sheetShown = true;
                      // FromHandlePermanent finds only a C++ object already attached to the
                      // window. If that is no property sheet, the count stays -1 and the check
                      // below fails.
                      if (auto* s = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(sheet)))
                          sheetPages = s->GetPageCount();
                      ::PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
                  });
                  ::SendDlgItemMessageA(own, IDC_FD_OPTIONS, BM_CLICK, 0, 0);
                  return true;
              },
              Press(QDialogButtonBox::RejectRole)});
    // Prompt always: the dialog shows the given name.
    EXPECT_EQ(lw::SaveAsFileDialog(doc.get(), path, OFN_HIDEREADONLY, FALSE, "File Save As", 0, 4), -1);
    EXPECT_TRUE(d.Done());
    EXPECT_EQ(caption, "Options ...");
    EXPECT_EQ(folder, dir.path()) << "the folder shown";
    // The expected summaries come from fresh options made for the same document, so the test does
    // not repeat their wording.
    std::unique_ptr<CSaveOptions> ids(sfList.GetAt(0)->CreateOptions(doc.get()));
    std::unique_ptr<CSaveOptions> tiff(sfList.GetAt(1)->CreateOptions(doc.get()));
    EXPECT_EQ(idsSummary, std::string(ids->GetInfo()));
    EXPECT_EQ(tiffSummary, std::string(tiff->GetInfo())) << "another type shows its options";
    EXPECT_TRUE(sheetShown);
    EXPECT_EQ(sheetPages, 2) << "the file options page, then the options' own page";
    EXPECT_EQ(lw::MissingHookReports("SaveFormatHooks::addOptionPages"), missingBefore);
}

struct HelpCall {
    int calls = 0;
    HWND hwnd = nullptr;
    UINT command = 0;
    // Starts at 99 so that the zero expected later can only have been written by the handler.
    ULONG_PTR data = 99;
};
// The help handler is a plain function with no context argument, so it reaches the running test's
// record through this pointer. RecordHelp does not check for null: set the pointer before
// installing the handler, and clear it only after the old handler is back.
HelpCall* g_help = nullptr;

BOOL RecordHelp(HWND hwnd, LPCSTR, UINT command, ULONG_PTR data)
{
    ++g_help->calls;
    g_help->hwnd = hwnd;
    g_help->command = command;
    g_help->data = data;
    return TRUE;
}

TEST_F(SaveAsDialog, HelpAsksForTheSaveAsTopicAndASharingViolationShowsTheName)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4});
    ASSERT_TRUE(doc);
    Boxes boxes;
    {
        // The inner block closes the file, so both topic lines are on disk before LwAddTopics
        // reads them. That call is given help.chm, which is never created; the topics come from
        // the help.htb beside it.
        std::ofstream topics(dir.file("help.htb"));
        topics << "files.htm=Open and Save As\nother.htm=Other\n";
    }
    LwClearTopics();
    ASSERT_EQ(LwAddTopics(dir.file("help.chm").c_str()), 1);
    const std::string held = dir.file("held.ids");
    std::ofstream(held) << "x";
    // The handle shares reading only, so an attempt to open the file for writing meets a sharing
    // violation. It must stay open until the dialog has closed.
    HANDLE handle = ::CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    HelpCall help;
    g_help = &help;
    const WinHelpHandler before = SetWinHelpHandler(&RecordHelp);
    CString file, topic;
    LRESULT found = 0;
    std::string pathAfterViolation;
    CString path = dir.file("scan.ids").c_str();
    Driver d({[&](QFileDialog* fd) {
                  HWND own = OwnPart(fd);
                  if (!own)
                      return false;
                  QWidget* edit = fd->findChild<QWidget*>(QStringLiteral("fileNameEdit"));
                  QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
                  // sendEvent delivers the key at once, so the F1 help call has been handled
                  // before the topic is asked for.
                  QCoreApplication::sendEvent(edit, &press);
                  // The two strings are passed by address for the dialog to fill in. A result of 1
                  // says that a topic was found.
                  found = ::SendMessageA(own, kHelpTopicRequest, reinterpret_cast<WPARAM>(&file),
                                         reinterpret_cast<LPARAM>(&topic));
                  return true;
              },
              Type("held.ids"), Press(QDialogButtonBox::AcceptRole),
              [&](QFileDialog* fd) {
                  // Accepting a file that is in use leaves the dialog open, so the name can still
                  // be read here and the dialog needs the cancel that follows.
                  pathAfterViolation = ItemText(OwnPart(fd), IDC_FD_PATH);
                  return true;
              },
              Press(QDialogButtonBox::RejectRole)});
    EXPECT_EQ(lw::SaveAsFileDialog(doc.get(), path, OFN_HIDEREADONLY, FALSE, "File Save As", 0, 4), -1);
    SetWinHelpHandler(before);
    g_help = nullptr;
    ::CloseHandle(handle);
    LwClearTopics();
    EXPECT_TRUE(d.Done());
    EXPECT_EQ(help.calls, 1);
    EXPECT_EQ(help.command, HELP_CONTEXT);
    EXPECT_EQ(help.data, 0u);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(std::string(topic), "files.htm");
    EXPECT_EQ(pathAfterViolation, "held.ids") << "the name of the file in use";
    EXPECT_TRUE(boxes.Saw("This file is in use")) << "the dialog's own warning";
}

TEST_F(SaveAsDialog, ANameTemplateChangedInTheOptionsSheetRenamesTheProposedFile)
{
    CWinApp app{"QzSaveAsTemplate"};
    // Made with new because an MFC frame window deletes itself when destroyed. DestroyWindow at
    // the end therefore frees it, and it must not be deleted as well.
    auto* main = new CMDIFrameWnd;
    ASSERT_TRUE(main->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW));
    app.m_pMainWnd = main;
    const lw::LumcoreViewHooks saved = lw::SetLumcoreViewHooks(ViewHooksOf(RUNTIME_CLASS(CQuietView)));
    IdsDocCreateTemplate(nullptr);
    ASSERT_NE(pIdsTemp, nullptr);
    pIdsTemp->SetTemplate("before###");
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4});
    ASSERT_TRUE(doc);
    Boxes boxes;
    std::string proposed;
    CString path = dir.file("scan.ids").c_str();
    Driver d({[&](QFileDialog* fd) {
                  HWND own = OwnPart(fd);
                  if (!own)
                      return false;
                  WhenShown("Save As Options", [&](HWND sheet) {
                      // The template is changed while the sheet is open, as its page would do. The
                      // sheet then closes with Cancel, and the proposed name must still follow the
                      // new template.
                      pIdsTemp->SetTemplate("after###");
                      ::PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
                  });
                  ::SendDlgItemMessageA(own, IDC_FD_OPTIONS, BM_CLICK, 0, 0);
                  return true;
              },
              [&](QFileDialog* fd) {
                  auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                  proposed = edit ? edit->text().toStdString() : std::string();
                  return true;
              },
              Press(QDialogButtonBox::RejectRole)});
    EXPECT_EQ(lw::SaveAsFileDialog(doc.get(), path, OFN_HIDEREADONLY, FALSE, "File Save As", 0, 4), -1);
    EXPECT_TRUE(d.Done());
    // The name comes with its folder, so only the part after the last slash is compared. Without a
    // slash ReverseFind gives -1, and Mid(0) keeps the whole name.
    const CString next = pIdsTemp->GetNextName(0);
    EXPECT_EQ(proposed, std::string(next.Mid(next.ReverseFind('/') + 1)));
    // rfind with position 0 tests whether the name begins with "after". This rules out that both
    // names still come from the old template.
    EXPECT_EQ(proposed.rfind("after", 0), 0u) << proposed;
    // The document goes first, then the template's documents, then the frame. The application's
    // window pointer is cleared before the frame is destroyed, so it never points to a deleted
    // object.
    doc.reset();
    CloseTemplateDocuments();
    app.m_pMainWnd = nullptr;
    main->DestroyWindow();
    EndTemplate();
    lw::SetLumcoreViewHooks(saved);
}

TEST_F(SaveAsDialog, TheFileOpenDialogShowsTheChosenFileInItsOwnPart)
{
    std::ofstream(dir.file("scan.tif")) << "x";
    Boxes boxes;
    std::string increment, name, full;
    CString path = dir.file("none.ids").c_str();
    Driver d({[&](QFileDialog* fd) {
                  HWND own = OwnPart(fd);
                  if (!own)
                      return false;
                  increment = ItemText(own, IDC_FD_INCREMENT);
                  return true;
              },
              [&](QFileDialog* fd) {
                  HWND own = OwnPart(fd);
                  // The first run normally finds another name, clicks the file and returns false.
                  // A later run finds scan.tif shown and copies both fields, so the selection has
                  // time to reach the template part.
                  if (ItemText(own, IDC_FD_PATH) == "scan.tif") {
                      name = ItemText(own, IDC_FD_PATH);
                      full = ItemText(own, IDC_FD_SELECTED);
                      return true;
                  }
                  // The file clicked in the list, as a person picks it.
                  lw::uitest::ClickFileInList(fd, QStringLiteral("scan.tif"));
                  return false;
              },
              Press(QDialogButtonBox::AcceptRole)});
    // FileOpenDlg returns 1 once a file is chosen and replaces the starting path, none.ids, with
    // the full name.
    EXPECT_EQ(lw::FileOpenDlg(path, 0), 1);
    EXPECT_TRUE(d.Done());
    EXPECT_EQ(increment, "Increment File Name");
    EXPECT_EQ(name, "scan.tif");
    EXPECT_EQ(full, dir.file("scan.tif"));
    EXPECT_EQ(std::string(path), dir.file("scan.tif"));
}

TEST(CommDlgError, TheReportNamesTheErrorAfterTheOperation)
{
    // A known code is reported by its constant's name without the prefix. Other codes are given in
    // decimal: 0x4242 becomes 16962, and CDERR_REGISTERMSGFAIL, which has a name in the Windows
    // headers, is still reported as number 12.
    const std::pair<DWORD, const char*> cases[] = {
        {CDERR_STRUCTSIZE, "OpenFileName STRUCTSIZE"},
        {CDERR_NOHOOK, "OpenFileName NOHOOK"},
        {PDERR_PRINTERNOTFOUND, "OpenFileName PRINTERNOTFOUND"},
        {CFERR_NOFONTS, "OpenFileName NOFONTS"},
        {FNERR_BUFFERTOOSMALL, "OpenFileName BUFFERTOOSMALL"},
        {FNERR_INVALIDFILENAME, "OpenFileName INVALIDFILENAME"},
        {CDERR_DIALOGFAILURE, "OpenFileName DIALOGFAILURE"},
        {CDERR_REGISTERMSGFAIL, "OpenFileName Unknown Error 12"},
        {0x4242, "OpenFileName Unknown Error 16962"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(std::string(lw::CommDlgErrorText("OpenFileName", code)), text);
    EXPECT_EQ(std::string(lw::CommDlgErrorText("GetOpenFileName", CDERR_NOTEMPLATE)),
              "GetOpenFileName NOTEMPLATE");

    Boxes boxes;
    // Zero is what the common dialogs give as the extended error when the user merely cancels.
    lw::ReportCommDlgError("GetOpenFileName", 0);
    EXPECT_TRUE(boxes.texts.empty()) << "a cancel is not reported";
    lw::ReportCommDlgError("GetOpenFileName", FNERR_SUBCLASSFAILURE);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"GetOpenFileName SUBCLASSFAILURE"});
}

} // namespace

namespace
{

// The file options page: the name templates offered, the flags it owns (the others kept), the
// statements it records, and a picture of it.
TEST_F(SaveAsDialog, TheFileOptionsPageSetsTheTemplatesNamingAndKeepsOtherFlags)
{
    CWinApp app("QzFileOptions");
    TemplateWorkbench bench;
    bench.Open(app, RUNTIME_CLASS(CView), 800, 600);
    CIdsDocTemplate* t = IdsDocGetTemplate();
    ASSERT_NE(t, nullptr);
    // 42 is 32 + 8 + 2, and 0x100 is a further bit the page must carry through. After the clicks 2
    // gives way to 4 and 8 to 16, so 298 becomes 308.
    t->m_nFileFlags = 42 | 0x100;
    t->m_strNameTemplate = "scan###";
    auto* page = new CFileOptions;
    CPSheet sheet("Options");
    // The sheet is on the stack and must not delete itself. The page was made with new and is
    // deleted by the test once DoModal has returned.
    sheet.m_bAutoDelete = FALSE;
    sheet.AddPage(page);
    int flags = -1;
    std::string combo, picture;
    UINT prompt = 0;
    // The page is looked at once its initialisation has run, after the sheet is shown.
    bool seen = false;
    WhenShown("Options", [&](HWND hwnd) {
        // Guards against a second call of the callback, which would post the clicks and the OK
        // again.
        if (seen)
            return;
        seen = true;
        // The timer fires inside DoModal's message loop. The locals may be captured by reference
        // because this function is still waiting there, but hwnd is a parameter of the outer
        // callback and has to be copied.
        QTimer::singleShot(100, [&, hwnd] {
            auto* s = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(hwnd));
            CFileOptions* p = s ? dynamic_cast<CFileOptions*>(s->GetPage(0)) : nullptr;
            // Without the page the sheet is cancelled, so DoModal returns and the test fails and
            // does not hang.
            if (!p || !p->m_hWnd) {
                ::PostMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
                return;
            }
            char text[256] = {};
            p->m_cbName.GetWindowText(text, sizeof text);
            combo = text;
            prompt = p->IsDlgButtonChecked(IDC_FOPT_ONCE);
            if (const char* dump = std::getenv("QZ_UI_DUMP")) {
                picture = std::string(dump) + "/file_options.png";
                lw::WidgetOfWindow(hwnd)->grab().save(QString::fromStdString(picture), "PNG");
            }
            ::PostMessageA(p->GetDlgItem(IDC_FOPT_ALWAYS)->m_hWnd, BM_CLICK, 0, 0);
            ::PostMessageA(p->GetDlgItem(IDC_FOPT_TEMPLATE)->m_hWnd, BM_CLICK, 0, 0);
            ::PostMessageA(hwnd, WM_COMMAND, IDOK, 0);
        });
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    delete page;
    // Read after DoModal, when both posted clicks and then the OK have been handled in that order
    // and the page has stored its choices in the template.
    flags = t->m_nFileFlags;
    EXPECT_EQ(combo, "scan###");
    EXPECT_EQ(prompt, UINT(BST_CHECKED)) << "flags 42 hold the first-time prompt";
    // Prompt always (4) and the template's index (16); 32 and 0x100 are not the page's.
    EXPECT_EQ(flags, 4 | 16 | 32 | 0x100);
    EXPECT_EQ(std::string(t->m_strNameTemplate), "scan###");
    t->m_nFileFlags = 42;
    bench.Close(app);
}

} // namespace

namespace
{

// "..." of the temporary folder opens the folder chooser at the folder shown and shows the folder
// chosen; the document's question for a usable temporary folder is the same chooser.
TEST(FolderChooser, TheTemporaryFolderButtonAndTheDocumentsQuestionChooseAFolder)
{
    CWinApp app("QzFolderChooser");
    TempDir dir;
    // The folder must exist before the chooser can select it.
    std::filesystem::create_directories(dir.file("scratch"));
    CFileOptions page;
    CPSheet sheet("Options");
    sheet.m_bAutoDelete = FALSE;
    sheet.AddPage(&page);
    // Created modeless, so the test goes on running and can send the button messages itself.
    ASSERT_TRUE(sheet.Create());
    ASSERT_TRUE(page.m_hWnd);
    CWnd* browse = page.GetDlgItem(IDC_FOPT_TMPDIR_BROWSE);
    ASSERT_NE(browse, nullptr);
    EXPECT_TRUE(browse->IsWindowVisible());
    page.SetDlgItemText(IDC_FOPT_TMPDIR, dir.path().c_str());
    // Queued before the message is sent, because SendMessage returns only after the chooser has
    // closed. The answer is a relative name, so getting the full path of scratch also shows that
    // the chooser opened at the folder in the field.
    lw::uitest::AnswerFileDialog("scratch");
    page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FOPT_TMPDIR_BROWSE, BN_CLICKED),
                     reinterpret_cast<LPARAM>(browse->m_hWnd));
    CString shown;
    page.GetDlgItemText(IDC_FOPT_TMPDIR, shown);
    EXPECT_EQ(std::string(shown), dir.file("scratch"));
    // Cancelled: the text stays.
    lw::uitest::AnswerFileDialog("");
    page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FOPT_TMPDIR_BROWSE, BN_CLICKED),
                     reinterpret_cast<LPARAM>(browse->m_hWnd));
    page.GetDlgItemText(IDC_FOPT_TMPDIR, shown);
    EXPECT_EQ(std::string(shown), dir.file("scratch"));
    sheet.DestroyWindow();

    auto choose = lw::GetLumwiseDocHooks().chooseFolder;
    ASSERT_NE(choose, nullptr);
    // The string goes both ways: it gives the folder to start in and receives the one chosen.
    CString folder = dir.path().c_str();
    lw::uitest::AnswerFileDialog("scratch");
    EXPECT_TRUE(choose("Specify the folder for temporary files (on a local drive).", folder));
    EXPECT_EQ(std::string(folder), dir.file("scratch"));
}

} // namespace
