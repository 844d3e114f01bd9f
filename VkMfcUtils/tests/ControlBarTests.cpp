// The bars' shared part: stable ids in "Bars", the master properties in points, and the recorded
// statements of a user move (one per changed property, none while not recording).

#include "LwControlBar.h"
#include "LwToolBar.h"
#include "VkRecorder.h"

#include "com/combstr.h"
#include "mfc/CWinApp.h"
#include "mfc/afxwin.h"

#include "ProgramResources.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// A separator takes up a place in the list too, hence the count of 3 passed to SetButtons.
const UINT kButtons[] = {0x8101, ID_SEPARATOR, 0x8102};
constexpr UINT ID_OPTIONS = 0x8200;
// Has no entry in the message map of CMenuFrame, so its menu entry is expected to be disabled.
constexpr UINT ID_UNHANDLED = 0x8201;

// The main window of the tests. Its message map handles ID_OPTIONS alone, which makes that command
// available in the popup and lets a test count how often it arrived.
class CMenuFrame : public CFrameWnd
{
  public:
    int options = 0;
    afx_msg void OnOptions() { ++options; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMenuFrame, CFrameWnd)
ON_COMMAND(ID_OPTIONS, &CMenuFrame::OnOptions)
END_MESSAGE_MAP()

// What a shown popup held: its entries ("-" for a separator, "~" before a disabled one, "*" before
// a checked one), and those of its "&Dock" submenu.
struct ShownMenu {
    std::vector<std::string> entries;
    std::vector<std::string> dock;
};

// Turns a menu into strings that can be compared in one go. The marks are put in front one after
// the other, so an entry both checked and disabled would start with "~*".
std::vector<std::string> Entries(QMenu* menu)
{
    std::vector<std::string> out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            out.push_back("-");
            continue;
        }
        std::string t = a->text().toStdString();
        if (a->isChecked())
            t = "*" + t;
        if (!a->isEnabled())
            t = "~" + t;
        out.push_back(t);
    }
    return out;
}

// Once the popup shows, reads it and chooses the entry with the text (an empty text closes it).
void ChooseWhenShown(ShownMenu& seen, const std::string& choice)
{
    // Looks among the top-level widgets because the code that shows the popup does not return it.
    // Hidden menus are passed over.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(w);
        if (!menu || !menu->isVisible())
            continue;
        seen.entries = Entries(menu);
        for (QAction* a : menu->actions()) {
            if (a->menu() && a->text() == "&Dock") {
                // The submenu gets its entries when it is about to show. It is not opened here, so
                // the signal is sent by hand; otherwise the list would be read before it is
                // filled. Without a "&Dock" entry, seen.dock keeps what it held before.
                emit a->menu()->aboutToShow(); // fills it
                seen.dock = Entries(a->menu());
            }
        }
        for (QAction* a : menu->actions()) {
            if (!choice.empty() && a->text().toStdString() == choice) {
                // Return triggers the active entry, so the entry has to be made active first.
                menu->setActiveAction(a);
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(menu, &enter);
                return;
            }
        }
        // Reached for an empty choice and also when no entry has the text. Closing the popup lets
        // the call that tracks it return, so a wrong text ends in a failed check and not in a
        // hang.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &escape);
        return;
    }
    // The popup is not up yet, so look again in 10 ms. The text is copied into the timer's
    // function but seen is held by reference, so it must live until the popup has been read.
    QTimer::singleShot(10, [&seen, choice] { ChooseWhenShown(seen, choice); });
}

// Arms ChooseWhenShown for the popup about to be tracked.
void ChooseInPopup(ShownMenu& seen, std::string choice)
{
    // To be called before the popup is opened: the opening call returns only once the menu is
    // closed, and the timer fires inside the menu's own event loop.
    QTimer::singleShot(0, [&seen, choice] { ChooseWhenShown(seen, choice); });
}

