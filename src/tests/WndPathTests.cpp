// Window-path statements run against the main window offscreen: menu commands, tool-bar buttons,
// and the controls of a property sheet reached through its tabs, labels and texts; failures
// answer FALSE and show their message.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "MainFrm.h"
#include "UserCommands.h"
#include "WndPath.h"

#include "LogScrollEdit.h"
#include "LwToolBar.h"
#include "VkMenu.h"

#include "mfc/CPropertySheet.h"
#include "mfc/CWinApp.h"
#include "mfc/afxcmn.h"
#include "mfc/commctrl.h"
#include "mfc/qt_bridge.h"
#include "mfc/winuser.h"

#include "PumpUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Notifications in the order of their arrival, written by the pages and the panel through Log.
// Tests clear the list right before a statement so that it holds only what that statement caused.
std::vector<std::string> g_events;

// The format must take exactly two ints. A longer line would be cut at 63 characters.
void Log(const char* format, int a, int b)
{
    char line[64];
    std::snprintf(line, sizeof line, format, a, b);
    g_events.emplace_back(line);
}

// While such an object lives, message boxes are answered with OK at once and their texts kept, so
// a failing statement can't hold up the test. The destructor clears the handler instead of
// restoring an earlier one, so two of them must not overlap.
struct Boxes {
    std::vector<std::string> texts;
    Boxes() { lw::SetMessageBoxHandler(&Boxes::Handle, this); }
    ~Boxes() { lw::SetMessageBoxHandler(nullptr, nullptr); }
    static int Handle(HWND, const char* text, const char*, UINT, void* self)
    {
        static_cast<Boxes*>(self)->texts.push_back(text);
        return IDOK;
    }
};

