// Menu merging and the menu helpers of the main frame.

#include "VkMenu.h"

#include "mfc/CWinApp.h"
#include "mfc/CWnd.h"
#include "mfc/debug.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

// tolower is undefined for negative values other than EOF, so a char above 127 must go through
// unsigned char first.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Without(const std::string& s, const char* chars)
{
    std::string out;
    for (char c : s) {
        if (!std::strchr(chars, c))
            out.push_back(c);
    }
    return out;
}

// "&" and "." removed, cut at the first tab, lower case.
std::string Normalised(const std::string& s)
{
    // "&Open...\tCtrl+O" becomes "open", so entries match regardless of access key, dots, shortcut
    // and case. Without a tab, find returns npos and the whole text is used.
    return Lower(Without(s.substr(0, s.find('\t')), "&."));
}

// The whole text of an entry, whatever its length.
std::string ItemText(HMENU menu, int pos)
{
    // The first call has no buffer and just asks for the length, terminator not counted; empty and
    // failing entries both end here as an empty string.
    const int length = GetMenuStringA(menu, static_cast<UINT>(pos), nullptr, 0, MF_BYPOSITION);
    if (length <= 0)
        return std::string();
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    int n = GetMenuStringA(menu, static_cast<UINT>(pos), buffer.data(), length + 1, MF_BYPOSITION);
    // Cuts off the terminator, and the clamp keeps a failing second call from giving a wrong size.
    buffer.resize(static_cast<size_t>(std::clamp(n, 0, length)));
    return buffer;
}

// A failed query returns -1, which has every bit set and would pass for a separator. For a submenu
// the high byte holds its entry count, so one with 8 entries shows the value of MF_SEPARATOR,
// 0x800; hence the test for MF_POPUP.
bool IsSeparator(HMENU menu, int pos)
{
    UINT state = GetMenuState(menu, static_cast<UINT>(pos), MF_BYPOSITION);
    return state != static_cast<UINT>(-1) && (state & MF_SEPARATOR) && !(state & MF_POPUP);
}

// Hands the record to the main window and returns its answer, or 0 if there is no main window yet.
// SendMessage waits for the answer, so the record can live on the caller's stack; pointers to it
// are not valid after the message.
LRESULT SendRecord(sLoadMenuData& data, DWORD flags)
{
    CWinApp* app = AfxGetApp();
    CWnd* main = app ? app->m_pMainWnd : nullptr;
    if (!main || !main->m_hWnd)
        return 0;
    return ::SendMessageA(main->m_hWnd, lw::mainwnd::kLoadMenu, reinterpret_cast<WPARAM>(&data),
                          static_cast<LPARAM>(flags));
}

// Loads a menu resource, sends it in a record and destroys it again. The main window has to take
// what it needs while it handles the message, since the handle is dead afterwards. The main window
// is checked first so that no menu is loaded in vain.
LRESULT SendMenu(DWORD menuId, HINSTANCE module, HWND owner, LWMENUUPDATEPROC pfnUpdate, DWORD flags)
{
    CWinApp* app = AfxGetApp();
    if (!app || !app->m_pMainWnd || !app->m_pMainWnd->m_hWnd)
        return 0;
    HMENU menu = ::LoadMenuA(module, MAKEINTRESOURCE(LOWORD(menuId)));
    if (!menu)
        return 0;
    sLoadMenuData data{};
    data.hMenu = menu;
    data.hWndOwner = owner;
    data.pfnUpdate = pfnUpdate;
    LRESULT answer = SendRecord(data, flags);
    ::DestroyMenu(menu);
    return answer;
}

} // namespace

// The overloads differ in which fields of the record they fill; the others stay zero. This one
// describes a single command by id and text with an update callback, the next one with an owner
// window in its place.
LRESULT LwLoadMenu(UINT id, const char* name, LWMENUUPDATEPROC pfnUpdate, DWORD flags, HICON icon)
{
    sLoadMenuData data{};
    data.nID = id;
    data.lpszName = name;
    data.pfnUpdate = pfnUpdate;
    data.hIcon = icon;
    return SendRecord(data, flags);
}

LRESULT LwLoadMenu(UINT id, const char* name, HWND owner, DWORD flags, HICON icon)
{
    sLoadMenuData data{};
    data.nID = id;
    data.lpszName = name;
    data.hWndOwner = owner;
    data.hIcon = icon;
    return SendRecord(data, flags);
}

