// Icons: CLwIcon's sizes and drawing place, the icon canvas, the shaded elliptical button face, the
// icon button's states and what it sends its parent (QZ_UI_DUMP=<folder> writes iconbutton.png).

#include "VkIcon.h"

#include "ControlsTestParent.h"

#include "gdi/bitmap.h"
#include "gdi/dc.h"
#include "gdi/draw.h"
#include "gdi/icon.h"
#include "gdi/uidraw.h"
#include "mfc/qt_bridge.h"
#include "mfc/windlg.h"
#include "mfc/winuser.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>
#include <utility>

#include <cstdlib>

namespace
{

// Plain sum of the channels, 0 to 765, without weighting. It only serves to compare two pixels for
// lighter and darker.
int Luma(COLORREF c)
{
    return GetRValue(c) + GetGValue(c) + GetBValue(c);
}

TEST(Icons, ALoadedIconKnowsItsSizeAndDrawsLeftOfTheText)
{
    const HINSTANCE program = nullptr;
    // Id 0 and an id without a resource both leave an empty icon with a null handle.
    CLwIcon none(program, 0);
    EXPECT_EQ(static_cast<HICON>(none), nullptr);
    CLwIcon missing(program, 4711);
    EXPECT_EQ(static_cast<HICON>(missing), nullptr);

    CLwIcon icon(program, 400);
    ASSERT_TRUE(static_cast<HICON>(icon));
    EXPECT_TRUE(icon.m_bOwned);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    // The hotspot of an icon is its centre, so doubling it gives the size: 16 stands for 32.
    EXPECT_EQ(icon.GetSize(),
              CSize(static_cast<int>(info.xHotspot) * 2, static_cast<int>(info.yHotspot) * 2));
    // GetIconInfo hands out new bitmaps that belong to the caller, so each successful call in
    // these tests is followed by two deletions.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    CVkIconDC canvas(16, 16);
    HICON sixteen = canvas.CreateIcon();
    // Built from an existing handle, the object only borrows it. The test made the icon and
    // destroys it further down.
    CLwIcon held(sixteen);
    EXPECT_FALSE(held.m_bOwned);
    EXPECT_EQ(held.GetSize(), CSize(16, 16));
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(GetDC(nullptr), 100, 40);
    HGDIOBJ old = SelectObject(dc, bmp);
    CRect r(0, 0, 100, 40);
    held.DrawState(dc, r);
    // DrawState moves the left edge past the icon, so the caller can draw its text in what remains
    // of the rectangle: 16 pixels of icon and 6 of gap make 22.
    EXPECT_EQ(r.left, 22);
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back in
    // first.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);

    // A copy of an owned icon owns its own copy: both can go.
    CLwIcon copy = icon;
    EXPECT_TRUE(copy.m_bOwned);
    EXPECT_NE(static_cast<HICON>(copy), static_cast<HICON>(icon));
    held.DestroyIcon();
    DestroyIcon(sixteen);

    // A move hands the icon and its ownership over, so the holders of a list can be moved around.
    const HICON copied = copy;
    CLwIcon moved(std::move(copy));
    EXPECT_EQ(static_cast<HICON>(moved), copied);
    EXPECT_TRUE(moved.m_bOwned);
    EXPECT_EQ(static_cast<HICON>(copy), nullptr);
    CLwIcon target;
    target = std::move(moved);
    EXPECT_EQ(static_cast<HICON>(target), copied);
    EXPECT_EQ(target.GetSize(), icon.GetSize());
    EXPECT_EQ(static_cast<HICON>(moved), nullptr);
    EXPECT_FALSE(moved.m_bOwned);
}

TEST(Icons, AFreshCanvasMakesAnAllBlackOpaqueIcon)
{
    CVkIconDC canvas(32, 32);
    EXPECT_EQ(static_cast<HDC>(canvas), canvas.m_hImageDC);
    HICON icon = canvas.CreateIcon();
    ASSERT_TRUE(icon);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    EXPECT_EQ(info.xHotspot, 16u);
    EXPECT_EQ(info.yHotspot, 16u);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, info.hbmColor);
    // The mask drops the top byte. A failed GetPixel returns all ones, which still differs from 0
    // after masking, so a failure cannot pass as black.
    EXPECT_EQ(GetPixel(dc, 3, 3) & 0xFFFFFF, 0u);
    SelectObject(dc, info.hbmMask);
    EXPECT_EQ(GetPixel(dc, 3, 3) & 0xFFFFFF, 0u); // the mask: opaque everywhere
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    // The canvas stays usable and goes back to empty.
    EXPECT_TRUE(canvas.CreateIcon());
    // After the device context is deleted the canvas has nothing to draw from, and CreateIcon
    // returns null.
    EXPECT_EQ(canvas.DeleteDC(), 1);
    EXPECT_EQ(canvas.m_hImageDC, nullptr);
    EXPECT_EQ(canvas.CreateIcon(), nullptr);
}

