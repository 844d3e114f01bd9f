// "Edit": typing through the gate, selection, replacing, limits, styles, lines and notifications.

#include "CtlTests.h"

#include <gtest/gtest.h>

using lw::test::Key;
using lw::test::Parent;
using lw::test::TextOf;
using lw::test::Type;

namespace
{

// Asks through the two pointers, which carry full 32-bit positions; the packed return value has 16
// bits for each. The start comes first, and equal values mean a bare caret.
std::pair<DWORD, DWORD> Sel(HWND edit)
{
    DWORD a = 0, b = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {a, b};
}

} // namespace

TEST(CtlEdit, TypedCharactersEnterTheTextWithUpdateThenChange)
{
    Parent parent;
    HWND edit = parent.Make("Edit", "", ES_AUTOHSCROLL, 10, 10, 150, 22, 5, WS_EX_CLIENTEDGE);
    SetFocus(edit);
    // Taking the focus notifies the parent as well, so the record is cleared before typing;
    // otherwise EN_SETFOCUS would head the list compared below.
    EXPECT_EQ(parent.Commands(5), std::vector<UINT>{EN_SETFOCUS});
    parent.Clear();
    Type(edit, "Hi");
    EXPECT_EQ(TextOf(edit), "Hi");
    // Two characters give two pairs: each one is reported by itself, EN_UPDATE before EN_CHANGE.
    EXPECT_EQ(parent.Commands(5), (std::vector<UINT>{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
    EXPECT_TRUE(SendMessageA(edit, EM_GETMODIFY, 0, 0));
    EXPECT_EQ(Sel(edit), std::make_pair(DWORD{2}, DWORD{2}));
    // A character of two UTF-8 bytes goes in and out as one.
    Type(edit, "\xc3\xa4");
    EXPECT_EQ(TextOf(edit), "Hi\xc3\xa4");
    // One Backspace has to take both bytes. Removing a single byte would leave a broken sequence
    // after "Hi".
    Key(edit, Qt::Key_Backspace, "\b");
    EXPECT_EQ(TextOf(edit), "Hi");
    // Home puts the caret at 0 and Shift+End extends from there to 2, which selects the whole text
    // for the next character to replace.
    Key(edit, Qt::Key_Home);
    Key(edit, Qt::Key_End, QString(), Qt::ShiftModifier);
    EXPECT_EQ(Sel(edit), std::make_pair(DWORD{0}, DWORD{2}));
    Type(edit, "x");
    EXPECT_EQ(TextOf(edit), "x") << "typing replaces the selection";
    parent.Clear();
    SetFocus(parent.hwnd);
    EXPECT_EQ(parent.Commands(5), std::vector<UINT>{EN_KILLFOCUS});
}

TEST(CtlEdit, AShortBufferGetsWholeCharactersOnly)
{
    Parent parent;
    HWND edit = parent.Make("Edit", "a\xc3\xa4", 0, 10, 10, 150, 22, 5);
    // Filled with 'x' so that the string comparison succeeds only if the control writes the
    // terminator itself.
    char buffer[3] = {'x', 'x', 'x'};
    // The size counts the terminator, so 3 leaves two bytes for text. "a" uses one and the umlaut
    // needs two, hence 1 is returned; the result does not count the terminator.
    EXPECT_EQ(SendMessageA(edit, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 1);
    EXPECT_STREQ(buffer, "a") << "the two bytes of the umlaut do not fit: neither is copied";
    char room[4];
    EXPECT_EQ(SendMessageA(edit, WM_GETTEXT, sizeof room, reinterpret_cast<LPARAM>(room)), 3);
    EXPECT_STREQ(room, "a\xc3\xa4");
}

TEST(CtlEdit, SelectionAndReplacing)
{
    Parent parent;
    HWND edit = parent.Make("Edit", "Hello world", ES_AUTOHSCROLL, 10, 10, 150, 22, 5);
    // An end of -1 stands for the end of the text, here 11.
    SendMessageA(edit, EM_SETSEL, 6, -1);
    EXPECT_EQ(Sel(edit), std::make_pair(DWORD{6}, DWORD{11}));
    // With null pointers the answer is just the packed value, start in the low word and end in the
    // high word.
    EXPECT_EQ(SendMessageA(edit, EM_GETSEL, 0, 0), MAKELRESULT(6, 11));
    // TRUE makes the replacement undoable, which EM_CANUNDO and EM_UNDO below depend on.
    SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("there"));
    EXPECT_EQ(TextOf(edit), "Hello there");
    EXPECT_FALSE(SendMessageA(edit, EM_GETMODIFY, 0, 0)) << "only the user's changes mark the text modified";
    EXPECT_TRUE(SendMessageA(edit, EM_CANUNDO, 0, 0));
    SendMessageA(edit, EM_UNDO, 0, 0);
    EXPECT_EQ(TextOf(edit), "Hello world");
    // 20 is cut to the text length of 11, then 11 and 3 trade places to give 3 to 11.
    SendMessageA(edit, EM_SETSEL, 20, 3);
    EXPECT_EQ(Sel(edit), std::make_pair(DWORD{3}, DWORD{11})) << "clamped and ordered";
    SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(Sel(edit).first, Sel(edit).second) << "-1 drops the selection";
    parent.Clear();
    // Setting the whole text on a single-line edit notifies like a change, moves the caret to 0
    // and discards the undo step.
    SetWindowTextA(edit, "new");
    EXPECT_EQ(parent.Commands(5), (std::vector<UINT>{EN_UPDATE, EN_CHANGE}));
    EXPECT_EQ(Sel(edit), std::make_pair(DWORD{0}, DWORD{0}));
    EXPECT_FALSE(SendMessageA(edit, EM_CANUNDO, 0, 0));
}

TEST(CtlEdit, LimitNumberAndReadOnlyRefuseInput)
{
    Parent parent;
    HWND edit = parent.Make("Edit", "", ES_AUTOHSCROLL | ES_NUMBER, 10, 10, 150, 22, 5);
    SetFocus(edit);
    SendMessageA(edit, EM_LIMITTEXT, 3, 0);
    EXPECT_EQ(SendMessageA(edit, EM_GETLIMITTEXT, 0, 0), 3);
    Type(edit, "1a2");
    EXPECT_EQ(TextOf(edit), "12") << "ES_NUMBER takes digits only";
    parent.Clear();
    // The '3' fills the third place and sends the usual pair; the '4' finds the limit reached and
    // yields EN_MAXTEXT alone.
    Type(edit, "34");
    EXPECT_EQ(TextOf(edit), "123");
    EXPECT_EQ(parent.Commands(5), (std::vector<UINT>{EN_UPDATE, EN_CHANGE, EN_MAXTEXT}));
    // Selecting everything frees all three places, so the first three of the five digits go in.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("98765"));
    EXPECT_EQ(TextOf(edit), "987") << "replacing keeps the limit too";
    SetWindowTextA(edit, "1234567");
    EXPECT_EQ(TextOf(edit), "1234567") << "the program's text is not limited";

    SendMessageA(edit, EM_SETREADONLY, TRUE, 0);
    EXPECT_TRUE(GetWindowLongA(edit, GWL_STYLE) & ES_READONLY);
    Type(edit, "9");
    Key(edit, Qt::Key_Backspace, "\b");
    EXPECT_EQ(TextOf(edit), "1234567");
    SendMessageA(edit, EM_SETREADONLY, FALSE, 0);
    EXPECT_FALSE(GetWindowLongA(edit, GWL_STYLE) & ES_READONLY);
}

TEST(CtlEdit, PasswordEditsKeepTheirText)
{
    Parent parent;
    HWND edit = parent.Make("Edit", "", ES_AUTOHSCROLL | ES_PASSWORD, 10, 10, 150, 22, 5);
    SetFocus(edit);
    Type(edit, "abc");
    EXPECT_EQ(TextOf(edit), "abc");
    // ES_PASSWORD by itself brings '*' as the mask; no character was set before.
    EXPECT_EQ(SendMessageA(edit, EM_GETPASSWORDCHAR, 0, 0), '*');
    SendMessageA(edit, EM_SETPASSWORDCHAR, '#', 0);
    EXPECT_EQ(SendMessageA(edit, EM_GETPASSWORDCHAR, 0, 0), '#');
    // A mask of 0 turns masking off, and the style bit has to follow.
    SendMessageA(edit, EM_SETPASSWORDCHAR, 0, 0);
    EXPECT_FALSE(GetWindowLongA(edit, GWL_STYLE) & ES_PASSWORD);
}

TEST(CtlEdit, MultiLineEditsKeepLinesWithCarriageReturnLineFeed)
{
    Parent parent;
    HWND edit =
        parent.Make("Edit", "one\r\ntwo", ES_MULTILINE | ES_AUTOHSCROLL | ES_WANTRETURN, 10, 10, 200, 80, 6);
    EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(edit, EM_LINEINDEX, 1, 0), 5);
    // EM_LINELENGTH takes a character position, not a line number; 5 lies in "two".
    EXPECT_EQ(SendMessageA(edit, EM_LINELENGTH, 5, 0), 3);
    EXPECT_EQ(SendMessageA(edit, EM_LINEFROMCHAR, 6, 0), 1);
    // EM_GETLINE reads the capacity from the first WORD of the buffer, so it must be stored before
    // the call. The copied line has no terminator, which is why the string below is built from the
    // returned length.
    char line[16] = {};
    *reinterpret_cast<WORD*>(line) = sizeof line;
    EXPECT_EQ(SendMessageA(edit, EM_GETLINE, 1, reinterpret_cast<LPARAM>(line)), 3);
    EXPECT_EQ(std::string(line, 3), "two");
    SetFocus(edit);
    // Position 3 is the end of "one", before the break. Enter adds a second CR LF there and leaves
    // the caret on the new empty line.
    SendMessageA(edit, EM_SETSEL, 3, 3);
    Key(edit, Qt::Key_Return, "\r");
    EXPECT_EQ(TextOf(edit), "one\r\n\r\ntwo");
    Key(edit, Qt::Key_Down);
    Type(edit, "x");
    EXPECT_EQ(TextOf(edit), "one\r\n\r\nxtwo") << "Down keeps the column";
    // The caret stands after the 'x' at 8. The first Left goes to 7, the second crosses the break
    // to 5, the empty line, and Backspace then removes the CR LF at 3 and 4.
    Key(edit, Qt::Key_Left);
    Key(edit, Qt::Key_Left);
    Key(edit, Qt::Key_Backspace, "\b");
    EXPECT_EQ(TextOf(edit), "one\r\nxtwo") << "a line break goes as one";
    // DLGC_WANTALLKEYS keeps a dialog from taking Enter away from the edit; DLGC_HASSETSEL tells
    // it that EM_SETSEL is understood.
    LRESULT code = SendMessageA(edit, WM_GETDLGCODE, 0, 0);
    EXPECT_TRUE(code & DLGC_WANTALLKEYS);
    EXPECT_TRUE(code & DLGC_HASSETSEL);
    parent.Clear();
    SetWindowTextA(edit, "a\r\nb\r\nc");
    EXPECT_TRUE(parent.Commands(6).empty()) << "a multi-line edit tells no EN_CHANGE for WM_SETTEXT";
    EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 3);
}

TEST(CtlEdit, MultiLineTextWrapsAtWordsWithoutAutoHScroll)
{
    Parent parent;
    HWND edit =
        parent.Make("Edit", "a few words that will not fit on one line", ES_MULTILINE, 10, 10, 80, 120, 6);
    LRESULT lines = SendMessageA(edit, EM_GETLINECOUNT, 0, 0);
    EXPECT_GT(lines, 2);
    for (LRESULT i = 1; i < lines; ++i) {
        LRESULT start = SendMessageA(edit, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
        EXPECT_EQ(lw::test::TextOf(edit)[static_cast<size_t>(start) - 1], ' ')
            << "line " << i << " starts after a blank";
    }
}

// A tab of a multi-line edit reaches its stop, and the line breaks where it is drawn that wide,
// not where the tab characters measured as glyphs would reach.
TEST(CtlEdit, MultiLineTextWithTabsWrapsWhereItsStopsReach)
{
    Parent parent;
    HWND edit = parent.Make("Edit", "", ES_MULTILINE, 10, 10, 120, 40, 6);
    int every = 4; // dialog units: eight stops take half the edit's width
    // A count of 1 makes the single distance repeat across the line.
    SendMessageA(edit, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&every));
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("\t1\t2\t3\t4\t5\t6\t7\t8"));
    EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 1);
    // Digit k stands at 2k - 1, after its tab, so the 8 is at 15. Sharing its vertical position
    // with character 0 shows that nothing wrapped.
    const LRESULT last = SendMessageA(edit, EM_POSFROMCHAR, 15, 0);
    EXPECT_EQ(HIWORD(last), HIWORD(SendMessageA(edit, EM_POSFROMCHAR, 0, 0)))
        << "the last digit is on the line";
}

