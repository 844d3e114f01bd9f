/*
 * Formats printf-style text straight into a string's own buffer, measuring it beforehand. FormatV
 * asks VkMeasureFormatV for a byte estimate, lets _vsnprintf write into a buffer of that size, and
 * falls back to an exact format through a std::string when the estimate is too small or above
 * kMeasureLimit. Each pass walks its own copy of the va_list, since a walked list cannot be
 * reused. The remaining functions store C strings as array elements, and delete or map characters
 * in place.
 */
#include "VkString.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

// Beyond this the measure is not trusted with an allocation; the engine then decides (it refuses
// absurd widths).
constexpr int kMeasureLimit = 64 * 1024 * 1024;

// Leaves p on the first non-digit and returns 0 if there was no digit. Growth stops once value
// reaches the limit, so the largest result is 67108863 * 10 + 9, which still fits an int.
int ReadDecimal(const char*& p)
{
    int value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value < kMeasureLimit)
            value = value * 10 + (*p - '0');
        ++p;
    }
    return value;
}

int Utf16Units(const char16_t* text)
{
    return static_cast<int>(std::min<size_t>(lw::Utf16Length(text), kMeasureLimit));
}

} // namespace

// Returns bytes without the terminator, or kMeasureLimit + 1 for "too large". Arguments must be
// fetched with the same types and order as the real formatter, or later ones are misread. "%5d"
// measures as 5 + 0 + 32 = 37.
int VkMeasureFormatV(const char* format, va_list argsIn)
{
    if (!format)
        return 0;
    va_list args;
    va_copy(args, argsIn);
    long long n = 0;
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            ++n; // UTF-8: every byte counts, so a multi-byte character counts its bytes
            ++p;
            continue;
        }
        ++p;
        if (*p == '%') {
            ++n;
            ++p;
            continue;
        }
        int width = 0;
        int precision = 0;
        // '0' is taken here as a flag, so "%08d" reaches ReadDecimal at the 8. A negative star
        // width means left-justified with the absolute width; INT32_MIN has no positive
        // counterpart, hence the limit.
        for (;; ++p) {
            if (*p == '#')
                n += 2;
            else if (*p == '*') {
                int w = va_arg(args, int);
                width = w < 0 ? (w == INT32_MIN ? kMeasureLimit : -w) : w;
            } else if (*p != '-' && *p != '+' && *p != '0' && *p != ' ')
                break;
        }
        if (width == 0)
            width = ReadDecimal(p);
        else
            ReadDecimal(p);
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                int pr = va_arg(args, int);
                // Zero doubles as "no precision given", so "%.0s" is measured at full length.
                precision = pr < 0 ? 0 : pr;
                ++p;
            } else
                precision = ReadDecimal(p);
        }
        bool wide64 = false;
        int charSize = 0; // -1 narrow, 1 wide
        // Longer prefixes are tested before their first letter. Were "l" tried before "ll", a
        // 64-bit argument would be fetched as an int.
        for (bool more = true; more;) {
            if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
                wide64 = true;
                p += 3;
            } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2')
                p += 3;
            else if (*p == 'I' || *p == 'z' || *p == 'j' || *p == 't') {
                wide64 = true;
                ++p;
            } else if (p[0] == 'l' && p[1] == 'l') {
                wide64 = true;
                p += 2;
            } else if (*p == 'h') {
                charSize = -1;
                ++p;
            } else if (*p == 'l' || *p == 'w') {
                charSize = 1;
                ++p;
            } else if (*p == 'F' || *p == 'N' || *p == 'L')
                ++p;
            else
                more = false;
        }
        const char conv = *p;
        if (conv == '\0')
            break;
        ++p;
        long long item = 0;
        bool textRow = false;
        // Summed as long long because width and precision together can exceed an int. The spare 32
        // covers sign, prefix and digits; a 64-bit octal number needs 22.
        const long long numeric = static_cast<long long>(width) + precision + 32;
        switch (conv) {
        case 'c':
        case 'C':
            (void)va_arg(args, int);
            // Capital C is wide unless marked h, small c is narrow unless marked l or w. One
            // UTF-16 unit takes at most 3 bytes in UTF-8.
            item = (conv == 'C' ? charSize >= 0 : charSize > 0) ? 3 : 2;
            textRow = true;
            break;
        case 's':
        case 'S': {
            bool wide = conv == 'S' ? charSize >= 0 : charSize > 0;
            const void* text = va_arg(args, const void*);
            // Six is the length of "(null)".
            if (!text)
                item = 6;
            else if (wide)
                item = 3LL * Utf16Units(static_cast<const char16_t*>(text)); // UTF-8 of each unit
            else
                item = static_cast<long long>(std::strlen(static_cast<const char*>(text)));
            item = std::max<long long>(item, 1);
            textRow = true;
            break;
        }
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            if (wide64)
                (void)va_arg(args, long long);
            else
                (void)va_arg(args, int);
            item = std::max<long long>(32, numeric);
            break;
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            (void)va_arg(args, double);
            item = std::max<long long>(128, numeric);
            break;
        case 'f':
        case 'F': {
            // Formatted for real, as the length depends on the value: 1e300 has 301 digits before
            // the point. The extra 6 covers the default precision when none is given.
            double value = va_arg(args, double);
            if (width > kMeasureLimit || precision > kMeasureLimit)
                return kMeasureLimit + 1;
            item = static_cast<long long>(lw::Format("%*.*f", width, precision + 6, value).size());
            break;
        }
        case 'p':
            (void)va_arg(args, void*);
            item = std::max<long long>(32, numeric);
            break;
        case 'n':
            (void)va_arg(args, void*);
            break;
        default:
            item = 1; // written as itself
            break;
        }
        // Precision cuts first, then width pads: "%10.3s" with "abcdef" goes from 6 to 3 to 10.
        if (textRow) {
            if (precision != 0)
                item = std::min<long long>(item, precision);
            item = std::max<long long>(item, width);
        }
        n += item;
        if (n > kMeasureLimit)
            break;
    }
    va_end(args);
    return static_cast<int>(std::min<long long>(n, kMeasureLimit + 1));
}

