// The document template, the library's entry functions and the document's open, save and close:
// names from templates and counters, the template's answers for file types, documents made from
// arguments and records, and the whole road a program takes (template, open, save, close, shut-down).

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "DocTestUtil.h"
#include "IcsTestUtil.h"
#include "TemplateTestUtil.h"

#include "DebugCapture.h"
#include "IdsDoc.h"
#include "MainWindowMessages.h"
#include "RecorderTestUtil.h"
#include "SaveFormat.h"
#include "SaveNaming.h"
#include "TempDir.h"
#include "VkPath.h"

#include "Tintset/Tintset.h"

#include "mfc/CDocTemplate.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "mfc/CommandTable.h"
#include "mfc/winuser.h"
#include "win32/file.h"
#include "win32/registry.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using lw::test::Boxes;
using lw::test::CQuietView;
using lw::test::Exists;
using lw::test::RecordedLines;
using lw::test::TempDir;

// A main window that keeps the texts it is told as its status bar's own text.
class CProbeMainFrame : public CMDIFrameWnd
{
  public:
    // In order of arrival, so a test can see that a save spoke exactly once or not at all.
    std::vector<std::string> told;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The text is copied at once, since the pointer in lParam is only good for the duration of
        // the message; the message then goes on to the frame as usual.
        if (message == lw::mainwnd::kStatusText && wParam == lw::mainwnd::kStatusMessagePane)
            told.push_back(reinterpret_cast<const char*>(lParam));
        return CMDIFrameWnd::WindowProc(message, wParam, lParam);
    }
};

// An observer that answers a fixed value to one message code.
class CVeto : public CCompilation
{
  public:
    UINT code;
    UINT answer;
    // The link that ties the observer to a document. The tests detach it before the observer
    // leaves its scope, so the document keeps no reference to a dead object.
    CBufRefItem item{this, 1};
    std::string path;
    CVeto(UINT c, UINT a) : code(c), answer(a) {}
    UINT OnMessage(void*, UINT c, UINT_PTR, LONG_PTR lParam) override
    {
        // Remembers which file the save was about to write. A null path becomes an empty text,
        // because a std::string cannot be made from null.
        if (c == brmCanSave && lParam)
            path = reinterpret_cast<lw::CanSaveArgs*>(lParam)->path
                       ? reinterpret_cast<lw::CanSaveArgs*>(lParam)->path
                       : "";
        // Other messages get 1, which lets them go on, so an observer made with answer 0 blocks
        // just the one step.
        return c == code ? answer : 1;
    }
};

// An application with a main MDI frame, the views' classes given, the library started.
class IdsDocTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzIdsDoc"};
    CProbeMainFrame* main = nullptr;
    TempDir dir;
    lw::LumcoreViewHooks savedViews;
    lw::SaveFormatHooks savedFormats;
    std::vector<std::string> savedTexts;
    // What the replaced message box answers; a test sets it before the call that would show the
    // box.
    int msgAgainAnswer = IDOK;

    // The hooks capture nothing, so they reach the running test's members through this pointer.
    static IdsDocTest* s_current;

    void SetUp() override
    {
        // Set before the hooks are installed, since msgAgain uses it.
        s_current = this;
        ASSERT_EQ(CLumwiseDoc::put_TmpDir(dir.path().c_str()), S_OK);
        main = new CProbeMainFrame;
        ASSERT_TRUE(main->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        app.m_pMainWnd = main;
        savedViews = lw::SetLumcoreViewHooks(lw::test::ViewHooksOf(RUNTIME_CLASS(CQuietView)));
        lw::SaveFormatHooks formats;
        // Stands in for the message box: it keeps the text and answers at once, so no test waits
        // for a click.
        formats.msgAgain = [](const char* text, const char*, UINT, int* showAgain) {
            s_current->savedTexts.push_back(text);
            (void)showAgain;
            return s_current->msgAgainAnswer;
        };
        savedFormats = lw::SetSaveFormatHooks(formats);
        // The name counters live in the user's store and would go on counting from the tests before.
        ::RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Brenlow\\" + LwGetAppTitle() + "\\Templates");
        // The template is created after the old counters are deleted and the hooks are set, so it
        // starts from both.
        IdsDocCreateTemplate(nullptr);
        ASSERT_NE(IdsDocGetTemplate(), nullptr);
        IdsDocOnClosing(0);
    }

    void TearDown() override
    {
        // The documents go first, while the main window, the template and the hooks they use still
        // exist.
        lw::test::CloseTemplateDocuments();
        app.m_pMainWnd = nullptr;
        main->DestroyWindow();
        lw::test::EndTemplate();
        // The answer "save none" is a static flag and would silence the save questions of later
        // tests.
        CSaveAll::m_bSaveNone = FALSE;
        lw::SetSaveFormatHooks(savedFormats);
        lw::SetLumcoreViewHooks(savedViews);
        // Cleared last, after the hooks that read it have been replaced.
        s_current = nullptr;
    }

    CLumwiseDoc* NewDoc(const char* name, std::vector<int> sizes, int type = ptWord)
    {
        // Places not given stay at 1, and the number of sizes given is the axis count; six is the
        // most the array can take.
        int s[6] = {1, 1, 1, 1, 1, 1};
        for (size_t i = 0; i < sizes.size(); ++i)
            s[i] = sizes[i];
        CLumwiseDoc* doc = IdsDocCreateDocument(name, type, static_cast<int>(sizes.size()), s, nullptr,
                                                nullptr, 0, 0, 1, nullptr);
        // Filled with the test pattern, so CheckPattern can later tell whether the samples came
        // through a save or a shared buffer unchanged.
        if (doc)
            lw::test::Fill(doc);
        return doc;
    }
};
IdsDocTest* IdsDocTest::s_current = nullptr;

// The save road asks the template's names and settings through CSaveNaming while the template
// lives, and does without one after it.
TEST(IdsDocTemplateNames, TheSaveRoadSeesTheTemplateOnlyWhileItLives)
{
    CWinApp app("QzNaming");
    {
        // Made inside a block, so the check after it sees what its destructor leaves behind.
        CIdsDocTemplate tmpl(nullptr, 129, RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CQuietView));
        CSaveNaming* naming = lw::SaveNaming();
        // Compared after a cast to the base, whose address may differ from that of the template
        // itself.
        ASSERT_EQ(naming, static_cast<CSaveNaming*>(&tmpl));
        tmpl.m_nFileFlags = CSaveNaming::kPromptNever | CSaveNaming::kTemplateCounter;
        EXPECT_EQ(naming->m_nFileFlags, tmpl.m_nFileFlags);
        tmpl.SetTemplate("cell###");
        EXPECT_EQ(naming->GetNextName(-1), tmpl.GetNextName(-1));
        // The manager's list holds a pointer to this local object, which must be off the list
        // before the block destroys it.
        app.m_pDocManager->m_templateList.RemoveAll();
    }
    EXPECT_EQ(lw::SaveNaming(), nullptr);
}

TEST(IdsDocTemplateNames, TemplatesGivePrefixAndDigits)
{
    CWinApp app("QzNames");
    CIdsDocTemplate tmpl(nullptr, 129, RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CQuietView));
    struct Case {
        const char* nameTemplate;
        const char* prefix;
        int digits;
    };
    // The # signs give the number of digits. Without them the rows fit a name filled up to eight
    // characters with at least one digit: "abc" has room for 5, while "longername" has none left
    // and gets 1.
    const Case cases[] = {
        {"a########", "a", 8}, {"cell###", "cell", 3}, {"abc", "abc", 5}, {"longername", "longername", 1}};
    for (const Case& c : cases) {
        tmpl.SetTemplate(c.nameTemplate);
        EXPECT_EQ(tmpl.m_strNamePrefix, c.prefix) << c.nameTemplate;
        EXPECT_EQ(tmpl.m_nIndexDigits, c.digits) << c.nameTemplate;
    }
    // An empty template changes nothing.
    tmpl.SetTemplate("");
    EXPECT_EQ(tmpl.m_strNameTemplate, "longername");
    // The template is not the application's to delete here.
    app.m_pDocManager->m_templateList.RemoveAll();
}

