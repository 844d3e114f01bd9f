// Text documents: line ends kept as the file has them, the wide tab stops of ICS headers, the
// stored window placement moved inside the client, the save question with "Save None", and the
// template's recent list.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "EditDoc.h"
#include "MainFrm.h"
#include "ProgramTestUtil.h"
#include "UserCommands.h"

#include "SaveFormat.h"
#include "SmallWindows.h"
#include "TempDir.h"
#include "VkPath.h"

#include "mfc/CEditView.h"
#include "mfc/CWinApp.h"
#include "mfc/appservices.h"
#include "mfc/qt_bridge.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Binary mode keeps each CR and LF as stored, which the line-end checks compare. A file that can't
// be opened reads as an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The stream closes on return, so the bytes are in the file before a document opens it.
void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The length is passed along, so a zero byte within the text would not cut the comparison short.
std::string Text(CEditView* view)
{
    const CString t = view->GetText();
    return std::string(t, static_cast<size_t>(t.GetLength()));
}

// Gives each test its own application, visible main frame, text template and temporary folder. The
// folder is a member, so it outlives TearDown, where documents with files in it are closed.
class TextDocumentTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzTextDocuments"};
    CMainFrame* frame = nullptr;
    CEditDocTemplate* tmpl = nullptr;
    lw::test::TempDir folder;

    void SetUp() override
    {
        frame = new CMainFrame;
        ASSERT_TRUE(
            frame->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(10, 20, 810, 620)));
        // Set before any document is opened, because the framework finds the parent for new
        // document frames through the main window.
        app.m_pMainWnd = frame;
        tmpl = new CEditDocTemplate;
        // The application owns the template from here on, so TearDown closes its documents but
        // doesn't delete it.
        app.AddDocTemplate(tmpl);
        // A null value deletes the entry, so a placement stored by an earlier test can't decide
        // where this test's windows open.
        app.WriteProfileString(qz::kTextDocSection, qz::kTextDocPosition, nullptr);
    }
    void TearDown() override
    {
        // The "Save None" answer is kept in a static that outlives the test. Left set, it would
        // suppress the save question in the tests that follow.
        CSaveAll::m_bSaveNone = FALSE;
        // Documents are closed while the main frame still exists, because their child windows live
        // inside it.
        tmpl->CloseAllDocuments(FALSE);
        app.m_pMainWnd = nullptr;
        if (::IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
        qz::ClearUserMessageMap();
    }
    // Writes the bytes to a file of that name and opens it through the template. Gives null if no
    // document was made or it is not a CEditDoc.
    CEditDoc* Open(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder.path() + "/" + name;
        WriteAll(path, bytes);
        return dynamic_cast<CEditDoc*>(tmpl->OpenDocumentFile(path.c_str()));
    }
};

} // namespace

TEST(TextLineEnds, TheFirstLineFeedDecidesAndTheConversionsRoundTrip)
{
    struct Case {
        const char* text;
        bool lineFeedEnds;
        const char* shown; // after LineFeedsToCrLf, when line-feed ends
    };
    // Only the first line feed counts. "a\nb\r\nc" begins with a bare one and is line-feed text
    // although a pair follows; "a\r\nb\nc" is not. Text without any line feed, with lone carriage
    // returns too, is not either.
    const Case cases[] = {
        {"", false, ""},
        {"no break", false, "no break"},
        {"a\r\nb\r\n", false, "a\r\nb\r\n"},
        {"a\nb\n", true, "a\r\nb\r\n"},
        {"\nstarts with one", true, "\r\nstarts with one"},
        {"a\nb\r\nc", true, "a\r\nb\r\r\nc"}, // mixed: the later pair survives the way back
        {"a\r\nb\nc", false, "a\r\nb\nc"},
        {"only\rcarriage\r", false, "only\rcarriage\r"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qz::HasLineFeedEnds(c.text), c.lineFeedEnds) << c.text;
        if (!c.lineFeedEnds)
            continue;
        const std::string shown = qz::LineFeedsToCrLf(c.text);
        EXPECT_EQ(shown, c.shown);
        // Each pair loses one carriage return on the way back: "a\r\nb\r\r\nc" becomes
        // "a\nb\r\nc", so the pair that was in the file is still there.
        EXPECT_EQ(qz::CrLfToLineFeeds(shown), c.text);
    }
}

