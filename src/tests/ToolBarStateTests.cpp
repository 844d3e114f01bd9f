// The main frame's tool-bar layouts: the names in the profile, switching between layouts, "Hide
// All", deleting, the layout menu and the freeze switches.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "MainFrm.h"
#include "ProgramTestUtil.h"
#include "UserCommands.h"

#include "IdsDoc.h"
#include "LumwiseView.h"
#include "LwControlBar.h"
#include "LwToolBar.h"
#include "VkMenu.h"
#include "VkRecorder.h"

#include "KillAt.h"
#include "SafeSaveFaults.h"
#include "TempDir.h"

#include "mfc/CMenu.h"
#include "mfc/CWinApp.h"
#include "win32/appprofile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Copies the layout names into a standard vector, in the order ReadToolBarStates gives, so that a
// test can compare list and order at once.
std::vector<std::string> Names()
{
    CStringArray names;
    ReadToolBarStates(names);
    std::vector<std::string> out;
    for (INT_PTR i = 0; i < names.GetSize(); ++i)
        out.emplace_back(static_cast<const char*>(names[i]));
    return out;
}

// The default comes back when the entry is missing. Tests pass -1 where a stored 0 has to be told
// from no entry.
int ProfileInt(const char* section, const char* entry, int dflt)
{
    return static_cast<int>(lw::TheAppProfile().GetProfileInt(section, entry, dflt));
}

// A missing entry reads the same as an empty one.
std::string ProfileString(const char* section, const char* entry)
{
    return lw::TheAppProfile().GetProfileString(section, entry, "");
}

// What an update handler made of a menu item.
class CRecordingCmdUI : public CCmdUI
{
  public:
    // -1 means that the handler never called Enable, as distinct from disabling the item with 0;
    // the check mark below works alike.
    int enabled = -1;
    int checked = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
    void SetCheck(int check) override { checked = check; }
};

// Starts each test without a profile file and with the shared switches at 0, then builds a main
// frame with one extra bar. Tests drive the frame with the messages a user's action sends and read
// the result from the windows and the profile.
class ToolBarStateTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzLayouts"};
    CMainFrame* frame = nullptr;
    CLwToolBar* bar = nullptr;

    void SetUp() override
    {
        // Removed before the frame is created, so no layout stored by an earlier test can be
        // restored into this one.
        std::remove(lw::TheAppProfile().IniPath().c_str());
        // These four are globals or statics and would otherwise carry over from test to test.
        CLwControlBar::g_bStateChanged = 0;
        CLwControlBar::g_bFrozenTools = 0;
        bLwFrozenViews = 0;
        CLumwiseView::s_bViewSettingsVisible = 0;
        frame = new CMainFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        app.m_pMainWnd = frame;
        bar = new CLwToolBar;
        // The bar deletes itself when its window is destroyed along with the frame, so TearDown
        // has no delete for it.
        bar->m_bAutoDelete = TRUE;
        // The title given here is the name under which ToggleBar finds the bar in the "&Tools"
        // menu.
        ASSERT_TRUE(bar->Create("Test Bar", nullptr, 0, WS_CHILD | WS_VISIBLE | CBRS_TOP));
    }
    void TearDown() override
    {
        app.m_pMainWnd = nullptr;
        if (::IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
        qz::ClearUserMessageMap();
    }
    CMenu* Menu() { return CMenu::FromHandle(::GetMenu(frame->m_hWnd)); }
    // The user's toggle of the test bar from the "&Tools" menu.
    void ToggleBar()
    {
        const WORD id = MenuPathToItem(Menu(), "Tools|Test Bar");
        // An id of 0 means that the menu has no such item; the command would then go nowhere and
        // the test would check nothing.
        ASSERT_NE(id, 0);
        // Sent as a command, so it counts as the user's change to the layout. A direct
        // ShowControlBar does not, and one of the tests relies on that difference.
        frame->SendMessage(WM_COMMAND, id, 0);
    }
    // Reads the bar's own style bit, so the answer doesn't depend on whether its parent windows
    // are visible.
    bool BarShown() const { return (bar->GetStyle() & WS_VISIBLE) != 0; }
    bool StatusShown() const { return (frame->m_wndStatusBar.GetStyle() & WS_VISIBLE) != 0; }
    // Sends an update request along the same route as a command and returns what the handler did
    // to the item. Without a handler both fields stay -1.
    CRecordingCmdUI Update(UINT id)
    {
        CRecordingCmdUI ui;
        ui.m_nID = id;
        frame->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui;
    }
};

