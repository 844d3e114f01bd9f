// The library's entry: globals, start-up, profile and shut-down, the colour libraries, the active
// view and document, window placement, trace output and the small service functions.

#include "IdsDoc.h"
#include "ViewMessages.h"

#include "LwControlBar.h"
#include "QzColor.h"
#include "Tintset/Tintset.h"
#include "VkMonitor.h"
#include "VkParts.h"
#include "VkPath.h"
#include "VkProfile.h"
#include "VkRecorder.h"

#include "com/objbase.h"
#include "mfc/CPropertySheet.h"
#include "mfc/CView.h"
#include "mfc/CWinApp.h"
#include "mfc/CWnd.h"
#include "mfc/winuser.h"
#include "res/resources.h"
#include "win32/debug.h"
#include "win32/file.h"
#include "win32/format.h"
#include "win32/hooks.h"
#include "win32/module.h"
#include "win32/tick.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

// --- Globals ---
int bLwFrozenViews = 0;
// This initial value doubles as the default when the profile is read, so a limit set before
// IdsDocGetProfile runs stays in force unless the profile holds one.
int g_iSpotCountLimit = 200;
int bLwShowInfoOnStartup = 1;
int bLwSwapYZKeys = 0;
int bLwDiskSwapWarning = 1;
int bLwCheckCountWarning = 1;
int g_bFlushEarly = 1;
CView* g_pActiveView = nullptr;
// Windows gives the same number to every module that registers the same string, so a receiver
// finds the message by its text. The value is 0 if registration fails, and ColorSystemChanged then
// skips the main window.
UINT g_uWmColorSystemChanged = ::RegisterWindowMessageA(lw::kColorSystemChangedMessage);
// LwTrace drops messages whose level is above this, so at 0 only those of level 0 or below come
// out.
int iLwTraceLevel = 0;
// While this is null, LwTrace writes to the debugger output instead.
HANDLE hTraceSink = nullptr;
// A manual-reset event that starts signalled: waits on it pass at once until something resets it,
// and one reset holds back every waiter until it is set again. UnloadCleanup closes the handle.
HANDLE eMasterEnable = ::CreateEventA(nullptr, TRUE, TRUE, nullptr);
CLockSemaphore lMasterBusy;

namespace
{

// The table is a local static, so it is built on first use. Start-up code of another source file
// can therefore install hooks before the globals of this file have been initialised.
lw::LumcoreViewHooks& ViewHooks()
{
    static lw::LumcoreViewHooks hooks;
    return hooks;
}

// Built on first use for the same reason as ViewHooks.
lw::DataMenuHooks& MenuHooks()
{
    static lw::DataMenuHooks hooks;
    return hooks;
}

// Pairs a hook's name with a test for it. The test reads the table when it is called, not when
// this array is built, so hooks installed later still count as present.
const lw::ExpectedHook g_expectedHooks[] = {
    {"LumcoreViewHooks::viewClass", [] { return ViewHooks().viewClass != nullptr; }},
    {"LumcoreViewHooks::frameClass", [] { return ViewHooks().frameClass != nullptr; }},
    {"LumcoreViewHooks::activeView", [] { return ViewHooks().activeView != nullptr; }},
    {"LumcoreViewHooks::addLayoutPage", [] { return ViewHooks().addLayoutPage != nullptr; }},
};

// The pointer is taken by reference and set to null, so a second release finds nothing to do.
// IdsDocTerminate and the unload clean-up can thus both run, in either order.
template <class T> void ReleaseLibrary(T*& library)
{
    if (library)
        library->Release();
    library = nullptr;
}

void ReleaseColorLibraries()
{
    ReleaseLibrary(g_pSCCMLib);
    ReleaseLibrary(g_pMCCMLib);
    ReleaseLibrary(g_pCSLib);
}

// The libraries are released once more at unload should IdsDocTerminate not have run.
struct UnloadCleanup {
    // Runs with the destructors of the module's static objects. After a normal IdsDocTerminate the
    // library pointers are already null and only the event is left to close.
    ~UnloadCleanup()
    {
        ReleaseColorLibraries();
        if (eMasterEnable)
            ::CloseHandle(eMasterEnable);
        eMasterEnable = nullptr;
    }
} g_unloadCleanup;

// The line is a parameter because __LINE__ written here would give this function's own line. The
// message box is modal, so the caller goes on only after the user has dismissed it.
void PointerError(const char* name, int line)
{
    CString text;
    text.Format("pointer error: %s == NULL in %s (%d)", name, __FILE__, line);
    ::MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONEXCLAMATION);
}

