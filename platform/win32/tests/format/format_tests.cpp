/*
 * Checks printf-style formatting that follows Windows conventions, in narrow UTF-8 and in UTF-16.
 * Where the conventions agree with the C library, its own output for the same format and value is
 * the expected result; elsewhere the expected text is written out. Formatting is reached in two
 * ways: through a va_list, whose argument types follow from the format alone, and through typed
 * arguments that know their own type. The last tests cover the bounded buffer functions, with
 * their return values and their rules for the final NUL.
 */
#include "win32/format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

namespace
{

// Takes the va_list path. The format alone decides how each argument is read, so callers must pass
// just the types that it names.
std::string Va(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string out;
    lw::FormatVa(out, format, ap);
    va_end(ap);
    return out;
}

std::u16string VaW(const char16_t* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::u16string out;
    lw::FormatVa(out, format, ap);
    va_end(ap);
    return out;
}

// Same as VaW but with the flag that makes %ms and %bs string conversions. Without it they print
// as plain "ms" and "bs".
std::u16string VaScript(const char16_t* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::u16string out;
    lw::FormatVa(out, format, ap, lw::kFormatScriptStrings);
    va_end(ap);
    return out;
}

// What the C library itself prints for a standard format.
std::string CLib(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    char buf[1024];
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    // A result that failed or was cut to the buffer would be a wrong reference, so it is reported
    // here and not as a formatter mismatch.
    EXPECT_GE(n, 0);
    EXPECT_LT(n, int(sizeof buf));
    return std::string(buf, size_t(n));
}

std::u16string W(const std::string& s)
{
    return lw::Utf8ToUtf16(s.c_str(), s.size());
}

TEST(Format, IntegersMatchTheCLibrary)
{
    const char* flags[] = {"", "-", "+", " ", "#", "0", "-+", "+0", " 0", "#0", "-#0", "+ "};
    const char* widths[] = {"", "1", "8"};
    const char* precisions[] = {"", ".", ".0", ".3", ".10"};
    const char convs[] = {'d', 'i', 'u', 'o', 'x', 'X'};
    const int values[] = {0, 1, -1, 42, 255, INT_MAX, INT_MIN};
    for (const char* fl : flags)
        for (const char* w : widths)
            for (const char* p : precisions)
                for (char c : convs) {
                    // Builds formats such as "[%-8.3d]". The brackets make padding on either side
                    // visible when a comparison fails.
                    const std::string f = std::string("[%") + fl + w + p + c + "]";
                    const std::u16string fw = W(f);
                    for (int v : values) {
                        const std::string expected = CLib(f.c_str(), v);
                        // Each combination goes through the va_list, typed and wide routes, which
                        // must agree. ASSERT ends the test at the first mismatch, where thousands
                        // could follow from one mistake.
                        ASSERT_EQ(Va(f.c_str(), v), expected) << f << " " << v;
                        ASSERT_EQ(lw::Format(f.c_str(), v), expected) << f << " " << v;
                        ASSERT_EQ(lw::FormatW(fw.c_str(), v), W(expected)) << f << " " << v;
                    }
                }
}

TEST(Format, SixtyFourBitIntegersMatchTheCLibrary)
{
    const char* specs[] = {"d", "+d", "020d", "-20d", ".25d", "u", "x", "#x", "#o", "X"};
    const long long values[] = {0, -1, LLONG_MIN, LLONG_MAX, 1LL << 40, -(1LL << 33) + 7};
    for (const char* sp : specs)
        for (const char* size : {"I64", "ll", "j", "z", "t", "I"})
            for (long long v : values) {
                // The size goes just before the conversion letter. For "020d" and "I64", f becomes
                // "%020I64d", while c loses its leading "ll" and gets it back as "%020lld", the C
                // library's spelling of the same conversion.
                std::string c = std::string("%ll") + sp;
                std::string f = std::string("%") + sp;
                f.insert(f.size() - 1, size);
                c.erase(c.find("ll"), 2);
                c.insert(c.size() - 1, "ll");
                const std::string expected = CLib(c.c_str(), v);
                EXPECT_EQ(Va(f.c_str(), v), expected) << f;
                EXPECT_EQ(lw::Format(f.c_str(), v), expected) << f;
            }
}

TEST(Format, FloatingPointMatchesTheCLibrary)
{
    const char* formats[] = {"%e",    "%f",        "%g",       "%E",      "%G",    "%a",    "%A",
                             "%.0f",  "%#.0f",     "%.0e",     "%#.0e",   "%#g",   "%.0g",  "%#.0g",
                             "%+.3e", "% 10.4f",   "%-12.2e|", "%012.3f", "%.17g", "%.20f", "%10.3a",
                             "%.0a",  "%+#014.5G", "%-+8.1f|", "%.1f",    "%.2f",  "%.3g",  "%08.2f",
                             "%+g",   "% e",       "%010e",    "%#a"};
    // Includes signed zero, infinities, NaN, subnormals such as 5e-324, and rounding cases. 2.5 is
    // an exact tie and prints as 2 with "%.0f"; 2.675 is stored slightly below its decimal value,
    // so "%.2f" gives 2.67.
    const double values[] = {
        0.1,  1e300, -0.0,   0.0,         INFINITY,    -INFINITY, NAN,      0.5,    1.5,
        2.5,  0.125, 1e-310, 123456789.0, 9.9999999e9, DBL_MAX,   DBL_MIN,  1.0,    -1.0,
        0.05, 0.015, 2.675,  1e21,        999999.5,    1e-5,      -123.456, 5e-324, 0.3333333333333333};
    for (const char* f : formats) {
        const std::u16string fw = W(f);
        for (double v : values) {
            const std::string expected = CLib(f, v);
            EXPECT_EQ(Va(f, v), expected) << f << " " << v;
            EXPECT_EQ(lw::Format(f, v), expected) << f << " " << v;
            EXPECT_EQ(lw::FormatW(fw.c_str(), v), W(expected)) << f << " " << v;
        }
    }
}

TEST(Format, FloatingPointSweepMatchesTheCLibrary)
{
    const char* formats[] = {"%.0f", "%.1f", "%.3f",  "%f",    "%.10f",    "%.0e",    "%.3e", "%.17e",
                             "%.1g", "%g",   "%.10g", "%.17g", "%+012.4E", "%-9.2G|", "% .5a"};
    // A fixed non-zero start gives the same values on each run. Zero would not do, because the
    // shifts and XORs below would keep it at zero.
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 1500; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double v;
        // Every third value takes the raw 64 bits as a double, so very large, tiny and non-finite
        // values can occur. The others divide a whole number from -1000000 to 1000000 by 1 to
        // 1000; 1/4, for example, is a tie for "%.1f".
        if (i % 3 == 0) {
            std::memcpy(&v, &state, sizeof v);
        } else {
            // values of everyday size, many of them near a rounding boundary
            v = double(int64_t(state % 2000001) - 1000000) / double(1 + (state >> 40) % 1000);
        }
        for (const char* f : formats) {
            const std::string expected = CLib(f, v);
            ASSERT_EQ(lw::Format(f, v), expected) << f << " " << v;
        }
    }
}

