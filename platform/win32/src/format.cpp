// The formatter: one core for narrow (UTF-8) and wide (UTF-16) output, fed either from a va_list or
// from a list of typed arguments. Each conversion appends straight to the output string.

#include "win32/format.h"
#include "utf.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace lw
{
namespace
{

// Larger widths or precisions fail the call rather than allocate without bound.
constexpr int kMaxField = 10'000'000;
// Marks text that ends at its terminator. As the largest size_t it also serves as "no limit" in
// the comparisons and std::min calls below.
constexpr size_t kNoLength = size_t(-1);
// Integer size for a bare "I" prefix.
constexpr int kPointerBits = int(sizeof(void*) * 8);

// What the size prefixes say about a text argument: "h" sets Narrow, "l" and "w" set Wide. With
// Default, the case of the conversion letter and the output type decide.
enum class TextKind : uint8_t { Default, Narrow, Wide };

// One parsed conversion. Run fills a new one after each "%", and the Put functions read it.
struct Spec {
    bool minus = false;
    bool plus = false;
    bool space = false;
    bool hash = false;
    bool zero = false;
    bool script = false;
    TextKind text = TextKind::Default;
    int bits = 32;
    // Never negative: a negative "*" width turns into the minus flag and its absolute value.
    int width = 0;
    // -1 means not given, which differs from 0: "%d" prints 0 as "0", while "%.0d" prints nothing
    // for it.
    int precision = -1;
};

// The argument of a string conversion as the source supplies it.
struct Text {
    const char* narrow = nullptr;
    const char16_t* wide = nullptr;
    // Tells which of the two pointers counts; length applies to the narrow one only, as wide text
    // ends at its terminator.
    bool isWide = false;
    size_t length = kNoLength;
    // Holds the digits when a number is printed as a string; narrow then points in here, so a
    // filled Text must not be copied or outlived by that pointer.
    char buf[32];
};

// Cuts the value to its size and carries the sign up: 0xFFFF at 16 bits becomes -1.
int64_t SignExtend(uint64_t v, int bits)
{
    switch (bits) {
    case 8:
        return int8_t(v);
    case 16:
        return int16_t(v);
    case 32:
        return int32_t(v);
    default:
        return int64_t(v);
    }
}

uint64_t Mask(uint64_t v, int bits)
{
    // A shift by 64 would be undefined, hence the separate case. An int of -1 arrives with all 64
    // bits set and leaves as 0xFFFFFFFF at 32 bits.
    return bits >= 64 ? v : v & ((uint64_t(1) << bits) - 1);
}

// Converting a double outside the target's range is undefined, so each range is tested first. NaN
// gives 0, values from 2^63 up use the unsigned range and stop at UINT64_MAX, and values too far
// below stop at INT64_MIN. -1.5 becomes -1 in two's complement.
uint64_t TruncateDouble(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 9223372036854775808.0)
        return d < 18446744073709551616.0 ? uint64_t(d) : UINT64_MAX;
    if (d < -9223372036854775808.0)
        return uint64_t(INT64_MIN);
    return uint64_t(int64_t(d));
}

locale_t CLocale()
{
    // Made once, on first use, and kept for the life of the process.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return loc;
}

// The C library converts doubles under the thread's locale; this pins it to "C" for one call.
class CNumericScope
{
  public:
    CNumericScope()
    {
        // uselocale affects only the calling thread. If the "C" locale could not be made, old_
        // stays null and the destructor has nothing to restore.
        if (locale_t c = CLocale())
            old_ = uselocale(c);
    }
    ~CNumericScope()
    {
        if (old_)
            uselocale(old_);
    }
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

  private:
    locale_t old_ = nullptr;
};

// Feeds Run from a va_list. It walks its own copy, so the caller's list does not advance and the
// caller still owes its own va_end. The format must match the arguments, since nothing here can
// check their types.
class VaSource
{
  public:
    explicit VaSource(va_list args) { va_copy(ap_, args); }
    ~VaSource() { va_end(ap_); }
    VaSource(const VaSource&) = delete;
    VaSource& operator=(const VaSource&) = delete;

    uint64_t Integer(int bits)
    {
        // Types smaller than int are promoted when passed through "...", so every size but 64 is
        // read as int. The value is sign-extended here, and Run cuts it to the prefix's size.
        return bits == 64 ? va_arg(ap_, uint64_t) : uint64_t(int64_t(va_arg(ap_, int)));
    }
    double Real() { return va_arg(ap_, double); }
    int Char() { return va_arg(ap_, int); }
    int Star() { return va_arg(ap_, int); }
    const void* Pointer() { return va_arg(ap_, const void*); }
    void* Target() { return va_arg(ap_, void*); }
    void String(bool wide, Text& t)
    {
        t.isWide = wide;
        if (wide)
            t.wide = va_arg(ap_, const char16_t*);
        else
            t.narrow = va_arg(ap_, const char*);
    }

  private:
    va_list ap_;
};

// Feeds Run from typed arguments. The stored type decides how a value is read, so a conversion
// that does not fit its argument gets a converted value, zero or null. Missing arguments count as
// zero or null too.
class ListSource
{
  public:
    // A null array counts as empty, whatever count says.
    ListSource(const FormatArg* args, size_t count) : args_(args), count_(args ? count : 0) {}

    // The size is ignored because Run applies SignExtend or Mask to the result.
    uint64_t Integer(int) { return Bits(Next()); }
    double Real()
    {
        const FormatArg* a = Next();
        if (!a)
            return 0;
        switch (a->type) {
        case FormatArg::Type::Double:
            return a->d;
        case FormatArg::Type::Signed:
            return double(a->i);
        case FormatArg::Type::Unsigned:
            return double(a->u);
        default:
            return 0;
        }
    }
    int Char()
    {
        const FormatArg* a = Next();
        // A text argument gives its first unit, and 0 when it is null or empty.
        if (a && a->type == FormatArg::Type::Narrow)
            return a->s ? static_cast<unsigned char>(a->s[0]) : 0;
        if (a && a->type == FormatArg::Type::Wide)
            return a->w ? a->w[0] : 0;
        return int(Bits(a));
    }
    // Widths and precisions are read as 32-bit signed values, so an unsigned 0xFFFFFFFF counts as
    // -1.
    int Star() { return int(SignExtend(Bits(Next()), 32)); }
    const void* Pointer()
    {
        const FormatArg* a = Next();
        if (!a)
            return nullptr;
        switch (a->type) {
        case FormatArg::Type::Pointer:
        case FormatArg::Type::Narrow:
        case FormatArg::Type::Wide:
            return a->p;
        case FormatArg::Type::Signed:
        case FormatArg::Type::Unsigned:
            return reinterpret_cast<const void*>(uintptr_t(a->u));
        default:
            return nullptr;
        }
    }
    // Only a pointer argument receives a count: strings are never written through.
    void* Target()
    {
        const FormatArg* a = Next();
        return a && a->type == FormatArg::Type::Pointer ? const_cast<void*>(a->p) : nullptr;
    }
    // The requested width is ignored: the argument knows whether it is narrow or wide, so "%s"
    // accepts both in either kind of output. With no argument, t keeps its null pointers and
    // PutText prints "(null)".
    void String(bool, Text& t)
    {
        const FormatArg* a = Next();
        if (!a)
            return;
        switch (a->type) {
        case FormatArg::Type::Narrow:
            t.narrow = a->s;
            break;
        case FormatArg::Type::Wide:
            t.isWide = true;
            t.wide = a->w;
            break;
        case FormatArg::Type::Pointer:
            // A bare pointer is taken as narrow text that ends with a zero.
            t.narrow = static_cast<const char*>(a->p);
            break;
        case FormatArg::Type::Signed:
        case FormatArg::Type::Unsigned:
        case FormatArg::Type::Double: {
            std::to_chars_result r;
            if (a->type == FormatArg::Type::Signed)
                r = std::to_chars(t.buf, t.buf + sizeof t.buf, a->i);
            else if (a->type == FormatArg::Type::Unsigned)
                r = std::to_chars(t.buf, t.buf + sizeof t.buf, a->u);
            else
                r = std::to_chars(t.buf, t.buf + sizeof t.buf, a->d, std::chars_format::general, 6);
            t.narrow = t.buf;
            // to_chars writes no terminator, so the length has to go along with the pointer.
            t.length = r.ec == std::errc() ? size_t(r.ptr - t.buf) : 0;
            break;
        }
        case FormatArg::Type::None:
            break;
        }
    }

  private:
    // Stays at the end once the list is used up, so every later call also returns null.
    const FormatArg* Next() { return index_ < count_ ? &args_[index_++] : nullptr; }

    static uint64_t Bits(const FormatArg* a)
    {
        if (!a)
            return 0;
        switch (a->type) {
        case FormatArg::Type::Signed:
        case FormatArg::Type::Unsigned:
            // Reads u for signed values as well, so FormatArg has to keep u valid for them, with
            // the same bits as i.
            return a->u;
        case FormatArg::Type::Double:
            return TruncateDouble(a->d);
        case FormatArg::Type::Pointer:
        case FormatArg::Type::Narrow:
        case FormatArg::Type::Wide:
            return uint64_t(reinterpret_cast<uintptr_t>(a->p));
        case FormatArg::Type::None:
            return 0;
        }
        return 0;
    }

    const FormatArg* args_;
    size_t count_;
    size_t index_ = 0;
};

// Appends bytes one unit each, without decoding. For wide output it suits only ASCII, such as
// digits, signs and prefixes; other text goes through PutNarrowText.
template <class C> void PutAscii(std::basic_string<C>& out, const char* p, size_t n)
{
    if constexpr (std::is_same_v<C, char>) {
        out.append(p, n);
    } else {
        const size_t at = out.size();
        out.resize(at + n);
        C* d = out.data() + at;
        for (size_t i = 0; i < n; ++i)
            d[i] = static_cast<unsigned char>(p[i]);
    }
}

// Pads what the conversion wrote since start up to the width; the '0' flag pads with zeros,
// strings and characters included, as the Windows run-time library does.
template <class C> void Justify(std::basic_string<C>& out, size_t start, const Spec& s)
{
    const size_t len = out.size() - start;
    if (size_t(s.width) <= len)
        return;
    const size_t pad = size_t(s.width) - len;
    // Left alignment wins over the zero flag. "%05s" with "ab" gives "000ab", and "%-05s" gives
    // "ab" and three spaces.
    if (s.minus)
        out.append(pad, C(' '));
    else
        out.insert(start, pad, C(s.zero ? '0' : ' '));
}

// Writes an integer from its magnitude and a separate sign, in the order spaces, prefix, zeros,
// digits, spaces. The prefix is at most two characters: a sign for signed values, or "0x" for
// hexadecimal.
template <class C>
void PutInteger(std::basic_string<C>& out, const Spec& s, uint64_t mag, bool negative, bool isSigned,
                int radix, bool upper)
{
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // The longest case is 64 bits in octal, 22 digits. The digits are filled in from the end
    // backwards.
    char digits[24];
    char* const end = digits + sizeof digits;
    char* p = end;
    const bool zeroValue = mag == 0;
    if (radix == 10) {
        for (; mag; mag /= 10)
            *--p = char('0' + mag % 10);
    } else {
        const int shift = radix == 16 ? 4 : 3;
        for (; mag; mag >>= shift)
            *--p = set[mag & uint64_t(radix - 1)];
    }
    const size_t nd = size_t(end - p);
    // Zero yields no digits in the loops above; the default precision of 1 supplies its single
    // "0", and an explicit precision of 0 leaves it out.
    const size_t precision = s.precision < 0 ? 1 : size_t(s.precision);
    size_t zeros = precision > nd ? precision - nd : 0;
    // "#" promises a leading zero in octal, and one is added only where neither the precision nor
    // the digits bring it. With nd == 0, *p is not read, as p would point behind the array.
    if (radix == 8 && s.hash && zeros == 0 && (nd == 0 || *p != '0'))
        zeros = 1;
    char prefix[2];
    size_t np = 0;
    // "+" and space affect signed conversions only, and "+" wins over space. Hexadecimal zero gets
    // no "0x".
    if (isSigned) {
        if (negative)
            prefix[np++] = '-';
        else if (s.plus)
            prefix[np++] = '+';
        else if (s.space)
            prefix[np++] = ' ';
    } else if (radix == 16 && s.hash && !zeroValue) {
        prefix[np++] = '0';
        prefix[np++] = upper ? 'X' : 'x';
    }
    const size_t total = np + zeros + nd;
    size_t pad = size_t(s.width) > total ? size_t(s.width) - total : 0;
    // Zero padding becomes extra leading zeros, so it lands behind the sign: -42 with "%08d" has
    // total 3 and pad 5, giving "-0000042". A precision or the minus flag turns this off.
    if (s.zero && !s.minus && s.precision < 0) {
        zeros += pad;
        pad = 0;
    }
    if (!s.minus && pad)
        out.append(pad, C(' '));
    PutAscii(out, prefix, np);
    out.append(zeros, C('0'));
    PutAscii(out, p, nd);
    if (s.minus && pad)
        out.append(pad, C(' '));
}

// Finite values without '#' go through std::to_chars, which prints as C's printf does, without the
// locale and much faster; the rest goes to the C library one conversion at a time.
template <class C> bool PutRealFast(std::basic_string<C>& out, const Spec& s, char conv, double d)
{
    // Every return of false comes before out is touched, so PutReal can start afresh with the C
    // library.
    if (s.hash || !std::isfinite(d))
        return false;
    std::chars_format fmt;
    if (conv == 'f')
        fmt = std::chars_format::fixed;
    else if (conv == 'e' || conv == 'E')
        fmt = std::chars_format::scientific;
    else if (conv == 'g' || conv == 'G')
        fmt = std::chars_format::general;
    else
        return false;
    // Enough for the largest double in fixed form with the default precision: 309 digits, a dot
    // and 6 decimals. When a larger precision does not fit, to_chars reports an error and the C
    // library takes over.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, d, fmt, s.precision < 0 ? 6 : s.precision);
    if (r.ec != std::errc())
        return false;
    char* p = buf;
    char sign = 0;
    // The sign is held apart so that zeros can go between it and the digits: 3.14159 with
    // "%+08.2f" leaves "3.14" and "+", pad is 3, and the result is "+0003.14".
    if (*p == '-') {
        sign = '-';
        ++p;
    } else if (s.plus) {
        sign = '+';
    } else if (s.space) {
        sign = ' ';
    }
    const size_t nd = size_t(r.ptr - p);
    if (conv == 'E' || conv == 'G') {
        // to_chars writes a lower-case exponent letter, and no other "e" can occur in a finite
        // decimal number.
        for (char* q = p; q != r.ptr; ++q)
            if (*q == 'e')
                *q = 'E';
    }
    const size_t total = nd + (sign ? 1 : 0);
    const size_t pad = size_t(s.width) > total ? size_t(s.width) - total : 0;
    if (pad && !s.minus && !s.zero)
        out.append(pad, C(' '));
    if (sign)
        out.push_back(C(sign));
    if (pad && !s.minus && s.zero)
        out.append(pad, C('0'));
    PutAscii(out, p, nd);
    if (pad && s.minus)
        out.append(pad, C(' '));
    return true;
}

template <class C> void PutReal(std::basic_string<C>& out, const Spec& s, char conv, double d)
{
    if (PutRealFast(out, s, conv, d))
        return;
    // Rebuilds the conversion for snprintf. "%", five flags, "*.*", the letter and the terminator
    // take at most 11 characters.
    char spec[16];
    char* q = spec;
    *q++ = '%';
    if (s.minus)
        *q++ = '-';
    if (s.plus)
        *q++ = '+';
    if (s.space)
        *q++ = ' ';
    if (s.hash)
        *q++ = '#';
    if (s.zero)
        *q++ = '0';
    *q++ = '*';
    *q++ = '.';
    *q++ = '*';
    *q++ = conv;
    *q = 0;
    // Has to stay in force for both snprintf calls below; otherwise the second could print another
    // decimal point, with another length than the first one measured.
    CNumericScope c;
    char buf[512];
    // snprintf pads by itself, so no Justify follows. A negative precision passed for "*" counts
    // as not given, which fits the -1 in Spec.
    const int n = std::snprintf(buf, sizeof buf, spec, s.width, s.precision, d);
    if (n < 0)
        return;
    // n is the full length even when buf was too small. In that case the conversion runs again
    // into a place of the right size.
    if (size_t(n) < sizeof buf) {
        PutAscii(out, buf, size_t(n));
    } else if constexpr (std::is_same_v<C, char>) {
        const size_t at = out.size();
        out.resize(at + size_t(n));
        // The terminator falls on the string's own closing zero, one behind its last character.
        std::snprintf(out.data() + at, size_t(n) + 1, spec, s.width, s.precision, d);
    } else {
        std::string big(size_t(n), '\0');
        std::snprintf(big.data(), size_t(n) + 1, spec, s.width, s.precision, d);
        PutAscii(out, big.data(), big.size());
    }
}

// Where a cut after n bytes would split a UTF-8 sequence, the cut moves to the sequence's start.
size_t Utf8Cut(const char* t, size_t n)
{
    size_t k = n;
    // Steps back over the continuation bytes before the cut, at most four, to find the lead byte
    // at k - 1.
    while (k > 0 && n - k < 4 && (static_cast<unsigned char>(t[k - 1]) & 0xC0) == 0x80)
        --k;
    // Nothing but continuation bytes: there is no sequence start to move to, so the cut stays.
    if (k == 0)
        return n;
    const unsigned char lead = static_cast<unsigned char>(t[k - 1]);
    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // For C3 A9 cut at n = 1, the lead at 0 needs 2 bytes, 0 + 2 > 1, and the cut moves to 0. At n
    // = 2 the sequence is complete and the cut stays.
    return need > 1 && k - 1 + need > n ? k - 1 : n;
}

// Appends UTF-8 text. The precision counts units of the output, so bytes for narrow and UTF-16
// units for wide, and a character that would not fit whole is left out.
template <class C> void PutNarrowText(std::basic_string<C>& out, const char* t, size_t length, int precision)
{
    if constexpr (std::is_same_v<C, char>) {
        size_t n;
        if (precision < 0) {
            n = length != kNoLength ? length : std::strlen(t);
        } else {
            // strnlen stops at the precision, so text with a precision need not have a terminator.
            n = strnlen(t, std::min(size_t(precision), length));
            // A smaller n means that the text ended by itself, and then there is no cut to adjust.
            if (n == size_t(precision))
                n = Utf8Cut(t, n);
        }
        out.append(t, n);
    } else {
        const auto* p = reinterpret_cast<const unsigned char*>(t);
        const size_t limit = precision < 0 ? kNoLength : size_t(precision);
        size_t written = 0;
        // With kNoLength the first test always holds, and the zero byte ends the loop.
        for (size_t i = 0; i < length && p[i];) {
            size_t k;
            const char32_t cp = utf::DecodeUtf8(p + i, length - i, k);
            char16_t u[2];
            const size_t m = utf::EncodeUtf16(cp, u);
            // A surrogate pair needs two units: with one left it is dropped whole, and nothing
            // after it is printed.
            if (written + m > limit)
                break;
            out.append(u, m);
            written += m;
            i += k;
        }
    }
}

bool IsHighSurrogate(char16_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

// Counterpart of PutNarrowText for UTF-16 text that ends with a zero. The precision again counts
// output units, here UTF-8 bytes when the output is narrow.
template <class C> void PutWideText(std::basic_string<C>& out, const char16_t* t, int precision)
{
    if constexpr (std::is_same_v<C, char16_t>) {
        size_t n = 0;
        if (precision < 0) {
            n = std::char_traits<char16_t>::length(t);
        } else {
            while (n < size_t(precision) && t[n])
                ++n;
            // A high surrogate right before the cut would lose its other half, so it goes as well.
            if (n == size_t(precision) && n > 0 && IsHighSurrogate(t[n - 1]))
                --n;
        }
        out.append(t, n);
    } else {
        const size_t limit = precision < 0 ? kNoLength : size_t(precision);
        size_t written = 0;
        for (size_t i = 0; t[i];) {
            size_t k;
            // Two units are offered only after a high surrogate. The second can be read because
            // t[i] is not zero, so at least the terminator follows.
            const char32_t cp = utf::DecodeUtf16(t + i, IsHighSurrogate(t[i]) ? 2 : 1, k);
            char b[4];
            const size_t m = utf::EncodeUtf8(cp, b);
            if (written + m > limit)
                break;
            out.append(b, m);
            written += m;
            i += k;
        }
    }
}

template <class C> void PutText(std::basic_string<C>& out, const Spec& s, const Text& t)
{
    const size_t start = out.size();
    // A null string prints as "(null)", and precision and width still apply: "%.3s" gives "(nu".
    if (t.isWide ? !t.wide : !t.narrow)
        PutNarrowText(out, "(null)", 6, s.precision);
    else if (t.isWide)
        PutWideText(out, t.wide, s.precision);
    else
        PutNarrowText(out, t.narrow, t.length, s.precision);
    Justify(out, start, s);
}

// Appends one character, converted when the argument and the output differ in kind. A zero is
// appended like any other character and counts towards the length.
template <class C> void PutChar(std::basic_string<C>& out, const Spec& s, bool wide, int v)
{
    const size_t start = out.size();
    if constexpr (std::is_same_v<C, char>) {
        if (wide) {
            char32_t cp = char16_t(v);
            // Half of a surrogate pair has no UTF-8 form of its own, so the replacement character
            // stands in for it.
            if (cp >= 0xD800 && cp <= 0xDFFF)
                cp = utf::kReplacement;
            char b[4];
            out.append(b, utf::EncodeUtf8(cp, b));
        } else {
            out.push_back(char(v));
        }
    } else {
        if (wide) {
            out.push_back(char16_t(v));
        } else {
            const unsigned char b = static_cast<unsigned char>(v);
            // A single byte from 0x80 up is only part of a UTF-8 sequence and cannot be decoded
            // alone.
            out.push_back(b < 0x80 ? char16_t(b) : char16_t(utf::kReplacement));
        }
    }
    Justify(out, start, s);
}

// Prints all digits of a pointer in upper case, without "0x": 0x1234 gives "0000000000001234"
// where pointers have 64 bits. Precision and "#" have no effect.
template <class C> void PutPointer(std::basic_string<C>& out, const Spec& s, const void* p)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(p);
    char digits[sizeof(void*) * 2];
    for (size_t i = sizeof digits; i-- > 0; v >>= 4)
        digits[i] = "0123456789ABCDEF"[v & 15];
    const size_t start = out.size();
    PutAscii(out, digits, sizeof digits);
    Justify(out, start, s);
}

// Serves "%n". The prefix sets how many bytes are written, so target must point to an object of
// that size: one byte for "hh", a short for "h", 64 bits for "ll", an int by default. A null
// target is skipped.
void StoreCount(void* target, int bits, size_t count)
{
    if (!target)
        return;
    switch (bits) {
    case 8:
        *static_cast<signed char*>(target) = static_cast<signed char>(count);
        break;
    case 16:
        *static_cast<short*>(target) = static_cast<short>(count);
        break;
    case 64:
        *static_cast<int64_t*>(target) = static_cast<int64_t>(count);
        break;
    default:
        *static_cast<int*>(target) = static_cast<int>(count);
        break;
    }
}

// Returns the next "%" or the terminator, never null, so Run can measure the literal text by
// subtraction.
template <class C> const C* FindPercent(const C* f)
{
    if constexpr (std::is_same_v<C, char>) {
        return strchrnul(f, '%');
    } else {
        while (*f && *f != u'%')
            ++f;
        return f;
    }
}

// Appends the formatted text to out; false when the call must fail.
template <class C, class Source> bool Run(std::basic_string<C>& out, const C* f, Source& args, unsigned flags)
{
    constexpr bool kWideOut = std::is_same_v<C, char16_t>;
    for (;;) {
        const C* run = f;
        f = FindPercent(f);
        if (f != run)
            out.append(run, size_t(f - run));
        // The only way out for a format that ends in literal text. It bypasses the size check at
        // the end of the loop, which is why Build checks again.
        if (!*f)
            return true;
        ++f;

        Spec s;
        // Flags may come in any order and repeat. A "0" here is a flag, so the width starts with
        // the first digit from 1 to 9.
        for (;; ++f) {
            if (*f == '-')
                s.minus = true;
            else if (*f == '+')
                s.plus = true;
            else if (*f == ' ')
                s.space = true;
            else if (*f == '#')
                s.hash = true;
            else if (*f == '0')
                s.zero = true;
            else
                break;
        }

        if (*f == '*') {
            ++f;
            const int w = args.Star();
            // Checked before the sign is changed, because negating INT_MIN would overflow.
            if (w < -kMaxField || w > kMaxField)
                return false;
            if (w < 0)
                s.minus = true;
            s.width = w < 0 ? -w : w;
        } else {
            for (; *f >= '0' && *f <= '9'; ++f) {
                s.width = s.width * 10 + int(*f - '0');
                // Testing after each digit keeps the product within int: the width is at most
                // 10,000,000 before it is multiplied by ten.
                if (s.width > kMaxField)
                    return false;
            }
        }

        if (*f == '.') {
            ++f;
            // A dot without digits means precision 0.
            s.precision = 0;
            if (*f == '*') {
                ++f;
                const int p = args.Star();
                if (p > kMaxField)
                    return false;
                // A negative "*" precision counts as not given.
                s.precision = p < 0 ? -1 : p;
            } else {
                for (; *f >= '0' && *f <= '9'; ++f) {
                    s.precision = s.precision * 10 + int(*f - '0');
                    if (s.precision > kMaxField)
                        return false;
                }
            }
        }

        // Takes prefixes until something else comes; where several set the same field, the last
        // one wins. Looking ahead at f[1] stays within the format, since *f is not the terminator.
        for (bool more = true; more;) {
            switch (*f) {
            case 'h':
                s.bits = f[1] == 'h' ? 8 : 16;
                f += f[1] == 'h' ? 2 : 1;
                s.text = TextKind::Narrow;
                break;
            case 'l':
                // "l" keeps 32 bits, as long has on Windows, and only "ll" means 64. For text it
                // selects wide characters.
                s.bits = f[1] == 'l' ? 64 : 32;
                f += f[1] == 'l' ? 2 : 1;
                s.text = TextKind::Wide;
                break;
            case 'w':
                s.text = TextKind::Wide;
                ++f;
                break;
            case 'I':
                if (f[1] == '6' && f[2] == '4') {
                    s.bits = 64;
                    f += 3;
                } else if (f[1] == '3' && f[2] == '2') {
                    s.bits = 32;
                    f += 3;
                } else {
                    s.bits = kPointerBits;
                    ++f;
                }
                break;
            case 'z':
            case 'j':
            case 't':
                s.bits = 64;
                ++f;
                break;
            // Accepted and skipped without effect.
            case 'L':
            case 'F':
            case 'N':
                ++f;
                break;
            case 'm':
            case 'M':
            case 'b':
            case 'B':
                // These letters are prefixes only with kFormatScriptStrings and right before "s"
                // or "S". Otherwise the loop ends with the letter still unread, and the switch
                // below prints it as an unknown conversion.
                more = (flags & kFormatScriptStrings) && (f[1] == 's' || f[1] == 'S');
                if (more) {
                    s.script = true;
                    ++f;
                }
                break;
            default:
                more = false;
                break;
            }
        }

        const C conv = *f;
        // The format ends inside a conversion: the unfinished part prints nothing, and the call
        // still succeeds.
        if (!conv)
            return true;
        ++f;
        const bool lower = conv >= 'a' && conv <= 'z';
        // Without a size prefix, lower-case "s" and "c" take text of the output's own kind, and
        // "S" and "C" the other kind. So "%S" in narrow output expects UTF-16.
        const bool wideArg = s.script || s.text == TextKind::Wide ||
                             (s.text == TextKind::Default && (lower ? kWideOut : !kWideOut));

        switch (conv) {
        case 'd':
        case 'i': {
            const int64_t v = SignExtend(args.Integer(s.bits), s.bits);
            // Negating as unsigned also works for INT64_MIN, whose magnitude of 2^63 does not fit
            // int64_t.
            const uint64_t mag = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
            PutInteger(out, s, mag, v < 0, true, 10, false);
            break;
        }
        case 'u':
            PutInteger(out, s, Mask(args.Integer(s.bits), s.bits), false, false, 10, false);
            break;
        case 'o':
            PutInteger(out, s, Mask(args.Integer(s.bits), s.bits), false, false, 8, false);
            break;
        case 'x':
            PutInteger(out, s, Mask(args.Integer(s.bits), s.bits), false, false, 16, false);
            break;
        case 'X':
            PutInteger(out, s, Mask(args.Integer(s.bits), s.bits), false, false, 16, true);
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            PutReal(out, s, char(conv), args.Real());
            break;
        case 'c':
        case 'C':
            PutChar(out, s, wideArg, args.Char());
            break;
        case 's':
        case 'S': {
            Text t;
            args.String(wideArg, t);
            PutText(out, s, t);
            break;
        }
        case 'p':
            PutPointer(out, s, args.Pointer());
            break;
        case 'n':
            // Counts the units written so far in this call, bytes or UTF-16 units by output type.
            StoreCount(args.Target(), s.bits, out.size());
            break;
        default:
            // Handles "%%" as well as unknown letters: the character itself is printed and no
            // argument is taken.
            out.push_back(conv);
            break;
        }
        // The length is returned as int, so longer output fails the call. Testing after each
        // conversion stops the growth early.
        if (out.size() > size_t(INT_MAX))
            return false;
    }
}

// Formats into out (cleared first); the length, or -1 with out empty.
template <class C, class Source>
int Build(std::basic_string<C>& out, const C* format, Source& args, unsigned flags)
{
    out.clear();
    if (!format || !Run(out, format, args, flags) || out.size() > size_t(INT_MAX)) {
        // Drops what was written before the failure, so callers never see partial text.
        out.clear();
        return -1;
    }
    return int(out.size());
}

// The output is built apart and moved in, so an argument may point into out itself. The first
// allocation is sized from the format so that a typical line does not grow again.
template <class C, class Source>
int Replace(std::basic_string<C>& out, const C* format, Source& args, unsigned flags, size_t count)
{
    std::basic_string<C> text;
    if (format) {
        // Twelve units per argument on top of the format's length: "%d items" with one argument
        // reserves 8 + 12 = 20.
        const size_t guess = std::char_traits<C>::length(format) + 12 * count;
        if (guess > text.capacity())
            text.reserve(guess);
    }
    const int n = Build(text, format, args, flags);
    // Also runs after a failure, so out loses its old content and is left empty.
    out = std::move(text);
    return n;
}

// The run-time library's names format into a per-thread buffer that keeps its capacity.
template <class C> std::basic_string<C>& Scratch()
{
    // One string for each thread and character type. The next formatting call on the same thread
    // overwrites it, so results must be copied out first.
    thread_local std::basic_string<C> s;
    return s;
}

// Frees the buffer after an unusually long text, so that one such call does not hold the memory
// for the thread's lifetime. It may clear the text, so call it last.
template <class C> void ReleaseScratch(std::basic_string<C>& s)
{
    if (s.capacity() > 65536) {
        s.clear();
        s.shrink_to_fit();
    }
}

// Formats the full text first and then copies what fits. With "abcd", a count of 5 stores the text
// and its terminator and returns 4; a count of 4 stores four characters without a terminator and
// returns 4; a count of 3 stores "abc" without a terminator and returns -1.
template <class C> int FormatBounded(C* buffer, size_t count, const C* format, va_list args)
{
    std::basic_string<C>& text = Scratch<C>();
    VaSource src(args);
    const int n = Build(text, format, src, kFormatDefault);
    int result;
    // A null buffer is an error only with a count above 0. On failure a usable buffer gets an
    // empty string.
    if (n < 0 || (!buffer && count)) {
        if (buffer && count)
            buffer[0] = 0;
        result = -1;
    } else if (size_t(n) < count) {
        std::copy_n(text.data(), size_t(n), buffer);
        buffer[n] = 0;
        result = n;
    } else {
        if (count)
            std::copy_n(text.data(), count, buffer);
        result = size_t(n) == count ? n : -1;
    }
    ReleaseScratch(text);
    return result;
}

// Returns the length without the terminator, or -1 on failure, by really formatting into the
// scratch buffer.
template <class C> int FormatLength(const C* format, va_list args)
{
    std::basic_string<C>& text = Scratch<C>();
    VaSource src(args);
    const int n = Build(text, format, src, kFormatDefault);
    ReleaseScratch(text);
    return n;
}

} // namespace

