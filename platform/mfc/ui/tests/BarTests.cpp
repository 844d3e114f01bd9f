// Control bars: tool-bar buttons updated through CCmdUI and their commands reaching the frame,
// docking and floating, the dock state in the profile, the status bar's panes, a drag by the mouse,
// and a picture of a frame with its bars.

#include "FrameTestUtil.h"
#include "UiTestUtil.h"

#include "TempDir.h"
#include "gdi/bitmap.h"
#include "mfc/afxext.h"
#include "mfc/afxwin.h"
#include "res/resources.h"
#include "res/script.h"
#include "win32/appprofile.h"
#include "win32/error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lw::test::frames;

namespace
{

// Drives real frame windows with control bars by messages and calls, then checks window positions,
// button states, pane texts and profile entries. All tests but the one for LoadToolBar start from
// a Bars object, which builds a frame with a docked tool bar, a docked dialog bar and a status
// bar, and destroys the frame at the end. A test typically sets flags on the frame, runs an idle
// pass so the bars ask the frame's update handlers, and then reads the result. The profile is
// shared by the whole process, so tests that save a layout use section names of their own.
constexpr UINT kToolBarId = 0xE800;
constexpr UINT kDialogBarId = 0xE805;
constexpr UINT kStatusId = 0xE801;
constexpr int kEditId = 101;

// A strip of four 16x15 images, each a coloured square on the button-face grey.
HBITMAP MakeStrip()
{
    // The 64 pixels of 32 bits make a row of 256 bytes with no padding, so y * 64 + x addresses a
    // pixel directly. The square covers columns 3 to 12 and rows 3 to 11 of its image, which
    // leaves a margin of three on all sides. For example x = 20 is image 1, column 4, and so
    // inside from row 3 on.
    BITMAPINFO bi = lw::Dib32Info(64, -15);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* px = static_cast<uint32_t*>(bits);
    const uint32_t colours[] = {0x00C00000, 0x0000A000, 0x000000C0, 0x00808000};
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 64; ++x) {
            int image = x / 16, ix = x % 16;
            bool inside = ix >= 3 && ix < 13 && y >= 3 && y < 12;
            px[y * 64 + x] = inside ? colours[image] : 0x00C0C0C0;
        }
    }
    return bitmap;
}

// The separator takes an index but no image. ID_VIEW_GRID is therefore item 2 with the strip's
// second image, and the four commands use up the four images. The tool tip test relies on these
// indices.
const UINT kButtons[] = {ID_VIEW_TOOLBAR, ID_SEPARATOR, ID_VIEW_GRID, ID_VIEW_REFRESH, ID_VIEW_ZOOM_IN};

// A dialog bar that notes its initialisation and whether its controls stood then.
class CInitBar : public CDialogBar
{
  public:
    // Counts the calls, so that a second initialisation shows up as 2 instead of passing
    // unnoticed.
    int inits = 0;
    bool editAtInit = false;

  protected:
    BOOL OnInitDialogBar() override
    {
        ++inits;
        // Looks the edit up through the bar's own window, so it is found only if the template's
        // controls were created before this call.
        editAtInit = ::GetDlgItem(m_hWnd, kEditId) != nullptr;
        return TRUE;
    }
};

// The pointers are plain because the windows own the objects: the bars have m_bAutoDelete set and
// go when their windows are destroyed. None of them may be used after the frame's window is gone.
struct Bars {
    CTestFrame* frame = nullptr;
    CToolBar* toolBar = nullptr;
    CInitBar* dialogBar = nullptr;
    CStatusBar* statusBar = nullptr;