// Told by the colour maths when the colour system changes.
void ColorSystemChanged()
{
    if (g_uWmColorSystemChanged) {
        // SendMessage returns only after the window has handled the message, so the main window
        // has finished with the change before the active view hears of it.
        if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
            ::SendMessageA(app->m_pMainWnd->m_hWnd, g_uWmColorSystemChanged, 0, 0);
    }
    if (CView* view = lw::ActiveImageView(); view && view->m_hWnd)
        ::SendMessageA(view->m_hWnd, lw::viewwnd::kColorCallback, static_cast<WPARAM>(-1), 0);
}

// Builds the three libraries and links them: the scheme library gets a multi-channel scheme,
// filled with one map per channel, and then a single-channel scheme. It stops at the first failure
// with a message box and keeps what was made so far, so code using g_pMCCMLib or g_pSCCMLib must
// expect null even when g_pCSLib is set. COM must be initialised on the calling thread.
void CreateColorLibraries()
{
    CQzColor::SetNotifyFunction(&ColorSystemChanged);
    // A repeated call would otherwise overwrite the global pointers and lose the references they
    // hold.
    ReleaseColorLibraries();
    if (FAILED(::CoCreateInstance(CLSID_ColorSchemeLibrary, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IColorSchemeLibrary, reinterpret_cast<void**>(&g_pCSLib))) ||
        !g_pCSLib) {
        // The failure test also covers a call that reports success but yields no object. Setting
        // null keeps ReleaseLibrary from touching a stale pointer later.
        g_pCSLib = nullptr;
        PointerError("g_pCSLib", __LINE__);
        return;
    }
    IMultiColorScheme* pMCS = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_MultiColorScheme, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IMultiColorScheme, reinterpret_cast<void**>(&pMCS))) ||
        !pMCS) {
        PointerError("pMCS", __LINE__);
        return;
    }
    // The scheme joins the library before its maps exist. The code below goes on filling the same
    // object through pMCS, so from here on each way out has to release that local reference.
    g_pCSLib->AddItem(pMCS);
    if (FAILED(::CoCreateInstance(CLSID_MultiChannelColorMapLibrary, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IMultiChannelColorMapLibrary, reinterpret_cast<void**>(&g_pMCCMLib))) ||
        !g_pMCCMLib) {
        g_pMCCMLib = nullptr;
        pMCS->Release();
        PointerError("g_pMCCMLib", __LINE__);
        return;
    }
    LONG count = 0;
    g_pMCCMLib->get_Count(&count);
    // The scheme gets as many channels as the library has maps: with a count of 3 it has three
    // channels, and the loop below adds maps 0, 1 and 2 in that order.
    pMCS->put_ChannelCount(count);
    IMultiChannelColorMapCollection* pChanMaps = nullptr;
    if (FAILED(pMCS->get_Maps(&pChanMaps)) || !pChanMaps) {
        pMCS->Release();
        PointerError("pChanMaps", __LINE__);
        return;
    }
    for (LONG i = 0; i < count; ++i) {
        IMultiChannelColorMap* pMCCMap = nullptr;
        if (FAILED(g_pMCCMLib->get_Item(i, &pMCCMap)) || !pMCCMap) {
            pChanMaps->Release();
            pMCS->Release();
            PointerError("pMCCMap", __LINE__);
            return;
        }
        pChanMaps->AddItem(pMCCMap);
        // Drops the reference that get_Item handed out. It must come after AddItem, which still
        // uses the pointer.
        pMCCMap->Release();
    }
    pChanMaps->Release();
    pMCS->Release();
    if (FAILED(::CoCreateInstance(CLSID_SingleChannelColorMapLibrary, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_ISingleChannelColorMapLibrary,
                                  reinterpret_cast<void**>(&g_pSCCMLib))) ||
        !g_pSCCMLib) {
        g_pSCCMLib = nullptr;
        PointerError("g_pSCCMLib", __LINE__);
        return;
    }
    ISingleColorScheme* pSCS = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_SingleColorScheme, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_ISingleColorScheme, reinterpret_cast<void**>(&pSCS))) ||
        !pSCS) {
        PointerError("pSCS", __LINE__);
        return;
    }
    g_pCSLib->AddItem(pSCS);
    pSCS->Release();
}

