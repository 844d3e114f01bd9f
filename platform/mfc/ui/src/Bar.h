#pragma once
// What the control-bar sources share.

#include "mfc/CPaintDC.h"
#include "mfc/afxext.h"
#include "mfc/debug.h"

#include <vector>

namespace lw::ui
{

constexpr int kGripper = 8;      // width of the gripper along a docked bar
constexpr int kResizeBorder = 4; // the border of a resizable floating frame

// Tool-bar layout, shared by the control and CToolBar. Rows run left to right from (0,0); a button
// with TBSTATE_WRAP ends its row; a wrapped separator ends its row too and becomes a horizontal gap
// of its width below it, as wide as the widest row. Hidden buttons take no room. Answers the
// extent; rects (when given) gets one rectangle per button.
SIZE LayoutToolButtons(const TBBUTTON* buttons, int count, SIZE button, std::vector<RECT>* rects);
// Sets TBSTATE_WRAP so that no row is wider than width (a row holds at least one button), breaking
// at the row's last separator when it has one so groups stay together.
void WrapToolButtons(TBBUTTON* buttons, int count, SIZE button, int width);
// The size a bar wants in its dock bar: CalcDynamicLayout for CBRS_SIZE_DYNAMIC bars (floating:
// the most recent width), else CalcFixedLayout.
CSize BarLayoutSize(CControlBar* bar, BOOL bHorz, BOOL bFloating);

// The window class of bars and mini frames (double clicks, no background).
LPCTSTR BarClass();
CRect ScreenRect(HWND hwnd);
// What a window's frame adds to its client size.
CSize Chrome(HWND hwnd);
// Sends WM_IDLEUPDATECMDUI to the frame's floating bars (not descendants of the frame).
void IdleUpdateFloatingBars(CFrameWnd* frame, WPARAM wParam);
UINT DockBarIdOf(DWORD align);
DWORD AlignOfDockBar(UINT id);
CDockBar* FrameDockBar(CFrameWnd* frame, UINT id);
// The dock bar near a screen point that both bar (allowed) and frame offer, else 0.
UINT DockSideAt(CFrameWnd* frame, CPoint screen, DWORD allowed);
void Undock(CControlBar* bar);

} // namespace lw::ui
