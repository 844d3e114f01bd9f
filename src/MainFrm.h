#pragma once
// The main frame: the MDI frame with its menu bar (into which other deliverables merge their
// commands), its status bar, the document templates, the life-cycle
// messages (start-up completion, save settings, close down, frame update, profile title) and the
// close that runs them in order.
//
// THREAD-SAFETY: GUI thread only; other threads send or post the messages.

#include "mfc/CFrameWnd.h"
#include "mfc/afxext.h"

#include "LwDataHolder.h"

class CLumwiseCmdInfo;

// The frame's progress of long operations (handed to the document library): percent 0 to 100,
// shown in the message pane of the status bar. It lives inside the frame and counts no references.
class CFrameProgress : public IProgress
{
  public:
    explicit CFrameProgress(CWnd* owner) : m_pOwner(owner) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override;
    STDMETHOD_(ULONG, AddRef)() override { return 1; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(SetPercent)(LONG percent) override;
    int m_nPercent = 0;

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
inline constexpr UINT WM_APP_HELP_TOPIC = WM_APP + 115;

// The private messages of the main window's life cycle.
inline constexpr UINT WM_APP_STARTUP_COMPLETE = WM_APP + 3;
inline constexpr UINT WM_APP_CLOSE_DOWN = WM_APP + 4;
inline constexpr UINT WM_APP_SHOW_MESSAGE = WM_APP + 9;
inline constexpr UINT WM_APP_LOAD_MENU = WM_APP + 10;
inline constexpr UINT WM_APP_FRAME_UPDATE = WM_APP + 116;
inline constexpr UINT WM_APP_SAVE_SETTINGS = WM_APP + 117;
inline constexpr UINT WM_APP_PROFILE_TITLE = WM_APP + 119;

class CMainFrame : public CMDIFrameWnd
{
  public:
    CMainFrame();
    ~CMainFrame() override;

    // Creates the window and its bars, makes the templates and completes the start-up; FALSE when
    // any of it fails.
    BOOL Load(CLumwiseCmdInfo& cmdInfo);

    CStatusBar m_wndStatusBar;
    CFrameProgress m_progress{this};
    CMenu m_menuBar;
    // While set (the bars' "Hide All"), the bar items and "View Settings" are disabled.
    BOOL m_bHideBars = FALSE;
    // The base title: the application's title and the configuration.
    CString m_strBaseTitle;
    BOOL m_bClosing = FALSE;

    // The steps of the life cycle (also reached through the messages).
    int StartupComplete(const char* profilePath);
    int SaveSettings(BOOL full);
    int CloseDown(BOOL hide, BOOL skipQuestions);
    void SetProfileTitle();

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
    afx_msg LRESULT OnStatusText(WPARAM wParam, LPARAM lParam);
    afx_msg void OnUserCommand(UINT id);
    afx_msg void OnUpdateUserCommand(CCmdUI* ui);
    afx_msg void OnNextWindow();
    afx_msg void OnPreviousWindow();
    afx_msg void OnUpdateWindowSwitch(CCmdUI* ui);
    afx_msg void OnCloseAll();
    afx_msg void OnHelpIndex();
    afx_msg void OnMacroReference();
    afx_msg void OnReleaseNotes();
    afx_msg LRESULT OnHelpTopic(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnShowMessage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

  private:
    int DeviceSettingsStep(BOOL full);
    BOOL m_bInClose = FALSE;
};

// "Recording is on. Please stop recording before closing down." when the recorder records; TRUE
// then.
BOOL RefuseWhileRecording();
