#pragma once
// The main frame: the MDI frame with its menu bar (into which other deliverables merge their
// commands), its status bar, the document templates, the life-cycle
// messages (start-up completion, save settings, close down, frame update, profile title) and the
// close that runs them in order.
//
// THREAD-SAFETY: GUI thread only; other threads send or post the messages.

#include "DarkRoom.h"
#include "MdiClient.h"
#include "VbaDualApplication.h"

#include "mfc/CFrameWnd.h"
#include "mfc/afxext.h"

#include "LwToolBar.h"
#include "MainWindowMessages.h"

#include "LwDataHolder.h"

class CLumwiseCmdInfo;

// The frame's progress of long operations (handed to the document library): percent 0 to 100,
// drawn as a bar of 202 pixels at the right end of the menu row. It lives inside the frame and
// counts no references.
class CFrameProgress : public IProgress
{
  public:
    explicit CFrameProgress(CWnd* owner) : m_pOwner(owner) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override;
    STDMETHOD_(ULONG, AddRef)() override { return 1; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(SetPercent)(LONG percent) override;
    // The indicator's rectangle (window coordinates) from the frame's size and menu row, handed to
    // the window layer.
    void Place();
    // Draws the indicator into its area: 2 x percent pixels in the active caption's colour, the
    // rest in the inactive one's; at 0 all in the menu bar's colour.
    static void Paint(HDC dc, const RECT& area, void* self);
    int m_nPercent = 0;
    CRect m_rect;

  private:
    CWnd* m_pOwner;
};

// Window commands of the main menu.
inline constexpr UINT ID_NEXT_WINDOW = 31837;
inline constexpr UINT ID_PREVIOUS_WINDOW = 31838;
inline constexpr UINT ID_CLOSE_ALL = 32893;
inline constexpr UINT ID_RELEASE_NOTES = 32844;
inline constexpr UINT ID_MACRO_REFERENCE = 32845;
inline constexpr UINT ID_HELP_INDEX = 57670;
// The "Configure Save" sheet with the library's file option pages.
inline constexpr UINT ID_CONFIGURE_SAVE = 203;

// Tool-bar layout commands of the main menu.
inline constexpr UINT ID_FREEZE_TOOLS = 31839;
inline constexpr UINT ID_FREEZE_WINDOWS = 31840;
inline constexpr UINT ID_LAYOUT_NEW = 32855;
inline constexpr UINT ID_LAYOUT_DELETE = 32856;
inline constexpr UINT ID_HIDE_ALL = 32857;
inline constexpr UINT ID_LAYOUT_FIRST = 32858;
inline constexpr UINT ID_LAYOUT_LAST = 32877;
inline constexpr int kMaxLayoutItems = 20;

// The private messages of the main window: lw::mainwnd (MainWindowMessages.h) names them and their
// arguments for every sender.

// The frame's dock state on the whole virtual screen (all monitors): floating bars keep their
// places on any monitor and are only pulled back inside the clip rectangle (the virtual screen
// less one icon on each side), so a bar of a monitor that is gone can still be reached.
class CMultiMonDockState : public CDockState
{
  public:
    CMultiMonDockState();
    void LoadState(LPCTSTR profileName);
    CRect m_rectDevice;
    CRect m_rectClip;
};

// The selectable tool-bar layouts of "BarStates" (entries whose value is "1"): "common" first,
// the others in case-insensitive order. Answers their number.
int ReadToolBarStates(CStringArray& names);

class CMainFrame : public CVkVbaMainFrame<CMDIFrameWnd>
{
  public:
    CMainFrame();
    ~CMainFrame() override;

    // Creates the window and its bars, makes the templates and completes the start-up; FALSE when
    // any of it fails.
    BOOL Load(CLumwiseCmdInfo& cmdInfo);
    // The "File Bar" from the program's tool-bar resource, docked at the top (the frame must be
    // the application's main window).
    BOOL CreateFileBar();

