// Frames: the MDI frame and its children (activation order, the Window menu, routing of commands
// to the active child), titles from the resources, the clipboard's text, cursors.

#include "FrameTestUtil.h"
#include "UiTestUtil.h"

#include "mfc/CFrameWnd.h"
#include "mfc/afxwin.h"
#include "mfc/qt_bridge.h"
#include "win32/globalmem.h"
#include "win32/kernel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using lw::test::PumpUntil;
using namespace lw::test::frames;

namespace
{

// The log that children write their activations to; null turns the recording off. The test that
// sets it points it at a local vector, so it has to be null again before that vector goes out of
// scope.
std::vector<std::string>* g_log = nullptr;

// Handles just the About command, which CTestChild has no entry for, so its count shows a command
// passing the child and arriving at the frame.
class CTestMdiFrame : public CMDIFrameWnd
{
  public:
    int aboutCommands = 0;
    afx_msg void OnAbout() { ++aboutCommands; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestMdiFrame, CMDIFrameWnd)
ON_COMMAND(ID_APP_ABOUT, &CTestMdiFrame::OnAbout)
END_MESSAGE_MAP()

class CTestChild : public CMDIChildWnd
{
  public:
    explicit CTestChild(std::string name) : m_name(std::move(name)) {}
    int gridCommands = 0;
    std::string m_name;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_MDIACTIVATE && g_log) {
            // A child gets this message both when it gains and when it loses activation. lParam is
            // the window being activated, so comparing it with the child's own handle tells the
            // two apart.
            bool on = reinterpret_cast<HWND>(lParam) == m_hWnd;
            g_log->push_back(m_name + (on ? " on" : " off"));
        }
        return CMDIChildWnd::WindowProc(message, wParam, lParam);
    }
    afx_msg void OnGrid() { ++gridCommands; }
    // The script declares the main menu's Grid item grayed and without a check mark, so a checked
    // item proves that this handler was asked.
    afx_msg void OnUpdateGrid(CCmdUI* pCmdUI) { pCmdUI->SetCheck(1); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestChild, CMDIChildWnd)
ON_COMMAND(ID_VIEW_GRID, &CTestChild::OnGrid)
ON_UPDATE_COMMAND_UI(ID_VIEW_GRID, &CTestChild::OnUpdateGrid)
END_MESSAGE_MAP()

CTestChild* NewChild(CTestMdiFrame* frame, const char* name)
{
    // Made with new and never deleted by the tests: as in MFC, a frame window's object deletes
    // itself once its window is destroyed. The pointer must not be used after that.
    auto* child = new CTestChild(name);
    if (!child->Create(nullptr, name, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault,
                       frame))
        return nullptr;
    child->SetTitle(name);
    return child;
}

// Lists the items' texts in menu order. A separator has the id 0 and is given as "-"; a popup
// item's id is -1, so it keeps its text. Texts longer than 63 characters are cut by the buffer.
std::vector<std::string> MenuTexts(HMENU menu)
{
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[64] = "";
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        out.push_back(GetMenuItemID(menu, i) == 0 ? "-" : text);
    }
    return out;
}

} // namespace

