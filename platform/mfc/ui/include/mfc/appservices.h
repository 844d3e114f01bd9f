#pragma once
// Services of the window layer for a program's main: the handler of exceptions that escape the
// dispatch of a message, and a picture of the screen.

#include "mfc/ui_export.h"
#include "mfc/winuser.h"

namespace lw::ui
{

// Called on the GUI thread for every exception that leaves a window procedure while the layer's
// loop dispatches a message, with the message and the exception's text ("" for exceptions that are
// no std::exception). The message is dropped and the loop goes on either way. Without a handler
// the layer only traces the exception. Returns the handler it replaces; null removes it.
using DispatchExceptionHandler = void (*)(const MSG& msg, const char* what);
QZMFCUI_API DispatchExceptionHandler SetDispatchExceptionHandler(DispatchExceptionHandler handler);

// Saves what the primary screen shows as a PNG file; FALSE when the screen can't be read (the
// offscreen platform has no picture of its own) or the file can't be written. GUI thread only.
QZMFCUI_API BOOL SaveScreenPng(const char* path);

// Saves the window as it is drawn now, with its child windows, as a PNG file (the offscreen platform
// included); FALSE for a window without a face (not of the GUI thread, message-only) or a file that
// can't be written. GUI thread only.
QZMFCUI_API BOOL SaveWindowPng(HWND hWnd, const char* path);

} // namespace lw::ui
