// Conformance: lines, shapes, fills, pixels, mapping, state and clipping, read back as pixels.

#include "GdiTestUtil.h"
#include "win32/hooks.h"

#include <algorithm>
#include <string>
#include <vector>

using lw::test::Canvas;
using lw::test::Dib;

namespace
{

// Draws through the GDI calls on small in-memory canvases and checks the pixels, return values and
// last-error codes against worked-out numbers. A drawing test makes a Canvas, selects pens or
// brushes into its DC, draws, then reads back single pixels with At, the total of one colour with
// Count, or the painted bounds with Ink. Dib turns a COLORREF into the pixel word that At returns.
// The window-DC tests at the end share hook state: the first expects no provider to be installed,
// and the second installs one and removes it again.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// End points of one line in device pixels. The pixel at from must be painted and the one at to
// must not.
struct LineCase {
    POINT from, to;
};

class LineEnd : public ::testing::TestWithParam<LineCase>
{
};

// Runs once per direction, so that the rule of leaving out the last pixel holds for the end of the
// line and not for its right or lower side.
TEST_P(LineEnd, EndPointIsNotDrawn)
{
    Canvas c(20, 20);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HGDIOBJ old = SelectObject(c.dc(), pen);
    const LineCase lc = GetParam();
    MoveToEx(c.dc(), lc.from.x, lc.from.y, nullptr);
    ASSERT_TRUE(LineTo(c.dc(), lc.to.x, lc.to.y));
    EXPECT_EQ(c.At(lc.from.x, lc.from.y), Dib(kRed));
    EXPECT_EQ(c.At(lc.to.x, lc.to.y), Dib(kWhite));
    // A line one pixel wide has one pixel per step along its longer axis, with the start counted
    // and the end not. From (15,2) to (5,7) that is max(10, 5) = 10.
    const int n = std::max(std::abs(lc.to.x - lc.from.x), std::abs(lc.to.y - lc.from.y));
    EXPECT_EQ(c.Count(kRed), n);
    POINT cp;
    // The current position moves to the end point although that pixel was left alone, so a
    // following LineTo starts there and paints it.
    GetCurrentPositionEx(c.dc(), &cp);
    EXPECT_EQ(cp.x, lc.to.x);
    EXPECT_EQ(cp.y, lc.to.y);
    SelectObject(c.dc(), old);
    DeleteObject(pen);
}

INSTANTIATE_TEST_SUITE_P(Directions, LineEnd,
                         ::testing::Values(LineCase{{2, 5}, {12, 5}}, LineCase{{12, 5}, {2, 5}},
                                           LineCase{{4, 2}, {4, 15}}, LineCase{{3, 3}, {13, 13}},
                                           LineCase{{15, 2}, {5, 7}}));

// A high byte of 0x80 marks the low bits as a system colour index, which is looked up; an index
// outside the table gives black. Other values lose their high byte and keep their 24 colour bits.
TEST(Draw, OleColoursTranslateSystemColoursAndKeepTheRest)
{
    struct Case {
        DWORD ole;
        COLORREF colour;
    };
    const Case cases[] = {
        {0x00123456u, 0x123456u},
        {0x01123456u, 0x123456u}, // a palette-relative value keeps its colour bits
        {0x80000000u | COLOR_BTNFACE, GetSysColor(COLOR_BTNFACE) & 0xFFFFFFu},
        {0x80000000u | COLOR_WINDOW, GetSysColor(COLOR_WINDOW) & 0xFFFFFFu},
        {0x80000000u | 200, 0u}, // outside the table
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranslateOleColor(c.ole), c.colour) << std::hex << c.ole;
}

TEST(Draw, RectangleOutlinesWithThePenAndFillsWithTheBrush)
{
    Canvas c(20, 20);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HBRUSH brush = CreateSolidBrush(kBlue);
    SelectObject(c.dc(), pen);
    SelectObject(c.dc(), brush);
    // The right and bottom coordinates are exclusive: the box covers columns 2 to 11 and rows 3 to
    // 9, so the outline lies on x = 2 and 11 and on y = 3 and 9, with 8 by 5 pixels of brush
    // inside.
    ASSERT_TRUE(Rectangle(c.dc(), 2, 3, 12, 10));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 2 && x < 12 && y >= 3 && y < 10;
            const bool border = inside && (x == 2 || x == 11 || y == 3 || y == 9);
            const uint32_t want = !inside ? Dib(kWhite) : border ? Dib(kRed) : Dib(kBlue);
            ASSERT_EQ(c.At(x, y), want) << "at " << x << "," << y;
        }
    // Stock objects take the place of the test's own first, because an object that is still
    // selected stays alive after DeleteObject.
    SelectObject(c.dc(), GetStockObject(BLACK_PEN));
    SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    DeleteObject(brush);
}

