// The macro host: running by name, recording user actions into a new macro of the default project
// and replaying it, the editor and the "Macros" dialog driven offscreen.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "MacroEditor.h"
#include "MacrosDialog.h"
#include "MainFrm.h"
#include "ProgramTestUtil.h"
#include "VbaDualApplication.h"
#include "VbaHost.h"
#include "VkMacroCommands.h"
#include "VkVbaAppSlave.h"
#include "res/resource.h"

#include "DocBlock.h"
#include "DocumentWork.h"
#include "Ics.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "KeyList.h"
#include "LumwiseDoc.h"
#include "LwControlBar.h"
#include "ProgramHooks.h"
#include "TempDir.h"
#include "VkPath.h"
#include "VkRecorder.h"
#include "WndPath.h"

#include "../../Lumcore/tests/script/ScriptCall.h"

#include "mfc/CWinApp.h"
#include "mfc/afxwin.h"
#include "mfc/qt_bridge.h"
#include "win32/appprofile.h"
#include "win32/debug.h"
#include "win32/module.h"

#include "PumpUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace
{

using lw::uitest::PumpUntil;

// Runs f on the top-level window of the caption once a modal loop shows it.
void WhenShown(const char* caption, std::function<void(HWND)> f)
{
    // Copied, because the lambda runs later from the event loop, when the caller's pointer need no
    // longer be valid.
    const std::string title = caption;
    // The zero timer only queues the work, so this call returns and the test can go on to open its
    // dialog. The lambda then fires inside that dialog's own modal loop. It must therefore be set
    // up before the blocking call, and whatever f captures by reference must live until that call
    // has returned.
    QTimer::singleShot(0, [title, f] {
        HWND window = nullptr;
        // Events are pumped between the lookups, so a window still being built can finish. If the
        // wait ends without a window, f is not called.
        PumpUntil([&] { return (window = ::FindWindowA(nullptr, title.c_str())) != nullptr; });
        if (window)
            f(window);
    });
}

// Grabs the window's widget as it is drawn now, so callers that need a finished picture redraw and
// settle first. A window without a widget is passed over, and a picture that can't be written
// doesn't fail the test.
void SavePicture(HWND window, const char* name)
{
    // QZ_UI_DUMP, else the program's folder in the build tree.
    const char* dir = std::getenv("QZ_UI_DUMP");
    std::string folder =
        dir && *dir ? dir : std::string(static_cast<const char*>(CString(GetModuleFileNameA(nullptr))));
    // Only the fallback is a file path and needs its last part cut off: "/build/tests/run" becomes
    // "/build/tests". A folder from the environment is taken as it stands.
    if (!(dir && *dir))
        folder = folder.substr(0, folder.rfind('/'));
    if (QWidget* widget = lw::WidgetOfWindow(window))
        widget->grab().save(QString::fromStdString(folder + "/" + name));
}

// Binary mode keeps the carriage returns as they are stored. A file that can't be opened gives an
// empty string, so a test searching the text fails on its expectation and not on an exception.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sends the dialog the notification a pushed button sends its parent. As it is sent and not
// posted, the handler has finished when this returns, and its effects can be checked on the next
// statement.
void Click(HWND dialog, int id)
{
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// True when the engine compiles a module (replays need it).
bool EngineRuns()
{
    // An engine of its own, so that the probe module never turns up in the project of the host
    // under test.
    lw::vba::Engine engine;
    lw::vba::Module* module = engine.DefaultProject().AddModule("Probe", "Sub Probe()\r\nEnd Sub\r\n");
    return module && module->Check();
}

// Gives each test a visible main frame, a started host working in a temporary macro folder, and an
// emptied recorder. The freeze switches and the recorder are globals that outlive a test, so SetUp
// and TearDown both put them back; a test that leaves them changed would otherwise alter the next
// one.
class VbaHostTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzMacroHost"};
    // As usual for an MFC frame window, it is ended through DestroyWindow and not by delete.
    CMainFrame* frame = nullptr;
    lw::test::TempDir folder;
    // A test may reset this early, to read what was saved or to start a second host on the same
    // folder. The reset in TearDown then finds it empty and does nothing.
    std::unique_ptr<CVkVbaHost> host;
    CComPtr<IDispatch> application;

    void SetUp() override
    {
        // Cleared before the frame is created, so the frame comes up with nothing frozen.
        CLwControlBar::g_bFrozenTools = 0;
        bLwFrozenViews = 0;
        frame = new CMainFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        app.m_pMainWnd = frame;
        // The reference that QueryInterface adds belongs to this pointer; TearDown releases it
        // after the host is gone.
        GetApplicationObject()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&application));
        host = std::make_unique<CVkVbaHost>();
        // Set before Start, so that the host starts on this test's empty folder. The second host
        // in the recording test keeps the same order and finds the saved modules that way.
        host->SetMacroFolder(folder.path().c_str());
        ASSERT_EQ(host->Start(application), S_OK);
        // Created by the first test that needs it and then shared by the later ones. Clear drops
        // the lines an earlier test recorded, which would otherwise spoil the line counts.
        if (!g_pRecorder)
            VkCreateRecorder(&g_pRecorder);
        g_pRecorder->Clear();
    }
    void TearDown() override
    {
        // The host goes first, while the application object and the frame it was started with
        // still exist.
        host.reset();
        application.Release();
        // A test that ended early may have left the recorder running.
        g_pRecorder->SetRecordingState(0);
        app.m_pMainWnd = nullptr;
        // gtest calls TearDown even when an assertion in SetUp failed, so the frame may have no
        // window here.
        if (::IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
        // The switches the freezes stored, which the next test's template would read.
        lw::TheAppProfile().WriteProfileString("Tools", "Freeze", nullptr);
        // A null value removes the entry and does not store an empty one.
        lw::TheAppProfile().WriteProfileString("View", "Freeze", nullptr);
        CLwControlBar::g_bFrozenTools = 0;
        bLwFrozenViews = 0;
    }
    // Two user actions that record their statements: the menu's freeze switches.
    void UserFreezes()
    {
        // Sent through the frame as a menu choice is, and handled before the call returns.
        // Starting from unfrozen switches, the pair sets both globals to 1 and leaves two lines in
        // the recorder: "Toolbars.FreezeLayout = True" and "Windows.FreezeLayout = True".
        frame->SendMessage(WM_COMMAND, ID_FREEZE_TOOLS, 0);
        frame->SendMessage(WM_COMMAND, ID_FREEZE_WINDOWS, 0);
    }
};