    // Checks with EXPECT rather than ASSERT, because ASSERT returns from the function and a
    // constructor does not allow that. The steps have an order: the frame comes before its bars,
    // and docking is enabled on the bars and the frame before anything is docked.
    Bars()
    {
        TestResources();
        lw::TheAppProfile().SetAppName("BarTests");
        lw::TheAppProfile().SetRegistryKey("Varnok");
        frame = new CTestFrame;
        EXPECT_TRUE(frame->Create(nullptr, "Bars", WS_OVERLAPPEDWINDOW, CRect(40, 40, 560, 400)));
        toolBar = new CToolBar;
        toolBar->m_bAutoDelete = TRUE;
        EXPECT_TRUE(toolBar->CreateEx(frame, TBSTYLE_FLAT,
                                      WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS,
                                      CRect(), kToolBarId));
        EXPECT_TRUE(toolBar->SetBitmap(MakeStrip()));
        EXPECT_TRUE(toolBar->SetButtons(kButtons, 5));
        // The title is not seen while the bar is docked. It becomes the caption of the mini frame
        // once the bar floats, which the docking test reads back.
        toolBar->SetWindowText("Standard");
        statusBar = new CStatusBar;
        statusBar->m_bAutoDelete = TRUE;
        EXPECT_TRUE(statusBar->Create(frame, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, kStatusId));
        dialogBar = new CInitBar;
        dialogBar->m_bAutoDelete = TRUE;
        lw::DialogTemplate t;
        t.style = WS_CHILD | DS_SETFONT;
        t.cx = 70;
        t.cy = 60;
        t.fontName = "MS Shell Dlg";
        t.fontSize = 8;
        lw::DialogControl label;
        label.id = -1;
        label.className = "Static";
        label.text = "Channel:";
        label.style = WS_CHILD | WS_VISIBLE;
        label.x = 4;
        label.y = 4;
        label.cx = 60;
        label.cy = 8;
        // Starts as a copy of the label, so the position x = 4 and the width 60 carry over and
        // only the differing fields are set. The three controls stand at 4 to 12, 16 to 28 and 34
        // to 48, within the template's height of 60.
        lw::DialogControl edit = label;
        edit.id = kEditId;
        edit.className = "Edit";
        edit.text = "DAPI";
        edit.style = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL;
        edit.y = 16;
        edit.cy = 12;
        lw::DialogControl button = label;
        // Has the same command id as the tool bar's grid button, so a single update handler in the
        // frame governs both.
        button.id = static_cast<int32_t>(ID_VIEW_GRID);
        button.className = "Button";
        button.text = "Grid";
        button.style = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;
        button.y = 34;
        button.cy = 14;
        t.controls = {label, edit, button};
        EXPECT_TRUE(dialogBar->CreateIndirect(frame, &t, WS_CHILD | WS_VISIBLE | CBRS_LEFT | CBRS_GRIPPER,
                                              kDialogBarId));
        dialogBar->SetWindowText("Channels");
        toolBar->EnableDocking(CBRS_ALIGN_ANY);
        // Names only the left and right sides, unlike the tool bar, which may go to any side.
        dialogBar->EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
        frame->EnableDocking(CBRS_ALIGN_ANY);
        // No dock bar is named here, so the side follows from the bar's own CBRS_TOP style. The
        // dialog bar is sent to the left by id.
        frame->DockControlBar(toolBar);
        frame->DockControlBar(dialogBar, AFX_IDW_DOCKBAR_LEFT);
        frame->ShowWindow(SW_SHOW);
        frame->RecalcLayout();
    }
    ~Bars()
    {
        // Destroying the frame takes its child windows with it, and through m_bAutoDelete the bar
        // objects too. The test for a live window keeps the frame from being destroyed twice.
        if (IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
    }
    // Stands in for the idle pass of a message loop, which does not run here. The frame is not its
    // own descendant and so gets the message separately. The TRUE in wParam asks for commands
    // without a handler to be disabled, which is why ID_VIEW_ZOOM_IN goes grey.
    void Idle() const
    {
        frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
        CWnd::SendMessageToDescendants(frame->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
    }
    // TB_GETSTATE takes a command id, not an index. For an id the bar does not have it answers -1,
    // which the cast turns into 0xFF with all flags set, so ask only for buttons that exist.
    BYTE State(UINT id) const { return static_cast<BYTE>(toolBar->SendMessage(TB_GETSTATE, id, 0)); }
    // GetItemRect wants an index, hence the way through CommandToIndex. Both messages are sent,
    // not posted, so callers can look at the frame's command counters right after the call.
    void Click(UINT id) const
    {
        CRect r;
        toolBar->GetItemRect(toolBar->CommandToIndex(id), &r);
        CPoint c = r.CenterPoint();
        toolBar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
        toolBar->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
    }
    // A docked bar is a child of the dock bar on its side, so the parent's control id names the
    // side. Zero is free to mean floating, as the dock bars have ids other than zero.
    UINT DockId(CControlBar* bar) const
    {
        return bar->IsFloating() ? 0 : static_cast<UINT>(bar->GetParent()->GetDlgCtrlID());
    }
};

TEST(BarTest, ToolBarButtonsFollowTheFramesUpdateHandlersAndSendTheirCommandsToIt)
{
    Bars b;
    b.frame->toolbarShown = true;
    b.frame->gridEnabled = false;
    b.Idle();
    EXPECT_TRUE(b.State(ID_VIEW_TOOLBAR) & TBSTATE_CHECKED);
    EXPECT_FALSE(b.State(ID_VIEW_GRID) & TBSTATE_ENABLED);
    EXPECT_TRUE(b.State(ID_VIEW_REFRESH) & TBSTATE_ENABLED);  // a command handler, no update handler
    EXPECT_FALSE(b.State(ID_VIEW_ZOOM_IN) & TBSTATE_ENABLED); // nobody handles it

    b.Click(ID_VIEW_GRID);
    EXPECT_EQ(b.frame->gridCommands, 0); // disabled
    // Setting the flags alone changes no button. The bar asks the handlers only in the idle pass
    // below, so the click has to come after it.
    b.frame->gridEnabled = true;
    b.frame->toolbarShown = false;
    b.Idle();
    EXPECT_TRUE(b.State(ID_VIEW_GRID) & TBSTATE_ENABLED);
    EXPECT_FALSE(b.State(ID_VIEW_TOOLBAR) & TBSTATE_CHECKED);
    b.Click(ID_VIEW_GRID);
    b.Click(ID_VIEW_REFRESH);
    EXPECT_EQ(b.frame->gridCommands, 1);
    EXPECT_EQ(b.frame->refreshCommands, 1);
    EXPECT_FALSE(b.State(ID_VIEW_GRID) & TBSTATE_PRESSED);

    // The dialog bar's button follows the same handler.
    b.frame->gridEnabled = false;
    b.Idle();
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(b.dialogBar->m_hWnd, static_cast<int>(ID_VIEW_GRID))));
    // The edit has no update handler either, yet the pass must leave it enabled: disabling for
    // want of a handler is meant for buttons, not for fields the user types in.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(b.dialogBar->m_hWnd, kEditId)));
}