TEST(CtlEdit, ClicksPlaceTheCaretAndDragsSelect)
{
    Parent parent;
    HWND edit = parent.Make("Edit", "abcdefgh", ES_AUTOHSCROLL, 10, 10, 200, 22, 5);
    // The point is the left edge of 'e', so a click there sets the caret between 'd' and 'e'.
    // Asking the control keeps the test independent of the font's widths.
    LRESULT at = SendMessageA(edit, EM_POSFROMCHAR, 4, 0);
    int x4 = GET_X_LPARAM(at), y = GET_Y_LPARAM(at) + 3;
    lw::test::Mouse(edit, QEvent::MouseButtonPress, x4, y);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(Sel(edit), std::make_pair(DWORD{4}, DWORD{4}));
    int x7 = GET_X_LPARAM(SendMessageA(edit, EM_POSFROMCHAR, 7, 0));
    // The press left the anchor at 4; moving to the edge of character 7 extends the selection over
    // "efg".
    lw::test::Mouse(edit, QEvent::MouseMove, x7, y);
    lw::test::Mouse(edit, QEvent::MouseButtonRelease, x7, y);
    EXPECT_EQ(Sel(edit), std::make_pair(DWORD{4}, DWORD{7}));
    // The reverse of EM_POSFROMCHAR: the same point must lead back to character 7, given in the
    // low word.
    EXPECT_EQ(LOWORD(SendMessageA(edit, EM_CHARFROMPOS, 0, MAKELPARAM(x7, y))), 7);
}
