// The framework's window classes: message maps with typed handlers, command routing and
// reflection, the PreTranslateMessage chain, closing, timers, modal loops, threads, the application.

#include "TempDir.h"
#include "UiTestUtil.h"

#include "mfc/afxcmn.h"
#include "mfc/afxwin.h"
#include "mfc/appservices.h"
#include "mfc/qt_bridge.h"
#include "win32/appprofile.h"
#include "win32/kernel.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

using lw::test::PumpUntil;

namespace
{

// ID_FIRST to ID_LAST is the range that CProbeWnd's map takes, both ends included. Tests use
// ID_LAST + 1 (110) and ID_OTHER + 1 (201) as ids without an entry, so those two must stay free.
constexpr UINT ID_FIRST = 100;
constexpr UINT ID_LAST = 109;
constexpr UINT ID_OTHER = 200;
constexpr UINT ID_CONTROL = 300;
// Notification codes are negative by convention but held unsigned in NMHDR; the cast gives that
// form, 0xFFFFFFFE.
constexpr UINT NM_TEST = static_cast<UINT>(-2);
// The number is handed out at run time, so this is a variable, and the map takes it through
// ON_REGISTERED_MESSAGE instead of ON_MESSAGE.
UINT g_registered = RegisterWindowMessageA("QzTest.FrameworkMessage");

void SendKey(QWidget* w, QEvent::Type type, int key, const QString& text)
{
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack.
    QKeyEvent e(type, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &e);
}

void Press(QWidget* w, int key, const char* text)
{
    SendKey(w, QEvent::KeyPress, key, QString::fromUtf8(text));
    SendKey(w, QEvent::KeyRelease, key, QString::fromUtf8(text));
}

// A window that notes what its handlers got, with the framework's arguments.
class CProbeWnd : public CWnd
{
  public:
    // Creation writes here too, so most tests clear the log once the window exists.
    std::vector<std::string> log;
    bool vetoClose = false;
    bool consumeEscape = false;
    // Points to a flag in the test, since a deleted object cannot be asked whether it is gone.
    bool* deleted = nullptr;
    bool autoDelete = false;

    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        // Returning TRUE consumes the message: it is not dispatched, and no WM_CHAR is made from
        // it. The logged id is that of the window the key was meant for, so a parent that consumes
        // it logs its child's id.
        if (consumeEscape && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
            log.push_back("pretranslate escape for " + std::to_string(::GetDlgCtrlID(pMsg->hwnd)));
            return TRUE;
        }
        return FALSE;
    }

  protected:
    void PostNcDestroy() override
    {
        log.push_back("postncdestroy");
        // Set this only for objects made with new; those on a test's stack leave it false. The
        // flag is written first because no member may be touched after the delete.
        if (autoDelete) {
            if (deleted)
                *deleted = true;
            delete this;
        }
    }
    afx_msg int OnCreate(LPCREATESTRUCT cs)
    {
        // A window can be created without a name, and a std::string cannot be built from a null
        // pointer.
        log.push_back(std::string("create ") + (cs->lpszName ? cs->lpszName : ""));
        // The base's result is passed on because it decides whether creation goes on; -1 would
        // destroy the window.
        return CWnd::OnCreate(cs);
    }
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
    {
        // The low byte of nFlags is the scan code. The bits above it describe the key's state and
        // are masked off to keep the entry simple.
        log.push_back("keydown " + std::to_string(nChar) + " x" + std::to_string(nRepCnt) + " scan " +
                      std::to_string(nFlags & 0xFF));
    }
    afx_msg void OnChar(UINT nChar, UINT, UINT)
    {
        log.push_back("char " + std::string(1, static_cast<char>(nChar)));
    }
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point)
    {
        log.push_back("lbuttondown " + std::to_string(nFlags) + " " + std::to_string(point.x) + "," +
                      std::to_string(point.y));
    }
    afx_msg void OnSize(UINT nType, int cx, int cy)
    {
        log.push_back("size " + std::to_string(nType) + " " + std::to_string(cx) + "x" + std::to_string(cy));
    }
    afx_msg void OnTimer(UINT_PTR nIDEvent) { log.push_back("timer " + std::to_string(nIDEvent)); }
    afx_msg void OnClose()
    {
        log.push_back("close");
        // The base handler destroys the window, so skipping it is the whole veto. With autoDelete
        // the object may be gone when that call returns, so nothing may follow it.
        if (!vetoClose)
            CWnd::OnClose();
    }
    afx_msg void OnCommandRange(UINT id) { log.push_back("command " + std::to_string(id)); }
    afx_msg void OnOther() { log.push_back("other"); }
    afx_msg void OnControl() { log.push_back("parent control"); }
    afx_msg void OnNotifyTest(NMHDR* header, LRESULT* result)
    {
        // The value stored through result is what SendMessage returns to the sender; a test
        // expects the 77.
        log.push_back("notify " + std::to_string(header->idFrom));
        *result = 77;
    }
    afx_msg void OnUpdateOther(CCmdUI* ui)
    {
        log.push_back("update " + std::to_string(ui->m_nID));
        // Disabling counts twice: UpdateDialogControls greys the control, and a WM_COMMAND with
        // the same id is refused before its handler runs.
        ui->Enable(FALSE);
        ui->SetText("updated");
    }
    // The sum here and the product in OnApp show that arguments and result both get through: 41
    // gives 42, and 6 with 7 gives 42.
    afx_msg LRESULT OnRegistered(WPARAM wParam, LPARAM) { return static_cast<LRESULT>(wParam + 1); }
    afx_msg LRESULT OnApp(WPARAM wParam, LPARAM lParam) { return static_cast<LRESULT>(wParam * lParam); }

    DECLARE_MESSAGE_MAP()
};

