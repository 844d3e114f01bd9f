#include "MainFrm.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "CommandLine.h"
#include "DevList.h"
#include "DevicesProfile.h"
#include "EditDoc.h"
#include "Help.h"
#include "IdsDoc.h"
#include "LumwiseApp.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "MacroQueue.h"
#include "ProgramKeys.h"
#include "SaveFormat.h"
#include "SmallWindows.h"
#include "UserCommands.h"
#include "VbaHost.h"
#include "ViewBars.h"
#include "ViewFrame.h"
#include "VkVbaAppSlave.h"
#include "WndPath.h"
#include "res/resource.h"

#include "VkParts.h"
#include "VkPath.h"
#include "VkRecorder.h"
#include "VkRecording.h"
#include "VkSplash.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "mfc/CDocTemplate.h"
#include "mfc/CWinApp.h"
#include "mfc/CommandTable.h"
#include "mfc/appservices.h"
#include "mfc/debug.h"
#include "mfc/winhelp.h"
#include "res/resources.h"
#include "res/resourcescope.h"
#include "win32/appprofile.h"
#include "win32/file.h"
#include "win32/format.h"
#include "win32/module.h"

namespace
{

// The message pane, position, values, size and angle, then the keyboard states.
const UINT kIndicators[] = {ID_SEPARATOR,      ID_INDICATOR_ANGLE,    ID_INDICATOR_VALUES,
                            ID_INDICATOR_SIZE, ID_INDICATOR_POSITION, ID_INDICATOR_CAPS,
                            ID_INDICATOR_NUM,  ID_INDICATOR_SCRL};
// The look at the live acquisition, every 5 seconds (screen savers wait minutes).
constexpr UINT_PTR kLiveTimer = 0x4C56;
constexpr UINT_PTR kAnsweredTimer = 0x4151;
// How long after the start's mark a window manager's first framing of the main window still counts
// as part of the start.
constexpr UINT_PTR kFramingTimer = 0x4152;
constexpr UINT kFramingMs = 5000;
constexpr UINT kLiveCheckMs = 5000;
// Visible, docked at the top, with tool tips and fly-by prompts.
constexpr DWORD kFileBarStyle = 0x50002834;

// The fixed menus: the first two and the last two of the bar; merged menus go between them.
HMENU MakeMenuBar()
{
    HMENU bar = ::CreateMenu();
    HMENU file = ::CreatePopupMenu();
    ::AppendMenuA(file, MF_STRING, ID_FILE_OPEN, "&Open...\tCtrl+O");
    ::AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    // The active document's commands (greyed without one).
    ::AppendMenuA(file, MF_STRING, ID_FILE_CLOSE, "&Close");
    ::AppendMenuA(file, MF_STRING, ID_FILE_SAVE, "&Save\tCtrl+S");
    ::AppendMenuA(file, MF_STRING, ID_FILE_SAVE_AS, "Save &As...");
    ::AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    // The active view's printout and its preview (greyed without an image view).
    ::AppendMenuA(file, MF_STRING, ID_FILE_PRINT, "&Print...");
    ::AppendMenuA(file, MF_STRING, ID_FILE_PRINT_PREVIEW, "Print Pre&view");
    ::AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(file, MF_STRING, ID_APP_EXIT, "E&xit");
    ::AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    HMENU configure = ::CreatePopupMenu();
    ::AppendMenuA(configure, MF_STRING, ID_CONFIGURE_SAVE, "&Save...");
    ::AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(configure), "&Configure");
    // The active image view's spots and annotations (greyed without one); among
    // the merged menus in their alphabetical order.
    HMENU edit = ::CreatePopupMenu();
    ::AppendMenuA(edit, MF_STRING, ID_EDIT_CUT, "Cu&t\tCtrl+X");
    ::AppendMenuA(edit, MF_STRING, ID_EDIT_COPY, "&Copy\tCtrl+C");
    ::AppendMenuA(edit, MF_STRING, ID_EDIT_PASTE, "&Paste\tCtrl+V");
    ::AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "&Edit");
    HMENU tools = ::CreatePopupMenu();
    ::AppendMenuA(tools, MF_STRING, ID_HIDE_ALL, "&Hide All\tF12");
    // The layout names follow the separator (rebuilt when the popup opens).
    HMENU layout = ::CreatePopupMenu();
    ::AppendMenuA(layout, MF_STRING, ID_LAYOUT_DELETE, "&Delete");
    ::AppendMenuA(layout, MF_STRING, ID_LAYOUT_NEW, "&New");
    ::AppendMenuA(layout, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(tools, MF_POPUP, reinterpret_cast<UINT_PTR>(layout), "&Layout");
    ::AppendMenuA(tools, MF_STRING, ID_FREEZE_TOOLS, "&Freeze");
    ::AppendMenuA(tools, MF_STRING, ID_VIEW_STATUS_BAR, "Status Bar");
    HMENU macro = ::CreatePopupMenu();
    ::AppendMenuA(macro, MF_STRING, ID_VBA_MACROS, "&Macros...");
    ::AppendMenuA(macro, MF_STRING, ID_VBA_RECORD, "&Record New Macro");
    ::AppendMenuA(macro, MF_STRING, ID_VBA_STOP_RECORDING, "&Stop Recording");
    ::AppendMenuA(macro, MF_STRING, ID_VBA_EDITOR, "Macro &Editor");
    ::AppendMenuA(tools, MF_POPUP, reinterpret_cast<UINT_PTR>(macro), "&Macro");
    // The bars' items go after the first separator.
    ::AppendMenuA(tools, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(tools), "&Tools");
    HMENU window = ::CreatePopupMenu();
    ::AppendMenuA(window, MF_STRING, ID_WINDOW_CASCADE, "&Cascade");
    ::AppendMenuA(window, MF_STRING, ID_WINDOW_TILE_HORZ, "Tile &Horizontally");
    ::AppendMenuA(window, MF_STRING, ID_WINDOW_TILE_VERT, "Tile &Vertically");
    ::AppendMenuA(window, MF_STRING, ID_WINDOW_ARRANGE, "&Arrange Icons");
    ::AppendMenuA(window, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(window, MF_STRING, ID_NEXT_WINDOW, "Activate Next Window");
    ::AppendMenuA(window, MF_STRING, ID_PREVIOUS_WINDOW, "Activate Previous Window");
    ::AppendMenuA(window, MF_STRING, ID_CLOSE_ALL, "Close A&ll");
    ::AppendMenuA(window, MF_STRING, ID_FREEZE_WINDOWS, "&Freeze Window Layout");
    ::AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(window), "&Window");
    HMENU help = ::CreatePopupMenu();
    ::AppendMenuA(help, MF_STRING, ID_HELP_INDEX, "&Help Topics\tF1");
    ::AppendMenuA(help, MF_STRING, ID_MACRO_REFERENCE, "Macro Reference");
    ::AppendMenuA(help, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(help, MF_STRING, ID_APP_ABOUT, "&About Qz-K7");
    ::AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "&Help");
    return bar;
}

