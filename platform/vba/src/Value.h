#pragma once
// Values of the engine: a VARIANT that owns what it holds, the run-time error, and conversions with
// the engine's error numbers.

#include "vba/engine.h"

#include "com/variant.h"

#include <string>
#include <string_view>

namespace lw::vba
{

// True when the variant owns nothing (copying its bytes copies it).
inline bool IsPlain(VARTYPE vt)
{
    return vt != VT_BSTR && vt != VT_DISPATCH && vt != VT_UNKNOWN && (vt & VT_ARRAY) == 0 && vt != VT_RECORD;
}

struct Value {
    VARIANT v;

    Value()
    {
        v.vt = VT_EMPTY;
        v.llVal = 0;
    }
    ~Value()
    {
        if (!IsPlain(v.vt))
            VariantClear(&v);
    }
    Value(const Value& other)
    {
        if (IsPlain(other.v.vt))
            v = other.v;
        else {
            v.vt = VT_EMPTY;
            VariantCopy(&v, &other.v);
        }
    }
    Value(Value&& other) noexcept : v(other.v) { other.v.vt = VT_EMPTY; }
    Value& operator=(const Value& other)
    {
        if (this != &other) {
            if (IsPlain(v.vt) && IsPlain(other.v.vt))
                v = other.v;
            else
                VariantCopy(&v, &other.v);
        }
        return *this;
    }
    Value& operator=(Value&& other) noexcept
    {
        if (this != &other) {
            if (!IsPlain(v.vt))
                VariantClear(&v);
            v = other.v;
            other.v.vt = VT_EMPTY;
        }
        return *this;
    }
    // Takes over a variant (which is left empty).
    static Value Take(VARIANT& from)
    {
        Value r;
        r.v = from;
        from.vt = VT_EMPTY;
        return r;
    }
    static Value FromVariant(const VARIANT& from); // a copy, references followed
    static Value I2(SHORT i)
    {
        Value r;
        r.v.vt = VT_I2;
        r.v.iVal = i;
        return r;
    }
    static Value I4(LONG i)
    {
        Value r;
        r.v.vt = VT_I4;
        r.v.lVal = i;
        return r;
    }
    static Value R8(double d)
    {
        Value r;
        r.v.vt = VT_R8;
        r.v.dblVal = d;
        return r;
    }
    static Value Bool(bool b)
    {
        Value r;
        r.v.vt = VT_BOOL;
        r.v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        return r;
    }
    static Value Str(std::string_view utf8);
    static Value Str16(std::u16string_view text);
    // A string of count copies of ch, and the string of a then b; made piece by piece, so a stop
    // asked for meanwhile ends the run (PollWithinStatement).
    static Value Filled(size_t count, char16_t ch);
    static Value Joined(std::u16string_view a, std::u16string_view b);
    // The parts one after the other, in one string.
    static Value JoinedAll(const std::u16string_view* parts, size_t count);
    static Value Obj(IDispatch* object); // a reference is added; null is Nothing
    static Value Missing()
    {
        Value r;
        r.v.vt = VT_ERROR;
        r.v.scode = DISP_E_PARAMNOTFOUND;
        return r;
    }
    bool IsMissing() const { return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND; }
    bool IsEmpty() const { return v.vt == VT_EMPTY; }
    bool IsObject() const { return v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN; }
    bool IsArray() const { return (v.vt & VT_ARRAY) != 0; }
    bool IsString() const { return v.vt == VT_BSTR; }
    void Clear()
    {
        if (!IsPlain(v.vt))
            VariantClear(&v);
        v.vt = VT_EMPTY;
    }
};

// A run-time error on its way to a handler or out of the run.
struct RtError {
    long number = 0;
    std::string text;
    std::string source;
    HRESULT hresult = S_OK;
    std::string module; // filled where the failing statement is known
    int line = 0;
    bool trappable = true;
};

[[noreturn]] void Throw(long number);
[[noreturn]] void Throw(long number, std::string text);
// The error of a failed automation call (from its EXCEPINFO when it has one).
[[noreturn]] void ThrowHresult(HRESULT hr, const EXCEPINFO* info = nullptr);
long NumberOfHresult(HRESULT hr);

std::string ToUtf8(const OLECHAR* text, size_t length);
std::string ToUtf8(BSTR text);
std::u16string ToUtf16(std::string_view text);
std::string Lower(std::string_view text);
bool SameName(std::string_view a, std::string_view b);
// Lower case of ASCII and Latin-1 letters, for text comparison.
std::u16string FoldCase(std::u16string text);

bool IsNumericType(VARTYPE vt);
// The text of a whole number (Byte, Integer, Long, LongLong) into out (24 characters); false for
// any other value.
bool IntegerText(const Value& value, char16_t* out, size_t& length);
double ToDouble(const Value& value);
LONG ToLong(const Value& value);     // rounds half to even; error 6 outside Long
SHORT ToInteger(const Value& value); // error 6 outside Integer
bool ToBool(const Value& value);
std::string ToText(const Value& value);
std::u16string ToText16(const Value& value);
// The object of a value: error 91 for Nothing or Empty, 424 for a value that is no object.
IDispatch* ToObject(const Value& value);
// Converts to vt (VT_EMPTY/VT_VARIANT: unchanged) with the engine's errors.
Value Coerce(Value value, VARTYPE vt);
// The default value of a declared type.
Value DefaultOf(VARTYPE vt);

} // namespace lw::vba
