// Parameter-bound controls on the simulated device (offscreen): they fill themselves from the
// description, follow changes made elsewhere (also from another thread), set their parameter and
// record their statement; a picture of them is saved.
#include "DevBase.h"
#include "DevTestUtil.h"
#include "ParRefControls.h"
#include "UiTestUtil.h"
#include "VkPropPage.h"
#include "VkRecorder.h"
#include "VkWndUtils.h"
#include "com/bstr.h"
#include "mfc/afxdd_.h"
#include "simdevice/SimDeviceRes.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using devtest::Boxes;
using devtest::Folders;

namespace
{

// The recorder callback in SetUp builds a control's path from these ids, so a statement recorded
// for kCombo contains "Bound.101". Controls that single tests add use ids from 106 up, and radio
// groups start at 201, so lookups by id do not collide.
constexpr UINT kCombo = 101, kButton = 102, kEdit = 103, kNumber = 104, kRate = 105;

// Gives a test the simulated device as device 0, a visible parent window with five child controls,
// and a recorder. The controls exist but are not bound; a test attaches the ones it needs. Calls
// qualified with a window class, such as combo.CComboBox::SetCurSel, change just the window, as a
// user would. Notify then plays the notification that carries the change to the parameter. A
// second reference attached to the same parameter shows what the device really holds.
class ControlTest : public ::testing::Test
{
  protected:
    // The order matters: the configuration has to be on disk before the profile selects it and
    // DevicesInit reads it, and the parent window has to exist before its children. When an ASSERT
    // fails here, gtest skips the test body but still runs TearDown.
    void SetUp() override
    {
        folders.WriteConfiguration("Sim", "DEVICE1=Sim,devsim,sim\n");
        CDevicesProfile profile;
        ASSERT_TRUE(profile.SetQziPath("Sim"));
        ASSERT_EQ(DevicesInit(nullptr, profile.GetQziPath(), nullptr), 1);
        ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "Bound controls", WS_OVERLAPPED | WS_CAPTION,
                                    40, 40, 320, 200, nullptr, nullptr));
        ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL,
                                 CRect(10, 10, 150, 200), &parent, kCombo));
        ASSERT_TRUE(button.Create("Invert", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(160, 10, 300, 34),
                                  &parent, kButton));
        ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(10, 50, 300, 74),
                                &parent, kEdit));
        ASSERT_TRUE(
            number.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 90, 150, 114), &parent, kNumber));
        ASSERT_TRUE(rate.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(160, 90, 300, 114), &parent, kRate));
        parent.ShowWindow(SW_SHOW);
        IRecorder* made = nullptr;
        ASSERT_EQ(VkCreateRecorder(&made), S_OK);
        // Attach takes over the reference that VkCreateRecorder handed out without adding another;
        // TearDown gives it back with Release.
        g_pRecorder.Attach(made);
        // The lambda captures nothing, so it converts to a plain function pointer and holds no
        // reference to the fixture. For the control with id 102 it yields "Bound.102", which the
        // recorder puts behind "Window." in its statement.
        lw::SetRecorderWndToPath([](CWnd* wnd, CString& path) -> CWnd* {
            path.Format("Bound.%d", wnd->GetDlgCtrlID());
            return wnd;
        });
    }
    void TearDown() override
    {
        // The path callback and the recorder are global, so they are cleared for the next test.
        // The controls then let go of their parameters while their windows and the device still
        // exist, the parent takes its child windows down with it, and the device list goes last.
        // Detach is also called on controls that the test never attached.
        lw::SetRecorderWndToPath(nullptr);
        g_pRecorder.Release();
        combo.Detach();
        button.Detach();
        edit.Detach();
        number.Detach();
        rate.Detach();
        // The handle is null when SetUp failed before the parent was created.
        if (parent.m_hWnd)
            parent.DestroyWindow();
        DevicesExit();
    }
    // Looks the name up in device 0, the one entry of the configuration written in SetUp, and
    // gives the index in the type that Attach takes.
    static UINT Param(const char* name) { return static_cast<UINT>(FindDevParamName(0, name)); }
    // Copies the recorded statements out as UTF-8. The strings that GetLine returns belong to the
    // caller, so they are freed once converted.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        LONG count = 0;
        g_pRecorder->GetLineCount(&count);
        for (LONG i = 0; i < count; ++i) {
            BSTR line = nullptr;
            g_pRecorder->GetLine(i, &line);
            lines.push_back(lw::Utf16ToUtf8(line));
            SysFreeString(line);
        }
        return lines;
    }
    // The control's reflected notification, as the parent receives it.
    void Notify(CWnd& control, UINT code)
    {
        // MAKEWPARAM puts the id in the low word and the notification code in the high word, as
        // Windows does for a control. SendMessage returns after the message was handled, so a test
        // can check the parameter on the next line.
        parent.SendMessage(WM_COMMAND, MAKEWPARAM(control.GetDlgCtrlID(), code),
                           reinterpret_cast<LPARAM>(control.m_hWnd));
    }

    // Members are destroyed in reverse order, so the controls and the parent window go before the
    // folders and the message box hook declared here.
    Boxes boxes;
    Folders folders;
    CWnd parent;
    CComboParRefLong combo;
    CBtnParRef button;
    CEditParRefSzString edit;
    CEditParRefLong number;
    CEditParRefDouble rate;
};

