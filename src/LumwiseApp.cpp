#include "LumwiseApp.h"
#include "Registration.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "DevConfigDlg.h"
#include "DevList.h"
#include "DevicesProfile.h"
#include "Dialogs.h"
#include "DocManager.h"
#include "ErrorLog.h"
#include "Help.h"
#include "IdsDoc.h"
#include "LumwiseView.h"
#include "LwDataHolder.h"
#include "MacroQueue.h"
#include "MainFrm.h"
#include "ProfileDialogs.h"
#include "ProgramHooks.h"
#include "QzColor.h"
#include "VkPath.h"
#include "VkPropPage.h"
#include "VkRecorder.h"
#include "VkSplash.h"
#include "res/resource.h"

#include "com/objbase.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CView.h"
#include "mfc/appservices.h"
#include "mfc/winuser.h"
#include "res/resourcescope.h"
#include "win32/debug.h"
#include "win32/file.h"
#include "win32/module.h"
#include "win32/profile.h"
#include "win32/registry.h"
#include "win32/safesave.h"
#include "win32/tick.h"

#include <sched.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

bool IsFolder(const CString& path)
{
    struct stat st {
    };
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

CString ProgramFolder()
{
    CString folder = GetModuleFileNameA(nullptr);
    PathRmvBase(folder);
    return folder;
}

int UsableProfile(const char* path)
{
    CDevicesProfile profile;
    return profile.SetQziPath(path) && profile.CheckQziPath();
}

// The image views of every open image document.
int ImageViewCount()
{
    int count = 0;
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    POSITION pos = tmpl ? tmpl->GetFirstDocPosition() : nullptr;
    while (pos) {
        CDocument* doc = tmpl->GetNextDoc(pos);
        POSITION view = doc->GetFirstViewPosition();
        while (view) {
            if (dynamic_cast<CLumwiseView*>(doc->GetNextView(view)))
                ++count;
        }
    }
    return count;
}

// Set in the environment, the run ends by itself once it has started (tests and tools/run):
// QZ_SCREENSHOT=<file> saves a picture of the screen first.
void CloseAfterStartupWhenAsked(CMainFrame* frame)
{
    const char* close = std::getenv("QZ_CLOSE_AFTER_START");
    const char* shot = std::getenv("QZ_SCREENSHOT");
    if ((!close || !*close) && (!shot || !*shot))
        return;
    static HWND s_frame = nullptr;
    s_frame = frame->m_hWnd;
    ::SetTimer(nullptr, 0, shot && *shot ? 1500 : 200, [](HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(nullptr, id);
        if (const char* path = std::getenv("QZ_SCREENSHOT"); path && *path) {
            if (lw::ui::SaveScreenPng(path))
                std::printf("Screenshot saved to %s\n", path);
            else
                std::printf("No screenshot could be taken to %s\n", path);
            std::fflush(stdout);
        }
        std::printf("Image views open: %d\n", ImageViewCount());
        if (auto* main = dynamic_cast<CMainFrame*>(CWnd::FromHandle(s_frame))) {
            CStringArray layouts;
            ReadToolBarStates(layouts);
            std::printf("Tool-bar layout: %s of %d\n", static_cast<const char*>(main->m_strBarState),
                        static_cast<int>(layouts.GetSize()));
        }
        std::fflush(stdout);
        if (s_frame && ::IsWindow(s_frame))
            ::PostMessageA(s_frame, WM_CLOSE, 0, 0);
    });
}

// Lets the GUI thread's messages and the window system's input (a key or click on the splash) in:
// for about ms, or with 0 only what waits now. Before the program's loop runs, a plain pump would
// leave the input where the window system keeps it.
void PumpFor(UINT ms)
{
    MSG msg;
    if (ms == 0) {
        // What waits now runs (input comes after the posted messages); a queue that fills again as
        // fast as it runs is left for the next pump.
        lw::CollectInputGui();
        for (int n = 0; n < 1000 && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        return;
    }
    static bool s_due = false;
    s_due = false;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, ms, [](HWND, UINT, UINT_PTR, DWORD) { s_due = true; });
    while (!s_due && lw::GetMessageGui(&msg, nullptr, 0, 0)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    ::KillTimer(nullptr, timer);
}

void RunStartupOptions()
{
    // The dialog is the program's, whatever library's dialog (the profile dialog) ran before.
    lw::ResourceModuleScope resources(AfxGetInstanceHandle());
    CStartupOptions options(CWnd::FromHandle(SplashGetTopWnd()));
    if (options.DoModal() == IDOK && options.m_bLogStartup) {
        SplashOpenLogFile(StartupLogPath());
        SplashSetText(SystemVersionText());
    }
}

} // namespace

CString SystemVersionText()
{
    struct utsname name {
    };
    CString text;
    if (::uname(&name) == 0)
        text.Format("%s version %s (%s)", name.sysname, name.release, name.version);
    return text;
}

CString LanguageFolder(const char* programFolder, int language)
{
    CString folder;
    PathConcat(folder, programFolder, CString(std::to_string(language).c_str()));
    if (!IsFolder(folder)) {
        PathConcat(folder, programFolder, "1033");
        if (!IsFolder(folder))
            folder = programFolder;
    }
    while (folder.GetLength() > 1 && (folder.Right(1) == "/" || folder.Right(1) == "\\"))
        folder = folder.Left(folder.GetLength() - 1);
    return folder;
}

int SetProcessorAffinity(int n)
{
    cpu_set_t current;
    CPU_ZERO(&current);
    if (sched_getaffinity(0, sizeof current, &current) != 0)
        return 0;
    cpu_set_t wanted;
    CPU_ZERO(&wanted);
    int taken = 0;
    for (int cpu = 0; cpu < 32 && taken < n; ++cpu) {
        if (CPU_ISSET(cpu, &current)) {
            CPU_SET(cpu, &wanted);
            ++taken;
        }
    }
    if (taken == 0)
        return 0;
    return sched_setaffinity(0, sizeof wanted, &wanted) == 0 ? 1 : 0;
}

// A torn write or a damaged disk leaves settings files the program still starts on: the user is told
// once which file was damaged and what was dropped, and the damaged version stays beside it.
void ReportDamagedSettings(const char* profile, const char* programIni, bool quiet, const char* colorIni)
{
    // The colour settings were read when their library loaded: what they lost is told here.
    const std::string colors = colorIni ? std::string(colorIni) : lw::ColorIniPath();
    std::vector<CString> files = {programIni, colors.c_str()};
    CDevicesProfile resolved;
    if (resolved.SetQziPath(profile)) {
        files.push_back(resolved.GetQziPath());
        files.push_back(resolved.GetIniPath());
    }
    std::string text;
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].IsEmpty() || std::find(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(i),
                                            files[i]) != files.begin() + static_cast<std::ptrdiff_t>(i))
            continue;
        const std::string said = lw::ProfileDamageText(files[i], lw::MendProfileFile(files[i]));
        if (!said.empty())
            text += (text.empty() ? "" : "\n\n") + said;
    }
    // The registry store keeps its own damaged copy when it reads a root; the user's root is read
    // here at the latest.
    HKEY user = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &user) == ERROR_SUCCESS)
        ::RegCloseKey(user);
    for (const std::string& said : lw::TakeRegistryDamageTexts())
        text += (text.empty() ? "" : "\n\n") + said;
    if (text.empty())
        return;
    if (quiet)
        ::OutputDebugStringA((text + "\n").c_str());
    else
        AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