CString ProgramFolder()
{
    CString folder = GetModuleFileNameA(nullptr);
    PathRmvBase(folder);
    return folder;
}

// The resource language folder of the application (the program folder without one).
CString LanguageFolder()
{
    if (auto* app = dynamic_cast<CLumwiseApp*>(AfxGetApp()); app && !app->m_strLanguageFolder.IsEmpty())
        return app->m_strLanguageFolder;
    return ProgramFolder();
}

// While it lives no document asks to be saved: the user has answered for each one already (a
// device still acquiring modifies its document again until the devices stop).
class NoFurtherQuestions
{
  public:
    NoFurtherQuestions()
    {
        if (s_depth++ == 0)
            CSaveAll::m_bSaveNone = TRUE;
    }
    ~NoFurtherQuestions()
    {
        if (--s_depth == 0)
            CSaveAll::m_bSaveNone = FALSE;
    }
    NoFurtherQuestions(const NoFurtherQuestions&) = delete;
    NoFurtherQuestions& operator=(const NoFurtherQuestions&) = delete;

  private:
    static inline int s_depth = 0;
};

} // namespace

BOOL RefuseWhileRecording()
{
    LONG state = 0;
    if (g_pRecorder && SUCCEEDED(g_pRecorder->GetRecordingState(&state)) && state == 1) {
        AfxMessageBox("Recording is on. Please stop recording before closing down.");
        return TRUE;
    }
    return FALSE;
}

// Posted by whatever changes what must stay bright in dark-room mode.
static const UINT g_uNotifyDarkWindow = ::RegisterWindowMessageA("NotifyDarkWindow");

BEGIN_MESSAGE_MAP(CMainFrame, CVkVbaMainFrame<CMDIFrameWnd>)
ON_WM_CREATE()
ON_WM_INITMENUPOPUP()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_MESSAGE(lw::mainwnd::kStartupComplete, &CMainFrame::OnStartupComplete)
ON_MESSAGE(lw::mainwnd::kCloseDown, &CMainFrame::OnCloseDown)
ON_MESSAGE(lw::mainwnd::kFrameUpdate, &CMainFrame::OnFrameUpdate)
ON_MESSAGE(lw::mainwnd::kSaveSettings, &CMainFrame::OnSaveSettings)
ON_MESSAGE(lw::mainwnd::kProfileTitle, &CMainFrame::OnProfileTitle)
ON_MESSAGE(lw::mainwnd::kLoadMenu, &CMainFrame::OnLoadMenu)
ON_MESSAGE(lw::mainwnd::kStatusText, &CMainFrame::OnStatusText)
ON_COMMAND(ID_NEXT_WINDOW, &CMainFrame::OnNextWindow)
ON_COMMAND(ID_PREVIOUS_WINDOW, &CMainFrame::OnPreviousWindow)
ON_UPDATE_COMMAND_UI(ID_NEXT_WINDOW, &CMainFrame::OnUpdateWindowSwitch)
ON_UPDATE_COMMAND_UI(ID_PREVIOUS_WINDOW, &CMainFrame::OnUpdateWindowSwitch)
ON_COMMAND(ID_CLOSE_ALL, &CMainFrame::OnCloseAll)
ON_COMMAND_RANGE(ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT, &CMainFrame::OnTileImages)
ON_COMMAND(ID_HELP_INDEX, &CMainFrame::OnHelpIndex)
ON_COMMAND(ID_MACRO_REFERENCE, &CMainFrame::OnMacroReference)
ON_COMMAND(ID_RELEASE_NOTES, &CMainFrame::OnReleaseNotes)
ON_UPDATE_COMMAND_UI(ID_RELEASE_NOTES, &CMainFrame::OnUpdateReleaseNotes)
ON_UPDATE_COMMAND_UI(ID_APP_ABOUT, &CMainFrame::OnUpdateAppAbout)
ON_MESSAGE(lw::mainwnd::kHelpTopic, &CMainFrame::OnHelpTopic)
ON_MESSAGE(lw::mainwnd::kShowMessage, &CMainFrame::OnShowMessage)
ON_MESSAGE(lw::mainwnd::kFindBar, &CMainFrame::OnFindBar)
ON_MESSAGE(lw::mainwnd::kQueuedStatement, &CMainFrame::OnQueuedStatement)
ON_MESSAGE(lw::mainwnd::kKeyDefinition, &CMainFrame::OnKeyDefinition)
ON_MESSAGE(lw::mainwnd::kDocPath, &CMainFrame::OnDocPath)
ON_MESSAGE(lw::mainwnd::kResultsBarHidden, &CMainFrame::OnNoAction)
ON_MESSAGE(lw::mainwnd::kResultsBarMade, &CMainFrame::OnNoAction)
ON_MESSAGE(lw::mainwnd::kOpenFile, &CMainFrame::OnOpenFile)
ON_MESSAGE(lw::mainwnd::kNoAction112, &CMainFrame::OnNoAction)
ON_MESSAGE(lw::mainwnd::kNewWindow, &CMainFrame::OnNewWindow)
ON_MESSAGE(lw::mainwnd::kRedrawProgress, &CMainFrame::OnRedrawProgress)
ON_MESSAGE(lw::mainwnd::kRemoveTemplate, &CMainFrame::OnRemoveTemplate)
ON_MESSAGE(WM_ENTERSIZEMOVE, &CMainFrame::OnEnterSizeMove)
ON_MESSAGE(WM_EXITSIZEMOVE, &CMainFrame::OnExitSizeMove)
ON_WM_SYSCOMMAND()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_WINDOWPOSCHANGED()
ON_WM_DRAWITEM()
ON_WM_MEASUREITEM()
ON_MESSAGE(lw::mainwnd::kReportMacro, &CMainFrame::OnReportMacro)
ON_MESSAGE(WM_SETMESSAGESTRING, &CMainFrame::OnSetMessageString)
ON_COMMAND(ID_LAYOUT_NEW, &CMainFrame::OnLayoutNew)
ON_COMMAND(ID_LAYOUT_DELETE, &CMainFrame::OnLayoutDelete)
ON_UPDATE_COMMAND_UI(ID_LAYOUT_DELETE, &CMainFrame::OnUpdateLayoutDelete)
ON_COMMAND_RANGE(ID_LAYOUT_FIRST, ID_LAYOUT_LAST, &CMainFrame::OnLayoutSelect)
ON_COMMAND(ID_HIDE_ALL, &CMainFrame::OnHideAll)
ON_UPDATE_COMMAND_UI(ID_HIDE_ALL, &CMainFrame::OnUpdateHideAll)
ON_COMMAND(ID_FREEZE_TOOLS, &CMainFrame::OnFreezeTools)
ON_UPDATE_COMMAND_UI(ID_FREEZE_TOOLS, &CMainFrame::OnUpdateFreezeTools)
ON_COMMAND(ID_FREEZE_WINDOWS, &CMainFrame::OnFreezeWindows)
ON_UPDATE_COMMAND_UI(ID_FREEZE_WINDOWS, &CMainFrame::OnUpdateFreezeWindows)
ON_COMMAND(ID_VIEW_STATUS_BAR, &CMainFrame::OnStatusBar)
ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, &CMainFrame::OnUpdateStatusBar)
ON_COMMAND(ID_DARK_ROOM_OPTIONS, &CMainFrame::OnDarkRoomOptions)
ON_COMMAND(ID_DARK_ROOM_TOGGLE, &CMainFrame::OnToggleDarkRoomMode)
ON_REGISTERED_MESSAGE(g_uNotifyDarkWindow, &CMainFrame::OnNotifyDarkWindow)
ON_MESSAGE(WM_ACTIVATEAPP, &CMainFrame::OnActivateApp)
ON_WM_ENABLE()
END_MESSAGE_MAP()

