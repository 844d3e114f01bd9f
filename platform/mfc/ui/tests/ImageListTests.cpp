// Image lists: each draw style read back pixel by pixel from a memory DC, the image counts of adding,
// removing and replacing, lists from a script's BITMAP resource, CImageList's handle maps, and a
// plain list view drawing its state and small images. With QZ_UI_DUMP=<folder> the list view's
// picture is written there as imagelist-listview.png.

#include "TempDir.h"
#include "UiTestUtil.h"

#include "gdi/gdi.h"
#include "mfc/afxcmn.h"
#include "mfc/commctrl.h"
#include "mfc/qt_bridge.h"
#include "res/resources.h"
#include "res/script.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Builds small bitmaps from colour functions, puts them into image lists, draws them into memory
// DCs and compares the pixels read back with exact expected colours. MakeBitmap feeds both the
// lists and Surface, the drawing target whose fill shows wherever a draw leaves a pixel alone.
// TwoImages supplies the list that several tests share, and its caller must destroy it unless
// ownership moves to an object. Red serves as the transparent key there, so a red pixel read back
// would mean that the key was drawn. The list view test goes through a real window instead and
// samples a grabbed picture of it.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kYellow = RGB(255, 255, 0);

// A top-down 32-bit DIB section with the colour of each pixel.
HBITMAP MakeBitmap(int width, int height, const std::function<COLORREF(int, int)>& colour)
{
    // The negative height makes row 0 the top row, so y here matches the y of GetPixel. At 32 bits
    // a pixel the rows need no padding, which is why y * width + x below finds the pixel.
    BITMAPINFO bi = lw::Dib32Info(width, -height);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_NE(bitmap, nullptr);
    auto* p = static_cast<uint32_t*>(bits);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF c = colour(x, y);
            // A COLORREF keeps red in its low byte, while a 32-bit DIB pixel keeps blue there, so
            // the channels are repacked: kRed, 0x000000FF, is stored as 0x00FF0000. The top byte
            // stays 0.
            p[y * width + x] = static_cast<uint32_t>(GetRValue(c)) << 16 |
                               static_cast<uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
        }
    }
    // The caller owns the bitmap and has to delete it.
    return bitmap;
}

HBITMAP Solid(int width, int height, COLORREF c)
{
    return MakeBitmap(width, height, [c](int, int) { return c; });
}

// A memory DC on a 32-bit surface filled with one colour.
class Surface
{
  public:
    // Fills the bitmap before any DC exists; it stays selected into the DC for the object's whole
    // life, so at() can read pixels right after a draw.
    Surface(int width, int height, COLORREF fill) : m_bitmap(Solid(width, height, fill))
    {
        m_dc = CreateCompatibleDC(nullptr);
        m_old = SelectObject(m_dc, m_bitmap);
    }
    ~Surface()
    {
        // The old object goes back first, because a bitmap can't be deleted while it is still
        // selected into a DC.
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    // Copying is barred since two objects would otherwise release the same DC and bitmap.
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    HDC dc() const { return m_dc; }
    COLORREF at(int x, int y) const { return GetPixel(m_dc, x, y); }

  private:
    HBITMAP m_bitmap;
    HDC m_dc;
    HGDIOBJ m_old;
};

// Two 4 by 4 images on red: 0 a blue 2 by 2 square at (1, 1), 1 a yellow top-left pixel.
bool InSquare(int x, int y)
{
    // Both bounds are inclusive, so columns and rows 1 and 2 are in the square and a one-pixel
    // border of the 4 by 4 image stays outside it.
    return x >= 1 && x <= 2 && y >= 1 && y <= 2;
}

HIMAGELIST TwoImages()
{
    // ILC_MASK is needed for the key colour to turn into transparency when the strip is added.
    HIMAGELIST himl = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 2, 1);
    EXPECT_NE(himl, nullptr);
    // One 8 by 4 strip carries both images side by side: columns 0 to 3 become image 0 and columns
    // 4 to 7 image 1.
    HBITMAP strip = MakeBitmap(8, 4, [](int x, int y) {
        if (x < 4)
            return InSquare(x, y) ? kBlue : kRed;
        // Column 4 of the strip is column 0 of the second image, so the yellow pixel ends up at
        // its (0, 0).
        return x == 4 && y == 0 ? kYellow : kRed;
    });
    // The result is the index of the first image added, 0 for an empty list. The list holds its
    // own pixels afterwards, so the strip can be deleted at once.
    EXPECT_EQ(ImageList_AddMasked(himl, strip, kRed), 0);
    DeleteObject(strip);
    return himl;
}

