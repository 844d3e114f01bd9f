// CMenu, the framework's menu object.

#include "mfc/CMenu.h"
#include "mfc/CWinApp.h"
#include "mfc/CWnd.h"

#include <map>
#include <memory>
#include <mutex>

// CMenu pairs a menu handle with a C++ object, and most of its methods pass the handle straight to
// the Win32 menu call of the same purpose. Objects that own a menu sit in a process-wide map under
// a lock, while wrappers made by FromHandle for handles without an owner sit in a map of the
// calling thread. Attach and Detach move a handle in and out of the permanent map, and creating,
// loading and destroying go through them. Destroying an owning object destroys its menu; a
// temporary one has its handle cleared first, so the menu survives it.
IMPLEMENT_DYNCREATE(CMenu, CObject)

namespace
{

// Attached objects, for any thread (MFC's permanent map).
std::mutex& PermanentLock()
{
    // Allocated once and not freed, so a CMenu destroyed during static destruction can still take
    // the lock.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::map<HMENU, CMenu*>& Permanent()
{
    static auto* map = new std::map<HMENU, CMenu*>;
    return *map;
}

// Wrappers of one thread, owned by the map. Being thread_local, it needs no lock.
struct TempMenus {
    std::map<HMENU, std::unique_ptr<CMenu>> objects;
    void Clear()
    {
        // Must come before the objects go: ~CMenu calls DestroyMenu, which would destroy a menu
        // the wrapper doesn't own if the handle were still set.
        for (auto& [h, m] : objects)
            m->m_hMenu = nullptr; // a temporary object never destroys the menu
        objects.clear();
    }
    ~TempMenus() { Clear(); }
};
thread_local TempMenus t_temps;

} // namespace

CMenu::CMenu() : m_hMenu(nullptr)
{
}

CMenu::~CMenu()
{
    DestroyMenu();
}

HMENU CMenu::GetSafeHmenu() const
{
    // The volatile copy keeps the compiler from assuming this is non-null and dropping the test
    // below.
    const CMenu* volatile self = this;
    return self ? self->m_hMenu : nullptr;
}

CMenu* CMenu::FromHandlePermanent(HMENU hMenu)
{
    std::lock_guard<std::mutex> g(PermanentLock());
    auto it = Permanent().find(hMenu);
    return it == Permanent().end() ? nullptr : it->second;
}

// An owning object wins over a wrapper, and a wrapper is made once per handle and thread. The
// result belongs to the map: callers must not delete it or keep it past DeleteTempMap.
CMenu* CMenu::FromHandle(HMENU hMenu)
{
    if (!hMenu)
        return nullptr;
    if (CMenu* m = FromHandlePermanent(hMenu))
        return m;
    auto& temps = t_temps.objects;
    auto it = temps.find(hMenu);
    if (it != temps.end())
        return it->second.get();
    auto m = std::make_unique<CMenu>();
    m->m_hMenu = hMenu;
    CMenu* raw = m.get();
    temps.emplace(hMenu, std::move(m));
    return raw;
}

void CMenu::DeleteTempMap()
{
    t_temps.Clear();
}

// Fails for a null handle, when this object already holds a menu, or when another object owns the
// handle, so a handle has one owner at a time.
BOOL CMenu::Attach(HMENU hMenu)
{
    if (!hMenu || m_hMenu)
        return FALSE;
    {
        std::lock_guard<std::mutex> g(PermanentLock());
        if (Permanent().count(hMenu))
            return FALSE;
        Permanent()[hMenu] = this;
    }
    // This thread's wrapper would now duplicate the owner. Its handle is cleared before the erase
    // so that its destructor leaves the menu alone; pointers to that wrapper die here.
    auto it = t_temps.objects.find(hMenu);
    if (it != t_temps.objects.end()) {
        it->second->m_hMenu = nullptr;
        t_temps.objects.erase(it);
    }
    m_hMenu = hMenu;
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU h = m_hMenu;
    if (h) {
        std::lock_guard<std::mutex> g(PermanentLock());
        auto it = Permanent().find(h);
        // A temporary wrapper can be detached too, so the entry is erased only if it names this
        // object and not the real owner.
        if (it != Permanent().end() && it->second == this)
            Permanent().erase(it);
    }
    m_hMenu = nullptr;
    return h;
}

BOOL CMenu::CreateMenu()
{
    return Attach(::CreateMenu());
}

BOOL CMenu::CreatePopupMenu()
{
    return Attach(::CreatePopupMenu());
}

BOOL CMenu::LoadMenu(LPCTSTR lpszResourceName)
{
    return Attach(::LoadMenuA(AfxGetResourceHandle(), lpszResourceName));
}

BOOL CMenu::LoadMenu(UINT nIDResource)
{
    return LoadMenu(MAKEINTRESOURCE(static_cast<WORD>(nIDResource)));
}

BOOL CMenu::LoadMenuIndirect(const void* lpMenuTemplate)
{
    return Attach(::LoadMenuIndirectA(lpMenuTemplate));
}

BOOL CMenu::DestroyMenu()
{
    if (!m_hMenu)
        return FALSE;
    // Detach runs first, so the handle has left the permanent map before the menu is destroyed and
    // can't be found there afterwards.
    return ::DestroyMenu(Detach());
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags)
{
    return ::DeleteMenu(m_hMenu, nPosition, nFlags);
}

BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags)
{
    return ::RemoveMenu(m_hMenu, nPosition, nFlags);
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    return ::InsertMenuA(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    return ::ModifyMenuA(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::InsertMenuItem(UINT uItem, LPMENUITEMINFO lpMenuItemInfo, BOOL fByPos)
{
    return ::InsertMenuItemA(m_hMenu, uItem, fByPos, lpMenuItemInfo);
}

BOOL CMenu::GetMenuItemInfo(UINT uItem, LPMENUITEMINFO lpMenuItemInfo, BOOL fByPos)
{
    return ::GetMenuItemInfoA(m_hMenu, uItem, fByPos, lpMenuItemInfo);
}

BOOL CMenu::SetMenuItemInfo(UINT uItem, LPMENUITEMINFO lpMenuItemInfo, BOOL fByPos)
{
    return ::SetMenuItemInfoA(m_hMenu, uItem, fByPos, lpMenuItemInfo);
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck)
{
    return ::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck);
}

BOOL CMenu::CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags)
{
    return ::CheckMenuRadioItem(m_hMenu, nIDFirst, nIDLast, nIDItem, nFlags);
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable)
{
    return static_cast<UINT>(::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable));
}

