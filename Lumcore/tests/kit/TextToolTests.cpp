// The text bar: made once on the main frame with its read-only edit in a 24-point font, the text
// the owner writes, and its picture.

#include "../../res/resource.h"
#include "TextTool.h"

#include "UiTestUtil.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "mfc/qt_bridge.h"
#include "win32/muldiv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// Each test gets its own CWinApp and a shown main frame that accepts docked bars, and makes its
// own CTextTool on the stack. The bar reaches the frame through app->m_pMainWnd, so SetUp sets
// that pointer before a test calls Create. The tests then read the bar back through window
// messages and styles.
class TextToolTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        app = std::make_unique<CWinApp>("QzTextTool");
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW, CRect(20, 20, 620, 420)));
        app->m_pMainWnd = frame;
        frame->EnableDocking(CBRS_ALIGN_ANY);
        frame->ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        // There is no delete for the frame: an MFC frame window frees itself when its window is
        // destroyed. It goes while the application object still exists.
        frame->DestroyWindow();
        app->m_pMainWnd = nullptr;
        app.reset();
    }
    std::unique_ptr<CWinApp> app;
    CFrameWnd* frame = nullptr;
};

TEST_F(TextToolTest, MadeOnceWithAReadOnlyEditInALargeFont)
{
    CTextTool bar;
    EXPECT_EQ(bar.m_hWnd, nullptr);
    // Create must leave the current resource handle as it found it, so the handle is kept here for
    // comparison.
    const HINSTANCE before = AfxGetResourceHandle();
    ASSERT_TRUE(bar.Create("Distance", 0));
    EXPECT_EQ(AfxGetResourceHandle(), before);
    EXPECT_FALSE(bar.GetStyle() & WS_DLGFRAME);
    EXPECT_FALSE(bar.IsWindowVisible());
    EXPECT_TRUE(bar.IsFloating());
    CString caption;
    bar.GetWindowText(caption);
    EXPECT_STREQ(caption, "Distance");

    ASSERT_TRUE(bar.Edit().m_hWnd);
    EXPECT_EQ(bar.Edit().GetDlgCtrlID(), IDC_TEXT_TOOL_EDIT);
    const DWORD style = bar.Edit().GetStyle();
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_TRUE(style & ES_READONLY);
    EXPECT_TRUE(style & WS_BORDER);
    // The edit is asked for the font it really uses, and the size and family are read back from
    // that handle.
    auto font = reinterpret_cast<HFONT>(bar.Edit().SendMessage(WM_GETFONT, 0, 0));
    ASSERT_TRUE(font);
    LOGFONT lf{};
    ASSERT_TRUE(::GetObjectA(font, sizeof lf, &lf));
    CDC* dc = frame->GetDC();
    const int dpi = dc->GetDeviceCaps(LOGPIXELSY);
    frame->ReleaseDC(dc);
    // 24 points are turned into pixels at 72 points to the inch: at 96 dpi this is -32. The minus
    // sign asks for character height, not cell height.
    EXPECT_EQ(lf.lfHeight, -MulDiv(24, dpi, 72));
    // The family sits in the high four bits; the mask drops the pitch bits.
    EXPECT_EQ(lf.lfPitchAndFamily & 0xF0, FF_SWISS);

    // The owner writes the text; the user cannot.
    bar.SetText("d:\t5 um");
    CString text;
    bar.Edit().GetWindowText(text);
    EXPECT_STREQ(text, "d:\t5 um");

    frame->ShowControlBar(&bar, TRUE, FALSE);
    EXPECT_TRUE(bar.IsWindowVisible());
    bar.SetText("dx:\t3 um\r\ndy:\t4 um");
    lw::uitest::PumpUntil(lw::uitest::Settled());
    // While the bar floats, its parent frame is the window to picture; when docked, the bar itself
    // is.
    CWnd* shown = bar.IsFloating() ? static_cast<CWnd*>(bar.GetParentFrame()) : &bar;
    const std::string path = lw::uitest::PicturePath("text_tool");
    EXPECT_TRUE(lw::uitest::SaveWindowPicture(shown->m_hWnd, path)) << path;
    std::printf("picture of the bar: %s\n", path.c_str());
    frame->ShowControlBar(&bar, FALSE, FALSE);
    EXPECT_FALSE(bar.IsWindowVisible());
}

TEST_F(TextToolTest, NoBarWithoutAMainFrame)
{
    // The frame itself lives on; only the application's pointer to it is cleared.
    app->m_pMainWnd = nullptr;
    CTextTool bar;
    EXPECT_FALSE(bar.Create("Distance", 0));
    EXPECT_EQ(bar.m_hWnd, nullptr);
    bar.SetText("nothing"); // no window: nothing happens
    app->m_pMainWnd = frame;
}

} // namespace
