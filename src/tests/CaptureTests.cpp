// Window-path capture against the main frame and a property sheet offscreen: a click on a push
// button, a check box, a list entry on the page behind a second tab (its tab clicked first during
// the same capture) and a menu command each give the statement that replays the action.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "KeyArgDlg.h"
#include "MainFrm.h"
#include "UserCommands.h"
#include "WndCapture.h"
#include "WndPath.h"

#include "VkMenu.h"

#include "mfc/CPropertySheet.h"
#include "mfc/CWinApp.h"
#include "mfc/afxcmn.h"
#include "mfc/commctrl.h"
#include "mfc/qt_bridge.h"
#include "mfc/winuser.h"

#include "UiTestUtil.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

// Ids in the 100s sit on the General page, ids in the 200s on the Advanced page. A click that gets
// through to one of the buttons shows up in g_commands as its id.
constexpr int kZoom = 101;
constexpr int kAuto = 102;
constexpr int kReset = 201;
constexpr int kFiles = 202;

// What reached a page or the menu owner, in order of arrival. The fixture empties it as the last
// step of SetUp, so a test sees only its own commands.
std::vector<UINT> g_commands;

// A page that notes each button click before passing it on, so a test can tell a click that was
// swallowed by the capture from one that pressed the button.
class CRecordingPage : public CPropertyPage
{
  public:
    // The page keeps a pointer to the template, so the template must outlive it. PSP_DLGINDIRECT
    // makes pResource count instead of a resource id.
    explicit CRecordingPage(const lw::DialogTemplate* page)
    {
        m_psp.dwFlags |= PSP_DLGINDIRECT;
        m_psp.pResource = page;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // A command from a control carries the control's window in lParam; menu and accelerator
        // commands have 0 there and are not recorded.
        if (lParam && HIWORD(wParam) == BN_CLICKED)
            g_commands.push_back(LOWORD(wParam));
        return CPropertyPage::OnCommand(wParam, lParam);
    }
};

