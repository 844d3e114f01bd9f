// Documents and views: titles and paths, the view list, opening and saving through Serialize and
// the reports of failures, the save question, command routing, and views as windows.

#include "UiTestUtil.h"

#include "TempDir.h"
#include "mfc/CArchive.h"
#include "mfc/CFile.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CView.h"
#include "mfc/afxwin.h"
#include "win32/debug.h"
#include "win32/file.h"
#include "win32/hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

// Answers message boxes with a fixed button and keeps their texts.
struct Boxes {
    int answer = IDOK;
    std::vector<std::string> texts;

    // The handler is given this object's address, so the object has to stay in place while it is
    // registered. The destructor clears the handler instead of putting an earlier one back, so two
    // of these must not overlap.
    Boxes() { lw::SetMessageBoxHandler(&Boxes::Handle, this); }
    ~Boxes() { lw::SetMessageBoxHandler(nullptr, nullptr); }
    static int Handle(HWND, const char* text, const char*, UINT, void* self)
    {
        auto* boxes = static_cast<Boxes*>(self);
        boxes->texts.push_back(text);
        return boxes->answer;
    }
};

// Restores the hooks a test sets.
struct HookScope {
    lw::DocumentHooks saved;
    // SetDocumentHooks swaps the whole table and returns the former one, so a hook the test leaves
    // out is unset until the scope ends rather than inherited.
    explicit HookScope(const lw::DocumentHooks& hooks) : saved(lw::SetDocumentHooks(hooks)) {}
    ~HookScope() { lw::SetDocumentHooks(saved); }
};

// A document whose content is one string, with switches that make Serialize throw at chosen
// moments: userCancel before a byte is written, failStore after the text has reached the file,
// failLoad after the text has been read. The deleted counter shows calls of DeleteContents, and
// the flag behind alive shows the destructor's run even when the object is gone, so that flag must
// outlive the document.
class CTextDoc : public CDocument
{
  public:
    CString text;
    bool failLoad = false;
    bool userCancel = false;
    bool failStore = false; // throws after the text is written
    int deleted = 0;
    bool* alive = nullptr;

    ~CTextDoc() override
    {
        if (alive)
            *alive = false;
    }
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            if (userCancel)
                AfxThrowUserException();
            ar << text;
            if (failStore) {
                ar.Flush(); // the text is in the file already
                AfxThrowArchiveException(CArchiveException::generic);
            }
        } else {
            ar >> text;
            if (failLoad)
                AfxThrowArchiveException(CArchiveException::badSchema);
        }
    }
    void DeleteContents() override
    {
        ++deleted;
        text.Empty();
    }
};

// Keeps what the document tells it: an OnUpdate becomes a line such as "update 7 from a view",
// where the number is the hint and the ending appears only for a non-null sender. The tests make
// these with new, because a view deletes itself when its window is destroyed.
class CLogView : public CView
{
  public:
    std::vector<std::string> log;
    bool* alive = nullptr;
    int draws = 0;

    CLogView() = default;
    ~CLogView() override
    {
        if (alive)
            *alive = false;
    }
    void OnDraw(CDC* pDC) override
    {
        ++draws;
        pDC->FillSolidRect(0, 0, 10, 10, RGB(255, 0, 0));
    }
    void OnUpdate(CView* pSender, LPARAM lHint, CObject*) override
    {
        log.push_back("update " + std::to_string(lHint) + (pSender ? " from a view" : ""));
    }
    using CView::OnActivateView;
};