// Gives each test a visible frame that allows docking, one tool bar named "Standard" and a
// recorder that is not recording yet. The ids of the bars live in the profile and the change
// counter is static, so both have to be reset between tests.
class ControlBarTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The bars' templates are the program's own.
        resources = std::make_unique<lw::test::ProgramResources>();
        app = std::make_unique<CWinApp>("QzBarsTest");
        frame = new CMenuFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW, CRect(20, 20, 620, 420)));
        // Must be set before the first bar is made: without a main window
        // CLwControlBar::GetUniqueID returns 0.
        app->m_pMainWnd = frame;
        frame->EnableDocking(CBRS_ALIGN_ANY);
        frame->ShowWindow(SW_SHOW);
        bar = NewBar("Standard");
        // Cleared after the first bar is made, so that the tests count only their own changes.
        CLwControlBar::g_bStateChanged = 0;
        IRecorder* recorder = nullptr;
        ASSERT_EQ(VkCreateRecorder(&recorder), S_OK);
        // Attach takes over the reference from VkCreateRecorder without adding one; the Release in
        // TearDown gives it back.
        g_pRecorder.Attach(recorder);
    }
    void TearDown() override
    {
        g_pRecorder.Release();
        // Not as the main window, which would post WM_QUIT for the next test's loops.
        app->m_pMainWnd = nullptr;
        if (IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
        // The ids the bars stored, which the next test would find taken.
        app->WriteProfileString("Bars", nullptr, nullptr);
        // Released here, while the application object still exists; that one goes with the
        // fixture.
        resources.reset();
    }
    CLwToolBar* NewBar(const char* name)
    {
        auto* b = new CLwToolBar;
        // The bar deletes itself along with its window, so nothing here deletes it, and the
        // pointer must not be used after DestroyWindow.
        b->m_bAutoDelete = TRUE;
        EXPECT_TRUE(b->Create(name, nullptr, 0, WS_CHILD | WS_VISIBLE | CBRS_TOP));
        b->SetButtons(kButtons, 3);
        // Lays out the frame at once, so that the bar has its docked place before a test asks for
        // it.
        frame->RecalcLayout();
        return b;
    }
    std::vector<std::u16string> Lines()
    {
        std::vector<std::u16string> lines;
        LONG count = 0;
        g_pRecorder->GetLineCount(&count);
        for (LONG i = 0; i < count; ++i) {
            BSTR line = nullptr;
            g_pRecorder->GetLine(i, &line);
            // A BSTR carries its own length, so the line is copied with it rather than up to a
            // terminator. The string belongs to the caller and is freed after the copy.
            lines.emplace_back(line, SysStringLen(line));
            SysFreeString(line);
        }
        return lines;
    }

    std::unique_ptr<CWinApp> app;
    std::unique_ptr<lw::test::ProgramResources> resources;
    // A main menu whose "&Tools" holds a handled and an unhandled command.
    void GiveFrameAToolsMenu()
    {
        HMENU menu = CreateMenu();
        HMENU file = CreatePopupMenu();
        // The context menu takes its extra entries from "&Tools" only, so this one must not turn
        // up in the expected lists.
        AppendMenuA(file, MF_STRING, 0x8300, "&New");
        HMENU tools = CreatePopupMenu();
        AppendMenuA(tools, MF_STRING, ID_OPTIONS, "&Options");
        AppendMenuA(tools, MF_STRING, ID_UNHANDLED, "&Unhandled");
        AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(tools), "&Tools");
        ::SetMenu(frame->m_hWnd, menu);
    }

    // Not deleted by the fixture: an MFC frame window frees itself when its window is destroyed.
    CMenuFrame* frame = nullptr;
    CLwToolBar* bar = nullptr;
};

