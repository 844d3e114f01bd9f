/*
 * Checks the scanf-style parser by its return value, by what it stores and by what it leaves
 * alone. The result counts stored conversions: 0 means the first one did not match, -1 that the
 * input ended before it or that an argument was null. Output variables are often preset to a
 * marker, so that a write after a failed match shows up. Scan takes its targets directly, while
 * ScanVa gets them through a va_list.
 */
#include "win32/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <string>

namespace
{

struct IntCase {
    const char* text;
    const char* format;
    int result;
    int value;
};

TEST(Scan, IntegersIntoInt)
{
    // With %i the prefix picks the base: "-017" is octal, -15, and "08" stops at the 8 and gives
    // 0. "4294967295" wraps to -1. "x" against "x%d" matches the literal and then runs out of
    // input, hence -1 and not 0.
    const IntCase cases[] = {
        {"42", "%d", 1, 42},  {"-17", "%i", 1, -17},     {"0x1F", "%i", 1, 31},  {"-017", "%i", 1, -15},
        {"08", "%i", 1, 0},   {"ff", "%x", 1, 255},      {"0XfF", "%X", 1, 255}, {"777", "%o", 1, 511},
        {"+5", "%u", 1, 5},   {"12345", "%3d", 1, 123},  {" \t\n7", "%d", 1, 7}, {"abc", "%d", 0, -99},
        {"", "%d", -1, -99},  {"   ", "%d", -1, -99},    {"-", "%d", 0, -99},    {"12abc", "%d", 1, 12},
        {"x5", "x%d", 1, 5},  {"x", "x%d", -1, -99},     {"y5", "x%d", 0, -99},  {"4294967295", "%d", 1, -1},
        {"%7", "%%%d", 1, 7}, {"  %  7", " %%%d", 1, 7}, {"a 5", "a%d", 1, 5},   {"a5", "a %d", 1, 5},
        {"0x", "%x", 1, 0},   {"9", "%o", 0, -99},
    };
    for (const IntCase& c : cases) {
        // Reset for every case: where nothing is converted, the value must still be -99.
        int v = -99;
        EXPECT_EQ(lw::Scan(c.text, c.format, &v), c.result) << c.text << " / " << c.format;
        EXPECT_EQ(v, c.value) << c.text << " / " << c.format;
    }
}

TEST(Scan, StopsAtTheFirstMismatch)
{
    int a = 0, b = 0, c = -1, d = -1;
    // The input ends after two numbers, so the result is 2 and c and d keep their -1.
    EXPECT_EQ(lw::Scan("2:30", "%d:%d:%d:%d", &a, &b, &c, &d), 2);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 30);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(lw::Scan("abc", "%d:%d", &a, &b), 0);
    EXPECT_EQ(lw::Scan("1 x 2", "%d %d", &a, &b), 1);
    EXPECT_EQ(lw::Scan("1,2", "%d;%d", &a, &b), 1);
    // A lone percent sign at the end of the format does not spoil the count.
    EXPECT_EQ(lw::Scan("1", "%d%", &a), 1);
    EXPECT_EQ(lw::Scan(nullptr, "%d", &a), -1);
    EXPECT_EQ(lw::Scan("1", nullptr), -1);
}

TEST(Scan, SizeLetters)
{
    short h = 0;
    signed char hh = 0;
    int32_t l = 0;
    int64_t i64 = 0, ll = 0, z = 0;
    unsigned short hu = 0;
    // The size letter decides how many bytes are written, so each target must have the matching
    // width. Values too big for it keep their low bits: 70000 becomes 4464 in a short, and -129
    // becomes 127 in a signed char.
    EXPECT_EQ(lw::Scan("70000 -129 -2147483648 -9223372036854775808 18446744073709551615 123 65535",
                       "%hd %hhd %ld %I64d %llu %Id %hu", &h, &hh, &l, &i64, &ll, &z, &hu),
              7);
    EXPECT_EQ(h, short(70000 - 65536));
    EXPECT_EQ(hh, 127);
    EXPECT_EQ(l, INT32_MIN);
    EXPECT_EQ(i64, INT64_MIN);
    EXPECT_EQ(uint64_t(ll), UINT64_MAX);
    EXPECT_EQ(z, 123);
    EXPECT_EQ(hu, 65535);
    int64_t x = 0;
    EXPECT_EQ(lw::Scan("0x123456789a", "%I64x", &x), 1);
    EXPECT_EQ(x, 0x123456789aLL);
}

