// Radio groups: binding by dialog order, ticking from any thread, user selection and its statement.

#include "RadioButton.h"

#include "ControlsTestParent.h"

#include <thread>

namespace
{

// Lays out plain radio buttons 1001 to 1003 and binds one CRadioButton to the first of them. The
// tests then compare the value and index the control reports with the ticks read from the windows
// themselves.
class RadioGroup : public lw::test::ControlsTest
{
  protected:
    // Plain radio buttons: an automatic one is clicked by the dialog manager when it takes the focus.
    void Build(bool pushInside)
    {
        parent.Make("Button", "One", BS_RADIOBUTTON | WS_GROUP, 10, 10, 80, 20, 1001);
        parent.Make("Button", "Two", BS_RADIOBUTTON, 10, 32, 80, 20, 1002);
        // Stands between two radio buttons, so a binding that ended at the first other control
        // would miss 1003.
        if (pushInside)
            parent.Make("Button", "Push", BS_PUSHBUTTON, 10, 54, 80, 20, 1010);
        parent.Make("Button", "Three", BS_RADIOBUTTON, 10, 76, 80, 20, 1003);
        // The WS_GROUP style here starts the next group and so ends the one begun by button 1001.
        parent.Make("Edit", "", WS_GROUP, 10, 100, 80, 20, 1004);
    }
    void Bind(CRadioButton& group)
    {
        Exchange([&](CDataExchange* dx) { DDX_Control(dx, 1001, group); });
    }
    std::vector<int> Ticks()
    {
        std::vector<int> ticks;
        for (int id : {1001, 1002, 1003})
            ticks.push_back(static_cast<int>(parent.SendDlgItemMessage(id, BM_GETCHECK)));
        return ticks;
    }
    // Sends only the press and no release, so the selection has to happen on button down.
    void Click(int id)
    {
        ::SendMessageA(::GetDlgItem(parent.m_hWnd, id), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    }
};

TEST_F(RadioGroup, BindsTheRadioButtonsUpToTheNextGroup)
{
    Build(true);
    // The first argument is the id of the button to select, given before any window is bound.
    // Binding turns 1002 into index 1 and ticks it.
    CRadioButton group(1002, 0);
    Bind(group);
    EXPECT_EQ(group.GetCount(), 3);
    EXPECT_EQ(group.GetButtonValue(0), 1001u);
    EXPECT_EQ(group.GetButtonValue(2), 1003u);
    EXPECT_EQ(group.GetCurIndex(), 1);
    EXPECT_EQ(Ticks(), (std::vector<int>{0, 1, 0}));

    CRadioButton any(0, 1);
    // A new parent gives the second binding fresh windows with the same ids, since the old ones
    // are bound to the first group.
    parent.DestroyWindow();
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, "Controls", WS_POPUP | WS_VISIBLE, 0, 0, 420, 300, nullptr, nullptr));
    Build(true);
    Bind(any);
    EXPECT_EQ(any.GetCount(), 4) << "flag bit 0 takes the push button too";
}

TEST_F(RadioGroup, AValueOfNoButtonClearsTheSelection)
{
    Build(false);
    CRadioButton group(1002, 0);
    Bind(group);
    // No button has the id 1005, so the value falls to 0 and the index to -1, while the earlier
    // choice stays readable as the previous selection.
    group.SetCurSel(1005);
    EXPECT_EQ(group.GetValue(), 0);
    EXPECT_EQ(group.GetCurIndex(), -1);
    EXPECT_EQ(group.GetPrevCurSel(), 1002);
    EXPECT_EQ(Ticks(), (std::vector<int>{0, 0, 0}));
}

TEST_F(RadioGroup, AnIndexSetOnAWorkerTicksOnTheWindowThread)
{
    Build(false);
    CRadioButton group;
    Bind(group);
    std::thread worker([&] { group.SetCurIndex(2); });
    // The join blocks the window thread without pumping, so a worker that waited for that thread
    // to handle a message would hang here. The tick appears only once PumpUntil runs.
    worker.join();
    lw::test::PumpUntil([&] { return Ticks()[2] == 1; });
    EXPECT_EQ(Ticks(), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(group.GetValue(), 1003);
}

TEST_F(RadioGroup, AClickSelectsNotifiesAndRecordsOnce)
{
    Build(false);
    CRadioButton group(1002, 0);
    Bind(group);
    Click(1002);
    EXPECT_TRUE(parent.commands.empty()) << "the ticked button changes nothing";
    EXPECT_TRUE(Lines().empty());

    Click(1001);
    EXPECT_EQ(group.GetValue(), 1001);
    ASSERT_EQ(parent.commands.size(), 1u);
    EXPECT_EQ(parent.commands[0].id, 1001u) << "the parent hears the first button's id";
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "Macro.Run \"Window.Dlg.1001\",\"Select\",\"\"\r");
    EXPECT_EQ(Ticks(), (std::vector<int>{1, 0, 0}));

    // The parent now records its own statement while it handles the command, and the control adds
    // none: the count goes from one to two, not three.
    parent.ownStatement = "Parent.Did\r";
    Click(1003);
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[1], "Parent.Did\r");

    // The answer says whether the index names a button, recording or not.
    g_pRecorder->SetRecordingState(0);
    EXPECT_TRUE(group.WriteScript());
    EXPECT_EQ(Lines().size(), 2u) << "nothing while not recording";
    // Index 7 lies past the last of the three buttons, so there is no button to write a statement
    // for.
    group.SetCurIndex(7);
    EXPECT_FALSE(group.WriteScript());
}

TEST_F(RadioGroup, DisablingTheFirstButtonDisablesTheGroup)
{
    Build(false);
    CRadioButton group;
    Bind(group);
    // The call goes to the window of button 1001 only; checking 1003 shows that it reaches the end
    // of the group.
    group.EnableWindow(FALSE);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(parent.m_hWnd, 1003)));
    group.EnableWindow(TRUE);
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(parent.m_hWnd, 1003)));
}

} // namespace