namespace
{

// The help asked by a window or a dialog (F1, a Help button): the program's help for the topic.
BOOL ShowWindowHelp(HWND, LPCSTR, UINT command, ULONG_PTR data)
{
    if (command == HELP_QUIT)
        return TRUE;
    qz::ShowHelp(LanguageFolder(), ProgramFolder(), g_DevicesProfile.GetConfiguration(),
                 command == HELP_CONTEXT ? static_cast<unsigned>(data) : 0);
    return TRUE;
}

} // namespace

void CMainFrame::OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu)
{
    CMDIFrameWnd::OnInitMenuPopup(popup, index, sysMenu);
    if (sysMenu || !popup || !m_hWndMDIClient)
        return;
    HMENU bar = ::GetMenu(m_hWnd);
    const int count = ::GetMenuItemCount(bar);
    for (int i = 0; i < count; ++i) {
        char text[64] = "";
        if (::GetSubMenu(bar, i) == popup->GetSafeHmenu() &&
            ::GetMenuStringA(bar, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION) &&
            std::strcmp(text, "&Window") == 0) {
            ::SendMessageA(m_hWndMDIClient, WM_MDIREFRESHMENU, 0, 0);
            break;
        }
    }
}

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    // The frame's menu, keys and status texts are the program's, whatever library's dialog ran last.
    AfxSetResourceHandle(AfxGetInstanceHandle());
    if (CMDIFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    m_pFloatingFrameClass = RUNTIME_CLASS(CLwMinDockFrameWnd);
    if (!m_wndMdiClient.SubclassClient(m_hWndMDIClient, ProgramFolder()))
        TRACE("CMainFrame::OnCreate: the MDI client cannot be subclassed\n");
    SetWinHelpHandler(&ShowWindowHelp);
    m_menuBar.Attach(MakeMenuBar());
    ::SetMenu(m_hWnd, m_menuBar.GetSafeHmenu());
    m_hMenuDefault = m_menuBar.GetSafeHmenu();
    // The client was made before the bar: it learns the Window menu that lists its windows.
    MDISetMenu(&m_menuBar, CMenu::FromHandle(GetWindowMenuPopup(m_menuBar.GetSafeHmenu())));
    // The keys of resource 2 (Ctrl+O, Ctrl+S, F12, F1), as the menus name them.
    if (!LoadAccelTable(MAKEINTRESOURCEA(2)))
        TRACE("CMainFrame::OnCreate: the frame's accelerators cannot be loaded\n");
    if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(kIndicators, 8))
        return -1;
    EnableDocking(CBRS_ALIGN_ANY);
    if (!qz::ReleaseNotesPath(ProgramFolder()).IsEmpty())
        LwLoadMenu(ID_RELEASE_NOTES, "&Help|Qz K7 &Release Notes", m_hWnd, 0, nullptr);
    // The numbered panes stay empty until someone fills them.
    for (int pane = 1; pane <= 4; ++pane)
        m_wndStatusBar.SetPaneStyle(pane, m_wndStatusBar.GetPaneStyle(pane) | SBPS_DISABLED);
    m_progress.Place();
    SetTimer(kLiveTimer, kLiveCheckMs, nullptr);
    return 0;
}

BOOL CMainFrame::Load(CLumwiseCmdInfo& cmdInfo)
{
    // The title is the frame's own (configuration and profile) and the active document's.
    if (!Create(nullptr, LwGetAppTitle(), WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CRect(0, 0, 1024, 768)))
        return FALSE;
    g_hMainWnd = m_hWnd;
    // The file bar is no reason to fail the start.
    if (!CreateFileBar())
        TRACE("CMainFrame::Load: the file bar cannot be made\n");
    SplashSetText("creating document templates ...");
    IdsDocCreateTemplate(nullptr);
    if (!IdsDocGetTemplate())
        return FALSE;
    // Text files (reports, ICS headers) open in text documents; the image template stays first.
    AfxGetApp()->AddDocTemplate(new CEditDocTemplate);
    if (auto* app = dynamic_cast<CLumwiseApp*>(AfxGetApp()))
        app->StartVba();
    if (!StartupComplete(cmdInfo.m_strProfilePath)) {
        IdsDocOnClosing(1);
        return FALSE;
    }
    // The file named on the command line is found from the folder the program was started in.
    if (!cmdInfo.m_strFileName.IsEmpty())
        PathMakeAbsolute(cmdInfo.m_strFileName, GetCurrentDirectoryA() + "/", CString(cmdInfo.m_strFileName));
    EnterRecentImageFolder();
    SetProgress(&m_progress);
    return TRUE;
}

void EnterRecentImageFolder()
{
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    CLwRecentFileList* recent = tmpl ? tmpl->GetRecentFileList() : nullptr;
    if (!recent || recent->GetCount() == 0)
        return;
    CString folder = (*recent)[0];
    PathRmvBase(folder);
    // A folder that is gone leaves the current one.
    if (!folder.IsEmpty())
        ::SetCurrentDirectoryA(folder);
}

