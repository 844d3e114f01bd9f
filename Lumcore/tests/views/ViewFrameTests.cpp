// The MDI child frames: the recorded size, move, window state and close, the drag rules inside
// the client area, a close that observers refuse, a document others depend on that outlives its
// last frame, and the messages the main window hears.

#include "ViewFrame.h"

#include "MainWindowMessages.h"
#include "ViewSheetTestUtil.h"

#include "BufRef.h"
#include "IdsDoc.h"
#include "RecorderTestUtil.h"
#include "View2DPort.h"

#include "mfc/winuser.h"
#include "win32/format.h"

#include <string>
#include <vector>

namespace
{

using lw::test::DocPtr;
using lw::test::MakeDoc;
using lw::test::Recorder;
using lw::test::Workbench;

// An image view in a CChildFrame of the workbench.
CLumwiseView* OpenInChildFrame(Workbench& bench, CLumwiseDoc* doc, CChildFrame** frameOut)
{
    // The frame builds its view from this context while Create runs, so the context may live on
    // the stack and the view can be looked up right after the call.
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CLumwiseView);
    context.m_pCurrentDoc = doc;
    // The frame is made with new and not deleted by the tests: an MFC frame window deletes itself
    // once its window is destroyed.
    auto* frame = new CChildFrame;
    frame->Create(nullptr, "image", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CRect(10, 10, 310, 260),
                  bench.main, &context);
    // The cast gives null both when there is no pane and when the pane is of another class. The
    // initial update is then skipped, and the callers stop on the null view, although the frame
    // has already been handed out.
    auto* view = dynamic_cast<CLumwiseView*>(frame->GetDlgItem(AFX_IDW_PANE_FIRST));
    if (view)
        frame->InitialUpdateFrame(doc, TRUE);
    *frameOut = frame;
    return view;
}

// Expected statements go through lw::Format with converted values, so the expectations hold no
// point values that depend on the screen's resolution.
std::string Points(const char* format, double a, double b)
{
    return lw::Format(format, a, b);
}

// Answers the view-close question (code 13) with its answer.
struct CloseVoter : CCompilation {
    // An answer of 1 lets the frame close and 0 refuses. Other codes get 1 and are not counted, so
    // the counter speaks for the close question alone.
    UINT answer = 1;
    int asked = 0;
    UINT OnMessage(void*, UINT code, UINT_PTR, LONG_PTR) override
    {
        if (code == 13)
            ++asked;
        return code == 13 ? answer : 1;
    }
};

TEST(ViewFrame, ASizeMoveLoopRecordsWhatChangedInPoints)
{
    Workbench bench;
    DocPtr doc = MakeDoc(ptByte, {8, 1, 40, 30});
    CChildFrame* frame = nullptr;
    ASSERT_NE(OpenInChildFrame(bench, doc.get(), &frame), nullptr);
    // A known placement before the recorder exists: the first loop below repeats exactly these
    // numbers and must find no difference.
    frame->SetWindowPos(nullptr, 20, 30, 300, 250, SWP_NOZORDER | SWP_NOACTIVATE);
    Recorder recorder;

    // Plays one user drag: enter the loop, change the placement once, leave the loop. The recorder
    // is cleared first, so the lines returned belong to this drag alone.
    auto loop = [&](int x, int y, int w, int h) {
        recorder.Clear();
        frame->SendMessage(WM_ENTERSIZEMOVE, 0, 0);
        frame->SetWindowPos(nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        frame->SendMessage(WM_EXITSIZEMOVE, 0, 0);
        return recorder.Lines();
    };
    EXPECT_TRUE(loop(20, 30, 300, 250).empty()) << "neither moved nor sized";

    // Only the position differs from 20, 30, so a Move statement comes without a size. Each
    // coordinate is converted along its own axis.
    std::vector<std::string> lines = loop(50, 70, 300, 250);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], Points("\tWindows.ActiveWindow.Move %f,%f  \r", lw::PixelsToPointsX(50),
                               lw::PixelsToPointsY(70)));

    // Only the height changes; both values are recorded in one line.
    lines = loop(50, 70, 300, 200);
    // The height goes from 250 to 200 and the width stays 300, yet both statements are expected.
    // They share one recorder line, with a carriage return between them, so the count is 1 and not
    // 2.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], Points("\tWindows.ActiveWindow.Width = %f \r\tWindows.ActiveWindow.Height = %f \r",
                               lw::PixelsToPointsX(300), lw::PixelsToPointsY(200)));
    // Leaving the loop must clear both marks, or the next drag would record a change it did not
    // make.
    EXPECT_EQ(frame->m_bMoved, 0);
    EXPECT_EQ(frame->m_bSized, 0);

    // Nothing while the recorder does not record.
    g_pRecorder->SetRecordingState(0);
    // This drag both moves and sizes the frame, from 50, 70, 300, 200 to 60, 80, 320, 220, so only
    // the recorder's state can explain the empty result.
    EXPECT_TRUE(loop(60, 80, 320, 220).empty());
}