// Blends per channel with rounding. With quarters at 2 both colours count half: 0 and 255 give (0
// + 255 + 1) / 2 = 128. Any other value takes three parts of a and one of b: 0 and 255 give (0 +
// 255 + 2) / 4 = 64. The sums are computed as int, so they don't overflow a byte.
COLORREF Mix(COLORREF a, COLORREF b, int quarters)
{
    auto ch = [&](BYTE ca, BYTE cb) {
        return static_cast<BYTE>(quarters == 2 ? (ca + cb + 1) / 2 : (3 * ca + cb + 2) / 4);
    };
    return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)),
               ch(GetBValue(a), GetBValue(b)));
}

// One row of the draw style table. listBk is set on the list itself, while rgbBk and rgbFg go to
// the single draw call; CLR_DEFAULT there defers to the list's background or the highlight colour,
// and CLR_NONE means no such colour.
struct DrawCase {
    const char* what;
    UINT style;
    COLORREF listBk;
    COLORREF rgbBk;
    COLORREF rgbFg;
    std::function<COLORREF(int, int)> expected; // the 4 by 4 pixels drawn on grey
};

class DrawStyles : public ::testing::TestWithParam<DrawCase>
{
};

// Draws image 0 at (1, 1) on a 6 by 6 surface, which leaves a grey frame one pixel wide. Checking
// the frame as well catches a draw that is shifted or spills over its 4 by 4 area.
TEST_P(DrawStyles, PixelsAreExact)
{
    const DrawCase& c = GetParam();
    HIMAGELIST himl = TwoImages();
    ImageList_SetBkColor(himl, c.listBk);
    // Image 1 is registered as overlay 1 for each case, but it shows only where the style carries
    // INDEXTOOVERLAYMASK(1); the other cases also check that it stays out.
    ASSERT_TRUE(ImageList_SetOverlayImage(himl, 1, 1));
    Surface s(6, 6, kGrey);
    // A width and height of 0 ask for the full image size.
    ASSERT_TRUE(ImageList_DrawEx(himl, 0, s.dc(), 1, 1, 0, 0, c.rgbBk, c.rgbFg, c.style)) << c.what;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
            // Surface coordinates are moved back by the draw offset, so expected() sees image
            // coordinates from 0 to 3.
            const COLORREF want = inside ? c.expected(x - 1, y - 1) : kGrey;
            EXPECT_EQ(s.at(x, y), want) << c.what << " at " << x << "," << y;
        }
    }
    ImageList_Destroy(himl);
}

auto SquareOn(COLORREF square, COLORREF around)
{
    // The colours are captured by value because the returned function is stored in a DrawCase and
    // called long after this one has returned.
    return [=](int x, int y) { return InSquare(x, y) ? square : around; };
}