TEST(Format, HugeFixedPrintsEveryDigit)
{
    const std::string s = lw::Format("%f", 1e300);
    // 1e300 has 301 digits before the point, then come the point and 6 decimals. A fixed buffer of
    // ordinary size would cut such results.
    ASSERT_EQ(s.size(), 301u + 1 + 6);
    EXPECT_EQ(s.substr(0, 4), "1000");
    EXPECT_EQ(s.substr(301), ".000000");
    EXPECT_EQ(Va("%.600f", 1e300).size(), 301u + 1 + 600);
    EXPECT_EQ(lw::FormatW(u"%.600f", 1e-300).size(), 2u + 600);
}

TEST(Format, DecimalPointIsAlwaysAFullStop)
{
    locale_t comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", locale_t(nullptr));
    if (!comma)
        comma = newlocale(LC_NUMERIC_MASK, "fr_FR.UTF-8", locale_t(nullptr));
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    // uselocale changes the locale of this thread only. The old one is put back before the new one
    // is freed, because a locale in use must not be freed, and before the checks run.
    const locale_t old = uselocale(comma);
    const std::string narrow = lw::Format("%.2f %g %e", 1.5, 0.25, 2.0);
    const std::u16string wide = lw::FormatW(u"%.1f", 3.25);
    double scanned = 0;
    const int n = lw::Scan("7.5", "%lf", &scanned);
    uselocale(old);
    freelocale(comma);
    EXPECT_EQ(narrow, "1.50 0.25 2.000000e+00");
    // 3.25 is exactly halfway between 3.2 and 3.3, and the tie goes to the even digit.
    EXPECT_EQ(wide, u"3.2");
    EXPECT_EQ(n, 1);
    EXPECT_EQ(scanned, 7.5);
}

