/*
 * Manages commands that windows and modules add to the main menu at run time. Slot i of one shared
 * table belongs to the menu id LW_FIRST_USER_COMMAND + i, so a used slot must keep its place while
 * its item exists, and freed slots are blanked and reused. LoadMenuRecord adds or removes a bar, a
 * whole menu or a single item. RunUserCommand and UpdateUserCommand find the slot from the id and
 * pass the choice or the state query on to a bar, an owner window, a callback or a command object.
 * Items with an icon are owner-drawn from the caption and size kept in their slot.
 */
#include "UserCommands.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "LwControlBar.h"
#include "VkRecorder.h"
#include "VkRecording.h"

#include "mfc/CCmdTarget.h"
#include "mfc/CMenu.h"
#include "mfc/CWnd.h"
#include "mfc/afxext.h"
#include "mfc/winuser.h"

#include "gdi/dc.h"
#include "gdi/uidraw.h"

#include <cstring>

namespace qz
{
namespace
{

bool IsUserCommand(UINT id)
{
    return id >= LW_FIRST_USER_COMMAND && id <= LW_LAST_USER_COMMAND;
}

// The table owns the icon and one reference on the command object, and both are given up here. The
// blank entry left behind can be handed out again by AllocateUserEntries.
void ReleaseEntry(UserMessageEntry& e)
{
    if (e.hIcon)
        ::DestroyIcon(e.hIcon);
    if (e.pCommand)
        e.pCommand->Release();
    e = UserMessageEntry{};
}

// The top-level menu of the flags: "&Configure" (bit 1 wins), "&Tools", else the bar itself.
CMenu* TargetMenu(CMenu* menuBar, DWORD flags, int& groups)
{
    groups = 0;
    const char* name = (flags & LWLM_CONFIGURE) ? "&Configure" : (flags & LWLM_TOOLS) ? "&Tools" : nullptr;
    if (!name)
        return menuBar;
    const int pos = MenuFindItem(menuBar, name);
    // Null makes the callers return 0 with nothing added or removed.
    if (pos < 0)
        return nullptr;
    groups = 1;
    return menuBar->GetSubMenu(pos);
}

// The caption's size in the menu font (the GUI font here).
void MeasureCaption(const CString& text, int& cx, int& cy)
{
    // Zeroed first, so a caption that can't be measured has the size 0 by 0.
    cx = cy = 0;
    HDC dc = ::GetDC(nullptr);
    if (!dc)
        return;
    // The same stock font as in DrawUserItem, so the measured width fits the drawn text. A stock
    // object needs no deletion.
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    if (::GetTextExtentPoint32A(dc, text, text.GetLength(), &size)) {
        cx = size.cx;
        cy = size.cy;
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
}

// The entry of an owner-drawn item's id, or null.
const UserMessageEntry* OwnerDrawnEntry(UINT id)
{
    CUserMessageMap& map = UserMessageMap();
    // The id range is wider than the table may be, so the index is also checked against the
    // present size.
    if (!IsUserCommand(id) || static_cast<INT_PTR>(id - LW_FIRST_USER_COMMAND) >= map.GetSize())
        return nullptr;
    const UserMessageEntry& e = map[id - LW_FIRST_USER_COMMAND];
    // An entry without an icon was inserted as a plain string item and is not drawn here.
    return CUserMessageMap::IsFree(e) || !e.hIcon ? nullptr : &e;
}

LRESULT SingleItem(CMenu* menuBar, const sLoadMenuData& data, DWORD flags)
{
    int groups = 0;
    CMenu* menu = TargetMenu(menuBar, flags, groups);
    if (!menu)
        return 0;
    CUserMessageMap& map = UserMessageMap();
    if (flags & LWLM_REMOVE) {
        for (INT_PTR i = 0; i < map.GetSize(); ++i) {
            UserMessageEntry& e = map[i];
            // An item is removed only when its id, owner, command object and callback all match,
            // since owners may use the same ids. The first match ends the search, and finding none
            // still returns 1.
            if (!CUserMessageMap::IsFree(e) && e.nID == data.nID && e.hWndOwner == data.hWndOwner &&
                e.pCommand == data.pCommand && e.pfnUpdate == data.pfnUpdate) {
                MenuRemoveItem(menu, LW_FIRST_USER_COMMAND + static_cast<UINT>(i));
                ReleaseEntry(e);
                break;
            }
        }
        return 1;
    }
    // At most 255 characters are copied, and the zero-filled buffer keeps the text terminated. A
    // record without a name gives an empty caption.
    char path[256] = "";
    if (data.lpszName)
        std::strncpy(path, data.lpszName, sizeof path - 1);
    CString text = path;
    const int bar = text.Find('|');
    if (bar >= 0) {
        // The last run of "|" ends the submenu path; further "|" of the run count groups.
        int runStart = text.ReverseFind('|');
        while (runStart > 0 && text[runStart - 1] == '|')
            --runStart;
        // For "Edit|Tools||Item" the last run starts at 10 and ends at 12: the submenu is
        // "Edit|Tools", groups grows by 1 and the caption is "Item".
        const CString submenu = text.Left(runStart);
        int runEnd = runStart;
        while (runEnd < text.GetLength() && text[runEnd] == '|')
            ++runEnd;
        groups += runEnd - runStart - 1;
        text = text.Mid(runEnd);
        // A path that starts with its only run, such as "||Item", names no submenu: the item stays
        // in this menu and just moves on by a group.
        if (!submenu.IsEmpty()) {
            menu = MenuFindSubMenu(menu, submenu, TRUE, menu == menuBar ? 1 : 0);
            if (!menu)
                return 0;
        }
    }
    // Allocated only once the menu is known, so the early returns above leave no slot behind.
    const int index = AllocateUserEntries(map, 1);
    const int place = MenuFindInsertPlace(menu->GetSafeHmenu(), text, menu == menuBar ? 1 : 0, groups);
    // An owner-drawn item keeps its text, so that paths and the alphabetical places still find it.
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
    info.fType = data.hIcon ? MFT_OWNERDRAW : MFT_STRING;
    info.wID = LW_FIRST_USER_COMMAND + static_cast<UINT>(index);
    info.dwTypeData = const_cast<char*>(static_cast<const char*>(text));
    ::InsertMenuItemA(menu->GetSafeHmenu(), static_cast<UINT>(place), TRUE, &info);
    // The reference is taken after AllocateUserEntries, which can resize the table and so move its
    // entries.
    UserMessageEntry& e = map[index];
    e.strCaption = text;
    MeasureCaption(text, e.cxText, e.cyText);
    e.nID = data.nID;
    e.pfnUpdate = data.pfnUpdate;
    e.hWndOwner = data.hWndOwner;
    e.hIcon = data.hIcon;
    e.pCommand = data.pCommand;
    // Balanced by the Release in ReleaseEntry.
    if (e.pCommand)
        e.pCommand->AddRef();
    return 1;
}

LRESULT BarItem(CMenu* menuBar, const sLoadMenuData& data, DWORD flags)
{
    int groups = 0;
    // Only LWLM_TOOLS is looked at for a bar; with any other flag its item goes on the menu bar
    // itself.
    CMenu* menu = (flags & LWLM_TOOLS) ? TargetMenu(menuBar, LWLM_TOOLS, groups) : menuBar;
    if (!menu)
        return 0;
    CUserMessageMap& map = UserMessageMap();
    if (flags & LWLM_REMOVE) {
        for (INT_PTR i = 0; i < map.GetSize(); ++i) {
            if (map[i].pBar == data.pBar) {
                MenuRemoveItem(menu, LW_FIRST_USER_COMMAND + static_cast<UINT>(i));
                ReleaseEntry(map[i]);
                break;
            }
        }
        return 1;
    }
    const int index = AllocateUserEntries(map, 1);
    CString title;
    data.pBar->GetWindowText(title);
    const int place = MenuFindInsertPlace(menu->GetSafeHmenu(), title, 0, 1);
    ::InsertMenuA(menu->GetSafeHmenu(), static_cast<UINT>(place), MF_BYPOSITION | MF_STRING,
                  LW_FIRST_USER_COMMAND + static_cast<UINT>(index), title);
    // The bar pointer alone is enough: running and updating test pBar before the other targets,
    // and removal searches by it.
    map[index].pBar = data.pBar;
    return 1;
}

LRESULT WholeMenu(CMenu* menuBar, const sLoadMenuData& data, DWORD flags)
{
    CUserMessageMap& map = UserMessageMap();
    if (flags & LWLM_REMOVE) {
        // MenuRemoveMenu takes a pointer to a record that can be changed, so it gets a copy of the
        // const one.
        sLoadMenuData record = data;
        MenuRemoveMenu(map, menuBar, data.hMenu, &record);
        return 1;
    }
    const int count = MenuGetTotalItemCount(data.hMenu);
    if (count <= 0)
        return 1;
    // The items get one unbroken block of slots, filled from start on. Each slot carries the
    // record's owner and callback, so every item of the menu reaches the same target.
    const int start = AllocateUserEntries(map, count);
    for (int i = start; i < start + count; ++i) {
        map[i].hWndOwner = data.hWndOwner;
        map[i].pfnUpdate = data.pfnUpdate;
    }
    int next = start;
    MenuAddMenu(map, menuBar->GetSafeHmenu(), data.hMenu, next, 1);
    return 1;
}

// An owner that rebuilt its items in the popup (a recent-file list) inserted them with its own
// command ids; they become the user commands that carry those ids for it again, so that choosing
// them reaches the owner.
void ReclaimOwnerItems(HMENU popup, HWND owner)
{
    CUserMessageMap& map = UserMessageMap();
    const int count = ::GetMenuItemCount(popup);
    for (int pos = 0; pos < count; ++pos) {
        const UINT item = ::GetMenuItemID(popup, pos);
        // Id 0 is a separator and -1 a submenu; ids already in the user range need no change.
        if (item == 0 || item == static_cast<UINT>(-1) || IsUserCommand(item))
            continue;
        for (INT_PTR i = 0; i < map.GetSize(); ++i) {
            const UserMessageEntry& e = map[i];
            if (e.hWndOwner != owner || e.nID != item || e.pBar || CUserMessageMap::IsFree(e))
                continue;
            MENUITEMINFOA info{};
            info.cbSize = sizeof info;
            // Only the id is replaced, so the owner's text and check mark stay. If slot 3 holds
            // the owner's id, the item becomes LW_FIRST_USER_COMMAND + 3.
            info.fMask = MIIM_ID;
            info.wID = LW_FIRST_USER_COMMAND + static_cast<UINT>(i);
            ::SetMenuItemInfoA(popup, static_cast<UINT>(pos), TRUE, &info);
            break;
        }
    }
}

// The recorder's line count while it records, else -1.
LONG RecordedLineCount()
{
    return lw::IsRecording() ? lw::RecorderLineCount() : -1;
}

} // namespace

CUserMessageMap& UserMessageMap()
{
    static CUserMessageMap map;
    return map;
}

void ClearUserMessageMap()
{
    CUserMessageMap& map = UserMessageMap();
    // Icons and command references are given up entry by entry before the table is emptied.
    for (INT_PTR i = 0; i < map.GetSize(); ++i)
        ReleaseEntry(map[i]);
    map.RemoveAll();
}

// Returns the first of count adjacent free slots. They still count as free until the caller fills
// them, so that must happen before the next allocation.
int AllocateUserEntries(CUserMessageMap& map, int count)
{
    const int size = static_cast<int>(map.GetSize());
    if (count <= 1) {
        for (int i = 0; i < size; ++i) {
            if (CUserMessageMap::IsFree(map[i]))
                return i;
        }
        map.SetSize(size + 1);
        map[size] = UserMessageEntry{};
        return size;
    }
    for (int i = 0; i + count <= size; ++i) {
        int run = 0;
        while (run < count && CUserMessageMap::IsFree(map[i + run]))
            ++run;
        if (run == count)
            return i;
        // Jumps to the slot that broke the run, and the loop's own step passes it: for a count of
        // 3 with slots 0 and 1 free and 2 taken, the search goes on at 3.
        i += run;
    }
    // Free slots at the end become part of the new block. With 10 slots, the last 2 free, and a
    // count of 3, used is 8 and the table grows only to 11.
    int used = size;
    while (used > 0 && CUserMessageMap::IsFree(map[used - 1]))
        --used;
    map.SetSize(used + count);
    for (int i = used; i < used + count; ++i)
        map[i] = UserMessageEntry{};
    return used;
}

LRESULT LoadMenuRecord(CMenu* menuBar, const sLoadMenuData& data, DWORD flags)
{
    if (!menuBar || !menuBar->GetSafeHmenu())
        return 0;
    // A record with several targets is handled by the first that is set: the bar, then the menu,
    // then the single item.
    if (data.pBar)
        return BarItem(menuBar, data, flags);
    if (data.hMenu)
        return WholeMenu(menuBar, data, flags);
    return SingleItem(menuBar, data, flags);
}

void RunUserCommand(CMenu* menuBar, UINT id)
{
    CUserMessageMap& map = UserMessageMap();
    if (!IsUserCommand(id) || static_cast<INT_PTR>(id - LW_FIRST_USER_COMMAND) >= map.GetSize())
        return;
    // A copy, not a reference, because the command may load or remove menu records and so change
    // the table while it runs.
    const UserMessageEntry e = map[id - LW_FIRST_USER_COMMAND];
    const LONG before = RecordedLineCount();
    if (e.pBar) {
        // Taken before the toggle, so the recorded statement below carries the opposite value, the
        // bar's new state.
        const BOOL visible = (e.pBar->GetStyle() & WS_VISIBLE) != 0;
        if (CFrameWnd* frame = e.pBar->GetDockingFrame()) {
            frame->ShowControlBar(e.pBar, !visible, FALSE);
            CLwControlBar::g_bStateChanged = 1;
        }
        if (before >= 0) {
            CString title;
            e.pBar->GetWindowText(title);
            lw::RecordStatement(CBString("\tToolbars(\"" + lw::MacroQuote(title) +
                                         (visible ? "\").Visible = False \n" : "\").Visible = True \n")));
        }
    } else if (e.hWndOwner) {
        ::SendMessageA(e.hWndOwner, WM_COMMAND, e.nID, 0);
    } else if (e.pfnUpdate) {
        // A null CCmdUI tells the callback to carry out the command; UpdateUserCommand passes a
        // real one to ask for its state.
        e.pfnUpdate(e.nID, nullptr);
    } else if (e.pCommand) {
        e.pCommand->Execute();
    }
    // An unchanged line count means that the command recorded nothing itself, so choosing the menu
    // item is recorded instead.
    if (before >= 0 && lw::RecorderLineCount() == before) {
        CString path;
        if (menuBar && MenuItemToPath(menuBar, path, static_cast<WORD>(id))) {
            // The menu path "&Tools|&Item" becomes "Tools.Item" in the recorded statement.
            path.Replace("|", ".");
            path.Replace("&", "");
            CString line;
            line.Format("Macro.Run \"Window.Main.Menu.%s\",\"Select\",\"\"\r",
                        static_cast<const char*>(lw::MacroQuote(path)));
            lw::RecordStatement(CBString(line));
        }
    }
}

void UpdateUserCommand(CMenu* menuBar, CCmdUI* ui, BOOL barsHidden)
{
    CUserMessageMap& map = UserMessageMap();
    const UINT id = ui->m_nID;
    if (!IsUserCommand(id) || static_cast<INT_PTR>(id - LW_FIRST_USER_COMMAND) >= map.GetSize())
        return;
    const UserMessageEntry& e = map[id - LW_FIRST_USER_COMMAND];
    if (e.pBar) {
        ui->Enable(!barsHidden);
        ui->SetCheck((e.pBar->GetStyle() & WS_VISIBLE) != 0);
    } else if (e.hWndOwner && ::IsWindow(e.hWndOwner)) {
        // Copied out, as e refers into the table, which the owner's update handler may change
        // before the last use below.
        const HWND ownerWindow = e.hWndOwner;
        // The owner knows its command only by its own id, so that id stands in for the call; the
        // menu item's id is put back afterwards.
        ui->m_nID = e.nID;
        CWnd* owner = CWnd::FromHandle(ownerWindow);
        // An owner without an update handler for the command gets an enabled item.
        if (!owner->OnCmdMsg(e.nID, CN_UPDATE_COMMAND_UI, ui, nullptr))
            ui->Enable(TRUE);
        ui->m_nID = id;
        if (ui->m_pMenu)
            ReclaimOwnerItems(ui->m_pMenu->GetSafeHmenu(), ownerWindow);
    } else if (e.pfnUpdate) {
        CString text;
        if (menuBar)
            menuBar->GetMenuString(id, text, MF_BYCOMMAND);
        // Returns before the callback, which could otherwise enable the item again while the bars
        // are hidden.
        if (barsHidden && text == "View Settings") {
            ui->Enable(FALSE);
            return;
        }
        ui->m_nID = e.nID;
        e.pfnUpdate(e.nID, ui);
        ui->m_nID = id;
    } else if (e.pCommand) {
        LONG state = 0;
        if (SUCCEEDED(e.pCommand->GetState(&state))) {
            // Either of the two lowest bits disables the item, and the bit of value 8 checks it:
            // state 9 gives a disabled, checked item. When GetState fails, the item is left as it
            // was.
            ui->Enable(!(state & 3));
            ui->SetCheck((state & 8) != 0);
        }
    }
}

// Finds the first owner window, in slot order, whose title is exactly the given one, case
// included. Destroyed owners are passed over, and titles are compared by their first 255
// characters.
HWND FindUserCommandWindow(const char* title)
{
    if (!title)
        return nullptr;
    CUserMessageMap& map = UserMessageMap();
    for (INT_PTR i = 0; i < map.GetSize(); ++i) {
        const HWND window = map[i].hWndOwner;
        if (!window || !::IsWindow(window))
            continue;
        char text[256] = "";
        ::GetWindowTextA(window, text, sizeof text);
        if (std::strcmp(text, title) == 0)
            return window;
    }
    return nullptr;
}

bool MeasureUserItem(MEASUREITEMSTRUCT& mis)
{
    const UserMessageEntry* e = mis.CtlType == ODT_MENU ? OwnerDrawnEntry(mis.itemID) : nullptr;
    if (!e)
        return false;
    // A caption of 80 by 13 with a 16-pixel icon gives an item of 102 by 17.
    mis.itemWidth = static_cast<UINT>(e->cxText + ::GetSystemMetrics(SM_CXSMICON) + 6);
    mis.itemHeight = static_cast<UINT>(e->cyText + 4);
    return true;
}

bool DrawUserItem(const DRAWITEMSTRUCT& dis)
{
    const UserMessageEntry* e = dis.CtlType == ODT_MENU ? OwnerDrawnEntry(dis.itemID) : nullptr;
    if (!e || !dis.hDC)
        return false;
    const bool disabled = (dis.itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    // Being disabled wins over being selected, so a greyed item gets no highlight under the
    // cursor.
    const bool selected = !disabled && (dis.itemState & ODS_SELECTED);
    HDC dc = dis.hDC;
    RECT r = dis.rcItem;
    if (selected) {
        HBRUSH brush = ::CreateSolidBrush(::GetSysColor(COLOR_HIGHLIGHT));
        ::FillRect(dc, &r, brush);
        ::DeleteObject(brush);
    }
    const COLORREF text = disabled ? ::GetSysColor(COLOR_GRAYTEXT)
                                   : ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    const int icon = ::GetSystemMetrics(SM_CXSMICON);
    ::DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(e->hIcon), 0, r.left, r.top + 2, icon, icon,
                 DST_ICON | (disabled ? DSS_DISABLED : DSS_NORMAL));
    // The old colour, mode and font are kept and put back, because the device context belongs to
    // the caller.
    const COLORREF oldText = ::SetTextColor(dc, text);
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    RECT caption = r;
    // Leaves a gap of 2 pixels after the icon; of the 6 extra pixels measured, 4 remain to the
    // right of the text.
    caption.left += icon + 2;
    ::DrawTextA(dc, e->strCaption, e->strCaption.GetLength(), &caption, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    ::SelectObject(dc, oldFont);
    ::SetBkMode(dc, oldMode);
    ::SetTextColor(dc, oldText);
    return true;
}

} // namespace qz
