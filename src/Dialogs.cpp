/*
 * Provides the About box, the start-up options and the path of the start-up log. The About box is
 * filled from the device titles, with fixed text or the application's title where they are empty.
 * The start-up buttons report through state they leave behind, such as m_bLogStartup or the
 * profile's path, since they all close with IDOK.
 */
#include "Dialogs.h"

#include "res/resource.h"

#include "DevConfigDlg.h"
#include "DevList.h"
#include "DevicesProfile.h"
#include "ProfileDialogs.h"
#include "VkPath.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"

#include <cstdlib>
#include <sys/stat.h>

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD_ABOUTBOX, parent)
{
}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    const CString devices = DevicesGetTitle(0);
    CString title;
    if (!devices.IsEmpty())
        title.Format("%s for %s", static_cast<const char*>(LwGetAppTitle()),
                     static_cast<const char*>(devices));
    else
        title = LwGetAppTitle() + " " + g_DevicesProfile.GetConfiguration();
    SetDlgItemText(IDC_ABOUT_TITLE, title);
    const CString first = DevicesGetTitle(1), second = DevicesGetTitle(2);
    if (first.IsEmpty() && second.IsEmpty())
        SetDlgItemText(IDC_ABOUT_DEVICES, "Qz-K7 workbench\nfor multi-dimensional confocal images\nVarnok");
    else
        SetDlgItemText(IDC_ABOUT_DEVICES, first + "\n" + second);
    SetDlgItemText(IDC_ABOUT_VERSION, LwGetAppVersion());
    CString caption = "About ";
    // Without a main frame the cast gives null and the caption stays "About ".
    if (auto* main = dynamic_cast<CFrameWnd*>(AfxGetMainWnd()))
        caption += main->GetTitle();
    SetWindowText(caption);
    return TRUE;
}

BEGIN_MESSAGE_MAP(CStartupOptions, CDialog)
ON_COMMAND(IDC_LOG_STARTUP, &CStartupOptions::OnLogStartup)
ON_COMMAND(IDC_SELECT_PROFILE, &CStartupOptions::OnSelectProfile)
ON_COMMAND(IDC_CONFIGURE_DEVICES, &CStartupOptions::OnConfigureDevices)
END_MESSAGE_MAP()

CStartupOptions::CStartupOptions(CWnd* parent) : CDialog(IDD_STARTUP_OPTIONS, parent)
{
}

BOOL CStartupOptions::OnInitDialog()
{
    CDialog::OnInitDialog();
    return TRUE;
}

void CStartupOptions::OnSelectProfile()
{
    CString path = g_DevicesProfile.GetOriginalPath();
    // Cancelling the selection keeps this dialog open for another choice.
    if (!ShowDevicesProfileDialog(g_DevicesProfile.GetConfiguration(), path))
        return;
    g_DevicesProfile.SetQziPath(path, 1);
    EndDialog(IDOK);
}

void CStartupOptions::OnConfigureDevices()
{
    CDevConfig dialog(0);
    dialog.DoModal();
    EndDialog(IDOK);
}

void CStartupOptions::OnLogStartup()
{
    m_bLogStartup = TRUE;
    EndDialog(IDOK);
}

CString StartupLogPath()
{
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to /tmp.
    CString folder = home && *home ? home : "/tmp";
    CString desktop;
    PathConcat(desktop, folder, "Desktop");
    struct stat st {
    };
    // Desktop is used only if it exists as a directory: HOME=/home/u gives
    // /home/u/Desktop/Qz-K7.log, otherwise /home/u/Qz-K7.log. Nothing is created here.
    if (::stat(desktop, &st) == 0 && S_ISDIR(st.st_mode))
        folder = desktop;
    CString path;
    PathConcat(path, folder, "Qz-K7.log");
    return path;
}
