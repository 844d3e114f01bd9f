// The MDI client's grey background with its pictures, and the frame of floating bars: kept on the
// monitors, not dragged while tools are frozen, its bars told when it shows.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "MainFrm.h"
#include "MdiClient.h"
#include "ProgramTestUtil.h"
#include "UserCommands.h"

#include "LwControlBar.h"
#include "LwToolBar.h"
#include "TempDir.h"
#include "VkPath.h"

#include "gdi/dib.h"
#include "mfc/CWinApp.h"
#include "mfc/appservices.h"
#include "mfc/qt_bridge.h"

#include <QImage>
#include <QWidget>

#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

// A 24-bit picture of one colour.
void WriteBmp(const std::string& path, LONG width, LONG height, COLORREF colour)
{
    // ASSERT in a void helper leaves only the helper, so a picture that could not be made shows as
    // a recorded failure while the calling test runs on.
    HDIB dib = CreateDIB(width, height, 24);
    ASSERT_NE(dib, nullptr);
    BITMAPINFO* info = DIBLock(dib);
    BYTE* bits = DibData(info);
    // Rows of a DIB are padded to a multiple of 4 bytes. A width of 40 gives 120 bytes and needs
    // no padding; a width of 2 gives 6 and is rounded up to 8.
    const LONG stride = ((width * 3 + 3) / 4) * 4;
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
            BYTE* p = bits + y * stride + x * 3;
            // A 24-bit DIB stores blue first. The row order does not matter here, since every row
            // has the same colour.
            p[0] = GetBValue(colour);
            p[1] = GetGValue(colour);
            p[2] = GetRValue(colour);
        }
    DIBUnlock(dib);
    ASSERT_EQ(SaveDIB(dib, path.c_str()), 0);
    DestroyDIB(dib);
}

// Returns a null image when no Qt widget belongs to the window, so callers check isNull() before
// reading pixels. The repaint is forced first, to have the current pictures and size in the grab.
QImage ClientPicture(HWND client)
{
    QWidget* widget = lw::WidgetOfWindow(client);
    if (!widget)
        return {};
    ::RedrawWindow(client, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    // The client area without the window's edge.
    POINT origin{0, 0};
    ::ClientToScreen(client, &origin);
    RECT window{}, area{};
    ::GetWindowRect(client, &window);
    ::GetClientRect(client, &area);
    // grab() takes the whole widget with its edge. The distance from the window's corner to the
    // client's origin is the edge's thickness, and cutting there makes pixel (0, 0) the first
    // client pixel.
    return widget->grab().toImage().copy(origin.x - window.left, origin.y - window.top, area.right,
                                         area.bottom);
}

// COLORREF keeps red in its lowest byte, QRgb keeps blue there and adds an opaque alpha. RGB(200,
// 30, 30) is 0x001E1EC8 as a COLORREF and becomes 0xFFC81E1E.
QRgb Rgb(COLORREF c)
{
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

class MdiClientTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzMdiClient"};
    CMainFrame* frame = nullptr;
    lw::test::TempDir folder;

    void SetUp() override
    {
        // The pictures and the bars' flags are static and outlive a frame, so they are reset on
        // both sides of each test. Pictures left by one test would otherwise break the plain grey
        // expected by another.
        CMdiClientWnd::ForgetPictures();
        CLwControlBar::g_bFrozenTools = 0;
        CLwControlBar::g_bStateChanged = 0;
        frame = new CMainFrame;
        ASSERT_TRUE(
            frame->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 640, 480)));
        app.m_pMainWnd = frame;
    }
    void TearDown() override
    {
        CMdiClientWnd::ForgetPictures();
        CLwControlBar::g_bFrozenTools = 0;
        // In MFC, destroying the application's main window posts a quit message, so the pointer is
        // cleared before the frame goes.
        app.m_pMainWnd = nullptr;
        if (::IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
        qz::ClearUserMessageMap();
    }
};

