// The 2-D image panel: controls by the document's axes, position edits, and the play timer.

#include "ViewTestUtil.h"

#include "../../res/resource.h"
#include "VkPath.h"
#include "mfc/appservices.h"
#include "win32/appprofile.h"

#include <string>
#include <vector>

namespace
{

using lw::test::DocPtr;
using lw::test::MakeDoc;
using lw::test::ViewWindow;

// Puts the view into the 2-D image mode and creates its panel. It keeps only a reference to the
// window, which therefore has to outlive it. The panel stays null if the cast fails, and the
// accessors do not check for that, so tests that assert on it do so before using them.
struct Panel {
    ViewWindow& window;
    CView2D* panel = nullptr;
    explicit Panel(ViewWindow& w) : window(w)
    {
        // A z-stack opens in the orthogonal mode: these are the plane's panel's tests.
        if (w.view->m_nPort != vpm2DImage)
            w.view->SetViewPort(vpm2DImage);
        CWnd* made = w.Port()->CreatePanel(w.main);
        panel = dynamic_cast<CView2D*>(made);
    }
    // Reads the control's own style bit, so the answer does not depend on whether the parent
    // windows are shown.
    bool Visible(int id) const { return (panel->GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; }
    bool Enabled(int id) const { return ::IsWindowEnabled(panel->GetDlgItem(id)->m_hWnd) != FALSE; }
    CString Text(int id) const
    {
        CString text;
        panel->GetDlgItemText(id, text);
        return text;
    }
};

TEST(ViewPanel, APlaneHidesTheAnimationAndTheAxesItLacks)
{
    // The sizes run bits, channels, x, y, so this document has neither z nor t. The view is
    // expected to start mid-picture: column 10 of 0 to 19, which the x edit shows as 11.
    DocPtr doc = MakeDoc(ptByte, {8, 1, 20, 10});
    ViewWindow window(doc.get(), 20, 10);
    Panel p(window);
    ASSERT_NE(p.panel, nullptr);
    EXPECT_EQ(p.panel->GetDlgCtrlID(), 400);
    EXPECT_FALSE(p.Visible(IDC_VIEW2D_GO));
    EXPECT_FALSE(p.Visible(IDC_VIEW2D_ANIMATE_AXIS));
    EXPECT_TRUE(p.Enabled(IDC_VIEW2D_EDIT_Y));
    EXPECT_FALSE(p.Enabled(IDC_VIEW2D_EDIT_Z));
    EXPECT_FALSE(p.Enabled(IDC_VIEW2D_EDIT_T));
    EXPECT_STREQ(p.Text(IDC_VIEW2D_LABEL_X), "x");
    EXPECT_STREQ(p.Text(IDC_VIEW2D_LABEL_Z), "");
    // The edits show positions one-based.
    EXPECT_STREQ(p.Text(IDC_VIEW2D_EDIT_X), "11");
}

TEST(ViewPanel, TheAnimationListHoldsTheFurtherAxes)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 6, 5, 4, 3});
    ViewWindow window(doc.get(), 6, 5);
    Panel p(window);
    ASSERT_NE(p.panel, nullptr);
    EXPECT_TRUE(p.Visible(IDC_VIEW2D_GO));
    CComboBox* list = &p.panel->m_animateAxis;
    // Only z with 4 planes and t with 3 are listed; x and y are not. The first entry, z, stands
    // for axis 4, the index it has among the document's sizes.
    ASSERT_EQ(list->GetCount(), 2);
    CString text;
    list->GetLBText(0, text);
    EXPECT_STREQ(text, "z");
    list->GetLBText(1, text);
    EXPECT_STREQ(text, "t");
    EXPECT_EQ(p.panel->AnimationAxis(), 4);
}

TEST(ViewPanel, APositionEditMovesTheView)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 6, 5, 4});
    ViewWindow window(doc.get(), 6, 5);
    Panel p(window);
    // The edits count from x, so edit 2 belongs to axis 4 of the view.
    CLogScrollEdit& z = p.panel->m_edit[2];
    z.SetValue(1);
    // The command is sent by hand to hand the new value to the view. SetValue and GetValue work on
    // zero-based positions, unlike the text the edit shows.
    p.panel->SendMessage(WM_COMMAND, IDC_VIEW2D_EDIT_Z, reinterpret_cast<LPARAM>(z.m_hWnd));
    EXPECT_EQ(window.view->m_current[4], 1);
    // Moving the view shows in the edit.
    window.view->m_pPort->SetPosition(4, 3, TRUE, -1);
    EXPECT_EQ(z.GetValue(), 3);
}

