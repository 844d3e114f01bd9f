#pragma once
// Cursors and icons of modules (RT_GROUP_CURSOR / RT_GROUP_ICON resources).

#include "mfc/winuser.h"

class QCursor;

namespace lw::ui
{

// The cursor of a module's resource; null with ERROR_RESOURCE_NAME_NOT_FOUND when there is none, or
// ERROR_INVALID_DATA when its file cannot be read.
HCURSOR LoadModuleCursor(HINSTANCE instance, LPCSTR name);
// The icon of a module's resource (its first picture); null when there is none.
HICON LoadModuleIcon(HINSTANCE instance, LPCSTR name);
// The Qt cursor of a cursor made by LoadModuleCursor; null for others. GUI thread only.
const QCursor* CustomCursorOf(HCURSOR cursor);

} // namespace lw::ui
