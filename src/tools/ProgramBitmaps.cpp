// Build tool: writes the program's bitmaps: the file bar's buttons (16 x 15 images side by side on
// the tool bars' grey) and the splash pictures (a field of stained cells under the confocal
// microscope, with the program's mark), which the splash window loads from the program folder.
//
//   qz_program_bitmaps <file bar.bmp> <splash.bmp>...

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace
{

struct Rgb {
    unsigned char r, g, b;
};

class Image
{
  public:
    Image(int width, int height, Rgb fill) : m_width(width), m_height(height), m_px(width * height, fill) {}
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    Rgb At(int x, int y) const { return m_px[static_cast<size_t>(y * m_width + x)]; }
    void Dot(int x, int y, Rgb c)
    {
        if (x >= 0 && x < m_width && y >= 0 && y < m_height)
            m_px[static_cast<size_t>(y * m_width + x)] = c;
    }
    // Adds light, as fluorescence does: channels saturate at 255.
    void Glow(int x, int y, double r, double g, double b)
    {
        if (x < 0 || x >= m_width || y < 0 || y >= m_height)
            return;
        Rgb& p = m_px[static_cast<size_t>(y * m_width + x)];
        p.r = static_cast<unsigned char>(std::min(255.0, p.r + r));
        p.g = static_cast<unsigned char>(std::min(255.0, p.g + g));
        p.b = static_cast<unsigned char>(std::min(255.0, p.b + b));
    }
    void Fill(int x0, int y0, int x1, int y1, Rgb c) // inclusive corners
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                Dot(x, y, c);
    }
    void Frame(int x0, int y0, int x1, int y1, Rgb c)
    {
        for (int x = x0; x <= x1; ++x) {
            Dot(x, y0, c);
            Dot(x, y1, c);
        }
        for (int y = y0; y <= y1; ++y) {
            Dot(x0, y, c);
            Dot(x1, y, c);
        }
    }
    void Line(int x0, int y0, int x1, int y1, Rgb c)
    {
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        for (int err = dx + dy;;) {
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

  private:
    int m_width, m_height;
    std::vector<Rgb> m_px;
};

constexpr int kButton = 16, kButtonHeight = 15;
constexpr Rgb kGrey{192, 192, 192}, kBlack{0, 0, 0}, kDark{64, 64, 64}, kWhite{255, 255, 255},
    kYellow{255, 224, 0}, kNavy{0, 0, 128}, kBlue{0, 64, 224};

// The glyph of the file bar's button at position i: new, open, save, print.
void Glyph(Image& bar, int i)
{
    const int o = i * kButton;
    switch (i) {
    case 0: // a sheet with a folded corner
        bar.Fill(o + 3, 1, o + 11, 13, kWhite);
        bar.Line(o + 3, 1, o + 9, 1, kBlack);
        bar.Line(o + 3, 1, o + 3, 13, kBlack);
        bar.Line(o + 3, 13, o + 12, 13, kBlack);
        bar.Line(o + 12, 4, o + 12, 13, kBlack);
        bar.Line(o + 9, 1, o + 12, 4, kBlack);
        bar.Line(o + 9, 1, o + 9, 4, kBlack);
        bar.Line(o + 9, 4, o + 12, 4, kBlack);
        break;
    case 1: // an open folder: the back, then the front flap leaning out
        bar.Fill(o + 1, 3, o + 11, 12, kYellow);
        bar.Frame(o + 1, 3, o + 11, 12, kDark);
        for (int y = 7; y <= 12; ++y)
            bar.Line(o + 3 + (12 - y) / 2, y, o + 14 - (12 - y) / 2, y, kYellow);
        bar.Line(o + 5, 7, o + 14, 7, kDark);
        bar.Line(o + 5, 7, o + 2, 12, kDark);
        bar.Line(o + 14, 7, o + 11, 12, kDark);
        break;
    case 2: // a disk
        bar.Fill(o + 2, 1, o + 13, 13, kNavy);
        bar.Fill(o + 4, 2, o + 11, 6, kWhite);
        bar.Fill(o + 5, 9, o + 10, 13, kGrey);
        bar.Fill(o + 8, 10, o + 9, 12, kNavy);
        break;
    default: // a printer with a sheet
        bar.Fill(o + 4, 1, o + 11, 6, kWhite);
        bar.Frame(o + 4, 1, o + 11, 6, kDark);
        bar.Fill(o + 1, 6, o + 14, 11, kGrey);
        bar.Frame(o + 1, 6, o + 14, 11, kBlack);
        bar.Line(o + 3, 8, o + 5, 8, kBlue);
        bar.Fill(o + 4, 11, o + 11, 13, kWhite);
        bar.Frame(o + 4, 11, o + 11, 13, kDark);
        break;
    }
}

Image FileBar()
{
    Image bar(4 * kButton, kButtonHeight, kGrey);
    for (int i = 0; i < 4; ++i)
        Glyph(bar, i);
    return bar;
}

// A seven-segment-like mark "K7" in the lower right corner, drawn in white strokes.
void Mark(Image& img)
{
    const int h = img.Height() / 5, w = h / 2, t = std::max(2, h / 10);
    const int x = img.Width() - 3 * w - 20, y = img.Height() - h - 16;
    auto stroke = [&](int x0, int y0, int x1, int y1) {
        for (int dx = 0; dx < t; ++dx)
            for (int dy = 0; dy < t; ++dy)
                img.Line(x0 + dx, y0 + dy, x1 + dx, y1 + dy, kWhite);
    };
    stroke(x, y, x, y + h);                         // K: the stem
    stroke(x + w, y, x + t, y + h / 2);             // the upper arm
    stroke(x + t, y + h / 2, x + w, y + h);         // the lower leg
    stroke(x + w + w / 2, y, x + 2 * w + w / 2, y); // 7: the bar
    stroke(x + 2 * w + w / 2, y, x + w + w / 2 + t, y + h);
}

// Cells in two stains on a dark field: nuclei in blue, cytoplasm in green, a few red spots, each a
// soft disc as the microscope's point spread blurs it. The positions come from a fixed sequence,
// so every build draws the same picture.
Image Splash()
{
    Image img(480, 300, Rgb{4, 6, 14});
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    auto blob = [&img](double cx, double cy, double radius, double r, double g, double b) {
        const int reach = static_cast<int>(radius * 2);
        for (int y = static_cast<int>(cy) - reach; y <= static_cast<int>(cy) + reach; ++y)
            for (int x = static_cast<int>(cx) - reach; x <= static_cast<int>(cx) + reach; ++x) {
                const double d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (radius * radius);
                const double a = std::exp(-d2 * 1.5);
                img.Glow(x, y, r * a, g * a, b * a);
            }
    };
    for (int i = 0; i < 22; ++i) {
        const double cx = next() % img.Width(), cy = next() % img.Height();
        const double size = 14 + next() % 14;
        blob(cx, cy, size * 1.6, 10, 120, 30);
        blob(cx + (next() % 9) - 4.0, cy + (next() % 9) - 4.0, size * 0.7, 20, 40, 200);
        if (i % 3 == 0)
            blob(cx + size, cy - size / 2, 3, 230, 40, 30);
    }
    Mark(img);
    return img;
}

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

bool Write(const char* path, const Image& img)
{
    const auto width = static_cast<uint32_t>(img.Width());
    const uint32_t stride = (width * 3 + 3) / 4 * 4;
    const uint32_t pixels = stride * static_cast<uint32_t>(img.Height());
    std::vector<unsigned char> out{'B', 'M'};
    Put32(out, 54 + pixels);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, width);
    Put32(out, static_cast<uint32_t>(img.Height())); // bottom-up
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, pixels);
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    for (int y = img.Height() - 1; y >= 0; --y) {
        for (int x = 0; x < img.Width(); ++x) {
            const Rgb p = img.At(x, y);
            out.insert(out.end(), {p.b, p.g, p.r});
        }
        out.resize(out.size() + (stride - width * 3), 0);
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: qz_program_bitmaps <file bar.bmp> <splash.bmp>...\n");
        return 2;
    }
    bool written = Write(argv[1], FileBar());
    const Image splash = Splash();
    for (int i = 2; i < argc; ++i)
        written = Write(argv[i], splash) && written;
    if (!written) {
        std::fprintf(stderr, "qz_program_bitmaps: cannot write the bitmaps\n");
        return 1;
    }
    return 0;
}