void CVkString::FormatV(const char* format, va_list args)
{
    if (!format) {
        Empty();
        return;
    }
    va_list measureArgs;
    va_copy(measureArgs, args);
    int length = VkMeasureFormatV(format, measureArgs);
    va_end(measureArgs);
    if (length <= kMeasureLimit) {
        va_list formatArgs;
        va_copy(formatArgs, args);
        char* buffer = GetBuffer(length);
        int written = _vsnprintf(buffer, static_cast<size_t>(length) + 1, format, formatArgs);
        va_end(formatArgs);
        // A negative result means the text did not fit. The upper check keeps the terminator's
        // index inside the buffer.
        if (written >= 0 && written <= length) {
            buffer[written] = '\0';
            ReleaseBuffer();
            return;
        }
        ReleaseBuffer(0);
    }
    // The measure fell short (or was absurd): format exactly instead of truncating.
    std::string exact;
    va_list exactArgs;
    va_copy(exactArgs, args);
    lw::FormatVa(exact, format, exactArgs);
    va_end(exactArgs);
    *this = exact.c_str();
}

void CVkString::FormatArgs(const char* format, const lw::FormatArg* args, size_t count)
{
    thread_local std::string text;
    lw::FormatArgs(text, format ? format : "", args, count);
    // Like the C formatting, the string ends at the first zero character.
    *this = text.c_str();
}

INT_PTR CVkStringArray::Add(const char* text)
{
    // The base class takes a non-const reference, which a temporary cannot bind to, so the element
    // needs a name.
    CVkString element(text);
    return CArray<CVkString, CVkString&>::Add(element);
}

void CVkStringArray::SetAt(INT_PTR index, const char* text)
{
    CVkString element(text);
    CArray<CVkString, CVkString&>::SetAt(index, element);
}

CString FormatCStringV(const char* format, va_list args)
{
    CVkString s;
    s.FormatV(format, args);
    return s;
}

// Compacts in place: out never overtakes in, so unread characters are not overwritten. "a-b-c"
// with set "-" becomes "abc".
void strrmv(char* text, const char* set)
{
    if (!text || !set || !*set)
        return;
    char* out = text;
    for (const char* in = text; *in; ++in)
        if (!std::strchr(set, *in))
            *out++ = *in;
    *out = '\0';
}

void strrmv(CString& text, const char* set)
{
    char* buffer = text.GetBuffer(text.GetLength());
    strrmv(buffer, set);
    // Called without a length so that it is taken anew from the terminator, the text possibly
    // being shorter now.
    text.ReleaseBuffer();
}

// A character's first position in from selects its replacement in to, so the length stays the
// same. With from ".," and to "_", "a.b,c" becomes "a_b,c".
void strrpl(char* text, const char* from, const char* to)
{
    if (!text || !from || !to)
        return;
    const size_t toLength = std::strlen(to);
    for (char* p = text; *p; ++p) {
        const char* hit = std::strchr(from, *p);
        if (hit) {
            size_t k = static_cast<size_t>(hit - from);
            if (k < toLength) // a short replacement set leaves the rest alone
                *p = to[k];
        }
    }
}