BOOL CMainFrame::CreateFileBar()
{
    return m_wndFileBar.Create("File Bar", ::GetModuleHandleA(nullptr), IDR_FILE_BAR, kFileBarStyle);
}

int CMainFrame::StartupComplete(const char* profilePath)
{
    if (profilePath && *profilePath && g_DevicesProfile.GetQziPath() != profilePath)
        g_DevicesProfile.SetQziPath(profilePath, 1);
    const CString folder = GetCurrentDirectoryA();
    CString program = GetModuleFileNameA(nullptr);
    PathRmvBase(program);
    ::SetCurrentDirectoryA(program);
    IdsDocOnClosing(0);
    RetrieveWndSettings("Windows", "MainWndPos", this, 20, 0);
    RecalcLayout();
    const int devices = DevicesInit(this, g_DevicesProfile.GetQziPath(), nullptr);
    ::SetCurrentDirectoryA(folder);
    if (!devices)
        return 0;
    ::SetCurrentDirectoryA(program);
    // Before the layouts, which place the keys' bar too.
    qz::CreateProgramKeys(this, g_DevicesProfile.GetQziPath());
    RestoreToolBarStates();
    // A layout stored before function keys were defined would keep their bar hidden.
    if (!m_bHideBars)
        qz::ShowProgramKeysBar();
    ::SetCurrentDirectoryA(folder);
    DevicesPostLoadBarState();
    InitDarkRoom();
    m_strBaseTitle = LwGetAppTitle();
    const CString devicesTitle = DevicesGetTitle(0);
    if (!devicesTitle.IsEmpty())
        m_strBaseTitle += " for " + devicesTitle;
    else
        m_strBaseTitle += " " + g_DevicesProfile.GetConfiguration();
    SetTitle(m_strBaseTitle + " - [" + g_DevicesProfile.GetProfile() + "]");
    OnUpdateFrameTitle(TRUE);
    OnFrameUpdate(0, 0);
    // After a profile switch the frame shows already; the first start marks once it shows.
    if (IsWindowVisible())
        MarkSettingsUnchanged();
    return 1;
}

int CMainFrame::DeviceSettingsStep(BOOL full)
{
    if (full && !AfxGetApp()->SaveAllModified())
        return 0;
    if (!DevicesCanClose())
        return 0;
    if (!full)
        return 1;
    if (RefuseWhileRecording())
        return 0;
    auto* app = dynamic_cast<CLumwiseApp*>(AfxGetApp());
    return !app || app->VbaMayQuit() ? 1 : 0;
}

int CMainFrame::SaveSettings(BOOL full)
{
    SplashSetText("saving devices settings ...");
    if (!DeviceSettingsStep(full))
        return 0;
    WriteFrameSettings();
    // Also without the splash window (-nosplash): no run's settings are dropped silently.
    if (full) {
        SplashSetText("Saving profile ...");
        if (!g_DevicesProfile.PrepareSave(false))
            return 0;
        SetProfileTitle();
        m_bQuestionsAnswered = TRUE;
        SetTimer(kAnsweredTimer, 0, nullptr);
    }
    return 1;
}

void CMainFrame::WriteFrameSettings()
{
    SplashSetText("saving workspace layout ...");
    if (!m_strBarState.IsEmpty()) {
        SaveToolBarState(m_strBarState);
        lw::TheAppProfile().WriteProfileString("Windows", "BarState", m_strBarState);
    }
    SaveWndSettings("Windows", "MainWndPos", this);
    SplashSetText("saving framework options ...");
    IdsDocSetProfile();
}

void CMainFrame::MarkSettingsUnchanged()
{
    WriteAndMarkUnchanged();
    // A window manager frames the shown window a moment later, which moves its stored place by
    // the frame: that is still the start's, not the user's.
    m_bMarkOnFraming = TRUE;
    SetTimer(kFramingTimer, kFramingMs, nullptr);
}

void CMainFrame::OnWindowPosChanged(WINDOWPOS* wp)
{
    CVkVbaMainFrame<CMDIFrameWnd>::OnWindowPosChanged(wp);
    if (m_bMarkOnFraming && wp && (wp->flags & SWP_FRAMECHANGED)) {
        m_bMarkOnFraming = FALSE;
        KillTimer(kFramingTimer);
        WriteAndMarkUnchanged();
    }
}

void CMainFrame::WriteAndMarkUnchanged()
{
    DevicesWriteLayouts();
    WriteFrameSettings();
    g_DevicesProfile.MarkUnchanged();
}

void CMainFrame::SetProfileTitle()
{
    CString name = g_DevicesProfile.GetOriginalProfile();
    const int slash = name.ReverseFind('/');
    if (slash >= 0)
        name = name.Mid(slash + 1);
    const int dot = name.ReverseFind('.');
    if (dot > 0)
        name = name.Left(dot);
    SetTitle(m_strBaseTitle + " - [" + name + "]");
    OnUpdateFrameTitle(TRUE);
}

int CMainFrame::CloseDown(BOOL hide, BOOL skipQuestions)
{
    const BOOL answered = m_bQuestionsAnswered;
    m_bQuestionsAnswered = FALSE;
    if (!skipQuestions && !answered && !DeviceSettingsStep(TRUE))
        return 0;
    const NoFurtherQuestions quiet;
    if (hide)
        ShowWindow(SW_HIDE);
    ExitDarkRoom();
    DevicesSendMessageToAll(static_cast<UINT>(DevProcCode::ShowMainWindow), 0, 0);
    SplashSetText("closing all projects ...");
    IdsDocOnClosing(1);
    SplashSetText("stopping all devices ...");
    DevicesStop();
    SplashSetText("closing all data documents ...");
    if (CIdsDocTemplate* tmpl = IdsDocGetTemplate())
        tmpl->CloseAllDocuments(FALSE);
    SplashSetText("unloading all modules ...");
    DevicesExit();
    SplashSetText("all modules unloaded");
    SplashSetText("unloading objective list ...");
    DeleteObjList();
    SplashSetText("objectives list unloaded");
    return 1;
}

void CMainFrame::OnClose()
{
    SplashSetText("closing Qz-K7 window ...");
    if (m_bInClose)
        return;
    if (VkVbaLib::g_iExternalLockCount > 0) {
        // Outside connections are held: the window only hides; the last release closes again.
        ShowWindow(SW_HIDE);
        return;
    }
    m_bInClose = TRUE;
    ShowWindow(SW_SHOW);
    if (RefuseWhileRecording() || !SaveSettings(TRUE)) {
        m_bInClose = FALSE;
        return;
    }
    m_bClosing = TRUE;
    const NoFurtherQuestions answered;
    CloseDown(TRUE, TRUE);
    SplashSetText("saving startup profile ...");
    g_DevicesProfile.DoSave();
    SplashSetText("startup profile saved.");
    SplashSetText("clearing startup profile ...");
    g_DevicesProfile.Clear();
    SplashSetText("startup profile cleared.");
    if (!RefuseWhileRecording())
        if (auto* app = dynamic_cast<CLumwiseApp*>(AfxGetApp()); app && app->VbaMayQuit())
            app->VbaTerminate();
    // The framework's close destroys the frame, which deletes this object: nothing of it is
    // touched afterwards.
    m_bInClose = FALSE;
    g_hMainWnd = nullptr;
    CMDIFrameWnd::OnClose();
    SplashSetText("Qz-K7 window closed.");
}

