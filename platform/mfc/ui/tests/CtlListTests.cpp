// "ListBox" and "ComboBox": items, sorting and searching, the selection kinds, owner drawing, the
// drop-down list and the notifications.

#include "CtlTests.h"

#include <gtest/gtest.h>

using lw::test::Click;
using lw::test::Key;
using lw::test::Parent;
using lw::test::TextOf;

namespace
{

// Tests list boxes and combo boxes at the level of window messages. A Parent hosts each control,
// Add fills it, Item and RowY read back texts and row positions, and the helpers from the shared
// header play mouse and keyboard input on the control's widget. Results are checked from two
// sides: the control's state through its own messages, and the notifications recorded by the
// parent's probe. That record keeps growing, so a test that wants the codes of one step calls
// Clear before it.
void Add(HWND h, UINT message, std::initializer_list<const char*> items)
{
    for (const char* s : items)
        SendMessageA(h, message, 0, reinterpret_cast<LPARAM>(s));
}

// Asks for the length first, then fetches the text into a buffer with one more byte for the
// terminator, which the last resize drops. A bad index gives a negative length and returns
// "<err>". The defaults suit a list box; for a combo box the caller passes the CB_ pair.
std::string Item(HWND list, int i, UINT lenMessage = LB_GETTEXTLEN, UINT textMessage = LB_GETTEXT)
{
    LRESULT n = SendMessageA(list, lenMessage, static_cast<WPARAM>(i), 0);
    if (n < 0)
        return "<err>";
    std::string s(static_cast<size_t>(n) + 1, '\0');
    SendMessageA(list, textMessage, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(n));
    return s;
}

// The vertical middle of a row in the list's client coordinates, ready to be used as a click
// position: a row from 30 to 60 gives 45.
int RowY(HWND list, int i)
{
    RECT r{};
    SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return (r.top + r.bottom) / 2;
}

} // namespace

TEST(CtlListBox, SortedItemsSearchAndDelete)
{
    Parent parent;
    HWND list = parent.Make("ListBox", "", LBS_SORT | LBS_NOTIFY, 10, 10, 120, 100, 9);
    Add(list, LB_ADDSTRING, {"pear", "Apple", "banana"});
    EXPECT_EQ(Item(list, 0), "Apple");
    EXPECT_EQ(Item(list, 1), "banana");
    EXPECT_EQ(Item(list, 2), "pear");
    // The order is now Apple, kiwi, banana, pear, and the indexes used below count on it.
    EXPECT_EQ(SendMessageA(list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("kiwi")), 1)
        << "inserting does not sort";
    // With four items, 9 is past the end, so nothing is inserted.
    EXPECT_EQ(SendMessageA(list, LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>("x")), LB_ERR);
    // A start index of -1 searches from the first item.
    EXPECT_EQ(SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("BAN")), 2)
        << "a prefix, without case";
    EXPECT_EQ(
        SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("ban")),
        LB_ERR);
    // The search begins after the start index: it tries pear at 3, then goes round to Apple at 0.
    EXPECT_EQ(SendMessageA(list, LB_FINDSTRING, 2, reinterpret_cast<LPARAM>("a")), 0) << "the search wraps";
    SendMessageA(list, LB_SETITEMDATA, 3, 77);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 3, 0), 77);
    SendMessageA(list, LB_SETCURSEL, 3, 0);
    // The return value is the number of items left. Removing Apple moves pear, which holds the
    // selection and the 77, from index 3 to 2.
    EXPECT_EQ(SendMessageA(list, LB_DELETESTRING, 0, 0), 3);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2) << "the selection moves with its item";
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 2, 0), 77);
    auto deletes = parent.probe.Only({WM_DELETEITEM});
    EXPECT_TRUE(deletes.empty()) << "items without data and owner drawing go quietly";
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    // Apple went without a message, so the one recorded here belongs to pear, the single item
    // given data.
    ASSERT_EQ(parent.probe.Only({WM_DELETEITEM}).size(), 1u) << "the item with data is told";
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_TRUE(parent.Commands(9).empty()) << "the program's changes are not notified";
}

