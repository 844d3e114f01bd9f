// "Button": clicks through the gate, automatic check boxes and radio groups, keys, states and
// owner drawing.

#include "CtlTests.h"

#include "gdi/gdi.h"

#include <gtest/gtest.h>

using lw::test::Click;
using lw::test::Mouse;
using lw::test::Parent;

TEST(CtlButton, AClickChecksAnAutoCheckBoxBeforeTellingTheParent)
{
    Parent parent;
    HWND box = parent.Make("Button", "Check", BS_AUTOCHECKBOX, 10, 10, 100, 20, 7);
    // No check state has the value 99, so it would show that BN_CLICKED never came.
    UINT checkSeen = 99;
    // Reads the check from inside the notification, where a dialog would read it. Returning
    // nullopt gives the message no answer of its own.
    parent.probe.handler = [&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED)
            checkSeen = static_cast<UINT>(SendMessageA(box, BM_GETCHECK, 0, 0));
        return std::nullopt;
    };
    Mouse(box, QEvent::MouseButtonPress, 5, 5);
    // Masked, because BM_GETSTATE also returns the check and focus bits in the same value.
    EXPECT_EQ(SendMessageA(box, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
    EXPECT_EQ(GetFocus(), box);
    Mouse(box, QEvent::MouseButtonRelease, 5, 5);
    EXPECT_EQ(checkSeen, BST_CHECKED);
    EXPECT_EQ(parent.Commands(7), std::vector<UINT>{BN_CLICKED});
    EXPECT_EQ(SendMessageA(box, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    // The second click starts from a checked box and must clear it.
    Click(box, 5, 5);
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST(CtlButton, ReleasingOutsideTheButtonIsNoClick)
{
    Parent parent;
    HWND button = parent.Make("Button", "Push", BS_PUSHBUTTON, 10, 10, 80, 24, 3);
    Mouse(button, QEvent::MouseButtonPress, 10, 10);
    // The x of 200 lies past the button's width of 80. The button still gets the move, since the
    // press captured the mouse, and follows it: raised outside, pushed again inside.
    Mouse(button, QEvent::MouseMove, 200, 10);
    EXPECT_EQ(SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED, 0) << "raised again off the button";
    Mouse(button, QEvent::MouseMove, 10, 10);
    EXPECT_EQ(SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
    Mouse(button, QEvent::MouseMove, 200, 10);
    Mouse(button, QEvent::MouseButtonRelease, 200, 10);
    EXPECT_TRUE(parent.Commands(3).empty());
    // The capture has to end with the release even when no click comes of it, or later mouse input
    // would still go to this button.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST(CtlButton, TheSpaceBarClicksTheFocusedButton)
{
    Parent parent;
    HWND button = parent.Make("Button", "Push", BS_PUSHBUTTON, 10, 10, 80, 24, 3);
    SetFocus(button);
    lw::test::Key(button, Qt::Key_Space, " ");
    EXPECT_EQ(parent.Commands(3), std::vector<UINT>{BN_CLICKED});
}

TEST(CtlButton, AutoRadioButtonsKeepOneCheckedInTheirGroup)
{
    Parent parent;
    // WS_GROUP opens a group that lasts until the next control with that style, so a, b and c
    // belong together and the fourth button starts its own.
    HWND a = parent.Make("Button", "A", BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 80, 20, 11);
    HWND b = parent.Make("Button", "B", BS_AUTORADIOBUTTON, 10, 30, 80, 20, 12);
    HWND c = parent.Make("Button", "C", BS_AUTORADIOBUTTON, 10, 50, 80, 20, 13);
    HWND other = parent.Make("Button", "Other group", BS_AUTORADIOBUTTON | WS_GROUP, 10, 70, 80, 20, 14);
    // Both groups start with a checked button, so the click on b must clear a and leave the other
    // group alone.
    SendMessageA(a, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageA(other, BM_SETCHECK, BST_CHECKED, 0);
    Click(b, 4, 4);
    EXPECT_EQ(SendMessageA(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(c, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageA(other, BM_GETCHECK, 0, 0), BST_CHECKED) << "another group";
    EXPECT_TRUE(GetWindowLongA(b, GWL_STYLE) & WS_TABSTOP) << "the checked button is the group's tab stop";
    EXPECT_FALSE(GetWindowLongA(a, GWL_STYLE) & WS_TABSTOP);
    EXPECT_EQ(parent.Commands(12), std::vector<UINT>{BN_CLICKED});
    // A radio button that the program or a window's activation focuses keeps the choice.
    SetFocus(c);
    EXPECT_EQ(SendMessageA(c, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    // The focus goes back to b, so that the next SetFocus(c) is a real change of focus.
    SetFocus(b);
    // A radio button that gets the focus from the keyboard is selected.
    QWidget* w = lw::WidgetOfWindow(b);
    // Tab is pressed at b and not released until c has the focus. The key being down is the
    // difference from the plain SetFocus(c) above, which left the choice at b.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &down);
    SetFocus(c);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &up);
    EXPECT_EQ(SendMessageA(c, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST(CtlButton, ThreeStateBoxesCycleAndPushButtonsKeepNoCheck)
{
    Parent parent;
    HWND tri = parent.Make("Button", "Three", BS_AUTO3STATE, 10, 10, 80, 20, 1);
    std::vector<LRESULT> seen;
    for (int i = 0; i < 3; ++i) {
        SendMessageA(tri, BM_CLICK, 0, 0);
        seen.push_back(SendMessageA(tri, BM_GETCHECK, 0, 0));
    }
    // Starting unchecked, the three clicks give checked, indeterminate and unchecked again.
    EXPECT_EQ(seen, (std::vector<LRESULT>{BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}));
    HWND two = parent.Make("Button", "Two", BS_CHECKBOX, 10, 30, 80, 20, 2);
    SendMessageA(two, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageA(two, BM_GETCHECK, 0, 0), BST_UNCHECKED)
        << "BS_CHECKBOX leaves the check to its owner";
    EXPECT_EQ(parent.Commands(2), std::vector<UINT>{BN_CLICKED});
    HWND push = parent.Make("Button", "Push", BS_PUSHBUTTON, 10, 50, 80, 20, 3);
    // A push button has no check to set: the message is accepted and the state read back stays
    // unchecked.
    SendMessageA(push, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageA(push, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EnableWindow(push, FALSE);
    SendMessageA(push, BM_CLICK, 0, 0);
    EXPECT_TRUE(parent.Commands(3).empty()) << "a disabled button does not click";
}

TEST(CtlButton, BmClickChangesAnAutomaticCheckBeforeTellingTheParent)
{
    struct Case {
        DWORD style;
        LRESULT before;
        LRESULT after;
    };
    // Each row gives a style, the check before the click and the check expected after it. The last
    // row is the counterpart: BS_CHECKBOX is not automatic and stays as it was.
    const Case cases[] = {{BS_AUTOCHECKBOX, BST_UNCHECKED, BST_CHECKED},
                          {BS_AUTOCHECKBOX, BST_CHECKED, BST_UNCHECKED},
                          {BS_AUTO3STATE, BST_CHECKED, BST_INDETERMINATE},
                          {BS_AUTORADIOBUTTON, BST_UNCHECKED, BST_CHECKED},
                          {BS_CHECKBOX, BST_UNCHECKED, BST_UNCHECKED}};
    for (const Case& c : cases) {
        // A fresh parent for each case, as the handler below captures this case's locals by
        // reference.
        Parent parent;
        HWND button = parent.Make("Button", "Box", c.style | WS_GROUP, 10, 10, 100, 20, 7);
        SendMessageA(button, BM_SETCHECK, static_cast<WPARAM>(c.before), 0);
        // Stays at -1 if BN_CLICKED never comes, which none of the expected values equals.
        LRESULT seen = -1;
        parent.probe.handler = [&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
            if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED)
                seen = SendMessageA(button, BM_GETCHECK, 0, 0);
            return std::nullopt;
        };
        SendMessageA(button, BM_CLICK, 0, 0);
        // The check seen within the notification must be the final one already: for BS_AUTO3STATE
        // from checked that is indeterminate, not the old value.
        EXPECT_EQ(seen, c.after) << "style " << c.style << " from " << c.before;
        EXPECT_EQ(SendMessageA(button, BM_GETCHECK, 0, 0), c.after);
        EXPECT_EQ(SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED, 0) << "raised again";
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

// An owner-drawn check box that keeps its own check and turns it on the left button's release,
// as a shaded dialog button does.
struct OwnCheck {
    // A window procedure is a plain function without an object, so its state is static. It
    // outlives the test, which therefore resets check and mouse before use.
    static inline WNDPROC chained = nullptr;
    static inline LRESULT check = BST_UNCHECKED;
    static inline std::vector<UINT> mouse;
    static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        switch (m) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP: {
            mouse.push_back(m);
            RECT r{};
            GetClientRect(h, &r);
            POINT pt{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
            // The check turns before the message goes on to the chained procedure. The button's
            // own handling of the release sends BN_CLICKED, and the parent must then read the new
            // value.
            if (m == WM_LBUTTONUP && PtInRect(&r, pt))
                check = check ? BST_UNCHECKED : BST_CHECKED;
            break;
        }
        // Answered here without chaining, because the check is kept in this struct and not in the
        // button.
        case BM_GETCHECK:
            return check;
        default:
            break;
        }
        return CallWindowProcA(chained, h, m, w, l);
    }
};

TEST(CtlButton, BmClickReachesASubclassAsAPressAndReleaseOfTheLeftButton)
{
    Parent parent;
    HWND box = parent.Make("Button", "Own", BS_OWNERDRAW, 10, 10, 100, 20, 7);
    OwnCheck::check = BST_UNCHECKED;
    OwnCheck::mouse.clear();
    // The call returns the procedure it replaces, which Proc needs to hand messages on and the
    // test needs to restore at its end.
    OwnCheck::chained = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OwnCheck::Proc)));
    LRESULT seen = -1;
    parent.probe.handler = [&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED)
            seen = SendMessageA(box, BM_GETCHECK, 0, 0);
        return std::nullopt;
    };
    SendMessageA(box, BM_CLICK, 0, 0);
    // BM_CLICK must arrive as real mouse messages: a subclass that turns its check on WM_LBUTTONUP
    // would otherwise miss the click.
    EXPECT_EQ(OwnCheck::mouse, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    EXPECT_EQ(seen, BST_CHECKED) << "the parent reads the new check";
    EXPECT_EQ(parent.Commands(7), std::vector<UINT>{BN_CLICKED});
    EnableWindow(box, FALSE);
    // Emptied, so that what is found afterwards can come only from the click on the disabled
    // button.
    OwnCheck::mouse.clear();
    parent.Clear();
    SendMessageA(box, BM_CLICK, 0, 0);
    EXPECT_TRUE(OwnCheck::mouse.empty()) << "a disabled button ignores the click";
    EXPECT_TRUE(parent.Commands(7).empty());
    EXPECT_EQ(OwnCheck::check, BST_CHECKED);
    // The button gets its own procedure back before the parent and its windows go.
    SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OwnCheck::chained));
}

TEST(CtlButton, DialogCodesTellTheKinds)
{
    struct Case {
        DWORD style;
        LRESULT code;
    };
    // The codes by which a dialog tells its buttons apart, for instance to find the default one. A
    // group box answers as static, and an owner-drawn button as a button with no push or default
    // bit.
    const Case cases[] = {{BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
                          {BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
                          {BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
                          {BS_AUTOCHECKBOX, DLGC_BUTTON},
                          {BS_GROUPBOX, DLGC_STATIC},
                          {BS_OWNERDRAW, DLGC_BUTTON}};
    Parent parent;
    for (const Case& c : cases) {
        HWND b = parent.Make("Button", "x", c.style, 0, 0, 50, 20);
        EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), c.code) << c.style;
    }
    HWND b = parent.Make("Button", "x", BS_PUSHBUTTON, 0, 0, 50, 20);
    // The code follows the current style, not the one given at creation, so a dialog can move the
    // default button at run time.
    SendMessageA(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
}

TEST(CtlButton, OwnerDrawnButtonsAskTheParentToDraw)
{
    Parent parent;
    std::vector<DRAWITEMSTRUCT> draws;
    parent.probe.handler = [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        if (m == WM_DRAWITEM) {
            // Copied, since the structure belongs to the sender and is valid just while the
            // message is handled.
            draws.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
            return TRUE;
        }
        return std::nullopt;
    };
    HWND b = parent.Make("Button", "Owner", BS_OWNERDRAW, 10, 10, 60, 20, 42);
    // Makes the pending paint happen now. How many draws come is left open, hence the checks on
    // the last one.
    UpdateWindow(b);
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().CtlType, ODT_BUTTON);
    EXPECT_EQ(draws.back().CtlID, 42u);
    EXPECT_EQ(draws.back().hwndItem, b);
    EXPECT_EQ(draws.back().rcItem.right, 60);
    EXPECT_EQ(draws.back().itemState & ODS_SELECTED, 0u);
    // Pushes the button without a mouse. The redraw must carry both the new state and ODA_SELECT
    // as its reason.
    SendMessageA(b, BM_SETSTATE, TRUE, 0);
    UpdateWindow(b);
    EXPECT_EQ(draws.back().itemState & ODS_SELECTED, ODS_SELECTED);
    EXPECT_EQ(draws.back().itemAction, ODA_SELECT);
}

TEST(CtlButton, ImagesAreKeptAndReturned)
{
    Parent parent;
    HWND b = parent.Make("Button", "", BS_PUSHBUTTON | BS_BITMAP, 10, 10, 60, 20);
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 32, nullptr);
    // The answer is the image set before, here none.
    EXPECT_EQ(SendMessageA(b, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)), 0);
    EXPECT_EQ(SendMessageA(b, BM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bitmap));
    // Paints once with the image in place; the test passes if that goes through.
    UpdateWindow(b);
    // The window goes first: the bitmap belongs to the caller, and a button still showing it must
    // not outlive it.
    DestroyWindow(b);
    DeleteObject(bitmap);
}
