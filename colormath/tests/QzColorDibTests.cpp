/*
 * Checks the bitmap class through its name in the colour library: creation, palette work, copying,
 * BMP output and HSL conversion. The tests build their own bitmaps and share no state; the file
 * test works in a temporary folder.
 */
#include "QzColorDib.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

namespace
{

using QzDib = lw::qzcolor::CxDib;
// One bitmap class, the drawing layer's, under both names.
static_assert(std::is_same_v<QzDib, ::CxDib>);

TEST(QzColorDib, CreateRaisesTheBitCount)
{
    struct Case {
        WORD asked, made, colours;
        // Rows are padded to 4 bytes: 5 pixels at 24 bits take 15 bytes and become 16. The size
        // checked below is a 40-byte header, 4 bytes per palette colour and three such rows.
        DWORD line; // for width 5
    } cases[] = {{1, 1, 2, 4}, {2, 4, 16, 4}, {8, 8, 256, 8}, {16, 24, 0, 16}, {25, 32, 0, 20}};
    for (const Case& c : cases) {
        QzDib dib;
        ASSERT_NE(nullptr, dib.Create(5, 3, c.asked));
        EXPECT_EQ(c.made, dib.GetBitCount());
        EXPECT_EQ(c.colours, dib.GetNumColors());
        EXPECT_EQ(c.line, dib.GetLineWidth());
        EXPECT_EQ(LONG(40 + c.colours * 4 + c.line * 3), dib.GetSize());
        EXPECT_TRUE(dib.IsWin30Dib());
    }
}

TEST(QzColorDib, PalettePixelsAndNearestColour)
{
    QzDib dib;
    dib.Create(4, 4, 8);
    dib.SetGrayPalette();
    EXPECT_EQ(255, dib.GetPaletteIndex(255).rgbRed);
    dib.SetPixelColor(1, 2, RGBQUAD{10, 12, 11, 0}); // nearest grey: 11
    EXPECT_EQ(11, dib.GetPixelIndex(1, 2));
    // Row 2 from the top lies in memory row 1.
    EXPECT_EQ(11, dib.GetBits()[1 * dib.GetLineWidth() + 1]);
    // Half of each colour: entry 100 becomes (100 + 255) / 2 = 177 in red and 100 / 2 = 50 in
    // green.
    dib.BlendPalette(RGB(255, 0, 0), 50);
    RGBQUAD e = dib.GetPaletteIndex(100);
    EXPECT_EQ(177, e.rgbRed);
    EXPECT_EQ(50, e.rgbGreen);

    QzDib copy(dib);
    EXPECT_EQ(0, std::memcmp(copy.GetBits(), dib.GetBits(), dib.GetLineWidth() * 4));
    QzDib empty;
    // Cloning an empty bitmap must leave the target empty as well, not with its old pixels.
    copy.Clone(&empty);
    EXPECT_FALSE(copy.IsValid());
}

TEST(QzColorDib, WritesOverAnExistingFileOnly)
{
    lw::test::TempDir dir;
    QzDib dib;
    dib.Create(2, 2, 32);
    dib.SetPixelColor(0, 0, RGB(1, 2, 3));
    std::string path = dir.file("out.bmp");
    std::u16string wide(path.begin(), path.end());
    EXPECT_EQ(0, dib.WriteBMP(wide.c_str())); // not there: not created
    lw::test::WriteFile(path, "old contents that are longer than nothing");
    ASSERT_EQ(1, dib.WriteBMP(wide.c_str()));
    std::string bytes = lw::test::ReadFile(path);
    // 14 bytes of file header come before the bitmap. The exact size also shows that nothing of
    // the old contents is left behind.
    ASSERT_EQ(size_t(14 + dib.GetSize()), bytes.size());
    EXPECT_EQ('B', bytes[0]);
    EXPECT_EQ('M', bytes[1]);
}

TEST(QzColorDib, HslConversions)
{
    // Red 255 with blue 10: the hue wraps below red to the top of the circle.
    RGBQUAD hsl = QzDib::RGBtoHSL(RGBQUAD{10, 0, 255, 0});
    EXPECT_EQ(238, hsl.rgbRed);
    RGBQUAD grey = QzDib::RGBtoHSL(RGBQUAD{128, 128, 128, 0});
    EXPECT_EQ(160, grey.rgbRed);
    EXPECT_EQ(0, grey.rgbGreen);
    RGBQUAD red = QzDib::HSLtoRGB(RGB(0, 240, 120)); // hue 0, saturation 240, lightness 120
    EXPECT_EQ(255, red.rgbRed);
    EXPECT_EQ(0, red.rgbGreen);
    EXPECT_EQ(0, red.rgbBlue);
    EXPECT_EQ(RGB(1, 2, 3), QzDib::RGBQUAD2RGB(QzDib::RGB2RGBQUAD(RGB(1, 2, 3))));
}

} // namespace
