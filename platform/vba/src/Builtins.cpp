// The built-in functions and constants of macros.
#include "Limits.h"
#include "Nodes.h"

#include "com/safearray.h"
#include "win32/debug.h"
#include "win32/hooks.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <unordered_map>

namespace lw::vba
{
namespace
{

// Implements the functions and constants that macro code can use without declaring them.
// FindBuiltin turns a name into an index, Builtin gives the row of argument limits and parameter
// names for it, and CallBuiltin runs the function with the same index. The arguments arrive as
// unevaluated expressions, and each case evaluates the ones it needs through Args, so the order
// and number of evaluations are decided there. Failures leave through Throw with a macro error
// number, while many text functions hand a Null argument back as Null. The enumerators, the rows
// of kBuiltins and the cases of the switch belong together: the value of an enumerator is the
// index of its row. The random seed and the last random number are the state kept between calls,
// shared by every engine in the process.
enum Id {
    kMsgBox,
    kRGB,
    kCStr,
    kCInt,
    kCLng,
    kCDbl,
    kCBool,
    kCSng,
    kCByte,
    kCVar,
    kCDate,
    kFormat,
    kLen,
    kLeft,
    kRight,
    kMid,
    kInStr,
    kInStrRev,
    kReplace,
    kTrim,
    kLTrim,
    kRTrim,
    kUCase,
    kLCase,
    kChr,
    kChrW,
    kAsc,
    kAscW,
    kAbs,
    kInt,
    kFix,
    kSqr,
    kRnd,
    kRandomize,
    kUBound,
    kLBound,
    kArray,
    kIsEmpty,
    kIsNumeric,
    kIsObject,
    kIsArray,
    kIsNull,
    kIsMissing,
    kNow,
    kTimer,
    kDate,
    kTime,
    kDoEvents,
    kStr,
    kVal,
    kSpace,
    kString,
    kStrComp,
    kStrReverse,
    kSgn,
    kRound,
    kLog,
    kExp,
    kSin,
    kCos,
    kTan,
    kAtn,
    kHex,
    kOct,
    kTypeName,
    kVarType,
    kSplit,
    kJoin,
    kYear,
    kMonth,
    kDay,
    kHour,
    kMinute,
    kSecond,
    kIIf,
    kCount
};

// Rows stand in the order of Id, because FindBuiltin returns the row number and CallBuiltin
// switches on it. A new function goes to the same position in both lists; a row out of place would
// run another function under its name. The two numbers are the fewest and the most arguments, so
// Mid takes 2 or 3, and -1 for Array means no upper limit.
const BuiltinInfo kBuiltins[kCount] = {
    {"MsgBox", 1, 5, {"Prompt", "Buttons", "Title", "HelpFile", "Context"}},
    {"RGB", 3, 3, {"Red", "Green", "Blue"}},
    {"CStr", 1, 1, {"Expression"}},
    {"CInt", 1, 1, {"Expression"}},
    {"CLng", 1, 1, {"Expression"}},
    {"CDbl", 1, 1, {"Expression"}},
    {"CBool", 1, 1, {"Expression"}},
    {"CSng", 1, 1, {"Expression"}},
    {"CByte", 1, 1, {"Expression"}},
    {"CVar", 1, 1, {"Expression"}},
    {"CDate", 1, 1, {"Expression"}},
    {"Format", 1, 2, {"Expression", "Format"}},
    {"Len", 1, 1, {"String"}},
    {"Left", 2, 2, {"String", "Length"}},
    {"Right", 2, 2, {"String", "Length"}},
    {"Mid", 2, 3, {"String", "Start", "Length"}},
    {"InStr", 2, 4, {"Start", "String1", "String2", "Compare"}},
    {"InStrRev", 2, 4, {"StringCheck", "StringMatch", "Start", "Compare"}},
    {"Replace", 3, 6, {"Expression", "Find", "Replace", "Start", "Count", "Compare"}},
    {"Trim", 1, 1, {"String"}},
    {"LTrim", 1, 1, {"String"}},
    {"RTrim", 1, 1, {"String"}},
    {"UCase", 1, 1, {"String"}},
    {"LCase", 1, 1, {"String"}},
    {"Chr", 1, 1, {"CharCode"}},
    {"ChrW", 1, 1, {"CharCode"}},
    {"Asc", 1, 1, {"String"}},
    {"AscW", 1, 1, {"String"}},
    {"Abs", 1, 1, {"Number"}},
    {"Int", 1, 1, {"Number"}},
    {"Fix", 1, 1, {"Number"}},
    {"Sqr", 1, 1, {"Number"}},
    {"Rnd", 0, 1, {"Number"}},
    {"Randomize", 0, 1, {"Number"}},
    {"UBound", 1, 2, {"ArrayName", "Dimension"}},
    {"LBound", 1, 2, {"ArrayName", "Dimension"}},
    {"Array", 0, -1, {"ArgList"}},
    {"IsEmpty", 1, 1, {"Expression"}},
    {"IsNumeric", 1, 1, {"Expression"}},
    {"IsObject", 1, 1, {"Expression"}},
    {"IsArray", 1, 1, {"VarName"}},
    {"IsNull", 1, 1, {"Expression"}},
    {"IsMissing", 1, 1, {"ArgName"}},
    {"Now", 0, 0, {}},
    {"Timer", 0, 0, {}},
    {"Date", 0, 0, {}},
    {"Time", 0, 0, {}},
    {"DoEvents", 0, 0, {}},
    {"Str", 1, 1, {"Number"}},
    {"Val", 1, 1, {"String"}},
    {"Space", 1, 1, {"Number"}},
    {"String", 2, 2, {"Number", "Character"}},
    {"StrComp", 2, 3, {"String1", "String2", "Compare"}},
    {"StrReverse", 1, 1, {"Expression"}},
    {"Sgn", 1, 1, {"Number"}},
    {"Round", 1, 2, {"Number", "NumDigitsAfterDecimal"}},
    {"Log", 1, 1, {"Number"}},
    {"Exp", 1, 1, {"Number"}},
    {"Sin", 1, 1, {"Number"}},
    {"Cos", 1, 1, {"Number"}},
    {"Tan", 1, 1, {"Number"}},
    {"Atn", 1, 1, {"Number"}},
    {"Hex", 1, 1, {"Number"}},
    {"Oct", 1, 1, {"Number"}},
    {"TypeName", 1, 1, {"VarName"}},
    {"VarType", 1, 1, {"VarName"}},
    {"Split", 1, 3, {"Expression", "Delimiter", "Limit"}},
    {"Join", 1, 2, {"SourceArray", "Delimiter"}},
    {"Year", 1, 1, {"Date"}},
    {"Month", 1, 1, {"Date"}},
    {"Day", 1, 1, {"Date"}},
    {"Hour", 1, 1, {"Time"}},
    {"Minute", 1, 1, {"Time"}},
    {"Second", 1, 1, {"Time"}},
    {"IIf", 3, 3, {"Expression", "TruePart", "FalsePart"}},
};

// Evaluates arguments on demand for one call. Nothing is cached, so a second Get of the same
// argument runs its expression again, with any side effects; a case therefore keeps the result in
// a local. It holds references to the frame and the argument list and must not outlive the call.
struct Args {
    Frame& f;
    const std::vector<Expr*>& a;
    // An argument can be absent in two ways: the list is shorter, or its place holds a null
    // pointer because it was skipped.
    bool Has(size_t i) const { return i < a.size() && a[i]; }
    Value Get(size_t i) const { return Has(i) ? a[i]->Eval(f) : Value::Missing(); }
    // A variable in place, else its value in temp.
    const Value& Ref(size_t i, Value& temp) const
    {
        // Expr::Ref gives null when the expression has no variable behind it, and then the value
        // is computed into temp. The result may point into temp, so the caller's temp has to live
        // as long as the reference. Reading in place spares UBound and Join a copy of the whole
        // array.
        if (Value* r = Has(i) ? a[i]->Ref(f) : nullptr)
            return *r;
        temp = Get(i);
        return temp;
    }
    std::u16string Text(size_t i) const { return ToText16(Get(i)); }
    // The fallback applies only when the argument is absent. An argument that is given, even as 0,
    // is converted and used.
    LONG Long(size_t i, LONG otherwise) const { return Has(i) ? ToLong(Get(i)) : otherwise; }
};

bool IsNull(const Value& v)
{
    return v.v.vt == VT_NULL;
}
// The result of text and number functions whose argument is Null, so that Null travels on through
// an expression instead of raising an error.
Value Null()
{
    Value n;
    n.v.vt = VT_NULL;
    return n;
}

// Handles ASCII and the Latin-1 letters, where capital and small forms lie 32 apart: 0xE9 becomes
// 0xC9. 0xF7 is the division sign and is left out of the range. 0xFF stays as it is, since its
// capital lies outside Latin-1. The conditional covers the whole "or" expression, so other
// characters come back unchanged.
char16_t Upper(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ? c - 32 : c;
}
// The counterpart of Upper: 0xC9 becomes 0xE9, and the multiplication sign 0xD7 is left out.
char16_t LowerChar(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? c + 32 : c;
}

// Used for text comparison. InStr and Replace apply positions found in the folded text to the
// original, so folding has to keep one unit for each unit.
std::u16string Fold(std::u16string s)
{
    return FoldCase(std::move(s));
}

// Local time as a DATE, where the whole part counts days and the fraction is the time of day, noon
// being .5. It is exact to the second, as std::tm has no smaller unit. The year of std::tm counts
// from 1900 and its month from 0, hence the two corrections.
DATE NowDate()
{
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    lw::DateParts parts{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                        local.tm_hour,        local.tm_min,     local.tm_sec};
    DATE d = 0;
    lw::DateFromParts(parts, d);
    return d;
}

// Tags the number as VT_DATE; without the tag Format and TypeName would treat it as a plain
// Double.
Value DateValue(DATE d)
{
    Value r;
    r.v.vt = VT_DATE;
    r.v.date = d;
    return r;
}

// Serves Year to Second. The argument may be anything that Coerce turns into a date, and a number
// that has no calendar date ends in error 6.
lw::DateParts PartsOf(const Value& v)
{
    Value d = Coerce(v, VT_DATE);
    lw::DateParts parts{};
    if (!lw::DateToParts(d.v.date, parts))
        Throw(kErrOverflow);
    return parts;
}

// The engine's random sequence: a 24-bit linear congruential generator.
uint32_t g_rndSeed = 327680;
// The number Rnd(0) repeats. It is 0 until the first Rnd that draws a number, and Randomize leaves
// it alone.
double g_rndLast = 0;

std::string Fixed(double x, int decimals)
{
    // The largest Double has 309 digits before the point, which leaves room for about 200
    // decimals. With more decimals snprintf cuts the text at 511 characters instead of writing
    // past the buffer.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, x);
    return buffer;
}

// Expects digits alone, without sign or point, because it counts in threes from the right end. The
// test on i keeps a comma from being put before the first digit: "123456" gives "123,456", not
// ",123,456".
std::string GroupThousands(const std::string& digits)
{
    std::string out;
    int count = 0;
    for (size_t i = digits.size(); i-- > 0;) {
        out.insert(out.begin(), digits[i]);
        if (++count % 3 == 0 && i > 0)
            out.insert(out.begin(), ',');
    }
    return out;
}

// Turns the literal parts of a number pattern into output: quotes are dropped and their content
// kept, and a backslash is dropped and the character after it kept. So "kg" in quotes followed by
// \x gives kgx. A backslash at the very end has nothing to protect and is written itself.
std::string Unquote(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"') {
            size_t close = s.find('"', i + 1);
            // A quote that is not closed runs to the end of the pattern.
            if (close == std::string_view::npos)
                close = s.size();
            out.append(s.substr(i + 1, close - i - 1));
            i = close;
        } else if (s[i] == '\\' && i + 1 < s.size())
            out += s[++i];
        else
            out += s[i];
    }
    return out;
}