TEST(Frames, MdiChildrenAreActivatedListedAndDestroyedInWindowsOrder)
{
    TestResources();
    std::vector<std::string> log;
    g_log = &log;
    auto* frame = new CTestMdiFrame;
    // FWS_ADDTOTITLE makes the frame add the active child's title to its own, which the check for
    // "Second - Workbench" relies on.
    ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
    frame->MoveWindow(0, 0, 640, 480);
    frame->ShowWindow(SW_SHOW);
    ASSERT_NE(frame->m_hWndMDIClient, nullptr);
    EXPECT_EQ(GetParent(frame->m_hWndMDIClient), frame->m_hWnd);
    char cls[32];
    GetClassNameA(frame->m_hWndMDIClient, cls, sizeof cls);
    EXPECT_STREQ(cls, "MDIClient");
    CRect client, mdi;
    frame->GetClientRect(&client);
    GetWindowRect(frame->m_hWndMDIClient, &mdi);
    // No bar is docked, so the MDI client has the frame's whole client area.
    EXPECT_EQ(mdi.Width(), client.Width());
    EXPECT_EQ(mdi.Height(), client.Height());
    EXPECT_EQ(frame->GetTitle(), "Workbench");

    CTestChild* first = NewChild(frame, "First");
    ASSERT_NE(first, nullptr);
    CTestChild* second = NewChild(frame, "Second");
    ASSERT_NE(second, nullptr);
    // Creating the second child activates it, and the child that loses activation is told before
    // the one that gains it.
    EXPECT_EQ(log, (std::vector<std::string>{"First on", "First off", "Second on"}));
    EXPECT_EQ(frame->MDIGetActive(), second);
    EXPECT_EQ(frame->GetActiveFrame(), second);
    EXPECT_EQ(second->GetParentFrame(), frame);
    EXPECT_EQ(second->GetTopLevelFrame(), frame);
    EXPECT_EQ(second->GetMDIFrame(), frame);
    // Children are numbered from AFX_IDM_FIRST_MDICHILD in the order they were created. The Window
    // menu uses the same numbers as its command ids, which is how an entry finds its child.
    EXPECT_EQ(GetDlgCtrlID(first->m_hWnd), static_cast<int>(AFX_IDM_FIRST_MDICHILD));
    EXPECT_EQ(GetDlgCtrlID(second->m_hWnd), static_cast<int>(AFX_IDM_FIRST_MDICHILD + 1));
    CString title;
    // The title follows the active child during the idle update. No message loop runs here, so the
    // test sends that update itself.
    frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    frame->GetWindowText(title);
    EXPECT_EQ(title, "Second - Workbench");

    HMENU window = frame->GetWindowMenuPopup(GetMenu(frame->m_hWnd));
    ASSERT_NE(window, nullptr);
    // The first two items come from the script; the separator and the numbered entries were added
    // when the children were created.
    EXPECT_EQ(MenuTexts(window),
              (std::vector<std::string>{"&Cascade", "&Tile", "-", "&1 First", "&2 Second"}));
    EXPECT_EQ(GetMenuState(window, AFX_IDM_FIRST_MDICHILD + 1, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);

    // The Window menu's entry activates its child.
    log.clear();
    frame->SendMessage(WM_COMMAND, AFX_IDM_FIRST_MDICHILD);
    EXPECT_EQ(frame->MDIGetActive(), first);
    EXPECT_EQ(log, (std::vector<std::string>{"Second off", "First on"}));

    log.clear();
    // With two children, two steps lead back to the start, and both steps log "off" before "on".
    frame->MDINext();
    EXPECT_EQ(frame->MDIGetActive(), second);
    frame->MDINext();
    EXPECT_EQ(frame->MDIGetActive(), first);
    EXPECT_EQ(log, (std::vector<std::string>{"First off", "Second on", "Second off", "First on"}));

    // Starts as TRUE so that the check passes only if the call really writes FALSE.
    BOOL maximized = TRUE;
    frame->MDIGetActive(&maximized);
    EXPECT_FALSE(maximized);
    first->MDIMaximize();
    frame->MDIGetActive(&maximized);
    EXPECT_TRUE(maximized);
    first->MDIRestore();
    frame->MDITile(MDITILE_VERTICAL);
    CRect a, b;
    GetWindowRect(first->m_hWnd, &a);
    GetWindowRect(second->m_hWnd, &b);
    // Vertical tiling puts the children side by side: equal heights, different left edges.
    EXPECT_EQ(a.Height(), b.Height());
    EXPECT_NE(a.left, b.left);

    // Destroying the active child activates the other; its entry leaves the list.
    log.clear();
    first->MDIDestroy();
    EXPECT_EQ(frame->MDIGetActive(), second);
    // The log has no "First off": the child being destroyed is not told that it loses activation.
    EXPECT_EQ(log, (std::vector<std::string>{"Second on"}));
    // The numbering closes up. Second had the second id and now has the first, so its menu entry
    // changes from "&2 Second" to "&1 Second".
    EXPECT_EQ(GetDlgCtrlID(second->m_hWnd), static_cast<int>(AFX_IDM_FIRST_MDICHILD));
    EXPECT_EQ(MenuTexts(window), (std::vector<std::string>{"&Cascade", "&Tile", "-", "&1 Second"}));
    log.clear();
    second->SendMessage(WM_CLOSE);
    EXPECT_EQ(frame->MDIGetActive(), nullptr);
    // The separator goes with the last child, which leaves the two items of the script.
    EXPECT_EQ(MenuTexts(window), (std::vector<std::string>{"&Cascade", "&Tile"}));
    frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    frame->GetWindowText(title);
    EXPECT_EQ(title, "Workbench");
    g_log = nullptr;
    frame->DestroyWindow();
}

TEST(Frames, MenuCommandsGoToTheActiveChildFirstThenTheFrame)
{
    TestResources();
    auto* frame = new CTestMdiFrame;
    ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | WS_VISIBLE));
    CTestChild* child = NewChild(frame, "Picture");
    ASSERT_NE(child, nullptr);

    QMenuBar* bar = lw::MenuBarOfWindow(frame->m_hWnd);
    ASSERT_NE(bar, nullptr);
    // Popups are taken by their position in the script's main menu: 1 is View and, further down, 3
    // is Help.
    QMenu* view = bar->actions()[1]->menu();
    // Opening the popup runs the update handlers, so the items' states are read after this call.
    view->popup(QPoint(0, 0));
    // The child's update handler decides the state shown by the frame's menu.
    QList<QAction*> actions = view->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_TRUE(actions[1]->isChecked());
    EXPECT_TRUE(actions[1]->isEnabled());
    actions[1]->trigger();
    view->hide();
    // Waiting with a running message loop, instead of reading the count right after trigger(),
    // keeps the test independent of whether the command is sent or posted.
    ASSERT_TRUE(PumpUntil([&] { return child->gridCommands == 1; }));

    QMenu* help = bar->actions()[3]->menu();
    help->popup(QPoint(0, 0));
    help->actions()[0]->trigger();
    help->hide();
    ASSERT_TRUE(PumpUntil([&] { return frame->aboutCommands == 1; }));
    // Still 1 from the earlier command: About did not count as a grid command on its way to the
    // frame.
    EXPECT_EQ(child->gridCommands, 1);

    // Without a child the command has no handler: disabled.
    child->MDIDestroy();
    view->popup(QPoint(0, 0));
    EXPECT_FALSE(view->actions()[1]->isEnabled());
    view->hide();
    frame->DestroyWindow();
}

