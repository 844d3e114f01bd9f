// The shaded button: reproducible faces, the patterns' shapes, check-box and radio behaviour.

#include "ShadeButton.h"

#include "ControlsTestParent.h"

#include "gdi/bitmap.h"
#include "gdi/dc.h"
#include "gdi/uidraw.h"
#include "win32/format.h"

#include <cstring>

namespace
{

// Creates buttons on the test parent, binds them to CxShadeButton objects and captures what they
// produce, either as the bytes of a face or as the pixels that DrawItem paints. The tests compare
// two captures or send window messages and watch the tick state and the parent's commands.
class ShadeButtonWindow : public lw::test::ControlsTest
{
  protected:
    void Build(CxShadeButton& button, DWORD style, int id = 401, int w = 120, int h = 30)
    {
        // The id also sets the place: each id above 401 moves the button down by 34 pixels, so 402
        // sits at y = 44 and buttons 30 high do not overlap.
        parent.Make("Button", "Shade", style, 10, 10 + (id - 401) * 34, w, h, id);
        Exchange([&](CDataExchange* dx) { DDX_Control(dx, id, button); });
    }
    std::vector<BYTE> Face(const CxDib& dib)
    {
        const BYTE* bits = dib.GetBits();
        // Copies the bytes, so the saved face stays as it was when a later SetShade replaces the
        // button's own.
        return std::vector<BYTE>(bits, bits + dib.GetLineWidth() * dib.GetHeight());
    }
    // The button drawn into a 32-bit bitmap through its DrawItem.
    std::vector<DWORD> Drawn(CxShadeButton& button, UINT state)
    {
        CRect rect;
        button.GetClientRect(&rect);
        // The negative height asks for a top-down bitmap, so the first pixel in memory is the top
        // left one.
        BITMAPINFO info = lw::Dib32Info(rect.Width(), -rect.Height());
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(dc, bitmap);
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = state;
        dis.hwndItem = button.m_hWnd;
        dis.hDC = dc;
        dis.rcItem = rect;
        button.DrawItem(&dis);
        // GDI may batch its drawing calls; they must be finished before the bits are read
        // directly.
        GdiFlush();
        // Copied now, because the memory behind bits goes away with the bitmap.
        std::vector<DWORD> pixels(static_cast<const DWORD*>(bits),
                                  static_cast<const DWORD*>(bits) + rect.Width() * rect.Height());
        // The bitmap must be out of the device context before it can be deleted.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        return pixels;
    }
};

// Adds the shade kind as a test parameter to the button fixture.
class ShadeKinds : public ShadeButtonWindow, public ::testing::WithParamInterface<int>
{
};

TEST_P(ShadeKinds, TheSameSeedGivesTheSameFaceAndPixels)
{
    CxShadeButton button;
    Build(button, BS_PUSHBUTTON);
    lw::SRand(7);
    button.SetShade(static_cast<UINT>(GetParam()), 8, 20, 30, RGB(200, 40, 40));
    const std::vector<BYTE> first = Face(button.NormalFace());
    const std::vector<DWORD> firstPixels = Drawn(button, 0);
    // Making a face draws numbers from a shared generator, so it is seeded again right before each
    // SetShade; otherwise the second face would continue the sequence and differ.
    lw::SRand(7);
    button.SetShade(static_cast<UINT>(GetParam()), 8, 20, 30, RGB(200, 40, 40));
    EXPECT_EQ(Face(button.NormalFace()), first);
    EXPECT_EQ(Drawn(button, 0), firstPixels);
    lw::SRand(8);
    button.SetShade(static_cast<UINT>(GetParam()), 8, 20, 30, RGB(200, 40, 40));
    EXPECT_NE(Face(button.NormalFace()), first) << "the faces come from the generator";
}

// The end of the range is excluded, so the kinds run from 0 to 8.
INSTANTIATE_TEST_SUITE_P(CxShadeButton, ShadeKinds, ::testing::Range(0, 9));

TEST_F(ShadeButtonWindow, AHardBumpHasADarkRightAndALightLeftEdge)
{
    CxShadeButton button;
    Build(button, BS_PUSHBUTTON, 401, 120, 30);
    button.SetShade(CxShadeButton::SHS_HARDBUMP, 8);
    const CxDib& face = button.NormalFace();
    // The middle row of the 30 pixel high face, away from the top and bottom edges; columns 0 and
    // 119 are its outermost pixels.
    const LONG mid = 15;
    EXPECT_LT(face.GetPixelIndex(119, mid), 40);
    EXPECT_GT(face.GetPixelIndex(0, mid), 215);
    EXPECT_GT(face.GetPixelIndex(60, mid), 40) << "the middle is the bump, not an edge";
    EXPECT_LT(face.GetPixelIndex(60, mid), 215);
}

TEST_F(ShadeButtonWindow, ColouringAbove100PercentTintsAs100)
{
    CxShadeButton a, b;
    Build(a, BS_PUSHBUTTON, 401);
    Build(b, BS_PUSHBUTTON, 402);
    a.SetShade(0, 8, 10, 150, RGB(0, 0, 255));
    b.SetShade(0, 8, 10, 100, RGB(0, 0, 255));
    // Samples of the palette are compared, not the pixels: the tint lies in the palette, while the
    // two faces come from different random numbers.
    for (int i : {0, 100, 200}) {
        const RGBQUAD pa = a.NormalFace().GetPaletteIndex(static_cast<BYTE>(i));
        const RGBQUAD pb = b.NormalFace().GetPaletteIndex(static_cast<BYTE>(i));
        EXPECT_EQ(std::memcmp(&pa, &pb, sizeof pa), 0);
    }
}

TEST_F(ShadeButtonWindow, ACheckBoxShowsTheStateIconsAndToggles)
{
    CxShadeButton box;
    Build(box, BS_AUTOCHECKBOX);
    EXPECT_EQ(box.GetKind(), 2);
    EXPECT_EQ(box.GetIcon(), lw::UtilityStateIcon(135));
    EXPECT_TRUE(box.GetStyle() & BS_OWNERDRAW);
    // The key press alone turns the box, without a key release.
    box.SendMessage(WM_KEYDOWN, VK_SPACE, 1);
    EXPECT_EQ(box.SendMessage(BM_GETCHECK), 1);
    box.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 3));
    box.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_NE(Drawn(box, 0), std::vector<DWORD>()) << "draws without a face";
}

