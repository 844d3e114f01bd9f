// The common controls and scroll bars: up-down with its buddy, track bar, progress bar, scroll bar
// control and window scroll bars, list view with check boxes, tool tips.

#include "CtlTests.h"

#include "gdi/gdi.h"

#include <QImage>
#include <QTimer>
#include <gtest/gtest.h>

using lw::test::Click;
using lw::test::Key;
using lw::test::Mouse;
using lw::test::Parent;
using lw::test::TextOf;

namespace
{

// One scroll message in unpacked form: the low word of wParam is the code, the high word the
// position, and lParam the control that sent it.
struct Scroll {
    UINT message;
    UINT code;
    int pos;
    HWND from;
};

std::vector<Scroll> Scrolls(Parent& parent)
{
    std::vector<Scroll> out;
    for (const auto& r : parent.probe.Only({WM_HSCROLL, WM_VSCROLL}))
        out.push_back(Scroll{r.message, LOWORD(r.wParam), static_cast<short>(HIWORD(r.wParam)),
                             reinterpret_cast<HWND>(r.lParam)});
    return out;
}

} // namespace

TEST(CtlUpDown, TheBuddyIsThePreviousWindowAndShowsThePosition)
{
    Parent parent;
    HWND edit = parent.Make("Edit", "", ES_AUTOHSCROLL, 10, 10, 80, 22, 1, WS_EX_CLIENTEDGE);
    // UDS_AUTOBUDDY takes the window just before this one in the order of siblings, so the edit
    // has to be made first.
    HWND spin = parent.Make(
        UPDOWN_CLASS, "", UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0, 16, 22, 2);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(spin, UDM_GETBUDDY, 0, 0)), edit);
    RECT e{}, s{};
    GetWindowRect(edit, &e);
    GetWindowRect(spin, &s);
    // The edit spans 10 to 90 (10 + 80) in its parent. The spin takes the right end of that span
    // and the edit is narrowed to make room, so its own right edge is now below 90.
    EXPECT_EQ(s.right, 90) << "aligned to the buddy's right edge";
    EXPECT_LT(e.right, 90);
    SendMessageA(spin, UDM_SETRANGE32, 0, 5000);
    SendMessageA(spin, UDM_SETPOS32, 0, 1234);
    // UDS_SETBUDDYINT writes the position into the edit, with a thousands separator because
    // UDS_NOTHOUSANDS is not set.
    EXPECT_EQ(TextOf(edit), "1,234");
    SetWindowTextA(edit, "41");
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 41) << "the buddy's number is the position";

    // Forgets the messages recorded so far, so that the counts below belong to the click.
    parent.Clear();
    std::vector<NMUPDOWN> deltas;
    bool refuse = false;
    parent.probe.handler = [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == UDN_DELTAPOS) {
            deltas.push_back(*reinterpret_cast<NMUPDOWN*>(l));
            return refuse ? 1 : 0;
        }
        return std::nullopt;
    };
    Click(spin, 5, 3); // the upper arrow
    ASSERT_EQ(deltas.size(), 1u);
    // The notification comes before the step: iPos is still 41 and iDelta the planned change,
    // which together give the 42 in the edit.
    EXPECT_EQ(deltas[0].iPos, 41);
    EXPECT_EQ(deltas[0].iDelta, 1);
    EXPECT_EQ(deltas[0].hdr.hwndFrom, spin);
    EXPECT_EQ(TextOf(edit), "42");
    auto scrolls = Scrolls(parent);
    // One step sends two messages, the new position and then the end of scrolling.
    ASSERT_EQ(scrolls.size(), 2u);
    EXPECT_EQ(scrolls[0].message, WM_VSCROLL);
    EXPECT_EQ(scrolls[0].code, static_cast<UINT>(SB_THUMBPOSITION));
    EXPECT_EQ(scrolls[0].pos, 42);
    EXPECT_EQ(scrolls[0].from, spin);
    EXPECT_EQ(scrolls[1].code, static_cast<UINT>(SB_ENDSCROLL));

    SetFocus(edit);
    Key(edit, Qt::Key_Down);
    EXPECT_EQ(TextOf(edit), "41") << "UDS_ARROWKEYS: the buddy's Down key steps";
    // From here the handler answers 1, so the Up key asks for a step from 41 to 42 and is turned
    // down.
    refuse = true;
    Key(edit, Qt::Key_Up);
    EXPECT_EQ(TextOf(edit), "41") << "a non-zero UDN_DELTAPOS answer keeps the position";
    // The handler still refuses, but a position set by message is not stopped by that. It is
    // merely brought into the range, from 9999 to 5000.
    SendMessageA(spin, UDM_SETPOS32, 0, 9999);
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 5000) << "kept in the range";
}