TEST(Frames, AnMdiFrameWithTwoChildrenLooksLikeAClassicApplication)
{
    TestResources();
    auto* frame = new CTestMdiFrame;
    ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
    frame->MoveWindow(0, 0, 640, 420);
    frame->ShowWindow(SW_SHOW);
    CTestChild* first = NewChild(frame, "Cells.ics");
    CTestChild* second = NewChild(frame, "Nuclei.ics");
    ASSERT_TRUE(first && second);
    first->MoveWindow(10, 10, 300, 220);
    second->MoveWindow(160, 90, 320, 230);
    ASSERT_TRUE(lw::test::PumpUntil(lw::test::Settled()));
    QWidget* widget = lw::WidgetOfWindow(frame->m_hWnd);
    ASSERT_NE(widget, nullptr);
    QImage image = widget->grab().toImage();
    DumpWindow(frame->m_hWnd, "mdi-frame");
    // The menu bar above the client area, the workspace's colour around the children.
    ASSERT_GT(image.height(), 300);
    // The second child ends at x 160 + 320 = 480 and y 90 + 230 = 320 in the client, so a pixel
    // ten in from the bottom right corner is clear of both children.
    QColor workspace = image.pixelColor(image.width() - 10, image.height() - 10);
    EXPECT_EQ(workspace, QColor(128, 128, 128));
    QMenuBar* bar = lw::MenuBarOfWindow(frame->m_hWnd);
    ASSERT_NE(bar, nullptr);
    // The bar's height must equal the SM_CYMENU metric, so that layouts computed from the metric
    // match what is on the screen.
    EXPECT_EQ(bar->geometry(), QRect(0, 0, widget->width(), GetSystemMetrics(SM_CYMENU)));
    frame->DestroyWindow();
}

TEST(Frames, ClipboardTextGoesRoundThroughTheDesktopClipboard)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    const char text[] = "Grüße, 5 µm";
    // A movable block is a handle and has to be locked to get at its bytes. sizeof counts the
    // terminating zero, which CF_TEXT data needs.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
    std::memcpy(GlobalLock(block), text, sizeof text);
    GlobalUnlock(block);
    // On success the clipboard owns the block, so the test neither frees nor changes it
    // afterwards.
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
    ASSERT_TRUE(CloseClipboard());
    // The bytes set as CF_TEXT are expected back as UTF-8, umlauts included.
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(text));
    // Only CF_TEXT was set; the wide format is offered by conversion.
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));

    // Reading needs the clipboard open.
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE wide = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(wide, nullptr);
    std::u16string expected = u"Grüße, 5 µm";
    // The text has 11 UTF-16 units; with the terminator that makes 12 * 2 = 24 bytes.
    EXPECT_EQ(GlobalSize(wide), (expected.size() + 1) * 2);
    EXPECT_EQ(std::memcmp(GlobalLock(wide), expected.c_str(), (expected.size() + 1) * 2), 0);
    GlobalUnlock(wide);

    // Another thread waits its turn.
    BOOL otherOpened = TRUE;
    // The flag starts as TRUE, so only a refused call can make it false, and join() ends the
    // thread before the flag is read.
    std::thread([&] { otherOpened = OpenClipboard(nullptr); }).join();
    EXPECT_FALSE(otherOpened);
    ASSERT_TRUE(CloseClipboard());

    // Text that another program put there is read.
    QApplication::clipboard()->setText("from outside");
    ASSERT_TRUE(OpenClipboard(nullptr));
    auto narrow = static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT)));
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow, "from outside");
    UINT format = RegisterClipboardFormatA("Varnok Region");
    EXPECT_GE(format, 0xC000u);
    // Format names are compared without regard to case, so the second spelling gets the first
    // one's number.
    EXPECT_EQ(RegisterClipboardFormatA("varnok region"), format);
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_EQ(SetClipboardData(format, data), data);
    EXPECT_TRUE(IsClipboardFormatAvailable(format));
    // Emptying drops the private format and the text together, as the two checks after it show.
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(format));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(CloseClipboard());
    // The clipboard is no longer open, so a second close fails.
    EXPECT_FALSE(CloseClipboard());
}

