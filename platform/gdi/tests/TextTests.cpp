// Conformance: fonts, text output, measuring and DrawText, read back as pixels.

#include "GdiTestUtil.h"

#include <cstring>

using lw::test::Canvas;

namespace
{

// The tests in this file measure or draw with an Arial font on a small Canvas and check metrics or
// pixels against bounds, since exact glyph shapes vary. Drawing tests pass this colour to
// Canvas::Ink as the background, so the rectangle that comes back spans what the text changed.
// Each test selects another font before DeleteObject, because GDI does not delete a font that is
// still selected.
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A negative height asks for a character height, a positive one for a cell height. Escapement is
// in tenths of a degree, so 900 is a quarter turn anticlockwise. The face name must fit lfFaceName
// with its terminator, and the caller deletes the font.
HFONT MakeFont(LONG height, LONG escapement = 0, const char* face = "Arial")
{
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfEscapement = escapement;
    lf.lfOrientation = escapement;
    lf.lfWeight = FW_NORMAL;
    std::strcpy(lf.lfFaceName, face);
    return CreateFontIndirectA(&lf);
}

TEST(Text, CharacterHeightAndCellHeight)
{
    Canvas c(10, 10);
    HFONT chars = MakeFont(-20), cell = MakeFont(20);
    TEXTMETRICA a{}, b{};
    HGDIOBJ old = SelectObject(c.dc(), chars);
    ASSERT_TRUE(GetTextMetricsA(c.dc(), &a));
    SelectObject(c.dc(), cell);
    GetTextMetricsA(c.dc(), &b);
    SelectObject(c.dc(), old);
    // A negative height is the character height: the cell is that plus the internal leading.
    EXPECT_EQ(a.tmHeight - a.tmInternalLeading, 20);
    EXPECT_EQ(a.tmHeight, a.tmAscent + a.tmDescent);
    EXPECT_NEAR(b.tmHeight, 20, 1);
    // Both fonts ask for 20, but the first adds its internal leading on top, so its cell must be
    // the taller one.
    EXPECT_LT(b.tmHeight, a.tmHeight);
    EXPECT_EQ(a.tmWeight, FW_NORMAL);
    char face[LF_FACESIZE];
    SelectObject(c.dc(), chars);
    // The count includes the terminator: five letters and a null make 6.
    EXPECT_EQ(GetTextFaceA(c.dc(), sizeof(face), face), 6);
    EXPECT_STREQ(face, "Arial");
    SelectObject(c.dc(), old);
    DeleteObject(chars);
    DeleteObject(cell);
}

TEST(Text, ExtentGrowsWithTheText)
{
    Canvas c(10, 10);
    HFONT font = MakeFont(-12);
    SelectObject(c.dc(), font);
    SIZE one{}, two{};
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc(), "Hoi", 3, &one));
    GetTextExtentPoint32A(c.dc(), "HoiHoi", 6, &two);
    EXPECT_GT(one.cx, 10);
    // Doubling the text doubles the width, give or take a pixel of rounding.
    EXPECT_NEAR(two.cx, 2 * one.cx, 1);
    TEXTMETRICA tm{};
    GetTextMetricsA(c.dc(), &tm);
    EXPECT_EQ(one.cy, tm.tmHeight);
    int fit = 0;
    int dx[6] = {};
    SIZE all{};
    // The limit is the width of "Hoi", so three of the six characters fit. The running widths are
    // still expected to cover the whole string, so the last one, dx[5], equals the total.
    GetTextExtentExPointA(c.dc(), "HoiHoi", 6, one.cx, &fit, dx, &all);
    EXPECT_EQ(fit, 3);
    EXPECT_EQ(dx[5], all.cx);
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