// Typing reaches the edit (its notifications are its own), and the focus going elsewhere takes the
// typed value to the view.
TEST(ViewPanel, AValueTypedIntoAPositionEditIsTakenWhenTheFocusGoes)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 6, 5, 4});
    ViewWindow window(doc.get(), 6, 5);
    Panel p(window);
    CLogScrollEdit& z = p.panel->m_edit[2];
    // Starting at plane 0 makes the later move to plane 2 visible as a change.
    window.view->m_pPort->SetPosition(4, 0, TRUE, -1);
    z.SetFocus();
    // Selecting everything lets the typed digit replace the shown 1 instead of being added to it.
    z.SetSel(0, -1);
    for (char c : std::string("3"))
        z.SendMessage(WM_CHAR, static_cast<unsigned char>(c), 1);
    EXPECT_EQ(window.view->m_current[4], 0) << "still typing";
    // Losing the focus is what commits the text: the typed 3 becomes position 2.
    p.panel->GetDlgItem(IDC_VIEW2D_SYNCHRONIZE)->SetFocus();
    EXPECT_EQ(window.view->m_current[4], 2) << "the edit shows positions one-based";
}

TEST(ViewPanel, SpeedGivesTheTimerPeriod)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 6, 5, 4});
    ViewWindow window(doc.get(), 6, 5);
    Panel p(window);
    p.panel->CheckDlgButton(IDC_VIEW2D_GO, BST_CHECKED);
    // The period is 1000 ms divided by the speed, rounded down: 1000 / 3 gives 333. OnGo runs
    // again while GO is still checked, so a new speed must take effect on a timer that is already
    // running.
    for (const auto& [speed, period] : {std::pair{5, 200u}, std::pair{25, 40u}, std::pair{3, 333u}}) {
        p.panel->m_nSpeed = speed;
        p.panel->OnGo();
        EXPECT_EQ(p.panel->m_nPeriod, period) << speed;
        EXPECT_NE(p.panel->m_nTimer, 0u);
    }
    p.panel->CheckDlgButton(IDC_VIEW2D_GO, BST_UNCHECKED);
    // With GO unchecked the same call stops the timer, and an id of 0 means that none is running.
    p.panel->OnGo();
    EXPECT_EQ(p.panel->m_nTimer, 0u);
}

TEST(ViewPanel, PlayingLoopsOrBouncesThroughZ)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 6, 5, 3});
    ViewWindow window(doc.get(), 6, 5);
    Panel p(window);
    CLumwiseView* view = window.view;
    // Sends the timer message directly, so the result does not depend on the clock. The list opens
    // with the position before the first tick, so play(5) sends four ticks.
    auto play = [&](int steps) {
        std::vector<int> seen{view->m_current[4]};
        for (int i = 1; i < steps; ++i) {
            p.panel->SendMessage(WM_TIMER, 1);
            seen.push_back(view->m_current[4]);
        }
        return seen;
    };
    view->SetCurrent(4, 0, FALSE, -1);
    // With three planes, looping goes from plane 2 straight back to 0.
    EXPECT_EQ(play(5), (std::vector<int>{0, 1, 2, 0, 1}));
    view->SetCurrent(4, 0, FALSE, -1);
    p.panel->CheckDlgButton(IDC_VIEW2D_BOUNCE, BST_CHECKED);
    // CheckDlgButton changes only the button's state and sends no command, so the panel has to be
    // told separately.
    p.panel->SendMessage(WM_COMMAND, IDC_VIEW2D_BOUNCE);
    // A bounce shows each end twice: the tick after first reaching plane 2 stays there and turns
    // round, and the same happens at plane 0.
    EXPECT_EQ(play(8), (std::vector<int>{0, 1, 2, 2, 1, 0, 0, 1}));
}

TEST(ViewPanel, TheTimerPlaysOnItsOwn)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 6, 5, 3});
    ViewWindow window(doc.get(), 6, 5);
    Panel p(window);
    window.view->SetCurrent(4, 0, FALSE, -1);
    // Set before GO is pressed, since the period is worked out then: 25 gives 40 ms, so plane 2 is
    // due after about 80 ms.
    p.panel->m_nSpeed = 25;
    p.panel->CheckDlgButton(IDC_VIEW2D_GO, BST_CHECKED);
    p.panel->SendMessage(WM_COMMAND, IDC_VIEW2D_GO);
    // Timer messages arrive only while messages are pumped, so a plain sleep would not advance the
    // view.
    EXPECT_TRUE(lw::test::PumpUntil([&] { return window.view->m_current[4] == 2; }));
    p.panel->CheckDlgButton(IDC_VIEW2D_GO, BST_UNCHECKED);
    p.panel->SendMessage(WM_COMMAND, IDC_VIEW2D_GO);
}

