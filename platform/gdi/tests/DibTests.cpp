// DIB functions and CxDib: layouts, colour tables, BMP files written and read back (also by Qt's
// own reader), malformed files, drawing, and CxDib's pixels, palettes and copies.

#include "gdi/dib.h"

#include "SafeSaveFaults.h"
#include "TempDir.h"
#include "gdi/CGdiObject.h"
#include "gdi/gdi.h"
#include "win32/error.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

using lw::test::TempDir;

namespace
{

// A DIB locked for a scope.
struct Locked {
    // The lock lasts until the end of the scope, and bi and the pointers from bits() are valid
    // only that long. The tests put a Locked in its own braces so that it is gone before
    // DestroyDIB frees the block.
    explicit Locked(HDIB h) : h(h), bi(DIBLock(h)) {}
    ~Locked() { DIBUnlock(h); }
    HDIB h;
    BITMAPINFO* bi;
    BYTE* bits() const { return DibData(bi); }
    RGBQUAD entry(int i) const { return bi->bmiColors[i]; }
};

// Copies the whole global block: header, colour table, rows and whatever the block holds after
// them. Two equal results therefore mean that nothing at all differs.
std::vector<BYTE> Bytes(HDIB h)
{
    Locked d(h);
    const auto* p = reinterpret_cast<const BYTE*>(d.bi);
    return std::vector<BYTE>(p, p + GlobalSize(h));
}

// Checks the reserved byte too: a table entry or colour with the right channels but a stray fourth
// byte fails.
void Expect(RGBQUAD q, int r, int g, int b, const char* what)
{
    EXPECT_EQ(q.rgbRed, r) << what;
    EXPECT_EQ(q.rgbGreen, g) << what;
    EXPECT_EQ(q.rgbBlue, b) << what;
    EXPECT_EQ(q.rgbReserved, 0) << what;
}

// A bottom-up DIB made by hand, as files and other code hand them over.
HDIB BottomUpDib(LONG w, LONG h, WORD bits)
{
    HDIB top = CreateDIB(w, h, bits);
    Locked d(top);
    // CreateDIB makes top-down DIBs with a negative height. Only the sign changes here and no row
    // is moved, so callers fill the pixels afterwards.
    d.bi->bmiHeader.biHeight = h;
    return top;
}

void FillPattern(HDIB h)
{
    Locked d(h);
    // biSizeImage counts the padding as well, so the pattern also fills the bytes past each row's
    // last pixel and shows whether they survive a copy.
    const DWORD size = d.bi->bmiHeader.biSizeImage;
    for (DWORD i = 0; i < size; ++i)
        d.bits()[i] = static_cast<BYTE>(i * 7 + 3);
}

std::string Slurp(const std::string& path)
{
    return lw::test::ReadFile(path);
}

// --- Layout ---------------------------------------------------------------------------------------

TEST(Dib, CreateLaysOutHeaderTableAndRows)
{
    // A size of 0 is raised to 1, and the height comes back as -1, which marks a top-down DIB. The
    // single 8-bit pixel takes a padded row of 4 bytes.
    HDIB tiny = CreateDIB(0, 0, 8);
    ASSERT_TRUE(tiny);
    {
        Locked d(tiny);
        EXPECT_EQ(DIBWidth(d.bi), 1u);
        EXPECT_EQ(DIBHeight(d.bi), 1u);
        EXPECT_EQ(d.bi->bmiHeader.biHeight, -1);
        EXPECT_EQ(d.bi->bmiHeader.biSizeImage, 4u);
        EXPECT_EQ(DIBNumColors(d.bi), 256);
        EXPECT_EQ(PaletteSize(d.bi), 1024);
        // A new 8-bit DIB starts with a grey ramp in which entry i has the value i. Later tests
        // build on this.
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(d.entry(i).rgbGreen, i);
        EXPECT_EQ(GlobalSize(tiny), 40u + 1024u + 4u);
    }
    EXPECT_TRUE(DestroyDIB(tiny));
    // The handle was just freed, and a second destroy has to answer FALSE, as does one with a null
    // handle.
    EXPECT_FALSE(DestroyDIB(tiny));
    EXPECT_FALSE(DestroyDIB(nullptr));

    HDIB rgb = CreateDIB(3, 2, 24);
    {
        Locked d(rgb);
        EXPECT_EQ(d.bi->bmiHeader.biSizeImage, 24u);
        EXPECT_EQ(PaletteSize(d.bi), 0);
        // A 24-bit DIB has no colour table, so its rows start right after the 40-byte header.
        EXPECT_EQ(FindDIBBits(d.bi), reinterpret_cast<LPSTR>(d.bi) + 40);
        // Three pixels take 9 bytes, padded to 12, and two rows make 24. The block is 4 bytes
        // larger than header and rows together.
        EXPECT_EQ(GlobalSize(rgb), 40u + 24u + 4u);
    }
    DestroyDIB(rgb);

    // CreateDIB refuses these bit counts, where CxDib::Create raises the ones it does not support
    // to the next it does.
    for (WORD bits : {WORD{0}, WORD{16}, WORD{9}, WORD{33}}) {
        // The last error is cleared first, so the code checked below must come from this call.
        SetLastError(0);
        EXPECT_EQ(CreateDIB(4, 4, bits), nullptr) << bits;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(CreateDIB(0x7FFFFFFF, 0x7FFFFFFF, 32), nullptr);
    EXPECT_EQ(DIBLock(nullptr), nullptr);
    EXPECT_EQ(FindDIBBits(nullptr), nullptr);
}

TEST(Dib, SetFillsWholeRowsAndCopyHandleCopies)
{
    HDIB h = CreateDIB(5, 3, 8);
    DIBSet(h, 0xAB);
    {
        Locked d(h);
        // 24 is three rows of 8 bytes: the five pixels and the three bytes of padding in each are
        // all set.
        for (int i = 0; i < 24; ++i)
            ASSERT_EQ(d.bits()[i], 0xAB) << i;
    }
    HDIB copy = static_cast<HDIB>(CopyHandle(h));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, h);
    EXPECT_EQ(Bytes(copy), Bytes(h));
    DestroyDIB(copy);
    DestroyDIB(h);
    EXPECT_EQ(CopyHandle(nullptr), nullptr);
}

// --- Colour tables ---------------------------------------------------------------------------------

TEST(Dib, GreyTableFollowsTheBitCount)
{
    struct Case {
        // The step is 256 divided by the number of entries, so a 4-bit table ends at 15 * 16 = 240
        // and not at 255.
        WORD bits;
        int entries, step;
    } cases[] = {{1, 2, 128}, {4, 16, 16}, {8, 256, 1}};
    for (const Case& c : cases) {
        HDIB h = CreateDIB(2, 2, c.bits);
        // A new 8-bit table is grey already. Painting it with the rainbow first makes sure that
        // GreyDIB really writes the entries.
        RainBowDIB(h);
        GreyDIB(h);
        {
            Locked d(h);
            for (int i = 0; i < c.entries; ++i)
                Expect(d.entry(i), i * c.step, i * c.step, i * c.step, "grey");
        }
        DestroyDIB(h);
    }
}

TEST(Dib, PseudoColourTables)
{
    HDIB h = CreateDIB(2, 2, 8);
    // The three tables are set one after another on the same DIB, so each check also shows that
    // nothing of the previous table remains at the entries tested.
    RcmDIB(h);
    {
        Locked d(h);
        Expect(d.entry(0), 0, 0, 0, "rcm 0");
        Expect(d.entry(100), 57, 56, 115, "rcm 100");
        Expect(d.entry(105), 0, 97, 0, "rcm 105");
        Expect(d.entry(255), 255, 125, 123, "rcm 255");
    }
    GammaDIB(h);
    {
        Locked d(h);
        Expect(d.entry(1), 0, 0, 74, "gamma 1");
        Expect(d.entry(37), 0, 0, 255, "gamma 37");
        Expect(d.entry(128), 255, 109, 24, "gamma 128");
        Expect(d.entry(200), 255, 255, 82, "gamma 200");
        Expect(d.entry(253), 255, 255, 255, "gamma 253");
        // The ramp reaches white at entry 253, and entry 254 is black again.
        Expect(d.entry(254), 0, 0, 0, "gamma 254");
    }
    RainBowDIB(h);
    {
        struct Knot {
            // A table index and the colour expected there. The entries between two knots lie on a
            // straight line for each channel.
            int i, r, g, b;
        } knots[] = {{0, 0, 0, 0},        {40, 0, 145, 255},    {50, 0, 182, 231},   {70, 100, 254, 185},
                     {90, 200, 254, 139}, {120, 227, 255, 69},  {150, 255, 191, 0},  {170, 245, 149, 62},
                     {190, 235, 50, 125}, {220, 220, 144, 219}, {255, 254, 254, 254}};
        Locked d(h);
        for (size_t k = 0; k + 1 < std::size(knots); ++k) {
            const Knot a = knots[k], b = knots[k + 1];
            for (int i = a.i; i <= b.i; ++i) {
                // t runs from 0 at the first knot to 1 at the second. Entry 45 is half way from 40
                // to 50, so its green is 145 + 0.5 * 37 = 163.5, and a tolerance of 1 accepts
                // rounding either way.
                const double t = double(i - a.i) / (b.i - a.i);
                const RGBQUAD q = d.entry(i);
                ASSERT_NEAR(q.rgbRed, a.r + t * (b.r - a.r), 1.0) << i;
                ASSERT_NEAR(q.rgbGreen, a.g + t * (b.g - a.g), 1.0) << i;
                ASSERT_NEAR(q.rgbBlue, a.b + t * (b.b - a.b), 1.0) << i;
            }
        }
        Expect(d.entry(40), 0, 145, 255, "rainbow knot 40");
    }
    DestroyDIB(h);
}

TEST(Dib, TrueColourDibsKeepEveryByte)
{
    CPalette pal;
    PALETTEENTRY pe[2] = {{10, 20, 30, 0}, {40, 50, 60, 0}};
    std::vector<BYTE> lp(sizeof(LOGPALETTE) + sizeof pe);
    auto* log = reinterpret_cast<LOGPALETTE*>(lp.data());
    log->palVersion = 0x300;
    log->palNumEntries = 2;
    std::memcpy(log->palPalEntry, pe, sizeof pe);
    ASSERT_TRUE(pal.CreatePalette(log));
    for (WORD bits : {WORD{24}, WORD{32}}) {
        HDIB h = CreateDIB(3, 3, bits);
        // In a true colour DIB the pixels start where a colour table would be, so any function
        // that wrote entries would damage this pattern.
        FillPattern(h);
        const std::vector<BYTE> before = Bytes(h);
        GreyDIB(h);
        RainBowDIB(h);
        GammaDIB(h);
        RcmDIB(h);
        DIBSetColors(h, &pal);
        DibSetPalette(h, &pal);
        EXPECT_EQ(Bytes(h), before) << bits;
        CPalette none;
        // With no colour table there is nothing to make a palette from, and the call says so.
        EXPECT_FALSE(CreateDIBPalette(h, &none));
        DestroyDIB(h);
    }
}

TEST(Dib, PalettesInAndOut)
{
    HDIB h = CreateDIB(2, 2, 8);
    CPalette pal;
    ASSERT_TRUE(CreateDIBPalette(h, &pal));
    EXPECT_EQ(pal.GetEntryCount(), 256);
    PALETTEENTRY e{};
    pal.GetPaletteEntries(200, 1, &e);
    EXPECT_EQ(e.peRed, 200);
    EXPECT_EQ(e.peFlags, 0);

    // LOGPALETTE already has room for one entry, so three more make the four that palNumEntries
    // promises.
    std::vector<BYTE> lp(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(lp.data());
    log->palVersion = 0x300;
    log->palNumEntries = 4;
    for (BYTE i = 0; i < 4; ++i)
        log->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(100 + i), 1, 2, 0};
    CPalette four;
    ASSERT_TRUE(four.CreatePalette(log));
    // DibSetPalette and DIBSetColors differ beyond the palette's four entries. The first keeps
    // what the table had, so entry 4 stays grey 4, and the second sets the rest to black.
    DibSetPalette(h, &four);
    {
        Locked d(h);
        Expect(d.entry(3), 103, 1, 2, "set palette 3");
        Expect(d.entry(4), 4, 4, 4, "beyond the palette, kept");
    }
    DIBSetColors(h, &four);
    {
        Locked d(h);
        Expect(d.entry(0), 100, 1, 2, "set colours 0");
        Expect(d.entry(4), 0, 0, 0, "beyond the palette, black");
    }
    // A palette object that holds one already gets the new one.
    ASSERT_TRUE(CreateDIBPalette(h, &four));
    // four held four entries before, so 256 shows that the old palette was replaced and not kept.
    EXPECT_EQ(four.GetEntryCount(), 256);
    DestroyDIB(h);
}

// --- Files -----------------------------------------------------------------------------------------

struct RoundTrip {
    WORD bits;
    LONG w, h;
};

class DibFile : public ::testing::TestWithParam<RoundTrip>
{
};

TEST_P(DibFile, SaveAndLoadKeepEveryByte)
{
    const RoundTrip c = GetParam();
    TempDir dir;
    const std::string path = dir.file("a.bmp");
    // CreateDIB gives a top-down DIB, so saving has to turn the rows round and loading gives them
    // back bottom-up.
    HDIB top = CreateDIB(c.w, c.h, c.bits);
    FillPattern(top);
    RainBowDIB(top);
    ASSERT_EQ(SaveDIB(top, path.c_str()), 0);
    const std::vector<BYTE> memory = Bytes(top);

    HDIB back = DIBLoad(path.c_str());
    ASSERT_TRUE(back) << GetLastError();
    {
        Locked t(top);
        const DWORD row = t.bi->bmiHeader.biSizeImage / static_cast<DWORD>(c.h);
        const DWORD table = PaletteSize(t.bi);
        const std::string file = Slurp(path);
        // 14 bytes of file header, 40 of info header, then the table and the rows, with nothing in
        // between or after.
        ASSERT_EQ(file.size(), 14u + 40u + table + row * c.h);
        BITMAPFILEHEADER fh;
        std::memcpy(&fh, file.data(), sizeof fh);
        EXPECT_EQ(WORD{fh.bfType}, 0x4D42); // copies: the record is packed
        EXPECT_EQ(DWORD{fh.bfSize}, file.size());
        EXPECT_EQ(DWORD{fh.bfOffBits}, 54u + table);

        Locked b(back);
        // The height was negative in the DIB that was saved and is positive after loading, because
        // the file holds its rows bottom first.
        EXPECT_EQ(b.bi->bmiHeader.biHeight, c.h);
        EXPECT_EQ(b.bi->bmiHeader.biWidth, c.w);
        EXPECT_EQ(b.bi->bmiHeader.biBitCount, c.bits);
        EXPECT_EQ(std::memcmp(b.bi->bmiColors, t.bi->bmiColors, table), 0);
        // The file keeps the bottom row first: the loaded rows are the created ones in reverse.
        for (LONG y = 0; y < c.h; ++y)
            ASSERT_EQ(std::memcmp(b.bits() + y * row, t.bits() + (c.h - 1 - y) * row, row), 0) << y;
    }
    EXPECT_EQ(Bytes(top), memory) << "saving changed the DIB";

    // A bottom-up DIB goes out and comes back byte for byte.
    ASSERT_EQ(SaveDIB(back, path.c_str()), 0);
    HDIB again = DIBLoad(path.c_str());
    ASSERT_TRUE(again);
    // Here the rows already have the file's order, so the blocks can be compared whole instead of
    // row by row.
    EXPECT_EQ(Bytes(again), Bytes(back));
    DestroyDIB(again);
    DestroyDIB(back);
    DestroyDIB(top);
}

// Most sizes need padding: 13 pixels at 1 bit take 2 bytes of a 4-byte row, and 5 pixels at 24
// bits take 15 of 16. The 4-bit and 32-bit rows fill theirs.
INSTANTIATE_TEST_SUITE_P(Formats, DibFile,
                         ::testing::Values(RoundTrip{1, 13, 5}, RoundTrip{4, 7, 3}, RoundTrip{8, 5, 4},
                                           RoundTrip{24, 5, 3}, RoundTrip{32, 3, 2}));

// Rows of one colour each: top row red, then green, then blue at the bottom.
void PaintRows(HDIB h)
{
    // Works only for 24-bit DIBs of 4 x 3 pixels: the width, the height and the three bytes a
    // pixel are fixed in the loops and in the stride.
    Locked d(h);
    const bool topDown = d.bi->bmiHeader.biHeight < 0;
    const COLORREF rows[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    const DWORD stride = d.bi->bmiHeader.biSizeImage / 3;
    for (int y = 0; y < 3; ++y) {
        // Picture row y is memory row y in a top-down DIB and 2 - y in a bottom-up one. Callers
        // thus get the same picture from either kind.
        BYTE* line = d.bits() + (topDown ? y : 2 - y) * stride;
        for (int x = 0; x < 4; ++x) {
            line[x * 3] = GetBValue(rows[y]);
            line[x * 3 + 1] = GetGValue(rows[y]);
            line[x * 3 + 2] = GetRValue(rows[y]);
        }
    }
}

TEST(DibFile, QtReadsTheRowsTheRightWayUp)
{
    TempDir dir;
    // Both row orders must give Qt the same picture. DIBLoad takes no part, so an error that
    // saving and loading share cannot hide.
    for (bool topDown : {true, false}) {
        HDIB h = topDown ? CreateDIB(4, 3, 24) : BottomUpDib(4, 3, 24);
        PaintRows(h);
        const std::string path = dir.file(topDown ? "top.bmp" : "bottom.bmp");
        ASSERT_EQ(SaveDIB(h, path.c_str()), 0);
        const QImage img(QString::fromStdString(path));
        ASSERT_FALSE(img.isNull()) << path;
        EXPECT_EQ(img.width(), 4);
        EXPECT_EQ(img.height(), 3);
        EXPECT_EQ(img.pixelColor(0, 0), QColor(255, 0, 0)) << path;
        EXPECT_EQ(img.pixelColor(3, 1), QColor(0, 255, 0)) << path;
        EXPECT_EQ(img.pixelColor(2, 2), QColor(0, 0, 255)) << path;
        DestroyDIB(h);
    }

    HDIB indexed = CreateDIB(3, 2, 8);
    RcmDIB(indexed);
    {
        Locked d(indexed);
        d.bits()[0] = 100;     // top left
        // CreateDIB's rows run from the top. At 4 bytes a row, byte 4 + 2 is the third pixel of
        // the second row.
        d.bits()[4 + 2] = 105; // bottom right
    }
    const std::string path = dir.file("rcm.bmp");
    ASSERT_EQ(SaveDIB(indexed, path.c_str()), 0);
    const QImage img(QString::fromStdString(path));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.pixelColor(0, 0), QColor(57, 56, 115));
    EXPECT_EQ(img.pixelColor(2, 1), QColor(0, 97, 0));
    DestroyDIB(indexed);
}

// The names in the folder: a failed save leaves no temporary behind.
std::vector<std::string> Names(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    // The order of a directory listing is not defined, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DibFile, SaveReportsFailure)
{
    HDIB h = CreateDIB(2, 2, 8);
    TempDir dir;
    EXPECT_NE(SaveDIB(h, dir.file("missing/a.bmp").c_str()), 0);
    // SaveDIB returns the error code itself and 0 for success, so the result can be compared with
    // the code directly.
    EXPECT_EQ(SaveDIB(nullptr, dir.file("a.bmp").c_str()), static_cast<int>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(SaveDIB(h, ""), static_cast<int>(ERROR_BAD_PATHNAME));
    // A device is not a file to replace.
    struct stat st;
    // The check runs only where the device exists.
    if (::stat("/dev/full", &st) == 0) {
        EXPECT_EQ(SaveDIB(h, "/dev/full"), static_cast<int>(ERROR_ACCESS_DENIED));
        ASSERT_EQ(::stat("/dev/full", &st), 0);
        // Replacing the path by renaming a new file over it would leave a regular file here. The
        // node must still be a character device.
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    DestroyDIB(h);
}

// Both writers save safely: past a file-size limit the old file stays whole, no temporary is left,
// and the code says the disk is full.
TEST(DibFile, AFailedSaveKeepsTheOldFile)
{
    TempDir dir;
    const std::string path = dir.file("old.bmp");
    const std::string old(100, 'o');
    // 200 rows of 600 bytes make 120000 bytes, far past the limit of 4096 set below, so the write
    // is bound to fail part of the way.
    HDIB big = CreateDIB(200, 200, 24);
    CxDib dib;
    dib.Create(200, 200, 24);
    struct rlimit saved {
    };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, which is what allows the old value to
    // be set again after each writer.
    small.rlim_cur = 4096;
    for (int writer = 0; writer < 2; ++writer) {
        SCOPED_TRACE(writer == 0 ? "SaveDIB" : "CxDib::WriteBMP");
        lw::test::WriteFile(path, old);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        SetLastError(0);
        const int result = writer == 0 ? SaveDIB(big, path.c_str()) : dib.WriteBMP(path.c_str());
        // The error is read before any other call can change it, and the limit is lifted before
        // the checks, which read files themselves.
        const DWORD error = GetLastError();
        setrlimit(RLIMIT_FSIZE, &saved);
        // The two writers report differently: SaveDIB returns the error code, while WriteBMP
        // returns 0 for failure and 1 for success. Both leave the code in the last error.
        if (writer == 0)
            EXPECT_EQ(result, static_cast<int>(ERROR_DISK_FULL));
        else
            EXPECT_EQ(result, 0);
        EXPECT_EQ(error, ERROR_DISK_FULL);
        EXPECT_EQ(Slurp(path), old);
        EXPECT_EQ(Names(dir), std::vector<std::string>{"old.bmp"});
    }
    // Without the limit both succeed and replace the file.
    EXPECT_EQ(SaveDIB(big, path.c_str()), 0);
    EXPECT_EQ(dib.WriteBMP(path.c_str()), 1);
    EXPECT_EQ(Slurp(path).size(), 14u + static_cast<size_t>(dib.GetSize()));
    EXPECT_EQ(Names(dir), std::vector<std::string>{"old.bmp"});
    DestroyDIB(big);
}

// A valid 8-bit file of 5 by 3 pixels, to be spoiled.
std::string GoodFile(DWORD colors = 0)
{
    // A colour count of 0 in the header means the full table, 256 entries at 8 bits.
    const DWORD entries = colors ? colors : 256;
    BITMAPFILEHEADER fh{0x4D42, 0, 0, 0, 54 + entries * 4};
    BITMAPINFOHEADER bi{40, 5, 3, 1, 8, BI_RGB, 24, 0, 0, colors, 0};
    // Five pixels pad to 8 bytes a row, so three rows take 24. With the full table the rows start
    // at 54 + 1024 = 1078 and the file ends at 1102.
    fh.bfSize = fh.bfOffBits + 24;
    std::string s(reinterpret_cast<const char*>(&fh), sizeof fh);
    s.append(reinterpret_cast<const char*>(&bi), sizeof bi);
    // The bytes of an entry are blue, green, red and reserved, so entry 10 reads as red 245, green
    // 10 and blue 10.
    for (DWORD i = 0; i < entries; ++i)
        s.append({static_cast<char>(i), static_cast<char>(i), static_cast<char>(255 - i), 0});
    // Each pixel byte equals its own offset, so bits()[23] must be 23 if the rows were found at
    // the right place.
    for (int i = 0; i < 24; ++i)
        s.push_back(static_cast<char>(i));
    return s;
}

template <class T> void Poke(std::string& s, size_t at, T value)
{
    // The fields of a BMP file lie at offsets such as 2, 10 and 18, which are not aligned for a
    // DWORD, so the value is copied in bytewise. It has to fit inside the string.
    std::memcpy(&s[at], &value, sizeof value);
}

TEST(DibFile, LoadReadsWhatTheFileHolds)
{
    TempDir dir;
    const std::string path = dir.file("good.bmp");
    lw::test::WriteFile(path, GoodFile());
    HDIB h = DIBLoad(path.c_str());
    ASSERT_TRUE(h);
    {
        Locked d(h);
        EXPECT_EQ(d.bi->bmiHeader.biHeight, 3);
        Expect(d.entry(10), 245, 10, 10, "table");
        EXPECT_EQ(d.bits()[23], 23);
    }
    DestroyDIB(h);

    // A short colour table: the DIB has just those entries, and the rows right after them.
    lw::test::WriteFile(path, GoodFile(16));
    h = DIBLoad(path.c_str());
    ASSERT_TRUE(h);
    {
        Locked d(h);
        EXPECT_EQ(DIBNumColors(d.bi), 16);
        // 40 bytes of header, 16 entries of 4 bytes and 24 bytes of rows: there is no room for the
        // entries that the file leaves out.
        EXPECT_EQ(GlobalSize(h), 40u + 64u + 24u);
        EXPECT_EQ(d.bits()[0], 0);
        EXPECT_EQ(d.bits()[23], 23);
    }
    GreyDIB(h);
    {
        Locked d(h);
        // The grey step follows the 8 bits a pixel and not the number of entries, so entry 15 is
        // 15.
        Expect(d.entry(15), 15, 15, 15, "grey of a short table");
        // The rows follow straight after entry 15. A seventeenth grey entry would put 16 into this
        // byte.
        EXPECT_EQ(d.bits()[0], 0) << "the rows after the table are untouched";
    }
    DestroyDIB(h);

    // A 24-bit file 5 pixels wide has rows of 16 bytes.
    HDIB wide = CreateDIB(5, 2, 24);
    FillPattern(wide);
    ASSERT_EQ(SaveDIB(wide, path.c_str()), 0);
    h = DIBLoad(path.c_str());
    ASSERT_TRUE(h);
    {
        Locked d(h);
        EXPECT_EQ(d.bi->bmiHeader.biSizeImage, 32u);
    }
    DestroyDIB(h);
    DestroyDIB(wide);
}

struct Bad {
    const char* what;
    // Offsets count from the start of the file. The info header begins at 14, so 18 is the width,
    // 22 the height, 28 the bit count, 30 the compression and 46 the number of colours.
    size_t at; // where the spoiling value goes; npos: cut the file there instead
    int size;  // bytes of the value
    int64_t value;
};

TEST(DibFile, MalformedFilesAreRefused)
{
    constexpr size_t kCut = std::string::npos;
    // Each case spoils one thing. An offset of 60 falls between the start of the table at 54 and
    // the rows at 1078. A height of -3 is refused in a file, although CreateDIB makes such DIBs in
    // memory.
    const Bad cases[] = {
        {"not BM", 0, 2, 0x4142},
        {"file size beyond the file", 2, 4, 100000},
        {"pixel offset beyond the file", 10, 4, 5000},
        {"pixel offset inside the table", 10, 4, 60},
        {"core header", 14, 4, 12},
        {"version 5 header", 14, 4, 124},
        {"zero width", 18, 4, 0},
        {"absurd width", 18, 4, 0x7FFFFFFF},
        {"absurd height", 22, 4, 0x7FFFFFFF},
        {"top-down", 22, 4, -3},
        {"16 bits", 28, 2, 16},
        {"no bits", 28, 2, 0},
        {"3 bits", 28, 2, 3},
        {"RLE8", 30, 4, BI_RLE8},
        {"bit fields", 30, 4, BI_BITFIELDS},
        {"too many colours", 46, 4, 300},
        {"cut in the rows", kCut, 0, 54 + 1024 + 10},
        {"cut in the table", kCut, 0, 54 + 100},
        {"cut in the header", kCut, 0, 30},
        {"empty", kCut, 0, 0},
    };
    TempDir dir;
    const std::string path = dir.file("bad.bmp");
    for (const Bad& c : cases) {
        // Every case starts from a fresh good file, so an earlier fault cannot be the reason for
        // the refusal.
        std::string s = GoodFile();
        if (c.at == kCut) {
            s.resize(static_cast<size_t>(c.value));
            // Keep the header's size claims honest, so only the missing bytes count.
            if (s.size() >= 6)
                Poke<DWORD>(s, 2, static_cast<DWORD>(s.size()));
        } else if (c.size == 2) {
            Poke<WORD>(s, c.at, static_cast<WORD>(c.value));
        } else {
            // Negative values go in as two's complement, so -3 becomes 0xFFFFFFFD, which reads as
            // -3 again in the signed height.
            Poke<DWORD>(s, c.at, static_cast<DWORD>(c.value));
        }
        lw::test::WriteFile(path, s);
        SetLastError(0);
        EXPECT_EQ(DIBLoad(path.c_str()), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << c.what;
    }
    SetLastError(0);
    EXPECT_EQ(DIBLoad(dir.file("none.bmp").c_str()), nullptr);
    // A missing file has its own code, so callers can tell it from one that exists but cannot be
    // read as a bitmap.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// --- Drawing ---------------------------------------------------------------------------------------

class Screen
{
  public:
    // A white 32-bit surface with a DC to draw on. The negative height makes it top-down, which is
    // why At can find a pixel at y * width + x.
    Screen(int w, int h) : m_w(w), m_h(h)
    {
        BITMAPINFO bi{};
        bi.bmiHeader = BITMAPINFOHEADER{40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<uint32_t*>(bits);
        std::fill(m_bits, m_bits + w * h, 0xFFFFFFu);
        m_dc = CreateCompatibleDC(nullptr);
        m_old = SelectObject(m_dc, m_bitmap);
    }
    ~Screen()
    {
        // The old bitmap goes back first, because a bitmap cannot be deleted while a DC holds it.
        // m_bits points into that bitmap's memory and ends with it.
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    HDC dc() const { return m_dc; }
    // 0xRRGGBB
    uint32_t At(int x, int y) const { return m_bits[y * m_w + x] & 0xFFFFFF; }

  private:
    int m_w, m_h;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
    HDC m_dc;
    uint32_t* m_bits;
};

// These are 0xRRGGBB, as At returns them. A COLORREF from RGB() has red in the low byte, so the
// two cannot be compared directly.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

TEST(DibPaint, OneToOneAndLimited)
{
    for (bool topDown : {true, false}) {
        HDIB h = topDown ? CreateDIB(4, 3, 24) : BottomUpDib(4, 3, 24);
        PaintRows(h);
        {
            Screen s(10, 10);
            // Right and bottom edges are exclusive: the picture covers columns 2 to 5 and rows 2
            // to 4, so (3, 5) stays white.
            RECT dst{2, 2, 6, 5}, src{0, 0, 4, 3};
            EXPECT_EQ(PaintDIB(s.dc(), &dst, h, &src, nullptr), 3);
            EXPECT_EQ(s.At(2, 2), kRed);
            EXPECT_EQ(s.At(5, 3), kGreen);
            EXPECT_EQ(s.At(3, 4), kBlue);
            EXPECT_EQ(s.At(3, 5), kWhite);
        }
        {
            // The lower two rows of the image, one to one.
            Screen s(10, 10);
            // The source rectangle counts from the top of the picture, whichever row comes first
            // in memory. Both kinds of DIB must therefore show green above blue.
            RECT dst{0, 0, 4, 2}, src{0, 1, 4, 3};
            EXPECT_GT(PaintDIB(s.dc(), &dst, h, &src, nullptr), 0);
            EXPECT_EQ(s.At(0, 0), kGreen) << topDown;
            EXPECT_EQ(s.At(0, 1), kBlue) << topDown;
        }
        {
            // A limit over the upper part of the destination: only those rows.
            Screen s(10, 10);
            RECT dst{0, 0, 4, 3}, src{0, 0, 4, 3}, limit{0, 0, 10, 2};
            EXPECT_GT(PaintDIB(s.dc(), &dst, h, &src, nullptr, &limit), 0);
            EXPECT_EQ(s.At(0, 0), kRed);
            EXPECT_EQ(s.At(0, 1), kGreen);
            EXPECT_EQ(s.At(0, 2), kWhite);
            // A limit that starts lower down cuts the top row off without moving the others: green
            // stays on row 1 and blue on row 2.
            RECT below{0, 1, 10, 10};
            Screen t(10, 10);
            PaintDIB(t.dc(), &dst, h, &src, nullptr, &below);
            EXPECT_EQ(t.At(0, 0), kWhite);
            EXPECT_EQ(t.At(0, 1), kGreen) << topDown;
            EXPECT_EQ(t.At(0, 2), kBlue) << topDown;
        }
        {
            Screen s(10, 10);
            // Twice the size: each pixel becomes 2 x 2, so the green row covers rows 2 and 3 and
            // the blue one rows 4 and 5.
            RECT dst{0, 0, 8, 6}, src{0, 0, 4, 3};
            EXPECT_GT(PaintDIB(s.dc(), &dst, h, &src, nullptr), 0);
            EXPECT_EQ(s.At(7, 0), kRed);
            EXPECT_EQ(s.At(0, 3), kGreen);
            EXPECT_EQ(s.At(7, 5), kBlue);
        }
        DestroyDIB(h);
    }
    Screen s(4, 4);
    RECT r{0, 0, 2, 2};
    EXPECT_EQ(PaintDIB(s.dc(), &r, nullptr, &r, nullptr), 0);
}

// --- CxDib -----------------------------------------------------------------------------------------

TEST(CxDib, CreateRaisesTheBitCount)
{
    struct Case {
        // The bit count asked for, the one that results, its number of colours and the padded
        // bytes of a row of 7 pixels. At 24 bits that is 21 bytes, padded to 24.
        WORD asked, bits, colors;
        DWORD line;
    } cases[] = {{0, 1, 2, 4}, {2, 4, 16, 4}, {8, 8, 256, 8}, {16, 24, 0, 24}, {25, 32, 0, 28}};
    for (const Case& c : cases) {
        CxDib dib;
        ASSERT_TRUE(dib.Create(7, 3, c.asked));
        EXPECT_EQ(dib.GetBitCount(), c.bits);
        EXPECT_EQ(dib.GetNumColors(), c.colors);
        EXPECT_EQ(dib.GetLineWidth(), c.line);
        // The size covers header, table and rows. At 8 bits that is 40 + 1024 + 24 = 1088.
        EXPECT_EQ(dib.GetSize(), static_cast<LONG>(40 + 4 * c.colors + 3 * c.line));
        EXPECT_TRUE(dib.IsWin30Dib());
        EXPECT_EQ(dib.GetBits()[0], 0);
    }
    CxDib empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.GetBits(), nullptr);
    EXPECT_EQ(empty.GetSize(), 0);
    // A size that cannot be held gives null, and the object stays as empty as it was.
    EXPECT_EQ(empty.Create(0x7FFFFFFF, 0x7FFFFFFF, 32), nullptr);
    EXPECT_FALSE(empty.IsValid());
}

TEST(CxDib, PixelsLieBottomRowFirst)
{
    CxDib dib;
    dib.Create(4, 3, 8);
    dib.SetGrayPalette();
    dib.SetPixelIndex(1, 0, 77);
    // y counts from the bottom of memory, so in three rows y 0 starts at byte 8 and x 1 makes it
    // 9.
    EXPECT_EQ(dib.GetBits()[2 * 4 + 1], 77) << "y 0 is the last row in memory";
    EXPECT_EQ(dib.GetPixelIndex(1, 0), 77);
    Expect(dib.GetPixelColor(1, 0), 77, 77, 77, "indexed colour");
    // Grey 200 is nearest, with a squared distance of 0 + 1 + 1 = 2. Greys 199 and 201 both come
    // to 5.
    dib.SetPixelColor(0, 2, RGB(200, 201, 199));
    EXPECT_EQ(dib.GetPixelIndex(0, 2), 200);
    // Both positions would fall on byte 12, the first one past the rows. Writes outside the
    // picture are dropped, and reads there give 0 or black.
    dib.SetPixelIndex(4, 0, 1);
    dib.SetPixelIndex(0, -1, 1);
    EXPECT_EQ(dib.GetPixelIndex(4, 0), 0);
    Expect(dib.GetPixelColor(0, 3), 0, 0, 0, "outside");

    CxDib rgb;
    rgb.Create(2, 2, 32);
    rgb.SetPixelColor(1, 1, RGB(1, 2, 3));
    // In two rows y 1 is the first in memory, and x 1 starts at byte 4. The bytes lie blue, green,
    // red.
    const BYTE* p = rgb.GetBits() + 4;
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ(p[2], 1);
    Expect(rgb.GetPixelColor(1, 1), 1, 2, 3, "true colour");
    // A true colour DIB has no palette to search, and the answer is 0.
    EXPECT_EQ(rgb.GetNearestIndex(RGBQUAD{1, 2, 3, 0}), 0);

    CxDib mono;
    mono.Create(10, 1, 1);
    mono.SetPixelIndex(9, 0, 1);
    // The leftmost pixel is the highest bit of a byte. Pixel 9 is the second of byte 1, hence
    // 0x40.
    EXPECT_EQ(mono.GetBits()[1], 0x40);
    EXPECT_EQ(mono.GetPixelIndex(9, 0), 1);
    EXPECT_EQ(mono.GetPixelIndex(8, 0), 0);
}

TEST(CxDib, PaletteSearchAndBlend)
{
    CxDib dib;
    dib.Create(1, 1, 8);
    // With everything black at first, the three entries set below are the only other candidates in
    // the search.
    for (int i = 0; i < 256; ++i)
        dib.SetPaletteIndex(static_cast<BYTE>(i), BYTE{0}, BYTE{0}, BYTE{0});
    dib.SetPaletteIndex(2, BYTE{10}, BYTE{0}, BYTE{0});
    dib.SetPaletteIndex(5, RGB(30, 0, 0));
    dib.SetPaletteIndex(7, RGBQUAD{9, 9, 9, 0});
    EXPECT_EQ(dib.GetNearestIndex(RGBQUAD{0, 0, 30, 0}), 5);
    // RGBQUAD starts with blue, so this is red 20, equally far from entry 2 (red 10) and entry 5
    // (red 30). The lower index wins.
    EXPECT_EQ(dib.GetNearestIndex(RGBQUAD{0, 0, 20, 0}), 2) << "the first of equally near entries";
    EXPECT_EQ(dib.GetNearestIndex(RGBQUAD{9, 9, 9, 0}), 7);

    dib.SetGrayPalette();
    Expect(dib.GetPaletteIndex(100), 100, 100, 100, "grey");
    Expect(dib.GetPaletteIndex(255), 255, 255, 255, "white");
    dib.BlendPalette(RGB(200, 0, 100), 50);
    // Half way from grey 100 to (200, 0, 100): red goes up to 150, green down to 50, and blue is
    // there already.
    Expect(dib.GetPaletteIndex(100), 150, 50, 100, "half way");
    // The percentage is held between 0 and 100: 150 acts as 100 and gives the colour itself, and
    // -50 acts as 0 and changes nothing.
    dib.BlendPalette(RGB(1, 2, 3), 150);
    Expect(dib.GetPaletteIndex(17), 1, 2, 3, "all the way");
    dib.BlendPalette(RGB(200, 200, 200), -50);
    Expect(dib.GetPaletteIndex(17), 1, 2, 3, "not past the start");
}

TEST(CxDib, HslConversions)
{
    struct Case {
        BYTE r, g, b;
        // The result travels in an RGBQUAD with hue in rgbRed, saturation in rgbGreen and
        // lightness in rgbBlue. Pure red has hue 0, green 80 and blue 160, and full saturation is
        // 240. Colours without saturation report hue 160.
        int h, s, l;
    } cases[] = {
        {255, 0, 0, 0, 240, 120},  {0, 0, 255, 160, 240, 120},  {128, 128, 128, 160, 0, 120},
        {0, 255, 0, 80, 240, 120}, {255, 0, 10, 238, 240, 120}, {255, 255, 255, 160, 0, 240},
        {0, 0, 0, 160, 0, 0},
    };
    for (const Case& c : cases) {
        const RGBQUAD hsl = CxDib::RGBtoHSL(RGBQUAD{c.b, c.g, c.r, 0});
        EXPECT_EQ(hsl.rgbRed, c.h) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(hsl.rgbGreen, c.s);
        EXPECT_EQ(hsl.rgbBlue, c.l);
    }
    Expect(CxDib::HSLtoRGB(RGB(0, 240, 120)), 255, 0, 0, "red");
    // Saturated colours of every hue come back within rounding.
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 51) {
                const RGBQUAD in{static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r), 0};
                const RGBQUAD out = CxDib::HSLtoRGB(CxDib::RGBtoHSL(in));
                // The scale of 240 steps is coarser than 256 levels, so a colour may come back a
                // few levels off.
                ASSERT_NEAR(out.rgbRed, r, 4) << r << "," << g << "," << b;
                ASSERT_NEAR(out.rgbGreen, g, 4) << r << "," << g << "," << b;
                ASSERT_NEAR(out.rgbBlue, b, 4) << r << "," << g << "," << b;
            }
    EXPECT_EQ(CxDib::RGBQUAD2RGB(CxDib::RGB2RGBQUAD(RGB(1, 2, 3))), RGB(1, 2, 3));
    Expect(CxDib::RGBtoRGBQUAD(RGB(1, 2, 3)), 1, 2, 3, "quad");
}

TEST(CxDib, CopiesOwnTheirBlocks)
{
    CxDib a;
    a.Create(3, 3, 8);
    a.SetPixelIndex(1, 1, 9);
    CxDib b(a);
    CxDib c;
    c = a;
    ASSERT_TRUE(b.IsValid());
    EXPECT_NE(b.GetBits(), a.GetBits());
    b.SetPixelIndex(1, 1, 10);
    c.SetPixelIndex(1, 1, 11);
    EXPECT_EQ(a.GetPixelIndex(1, 1), 9);
    EXPECT_EQ(b.GetPixelIndex(1, 1), 10);
    // Assigning an object to itself must not free the block before it is copied.
    c = c;
    EXPECT_EQ(c.GetPixelIndex(1, 1), 11);
    CxDib moved(std::move(c));
    EXPECT_EQ(moved.GetPixelIndex(1, 1), 11);
    // Moving hands the block over and leaves the source empty, not sharing it.
    EXPECT_FALSE(c.IsValid());

    CxDib d;
    d.Clone(&a);
    EXPECT_EQ(d.GetPixelIndex(1, 1), 9);
    d.Clone(&d);
    EXPECT_EQ(d.GetPixelIndex(1, 1), 9);
    CxDib none;
    // d held a picture until now. Copying from an empty object drops it, and assignment does the
    // same below.
    d.Clone(&none);
    EXPECT_FALSE(d.IsValid());
    a = none;
    EXPECT_FALSE(a.IsValid());
}

TEST(CxDib, WriteBmpOverAnExistingFile)
{
    TempDir dir;
    const std::string path = dir.file("x.bmp");
    CxDib dib;
    dib.Create(3, 2, 8);
    dib.SetGrayPalette();
    dib.SetPixelIndex(0, 1, 255); // memory row 0: the file's bottom row
    // Unlike SaveDIB, WriteBMP writes only over a file that exists already.
    EXPECT_EQ(dib.WriteBMP(path.c_str()), 0);
    struct stat st;
    EXPECT_NE(::stat(path.c_str(), &st), 0) << "a missing file is not created";
    // The old file is longer than the new one, which takes 14 + 40 + 1024 + 8 = 1086 bytes. If any
    // of the old contents were left at the end, the size check would show it.
    lw::test::WriteFile(path, std::string(5000, 'x'));
    ASSERT_EQ(dib.WriteBMP(path.c_str()), 1);
    EXPECT_EQ(Slurp(path).size(), 14u + static_cast<size_t>(dib.GetSize()));
    const QImage img(QString::fromStdString(path));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.pixelColor(0, 1), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(0, 0), QColor(0, 0, 0));
    HDIB back = DIBLoad(path.c_str());
    EXPECT_TRUE(back);
    DestroyDIB(back);
    CxDib empty;
    EXPECT_EQ(empty.WriteBMP(path.c_str()), 0);
}

TEST(CxDib, DrawPutsMemoryRowZeroAtTheTop)
{
    CxDib dib;
    dib.Create(2, 3, 32);
    dib.SetPixelColor(0, 0, RGB(255, 0, 0));
    dib.SetPixelColor(1, 2, RGB(0, 0, 255));
    Screen s(8, 8);
    // y counts up on the screen: y 0 is memory row 2, drawn at the bottom.
    EXPECT_TRUE(dib.Draw(s.dc(), 1, 1));
    // Three rows drawn from y 1 cover rows 1 to 3, so y 0 of the DIB ends up on screen row 3 and y
    // 2 on row 1.
    EXPECT_EQ(s.At(1, 3), kRed);
    EXPECT_EQ(s.At(2, 1), kBlue);
    // At 32 bits there is no table, so the header lies 40 bytes before the pixels. Its height must
    // still be 3 after drawing.
    EXPECT_EQ(static_cast<const BITMAPINFOHEADER*>(static_cast<void*>(dib.GetBits() - 40))->biHeight, 3);
    Screen t(8, 8);
    EXPECT_TRUE(dib.Stretch(t.dc(), 0, 0, 4, 6));
    // At twice the size, y 0 of the DIB covers the last two screen rows, 4 and 5.
    EXPECT_EQ(t.At(0, 5), kRed);
    EXPECT_EQ(t.At(3, 0), kBlue);
    CxDib empty;
    EXPECT_FALSE(empty.Draw(s.dc(), 0, 0));
    EXPECT_FALSE(dib.Draw(nullptr, 0, 0));
}

} // namespace

namespace
{

TEST(PixelsPng, RowsOfEitherDepthReadBackAsWritten)
{
    TempDir dir;
    // Two rows of two pixels, blue green red order, rows padded to 8 bytes.
    const BYTE bgr[16] = {255, 0, 0, 0, 255, 0, 9, 9, 0, 0, 255, 10, 20, 30, 9, 9};
    // Both arrays hold the same picture, top row first. In the 24-bit one the pixels take 6 bytes
    // a row, and the two 9s are padding that must not reach the file.
    const BYTE bgrx[16] = {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 10, 20, 30, 0};
    for (WORD bits : {WORD(24), WORD(32)}) {
        const std::string path = dir.file("p" + std::to_string(bits) + ".png");
        ASSERT_TRUE(SavePixelsPng(path.c_str(), bits == 24 ? bgr : bgrx, 2, 2, 8, bits)) << GetLastError();
        QImage back(QString::fromStdString(path));
        ASSERT_EQ(QSize(2, 2), back.size());
        // The alpha bits are set before comparing, so only the colours count.
        EXPECT_EQ(qRgb(0, 0, 255), back.pixel(0, 0) | 0xFF000000u);
        EXPECT_EQ(qRgb(0, 255, 0), back.pixel(1, 0) | 0xFF000000u);
        EXPECT_EQ(qRgb(255, 0, 0), back.pixel(0, 1) | 0xFF000000u);
        EXPECT_EQ(qRgb(30, 20, 10), back.pixel(1, 1) | 0xFF000000u);
    }
    // Two 24-bit pixels need 6 bytes, so a distance of 4 between rows is refused. So are 16 bits a
    // pixel and a null path.
    EXPECT_FALSE(SavePixelsPng(dir.file("bad.png").c_str(), bgr, 2, 2, 4, 24)) << "rows overlap";
    EXPECT_FALSE(SavePixelsPng(dir.file("bad.png").c_str(), bgr, 2, 2, 8, 16));
    EXPECT_FALSE(SavePixelsPng(nullptr, bgr, 2, 2, 8, 24));
}

} // namespace

namespace
{

TEST(DibFile, EachFailingStepOfASaveLeavesTheOldFileAndNothingElse)
{
    HDIB h = CreateDIB(3, 2, 24);
    TempDir dir;
    const std::map<std::string, std::string> before{{"a.bmp", "old picture"}};
    // The three functions put the folder back, run the save, and compare the folder with its
    // earlier contents. The comparison covers names and contents, so a leftover temporary fails it
    // as surely as a damaged picture.
    const int steps = lw::test::SafeSaveFaults::ForEachStep(
        [&] { lw::test::SetFolderContents(dir.path(), before); },
        [&] { SaveDIB(h, dir.file("a.bmp").c_str()); },
        [&](const std::string& step) { EXPECT_EQ(lw::test::FolderContents(dir.path()), before) << step; });
    // Guards against a run that found hardly any steps and so checked next to nothing.
    EXPECT_GE(steps, 6);
    DestroyDIB(h);
}

} // namespace
