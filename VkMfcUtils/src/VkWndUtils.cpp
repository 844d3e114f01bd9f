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
// The document library's export is a C function taking the path by pointer; it is called as that.
using WndToPathExport = CWnd* (*)(CWnd*, CString*);
constexpr char kDocumentLibrary[] = "libLumcore.so";
constexpr const char* kWndToPathHook = "RecorderWndToPath";

// The function set (tests), and the export, found once for the life of the process; until then
// every call tries again.
std::atomic<WndToPathFunction> g_wndToPath{nullptr};
std::atomic<WndToPathExport> g_wndToPathExport{nullptr};

// The document library's "WndToPath"; with load the library is loaded when the process does not
// have it yet. Null while it is not there.
WndToPathExport FindWndToPath(bool load)
{
    if (WndToPathExport function = g_wndToPathExport.load())
        return function;
    // The document library sits in the program's library folder; LoadLibraryA looks only there.
    HMODULE library = load ? LoadLibraryA(kDocumentLibrary) : GetModuleHandleA(kDocumentLibrary);
    if (!library)
        return nullptr;
    auto function = reinterpret_cast<WndToPathExport>(GetProcAddress(library, "WndToPath"));
    if (!function) {
        if (load)
            FreeLibrary(library);
        return nullptr;
    }
    g_wndToPathExport.store(function);
    return function;
}

// Asked without loading anything: a program that records has the document library loaded.
const lw::ExpectedHook g_expectWndToPath(kWndToPathHook, [] {
    return g_wndToPath.load() != nullptr || FindWndToPath(false) != nullptr;
});

} // namespace

CWnd* RecorderWndToPath(CWnd* window, CString& path)
{
    if (WndToPathFunction set = g_wndToPath.load())
        return set(window, path);
    WndToPathExport function = FindWndToPath(true);
    if (!function) {
        lw::ReportMissingHook(kWndToPathHook);
        return nullptr;
    }
    return function(window, &path);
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