TEST(ViewPanel, SwitchesSetTheView)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 6, 5});
    ViewWindow window(doc.get(), 6, 5);
    Panel p(window);
    CLumwiseView* view = window.view;
    p.panel->CheckDlgButton(IDC_VIEW2D_SHOWCURSOR, BST_CHECKED);
    p.panel->SendMessage(WM_COMMAND, IDC_VIEW2D_SHOWCURSOR);
    EXPECT_EQ(view->m_nShowCursor, 1);
    p.panel->CheckDlgButton(IDC_VIEW2D_INTZOOM, BST_CHECKED);
    p.panel->SendMessage(WM_COMMAND, IDC_VIEW2D_INTZOOM);
    EXPECT_EQ(view->m_nIntZoom, 1);
    p.panel->CheckDlgButton(IDC_VIEW2D_AUTORESIZE, BST_CHECKED);
    p.panel->SendMessage(WM_COMMAND, IDC_VIEW2D_AUTORESIZE);
    // The box and the field are opposites: checking automatic resizing clears the fixed window
    // size.
    EXPECT_EQ(view->m_nWindowSizeFixed, 0);
    // The switch is also stored in the application profile. The default of -1 tells a missing
    // entry from a stored 0.
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("View", "AutoResize", -1), 1u);
    // The frame now fits the picture.
    CRect client;
    // The qualified call takes the plain window's client area, whatever the view class declares
    // under that name.
    view->CWnd::GetClientRect(&client);
    EXPECT_EQ(client.Size(), CSize(6, 5));
}

} // namespace

TEST(ViewPanel, GoAndBounceShowTheirFacesUpAndDown)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 6, 5, 3});
    ViewWindow window(doc.get(), 6, 5);
    Panel p(window);
    // Returns the handle of the bitmap the button currently holds, or 0 if it has none.
    auto face = [&](int id) { return p.panel->GetDlgItem(id)->SendMessage(BM_GETIMAGE, IMAGE_BITMAP); };
    for (int id : {IDC_VIEW2D_GO, IDC_VIEW2D_BOUNCE}) {
        EXPECT_NE(p.panel->GetDlgItem(id)->GetStyle() & BS_BITMAP, 0u) << id;
        const LRESULT up = face(id);
        ASSERT_NE(up, 0) << id;
        p.panel->CheckDlgButton(id, BST_CHECKED);
        p.panel->SendMessage(WM_COMMAND, id);
        const LRESULT down = face(id);
        EXPECT_NE(down, 0) << id;
        EXPECT_NE(down, up) << id;
        p.panel->CheckDlgButton(id, BST_UNCHECKED);
        p.panel->SendMessage(WM_COMMAND, id);
        // Releasing the button must bring back the very same bitmap handle, not just a similar
        // picture.
        EXPECT_EQ(face(id), up) << id;
    }
    // A picture of the panel with GO down, to look at.
    p.panel->CheckDlgButton(IDC_VIEW2D_BOUNCE, BST_CHECKED);
    p.panel->SendMessage(WM_COMMAND, IDC_VIEW2D_BOUNCE);
    // One step per second leaves the picture time to be saved before the first tick; the speed has
    // to be set before GO starts the timer.
    p.panel->m_nSpeed = 1;
    p.panel->CheckDlgButton(IDC_VIEW2D_GO, BST_CHECKED);
    p.panel->SendMessage(WM_COMMAND, IDC_VIEW2D_GO);
    p.panel->UpdateWindow();
    CString folder = GetModuleFileNameA(nullptr);
    // Cuts the program's path at its last slash, so the picture lands beside the test program:
    // /a/b/tests gives /a/b.
    folder = folder.Left(folder.ReverseFind('/'));
    EXPECT_TRUE(lw::ui::SaveWindowPng(p.panel->m_hWnd, folder + "/view2d_panel_playing.png"));
    // Stops the timer before the window and the document go out of scope.
    p.panel->CheckDlgButton(IDC_VIEW2D_GO, BST_UNCHECKED);
    p.panel->SendMessage(WM_COMMAND, IDC_VIEW2D_GO);
}