// Threshold runs from 0 to 100 in steps of 10, so item i stands for the value 10 * i: selecting
// item 3 sets 30, and a device value of 70 selects item 7.
TEST_F(ControlTest, ComboFillsFromTheRangeAndMovesItsParameter)
{
    ASSERT_TRUE(combo.Attach(0, Param("Threshold")));
    ASSERT_EQ(combo.GetCount(), 11); // 0, 10, ... 100
    EXPECT_EQ(combo.GetLBText(0), CString("0"));
    EXPECT_EQ(combo.GetLBText(10), CString("100"));
    EXPECT_EQ(combo.CLwComboBox::GetCurSel(), 0);

    // Recording is on just around the one selection, so exactly one statement is expected.
    g_pRecorder->SetRecordingState(1);
    // Windows sends no notification for a selection made by a program, so the parameter stays as
    // it is until CBN_SELENDOK is sent by hand.
    combo.CComboBox::SetCurSel(3);
    Notify(combo, CBN_SELENDOK);
    EXPECT_EQ(combo.CLongParamRef::GetValue(), 30);
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Bound.101"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("30"), std::string::npos) << lines[0];
    g_pRecorder->SetRecordingState(0);

    // A change from a device thread reaches the window through its own thread.
    CLongRangeParamRef other;
    ASSERT_TRUE(other.Attach(0, Param("Threshold")));
    // The join blocks this thread, which handles no messages meanwhile. The set must therefore
    // finish without waiting for the window; if it waited, the test would hang here. The selection
    // moves once PumpUntil dispatches messages.
    std::thread([&] { other.SetValue(70); }).join();
    EXPECT_TRUE(lw::uitest::PumpUntil([&] { return combo.CLwComboBox::GetCurSel() == 7; }));
    other.SetValue(0);
}

// Index and value coincide for this enumeration, so selecting item 1 sets the value 1. Binning is
// the enumeration where they differ: its item 2 is the value 4.
TEST_F(ControlTest, ComboOfAnEnumerationShowsItsTexts)
{
    ASSERT_TRUE(combo.Attach(0, Param("Pattern")));
    ASSERT_EQ(combo.GetCount(), 3);
    EXPECT_EQ(combo.GetLBText(2), CString("Checker"));
    combo.CComboBox::SetCurSel(1);
    Notify(combo, CBN_SELENDOK);
    EXPECT_EQ(combo.CLongParamRef::GetValue(), 1);
    combo.CLongParamRef::SetValue(0);
}