// Cuts the pattern into literal prefix, digit body and literal suffix, renders the absolute value
// by the body, and joins the parts with the sign in front. For 1234.5 and "#,##0.00" the body asks
// for one integer digit at least, two decimals and grouping; Fixed gives "1234.50" and the result
// is "1,234.50".
std::string FormatNumber(double x, std::string pattern)
{
    // Only the first section (positive numbers); the sign is written before it.
    size_t semi = pattern.find(';');
    if (semi != std::string::npos)
        pattern = pattern.substr(0, semi);
    // The exponent is located first so that its zeros don't count as digits of the body. In
    // "0.00E+00" it is at 4, so the last body character is found at 3, the body is "0.00" and
    // "E+00" goes to the suffix.
    size_t expAt = std::string::npos;
    for (size_t k = 0; k + 1 < pattern.size(); ++k)
        if ((pattern[k] == 'E' || pattern[k] == 'e') && (pattern[k + 1] == '+' || pattern[k + 1] == '-')) {
            expAt = k;
            break;
        }
    size_t first = pattern.find_first_of("0#.,");
    size_t last = pattern.substr(0, expAt).find_last_of("0#.,");
    // A pattern without any digit place prints just its literal text, and the number does not
    // appear.
    if (first == std::string::npos) {
        std::string literal = Unquote(pattern);
        return literal;
    }
    std::string prefix = pattern.substr(0, first);
    std::string body = pattern.substr(first, last - first + 1);
    std::string suffix = pattern.substr(last + 1);
    // The percent sign only scales the value here. It stays in the prefix or suffix and is printed
    // from there, so 0.25 with "0.00%" gives "25.00%".
    bool percent = pattern.find('%') != std::string::npos;
    if (percent)
        x *= 100;
    bool scientific = false;
    int expDigits = 0;
    bool expPlus = false;
    // Takes the exponent part off the suffix and counts its digit places. Whatever follows those
    // places stays as literal text.
    size_t e = suffix.find_first_of("eE");
    if (e != std::string::npos && e + 1 < suffix.size() && (suffix[e + 1] == '+' || suffix[e + 1] == '-')) {
        scientific = true;
        expPlus = suffix[e + 1] == '+';
        size_t k = e + 2;
        while (k < suffix.size() && (suffix[k] == '0' || suffix[k] == '#')) {
            ++expDigits;
            ++k;
        }
        suffix = suffix.substr(k);
    }
    size_t dot = body.find('.');
    std::string intPart = body.substr(0, dot);
    std::string fracPart = dot == std::string::npos ? std::string() : body.substr(dot + 1);
    // One comma anywhere before the point switches grouping on; its position does not matter.
    bool thousands = intPart.find(',') != std::string::npos;
    int minInt = 0;
    for (char c : intPart)
        if (c == '0')
            ++minInt;
    // The last "0" after the point decides how many decimals must appear, since every place before
    // it has to be filled too. For ".0#" at most 2 and at least 1 are written, for ".#0" exactly
    // 2.
    int maxFrac = 0, minFrac = 0;
    for (char c : fracPart) {
        if (c == '0' || c == '#')
            ++maxFrac;
        if (c == '0')
            minFrac = maxFrac;
    }
    // The sign is set aside so that the padding and grouping below see digits only.
    bool negative = x < 0;
    x = std::fabs(x);
    int exponent = 0;
    if (scientific && x != 0) {
        // Picks the power of ten that leaves as many integer digits as the body has zeros, at
        // least one. 12345 has log10 of about 4.09: with "0.00E+00" the exponent is 4 and x
        // becomes 1.2345, with "00.0E+00" it is 3 and x becomes 12.345. Zero is kept out because
        // it has no logarithm.
        exponent = static_cast<int>(std::floor(std::log10(x))) - (minInt > 1 ? minInt - 1 : 0);
        x /= std::pow(10.0, exponent);
        // Rounding may carry into one more integer digit. 9.999 with two decimals would print as
        // "10.00", so x is divided once more and the exponent raised, giving "1.00E+01".
        if (std::stod(Fixed(x, maxFrac)) >= std::pow(10.0, std::max(minInt, 1))) {
            x /= 10;
            ++exponent;
        }
    }
    std::string text = Fixed(x, maxFrac);
    std::string ip = text, fp;
    if (size_t d = text.find('.'); d != std::string::npos) {
        ip = text.substr(0, d);
        fp = text.substr(d + 1);
    }
    // Fixed always writes the maximum number of decimals; zeros that stand in "#" places are taken
    // off again. With "0.0##" the number 1.5 goes from "1.500" to "1.5".
    while (static_cast<int>(fp.size()) > minFrac && !fp.empty() && fp.back() == '0')
        fp.pop_back();
    // Without a "0" before the point a lone zero is not shown: 0.5 with "#.00" gives ".50".
    if (ip == "0" && minInt == 0)
        ip.clear();
    while (static_cast<int>(ip.size()) < minInt)
        ip = "0" + ip;
    // Grouping comes after the padding so that padded zeros are grouped too: 7 with "0,000"
    // becomes "0007" and then "0,007".
    if (thousands)
        ip = GroupThousands(ip);
    std::string out = ip;
    // The point depends on the pattern, not on the decimals left: 5 with "0.##" gives "5.".
    if (dot != std::string::npos)
        out += "." + fp;
    if (scientific) {
        char buffer[32];
        // At least one exponent digit is written, and the padding width is capped at 9, which
        // keeps the text well inside the buffer however long the pattern is.
        std::snprintf(buffer, sizeof buffer, "%0*d", std::min(std::max(expDigits, 1), 9), std::abs(exponent));
        out += std::string("E") + (exponent < 0 ? "-" : (expPlus ? "+" : "")) + buffer;
    }
    // A negative number that rounds to zero loses its sign: -0.001 with "0.00" gives "0.00".
    // Otherwise the minus goes before the prefix, so -5 with "$0.00" gives "-$5.00".
    bool allZero = out.find_first_of("123456789") == std::string::npos;
    return (negative && !allZero ? "-" : "") + Unquote(prefix) + out + Unquote(suffix);
}

