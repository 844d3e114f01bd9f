// The common file dialogs and CFileDialog, driven through Qt's file dialog while it runs: names
// typed, file types picked, OK and Cancel pressed; the results, the hook's messages and the errors.

#include "DlgTestUtil.h"
#include "FileListClick.h"
#include "RealKeys.h"
#include "TempDir.h"
#include "UiTestUtil.h"
#include "data/dlgres.h"

#include "mfc/CFileDialog.h"
#include "mfc/CWinApp.h"
#include "mfc/commdlg.h"
#include "mfc/qt_bridge.h"
#include "mfc/windlg.h"
#include "win32/debug.h"
#include "win32/file.h"
#include "win32/handle.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Step = std::function<bool(QFileDialog*)>;

// The file dialog is looked for below the top-level widgets, since findChild searches descendants
// and not the widget itself: here the dialog sits inside a window of the layer. Both the window
// and the dialog must be visible, so a hidden or closing one does not count. The answer is null
// while none runs, which Driver takes as a reason to wait.
QFileDialog* RunningDialog()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (auto* fd = top->findChild<QFileDialog*>(); fd && fd->isVisible())
            return fd;
    }
    return nullptr;
}

// Acts on the file dialog while it runs, from a timer of the GUI thread: one step after the other,
// a step answering false is tried again at the next tick. A dialog still running after the time-out
// is cancelled, so that a failing test ends.
class Driver
{
  public:
    // Build the driver before the call that opens the dialog. That call blocks in its own event
    // loop, and the timer started here fires from that loop, which is how the steps run while the
    // test's thread is still inside the call. The timer's lambda holds this object's address, so
    // the driver must not be moved or copied.
    explicit Driver(std::vector<Step> steps) : m_steps(std::move(steps))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start();
    }
    bool Done() const { return m_next == m_steps.size(); }
    bool TimedOut() const { return m_timedOut; }

  private:
    void Tick()
    {
        QFileDialog* fd = RunningDialog();
        if (!fd)
            return;
        // Ticks count only while a dialog is visible, so a slow start uses up none of the time. A
        // thousand ticks of 10 ms give the steps about ten seconds; reject then ends the dialog as
        // Cancel would, and the blocked call returns to the test.
        if (++m_ticks > 1000) {
            m_timedOut = true;
            m_timer.stop();
            fd->reject();
            return;
        }
        // At most one step advances per tick, which lets the dialog handle its events between two
        // steps. The index moves only when the step answers true, so a step may be called many
        // times and has to bear repetition until it succeeds.
        if (m_next < m_steps.size() && m_steps[m_next](fd))
            ++m_next;
        // Stopping here keeps a finished driver from touching the next dialog when a test makes
        // several drivers in one scope. It also ends the time-out, so the last step should be one
        // that closes the dialog, or one that keeps answering false.
        if (Done())
            m_timer.stop();
    }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    int m_ticks = 0;
    bool m_timedOut = false;
    QTimer m_timer;
};

// Replaces the whole content of the name box instead of adding to it, so a name proposed by the
// dialog needs no clearing first. The box is found by the object name that Qt's own dialog gives
// it; when it is not found, the step is repeated until the time-out.
Step Type(const std::string& text)
{
    return [text](QFileDialog* fd) {
        auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit)
            return false;
        edit->setText(QString::fromStdString(text));
        return true;
    };
}

// Looks a button up by its role, because the label of the accepting button depends on the kind of
// dialog and on the language. The first button of the role is taken; null means that the dialog
// has no such button, as with Help when OFN_SHOWHELP is not set.
QPushButton* ButtonOf(QFileDialog* fd, QDialogButtonBox::ButtonRole role)
{
    auto* box = fd->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!box)
        return nullptr;
    for (QAbstractButton* b : box->buttons()) {
        if (box->buttonRole(b) == role)
            return qobject_cast<QPushButton*>(b);
    }
    return nullptr;
}

// As a user clicks it: only when it is enabled.
Step Press(QDialogButtonBox::ButtonRole role)
{
    // A disabled or absent button answers false, so the driver waits for it instead of failing. An
    // OK that stays disabled therefore shows up as a time-out, not as a click without effect.
    return [role](QFileDialog* fd) {
        QPushButton* b = ButtonOf(fd, role);
        if (!b || !b->isEnabled())
            return false;
        b->click();
        return true;
    };
}

Step Ok()
{
    return Press(QDialogButtonBox::AcceptRole);
}

Step Cancel()
{
    return Press(QDialogButtonBox::RejectRole);
}

// The index counts from 0, whereas nFilterIndex counts from 1: PickType(1) chooses "Data" of
// Record's filters, and the call reports 2.
Step PickType(int index)
{
    return [index](QFileDialog* fd) {
        auto* combo = fd->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        if (!combo || index >= combo->count())
            return false;
        combo->setCurrentIndex(index);
        return true;
    };
}

// The step counts as done after one run, whatever happened in f. An ASSERT inside f leaves only f,
// so the steps after it still run and can close the dialog.
Step Do(std::function<void(QFileDialog*)> f)
{
    return [f](QFileDialog* fd) {
        f(fd);
        return true;
    };
}

std::string NameText(QFileDialog* fd)
{
    auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return edit ? edit->text().toStdString() : std::string();
}

// The caption of the window of the layer that holds the dialog.
std::string Caption(QFileDialog* fd)
{
    char text[64] = {};
    GetWindowTextA(lw::WindowOfWidget(fd), text, sizeof text);
    return text;
}

// Counts from 0 like PickType; -1 stands for a dialog without the type box.
int TypeIndex(QFileDialog* fd)
{
    auto* combo = fd->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    return combo ? combo->currentIndex() : -1;
}

struct Boxes {
    std::vector<std::string> texts;
    std::vector<UINT> types;
    std::vector<int> answers; // taken in order; IDOK when used up
    static int Handle(HWND, const char* text, const char*, UINT type, void* ctx)
    {
        auto* b = static_cast<Boxes*>(ctx);
        b->texts.push_back(text);
        b->types.push_back(type);
        if (b->answers.empty())
            return IDOK;
        // Taken from the front, so a test lists its answers in the order in which the questions
        // will come.
        int a = b->answers.front();
        b->answers.erase(b->answers.begin());
        return a;
    }
};