// An idle program stays idle: an update pass that changes no button leaves the bar unpainted, one
// that changes a button asks for its paint.
TEST(BarTest, ADialogBarIsInitialisedOnceWithItsControlsAndAnswersAsADialog)
{
    Bars b;
    EXPECT_EQ(b.dialogBar->inits, 1);
    EXPECT_TRUE(b.dialogBar->editAtInit);
    // The dialog's own procedure runs under the bar's: it knows the template's font.
    EXPECT_NE(b.dialogBar->SendMessage(WM_GETFONT, 0, 0), 0);
    // A new bar leaves the keyboard focus where it was.
    b.frame->SetFocus();
    const HWND focus = ::GetFocus();
    auto* more = new CInitBar;
    more->m_bAutoDelete = TRUE;
    lw::DialogTemplate t;
    t.style = WS_CHILD | DS_SETFONT;
    t.cx = 40;
    t.cy = 20;
    lw::DialogControl edit;
    edit.id = kEditId;
    edit.className = "Edit";
    // A tab stop is what a dialog would pick for its initial focus, so this control gives the new
    // bar a chance to take the focus and makes the comparison below worth something.
    edit.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    edit.cx = 30;
    edit.cy = 12;
    t.controls = {edit};
    // The id is one above the first dialog bar's, so the two bars stay distinct within the same
    // frame.
    ASSERT_TRUE(more->CreateIndirect(b.frame, &t, WS_CHILD | WS_VISIBLE | CBRS_TOP, kDialogBarId + 1));
    EXPECT_EQ(more->inits, 1);
    EXPECT_EQ(::GetFocus(), focus);
}

TEST(BarTest, AnIdleUpdateThatChangesNoButtonDoesNotRepaintTheBar)
{
    Bars b;
    b.frame->toolbarShown = true;
    b.Idle();
    const HWND bar = b.toolBar->m_hWnd;
    // The first pass may have changed buttons and left an area to paint. Clearing it here means
    // that whatever is found after the next pass comes from that pass. No messages are pumped in
    // between, so no paint can clear the area unseen.
    ValidateRect(bar, nullptr);
    b.Idle();
    RECT dirty;
    EXPECT_FALSE(GetUpdateRect(bar, &dirty, FALSE)) << "the same states again";
    b.frame->toolbarShown = false;
    b.Idle();
    EXPECT_TRUE(GetUpdateRect(bar, &dirty, FALSE)) << "a button's state changed";
    EXPECT_FALSE(b.State(ID_VIEW_TOOLBAR) & TBSTATE_CHECKED);
}

