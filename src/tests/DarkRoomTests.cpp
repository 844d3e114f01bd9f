// Dark-room mode: points in pixels, the brightness kept in 10 .. 90, the scripts' bright rectangles,
// the overlay's holes (and none while a modal dialog disables the frame), the mode staying off
// without a compositing manager, and the options dialog, whose slider reads as its labels say.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "DarkRoom.h"
#include "MainFrm.h"
#include "ProgramTestUtil.h"
#include "UiTestUtil.h"
#include "UserCommands.h"
#include "VkDarkRoomMode.h"
#include "res/resource.h"

#include "VkPath.h"
#include "gdi/dc.h"
#include "mfc/CWinApp.h"
#include "mfc/appservices.h"
#include "win32/appprofile.h"
#include "win32/debug.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Checks the dark-room code from plain arithmetic up to the frame, the overlay window, the options
// dialog and the script object. The arithmetic tests need no window; the others share a fixture
// whose main frame holds the brightness, the bright rectangles and the pointer to the overlay. The
// overlay tests put a layer into that pointer by hand and read its window region back to see where
// the holes are. Tests that run a modal dialog arrange their action with WhenShown first, because
// the call that opens the dialog does not return until it closes. Boxes takes the place of the
// message box for its scope, counting the calls and keeping the last text.
struct Boxes {
    int shown = 0;
    std::string text;
    static int Handle(HWND, const char* text, const char*, UINT, void* context)
    {
        auto* self = static_cast<Boxes*>(context);
        ++self->shown;
        self->text = text;
        return IDOK;
    }
    Boxes() { lw::SetMessageBoxHandler(&Boxes::Handle, this); }
    ~Boxes() { lw::SetMessageBoxHandler(nullptr, nullptr); }
};

class DarkRoomTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzDarkRoom"};
    CMainFrame* frame = nullptr;

    void SetUp() override
    {
        // Allocated with new and not deleted here: a frame window deletes itself when its window
        // is destroyed.
        frame = new CMainFrame;
        ASSERT_TRUE(
            frame->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 640, 480)));
        app.m_pMainWnd = frame;
    }
    void TearDown() override
    {
        // Cleared before the frame goes, so that nothing finds a dying main window through the
        // application.
        app.m_pMainWnd = nullptr;
        if (::IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
        qz::ClearUserMessageMap();
    }
};

} // namespace

