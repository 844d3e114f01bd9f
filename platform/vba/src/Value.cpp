// Values, conversions and the error numbers of the engine.
#include "Value.h"

#include "Limits.h"

#include "com/dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lw::vba
{

// Numbers without a case fall through to the generic text, so the result is never empty.
// ThrowHresult relies on that when it fills in a missing description.
std::string ErrorText(long number)
{
    switch (number) {
    case 3:
        return "Return without GoSub";
    case 5:
        return "Invalid procedure call or argument";
    case 6:
        return "Overflow";
    case 7:
        return "Out of memory";
    case 9:
        return "Subscript out of range";
    case 10:
        return "This array is fixed or temporarily locked";
    case 11:
        return "Division by zero";
    case 13:
        return "Type mismatch";
    case 18:
        return "User interrupt occurred";
    case 20:
        return "Resume without error";
    case 28:
        return "Out of stack space";
    case 35:
        return "Sub or Function not defined";
    case 91:
        return "Object variable or With block variable not set";
    case 92:
        return "For loop not initialized";
    case 94:
        return "Invalid use of Null";
    case 424:
        return "Object required";
    case 429:
        return "ActiveX component can't create object";
    case 430:
        return "Class does not support Automation or does not support expected interface";
    case 438:
        return "Object doesn't support this property or method";
    case 440:
        return "Automation error";
    case 448:
        return "Named argument not found";
    case 449:
        return "Argument not optional";
    case 450:
        return "Wrong number of arguments or invalid property assignment";
    case 451:
        return "Property let procedure not defined and property get procedure did not return an object";
    default:
        return "Application-defined or object-defined error";
    }
}

[[noreturn]] void Throw(long number)
{
    RtError e;
    e.number = number;
    e.text = ErrorText(number);
    throw e;
}

[[noreturn]] void Throw(long number, std::string text)
{
    RtError e;
    e.number = number;
    e.text = std::move(text);
    throw e;
}

// Maps known automation failures to engine error numbers, then tries the low word of
// FACILITY_CONTROL codes: 0x800A01B6 gives 0x01B6, which is 438.
long NumberOfHresult(HRESULT hr)
{
    switch (hr) {
    case DISP_E_TYPEMISMATCH:
        return 13;
    case DISP_E_OVERFLOW:
        return 6;
    case DISP_E_BADINDEX:
        return 9;
    case E_BOUNDS:
        return 9;
    case DISP_E_MEMBERNOTFOUND:
    case DISP_E_UNKNOWNNAME:
        return 438;
    case DISP_E_PARAMNOTOPTIONAL:
        return 449;
    case DISP_E_BADPARAMCOUNT:
        return 450;
    case DISP_E_PARAMNOTFOUND:
        return 448;
    case DISP_E_DIVBYZERO:
        return 11;
    case E_OUTOFMEMORY:
        return 7;
    case E_INVALIDARG:
        return 5;
    case E_NOINTERFACE:
        return 430;
    default:
        break;
    }
    // Errors raised by scripts and controls (FACILITY_CONTROL) carry their number in the low word.
    if ((static_cast<ULONG>(hr) & 0xFFFF0000u) == 0x800A0000u)
        return static_cast<long>(hr & 0xFFFF);
    // An unmapped failure keeps its whole HRESULT as the number, which is negative. ThrowHresult
    // tests for exactly that when it picks a text.
    return static_cast<long>(hr);
}

// Prefers the details the called object supplied when hr is DISP_E_EXCEPTION and info is present;
// otherwise hr alone decides the number. The strings in info are only read, so freeing them stays
// with the caller.
[[noreturn]] void ThrowHresult(HRESULT hr, const EXCEPINFO* info)
{
    RtError e;
    e.hresult = hr;
    if (hr == DISP_E_EXCEPTION && info) {
        // A full scode wins; failing that, wCode is folded into the FACILITY_CONTROL range, and
        // with neither the code becomes E_FAIL.
        HRESULT code = info->scode ? info->scode
                                   : (info->wCode ? static_cast<HRESULT>(0x800A0000u | info->wCode) : E_FAIL);
        e.hresult = code;
        // Here wCode takes precedence over scode, the reverse of the choice above, because it
        // already is an error number and needs no mapping.
        e.number = info->wCode ? info->wCode : NumberOfHresult(code);
        if (info->bstrDescription && SysStringLen(info->bstrDescription))
            e.text = ToUtf8(info->bstrDescription);
        if (info->bstrSource)
            e.source = ToUtf8(info->bstrSource);
    } else
        e.number = NumberOfHresult(hr);
    // A description from the object is kept. Without one, "Automation error" stands for an hr that
    // came through NumberOfHresult unmapped; other numbers get their ErrorText.
    if (e.text.empty())
        e.text = e.number == static_cast<long>(hr) && e.number < 0 ? "Automation error" : ErrorText(e.number);
    throw e;
}

// Works on an explicit length, so embedded null characters are carried over. The reserve is just a
// starting size, since one unit can become up to three bytes.
std::string ToUtf8(const OLECHAR* text, size_t length)
{
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = text[i];
        // The i + 1 < length test comes before text[i + 1] is read, so a high surrogate at the
        // very end is not looked past. A surrogate without its partner is encoded by itself in
        // three bytes.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // For the pair D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra ++i
            // consumes the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string ToUtf8(BSTR text)
{
    return text ? ToUtf8(text, SysStringLen(text)) : std::string();
}

// Decodes leniently and does not report malformed input. A byte from 0x80 to 0xBF in lead position
// becomes the code unit of the same value, and a sequence cut off by the end of the text yields
// the bits read so far.
std::u16string ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        uint32_t c = b;
        int extra = 0;
        if (b >= 0xF0 && b < 0xF8) {
            c = b & 0x07;
            extra = 3;
        } else if (b >= 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if (b >= 0xC0) {
            c = b & 0x1F;
            extra = 1;
        }
        ++i;
        for (int k = 0; k < extra && i < text.size(); ++k, ++i)
            c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        if (c >= 0x10000) {
            c -= 0x10000;
            // Reverses the pairing in ToUtf8: 0x1F600 less 0x10000 is 0xF600, whose upper bits
            // 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else
            out += static_cast<char16_t>(c);
    }
    return out;
}

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters stay intact and the
// length is kept. SameName folds by the same rule; change both together, or lowered keys and
// direct comparisons will disagree.
std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Covers ASCII and the Latin-1 capitals, which also sit 32 below their small forms: 0xC9 becomes
// 0xE9. 0xD7 is the multiplication sign, not a letter, hence the exception.
std::u16string FoldCase(std::u16string text)
{
    for (auto& c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            c = static_cast<char16_t>(c + 32);
    return text;
}

// VariantCopyInd follows a by-reference variant and copies what it points to, so the result does
// not depend on the source's storage. Every copy failure surfaces as a type mismatch.
Value Value::FromVariant(const VARIANT& from)
{
    Value r;
    if (FAILED(VariantCopyInd(&r.v, &from)))
        Throw(kErrTypeMismatch);
    return r;
}

Value Value::Str(std::string_view utf8)
{
    std::u16string t = ToUtf16(utf8);
    return Str16(t);
}

Value Value::Str16(std::u16string_view text)
{
    // Must run before the length is narrowed to UINT for the allocation.
    CheckStringLength(text.size());
    Value r;
    r.v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!r.v.bstrVal)
        Throw(kErrOutOfMemory);
    // The type is set once the allocation has succeeded, so a throw above leaves r empty with no
    // string to free.
    r.v.vt = VT_BSTR;
    return r;
}

namespace
{

// A string of length characters whose pieces are written by fill(at, count), polling between them.
template <class Fill> Value BuiltString(size_t length, Fill&& fill)
{
    CheckStringLength(length);
    PollWithinStatement();
    Value r;
    r.v.bstrVal = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (!r.v.bstrVal)
        Throw(kErrOutOfMemory);
    // Set before the first fill or poll, because from here on r must own the string if either
    // throws.
    r.v.vt = VT_BSTR;
    auto* out = reinterpret_cast<char16_t*>(r.v.bstrVal);
    // The last piece may be shorter than kPollPiece. With length zero, fill is not called and the
    // result is an allocated empty string.
    for (size_t at = 0; at < length; at += kPollPiece) {
        if (at)
            PollWithinStatement(); // r frees the string when this throws
        fill(out + at, at, std::min(kPollPiece, length - at));
    }
    return r;
}

} // namespace

Value Value::Filled(size_t count, char16_t ch)
{
    return BuiltString(count, [&](char16_t* out, size_t, size_t n) { std::fill_n(out, n, ch); });
}

Value Value::Joined(std::u16string_view a, std::u16string_view b)
{
    return BuiltString(a.size() + b.size(), [&](char16_t* out, size_t at, size_t n) {
        // A piece may straddle the seam. With a of 5 characters, b of 4 and pieces of 8, the first
        // call takes 5 from a and 3 from b; the second, at 8, takes nothing from a and starts b at
        // 8 - 5 = 3.
        const size_t fromA = at < a.size() ? std::min(n, a.size() - at) : 0;
        if (fromA)
            std::copy_n(a.data() + at, fromA, out);
        if (n > fromA)
            std::copy_n(b.data() + (at + fromA - a.size()), n - fromA, out + fromA);
    });
}

Value Value::JoinedAll(const std::u16string_view* parts, size_t count)
{
    size_t total = 0;
    for (size_t i = 0; i < count; ++i)
        total += parts[i].size();
    // Kept across calls of the lambda, which works because BuiltString asks for the pieces in
    // ascending order without gaps.
    size_t part = 0, inPart = 0; // where the next piece starts
    return BuiltString(total, [&](char16_t* out, size_t, size_t n) {
        while (n) {
            const size_t take = std::min(n, parts[part].size() - inPart);
            std::copy_n(parts[part].data() + inPart, take, out);
            out += take;
            n -= take;
            inPart += take;
            // An empty part gives take = 0 and is stepped over here. The index stays below count
            // because n runs out together with the summed sizes.
            if (inPart == parts[part].size()) {
                ++part;
                inPart = 0;
            }
        }
    });
}

// Writes decimal digits without a terminator and returns false for other types, leaving length
// untouched. The buffer needs room for 20 units, the sign and 19 digits of the smallest 64-bit
// value.
bool IntegerText(const Value& value, char16_t* out, size_t& length)
{
    long long n;
    switch (value.v.vt) {
    case VT_UI1:
        n = value.v.bVal;
        break;
    case VT_I2:
        n = value.v.iVal;
        break;
    case VT_I4:
        n = value.v.lVal;
        break;
    case VT_I8:
        n = value.v.llVal;
        break;
    default:
        return false;
    }
    char16_t digits[24];
    size_t k = 0;
    // Negating as unsigned keeps the smallest 64-bit value defined, since its magnitude does not
    // fit in a signed one.
    unsigned long long u =
        n < 0 ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    // Digits come out lowest first and are reversed below: -42 collects 2, 4 and is written as -,
    // 4, 2. Testing at the end of the loop lets zero produce its one digit.
    do {
        digits[k++] = static_cast<char16_t>(u'0' + u % 10);
        u /= 10;
    } while (u);
    length = 0;
    if (n < 0)
        out[length++] = u'-';
    while (k)
        out[length++] = digits[--k];
    return true;
}

// Takes a reference of its own, so the caller keeps and still releases the one it had. A null
// object gives a valid value that holds no object.
Value Value::Obj(IDispatch* object)
{
    Value r;
    r.v.vt = VT_DISPATCH;
    r.v.pdispVal = object;
    if (object)
        object->AddRef();
    return r;
}

// Empty counts as numeric, in line with the conversions below that read it as zero. Strings do
// not, even when their text is a number.
bool IsNumericType(VARTYPE vt)
{
    switch (vt) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BOOL:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_EMPTY:
        return true;
    default:
        return false;
    }
}

namespace
{
// On failure the source is examined before the HRESULT, because a missing object and Null have
// more specific errors than the type mismatch the system call would suggest. Codes not singled out
// here go through ThrowHresult.
Value Convert(const Value& value, VARTYPE vt, USHORT flags = 0)
{
    Value r;
    HRESULT hr = VariantChangeType(&r.v, &value.v, flags, vt);
    if (FAILED(hr)) {
        if (value.v.vt == VT_DISPATCH && !value.v.pdispVal)
            Throw(kErrObjectNotSet);
        if (value.v.vt == VT_NULL)
            Throw(94);
        if (hr == DISP_E_OVERFLOW)
            Throw(kErrOverflow);
        if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_BADVARTYPE || hr == E_INVALIDARG)
            Throw(kErrTypeMismatch);
        ThrowHresult(hr);
    }
    return r;
}
} // namespace

