// The dialog manager: dialogs from resource scripts, dialog units, navigation keys, modal runs.

#include "DlgTestUtil.h"
#include "UiTestUtil.h"
#include "data/dlgres.h"

#include "res/resources.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Makes dialogs through the Win32 calls and drives them with hand-made key messages or posted
// commands. A test fills one of these structs and passes its address as the creation parameter;
// RecordingProc keeps the address in the window, acts on the flags during WM_INITDIALOG and
// afterwards appends the id of each command to ids. The struct must therefore outlive the dialog.
// Keyboard tests give messages straight to IsDialogMessageA and look at the focus or at ids. Modal
// tests have the dialog end itself, as DialogBoxParamA does not return before that.
struct Commands {
    std::vector<int> ids;
    bool endOnCommand = false;
    bool postInInit = false;
    bool postTwiceInInit = false;
    int endInInit = 0;
    BOOL ownerEnabledInInit = TRUE;
    HWND owner = nullptr;
};

// Serves all dialogs of these tests. A null creation parameter is allowed: the dialog is then made
// as usual and its commands are left to the default handling.
INT_PTR RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_INITDIALOG) {
        // Later messages carry no creation parameter, so the address is stored with the window.
        // Messages that arrive before this one find no address, which the test for c below covers.
        SetWindowLongPtrA(h, DWLP_USER, l);
        auto* c = reinterpret_cast<Commands*>(l);
        if (c && c->owner)
            c->ownerEnabledInInit = IsWindowEnabled(c->owner);
        // A dialog ended here posts no command 42, as the two are alternatives. The 43 below is a
        // separate choice, and it comes behind 42 in the queue.
        if (c && c->endInInit)
            EndDialog(h, c->endInInit);
        else if (c && c->postInInit)
            PostMessageA(h, WM_COMMAND, 42, 0);
        if (c && c->postTwiceInInit)
            PostMessageA(h, WM_COMMAND, 43, 0);
        // TRUE leaves the first focus to the dialog manager, which the template test relies on.
        return TRUE;
    }
    auto* c = reinterpret_cast<Commands*>(GetWindowLongPtrA(h, DWLP_USER));
    if (m == WM_COMMAND && c) {
        c->ids.push_back(LOWORD(w));
        // The id of the command becomes the end code, so the result of a modal run tells which
        // command ended it.
        if (c->endOnCommand)
            EndDialog(h, LOWORD(w));
        return TRUE;
    }
    return FALSE;
}

class DialogManager : public ::testing::Test
{
  protected:
    void SetUp() override { lw::test::RegisterDialogTestControls(); }

    // Gives null if the dialog cannot be made, which the failure tests check for. Without a
    // Commands nothing is recorded.
    HWND Make(int id, Commands* c = nullptr, HWND parent = nullptr)
    {
        return CreateDialogParamA(nullptr, MAKEINTRESOURCEA(static_cast<WORD>(id)), parent, RecordingProc,
                                  reinterpret_cast<LPARAM>(c));
    }

    // Only builds the message. It does not pass through the queue, so a test decides itself which
    // window it is aimed at, whatever has the focus.
    static MSG Key(HWND target, UINT message, WPARAM key) { return MSG{target, message, key, 1, 0, {0, 0}}; }
};