// Follows one name through its counters: the count taken from a saved file, the global count, the
// stored value, and the warning when a lower count comes up again.
TEST_F(IdsDocTest, CountersNameTheNextFileAndWarnOfEarlierCounts)
{
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    tmpl->m_nFileFlags = 0x10 | 0x02;
    const std::string folder = dir.path() + "/data";
    // The saved name is taken apart: prefix "cell", three digits, count 7. The next name keeps the
    // folder and the width and becomes cell008.
    tmpl->IncrementName((folder + "/cell007.ids").c_str());
    EXPECT_EQ(tmpl->m_strNamePrefix, "cell");
    EXPECT_EQ(tmpl->m_nIndexDigits, 3);
    EXPECT_EQ(tmpl->GetNextName(-1), (folder + "/cell008.ids").c_str());
    // The global counter counts every save.
    tmpl->m_nFileFlags = 0x08 | 0x02;
    tmpl->IncrementName((folder + "/cell008.ids").c_str());
    // The global count goes by the number of saves and not by the digits in the name: two calls of
    // IncrementName give 002.
    EXPECT_EQ(tmpl->GetNextName(0), (folder + "/cell002.ids").c_str());
    // The list puts a line end after a prefix and leaves the global counter out.
    EXPECT_NE(std::string(tmpl->GetAllTemplates()).find("cell\n"), std::string::npos);
    EXPECT_EQ(std::string(tmpl->GetAllTemplates()).find("global"), std::string::npos);

    // The counters live in the user's registry store.
    HKEY key = nullptr;
    ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Brenlow\\" + LwGetAppTitle() + "\\Templates", 0,
                              KEY_QUERY_VALUE, &key),
              ERROR_SUCCESS);
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(::RegQueryValueExA(key, "cell", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    // The store holds the next count, one more than the 8 last saved.
    EXPECT_EQ(value, 9u);
    ::RegCloseKey(key);

    // A lower count than one saved before: quiet answers by askAgain, the warning by its buttons.
    char path[256];
    // CheckName may write a changed name back into this buffer, so it gets an array and its size,
    // not a constant text.
    std::snprintf(path, sizeof path, "%s/cell003.ids", folder.c_str());
    bool askAgain = false;
    // The quiet form asks nothing. With askAgain false the name stays as it is, and the flag comes
    // back true to say that a warning was due.
    EXPECT_EQ(tmpl->CheckName(path, sizeof path, &askAgain, true), 1);
    EXPECT_STREQ(path, (folder + "/cell003.ids").c_str());
    EXPECT_TRUE(askAgain);
    // With askAgain true the count is replaced by the next free one, 9, written without leading
    // zeros, and the flag comes back false.
    askAgain = true;
    EXPECT_EQ(tmpl->CheckName(path, sizeof path, &askAgain, true), 1);
    EXPECT_STREQ(path, (folder + "/cell9.ids").c_str());
    EXPECT_FALSE(askAgain);

    std::snprintf(path, sizeof path, "%s/cell004.ids", folder.c_str());
    msgAgainAnswer = IDCANCEL;
    // Without the quiet argument the box is shown, and Cancel gives 0: the save should not go on.
    EXPECT_EQ(tmpl->CheckName(path, sizeof path), 0);
    // One text only, so the two quiet calls above showed no box.
    ASSERT_EQ(savedTexts.size(), 1u);
    EXPECT_EQ(savedTexts[0],
              "Warning: a file with the name cell and count 4 was saved earlier.\nThis may cause "
              "confusion.\nChange the count to 9 ?");
    msgAgainAnswer = IDYES;
    char small[24];
    std::snprintf(small, sizeof small, "/x/cell004.ids");
    Boxes boxes;
    // Yes asks for the count 9, but "/x/cell9.ids" has 12 characters and needs 13 places with its
    // null. The size passed is 12, so the call refuses and says so.
    EXPECT_EQ(tmpl->CheckName(small, 12), 0);
    EXPECT_TRUE(boxes.Saw("file name too long !"));
}

TEST_F(IdsDocTest, TheTemplateAnswersForTheExtensionsOfTheSaveFormats)
{
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    CString text;
    // ICS/IDS first; the formats other tests of the program registered follow.
    EXPECT_TRUE(tmpl->GetDocString(text, CDocTemplate::filterExt));
    const std::string extensions(static_cast<LPCSTR>(text));
    // rfind with position 0 only tests the beginning, so formats registered later may follow.
    EXPECT_EQ(extensions.rfind(".ids;*.ics;*.isr", 0), 0u) << extensions;
    EXPECT_TRUE(tmpl->GetDocString(text, CDocTemplate::filterName));
    EXPECT_EQ(std::string(static_cast<LPCSTR>(text)), "Images (*" + extensions + ")");
    EXPECT_TRUE(tmpl->GetDocString(text, CDocTemplate::docName));
    EXPECT_EQ(text, "DataDocument");

    struct Case {
        const char* path;
        CDocTemplate::Confidence expected;
        bool message;
    };
    // The match ignores case and looks at the file name alone: the dot in the folder "/d.x" is no
    // extension. A table is accepted as a type but answered with a message.
    const Case cases[] = {
        {"/d/cells.ids", CDocTemplate::yesAttemptNative, false},
        {"/d/CELLS.ISR", CDocTemplate::yesAttemptNative, false},
        {"/d/cells.ics", CDocTemplate::yesAttemptNative, false},
        {"/d/table.XLS", CDocTemplate::yesAttemptNative, true},
        {"/d/notes.txt", CDocTemplate::noAttempt, false},
        {"/d.x/noext", CDocTemplate::noAttempt, false},
    };
    for (const Case& c : cases) {
        // A fresh collector per row, so a message of one path is not taken for that of the next.
        Boxes boxes;
        CDocument* match = nullptr;
        EXPECT_EQ(tmpl->MatchDocType(c.path, match), c.expected) << c.path;
        EXPECT_EQ(boxes.Saw("Reading of the xls format is not supported !"), c.message) << c.path;
    }
}

TEST_F(IdsDocTest, DocumentsFromArgumentsAndRecords)
{
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    // Taken titles are numbered; documents come with a frame and a view.
    CLumwiseDoc* a = NewDoc("img", {16, 1, 8, 8});
    CLumwiseDoc* b = NewDoc("img", {16, 1, 8, 8});
    CLumwiseDoc* c = NewDoc("img", {16, 1, 8, 8});
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->GetTitle(), "img");
    EXPECT_EQ(b->GetTitle(), "img 1");
    EXPECT_EQ(c->GetTitle(), "img 2");
    EXPECT_EQ(tmpl->FindDoc(CString("img 1")), b);
    // Titles are compared with their case.
    EXPECT_EQ(tmpl->FindDoc(CString("IMG 1")), nullptr);
    EXPECT_EQ(tmpl->GetDocumentCount(), 3);
    EXPECT_EQ(tmpl->GetDoc(2), c);
    // An index past the last document gives null, here 3 with three documents open.
    EXPECT_EQ(tmpl->GetDoc(3), nullptr);
    ASSERT_EQ(a->GetViewCount(), 1);
    EXPECT_NE(dynamic_cast<CQuietView*>(a->GetFirstView()), nullptr);
    EXPECT_EQ(a->m_dScale[2], 8.0);
    EXPECT_EQ(a->m_dScale[0], 1.0);
    EXPECT_EQ(a->m_nAllowedLineModes, -1);

    // A record of a block of a: 4 x 2 samples from (3, 6), sharing a's buffer.
    DOCCREATESTRUCT record(a, "block");
    // The record keeps copies of the reference's texts.
    const CString label = a->m_strLabel[2];
    a->m_strLabel[2] = "renamed";
    EXPECT_STREQ(record.labels[2], label);
    a->m_strLabel[2] = label;
    // On axis 2, from sample 3, four samples: 3 + 4 = 7 fits into the size of 8.
    record.SetSub(2, 3, 4);
    // A start beyond the axis is held to its last sample, 7, which leaves room for 8 - 7 = 1. The
    // call below then replaces this with the block really wanted.
    record.SetSub(3, 300, 5);
    EXPECT_EQ(record.offsets[3], 7);
    EXPECT_EQ(record.sizes[3], 1);
    record.SetSub(3, 6, 2);
    EXPECT_EQ(record.offsets[2], 3);
    EXPECT_EQ(record.sizes[2], 4);
    // Naming a document as the data makes the block share that document's buffer, as
    // m_pBufferOwner shows below.
    record.data = a;
    record.mode = -7;
    // No frame means no view either, so the view count below is 0.
    record.flags = DOCCREATESTRUCT::kNoFrame;
    record.units[2] = "um";
    CLumwiseDoc* block = IdsDocCreateDocument(&record);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetTitle(), "block");
    EXPECT_EQ(block->GetViewCount(), 0);
    EXPECT_EQ(block->m_pBufferOwner, a);
    EXPECT_EQ(block->m_aSize[2], 4);
    EXPECT_EQ(block->m_strUnit[2], "um");
    // Only the unit of axis 2 was set in the record; axis 3 falls back to the default of its axis.
    EXPECT_EQ(block->m_strUnit[3], lw::DefaultAxisUnit(3));
    // The block shows a's samples at its offsets; creating it cleared nothing of a's.
    EXPECT_EQ(lw::test::CheckPattern(a, ptWord), "");
    // Reads the block's own 4 x 2 samples from its origin, whose first sample has to be a's sample
    // at (3, 6).
    lw::CDocBlock bytes(block->m_pDataHolder, std::vector<int64_t>{0, 0, 0, 0, 0, 0, 0}.data(),
                        std::vector<int64_t>{0, 1, 4, 2, 1, 1, 1}.data(), false);
    ASSERT_NE(bytes.Data(), nullptr);
    // Copied out with memcpy, so the read does not depend on how the bytes are aligned.
    WORD first = 0;
    std::memcpy(&first, bytes.Data(), sizeof first);
    EXPECT_EQ(first, static_cast<WORD>(lw::test::PatternValue(ptWord, 0, 3, 6, 0, 0)));
    // Closed while a is still open, because the samples belong to a.
    block->OnCloseDocument(false);

    // The default record.
    DOCCREATESTRUCT fresh;
    EXPECT_STREQ(fresh.name, "new");
    EXPECT_EQ(fresh.type, 2);
    EXPECT_EQ(fresh.axes, 4);
    EXPECT_EQ(fresh.sizes[2], 256);
    EXPECT_EQ(fresh.extents[0], DOCCREATESTRUCT::NoExtent());

    // The argument form serves the main window's thread only.
    CLumwiseDoc* fromWorker = reinterpret_cast<CLumwiseDoc*>(1);
    std::thread worker([&] {
        int s[6] = {8, 1, 4, 4, 1, 1};
        fromWorker = IdsDocCreateDocument("w", ptByte, 4, s, nullptr, nullptr, 0, 0, 0, nullptr);
    });
    // A plain join is enough: the call is refused on the worker and needs nothing from this
    // thread. Compare the record form in the last test, where this thread has to pump messages.
    worker.join();
    EXPECT_EQ(fromWorker, nullptr);
}