// The expected blends are worked out by hand per channel. Blue at 50 percent with white gives
// (128, 128, 255), at 25 percent (64, 64, 255). With CLR_NONE as foreground the image blends with
// the grey surface: (0 + 128 + 1) / 2 = 64 and (255 + 128 + 1) / 2 = 192. Transparent pixels
// aren't blended, so the surroundings keep the surface or background colour.
INSTANTIATE_TEST_SUITE_P(
    ImageList, DrawStyles,
    ::testing::Values(DrawCase{"transparent: the colour key shows the surface", ILD_TRANSPARENT,
                               RGB(0, 255, 0), CLR_DEFAULT, CLR_DEFAULT, SquareOn(kBlue, kGrey)},
                      DrawCase{"normal on a list without background", ILD_NORMAL, CLR_NONE, CLR_DEFAULT,
                               CLR_DEFAULT, SquareOn(kBlue, kGrey)},
                      DrawCase{"normal on the list's background", ILD_NORMAL, RGB(0, 255, 0), CLR_DEFAULT,
                               CLR_DEFAULT, SquareOn(kBlue, RGB(0, 255, 0))},
                      DrawCase{"normal on the caller's background", ILD_NORMAL, RGB(0, 255, 0),
                               RGB(10, 20, 30), CLR_DEFAULT, SquareOn(kBlue, RGB(10, 20, 30))},
                      DrawCase{"the mask", ILD_MASK, CLR_NONE, CLR_DEFAULT, CLR_DEFAULT,
                               SquareOn(RGB(0, 0, 0), RGB(255, 255, 255))},
                      DrawCase{"the image without its mask: the key became black", ILD_IMAGE, CLR_NONE,
                               CLR_DEFAULT, CLR_DEFAULT, SquareOn(kBlue, RGB(0, 0, 0))},
                      DrawCase{"blend 50 with a colour", ILD_TRANSPARENT | ILD_BLEND50, CLR_NONE, CLR_DEFAULT,
                               RGB(255, 255, 255), SquareOn(RGB(128, 128, 255), kGrey)},
                      DrawCase{"blend 25 with a colour", ILD_TRANSPARENT | ILD_BLEND25, CLR_NONE, CLR_DEFAULT,
                               RGB(255, 255, 255), SquareOn(RGB(64, 64, 255), kGrey)},
                      DrawCase{"blend 50 with the highlight", ILD_TRANSPARENT | ILD_SELECTED, CLR_NONE,
                               CLR_DEFAULT, CLR_DEFAULT,
                               SquareOn(Mix(kBlue, GetSysColor(COLOR_HIGHLIGHT), 2), kGrey)},
                      DrawCase{"blend 50 with the surface", ILD_TRANSPARENT | ILD_BLEND50, CLR_NONE,
                               CLR_DEFAULT, CLR_NONE, SquareOn(RGB(64, 64, 192), kGrey)},
                      DrawCase{"blend 50 on the list's background blends only the image", ILD_BLEND50,
                               RGB(0, 255, 0), CLR_DEFAULT, RGB(255, 255, 255),
                               SquareOn(RGB(128, 128, 255), RGB(0, 255, 0))},
                      DrawCase{"overlay 1 on top", ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1), CLR_NONE,
                               CLR_DEFAULT, CLR_DEFAULT, [](int x, int y) {
                                   // The overlay's own transparent pixels must leave the base
                                   // image visible, so only (0, 0) changes from the plain
                                   // transparent draw.
                                   return x == 0 && y == 0 ? kYellow : InSquare(x, y) ? kBlue : kGrey;
                               }}));

TEST(ImageList, DrawExDrawsTheTopLeftPartAsked)
{
    HIMAGELIST himl = TwoImages();
    Surface s(4, 4, kGrey);
    // Only a 2 by 2 part is asked for. In the full image (2, 2) is blue and (2, 0) would take the
    // green background, so grey at both points shows that the size limits the image and its
    // background alike.
    ASSERT_TRUE(ImageList_DrawEx(himl, 0, s.dc(), 0, 0, 2, 2, RGB(0, 255, 0), CLR_DEFAULT, ILD_NORMAL));
    EXPECT_EQ(s.at(0, 0), RGB(0, 255, 0));
    EXPECT_EQ(s.at(1, 1), kBlue);
    EXPECT_EQ(s.at(2, 2), kGrey);
    EXPECT_EQ(s.at(2, 0), kGrey);
    ImageList_Destroy(himl);
}

