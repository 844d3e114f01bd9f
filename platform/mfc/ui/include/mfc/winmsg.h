/*
 * Gives senders of messages and window procedures one shared vocabulary. A procedure switches on
 * the message number, then reads wParam and lParam through the code group or the record that
 * belongs to that message. A code therefore means something only together with its message:
 * SIZE_RESTORED, SB_LINEUP and BN_CLICKED are all 0. The constexpr helpers at the end split and
 * build the two parameters and must mirror each other in word order and sign. Nothing here holds
 * state, but both sides rely on the exact values and on the field order of the records.
 */
#pragma once
// Window message numbers, the codes that travel with them, and the records they point to.
// WM_NULL, WM_QUIT, WM_COMMAND, WM_TIMER, WM_USER and WM_APP come with the message queues.

#include "win32/message.h"
#include "win32/types.h"

// --- Window messages ---
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_QUERYOPEN = 0x0013;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_ENDSESSION = 0x0016;
constexpr UINT WM_SHOWWINDOW = 0x0018;
// Reflected to the control it becomes WM_REFLECT_BASE + WM_CTLCOLOR = 0xBC19.
constexpr UINT WM_CTLCOLOR = 0x0019; // the framework's one number for the WM_CTLCOLOR* family
constexpr UINT WM_SETTINGCHANGE = 0x001A;
// Same number as WM_SETTINGCHANGE, so one switch cannot have a case for both names.
constexpr UINT WM_WININICHANGE = 0x001A;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_CHILDACTIVATE = 0x0022;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_DELETEITEM = 0x002D;
constexpr UINT WM_VKEYTOITEM = 0x002E;
constexpr UINT WM_CHARTOITEM = 0x002F;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_COMPAREITEM = 0x0039;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_STYLECHANGING = 0x007C;
constexpr UINT WM_STYLECHANGED = 0x007D;
constexpr UINT WM_DISPLAYCHANGE = 0x007E;
constexpr UINT WM_GETICON = 0x007F;
constexpr UINT WM_SETICON = 0x0080;
// The numbers do not give the order of arrival: WM_NCCREATE comes before WM_CREATE, and
// WM_NCDESTROY after WM_DESTROY.
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_GETDLGCODE = 0x0087;
// The non-client mouse messages lie 0x0160 below their client counterparts, e.g. 0x00A1 + 0x0160 =
// 0x0201, WM_LBUTTONDOWN. Their lParam holds screen coordinates and their wParam an HT* code, not
// MK_* flags.
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
constexpr UINT WM_NCRBUTTONUP = 0x00A5;
constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;
constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
constexpr UINT WM_NCMBUTTONUP = 0x00A8;
constexpr UINT WM_NCMBUTTONDBLCLK = 0x00A9;
// WM_KEYFIRST and WM_KEYLAST are inclusive bounds for range tests and message filters, not
// messages of their own.
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_DEADCHAR = 0x0103;
// Each WM_SYS* key message is its plain counterpart plus 4: WM_KEYDOWN 0x0100 gives 0x0104,
// WM_DEADCHAR 0x0103 gives 0x0107.
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_SYSDEADCHAR = 0x0107;
constexpr UINT WM_KEYLAST = 0x0109;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_SYSTIMER = 0x0118; // the caret's blink timer; not an idle breaker
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_MENUCHAR = 0x0120;
constexpr UINT WM_ENTERIDLE = 0x0121;
// These seven run in the same order as the CTLCOLOR_* kinds, so message - WM_CTLCOLORMSGBOX gives
// the kind: 0x0138 - 0x0132 = 6, CTLCOLOR_STATIC. Reordering either list breaks that relation.
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
// Left, right and middle buttons take three numbers each: down, up, double click. The wheel at
// 0x020A interrupts the pattern, so the X buttons start at 0x020B rather than 0x020A.
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
// Unlike the button and move messages, the wheel messages carry screen coordinates in lParam;
// convert them before comparing with client positions.
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_XBUTTONDOWN = 0x020B;
constexpr UINT WM_XBUTTONUP = 0x020C;
constexpr UINT WM_XBUTTONDBLCLK = 0x020D;
constexpr UINT WM_MOUSEHWHEEL = 0x020E;
constexpr UINT WM_MOUSELAST = 0x020E;
constexpr UINT WM_PARENTNOTIFY = 0x0210;
constexpr UINT WM_ENTERMENULOOP = 0x0211;
constexpr UINT WM_EXITMENULOOP = 0x0212;
constexpr UINT WM_SIZING = 0x0214;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_MOVING = 0x0216;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;
// WM_MOUSEHOVER and WM_MOUSELEAVE lie outside WM_MOUSEFIRST..WM_MOUSELAST, so a filter on that
// range does not pick them up.
constexpr UINT WM_MOUSEHOVER = 0x02A1;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_UNDO = 0x0304;
constexpr UINT WM_HOTKEY = 0x0312;
constexpr UINT WM_PRINT = 0x0317;
constexpr UINT WM_PRINTCLIENT = 0x0318;