TEST_F(ToolBarStateTest, NamesAreTheEntriesSetToOneWithCommonFirstThenAlphabetically)
{
    auto& profile = lw::TheAppProfile();
    for (const char* name : {"zeta", "Alpha", "common", "Gamma", "beta"})
        profile.WriteProfileString("BarStates", name, "1");
    // Replaces the "1" just written: an entry set to "0" is no longer a layout.
    profile.WriteProfileString("BarStates", "beta", "0");
    // The value must be exactly "1"; one that merely begins with it doesn't count.
    profile.WriteProfileString("BarStates", "delta", "11");
    EXPECT_EQ(Names(), (std::vector<std::string>{"common", "Alpha", "Gamma", "zeta"}));
    // A null entry name deletes the whole section.
    profile.WriteProfileString("BarStates", nullptr, nullptr);
    EXPECT_TRUE(Names().empty());
}

TEST_F(ToolBarStateTest, TheFirstStartMakesCommonFromWhatShows)
{
    // The profile file is gone, so there is no layout to restore and "common" has to be made from
    // the bars as they stand.
    frame->RestoreToolBarStates();
    EXPECT_EQ(frame->m_strBarState, "common");
    EXPECT_EQ(ProfileString("Windows", "BarState"), "common");
    EXPECT_EQ(Names(), std::vector<std::string>{"common"});
    EXPECT_GT(ProfileInt("common-Summary", "Bars", 0), 0);
    EXPECT_EQ(ProfileInt("common-Summary", "ScreenCX", 0), ::GetSystemMetrics(SM_CXVIRTUALSCREEN));
    // The default of -1 shows that the 0 was really written.
    EXPECT_EQ(ProfileInt("common-ViewSettings", "Visible", -1), 0);
}

TEST_F(ToolBarStateTest, SwitchingLayoutsKeepsEachOnesBarsAndViewSettingsBar)
{
    frame->RestoreToolBarStates();
    // A new layout starts as a copy of the current one.
    EXPECT_EQ(frame->SelectToolBarState("Work"), S_OK);
    EXPECT_EQ(frame->m_strBarState, "Work");
    EXPECT_EQ(ProfileString("BarStates", "Work"), "1");
    // The two defaults differ, so a pair of missing entries can't pass as equal.
    EXPECT_EQ(ProfileInt("Work-Summary", "Bars", 0), ProfileInt("common-Summary", "Bars", -1));
    EXPECT_EQ(ProfileInt("Work-ViewSettings", "Visible", -1), 0);
    EXPECT_TRUE(BarShown());

    ToggleBar();
    EXPECT_FALSE(BarShown());
    // Set directly, in place of the user showing that bar. The switch below has to store it with
    // "Work" before it loads the 0 of "common".
    CLumwiseView::s_bViewSettingsVisible = 1;
    // Names are matched without regard to case, and the stored spelling stays the current one.
    EXPECT_EQ(frame->SelectToolBarState("COMMON"), S_OK);
    EXPECT_EQ(frame->m_strBarState, "common");
    EXPECT_TRUE(BarShown());
    EXPECT_EQ(CLumwiseView::s_bViewSettingsVisible, 0);
    // The layout being left is saved by the switch itself, under its own name.
    EXPECT_EQ(ProfileInt("Work-ViewSettings", "Visible", -1), 1);

    EXPECT_EQ(frame->SelectToolBarState("work"), S_OK);
    EXPECT_EQ(frame->m_strBarState, "Work");
    EXPECT_FALSE(BarShown());
    EXPECT_EQ(CLumwiseView::s_bViewSettingsVisible, 1);

    EXPECT_EQ(frame->SelectToolBarState(""), E_INVALIDARG);
    EXPECT_EQ(frame->SelectToolBarState(nullptr), E_INVALIDARG);
    // A layout's name is the entry's name in the profile, where "=" ends the name, so such a
    // layout could not be read back.
    EXPECT_EQ(frame->SelectToolBarState("a=b"), E_INVALIDARG);
    // A refused name leaves the current layout as it was.
    EXPECT_EQ(frame->m_strBarState, "Work");
}