class FileDialogs : public ::testing::Test
{
  protected:
    // The files are made anew for each test in its own folder. "plain" has no extension on
    // purpose: the tests of patterns and of the default extension need such a name.
    void SetUp() override
    {
        m_old = lw::SetMessageBoxHandler(&Boxes::Handle, &boxes);
        for (const char* n : {"a.txt", "b.txt", "c.dat", "plain"})
            lw::test::WriteFile(dir.file(n), "x");
    }
    void TearDown() override { lw::SetMessageBoxHandler(m_old, nullptr); }

    // A record for dir with the filters "Text" (*.txt), "Data" (*.dat;*.DAT) and "All" (*.*).
    OPENFILENAMEA Record(DWORD flags)
    {
        // The record points into the fixture's own buffers, so a second call in the same test
        // starts with the path that the first one left in file. Tests that want an empty name box
        // therefore set file[0] to null before they reuse it.
        OPENFILENAMEA o{};
        o.lStructSize = sizeof o;
        // Pairs of label and pattern, each ended by a null. The null that C++ adds to the literal
        // comes after the last written one and makes the double null that ends the list.
        o.lpstrFilter = "Text\0*.txt\0Data\0*.dat;*.DAT\0All\0*.*\0";
        o.nFilterIndex = 1;
        o.lpstrFile = file;
        o.nMaxFile = sizeof file;
        o.lpstrFileTitle = title;
        o.nMaxFileTitle = sizeof title;
        o.lpstrInitialDir = dir.path().c_str();
        o.Flags = flags | OFN_EXPLORER;
        return o;
    }

    lw::test::TempDir dir;
    Boxes boxes;
    char file[1024] = {};
    char title[64] = {};

  private:
    lw::MessageBoxHandler m_old = nullptr;
};

