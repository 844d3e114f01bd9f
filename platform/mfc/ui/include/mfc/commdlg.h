#pragma once
// The common file dialogs: GetOpenFileNameA and GetSaveFileNameA on Qt's own (non-native) file
// dialog, inside a top-level window of the layer, with Windows' OPENFILENAMEA record.
//
// Filters are pairs of NUL-ended texts (display text, patterns separated by ";"), the list ended by
// an empty text. nFilterIndex is 1-based in and out (0 or too large: the first filter). Patterns
// match without regard to case; "*.*" matches every file.
//
// The result in lpstrFile: the full path; with OFN_ALLOWMULTISELECT and more than one file, the
// folder, then every name, each ended by a NUL, and a second NUL at the end (nFileOffset: the first
// name). A result that does not fit fails the call with FNERR_BUFFERTOOSMALL and the size needed
// (in characters) in the first two bytes of the buffer. lpstrDefExt (without its dot) is added to a
// name typed without an extension.
//
// Hooks (OFN_ENABLEHOOK) are explorer-style: the hook is the dialog procedure of a child dialog (the
// template of OFN_ENABLETEMPLATE or OFN_ENABLETEMPLATEHANDLE, else an empty one) placed below the
// file dialog's own controls. It gets WM_INITDIALOG (lParam: the OPENFILENAMEA), the template's
// controls' messages and WM_NOTIFY with an OFNOTIFYA: CDN_INITDONE, CDN_FOLDERCHANGE, CDN_SELCHANGE,
// CDN_TYPECHANGE (nFilterIndex already the new one) and CDN_FILEOK (lpstrFile already filled; a
// non-zero DWLP_MSGRESULT keeps the dialog open). The hook speaks to the file dialog with the CDM_*
// messages sent to its parent. Escape or IDCANCEL/IDOK commands in the child end or accept the run.
//
// Failures return FALSE with CommDlgExtendedError's code; a cancel returns FALSE with code 0. A
// missing hook or template is such a failure (CDERR_NOHOOK, CDERR_NOTEMPLATE ...), never skipped.
//
// Windows' process-wide current folder is never changed by a dialog.
//
// THREAD-SAFETY: GUI thread only (other threads get FALSE with CDERR_DIALOGFAILURE).

#include "mfc/ui_export.h"
#include "mfc/winmsg.h"
#include "mfc/winuser.h"
#include "win32/types.h"

#include <cstddef>

using LPOFNHOOKPROC = UINT_PTR (*)(HWND hdlg, UINT message, WPARAM wParam, LPARAM lParam);

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance; // resources of lpTemplateName; with OFN_ENABLETEMPLATEHANDLE the template
    LPCSTR lpstrFilter;
    LPSTR lpstrCustomFilter; // not used by the dialog
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle; // the name without its folder, when given
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension; // no extension: the offset of the NUL; a name ending in ".": 0; several files: 0
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
using LPOPENFILENAMEA = OPENFILENAMEA*;
using OPENFILENAME = OPENFILENAMEA;
using LPOPENFILENAME = OPENFILENAMEA*;

// The size of the record without its last three members, which older callers give.
constexpr DWORD OPENFILENAME_SIZE_VERSION_400A = static_cast<DWORD>(offsetof(OPENFILENAMEA, pvReserved));

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002; // save: ask before an existing file is replaced
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;    // the dialog has no read-only box at all
constexpr DWORD OFN_SHOWHELP = 0x00000010;        // a Help button (F1 notifies the hook with or without it)
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;       // template lpTemplateName of hInstance
constexpr DWORD OFN_ENABLETEMPLATEHANDLE = 0x00000080; // hInstance is the template record
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x00000400; // out: the extension is not lpstrDefExt
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;    // implies OFN_PATHMUSTEXIST
constexpr DWORD OFN_SHAREAWARE = 0x00004000;       // no sharing check of the chosen files
constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000; // refuse a file that exists and cannot be written
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;

struct OFNOTIFYA {
    NMHDR hdr;             // hwndFrom: the file dialog (the hook's parent)
    LPOPENFILENAMEA lpOFN; // the caller's record
    LPSTR pszFile;         // CDN_SHAREVIOLATION only
};
using LPOFNOTIFYA = OFNOTIFYA*;
using OFNOTIFY = OFNOTIFYA;
using LPOFNOTIFY = OFNOTIFYA*;