// wParam: the profile's path or 0; lParam: 2 from every sender.
LRESULT CMainFrame::OnStartupComplete(WPARAM wParam, LPARAM)
{
    return StartupComplete(reinterpret_cast<const char*>(wParam));
}

LRESULT CMainFrame::OnCloseDown(WPARAM wParam, LPARAM lParam)
{
    return CloseDown(static_cast<BOOL>(wParam), static_cast<BOOL>(lParam));
}

LRESULT CMainFrame::OnFrameUpdate(WPARAM, LPARAM)
{
    if (m_bHideBars)
        HideAllBars();
    if (!m_strBarState.IsEmpty())
        LwPostLoadBarState(m_strBarState, !m_bHideBars);
    RecalcLayout();
    return 1;
}

LRESULT CMainFrame::OnSaveSettings(WPARAM wParam, LPARAM)
{
    return SaveSettings(static_cast<BOOL>(wParam));
}

LRESULT CMainFrame::OnProfileTitle(WPARAM, LPARAM)
{
    SetProfileTitle();
    return 1;
}

LRESULT CMainFrame::OnLoadMenu(WPARAM wParam, LPARAM lParam)
{
    const auto* data = reinterpret_cast<const sLoadMenuData*>(wParam);
    if (!data)
        return 0;
    const LRESULT done =
        qz::LoadMenuRecord(CMenu::FromHandle(::GetMenu(m_hWnd)), *data, static_cast<DWORD>(lParam));
    ::DrawMenuBar(m_hWnd);
    return done;
}

// lw::mainwnd::kStatusText: code 100 sets the message pane, code c the pane 31900 + c (enabling it); with bit
// 15 the text was allocated with the C library and is freed here.
LRESULT CMainFrame::OnStatusText(WPARAM wParam, LPARAM lParam)
{
    char* text = reinterpret_cast<char*>(lParam);
    const WPARAM code = wParam & ~lw::mainwnd::kStatusFreeText;
    if (::IsWindow(m_wndStatusBar.m_hWnd)) {
        if (code == lw::mainwnd::kStatusMessagePane) {
            m_wndStatusBar.SetPaneText(0, text ? text : "");
        } else {
            const int pane = m_wndStatusBar.CommandToIndex(ID_INDICATOR_POSITION + static_cast<UINT>(code));
            if (pane >= 0) {
                m_wndStatusBar.SetPaneText(pane, text ? text : "");
                m_wndStatusBar.SetPaneStyle(pane, m_wndStatusBar.GetPaneStyle(pane) & ~SBPS_DISABLED);
            }
        }
    }
    if (wParam & lw::mainwnd::kStatusFreeText)
        std::free(text);
    return 1;
}

void CMainFrame::OnDestroy()
{
    SetWinHelpHandler(nullptr);
    KillTimer(kLiveTimer);
    if (m_bLiveProtected)
        lw::ui::InhibitScreenSaver(FALSE, nullptr);
    m_bLiveProtected = FALSE;
    SetProgress(nullptr);
    if (m_hAccelTable) {
        ::DestroyAcceleratorTable(m_hAccelTable);
        m_hAccelTable = nullptr;
    }
    CMDIFrameWnd::OnDestroy();
}

HRESULT CFrameProgress::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IProgress) {
        *object = static_cast<IProgress*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOTIMPL;
}

HRESULT CFrameProgress::SetPercent(LONG percent)
{
    m_nPercent = percent < 0 ? 0 : percent > 100 ? 100 : static_cast<int>(percent);
    if (m_pOwner && ::IsWindow(m_pOwner->m_hWnd))
        lw::ui::RedrawMenuRowArea(m_pOwner->m_hWnd);
    return S_OK;
}

void CFrameProgress::Place()
{
    if (!m_pOwner || !::IsWindow(m_pOwner->m_hWnd) || !::GetMenu(m_pOwner->m_hWnd))
        return;
    // The menu row lies right above the client area; its right end is the client's.
    CRect window, client;
    m_pOwner->GetWindowRect(&window);
    m_pOwner->GetClientRect(&client);
    m_pOwner->ClientToScreen(&client);
    const int menuBottom = client.top - window.top;
    const int menuTop = menuBottom - ::GetSystemMetrics(SM_CYMENU);
    int right = client.right - window.left;
    // A maximised document window's buttons take the row's right end.
    BOOL maximized = FALSE;
    if (auto* frame = dynamic_cast<CMDIFrameWnd*>(m_pOwner);
        frame && frame->MDIGetActive(&maximized) && maximized)
        right -= 3 * ::GetSystemMetrics(SM_CXMENUSIZE);
    m_rect = CRect(right - 202, menuTop + 4, right, menuBottom - 4);
    lw::ui::SetMenuRowArea(m_pOwner->m_hWnd, &m_rect, &CFrameProgress::Paint, this);
}

void CFrameProgress::Paint(HDC dc, const RECT& area, void* self)
{
    const int percent = static_cast<CFrameProgress*>(self)->m_nPercent;
    RECT done = area, rest = area;
    done.right = std::min<LONG>(area.right, area.left + 2 * percent);
    rest.left = done.right;
    const auto fill = [dc](const RECT& r, int colour) {
        if (r.right <= r.left)
            return;
        HBRUSH brush = ::CreateSolidBrush(::GetSysColor(colour));
        ::FillRect(dc, &r, brush);
        ::DeleteObject(brush);
    };
    if (percent > 0) {
        fill(done, COLOR_ACTIVECAPTION);
        fill(rest, COLOR_INACTIVECAPTION);
    } else {
        fill(area, COLOR_MENUBAR);
    }
}

namespace
{

// A property of a scripting object read by name (user default locale).
HRESULT GetPropertyByName(IDispatch* object, const char* name, VARIANT& value)
{
    CComBSTR member(name);
    LPOLESTR names[] = {member.m_str};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr))
        return hr;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value, nullptr,
                          nullptr);
}

} // namespace