TEST_F(FileDialogs, OpenOneFile)
{
    OPENFILENAMEA o = Record(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
    std::string caption;
    Driver d({Do([&](QFileDialog* fd) { caption = Caption(fd); }), Type("a.txt"), Ok()});
    ASSERT_TRUE(GetOpenFileNameA(&o));
    EXPECT_EQ(caption, "Open");
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    std::string path = dir.file("a.txt");
    EXPECT_EQ(std::string(file), path);
    // Both offsets count from the start of the full path: the name "a.txt" takes its last 5
    // characters, and the extension "txt", without its dot, the last 3.
    EXPECT_EQ(o.nFileOffset, path.size() - 5);
    EXPECT_EQ(o.nFileExtension, path.size() - 3);
    EXPECT_STREQ(title, "a.txt");
    EXPECT_EQ(o.nFilterIndex, 1u);
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(FileDialogs, SeveralFilesComeAsFolderAndNames)
{
    OPENFILENAMEA o = Record(OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT);
    Driver d({Type("\"a.txt\" \"b.txt\""), Ok()});
    ASSERT_TRUE(GetOpenFileNameA(&o));
    // The length is given because the text holds nulls: one after the folder, "a.txt" with its
    // null, "b.txt" with its null and the closing one make 1 + 6 + 6 + 1 = 14 bytes. The first
    // name thus begins one past the folder's length.
    std::string expected = dir.path() + std::string("\0a.txt\0b.txt\0\0", 14);
    EXPECT_EQ(std::string(file, expected.size()), expected);
    EXPECT_EQ(o.nFileOffset, dir.path().size() + 1);

    // One file of a multi-selection: its full path, and the list ends there.
    std::memset(file, 'z', sizeof file);
    file[0] = '\0';
    Driver one({Type("a.txt"), Ok()});
    ASSERT_TRUE(GetOpenFileNameA(&o));
    std::string single = dir.file("a.txt");
    EXPECT_EQ(std::string(file, single.size() + 2), single + std::string("\0\0", 2));
}

TEST_F(FileDialogs, CFileDialogWalksTheChosenFiles)
{
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, "Text (*.txt)|*.txt||");
    dlg.m_ofn.lpstrInitialDir = dir.path().c_str();
    Driver d({Type("\"b.txt\" \"a.txt\""), Ok()});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    std::vector<std::string> paths;
    for (POSITION pos = dlg.GetStartPosition(); pos;)
        paths.push_back(static_cast<const char*>(dlg.GetNextPathName(pos)));
    // The paths come in the order in which the names were typed, b before a, and GetNextPathName
    // sets the position to null after the last one, which ends the loop.
    EXPECT_EQ(paths, (std::vector<std::string>{dir.file("b.txt"), dir.file("a.txt")}));

    // The same object runs a second time, so the two names of the first run must not show up in
    // the new walk.
    Driver one({Type("b.txt"), Ok()});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    paths.clear();
    for (POSITION pos = dlg.GetStartPosition(); pos;)
        paths.push_back(static_cast<const char*>(dlg.GetNextPathName(pos)));
    EXPECT_EQ(paths, (std::vector<std::string>{dir.file("b.txt")}));
}

TEST_F(FileDialogs, FilterIndexInAndOut)
{
    struct Case {
        DWORD in;
        int shown; // the file type shown at the start (0-based)
        int picked;
        DWORD out;
    };
    // The first case passes a valid index through: 2 shows entry 1 and comes back as 2. An index
    // of 0 or one beyond the three filters, such as 9, shows the first entry. A picked entry comes
    // back plus one, so picking 2 gives 3. A picked value of -1 means that the user leaves the
    // type alone.
    for (const Case& c : {Case{2, 1, -1, 2}, Case{0, 0, -1, 1}, Case{9, 0, 2, 3}, Case{1, 0, 1, 2}}) {
        SCOPED_TRACE(c.in);
        OPENFILENAMEA o = Record(0);
        o.nFilterIndex = c.in;
        file[0] = '\0';
        int shown = -1;
        std::vector<Step> steps{Do([&](QFileDialog* fd) { shown = TypeIndex(fd); })};
        if (c.picked >= 0)
            steps.push_back(PickType(c.picked));
        steps.push_back(Type("a.txt"));
        steps.push_back(Ok());
        Driver d(steps);
        ASSERT_TRUE(GetOpenFileNameA(&o));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(o.nFilterIndex, c.out);
    }
}

TEST_F(FileDialogs, PatternsMatchWithoutRegardToCase)
{
    // With multi-selection Qt takes only typed names that its list shows under the current type.
    lw::test::WriteFile(dir.file("UPPER.TXT"), "x");
    struct Case {
        DWORD index;
        const char* typed;
    };
    // The first case needs *.txt to match upper case. The second needs *.* to match a name without
    // any dot, as on Windows, where the pattern means all files and does not ask for an extension.
    for (const Case& c : {Case{1, "UPPER.TXT"}, Case{3, "plain"}}) {
        SCOPED_TRACE(c.typed);
        OPENFILENAMEA o = Record(OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST);
        o.nFilterIndex = c.index;
        file[0] = '\0';
        Driver d({Type(c.typed), Ok()});
        ASSERT_TRUE(GetOpenFileNameA(&o));
        EXPECT_EQ(std::string(file), dir.file(c.typed));
    }
}

TEST_F(FileDialogs, ATypeChangeLeavesTheTypedName)
{
    // Renaming to the new type's extension is the hook's business, as on Windows.
    OPENFILENAMEA o = Record(0);
    std::string after;
    Driver d({Type("new.txt"), PickType(1), Do([&](QFileDialog* fd) { after = NameText(fd); }), Ok()});
    ASSERT_TRUE(GetSaveFileNameA(&o));
    EXPECT_EQ(after, "new.txt");
    EXPECT_EQ(std::string(file), dir.file("new.txt"));
    EXPECT_EQ(o.nFilterIndex, 2u);
}

TEST_F(FileDialogs, TypedNamesAreFoundFromTheCurrentFolder)
{
    // The file-name box wins over the list's selection; "~" is the home folder; a folder is opened.
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    // Copied into a string, because setenv may make the pointer that getenv returned invalid.
    std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", dir.file("sub").c_str(), 1);
    struct Case {
        std::string typed;
        std::string result;
    };
    // With HOME set to the folder "sub", "~/home.txt" has to lead there. The second case goes
    // through "sub" and back up, and the result comes without the "..". An absolute path is taken
    // as it stands.
    for (const Case& c :
         {Case{"~/home.txt", dir.file("sub/home.txt")}, Case{"sub/../x.txt", dir.file("x.txt")},
          Case{dir.file("abs.txt"), dir.file("abs.txt")}}) {
        SCOPED_TRACE(c.typed);
        OPENFILENAMEA o = Record(0);
        file[0] = '\0';
        // a.txt is selected before the name is typed, so a dialog that went by its list's
        // selection would answer a.txt and fail the test.
        Driver d({Do([](QFileDialog* fd) { fd->selectFile(QStringLiteral("a.txt")); }), Type(c.typed), Ok()});
        ASSERT_TRUE(GetSaveFileNameA(&o));
        EXPECT_EQ(std::string(file), c.result);
    }
    setenv("HOME", oldHome.c_str(), 1);

    OPENFILENAMEA o = Record(0);
    std::string folder;
    // The first OK finds a folder in the name box, so it opens the folder and leaves the dialog
    // running. "in.txt" is then looked up from there, which gives sub/in.txt.
    Driver d({Type("sub"), Ok(),
              Do([&](QFileDialog* fd) { folder = fd->directory().absolutePath().toStdString(); }),
              Type("in.txt"), Ok()});
    ASSERT_TRUE(GetSaveFileNameA(&o));
    EXPECT_EQ(folder, dir.file("sub"));
    EXPECT_EQ(std::string(file), dir.file("sub/in.txt"));
}

TEST_F(FileDialogs, DefaultExtension)
{
    struct Case {
        bool save;
        const char* typed;
        const char* result;
        bool different;
    };
    // "report" has no extension and gets the default one. "report.dat" keeps its own and sets the
    // flag, while "report.TXT" does not, as case is ignored. When opening, "plain" exists under
    // just that name and is taken unchanged, whereas "a" does not exist and is found as "a.txt".
    for (const Case& c :
         {Case{true, "report", "report.txt", false}, Case{true, "report.dat", "report.dat", true},
          Case{true, "report.TXT", "report.TXT", false}, Case{false, "plain", "plain", true},
          Case{false, "a", "a.txt", false}}) {
        SCOPED_TRACE(c.typed);
        OPENFILENAMEA o = Record(0);
        o.lpstrDefExt = "txt";
        file[0] = '\0';
        Driver d({Type(c.typed), Ok()});
        ASSERT_TRUE(c.save ? GetSaveFileNameA(&o) : GetOpenFileNameA(&o));
        EXPECT_EQ(std::string(file), dir.file(c.result));
        EXPECT_EQ((o.Flags & OFN_EXTENSIONDIFFERENT) != 0, c.different);
    }
}

TEST_F(FileDialogs, OverwritePrompt)
{
    // No: the dialog stays and the user cancels; Yes: the file is taken.
    OPENFILENAMEA o = Record(OFN_OVERWRITEPROMPT);
    // A refused question does not end the call: the dialog keeps running, so the steps need a
    // Cancel after the OK, and the call answers FALSE because of that Cancel.
    boxes.answers = {IDNO};
    Driver no({Type("a.txt"), Ok(), Cancel()});
    EXPECT_FALSE(GetSaveFileNameA(&o));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "a.txt already exists.\nDo you want to replace it?");
    // The mask takes the icon and default-button bits away, so only the set of buttons is
    // compared.
    EXPECT_EQ(boxes.types[0] & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));

    boxes.answers = {IDYES};
    Driver yes({Type("a.txt"), Ok()});
    EXPECT_TRUE(GetSaveFileNameA(&o));
    EXPECT_EQ(std::string(file), dir.file("a.txt"));
    EXPECT_EQ(boxes.texts.size(), 2u);

    // A new name, or no prompt asked for: no question.
    Driver fresh({Type("fresh.txt"), Ok()});
    EXPECT_TRUE(GetSaveFileNameA(&o));
    o.Flags &= ~OFN_OVERWRITEPROMPT;
    Driver quiet({Type("b.txt"), Ok()});
    EXPECT_TRUE(GetSaveFileNameA(&o));
    EXPECT_EQ(boxes.texts.size(), 2u);
}