TEST(CtlListBox, SingleSelectionFollowsClicksAndKeys)
{
    Parent parent;
    HWND list = parent.Make("ListBox", "", LBS_NOTIFY, 10, 10, 120, 100, 9);
    Add(list, LB_ADDSTRING, {"a", "b", "c", "d"});
    Click(list, 5, RowY(list, 2));
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(GetFocus(), list);
    Key(list, Qt::Key_Down);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 3);
    Key(list, Qt::Key_Home);
    Key(list, Qt::Key_C, "c");
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2) << "a typed letter finds its item";
    // The double-click event is sent without a press before it, so this event alone moves the
    // selection from 2 to 1 and then reports the double click.
    lw::test::Mouse(list, QEvent::MouseButtonDblClick, 5, RowY(list, 1));
    lw::test::Mouse(list, QEvent::MouseButtonRelease, 5, RowY(list, 1));
    std::vector<UINT> codes = parent.Commands(9);
    // Five selection changes: the click on row 2, Down to 3, Home to 0, the letter to 2 and the
    // double click to 1. The focus code comes first because the click takes the focus before it
    // selects.
    std::vector<UINT> want{LBN_SETFOCUS,  LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE,
                           LBN_SELCHANGE, LBN_SELCHANGE, LBN_DBLCLK};
    EXPECT_EQ(codes, want);
    EXPECT_EQ(SendMessageA(list, LB_GETSEL, 1, 0), 1);
    // The count is a question for multiple-selection lists; a single-selection list answers with
    // an error instead of 0 or 1.
    EXPECT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0), LB_ERR);
}

TEST(CtlListBox, ExtendedAndMultipleSelection)
{
    Parent parent;
    HWND ext = parent.Make("ListBox", "", LBS_EXTENDEDSEL | LBS_NOTIFY, 10, 10, 120, 100, 1);
    Add(ext, LB_ADDSTRING, {"a", "b", "c", "d", "e"});
    Click(ext, 5, RowY(ext, 1));
    // The plain click on row 1 sets the anchor, and Shift extends from there to row 3, which
    // selects 1, 2 and 3.
    Click(ext, 5, RowY(ext, 3), Qt::ShiftModifier);
    int items[5] = {};
    ASSERT_EQ(SendMessageA(ext, LB_GETSELITEMS, 5, reinterpret_cast<LPARAM>(items)), 3);
    EXPECT_EQ(items[0], 1);
    EXPECT_EQ(items[2], 3);
    Click(ext, 5, RowY(ext, 2), Qt::ControlModifier);
    EXPECT_EQ(SendMessageA(ext, LB_GETSEL, 2, 0), 0) << "Ctrl toggles one item";
    // Rows 1 and 3 remain, so the selection may have gaps.
    EXPECT_EQ(SendMessageA(ext, LB_GETSELCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(ext, LB_SETCURSEL, 0, 0), LB_ERR)
        << "multiple-selection lists refuse LB_SETCURSEL";

    HWND multi = parent.Make("ListBox", "", LBS_MULTIPLESEL, 140, 10, 120, 100, 2);
    Add(multi, LB_ADDSTRING, {"a", "b", "c"});
    Click(multi, 5, RowY(multi, 0));
    Click(multi, 5, RowY(multi, 2));
    // In this style each plain click toggles its own row: row 0 goes on and off again, while row 2
    // stays selected.
    Click(multi, 5, RowY(multi, 0));
    EXPECT_EQ(SendMessageA(multi, LB_GETSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageA(multi, LB_GETSEL, 2, 0), 1);
    // An index of -1 applies the new state to all items.
    SendMessageA(multi, LB_SETSEL, TRUE, -1);
    EXPECT_EQ(SendMessageA(multi, LB_GETSELCOUNT, 0, 0), 3);
}

TEST(CtlListBox, OwnerDrawnListsMeasureAndDrawThroughTheParent)
{
    Parent parent;
    std::vector<DRAWITEMSTRUCT> draws;
    // Must be set before the list is made, since the measure request arrives while the window is
    // being created. It replaces the handler that Parent installed, so notifyCodes is not filled
    // in this test.
    parent.probe.handler = [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_MEASUREITEM) {
            reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = 30;
            return TRUE;
        }
        if (m == WM_DRAWITEM) {
            // Copied, because the structure belongs to the sender and is only good for the
            // duration of the message.
            draws.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
            return TRUE;
        }
        return std::nullopt;
    };
    HWND list = parent.Make("ListBox", "", LBS_OWNERDRAWFIXED, 10, 10, 120, 100, 4);
    // The number is passed where a string pointer would otherwise go.
    SendMessageA(list, LB_ADDSTRING, 0, 1234);
    SendMessageA(list, LB_ADDSTRING, 0, 5678);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0), 30);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 5678)
        << "without LBS_HASSTRINGS the item is its data";
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    UpdateWindow(list);
    ASSERT_GE(draws.size(), 2u);
    // The last drawing is examined because earlier paints may have added entries. Rows are painted
    // from the top, so it is row 1, whose top is one row height of 30.
    const DRAWITEMSTRUCT& second = draws[draws.size() - 1];
    EXPECT_EQ(second.CtlType, ODT_LISTBOX);
    EXPECT_EQ(second.itemID, 1u);
    EXPECT_EQ(second.itemData, 5678u);
    EXPECT_EQ(second.itemState & ODS_SELECTED, ODS_SELECTED);
    EXPECT_EQ(second.rcItem.top, 30);
    SendMessageA(list, LB_DELETESTRING, 0, 0);
    auto deletes = parent.probe.Only({WM_DELETEITEM});
    // An owner-drawn item is reported when it is deleted.
    ASSERT_EQ(deletes.size(), 1u);
}