// Takes a whole menu resource. The owner window, or in the following overload the callback, is
// stored with it; MenuRemoveMenu compares both values to find the entries again.
LRESULT LwLoadMenu(DWORD menuId, HINSTANCE module, HWND owner, DWORD flags)
{
    return SendMenu(menuId, module, owner, nullptr, flags);
}

LRESULT LwLoadMenu(DWORD menuId, HINSTANCE module, LWMENUUPDATEPROC pfnUpdate, DWORD flags)
{
    return SendMenu(menuId, module, nullptr, pfnUpdate, flags);
}

LRESULT LwLoadMenu(CControlBar* bar, DWORD flags)
{
    sLoadMenuData data{};
    data.pBar = bar;
    return SendRecord(data, flags);
}

LRESULT LwLoadMenu(VkVbaLib::ICommand* command, const char* name, DWORD flags)
{
    sLoadMenuData data{};
    data.pCommand = command;
    data.lpszName = name;
    return SendRecord(data, flags);
}

// Counts the commands at all levels. A submenu adds its contents but not itself, and separators do
// not count. For an invalid handle the count is -1, so the loop does not run and the result is 0.
int MenuGetTotalItemCount(HMENU menu)
{
    int total = 0;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (HMENU sub = GetSubMenu(menu, i))
            total += MenuGetTotalItemCount(sub);
        else if (!IsSeparator(menu, i))
            ++total;
    }
    return total;
}

// Returns the position, not the command id, or -1. It searches from the end, so among entries with
// equal text the last one wins; the overload for HMENU searches from the start and returns the
// first.
int MenuFindItem(CMenu* menu, const char* text)
{
    HMENU h = (menu ? menu->m_hMenu : nullptr);
    if (!h || !IsMenu(h) || !text)
        return -1;
    std::string wanted = Normalised(text);
    for (int i = GetMenuItemCount(h) - 1; i >= 0; --i) {
        if (!IsSeparator(h, i) && Normalised(ItemText(h, i)) == wanted)
            return i;
    }
    return -1;
}

int MenuFindItem(HMENU menu, const char* text)
{
    if (!IsMenu(menu) || !text)
        return -1;
    std::string wanted = Normalised(text);
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (!IsSeparator(menu, i) && Normalised(ItemText(menu, i)) == wanted)
            return i;
    }
    return -1;
}

