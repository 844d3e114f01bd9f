#pragma once
// Menus and accelerator tables: the Win32 functions on HMENU and HACCEL, and CMenu.
//
// A menu is an entry of the layer's menu table; an HMENU stands for it until DestroyMenu and is
// refused afterwards (ERROR_INVALID_MENU_HANDLE). Handle values never repeat. A window's menu bar
// (SetMenu) is shown with a Qt menu bar above the client area; each popup is built from the menu's
// entries when it opens, right after the owner window got WM_INITMENU and WM_INITMENUPOPUP, so the
// update handlers decide the checks and enabled states it shows. Choosing an entry posts WM_COMMAND
// with its id to the owner window; moving over entries sends WM_MENUSELECT.
//
// THREAD-SAFETY: the menu functions may be used from any thread (the table is locked); what shows a
// menu on screen (SetMenu's bar, DrawMenuBar, TrackPopupMenu) works on the GUI thread. A CMenu object
// belongs to the thread that made it.

#include "mfc/CObject.h"
#include "mfc/CString.h"
#include "mfc/ui_export.h"
#include "mfc/winuser.h"
#include "res/templates.h"

constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;
constexpr DWORD ERROR_MENU_ITEM_NOT_FOUND = 1456;
constexpr DWORD ERROR_INVALID_ACCEL_HANDLE = 1403;

// --- Item flags of AppendMenuA, InsertMenuA, ModifyMenuA ... ---
constexpr UINT MF_INSERT = 0x0000;
constexpr UINT MF_CHANGE = 0x0080;
constexpr UINT MF_APPEND = 0x0100;
constexpr UINT MF_DELETE = 0x0200;
constexpr UINT MF_REMOVE = 0x1000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_USECHECKBITMAPS = 0x0200;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_BITMAP = 0x0004;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_UNHILITE = 0x0000;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_DEFAULT = 0x1000;
constexpr UINT MF_SYSMENU = 0x2000;
constexpr UINT MF_HELP = 0x4000;
constexpr UINT MF_RIGHTJUSTIFY = 0x4000;
constexpr UINT MF_MOUSESELECT = 0x8000;

// --- MENUITEMINFOA ---
constexpr UINT MFT_STRING = MF_STRING;
constexpr UINT MFT_BITMAP = MF_BITMAP;
constexpr UINT MFT_MENUBARBREAK = MF_MENUBARBREAK;
constexpr UINT MFT_MENUBREAK = MF_MENUBREAK;
constexpr UINT MFT_OWNERDRAW = MF_OWNERDRAW;
constexpr UINT MFT_RADIOCHECK = 0x0200;
constexpr UINT MFT_SEPARATOR = MF_SEPARATOR;
constexpr UINT MFT_RIGHTORDER = 0x2000;
constexpr UINT MFT_RIGHTJUSTIFY = MF_RIGHTJUSTIFY;
constexpr UINT MFS_GRAYED = 0x0003;
constexpr UINT MFS_DISABLED = MFS_GRAYED;
constexpr UINT MFS_CHECKED = MF_CHECKED;
constexpr UINT MFS_HILITE = MF_HILITE;
constexpr UINT MFS_ENABLED = MF_ENABLED;
constexpr UINT MFS_UNCHECKED = MF_UNCHECKED;
constexpr UINT MFS_UNHILITE = MF_UNHILITE;
constexpr UINT MFS_DEFAULT = MF_DEFAULT;
constexpr UINT MIIM_STATE = 0x0001;
constexpr UINT MIIM_ID = 0x0002;
constexpr UINT MIIM_SUBMENU = 0x0004;
constexpr UINT MIIM_CHECKMARKS = 0x0008;
constexpr UINT MIIM_TYPE = 0x0010;
constexpr UINT MIIM_DATA = 0x0020;
constexpr UINT MIIM_STRING = 0x0040;
constexpr UINT MIIM_BITMAP = 0x0080;
constexpr UINT MIIM_FTYPE = 0x0100;

struct MENUITEMINFOA {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPSTR dwTypeData; // the text (MIIM_STRING / MFT_STRING), in and out
    UINT cch;         // out: the text's length; in GetMenuItemInfoA: the buffer's size
    HBITMAP hbmpItem;
};
using MENUITEMINFO = MENUITEMINFOA;
using LPMENUITEMINFOA = MENUITEMINFOA*;
using LPMENUITEMINFO = MENUITEMINFOA*;
using LPCMENUITEMINFOA = const MENUITEMINFOA*;
using LPCMENUITEMINFO = const MENUITEMINFOA*;