TEST(ViewFrame, WindowStateCommandsAreComparedWithoutTheirLowBits)
{
    // Windows uses the low four bits of a WM_SYSCOMMAND value itself. 0xF032 must therefore still
    // count as SC_MAXIMIZE (0xF030), and 0xF122 as SC_RESTORE (0xF120).
    struct Case {
        UINT command;
        const char* statement;
    } cases[] = {
        {SC_MAXIMIZE, "Windows.ActiveWindow.WindowState = vkMaximized \r"},
        {SC_RESTORE, "Windows.ActiveWindow.WindowState = vkNormal \r"},
        {SC_MAXIMIZE | 2, "Windows.ActiveWindow.WindowState = vkMaximized \r"}, // the caption's double click
        {SC_RESTORE | 2, "Windows.ActiveWindow.WindowState = vkNormal \r"},
        {SC_MINIMIZE, "Windows.ActiveWindow.WindowState = vkIconized \r"},
        {SC_RESTORE, "Windows.ActiveWindow.WindowState = vkNormal \r"},
        {SC_KEYMENU, ""},
    };
    // The result goes straight into a std::string, which must not be built from null: a command
    // without a statement, such as SC_KEYMENU, has to yield an empty string.
    for (const Case& c : cases)
        EXPECT_EQ(std::string(lw::FrameStateStatement(c.command)), c.statement) << std::hex << c.command;

    Workbench bench;
    DocPtr doc = MakeDoc(ptByte, {8, 1, 40, 30});
    CChildFrame* frame = nullptr;
    ASSERT_NE(OpenInChildFrame(bench, doc.get(), &frame), nullptr);
    Recorder recorder;
    // The same masked comparison through a real frame. The command must still reach the window, so
    // the zoomed state is checked as well as the record.
    frame->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE | 2, 0);
    EXPECT_TRUE(frame->IsZoomed());
    frame->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(frame->IsZoomed());
    EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{"Windows.ActiveWindow.WindowState = vkMaximized \r",
                                                          "Windows.ActiveWindow.WindowState = vkNormal \r"}));
}

TEST(ViewFrame, TheCloseIsRecordedOnlyWhenTheFrameCloses)
{
    Workbench bench;
    DocPtr doc = MakeDoc(ptByte, {8, 1, 40, 30});
    // The voter hears the document's questions through the item. The item is declared after the
    // voter it points to, so it is destroyed first, and Detach cuts the link while the document
    // still lives.
    CloseVoter voter;
    CBufRefItem item(&voter);
    item.Attach(doc.get());
    CChildFrame* frame = nullptr;
    ASSERT_NE(OpenInChildFrame(bench, doc.get(), &frame), nullptr);
    // The frame object is gone after a successful close, so the handle is kept for the later
    // message and the IsWindow checks.
    const HWND window = frame->m_hWnd;
    Recorder recorder;

    // The refusal comes first: one question, the window still there, and no statement, since
    // recording before the answer would write down a close that did not happen.
    voter.answer = 0;
    frame->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(voter.asked, 1);
    EXPECT_TRUE(::IsWindow(window)) << "an observer kept the frame";
    EXPECT_TRUE(recorder.Lines().empty());

    voter.answer = 1;
    // Set beforehand, so that the 0 found after the close is the work of the close.
    CSaveAll::m_bSaveNone = 1;
    ::SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{"\tDataDocuments.ActiveView.Close\r"}));
    EXPECT_EQ(CSaveAll::m_bSaveNone, 0) << "the next save-all question is asked again";
    EXPECT_EQ(doc->m_bRecordClose, 0) << "the document's own close statement is not recorded";
    item.Detach();
}