TEST_F(ControlTest, ButtonFollowsAndSetsItsBoolean)
{
    ASSERT_TRUE(button.Attach(0, Param("Invert")));
    EXPECT_EQ(button.CxShadeButton::GetCheck(), 0);
    EXPECT_TRUE(button.IsWindowEnabled());
    CBoolParamRef other;
    ASSERT_TRUE(other.Attach(0, Param("Invert")));
    // A set on the window's own thread shows at once; the check is read without pumping messages.
    other.SetValue(TRUE);
    EXPECT_EQ(button.CxShadeButton::GetCheck(), 1);
    g_pRecorder->SetRecordingState(1);
    // An auto check box has already changed its check when BN_CLICKED reaches the parent, so the
    // test clears the check first and then notifies.
    button.CxShadeButton::SetCheck(0);
    Notify(button, BN_CLICKED);
    EXPECT_EQ(other.GetValue(), FALSE);
    g_pRecorder->SetRecordingState(0);
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The change to TRUE above came before recording started, so the click is the one statement.
    // The line begins with a tab and ends with a carriage return.
    EXPECT_EQ(lines[0], "\tMacro.Run \"Window.Bound.102\",\"Select\",\"\"\r");
}

// The owner reads and sets the parameter through the control's own names: the button's check is
// the parameter, and the numeric edits' sets snap and clamp into the range.
TEST_F(ControlTest, EachControlReadsAndSetsItsParameterThroughItsOwnNames)
{
    CBoolParamRef invert;
    ASSERT_TRUE(invert.Attach(0, Param("Invert")));
    ASSERT_TRUE(button.Attach(0, Param("Invert")));
    EXPECT_EQ(button.SetCheck(1), 1u);
    EXPECT_EQ(invert.GetValue(), TRUE) << "the check reached the button only";
    EXPECT_EQ(button.GetCheck(), 1);
    EXPECT_EQ(button.GetValue(), TRUE);
    EXPECT_EQ(button.CxShadeButton::GetCheck(), 1);
    button.SetCheck(0);
    EXPECT_EQ(invert.GetValue(), FALSE);

    ASSERT_TRUE(number.Attach(0, Param("Gain"))); // 1 to 16
    // A fraction is cut off, not rounded: 5.9 becomes 5. A value beyond the range ends at its
    // limit, so 40 becomes 16.
    number.SetValue(5.9);
    EXPECT_EQ(number.GetValue(), 5);
    number.SetValue(40);
    EXPECT_EQ(number.GetValue(), 16);
    EXPECT_EQ(number.GetLastValue(), 16);
    number.SetValue(1);

    ASSERT_TRUE(rate.Attach(0, Param("Rate"))); // 1 to 2000
    rate.SetValue(LONG{350});
    EXPECT_EQ(rate.GetValue(), 350.0);
    rate.SetValue(-3.0);
    EXPECT_EQ(rate.GetValue(), 1.0);
    EXPECT_EQ(rate.GetLower(), 1.0);
    EXPECT_EQ(rate.GetHigher(), 2000.0);
    // NumericEditsTakeRangeAndValue expects this same rate right after attaching.
    rate.SetValue(200.0);

    CEditParRefScaled scaled(2.0);
    ASSERT_TRUE(scaled.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 130, 150, 154), &parent, 108));
    ASSERT_TRUE(scaled.Attach(0, Param("Threshold"))); // 0 to 100 by 10
    // The value snaps down to the step of 10, so 37 becomes 30, though 40 is nearer. The scale
    // given to the constructor divides: 30 / 2.0 shows as 15.0.
    scaled.SetValue(37);
    EXPECT_EQ(scaled.GetValue(), 30);
    EXPECT_EQ(scaled.GetScaledValue(), 15.0);
    scaled.SetValue(0);

    HWND buttons[3];
    for (int i = 0; i < 3; ++i) {
        // WS_GROUP on the first button alone makes the three buttons one group.
        buttons[i] = ::CreateWindowExA(
            0, "Button", "", WS_CHILD | WS_VISIBLE | BS_RADIOBUTTON | (i ? 0 : WS_GROUP), 160, 130 + 14 * i,
            90, 13, parent.m_hWnd, reinterpret_cast<HMENU>(201 + i), nullptr, nullptr);
        ASSERT_NE(buttons[i], nullptr);
    }
    CRadioParRefLong radio;
    CDataExchange exchange(&parent, FALSE);
    // The exchange binds the control object to the window with id 201; the control reaches the
    // other buttons through their group.
    DDX_Control(&exchange, 201, radio);
    ASSERT_TRUE(radio.Attach(0, Param("Binning"))); // 1, 2, 4
    // A value that the enumeration lacks is refused with an error code, unlike in the numeric
    // edits, which move it into the range. A successful set returns 1.
    EXPECT_EQ(radio.SetValue(3), static_cast<DWORD>(E_INVALIDARG));
    EXPECT_EQ(radio.SetValue(4), 1u);
    EXPECT_EQ(radio.GetValue(), 4);
    radio.SetValue(1);
    // The object is local while the button windows live on until TearDown destroys the parent, so
    // it gives up its parameter here.
    radio.Detach();
}

