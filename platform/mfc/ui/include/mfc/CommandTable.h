#pragma once
// The command table: one entry per command id (or run of ids), each with its context, its handler
// and its update. The routing of commands consults it after a target's message map
// (CCmdTarget::OnCmdMsg): an entry is taken by the target that is its context. A menu merged from a
// library reaches it directly (lw::RunCommand, lw::UpdateCommand): the target comes from the
// entry's context, so no command is handed from one table to another and back.
//
// An id that no entry takes is greyed; the ids of a menu are checked once when it is merged
// (lw::CheckMenuCommands), and each id without an entry is reported once.
//
// THREAD-SAFETY: entries are added and removed from any thread; handlers and updates run on the
// thread that routes the command (the GUI thread), outside the table's lock.

#include "mfc/ui_export.h"
#include "win32/types.h"

#include <functional>
#include <string>
#include <vector>

struct CRuntimeClass;
class CCmdTarget;
class CCmdUI;
class CView;
struct AFX_CMDHANDLERINFO;

namespace lw
{

enum class CommandContext {
    // The application's main window.
    MainFrame,
    // The active view (lw::SetCommandActiveView), of the entry's kind when it names one; the routing
    // hands it a view of that kind that the command reaches.
    ActiveView,
    // A window of the entry's kind that the routing reaches; a menu never resolves it.
    WindowKind,
};

using CommandHandler = std::function<void(CCmdTarget* target, UINT id)>;
using CommandUpdate = std::function<void(CCmdTarget* target, CCmdUI* ui)>;

struct CommandEntry {
    UINT first = 0;
    UINT last = 0; // the last id of the run; 0 (or below first): first alone
    CommandContext context = CommandContext::ActiveView;
    // The class the target must be of (IsKindOf); null: any (the routing then takes it nowhere).
    const CRuntimeClass* kind = nullptr;
    // ActiveView: a menu takes any active view, while the routing still needs the kind.
    bool anyActiveView = false;
    CommandHandler run = nullptr;
    // The state with the target there; null: enabled. Without the target the command is greyed.
    CommandUpdate update = nullptr;
    // Who registered the entry (its source file), for the reports.
    const char* owner = "";
};

// Adds the entry; false, and reported ("Command registered twice: <id>: by <first> and again by
// <other>"), when one of its ids has an entry already.
QZMFCUI_API bool AddCommand(const CommandEntry& entry);
// Takes out the entry that holds the id; false when there is none.
QZMFCUI_API bool RemoveCommand(UINT id);
// The entry that holds the id.
QZMFCUI_API bool FindCommand(UINT id, CommandEntry* entry = nullptr);

// The active view of ActiveView entries; unset, the active view of the main window's active frame.
// Answers the resolver it replaced.
using CommandActiveViewResolver = CView* (*)();
QZMFCUI_API CommandActiveViewResolver SetCommandActiveView(CommandActiveViewResolver resolver);

// The entry's target as a menu finds it: the main window, the active view of its kind; null for a
// WindowKind entry and when the context is not there.
QZMFCUI_API CCmdTarget* CommandTarget(const CommandEntry& entry);

// From a menu: the command's entry run on its context's target. False when no entry takes it or
// its context is not there (nothing runs).
QZMFCUI_API bool RunCommand(UINT id);
// The command's state from its entry (ui->m_nID): greyed without an entry or without its target.
// False when no entry takes the id.
QZMFCUI_API bool UpdateCommand(CCmdUI* ui);

// The routing's question at a target (CCmdTarget::OnCmdMsg after its map): runs or updates the
// entry whose context the target is; with info only answers whether one is there.
QZMFCUI_API BOOL RouteCommandToTable(CCmdTarget* target, UINT id, int code, void* extra,
                                     AFX_CMDHANDLERINFO* info);

// The command ids of the menu (and its submenus) that no entry takes; each is reported once per
// process to the debug output ("Command without a handler: <id>").
QZMFCUI_API std::vector<UINT> CheckMenuCommands(HMENU menu);
// How often the id was reported as without a handler (0 or 1), for tests.
QZMFCUI_API unsigned UnhandledCommandReports(UINT id);
// The entries registered twice so far, as their reports.
QZMFCUI_API std::vector<std::string> CommandConflicts();

} // namespace lw