TEST(Text, TextOutDrawsInTheTextColourAtTheAlignment)
{
    Canvas c(120, 40);
    HFONT font = MakeFont(-16);
    SelectObject(c.dc(), font);
    SetBkMode(c.dc(), TRANSPARENT);
    SetTextColor(c.dc(), RGB(0, 0, 0));
    ASSERT_TRUE(TextOutA(c.dc(), 10, 5, "Hello", 5));
    RECT ink = c.Ink(kWhite);
    SIZE ext{};
    GetTextExtentPoint32A(c.dc(), "Hello", 5, &ext);
    // The first letter's side bearing may push the ink a little right of x = 10, hence the range
    // of 10 to 13.
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.left, 13);
    EXPECT_GE(ink.top, 5);
    EXPECT_LE(ink.right, 10 + ext.cx + 1);
    EXPECT_LE(ink.bottom, 5 + ext.cy);
    // Right alignment ends the text at x.
    Canvas r(120, 40);
    SelectObject(r.dc(), font);
    SetBkMode(r.dc(), TRANSPARENT);
    // With TA_RIGHT, x = 100 is the right edge of the text, so the ink must end between 95 and
    // 101.
    SetTextAlign(r.dc(), TA_RIGHT | TA_TOP);
    TextOutA(r.dc(), 100, 5, "Hello", 5);
    ink = r.Ink(kWhite);
    EXPECT_LE(ink.right, 101);
    EXPECT_GE(ink.right, 95);
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
    // The font is selected into both canvases, and both must let go of it before it is deleted.
    SelectObject(r.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

TEST(Text, OpaqueBackgroundFillsTheCell)
{
    Canvas c(100, 30);
    HFONT font = MakeFont(-14);
    SelectObject(c.dc(), font);
    SetBkColor(c.dc(), RGB(0, 0, 255));
    SetBkMode(c.dc(), OPAQUE);
    TextOutA(c.dc(), 5, 5, "Ab", 2);
    SIZE ext{};
    GetTextExtentPoint32A(c.dc(), "Ab", 2, &ext);
    // At gives red in the high byte, so blue reads 0x0000FF here, although the COLORREF RGB(0, 0,
    // 255) is 0xFF0000.
    EXPECT_EQ(c.At(5, 5), 0x0000FFu);
    EXPECT_EQ(c.At(5 + ext.cx - 1, 5 + ext.cy - 1), 0x0000FFu);
    EXPECT_EQ(c.At(5 + ext.cx + 1, 5), 0xFFFFFFu);
    // ExtTextOut with ETO_OPAQUE fills its rectangle even without text.
    const RECT r{60, 2, 70, 8};
    // The fill uses the background colour set above. Right and bottom are exclusive: (69, 7) is
    // the last pixel filled and (70, 8) is outside.
    ExtTextOutA(c.dc(), 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    EXPECT_EQ(c.At(60, 2), 0x0000FFu);
    EXPECT_EQ(c.At(69, 7), 0x0000FFu);
    EXPECT_EQ(c.At(70, 8), 0xFFFFFFu);
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

TEST(Text, DrawTextCalcRectMeasures)
{
    Canvas c(10, 10);
    HFONT font = MakeFont(-12);
    SelectObject(c.dc(), font);
    SIZE ext{};
    GetTextExtentPoint32A(c.dc(), "Sample text", 11, &ext);
    // The rectangle starts at one pixel, so the checks show that DT_CALCRECT keeps left and top
    // and moves right and bottom out to the text.
    RECT r{5, 7, 6, 8};
    const int h = DrawTextA(c.dc(), "Sample text", -1, &r, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(h, ext.cy);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 7);
    EXPECT_NEAR(r.right - r.left, ext.cx, 1);
    EXPECT_EQ(r.bottom - r.top, ext.cy);
    // Two lines, and word breaks in a narrow rectangle.
    RECT m{0, 0, 1000, 0};
    EXPECT_EQ(DrawTextA(c.dc(), "one\ntwo", -1, &m, DT_CALCRECT), 2 * ext.cy);
    // Three quarters of the full width is too narrow for both words but wide enough for "Sample",
    // so the text breaks once, at the space.
    RECT w{0, 0, ext.cx * 3 / 4, 0};
    EXPECT_EQ(DrawTextA(c.dc(), "Sample text", -1, &w, DT_CALCRECT | DT_WORDBREAK), 2 * ext.cy);
    EXPECT_LE(w.right, ext.cx * 3 / 4);
    // The prefix is not measured.
    RECT p{0, 0, 0, 0}, q{0, 0, 0, 0};
    DrawTextA(c.dc(), "&Open", -1, &p, DT_CALCRECT | DT_SINGLELINE);
    DrawTextA(c.dc(), "Open", -1, &q, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(p.right, q.right);
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

TEST(Text, DrawTextCentresInTheRectangle)
{
    Canvas c(200, 60);
    HFONT font = MakeFont(-14);
    SelectObject(c.dc(), font);
    SetBkMode(c.dc(), TRANSPARENT);
    RECT r{20, 10, 180, 50};
    // DT_VCENTER works only together with DT_SINGLELINE.
    const int h = DrawTextA(c.dc(), "Centred", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EXPECT_GT(h, 0);
    const RECT ink = c.Ink(kWhite);
    ASSERT_LT(ink.left, ink.right);
    const int cx = (ink.left + ink.right) / 2, cy = (ink.top + ink.bottom) / 2;
    // The rectangle's centre is (100, 30). The ink has ascenders but no descenders, so its middle
    // can sit off the middle of the cell, and the vertical check allows more.
    EXPECT_NEAR(cx, 100, 4);
    EXPECT_NEAR(cy, 30, 5);
    EXPECT_GE(ink.left, 20);
    EXPECT_LE(ink.right, 180);
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

TEST(Text, DrawTextClipsAndEllipsizes)
{
    Canvas c(200, 30);
    HFONT font = MakeFont(-12);
    SelectObject(c.dc(), font);
    SetBkMode(c.dc(), TRANSPARENT);
    RECT r{10, 5, 40, 25};
    // Without DT_NOCLIP the long text is cut at the rectangle's right edge, 40.
    DrawTextA(c.dc(), "A rather long line of text", -1, &r, DT_SINGLELINE);
    RECT ink = c.Ink(kWhite);
    EXPECT_LE(ink.right, 40);
    Canvas e(200, 30);
    SelectObject(e.dc(), font);
    SetBkMode(e.dc(), TRANSPARENT);
    RECT r2{10, 5, 70, 25};
    // DT_NOCLIP turns clipping off, so ink that still ends by 70 shows that the text itself was
    // shortened.
    DrawTextA(e.dc(), "A rather long line of text", -1, &r2, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    ink = e.Ink(kWhite);
    EXPECT_LE(ink.right, 70);
    EXPECT_GT(ink.right, 50);
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
    SelectObject(e.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

TEST(Text, EscapementTurnsTheText)
{
    Canvas c(80, 120);
    HFONT font = MakeFont(-16, 900);
    SelectObject(c.dc(), font);
    SetBkMode(c.dc(), TRANSPARENT);
    // The reference point is near the bottom because the turned text needs the room above it.
    ASSERT_TRUE(TextOutA(c.dc(), 20, 110, "Vertical", 8));
    const RECT ink = c.Ink(kWhite);
    ASSERT_LT(ink.left, ink.right);
    EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left));
    EXPECT_LE(ink.bottom, 111); // runs upward from the reference point
    EXPECT_GE(ink.left, 19);    // the top of the letters faces left
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

TEST(Text, MappedFontsFollowTheScale)
{
    Canvas c(10, 10);
    HFONT font = MakeFont(-10);
    SelectObject(c.dc(), font);
    TEXTMETRICA plain{};
    GetTextMetricsA(c.dc(), &plain);
    // The mode comes first, as the extents are ignored in the fixed mapping modes. One logical
    // unit then covers two pixels, and the font selected earlier has to follow the new scale.
    SetMapMode(c.dc(), MM_ANISOTROPIC);
    SetWindowExtEx(c.dc(), 1, 1, nullptr);
    SetViewportExtEx(c.dc(), 2, 2, nullptr);
    TEXTMETRICA scaled{};
    GetTextMetricsA(c.dc(), &scaled);
    EXPECT_NEAR(scaled.tmHeight, plain.tmHeight, 2); // in logical units about the same (hinting differs)
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

TEST(Text, DrawStateDisabledEmbosses)
{
    // The canvas starts in the button face colour, so shadow and highlight pixels can only come
    // from the embossed text.
    Canvas c(100, 30, GetSysColor(COLOR_BTNFACE));
    HFONT font = MakeFont(-14);
    SelectObject(c.dc(), font);
    // A length of 0 means the string is null-terminated, and a zero width and height are taken
    // from the text.
    ASSERT_TRUE(DrawStateA(c.dc(), nullptr, nullptr, reinterpret_cast<LPARAM>("Disabled"), 0, 5, 5, 0, 0,
                           DST_TEXT | DSS_DISABLED));
    EXPECT_GT(c.Count(GetSysColor(COLOR_BTNSHADOW)), 10);
    EXPECT_GT(c.Count(GetSysColor(COLOR_BTNHIGHLIGHT)), 5);
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

} // namespace