// A block's first and count beyond every int, below zero or not a number are held to the axis, so
// the record always makes a document.
TEST_F(IdsDocTest, ABlockOfHugeOrNotANumberBoundsStaysInsideTheAxis)
{
    CLumwiseDoc* a = NewDoc("whole", {16, 1, 8, 8});
    ASSERT_NE(a, nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double first, count;
        int offset, size;
    };
    // On an axis of 8: a start of 1e20 is held to 7 and leaves 1; from 2, a count of 1e20 is cut
    // to 8 - 2 = 6; a start of -1e20 becomes 0 and keeps its count of 2. Not-a-number counts as 0
    // in either place, and 2.4 and 2.6 are rounded to 2 and 3.
    const Case cases[] = {
        {1e20, 5, 7, 1},  {2, 1e20, 2, 6},   {nan, 3, 0, 3},   {3, nan, 3, 0},    {-1e20, 2, 0, 2},
        {inf, inf, 7, 1}, {-inf, inf, 0, 8}, {2.4, 2.6, 2, 3}, {1e9, -1e9, 7, 0}, {7.4, 1, 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first << ", " << c.count);
        DOCCREATESTRUCT record(a, "part");
        record.SetSub(2, c.first, c.count);
        EXPECT_EQ(record.offsets[2], c.offset);
        EXPECT_EQ(record.sizes[2], c.size);
        // Rows that end with a count of 0 check the record alone; no document is made from them.
        if (c.size < 1)
            continue;
        record.flags = DOCCREATESTRUCT::kNoFrame;
        CLumwiseDoc* part = IdsDocCreateDocument(&record);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->m_aSize[2], c.size);
        part->OnCloseDocument(false);
    }
    a->OnCloseDocument(false);
}

