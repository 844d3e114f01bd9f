#pragma once
// Window-path capture: the user points at a control, a tool-bar button, an image view or a menu
// command of the running program (the window layer's pick mode), and the element becomes the
// window-path statement that PathExecuteMain replays. WndToPath names a window by its path; the
// recording controls find it by name in this library.
//
// THREAD-SAFETY: GUI thread; windows of other threads are never captured.

#include "LumcoreExport.h"

#include "mfc/CString.h"
#include "win32/types.h"

class CWnd;
class CPoint;

// The window's path (without "Window.") into *path; answers the window the path names (the control
// a label or spin button stands for), or null for a null or destroyed window (path untouched).
extern "C" LUMCORE_API CWnd* WndToPath(CWnd* window, CString* path);

// Runs a capture over the capturing window (the main window) and, for a window, asks its action in
// the argument dialog. Non-zero when *path holds a complete statement.
LUMCORE_API long OnGetItemPath(CString* path, CWnd* capturing);
// The capture itself: a menu command gives the whole statement, a window "Window." and its path
// (*isWindow 1, *captured and *point its window and the click's screen point). 0 when nothing was
// captured (Escape, the pick could not run).
LUMCORE_API int OnGetItemPath_CaptWnd(CString* path, CWnd* capturing, CWnd** captured, CPoint* point,
                                      int* isWindow);
// Appends "." (to a non-empty statement), the captured window's action and ";"; with askArgument
// the argument dialog asks for it (name: the text it shows for the element, null for the statement
// so far). 0 and an empty statement when no action results.
LUMCORE_API int OnGetItemPath_SelAction(CString* path, CWnd* capturing, CWnd** captured, CPoint* point,
                                        CString* name, int askArgument);
