// The check-mark list: one or several ticked rows, clicks on the box, shortened texts.

#include "ListCtrlEx.h"

#include "ControlsTestParent.h"

#include "mfc/CPaintDC.h"

namespace {

class ListCtrlExWindow : public lw::test::ControlsTest {
protected:
    void Build()
    {
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 310, 200), &parent, 701));
        list.InsertColumn(0, "Name", LVCFMT_LEFT, 120);
        list.InsertColumn(1, "Value", LVCFMT_RIGHT, 60);
        for (const char* name : {"Red", "Green", "Blue", "Alpha", "Gamma"})
            list.SetItemText(list.InsertItem(list.GetItemCount(), name), 1, "1");
    }
    CListCtrlEx list;
};

TEST_F(ListCtrlExWindow, OneCheckMovesTheTick)
{
    Build();
    EXPECT_TRUE(list.GetStyle() & LVS_OWNERDRAWFIXED);
    list.SetCheck(1, 0);
    list.SetCheck(3, 0);
    EXPECT_EQ(list.GetCheck(0), 3);
    EXPECT_EQ(list.GetItemState(1, LVIS_STATEIMAGEMASK), 0u);
    EXPECT_EQ(list.GetItemState(3, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    list.SetCheck(99, 0);
    EXPECT_EQ(list.GetCheck(0), 4) << "limited to the last row";
    list.SetCheck(-1, 0);
    EXPECT_EQ(list.GetCheck(2), -1);
    EXPECT_EQ(list.GetItemState(4, LVIS_STATEIMAGEMASK), 0u);
}

TEST_F(ListCtrlExWindow, SeveralChecksToggleByClickOnTheBox)
{
    Build();
    list.SetMultiCheck(TRUE);
    list.SetCheck(0, 1);
    CRect row;
    list.GetItemRect(2, &row, LVIR_BOUNDS);
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(row.left + 5, row.CenterPoint().y));
    EXPECT_EQ(list.GetCheck(2), 1);
    EXPECT_EQ(list.GetCheck(0), 1);
    EXPECT_EQ(list.GetCheck(1), 0);
    ASSERT_EQ(parent.notifications.size(), 2u);
    EXPECT_EQ(parent.notifications[0].first, LCEN_LBUTTONDOWN);
    EXPECT_EQ(parent.notifications[0].second.first, 2);
    EXPECT_EQ(parent.notifications[1].first, LCEN_CHECKCHANGED);
    EXPECT_EQ(parent.notifications[1].second.first, 2);
    EXPECT_EQ(list.GetItemState(2, LVIS_SELECTED), 0u) << "a toggle does not select";

    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(row.left + 60, row.CenterPoint().y));
    EXPECT_EQ(list.GetCheck(2), 1) << "a click on the text selects";
    EXPECT_EQ(list.GetFirstSelectedItem(), 2);
}

TEST_F(ListCtrlExWindow, LongTextsAreShortenedWithDots)
{
    Build();
    CClientDC dc(&list);
    const CString forty('W', 40);
    const CString cut = CListCtrlEx::MakeShortString(&dc, forty, 60, 4);
    ASSERT_GT(cut.GetLength(), 3);
    EXPECT_STREQ(cut.Right(3), "...");
    EXPECT_STREQ(cut.Left(1), "W");
    EXPECT_LE(dc.GetTextExtent(cut).cx + 4, 60);
    EXPECT_STREQ(CListCtrlEx::MakeShortString(&dc, "W", 2, 4), "W...") << "one character stays";
    EXPECT_STREQ(CListCtrlEx::MakeShortString(&dc, "ok", 200, 4), "ok");
    const CString huge('x', 5000);
    EXPECT_STREQ(CListCtrlEx::MakeShortString(&dc, huge, 100000, 0), huge) << "any length";
}

} // namespace