// --- TrackPopupMenu ---
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;
constexpr UINT TPM_NOANIMATION = 0x4000;
struct TPMPARAMS {
    UINT cbSize;
    RECT rcExclude;
};
using LPTPMPARAMS = TPMPARAMS*;

// --- Menu functions ---
QZMFCUI_API HMENU CreateMenu();      // a menu bar
QZMFCUI_API HMENU CreatePopupMenu(); // a popup
// Destroys the menu and its popups.
QZMFCUI_API BOOL DestroyMenu(HMENU hMenu);
QZMFCUI_API BOOL IsMenu(HMENU hMenu);
// From a MENU or MENUEX resource of the module (null: the program).
QZMFCUI_API HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
inline HMENU LoadMenu(HINSTANCE instance, LPCSTR name)
{
    return LoadMenuA(instance, name);
}
// From a MENU template in memory (the binary form: header, then items with UTF-16 texts);
// extended templates (version 1) fail with ERROR_CALL_NOT_IMPLEMENTED.
QZMFCUI_API HMENU LoadMenuIndirectA(const void* menuTemplate);
// item: the id, or with MF_POPUP the popup's HMENU. newItem: the text, the HBITMAP (MF_BITMAP) or
// the item data (MF_OWNERDRAW).
QZMFCUI_API BOOL AppendMenuA(HMENU hMenu, UINT flags, UINT_PTR item, LPCSTR newItem);
// Before the item at position or with the id (MF_BYPOSITION / MF_BYCOMMAND); position -1 appends.
QZMFCUI_API BOOL InsertMenuA(HMENU hMenu, UINT position, UINT flags, UINT_PTR item, LPCSTR newItem);
QZMFCUI_API BOOL ModifyMenuA(HMENU hMenu, UINT position, UINT flags, UINT_PTR item, LPCSTR newItem);
// Takes the item out; its popup is kept (RemoveMenu) or destroyed (DeleteMenu).
QZMFCUI_API BOOL RemoveMenu(HMENU hMenu, UINT position, UINT flags);
QZMFCUI_API BOOL DeleteMenu(HMENU hMenu, UINT position, UINT flags);
QZMFCUI_API BOOL InsertMenuItemA(HMENU hMenu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info);
QZMFCUI_API BOOL GetMenuItemInfoA(HMENU hMenu, UINT item, BOOL byPosition, LPMENUITEMINFOA info);
QZMFCUI_API BOOL SetMenuItemInfoA(HMENU hMenu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info);
// -1 for a bad menu.
QZMFCUI_API int GetMenuItemCount(HMENU hMenu);
// 0 for a separator, -1 for a popup or a bad position.
QZMFCUI_API UINT GetMenuItemID(HMENU hMenu, int position);
// The item's MF_* flags; for a popup also MF_POPUP and its item count in the high byte; -1 when
// there is no such item.
QZMFCUI_API UINT GetMenuState(HMENU hMenu, UINT id, UINT flags);
// Copies the text (cut to maxCount - 1 bytes); with a null buffer returns the length.
QZMFCUI_API int GetMenuStringA(HMENU hMenu, UINT item, LPSTR text, int maxCount, UINT flags);
QZMFCUI_API HMENU GetSubMenu(HMENU hMenu, int position);
// Returns the previous MF_CHECKED state, or -1 when there is no such item.
QZMFCUI_API DWORD CheckMenuItem(HMENU hMenu, UINT id, UINT check);
// Checks one item of the range as a radio item and clears the others.
QZMFCUI_API BOOL CheckMenuRadioItem(HMENU hMenu, UINT first, UINT last, UINT check, UINT flags);
// Returns the previous state (MF_GRAYED / MF_DISABLED), or -1 when there is no such item.
QZMFCUI_API BOOL EnableMenuItem(HMENU hMenu, UINT id, UINT enable);
QZMFCUI_API UINT GetMenuDefaultItem(HMENU hMenu, UINT byPosition, UINT flags);
QZMFCUI_API BOOL SetMenuDefaultItem(HMENU hMenu, UINT item, UINT byPosition);

// The window's menu bar (top-level windows); the window's client area shrinks by the bar.
QZMFCUI_API BOOL SetMenu(HWND hwnd, HMENU hMenu);
QZMFCUI_API HMENU GetMenu(HWND hwnd);
// Shows the menu bar again after its entries changed.
QZMFCUI_API BOOL DrawMenuBar(HWND hwnd);
// The window menu is not shown here: null (with ERROR_CALL_NOT_IMPLEMENTED) unless bRevert.
QZMFCUI_API HMENU GetSystemMenu(HWND hwnd, BOOL bRevert);
// Shows the popup at the screen point and runs until it closes; the owner gets WM_INITMENUPOPUP
// first. TPM_RETURNCMD: answers the chosen id (0 for none) instead of posting WM_COMMAND.
QZMFCUI_API BOOL TrackPopupMenu(HMENU hMenu, UINT flags, int x, int y, int reserved, HWND owner,
                                const RECT* rect);