// Common types are answered directly to spare a VariantChangeType call. True is -1, not 1,
// matching the stored VARIANT_BOOL.
double ToDouble(const Value& value)
{
    switch (value.v.vt) {
    case VT_R8:
        return value.v.dblVal;
    case VT_I4:
        return value.v.lVal;
    case VT_I2:
        return value.v.iVal;
    case VT_BOOL:
        return value.v.boolVal ? -1.0 : 0.0;
    case VT_EMPTY:
        return 0.0;
    default:
        return Convert(value, VT_R8).v.dblVal;
    }
}

// Values with fractions go through Convert, which rounds halves to the even neighbour: 2.5 gives 2
// and 3.5 gives 4. Out-of-range values throw kErrOverflow.
LONG ToLong(const Value& value)
{
    switch (value.v.vt) {
    case VT_I4:
        return value.v.lVal;
    case VT_I2:
        return value.v.iVal;
    case VT_BOOL:
        return value.v.boolVal ? -1 : 0;
    case VT_EMPTY:
        return 0;
    default:
        return Convert(value, VT_I4).v.lVal;
    }
}

// A VT_I4 of 40000 does not fit in 16 bits and ends as kErrOverflow in Convert.
SHORT ToInteger(const Value& value)
{
    if (value.v.vt == VT_I2)
        return value.v.iVal;
    return Convert(value, VT_I2).v.iVal;
}