int ProfileInt(CWinApp* app, const char* section, const char* key, int value)
{
    return static_cast<int>(app->GetProfileInt(section, key, value));
}

} // namespace

namespace lw
{

// Replaces the whole table, not single entries. To change one hook, copy the current table, alter
// the copy and set that; the returned table lets the caller put the former hooks back.
LumcoreViewHooks SetLumcoreViewHooks(const LumcoreViewHooks& hooks)
{
    LumcoreViewHooks old = ViewHooks();
    ViewHooks() = hooks;
    return old;
}

const LumcoreViewHooks& GetLumcoreViewHooks()
{
    return ViewHooks();
}

// Null means either that no hook is installed or that the hook reports no view, and callers can't
// tell the two apart.
CView* ActiveImageView()
{
    if (auto f = CheckedHook(ViewHooks().activeView, "LumcoreViewHooks::activeView"))
        return f();
    return nullptr;
}

// Works like SetLumcoreViewHooks: the whole table is exchanged and the former one returned.
DataMenuHooks SetDataMenuHooks(const DataMenuHooks& hooks)
{
    DataMenuHooks old = MenuHooks();
    MenuHooks() = hooks;
    return old;
}

const DataMenuHooks& GetDataMenuHooks()
{
    return MenuHooks();
}

} // namespace lw

// --- Start and end ---

void IdsDocCreateTemplate(COleTemplateServer* server)
{
    // The order matters: the template comes before IdsDocGetProfile, which fills the template's
    // file settings only if there is one. The hooks used here must be installed before this call.
    try {
        const HINSTANCE old = AfxGetResourceHandle();
        // Resource 129 belongs to this library, so its module is made the current one while the
        // template is built, and the host's handle is put back afterwards.
        AfxSetResourceHandle(lw::LumcoreModule());
        if (!pIdsTemp)
            new CIdsDocTemplate(server, 129);
        AfxSetResourceHandle(old);
        const lw::DataMenuHooks& menu = MenuHooks();
        if (auto f = lw::CheckedHook(menu.registerPpOps, "DataMenuHooks::registerPpOps"))
            f();
        // Formats are registered only into an empty list, so a second call adds no duplicates.
        // IdsDocTerminate empties the list, which lets a later start fill it again.
        if (sfList.GetCount() == 0)
            lw::RegisterSaveFormats();
        if (auto f = lw::CheckedHook(ViewHooks().loadViewCursors, "LumcoreViewHooks::loadViewCursors"))
            f();
        IdsDocGetProfile();
        CreateColorLibraries();
        if (auto f = lw::CheckedHook(menu.readRecentUsedColors, "DataMenuHooks::readRecentUsedColors"))
            f();
    }
    LUMDOC_CATCH_BOX("IdsDoc")
}