TEST_F(ControlBarTest, NamedBarsKeepTheirIdsAndNewNamesTakeTheFirstFreeOne)
{
    EXPECT_EQ(bar->GetDlgCtrlID(), 0x1000);
    EXPECT_EQ(app->GetProfileInt("Bars", "Standard", 0), 0x1000u);
    EXPECT_EQ(CLwControlBar::GetUniqueID("Standard"), 0x1000u);
    // A stored entry is taken even when no bar has it now.
    app->WriteProfileInt("Bars", "Old", 0x1001);
    // 0x1000 belongs to "Standard" and 0x1001 is taken by the stored entry, so the first free id
    // is 0x1002. Asking again for the same name gives the same id and does not use up another.
    EXPECT_EQ(CLwControlBar::GetUniqueID("Views"), 0x1002u);
    EXPECT_EQ(CLwControlBar::GetUniqueID("Views"), 0x1002u);
    // Without a name there is no entry to look up, and the next free id is given.
    EXPECT_EQ(CLwControlBar::GetUniqueID(nullptr), 0x1003u);
    // The same name again after the bar went.
    bar->DestroyWindow();
    // The id comes from the stored entry, which outlives the bar, so the new bar gets 0x1000 back.
    CLwToolBar* again = NewBar("Standard");
    EXPECT_EQ(again->GetDlgCtrlID(), 0x1000);

    app->m_pMainWnd = nullptr;
    EXPECT_EQ(CLwControlBar::GetUniqueID("Standard"), 0u);
    app->m_pMainWnd = frame;
}

TEST_F(ControlBarTest, MasterPropertiesMoveTheBarInPoints)
{
    int state = -1;
    ASSERT_TRUE(bar->GetMasterDockState(&state));
    EXPECT_EQ(state, vkDockTop);
    // Setting the side the bar already has returns FALSE and does not count as a change.
    EXPECT_FALSE(bar->PutMasterDockState(vkDockTop));
    EXPECT_EQ(CLwControlBar::g_bStateChanged, 0);
    // The value 7 is accepted and counted as a change, yet the bar stays docked at the top.
    EXPECT_TRUE(bar->PutMasterDockState(7));
    EXPECT_EQ(CLwControlBar::g_bStateChanged, 1);
    bar->GetMasterDockState(&state);
    EXPECT_EQ(state, vkDockTop);

    ASSERT_TRUE(bar->PutMasterDockState(vkDockNone));
    EXPECT_TRUE(bar->IsFloating());
    ASSERT_TRUE(bar->PutMasterTop(100.3));
    ASSERT_TRUE(bar->PutMasterLeft(150.0));
    double top = 0, left = 0;
    ASSERT_TRUE(bar->GetMasterTop(&top));
    ASSERT_TRUE(bar->GetMasterLeft(&left));
    // The value comes back as it was put, not worked out from the window: 100.3 points are 133.7
    // pixels, placed at 134, and 134 pixels would read back as 100.5.
    EXPECT_DOUBLE_EQ(top, 100.3);
    EXPECT_DOUBLE_EQ(left, 150.0);
    CRect r;
    // A floating bar sits in a small frame of its own, so the position is that of the parent
    // frame.
    bar->GetParentFrame()->GetWindowRect(&r);
    EXPECT_EQ(r.left, 200); // 150 points at 96 pixels per inch
    EXPECT_EQ(r.top, 134);

    ASSERT_TRUE(bar->PutMasterDockState(vkDockBottom));
    bar->GetMasterDockState(&state);
    EXPECT_EQ(state, vkDockBottom);

    // A side the bar may not use.
    bar->EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    // Only top and bottom are allowed now, so the left side is refused with FALSE.
    EXPECT_FALSE(bar->PutMasterDockState(vkDockLeft));

    VARIANT_BOOL visible = 0;
    ASSERT_TRUE(bar->PutMasterVisible(VARIANT_FALSE));
    bar->GetMasterVisible(&visible);
    EXPECT_EQ(visible, VARIANT_FALSE);
    bar->PutMasterVisible(VARIANT_TRUE);
    bar->GetMasterVisible(&visible);
    EXPECT_EQ(visible, VARIANT_TRUE);
}