// ID_CONTROL has three entries, for a click, a notification and an update. BN_CLICKED is 0, so a
// plain menu command with this id matches the click entry as well.
BEGIN_MESSAGE_MAP(CProbeWnd, CWnd)
ON_WM_CREATE()
ON_WM_KEYDOWN()
ON_WM_CHAR()
ON_WM_LBUTTONDOWN()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_CLOSE()
ON_COMMAND_RANGE(ID_FIRST, ID_LAST, &CProbeWnd::OnCommandRange)
ON_COMMAND(ID_OTHER, &CProbeWnd::OnOther)
ON_BN_CLICKED(ID_CONTROL, &CProbeWnd::OnControl)
ON_NOTIFY(NM_TEST, ID_CONTROL, &CProbeWnd::OnNotifyTest)
ON_UPDATE_COMMAND_UI(ID_CONTROL, &CProbeWnd::OnUpdateOther)
ON_REGISTERED_MESSAGE(g_registered, &CProbeWnd::OnRegistered)
ON_MESSAGE(WM_APP + 5, &CProbeWnd::OnApp)
END_MESSAGE_MAP()

// A derived window: its own entries come before its base's.
class CDerivedWnd : public CProbeWnd
{
  protected:
    afx_msg void OnOtherDerived() { log.push_back("derived other"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedWnd, CProbeWnd)
ON_COMMAND(ID_OTHER, &CDerivedWnd::OnOtherDerived)
END_MESSAGE_MAP()

// A control that handles its own notifications (reflection).
class CReflectingWnd : public CWnd
{
  public:
    std::vector<std::string> log;
    bool passOn = false;

  protected:
    afx_msg BOOL OnClickedReflect()
    {
        log.push_back("child control");
        // TRUE ends the command at the control; FALSE lets the parent's map see it too. Only the
        // _EX form of the macro offers this choice.
        return passOn ? FALSE : TRUE;
    }
    afx_msg void OnNotifyReflect(NMHDR*, LRESULT* result)
    {
        log.push_back("child notify");
        *result = 5;
    }
    // ON_WM_HSCROLL_REFLECT refers to the method by this fixed name, without the usual "On". No
    // scroll bar is passed, because the control itself is the one being scrolled.
    afx_msg void HScroll(UINT nSBCode, UINT nPos)
    {
        log.push_back("hscroll " + std::to_string(nSBCode) + " " + std::to_string(nPos));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReflectingWnd, CWnd)
ON_CONTROL_REFLECT_EX(BN_CLICKED, &CReflectingWnd::OnClickedReflect)
ON_NOTIFY_REFLECT(NM_TEST, &CReflectingWnd::OnNotifyReflect)
ON_WM_HSCROLL_REFLECT()
END_MESSAGE_MAP()

bool Has(const std::vector<std::string>& log, const std::string& what)
{
    // Compares whole entries, so "close" would not match a longer text that contains it.
    return std::find(log.begin(), log.end(), what) != log.end();
}

} // namespace

TEST(Framework, KeysAndMouseReachTheMessageMapWithTypedArguments)
{
    CProbeWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "main", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, nullptr, nullptr));
    EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);
    EXPECT_TRUE(Has(wnd.log, "create main"));
    // A plain popup has no border, so the client size equals the window size; the leading 0 is
    // SIZE_RESTORED.
    EXPECT_TRUE(Has(wnd.log, "size 0 200x100"));
    wnd.SetFocus();
    QWidget* widget = lw::WidgetOfWindow(wnd.m_hWnd);
    wnd.log.clear();
    Press(widget, Qt::Key_A, "a");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(7, 9), QPointF(widget->mapToGlobal(QPoint(7, 9))),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    // A is virtual key 65 with scan code 30, and the character follows its key down. The key
    // release leaves no entry, because the map does not handle WM_KEYUP.
    std::vector<std::string> expected{"keydown 65 x1 scan 30", "char a",
                                      "lbuttondown " + std::to_string(MK_LBUTTON) + " 7,9"};
    EXPECT_EQ(wnd.log, expected);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(7, 9), QPointF(widget->mapToGlobal(QPoint(7, 9))),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // The release pairs with the press, so no button stays down for later tests.
    QCoreApplication::sendEvent(widget, &release);
    wnd.DestroyWindow();
    EXPECT_EQ(wnd.m_hWnd, nullptr);
}

