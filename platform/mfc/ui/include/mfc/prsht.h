#pragma once
// Property sheets and the tab control they show their pages with.
//
// The tab control "SysTabControl32": a row of tabs over a raised body; a click on a tab (or an arrow
// key while it has the focus) asks the parent with TCN_SELCHANGING (non-zero keeps the tab) and
// tells it TCN_SELCHANGE; TCM_SETCURSEL changes the tab without asking.
//
// A property sheet is a dialog with the tab control (id 0x3020), the buttons OK, Cancel, Apply
// (0x3021, enabled while a page is changed; absent with PSH_NOAPPLYNOW) and Help (IDHELP, with
// PSH_HASHELP), and one child dialog per page (DS_CONTROL), made when the page is first shown. Pages
// hear PSN_* notifications as WM_NOTIFY with a PSHNOTIFY record and answer with the notification's
// result (a dialog procedure through DWLP_MSGRESULT). OK: PSN_KILLACTIVE to the current page, then
// PSN_APPLY (lParam TRUE) to every page made; Apply: the same with lParam FALSE, the sheet stays;
// Cancel: PSN_QUERYCANCEL to the current page, then PSN_RESET to every page made.
// A modal sheet ends with IDOK or IDCANCEL; a modeless one is destroyed by OK and Cancel.
// Wizards are not built: PSH_WIZARD fails with ERROR_CALL_NOT_IMPLEMENTED.

#include "mfc/ui_export.h"
#include "mfc/windlg.h"
#include "mfc/winmsg.h"
#include "win32/types.h"

// --- The tab control ---
inline LPCSTR const WC_TABCONTROLA = "SysTabControl32";

constexpr DWORD TCS_TABS = 0x0000;
constexpr DWORD TCS_SINGLELINE = 0x0000;
constexpr DWORD TCS_FOCUSNEVER = 0x8000;

constexpr UINT TCIF_TEXT = 0x0001;
constexpr UINT TCIF_IMAGE = 0x0002;
constexpr UINT TCIF_PARAM = 0x0008;
constexpr UINT TCIF_STATE = 0x0010;

struct TCITEMA {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    LPSTR pszText;
    int cchTextMax; // TCM_GETITEMA: the size of pszText
    int iImage;
    LPARAM lParam;
};
using TCITEM = TCITEMA;
using LPTCITEMA = TCITEMA*;

constexpr UINT TCM_FIRST = 0x1300;
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
constexpr UINT TCM_GETITEMA = TCM_FIRST + 5; // wParam index, lParam TCITEMA*
constexpr UINT TCM_SETITEMA = TCM_FIRST + 6;
constexpr UINT TCM_INSERTITEMA = TCM_FIRST + 7; // the new index, -1 on failure
constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
constexpr UINT TCM_GETITEMRECT = TCM_FIRST + 10; // wParam index, lParam RECT*
constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;  // the previous selection, -1 for a bad index
constexpr UINT TCM_HITTEST = TCM_FIRST + 13;    // lParam TCHITTESTINFO*
constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40; // wParam TRUE: display to window rectangle
constexpr UINT TCM_GETROWCOUNT = TCM_FIRST + 44;
constexpr UINT TCM_GETCURFOCUS = TCM_FIRST + 47;
constexpr UINT TCM_SETCURFOCUS = TCM_FIRST + 48;
constexpr UINT TCM_GETITEM = TCM_GETITEMA;
constexpr UINT TCM_SETITEM = TCM_SETITEMA;
constexpr UINT TCM_INSERTITEM = TCM_INSERTITEMA;

constexpr UINT TCHT_NOWHERE = 0x0001;
constexpr UINT TCHT_ONITEM = 0x0006;
struct TCHITTESTINFO {
    POINT pt;
    UINT flags;
};

constexpr UINT TCN_FIRST = static_cast<UINT>(-550);
constexpr UINT TCN_KEYDOWN = TCN_FIRST - 0;
constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1;
constexpr UINT TCN_SELCHANGING = TCN_FIRST - 2;

