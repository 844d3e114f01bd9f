// Build tool: writes the button bitmaps of the views' tool bars and of the 2-D panel's GO and BOUNCE, 16 x 15
// images side by side on the tool bars' grey (RGB 192, 192, 192): each button a small picture of what it
// does, the channel buttons (whose dots the bars draw themselves) left plain.
//
//   lumcore_viewbar_bitmaps <view bar.bmp> <channel multiplexer.bmp> <GO up.bmp> <GO down.bmp>
//                           <BOUNCE up.bmp> <BOUNCE down.bmp> <function keys.bmp> <data bar.bmp>
//                           <Huygens bar.bmp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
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

// A 16 x 15 button face on the tool bars' grey.
class Face
{
  public:
    Face() { std::fill(std::begin(m_px), std::end(m_px), Rgb{192, 192, 192}); }
    Rgb At(int x, int y) const { return m_px[y * kWidth + x]; }
    void Dot(int x, int y, Rgb c)
    {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
            m_px[y * kWidth + x] = c;
    }
    void Fill(int x0, int y0, int x1, int y1, Rgb c) // inclusive corners
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                Dot(x, y, c);
    }
    void Frame(int x0, int y0, int x1, int y1, Rgb c)
    {
        Line(x0, y0, x1, y0, c);
        Line(x0, y1, x1, y1, c);
        Line(x0, y0, x0, y1, c);
        Line(x1, y0, x1, y1, c);
    }
    void Line(int x0, int y0, int x1, int y1, Rgb c)
    {
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            Dot(x0, y0, c);
            if (x0 == x1 && y0 == y1)
                return;
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
    void Disc(int cx, int cy, int r, Rgb c)
    {
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x)
                if (x * x + y * y <= r * r + r / 2)
                    Dot(cx + x, cy + y, c);
    }

  private:
    Rgb m_px[kWidth * kHeight];
};

constexpr Rgb kBlack{0, 0, 0}, kDark{64, 64, 64}, kWhite{255, 255, 255}, kRed{224, 0, 0}, kGreen{0, 176, 0},
    kBlue{0, 64, 224}, kYellow{255, 224, 0}, kNavy{0, 0, 128};

// Hue 0 to 1 around the colour circle, full saturation.
Rgb Hue(double h)
{
    const double r = std::clamp(std::fabs(h * 6 - 3) - 1, 0.0, 1.0);
    const double g = std::clamp(2 - std::fabs(h * 6 - 2), 0.0, 1.0);
    const double b = std::clamp(2 - std::fabs(h * 6 - 4), 0.0, 1.0);
    return {static_cast<unsigned char>(r * 255), static_cast<unsigned char>(g * 255),
            static_cast<unsigned char>(b * 255)};
}

// A picture frame: dark border, white inside.
void Window(Face& f, int x0, int y0, int x1, int y1)
{
    f.Fill(x0, y0, x1, y1, kWhite);
    f.Frame(x0, y0, x1, y1, kDark);
}

// The 2-D panel's GO and BOUNCE buttons, up and down (no command ids: faces of their own).
constexpr unsigned kGoUp = 1001, kGoDown = 1002, kBounceUp = 1003, kBounceDown = 1004;