// Windows-specific behaviour on the va_list path, narrow formats.
TEST(Format, WindowsConventionsNarrow)
{
    const char16_t* wide = u"w\u00E9\u20AC\U0001F600";
    const char* wideUtf8 = "w\u00E9\u20AC\U0001F600";
    EXPECT_EQ(Va("%I64d", INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(Va("%I64u", UINT64_MAX), "18446744073709551615");
    EXPECT_EQ(Va("%I64X|%s", int64_t(0xABCDEF0123), "next"), "ABCDEF0123|next");
    EXPECT_EQ(Va("%I32d", -7), "-7");
    // A plain "l" means 32 bits, as long has on Windows, so -1 prints as ffffffff and not as 16
    // digits.
    EXPECT_EQ(Va("%lx %lu %ld", -1, -1, -1), "ffffffff 4294967295 -1");
    EXPECT_EQ(Va("%hd %hu %hhd %hhu", 65535, -1, 255, -1), "-1 65535 -1 255");
    EXPECT_EQ(Va("%Ix %s", ~uintptr_t(0), "x"), "ffffffffffffffff x");
    // "L" reads an ordinary double, since long double is no wider on Windows. The "N" and "F"
    // prefixes have no effect.
    EXPECT_EQ(Va("%Lf %Nd %Fd", 1.5, 3, 4), "1.500000 3 4");
    EXPECT_EQ(Va("%s|%hs", "n\u00E9", "h"), "n\u00E9|h");
    EXPECT_EQ(Va("%S|%ls|%ws", wide, wide, wide), std::string(wideUtf8) + "|" + wideUtf8 + "|" + wideUtf8);
    EXPECT_EQ(Va("%hS", "narrow"), "narrow");
    EXPECT_EQ(Va("%c%lc%C%wc%hC", 'a', u'\u00E9', u'\u20AC', u'z', 'b'), "a\u00E9\u20ACzb");
    // A null string prints as "(null)", and the precision cuts that text like any other: 3 leaves
    // "(nu".
    EXPECT_EQ(Va("%s %S %.3s", nullptr, nullptr, nullptr), "(null) (null) (nu");
    // Pointers print as 16 upper-case digits without a prefix, and null is no exception.
    EXPECT_EQ(Va("%p", reinterpret_cast<void*>(0x12FF7C)), "000000000012FF7C");
    EXPECT_EQ(Va("%p", nullptr), "0000000000000000");
    EXPECT_EQ(Va("[%-18p]", reinterpret_cast<void*>(0xAB)), "[00000000000000AB  ]");
    EXPECT_EQ(Va("%5s|%-5s|%05s", "ab", "ab", "ab"), "   ab|ab   |000ab");
    EXPECT_EQ(Va("%3c|%-3c", 'x', 'y'), "  x|y  ");
    // An unknown conversion prints its letter without the percent sign and takes no argument, so
    // the 5 still reaches %d.
    EXPECT_EQ(Va("%k%d%y", 5), "k5y");
    EXPECT_EQ(Va("100%%"), "100%");
    // A format that ends inside a conversion prints nothing for the unfinished part.
    EXPECT_EQ(Va("abc%"), "abc");
    EXPECT_EQ(Va("abc%-08.3l"), "abc");
    // A negative width given through * means left alignment with its absolute value, so -4 pads 9
    // on the right. On the next line a negative precision counts as none given, which leaves six
    // decimals for %f.
    EXPECT_EQ(Va("%*d|%-*d|%*d", 4, 7, 3, 8, -4, 9), "   7|8  |9   ");
    EXPECT_EQ(Va("%.*d|%.*f", -1, 5, -3, 0.5), "5|0.500000");
    EXPECT_EQ(Va("%ms", "x"), "ms");
    // precision counts bytes and keeps UTF-8 sequences whole
    EXPECT_EQ(Va("%.2s|%.3s|%.1s", "a\u00E9", "a\u00E9", "\u20AC"), "a|a\u00E9|");
    // For wide arguments the precision still counts UTF-8 output bytes. The first two characters
    // take 1 + 2 = 3 bytes and the third needs 3 more, so limits of 4 and 5 both stop after the
    // second.
    EXPECT_EQ(Va("%.4ls|%.5ls", wide, wide), "w\u00E9|w\u00E9");
    EXPECT_EQ(Va("%.3s", "abcdef"), "abc");
}

TEST(Format, WindowsConventionsWide)
{
    EXPECT_EQ(VaW(u"%s|%ls|%ws", u"a\u00E9", u"b", u"c"), u"a\u00E9|b|c");
    // In a wide format %S and %hs take narrow UTF-8 text, the reverse of what %S means in a narrow
    // format.
    EXPECT_EQ(VaW(u"%S|%hs", "n\u00E9\U0001F600", "h"), u"n\u00E9\U0001F600|h");
    EXPECT_EQ(VaW(u"%lS", u"wide"), u"wide");
    EXPECT_EQ(VaW(u"%c%C%hc%lc", u'\u20AC', 'a', 'b', u'z'), u"\u20ACabz");
    EXPECT_EQ(VaW(u"%s|%S", nullptr, nullptr), u"(null)|(null)");
    EXPECT_EQ(VaW(u"%I64d %d %p", INT64_MIN, 3, nullptr), u"-9223372036854775808 3 0000000000000000");
    // The emoji is a surrogate pair of 2 units. A precision of 1 cannot hold it and gives nothing
    // rather than half a pair; 2 gives the whole character.
    EXPECT_EQ(VaW(u"%.1S|%.2S", "\U0001F600", "\U0001F600"), u"|\U0001F600");
    EXPECT_EQ(VaW(u"%.1s|%.2s", u"\U0001F600", u"\U0001F600"), u"|\U0001F600");
    EXPECT_EQ(VaW(u"%6s|%-4S|", u"ab", "cd"), u"    ab|cd  |");
    EXPECT_EQ(VaW(u"%q%%"), u"q%");
    EXPECT_EQ(VaW(u"%ms|%bs", u"m", u"b"), u"ms|bs");
}

TEST(Format, ScriptStrings)
{
    EXPECT_EQ(VaScript(u"%ms|%MS|%bs|%BS", u"a\u00E9", u"b", u"c", nullptr), u"a\u00E9|b|c|(null)");
    EXPECT_EQ(VaScript(u"%-4ms|%.2bs|%d", u"x", u"wxyz", 5), u"x   |wx|5");
    // "m" is special only in front of a string conversion; before "o" it remains an unknown
    // letter, even with the flag set.
    EXPECT_EQ(VaScript(u"%mo", 8), u"mo");
    const lw::FormatArg args[] = {u"s\u00E9", 7};
    std::u16string out;
    // The return value counts UTF-16 units: s, the accented letter, the equals sign and 7 make 4.
    EXPECT_EQ(lw::FormatArgs(out, u"%ms=%d", args, 2, lw::kFormatScriptStrings), 4);
    EXPECT_EQ(out, u"s\u00E9=7");
}

TEST(Format, CountStoresUnitsWrittenSoFar)
{
    int n = -1;
    short h = -1;
    int64_t big = -1;
    // Narrow counts are in bytes: "ab" gives 2, "cd" brings it to 4, and "e" with a two-byte
    // letter brings it to 7. In the wide call below, the letter is 1 unit and the emoji 2, so the
    // count is 3.
    EXPECT_EQ(Va("ab%ncd%hne\u00E9%I64n!", &n, &h, &big), "abcde\u00E9!");
    EXPECT_EQ(n, 2);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(big, 7);
    int w = -1;
    EXPECT_EQ(VaW(u"\u00E9\U0001F600%n.", &w), u"\u00E9\U0001F600.");
    EXPECT_EQ(w, 3);
    int typed = -1;
    EXPECT_EQ(lw::Format("%d%n|%s", 123, &typed, "x"), "123|x");
    EXPECT_EQ(typed, 3);
}

// %n writes exactly the bytes its size names ("l" is 32-bit, as %ld is); the bytes around the target
// keep their guard value.
TEST(Format, CountWritesOnlyTheSizeItsModifierNames)
{
    // The second pointer matters only for the last case, where a 2-byte store is followed by
    // another %n. That shows that the first one does not disturb the next argument.
    const struct {
        const char* format;
        size_t bytes;
    } cases[] = {
        {"abcde%hhn", 1},
        {"abcde%hn", 2},
        {"abcde%n", 4},
        {"abcde%ln", 4},
        {"abcde%I32n", 4},
        {"abcde%lln", 8},
        {"abcde%I64n", 8},
        {"abcde%zn", 8},
        {"abcde%jn", 8},
        {"abcde%tn", 8},
        {"abcde%In", sizeof(void*)},
        {"abcde%Ln", 4},
        {"abcde%wn", 4},
        {"abcde%hn%n", 2},
    };
    for (const auto& c : cases) {
        for (bool typed : {false, true}) {
            // The target is the middle 8 of 24 bytes, which leaves 8 guard bytes on each side. The
            // alignment lets even an 8-byte store go to an aligned address.
            alignas(8) unsigned char area[24];
            std::memset(area, 0xA5, sizeof area);
            unsigned char* target = area + 8;
            int second = -1;
            std::string out;
            if (typed)
                out = lw::Format(c.format, static_cast<void*>(target), &second);
            else
                out = Va(c.format, target, &second);
            EXPECT_EQ(out, "abcde") << c.format;
            // Starting from zero and copying only the named bytes gives the stored number on a
            // little-endian machine, whatever its size.
            uint64_t stored = 0;
            std::memcpy(&stored, target, c.bytes);
            EXPECT_EQ(stored, 5u) << c.format << (typed ? " typed" : "");
            for (size_t k = 0; k < sizeof area; ++k)
                if (k < 8 || k >= 8 + c.bytes)
                    EXPECT_EQ(area[k], 0xA5) << c.format << (typed ? " typed" : "") << " byte " << k;
        }
    }
}

TEST(Format, WidthOrPrecisionAboveTheLimitFails)
{
    std::string out = "old";
    const lw::FormatArg args[] = {1, 20000000};
    // The limit is 10000000: one more fails with -1 and leaves the output empty, so neither the
    // old text nor the "x" already formatted remains.
    EXPECT_EQ(lw::FormatArgs(out, "x%10000001d", args, 1), -1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(lw::FormatArgs(out, "x%.10000001f", args, 1), -1);
    // This number does not fit in 64 bits, so it must be refused while its digits are being read
    // and not wrap round to a small width.
    EXPECT_EQ(lw::FormatArgs(out, "x%99999999999999999999d", args, 1), -1);
    // Starting at args + 1 makes 20000000 the width. The limit holds for widths and precisions
    // passed as arguments too, and for the absolute value of a negative width.
    EXPECT_EQ(lw::FormatArgs(out, "x%*d", args + 1, 1), -1);
    EXPECT_EQ(Va("x%*s", -20000000, "a"), "");
    EXPECT_EQ(Va("%.*s", 20000000, "a"), "");
    // The limit itself is still accepted and gives 9999999 spaces and the digit 1.
    EXPECT_EQ(lw::FormatArgs(out, "%10000000d", args, 1), 10000000);
    EXPECT_EQ(out.back(), '1');
    std::u16string wout;
    EXPECT_EQ(lw::FormatArgs(wout, u"%.10000001d", args, 1), -1);
    EXPECT_EQ(lw::FormatArgs(out, nullptr, args, 1), -1);
}

struct Name {
    std::string text;
    // Lets an object of this type be passed where a string argument is expected. The pointer is
    // good only while the object lives and its text is unchanged.
    operator const char*() const { return text.c_str(); }
};

struct WideName {
    std::u16string text;
    operator const char16_t*() const { return text.c_str(); }
};

enum class Colour { Red = 2 };

TEST(Format, TypedArguments)
{
    const Name name{"m\u00E9"};
    const WideName wname{u"w\u00E9"};
    EXPECT_EQ(lw::Format("[%s] [%5s]", name, name), "[m\u00E9] [  m\u00E9]");
    EXPECT_EQ(lw::FormatW(u"[%s] [%S]", wname, name), u"[w\u00E9] [m\u00E9]");
    // arguments that are missing count as 0 or null; the list is never overrun
    EXPECT_EQ(lw::Format("%d %s %.1f %p %x|", 1), "1 (null) 0.0 0000000000000000 0|");
    // The only argument is used up as the width, so the value counts as 0 and is padded to 3
    // columns.
    EXPECT_EQ(lw::Format("%*d|", 3), "  0|");
    // the value is cut to the conversion's width as C would
    EXPECT_EQ(lw::Format("%d %x %u", 0x1FFFFFFFFLL, int64_t(-1), int64_t(-1)), "-1 ffffffff 4294967295");
    // Sizes cut the value as C would: 70000 - 65536 = 4464 for %hd, and the low 8 bits of 511 are
    // 255.
    EXPECT_EQ(lw::Format("%I64x %lld %hd %hhu", int64_t(-1), 5000000000LL, 70000, 511),
              "ffffffffffffffff 5000000000 4464 255");
    // A floating-point argument under an integer conversion is converted toward zero, and an
    // integer under %f or %g becomes a double. On the va_list path such a mismatch could not be
    // detected.
    EXPECT_EQ(lw::Format("%d %d %u", -3.9, 2.99, 3e9), "-3 2 3000000000");
    EXPECT_EQ(lw::Format("%.1f %g %e", 3, 7u, int64_t(-2)), "3.0 7 -2.000000e+00");
    // The argument's own type decides how a string is read, so narrow text under %ls and wide text
    // under %s both come out right. Numbers under %s print as numbers.
    EXPECT_EQ(lw::Format("%ls|%s|%S", "narrow", u"wid\u00E9", "n"), "narrow|wid\u00E9|n");
    EXPECT_EQ(lw::FormatW(u"%hs|%S|%s", u"w", u"v", "n\u00E9"), u"w|v|n\u00E9");
    EXPECT_EQ(lw::Format("%s %s %s %s", 5, -7LL, 2.5, true), "5 -7 2.5 1");
    EXPECT_EQ(lw::Format("%p %p", reinterpret_cast<void*>(0x1234), nullptr),
              "0000000000001234 0000000000000000");
    // A string given to %c supplies its first character.
    EXPECT_EQ(lw::Format("%c%lc%C|%c", 'A', u'\u00E9', u'\u20AC', "xy"), "A\u00E9\u20AC|x");
    EXPECT_EQ(lw::Format("%d %u", Colour::Red, static_cast<unsigned char>(200)), "2 200");
    EXPECT_EQ(lw::Format("%s%s", static_cast<const char*>(nullptr), static_cast<const char16_t*>(nullptr)),
              "(null)(null)");
    const int64_t big = int64_t(1) << 40;
    EXPECT_EQ(lw::Format("%I64d %s", big, "x"), "1099511627776 x");
    EXPECT_EQ(Va("%I64d %s", big, "x"), "1099511627776 x");
    EXPECT_EQ(lw::Format("%lld %s", big, "y"), "1099511627776 y");
    EXPECT_EQ(Va("%lld %s", big, "y"), "1099511627776 y");
}

TEST(Format, OutputMayAliasAnArgument)
{
    std::string s = "abc";
    const lw::FormatArg args[] = {s.c_str(), s.c_str()};
    // The arguments point into the string that receives the result. The 48 characters (8 plus 40
    // digits) are far more than it held, so writing into it directly could overwrite or free the
    // text still to be read.
    EXPECT_EQ(lw::FormatArgs(s, "%s-%s-0123456789012345678901234567890123456789", args, 2), 48);
    EXPECT_EQ(s, "abc-abc-0123456789012345678901234567890123456789");
}

TEST(Format, BoundedNarrowBuffer)
{
    char buf[12];
    auto fill = [&] { std::fill(std::begin(buf), std::end(buf), '#'); };
    fill();
    EXPECT_EQ(_snprintf(buf, 8, "%s", "abc"), 3);
    EXPECT_STREQ(buf, "abc");
    fill();
    // Exactly 8 characters fit without a final NUL, so the count is returned and buf[8] keeps its
    // filler. Only shorter results are terminated.
    EXPECT_EQ(_snprintf(buf, 8, "%s", "abcdefgh"), 8);
    EXPECT_EQ(std::string(buf, 9), "abcdefgh#");
    fill();
    // Text that is too long still fills the 8 places but returns -1, again without a NUL.
    EXPECT_EQ(_snprintf(buf, 8, "%d%s", 12, "cdefghij"), -1);
    EXPECT_EQ(std::string(buf, 9), "12cdefgh#");
    fill();
    // With size 0 nothing is written. Any text is too long and gives -1, while an empty result
    // fits and gives 0.
    EXPECT_EQ(_snprintf(buf, 0, "x"), -1);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(_snprintf(buf, 0, ""), 0);
    std::strcpy(buf, "#####");
    // The buffer is source and target at once, so its old text must be read before it is
    // overwritten.
    EXPECT_EQ(_snprintf(buf, sizeof buf, "%s|%s", "ab", buf), 8);
    EXPECT_STREQ(buf, "ab|#####");
    EXPECT_EQ(_snprintf(buf, sizeof buf, "%10000001d", 1), -1);
    // INT64_MIN takes 20 characters with its sign, and "-x" adds 2.
    EXPECT_EQ(_scprintf("%I64d-%s", INT64_MIN, "x"), 22);
    EXPECT_EQ(_scprintf("%.600f", 1.0), 602);
}

TEST(Format, BoundedWideBuffer)
{
    char16_t buf[8];
    std::fill(std::begin(buf), std::end(buf), u'#');
    EXPECT_EQ(_snwprintf(buf, 4, u"%s", u"ab"), 2);
    EXPECT_EQ(std::u16string(buf), u"ab");
    std::fill(std::begin(buf), std::end(buf), u'#');
    // The same rules as for narrow text, with the size counted in UTF-16 units: 4 units fill the
    // buffer without a NUL.
    EXPECT_EQ(_snwprintf(buf, 4, u"%S%d", "ab", 12), 4);
    EXPECT_EQ(std::u16string(buf, 5), u"ab12#");
    std::fill(std::begin(buf), std::end(buf), u'#');
    EXPECT_EQ(_snwprintf(buf, 4, u"%d", 123456), -1);
    EXPECT_EQ(std::u16string(buf, 5), u"1234#");
    // The function under test takes a va_list, which only a variadic wrapper can supply.
    auto length = [](const char16_t* f, ...) {
        va_list ap;
        va_start(ap, f);
        const int n = _vscwprintf(f, ap);
        va_end(ap);
        return n;
    };
    // The emoji counts as 2 units, the bar as 1 and "ab" as 2.
    EXPECT_EQ(length(u"%S|%s", "\U0001F600", u"ab"), 5);
}

TEST(Format, WsprintfStopsAt1024Characters)
{
    std::vector<char> buf(2000, '#');
    const std::string text(1500, 'x');
    // The 1500 characters are cut to 1024 and a NUL follows at index 1024, so index 1025 is the
    // first byte that must keep its filler. Unlike _snprintf, the cut result is terminated and its
    // length returned.
    EXPECT_EQ(wsprintfA(buf.data(), "%s", text.c_str()), 1024);
    EXPECT_EQ(std::string(buf.data()), text.substr(0, 1024));
    EXPECT_EQ(buf[1025], '#');
    EXPECT_EQ(wsprintfA(buf.data(), "%d-%s", 5, "x"), 3);
    EXPECT_STREQ(buf.data(), "5-x");
}

} // namespace
