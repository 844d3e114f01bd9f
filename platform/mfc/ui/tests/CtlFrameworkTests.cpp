// The framework's control classes: creation, their members over the messages, reflection of
// notifications and owner drawing to the control object.

#include "CtlTests.h"

#include "mfc/afxcmn.h"
#include "mfc/afxwin.h"

#include <gtest/gtest.h>

namespace
{

// Tests the framework's control classes against real windows. Each test puts a Top on the stack,
// creates control objects as children of its window, drives them through members, messages or
// simulated clicks, and reads the result back through the same object. The small subclasses count
// the calls that reach them, which shows whether a notification or an owner-draw request went to
// the control object, to the parent, or to both. Controls are declared after Top, so their objects
// are destructed before the parent window goes.
class CReflectingButton : public CButton
{
  public:
    int clicks = 0;
    BOOL passOn = FALSE;

  protected:
    afx_msg BOOL OnClicked()
    {
        ++clicks;
        return !passOn;
    }
    DECLARE_MESSAGE_MAP()
};

// The reflected entry sees BN_CLICKED before the parent's map does. OnClicked's result decides
// what follows: TRUE ends the routing at the button, FALSE lets the parent's handler run too.
BEGIN_MESSAGE_MAP(CReflectingButton, CButton)
ON_CONTROL_REFLECT_EX(BN_CLICKED, &CReflectingButton::OnClicked)
END_MESSAGE_MAP()

class CParentWnd : public CWnd
{
  public:
    int clicks = 0;

  protected:
    afx_msg void OnButton() { ++clicks; }
    DECLARE_MESSAGE_MAP()
};

// The 10 here must stay equal to the id given to button.Create in the click test, or the parent
// count would stay at 0 for the wrong reason.
BEGIN_MESSAGE_MAP(CParentWnd, CWnd)
ON_BN_CLICKED(10, &CParentWnd::OnButton)
END_MESSAGE_MAP()

class COwnerList : public CListBox
{
  public:
    // Item indexes in the order they were painted, so a test can check both the order and that no
    // row was painted twice.
    std::vector<UINT> drawn;
    int measured = 0;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override
    {
        ++measured;
        mis->itemHeight = 24;
    }
    void DrawItem(LPDRAWITEMSTRUCT dis) override { drawn.push_back(dis->itemID); }
};

struct Top {
    CParentWnd wnd;
    Top()
    {
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor. A failure is recorded and the test body still runs.
        EXPECT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "top", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                                 nullptr, nullptr));
    }
    ~Top() { wnd.DestroyWindow(); }
};

} // namespace

TEST(CtlFramework, ReflectedClicksReachTheButtonFirst)
{
    Top top;
    CReflectingButton button;
    ASSERT_TRUE(
        button.Create("Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 90, 34), &top.wnd, 10));
    EXPECT_TRUE(button.IsKindOf(RUNTIME_CLASS(CButton)));
    lw::test::Click(button.m_hWnd, 5, 5);
    EXPECT_EQ(button.clicks, 1);
    EXPECT_EQ(top.wnd.clicks, 0) << "the control took its notification";
    // From here OnClicked returns FALSE: the second click takes the button from 1 to 2 and the
    // parent from 0 to 1.
    button.passOn = TRUE;
    button.SendMessage(BM_CLICK);
    EXPECT_EQ(button.clicks, 2);
    EXPECT_EQ(top.wnd.clicks, 1) << "an _EX handler answering FALSE passes it on to the parent";
}

TEST(CtlFramework, OwnerDrawnListsMeasureAndDrawInTheirObject)
{
    Top top;
    COwnerList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
                            CRect(10, 10, 150, 110), &top.wnd, 11));
    // The list is still empty here, so the one measurement was made during Create. The object must
    // therefore already be attached to its window while that window is being created.
    EXPECT_EQ(list.measured, 1);
    EXPECT_EQ(list.GetItemHeight(0), 24);
    list.AddString("one");
    list.AddString("two");
    // Paints the pending area now instead of waiting for the message loop, so drawn is filled
    // before it is compared.
    list.UpdateWindow();
    EXPECT_EQ(list.drawn, (std::vector<UINT>{0, 1}));
    CString text;
    list.GetText(1, text);
    EXPECT_EQ(text, CString("two"));
}