// The glyph of a command of the view bar (1 to 3: a channel's number); 0 stays plain.
Face Glyph(unsigned id)
{
    Face f;
    switch (id) {
    case 32920: // graph view: axes and a curve
        f.Line(2, 1, 2, 12, kBlack);
        f.Line(2, 12, 14, 12, kBlack);
        f.Line(3, 9, 6, 4, kBlue);
        f.Line(6, 4, 9, 8, kBlue);
        f.Line(9, 8, 13, 2, kBlue);
        break;
    case 32922: // 2-D view: one picture
        Window(f, 2, 2, 13, 12);
        for (int y = 3; y <= 11; ++y)
            for (int x = 3; x <= 12; ++x)
                f.Dot(x, y, Rgb{0, static_cast<unsigned char>(40 + 20 * ((x + y) % 10)), 0});
        break;
    case 32923: // orthogonal sections: the plane and its two side sections
        Window(f, 1, 1, 10, 10);
        Window(f, 11, 1, 14, 10);
        Window(f, 1, 11, 10, 14);
        f.Line(6, 2, 6, 9, kRed);
        f.Line(2, 5, 9, 5, kRed);
        f.Line(12, 5, 13, 5, kRed);
        f.Line(6, 12, 6, 13, kRed);
        break;
    case 32924: // tiles of the slices
        for (int ty = 0; ty < 2; ++ty)
            for (int tx = 0; tx < 3; ++tx) {
                const int x0 = 1 + tx * 5, y0 = 2 + ty * 6;
                Window(f, x0, y0, x0 + 4, y0 + 5);
                f.Fill(x0 + 1, y0 + 1, x0 + 3, y0 + 4,
                       Rgb{0, static_cast<unsigned char>(80 + 30 * (tx + 3 * ty)), 0});
            }
        break;
    case 32925: // channels side by side
        Window(f, 1, 3, 7, 11);
        f.Fill(2, 4, 6, 10, kRed);
        Window(f, 8, 3, 14, 11);
        f.Fill(9, 4, 13, 10, kGreen);
        break;
    case 32926: // multi-channel pseudo colour: overlapping channels
        f.Disc(6, 5, 3, kRed);
        f.Disc(10, 5, 3, kGreen);
        f.Disc(8, 9, 3, kBlue);
        f.Dot(8, 6, kYellow);
        break;
    case 32928: // single channel through a colour map
        for (int x = 2; x <= 13; ++x)
            f.Line(x, 3, x, 11, Hue((13 - x) / 14.0));
        f.Frame(1, 2, 14, 12, kDark);
        break;
    case 32929: // single channel in grey
        for (int x = 2; x <= 13; ++x) {
            const auto v = static_cast<unsigned char>((x - 2) * 23);
            f.Line(x, 3, x, 11, Rgb{v, v, v});
        }
        f.Frame(1, 2, 14, 12, kDark);
        break;
    case 32943: // true colour: the visible spectrum
        for (int x = 2; x <= 13; ++x)
            f.Line(x, 3, x, 11, Hue(0.75 * (13 - x) / 11.0));
        f.Frame(1, 2, 14, 12, kBlack);
        f.Line(2, 12, 13, 12, kDark);
        break;
    case 32938: // default colour range: the straight curve
        Window(f, 1, 1, 14, 13);
        f.Line(2, 12, 13, 2, kBlue);
        break;
    case 32932: // best colour range fit: the curve over the data's range
        Window(f, 1, 1, 14, 13);
        for (int x = 4; x <= 11; ++x)
            f.Line(x, 12, x, 12 - (x < 8 ? x - 3 : 12 - x) - 1, Rgb{160, 160, 160});
        f.Line(4, 12, 11, 2, kBlue);
        f.Line(2, 12, 3, 12, kBlue);
        f.Line(12, 2, 13, 2, kBlue);
        break;
    case 32940: // bright saturation fit: a sun
        f.Disc(7, 7, 3, kYellow);
        for (int i = 0; i < 8; ++i) {
            static const int d[8][2] = {{0, -6}, {4, -4}, {6, 0}, {4, 4}, {0, 6}, {-4, 4}, {-6, 0}, {-4, -4}};
            f.Line(7 + d[i][0] * 2 / 3, 7 + d[i][1] * 2 / 3, 7 + d[i][0], 7 + d[i][1], Rgb{224, 160, 0});
        }
        break;
    case 32941: // more contrast
    case 32942: // less contrast
        f.Fill(1, 2, 5, 12, id == 32941 ? kBlack : kDark);
        f.Fill(6, 2, 10, 12, id == 32941 ? kWhite : Rgb{160, 160, 160});
        f.Frame(1, 2, 10, 12, kDark);
        f.Line(11, 7, 15, 7, kBlack);
        if (id == 32941)
            f.Line(13, 5, 13, 9, kBlack);
        break;
    case 32931: // view properties: a sheet with a tab
        f.Fill(2, 1, 7, 3, kWhite);
        f.Frame(2, 1, 7, 3, kDark);
        Window(f, 1, 3, 14, 13);
        f.Fill(3, 6, 12, 6, kNavy);
        f.Fill(3, 9, 9, 9, kNavy);
        f.Line(11, 9, 12, 9, kBlue);
        break;
    case 32937: // descriptions: a page of text
        Window(f, 3, 1, 12, 13);
        for (int y = 4; y <= 10; y += 2)
            f.Line(5, y, y == 10 ? 8 : 10, y, kDark);
        break;
    case 57648: // new window: two windows
        Window(f, 1, 1, 10, 8);
        f.Fill(2, 2, 9, 2, kNavy);
        Window(f, 5, 5, 14, 13);
        f.Fill(6, 6, 13, 6, kNavy);
        break;
    case 1: // channel buttons of the multiplexer: their number
    case 2:
    case 3: {
        static const char* const digits[3][5] = {{".#.", "##.", ".#.", ".#.", "###"},
                                                 {"##.", "..#", ".#.", "#..", "###"},
                                                 {"##.", "..#", ".#.", "..#", "##."}};
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x)
                if (digits[id - 1][y][x] == '#')
                    f.Fill(5 + 2 * x, 2 + 2 * y, 6 + 2 * x, 3 + 2 * y, kBlack);
        break;
    }
    case kGoUp: // the 2-D panel's play button: a triangle pointing on
    case kGoDown: {
        const bool down = id == kGoDown;
        if (down)
            f.Fill(0, 0, kWidth - 1, kHeight - 1, Rgb{160, 160, 160});
        for (int y = 2; y <= 12; ++y) {
            const int reach = 4 + (y <= 7 ? y - 2 : 12 - y) * 8 / 5;
            f.Line(4, y, reach, y, down ? kGreen : Rgb{0, 120, 0});
        }
        f.Line(4, 2, 4, 12, kBlack);
        f.Line(4, 2, 12, 7, kBlack);
        f.Line(4, 12, 12, 7, kBlack);
        break;
    }
    case kBounceUp: // play back and forth: arrows to both sides
    case kBounceDown: {
        const bool down = id == kBounceDown;
        if (down)
            f.Fill(0, 0, kWidth - 1, kHeight - 1, Rgb{160, 160, 160});
        const Rgb c = down ? kGreen : Rgb{0, 120, 0};
        f.Fill(4, 6, 11, 8, c);
        for (int k = 0; k < 4; ++k) {
            f.Line(4 - k, 7 - k, 4 - k, 7 + k, c);
            f.Line(11 + k, 7 - k, 11 + k, 7 + k, c);
        }
        f.Line(1, 7, 4, 4, kBlack);
        f.Line(1, 7, 4, 10, kBlack);
        f.Line(14, 7, 11, 4, kBlack);
        f.Line(14, 7, 11, 10, kBlack);
        break;
    }
    // --- The data bar ---
    case 32770: // histogram: bars of counts
        f.Line(1, 13, 14, 13, kBlack);
        for (int x = 2; x <= 13; ++x) {
            const int h = 2 + ((x * 7) % 5) + (x > 4 && x < 10 ? 4 : 0);
            f.Line(x, 12, x, 12 - h, x % 2 ? kBlue : kNavy);
        }
        break;
    case 32780: // distance: a ruler between two marks
        f.Line(2, 3, 2, 11, kBlack);
        f.Line(13, 3, 13, 11, kBlack);
        f.Line(3, 7, 12, 7, kRed);
        f.Line(3, 7, 5, 5, kRed);
        f.Line(3, 7, 5, 9, kRed);
        f.Line(12, 7, 10, 5, kRed);
        f.Line(12, 7, 10, 9, kRed);
        break;
    case 32781: // statistics: a sigma
        f.Line(3, 2, 12, 2, kBlack);
        f.Line(3, 2, 8, 7, kBlack);
        f.Line(8, 7, 3, 12, kBlack);
        f.Line(3, 12, 12, 12, kBlack);
        f.Line(12, 2, 12, 3, kBlack);
        f.Line(12, 11, 12, 12, kBlack);
        break;
    case 32771: // ratio: one channel over another
        f.Fill(4, 1, 11, 5, kRed);
        f.Line(2, 7, 13, 7, kBlack);
        f.Fill(4, 9, 11, 13, kGreen);
        break;
    case 32773: // lifetime: a decay curve
        f.Line(2, 1, 2, 13, kBlack);
        f.Line(2, 13, 14, 13, kBlack);
        for (int x = 3; x <= 14; ++x)
            f.Dot(x, 12 - static_cast<int>(10 * std::exp(-(x - 3) / 2.5)), kRed);
        break;
    case 32784: // flat field: a picture evened out
        Window(f, 1, 2, 14, 12);
        for (int x = 2; x <= 7; ++x)
            f.Line(x, 3, x, 11, Rgb{static_cast<unsigned char>(100 + 20 * x), 100, 100});
        f.Fill(8, 3, 13, 11, Rgb{200, 200, 200});
        break;
    case 32774: // low pass: a smoothed step
        f.Line(1, 11, 5, 11, kBlack);
        f.Line(5, 11, 10, 3, kBlue);
        f.Line(10, 3, 14, 3, kBlack);
        break;
    case 32775: // Kirsch: the edges of a square
        Window(f, 1, 1, 14, 13);
        f.Frame(4, 4, 11, 10, kRed);
        break;
    case 32776: // median: the middle of a sorted row
        for (int i = 0; i < 5; ++i)
            f.Fill(1 + 3 * i, 12 - 2 * i - 1, 2 + 3 * i, 12, i == 2 ? kRed : kDark);
        break;
    case 32777: // hot spot: one bright pixel taken out
        Window(f, 1, 1, 14, 13);
        f.Fill(6, 5, 9, 8, kYellow);
        f.Line(3, 3, 12, 11, kRed);
        f.Line(12, 3, 3, 11, kRed);
        break;
    case 32772: // crop: the corners of a cut
        f.Line(4, 1, 4, 11, kBlack);
        f.Line(1, 4, 11, 4, kBlack);
        f.Line(11, 4, 11, 14, kBlack);
        f.Line(4, 11, 14, 11, kBlack);
        f.Fill(5, 5, 10, 10, kGreen);
        break;
    case 32782: // bin: four samples into one
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                f.Fill(1 + 3 * x, 4 + 3 * y, 2 + 3 * x, 5 + 3 * y, kBlue);
        f.Line(8, 7, 10, 7, kBlack);
        f.Fill(11, 4, 14, 9, kNavy);
        break;
    case 32778: // merge views: two pictures into one
        Window(f, 1, 1, 6, 6);
        f.Fill(2, 2, 5, 5, kRed);
        Window(f, 9, 1, 14, 6);
        f.Fill(10, 2, 13, 5, kGreen);
        Window(f, 4, 8, 11, 14);
        f.Fill(5, 9, 10, 13, kYellow);
        break;
    case 32794: // save: a diskette
        f.Fill(1, 1, 14, 13, kNavy);
        f.Fill(4, 1, 11, 5, kWhite);
        f.Fill(9, 2, 10, 4, kNavy);
        f.Fill(3, 8, 12, 13, Rgb{192, 192, 192});
        f.Line(4, 10, 11, 10, kDark);
        break;
    case 32967: // deconvolution: a blurred spot made sharp
        f.Fill(1, 4, 5, 10, kBlue);
        f.Fill(2, 3, 4, 11, kBlue);
        f.Line(7, 7, 9, 7, kBlack);
        f.Line(8, 6, 9, 7, kBlack);
        f.Line(8, 8, 9, 7, kBlack);
        f.Fill(12, 6, 13, 8, kNavy);
        break;
    default:
        break;
    }
    return f;
}