TEST(ImageList, AddRemoveAndReplaceKeepTheImagesInOrder)
{
    // There is no ILC_MASK here, so each image is opaque and the whole cell is drawn. The small
    // initial and grow sizes force the list to enlarge its storage early.
    HIMAGELIST himl = ImageList_Create(4, 4, ILC_COLOR24, 1, 1);
    const COLORREF colours[] = {RGB(10, 0, 0), RGB(20, 0, 0), RGB(30, 0, 0)};
    HBITMAP three = MakeBitmap(12, 4, [&](int x, int) { return colours[x / 4]; });
    // The 12 pixel wide bitmap is cut into 12 / 4 = 3 images, and the result is the index of the
    // first one.
    EXPECT_EQ(ImageList_Add(himl, three, nullptr), 0);
    EXPECT_EQ(ImageList_GetImageCount(himl), 3);
    HBITMAP one = Solid(4, 4, kBlue);
    EXPECT_EQ(ImageList_Add(himl, one, nullptr), 3);
    HBITMAP narrow = Solid(3, 4, kBlue);
    // A bitmap 3 pixels wide holds no whole 4 pixel image, so the add fails and the count stays at
    // 4.
    EXPECT_EQ(ImageList_Add(himl, narrow, nullptr), -1);
    EXPECT_EQ(ImageList_GetImageCount(himl), 4);

    // Draws the image on a fresh surface each time, so a pixel left over from an earlier draw
    // can't pass for the right one.
    auto colourOf = [&](int i) {
        Surface s(4, 4, kGrey);
        EXPECT_TRUE(ImageList_Draw(himl, i, s.dc(), 0, 0, ILD_NORMAL)) << i;
        return s.at(3, 3);
    };
    // Removing image 1 moves the later ones down by one: 10, 20, 30, blue becomes 10, 30, blue.
    EXPECT_TRUE(ImageList_Remove(himl, 1));
    EXPECT_EQ(ImageList_GetImageCount(himl), 3);
    EXPECT_EQ(colourOf(0), colours[0]);
    EXPECT_EQ(colourOf(1), colours[2]);
    EXPECT_EQ(colourOf(2), kBlue);
    EXPECT_TRUE(ImageList_Replace(himl, 0, one, nullptr));
    EXPECT_EQ(colourOf(0), kBlue);
    EXPECT_EQ(ImageList_GetImageCount(himl), 3);

    IMAGEINFO info{};
    ASSERT_TRUE(ImageList_GetImageInfo(himl, 2, &info));
    EXPECT_NE(info.hbmImage, nullptr);
    EXPECT_EQ(info.hbmMask, nullptr);
    // Images are stacked downwards in the list's bitmap, so image 2 of height 4 covers rows 8 to
    // 12, the bottom being exclusive. Code that takes them to lie side by side would read the
    // wrong pixels.
    EXPECT_EQ(info.rcImage.top, 8);
    EXPECT_EQ(info.rcImage.bottom, 12);
    EXPECT_EQ(info.rcImage.right, 4);

    // Raising the count from 3 to 5 appends images without any source; the last one is expected to
    // be black.
    EXPECT_TRUE(ImageList_SetImageCount(himl, 5));
    EXPECT_EQ(ImageList_GetImageCount(himl), 5);
    EXPECT_EQ(colourOf(4), RGB(0, 0, 0));
    // Index -1 empties the list instead of failing as a bad index.
    EXPECT_TRUE(ImageList_Remove(himl, -1));
    EXPECT_EQ(ImageList_GetImageCount(himl), 0);

    // Growing past the initial room many times keeps every image.
    for (int k = 0; k < 40; ++k)
        EXPECT_EQ(ImageList_Add(himl, three, nullptr), k * 3);
    // The loop leaves 120 images in groups of three. Image 118 is 39 * 3 + 1, the second image of
    // the last group.
    EXPECT_EQ(colourOf(118), colours[1]);

    DeleteObject(three);
    DeleteObject(one);
    DeleteObject(narrow);
    ImageList_Destroy(himl);
}

TEST(ImageList, BadIndexesAndHandlesFail)
{
    HIMAGELIST himl = TwoImages();
    Surface s(4, 4, kGrey);
    IMAGEINFO info{};
    HBITMAP one = Solid(4, 4, kBlue);
    // The list has images 0 and 1, so 2 is the first index past the end.
    for (int bad : {-1, 2, 1000}) {
        // The error is cleared first so that the code read below must come from this draw.
        SetLastError(0);
        EXPECT_FALSE(ImageList_Draw(himl, bad, s.dc(), 0, 0, ILD_NORMAL)) << bad;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_FALSE(ImageList_Replace(himl, bad, one, nullptr)) << bad;
        EXPECT_FALSE(ImageList_GetImageInfo(himl, bad, &info)) << bad;
        EXPECT_EQ(ImageList_GetIcon(himl, bad, 0), nullptr) << bad;
        EXPECT_FALSE(ImageList_SetOverlayImage(himl, bad, 1)) << bad;
    }
    // Tested apart from the loop because -1 is a valid argument here and would empty the list.
    EXPECT_FALSE(ImageList_Remove(himl, 2));
    EXPECT_EQ(ImageList_ReplaceIcon(himl, 5, nullptr), -1);
    // The overlay number has four bits in the draw style, so 15 is the largest that fits and 16 is
    // refused.
    EXPECT_FALSE(ImageList_SetOverlayImage(himl, 0, 16));
    // The failed draws must not have touched the surface.
    EXPECT_EQ(s.at(0, 0), kGrey);
    EXPECT_EQ(ImageList_Create(0, 4, ILC_COLOR, 1, 1), nullptr);
    EXPECT_EQ(ImageList_Add(himl, nullptr, nullptr), -1);

    ASSERT_TRUE(ImageList_Destroy(himl));
    // A destroyed handle has to be recognised: the count is 0, as for an empty list, and only the
    // last error tells the two apart.
    SetLastError(0);
    EXPECT_EQ(ImageList_GetImageCount(himl), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ImageList_Draw(himl, 0, s.dc(), 0, 0, ILD_NORMAL));
    EXPECT_FALSE(ImageList_Destroy(himl));
    // A value that was never a list handle must fail in the same way as a destroyed one.
    EXPECT_FALSE(ImageList_Draw(reinterpret_cast<HIMAGELIST>(0x1234), 0, s.dc(), 0, 0, ILD_NORMAL));
    DeleteObject(one);
}