TEST_F(FileDialogs, NamesThatMustExist)
{
    OPENFILENAMEA o = Record(OFN_FILEMUSTEXIST);
    // Each refused OK leaves the dialog open for the next name. In this test there is no folder
    // "sub", so the second name fails on its path before the file matters; that message gives the
    // folder's full path, while the first one gives the name.
    Driver d({Type("missing.txt"), Ok(), Type("sub/x.txt"), Ok(), Cancel()});
    EXPECT_FALSE(GetOpenFileNameA(&o));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[0], "missing.txt\nFile not found.\nCheck the file name and try again.");
    EXPECT_EQ(boxes.texts[1], dir.file("sub") + "\nPath does not exist.\nCheck the path and try again.");

    lw::test::WriteFile(dir.file("locked.txt"), "x");
    chmod(dir.file("locked.txt").c_str(), 0444);
    // The read-only bits do not bind root, for whom the file would count as writable; the part is
    // left out then, as its message could not come.
    if (access(dir.file("locked.txt").c_str(), W_OK) != 0) { // root may write anyway
        OPENFILENAMEA s = Record(OFN_NOREADONLYRETURN);
        Driver ro({Type("locked.txt"), Ok(), Cancel()});
        EXPECT_FALSE(GetSaveFileNameA(&s));
        ASSERT_EQ(boxes.texts.size(), 3u);
        EXPECT_EQ(boxes.texts[2],
                  "locked.txt\nThis file is set to read-only.\nTry again with a different file name.");
    }
}

TEST_F(FileDialogs, CancelLeavesTheRecordAndReportsNoError)
{
    OPENFILENAMEA o = Record(0);
    o.lpstrTitle = "File Save As";
    // The buffer is input as well: its name has to stand in the name box at the start. After
    // Cancel it must still hold that name and not the one typed since.
    std::strcpy(file, "start.txt");
    std::string seen;
    std::string caption;
    Driver d({Do([&](QFileDialog* fd) {
                  seen = NameText(fd);
                  caption = Caption(fd);
              }),
              Type("other.txt"), Cancel()});
    EXPECT_FALSE(GetSaveFileNameA(&o));
    EXPECT_EQ(caption, "File Save As");
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(seen, "start.txt");
    EXPECT_STREQ(file, "start.txt");
    EXPECT_TRUE(d.Done());

    CFileDialog dlg(FALSE);
    Driver c({Cancel()});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(FileDialogs, EscapeCancels)
{
    for (const char* where : {"fileNameEdit", "listView"}) {
        SCOPED_TRACE(where);
        OPENFILENAMEA o = Record(0);
        Driver d({Do([where](QFileDialog* fd) {
            QWidget* w = fd->findChild<QWidget*>(QString::fromLatin1(where));
            ASSERT_NE(w, nullptr);
            // The key event goes straight to the widget through sendEvent, so the result does not
            // depend on which widget has the focus or on whether the window is active.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &press);
        })});
        EXPECT_FALSE(GetOpenFileNameA(&o));
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        EXPECT_FALSE(d.TimedOut());
    }
}

TEST_F(FileDialogs, EnterInTheNameBoxAccepts)
{
    OPENFILENAMEA o = Record(OFN_FILEMUSTEXIST);
    // There is no OK step: the Return key alone has to accept the name, as the default button
    // would.
    Driver d({Type("b.txt"), Do([](QFileDialog* fd) {
                  QWidget* edit = fd->findChild<QWidget*>(QStringLiteral("fileNameEdit"));
                  ASSERT_NE(edit, nullptr);
                  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                  QCoreApplication::sendEvent(edit, &press);
              })});
    ASSERT_TRUE(GetOpenFileNameA(&o));
    EXPECT_EQ(std::string(file), dir.file("b.txt"));
}

TEST_F(FileDialogs, BufferTooSmall)
{
    OPENFILENAMEA o = Record(0);
    // Eight characters cannot hold the full path. The call then fails and puts the size needed
    // into the first two bytes of the buffer, counting the closing null, hence the plus one below.
    // memcpy reads that WORD out of the char array without an alignment or aliasing problem.
    o.nMaxFile = 8;
    Driver d({Type("a.txt"), Ok()});
    EXPECT_FALSE(GetOpenFileNameA(&o));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    WORD need = 0;
    std::memcpy(&need, file, sizeof need);
    EXPECT_EQ(need, dir.file("a.txt").size() + 1);
}

TEST_F(FileDialogs, RefusedRecordsFailWithTheirError)
{
    lw::DialogTemplate empty;
    struct Case {
        const char* what;
        std::function<void(OPENFILENAMEA&)> spoil;
        DWORD error;
    };
    // Each entry spoils one thing in a record that is otherwise valid, so the error can come only
    // from that. The template case asks for a resource number that the program does not have, and
    // the last case fills the buffer to its end, so that the start name has no closing null.
    std::vector<Case> cases{
        {"size", [](OPENFILENAMEA& o) { o.lStructSize = 12; }, CDERR_STRUCTSIZE},
        {"no buffer", [](OPENFILENAMEA& o) { o.lpstrFile = nullptr; }, CDERR_INITIALIZATION},
        {"no hook", [](OPENFILENAMEA& o) { o.Flags |= OFN_ENABLEHOOK; }, CDERR_NOHOOK},
        {"no template name", [](OPENFILENAMEA& o) { o.Flags |= OFN_ENABLETEMPLATE; }, CDERR_NOTEMPLATE},
        {"template missing",
         [](OPENFILENAMEA& o) {
             o.Flags |= OFN_ENABLETEMPLATE;
             o.lpTemplateName = MAKEINTRESOURCEA(4711);
         },
         CDERR_FINDRESFAILURE},
        {"no template record", [](OPENFILENAMEA& o) { o.Flags |= OFN_ENABLETEMPLATEHANDLE; },
         CDERR_NOHINSTANCE},
        {"unended name",
         [this](OPENFILENAMEA& o) {
             std::memset(file, 'x', sizeof file);
             o.nMaxFile = sizeof file;
         },
         FNERR_INVALIDFILENAME},
    };
    // No driver runs here. A refused record must fail before a dialog appears, since nothing would
    // close one that did.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        file[0] = '\0';
        OPENFILENAMEA o = Record(0);
        c.spoil(o);
        EXPECT_FALSE(GetOpenFileNameA(&o));
        EXPECT_EQ(CommDlgExtendedError(), c.error);
        EXPECT_EQ(RunningDialog(), nullptr);
    }
    EXPECT_FALSE(GetOpenFileNameA(nullptr));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);

    // Only the GUI thread has widgets.
    OPENFILENAMEA o = Record(0);
    file[0] = '\0';
    BOOL ok = TRUE;
    DWORD error = 0;
    // The error is asked for on the worker itself, right after its call. The results are plain
    // variables shared by reference, and the join before the checks makes reading them well
    // defined.
    std::thread worker([&] {
        ok = GetOpenFileNameA(&o);
        error = CommDlgExtendedError();
    });
    worker.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, CDERR_DIALOGFAILURE);
}

