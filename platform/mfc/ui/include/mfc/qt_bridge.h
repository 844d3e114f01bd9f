#pragma once
// The window layer's Qt side, for the platform layer itself (standard controls, dialogs, frames) and
// for view painting code that needs Qt: which widget shows a window, and how a Qt widget becomes the
// face of a window. Only forward declarations of Qt here; include Qt where this is used.

#include "mfc/ui_export.h"
#include "win32/debug.h"
#include "win32/types.h"

class CView;
class QMenuBar;
class QWidget;

namespace lw
{

// The widget of a window (the gate that turns its Qt events into messages); null for message-only
// windows and windows that are gone. GUI thread only.
QZMFCUI_API QWidget* WidgetOfWindow(HWND hwnd);

// The window whose widget is this widget or holds it; null when none. GUI thread only.
QZMFCUI_API HWND WindowOfWidget(const QWidget* widget);

// Makes a Qt widget (a QLineEdit for an edit control ...) the face of the window: it fills the
// client area and follows its size. Its key, mouse, wheel, focus and context-menu events first become
// the window's messages (through the thread's PreTranslateMessage chain and the window procedure);
// the widget gets an event only when the procedure hands the message to DefWindowProcA, which is the
// widget's own default processing. A key reaches it only when its WM_KEYDOWN and all its WM_CHAR
// messages went to the default. The window owns the widget from then on. GUI thread only; FALSE for
// message-only windows.
QZMFCUI_API BOOL AttachNativeWidget(HWND hwnd, QWidget* native);

// The widget attached by AttachNativeWidget, or null.
QZMFCUI_API QWidget* NativeWidgetOfWindow(HWND hwnd);

// The Qt menu bar that shows the window's menu (SetMenu), or null. GUI thread only.
QZMFCUI_API QMenuBar* MenuBarOfWindow(HWND hwnd);

// A QMessageBox with MessageBoxA's buttons (MB_OK ...), icon and default button, over the owner's
// top-level window, which is disabled meanwhile; returns IDOK ... (Escape or closing: IDCANCEL where
// there is a Cancel button). MessageBoxA goes here on the GUI thread unless there is no display
// (platforms "offscreen" and "minimal"), where it writes the box to stderr and answers its default.
QZMFCUI_API int MessageBoxQt(HWND owner, const char* text, const char* caption, UINT type);

// The window of the view's open print preview (CView::OnFilePrintPreview), or null. Its face holds
// the QPrintPreviewWidget. GUI thread only.
QZMFCUI_API HWND PrintPreviewWindowOf(const CView* view);

} // namespace lw