TEST(ImageList, MaskBitmapsIconsAndCopies)
{
    HIMAGELIST himl = ImageList_Create(2, 2, ILC_COLOR32 | ILC_MASK, 1, 4);
    HBITMAP image = Solid(2, 2, kBlue);
    // CreateBitmap pads each row to 16 bits, hence two bytes a row. The highest bit is the
    // leftmost pixel: 0x40 sets x 1 and 0x80 sets x 0. A set bit means transparent.
    const BYTE maskRows[] = {0x40, 0, 0x80, 0}; // row 0: (1, 0) transparent; row 1: (0, 1)
    HBITMAP mask = CreateBitmap(2, 2, 1, 1, maskRows);
    ASSERT_EQ(ImageList_Add(himl, image, mask), 0);
    {
        Surface s(2, 2, kGrey);
        ASSERT_TRUE(ImageList_Draw(himl, 0, s.dc(), 0, 0, ILD_TRANSPARENT));
        EXPECT_EQ(s.at(0, 0), kBlue);
        EXPECT_EQ(s.at(1, 0), kGrey);
        EXPECT_EQ(s.at(0, 1), kGrey);
        EXPECT_EQ(s.at(1, 1), kBlue);
    }
    // An icon made from the image, and added back: the same pixels.
    HICON icon = ImageList_GetIcon(himl, 0, ILD_NORMAL);
    ASSERT_NE(icon, nullptr);
    // The icon becomes image 1, so the list can be checked for the round trip through an icon. It
    // keeps its own pixels, and the icon is destroyed right after.
    EXPECT_EQ(ImageList_AddIcon(himl, icon), 1);
    DestroyIcon(icon);
    HIMAGELIST copy = ImageList_Duplicate(himl);
    ASSERT_NE(copy, nullptr);
    // Emptying the original before looking at the copy shows that the two don't share their
    // images.
    EXPECT_TRUE(ImageList_Remove(himl, -1));
    EXPECT_EQ(ImageList_GetImageCount(copy), 2);
    {
        Surface s(2, 2, kGrey);
        ASSERT_TRUE(ImageList_Draw(copy, 1, s.dc(), 0, 0, ILD_TRANSPARENT));
        EXPECT_EQ(s.at(0, 0), kBlue);
        EXPECT_EQ(s.at(1, 0), kGrey);
        EXPECT_EQ(s.at(0, 1), kGrey);
        EXPECT_EQ(s.at(1, 1), kBlue);
    }
    EXPECT_EQ(ImageList_GetBkColor(copy), CLR_NONE);
    // The setter returns the previous colour, here CLR_NONE, the background of a list that was
    // never given one.
    EXPECT_EQ(ImageList_SetBkColor(copy, kRed), CLR_NONE);
    EXPECT_EQ(ImageList_GetBkColor(copy), kRed);
    // Changing the image size drops the images, as the count of 0 below confirms, so a caller has
    // to add them again.
    EXPECT_TRUE(ImageList_SetIconSize(copy, 8, 6));
    int cx = 0, cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(copy, &cx, &cy));
    EXPECT_EQ(cx, 8);
    EXPECT_EQ(cy, 6);
    EXPECT_EQ(ImageList_GetImageCount(copy), 0);
    DeleteObject(image);
    DeleteObject(mask);
    ImageList_Destroy(himl);
    ImageList_Destroy(copy);
}