// Walks the pattern from left to right, taking a run of equal letters as one field and copying
// other characters. Letter case does not matter. One letter of d, h, n or s writes the number as
// it is and two pad it to two digits.
std::string FormatDate(DATE d, const std::string& pattern)
{
    lw::DateParts p{};
    if (!lw::DateToParts(d, p))
        Throw(kErrOverflow);
    std::string out;
    auto two = [](int v) {
        char b[8];
        std::snprintf(b, sizeof b, "%02d", v);
        return std::string(b);
    };
    // Settles the double meaning of "m". Directly after an hour field it is the minute, elsewhere
    // the month: in "hh:mm dd/mm" the first is the minute and the second the month.
    bool afterHour = false;
    for (size_t i = 0; i < pattern.size();) {
        // Length of the run of one letter from the current position in either case. The letter
        // passed in is lower case, so subtracting 32 gives its capital.
        auto run = [&](char c) {
            size_t k = i;
            while (k < pattern.size() && (pattern[k] == c || pattern[k] == c - 32 || pattern[k] == c + 32))
                ++k;
            return k - i;
        };
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[i])));
        // Other characters get 0 here and are given a length of 1 when copied below, so the loop
        // moves on in every pass.
        size_t n = (c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 'n' || c == 's') ? run(c) : 0;
        if (c == 'y' && n >= 3) {
            out += std::to_string(p.year);
        } else if (c == 'y') {
            out += two(p.year % 100);
        } else if (c == 'm' && afterHour && n <= 2) {
            out += n == 2 ? two(p.minute) : std::to_string(p.minute);
        } else if (c == 'm') {
            out += n == 2 ? two(p.month) : std::to_string(p.month);
        } else if (c == 'd') {
            out += n == 2 ? two(p.day) : std::to_string(p.day);
        } else if (c == 'h') {
            out += n == 2 ? two(p.hour) : std::to_string(p.hour);
            afterHour = true;
        } else if (c == 'n') {
            out += n == 2 ? two(p.minute) : std::to_string(p.minute);
        } else if (c == 's') {
            out += n == 2 ? two(p.second) : std::to_string(p.second);
        } else {
            // Quoted text is copied without being read as fields. The jump also skips the update
            // of afterHour below, so quoted text between hour and minute does not change the
            // meaning of "m".
            if (pattern[i] == '"') {
                size_t close = pattern.find('"', i + 1);
                if (close == std::string::npos)
                    close = pattern.size();
                out += pattern.substr(i + 1, close - i - 1);
                i = close + 1;
                continue;
            }
            out += pattern[i];
            n = 1;
        }
        // Colons and blanks keep the hour in effect, and so does an "n" field. Any other field or
        // character ends it, and an "m" ends it as well, so a second "m" is the month.
        if (c != 'h' && c != ':' && c != ' ' && n)
            afterHour = c == 'm' ? false : afterHour && c == 'n';
        i += n;
    }
    return out;
}

// Chooses among plain text, a date and a number. Named formats are either replaced by a pattern or
// answered directly, and then the characters of the pattern, together with the type of the value,
// decide which formatter runs.
Value Format(const Value& v, const std::string& fmt)
{
    if (IsNull(v))
        return Null();
    if (fmt.empty())
        return Value::Str16(ToText16(v));
    struct Named {
        const char* name;
        const char* pattern;
    } static const kNamed[] = {
        {"Fixed", "0.00"},          {"Standard", "#,##0.00"}, {"Percent", "0.00%"},
        {"Scientific", "0.00E+00"}, {"Currency", "#,##0.00"}, {"Short Date", "yyyy-mm-dd"},
        {"Long Time", "hh:nn:ss"},  {"Short Time", "hh:nn"},  {"General Date", ""}};
    std::string pattern = fmt;
    for (auto& n : kNamed)
        if (SameName(fmt, n.name))
            pattern = n.pattern;
    if (SameName(fmt, "General Number") || (SameName(fmt, "General Date") && v.v.vt == VT_DATE))
        return Value::Str16(ToText16(v));
    if (SameName(fmt, "Yes/No"))
        return Value::Str(ToBool(v) ? "Yes" : "No");
    if (SameName(fmt, "True/False"))
        return Value::Str(ToBool(v) ? "True" : "False");
    if (SameName(fmt, "On/Off"))
        return Value::Str(ToBool(v) ? "On" : "Off");
    // A digit place in the pattern wins: a date with "0.00" is written as its day number. Without
    // one, a date value or a date letter leads to FormatDate, so the number 0.5 with "hh:nn" gives
    // "12:00".
    bool numeric = pattern.find_first_of("0#") != std::string::npos;
    if (!numeric && (v.v.vt == VT_DATE || pattern.find_first_of("yYdDhHnNsSmM") != std::string::npos)) {
        Value d = Coerce(v, VT_DATE);
        return Value::Str(FormatDate(d.v.date, pattern));
    }
    // Text that reads as a number is formatted like one, so "12.5" with "0.00" gives "12.50".
    // Other text is returned unchanged instead of raising a type mismatch.
    if (v.v.vt == VT_BSTR) {
        Value asNumber;
        if (FAILED(VariantChangeType(&asNumber.v, &v.v, 0, VT_R8)))
            return v;
        return Value::Str(FormatNumber(asNumber.v.dblVal, pattern));
    }
    return Value::Str(FormatNumber(ToDouble(v), pattern));
}