TEST_F(ControlBarTest, AMoveIsRecordedOnceAndOnlyWhileRecording)
{
    // OnEnterSizeMove and OnExitSizeMove enclose a user's move. The dock state does change between
    // them here, but recording is still off, so no line appears.
    bar->OnEnterSizeMove(0, 0);
    bar->PutMasterDockState(vkDockBottom);
    bar->OnExitSizeMove(0, 0);
    EXPECT_TRUE(Lines().empty());

    g_pRecorder->SetRecordingState(1);
    bar->OnEnterSizeMove(0, 0);
    bar->OnExitSizeMove(0, 0);
    EXPECT_TRUE(Lines().empty()); // nothing changed

    bar->SetWindowText("My \"bar\"");
    bar->OnEnterSizeMove(0, 0);
    bar->PutMasterDockState(vkDockLeft);
    bar->OnExitSizeMove(0, 0);
    std::vector<std::u16string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    // Quotes in the caption are doubled, as a Basic string literal needs them. Each statement
    // starts with a tab and ends with a carriage return.
    EXPECT_EQ(lines[0], u"\tToolbars(\"My \"\"bar\"\"\").DockState = vkDockLeft\r");
    // Statements for other changed properties may follow, but the dock state must not be repeated,
    // and visibility did not change.
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].find(u"DockState"), std::u16string::npos);
        EXPECT_EQ(lines[i].find(u"Visible"), std::u16string::npos);
    }

    // A drag of the gripper to the bottom edge: one user action, one DockState statement.
    g_pRecorder->Clear();
    bar->SetWindowText("Standard");
    CRect client;
    frame->GetClientRect(&client);
    frame->ClientToScreen(&client);
    CRect now;
    bar->GetWindowRect(&now);
    CPoint grip(3, 5);
    CPoint drop(client.left + 200, client.bottom - 3);
    // The drop point was worked out in screen coordinates, while mouse messages carry those of the
    // window that receives them.
    bar->ScreenToClient(&drop);
    ASSERT_FALSE(bar->IsHorz());
    grip = CPoint(5, 3); // a vertical bar has its gripper at the top
    // The release is posted before the press is sent. The press runs the drag in a loop of its own
    // and returns only when that ends, so the release must already be waiting in the queue for it.
    bar->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(drop.x, drop.y));
    bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grip.x, grip.y));
    lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], u"\tToolbars(\"Standard\").DockState = vkDockBottom\r");
    int dockStatements = 0;
    for (const std::u16string& l : lines)
        dockStatements += l.find(u".DockState") != std::u16string::npos;
    EXPECT_EQ(dockStatements, 1);
}

} // namespace

