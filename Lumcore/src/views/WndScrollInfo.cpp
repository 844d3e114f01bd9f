/*
 * Packs position, range and page into one SCROLLINFO and hands it to the window, after refusing a
 * dead handle.
 */
#include "WndScrollInfo.h"

#include "mfc/CWnd.h"
#include "win32/error.h"

BOOL SetWndScrollInfo(CWnd* window, int bar, UINT mask, int pos, int min, int max, UINT page)
{
    if (!window || !::IsWindow(window->m_hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    SCROLLINFO info{sizeof(SCROLLINFO), mask, min, max, page, pos, 0};
    return window->SetScrollInfo(bar, &info, TRUE);
}