// Shared check of the functions that take an array: anything else is error 13. Callers use the
// pointer while v is still alive.
SAFEARRAY* ArrayArg(const Value& v)
{
    SAFEARRAY* psa = lw::VariantArray(&v.v);
    if (!psa)
        Throw(kErrTypeMismatch);
    return psa;
}

// Val: blanks anywhere are skipped; "&H"/"&O" numbers, else the decimal number the text begins with
// (sign, digits, point, exponent with E or D); 0 when none; error 6 past a Double.
double ValOf(const std::string& text)
{
    // Blanks go before any parsing, so digits on either side of them join: "1 2 3" is 123.
    std::string t;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            t += c;
    if (t.size() >= 2 && t[0] == '&' && std::strchr("HhOo", t[1])) {
        const int base = (t[1] == 'H' || t[1] == 'h') ? 16 : 8;
        unsigned long long v = 0;
        size_t k = 2;
        for (; k < t.size(); ++k) {
            // A character that is no digit gets 99, which is above either base and ends the
            // number: "&H1FG" is 31 and "&O78" is 7.
            int digit = std::isdigit(static_cast<unsigned char>(t[k]))
                            ? t[k] - '0'
                            : (base == 16 && std::isxdigit(static_cast<unsigned char>(t[k]))
                                   ? std::tolower(static_cast<unsigned char>(t[k])) - 'a' + 10
                                   : 99);
            if (digit >= base)
                break;
            // The limit is tested after each digit, so v stays small enough that the next
            // multiplication cannot wrap its 64 bits, however long the text is.
            v = v * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
            if (v > 0xFFFFFFFFull)
                Throw(kErrOverflow);
        }
        // 16 or 32-bit patterns, as the literals ("&HFFFF" is -1).
        if (v <= 0xFFFF)
            return static_cast<SHORT>(static_cast<uint16_t>(v));
        // Past 16 bits the value is read as a signed 32-bit pattern: "&H10000" is 65536 and
        // "&HFFFFFFFF" is -1.
        return static_cast<LONG>(static_cast<uint32_t>(v));
    }
    size_t k = 0;
    std::string number;
    if (k < t.size() && (t[k] == '+' || t[k] == '-'))
        number += t[k++];
    // Counts digits on both sides of the point, so ".5" is a number while a lone sign or point
    // gives 0.
    size_t digits = 0;
    while (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) {
        number += t[k++];
        ++digits;
    }
    if (k < t.size() && t[k] == '.') {
        number += t[k++];
        while (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) {
            number += t[k++];
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    // The exponent is taken only when a digit follows the letter and its optional sign. "12 days"
    // has become "12days" by now, and its "d" is left alone, giving 12. "1D3" is 1000; the letter
    // is rewritten as "e", the form strtod reads.
    if (k < t.size() && std::strchr("EeDd", t[k])) {
        size_t e = k + 1;
        std::string exponent = "e";
        if (e < t.size() && (t[e] == '+' || t[e] == '-'))
            exponent += t[e++];
        if (e < t.size() && std::isdigit(static_cast<unsigned char>(t[e]))) {
            while (e < t.size() && std::isdigit(static_cast<unsigned char>(t[e])))
                exponent += t[e++];
            number += exponent;
        }
    }
    double d = std::strtod(number.c_str(), nullptr);
    if (std::isinf(d))
        Throw(kErrOverflow);
    return d;
}

// The argument names a variable declared as an array ("Dim a()").
bool DeclaredArray(Frame& f, Expr* e)
{
    // Tells UBound and LBound whether an Empty value comes from an array without dimensions, which
    // is error 9, or from an ordinary variable, which is error 13. Only a plain name can be looked
    // up, in the locals of the running procedure or the variables of its module; any other
    // expression answers false.
    Node* n = e ? AsNode(e) : nullptr;
    if (!n || n->kind != NodeKind::Name)
        return false;
    auto* name = static_cast<NameExpr*>(n);
    if (name->nk == NameKind::Local && f.proc)
        return f.proc->locals[static_cast<size_t>(name->slot)].isArray;
    if (name->nk == NameKind::ModuleVar && name->module)
        return name->module->vars[static_cast<size_t>(name->slot)].isArray;
    return false;
}

// Dimensions count from 1. The range is checked before the call because the results of the
// SafeArray functions are not looked at, and a bad dimension would pass as bound 0.
Value Bound(const Value& v, LONG dim, bool upper)
{
    SAFEARRAY* psa = ArrayArg(v);
    if (dim < 1 || static_cast<UINT>(dim) > SafeArrayGetDim(psa))
        Throw(kErrSubscript);
    LONG b = 0;
    if (upper)
        SafeArrayGetUBound(psa, static_cast<UINT>(dim), &b);
    else
        SafeArrayGetLBound(psa, static_cast<UINT>(dim), &b);
    return Value::I4(b);
}

// The array starts at 0 whatever Option Base says. With no items it has no elements, so its UBound
// is -1 and a For loop from 0 to UBound does not run. The returned Value holds the array itself,
// not a copy.
Value StringArray(const std::vector<std::u16string>& items)
{
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
    for (size_t k = 0; k < items.size(); ++k) {
        LONG idx = static_cast<LONG>(k);
        Value s = Value::Str16(items[k]);
        lw::SafeArrayPutVariant(psa, &idx, &s.v);
    }
    Value r;
    r.v.vt = VT_ARRAY | VT_VARIANT;
    r.v.parray = psa;
    return r;
}

std::string TypeNameOf(const Value& v)
{
    // Comes before the switch because an array's type carries the VT_ARRAY bit and would match no
    // case. The element type is not told apart.
    if (v.IsArray()) {
        return "Variant()";
    }
    switch (v.v.vt) {
    case VT_EMPTY:
        return "Empty";
    case VT_NULL:
        return "Null";
    case VT_I2:
        return "Integer";
    case VT_I4:
        return "Long";
    case VT_R4:
        return "Single";
    case VT_R8:
        return "Double";
    case VT_CY:
        return "Currency";
    case VT_DATE:
        return "Date";
    case VT_BSTR:
        return "String";
    case VT_BOOL:
        return "Boolean";
    case VT_ERROR:
        return "Error";
    case VT_UI1:
        return "Byte";
    case VT_I8:
        return "LongLong";
    case VT_DECIMAL:
        return "Decimal";
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        // Both object types keep their pointer in the same storage of the VARIANT, so one test
        // covers them.
        if (!v.v.punkVal)
            return "Nothing";
        if (v.v.vt == VT_DISPATCH) {
            ITypeInfo* info = nullptr;
            // MEMBERID_NIL asks for the name of the type itself, not of a member. An object
            // without type information, or with an empty name, is called "Object".
            if (SUCCEEDED(v.v.pdispVal->GetTypeInfo(0, 0, &info)) && info) {
                BSTR name = nullptr;
                info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
                info->Release();
                std::string text = ToUtf8(name);
                SysFreeString(name);
                if (!text.empty())
                    return text;
            }
        }
        return "Object";
    }
    default:
        return "Variant";
    }
}

// Gives Abs and Round a whole Long for whole-number arguments, so the Integer -5 yields the Long
// 5. A result beyond 32 bits becomes a Double instead of overflowing. The cast drops fractions, so
// x must already be whole for these types.
Value Number(double x, const Value& like)
{
    switch (like.v.vt) {
    case VT_I2:
    case VT_I4:
    case VT_BOOL:
    case VT_UI1:
    case VT_EMPTY:
        if (x >= INT32_MIN && x <= INT32_MAX)
            return Value::I4(static_cast<LONG>(x));
        return Value::R8(x);
    default:
        return Value::R8(x);
    }
}

// The compare mode of the running module: 1 under Option Compare Text.
LONG TextDefault(Frame& f)
{
    // Outside a procedure or module there is no option to read, and the comparison is binary.
    return f.proc && f.proc->module && f.proc->module->optionCompareText ? 1 : 0;
}

// The hook takes precedence over the system box. HelpFile and Context are accepted by the table
// but not evaluated. The answer is the button code that macros compare with vbOK (1) to vbNo (7).
Value Box(Frame& f, const Args& args)
{
    std::string prompt = ToText(args.Get(0));
    LONG buttons = args.Long(1, 0);
    std::string title = args.Has(2) ? ToText(args.Get(2)) : std::string("Macro");
    Engine::Impl& e = *f.engine;
    int answer = e.messageBox ? e.messageBox(prompt, title, static_cast<UINT>(buttons))
                              : MessageBoxA(e.messageBoxOwner, prompt.c_str(), title.c_str(),
                                            static_cast<UINT>(buttons));
    return Value::I4(answer);
}

} // namespace

