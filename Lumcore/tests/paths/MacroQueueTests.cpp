// The macro command queue: statements from two producer threads reach the main window in the order
// each producer queued them, one at a time; a full queue and a statement longer than a slot are
// refused; a colour limit's statement is followed by its commit; a forced stop lets the next one go;
// forcing executes at once; the queue ends its thread when it is removed.

#include "DocTestUtil.h"
#include "MainWindowMessages.h"

#include "MacroQueue.h"
#include "WndPath.h"

#include "mfc/CWinApp.h"
#include "mfc/CWnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{

std::vector<std::string> g_log;
bool g_overlap = false;

int LogCommand(CString, CString value)
{
    // The statement in flight is this one: nothing else was handed out meanwhile.
    if (!lw::MacroQueue() || !lw::MacroQueue()->InFlight())
        g_overlap = true;
    g_log.emplace_back(static_cast<const char*>(value));
    return S_OK;
}

const lw::PathCommand kLogTable[] = {{"Log", &LogCommand}, {nullptr, nullptr}};

// The main window: executes the slots it is handed, noting their statements; with swallow set it
// drops the next one without executing it.
class CTarget : public CWnd
{
  public:
    std::vector<std::string> handed;
    bool swallow = false;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == lw::mainwnd::kQueuedStatement) {
            if (!lw::MacroQueue())
                return 0;
            handed.emplace_back(
                static_cast<const char*>(lw::MacroQueue()->GetItem(static_cast<unsigned>(wParam))));
            if (swallow) {
                swallow = false;
                lw::MacroQueue()->ReleaseItem(static_cast<unsigned>(wParam));
                return 0;
            }
            return PathExecuteMain_withID(static_cast<unsigned>(wParam));
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class MacroQueue : public ::testing::Test
{
  protected:
    CWinApp app{"QzMacroQueue"};
    CTarget target;
    const lw::PathCommand* oldTable = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(target.CreateEx(0, AfxRegisterWndClass(0), "queue target", WS_POPUP, CRect(0, 0, 10, 10),
                                    nullptr, 0));
        app.m_pMainWnd = &target;
        oldTable = lw::SetPathCommandTable(kLogTable);
        g_log.clear();
        g_overlap = false;
    }
    void TearDown() override
    {
        KillQueThread();
        lw::SetPathCommandTable(oldTable);
        app.m_pMainWnd = nullptr;
        target.DestroyWindow();
    }
};

int Queue(const std::string& statement)
{
    CString text(statement.c_str());
    return PathExecute(text);
}

bool Idle()
{
    CMacroQueuing* queue = lw::MacroQueue();
    return queue && queue->PendingCount() == 0 && !queue->InFlight();
}

TEST_F(MacroQueue, TwoProducersStatementsArriveInTheirOrderOneAtATime)
{
    constexpr int kEach = 40;
    std::atomic<int> refused{0};
    auto produce = [&](char who) {
        for (int i = 0; i < kEach; ++i) {
            if (!Queue("Command.Log(\"" + std::string(1, who) + std::to_string(i) + "\")"))
                ++refused;
        }
    };
    std::thread a(produce, 'a'), b(produce, 'b');
    const bool done = lw::test::PumpUntil([] { return g_log.size() == 2 * kEach; });
    a.join();
    b.join();
    ASSERT_TRUE(done) << g_log.size();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_FALSE(g_overlap);
    int nextA = 0, nextB = 0;
    for (const std::string& entry : g_log) {
        int& next = entry[0] == 'a' ? nextA : nextB;
        EXPECT_EQ(entry.substr(1), std::to_string(next)) << entry;
        ++next;
    }
    EXPECT_EQ(nextA, kEach);
    EXPECT_EQ(nextB, kEach);
}

TEST_F(MacroQueue, AFullQueueRefusesTheNewStatementAndLosesNoneOfTheOthers)
{
    // The window's thread does not run: the first statement is in flight, the rest wait.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(Queue("Command.Log(" + std::to_string(i) + ")"), 1) << i;
    EXPECT_EQ(Queue("Command.Log(extra)"), 0);
    ASSERT_TRUE(lw::test::PumpUntil([] { return g_log.size() == 100 && Idle(); }));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(g_log[static_cast<size_t>(i)], std::to_string(i));
    EXPECT_EQ(Queue("Command.Log(again)"), 1);
    ASSERT_TRUE(lw::test::PumpUntil([] { return g_log.size() == 101; }));
    EXPECT_EQ(g_log.back(), "again");
}