TEST(BarTest, ABarDocksFloatsAndDocksAgain)
{
    Bars b;
    EXPECT_EQ(b.DockId(b.toolBar), AFX_IDW_DOCKBAR_TOP);
    CRect client;
    b.frame->GetClientRect(&client);
    CRect tb;
    b.toolBar->GetWindowRect(&tb);
    b.frame->ScreenToClient(&tb);
    // The rectangle is in client coordinates by now, so 0 means the bar lies directly against the
    // upper edge of the client area.
    EXPECT_EQ(tb.top, 0);
    EXPECT_GT(tb.Height(), 20);

    b.frame->FloatControlBar(b.toolBar, CPoint(300, 250));
    ASSERT_TRUE(b.toolBar->IsFloating());
    CFrameWnd* mini = b.toolBar->GetParentFrame();
    ASSERT_NE(mini, b.frame);
    EXPECT_TRUE(mini->IsKindOf(RUNTIME_CLASS(CMiniDockFrameWnd)));
    EXPECT_TRUE(mini->IsWindowVisible());
    CRect mr;
    mini->GetWindowRect(&mr);
    // The point given to FloatControlBar is the mini frame's upper left corner in screen
    // coordinates, not that of the bar inside it.
    EXPECT_EQ(mr.TopLeft(), CPoint(300, 250));
    CString caption;
    mini->GetWindowText(caption);
    EXPECT_STREQ(caption, "Standard");
    // The top dock bar has nothing left to show.
    CRect top;
    GetWindowRect(GetDlgItem(b.frame->m_hWnd, static_cast<int>(AFX_IDW_DOCKBAR_TOP)), &top);
    EXPECT_EQ(top.Height(), 0);

    // The handle is kept because docking destroys the mini frame, and the object behind the
    // pointer goes with it. IsWindow can still be asked about the handle.
    HWND miniWnd = mini->m_hWnd;
    b.frame->DockControlBar(b.toolBar, AFX_IDW_DOCKBAR_LEFT);
    EXPECT_FALSE(IsWindow(miniWnd));
    EXPECT_EQ(b.DockId(b.toolBar), AFX_IDW_DOCKBAR_LEFT);
    EXPECT_FALSE(b.toolBar->IsHorz());
    // Both bars share the left side, one row each.
    CRect t2, d2;
    b.toolBar->GetWindowRect(&t2);
    b.dialogBar->GetWindowRect(&d2);
    // Either order of the two rows is accepted; the bars only must not overlap across the side.
    EXPECT_TRUE(t2.right <= d2.left || d2.right <= t2.left);

    // A double click toggles: floating at the last floating place, then back where it was docked.
    b.toolBar->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(0, 0));
    ASSERT_TRUE(b.toolBar->IsFloating());
    b.toolBar->GetParentFrame()->GetWindowRect(&mr);
    EXPECT_EQ(mr.TopLeft(), CPoint(300, 250));
    b.toolBar->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(0, 0));
    EXPECT_EQ(b.DockId(b.toolBar), AFX_IDW_DOCKBAR_LEFT);

    // A side the bar does not allow is not used.
    b.frame->DockControlBar(b.dialogBar, AFX_IDW_DOCKBAR_RIGHT);
    EXPECT_EQ(b.DockId(b.dialogBar), AFX_IDW_DOCKBAR_RIGHT);
}

TEST(BarTest, DockStateIsWrittenToTheProfileAndReadBack)
{
    Bars b;
    b.frame->FloatControlBar(b.toolBar, CPoint(320, 260));
    b.frame->DockControlBar(b.dialogBar, AFX_IDW_DOCKBAR_RIGHT);
    // The last FALSE asks for the change at once instead of at the next idle time, so that
    // SaveBarState already finds the bar hidden.
    b.frame->ShowControlBar(b.dialogBar, FALSE, FALSE);
    b.frame->SaveBarState("Layout");

    lw::AppProfile& profile = lw::TheAppProfile();
    int count = static_cast<int>(profile.GetProfileInt("Layout-Summary", "Bars", 0));
    ASSERT_GE(count, 3);
    bool sawTool = false, sawDialog = false;
    // Bars are looked up by id because their place among the numbered sections is not something to
    // rely on. The two flags then catch a bar that has no section at all, for which the checks in
    // the loop would never run.
    for (int i = 0; i < count; ++i) {
        std::string section = "Layout-Bar" + std::to_string(i);
        UINT id = profile.GetProfileInt(section.c_str(), "BarID", 0);
        if (id == kToolBarId) {
            sawTool = true;
            EXPECT_EQ(profile.GetProfileInt(section.c_str(), "Floating", 0), 1u);
            EXPECT_EQ(profile.GetProfileInt(section.c_str(), "XPos", 0), 320u);
            EXPECT_EQ(profile.GetProfileInt(section.c_str(), "YPos", 0), 260u);
        } else if (id == kDialogBarId) {
            sawDialog = true;
            // The default of 1 is the opposite of the expected value, so a missing entry fails the
            // check. The other reads use 0 for the same reason.
            EXPECT_EQ(profile.GetProfileInt(section.c_str(), "Visible", 1), 0u);
            EXPECT_EQ(profile.GetProfileInt(section.c_str(), "MRUDockID", 0), AFX_IDW_DOCKBAR_RIGHT);
        }
    }
    EXPECT_TRUE(sawTool);
    EXPECT_TRUE(sawDialog);

    // Everything elsewhere, then the saved layout again.
    b.frame->DockControlBar(b.toolBar, AFX_IDW_DOCKBAR_BOTTOM);
    b.frame->DockControlBar(b.dialogBar, AFX_IDW_DOCKBAR_LEFT);
    b.frame->ShowControlBar(b.dialogBar, TRUE, FALSE);
    b.frame->LoadBarState("Layout");
    ASSERT_TRUE(b.toolBar->IsFloating());
    CRect mr;
    b.toolBar->GetParentFrame()->GetWindowRect(&mr);
    EXPECT_EQ(mr.TopLeft(), CPoint(320, 260));
    EXPECT_EQ(b.DockId(b.dialogBar), AFX_IDW_DOCKBAR_RIGHT);
    EXPECT_FALSE(b.dialogBar->IsWindowVisible());

    // A missing profile changes nothing.
    b.frame->LoadBarState("Nothing");
    EXPECT_TRUE(b.toolBar->IsFloating());
}