// --- Property sheets ---
struct PropSheetPageRecord;
using HPROPSHEETPAGE = PropSheetPageRecord*;

struct PROPSHEETPAGEA;
using LPFNPSPCALLBACKA = UINT (*)(HWND hwnd, UINT message, PROPSHEETPAGEA* page);

constexpr DWORD PSP_DEFAULT = 0x0000;
constexpr DWORD PSP_DLGINDIRECT = 0x0001; // pResource, not pszTemplate
constexpr DWORD PSP_USEHICON = 0x0002;
constexpr DWORD PSP_USETITLE = 0x0008; // the tab shows pszTitle (else the template's caption)
constexpr DWORD PSP_HASHELP = 0x0020;
constexpr DWORD PSP_USEREFPARENT = 0x0040;
constexpr DWORD PSP_USECALLBACK = 0x0080; // pfnCallback hears PSPCB_CREATE and PSPCB_RELEASE

constexpr UINT PSPCB_RELEASE = 1; // the page record goes
constexpr UINT PSPCB_CREATE = 2;  // before the page's window is made; 0 leaves the page out

struct PROPSHEETPAGEA {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    LPCSTR pszTemplate;
    LPCDLGTEMPLATE pResource;
    HICON hIcon;
    LPCSTR pszTitle;
    DLGPROC pfnDlgProc;
    LPARAM lParam; // the page's own value; WM_INITDIALOG's lParam is the record itself
    LPFNPSPCALLBACKA pfnCallback;
    UINT* pcRefParent;
};
using PROPSHEETPAGE = PROPSHEETPAGEA;
using LPPROPSHEETPAGEA = PROPSHEETPAGEA*;
using LPCPROPSHEETPAGEA = const PROPSHEETPAGEA*;

constexpr DWORD PSH_DEFAULT = 0x0000;
constexpr DWORD PSH_PROPTITLE = 0x0001; // "<caption> Properties"
constexpr DWORD PSH_USEHICON = 0x0002;
constexpr DWORD PSH_PROPSHEETPAGE = 0x0008; // ppsp: an array of records (else phpage: handles)
constexpr DWORD PSH_WIZARD = 0x0020;
constexpr DWORD PSH_USEPSTARTPAGE = 0x0040;
constexpr DWORD PSH_NOAPPLYNOW = 0x0080;
constexpr DWORD PSH_USECALLBACK = 0x0100;
constexpr DWORD PSH_HASHELP = 0x0200;
constexpr DWORD PSH_MODELESS = 0x0400;
constexpr DWORD PSH_NOCONTEXTHELP = 0x02000000;

constexpr int PSCB_INITIALIZED = 1;
constexpr int PSCB_PRECREATE = 2; // lParam: the sheet's DLGTEMPLATE*, which may be changed
using PFNPROPSHEETCALLBACK = int (*)(HWND hwnd, UINT message, LPARAM lParam);

struct PROPSHEETHEADERA {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    HICON hIcon;
    LPCSTR pszCaption;
    UINT nPages;
    UINT nStartPage;
    LPCSTR pStartPage;
    LPCPROPSHEETPAGEA ppsp; // PSH_PROPSHEETPAGE
    HPROPSHEETPAGE* phpage; // otherwise
    PFNPROPSHEETCALLBACK pfnCallback;
};
using PROPSHEETHEADER = PROPSHEETHEADERA;
using LPCPROPSHEETHEADERA = const PROPSHEETHEADERA*;

// The notification record of PSN_*.
struct PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam;
};
using LPPSHNOTIFY = PSHNOTIFY*;

