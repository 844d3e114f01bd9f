// Build tool: writes the check-mark bitmap of CListCtrlEx (resource 131), two 16 x 16 images side
// by side on red (RGB 255, 0, 0), the list's transparent colour: 0 an empty box, 1 a ticked box.
// The box is 13 x 13 at (1, 1): a grey frame around white; the tick is the classic 7-column mark,
// three pixels high, in black.
//
//   vkmfcutils_checkmarks <file.bmp>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace
{

constexpr int kSide = 16;
constexpr int kWidth = 2 * kSide;

struct Rgb {
    unsigned char r, g, b;
};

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

Rgb Pixel(int x, int y)
{
    const bool ticked = x >= kSide;
    x %= kSide;
    if (x < 1 || x > 13 || y < 1 || y > 13)
        return {255, 0, 0};
    if (x == 1 || x == 13 || y == 1 || y == 13)
        return {128, 128, 128};
    static const int kTickTop[7] = {7, 8, 9, 8, 7, 6, 5}; // columns 4 to 10
    if (ticked && x >= 4 && x <= 10 && y >= kTickTop[x - 4] && y < kTickTop[x - 4] + 3)
        return {0, 0, 0};
    return {255, 255, 255};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vkmfcutils_checkmarks <file.bmp>\n");
        return 2;
    }
    constexpr uint32_t kStride = (kWidth * 3 + 3) / 4 * 4;
    constexpr uint32_t kPixels = kStride * kSide;
    std::vector<unsigned char> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + kPixels);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, kWidth);
    Put32(out, kSide); // bottom-up
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, kPixels);
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    for (int y = kSide - 1; y >= 0; --y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgb p = Pixel(x, y);
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
        }
        for (uint32_t pad = kWidth * 3; pad < kStride; ++pad)
            out.push_back(0);
    }
    std::ofstream file(argv[1], std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file) {
        std::fprintf(stderr, "vkmfcutils_checkmarks: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