// The framework's own messages.
constexpr UINT WM_SIZEPARENT = 0x0361;
// This block stays below WM_USER (0x0400), which keeps it apart from the private messages that
// window classes number from there.
constexpr UINT WM_SETMESSAGESTRING = 0x0362;
constexpr UINT WM_IDLEUPDATECMDUI = 0x0363; // wParam: disable commands without handler
constexpr UINT WM_INITIALUPDATE = 0x0364;
constexpr UINT WM_COMMANDHELP = 0x0365;
constexpr UINT WM_HELPHITTEST = 0x0366;
constexpr UINT WM_EXITHELPMODE = 0x0367;
constexpr UINT WM_RECALCPARENT = 0x0368;
constexpr UINT WM_SIZECHILD = 0x0369;
constexpr UINT WM_KICKIDLE = 0x036A; // sent to a modal window while its loop is idle
constexpr UINT WM_QUERYCENTERWND = 0x036B;
constexpr UINT WM_DISABLEMODAL = 0x036C;
constexpr UINT WM_FLOATSTATUS = 0x036D;
constexpr UINT WM_ACTIVATETOPLEVEL = 0x036E;
constexpr UINT WM_POPMESSAGESTRING = 0x0375;
// A control's parent hands these to the control itself as WM_REFLECT_BASE + message.
constexpr UINT WM_REFLECT_BASE = 0xBC00;

// --- Codes of the parameters ---

// WM_SIZE wParam
constexpr UINT SIZE_RESTORED = 0;
constexpr UINT SIZE_MINIMIZED = 1;
constexpr UINT SIZE_MAXIMIZED = 2;
constexpr UINT SIZE_MAXSHOW = 3;
constexpr UINT SIZE_MAXHIDE = 4;

// WM_SIZING wParam: the edge being dragged (also the low bits of SC_SIZE)
constexpr UINT WMSZ_LEFT = 1;
constexpr UINT WMSZ_RIGHT = 2;
// These are numbers, not flags. A corner is the sum of its edges (WMSZ_TOP 3 + WMSZ_LEFT 1 =
// WMSZ_TOPLEFT 4), but WMSZ_TOP already contains the bit of WMSZ_LEFT, so test for an edge by
// comparing whole values.
constexpr UINT WMSZ_TOP = 3;
constexpr UINT WMSZ_TOPLEFT = 4;
constexpr UINT WMSZ_TOPRIGHT = 5;
constexpr UINT WMSZ_BOTTOM = 6;
constexpr UINT WMSZ_BOTTOMLEFT = 7;
constexpr UINT WMSZ_BOTTOMRIGHT = 8;

// WM_ACTIVATE LOWORD(wParam)
constexpr UINT WA_INACTIVE = 0;
// Activation comes with either of two codes, so test for "not WA_INACTIVE" rather than for
// WA_ACTIVE, which would miss activation by a click.
constexpr UINT WA_ACTIVE = 1;
constexpr UINT WA_CLICKACTIVE = 2;

// WM_SHOWWINDOW lParam: why the window is shown or hidden (0: ShowWindow)
constexpr UINT SW_PARENTCLOSING = 1;
// These share a prefix and values with the ShowWindow commands (SW_SHOWMINIMIZED is 2 as well) but
// are reasons, not commands; do not pass one for the other.
constexpr UINT SW_OTHERZOOM = 2;
constexpr UINT SW_PARENTOPENING = 3;
constexpr UINT SW_OTHERUNZOOM = 4;