// Gets the tool bar's and the merged menu's commands; names the text-less button 503 "Snap" by
// its tool tip and keeps button 502 disabled.
class COwnerWnd : public CWnd
{
  public:
    std::vector<UINT> commands;
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override
    {
        // Returning TRUE tells the framework that the command has a handler. Otherwise the command
        // update would grey the buttons, as it does with commands nobody handles.
        if (id >= 501 && id <= 503 && code == CN_UPDATE_COMMAND_UI) {
            static_cast<CCmdUI*>(extra)->Enable(id != 502);
            return TRUE;
        }
        return CWnd::OnCmdMsg(id, code, extra, info);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND)
            commands.push_back(LOWORD(wParam));
        if (message == WM_NOTIFY) {
            // Each notification starts with the same header, so reading hdr is right for all of
            // them. The rest of the structure means something only once the code has matched.
            auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
            if (info->hdr.code == TTN_NEEDTEXTA && info->hdr.idFrom == 503) {
                std::strcpy(info->szText, "Snap");
                return TRUE;
            }
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// A page that notes its controls' notifications and scroll messages.
class CLogPage : public CPropertyPage
{
  public:
    // PSP_DLGINDIRECT makes the page take its template from memory instead of from a resource.
    // Only the pointer is kept, so the template must outlive the page, as the fixture's members
    // do.
    explicit CLogPage(const lw::DialogTemplate* page)
    {
        m_psp.dwFlags |= PSP_DLGINDIRECT;
        m_psp.pResource = page;
    }
    CLogScrollEdit m_speed;
    void DoDataExchange(CDataExchange* pDX) override
    {
        // Both pages are of this class but only General has control 108; the check keeps the
        // exchange from being tried on Advanced.
        if (GetDlgItem(108))
            DDX_LogScrollEdit(pDX, 108, m_speed);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // A control puts its window handle into lParam, while menu commands leave it 0, so only
        // notifications of controls are logged.
        if (message == WM_COMMAND && lParam)
            Log("command %d %d", LOWORD(wParam), HIWORD(wParam));
        if (message == WM_HSCROLL)
            Log("hscroll %d %d", LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return CPropertyPage::WindowProc(message, wParam, lParam);
    }
};

// Lays out one control of a page. A Static without extra style counts as a label and goes to the
// left column, x 4 and 50 wide; everything else starts at x 60. Giving both the same y puts a
// label beside the control it names.
lw::DialogControl Control(int id, const char* className, const char* text, DWORD style, int y, int cx = 80,
                          int cy = 12)
{
    lw::DialogControl c;
    c.id = id;
    c.className = className;
    c.text = text;
    c.style = WS_CHILD | WS_VISIBLE | style;
    const bool label = style == 0 && std::strcmp(className, "Static") == 0;
    c.x = label ? 4 : 60;
    c.y = y;
    c.cx = label ? 50 : cx;
    c.cy = cy;
    return c;
}

// The caption becomes the text of the page's tab and so the second name in a path such as
// Window.Settings.General.
lw::DialogTemplate PageTemplate(const char* caption)
{
    lw::DialogTemplate t;
    t.style = WS_CHILD | WS_CAPTION | DS_CONTROL;
    t.caption = caption;
    t.cx = 220;
    t.cy = 160;
    return t;
}

// These IDs turn up again in the expected events: "command 101 768" is a notification from kGain,
// with its code as the second number.
constexpr int kGain = 101;
constexpr int kAuto = 102;
constexpr int kMode = 103;
constexpr int kZoom = 104;
constexpr int kOffset = 105;
constexpr int kLocked = 106;
constexpr int kName = 107;
constexpr int kSpeed = 108;
constexpr int kSpeedBar = 109;
constexpr int kReset = 201;
constexpr int kLimit = 202;

// Builds what the statements act on: a main frame, the tool bar "Test Bar" whose commands go to a
// separate owner window, and the sheet "Settings" with two pages. A path names the window by its
// caption, then the page, the control and the action.
class WndPathTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzWndPath"};
    CMainFrame* frame = nullptr;
    CLwToolBar* bar = nullptr;
    COwnerWnd owner;
    lw::DialogTemplate general = PageTemplate("General");
    lw::DialogTemplate advanced = PageTemplate("Advanced");
    CLogPage* generalPage = nullptr;
    CLogPage* advancedPage = nullptr;
    CPropertySheet* sheet = nullptr;

    void SetUp() override
    {
        g_events.clear();
        frame = new CMainFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        app.m_pMainWnd = frame;
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));

        bar = new CLwToolBar;
        bar->m_bAutoDelete = TRUE;
        ASSERT_TRUE(bar->Create("Test Bar", nullptr, 0, WS_CHILD | WS_VISIBLE | CBRS_TOP));
        // The separator takes up an index of its own. Index 2 is therefore button 502 and index 3
        // is 503, which gets no text and has to be named by its tool tip.
        const UINT ids[] = {501, ID_SEPARATOR, 502, 503};
        ASSERT_TRUE(bar->SetButtons(ids, 4));
        bar->SetButtonText(0, "Run");
        bar->SetButtonText(2, "Stop");
        // From here on the bar's commands and its requests for tool-tip texts reach owner, which
        // notes or answers them.
        bar->SetOwner(&owner);
        // Disables the button at once; the next command update gets the same answer from OnCmdMsg.
        bar->SendMessage(TB_ENABLEBUTTON, 502, FALSE);

        // Buttons are addressed by their own text, while edits, the combo box and scroll bars go
        // by the label before them. The "&" and the colon are not part of the name, so "Ga&in:" is
        // reached as Gain.
        general.controls = {
            Control(-1, "Static", "Ga&in:", 0, 4),
            Control(kGain, "Edit", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 4),
            Control(kAuto, "Button", "&Auto", BS_AUTOCHECKBOX | WS_TABSTOP, 20),
            Control(-1, "Static", "Mode", 0, 36),
            Control(kMode, "ComboBox", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 36, 80, 60),
            Control(kZoom, "Button", "1.5x", BS_PUSHBUTTON | WS_TABSTOP, 52, 40, 14),
            Control(-1, "Static", "Offset", 0, 70),
            Control(kOffset, "ScrollBar", "", SBS_HORZ, 70, 100, 10),
            Control(kLocked, "Button", "Locked", BS_PUSHBUTTON | WS_DISABLED, 86, 40, 14),
            Control(-1, "Static", "Name", 0, 104),
            Control(kName, "Edit", "fixed", WS_BORDER | ES_READONLY, 104),
            Control(-1, "Static", "Speed", 0, 120),
            Control(kSpeed, "Edit", "", WS_BORDER | WS_TABSTOP, 120, 40),
            Control(kSpeedBar, "ScrollBar", "", SBS_HORZ, 134, 100, 10),
        };
        // Limit is multi-line and has ES_WANTRETURN, which makes it the one edit here that takes
        // the Enter key itself.
        advanced.controls = {
            Control(kReset, "Button", "Reset", BS_PUSHBUTTON, 4, 40, 14),
            Control(-1, "Static", "Limit", 0, 24),
            Control(kLimit, "Edit", "", WS_BORDER | ES_MULTILINE | ES_WANTRETURN, 24),
        };
        // The pages are built only after the templates have their controls. The sheet does not own
        // them, so TearDown deletes them along with it.
        generalPage = new CLogPage(&general);
        advancedPage = new CLogPage(&advanced);
        sheet = new CPropertySheet("Settings");
        sheet->AddPage(generalPage);
        sheet->AddPage(advancedPage);
        ASSERT_TRUE(sheet->Create(nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE));
        // The combo box exists only after the sheet has been created with General as its front
        // page, so its items can't be added earlier. Without a sorting style they keep this order:
        // Low 0, Medium 1, High 2.
        for (const char* item : {"Low", "Medium", "High"})
            Item(generalPage, kMode)->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        Item(generalPage, kOffset)->SendMessage(SBM_SETRANGE, 0, 100);
        Item(generalPage, kOffset)->SendMessage(SBM_SETPOS, 95, FALSE);
        // Creating and filling the controls may already have notified the pages, and no test
        // should see that.
        g_events.clear();
    }
    void TearDown() override
    {
        // The windows go before the C++ objects that handle their messages. The owner is destroyed
        // after the frame, because the bar inside the frame still refers to it.
        if (sheet && ::IsWindow(sheet->m_hWnd))
            sheet->DestroyWindow();
        delete sheet;
        delete generalPage;
        delete advancedPage;
        app.m_pMainWnd = nullptr;
        if (::IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
        owner.DestroyWindow();
        qz::ClearUserMessageMap();
    }
    static CWnd* Item(CPropertyPage* page, int id) { return page->GetDlgItem(id); }
    static int Run(const char* statement)
    {
        CString text(statement);
        return PathExecuteMain(text);
    }
    std::string Text(int id)
    {
        CString text;
        Item(generalPage, id)->GetWindowText(text);
        return static_cast<const char*>(text);
    }
    int ActiveTab() { return sheet->GetActiveIndex(); }
};

std::vector<std::string> Events(std::initializer_list<const char*> lines)
{
    return std::vector<std::string>(lines.begin(), lines.end());
}

TEST_F(WndPathTest, MenuCommandsAndToolBarButtonsReachTheirOwners)
{
    // The item is added with command 123 for owner. The path below leaves out the mnemonics and
    // the trailing dots: "&Settings..." is addressed as Settings.
    ASSERT_EQ(LwLoadMenu(123, "&Launcher|&Settings...", owner.m_hWnd, 0, nullptr), 1);
    struct Case {
        const char* statement;
        UINT command; // 0: none
    };
    const Case cases[] = {
        {"Window.Main.Menu.Launcher.Settings.Select();", 123},
        {"Window.Test Bar.Run.Select();", 501},
        {"Window.Test Bar.Snap.Select();", 503}, // named by its tool tip
        {"Window.Test Bar.Run", 501},            // the text after the button is not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        owner.commands.clear();
        EXPECT_EQ(Run(c.statement), TRUE);
        EXPECT_EQ(owner.commands, std::vector<UINT>{c.command});
    }
    // A button with a text answers that text, the separator an empty one, and 503 gets "Snap" from
    // the tool tip its owner supplies.
    EXPECT_EQ(std::string(ToolButtonGetText(bar, 0)), "Run");
    EXPECT_EQ(std::string(ToolButtonGetText(bar, 1)), "");
    EXPECT_EQ(std::string(ToolButtonGetText(bar, 3)), "Snap");
}

TEST_F(WndPathTest, EditCheckBoxComboAndButtonTakeTheirValuesAsTypedOrClicked)
{
    struct Case {
        const char* statement;
        std::function<void()> check;
    };
    // The cases share one sheet and must keep their order: SetValue(1) checks Auto, Select clears
    // it again, and the last case relies on that. For a quoted value only the outer quotes are
    // removed, so "a"b" gives a"b, and a missing closing quote is accepted. The dot in "1.5x"
    // belongs to the name and does not split the path.
    const Case cases[] = {
        {"Window.Settings.General.Gain.SetValue(\"4.5\");",
         [&] {
             EXPECT_EQ(Text(kGain), "4.5");
             // The edit's own notifications of the new text come first.
             ASSERT_GE(g_events.size(), 2u);
             EXPECT_EQ(std::vector<std::string>(g_events.end() - 2, g_events.end()),
                       Events({"command 101 1024", "command 101 768"}));
         }},
        {"Window.Settings.General.Gain.SetValue(\"a\"b\");", [&] { EXPECT_EQ(Text(kGain), "a\"b"); }},
        {"Window.Settings.General.Gain.SetValue(   \"x);", [&] { EXPECT_EQ(Text(kGain), "x"); }},
        {"Window.Settings.General.Auto.SetValue(1);",
         [&] {
             EXPECT_EQ(Item(generalPage, kAuto)->SendMessage(BM_GETCHECK), 1);
             EXPECT_EQ(g_events, Events({"command 102 0"}));
         }},
        {"Window.Settings.General.Auto.Select();",
         [&] { EXPECT_EQ(Item(generalPage, kAuto)->SendMessage(BM_GETCHECK), 0); }},
        {"Window.Settings.General.Mode.SetValue(\" medium \");",
         [&] {
             // The value is trimmed and compared without regard to case, so " medium " finds
             // Medium at index 1.
             EXPECT_EQ(Item(generalPage, kMode)->SendMessage(CB_GETCURSEL), 1);
             EXPECT_EQ(g_events, Events({"command 103 7", "command 103 9"}));
         }},
        {"Window.Settings.General.Mode.SetIndex(2);",
         [&] { EXPECT_EQ(Item(generalPage, kMode)->SendMessage(CB_GETCURSEL), 2); }},
        {"Window.Settings.General.1.5x.Select();", [&] { EXPECT_EQ(g_events, Events({"command 104 0"})); }},
        // An argument list right after the name, without an action word: only the focus.
        {"Window.Settings.General.Auto(\"Checked\");",
         [&] {
             EXPECT_TRUE(g_events.empty());
             EXPECT_EQ(Item(generalPage, kAuto)->SendMessage(BM_GETCHECK), 0);
             EXPECT_EQ(::GetFocus(), Item(generalPage, kAuto)->m_hWnd);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        g_events.clear();
        EXPECT_EQ(Run(c.statement), TRUE);
        c.check();
    }
}

TEST_F(WndPathTest, ScrollActionsTellTheOwnerTheNewPosition)
{
    struct Case {
        const char* statement;
        const char* event;
        // Where the bar itself stands afterwards. The stepping actions only tell the owner the
        // position asked for and leave the bar at 95; setvalue also moves it.
        int barPos;
    };
    // Up leads to higher positions: from 95, up asks for 96 and PageUp for 100, while DOWN asks
    // for 94 and PageDown for 90. The mixed spelling shows that case does not matter in action
    // words.
    const Case cases[] = {
        {"Window.Settings.General.Offset.PageUp();", "hscroll 2 100", 95},
        {"Window.Settings.General.Offset.up();", "hscroll 0 96", 95},
        {"Window.Settings.General.Offset.DOWN();", "hscroll 1 94", 95},
        {"Window.Settings.General.Offset.PageDown();", "hscroll 3 90", 95},
        {"Window.Settings.General.Offset.setvalue(40);", "hscroll 4 40", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // Each case starts from 95 again, because the last one moves the bar.
        Item(generalPage, kOffset)->SendMessage(SBM_SETPOS, 95, FALSE);
        g_events.clear();
        EXPECT_EQ(Run(c.statement), TRUE);
        EXPECT_EQ(g_events, Events({c.event}));
        EXPECT_EQ(Item(generalPage, kOffset)->SendMessage(SBM_GETPOS), c.barPos);
    }
}

// A numeric edit bound to a scroll bar hands its scroll actions and its focus to the bar.
TEST_F(WndPathTest, ANumericEditPassesItsScrollActionsToItsScrollBar)
{
    HWND speedBar = Item(generalPage, kSpeedBar)->m_hWnd;
    // The fixture nowhere names the bar to the edit: CLogPage only exchanges control 108. This
    // makes sure the pairing came about before the test relies on it.
    ASSERT_EQ(generalPage->m_speed.GetScroll().m_hWnd, speedBar);
    g_events.clear();
    EXPECT_EQ(Run("Window.Settings.General.Speed.PageUp();"), TRUE);
    ASSERT_FALSE(g_events.empty());
    // With the start position 0, rfind tests for a prefix. The action code is fixed, the position
    // after it is left open.
    EXPECT_EQ(g_events.front().rfind("hscroll 2 ", 0), 0u) << g_events.front();
    EXPECT_EQ(Run("Window.Settings.General.Speed.ForceKillFocus();"), TRUE);
    EXPECT_EQ(::GetFocus(), speedBar);
    // A plain edit keeps the focus.
    EXPECT_EQ(Run("Window.Settings.General.Gain.ForceKillFocus();"), TRUE);
    EXPECT_EQ(::GetFocus(), Item(generalPage, kGain)->m_hWnd);
}

// A value set into a numeric edit is taken as typing it and leaving the field takes it, so a
// recorded "SetValue" of such an edit replays the value and its parent hears of it.
TEST_F(WndPathTest, AValueSetIntoANumericEditIsTakenAsTypedAndLeft)
{
    CLogScrollEdit& speed = generalPage->m_speed;
    // Starting from 0 makes 42 a real change, which the parent must hear of.
    ASSERT_EQ(speed.m_dValue.load(), 0.0);
    g_events.clear();
    EXPECT_EQ(Run("Window.Settings.General.Speed.SetValue(\"42\");"), TRUE);
    EXPECT_EQ(speed.m_dValue.load(), 42.0);
    // The edit's ordinary text notifications land in the same list, so this one event is searched
    // for instead of comparing the whole list.
    EXPECT_NE(std::find(g_events.begin(), g_events.end(), "command 108 0"), g_events.end())
        << "the parent is told of the new value";
    // The same value again changes and tells nothing; a text that is no number shows the value.
    g_events.clear();
    EXPECT_EQ(Run("Window.Settings.General.Speed.SetValue(42);"), TRUE);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "command 108 0"), 0);
    // Standard C number parsing accepts "nan", so a check that only asks whether the text could be
    // parsed would let it through. The value must stay 42 and the field must show it again.
    EXPECT_EQ(Run("Window.Settings.General.Speed.SetValue(\"nan\");"), TRUE);
    EXPECT_EQ(speed.m_dValue.load(), 42.0);
    EXPECT_EQ(Text(kSpeed).rfind("42", 0), 0u) << Text(kSpeed);
}

TEST_F(WndPathTest, APageBehindItsTabIsBroughtForwardBeforeItsControlsAreSearched)
{
    ASSERT_EQ(ActiveTab(), 0);
    EXPECT_EQ(Run("Window.Settings.Advanced.Reset.Select();"), TRUE);
    EXPECT_EQ(ActiveTab(), 1);
    // Bringing the tab forward must leave no command of its own in the page's log.
    EXPECT_EQ(g_events, Events({"command 201 0"}));
    // The first page is hidden now: its tab comes forward again.
    EXPECT_EQ(Run("Window.Settings.General.Gain.SetValue(7);"), TRUE);
    EXPECT_EQ(ActiveTab(), 0);
    EXPECT_EQ(Text(kGain), "7");
    // An edit that takes Enter gets the value and an Enter key, which makes its owner apply it.
    EXPECT_EQ(Run("Window.Settings.Advanced.Limit.SetValue(250);"), TRUE);
    EXPECT_EQ(ActiveTab(), 1);
    CString limit;
    Item(advancedPage, kLimit)->GetWindowText(limit);
    // The Enter key leaves a line break in the multi-line text, so the value is searched for and
    // not compared as a whole.
    EXPECT_NE(limit.Find("250"), -1);
    EXPECT_NE(limit.Find("\r\n"), -1);
}

TEST_F(WndPathTest, FailuresAnswerFalseAndShowTheirMessage)
{
    ASSERT_EQ(LwLoadMenu(123, "&Launcher|&Settings...", owner.m_hWnd, 0, nullptr), 1);
    struct Case {
        const char* statement;
        const char* box; // null: none
    };
    // A missing window, tool-bar button or combo box entry is reported in a box, whereas a missing
    // or disabled control fails silently. Indices count from 0, so with three entries SetIndex(3)
    // is the first one out of range.
    const Case cases[] = {
        {"Window.Nowhere.Button.Select();", "couldn't find top window Nowhere\n"},
        {"Window..Button.Select();", "couldn't find top window \n"},
        {"Window.Test Bar.Pause.Select();", "Couldn't find button Pause on toolbar Window.Test Bar\n"},
        {"Window.Test Bar();",
         "Couldn't find button  on toolbar Window.Test Bar\n"},       // separators have no name
        {"Window.Test Bar.Stop.Select();", nullptr},                  // disabled button
        {"Window.Main.Menu.Launcher.Nothing.Select();", nullptr},     // no such menu item
        {"Window.Settings.General.Missing.SetValue(3);", nullptr},    // no such control
        {"Window.Settings.General.Locked.Select();", nullptr},        // disabled
        {"Window.Settings.General.Name.SetValue(changed);", nullptr}, // read-only
        {"Window.Settings.General.Auto.SetValue(yes);", nullptr},     // no number
        {"Window.Settings.General.Offset.Jump();", nullptr},          // no such action
        {"Window.Settings.General.Mode.SetIndex();", nullptr},        // no index
        {"Window.Settings.General.Mode.SetValue(Huge);",
         "Couldn't find value Huge in combo box Window.Settings.General.Mode."},
        {"Window.Settings.General.Mode.SetIndex(3);",
         "Index 3 exceeds number of entries 3 of combobox Window.Settings.General.Mode."},
        {"Command.Unknown.SetValue(1);", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // A new object for each case starts with no texts, so the comparison below also shows that
        // no second box came up.
        Boxes boxes;
        owner.commands.clear();
        g_events.clear();
        EXPECT_EQ(Run(c.statement), FALSE);
        EXPECT_EQ(boxes.texts, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        EXPECT_TRUE(owner.commands.empty());
    }
    // A greyed menu item sends nothing either.
    CMenu* menu = CMenu::FromHandle(::GetMenu(frame->m_hWnd));
    // The ID is looked up in the frame's own menu by the item's path, with "|" between the names,
    // instead of taking it to be 123.
    const WORD settings = MenuPathToItem(menu, "Launcher|Settings");
    ASSERT_NE(settings, 0);
    ::EnableMenuItem(menu->m_hMenu, settings, MF_BYCOMMAND | MF_GRAYED);
    owner.commands.clear();
    EXPECT_EQ(Run("Window.Main.Menu.Launcher.Settings.Select();"), FALSE);
    EXPECT_TRUE(owner.commands.empty());
    // None of the refused statements above may have left a trace: the read-only edit keeps its
    // text and the combo box still has no selection.
    EXPECT_EQ(Text(kName), "fixed");
    EXPECT_EQ(Item(generalPage, kMode)->SendMessage(CB_GETCURSEL), -1);
    // Another first element is no statement of this language: nothing happens.
    Boxes boxes;
    EXPECT_EQ(Run("Macro.Run(x)"), TRUE);
    EXPECT_TRUE(boxes.texts.empty());
}

// Answers the prompt of the caption once its modal loop shows it: f gets the prompt's window.
void WhenPrompted(const char* caption, bool& seen, std::function<void(HWND)> f)
{
    // The callback runs after this function has returned, so it takes a copy of the title. The
    // seen flag is held by reference and must live until the prompt is answered.
    const std::string title = caption;
    // Must be set up before the statement runs, because the statement blocks in the prompt's modal
    // loop and the timer fires from there. It then waits up to ten seconds for a window of that
    // title.
    QTimer::singleShot(0, [title, &seen, f] {
        HWND prompt = nullptr;
        lw::uitest::PumpUntil([&] { return (prompt = ::FindWindowA(nullptr, title.c_str())) != nullptr; },
                              10000);
        // Without a prompt seen stays false, which the tests check after the statement.
        if (!prompt)
            return;
        seen = true;
        f(prompt);
        ::PostMessageA(prompt, WM_COMMAND, IDOK, 0);
    });
}

// Chooses the entry of a choice prompt as a user would.
void Choose(HWND prompt, int index, int& count)
{
    // Selecting an entry by message does not notify the parent, so the notification that a user's
    // choice would cause is sent by hand afterwards.
    HWND combo = ::GetDlgItem(prompt, 1326);
    count = static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
    ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageA(prompt, WM_COMMAND, MAKEWPARAM(1326, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
}

// The prompt of an edit asks with the statement as caption; the typed value is set as SetValue
// sets it.
TEST_F(WndPathTest, APromptSetsTheTypedValue)
{
    Item(generalPage, kGain)->SetWindowText("old\r\nvalue");
    bool seen = false;
    std::string preset;
    // The caption is the statement up to and including the dot before the action word.
    WhenPrompted("Window.Settings.General.Gain.", seen, [&](HWND prompt) {
        char text[64] = {};
        ::GetDlgItemTextA(prompt, 1069, text, sizeof text);
        preset = text;
        ::SetDlgItemTextA(prompt, 1069, "12");
    });
    EXPECT_EQ(Run("Window.Settings.General.Gain.Prompt();"), TRUE);
    EXPECT_TRUE(seen);
    // The carriage return and the line feed each become one space, which leaves two between the
    // words.
    EXPECT_EQ(preset, "old  value");
    EXPECT_EQ(Text(kGain), "12");

    // Choice prompts: the combo box's items (and its text, as nothing is selected), the check
    // states of a check box.
    int count = 0;
    seen = false;
    WhenPrompted("Window.Settings.General.Mode.", seen, [&](HWND prompt) { Choose(prompt, 2, count); });
    EXPECT_EQ(Run("Window.Settings.General.Mode.Prompt();"), TRUE);
    EXPECT_TRUE(seen);
    // Three items and the combo box's own text make four entries. Index 2 selects High, item 2 of
    // the combo box itself, so the extra entry comes after the items.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(Item(generalPage, kMode)->SendMessage(CB_GETCURSEL), 2);
    seen = false;
    WhenPrompted("Window.Settings.General.Auto.", seen, [&](HWND prompt) { Choose(prompt, 1, count); });
    EXPECT_EQ(Run("Window.Settings.General.Auto.Prompt();"), TRUE);
    EXPECT_TRUE(seen);
    // Of the two entries, index 1 is the one that checks the box.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Item(generalPage, kAuto)->SendMessage(BM_GETCHECK), 1);

    // Only when this variable names a directory is a picture of the sheet saved there. Nothing is
    // checked in this part.
    if (const char* dump = std::getenv("QZ_UI_DUMP")) {
        ::RedrawWindow(sheet->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        lw::uitest::PumpUntil(lw::uitest::Settled());
        if (QWidget* widget = lw::WidgetOfWindow(sheet->m_hWnd))
            widget->grab().save(QString::fromUtf8(dump) + "/wndpath_sheet.png");
    }
}

// The main frame names its bars by caption, descending into children of the same text.
TEST_F(WndPathTest, TheMainFrameFindsABarByItsCaption)
{
    // The caption goes out and the window comes back as plain pointers inside the message. That
    // works because SendMessage returns only after the frame has answered.
    auto find = [&](const char* caption) {
        return reinterpret_cast<CWnd*>(
            frame->SendMessage(lw::mainwnd::kFindBar, reinterpret_cast<WPARAM>(caption)));
    };
    CWnd* found = find("Test Bar");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_hWnd, bar->m_hWnd);
    EXPECT_EQ(find("No Such Bar"), nullptr);
    EXPECT_EQ(find(nullptr), nullptr);
    // An empty caption must not match some window that merely has no text.
    EXPECT_EQ(find(""), nullptr);
    // Floating takes the bar out of the frame's own children into a small frame window. Both the
    // search and a statement must still reach it there.
    frame->FloatControlBar(bar, CPoint(200, 200));
    found = find("Test Bar");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_hWnd, bar->m_hWnd);
    owner.commands.clear();
    EXPECT_EQ(Run("Window.Test Bar.Run.Select();"), TRUE);
    EXPECT_EQ(owner.commands, std::vector<UINT>{501});
}

// A window with an up-down control, a track bar and a list control, each named by its label; it
// notes what they tell it.
class CPanel : public CWnd
{
  public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_NOTIFY) {
            // Only the header may be relied on until the code shows that an up-down control sent
            // this. iPos is the position before the change and iDelta the change asked for.
            auto* change = reinterpret_cast<NMUPDOWN*>(lParam);
            if (change->hdr.code == UDN_DELTAPOS)
                Log("deltapos %d %d", change->iPos, change->iDelta);
        }
        if (message == WM_HSCROLL)
            Log("hscroll %d %d", LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        if (message == WM_VSCROLL)
            Log("vscroll %d %d", LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Runs the same statements without a main frame: the panel is a top-level window found by its
// caption "Controls".
class WndPathControlsTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzWndPathControls"};
    CPanel panel;
    HWND spin = nullptr, track = nullptr, list = nullptr;

    HWND Make(const char* className, const char* text, DWORD style, int id, int y)
    {
        // For a child window the menu argument carries the control's ID. Each label is made right
        // before its control and at the same place.
        return ::CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, 100, y, 120, 20,
                                 panel.m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr,
                                 nullptr);
    }
    void SetUp() override
    {
        g_events.clear();
        ASSERT_TRUE(panel.CreateEx(0, nullptr, "Controls", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 300, 200,
                                   nullptr, nullptr));
        Make("Static", "Steps", 0, -1, 0);
        spin = Make("msctls_updown32", "", 0, 11, 0);
        Make("Static", "Level", 0, -1, 30);
        track = Make("msctls_trackbar32", "", TBS_VERT, 12, 30);
        Make("Static", "Files", 0, -1, 60);
        list = Make("SysListView32", "", LVS_REPORT, 13, 60);
        // A message sent to a null handle would be lost without notice, so the controls are
        // checked before they are set up.
        ASSERT_TRUE(spin && track && list);
        ::SendMessageA(spin, UDM_SETRANGE32, 0, 100);
        ::SendMessageA(spin, UDM_SETPOS32, 0, 50);
        ::SendMessageA(track, TBM_SETRANGEMIN, FALSE, 0);
        ::SendMessageA(track, TBM_SETRANGEMAX, FALSE, 200);
        ::SendMessageA(track, TBM_SETPOS, TRUE, 10);
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = 100;
        // The structure wants a non-const pointer because it also serves for reading; on insertion
        // the text is only read.
        column.pszText = const_cast<char*>("Name");
        ::SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
        int row = 0;
        for (const char* name : {"a.ids", "b.tif", "c.avi"}) {
            LVITEMA item{};
            item.mask = LVIF_TEXT;
            item.iItem = row++;
            item.pszText = const_cast<char*>(name);
            ::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        }
    }
    void TearDown() override { panel.DestroyWindow(); }
    static int Run(const char* statement)
    {
        CString text(statement);
        return PathExecuteMain(text);
    }
    bool Selected(int row)
    {
        return (::SendMessageA(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) &
                LVIS_SELECTED) != 0;
    }
};

TEST_F(WndPathControlsTest, UpDownTrackBarAndListTakeTheirActions)
{
    struct Case {
        const char* statement;
        std::vector<std::string> events;
    };
    // The up-down control starts from 50 in each of its cases, so its actions only tell the owner
    // and don't move it. SetValue(80) therefore asks for a change of 30. The track bar is vertical
    // and reports through vscroll; its PageDown ends at 0, the low end of its range. A selection
    // in the list logs nothing here.
    const std::vector<Case> cases = {
        {"Window.Controls.Steps.Up();", {"deltapos 50 1"}},
        {"Window.Controls.Steps.down();", {"deltapos 50 -1"}},
        {"Window.Controls.Steps.PageUp();", {"deltapos 50 5"}},
        {"Window.Controls.Steps.PageDown();", {"deltapos 50 -5"}},
        {"Window.Controls.Steps.SetValue(80);", {"deltapos 50 30"}},
        {"Window.Controls.Level.Up();", {"vscroll 0 11"}},
        {"Window.Controls.Level.PageDown();", {"vscroll 3 0"}},
        {"Window.Controls.Level.SetValue(120);", {"vscroll 4 120"}},
        {"Window.Controls.Files.SetValue(\"b.tif\");", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        g_events.clear();
        EXPECT_EQ(Run(c.statement), TRUE);
        EXPECT_EQ(g_events, c.events);
    }
    EXPECT_EQ(::SendMessageA(track, TBM_GETPOS, 0, 0), 120);
    EXPECT_TRUE(Selected(1));
    // The list allows several selected rows, so choosing row 2 adds to row 1, which SetValue
    // selected before.
    EXPECT_EQ(Run("Window.Controls.Files.SetIndex(2);"), TRUE);
    EXPECT_TRUE(Selected(1));
    EXPECT_TRUE(Selected(2));

    Boxes boxes;
    EXPECT_EQ(Run("Window.Controls.Files.SetIndex(3);"), FALSE);
    EXPECT_EQ(Run("Window.Controls.Files.SetValue(d.bmp);"), FALSE);
    EXPECT_EQ(Run("Window.Controls.Steps.Spin();"), FALSE);
    // Three statements fail but only two show a box: the unknown action word Spin is refused
    // silently.
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{
                               "Index 3 exceeds number of entries 3 of list control Window.Controls.Files.",
                               "Couldn't find value d.bmp in list control Window.Controls.Files."}));
}

std::vector<std::pair<std::string, std::string>> g_commandCalls;

// Notes the split statement and fails only for the value "bad", to show that a failing HRESULT
// turns into FALSE for the whole statement.
int NoteCommand(CString action, CString value)
{
    g_commandCalls.emplace_back(static_cast<const char*>(action), static_cast<const char*>(value));
    return value == "bad" ? E_INVALIDARG : S_OK;
}

// Named commands get the action and the value: the value reaches up to the last ")", one pair of
// quotes removed; the action is cut at its first ".".
TEST(WndPathCommands, AreSplitIntoActionAndValueAndTheirFailuresFailTheStatement)
{
    // Tiff is the beginning of TiffFormat, so the two entries show that names are told apart. The
    // name Tif used at the end is shorter than both and must match neither.
    const lw::PathCommand table[] = {
        {"TiffFormat", &NoteCommand}, {"Tiff", &NoteCommand}, {nullptr, nullptr}};
    // The table is a local array, so the previous one has to be put back before the test returns.
    const lw::PathCommand* previous = lw::SetPathCommandTable(table);
    struct Case {
        const char* statement;
        int result;
        const char* action;
        const char* value;
    };
    // In the first case the inner ")" stays in the value because the last one ends it. In the
    // third there is none, so the value runs to the end, and of "Prompt.Now" only Prompt is kept.
    const Case cases[] = {
        {"Command.TiffFormat.SetValue(\"RGB (24 bit)\");", TRUE, "SetValue", "RGB (24 bit)"},
        {"Command.TiffFormat(\"Gray\")", TRUE, "", "Gray"},
        {"Command.Tiff.Prompt.Now(x", TRUE, "Prompt", "x"},
        {"Command.Tiff.SetValue(bad)", FALSE, "SetValue", "bad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        g_commandCalls.clear();
        CString statement(c.statement);
        EXPECT_EQ(PathExecuteMain(statement), c.result);
        ASSERT_EQ(g_commandCalls.size(), 1u);
        EXPECT_EQ(g_commandCalls[0].first, c.action);
        EXPECT_EQ(g_commandCalls[0].second, c.value);
    }
    g_commandCalls.clear();
    CString unknown("Command.Tif.SetValue(1)");
    EXPECT_EQ(PathExecuteMain(unknown), FALSE);
    EXPECT_TRUE(g_commandCalls.empty());
    lw::SetPathCommandTable(previous);
}

} // namespace