TEST_F(ToolBarStateTest, AnUnchangedKnownLayoutIsNotSavedAgain)
{
    frame->RestoreToolBarStates();
    // Puts "common" into the frame's list of known layouts. From here on it is saved only if the
    // change flag is set.
    ReadToolBarStates(frame->m_arrBarStates);
    // A bar hidden by a script, not by the user: the layout does not know.
    frame->ShowControlBar(bar, FALSE, FALSE);
    // Does nothing, because the flag is still 0. The load after it therefore brings the bar back
    // as it was first stored.
    frame->SaveToolBarState("common");
    frame->LoadToolBarState("common");
    EXPECT_TRUE(BarShown());
}

// What the user does to a bar changes the layout, also after the layout menu was opened (which
// makes the layout a known one that is saved only when changed).
TEST_F(ToolBarStateTest, TheUsersShowHideAndFloatChangeAKnownLayout)
{
    frame->RestoreToolBarStates();
    ReadToolBarStates(frame->m_arrBarStates);
    ToggleBar();
    ASSERT_FALSE(BarShown());
    // Leaving "common" stores it with the bar hidden, and the new layout starts as a copy, hidden
    // as well. The next toggle thus shows the bar in "Other" only.
    EXPECT_EQ(frame->SelectToolBarState("Other"), S_OK);
    ToggleBar();
    ASSERT_TRUE(BarShown());
    EXPECT_EQ(frame->SelectToolBarState("common"), S_OK);
    EXPECT_FALSE(BarShown()) << "the bar hidden from the Tools menu was not kept in the layout";

    // Reads the list again, so that "Other" is a known layout too and only a newly set flag gets a
    // change saved.
    ReadToolBarStates(frame->m_arrBarStates);
    ToggleBar();
    ASSERT_TRUE(BarShown());
    // A double click beside the buttons floats the bar, as the user floats it.
    bar->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(2, 2));
    // Makes sure the double click took effect; otherwise the check after the two switches would
    // say nothing about saving.
    ASSERT_TRUE(bar->IsFloating());
    EXPECT_EQ(frame->SelectToolBarState("Other"), S_OK);
    EXPECT_EQ(frame->SelectToolBarState("common"), S_OK);
    EXPECT_TRUE(bar->IsFloating()) << "the floated bar was not kept in the layout";

    ReadToolBarStates(frame->m_arrBarStates);
    // Remembered before the toggle, so the test holds whichever way the status bar started.
    const bool status = StatusShown();
    frame->SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR, 0);
    EXPECT_EQ(frame->SelectToolBarState("Other"), S_OK);
    EXPECT_EQ(frame->SelectToolBarState("common"), S_OK);
    EXPECT_NE(StatusShown(), status) << "the status bar's toggle was not kept in the layout";
}