TEST_F(DialogManager, ItemsComeFromTheTemplateWithIdsClassesTextsAndDialogUnitPositions)
{
    const lw::DialogTemplate* t = lw::FindDialogTemplate(nullptr, MAKEINTRESOURCEA(IDD_NAV));
    ASSERT_TRUE(t);
    Commands c;
    HWND dlg = Make(IDD_NAV, &c);
    ASSERT_TRUE(dlg);
    char cls[32];
    GetClassNameA(dlg, cls, sizeof cls);
    EXPECT_STREQ(cls, "#32770");
    char text[64];
    GetWindowTextA(dlg, text, sizeof text);
    EXPECT_STREQ(text, "Navigation");
    EXPECT_TRUE(GetWindowLongA(dlg, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);

    HFONT font = lw::DialogFont(dlg);
    ASSERT_TRUE(font);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(dlg, WM_GETFONT, 0, 0)), font);
    RECT client;
    GetClientRect(dlg, &client);
    // The size in units is put in the right and bottom fields with zeros before it, so
    // MapDialogRect turns it into the expected client size in pixels.
    RECT size{0, 0, t->cx, t->cy};
    MapDialogRect(dlg, &size);
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);
    EXPECT_GT(size.right, t->cx); // dialog units are smaller than pixels at 8 points

    // Children are walked in window order beside the template's list, so the loop also proves that
    // the items were made in the order of the template.
    HWND item = GetWindow(dlg, GW_CHILD);
    for (const lw::DialogControl& ctl : t->controls) {
        ASSERT_TRUE(item) << ctl.id;
        EXPECT_EQ(GetDlgCtrlID(item), ctl.id);
        EXPECT_EQ(GetDlgItem(dlg, ctl.id), item);
        GetClassNameA(item, cls, sizeof cls);
        EXPECT_EQ(cls, ctl.className);
        GetWindowTextA(item, text, sizeof text);
        EXPECT_EQ(text, ctl.text);
        // Position and size are converted each by itself, as the dialog manager does.
        RECT expected{ctl.x, ctl.y, ctl.cx, ctl.cy};
        MapDialogRect(dlg, &expected);
        RECT got;
        GetWindowRect(item, &got);
        // GetWindowRect answers in screen coordinates, while the template counts from the dialog's
        // client corner. Both corners are mapped as two points.
        MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&got), 2);
        // expected holds x, y, width and height and not two corners, so its right and bottom are
        // compared with the differences.
        EXPECT_EQ(got.left, expected.left) << ctl.id;
        EXPECT_EQ(got.top, expected.top) << ctl.id;
        EXPECT_EQ(got.right - got.left, expected.right) << ctl.id;
        EXPECT_EQ(got.bottom - got.top, expected.bottom) << ctl.id;
        EXPECT_EQ(lw::test::FontOf(item), font) << ctl.id;
        item = GetWindow(item, GW_HWNDNEXT);
    }
    // After the last control of the template no further child may follow.
    EXPECT_FALSE(item);

    // WM_INITDIALOG answered TRUE: the first tab stop has the focus with its text selected.
    HWND name = GetDlgItem(dlg, IDC_NAME);
    EXPECT_EQ(GetFocus(), name);
    EXPECT_TRUE(lw::test::TakeSelectAll(name));
    EXPECT_EQ(SendMessageA(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
    DestroyWindow(dlg);
}

TEST_F(DialogManager, AnItemThatCannotBeMadeFailsTheDialogUnlessNoFailCreate)
{
    // Cleared so that the code checked below comes from this attempt.
    SetLastError(0);
    EXPECT_EQ(Make(IDD_MISSING_CLASS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    // The same kind of failure with the style that allows it: item 3 is left out, and the rest of
    // the dialog, OK among it, is still made.
    HWND dlg = Make(IDD_NOFAIL);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(GetDlgItem(dlg, 3), nullptr);
    EXPECT_TRUE(GetDlgItem(dlg, IDOK));
    DestroyWindow(dlg);
    EXPECT_EQ(Make(4711), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_F(DialogManager, TabVisitsTheTabStopsInTemplateOrderAndSkipsDisabledOnes)
{
    HWND dlg = Make(IDD_NAV);
    ASSERT_TRUE(dlg);
    std::vector<int> order;
    // Seven steps lead through all tab stops and back to the name field, where the focus was at
    // the start.
    for (int i = 0; i < 7; ++i) {
        // The multi-line edit wants every key, Tab too: the test moves on from there itself.
        if (GetDlgCtrlID(GetFocus()) == IDC_NOTES) {
            MSG inNotes = Key(GetFocus(), WM_KEYDOWN, VK_TAB);
            EXPECT_FALSE(IsDialogMessageA(dlg, &inNotes));
            // With both parameters zero this moves to the next tab stop, the same step that Tab
            // would make.
            SendMessageA(dlg, WM_NEXTDLGCTL, 0, 0);
        } else {
            MSG m = Key(GetFocus(), WM_KEYDOWN, VK_TAB);
            EXPECT_TRUE(IsDialogMessageA(dlg, &m));
        }
        order.push_back(GetDlgCtrlID(GetFocus()));
    }
    std::vector<int> expected{IDC_COUNT, IDC_MODE_A, IDC_CHECK, IDC_NOTES, IDOK, IDCANCEL, IDC_NAME};
    EXPECT_EQ(order, expected);
    // TRUE asks for the previous item. The name field is the first stop, so the search wraps round
    // to Cancel.
    EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, IDC_NAME), TRUE), GetDlgItem(dlg, IDCANCEL));
    EnableWindow(GetDlgItem(dlg, IDC_CHECK), FALSE);
    // With the check box disabled the search from the radio button goes on to the notes; once
    // these are hidden as well, it reaches OK.
    EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, IDC_MODE_A), FALSE), GetDlgItem(dlg, IDC_NOTES));
    ShowWindow(GetDlgItem(dlg, IDC_NOTES), SW_HIDE);
    EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, IDC_MODE_A), FALSE), GetDlgItem(dlg, IDOK));
    DestroyWindow(dlg);
}

