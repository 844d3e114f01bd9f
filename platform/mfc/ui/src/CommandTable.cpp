// The command table: entries by id with their contexts, the routing's and the menus' way in.

#include "mfc/CommandTable.h"

#include "mfc/CCmdTarget.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CView.h"
#include "mfc/CWinApp.h"
#include "mfc/CWnd.h"
#include "win32/debug.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace
{

// Keeps one process-wide table of commands, each covering a run of ids, and finds the object a
// command acts on. RunCommand and UpdateCommand look the target up themselves through
// CommandTarget, while RouteCommandToTable is handed one by the routing and only checks that it
// fits. CheckMenuCommands walks a menu for ids that have no entry. One mutex guards the table;
// entries are copied out under it, so the run, update and resolver callbacks are called with the
// lock released and may use the table themselves.
struct Table {
    std::mutex lock;
    // By the first id of each run; runs never overlap.
    std::map<UINT, lw::CommandEntry> entries;
    std::set<UINT> reported;
    std::vector<std::string> conflicts;
    lw::CommandActiveViewResolver activeView = nullptr;
};

// Built at the first call, so commands can be added from static initialisers in whatever order
// those run.
Table& TheTable()
{
    static Table table;
    return table;
}

// A last below first stands for a single id: first 100 with last 0 covers just 100.
UINT LastOf(const lw::CommandEntry& e)
{
    return e.last < e.first ? e.first : e.last;
}

// The entry holding the id; the caller holds the lock.
const lw::CommandEntry* Locate(Table& t, UINT id)
{
    // upper_bound gives the first run that starts past the id, so only the run before it can hold
    // the id. With runs 100-109 and 200, id 105 steps back to 100 and fits (105 <= 109); id 150
    // also steps back to 100 and fails.
    auto it = t.entries.upper_bound(id);
    if (it == t.entries.begin())
        return nullptr;
    --it;
    return id <= LastOf(it->second) ? &it->second : nullptr;
}

// Hands out a copy, since a pointer into the map could dangle once the lock is released and
// another thread removes the entry.
bool Find(UINT id, lw::CommandEntry& out)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> hold(t.lock);
    const lw::CommandEntry* e = Locate(t, id);
    if (e)
        out = *e;
    return e != nullptr;
}

bool OfKind(CCmdTarget* target, const lw::CommandEntry& e)
{
    return target && (!e.kind || target->IsKindOf(e.kind));
}

CView* FrameActiveView()
{
    auto* main = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    if (!main || !main->m_hWnd)
        return nullptr;
    CFrameWnd* frame = main->GetActiveFrame();
    return frame ? frame->GetActiveView() : nullptr;
}

// Whether the routing's target is the entry's context.
bool TakenBy(CCmdTarget* target, const lw::CommandEntry& e)
{
    switch (e.context) {
    case lw::CommandContext::MainFrame:
        return target && target == AfxGetMainWnd() && OfKind(target, e);
    // The active view is not looked up here: a target of the entry's kind is enough. An entry
    // without a kind is not taken in this context.
    case lw::CommandContext::ActiveView:
        return e.kind && target && target->IsKindOf(e.kind);
    case lw::CommandContext::WindowKind:
        return e.kind && target && target->IsKindOf(e.kind);
    }
    return false;
}

} // namespace

namespace lw
{

bool AddCommand(const CommandEntry& entry)
{
    Table& t = TheTable();
    std::string report;
    {
        std::lock_guard<std::mutex> hold(t.lock);
        const UINT last = LastOf(entry);
        // Two tests suffice because stored runs never overlap: Locate finds a run covering the new
        // first id, and lower_bound one that starts inside the new run. Adding 95-105 beside
        // 100-109 passes the first test and fails the second, as 100 <= 105.
        const CommandEntry* clash = Locate(t, entry.first);
        if (!clash) {
            auto next = t.entries.lower_bound(entry.first);
            if (next != t.entries.end() && next->first <= last)
                clash = &next->second;
        }
        if (!clash) {
            t.entries[entry.first] = entry;
            return true;
        }
        // Built under the lock because clash points into the map; the debug output waits until the
        // lock is released.
        report = "Command registered twice: " + std::to_string(entry.first) + ": by " +
                 (clash->owner ? clash->owner : "") + " and again by " + (entry.owner ? entry.owner : "");
        t.conflicts.push_back(report);
    }
    ::OutputDebugStringA((report + "\n").c_str());
    return false;
}

// Whichever id of a run is given, the whole run goes.
bool RemoveCommand(UINT id)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> hold(t.lock);
    const CommandEntry* e = Locate(t, id);
    if (!e)
        return false;
    t.entries.erase(e->first);
    return true;
}

