/*
 * Tests window helpers on real windows: class names, notifying a parent, and a replaceable path
 * function. The fixture creates a parent and child of one registered class, whose procedure copies
 * a WM_NOTIFY header into a global record. The notification test clears that record, calls the
 * helper on the child, then compares what arrived.
 */
#include "VkWndUtils.h"

#include "mfc/CWnd.h"
#include "mfc/winmsg.h"
#include "mfc/winuser.h"
#include "win32/hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

struct Notified {
    HWND from = nullptr;
    UINT_PTR id = 0;
    UINT code = 0;
    WPARAM wParam = 0;
};
Notified g_notified;

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The 42 comes back through NotifyParent, proving this procedure answered. Other messages need
    // the default handling, without which window creation itself would fail.
    if (message == WM_NOTIFY) {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        g_notified = {header->hwndFrom, header->idFrom, header->code, wParam};
        return 42;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class WndUtils : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Runs once per process: registering the same class name again would fail and stop every
        // later test.
        static bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = ParentProc;
            wc.lpszClassName = "VkWndUtilsParent";
            return RegisterClassA(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        m_parent = CreateWindowExA(0, "VkWndUtilsParent", "parent", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                   nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_parent, nullptr);
        // For a WS_CHILD window the menu argument is the control id, so 1234 returns as both
        // idFrom and wParam.
        m_child = CreateWindowExA(0, "VkWndUtilsParent", "child", WS_CHILD, 0, 0, 10, 10, m_parent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(1234)), nullptr, nullptr);
        ASSERT_NE(m_child, nullptr);
    }
    // Destroying the parent also destroys its children, so m_child needs no call of its own.
    void TearDown() override { DestroyWindow(m_parent); }

    HWND m_parent = nullptr;
    HWND m_child = nullptr;
};

TEST_F(WndUtils, ClassNames)
{
    EXPECT_TRUE(CompareClassName(m_child, "vkwndutilsPARENT"));
    EXPECT_FALSE(CompareClassName(m_child, "Button"));
    EXPECT_EQ(std::string(GetClassNameA(m_child)), "VkWndUtilsParent");
    EXPECT_TRUE(GetClassNameA(static_cast<CWnd*>(nullptr)).IsEmpty());
    // The handle's value outlives the window, which lets the stale case be tested.
    HWND gone = m_child;
    DestroyWindow(m_child);
    EXPECT_TRUE(GetClassNameA(gone).IsEmpty());
    EXPECT_FALSE(CompareClassName(gone, "VkWndUtilsParent"));
}

TEST_F(WndUtils, NotifyParentSendsTheControlsHeader)
{
    g_notified = {};
    EXPECT_EQ(NotifyParent(m_child, 77u), 42);
    EXPECT_EQ(g_notified.from, m_child);
    EXPECT_EQ(g_notified.id, 1234u);
    EXPECT_EQ(g_notified.code, 77u);
    EXPECT_EQ(g_notified.wParam, 1234u);
    EXPECT_EQ(NotifyParent(static_cast<CWnd*>(nullptr), 1), 0);
}

bool ListedMissing(const char* name)
{
    const std::vector<std::string> missing = lw::MissingHooks();
    return std::find(missing.begin(), missing.end(), name) != missing.end();
}

TEST(RecorderWndToPath, TheDocumentLibrarysFunctionOrTheOneSet)
{
    // The document library lies in the program's folder: its WndToPath is found by name.
    CString path = "kept";
    EXPECT_EQ(RecorderWndToPath(nullptr, path), nullptr);
    EXPECT_EQ(path, "kept") << "no window, no path";
    EXPECT_FALSE(ListedMissing("RecorderWndToPath"));

    lw::SetRecorderWndToPath([](CWnd* wnd, CString& p) -> CWnd* {
        p = "Path";
        return wnd;
    });
    // Not a real object: the pointer is only passed through and compared, so the function set must
    // not dereference it.
    CWnd* some = reinterpret_cast<CWnd*>(0x10);
    EXPECT_EQ(RecorderWndToPath(some, path), some);
    EXPECT_EQ(path, "Path");
    EXPECT_FALSE(ListedMissing("RecorderWndToPath"));
    // The function set is global state and would otherwise outlast this test.
    lw::SetRecorderWndToPath(nullptr);
}

} // namespace
