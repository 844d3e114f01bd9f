// Conformance: DIB sections, transfers and raster operations, DIB functions and icons.

#include "GdiTestUtil.h"
#include "gdi/bitmap.h"
#include "gdi/stretchpath.h"
#include "win32/threadpool.h"
#include "win32/vectorlevel.h"

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using lw::test::Canvas;
using lw::test::Dib;

namespace
{

// One row of the raster operation table. The values are whole 32-bit pixels, 0xXXRRGGBB, and the
// test compares want with Raw, so the top byte counts as well as the colour.
struct RopCase {
    DWORD rop;
    uint32_t src, dst, want;
};

class Blit : public ::testing::TestWithParam<RopCase>
{
};

TEST_P(Blit, RasterOperationBetweenDibSections)
{
    const RopCase rc = GetParam();
    Canvas src(8, 8), dst(8, 8);
    // Both 8 x 8 surfaces get one value throughout, so neither the row order nor the exact source
    // position can change the result.
    for (int i = 0; i < 64; ++i) {
        src.bits()[i] = rc.src;
        dst.bits()[i] = rc.dst;
    }
    // The 4 x 4 block covers columns and rows 2 to 5. (3, 3) lies inside it, while (1, 1) and (6,
    // 6) touch its corners from outside and must keep the old value.
    ASSERT_TRUE(BitBlt(dst.dc(), 2, 2, 4, 4, src.dc(), 0, 0, rc.rop));
    EXPECT_EQ(dst.Raw(3, 3), rc.want);
    EXPECT_EQ(dst.Raw(1, 1), rc.dst);
    EXPECT_EQ(dst.Raw(6, 6), rc.dst);
}

// SRCERASE is source AND NOT destination: 0xFF & ~0x0F gives 0xF0 and 0x00 & ~0x0F gives 0, hence
// 0x00F000F0. The first SRCINVERT row and the NOTSRCCOPY row show that operations other than a
// plain copy leave the top byte 0, even where the bitwise result would set it.
INSTANTIATE_TEST_SUITE_P(Rops, Blit,
                         ::testing::Values(RopCase{SRCCOPY, 0x00123456, 0x00FFFFFF, 0x00123456},
                                           RopCase{SRCCOPY, 0x80123456, 0x00000000,
                                                   0x80123456}, // a copy keeps all four bytes
                                           RopCase{SRCINVERT, 0x80000000, 0x00000000, 0x00000000},
                                           RopCase{SRCINVERT, 0x00FF00FF, 0x000F0F0F, 0x00F00FF0},
                                           RopCase{SRCAND, 0x00F0F0F0, 0x003C3C3C, 0x00303030},
                                           RopCase{SRCPAINT, 0x00F00000, 0x0000000F, 0x00F0000F},
                                           RopCase{NOTSRCCOPY, 0x00FF0000, 0x00000000, 0x0000FFFF},
                                           RopCase{SRCERASE, 0x00FF00FF, 0x000F0F0F, 0x00F000F0},
                                           RopCase{DSTINVERT, 0x00000000, 0x000000FF, 0x00FFFF00},
                                           RopCase{BLACKNESS, 0x00123456, 0x00FFFFFF, 0x00000000},
                                           RopCase{WHITENESS, 0x00123456, 0x00000000, 0x00FFFFFF}));

TEST(Blit, PatternOperationsUseTheBrush)
{
    Canvas c(8, 8, RGB(0, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
    SelectObject(c.dc(), brush);
    ASSERT_TRUE(PatBlt(c.dc(), 0, 0, 4, 4, PATCOPY));
    EXPECT_EQ(c.At(1, 1), Dib(RGB(0, 255, 0)));
    // (1, 1) already holds the brush's green, so XOR with the same green must give exactly 0.
    ASSERT_TRUE(PatBlt(c.dc(), 0, 0, 2, 2, PATINVERT));
    EXPECT_EQ(c.At(1, 1), 0u);
    // PatBlt has no source surface, so an operation that needs one is refused.
    EXPECT_FALSE(PatBlt(c.dc(), 0, 0, 2, 2, SRCCOPY));
    Canvas src(8, 8, RGB(255, 255, 255));
    // MERGECOPY is source AND brush. The white source lets the brush colour through unchanged, and
    // (4, 4) lies outside the earlier fills, so the green there can come from this call alone.
    ASSERT_TRUE(BitBlt(c.dc(), 4, 4, 2, 2, src.dc(), 0, 0, MERGECOPY));
    EXPECT_EQ(c.At(4, 4), Dib(RGB(0, 255, 0)));
    // A brush cannot be deleted while a DC holds it, so a stock brush takes its place first.
    SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

TEST(Blit, MonochromeBitmapTakesTextAndBackgroundColours)
{
    // CreateBitmap takes rows padded to 16 bits, hence two bytes for a single pixel. The leftmost
    // pixel is the highest bit, 0x80.
    const BYTE rows[4] = {0x80, 0, 0x00, 0}; // 1 x 2: first row white (1), second black (0)
    HBITMAP mono = CreateBitmap(1, 2, 1, 1, rows);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, mono);
    Canvas c(4, 4);
    SetTextColor(c.dc(), RGB(255, 0, 0));
    SetBkColor(c.dc(), RGB(0, 0, 255));
    // Going from monochrome to colour, the destination DC's colours apply: bit 1 takes the
    // background colour (blue) and bit 0 the text colour (red).
    BitBlt(c.dc(), 0, 0, 1, 2, mem, 0, 0, SRCCOPY);
    EXPECT_EQ(c.At(0, 0), Dib(RGB(0, 0, 255)));
    EXPECT_EQ(c.At(0, 1), Dib(RGB(255, 0, 0)));
    // Colour to monochrome: the source's background colour becomes white, the rest black.
    SetBkColor(c.dc(), RGB(255, 255, 255));
    // Column 1 serves as the source because column 0 still holds the result of the first copy.
    SetPixel(c.dc(), 1, 0, RGB(255, 255, 255));
    // Light grey must still turn black: the match with the background colour is exact and does not
    // go by brightness.
    SetPixel(c.dc(), 1, 1, RGB(200, 200, 200));
    BitBlt(mem, 0, 0, 1, 2, c.dc(), 1, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(mem, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(mem, 0, 1), RGB(0, 0, 0));
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(mono);
}

TEST(Dib, RowOrderFollowsTheHeightSign)
{
    // Two surfaces that differ only in row order get the same drawing calls, so a difference can
    // show only in memory.
    Canvas bottomUp(3, 3, RGB(255, 255, 255), false, "bottomup");
    Canvas topDown(3, 3, RGB(255, 255, 255), true, "topdown");
    SetPixel(bottomUp.dc(), 0, 0, RGB(255, 0, 0));
    SetPixel(topDown.dc(), 0, 0, RGB(255, 0, 0));
    EXPECT_EQ(bottomUp.bits()[2 * 3] & 0xFFFFFF, 0xFF0000u); // the top row is the last in memory
    EXPECT_EQ(topDown.bits()[0] & 0xFFFFFF, 0xFF0000u);
    // The caller's own writes are what DCs read.
    bottomUp.bits()[0] = 0x0000FF00;
    // Word 0 of a bottom-up section is the left end of the bottom row, which a DC sees at y 2 in a
    // surface three rows high.
    EXPECT_EQ(GetPixel(bottomUp.dc(), 0, 2), RGB(0, 255, 0));
}

TEST(Dib, GetObjectGivesTheDibSection)
{
    void* bits = nullptr;
    HBITMAP bm = lw::test::MakeDib32(5, 3, false, &bits);
    DIBSECTION ds{};
    // The result is the number of bytes written. The size passed in chooses the answer: room for a
    // DIBSECTION gives all of it, room for a BITMAP gives just that part.
    ASSERT_EQ(GetObjectA(bm, sizeof(ds), &ds), static_cast<int>(sizeof(DIBSECTION)));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBm.bmWidth, 5);
    EXPECT_EQ(ds.dsBm.bmHeight, 3);
    // Five pixels of 4 bytes make 20 bytes a row, and three rows make the 60 bytes expected in
    // biSizeImage.
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 20);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
    EXPECT_EQ(ds.dsBmih.biSize, sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(ds.dsBmih.biHeight, 3);
    EXPECT_EQ(ds.dsBmih.biSizeImage, 60u);
    EXPECT_EQ(ds.dshSection, nullptr);
    BITMAP b{};
    EXPECT_EQ(GetObjectA(bm, sizeof(b), &b), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(b.bmBits, bits);
    DeleteObject(bm);
    // A device-dependent bitmap: WORD-aligned rows and no bits pointer.
    HBITMAP ddb = CreateBitmap(5, 3, 1, 1, nullptr);
    // The buffer has room for a DIBSECTION, yet only a BITMAP comes back. One row of 5 bits rounds
    // up to 16 bits, so 2 bytes. ds still holds the first bitmap's pointer, so the null bmBits
    // below must really have been written.
    EXPECT_EQ(GetObjectA(ddb, sizeof(ds), &ds), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 2);
    EXPECT_EQ(ds.dsBm.bmBits, nullptr);
    DeleteObject(ddb);
}

TEST(Dib, EightBitSectionUsesItsColourTable)
{
    // BITMAPINFO declares a single colour entry, so the header and the 256 entries are laid out in
    // a buffer by hand.
    std::vector<uint8_t> mem(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* bi = reinterpret_cast<BITMAPINFO*>(mem.data());
    bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi->bmiHeader.biWidth = 5;
    bi->bmiHeader.biHeight = 2;
    bi->bmiHeader.biPlanes = 1;
    bi->bmiHeader.biBitCount = 8;
    // Entry i is green i and blue 255 - i, so a colour read back tells its index: 7 reads as
    // RGB(0, 7, 248).
    for (int i = 0; i < 256; ++i)
        bi->bmiColors[i] = RGBQUAD{static_cast<BYTE>(255 - i), static_cast<BYTE>(i), 0, 0};
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    auto* p = static_cast<uint8_t*>(bits);
    p[0] = 7; // bottom row, first pixel
    HDC mem8 = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem8, bm);
    EXPECT_EQ(GetPixel(mem8, 0, 1), RGB(0, 7, 248));
    // This is exactly entry 100 (255 - 100 = 155), so the fill has to store index 100.
    HBRUSH brush = CreateSolidBrush(RGB(0, 100, 155));
    const RECT r{0, 0, 5, 1};
    FillRect(mem8, &r, brush);
    EXPECT_EQ(p[8], 100); // top row starts after the 8-byte bottom row
    // Five pixels take bytes 8 to 12 of the top row. Bytes 13 to 15 pad the row to a multiple of
    // four, and a fill must not touch them.
    EXPECT_EQ(p[12], 100);
    EXPECT_EQ(p[13], 0); // the padding stays
    EXPECT_EQ(GetDeviceCaps(mem8, BITSPIXEL), 8);
    RGBQUAD table[2];
    // Reading starts at entry 100, so table[0] is entry 100 and not entry 0.
    EXPECT_EQ(GetDIBColorTable(mem8, 100, 2, table), 2u);
    EXPECT_EQ(table[0].rgbGreen, 100);
    // The image lies on the section's own memory, as the equal pointers show, and its rows stay in
    // memory order. A reader therefore needs bottomUp to know that the first row is the lowest of
    // the picture.
    lw::BitmapImage img = lw::ImageOfBitmap(bm);
    EXPECT_EQ(img.image.format(), QImage::Format_Indexed8);
    EXPECT_TRUE(img.bottomUp);
    EXPECT_EQ(img.image.constBits(), p);
    SelectObject(mem8, old);
    DeleteDC(mem8);
    DeleteObject(brush);
    DeleteObject(bm);
}

TEST(Dib, StretchDIBitsScalesByTwo)
{
    const uint32_t px[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF}; // bottom-up 2 x 2
    BITMAPINFO bi = lw::Dib32Info(2, 2);
    Canvas c(6, 6, RGB(0, 0, 0));
    // COLORONCOLOR takes whole source pixels without blending, so the checks below can ask for
    // exact colours.
    SetStretchBltMode(c.dc(), COLORONCOLOR);
    // The result counts the two scan lines of the source, not the four rows drawn.
    ASSERT_EQ(StretchDIBits(c.dc(), 1, 1, 4, 4, 0, 0, 2, 2, px, &bi, DIB_RGB_COLORS, SRCCOPY), 2);
    // The top rows show the DIB's last row (blue, white).
    EXPECT_EQ(c.At(1, 1), 0x0000FFu);
    // Each source pixel becomes a 2 x 2 block: blue covers columns and rows 1 to 2, and white
    // begins at column 3. (5, 5) and (0, 0) lie just outside the 4 x 4 target.
    EXPECT_EQ(c.At(2, 2), 0x0000FFu);
    EXPECT_EQ(c.At(3, 1), 0xFFFFFFu);
    EXPECT_EQ(c.At(4, 2), 0xFFFFFFu);
    EXPECT_EQ(c.At(1, 3), 0xFF0000u);
    EXPECT_EQ(c.At(4, 4), 0x00FF00u);
    EXPECT_EQ(c.At(5, 5), 0u);
    EXPECT_EQ(c.At(0, 0), 0u);
    // A negative destination height turns it upside down.
    StretchDIBits(c.dc(), 1, 5, 4, -4, 0, 0, 2, 2, px, &bi, DIB_RGB_COLORS, SRCCOPY);
    // A height of -4 from y 5 covers the same four rows upside down, so red, from the first row in
    // memory, is now at the top.
    EXPECT_EQ(c.At(1, 1), 0xFF0000u);
}

TEST(Dib, SetDIBitsToDeviceCountsFromTheBottom)
{
    // In memory the bottom row is 1, 2, the middle one 3, 4 and the top one 5, 6. Each value names
    // its pixel, so a misplaced row shows at once.
    const uint32_t px[6] = {1, 2, 3, 4, 5, 6}; // bottom-up 2 x 3
    BITMAPINFO bi = lw::Dib32Info(2, 3);
    Canvas c(4, 4, RGB(0, 0, 0));
    EXPECT_EQ(SetDIBitsToDevice(c.dc(), 0, 0, 2, 3, 0, 0, 0, 3, px, &bi, DIB_RGB_COLORS), 3);
    EXPECT_EQ(c.Raw(0, 0), 5u);
    EXPECT_EQ(c.Raw(1, 2), 2u);
    // The upper two rows only: ySrc is the distance from the bottom.
    Canvas d(4, 4, RGB(0, 0, 0));
    // ySrc 1 skips the lowest row (1, 2), and a height of 2 takes the two above it: 5 lands on row
    // 0 and 3 on row 1. Row 2 stays black.
    SetDIBitsToDevice(d.dc(), 0, 0, 2, 2, 0, 1, 0, 3, px, &bi, DIB_RGB_COLORS);
    EXPECT_EQ(d.Raw(0, 0), 5u);
    EXPECT_EQ(d.Raw(0, 1), 3u);
    EXPECT_EQ(d.Raw(0, 2), 0u);
}

// The one-to-one copy of 24-bit rows into a 32-bit surface takes four pixels at a time: every
// width gives each pixel its own three bytes and the same fourth byte.
TEST(Dib, TrueColourRowsCopyPixelByPixelAtEveryWidth)
{
    // Widths 1 to 3 never fill a group of four, 4 and 8 fill groups exactly, and the others leave
    // one to three pixels over after a group.
    for (int width = 1; width <= 9; ++width) {
        // DIB rows are padded to 4 bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3 is 16.
        const int stride = (width * 3 + 3) & ~3;
        std::vector<uint8_t> rows(size_t(stride) * 2);
        // 37 is odd, so the pattern repeats only after 256 bytes. The largest buffer here has 56,
        // so all its bytes differ and a shifted or swapped byte cannot go unseen.
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = uint8_t(i * 37 + 11);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = width;
        // The negative height makes the DIB top-down, so buffer row y is surface row y in the
        // comparison.
        bi.bmiHeader.biHeight = -2;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        Canvas c(width, 2, RGB(0, 0, 0));
        ASSERT_EQ(SetDIBitsToDevice(c.dc(), 0, 0, width, 2, 0, 0, 0, 2, rows.data(), &bi, DIB_RGB_COLORS), 2);
        // The first pixel sets the expected fourth byte. The test asks that all pixels share it,
        // not that it has a certain value.
        const uint32_t fourth = c.Raw(0, 0) & 0xFF000000u;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = &rows[size_t(y) * stride + size_t(x) * 3];
                EXPECT_EQ(c.Raw(x, y), fourth | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0])
                    << width << " " << x << " " << y;
            }
    }
}

// Stretched copies of 24- and 32-bit DIBs into 32-bit surfaces through the nearest-pixel path,
// plain and AVX2, on one and two threads, equal the general transfer's byte for byte: enlarged,
// shrunk with COLORONCOLOR, mirrored either way, partly outside the surface and partly beyond the
// source, on top-down and bottom-up surfaces.
TEST(Dib, NearestStretchEqualsTheGeneralTransfer)
{
    struct Case {
        int bpp, sw, sh;            // source
        // With a negative size the drawing runs back from the starting point: x 35 with width -33
        // goes left over 33 columns.
        int x, y, dw, dh;           // destination (negative sizes mirror)
        // The rectangle may reach outside the source: -3, -2 with 14 x 9 on a 10 x 6 DIB oversteps
        // it on all four sides.
        int xSrc, ySrc, srcW, srcH; // source rectangle
        // The row order of the destination surface. The source DIB is bottom-up in each case,
        // since its height is passed as a positive number.
        bool topDown;
    } cases[] = {
        {24, 7, 5, 1, 1, 30, 20, 0, 0, 7, 5, true},
        {32, 7, 5, 1, 1, 30, 20, 0, 0, 7, 5, true},
        {24, 40, 30, 0, 0, 17, 11, 0, 0, 40, 30, false}, // shrunk
        {32, 40, 30, 2, 3, 13, 9, 5, 4, 30, 20, true},
        {24, 9, 9, 35, 25, -33, -22, 0, 0, 9, 9, true}, // mirrored both ways
        {32, 9, 9, 0, 0, 33, 22, 9, 0, -9, 9, false},   // mirrored through the source
        {24, 10, 6, -5, -4, 50, 40, 0, 0, 10, 6, true}, // partly outside the surface
        {32, 10, 6, 3, 2, 30, 20, -3, -2, 14, 9, true}, // partly beyond the source
        {24, 1, 1, 0, 0, 40, 30, 0, 0, 1, 1, true},
        {24, 64, 3, 0, 0, 41, 29, 0, 0, 64, 3, false},
    };
    for (const Case& c : cases) {
        const int stride = c.bpp == 24 ? (c.sw * 3 + 3) & ~3 : c.sw * 4;
        std::vector<uint8_t> rows(size_t(stride) * c.sh);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = uint8_t(i * 37 + 11);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = c.sw;
        bi.bmiHeader.biHeight = c.sh;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = WORD(c.bpp);
        // Draws the case on a fresh canvas under the given settings and returns a copy of all its
        // pixels. The level cap and the thread count are local objects that last until the lambda
        // returns, so they cover the StretchDIBits call.
        auto draw = [&](bool nearest, lw::VectorLevel level, unsigned threads) {
            lw::ScopedVectorLevelCap cap(level);
            lw::ScopedParallelThreadCount force(threads);
            // The path switch outlives this call, so its former value is kept and put back below.
            // Otherwise one draw's choice would leak into the next.
            const bool was = lw::SetNearestStretchPath(nearest);
            auto canvas = std::make_unique<Canvas>(40, 30, RGB(9, 8, 7), c.topDown);
            SetStretchBltMode(canvas->dc(), COLORONCOLOR);
            StretchDIBits(canvas->dc(), c.x, c.y, c.dw, c.dh, c.xSrc, c.ySrc, c.srcW, c.srcH, rows.data(),
                          &bi, DIB_RGB_COLORS, SRCCOPY);
            lw::SetNearestStretchPath(was);
            // The copy takes in the untouched background and the fourth bytes, so a write outside
            // the target makes the comparison fail too.
            return std::vector<uint32_t>(canvas->bits(), canvas->bits() + 40 * 30);
        };
        // The reference is drawn with the nearest-pixel path off. The four draws of each case are
        // compared with it, not with one another.
        const std::vector<uint32_t> general = draw(false, lw::VectorLevel::Plain, 1);
        for (lw::VectorLevel level : {lw::VectorLevel::Plain, lw::VectorLevel::Avx2})
            for (unsigned threads : {1u, 2u})
                EXPECT_EQ(draw(true, level, threads), general)
                    << c.bpp << " bits " << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh << " level "
                    << int(level) << " threads " << threads;
        // If both paths drew nothing, they would still be equal. The comparison with an untouched
        // canvas rules that out.
        const Canvas blank(40, 30, RGB(9, 8, 7), c.topDown);
        EXPECT_NE(general, std::vector<uint32_t>(blank.bits(), blank.bits() + 40 * 30)) << "nothing drawn";
    }
}

// A picture written through a surface's pixels equals its 24-bit DIB copied one to one, on
// top-down and bottom-up sections, a window's image and a DC whose origin moves the rectangle; so
// does a clear of the pixels against a copy of black rows.
TEST(Surface, PixelsWrittenDirectlyEqualTheCopy)
{
    // Five pixels take 15 bytes, so each row ends in one byte of padding that neither way of
    // drawing may show.
    constexpr int kW = 5, kH = 3, kStride = (kW * 3 + 3) & ~3;
    std::vector<uint8_t> rows(size_t(kStride) * kH);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = uint8_t(i * 53 + 7);
    const std::vector<uint8_t> black(rows.size(), 0);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = kW;
    bi.bmiHeader.biHeight = -kH;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    // bits points at the top left pixel of the rectangle as seen, and rowStep leads to the next
    // row down the picture. On a bottom-up surface that row lies earlier in memory, so the step
    // has to be signed.
    auto write = [&](const lw::SurfacePixels& s) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint8_t* p = &rows[size_t(y) * kStride + size_t(x) * 3];
                const uint32_t v =
                    uint32_t(s.fourth) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                std::memcpy(s.bits + std::ptrdiff_t(y) * s.rowStep + x * 4, &v, 4);
            }
    };
    const RECT rect{2, 1, 2 + kW, 1 + kH};
    for (bool topDown : {true, false})
        for (int origin : {0, 3}) {
            // With origin 3 the rectangle lands on columns 5 to 9 and rows 4 to 6, still within 12
            // x 8. The direct write therefore has to follow the DC's origin just as the copy does.
            Canvas copied(12, 8, RGB(9, 9, 9), topDown), direct(12, 8, RGB(9, 9, 9), topDown);
            for (const Canvas* c : {&copied, &direct})
                SetViewportOrgEx(c->dc(), origin, origin, nullptr);
            ASSERT_EQ(SetDIBitsToDevice(copied.dc(), rect.left, rect.top, kW, kH, 0, 0, 0, kH, rows.data(),
                                        &bi, DIB_RGB_COLORS),
                      kH);
            lw::SurfacePixels s;
            ASSERT_TRUE(lw::GetSurfacePixels(direct.dc(), rect, &s)) << topDown << " " << origin;
            // A DIB section's fourth byte is 0 here, while the RGB32 image further down wants
            // 0xFF. Whoever writes pixels has to take the value from fourth.
            EXPECT_EQ(s.fourth, 0);
            write(s);
            // The whole surface is compared, so a write outside the rectangle is caught as well.
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 12; ++x)
                    ASSERT_EQ(direct.Raw(x, y), copied.Raw(x, y))
                        << topDown << " " << origin << " " << x << " " << y;
            lw::ClearSurfacePixels(s, kW, kH);
            SetDIBitsToDevice(copied.dc(), rect.left, rect.top, kW, kH, 0, 0, 0, kH, black.data(), &bi,
                              DIB_RGB_COLORS);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 12; ++x)
                    ASSERT_EQ(direct.Raw(x, y), copied.Raw(x, y))
                        << "cleared " << topDown << " " << origin << " " << x << " " << y;
        }
    // Qt images stand in for a window's surface. They are declared before the DCs that draw on
    // them and outlive them.
    QImage copied(12, 8, QImage::Format_RGB32), direct(12, 8, QImage::Format_RGB32);
    copied.fill(Qt::white);
    direct.fill(Qt::white);
    HDC a = lw::CreateDCOnImage(&copied), b = lw::CreateDCOnImage(&direct);
    SetDIBitsToDevice(a, rect.left, rect.top, kW, kH, 0, 0, 0, kH, rows.data(), &bi, DIB_RGB_COLORS);
    lw::SurfacePixels s;
    ASSERT_TRUE(lw::GetSurfacePixels(b, rect, &s));
    EXPECT_EQ(s.fourth, 0xFF);
    write(s);
    EXPECT_EQ(direct, copied);
    lw::ClearSurfacePixels(s, kW, kH);
    SetDIBitsToDevice(a, rect.left, rect.top, kW, kH, 0, 0, 0, kH, black.data(), &bi, DIB_RGB_COLORS);
    EXPECT_EQ(direct, copied);
    EXPECT_EQ(direct.pixel(rect.left, rect.top), 0xFF000000u);
    DeleteDC(a);
    DeleteDC(b);
}

