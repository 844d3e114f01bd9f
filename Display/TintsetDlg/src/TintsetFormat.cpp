// The dialogs' string helpers, their recording and their drawn icons.

#include "TintsetFormat.h"

#include "VkRecording.h"

#include "gdi/icon.h"

#include <cstring>

namespace lw::tintsetdlg
{

void FormatBstrV(CBString& result, const char16_t* format, va_list args)
{
    // The caller starts and ends args, and must not read from it again after this call.
    result.FormatV(format, args);
}

bool RecordLine(const CBString& statement)
{
    return lw::RecordStatement(statement);
}

namespace
{

HICON IconFromPixels(const DWORD* pixels)
{
    // One bit per pixel, two bytes per row, with a set bit meaning transparent. For x = 10, y = 3
    // the byte is 3 * 2 + 1 = 7 and the bit 0x80 >> 2 = 0x20. CreateIcon copies both arrays, so
    // they may be local.
    BYTE andBits[16 * 2] = {};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if ((pixels[y * 16 + x] >> 24) == 0)
                andBits[y * 2 + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    return CreateIcon(nullptr, 16, 16, 1, 32, andBits, reinterpret_cast<const BYTE*>(pixels));
}

DWORD Opaque(COLORREF c)
{
    // A COLORREF keeps red in the lowest byte, the pixel keeps blue there: RGB(32, 32, 96),
    // 0x00602020, becomes 0xFF202060. The full alpha is what stops IconFromPixels from masking the
    // pixel out.
    return 0xFF000000u | (static_cast<DWORD>(GetRValue(c)) << 16) | (static_cast<DWORD>(GetGValue(c)) << 8) |
           GetBValue(c);
}

} // namespace

HICON MakePatternIcon(const char* const rows[16], COLORREF ink)
{
    // Zeroed, so whatever is not inked stays transparent. A row shorter than 16 characters simply
    // ends early, but all 16 row pointers must be valid.
    DWORD pixels[16 * 16] = {};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16 && rows[y][x]; ++x)
            if (rows[y][x] == '#')
                pixels[y * 16 + x] = Opaque(ink);
    return IconFromPixels(pixels);
}

HICON MakeSolidIcon(COLORREF colour)
{
    // Needs no clearing, as the loop writes every pixel.
    DWORD pixels[16 * 16];
    for (DWORD& p : pixels)
        p = Opaque(colour);
    return IconFromPixels(pixels);
}

// The visibility buttons' eyes (icons 147 and 144 of the template's design).
const char* const kEyeClosedPattern[16] = {
    "................", "................", "................", "................",
    "................", "................", ".#............#.", "..##........##..",
    "....########....", "...#..#..#..#...", "..#...#..#...#..", "................",
    "................", "................", "................", "................"};
const char* const kEyeOpenPattern[16] = {
    "................", "................", "................", ".....######.....",
    "...##......##...", "..#....##....#..", ".#....####....#.", "#....######....#",
    "#....######....#", ".#....####....#.", "..#....##....#..", "...##......##...",
    ".....######.....", "................", "................", "................"};

} // namespace lw::tintsetdlg