TEST(Framework, ThePreTranslateChainLetsAParentConsumeAKey)
{
    CProbeWnd parent, child;
    parent.consumeEscape = true;
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr));
    // The id 7 identifies the child in the entry that the parent logs.
    ASSERT_TRUE(child.Create(nullptr, "child", WS_VISIBLE, CRect(10, 10, 60, 60), &parent, 7));
    child.SetFocus();
    QWidget* widget = lw::WidgetOfWindow(child.m_hWnd);
    child.log.clear();
    Press(widget, Qt::Key_Escape, "\x1b");
    Press(widget, Qt::Key_B, "b");
    // The parent's log holds its creation entries as well, so just the last one is compared. The
    // offer starts at the window with the focus and goes up to its parents.
    EXPECT_EQ(parent.log.back(), "pretranslate escape for 7");
    std::vector<std::string> expected{"keydown 66 x1 scan 48", "char b"};
    EXPECT_EQ(child.log, expected) << "the escape never reached the child, nor its WM_CHAR";

    // The same chain runs for messages the GUI thread's loop takes from the queue.
    child.log.clear();
    // An lParam of 1 means one repeat and scan code 0, which gives "x1 scan 0" in the log.
    child.PostMessage(WM_KEYDOWN, VK_ESCAPE, 1);
    child.PostMessage(WM_KEYDOWN, 'C', 1);
    ASSERT_TRUE(PumpUntil([&] { return !child.log.empty(); }));
    // Escape was posted first, yet the first entry belongs to C (67): the parent consumed the
    // escape here as well. A character entry may follow, so only the front is checked.
    EXPECT_EQ(child.log.front(), "keydown 67 x1 scan 0");
    parent.DestroyWindow();
}

TEST(Framework, AVetoedCloseKeepsTheWindowAndAnAcceptedOneDeletesAnAutoDeletingObject)
{
    bool deleted = false;
    auto* wnd = new CProbeWnd;
    wnd->autoDelete = true;
    wnd->deleted = &deleted;
    wnd->vetoClose = true;
    ASSERT_TRUE(wnd->CreateEx(0, nullptr, "closing", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100,
                              nullptr, nullptr));
    // Kept apart from the object, which deletes itself on the second close. From then on only this
    // handle and the flag may be read.
    HWND hwnd = wnd->m_hWnd;
    QWidget* widget = lw::WidgetOfWindow(hwnd);
    // Closing the widget reaches the window as WM_CLOSE, so OnClose decides whether it goes.
    widget->close();
    EXPECT_TRUE(::IsWindow(hwnd));
    EXPECT_TRUE(Has(wnd->log, "close"));
    wnd->vetoClose = false;
    widget->close();
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_TRUE(deleted) << "PostNcDestroy deleted the object";
}

TEST(Framework, DestroyWindowOnAnObjectThatDeletesItselfTouchesNothingAfterwards)
{
    bool deleted = false;
    auto* wnd = new CProbeWnd;
    wnd->autoDelete = true;
    wnd->deleted = &deleted;
    ASSERT_TRUE(
        wnd->CreateEx(0, nullptr, "self-deleting", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr));
    // Copied now, because the object cannot be read once DestroyWindow has returned.
    HWND hwnd = wnd->m_hWnd;
    EXPECT_TRUE(wnd->DestroyWindow()); // the sanitizer build catches any read of the deleted object
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST(Framework, CommandsNotificationsAndRegisteredMessagesFindTheirEntries)
{
    CDerivedWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "commands", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    wnd.log.clear();
    // 100 + 3 lies within the range and is logged as "command 103"; the result 1 means that the
    // command was handled.
    EXPECT_EQ(wnd.SendMessage(WM_COMMAND, MAKEWPARAM(ID_FIRST + 3, 0), 0), 1);
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(ID_OTHER, 0), 0);
    EXPECT_EQ(wnd.SendMessage(WM_COMMAND, MAKEWPARAM(ID_LAST + 1, 0), 0), 0) << "no entry: not handled";
    std::vector<std::string> expected{"command 103", "derived other"};
    // ID_OTHER has an entry in both maps. The derived one is found first and ends the search, so
    // no plain "other" appears.
    EXPECT_EQ(wnd.log, expected) << "the class's own map before its base's";
    EXPECT_EQ(wnd.SendMessage(g_registered, 41, 0), 42);
    EXPECT_EQ(wnd.SendMessage(WM_APP + 5, 6, 7), 42);

    // A command whose update handler disables it is not carried out.
    wnd.log.clear();
    // Code 0 matches the click entry, whose handler would log "parent control". The update handler
    // is asked first and disables the command, so its entry is the only one.
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(ID_CONTROL, 0), 0);
    expected = {"update 300"};
    EXPECT_EQ(wnd.log, expected);
    wnd.DestroyWindow();
}