static void RemoveLeftovers()
{
    // Runs that ended without cleaning up (a kill, a crash) leave their temporaries in the program's
    // own folders; each name says which process made it, and only those of ended processes go.
    const CString temporary = CLumwiseDoc::g_szTmpDir;
    if (!temporary.IsEmpty()) {
        RemoveLeftTemporaryStores(temporary);
        lw::RemoveLeftSaveTemporaries(temporary);
    }
    CString profileFolder = g_DevicesProfile.GetOriginalPath();
    PathRmvBase(profileFolder);
    for (const CString& folder : {CDevicesProfile::GetSharedProfilesFolder(), profileFolder}) {
        if (folder.IsEmpty())
            continue;
        CCachedDevicesProfile::DeleteAbandonedCopies(folder);
        lw::RemoveLeftSaveTemporaries(folder);
    }
}

CString ChooseStartupProfile(const char* commandLinePath, bool newFile, int (*usable)(const char* path))
{
    const char* candidates[] = {commandLinePath, newFile ? "K7" : "Viewer", "Viewer", "Glance"};
    for (const char* candidate : candidates) {
        if (candidate && *candidate && usable(candidate))
            return candidate;
    }
    return CString();
}

CString ProgramIniPath(const char* programPath)
{
    CString folder = programPath;
    PathRmvBase(folder);
    CString name = CString(programPath).Mid(folder.GetLength());
    while (!name.IsEmpty() && name[0] == '/')
        name = name.Mid(1);
    name.MakeLower();
    PathSetExt(name, ".ini");
    // An installed program's folder takes no files: each user keeps the answers in his own folder.
    return CString(lw::SettingsFolder(static_cast<const char*>(folder)).c_str()) + name;
}

