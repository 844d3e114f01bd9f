// The menu table and the Win32 menu functions.

#include "MenuInternal.h"
#include "WindowTable.h"

#include "res/resources.h"
#include "win32/format.h"

#include <algorithm>
#include <cstring>
#include <map>

using namespace lw::ui;

namespace
{

// Keeps menus in one process-wide table that maps handles to Menu objects, along with each
// window's menu bar and its copy of the system menu. MenuLock guards all of it: functions ending
// in Locked expect the caller to hold it, and the public calls take it. A change collects the
// windows whose bar is affected while the lock is held and redraws them after it is released,
// because DrawMenuBar takes the lock again through GetMenu and std::mutex is not recursive. Items
// refer to popups by handle, so a popup is looked up anew each time.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;
// State and type bits do not overlap, which lets StateFlags join them into one word. MF_POPUP is
// in neither mask: whether an item is a popup is told by its sub handle.
constexpr UINT kTypeBits = MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR | MF_MENUBARBREAK | MF_MENUBREAK |
                           MF_HELP | MFT_RADIOCHECK | MFT_RIGHTORDER;

struct MenuTable {
    std::map<uintptr_t, std::unique_ptr<Menu>> menus;
    // Last handle value given out. It only grows, so the handle of a destroyed menu is not given
    // to a new one and lookups of it fail.
    uintptr_t next = 0x20000;
    std::map<HWND, HMENU> bars;        // the windows' menus
    std::map<HWND, HMENU> systemMenus; // the windows' own copies of the system menu
};

MenuTable& Table()
{
    // Allocated and not deleted, so the table can still be used by code that runs during static
    // destruction at exit.
    static MenuTable* table = new MenuTable;
    return *table;
}

HMENU NewMenuLocked(bool popup)
{
    MenuTable& t = Table();
    // Raised before use: the first menu gets 0x20004, the next 0x20008.
    t.next += 4;
    auto menu = std::make_unique<Menu>();
    menu->popup = popup;
    t.menus.emplace(t.next, std::move(menu));
    return reinterpret_cast<HMENU>(t.next);
}

// For public calls that must report a bad handle; FindMenuLocked itself leaves the last error
// alone.
Menu* FindOrFailLocked(HMENU hMenu)
{
    Menu* m = FindMenuLocked(hMenu);
    if (!m)
        SetLastError(ERROR_INVALID_MENU_HANDLE);
    return m;
}

// The item at the position or with the command id (searched in popups too, depth first).
struct ItemRef {
    // Points into the table, so a reference found under the lock must not be used after releasing
    // it, nor after items were added to or erased from this menu.
    Menu* menu = nullptr;
    size_t index = 0;
    // The menu that directly holds the item, which may be a popup below the one searched.
    // EnableMenuItem compares it with the handle it was given.
    HMENU owner = nullptr;
    MenuItem& item() const { return menu->items[index]; }
};

bool FindItemLocked(HMENU hMenu, UINT position, bool byPosition, ItemRef& out, int depth = 0)
{
    Menu* m = FindMenuLocked(hMenu);
    // The depth limit ends the search should popups contain each other in a circle.
    if (!m || depth > 64)
        return false;
    // A position counts only the direct items of this menu; popups are not entered.
    if (byPosition) {
        if (position >= m->items.size())
            return false;
        out = ItemRef{m, position, hMenu};
        return true;
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        const MenuItem& it = m->items[i];
        if (it.sub) {
            // The contents of a popup are searched before its own id is compared, so a command
            // inside wins over a popup with the same number.
            if (FindItemLocked(it.sub, position, false, out, depth + 1))
                return true;
            if (it.id == position) {
                out = ItemRef{m, i, hMenu};
                return true;
            }
        } else if (it.id == position && !(it.type & MF_SEPARATOR)) {
            out = ItemRef{m, i, hMenu};
            return true;
        }
    }
    return false;
}

// Tells the two failures apart for the caller: a bad menu handle gives ERROR_INVALID_MENU_HANDLE,
// a good menu without the item ERROR_MENU_ITEM_NOT_FOUND.
bool FindItemOrFailLocked(HMENU hMenu, UINT position, bool byPosition, ItemRef& out)
{
    if (!FindOrFailLocked(hMenu))
        return false;
    if (!FindItemLocked(hMenu, position, byPosition, out)) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return false;
    }
    return true;
}

