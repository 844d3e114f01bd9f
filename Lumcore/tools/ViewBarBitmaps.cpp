// Build tool: writes the button bitmaps of the views' tool bars, 16 x 15 images side by side on
// the tool bars' grey (RGB 192, 192, 192): each button a small dark frame around a colour of its
// own, the channel buttons (whose dots the view bar draws itself) left plain.
//
//   lumcore_viewbar_bitmaps <view bar.bmp> <channel multiplexer.bmp>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 16;
constexpr int kHeight = 15;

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

// plain: a button without a glyph.
Rgb Pixel(int button, bool plain, int x, int y)
{
    const Rgb grey{192, 192, 192};
    if (plain || x < 3 || x > 12 || y < 3 || y > 11)
        return grey;
    if (x == 3 || x == 12 || y == 3 || y == 11)
        return {64, 64, 64};
    const unsigned h = static_cast<unsigned>(button) * 53u;
    return {static_cast<unsigned char>(80 + h % 160), static_cast<unsigned char>(80 + (h / 3) % 160),
            static_cast<unsigned char>(80 + (h / 7) % 160)};
}

bool Write(const std::string& path, int buttons, int firstPlain, int plainCount)
{
    const int width = buttons * kWidth;
    const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
    const uint32_t pixels = stride * kHeight;
    std::vector<unsigned char> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + pixels);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, kHeight); // bottom-up
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, pixels);
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    for (int y = kHeight - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const int button = x / kWidth;
            const bool plain = button >= firstPlain && button < firstPlain + plainCount;
            const Rgb p = Pixel(button, plain, x % kWidth, y);
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
        }
        for (uint32_t pad = static_cast<uint32_t>(width) * 3; pad < stride; ++pad)
            out.push_back(0);
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: lumcore_viewbar_bitmaps <view bar.bmp> <channel multiplexer.bmp>\n");
        return 2;
    }
    // The view bar: 21 buttons, the four channel buttons from the tenth on; the multiplexer: three.
    if (!Write(argv[1], 21, 9, 4) || !Write(argv[2], 3, 0, 0)) {
        std::fprintf(stderr, "lumcore_viewbar_bitmaps: cannot write the bitmaps\n");
        return 1;
    }
    return 0;
}