// Where a direct write could land outside what a copy would change, there are no pixels.
TEST(Surface, NoPixelsWhereACopyWouldClipOrScale)
{
    struct Case {
        const char* what;
        RECT rect;
        std::function<void(HDC)> prepare;
    };
    // The rectangle "moved past the edge" ends exactly at the surface's width of 12, and only the
    // origin of 1 carries it to 13. The one "cut by the clip" is one column wider than the clip.
    const Case cases[] = {
        {"empty", {2, 2, 2, 5}, [](HDC) {}},
        {"past the right edge", {10, 0, 13, 2}, [](HDC) {}},
        {"above the top", {0, -1, 3, 2}, [](HDC) {}},
        {"cut by the clip", {0, 0, 6, 6}, [](HDC dc) { IntersectClipRect(dc, 0, 0, 5, 6); }},
        {"moved past the edge", {8, 0, 12, 2}, [](HDC dc) { SetViewportOrgEx(dc, 1, 0, nullptr); }},
        {"scaled",
         {0, 0, 2, 2},
         [](HDC dc) {
             // The mapping mode comes first because the extents take effect only in a mode that
             // allows scaling. One logical unit then spans two pixels.
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExtEx(dc, 1, 1, nullptr);
             SetViewportExtEx(dc, 2, 2, nullptr);
         }},
    };
    for (const Case& c : cases) {
        Canvas canvas(12, 8);
        c.prepare(canvas.dc());
        lw::SurfacePixels s;
        EXPECT_FALSE(lw::GetSurfacePixels(canvas.dc(), c.rect, &s)) << c.what;
        EXPECT_EQ(s.bits, nullptr) << c.what;
    }
    // Inside the clip it has them.
    Canvas clipped(12, 8);
    IntersectClipRect(clipped.dc(), 0, 0, 5, 6);
    lw::SurfacePixels s;
    // Right and bottom edges are exclusive, so a rectangle that ends where the clip ends still
    // lies inside it.
    EXPECT_TRUE(lw::GetSurfacePixels(clipped.dc(), RECT{1, 1, 5, 6}, &s));
    // A surface of other than 32 bits a pixel has none.
    BITMAPINFO bi = lw::Dib32Info(8, 8);
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    EXPECT_FALSE(lw::GetSurfacePixels(dc, RECT{0, 0, 2, 2}, &s));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
}

