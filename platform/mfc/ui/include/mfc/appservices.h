#pragma once
// Services of the window layer for a program's main: the handler of exceptions that escape the
// dispatch of a message, a picture of the screen, an area of the menu row that the program draws
// itself, and keeping the screen saver away.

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

// An area of a window's menu row that its owner draws (an indicator beside the menus), given in
// window coordinates: paint is called at every paint of the area with a DC on it and the area's
// rectangle from (0, 0). A null area or painter takes it away. FALSE for a window without a menu
// bar. GUI thread only.
using MenuRowPainter = void (*)(HDC dc, const RECT& area, void* context);
QZMFCUI_API BOOL SetMenuRowArea(HWND hWnd, const RECT* area, MenuRowPainter paint, void* context);
// The area is drawn again (at once, when it shows).
QZMFCUI_API void RedrawMenuRowArea(HWND hWnd);

// On: asks the desktop to keep its screen saver, the screen's power saving and suspend away
// (the inhibit services of the session bus), answering TRUE when one of them took it; off gives
// back what was taken (TRUE). FALSE without a session bus or such a service. Waits for the
// services' answers (at most 2 s each) with the GUI running. GUI thread only.
QZMFCUI_API BOOL InhibitScreenSaver(BOOL on, const char* reason);
// Whether an inhibit is held now.
QZMFCUI_API BOOL ScreenSaverInhibited();

// Commands refused because their routing came back to where it started: a WM_COMMAND handled
// while 16 others are being handled on the same thread is not run, and traced with its id. The
// number of such refusals since the start, the last one's id in *lastId when given. Any thread.
QZMFCUI_API unsigned CommandRoutingOverflows(UINT* lastId = nullptr);

// The windows whose modal loops run on the GUI thread now, outermost first, at most capacity of
// them into windows; answers how many run. GUI thread only.
QZMFCUI_API int ModalWindows(HWND* windows, int capacity);

// Whether a compositing manager runs on the X11 display, so that translucent windows show as such;
// FALSE on other platforms (offscreen included). GUI thread only.
QZMFCUI_API BOOL HasCompositingManager();

} // namespace lw::ui