// Fills an item from MF_* flags and the item/newItem arguments.
bool MakeItemLocked(UINT flags, UINT_PTR item, LPCSTR newItem, MenuItem& out)
{
    // Among the MF_* flags the bit of MFT_RADIOCHECK is MF_USECHECKBITMAPS, so it must not turn
    // into a radio mark here. Radio marks come from the MENUITEMINFO calls, extended templates and
    // CheckMenuRadioItem.
    out.type = flags & kTypeBits & ~MFT_RADIOCHECK;
    out.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    // For a popup the item argument is the handle of an existing menu. It is also kept as the id,
    // cut to 32 bits.
    if (flags & MF_POPUP) {
        auto sub = reinterpret_cast<HMENU>(item);
        if (!FindMenuLocked(sub)) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return false;
        }
        out.sub = sub;
        out.id = static_cast<UINT>(item);
    } else {
        out.sub = nullptr;
        out.id = static_cast<UINT>(item);
    }
    // The kind of item decides what newItem means: nothing for a separator, the caller's data for
    // an owner-drawn item, a bitmap handle, or else the text, where null counts as empty.
    if (flags & MF_SEPARATOR) {
        out.id = 0;
        out.text.clear();
    } else if (flags & MF_OWNERDRAW) {
        out.data = reinterpret_cast<ULONG_PTR>(newItem);
        out.text.clear();
    } else if (flags & MF_BITMAP) {
        out.bitmap = reinterpret_cast<HBITMAP>(const_cast<char*>(newItem));
        out.text.clear();
    } else {
        out.text = newItem ? newItem : "";
    }
    return true;
}

// Packs an item in the GetMenuState form. For a popup the number of its items, at most 255, goes
// into the second byte: a grayed popup with three items gives 0x0300 | 0x10 | 0x01 = 0x0311.
UINT StateFlags(const MenuItem& it)
{
    UINT f = it.state | it.type;
    if (it.sub) {
        Menu* sub = FindMenuLocked(it.sub);
        f |= MF_POPUP | (static_cast<UINT>(sub ? std::min<size_t>(sub->items.size(), 255) : 0) << 8);
        f &= 0xFFFF;
    }
    return f;
}

void DestroyMenuLocked(HMENU hMenu, int depth)
{
    MenuTable& t = Table();
    auto found = t.menus.find(reinterpret_cast<uintptr_t>(hMenu));
    if (found == t.menus.end() || depth > 64)
        return;
    // Taken out of the table before the popups are destroyed, so menus that contain each other end
    // the recursion: the second visit finds no entry.
    std::unique_ptr<Menu> m = std::move(found->second);
    t.menus.erase(found);
    for (const MenuItem& it : m->items) {
        if (it.sub)
            DestroyMenuLocked(it.sub, depth + 1);
    }
    // No window may keep a destroyed menu as its bar. Callers that need the affected windows must
    // collect them beforehand, as DestroyMenu does.
    for (auto it = t.bars.begin(); it != t.bars.end();) {
        if (it->second == hMenu)
            it = t.bars.erase(it);
        else
            ++it;
    }
}

// Turns a parsed template level into a menu, popups included, and returns its handle. In the
// extended form type and state have fields of their own; in the plain form both come out of the
// flags word.
HMENU BuildLocked(const std::vector<lw::MenuItem>& items, bool popup, bool extended, int depth)
{
    HMENU h = NewMenuLocked(popup);
    Menu* m = FindMenuLocked(h);
    for (const lw::MenuItem& src : items) {
        MenuItem it;
        bool isPopup = (src.flags & lw::MF_POPUP_FLAG) || !src.children.empty();
        if (extended) {
            it.type = src.type & kTypeBits;
            it.state = src.state & kStateBits;
            if (src.flags & lw::MF_SEPARATOR_FLAG)
                it.type |= MFT_SEPARATOR;
        } else {
            it.type = src.flags & (MF_SEPARATOR | MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP);
            it.state = src.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
        }
        it.text = (it.type & MFT_SEPARATOR) ? std::string() : src.text;
        it.id = static_cast<UINT>(src.id);
        // Popups nested 64 levels deep or more are not built; such an item stays an ordinary one
        // without a submenu.
        if (isPopup && depth < 64) {
            it.sub = BuildLocked(src.children, true, extended, depth + 1);
            m = FindMenuLocked(h);
            // Plain templates have no id for a popup, so it gets its handle as id, as
            // MakeItemLocked does. Extended templates bring their own id, which is kept.
            if (!extended)
                it.id = static_cast<UINT>(reinterpret_cast<uintptr_t>(it.sub));
        }
        m->items.push_back(std::move(it));
    }
    return h;
}