TEST(Dib, GetAndSetDIBitsRoundTrip)
{
    Canvas c(3, 2);
    SetPixel(c.dc(), 0, 0, RGB(10, 20, 30));
    SetPixel(c.dc(), 2, 1, RGB(40, 50, 60));
    HBITMAP ddb = CreateCompatibleBitmap(c.dc(), 3, 2);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // With no buffer and a bit count of 0, GetDIBits fills in only the header. 3 x 2 pixels of 4
    // bytes give 24.
    ASSERT_NE(GetDIBits(c.dc(), c.bitmap(), 0, 2, nullptr, &bi, DIB_RGB_COLORS), 0);
    EXPECT_EQ(bi.bmiHeader.biBitCount, 32);
    EXPECT_EQ(bi.bmiHeader.biSizeImage, 24u);
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biHeight = 2;
    // At 24 bits a row of three pixels takes 9 bytes, padded to 12.
    std::vector<uint8_t> rows(2 * 12);
    ASSERT_EQ(GetDIBits(c.dc(), c.bitmap(), 0, 2, rows.data(), &bi, DIB_RGB_COLORS), 2);
    EXPECT_EQ(rows[12 + 0], 30); // bottom-up: the top row second; blue first
    EXPECT_EQ(rows[12 + 2], 10);
    // The bottom row comes first, and pixel 2 starts at byte 6 with its blue.
    EXPECT_EQ(rows[6 + 0], 60);
    // The target bitmap is written while no DC holds it, as SetDIBits requires. It is selected
    // only afterwards, to be read.
    ASSERT_EQ(SetDIBits(c.dc(), ddb, 0, 2, rows.data(), &bi, DIB_RGB_COLORS), 2);
    HDC mem = CreateCompatibleDC(c.dc());
    HGDIOBJ old = SelectObject(mem, ddb);
    EXPECT_EQ(GetPixel(mem, 0, 0), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(mem, 2, 1), RGB(40, 50, 60));
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(ddb);
}