TEST_F(IdsDocTest, AProgramOpensSavesAndClosesThroughTheLibrary)
{
    // One recorder runs through the test and its lines add up, so the counts expected below go 1,
    // 2, 3 for save, open and close.
    lw::test::Recorder recorder;
    ASSERT_EQ(recorder.made, S_OK);

    // A new document saved under a name of its own.
    CLumwiseDoc* doc = NewDoc("cells", {16, 2, 16, 8, 3});
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(TRUE);
    // Quotes in the file name have to appear doubled in the recorded statements but unchanged on
    // disk and in the messages.
    const std::string saved = dir.file("cells \"a\".ids");
    ASSERT_TRUE(doc->DoSave(saved.c_str(), TRUE));
    EXPECT_FALSE(doc->IsModified());
    // The path named the .ids data file; its .ics header is written beside it.
    EXPECT_TRUE(Exists(dir.file("cells \"a\".ics")));
    EXPECT_EQ(doc->m_strFilePath, saved.c_str());
    ASSERT_EQ(main->told.size(), 1u);
    EXPECT_EQ(main->told[0], "Image " + saved + " saved successfully");
    ASSERT_EQ(savedTexts.size(), 1u);
    // The status bar and the message box are told the same text.
    EXPECT_EQ(savedTexts[0], main->told[0]);
    std::vector<std::string> lines = RecordedLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "DataDocuments.ActiveDataDocument.SaveAs \"" + dir.file("cells \"\"a\"\".ids") +
                            "\", UnixCompatible:=FALSE , HuygensCompatible:=FALSE , SeparateChannel:=FALSE , "
                            "Replace:= FALSE, UseCount:= FALSE\r");
    EXPECT_EQ((*IdsDocGetTemplate()->GetRecentFileList())[0], saved.c_str());

    // Opened again through the application into a document with its frame and view.
    CDocument* opened = app.OpenDocumentFile(dir.file("cells \"a\".ics").c_str());
    auto* back = dynamic_cast<CLumwiseDoc*>(opened);
    ASSERT_NE(back, nullptr);
    // Opening by the header file gives a second document; the one that was saved stays open beside
    // it.
    EXPECT_NE(back, doc);
    EXPECT_EQ(back->GetViewCount(), 1);
    EXPECT_EQ(back->m_aSize[1], 2);
    EXPECT_EQ(back->m_aSize[4], 3);
    // NewDoc filled the samples with the pattern, so this compares what was written with what was
    // read back.
    EXPECT_EQ(lw::test::CheckPattern(back, ptWord), "");
    EXPECT_EQ((*IdsDocGetTemplate()->GetRecentFileList())[0], dir.file("cells \"a\".ics").c_str());
    ASSERT_NE(back->m_pSaveOptions, nullptr);
    EXPECT_EQ(back->m_nSaveFormat, 0);
    lines = RecordedLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "DataDocuments.Open \"" + dir.file("cells \"\"a\"\".ics") + "\"\r");

    // An unknown extension is refused with a message.
    {
        Boxes boxes;
        CLumwiseDoc probe;
        // The document lives on the stack, so it must not delete itself when it is closed.
        probe.m_bAutoDelete = FALSE;
        EXPECT_FALSE(probe.OnOpenDocument(dir.file("cells.xyz").c_str()));
        EXPECT_TRUE(boxes.Saw("has an unsupported file extension."));
    }

    // Closing records the close; the template forgets the document.
    const int before = IdsDocGetTemplate()->GetDocumentCount();
    back->OnCloseDocument();
    EXPECT_EQ(IdsDocGetTemplate()->GetDocumentCount(), before - 1);
    lines = RecordedLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "DataDocuments.ActiveDataDocument.Close \r");

    // A close lock keeps the document open without a message.
    doc->m_nCloseLock = 1;
    doc->OnCloseDocument();
    EXPECT_EQ(IdsDocGetTemplate()->GetDocumentCount(), before - 1);
    doc->m_nCloseLock = 0;

    // Recording stops, and the global reference is dropped, before the library shuts down.
    g_pRecorder->SetRecordingState(0);
    g_pRecorder.Release();

    // Shut-down: the profile is written, the documents close, the library ends.
    IdsDocGetTemplate()->m_nFileFlags = 0x2A | 0x10;
    IdsDocGetTemplate()->SetTemplate("a########");
    // Writes the settings while the template still holds them; the reads that follow depend on
    // this order.
    IdsDocOnClosing(1);
    EXPECT_EQ(app.GetProfileInt("File", "Flags", 0), static_cast<UINT>(0x2A | 0x10));
    // The recent files are in the store at close-down, before the template goes.
    {
        HKEY recent = nullptr;
        ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Varnok\\Qz2000\\Default\\Recent File List", 0,
                                  KEY_READ, &recent),
                  ERROR_SUCCESS);
        char first[4096] = "";
        // One byte is kept back: the array starts as zeros, so the text stays terminated even if
        // the stored value has no null of its own.
        DWORD size = sizeof first - 1;
        EXPECT_EQ(
            ::RegQueryValueExA(recent, "File1", nullptr, nullptr, reinterpret_cast<BYTE*>(first), &size),
            ERROR_SUCCESS);
        // The .ics file was opened after the .ids file was saved, so it stands first.
        EXPECT_STREQ(first, dir.file("cells \"a\".ics").c_str());
        ::RegCloseKey(recent);
    }
    EXPECT_EQ(app.GetProfileString("File", "Template", ""), "a########");
    IdsDocGetTemplate()->CloseAllDocuments(FALSE);
    EXPECT_EQ(IdsDocGetTemplate()->GetDocumentCount(), 0);
    // Called after the documents are closed. It empties the format list and drops the colour
    // scheme library.
    IdsDocTerminate();
    EXPECT_EQ(sfList.GetCount(), 0);
    EXPECT_EQ(g_pCSLib, nullptr);
}

// A name relative to the program's folder is saved there, and the document, the recent files and the
// recorded statement hold the absolute path.
TEST_F(IdsDocTest, ARelativeNameIsRememberedAndRecordedAbsolute)
{
    lw::test::Recorder recorder;
    ASSERT_EQ(recorder.made, S_OK);
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    CLumwiseDoc* doc = NewDoc("relative", {16, 1, 8, 8});
    ASSERT_NE(doc, nullptr);
    // The result is kept and not asserted at once: the working folder belongs to the whole process
    // and has to be put back first, or a failure would leave the later tests in the temporary
    // folder.
    const bool saved = doc->DoSave("relative.ids", TRUE);
    ASSERT_EQ(::chdir(before), 0);
    ASSERT_TRUE(saved);
    const std::string absolute = dir.file("relative.ids");
    EXPECT_TRUE(Exists(absolute));
    EXPECT_EQ(doc->m_strFilePath, absolute.c_str());
    EXPECT_EQ((*IdsDocGetTemplate()->GetRecentFileList())[0], absolute.c_str());
    const std::vector<std::string> lines = RecordedLines();
    ASSERT_EQ(lines.size(), 1u);
    // Only the beginning is compared; the options after the name are covered by the test above.
    EXPECT_EQ(lines[0].rfind("DataDocuments.ActiveDataDocument.SaveAs \"" + absolute + "\"", 0), 0u)
        << lines[0];
    g_pRecorder->SetRecordingState(0);
    g_pRecorder.Release();
}

TEST_F(IdsDocTest, AVetoOrAFailedWriteLeavesTheDocumentModified)
{
    CLumwiseDoc* doc = NewDoc("veto", {16, 1, 8, 8});
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(TRUE);
    const std::string path = dir.file("veto.ids");
    {
        // The observer answers 0 to the question before a save, which has to stop DoSave before a
        // file is written.
        CVeto veto(brmCanSave, 0);
        veto.item.Attach(doc);
        EXPECT_FALSE(doc->DoSave(path.c_str(), TRUE));
        // The observer was given the full path and so can decide by file.
        EXPECT_EQ(veto.path, path);
        veto.item.Detach();
    }
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(Exists(path));
    {
        Boxes boxes;
        // This save gets past the observers and fails at the writing, since the folder does not
        // exist; here the user has to see a message.
        EXPECT_FALSE(doc->DoSave(dir.file("missing/folder/veto.ids").c_str(), TRUE));
        EXPECT_FALSE(boxes.texts.empty());
    }
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(main->told.empty());
    EXPECT_TRUE(savedTexts.empty());
    // Neither failed attempt may leave its path behind, or a later plain save would go to a file
    // that was never written.
    EXPECT_TRUE(doc->m_strFilePath.IsEmpty());

    // Observers may keep a document without auto-delete from closing.
    {
        CVeto keep(brmCanCloseDoc, 0);
        keep.item.Attach(doc);
        doc->m_bAutoDelete = FALSE;
        const int count = IdsDocGetTemplate()->GetDocumentCount();
        doc->OnCloseDocument(false);
        EXPECT_EQ(IdsDocGetTemplate()->GetDocumentCount(), count);
        // Restored, so that the close in TearDown deletes the document again.
        doc->m_bAutoDelete = TRUE;
        keep.item.Detach();
    }
    // Close locks and observers keep the last frame of a document open; closing down does not ask.
    doc->SetModifiedFlag(FALSE);
    CFrameWnd* frame = doc->GetFirstView()->GetParentFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(doc->CanCloseFrame(frame));
    doc->m_nCloseLock2 = 1;
    EXPECT_FALSE(doc->CanCloseFrame(frame));
    // While the program closes down, the lock set above no longer counts. The flag is reset at
    // once, because the observer check below needs the normal state.
    IdsDocGetTemplate()->m_bClosing = 1;
    EXPECT_TRUE(doc->CanCloseFrame(frame));
    IdsDocGetTemplate()->m_bClosing = 0;
    doc->m_nCloseLock2 = 0;
    {
        CVeto keepFrame(brmCanCloseFrame, 0);
        keepFrame.item.Attach(doc);
        EXPECT_FALSE(doc->CanCloseFrame(frame));
        keepFrame.item.Detach();
    }
    doc->SetModifiedFlag(TRUE);

    // The save question: No clears the flag, save-none answers every later question.
    lw::SaveFormatHooks hooks = lw::GetSaveFormatHooks();
    hooks.askSave = [](CLumwiseDoc*, const char*) { return CSaveAll::kSaveNone; };
    lw::SetSaveFormatHooks(hooks);
    // True means the caller may go on: the document counts as dealt with although nothing was
    // written.
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_TRUE(CSaveAll::m_bSaveNone);
    EXPECT_FALSE(doc->IsModified());
    CSaveAll::m_bSaveNone = FALSE;
}

