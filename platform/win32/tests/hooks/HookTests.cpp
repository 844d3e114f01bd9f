// Missing hooks: reported once per name through the debug output and the handler, counted every
// time; the registry of expected hooks answers which are not installed now.

#include "win32/debug.h"
#include "win32/hookowners.h"
#include "win32/hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Collects the debug output and the handler's calls while it lives.
class Watch
{
  public:
    Watch()
    {
        m_oldDebug = lw::SetDebugOutputHandler(&Watch::Trace, this);
        m_oldHandler = lw::SetMissingHookHandler(&Watch::Missing, this);
    }
    ~Watch()
    {
        lw::SetDebugOutputHandler(m_oldDebug, nullptr);
        lw::SetMissingHookHandler(m_oldHandler, nullptr);
    }
    std::vector<std::string> traces, handled;

  private:
    static void Trace(const char* text, void* self)
    {
        auto* w = static_cast<Watch*>(self);
        std::lock_guard<std::mutex> g(w->m_lock);
        w->traces.emplace_back(text);
    }
    static void Missing(const char* name, void* self)
    {
        auto* w = static_cast<Watch*>(self);
        std::lock_guard<std::mutex> g(w->m_lock);
        w->handled.emplace_back(name);
    }
    std::mutex m_lock;
    lw::DebugOutputHandler m_oldDebug;
    lw::MissingHookHandler m_oldHandler;
};

// The missing hooks this test registered (the library registers its own too).
std::vector<std::string> MissingTestHooks()
{
    std::vector<std::string> all = lw::MissingHooks();
    std::erase_if(all, [](const std::string& name) { return name.rfind("test.", 0) != 0; });
    return all;
}

int Answer()
{
    return 42;
}

TEST(Hooks, AnUnsetHookIsReportedOnceByName)
{
    Watch watch;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        lw::ReportMissingHook("test.Unset::member");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(watch.traces.size(), 1u);
    EXPECT_EQ(watch.traces[0], "Hook not installed: test.Unset::member\n");
    EXPECT_EQ(watch.handled, std::vector<std::string>{"test.Unset::member"});
    EXPECT_EQ(lw::MissingHookReports("test.Unset::member"), 3u);
#ifdef NDEBUG
    EXPECT_EQ(err, "");
#else
    // Debug builds fail loudly, once, and go on.
    EXPECT_NE(err.find("Assertion failed: hook installed (test.Unset::member)"), std::string::npos) << err;
#endif
}

TEST(Hooks, ASetHookIsNotReported)
{
    Watch watch;
    int (*hook)() = &Answer;
    ASSERT_EQ(lw::CheckedHook(hook, "test.Set"), &Answer);
    EXPECT_EQ(lw::CheckedHook(hook, "test.Set")(), 42);
    EXPECT_EQ(lw::MissingHookReports("test.Set"), 0u);
    EXPECT_TRUE(watch.traces.empty());

    hook = nullptr;
    EXPECT_EQ(lw::CheckedHook(hook, "test.Cleared"), nullptr);
    EXPECT_EQ(lw::MissingHookReports("test.Cleared"), 1u);
    EXPECT_EQ(watch.handled, std::vector<std::string>{"test.Cleared"});
}

TEST(Hooks, ReportsFromManyThreadsTraceOnce)
{
    Watch watch;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i)
                lw::ReportMissingHook("test.Threads");
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(watch.traces.size(), 1u);
    EXPECT_EQ(watch.handled.size(), 1u);
    EXPECT_EQ(lw::MissingHookReports("test.Threads"), 400u);
}

std::atomic<bool> g_toggled{false};

TEST(Hooks, MissingHooksListsExactlyTheUnsetOnes)
{
    EXPECT_TRUE(MissingTestHooks().empty());
    {
        const lw::ExpectedHook set("test.b.set", [] { return true; });
        const lw::ExpectedHook unset("test.a.unset", [] { return false; });
        const lw::ExpectedHook toggled("test.c.toggled", [] { return g_toggled.load(); });
        EXPECT_EQ(MissingTestHooks(), (std::vector<std::string>{"test.a.unset", "test.c.toggled"}));
        // The answer is the hook's state now, not at registration.
        g_toggled = true;
        EXPECT_EQ(MissingTestHooks(), std::vector<std::string>{"test.a.unset"});
        g_toggled = false;
        // A name registered again replaces its entry.
        lw::RegisterHook("test.a.unset", [] { return true; });
        EXPECT_EQ(MissingTestHooks(), std::vector<std::string>{"test.c.toggled"});
    }
    // Owners that go take their hooks with them.
    EXPECT_TRUE(MissingTestHooks().empty());
}

// The conflicts of the test's own hook names only: the libraries of the test program claim theirs.
std::vector<std::string> TestConflicts(const std::string& prefix = "test.Claims::")
{
    std::vector<std::string> lines;
    for (const std::string& line : lw::HookConflicts())
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

TEST(Hooks, ASecondOwnerIsRefusedAndReportedByName)
{
    EXPECT_TRUE(lw::ClaimHook("test.Claims::one", "views"));
    // The same owner claiming again is no conflict.
    EXPECT_TRUE(lw::ClaimHook("test.Claims::one", "views"));
    EXPECT_TRUE(TestConflicts().empty());

    // Another owner may not install it, and the conflict names both.
    EXPECT_FALSE(lw::ClaimHook("test.Claims::one", "regions"));
    EXPECT_EQ(lw::HookOwner("test.Claims::one"), "views");
    // Each other owner is kept once, however often it tries.
    EXPECT_FALSE(lw::ClaimHook("test.Claims::one", "regions"));
    EXPECT_FALSE(lw::ClaimHook("test.Claims::one", "script"));
    EXPECT_TRUE(lw::ClaimHook("test.Claims::two", "regions"));
    EXPECT_EQ(TestConflicts(), (std::vector<std::string>{
                                   "test.Claims::one: installed by views and again by regions",
                                   "test.Claims::one: installed by views and again by script",
                               }));
    EXPECT_EQ(lw::HookOwner("test.Claims::none"), "");
}

TEST(Hooks, ClaimsFromManyThreadsLeaveOneOwner)
{
    std::atomic<int> held{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &held] {
            const std::string owner = "owner" + std::to_string(t);
            for (int i = 0; i < 50; ++i)
                if (lw::ClaimHook("test.Threads::claimed", owner.c_str()) && i == 0)
                    ++held;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(held.load(), 1);
    EXPECT_EQ(TestConflicts("test.Threads::").size(), 3u);
}

} // namespace