// A layout is saved in one write: a kill leaves the stored layouts as they were, and a failed
// write is told with the profile's name.
TEST_F(ToolBarStateTest, ALayoutSaveThatIsKilledOrFailsLeavesTheStoredLayouts)
{
    frame->RestoreToolBarStates();
    const std::string ini = lw::TheAppProfile().IniPath();
    const std::string before = lw::test::ReadFile(ini);
    // Makes the layout differ from the stored one, so a save that got through would be seen in the
    // file.
    ToggleBar();
    // Stops the write early, further on, and 10 bytes short of the old size. The subtraction is
    // unsigned and needs a profile longer than that.
    for (uint64_t bytes : {uint64_t(100), uint64_t(1000), uint64_t(before.size() - 10)}) {
        // Without the flag a known layout is not written at all, and there would be no write to
        // interrupt.
        CLwControlBar::g_bStateChanged = 1;
        EXPECT_TRUE(lw::test::RunKilledAt(lw::test::KillPoint::WhenAFileGrowsPast(bytes),
                                          [&] { frame->SaveToolBarState("common"); }));
        EXPECT_EQ(lw::test::ReadFile(ini), before) << "killed past " << bytes << " bytes";
    }
    static std::vector<std::string> s_boxes;
    s_boxes.clear();
    // Collects the texts instead of showing boxes, which would wait for a click. The list is
    // static because the handler captures nothing.
    lw::SetMessageBoxHandler(
        [](HWND, const char* text, const char*, UINT, void*) {
            s_boxes.push_back(text);
            return IDOK;
        },
        nullptr);
    // The three functions prepare a round, run the save and check the outcome for the step that
    // failed.
    const int steps = lw::test::SafeSaveFaults::ForEachStep(
        [&] {
            // Each round starts from the same file and a set flag, so one failed step can't affect
            // the next.
            lw::test::WriteFile(ini, before);
            CLwControlBar::g_bStateChanged = 1;
        },
        [&] { frame->SaveToolBarState("common"); },
        [&](const std::string& step) {
            EXPECT_EQ(lw::test::ReadFile(ini), before) << step;
            EXPECT_EQ(CLwControlBar::g_bStateChanged, 1) << "a layout not written stays changed";
        });
    // Taken out before the ASSERT below, which could return early and leave the handler in place
    // for later tests.
    lw::SetMessageBoxHandler(nullptr, nullptr);
    EXPECT_EQ(steps, 5) << "one safe save";
    // One box for each of the 5 failed steps, and at least one entry before the first is read.
    ASSERT_EQ(s_boxes.size(), 5u);
    EXPECT_NE(s_boxes[0].find("The tool-bar layout \"common\" could not be saved to " + ini),
              std::string::npos)
        << s_boxes[0];
}

TEST_F(ToolBarStateTest, HideAllHidesEveryBarAndTheSecondTimeRestoresThem)
{
    frame->RestoreToolBarStates();
    // If the status bar were hidden from the start, finding it hidden after the command would
    // prove nothing.
    ASSERT_TRUE(StatusShown());
    frame->SendMessage(WM_COMMAND, ID_HIDE_ALL, 0);
    EXPECT_TRUE(frame->m_bHideBars);
    EXPECT_FALSE(BarShown());
    EXPECT_FALSE(StatusShown());
    // Stored in a section of its own, apart from the layouts, so hiding the bars changes none of
    // them.
    EXPECT_EQ(ProfileInt("HideBarStates", "HideBars", -1), 1);
    EXPECT_EQ(Update(ID_HIDE_ALL).checked, 1);
    // While all bars are hidden, the items that toggle a single one are disabled.
    EXPECT_EQ(Update(ID_VIEW_STATUS_BAR).enabled, 0);
    const WORD item = MenuPathToItem(Menu(), "Tools|Test Bar");
    EXPECT_EQ(Update(item).enabled, 0);

    // Nothing is saved while hidden, so the layout keeps its bars.
    CLwControlBar::g_bStateChanged = 1;
    // The flag was set by hand just above, so only the hidden state can hold this save back.
    frame->SaveSettings(FALSE);

    frame->SendMessage(WM_COMMAND, ID_HIDE_ALL, 0);
    EXPECT_FALSE(frame->m_bHideBars);
    EXPECT_TRUE(BarShown());
    EXPECT_TRUE(StatusShown());
    EXPECT_EQ(ProfileInt("HideBarStates", "HideBars", -1), 0);
    const CRecordingCmdUI status = Update(ID_VIEW_STATUS_BAR);
    EXPECT_EQ(status.enabled, 1);
    EXPECT_EQ(status.checked, 1);
}