UINT CMenu::GetMenuItemCount() const
{
    return static_cast<UINT>(::GetMenuItemCount(m_hMenu));
}

UINT CMenu::GetMenuItemID(int nPos) const
{
    return ::GetMenuItemID(m_hMenu, nPos);
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const
{
    return ::GetMenuState(m_hMenu, nID, nFlags);
}

int CMenu::GetMenuString(UINT nIDItem, LPTSTR lpString, int nMaxCount, UINT nFlags) const
{
    return ::GetMenuStringA(m_hMenu, nIDItem, lpString, nMaxCount, nFlags);
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const
{
    // The first call, without a buffer, asks for the length alone. For "Open" it gives 4, so the
    // second call gets a buffer of 5 to fit the terminator, and ReleaseBuffer sets the length back
    // to 4.
    int n = ::GetMenuStringA(m_hMenu, nIDItem, nullptr, 0, nFlags);
    if (n <= 0) {
        rString.Empty();
        return 0;
    }
    n = ::GetMenuStringA(m_hMenu, nIDItem, rString.GetBuffer(n + 1), n + 1, nFlags);
    rString.ReleaseBuffer(n);
    return n;
}

CMenu* CMenu::GetSubMenu(int nPos) const
{
    // Gives the owning object if the submenu has one, else a temporary wrapper, or null when there
    // is no submenu at that position.
    return FromHandle(::GetSubMenu(m_hMenu, nPos));
}

UINT CMenu::GetDefaultItem(UINT gmdiFlags, BOOL fByPos)
{
    // The Win32 call takes the two arguments in the opposite order.
    return ::GetMenuDefaultItem(m_hMenu, fByPos, gmdiFlags);
}

BOOL CMenu::SetDefaultItem(UINT uItem, BOOL fByPos)
{
    return ::SetMenuDefaultItem(m_hMenu, uItem, fByPos);
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect)
{
    // With TPM_RETURNCMD in the flags the result is the chosen command id, not just a success
    // value.
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, (pWnd ? pWnd->m_hWnd : nullptr), lpRect);
}

BOOL CMenu::TrackPopupMenuEx(UINT fuFlags, int x, int y, CWnd* pWnd, LPTPMPARAMS lptpm)
{
    return ::TrackPopupMenuEx(m_hMenu, fuFlags, x, y, (pWnd ? pWnd->m_hWnd : nullptr), lptpm);
}

void CMenu::DrawItem(LPDRAWITEMSTRUCT)
{
}

void CMenu::MeasureItem(LPMEASUREITEMSTRUCT)
{
}