constexpr UINT PSN_FIRST = static_cast<UINT>(-200);
constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;  // 0 accepts
constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1; // TRUE keeps the page (its data are not valid)
constexpr UINT PSN_APPLY = PSN_FIRST - 2;      // PSNRET_*
constexpr UINT PSN_RESET = PSN_FIRST - 3;
constexpr UINT PSN_HELP = PSN_FIRST - 5;
constexpr UINT PSN_WIZBACK = PSN_FIRST - 6;
constexpr UINT PSN_WIZNEXT = PSN_FIRST - 7;
constexpr UINT PSN_WIZFINISH = PSN_FIRST - 8;
constexpr UINT PSN_QUERYCANCEL = PSN_FIRST - 9; // TRUE keeps the sheet open
constexpr LRESULT PSNRET_NOERROR = 0;
constexpr LRESULT PSNRET_INVALID = 1;              // this page is made current
constexpr LRESULT PSNRET_INVALID_NOCHANGEPAGE = 2; // the current page stays

constexpr UINT PSM_SETCURSEL = WM_USER + 101;  // wParam index, lParam page (used when not null)
constexpr UINT PSM_REMOVEPAGE = WM_USER + 102; // wParam index, lParam page
constexpr UINT PSM_ADDPAGE = WM_USER + 103;    // lParam page: TRUE when added
constexpr UINT PSM_CHANGED = WM_USER + 104;    // wParam the page's window
constexpr UINT PSM_RESTARTWINDOWS = WM_USER + 105;
constexpr UINT PSM_REBOOTSYSTEM = WM_USER + 106;
constexpr UINT PSM_CANCELTOCLOSE = WM_USER + 107; // OK becomes "Close", Cancel is disabled
constexpr UINT PSM_QUERYSIBLINGS = WM_USER + 108; // to each page until one answers non-zero
constexpr UINT PSM_UNCHANGED = WM_USER + 109;
constexpr UINT PSM_APPLY = WM_USER + 110;     // as the Apply button; TRUE when every page took it
constexpr UINT PSM_SETTITLEA = WM_USER + 111; // wParam PSH_PROPTITLE or 0, lParam the text
constexpr UINT PSM_SETWIZBUTTONS = WM_USER + 112;
constexpr UINT PSM_PRESSBUTTON = WM_USER + 113; // wParam PSBTN_*
constexpr UINT PSM_SETCURSELID = WM_USER + 114; // lParam the page's template id
constexpr UINT PSM_SETFINISHTEXTA = WM_USER + 115;
constexpr UINT PSM_GETTABCONTROL = WM_USER + 116;
constexpr UINT PSM_ISDIALOGMESSAGE = WM_USER + 117;    // lParam MSG*: TRUE when the sheet took it
constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118; // null once the sheet has ended
constexpr UINT PSM_SETTITLE = PSM_SETTITLEA;

constexpr int PSBTN_BACK = 0;
constexpr int PSBTN_NEXT = 1;
constexpr int PSBTN_FINISH = 2;
constexpr int PSBTN_OK = 3;
constexpr int PSBTN_APPLYNOW = 4;
constexpr int PSBTN_CANCEL = 5;
constexpr int PSBTN_HELP = 6;

constexpr int IDHELP = 9;
constexpr int ID_APPLY_NOW = 0x3021;
constexpr int AFX_IDC_TAB_CONTROL = 0x3020;

// A page handle for PSM_ADDPAGE and PROPSHEETHEADERA::phpage (the record is copied, its dwSize
// bytes; dwSize below the record's size fails). A page added to a sheet is the sheet's from then on.
QZMFCUI_API HPROPSHEETPAGE CreatePropertySheetPageA(LPCPROPSHEETPAGEA page);
// Only for a page that is in no sheet; PSPCB_RELEASE is called.
QZMFCUI_API BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);
// Modal: the end code (IDOK, IDCANCEL), -1 on failure. PSH_MODELESS: the sheet's window.
QZMFCUI_API INT_PTR PropertySheetA(LPCPROPSHEETHEADERA header);
inline INT_PTR PropertySheet(LPCPROPSHEETHEADERA header)
{
    return PropertySheetA(header);
}

namespace lw
{

// The font of property sheets ("MS Shell Dlg", 8 points).
QZMFCUI_API void GetPropertySheetFont(char* face, int faceSize, WORD* points);

} // namespace lw
