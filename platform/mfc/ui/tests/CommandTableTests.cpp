// The command table: contexts resolved for menus and taken by the routing, updates, ids without an
// entry greyed and reported once, entries registered twice refused.

#include "mfc/CCmdTarget.h"
#include "mfc/CMenu.h"
#include "mfc/CView.h"
#include "mfc/CWnd.h"
#include "mfc/CommandTable.h"
#include "mfc/afxwin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A run with both ends included: four ids, 45100 to 45103. The other ids lie outside it, so they
// can be registered beside it or left without an entry.
constexpr UINT kToolFirst = 45100;
constexpr UINT kToolLast = 45103;
constexpr UINT kGreyed = 45110;
constexpr UINT kMainCommand = 45120;
constexpr UINT kNobody = 45130;

// Written by the entries' run callbacks, which capture nothing and so need a global. Entries
// clears it when a test sets up its table.
std::vector<std::string> g_log;

class CToolWnd : public CWnd
{
    DECLARE_DYNAMIC(CToolWnd)
};
IMPLEMENT_DYNAMIC(CToolWnd, CWnd)

class COtherWnd : public CWnd
{
    DECLARE_DYNAMIC(COtherWnd)
};
IMPLEMENT_DYNAMIC(COtherWnd, CWnd)

class CToolView : public CView
{
    DECLARE_DYNAMIC(CToolView)
  public:
    void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNAMIC(CToolView, CView)

class CPlainView : public CView
{
  public:
    void OnDraw(CDC*) override {}
};

// What the resolver installed by Entries answers. A test sets it to a view on its own stack, and
// the destructor of Entries puts it back to null.
CView* g_activeView = nullptr;

std::string Name(CCmdTarget* target)
{
    // CPlainView declares no runtime class of its own and reports that of CView, so it is not of
    // the kind CToolView and ends as "other", as a null target does.
    if (target && target->IsKindOf(RUNTIME_CLASS(CToolView)))
        return "view";
    if (target && target->IsKindOf(RUNTIME_CLASS(CToolWnd)))
        return "tool window";
    return "other";
}

// Records what an update did to a menu item. The value -1 means that the call never came, which 0
// for greyed or unchecked could not tell.
struct CProbeCmdUI : CCmdUI {
    int enabled = -1;
    int checked = -1;
    void Enable(BOOL on = TRUE) override
    {
        enabled = on ? 1 : 0;
        // In MFC, DoUpdate enables or greys an item by itself when no update handler touched it,
        // and it learns that from this flag. Without it the answer of an entry's update would be
        // overwritten.
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int check = 1) override { checked = check; }
};

// The entries of one test, taken out again after it.
struct Entries {
    std::vector<UINT> ids;
    lw::CommandActiveViewResolver resolver;
    explicit Entries(std::initializer_list<lw::CommandEntry> entries)
    {
        for (const lw::CommandEntry& e : entries) {
            EXPECT_TRUE(lw::AddCommand(e));
            // Just the first id is kept, also for a run such as 45100 to 45103, since
            // RemoveCommand is given an entry by its first id.
            ids.push_back(e.first);
        }
        // The previous resolver is kept and put back by the destructor, so a test leaves the
        // process-wide table as it found it.
        resolver = lw::SetCommandActiveView([] { return g_activeView; });
        g_log.clear();
    }
    ~Entries()
    {
        for (UINT id : ids)
            lw::RemoveCommand(id);
        lw::SetCommandActiveView(resolver);
        g_activeView = nullptr;
    }
};

lw::CommandEntry ToolEntry()
{
    lw::CommandEntry e;
    e.first = kToolFirst;
    e.last = kToolLast;
    e.context = lw::CommandContext::ActiveView;
    e.kind = RUNTIME_CLASS(CToolView);
    e.run = [](CCmdTarget* target, UINT id) { g_log.push_back(Name(target) + " " + std::to_string(id)); };
    e.update = [](CCmdTarget*, CCmdUI* ui) {
        // Gives the ends of the run different answers: 45100 is enabled and checked, 45103 greyed
        // and unchecked. A test can thus tell that the update got the id asked about and not the
        // entry's first one.
        ui->Enable(ui->m_nID != kToolLast);
        ui->SetCheck(ui->m_nID == kToolFirst);
    };
    e.owner = "tools";
    return e;
}

// Leaves last at its default, for an entry of a single id; a caller that wants a run sets last
// itself. A null update leaves the state to whether a handler exists.
lw::CommandEntry WindowEntry(UINT id, lw::CommandUpdate update)
{
    lw::CommandEntry e;
    e.first = id;
    e.context = lw::CommandContext::WindowKind;
    e.kind = RUNTIME_CLASS(CToolWnd);
    e.run = [](CCmdTarget* target, UINT id) { g_log.push_back(Name(target) + " " + std::to_string(id)); };
    e.update = update;
    e.owner = "windows";
    return e;
}

} // namespace