TEST(CtlUpDown, ABuddySubclassedAfterItKeepsItsOwnProcedureWhenTheSpinGoesFirst)
{
    Parent parent;
    HWND edit = parent.Make("Edit", "", ES_AUTOHSCROLL, 10, 10, 80, 22, 1);
    HWND spin = parent.Make(UPDOWN_CLASS, "", UDS_AUTOBUDDY | UDS_ARROWKEYS, 0, 0, 16, 22, 2);
    // Static, because a lambda turned into a WNDPROC cannot capture. The counter is set to 0 again
    // below, as it would keep its value if the test ran twice in one process.
    static WNDPROC chained = nullptr;
    static int ncDestroys = 0;
    ncDestroys = 0;
    // The up-down control has already subclassed the edit for the arrow keys, so this procedure
    // sits on top of the control's and chains to it.
    chained = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_NCDESTROY)
                ++ncDestroys;
            return CallWindowProcA(chained, h, m, w, l);
        })));
    // The control's procedure is now in the middle of the chain. Going away, it must not put the
    // edit's old procedure over the test's one, and the pointer kept in chained must go on
    // working.
    DestroyWindow(spin);
    SetWindowTextA(edit, "still an edit");
    EXPECT_EQ(TextOf(edit), "still an edit") << "the edit's own procedure answers";
    SendMessageA(edit, EM_SETSEL, 0, 5);
    DWORD from = 0, to = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(to, 5u);
    DestroyWindow(edit);
    // The test's procedure saw the edit's last message, exactly once, so it was neither dropped
    // from the chain nor called twice.
    EXPECT_EQ(ncDestroys, 1);
}