// A BMP file, 24 bits, bottom-up, of the colours given.
std::string BmpFile(int width, int height, const std::function<COLORREF(int, int)>& colour)
{
    // BMP rows are padded to a multiple of 4 bytes. A width of 6 gives 18 bytes, rounded up to 20;
    // the width of 12 used below gives 36 and needs no padding.
    const int stride = (width * 3 + 3) / 4 * 4;
    const auto pixels = static_cast<uint32_t>(stride * height);
    std::string f;
    // BMP fields are little-endian, so the low byte is written first whatever the byte order of
    // the machine.
    auto u16 = [&](uint32_t v) { f += static_cast<char>(v & 0xFF), f += static_cast<char>((v >> 8) & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    f += "BM";
    // The pixels start at 54, the 14 byte file header plus the 40 byte info header. For 12 by 5
    // pixels the file size is 54 + 36 * 5 = 234.
    u32(54 + pixels), u32(0), u32(54);
    u32(40), u32(static_cast<uint32_t>(width)), u32(static_cast<uint32_t>(height)), u16(1), u16(24), u32(0),
        u32(pixels);
    u32(0), u32(0), u32(0), u32(0);
    // A positive height in the header means the bottom row comes first, so the rows are written in
    // reverse; each pixel is stored as blue, green, red.
    for (int y = height - 1; y >= 0; --y) {
        std::string row(static_cast<size_t>(stride), '\0');
        for (int x = 0; x < width; ++x) {
            const COLORREF c = colour(x, y);
            row[static_cast<size_t>(x) * 3] = static_cast<char>(GetBValue(c));
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<char>(GetGValue(c));
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<char>(GetRValue(c));
        }
        f += row;
    }
    return f;
}

using lw::test::ScriptResources;

TEST(ImageList, LoadsABitmapResourceOfTheScript)
{
    lw::test::TempDir dir;
    // Two 6 by 5 images on red: a blue column at x 2, a blue row at y 3.
    lw::test::WriteFile(dir.file("strip.bmp"), BmpFile(12, 5, [](int x, int y) {
                            return (x < 6 ? x == 2 : y == 3) ? kBlue : kRed;
                        }));
    lw::test::WriteFile(dir.file("strip.rc"), "#define IDB_STRIP 7401\nIDB_STRIP BITMAP \"strip.bmp\"\n");
    // Both files have to be on disk by now, since the script refers to strip.bmp by name.
    ScriptResources resources(dir.file("strip.rc"));

    // Only the image width is passed. The height of 5 comes from the bitmap, and its width of 12
    // gives 12 / 6 = 2 images.
    HIMAGELIST himl = ImageList_LoadBitmap(nullptr, MAKEINTRESOURCE(7401), 6, 1, kRed);
    ASSERT_NE(himl, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(himl), 2);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(himl, &cx, &cy);
    EXPECT_EQ(cx, 6);
    EXPECT_EQ(cy, 5);
    Surface s(6, 5, kGrey);
    ASSERT_TRUE(ImageList_Draw(himl, 1, s.dc(), 0, 0, ILD_TRANSPARENT));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(s.at(x, y), y == 3 ? kBlue : kGrey) << x << "," << y;
    ImageList_Destroy(himl);

    // The top-left pixel as the key, no mask at all, and the framework's object on the current module.
    himl = ImageList_LoadBitmap(nullptr, MAKEINTRESOURCE(7401), 6, 1, CLR_DEFAULT);
    ASSERT_NE(himl, nullptr);
    ASSERT_TRUE(ImageList_Draw(himl, 0, s.dc(), 0, 0, ILD_TRANSPARENT));
    // The surface still holds the blue row of the draw before. Image 0 is red at (0, 3), so blue
    // there shows that the top-left red was taken as the key and left the surface untouched.
    EXPECT_EQ(s.at(0, 3), kBlue);
    ImageList_Destroy(himl);
    himl = ImageList_LoadBitmap(nullptr, MAKEINTRESOURCE(7401), 6, 1, CLR_NONE);
    ASSERT_NE(himl, nullptr);
    ASSERT_TRUE(ImageList_Draw(himl, 0, s.dc(), 0, 0, ILD_TRANSPARENT));
    // Without a mask even a transparent draw paints the red pixels.
    EXPECT_EQ(s.at(0, 0), kRed);
    ImageList_Destroy(himl);
    CImageList list;
    // The object owns this list, so there is no ImageList_Destroy for it.
    ASSERT_TRUE(list.Create(7401, 6, 1, kRed));
    EXPECT_EQ(list.GetImageCount(), 2);

    SetLastError(0);
    EXPECT_EQ(ImageList_LoadBitmap(nullptr, MAKEINTRESOURCE(7499), 6, 1, kRed), nullptr);
    // The three failures set three different codes, so clearing the error once before the first is
    // enough.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(ImageList_LoadImage(nullptr, MAKEINTRESOURCE(7401), 6, 1, kRed, IMAGE_ICON, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    // A width of 0 can't divide the bitmap into images.
    EXPECT_EQ(ImageList_LoadBitmap(nullptr, MAKEINTRESOURCE(7401), 0, 1, kRed), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(ImageList, CImageListHoldsAndWrapsHandles)
{
    HIMAGELIST himl = TwoImages();
    CImageList* wrapper = CImageList::FromHandle(himl);
    ASSERT_NE(wrapper, nullptr);
    // Asking again for the same handle must return the same wrapper, not a second one.
    EXPECT_EQ(CImageList::FromHandle(himl), wrapper);
    EXPECT_EQ(wrapper->m_hImageList, himl);
    EXPECT_EQ(CImageList::FromHandle(nullptr), nullptr);
    {
        CImageList owner;
        // Attaching makes owner the object that FromHandle returns for this handle, in place of
        // the earlier wrapper. A second Attach fails because the object already holds a list.
        ASSERT_TRUE(owner.Attach(himl));
        EXPECT_FALSE(owner.Attach(himl));
        EXPECT_EQ(CImageList::FromHandle(himl), &owner);
        EXPECT_EQ(static_cast<HIMAGELIST>(owner), himl);
        EXPECT_EQ(owner.GetImageCount(), 2);
        CImageList copy;
        // Creating from another object copies its images into a list with its own handle, which
        // copy destroys at the end of the block.
        ASSERT_TRUE(copy.Create(&owner));
        EXPECT_NE(copy.m_hImageList, himl);
        EXPECT_EQ(copy.GetImageCount(), 2);
        // Detaching hands ownership back to the test. Without it the owner's destructor would
        // destroy himl, and the count after the block would be 0.
        EXPECT_EQ(owner.Detach(), himl);
    }
    EXPECT_EQ(ImageList_GetImageCount(himl), 2) << "a detached list lives on";
    {
        CImageList owner;
        // Attached again and not detached this time, so the end of the block destroys the list;
        // that is why the test itself doesn't.
        owner.Attach(himl);
        CDC* dc = nullptr;
        EXPECT_FALSE(owner.Draw(dc, 0, CPoint(0, 0), ILD_NORMAL));
    }
    EXPECT_EQ(ImageList_GetImageCount(himl), 0) << "the object destroyed its list";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(ImageList, APlainListViewDrawsItsStateAndSmallImages)
{
    lw::test::Probe probe;
    HWND top = CreateWindowExA(0, lw::test::ProbeClass(), "Images", WS_POPUP | WS_VISIBLE, 0, 0, 200, 90,
                               nullptr, nullptr, nullptr, &probe);
    // The list view fills its parent from (0, 0) without a border, so its client coordinates can
    // be used directly in the picture grabbed from the parent.
    HWND lv =
        CreateWindowExA(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER, 0, 0,
                        200, 90, top, reinterpret_cast<HMENU>(static_cast<intptr_t>(5)), nullptr, nullptr);
    ASSERT_NE(lv, nullptr);
    LVCOLUMNA col{LVCF_TEXT | LVCF_WIDTH, LVCFMT_LEFT, 150, const_cast<LPSTR>("Name"), 0, 0, 0, 0};
    // The report view lays its rows out in columns, so the column goes in before the items.
    SendMessageA(lv, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
    // State images: a blue and a yellow 16 by 16 square with a red key frame; small image: green.
    HIMAGELIST state = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 1);
    HBITMAP boxes = MakeBitmap(32, 16, [](int x, int y) {
        // The remainder gives each 16 pixel image its own red left column, at x 0 and x 16 of the
        // strip.
        if (x % 16 == 0 || y == 0)
            return kRed;
        return x < 16 ? kBlue : kYellow;
    });
    ImageList_AddMasked(state, boxes, kRed);
    HIMAGELIST small = ImageList_Create(16, 16, ILC_COLOR24, 1, 1);
    HBITMAP green = Solid(16, 16, RGB(0, 160, 0));
    ImageList_Add(small, green, nullptr);
    SendMessageA(lv, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(state));
    SendMessageA(lv, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(small));
    for (int r = 0; r < 2; ++r) {
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_STATE | LVIF_IMAGE;
        item.iItem = r;
        item.pszText = const_cast<LPSTR>(r ? "Ticked" : "Empty");
        // State image numbers start at 1, because 0 stands for no state image. Row 0 asks for 1
        // and gets the blue square, row 1 asks for 2 and gets the yellow one.
        item.state = INDEXTOSTATEIMAGEMASK(static_cast<UINT>(r + 1));
        item.stateMask = LVIS_STATEIMAGEMASK;
        item.iImage = 0;
        SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    QImage image = lw::WidgetOfWindow(top)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    for (int r = 0; r < 2; ++r) {
        RECT row{};
        // The message reads the wanted part from left and then overwrites the whole rectangle with
        // the answer, so the code has to be set before each call.
        row.left = LVIR_BOUNDS;
        ASSERT_TRUE(SendMessageA(lv, LVM_GETITEMRECT, r, reinterpret_cast<LPARAM>(&row)));
        const int mid = (row.top + row.bottom) / 2;
        // The icon is centred vertically in the row: in a row 20 pixels high it would start 2
        // pixels below the top. Its first line is the red key frame, so the window colour must
        // show there.
        const int top16 = row.top + (row.bottom - row.top - 16) / 2;
        auto at = [&](int x, int y) {
            const QRgb p = image.pixel(x, y);
            return RGB(static_cast<BYTE>(qRed(p)), static_cast<BYTE>(qGreen(p)), static_cast<BYTE>(qBlue(p)));
        };
        // The state image takes columns 0 to 15 and the small image 16 to 31, so x 8 and x 24 lie
        // in their middles and the label starts at 32.
        EXPECT_EQ(at(8, mid), r ? kYellow : kBlue) << r;
        EXPECT_EQ(at(0, mid), window) << "the key is transparent, row " << r;
        EXPECT_EQ(at(8, top16), window) << r;
        EXPECT_EQ(at(24, mid), RGB(0, 160, 0)) << r;
        RECT label{};
        label.left = LVIR_LABEL;
        SendMessageA(lv, LVM_GETITEMRECT, r, reinterpret_cast<LPARAM>(&label));
        EXPECT_EQ(label.left, 32) << r;
    }
    // A selected row of the focused list blends its icon with the highlight.
    LVITEMA select{};
    select.stateMask = LVIS_SELECTED;
    select.state = LVIS_SELECTED;
    // The item index travels in wParam, so this selects the second row. stateMask limits the
    // change to the selection and leaves the state image alone.
    SendMessageA(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&select));
    SetFocus(lv);
    // The blend is expected of a list that has the focus, so without it the pixel check below
    // would mean nothing.
    ASSERT_EQ(GetFocus(), lv);
    // The first picture was taken before the selection, so the window is grabbed again.
    image = lw::WidgetOfWindow(top)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    RECT row{};
    row.left = LVIR_BOUNDS;
    SendMessageA(lv, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
    const QRgb blended = image.pixel(24, (row.top + row.bottom) / 2);
    EXPECT_EQ(RGB(static_cast<BYTE>(qRed(blended)), static_cast<BYTE>(qGreen(blended)),
                  static_cast<BYTE>(qBlue(blended))),
              Mix(RGB(0, 160, 0), GetSysColor(COLOR_HIGHLIGHT), 2));
    if (const char* dump = std::getenv("QZ_UI_DUMP")) {
        EXPECT_TRUE(image.save(QString::fromUtf8(dump) + "/imagelist-listview.png"));
    }
    // Destroying the parent takes the list view with it, and its image lists too. This has to come
    // before the checks below, which expect both handles to be dead; the source bitmaps still
    // belong to the test.
    DestroyWindow(top);
    DeleteObject(boxes);
    DeleteObject(green);
    EXPECT_FALSE(ImageList_Destroy(state)) << "a list view without LVS_SHAREIMAGELISTS destroys its lists";
    EXPECT_FALSE(ImageList_Destroy(small));
}

} // namespace
