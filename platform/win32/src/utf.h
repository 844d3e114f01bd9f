#pragma once
// UTF-8 and UTF-16 steps shared by the formatter, the scanner and the string conversions.
// Ill-formed input decodes to U+FFFD, one per maximal ill-formed subpart.

#include <cstddef>
#include <cstdint>

namespace lw::utf
{

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point from p[0..n) (n >= 1); sets len to the bytes it took.
inline char32_t DecodeUtf8(const unsigned char* p, size_t n, size_t& len)
{
    const unsigned char b0 = p[0];
    len = 1;
    if (b0 < 0x80)
        return b0;
    size_t need;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return kReplacement;
    }
    for (size_t k = 1; k <= need; ++k) {
        if (k >= n)
            return kReplacement;
        const unsigned char b = p[k];
        if (b < lo || b > hi)
            return kReplacement;
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
        len = k + 1;
    }
    return cp;
}

// Decodes one code point from p[0..n) (n >= 1); sets len to the units it took.
inline char32_t DecodeUtf16(const char16_t* p, size_t n, size_t& len)
{
    const char16_t u = p[0];
    len = 1;
    if (u < 0xD800 || u > 0xDFFF)
        return u;
    if (u <= 0xDBFF && n > 1 && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
        len = 2;
        return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00);
    }
    return kReplacement;
}

inline size_t Utf8Size(char32_t cp)
{
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}
inline size_t Utf16Size(char32_t cp)
{
    return cp < 0x10000 ? 1 : 2;
}

// Writes the code point's UTF-8 bytes to out (room for 4); returns their number.
inline size_t EncodeUtf8(char32_t cp, char* out)
{
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

// Writes the code point's UTF-16 units to out (room for 2); returns their number.
inline size_t EncodeUtf16(char32_t cp, char16_t* out)
{
    if (cp < 0x10000) {
        out[0] = char16_t(cp);
        return 1;
    }
    cp -= 0x10000;
    out[0] = char16_t(0xD800 + (cp >> 10));
    out[1] = char16_t(0xDC00 + (cp & 0x3FF));
    return 2;
}

} // namespace lw::utf