// A nonzero value saves the recent colours, file settings and recent files. Zero, for a close that
// does not go ahead, reads the profile again, which replaces the current settings with the stored
// ones.
void IdsDocOnClosing(int closing)
{
    try {
        if (pIdsTemp)
            pIdsTemp->m_bClosing = closing;
        if (closing) {
            if (auto f =
                    lw::CheckedHook(MenuHooks().saveRecentUsedColors, "DataMenuHooks::saveRecentUsedColors"))
                f();
            ReleaseVarnokParts();
            IdsDocSetProfile();
            // The recent files are kept now: a program that ends without ending the library loses
            // nothing of them.
            if (pIdsTemp && pIdsTemp->GetRecentFileList())
                pIdsTemp->GetRecentFileList()->WriteList();
        } else {
            IdsDocGetProfile();
        }
        g_bSaveAllChangedSettings = closing;
    }
    LUMDOC_CATCH_BOX("IdsDoc")
}

void IdsDocTerminate()
{
    try {
        if (auto f = lw::CheckedHook(MenuHooks().deletePpOps, "DataMenuHooks::deletePpOps"))
            f();
        sfList.Clear();
        ReleaseColorLibraries();
        // The callback is removed only if it is still this library's own; one that someone else
        // has set since then stays.
        if (CQzColor::GetNotifyFunction() == &ColorSystemChanged)
            CQzColor::SetNotifyFunction(nullptr);
    }
    LUMDOC_CATCH_BOX("IdsDoc")
}

// --- Documents and views ---

CIdsDocTemplate* IdsDocGetTemplate()
{
    return pIdsTemp;
}

// Unlike the overload taking a record, this one does not pass the request on to the GUI thread:
// called from another thread, or without a main window, it returns null.
CLumwiseDoc* IdsDocCreateDocument(const char* name, int type, int axes, int* sizes, char** labels, void* data,
                                  long mode, int reserved, int showFrame, IColorSchemeCollection* schemes)
{
    try {
        CWinApp* app = AfxGetApp();
        CWnd* main = app ? app->m_pMainWnd : nullptr;
        if (!pIdsTemp || !main || !main->m_hWnd ||
            ::GetWindowThreadProcessId(main->m_hWnd, nullptr) != ::GetCurrentThreadId())
            return nullptr;
        return pIdsTemp->CreateDocument(name, type, axes, sizes, labels, data, mode, reserved, showFrame,
                                        schemes, -1);
    }
    LUMDOC_CATCH_BOX("IdsDoc")
    return nullptr;
}

CLumwiseDoc* IdsDocCreateDocument(DOCCREATESTRUCT* record)
{
    try {
        if (!pIdsTemp)
            return nullptr;
        // A document lives on the GUI thread: its hidden window and frames are made there, so a
        // worker's request runs there while the worker waits.
        CWinApp* app = AfxGetApp();
        CWnd* main = app ? app->m_pMainWnd : nullptr;
        // The window's owning thread is taken as the GUI thread. Without a main window the
        // document is made on the calling thread.
        if (main && main->m_hWnd &&
            ::GetWindowThreadProcessId(main->m_hWnd, nullptr) != ::GetCurrentThreadId()) {
            CLumwiseDoc* doc = nullptr;
            // The lambda captures the record and the result by reference, which works because the
            // caller waits. On the GUI thread the nested call finds matching thread ids and goes
            // straight to the template. If the lambda doesn't run, doc stays null.
            lw::CallOnWindowThread(main->m_hWnd, [&] { doc = IdsDocCreateDocument(record); });
            return doc;
        }
        return pIdsTemp->CreateDocument(record);
    }
    LUMDOC_CATCH_BOX("IdsDoc")
    return nullptr;
}