TEST(TextPlacement, AStoredRectanglePartlyOutsideTheClientMovesInsideKeepingItsSize)
{
    const SIZE screen{1000, 800};
    const CRect client(0, 0, 600, 500);
    struct Case {
        // Left, top, right and bottom as fractions of the screen, not of the client: 0.4 of 1000
        // is 400.
        double f[4];
        CRect expected;
    };
    // Second row: 0.5 and 0.8 of 1000 give 500 to 800, moved left by 200 to end at the client's
    // 600. Fourth row: -50 plus 0.5 truncates to -49 while the right edge stays 150, hence the
    // width of 199; -80 and 80 give the height of 159 the same way.
    const Case cases[] = {
        {{0.1, 0.1, 0.4, 0.5}, CRect(100, 80, 400, 400)},        // inside: as stored
        {{0.5, 0.1, 0.8, 0.3}, CRect(300, 80, 600, 240)},        // past the right edge
        {{0.1, 0.5, 0.3, 0.75}, CRect(100, 300, 300, 500)},      // past the bottom
        {{-0.05, -0.1, 0.15, 0.1}, CRect(0, 0, 199, 159)},       // above and left (truncated towards 0)
        {{0.0, 0.0, 0.8, 0.75}, CRect(0, 0, 800, 600)},          // larger than the client: left/top win
        {{0.1005, 0.2, 0.2004, 0.3}, CRect(101, 160, 200, 240)}, // rounded half up
    };
    for (const Case& c : cases)
        EXPECT_EQ(qz::TextWindowRect(c.f, screen, &client), c.expected) << c.f[0] << " " << c.f[1];
    // Without a client the rectangle stays where it was stored.
    const double outside[4] = {0.9, 0.9, 1.2, 1.1};
    // 0.9 and 1.2 of 1000 give 900 to 1200, past the screen's own edge, and still nothing is
    // moved.
    EXPECT_EQ(qz::TextWindowRect(outside, screen, nullptr), CRect(900, 720, 1200, 880));
}

TEST_F(TextDocumentTest, CrLfAndLfFilesAreShownWithBreaksAndSavedWithTheirOwnEnds)
{
    const struct {
        const char* name;
        const char* file;
        const char* shown;
    } cases[] = {
        {"crlf.txt", "first\r\nsecond\r\n", "first\r\nsecond\r\n"},
        {"lf.txt", "first\nsecond\n\nlast", "first\r\nsecond\r\n\r\nlast"},
        {"mixed.txt", "a\nb\r\nc\n", "a\r\nb\r\r\nc\r\n"},
    };
    for (const auto& c : cases) {
        CEditDoc* doc = Open(c.name, c.file);
        ASSERT_NE(doc, nullptr) << c.name;
        CEditView* view = doc->GetEditView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(Text(view), c.shown) << c.name;
        // Converting the line ends for display must not count as an edit, or closing an untouched
        // file would ask to save it.
        EXPECT_FALSE(doc->IsModified());
        // Saved under another name, so the comparison can't be met by the bytes that Open wrote.
        const std::string copy = folder.path() + "/copy-" + c.name;
        ASSERT_TRUE(doc->OnSaveDocument(copy.c_str()));
        EXPECT_EQ(ReadAll(copy), c.file) << c.name;
        // The view keeps its own ends after the save.
        EXPECT_EQ(Text(view), c.shown);
        doc->OnCloseDocument();
    }
    // An edit typed into the view is written with line feeds again.
    CEditDoc* doc = Open("edit.txt", "one\ntwo\n");
    ASSERT_NE(doc, nullptr);
    CEditView* view = doc->GetEditView();
    // The view holds "one\r\ntwo\r\n", where both characters of a break count, so position 5 is
    // just before "two".
    view->GetEditCtrl().SetSel(5, 5);
    view->GetEditCtrl().ReplaceSel("2\r\nthree ", TRUE);
    const std::string edited = folder.path() + "/edited.txt";
    ASSERT_TRUE(doc->OnSaveDocument(edited.c_str()));
    // The break typed as CR LF and the ones converted at opening all end up as single line feeds,
    // because the file had line-feed ends when it was opened.
    EXPECT_EQ(ReadAll(edited), "one\n2\nthree two\n");
}