TEST_F(DialogManager, ArrowsMoveInsideTheGroupAndCheckAutomaticRadioButtons)
{
    HWND dlg = Make(IDD_NAV);
    ASSERT_TRUE(dlg);
    HWND a = GetDlgItem(dlg, IDC_MODE_A), b = GetDlgItem(dlg, IDC_MODE_B);
    SetFocus(a);
    MSG down = Key(a, WM_KEYDOWN, VK_DOWN);
    EXPECT_TRUE(IsDialogMessageA(dlg, &down));
    EXPECT_EQ(GetFocus(), b);
    // The arrow takes the check mark along with the focus, and A loses it.
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_MODE_B), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_MODE_A), BST_UNCHECKED);
    // C is disabled: down from B wraps to A, the group's first; up from A wraps to B.
    down.hwnd = b;
    IsDialogMessageA(dlg, &down);
    EXPECT_EQ(GetFocus(), a);
    MSG up = Key(a, WM_KEYDOWN, VK_UP);
    IsDialogMessageA(dlg, &up);
    EXPECT_EQ(GetFocus(), b);
    // The check box and the notes edit are in one group, so the step between them does not depend
    // on the radio buttons.
    EXPECT_EQ(GetNextDlgGroupItem(dlg, GetDlgItem(dlg, IDC_CHECK), FALSE), GetDlgItem(dlg, IDC_NOTES));
    DestroyWindow(dlg);
}

TEST_F(DialogManager, EnterPressesTheFocusedOrDefaultButtonAndEscapeCancels)
{
    Commands c;
    // endOnCommand stays false, so the dialog outlives its commands and c collects them all.
    HWND dlg = Make(IDD_NAV, &c);
    ASSERT_TRUE(dlg);
    HWND name = GetDlgItem(dlg, IDC_NAME);
    MSG enter = Key(name, WM_KEYDOWN, VK_RETURN);
    EXPECT_TRUE(IsDialogMessageA(dlg, &enter));
    SetFocus(GetDlgItem(dlg, IDCANCEL));
    enter.hwnd = GetFocus();
    IsDialogMessageA(dlg, &enter);
    SetFocus(name);
    // Makes the check box's id the default, so the next Enter in the edit must give that id in
    // place of IDOK.
    SendMessageA(dlg, DM_SETDEFID, IDC_CHECK, 0);
    enter.hwnd = name;
    IsDialogMessageA(dlg, &enter);
    MSG escape = Key(name, WM_KEYDOWN, VK_ESCAPE);
    EXPECT_TRUE(IsDialogMessageA(dlg, &escape));
    EnableWindow(GetDlgItem(dlg, IDCANCEL), FALSE);
    IsDialogMessageA(dlg, &escape);
    // In order: Enter in the edit gives the default OK, Enter on the focused Cancel gives Cancel,
    // Enter after the change gives the new default, and Escape gives Cancel. The second Escape
    // adds nothing, because Cancel is disabled by then.
    std::vector<int> expected{IDOK, IDCANCEL, IDC_CHECK, IDCANCEL};
    EXPECT_EQ(c.ids, expected);
    // The multi-line edit keeps Enter and Escape; a message of another window is not the dialog's.
    MSG inNotes = Key(GetDlgItem(dlg, IDC_NOTES), WM_KEYDOWN, VK_RETURN);
    EXPECT_FALSE(IsDialogMessageA(dlg, &inNotes));
    lw::test::Probe probe;
    HWND other = lw::test::CreateProbe(&probe, WS_POPUP, 0, 0, 10, 10);
    MSG foreign = Key(other, WM_KEYDOWN, VK_RETURN);
    EXPECT_FALSE(IsDialogMessageA(dlg, &foreign));
    DestroyWindow(other);
    DestroyWindow(dlg);
}