TEST(ViewFrame, ADocumentOthersDependOnOutlivesItsLastFrameWithTheViewSettings)
{
    Workbench bench;
    DocPtr doc = MakeDoc(ptByte, {8, 1, 40, 30});
    DocPtr fluorescence = MakeDoc(ptByte, {8, 1, 40, 30});
    // MFC deletes a document with this flag set when its last frame closes. The entry in the
    // related documents must hold that back without losing the flag.
    doc->m_bAutoDelete = TRUE;
    doc->m_aRelatedFlDocs.Add(fluorescence.get());
    CChildFrame* frame = nullptr;
    CLumwiseView* view = OpenInChildFrame(bench, doc.get(), &frame);
    ASSERT_NE(view, nullptr);
    CString expected;
    // Taken while the view still exists, since the close destroys it. The kept settings must equal
    // this text character for character.
    view->GetInfo(expected, "", -1, 0);
    const HWND window = frame->m_hWnd;
    ::SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(window));
    // Still here, with its auto-delete flag back and the settings kept for its next frame.
    EXPECT_EQ(doc->m_bAutoDelete, TRUE);
    // No view is left, so the document itself is what carries the settings. The check for
    // emptiness below keeps two empty strings from passing as equal.
    EXPECT_EQ(doc->GetFirstView(), nullptr);
    EXPECT_FALSE(doc->m_strHiddenViewInfo.IsEmpty());
    EXPECT_EQ(std::string(doc->m_strHiddenViewInfo), std::string(expected));
    // The fluorescence document was declared last and goes first, so its pointer is taken out of
    // the list before that. The flag is cleared because the DocPtr owns the document.
    doc->m_aRelatedFlDocs.RemoveAll();
    doc->m_bAutoDelete = FALSE;
}

TEST(ViewFrame, SizingLetsTheViewFitTheFrameToItsPicture)
{
    Workbench bench;
    DocPtr doc = MakeDoc(ptByte, {8, 1, 40, 30});
    CChildFrame* frame = nullptr;
    CLumwiseView* view = OpenInChildFrame(bench, doc.get(), &frame);
    ASSERT_NE(view, nullptr);
    auto* port = dynamic_cast<CView2DPort*>(view->m_pPort);
    ASSERT_NE(port, nullptr);
    CRect window, client;
    frame->GetWindowRect(&window);
    // The qualified call takes the plain window client area, past any override in the view's
    // class. Only its height is used, to get the frame's insets as window height minus client
    // height.
    view->CWnd::GetClientRect(&client);
    view->ClientToScreen(&client);
    // Dragging the bottom edge of a frame whose view follows its picture: the client area keeps the
    // picture's height, the frame keeps its non-client insets around it.
    view->m_nWindowSizeFixed = 0;
    RECT proposed{window.left, window.top, window.right, window.bottom + 200};
    // WM_SIZING passes a pointer to the proposed screen rectangle, and the receiver corrects it in
    // place. With the bottom edge dragged, the correction must fall on the bottom and leave the
    // top alone.
    frame->SendMessage(WM_SIZING, WMSZ_BOTTOM, reinterpret_cast<LPARAM>(&proposed));
    EXPECT_EQ(proposed.top, window.top);
    // The 200 added pixels are gone: what remains is the insets, one pixel for each of the 30
    // picture rows, and the port's top strip.
    EXPECT_EQ(proposed.bottom - proposed.top, (window.Height() - client.Height()) + 30 + port->m_nTopStrip);
    // With a fixed window size the view changes nothing.
    view->m_nWindowSizeFixed = 1;
    RECT kept{window.left, window.top, window.right, window.bottom + 200};
    frame->SendMessage(WM_SIZING, WMSZ_BOTTOM, reinterpret_cast<LPARAM>(&kept));
    EXPECT_EQ(kept.bottom, window.bottom + 200);
}