TEST(Document, PathTitleAndTheHooksOfFramesAndRecentFiles)
{
    // Static because the hooks are lambdas without captures, which can reach only objects of
    // static storage; cleared so that a repeated run of the test starts empty.
    static std::vector<std::string> calls;
    calls.clear();
    lw::DocumentHooks hooks;
    hooks.updateFrameCounts = [](CDocument* d) { calls.push_back("frames " + std::string(d->GetTitle())); };
    hooks.addToRecentFileList = [](LPCTSTR p) { calls.push_back(std::string("mru ") + p); };
    HookScope scope(hooks);

    CTextDoc doc;
    // A document on the stack must not delete itself when its last view goes or when it is closed.
    doc.m_bAutoDelete = FALSE;
    EXPECT_TRUE(doc.GetTitle().IsEmpty());
    EXPECT_EQ(doc.GetDocTemplate(), nullptr);
    doc.SetTitle("Untitled");
    lw::test::TempDir dir;
    std::string file = dir.file("cells.lw");
    doc.SetPathName(file.c_str());
    EXPECT_STREQ(doc.GetPathName(), file.c_str());
    EXPECT_STREQ(doc.GetTitle(), "cells.lw");
    doc.SetPathName(file.c_str(), FALSE);
    // SetTitle gives the first entry. The first SetPathName takes the title from the file name,
    // hence "frames cells.lw", and then adds the path to the recent files; the second one, with
    // FALSE, sets the title again but adds no "mru" entry.
    EXPECT_EQ(calls, (std::vector<std::string>{"frames Untitled", "frames cells.lw", "mru " + file,
                                               "frames cells.lw"}));

    EXPECT_FALSE(doc.IsModified());
    doc.SetModifiedFlag();
    EXPECT_TRUE(doc.IsModified());
    // OnNewDocument resets the path and the modified flag and empties the contents through
    // DeleteContents, which accounts for the single count below.
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(doc.GetPathName().IsEmpty());
    EXPECT_EQ(doc.deleted, 1);
}

TEST(Document, ViewListUpdatesAndAutoDelete)
{
    bool alive = true;
    auto* doc = new CTextDoc;
    doc->alive = &alive;
    auto* a = new CLogView;
    auto* b = new CLogView;
    doc->AddView(a);
    doc->AddView(b);
    doc->AddView(a);
    EXPECT_EQ(a->GetDocument(), doc);
    std::vector<CView*> order;
    for (POSITION pos = doc->GetFirstViewPosition(); pos;)
        order.push_back(doc->GetNextView(pos));
    EXPECT_EQ(order, (std::vector<CView*>{a, b}));

    // The sender is left out of its own update: hint 7 reaches b alone, while hint 8 with a null
    // sender reaches both.
    doc->UpdateAllViews(a, 7);
    doc->UpdateAllViews(nullptr, 8);
    EXPECT_EQ(a->log, (std::vector<std::string>{"update 8"}));
    EXPECT_EQ(b->log, (std::vector<std::string>{"update 7 from a view", "update 8"}));

    // A view object without a window leaves its document when deleted; the last one closes it.
    delete a;
    EXPECT_TRUE(alive);
    // Taking the last view out of an auto-deleting document deletes the document, so doc dangles
    // from here on, while b lives on without a document and is still the test's to delete.
    doc->RemoveView(b);
    EXPECT_EQ(b->GetDocument(), nullptr);
    EXPECT_FALSE(alive) << "the document went with its last view";
    delete b;

    CTextDoc kept;
    kept.m_bAutoDelete = FALSE;
    auto* c = new CLogView;
    kept.AddView(c);
    delete c;
    EXPECT_EQ(kept.GetFirstViewPosition(), nullptr);
}

TEST(Document, SavedAndOpenedThroughSerialize)
{
    lw::test::TempDir dir;
    std::string file = dir.file("doc.bin");
    Boxes boxes;
    CTextDoc doc;
    doc.m_bAutoDelete = FALSE;
    doc.text = "pixels";
    doc.SetModifiedFlag();
    ASSERT_TRUE(doc.OnSaveDocument(file.c_str()));
    EXPECT_FALSE(doc.IsModified());
    // A short CString is archived as one length byte followed by its characters: 6 and "pixels"
    // make 7 bytes.
    EXPECT_EQ(lw::test::ReadFile(file), std::string("\x06pixels", 7));

    CTextDoc back;
    back.m_bAutoDelete = FALSE;
    ASSERT_TRUE(back.OnOpenDocument(file.c_str()));
    EXPECT_STREQ(back.text, "pixels");
    EXPECT_FALSE(back.IsModified());
    EXPECT_TRUE(boxes.texts.empty());

    // An empty file is an empty document.
    lw::test::WriteFile(dir.file("empty"), "");
    EXPECT_TRUE(back.OnOpenDocument(dir.file("empty").c_str()));
    EXPECT_TRUE(back.text.IsEmpty());
}

