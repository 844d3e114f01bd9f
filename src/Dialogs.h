#pragma once
// The program's own dialogs: the about box and the start-up options.
//
// THREAD-SAFETY: GUI thread only.

#include "mfc/CDialog.h"

class CAboutDlg : public CDialog
{
  public:
    explicit CAboutDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
};

// "Select Startup Profile" runs the device framework's profile dialog and makes a chosen profile the
// running one; "Configure Devices" runs its configuration dialog (before the devices start); both
// then close with IDOK. "Log Startup to Desktop Qz-K7.log" sets the log flag and closes with IDOK;
// "&Continue" closes with IDCANCEL.
class CStartupOptions : public CDialog
{
  public:
    explicit CStartupOptions(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    BOOL m_bLogStartup = FALSE;

  protected:
    afx_msg void OnLogStartup();
    afx_msg void OnSelectProfile();
    afx_msg void OnConfigureDevices();
    DECLARE_MESSAGE_MAP()
};

// The start-up log: the user's desktop folder plus "/Qz-K7.log" (the home folder without one).
CString StartupLogPath();
