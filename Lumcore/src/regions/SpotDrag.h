#pragma once
// The mouse loop of the spots' own drags (ellipse axes, polygon and poly-line corners): the view
// holds the capture while it runs; each mouse move and the left button's release go to follow,
// which changes the spot and has it painted again; Escape and the right button cancel. Other keys
// are dropped and every other message is dispatched.
//
// THREAD-SAFETY: GUI thread only.

#include "mfc/CRect.h"
#include "win32/types.h"

#include <functional>

namespace lw::spots
{

enum class DragEnd { released, cancelled, lost };

// final is true for the release (or, with clicks, for a left button down or a double click).
struct DragStep {
    CPoint point;
    UINT message = 0;
    bool final = false;
};

// Answers how the loop ended; follow answers false to end it after its step. Refuses (lost) when
// another window holds the capture.
DragEnd RunDragLoop(HWND hwnd, bool clicks, const std::function<bool(const DragStep&)>& follow);

} // namespace lw::spots