TEST(Icons, TheShadedButtonFaceHasALightAndADarkRim)
{
    const COLORREF from = RGB(200, 0, 0), to = RGB(0, 0, 200);
    // Both edges use the same colours, so only the light and dark sides of the rim should swap.
    for (UINT edge : {EDGE_RAISED, EDGE_SUNKEN}) {
        CVkIconDC canvas(40, 40);
        RECT r{0, 0, 40, 40};
        ASSERT_TRUE(canvas.Draw3DShadedEllipseButton(&r, from, to, edge, 2.0));
        HDC dc = canvas.m_hImageDC;
        EXPECT_EQ(GetPixel(dc, 0, 0) & 0xFFFFFF, 0u) << "a corner keeps the background";
        EXPECT_EQ(GetPixel(dc, 39, 39) & 0xFFFFFF, 0u);
        COLORREF centre = GetPixel(dc, 20, 20);
        // The centre lies halfway between the two colours: red falls from 200 to 100 while blue
        // rises from 0 to 100.
        EXPECT_EQ(GetRValue(centre), 100);
        EXPECT_EQ(GetBValue(centre), 100);
        // The middle ring at the upper left and at the lower right.
        int upperLeft = Luma(GetPixel(dc, 9, 9)), lowerRight = Luma(GetPixel(dc, 31, 31));
        if (edge == EDGE_RAISED)
            EXPECT_GT(upperLeft, lowerRight);
        else
            EXPECT_LT(upperLeft, lowerRight);
    }
}

} // namespace

// --- The icon button ---