TEST_F(IdsDocTest, SaveAllAsksTheDocumentsThatShowAView)
{
    CLumwiseDoc* shown = NewDoc("shown", {16, 1, 4, 4});
    CLumwiseDoc* hidden = NewDoc("hidden", {16, 1, 4, 4});
    ASSERT_TRUE(shown && hidden);
    shown->SetModifiedFlag(TRUE);
    hidden->SetModifiedFlag(TRUE);
    // The document stays open with its view, but the view is no longer visible; that is the whole
    // difference between the two.
    hidden->GetFirstView()->ShowWindow(SW_HIDE);
    // Static, since the hook captures nothing. They keep their values between runs, hence the
    // clear below.
    static std::vector<std::string> asked;
    static int answer = CSaveAll::kCancel;
    asked.clear();
    lw::SaveFormatHooks hooks = lw::GetSaveFormatHooks();
    hooks.askSave = [](CLumwiseDoc* d, const char* prompt) {
        asked.push_back(std::string(static_cast<LPCTSTR>(d->GetTitle())) + ": " + prompt);
        return answer;
    };
    lw::SetSaveFormatHooks(hooks);

    // A refusal ends the round, unless the program is closing down.
    EXPECT_FALSE(IdsDocGetTemplate()->SaveAllModified());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("shown: ", 0), 0u);
    EXPECT_NE(asked[0].find("shown"), std::string::npos);
    // With the closing flag set, the same Cancel no longer stops the round.
    IdsDocGetTemplate()->m_bClosing = 1;
    EXPECT_TRUE(IdsDocGetTemplate()->SaveAllModified());
    IdsDocGetTemplate()->m_bClosing = 0;
    answer = CSaveAll::kNo;
    asked.clear();
    EXPECT_TRUE(IdsDocGetTemplate()->SaveAllModified());
    // One question for two modified documents.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(shown->IsModified());
    // The document without a visible view was never asked.
    EXPECT_TRUE(hidden->IsModified());
    // Leaves nothing unsaved for the closing in TearDown.
    hidden->SetModifiedFlag(FALSE);
}

TEST_F(IdsDocTest, APartnerIsSavedWithItsFluorescenceDocument)
{
    CLumwiseDoc* fl = NewDoc("fl", {16, 2, 8, 8});
    CLumwiseDoc* td = NewDoc("td", {16, 1, 8, 8});
    ASSERT_TRUE(fl && td);
    fl->AddRelatedTDDoc(td);
    ASSERT_EQ(fl->m_pTransmittedDoc, td);
    ASSERT_TRUE(td->IsHeldPartner());
    // Set to 1 on the main document to show that the partner's save uses a request of its own,
    // which has 0 here.
    fl->m_saveRequest.UseCount = 1;

    // A held partner is saved only with its fluorescence document.
    EXPECT_FALSE(td->DoFileSave());
    EXPECT_FALSE(td->DoSave(dir.file("alone.ids").c_str(), TRUE));
    EXPECT_FALSE(Exists(dir.file("alone.ids")));

    struct SeenRequest {
        lw::SaveRequest request;
        CString master;
        bool seen = false;
    };
    static SeenRequest seen;
    seen = SeenRequest();
    lw::SaveFormatHooks hooks = lw::GetSaveFormatHooks();
    // Takes the place of the Save As dialog. The partner's request and master file exist only
    // during its save, so they are copied here; afterwards they are already reset.
    hooks.saveAsFileDialog = [](CLumwiseDoc* d, CString& path, int, BOOL, const char*, int, DWORD) {
        if (d->GetTitle() == "td") {
            seen.request = d->m_saveRequest;
            seen.master = d->m_strMasterFile;
            seen.seen = true;
        }
        // Picks the format by the file's extension, as no dialog does it here. The hook returns 0
        // to go on and -1 when there is no path.
        if (!d->m_pSaveOptions)
            d->SetSaveFormat(sfList.FindFilter(path));
        return path.IsEmpty() ? -1 : 0;
    };
    lw::SetSaveFormatHooks(hooks);

    const std::string path = dir.file("cells.ids");
    ASSERT_TRUE(fl->DoSave(path.c_str(), TRUE));
    EXPECT_TRUE(Exists(dir.file("cells.ics")));
    // The partner's name comes from the main file's: cells.ids gives cells_TD.ids with its header
    // cells_TD.ics.
    EXPECT_TRUE(Exists(dir.file("cells_TD.ics")));
    EXPECT_TRUE(Exists(dir.file("cells_TD.ids")));
    EXPECT_EQ(td->m_strFilePath, dir.file("cells_TD.ids").c_str());
    ASSERT_TRUE(seen.seen);
    // UseCount is 0 although the main document's was 1.
    EXPECT_EQ(seen.request.UseCount, 0);
    EXPECT_EQ(seen.request.Red, 1);
    EXPECT_EQ(seen.request.SingleChannel, 1);
    EXPECT_EQ(seen.request.Green, -1);
    EXPECT_EQ(seen.request.Blue, -1);
    EXPECT_EQ(seen.master, path.c_str());
    // The master file is the partner's only for that save; its flags are reset.
    EXPECT_TRUE(td->m_strMasterFile.IsEmpty());
    EXPECT_EQ(td->m_bSaveMessage, 1);
    EXPECT_EQ(td->m_bUnattended, 0);
    EXPECT_EQ(fl->m_bSaveMessage, 1);
    // The partner's save says nothing itself; the pair is told once.
    ASSERT_EQ(savedTexts.size(), 1u);
    EXPECT_EQ(savedTexts[0], "Images " + path + " and " + dir.file("cells_TD.ids") + " saved successfully !");
    lw::test::DocPtr readBack = lw::test::Read(dir.file("cells_TD.ics"));
    ASSERT_TRUE(readBack);
    EXPECT_EQ(lw::test::CheckPattern(readBack.get(), ptWord), "");
    // The extension is looked for in the file name only, so the dot in the folder "b.c" stays. A
    // null extension gives a name without one.
    EXPECT_EQ(CLumwiseDoc::GetRelatedTDFilename("/a/b.c/img.ids", ".ics"), "/a/b.c/img_TD.ics");
    EXPECT_EQ(CLumwiseDoc::GetRelatedTDFilename("/a/b.c/img", nullptr), "/a/b.c/img_TD");

    // A scripted save of the fluorescence document does not take the partner along.
    fl->m_bUnattended = 1;
    ASSERT_TRUE(fl->DoSave(dir.file("scripted.ids").c_str(), TRUE));
    fl->m_bUnattended = 0;
    EXPECT_FALSE(Exists(dir.file("scripted_TD.ids")));

    // Closing the fluorescence document closes its partner.
    const int count = IdsDocGetTemplate()->GetDocumentCount();
    fl->OnCloseDocument(true);
    // Two fewer: the document and its partner.
    EXPECT_EQ(IdsDocGetTemplate()->GetDocumentCount(), count - 2);
}

