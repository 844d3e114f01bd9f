// CWinApp: the application object, its profile, its run on Qt's event loop, and the message box.

#include "mfc/CWinApp.h"
#include "res/resources.h"

#include "mfc/CDocTemplate.h"

#include "WindowTable.h"
#include "mfc/CWnd.h"
#include "mfc/debug.h"
#include "win32/appprofile.h"
#include "win32/debug.h"
#include "win32/module.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

// The first application object registers itself in g_app, and the global Afx functions work
// through it. AfxWinMain drives its life: AfxWinInit fills in the names and the command line, Qt
// is started, and then InitApplication, InitInstance and Run follow, with ExitInstance giving the
// result. The profile functions first bring the shared application profile into line with the
// object's members, then pass the call on to it.
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace
{

// Set by the first constructor to find it null and cleared only by the destructor of that same
// object.
std::atomic<CWinApp*> g_app{nullptr};
constexpr UINT kIconMask = 0x00F0;

LPCTSTR Dup(LPCTSTR s)
{
    // The copy comes from malloc and must be released with std::free; null stays null.
    return s ? strdup(s) : nullptr;
}

// Frees the old text before copying the new one, so value must not point into the field itself,
// and the field must hold null or a text from Dup.
void Replace(LPCTSTR& field, LPCTSTR value)
{
    std::free(const_cast<char*>(field));
    field = Dup(value);
}

std::string Text(LPCTSTR s)
{
    // Building a std::string from a null pointer is undefined, so null becomes empty text.
    return s ? s : "";
}

// The owner of a message box: the active window of the application's thread, else its main window.
HWND BoxOwner()
{
    if (HWND active = ::GetActiveWindow())
        return active;
    CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd : nullptr;
}

} // namespace

CWinApp::CWinApp(LPCTSTR lpszAppName)
    : m_pszAppName(Dup(lpszAppName)), m_pszExeName(nullptr), m_pszHelpFilePath(nullptr),
      m_pszRegistryKey(nullptr), m_pszProfileName(nullptr), m_hInstance(GetModuleHandleA(nullptr)),
      m_lpCmdLine(nullptr), m_nCmdShow(SW_SHOWNORMAL), m_pDocManager(nullptr)
{
    CWinApp* expected = nullptr;
    // The exchange succeeds only while no object is registered, so a second one leaves the first
    // in place.
    if (!g_app.compare_exchange_strong(expected, this))
        TRACE("Warning: a second application object; the first one stays the application\n");
    m_bAutoDelete = FALSE;
    m_nThreadID = GetCurrentThreadId();
    m_hThread = GetCurrentThread();
    // The application takes the process's profile over from whatever chose it before.
    if (g_app.load() == this)
        SyncProfile();
}

CWinApp::~CWinApp()
{
    delete m_pDocManager;
    // A failed exchange overwrites its first argument, so it gets a copy of the pointer. If
    // another object is registered, that one stays.
    CWinApp* self = this;
    g_app.compare_exchange_strong(self, nullptr);
    // Replacing with null just frees each text.
    for (LPCTSTR* field :
         {&m_pszAppName, &m_pszExeName, &m_pszHelpFilePath, &m_pszRegistryKey, &m_pszProfileName})
        Replace(*field, nullptr);
    std::free(m_lpCmdLine);
}

// The members are the framework's settings; the application profile follows them.
void CWinApp::SyncProfile()
{
    std::lock_guard<std::mutex> g(m_syncLock);
    lw::AppProfile& profile = lw::TheAppProfile();
    std::string app = Text(m_pszAppName), key = Text(m_pszRegistryKey), name = Text(m_pszProfileName);
    // The first run pushes all three settings; later runs push only what differs from the text
    // pushed last. A value set directly on the profile therefore lasts until a member it depends
    // on changes.
    if (!m_synced || app != m_syncedAppName)
        profile.SetAppName(app.c_str());
    // An empty key is passed as null. A changed key also sends the profile name again, even an
    // unchanged one, provided it is not empty.
    if (!m_synced || key != m_syncedRegistryKey)
        profile.SetRegistryKey(key.empty() ? nullptr : key.c_str());
    // A new application object without a profile name of its own follows its application name,
    // never the file an earlier object (or a direct call) chose.
    if (!m_synced || ((name != m_syncedProfileName || key != m_syncedRegistryKey) && !name.empty()))
        profile.SetProfileName(name.empty() ? nullptr : name.c_str());
    // Texts are remembered instead of pointers, so a member that was reassigned or edited in place
    // is noticed too.
    m_syncedAppName = app;
    m_syncedRegistryKey = key;
    m_syncedProfileName = name;
    m_synced = true;
}

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey)
{
    Replace(m_pszRegistryKey, lpszRegistryKey);
    // The profile name becomes the bare application name, without ".ini". Nothing reaches the
    // profile yet; the next profile call passes both on.
    Replace(m_pszProfileName, m_pszAppName);
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey)
{
    CString key;
    // If the string is missing, the empty key is still set, and SyncProfile then hands the profile
    // a null key.
    if (!key.LoadString(nIDRegistryKey))
        TRACE("Warning: no string %u for the registry key\n", nIDRegistryKey);
    SetRegistryKey(key);
}