namespace
{

TEST_F(ControlBarTest, DialogBarsDockOnTheRightHiddenAndKeepTheirControlsEnabled)
{
    auto* dlg = new CLwDialogBar;
    dlg->m_bAutoDelete = TRUE;
    ASSERT_TRUE(dlg->Create("Channels", nullptr, 300, TRUE));
    // A dialog bar takes its id from the same stored set as the tool bars, under its own name.
    UINT id = static_cast<UINT>(dlg->GetDlgCtrlID());
    EXPECT_GE(id, 0x1000u);
    EXPECT_NE(id, static_cast<UINT>(bar->GetDlgCtrlID()));
    EXPECT_EQ(app->GetProfileInt("Bars", "Channels", 0), id);
    int state = -1;
    dlg->GetMasterDockState(&state);
    EXPECT_EQ(state, vkDockRight);
    EXPECT_FALSE(dlg->IsWindowVisible());
    CString caption;
    dlg->GetMasterText(caption);
    EXPECT_STREQ(caption, "Channels");

    frame->ShowControlBar(dlg, TRUE, FALSE);
    // The TRUE asks for controls without a command handler to be disabled, which is what would
    // happen to the push button of this bar; the check below shows that the bar prevents it.
    frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    CWnd::SendMessageToDescendants(frame->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg->m_hWnd, 2001))); // a push button without a handler

    // A control's tip: the tool is the control's window, the string that of its id.
    MSG move{dlg->m_hWnd, WM_MOUSEMOVE, 0, 0, 0, {0, 0}};
    // The flag checked next is set while a mouse message passes through here, so the move has to
    // come first.
    dlg->PreTranslateMessage(&move);
    EXPECT_TRUE(dlg->m_nFlags & WF_TOOLTIPS) << "a dialog bar with CBRS_TOOLTIPS shows its controls' tips";
    NMTTDISPINFOA control{};
    control.hdr.idFrom = reinterpret_cast<UINT_PTR>(GetDlgItem(dlg->m_hWnd, 2001));
    control.hdr.code = TTN_GETDISPINFOA;
    // With this flag idFrom holds a window handle, not an id; the bar has to get the control's id
    // from the window before it can look up the text.
    control.uFlags = TTF_IDISHWND;
    dlg->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&control));
    ASSERT_NE(control.lpszText, nullptr);
    EXPECT_STREQ(control.lpszText, "Reset");

    // Tip texts come from the main window, else from the string of the control's id.
    NMTTDISPINFOA tip{};
    // Without the flag idFrom is the id itself, here one that has a string in the program's
    // resources.
    tip.hdr.idFrom = 0x8201;
    tip.hdr.code = TTN_GETDISPINFOA;
    dlg->SendMessage(WM_NOTIFY, 0x8201, reinterpret_cast<LPARAM>(&tip));
    ASSERT_NE(tip.lpszText, nullptr);
    EXPECT_STREQ(tip.lpszText, "Zoom In");

    // A named bar takes its scaled layout; another dialog bar wraps its first child with 4 pixels.
    dlg->SizeToChild();
    CRect named;
    dlg->GetWindowRect(&named);
    EXPECT_EQ(named.Size(), dlg->CalcFixedLayout(FALSE, TRUE));
    struct CPlainBar : public CVkDialogBar, public CLwControlBar {
    };
    auto* plain = new CPlainBar;
    plain->m_bAutoDelete = TRUE;
    // This bar gets its id from the caller and not from a name, so SizeToChild goes by its first
    // child.
    ASSERT_TRUE(plain->Create(frame, 300, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0x1F00));
    CWnd* first = plain->GetWindow(GW_CHILD);
    ASSERT_NE(first, nullptr);
    plain->SizeToChild();
    CRect child;
    first->GetWindowRect(&child);
    plain->ScreenToClient(&child);
    EXPECT_EQ(child.TopLeft(), CPoint(4, 4));
    // 4 pixels on either side add up to 8 in each direction.
    EXPECT_EQ(plain->m_sizeDefault, CSize(child.Width() + 8, child.Height() + 8));

    auto* floating = new CLwDialogBar("Notes", nullptr, 300);
    floating->m_bAutoDelete = TRUE;
    // FALSE leaves the bar floating, where TRUE in the last argument above docked it.
    ASSERT_TRUE(floating->Create(FALSE));
    EXPECT_TRUE(floating->IsFloating());
    CLwDialogBar missing;
    // There is no dialog template 999, so Create fails and no window is made.
    EXPECT_FALSE(missing.Create("Missing", nullptr, 999, TRUE));
}

