// Build tool: writes the eye icons of the tint dialog's visibility buttons (16 x 16, 32 bits with
// an alpha channel and a matching mask).
//
//   luttint_icons <folder>    writes <folder>/eye-open.ico and <folder>/eye-closed.ico

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Draws an open and a closed eye pixel by pixel and writes each as an icon file with a single
// image. The drawing functions start from a transparent picture and colour it through Set, where
// later pixels replace earlier ones. IconFile turns the picture into bytes, taking the mask from
// the pixels left transparent, and Write stores them.
constexpr int kSize = 16;

// The members stand in the byte order of the file's colour data. A new pixel has alpha 0 and stays
// transparent until Set touches it.
struct Pixel {
    unsigned char b = 0, g = 0, r = 0, a = 0;
};
using Picture = std::vector<Pixel>;

// Low byte first, as the icon format wants; Put32 builds on this with the low half first.
void Put16(std::vector<unsigned char>& out, unsigned v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(std::vector<unsigned char>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Points outside the icon are dropped, so callers need not clip. The colour is given as red,
// green, blue and is made opaque.
void Set(Picture& p, int x, int y, unsigned char r, unsigned char g, unsigned char b)
{
    if (x >= 0 && x < kSize && y >= 0 && y < kSize)
        p[static_cast<size_t>(y * kSize + x)] = {b, g, r, 0xFF};
}

// The upper and lower lid of an almond shape centred in the icon: y = 7.5 -+ h (1 - ((x - 7.5) / 7)^2).
double Lid(int x, double height)
{
    // The centre 7.5 lies between pixels 7 and 8. Columns 1 to 14 give a positive height, but at 0
    // and 15 u is beyond 1 in size and the height turns negative, so the drawing loops leave those
    // columns out.
    const double u = (x - 7.5) / 7.0;
    return height * (1.0 - u * u);
}

Picture OpenEye()
{
    Picture p(kSize * kSize);
    for (int x = 1; x < 15; ++x) {
        const double h = Lid(x, 5.0);
        for (int y = 0; y < kSize; ++y) {
            const double d = y - 7.5;
            if (std::fabs(d) <= h)
                Set(p, x, y, 0xFF, 0xFF, 0xFF);
        }
        // The outline comes after the white fill to lie on top of it: in column 7 the height is
        // about 4.97, which puts the lids in rows 3 and 12.
        Set(p, x, static_cast<int>(std::lround(7.5 - h)), 0x20, 0x20, 0x20);
        Set(p, x, static_cast<int>(std::lround(7.5 + h)), 0x20, 0x20, 0x20);
    }
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double r = std::hypot(x - 7.5, y - 7.5);
            // The pupil is tested first because its pixels also lie within the iris radius; 1.3
            // takes in just the four pixels around the centre.
            if (r <= 1.3)
                Set(p, x, y, 0x00, 0x00, 0x00);
            else if (r <= 3.2 && std::fabs(y - 7.5) <= Lid(x, 5.0))
                Set(p, x, y, 0x20, 0x60, 0xD0);
        }
    return p;
}

Picture ClosedEye()
{
    Picture p(kSize * kSize);
    for (int x = 1; x < 15; ++x) {
        const int y = static_cast<int>(std::lround(7.5 + Lid(x, 2.5)));
        Set(p, x, y, 0x20, 0x20, 0x20);
        Set(p, x, y - 1, 0x20, 0x20, 0x20);
    }
    // Lashes below the closed lid.
    for (int x : {4, 7, 10}) {
        const int y = static_cast<int>(std::lround(7.5 + Lid(x, 2.5)));
        // The outer lashes lean away from the middle: for x = 4 the lid is in row 9, so the lash
        // runs through (4, 10) to (3, 11).
        Set(p, x + (x < 7 ? -1 : x > 8 ? 1 : 0), y + 2, 0x20, 0x20, 0x20);
        Set(p, x, y + 1, 0x20, 0x20, 0x20);
    }
    return p;
}

std::vector<unsigned char> IconFile(const Picture& picture)
{
    constexpr uint32_t kColourBytes = kSize * kSize * 4;
    constexpr uint32_t kMaskBytes = kSize * 4; // 16 bits a row, rows padded to 4 bytes
    std::vector<unsigned char> out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, 1);
    out.push_back(kSize);
    out.push_back(kSize);
    out.push_back(0);
    out.push_back(0);
    Put16(out, 1);
    Put16(out, 32);
    // The image takes 40 + 1024 + 64 = 1128 bytes and starts at offset 22, after the 6-byte file
    // header and the one 16-byte directory entry.
    Put32(out, 40 + kColourBytes + kMaskBytes);
    Put32(out, 6 + 16);
    Put32(out, 40);
    Put32(out, kSize);
    // The height in an icon's bitmap header counts the colour rows and the mask rows together,
    // hence 32.
    Put32(out, 2 * kSize);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
    Put32(out, kColourBytes + kMaskBytes);
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    // Bitmap rows are stored from the bottom up, here and in the mask.
    for (int y = kSize - 1; y >= 0; --y)
        for (int x = 0; x < kSize; ++x) {
            const Pixel& e = picture[static_cast<size_t>(y * kSize + x)];
            out.insert(out.end(), {e.b, e.g, e.r, e.a});
        }
    // The mask: set where the picture is transparent.
    for (int y = kSize - 1; y >= 0; --y) {
        unsigned bits = 0;
        for (int x = 0; x < kSize; ++x)
            if (!picture[static_cast<size_t>(y * kSize + x)].a)
                bits |= 0x8000u >> x;
        // The leftmost pixel is the top bit, so the high byte goes first, unlike in Put16; two
        // zero bytes pad the row to four.
        out.push_back(static_cast<unsigned char>(bits >> 8));
        out.push_back(static_cast<unsigned char>(bits));
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

bool Write(const std::string& path, const Picture& picture)
{
    std::vector<unsigned char> bytes = IconFile(picture);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out a failed write before success is reported; a file that could not be
    // opened fails here too.
    if (file.flush())
        return true;
    std::fprintf(stderr, "luttint_icons: cannot write %s\n", path.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: luttint_icons <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    // If the first icon fails, the second is not tried. The exit code is 0 when both are written,
    // 1 on a failed write and 2 on wrong usage.
    return Write(folder + "/eye-open.ico", OpenEye()) && Write(folder + "/eye-closed.ico", ClosedEye()) ? 0
                                                                                                        : 1;
}