TEST(Dib, BadHeadersAreRefused)
{
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 4;
    bi.bmiHeader.biHeight = 4;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 7;
    // The pointer starts out non-null, so finding null afterwards proves that the failing call
    // cleared it.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    bi.bmiHeader.biBitCount = 32;
    // 0x40000000 pixels of 4 bytes make 2^32 bytes, which is 0 in 32-bit arithmetic. A size worked
    // out that way would look valid.
    bi.bmiHeader.biWidth = 0x40000000;
    bi.bmiHeader.biHeight = 0x40000000;
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    bi.bmiHeader.biWidth = 4;
    bi.bmiHeader.biHeight = 4;
    bi.bmiHeader.biCompression = BI_RLE8;
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
}

TEST(Bitmap, OneBitmapInOneDCAtATime)
{
    HBITMAP bm = CreateBitmap(4, 4, 1, 32, nullptr);
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(a, bm);
    EXPECT_NE(old, nullptr);
    // The second DC refuses the bitmap while the first holds it. Once the first takes its old
    // bitmap back, the same call succeeds.
    EXPECT_EQ(SelectObject(b, bm), nullptr);
    SelectObject(a, old);
    EXPECT_NE(SelectObject(b, bm), nullptr);
    // A memory DC reports the width of the bitmap selected into it.
    EXPECT_EQ(GetDeviceCaps(b, HORZRES), 4);
    // A memory DC's first bitmap is monochrome, so compatible bitmaps of it are too.
    HBITMAP mono = CreateCompatibleBitmap(a, 8, 8);
    BITMAP info{};
    GetObjectA(mono, sizeof(info), &info);
    EXPECT_EQ(info.bmBitsPixel, 1);
    // The DCs go first because b still holds bm, and a selected bitmap cannot be deleted.
    DeleteDC(a);
    DeleteDC(b);
    DeleteObject(bm);
    DeleteObject(mono);
}