constexpr UINT CDN_FIRST = 0u - 601u;
constexpr UINT CDN_INITDONE = CDN_FIRST - 0;
constexpr UINT CDN_SELCHANGE = CDN_FIRST - 1;
constexpr UINT CDN_FOLDERCHANGE = CDN_FIRST - 2;
// A chosen file is open in this process without sharing the access the dialog's caller will need
// (read for the open dialog, read and write for the save dialog; the share modes of CreateFileA).
// pszFile names it; the hook answers with DWLP_MSGRESULT: OFN_SHAREWARN (0) refuses the name with
// the dialog's warning, OFN_SHARENOWARN refuses it silently, OFN_SHAREFALLTHROUGH takes it.
constexpr UINT CDN_SHAREVIOLATION = CDN_FIRST - 3;
// The Help button (OFN_SHOWHELP) or F1 in the dialog.
constexpr UINT CDN_HELP = CDN_FIRST - 4;
constexpr UINT CDN_FILEOK = CDN_FIRST - 5;
constexpr UINT CDN_TYPECHANGE = CDN_FIRST - 6;

constexpr LRESULT OFN_SHAREWARN = 0;
constexpr LRESULT OFN_SHARENOWARN = 1;
constexpr LRESULT OFN_SHAREFALLTHROUGH = 2;

// Messages to the file dialog (the hook's parent). Texts: wParam the buffer's size, lParam the
// buffer; the answer is the size needed with its NUL (nothing is copied when it does not fit), or
// a negative value when there is nothing.
constexpr UINT CDM_FIRST = WM_USER + 100;
constexpr UINT CDM_GETSPEC = CDM_FIRST + 0;        // the text of the file-name box
constexpr UINT CDM_GETFILEPATH = CDM_FIRST + 1;    // the full path of that name in the current folder
constexpr UINT CDM_GETFOLDERPATH = CDM_FIRST + 2;  // the current folder
constexpr UINT CDM_SETCONTROLTEXT = CDM_FIRST + 4; // wParam: the control id, lParam: the text
constexpr UINT CDM_SETDEFEXT = CDM_FIRST + 6;      // lParam: the new default extension (or null)

// The file dialog's own controls, for CDM_SETCONTROLTEXT.
constexpr int stc2 = 0x0441;    // the "Files of type" label
constexpr int stc3 = 0x0442;    // the "File name" label
constexpr int cmb1 = 0x0470;    // the file types
constexpr int cmb13 = 0x047c;   // the file-name box
constexpr int edt1 = 0x0480;    // the file-name box
constexpr int pshHelp = 0x040e; // the Help button

// Names of the old-style hooks' registered messages (RegisterWindowMessageA); explorer-style
// dialogs send the CDN_* notifications instead.
inline LPCSTR const LBSELCHSTRINGA = "commdlg_LBSelChangedNotify";
inline LPCSTR const SHAREVISTRINGA = "commdlg_ShareViolation";
inline LPCSTR const FILEOKSTRINGA = "commdlg_FileNameOK";
inline LPCSTR const HELPMSGSTRINGA = "commdlg_help";