TEST_F(ToolBarStateTest, CommonCannotBeDeletedAndDeletingTheCurrentLayoutSelectsCommon)
{
    frame->RestoreToolBarStates();
    // Refused in any case of letters, not only in the stored spelling.
    EXPECT_EQ(frame->DeleteToolBarState("Common"), E_INVALIDARG);
    EXPECT_EQ(Names(), std::vector<std::string>{"common"});

    ASSERT_EQ(frame->SelectToolBarState("Work"), S_OK);
    // Hides the bar in "Work" only, so seeing it again after the deletion shows that "common" was
    // loaded and not just named.
    ToggleBar();
    frame->SendMessage(WM_COMMAND, ID_LAYOUT_DELETE, 0);
    EXPECT_EQ(frame->m_strBarState, "common");
    EXPECT_TRUE(BarShown());
    EXPECT_EQ(Names(), std::vector<std::string>{"common"});
    // The defaults of -1 coming back show that the layout's sections are gone, not only its name
    // in the list.
    EXPECT_EQ(ProfileInt("Work-Summary", "Bars", -1), -1);
    EXPECT_EQ(ProfileInt("Work-Bar0", "BarID", -1), -1);
    EXPECT_EQ(ProfileInt("Work-ViewSettings", "Visible", -1), -1);
    EXPECT_GT(ProfileInt("common-Summary", "Bars", 0), 0);
}

TEST_F(ToolBarStateTest, TheLayoutMenuListsTwentyNamesAndChecksTheCurrentOne)
{
    frame->RestoreToolBarStates();
    // Writes L23 down to L00, so the order in the menu can't be that of the profile. With "common"
    // there are 25 names, 5 more than the menu takes.
    for (int i = 0; i < 24; ++i) {
        CString name;
        name.Format("L%02d", 23 - i);
        lw::TheAppProfile().WriteProfileString("BarStates", name, "1");
    }
    ASSERT_EQ(frame->SelectToolBarState("L05"), S_OK);
    CMenu* tools = Menu()->GetSubMenu(MenuFindItem(Menu(), "&Tools"));
    ASSERT_NE(tools, nullptr);
    CMenu* layout = tools->GetSubMenu(MenuFindItem(tools, "&Layout"));
    ASSERT_NE(layout, nullptr);

    // The second pass opens the menu again: the names must replace the earlier ones, not be added
    // to them.
    for (int pass = 0; pass < 2; ++pass) {
        // This message, sent when a popup is about to open, is what makes the frame fill in the
        // names.
        frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(layout->GetSafeHmenu()), 1);
        // Three fixed items come first, so the names stand at positions 3 to 22.
        ASSERT_EQ(layout->GetMenuItemCount(), 3u + 20u);
        CString text;
        layout->GetMenuString(3, text, MF_BYPOSITION);
        EXPECT_EQ(text, "common");
        layout->GetMenuString(4, text, MF_BYPOSITION);
        EXPECT_EQ(text, "L00");
        // The last position holds the twentieth name; counting from "common" at 0 and L00 at 1,
        // that is L18.
        EXPECT_EQ(layout->GetMenuItemID(22), ID_LAYOUT_FIRST + 19);
        // L05 is current and has index 6, because "common" takes index 0.
        EXPECT_NE(layout->GetMenuState(ID_LAYOUT_FIRST + 6, MF_BYCOMMAND) & MF_CHECKED, 0u);
        EXPECT_EQ(layout->GetMenuState(ID_LAYOUT_FIRST, MF_BYCOMMAND) & MF_CHECKED, 0u);
        EXPECT_EQ(layout->GetMenuState(ID_LAYOUT_DELETE, MF_BYCOMMAND) & MF_GRAYED, 0u);
    }

    // The listed names select their layouts; "&Delete" is greyed while "common" is current.
    frame->SendMessage(WM_COMMAND, ID_LAYOUT_FIRST, 0);
    EXPECT_EQ(frame->m_strBarState, "common");
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(layout->GetSafeHmenu()), 1);
    // Opened again after the switch, since the item's state is set when the menu opens.
    EXPECT_NE(layout->GetMenuState(ID_LAYOUT_DELETE, MF_BYCOMMAND) & MF_GRAYED, 0u);
}

