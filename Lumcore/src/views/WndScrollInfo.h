#pragma once
// Setting a window's scroll bar in one call (the graph views use it).

#include "LumcoreExport.h"
#include "win32/types.h"

class CWnd;

// Sets mask's fields of the bar's scroll information (position, range, page) with redraw on and
// returns the window's result; FALSE with ERROR_INVALID_WINDOW_HANDLE without a window.
LUMCORE_API BOOL SetWndScrollInfo(CWnd* window, int bar, UINT mask, int pos, int min, int max, UINT page);