TEST_F(IdsDocTest, StartUpMakesTheColourLibrariesAndFindsTheActiveDocument)
{
    ASSERT_NE(g_pCSLib, nullptr);
    ASSERT_NE(g_pMCCMLib, nullptr);
    ASSERT_NE(g_pSCCMLib, nullptr);
    // A multi-channel scheme with every map of its library, then a single-channel scheme.
    LONG count = 0;
    // Two schemes, the multi-channel one at index 0.
    g_pCSLib->get_Count(&count);
    EXPECT_EQ(count, 2);
    IColorScheme* first = nullptr;
    ASSERT_EQ(g_pCSLib->get_Item(0, &first), S_OK);
    IMultiColorScheme* multi = nullptr;
    EXPECT_EQ(first->QueryInterface(IID_IMultiColorScheme, reinterpret_cast<void**>(&multi)), S_OK);
    // The check above does not end the test, so a failed query must not lead to a null pointer
    // here.
    if (multi) {
        IMultiChannelColorMapCollection* maps = nullptr;
        ASSERT_EQ(multi->get_Maps(&maps), S_OK);
        LONG mapCount = 0, libraryCount = 0;
        maps->get_Count(&mapCount);
        g_pMCCMLib->get_Count(&libraryCount);
        // The counts are compared with each other and not with a fixed number, so a map added to
        // the library does not break the test.
        EXPECT_EQ(mapCount, libraryCount);
        // Raw COM pointers: each one obtained here is released by hand, the scheme itself last.
        maps->Release();
        multi->Release();
    }
    first->Release();

    // The active document is the active view's.
    CLumwiseDoc* doc = NewDoc("active", {16, 1, 4, 4});
    ASSERT_NE(doc, nullptr);
    // A document is open, but the fixture's hooks name no active view yet.
    EXPECT_EQ(IdsDocGetActiveDoc(), nullptr);
    static CView* active = nullptr;
    active = doc->GetFirstView();
    lw::LumcoreViewHooks views = lw::GetLumcoreViewHooks();
    views.activeView = [] { return active; };
    lw::SetLumcoreViewHooks(views);
    EXPECT_EQ(IdsDocGetActiveView(), active);
    EXPECT_EQ(IdsDocGetActiveDoc(), doc);
    // The view goes with its document, while the hook stays installed until TearDown.
    active = nullptr;

    IdsDocTerminate();
    EXPECT_EQ(g_pCSLib, nullptr);
    EXPECT_EQ(g_pMCCMLib, nullptr);
    EXPECT_EQ(g_pSCCMLib, nullptr);
}

// The values are written to the profile first and then loaded in one call, as at program start.
// They differ from those written back at the end, so the checks cannot pass on what was there
// before.
TEST_F(IdsDocTest, TheProfileFillsTheGlobalsAndTheTemplate)
{
    app.WriteProfileInt("View", "SwapYZKeys", 1);
    app.WriteProfileInt("Disk", "bLwCheckCountWarning", 0);
    app.WriteProfileInt("Spots", "MaxCount", 77);
    app.WriteProfileString("File", "Template", "cell###");
    app.WriteProfileInt("File", "FileSaved", 0);
    IdsDocGetProfile();
    EXPECT_EQ(bLwSwapYZKeys, 1);
    EXPECT_EQ(bLwCheckCountWarning, 0);
    EXPECT_EQ(g_iSpotCountLimit, 77);
    EXPECT_EQ(IdsDocGetTemplate()->m_strNamePrefix, "cell");
    EXPECT_EQ(IdsDocGetTemplate()->m_bShowFileSavedMessage, 0);

    // With the switch on, 33 and 38 change places, and so do 34 and 40; 37 has no partner and
    // stays.
    UINT keys[] = {33, 38, 34, 40, 37};
    const UINT swapped[] = {38, 33, 40, 34, 37};
    for (int i = 0; i < 5; ++i) {
        SwapYZKeys(keys[i]);
        EXPECT_EQ(keys[i], swapped[i]);
    }
    // With the switch off, the same keys come back unchanged.
    bLwSwapYZKeys = 0;
    for (UINT key : {33u, 38u, 34u, 40u}) {
        UINT same = key;
        SwapYZKeys(same);
        EXPECT_EQ(same, key);
    }
    app.WriteProfileInt("View", "SwapYZKeys", 0);
    app.WriteProfileInt("Disk", "bLwCheckCountWarning", 1);
    app.WriteProfileInt("Spots", "MaxCount", 200);
    app.WriteProfileString("File", "Template", "a########");
    app.WriteProfileInt("File", "FileSaved", 1);
    // Loading once more puts the globals back too; they outlive this test just as the profile
    // does.
    IdsDocGetProfile();
}

TEST_F(IdsDocTest, WindowPlacementsInTheProfile)
{
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, AfxRegisterWndClass(0), "w", WS_OVERLAPPEDWINDOW, 50, 60, 300, 200,
                                nullptr, nullptr));
    // Nothing is stored under this name yet, so the window gets the full screen.
    RetrieveWndSettings("WindowPos", "Probe", &window, 0, 0);
    WINDOWPLACEMENT placement{};
    // The length has to be set before GetWindowPlacement is called.
    placement.length = sizeof placement;
    window.GetWindowPlacement(&placement);
    EXPECT_EQ(placement.rcNormalPosition.right, ::GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(placement.rcNormalPosition.left, 0);

    // The second number is the show command, 3 for maximized; the last four are left, top, right
    // and bottom.
    app.WriteProfileString("WindowPos", "Probe", "1,3,10,10,500,400");
    RetrieveWndSettings("WindowPos", "Probe", &window, 0, 0);
    window.GetWindowPlacement(&placement);
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    EXPECT_EQ(placement.rcNormalPosition.left, 10);
    EXPECT_EQ(placement.rcNormalPosition.bottom, 400);

    // Only four of the six numbers: the text is ignored as a whole, so left stays 10 and does not
    // become 20.
    app.WriteProfileString("WindowPos", "Probe", "1,1,20,30");
    RetrieveWndSettings("WindowPos", "Probe", &window, 0, 0);
    window.GetWindowPlacement(&placement);
    EXPECT_EQ(placement.rcNormalPosition.left, 10);
    // Nor do numbers beyond an int (read as the runtime wraps them, a window far off every screen)
    // or a rectangle without width or height.
    window.ShowWindow(SW_RESTORE);
    // In turn: a left and a bottom beyond an int, a rectangle turned inside out, one without width
    // and one without height.
    for (const char* text : {"1,1,99999999999,0,500,400", "1,1,10,10,500,-99999999999", "1,1,500,400,10,10",
                             "1,1,10,10,10,400", "1,1,10,10,500,10"}) {
        SCOPED_TRACE(text);
        app.WriteProfileString("WindowPos", "Probe", text);
        RetrieveWndSettings("WindowPos", "Probe", &window, 0, 0);
        window.GetWindowPlacement(&placement);
        // The rectangle of the last good text is still in force after every row.
        EXPECT_EQ(CRect(placement.rcNormalPosition), CRect(10, 10, 500, 400));
    }

    // Back to normal, so the show command saved below is 1.
    window.ShowWindow(SW_RESTORE);
    SaveWndSettings("WindowPos", "Saved", &window);
    // The same form that RetrieveWndSettings reads, so a saved text restores the window.
    EXPECT_EQ(app.GetProfileString("WindowPos", "Saved", ""), "1,1,10,10,500,400");
    window.DestroyWindow();
}

TEST(IdsDocFile, ADocumentInItsOwnFileRewritesItsHeaderInsteadOfAsking)
{
    TempDir dir;
    const std::string data = dir.file("own.ids");
    lw::test::DocPtr doc = lw::test::MakeDoc(ptByte, {8, 1, 8, 8}, -8, const_cast<char*>(data.c_str()));
    ASSERT_TRUE(doc);
    // The document works directly on this file, which is why its samples need no saving and only
    // the header can be out of date.
    ASSERT_EQ(doc->m_strDataFile, data.c_str());
    ::unlink(dir.file("own.ics").c_str());
    doc->SetModifiedFlag(TRUE);
    // The header was deleted just before, so the one found below must have been written by this
    // call.
    doc->UpdateModifiedFlag();
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(Exists(dir.file("own.ics")));

    // A document in memory keeps its flag.
    lw::test::DocPtr memory = lw::test::MakeDoc(ptByte, {8, 1, 8, 8});
    ASSERT_TRUE(memory);
    memory->SetModifiedFlag(TRUE);
    memory->UpdateModifiedFlag();
    EXPECT_TRUE(memory->IsModified());
}

