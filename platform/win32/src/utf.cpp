/*
 * Converts strings between UTF-8 and UTF-16 one code point at a time, so ill-formed input becomes
 * U+FFFD and the conversion goes on.
 */
#include "utf.h"
#include "win32/format.h"

#include <cstring>

namespace lw
{

size_t Utf8CutLength(const char* text, size_t size, size_t n)
{
    if (n >= size)
        return size;
    // Steps back over continuation bytes so that no character is split: bytes 61 C3 A9 cut at 2
    // give 1.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

std::u16string Utf8ToUtf16(const char* text, size_t length)
{
    std::u16string out;
    if (!text)
        return out;
    // A length of size_t(-1) means the text ends at its NUL.
    if (length == size_t(-1))
        length = std::strlen(text);
    out.reserve(length);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < length;) {
        size_t len;
        const char32_t cp = utf::DecodeUtf8(p + i, length - i, len);
        // The decoder sets len to at least 1 even for bad bytes, so the loop ends.
        i += len;
        char16_t units[2];
        out.append(units, utf::EncodeUtf16(cp, units));
    }
    return out;
}

std::string Utf16ToUtf8(const char16_t* text, size_t length)
{
    std::string out;
    if (!text)
        return out;
    if (length == size_t(-1))
        length = Utf16Length(text);
    out.reserve(length);
    for (size_t i = 0; i < length;) {
        size_t len;
        const char32_t cp = utf::DecodeUtf16(text + i, length - i, len);
        i += len;
        char bytes[4];
        out.append(bytes, utf::EncodeUtf8(cp, bytes));
    }
    return out;
}

size_t Utf16Length(const char16_t* text)
{
    if (!text)
        return 0;
    return std::char_traits<char16_t>::length(text);
}

} // namespace lw