TEST_F(TextDocumentTest, IcsHeadersInAnyCaseGetWideTabStopsAndTextFilesTheDefault)
{
    // Where the character behind a leading tab stands, for each file name.
    auto tabX = [&](const char* name) {
        CEditDoc* doc = Open(name, "\tx\r\n");
        // An ASSERT can't be used in a lambda that returns a value, so the failure is recorded
        // here and -1 returned below.
        EXPECT_NE(doc, nullptr) << name;
        if (!doc)
            return -1;
        // Character 0 is the tab, so character 1 is the "x" that the tab pushes to the first stop.
        const int x = doc->GetEditView()->GetEditCtrl().PosFromChar(1).x;
        doc->OnCloseDocument();
        return x;
    };
    const int plain = tabX("plain.txt");
    // Where text without a tab begins. Subtracting it leaves the tab's width alone, without the
    // control's margin.
    const int noTab = [&] {
        CEditDoc* doc = Open("none.txt", "x\r\n");
        const int x = doc->GetEditView()->GetEditCtrl().PosFromChar(0).x;
        doc->OnCloseDocument();
        return x;
    }();
    EXPECT_GT(plain, noTab);
    for (const char* name : {"header.ics", "HEADER.ICS", "Mixed.IcS"}) {
        // If the default stop lay 40 pixels from the margin, the header's would have to lie 80
        // from it, give or take 2 for rounding dialog units to pixels.
        const int wide = tabX(name);
        // 64 dialog units against the default 32.
        EXPECT_NEAR(wide - noTab, 2 * (plain - noTab), 2) << name;
    }
    EXPECT_TRUE(qz::WantsHeaderTabStops("/a/b.Ics"));
    // Only the extension of the last path part counts, not one in a folder's name, and it has to
    // match as a whole.
    EXPECT_FALSE(qz::WantsHeaderTabStops("/a.ics/b"));
    EXPECT_FALSE(qz::WantsHeaderTabStops("/a/b.icsx"));
}

TEST_F(TextDocumentTest, ThePlacementIsStoredAtCloseAndAppliedAtTheNextOpen)
{
    CEditDoc* doc = Open("placed.txt", "text\r\n");
    ASSERT_NE(doc, nullptr);
    CFrameWnd* child = doc->GetEditView()->GetParentFrame();
    // Position and size are relative to the MDI client; left 30 with width 300 makes the right
    // edge 330 expected below.
    child->SetWindowPos(nullptr, 30, 40, 300, 200, SWP_NOZORDER);
    doc->OnCloseDocument();
    const CString stored = app.GetProfileString(qz::kTextDocSection, qz::kTextDocPosition, "");
    double f[4] = {};
    // All four fractions must parse; a placement stored in part would fail here.
    ASSERT_EQ(std::sscanf(stored, "%lf %lf %lf %lf", &f[0], &f[1], &f[2], &f[3]), 4) << stored;

    doc = Open("again.txt", "text\r\n");
    ASSERT_NE(doc, nullptr);
    CRect r;
    doc->GetEditView()->GetParentFrame()->GetWindowRect(&r);
    // GetWindowRect gives screen coordinates, while the placement was set in those of the MDI
    // client.
    CWnd::FromHandle(frame->m_hWndMDIClient)->ScreenToClient(&r);
    // An exact match: the trip through fractions written as text must not shift the window by a
    // pixel.
    EXPECT_EQ(r, CRect(30, 40, 330, 240));

    // A file that can't be opened makes no document.
    EXPECT_EQ(tmpl->OpenDocumentFile((folder.path() + "/missing.txt").c_str()), nullptr);
}

