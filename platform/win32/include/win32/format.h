#pragma once
// The one printf/scanf engine of the process, with the Windows run-time library's conventions:
//  - sizes: "I64" (64-bit), "I32", "I" (pointer-sized), "ll", "h", "l" (32-bit for integers, wide
//    for %c/%s), "L", "F", "N" (ignored), "w" (wide);
//  - narrow formats: %s/%hs take narrow text, %S/%ls/%ws take wide (UTF-16) text;
//    wide formats: %s/%ls take wide text, %S/%hs take narrow text;
//  - %f/%e/%g/%a print exactly as C prints them with "." as the decimal separator;
//  - %p prints 16 upper-case hex digits; %n stores the count of units written so far in the size
//    its modifier names (%hhn char, %hn short, %n and %ln 32-bit, %lln/%I64n/%zn 64-bit);
//  - the '0' flag pads strings and characters with zeros too; an unknown conversion character
//    prints as itself; a width or precision above 10 000 000 fails the call (-1, empty output).
// Every formatting class (CString, CVkString, CBString) goes through here; never hand such a format
// to the C library's own printf.

#include "win32/export.h"
#include "win32/types.h"

#include <concepts>
#include <cstdarg>
#include <string>
#include <type_traits>

namespace lw
{

// The value of one hexadecimal digit (either case), or -1 for any other character.
constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One argument of a formatting call, typed where the call is made.
struct FormatArg {
    enum class Type : uint8_t { None, Signed, Unsigned, Double, Narrow, Wide, Pointer };
    Type type = Type::None;
    union {
        int64_t i;
        uint64_t u;
        double d;
        const char* s;
        const char16_t* w;
        const void* p;
    };

    FormatArg() : i(0) {}
    template <class T>
    requires(std::is_integral_v<T>&& std::is_signed_v<T>) FormatArg(T v) : type(Type::Signed), i(v) {}
    template <class T>
    requires(std::is_integral_v<T>&& std::is_unsigned_v<T> && !std::is_same_v<T, bool>) FormatArg(T v)
        : type(Type::Unsigned), u(v)
    {
    }
    FormatArg(bool v) : type(Type::Signed), i(v ? 1 : 0) {}
    template <class T>
    requires std::is_enum_v<T> FormatArg(T v) : FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
    FormatArg(double v) : type(Type::Double), d(v) {}
    FormatArg(float v) : type(Type::Double), d(v) {}
    FormatArg(long double v) : type(Type::Double), d(static_cast<double>(v)) {}
    FormatArg(const char* v) : type(Type::Narrow), s(v) {}
    FormatArg(char* v) : type(Type::Narrow), s(v) {}
    FormatArg(const unsigned char* v) : type(Type::Narrow), s(reinterpret_cast<const char*>(v)) {}
    FormatArg(const char16_t* v) : type(Type::Wide), w(v) {}
    FormatArg(char16_t* v) : type(Type::Wide), w(v) {}
    FormatArg(std::nullptr_t) : type(Type::Pointer), p(nullptr) {}
    // Strings such as CString and CBString pass as their text.
    template <class T>
    requires(std::is_class_v<T>&& std::is_convertible_v<const T&, const char*>) FormatArg(const T& v)
        : FormatArg(static_cast<const char*>(v))
    {
    }
    template <class T>
    requires(std::is_class_v<T> && !std::is_convertible_v<const T&, const char*> &&
             std::is_convertible_v<const T&, const char16_t*>) FormatArg(const T& v)
        : FormatArg(static_cast<const char16_t*>(v))
    {
    }
    // Any other pointer prints with %p, or receives the count with %n when it points to an int.
    template <class T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char> && !std::is_same_v<std::remove_cv_t<T>, char16_t> &&
             !std::is_same_v<std::remove_cv_t<T>, unsigned char>) FormatArg(T* v)
        : type(Type::Pointer), p(v)
    {
    }
};

// In the typed form each conversion takes the next argument and converts it: integers are cut to the
// conversion's size as C would, a double given to %d is truncated, an integer given to %f widens,
// narrow and wide text print as what they are whatever %s/%ls says, numbers given to %s print
// as %d/%g would, another pointer given to %s reads as narrow text, %n writes only through a
// pointer argument, and an argument past the end of the list counts as 0 or null.