TEST_F(ControlBarTest, TheContextMenuOffersTheAllowedSidesAndTheToolsEntries)
{
    GiveFrameAToolsMenu();
    // Each case sets the allowed sides directly and lists what the popup must then show. Sides not
    // allowed are left out of the submenu, and with none allowed "&Dock" goes as well while
    // "&Float" stays.
    struct Case {
        DWORD sides;
        std::vector<std::string> entries;
        std::vector<std::string> dock;
    } cases[] = {
        {CBRS_ALIGN_ANY,
         {"&Hide", "&Float", "&Dock", "-", "&Options", "~&Unhandled"},
         {"&Left", "&Right", "*&Top", "&Bottom"}},
        {CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM,
         {"&Hide", "&Float", "&Dock", "-", "&Options", "~&Unhandled"},
         {"*&Top", "&Bottom"}},
        {0, {"&Hide", "&Float", "-", "&Options", "~&Unhandled"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sides);
        bar->m_dwDockStyle = c.sides;
        // A fresh one for each case, so that the last case, which has no submenu, does not see the
        // sides of the one before.
        ShownMenu seen;
        ChooseInPopup(seen, "");
        // Returns only after the popup is closed, so seen is complete by the next line.
        CLwControlBar::DoContextMenu(bar, CPoint(100, 100));
        EXPECT_EQ(seen.entries, c.entries);
        EXPECT_EQ(seen.dock, c.dock);
    }
    // The popups were closed without a choice, so no command may have run and no bar may have
    // changed.
    EXPECT_EQ(frame->options, 0);
    EXPECT_EQ(CLwControlBar::g_bStateChanged, 0);

    // No bar: the tools entries alone; a floating bar marks "&Float".
    ShownMenu seen;
    ChooseInPopup(seen, "");
    CLwControlBar::DoContextMenu(frame, CPoint(100, 100));
    EXPECT_EQ(seen.entries, (std::vector<std::string>{"&Options", "~&Unhandled"}));
    bar->m_dwDockStyle = CBRS_ALIGN_ANY;
    ASSERT_TRUE(bar->PutMasterDockState(vkDockNone));
    ChooseInPopup(seen, "");
    CLwControlBar::DoContextMenu(bar, CPoint(100, 100));
    EXPECT_EQ(seen.entries[1], "*&Float");
    // No side is marked, since the bar is not docked at any.
    EXPECT_EQ(seen.dock, (std::vector<std::string>{"&Left", "&Right", "&Top", "&Bottom"}));
}

TEST_F(ControlBarTest, TheChosenEntryIsCarriedOutAndRecorded)
{
    GiveFrameAToolsMenu();
    g_pRecorder->SetRecordingState(1);
    ShownMenu seen;
    ChooseInPopup(seen, "&Float");
    // Goes through the window message here and through DoContextMenu directly below, so both ways
    // in are covered.
    bar->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(bar->m_hWnd), MAKELPARAM(100, 100));
    int state = -1;
    ASSERT_TRUE(bar->GetMasterDockState(&state));
    EXPECT_EQ(state, vkDockNone);
    std::vector<std::u16string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], u"\tToolbars(\"Standard\").DockState = vkDockNone\r");
    // The one choice counts as one change, although moving the bar out of its dock may record more
    // than one line.
    EXPECT_EQ(CLwControlBar::g_bStateChanged, 1);

    g_pRecorder->Clear();
    ChooseInPopup(seen, "&Hide");
    CLwControlBar::DoContextMenu(bar, CPoint(100, 100));
    // Starts as VARIANT_TRUE, so the 0 checked below must have been written by the call.
    VARIANT_BOOL visible = -1;
    ASSERT_TRUE(bar->GetMasterVisible(&visible));
    EXPECT_EQ(visible, 0);
    // Hiding changes only one property, so the whole record is compared and not just its first
    // line.
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"\tToolbars(\"Standard\").Visible = False\r"}));

    // A tools entry goes to the main window as a command; nothing of the bar changes or is recorded.
    g_pRecorder->Clear();
    ChooseInPopup(seen, "&Options");
    CLwControlBar::DoContextMenu(bar, CPoint(100, 100));
    // The command reached the frame's handler, even though the popup was opened for a bar that is
    // hidden by now.
    EXPECT_EQ(frame->options, 1);
    EXPECT_TRUE(Lines().empty());
    ChooseInPopup(seen, "&Options");
    CLwControlBar::DoContextMenu(frame, CPoint(100, 100));
    EXPECT_EQ(frame->options, 2);
}

TEST_F(ControlBarTest, DialogBarsShowTheContextMenuOnlyWhenAllowed)
{
    auto* dlg = new CLwDialogBar("Channels", nullptr, 300);
    dlg->m_bAutoDelete = TRUE;
    ASSERT_TRUE(dlg->Create(TRUE));
    frame->ShowControlBar(dlg, TRUE, FALSE);
    // No choice is armed for the next message: if a popup opened in spite of the flag, SendMessage
    // would not return.
    CLwControlBar::g_bShowContextMenu = 0;
    dlg->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(dlg->m_hWnd), MAKELPARAM(100, 100));
    EXPECT_TRUE(dlg->IsWindowVisible());
    // The flag is static and outlives the test, so the test ends with the menu allowed.
    CLwControlBar::g_bShowContextMenu = 1;
    ShownMenu seen;
    ChooseInPopup(seen, "&Hide");
    dlg->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(dlg->m_hWnd), MAKELPARAM(100, 100));
    EXPECT_FALSE(dlg->IsWindowVisible());
}

} // namespace