TEST(Icon, AlphaIconBlendsOverTheBackground)
{
    void* bits = nullptr;
    HBITMAP color = lw::test::MakeDib32(4, 4, true, &bits);
    auto* px = static_cast<uint32_t*>(bits);
    for (int i = 0; i < 16; ++i)
        px[i] = 0;      // transparent
    px[0] = 0xFFFF0000; // opaque red
    px[1] = 0x80FF0000; // half-transparent red (icons keep straight alpha)
    HBITMAP mask = CreateBitmap(4, 4, 1, 1, nullptr);
    ICONINFO ii{TRUE, 0, 0, mask, color};
    HICON icon = CreateIconIndirect(&ii);
    ASSERT_NE(icon, nullptr);
    // The icon keeps its own copies of both bitmaps, so the caller deletes the originals at once.
    DeleteObject(color);
    DeleteObject(mask);
    Canvas c(8, 8, RGB(0, 0, 255));
    // Without DI_DEFAULTSIZE, a width and height of 0 mean the icon's own 4 x 4. Its first two
    // pixels land on (2, 2) and (3, 2).
    ASSERT_TRUE(DrawIconEx(c.dc(), 2, 2, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(c.At(2, 2), 0xFF0000u);
    const uint32_t half = c.At(3, 2);
    // An alpha of 0x80 is 128 of 255, so red comes to about 128 and the blue behind keeps about
    // 127. The tolerance of 2 allows for rounding.
    EXPECT_NEAR(static_cast<int>((half >> 16) & 0xFF), 128, 2);
    EXPECT_NEAR(static_cast<int>(half & 0xFF), 127, 2);
    EXPECT_EQ(c.At(4, 4), 0x0000FFu);
    ICONINFO back{};
    ASSERT_TRUE(GetIconInfo(icon, &back));
    // The icon was made with hotspot 0, but an icon reports its centre, which is 2 in a width of
    // 4.
    EXPECT_EQ(back.xHotspot, 2u);
    EXPECT_NE(back.hbmColor, nullptr);
    // GetIconInfo hands out new bitmaps that belong to the caller.
    DeleteObject(back.hbmColor);
    DeleteObject(back.hbmMask);
    // Scaled with DI_DEFAULTSIZE through DrawIcon.
    Canvas big(40, 40, RGB(0, 0, 255), true, "drawicon");
    ASSERT_TRUE(DrawIcon(big.dc(), 0, 0, icon));
    EXPECT_EQ(big.At(2, 2), 0xFF0000u);
    EXPECT_EQ(big.At(30, 30), 0x0000FFu);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon));
}