TEST_F(DialogManager, MnemonicsFocusTheItemAfterALabelAndClickButtons)
{
    Commands c;
    HWND dlg = Make(IDD_NAV, &c);
    ASSERT_TRUE(dlg);
    // Starts away from the name field, so that the mnemonic has to move the focus there.
    SetFocus(GetDlgItem(dlg, IDOK));
    MSG alt = Key(GetFocus(), WM_SYSCHAR, 'n');
    EXPECT_TRUE(IsDialogMessageA(dlg, &alt));
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_NAME));
    alt = Key(GetFocus(), WM_SYSCHAR, 'H');
    EXPECT_TRUE(IsDialogMessageA(dlg, &alt));
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_CHECK));
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_CHECK), BST_CHECKED);
    // The mnemonic of a button works as a click and sends its command. The one of the label before
    // it moved the focus and left no command behind.
    EXPECT_EQ(c.ids, std::vector<int>{IDC_CHECK});
    // A plain character is a mnemonic only where the focus does not want characters.
    MSG plain = Key(GetFocus(), WM_CHAR, 'b');
    EXPECT_TRUE(IsDialogMessageA(dlg, &plain));
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_MODE_B));
    // The same kind of message aimed at the edit is not taken, as the character belongs to its
    // text.
    plain = Key(GetDlgItem(dlg, IDC_NAME), WM_CHAR, 'a');
    EXPECT_FALSE(IsDialogMessageA(dlg, &plain));
    // No item has this mnemonic, so the message is left to the caller.
    alt = Key(GetFocus(), WM_SYSCHAR, 'z');
    EXPECT_FALSE(IsDialogMessageA(dlg, &alt));
    DestroyWindow(dlg);
}

TEST_F(DialogManager, ModalRunDisablesTheOwnerAndReturnsTheEndCode)
{
    lw::test::Probe probe;
    HWND owner = lw::test::CreateProbe(&probe, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    // This child is passed as the parent of the modal run. The window to be disabled is the
    // top-level one it lies in, not the child itself.
    HWND child = lw::test::CreateProbe(&probe, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, owner, 7);
    Commands c;
    c.owner = owner;
    c.endOnCommand = true;
    c.postInInit = true;
    INT_PTR r = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_NAV), child, RecordingProc,
                                reinterpret_cast<LPARAM>(&c));
    // The 42 was posted during initialisation, taken by the modal loop and given to EndDialog as
    // its id.
    EXPECT_EQ(r, 42);
    EXPECT_FALSE(c.ownerEnabledInInit);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // The dialog is destroyed when the run ends, not just hidden.
    EXPECT_FALSE(FindWindowA("#32770", "Navigation"));

    // Ended while it was made: no loop, never shown.
    Commands early;
    early.endInInit = 5;
    early.owner = owner;
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_NAV), owner, RecordingProc,
                              reinterpret_cast<LPARAM>(&early)),
              5);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // With no such template the call gives -1 and leaves the owner enabled.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(4711), owner, RecordingProc, 0), -1);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

// Two presses queued at once, as a hurried user or a second automatic answer makes them: the first
// ends the dialog, the second never reaches it (nor overrides its answer).
TEST_F(DialogManager, ACommandQueuedBehindTheOneThatEndsAModalDialogDoesNotReachIt)
{
    Commands c;
    c.endOnCommand = true;
    c.postInInit = true;
    c.postTwiceInInit = true;
    const INT_PTR r = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_NAV), nullptr, RecordingProc,
                                      reinterpret_cast<LPARAM>(&c));
    EXPECT_EQ(r, 42);
    // 42 and 43 were both queued before the loop began, yet the dialog got only the first, and the
    // result stayed 42.
    EXPECT_EQ(c.ids, std::vector<int>{42});
    // The queue outside goes on: the second press finds no dialog any more.
    lw::test::PumpFor(50);
    EXPECT_EQ(c.ids, std::vector<int>{42});
}