TEST(CtlUpDown, TheDefaultRangeRunsDownAndWrapIsOptional)
{
    Parent parent;
    HWND spin = parent.Make(UPDOWN_CLASS, "", UDS_WRAP, 10, 10, 16, 30, 2);
    int lower = 0, upper = 0;
    SendMessageA(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
    // With no range set the lower end is 100 and the upper end 0, so the range runs backwards.
    // Other tests set a range before they count upwards.
    EXPECT_EQ(lower, 100);
    EXPECT_EQ(upper, 0);
    SendMessageA(spin, UDM_SETRANGE, 0, MAKELPARAM(3, 1)); // LOWORD the upper end
    SendMessageA(spin, UDM_SETPOS, 0, MAKELPARAM(3, 0));
    // The position is at the upper end, 3, so a step up wraps to the lower end, 1. The click at y
    // 25 of 30 hits the lower arrow and wraps back from 1 to 3.
    Click(spin, 5, 3); // the upper arrow
    EXPECT_EQ(LOWORD(SendMessageA(spin, UDM_GETPOS, 0, 0)), 1) << "past the end it wraps";
    Click(spin, 5, 25);
    EXPECT_EQ(LOWORD(SendMessageA(spin, UDM_GETPOS, 0, 0)), 3);
}

TEST(CtlTrackBar, KeysAndDraggingSendTheTrackBarCodes)
{
    Parent parent;
    HWND track = parent.Make(TRACKBAR_CLASS, "", TBS_AUTOTICKS, 10, 10, 220, 30, 3);
    SendMessageA(track, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
    SendMessageA(track, TBM_SETPOS, TRUE, 20);
    EXPECT_EQ(SendMessageA(track, TBM_GETPOS, 0, 0), 10) << "kept in the range";
    SendMessageA(track, TBM_SETPOS, TRUE, 4);
    SetFocus(track);
    parent.Clear();
    // From 4 the Right key goes to 5. It is reported as TB_LINEDOWN, since in a track bar down
    // means towards the larger values.
    Key(track, Qt::Key_Right);
    EXPECT_EQ(SendMessageA(track, TBM_GETPOS, 0, 0), 5);
    auto s = Scrolls(parent);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].message, WM_HSCROLL);
    EXPECT_EQ(s[0].code, TB_LINEDOWN);
    EXPECT_EQ(s[0].from, track);
    EXPECT_EQ(s[1].code, TB_ENDTRACK);

    parent.Clear();
    RECT thumb{};
    // The thumb and the channel are asked from the control, so the drag does not depend on its
    // layout.
    SendMessageA(track, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    int x = (thumb.left + thumb.right) / 2, y = (thumb.top + thumb.bottom) / 2;
    RECT channel{};
    SendMessageA(track, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    Mouse(track, QEvent::MouseButtonPress, x, y);
    Mouse(track, QEvent::MouseMove, channel.right, y);
    Mouse(track, QEvent::MouseButtonRelease, channel.right, y);
    EXPECT_EQ(SendMessageA(track, TBM_GETPOS, 0, 0), 10);
    s = Scrolls(parent);
    // How many TB_THUMBTRACK messages a drag sends is left open. The first and the last two are
    // fixed: tracking, the final position, the end.
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(s[0].code, TB_THUMBTRACK);
    EXPECT_EQ(s[0].pos, 10);
    EXPECT_EQ(s[s.size() - 2].code, TB_THUMBPOSITION);
    EXPECT_EQ(s.back().code, TB_ENDTRACK);

    parent.Clear();
    // The thumb stands at the right end after the drag, so a click near the channel's left edge is
    // a page back. A page is a fifth of the range 0 to 10, hence 10 - 2 = 8.
    Click(track, channel.left + 2, y);
    EXPECT_EQ(SendMessageA(track, TBM_GETPOS, 0, 0), 8) << "a click beside the thumb moves a page (a fifth)";
    EXPECT_EQ(Scrolls(parent).front().code, TB_PAGEUP);
}

TEST(CtlProgress, RangePositionAndSteps)
{
    Parent parent;
    HWND bar = parent.Make(PROGRESS_CLASS, "", 0, 10, 10, 200, 16, 4);
    // The answer is the range before the call, the default 0 to 100, with the low end in the low
    // word.
    EXPECT_EQ(SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 50)), MAKELRESULT(0, 100));
    // Also answers with the old value, 0, while the new one is cut from 70 to 50.
    EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 70, 0), 0);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 50) << "kept in the range";
    SendMessageA(bar, PBM_SETPOS, 40, 0);
    SendMessageA(bar, PBM_SETSTEP, 15, 0);
    // Returns the position before the step, 40. The step leads to 55, which is 5 past the end of
    // 50, and the bar starts over at 5.
    EXPECT_EQ(SendMessageA(bar, PBM_STEPIT, 0, 0), 40);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 5) << "past the end the bar starts over";
    // Returns the 5 from before; the bar then stands at 15.
    EXPECT_EQ(SendMessageA(bar, PBM_DELTAPOS, 10, 0), 5);
    PBRANGE range{};
    // FALSE asks for the upper limit as the result; the structure receives both ends either way.
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range)), 50);
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 50);
}