TEST(ViewFrame, ADragKeepsTheFrameReachableInsideTheClientArea)
{
    const RECT client{0, 0, 800, 600};
    // The rectangle is shifted as a whole. A top of 590 exceeds 600 - 20, so it moves up by 10 and
    // the bottom goes from 790 to 780, which may still hang below the client area. A right edge of
    // -100 is short of 20, so both sides move by 120 and the left goes from -400 to -280.
    struct Case {
        RECT proposed;
        RECT kept;
    } cases[] = {
        {{100, 100, 400, 300}, {100, 100, 400, 300}},   // inside: untouched
        {{100, 590, 400, 790}, {100, 580, 400, 780}},   // top below B - 20
        {{100, -50, 400, 150}, {100, 0, 400, 200}},     // top above T
        {{-400, 100, -100, 300}, {-280, 100, 20, 300}}, // right edge left of L + 20
        {{790, 100, 1090, 300}, {780, 100, 1080, 300}}, // left edge right of R - 20
        // Wider than the client and dragged left: the left-edge rule wins.
        {{-1200, 100, 10, 300}, {-1190, 100, 20, 300}},
        {{-100, 100, 2000, 300}, {-100, 100, 2000, 300}},
    };
    for (const Case& c : cases) {
        RECT r = c.proposed;
        lw::KeepFrameRectInClient(client, &r);
        EXPECT_EQ(r.left, c.kept.left) << c.proposed.left << "," << c.proposed.top;
        EXPECT_EQ(r.top, c.kept.top) << c.proposed.left << "," << c.proposed.top;
        // Width and height are compared with the proposal, since a drag may shift the frame but
        // must not resize it.
        EXPECT_EQ(r.right - r.left, c.proposed.right - c.proposed.left);
        EXPECT_EQ(r.bottom - r.top, c.proposed.bottom - c.proposed.top);
    }
    // A frame twice the client's width stays with at most R - 20 on the left, L + 20 on the right.
    RECT wide{-2000, 10, -400, 100};
    // The right edge at -400 needs a shift of 420 to reach 20, which puts the left edge at -1580:
    // both limits hold at once.
    lw::KeepFrameRectInClient(client, &wide);
    EXPECT_LE(wide.left, 780);
    EXPECT_GE(wide.right, 20);
}

