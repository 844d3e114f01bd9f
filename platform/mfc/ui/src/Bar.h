#pragma once
// What the control-bar sources share.

#include "mfc/CPaintDC.h"
#include "mfc/afxext.h"
#include "mfc/debug.h"

namespace lw::ui
{

constexpr int kGripper = 8; // width of the gripper along a docked bar

// The window class of bars and mini frames (double clicks, no background).
LPCTSTR BarClass();
CRect ScreenRect(HWND hwnd);
// Sends WM_IDLEUPDATECMDUI to the frame's floating bars (not descendants of the frame).
void IdleUpdateFloatingBars(CFrameWnd* frame, WPARAM wParam);
UINT DockBarIdOf(DWORD align);
DWORD AlignOfDockBar(UINT id);
CDockBar* FrameDockBar(CFrameWnd* frame, UINT id);
// The dock bar near a screen point that both bar (allowed) and frame offer, else 0.
UINT DockSideAt(CFrameWnd* frame, CPoint screen, DWORD allowed);
void Undock(CControlBar* bar);

} // namespace lw::ui
