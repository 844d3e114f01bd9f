#include "VkWndUtils.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CWnd.h"
#include "mfc/winmsg.h"
#include "mfc/winuser.h"
#include "win32/hooks.h"
#include "win32/module.h"

#include <atomic>
#include <strings.h>

BOOL CompareClassName(HWND window, const char* name)
{
    if (!name)
        return FALSE;
    char className[257] = {};
    if (::GetClassNameA(window, className, sizeof className) == 0)
        return FALSE;
    return strcasecmp(className, name) == 0;
}

CString GetClassNameA(HWND window)
{
    char className[65] = {};
    if (::GetClassNameA(window, className, sizeof className) == 0)
        return CString();
    return CString(className);
}

CString GetClassNameA(CWnd* window)
{
    return window ? GetClassNameA(window->GetSafeHwnd()) : CString();
}

LRESULT NotifyParent(HWND control, UINT code)
{
    HWND parent = GetParent(control);
    if (!parent)
        return 0;
    NMHDR header{};
    header.hwndFrom = control;
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    header.code = code;
    return SendMessageA(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

LRESULT NotifyParent(CWnd* control, UINT code)
{
    return control ? NotifyParent(control->GetSafeHwnd(), code) : 0;
}

namespace
{

using WndToPathFunction = CWnd* (*)(CWnd*, CString&);
constexpr char kDocumentLibrary[] = "libLumcore.so";
constexpr const char* kWndToPathHook = "RecorderWndToPath";

// Found once for the life of the process; until then every call tries again.
std::atomic<WndToPathFunction> g_wndToPath{nullptr};

// The function set, else the document library's "WndToPath"; with load the library is loaded when
// the process does not have it yet. Null while neither is there.
WndToPathFunction FindWndToPath(bool load)
{
    if (WndToPathFunction function = g_wndToPath.load())
        return function;
    // The document library sits in the program's library folder; LoadLibraryA looks only there.
    HMODULE library = load ? LoadLibraryA(kDocumentLibrary) : GetModuleHandleA(kDocumentLibrary);
    if (!library)
        return nullptr;
    auto function = reinterpret_cast<WndToPathFunction>(GetProcAddress(library, "WndToPath"));
    if (!function) {
        if (load)
            FreeLibrary(library);
        return nullptr;
    }
    g_wndToPath.store(function);
    return function;
}

// Asked without loading anything: a program that records has the document library loaded.
const lw::ExpectedHook g_expectWndToPath(kWndToPathHook, [] { return FindWndToPath(false) != nullptr; });

} // namespace

CWnd* RecorderWndToPath(CWnd* window, CString& path)
{
    WndToPathFunction function = FindWndToPath(true);
    if (!function) {
        lw::ReportMissingHook(kWndToPathHook);
        return nullptr;
    }
    return function(window, path);
}

void lw::SetRecorderWndToPath(CWnd* (*function)(CWnd*, CString&))
{
    g_wndToPath.store(function);
}

BOOL lw::InContextHelpMode(CWnd* window)
{
    CFrameWnd* frame = window && window->m_hWnd ? window->GetTopLevelFrame() : nullptr;
    return frame && frame->m_bHelpMode;
}