BOOL CMainFrame::IsLiveAcquisition()
{
    // The check runs from a timer, also while a script's member waits in a box: the thread's
    // error information stays as it found it, so that member still reports its own error.
    CComPtr<IErrorInfo> pending;
    ::GetErrorInfo(0, &pending);
    struct Restore {
        IErrorInfo* info;
        ~Restore() { ::SetErrorInfo(0, info); }
    } restore{pending};
    // The object is the application's (it may count no reference of its own): used, not held.
    CVkVbaAppSlaveObject* application = GetApplicationObject();
    CComPtr<IDispatch> module;
    if (!application || FAILED(application->get_Acquisition(&module)) || !module)
        return FALSE;
    CComVariant live;
    if (FAILED(GetPropertyByName(module, "Live", live)) ||
        FAILED(::VariantChangeType(&live, &live, 0, VT_BOOL)))
        return FALSE;
    return live.boolVal != VARIANT_FALSE;
}

void CMainFrame::CheckLiveProtection()
{
    static bool checking = false;
    if (checking)
        return;
    const BOOL live = IsLiveAcquisition();
    if (live == m_bLiveProtected)
        return;
    // The desktop's answer is awaited with the GUI running: the frame may be gone afterwards.
    checking = true;
    const HWND self = m_hWnd;
    const BOOL held = lw::ui::InhibitScreenSaver(live, "Live acquisition") && live;
    checking = false;
    if (::IsWindow(self) && CWnd::FromHandlePermanent(self) == this)
        m_bLiveProtected = held;
}

void CMainFrame::OnTimer(UINT_PTR id)
{
    if (id == kLiveTimer) {
        CheckLiveProtection();
    } else if (id == kAnsweredTimer) {
        KillTimer(kAnsweredTimer);
        m_bQuestionsAnswered = FALSE;
    } else if (id == kFramingTimer) {
        KillTimer(kFramingTimer);
        m_bMarkOnFraming = FALSE;
    } else
        CVkVbaMainFrame<CMDIFrameWnd>::OnTimer(id);
}

void CMainFrame::OnSize(UINT type, int cx, int cy)
{
    CVkVbaMainFrame<CMDIFrameWnd>::OnSize(type, cx, cy);
    m_progress.Place();
}

namespace
{

// The merged commands are the main frame's entry in the command table.
const bool g_userCommands = [] {
    lw::CommandEntry entry;
    entry.first = LW_FIRST_USER_COMMAND;
    entry.last = LW_LAST_USER_COMMAND;
    entry.context = lw::CommandContext::MainFrame;
    entry.run = [](CCmdTarget* target, UINT id) {
        if (auto* frame = dynamic_cast<CMainFrame*>(target))
            frame->OnUserCommand(id);
    };
    entry.update = [](CCmdTarget* target, CCmdUI* ui) {
        if (auto* frame = dynamic_cast<CMainFrame*>(target))
            frame->OnUpdateUserCommand(ui);
    };
    entry.owner = "src/MainFrm.cpp";
    return lw::AddCommand(entry);
}();

} // namespace

void CMainFrame::OnUserCommand(UINT id)
{
    qz::RunUserCommand(CMenu::FromHandle(::GetMenu(m_hWnd)), id);
}

void CMainFrame::OnUpdateUserCommand(CCmdUI* ui)
{
    qz::UpdateUserCommand(CMenu::FromHandle(::GetMenu(m_hWnd)), ui, m_bHideBars);
}

void CMainFrame::OnNextWindow()
{
    MDINext();
    CMDIChildWnd* child = MDIGetActive();
    if (auto* view = child ? dynamic_cast<CLumwiseView*>(child->GetActiveView()) : nullptr)
        view->RecordActiveView();
}

void CMainFrame::OnPreviousWindow()
{
    MDIPrev();
}

void CMainFrame::OnUpdateWindowSwitch(CCmdUI* ui)
{
    ui->Enable(MDIGetActive() != nullptr);
}

// Both directions: the image windows grouped by document and ordered by view number, each sized to
// its image divided by the smallest n that lets all of them fit into the client area.
void CMainFrame::OnTileImages(UINT)
{
    struct Tile {
        CMDIChildWnd* frame;
        CLumwiseView* view;
        int width, height;
    };
    std::vector<Tile> tiles;
    CMDIChildWnd* active = MDIGetActive();
    for (HWND w = active ? active->m_hWnd : nullptr; w; w = ::GetWindow(w, GW_HWNDNEXT)) {
        auto* frame = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandlePermanent(w));
        if (!frame || !frame->IsWindowVisible())
            continue;
        auto* view = dynamic_cast<CLumwiseView*>(frame->GetActiveView());
        CLumwiseDoc* doc = view ? view->GetDocument() : nullptr;
        if (!doc)
            continue;
        tiles.push_back(
            {frame, view, std::max(doc->m_aSize[2], 1), doc->m_aSize[3] < 2 ? 256 : doc->m_aSize[3]});
    }
    if (tiles.size() < 2)
        return;
    // The windows of one document together, in the order their documents are met.
    for (size_t k = 1; k < tiles.size(); ++k) {
        const CDocument* previous = tiles[k - 1].view->GetDocument();
        if (tiles[k].view->GetDocument() == previous)
            continue;
        for (size_t j = k + 1; j < tiles.size(); ++j)
            if (tiles[j].view->GetDocument() == previous)
                std::swap(tiles[j], tiles[k++]);
    }
    for (size_t first = 0; first < tiles.size();) {
        size_t end = first + 1;
        while (end < tiles.size() && tiles[end].view->GetDocument() == tiles[first].view->GetDocument())
            ++end;
        std::stable_sort(tiles.begin() + first, tiles.begin() + end, [](const Tile& a, const Tile& b) {
            return a.view->m_nViewNumber < b.view->m_nViewNumber;
        });
        first = end;
    }

    CRect border(0, 0, 0, 0);
    tiles[0].view->CalcWindowRect(&border);
    tiles[0].frame->CalcWindowRect(&border);
    const long bw = border.Width() + 4, bh = border.Height() + 4;
    CRect client;
    ::GetClientRect(m_hWndMDIClient, &client);
    const long long area = static_cast<long long>(client.Width()) * client.Height();
    // Borders that fill the area alone: the smallest pictures.
    long n = 1;
    for (;; ++n) {
        long long sum = 0;
        long largest = 0;
        for (const Tile& t : tiles) {
            sum += static_cast<long long>(t.width / n + bw) * (t.height / n + bh);
            largest = std::max<long>(largest, std::max(t.width, t.height) / n);
        }
        if (sum <= area || largest == 0)
            break;
    }
    long x = 0, y = 0, rowBottom = 0;
    for (const Tile& t : tiles) {
        // A frame is never smaller than its minimum track size (room for its caption).
        MINMAXINFO mmi{};
        mmi.ptMinTrackSize = CPoint(::GetSystemMetrics(SM_CXMINTRACK), ::GetSystemMetrics(SM_CYMINTRACK));
        t.frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        const long cx = std::max<long>(t.width / n + bw, mmi.ptMinTrackSize.x);
        const long cy = std::max<long>(t.height / n + bh, mmi.ptMinTrackSize.y);
        if (x + cx > client.right) {
            x = 0;
            y = rowBottom;
        }
        if (y + cy > client.bottom)
            y = client.bottom - cy;
        MDIRestore(t.frame);
        t.frame->SetWindowPos(nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
        x += cx;
        rowBottom = std::max(rowBottom, y + cy);
    }
}