TEST_F(DialogManager, EscapeFromTheQueueEndsAModalDialog)
{
    Commands c;
    c.endOnCommand = true;
    bool posted = false;
    // Once the dialog runs, Escape comes to the focused item through the thread's queue.
    QTimer::singleShot(0, [&] { posted = PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1); });
    INT_PTR r = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_NAV), nullptr, RecordingProc,
                                reinterpret_cast<LPARAM>(&c));
    EXPECT_TRUE(posted);
    // Escape became the command IDCANCEL, which the procedure used as the end code. The modal loop
    // thus hands queued keys to the dialog handling.
    EXPECT_EQ(r, IDCANCEL);
}

TEST_F(DialogManager, CentredAndChildDialogs)
{
    HWND centred = Make(IDD_CENTER);
    ASSERT_TRUE(centred);
    RECT r;
    GetWindowRect(centred, &r);
    int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    // The middle of the window is compared with the middle of the screen, with a margin of 40
    // pixels across and 60 down.
    EXPECT_NEAR((r.left + r.right) / 2, cx / 2, 40);
    EXPECT_NEAR((r.top + r.bottom) / 2, cy / 2, 60);
    DestroyWindow(centred);

    HWND dlg = Make(IDD_NAV);
    HWND inner = Make(IDD_CHILD, nullptr, dlg);
    ASSERT_TRUE(inner);
    EXPECT_TRUE(GetWindowLongA(inner, GWL_STYLE) & WS_CHILD);
    EXPECT_TRUE(GetWindowLongA(inner, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    // The child dialog's items follow the parent's own in tab order.
    EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, IDCANCEL), FALSE), GetDlgItem(inner, IDC_INNER));
    // After the last item of the inner dialog the order wraps to the first of the outer one, so
    // both form one ring.
    EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(inner, IDC_INNER), FALSE), GetDlgItem(dlg, IDC_NAME));
    DestroyWindow(dlg);
}

} // namespace

// Makes a dialog from a template built in memory and moves the default mark to a button and away
// again. The mark is part of the button's style, which also holds its layout bits, and these must
// come through both changes.
TEST_F(DialogManager, TheDefaultButtonChangesOnlyAButtonsType)
{
    lw::DialogTemplate t;
    t.style = WS_POPUP | DS_SETFONT;
    t.fontName = "MS Shell Dlg";
    t.fontSize = 8;
    t.cx = 120;
    t.cy = 60;
    lw::DialogControl ok;
    ok.id = IDOK;
    ok.className = "Button";
    ok.text = "OK";
    ok.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
    ok.x = 5;
    ok.y = 5;
    ok.cx = 50;
    ok.cy = 14;
    // Copied from ok, so it keeps y = 5 and the width of 50; the fields set below are those that
    // differ.
    lw::DialogControl multi = ok;
    multi.id = 10;
    multi.text = "Select\nby\nMouse";
    multi.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE | BS_LEFT;
    multi.x = 60;
    multi.cy = 40;
    t.controls = {ok, multi};
    // The creation parameter is 0, so RecordingProc works without a Commands here.
    HWND dlg = CreateDialogIndirectParamA(nullptr, &t, nullptr, RecordingProc, 0);
    ASSERT_TRUE(dlg);
    HWND button = GetDlgItem(dlg, 10);
    // Reads the style anew at each call, as every DM_SETDEFID may change it.
    auto style = [&] { return static_cast<DWORD>(GetWindowLongA(button, GWL_STYLE)); };
    SendMessageA(dlg, DM_SETDEFID, 10, 0);
    // BS_TYPEMASK cuts out the button type, which has to be compared as one value; the layout bits
    // lie outside it and are checked on their own.
    EXPECT_EQ(style() & BS_TYPEMASK, static_cast<DWORD>(BS_DEFPUSHBUTTON));
    EXPECT_EQ(style() & (BS_MULTILINE | BS_LEFT), static_cast<DWORD>(BS_MULTILINE | BS_LEFT));
    // With OK the default again, the button must fall back to a plain push button and keep its
    // lines and alignment.
    SendMessageA(dlg, DM_SETDEFID, IDOK, 0);
    EXPECT_EQ(style() & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON));
    EXPECT_EQ(style() & (BS_MULTILINE | BS_LEFT), static_cast<DWORD>(BS_MULTILINE | BS_LEFT));
    DestroyWindow(dlg);
}
