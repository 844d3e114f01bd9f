/*
 * Answers each scroll request with failure, setting the error code last so callers can read it.
 */
#include "WndScrollInfo.h"

#include "win32/debug.h"
#include "win32/error.h"

BOOL SetWndScrollInfo(CWnd*, int, UINT, int, int, int, UINT)
{
    OutputDebugStringA("SetWndScrollInfo: no window layer yet\n");
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}
