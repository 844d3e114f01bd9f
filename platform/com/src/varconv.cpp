// VariantChangeType(Ex), VarCmp and the date helpers. The rules are listed in com/variant.h.

#include "com/dispatch.h"
#include "com/safearray.h"
#include "com/variant.h"

#include "win32/format.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{

using u128 = unsigned __int128;
using i128 = __int128;

// The limits are whole days. InDateRange compares the truncated date with them, so 2958465.75,
// which is 18:00 on the last day, still passes.
constexpr double kMinDate = -657434.0; // 100-01-01
constexpr double kMaxDate = 2958465.0; // 9999-12-31
// The first mantissa too large for the 96 bits that Hi32 and Lo64 of a DECIMAL hold together.
constexpr u128 kDecimalLimit = (static_cast<u128>(1) << 96);

// 10^38 is the largest power of ten a u128 holds; callers keep n within 0..38.
constexpr int kMaxPow10 = 38;

// Repeated integer multiplication keeps the result exact. An n of 0 gives 1, so a scale of 0
// divides or multiplies by 1.
u128 Pow10(int n)
{
    u128 value = 1;
    for (int i = 0; i < n; ++i)
        value *= 10;
    return value;
}

// ---------------------------------------------------------------------------------------------
// Numbers read from text.

struct ParsedNumber {
    bool negative = false;
    bool radix = false; // &H or &O
    // Holds the value only when radix is set. The sign stays in negative, and digits, exponent and
    // plain are then unused.
    uint64_t radixValue = 0;
    // Empty stands for zero, and the code that reads the digits tests for that first.
    std::string digits; // significant digits, no leading zeros
    int exponent = 0;   // value = digits * 10^exponent
    std::string plain;  // the decimal text without blanks and "+", for from_chars
};

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Shortens the view from both ends without copying. Text of nothing but blanks becomes empty,
// which ParseNumber and ParseDate then refuse.
std::u16string_view Trim(std::u16string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Reads an optional sign, then either a &H or &O number or a decimal with an optional point and
// exponent, and accepts it only when the whole trimmed text is used up. For "-12.50e1" the digits
// are first 1250 with exponent 1 - 2 = -1, and dropping the trailing zero leaves 125 with exponent
// 0, which is -125. The caller must pass a fresh ParsedNumber, because digits is appended to and
// negative is set only when a sign is present.
bool ParseNumber(std::u16string_view text, ParsedNumber& out)
{
    text = Trim(text);
    size_t i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        out.negative = text[i] == u'-';
        ++i;
    }
    // A lone "&" does not enter this branch. It falls through to the decimal loop, which finds no
    // digit and fails.
    if (i + 1 < text.size() && text[i] == u'&') {
        char16_t kind = text[i + 1];
        int base = (kind == u'H' || kind == u'h') ? 16 : (kind == u'O' || kind == u'o') ? 8 : 0;
        if (!base)
            return false;
        i += 2;
        // The prefix without a digit after it, as in "&H", is not a number.
        if (i == text.size())
            return false;
        uint64_t value = 0;
        for (; i < text.size(); ++i) {
            char16_t c = text[i];
            // The 99 for other characters is above both bases, so the next test refuses them
            // together with digits too large for the base, such as 8 in an octal number.
            int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                        : c >= u'a' && c <= u'f' ? c - u'a' + 10
                        : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                 : 99;
            if (digit >= base)
                return false;
            // Tests before multiplying, because the uint64_t product would wrap silently. Text of
            // more than 64 bits is reported as no number, so callers return a type mismatch and
            // not an overflow.
            if (value > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(digit)) / base)
                return false;
            value = value * base + static_cast<uint64_t>(digit);
        }
        out.radix = true;
        out.radixValue = value;
        return true;
    }
    out.plain.clear();
    if (out.negative)
        out.plain.push_back('-');
    bool anyDigit = false;
    // Counts the digits after the point, including leading zeros that are not stored. For "0.05"
    // the stored digits are 5 and the count is 2, which gives 5 * 10^-2.
    int fractionDigits = 0;
    bool inFraction = false;
    for (; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'0' && c <= u'9') {
            anyDigit = true;
            out.plain.push_back(static_cast<char>(c));
            if (!out.digits.empty() || c != u'0')
                out.digits.push_back(static_cast<char>(c));
            if (inFraction)
                ++fractionDigits;
        } else if (c == u'.' && !inFraction) {
            inFraction = true;
            out.plain.push_back('.');
        } else {
            // A second point ends up here too. The character must then begin an exponent, or the
            // length test further down fails.
            break;
        }
    }
    // One digit on either side of the point is enough, so ".5" and "5." are numbers while "." and
    // "-" are not.
    if (!anyDigit)
        return false;
    long exponent = 0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        out.plain.push_back('e');
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
            negativeExponent = text[i] == u'-';
            // Unlike the plus before the number, a plus in the exponent may stay in plain, because
            // from_chars accepts it there.
            out.plain.push_back(static_cast<char>(text[i]));
            ++i;
        }
        bool anyExponentDigit = false;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
            anyExponentDigit = true;
            out.plain.push_back(static_cast<char>(text[i]));
            // Stops accumulating at six digits, so the exponent is at most 999999 and can't
            // overflow however long the text is. A value that size is far outside the range of the
            // targets anyway.
            if (exponent < 100000)
                exponent = exponent * 10 + (text[i] - u'0');
        }
        if (!anyExponentDigit)
            return false;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != text.size())
        return false;
    // Moves the point behind the last stored digit: "1.25e3" gives digits 125 and exponent 3 - 2 =
    // 1.
    out.exponent = static_cast<int>(exponent) - fractionDigits;
    // Drop trailing zeros of the significant digits into the exponent.
    while (!out.digits.empty() && out.digits.back() == '0') {
        out.digits.pop_back();
        ++out.exponent;
    }
    return true;
}

