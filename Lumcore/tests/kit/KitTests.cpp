// The small tools: the terminal's escape sequences on a table, the interval slider's invariant
// under every key and a drag, and the show-again box's buttons, with their pictures.

#include "DocTestUtil.h"

#include "IntervalSlider.h"
#include "LockWnd.h"
#include "MicCombo.h"
#include "MsgAgain.h"
#include "RecorderTestUtil.h"
#include "SaveFormat.h"
#include "VkMenu.h"
#include "Vt100.h"

#include "UiTestUtil.h"

#include "mfc/CWinApp.h"
#include "mfc/afxdd_.h"
#include "mfc/qt_bridge.h"
#include "mfc/winuser.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Reads one row of the terminal, counted from 0, as text. The buffer starts zeroed and has 100
// bytes for the 80 columns of a row, so the string ends after the last cell. Trailing blanks are
// cut, so an untouched row compares equal to an empty string.
std::string Row(const CVt100& t, int row)
{
    char buffer[100] = {};
    t.GetText(buffer, 0, static_cast<DWORD>(row), sizeof buffer);
    std::string text = buffer;
    // The test for empty must come first: back() on an empty string is undefined, and a blank row
    // is trimmed down to nothing.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

class Terminal : public ::testing::Test
{
  protected:
    // Declared before the terminal, so the application object exists when the terminal is
    // constructed and is still there when it is destroyed.
    CWinApp app{"QzTerminal"};
    CVt100 terminal;
    void SetUp() override
    {
        ASSERT_TRUE(terminal.Create("Console", nullptr, 0, WS_POPUP | WS_CAPTION | WS_VISIBLE));
    }
};

TEST_F(Terminal, EscapeSequencesMoveTheCursorAndClear)
{
    struct Case {
        const char* setup; // written first
        const char* text;
        int column, row;
    };
    // Sequences count rows and columns from 1, row first, while the expected cursor counts from 0,
    // column first: "5;10H" gives column 9, row 4. Moves of 99 stop at the last row, 23, or the
    // last column, 79. The literals are split between \x1b and a digit because a hex escape takes
    // every hex digit that follows: "\x1b7" would be one character.
    const Case cases[] = {
        {"\x1b[10;20H", "\x1b[H", 0, 0},
        {"\x1b[10;20H", "\x1b[0;0H", 0, 0},
        {"", "\x1b[5;10H", 9, 4},
        {"", "\x1b[1;81H", 0, 0},
        {"\x1b[21;1H", "\x1b[99B", 0, 23},
        {"\x1b[1;71H", "\x1b[99C", 79, 0},
        {"\x1b[5;5H", "\x1b[A", 4, 3},
        {"\x1b[5;5H", "\x1b[2D", 2, 4},
        {"\x1b[5;5H", "\x1b[F", 0, 0},
        {"\x1b[5;5H", "\x1b[2J", 0, 0},
        {"\x1b[5;5H", "\x1b[1mx", 5, 4},
        {"\x1b[3;3H", "\x1bZab", 4, 2}, // the unknown "Z" is swallowed
        {"\x1b[3;3H\x1b"
         "7\x1b[9;9H",
         "\x1b"
         "8",
         2, 2},
        {"\x1b[3;3H\x1b[s\x1b[9;9H", "\x1b[u", 2, 2},
        {"", "abc\rd", 1, 0},
        {"", "ab\bc", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The cases share one terminal. Besides clearing the text this must bring the cursor back
        // to 0,0, since the cases with an empty setup, such as "abc\rd", start from there and not
        // from where the previous case ended.
        terminal.AddText("\x1b[J");
        terminal.AddText(c.setup);
        terminal.AddText(c.text);
        EXPECT_EQ(terminal.CursorColumn(), c.column);
        EXPECT_EQ(terminal.CursorRow(), c.row);
    }
}

TEST_F(Terminal, TextWrapsScrollsAndClears)
{
    terminal.AddText("\x1b[J");
    // 80 characters fill the first row and the 81st is the first of the next.
    terminal.AddText(std::string(81, 'x').c_str());
    EXPECT_EQ(Row(terminal, 0), std::string(80, 'x'));
    EXPECT_EQ(Row(terminal, 1), "x");
    // "bottom" is written on the last row, 24 counted from 1. The line feed there scrolls the
    // whole screen by one: "top" leaves it, "bottom" goes from row 23 to 22 counted from 0, and
    // the cursor stays on 23.
    terminal.AddText("\x1b[J"
                     "top\x1b[24;1Hbottom\n");
    EXPECT_EQ(Row(terminal, 0), "") << "the top row's text is lost";
    EXPECT_EQ(Row(terminal, 22), "bottom");
    EXPECT_EQ(terminal.CursorRow(), 23);
    // The tab takes a single cell, the fourth. Erasing from column 4 to the end of the line
    // therefore removes the tab and "here" and leaves "tab".
    terminal.AddText("\x1b[1;1Htab\there\x1b[1;4H\x1b[K");
    EXPECT_EQ(Row(terminal, 0), "tab");
    terminal.AddText("\x1b[J"
                     "a\tb");
    EXPECT_EQ(Row(terminal, 0), "a\tb") << "a tab is a character of its own";
    // An eighth save is ignored: the restore gives the seventh.
    terminal.AddText("\x1b[J");
    // Save i is made on row i - 1 counted from 0, so the row that a restore gives tells which save
    // it came from: row 6 is the seventh.
    for (int i = 1; i <= 8; ++i) {
        const std::string at = "\x1b[" + std::to_string(i) +
                               ";1H\x1b"
                               "7";
        terminal.AddText(at.c_str());
    }
    // The cursor is first moved away to row 19, so a restore that did nothing could not pass for
    // one that gave row 6.
    terminal.AddText("\x1b[20;20H\x1b"
                     "8");
    EXPECT_EQ(terminal.CursorRow(), 6);
    // A scroll region: a line feed at its bottom scrolls only the region.
    terminal.AddText("\x1b[J\x1b[1;1Hkeep\x1b[2;3r\x1b[2;1Hone\x1b[3;1Htwo\n");
    // The region is rows 2 to 3 counted from 1. The line feed after "two" moves "two" up over
    // "one" and blanks the region's last row, while "keep" lies above the region and stays.
    EXPECT_EQ(Row(terminal, 0), "keep");
    EXPECT_EQ(Row(terminal, 1), "two");
    EXPECT_EQ(Row(terminal, 2), "");
    // The scroll region is dropped first, as it would otherwise still hold for the text of the
    // picture.
    terminal.AddText("\x1b[r\x1b[J\x1b[2;1HQz-K7 console\r\n> ready");
    lw::uitest::PumpUntil(lw::uitest::Settled());
    EXPECT_TRUE(lw::uitest::SaveWindowPicture(terminal.m_hWnd, lw::uitest::PicturePath("terminal")));
}

// The main window's side of the terminal's menu entry: the records it is sent.
class CMenuHost : public CWnd
{
  public:
    std::vector<std::pair<sLoadMenuData, LPARAM>> records;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == lw::mainwnd::kLoadMenu) {
            // The record is copied because wParam only points to the sender's structure. lParam
            // holds the flags that tell an added entry from a withdrawn one.
            records.emplace_back(*reinterpret_cast<sLoadMenuData*>(wParam), lParam);
            return 1;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Stands in for a menu item and keeps the last check mark set. The value -1 means that SetCheck
// was not called, which differs from 0, called with "unchecked".
class CCheckProbe : public CCmdUI
{
  public:
    int checked = -1;
    void SetCheck(int check) override { checked = check; }
};

TEST(TerminalMenu, TheTitleIsAToolsEntryThatShowsHidesAndIsWithdrawnWithTheWindow)
{
    CWinApp app{"QzTerminalMenu"};
    CMenuHost main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    // Must be set before the terminal is created: a null parent is resolved to this window, and
    // the menu record is sent to it.
    app.m_pMainWnd = &main;
    // Held by pointer so that the terminal can be destroyed in the middle of the test while its
    // menu record is still at hand.
    auto terminal = std::make_unique<CVt100>();
    ASSERT_TRUE(terminal->Create("Device Console", nullptr, 0, WS_POPUP | WS_CAPTION));
    EXPECT_EQ(terminal->GetOwner(), &main) << "a null parent is the main window, and the owner";
    ASSERT_EQ(main.records.size(), 1u);
    // A copy, not a reference: the records added later can make the vector move its elements.
    const sLoadMenuData added = main.records[0].first;
    EXPECT_EQ(main.records[0].second, LPARAM(LWLM_TOOLS));
    EXPECT_STREQ(added.lpszName, "Device Console");
    ASSERT_NE(added.pfnUpdate, nullptr);
    EXPECT_NE(added.nID, 0u);

    // Unchecked while hidden; the command shows it, and again hides it.
    CCheckProbe ui;
    // The one function serves both purposes of the entry: with a CCmdUI it only sets the check
    // mark, with a null pointer it carries out the command and toggles the window.
    added.pfnUpdate(added.nID, &ui);
    EXPECT_EQ(ui.checked, 0);
    added.pfnUpdate(added.nID, nullptr);
    EXPECT_TRUE(terminal->IsWindowVisible());
    added.pfnUpdate(added.nID, &ui);
    EXPECT_EQ(ui.checked, 1);
    // Closing only hides it; the entry shows it again.
    terminal->SendMessage(WM_CLOSE);
    EXPECT_FALSE(terminal->IsWindowVisible());
    // WM_CLOSE must leave the window itself alive, or the command that follows would have nothing
    // to show.
    EXPECT_TRUE(::IsWindow(terminal->m_hWnd));
    added.pfnUpdate(added.nID, nullptr);
    EXPECT_TRUE(terminal->IsWindowVisible());

    // A second terminal has an entry of its own.
    CVt100 other;
    // Made while the first terminal still lives, so the two ids must differ. It is created without
    // WS_VISIBLE, and that hidden state is used further down.
    ASSERT_TRUE(other.Create("Laser Console", nullptr, 0, WS_POPUP | WS_CAPTION));
    ASSERT_EQ(main.records.size(), 2u);
    EXPECT_NE(main.records[1].first.nID, added.nID);

    // The destructor sends the withdrawal, so the main window must still exist here. The record
    // names the entry by the same id and function it was added with.
    terminal.reset();
    ASSERT_EQ(main.records.size(), 3u);
    const sLoadMenuData removed = main.records[2].first;
    EXPECT_EQ(main.records[2].second, LPARAM(LWLM_TOOLS | LWLM_REMOVE));
    EXPECT_EQ(removed.nID, added.nID);
    EXPECT_EQ(removed.pfnUpdate, added.pfnUpdate);
    // A stale entry reaches nothing.
    ui.checked = -1;
    added.pfnUpdate(added.nID, &ui);
    EXPECT_EQ(ui.checked, -1);
    added.pfnUpdate(added.nID, nullptr);
    // The other terminal was hidden all along. A stale command that went to the wrong terminal
    // would have shown it.
    EXPECT_FALSE(other.IsWindowVisible());
    // The terminal is destroyed before the main window that owns it, and the application's pointer
    // is cleared before that window goes.
    other.DestroyWindow();
    app.m_pMainWnd = nullptr;
    main.DestroyWindow();
}

// The lock panel's target: counts its commands.
class CBusyWnd : public CWnd
{
  public:
    // One counter for each function, so that a test can tell which of the two a button called.
    int stops = 0, settings = 0;
    void OnStop() { ++stops; }
    void OnSettings() { ++settings; }
};

// Gives each test a visible main window, a child "busy" of 400 x 300 pixels in it, and a button in
// "busy". The button covers the whole of "busy", so a panel locked over that window is seen only
// if it lies above the button.
class LockPanel : public ::testing::Test
{
  protected:
    CWinApp app{"QzLockPanel"};
    CWnd main;
    CBusyWnd busy;
    CWnd child;
    void SetUp() override
    {
        ASSERT_TRUE(
            main.CreateEx(0, nullptr, "main", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, nullptr, nullptr));
        app.m_pMainWnd = &main;
        ASSERT_TRUE(
            busy.CreateEx(0, nullptr, "busy", WS_CHILD | WS_VISIBLE, CRect(10, 10, 410, 310), &main, 5));
        ASSERT_TRUE(child.CreateEx(0, "Button", "Work", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                                   CRect(0, 0, 400, 300), &busy, 6));
    }
    void TearDown() override
    {
        // The pointer is cleared before the window goes. Destroying the main window also destroys
        // its children, so "busy" and the button need no call of their own.
        app.m_pMainWnd = nullptr;
        main.DestroyWindow();
    }
};

// Locked and unlocked from a worker thread, the panel lies in the middle of the window on its own
// thread, and keeps its last parent.
TEST_F(LockPanel, AWorkerLocksAndUnlocksThePanelOverTheWindow)
{
    // The casts turn pointers to members of CBusyWnd into the panel's own command type. Such a
    // pointer may be called only on an object that really is a CBusyWnd, so the target passed with
    // them must be one.
    CLockWnd panel("Please wait ...", &busy, static_cast<CLockWnd::Command>(&CBusyWnd::OnStop),
                   static_cast<CLockWnd::Command>(&CBusyWnd::OnSettings));
    ASSERT_TRUE(::IsWindow(panel.m_hWnd));
    EXPECT_FALSE(panel.IsWindowVisible()) << "hidden after construction";
    panel.Unlock(); // without Lock: nothing
    EXPECT_FALSE(panel.IsLocked());

    // While join waits, this thread handles no messages, so Lock must return without waiting for
    // it, or the test would hang. The locked state is set when Lock returns; the window appears
    // only once messages are pumped below.
    std::thread([&] { panel.Lock(&busy); }).join();
    EXPECT_TRUE(panel.IsLocked());
    ASSERT_TRUE(lw::uitest::PumpUntil([&] { return panel.IsWindowVisible() != 0; }));
    EXPECT_EQ(::GetParent(panel.m_hWnd), busy.m_hWnd);
    RECT over{}, rect{};
    ::GetWindowRect(busy.m_hWnd, &over);
    ::GetWindowRect(panel.m_hWnd, &rect);
    // Both rectangles are in screen coordinates, so the offset from the locked window is compared:
    // half of the width left over. A panel 200 wide over the 400 of "busy" would lie 100 from its
    // left edge.
    EXPECT_EQ(rect.left - over.left, (over.right - over.left - (rect.right - rect.left)) / 2);
    EXPECT_EQ(rect.top - over.top, (over.bottom - over.top - (rect.bottom - rect.top)) / 2);
    // GW_CHILD gives the topmost child. The button was there first and fills the window, so the
    // panel has to be put above it.
    EXPECT_EQ(::GetWindow(busy.m_hWnd, GW_CHILD), panel.m_hWnd) << "first in the Z order";
    // The button was created without this style, so locking has added it. It keeps the button from
    // painting over the panel.
    EXPECT_TRUE(child.GetStyle() & WS_CLIPSIBLINGS);
    EXPECT_TRUE(child.IsWindowEnabled()) << "the window's other children stay enabled";
    CString text;
    panel.GetDlgItemText(1641, text);
    EXPECT_EQ(std::string(text), "Please wait ...");
    lw::uitest::PumpUntil(lw::uitest::Settled());
    EXPECT_TRUE(lw::uitest::SaveWindowPicture(busy.m_hWnd, lw::uitest::PicturePath("lock_panel")));

    // A second Lock changes nothing; the buttons call the target's members.
    panel.Lock(&main);
    EXPECT_EQ(::GetParent(panel.m_hWnd), busy.m_hWnd);
    ::SendMessageA(panel.GetDlgItem(1642)->m_hWnd, BM_CLICK, 0, 0);
    ::SendMessageA(panel.GetDlgItem(1643)->m_hWnd, BM_CLICK, 0, 0);
    ::SendMessageA(panel.GetDlgItem(1642)->m_hWnd, BM_CLICK, 0, 0);
    // Button 1642 was clicked twice and 1643 once, so the counts would also differ if the two
    // functions were exchanged.
    EXPECT_EQ(busy.stops, 2);
    EXPECT_EQ(busy.settings, 1);

    // As with Lock, the state changes in the worker's call and the window is hidden when this
    // thread pumps its messages.
    std::thread([&] { panel.Unlock(); }).join();
    ASSERT_TRUE(lw::uitest::PumpUntil([&] { return !panel.IsWindowVisible(); }));
    EXPECT_FALSE(panel.IsLocked());
    EXPECT_EQ(::GetParent(panel.m_hWnd), busy.m_hWnd) << "keeps its last parent";
    // Locked on the panel's own thread it is laid at once.
    panel.Lock(&main);
    EXPECT_TRUE(panel.IsWindowVisible());
    EXPECT_EQ(::GetParent(panel.m_hWnd), main.m_hWnd);
    // A null window is accepted while the panel is locked. Locks are not counted: Lock has now
    // been called twice, and a single Unlock hides the panel.
    panel.Lock(nullptr);
    panel.Unlock();
    EXPECT_FALSE(panel.IsWindowVisible());
}

// Without a target or functions the buttons do nothing; a window that is gone is not locked.
TEST_F(LockPanel, ButtonsWithoutATargetAndDeadWindowsAreIgnored)
{
    CLockWnd panel;
    ::SendMessageA(panel.GetDlgItem(1642)->m_hWnd, BM_CLICK, 0, 0);
    CWnd gone;
    ASSERT_TRUE(gone.CreateEx(0, nullptr, "gone", WS_CHILD, CRect(0, 0, 10, 10), &main, 7));
    HWND dead = gone.m_hWnd;
    gone.DestroyWindow();
    CWnd stale;
    // Makes a CWnd that holds the handle of a destroyed window, as a caller with an outdated
    // pointer would pass it.
    stale.m_hWnd = dead;
    panel.Lock(&stale);
    // The handle is taken out again because the destructor of CWnd destroys the window it still
    // holds.
    stale.m_hWnd = nullptr;
    EXPECT_FALSE(panel.IsLocked());
}

// The objective selector's parent: the notifications it is sent, and the main window's commands.
class CSelectorHost : public CWnd
{
  public:
    std::vector<std::pair<int, int>> commands; // (id, code) of WM_COMMAND without a control
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // A control's notification carries its window in lParam. Testing for 0 leaves out the
        // CBN_SELENDOK that Choose sends and keeps what the selector reports itself. Each message
        // still goes on to the base class, through which the combo gets its own notifications.
        if (message == WM_COMMAND && lParam == 0)
            commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class ObjectiveSelector : public ::testing::Test
{
  protected:
    static constexpr int kId = 77;
    CWinApp app{"QzObjectiveSelector"};
    CSelectorHost main;
    CSelectorHost dialog;
    std::unique_ptr<CMicCombo> combo;
    void SetUp() override
    {
        // The objectives and the nosepiece belong to the library, not to the fixture. Leftovers of
        // another test would shift the numbers of the objectives added here, so they are released
        // before and after each test.
        ReleaseVarnokParts();
        lw::AddObjective(lw::Objective{"10x Plan", 100, 300, "plan", false});
        lw::AddObjective(lw::Objective{"Retired", 200, 500, "", true});
        lw::AddObjective(lw::Objective{"60x", 600, 1400, "Oil", false});
        lw::AddObjective(lw::Objective{"20x", 200, 750, "Air", false});
        // One entry per position, 0 for an empty one. The numbers count from 1 and pass over the
        // retired objective: 1 is "10x Plan", 2 is "60x" and 3 is "20x".
        ASSERT_TRUE(lw::SetNosepiece({1, 2, 0, 3, 2, 1}));
        // The command that "Other ..." sends to the main window.
        lw::SetObjectiveMenuCommand(32950);
        ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        app.m_pMainWnd = &main;
        ASSERT_TRUE(dialog.CreateEx(0, nullptr, "Microscope", WS_POPUP | WS_VISIBLE, 0, 0, 240, 200, nullptr,
                                    nullptr));
        // The window is created without the combo class and attached afterwards, the way a control
        // from a dialog template is. It has no CBS_SORT, so the items keep the order of the
        // positions.
        HWND raw =
            ::CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, 10,
                              10, 200, 150, dialog.m_hWnd, reinterpret_cast<HMENU>(kId), nullptr, nullptr);
        ASSERT_TRUE(raw);
        combo = std::make_unique<CMicCombo>();
        CDataExchange dx(&dialog, FALSE);
        DDX_Control(&dx, kId, *combo); // the first attachment builds the list
    }
    void TearDown() override
    {
        // The combo object goes while its window and parent still exist. The macro text is static
        // and would otherwise stay set for the next test.
        combo.reset();
        CMicCombo::m_szVbaPath = nullptr;
        app.m_pMainWnd = nullptr;
        dialog.DestroyWindow();
        main.DestroyWindow();
        ReleaseVarnokParts();
    }
    std::vector<std::string> Items()
    {
        std::vector<std::string> items;
        for (int i = 0; i < combo->GetCount(); ++i) {
            CString text;
            combo->GetLBText(i, text);
            items.emplace_back(static_cast<const char*>(text));
        }
        return items;
    }
    // The user picks the item of the list.
    void Choose(int item)
    {
        // The base class's SetCurSel only moves the list's selection, as a pick with the mouse
        // does. CMicCombo's own would turn the nosepiece at once, and the notification below would
        // no longer be what is tested.
        combo->CComboBox::SetCurSel(item);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kId, CBN_SELENDOK),
                           reinterpret_cast<LPARAM>(combo->m_hWnd));
    }
    // Reads the selection of the list itself, past CMicCombo's own GetCurSel, so the tests see
    // what the user sees.
    int Shown() { return combo->CComboBox::GetCurSel(); }
};

TEST_F(ObjectiveSelector, ListsEveryPositionAndOtherLast)
{
    // The medium is added to the name, "60x" and "Oil" giving "60x Oil", but "10x Plan" does not
    // get its "plan" a second time. An objective that sits in two positions is listed twice.
    EXPECT_EQ(Items(), (std::vector<std::string>{"1: 10x Plan", "2: 60x Oil", "3: none", "4: 20x Air",
                                                 "5: 60x Oil", "6: 10x Plan", "Other ..."}));
    // The item data is the number of the objective and not the position: 0 for the empty third
    // place, 3 for "20x" in the fourth.
    EXPECT_EQ(combo->GetItemData(2), 0u);
    EXPECT_EQ(combo->GetItemData(3), 3u);
    EXPECT_EQ(combo->GetItemData(6), CMicCombo::kOther);
    EXPECT_EQ(Shown(), 0);
    lw::uitest::PumpUntil(lw::uitest::Settled());
    combo->ShowDropDown(TRUE);
    lw::uitest::PumpUntil(lw::uitest::Settled());
    EXPECT_TRUE(lw::uitest::SaveWindowPicture(dialog.m_hWnd, lw::uitest::PicturePath("objective_selector")));
    combo->ShowDropDown(FALSE);
}

TEST_F(ObjectiveSelector, AChoiceTurnsTheNosepieceTellsTheParentAndRecordsTheName)
{
    lw::test::Recorder recorder;
    // Both places of <value> are filled in, and with the bare name: "20x", not the list's "20x
    // Air".
    CMicCombo::m_szVbaPath = u"\tMicroscope.Objective = \"<value>\" ' <value>\r";
    Choose(3);
    EXPECT_EQ(lw::GetNosepiecePosition(), 3);
    lw::Objective now;
    ASSERT_TRUE(lw::GetCurrentObjective(now));
    EXPECT_EQ(now.name, "20x");
    // The parent is told once, with code 0 and no control window.
    EXPECT_EQ(dialog.commands, (std::vector<std::pair<int, int>>{{kId, 0}}));
    EXPECT_EQ(recorder.Lines(), std::vector<std::string>{"\tMicroscope.Objective = \"20x\" ' 20x\r"});
    // The turn's own notice changes nothing more.
    lw::uitest::PumpUntil(lw::uitest::Settled());
    // The notice of the turn comes back through the message queue. Pumping it here shows that the
    // combo does not tell its parent again about its own turn.
    EXPECT_EQ(dialog.commands.size(), 1u);

    // "Other ..." keeps the objective and the selection and opens the settings.
    Choose(6);
    // Choose had moved the selection to item 6. The combo puts it back to the current position, 3,
    // and neither the parent nor the recorder hears of it.
    EXPECT_EQ(lw::GetNosepiecePosition(), 3);
    EXPECT_EQ(Shown(), 3);
    EXPECT_EQ(main.commands, (std::vector<std::pair<int, int>>{{32950, 0}}));
    EXPECT_EQ(dialog.commands.size(), 1u);
    EXPECT_EQ(recorder.Lines().size(), 1u);
}

TEST_F(ObjectiveSelector, TheLimitControlRefusesAnEmptyPosition)
{
    lw::SetObjectiveLimitControl(true);
    lw::test::Boxes boxes;
    Choose(2);
    // The nosepiece has not turned, and the selection that Choose moved to 2 is put back to the
    // position still in use.
    EXPECT_EQ(lw::GetNosepiecePosition(), 0);
    EXPECT_EQ(Shown(), 0);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Position Change Limitation.\nThe microscope objective limit control settings\n"
                              "do not allow the rotation to an empty position");
    // With the control off the same choice is carried out, and the current objective is then
    // number 0, none.
    lw::SetObjectiveLimitControl(false);
    Choose(2);
    EXPECT_EQ(lw::GetNosepiecePosition(), 2);
    EXPECT_EQ(lw::GetCurrentObjective(), 0);
}

