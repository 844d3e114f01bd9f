// The standard controls inside a dialog made from a template: dialog units and the dialog font,
// keyboard navigation over their dialog codes, and how the whole looks (with QZ_UI_DUMP=<folder>
// the picture is written there as dialog.png).

#include "CtlTests.h"

#include "gdi/gdi.h"
#include "mfc/windlg.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{

// Positions and sizes are in dialog units, not pixels. WS_CHILD and WS_VISIBLE are added here, so
// a table entry names just the styles that set its control apart.
lw::DialogControl Item(int id, const char* cls, const char* text, DWORD style, int x, int y, int cx, int cy,
                       DWORD ex = 0)
{
    lw::DialogControl c;
    c.id = id;
    c.className = cls;
    c.text = text;
    c.style = WS_CHILD | WS_VISIBLE | style;
    c.exStyle = ex;
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    return c;
}

// TRUE for WM_INITDIALOG lets the dialog manager put the focus on the first tab stop; FALSE leaves
// every other message to the default dialog handling.
INT_PTR DialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// The order of the controls matters: it is the tab order, it bounds the groups and it finds the
// buddy. The up-down control 12 must follow edit 11, because UDS_AUTOBUDDY takes the window before
// it. WS_GROUP on 14 opens the radio group and WS_GROUP on 17 closes it, so the arrow keys stay
// within 14, 15 and 16.
lw::DialogTemplate Template()
{
    lw::DialogTemplate t;
    // DS_SETFONT makes the font name and size below count; the size of a dialog unit follows from
    // that font.
    t.style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.x = 0;
    t.y = 0;
    t.cx = 220;
    t.cy = 130;
    t.caption = "Resample";
    t.fontName = "MS Shell Dlg";
    t.fontSize = 8;
    t.controls = {
        Item(10, "Static", "&Width:", SS_LEFT, 7, 9, 30, 8),
        Item(11, "Edit", "512", ES_AUTOHSCROLL | ES_NUMBER | WS_TABSTOP, 40, 7, 50, 14, WS_EX_CLIENTEDGE),
        Item(12, "msctls_updown32", "", UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0,
             0, 10, 14),
        Item(13, "Button", "Method", BS_GROUPBOX, 7, 26, 100, 50),
        Item(14, "Button", "&Nearest", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 38, 80, 10),
        Item(15, "Button", "&Bilinear", BS_AUTORADIOBUTTON, 14, 50, 80, 10),
        Item(16, "Button", "Bi&cubic", BS_AUTORADIOBUTTON, 14, 62, 80, 10),
        Item(17, "Button", "&Keep aspect ratio", BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 115, 9, 95, 10),
        Item(18, "ComboBox", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 115, 26, 95, 80),
        Item(19, "ListBox", "", LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP, 115, 44, 95, 40, WS_EX_CLIENTEDGE),
        Item(IDOK, "Button", "OK", BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 106, 109, 50, 14),
        Item(IDCANCEL, "Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 163, 109, 50, 14),
    };
    return t;
}

// Hands a key press straight to the dialog manager without a message queue. The message goes to
// whichever window has the focus at the call, so the focus must already be inside the dialog. The
// result tells whether the dialog manager took the key.
BOOL Navigate(HWND dialog, UINT vk, bool shift = false)
{
    MSG msg{GetFocus(), WM_KEYDOWN, vk, 1, 0, POINT{0, 0}};
    (void)shift;
    return IsDialogMessageA(dialog, &msg);
}

// What the dialog of an owner-drawn button was told: its drawings and commands.
struct OwnerDrawLog {
    // Copies, because the structure behind lParam is good only while WM_DRAWITEM is handled. The
    // hDC in a copy must not be used later; the plain fields may be.
    std::vector<DRAWITEMSTRUCT> draws;
    std::vector<int> commands;
};

// The log arrives as the creation parameter and is kept in DWLP_USER, so the caller's OwnerDrawLog
// must outlive the dialog. Messages sent before WM_INITDIALOG find a null pointer there and fall
// through to default handling.
INT_PTR OwnerDrawProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        return TRUE;
    }
    auto* log = reinterpret_cast<OwnerDrawLog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (!log)
        return FALSE;
    if (message == WM_DRAWITEM) {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        log->draws.push_back(*dis);
        RECT r = dis->rcItem;
        FillRect(dis->hDC, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        // The fill covers the whole item, so the focus rectangle has to come after it, three
        // pixels inside the edge.
        if (dis->itemState & ODS_FOCUS) {
            InflateRect(&r, -3, -3);
            DrawFocusRect(dis->hDC, &r);
        }
        return TRUE;
    }
    // The high word of wParam is the notification code and the low word the control id. BN_CLICKED
    // is 0, which keeps the edit's EN_ notifications out of the log.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        log->commands.push_back(LOWORD(wParam));
        // For a modeless dialog EndDialog just hides the window; the creator still has to destroy
        // it.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
            EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// The button types are numbers in the low four bits, not flags. BS_OWNERDRAW is 11 and
// BS_DEFPUSHBUTTON is 1, so a test for the default bit would match both; mask first, then compare
// for equality.
DWORD ButtonType(HWND dialog, int id)
{
    return static_cast<DWORD>(GetWindowLongA(GetDlgItem(dialog, id), GWL_STYLE)) & BS_TYPEMASK;
}

} // namespace