TEST_F(ControlTest, StringEditSetsItsTextWhenItLosesTheFocus)
{
    ASSERT_TRUE(edit.Attach(0, Param("Comment")));
    CSzStringParamRef other;
    ASSERT_TRUE(other.Attach(0, Param("Comment")));
    other.SetValue("from the device");
    lw::uitest::PumpUntil(lw::uitest::Settled());
    CString shown;
    edit.GetWindowText(shown);
    EXPECT_EQ(shown, CString("from the device"));
    // Setting the window text stands for typing and leaves the parameter alone; EN_KILLFOCUS then
    // carries the text over. Line breaks are taken out with nothing in their place, hence "typedby
    // the user".
    edit.SetWindowText("typed\r\nby the user");
    Notify(edit, EN_KILLFOCUS);
    EXPECT_EQ(other.GetValue(), CString("typedby the user"));
    other.SetValue("");
}

TEST_F(ControlTest, StringEditShowsATextWithALineBreakSetOnItsOwnThread)
{
    // The edit refreshes inside the set (same thread); its refresh must neither set again nor wait
    // on the set lock its thread holds.
    ASSERT_TRUE(edit.Attach(0, Param("Comment")));
    CSzStringParamRef other;
    ASSERT_TRUE(other.Attach(0, Param("Comment")));
    other.SetValue("first\r\nsecond");
    // A text that the edit sets itself loses its line breaks, so a refresh that wrote back would
    // leave "firstsecond" here. The unchanged text shows that no such set took place.
    EXPECT_EQ(other.GetValue(), CString("first\r\nsecond"));
    other.SetValue("");
}

TEST_F(ControlTest, NumericEditsTakeRangeAndValue)
{
    ASSERT_TRUE(number.Attach(0, Param("Gain")));
    EXPECT_EQ(number.CLogScrollEdit::GetLower(), 1.0);
    EXPECT_EQ(number.CLogScrollEdit::GetHigher(), 16.0);
    EXPECT_EQ(number.CLogScrollEdit::GetValue(), 1.0);
    // The long edit's own range and shown value, as longs.
    EXPECT_EQ(number.GetLower(), 1);
    EXPECT_EQ(number.GetHigher(), 16);
    EXPECT_EQ(number.GetLastValue(), 1);
    // Changes the number shown in the edit; the parameter follows when NotifyParent reports the
    // change.
    number.CLogScrollEdit::SetValue(5.0);
    number.NotifyParent();
    EXPECT_EQ(number.CLongRangeParamRef::GetValue(), 5);

    ASSERT_TRUE(rate.Attach(0, Param("Rate")));
    EXPECT_EQ(rate.CLogScrollEdit::GetValue(), 200.0);
    CDoubleRangeParamRef other;
    ASSERT_TRUE(other.Attach(0, Param("Rate")));
    other.SetValue(350.0);
    EXPECT_EQ(rate.CLogScrollEdit::GetValue(), 350.0);

    // The remaining controls are bound as well, so that the saved picture shows all five with
    // their contents.
    ASSERT_TRUE(combo.Attach(0, Param("Threshold")));
    ASSERT_TRUE(button.Attach(0, Param("Invert")));
    ASSERT_TRUE(edit.Attach(0, Param("Comment")));
    lw::uitest::PumpUntil(lw::uitest::Settled());
    EXPECT_TRUE(
        lw::uitest::SaveWindowPicture(parent.m_hWnd, lw::uitest::PicturePath("devices_bound_controls")));
    number.CLongRangeParamRef::SetValue(1);
    other.SetValue(200.0);
}