TEST(Frames, StandardCursorsAndMissingResourceCursors)
{
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
    HCURSOR old = SetCursor(arrow);
    EXPECT_EQ(GetCursor(), arrow);
    // Puts the earlier cursor back for the tests that follow.
    SetCursor(old);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCE(4321)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    int shown = ShowCursor(FALSE);
    // ShowCursor returns the new display count: FALSE lowers it by one and TRUE raises it by one.
    // From 0 the results are -1 and then 0, so the count ends where it began.
    EXPECT_EQ(ShowCursor(TRUE), shown + 1);
}

// The client has no scroll bars: a child it no longer holds moves back inside, and one larger than
// the client shrinks to it.
TEST(Frames, AnMdiChildStaysInsideAClientThatShrinks)
{
    TestResources();
    auto* frame = new CTestMdiFrame;
    ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
    frame->MoveWindow(0, 0, 800, 600);
    frame->ShowWindow(SW_SHOW);
    CTestChild* child = NewChild(frame, "Image");
    ASSERT_NE(child, nullptr);
    // In the client the child now spans x 300 to 700 and y 200 to 500; the later expectations are
    // derived from these numbers.
    child->MoveWindow(300, 200, 400, 300);
    // The client narrows (as when a bar docks on its right side).
    ::MoveWindow(frame->m_hWndMDIClient, 0, 0, 500, 600, TRUE);
    CRect client, r;
    ::GetClientRect(frame->m_hWndMDIClient, &client);
    // The rectangle is in screen coordinates. Its two corners are converted one by one, since
    // left/top and right/bottom each lie in memory like a POINT.
    child->GetWindowRect(&r);
    ::ScreenToClient(frame->m_hWndMDIClient, reinterpret_cast<POINT*>(&r.left));
    ::ScreenToClient(frame->m_hWndMDIClient, reinterpret_cast<POINT*>(&r.right));
    EXPECT_EQ(r.Size(), CSize(400, 300));
    // The right edge would be at 700, beyond the client, so the child moves left until the edges
    // meet. Its height still fits, so the top stays at 200.
    EXPECT_EQ(r.right, client.right);
    EXPECT_EQ(r.top, 200);
    // Smaller than the child: it fills the client.
    ::MoveWindow(frame->m_hWndMDIClient, 0, 0, 300, 250, TRUE);
    ::GetClientRect(frame->m_hWndMDIClient, &client);
    child->GetWindowRect(&r);
    // A client of about 300 by 250 cannot hold 400 by 300, so both dimensions shrink.
    EXPECT_EQ(r.Size(), client.Size());
    auto inClient = [&] {
        CRect w;
        child->GetWindowRect(&w);
        ::MapWindowPoints(nullptr, frame->m_hWndMDIClient, reinterpret_cast<POINT*>(&w), 2);
        return w;
    };
    // Wide again: the child has its own place and size back, step by step as they fit.
    ::MoveWindow(frame->m_hWndMDIClient, 0, 0, 600, 600, TRUE);
    ::GetClientRect(frame->m_hWndMDIClient, &client);
    // The full size fits again, but the left edge at 300 would put the right one at 700, past the
    // client. The child therefore still lies against the right edge, with its top back at 200.
    EXPECT_EQ(inClient(), CRect(client.right - 400, 200, client.right, 500));
    ::MoveWindow(frame->m_hWndMDIClient, 0, 0, 800, 600, TRUE);
    EXPECT_EQ(inClient(), CRect(300, 200, 700, 500));
    // A child placed by the user after it shrank keeps that place.
    ::MoveWindow(frame->m_hWndMDIClient, 0, 0, 300, 250, TRUE);
    // This move replaces the remembered place and size, so the wide client brings back 10,10 with
    // 160 by 100 and not the 400 by 300 from before.
    child->MoveWindow(10, 10, 160, 100);
    ::MoveWindow(frame->m_hWndMDIClient, 0, 0, 800, 600, TRUE);
    EXPECT_EQ(inClient(), CRect(10, 10, 170, 110));
    frame->DestroyWindow();
}