// Stands for the window of another program part that adds a menu: the command number given to
// LwLoadMenu comes back to it as WM_COMMAND.
class CMenuOwner : public CWnd
{
  public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND)
            g_commands.push_back(LOWORD(wParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

lw::DialogControl Control(int id, const char* className, const char* text, DWORD style, int x, int y, int cx,
                          int cy)
{
    lw::DialogControl c;
    c.id = id;
    c.className = className;
    c.text = text;
    // Callers pass only what is special to a control; without WS_VISIBLE here a control could not
    // be clicked as a user would click it.
    c.style = WS_CHILD | WS_VISIBLE | style;
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    return c;
}

// The caption turns up as the page's step in a path, as in Settings.General.Zoom. The size holds
// all the controls used here: the list, the largest, ends at 50 + 120 = 170 across and 28 + 60 =
// 88 down.
lw::DialogTemplate Page(const char* caption)
{
    lw::DialogTemplate t;
    t.style = WS_CHILD | WS_CAPTION | DS_CONTROL;
    t.caption = caption;
    t.cx = 200;
    t.cy = 120;
    return t;
}

// A left click at the window's centre, as the user's mouse would bring it.
void Click(HWND window, QPoint local = QPoint(-1, -1))
{
    QWidget* widget = lw::WidgetOfWindow(window);
    // A failed ASSERT leaves only this helper; the calling test runs on, and a capture it started
    // gets no click from here.
    ASSERT_NE(widget, nullptr);
    // A negative x stands for "no point given" and picks the centre; otherwise the point is in the
    // widget's own coordinates.
    if (local.x() < 0)
        local = widget->rect().center();
    const QPoint global = widget->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(global), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // The held buttons are empty in the release, since the left button is already up by then,
    // whereas the press counts it as down. Both events are sent, not posted, so they are handled
    // when Click returns.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), QPointF(global), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Answers the argument dialog: the action's entry, the value list's entry, OK.
void AnswerArgument(const char* action, const char* value)
{
    // Copies, because the lambda runs only when the dialog appears, after this function has
    // returned. It must be set up before the click that opens the dialog.
    const std::string a = action, v = value;
    lw::uitest::WhenShown("Accelerator Key Argument", [a, v](HWND dialog) {
        HWND actions = ::GetDlgItem(dialog, 1602);
        // CB_SELECTSTRING does not notify the parent, so CBN_SELCHANGE is sent by hand after the
        // action is chosen and before the value is. OK is posted, so the dialog closes only after
        // these steps are done.
        HWND values = ::GetDlgItem(dialog, 1605);
        ::SendMessageA(actions, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                       reinterpret_cast<LPARAM>(a.c_str()));
        ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1602, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(actions));
        ::SendMessageA(values, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(v.c_str()));
        ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
}

class Capture : public ::testing::Test
{
  protected:
    // Declared first, so it is built before the other members and destroyed after them.
    CWinApp app{"QzCapture"};
    CMainFrame* frame = nullptr;
    CMenuOwner owner;
    // The pages point to these two templates, which therefore live in the fixture and not in
    // SetUp.
    lw::DialogTemplate general = Page("General");
    lw::DialogTemplate advanced = Page("Advanced");
    CRecordingPage* generalPage = nullptr;
    CRecordingPage* advancedPage = nullptr;
    CPropertySheet* sheet = nullptr;

    void SetUp() override
    {
        frame = new CMainFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        app.m_pMainWnd = frame;
        // Never shown: it exists only to receive menu commands.
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        general.controls = {
            Control(kZoom, "Button", "Zoom", BS_PUSHBUTTON | WS_TABSTOP, 7, 7, 50, 14),
            Control(kAuto, "Button", "&Auto", BS_AUTOCHECKBOX | WS_TABSTOP, 7, 28, 80, 12),
        };
        // The list has no text of its own. The static just before it gives the name, and its colon
        // is left out of the path: "Files:" becomes Files.
        advanced.controls = {
            Control(kReset, "Button", "Reset", BS_PUSHBUTTON | WS_TABSTOP, 7, 7, 50, 14),
            Control(-1, "Static", "Files:", 0, 7, 28, 40, 10),
            Control(kFiles, "SysListView32", "", LVS_LIST | LVS_SINGLESEL | WS_BORDER, 50, 28, 120, 60),
        };
        generalPage = new CRecordingPage(&general);
        advancedPage = new CRecordingPage(&advanced);
        sheet = new CPropertySheet("Settings");
        sheet->AddPage(generalPage);
        sheet->AddPage(advancedPage);
        ASSERT_TRUE(sheet->Create(frame, WS_POPUP | WS_CAPTION | WS_VISIBLE));
        // A property page gets its window when it is first activated. Without this step the list
        // would not exist yet and could not be filled.
        sheet->SetActivePage(1);
        CWnd* files = advancedPage->GetDlgItem(kFiles);
        for (const char* name : {"alpha", "beta", "gamma"}) {
            LVITEMA item{};
            item.mask = LVIF_TEXT;
            // An index past the end appends, so the entries keep the order alpha 0, beta 1, gamma
            // 2.
            item.iItem = 99;
            item.pszText = const_cast<char*>(name);
            files->SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        }
        // Each test starts on the General page, with the Advanced page already created behind it.
        sheet->SetActivePage(0);
        g_commands.clear();
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT in SetUp failed, so the sheet may still be null. It is
        // deleted before the pages, to which it was given pointers.
        if (sheet && ::IsWindow(sheet->m_hWnd))
            sheet->DestroyWindow();
        delete sheet;
        delete generalPage;
        delete advancedPage;
        app.m_pMainWnd = nullptr;
        if (::IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
        owner.DestroyWindow();
        // The table belongs to the process; entries merged by one test would otherwise still be
        // there in the next.
        qz::ClearUserMessageMap();
    }

    // Runs a capture over the main window while the steps click.
    std::string Captured(std::function<void()> steps)
    {
        // OnGetItemPath does not return until the capture ends, so the steps are queued first and
        // run from its event loop. They have to end the capture themselves, by a click on a
        // control, a menu command or Escape.
        QTimer::singleShot(0, steps);
        CString path;
        if (!OnGetItemPath(&path, frame))
            return "(nothing)";
        return static_cast<const char*>(path);
    }
    static int Run(const std::string& statement)
    {
        CString text(statement.c_str());
        return PathExecuteMain(text);
    }
    int Selected(int id)
    {
        // The search starts before the first entry; the result is the selected index, or -1 when
        // nothing is selected.
        return static_cast<int>(advancedPage->GetDlgItem(id)->SendMessage(
            LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }
};

TEST_F(Capture, APushButtonIsCapturedWithoutBeingPressedAndReplays)
{
    HWND zoom = generalPage->GetDlgItem(kZoom)->m_hWnd;
    const std::string statement = Captured([zoom] { Click(zoom); });
    // The steps are the sheet's title, the page's caption and the button's text, followed by the
    // action; a push button takes no argument.
    EXPECT_EQ(statement, "Window.Settings.General.Zoom.Select();");
    EXPECT_TRUE(g_commands.empty()) << "the capture's click never reaches the button";
    EXPECT_EQ(Run(statement), TRUE);
    // Comparing the whole vector also proves that the replay pressed the button once and nothing
    // else.
    EXPECT_EQ(g_commands, std::vector<UINT>{kZoom});
}

TEST_F(Capture, ACheckBoxTakesTheStateChosenInTheArgumentDialog)
{
    HWND box = generalPage->GetDlgItem(kAuto)->m_hWnd;
    const std::string statement = Captured([box] {
        AnswerArgument("SetValue", "Checked");
        Click(box);
    });
    // The dialog's entry "Checked" is written as "1", and the ampersand of "&Auto" is dropped.
    EXPECT_EQ(statement, "Window.Settings.General.Auto.SetValue(\"1\");");
    // Still unchecked: choosing a value during the capture only writes the statement, and the
    // replay below is what sets the box.
    EXPECT_EQ(::SendMessageA(box, BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(Run(statement), TRUE);
    EXPECT_EQ(::SendMessageA(box, BM_GETCHECK, 0, 0), 1);
}

TEST_F(Capture, AListEntryBehindASecondTabReplaysFromTheFirstPage)
{
    HWND tab = sheet->GetTabControl();
    HWND files = advancedPage->GetDlgItem(kFiles)->m_hWnd;
    const std::string statement = Captured([tab, files] {
        // Index 1 is the second tab. The rectangle is in the tab control's own coordinates, which
        // is what Click expects, so its midpoint can be passed on directly.
        RECT second{};
        ::SendMessageA(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
        Click(tab, QPoint((second.left + second.right) / 2, (second.top + second.bottom) / 2));
        AnswerArgument("SetValue", "beta");
        Click(files);
    });
    EXPECT_EQ(statement, "Window.Settings.Advanced.Files.SetValue(\"beta\");");
    EXPECT_EQ(sheet->GetActiveIndex(), 1) << "the tab's click switched the page during the capture";
    // The capture left the second page active. Going back makes the replay switch pages itself;
    // otherwise the check of the active index would prove nothing.
    sheet->SetActivePage(0);
    EXPECT_EQ(Run(statement), TRUE);
    EXPECT_EQ(sheet->GetActiveIndex(), 1);
    EXPECT_EQ(Selected(kFiles), 1);
}

TEST_F(Capture, AMenuCommandGivesItsMenuPathAndReplays)
{
    // The bar separates the top-level menu from its item, and 123 is the number the owner
    // receives.
    ASSERT_EQ(LwLoadMenu(123, "&Launcher|&Settings...", owner.m_hWnd, 0, nullptr), 1);
    QMenuBar* bar = lw::MenuBarOfWindow(frame->m_hWnd);
    ASSERT_NE(bar, nullptr);
    const std::string statement = Captured([bar] {
        for (QAction* top : bar->actions()) {
            if (top->text().remove('&') != "Launcher" || !top->menu())
                continue;
            // The menu is never opened on screen, so the signal is raised by hand for whatever
            // prepares the items on opening.
            emit top->menu()->aboutToShow();
            for (QAction* item : top->menu()->actions()) {
                if (item->text().remove('&').startsWith("Settings"))
                    item->trigger();
            }
        }
    });
    // Four dots in a row: three belong to the item's text "Settings...", the fourth separates it
    // from Select.
    EXPECT_EQ(statement, "Window.Main.Menu.Launcher.Settings....Select();");
    // Lets a command that was merely delayed arrive before the list is checked for being empty.
    lw::uitest::PumpUntil(lw::uitest::Settled());
    EXPECT_TRUE(g_commands.empty()) << "the chosen command is captured, not run";
    EXPECT_EQ(Run(statement), TRUE);
    EXPECT_EQ(g_commands, std::vector<UINT>{123});
}

TEST_F(Capture, EscapeEndsTheCaptureWithNothing)
{
    HWND zoom = generalPage->GetDlgItem(kZoom)->m_hWnd;
    const std::string statement = Captured([zoom] {
        QWidget* widget = lw::WidgetOfWindow(zoom);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(widget, &escape);
    });
    EXPECT_EQ(statement, "(nothing)");
}

// Keys typed in the main window during a capture reach no control, but the main window's
// accelerators still run their commands; the capture goes on until Escape.
TEST_F(Capture, TheMainWindowsAcceleratorsStillWorkDuringACapture)
{
    ASSERT_EQ(LwLoadMenu(123, "&Launcher|&Settings...", owner.m_hWnd, 0, nullptr), 1);
    CMenu* bar = CMenu::FromHandle(::GetMenu(frame->m_hWnd));
    ASSERT_NE(bar, nullptr);
    // The accelerator needs the id the item has in the menu, not the owner's 123, so the menu bar
    // is searched by title. 0 means not found.
    UINT settings = 0;
    for (int i = 0; i < bar->GetMenuItemCount() && !settings; ++i) {
        CString text;
        bar->GetMenuString(i, text, MF_BYPOSITION);
        text.Remove('&');
        CMenu* sub = text == "Launcher" ? bar->GetSubMenu(i) : nullptr;
        if (sub)
            settings = sub->GetMenuItemID(0);
    }
    ASSERT_NE(settings, 0u);
    // With FVIRTKEY the 'K' is a virtual key, here with Ctrl. Command ids up to 49152 fit into the
    // WORD.
    ACCEL key{FVIRTKEY | FCONTROL, 'K', static_cast<WORD>(settings)};
    HACCEL table = ::CreateAcceleratorTableA(&key, 1);
    HACCEL before = frame->m_hAccelTable;
    frame->m_hAccelTable = table;
    HWND main = frame->m_hWnd;
    const std::string statement = Captured([main] {
        QWidget* widget = lw::WidgetOfWindow(main);
        QKeyEvent plain(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QApplication::sendEvent(widget, &plain);
        QKeyEvent plainUp(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
        QApplication::sendEvent(widget, &plainUp);
        QKeyEvent accelerator(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
        QApplication::sendEvent(widget, &accelerator);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_K, Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(widget, &escape);
        QKeyEvent escapeUp(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(widget, &escapeUp);
    });
    // The frame gets its own table back before the test's table is destroyed, so it never holds a
    // dead handle.
    frame->m_hAccelTable = before;
    ::DestroyAcceleratorTable(table);
    EXPECT_EQ(statement, "(nothing)");
    // Ctrl+K reached the owner once, although the capture was running and gave no statement.
    EXPECT_EQ(g_commands, std::vector<UINT>{123});
}

TEST_F(Capture, WndToPathNamesAControlByItsLabelAndAnswersNullForNoWindow)
{
    CString path = "kept";
    // Without a window the path is left as it was, not emptied.
    EXPECT_EQ(WndToPath(nullptr, &path), nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(path)), "kept");
    CWnd* files = advancedPage->GetDlgItem(kFiles);
    EXPECT_EQ(WndToPath(files, &path), files);
    // The bare path: no leading "Window." and no action, unlike a captured statement.
    EXPECT_EQ(std::string(static_cast<const char*>(path)), "Settings.Advanced.Files");
}

} // namespace