// A click sent to a shaded check box or radio button turns it before the parent hears of it, also
// while another window lies over it; a press released off the box leaves it.
TEST_F(ShadeButtonWindow, ASentClickTurnsTheBoxBeforeTheParentHearsOfIt)
{
    struct Case {
        DWORD style;
        bool covered;
    };
    // The uncovered case has to come first, since the cover window is created at the first covered
    // case and then stays over all the buttons.
    const Case cases[] = {{BS_AUTOCHECKBOX, false}, {BS_AUTOCHECKBOX, true}, {BS_AUTORADIOBUTTON, true}};
    CxShadeButton boxes[std::size(cases)];
    // WS_GROUP puts each button in a group of its own, so ticking the radio button does not touch
    // another.
    for (size_t i = 0; i < std::size(cases); ++i)
        Build(boxes[i], cases[i].style | WS_GROUP, 401 + static_cast<int>(i));
    CWnd cover;
    for (size_t i = 0; i < std::size(cases); ++i) {
        CxShadeButton& box = boxes[i];
        if (cases[i].covered && !cover.m_hWnd) {
            ASSERT_TRUE(
                cover.CreateEx(0, nullptr, "Cover", WS_POPUP | WS_VISIBLE, 0, 0, 420, 300, nullptr, nullptr));
        }
        CRect r;
        box.GetWindowRect(&r);
        // Checks the setup itself: the window found at the middle of the button must be another
        // one exactly when the case says covered.
        ASSERT_EQ(::WindowFromPoint(r.CenterPoint()) != box.m_hWnd, cases[i].covered) << i;
        int seen = -1;
        // Reads the tick from inside the parent's command handling, so seen becomes 1 only if the
        // box turned before the notification. It stays -1 if no command arrives.
        parent.onCommand = [&](UINT) { seen = static_cast<int>(box.SendMessage(BM_GETCHECK)); };
        box.SendMessage(BM_CLICK);
        EXPECT_EQ(seen, 1) << i;
        EXPECT_EQ(box.SendMessage(BM_GETCHECK), 1) << i;
    }
    // The handler refers to locals of the loop that no longer exist, so it is removed before the
    // next click.
    parent.onCommand = nullptr;
    CxShadeButton& box = boxes[0];
    box.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    // x = 300 is beyond the button's width of 120. The box turns on release, and only on a release
    // over it, so the tick from the loop remains.
    box.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(300, 3));
    EXPECT_EQ(box.SendMessage(BM_GETCHECK), 1) << "released off the box";
    if (cover.m_hWnd)
        cover.DestroyWindow();
}