bool ToBool(const Value& value)
{
    switch (value.v.vt) {
    case VT_BOOL:
        return value.v.boolVal != 0;
    case VT_I4:
        return value.v.lVal != 0;
    case VT_I2:
        return value.v.iVal != 0;
    case VT_R8:
        return value.v.dblVal != 0;
    case VT_EMPTY:
        return false;
    default:
        return Convert(value, VT_BOOL).v.boolVal != 0;
    }
}

std::u16string ToText16(const Value& value)
{
    // A null BSTR is a legal empty string; SysStringLen returns 0 for it, and the literal keeps
    // the constructor from receiving a null pointer.
    if (value.v.vt == VT_BSTR)
        return std::u16string(value.v.bstrVal ? value.v.bstrVal : u"", SysStringLen(value.v.bstrVal));
    if (value.v.vt == VT_EMPTY)
        return {};
    char16_t digits[24];
    size_t length = 0;
    if (IntegerText(value, digits, length))
        return std::u16string(digits, length);
    // VARIANT_ALPHABOOL makes booleans read as True or False instead of -1 or 0. Null has no text
    // and throws 94 in Convert.
    Value s = Convert(value, VT_BSTR, VARIANT_ALPHABOOL);
    return std::u16string(s.v.bstrVal ? s.v.bstrVal : u"", SysStringLen(s.v.bstrVal));
}