TEST(IdsDocServices, TraceLinesGoToTheSinkByLevel)
{
    TempDir dir;
    const std::string path = dir.file("trace.txt");
    HANDLE sink = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(sink, INVALID_HANDLE_VALUE);
    hTraceSink = sink;
    // Lines up to this level are written: 3 is dropped and 2 passes.
    iLwTraceLevel = 2;
    LwTrace(3, "file.cpp", 12, "hidden %d", 1);
    LwTrace(2, "file.cpp", 34, "shown %s %d", "text", 7);
    // The sink is taken away before its handle is closed, so no later trace line goes to a closed
    // file.
    hTraceSink = nullptr;
    iLwTraceLevel = 0;
    ::CloseHandle(sink);
    const std::string text = lw::test::ReadFile(path);
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    // The line number is set right in five places, so 34 gets three spaces. Only the end is
    // compared, because more text stands before it.
    const std::string tail = "   34,file.cpp : shown text 7\n";
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // The first line end is the last character, so exactly one line was written.
    EXPECT_EQ(text.find('\n'), text.size() - 1);

    // Without a sink the line goes to the debugger, and level 0 passes even at trace level 0.
    lw::test::DebugCapture capture;
    LwTrace(0, "f.cpp", 1, "to the debugger");
    EXPECT_EQ(capture.Count("1,f.cpp : to the debugger\n"), 1u);
}

TEST(IdsDocServices, SerialPortsLeaveTheModemOut)
{
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, "hardware\\devicemap\\serialcomm", 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The length includes the terminating null, as REG_SZ values are stored with it.
    auto set = [&](const char* name, const char* port) {
        ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(port),
                         static_cast<DWORD>(std::strlen(port) + 1));
    };
    set("\\Device\\Serial0", "COM1");
    set("\\Device\\Serial1", "COM3");
    set("\\Device\\Serial2", "COM2");
    set("\\Device\\Serial3", "COM1");
    ::RegCloseKey(key);
    ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Ras\\Tapi Devices\\Unimodem", 0,
                                nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExA(key, "Address", 0, REG_SZ, reinterpret_cast<const BYTE*>("COM3"), 5);
    ::RegCloseKey(key);

    CStringArray ports;
    // The 1 leaves out the modem's port. Of the four entries COM1, COM3, COM2, COM1 the repeated
    // COM1 counts once and COM3 goes, which leaves two.
    GetComPorts(ports, 1);
    ASSERT_EQ(ports.GetSize(), 2);
    EXPECT_EQ(ports[0], "COM1");
    EXPECT_EQ(ports[1], "COM2");
    // Emptied first, so the next count is that of the second call alone.
    ports.RemoveAll();
    GetComPorts(ports, 0);
    EXPECT_EQ(ports.GetSize(), 3);
    EXPECT_EQ(GetRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Ras\\Tapi Devices\\Unimodem",
                                "Address", "none"),
              "COM3");
    // A key that does not exist gives the caller's default.
    EXPECT_EQ(GetRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nothing", "Address", "none"), "none");
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, "hardware");
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft");
}