// Two windows that hand a command to each other: the routing stops instead of the stack.
class CPingPongWnd : public CWnd
{
  public:
    HWND other = nullptr;
    int calls = 0;

  protected:
    afx_msg void OnOther()
    {
        // The call counts before it sends, and the send does not return until the other window's
        // handler is done, so the calls nest.
        ++calls;
        ::SendMessageA(other, WM_COMMAND, MAKEWPARAM(ID_OTHER, 0), 0);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPingPongWnd, CWnd)
ON_COMMAND(ID_OTHER, &CPingPongWnd::OnOther)
END_MESSAGE_MAP()

TEST(Framework, ACommandThatComesBackRoundIsRefusedAndCounted)
{
    CPingPongWnd a, b;
    ASSERT_TRUE(a.CreateEx(0, nullptr, "ping", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    ASSERT_TRUE(b.CreateEx(0, nullptr, "pong", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    a.other = b.m_hWnd;
    b.other = a.m_hWnd;
    // The counter is shared by the whole process and other tests may have raised it, so only the
    // difference is checked.
    const unsigned before = lw::ui::CommandRoutingOverflows();
    a.SendMessage(WM_COMMAND, MAKEWPARAM(ID_OTHER, 0), 0);
    UINT last = 0;
    EXPECT_EQ(lw::ui::CommandRoutingOverflows(&last), before + 1);
    EXPECT_EQ(last, ID_OTHER);
    // One command starts the round and the windows take turns, eight calls each. The next nested
    // command is refused, after which the waiting sends return one by one, so the counter rises by
    // just one.
    EXPECT_EQ(a.calls + b.calls, 16);
    // A command handled once, within a modal loop of another, is no round.
    CProbeWnd probe;
    ASSERT_TRUE(probe.CreateEx(0, nullptr, "probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    probe.SendMessage(WM_COMMAND, MAKEWPARAM(ID_FIRST, 0), 0);
    EXPECT_EQ(lw::ui::CommandRoutingOverflows(), before + 1);
    a.DestroyWindow();
    b.DestroyWindow();
    probe.DestroyWindow();
}

TEST(Framework, TheRunningModalLoopsAreListedOutermostFirst)
{
    CProbeWnd outer, inner;
    ASSERT_TRUE(outer.CreateEx(0, nullptr, "outer", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    ASSERT_TRUE(inner.CreateEx(0, nullptr, "inner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    // Without an array the call just reports how many loops are running.
    EXPECT_EQ(lw::ui::ModalWindows(nullptr, 0), 0);
    std::vector<HWND> seen;
    // The first timer fires in the outer loop. It queues the second and then starts the inner
    // loop, which is what fires that second one, so the list is read while both loops run. Ending
    // the inner loop with 1 lets the first lambda go on and end the outer loop with 2.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            HWND windows[4] = {};
            const int n = lw::ui::ModalWindows(windows, 4);
            // The count can be larger than the array, so it is limited to the four handles there
            // is room for.
            seen.assign(windows, windows + std::min(n, 4));
            inner.EndModalLoop(1);
        });
        inner.RunModalLoop();
        outer.EndModalLoop(2);
    });
    EXPECT_EQ(outer.RunModalLoop(), 2);
    EXPECT_EQ(seen, (std::vector<HWND>{outer.m_hWnd, inner.m_hWnd}));
    EXPECT_EQ(lw::ui::ModalWindows(nullptr, 0), 0);
    outer.DestroyWindow();
    inner.DestroyWindow();
}

TEST(Framework, AControlsNotificationsGoToTheControlFirst)
{
    CProbeWnd parent;
    CReflectingWnd control;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    ASSERT_TRUE(control.Create(nullptr, "control", 0, CRect(0, 0, 10, 10), &parent, ID_CONTROL));
    parent.log.clear();

    // lParam has to carry the control's handle, since that is how the parent finds the control to
    // ask first.
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(ID_CONTROL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(control.m_hWnd));
    EXPECT_EQ(control.log, (std::vector<std::string>{"child control"}));
    EXPECT_TRUE(parent.log.empty()) << "the control took it";
    control.passOn = true;
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(ID_CONTROL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(control.m_hWnd));
    // The control logged the click again before handing it on; its log is cleared before the next
    // check for that reason.
    EXPECT_EQ(parent.log, (std::vector<std::string>{"parent control"})) << "an _EX handler passed it on";

    NMHDR header{control.m_hWnd, ID_CONTROL, NM_TEST};
    control.log.clear();
    // The result is the control's 5 and not the parent's 77, so the parent's own entry for the
    // same id was not reached.
    EXPECT_EQ(parent.SendMessage(WM_NOTIFY, ID_CONTROL, reinterpret_cast<LPARAM>(&header)), 5);
    EXPECT_EQ(control.log, (std::vector<std::string>{"child notify"}));

    // Without reflection, the parent's ON_NOTIFY answers.
    CWnd plain;
    // Has the same id as the reflecting control. The window handle in the header tells which of
    // the two is asked first.
    ASSERT_TRUE(plain.Create(nullptr, "plain", 0, CRect(0, 0, 10, 10), &parent, ID_CONTROL));
    NMHDR header2{plain.m_hWnd, ID_CONTROL, NM_TEST};
    parent.log.clear();
    EXPECT_EQ(parent.SendMessage(WM_NOTIFY, ID_CONTROL, reinterpret_cast<LPARAM>(&header2)), 77);
    EXPECT_EQ(parent.log, (std::vector<std::string>{"notify 300"}));

    // A scroll message reaches the control through the parent's default handler.
    control.log.clear();
    // The low word is the scroll code, 5 for SB_THUMBTRACK, and the high word the position, so the
    // entry reads "hscroll 5 12".
    parent.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 12), reinterpret_cast<LPARAM>(control.m_hWnd));
    EXPECT_EQ(control.log, (std::vector<std::string>{"hscroll 5 12"}));
    parent.DestroyWindow();
}

TEST(Framework, UpdateHandlersSetTheStateOfControls)
{
    CProbeWnd parent;
    CWnd control, orphan;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    ASSERT_TRUE(control.Create(nullptr, "before", WS_VISIBLE, CRect(0, 0, 10, 10), &parent, ID_CONTROL));
    // No map entry uses 201, so this control stands for a command that nobody handles.
    ASSERT_TRUE(orphan.Create(nullptr, "orphan", WS_VISIBLE, CRect(0, 0, 10, 10), &parent, ID_OTHER + 1));
    parent.log.clear();
    // With FALSE, controls without a handler are left alone, so the orphan adds no entry and stays
    // enabled.
    parent.UpdateDialogControls(&parent, FALSE);
    EXPECT_EQ(parent.log, (std::vector<std::string>{"update 300"}));
    EXPECT_FALSE(control.IsWindowEnabled());
    CString text;
    control.GetWindowText(text);
    EXPECT_EQ(text, "updated");

    // DoUpdate with bDisableIfNoHndler: a command with a handler stays, one without goes grey.
    CCmdUI state;
    // m_pOther is the control that gets changed and m_nID picks the handler that is looked for, so
    // one control can be tried under both ids. 200 has a command entry and stays enabled; 201 has
    // none and is disabled.
    state.m_pOther = &orphan;
    state.m_nID = ID_OTHER;
    state.DoUpdate(&parent, TRUE);
    EXPECT_TRUE(orphan.IsWindowEnabled());
    state.m_nID = ID_OTHER + 1;
    state.DoUpdate(&parent, TRUE);
    EXPECT_FALSE(orphan.IsWindowEnabled());
    parent.DestroyWindow();
}

TEST(Framework, TimersFireOnTheWindowsThread)
{
    CProbeWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "timer", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    wnd.log.clear();
    EXPECT_EQ(wnd.SetTimer(3, 15), 3u);
    // Three firings show that the timer repeats and is not a single shot.
    ASSERT_TRUE(PumpUntil([&] { return std::count(wnd.log.begin(), wnd.log.end(), "timer 3") >= 3; }));
    EXPECT_TRUE(wnd.KillTimer(3));
    // The first call removed the timer, so there is nothing left to kill.
    EXPECT_FALSE(wnd.KillTimer(3));
    wnd.DestroyWindow();
}

TEST(Framework, AModalLoopRunsUntilEndModalLoop)
{
    CProbeWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "modal", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    // Gives the loop a posted message to dispatch before the second timer ends it with 17.
    QTimer::singleShot(0, [&] { wnd.PostMessage(WM_APP + 5, 2, 3); });
    QTimer::singleShot(20, [&] { wnd.EndModalLoop(17); });
    EXPECT_EQ(wnd.RunModalLoop(MLF_SHOWONIDLE), 17);
    EXPECT_TRUE(wnd.IsWindowVisible()) << "shown when the loop first got idle";
    // Both flags are cleared when the loop ends, so the same window can run another one, as it
    // does next.
    EXPECT_EQ(wnd.m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL), 0u);

    // WM_QUIT ends the loop with -1 and is posted again for the loop outside.
    QTimer::singleShot(0, [] { PostQuitMessage(5); });
    EXPECT_EQ(wnd.RunModalLoop(), -1);
    MSG msg;
    // Takes the quit message out of the queue; left there, it would end the next loop that runs on
    // this thread.
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 5u);
    wnd.DestroyWindow();
}

namespace
{

// The framework creates this object from its runtime class, so results come back through static
// members. The worker writes them and the test reads them on its own thread, hence the atomics.
// The event handle is set before the thread exists and needs none.
class CWorkerThread : public CWinThread
{
    DECLARE_DYNCREATE(CWorkerThread)
  public:
    static std::atomic<DWORD> handledOn;
    static std::atomic<int> exitCode;
    static std::atomic<HWND> window;
    static HANDLE ready;

    BOOL InitInstance() override
    {
        // Created on this thread, so its messages arrive in this thread's queue.
        auto* wnd = new CWnd;
        wnd->CreateEx(0, nullptr, "worker", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
        m_pMainWnd = wnd;
        window = wnd->m_hWnd;
        // Set after the handle is stored: the test waits for this event and then reads the handle.
        SetEvent(ready);
        // TRUE starts the thread's message loop; FALSE would end the thread without one.
        return TRUE;
    }
    int ExitInstance() override
    {
        // A window must be destroyed on the thread that created it, so this happens here and not
        // in the test. The pointer is cleared so that nothing uses it afterwards.
        delete m_pMainWnd;
        m_pMainWnd = nullptr;
        // The base returns the number given to PostQuitMessage, which also becomes the thread's
        // exit code.
        exitCode = CWinThread::ExitInstance();
        return exitCode;
    }

  protected:
    afx_msg void OnWork(WPARAM wParam, LPARAM)
    {
        handledOn = GetCurrentThreadId();
        PostQuitMessage(static_cast<int>(wParam));
    }
    DECLARE_MESSAGE_MAP()
};

std::atomic<DWORD> CWorkerThread::handledOn{0};
std::atomic<int> CWorkerThread::exitCode{-1};
std::atomic<HWND> CWorkerThread::window{nullptr};
HANDLE CWorkerThread::ready = nullptr;

IMPLEMENT_DYNCREATE(CWorkerThread, CWinThread)

BEGIN_MESSAGE_MAP(CWorkerThread, CWinThread)
ON_THREAD_MESSAGE(WM_APP + 1, &CWorkerThread::OnWork)
END_MESSAGE_MAP()

UINT WorkerProc(LPVOID param)
{
    *static_cast<DWORD*>(param) = GetCurrentThreadId();
    return 9;
}

} // namespace

TEST(Framework, UserInterfaceThreadsRunTheirOwnLoopOnTheirQueue)
{
    // A manual-reset event, unsignalled at first, so it stays set however late the test starts to
    // wait.
    CWorkerThread::ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Started suspended so that m_bAutoDelete can be cleared before the thread runs. Otherwise the
    // object could delete itself at the thread's end while the test still reads its handle and id.
    CWinThread* thread =
        AfxBeginThread(RUNTIME_CLASS(CWorkerThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_TRUE(thread);
    thread->m_bAutoDelete = FALSE;
    thread->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(CWorkerThread::ready, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(lw::WidgetOfWindow(CWorkerThread::window.load()), nullptr) << "message-only";
    // 23 travels as wParam to OnWork, on to PostQuitMessage, and comes back as the thread's exit
    // code.
    EXPECT_TRUE(thread->PostThreadMessage(WM_APP + 1, 23, 0));
    ASSERT_EQ(WaitForSingleObject(thread->m_hThread, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(CWorkerThread::handledOn.load(), thread->m_nThreadID);
    EXPECT_EQ(CWorkerThread::exitCode.load(), 23);
    DWORD code = 0;
    GetExitCodeThread(thread->m_hThread, &code);
    EXPECT_EQ(code, 23u);
    // With automatic deletion off, the test has to delete the object itself.
    delete thread;
    CloseHandle(CWorkerThread::ready);

    DWORD ranOn = 0;
    // The function writes to a local of this test, which is fine as long as the test waits for the
    // thread before it reads the value or returns.
    CWinThread* worker = AfxBeginThread(&WorkerProc, &ranOn, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_TRUE(worker);
    worker->m_bAutoDelete = FALSE;
    worker->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(worker->m_hThread, 10000), WAIT_OBJECT_0);
    GetExitCodeThread(worker->m_hThread, &code);
    EXPECT_EQ(code, 9u);
    EXPECT_EQ(ranOn, worker->m_nThreadID);
    delete worker;
}

namespace
{

class CTestApp : public CWinApp
{
  public:
    CTestApp() : CWinApp("QzTestApp") {}
    int idleCalls = 0;
    BOOL OnIdle(LONG lCount) override
    {
        ++idleCalls;
        // The base's answer is returned unchanged, so counting does not alter the idle processing.
        return CWinApp::OnIdle(lCount);
    }
};

struct BoxSeen {
    std::string text, caption;
    UINT type = 0;
};

int RecordBox(HWND, const char* text, const char* caption, UINT type, void* ctx)
{
    // The context is the pointer registered with the handler. The texts are copied into it, so
    // they can be compared after the call, and the IDYES answer lets the caller go on without a
    // user.
    auto* seen = static_cast<BoxSeen*>(ctx);
    seen->text = text;
    seen->caption = caption;
    seen->type = type;
    return IDYES;
}

} // namespace

TEST(Framework, TheApplicationRunsOnQtsLoopUntilItsMainWindowIsGone)
{
    CTestApp app;
    EXPECT_EQ(AfxGetApp(), &app);
    // An application is also the thread object of the thread it is created on.
    EXPECT_EQ(AfxGetThread(), &app);
    auto* main = new CProbeWnd;
    ASSERT_TRUE(main->CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                               nullptr));
    main->autoDelete = true;
    app.m_pMainWnd = main;
    EXPECT_EQ(AfxGetMainWnd(), main);
    // Fires inside Run's loop. Destroying the main window is what ends that loop.
    QTimer::singleShot(50, [&] { ::DestroyWindow(app.m_pMainWnd->m_hWnd); });
    EXPECT_EQ(app.Run(), 0);
    // The window's object has deleted itself by now, so the application must have dropped its
    // pointer.
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_GT(app.idleCalls, 0);

    BoxSeen seen;
    auto old = lw::SetMessageBoxHandler(&RecordBox, &seen);
    EXPECT_EQ(AfxMessageBox("Save changes?", MB_YESNO), IDYES);
    // The earlier handler goes back in place before seen goes out of scope.
    lw::SetMessageBoxHandler(old, nullptr);
    EXPECT_EQ(seen.text, "Save changes?");
    // No title is passed to AfxMessageBox, so the application's name is used.
    EXPECT_EQ(seen.caption, "QzTestApp");
    // The caller gave no icon; for a yes/no box the question mark is added.
    EXPECT_EQ(seen.type, MB_YESNO | MB_ICONQUESTION);

    app.SetRegistryKey("Varnok");
    EXPECT_TRUE(app.WriteProfileInt("Section", "Value", 42));
    EXPECT_EQ(app.GetProfileInt("Section", "Value", 0), 42u);
    EXPECT_EQ(app.GetProfileString("Section", "Missing", "dflt"), "dflt");
}

TEST(Framework, ANewApplicationFollowsItsOwnNameNotTheProfileChosenBefore)
{
    lw::test::TempDir dir;
    const std::string elsewhere = dir.file("elsewhere.ini");
    {
        // Lives only in this block, so it is gone before the second application is constructed.
        CWinApp first("QzFirstApp");
        lw::TheAppProfile().SetProfileName(elsewhere.c_str());
        EXPECT_TRUE(first.WriteProfileInt("Section", "Value", 1));
        EXPECT_EQ(lw::TheAppProfile().IniPath(), elsewhere);
    }
    CWinApp second("QzSecondApp");
    // The stored 1 is in the other file, so the default 7 shows that the second application does
    // not read from there.
    EXPECT_EQ(second.GetProfileInt("Section", "Value", 7), 7u);
    const std::string ini = lw::TheAppProfile().IniPath();
    // Only the file name is compared, because the folder differs between machines.
    EXPECT_EQ(ini.substr(ini.rfind('/') + 1), "QzSecondApp.ini");
}

// The usual cast of GetDlgItem's answer to the control's class: the temporary is of that class.
TEST(Framework, TemporaryObjectsOfControlsAreOfTheControlsClass)
{
    lw::test::Probe probe;
    HWND parent = lw::test::CreateProbe(&probe, WS_POPUP, 0, 0, 200, 100);
    // Pairs a window class with a check of the object's dynamic type. The lambdas capture nothing
    // and so convert to plain function pointers.
    const struct {
        const char* cls;
        bool (*isOfClass)(CWnd*);
    } rows[] = {
        {"ComboBox", [](CWnd* w) { return dynamic_cast<CComboBox*>(w) != nullptr; }},
        {"Edit", [](CWnd* w) { return dynamic_cast<CEdit*>(w) != nullptr; }},
        {"SysListView32", [](CWnd* w) { return dynamic_cast<CListCtrl*>(w) != nullptr; }},
        {"Button", [](CWnd* w) { return dynamic_cast<CButton*>(w) != nullptr; }},
    };
    int id = 10;
    for (const auto& row : rows) {
        HWND control = ::CreateWindowExA(0, row.cls, "", WS_CHILD, 0, 0, 50, 20, parent,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        ASSERT_TRUE(control) << row.cls;
        // The id is raised after the lookup, so it still matches the control just created, and the
        // next row gets a new one.
        CWnd* temp = CWnd::FromHandle(parent)->GetDlgItem(id++);
        ASSERT_TRUE(temp) << row.cls;
        EXPECT_EQ(temp->m_hWnd, control);
        EXPECT_TRUE(row.isOfClass(temp)) << row.cls;
    }
    HWND plain = lw::test::CreateProbe(&probe, WS_CHILD, 0, 0, 40, 20, parent, 5);
    // The counterpart of the rows: a window of another class does not turn into a combo box
    // object.
    EXPECT_EQ(dynamic_cast<CComboBox*>(CWnd::FromHandle(plain)), nullptr);
    // Temporary objects belong to the framework, so no pointer from FromHandle may be used after
    // this.
    CWnd::DeleteTempMap();
    DestroyWindow(parent);
}

TEST(Framework, ExistingWindowsGetObjectsBySubclassingOrTemporarily)
{
    lw::test::Probe probe;
    HWND parent = lw::test::CreateProbe(&probe, WS_POPUP, 0, 0, 200, 100);
    HWND child = lw::test::CreateProbe(&probe, WS_CHILD, 0, 0, 40, 20, parent, 5);
    // This lookup just reports an attached object and makes none, whereas FromHandle creates a
    // temporary one when needed.
    EXPECT_EQ(CWnd::FromHandlePermanent(child), nullptr);
    CWnd* temp = CWnd::FromHandle(child);
    ASSERT_TRUE(temp);
    EXPECT_EQ(temp->m_hWnd, child);
    EXPECT_EQ(CWnd::FromHandle(child), temp) << "one temporary object per window and thread";
    CWnd::DeleteTempMap();

    CProbeWnd wrapper;
    // Finds the child by its id 5 and puts the wrapper's message map in front of the window's own
    // procedure.
    ASSERT_TRUE(wrapper.SubclassDlgItem(5, CWnd::FromHandle(parent)));
    EXPECT_EQ(CWnd::FromHandlePermanent(child), &wrapper);
    // Forgets the messages from creation, so the later count of one WM_SETTEXT belongs to this
    // test's send.
    probe.Clear();
    // Only the message is sent; the window keeps its real size of 40 by 20, which the centering
    // below depends on.
    wrapper.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(3, 4));
    EXPECT_EQ(wrapper.log.back(), "size 0 3x4") << "the message map sees it";
    wrapper.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("through"));
    EXPECT_EQ(probe.Count(WM_SETTEXT), 1u) << "what the map leaves goes to the original procedure";
    CString text;
    wrapper.GetWindowText(text);
    EXPECT_EQ(text, "through");

    wrapper.CenterWindow();
    CRect r;
    wrapper.GetWindowRect(&r);
    CWnd::FromHandle(parent)->ScreenToClient(&r);
    // Centered in 200 by 100: left is (200 - 40) / 2 = 80 and top is (100 - 20) / 2 = 40, and
    // adding the size gives 120 and 60.
    EXPECT_EQ(r, CRect(80, 40, 120, 60));
    // Gives the window back its own procedure and detaches the wrapper, so the window outlives it
    // and is destroyed with its parent.
    EXPECT_EQ(wrapper.UnsubclassWindow(), child);
    EXPECT_EQ(CWnd::FromHandlePermanent(child), nullptr);
    CWnd::DeleteTempMap();
    DestroyWindow(parent);
}