TEST(CtlScrollBar, ArrowsAndThumbTellTheParentAndTheInfoIsClamped)
{
    Parent parent;
    HWND bar = parent.Make("ScrollBar", "", SBS_VERT, 10, 10, 17, 150, 5);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 10, 200, 0};
    // The requested 200 is cut to 99 - 10 + 1 = 90: there the page of 10 covers 90 to 99, the last
    // part of the range.
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &si, TRUE), 90) << "the position ends at max - page + 1";
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 90);
    SetScrollPos(bar, SB_CTL, 30, TRUE);
    parent.Clear();
    // The bar is 150 high with arrows of 17, so y 145 is in the lower arrow, which begins at 133.
    Click(bar, 8, 145); // the lower arrow
    auto s = Scrolls(parent);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].message, WM_VSCROLL);
    EXPECT_EQ(s[0].code, static_cast<UINT>(SB_LINEDOWN));
    EXPECT_EQ(s[0].from, bar);
    EXPECT_EQ(s[1].code, static_cast<UINT>(SB_ENDSCROLL));
    // The control reports the click but does not move itself; that is for the owner to do with
    // SetScrollPos.
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 30) << "the owner moves the bar";

    parent.Clear();
    SCROLLINFO track{sizeof track, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(bar, SB_CTL, &track);
    RECT c{};
    GetClientRect(bar, &c);
    // Works out where the thumb should be. The arrows are as high as the bar is wide, 17, which
    // leaves 150 - 34 = 116. The thumb is 116 * 10 / 100 = 11 long and its top at 17 + 30 * 105 /
    // 90 = 52, so the press at 54 hits it.
    int arrow = c.right;
    int room = c.bottom - 2 * arrow;
    int thumbLen = std::max(8, room * 10 / 100);
    int thumbTop = arrow + 30 * (room - thumbLen) / 90;
    Mouse(bar, QEvent::MouseButtonPress, 8, thumbTop + 2);
    // Dragged to the bottom edge of the bar, past the end of the thumb's path, so the position
    // reported is the largest reachable one, 90.
    Mouse(bar, QEvent::MouseMove, 8, c.bottom);
    Mouse(bar, QEvent::MouseButtonRelease, 8, c.bottom);
    s = Scrolls(parent);
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(s[0].code, static_cast<UINT>(SB_THUMBTRACK));
    EXPECT_EQ(s[s.size() - 2].code, static_cast<UINT>(SB_THUMBPOSITION));
    EXPECT_EQ(s[s.size() - 2].pos, 90);
    EXPECT_EQ(s.back().code, static_cast<UINT>(SB_ENDSCROLL));
}

