#pragma once
// Small window functions of the dialog, bar and control classes: the class-name test, the class name,
// the parent notification, and the link to the document library's window paths.

#include "VkExport.h"
#include "mfc/CString.h"
#include "win32/types.h"

class CWnd;

// TRUE when the window's class name equals the name, ignoring case.
VKMFCUTILS_API BOOL CompareClassName(HWND window, const char* name);
// The window's class name; empty when the handle is not a window (or the window is null).
VKMFCUTILS_API CString GetClassNameA(HWND window);
VKMFCUTILS_API CString GetClassNameA(CWnd* window);
// Sends the parent WM_NOTIFY with the control's window, id and the code; returns the answer.
VKMFCUTILS_API LRESULT NotifyParent(HWND control, UINT code);
VKMFCUTILS_API LRESULT NotifyParent(CWnd* control, UINT code);
// The window's path for recorded statements, from the document library's "WndToPath"; null when
// that library or its function is not there (reported as the missing hook "RecorderWndToPath").
VKMFCUTILS_API CWnd* RecorderWndToPath(CWnd* window, CString& path);

namespace lw
{
// Sets the function RecorderWndToPath asks (null: look for the document library's again); for
// programs that build paths themselves and for tests.
VKMFCUTILS_API void SetRecorderWndToPath(CWnd* (*function)(CWnd*, CString&));
// TRUE while the window's top-level frame is in context-help mode: keys then go unhandled.
VKMFCUTILS_API BOOL InContextHelpMode(CWnd* window);
} // namespace lw
