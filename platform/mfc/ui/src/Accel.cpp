// Accelerator tables and TranslateAcceleratorA.

#include "mfc/CMenu.h"

#include "res/resources.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace
{

// Keeps accelerator tables in one process-wide map and turns matching key messages into
// WM_COMMAND. Loading from resources ends in the same creation call as a caller's array, which
// copies the entries. A handle is only a map key and is never dereferenced, so a null or destroyed
// one is simply not found. Map access happens under the lock.
struct AccelTable {
    std::mutex lock;
    std::map<uintptr_t, std::vector<ACCEL>> tables;
    // Advanced by 4 before use, so the first handle is 0x50004; destroying a table does not free
    // its number for reuse.
    uintptr_t next = 0x50000;
};

AccelTable& Tables()
{
    // Never deleted, so calls made during static destruction still find it.
    static AccelTable* t = new AccelTable;
    return *t;
}

bool Down(int vk)
{
    return (GetKeyState(vk) & 0x8000) != 0;
}

} // namespace

HACCEL CreateAcceleratorTableA(LPACCEL entries, int count)
{
    if (!entries || count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    AccelTable& t = Tables();
    std::lock_guard<std::mutex> g(t.lock);
    t.next += 4;
    t.tables.emplace(t.next, std::vector<ACCEL>(entries, entries + count));
    return reinterpret_cast<HACCEL>(t.next);
}

HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name)
{
    const lw::AcceleratorTable* table = lw::FindAccelerators(instance, name);
    if (!table)
        return nullptr;
    std::vector<ACCEL> copy = table->entries;
    // Checked here because creation would report an empty table as an invalid parameter.
    if (copy.empty()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return CreateAcceleratorTableA(copy.data(), static_cast<int>(copy.size()));
}

int CopyAcceleratorTableA(HACCEL table, LPACCEL entries, int count)
{
    AccelTable& t = Tables();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.tables.find(reinterpret_cast<uintptr_t>(table));
    if (it == t.tables.end()) {
        SetLastError(ERROR_INVALID_ACCEL_HANDLE);
        return 0;
    }
    // A null buffer asks for the entry count; count is ignored.
    if (!entries)
        return static_cast<int>(it->second.size());
    int n = std::min(count, static_cast<int>(it->second.size()));
    for (int i = 0; i < n; ++i)
        entries[i] = it->second[static_cast<size_t>(i)];
    // A negative count skips the loop and yields 0.
    return std::max(n, 0);
}

BOOL DestroyAcceleratorTable(HACCEL table)
{
    AccelTable& t = Tables();
    std::lock_guard<std::mutex> g(t.lock);
    if (t.tables.erase(reinterpret_cast<uintptr_t>(table)) == 0) {
        SetLastError(ERROR_INVALID_ACCEL_HANDLE);
        return FALSE;
    }
    return TRUE;
}

int TranslateAcceleratorA(HWND hwnd, HACCEL table, LPMSG msg)
{
    if (!msg || !IsWindow(hwnd)) {
        SetLastError(msg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool chr = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!key && !chr)
        return 0;
    // Copied so the lock is released before SendMessageA: a command handler that creates or
    // destroys a table would otherwise deadlock on this non-recursive mutex.
    std::vector<ACCEL> entries;
    {
        AccelTable& t = Tables();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.tables.find(reinterpret_cast<uintptr_t>(table));
        if (it == t.tables.end()) {
            SetLastError(ERROR_INVALID_ACCEL_HANDLE);
            return 0;
        }
        entries = it->second;
    }
    bool shift = Down(VK_SHIFT), control = Down(VK_CONTROL);
    // Alt is in the message itself: the system key messages come with it.
    bool alt = msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR || Down(VK_MENU);
    for (const ACCEL& a : entries) {
        bool match;
        if (a.fVirt & FVIRTKEY) {
            // Modifiers must match exactly: an FCONTROL entry for S ignores Ctrl+Shift+S.
            match = key && msg->wParam == a.key && ((a.fVirt & FSHIFT) != 0) == shift &&
                    ((a.fVirt & FCONTROL) != 0) == control && ((a.fVirt & FALT) != 0) == alt;
        } else {
            // Shift and Ctrl are not compared for character entries.
            match = chr && msg->wParam == a.key && ((a.fVirt & FALT) != 0) == alt;
        }
        if (!match)
            continue;
        if (HMENU menu = GetMenu(hwnd)) {
            UINT state = GetMenuState(menu, a.cmd, MF_BYCOMMAND);
            // A disabled command still consumes the key; -1 means the menu lacks the command, so
            // it is sent anyway.
            if (state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)))
                return TRUE;
        }
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return TRUE;
    }
    return 0;
}