    CStatusBar m_wndStatusBar;
    CLwToolBar m_wndFileBar;
    CFrameProgress m_progress{this};
    CMenu m_menuBar;
    // The MDI client's background, pictures and child handling.
    CMdiClientWnd m_wndMdiClient;
    // While set (the bars' "Hide All"), the bar items and "View Settings" are disabled.
    BOOL m_bHideBars = FALSE;
    // The base title: the application's title and the configuration.
    CString m_strBaseTitle;
    BOOL m_bClosing = FALSE;
    // Set by a full save of the settings: its answers hold for the close-down that follows it at
    // once, so that one does not ask again (until the frame's queue runs again).
    BOOL m_bQuestionsAnswered = FALSE;
    // The start's mark is taken again when the window manager first frames the main window.
    BOOL m_bMarkOnFraming = FALSE;

    // The steps of the life cycle (also reached through the messages).
    int StartupComplete(const char* profilePath);
    int SaveSettings(BOOL full);
    // Writes what the frame keeps (layout, placement, the document library's options) and counts
    // the profile's working copy as unchanged from here: closing asks about the profile only when
    // something changed after this (called once the frame shows after a start-up).
    void MarkSettingsUnchanged();
    void WriteAndMarkUnchanged();
    int CloseDown(BOOL hide, BOOL skipQuestions);
    void SetProfileTitle();
    // The frame's own settings of a save (layout, placement, the document library's options).
    void WriteFrameSettings();

    // Tool-bar layouts: the current one, the names as last read, the status bar's visibility when
    // "Hide All" hid it.
    CString m_strBarState;
    CStringArray m_arrBarStates;
    BOOL m_bStatusBarWasVisible = FALSE;
    void LoadToolBarState(const char* name);
    void SaveToolBarState(const char* name);
    void HideAllBars();
    // "Hide All" switched to hide (saving the current layout first) or to show the layout again;
    // nothing when the bars are already so.
    void SetBarsHidden(BOOL hide);
    // The ToolBars object's selection and deletion: E_INVALIDARG for an empty name, a name the
    // profile can't hold, or (deleting) "common".
    HRESULT SelectToolBarState(const char* name);
    HRESULT DeleteToolBarState(const char* name);
    // The start-up step: the stored layout, or on the first run "common" made from what shows.
    void RestoreToolBarStates();

    // Live acquisition: the Application object's acquisition module answers its "Live" property
    // as true (false without the module). While live the desktop is asked to keep its screen saver
    // and suspend away; the frame looks every few seconds.
    static BOOL IsLiveAcquisition();
    void CheckLiveProtection();
    BOOL m_bLiveProtected = FALSE;

    // Dark-room mode: the overlay while it exists, the stored transparency (10 to 90; the
    // brightness is 100 - it), whether the mode is available in this configuration, the user's
    // switch (not stored), the application's activity and the scripts' bright rectangles.
    CTransparantLayer* m_pDarkRoom = nullptr;
    int m_nDarkRoomTransparency = qz::kDarkRoomDefaultTransparency;
    BOOL m_bDarkRoomAvailable = FALSE;
    BOOL m_bDarkRoomEnabled = FALSE;
    BOOL m_bAppActive = TRUE;
    BOOL m_bToldNoCompositor = FALSE;
    qz::CCustomBrightRects m_brightRects;
    // Switching on shows the overlay; FALSE when it can't be on (no compositing manager, said once).
    BOOL SetDarkRoomModeEnable(BOOL enable);
    BOOL GetDarkRoomModeEnable() const { return m_bDarkRoomEnabled; }
    int GetDarkRoomBrightness() const { return 100 - m_nDarkRoomTransparency; }
    // Clamped to 10 .. 90 and stored.
    void SetDarkRoomBrightness(int brightness);
    // The overlay exists exactly while shown, not minimised, enabled and the application active.
    void UpdateDarkRoom(BOOL show);
    // "NotifyDarkWindow" to the frame itself (the holes are cut again from the message loop).
    void PostDarkWindowNotice();
    // Availability and the menu item at start-up; withdrawn at close-down.
    void InitDarkRoom();
    void ExitDarkRoom();
    BOOL PreTranslateMessage(MSG* msg) override;
    // The merged commands LW_FIRST_USER_COMMAND.. LW_LAST_USER_COMMAND: the command table's entry of
    // the main frame.
    void OnUserCommand(UINT id);
    void OnUpdateUserCommand(CCmdUI* ui);

  protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnStartupComplete(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCloseDown(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFrameUpdate(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSaveSettings(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnProfileTitle(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnLoadMenu(WPARAM wParam, LPARAM lParam);
    afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    afx_msg LRESULT OnStatusText(WPARAM wParam, LPARAM lParam);
    afx_msg void OnNextWindow();
    afx_msg void OnPreviousWindow();
    afx_msg void OnUpdateWindowSwitch(CCmdUI* ui);
    afx_msg void OnCloseAll();
    afx_msg void OnTileImages(UINT id);
    afx_msg void OnHelpIndex();
    afx_msg void OnMacroReference();
    afx_msg void OnReleaseNotes();
    // A help entry without its page is greyed.
    afx_msg void OnUpdateReleaseNotes(CCmdUI* ui);
    afx_msg void OnUpdateAppAbout(CCmdUI* ui);
    afx_msg LRESULT OnHelpTopic(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnShowMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFindBar(WPARAM wParam, LPARAM lParam);
    // lw::mainwnd::kQueuedStatement from the macro command queue: execute the statement of slot
    // wParam.
    afx_msg LRESULT OnQueuedStatement(WPARAM wParam, LPARAM lParam);
    // lw::mainwnd::kKeyDefinition from the function-key bar: a definition that is no window path
    // (wParam its text).
    afx_msg LRESULT OnKeyDefinition(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDocPath(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnOpenFile(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnNewWindow(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRedrawProgress(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRemoveTemplate(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnNoAction(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnReportMacro(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnEnterSizeMove(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnExitSizeMove(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSysCommand(UINT id, LPARAM lParam);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnWindowPosChanged(WINDOWPOS* wp);
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);
    afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis);
    afx_msg void OnLayoutNew();
    afx_msg void OnLayoutDelete();
    afx_msg void OnUpdateLayoutDelete(CCmdUI* ui);
    afx_msg void OnLayoutSelect(UINT id);
    afx_msg void OnHideAll();
    afx_msg void OnUpdateHideAll(CCmdUI* ui);
    afx_msg void OnFreezeTools();
    afx_msg void OnUpdateFreezeTools(CCmdUI* ui);
    afx_msg void OnFreezeWindows();
    afx_msg void OnUpdateFreezeWindows(CCmdUI* ui);
    afx_msg void OnStatusBar();
    afx_msg void OnUpdateStatusBar(CCmdUI* ui);
    afx_msg void OnToggleDarkRoomMode();
    afx_msg void OnDarkRoomOptions();
    afx_msg LRESULT OnNotifyDarkWindow(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnActivateApp(WPARAM wParam, LPARAM lParam);
    afx_msg void OnEnable(BOOL enable);
    DECLARE_MESSAGE_MAP()

  private:
    int DeviceSettingsStep(BOOL full);
    bool IsKnownLayout(const CString& name) const;
    void CopyToolBarState(const CString& from, const CString& to);
    BOOL m_bInClose = FALSE;
    // The window rectangle when a move or size loop began.
    CRect m_rectSizeMove;
};

// "Recording is on. Please stop recording before closing down." when the recorder records; TRUE
// then.
BOOL RefuseWhileRecording();
// The folder of the most recently opened image file (the image template's recent list) becomes the
// current folder, where the file dialogs start; a name without a folder is taken whole, and a text
// that names no folder leaves the current folder as it is.
void EnterRecentImageFolder();