TEST(Scan, FloatingPoint)
{
    float f = 0;
    double d = 0, e = 0, g = 0, lg = 0;
    EXPECT_EQ(lw::Scan(" 1.5", "%lf", &d), 1);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(lw::Scan("0.1 -2.5e3 1e-2 .5 0x1.8p1", "%f %le %lg %LG %la", &f, &d, &e, &g, &lg), 5);
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(d, -2500.0);
    EXPECT_EQ(e, 0.01);
    EXPECT_EQ(g, 0.5);
    EXPECT_EQ(lg, 3.0);
    EXPECT_EQ(lw::Scan("inf -Infinity nan", "%lf %lf %lf", &d, &e, &g), 3);
    EXPECT_TRUE(std::isinf(d) && d > 0);
    EXPECT_TRUE(std::isinf(e) && e < 0);
    EXPECT_TRUE(std::isnan(g));
    // Overflow gives infinity and underflow gives zero; both still count as conversions.
    EXPECT_EQ(lw::Scan("1e400 1e-400", "%lf %lf", &d, &e), 2);
    EXPECT_TRUE(std::isinf(d));
    EXPECT_EQ(e, 0.0);
    int rest = 0;
    // An e without exponent digits is not part of the number. It stays in the input, where the
    // comma of the format fails to match it, so the second number is not read.
    EXPECT_EQ(lw::Scan("3.25e,7", "%lf,%d", &d, &rest), 1);
    EXPECT_EQ(lw::Scan("3.25ex", "%lfex", &d), 1);
    EXPECT_EQ(d, 3.25);
    // The width counts the decimal point: "123." is used up by the first conversion and "456" is
    // left for the second.
    EXPECT_EQ(lw::Scan("123.456", "%4lf%d", &d, &rest), 2);
    EXPECT_EQ(d, 123.0);
    EXPECT_EQ(rest, 456);
    EXPECT_EQ(lw::Scan("+.e1", "%lf", &d), 0);
    // The comma is not taken as a decimal separator, so the number ends at 1.
    EXPECT_EQ(lw::Scan("1,5", "%lf", &d), 1);
    EXPECT_EQ(d, 1.0);
}

TEST(Scan, Strings)
{
    char a[16], b[16];
    EXPECT_EQ(lw::Scan("  hello world", "%s %s", a, b), 2);
    EXPECT_STREQ(a, "hello");
    EXPECT_STREQ(b, "world");
    EXPECT_EQ(lw::Scan("abcdef", "%3s%s", a, b), 2);
    EXPECT_STREQ(a, "abc");
    EXPECT_STREQ(b, "def");
    char c[4] = {'#', '#', '#', '#'};
    // %c does not skip blanks and writes no terminator: the space and then "xy" are stored, and
    // the last '#' survives.
    EXPECT_EQ(lw::Scan(" xyz", "%c%2c", c, c + 1), 2);
    EXPECT_EQ(std::string(c, 4), " xy#");
    EXPECT_EQ(lw::Scan("key=va lue;", "%[^=]=%[^;]", a, b), 2);
    EXPECT_STREQ(a, "key");
    EXPECT_STREQ(b, "va lue");
    int nine = 0;
    // A bracket right after the opening one and a dash right before the closing one stand for
    // themselves.
    EXPECT_EQ(lw::Scan("]a-b9", "%[]a-z-]%d", a, &nine), 2);
    EXPECT_STREQ(a, "]a-b");
    EXPECT_EQ(nine, 9);
    EXPECT_EQ(lw::Scan("123", "%[a-z]", a), 0);
    EXPECT_EQ(lw::Scan("skip 12", "%*s %d", &c), 1);
}

TEST(Scan, WideStrings)
{
    char16_t w[8], v[8];
    // The narrow input is read as UTF-8 and stored as UTF-16 with a terminator; %S means the same
    // as %ls here.
    EXPECT_EQ(lw::Scan("n\xC3\xA9 \xF0\x9F\x98\x80x", "%ls %S", w, v), 2);
    EXPECT_EQ(std::u16string(w), u"n\u00E9");
    EXPECT_EQ(std::u16string(v), u"\U0001F600x");
    // the width counts UTF-16 units and never splits a character
    EXPECT_EQ(lw::Scan("a\xF0\x9F\x98\x80", "%2ls%ls", w, v), 2);
    // After the a, one unit of the width is left, but the next character needs two. It goes whole
    // to the second conversion.
    EXPECT_EQ(std::u16string(w), u"a");
    EXPECT_EQ(std::u16string(v), u"\U0001F600");
    char16_t ch[2] = {u'#', u'#'};
    EXPECT_EQ(lw::Scan("\xE2\x82\xAC", "%lc", ch), 1);
    EXPECT_EQ(ch[0], u'\u20AC');
    EXPECT_EQ(ch[1], u'#');
    EXPECT_EQ(lw::Scan("ab\xC3\xA9;", "%l[^;]", w), 1);
    EXPECT_EQ(std::u16string(w), u"ab\u00E9");
    char n[8];
    // The h turns %S back into a narrow string.
    EXPECT_EQ(lw::Scan("x y", "%hS", n), 1);
    EXPECT_STREQ(n, "x");
}

TEST(Scan, CountPointerAndSuppression)
{
    int a = 0, n = -1, m = -1;
    short hn = -1;
    // %n stores the characters read so far, leading blanks included: 4 after "  12" and 8 after
    // "abc". Neither %n nor a suppressed %*s adds to the result.
    EXPECT_EQ(lw::Scan("  12 abc", "%d%n %*s%hn", &a, &n, &hn), 1);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(hn, 8);
    EXPECT_EQ(lw::Scan("7", "%*d%n", &m), 0);
    EXPECT_EQ(m, 1);
    void* p = nullptr;
    // %p reads hexadecimal digits without needing a 0x prefix.
    EXPECT_EQ(lw::Scan("000000000012FF7C", "%p", &p), 1);
    EXPECT_EQ(p, reinterpret_cast<void*>(0x12FF7C));
}

// Turns variable arguments into the va_list that ScanVa expects; va_end must run before the
// return.
int ScanThrough(const char* text, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int n = lw::ScanVa(text, format, ap);
    va_end(ap);
    return n;
}

TEST(Scan, VaListEntry)
{
    int a = 0;
    double d = 0;
    char s[8];
    EXPECT_EQ(ScanThrough("5 2.5 z", "%d %lf %s", &a, &d, s), 3);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(d, 2.5);
    EXPECT_STREQ(s, "z");
}

} // namespace