TEST(CtlScrollBar, WindowsKeepTheInfoOfTheirOwnBars)
{
    Parent parent;
    HWND w = parent.Make(lw::test::ProbeClass(), "", WS_VSCROLL | WS_HSCROLL, 10, 10, 120, 120, 6);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 10, 50, 5, 20, 0};
    EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), 20);
    // Returns the old position, 20. The new one is cut to 50 - 5 + 1 = 46, as for a scroll bar
    // control.
    EXPECT_EQ(SetScrollPos(w, SB_VERT, 99, TRUE), 20);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 46);
    int lo = 0, hi = 0;
    EXPECT_TRUE(GetScrollRange(w, SB_VERT, &lo, &hi));
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 50);
    EXPECT_EQ(GetScrollPos(w, SB_HORZ), 0) << "each bar apart";
    // Hiding a window's own bar takes its style bit away.
    ShowScrollBar(w, SB_HORZ, FALSE);
    EXPECT_FALSE(GetWindowLongA(w, GWL_STYLE) & WS_HSCROLL);
    // A missing window gives 0, which could also be a position; the last error tells the two
    // apart.
    EXPECT_EQ(SetScrollInfo(nullptr, SB_VERT, &si, TRUE), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(CtlListView, CheckBoxesToggleWithItemChangedNotifications)
{
    Parent parent;
    HWND lv = parent.Make(WC_LISTVIEW, "", LVS_REPORT, 10, 10, 300, 150, 8);
    // The first value is the mask of style bits to change, the second their new setting.
    SendMessageA(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    for (int c = 0; c < 2; ++c) {
        LVCOLUMNA col{LVCF_TEXT | LVCF_WIDTH, 0, 100, const_cast<LPSTR>(c ? "Value" : "Name"), 0, 0, 0, 0};
        EXPECT_EQ(SendMessageA(lv, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&col)), c);
    }
    for (int i = 0; i < 3; ++i) {
        std::string name = "row" + std::to_string(i);
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = i;
        item.pszText = name.data();
        // A value that differs from the row index, so that the 101 found in the notification below
        // can have come only from row 1.
        item.lParam = 100 + i;
        EXPECT_EQ(SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)), i);
    }
    LVITEMA sub{};
    sub.iSubItem = 1;
    sub.pszText = const_cast<LPSTR>("v1");
    // The message takes the row in wParam and the column from iSubItem.
    EXPECT_TRUE(SendMessageA(lv, LVM_SETITEMTEXTA, 1, reinterpret_cast<LPARAM>(&sub)));
    char text[16] = {};
    LVITEMA get{};
    get.iSubItem = 1;
    get.pszText = text;
    get.cchTextMax = sizeof text;
    // Returns the length of the text without its terminator, 2 for "v1".
    EXPECT_EQ(SendMessageA(lv, LVM_GETITEMTEXTA, 1, reinterpret_cast<LPARAM>(&get)), 2);
    EXPECT_STREQ(text, "v1");
    // The check is kept as a state image: index 1 is an unchecked box, index 2 a checked one.
    // Index 0 would be a row without a box.
    EXPECT_EQ(SendMessageA(lv, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK),
              static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(1)))
        << "new rows are unchecked";

    std::vector<NMLISTVIEW> changes;
    // Keeps the codes in order of arrival, and for LVN_ITEMCHANGED a copy of the whole
    // notification as well.
    parent.probe.handler = [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_NOTIFY)
            parent.notifyCodes.push_back(reinterpret_cast<NMHDR*>(l)->code);
        if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == LVN_ITEMCHANGED)
            changes.push_back(*reinterpret_cast<NMLISTVIEW*>(l));
        return std::nullopt;
    };
    RECT row{};
    // The field is input and output: it names the part wanted and is overwritten with the left
    // edge of the answer.
    row.left = LVIR_BOUNDS;
    SendMessageA(lv, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
    int y = (row.top + row.bottom) / 2;
    LVHITTESTINFO hit{};
    // An x of 5 falls on the check box of the row; the label clicked later is at 60.
    hit.pt = POINT{5, y};
    EXPECT_EQ(SendMessageA(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
    EXPECT_EQ(hit.flags, LVHT_ONITEMSTATEICON);
    parent.Clear();
    Click(lv, 5, y);
    // A single change: a click on the box toggles the check and does not select the row as well.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].iItem, 1);
    EXPECT_EQ(changes[0].uChanged, LVIF_STATE);
    EXPECT_EQ(changes[0].uOldState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));
    EXPECT_EQ(changes[0].uNewState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
    EXPECT_EQ(changes[0].lParam, 101);
    std::vector<UINT> codes = parent.notifyCodes;
    ASSERT_FALSE(codes.empty());
    // NM_CLICK comes last, so a parent that handles it finds the check already changed.
    EXPECT_EQ(codes.back(), NM_CLICK);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), LVN_ITEMCHANGING), 1);

    // A click on the label selects and focuses the row.
    changes.clear();
    Click(lv, 60, y);
    // Selection and focus are reported as two separate changes, in this order.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].uNewState & LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(changes[1].uNewState & LVIS_FOCUSED, LVIS_FOCUSED);
    EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    EXPECT_EQ(SendMessageA(lv, LVM_GETSELECTEDCOUNT, 0, 0), 1);

    // The space key toggles the focused row's check; the parent can refuse a change.
    SetFocus(lv);
    // The click had checked row 1, so the space key brings it back to unchecked, state image 1.
    Key(lv, Qt::Key_Space, " ");
    EXPECT_EQ(SendMessageA(lv, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK),
              static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(1)));
    // Answers TRUE to LVN_ITEMCHANGING, which forbids the change. The next space key must
    // therefore leave the row at state image 1.
    parent.probe.handler = [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_NOTIFY)
            parent.notifyCodes.push_back(reinterpret_cast<NMHDR*>(l)->code);
        if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == LVN_ITEMCHANGING)
            return TRUE;
        return std::nullopt;
    };
    Key(lv, Qt::Key_Space, " ");
    EXPECT_EQ(SendMessageA(lv, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK),
              static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(1)));
    // Changes are still refused here, yet the double click itself is reported.
    lw::test::Mouse(lv, QEvent::MouseButtonDblClick, 60, y);
    lw::test::Mouse(lv, QEvent::MouseButtonRelease, 60, y);
    EXPECT_NE(std::find(parent.notifyCodes.begin(), parent.notifyCodes.end(), NM_DBLCLK),
              parent.notifyCodes.end());
    parent.Clear();
    EXPECT_TRUE(SendMessageA(lv, LVM_DELETEITEM, 0, 0));
    // Row 1 holds the selection and the focus. Deleting row 0 moves it up without a change
    // notification, so the code of the deletion is the only one.
    EXPECT_EQ(parent.notifyCodes, std::vector<UINT>{LVN_DELETEITEM});
    EXPECT_EQ(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0), 2);
}