TEST(Draw, RectangleWithNullPenIsOnePixelSmaller)
{
    Canvas c(10, 10);
    SelectObject(c.dc(), GetStockObject(NULL_PEN));
    SelectObject(c.dc(), GetStockObject(BLACK_BRUSH));
    // Without a pen the column and row that the outline would take at the right and bottom stay
    // unpainted. The box 1 to 6 then fills pixels 1 to 4 each way, 4 * 4 = 16, and (5,5) keeps the
    // background.
    Rectangle(c.dc(), 1, 1, 6, 6);
    EXPECT_EQ(c.Count(RGB(0, 0, 0)), 16);
    EXPECT_EQ(c.At(1, 1), 0u);
    EXPECT_EQ(c.At(5, 5), Dib(kWhite));
}

TEST(Draw, FillRectLeavesOutRightAndBottom)
{
    Canvas c(10, 10);
    HBRUSH brush = CreateSolidBrush(kBlue);
    // Three columns (2 to 4) by five rows (2 to 6), so (4,6) is the last pixel filled and its
    // neighbours to the right and below stay white.
    const RECT r{2, 2, 5, 7};
    ASSERT_TRUE(FillRect(c.dc(), &r, brush));
    EXPECT_EQ(c.Count(kBlue), 3 * 5);
    EXPECT_EQ(c.At(4, 6), Dib(kBlue));
    EXPECT_EQ(c.At(5, 6), Dib(kWhite));
    EXPECT_EQ(c.At(4, 7), Dib(kWhite));
    // A system colour index + 1 stands for that colour's brush.
    const RECT r2{0, 0, 1, 1};
    // The added 1 keeps colour index 0 apart from a null handle. Nothing is created here, so there
    // is nothing to delete.
    FillRect(c.dc(), &r2, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1)));
    EXPECT_EQ(c.At(0, 0), Dib(GetSysColor(COLOR_BTNFACE)));
    DeleteObject(brush);
}