// Extra syntax a caller may switch on.
enum FormatFlags : unsigned {
    kFormatDefault = 0,
    // "m" and "b" (either case) before a string conversion: the argument is a script string,
    // printed as its wide text.
    kFormatScriptStrings = 1,
};

// Narrow formatting into out (replaced; an argument may point into out). Returns the number of
// bytes written, or -1 with out empty when the call fails.
QZWIN32_API int FormatArgs(std::string& out, const char* format, const FormatArg* args, size_t count,
                           unsigned flags = kFormatDefault);
QZWIN32_API int FormatVa(std::string& out, const char* format, va_list args);

// Wide formatting into out (replaced). Returns the number of UTF-16 units written.
// With kFormatScriptStrings, "%ms" takes a FormatArg of type Wide (from va_list: const char16_t*).
QZWIN32_API int FormatArgs(std::u16string& out, const char16_t* format, const FormatArg* args, size_t count,
                           unsigned flags = kFormatDefault);
QZWIN32_API int FormatVa(std::u16string& out, const char16_t* format, va_list args,
                         unsigned flags = kFormatDefault);

// Printf-style formatting into a new string.
template <class... A> std::string Format(const char* format, const A&... args)
{
    const FormatArg list[sizeof...(A) + 1] = {FormatArg(args)...};
    std::string out;
    FormatArgs(out, format, list, sizeof...(A));
    return out;
}

template <class... A> std::u16string FormatW(const char16_t* format, const A&... args)
{
    const FormatArg list[sizeof...(A) + 1] = {FormatArg(args)...};
    std::u16string out;
    FormatArgs(out, format, list, sizeof...(A));
    return out;
}

// Scanning with the same size conventions ("%I64d", "%ld" is 32-bit, "%lf" is double, "%ls" wide).
// Returns the number of fields assigned, or -1 when the input ends before the first conversion.
// Numbers are read without the locale. For %ls/%S/%lc/%l[ the UTF-8 input is stored as UTF-16 and
// the width counts the units stored, never splitting a character.
QZWIN32_API int ScanVa(const char* text, const char* format, va_list args);
QZWIN32_API int Scan(const char* text, const char* format, ...);

// The run-time library's 15-bit generator: per thread, seed 1 until SRand.
// From seed 1: 41, 18467, 6334, 26500, 19169, ...
constexpr int kRandMax = 0x7FFF;
QZWIN32_API int Rand();
QZWIN32_API void SRand(unsigned seed);

// Conversions between UTF-8 and UTF-16 (invalid sequences become U+FFFD); a length of size_t(-1)
// reads up to the terminator.
QZWIN32_API std::u16string Utf8ToUtf16(const char* text, size_t length = size_t(-1));
QZWIN32_API std::string Utf16ToUtf8(const char16_t* text, size_t length = size_t(-1));
QZWIN32_API size_t Utf16Length(const char16_t* text);
// The largest byte count up to n (and the text's size) that ends before a whole UTF-8 character,
// for cutting texts without splitting one.
QZWIN32_API size_t Utf8CutLength(const char* text, size_t size, size_t n);

} // namespace lw

// The run-time library's names over the same engine. Counts and buffer sizes are in characters.
// The _snprintf family writes at most count characters: text that fits with room to spare gets a
// terminator and returns its length; text of exactly count characters gets no terminator and returns
// count; longer text is cut to count characters, no terminator, and returns -1.
QZWIN32_API int _vsnprintf(char* buffer, size_t count, const char* format, va_list args);
QZWIN32_API int _snprintf(char* buffer, size_t count, const char* format, ...);
QZWIN32_API int _vscprintf(const char* format, va_list args);
QZWIN32_API int _scprintf(const char* format, ...);
QZWIN32_API int _vsnwprintf(char16_t* buffer, size_t count, const char16_t* format, va_list args);
QZWIN32_API int _snwprintf(char16_t* buffer, size_t count, const char16_t* format, ...);
QZWIN32_API int _vscwprintf(const char16_t* format, va_list args);
// At most 1024 characters and the terminator, as the Win32 call; returns the length written.
QZWIN32_API int wvsprintfA(char* buffer, const char* format, va_list args);
QZWIN32_API int wsprintfA(char* buffer, const char* format, ...);
