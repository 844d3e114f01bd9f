#pragma once
// The private messages of an image view's windows (CLumwiseView, its view page and its panels),
// named once for every room and library that sends them: which argument carries what, and what the
// window answers. The message maps take their names from here; it lives here so that the rooms
// below the views can post too.
// The numbers are fixed: the colour-scheme dialogs are handed kColorCallback and kColorCallbackTD
// as numbers and post or send them with (value, code).

#include "mfc/winuser.h"

namespace lw::viewwnd
{

// Realises the view's palette. wParam: the window asking (HWND); the palette is a background one
// unless it is the view's own. Answers 0.
inline constexpr UINT kDoRealize = WM_USER + 0;
// Always posted, also to the synchronised views. wParam: the zoom for every port. Answers 0.
inline constexpr UINT kSetZoom = WM_USER + 1;
// The labels changed (posted when they changed on another thread). Arguments ignored; answers 0.
inline constexpr UINT kLabelsChanged = WM_USER + 2;
// The status panes show the view's current index again. Arguments ignored; answers 0.
inline constexpr UINT kSetPaneInfo = WM_USER + 3;
// The colour page's best fit, then the bright saturation fit. Arguments ignored; answers 0.
inline constexpr UINT kBestColorFit = WM_USER + 4;
// A colour callback for the main document: wParam the value, lParam the code
// (CLumwiseView::OnColorCallback, index -1). Codes below 100 notify (posted), 100 and above are
// queries whose answer is the result (sent).
inline constexpr UINT kColorCallback = WM_USER + 5;
// A colour change of the main document. wParam: the key, the address of the colour object that
// changed or -1 for everything (a posted key is held by a reference until the view handled it);
// lParam: the operation. Answers 1.
inline constexpr UINT kColorChanged = WM_USER + 6;
// Activates the view when its frame is still the active child. Arguments ignored; answers 1.
inline constexpr UINT kDelayedActivate = WM_USER + 7;
// kColorCallback for the related transmitted-light document (index 0).
inline constexpr UINT kColorCallbackTD = WM_USER + 8;
// kColorChanged for the related transmitted-light document.
inline constexpr UINT kColorChangedTD = WM_USER + 9;

} // namespace lw::viewwnd

namespace lw::viewpage
{

// Posted by the ports when their zoom changed. wParam: the code (-1 leaves the slider), lParam:
// the zoom factor's bits (a float). Answers 0.
inline constexpr UINT kZoom = WM_USER + 1;

} // namespace lw::viewpage

namespace lw::viewpanel
{

// OnSetAxisPosition as a message: wParam the axis, lParam the index. Answers 1.
inline constexpr UINT kSetAxisPosition = WM_USER + 2;

} // namespace lw::viewpanel