// A 24-bit bottom-up BMP of the pixels that at(x, y) gives.
bool WritePixels(const std::string& path, int width, int height, const std::function<Rgb(int, int)>& at)
{
    const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
    const uint32_t pixels = stride * static_cast<uint32_t>(height);
    std::vector<unsigned char> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + pixels);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height)); // bottom-up
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, pixels);
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const Rgb p = at(x, y);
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

bool Write(const std::string& path, const std::vector<unsigned>& ids)
{
    std::vector<Face> faces;
    for (unsigned id : ids)
        faces.push_back(Glyph(id));
    return WritePixels(path, static_cast<int>(ids.size()) * kWidth, kHeight, [&](int x, int y) {
        return faces[static_cast<size_t>(x / kWidth)].At(x % kWidth, y);
    });
}

} // namespace

// The function-key bar: twelve key caps of 40 x 17, "F1" to "F12" in a 3 x 5 pixel font.
bool WriteFunctionKeys(const std::string& path)
{
    constexpr int kKeyWidth = 40, kKeyHeight = 17, kKeys = 12;
    static const char* const kDigits[11] = {
        "111101101101111", "010110010010111", "111001111100111", "111001111001111", "101101111001001",
        "111100111001111", "111100111101111", "111001001001001", "111101111101111", "111101111001111",
        "111100110100100", // F
    };
    const int width = kKeyWidth * kKeys;
    std::vector<Rgb> px(static_cast<size_t>(width * kKeyHeight), Rgb{192, 192, 192});
    auto dot = [&](int x, int y, Rgb c) { px[static_cast<size_t>(y * width + x)] = c; };
    auto glyph = [&](int x0, int y0, int digit) {
        for (int i = 0; i < 15; ++i)
            if (kDigits[digit][i] == '1')
                dot(x0 + i % 3, y0 + i / 3, Rgb{0, 0, 0});
    };
    for (int k = 0; k < kKeys; ++k) {
        const int x0 = k * kKeyWidth;
        for (int x = x0 + 10; x < x0 + 30; ++x) {
            dot(x, 2, Rgb{255, 255, 255});
            dot(x, 14, Rgb{64, 64, 64});
        }
        for (int y = 2; y <= 14; ++y) {
            dot(x0 + 10, y, Rgb{255, 255, 255});
            dot(x0 + 29, y, Rgb{64, 64, 64});
        }
        const int number = k + 1;
        const int glyphs = number < 10 ? 2 : 3;
        int x = x0 + 20 - (glyphs * 4 - 1) / 2;
        glyph(x, 6, 10);
        x += 4;
        if (number >= 10) {
            glyph(x, 6, number / 10);
            x += 4;
        }
        glyph(x, 6, number % 10);
    }
    return WritePixels(path, width, kKeyHeight,
                       [&](int x, int y) { return px[static_cast<size_t>(y * width + x)]; });
}