bool FindCommand(UINT id, CommandEntry* entry)
{
    CommandEntry found;
    if (!Find(id, found))
        return false;
    if (entry)
        *entry = found;
    return true;
}

// Returns the resolver it replaces, so the caller can put it back; null brings FrameActiveView
// into use again.
CommandActiveViewResolver SetCommandActiveView(CommandActiveViewResolver resolver)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> hold(t.lock);
    return std::exchange(t.activeView, resolver);
}

CCmdTarget* CommandTarget(const CommandEntry& entry)
{
    switch (entry.context) {
    case CommandContext::MainFrame: {
        CWnd* main = AfxGetMainWnd();
        return OfKind(main, entry) ? main : nullptr;
    }
    case CommandContext::ActiveView: {
        CommandActiveViewResolver resolver;
        {
            Table& t = TheTable();
            std::lock_guard<std::mutex> hold(t.lock);
            resolver = t.activeView;
        }
        CView* view = resolver ? resolver() : FrameActiveView();
        return view && (entry.anyActiveView || OfKind(view, entry)) ? view : nullptr;
    }
    // No single window can be picked for a kind, so such entries work only through
    // RouteCommandToTable; RunCommand returns false for them and UpdateCommand disables their
    // items.
    case CommandContext::WindowKind:
        return nullptr;
    }
    return nullptr;
}

bool RunCommand(UINT id)
{
    CommandEntry e;
    if (!Find(id, e) || !e.run)
        return false;
    CCmdTarget* target = CommandTarget(e);
    if (!target)
        return false;
    e.run(target, id);
    return true;
}

// True says that the table knows the id, not that the item ended up enabled.
bool UpdateCommand(CCmdUI* ui)
{
    if (!ui)
        return false;
    CommandEntry e;
    if (!Find(ui->m_nID, e)) {
        ui->Enable(FALSE);
        return false;
    }
    CCmdTarget* target = CommandTarget(e);
    if (!target)
        ui->Enable(FALSE);
    else if (e.update)
        e.update(target, ui);
    else
        ui->Enable(TRUE);
    return true;
}

BOOL RouteCommandToTable(CCmdTarget* target, UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info)
{
    if (code != CN_COMMAND && code != CN_UPDATE_COMMAND_UI)
        return FALSE;
    CommandEntry e;
    if (!Find(id, e) || !TakenBy(target, e))
        return FALSE;
    if (code == CN_UPDATE_COMMAND_UI) {
        auto* ui = static_cast<CCmdUI*>(extra);
        if (!ui || !e.update)
            return FALSE; // no update of its own: the routing goes on, and the handler enables it
        // Cleared before the call so that the update function can set it again to pass the item
        // on, in which case FALSE lets the routing continue.
        ui->m_bContinueRouting = FALSE;
        e.update(target, ui);
        return !ui->m_bContinueRouting;
    }
    if (!e.run)
        return FALSE;
    // With info given the caller only asks who would handle the command, so the target is named
    // and nothing is run.
    if (info) {
        info->pTarget = target;
        info->pEntry = nullptr;
        return TRUE;
    }
    e.run(target, id);
    return TRUE;
}

std::vector<UINT> CheckMenuCommands(HMENU menu)
{
    std::vector<UINT> missing;
    const int count = menu ? ::GetMenuItemCount(menu) : 0;
    for (int i = 0; i < count; ++i) {
        if (HMENU sub = ::GetSubMenu(menu, i)) {
            for (UINT id : CheckMenuCommands(sub))
                missing.push_back(id);
            continue;
        }
        const UINT id = ::GetMenuItemID(menu, i);
        // Id 0 is a separator, and GetMenuItemID gives -1 for an item that has no id.
        if (id == 0 || id == static_cast<UINT>(-1) || FindCommand(id))
            continue;
        missing.push_back(id);
        bool first;
        {
            Table& t = TheTable();
            std::lock_guard<std::mutex> hold(t.lock);
            // insert tells whether the id is new, so each id is printed once however often menus
            // are checked, while the returned list names it every time.
            first = t.reported.insert(id).second;
        }
        if (first)
            ::OutputDebugStringA(("Command without a handler: " + std::to_string(id) + "\n").c_str());
    }
    return missing;
}

unsigned UnhandledCommandReports(UINT id)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.reported.count(id) ? 1u : 0u;
}

std::vector<std::string> CommandConflicts()
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.conflicts;
}

} // namespace lw