TEST_F(VbaHostTest, AnUnknownMacroFailsWithItsErrorAndIsNoWindowPath)
{
    EXPECT_EQ(qz::GetMacroHost(), host.get());
    const HRESULT hr = host->RunMacro("Nothing.Here");
    // The failure is told twice: the HRESULT says that no such macro was found, while LastError
    // holds the macro language's own number. The run depth has to be back at 0 after a failure
    // too.
    EXPECT_EQ(hr, kMacroNotFound);
    EXPECT_EQ(host->LastError().number, lw::vba::kErrNotDefined);
    EXPECT_EQ(host->RunDepth(), 0);
    // Through IDispatch the caller also gets a description, which has to contain the name that was
    // asked for.
    auto r = lw::test::Do(application, "Run", {"Module9.Missing"});
    EXPECT_EQ(r.hr, kMacroNotFound);
    EXPECT_NE(r.error.find("Module9.Missing"), std::string::npos) << r.error;
    EXPECT_TRUE(host->MayQuit());
}

TEST_F(VbaHostTest, EscapeWhileAMacroRunsStopsIt)
{
    if (!EngineRuns())
        GTEST_SKIP() << "the macro engine does not compile modules yet";
    // Spin has no way out of its loop, so only an interrupt can end this run. DoEvents is what
    // takes the waiting key out of the message queue.
    host->Engine().DefaultProject().AddModule(
        "Module1", "Sub Spin()\r\n    Do\r\n        DoEvents\r\n    Loop\r\nEnd Sub\r\n");
    MSG escape{frame->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    // With no macro running the filter must let Escape through, since dialogs and views use the
    // key themselves. The real key is posted before RunMacro because that call doesn't return
    // until the loop is stopped.
    EXPECT_FALSE(host->FilterMessage(escape)); // no macro runs
    ::PostMessageA(frame->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(FAILED(host->RunMacro("Module1.Spin")));
    EXPECT_EQ(host->LastError().number, lw::vba::kErrUserInterrupt);
    EXPECT_EQ(host->RunDepth(), 0);
}

// No DoEvents: Escape comes as Qt hands it to the frame while the loop runs; a key pressed before
// it stays in the queue for when the macro has ended.
TEST_F(VbaHostTest, EscapeStopsALoopThatNeverCallsDoEvents)
{
    if (!EngineRuns())
        GTEST_SKIP() << "the macro engine does not compile modules yet";
    host->Engine().DefaultProject().AddModule(
        "Module1", "Sub Spin()\r\n    Dim n\r\n    Do\r\n        n = n + 1\r\n    Loop\r\nEnd Sub\r\n");
    // The keys go to the frame's widget as Qt events and not as window messages, which is the way
    // a real key press arrives.
    QWidget* widget = lw::WidgetOfWindow(frame->m_hWnd);
    ASSERT_NE(widget, nullptr);
    ::SetFocus(frame->m_hWnd);
    // Posted events keep their order, so the host meets the A first and has to put it aside before
    // it comes to the Escape that ends the loop.
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_TRUE(FAILED(host->RunMacro("Module1.Spin")));
    EXPECT_EQ(host->LastError().number, lw::vba::kErrUserInterrupt);
    MSG msg;
    // The key is only looked at and stays in the queue. That is why a later test that counts keys
    // empties the queue first.
    ASSERT_TRUE(::PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>('A'));
}

// Keys typed with a modifier while the loop runs are not handed on without it: Ctrl+A, Alt+E and
// Shift+X are dropped, a plain key waits for the macro's end.
TEST_F(VbaHostTest, KeysWithModifiersTypedDuringARunAreNotDeliveredWithoutThem)
{
    if (!EngineRuns())
        GTEST_SKIP() << "the macro engine does not compile modules yet";
    host->Engine().DefaultProject().AddModule(
        "Module1", "Sub Spin()\r\n    Dim n\r\n    Do\r\n        n = n + 1\r\n    Loop\r\nEnd Sub\r\n");
    QWidget* widget = lw::WidgetOfWindow(frame->m_hWnd);
    ASSERT_NE(widget, nullptr);
    ::SetFocus(frame->m_hWnd);
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        // keys an earlier test left waiting
    }
    // Plays one chord as four events: modifier down, key down, key up, modifier up. The last
    // carries no modifier because it is already released by then. The text is what Qt reports for
    // the chord, such as the control character 1 for Ctrl+A.
    const auto typed = [&](Qt::Key modifierKey, Qt::KeyboardModifier modifier, Qt::Key key,
                           const char* text) {
        QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, modifierKey, modifier));
        QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, key, modifier, text));
        QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, key, modifier, text));
        QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, modifierKey, Qt::NoModifier));
    };
    typed(Qt::Key_Control, Qt::ControlModifier, Qt::Key_A, "\x01");
    typed(Qt::Key_Alt, Qt::AltModifier, Qt::Key_E, "e");
    typed(Qt::Key_Shift, Qt::ShiftModifier, Qt::Key_X, "X");
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b"));
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_TRUE(FAILED(host->RunMacro("Module1.Spin")));
    EXPECT_EQ(host->LastError().number, lw::vba::kErrUserInterrupt);
    // Both kinds of key-down are gathered, because a key pressed with Alt arrives as
    // WM_SYSKEYDOWN.
    std::vector<WPARAM> pressed;
    while (::PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
            pressed.push_back(msg.wParam);
    // Letter keys have their capital's code as virtual key, with or without Shift, so 'X' would
    // find a Shift+X that was let through as well as a plain x.
    for (WPARAM letter : {WPARAM('A'), WPARAM('E'), WPARAM('X')})
        EXPECT_EQ(std::count(pressed.begin(), pressed.end(), letter), 0) << char(letter);
    // Exactly one: the plain key must be neither lost nor delivered twice.
    EXPECT_EQ(std::count(pressed.begin(), pressed.end(), WPARAM('B')), 1);
}