// A bar that counts the messages of its floating frame's showing.
class CShowCountingBar : public CLwToolBar
{
  public:
    int shown = 0;
    int hidden = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // wParam tells the two cases apart: nonzero counts as shown, zero as hidden. The message
        // still goes on to the base class, so counting does not change how the bar behaves.
        if (message == qz::kFloatingShownMessage)
            ++(wParam ? shown : hidden);
        return CLwToolBar::WindowProc(message, wParam, lParam);
    }
};

} // namespace

TEST(MdiClientPlaces, TheBackgroundIsAnchoredAtTheBottomRight)
{
    const RECT client{0, 0, 400, 300};
    const struct {
        // The origin is the client's size less the picture's: 400 - 100 = 300 and 300 - 50 = 250.
        // A picture larger than the client gets a negative origin, 400 - 600 = -200, which pushes
        // its left and top parts out of view.
        LONG w, h;
        POINT at;
    } cases[] = {{100, 50, {300, 250}}, {400, 300, {0, 0}}, {600, 500, {-200, -200}}};
    for (const auto& c : cases) {
        const POINT at = qz::BackgroundOrigin(client, c.w, c.h);
        EXPECT_EQ(at.x, c.at.x) << c.w;
        EXPECT_EQ(at.y, c.at.y) << c.h;
    }
}

TEST_F(MdiClientTest, WithoutPicturesTheClientIsPlainGrey)
{
    ASSERT_NE(frame->m_hWndMDIClient, nullptr);
    // The permanent handle map leads to the frame's own member, which shows that creating the
    // frame has already subclassed the client.
    EXPECT_EQ(CWnd::FromHandlePermanent(frame->m_hWndMDIClient), &frame->m_wndMdiClient);
    const QImage image = ClientPicture(frame->m_hWndMDIClient);
    ASSERT_FALSE(image.isNull());
    // Besides the corners and the middle, (30, 30) is tested because a logo would cover that
    // point; the next test finds one from (26, 26) on.
    for (QPoint p : {QPoint(1, 1), QPoint(image.width() / 2, image.height() / 2),
                     QPoint(image.width() - 2, image.height() - 2), QPoint(30, 30)})
        EXPECT_EQ(image.pixel(p), Rgb(qz::kClientGrey)) << p.x() << "," << p.y();
}