CString StartupProfileChoice(const char* configuration, const char* current, BOOL& addToMRU)
{
    addToMRU = FALSE;
    if (AsksForStartupProfile(configuration)) {
        SplashSetText("Selecting profile ...");
        CString path = current;
        if (!ShowDevicesProfileDialog(configuration, path))
            return CString();
        addToMRU = TRUE;
        return path;
    }
    const CString recent = CDevicesProfile::GetFirstMRU(configuration);
    if (recent.IsEmpty() || PathCompare(recent, current) ||
        ProfileConfigurationName(recent).CompareNoCase(configuration) != 0)
        return CString();
    return recent;
}

BOOL AskInstalledDevices()
{
    AfxMessageBox("Please select in the following dialog what devices are installed.", MB_OK);
    CDevConfig dialog(0);
    if (dialog.DoModal() == IDCANCEL)
        return FALSE;
    AfxMessageBox("In case of problems, you can change the device configuration\nwith the 'Configure | "
                  "Devices' dialog.",
                  MB_OK);
    return TRUE;
}

BOOL StartupOptionsWait(bool prompt, DWORD deadline, bool showConfig)
{
    if (!prompt) {
        PumpFor(0);
        SplashGetKeydown();
        return showConfig ? AskInstalledDevices() : TRUE;
    }
    for (;;) {
        // A key or click that came while the start was busy counts.
        PumpFor(0);
        const BOOL key = SplashGetKeydown();
        if (key || showConfig) {
            if (key)
                RunStartupOptions();
            return showConfig ? AskInstalledDevices() : TRUE;
        }
        if (static_cast<int>(::GetTickCount() - deadline) >= 0)
            return TRUE;
        SplashTick(1);
        PumpFor(100);
    }
}

CLumwiseApp::CLumwiseApp() : CVkVbaDualApplication("Qz-K7")
{
    ::CoInitialize(nullptr);
    std::atexit([] { ::CoUninitialize(); });
    // Without a recorder the link stays empty; every user tests it.
    VkCreateRecorder(&g_pRecorder);
    CLumwiseDoc::InitTmpDir();
    m_strLanguageFolder = LanguageFolder(ProgramFolder(), 1033);
    // Numbers keep "." and "," in this process; the user's own settings stay as they are.
    std::setlocale(LC_NUMERIC, "C");
}

CLumwiseApp::~CLumwiseApp()
{
    IdsDocTerminate();
    LwDataHolderTerminate();
    g_pRecorder.Release();
}

void CLumwiseApp::SetArguments(int argc, char** argv)
{
    m_argc = argc;
    m_argv = argv;
}