// Turns and new positions made on another thread reach the control through its queue.
TEST_F(ObjectiveSelector, ATurnElsewhereIsShownAndANewNosepieceRebuildsTheList)
{
    std::thread([] { lw::SetNosepiecePosition(4); }).join();
    ASSERT_TRUE(lw::uitest::PumpUntil([&] { return Shown() == 4; }));
    EXPECT_EQ(combo->GetCurSel(), 4);
    // A turn made elsewhere is told to the parent just like a choice in the list.
    EXPECT_EQ(dialog.commands, (std::vector<std::pair<int, int>>{{kId, 0}}));
    std::thread([] { lw::SetNosepiece({3, 0}); }).join();
    // Two positions and "Other ..." make three items, so this count shows that the rebuilt list is
    // in place. Position 4 no longer exists, and the selection falls back to 0.
    ASSERT_TRUE(lw::uitest::PumpUntil([&] { return combo->GetCount() == 3; }));
    EXPECT_EQ(Items(), (std::vector<std::string>{"1: 20x Air", "2: none", "Other ..."}));
    EXPECT_EQ(Shown(), 0);
    // Here the combo's own SetCurSel is called, which turns the nosepiece too.
    EXPECT_EQ(combo->SetCurSel(1), TRUE);
    EXPECT_EQ(lw::GetNosepiecePosition(), 1);
}