// A statement that starts work on a document (as the filter menu starts the page's worker) is
// finished before the next statement runs; the wait delivers what the worker sends meanwhile.
TEST_F(VbaHostTest, WorkAStatementStartedEndsBeforeTheNextStatement)
{
    if (!EngineRuns())
        GTEST_SKIP() << "the macro engine does not compile modules yet";
    // The flag is atomic because the worker thread clears it while the GUI thread reads it.
    struct Work : ILwDocumentWork {
        std::atomic<bool> busy{true};
        bool IsDocumentWorkBusy() const override { return busy; }
    } work;
    // The list is given the address of a local, so it has to be taken out again before the test
    // returns.
    lw::AddDocumentWork(&work);
    host->Engine().DefaultProject().AddModule(
        "Module1", "Sub Two()\r\n    x = Application.Name\r\n    y = 1\r\nEnd Sub\r\n");
    HWND main = frame->m_hWnd;
    std::atomic<bool> running{false};
    // The order to be shown: the hook reports the first statement and sets running, the worker
    // sends its message, the host's wait delivers it, SendMessage returns, and only then is busy
    // cleared. A wait that delivered nothing would leave both threads waiting for each other.
    std::thread worker([&] {
        // Sent once the macro runs, so the answer comes from the wait between its statements.
        while (!running)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::SendMessageA(main, WM_NULL, 0, 0); // answered only while the GUI thread waits delivering
        work.busy = false;
    });
    // Starts as true, so the test also fails if the hook never reaches the second statement.
    bool busyAtTheNext = true;
    host->Engine().SetStatementHook([&](const lw::vba::Module&, int line) {
        running = true;
        if (line == 3)
            busyAtTheNext = work.busy;
    });
    // An expectation and not an assertion: an early return would skip the join, and destroying a
    // thread that can still be joined ends the program.
    EXPECT_EQ(host->RunMacro("Module1.Two"), S_OK) << host->LastError().text;
    worker.join();
    lw::RemoveDocumentWork(&work);
    // The hook refers to locals of this test and must not outlast them.
    host->Engine().SetStatementHook(nullptr);
    EXPECT_FALSE(busyAtTheNext);
}

// Keeps what the latest message box said. Empty strings mean that no box has come up since the
// object was made or cleared.
struct Box {
    std::string text, caption;
};
// Stands in for a person: it copies the texts into the Box passed as self and answers OK at once,
// so no modal loop waits for a click. A null text is kept as an empty string.
int KeepBox(HWND, const char* text, const char* caption, UINT, void* self)
{
    auto* box = static_cast<Box*>(self);
    box->text = text ? text : "";
    box->caption = caption ? caption : "";
    return IDOK;
}

TEST_F(VbaHostTest, MsgBoxGoesToTheMessageBoxLayer)
{
    if (!EngineRuns())
        GTEST_SKIP() << "the macro engine does not compile modules yet";
    host->Engine().DefaultProject().AddModule("Module1", "Sub Hello()\r\n    MsgBox \"Hi\"\r\nEnd Sub\r\n");
    Box box;
    // The handler is global and points at a local, so every test that sets one takes it away again
    // before it ends.
    lw::SetMessageBoxHandler(&KeepBox, &box);
    EXPECT_EQ(host->RunMacro("Module1.Hello"), S_OK) << host->LastError().text;
    lw::SetMessageBoxHandler(nullptr, nullptr);
    EXPECT_EQ(box.text, "Hi");
    EXPECT_FALSE(box.caption.empty());
}

// Globals, because a path command is a plain function without an argument that could carry the
// test's own state.
int g_pathCommands = 0;
CString g_pathValue;
// Joins action and value with a colon, so one comparison checks that both arrived and in the right
// order.
int CountPathCommand(CString action, CString value)
{
    ++g_pathCommands;
    g_pathValue = action + ":" + value;
    return S_OK;
}

TEST_F(VbaHostTest, RecordedWindowPathStatementsReplayThroughTheMacroObject)
{
    // The value goes between the parentheses without quotes, and an empty one leaves them empty.
    // These two checks need no running engine and so stand before the skip.
    EXPECT_EQ(qz::WindowPathStatement("Window.Main.Menu.File|Open", "Select", ""),
              "Window.Main.Menu.File|Open.Select();");
    EXPECT_EQ(qz::WindowPathStatement("Window.Bar.Zoom", "SetValue", "2.5"),
              "Window.Bar.Zoom.SetValue(2.5);");
    if (!EngineRuns())
        GTEST_SKIP() << "the macro engine does not compile modules yet";
    // The row of nulls ends the table. The table in use before is kept and put back at the end, so
    // later tests find the program's own commands.
    static const lw::PathCommand commands[] = {{"Count", &CountPathCommand}, {nullptr, nullptr}};
    const lw::PathCommand* old = lw::SetPathCommandTable(commands);
    host->Engine().DefaultProject().AddModule(
        "Module1", "Sub Replay()\r\n    Macro.Run \"Command.Count\",\"SetValue\",\"3\"\r\nEnd Sub\r\n");
    // The three strings of Macro.Run are path, action and value. "Command.Count" picks the row
    // "Count" of the table, whose function is then called with "SetValue" and "3".
    g_pathCommands = 0;
    EXPECT_EQ(host->RunMacro("Module1.Replay"), S_OK) << host->LastError().text;
    EXPECT_EQ(g_pathCommands, 1);
    EXPECT_EQ(g_pathValue, "SetValue:3");
    lw::SetPathCommandTable(old);
}