TEST_F(ShadeButtonWindow, APushButtonIsNeverTicked)
{
    CxShadeButton push;
    Build(push, BS_PUSHBUTTON);
    // The request to tick is ignored for a push button, so the state reads 0 afterwards.
    push.SendMessage(BM_SETCHECK, 1);
    EXPECT_EQ(push.SendMessage(BM_GETCHECK), 0);
}

TEST_F(ShadeButtonWindow, TickingARadioButtonUnticksTheOthersOfItsGroup)
{
    CxShadeButton one, two, three;
    Build(one, BS_AUTORADIOBUTTON | WS_GROUP, 401);
    Build(two, BS_AUTORADIOBUTTON, 402);
    Build(three, BS_AUTORADIOBUTTON, 403);
    one.SendMessage(BM_SETCHECK, 1);
    lw::test::Pump(); // the others hear of it by posted messages
    three.SendMessage(BM_SETCHECK, 1);
    // The tick on button 401 goes only when the posted message is handled, so the test pumps until
    // then.
    lw::test::PumpUntil([&] { return one.SendMessage(BM_GETCHECK) == 0; });
    EXPECT_EQ(one.SendMessage(BM_GETCHECK), 0);
    EXPECT_EQ(three.SendMessage(BM_GETCHECK), 1);
}

TEST_F(ShadeButtonWindow, ActingOnPressSendsTheCommandAtOnce)
{
    CxShadeButton button;
    Build(button, BS_PUSHBUTTON);
    // With flag bit 0 set, the press itself sends the command. No release is awaited, which is why
    // no mouse capture may remain afterwards.
    button.ModifyFlags(0, 1);
    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    ASSERT_EQ(parent.commands.size(), 1u);
    EXPECT_EQ(parent.commands[0].id, 401u);
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(ShadeButtonWindow, AHiddenRadioButtonLeavesItsGroupAlone)
{
    CxShadeButton one, two;
    Build(one, BS_AUTORADIOBUTTON | WS_GROUP, 401);
    Build(two, BS_AUTORADIOBUTTON, 402);
    one.SendMessage(BM_SETCHECK, 1);
    lw::test::Pump();
    // Hidden before it is ticked: a hidden button does not tell its group, so both buttons end up
    // ticked.
    two.ShowWindow(SW_HIDE);
    two.SendMessage(BM_SETCHECK, 1);
    lw::test::Pump();
    EXPECT_EQ(one.SendMessage(BM_GETCHECK), 1);
    EXPECT_EQ(two.SendMessage(BM_GETCHECK), 1);
}

TEST_F(ShadeButtonWindow, PressedThenMovedOffItLooksRaisedAndSendsNoClick)
{
    CxShadeButton button;
    Build(button, BS_PUSHBUTTON);
    CRect r;
    button.GetWindowRect(&r);
    ::SetCursorPos(r.left + 3, r.top + 3);
    // The real cursor is moved along with each message, so the cursor position and the message
    // coordinates agree.
    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_EQ(::GetCapture(), button.m_hWnd);
    EXPECT_TRUE(button.GetState() & BST_PUSHED);
    ::SetCursorPos(r.right + 200, r.bottom + 200);
    // Message coordinates count from the button's corner: for a button of 120 by 30 this is (320,
    // 230), the same spot as the cursor position set in screen coordinates.
    button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.Width() + 200, r.Height() + 200));
    EXPECT_FALSE(button.GetState() & BST_PUSHED) << "raised again off the button";
    ::SetCursorPos(r.left + 3, r.top + 3);
    button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_TRUE(button.GetState() & BST_PUSHED) << "pushed again over it";
    ::SetCursorPos(r.right + 200, r.bottom + 200);
    button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.Width() + 200, r.Height() + 200));
    button.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.Width() + 200, r.Height() + 200));
    // Gives a command that was posted instead of sent the time to arrive before the list is
    // checked.
    lw::test::Pump();
    EXPECT_TRUE(parent.commands.empty());
}

TEST_F(ShadeButtonWindow, ADoubleClickOnACheckBoxTogglesItTwice)
{
    CxShadeButton box;
    Build(box, BS_AUTOCHECKBOX);
    CRect r;
    box.GetWindowRect(&r);
    ::SetCursorPos(r.left + 3, r.top + 3);
    box.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    box.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(box.SendMessage(BM_GETCHECK), 1);
    // Windows reports the second press of a double click as this message in place of
    // WM_LBUTTONDOWN. The box has to treat it as a press, or the tick would stay at 1 instead of
    // returning to 0.
    box.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 3));
    box.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(box.SendMessage(BM_GETCHECK), 0);
}

} // namespace