// Finds the position that keeps a group of entries in alphabetical order. separators tells how
// many separators to pass first, so 0 means the first group and 1 the second. If the menu has too
// few, the missing ones are inserted, so the call may change the menu.
int MenuFindInsertPlace(HMENU menu, CString text, int flags, int separators)
{
    std::string wanted = Lower(Without(static_cast<const char*>(text), "&."));
    int count = std::max(GetMenuItemCount(menu), 0);
    int begin = 0, end = count;
    if (flags & 1) {
        // Flag 1 keeps the first two and the last two entries in place: with 6 entries the range
        // is 2 to 4. With 3 entries both ends are 2, and the new entry goes there.
        begin = std::min(2, count);
        end = std::max(begin, count - 2);
    }
    for (int i = begin; i < end; ++i) {
        bool separator = IsSeparator(menu, i);
        if (separators > 0) {
            if (separator)
                --separators;
            continue;
        }
        // The group ends at the next separator, so a text that sorts after its entries goes right
        // before it.
        if (separator)
            return i;
        if (Lower(Without(ItemText(menu, i), "&")) >= wanted)
            return i;
    }
    if (separators > 0) {
        // The separators go at the end of the range, so the fixed menus stay last.
        for (int k = 0; k < separators; ++k)
            InsertMenuA(menu, static_cast<UINT>(end + k), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
        // With end = 4 and two separators still to pass, they land at 4 and 5 and the new entry
        // belongs at 6.
        return end + separators;
    }
    return end;
}

// Walks a path such as "Tools|Extra" level by level and returns the last submenu, creating missing
// ones if create is set. A bar in front of a level chooses the group for a new entry: in
// "Tools||Extra" the rest is "|Extra", so Extra goes behind the first separator of Tools.
CMenu* MenuFindSubMenu(CMenu* menu, const char* path, BOOL create, int flags)
{
    if (!menu || !path)
        return nullptr;
    int separators = 0;
    while (*path == '|') {
        ++separators;
        ++path;
    }
    const char* bar = std::strchr(path, '|');
    std::string level = bar ? std::string(path, bar) : std::string(path);
    int pos = MenuFindItem(menu, level.c_str());
    HMENU sub = pos >= 0 ? GetSubMenu(menu->m_hMenu, pos) : nullptr;
    if (create && !sub) {
        sub = CreatePopupMenu();
        int place = MenuFindInsertPlace(menu->m_hMenu, level.c_str(), flags, separators);
        if (!InsertMenuA(menu->m_hMenu, static_cast<UINT>(place), MF_BYPOSITION | MF_POPUP,
                         reinterpret_cast<UINT_PTR>(sub), level.c_str())) {
            // The parent takes over a popup once it is inserted; after a failed insertion it is
            // still ours and has to be destroyed here.
            DestroyMenu(sub);
            return nullptr;
        }
    }
    if (!sub)
        return nullptr;
    CMenu* found = CMenu::FromHandle(sub);
    // The flags protect fixed entries of the top level, so the levels below get 0.
    if (bar)
        return MenuFindSubMenu(found, bar + 1, create, 0);
    return found;
}

// Merges one menu into another. Submenus with the same text are joined recursively, and commands
// get new ids counted from LW_FIRST_USER_COMMAND. next is a reference, so the numbering runs on
// through all submenus and back to the caller.
void MenuAddMenu(CUserMessageMap& map, HMENU main, HMENU added, int& next, int flags)
{
    int separators = 0;
    int count = GetMenuItemCount(added);
    for (int i = 0; i < count; ++i) {
        std::string text = ItemText(added, i);
        if (HMENU sub = GetSubMenu(added, i)) {
            int pos = MenuFindItem(main, text.c_str());
            HMENU target = pos >= 0 ? GetSubMenu(main, pos) : nullptr;
            if (!target) {
                target = CreatePopupMenu();
                int place = MenuFindInsertPlace(main, text.c_str(), flags, separators);
                InsertMenuA(main, static_cast<UINT>(place), MF_BYPOSITION | MF_POPUP,
                            reinterpret_cast<UINT_PTR>(target), text.c_str());
            }
            MenuAddMenu(map, target, sub, next, 0);
        } else if (IsSeparator(added, i)) {
            // Separators are not copied but counted: entries behind the first one go to the second
            // group of the target, where MenuFindInsertPlace adds a missing separator.
            ++separators;
        } else {
            int place = MenuFindInsertPlace(main, text.c_str(), flags, separators);
            InsertMenuA(main, static_cast<UINT>(place), MF_BYPOSITION | MF_STRING,
                        LW_FIRST_USER_COMMAND + static_cast<UINT>(next), text.c_str());
            // Slot and command id share one number: with next = 5 the entry gets
            // LW_FIRST_USER_COMMAND + 5, and map[5] keeps its original id in nID. A slot that
            // exists already keeps its other fields.
            UserMessageEntry entry{};
            if (next < map.GetSize())
                entry = map[next];
            entry.nID = GetMenuItemID(added, i);
            map.SetAtGrow(next, entry);
            ++next;
        }
    }
}

// Undoes MenuAddMenu for the same menu resource. An entry is recognised by its original id
// together with owner window and callback, because different owners may use equal ids.
void MenuRemoveMenu(CUserMessageMap& map, CMenu* main, HMENU removed, sLoadMenuData* data)
{
    if (!data)
        return;
    int count = GetMenuItemCount(removed);
    for (int i = 0; i < count; ++i) {
        if (HMENU sub = GetSubMenu(removed, i)) {
            MenuRemoveMenu(map, main, sub, data);
            continue;
        }
        if (IsSeparator(removed, i))
            continue;
        UINT id = GetMenuItemID(removed, i);
        for (INT_PTR k = 0; k < map.GetSize(); ++k) {
            UserMessageEntry& e = map[k];
            if (e.nID == id && e.hWndOwner == data->hWndOwner && e.pfnUpdate == data->pfnUpdate) {
                MenuRemoveItem(main, LW_FIRST_USER_COMMAND + static_cast<UINT>(k));
                // The slot is cleared and not taken out, since the index of each later slot is
                // part of its command id. Stopping after one match removes a menu that was added
                // twice one copy at a time.
                e = UserMessageEntry{};
                break;
            }
        }
    }
}

namespace
{

// Searches from the end and deletes the first match it meets. On the way back up a submenu that
// has become empty is deleted as well, level by level; one that still holds a separator stays. The
// depth limit bounds the recursion.
bool RemoveFrom(HMENU menu, UINT id, int depth)
{
    if (depth > 64)
        return false;
    for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            if (RemoveFrom(sub, id, depth + 1)) {
                if (GetMenuItemCount(sub) == 0)
                    DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
                return true;
            }
            continue;
        }
        if (!IsSeparator(menu, i) && GetMenuItemID(menu, i) == id) {
            DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
            return true;
        }
    }
    return false;
}