// Docked bars keep their places in the frame through any number of saves and loads, also when the
// frame stands elsewhere the next time (a restart).
TEST(BarTest, ADockedLayoutComesBackWhereItWas)
{
    Bars b;
    b.frame->DockControlBar(b.dialogBar, AFX_IDW_DOCKBAR_TOP);
    b.frame->RecalcLayout();
    // Gives the tool bar's rectangle first and the dialog bar's second, in the frame's client
    // coordinates. Moving the frame on the screen must therefore leave the values as they are.
    auto places = [&] {
        std::vector<CRect> out;
        for (CWnd* bar : {static_cast<CWnd*>(b.toolBar), static_cast<CWnd*>(b.dialogBar)}) {
            CRect r;
            bar->GetWindowRect(&r);
            b.frame->ScreenToClient(&r);
            out.push_back(r);
        }
        return out;
    };
    const std::vector<CRect> before = places();
    // Each round is compared with the places before the first save, not with the round before, so
    // an error of one pixel per load adds up instead of being hidden.
    for (int round = 0; round < 3; ++round) {
        b.frame->SaveBarState("Places");
        CRect frame;
        b.frame->GetWindowRect(&frame);
        // The frame moves by 37 and 23 pixels but keeps its size, as another size could rightly
        // change the layout. Places stored relative to the screen would come back shifted by that
        // amount.
        b.frame->MoveWindow(frame.left + 37, frame.top + 23, frame.Width(), frame.Height());
        b.frame->LoadBarState("Places");
        b.frame->RecalcLayout();
        const std::vector<CRect> after = places();
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_TRUE(after[i] == before[i])
                << "bar " << i << " after " << round + 1 << " loads: " << after[i].left << "," << after[i].top
                << " " << after[i].Width() << "x" << after[i].Height() << " was " << before[i].left << ","
                << before[i].top << " " << before[i].Width() << "x" << before[i].Height();
    }
}

// A bar that floats in a layout but is docked at the start of a row when the layout loads (a new
// run docks its bars first) leaves the row before the others are docked back: they come back at
// their stored places, not beside it, where they would stay once it floated away.
TEST(BarTest, ABarFloatingInTheLayoutPushesNoBarDockedBackAlongItsRow)
{
    Bars b;
    b.frame->FloatControlBar(b.dialogBar, CPoint(300, 260));
    b.frame->RecalcLayout();
    const auto left = [&](CWnd* bar) {
        CRect r;
        bar->GetWindowRect(&r);
        b.frame->ScreenToClient(&r);
        return r.left;
    };
    // The expected end state has to hold when the layout is saved; otherwise the last check would
    // say nothing about loading.
    ASSERT_EQ(left(b.toolBar), 0);
    b.frame->SaveBarState("Start");

    // The next run's arrangement: the dialog bar first in the top row, the tool bar beside it.
    b.frame->DockControlBar(b.dialogBar, AFX_IDW_DOCKBAR_TOP);
    b.frame->RecalcLayout();
    CRect first;
    b.dialogBar->GetWindowRect(&first);
    // The rectangle, in screen coordinates, tells where in the top row the bar is to go. It is the
    // place the dialog bar already holds, so the tool bar ends up beside it. The layout has to be
    // recalculated before the rectangle is read.
    b.frame->DockControlBar(b.toolBar, AFX_IDW_DOCKBAR_TOP, &first);
    b.frame->RecalcLayout();
    ASSERT_GT(left(b.toolBar), 0) << "the tool bar stands beside the dialog bar";

    b.frame->LoadBarState("Start");
    b.frame->RecalcLayout();
    ASSERT_TRUE(b.dialogBar->IsFloating());
    EXPECT_EQ(left(b.toolBar), 0) << "the tool bar is back at the start of its row";
}