TEST(Document, FailuresAreReportedAndLeaveTheDocumentModified)
{
    lw::test::TempDir dir;
    Boxes boxes;
    CTextDoc doc;
    doc.m_bAutoDelete = FALSE;

    std::string missing = dir.file("missing.bin");
    EXPECT_FALSE(doc.OnOpenDocument(missing.c_str()));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find(missing + "\nCannot find this file."), std::string::npos) << boxes.texts[0];

    // A file whose contents are wrong: nothing of it stays.
    std::string file = dir.file("doc.bin");
    doc.text = "abc";
    ASSERT_TRUE(doc.OnSaveDocument(file.c_str()));
    doc.failLoad = true;
    int deletedBefore = doc.deleted;
    EXPECT_FALSE(doc.OnOpenDocument(file.c_str()));
    EXPECT_TRUE(doc.text.IsEmpty());
    // Two calls: the contents are emptied once before the load and again after it failed, since
    // Serialize had already filled text with "abc".
    EXPECT_EQ(doc.deleted, deletedBefore + 2);
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[1], "Unexpected file format.");

    doc.SetModifiedFlag();
    EXPECT_FALSE(doc.OnSaveDocument(dir.file("no/such/folder/doc.bin").c_str()));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(boxes.texts.size(), 3u);

    // The user already heard about a cancelled save.
    doc.userCancel = true;
    EXPECT_FALSE(doc.OnSaveDocument(file.c_str()));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(boxes.texts.size(), 3u);
}

namespace
{

// The names in a folder.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted because directory_iterator gives no particular order and the tests compare the whole
    // list; a temporary file left behind shows up as an extra name.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(Document, AFailedSaveLeavesTheOldFileAndNoTemporary)
{
    lw::test::TempDir dir;
    const std::string file = dir.file("doc.bin");
    lw::test::WriteFile(file, "old contents");
    Boxes boxes;
    CTextDoc doc;
    doc.m_bAutoDelete = FALSE;
    doc.text = "new contents";
    doc.failStore = true;
    doc.SetModifiedFlag();
    // failStore flushes the new text before it throws, so the old contents can survive only if the
    // save writes to another file and puts that in place at the end. The folder listing then shows
    // that the other file was removed.
    EXPECT_FALSE(doc.OnSaveDocument(file.c_str()));
    EXPECT_EQ(lw::test::ReadFile(file), "old contents");
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"doc.bin"});
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "An unexpected error occurred while writing " + file + ".");

    // Save As onto an existing file that fails keeps that file too.
    static std::string chosen;
    chosen = dir.file("other.bin");
    lw::test::WriteFile(chosen, "someone else's");
    lw::DocumentHooks hooks;
    hooks.promptFileName = [](CDocument*, CString& name, BOOL) -> BOOL {
        name = chosen.c_str();
        return TRUE;
    };
    HookScope scope(hooks);
    // A null path makes DoSave ask the hook for a name, and the hook gives the existing file.
    // failStore is still set, so the failure has to spare a file that this document never wrote.
    EXPECT_FALSE(doc.DoSave(nullptr));
    EXPECT_EQ(lw::test::ReadFile(chosen), "someone else's");
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"doc.bin", "other.bin"}));

    // A complete save replaces the file at once.
    doc.failStore = false;
    EXPECT_TRUE(doc.OnSaveDocument(file.c_str()));
    EXPECT_EQ(lw::test::ReadFile(file), std::string("\x0cnew contents", 13));
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"doc.bin", "other.bin"}));
}