TEST_F(ControlTest, EnumerationTextStringComboAndScaledEdit)
{
    CEditParRefLongEnum text;
    ASSERT_TRUE(text.Create(WS_CHILD | WS_VISIBLE | ES_READONLY, CRect(10, 130, 150, 150), &parent, 106));
    ASSERT_TRUE(text.Attach(0, Param("Pattern")));
    CLongEnumParamRef pattern;
    ASSERT_TRUE(pattern.Attach(0, Param("Pattern")));
    // The read-only edit shows the text of the entry, not its number: value 2 reads "Checker".
    pattern.SetValue(2);
    CString shown;
    text.GetWindowText(shown);
    EXPECT_EQ(shown, CString("Checker"));
    pattern.SetValue(0);

    CComboParRefSzString names;
    ASSERT_TRUE(names.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, CRect(160, 130, 300, 250), &parent, 107));
    ASSERT_TRUE(names.Attach(0, Param("Comment")));
    CSzStringParamRef comment;
    ASSERT_TRUE(comment.Attach(0, Param("Comment")));
    comment.SetValue("alpha");
    // The combo gathers the texts the parameter has held: the empty one found when attaching, then
    // "alpha". The selection is compared with a lookup by text, so the order of the items does not
    // matter.
    ASSERT_EQ(names.GetCount(), 2); // the empty text and "alpha"
    EXPECT_EQ(names.GetCurSel(), names.FindStringExact(-1, "alpha"));
    names.SetWindowText("beta");
    // SetWindowText does not raise these notifications, so the test sends them in the order in
    // which typing and then leaving the field would.
    Notify(names, CBN_EDITUPDATE);
    Notify(names, CBN_KILLFOCUS);
    EXPECT_EQ(comment.GetValue(), CString("beta"));
    comment.SetValue("");

    CEditParRefScaled scaled(2.0);
    ASSERT_TRUE(scaled.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 160, 150, 184), &parent, 108));
    CLongRangeParamRef offset, threshold;
    ASSERT_TRUE(offset.Attach(0, Param("Offset")));
    ASSERT_TRUE(threshold.Attach(0, Param("Threshold")));
    // Both values are set before the control is attached, so Attach itself has to pick them up.
    offset.SetValue(3);
    threshold.SetValue(10);
    ASSERT_TRUE(scaled.Attach(0, Param("Threshold"), static_cast<UINT>(-1), Param("Offset")));
    // The offset parameter is added before the division: (10 + 3) / 2.0 = 6.5. Adding it
    // afterwards would give 8.
    EXPECT_DOUBLE_EQ(scaled.CLogScrollEdit::GetConvValue(), 6.5);
    EXPECT_DOUBLE_EQ(scaled.GetScaledValue(), 6.5);
    offset.SetValue(0);
    threshold.SetValue(0);
}