CString CWinApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault)
{
    // Syncing before each access lets code assign the members directly, with no setter, and still
    // have the next read or write use them.
    SyncProfile();
    return CString(lw::TheAppProfile().GetProfileString(lpszSection, lpszEntry, lpszDefault).c_str());
}

UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault)
{
    SyncProfile();
    return lw::TheAppProfile().GetProfileInt(lpszSection, lpszEntry, nDefault);
}

BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue)
{
    SyncProfile();
    return lw::TheAppProfile().WriteProfileString(lpszSection, lpszEntry, lpszValue);
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue)
{
    SyncProfile();
    return lw::TheAppProfile().WriteProfileInt(lpszSection, lpszEntry, nValue);
}

BOOL CWinApp::GetProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE* ppData, UINT* pBytes)
{
    SyncProfile();
    return lw::TheAppProfile().GetProfileBinary(lpszSection, lpszEntry, ppData, pBytes);
}

BOOL CWinApp::WriteProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE pData, UINT nBytes)
{
    SyncProfile();
    return lw::TheAppProfile().WriteProfileBinary(lpszSection, lpszEntry, pData, nBytes);
}

HKEY CWinApp::GetAppRegistryKey()
{
    SyncProfile();
    return lw::TheAppProfile().GetAppRegistryKey();
}

HKEY CWinApp::GetSectionKey(LPCTSTR lpszSection)
{
    SyncProfile();
    return lw::TheAppProfile().GetSectionKey(lpszSection);
}

HCURSOR CWinApp::LoadStandardCursor(LPCTSTR lpszCursorName) const
{
    // A null module selects the system's own cursors, whereas LoadCursor looks in the current
    // resource module.
    return ::LoadCursorA(nullptr, lpszCursorName);
}

HCURSOR CWinApp::LoadCursor(LPCTSTR lpszResourceName) const
{
    return ::LoadCursorA(AfxGetResourceHandle(), lpszResourceName);
}

HCURSOR CWinApp::LoadCursor(UINT nIDResource) const
{
    return LoadCursor(MAKEINTRESOURCEA(static_cast<WORD>(nIDResource)));
}

BOOL CWinApp::InitApplication()
{
    return TRUE;
}

int CWinApp::Run()
{
    if (!m_pMainWnd) {
        TRACE("Warning: m_pMainWnd is NULL in CWinApp::Run - quitting application.\n");
        // Quitting is posted instead of returning at once, so the loop below still starts, finds
        // the quit message and ends through the normal exit path.
        AfxPostQuitMessage(0);
    }
    // Qt's event loop belongs to the GUI thread; on another thread the plain message loop of
    // CWinThread is used.
    if (!lw::ui::OnGuiThread())
        return CWinThread::Run();
    // The loop's exit code is stored where ExitInstance looks for it, so this must come before
    // that call.
    m_msgCur.wParam = static_cast<WPARAM>(lw::ui::RunGuiEventLoop());
    return ExitInstance();
}

int CWinApp::ExitInstance()
{
    return static_cast<int>(m_msgCur.wParam);
}

BOOL CWinApp::OnIdle(LONG lCount)
{
    return CWinThread::OnIdle(lCount);
}

int CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT)
{
    // A default icon is added only if the caller chose none: MB_YESNO, 0x04, becomes 0x24 with the
    // question mark, while MB_RETRYCANCEL stays without an icon.
    if ((nType & kIconMask) == 0) {
        switch (nType & MB_TYPEMASK) {
        case MB_OK:
        case MB_OKCANCEL:
            nType |= MB_ICONEXCLAMATION;
            break;
        case MB_YESNO:
        case MB_YESNOCANCEL:
            nType |= MB_ICONQUESTION;
            break;
        default:
            break;
        }
    }
    return ::MessageBoxA(BoxOwner(), lpszPrompt, m_pszAppName ? m_pszAppName : "", nType);
}

