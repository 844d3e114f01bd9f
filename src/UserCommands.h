#pragma once
// The commands that other deliverables merge into the main menu (lw::mainwnd::kLoadMenu with an
// sLoadMenuData): the process-wide table CUserMessageMap, whose index i is command id 40000 + i, the merge
// and removal of whole menus, single items and tool-bar items, and carrying out, enabling and recording the
// commands.
//
// THREAD-SAFETY: GUI thread only (the announcements are sent to the main window).

#include "VkMenu.h"

#include "mfc/winuser.h"

class CCmdUI;
class CMenu;

namespace qz
{

// The one table of the process.
CUserMessageMap& UserMessageMap();
// Empties the table (icons destroyed, command objects released).
void ClearUserMessageMap();

// The first free entry (appended when none is free); the start of a run of count free entries.
int AllocateUserEntries(CUserMessageMap& map, int count);

// lw::mainwnd::kLoadMenu: the record with its flags merged into (or taken out of) the menu bar; 0
// when there is no menu bar or the named top-level menu is missing.
LRESULT LoadMenuRecord(CMenu* menuBar, const sLoadMenuData& data, DWORD flags);
// WM_COMMAND 40000 ... 49152: the entry's command, and the menu-selection statement when the
// command recorded nothing itself.
void RunUserCommand(CMenu* menuBar, UINT id);
// The command's update.
void UpdateUserCommand(CMenu* menuBar, CCmdUI* ui, BOOL barsHidden);

// The first window of the table whose text is the title, or null.
HWND FindUserCommandWindow(const char* title);

// An owner-drawn item of the table (an item announced with an icon) measured or drawn; false for
// any other item.
bool MeasureUserItem(MEASUREITEMSTRUCT& mis);
bool DrawUserItem(const DRAWITEMSTRUCT& dis);

} // namespace qz