// Only the windows a person could close themselves: visible document windows whose system menu
// allows the close (an acquisition device's document keeps its own).
void CMainFrame::OnCloseAll()
{
    CWinApp* app = AfxGetApp();
    if (!app->SaveAllModified())
        return;
    std::vector<HWND> windows;
    for (POSITION t = app->GetFirstDocTemplatePosition(); t;) {
        CDocTemplate* tmpl = app->GetNextDocTemplate(t);
        for (POSITION d = tmpl->GetFirstDocPosition(); d;) {
            CDocument* doc = tmpl->GetNextDoc(d);
            for (POSITION v = doc->GetFirstViewPosition(); v;) {
                CFrameWnd* frame = doc->GetNextView(v)->GetParentFrame();
                if (!frame || frame == this || !frame->IsWindowVisible() ||
                    ::GetParent(frame->m_hWnd) != m_hWndMDIClient)
                    continue;
                HMENU system = ::GetSystemMenu(frame->m_hWnd, FALSE);
                const UINT state = system ? ::GetMenuState(system, SC_CLOSE, MF_BYCOMMAND) : UINT(-1);
                if (state == UINT(-1) || (state & (MF_GRAYED | MF_DISABLED)))
                    continue;
                if (std::find(windows.begin(), windows.end(), frame->m_hWnd) == windows.end())
                    windows.push_back(frame->m_hWnd);
            }
        }
    }
    const NoFurtherQuestions saveNone;
    for (HWND window : windows) {
        if (::IsWindow(window) && ::GetParent(window) == m_hWndMDIClient)
            ::SendMessageA(window, WM_CLOSE, 0, 0);
    }
}

void CMainFrame::OnHelpIndex()
{
    qz::ShowHelp(LanguageFolder(), ProgramFolder(), g_DevicesProfile.GetConfiguration(), 0);
}

void CMainFrame::OnMacroReference()
{
    qz::ShowHelp(LanguageFolder(), ProgramFolder(), g_DevicesProfile.GetConfiguration(),
                 qz::kMacroReferenceContext);
}

// The About item names the program as its title does now (the start-up profile sets it).
// The frame's own title, without the active document's name that the caption puts before it.
void CMainFrame::OnUpdateAppAbout(CCmdUI* ui)
{
    ui->SetText("&About " + GetTitle());
}

void CMainFrame::OnUpdateReleaseNotes(CCmdUI* ui)
{
    ui->Enable(!qz::ReleaseNotesPath(ProgramFolder()).IsEmpty());
}

void CMainFrame::OnReleaseNotes()
{
    qz::ShowInBrowser(qz::ReleaseNotesPath(ProgramFolder()));
}

// wParam: the topic as a wide text.
LRESULT CMainFrame::OnHelpTopic(WPARAM wParam, LPARAM)
{
    const auto* topic = reinterpret_cast<const char16_t*>(wParam);
    qz::ShowInBrowser(qz::HelpTopicAddress(LanguageFolder(), topic ? CString(topic) : CString()));
    return 0;
}

// lw::mainwnd::kShowMessage: a message box on the frame's thread for another thread or module (wParam: the
// text).
LRESULT CMainFrame::OnShowMessage(WPARAM wParam, LPARAM)
{
    const char* text = reinterpret_cast<const char*>(wParam);
    CString where;
    where.Format("%s(%d): showing a message\n", __FILE__, __LINE__);
    OutputDebugStringA(where);
    AfxMessageBox(text ? text : "", MB_OK);
    where.Format("%s(%d): message shown\n", __FILE__, __LINE__);
    OutputDebugStringA(where);
    return 1;
}

namespace
{

CString TextOf(HWND window)
{
    CString text;
    if (CWnd* wnd = CWnd::FromHandle(window))
        wnd->GetWindowText(text);
    return text;
}

} // namespace

LRESULT CMainFrame::OnQueuedStatement(WPARAM wParam, LPARAM)
{
    return PathExecuteMain_withID(static_cast<unsigned>(wParam));
}

LRESULT CMainFrame::OnKeyDefinition(WPARAM wParam, LPARAM)
{
    return qz::RunProgramKeyDefinition(reinterpret_cast<const char*>(wParam));
}

LRESULT CMainFrame::OnFindBar(WPARAM wParam, LPARAM)
{
    const char* caption = reinterpret_cast<const char*>(wParam);
    if (!caption || !*caption)
        return 0;
    // The merged commands' windows first, then the bars.
    HWND found = qz::FindUserCommandWindow(caption);
    for (POSITION pos = m_listControlBars.GetHeadPosition(); pos && !found;) {
        auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        if (bar && ::IsWindow(bar->m_hWnd) && TextOf(bar->m_hWnd) == caption)
            found = bar->m_hWnd;
    }
    // No bar of that text: a floating window of that caption.
    for (POSITION pos = m_listControlBars.GetHeadPosition(); pos && !found;) {
        auto* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        if (!bar || !::IsWindow(bar->m_hWnd) || !bar->IsFloating())
            continue;
        CFrameWnd* floating = bar->GetParentFrame();
        if (floating && floating != this && TextOf(floating->m_hWnd) == caption)
            found = floating->m_hWnd;
    }
    if (!found)
        return 0;
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (HWND child = ::GetWindow(found, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (TextOf(child) == caption) {
                found = child;
                deeper = true;
                break;
            }
        }
    }
    return reinterpret_cast<LRESULT>(CWnd::FromHandle(found));
}

void CMainFrame::OnDrawItem(int id, LPDRAWITEMSTRUCT dis)
{
    if (!dis || !qz::DrawUserItem(*dis))
        CVkVbaMainFrame<CMDIFrameWnd>::OnDrawItem(id, dis);
}