TEST(IdsDocServices, ShellFileTypesAreTheUsersAndOnlyOursAreRemoved)
{
    // A path with a space, which has to be quoted in the Exec line, or it would be split into a
    // program and an argument.
    const std::string program = "/opt/qz/bin/Qz K7";
    ASSERT_EQ(lw::RegisterShellFileTypes(program.c_str()), S_OK);
    const std::string entryPath = static_cast<LPCTSTR>(lw::ShellDesktopEntryPath());
    const std::string mimePath = static_cast<LPCTSTR>(lw::ShellMimePackagePath());
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // The files are expected under this folder, so the test cannot go on without the variable.
    ASSERT_NE(dataHome, nullptr);
    EXPECT_EQ(entryPath.rfind(std::string(dataHome) + "/applications/", 0), 0u) << entryPath;
    EXPECT_EQ(mimePath.rfind(std::string(dataHome) + "/mime/packages/", 0), 0u) << mimePath;
    const std::string entry = lw::test::ReadFile(entryPath);
    EXPECT_NE(entry.find("Exec=\"/opt/qz/bin/Qz K7\" %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=application/x-ids-image-data;application/x-ics-image-comment;"
                         "application/x-image-series-list;image/tiff;image/bmp;video/x-msvideo;\n"),
              std::string::npos);
    EXPECT_EQ(entry.find("NoDisplay"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("Icon="), std::string::npos) << entry;
    const std::string mime = lw::test::ReadFile(mimePath);
    // The package's MIME types are the registration's own.
    EXPECT_EQ(mime, lw::test::ReadFile(QZ_SOURCE_DIR "/installer/desktop/qz-k7.xml"));
    EXPECT_NE(
        mime.find("<comment>Image Cytometry Standard Data File</comment>\n    <glob pattern=\"*.ids\"/>"),
        std::string::npos);
    EXPECT_NE(mime.find("<glob pattern=\"*.tsr\"/>"), std::string::npos);

    ASSERT_EQ(lw::UnregisterShellFileTypes(program.c_str()), S_OK);
    EXPECT_FALSE(Exists(entryPath));
    EXPECT_FALSE(Exists(mimePath));

    // An entry the user changed stays, and so does what was written before it.
    ASSERT_EQ(lw::RegisterShellFileTypes(program.c_str()), S_OK);
    lw::test::WriteFile(entryPath, lw::test::ReadFile(entryPath) + "Categories=Science;\n");
    // S_FALSE tells that the files were kept. The test then deletes them itself.
    EXPECT_EQ(lw::UnregisterShellFileTypes(program.c_str()), S_FALSE);
    EXPECT_TRUE(Exists(entryPath));
    EXPECT_TRUE(Exists(mimePath));
    ::unlink(entryPath.c_str());
    ::unlink(mimePath.c_str());
}

TEST(IdsDocServices, UnregistrationKeepsTheUseCountOfOtherInstallations)
{
    // Registered twice, as two installations would; the use count goes up with each call.
    ASSERT_EQ(lw::LumcoreRegisterServer(), S_OK);
    ASSERT_EQ(lw::LumcoreRegisterServer(), S_OK);
    EXPECT_EQ(lw::SharedLibraryUseCount(lw::kLumcoreUseKey), 2u);
    // The product's key: the viewer's when no main program stands beside the library.
    const CString product = GetAppFilePath().Find("QzK7Glance") >= 0 ? "Software\\Varnok\\QzK7Glance"
                                                                     : "Software\\Varnok\\Qz2000";
    HKEY key = nullptr;
    // Creates a settings key, so there is something for the unregistration to delete.
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, product + "\\View", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &key, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
    // The settings go at the first call already, although one use remains.
    EXPECT_EQ(lw::LumcoreUnregisterServer(), S_OK);
    EXPECT_EQ(lw::SharedLibraryUseCount(lw::kLumcoreUseKey), 1u);
    // The current user's settings are gone, with the parents they left empty.
    EXPECT_NE(::RegOpenKeyExA(HKEY_CURRENT_USER, product, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(lw::LumcoreUnregisterServer(), S_OK);
    EXPECT_EQ(lw::SharedLibraryUseCount(lw::kLumcoreUseKey), 0u);
}

TEST(IdsDocMenu, TheDataMenuRunsAndUpdatesItsCommandsThroughTheCommandTable)
{
    // Static, since the hooks and command functions capture nothing; calls is the log that the
    // check near the end compares as a whole.
    static std::vector<std::string> calls;
    static CView* active = nullptr;
    calls.clear();
    lw::LumcoreViewHooks views = lw::GetLumcoreViewHooks();
    views.activeView = [] { return active; };
    const lw::LumcoreViewHooks savedViews = lw::SetLumcoreViewHooks(views);
    constexpr UINT kTool = 45001, kChecked = 45002, kNobody = 40001;
    lw::CommandEntry tool;
    tool.first = kTool;
    tool.context = lw::CommandContext::ActiveView;
    tool.kind = RUNTIME_CLASS(CQuietView);
    tool.run = [](CCmdTarget* target, UINT id) {
        // The target is noted only when it is the active view, so a command sent elsewhere would
        // leave a different text.
        calls.push_back("run " + std::to_string(id) + (target == active ? " on the view" : ""));
    };
    tool.owner = "test";
    // A copy of the first entry with an update function added, so the two differ in that alone.
    lw::CommandEntry checked = tool;
    checked.first = kChecked;
    checked.update = [](CCmdTarget*, CCmdUI* ui) {
        calls.push_back("update " + std::to_string(ui->m_nID));
        ui->Enable(FALSE);
    };
    ASSERT_TRUE(lw::AddCommand(tool));
    ASSERT_TRUE(lw::AddCommand(checked));

    struct CProbeCmdUI : CCmdUI {
        // -1 means that Enable was never called, which neither 0 nor 1 could tell.
        int enabled = -1;
        void Enable(BOOL on = TRUE) override { enabled = on ? 1 : 0; }
    } ui;
    // Without an active view the entries are greyed and nothing runs.
    ui.m_nID = kTool;
    // A call with a CCmdUI asks for the state and one without it runs the command. With no view
    // the state is answered, greyed, while the run reports 0 for not handled.
    EXPECT_EQ(lw::DataMenuFunc(kTool, &ui), 1);
    EXPECT_EQ(ui.enabled, 0);
    EXPECT_EQ(lw::DataMenuFunc(kTool, nullptr), 0);
    CQuietView view;
    active = &view;
    EXPECT_EQ(lw::DataMenuFunc(kTool, nullptr), 1);
    // An entry without an update function is enabled as soon as its view is there.
    EXPECT_EQ(lw::DataMenuFunc(kTool, &ui), 1);
    EXPECT_EQ(ui.enabled, 1);
    ui.m_nID = kChecked;
    EXPECT_EQ(lw::DataMenuFunc(kChecked, &ui), 1);
    EXPECT_EQ(ui.enabled, 0) << "its update decides";
    // Nobody takes it: not handled, greyed.
    EXPECT_EQ(lw::DataMenuFunc(kNobody, nullptr), 0);
    ui.m_nID = kNobody;
    EXPECT_EQ(lw::DataMenuFunc(kNobody, &ui), 1);
    EXPECT_EQ(ui.enabled, 0);
    // One run and one update in all: the calls without a view and those for the unknown id reached
    // no function.
    EXPECT_EQ(calls, (std::vector<std::string>{"run 45001 on the view", "update 45002"}));
    // The view is a local object, and the command table and hooks outlast the test, so the three
    // are cleared in turn.
    active = nullptr;
    lw::RemoveCommand(kTool);
    lw::RemoveCommand(kChecked);
    lw::SetLumcoreViewHooks(savedViews);

    // The library's tools take every command of the menu but the hot spot, which has no filter,
    // and the point operations, which the program registers.
    HMENU menu = ::LoadMenuA(lw::LumcoreModule(), MAKEINTRESOURCE(136));
    ASSERT_NE(menu, nullptr);
    // These are tolerated as missing but not required to be, so the test holds whether or not the
    // program has registered them.
    const std::set<UINT> operations = {32771, 32773, 32785, 32786, 32787, 32788, 32789, 32790};
    std::vector<UINT> missing = lw::CheckMenuCommands(menu);
    // The hot spot has to be among the missing before it is filtered out below; what then remains
    // must be nothing.
    EXPECT_NE(std::find(missing.begin(), missing.end(), 32777u), missing.end());
    missing.erase(std::remove_if(missing.begin(), missing.end(),
                                 [&](UINT id) { return id == 32777 || operations.count(id); }),
                  missing.end());
    EXPECT_EQ(missing, std::vector<UINT>{});
    EXPECT_EQ(lw::UnhandledCommandReports(32777), 1u);
    ::DestroyMenu(menu);

    // The menu's resource holds the commands the router knows.
    HMENU data = ::LoadMenuA(lw::LumcoreModule(), MAKEINTRESOURCE(136));
    ASSERT_NE(data, nullptr);
    HMENU top = ::GetSubMenu(data, 0);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(::GetMenuItemCount(top), 6);
    char text[64] = {};
    ::GetMenuStringA(top, 32978, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&Laplace");
    ::GetMenuStringA(top, 32770, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&Histogram");
    ::DestroyMenu(data);
}

} // namespace

TEST_F(IdsDocTest, ANameFromTheTemplateGoesToTheUsersPicturesFolderWhenNoFolderIsKnown)
{
    const char* home = std::getenv("HOME");
    // Copied, because the pointer from getenv need not stay good once setenv changes the variable.
    const std::string oldHome = home ? home : "";
    ::setenv("HOME", dir.path().c_str(), 1);
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    // Without a known folder the name has to fall back to the user's pictures.
    tmpl->m_strFolder.Empty();
    // Asked for while HOME points to the temporary folder; HOME is put back before the checks, so
    // a failure cannot leave it changed.
    const CString next = tmpl->GetNextName(0);
    ::setenv("HOME", oldHome.c_str(), 1);
    // The test's settings folder holds no user-dirs file: the desktop's default name.
    const std::string images = dir.path() + "/Pictures/";
    EXPECT_EQ(std::string(next).rfind(images, 0), 0u) << static_cast<LPCSTR>(next);
    // Asking for the name has created the folder too, so a save can follow directly.
    EXPECT_TRUE(Exists(dir.path() + "/Pictures"));
}
// A record made on a worker thread gives a document of the GUI thread: its hidden window and its
// frame are made there, so neither dies with the worker nor is touched by it.
TEST_F(IdsDocTest, ARecordFromAWorkerMakesTheDocumentOnTheGuiThread)
{
    // Once with a frame and its view, once without.
    for (int flags : {0, static_cast<int>(s_DOCCREATESTRUCT::kNoFrame)}) {
        SCOPED_TRACE(flags);
        DOCCREATESTRUCT record("from a worker");
        record.flags = flags;
        // Written by the worker and read here, hence atomic.
        std::atomic<CLumwiseDoc*> doc{nullptr};
        std::atomic<bool> done{false};
        std::thread worker([&] {
            // The document is stored before done is set, so a reader that sees done also sees the
            // document.
            doc = IdsDocCreateDocument(&record);
            done = true;
        });
        // The creation is carried out on this thread, which therefore has to handle messages
        // meanwhile; joining at once would leave both threads waiting for each other.
        const bool finished = lw::test::PumpUntil([&] { return done.load(); });
        worker.join();
        ASSERT_TRUE(finished);
        ASSERT_NE(doc.load(), nullptr);
        // The window must belong to the thread of the test and not to the worker, which has ended
        // by now.
        EXPECT_EQ(::GetWindowThreadProcessId(doc.load()->m_hHiddenWnd, nullptr), ::GetCurrentThreadId());
        EXPECT_EQ(doc.load()->GetViewCount(), flags ? 0 : 1);
        EXPECT_TRUE(savedTexts.empty());
        doc.load()->OnCloseDocument();
    }
}
