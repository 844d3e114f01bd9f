#pragma once
// The dialog manager: dialogs made from templates, the dialog class "#32770" with DefDlgProcA,
// dialog units, keyboard navigation (IsDialogMessageA) and the default push button.
//
// A DLGTEMPLATE here is the typed record of the resource layer (lw::DialogTemplate, coordinates in
// dialog units), not Windows' packed binary form; LPCDLGTEMPLATE points to one. Templates found by
// name come from lw::FindDialogTemplate of the module given.
//
// Items are made with CreateWindowExA by their class names, in template order, which is their tab
// order. A dialog whose item cannot be made fails as a whole (null, the item's error) unless the
// template has DS_NOFAILCREATE.
//
// Threads: a dialog belongs to the thread that made it, as any window (on the GUI thread it has a
// widget). DialogBox* run a modal loop on the calling thread.
//
// IsDialogMessageA handles the dialog's navigation keys itself and returns TRUE for them; every
// other message is left to the caller (FALSE), who dispatches it as usual. The framework's
// dialogs call it from PreTranslateMessage; the modal loop of DialogBox* calls it too.

#include "mfc/ui_export.h"
#include "mfc/winmsg.h"
#include "mfc/winuser.h"
#include "res/templates.h"
#include "win32/types.h"

using DLGTEMPLATE = lw::DialogTemplate;
using DLGTEMPLATEEX = lw::DialogTemplate;
using LPDLGTEMPLATEA = DLGTEMPLATE*;
using LPDLGTEMPLATE = DLGTEMPLATE*;
using LPCDLGTEMPLATEA = const DLGTEMPLATE*;
using LPCDLGTEMPLATE = const DLGTEMPLATE*;

// TRUE when the procedure handled the message; results go to DWLP_MSGRESULT.
using DLGPROC = INT_PTR (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The dialog class.
inline LPCSTR const WC_DIALOG = "#32770";

// --- Dialog styles ---
constexpr DWORD DS_ABSALIGN = 0x0001; // the template's x, y are screen coordinates
constexpr DWORD DS_SYSMODAL = 0x0002;
constexpr DWORD DS_LOCALEDIT = 0x0020;
constexpr DWORD DS_SETFONT = 0x0040;    // the template names a font; items get WM_SETFONT
constexpr DWORD DS_MODALFRAME = 0x0080; // WS_EX_DLGMODALFRAME
constexpr DWORD DS_NOIDLEMSG = 0x0100;  // no WM_ENTERIDLE to the owner while modal
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_NOFAILCREATE = 0x0010; // an item that cannot be made is left out
constexpr DWORD DS_CONTROL = 0x0400;      // a child dialog inside another (WS_EX_CONTROLPARENT)
constexpr DWORD DS_CENTER = 0x0800;       // centred on the work area
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_CONTEXTHELP = 0x2000;
constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// --- Dialog messages ---
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr UINT DM_REPOSITION = WM_USER + 2;
constexpr WORD DC_HASDEFID = 0x534B; // high word of DM_GETDEFID's answer when there is a default id
// wParam: the control (lParam TRUE) or the direction (lParam FALSE: 0 next, else previous).
constexpr UINT WM_NEXTDLGCTL = 0x0028;

// --- Making and ending dialogs ---

// Creates the dialog hidden, makes its items, sends WM_SETFONT (to the dialog and to each item) when
// the template has a font, then WM_INITDIALOG (wParam: the first tab stop, lParam: initParam); a
// TRUE answer gives the focus to that item. Shows the dialog when the template has WS_VISIBLE.
// Null when the template is missing (ERROR_RESOURCE_NAME_NOT_FOUND) or an item fails.
QZMFCUI_API HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND parent,
                                            DLGPROC dialogProc, LPARAM initParam);
QZMFCUI_API HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc,
                                    LPARAM initParam);
inline HWND CreateDialogA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc)
{
    return CreateDialogParamA(instance, templateName, parent, dialogProc, 0);
}
// Modal: the owner (the parent's top-level window) is disabled while the dialog runs and enabled again
// before the dialog goes; the dialog shows once its loop runs, unless it ended during WM_INITDIALOG.
// Returns EndDialog's result, -1 when the dialog could not be made.
QZMFCUI_API INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND parent,
                                            DLGPROC dialogProc, LPARAM initParam);
QZMFCUI_API INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc,
                                    LPARAM initParam);
