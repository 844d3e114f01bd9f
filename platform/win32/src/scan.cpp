// The scanner: sscanf over UTF-8 text with the run-time library's size letters. Numbers are read
// without the locale, so "." is always the decimal point.

#include "utf.h"
#include "win32/format.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

namespace lw
{
namespace
{

// This is the limit for a conversion without a width. The scanning loops still end there, because
// the terminating NUL is neither a digit nor a letter and the text loops test for it.
constexpr size_t kUnlimited = size_t(-1);

bool IsSpace(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Letters count as hex digits whatever the radix. Any other byte gives 99, above every radix used
// here, so callers need only the one test against their radix, and a NUL ends their loops.
int DigitValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Setting bit 0x20 folds upper case to lower, so "F" (0x46) becomes "f" (0x66) and yields 15.
    // Decimal digits have already returned.
    c |= 0x20;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 99;
}

// Only the input is folded, so word must be given in lower-case letters. A NUL in the input
// becomes a blank here and matches no letter, which stops the comparison at the end of the text.
bool StartsWithNoCase(const unsigned char* p, size_t limit, const char* word)
{
    size_t i = 0;
    for (; word[i]; ++i)
        if (i >= limit || (p[i] | 0x20) != static_cast<unsigned char>(word[i]))
            return false;
    return true;
}

// Reads an integer from at most limit bytes; radix 0 takes a 0x prefix as hex and a leading 0 as
// octal. Returns the bytes taken, 0 when no digit matched. Values wrap modulo 2^64.
size_t ScanInteger(const unsigned char* p, size_t limit, int radix, uint64_t& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < limit && (p[i] == '+' || p[i] == '-')) {
        negative = p[i] == '-';
        ++i;
    }
    if (radix == 0 || radix == 16) {
        // The prefix is taken only when a hex digit follows within the limit. "0xg" therefore
        // reads as 0 and leaves "xg" in the input, and "0x1F" with a width of 2 also reads only
        // the "0".
        if (i + 2 < limit && p[i] == '0' && (p[i + 1] | 0x20) == 'x' && DigitValue(p[i + 2]) < 16) {
            i += 2;
            radix = 16;
        } else if (radix == 0) {
            // The leading 0 is not skipped, since it is an octal digit itself. "0" alone thus
            // gives 0 with one byte taken, and "010" gives 8.
            radix = i < limit && p[i] == '0' ? 8 : 10;
        }
    }
    const size_t first = i;
    uint64_t v = 0;
    for (int d; i < limit && (d = DigitValue(p[i])) < radix; ++i)
        v = v * uint64_t(radix) + uint64_t(d);
    // A lone sign counts as no number. The caller's value stays untouched and the sign is not
    // consumed.
    if (i == first)
        return 0;
    // Unsigned negation wraps, so "-1" becomes 2^64 - 1. StoreInteger then keeps the low bits,
    // which read back as -1 at each size.
    value = negative ? 0 - v : v;
    return i;
}

size_t SkipDigits(const unsigned char* p, size_t i, size_t limit, int radix)
{
    while (i < limit && DigitValue(p[i]) < radix)
        ++i;
    return i;
}

// The length of the longest floating-point number at p within limit bytes, 0 when there is none.
size_t FloatToken(const unsigned char* p, size_t limit, bool& hex)
{
    size_t i = 0;
    hex = false;
    if (i < limit && (p[i] == '+' || p[i] == '-'))
        ++i;
    // The long spelling must fit as a whole: "infinit" gives 3 and leaves "init" unread.
    if (StartsWithNoCase(p + i, limit - i, "inf"))
        return i + (StartsWithNoCase(p + i, limit - i, "infinity") ? 8 : 3);
    if (StartsWithNoCase(p + i, limit - i, "nan")) {
        i += 3;
        // The bracketed part belongs to the number only when its ")" is found within the limit.
        // Otherwise i stays just after "nan" and the "(" is left for the rest of the format.
        if (i < limit && p[i] == '(') {
            size_t j = i + 1;
            while (j < limit &&
                   (DigitValue(p[j]) < 10 || ((p[j] | 0x20) >= 'a' && (p[j] | 0x20) <= 'z') || p[j] == '_'))
                ++j;
            if (j < limit && p[j] == ')')
                i = j + 1;
        }
        return i;
    }
    int radix = 10;
    if (i + 1 < limit && p[i] == '0' && (p[i + 1] | 0x20) == 'x') {
        const size_t m = i + 2;
        // The prefix needs a hex digit directly after it or after a point, as in "0x8" or "0x.8".
        // Without one the radix stays 10 and only the "0" is taken.
        if ((m < limit && DigitValue(p[m]) < 16) ||
            (m + 1 < limit && p[m] == '.' && DigitValue(p[m + 1]) < 16)) {
            hex = true;
            radix = 16;
            i = m;
        }
    }
    const size_t intStart = i;
    i = SkipDigits(p, i, limit, radix);
    bool digits = i > intStart;
    if (i < limit && p[i] == '.') {
        const size_t fracStart = i + 1;
        const size_t fracEnd = SkipDigits(p, fracStart, limit, radix);
        // A point needs a digit on at least one side: "5." and ".5" are taken whole, while "."
        // alone is no number.
        if (digits || fracEnd > fracStart) {
            digits = true;
            i = fracEnd;
        }
    }
    if (!digits)
        return 0;
    // Hex numbers mark the exponent with "p", because "e" is one of their digits. The exponent's
    // own digits are decimal in both forms.
    if (i < limit && (p[i] | 0x20) == (hex ? 'p' : 'e')) {
        size_t j = i + 1;
        if (j < limit && (p[j] == '+' || p[j] == '-'))
            ++j;
        const size_t expEnd = SkipDigits(p, j, limit, 10);
        // An exponent without digits is given back, so "1e+" has length 1 and the scan goes on at
        // "e+".
        if (expEnd > j)
            i = expEnd;
    }
    return i;
}

// Expects exactly the token and the hex flag that FloatToken found, so n is at least 1.
// std::from_chars ignores the locale but accepts neither a leading "+" nor a "0x" prefix, so both
// are stepped over before the call.
double ParseFloat(const unsigned char* p, size_t n, bool hex)
{
    const char* first = reinterpret_cast<const char*>(p);
    const char* last = first + n;
    bool negative = false;
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
    }
    if (hex)
        first += 2;
    double v = 0;
    const auto r = std::from_chars(first, last, v, hex ? std::chars_format::hex : std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow and underflow: the C library's reading gives the infinity or the zero.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        // strtod needs a terminated string, and a width may have ended the token in the middle of
        // a longer number. The copy starts at p, so it still has the sign and prefix and its
        // result is returned without negating again.
        const std::string copy(reinterpret_cast<const char*>(p), n);
        v = c ? strtod_l(copy.c_str(), nullptr, c) : std::strtod(copy.c_str(), nullptr);
        return v;
    }
    return negative ? -v : v;
}