int FindBuiltin(std::string_view name)
{
    // Built on the first lookup and kept, with lower-case keys so that names match in any case.
    static const std::unordered_map<std::string, int> kByName = [] {
        std::unordered_map<std::string, int> map;
        for (int i = 0; i < kCount; ++i)
            map[Lower(kBuiltins[i].name)] = i;
        return map;
    }();
    std::string_view bare = name;
    // "Left$" and "Left" are the same function here, so one trailing "$" is dropped before the
    // lookup.
    if (!bare.empty() && bare.back() == '$')
        bare.remove_suffix(1);
    auto it = kByName.find(Lower(bare));
    return it == kByName.end() ? -1 : it->second;
}

// The index must be one that FindBuiltin found; its -1 for an unknown name has to be handled
// first, as the range is not checked here.
const BuiltinInfo& Builtin(int index)
{
    return kBuiltins[index];
}

// Writes value only when it returns true. The prefix test turns away most names before the lists
// are searched one by one.
bool FindBuiltinConstant(std::string_view name, Value& value)
{
    // Every built-in constant's name begins with "vb".
    if (name.size() < 3 || !SameName(name.substr(0, 2), "vb"))
        return false;
    // The colours use the layout of the RGB function, red in the lowest byte, so vbRed equals
    // RGB(255, 0, 0). The type codes from vbEmpty to vbArray equal the VARIANT type numbers that
    // VarType returns.
    struct Constant {
        const char* name;
        LONG value;
    } static const kLongs[] = {{"vbOKOnly", 0},
                               {"vbOKCancel", 1},
                               {"vbAbortRetryIgnore", 2},
                               {"vbYesNoCancel", 3},
                               {"vbYesNo", 4},
                               {"vbRetryCancel", 5},
                               {"vbCritical", 16},
                               {"vbQuestion", 32},
                               {"vbExclamation", 48},
                               {"vbInformation", 64},
                               {"vbDefaultButton1", 0},
                               {"vbDefaultButton2", 256},
                               {"vbDefaultButton3", 512},
                               {"vbApplicationModal", 0},
                               {"vbSystemModal", 4096},
                               {"vbOK", 1},
                               {"vbCancel", 2},
                               {"vbAbort", 3},
                               {"vbRetry", 4},
                               {"vbIgnore", 5},
                               {"vbYes", 6},
                               {"vbNo", 7},
                               {"vbObjectError", static_cast<LONG>(0x80040000u)},
                               {"vbBinaryCompare", 0},
                               {"vbTextCompare", 1},
                               {"vbBlack", 0},
                               {"vbRed", 0xFF},
                               {"vbGreen", 0xFF00},
                               {"vbYellow", 0xFFFF},
                               {"vbBlue", 0xFF0000},
                               {"vbMagenta", 0xFF00FF},
                               {"vbCyan", 0xFFFF00},
                               {"vbWhite", 0xFFFFFF},
                               {"vbEmpty", 0},
                               {"vbNull", 1},
                               {"vbInteger", 2},
                               {"vbLong", 3},
                               {"vbSingle", 4},
                               {"vbDouble", 5},
                               {"vbCurrency", 6},
                               {"vbDate", 7},
                               {"vbString", 8},
                               {"vbObject", 9},
                               {"vbError", 10},
                               {"vbBoolean", 11},
                               {"vbVariant", 12},
                               {"vbByte", 17},
                               {"vbArray", 8192},
                               {"vbUseSystemDayOfWeek", 0},
                               {"vbSunday", 1},
                               {"vbMonday", 2}};
    for (auto& c : kLongs)
        if (SameName(name, c.name)) {
            value = Value::I4(c.value);
            return true;
        }
    struct Text {
        const char* name;
        const char* text;
    } static const kTexts[] = {{"vbCrLf", "\r\n"}, {"vbNewLine", "\r\n"}, {"vbCr", "\r"},
                               {"vbLf", "\n"},     {"vbTab", "\t"},       {"vbNullString", ""},
                               {"vbBack", "\b"},   {"vbFormFeed", "\f"},  {"vbVerticalTab", "\v"}};
    for (auto& c : kTexts)
        if (SameName(name, c.name)) {
            value = Value::Str(c.text);
            return true;
        }
    // Kept out of the table above because a C string ends at its first zero character and would
    // arrive empty. This builds a text of one zero unit.
    if (SameName(name, "vbNullChar")) {
        value = Value::Str16(std::u16string(1, u'\0'));
        return true;
    }
    return false;
}

// Recognises names of Visual Basic that reach files, processes, settings or foreign objects, none
// of which has a row in kBuiltins. ForbiddenText supplies the message for them, so they can be
// told apart from a misspelt name. A trailing "$" is ignored, so "Environ$" matches too.
bool IsForbiddenName(std::string_view name)
{
    static const char* const kNames[] = {
        "Shell",      "Kill",        "FileCopy",    "MkDir",        "RmDir",         "ChDir",
        "ChDrive",    "Dir",         "FileLen",     "FileDateTime", "GetAttr",       "SetAttr",
        "Environ",    "CurDir",      "FreeFile",    "EOF",          "LOF",           "Loc",
        "SendKeys",   "AppActivate", "SaveSetting", "GetSetting",   "DeleteSetting", "GetAllSettings",
        "Open",       "Close",       "Declare",     "Reset",        "Input",         "Seek",
        "CallByName", "GetObject",   "CreateObject"};
    std::string_view bare = name;
    if (!bare.empty() && bare.back() == '$')
        bare.remove_suffix(1);
    for (const char* n : kNames)
        if (SameName(bare, n))
            return true;
    return false;
}