// Mouse messages: keys and buttons held, in wParam
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
// The flags combine: the left button with Shift held gives 0x0005, so test single bits.
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;
constexpr UINT MK_XBUTTON1 = 0x0020;
constexpr UINT MK_XBUTTON2 = 0x0040;
// One notch of the wheel. A finer wheel may report less at a time, so add up the deltas and act on
// each full 120; dividing each message alone would lose the rest.
constexpr int WHEEL_DELTA = 120;

// WM_NCHITTEST answers
constexpr int HTERROR = -2;
// The negative answers need a signed comparison: held in a UINT, -1 reads as 0xFFFFFFFF.
constexpr int HTTRANSPARENT = -1;
constexpr int HTNOWHERE = 0;
constexpr int HTCLIENT = 1;
constexpr int HTCAPTION = 2;
constexpr int HTSYSMENU = 3;
constexpr int HTGROWBOX = 4;
// Second name for HTGROWBOX; a switch can list only one of them.
constexpr int HTSIZE = 4;
constexpr int HTMENU = 5;
constexpr int HTHSCROLL = 6;
constexpr int HTVSCROLL = 7;
constexpr int HTMINBUTTON = 8;
constexpr int HTMAXBUTTON = 9;
// From here to HTBOTTOMRIGHT the order is that of the WMSZ_* codes, 9 higher. A hit on
// HTBOTTOMRIGHT (17) gives WMSZ_BOTTOMRIGHT (8), and SC_SIZE + 8 = 0xF008 is the command that
// sizes by that corner.
constexpr int HTLEFT = 10;
constexpr int HTRIGHT = 11;
constexpr int HTTOP = 12;
constexpr int HTTOPLEFT = 13;
constexpr int HTTOPRIGHT = 14;
constexpr int HTBOTTOM = 15;
constexpr int HTBOTTOMLEFT = 16;
constexpr int HTBOTTOMRIGHT = 17;
// A border that does not size, hence outside the HTLEFT..HTBOTTOMRIGHT run.
constexpr int HTBORDER = 18;
constexpr int HTCLOSE = 20;
constexpr int HTHELP = 21;

// WM_SYSCOMMAND wParam
constexpr UINT SC_SIZE = 0xF000;
// The low four bits of wParam are used by the system, so mask with 0xFFF0 before comparing: 0xF012
// & 0xFFF0 = 0xF010, SC_MOVE.
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_NEXTWINDOW = 0xF040;
constexpr UINT SC_PREVWINDOW = 0xF050;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_VSCROLL = 0xF070;
constexpr UINT SC_HSCROLL = 0xF080;
constexpr UINT SC_MOUSEMENU = 0xF090;
constexpr UINT SC_KEYMENU = 0xF100;
constexpr UINT SC_RESTORE = 0xF120;
constexpr UINT SC_TASKLIST = 0xF130;
constexpr UINT SC_CONTEXTHELP = 0xF180;

// WM_HSCROLL / WM_VSCROLL request codes
constexpr UINT SB_LINEUP = 0;
// Horizontal and vertical names share their values; WM_HSCROLL or WM_VSCROLL tells which axis is
// meant.
constexpr UINT SB_LINELEFT = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_LINERIGHT = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGELEFT = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_PAGERIGHT = 3;
constexpr UINT SB_THUMBPOSITION = 4;
// SB_THUMBTRACK repeats while the thumb is dragged, SB_THUMBPOSITION comes when it is let go. Both
// carry the position in HIWORD(wParam), which has only 16 bits.
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_LEFT = 6;
constexpr UINT SB_BOTTOM = 7;
constexpr UINT SB_RIGHT = 7;
constexpr UINT SB_ENDSCROLL = 8;

// WM_CTLCOLOR kinds (the framework passes them to OnCtlColor)
constexpr UINT CTLCOLOR_MSGBOX = 0;
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_SCROLLBAR = 5;
constexpr UINT CTLCOLOR_STATIC = 6;

// Owner-drawn items (WM_DRAWITEM, WM_MEASUREITEM)
constexpr UINT ODT_MENU = 1;
constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODT_COMBOBOX = 3;
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODT_STATIC = 5;
// ODA_* says why the item is drawn, ODS_* how it should look. Both are bit sets: a selected item
// with the focus has the state 0x0011.
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;
constexpr UINT ODS_DEFAULT = 0x0020;