// Keeps the low bits of v without a range check: 300 stored with 8 bits becomes 44. Unsigned
// destinations receive the same bytes as signed ones.
void StoreInteger(void* dest, int bits, uint64_t v)
{
    switch (bits) {
    case 8:
        *static_cast<signed char*>(dest) = static_cast<signed char>(v);
        break;
    case 16:
        *static_cast<short*>(dest) = static_cast<short>(v);
        break;
    case 64:
        *static_cast<int64_t*>(dest) = static_cast<int64_t>(v);
        break;
    default:
        *static_cast<int*>(dest) = static_cast<int>(v);
        break;
    }
}

// A set of accepted bytes: white space's complement for %s, everything for %c, a scanset for %[.
struct ByteSet {
    // Indexed by the raw byte, so non-ASCII text is matched through the separate bytes of its
    // UTF-8 form.
    bool accept[256];
};

// Copies accepted input into dest (skipped when null) and returns the units stored. A wide
// destination gets UTF-16 and its limit counts units; a sequence is taken whole or not at all.
size_t ScanRun(const unsigned char*& in, size_t limit, bool wide, void* dest, bool terminate,
               const ByteSet& set)
{
    size_t n = 0;
    if (!wide) {
        while (n < limit && in[n] && set.accept[in[n]])
            ++n;
        // The terminator comes on top of the limit, so a "%5s" destination needs room for six
        // characters.
        if (dest) {
            std::memcpy(dest, in, n);
            if (terminate)
                static_cast<char*>(dest)[n] = 0;
        }
        in += n;
        return n;
    }
    auto* out = static_cast<char16_t*>(dest);
    while (n < limit && in[0]) {
        size_t k;
        char32_t cp = utf::DecodeUtf8(in, kUnlimited, k);
        bool ok = true;
        // A sequence is accepted only if all of its bytes are, so a scanset cannot split it.
        for (size_t j = 0; j < k; ++j)
            ok = ok && set.accept[in[j]];
        if (!ok)
            break;
        // A character outside the basic plane needs two units. If it no longer fits after earlier
        // output, it stays in the input for the next conversion. If it comes first, as with "%lc",
        // the replacement is stored instead and the whole sequence is consumed; stopping would
        // return 0 and end the scan.
        if (n + utf::Utf16Size(cp) > limit) {
            if (n > 0)
                break;
            cp = utf::kReplacement;
        }
        char16_t units[2];
        const size_t m = utf::EncodeUtf16(cp, units);
        if (out)
            std::memcpy(out + n, units, m * sizeof(char16_t));
        n += m;
        in += k;
    }
    if (out && terminate)
        out[n] = 0;
    return n;
}