// COLORREF holds red in its low byte while the bitmap holds blue first, so the test looks at the
// raw bytes as well as the round trip. A swap made in both SetPixel and GetPixel would pass the
// round trip alone.
TEST(Draw, SetPixelAndGetPixelUseColorRefOrder)
{
    Canvas c(4, 4);
    EXPECT_EQ(SetPixel(c.dc(), 1, 2, RGB(0x11, 0x22, 0x33)), RGB(0x11, 0x22, 0x33));
    // RGBQUAD order in memory: blue, green, red, reserved.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&c.bits()[2 * 4 + 1]);
    EXPECT_EQ(bytes[0], 0x33);
    EXPECT_EQ(bytes[1], 0x22);
    EXPECT_EQ(bytes[2], 0x11);
    EXPECT_EQ(bytes[3], 0x00);
    EXPECT_EQ(GetPixel(c.dc(), 1, 2), RGB(0x11, 0x22, 0x33));
    // A canvas 4 wide has columns 0 to 3, so x = 4 is the first one outside. Reading there reports
    // CLR_INVALID instead of a colour.
    EXPECT_EQ(GetPixel(c.dc(), 4, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(c.dc(), -1, 0), CLR_INVALID);
}

// XOR with a white pen inverts each channel: 10, 200, 30 becomes 245, 55, 225. Drawing the same
// line again must restore all 100 pixels, which also shows that both passes touch the same pixels
// once.
TEST(Draw, XorPenTwiceRestores)
{
    Canvas c(10, 10, RGB(10, 200, 30));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    SelectObject(c.dc(), pen);
    SetROP2(c.dc(), R2_XORPEN);
    MoveToEx(c.dc(), 0, 5, nullptr);
    LineTo(c.dc(), 10, 5);
    EXPECT_EQ(c.At(3, 5), Dib(RGB(245, 55, 225)));
    MoveToEx(c.dc(), 0, 5, nullptr);
    LineTo(c.dc(), 10, 5);
    EXPECT_EQ(c.Count(RGB(10, 200, 30)), 100);
    // R2_NOT inverts the destination without using the pen colour, so on this background it gives
    // the same result as XOR with white.
    SetROP2(c.dc(), R2_NOT);
    MoveToEx(c.dc(), 0, 1, nullptr);
    LineTo(c.dc(), 10, 1);
    EXPECT_EQ(c.At(0, 1), Dib(RGB(245, 55, 225)));
    SelectObject(c.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(Draw, EllipseStaysInsideItsBox)
{
    Canvas c(30, 30);
    SelectObject(c.dc(), GetStockObject(BLACK_PEN));
    SelectObject(c.dc(), GetStockObject(GRAY_BRUSH));
    Ellipse(c.dc(), 5, 5, 25, 21);
    // The ink has to reach all four sides of the box as well as stay within it. Ink reports right
    // and bottom as exclusive, so they equal the coordinates given to Ellipse.
    const RECT ink = c.Ink(kWhite);
    EXPECT_EQ(ink.left, 5);
    EXPECT_EQ(ink.top, 5);
    EXPECT_EQ(ink.right, 25);
    EXPECT_EQ(ink.bottom, 21);
    EXPECT_EQ(c.At(15, 13), Dib(RGB(128, 128, 128)));
    // The corner of the box lies outside the curve, which tells an ellipse from a filled
    // rectangle.
    EXPECT_EQ(c.At(5, 5), Dib(kWhite));
}

TEST(Draw, PolygonFillsInsideAndOutlines)
{
    Canvas c(20, 20);
    HBRUSH brush = CreateSolidBrush(kBlue);
    SelectObject(c.dc(), brush);
    // Three points are enough, since Polygon adds the edge from the last back to the first. The
    // slanted edge runs along x + y = 19, so (5,5) is inside and (15,15) is outside.
    const POINT tri[3] = {{2, 2}, {17, 2}, {2, 17}};
    ASSERT_TRUE(Polygon(c.dc(), tri, 3));
    EXPECT_EQ(c.At(2, 2), 0u);  // a vertex: the pen
    EXPECT_EQ(c.At(17, 2), 0u); // the closing point is drawn by the next edge
    EXPECT_EQ(c.At(5, 5), Dib(kBlue));
    EXPECT_EQ(c.At(15, 15), Dib(kWhite));
    SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

TEST(Draw, DashedPenLeavesGaps)
{
    Canvas c(60, 4);
    HPEN pen = CreatePen(PS_DASH, 1, kRed);
    SelectObject(c.dc(), pen);
    // In OPAQUE mode the gaps would be painted in the background colour; TRANSPARENT leaves the
    // canvas showing through.
    SetBkMode(c.dc(), TRANSPARENT);
    MoveToEx(c.dc(), 0, 1, nullptr);
    LineTo(c.dc(), 48, 1);
    EXPECT_EQ(c.At(0, 1), Dib(kRed));
    EXPECT_EQ(c.At(17, 1), Dib(kRed));
    EXPECT_EQ(c.At(18, 1), Dib(kWhite));
    EXPECT_EQ(c.At(24, 1), Dib(kRed));
    // The pattern is 18 pixels on and 6 off, a period of 24. The 48 pixels drawn are two whole
    // periods, 2 * 18 = 36 red.
    EXPECT_EQ(c.Count(kRed), 36);
    SelectObject(c.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

// Lines far larger than the surface are drawn as far as it shows them, with the dash pattern's
// phase carried over the part left out.
TEST(Draw, LinesFarOutsideAreDrawnOnlyWhereTheyShow)
{
    Canvas c(20, 20);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HGDIOBJ old = SelectObject(c.dc(), pen);
    // The ends are 4,000,000,000 apart, more than a signed 32-bit integer holds, so the length has
    // to be worked out in a wider type. Walking the line pixel by pixel would also take far too
    // long.
    MoveToEx(c.dc(), -2000000000, 5, nullptr);
    ASSERT_TRUE(LineTo(c.dc(), 2000000000, 5));
    EXPECT_EQ(c.Count(kRed), 20);
    const POINT diagonal[2] = {{-1000000000, -1000000000}, {1000000000, 1000000000}};
    ASSERT_TRUE(Polyline(c.dc(), diagonal, 2));
    EXPECT_EQ(c.At(0, 0), Dib(kRed));
    EXPECT_EQ(c.At(19, 19), Dib(kRed));
    // The row and the diagonal have 20 visible pixels each and share (5,5), which makes 39.
    EXPECT_EQ(c.Count(kRed), 39);
    SelectObject(c.dc(), old);
    DeleteObject(pen);

    // The same dashed line is drawn twice, once from the left edge and once from 40,000,000 whole
    // periods further left. The visible parts must match pixel for pixel.
    Canvas near(60, 4), far(60, 4);
    for (Canvas* canvas : {&near, &far}) {
        HPEN dash = CreatePen(PS_DASH, 1, kRed);
        SelectObject(canvas->dc(), dash);
        SetBkMode(canvas->dc(), TRANSPARENT);
        // The dash period is 24 pixels: both lines are in the same phase at x = 0.
        MoveToEx(canvas->dc(), canvas == &near ? 0 : -24 * 40000000, 1, nullptr);
        LineTo(canvas->dc(), 48, 1);
        SelectObject(canvas->dc(), GetStockObject(BLACK_PEN));
        DeleteObject(dash);
    }
    // Goes past the end of the line at 48, so the unpainted pixels on the right are compared too.
    for (int x = 0; x < 60; ++x)
        EXPECT_EQ(far.At(x, 1), near.At(x, 1)) << x;
}

TEST(Draw, WidePenIsThick)
{
    Canvas c(30, 30);
    HPEN pen = CreatePen(PS_SOLID, 5, kRed);
    SelectObject(c.dc(), pen);
    MoveToEx(c.dc(), 5, 15, nullptr);
    LineTo(c.dc(), 25, 15);
    // Five pixels centred on row 15 cover rows 13 to 17, so both outer rows are red, and row 19 is
    // clear of the line.
    EXPECT_EQ(c.At(15, 13), Dib(kRed));
    EXPECT_EQ(c.At(15, 17), Dib(kRed));
    EXPECT_EQ(c.At(15, 19), Dib(kWhite));
    SelectObject(c.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(Mapping, AnisotropicScalesLogicalToDevice)
{
    Canvas c(40, 40);
    // The mode has to be set before the extents, because MM_TEXT keeps its own extents whatever is
    // passed in.
    SetMapMode(c.dc(), MM_ANISOTROPIC);
    SetWindowExtEx(c.dc(), 100, 100, nullptr);
    SetViewportExtEx(c.dc(), 200, 200, nullptr);
    HBRUSH brush = CreateSolidBrush(kBlue);
    // Window 100 onto viewport 200 doubles every coordinate: 5 to 15 becomes 10 to 30, with 30
    // exclusive, which gives 20 by 20 device pixels.
    const RECT r{5, 5, 15, 15};
    FillRect(c.dc(), &r, brush);
    EXPECT_EQ(c.Count(kBlue), 20 * 20);
    EXPECT_EQ(c.At(10, 10), Dib(kBlue));
    EXPECT_EQ(c.At(29, 29), Dib(kBlue));
    EXPECT_EQ(c.At(30, 30), Dib(kWhite));
    // The second point has a negative x, so the test covers scaling below zero. Going back through
    // DPtoLP must give the starting values exactly.
    POINT p[2] = {{7, 3}, {-4, 12}};
    LPtoDP(c.dc(), p, 2);
    EXPECT_EQ(p[0].x, 14);
    EXPECT_EQ(p[0].y, 6);
    EXPECT_EQ(p[1].x, -8);
    DPtoLP(c.dc(), p, 2);
    EXPECT_EQ(p[0].x, 7);
    EXPECT_EQ(p[0].y, 3);
    EXPECT_EQ(p[1].x, -4);
    EXPECT_EQ(p[1].y, 12);
    DeleteObject(brush);
}

// A one-wide pen is one logical unit wide, so a scaled mapping (a printout) widens its lines; a pen
// of width 0 stays one device pixel.
TEST(Mapping, OneWidePensScaleAndZeroWidePensStayOnePixel)
{
    for (const int width : {0, 1}) {
        Canvas c(40, 40);
        SetMapMode(c.dc(), MM_ANISOTROPIC);
        SetWindowExtEx(c.dc(), 10, 10, nullptr);
        SetViewportExtEx(c.dc(), 40, 40, nullptr);
        HPEN pen = CreatePen(PS_SOLID, width, kRed);
        HGDIOBJ old = SelectObject(c.dc(), pen);
        MoveToEx(c.dc(), 1, 5, nullptr);
        LineTo(c.dc(), 9, 5);
        // Counts the red pixels down device column 20, which the line crosses: its logical span 1
        // to 9 is 4 to 36 at scale 4. The count is the thickness of the line, 4 for width 1 and 1
        // for width 0.
        int rows = 0;
        for (int y = 0; y < 40; ++y)
            rows += c.At(20, y) == Dib(kRed);
        EXPECT_EQ(rows, width == 0 ? 1 : 4) << width;
        SelectObject(c.dc(), old);
        DeleteObject(pen);
    }
}

TEST(Mapping, OriginsAndFixedModes)
{
    Canvas c(10, 10);
    SetViewportOrgEx(c.dc(), 3, 4, nullptr);
    SetWindowOrgEx(c.dc(), 1, 1, nullptr);
    POINT p{1, 1};
    // The window origin is subtracted and the viewport origin added: x is 1 - 1 + 3 = 3 and y is 1
    // - 1 + 4 = 4.
    LPtoDP(c.dc(), &p, 1);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);
    // MM_TEXT keeps its extents; MM_LOMETRIC has y upward, 0.1 mm units at 96 dpi.
    EXPECT_TRUE(SetWindowExtEx(c.dc(), 5, 5, nullptr));
    SIZE e;
    GetWindowExtEx(c.dc(), &e);
    EXPECT_EQ(e.cx, 1);
    // Both origins go back to zero, or their offsets would show up in the metric result below.
    SetViewportOrgEx(c.dc(), 0, 0, nullptr);
    SetWindowOrgEx(c.dc(), 0, 0, nullptr);
    SetMapMode(c.dc(), MM_LOMETRIC);
    // 254 units of 0.1 mm are 25.4 mm, one inch, so 96 pixels. With y pointing up, -254 lies below
    // the origin and becomes +96 on the device.
    POINT q{254, -254};
    LPtoDP(c.dc(), &q, 1);
    EXPECT_EQ(q.x, 96);
    EXPECT_EQ(q.y, 96);
    // MM_ISOTROPIC keeps equal scales.
    SetMapMode(c.dc(), MM_ISOTROPIC);
    SetWindowExtEx(c.dc(), 100, 100, nullptr);
    // The request asks for scale 2 across and 0.5 down. The smaller one is kept for both axes, so
    // the viewport is cut to 50 by 50. The window extent is set first because this adjustment
    // depends on it.
    SetViewportExtEx(c.dc(), 200, 50, nullptr);
    SIZE v;
    GetViewportExtEx(c.dc(), &v);
    EXPECT_EQ(v.cx, 50);
    EXPECT_EQ(v.cy, 50);
}

// Two states are saved and taken back in turn, first by relative level and then by absolute level,
// with a different set of changes after each save.
TEST(State, RestoreDCBringsBackObjectsAndMapping)
{
    Canvas c(10, 10);
    HPEN red = CreatePen(PS_SOLID, 1, kRed);
    HPEN blue = CreatePen(PS_SOLID, 1, kBlue);
    SelectObject(c.dc(), red);
    SetTextColor(c.dc(), kRed);
    const int level = SaveDC(c.dc());
    EXPECT_EQ(level, 1);
    SelectObject(c.dc(), blue);
    SetMapMode(c.dc(), MM_ANISOTROPIC);
    SetViewportExtEx(c.dc(), 3, 3, nullptr);
    SetTextColor(c.dc(), kBlue);
    EXPECT_EQ(SaveDC(c.dc()), 2);
    SetBkMode(c.dc(), TRANSPARENT);
    // -1 means the latest save. It undoes just the background mode, since the blue pen was already
    // selected when level 2 was saved.
    ASSERT_TRUE(RestoreDC(c.dc(), -1));
    EXPECT_EQ(GetBkMode(c.dc()), OPAQUE);
    EXPECT_EQ(GetCurrentObject(c.dc(), OBJ_PEN), blue);
    ASSERT_TRUE(RestoreDC(c.dc(), level));
    EXPECT_EQ(GetCurrentObject(c.dc(), OBJ_PEN), red);
    EXPECT_EQ(GetMapMode(c.dc()), MM_TEXT);
    EXPECT_EQ(GetTextColor(c.dc()), kRed);
    // Restoring a level also removes it from the stack. Both levels are used up here, so the
    // absolute and the relative form must fail.
    EXPECT_FALSE(RestoreDC(c.dc(), 1));
    EXPECT_FALSE(RestoreDC(c.dc(), -1));
    SelectObject(c.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(red);
    DeleteObject(blue);
}

TEST(Clip, IntersectClipRectLimitsDrawing)
{
    Canvas c(20, 20);
    EXPECT_EQ(IntersectClipRect(c.dc(), 5, 5, 10, 12), SIMPLEREGION);
    RECT box;
    EXPECT_EQ(GetClipBox(c.dc(), &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.bottom, 12);
    const RECT all{0, 0, 20, 20};
    FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(c.Count(RGB(0, 0, 0)), 5 * 7);
    EXPECT_EQ(c.At(5, 5), 0u);
    EXPECT_EQ(c.At(4, 5), Dib(kWhite));
    // A pixel outside the clip is not set, and the call says so with CLR_INVALID instead of
    // returning the colour.
    EXPECT_EQ(SetPixel(c.dc(), 0, 0, kRed), CLR_INVALID);
    // Takes row 5 out of the clip as well. Selecting a null region then has to drop the whole
    // clip, so the white fill reaches all 400 pixels.
    ExcludeClipRect(c.dc(), 5, 5, 10, 6);
    SelectClipRgn(c.dc(), nullptr);
    FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(c.Count(kWhite), 400);
}

TEST(Clip, RegionsCombine)
{
    // CombineRgn writes into an existing region, so r starts out empty and serves as the
    // destination of each combination.
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), r = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(r, a, b, RGN_AND), SIMPLEREGION);
    RECT box;
    GetRgnBox(r, &box);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.right, 10);
    EXPECT_EQ(CombineRgn(r, a, b, RGN_OR), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(r, 14, 14));
    // (14,1) is inside the bounding box of the union but in neither square, so a test against the
    // box alone would give the wrong answer.
    EXPECT_FALSE(PtInRegion(r, 14, 1));
    EXPECT_EQ(CombineRgn(r, a, a, RGN_DIFF), NULLREGION);
    Canvas c(20, 20);
    SelectClipRgn(c.dc(), b);
    HRGN e = CreateEllipticRgn(0, 0, 20, 20);
    FillRgn(c.dc(), e, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(c.At(10, 10), 0u);
    // This point is inside the ellipse but left of the clip region b, which starts at x = 5.
    EXPECT_EQ(c.At(2, 10), Dib(kWhite));
    for (HRGN h : {a, b, r, e})
        DeleteObject(h);
}

// Follows handles through deletion. A deleted handle is refused from then on, a stock object
// survives DeleteObject although the call reports success, and a selected object lives until it is
// replaced in the DC.
TEST(Objects, StaleHandlesAreRefusedAndSelectedObjectsLive)
{
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    EXPECT_EQ(GetObjectType(pen), OBJ_PEN);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(pen), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), OBJ_PEN);

    Canvas c(4, 4);
    HBRUSH brush = CreateSolidBrush(kRed);
    SelectObject(c.dc(), brush);
    // The delete succeeds but takes effect later: the brush still paints in the Rectangle call
    // below, and its handle dies when another brush is selected.
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_EQ(GetObjectType(brush), OBJ_BRUSH); // still selected
    const RECT r{0, 0, 1, 1};
    SelectObject(c.dc(), GetStockObject(NULL_PEN));
    Rectangle(c.dc(), 0, 0, 3, 3);
    EXPECT_EQ(c.At(1, 1), Dib(kRed));
    SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetObjectType(brush), 0u); // gone once no longer selected
    EXPECT_EQ(FillRect(c.dc(), &r, brush), 0);
}

TEST(Objects, GetObjectGivesTheRecords)
{
    HPEN pen = CreatePen(PS_DOT, 1, kBlue);
    LOGPEN lp{};
    // GetObjectA returns the number of bytes written, so the size is checked along with the
    // fields.
    EXPECT_EQ(GetObjectA(pen, sizeof(lp), &lp), static_cast<int>(sizeof(LOGPEN)));
    EXPECT_EQ(lp.lopnStyle, PS_DOT);
    EXPECT_EQ(lp.lopnColor, kBlue);
    HBRUSH brush = CreateHatchBrush(HS_CROSS, kRed);
    LOGBRUSH lb{};
    GetObjectA(brush, sizeof(lb), &lb);
    EXPECT_EQ(lb.lbStyle, BS_HATCHED);
    EXPECT_EQ(lb.lbHatch, static_cast<ULONG_PTR>(HS_CROSS));
    LOGFONTA lf{};
    lf.lfHeight = -13;
    std::strcpy(lf.lfFaceName, "Arial");
    HFONT font = CreateFontIndirectA(&lf);
    LOGFONTA back{};
    EXPECT_EQ(GetObjectA(font, sizeof(back), &back), static_cast<int>(sizeof(LOGFONTA)));
    EXPECT_EQ(back.lfHeight, -13);
    EXPECT_STREQ(back.lfFaceName, "Arial");
    // With no buffer the call returns the size that is needed, so a caller can ask for it first.
    EXPECT_EQ(GetObjectA(font, 0, nullptr), static_cast<int>(sizeof(LOGFONTA)));
    DeleteObject(pen);
    DeleteObject(brush);
    DeleteObject(font);
}

TEST(UiDraw, RaisedEdgeColours)
{
    Canvas c(10, 10);
    RECT r{0, 0, 10, 10};
    // The edge is two rings deep: pixels 0 and 9 form the outer one, 1 and 8 the inner. BF_MIDDLE
    // fills the rest with the face colour, and BF_ADJUST shrinks r by both rings, from 0..10 to
    // 2..8.
    ASSERT_TRUE(DrawEdge(c.dc(), &r, EDGE_RAISED, BF_RECT | BF_ADJUST | BF_MIDDLE));
    EXPECT_EQ(c.At(0, 0), Dib(GetSysColor(COLOR_3DLIGHT)));
    EXPECT_EQ(c.At(9, 0), Dib(GetSysColor(COLOR_3DDKSHADOW))); // top-right: dark side
    EXPECT_EQ(c.At(0, 9), Dib(GetSysColor(COLOR_3DDKSHADOW))); // bottom-left: dark side
    EXPECT_EQ(c.At(1, 1), Dib(GetSysColor(COLOR_BTNHIGHLIGHT)));
    EXPECT_EQ(c.At(8, 8), Dib(GetSysColor(COLOR_BTNSHADOW)));
    EXPECT_EQ(c.At(5, 5), Dib(GetSysColor(COLOR_BTNFACE)));
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.right, 8);
}

TEST(UiDraw, FocusRectTwiceRemovesIt)
{
    Canvas c(12, 12, RGB(30, 60, 90));
    const RECT r{1, 1, 11, 11};
    // The first call must change some of the 144 pixels but not the interior. The second inverts
    // the same pixels again, so the same rectangle has to be passed both times.
    DrawFocusRect(c.dc(), &r);
    EXPECT_NE(c.Count(RGB(30, 60, 90)), 144);
    EXPECT_EQ(c.At(5, 5), Dib(RGB(30, 60, 90)));
    DrawFocusRect(c.dc(), &r);
    EXPECT_EQ(c.Count(RGB(30, 60, 90)), 144);
}

TEST(UiDraw, FrameControlsDraw)
{
    Canvas c(60, 20, GetSysColor(COLOR_BTNFACE));
    RECT check{2, 2, 15, 15}, radio{20, 2, 33, 15}, push{38, 2, 58, 18};
    EXPECT_TRUE(DrawFrameControl(c.dc(), &check, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED));
    EXPECT_TRUE(DrawFrameControl(c.dc(), &radio, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED));
    EXPECT_TRUE(DrawFrameControl(c.dc(), &push, DFC_BUTTON, DFCS_BUTTONPUSH));
    EXPECT_EQ(c.At(8, 4), Dib(GetSysColor(COLOR_WINDOW)));
    // (26,8) is the centre of the radio box, 20 to 33 by 2 to 15, where the dot of the checked
    // state lies.
    EXPECT_EQ(c.At(26, 8), Dib(GetSysColor(COLOR_WINDOWTEXT)));
    RECT menu{0, 0, 5, 5};
    // Menu glyphs are not drawn: the call has to fail and set an error code, so that callers
    // notice.
    EXPECT_FALSE(DrawFrameControl(c.dc(), &menu, DFC_MENU, DFCS_MENUCHECK));
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
}

namespace
{

// Bounds and count of the pixels of one colour inside the canvas's two-pixel border.
struct Glyph {
    // Starts inside out, so the first matching pixel sets all four sides. 1000 has to stay above
    // any canvas coordinate. If nothing matches, the bounds keep these values, so check count
    // before using them.
    RECT bounds{1000, 1000, -1, -1};
    int count = 0;
};

// Scans the area within the border and widens the bounds for each match. Right and bottom are
// stored one past the last pixel, so right - left is the width.
Glyph GlyphOf(const lw::test::Canvas& c, COLORREF colour)
{
    Glyph g;
    for (int y = 2; y < c.height() - 2; ++y)
        for (int x = 2; x < c.width() - 2; ++x)
            if (c.At(x, y) == Dib(colour)) {
                ++g.count;
                // Naming LONG converts both arguments to one type, which std::min needs when the
                // field and the int loop variable differ.
                g.bounds.left = std::min<LONG>(g.bounds.left, x);
                g.bounds.top = std::min<LONG>(g.bounds.top, y);
                g.bounds.right = std::max<LONG>(g.bounds.right, x + 1);
                g.bounds.bottom = std::max<LONG>(g.bounds.bottom, y + 1);
            }
    return g;
}

} // namespace

// Draws each caption button raised, pushed and inactive. The raised glyph is measured first, and
// the other two states are checked against its position and ink count.
TEST(UiDraw, CaptionButtonsShowTheirGlyphsPushedAndGreyed)
{
    struct Case {
        UINT kind;
        const char* name;
    };
    const Case cases[] = {{DFCS_CAPTIONCLOSE, "close"},
                          {DFCS_CAPTIONMIN, "min"},
                          {DFCS_CAPTIONMAX, "max"},
                          {DFCS_CAPTIONRESTORE, "restore"}};
    const COLORREF text = GetSysColor(COLOR_BTNTEXT), face = GetSysColor(COLOR_BTNFACE);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas up(20, 18, face, true, k.name);
        RECT r{0, 0, 20, 18};
        ASSERT_TRUE(DrawFrameControl(up.dc(), &r, DFC_CAPTION, k.kind));
        // A raised box around the glyph.
        EXPECT_EQ(up.At(0, 0), Dib(GetSysColor(COLOR_BTNHIGHLIGHT)));
        EXPECT_EQ(up.At(19, 17), Dib(GetSysColor(COLOR_3DDKSHADOW)));
        Glyph g = GlyphOf(up, text);
        ASSERT_GT(g.count, 0);
        // The limits 3 and 17 leave the same margin of three columns on both sides of a button 20
        // wide.
        EXPECT_GE(g.bounds.left, 3);
        EXPECT_LE(g.bounds.right, 17);
        const int cx = (g.bounds.left + g.bounds.right) / 2, cy = (g.bounds.top + g.bounds.bottom) / 2;
        switch (k.kind) {
        case DFCS_CAPTIONCLOSE: // a cross: ink in the middle, none at the middle of the edges
            EXPECT_EQ(up.At(cx, cy), Dib(text));
            EXPECT_NE(up.At(cx, g.bounds.top), Dib(text));
            break;
        case DFCS_CAPTIONMIN: // a bar two pixels high at the bottom
            EXPECT_EQ(g.bounds.bottom - g.bounds.top, 2);
            EXPECT_GT(g.bounds.top, 9);
            break;
        case DFCS_CAPTIONMAX: // a window: hollow, with a thick top edge
            EXPECT_EQ(up.At(cx, cy), Dib(face));
            EXPECT_EQ(up.At(cx, g.bounds.top + 1), Dib(text));
            // The row just above the bottom edge is hollow at the middle, so the bottom edge is
            // one pixel thick while the top has at least two.
            EXPECT_NE(up.At(cx, g.bounds.bottom - 2), Dib(text));
            EXPECT_EQ(g.bounds.right - g.bounds.left, g.bounds.bottom - g.bounds.top);
            break;
        default: // two windows: the front one hides the back one's corner
            // The back window sticks out at the upper right and the front one at the lower left,
            // so the other two corners of the bounds show the button face.
            EXPECT_EQ(up.At(g.bounds.left, g.bounds.top), Dib(face));
            EXPECT_EQ(up.At(g.bounds.right - 1, g.bounds.top), Dib(text));
            EXPECT_EQ(up.At(g.bounds.left, g.bounds.bottom - 1), Dib(text));
            EXPECT_EQ(up.At(g.bounds.right - 1, g.bounds.bottom - 1), Dib(face));
            break;
        }

        Canvas down(20, 18, face);
        ASSERT_TRUE(DrawFrameControl(down.dc(), &r, DFC_CAPTION, k.kind | DFCS_PUSHED));
        Glyph p = GlyphOf(down, text);
        // Pushing must move the whole glyph one pixel right and down without cutting or changing
        // it, hence the equal ink count. The corner of the box turns dark.
        EXPECT_EQ(p.count, g.count);
        EXPECT_EQ(p.bounds.left, g.bounds.left + 1);
        EXPECT_EQ(p.bounds.top, g.bounds.top + 1);
        EXPECT_EQ(down.At(0, 0), Dib(GetSysColor(COLOR_3DDKSHADOW)));

        Canvas grey(20, 18, face);
        ASSERT_TRUE(DrawFrameControl(grey.dc(), &r, DFC_CAPTION, k.kind | DFCS_INACTIVE));
        EXPECT_EQ(GlyphOf(grey, text).count, 0);
        // GlyphOf skips the outer two pixels, so shadow-coloured box edges there are not taken for
        // the glyph.
        Glyph shadow = GlyphOf(grey, GetSysColor(COLOR_BTNSHADOW));
        EXPECT_EQ(shadow.bounds.left, g.bounds.left);
        EXPECT_EQ(shadow.bounds.top, g.bounds.top);
    }
}

TEST(WindowDC, LoudWithoutTheWindowLayer)
{
    // The counters may already have been raised by earlier calls, so the test compares differences
    // and not absolute counts.
    const unsigned getDC = lw::MissingHookReports("WindowDCProvider::getDC");
    const unsigned releaseDC = lw::MissingHookReports("WindowDCProvider::releaseDC");
    EXPECT_EQ(GetDC(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
    EXPECT_EQ(GetWindowDC(nullptr), nullptr);
    // GetDC and GetWindowDC go through the same hook, which makes two reports.
    EXPECT_EQ(lw::MissingHookReports("WindowDCProvider::getDC"), getDC + 2);
    EXPECT_EQ(ReleaseDC(nullptr, nullptr), 0);
    EXPECT_EQ(lw::MissingHookReports("WindowDCProvider::releaseDC"), releaseDC + 1);
    const std::vector<std::string> missing = lw::MissingHooks();
    EXPECT_NE(std::find(missing.begin(), missing.end(), "WindowDCProvider"), missing.end());
    // BitmapLoader is listed although nothing in this test asks for it.
    EXPECT_NE(std::find(missing.begin(), missing.end(), "BitmapLoader"), missing.end());
    EXPECT_EQ(CreateDCA("DISPLAY", nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
}

TEST(WindowDC, ProviderIsAskedAndImageDCsHaveGdiRules)
{
    // Static, because the provider's lambda has no capture and can still name it.
    static QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The hooks decide what a window DC is: here a DC on the image, which the release hook
    // deletes, returning 1 on success.
    lw::WindowDCProvider provider{[](HWND, BOOL, void*) { return lw::CreateDCOnImage(&image); },
                                  [](HWND, HDC hdc, void*) { return DeleteDC(hdc) ? 1 : 0; }, nullptr};
    lw::SetWindowDCProvider(&provider);
    HDC hdc = GetDC(nullptr);
    ASSERT_NE(hdc, nullptr);
    const RECT r{2, 2, 4, 4};
    FillRect(hdc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // QImage reports opaque pixels with 0xFF in the top byte, unlike the canvas bitmaps, where
    // that byte is 0.
    EXPECT_EQ(image.pixel(3, 3), 0xFF000000u);
    EXPECT_EQ(image.pixel(4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), 16);
    EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSY), 96);
    EXPECT_EQ(ReleaseDC(nullptr, hdc), 1);
    // The provider is a local variable registered by address, so it is taken out before it goes
    // out of scope. This also restores the state without a provider.
    lw::SetWindowDCProvider(nullptr);
}

TEST(WindowDC, PainterDCDrawsThroughThePainter)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The painter's own transform has to apply on top of the DC's mapping, so logical x = 0 lands
    // in image column 4.
    painter.translate(4, 0);
    HDC hdc = lw::CreateDCOnPainter(&painter);
    ASSERT_NE(hdc, nullptr);
    const RECT r{0, 0, 2, 2};
    FillRect(hdc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // DSTINVERT turns white to black in image pixels (4,4) to (5,5). The alpha byte must not be
    // inverted along with the colour, so the expected value is 0xFF000000.
    PatBlt(hdc, 0, 4, 2, 2, DSTINVERT);
    // The DC draws through the painter, so it is deleted while the painter is still active. The
    // painter is then ended before the pixels are read.
    DeleteDC(hdc);
    painter.end();
    EXPECT_EQ(image.pixel(4, 0), 0xFF000000u);
    EXPECT_EQ(image.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(image.pixel(5, 5), 0xFF000000u);
}

} // namespace