// The magnitude of digits * 10^(exponent + shift) rounded half to even; false when it exceeds limit.
bool DigitsToInteger(const std::string& digits, int exponent, int shift, u128 limit, u128& out)
{
    out = 0;
    if (digits.empty())
        return true;
    const long length = static_cast<long>(digits.size());
    // The number of digits before the point once the shift is applied. Digits 135 with exponent -1
    // give 2, so the integer part is 13 and the 5 decides the rounding.
    const long intLength = length + exponent + shift;
    // The first digit is not zero, so more than 40 integer digits are beyond a u128. Refusing them
    // here also keeps a huge exponent from running the loop below.
    if (intLength > 40)
        return false;
    u128 value = 0;
    for (long k = 0; k < intLength; ++k) {
        // Places past the stored digits are the zeros that a positive exponent stands for.
        int d = k < length ? digits[k] - '0' : 0;
        value = value * 10 + static_cast<u128>(d);
        // Testing after each digit keeps value small enough that the next multiplication by ten
        // can't wrap. With a limit of the full u128 range the test can't fire, so such a caller
        // must keep the integer part below 39 digits, as DecFromDigits does with 29.
        if (value > limit)
            return false;
    }
    // Below 0.1 (intLength < 0) the value rounds to 0.
    if (intLength >= 0 && intLength < length) {
        // With intLength 0 this is the first digit after the point, so 0.5 rounds to 0 and 0.6 to
        // 1.
        int roundDigit = digits[intLength] - '0';
        bool rest = false;
        for (long k = intLength + 1; k < length; ++k)
            if (digits[k] != '0')
                rest = true;
        // Exactly half goes to the even neighbour: 12.5 gives 12 and 13.5 gives 14. A nonzero
        // digit after the 5 makes it more than half, so 12.51 gives 13.
        if (roundDigit > 5 || (roundDigit == 5 && (rest || (value & 1))))
            ++value;
        // Rounding up can step over a limit that the digits themselves kept.
        if (value > limit)
            return false;
    }
    out = value;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Decimal values.

struct Dec {
    // The value is mantissa / 10^scale with this sign. The mantissa may be wider than 96 bits
    // between steps, and ToDECIMAL makes the final check.
    bool negative = false;
    u128 mantissa = 0;
    int scale = 0;
};

// Takes the fields as they are. ConvertValue and VarCmp call IsValidDECIMAL first, which keeps the
// scale within 0..28 for the powers of ten used later.
Dec FromDECIMAL(const DECIMAL& d)
{
    Dec out;
    out.negative = (d.sign & DECIMAL_NEG) != 0;
    out.mantissa = (static_cast<u128>(d.Hi32) << 64) | d.Lo64;
    out.scale = d.scale;
    return out;
}

// A DECIMAL with a scale above 28 or a sign other than 0 and DECIMAL_NEG is no value at all.
bool IsValidDECIMAL(const DECIMAL& d)
{
    // The mask leaves the bits other than the sign bit, and one of those being set makes the value
    // invalid.
    return d.scale <= 28 && (d.sign & ~DECIMAL_NEG) == 0;
}

// Refuses a mantissa of 2^96 or more and a scale outside 0..28, and leaves out unchanged in that
// case.
bool ToDECIMAL(const Dec& value, DECIMAL& out)
{
    if (value.mantissa >= kDecimalLimit || value.scale < 0 || value.scale > 28)
        return false;
    out.wReserved = 0;
    out.scale = static_cast<BYTE>(value.scale);
    // A negative zero is stored with sign 0, so zero has one sign in the results.
    out.sign = value.negative && value.mantissa != 0 ? DECIMAL_NEG : 0;
    out.Hi32 = static_cast<ULONG>(value.mantissa >> 64);
    out.Lo64 = static_cast<ULONGLONG>(value.mantissa);
    return true;
}

// Rounds away the last `drop` digits, half to even. Every u128 is below half of 10^39, so dropping
// more than 38 digits leaves 0 (and no power of ten that wraps to 0 is ever divided by).
u128 DropDigits(u128 mantissa, int drop)
{
    if (drop <= 0)
        return mantissa;
    if (drop > kMaxPow10)
        return 0;
    // The divisor is at least 10 and therefore even, so half of it is exact and the tie test below
    // is reliable.
    u128 divisor = Pow10(drop);
    u128 quotient = mantissa / divisor;
    u128 remainder = mantissa % divisor;
    u128 half = divisor / 2;
    // A tie goes to the even quotient: dropping one digit of 12345 gives 1234, and of 12355 gives
    // 1236.
    if (remainder > half || (remainder == half && (quotient & 1)))
        ++quotient;
    return quotient;
}

// Builds a Dec from digits * 10^exponent. Digits too fine for the format are rounded away, while a
// value too large for it returns false. Digits 125 with exponent -1 become mantissa 125 and scale
// 1.
bool DecFromDigits(bool negative, const std::string& digits, int exponent, Dec& out)
{
    out = Dec{};
    out.negative = negative;
    if (digits.empty())
        return true;
    // Keep at most 29 significant digits, rounding the rest away.
    std::string kept = digits;
    int e = exponent;
    // 2^96 has 29 decimal digits, so more digits than that can't be kept.
    if (kept.size() > 29) {
        int drop = static_cast<int>(kept.size()) - 29;
        u128 rounded;
        // An exponent of 0 and a shift of -drop leave exactly 29 integer digits, which fit a u128
        // even when rounding carries 29 nines to 10^29.
        if (!DigitsToInteger(kept, 0, -drop, ~static_cast<u128>(0), rounded))
            return false;
        kept.clear();
        for (; rounded; rounded /= 10)
            kept.insert(kept.begin(), static_cast<char>('0' + static_cast<int>(rounded % 10)));
        // The removed digits move into the exponent, so the size of the value stays the same.
        e += drop;
    }
    u128 mantissa = 0;
    for (char c : kept)
        mantissa = mantissa * 10 + static_cast<u128>(c - '0');
    int scale = e < 0 ? -e : 0;
    if (e > 0) {
        // Stops at the first product that no longer fits. The mantissa is at least 1 here, so even
        // a huge exponent leaves after at most 29 rounds and nothing wraps.
        for (int k = 0; k < e; ++k) {
            mantissa *= 10;
            if (mantissa >= kDecimalLimit)
                return false;
        }
    }
    if (scale > 28) {
        // Digits below 10^-28 round away; a value too small for any of them is 0, as on Windows.
        mantissa = DropDigits(mantissa, scale - 28);
        scale = mantissa ? 28 : 0;
    }
    // A mantissa of 29 digits can still be above 96 bits. Giving up one fraction digit and one
    // step of scale keeps the value: 29 nines at scale 28 become 10^28 at scale 27, which is 10.
    while (mantissa >= kDecimalLimit && scale > 0) {
        mantissa = DropDigits(mantissa, 1);
        --scale;
    }
    // No fraction digits are left to give up, so the integer part itself is too large.
    if (mantissa >= kDecimalLimit)
        return false;
    out.mantissa = mantissa;
    out.scale = scale;
    return true;
}

// Writes plain decimal text without an exponent. Mantissa 15000 at scale 4 loses three zeros and
// becomes 15 at scale 1, which is "1.5".
std::string DecToText(const Dec& value)
{
    std::string digits;
    u128 v = value.mantissa;
    while (v) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    }
    int scale = value.scale;
    // Trailing zeros of the fraction say nothing.
    while (scale > 0 && !digits.empty() && digits.back() == '0') {
        digits.pop_back();
        --scale;
    }
    // A zero mantissa produced no digits. Returning here also drops its sign, so "-0" is not
    // written.
    if (digits.empty())
        return "0";
    // Pads so that one digit stands before the point. Mantissa 5 at scale 4 gets four zeros in
    // front and becomes "0.0005".
    if (static_cast<int>(digits.size()) <= scale)
        digits.insert(digits.begin(), static_cast<size_t>(scale - static_cast<int>(digits.size()) + 1), '0');
    if (scale > 0)
        digits.insert(digits.end() - scale, '.');
    if (value.negative)
        digits.insert(digits.begin(), '-');
    return digits;
}

// ---------------------------------------------------------------------------------------------
// Dates.