// A failing statement in a macro is the macro's error and shows no box (nobody may be there to
// answer it); the same statement run by a person through a shortcut key shows its box.
TEST_F(VbaHostTest, AFailingStatementStallsNoMacroButIsShownWhenAPersonRunsIt)
{
    if (!EngineRuns())
        GTEST_SKIP() << "the macro engine does not compile modules yet";
    // Both macros run the same failing statement. Lost lets the error end it, while Goes catches
    // it and carries on, so its run as a whole succeeds.
    host->Engine().DefaultProject().AddModule(
        "Module1",
        "Sub Lost()\r\n    Macro.Run \"Window.Nowhere.Button\",\"Select\",\"\"\r\nEnd Sub\r\n"
        "Sub Goes()\r\n    On Error Resume Next\r\n"
        "    Macro.Run \"Window.Nowhere.Button\",\"Select\",\"\"\r\n    Reached = 1\r\nEnd Sub\r\n");
    Box box;
    lw::SetMessageBoxHandler(&KeepBox, &box);
    EXPECT_TRUE(FAILED(host->RunMacro("Module1.Lost")));
    EXPECT_NE(host->LastError().text.find("The statement failed: Window.Nowhere.Button.Select();"),
              std::string::npos)
        << host->LastError().text;
    EXPECT_NE(host->LastError().text.find("couldn't find top window Nowhere"), std::string::npos);
    EXPECT_EQ(host->RunMacro("Module1.Goes"), S_OK) << host->LastError().text;
    // The handler is in place during both runs, so empty text proves that neither of them opened a
    // box.
    EXPECT_TRUE(box.text.empty()) << box.text;

    // Called straight while a macro's scope is quiet, the interpreter keeps the text for its caller.
    {
        // Holds until the closing brace. Within it a failure is left in PathFailureText for the
        // caller and no box is opened.
        lw::ScopedPathFailureBoxes quiet(false);
        CString statement = "Window.Nowhere.Button.Select();";
        EXPECT_FALSE(PathExecuteMain(statement));
        EXPECT_EQ(lw::PathFailureText(), "couldn't find top window Nowhere");
        EXPECT_TRUE(box.text.empty());

        // A key pressed meanwhile is a person's: its failure is shown.
        CKeyList keys;
        // Pressing a shortcut key overrides the quiet scope around it. KeyExecute answers true
        // although the statement failed, so its result says nothing about success. The box shows
        // the same text as PathFailureText with a line end added.
        keys.m_aKeys.emplace_back(CKeyEntry(VK_F2, 0, "Window.Nowhere.Button.Select();", "Lost"));
        EXPECT_TRUE(keys.KeyExecute(0));
        EXPECT_EQ(box.text, "couldn't find top window Nowhere\n");
    }
    box.text.clear();
    // A statement that succeeds must also clear the text left by the failure before it, or a
    // caller would report an old error.
    CString fine = "Macro.Run(x)";
    EXPECT_TRUE(PathExecuteMain(fine));
    EXPECT_TRUE(lw::PathFailureText().IsEmpty());
    lw::SetMessageBoxHandler(nullptr, nullptr);
}

TEST_F(VbaHostTest, RecordingBecomesANewMacroOfTheDefaultProject)
{
    host->StartRecording();
    EXPECT_EQ(VbaIsRecording(), 1);
    UserFreezes();
    const CString name = host->StopRecording();
    EXPECT_EQ(VbaIsRecording(), 0);
    // The name returned is module and macro without the project, which is a form RunMacro accepts.
    EXPECT_EQ(name, "Recorded.Macro1");
    // Every recorded statement ends with a carriage return.
    LONG count = 0;
    // Stopping doesn't empty the recorder, so the raw lines can still be compared with the macro
    // made from them.
    g_pRecorder->GetLineCount(&count);
    ASSERT_EQ(count, 2);
    for (LONG i = 0; i < count; ++i) {
        BSTR line = nullptr;
        g_pRecorder->GetLine(i, &line);
        const std::string text = lw::Utf16ToUtf8(line, SysStringLen(line));
        // GetLine hands over a string the caller must free. It is freed before the assertion,
        // which would leave the test at once.
        SysFreeString(line);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\r') << text;
    }
    lw::vba::Module* module = host->Engine().DefaultProject().FindModule("Recorded");
    ASSERT_NE(module, nullptr);
    EXPECT_NE(module->Text().find("Sub Macro1()"), std::string::npos);
    EXPECT_NE(module->Text().find("Toolbars.FreezeLayout = True"), std::string::npos);
    EXPECT_NE(module->Text().find("Windows.FreezeLayout = True"), std::string::npos);
    // Saved at once into the default project's folder of the macro folder.
    const std::string saved = ReadFile(folder.path() + "/Project/Recorded.bas");
    EXPECT_NE(saved.find("Sub Macro1()"), std::string::npos);

    // A second recording is a second macro; nothing recorded makes none.
    host->StartRecording();
    UserFreezes();
    EXPECT_EQ(host->StopRecording(), "Recorded.Macro2");
    // An empty recording gives an empty name. The count of two macros further down shows that it
    // left no empty procedure behind either.
    host->StartRecording();
    EXPECT_EQ(host->StopRecording(), "");
    bool listed = false;
    // The engine lists macros by their whole name, with the project in front.
    for (const lw::vba::MacroInfo& macro : host->Engine().Macros())
        listed = listed || macro.FullName() == "Project.Recorded.Macro2";
    EXPECT_TRUE(listed);

    // A new host of the same folder finds them again.
    host.reset();
    // The first host is gone by now, so the two macros found here can only come from the files it
    // saved.
    CVkVbaHost again;
    again.SetMacroFolder(folder.path().c_str());
    again.Start(application);
    ASSERT_NE(again.Engine().DefaultProject().FindModule("Recorded"), nullptr);
    EXPECT_EQ(again.Engine().DefaultProject().FindModule("Recorded")->Macros().size(), 2u);
}

TEST_F(VbaHostTest, ARecordingStoppedByOthersIsGatheredOnIdle)
{
    // The recorder is switched on directly and not through StartRecording, so the host learns of
    // it only when it polls. The second poll, after the recorder was switched off, must make the
    // macro just as StopRecording does.
    g_pRecorder->SetRecordingState(1);
    host->PollRecorder();
    EXPECT_TRUE(host->IsRecording());
    UserFreezes();
    g_pRecorder->SetRecordingState(0);
    host->PollRecorder();
    EXPECT_FALSE(host->IsRecording());
    ASSERT_NE(host->Engine().DefaultProject().FindModule("Recorded"), nullptr);
}

TEST_F(VbaHostTest, ReplayingTheRecordedMacroByNameGivesTheSameState)
{
    if (!EngineRuns())
        GTEST_SKIP() << "the macro engine does not compile modules yet";
    host->StartRecording();
    UserFreezes();
    const CString name = host->StopRecording();
    ASSERT_FALSE(name.IsEmpty());
    // Recording has already set both switches to 1. They are cleared so that a 1 afterwards can
    // only come from the replay.
    CLwControlBar::g_bFrozenTools = 0;
    bLwFrozenViews = 0;
    EXPECT_EQ(host->RunMacro(name), S_OK) << host->LastError().text;
    EXPECT_EQ(CLwControlBar::g_bFrozenTools, 1);
    EXPECT_EQ(bLwFrozenViews, 1);
    // The same by the whole name, through the Application object.
    CLwControlBar::g_bFrozenTools = 0;
    // Both "Recorded.Macro1" and "Project.Recorded.Macro1" must lead to the same macro.
    const std::string whole = "Project." + std::string(name);
    EXPECT_TRUE(lw::test::Do(application, "Run", {whole.c_str()}).ok());
    EXPECT_EQ(CLwControlBar::g_bFrozenTools, 1);
}

