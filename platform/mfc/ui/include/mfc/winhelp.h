#pragma once
// WinHelpA, the help call of windows and dialogs. There is no help engine in the platform: the
// call goes to the handler that the program installs (SetWinHelpHandler) and that shows its help
// as it likes; without one the call is reported as the missing hook "WinHelpHandler" and fails.
//
// THREAD-SAFETY: the handler may be set and called from any thread; it runs on the caller's.

#include "mfc/ui_export.h"
#include "win32/types.h"

constexpr UINT HELP_CONTEXT = 0x0001; // data: the topic's context number (0: the window's own topic)
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_INDEX = 0x0003;
constexpr UINT HELP_FINDER = 0x000B;

// hwnd: the window asking (the main window for a dialog's help); helpFile may be null.
using WinHelpHandler = BOOL (*)(HWND hwnd, LPCSTR helpFile, UINT command, ULONG_PTR data);

// Installs the handler (null removes it); returns the previous one.
QZMFCUI_API WinHelpHandler SetWinHelpHandler(WinHelpHandler handler);
QZMFCUI_API BOOL WinHelpA(HWND hwnd, LPCSTR helpFile, UINT command, ULONG_PTR data);
