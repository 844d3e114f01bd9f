// Exceptions that leave a window procedure while the loop dispatches: the program's handler hears
// of each with its message and text, and the loop goes on.

#include "UiTestUtil.h"
#include "mfc/CWnd.h"
#include "mfc/appservices.h"
#include "mfc/winuser.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// Throws a std::exception and then an int out of a window procedure, and shows that the loop
// survives both. The test posts three private messages and pumps until the last has set a flag in
// the window. The installed handler lambda captures nothing, so it writes to the global g_heard,
// which is cleared before the messages are posted.
constexpr UINT kThrowStd = WM_USER + 21;
constexpr UINT kThrowOther = WM_USER + 22;
constexpr UINT kDone = WM_USER + 23;

class CThrowingWnd : public CWnd
{
  public:
    bool done = false;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kThrowStd)
            throw std::runtime_error("broken");
        // An int is no std::exception and carries no text, so the handler is expected to get an
        // empty string for it.
        if (message == kThrowOther)
            throw 42;
        if (message == kDone)
            done = true;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

struct Heard {
    UINT message;
    WPARAM wParam;
    std::string what;
};
std::vector<Heard> g_heard;

TEST(DispatchExceptions, TheHandlerHearsOfEachAndTheLoopGoesOn)
{
    g_heard.clear();
    const lw::ui::DispatchExceptionHandler saved =
        lw::ui::SetDispatchExceptionHandler([](const MSG& msg, const char* what) {
            g_heard.push_back({msg.message, msg.wParam, what});
        });
    CThrowingWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "thrower", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    window.PostMessage(kThrowStd, 3, 0);
    window.PostMessage(kThrowOther, 4, 0);
    // Queued behind both throwing messages, so done turns true only if the loop went on after
    // them.
    window.PostMessage(kDone, 0, 0);
    EXPECT_TRUE(lw::test::PumpUntil([&] { return window.done; }, 10000));
    ASSERT_EQ(g_heard.size(), 2u);
    EXPECT_EQ(g_heard[0].message, kThrowStd);
    EXPECT_EQ(g_heard[0].wParam, 3u);
    EXPECT_EQ(g_heard[0].what, "broken");
    EXPECT_EQ(g_heard[1].message, kThrowOther);
    EXPECT_EQ(g_heard[1].what, "");
    // Puts the former handler back. The call returns the handler it replaces, here the test's own,
    // so the result must not be null.
    EXPECT_EQ(lw::ui::SetDispatchExceptionHandler(saved) != nullptr, true);
    window.DestroyWindow();
}

} // namespace