// WM_GETDLGCODE answers
constexpr UINT DLGC_WANTARROWS = 0x0001;
constexpr UINT DLGC_WANTTAB = 0x0002;
constexpr UINT DLGC_WANTALLKEYS = 0x0004;
// Same bit as DLGC_WANTALLKEYS; the two cannot be told apart in an answer.
constexpr UINT DLGC_WANTMESSAGE = 0x0004;
constexpr UINT DLGC_HASSETSEL = 0x0008;
constexpr UINT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr UINT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr UINT DLGC_RADIOBUTTON = 0x0040;
constexpr UINT DLGC_WANTCHARS = 0x0080;
constexpr UINT DLGC_STATIC = 0x0100;
constexpr UINT DLGC_BUTTON = 0x2000;

// WM_MOUSEACTIVATE answers
constexpr int MA_ACTIVATE = 1;
// The "ANDEAT" answers also discard the mouse message that caused the question.
constexpr int MA_ACTIVATEANDEAT = 2;
constexpr int MA_NOACTIVATE = 3;
constexpr int MA_NOACTIVATEANDEAT = 4;

// WM_NCCALCSIZE answers with wParam TRUE
constexpr UINT WVR_ALIGNTOP = 0x0010;
// Two bits (0x0100 and 0x0200), so compare the masked value with WVR_REDRAW; a nonzero test also
// accepts one bit alone.
constexpr UINT WVR_REDRAW = 0x0300;

// --- Notification codes of the standard controls (WM_COMMAND HIWORD(wParam)) ---
constexpr UINT BN_CLICKED = 0;
constexpr UINT BN_PAINT = 1;
constexpr UINT BN_HILITE = 2;
constexpr UINT BN_UNHILITE = 3;
constexpr UINT BN_DISABLE = 4;
constexpr UINT BN_DOUBLECLICKED = 5;
constexpr UINT BN_PUSHED = BN_HILITE;
constexpr UINT BN_UNPUSHED = BN_UNHILITE;
constexpr UINT BN_DBLCLK = BN_DOUBLECLICKED;
constexpr UINT BN_SETFOCUS = 6;
constexpr UINT BN_KILLFOCUS = 7;
constexpr UINT EN_SETFOCUS = 0x0100;
constexpr UINT EN_KILLFOCUS = 0x0200;
// EN_UPDATE comes before the changed text is shown and EN_CHANGE after it, contrary to the order
// of the numbers.
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT EN_UPDATE = 0x0400;
constexpr UINT EN_ERRSPACE = 0x0500;
constexpr UINT EN_MAXTEXT = 0x0501;
constexpr UINT EN_HSCROLL = 0x0601;
constexpr UINT EN_VSCROLL = 0x0602;
// HIWORD yields an unsigned 16-bit value, which never equals the int -1; hence 0xFFFF.
constexpr UINT CBN_ERRSPACE = 0xFFFF; // -1 as a notification word
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_DBLCLK = 2;
constexpr UINT CBN_SETFOCUS = 3;
constexpr UINT CBN_KILLFOCUS = 4;
constexpr UINT CBN_EDITCHANGE = 5;
constexpr UINT CBN_EDITUPDATE = 6;
constexpr UINT CBN_DROPDOWN = 7;
constexpr UINT CBN_CLOSEUP = 8;
constexpr UINT CBN_SELENDOK = 9;
constexpr UINT CBN_SELENDCANCEL = 10;
constexpr UINT LBN_ERRSPACE = 0xFFFE; // -2 as a notification word
// List box and combo box codes agree only in part: selection change is 1 in both, but 4 is
// LBN_SETFOCUS here and CBN_KILLFOCUS there.
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;
constexpr UINT LBN_SELCANCEL = 3;
constexpr UINT LBN_SETFOCUS = 4;
constexpr UINT LBN_KILLFOCUS = 5;
constexpr UINT STN_CLICKED = 0;
constexpr UINT STN_DBLCLK = 1;
constexpr UINT STN_ENABLE = 2;
constexpr UINT STN_DISABLE = 3;

// Buttons' check state: CheckDlgButton and IsDlgButtonChecked speak to a button by these messages.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
// Nonzero but not checked, so compare a state with BST_CHECKED instead of testing it for nonzero.
constexpr UINT BST_INDETERMINATE = 2;

// --- Records the messages point to ---

struct CREATESTRUCTA {
    // The fields stand in exactly the reverse order of CreateWindowExA's parameters, so cy
    // precedes cx and y precedes x; take care when initializing by position. This first one is the
    // caller's last argument, the usual way to hand an object to its window procedure.
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu; // child windows: the control id
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};
using CREATESTRUCT = CREATESTRUCTA;
using LPCREATESTRUCTA = CREATESTRUCTA*;
using LPCREATESTRUCT = CREATESTRUCTA*;