TEST(Document, ASaveBeyondTheFileSizeLimitIsDiskFull)
{
    lw::test::TempDir dir;
    const std::string file = dir.file("doc.bin");
    const std::string old(100, 'o');
    lw::test::WriteFile(file, old);
    // In a child, so the limit binds nothing else; it answers through its exit code.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The failures add up as bits, so the exit code names each check that failed: 6 would mean
        // that the document was no longer modified (2) and that the prompt was wrong (4). The sum
        // is at most 31, which keeps 100 free for a limit that could not be set.
        int failures = 0;
        // Soft and hard limit are both 4096 bytes: the old file of 100 bytes fits, the 100000
        // characters saved below do not.
        struct rlimit limit {
            4096, 4096
        };
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(100);
        Boxes boxes;
        CTextDoc doc;
        doc.m_bAutoDelete = FALSE;
        doc.text = CString('x', 100000);
        doc.SetModifiedFlag();
        failures += doc.OnSaveDocument(file.c_str()) ? 1 : 0;
        failures += doc.IsModified() ? 0 : 2;
        failures += boxes.texts == std::vector<std::string>{"Destination disk drive is full: " + file +
                                                            " was not saved."}
                        ? 0
                        : 4;
        failures += lw::test::ReadFile(file) == old ? 0 : 8;
        failures += FolderEntries(dir.path()) == std::vector<std::string>{"doc.bin"} ? 0 : 16;
        // _exit runs no destructors, so the child does not remove the temporary folder that the
        // parent still needs, and it does not go on with the parent's other tests.
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Passing the size limit raises SIGXFSZ, which ends a process by default; a child killed that
    // way fails here with the signal's number instead of giving an exit code.
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 saved, 2 not modified, 4 wrong prompt, 8 old file changed, "
                                         "16 temporary left";
}

TEST(Document, SaveModifiedAsksAndFollowsTheAnswer)
{
    lw::test::TempDir dir;
    std::string file = dir.file("asked.bin");
    struct Case {
        int answer;
        bool withPath;
        BOOL result;
        bool saved;
    } cases[] = {
        {IDCANCEL, true, FALSE, false},
        {IDNO, true, TRUE, false},
        {IDYES, true, TRUE, true},
        {IDYES, false, FALSE, false}, // no name and no file dialog: the save fails loudly
    };
    // Cancel stops the caller, No lets it go on without a save, and Yes lets it go on only if the
    // save succeeds. A document that was not saved stays modified, after No as well.
    for (const Case& c : cases) {
        ::DeleteFileA(file.c_str());
        Boxes boxes;
        boxes.answer = c.answer;
        CTextDoc doc;
        doc.m_bAutoDelete = FALSE;
        EXPECT_TRUE(doc.SaveModified()) << "an unmodified document is not asked about";
        EXPECT_TRUE(boxes.texts.empty());
        doc.SetTitle("Cells");
        if (c.withPath)
            doc.SetPathName(file.c_str(), FALSE);
        doc.SetModifiedFlag();
        EXPECT_EQ(doc.SaveModified(), c.result) << c.answer;
        ASSERT_EQ(boxes.texts.size(), 1u);
        // SetPathName has replaced the title "Cells" with the file name, which is why the question
        // differs between the cases.
        EXPECT_EQ(boxes.texts[0], c.withPath ? "Save changes to asked.bin?" : "Save changes to Cells?");
        EXPECT_EQ(::GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES, c.saved) << c.answer;
        EXPECT_EQ(doc.IsModified(), !c.saved);
    }
}

