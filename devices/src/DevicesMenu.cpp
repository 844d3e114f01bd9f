/*
 * Runs the Configure menu's commands and switches the running process to another start-up profile.
 * The menu is loaded together with its handler, which passes each known command to the global
 * profile object or to a function of the library. The switch checks the choice first, then closes
 * the devices, writes the old profile back, loads the new one and starts the window up again.
 */
#include "DevicesMenu.h"

#include "DevConfigDlg.h"
#include "DevDoc.h"
#include "DevList.h"
#include "DevicesProfile.h"
#include "DevicesRes.h"
#include "ProfileDialogs.h"
#include "VkMenu.h"
#include "VkPath.h"
#include "VkSplash.h"
#include "mfc/CCmdTarget.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"

void lw::DevicesLoadConfigureMenu(DWORD flags)
{
    LwLoadMenu(IDR_CONFIGURE_MENU, lw::DevicesModule(), &DevicesOnConfigureMenu, flags);
}

void DevicesOnConfigureMenu(UINT id, CCmdUI* update)
{
    if (update) {
        update->Enable(TRUE);
        return;
    }
    switch (id) {
    case ID_CONFIGURE_DEVICES:
        lw::RunConfigureDevices();
        break;
    case ID_PROFILE_SAVEAS:
        g_DevicesProfile.SaveAs(nullptr);
        break;
    case ID_PROFILE_SAVE:
        g_DevicesProfile.Save();
        break;
    case ID_PROFILE_SELECT:
        lw::DevicesSwitchProfile();
        break;
    default:
        break;
    }
}

void lw::DevicesSwitchProfile()
{
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->GetSafeHwnd())
        return;
    CString path = g_DevicesProfile.GetOriginalPath();
    if (!ShowDevicesProfileDialog(g_DevicesProfile.GetConfiguration(), path))
        return;
    // PathCompare is nonzero for equal paths, so choosing the current profile again leaves the
    // devices running.
    if (PathCompare(path, g_DevicesProfile.GetOriginalPath()))
        return;
    // Resolved in a scratch object while the devices still run, so an unusable path ends the
    // switch before anything is closed.
    CDevicesProfile chosen;
    if (!chosen.SetQziPath(path))
        return;
    if (!main->SendMessage(kMsgSaveSettings, 1, 0))
        return;
    HCURSOR previous = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    const LRESULT closed = main->SendMessage(kMsgCloseDown, 1, 0);
    ::SetCursor(previous);
    if (!closed)
        return;
    // Must come before SetQziPath, which disposes of the working copy that DoSave copies from.
    g_DevicesProfile.DoSave();
    g_DevicesProfile.SetQziPath(path, 1);
    CString version;
    version.Format("Qz-K7 %s - startup profile [%s]", static_cast<const char*>(LwGetAppVersion()),
                   static_cast<const char*>(g_DevicesProfile.GetProfile()));
    SplashInit(chosen.GetBmpPath(), TRUE, nullptr, version, nullptr);
    previous = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    main->SendMessage(kMsgStartupComplete, 0, 2);
    if (auto* frame = dynamic_cast<CFrameWnd*>(main))
        frame->RecalcLayout(TRUE);
    main->SendMessage(kMsgFrameUpdate, 0, 0);
    main->ShowWindow(SW_SHOW);
    DevicesSendMessageToAll(DevProcCode::ShowMainWindow, 1, 0);
    ::SetCursor(previous);
    SplashDestroy();
}
