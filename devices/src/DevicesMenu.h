#pragma once
// The device library's own commands in the main menu (menu 132, merged under "&Configure" while
// the devices run): Configure Devices, and the start-up profile's Save, Save As and Select. Select
// switches to another profile inside the running process: the main frame saves its settings,
// closes the devices down and runs the start-up completion of the new profile.
//
// THREAD-SAFETY: GUI thread only.
#include "DevicesExport.h"
#include "MainWindowMessages.h"
#include "win32/types.h"

class CCmdUI;

// The menu function: with an update object the item is enabled, else the command runs.
DEVICES_API void DevicesOnConfigureMenu(UINT id, CCmdUI* update);

namespace lw
{
// The main window's private messages the switch sends, in this order.
inline constexpr UINT kMsgSaveSettings = mainwnd::kSaveSettings;       // (1, 0); 0: cancelled
inline constexpr UINT kMsgCloseDown = mainwnd::kCloseDown;             // (1, 0); 0: refused
inline constexpr UINT kMsgStartupComplete = mainwnd::kStartupComplete; // (0, 2)
inline constexpr UINT kMsgFrameUpdate = mainwnd::kFrameUpdate;         // (0, 0)

// Merges (flags 2) or removes (flags 3) the Configure menu.
DEVICES_API void DevicesLoadConfigureMenu(DWORD flags);
// The profile switch of "Select".
DEVICES_API void DevicesSwitchProfile();
} // namespace lw