void CMainFrame::OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis)
{
    if (!mis || !qz::MeasureUserItem(*mis))
        CVkVbaMainFrame<CMDIFrameWnd>::OnMeasureItem(id, mis);
}

LRESULT CMainFrame::OnDocPath(WPARAM wParam, LPARAM lParam)
{
    auto* doc = reinterpret_cast<CDocument*>(wParam);
    const char* path = reinterpret_cast<const char*>(lParam);
    if (doc && path)
        doc->SetPathName(path, TRUE);
    return 0;
}

LRESULT CMainFrame::OnOpenFile(WPARAM wParam, LPARAM)
{
    const char* path = reinterpret_cast<const char*>(wParam);
    if (!path || !*path)
        return 0;
    return reinterpret_cast<LRESULT>(dynamic_cast<CLumwiseDoc*>(AfxGetApp()->OpenDocumentFile(path)));
}

LRESULT CMainFrame::OnNewWindow(WPARAM, LPARAM)
{
    CMDIChildWnd* before = MDIGetActive();
    OnWindowNew();
    // Recorded only when a window opened: a replay of nothing would open one.
    if (MDIGetActive() != before)
        lw::RecordStatement(CBString("\tDataDocuments.ActiveDataDocument.Views.New\r"));
    return 0;
}

LRESULT CMainFrame::OnRedrawProgress(WPARAM, LPARAM)
{
    m_progress.Place();
    ::DrawMenuBar(m_hWnd);
    m_progress.SetPercent(m_progress.m_nPercent);
    return 0;
}

LRESULT CMainFrame::OnRemoveTemplate(WPARAM, LPARAM lParam)
{
    CDocManager* manager = AfxGetApp()->m_pDocManager;
    if (!manager || !lParam)
        return 0;
    POSITION pos = manager->m_templateList.Find(reinterpret_cast<void*>(lParam));
    if (!pos)
        return 0;
    manager->m_templateList.RemoveAt(pos);
    return 1;
}

LRESULT CMainFrame::OnNoAction(WPARAM, LPARAM)
{
    return 0;
}

LRESULT CMainFrame::OnEnterSizeMove(WPARAM, LPARAM)
{
    GetWindowRect(&m_rectSizeMove);
    return 0;
}

LRESULT CMainFrame::OnExitSizeMove(WPARAM, LPARAM)
{
    if (!lw::IsRecording())
        return 0;
    CRect rect;
    GetWindowRect(&rect);
    if (rect.TopLeft() != m_rectSizeMove.TopLeft())
        lw::RecordStatement(CBString(lw::Format("\tMainWindow.Move %f, %f", lw::PixelsToPointsX(rect.left),
                                                lw::PixelsToPointsY(rect.top))
                                         .c_str()));
    if (rect.Size() != m_rectSizeMove.Size())
        lw::RecordStatement(
            CBString(lw::Format("\tMainWindow.Height = %f \n\tMainWindow.Width = %f",
                                lw::PixelsToPointsY(rect.Height()), lw::PixelsToPointsX(rect.Width()))
                         .c_str()));
    return 0;
}

void CMainFrame::OnSysCommand(UINT id, LPARAM lParam)
{
    CVkVbaMainFrame<CMDIFrameWnd>::OnSysCommand(id, lParam);
    const char* state = nullptr;
    switch (id & 0xFFF0) {
    case SC_MINIMIZE:
        state = "vkIconized";
        break;
    case SC_MAXIMIZE:
        state = "vkMaximized";
        break;
    case SC_RESTORE:
        state = "vkNormal";
        break;
    default:
        return;
    }
    lw::RecordStatement(CBString(lw::Format("\tMainWindow.WindowState = %s\r", state).c_str()));
}

LRESULT CMainFrame::OnReportMacro(WPARAM wParam, LPARAM)
{
    static const char* const kMacros[] = {"mdlSwitchSA.Report_UpdatePeriod", "mdlSwitchSA.Report_UpdateFOV",
                                          "mdlSwitchSA.Report_UpdateSteps"};
    CVkVbaHost* host = CVkVbaHost::Current();
    if (!host || wParam >= std::size(kMacros))
        return 0;
    const HRESULT hr = host->RunMacro(kMacros[wParam]);
    // A project without the module, or a macro that ends itself, is no error here.
    constexpr HRESULT kMacroEnded = static_cast<HRESULT>(0x80040561);
    if (SUCCEEDED(hr) || hr == kMacroNotFound || hr == kMacroEnded)
        return 0;
    CString text = host->LastError().text.c_str();
    if (host->LastError().line > 0) {
        CString line;
        line.Format(" (line %d)", host->LastError().line);
        text += line;
    }
    ::MessageBoxA(m_hWnd, text, "Macro error", MB_OK | MB_ICONSTOP);
    return 0;
}

// The prompt of a merged command comes from the string table of the module that owns the entry's
// window: the module of the window object's class, else the module the window was made with.
LRESULT CMainFrame::OnSetMessageString(WPARAM wParam, LPARAM lParam)
{
    const UINT id = static_cast<UINT>(wParam);
    if (lParam || id < LW_FIRST_USER_COMMAND || id >= LW_LAST_USER_COMMAND)
        return CVkVbaMainFrame<CMDIFrameWnd>::OnSetMessageString(wParam, lParam);
    CString prompt;
    HINSTANCE owning = lw::GetCurrentResourceModule();
    const CUserMessageMap& map = qz::UserMessageMap();
    const INT_PTR index = id - LW_FIRST_USER_COMMAND;
    if (index < map.GetSize() && map[index].hWndOwner && ::IsWindow(map[index].hWndOwner)) {
        const HWND owner = map[index].hWndOwner;
        HINSTANCE modules[2] = {nullptr,
                                reinterpret_cast<HINSTANCE>(::GetWindowLongPtrA(owner, GWLP_HINSTANCE))};
        if (CWnd* wnd = CWnd::FromHandlePermanent(owner))
            modules[0] = lw::GetModuleOfAddress(*reinterpret_cast<void* const*>(wnd));
        char text[512];
        for (HINSTANCE module : modules) {
            if (module && ::LoadStringA(module, map[index].nID, text, sizeof text) > 0) {
                prompt = text;
                const int nl = prompt.Find('\n');
                if (nl >= 0)
                    prompt = prompt.Left(nl);
                owning = module;
                break;
            }
        }
    }
    // The owning module is current while its prompt shows, and only then: left current, it would
    // give the next plain dialog of the program (the About box) a template of its own number.
    lw::ResourceModuleScope resources(owning);
    return CVkVbaMainFrame<CMDIFrameWnd>::OnSetMessageString(
        0, reinterpret_cast<LPARAM>(static_cast<const char*>(prompt)));
}
