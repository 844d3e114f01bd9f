#pragma once
// Setting a window's scroll bar in one call (the graph views use it).

#include "LumcoreExport.h"
#include "win32/types.h"

class CWnd;

// Sets mask's fields of the bar's scroll information (position, range, page) with redraw on and
// returns the window's result. Needs the window layer: until it is there this fails with
// ERROR_CALL_NOT_IMPLEMENTED.
LUMCORE_API BOOL SetWndScrollInfo(CWnd* window, int bar, UINT mask, int pos, int min, int max, UINT page);