TEST(CtlFramework, ControlMembersSpeakTheMessages)
{
    Top top;
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(10, 10, 200, 80), &top.wnd, 12));
    edit.SetWindowText("first\r\nsecond");
    char line[16] = {};
    // The limit of 3 cuts "second" to "sec". The string below is built from that length, not from
    // a terminator.
    EXPECT_EQ(edit.GetLine(1, line, 3), 3);
    EXPECT_EQ(std::string(line, 3), "sec");
    edit.SetSel(2, 4);
    int a = 0, b = 0;
    edit.GetSel(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 4);

    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT, CRect(10, 90, 150, 200),
                             &top.wnd, 13));
    // CBS_SORT places "alpha" in front of the earlier "beta", so index 1 is "beta" when it
    // receives the 42.
    combo.AddString("beta");
    combo.AddString("alpha");
    combo.SetItemData(1, 42);
    CString s;
    combo.GetLBText(0, s);
    EXPECT_EQ(s, CString("alpha"));
    EXPECT_EQ(combo.GetItemData(1), 42u);

    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE, CRect(160, 90, 176, 112), &top.wnd, 14));
    // A negative bound shows that the sign survives the way to the control and back.
    spin.SetRange(-5, 20);
    int lower = 0, upper = 0;
    spin.GetRange(lower, upper);
    EXPECT_EQ(lower, -5);
    EXPECT_EQ(upper, 20);

    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE, CRect(10, 210, 200, 240), &top.wnd, 15));
    slider.SetRange(10, 20, TRUE);
    slider.SetPos(15);
    EXPECT_EQ(slider.GetPos(), 15);
    EXPECT_EQ(slider.GetRangeMax(), 20);

    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, CRect(10, 250, 200, 266), &top.wnd, 16));
    // 250 lies above a progress bar's default maximum of 100, so reading it back also proves that
    // the new range took effect.
    progress.SetRange32(0, 1000);
    progress.SetPos(250);
    int lo = 0, hi = 0;
    progress.GetRange(lo, hi);
    EXPECT_EQ(hi, 1000);
    EXPECT_EQ(progress.GetPos(), 250);
}

// The object's window made again (a page shown anew): the header is the new window's.
TEST(CtlFramework, AListMadeAgainAnswersWithItsNewHeader)
{
    Top top;
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(10, 10, 300, 200), &top.wnd, 17));
    list.InsertColumn(0, "Name");
    ASSERT_NE(list.GetHeaderCtrl(), nullptr);
    EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 1);
    list.DestroyWindow();
    // The same object gets a second window. The column counts differ on purpose, 1 before and 2
    // now, so a header object still tied to the first window would be noticed.
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(10, 10, 300, 200), &top.wnd, 17));
    list.InsertColumn(0, "Name");
    list.InsertColumn(1, "Value");
    ASSERT_NE(list.GetHeaderCtrl(), nullptr);
    EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 2);
}

TEST(CtlFramework, ListControlsHoldColumnsTextsChecksAndSelection)
{
    Top top;
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(10, 10, 300, 200), &top.wnd, 17));
    list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    EXPECT_EQ(list.InsertColumn(0, "Name"), 0);
    EXPECT_EQ(list.InsertColumn(1, "Value", LVCFMT_RIGHT, 80), 1);
    ASSERT_NE(list.GetHeaderCtrl(), nullptr);
    EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 2);
    EXPECT_EQ(list.InsertItem(0, "a"), 0);
    EXPECT_EQ(list.InsertItem(1, "b"), 1);
    EXPECT_TRUE(list.SetItemText(1, 1, "42"));
    EXPECT_EQ(list.GetItemText(1, 1), CString("42"));
    // Subitem 0 is the item's own label, which setting the text of column 1 must leave alone.
    EXPECT_EQ(list.GetItemText(1, 0), CString("b"));
    list.SetItemData(0, 7);
    EXPECT_EQ(list.GetItemData(0), 7u);
    EXPECT_FALSE(list.GetCheck(1));
    list.SetCheck(1);
    EXPECT_TRUE(list.GetCheck(1));
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    POSITION pos = list.GetFirstSelectedItemPosition();
    ASSERT_NE(pos, nullptr);
    // The call returns the item at pos and moves pos on. With a single selected row it becomes
    // null at once, which is how a caller's loop ends.
    EXPECT_EQ(list.GetNextSelectedItem(pos), 1);
    EXPECT_EQ(pos, nullptr);
    LVCOLUMN col{};
    // The mask names the members to be filled in; without these flags cx and fmt would not be
    // asked for.
    col.mask = LVCF_WIDTH | LVCF_FMT;
    ASSERT_TRUE(list.GetColumn(1, &col));
    EXPECT_EQ(col.cx, 80);
    EXPECT_EQ(col.fmt, LVCFMT_RIGHT);
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST(CtlFramework, ToolTipControlsTakeWindowsAsTools)
{
    Top top;
    CButton button;
    ASSERT_TRUE(button.Create("Tool", WS_CHILD | WS_VISIBLE, CRect(10, 10, 90, 34), &top.wnd, 18));
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&top.wnd));
    // The tool is identified by the button's window, so the later calls find it by passing the
    // same button.
    EXPECT_TRUE(tip.AddTool(&button, "Press me"));
    EXPECT_EQ(tip.GetToolCount(), 1);
    CString text;
    tip.GetText(text, &button);
    EXPECT_EQ(text, CString("Press me"));
    tip.UpdateTipText("Again", &button);
    tip.GetText(text, &button);
    EXPECT_EQ(text, CString("Again"));
    TOOLINFO info{};
    EXPECT_TRUE(tip.GetToolInfo(info, &button));
    // This flag says that the tool's id is a window handle and not a number chosen by the program.
    EXPECT_EQ(info.uFlags & TTF_IDISHWND, TTF_IDISHWND);
    tip.DelTool(&button);
    EXPECT_EQ(tip.GetToolCount(), 0);
}
