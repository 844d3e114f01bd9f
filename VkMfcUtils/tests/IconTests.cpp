// Icons: CLwIcon's sizes and drawing place, the icon canvas, the shaded elliptical button face.

#include "VkIcon.h"

#include "gdi/bitmap.h"
#include "gdi/dc.h"
#include "gdi/draw.h"
#include "gdi/icon.h"
#include "gdi/uidraw.h"
#include "mfc/winuser.h"

#include <gtest/gtest.h>

namespace
{

int Luma(COLORREF c)
{
    return GetRValue(c) + GetGValue(c) + GetBValue(c);
}

TEST(Icons, ALoadedIconKnowsItsSizeAndDrawsLeftOfTheText)
{
    const HINSTANCE program = nullptr;
    CLwIcon none(program, 0);
    EXPECT_EQ(static_cast<HICON>(none), nullptr);
    CLwIcon missing(program, 4711);
    EXPECT_EQ(static_cast<HICON>(missing), nullptr);

    CLwIcon icon(program, 400);
    ASSERT_TRUE(static_cast<HICON>(icon));
    EXPECT_TRUE(icon.m_bOwned);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    EXPECT_EQ(icon.GetSize(), CSize(static_cast<int>(info.xHotspot) * 2, static_cast<int>(info.yHotspot) * 2));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    CVkIconDC canvas(16, 16);
    HICON sixteen = canvas.CreateIcon();
    CLwIcon held(sixteen);
    EXPECT_FALSE(held.m_bOwned);
    EXPECT_EQ(held.GetSize(), CSize(16, 16));
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(GetDC(nullptr), 100, 40);
    HGDIOBJ old = SelectObject(dc, bmp);
    CRect r(0, 0, 100, 40);
    held.DrawState(dc, r);
    EXPECT_EQ(r.left, 22);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);

    // A copy of an owned icon owns its own copy: both can go.
    CLwIcon copy = icon;
    EXPECT_TRUE(copy.m_bOwned);
    EXPECT_NE(static_cast<HICON>(copy), static_cast<HICON>(icon));
    held.DestroyIcon();
    DestroyIcon(sixteen);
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
    EXPECT_EQ(canvas.DeleteDC(), 1);
    EXPECT_EQ(canvas.m_hImageDC, nullptr);
    EXPECT_EQ(canvas.CreateIcon(), nullptr);
}

TEST(Icons, TheShadedButtonFaceHasALightAndADarkRim)
{
    const COLORREF from = RGB(200, 0, 0), to = RGB(0, 0, 200);
    for (UINT edge : {EDGE_RAISED, EDGE_SUNKEN}) {
        CVkIconDC canvas(40, 40);
        RECT r{0, 0, 40, 40};
        ASSERT_TRUE(canvas.Draw3DShadedEllipseButton(&r, from, to, edge, 2.0));
        HDC dc = canvas.m_hImageDC;
        EXPECT_EQ(GetPixel(dc, 0, 0) & 0xFFFFFF, 0u) << "a corner keeps the background";
        EXPECT_EQ(GetPixel(dc, 39, 39) & 0xFFFFFF, 0u);
        COLORREF centre = GetPixel(dc, 20, 20);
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