TEST_F(MacroQueue, AStatementLongerThanASlotIsRefusedNotCut)
{
    const std::string head = "Command.Log(";
    const std::string fits = head + std::string(255 - head.size() - 1, 'x') + ")";
    ASSERT_EQ(fits.size(), 255u);
    EXPECT_EQ(Queue(fits + "y"), 0);
    EXPECT_EQ(Queue(head + std::string(300, 'x') + ")"), 0);
    EXPECT_EQ(Queue(fits), 1);
    ASSERT_TRUE(lw::test::PumpUntil([] { return g_log.size() == 1; }));
    EXPECT_EQ(g_log[0].size(), 255 - head.size() - 1);
}

TEST_F(MacroQueue, AColourLimitStatementIsFollowedByItsCommit)
{
    lw::test::Boxes boxes; // no view settings here: the statements fail on their top window
    ASSERT_EQ(Queue("Window.View Settings.Color.ColorDlg.Graph.HighLimit.SetValue(200)"), 1);
    ASSERT_EQ(Queue("Window.View Settings.Color.ColorDlg.Graph.LowLimit.Prompt()"), 1);
    ASSERT_TRUE(lw::test::PumpUntil([&] { return target.handed.size() == 4 && Idle(); }));
    EXPECT_EQ(target.handed[0], "Window.View Settings.Color.ColorDlg.Graph.HighLimit.SetValue(200)");
    EXPECT_EQ(target.handed[1], "Window.View Settings.Color.ColorDlg.Graph.HighLimit.ForceKillFocus()");
    EXPECT_EQ(target.handed[2], "Window.View Settings.Color.ColorDlg.Graph.LowLimit.Prompt()");
    EXPECT_EQ(target.handed[3], "Window.View Settings.Color.ColorDlg.Graph.LowLimit.ForceKillFocus()");
    // Queued statements run unattended: their failures are traced, no box stalls the queue.
    EXPECT_TRUE(boxes.texts.empty());

    // As the program records them: with the windows between the page and the intensity dialog.
    const std::string recorded =
        "Window.View Settings.Color.ColorSchemes.ColorScheme.Settings.ColorDlg.Graph.LowLimit.SetValue(50)";
    ASSERT_EQ(Queue(recorded), 1);
    ASSERT_TRUE(lw::test::PumpUntil([&] { return target.handed.size() == 6 && Idle(); }));
    EXPECT_EQ(target.handed[4], recorded);
    EXPECT_EQ(target.handed[5],
              "Window.View "
              "Settings.Color.ColorSchemes.ColorScheme.Settings.ColorDlg.Graph.LowLimit.ForceKillFocus()");
}

TEST_F(MacroQueue, AForcedStopLetsTheNextStatementGo)
{
    target.swallow = true;
    ASSERT_EQ(Queue("Command.Log(lost)"), 1);
    ASSERT_EQ(Queue("Command.Log(next)"), 1);
    ASSERT_TRUE(lw::test::PumpUntil([&] { return target.handed.size() == 1; }));
    lw::test::PumpUntil(lw::test::Settled());
    EXPECT_EQ(target.handed.size(), 1u) << "the one in flight never reported its end";
    MacroQue_ForceStop();
    ASSERT_TRUE(lw::test::PumpUntil([] { return g_log.size() == 1; }));
    EXPECT_EQ(g_log[0], "next");
}

TEST_F(MacroQueue, ForcingExecutesAtOnceWithoutAQueue)
{
    KillQueThread();
    g_bForcePathExecute = 1;
    EXPECT_EQ(Queue("Command.Log(now)"), TRUE);
    g_bForcePathExecute = 0;
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(lw::MacroQueue(), nullptr);
    EXPECT_EQ(PathExecuteMain_withID(0), 0);
}

TEST_F(MacroQueue, RemovingTheQueueEndsItsThreadWithStatementsPending)
{
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(Queue("Command.Log(" + std::to_string(i) + ")"), 1);
    CMacroQueuing* queue = lw::MacroQueue();
    ASSERT_NE(queue, nullptr);
    const HANDLE thread = queue->m_hThread;
    ASSERT_NE(thread, nullptr);
    KillQueThread();
    EXPECT_EQ(lw::MacroQueue(), nullptr);
    lw::test::PumpUntil(lw::test::Settled()); // a hand-out already posted finds no queue and does nothing
    EXPECT_LE(g_log.size(), 1u);
}

} // namespace
