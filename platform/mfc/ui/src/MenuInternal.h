#pragma once
// What the menu sources share: the menu table and the menu bars of windows. No Qt here.

#include "mfc/CMenu.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lw::ui
{

struct MenuItem {
    UINT type = 0;  // MFT_*
    UINT state = 0; // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_HILITE, MF_DEFAULT
    UINT id = 0;
    HMENU sub = nullptr;
    std::string text;
    ULONG_PTR data = 0;
    HBITMAP bitmap = nullptr; // MFT_BITMAP or hbmpItem
    HBITMAP checked = nullptr;
    HBITMAP unchecked = nullptr;
};

struct Menu {
    bool popup = false;
    std::vector<MenuItem> items;
};

// Guards the menu table and every menu's items. A leaf lock: no message is sent while it is held.
std::mutex& MenuLock();
Menu* FindMenuLocked(HMENU hMenu);

// A copy of one menu's items, to build what is shown without holding the lock.
bool SnapshotMenu(HMENU hMenu, Menu& out);

// The height of the window's menu bar (0 without a menu); the non-client area makes room for it.
int MenuBarHeight(HWND hwnd);
// CreateWindowExA's menu of a top-level window, before its first message.
void AttachMenuAtCreate(HWND hwnd, HMENU hMenu);
// The window is destroyed: so is its menu.
void WindowMenuGone(HWND hwnd);
// FALSE when the window's system menu has Close disabled or removed (its caption cannot close it).
bool SystemMenuAllowsClose(HWND hwnd);
// The menu whose owner-drawn item is being measured on this thread (WM_MEASUREITEM), or null.
HMENU& MenuBeingMeasured();
// Qt side (MenuBar.cpp): shows the window's bar again, or takes it away for a null menu.
void ShowMenuBar(HWND hwnd, HMENU hMenu);
// The keyboard's way into the window's bar (SC_KEYMENU): key 0 highlights the first menu (F10),
// a letter or digit opens the menu whose mnemonic it is (Alt+letter); false when the window has
// no bar or no menu of that mnemonic.
bool OpenMenuBarFromKeyboard(HWND hwnd, char key);
// Runs a popup for TrackPopupMenu; the chosen id or 0.
UINT RunPopupMenu(HMENU hMenu, HWND owner, int x, int y, UINT flags);

} // namespace lw::ui