// The slider's parent: the notifications of control 7.
class CSliderHost : public CWnd
{
  public:
    int told = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // A non-zero lParam marks a notification that comes from a control, the opposite of the
        // test in the selector's host.
        if (message == WM_COMMAND && LOWORD(wParam) == 7 && HIWORD(wParam) == 0 && lParam != 0)
            ++told;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class Slider : public ::testing::Test
{
  protected:
    CWinApp app{"QzSlider"};
    HWND parent = nullptr;
    HWND slider = nullptr;
    CSliderHost host;
    void SetUp() override
    {
        // The window class has to be registered before a slider can be created by its name.
        ASSERT_NE(RegisterIntervalSlider(), 0);
        parent = ::CreateWindowExA(0, "Static", "parent", WS_POPUP | WS_VISIBLE, 0, 0, 220, 40, nullptr,
                                   nullptr, nullptr, nullptr);
        // The plain parent window is subclassed so that the slider's notifications pass through
        // the host and are counted.
        ASSERT_TRUE(host.SubclassWindow(parent));
        // At 200 pixels for the values 0 to 100, one value is two pixels wide; the drag tests
        // count on this.
        slider = ::CreateWindowExA(0, "ILineClass", "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 20, parent,
                                   reinterpret_cast<HMENU>(7), nullptr, nullptr);
        ASSERT_NE(slider, nullptr);
    }
    void TearDown() override
    {
        host.UnsubclassWindow();
        ::DestroyWindow(parent);
    }
    // The slider's live data, not a copy. Writing to it changes the values without telling the
    // parent and without moving the parts on the screen.
    ILineData& Data() { return *IntervalSliderData(slider); }
};

// A step that would bring low to or past high is refused and told to nobody; every other step is
// limited to the range and told, also when it changes nothing; End changes nothing.
TEST_F(Slider, EveryKeyStepsInsideTheRangeAndRefusesToCrossTheEnds)
{
    ILineData& d = Data();
    EXPECT_EQ(d.low, 0);
    EXPECT_EQ(d.high, 100);
    struct Case {
        int low, high;
        WPARAM key;
        int shift, ctrl;
        int newLow, newHigh;
        int told;
    };
    // Left alone lowers the low end and Right alone raises the high one, so the interval grows.
    // With Shift it shrinks: Left lowers the high end, Right raises the low one. Ctrl moves both
    // ends, so 10..20 becomes 9..19 or 11..21. Home takes the low end to 0.
    const Case cases[] = {
        {10, 20, VK_LEFT, 0, 0, 9, 20, 1},     {10, 20, VK_RIGHT, 0, 0, 10, 21, 1},
        {10, 20, VK_LEFT, 1, 0, 10, 19, 1},    {10, 20, VK_RIGHT, 1, 0, 11, 20, 1},
        {10, 20, VK_LEFT, 0, 1, 9, 19, 1},     {10, 20, VK_RIGHT, 0, 1, 11, 21, 1},
        {10, 20, VK_HOME, 0, 0, 0, 20, 1},     {10, 20, VK_END, 0, 0, 10, 20, 0},
        {0, 1, VK_LEFT, 1, 0, 0, 1, 0},        {0, 1, VK_RIGHT, 1, 0, 0, 1, 0},
        {0, 1, VK_LEFT, 0, 1, 0, 0, 1},        {0, 1, VK_LEFT, 0, 0, 0, 1, 1},
        {99, 100, VK_RIGHT, 0, 1, 99, 100, 0}, {99, 100, VK_RIGHT, 0, 0, 99, 100, 1},
        {0, 100, VK_HOME, 0, 0, 0, 100, 1},
    };
    ::SetActiveWindow(parent);
    ::SetFocus(slider);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.low << "," << c.high << " key " << c.key << " " << c.shift << c.ctrl);
        d.low = c.low;
        d.high = c.high;
        host.told = 0;
        // The key as the keyboard brings it, with its modifiers.
        const Qt::Key key = c.key == VK_LEFT    ? Qt::Key_Left
                            : c.key == VK_RIGHT ? Qt::Key_Right
                            : c.key == VK_HOME  ? Qt::Key_Home
                                                : Qt::Key_End;
        Qt::KeyboardModifiers modifiers;
        if (c.shift)
            modifiers |= Qt::ShiftModifier;
        if (c.ctrl)
            modifiers |= Qt::ControlModifier;
        // sendEvent returns only after the slider has handled the key, so the values can be
        // compared right away. The release follows so that no key is left pressed for the next
        // case.
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(lw::WidgetOfWindow(slider), &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(lw::WidgetOfWindow(slider), &release);
        EXPECT_EQ(d.low, c.newLow);
        EXPECT_EQ(d.high, c.newHigh);
        EXPECT_EQ(host.told, c.told);
    }
}