TEST(CtlComboBox, ADropDownListPicksFromItsPopup)
{
    Parent parent;
    HWND combo = parent.Make("ComboBox", "", CBS_DROPDOWNLIST | WS_VSCROLL, 10, 10, 150, 200, 21);
    Add(combo, CB_ADDSTRING, {"Red", "Green", "Blue"});
    RECT r{};
    GetWindowRect(combo, &r);
    EXPECT_LT(r.bottom - r.top, 40) << "the window is the field; the height asked for is the list's";
    EXPECT_FALSE(GetWindowLongA(combo, GWL_STYLE) & WS_VSCROLL) << "the scroll bar is the list's";
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(TextOf(combo), "Green");
    EXPECT_EQ(Item(combo, 2, CB_GETLBTEXTLEN, CB_GETLBTEXT), "Blue");
    EXPECT_EQ(
        SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("blue")),
        2);
    // An index past the end fails and also clears the selection, which is why it is set to 1 again
    // before the popup part.
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 7, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    parent.Clear();

    Click(combo, 20, 8);
    ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    // The open list holds the mouse capture, which gives the test a way to its window handle.
    HWND list = GetCapture();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(IsWindowVisible(list));
    EXPECT_EQ(parent.Commands(21), (std::vector<UINT>{CBN_SETFOCUS, CBN_DROPDOWN}));
    parent.Clear();
    // 99 is no valid index here, so it would remain if CBN_SELENDOK never arrived.
    UINT cursel = 99;
    parent.probe.handler = [&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_COMMAND && HIWORD(w) == CBN_SELENDOK)
            cursel = static_cast<UINT>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
        return std::nullopt;
    };
    lw::test::Mouse(list, QEvent::MouseMove, 10, RowY(list, 2));
    Click(list, 10, RowY(list, 2));
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(parent.Commands(21), (std::vector<UINT>{CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
    EXPECT_EQ(cursel, 2u) << "the choice is made before CBN_SELENDOK";
    EXPECT_EQ(TextOf(combo), "Blue");

    // The arrow keys move the dropped list's selection; Escape closes it as cancelled.
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    parent.Clear();
    // Up moves from 2 to 1. Escape reports a cancel but does not bring back 2, as the check on the
    // selection shows.
    Key(combo, Qt::Key_Up);
    Key(combo, Qt::Key_Escape);
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(parent.Commands(21), (std::vector<UINT>{CBN_SELCHANGE, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    // The arrow keys of the closed list choose at once.
    parent.Clear();
    Key(combo, Qt::Key_Up);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
    // No CBN_CLOSEUP here, since no list was open.
    EXPECT_EQ(parent.Commands(21), (std::vector<UINT>{CBN_SELENDOK, CBN_SELCHANGE}));
}

TEST(CtlComboBox, ADropDownEditsItsTextAndTellsTheParent)
{
    Parent parent;
    HWND combo = parent.Make("ComboBox", "", CBS_DROPDOWN | CBS_AUTOHSCROLL, 10, 10, 150, 200, 22);
    Add(combo, CB_ADDSTRING, {"one", "two"});
    // The editable field is a child window of the combo, found by its control id 1001.
    HWND edit = GetDlgItem(combo, 1001);
    ASSERT_NE(edit, nullptr);
    SetFocus(combo);
    // Focus given to the combo is handed on to its edit field, and keys have to be sent there.
    EXPECT_EQ(GetFocus(), edit);
    parent.Clear();
    lw::test::Type(edit, "hi");
    EXPECT_EQ(TextOf(combo), "hi");
    // One update and change pair for each of the two letters typed.
    EXPECT_EQ(parent.Commands(22),
              (std::vector<UINT>{CBN_EDITUPDATE, CBN_EDITCHANGE, CBN_EDITUPDATE, CBN_EDITCHANGE}));
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(TextOf(combo), "two");
    // Choosing an item selects its whole text: start 0 in the low word, end 3 in the high word.
    EXPECT_EQ(SendMessageA(combo, CB_GETEDITSEL, 0, 0), MAKELRESULT(0, 3));
    SendMessageA(combo, CB_LIMITTEXT, 4, 0);
    // Moves the caret behind "two"; otherwise the typing would replace the selected text. With a
    // limit of 4 just the "x" still fits.
    SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(3, 3));
    lw::test::Type(edit, "xyz");
    EXPECT_EQ(TextOf(combo), "twox");
    parent.Clear();
    SetFocus(parent.hwnd);
    EXPECT_EQ(parent.Commands(22), std::vector<UINT>{CBN_KILLFOCUS});
}