// A main frame that counts what the child frames tell it.
struct CountingMain : CMDIFrameWnd {
    // Registering the same string gives the same number throughout a Windows session, so this
    // matches the message the child frames register under that name.
    UINT darkWindow = ::RegisterWindowMessageA("NotifyDarkWindow");
    int darkWindowCount = 0;
    int sizeCount = 0;
    LPARAM lastSize = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == darkWindow)
            ++darkWindowCount;
        if (message == lw::mainwnd::kRedrawProgress) {
            ++sizeCount;
            lastSize = lParam;
        }
        // Counted messages go on to the base class as well, so the main frame behaves as it would
        // without the counters.
        return CMDIFrameWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(ViewFrame, TheMainWindowHearsOfEveryPlacementChangeAndKeepsItsMenu)
{
    // MFC allows one application object per process, so one is made only when none exists.
    // Declared first, it outlives the document and the context below.
    std::unique_ptr<CWinApp> app;
    if (!AfxGetApp())
        app = std::make_unique<CWinApp>("QzViewFrame");
    auto* main = new CountingMain;
    main->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1000, 800));
    // Set before the child frame is built, so that notices of its construction can already find
    // the main window.
    AfxGetApp()->m_pMainWnd = main;
    HMENU menu = ::CreateMenu();
    ::AppendMenuA(menu, MF_STRING, 100, "&Own");
    ::SetMenu(main->m_hWnd, menu);
    DocPtr doc = MakeDoc(ptByte, {8, 1, 40, 30});
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CLumwiseView);
    context.m_pCurrentDoc = doc.get();
    auto* frame = new CChildFrame;
    frame->Create(nullptr, "image", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CRect(10, 10, 310, 260),
                  main, &context);
    frame->InitialUpdateFrame(doc.get(), TRUE);
    // A posted message arrives only when the queue is pumped; without this the count could still
    // be 0 here and rise later, in the middle of the comparison.
    lw::test::PumpUntil(lw::test::Settled()); // the posted notice of the construction
    const int afterCreate = main->darkWindowCount;
    EXPECT_GE(afterCreate, 1);
    const int sizes = main->sizeCount;
    // SWP_NOMOVE makes the two zeros meaningless: only the size changes. No messages are pumped
    // before the checks, so both notices must arrive during this call.
    frame->SetWindowPos(nullptr, 0, 0, 280, 220, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_GT(main->darkWindowCount, afterCreate);
    EXPECT_GT(main->sizeCount, sizes);
    CRect client;
    frame->GetClientRect(&client);
    EXPECT_EQ(main->lastSize, MAKELPARAM(client.Width(), client.Height()));
    // The framework would show the template's shared menu.
    frame->m_hMenuShared = ::CreateMenu();
    ::AppendMenuA(frame->m_hMenuShared, MF_STRING, 101, "&Shared");
    // The main frame leaves its menu to the active child, so the view frame has to be active for
    // the next call to reach it.
    frame->MDIActivate();
    main->OnUpdateFrameMenu(nullptr);
    EXPECT_EQ(::GetMenu(main->m_hWnd), menu) << "a view frame never replaces the main menu";
    // Without the automation object model a frame has no Window object.
    IDispatch* window = reinterpret_cast<IDispatch*>(1);
    // The pointer starts as a non-null dummy, so the null found afterwards must have been written
    // by the call.
    EXPECT_EQ(frame->GetDispObject(&window), S_OK);
    EXPECT_EQ(window, nullptr);
    // Cleared before the window goes: MFC posts a quit message when the application's main window
    // is destroyed, and the application would keep a dead pointer.
    AfxGetApp()->m_pMainWnd = nullptr;
    ::DestroyMenu(frame->m_hMenuShared);
    // The handle is dropped with the menu, so the frame does not hold a destroyed one while it is
    // taken down.
    frame->m_hMenuShared = nullptr;
    main->DestroyWindow();
}

TEST(ViewFrame, FrozenViewsOnlyActivateOnAPress)
{
    Workbench bench;
    DocPtr a = MakeDoc(ptByte, {8, 1, 40, 30});
    DocPtr b = MakeDoc(ptByte, {8, 1, 40, 30});
    CChildFrame* first = nullptr;
    CChildFrame* second = nullptr;
    ASSERT_NE(OpenInChildFrame(bench, a.get(), &first), nullptr);
    ASSERT_NE(OpenInChildFrame(bench, b.get(), &second), nullptr);
    // The frame opened last is active, so finding the first one active later proves that the press
    // activated it.
    EXPECT_EQ(bench.main->MDIGetActive(), second);
    CRect before;
    first->GetWindowRect(&before);
    // The switch is global, so it is set for this one message and put back before any expectation
    // can fail.
    bLwFrozenViews = 1;
    // A press in the caption, 30 pixels in and 5 down in screen coordinates, would normally begin
    // a move. With frozen views it may only activate, so the rectangle must come out the same.
    first->SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(before.left + 30, before.top + 5));
    bLwFrozenViews = 0;
    EXPECT_EQ(bench.main->MDIGetActive(), first);
    CRect after;
    first->GetWindowRect(&after);
    EXPECT_EQ(after, before);
}

} // namespace
