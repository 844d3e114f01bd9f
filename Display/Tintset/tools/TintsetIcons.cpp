// Build tool: writes the icon files of the built-in LUT maps (16 x 16, 32 bits), drawn from their
// tables as the maps draw their own icons: all rows equal, pixel j is table entry 16 j.
//
//   tintset_icons <folder>    writes <folder>/grey-scale.ico and <folder>/false-color.ico

#include "../src/BuiltinLuts.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{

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

std::vector<unsigned char> IconFile(const lw::tintset::BuiltinLut& lut)
{
    // Blue, green, red per entry, as in the server's tables.
    unsigned char table[257][3];
    lw::tintset::InterpolateLutComponent(lut.blue, lut.blueCount, &table[0][0], 3);
    lw::tintset::InterpolateLutComponent(lut.green, lut.greenCount, &table[0][1], 3);
    lw::tintset::InterpolateLutComponent(lut.red, lut.redCount, &table[0][2], 3);

    constexpr int kSize = 16;
    constexpr uint32_t kColourBytes = kSize * kSize * 4;
    constexpr uint32_t kMaskBytes = kSize * 4; // 16 bits a row, rows padded to 4 bytes
    std::vector<unsigned char> out;
    // ICONDIR and its one ICONDIRENTRY.
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, 1);
    out.push_back(kSize);
    out.push_back(kSize);
    out.push_back(0); // colours: more than 256
    out.push_back(0);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 40 + kColourBytes + kMaskBytes);
    Put32(out, 6 + 16);
    // BITMAPINFOHEADER: the height counts the colour rows and the mask rows.
    Put32(out, 40);
    Put32(out, kSize);
    Put32(out, 2 * kSize);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
    Put32(out, kColourBytes + kMaskBytes);
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    // Colour rows bottom up (all equal), opaque.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const unsigned char* e = table[16 * x];
            out.insert(out.end(), {e[0], e[1], e[2], 0xFF});
        }
    out.insert(out.end(), kMaskBytes, 0);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tintset_icons <folder>\n");
        return 2;
    }
    for (const auto& lut : lw::tintset::kBuiltinLuts) {
        std::string path = std::string(argv[1]) + "/" + lut.name + ".ico";
        std::vector<unsigned char> bytes = IconFile(lut);
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file.flush()) {
            std::fprintf(stderr, "tintset_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