TEST_F(Slider, DraggingTheLowThumbStopsBelowTheHighOneAndTheSpanKeepsItsWidth)
{
    ILineData& d = Data();
    // The values are written straight into the data, so the WM_SIZE that follows is needed to lay
    // the parts out anew before their pixels are read.
    d.low = 10;
    d.high = 50;
    ::SendMessageA(slider, WM_SIZE, 0, MAKELPARAM(200, 20));
    // One pixel inside the low thumb, so that the press takes hold of it.
    const int lowX = d.parts[1].left + 1;
    ::SendMessageA(slider, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(lowX, 10));
    ::SendMessageA(slider, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(190, 10));
    ::SendMessageA(slider, WM_LBUTTONUP, 0, MAKELPARAM(190, 10));
    // Pixel 190 of 200 stands for value 95, far past the high end at 50. The low end stops one
    // value short of it, at 49.
    EXPECT_EQ(d.low, 49);
    EXPECT_EQ(d.high, 50);
    d.low = 40;
    d.high = 60;
    ::SendMessageA(slider, WM_SIZE, 0, MAKELPARAM(200, 20));
    // The middle of the part between the thumbs, which drags both ends together.
    const int spanX = (d.parts[2].left + d.parts[2].right) / 2;
    ::SendMessageA(slider, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(spanX, 10));
    ::SendMessageA(slider, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(spanX + 150, 10));
    ::SendMessageA(slider, WM_LBUTTONUP, 0, 0);
    // 150 pixels are 75 values, which would bring the high end to 135. It stops at 100, and the
    // low end stops with it at 80, so the width of 20 is kept.
    EXPECT_EQ(d.high, 100);
    EXPECT_EQ(d.low, 80);
    lw::uitest::PumpUntil(lw::uitest::Settled());
    EXPECT_TRUE(lw::uitest::SaveWindowPicture(parent, lw::uitest::PicturePath("interval_slider")));
}

