// WinHelpA over the program's help handler.

#include "mfc/winhelp.h"

#include "win32/hooks.h"

#include <atomic>

namespace
{

// Forwards WinHelpA to one process-wide handler, kept in an atomic so that any thread can swap it;
// without a handler the call reports it and answers FALSE.
std::atomic<WinHelpHandler> g_handler{nullptr};

} // namespace

WinHelpHandler SetWinHelpHandler(WinHelpHandler handler)
{
    return g_handler.exchange(handler);
}

BOOL WinHelpA(HWND hwnd, LPCSTR helpFile, UINT command, ULONG_PTR data)
{
    WinHelpHandler handler = g_handler.load();
    if (!handler) {
        lw::ReportMissingHook("WinHelpHandler");
        return FALSE;
    }
    return handler(hwnd, helpFile, command, data);
}