std::string ToText(const Value& value)
{
    std::u16string t = ToText16(value);
    return ToUtf8(t.data(), t.size());
}

// The returned pointer is borrowed: no reference is added, so it is good only while the value, or
// the variant it refers to, still holds the object.
IDispatch* ToObject(const Value& value)
{
    const VARIANT* v = &value.v;
    if (v->vt == (VT_BYREF | VT_VARIANT))
        v = v->pvarVal;
    if (v->vt == VT_DISPATCH) {
        if (!v->pdispVal)
            Throw(kErrObjectNotSet);
        return v->pdispVal;
    }
    if (v->vt == VT_EMPTY)
        Throw(kErrObjectNotSet);
    if (v->vt == VT_UNKNOWN && v->punkVal) {
        // Rare: keep the object's IDispatch on the value's own reference is not possible here.
        Throw(kErrNoSuchMember);
    }
    Throw(kErrObjectRequired);
}

Value Coerce(Value value, VARTYPE vt)
{
    // VT_EMPTY and VT_VARIANT as targets mean no particular type is wanted, so the value passes
    // through as it is.
    if (vt == VT_EMPTY || vt == VT_VARIANT || value.v.vt == vt)
        return value;
    if (vt == VT_DISPATCH) {
        if (value.v.vt == VT_DISPATCH)
            return value;
        if (value.v.vt == VT_UNKNOWN || value.v.vt == VT_EMPTY)
            return Convert(value, VT_DISPATCH);
        Throw(kErrTypeMismatch);
    }
    // A missing object is reported before the conversion. One that is present goes on to Convert,
    // where VariantChangeType reads its default property.
    if (value.IsObject()) {
        if (value.v.vt == VT_DISPATCH && !value.v.pdispVal)
            Throw(kErrObjectNotSet);
    }
    if (value.IsArray())
        Throw(kErrTypeMismatch);
    return Convert(value, vt, vt == VT_BSTR ? VARIANT_ALPHABOOL : 0);
}

Value DefaultOf(VARTYPE vt)
{
    Value r;
    switch (vt) {
    case VT_EMPTY:
    case VT_VARIANT:
        break;
    // Needs its own case, since converting the zero below would give the text "0" rather than an
    // empty string.
    case VT_BSTR:
        return Value::Str16(u"");
    case VT_DISPATCH:
        r.v.vt = VT_DISPATCH;
        r.v.pdispVal = nullptr;
        break;
    case VT_DATE:
        r.v.vt = VT_DATE;
        r.v.date = 0;
        break;
    default: {
        // The remaining types take their default from a converted zero, so VT_BOOL becomes False.
        // A type that zero cannot be converted to throws.
        Value zero = Value::I4(0);
        r = Convert(zero, vt);
    }
    }
    return r;
}

// Turns engine errors into empty text, so a caller cannot tell Null or an unreadable object from
// an empty string. Exceptions other than RtError still pass through.
std::string VariantToText(const VARIANT& value)
{
    try {
        return ToText(Value::FromVariant(value));
    } catch (const RtError&) {
        return {};
    }
}

} // namespace lw::vba
