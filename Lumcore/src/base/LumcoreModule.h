#pragma once
// This library's module: the handle its resources (dialogs, menus, strings, bitmaps) load from.

#include "LumcoreExport.h"

#include "win32/types.h"

namespace lw
{

LUMCORE_API HINSTANCE LumcoreModule();

} // namespace lw