// Not a pure query: when no view is known it moves the window activation for a moment, so handlers
// of activation messages may run inside this call.
CView* IdsDocGetActiveView()
{
    try {
        CView* view = lw::ActiveImageView();
        if (!view) {
            CWinApp* app = AfxGetApp();
            if (app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd) {
                // Activating the main window and back makes the frames tell their views.
                HWND before = ::GetActiveWindow();
                ::SetActiveWindow(app->m_pMainWnd->m_hWnd);
                // GetActiveWindow sees only windows of the calling thread. If it had none active,
                // the main window stays active.
                if (before)
                    ::SetActiveWindow(before);
                view = lw::ActiveImageView();
            }
        }
        return view;
    }
    LUMDOC_CATCH_BOX("IdsDoc")
    return nullptr;
}

CLumwiseDoc* IdsDocGetActiveDoc()
{
    CView* view = IdsDocGetActiveView();
    // A view whose document is of another class gives null, just as having no view does.
    return view ? dynamic_cast<CLumwiseDoc*>(view->GetDocument()) : nullptr;
}

void IdsDocAddOptionPages(CPropertySheet* sheet)
{
    lw::AddOptionPages(sheet);
    // The layout of dialogs, descriptions and tool buttons is offered with the program's options
    // (not with a save's, which share the file options page).
    if (sheet)
        if (auto add = lw::CheckedHook(ViewHooks().addLayoutPage, "LumcoreViewHooks::addLayoutPage"))
            add(sheet);
}

// --- Settings ---

void IdsDocGetProfile()
{
    try {
        CWinApp* app = AfxGetApp();
        if (!app)
            return;
        CLwControlBar::g_bFrozenTools = ProfileInt(app, "Tools", "Freeze", 0);
        bLwFrozenViews = ProfileInt(app, "View", "Freeze", 0);
        // The current value is the default here, unlike the fixed defaults around it, so reading
        // again without a stored entry changes nothing.
        g_iSpotCountLimit = ProfileInt(app, "Spots", "MaxCount", g_iSpotCountLimit);
        bLwShowInfoOnStartup = ProfileInt(app, "View", "ShowInfo", 1);
        bLwSwapYZKeys = ProfileInt(app, "View", "SwapYZKeys", 0);
        bLwDiskSwapWarning = ProfileInt(app, "Disk", "bLwDiskSwapWarning", 1);
        bLwCheckCountWarning = ProfileInt(app, "Disk", "bLwCheckCountWarning", 1);
        g_bFlushEarly = ProfileInt(app, "Disk", "FlushEarly", 1);
        // The file settings live in the template, so without one they are not read at all.
        if (pIdsTemp) {
            pIdsTemp->m_nFileFlags = ProfileInt(app, "File", "Flags", 42);
            pIdsTemp->SetTemplate(app->GetProfileString("File", "Template", "a########"));
            pIdsTemp->m_bShowFileSavedMessage =
                ProfileInt(app, "File", "FileSaved", pIdsTemp->m_bShowFileSavedMessage);
        }
    }
    LUMDOC_CATCH_BOX("IdsDoc")
}

// Writes back the file settings only. The tool, view, spot and disk values are read by
// IdsDocGetProfile but not stored here.
void IdsDocSetProfile()
{
    try {
        CWinApp* app = AfxGetApp();
        if (!app || !pIdsTemp)
            return;
        app->WriteProfileInt("File", "Flags", pIdsTemp->m_nFileFlags);
        app->WriteProfileString("File", "Template", pIdsTemp->m_strNameTemplate);
        app->WriteProfileInt("File", "FileSaved", pIdsTemp->m_bShowFileSavedMessage);
    }
    LUMDOC_CATCH_BOX("IdsDoc")
}