TEST_F(FileDialogs, TheOwnerIsDisabledWhileTheDialogRuns)
{
    lw::test::Probe probe;
    HWND owner = lw::test::CreateProbe(&probe, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200);
    OPENFILENAMEA o = Record(0);
    o.hwndOwner = owner;
    // Starts as TRUE so that the check below fails if the step never ran. The owner must be
    // enabled again once the call is back, or the program's window would stay dead to input.
    BOOL enabledDuring = TRUE;
    Driver d({Do([&](QFileDialog*) { enabledDuring = IsWindowEnabled(owner); }), Cancel()});
    EXPECT_FALSE(GetOpenFileNameA(&o));
    EXPECT_FALSE(enabledDuring);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

// --- Hooks ---

struct HookLog {
    std::vector<UINT> codes; // WM_INITDIALOG, and the CDN_* codes of WM_NOTIFY
    LPARAM initParam = 0;
    HWND hookWindow = nullptr;
    HWND fileDialog = nullptr;
    DWORD indexAtTypeChange = 0;
    std::string folder;
    std::string specAtSelChange;
    std::string pathAtSelChange;
    // Counts down with each CDN_FILEOK: 1 refuses the first OK and lets the second one through.
    int refuseFileOk = 0; // refusals still to give
    std::string pathAtFileOk;
    int optionClicks = 0;
};
// The hook is a plain function without a context argument, so the test hands over its log through
// this global. Hook uses it unchecked: set it before the call that opens the dialog and clear it
// only after the dialog is gone.
HookLog* g_hook = nullptr;

std::string Ask(HWND fileDialog, UINT message)
{
    char buffer[512] = {};
    // The CDM_ queries take the buffer's size in wParam and its address in lParam and answer the
    // length needed; an answer of zero or less means failure and becomes an empty string.
    LRESULT need = SendMessageA(fileDialog, message, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
    return need > 0 ? std::string(buffer) : std::string();
}

UINT_PTR Hook(HWND hdlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    HookLog& log = *g_hook;
    if (message == WM_INITDIALOG) {
        log.codes.push_back(WM_INITDIALOG);
        log.initParam = lParam;
        log.hookWindow = hdlg;
        SetDlgItemTextA(hdlg, 1040, "ready");
        return TRUE;
    }
    // 1179 is the id of the button in ExtensionTemplate, and 1040 above is its edit control; the
    // numbers there and here have to agree.
    if (message == WM_COMMAND && LOWORD(wParam) == 1179) {
        ++log.optionClicks;
        return TRUE;
    }
    if (message != WM_NOTIFY)
        return FALSE;
    auto* n = reinterpret_cast<OFNOTIFYA*>(lParam);
    log.codes.push_back(n->hdr.code);
    log.fileDialog = n->hdr.hwndFrom;
    switch (n->hdr.code) {
    case CDN_FOLDERCHANGE:
        // The hook's window is a child of the file dialog, and the CDM_ messages belong to the
        // dialog, so they go to the parent and not to hdlg.
        log.folder = Ask(GetParent(hdlg), CDM_GETFOLDERPATH);
        break;
    case CDN_SELCHANGE:
        log.specAtSelChange = Ask(GetParent(hdlg), CDM_GETSPEC);
        log.pathAtSelChange = Ask(GetParent(hdlg), CDM_GETFILEPATH);
        break;
    case CDN_TYPECHANGE: {
        // As the save dialog does: the typed name gets the new type's extension.
        log.indexAtTypeChange = n->lpOFN->nFilterIndex;
        std::string name = Ask(GetParent(hdlg), CDM_GETSPEC);
        // With "new.txt" in the box and type 2 picked, the part before the last dot, "new", gets
        // ".dat". A name without a dot is kept whole, since substr with npos takes everything.
        name = name.substr(0, name.rfind('.')) + (n->lpOFN->nFilterIndex == 2 ? ".dat" : ".txt");
        SendMessageA(GetParent(hdlg), CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(name.c_str()));
        break;
    }
    case CDN_FILEOK:
        log.pathAtFileOk = n->lpOFN->lpstrFile;
        if (log.refuseFileOk > 0) {
            --log.refuseFileOk;
            // A refusal needs both parts: the non-zero message result set on the hook's window,
            // and TRUE as the return value to say that the result counts.
            SetWindowLongPtrA(hdlg, DWLP_MSGRESULT, 1);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

lw::DialogTemplate ExtensionTemplate()
{
    lw::DialogTemplate t;
    // A child dialog without a frame, because the file dialog takes it in as a part of itself;
    // DS_CONTROL lets the keyboard pass between its controls and those around it.
    t.style = WS_CHILD | DS_CONTROL | DS_3DLOOK;
    t.cx = 200;
    t.cy = 30;
    lw::DialogControl edit;
    edit.id = 1040;
    edit.className = "Edit";
    edit.style = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
    edit.x = 4;
    edit.y = 4;
    edit.cx = 120;
    edit.cy = 12;
    lw::DialogControl button;
    button.id = 1179;
    button.className = "Button";
    button.text = "Options ...";
    button.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    button.x = 130;
    button.y = 4;
    button.cx = 60;
    button.cy = 14;
    t.controls = {edit, button};
    return t;
}

TEST_F(FileDialogs, TheHookSeesTheDialogsNotifications)
{
    HookLog log;
    log.refuseFileOk = 1;
    g_hook = &log;
    lw::DialogTemplate t = ExtensionTemplate();
    OPENFILENAMEA o = Record(OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE);
    // With OFN_ENABLETEMPLATEHANDLE the instance field carries the template's address and not a
    // module, so t has to live until the call returns.
    o.hInstance = reinterpret_cast<HINSTANCE>(&t);
    o.lpfnHook = &Hook;
    std::string ready;
    HWND parentOfHook = nullptr;
    Driver d({Do([&](QFileDialog*) {
                  char text[32] = {};
                  GetDlgItemTextA(log.hookWindow, 1040, text, sizeof text);
                  ready = text;
                  parentOfHook = GetParent(log.hookWindow);
                  SendDlgItemMessageA(log.hookWindow, 1179, BM_CLICK, 0, 0);
              }),
              // A file picked in the list: the hook sees it in the file-name box.
              [&](QFileDialog* fd) {
                  // One step over several ticks: the first call selects the file and answers
                  // false, and a later one finds that CDN_SELCHANGE has brought the name into the
                  // log. This way the test waits for the notification without assuming when it
                  // comes.
                  if (log.specAtSelChange == "b.txt")
                      return true;
                  fd->selectFile(QStringLiteral("b.txt"));
                  return false;
              },
              Type("new.txt"), PickType(1), Ok(), Ok()});
    ASSERT_TRUE(GetSaveFileNameA(&o));
    g_hook = nullptr;

    // WM_INITDIALOG hands the hook the very record that the caller passed, not a copy.
    EXPECT_EQ(log.initParam, reinterpret_cast<LPARAM>(&o));
    EXPECT_EQ(ready, "ready");
    EXPECT_EQ(log.optionClicks, 1);
    EXPECT_EQ(parentOfHook, log.fileDialog);
    EXPECT_EQ(log.folder, dir.path());
    EXPECT_EQ(log.pathAtSelChange, dir.file("b.txt"));
    ASSERT_GE(log.codes.size(), 3u);
    EXPECT_EQ(log.codes[0], static_cast<UINT>(WM_INITDIALOG));
    EXPECT_EQ(log.codes[1], CDN_INITDONE);
    EXPECT_EQ(log.codes[2], CDN_FOLDERCHANGE);
    EXPECT_EQ(std::count(log.codes.begin(), log.codes.end(), CDN_TYPECHANGE), 1);
    // Two OK presses give two notifications. The first is refused and leaves the dialog open; the
    // second is accepted with the name that the hook made out of "new.txt" when type 2 was picked.
    EXPECT_EQ(std::count(log.codes.begin(), log.codes.end(), CDN_FILEOK), 2);
    EXPECT_EQ(log.indexAtTypeChange, 2u);
    // The hook renamed the file when the type changed; the first OK was refused.
    EXPECT_EQ(log.pathAtFileOk, dir.file("new.dat"));
    EXPECT_EQ(std::string(file), dir.file("new.dat"));
    EXPECT_FALSE(IsWindow(log.hookWindow));
}

// A file clicked in the list while the name box has the keyboard: the list takes it, the name box
// and the hook's CDN_SELCHANGE get the picked name.
TEST_F(FileDialogs, AFileClickedInTheListComesIntoTheNameBox)
{
    HookLog log;
    g_hook = &log;
    OPENFILENAMEA o = Record(OFN_ENABLEHOOK);
    o.lpfnHook = &Hook;
    bool shown = false;
    std::string named;
    Driver d({[&](QFileDialog* fd) {
                  auto* list = fd->findChild<QListView*>(QStringLiteral("listView"));
                  auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                  if (!list || !edit)
                      return false;
                  // This is the end of a step that is repeated: first the name box gets the focus,
                  // then the file is clicked, and once the hook has seen the new name the box's
                  // text is read. The calls before that answer false so that the dialog can handle
                  // the focus change and the click.
                  if (log.specAtSelChange == "b.txt") {
                      named = edit->text().toStdString();
                      return true;
                  }
                  // The name box has the keyboard, as after typing into it.
                  if (!edit->hasFocus()) {
                      fd->window()->activateWindow();
                      edit->setFocus(Qt::OtherFocusReason);
                      return false;
                  }
                  shown = list->isVisible();
                  lw::uitest::ClickFileInList(fd, QStringLiteral("b.txt"));
                  return false;
              },
              Ok()});
    ASSERT_TRUE(GetOpenFileNameA(&o));
    g_hook = nullptr;
    EXPECT_TRUE(d.Done());
    EXPECT_TRUE(shown) << "the files show as a list";
    EXPECT_EQ(named, "b.txt");
    EXPECT_EQ(log.pathAtSelChange, dir.file("b.txt"));
    EXPECT_EQ(std::string(file), dir.file("b.txt"));
}

// Help and sharing: what the hook is told and answers.
struct ShareLog {
    int helps = 0;
    std::vector<std::string> shared; // pszFile of each CDN_SHAREVIOLATION
    LRESULT answer = OFN_SHAREWARN;
};
// The same rule as for g_hook: set before the dialog opens, cleared after the call is back.
ShareLog* g_share = nullptr;

UINT_PTR ShareHook(HWND hdlg, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_NOTIFY)
        return message == WM_INITDIALOG ? TRUE : FALSE;
    auto* n = reinterpret_cast<OFNOTIFYA*>(lParam);
    if (n->hdr.code == CDN_HELP)
        ++g_share->helps;
    if (n->hdr.code == CDN_SHAREVIOLATION) {
        g_share->shared.push_back(n->pszFile ? n->pszFile : "");
        // The answer travels through the message result and is read because the hook returns TRUE;
        // it decides whether the dialog warns, refuses silently or takes the file.
        SetWindowLongPtrA(hdlg, DWLP_MSGRESULT, g_share->answer);
        return TRUE;
    }
    return FALSE;
}

TEST_F(FileDialogs, HelpButtonAndF1NotifyTheHook)
{
    for (bool button : {true, false}) {
        SCOPED_TRACE(button);
        ShareLog log;
        g_share = &log;
        OPENFILENAMEA o = Record(OFN_ENABLEHOOK | (button ? OFN_SHOWHELP : 0));
        o.lpfnHook = &ShareHook;
        bool hadButton = false;
        Driver d({Do([&](QFileDialog* fd) {
                      hadButton = ButtonOf(fd, QDialogButtonBox::HelpRole) != nullptr;
                      // QZ_UI_DUMP: a picture of the dialog with its Help button.
                      if (const char* dump = std::getenv("QZ_UI_DUMP"); dump && *dump && hadButton)
                          if (QWidget* window = fd->window())
                              window->grab().save(
                                  QString::fromStdString(std::string(dump) + "/file-dialog-help.png"));
                      if (hadButton)
                          ButtonOf(fd, QDialogButtonBox::HelpRole)->click();
                      QWidget* edit = fd->findChild<QWidget*>(QStringLiteral("fileNameEdit"));
                      ASSERT_NE(edit, nullptr);
                      QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
                      QCoreApplication::sendEvent(edit, &press);
                  }),
                  Cancel()});
        EXPECT_FALSE(GetOpenFileNameA(&o));
        g_share = nullptr;
        EXPECT_EQ(hadButton, button);
        // A click on the button and the F1 key tell the hook once each, so there are 2 with the
        // button. Without it F1 still works and gives 1.
        EXPECT_EQ(log.helps, button ? 2 : 1);
    }
}

TEST_F(FileDialogs, AFileOpenWithoutSharingIsReportedToTheHook)
{
    // Held open for reading only, sharing reading: a save must not take it, an open may.
    HANDLE held = CreateFileA(dir.file("a.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    struct Case {
        bool save;
        LRESULT answer;
        DWORD flags;
        size_t reports;
        size_t boxes;
        bool taken; // by the first OK
    } cases[] = {
        {true, OFN_SHAREWARN, 0, 1, 1, false},       {true, OFN_SHARENOWARN, 0, 1, 0, false},
        {true, OFN_SHAREFALLTHROUGH, 0, 1, 0, true}, {true, OFN_SHAREWARN, OFN_SHAREAWARE, 0, 0, true},
        {false, OFN_SHAREWARN, 0, 0, 0, true},
    };
    // When saving, OFN_SHAREWARN shows a box and keeps the dialog, OFN_SHARENOWARN keeps it
    // without a box, and OFN_SHAREFALLTHROUGH takes the file. With OFN_SHAREAWARE the hook is not
    // asked at all. The last case opens the file, which the held handle allows because it shares
    // reading.
    for (const Case& c : cases) {
        // Puts the case into one number: 120 is a save with OFN_SHAREFALLTHROUGH and no extra
        // flag, 101 a save with OFN_SHAREWARN and OFN_SHAREAWARE.
        SCOPED_TRACE(c.save * 100 + c.answer * 10 + (c.flags != 0));
        ShareLog log;
        log.answer = c.answer;
        g_share = &log;
        boxes.texts.clear();
        OPENFILENAMEA o = Record(OFN_ENABLEHOOK | c.flags);
        o.lpfnHook = &ShareHook;
        std::vector<Step> steps{Type("a.txt"), Ok()};
        // A name that was not taken leaves the dialog running, so it needs its own Cancel.
        if (!c.taken)
            steps.push_back(Cancel());
        Driver d(steps);
        EXPECT_EQ(c.save ? GetSaveFileNameA(&o) : GetOpenFileNameA(&o), c.taken ? TRUE : FALSE);
        g_share = nullptr;
        ASSERT_EQ(log.shared.size(), c.reports);
        if (c.reports)
            EXPECT_EQ(log.shared[0], dir.file("a.txt"));
        ASSERT_EQ(boxes.texts.size(), c.boxes);
        if (c.boxes)
            EXPECT_EQ(boxes.texts[0], "a.txt\nThis file is in use.\nEnter a new name or close the file that "
                                      "is open in another program.");
    }
    CloseHandle(held);
}

TEST_F(FileDialogs, ATemplateOfTheResourcesWithoutAHook)
{
    lw::test::RegisterDialogTestControls();
    OPENFILENAMEA o = Record(OFN_ENABLETEMPLATE);
    o.lpTemplateName = MAKEINTRESOURCEA(IDD_CHILD);
    HWND inner = nullptr;
    HWND innersDialog = nullptr;
    Driver d({Do([&](QFileDialog* fd) {
                  // No hook receives the child dialog's handle here, so the test finds it by way
                  // of the windows: from the file dialog's window to its first child, and there to
                  // the control by its id.
                  HWND host = lw::WindowOfWidget(fd);
                  HWND child = GetWindow(host, GW_CHILD);
                  inner = GetDlgItem(child, IDC_INNER);
                  innersDialog = GetParent(child);
              }),
              Cancel()});
    EXPECT_FALSE(GetOpenFileNameA(&o));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_NE(inner, nullptr);
    EXPECT_NE(innersDialog, nullptr);
}

TEST_F(FileDialogs, EscapeInTheHooksDialogCancels)
{
    HookLog log;
    g_hook = &log;
    lw::DialogTemplate t = ExtensionTemplate();
    OPENFILENAMEA o = Record(OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE);
    o.hInstance = reinterpret_cast<HINSTANCE>(&t);
    o.lpfnHook = &Hook;
    // Posted and not sent, so the dialog closes from its own loop after the step has returned.
    // Hook answers FALSE to this command, which leaves it to the default handling to cancel the
    // file dialog.
    Driver d({Do([&](QFileDialog*) { PostMessageA(log.hookWindow, WM_COMMAND, IDCANCEL, 0); })});
    EXPECT_FALSE(GetOpenFileNameA(&o));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    g_hook = nullptr;
}

// The own part's controls answer the navigation keys as a dialog's do: real Tab and Shift+Tab
// keys go round its tab stops, Escape in it cancels the file dialog.
TEST_F(FileDialogs, TheNavigationKeysWorkInsideTheHooksDialog)
{
    HookLog log;
    g_hook = &log;
    lw::DialogTemplate t = ExtensionTemplate();
    OPENFILENAMEA o = Record(OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE);
    o.hInstance = reinterpret_cast<HINSTANCE>(&t);
    o.lpfnHook = &Hook;
    std::vector<int> visited;
    Driver d({Do([&](QFileDialog*) {
                  HWND edit = GetDlgItem(log.hookWindow, 1040);
                  ASSERT_NE(edit, nullptr);
                  SetFocus(edit);
                  // From the edit control, Tab goes to the button (1179), a second Tab wraps round
                  // to the edit (1040), and Shift+Tab wraps back to the button: the round stays
                  // inside the hook's dialog.
                  for (bool back : {false, false, true}) {
                      lw::uitest::PressTab(back);
                      visited.push_back(GetDlgCtrlID(GetFocus()));
                  }
              }),
              Do([](QFileDialog*) { lw::uitest::PressKey(Qt::Key_Escape); }),
              // Still running: the driver's time-out cancels it.
              [](QFileDialog*) { return false; }});
    EXPECT_FALSE(GetOpenFileNameA(&o));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_FALSE(d.TimedOut());
    EXPECT_EQ(visited, (std::vector<int>{1179, 1040, 1179}));
    g_hook = nullptr;
}

// --- CFileDialog ---

class CCountingFileDialog : public CFileDialog
{
  public:
    using CFileDialog::CFileDialog;
    int inits = 0, initDones = 0, typeChanges = 0, fileOks = 0;
    int refuse = 0;
    std::string folderAtInit;
    std::string pathAtOk;
    DWORD indexAtTypeChange = 0;

  protected:
    BOOL OnInitDialog() override
    {
        ++inits;
        return CFileDialog::OnInitDialog();
    }
    void OnInitDone() override
    {
        ++initDones;
        folderAtInit = static_cast<const char*>(GetFolderPath());
    }
    void OnTypeChange() override
    {
        ++typeChanges;
        indexAtTypeChange = m_ofn.nFilterIndex;
    }
    BOOL OnFileNameOK() override
    {
        ++fileOks;
        pathAtOk = static_cast<const char*>(GetPathName());
        // A non-zero answer keeps the dialog open. With refuse at 1 the first OK is refused and
        // the second accepted, after which the counter stands at -1.
        return refuse-- > 0;
    }
};

TEST_F(FileDialogs, CFileDialogRunsItsHandlers)
{
    CCountingFileDialog dlg(FALSE, "txt", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                            "Text (*.txt)|*.txt|Data (*.dat)|*.dat||");
    dlg.m_ofn.lpstrInitialDir = dir.path().c_str();
    dlg.refuse = 1;
    Driver d({Type("result"), PickType(1), Ok(), Ok()});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.inits, 1);
    EXPECT_EQ(dlg.initDones, 1);
    EXPECT_EQ(dlg.folderAtInit, dir.path());
    EXPECT_EQ(dlg.typeChanges, 1);
    EXPECT_EQ(dlg.indexAtTypeChange, 2u);
    EXPECT_EQ(dlg.fileOks, 2);
    // The default extension "txt" completes the name although the type "Data" is picked, because
    // this class's OnTypeChange only records the change and does not rename.
    EXPECT_EQ(dlg.pathAtOk, dir.file("result.txt"));
    // The window is gone when DoModal returns, so the getters below have to answer from what the
    // dialog object kept.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(std::string(dlg.GetPathName()), dir.file("result.txt"));
    EXPECT_EQ(std::string(dlg.GetFileName()), "result.txt");
    EXPECT_EQ(std::string(dlg.GetFileExt()), "txt");
    EXPECT_EQ(std::string(dlg.GetFileTitle()), "result");
    EXPECT_EQ(dlg.m_ofn.nFilterIndex, 2u);
}

TEST_F(FileDialogs, CFileDialogStartsWithItsName)
{
    // A full path as the start name is taken apart: its folder becomes the one shown, and only the
    // name stands in the box.
    CFileDialog dlg(FALSE, nullptr, dir.file("proposed.txt").c_str());
    std::string seen;
    std::string folder;
    Driver d({Do([&](QFileDialog* fd) {
                  seen = NameText(fd);
                  folder = fd->directory().absolutePath().toStdString();
              }),
              Ok()});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(seen, "proposed.txt");
    EXPECT_EQ(folder, dir.path());
    EXPECT_EQ(std::string(dlg.GetPathName()), dir.file("proposed.txt"));
}

} // namespace

namespace
{

// The folder chooser: it opens at the folder given, shows folders only, answers the folder typed or
// the one shown, refuses a name that is no folder, and leaves the buffer alone when cancelled.
TEST_F(FileDialogs, TheFolderChooserAnswersAFolder)
{
    std::filesystem::create_directories(dir.file("sub/deeper"));
    struct Case {
        const char* typed; // nullptr: nothing typed
        std::string expected;
    };
    const Case cases[] = {
        {"sub", dir.file("sub")},
        {"sub/deeper", dir.file("sub/deeper")},
        {nullptr, dir.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "(nothing)");
        char folder[512] = {};
        std::snprintf(folder, sizeof folder, "%s", dir.path().c_str());
        std::string caption, shown;
        // Starts as true so that a step that never ran fails the check; it turns false only if the
        // dialog is set to directories and also shows nothing else.
        bool filesListed = true;
        std::vector<Step> steps = {Do([&](QFileDialog* fd) {
            caption = Caption(fd);
            shown = QDir(fd->directory()).absolutePath().toStdString();
            filesListed =
                !(fd->testOption(QFileDialog::ShowDirsOnly)) || fd->fileMode() != QFileDialog::Directory;
        })};
        if (c.typed)
            steps.push_back(Type(c.typed));
        else
            steps.push_back(Do([](QFileDialog* fd) {
                // The name box may start with a text, so it is emptied: OK has to answer the
                // folder shown when no name is given.
                if (auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    edit->clear();
            }));
        steps.push_back(Ok());
        Driver d(steps);
        ASSERT_TRUE(ChooseFolderA(nullptr, "Pick a folder", folder, sizeof folder));
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        EXPECT_EQ(caption, "Pick a folder");
        EXPECT_EQ(shown, dir.path());
        EXPECT_FALSE(filesListed);
        EXPECT_EQ(std::string(folder), c.expected);
    }
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(FileDialogs, TheFolderChooserRefusesNoFolderAndKeepsTheBufferOnCancel)
{
    char folder[512] = {};
    std::snprintf(folder, sizeof folder, "%s", dir.path().c_str());
    // A file is no folder: it cannot be chosen, and the dialog stays until it is cancelled.
    bool chooseOffered = true;
    std::string caption;
    // There is no OK step, because the button must be disabled while a file's name stands in the
    // box; the step only looks at its state. A null title gives the caption "Choose Folder".
    Driver d({Type("a.txt"), Do([&](QFileDialog* fd) {
                  caption = Caption(fd);
                  QPushButton* choose = ButtonOf(fd, QDialogButtonBox::AcceptRole);
                  chooseOffered = choose && choose->isEnabled();
              }),
              Cancel()});
    EXPECT_FALSE(ChooseFolderA(nullptr, nullptr, folder, sizeof folder));
    EXPECT_FALSE(chooseOffered);
    EXPECT_EQ(caption, "Choose Folder");
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(std::string(folder), dir.path());

    // A buffer without an end is refused before anything shows.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    // The four characters fill the array without a null. No driver waits here, since the call must
    // fail before a dialog appears.
    EXPECT_FALSE(ChooseFolderA(nullptr, nullptr, unterminated, sizeof unterminated));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
}

} // namespace
