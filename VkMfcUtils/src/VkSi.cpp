/*
 * Splits SI units into prefix and base unit and formats a value with as many decimals as its
 * resolution justifies. CFSi leaves time units to FormatTime; for other units it derives the
 * decimals and may move to a larger prefix through the table that the helpers share.
 */
#include "VkSi.h"

#include "VkTime.h"

#include <cmath>
#include <cstring>

namespace
{

// Position k holds the prefix of the exponent k - 9; 'a' marks an exponent without one.
constexpr char kPrefixes[] = "naauaamcd DhkaaMaaG";
constexpr int kPrefixCount = 19;

bool IsPrefixLetter(char c)
{
    return c != '\0' && c != 'a';
}

} // namespace

int IsSiPrefix(char prefix)
{
    if (prefix == '\0' || prefix == 'a' || prefix == ' ')
        return 0;
    const char* hit = static_cast<const char*>(std::memchr(kPrefixes, prefix, kPrefixCount));
    return hit ? static_cast<int>(hit - kPrefixes) - 9 : 0;
}

char SiGetPrefix(int exponent, int step)
{
    // For exponent 0 and step 3 the position is 12, which holds 'k'.
    long position = static_cast<long>(exponent) + step + 9;
    if (position < 0 || position >= kPrefixCount)
        return '\0';
    return kPrefixes[position];
}

BOOL IsSiUnit(const char* text, const char** unit, int* exponent)
{
    if (!text)
        return FALSE;
    int e = 0;
    const char* bare = text;
    // A single letter is never a prefix, so "m" is the metre while "mm" is exponent -3 with "m".
    // Both outputs are filled even when the result is FALSE.
    if (std::strlen(text) > 1 && IsSiPrefix(text[0]) != 0) {
        e = IsSiPrefix(text[0]);
        bare = text + 1;
    }
    if (unit)
        *unit = bare;
    if (exponent)
        *exponent = e;
    return std::strcmp(bare, "s") == 0 || std::strcmp(bare, "m") == 0 || std::strcmp(bare, "Hz") == 0;
}

CFSi::CFSi(double value, double resolution, const char* unit, char separator, int extraDigits)
{
    if (!unit)
        unit = "";
    if (GetTimeFormatA(unit) != vkTimeNone) {
        // A clock text ("4:30", "1,500") names its fields by their places; the unit would
        // misread it as a count of that unit.
        CString duration = FormatTime(value, unit);
        if (duration.FindOneOf(":,") >= 0)
            Format("%s", static_cast<const char*>(duration));
        else
            Format("%s%c%s", static_cast<const char*>(duration), separator, unit);
        return;
    }
    int digits = 1;
    // Resolution 0.01 gives 3 digits and 1000 gives -2. In the second case 25000 Hz is scaled once
    // to 25.0 kHz, as digits rises to 1.
    if (resolution != 0 && std::isfinite(resolution))
        digits = 1 - static_cast<int>(std::trunc(std::log10(std::fabs(resolution))));
    const char* bare = unit;
    int e = 0;
    BOOL si = IsSiUnit(unit, &bare, &e);
    if (si && digits < -1) {
        while (digits < -1 && IsPrefixLetter(SiGetPrefix(e, 3))) {
            value *= 0.001;
            digits += 3;
            e += 3;
        }
    }
    if (digits < 0)
        digits = 0;
    if (digits > 3)
        digits = 3;
    Format("%.*lf%c%c%s", digits + extraDigits, value, separator, SiGetPrefix(e, 0), bare);
}