// Stores six numbers: visible, show command, left, top, right, bottom. A visible maximized window
// might give "1,3,100,100,900,700", where 3 is SW_SHOWMAXIMIZED and the rectangle is the one it
// returns to when restored. RetrieveWndSettings reads the same order, so change both together.
void SaveWndSettings(const char* section, const char* entry, CWnd* window)
{
    try {
        CWinApp* app = AfxGetApp();
        if (!window || !window->m_hWnd || !app)
            return;
        WINDOWPLACEMENT placement{};
        // Windows requires the length to be filled in before the structure is passed.
        placement.length = sizeof placement;
        window->GetWindowPlacement(&placement);
        CString text;
        const RECT& r = placement.rcNormalPosition;
        text.Format("%d,%d,%d,%d,%d,%d", window->IsWindowVisible() ? 1 : 0,
                    static_cast<int>(placement.showCmd), static_cast<int>(r.left), static_cast<int>(r.top),
                    static_cast<int>(r.right), static_cast<int>(r.bottom));
        app->WriteProfileString(section, entry, text);
    }
    LUMDOC_CATCH_BOX("IdsDoc")
}

void RetrieveWndSettings(const char* section, const char* entry, CWnd* window, int show, int)
{
    try {
        CWinApp* app = AfxGetApp();
        if (!window || !window->m_hWnd || !app)
            return;
        const CString text = app->GetProfileString(section, entry, "none");
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        // Starts from the window's present placement, so fields not set below keep their values.
        window->GetWindowPlacement(&placement);
        // The word is the default passed above, so it marks an entry that was never saved. The
        // window then gets the full size of the primary screen as its normal rectangle.
        if (text == "none") {
            placement.rcNormalPosition =
                RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
            placement.showCmd = SW_SHOWNORMAL;
            window->SetWindowPlacement(&placement);
        } else {
            long long v[6] = {};
            // Six ints that make a rectangle, or no placement: a number beyond an int would wrap
            // to a window far off every screen.
            const bool placement6 = std::sscanf(text, "%lld,%lld,%lld,%lld,%lld,%lld", &v[0], &v[1], &v[2],
                                                &v[3], &v[4], &v[5]) == 6 &&
                                    std::all_of(std::begin(v), std::end(v),
                                                [](long long n) { return n >= INT_MIN && n <= INT_MAX; }) &&
                                    v[4] > v[2] && v[5] > v[3];
            // Text that fails the test leaves the window where it is. For "1,1,900,100,100,700"
            // the right edge 100 is not beyond the left edge 900, so nothing is applied.
            if (placement6) {
                const int cmd = static_cast<int>(v[1]);
                RECT rect{static_cast<LONG>(v[2]), static_cast<LONG>(v[3]), static_cast<LONG>(v[4]),
                          static_cast<LONG>(v[5])};
                g_MultiMonitorArea.ClipArea(&rect);
                placement.rcNormalPosition = rect;
                if (cmd == SW_SHOWMAXIMIZED) {
                    // A maximized window is first placed as a normal one, so it already stands at
                    // its saved rectangle when the second call maximizes it.
                    placement.showCmd = SW_SHOWNORMAL;
                    window->SetWindowPlacement(&placement);
                }
                placement.showCmd = static_cast<UINT>(cmd);
                window->SetWindowPlacement(&placement);
            }
        }
        // Comes last because restoring a placement can show the window; 2 hides it whatever was
        // saved.
        if (show == 2)
            window->ShowWindow(SW_HIDE);
    }
    LUMDOC_CATCH_BOX("IdsDoc")
}