TEST(CommandTable, AMenuReachesTheActiveViewOfItsKindOrGreysTheCommand)
{
    Entries entries{ToolEntry()};
    CToolView view;
    CProbeCmdUI ui;
    ui.m_nID = kToolFirst + 1;

    // No active view: nothing runs and the command is greyed.
    EXPECT_FALSE(lw::RunCommand(kToolFirst + 1));
    // True although the item is greyed: the id has an entry, it merely lacks a context. An id
    // without an entry gives false in the next test.
    EXPECT_TRUE(lw::UpdateCommand(&ui));
    EXPECT_EQ(ui.enabled, 0);
    // An active view of another kind is no context either.
    CPlainView plain;
    g_activeView = &plain;
    EXPECT_FALSE(lw::RunCommand(kToolFirst + 1));

    g_activeView = &view;
    EXPECT_TRUE(lw::RunCommand(kToolFirst + 1));
    // One line in the log also proves that the two refused runs above never reached the callback.
    EXPECT_EQ(g_log, (std::vector<std::string>{"view 45101"}));
    // The entry's update decides, with the id the menu asks about.
    ui.enabled = ui.checked = -1;
    ui.m_nID = kToolFirst;
    EXPECT_TRUE(lw::UpdateCommand(&ui));
    EXPECT_EQ(ui.enabled, 1);
    EXPECT_EQ(ui.checked, 1);
    ui.m_nID = kToolLast;
    EXPECT_TRUE(lw::UpdateCommand(&ui));
    EXPECT_EQ(ui.enabled, 0);
    EXPECT_EQ(ui.checked, 0);
}

TEST(CommandTable, AnIdWithoutAnEntryIsGreyedAndReportedOnce)
{
    Entries entries{ToolEntry()};
    CProbeCmdUI ui;
    ui.m_nID = kNobody;
    EXPECT_FALSE(lw::UpdateCommand(&ui));
    EXPECT_EQ(ui.enabled, 0);
    EXPECT_FALSE(lw::RunCommand(kNobody));

    HMENU menu = ::CreateMenu();
    HMENU popup = ::CreatePopupMenu();
    ::AppendMenuA(popup, MF_STRING, kToolFirst, "&Tool");
    ::AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(popup, MF_STRING, kNobody, "&Nobody");
    ::AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "&Data");
    // The failed update and run above do not count as reports; the count starts with the menu
    // check.
    EXPECT_EQ(lw::UnhandledCommandReports(kNobody), 0u);
    // The check goes down into the popup, passes over the separator and lists the id without an
    // entry. The second call returns the same list, while the report count stays at 1.
    EXPECT_EQ(lw::CheckMenuCommands(menu), (std::vector<UINT>{kNobody}));
    EXPECT_EQ(lw::CheckMenuCommands(menu), (std::vector<UINT>{kNobody}));
    EXPECT_EQ(lw::UnhandledCommandReports(kNobody), 1u) << "reported once";
    EXPECT_EQ(lw::UnhandledCommandReports(kToolFirst), 0u);
    ::DestroyMenu(menu);
}