TEST(CtlDialog, OwnerDrawnButtonsStayOwnerDrawnAndEnterPressesTheDefault)
{
    // Keeps the style, size and font of the shared template and swaps in its own caption and
    // controls.
    lw::DialogTemplate t = Template();
    t.caption = "Curve";
    t.controls = {
        Item(11, "Edit", "1.0", ES_AUTOHSCROLL | WS_TABSTOP, 7, 7, 50, 14, WS_EX_CLIENTEDGE),
        Item(20, "Button", "&Curve", BS_OWNERDRAW | WS_TABSTOP, 7, 26, 100, 60),
        Item(IDOK, "Button", "OK", BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 106, 109, 50, 14),
        Item(IDCANCEL, "Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 163, 109, 50, 14),
    };
    OwnerDrawLog log;
    HWND dialog =
        CreateDialogIndirectParamA(nullptr, &t, nullptr, &OwnerDrawProc, reinterpret_cast<LPARAM>(&log));
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    HWND curve = GetDlgItem(dialog, 20);
    ASSERT_EQ(GetFocus(), GetDlgItem(dialog, 11));

    // Round the tab order twice: onto the owner-drawn button, the push buttons and back.
    const int order[] = {20, IDOK, IDCANCEL, 11, 20};
    // The last stop is 20 on purpose: the focus state and the Enter key checked further down both
    // need the focus on the owner-drawn button.
    for (int id : order) {
        ASSERT_TRUE(Navigate(dialog, VK_TAB));
        ASSERT_EQ(GetFocus(), GetDlgItem(dialog, id));
        EXPECT_EQ(ButtonType(dialog, 20), BS_OWNERDRAW) << "focus on " << id;
        // A push button with the focus becomes the default. Cancel therefore takes the role from
        // OK while it has the focus, and OK gets it back when the focus moves to the edit or to
        // button 20.
        EXPECT_EQ(ButtonType(dialog, IDOK), id == IDCANCEL ? BS_PUSHBUTTON : BS_DEFPUSHBUTTON)
            << "focus on " << id;
        EXPECT_EQ(ButtonType(dialog, IDCANCEL), id == IDCANCEL ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)
            << "focus on " << id;
    }
    // Naming the owner-drawn button as the default changes nothing of its kind.
    SendMessageA(dialog, DM_SETDEFID, 20, 0);
    EXPECT_EQ(ButtonType(dialog, 20), BS_OWNERDRAW);
    // Makes OK the default again, which the Enter key below relies on.
    SendMessageA(dialog, DM_SETDEFID, IDOK, 0);
    EXPECT_EQ(ButtonType(dialog, IDOK), BS_DEFPUSHBUTTON);

    // Drops the drawings made while showing and tabbing, so that what is found next comes from
    // this repaint. UpdateWindow paints at once, without a message loop.
    log.draws.clear();
    InvalidateRect(curve, nullptr, TRUE);
    UpdateWindow(curve);
    ASSERT_FALSE(log.draws.empty()) << "the owner-drawn button still asks its dialog to draw it";
    EXPECT_EQ(log.draws.back().CtlID, 20u);
    EXPECT_EQ(log.draws.back().itemState & ODS_FOCUS, ODS_FOCUS);
    if (const char* dump = std::getenv("QZ_UI_DUMP")) {
        QImage image = lw::WidgetOfWindow(dialog)->grab().toImage();
        EXPECT_TRUE(image.save(QString::fromUtf8(dump) + "/ownerdraw-dialog.png"));
    }

    // Enter with the focus on the owner-drawn button presses the default push button.
    EXPECT_TRUE(Navigate(dialog, VK_RETURN));
    // A single entry also shows that tabbing across the buttons clicked none of them.
    EXPECT_EQ(log.commands, std::vector<int>{IDOK});
    EXPECT_FALSE(IsWindowVisible(dialog)) << "ended";
    DestroyWindow(dialog);
}

TEST(CtlDialog, ControlsFromATemplateNavigateAndLookClassic)
{
    lw::DialogTemplate t = Template();
    HWND dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, &DialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    HWND edit = GetDlgItem(dialog, 11);
    HWND spin = GetDlgItem(dialog, 12);
    HWND combo = GetDlgItem(dialog, 18);
    HWND list = GetDlgItem(dialog, 19);
    ASSERT_TRUE(edit && spin && combo && list);
    // No UDM_SETBUDDY was sent: the up-down control found the edit through UDS_AUTOBUDDY.
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(spin, UDM_GETBUDDY, 0, 0)), edit);
    EXPECT_EQ(lw::test::TextOf(edit), "512") << "the buddy keeps its text";
    // The range comes before the position is read, since an up-down control starts with 0 to 100
    // and 512 lies outside that. The position is then taken from the buddy's text.
    SendMessageA(spin, UDM_SETRANGE32, 1, 4096);
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 512);
    EXPECT_NE(SendMessageA(edit, WM_GETFONT, 0, 0), 0) << "the dialog gave its font";
    for (const char* s : {"Image size", "Screen size", "Custom"})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    for (const char* s : {"Channel 1", "Channel 2", "Channel 3", "Channel 4"})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    // Tab enters a radio group at its checked button, so this decides where the first Tab below
    // lands.
    CheckDlgButton(dialog, 14, BST_CHECKED);
    CheckDlgButton(dialog, 17, BST_CHECKED);
    ShowWindow(dialog, SW_SHOW);

    // Tab goes from the edit to the checked radio button, then to the check box.
    SetFocus(edit);
    EXPECT_TRUE(Navigate(dialog, VK_TAB));
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 14));
    // The arrows move in the radio group, and the radio button reached is checked.
    EXPECT_TRUE(Navigate(dialog, VK_DOWN));
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 15));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 15), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 14), BST_UNCHECKED);
    EXPECT_TRUE(Navigate(dialog, VK_TAB));
    // Button 16 is passed over: Tab leaves the group and stops at 17, the next tab stop.
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 17));

    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    QImage image = lw::WidgetOfWindow(dialog)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Four horizontal units make one average character width. At 6 pixels the 220 units give 220 *
    // 6 / 4 = 330 pixels; at 5 they would give 275 and fail.
    EXPECT_GT(image.width(), 300);
    if (const char* dump = std::getenv("QZ_UI_DUMP")) {
        EXPECT_TRUE(image.save(QString::fromUtf8(dump) + "/dialog.png"));
    }
    DestroyWindow(dialog);
}