TEST(CtlToolTip, ATipShowsAfterTheMouseRestsOnItsTool)
{
    Parent parent;
    HWND button = parent.Make("Button", "Tool", BS_PUSHBUTTON, 10, 10, 80, 24, 9);
    HWND tip = CreateWindowExA(0, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, parent.hwnd,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // TTF_IDISHWND says that uId is a window and not a number. TTF_SUBCLASS lets the tip watch
    // that window's mouse messages itself, so the test need not relay them.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = parent.hwnd;
    ti.uId = reinterpret_cast<UINT_PTR>(button);
    // No text is stored: the tip asks the parent with TTN_GETDISPINFO when it needs one.
    ti.lpszText = LPSTR_TEXTCALLBACKA;
    EXPECT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    // A delay of 20 ms in place of the default keeps the test short.
    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 20);
    UINT_PTR askedFor = 0;
    parent.probe.handler = [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == TTN_GETDISPINFOA) {
            auto* di = reinterpret_cast<NMTTDISPINFOA*>(l);
            askedFor = di->hdr.idFrom;
            std::strcpy(di->szText, "Asked text");
            // Points into the structure that the sender owns, so the text is still there after the
            // handler returns.
            di->lpszText = di->szText;
        }
        return std::nullopt;
    };
    Mouse(button, QEvent::MouseMove, 20, 10);
    // The delay runs on a timer, so events have to be pumped before the tip can show.
    ASSERT_TRUE(lw::test::PumpUntil([&] { return IsWindowVisible(tip) != FALSE; }));
    EXPECT_EQ(askedFor, reinterpret_cast<UINT_PTR>(button));
    char text[32] = {};
    TOOLINFOA q = ti;
    // The copy names the same tool but has a buffer of its own, since TTM_GETTEXT writes through
    // lpszText. With the callback value left there it would have nowhere to write.
    q.lpszText = text;
    SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&q));
    EXPECT_STREQ(text, "Asked text");
    Mouse(button, QEvent::MouseButtonPress, 20, 10);
    EXPECT_FALSE(IsWindowVisible(tip)) << "a press takes the tip away";
    Mouse(button, QEvent::MouseButtonRelease, 20, 10);

    // Inactive tool tips show nothing; updated texts are the tool's own.
    ti.lpszText = const_cast<LPSTR>("Own text");
    SendMessageA(tip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
    q.lpszText = text;
    SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&q));
    EXPECT_STREQ(text, "Own text");
    SendMessageA(tip, TTM_ACTIVATE, FALSE, 0);
    // Onto the tool, away to the parent and back: a fresh entry that would start the delay again
    // if the tip were active.
    Mouse(button, QEvent::MouseMove, 1, 1);
    Mouse(parent.hwnd, QEvent::MouseMove, 200, 200);
    Mouse(button, QEvent::MouseMove, 21, 11);
    // Nothing shows that the tip declined to start its delay: the delay is given its time.
    lw::test::PumpFor(100);
    EXPECT_FALSE(IsWindowVisible(tip));
    SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
    DestroyWindow(tip);
}

