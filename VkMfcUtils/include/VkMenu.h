#pragma once
// Menu merging: the record that modules send to the main window (kLoadMenu) to add their commands,
// menus and bars to the main menu and take them away again, and the menu functions that do the work
// there, find entries by their text and turn commands into text paths and back.
//
// Texts are compared normalised: "&" and "." removed, cut at the first tab, without regard to case.
// A path joins the texts of the levels from the top with "|"; leading "|" of a level count the
// separators after which a new entry is placed.
//
// THREAD-SAFETY: GUI thread only (lw::mainwnd::kLoadMenu is sent).

#include "MainWindowMessages.h"
#include "VkExport.h"
#include "mfc/CArray.h"
#include "mfc/CMenu.h"
#include "mfc/CString.h"
#include "win32/types.h"

class CCmdUI;
class CControlBar;
namespace VkVbaLib
{
struct ICommand;
}

// Flags of the main window's lw::mainwnd::kLoadMenu (the record in wParam, the flags in lParam).
constexpr DWORD LWLM_REMOVE = 1;    // take away what an earlier call with the same fields added
constexpr DWORD LWLM_CONFIGURE = 2; // a single command goes into the "&Configure" menu
constexpr DWORD LWLM_TOOLS = 4;     // a single command or a bar goes into the "&Tools" menu
// Merged commands get ids from here on, one per entry of the main frame's CUserMessageMap.
constexpr UINT LW_FIRST_USER_COMMAND = 40000;
constexpr UINT LW_LAST_USER_COMMAND = 49152;

using LWMENUUPDATEPROC = void (*)(UINT id, CCmdUI* ui);

struct sLoadMenuData {
    HMENU hMenu;
    UINT nID;
    const char* lpszName;
    CControlBar* pBar;
    LWMENUUPDATEPROC pfnUpdate;
    HWND hWndOwner;
    HICON hIcon;
    VkVbaLib::ICommand* pCommand;
};

// One entry of the main frame's map: command id LW_FIRST_USER_COMMAND + its index.
struct UserMessageEntry {
    UINT nID; // the module's own command id
    HWND hWndOwner;
    CControlBar* pBar;
    LWMENUUPDATEPROC pfnUpdate;
    HICON hIcon;
    // A single item's text as inserted and its size in the menu font (owner-drawn items).
    CString strCaption;
    int cxText;
    int cyText;
    VkVbaLib::ICommand* pCommand;
};

// The main frame's table of merged commands. An entry whose fields are all 0 is free.
class CUserMessageMap : public CArray<UserMessageEntry, const UserMessageEntry&>
{
  public:
    static bool IsFree(const UserMessageEntry& e)
    {
        return !e.nID && !e.hWndOwner && !e.pBar && !e.pfnUpdate && !e.hIcon && !e.pCommand;
    }
};

// Each sends the record to the application's main window and answers its answer; 0 without an
// application object or main window.
VKMFCUTILS_API LRESULT LwLoadMenu(UINT id, const char* name, LWMENUUPDATEPROC pfnUpdate, DWORD flags,
                                  HICON icon);
VKMFCUTILS_API LRESULT LwLoadMenu(UINT id, const char* name, HWND owner, DWORD flags, HICON icon);
// Loads menu resource menuId (low 16 bits) of the module, sends it, and destroys the copy.
VKMFCUTILS_API LRESULT LwLoadMenu(DWORD menuId, HINSTANCE module, HWND owner, DWORD flags);
VKMFCUTILS_API LRESULT LwLoadMenu(DWORD menuId, HINSTANCE module, LWMENUUPDATEPROC pfnUpdate, DWORD flags);
VKMFCUTILS_API LRESULT LwLoadMenu(CControlBar* bar, DWORD flags);
VKMFCUTILS_API LRESULT LwLoadMenu(VkVbaLib::ICommand* command, const char* name, DWORD flags);

// The command entries of the menu tree (separators and submenu entries do not count).
VKMFCUTILS_API int MenuGetTotalItemCount(HMENU menu);
// The position of the entry with the text, searching from the last entry; -1 when none.
VKMFCUTILS_API int MenuFindItem(CMenu* menu, const char* text);
// The same, searching from the first entry (entry texts read into 64 bytes); -1 when none.
VKMFCUTILS_API int MenuFindItem(HMENU menu, const char* text);
// Where an entry with the text goes: after `separators` separators, before the first separator
// or the first entry that sorts at or after it; flags bit 0 leaves out the first two and the last
// two entries (the menu bar's fixed menus). Missing separators are added at the end of the range.
VKMFCUTILS_API int MenuFindInsertPlace(HMENU menu, CString text, int flags, int separators);
// The submenu at the path; with create, missing levels are made as popups at their insertion place.
VKMFCUTILS_API CMenu* MenuFindSubMenu(CMenu* menu, const char* path, BOOL create, int flags);
// Merges the menu into main: submenus into those of the same text (made when missing), commands
// with ids LW_FIRST_USER_COMMAND + next (counting up), their own id kept in map[next].nID.
VKMFCUTILS_API void MenuAddMenu(CUserMessageMap& map, HMENU main, HMENU added, int& next, int flags);
// Takes out the commands that MenuAddMenu merged for the record's owner and callback.
VKMFCUTILS_API void MenuRemoveMenu(CUserMessageMap& map, CMenu* main, HMENU removed, sLoadMenuData* data);
// Removes the entry with the id anywhere in the tree; a submenu left empty goes too.
VKMFCUTILS_API BOOL MenuRemoveItem(CMenu* menu, UINT id);
// "File|&Open" for the command; FALSE when it is not there or has no text.
VKMFCUTILS_API BOOL MenuItemToPath(CMenu* menu, CString& path, WORD id);
// The id of the command at the path; 0 when it is missing, disabled, greyed or a separator.
VKMFCUTILS_API WORD MenuPathToItem(CMenu* menu, const CString& path);
// Appends copies of src's entries to dst (popups copied after the main window updated them).
VKMFCUTILS_API void MenuAppendMenu(HMENU dst, HMENU src);