CWinApp* AfxGetApp()
{
    return g_app.load();
}

CWnd* AfxGetMainWnd()
{
    // The answer depends on the calling thread, and is null where that thread has no CWinThread
    // object.
    CWinThread* thread = AfxGetThread();
    return thread ? thread->GetMainWnd() : nullptr;
}

HINSTANCE AfxGetInstanceHandle()
{
    CWinApp* app = AfxGetApp();
    return app && app->m_hInstance ? app->m_hInstance : GetModuleHandleA(nullptr);
}

HINSTANCE AfxGetResourceHandle()
{
    // The choice falls from the module set for resources to the application's instance handle, and
    // last to the module of the process.
    HINSTANCE h = lw::GetCurrentResourceModule();
    return h ? h : AfxGetInstanceHandle();
}

// The resource layer keeps the one setting, so string loading follows it too.
void AfxSetResourceHandle(HINSTANCE hInstResource)
{
    lw::SetCurrentResourceModule(hInstResource);
}

LPCTSTR AfxGetAppName()
{
    CWinApp* app = AfxGetApp();
    return app && app->m_pszAppName ? app->m_pszAppName : "";
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp)
{
    if (CWinApp* app = AfxGetApp())
        return app->DoMessageBox(lpszText, nType, nIDHelp);
    // Without an application object the box has an empty title and gets no default icon.
    return ::MessageBoxA(BoxOwner(), lpszText, "", nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp)
{
    CString text;
    if (!text.LoadString(nIDPrompt))
        TRACE("Error: no string %u for AfxMessageBox\n", nIDPrompt);
    // A help ID of -1 stands for none given, and the prompt's own ID takes its place. A missing
    // string is only traced, and the box appears with empty text.
    return AfxMessageBox(text, nType, nIDHelp == static_cast<UINT>(-1) ? nIDPrompt : nIDHelp);
}

// Needs a constructed application object and fails without one. Names already set, by the
// constructor or by SetRegistryKey, are kept; only the executable name, command line and instance
// handle are always replaced.
BOOL AfxWinInit(int argc, char** argv)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return FALSE;
    std::string exe = argc > 0 && argv && argv[0] ? argv[0] : "";
    size_t slash = exe.find_last_of('/');
    if (slash != std::string::npos)
        exe.erase(0, slash + 1);
    size_t dot = exe.find_last_of('.');
    // "/opt/x/tool.bin" gives "tool". A dot in first place is not an extension, so ".tool" stays
    // whole.
    if (dot != std::string::npos && dot > 0)
        exe.erase(dot);
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        // Arguments are joined by single spaces without quotes, so one that contains a space looks
        // like two afterwards.
        commandLine += argv[i];
    }
    Replace(app->m_pszExeName, exe.c_str());
    // Comes before the profile name, which is built from it and needs it to be non-null: "Editor"
    // leads to "Editor.ini".
    if (!app->m_pszAppName)
        Replace(app->m_pszAppName, exe.c_str());
    if (!app->m_pszProfileName)
        Replace(app->m_pszProfileName, (std::string(app->m_pszAppName) + ".ini").c_str());
    // Frees the line of an earlier call, so initialising again does not leak.
    std::free(app->m_lpCmdLine);
    app->m_lpCmdLine = strdup(commandLine.c_str());
    app->m_hInstance = GetModuleHandleA(nullptr);
    return TRUE;
}

int AfxWinMain(int argc, char** argv)
{
    CWinApp* app = AfxGetApp();
    if (!app || !AfxWinInit(argc, argv)) {
        OutputDebugStringA("AfxWinMain: there is no application object\n");
        return -1;
    }
    // Qt must be up before the application's own start-up code runs, since that may create
    // windows.
    void* qtApp = lw::ui::EnsureQtApplication(argc, argv);
    lw::ui::EnsureInit();
    int result;
    if (!app->InitApplication()) {
        result = app->ExitInstance();
    } else if (!app->InitInstance()) {
        // InitInstance may fail after creating the main window, which is then destroyed before
        // leaving.
        if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
            app->m_pMainWnd->DestroyWindow();
        result = app->ExitInstance();
    } else {
        // Run calls ExitInstance itself, so only the two failure branches call it here.
        result = app->Run();
    }
    // Reached from all three branches, after ExitInstance has finished, so clean-up code there can
    // still use Qt.
    lw::ui::EndQtApplication(qtApp);
    return result;
}