TEST(Icon, MaskIconAndsThenXors)
{
    // A 2 x 1 icon: pixel 0 opaque green, pixel 1 transparent.
    const BYTE andBits[2] = {0x40, 0};
    // The top bytes are all 0, so the colours carry no alpha and the mask decides. Pixel 0 has
    // mask bit 0: the background is cleared and XOR puts green there. Pixel 1 has mask bit 1: the
    // background stays and XOR with 0 changes nothing.
    const uint32_t xorBits[2] = {0x0000FF00, 0};
    HICON icon = CreateIcon(nullptr, 2, 1, 1, 32, andBits, reinterpret_cast<const BYTE*>(xorBits));
    ASSERT_NE(icon, nullptr);
    Canvas c(4, 4, RGB(50, 50, 50));
    DrawIconEx(c.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    EXPECT_EQ(c.At(0, 0), 0x00FF00u);
    EXPECT_EQ(c.At(1, 0), Dib(RGB(50, 50, 50)));
    // DI_MASK draws the mask alone, and pixel 0's zero bit comes out black.
    DrawIconEx(c.dc(), 0, 1, icon, 0, 0, 0, nullptr, DI_MASK);
    EXPECT_EQ(c.At(0, 1), 0u);
    DestroyIcon(icon);
}

TEST(Palette, EntriesAreKeptAndRealizingMapsNothing)
{
    std::vector<uint8_t> mem(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(mem.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 3;
    lp->palPalEntry[0] = PALETTEENTRY{255, 0, 0, 0};
    lp->palPalEntry[1] = PALETTEENTRY{0, 255, 0, 0};
    lp->palPalEntry[2] = PALETTEENTRY{0, 0, 255, 0};
    HPALETTE pal = CreatePalette(lp);
    ASSERT_NE(pal, nullptr);
    // The squared distance to green is 100 + 3025 + 100 = 3225, against more than 100000 to red or
    // blue.
    EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(10, 200, 10)), 1u);
    Canvas c(2, 2);
    HPALETTE old = SelectPalette(c.dc(), pal, FALSE);
    EXPECT_EQ(old, GetStockObject(DEFAULT_PALETTE));
    // The surface is true colour, so no entry needs mapping and the count is 0. PALETTEINDEX below
    // still looks its colour up in the selected palette.
    EXPECT_EQ(RealizePalette(c.dc()), 0u);
    SetPixel(c.dc(), 0, 0, PALETTEINDEX(2));
    EXPECT_EQ(c.At(0, 0), 0x0000FFu);
    WORD count = 0;
    // For a palette GetObject gives just the number of entries, as a WORD, hence the result of 2
    // bytes.
    EXPECT_EQ(GetObjectA(pal, sizeof(count), &count), 2);
    EXPECT_EQ(count, 3);
    PALETTEENTRY e{};
    EXPECT_EQ(GetPaletteEntries(pal, 1, 1, &e), 1u);
    EXPECT_EQ(e.peGreen, 255);
    SelectPalette(c.dc(), old, FALSE);
    DeleteObject(pal);
}

} // namespace