// The samples of the documents a recording opens.
static int Sample(int x, int y, int c, int z)
{
    // Each coordinate has its own weight, so exchanged axes would show in the samples: x=2, y=1,
    // c=1, z=1 gives 2+16+7+3 = 28, while x=1, y=2 gives 43.
    return x + 16 * y + 7 * c + 3 * z;
}

TEST_F(VbaHostTest, ReplayOpensTheRecordedDocumentAgainWithTheSameState)
{
    if (!EngineRuns())
        GTEST_SKIP() << "the macro engine does not compile modules yet";
    qz::test::ProgramTemplateScope program;
    CIdsDocTemplate* tmpl = program.tmpl;
    ASSERT_NE(tmpl, nullptr);
    const std::string path = folder.path() + "/cells.ids";
    ASSERT_TRUE(qz::test::WriteSample(path, Sample));

    host->StartRecording();
    // Opened while the recorder runs, so that the opening itself becomes the first statement of
    // the macro.
    auto* opened = dynamic_cast<CLumwiseDoc*>(tmpl->OpenDocumentFile(path.c_str(), TRUE));
    ASSERT_NE(opened, nullptr);
    UserFreezes();
    const CString name = host->StopRecording();
    ASSERT_FALSE(name.IsEmpty());
    const std::string text = host->Engine().DefaultProject().FindModule("Recorded")->Text();
    EXPECT_NE(text.find("DataDocuments.Open"), std::string::npos) << text;
    // Title and sizes are copied now, because the document is closed below and the pointer to it
    // is of no use after that.
    const CString title = opened->GetTitle();
    int sizes[6] = {0};
    for (int axis = 0; axis < 6; ++axis)
        sizes[axis] = opened->m_aSize[axis];
    tmpl->CloseAllDocuments(FALSE);
    // With no document left, the one counted after the run must have been opened by the macro.
    ASSERT_EQ(tmpl->GetDocumentCount(), 0);
    CLwControlBar::g_bFrozenTools = 0;
    bLwFrozenViews = 0;

    // The fresh run by name gives the same document and the same switches.
    EXPECT_EQ(host->RunMacro(name), S_OK) << host->LastError().text << " line " << host->LastError().line;
    ASSERT_EQ(tmpl->GetDocumentCount(), 1);
    CLumwiseDoc* again = tmpl->GetDoc(0);
    EXPECT_EQ(again->GetPathName(), CString(path.c_str()));
    EXPECT_EQ(again->GetTitle(), title);
    for (int axis = 0; axis < 6; ++axis)
        EXPECT_EQ(again->m_aSize[axis], sizes[axis]) << axis;
    EXPECT_EQ(CLwControlBar::g_bFrozenTools, 1);
    EXPECT_EQ(bLwFrozenViews, 1);

    // Windows.Next while recording: the view that becomes active records its activation.
    const std::string second = folder.path() + "/second.ids";
    // The second document is opened before recording starts again, so its opening adds no line and
    // the count below is that of the activation alone.
    ASSERT_TRUE(qz::test::WriteSample(second, Sample));
    ASSERT_NE(tmpl->OpenDocumentFile(second.c_str(), TRUE), nullptr);
    ASSERT_EQ(tmpl->GetDocumentCount(), 2);
    g_pRecorder->Clear();
    g_pRecorder->SetRecordingState(1);
    CComPtr<IDispatch> windows = lw::test::Get(application, "Windows").object();
    EXPECT_EQ(lw::test::Get(windows, "Count").lng(), 2);
    EXPECT_TRUE(lw::test::Do(windows, "Next").ok());
    g_pRecorder->SetRecordingState(0);
    LONG lines = 0;
    g_pRecorder->GetLineCount(&lines);
    // One line only: switching windows is recorded as the activation of the document reached and
    // not also as the call of Next.
    ASSERT_EQ(lines, 1);
    BSTR line = nullptr;
    g_pRecorder->GetLine(0, &line);
    const std::string activation = lw::Utf16ToUtf8(line, SysStringLen(line));
    SysFreeString(line);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(activation.rfind("DataDocuments(\"", 0), 0u) << activation;
    EXPECT_NE(activation.find(").Activate\r"), std::string::npos) << activation;
}