int FormatArgs(std::string& out, const char* format, const FormatArg* args, size_t count, unsigned flags)
{
    ListSource src(args, count);
    return Replace(out, format, src, flags, count);
}

int FormatVa(std::string& out, const char* format, va_list args)
{
    VaSource src(args);
    // The number of arguments in a va_list is unknown, so 4 is assumed for the first allocation;
    // it has no effect on the result.
    return Replace(out, format, src, kFormatDefault, 4);
}

int FormatArgs(std::u16string& out, const char16_t* format, const FormatArg* args, size_t count,
               unsigned flags)
{
    ListSource src(args, count);
    return Replace(out, format, src, flags, count);
}

int FormatVa(std::u16string& out, const char16_t* format, va_list args, unsigned flags)
{
    VaSource src(args);
    return Replace(out, format, src, flags, 4);
}

} // namespace lw

// May leave the buffer without a terminator when the text fills it or is cut; callers have to
// allow for that.
int _vsnprintf(char* buffer, size_t count, const char* format, va_list args)
{
    return lw::FormatBounded(buffer, count, format, args);
}

int _snprintf(char* buffer, size_t count, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = lw::FormatBounded(buffer, count, format, args);
    va_end(args);
    return n;
}

int _vscprintf(const char* format, va_list args)
{
    return lw::FormatLength(format, args);
}