// Days from 1970-01-01 of a proleptic Gregorian date.
long DaysFromCivil(long y, unsigned m, unsigned d)
{
    // Counts years from March, so January and February belong to the year before and the leap day
    // is the last day of a year.
    y -= m <= 2;
    // Division in C++ rounds toward zero, so negative years are moved down first to get the floor.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The day within the year that starts in March. The fraction 153/5 gives the month starts 0,
    // 31, 61, 92 and so on without a table.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 Gregorian years have 400 * 365 + 97 = 146097 days. The last constant moves day 0 from
    // 0000-03-01 to 1970-01-01.
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same years from March and the same constants, so the two
// must be changed together.
void CivilFromDays(long z, long& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days counted so far before dividing by 365. Without that, the last days
    // of a cycle would land in the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the calendar year that follows the March year.
    y += m <= 2;
}

// This is -25569. Subtracting it turns days from 1970 into automation days, and adding it goes the
// other way.
const long kEpochOffset = DaysFromCivil(1899, 12, 30); // automation day 0 in days from 1970

bool IsLeap(long y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be within 1..12, because it indexes the table unchecked. DateFromParts tests it
// before calling.
int DaysInMonth(long y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

bool InDateRange(double date)
{
    // NaN and the infinities are refused before the later conversion of the day to long, which
    // would be undefined for them.
    if (!std::isfinite(date))
        return false;
    double day = std::trunc(date);
    return day >= kMinDate && day <= kMaxDate;
}

// Reads up to maxDigits digits and leaves i behind the last one taken. Surplus digits stay in the
// text, where the caller's separator or end test fails on them.
bool ParseUnsigned(std::u16string_view text, size_t& i, int maxDigits, int& value)
{
    int count = 0;
    value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && count < maxDigits) {
        value = value * 10 + (text[i] - u'0');
        ++i;
        ++count;
    }
    return count > 0;
}

// Reads hours and minutes with optional seconds, one or two digits each. Seconds that are left out
// count as 0, and i stops behind the time so that ParseDate can check for trailing text.
bool ParseTime(std::u16string_view text, size_t& i, int& h, int& mi, int& s)
{
    if (!ParseUnsigned(text, i, 2, h) || i >= text.size() || text[i] != u':')
        return false;
    ++i;
    if (!ParseUnsigned(text, i, 2, mi))
        return false;
    s = 0;
    if (i < text.size() && text[i] == u':') {
        ++i;
        if (!ParseUnsigned(text, i, 2, s))
            return false;
    }
    return h < 24 && mi < 60 && s < 60;
}

// Accepts a time alone, a date as year-month-day, or that date followed by one blank or "T" and a
// time. Field order is fixed and no locale is consulted.
bool ParseDate(std::u16string_view text, DATE& out)
{
    text = Trim(text);
    size_t i = 0;
    // Starting from automation day 0 makes a text with just a time come out as a pure fraction:
    // "06:00" gives 0.25.
    lw::DateParts parts{1899, 12, 30, 0, 0, 0};
    size_t probe = 0;
    int first = 0;
    // Looks ahead with its own index, so i stays at the start for whichever form is then read. The
    // result is ignored because the next character decides.
    ParseUnsigned(text, probe, 4, first);
    if (probe < text.size() && text[probe] == u':') {
        if (!ParseTime(text, i, parts.hour, parts.minute, parts.second))
            return false;
    } else {
        if (!ParseUnsigned(text, i, 4, parts.year) || i >= text.size() || text[i] != u'-')
            return false;
        ++i;
        if (!ParseUnsigned(text, i, 2, parts.month) || i >= text.size() || text[i] != u'-')
            return false;
        ++i;
        if (!ParseUnsigned(text, i, 2, parts.day))
            return false;
        if (i < text.size()) {
            if (text[i] != u' ' && text[i] != u'T')
                return false;
            ++i;
            if (!ParseTime(text, i, parts.hour, parts.minute, parts.second))
                return false;
        }
    }
    if (i != text.size())
        return false;
    // The calendar test happens here, so "2001-02-29" is well formed but still refused.
    return lw::DateFromParts(parts, out);
}

std::string DateToText(DATE date)
{
    lw::DateParts p;
    if (!lw::DateToParts(date, p))
        return {};
    // Tested before dateOnly, so midnight of day 0 is written as "00:00:00" and not as a date.
    bool timeOnly = p.year == 1899 && p.month == 12 && p.day == 30;
    bool dateOnly = p.hour == 0 && p.minute == 0 && p.second == 0;
    if (timeOnly)
        return lw::Format("%02d:%02d:%02d", p.hour, p.minute, p.second);
    if (dateOnly)
        return lw::Format("%04d-%02d-%02d", p.year, p.month, p.day);
    return lw::Format("%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
}

// ---------------------------------------------------------------------------------------------
// Values of the number kinds, taken from a source variant.

enum class Kind { Int, UInt, Real, Cur, Decimal, Text };

// The kind says which member counts: i for Int, u for UInt, d for Real, dec for Decimal and text
// for Text. For Cur, i holds ten-thousandths. The text is a view into the source string, so the
// source variant must outlive the Number.
struct Number {
    Kind kind = Kind::Int;
    bool fromBool = false;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    Dec dec;
    std::u16string_view text;
};

// source is plain (not by reference), not an object, array, null or error.
bool ReadNumber(const VARIANT& v, Number& n)
{
    switch (v.vt) {
    case VT_EMPTY:
        n.kind = Kind::Int;
        n.i = 0;
        return true;
    case VT_I1:
        // The signed cases rely on the default kind Int, so n must be a fresh Number.
        n.i = v.cVal;
        return true;
    case VT_I2:
        n.i = v.iVal;
        return true;
    case VT_I4:
        n.i = v.lVal;
        return true;
    case VT_INT:
        n.i = v.intVal;
        return true;
    case VT_I8:
        n.i = v.llVal;
        return true;
    case VT_BOOL:
        // Any nonzero boolVal counts as True and reads as -1.
        n.i = v.boolVal ? -1 : 0;
        n.fromBool = true;
        return true;
    case VT_UI1:
        n.kind = Kind::UInt;
        n.u = v.bVal;
        return true;
    case VT_UI2:
        n.kind = Kind::UInt;
        n.u = v.uiVal;
        return true;
    case VT_UI4:
        n.kind = Kind::UInt;
        n.u = v.ulVal;
        return true;
    case VT_UINT:
        n.kind = Kind::UInt;
        n.u = v.uintVal;
        return true;
    case VT_UI8:
        n.kind = Kind::UInt;
        n.u = v.ullVal;
        return true;
    case VT_R4:
        n.kind = Kind::Real;
        n.d = v.fltVal;
        return true;
    case VT_R8:
        n.kind = Kind::Real;
        n.d = v.dblVal;
        return true;
    case VT_DATE:
        n.kind = Kind::Real;
        n.d = v.date;
        return true;
    case VT_CY:
        n.kind = Kind::Cur;
        n.i = v.cyVal.int64;
        return true;
    case VT_DECIMAL:
        n.kind = Kind::Decimal;
        n.dec = FromDECIMAL(v.decVal);
        return true;
    case VT_BSTR:
        n.kind = Kind::Text;
        // A null BSTR reads as empty text, which is then no number. The length comes from
        // SysStringLen, so an embedded zero character does not cut the text short.
        n.text = v.bstrVal ? std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)) : std::u16string_view();
        return true;
    default:
        return false;
    }
}

// The value rounded to an integer (half to even), with sign, or the failure.
HRESULT ToInteger(const Number& n, bool& negative, u128& magnitude)
{
    negative = false;
    switch (n.kind) {
    case Kind::Int:
        negative = n.i < 0;
        // Negating in 128 bits gives the smallest int64_t its magnitude 2^63, which int64_t itself
        // can't hold.
        magnitude = negative ? static_cast<u128>(-(static_cast<i128>(n.i))) : static_cast<u128>(n.i);
        return S_OK;
    case Kind::UInt:
        magnitude = n.u;
        return S_OK;
    case Kind::Real: {
        // The bound is 2^65. It keeps the later cast to u128 defined and is deliberately wider
        // than the targets, whose own limits the callers check.
        if (!std::isfinite(n.d) || std::fabs(n.d) >= 1.8446744073709552e19 * 2)
            return DISP_E_OVERFLOW;
        // In the default rounding mode ties go to even, so 2.5 gives 2 and 3.5 gives 4, matching
        // DropDigits and DigitsToInteger.
        double r = std::nearbyint(n.d);
        negative = r < 0;
        magnitude = static_cast<u128>(std::fabs(r));
        return S_OK;
    }
    case Kind::Cur: {
        negative = n.i < 0;
        u128 m = negative ? static_cast<u128>(-(static_cast<i128>(n.i))) : static_cast<u128>(n.i);
        // Four digits are the fraction of a currency value: 25000 stands for 2.5 and gives 2.
        magnitude = DropDigits(m, 4);
        return S_OK;
    }
    case Kind::Decimal:
        negative = n.dec.negative;
        magnitude = DropDigits(n.dec.mantissa, n.dec.scale);
        return S_OK;
    case Kind::Text: {
        ParsedNumber p;
        if (!ParseNumber(n.text, p))
            return DISP_E_TYPEMISMATCH;
        negative = p.negative;
        if (p.radix) {
            magnitude = p.radixValue;
            return S_OK;
        }
        // The 2^70 limit is above the 64-bit targets, so values that could fit get through and the
        // caller does the exact check.
        if (!DigitsToInteger(p.digits, p.exponent, 0, static_cast<u128>(1) << 70, magnitude))
            return DISP_E_OVERFLOW;
        return S_OK;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT ToDouble(const Number& n, double& out)
{
    switch (n.kind) {
    case Kind::Int:
        out = static_cast<double>(n.i);
        return S_OK;
    case Kind::UInt:
        out = static_cast<double>(n.u);
        return S_OK;
    case Kind::Real:
        out = n.d;
        return S_OK;
    case Kind::Cur:
        out = static_cast<double>(n.i) / 10000.0;
        return S_OK;
    case Kind::Decimal: {
        // Going through text leaves one correctly rounded conversion. Converting the mantissa and
        // then dividing by a power of ten would round twice.
        std::string text = DecToText(n.dec);
        std::from_chars(text.data(), text.data() + text.size(), out);
        return S_OK;
    }
    case Kind::Text: {
        ParsedNumber p;
        if (!ParseNumber(n.text, p))
            return DISP_E_TYPEMISMATCH;
        if (p.radix) {
            out = p.negative ? -static_cast<double>(p.radixValue) : static_cast<double>(p.radixValue);
            return S_OK;
        }
        // Zero is settled here with its sign, whatever exponent was written after it.
        if (p.digits.empty()) {
            out = p.negative ? -0.0 : 0.0;
            return S_OK;
        }
        auto result = std::from_chars(p.plain.data(), p.plain.data() + p.plain.size(), out);
        // from_chars reports values too small and too large with the same code and leaves out
        // unchanged. The place of the first digit tells them apart: "1e-400" gives 1 - 400, below
        // 0, and "1e400" gives 401.
        if (result.ec == std::errc::result_out_of_range) {
            // Too small to hold is zero; too large overflows.
            if (static_cast<long>(p.digits.size()) + p.exponent < 0) {
                out = p.negative ? -0.0 : 0.0;
                return S_OK;
            }
            return DISP_E_OVERFLOW;
        }
        if (result.ec != std::errc())
            return DISP_E_TYPEMISMATCH;
        return S_OK;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

// Negative zero returns "0" here, since the format would print "-0" for it. Seven digits suit a
// float and fifteen a double, so 0.1 held as a float is written "0.1" and not with its binary
// tail.
std::string RealText(double value, int digits)
{
    if (value == 0)
        return "0";
    return lw::Format(digits == 7 ? "%.7G" : "%.15G", value);
}

// Integers, currency and decimals carry over exactly. Reals and text go through DecFromDigits,
// which may round and reports values that are too large.
HRESULT ToDec(const Number& n, Dec& out)
{
    switch (n.kind) {
    case Kind::Int:
        out.negative = n.i < 0;
        out.mantissa = out.negative ? static_cast<u128>(-(static_cast<i128>(n.i))) : static_cast<u128>(n.i);
        out.scale = 0;
        return S_OK;
    case Kind::UInt:
        out = Dec{false, n.u, 0};
        return S_OK;
    case Kind::Cur:
        out.negative = n.i < 0;
        out.mantissa = out.negative ? static_cast<u128>(-(static_cast<i128>(n.i))) : static_cast<u128>(n.i);
        out.scale = 4;
        return S_OK;
    case Kind::Decimal:
        out = n.dec;
        return S_OK;
    case Kind::Real: {
        if (!std::isfinite(n.d))
            return DISP_E_OVERFLOW;
        // Fifteen significant digits turn the double 0.1 into mantissa 1 at scale 1, not into its
        // long binary expansion. Text with an exponent, as for 1e300, is understood by ParseNumber
        // and then refused as too large.
        std::string text = RealText(n.d, 15);
        std::u16string wide(text.begin(), text.end());
        ParsedNumber p;
        if (!ParseNumber(wide, p))
            return DISP_E_OVERFLOW;
        return DecFromDigits(p.negative, p.digits, p.exponent, out) ? S_OK : DISP_E_OVERFLOW;
    }
    case Kind::Text: {
        ParsedNumber p;
        if (!ParseNumber(n.text, p))
            return DISP_E_TYPEMISMATCH;
        if (p.radix) {
            out = Dec{p.negative, p.radixValue, 0};
            return S_OK;
        }
        return DecFromDigits(p.negative, p.digits, p.exponent, out) ? S_OK : DISP_E_OVERFLOW;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

// The result is in ten-thousandths. Each case but Cur builds a sign and a magnitude, and the
// common end checks them against the int64_t range.
HRESULT ToCurrency(const Number& n, int64_t& out)
{
    u128 magnitude = 0;
    bool negative = false;
    switch (n.kind) {
    case Kind::Int:
    case Kind::UInt: {
        HRESULT hr = ToInteger(n, negative, magnitude);
        if (FAILED(hr))
            return hr;
        if (magnitude > (static_cast<u128>(1) << 64))
            return DISP_E_OVERFLOW;
        // A magnitude up to 2^64 times 10000 stays below 2^78, so the product can't wrap.
        magnitude *= 10000;
        break;
    }
    case Kind::Cur:
        out = n.i;
        return S_OK;
    case Kind::Real: {
        // The bound keeps the cast below well defined. It is coarser than the true limit, near
        // 9.2e14, so the check at the end is still needed.
        if (!std::isfinite(n.d) || std::fabs(n.d) > 1e15)
            return DISP_E_OVERFLOW;
        double r = std::nearbyint(n.d * 10000.0);
        negative = r < 0;
        magnitude = static_cast<u128>(std::fabs(r));
        break;
    }
    case Kind::Decimal: {
        negative = n.dec.negative;
        if (n.dec.scale >= 4) {
            // Digits beyond the fourth decimal round half to even.
            magnitude = DropDigits(n.dec.mantissa, n.dec.scale - 4);
        } else {
            // A mantissa below 2^96 times at most 10^4 fits easily in 128 bits.
            magnitude = n.dec.mantissa * Pow10(4 - n.dec.scale);
        }
        break;
    }
    case Kind::Text: {
        ParsedNumber p;
        if (!ParseNumber(n.text, p))
            return DISP_E_TYPEMISMATCH;
        negative = p.negative;
        // The shift of 4 scales before rounding, so the text is rounded once: "1.23455" gives
        // 12345 and a tie, which goes to the even 12346.
        if (p.radix)
            magnitude = static_cast<u128>(p.radixValue) * 10000;
        else if (!DigitsToInteger(p.digits, p.exponent, 4, static_cast<u128>(1) << 70, magnitude))
            return DISP_E_OVERFLOW;
        break;
    }
    }
    // The negative side reaches one further, to -2^63.
    u128 limit = negative ? (static_cast<u128>(1) << 63) : (static_cast<u128>(1) << 63) - 1;
    if (magnitude > limit)
        return DISP_E_OVERFLOW;
    out = negative ? static_cast<int64_t>(-static_cast<i128>(magnitude)) : static_cast<int64_t>(magnitude);
    return S_OK;
}

bool IsZero(const Number& n)
{
    switch (n.kind) {
    case Kind::Int:
    case Kind::Cur:
        return n.i == 0;
    case Kind::UInt:
        return n.u == 0;
    case Kind::Real:
        return n.d == 0;
    case Kind::Decimal:
        return n.dec.mantissa == 0;
    // ToBool handles text before it asks, so this case serves to complete the switch.
    case Kind::Text:
        return false;
    }
    return false;
}

// Folds ASCII letters on both sides, so b must be plain ASCII.
bool EqualsNoCase(std::u16string_view a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t k = 0; k < n; ++k) {
        char16_t c = a[k];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        char e = b[k];
        if (e >= 'A' && e <= 'Z')
            e = static_cast<char>(e - 'A' + 'a');
        if (c != static_cast<char16_t>(e))
            return false;
    }
    return true;
}

HRESULT ToBool(const Number& n, bool& out)
{
    if (n.kind != Kind::Text) {
        out = !IsZero(n);
        return S_OK;
    }
    std::u16string_view text = Trim(n.text);
    if (EqualsNoCase(text, "true")) {
        out = true;
        return S_OK;
    }
    if (EqualsNoCase(text, "false")) {
        out = false;
        return S_OK;
    }
    double value = 0;
    HRESULT hr = ToDouble(n, value);
    // A number too large for a double is certainly not zero, so "1e400" is True. Text that is no
    // number, including empty text, still fails.
    if (hr == DISP_E_OVERFLOW)
        value = 1;
    else if (FAILED(hr))
        return hr;
    out = value != 0;
    return S_OK;
}

// Writes text that does not depend on a locale. Strings, nulls and errors have no case here,
// because ConvertValue settles them before it calls.
HRESULT TextOf(const VARIANT& v, USHORT flags, std::string& out)
{
    switch (v.vt) {
    case VT_EMPTY:
        out.clear();
        return S_OK;
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT:
    case VT_UI8: {
        Number n;
        ReadNumber(v, n);
        out = n.kind == Kind::Int ? std::to_string(n.i) : std::to_string(n.u);
        return S_OK;
    }
    case VT_R4:
        out = RealText(v.fltVal, 7);
        return S_OK;
    case VT_R8:
        out = RealText(v.dblVal, 15);
        return S_OK;
    case VT_CY: {
        int64_t c = v.cyVal.int64;
        Dec d;
        d.negative = c < 0;
        d.mantissa = d.negative ? static_cast<u128>(-(static_cast<i128>(c))) : static_cast<u128>(c);
        d.scale = 4;
        out = DecToText(d);
        return S_OK;
    }
    case VT_DECIMAL:
        out = DecToText(FromDECIMAL(v.decVal));
        return S_OK;
    case VT_DATE:
        if (!InDateRange(v.date))
            return DISP_E_OVERFLOW;
        out = DateToText(v.date);
        return S_OK;
    case VT_BOOL:
        // Both flags give the same English words. Without them the text is that of the number, -1
        // or 0.
        if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
            out = v.boolVal ? "True" : "False";
        else
            out = v.boolVal ? "-1" : "0";
        return S_OK;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// 128-bit bounds let INT64_MIN and UINT64_MAX share one type and one comparison.
struct IntRange {
    i128 min;
    i128 max;
};

// A false return also tells ConvertValue that the target is not an integer type, so it goes on to
// the others.
bool IntegerRange(VARTYPE vt, IntRange& range)
{
    switch (vt) {
    case VT_I1:
        range = {-128, 127};
        return true;
    case VT_UI1:
        range = {0, 255};
        return true;
    case VT_I2:
        range = {-32768, 32767};
        return true;
    case VT_UI2:
        range = {0, 65535};
        return true;
    case VT_I4:
    case VT_INT:
        range = {INT32_MIN, INT32_MAX};
        return true;
    case VT_UI4:
    case VT_UINT:
        range = {0, UINT32_MAX};
        return true;
    case VT_I8:
        range = {INT64_MIN, INT64_MAX};
        return true;
    case VT_UI8:
        range = {0, static_cast<i128>(UINT64_MAX)};
        return true;
    default:
        return false;
    }
}

// Narrows without checking, so the value must already lie within IntegerRange for the same type.
void StoreInteger(VARIANT& out, VARTYPE vt, i128 value)
{
    out.vt = vt;
    switch (vt) {
    case VT_I1:
        out.cVal = static_cast<CHAR>(value);
        break;
    case VT_UI1:
        out.bVal = static_cast<BYTE>(value);
        break;
    case VT_I2:
        out.iVal = static_cast<SHORT>(value);
        break;
    case VT_UI2:
        out.uiVal = static_cast<USHORT>(value);
        break;
    case VT_I4:
        out.lVal = static_cast<LONG>(value);
        break;
    case VT_INT:
        out.intVal = static_cast<INT>(value);
        break;
    case VT_UI4:
        out.ulVal = static_cast<ULONG>(value);
        break;
    case VT_UINT:
        out.uintVal = static_cast<UINT>(value);
        break;
    case VT_I8:
        out.llVal = static_cast<LONGLONG>(value);
        break;
    case VT_UI8:
        out.ullVal = static_cast<ULONGLONG>(value);
        break;
    default:
        break;
    }
}

// Converts a plain value (not by reference, not an object) into out, which is empty on entry.
HRESULT ConvertValue(const VARIANT& in, VARTYPE vt, USHORT flags, VARIANT& out)
{
    // Comes before the refusals below, so a null, an error or an array can still be converted to
    // its own type.
    if (in.vt == vt)
        return VariantCopy(&out, &in);
    // Out is already empty, so success needs no store.
    if (vt == VT_EMPTY) {
        if (in.vt == VT_NULL)
            return DISP_E_TYPEMISMATCH;
        return S_OK;
    }
    if (vt == VT_NULL) {
        if (in.vt != VT_EMPTY)
            return DISP_E_TYPEMISMATCH;
        out.vt = VT_NULL;
        return S_OK;
    }
    if (in.vt == VT_NULL || in.vt == VT_ERROR || vt == VT_ERROR)
        return DISP_E_TYPEMISMATCH;
    if (in.vt == VT_DECIMAL && !IsValidDECIMAL(in.decVal))
        return E_INVALIDARG;
    if ((in.vt & VT_ARRAY) || (vt & VT_ARRAY))
        return DISP_E_TYPEMISMATCH;
    // An empty value becomes a null object pointer. Real objects were handled in Convert.
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        if (in.vt != VT_EMPTY)
            return DISP_E_TYPEMISMATCH;
        out.vt = vt;
        out.punkVal = nullptr;
        if (vt == VT_DISPATCH)
            out.pdispVal = nullptr;
        return S_OK;
    }
    if (vt == VT_BSTR) {
        std::string text;
        HRESULT hr = TextOf(in, flags, text);
        if (FAILED(hr))
            return hr;
        BSTR value = lw::SysAllocStringUtf8(text.c_str());
        if (!value)
            return E_OUTOFMEMORY;
        out.vt = VT_BSTR;
        out.bstrVal = value;
        return S_OK;
    }
    Number n;
    if (!ReadNumber(in, n))
        return DISP_E_TYPEMISMATCH;
    IntRange range;
    if (IntegerRange(vt, range)) {
        // True becomes the largest value of an unsigned type, 255 for VT_UI1, which has the same
        // bits as -1. The ordinary path would refuse -1 as out of range.
        if (n.fromBool && n.i && range.min == 0) {
            StoreInteger(out, vt, range.max);
            return S_OK;
        }
        bool negative;
        u128 magnitude;
        HRESULT hr = ToInteger(n, negative, magnitude);
        if (FAILED(hr))
            return hr;
        if (magnitude > (static_cast<u128>(1) << 64))
            return DISP_E_OVERFLOW;
        i128 value = negative ? -static_cast<i128>(magnitude) : static_cast<i128>(magnitude);
        // Compared after rounding, so -0.4 becomes 0 and fits an unsigned type, while 255.5 rounds
        // to 256 and overflows VT_UI1.
        if (value < range.min || value > range.max)
            return DISP_E_OVERFLOW;
        StoreInteger(out, vt, value);
        return S_OK;
    }
    switch (vt) {
    case VT_R4:
    case VT_R8: {
        double value = 0;
        HRESULT hr = ToDouble(n, value);
        if (FAILED(hr))
            return hr;
        if (vt == VT_R4) {
            // Infinity and NaN pass through to the float. A finite double beyond FLT_MAX is an
            // overflow.
            if (std::isfinite(value) && std::fabs(value) > FLT_MAX)
                return DISP_E_OVERFLOW;
            out.vt = VT_R4;
            out.fltVal = static_cast<float>(value);
        } else {
            out.vt = VT_R8;
            out.dblVal = value;
        }
        return S_OK;
    }
    case VT_DATE: {
        double value = 0;
        // Text must have a date or time form, so "1.5" is a type mismatch. Numbers are taken as
        // day counts, and 1.5 is noon on day 1.
        if (n.kind == Kind::Text) {
            if (!ParseDate(n.text, value))
                return DISP_E_TYPEMISMATCH;
        } else {
            HRESULT hr = ToDouble(n, value);
            if (FAILED(hr))
                return hr;
            if (!InDateRange(value))
                return DISP_E_OVERFLOW;
        }
        out.vt = VT_DATE;
        out.date = value;
        return S_OK;
    }
    case VT_BOOL: {
        bool value = false;
        HRESULT hr = ToBool(n, value);
        if (FAILED(hr))
            return hr;
        out.vt = VT_BOOL;
        out.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    case VT_CY: {
        int64_t value = 0;
        HRESULT hr = ToCurrency(n, value);
        if (FAILED(hr))
            return hr;
        out.vt = VT_CY;
        out.cyVal.int64 = value;
        return S_OK;
    }
    case VT_DECIMAL: {
        Dec value;
        HRESULT hr = ToDec(n, value);
        if (FAILED(hr))
            return hr;
        DECIMAL d;
        if (!ToDECIMAL(value, d))
            return DISP_E_OVERFLOW;
        // A DECIMAL fills the whole VARIANT and its wReserved lies over vt, so storing it clears
        // the type. The type must therefore be set afterwards.
        out.decVal = d;
        out.vt = VT_DECIMAL;
        return S_OK;
    }
    default:
        return DISP_E_BADVARTYPE;
    }
}

// A result is returned by value, so references are refused along with VT_VARIANT and VT_RECORD.
// The remaining types are left to IsValidVariantType.
bool IsTargetType(VARTYPE vt)
{
    if (vt & VT_BYREF)
        return false;
    if (vt == VT_VARIANT || vt == VT_RECORD)
        return false;
    return lw::IsValidVariantType(vt);
}

// The default property of an object, for conversions.
HRESULT DefaultValue(IDispatch* object, LCID lcid, VARIANT& out)
{
    if (!object)
        return DISP_E_TYPEMISMATCH;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    HRESULT hr =
        object->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, &out, nullptr, nullptr);
    if (FAILED(hr)) {
        // A failing Invoke may already have stored something, and this releases it.
        VariantClear(&out);
        // An object without a default property simply can't be converted. Other failures from the
        // object reach the caller unchanged.
        return hr == DISP_E_MEMBERNOTFOUND ? DISP_E_TYPEMISMATCH : hr;
    }
    return S_OK;
}

// Resolves a reference first, then picks one of three ways: object to object, object to value
// through its default property, or plain value through ConvertValue. The out variant must be empty
// on entry and is cleared again on failure.
HRESULT Convert(const VARIANT& source, LCID lcid, USHORT flags, VARTYPE vt, VARIANT& out, int depth)
{
    // The value a reference points to.
    VARIANT direct;
    VariantInit(&direct);
    const VARIANT* in = &source;
    if (source.vt & VT_BYREF) {
        HRESULT hr = VariantCopyInd(&direct, &source);
        if (FAILED(hr))
            return hr;
        in = &direct;
    }
    HRESULT hr;
    // Must come before the default property branch, so that asking for an object yields the object
    // itself and not its value.
    if ((in->vt == VT_DISPATCH || in->vt == VT_UNKNOWN) && (vt == VT_DISPATCH || vt == VT_UNKNOWN)) {
        IUnknown* object = in->vt == VT_DISPATCH ? static_cast<IUnknown*>(in->pdispVal) : in->punkVal;
        if (in->vt == vt) {
            hr = VariantCopy(&out, in);
        } else if (!object) {
            out.vt = vt;
            out.punkVal = nullptr;
            if (vt == VT_DISPATCH)
                out.pdispVal = nullptr;
            hr = S_OK;
        } else if (vt == VT_UNKNOWN) {
            void* unknown = nullptr;
            // QueryInterface adds a reference, and out takes it over without another AddRef.
            hr = object->QueryInterface(IID_IUnknown, &unknown);
            if (SUCCEEDED(hr)) {
                out.vt = VT_UNKNOWN;
                out.punkVal = static_cast<IUnknown*>(unknown);
            }
        } else {
            void* dispatch = nullptr;
            hr = object->QueryInterface(IID_IDispatch, &dispatch);
            if (SUCCEEDED(hr)) {
                out.vt = VT_DISPATCH;
                out.pdispVal = static_cast<IDispatch*>(dispatch);
            } else if (hr == E_NOINTERFACE) {
                // A missing IDispatch is reported as a failed conversion. Other errors are passed
                // on.
                hr = DISP_E_TYPEMISMATCH;
            }
        }
    } else if ((in->vt == VT_DISPATCH || in->vt == VT_UNKNOWN) && vt != VT_EMPTY) {
        // A default property may itself return an object. Depths 0 to 4 each read one, and the
        // sixth object in a row is refused, which ends a chain that returns itself.
        if ((flags & VARIANT_NOVALUEPROP) || depth > 4) {
            hr = DISP_E_TYPEMISMATCH;
        } else {
            IDispatch* object = nullptr;
            // Both ways leave one reference owned here, by AddRef or by QueryInterface, so a
            // single Release after the call fits both and the object stays alive during Invoke.
            if (in->vt == VT_DISPATCH) {
                object = in->pdispVal;
                if (object)
                    object->AddRef();
            } else if (in->punkVal) {
                void* dispatch = nullptr;
                if (SUCCEEDED(in->punkVal->QueryInterface(IID_IDispatch, &dispatch)))
                    object = static_cast<IDispatch*>(dispatch);
            }
            VARIANT value;
            VariantInit(&value);
            hr = DefaultValue(object, lcid, value);
            if (object)
                object->Release();
            // Converts the returned value by the same rules, so a default property of 5 asked for
            // as VT_BSTR gives "5".
            if (SUCCEEDED(hr))
                hr = Convert(value, lcid, flags, vt, out, depth + 1);
            VariantClear(&value);
        }
    } else {
        hr = ConvertValue(*in, vt, flags, out);
    }
    // Cleared after the conversion, because in may point to it.
    VariantClear(&direct);
    if (FAILED(hr))
        VariantClear(&out);
    return hr;
}

// Ordering of comparable values.
int Sign(double a, double b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

// Lowers ASCII and Latin-1 capitals, which lie 32 below their small letters. 0xD7 is the
// multiplication sign and has no small form.
char16_t Fold(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<char16_t>(c + 32);
    return c;
}

// Orders by UTF-16 code unit and not by language. When one text begins with the other, the shorter
// comes first.
int CompareText(std::u16string_view a, std::u16string_view b, bool ignoreCase)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t k = 0; k < n; ++k) {
        char16_t x = ignoreCase ? Fold(a[k]) : a[k];
        char16_t y = ignoreCase ? Fold(b[k]) : b[k];
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// These are the types ReadNumber accepts, without VT_BSTR. CompareNumbers ignores ReadNumber's
// result on the strength of that, so the two lists must stay in step.
bool IsNumberType(VARTYPE vt)
{
    switch (vt) {
    case VT_EMPTY:
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_CY:
    case VT_DECIMAL:
    case VT_BOOL:
        return true;
    default:
        return false;
    }
}

// Exact order of two decimals: integer parts first, then the fractions at 28 digits.
int CompareDec(const Dec& p, const Dec& q)
{
    // The sign of a zero is ignored, so -0 and 0 compare equal.
    bool pNeg = p.negative && p.mantissa != 0;
    bool qNeg = q.negative && q.mantissa != 0;
    if (pNeg != qNeg)
        return pNeg ? -1 : 1;
    u128 pScale = Pow10(p.scale), qScale = Pow10(q.scale);
    u128 pInt = p.mantissa / pScale, qInt = q.mantissa / qScale;
    int order = 0;
    if (pInt != qInt) {
        order = pInt < qInt ? -1 : 1;
    } else {
        // Scaling the fraction alone stays below 10^28, where scaling a whole mantissa could wrap.
        // For 1.5 and 1.25 the integer parts tie, and 5 * 10^27 against 2.5 * 10^27 decides.
        u128 pFrac = (p.mantissa % pScale) * Pow10(28 - p.scale);
        u128 qFrac = (q.mantissa % qScale) * Pow10(28 - q.scale);
        order = pFrac < qFrac ? -1 : pFrac > qFrac ? 1 : 0;
    }
    // Of two negative values the one with the larger magnitude is the smaller.
    return pNeg ? -order : order;
}

// Uses the most exact form both sides share: 128-bit integers, then decimals, and doubles once
// either side is a real. Both arguments must be of a type IsNumberType accepts.
int CompareNumbers(const VARIANT& a, const VARIANT& b)
{
    Number x, y;
    ReadNumber(a, x);
    ReadNumber(b, y);
    bool xi = x.kind == Kind::Int || x.kind == Kind::UInt;
    bool yi = y.kind == Kind::Int || y.kind == Kind::UInt;
    if (xi && yi) {
        // The wider type compares signed with unsigned correctly, so -1 is below the largest
        // uint64_t.
        i128 p = x.kind == Kind::Int ? static_cast<i128>(x.i) : static_cast<i128>(x.u);
        i128 q = y.kind == Kind::Int ? static_cast<i128>(y.i) : static_cast<i128>(y.u);
        return p < q ? -1 : p > q ? 1 : 0;
    }
    if (x.kind != Kind::Real && y.kind != Kind::Real) {
        Dec p, q;
        // Can't fail here, since only reals and text can overflow or mismatch and neither kind
        // gets this far.
        ToDec(x, p);
        ToDec(y, q);
        return CompareDec(p, q);
    }
    double p = 0, q = 0;
    ToDouble(x, p);
    ToDouble(y, q);
    return Sign(p, q);
}

} // namespace

// Checks both types, lets Convert build the result in a local variant and replaces dest last. That
// order allows dest and source to be the same variant, and a failed conversion leaves dest as it
// was.
HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* source, LCID lcid, USHORT flags, VARTYPE vt)
{
    if (!dest || !source)
        return E_INVALIDARG;
    if (!lw::IsValidVariantType(source->vt))
        return DISP_E_BADVARTYPE;
    if (!IsTargetType(vt))
        return DISP_E_BADVARTYPE;
    VARIANT out;
    VariantInit(&out);
    HRESULT hr = Convert(*source, lcid, flags, vt, out, 0);
    if (FAILED(hr))
        return hr;
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        // The old content of dest could not be released, so the new value is dropped and not
        // leaked.
        VariantClear(&out);
        return hr;
    }
    *dest = out;
    return S_OK;
}

// The locale matters only for reading an object's default property, since Convert passes it to
// nothing but Invoke.
HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* source, USHORT flags, VARTYPE vt)
{
    return VariantChangeTypeEx(dest, source, LOCALE_USER_DEFAULT, flags, vt);
}

// Compares copies with references resolved and ignores the locale. Objects, errors and arrays are
// a type mismatch unless the other side is null.
HRESULT VarCmp(const VARIANT* left, const VARIANT* right, LCID, ULONG flags)
{
    if (!left || !right)
        return E_INVALIDARG;
    VARIANT a, b;
    VariantInit(&a);
    VariantInit(&b);
    HRESULT hr = VariantCopyInd(&a, left);
    if (SUCCEEDED(hr))
        hr = VariantCopyInd(&b, right);
    if (FAILED(hr)) {
        VariantClear(&a);
        VariantClear(&b);
        return hr;
    }
    int order = 0;
    if (a.vt == VT_NULL || b.vt == VT_NULL) {
        // A null on either side decides the result before the types are looked at.
        hr = VARCMP_NULL;
    } else if ((a.vt == VT_DECIMAL && !IsValidDECIMAL(a.decVal)) ||
               (b.vt == VT_DECIMAL && !IsValidDECIMAL(b.decVal))) {
        hr = E_INVALIDARG;
    } else if (a.vt == VT_BSTR || b.vt == VT_BSTR) {
        auto textOf = [](const VARIANT& v) {
            return v.bstrVal ? std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal))
                             : std::u16string_view();
        };
        // Text is not parsed as a number here. Two strings compare as text, an empty variant
        // counts as empty text, and a number sorts before a string, so 10 is less than "9".
        if (a.vt == VT_BSTR && b.vt == VT_BSTR)
            order = CompareText(textOf(a), textOf(b), flags & NORM_IGNORECASE);
        else if (a.vt == VT_EMPTY)
            order = CompareText({}, textOf(b), false);
        else if (b.vt == VT_EMPTY)
            order = CompareText(textOf(a), {}, false);
        else if (IsNumberType(a.vt))
            order = -1;
        else if (IsNumberType(b.vt))
            order = 1;
        else
            hr = DISP_E_TYPEMISMATCH;
    } else if (IsNumberType(a.vt) && IsNumberType(b.vt)) {
        order = CompareNumbers(a, b);
    } else {
        hr = DISP_E_TYPEMISMATCH;
    }
    VariantClear(&a);
    VariantClear(&b);
    // Tests for S_OK and not for failure, because VARCMP_NULL is a nonzero success code and must
    // be returned as well.
    if (hr != S_OK)
        return hr;
    return order < 0 ? VARCMP_LT : order > 0 ? VARCMP_GT : VARCMP_EQ;
}

namespace lw
{

// Checks the fields in an order that matters: the month is known to be valid before DaysInMonth
// uses it as an index. On false, date is unchanged.
bool DateFromParts(const DateParts& p, DATE& date)
{
    if (p.year < 100 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
        p.day > DaysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 ||
        p.second < 0 || p.second > 59)
        return false;
    long day =
        DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) - kEpochOffset;
    double time = (p.hour * 3600 + p.minute * 60 + p.second) / 86400.0;
    // The fraction counts away from zero, also before day 0. 06:00 on 1899-12-29 is day -1 with a
    // quarter, written -1.25 and not -0.75.
    date = day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
    return true;
}

// Reverses DateFromParts and rounds to the nearest second. p is written only after the last check,
// so it is unchanged on false.
bool DateToParts(DATE date, DateParts& p)
{
    if (!InDateRange(date))
        return false;
    double whole = std::trunc(date);
    long day = static_cast<long>(whole);
    // The size of the fraction is the time of day for negative dates as well: -1.25 gives day -1
    // and 0.25, which is 06:00.
    double fraction = std::fabs(date - whole);
    long seconds = std::lround(fraction * 86400.0);
    // Rounding can reach a full day, as with 1.999999. It then becomes midnight of the next day
    // and not 24:00:00.
    if (seconds >= 86400) {
        seconds -= 86400;
        ++day;
    }
    long y;
    unsigned m, d;
    CivilFromDays(day + kEpochOffset, y, m, d);
    // That carry can lead from the last second of 9999 into the year 10000, which the range test
    // on the input does not see.
    if (y > 9999)
        return false;
    p.year = static_cast<int>(y);
    p.month = static_cast<int>(m);
    p.day = static_cast<int>(d);
    p.hour = static_cast<int>(seconds / 3600);
    p.minute = static_cast<int>(seconds / 60 % 60);
    p.second = static_cast<int>(seconds % 60);
    return true;
}

} // namespace lw

// The milliseconds and the day of the week in the input are ignored. Fields that form no valid
// date return FALSE and leave date unchanged.
INT SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* date)
{
    if (!time || !date)
        return FALSE;
    lw::DateParts parts{time->wYear, time->wMonth, time->wDay, time->wHour, time->wMinute, time->wSecond};
    return lw::DateFromParts(parts, *date) ? TRUE : FALSE;
}

// On FALSE the output structure is not written. DateToParts has already rounded to seconds, so the
// milliseconds are 0.
INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* time)
{
    lw::DateParts parts;
    if (!time || !lw::DateToParts(date, parts))
        return FALSE;
    time->wYear = static_cast<WORD>(parts.year);
    time->wMonth = static_cast<WORD>(parts.month);
    time->wDay = static_cast<WORD>(parts.day);
    time->wHour = static_cast<WORD>(parts.hour);
    time->wMinute = static_cast<WORD>(parts.minute);
    time->wSecond = static_cast<WORD>(parts.second);
    time->wMilliseconds = 0;
    // 1899-12-30 was a Saturday.
    long day =
        DaysFromCivil(parts.year, static_cast<unsigned>(parts.month), static_cast<unsigned>(parts.day)) -
        kEpochOffset;
    // Day 0 counts as 6 with Sunday as 0. Adding 7 makes the negative remainder of an earlier day
    // positive: day -1 gives (-1 + 7 + 6) % 7 = 5, a Friday.
    time->wDayOfWeek = static_cast<WORD>(((day % 7) + 7 + 6) % 7);
    return TRUE;
}