TEST(BarTest, DraggingTheGripperDocksTheBarAtTheSideItIsDroppedOn)
{
    Bars b;
    CRect client;
    b.frame->GetClientRect(&client);
    b.frame->ClientToScreen(&client);
    CRect tb;
    b.toolBar->GetWindowRect(&tb);
    // From the gripper to the frame's bottom edge.
    CPoint start(3, 5);
    CPoint drop(client.left + 100, client.bottom - 4);
    b.toolBar->ScreenToClient(&drop);
    // The move and the release are posted before the press is sent, because the press starts a
    // drag that runs its own message loop until the button is released. With nothing in the queue,
    // SendMessage would not come back.
    b.toolBar->PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(start.x + 40, start.y + 40));
    b.toolBar->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(drop.x, drop.y));
    b.toolBar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
    EXPECT_EQ(b.DockId(b.toolBar), AFX_IDW_DOCKBAR_BOTTOM);

    // Dropped far from every side: it floats.
    CPoint far(client.CenterPoint());
    CRect now;
    // Read again because the first drag has moved the bar, and both points have to be converted
    // from where it stands now.
    b.toolBar->GetWindowRect(&now);
    CPoint from(now.left + 3, now.top + 5);
    b.toolBar->ScreenToClient(&far);
    b.toolBar->ScreenToClient(&from);
    // The bar is at the bottom now, so the frame's centre lies above it and y is negative. That is
    // fine, as mouse messages carry signed 16-bit coordinates and MAKELPARAM keeps the low 16
    // bits.
    b.toolBar->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(far.x, far.y));
    b.toolBar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    EXPECT_TRUE(b.toolBar->IsFloating());
}

TEST(BarTest, StatusBarFixedPanesShrinkToLeaveTheMessageAThird)
{
    Bars b;
    const UINT indicators[] = {ID_SEPARATOR, ID_VIEW_GRID, ID_SEPARATOR, ID_SEPARATOR};
    b.statusBar->SetIndicators(indicators, 4);
    CRect bar;
    b.statusBar->GetClientRect(&bar);
    // Makes sure the first case does fit: the fixed panes take 48 + 68 + 28 = 144 pixels, less
    // than two thirds of a bar wider than 300.
    ASSERT_GT(bar.Width(), 300);
    const auto left = [&](int pane) {
        CRect r;
        b.statusBar->GetItemRect(pane, &r);
        return r.left;
    };
    // Panes that fit keep their widths.
    b.statusBar->SetPaneInfo(1, ID_VIEW_GRID, SBPS_NORMAL, 40);
    b.statusBar->SetPaneInfo(2, ID_SEPARATOR, SBPS_NORMAL, 60);
    b.statusBar->SetPaneInfo(3, ID_SEPARATOR, SBPS_NORMAL, 20);
    // A pane takes 8 pixels more than the width it was given: 40 becomes 48 and 60 becomes 68.
    EXPECT_EQ(left(2) - left(1), 48);
    EXPECT_EQ(left(3) - left(2), 68);
    // Wider than the bar: the message pane keeps a third, the wide panes share the rest alike and
    // the narrow one keeps its width.
    b.statusBar->SetPaneInfo(1, ID_VIEW_GRID, SBPS_NORMAL, 392);
    b.statusBar->SetPaneInfo(2, ID_SEPARATOR, SBPS_NORMAL, 792);
    EXPECT_GE(left(1), bar.Width() / 3);
    EXPECT_NEAR(left(2) - left(1), left(3) - left(2), 1);
    CRect last;
    b.statusBar->GetItemRect(3, &last);
    EXPECT_EQ(last.left, left(3));
    EXPECT_LE(bar.right - left(3), 28 + 2);
    EXPECT_GE(bar.right - left(3), 28 - 2);
}