QZMFCUI_API BOOL TrackPopupMenuEx(HMENU hMenu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params);

// --- Accelerator tables ---
// From an ACCELERATORS resource (null: the program).
QZMFCUI_API HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);
inline HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name)
{
    return LoadAcceleratorsA(instance, name);
}
QZMFCUI_API HACCEL CreateAcceleratorTableA(LPACCEL entries, int count);
// With null entries: the number of entries; else the number copied (at most count).
QZMFCUI_API int CopyAcceleratorTableA(HACCEL table, LPACCEL entries, int count);
QZMFCUI_API BOOL DestroyAcceleratorTable(HACCEL table);
// A WM_KEYDOWN / WM_SYSKEYDOWN matching an FVIRTKEY entry with exactly its FSHIFT, FCONTROL and FALT
// keys down, or a WM_CHAR / WM_SYSCHAR matching a character entry, sends WM_COMMAND (high word 1)
// to the window: TRUE. A command whose entry in the window's menu is disabled is not sent.
QZMFCUI_API int TranslateAcceleratorA(HWND hwnd, HACCEL table, LPMSG msg);
inline int TranslateAccelerator(HWND hwnd, HACCEL table, LPMSG msg)
{
    return TranslateAcceleratorA(hwnd, table, msg);
}

namespace lw
{

// A menu from a parsed template (LoadMenuA's work).
QZMFCUI_API HMENU LoadMenuFromTemplate(const MenuTemplate& menuTemplate);

} // namespace lw

// --- CMenu ---
class CWnd;
class QZMFCUI_API CMenu : public CObject
{
    DECLARE_DYNCREATE(CMenu)
  public:
    CMenu();
    // Destroys an attached menu.
    ~CMenu() override;

    HMENU m_hMenu;

    operator HMENU() const { return m_hMenu; }
    // Also on a null pointer: null then.
    HMENU GetSafeHmenu() const;
    BOOL operator==(const CMenu& menu) const { return m_hMenu == menu.m_hMenu; }
    BOOL operator!=(const CMenu& menu) const { return m_hMenu != menu.m_hMenu; }

    // The object attached to the menu, or a temporary one of the calling thread (gone at its next
    // idle time, or at DeleteTempMap).
    static CMenu* PASCAL FromHandle(HMENU hMenu);
    static CMenu* PASCAL FromHandlePermanent(HMENU hMenu);
    static void PASCAL DeleteTempMap();
    BOOL Attach(HMENU hMenu);
    HMENU Detach();

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL LoadMenu(LPCTSTR lpszResourceName);
    BOOL LoadMenu(UINT nIDResource);
    BOOL LoadMenuIndirect(const void* lpMenuTemplate);
    BOOL DestroyMenu();

    BOOL DeleteMenu(UINT nPosition, UINT nFlags);
    BOOL RemoveMenu(UINT nPosition, UINT nFlags);
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    BOOL InsertMenuItem(UINT uItem, LPMENUITEMINFO lpMenuItemInfo, BOOL fByPos = FALSE);
    BOOL GetMenuItemInfo(UINT uItem, LPMENUITEMINFO lpMenuItemInfo, BOOL fByPos = FALSE);
    BOOL SetMenuItemInfo(UINT uItem, LPMENUITEMINFO lpMenuItemInfo, BOOL fByPos = FALSE);
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    BOOL CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags);
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    UINT GetMenuItemCount() const;
    UINT GetMenuItemID(int nPos) const;
    UINT GetMenuState(UINT nID, UINT nFlags) const;
    int GetMenuString(UINT nIDItem, LPTSTR lpString, int nMaxCount, UINT nFlags) const;
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
    CMenu* GetSubMenu(int nPos) const;
    UINT GetDefaultItem(UINT gmdiFlags, BOOL fByPos = FALSE);
    BOOL SetDefaultItem(UINT uItem, BOOL fByPos = FALSE);
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);
    BOOL TrackPopupMenuEx(UINT fuFlags, int x, int y, CWnd* pWnd, LPTPMPARAMS lptpm);

    // Owner-drawn items of a CMenu attached to the menu: called for WM_DRAWITEM / WM_MEASUREITEM of
    // ODT_MENU that the owner window does not handle itself.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
};
