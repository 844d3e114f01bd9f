// The bars' shared part: stable ids in "Bars", the master properties in points, and the recorded
// statements of a user move (one per changed property, none while not recording).

#include "LwControlBar.h"
#include "LwToolBar.h"
#include "VkRecorder.h"

#include "com/combstr.h"
#include "mfc/CWinApp.h"
#include "mfc/afxwin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

const UINT kButtons[] = {0x8101, ID_SEPARATOR, 0x8102};

class ControlBarTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        app = std::make_unique<CWinApp>("QzBarsTest");
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW, CRect(20, 20, 620, 420)));
        app->m_pMainWnd = frame;
        frame->EnableDocking(CBRS_ALIGN_ANY);
        frame->ShowWindow(SW_SHOW);
        bar = NewBar("Standard");
        CLwControlBar::g_bStateChanged = 0;
        IRecorder* recorder = nullptr;
        ASSERT_EQ(VkCreateRecorder(&recorder), S_OK);
        g_pRecorder.Attach(recorder);
    }
    void TearDown() override
    {
        g_pRecorder.Release();
        // Not as the main window, which would post WM_QUIT for the next test's loops.
        app->m_pMainWnd = nullptr;
        if (IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
    }
    CLwToolBar* NewBar(const char* name)
    {
        auto* b = new CLwToolBar;
        b->m_bAutoDelete = TRUE;
        EXPECT_TRUE(b->Create(name, nullptr, 0, WS_CHILD | WS_VISIBLE | CBRS_TOP));
        b->SetButtons(kButtons, 3);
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
            lines.emplace_back(line, SysStringLen(line));
            SysFreeString(line);
        }
        return lines;
    }

    std::unique_ptr<CWinApp> app;
    CFrameWnd* frame = nullptr;
    CLwToolBar* bar = nullptr;
};

TEST_F(ControlBarTest, NamedBarsKeepTheirIdsAndNewNamesTakeTheFirstFreeOne)
{
    EXPECT_EQ(bar->GetDlgCtrlID(), 0x1000);
    EXPECT_EQ(app->GetProfileInt("Bars", "Standard", 0), 0x1000u);
    EXPECT_EQ(CLwControlBar::GetUniqueID("Standard"), 0x1000u);
    // A stored entry is taken even when no bar has it now.
    app->WriteProfileInt("Bars", "Old", 0x1001);
    EXPECT_EQ(CLwControlBar::GetUniqueID("Views"), 0x1002u);
    EXPECT_EQ(CLwControlBar::GetUniqueID("Views"), 0x1002u);
    EXPECT_EQ(CLwControlBar::GetUniqueID(nullptr), 0x1003u);
    // The same name again after the bar went.
    bar->DestroyWindow();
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
    EXPECT_FALSE(bar->PutMasterDockState(vkDockTop));
    EXPECT_EQ(CLwControlBar::g_bStateChanged, 0);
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
    EXPECT_DOUBLE_EQ(top, 100.3);
    EXPECT_DOUBLE_EQ(left, 150.0);
    CRect r;
    bar->GetParentFrame()->GetWindowRect(&r);
    EXPECT_EQ(r.left, 200); // 150 points at 96 pixels per inch
    EXPECT_EQ(r.top, 134);

    ASSERT_TRUE(bar->PutMasterDockState(vkDockBottom));
    bar->GetMasterDockState(&state);
    EXPECT_EQ(state, vkDockBottom);

    // A side the bar may not use.
    bar->EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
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
    EXPECT_EQ(lines[0], u"\tToolbars(\"My \"\"bar\"\"\").DockState = vkDockLeft\r");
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
    bar->ScreenToClient(&drop);
    ASSERT_FALSE(bar->IsHorz());
    grip = CPoint(5, 3); // a vertical bar has its gripper at the top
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
    frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    CWnd::SendMessageToDescendants(frame->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg->m_hWnd, 2001))); // a push button without a handler

    auto* floating = new CLwDialogBar("Notes", nullptr, 300);
    floating->m_bAutoDelete = TRUE;
    ASSERT_TRUE(floating->Create(FALSE));
    EXPECT_TRUE(floating->IsFloating());
    CLwDialogBar missing;
    EXPECT_FALSE(missing.Create("Missing", nullptr, 999, TRUE));
}

} // namespace