namespace
{

// Pumps first so that queued repaints are done before the picture is taken. RGB32 gives every
// pixel a full alpha value, which makes it comparable with the results of Rgb().
QImage Grab(HWND window)
{
    lw::test::Pump();
    return lw::WidgetOfWindow(window)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// COLORREF keeps red in the lowest byte and QRgb keeps blue there, so the channels are taken apart
// and put together again.
QRgb Rgb(COLORREF c)
{
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

class IconButton : public lw::test::ControlsTest
{
  protected:
    // A button of the parent made an icon button; the program's icon 400 is one pixel of RGB(3, 2, 1).
    HWND Make(CIconButton& button, DWORD style, int width, int height, int id)
    {
        // The window starts as a plain button. DDX_Control then attaches the C++ object to it, as
        // a dialog's data exchange would.
        HWND h = parent.Make("Button", "", style, 10, 10, width, height, id);
        Exchange([&](CDataExchange* dx) { DDX_Control(dx, id, button); });
        return h;
    }
};

TEST_F(IconButton, DrawsItsIconCentredInsideARaisedOrSunkenEdge)
{
    CIconButton button;
    HWND h = Make(button, BS_PUSHBUTTON, 40, 30, 400);
    EXPECT_EQ(button.m_dwIconId, 400u) << "icon id 0 becomes the control id";
    EXPECT_EQ(GetWindowLongA(h, GWL_STYLE) & 0xF, BS_OWNERDRAW);

    const QImage raised = Grab(h);
    // The icon is centred in the 40 by 30 button: (40 - 22) / 2 = 9 and (30 - 22) / 2 = 4, so it
    // covers x 9 to 30 and y 4 to 25. The loops check its corners and the pixels just outside each
    // side.
    ASSERT_EQ(raised.size(), QSize(40, 30));
    // 22 by 22 at (9, 4), in the one colour of the program's icon.
    const QRgb icon = raised.pixel(20, 15);
    for (QPoint p : {QPoint(9, 4), QPoint(30, 25), QPoint(9, 25), QPoint(30, 4)})
        EXPECT_EQ(raised.pixel(p), icon) << p.x() << "," << p.y();
    for (QPoint p : {QPoint(8, 15), QPoint(31, 15), QPoint(20, 3), QPoint(20, 26)})
        EXPECT_NE(raised.pixel(p), icon) << p.x() << "," << p.y();
    EXPECT_EQ(raised.pixel(0, 0), Rgb(GetSysColor(COLOR_3DLIGHT)));
    EXPECT_EQ(raised.pixel(39, 29), Rgb(GetSysColor(COLOR_3DDKSHADOW)));

    // Pressing swaps the light and dark sides of the edge, while the icon's colour at the centre
    // stays the same.
    button.SetState(TRUE);
    const QImage pressed = Grab(h);
    EXPECT_EQ(pressed.pixel(0, 0), Rgb(GetSysColor(COLOR_BTNSHADOW)));
    EXPECT_EQ(pressed.pixel(39, 29), Rgb(GetSysColor(COLOR_BTNHIGHLIGHT)));
    EXPECT_EQ(pressed.pixel(20, 15), icon);
    button.SetState(FALSE);
    EXPECT_EQ(Grab(h).pixel(0, 0), Rgb(GetSysColor(COLOR_3DLIGHT)));

    CIconButton bareButton(400, nullptr, CIconButton::kNoEdge);
    // Control id 401 differs from icon id 400 on purpose: an icon id given to the constructor is
    // not replaced by the control's id.
    const QImage bare = Grab(Make(bareButton, BS_PUSHBUTTON, 40, 30, 401));
    EXPECT_EQ(bare.pixel(0, 0), bare.pixel(4, 15)) << "no edge: the corner is background";
    EXPECT_EQ(bare.pixel(20, 15), icon);

    if (const char* dump = std::getenv("QZ_UI_DUMP")) {
        // Three pictures, each 40 wide and 5 apart, fill the 130 pixels; the saved file is
        // enlarged four times.
        QImage all(130, 30, QImage::Format_RGB32);
        all.fill(Qt::white);
        QPainter painter(&all);
        painter.drawImage(0, 0, raised);
        painter.drawImage(45, 0, pressed);
        painter.drawImage(90, 0, bare);
        painter.end();
        EXPECT_TRUE(all.scaled(520, 120).save(QString::fromUtf8(dump) + "/iconbutton.png"));
    }
}

TEST_F(IconButton, AClickReachesTheParentAsTheButtonsCommand)
{
    CIconButton button(400, nullptr, 0);
    HWND h = Make(button, BS_PUSHBUTTON, 40, 30, 77);
    EXPECT_EQ(button.m_dwIconId, 400u);
    // Press and release both fall inside the button, which makes a click. The parent then has to
    // hear exactly one command, carrying the control id 77 and not the icon id.
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 15));
    SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(20, 15));
    ASSERT_EQ(parent.commands.size(), 1u);
    EXPECT_EQ(parent.commands[0].id, 77u);
    EXPECT_EQ(parent.commands[0].code, CN_COMMAND);
}

TEST_F(IconButton, WithBsIconItIsTheSystemsButtonWithAnIconOfItsWidth)
{
    const struct {
        int width;
        DWORD side;
    } cases[] = {{20, 16}, {40, 32}, {100, 48}};
    for (const auto& c : cases) {
        // Icon id 0 falls back on the control id, here a system icon. The loaded size follows the
        // button's width: 20 gives 16, 40 gives 32 and 100 gives 48.
        CIconButton button(0, nullptr, 0);
        HWND h = Make(button, BS_PUSHBUTTON | BS_ICON, c.width, 30, 32516); // IDI_INFORMATION
        EXPECT_NE(GetWindowLongA(h, GWL_STYLE) & 0xF, BS_OWNERDRAW);
        auto image = reinterpret_cast<HICON>(SendMessageA(h, BM_GETIMAGE, IMAGE_ICON, 0));
        ASSERT_TRUE(image) << c.width;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(image, &info));
        EXPECT_EQ(info.xHotspot * 2, c.side) << c.width;
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        // Destroyed in each round, as the next button uses the same parent, place and id.
        button.DestroyWindow();
    }
}

TEST_F(IconButton, TheSystemsSharedIconOutlivesTheButton)
{
    {
        CIconButton button(400, nullptr, 0);
        // The icon is loaded by the constructor, so no window is needed. The inner scope runs the
        // destructor before the icon is looked up again.
        ASSERT_TRUE(button.m_hIcon);
    }
    HICON shared = LoadIconA(nullptr, MAKEINTRESOURCEA(400));
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(shared, &info)) << "the button must not destroy a shared icon";
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

} // namespace