TEST(CtlUpDown, AHeldArrowRepeatsOnItsTimer)
{
    Parent parent;
    HWND spin = parent.Make(UPDOWN_CLASS, "", 0, 10, 10, 16, 30, 2);
    // Set explicitly, because with the default range of 100 down to 0 the upper arrow would not
    // count up from 0 to 1.
    SendMessageA(spin, UDM_SETRANGE32, 0, 100);
    Mouse(spin, QEvent::MouseButtonPress, 5, 3);
    // The first step comes with the press itself, before a timer has run.
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 1);
    // Reaching 3 takes two more steps, so the timer must have fired repeatedly and not just once.
    EXPECT_TRUE(lw::test::PumpUntil([&] { return SendMessageA(spin, UDM_GETPOS32, 0, 0) >= 3; }));
    Mouse(spin, QEvent::MouseButtonRelease, 5, 3);
    LRESULT after = SendMessageA(spin, UDM_GETPOS32, 0, 0);
    // A stopped repeat shows only as steps that do not come: several periods are given.
    lw::test::PumpFor(150);
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), after) << "the release stops it";
}

TEST(CtlTrackMouse, LeavingAndHoveringArePosted)
{
    Parent parent;
    lw::test::Probe probe;
    // A probe of its own, so that messages to the child are counted apart from the parent's.
    HWND w = lw::test::CreateProbe(&probe, WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, parent.hwnd, 3);
    // Puts the mouse over the window first, as there must be something to leave and a place to
    // hover at.
    Mouse(w, QEvent::MouseMove, 20, 20);
    // Asks for both messages at once, with a hover time of 30 ms.
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE | TME_HOVER, w, 30};
    ASSERT_TRUE(TrackMouseEvent(&tme));
    // A query changes nothing; it fills the structure with the requests still pending.
    TRACKMOUSEEVENT query{sizeof query, TME_QUERY, w, 0};
    ASSERT_TRUE(TrackMouseEvent(&query));
    EXPECT_EQ(query.dwFlags, TME_LEAVE | TME_HOVER);
    ASSERT_TRUE(lw::test::PumpUntil([&] { return probe.Count(WM_MOUSEHOVER) == 1; }));
    // The position is in the client coordinates of the window, the same point as in the move
    // above.
    EXPECT_EQ(probe.Only({WM_MOUSEHOVER})[0].lParam, MAKELPARAM(20, 20));
    EXPECT_EQ(probe.Count(WM_MOUSELEAVE), 0u);
    // The point is outside the child, which covers 10 to 60 in its parent, so the leave is now
    // due.
    Mouse(parent.hwnd, QEvent::MouseMove, 200, 200);
    ASSERT_TRUE(lw::test::PumpUntil([&] { return probe.Count(WM_MOUSELEAVE) == 1; }));
    // A second leave would come from a later look at the mouse: a few of them are given.
    lw::test::PumpFor(120);
    EXPECT_EQ(probe.Count(WM_MOUSELEAVE), 1u) << "once per request";
    // A structure size that does not fit is refused.
    tme.cbSize = 3;
    EXPECT_FALSE(TrackMouseEvent(&tme));
    DestroyWindow(w);
}

TEST(CtlScrollBar, APressOnAWindowsOwnBarScrollsTheWindow)
{
    Parent parent;
    lw::test::Probe probe;
    HWND w =
        lw::test::CreateProbe(&probe, WS_CHILD | WS_VISIBLE | WS_VSCROLL, 10, 10, 120, 120, parent.hwnd, 3);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 10, 0, 0};
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    RECT c{};
    GetClientRect(w, &c);
    int x = c.right + 8, y = c.bottom - 8; // the lower arrow, beside the client area
    // Queued before the press, because the press does not return until the button is up: the bar
    // follows the mouse in a loop of its own, and this timer fires inside it.
    QTimer::singleShot(0, [&] { Mouse(w, QEvent::MouseButtonRelease, x, y); });
    Mouse(w, QEvent::MouseButtonPress, x, y);
    auto got = probe.Only({WM_VSCROLL});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(LOWORD(got[0].wParam), static_cast<UINT>(SB_LINEDOWN));
    // A scroll bar control puts its handle here. With 0 the window knows that the message is about
    // its own bar.
    EXPECT_EQ(got[0].lParam, 0) << "a window's own bar";
    EXPECT_EQ(LOWORD(got[1].wParam), static_cast<UINT>(SB_ENDSCROLL));
    EXPECT_EQ(GetCapture(), nullptr);
    DestroyWindow(w);
}