TEST_F(TextDocumentTest, SaveNoneClosesThisAndEveryFollowingModifiedDocumentWithoutQuestions)
{
    // Static, because the hook below is a lambda without captures and can reach only statics. The
    // list outlives the test and is therefore cleared first.
    static std::vector<std::string> asked;
    static int answer = CSaveAll::kCancel;
    asked.clear();
    lw::SaveFormatHooks saved = lw::GetSaveFormatHooks();
    // A copy of the current hooks with one member replaced, so the others keep working; the saved
    // set is put back at the end.
    lw::SaveFormatHooks hooks = saved;
    hooks.askSave = [](CLumwiseDoc*, const char* prompt) {
        asked.push_back(prompt);
        return answer;
    };
    lw::SetSaveFormatHooks(hooks);

    CEditDoc* first = Open("first.txt", "1\r\n");
    CEditDoc* second = Open("second.txt", "2\r\n");
    ASSERT_TRUE(first && second);
    // Unmodified: nothing is asked.
    EXPECT_TRUE(first->SaveModified());
    EXPECT_TRUE(asked.empty());
    first->SetModifiedFlag(TRUE);
    second->SetModifiedFlag(TRUE);
    // Cancel keeps it open; the question names the file.
    EXPECT_FALSE(first->SaveModified());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("first.txt"), std::string::npos) << asked[0];
    // The question holds the file's name without its folder.
    EXPECT_EQ(asked[0].find(folder.path()), std::string::npos) << asked[0];
    // Yes saves.
    answer = CSaveAll::kYes;
    // Sets text that differs from the file's "1", so the check of the file shows that answering
    // yes wrote it.
    first->GetEditView()->SetText("saved\r\n");
    EXPECT_TRUE(first->SaveModified());
    EXPECT_EQ(ReadAll(folder.path() + "/first.txt"), "saved\r\n");
    // Save None: this one and the next close without a question.
    first->SetModifiedFlag(TRUE);
    answer = CSaveAll::kSaveNone;
    // Cleared so that the count below covers only the two calls that follow.
    asked.clear();
    EXPECT_TRUE(first->SaveModified());
    EXPECT_TRUE(second->SaveModified());
    // Only the first document asked. Its answer set the shared flag, which let the second one
    // through.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(ReadAll(folder.path() + "/second.txt"), "2\r\n");
    lw::SetSaveFormatHooks(saved);
}

TEST_F(TextDocumentTest, TheTemplateTakesTextAndHeaderFilesAndKeepsItsOwnRecentList)
{
    CDocument* match = nullptr;
    // None of these files exists: the match goes by the extension alone, in any case.
    for (const char* name : {"/r/report.txt", "/r/cells.ics", "/r/CELLS.TXT"})
        EXPECT_EQ(tmpl->MatchDocType(name, match), CDocTemplate::yesAttemptNative) << name;
    // A foreign match is weaker than a native one, so a template that claims .ids as its own is
    // preferred over this one.
    EXPECT_EQ(tmpl->MatchDocType("/r/cells.ids", match), CDocTemplate::yesAttemptForeign);
    CString s;
    ASSERT_TRUE(tmpl->GetDocString(s, CDocTemplate::filterName));
    EXPECT_EQ(s, CString("Text Files (*.txt;*.ics)"));
    ASSERT_TRUE(tmpl->GetDocString(s, CDocTemplate::docName));
    EXPECT_EQ(s, CString("Text"));

    CLwRecentFileList* list = tmpl->GetRecentFileList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_strSection, CString("Recent Text Files"));
    CEditDoc* doc = Open("recent.txt", "r\r\n");
    ASSERT_NE(doc, nullptr);
    // Checked with ASSERT, because the next line reads the first entry.
    ASSERT_GT(list->GetCount(), 0);
    EXPECT_EQ((*list)[0], doc->GetPathName());
    // A path set without the list stays out of it.
    doc->SetPathName((folder.path() + "/elsewhere.txt").c_str(), FALSE);
    // The FALSE keeps the path from the list, so the first entry is still the file that was
    // opened.
    EXPECT_NE((*list)[0], doc->GetPathName());

    // What a user sees: a text window inside the workbench.
    CEditDoc* header = Open("picture.ics", "ics_version\t1.0\r\nfilename\tcells\r\nlayout\tparameters\t6\r\n"
                                           "layout\torder\tbits\tch\tx\ty\tz\r\n");
    ASSERT_NE(header, nullptr);
    header->GetEditView()->GetParentFrame()->SetWindowPos(nullptr, 20, 20, 520, 260, SWP_NOZORDER);
    // Paints what is still pending, so that the picture saved next shows the moved window.
    frame->UpdateWindow();
    EXPECT_TRUE(
        lw::ui::SaveWindowPng(frame->m_hWnd, (qz::test::PictureFolder() + "/text_document.png").c_str()));
}