inline INT_PTR DialogBoxA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc)
{
    return DialogBoxParamA(instance, templateName, parent, dialogProc, 0);
}
// Ends a modal dialog's loop with the result (the dialog is destroyed by its DialogBox* call); for a
// modeless dialog it only hides it. FALSE for a window that is no dialog.
QZMFCUI_API BOOL EndDialog(HWND dialog, INT_PTR result);

// The dialog class's procedure: calls the dialog procedure (DWLP_DLGPROC) first and answers what it
// leaves: WM_CLOSE becomes IDCANCEL, WM_GETFONT/WM_SETFONT keep the dialog's font, DM_GETDEFID/
// DM_SETDEFID the default push button, WM_NEXTDLGCTL moves the focus, WM_ERASEBKGND fills with the
// face colour, WM_SETFOCUS gives the focus to the item that had it last (or the first tab stop).
QZMFCUI_API LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
inline LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefDlgProcA(dialog, message, wParam, lParam);
}

// --- Dialog units ---

// The base units of the system font: LOWORD the average character width, HIWORD the height.
QZMFCUI_API LONG GetDialogBaseUnits();
// Dialog units to pixels with the dialog's font: x * cx / 4, y * cy / 8 (cx, cy its base units).
QZMFCUI_API BOOL MapDialogRect(HWND dialog, LPRECT rect);

// --- Navigation ---

// TRUE when the message was one of the dialog's navigation keys and has been handled: Tab/Shift+Tab
// to the next/previous WS_TABSTOP item, arrows within the WS_GROUP group, Enter to the focused push
// button or the default id (IDOK without one), Escape to IDCANCEL, mnemonics (WM_SYSCHAR, and
// WM_CHAR where the focus does not want characters). An item that asks for the key through
// WM_GETDLGCODE keeps it.
QZMFCUI_API BOOL IsDialogMessageA(HWND dialog, LPMSG msg);
inline BOOL IsDialogMessage(HWND dialog, LPMSG msg)
{
    return IsDialogMessageA(dialog, msg);
}
// The next (previous) visible, enabled WS_TABSTOP item after control, wrapping; items of DS_CONTROL
// child dialogs count as the dialog's own. control null: from the start.
QZMFCUI_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// The next (previous) visible, enabled item of control's group (from a WS_GROUP item up to the next),
// wrapping inside the group.
QZMFCUI_API HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

// --- Icons (for dialog items, buttons and message boxes) ---
// IMAGE_ICON comes with the controls (mfc/controls.h); the value is Windows'.
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_SHARED = 0x8000;
inline LPSTR const IDI_APPLICATION = MAKEINTRESOURCEA(32512);
inline LPSTR const IDI_HAND = MAKEINTRESOURCEA(32513);
inline LPSTR const IDI_QUESTION = MAKEINTRESOURCEA(32514);
inline LPSTR const IDI_EXCLAMATION = MAKEINTRESOURCEA(32515);
inline LPSTR const IDI_ASTERISK = MAKEINTRESOURCEA(32516);
inline LPSTR const IDI_WINLOGO = MAKEINTRESOURCEA(32517);
inline LPSTR const IDI_WARNING = IDI_EXCLAMATION;
inline LPSTR const IDI_ERROR = IDI_HAND;
inline LPSTR const IDI_INFORMATION = IDI_ASTERISK;

// Icons (type 1, IMAGE_ICON) only: from the module's ICON resources (the image of the size asked,
// else the file's first at that size; sizes 0: the first image as it is, LR_DEFAULTSIZE 32 by 32),
// or with a null module the system's IDI_* icons. LR_SHARED icons are made once per module, name and
// size and live as long as the process (DestroyIcon on them is ignored by the caller's contract).
// Other types fail with ERROR_CALL_NOT_IMPLEMENTED; a missing icon with ERROR_RESOURCE_NAME_NOT_FOUND.
QZMFCUI_API HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);
// LoadImageA at 32 by 32, shared.
QZMFCUI_API HICON LoadIconA(HINSTANCE instance, LPCSTR name);

namespace lw
{

// The font a dialog's items are shown in (the template's, else the system font); null for a window
// that is no dialog.
QZMFCUI_API HFONT DialogFont(HWND dialog);
// The base units of a font (average width of the letters a-z A-Z, rounded, and the height).
QZMFCUI_API SIZE DialogBaseUnitsOfFont(HFONT font);

} // namespace lw