TEST_F(MdiClientTest, ThePicturesFollowTheCornersAndALargeOneIsCutAtTheLeftAndTop)
{
    const COLORREF red = RGB(200, 30, 30), blue = RGB(20, 40, 220);
    // 2000 pixels are wider than any client of this 640 pixel frame, while 60 rows leave grey
    // above the picture.
    WriteBmp(folder.path() + "/background.bmp", 2000, 60, red);
    WriteBmp(folder.path() + "/logo.bmp", 40, 20, blue);
    // Not a picture at all: ignored when it stands in for one.
    lw::test::TempDir other;
    // The 19 bytes begin with the bitmap signature and fill the 14-byte file header, but end
    // inside the info header that must follow.
    FILE* f = std::fopen((other.path() + "/logo.bmp").c_str(), "wb");
    std::fputs("BM but nothing more", f);
    std::fclose(f);

    CMdiClientWnd& client = frame->m_wndMdiClient;
    // The client is already subclassed by the frame, so it is released before it is attached again
    // with another picture folder.
    client.UnsubclassWindow();
    ASSERT_TRUE(client.SubclassClient(frame->m_hWndMDIClient, folder.path().c_str()));
    EXPECT_TRUE(CMdiClientWnd::HasBackground());
    EXPECT_TRUE(CMdiClientWnd::HasLogo());
    QImage image = ClientPicture(frame->m_hWndMDIClient);
    ASSERT_FALSE(image.isNull());
    const int w = image.width(), h = image.height();
    EXPECT_EQ(image.pixel(w - 1, h - 1), Rgb(red));
    EXPECT_EQ(image.pixel(0, h - 1), Rgb(red)); // wider than the client: cut at the left
    // The picture's 60 rows run from h - 60 to h - 1, so h - 61 is the first grey row above it.
    EXPECT_EQ(image.pixel(w - 1, h - 61), Rgb(qz::kClientGrey));
    // The logo's 40 x 20 pixels start at (26, 26) and therefore end at (65, 45). Both of these
    // corners are blue, and the points one step further out diagonally are grey.
    EXPECT_EQ(image.pixel(26, 26), Rgb(blue));
    EXPECT_EQ(image.pixel(65, 45), Rgb(blue));
    EXPECT_EQ(image.pixel(25, 25), Rgb(qz::kClientGrey));
    EXPECT_EQ(image.pixel(66, 46), Rgb(qz::kClientGrey));
    image.save(QString::fromStdString(qz::test::PictureFolder() + "/mdi_client_pictures.png"));

    // After a size change the background is at the new corner.
    frame->SetWindowPos(nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
    image = ClientPicture(frame->m_hWndMDIClient);
    EXPECT_EQ(image.pixel(image.width() - 1, image.height() - 1), Rgb(red));
    EXPECT_EQ(image.pixel(image.width() - 1, image.height() - 61), Rgb(qz::kClientGrey));

    // A broken picture file leaves the one read before.
    client.UnsubclassWindow();
    // This folder has no background and only the broken logo, so HasLogo() can hold only through
    // the static picture from the first folder.
    ASSERT_TRUE(client.SubclassClient(frame->m_hWndMDIClient, other.path().c_str()));
    EXPECT_TRUE(CMdiClientWnd::HasLogo());
}

TEST_F(MdiClientTest, FloatingBarsGetTheProgramsFrameWhichStaysOnTheMonitorsAndFreezes)
{
    auto* bar = new CShowCountingBar;
    // The bar deletes itself once its window is destroyed, so the test must not delete it.
    bar->m_bAutoDelete = TRUE;
    ASSERT_TRUE(bar->Create("Floating Bar", nullptr, 0, WS_CHILD | WS_VISIBLE | CBRS_TOP));
    // Docking is enabled before the bar is floated, because in MFC this call gives the bar its
    // dock context.
    bar->EnableDocking(CBRS_ALIGN_ANY);
    frame->FloatControlBar(bar, CPoint(120, 140));
    ASSERT_TRUE(bar->IsFloating());
    // A floating bar sits in a dock bar, and that one in the mini frame. The cast below fails if
    // the frame is not the program's own class.
    CWnd* mini = bar->m_pDockBar->GetParent();
    auto* floating = dynamic_cast<CLwMinDockFrameWnd*>(mini);
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(floating->FirstBar(), static_cast<CLwControlBar*>(bar));

    // Shown and hidden: the bar hears of it.
    floating->ShowWindow(SW_HIDE);
    floating->ShowWindow(SW_SHOWNA);
    // At least one, not exactly one: floating the bar may already have sent such messages.
    EXPECT_GE(bar->shown, 1);
    EXPECT_GE(bar->hidden, 1);

    // Moved off every monitor: back on.
    floating->SetWindowPos(nullptr, -5000, -4000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    CRect r;
    floating->GetWindowRect(&r);
    const CRect screen(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    CRect inside;
    // IntersectRect returns FALSE for an empty overlap, so this asks only that some part of the
    // frame is on the screen.
    EXPECT_TRUE(inside.IntersectRect(&r, &screen)) << r.left << "," << r.top;

    // Frozen: a press on the caption does not move it.
    CLwControlBar::g_bFrozenTools = 1;
    const CRect before = r;
    // For non-client messages the position is in screen coordinates, as GetWindowRect gives it. No
    // button release is posted here, so the call has to return without entering a drag loop.
    floating->SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(r.left + 10, r.top + 5));
    floating->GetWindowRect(&r);
    EXPECT_EQ(r, before);

    // Dragged by its caption far off the screen: it stays on.
    CLwControlBar::g_bFrozenTools = 0;
    floating->SetWindowPos(nullptr, 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const CRect caption = [&] {
        // CaptionRect is in client coordinates, while the cursor and the press need screen
        // coordinates.
        CRect c = floating->CaptionRect();
        floating->ClientToScreen(&c);
        return c;
    }();
    const CPoint grip(caption.left + 4, caption.CenterPoint().y);
    ::SetCursorPos(grip.x, grip.y);
    // Counts the timer's ticks. The first finds 0 and moves the mouse; the second raises it to 2
    // and releases the button; later ticks only count.
    int step = 0;
    QTimer timer; // runs inside the loop that the press starts
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (step++ == 0) {
            ::SetCursorPos(grip.x - 5000, grip.y - 4000);
            // The new place is given by the cursor position set above; the message's own
            // coordinates are 0.
            floating->PostMessage(WM_MOUSEMOVE, MK_LBUTTON, 0);
        } else if (step == 2) {
            floating->PostMessage(WM_LBUTTONUP, 0, 0);
        }
    });
    timer.start(1);
    // Does not return before the drag has ended, so the move and the release must come from the
    // timer.
    floating->SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(grip.x, grip.y));
    timer.stop();
    floating->GetWindowRect(&r);
    // Fewer than two ticks would mean that the press returned without a drag, and the position
    // check below would prove nothing.
    EXPECT_GE(step, 2) << "the caption's drag ran";
    EXPECT_TRUE(inside.IntersectRect(&r, &screen)) << r.left << "," << r.top;
    EXPECT_EQ(::GetCapture(), nullptr);

    // Dragged partly off its monitor (most of it still shows): moved back on whole.
    MONITORINFO monitor{};
    // GetMonitorInfo needs the structure's size filled in before the call.
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(::GetMonitorInfoA(::MonitorFromWindow(floating->m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor));
    const CRect work(monitor.rcWork);
    // The offset is counted from the start at 300. With a work area from 0 and a frame 200 wide it
    // is 0 - 100 - 300 = -400, which would put the left edge at -100, half the frame outside.
    for (const bool leftward : {true, false}) {
        floating->SetWindowPos(nullptr, 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Half of it beyond the left or the bottom edge.
        const CPoint by = leftward ? CPoint(work.left - r.Width() / 2 - 300, 0)
                                   : CPoint(0, work.bottom - r.Height() / 2 - 300);
        CRect c = floating->CaptionRect();
        floating->ClientToScreen(&c);
        const CPoint at(c.left + 4, c.CenterPoint().y);
        ::SetCursorPos(at.x, at.y);
        // The counter is shared with the first drag, so it starts again for each direction.
        step = 0;
        QTimer drag;
        QObject::connect(&drag, &QTimer::timeout, [&] {
            if (step++ == 0) {
                ::SetCursorPos(at.x + by.x, at.y + by.y);
                floating->PostMessage(WM_MOUSEMOVE, MK_LBUTTON, 0);
            } else if (step == 2) {
                floating->PostMessage(WM_LBUTTONUP, 0, 0);
            }
        });
        drag.start(1);
        floating->SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
        // The handler refers to locals of this pass, so the timer stops before they go.
        drag.stop();
        CRect now;
        floating->GetWindowRect(&now);
        EXPECT_GE(step, 2) << "the caption's drag ran";
        // All four edges are compared, since a mere overlap would also hold for a frame left half
        // outside.
        EXPECT_GE(now.left, work.left) << now.left << "," << now.top;
        EXPECT_GE(now.top, work.top) << now.left << "," << now.top;
        EXPECT_LE(now.right, work.right) << now.left << "," << now.top;
        EXPECT_LE(now.bottom, work.bottom) << now.left << "," << now.top;
    }

    // Closing through the system menu marks the layout as changed.
    CLwControlBar::g_bStateChanged = 0;
    floating->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(CLwControlBar::g_bStateChanged);
}