TEST_F(ToolBarStateTest, FloatingBarsKeepTheirPlaceOnTheVirtualScreenAndComeBackFromOffIt)
{
    auto& profile = lw::TheAppProfile();
    // The count tells the loader how many "Far-Bar" sections to read; the loop below writes those
    // two.
    profile.WriteProfileInt("Far-Summary", "Bars", 2);
    // The virtual screen's left edge need not be 0, for instance with a monitor to the left of the
    // main one, so half the width is added to it.
    const int inside = ::GetSystemMetrics(SM_XVIRTUALSCREEN) + ::GetSystemMetrics(SM_CXVIRTUALSCREEN) / 2;
    const struct {
        int x, y;
    } places[] = {{inside, 100}, {1 << 20, -(1 << 20)}};
    // The second place, 1048576 to the right and as far above, lies off any real screen.
    for (int i = 0; i < 2; ++i) {
        CString section;
        section.Format("Far-Bar%d", i);
        profile.WriteProfileInt(section, "BarID", 0x1000 + i);
        profile.WriteProfileInt(section, "Floating", 1);
        profile.WriteProfileInt(section, "XPos", places[i].x);
        profile.WriteProfileInt(section, "YPos", places[i].y);
    }
    CMultiMonDockState state;
    EXPECT_EQ(state.m_rectDevice.Width(), ::GetSystemMetrics(SM_CXVIRTUALSCREEN));
    // Only the stored state is loaded and corrected here; no frame or bar is involved.
    state.LoadState("Far");
    ASSERT_EQ(state.m_arrBarInfo.GetSize(), 2);
    const auto* kept = static_cast<CControlBarInfo*>(state.m_arrBarInfo[0]);
    EXPECT_EQ(kept->m_pointPos, CPoint(inside, 100));
    const auto* back = static_cast<CControlBarInfo*>(state.m_arrBarInfo[1]);
    // Too far right and too far up are each brought back to the nearest edge, which puts the bar
    // at the top right corner.
    EXPECT_EQ(back->m_pointPos, CPoint(state.m_rectClip.right, state.m_rectClip.top));
}

TEST_F(ToolBarStateTest, FreezeSwitchesAreStoredAndRecorded)
{
    CComPtr<IRecorder> recorder;
    ASSERT_EQ(VkCreateRecorder(&recorder), S_OK);
    g_pRecorder = recorder;
    // Recording has to be on before the commands are sent, or they would leave no lines.
    g_pRecorder->SetRecordingState(1);
    frame->SendMessage(WM_COMMAND, ID_FREEZE_TOOLS, 0);
    frame->SendMessage(WM_COMMAND, ID_FREEZE_WINDOWS, 0);
    EXPECT_EQ(CLwControlBar::g_bFrozenTools, 1);
    EXPECT_EQ(bLwFrozenViews, 1);
    EXPECT_EQ(ProfileInt("Tools", "Freeze", -1), 1);
    EXPECT_EQ(ProfileInt("View", "Freeze", -1), 1);
    EXPECT_EQ(Update(ID_FREEZE_TOOLS).checked, 1);
    // Only the tool switch goes back; the windows stay frozen, so there are three recorded lines
    // and not four.
    frame->SendMessage(WM_COMMAND, ID_FREEZE_TOOLS, 0);
    EXPECT_EQ(ProfileInt("Tools", "Freeze", -1), 0);
    EXPECT_EQ(Update(ID_FREEZE_TOOLS).checked, 0);
    const std::vector<std::string> lines = lw::test::RecordedLines();
    EXPECT_EQ(lines,
              (std::vector<std::string>{"\tToolbars.FreezeLayout = True\r", "\tWindows.FreezeLayout = True\r",
                                        "\tToolbars.FreezeLayout = False\r"}));
    // Lets go of the global recorder, so that later tests don't record into it.
    g_pRecorder.Release();
    // SetUp resets both switches too, but only for tests of this fixture.
    bLwFrozenViews = 0;
    CLwControlBar::g_bFrozenTools = 0;
}

} // namespace