BOOL CLumwiseApp::InitInstance()
{
    lw::ui::SetDispatchExceptionHandler(&qz::OnDispatchException);
    std::setlocale(LC_NUMERIC, "C"); // Qt's start set the user's locale again

    m_strIniPath = ProgramIniPath(GetModuleFileNameA(nullptr));

    ParseCommandLine(m_argc, m_argv, m_cmdInfo);
    SplashEnable(m_cmdInfo.m_bSplash);
    m_bServerMode = m_cmdInfo.m_bRunAutomated || m_cmdInfo.m_bRunEmbedded || m_cmdInfo.m_bRegister ||
                    m_cmdInfo.m_nShellCommand == CCommandLineInfo::AppUnregister;
    const BOOL showSplash = !m_bServerMode && !m_cmdInfo.m_bDde;

    if (m_cmdInfo.m_bRegister || m_cmdInfo.m_nShellCommand == CCommandLineInfo::AppUnregister) {
        const CString self = GetModuleFileNameA(nullptr);
        if (m_cmdInfo.m_bRegister)
            qz::RegisterProgram(self);
        else
            qz::UnregisterProgram(self);
        return FALSE;
    }
    if (m_cmdInfo.m_nProcessors > 0)
        SetProcessorAffinity(m_cmdInfo.m_nProcessors);

    const CString profile = ChooseStartupProfile(
        m_cmdInfo.m_strProfilePath, m_cmdInfo.m_nShellCommand == CCommandLineInfo::FileNew, &UsableProfile);
    if (!profile.IsEmpty())
        ReportDamagedSettings(profile, m_strIniPath, m_bServerMode);
    if (profile.IsEmpty() || !g_DevicesProfile.SetQziPath(profile)) {
        AfxMessageBox("No usable start-up profile was found.", MB_OK | MB_ICONSTOP);
        return FALSE;
    }

    CString version = "Qz-K7 " + LwGetAppVersion();
    SplashInit("K7.bmp", showSplash, nullptr, version, LwGetAppTitle());
    // A profile named by its file on the command line is taken as it is.
    if (showSplash && SplashIsEnabled() && m_cmdInfo.m_strProfilePath.Right(4).CompareNoCase(".qzi") != 0) {
        BOOL addToMRU = FALSE;
        const CString chosen = StartupProfileChoice(g_DevicesProfile.GetConfiguration(),
                                                    g_DevicesProfile.GetOriginalPath(), addToMRU);
        if (!chosen.IsEmpty())
            g_DevicesProfile.SetQziPath(chosen, addToMRU);
    }
    RemoveLeftovers();
    version += " - startup profile [" + g_DevicesProfile.GetProfile() + "]";
    SplashInit(g_DevicesProfile.GetBmpPath(), showSplash, nullptr, version, LwGetAppTitle());
    SplashSetText(SystemVersionText());

    // The prompt for the start-up options, except for the viewer.
    const bool prompt = SplashIsEnabled() && g_DevicesProfile.GetConfiguration().CompareNoCase("Viewer") != 0;
    if (prompt)
        SplashSetText("Press or click any key to show the startup options dialog ");
    const DWORD deadline = ::GetTickCount() + (prompt ? 1000 : 0);

    qz::InstallProgramHooks();
    m_pMainFrame = new CMainFrame;
    const bool showConfig =
        showSplash &&
        ::GetPrivateProfileIntA("ShowConfig", g_DevicesProfile.GetConfiguration(), 1, m_strIniPath) != 0;
    if (!StartupOptionsWait(prompt, deadline, showConfig)) {
        delete m_pMainFrame;
        m_pMainFrame = nullptr;
        SplashDestroy();
        return FALSE;
    }
    m_pMainWnd = m_pMainFrame;
    if (!m_pMainFrame->Load(m_cmdInfo)) {
        CString text;
        text.Format("Please restart %s and remove the failing device from this configuration.",
                    static_cast<const char*>(LwGetAppTitle()));
        AfxMessageBox(text, MB_OK | MB_ICONSTOP);
        ::WritePrivateProfileStringA("ShowConfig", g_DevicesProfile.GetConfiguration(), "1", m_strIniPath);
        if (::IsWindow(m_pMainFrame->m_hWnd))
            m_pMainFrame->DestroyWindow(); // deletes the frame
        m_pMainFrame = nullptr;
        m_pMainWnd = nullptr;
        SplashDestroy();
        return FALSE;
    }
    qz::ReportMissingHooks();
    qz::ReportHookConflicts();
    ::WritePrivateProfileStringA("ShowConfig", g_DevicesProfile.GetConfiguration(), "0", m_strIniPath);

    if (m_bServerMode) {
        SplashDestroy();
        return TRUE;
    }
    if (m_cmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen) {
        SplashSetText("processing command line arguments");
        if (!OpenDocumentFile(m_cmdInfo.m_strFileName)) {
            SplashDestroy();
            return FALSE;
        }
    }
    SplashSetText("showing main window");
    m_pMainFrame->ShowWindow(m_nCmdShow ? m_nCmdShow : SW_SHOW);
    SplashSetText("updating main window");
    m_pMainFrame->RecalcLayout();
    m_pMainFrame->UpdateWindow();
    SplashDestroy();
    DevicesSendMessageToAll(static_cast<UINT>(DevProcCode::ShowMainWindow), 1, 0);
    // What the start wrote into the profile is no change of the user's.
    m_pMainFrame->MarkSettingsUnchanged();
    // The release notes once after installation.
    if (::GetPrivateProfileIntA("ShowNotes", "Show", 1, m_strIniPath) == 1) {
        CString folder = GetModuleFileNameA(nullptr);
        PathRmvBase(folder);
        const CString notes = qz::ReleaseNotesPath(folder);
        if (!notes.IsEmpty())
            qz::ShowInBrowser(notes);
        ::WritePrivateProfileStringA("ShowNotes", "Show", "0", m_strIniPath);
    }
    CloseAfterStartupWhenAsked(m_pMainFrame);
    return TRUE;
}