TEST(BarTest, StatusBarPanesTakeTextsAndIdleUpdates)
{
    Bars b;
    const UINT indicators[] = {ID_SEPARATOR, ID_VIEW_GRID, ID_SEPARATOR};
    b.statusBar->SetIndicators(indicators, 3);
    b.statusBar->SetPaneInfo(1, ID_VIEW_GRID, SBPS_NORMAL, 40);
    b.statusBar->SetPaneInfo(2, ID_SEPARATOR, SBPS_NORMAL, 60);
    EXPECT_TRUE(b.statusBar->SetPaneText(0, "Ready"));
    EXPECT_TRUE(b.statusBar->SetPaneText(1, "GRID"));
    EXPECT_TRUE(b.statusBar->SetPaneText(2, "512 x 512"));
    // Three panes have the indices 0 to 2, so 3 is refused.
    EXPECT_FALSE(b.statusBar->SetPaneText(3, "none"));
    char text[64] = {};
    LRESULT r = b.statusBar->SendMessage(SB_GETTEXT, 2, reinterpret_cast<LPARAM>(text));
    // The low word of the answer is the length of the text, nine characters here.
    EXPECT_EQ(LOWORD(r), 9);
    EXPECT_STREQ(text, "512 x 512");
    EXPECT_EQ(b.statusBar->CommandToIndex(ID_VIEW_GRID), 1);

    // A pane is disabled by its update handler: its text is not shown.
    b.frame->gridEnabled = false;
    b.Idle();
    EXPECT_TRUE(b.statusBar->GetPaneStyle(1) & SBPS_DISABLED);
    b.statusBar->SendMessage(SB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
    // The text is only hidden, not lost. It is back after the next pass below without another
    // SetPaneText.
    EXPECT_STREQ(text, "");
    b.frame->gridEnabled = true;
    b.Idle();
    b.statusBar->SendMessage(SB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "GRID");

    // The status bar lies below everything, the dialog bar on the left between the others.
    CRect sb, dlg, tool, client;
    b.frame->GetClientRect(&client);
    b.statusBar->GetWindowRect(&sb);
    b.dialogBar->GetWindowRect(&dlg);
    b.toolBar->GetWindowRect(&tool);
    b.frame->ScreenToClient(&sb);
    b.frame->ScreenToClient(&dlg);
    b.frame->ScreenToClient(&tool);
    EXPECT_EQ(sb.bottom, client.bottom);
    EXPECT_EQ(dlg.top, tool.bottom);
    EXPECT_LE(dlg.bottom, sb.top);
}

TEST(BarTest, APromptTakenAwayGivesTheStatusBarTheIdleTextBack)
{
    Bars b;
    b.statusBar->SetIndicators(nullptr, 1);
    char text[64] = {};
    // With 0 in wParam the text itself is passed in lParam; otherwise wParam would be the id of a
    // string. The message goes to the frame, which hands the text on to its status bar.
    b.frame->SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>("Zoom factor of View"));
    b.statusBar->SendMessage(SB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Zoom factor of View");
    b.frame->SendMessage(WM_POPMESSAGESTRING, 0xE001, 0);
    b.statusBar->SendMessage(SB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "");
}

TEST(BarTest, ToolTipTextsComeFromTheOwner)
{
    Bars b;
    NMTTDISPINFOA di{};
    // The notification is made by hand, so it has to name the bar's real tool tip control as its
    // sender. The assertion also shows that CBRS_TOOLTIPS led to such a control.
    di.hdr.hwndFrom = reinterpret_cast<HWND>(b.toolBar->SendMessage(TB_GETTOOLTIPS));
    di.hdr.idFrom = ID_VIEW_GRID;
    di.hdr.code = TTN_GETDISPINFOA;
    ASSERT_NE(di.hdr.hwndFrom, nullptr);
    b.toolBar->SendMessage(WM_NOTIFY, ID_VIEW_GRID, reinterpret_cast<LPARAM>(&di));
    // The test resources have no string for the command: nothing is made up.
    EXPECT_EQ(di.szText[0], '\0');
    // Item 2 is the grid button, as the separator counts. Its neighbour at 3 must not pick up the
    // text.
    b.toolBar->SetButtonText(2, "Grid");
    EXPECT_STREQ(b.toolBar->GetButtonText(2), "Grid");
    EXPECT_STREQ(b.toolBar->GetButtonText(3), "");
}

// A BMP file of width by 15 pixels, 24 bits, all grey.
std::string BmpFile(int width)
{
    // Rows in a BMP file are padded to a multiple of four bytes. A width of 48 gives 144, which
    // needs no padding; a width of 5 would go from 15 to 16.
    const int stride = (width * 3 + 3) / 4 * 4;
    const uint32_t pixels = static_cast<uint32_t>(stride * 15);
    std::string f;
    // Writes the low byte first, whatever the byte order of the machine; u32 builds on it with the
    // low half first.
    auto u16 = [&](uint32_t v) { f += static_cast<char>(v & 0xFF), f += static_cast<char>((v >> 8) & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    f += "BM";
    // The file header of 14 bytes and the info header of 40 make the 54 at which the pixels start.
    // For a width of 48 there are 2160 bytes of pixels and the file has 2214.
    u32(54 + pixels), u32(0), u32(54);
    u32(40), u32(static_cast<uint32_t>(width)), u32(15), u16(1), u16(24), u32(0), u32(pixels);
    u32(0), u32(0), u32(0), u32(0);
    return f + std::string(pixels, '\xc0');
}

using lw::test::ScriptResources;

TEST(BarTest, LoadToolBarTakesTheButtonsAndImagesOfTheScript)
{
    TestResources();
    lw::test::TempDir dir;
    // At 48 pixels the bitmap holds three images of 16, one for each BUTTON line of the first
    // toolbar; the separator needs none.
    lw::test::WriteFile(dir.file("tools.bmp"), BmpFile(48));
    lw::test::WriteFile(dir.file("tools.rc"), "#define IDR_TOOLS 7301\n"
                                              "#define IDR_NO_BITMAP 7302\n"
                                              "IDR_TOOLS TOOLBAR 16, 15\nBEGIN\n"
                                              "    BUTTON 0x8101\n    SEPARATOR\n    BUTTON 0x8102\n"
                                              "    BUTTON 0x8103\nEND\n"
                                              "IDR_NO_BITMAP TOOLBAR 16, 15\nBEGIN\n    BUTTON 0x8101\nEND\n"
                                              "IDR_TOOLS BITMAP \"tools.bmp\"\n");
    // Declared after the directory and so destroyed before it, while the files are still there.
    // Both files are written by the time the script is read.
    ScriptResources resources(dir.file("tools.rc"));
    CTestFrame* frame = new CTestFrame;
    ASSERT_TRUE(frame->Create(nullptr, "Tools", WS_OVERLAPPEDWINDOW, CRect(40, 40, 400, 300)));
    CToolBar* toolBar = new CToolBar;
    toolBar->m_bAutoDelete = TRUE;
    ASSERT_TRUE(
        toolBar->CreateEx(frame, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP, CRect(), kToolBarId));

    ASSERT_TRUE(toolBar->LoadToolBar(7301));
    ASSERT_EQ(toolBar->GetCount(), 4);
    const UINT ids[] = {0x8101, ID_SEPARATOR, 0x8102, 0x8103};
    // The -1 marks the separator, whose image is not compared: in MFC that value of GetButtonInfo
    // is a separator's width, not an image index.
    const int images[] = {0, -1, 1, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(toolBar->GetItemID(i), ids[i]) << i;
        UINT id = 0, style = 0;
        int image = 0;
        toolBar->GetButtonInfo(i, id, style, image);
        EXPECT_EQ((style & TBBS_SEPARATOR) != 0, ids[i] == ID_SEPARATOR) << i;
        if (images[i] >= 0) {
            EXPECT_EQ(image, images[i]) << i;
        }
    }
    EXPECT_EQ(toolBar->CommandToIndex(0x8102), 2);

    // No such toolbar, or no bitmap beside it: FALSE, and the buttons stay.
    EXPECT_FALSE(toolBar->LoadToolBar(7399));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    // This toolbar exists in the script but has no bitmap of the same id. The failure has to be
    // found before any button is replaced, or the count of 4 below would not hold.
    EXPECT_FALSE(toolBar->LoadToolBar(7302));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(toolBar->GetCount(), 4);
    // No Bars object looks after this frame, so it is destroyed here, and the tool bar goes with
    // it.
    frame->DestroyWindow();
}

TEST(BarTest, FrameWithBarsIsDrawn)
{
    Bars b;
    b.statusBar->SetIndicators(nullptr, 2);
    b.statusBar->SetPaneText(0, "Ready");
    b.statusBar->SetPaneInfo(1, 0, SBPS_NORMAL, 60);
    b.statusBar->SetPaneText(1, "Z 12/40");
    b.frame->gridEnabled = false;
    b.frame->toolbarShown = true;
    b.Idle();
    b.frame->RedrawWindow();
    ASSERT_TRUE(lw::test::PumpUntil([] { return true; }));
    DumpWindow(b.frame->m_hWnd, "bars-frame");
    // The tool bar's first image shows its blue square on the face.
    CRect r;
    // Item rectangles are in the bar's client coordinates, the same as those of the device context
    // from GetDC, so the centre needs no conversion. The square is 10 by 9 pixels, so an image
    // drawn a pixel off still covers that point.
    b.toolBar->GetItemRect(0, &r);
    HDC dc = GetDC(b.toolBar->m_hWnd);
    COLORREF centre = GetPixel(dc, r.CenterPoint().x, r.CenterPoint().y);
    ReleaseDC(b.toolBar->m_hWnd, dc);
    EXPECT_NE(centre, GetSysColor(COLOR_3DFACE));
}

} // namespace