// Puts the path together on the way back from the entry: "Open" in the submenu "File" gives
// "File|Open". Shortcuts after the tab are cut off, while "&" and dots remain; MenuPathToItem
// ignores those when it looks up the levels.
bool PathOf(HMENU menu, WORD id, std::string& out, int depth)
{
    if (depth > 64)
        return false;
    for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
        std::string text = ItemText(menu, i);
        text = text.substr(0, text.find('\t'));
        if (HMENU sub = GetSubMenu(menu, i)) {
            std::string rest;
            if (PathOf(sub, id, rest, depth + 1)) {
                out = text + "|" + rest;
                return true;
            }
            continue;
        }
        if (!IsSeparator(menu, i) && GetMenuItemID(menu, i) == id) {
            if (text.empty())
                return false;
            out = text;
            return true;
        }
    }
    return false;
}

} // namespace

BOOL MenuRemoveItem(CMenu* menu, UINT id)
{
    HMENU h = (menu ? menu->m_hMenu : nullptr);
    return h && RemoveFrom(h, id, 0) ? TRUE : FALSE;
}

// On failure path keeps its former value.
BOOL MenuItemToPath(CMenu* menu, CString& path, WORD id)
{
    HMENU h = (menu ? menu->m_hMenu : nullptr);
    std::string out;
    if (!h || !PathOf(h, id, out, 0))
        return FALSE;
    path = out.c_str();
    return TRUE;
}

// Follows the path down and returns the command id, or 0 if a level is missing or empty or the
// path ends on a submenu. Bars that choose a group, as in MenuFindSubMenu, are therefore not
// accepted here.
WORD MenuPathToItem(CMenu* menu, const CString& path)
{
    std::string rest = static_cast<const char*>(path);
    for (int depth = 0; menu && depth < 64; ++depth) {
        size_t bar = rest.find('|');
        std::string level = rest.substr(0, bar);
        if (level.empty())
            return 0;
        int pos = MenuFindItem(menu, level.c_str());
        if (pos < 0) {
            TRACE("couldn't find menu part %s in path %s\n", level.c_str(), static_cast<const char*>(path));
            return 0;
        }
        if (HMENU sub = GetSubMenu(menu->m_hMenu, pos)) {
            if (bar == std::string::npos)
                return 0;
            rest = rest.substr(bar + 1);
            menu = CMenu::FromHandle(sub);
            continue;
        }
        UINT state = GetMenuState(menu->m_hMenu, static_cast<UINT>(pos), MF_BYPOSITION);
        // An entry with one of these state bits gives 0 instead of its id. A failed state query
        // returns -1, which has them all set and so ends here too.
        if (state & 0x863)
            return 0;
        return static_cast<WORD>(GetMenuItemID(menu->m_hMenu, pos));
    }
    return 0;
}

// Appends a deep copy of src to dst, with the same command ids and the grayed and checked states.
// The new popups belong to dst once appended and are destroyed with it.
void MenuAppendMenu(HMENU dst, HMENU src)
{
    int count = GetMenuItemCount(src);
    for (int i = 0; i < count; ++i) {
        std::string text = ItemText(src, i);
        if (HMENU sub = GetSubMenu(src, i)) {
            HMENU copy = CreatePopupMenu();
            CWinApp* app = AfxGetApp();
            // The main window gets the chance to update the entries of the submenu, as if it were
            // about to open, before their states are copied.
            if (app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
                ::SendMessageA(app->m_pMainWnd->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub),
                               MAKELPARAM(5, 0));
            MenuAppendMenu(copy, sub);
            AppendMenuA(dst, MF_POPUP, reinterpret_cast<UINT_PTR>(copy), text.c_str());
        } else if (IsSeparator(src, i)) {
            AppendMenuA(dst, MF_SEPARATOR, 0, nullptr);
        } else {
            UINT state = GetMenuState(src, static_cast<UINT>(i), MF_BYPOSITION);
            UINT flags = MF_STRING;
            if (state & (MF_GRAYED | MF_DISABLED))
                flags |= MF_GRAYED;
            if (state & MF_CHECKED)
                flags |= MF_CHECKED;
            AppendMenuA(dst, flags, GetMenuItemID(src, i), text.c_str());
        }
    }
}