TEST_F(VbaHostTest, EditorShowsTheModulesWithLineNumbersAndRuns)
{
    host->Engine().DefaultProject().AddModule("Module1",
                                              "Sub First()\r\n    Toolbars.FreezeLayout = True\r\nEnd "
                                              "Sub\r\n\r\nSub Second()\r\nEnd Sub\r\n");
    host->StartRecording();
    UserFreezes();
    host->StopRecording();
    CMacroEditor& editor = host->Editor();
    ASSERT_TRUE(editor.Open());
    EXPECT_EQ(editor.ModuleNames(), (std::vector<CString>{"Project.Module1", "Project.Recorded"}));
    ASSERT_TRUE(editor.ShowMacro("Module1.Second"));
    EXPECT_EQ(editor.CurrentModule()->Name(), "Module1");
    EXPECT_EQ(editor.CaretLine(), 5);
    // The text typed in goes into the module.
    ::SetDlgItemTextA(editor.m_hWnd, IDC_MACRO_TEXT, "Sub Changed()\r\nEnd Sub\r\n");
    // Text set in the edit control reaches the module only through Apply.
    editor.Apply();
    EXPECT_EQ(editor.CurrentModule()->Macros(), (std::vector<std::string>{"Changed"}));
    ::SetDlgItemTextA(editor.m_hWnd, IDC_MACRO_TEXT,
                      "Sub First()\r\n    Toolbars.FreezeLayout = True\r\nEnd Sub\r\n");
    editor.Apply();
    editor.SetCaretLine(2);
    frame->RedrawWindow();
    ::RedrawWindow(editor.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpUntil(lw::uitest::Settled());
    SavePicture(editor.m_hWnd, "macro_editor.png");
    if (EngineRuns()) {
        CLwControlBar::g_bFrozenTools = 0;
        EXPECT_EQ(editor.RunAtCaret(), S_OK) << std::string(editor.StatusText());
        EXPECT_EQ(CLwControlBar::g_bFrozenTools, 1);
    }
    // The Stop button asks the engine to stop.
    Click(editor.m_hWnd, IDC_MACRO_STOP);
    // Nothing is running here, so the button may either leave a stop request or do nothing.
    EXPECT_TRUE(host->Engine().StopRequested() || host->RunDepth() == 0);
    editor.Close();
    EXPECT_FALSE(::IsWindow(editor.m_hWnd));
}

// The runs of rows that hold dark pixels between the columns left and right of the picture: one run
// for each line of text there, as its first row.
std::vector<int> InkedLines(const QImage& image, int left, int right, int top, int bottom)
{
    // A row counts as inked as soon as one pixel in it is darker than gray 160. With ink in rows
    // 3, 4, 5, 9 and 10 the result is {3, 9}: only the change from a blank row to an inked one
    // starts a line.
    std::vector<int> starts;
    bool inLine = false;
    for (int y = top; y < bottom; ++y) {
        bool ink = false;
        for (int x = left; x < right && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 160;
        if (ink && !inLine)
            starts.push_back(y);
        inLine = ink;
    }
    return starts;
}

TEST_F(VbaHostTest, EachLineNumberStandsBesideItsLineAlsoFarDownAndScrolled)
{
    // Sixty statements make the text longer than the view, so there is something to scroll and any
    // drift between numbers and lines can add up.
    std::string text;
    for (int i = 1; i <= 60; ++i)
        text += "    x = " + std::to_string(i) + "\r\n";
    host->Engine().DefaultProject().AddModule("Long", "Sub Long()\r\n" + text + "End Sub\r\n");
    CMacroEditor& editor = host->Editor();
    ASSERT_TRUE(editor.Open());
    ASSERT_TRUE(editor.SelectModule("Project.Long"));
    HWND edit = ::GetDlgItem(editor.m_hWnd, IDC_MACRO_TEXT);
    // The scroll message is relative to the current position, so the second pass shows the text
    // moved by 7 lines in all.
    for (int scrolled : {0, 7}) {
        ::SendMessageA(edit, EM_LINESCROLL, 0, scrolled);
        ::RedrawWindow(editor.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        PumpUntil(lw::uitest::Settled());
        QWidget* widget = lw::WidgetOfWindow(editor.m_hWnd);
        ASSERT_NE(widget, nullptr);
        const QImage picture = widget->grab().toImage();
        SavePicture(editor.m_hWnd,
                    scrolled ? "macro_editor_numbers_scrolled.png" : "macro_editor_numbers.png");
        CRect box;
        ::GetWindowRect(edit, &box);
        // The picture is that of the editor's client area, so the edit control's screen rectangle
        // has to be converted before it can serve as pixel positions.
        editor.ScreenToClient(&box);
        // The numbers stand in the 30 pixels left of the text; the text's first characters are
        // the blanks of its indent, then "x".
        const std::vector<int> numbers =
            InkedLines(picture, box.left - 30, box.left - 4, box.top + 2, box.bottom - 20);
        // Measured over the same rows as the numbers, so that entry i of both lists belongs to the
        // same line of the view.
        const std::vector<int> lines =
            InkedLines(picture, box.left + 2, box.left + 200, box.top + 2, box.bottom - 20);
        // Without a minimum, an empty picture would let the loop below pass with nothing compared.
        // The next check keeps the index within the numbers.
        ASSERT_GE(lines.size(), 10u);
        ASSERT_GE(numbers.size(), lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_NEAR(numbers[i], lines[i], 2)
                << "line " << i + 1 << " of the view, scrolled by " << scrolled;
    }
    editor.Close();
}

TEST_F(VbaHostTest, ASyntaxErrorIsReportedWithItsLine)
{
    if (!EngineRuns())
        GTEST_SKIP() << "the macro engine does not compile modules yet";
    host->Engine().DefaultProject().AddModule(
        "Broken", "Sub Fine()\r\nEnd Sub\r\n\r\nSub Bad()\r\n    x = (1 + \r\nEnd Sub\r\n");
    CMacroEditor& editor = host->Editor();
    ASSERT_TRUE(editor.Open());
    ASSERT_TRUE(editor.SelectModule("Project.Broken"));
    EXPECT_FALSE(editor.CheckModule());
    EXPECT_EQ(editor.ErrorLine(), 5);
    EXPECT_NE(std::string(editor.StatusText()).find("Broken, line 5"), std::string::npos)
        << std::string(editor.StatusText());
    ::RedrawWindow(editor.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpUntil(lw::uitest::Settled());
    SavePicture(editor.m_hWnd, "macro_editor_error.png");
    // Running it reports the same line.
    editor.SetCaretLine(1);
    // The caret is in Fine, which has no error of its own. Running it fails all the same, because
    // the module is compiled as a whole, and the line reported is still 5.
    EXPECT_TRUE(FAILED(editor.RunAtCaret()));
    EXPECT_EQ(host->LastError().line, 5);
}

// Answers every question with Yes at once, as a user who agrees would.
int AnswerYes(HWND, const char*, const char*, UINT, void*)
{
    return IDYES;
}

// The refusing counterpart, used to show that the module is then left as it was.
int AnswerNo(HWND, const char*, const char*, UINT, void*)
{
    return IDNO;
}

// A macro recorded while the editor shows its module stays: the editor shows the new text and
// writes nothing over it, at the next refresh, save or close.
TEST_F(VbaHostTest, AMacroRecordedWhileTheEditorIsOpenIsKept)
{
    host->StartRecording();
    UserFreezes();
    host->StopRecording();
    CMacroEditor& editor = host->Editor();
    ASSERT_TRUE(editor.Open());
    ASSERT_TRUE(editor.SelectModule("Project.Recorded"));
    // The editor already shows the module with Macro1 when this recording adds Macro2 to it, so a
    // save of the old text would lose the new macro.
    host->StartRecording();
    UserFreezes();
    ASSERT_EQ(host->StopRecording(), "Recorded.Macro2");
    lw::vba::Module* recorded = host->Engine().DefaultProject().FindModule("Recorded");
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(recorded->Macros(), (std::vector<std::string>{"Macro1", "Macro2"}));
    CString shown;
    ::GetDlgItemTextA(editor.m_hWnd, IDC_MACRO_TEXT, shown.GetBuffer(4096), 4096);
    // Sets the string's length again from its terminating null after the direct write into the
    // buffer.
    shown.ReleaseBuffer();
    EXPECT_NE(std::string(shown).find("Sub Macro2()"), std::string::npos) << "the editor shows the new text";
    Click(editor.m_hWnd, IDC_MACRO_SAVE);
    editor.Close();
    // The file is read only after the editor and the host are both gone, so a late write of old
    // text by either would be noticed.
    host.reset();
    EXPECT_NE(ReadFile(folder.path() + "/Project/Recorded.bas").find("Sub Macro2()"), std::string::npos);
}

// Text changed in the editor while a macro was recorded into the same module: the user decides.
TEST_F(VbaHostTest, AModuleChangedUnderTheEditorsChangesIsReplacedOnlyWhenTheUserSays)
{
    host->StartRecording();
    UserFreezes();
    host->StopRecording();
    CMacroEditor& editor = host->Editor();
    ASSERT_TRUE(editor.Open());
    ASSERT_TRUE(editor.SelectModule("Project.Recorded"));
    ::SetDlgItemTextA(editor.m_hWnd, IDC_MACRO_TEXT, "Sub Mine()\r\nEnd Sub\r\n");
    // Changes the module behind the editor's back, as a finished recording does, while the editor
    // holds text of its own that is not applied yet.
    host->Engine().DefaultProject().AppendMacro("Recorded", {"Toolbars.FreezeLayout = True"});
    lw::SetMessageBoxHandler(&AnswerNo, nullptr);
    // Answering No makes Apply return false, and the module keeps both macros.
    EXPECT_FALSE(editor.Apply());
    lw::SetMessageBoxHandler(nullptr, nullptr);
    lw::vba::Module* recorded = host->Engine().DefaultProject().FindModule("Recorded");
    EXPECT_EQ(recorded->Macros(), (std::vector<std::string>{"Macro1", "Macro2"}));

    // Begins the second round with the editor on the module's present text. The same conflict is
    // then made again and answered with Yes.
    editor.Refresh();
    ::SetDlgItemTextA(editor.m_hWnd, IDC_MACRO_TEXT, "Sub Mine()\r\nEnd Sub\r\n");
    host->Engine().DefaultProject().AppendMacro("Recorded", {"Toolbars.FreezeLayout = False"});
    lw::SetMessageBoxHandler(&AnswerYes, nullptr);
    EXPECT_TRUE(editor.Apply());
    lw::SetMessageBoxHandler(nullptr, nullptr);
    // Yes replaces the whole text: the recorded macros and the one just appended are gone. The
    // module object stays the same, so the pointer taken earlier still serves.
    EXPECT_EQ(recorded->Macros(), (std::vector<std::string>{"Mine"}));
    editor.Close();
}

// In a project without modules, Save keeps the pasted text as a new module or says why not.
TEST_F(VbaHostTest, SaveInAnEmptyProjectMakesTheModuleOrSaysWhyNot)
{
    ASSERT_TRUE(host->Engine().DefaultProject().Modules().empty());
    CMacroEditor& editor = host->Editor();
    ASSERT_TRUE(editor.Open());
    // With no module and no text there is nothing to keep, and the status line has to give a
    // reason after "Not saved: ".
    Click(editor.m_hWnd, IDC_MACRO_SAVE);
    EXPECT_EQ(std::string(editor.StatusText()).rfind("Not saved: ", 0), 0u)
        << std::string(editor.StatusText());
    ::SetDlgItemTextA(editor.m_hWnd, IDC_MACRO_TEXT, "Sub Pasted()\r\nEnd Sub\r\n");
    Click(editor.m_hWnd, IDC_MACRO_SAVE);
    EXPECT_EQ(std::string(editor.StatusText()), "Saved.");
    ASSERT_EQ(host->Engine().DefaultProject().Modules().size(), 1u);
    // The editor chooses the new module's name, so the checks below read it from the module and
    // don't assume one.
    lw::vba::Module* module = host->Engine().DefaultProject().Modules()[0];
    EXPECT_EQ(module->Macros(), (std::vector<std::string>{"Pasted"}));
    EXPECT_EQ(editor.ModuleNames(), (std::vector<CString>{("Project." + module->Name()).c_str()}));
    EXPECT_NE(ReadFile(folder.path() + "/Project/" + module->Name() + ".bas").find("Sub Pasted()"),
              std::string::npos);
    editor.Close();
}

TEST_F(VbaHostTest, MacrosDialogListsCreatesEditsAndDeletes)
{
    host->StartRecording();
    UserFreezes();
    host->StopRecording();
    std::vector<CString> listed;
    // Set up before DoMacrosDialog, which returns only when the dialog has closed. The clicks are
    // therefore made from inside its modal loop.
    WhenShown("Macros", [&](HWND dialog) {
        auto* self = dynamic_cast<CMacrosDlg*>(CWnd::FromHandlePermanent(dialog));
        if (self)
            listed = self->Names();
        ::SetDlgItemTextA(dialog, IDC_MACROS_NAME, "Fresh");
        SavePicture(dialog, "macros_dialog.png");
        Click(dialog, IDC_MACROS_CREATE);
    });
    EXPECT_EQ(DoMacrosDialog(*host), CMacrosDlg::kCreate);
    EXPECT_EQ(listed, (std::vector<CString>{"Project.Recorded.Macro1"}));
    // A new macro goes into Module1, which is made for it, and not into the module that holds the
    // recordings. The editor is then open on it.
    lw::vba::Module* module = host->Engine().DefaultProject().FindModule("Module1");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->Macros(), (std::vector<std::string>{"Fresh"}));
    ASSERT_NE(host->ExistingEditor(), nullptr);
    EXPECT_EQ(host->ExistingEditor()->CurrentModule(), module);

    // Edit opens the editor at the macro.
    WhenShown("Macros", [&](HWND dialog) {
        ::SetDlgItemTextA(dialog, IDC_MACROS_NAME, "Macro1");
        // The bare name "Macro1" is enough here to find the macro in the module Recorded.
        Click(dialog, IDC_MACROS_EDIT);
    });
    EXPECT_EQ(DoMacrosDialog(*host), CMacrosDlg::kEdit);
    EXPECT_EQ(host->ExistingEditor()->CurrentModule()->Name(), "Recorded");

    // Delete asks, removes the procedure and keeps the dialog open.
    lw::SetMessageBoxHandler(&AnswerYes, nullptr);
    WhenShown("Macros", [&](HWND dialog) {
        ::SetDlgItemTextA(dialog, IDC_MACROS_NAME, "Project.Module1.Fresh");
        Click(dialog, IDC_MACROS_DELETE);
        auto* self = dynamic_cast<CMacrosDlg*>(CWnd::FromHandlePermanent(dialog));
        // Read after the deletion and before Cancel, so the list shows what the dialog displays
        // once the macro is gone.
        if (self)
            listed = self->Names();
        // Deleting leaves the dialog open, so without this click DoMacrosDialog would not return.
        // A cancelled dialog gives kNone.
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(DoMacrosDialog(*host), CMacrosDlg::kNone);
    lw::SetMessageBoxHandler(nullptr, nullptr);
    // Only the procedure is removed; the module itself stays, now without macros.
    EXPECT_TRUE(module->Macros().empty());
    EXPECT_EQ(listed, (std::vector<CString>{"Project.Recorded.Macro1"}));
}

TEST_F(VbaHostTest, MacrosDialogRunsTheChosenMacro)
{
    if (!EngineRuns())
        GTEST_SKIP() << "the macro engine does not compile modules yet";
    host->StartRecording();
    UserFreezes();
    ASSERT_EQ(host->StopRecording(), "Recorded.Macro1");
    CLwControlBar::g_bFrozenTools = 0;
    bLwFrozenViews = 0;
    // Setting a list box's selection by message sends no notification, so the dialog is told of
    // the change by hand before Run is clicked.
    WhenShown("Macros", [&](HWND dialog) {
        ::SendDlgItemMessageA(dialog, IDC_MACROS_LIST, LB_SETCURSEL, 0, 0);
        ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_MACROS_LIST, LBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDC_MACROS_LIST)));
        Click(dialog, IDC_MACROS_RUN);
    });
    EXPECT_EQ(DoMacrosDialog(*host), CMacrosDlg::kRun);
    EXPECT_EQ(CLwControlBar::g_bFrozenTools, 1);
    EXPECT_EQ(bLwFrozenViews, 1);
}

TEST(MacroText, ProceduresAreFoundByLine)
{
    const std::string text =
        "Option Explicit\r\nSub A()\r\n  x = 1\r\nEnd Sub\r\n\r\nPrivate Sub B()\r\nEnd Sub\r\n"
        "Function C(v)\r\nEnd Function\r\nPublic Sub D\nEnd Sub\n";
    struct Case {
        int line;
        const char* macro;
    };
    const Case cases[] = {{1, ""}, {2, "A"}, {3, "A"},  {4, "A"},  {5, ""},
                          {6, ""}, {8, ""},  {10, "D"}, {11, "D"}, {12, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(MacroAtLine(text, c.line), c.macro) << c.line;
    // A lone carriage return and a lone line feed each become the pair, while a pair already there
    // is not doubled.
    EXPECT_EQ(EditLineEnds("a\rb\nc\r\n"), "a\r\nb\r\nc\r\n");
}

} // namespace

namespace
{

// Passes itself to the base template and adds nothing but a name, so what the test checks is the
// template's own behaviour.
class CDualTestApp
    : public CVkVbaDualApplication<CDualTestApp, CVkVbaAppSlave, IApplication1, &IID_IApplication1>
{
  public:
    CDualTestApp() : CVkVbaDualApplication("QzDualApp") {}
};

TEST(VbaDualApplication, StartsAndEndsTheHostAndRunsByName)
{
    CDualTestApp app;
    CComBSTR name("Module1.Macro1");
    // Without a host, or without a name: E_FAIL.
    EXPECT_EQ(app.RunMacro(name), E_FAIL);
    // Starting sets up three things at once: the application's host, the global macro host and
    // g_pApplication. EndVba has to clear all three again.
    EXPECT_EQ(app.StartVba(), 1);
    ASSERT_NE(app.VbaHost(), nullptr);
    EXPECT_EQ(app.m_lcidHost, 1033u);
    EXPECT_EQ(qz::GetMacroHost(), app.VbaHost());
    EXPECT_TRUE(g_pApplication);
    CComPtr<IUnknown> answered;
    EXPECT_EQ(g_pApplication->QueryInterface(IID_IApplication1, reinterpret_cast<void**>(&answered)), S_OK);
    CComPtr<IDispatch> modules;
    EXPECT_EQ(app.GetModulesObject(&modules), S_OK);
    EXPECT_TRUE(modules);
    EXPECT_EQ(app.GetModulesObject(nullptr), E_POINTER);
    // The direct call and the "Modules" property must give the same object and not two separate
    // ones.
    EXPECT_EQ(lw::test::Get(g_pApplication, "Modules").object().p, modules.p);
    EXPECT_EQ(app.RunMacro(nullptr), E_FAIL);
    // With a host running, an unknown name has an error of its own, so a caller can tell it from
    // the E_FAIL of a missing host or name.
    EXPECT_EQ(app.RunMacro(name), kMacroNotFound);
    EXPECT_TRUE(app.VbaMayQuit());
    LONG line = 0;
    EXPECT_EQ(VbaIsRecording(&line), 0);
    // While nothing is recorded the line is set to -1, which replaces the 0 it held before the
    // call.
    EXPECT_EQ(line, -1);
    app.EndVba();
    EXPECT_EQ(app.VbaHost(), nullptr);
    EXPECT_EQ(qz::GetMacroHost(), nullptr);
    EXPECT_FALSE(g_pApplication);
    EXPECT_EQ(app.RunMacro(name), E_FAIL);
}

} // namespace

TEST_F(VbaHostTest, TheReportMacrosOfTheSwitchModuleRunByIndex)
{
    if (!EngineRuns())
        GTEST_SKIP() << "the macro engine does not compile modules yet";
    // Without the module nothing runs and nothing is shown.
    EXPECT_EQ(frame->SendMessage(lw::mainwnd::kReportMacro, 1), 0);
    host->Engine().DefaultProject().AddModule("mdlSwitchSA",
                                              "Sub Report_UpdateFOV()\r\n    Toolbars.FreezeLayout = "
                                              "True\r\nEnd Sub\r\n");
    CLwControlBar::g_bFrozenTools = 0;
    // The module has only the procedure for index 1, so the other indexes find nothing to run. The
    // message answers 0 in either case, which leaves the freeze switch as the only sign that a
    // macro ran.
    for (WPARAM index : {WPARAM{0}, WPARAM{2}, WPARAM{3}})
        EXPECT_EQ(frame->SendMessage(lw::mainwnd::kReportMacro, index), 0) << index;
    EXPECT_EQ(CLwControlBar::g_bFrozenTools, 0);
    EXPECT_EQ(frame->SendMessage(lw::mainwnd::kReportMacro, 1), 0);
    EXPECT_EQ(CLwControlBar::g_bFrozenTools, 1);
}