int main(int argc, char** argv)
{
    if (argc != 10) {
        std::fprintf(stderr,
                     "usage: lumcore_viewbar_bitmaps <view bar.bmp> <channel multiplexer.bmp> "
                     "<GO up.bmp> <GO down.bmp> <BOUNCE up.bmp> <BOUNCE down.bmp> <function keys.bmp> "
                     "<data bar.bmp> <Huygens bar.bmp>\n");
        return 2;
    }
    if (!WriteFunctionKeys(argv[7])) {
        std::fprintf(stderr, "lumcore_viewbar_bitmaps: cannot write the bitmaps\n");
        return 1;
    }
    // The buttons in the order of the tool-bar resources; the channel buttons stay plain (0).
    const std::vector<unsigned> viewBar = {32920, 32922, 32923, 32924, 32925, 32929, 32928,
                                           32926, 32943, 0,     0,     0,     0,     32938,
                                           32932, 32940, 32941, 32942, 32931, 32937, 57648};
    // The data bar's tools, then its Save command.
    const std::vector<unsigned> dataBar = {32770, 32780, 32781, 32771, 32773, 32784, 32774,
                                           32775, 32776, 32777, 32772, 32782, 32778, 32794};
    // The multiplexer's button at position i stands for channel i.
    if (!Write(argv[1], viewBar) || !Write(argv[8], dataBar) || !Write(argv[9], {32967}) ||
        !Write(argv[2], {1, 2, 3}) || !Write(argv[3], {kGoUp}) || !Write(argv[4], {kGoDown}) ||
        !Write(argv[5], {kBounceUp}) || !Write(argv[6], {kBounceDown})) {
        std::fprintf(stderr, "lumcore_viewbar_bitmaps: cannot write the bitmaps\n");
        return 1;
    }
    return 0;
}
