#pragma once
// The captions the layer draws itself (child windows with WS_CAPTION, the MDI children among them):
// their parts, hit tests, the pressed buttons, the system menu, and the maximised MDI child whose
// buttons the frame's menu bar shows. Top-level windows get their caption from the window manager.
// No Qt here but the painter's declaration.

#include "WindowTable.h"

class QPainter;
class QRect;

namespace lw::ui
{

// The parts of a caption in window coordinates; empty rectangles for what the window has not.
struct CaptionParts {
    RECT bar{};    // the coloured bar (empty: the layer draws no caption for the window)
    RECT icon{};   // where the system menu opens (HTSYSMENU); the small icon lies inside
    RECT minBox{}; // minimise, or restore for a minimised window
    RECT maxBox{}; // maximise, or restore for a maximised one
    RECT close{};
};
CaptionParts CaptionPartsLocked(const Window& w);
// The caption part at a point in window coordinates (HTSYSMENU, HTMINBUTTON, HTMAXBUTTON, HTCLOSE,
// HTCAPTION), or HTNOWHERE outside the caption bar.
LRESULT CaptionHitLocked(const Window& w, int x, int y);
// Whether the window's caption button (HTMINBUTTON, HTMAXBUTTON, HTCLOSE) does anything.
bool CaptionButtonEnabled(HWND hwnd, LRESULT hit);
// The system command of a caption button in the window's present state.
UINT CaptionButtonCommand(HWND hwnd, LRESULT hit);

// Draws the caption bar of a window (widget coordinates are window coordinates).
void PaintCaptionOfWindow(HWND hwnd, QPainter& p);
// Paints the window's caption again (its text changed), when the layer draws it.
void RedrawCaption(HWND hwnd);
// Draws one caption button (DFCS_CAPTION* glyph, DFCS_PUSHED, DFCS_INACTIVE) into the rectangle.
void PaintCaptionButton(HWND hwnd, QPainter& p, const QRect& r, UINT dfcs);

// Default processing of the non-client buttons: a press on a caption button tracks the mouse until it
// is released and sends the button's WM_SYSCOMMAND when released over it; a press on the icon opens the
// system menu. True when the hit code was one of them.
bool NonClientButtonDown(HWND hwnd, WPARAM hit, POINT screen);
// Moves (SC_MOVE) or sizes (SC_SIZE + WMSZ_* edge) a child window with the mouse from the press at
// the screen point until the button is released, between WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE, with
// WM_MOVING or WM_SIZING (screen rectangles) before each step; Escape puts it back.
void TrackMoveSize(HWND hwnd, UINT command, POINT screen);
// The button shown pushed while the mouse is held on it (GUI thread).
struct PressedCaptionButton {
    HWND hwnd = nullptr;
    LRESULT hit = HTNOWHERE;
    bool down = false;
};
PressedCaptionButton& PressedButton();

// Sets the system menu's entries to the window's state and styles (Restore, Move, Size, Minimize,
// Maximize; Close is left as the program set it) and its default entry.
void PrepareSystemMenu(HWND hwnd, HMENU menu);
// Opens the window's system menu at the screen point; the chosen entry is sent as WM_SYSCOMMAND.
void ShowSystemMenu(HWND hwnd, POINT screen);

// The maximised MDI child of the frame (the active child of its MDI client), or null
// (FrameMdiClient.cpp).
HWND MaximizedMdiChild(HWND frame);
// The place of the index-th minimised child: along the bottom of the parent's client area, left to
// right, rows upwards (window rectangle in the parent's client coordinates) (Position.cpp).
RECT IconicSlotRect(HWND parent, int index);
// Places a maximised window at its maximised rectangle again (its parent changed size).
void FitMaximized(HWND hwnd);

} // namespace lw::ui
