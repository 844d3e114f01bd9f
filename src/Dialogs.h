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

// "Select Startup Profile" and "Configure Devices" are greyed until the device framework brings
// its profile and configuration dialogs; "Log Startup to Desktop Qz-K7.log" sets the log flag and
// closes with IDOK; "&Continue" closes with IDCANCEL.
class CStartupOptions : public CDialog
{
  public:
    explicit CStartupOptions(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    BOOL m_bLogStartup = FALSE;

  protected:
    afx_msg void OnLogStartup();
    DECLARE_MESSAGE_MAP()
};

// The start-up log: the user's desktop folder plus "/Qz-K7.log" (the home folder without one).
CString StartupLogPath();