// The enumeration's text edit of a dialog shows the device's value again at every exchange that
// loads the dialog, and paints on a copy of the brush it was given.
TEST_F(ControlTest, EnumerationTextRefreshesWhenTheDialogLoadsAndKeepsItsOwnBrush)
{
    // The edit is made as a bare window, as a dialog template would make it, so that DDX_Control
    // can bind the control object to it.
    HWND window = ::CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_READONLY, 10, 130, 140, 20,
                                    parent.m_hWnd, reinterpret_cast<HMENU>(106), nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    CEditParRefLongEnum text;
    CDataExchange load(&parent, FALSE);
    DDX_Control(&load, 106, text);
    ASSERT_EQ(text.m_hWnd, window);
    ASSERT_TRUE(text.Attach(0, Param("Pattern")));
    ::SetWindowTextA(window, "stale");
    // The object is already bound to this window, so what the second exchange does is refresh the
    // text: "stale" gives way to the text of the current value.
    DDX_Control(&load, 106, text);
    CString shown;
    text.GetWindowText(shown);
    EXPECT_EQ(shown, CString("Ramp"));

    {
        // The brush lives just to the end of this block and then deletes its GDI object, so the
        // control can no longer rely on the handle it was given.
        CBrush red(RGB(200, 0, 0));
        text.SetBkBrush(red);
    }
    HDC dc = ::GetDC(window);
    // The parent passes the colour request back to the control, whose answer is the brush it
    // paints with.
    auto brush = reinterpret_cast<HBRUSH>(
        parent.SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)));
    ::ReleaseDC(window, dc);
    LOGBRUSH painted{};
    // GetObject fills the structure for a live brush handle and returns 0 for a deleted one, so
    // the size check comes before the colour is compared.
    ASSERT_EQ(::GetObjectA(brush, sizeof painted, &painted), static_cast<int>(sizeof painted));
    EXPECT_EQ(painted.lbColor, RGB(200, 0, 0));
    text.Detach();
}

TEST_F(ControlTest, VariableScaledEditsWorkOnValuesAndOnIndexes)
{
    CEditParRefVarScaled gain(1.0, 0.0);
    ASSERT_TRUE(gain.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 130, 150, 154), &parent, 109));
    CDoubleRangeParamRef exposure;
    ASSERT_TRUE(exposure.FindAndAttach("Sim", "Exposure"));
    // Exposure serves as the factor of the gain control: with 0.5, the gain 4 converts to 4 * 0.5
    // = 2.0, while the edit itself still shows 4.
    exposure.SetValue(0.5);
    ASSERT_TRUE(gain.Attach(0, Param("Gain"), Param("Exposure")));
    gain.SetValue(4);
    EXPECT_EQ(gain.CLogScrollEdit::GetValue(), 4.0);
    EXPECT_DOUBLE_EQ(gain.GetCGain(), 0.5);
    EXPECT_DOUBLE_EQ(gain.CLogScrollEdit::GetConvValue(), 2.0);
    gain.CLogScrollEdit::SetValue(6.0);
    gain.NotifyParent();
    EXPECT_EQ(gain.GetValue(), 6.0);
    gain.SetValue(1);
    exposure.SetValue(1.0);

    CEditParRefVarScaled binning(1.0, 0.0);
    ASSERT_TRUE(binning.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(160, 130, 300, 154), &parent, 110));
    ASSERT_TRUE(binning.Attach(0, Param("Binning")));
    // Binned values are 1, 2 and 4, and the edit runs over their indexes 0 to 2, so its upper
    // limit is 2 and not 4.
    EXPECT_EQ(binning.CLogScrollEdit::GetHigher(), 2.0);
    binning.SetValue(4);
    EXPECT_EQ(binning.CLogScrollEdit::GetValue(), 2.0); // the index of 4
    EXPECT_DOUBLE_EQ(binning.CLogScrollEdit::GetConvValue(), 4.0);
    // Here the edit takes an index while GetValue returns the value: index 1 is the entry 2.
    binning.CLogScrollEdit::SetValue(1.0);
    binning.NotifyParent();
    EXPECT_EQ(binning.GetValue(), 2.0);
    binning.SetValue(1);
}