// Reads a scanset after "%[" into set; returns the format past its "]", or null when unclosed.
const unsigned char* ParseScanset(const unsigned char* f, ByteSet& set)
{
    bool negate = false;
    if (*f == '^') {
        negate = true;
        ++f;
    }
    bool member[256] = {};
    const unsigned char* start = f;
    // A "]" directly after "[" or "[^" is a member rather than the end, so "[]a]" accepts "]" and
    // "a".
    for (; *f && (*f != ']' || f == start); ++f) {
        // A "-" makes a range only between two members in rising order. In "[a-]" it stands for
        // itself, and "[z-a]" adds just the three characters.
        if (f[1] == '-' && f[2] && f[2] != ']' && f[0] <= f[2]) {
            // The counter is wider than a byte, so a range ending at 0xFF still terminates.
            for (unsigned c = f[0]; c <= f[2]; ++c)
                member[c] = true;
            // This stops on the range's upper end, and the loop's own step then moves past it.
            f += 2;
        } else {
            member[*f] = true;
        }
    }
    if (!*f)
        return nullptr;
    for (unsigned c = 0; c < 256; ++c)
        set.accept[c] = member[c] != negate;
    return f + 1;
}

// Each pass of the loop handles one format item: white space, a literal or a conversion. The
// result is the number of values stored, or -1 for a null argument or for input that ends before
// the first one. A mismatch returns the count so far, which may be 0. The function advances ap, so
// its callers pass a list they own.
int ScanCore(const char* text, const char* format, va_list ap)
{
    if (!text || !format)
        return -1;
    const auto* const begin = reinterpret_cast<const unsigned char*>(text);
    const auto* in = begin;
    const auto* f = reinterpret_cast<const unsigned char*>(format);
    int assigned = 0;
    // The input ran out: -1 when nothing was assigned yet, as sscanf.
    const auto ended = [&] { return assigned == 0 ? -1 : assigned; };
    const auto skipSpace = [&] {
        while (IsSpace(*in))
            ++in;
    };

    while (*f) {
        if (IsSpace(*f)) {
            while (IsSpace(*f))
                ++f;
            skipSpace();
            continue;
        }
        // "%%" is matched as a literal too: f moves to the second "%", and the comparison below
        // then serves both cases.
        if (*f != '%' || f[1] == '%') {
            if (*f == '%') {
                ++f;
                skipSpace();
            }
            if (!*in)
                return ended();
            if (*in != *f)
                return assigned;
            ++in;
            ++f;
            continue;
        }
        ++f;

        bool suppress = false;
        if (*f == '*') {
            suppress = true;
            ++f;
        }
        size_t width = 0;
        // The clamp to 2^40 at every digit keeps a long width from overflowing. A width of 0 later
        // counts as none.
        for (; *f >= '0' && *f <= '9'; ++f)
            width = std::min<size_t>(width * 10 + (*f - '0'), size_t(1) << 40);
        int bits = 32;
        int textSize = 0; // 'h' narrow, 'l' or 'w' wide
        bool isDouble = false;
        // Prefixes are read before the conversion letter is known, so each one sets what it would
        // mean for integers, text and floats alike. Several may follow one another, and a later
        // one overrides the settings it shares with an earlier one.
        for (bool more = true; more;) {
            switch (*f) {
            case 'h':
                bits = f[1] == 'h' ? 8 : 16;
                f += f[1] == 'h' ? 2 : 1;
                textSize = 'h';
                break;
            case 'l':
                // A single "l" stays at 32 bits, because long has 32 bits on Windows. "%ld"
                // therefore writes an int, unlike the Linux sscanf.
                bits = f[1] == 'l' ? 64 : 32;
                f += f[1] == 'l' ? 2 : 1;
                textSize = 'l';
                isDouble = true;
                break;
            case 'L':
                isDouble = true;
                ++f;
                break;
            case 'w':
                textSize = 'l';
                ++f;
                break;
            case 'I':
                if (f[1] == '6' && f[2] == '4') {
                    bits = 64;
                    f += 3;
                } else if (f[1] == '3' && f[2] == '2') {
                    bits = 32;
                    f += 3;
                } else {
                    // A bare "I" means pointer size: 64 bits in a 64-bit build.
                    bits = int(sizeof(void*) * 8);
                    ++f;
                }
                break;
            case 'z':
            case 'j':
            case 't':
                bits = 64;
                ++f;
                break;
            case 'F':
            case 'N':
                ++f;
                break;
            default:
                more = false;
                break;
            }
        }
        const unsigned char conv = *f;
        if (!conv)
            return assigned;
        ++f;

        // "%n" stores the bytes consumed so far and is not counted. It comes before the
        // end-of-input test, so it also works once all the text has been read.
        if (conv == 'n') {
            void* dest = suppress ? nullptr : va_arg(ap, void*);
            if (dest)
                StoreInteger(dest, bits, uint64_t(in - begin));
            continue;
        }
        // For "%c" and "%[" white space is data, so it must not be skipped.
        if (conv != 'c' && conv != '[')
            skipSpace();
        if (!*in)
            return ended();
        const size_t limit = width ? width : kUnlimited;

        switch (conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
        case 'p': {
            // Radix 0 lets ScanInteger choose from the prefix, so "%i" reads "0x10" as 16 and
            // "010" as 8.
            const int radix = conv == 'd' || conv == 'u' ? 10 : conv == 'i' ? 0 : conv == 'o' ? 8 : 16;
            uint64_t v = 0;
            const size_t n = ScanInteger(in, limit, radix, v);
            if (!n)
                return assigned;
            in += n;
            if (!suppress) {
                void* dest = va_arg(ap, void*);
                if (conv == 'p')
                    *static_cast<void**>(dest) = reinterpret_cast<void*>(uintptr_t(v));
                else
                    StoreInteger(dest, bits, v);
                ++assigned;
            }
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            bool hex;
            const size_t n = FloatToken(in, limit, hex);
            if (!n)
                return assigned;
            const double v = ParseFloat(in, n, hex);
            in += n;
            if (!suppress) {
                // "l" and "L" both select a double, as long double is no wider than double on
                // Windows. Without either, the argument must point to a float.
                if (isDouble)
                    *va_arg(ap, double*) = v;
                else
                    *va_arg(ap, float*) = static_cast<float>(v);
                ++assigned;
            }
            break;
        }
        case 's':
        case 'S':
        case 'c':
        case 'C':
        case '[': {
            ByteSet set;
            if (conv == '[') {
                f = ParseScanset(f, set);
                if (!f)
                    return assigned;
            } else {
                for (unsigned c = 0; c < 256; ++c)
                    set.accept[c] = conv == 'c' || conv == 'C' || !IsSpace(static_cast<unsigned char>(c));
            }
            // An explicit size letter wins, so "%hS" is narrow and "%ls" wide. Without one, the
            // capital letters mean the wide form, as in Microsoft's narrow functions.
            const bool wideDest = textSize == 'l' || (textSize == 0 && (conv == 'S' || conv == 'C'));
            const bool isChar = conv == 'c' || conv == 'C';
            void* dest = suppress ? nullptr : va_arg(ap, void*);
            // "%c" without a width takes one unit, and its destination gets no terminator.
            const size_t n = ScanRun(in, isChar && !width ? 1 : limit, wideDest, dest, !isChar, set);
            if (!n)
                return assigned;
            if (!suppress)
                ++assigned;
            break;
        }
        // An unknown letter ends the scan, since the type of its argument cannot be known.
        default:
            return assigned;
        }
    }
    return assigned;
}

} // namespace

int ScanVa(const char* text, const char* format, va_list args)
{
    va_list ap;
    // ScanCore consumes the list it is given; the copy leaves the caller's args at its old
    // position.
    va_copy(ap, args);
    const int n = ScanCore(text, format, ap);
    va_end(ap);
    return n;
}

int Scan(const char* text, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int n = ScanCore(text, format, ap);
    va_end(ap);
    return n;
}

} // namespace lw