// Used by both WM_WINDOWPOSCHANGING, where edits still take effect, and WM_WINDOWPOSCHANGED. The
// flags decide which fields count: SWP_NOMOVE voids x and y, SWP_NOSIZE voids cx and cy,
// SWP_NOZORDER voids hwndInsertAfter.
struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};
using LPWINDOWPOS = WINDOWPOS*;
using PWINDOWPOS = WINDOWPOS*;

// WM_NCCALCSIZE points here only when wParam is TRUE; otherwise lParam points to a single RECT. As
// rgrc comes first, code that needs just the first rectangle can treat lParam as a RECT pointer in
// both cases.
struct NCCALCSIZE_PARAMS {
    RECT rgrc[3]; // [0]: the new window rectangle in, the client rectangle out
    PWINDOWPOS lppos;
};
using LPNCCALCSIZE_PARAMS = NCCALCSIZE_PARAMS*;

// Arrives filled with defaults, so a handler changes only the limits it cares about. The track
// sizes bound sizing by the user; ptMaxSize and ptMaxPosition place the maximized window.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};
using LPMINMAXINFO = MINMAXINFO*;
using PMINMAXINFO = MINMAXINFO*;

// For WM_STYLECHANGING a handler may alter styleNew; for WM_STYLECHANGED the change is done.
// wParam tells whether the plain or the extended style is meant.
struct STYLESTRUCT {
    DWORD styleOld;
    DWORD styleNew;
};
using LPSTYLESTRUCT = STYLESTRUCT*;

// Head of the WM_NOTIFY records. Larger ones begin with it, so a receiver reads code first and
// only then casts to the full type; it must stay the first member there. A code of -2 is stored as
// 0xFFFFFFFE.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code; // negative codes of the common controls as unsigned
};
using LPNMHDR = NMHDR*;

// The hDC is lent for the call: restore whatever was selected into it before returning. For
// ODT_MENU, hwndItem holds the menu's handle instead of a window.
struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;
using PDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// The handler answers by writing itemWidth and itemHeight; the other fields are input.
struct MEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;
using PMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

// Filled by BeginPaint and handed unchanged to the matching EndPaint. Painting code uses hdc,
// fErase and rcPaint; the last three fields are for the system.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase; // the background still has to be erased
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;
using PPAINTSTRUCT = PAINTSTRUCT*;

// --- Unpacking the parameters ---

constexpr int GET_X_LPARAM(LPARAM lp)
{
    // The cast to short restores the sign: a low word of 0xFFF6 would read as 65526 but means -10,
    // which occurs under mouse capture and on screens left of the primary one.
    return static_cast<int>(static_cast<short>(LOWORD(lp)));
}
constexpr int GET_Y_LPARAM(LPARAM lp)
{
    return static_cast<int>(static_cast<short>(HIWORD(lp)));
}
// Signed for the same reason: the wParam 0xFF880008 gives -120, one notch towards the user, and
// GET_KEYSTATE_WPARAM gives 0x0008, MK_CONTROL.
constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM wp)
{
    return static_cast<short>(HIWORD(wp));
}
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM wp)
{
    return LOWORD(wp);
}
// Inverse of GET_X_LPARAM and GET_Y_LPARAM for values from -32768 to 32767: -10 is stored as
// 0xFFF6 and reads back as -10. Larger values lose their upper bits, so 70000 comes back as 4464.
constexpr LPARAM MAKELPARAM(int lo, int hi)
{
    return static_cast<LPARAM>(MAKELONG(WORD(lo), WORD(hi)));
}
// Builds, for instance, the wParam of WM_COMMAND, with the id low and the code high: MAKEWPARAM(5,
// EN_CHANGE) has the low 32 bits 0x03000005.
constexpr WPARAM MAKEWPARAM(int lo, int hi)
{
    return static_cast<WPARAM>(MAKELONG(WORD(lo), WORD(hi)));
}
// The same packing for answers made of two words, as WM_MENUCHAR expects.
constexpr LRESULT MAKELRESULT(int lo, int hi)
{
    return static_cast<LRESULT>(MAKELONG(WORD(lo), WORD(hi)));
}