TEST_F(ControlTest, RadioGroupFollowsItsEnumeration)
{
    HWND buttons[4];
    const char* names[4] = {"1x1", "2x2", "4x4", "8x8"};
    for (int i = 0; i < 4; ++i) {
        buttons[i] = ::CreateWindowExA(
            0, "Button", names[i], WS_CHILD | WS_VISIBLE | BS_RADIOBUTTON | (i == 0 ? WS_GROUP : 0), 10,
            130 + 14 * i, 90, 13, parent.m_hWnd, reinterpret_cast<HMENU>(201 + i), nullptr, nullptr);
        ASSERT_NE(buttons[i], nullptr);
    }
    // A radio group reaches up to the next control with WS_GROUP. This hidden edit ends it, so the
    // count comes to the four buttons.
    ASSERT_NE(::CreateWindowExA(0, "Edit", "", WS_CHILD | WS_GROUP, 0, 0, 1, 1, parent.m_hWnd,
                                reinterpret_cast<HMENU>(209), nullptr, nullptr),
              nullptr);
    CRadioParRefLong radio;
    radio.m_bFollowFlags = TRUE;
    CDataExchange exchange(&parent, FALSE);
    DDX_Control(&exchange, 201, radio);
    ASSERT_EQ(radio.CRadioButton::GetCount(), 4);
    ASSERT_TRUE(radio.Attach(0, Param("Binning")));
    EXPECT_TRUE(::IsWindowEnabled(buttons[2]));
    EXPECT_FALSE(::IsWindowEnabled(buttons[3])); // the enumeration has three entries
    EXPECT_EQ(radio.GetCurIndex(), 0);
    CLongEnumParamRef binning;
    ASSERT_TRUE(binning.Attach(0, Param("Binning")));
    // The value 4 is the third entry, so it checks the button at index 2.
    binning.SetValue(4);
    lw::uitest::PumpUntil(lw::uitest::Settled());
    EXPECT_EQ(radio.GetCurIndex(), 2);
    EXPECT_EQ(::SendMessageA(buttons[2], BM_GETCHECK, 0, 0), BST_CHECKED);
    ::SendMessageA(buttons[1], WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    // The press alone selects the second entry, whose value is 2; no button release was sent.
    EXPECT_EQ(binning.GetValue(), 2);
    binning.SetValue(1);
    radio.Detach();
}

TEST_F(ControlTest, AddressControlTypesOctetByOctet)
{
    CIpCtrlParRef address;
    ASSERT_TRUE(address.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 130, 150, 154), &parent, 111));
    ASSERT_TRUE(address.Attach(0, Param("Address")));
    CString shown;
    address.GetWindowText(shown);
    // The tabs around the octets and dots are part of the control's text, so character positions
    // in this test count them too.
    EXPECT_EQ(shown, CString("\t10\t.\t0\t.\t0\t.\t1"));
    DWORD value = 0;
    EXPECT_TRUE(address.GetAddress(value));
    // The first octet sits in the highest byte: 10 is 0x0A, and the last octet 1 is the lowest
    // byte.
    EXPECT_EQ(value, 0x0A000001u);
    // Position 0 is the leading tab, so 1 to 3 selects the two digits of the first octet, and the
    // next key replaces them. After '3' and '0' the octet is 30, or 0x1E.
    address.SetSel(1, 3);
    for (char c : {'3', '0', '0'})
        address.SendMessage(WM_CHAR, static_cast<WPARAM>(c), 0);
    address.GetAddress(value);
    EXPECT_EQ(value, 0x1E000001u); // 300 is no octet: the last key is dropped
    // The dot moves on to the second octet, where the 7 replaces the 0.
    address.SendMessage(WM_CHAR, '.', 0);
    address.SendMessage(WM_CHAR, '7', 0);
    address.GetAddress(value);
    EXPECT_EQ(value, 0x1E070001u);
    address.GetWindowText(shown);
    EXPECT_EQ(shown, CString("\t30\t.\t7\t.\t0\t.\t1"));
    // A character that is neither a digit nor a dot leaves the address alone.
    address.SendMessage(WM_CHAR, 'x', 0);
    address.GetAddress(value);
    EXPECT_EQ(value, 0x1E070001u);
    // The device's value is not set by the control; a device change reaches it.
    CLongRangeParamRef device;
    ASSERT_TRUE(device.Attach(0, Param("Address")));
    EXPECT_EQ(device.GetValue(), 0x0A000001);
    device.SetValue(0x7F000001);
    address.GetAddress(value);
    EXPECT_EQ(value, 0x7F000001u);
    device.SetValue(0x0A000001);
}