TEST(Document, SaveAsTakesTheNameTheUserGivesAndCommandsReachTheDocument)
{
    lw::test::TempDir dir;
    static std::string given;
    static std::string proposed;
    given = dir.file("chosen.bin");
    lw::DocumentHooks hooks;
    hooks.promptFileName = [](CDocument*, CString& name, BOOL bReplace) -> BOOL {
        proposed = static_cast<LPCTSTR>(name);
        if (!bReplace)
            return FALSE;
        name = given.c_str();
        return TRUE;
    };
    HookScope scope(hooks);
    Boxes boxes;

    CTextDoc doc;
    doc.m_bAutoDelete = FALSE;
    doc.SetTitle("a/b:c");
    doc.text = "x";
    doc.SetModifiedFlag();
    EXPECT_FALSE(doc.DoSave(nullptr, FALSE)) << "cancelled";
    EXPECT_TRUE(doc.IsModified());

    // ID_FILE_SAVE through a view's command routing: no path yet, so the name is asked for.
    auto* view = new CLogView;
    doc.AddView(view);
    EXPECT_TRUE(view->OnCmdMsg(ID_FILE_SAVE, CN_COMMAND, nullptr, nullptr));
    // The characters / and : cannot stand in a Windows file name and are dropped, so the title
    // "a/b:c" is proposed as "abc".
    EXPECT_EQ(proposed, "abc");
    EXPECT_STREQ(doc.GetPathName(), given.c_str());
    EXPECT_STREQ(doc.GetTitle(), "chosen.bin");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(lw::test::ReadFile(given), "\x01x");

    // Save As proposes the current path; a second Save writes there without asking.
    proposed.clear();
    doc.text = "yz";
    EXPECT_TRUE(doc.OnCmdMsg(ID_FILE_SAVE, CN_COMMAND, nullptr, nullptr));
    EXPECT_TRUE(proposed.empty());
    EXPECT_EQ(lw::test::ReadFile(given), "\x02yz");
    EXPECT_TRUE(doc.OnCmdMsg(ID_FILE_SAVE_AS, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(proposed, given);
    EXPECT_FALSE(view->OnCmdMsg(0x7000, CN_COMMAND, nullptr, nullptr));
    delete view;
    EXPECT_TRUE(boxes.texts.empty());
}

TEST(Document, ACompoundFileSwitchIsKept)
{
    COleDocument doc;
    doc.m_bAutoDelete = FALSE;
    EXPECT_FALSE(doc.m_bCompoundFile);
    doc.EnableCompoundFile();
    EXPECT_TRUE(doc.m_bCompoundFile);
    EXPECT_TRUE(doc.IsKindOf(RUNTIME_CLASS(CDocument)));
}

TEST(View, AViewWindowJoinsItsDocumentDrawsAndDiesWithItsWindow)
{
    CWnd parent;
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
    bool docAlive = true;
    bool viewAlive = true;
    auto* doc = new CTextDoc;
    doc->alive = &docAlive;
    auto* view = new CLogView;
    view->alive = &viewAlive;
    CCreateContext context;
    // The context is how a view learns its document during creation: Create joins the view to
    // m_pCurrentDoc, so no AddView call is needed.
    context.m_pCurrentDoc = doc;
    ASSERT_TRUE(view->Create(nullptr, "view", WS_VISIBLE, CRect(0, 0, 50, 50), &parent, 1, &context));
    EXPECT_EQ(view->GetDocument(), doc);
    EXPECT_TRUE(view->GetStyle() & WS_CLIPSIBLINGS);

    view->Invalidate();
    view->UpdateWindow();
    EXPECT_GE(view->draws, 1);

    view->SendMessage(WM_INITIALUPDATE);
    // The initial update arrives as OnUpdate with hint 0 and no sender, hence the line without an
    // ending.
    EXPECT_EQ(view->log, (std::vector<std::string>{"update 0"}));
    view->OnActivateView(TRUE, view, nullptr);

    // Destroying the window deletes the C++ view, and losing its last view deletes the document,
    // so neither pointer may be used afterwards; the flags live on the test's stack and can still
    // be read.
    view->DestroyWindow();
    EXPECT_FALSE(viewAlive);
    EXPECT_FALSE(docAlive);
    parent.DestroyWindow();
}

TEST(View, ClosingTheDocumentDestroysItsViews)
{
    static int destroyedFrames = 0;
    lw::DocumentHooks hooks;
    hooks.destroyFrame = [](CFrameWnd*) { ++destroyedFrames; };
    HookScope scope(hooks);

    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    bool docAlive = true;
    bool aAlive = true;
    bool bAlive = true;
    auto* doc = new CTextDoc;
    doc->alive = &docAlive;
    CCreateContext context;
    context.m_pCurrentDoc = doc;
    auto* a = new CLogView;
    a->alive = &aAlive;
    auto* b = new CLogView;
    b->alive = &bAlive;
    ASSERT_TRUE(a->Create(nullptr, "a", WS_VISIBLE, CRect(0, 0, 50, 50), &parent, 1, &context));
    ASSERT_TRUE(b->Create(nullptr, "b", WS_VISIBLE, CRect(50, 0, 100, 50), &parent, 2, &context));
    EXPECT_TRUE(doc->CanCloseFrame(nullptr)) << "unmodified";

    // OnCloseDocument destroys the view windows and then, with no view left, the document. The
    // parent is a plain CWnd and no frame, so there is nothing to hand to the destroyFrame hook.
    doc->OnCloseDocument();
    EXPECT_FALSE(aAlive);
    EXPECT_FALSE(bAlive);
    EXPECT_FALSE(docAlive);
    EXPECT_EQ(destroyedFrames, 0) << "views without frames are destroyed themselves";
    parent.DestroyWindow();
}

TEST(Document, MissingHooksAreReportedAndTheDocumentActsAsWithoutFrames)
{
    HookScope scope(lw::DocumentHooks{});
    auto reports = [](const char* member) {
        return lw::MissingHookReports((std::string("DocumentHooks::") + member).c_str());
    };
    // Earlier tests may have raised these counts, so they are read before the first action and
    // only the differences are checked.
    const unsigned frames = reports("updateFrameCounts"), mru = reports("addToRecentFileList");
    const unsigned prompt = reports("promptFileName"), destroy = reports("destroyFrame");
    const unsigned viewGone = reports("viewDestroyed");

    CFrameWnd* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "frame", WS_OVERLAPPEDWINDOW));
    bool docAlive = true, viewAlive = true;
    auto* doc = new CTextDoc;
    doc->alive = &docAlive;
    doc->SetTitle("cells");
    EXPECT_GT(reports("updateFrameCounts"), frames);
    lw::test::TempDir dir;
    doc->SetPathName(dir.file("cells.lw").c_str());
    EXPECT_EQ(reports("addToRecentFileList"), mru + 1);

    // Save As without a file dialog fails, as documented, and says which hook is missing.
    SetLastError(0);
    EXPECT_FALSE(doc->DoSave(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
    EXPECT_EQ(reports("promptFileName"), prompt + 1);

    // Closing without the frame hook destroys the view itself; the frame stays.
    CCreateContext context;
    context.m_pCurrentDoc = doc;
    auto* view = new CLogView;
    view->alive = &viewAlive;
    ASSERT_TRUE(
        view->Create(nullptr, "view", WS_VISIBLE, CRect(0, 0, 50, 50), frame, AFX_IDW_PANE_FIRST, &context));
    doc->OnCloseDocument();
    EXPECT_FALSE(viewAlive);
    EXPECT_FALSE(docAlive);
    EXPECT_EQ(reports("destroyFrame"), destroy + 1);
    EXPECT_EQ(reports("viewDestroyed"), viewGone + 1);
    EXPECT_TRUE(IsWindow(frame->m_hWnd));
    frame->DestroyWindow();
}

TEST(Document, TheLibraryInstallsAllButTheProgramsDocumentHooks)
{
    std::vector<std::string> missing = lw::MissingHooks();
    // rfind with position 0 tests for a prefix, so this keeps the document hooks and drops the
    // names of other tables. The check needs the hooks as they were installed at the start, which
    // is why the tests above put them back through HookScope.
    std::erase_if(missing, [](const std::string& name) { return name.rfind("DocumentHooks::", 0) != 0; });
    EXPECT_EQ(missing, (std::vector<std::string>{"DocumentHooks::addToRecentFileList",
                                                 "DocumentHooks::promptFileName"}));
}

} // namespace
