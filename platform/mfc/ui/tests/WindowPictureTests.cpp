// Pictures of windows as PNG files: the window with its children, as drawn now.

#include "mfc/CWnd.h"
#include "mfc/appservices.h"
#include "mfc/winuser.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace
{

std::string TempPng(const char* name)
{
    // The names are fixed, so a picture left by an earlier run can still be there when a test
    // starts.
    return (std::filesystem::temp_directory_path() / name).string();
}

} // namespace

TEST(WindowPicture, HoldsTheWindowAndItsChildren)
{
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, nullptr, "picture", WS_POPUP | WS_VISIBLE, 0, 0, 120, 80, nullptr, nullptr));
    CWnd child;
    ASSERT_TRUE(
        child.CreateEx(0, "Button", "Child", WS_CHILD | WS_VISIBLE, 10, 10, 60, 20, top.m_hWnd, nullptr));
    // UpdateWindow carries out the pending paint at once, since the picture shows the window as it
    // is drawn at the moment of the save.
    top.UpdateWindow();
    const std::string path = TempPng("qz-window-picture.png");
    // With the old file gone, the image loaded below can only come from this save. The result is
    // ignored because a missing file is the usual case.
    std::remove(path.c_str());
    ASSERT_TRUE(lw::ui::SaveWindowPng(top.m_hWnd, path.c_str()));
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    // A plain WS_POPUP has no frame, so the picture has exactly the 120 by 80 given to CreateEx.
    EXPECT_EQ(image.width(), 120);
    EXPECT_EQ(image.height(), 80);
    child.DestroyWindow();
    top.DestroyWindow();
    std::remove(path.c_str());
}

// A hidden child stays out of the picture when its parent is shown after it was made.
TEST(WindowPicture, LeavesOutAChildThatIsHidden)
{
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, nullptr, "picture", WS_POPUP, 0, 0, 120, 80, nullptr, nullptr));
    CWnd shown, hidden;
    ASSERT_TRUE(shown.CreateEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 60, 80, top.m_hWnd, nullptr));
    // Without WS_VISIBLE the button is made hidden. It would cover x from 60 to 119, the half that
    // the visible static leaves free.
    ASSERT_TRUE(hidden.CreateEx(0, "Button", "Hidden", WS_CHILD, 60, 0, 60, 80, top.m_hWnd, nullptr));
    top.ShowWindow(SW_SHOW);
    top.UpdateWindow();
    EXPECT_FALSE(::IsWindowVisible(hidden.m_hWnd));
    const std::string path = TempPng("qz-window-picture-hidden.png");
    ASSERT_TRUE(lw::ui::SaveWindowPng(top.m_hWnd, path.c_str()));
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    // The right half is the parent's own background, the same colour in every place.
    const QRgb background = image.pixel(119, 79);
    // The samples run from 62 to 117 across and from 2 to 77 down, five pixels apart, all within
    // the hidden button's rectangle, so a drawn face, edge or text would show up as another
    // colour.
    for (int y = 2; y < 78; y += 5)
        for (int x = 62; x < 118; x += 5)
            ASSERT_EQ(image.pixel(x, y), background) << x << "," << y;
    hidden.DestroyWindow();
    shown.DestroyWindow();
    top.DestroyWindow();
    std::remove(path.c_str());
}

TEST(WindowPicture, RefusesAWindowWithoutAFaceAndAMissingPath)
{
    const std::string path = TempPng("qz-window-picture-none.png");
    EXPECT_FALSE(lw::ui::SaveWindowPng(nullptr, path.c_str()));
    CWnd target;
    // HWND_MESSAGE as the parent makes a message-only window, which has a valid handle but nothing
    // on the screen to draw.
    ASSERT_TRUE(target.CreateEx(0, nullptr, "target", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr));
    EXPECT_FALSE(lw::ui::SaveWindowPng(target.m_hWnd, path.c_str()));
    EXPECT_FALSE(lw::ui::SaveWindowPng(target.m_hWnd, nullptr));
    // A refusal must not leave an empty or partial file behind. The first two calls are the ones
    // that were given this path.
    EXPECT_FALSE(std::filesystem::exists(path));
    target.DestroyWindow();
}