// Each octet stands on its own stop (less half its digit count) and the dots between them stay
// put: "\t10\t.\t0\t.\t0\t.\t1" on the stops 7, 20, 32, 44, 56, 68 and 80 dialog units.
TEST_F(ControlTest, AddressControlPutsItsOctetsOnFixedStops)
{
    CIpCtrlParRef address;
    // Windows honours tab stops in multiline edits, so this control needs ES_MULTILINE for its
    // layout.
    ASSERT_TRUE(address.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_AUTOHSCROLL,
                               CRect(10, 130, 300, 154), &parent, 112));
    ASSERT_TRUE(address.Attach(0, Param("Address")));
    lw::uitest::PumpUntil(lw::uitest::Settled());
    // Positions are measured from the leading tab at character 0, so the left margin of the edit
    // cancels out.
    auto x = [&](int index) { return address.PosFromChar(index).x - address.PosFromChar(0).x; };
    // Characters 4 and 12 are the first and the third dot, on stops 20 and 68, so their distance
    // is 48 dialog units. This gives the pixels per unit for the font in use.
    const double unit = (x(12) - x(4)) / 48.0; // from the first dot to the last
    ASSERT_GT(unit, 0.0);
    // The index counts the tabs as characters, so the last octet is character 14. Character 12 is
    // left out because the unit was derived from it.
    struct {
        int index;
        int stop;
    } const places[] = {{1, 7}, {4, 20}, {6, 32}, {8, 44}, {10, 56}, {14, 80}};
    for (const auto& place : places)
        EXPECT_NEAR(x(place.index), place.stop * unit, 1.5) << "character " << place.index;
}

TEST_F(ControlTest, TheSimulatedDevicesSheetShowsItsParametersInBoundControls)
{
    _SDEVENTRY& entry = DevicesGetList()->pEntries[0];
    auto* device = reinterpret_cast<CDevBase*>(entry.nDeviceId);
    // A settings request that comes before the main window is shown is put off and returns null,
    // so this message has to precede DoSettings.
    device->DevProc(DevProcCode::ShowMainWindow, entry.nDeviceId, 1, 0);
    CPSheet* sheet = device->DoSettings(nullptr, 0);
    ASSERT_NE(sheet, nullptr);
    CString caption;
    sheet->GetWindowText(caption);
    EXPECT_EQ(caption, CString("Configure Sim"));
    CPropertyPage* page = sheet->GetPage(0);
    ASSERT_TRUE(page && page->GetSafeHwnd());
    EXPECT_EQ(::SendMessageA(::GetDlgItem(page->m_hWnd, IDC_SIM_PATTERN), CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(::SendMessageA(::GetDlgItem(page->m_hWnd, IDC_SIM_ACQUISITION), CB_GETCOUNT, 0, 0),
              4); // Stop, Start, Single, Series
    CLongRangeParamRef gain;
    ASSERT_TRUE(gain.FindAndAttach("Sim", "Gain"));
    gain.SetValue(7);
    lw::uitest::PumpUntil(lw::uitest::Settled());
    char text[32] = {};
    ::GetWindowTextA(::GetDlgItem(page->m_hWnd, IDC_SIM_GAIN), text, sizeof text);
    EXPECT_STREQ(text, "7");
    // With page -1 the call returns the sheet that is already open.
    EXPECT_EQ(device->DoSettings(nullptr, -1), sheet);
    EXPECT_TRUE(
        lw::uitest::SaveWindowPicture(sheet->m_hWnd, lw::uitest::PicturePath("devices_sim_settings")));
    gain.SetValue(1);
    // The sheet is closed while its device still exists; TearDown ends the device afterwards.
    sheet->DestroyWindow();
}

} // namespace
