// The icon combo box: its kept copy with and without a window, and the user's choice.

#include "LwComboBox.h"

#include "ControlsTestParent.h"

namespace {

const char* const kTexts[] = {"Nearest", "Linear", "Cubic"};
const DWORD kData[] = {10, 20, 30};

TEST(CLwComboBoxCopy, InitClampsTheSelection)
{
    CLwComboBox combo;
    combo.Init(kTexts, 3, kData, 7);
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_STREQ(combo.GetCurString(), "Cubic");
    EXPECT_EQ(combo.GetCurData(), 30u);
    combo.Init(kTexts, 3, kData, -5);
    EXPECT_EQ(combo.GetCurSel(), -1);
    EXPECT_EQ(combo.GetCurData(), static_cast<DWORD_PTR>(-1));
}

TEST(CLwComboBoxCopy, SearchesAreExact)
{
    CLwComboBox combo;
    combo.Init(kTexts, 3, kData, 0);
    EXPECT_EQ(combo.FindString("Lin"), -1);
    EXPECT_EQ(combo.FindString("linear"), -1);
    EXPECT_EQ(combo.FindString("Linear"), 1);
    EXPECT_EQ(combo.FindString(1, "Linear"), -1);
    EXPECT_EQ(combo.FindData(30), 2);
    EXPECT_EQ(combo.SelectString("Nope"), -1);
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_STREQ(combo.GetLBText(9), "");
}

TEST(CLwComboBoxCopy, DeletingMovesTheSelection)
{
    CLwComboBox combo;
    combo.Init(kTexts, 3, kData, 2);
    combo.DeleteString("Nearest");
    EXPECT_EQ(combo.GetCount(), 2);
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_STREQ(combo.GetCurString(), "Cubic");
    combo.DeleteString("Cubic");
    EXPECT_EQ(combo.GetCurSel(), -1);
    EXPECT_STREQ(combo.GetCurString(), "");
}

class LwComboWindow : public lw::test::ControlsTest {
protected:
    HWND Build(bool withTemplateItems)
    {
        HWND w = parent.Make("ComboBox", "", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL, 10, 10,
                             160, 100, 201);
        if (withTemplateItems) {
            ::SendMessageA(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("From"));
            ::SendMessageA(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Template"));
            ::SendMessageA(w, CB_SETCURSEL, 1, 0);
        }
        Exchange([&](CDataExchange* dx) { DDX_Control(dx, 201, combo); });
        return w;
    }
    void Pick(int index)
    {
        combo.CComboBox::SetCurSel(index);
        parent.SendMessage(WM_COMMAND, MAKEWPARAM(201, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo.m_hWnd));
    }
    CLwComboBox combo;
};

TEST_F(LwComboWindow, TheKeptCopyFillsTheWindow)
{
    combo.Init(kTexts, 3, kData, 1);
    Build(false);
    EXPECT_EQ(combo.CComboBox::GetCount(), 3);
    EXPECT_EQ(combo.CComboBox::GetCurSel(), 1);
    EXPECT_EQ(combo.CComboBox::GetItemData(2), 30u);
}

TEST_F(LwComboWindow, AnEmptyCopyTakesTheTemplateItems)
{
    Build(true);
    EXPECT_EQ(combo.GetCount(), 2);
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_STREQ(combo.GetCurString(), "Template");
}

TEST_F(LwComboWindow, APickGoesToTheOwnerAndIsRecordedQuoted)
{
    const char* const texts[] = {"plain", "say \"hi\""};
    combo.Init(texts, 2, static_cast<const DWORD*>(nullptr), 0);
    Build(false);
    Pick(1);
    EXPECT_STREQ(combo.GetCurString(), "say \"hi\"");
    ASSERT_EQ(parent.commands.size(), 1u);
    EXPECT_EQ(parent.commands[0].id, 201u);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "Macro.Run \"Window.Dlg.201\",\"SetValue\",\"say \"\"hi\"\"\"\r");

    parent.ownStatement = "Parent.Did\r";
    Pick(0);
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[1], "Parent.Did\r");
}

TEST_F(LwComboWindow, ACustomStatementTakesTheItemsValue)
{
    combo.Init(kTexts, 3, kData, 0);
    Build(false);
    CString script = "Filter = <value>";
    CStringArray values;
    values.Add("0");
    values.Add("1");
    combo.m_pScript = &script;
    combo.m_pScriptValues = &values;
    Pick(1);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "Filter = 1\r");
    combo.m_pScript = nullptr;
    combo.m_pScriptValues = nullptr;
}

} // namespace
