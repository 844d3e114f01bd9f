#pragma once
// The private messages of an image document's hidden window ("CLumcoreHidden", the document's own
// thread), named once for every room that posts them: which argument carries what.

#include "mfc/winuser.h"

namespace lw::docwnd
{

// A buffer reference's message, delivered on the document's thread. wParam: the reference
// (CBufRefItem*), lParam: its value. Answers TRUE when the reference is still in the list.
inline constexpr UINT kBufRefMessage = WM_APP;
// The document's date is set again (posted when it was set on another thread). Arguments ignored.
inline constexpr UINT kRefreshDate = WM_APP + 1;
// The spots manager's automatic average (lParam 1) or profile (lParam 0) switch is turned off, as
// a release on another thread asked. wParam ignored.
inline constexpr UINT kSpotsSwitch = WM_APP + 2;
// The scriptable Spots object's queued events; taken without action, as the spots manager delivers
// them when its lock is released.
inline constexpr UINT kSpots = WM_APP + 3;
// An invalidation of the views. wParam: the mode; lParam: the range (CIndexRange*), with mode 1 a
// copy the window deletes (also when the document is gone or the window is destroyed first).
inline constexpr UINT kInvalidate = WM_APP + 4;

} // namespace lw::docwnd