int _scprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = lw::FormatLength(format, args);
    va_end(args);
    return n;
}

int _vsnwprintf(char16_t* buffer, size_t count, const char16_t* format, va_list args)
{
    return lw::FormatBounded(buffer, count, format, args);
}

int _snwprintf(char16_t* buffer, size_t count, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = lw::FormatBounded(buffer, count, format, args);
    va_end(args);
    return n;
}

int _vscwprintf(const char16_t* format, va_list args)
{
    return lw::FormatLength(format, args);
}

// Takes no buffer size, so the buffer needs room for the text and its terminator, up to 1025
// bytes. Longer text is cut at 1024, and the return value is the length after the cut.
int wvsprintfA(char* buffer, const char* format, va_list args)
{
    constexpr size_t kLimit = 1024;
    if (!buffer)
        return 0;
    std::string& text = lw::Scratch<char>();
    lw::VaSource src(args);
    const int n = lw::Build(text, format, src, lw::kFormatDefault);
    // A failed format counts as length 0: the buffer gets an empty string and the call returns 0,
    // not -1.
    const size_t len = n < 0 ? 0 : std::min(size_t(n), kLimit);
    std::copy_n(text.data(), len, buffer);
    buffer[len] = 0;
    lw::ReleaseScratch(text);
    return int(len);
}

int wsprintfA(char* buffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = wvsprintfA(buffer, format, args);
    va_end(args);
    return n;
}
