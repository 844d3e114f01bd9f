// The recording button: states kept before its window exists, the click handed to the parent and
// its statement.

#include "LwButton.h"

#include "ControlsTestParent.h"

#include <thread>

namespace
{

// Build makes a real button under id 301 in the test parent and lets DDX_Control bind the
// CLwButton to it, as a dialog's data exchange does. Clicked sends the parent the notification of
// a click without changing the check mark, so a test sets the state it wants first.
class LwButtonWindow : public lw::test::ControlsTest
{
  protected:
    void Build(CLwButton& button, DWORD style = BS_AUTOCHECKBOX)
    {
        parent.Make("Button", "Check", style, 10, 10, 120, 22, 301);
        Exchange([&](CDataExchange* dx) { DDX_Control(dx, 301, button); });
    }
    void Clicked(CLwButton& button)
    {
        parent.SendMessage(WM_COMMAND, MAKEWPARAM(301, BN_CLICKED), reinterpret_cast<LPARAM>(button.m_hWnd));
    }
};

// The worker is joined before Build, so both calls meet an object without a window. Binding the
// window then has to bring the kept states across.
TEST_F(LwButtonWindow, StatesSetBeforeTheWindowExistsAreApplied)
{
    CLwButton button;
    std::thread worker([&] {
        button.SetCheck(1);
        button.ThreadSafeEnableWindow(FALSE);
    });
    worker.join();
    Build(button);
    EXPECT_EQ(button.SendMessage(BM_GETCHECK), 1);
    EXPECT_FALSE(button.IsWindowEnabled());
    EXPECT_EQ(button.GetCheck(), 1);
}

TEST_F(LwButtonWindow, AWorkerChangesTheWindowThroughItsQueue)
{
    CLwButton button;
    Build(button);
    std::thread worker([&] {
        button.SetCheck(1);
        button.ThreadSafeEnableWindow(FALSE);
    });
    // Joining without pumping works only because the worker's calls do not wait for this thread.
    // Their effects arrive through the message queue, hence the pumping before the checks.
    worker.join();
    lw::test::PumpUntil([&] { return !button.IsWindowEnabled() && button.SendMessage(BM_GETCHECK) == 1; });
    EXPECT_EQ(button.SendMessage(BM_GETCHECK), 1);
    EXPECT_FALSE(button.IsWindowEnabled());
}

TEST_F(LwButtonWindow, AClickReachesTheParentAndIsRecordedOnce)
{
    CLwButton button;
    Build(button);
    button.SendMessage(BM_SETCHECK, 1);
    Clicked(button);
    EXPECT_EQ(button.GetCheck(), 1);
    ASSERT_EQ(parent.commands.size(), 1u);
    EXPECT_EQ(parent.commands[0].id, 301u);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "Macro.Run \"Window.Dlg.301\",\"SetValue\",\"1\"\r");

    // A statement supplied by the parent takes the place of the button's own SetValue line, so the
    // count goes from 1 to 2, not to 3.
    parent.ownStatement = "Parent.Did\r";
    Clicked(button);
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[1], "Parent.Did\r");

    parent.ownStatement.clear();
    // With recording off the parent still gets its third command, but the recorded lines stay at
    // 2.
    g_pRecorder->SetRecordingState(0);
    Clicked(button);
    EXPECT_EQ(Lines().size(), 2u);
    EXPECT_EQ(parent.commands.size(), 3u);
}

// A click the parent refuses (it gives the button its old state back) is not recorded.
TEST_F(LwButtonWindow, AClickTheParentRefusesIsNotRecorded)
{
    CLwButton button;
    Build(button);
    // The parent changes the state while it handles the command, so the button has to compare or
    // read its state after the parent returns.
    parent.onCommand = [&](UINT) { button.SendMessage(BM_SETCHECK, 0); };
    button.SendMessage(BM_SETCHECK, 1);
    Clicked(button);
    EXPECT_EQ(button.SendMessage(BM_GETCHECK), 0);
    EXPECT_EQ(parent.commands.size(), 1u);
    EXPECT_TRUE(Lines().empty());
    parent.onCommand = nullptr;
    button.SendMessage(BM_SETCHECK, 1);
    Clicked(button);
    EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(LwButtonWindow, CustomStatementsTakeTheStatesText)
{
    CLwButton button;
    Build(button);
    CString script = "Show = <value> (<value>)\r";
    CStringArray values;
    values.Add("False");
    values.Add("True");
    button.m_pScript = &script;
    button.m_pScriptValues = &values;
    button.SetCheck(1);
    EXPECT_STREQ(button.GetScript().GetNarrow(), "Show = True (True)\r");
    // The state indexes the values: 1 gives "True", while 2 lies past the two entries and leaves
    // the placeholders as they are.
    button.SetCheck(2);
    EXPECT_STREQ(button.GetScript().GetNarrow(), "Show = <value> (<value>)\r");
    // The button is declared before the script and the values and so outlives them; its pointers
    // are cleared before those locals go.
    button.m_pScript = nullptr;
    button.m_pScriptValues = nullptr;
}

} // namespace