// Returns the default if the key or value can't be read or isn't text. A value that exists but is
// empty gives an empty string, not the default. Variables in a REG_EXPAND_SZ value are left
// unexpanded.
CString GetRegistryString(HKEY root, const char* key, const char* value, const char* defaultText)
{
    HKEY opened = nullptr;
    CString result(defaultText ? defaultText : "");
    if (::RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return result;
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExA(opened, value, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // The registry may hold text without a closing null. The extra zeroed byte ends it: four
        // stored bytes "abcd" get a buffer of five.
        std::vector<char> data(size + 1, '\0');
        if (::RegQueryValueExA(opened, value, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
            ERROR_SUCCESS)
            result = data.data();
    }
    ::RegCloseKey(opened);
    return result;
}

// --- Services ---

void LwTrace(int level, const char* file, int line, const char* format, ...)
{
    if (level > iLwTraceLevel || !format)
        return;
    std::string message;
    va_list args;
    va_start(args, format);
    // The message is formatted on its own and then passed as an argument, so percent signs in the
    // finished text are not read as format codes.
    lw::FormatVa(message, format, args);
    va_end(args);
    CString text;
    text.Format("%6u %4d,%s : %s\n", static_cast<unsigned>(::GetTickCount()), line, file ? file : "",
                message.c_str());
    if (hTraceSink) {
        DWORD written = 0;
        ::WriteFile(hTraceSink, static_cast<LPCTSTR>(text), static_cast<DWORD>(text.GetLength()), &written,
                    nullptr);
    } else {
        ::OutputDebugStringA(text);
    }
}

// Gives an empty string for a null name, a file without version data, or one whose product name is
// not in string table 040904b0, the only one looked up.
CString GetModuleProductNameString(const char* file)
{
    if (!file)
        return CString();
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(file, &handle);
    if (size == 0)
        return CString();
    std::vector<BYTE> data(size);
    if (!::GetFileVersionInfoA(file, 0, size, data.data()))
        return CString();
    void* text = nullptr;
    UINT length = 0;
    if (!::VerQueryValueA(data.data(), "\\StringFileInfo\\040904b0\\ProductName", &text, &length) || !text)
        return CString();
    // The text points into the local data buffer, so it is copied into a string before that buffer
    // goes.
    return CString(static_cast<const char*>(text));
}

// Looks in the library's own folder, not the current one. The fallback name is returned without a
// check that it exists, so callers must test the file themselves.
CString GetAppFilePath()
{
    CString folder = GetModuleFilePath(lw::LumcoreModule());
    CString path = folder + LwGetAppBin();
    if (::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        path = folder + "QzK7Glance";
    return path;
}

CString GetModemAddress()
{
    CString address = GetRegistryString(HKEY_LOCAL_MACHINE,
                                        "SOFTWARE\\Microsoft\\Ras\\Tapi Devices\\Unimodem", "Address", "");
    return address.Left(256);
}

// Adds to the array without clearing it, and compares each port with what is already there, so
// entries from the caller are not repeated. If the key can't be opened the array stays as it was.
void GetComPorts(CStringArray& ports, int withoutModem)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "hardware\\devicemap\\serialcomm", 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return;
    const CString modem = withoutModem ? GetModemAddress() : CString();
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameLength = sizeof name;
        BYTE data[256];
        // One byte is held back for the closing null: at most 255 bytes are read, so the write at
        // data[dataLength] stays within the 256.
        DWORD dataLength = sizeof data - 1;
        DWORD type = 0;
        if (::RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data, &dataLength) != ERROR_SUCCESS)
            break;
        if (type != REG_SZ)
            continue;
        data[dataLength] = 0;
        const CString port(reinterpret_cast<const char*>(data));
        if (withoutModem && port == modem)
            continue;
        bool known = false;
        for (INT_PTR j = 0; j < ports.GetSize() && !known; ++j)
            known = ports[j] == port;
        if (!known)
            ports.Add(port);
    }
    ::RegCloseKey(key);
}

// Exchanges key codes in pairs, 33 with 38 and 34 with 40, and leaves others alone. Applying it
// twice gives the first key back, so a key must pass through it an odd number of times to end up
// swapped.
void SwapYZKeys(UINT& key)
{
    if (!bLwSwapYZKeys)
        return;
    switch (key) {
    case 33:
        key = 38;
        break;
    case 38:
        key = 33;
        break;
    case 34:
        key = 40;
        break;
    case 40:
        key = 34;
        break;
    default:
        break;
    }
}

// The former handle is not returned. A caller that needs it back must fetch it with
// AfxGetResourceHandle beforehand, as IdsDocCreateTemplate does.
void MakeLibFirst(HINSTANCE module)
{
    // One resource module is current for the whole process: this makes the module's the one.
    AfxSetResourceHandle(module);
}