// Adds the windows that have exactly this menu as their bar. A popup's handle matches none, so
// changes made through it cause no redraw.
void ChangedLocked(std::vector<HWND>& windows, HMENU hMenu)
{
    for (const auto& [hwnd, menu] : Table().bars) {
        if (menu == hMenu)
            windows.push_back(hwnd);
    }
}

} // namespace

namespace lw::ui
{

// Not recursive: calling a public menu function while holding it would deadlock. Like the table,
// it is not destroyed at exit.
std::mutex& MenuLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

Menu* FindMenuLocked(HMENU hMenu)
{
    MenuTable& t = Table();
    auto it = t.menus.find(reinterpret_cast<uintptr_t>(hMenu));
    return it == t.menus.end() ? nullptr : it->second.get();
}

// Copies the menu so the caller can go through its items without the lock. Popups are copied as
// handles only and need a snapshot of their own.
bool SnapshotMenu(HMENU hMenu, Menu& out)
{
    std::lock_guard<std::mutex> g(MenuLock());
    Menu* m = FindMenuLocked(hMenu);
    if (!m)
        return false;
    out = *m;
    return true;
}

int MenuBarHeight(HWND hwnd)
{
    {
        std::lock_guard<std::mutex> g(MenuLock());
        auto it = Table().bars.find(hwnd);
        if (it == Table().bars.end() || !FindMenuLocked(it->second))
            return 0;
    }
    // Called with the lock already released. The height is the fixed SM_CYMENU value, however many
    // items the bar has.
    return GetSystemMetrics(SM_CYMENU);
}

void AttachMenuAtCreate(HWND hwnd, HMENU hMenu)
{
    {
        std::lock_guard<std::mutex> g(MenuLock());
        // An unknown handle is ignored: the window is then simply without a menu bar.
        if (!FindMenuLocked(hMenu))
            return;
        Table().bars[hwnd] = hMenu;
    }
    if (OnGuiThread())
        ShowMenuBar(hwnd, hMenu);
}

// A window owns its menu bar and its copy of the system menu, so both are destroyed with it,
// popups included. Menus removed earlier with SetMenu are no longer in the table of bars and stay
// alive.
void WindowMenuGone(HWND hwnd)
{
    HMENU menu = nullptr;
    {
        std::lock_guard<std::mutex> g(MenuLock());
        auto sys = Table().systemMenus.find(hwnd);
        if (sys != Table().systemMenus.end()) {
            DestroyMenuLocked(sys->second, 0);
            Table().systemMenus.erase(sys);
        }
        auto it = Table().bars.find(hwnd);
        if (it == Table().bars.end())
            return;
        menu = it->second;
        // Erased before the menu is destroyed: DestroyMenuLocked removes the bars entries of that
        // menu itself, which would leave this iterator dangling.
        Table().bars.erase(it);
        DestroyMenuLocked(menu, 0);
    }
}

// Returns a reference so callers can set the value as well as read it. Each thread has its own,
// null at first.
HMENU& MenuBeingMeasured()
{
    thread_local HMENU menu = nullptr;
    return menu;
}

} // namespace lw::ui

HMENU CreateMenu()
{
    std::lock_guard<std::mutex> g(MenuLock());
    return NewMenuLocked(false);
}

HMENU CreatePopupMenu()
{
    std::lock_guard<std::mutex> g(MenuLock());
    return NewMenuLocked(true);
}

BOOL IsMenu(HMENU hMenu)
{
    std::lock_guard<std::mutex> g(MenuLock());
    return FindMenuLocked(hMenu) ? TRUE : FALSE;
}

BOOL DestroyMenu(HMENU hMenu)
{
    std::vector<HWND> windows;
    {
        std::lock_guard<std::mutex> g(MenuLock());
        if (!FindOrFailLocked(hMenu))
            return FALSE;
        // Must come before the destruction, which removes the very bars entries this reads.
        ChangedLocked(windows, hMenu);
        DestroyMenuLocked(hMenu, 0);
    }
    for (HWND hwnd : windows)
        ShowMenuBar(hwnd, nullptr);
    return TRUE;
}

HMENU lw::LoadMenuFromTemplate(const MenuTemplate& menuTemplate)
{
    std::lock_guard<std::mutex> g(MenuLock());
    return BuildLocked(menuTemplate.items, false, menuTemplate.extended, 0);
}

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name)
{
    // The template carries its own form flag, so plain and extended resources take the same path
    // from here on.
    const lw::MenuTemplate* t = lw::FindMenuTemplate(instance, name);
    if (!t)
        return nullptr;
    return lw::LoadMenuFromTemplate(*t);
}