TEST(CommandTable, TheRoutingHandsACommandToTheWindowOfTheEntrysKind)
{
    Entries entries{WindowEntry(kToolFirst, nullptr),
                    WindowEntry(kGreyed, [](CCmdTarget*, CCmdUI* ui) { ui->Enable(FALSE); })};
    CToolWnd tool;
    COtherWnd other;
    ASSERT_TRUE(tool.CreateEx(0, nullptr, "tool", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    ASSERT_TRUE(other.CreateEx(0, nullptr, "other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));

    // The answer 1 says that the command was handled, 0 that nobody took it.
    EXPECT_EQ(tool.SendMessage(WM_COMMAND, MAKEWPARAM(kToolFirst, 0), 0), 1);
    EXPECT_EQ(other.SendMessage(WM_COMMAND, MAKEWPARAM(kToolFirst, 0), 0), 0) << "not its kind";
    // The table's update refuses the command as a map's would.
    tool.SendMessage(WM_COMMAND, MAKEWPARAM(kGreyed, 0), 0);
    // A single line: neither the window of another kind nor the greyed command added one.
    EXPECT_EQ(g_log, (std::vector<std::string>{"tool window 45100"}));

    // Enabled because the entry has a handler; greyed by its update; greyed where no entry is.
    CProbeCmdUI ui;
    ui.m_nID = kToolFirst;
    // TRUE asks for greying where no handler is found. This entry has no update, so the item's
    // state follows from the handler alone.
    ui.DoUpdate(&tool, TRUE);
    EXPECT_EQ(ui.enabled, 1);
    ui.m_nID = kGreyed;
    ui.DoUpdate(&tool, TRUE);
    EXPECT_EQ(ui.enabled, 0);
    // Reset, because the greyed command has just left a 0 here that would pass for the next
    // answer.
    ui.enabled = -1;
    ui.m_nID = kToolFirst;
    ui.DoUpdate(&other, TRUE);
    EXPECT_EQ(ui.enabled, 0);
    // A menu never resolves a window kind: the routing alone reaches it.
    EXPECT_FALSE(lw::RunCommand(kToolFirst));
    tool.DestroyWindow();
    other.DestroyWindow();
}

TEST(CommandTable, TheMainFrameContextNeedsTheMainWindow)
{
    lw::CommandEntry main;
    main.first = kMainCommand;
    main.context = lw::CommandContext::MainFrame;
    main.run = [](CCmdTarget*, UINT id) { g_log.push_back("main " + std::to_string(id)); };
    // The entry names no kind: whichever window is the application's main window is its target.
    Entries entries{main};
    CWinApp* app = AfxGetApp();
    // The main window is taken away first to show the refusal. Without an application object the
    // test ends after that part.
    CWnd* const saved = app ? app->m_pMainWnd : nullptr;
    if (app)
        app->m_pMainWnd = nullptr;
    EXPECT_FALSE(lw::RunCommand(kMainCommand));
    if (app) {
        CToolWnd frame;
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        app->m_pMainWnd = &frame;
        EXPECT_TRUE(lw::RunCommand(kMainCommand));
        // The routing takes it at the main window only.
        EXPECT_EQ(frame.SendMessage(WM_COMMAND, MAKEWPARAM(kMainCommand, 0), 0), 1);
        // Put back before the frame is destroyed and goes out of scope, so that the application
        // does not point at a dead local window.
        app->m_pMainWnd = saved;
        frame.DestroyWindow();
        // One line from RunCommand and one from the WM_COMMAND sent to the frame.
        EXPECT_EQ(g_log, (std::vector<std::string>{"main 45120", "main 45120"}));
    }
}

TEST(CommandTable, AnIdRegisteredTwiceIsRefusedAndReported)
{
    Entries entries{ToolEntry()};
    // 45103 is the far end of the run that is already there, so a lookup by first id alone would
    // not notice the clash.
    lw::CommandEntry again = WindowEntry(kToolLast, nullptr);
    again.owner = "again";
    // Counted relative to the list's size, since Entries does not clear the conflicts and earlier
    // ones may still be in it.
    const size_t before = lw::CommandConflicts().size();
    EXPECT_FALSE(lw::AddCommand(again));
    ASSERT_EQ(lw::CommandConflicts().size(), before + 1);
    EXPECT_EQ(lw::CommandConflicts().back(), "Command registered twice: 45103: by tools and again by again");
    lw::CommandEntry found;
    ASSERT_TRUE(lw::FindCommand(kToolLast, &found));
    EXPECT_STREQ(found.owner, "tools");
    // A run that covers an entry is refused as well.
    lw::CommandEntry over = WindowEntry(kToolFirst - 1, nullptr);
    over.last = kToolLast + 1;
    EXPECT_FALSE(lw::AddCommand(over));
}