// --- Errors of CommDlgExtendedError ---
constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF;
constexpr DWORD CDERR_GENERALCODES = 0x0000;
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD CDERR_NOTEMPLATE = 0x0003;
constexpr DWORD CDERR_NOHINSTANCE = 0x0004;
constexpr DWORD CDERR_LOADSTRFAILURE = 0x0005;
constexpr DWORD CDERR_FINDRESFAILURE = 0x0006;
constexpr DWORD CDERR_LOADRESFAILURE = 0x0007;
constexpr DWORD CDERR_LOCKRESFAILURE = 0x0008;
constexpr DWORD CDERR_MEMALLOCFAILURE = 0x0009;
constexpr DWORD CDERR_MEMLOCKFAILURE = 0x000A;
constexpr DWORD CDERR_NOHOOK = 0x000B;
constexpr DWORD CDERR_REGISTERMSGFAIL = 0x000C;
constexpr DWORD PDERR_PRINTERCODES = 0x1000;
constexpr DWORD PDERR_SETUPFAILURE = 0x1001;
constexpr DWORD PDERR_PARSEFAILURE = 0x1002;
constexpr DWORD PDERR_RETDEFFAILURE = 0x1003;
constexpr DWORD PDERR_LOADDRVFAILURE = 0x1004;
constexpr DWORD PDERR_GETDEVMODEFAIL = 0x1005;
constexpr DWORD PDERR_INITFAILURE = 0x1006;
constexpr DWORD PDERR_NODEVICES = 0x1007;
constexpr DWORD PDERR_NODEFAULTPRN = 0x1008;
constexpr DWORD PDERR_DNDMMISMATCH = 0x1009;
constexpr DWORD PDERR_CREATEICFAILURE = 0x100A;
constexpr DWORD PDERR_PRINTERNOTFOUND = 0x100B;
constexpr DWORD PDERR_DEFAULTDIFFERENT = 0x100C;
constexpr DWORD CFERR_CHOOSEFONTCODES = 0x2000;
constexpr DWORD CFERR_NOFONTS = 0x2001;
constexpr DWORD CFERR_MAXLESSTHANMIN = 0x2002;
constexpr DWORD FNERR_FILENAMECODES = 0x3000;
constexpr DWORD FNERR_SUBCLASSFAILURE = 0x3001;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002; // the start name in lpstrFile has no NUL within nMaxFile
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// TRUE with the chosen file(s) in ofn; FALSE on cancel or failure (CommDlgExtendedError tells which).
QZMFCUI_API BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
QZMFCUI_API BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);
inline BOOL GetOpenFileName(LPOPENFILENAMEA ofn)
{
    return GetOpenFileNameA(ofn);
}
inline BOOL GetSaveFileName(LPOPENFILENAMEA ofn)
{
    return GetSaveFileNameA(ofn);
}
// The folder chooser, the shell's folder browser of this layer: Qt's own file dialog showing only
// folders, hosted as the file dialogs are. folder holds the starting folder (empty or missing: the
// current one) and, after OK, the chosen folder's full path without a trailing "/"; size is its
// capacity in characters. The folder typed in the name box, else the one shown, is the choice; a
// typed name that is no folder is said in a box and the dialog stays. TRUE when a folder was
// chosen; FALSE on cancel (CommDlgExtendedError 0) or failure (FNERR_BUFFERTOOSMALL when the path
// does not fit, CDERR_INITIALIZATION for a buffer without an end, CDERR_DIALOGFAILURE off the GUI
// thread), the buffer then unchanged.
QZMFCUI_API BOOL ChooseFolderA(HWND owner, LPCSTR title, LPSTR folder, DWORD size);
// The calling thread's code of its last common dialog: 0 after success and after a cancel.
QZMFCUI_API DWORD CommDlgExtendedError();

// --- The colour dialog: ChooseColorA on Qt's own (non-native) colour dialog ---
// rgbResult is the initial colour with CC_RGBINIT (else black) and, after OK, the chosen colour;
// lpCustColors, when given, are the 16 custom colours shown and kept. Hooks and templates are not
// offered: CC_ENABLEHOOK or CC_ENABLETEMPLATE fail the call with CDERR_NOHOOK or CDERR_NOTEMPLATE.
using LPCCHOOKPROC = UINT_PTR (*)(HWND hdlg, UINT message, WPARAM wParam, LPARAM lParam);
struct CHOOSECOLORA {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;
    COLORREF* lpCustColors;
    DWORD Flags;
    LPARAM lCustData;
    LPCCHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
};
using LPCHOOSECOLORA = CHOOSECOLORA*;
using CHOOSECOLOR = CHOOSECOLORA;
constexpr DWORD CC_RGBINIT = 0x00000001;
constexpr DWORD CC_FULLOPEN = 0x00000002;
constexpr DWORD CC_PREVENTFULLOPEN = 0x00000004;
constexpr DWORD CC_SHOWHELP = 0x00000008;
constexpr DWORD CC_ENABLEHOOK = 0x00000010;
constexpr DWORD CC_ENABLETEMPLATE = 0x00000020;
constexpr DWORD CC_SOLIDCOLOR = 0x00000080;
constexpr DWORD CC_ANYCOLOR = 0x00000100;
// TRUE with the chosen colour in rgbResult; FALSE on cancel or failure (CommDlgExtendedError).
QZMFCUI_API BOOL ChooseColorA(LPCHOOSECOLORA cc);
inline BOOL ChooseColor(LPCHOOSECOLORA cc)
{
    return ChooseColorA(cc);
}