HMENU LoadMenuIndirectA(const void* menuTemplate)
{
    if (!menuTemplate) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Reads one 16-bit word and moves the pointer on. Copying with memcpy allows data at odd
    // addresses.
    auto word = [](const BYTE*& p) {
        WORD w;
        std::memcpy(&w, p, 2);
        p += 2;
        return w;
    };
    const BYTE* p = static_cast<const BYTE*>(menuTemplate);
    WORD version = word(p);
    WORD offset = word(p);
    // Only version 0, the plain template form, is read here; extended templates in memory are
    // refused.
    if (version != 0) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    // The offset counts from the end of the two header words just read.
    p += offset;
    // Marks the last item of a level. It is the same bit as MF_HILITE, so it is removed from the
    // flags before the item is kept.
    constexpr WORD kEnd = 0x0080;
    // Reads one level into items; a popup's level follows its item.
    auto readLevel = [&](auto& self, std::vector<lw::MenuItem>& items, int depth) -> bool {
        if (depth > 64)
            return false;
        for (;;) {
            lw::MenuItem it;
            WORD flags = word(p);
            // A popup has no id word in this format; its text follows the flags directly. Reading
            // an id here would shift everything after it.
            if (!(flags & MF_POPUP))
                it.id = word(p);
            std::u16string text;
            for (WORD c; (c = word(p)) != 0;)
                text.push_back(static_cast<char16_t>(c));
            it.text = lw::Utf16ToUtf8(text.data(), text.size());
            it.flags = flags & ~kEnd;
            // An item with no text and id 0 stands for a separator, even without the separator
            // flag.
            if (it.text.empty() && !(flags & MF_POPUP) && it.id == 0)
                it.flags |= MF_SEPARATOR;
            if ((flags & MF_POPUP) && !self(self, it.children, depth + 1))
                return false;
            items.push_back(std::move(it));
            if (flags & kEnd)
                return true;
        }
    };
    lw::MenuTemplate t;
    if (!readLevel(readLevel, t.items, 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return lw::LoadMenuFromTemplate(t);
}

namespace
{

BOOL InsertLocked(HMENU hMenu, UINT position, bool byPosition, MenuItem item, std::vector<HWND>& windows)
{
    Menu* m = FindOrFailLocked(hMenu);
    if (!m)
        return FALSE;
    // Refuses only a menu put directly into itself. Longer circles are held in check by the depth
    // limits and by DestroyMenuLocked removing a menu before its popups.
    if (item.sub == hMenu) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Menu* target = m;
    size_t at = m->items.size();
    // A position past the end appends. A command id puts the new item before the one found, inside
    // the popup that holds it; if no item has the id, the new one goes to the end of hMenu.
    if (byPosition) {
        if (position < m->items.size())
            at = position;
    } else if (position != static_cast<UINT>(-1)) {
        ItemRef ref;
        if (FindItemLocked(hMenu, position, false, ref)) {
            target = ref.menu;
            at = ref.index;
        }
    }
    target->items.insert(target->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    ChangedLocked(windows, hMenu);
    return TRUE;
}

void Redraw(const std::vector<HWND>& windows)
{
    for (HWND hwnd : windows)
        DrawMenuBar(hwnd);
}

} // namespace

BOOL AppendMenuA(HMENU hMenu, UINT flags, UINT_PTR item, LPCSTR newItem)
{
    // The largest UINT is past the end of any menu, so by position it makes InsertLocked append.
    return InsertMenuA(hMenu, static_cast<UINT>(-1), flags | MF_BYPOSITION, item, newItem);
}

BOOL InsertMenuA(HMENU hMenu, UINT position, UINT flags, UINT_PTR item, LPCSTR newItem)
{
    std::vector<HWND> windows;
    BOOL ok;
    {
        std::lock_guard<std::mutex> g(MenuLock());
        MenuItem it;
        if (!MakeItemLocked(flags, item, newItem, it))
            return FALSE;
        ok = InsertLocked(hMenu, position, (flags & MF_BYPOSITION) != 0, std::move(it), windows);
    }
    // Runs after the block has released the lock. If the insertion failed, the list is empty and
    // nothing is redrawn.
    Redraw(windows);
    return ok;
}

BOOL ModifyMenuA(HMENU hMenu, UINT position, UINT flags, UINT_PTR item, LPCSTR newItem)
{
    std::vector<HWND> windows;
    {
        std::lock_guard<std::mutex> g(MenuLock());
        ItemRef ref;
        if (!FindItemOrFailLocked(hMenu, position, (flags & MF_BYPOSITION) != 0, ref))
            return FALSE;
        MenuItem it;
        // The new item is built in full before the old one is touched, so a bad popup handle
        // leaves the menu and its old popup as they were.
        if (!MakeItemLocked(flags, item, newItem, it))
            return FALSE;
        MenuItem& old = ref.item();
        // A popup replaced by something else is destroyed, as the item's owner.
        if (old.sub && old.sub != it.sub)
            DestroyMenuLocked(old.sub, 0);
        // The caller has no argument for the check mark bitmaps, so they carry over. The item data
        // does too, except for an owner-drawn item, where newItem has just supplied it.
        it.checked = old.checked;
        it.unchecked = old.unchecked;
        if (!(flags & MF_OWNERDRAW))
            it.data = old.data;
        ref.item() = std::move(it);
        ChangedLocked(windows, hMenu);
    }
    Redraw(windows);
    return TRUE;
}

namespace
{

// Shared by RemoveMenu and DeleteMenu, which differ only in what happens to a popup: RemoveMenu
// leaves it alive for the caller to use again or destroy, DeleteMenu destroys it.
BOOL TakeOut(HMENU hMenu, UINT position, UINT flags, bool destroy)
{
    std::vector<HWND> windows;
    {
        std::lock_guard<std::mutex> g(MenuLock());
        ItemRef ref;
        if (!FindItemOrFailLocked(hMenu, position, (flags & MF_BYPOSITION) != 0, ref))
            return FALSE;
        // Saved first, because after the erase the reference points at the next item or past the
        // end.
        HMENU sub = ref.item().sub;
        ref.menu->items.erase(ref.menu->items.begin() + static_cast<std::ptrdiff_t>(ref.index));
        if (destroy && sub)
            DestroyMenuLocked(sub, 0);
        ChangedLocked(windows, hMenu);
    }
    Redraw(windows);
    return TRUE;
}

} // namespace

BOOL RemoveMenu(HMENU hMenu, UINT position, UINT flags)
{
    return TakeOut(hMenu, position, flags, false);
}

BOOL DeleteMenu(HMENU hMenu, UINT position, UINT flags)
{
    return TakeOut(hMenu, position, flags, true);
}

namespace
{

bool InfoSizeOk(LPCMENUITEMINFOA info)
{
    // Accepts the shorter, older form of the structure that ends before hbmpItem.
    if (!info || info->cbSize < offsetof(MENUITEMINFOA, hbmpItem)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

bool ApplyInfoLocked(MenuItem& it, LPCMENUITEMINFOA info)
{
    UINT mask = info->fMask;
    // The one check that can fail comes first, so on failure the item has not been changed.
    if (mask & MIIM_SUBMENU) {
        if (info->hSubMenu && !FindMenuLocked(info->hSubMenu)) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return false;
        }
        it.sub = info->hSubMenu;
    }
    if (mask & (MIIM_TYPE | MIIM_FTYPE)) {
        it.type = info->fType & kTypeBits;
        if (it.type & MFT_SEPARATOR)
            it.text.clear();
    }
    // Under the older MIIM_TYPE the meaning of dwTypeData depends on fType, and text is the case
    // with none of the three other types set. MIIM_STRING means text whatever the type.
    if ((mask & MIIM_STRING) ||
        ((mask & MIIM_TYPE) && !(info->fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW))))
        it.text = info->dwTypeData ? info->dwTypeData : "";
    if ((mask & MIIM_TYPE) && (info->fType & MFT_BITMAP))
        it.bitmap = reinterpret_cast<HBITMAP>(info->dwTypeData);
    if (mask & MIIM_BITMAP)
        it.bitmap = info->hbmpItem;
    if (mask & MIIM_STATE)
        it.state = info->fState & kStateBits;
    if (mask & MIIM_ID)
        it.id = info->wID;
    if (mask & MIIM_CHECKMARKS) {
        it.checked = info->hbmpChecked;
        it.unchecked = info->hbmpUnchecked;
    }
    if (mask & MIIM_DATA)
        it.data = info->dwItemData;
    return true;
}

} // namespace

BOOL InsertMenuItemA(HMENU hMenu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info)
{
    if (!InfoSizeOk(info))
        return FALSE;
    std::vector<HWND> windows;
    BOOL ok;
    {
        std::lock_guard<std::mutex> g(MenuLock());
        MenuItem it;
        if (!ApplyInfoLocked(it, info))
            return FALSE;
        ok = InsertLocked(hMenu, item, byPosition != FALSE, std::move(it), windows);
    }
    Redraw(windows);
    return ok;
}

BOOL SetMenuItemInfoA(HMENU hMenu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info)
{
    if (!InfoSizeOk(info))
        return FALSE;
    std::vector<HWND> windows;
    {
        std::lock_guard<std::mutex> g(MenuLock());
        ItemRef ref;
        if (!FindItemOrFailLocked(hMenu, item, byPosition != FALSE, ref))
            return FALSE;
        // Changes go to a copy that replaces the item only on success.
        MenuItem copy = ref.item();
        if (!ApplyInfoLocked(copy, info))
            return FALSE;
        ref.item() = std::move(copy);
        ChangedLocked(windows, hMenu);
    }
    Redraw(windows);
    return TRUE;
}

BOOL GetMenuItemInfoA(HMENU hMenu, UINT item, BOOL byPosition, LPMENUITEMINFOA info)
{
    if (!InfoSizeOk(info))
        return FALSE;
    std::lock_guard<std::mutex> g(MenuLock());
    ItemRef ref;
    if (!FindItemOrFailLocked(hMenu, item, byPosition != FALSE, ref))
        return FALSE;
    const MenuItem& it = ref.item();
    UINT mask = info->fMask;
    if (mask & (MIIM_TYPE | MIIM_FTYPE))
        info->fType = it.type;
    if (mask & MIIM_STATE)
        info->fState = it.state;
    if (mask & MIIM_ID)
        info->wID = it.id;
    if (mask & MIIM_SUBMENU)
        info->hSubMenu = it.sub;
    if (mask & MIIM_CHECKMARKS) {
        info->hbmpChecked = it.checked;
        info->hbmpUnchecked = it.unchecked;
    }
    if (mask & MIIM_DATA)
        info->dwItemData = it.data;
    if (mask & MIIM_BITMAP)
        info->hbmpItem = it.bitmap;
    // Whether text is returned under MIIM_TYPE depends on the stored item's type, not on what the
    // caller left in fType.
    if ((mask & MIIM_STRING) ||
        ((mask & MIIM_TYPE) && !(it.type & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)))) {
        // On entry cch is the buffer size with the terminator, on return the length without it.
        // For "Open" and cch 3 the buffer gets "Op" and cch becomes 2; with a null buffer cch
        // becomes 4, so the caller can size one.
        if (info->dwTypeData && info->cch > 0) {
            size_t n = std::min<size_t>(it.text.size(), info->cch - 1);
            std::memcpy(info->dwTypeData, it.text.data(), n);
            info->dwTypeData[n] = '\0';
            info->cch = static_cast<UINT>(n);
        } else {
            info->cch = static_cast<UINT>(it.text.size());
        }
    }
    return TRUE;
}

int GetMenuItemCount(HMENU hMenu)
{
    std::lock_guard<std::mutex> g(MenuLock());
    Menu* m = FindOrFailLocked(hMenu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int position)
{
    std::lock_guard<std::mutex> g(MenuLock());
    Menu* m = FindOrFailLocked(hMenu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size())
        return static_cast<UINT>(-1);
    const MenuItem& it = m->items[static_cast<size_t>(position)];
    // A popup has no command id for callers, so it gives the same -1 as a bad position, although
    // an id is stored for it.
    if (it.sub)
        return static_cast<UINT>(-1);
    return (it.type & MFT_SEPARATOR) ? 0 : it.id;
}

UINT GetMenuState(HMENU hMenu, UINT id, UINT flags)
{
    std::lock_guard<std::mutex> g(MenuLock());
    ItemRef ref;
    if (!FindItemOrFailLocked(hMenu, id, (flags & MF_BYPOSITION) != 0, ref))
        return static_cast<UINT>(-1);
    return StateFlags(ref.item());
}

int GetMenuStringA(HMENU hMenu, UINT item, LPSTR text, int maxCount, UINT flags)
{
    std::lock_guard<std::mutex> g(MenuLock());
    ItemRef ref;
    if (!FindItemOrFailLocked(hMenu, item, (flags & MF_BYPOSITION) != 0, ref))
        return 0;
    const std::string& s = ref.item().text;
    // Without a buffer the full length is returned, so callers can ask for the size first. With
    // one, maxCount includes the terminator: "File" with 4 gives "Fil" and returns 3.
    if (!text || maxCount <= 0)
        return static_cast<int>(s.size());
    size_t n = std::min<size_t>(s.size(), static_cast<size_t>(maxCount - 1));
    std::memcpy(text, s.data(), n);
    text[n] = '\0';
    return static_cast<int>(n);
}

HMENU GetSubMenu(HMENU hMenu, int position)
{
    std::lock_guard<std::mutex> g(MenuLock());
    Menu* m = FindOrFailLocked(hMenu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size())
        return nullptr;
    return m->items[static_cast<size_t>(position)].sub;
}

DWORD CheckMenuItem(HMENU hMenu, UINT id, UINT check)
{
    std::lock_guard<std::mutex> g(MenuLock());
    ItemRef ref;
    if (!FindItemOrFailLocked(hMenu, id, (check & MF_BYPOSITION) != 0, ref))
        return static_cast<DWORD>(-1);
    MenuItem& it = ref.item();
    // The result is the earlier check state, MF_CHECKED or 0; -1 is kept for an item that was not
    // found.
    DWORD old = it.state & MF_CHECKED;
    it.state = (it.state & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

BOOL CheckMenuRadioItem(HMENU hMenu, UINT first, UINT last, UINT check, UINT flags)
{
    std::lock_guard<std::mutex> g(MenuLock());
    Menu* m = FindOrFailLocked(hMenu);
    if (!m)
        return FALSE;
    bool found = false;
    if (flags & MF_BYPOSITION) {
        // Checked as a whole before any item changes. It also keeps the loop below inside the
        // items.
        if (first > last || last >= m->items.size()) {
            SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
            return FALSE;
        }
        for (UINT i = first; i <= last; ++i) {
            MenuItem& it = m->items[i];
            if (it.type & MFT_SEPARATOR)
                continue;
            bool on = i == check;
            found |= on;
            // Every other item in the range loses its check, so one remains. If check names none
            // of them, all are unchecked and the call returns FALSE.
            it.state = on ? (it.state | MF_CHECKED) : (it.state & ~MF_CHECKED);
            if (on)
                it.type |= MFT_RADIOCHECK;
        }
    } else {
        // By command id only the direct items are looked at, not those in popups, and the range is
        // one of ids, so the items need not stand together.
        for (MenuItem& it : m->items) {
            if (it.sub || (it.type & MFT_SEPARATOR) || it.id < first || it.id > last)
                continue;
            bool on = it.id == check;
            found |= on;
            it.state = on ? (it.state | MF_CHECKED) : (it.state & ~MF_CHECKED);
            if (on)
                it.type |= MFT_RADIOCHECK;
        }
    }
    if (!found)
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return found ? TRUE : FALSE;
}

BOOL EnableMenuItem(HMENU hMenu, UINT id, UINT enable)
{
    std::vector<HWND> windows;
    BOOL old;
    {
        std::lock_guard<std::mutex> g(MenuLock());
        ItemRef ref;
        if (!FindItemOrFailLocked(hMenu, id, (enable & MF_BYPOSITION) != 0, ref))
            return -1;
        MenuItem& it = ref.item();
        // The earlier state is returned as the raw bits, 0 when the item was enabled; -1 means
        // that it was not found.
        old = static_cast<BOOL>(it.state & (MF_GRAYED | MF_DISABLED));
        it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
        // Items of the bar itself show their state at once.
        if (ref.owner == hMenu)
            ChangedLocked(windows, hMenu);
    }
    Redraw(windows);
    return old;
}

UINT GetMenuDefaultItem(HMENU hMenu, UINT byPosition, UINT)
{
    std::lock_guard<std::mutex> g(MenuLock());
    Menu* m = FindOrFailLocked(hMenu);
    if (!m)
        return static_cast<UINT>(-1);
    for (size_t i = 0; i < m->items.size(); ++i) {
        // The first default item wins, and popups are not searched. The result is its position or
        // its id, as the caller asked.
        if (m->items[i].state & MFS_DEFAULT)
            return byPosition ? static_cast<UINT>(i) : m->items[i].id;
    }
    return static_cast<UINT>(-1);
}

BOOL SetMenuDefaultItem(HMENU hMenu, UINT item, UINT byPosition)
{
    std::lock_guard<std::mutex> g(MenuLock());
    Menu* m = FindOrFailLocked(hMenu);
    if (!m)
        return FALSE;
    // An item of -1 matches nothing in the loop by position, so every default mark is removed, and
    // that counts as success.
    bool found = item == static_cast<UINT>(-1);
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        bool on = byPosition ? i == item : (it.id == item && !it.sub);
        found |= on;
        it.state = on ? (it.state | MFS_DEFAULT) : (it.state & ~MFS_DEFAULT);
    }
    if (!found)
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return found ? TRUE : FALSE;
}

// --- Menus of windows ---

BOOL SetMenu(HWND hwnd, HMENU hMenu)
{
    WindowPtr w = Find(hwnd);
    if (!w)
        return FALSE;
    {
        // Only top-level windows can have a menu bar. The table lock is released before the menu
        // lock is taken, so the two are not held together.
        std::lock_guard<std::mutex> tg(TableLock());
        if (!IsRoot(w->parent)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    {
        std::lock_guard<std::mutex> g(MenuLock());
        if (hMenu && !FindOrFailLocked(hMenu))
            return FALSE;
        if (hMenu)
            Table().bars[hwnd] = hMenu;
        else
            Table().bars.erase(hwnd);
    }
    // The bar takes height from the client area, so the frame has to be worked out again;
    // position, size, order and activation stay as they are. The menu replaced is not destroyed
    // and remains the caller's.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (OnGuiThread())
        ShowMenuBar(hwnd, hMenu);
    else
        lw::CallOnWindowThread(hwnd, [&] { ShowMenuBar(hwnd, hMenu); });
    return TRUE;
}

HMENU GetMenu(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return nullptr;
    std::lock_guard<std::mutex> g(MenuLock());
    auto it = Table().bars.find(hwnd);
    return it == Table().bars.end() ? nullptr : it->second;
}

BOOL DrawMenuBar(HWND hwnd)
{
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // GetMenu takes and releases the menu lock itself, so callers must not hold it. A null result
    // is passed on too, for a window without a menu.
    HMENU hMenu = GetMenu(hwnd);
    if (OnGuiThread())
        ShowMenuBar(hwnd, hMenu);
    else
        lw::CallOnWindowThread(hwnd, [&] { ShowMenuBar(hwnd, hMenu); });
    return TRUE;
}

// Each window gets its own copy of the system menu on the first request, so a program can change
// it without touching other windows. With bRevert the copy is destroyed and the result is null,
// whether or not there was one.
HMENU GetSystemMenu(HWND hWnd, BOOL bRevert)
{
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> g(lw::ui::MenuLock());
        auto it = Table().systemMenus.find(hWnd);
        if (it != Table().systemMenus.end()) {
            if (!bRevert)
                return it->second;
            // Back to the default menu, which nobody changes: the window's copy goes.
            DestroyMenuLocked(it->second, 0);
            Table().systemMenus.erase(it);
            return nullptr;
        }
        if (bRevert)
            return nullptr;
    }
    // The lock is free while the menu is built, since CreatePopupMenu and AppendMenuA each take
    // it.
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return nullptr;
    AppendMenuA(menu, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenuA(menu, MF_STRING, SC_MOVE, "&Move");
    AppendMenuA(menu, MF_STRING, SC_SIZE, "&Size");
    AppendMenuA(menu, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenuA(menu, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    if (GetWindowLongA(hWnd, GWL_EXSTYLE) & WS_EX_MDICHILD) {
        // A document window closes and passes on with the keys of the MDI client.
        AppendMenuA(menu, MF_STRING, SC_CLOSE, "&Close\tCtrl+F4");
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(menu, MF_STRING, SC_NEXTWINDOW, "Nex&t\tCtrl+F6");
    } else {
        AppendMenuA(menu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    }
    std::lock_guard<std::mutex> g(lw::ui::MenuLock());
    auto [it, added] = Table().systemMenus.emplace(hWnd, menu);
    if (!added) // another thread made it meanwhile
        DestroyMenuLocked(menu, 0);
    // Whichever thread came first, this is the menu in the table, so all callers get the same
    // handle.
    return it->second;
}

namespace lw::ui
{

bool SystemMenuAllowsClose(HWND hwnd)
{
    std::lock_guard<std::mutex> g(MenuLock());
    auto it = Table().systemMenus.find(hwnd);
    // No copy means the program never asked for the menu and so cannot have disabled Close.
    if (it == Table().systemMenus.end())
        return true;
    const Menu* menu = FindMenuLocked(it->second);
    if (!menu)
        return true;
    for (const MenuItem& item : menu->items) {
        if (item.id == SC_CLOSE)
            return !(item.state & (MF_GRAYED | MF_DISABLED));
    }
    return false; // a system menu without Close: nothing closes the window from its caption
}

} // namespace lw::ui

BOOL TrackPopupMenuEx(HMENU hMenu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS)
{
    if (!IsMenu(hMenu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if (!IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!OnGuiThread()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return FALSE;
    }
    UINT id = RunPopupMenu(hMenu, owner, x, y, flags);
    // With TPM_RETURNCMD the chosen id is the result and no command is posted. Otherwise the
    // command is posted to the owner and the result is TRUE, even when nothing was chosen.
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(id);
    if (id)
        lw::ui::PostMenuCommand(owner, id);
    return TRUE;
}

BOOL TrackPopupMenu(HMENU hMenu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    return TrackPopupMenuEx(hMenu, flags, x, y, owner, nullptr);
}