// Values and pixels convert with rounding: on 150 pixels value 1 lies at pixel 1.5, drawn at 2,
// and pixel 3 (value 2) is where a drag of the low thumb from pixel 1 (value 0.67, so 1) moves
// it by one.
TEST_F(Slider, ValuesAndPixelsAreRoundedBothWays)
{
    ILineData& d = Data();
    ::MoveWindow(slider, 10, 10, 150, 20, TRUE);
    d.low = 1;
    d.high = 50;
    ::SendMessageA(slider, WM_SIZE, 0, MAKELPARAM(150, 20));
    // The pixel values below hold only for this width.
    ASSERT_EQ(d.client.right, 150);
    EXPECT_EQ(d.parts[0].right, 2);
    // The high end needs no rounding: 50 of 100 values on 150 pixels is pixel 75.
    EXPECT_EQ(d.parts[3].right, 75);
    ::SendMessageA(slider, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 10));
    ::SendMessageA(slider, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(3, 10));
    ::SendMessageA(slider, WM_LBUTTONUP, 0, MAKELPARAM(3, 10));
    EXPECT_EQ(d.low, 2);
}

TEST(MsgAgain, ShowsTheButtonsOfItsTypeAndNeverClearsTheFlag)
{
    CWinApp app("QzMsgAgain");
    struct Case {
        UINT type;
        int press;
        int result;
        int showAgain;
        const char* picture;
    };
    // Of these types only 15 hides the check box, and its button 1632 ends the box with IDNO and
    // sets the show-again flag to 0. The plain answers leave the flag at 1.
    const Case cases[] = {
        {0, IDOK, IDOK, 1, "msg_again_ok"},
        {3, IDNO, IDNO, 1, nullptr},
        {15, 1632, IDNO, 0, "msg_again_never"},
    };
    EXPECT_EQ(lw::GetSaveFormatHooks().msgAgain, &CMsgAgain::Show) << "the library's own box";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const int press = c.press;
        const char* picture = c.picture;
        const UINT type = c.type;
        // Has to be set up before DoModal, which returns only when the box is closed, and this
        // handler is what closes it. The click is posted, not sent, so the handler has returned
        // before the box ends.
        lw::uitest::WhenShown("Notice", [press, picture, type](HWND box) {
            const bool checkShown = ::IsWindowVisible(::GetDlgItem(box, 1631));
            EXPECT_EQ(checkShown, type != 15);
            EXPECT_EQ(::IsWindowVisible(::GetDlgItem(box, IDYES)) != 0, type == 3 || type == 15);
            if (picture)
                lw::uitest::SaveWindowPicture(box, lw::uitest::PicturePath(picture));
            ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED), 0);
        });
        // The second argument is the flag's starting value, so a 0 afterwards can only come from
        // the button pressed.
        CMsgAgain box("Image a00000001.ids saved successfully", 1, "Notice", c.type);
        EXPECT_EQ(box.DoModal(), c.result);
        EXPECT_EQ(box.m_bShowAgain, c.showAgain);
    }
    // The library's box without a display: a message box nobody waits for.
    lw::test::Boxes boxes;
    // Passed by address, so Show could change it. It must still be 1 after an OK that nobody gave
    // by hand.
    int showAgain = 1;
    EXPECT_EQ(CMsgAgain::Show("Saved", "Notice", 0, &showAgain), IDOK);
    EXPECT_TRUE(boxes.Saw("Saved"));
    EXPECT_EQ(showAgain, 1);
}

} // namespace