int CLumwiseApp::ExitInstance()
{
    SplashSetText("Qz-K7 is termination ...");
    KillQueThread();
    EndVba();
    lw::ui::SetDispatchExceptionHandler(nullptr);
    SplashDestroy();
    return CWinApp::ExitInstance();
}

BEGIN_MESSAGE_MAP(CLumwiseApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
ON_COMMAND(ID_FILE_OPEN, &CLumwiseApp::OnFileOpen)
ON_COMMAND(ID_FILE_PRINT_SETUP, &CWinApp::OnFilePrintSetup)
ON_COMMAND(ID_APP_ABOUT, &CLumwiseApp::OnAppAbout)
ON_COMMAND(ID_CONFIGURE_SAVE, &CLumwiseApp::OnConfigureSave)
ON_COMMAND(ID_VBA_EDITOR, &CLumwiseApp::OnVbaEditor)
ON_COMMAND(ID_VBA_MACROS, &CLumwiseApp::OnVbaMacros)
ON_COMMAND(ID_VBA_RECORD, &CLumwiseApp::OnVbaRecord)
ON_UPDATE_COMMAND_UI(ID_VBA_RECORD, &CLumwiseApp::OnUpdateVbaRecord)
ON_COMMAND(ID_VBA_STOP_RECORDING, &CLumwiseApp::OnVbaStopRecording)
ON_UPDATE_COMMAND_UI(ID_VBA_STOP_RECORDING, &CLumwiseApp::OnUpdateVbaStopRecording)
END_MESSAGE_MAP()

void CLumwiseApp::OnVbaRecord()
{
    if (CVkVbaHost* host = VbaHost())
        host->StartRecording();
}

void CLumwiseApp::OnUpdateVbaRecord(CCmdUI* ui)
{
    ui->Enable(VbaHost() && !VbaHost()->IsRecording() && g_pRecorder);
}

// The new macro shows in the editor.
void CLumwiseApp::OnVbaStopRecording()
{
    CVkVbaHost* host = VbaHost();
    if (!host)
        return;
    const CString macro = host->StopRecording();
    if (!macro.IsEmpty())
        host->Editor().ShowMacro(macro);
}

void CLumwiseApp::OnUpdateVbaStopRecording(CCmdUI* ui)
{
    ui->Enable(VbaHost() && VbaHost()->IsRecording());
}

void CLumwiseApp::OnVbaEditor()
{
    OpenVbaEditor();
}

void CLumwiseApp::OnVbaMacros()
{
    ShowMacrosDialog();
}

CString RelatedDocumentPath(const char* opened, const char* related)
{
    CString folder = opened;
    PathRmvBase(folder);
    CString path;
    PathMakeAbsolute(path, folder, related);
    struct stat st {
    };
    if (::stat(path, &st) == 0)
        return path;
    CString name = opened;
    const int slash = name.ReverseFind('/');
    const int dot = name.ReverseFind('.');
    if (dot > slash)
        return name.Left(dot) + "_TD" + name.Mid(dot);
    return name + "_TD";
}

CDocument* CLumwiseApp::OpenDocumentFile(LPCTSTR lpszFileName)
{
    BeginWaitCursor();
    CDocument* doc = CWinApp::OpenDocumentFile(lpszFileName);
    if (doc) {
        POSITION pos = doc->GetFirstViewPosition();
        bool first = true;
        while (pos) {
            CView* view = doc->GetNextView(pos);
            CFrameWnd* frame = view->GetParentFrame();
            if (!frame)
                continue;
            if (first && frame->IsZoomed())
                frame->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
            first = false;
            frame->UpdateWindow();
        }
    }
    auto* image = dynamic_cast<CLumwiseDoc*>(doc);
    if (image && !m_bWithoutRelated && !image->m_strTransmittedFile.IsEmpty() && !image->HasRelatedTDDoc()) {
        const CString related = RelatedDocumentPath(lpszFileName, image->m_strTransmittedFile);
        m_bWithoutRelated = TRUE;
        auto* partner = dynamic_cast<CLumwiseDoc*>(CWinApp::OpenDocumentFile(related));
        m_bWithoutRelated = FALSE;
        if (partner && partner != image) {
            // The partner stays open without frames of its own.
            const BOOL autoDelete = partner->m_bAutoDelete;
            partner->m_bAutoDelete = FALSE;
            POSITION pos = partner->GetFirstViewPosition();
            while (pos) {
                CView* view = partner->GetNextView(pos);
                if (CFrameWnd* frame = view->GetParentFrame()) {
                    frame->DestroyWindow();
                    pos = partner->GetFirstViewPosition();
                }
            }
            partner->m_bAutoDelete = autoDelete;
            image->AddRelatedTDDoc(partner);
        }
    }
    if (image)
        image->m_strTransmittedFile.Empty();
    EndWaitCursor();
    return doc;
}

BOOL CLumwiseApp::SaveAllModified()
{
    return CLwDocManager::SaveAllModified(this);
}

void CLumwiseApp::OnAppAbout()
{
    // The box is the program's, whatever module's dialog ran or prompt showed before.
    lw::ResourceModuleScope resources(AfxGetInstanceHandle());
    CAboutDlg about(m_pMainWnd);
    about.DoModal();
}

void CLumwiseApp::OnConfigureSave()
{
    // The sheet deletes itself and the pages the library put in when its window goes.
    auto* sheet = new CPSheet("Configure Save", m_pMainWnd);
    IdsDocAddOptionPages(sheet);
    sheet->DoModal();
}

void CLumwiseApp::OnFileOpen()
{
    CString path;
    if (CLwDocManager::DoPromptFileName(path, "Open", OFN_FILEMUSTEXIST, TRUE, nullptr) == IDOK)
        OpenDocumentFile(path);
}

int CLumwiseApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT)
{
    // The owner: the active window, else the main window; the splash while there is none or the
    // main window is hidden.
    HWND owner = ::GetActiveWindow();
    if (!owner && m_pMainWnd && ::IsWindow(m_pMainWnd->m_hWnd) && ::IsWindowVisible(m_pMainWnd->m_hWnd))
        owner = m_pMainWnd->m_hWnd;
    if (!owner)
        owner = SplashGetTopWnd();
    constexpr UINT kIconMask = 0xF0;
    if ((nType & kIconMask) == 0) {
        switch (nType & MB_TYPEMASK) {
        case MB_OK:
        case MB_OKCANCEL:
        case MB_YESNO:
        case MB_YESNOCANCEL:
            nType |= MB_ICONEXCLAMATION;
            break;
        default:
            break;
        }
    }
    return ::MessageBoxA(owner, lpszPrompt, m_pszAppName ? m_pszAppName : "", nType);
}