std::string ForbiddenText(std::string_view name)
{
    return std::string(name) + " is not available: macros reach only the application's objects";
}

// The list holds one entry for each parameter position, null where an argument was left out. The
// number of arguments is not checked here and has to fit the limits in kBuiltins. Values that are
// not variables are placed in temp, which lives until the return, so references from Args::Ref
// stay valid.
Value CallBuiltin(Frame& f, int index, const std::vector<Expr*>& bound)
{
    Args args{f, bound};
    Value temp;
    switch (index) {
    case kMsgBox:
        return Box(f, args);
    case kRGB: {
        // Clamps each part to 0 to 255, so a large value cannot spill into the next colour:
        // RGB(255, 128, 0) is 255 + 32768 = 33023, and RGB(300, 128, 0) is the same.
        auto part = [&](size_t i) {
            LONG v = ToLong(args.Get(i));
            return static_cast<LONG>(v < 0 ? 0 : (v > 255 ? 255 : v));
        };
        return Value::I4(part(0) | (part(1) << 8) | (part(2) << 16));
    }
    case kCStr:
        return Value::Str16(ToText16(args.Get(0)));
    case kCInt:
        return Coerce(args.Get(0), VT_I2);
    case kCLng:
        return Coerce(args.Get(0), VT_I4);
    case kCDbl:
        return Coerce(args.Get(0), VT_R8);
    case kCBool:
        return Coerce(args.Get(0), VT_BOOL);
    case kCSng:
        return Coerce(args.Get(0), VT_R4);
    case kCByte:
        return Coerce(args.Get(0), VT_UI1);
    case kCVar:
        return args.Get(0);
    case kCDate:
        return Coerce(args.Get(0), VT_DATE);
    case kFormat:
        return Format(args.Get(0), args.Has(1) ? ToText(args.Get(1)) : std::string());
    case kLen: {
        Value v = args.Get(0);
        if (IsNull(v))
            return Null();
        // The length is that of the value's text in UTF-16 units, so Len(123) is 3.
        return Value::I4(static_cast<LONG>(ToText16(v).size()));
    }
    case kLeft:
    case kRight: {
        Value v = args.Get(0);
        if (IsNull(v))
            return Null();
        std::u16string s = ToText16(v);
        LONG n = ToLong(args.Get(1));
        if (n < 0)
            Throw(kErrInvalidCall);
        // The length is limited to the text, which also keeps the subtraction for Right from going
        // below zero: Right("abc", 5) is "abc".
        size_t k = std::min(s.size(), static_cast<size_t>(n));
        return Value::Str16(index == kLeft ? s.substr(0, k) : s.substr(s.size() - k));
    }
    case kMid: {
        Value v = args.Get(0);
        if (IsNull(v))
            return Null();
        std::u16string s = ToText16(v);
        LONG start = ToLong(args.Get(1));
        // -1 stands for "not given" and means the rest of the text. A negative length that was
        // given is an error, which is why the check below asks Has as well.
        LONG length = args.Long(2, -1);
        if (start < 1 || (args.Has(2) && length < 0))
            Throw(kErrInvalidCall);
        // A start past the end gives an empty text; substr would throw a C++ exception for an
        // offset beyond the size.
        if (static_cast<size_t>(start) > s.size())
            return Value::Str16(u"");
        return Value::Str16(s.substr(static_cast<size_t>(start - 1),
                                     length < 0 ? std::u16string::npos : static_cast<size_t>(length)));
    }
    case kInStr: {
        // InStr(s1, s2) or InStr(start, s1, s2[, compare]).
        LONG start = 1;
        Value s1, s2;
        LONG compare = TextDefault(f);
        // Arguments are bound by position, so with two of them the texts sit in the places of
        // Start and String1. An absent third argument, with the first one present, marks this
        // form.
        if (args.Has(0) && !args.Has(2)) {
            s1 = args.Get(0);
            s2 = args.Get(1);
        } else {
            start = args.Long(0, 1);
            s1 = args.Get(1);
            s2 = args.Get(2);
            compare = args.Long(3, TextDefault(f));
        }
        if (start < 1)
            Throw(kErrInvalidCall);
        if (IsNull(s1) || IsNull(s2))
            return Null();
        std::u16string a = ToText16(s1), b = ToText16(s2);
        if (compare == 1) {
            a = Fold(a);
            b = Fold(b);
        }
        // A start one past the end is still a valid search offset; beyond that the answer is 0.
        // InStr(3, "abcabc", "b") searches from offset 2, finds the match at 4 and returns 5.
        if (static_cast<size_t>(start) > a.size() + 1)
            return Value::I4(0);
        size_t at = a.find(b, static_cast<size_t>(start - 1));
        return Value::I4(at == std::u16string::npos ? 0 : static_cast<LONG>(at + 1));
    }
    case kInStrRev: {
        std::u16string a = args.Text(0), b = args.Text(1);
        LONG start = args.Long(2, -1);
        if (args.Long(3, TextDefault(f)) == 1) {
            a = Fold(a);
            b = Fold(b);
        }
        if (start == 0 || start < -1)
            Throw(kErrInvalidCall);
        size_t from = start == -1 ? std::u16string::npos : static_cast<size_t>(start - 1);
        if (start != -1 && static_cast<size_t>(start) > a.size())
            return Value::I4(0);
        // Start is the last character the match may cover, while rfind wants the last offset where
        // it may begin, hence the subtraction of the length. InStrRev("abcabc", "bc", 5) searches
        // back from offset 3, finds 1 and returns 2.
        size_t at = a.rfind(
            b, from == std::u16string::npos ? from : (from + 1 >= b.size() ? from + 1 - b.size() : 0));
        return Value::I4(at == std::u16string::npos ? 0 : static_cast<LONG>(at + 1));
    }
    case kReplace: {
        std::u16string s = args.Text(0), find = args.Text(1), repl = args.Text(2);
        LONG start = args.Long(3, 1), count = args.Long(4, -1);
        bool text = args.Long(5, TextDefault(f)) == 1;
        if (start < 1 || count < -1)
            Throw(kErrInvalidCall);
        if (static_cast<size_t>(start) > s.size())
            return Value::Str16(u"");
        // The text before Start is not part of the result: Replace("aXbX", "X", "-", 3) gives
        // "b-".
        s = s.substr(static_cast<size_t>(start - 1));
        // An empty search text would match at every step without moving on, so the loop below must
        // not see it.
        if (find.empty() || count == 0)
            return Value::Str16(s);
        // Matches are looked for in the folded copy, but the output is cut from the original, so
        // the text between matches keeps its case.
        std::u16string folded = text ? Fold(s) : s, key = text ? Fold(find) : find, out;
        size_t pos = 0;
        LONG done = 0;
        for (;;) {
            size_t at = folded.find(key, pos);
            if (at == std::u16string::npos || (count >= 0 && done >= count))
                break;
            out += s.substr(pos, at - pos);
            out += repl;
            // Continues behind the match in the source, so inserted text is not searched again:
            // Replace("aa", "a", "aa") ends with "aaaa".
            pos = at + find.size();
            ++done;
        }
        out += s.substr(pos);
        return Value::Str16(out);
    }
    case kTrim:
    case kLTrim:
    case kRTrim: {
        Value v = args.Get(0);
        if (IsNull(v))
            return Null();
        std::u16string s = ToText16(v);
        // Trim runs both loops, LTrim and RTrim one each. Only the space character is removed, so
        // tabs and line ends stay. The comparison of b and e stops both loops on a text of blanks,
        // which becomes empty.
        size_t b = 0, e = s.size();
        if (index != kRTrim)
            while (b < e && s[b] == ' ')
                ++b;
        if (index != kLTrim)
            while (e > b && s[e - 1] == ' ')
                --e;
        return Value::Str16(s.substr(b, e - b));
    }
    case kUCase:
    case kLCase: {
        Value v = args.Get(0);
        if (IsNull(v))
            return Null();
        std::u16string s = ToText16(v);
        for (auto& c : s)
            c = index == kUCase ? Upper(c) : LowerChar(c);
        return Value::Str16(s);
    }
    case kChr:
    case kChrW: {
        LONG c = ToLong(args.Get(0));
        // The code becomes the UTF-16 unit unchanged; the two functions differ in the upper limit.
        if (c < 0 || c > (index == kChr ? 255 : 65535))
            Throw(kErrInvalidCall);
        return Value::Str16(std::u16string(1, static_cast<char16_t>(c)));
    }
    case kAsc:
    case kAscW: {
        std::u16string s = args.Text(0);
        if (s.empty())
            Throw(kErrInvalidCall);
        return Value::I4(s[0]);
    }
    case kAbs: {
        Value v = args.Get(0);
        if (IsNull(v))
            return Null();
        // The lowest Long has no positive counterpart in 32 bits, so its absolute value is
        // returned as a Double.
        if (v.v.vt == VT_I4)
            return v.v.lVal == INT32_MIN ? Value::R8(2147483648.0) : Value::I4(std::abs(v.v.lVal));
        return Number(std::fabs(ToDouble(v)), v);
    }
    case kInt:
    case kFix: {
        Value v = args.Get(0);
        if (IsNull(v))
            return Null();
        // Integers have no fraction and keep their type. Everything else becomes a Double:
        // Int(-2.5) rounds down to -3, Fix(-2.5) cuts to -2.
        if (v.v.vt == VT_I4 || v.v.vt == VT_I2)
            return v;
        double x = ToDouble(v);
        return Value::R8(index == kInt ? std::floor(x) : std::trunc(x));
    }
    case kSqr: {
        double x = ToDouble(args.Get(0));
        if (x < 0)
            Throw(kErrInvalidCall);
        return Value::R8(std::sqrt(x));
    }
    case kRnd: {
        // The sign of the argument selects the action: positive or absent draws the next number, 0
        // repeats the last one, and negative sets the seed from the argument first, so the same
        // negative number yields the same result each time.
        double n = args.Has(0) ? ToDouble(args.Get(0)) : 1.0;
        if (n == 0)
            return Value::R8(g_rndLast);
        if (n < 0) {
            float single = static_cast<float>(n);
            uint32_t bits;
            std::memcpy(&bits, &single, sizeof bits);
            // The mask drops the top byte of the bit pattern, so that byte is added in first to
            // let it influence the seed.
            g_rndSeed = (bits + (bits >> 24)) & 0xFFFFFF;
        }
        // The product may wrap at 32 bits without harm, since the mask keeps only the low 24 bits.
        // Dividing by 16777216, which is 2 to the 24th, gives a number from 0 up to but not
        // including 1.
        g_rndSeed = (g_rndSeed * 1140671485u + 12820163u) & 0xFFFFFF;
        g_rndLast = g_rndSeed / 16777216.0;
        return Value::R8(g_rndLast);
    }
    case kRandomize: {
        double seed = args.Has(0)
                          ? ToDouble(args.Get(0))
                          : static_cast<double>(std::chrono::steady_clock::now().time_since_epoch().count());
        uint64_t bits;
        std::memcpy(&bits, &seed, sizeof bits);
        // Replaces the upper 16 of the 24 seed bits and keeps the lowest byte. The sequence after
        // Randomize with a number thus also depends on the seed before it; a repeatable one needs
        // Rnd with a negative argument first.
        g_rndSeed = (g_rndSeed & 0xFF) | static_cast<uint32_t>(((bits >> 32) ^ bits) & 0xFFFF00);
        return {};
    }
    case kUBound:
    case kLBound: {
        const Value& v = args.Ref(0, temp);
        // A dynamic array not yet dimensioned has no bounds.
        if (v.IsEmpty() && DeclaredArray(f, bound[0]))
            Throw(kErrSubscript);
        return Bound(v, args.Long(1, 1), index == kUBound);
    }
    case kIIf: {
        // Both parts are evaluated, as VBA does.
        Value test = args.Get(0), yes = args.Get(1), no = args.Get(2);
        // A Null test counts as false and is caught before ToBool sees it.
        return test.v.vt != VT_NULL && ToBool(test) ? yes : no;
    }
    case kArray: {
        const LONG base = f.proc && f.proc->module ? f.proc->module->optionBase : 0;
        // A call without arguments may arrive as one null entry, which must give an array without
        // elements instead of one with a single Empty.
        SAFEARRAY* psa = SafeArrayCreateVector(
            VT_VARIANT, base, static_cast<ULONG>(bound.size() == 1 && !bound[0] ? 0 : bound.size()));
        for (size_t k = 0; k < bound.size(); ++k) {
            // A skipped argument leaves its element Empty, as the array is created with zeroed
            // elements, and the ones after it keep their positions.
            if (!bound[k])
                continue;
            LONG idx = base + static_cast<LONG>(k);
            Value v = bound[k]->Eval(f);
            lw::SafeArrayPutVariant(psa, &idx, &v.v);
        }
        Value r;
        r.v.vt = VT_ARRAY | VT_VARIANT;
        r.v.parray = psa;
        return r;
    }
    case kIsEmpty:
        return Value::Bool(args.Ref(0, temp).IsEmpty());
    case kIsNumeric: {
        const Value& v = args.Ref(0, temp);
        if (v.v.vt == VT_BSTR) {
            Value d;
            // The length test comes first, so an empty text is not numeric whatever the conversion
            // says.
            return Value::Bool(SysStringLen(v.v.bstrVal) > 0 &&
                               SUCCEEDED(VariantChangeType(&d.v, &v.v, 0, VT_R8)));
        }
        // Dates are not numeric although they are stored as numbers, while Empty is, as it counts
        // as 0.
        return Value::Bool(IsNumericType(v.v.vt) && v.v.vt != VT_DATE && !v.IsEmpty() ? true : v.IsEmpty());
    }
    case kIsObject:
        return Value::Bool(args.Ref(0, temp).IsObject());
    case kIsArray:
        return Value::Bool(args.Ref(0, temp).IsArray());
    case kIsNull:
        return Value::Bool(IsNull(args.Ref(0, temp)));
    case kIsMissing:
        return Value::Bool(args.Ref(0, temp).IsMissing());
    case kNow:
        return DateValue(NowDate());
    case kDate:
        return DateValue(std::floor(NowDate()));
    case kTime: {
        // The clock is read once, so the whole and the fractional part belong to the same moment
        // even around midnight.
        DATE d = NowDate();
        return DateValue(d - std::floor(d));
    }
    case kTimer: {
        auto now = std::chrono::system_clock::now();
        std::time_t t = std::chrono::system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&t, &local);
        // std::tm ends at whole seconds, so the fraction is taken from the same clock reading. At
        // 12:00:30.25 local time the result is 43230.25.
        double fraction = std::chrono::duration<double>(now.time_since_epoch()).count();
        fraction -= std::floor(fraction);
        return Value::R8(local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction);
    }
    case kDoEvents: {
        if (f.engine->doEvents)
            f.engine->doEvents();
        else
            lw::ReportMissingHook("lw::vba::Engine DoEvents");
        return Value::I4(0);
    }
    case kStr: {
        Value v = args.Get(0);
        std::string s = ToText(v);
        // The blank holds the place of the sign: 5 gives " 5" and -5 gives "-5". CStr adds none.
        if (!s.empty() && s[0] != '-')
            s = " " + s;
        return Value::Str(s);
    }
    case kVal:
        return Value::R8(ValOf(ToText(args.Get(0))));
    case kSpace: {
        LONG n = ToLong(args.Get(0));
        // Tested before the cast, which would turn a negative count into a huge size.
        if (n < 0)
            Throw(kErrInvalidCall);
        return Value::Filled(static_cast<size_t>(n), u' ');
    }
    case kString: {
        LONG n = ToLong(args.Get(0));
        Value c = args.Get(1);
        if (n < 0)
            Throw(kErrInvalidCall);
        char16_t ch = u' ';
        // A text supplies its first character; a number supplies a character code of which the low
        // byte counts, so both 65 and 321 give "A".
        if (c.v.vt == VT_BSTR) {
            std::u16string t = ToText16(c);
            if (t.empty())
                Throw(kErrInvalidCall);
            ch = t[0];
        } else
            ch = static_cast<char16_t>(ToLong(c) & 0xFF);
        return Value::Filled(static_cast<size_t>(n), ch);
    }
    case kStrComp: {
        Value x = args.Get(0), y = args.Get(1);
        if (IsNull(x) || IsNull(y))
            return Null();
        std::u16string a = ToText16(x), b = ToText16(y);
        if (args.Long(2, TextDefault(f)) == 1) {
            a = Fold(a);
            b = Fold(b);
        }
        // Compares unit by unit: "a" against "B" is 1 in binary mode, because 97 is above 66. The
        // standard library promises only the sign of the result, so it is reduced to -1, 0 or 1.
        int c = a.compare(b);
        return Value::I4(c < 0 ? -1 : (c > 0 ? 1 : 0));
    }
    case kStrReverse: {
        std::u16string s = args.Text(0);
        return Value::Str16(std::u16string(s.rbegin(), s.rend()));
    }
    case kSgn: {
        double x = ToDouble(args.Get(0));
        return Value::I4(x > 0 ? 1 : (x < 0 ? -1 : 0));
    }
    case kRound: {
        Value v = args.Get(0);
        LONG digits = args.Long(1, 0);
        if (digits < 0)
            Throw(kErrInvalidCall);
        double scale = std::pow(10.0, digits);
        // With the default rounding mode nearbyint takes ties to the even neighbour: Round(2.5) is
        // 2 and Round(3.5) is 4.
        double r = std::nearbyint(ToDouble(v) * scale) / scale;
        return digits == 0 ? Number(r, v) : Value::R8(r);
    }
    case kLog: {
        double x = ToDouble(args.Get(0));
        if (x <= 0)
            Throw(kErrInvalidCall);
        return Value::R8(std::log(x));
    }
    case kExp: {
        double r = std::exp(ToDouble(args.Get(0)));
        // Arguments from about 710 exceed a Double and become error 6 instead of an infinity
        // reaching the macro.
        if (std::isinf(r))
            Throw(kErrOverflow);
        return Value::R8(r);
    }
    case kSin:
        return Value::R8(std::sin(ToDouble(args.Get(0))));
    case kCos:
        return Value::R8(std::cos(ToDouble(args.Get(0))));
    case kTan:
        return Value::R8(std::tan(ToDouble(args.Get(0))));
    case kAtn:
        return Value::R8(std::atan(ToDouble(args.Get(0))));
    case kHex:
    case kOct: {
        LONG n = ToLong(args.Get(0));
        char buffer[16];
        // Negative numbers show their 32-bit pattern, so Hex(-1) is "FFFFFFFF". The longest octal
        // text has 11 digits and fits the buffer.
        std::snprintf(buffer, sizeof buffer, index == kHex ? "%X" : "%o", static_cast<unsigned>(n));
        return Value::Str(buffer);
    }
    case kTypeName:
        return Value::Str(TypeNameOf(args.Ref(0, temp)));
    case kVarType: {
        const Value& v = args.Ref(0, temp);
        // The raw type number, comparable with vbLong and the others. An array adds vbArray, so an
        // array of Variants is 8192 + 12 = 8204.
        return Value::I4(static_cast<LONG>(v.v.vt));
    }
    case kSplit: {
        std::u16string s = args.Text(0);
        std::u16string d = args.Has(1) ? args.Text(1) : std::u16string(u" ");
        LONG limit = args.Long(2, -1);
        std::vector<std::u16string> items;
        // An empty text gives an array without elements. An empty delimiter gives the whole text
        // as the single item, since searching for it would not move forward.
        if (!s.empty()) {
            if (d.empty())
                items.push_back(s);
            else {
                size_t pos = 0;
                for (;;) {
                    // The last permitted item takes the rest unsplit: Split("a,b,c", ",", 2) gives
                    // "a" and "b,c". A limit of 0 or less means none.
                    if (limit > 0 && static_cast<LONG>(items.size()) == limit - 1) {
                        items.push_back(s.substr(pos));
                        break;
                    }
                    size_t at = s.find(d, pos);
                    if (at == std::u16string::npos) {
                        items.push_back(s.substr(pos));
                        break;
                    }
                    items.push_back(s.substr(pos, at - pos));
                    // After a delimiter at the very end pos equals the size, and the next pass
                    // adds an empty last item: "a," gives "a" and "".
                    pos = at + d.size();
                }
            }
        }
        return StringArray(items);
    }
    case kJoin: {
        const Value& v = args.Ref(0, temp);
        SAFEARRAY* psa = ArrayArg(v);
        if (SafeArrayGetDim(psa) != 1)
            Throw(kErrInvalidCall);
        std::u16string d = args.Has(1) ? args.Text(1) : std::u16string(u" ");
        LONG lo, hi;
        SafeArrayGetLBound(psa, 1, &lo);
        SafeArrayGetUBound(psa, 1, &hi);
        std::u16string out;
        // Runs over the array's own bounds, so arrays made under Option Base 1 work as well. An
        // array without elements has hi below lo and gives an empty text.
        for (LONG i = lo; i <= hi; ++i) {
            Value item;
            lw::SafeArrayGetVariant(psa, &i, &item.v);
            if (i > lo)
                out += d;
            out += ToText16(item);
        }
        return Value::Str16(out);
    }
    case kYear:
        return Value::I4(PartsOf(args.Get(0)).year);
    case kMonth:
        return Value::I4(PartsOf(args.Get(0)).month);
    case kDay:
        return Value::I4(PartsOf(args.Get(0)).day);
    case kHour:
        return Value::I4(PartsOf(args.Get(0)).hour);
    case kMinute:
        return Value::I4(PartsOf(args.Get(0)).minute);
    case kSecond:
        return Value::I4(PartsOf(args.Get(0)).second);
    default:
        // Reached when the index matches no case, as with a row added to the table but not to this
        // switch; the macro sees error 35.
        Throw(kErrNotDefined);
    }
}

} // namespace lw::vba