// Columns wider than a report list scroll sideways, as on Windows: the horizontal bar shows, and a
// press on its right arrow brings the last column's cells and header into the client.
TEST(CtlListView, ColumnsWiderThanTheListScrollSidewaysWithItsBar)
{
    Parent parent;
    HWND lv = parent.Make(WC_LISTVIEW, "", LVS_REPORT | WS_BORDER, 10, 10, 200, 120, 9);
    const char* names[] = {"Name", "Path", "Date"};
    for (int c = 0; c < 3; ++c) {
        LVCOLUMNA col{LVCF_TEXT | LVCF_WIDTH, 0, 120, const_cast<LPSTR>(names[c]), 0, 0, 0, 0};
        SendMessageA(lv, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&col));
    }
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.pszText = const_cast<LPSTR>("first");
    SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_TRUE(GetWindowLongA(lv, GWL_STYLE) & WS_HSCROLL) << "360 pixels of columns in a list of 200";
    RECT c{};
    GetClientRect(lv, &c);
    // Asks anew each time where the third column begins in the first row. As input, top holds the
    // column index, 2, and left the part wanted; both are overwritten by the answer.
    const auto dateLeft = [&] {
        RECT cell{};
        cell.top = 2;
        cell.left = LVIR_BOUNDS;
        SendMessageA(lv, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell));
        return cell.left;
    };
    // Two columns of 120 stand before it, so unscrolled it begins at 240, right of the client
    // area.
    EXPECT_EQ(dateLeft(), 240);
    // Pressed and held on the right arrow until the bar ends.
    const int x = c.right - 8, y = c.bottom + 8; // below the client, at the bar's right end
    // The presses go on after the bar has reached its end, where further ones must not scroll
    // beyond the last column. Each needs its release queued first, as the press waits for it.
    for (int press = 0; press < 20; ++press) {
        QTimer::singleShot(0, [&] { Mouse(lv, QEvent::MouseButtonRelease, x, y); });
        Mouse(lv, QEvent::MouseButtonPress, x, y);
    }
    EXPECT_LE(dateLeft() + 120, c.right) << "the Date column ends inside the client";
    EXPECT_GE(dateLeft(), 0);
    HWND header = reinterpret_cast<HWND>(SendMessageA(lv, LVM_GETHEADER, 0, 0));
    RECT item2{};
    SendMessageA(header, HDM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item2));
    POINT at{item2.left, 0};
    // The header gives the rectangle in its own coordinates. Mapped to the list, it can be
    // compared with the cell however the header is scrolled.
    MapWindowPoints(header, lv, &at, 1);
    EXPECT_EQ(at.x, dateLeft()) << "the header scrolls with the cells";
    // Wide enough again: no bar, the columns at their places.
    SetWindowPos(lv, nullptr, 0, 0, 420, 120, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_FALSE(GetWindowLongA(lv, GWL_STYLE) & WS_HSCROLL);
    EXPECT_EQ(dateLeft(), 240);
    DestroyWindow(lv);
}

TEST(CtlStatic, TheParentsColoursPaintTheControl)
{
    Parent parent;
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // The brush returned from WM_CTLCOLORSTATIC paints the background of the control.
    parent.probe.handler = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_CTLCOLORSTATIC)
            return reinterpret_cast<LRESULT>(red);
        return std::nullopt;
    };
    HWND label = parent.Make("Static", "", SS_LEFT, 10, 10, 60, 20, 4);
    EXPECT_EQ(SendMessageA(label, WM_NCHITTEST, 0, 0), HTTRANSPARENT)
        << "without SS_NOTIFY clicks pass through";
    // The point (30, 20) lies inside the label, which covers 10 to 70 and 10 to 30. The label has
    // no text, so just the brush can colour it; the mask drops the alpha byte.
    QImage image = lw::WidgetOfWindow(parent.hwnd)->grab().toImage();
    EXPECT_EQ(image.pixel(30, 20) & 0xFFFFFF, 0xFF0000u);
    // The label goes before the brush that its painting asks for.
    DestroyWindow(label);
    DeleteObject(red);
}