TEST(DarkRoomArithmetic, PointsBecomePixelsRoundedHalfUp)
{
    // A point is 1/72 inch, so the result is points * dpi / 72, rounded. At 96 dpi 0.375 gives
    // exactly 0.5 and goes up to 1, while 0.37 gives 0.493 and goes to 0. The negative pair tells
    // half-up from half-away-from-zero: -0.375 gives -0.5, which goes up to 0, and -0.4 gives
    // -0.533, which goes to -1.
    const struct {
        double points;
        int dpi;
        int pixels;
    } cases[] = {{72, 96, 96},    {72, 120, 120}, {72, 72, 72},     {0.375, 96, 1}, {0.37, 96, 0},
                 {-0.375, 96, 0}, {-0.4, 96, -1}, {144.5, 96, 193}, {0, 300, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(qz::PointsToPixels(c.points, c.dpi), c.pixels) << c.points << " at " << c.dpi;
}

TEST(DarkRoomArithmetic, BrightnessIsKeptAsATransparencyFromTenToNinety)
{
    // The brightness is first brought into 10 .. 90 and then taken from 100: 5 becomes 10 and
    // gives 90, 100 becomes 90 and gives 10, and 37 gives 63 unchanged by the limits.
    const struct {
        int brightness, transparency;
    } cases[] = {{5, 90}, {10, 90}, {50, 50}, {90, 10}, {100, 10}, {-3, 90}, {37, 63}};
    for (const auto& c : cases)
        EXPECT_EQ(qz::TransparencyOfBrightness(c.brightness), c.transparency) << c.brightness;
    // A percentage of 255 with the fraction cut off: 50 gives 127.5 and so 127. Rounding would
    // make the three values 128, 230 and 26.
    EXPECT_EQ(qz::OverlayOpacity(50), 127);
    EXPECT_EQ(qz::OverlayOpacity(90), 229);
    EXPECT_EQ(qz::OverlayOpacity(10), 25);
}

TEST(DarkRoomArithmetic, BrightRectanglesReuseFreedSlotsAndRefuseBadIndices)
{
    qz::CCustomBrightRects rects;
    EXPECT_EQ(rects.Add(0, 0, 72, 72, 96, 120), 0);
    EXPECT_EQ(rects.Add(10, 20, 30, 40, 96, 96), 1);
    const qz::CCustomBrightRect& first = rects.Rects()[0];
    EXPECT_EQ(first.pixRight, 96);   // one inch at 96 dpi across
    EXPECT_EQ(first.pixBottom, 120); // and at 120 dpi down
    EXPECT_TRUE(rects.Remove(0));
    EXPECT_FALSE(rects.Remove(0)); // twice: refused
    EXPECT_FALSE(rects.Remove(2));
    EXPECT_FALSE(rects.Remove(-1));
    double l, t, r, b;
    // A freed slot is still in the array, yet it answers like an index that was never given out:
    // Get and Set both refuse it.
    EXPECT_FALSE(rects.Get(0, &l, &t, &r, &b));
    EXPECT_FALSE(rects.Set(0, 1, 2, 3, 4, 96, 96));
    EXPECT_EQ(rects.Add(1, 2, 3, 4, 96, 96), 0); // the freed slot again
    ASSERT_TRUE(rects.Get(0, &l, &t, &r, &b));
    EXPECT_EQ(l, 1);
    EXPECT_EQ(b, 4);
    // Set converts the points again with the resolution it is given, so the pixels follow: 72
    // points at 96 dpi is 96.
    EXPECT_TRUE(rects.Set(1, 72, 72, 144, 144, 96, 96));
    EXPECT_EQ(rects.Rects()[1].pixLeft, 96);
    // Removing an entry must not move the others, since callers hold on to their indices: 1 stayed
    // valid while slot 0 was free.
    EXPECT_EQ(rects.Rects().size(), 2u); // the array never shrinks
}

TEST(DarkRoomArithmetic, TheOverlayRegionHasAHoleForEachRectangleMovedByTheMargin)
{
    const RECT screen{0, 0, 1000, 800};
    // The region runs from -5 to 1015 across and from -5 to 815 down, five pixels past the screen
    // on each side. Each hole is its rectangle moved by the same five: 100 .. 200 becomes 105 ..
    // 205. Right and bottom edges are exclusive, so 204 is still in the hole and 205 is dark. The
    // caller owns the region and deletes it.
    HRGN region = qz::MakeOverlayRegion(screen, {RECT{100, 100, 200, 150}, RECT{900, 700, 1000, 800}});
    const struct {
        int x, y;
        bool dark;
    } cases[] = {
        {-5, -5, true},    {0, 0, true},      {104, 104, true},   {105, 105, false},
        {204, 154, false}, {205, 155, true},  {905, 705, false},  {1004, 804, false},
        {1005, 805, true}, {1014, 814, true}, {1015, 815, false}, // past the overlay
    };
    for (const auto& c : cases)
        EXPECT_EQ(::PtInRegion(region, c.x, c.y) != FALSE, c.dark) << c.x << "," << c.y;
    ::DeleteObject(region);
}

TEST_F(DarkRoomTest, TheBrightnessIsClampedAndStored)
{
    frame->SetDarkRoomBrightness(5);
    // The profile keeps the transparency, not the brightness: 5 is raised to 10 and stored as 90.
    // The key has to be spelled exactly like this to find the value, and the default of 0 lies
    // outside 10 .. 90, so a missing entry cannot pass for a stored one.
    EXPECT_EQ(app.GetProfileInt("Windows", "DarkRoomTransparancy", 0), 90u);
    EXPECT_EQ(frame->GetDarkRoomBrightness(), 10);
    frame->SetDarkRoomBrightness(70);
    EXPECT_EQ(app.GetProfileInt("Windows", "DarkRoomTransparancy", 0), 30u);
    EXPECT_EQ(frame->GetDarkRoomBrightness(), 70);
}

TEST_F(DarkRoomTest, WithoutACompositingManagerTheModeSaysSoOnceAndStaysOff)
{
    // The refusal can be seen only on a display without a compositing manager, so elsewhere the
    // test is skipped rather than failed.
    if (lw::ui::HasCompositingManager())
        GTEST_SKIP() << "this display runs a compositing manager";
    Boxes boxes;
    EXPECT_FALSE(frame->SetDarkRoomModeEnable(TRUE));
    EXPECT_FALSE(frame->GetDarkRoomModeEnable());
    EXPECT_EQ(frame->m_pDarkRoom, nullptr);
    EXPECT_EQ(boxes.shown, 1);
    EXPECT_NE(boxes.text.find("compositing"), std::string::npos) << boxes.text;
    // The second attempt fails just as the first did but shows no further box, so the count stays
    // at 1.
    EXPECT_FALSE(frame->SetDarkRoomModeEnable(TRUE));
    EXPECT_EQ(boxes.shown, 1);
    EXPECT_TRUE(frame->SetDarkRoomModeEnable(FALSE)); // already off
}

TEST_F(DarkRoomTest, TheOverlayCutsTheBrightRectanglesAndCoversAllWhileTheFrameIsDisabled)
{
    auto* layer = new CTransparantLayer(frame);
    // Set by hand and not through SetDarkRoomModeEnable, which refuses without a compositing
    // manager; this way the overlay is tested on such displays too.
    frame->m_pDarkRoom = layer;
    ASSERT_TRUE(layer->Create());
    int dpiX = 96, dpiY = 96;
    HDC dc = ::GetDC(nullptr);
    // The screen's real resolution replaces the 96 above, because the hole is looked for in pixels
    // further down.
    dpiX = ::GetDeviceCaps(dc, LOGPIXELSX);
    dpiY = ::GetDeviceCaps(dc, LOGPIXELSY);
    ::ReleaseDC(nullptr, dc);
    const int index = frame->m_brightRects.Add(72, 72, 144, 144, dpiX, dpiY);
    // The rectangle went straight into the frame's list, so the layer is told here to cut its
    // region anew.
    layer->RefreshHoles();
    // GetWindowRgn copies into a region that must already exist, and answers ERROR when the window
    // has none. The copy does not follow later changes, hence the fresh call after each step.
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(::GetWindowRgn(layer->m_hWnd, region), ERROR);
    const int inch = qz::PointsToPixels(72, dpiX);
    // One pixel inside the hole's corner: at 96 dpi the hole starts at 96 + 5 = 101 and the point
    // is 102.
    EXPECT_FALSE(::PtInRegion(region, inch + 5 + 1, qz::PointsToPixels(72, dpiY) + 5 + 1));
    // At 96 dpi this is 99, two pixels left of the hole. The x alone puts the point outside, so it
    // does not matter that y is taken from the horizontal resolution.
    EXPECT_TRUE(::PtInRegion(region, inch + 3, inch + 3));

    // A modal dialog disables the frame: no holes until it closes.
    frame->EnableWindow(FALSE);
    // Read without pumping any messages: the region has to be changed by the time EnableWindow
    // returns.
    ASSERT_NE(::GetWindowRgn(layer->m_hWnd, region), ERROR);
    EXPECT_TRUE(::PtInRegion(region, inch + 6, qz::PointsToPixels(72, dpiY) + 6));
    frame->EnableWindow(TRUE);
    ASSERT_NE(::GetWindowRgn(layer->m_hWnd, region), ERROR);
    EXPECT_FALSE(::PtInRegion(region, inch + 6, qz::PointsToPixels(72, dpiY) + 6));

    frame->m_brightRects.Remove(index);
    ::DeleteObject(region);
    // Destroying the overlay clears the frame's pointer.
    layer->DestroyWindow();
    EXPECT_EQ(frame->m_pDarkRoom, nullptr);
}

TEST_F(DarkRoomTest, WhileAModalDialogRunsOverTheOverlayTheOverlayHasNoHoles)
{
    auto* layer = new CTransparantLayer(frame);
    frame->m_pDarkRoom = layer;
    ASSERT_TRUE(layer->Create());
    frame->SetActiveWindow();
    // The overlay never becomes the active window a dialog without a parent would be owned by.
    EXPECT_NE(::GetActiveWindow(), layer->m_hWnd);
    int dpiX = 96, dpiY = 96;
    HDC dc = ::GetDC(nullptr);
    dpiX = ::GetDeviceCaps(dc, LOGPIXELSX);
    dpiY = ::GetDeviceCaps(dc, LOGPIXELSY);
    ::ReleaseDC(nullptr, dc);
    const int index = frame->m_brightRects.Add(72, 72, 144, 144, dpiX, dpiY);
    layer->RefreshHoles();
    const int x = qz::PointsToPixels(72, dpiX) + 6, y = qz::PointsToPixels(72, dpiY) + 6;
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    // Each flag starts at the opposite of what is expected, so the test fails if the action below
    // never runs.
    bool frameEnabled = true, hole = true, overlayEnabled = false;
    // Runs inside DoModal, while the dialog is open. The cancel is posted and not sent, so the
    // action finishes before the dialog starts to close.
    lw::uitest::WhenShown("Dark Room Mode Options", [&](HWND dialog) {
        frameEnabled = frame->IsWindowEnabled() != 0;
        overlayEnabled = ::IsWindowEnabled(layer->m_hWnd) != 0;
        // If the region cannot be read, hole stays true and the check after the dialog fails.
        if (::GetWindowRgn(layer->m_hWnd, region) != ERROR)
            hole = !::PtInRegion(region, x, y);
        ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    CTransparantDialog dialog(frame);
    dialog.DoModal();
    EXPECT_FALSE(frameEnabled) << "the modal run disables the frame, not the overlay";
    EXPECT_TRUE(overlayEnabled);
    EXPECT_FALSE(hole) << "no hole while the dialog is open";
    ASSERT_NE(::GetWindowRgn(layer->m_hWnd, region), ERROR);
    EXPECT_FALSE(::PtInRegion(region, x, y)) << "the hole is back";
    frame->m_brightRects.Remove(index);
    ::DeleteObject(region);
    layer->DestroyWindow();
}

TEST_F(DarkRoomTest, TheOptionsDialogShowsTheSliderAndTheSwitch)
{
    CTransparantDialog dialog(frame);
    ASSERT_TRUE(dialog.Create(IDD_DARK_ROOM_OPTIONS, frame));
    dialog.ShowWindow(SW_SHOW);
    // The slider's position is the transparency, so a brightness of 70 stands at 30.
    EXPECT_EQ(::SendMessageA(dialog.GetDlgItem(IDC_DARK_ROOM_SLIDER)->m_hWnd, TBM_GETPOS, 0, 0),
              100 - frame->GetDarkRoomBrightness());
    EXPECT_TRUE(
        lw::ui::SaveWindowPng(dialog.m_hWnd, (qz::test::PictureFolder() + "/dark_room_options.png").c_str()));
    dialog.DestroyWindow();
}

// The percentage of the slider's label nearest to the thumb, as the user reads it off the dialog.
int LabelBesideTheThumb(HWND dialog, HWND slider)
{
    // The slider reports its thumb in its own client coordinates, while GetWindowRect below
    // answers in screen coordinates. The rectangle is therefore mapped to the screen, passed as
    // its two corner points.
    RECT thumb{};
    ::SendMessageA(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    ::MapWindowPoints(slider, nullptr, reinterpret_cast<POINT*>(&thumb), 2);
    const int x = (thumb.left + thumb.right) / 2;
    // -1 means that no label was found; the starting distance is larger than any on a real screen.
    int label = -1, nearest = 1 << 30;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        char text[16] = {};
        ::GetWindowTextA(child, text, sizeof text);
        int percent = 0;
        // The count from sscanf covers the number alone, so "50" would pass as well as "50%"; the
        // search for the sign rules out plain numbers.
        if (std::sscanf(text, "%d%%", &percent) != 1 || !std::strchr(text, '%'))
            continue;
        RECT r{};
        ::GetWindowRect(child, &r);
        // Compares horizontal centres only. On a tie the first child found is kept.
        if (const int d = std::abs((r.left + r.right) / 2 - x); d < nearest) {
            nearest = d;
            label = percent;
        }
    }
    return label;
}

// The thumb moved to each end of the slider with the keyboard: the brightness kept, the stored
// transparency and the recorded statement are the label's beside the thumb.
TEST_F(DarkRoomTest, TheSliderKeepsTheBrightnessItsLabelsReadAtTheThumb)
{
    lw::test::Recorder recorder;
    ASSERT_EQ(recorder.made, S_OK);
    for (int key : {Qt::Key_End, Qt::Key_Home}) {
        SCOPED_TRACE(key == Qt::Key_End ? "End" : "Home");
        // Starting each round from the middle makes either end a real change, and keeps the second
        // round from starting where the first one stopped.
        frame->SetDarkRoomBrightness(50);
        // Cleared after the brightness is set, so that the lines counted below come from the
        // dialog alone.
        recorder.Clear();
        int label = -1, shown = -1;
        lw::uitest::WhenShown("Dark Room Mode Options", [&](HWND dialog) {
            HWND slider = ::GetDlgItem(dialog, IDC_DARK_ROOM_SLIDER);
            ::SetFocus(slider);
            if (QWidget* widget = lw::WidgetOfWindow(::GetFocus())) {
                // The key goes to the widget that has the focus after SetFocus, as a press and a
                // release like a real keystroke.
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QCoreApplication::sendEvent(widget, &press);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
                QCoreApplication::sendEvent(widget, &release);
            }
            label = LabelBesideTheThumb(dialog, slider);
            // Read while the dialog is still open: the brightness follows the thumb at once and
            // does not wait for OK.
            shown = frame->GetDarkRoomBrightness();
            ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        // Sent, so it returns once the dialog has closed; the locals captured above are alive for
        // the whole run.
        frame->SendMessage(WM_COMMAND, ID_DARK_ROOM_OPTIONS, 0);
        ASSERT_NE(label, -1) << "no label beside the thumb";
        EXPECT_EQ(shown, label) << "the brightness while the dialog shows";
        EXPECT_EQ(frame->GetDarkRoomBrightness(), label);
        EXPECT_EQ(app.GetProfileInt("Windows", "DarkRoomTransparancy", 0), UINT(100 - label));
        const std::vector<std::string> lines = recorder.Lines();
        // Exactly one statement for the dialog, although the brightness had already changed before
        // OK.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "DarkRoomMode.Brightness = " + std::to_string(label) + "\r");
    }
}

TEST_F(DarkRoomTest, TheScriptObjectReachesTheFrameAndRefusesBadRectangles)
{
    CComPtr<IDarkRoomMode> mode;
    CVkDarkRoomMode* object = CVkDarkRoomMode::CreateInstance();
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->QueryInterface(IID_IDarkRoomMode, reinterpret_cast<void**>(&mode)), S_OK);

    LONG index = -1;
    ASSERT_EQ(mode->AddBrightRect(72, 72, 144, 144, &index), S_OK);
    EXPECT_EQ(index, 0);
    double l = 0, t = 0, r = 0, b = 0;
    ASSERT_EQ(mode->GetBrightRect(index, &l, &t, &r, &b), S_OK);
    EXPECT_EQ(r, 144);
    EXPECT_EQ(mode->SetBrightRect(index, 0, 0, 10, 10), S_OK);
    EXPECT_EQ(mode->RemoveBrightRect(index), S_OK);
    // An index that is no longer in use comes back to the script as E_INVALIDARG, the same answer
    // as for 7, which was never given out.
    EXPECT_EQ(mode->RemoveBrightRect(index), E_INVALIDARG);
    EXPECT_EQ(mode->GetBrightRect(index, &l, &t, &r, &b), E_INVALIDARG);
    EXPECT_EQ(mode->SetBrightRect(7, 0, 0, 1, 1), E_INVALIDARG);

    // A brightness out of range is not an error for a script: 5 succeeds and reads back as 10.
    ASSERT_EQ(mode->put_Brightness(5), S_OK);
    LONG brightness = 0;
    ASSERT_EQ(mode->get_Brightness(&brightness), S_OK);
    EXPECT_EQ(brightness, 10);
    VARIANT_BOOL on = VARIANT_TRUE;
    ASSERT_EQ(mode->get_Enable(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);

    // Late-bound, as a macro calls it.
    DISPID dispid = 0;
    CComBSTR text("AddBrightRect");
    LPOLESTR name = text;
    EXPECT_EQ(mode->GetIDsOfNames(IID_NULL, &name, 1, 0, &dispid), S_OK);
    // Late-bound callers may keep the number they looked up, so it has to stay the same for this
    // method.
    EXPECT_EQ(dispid, 3);

    // Without a main frame.
    app.m_pMainWnd = nullptr;
    // The object looks for the frame at each call, so one created earlier fails cleanly once the
    // main window is gone.
    EXPECT_EQ(mode->get_Brightness(&brightness), E_UNEXPECTED);
    EXPECT_EQ(mode->AddBrightRect(0, 0, 1, 1, &index), E_UNEXPECTED);
    app.m_pMainWnd = frame;
}
