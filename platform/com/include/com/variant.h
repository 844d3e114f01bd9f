#pragma once
// VARIANT: the automation value, with its standard layout (vt in the first two bytes, the value at
// offset 8; 24 bytes on 64-bit) and field names, and the functions that copy, clear, convert and
// compare it.
//
// Conversions (VariantChangeType/VariantChangeTypeEx) ignore the locale: numbers are read and written
// with "." as the decimal separator and without group separators, always.
//  - Integers and reals convert with range checks (DISP_E_OVERFLOW); reals round half to even when
//    they become integers or currency. NaN and infinities overflow every integer type.
//  - VT_DECIMAL keeps 29 significant digits and at most 28 fraction digits, rounding half to even:
//    a value too small for them (text "1e-400", the real 1e-300) becomes 0, as on Windows; past the
//    96-bit mantissa is DISP_E_OVERFLOW. A source DECIMAL with a scale above 28 or a sign other
//    than 0 and DECIMAL_NEG is E_INVALIDARG.
//  - Text to number: optional blanks, a sign, digits with an optional "." fraction and "e"/"E"
//    exponent, or "&H" hex / "&O" octal digits; anything else is DISP_E_TYPEMISMATCH.
//  - Reals to text: R8 with 15 significant digits and R4 with 7, in the shorter of fixed and
//    exponent form as printf's %G gives it ("0.1", "1E+15", "1E-05"); currency and decimals exactly,
//    without trailing zeros.
//  - VT_BOOL: VARIANT_TRUE (-1) and VARIANT_FALSE (0). From numbers: non-zero is true. To numbers:
//    -1 and 0 (unsigned types take the bits of -1). To text: "-1"/"0", or "True"/"False" with
//    VARIANT_ALPHABOOL. From text: "True"/"False" in any case, or a number.
//  - VT_DATE (days since 1899-12-30, the fraction the time of day; before that day the fraction
//    still counts forward from midnight) to text: "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS", or "HH:MM:SS"
//    for a time alone (day 0), seconds rounded; the same three forms are read back. Dates outside
//    the years 100 to 9999 overflow.
//  - VT_EMPTY becomes 0, "" or false; VT_NULL converts only to VT_NULL (else DISP_E_TYPEMISMATCH);
//    every type but VT_NULL converts to VT_EMPTY.
//  - VT_DISPATCH converted to a value type reads the object's default property (DISPID_VALUE) unless
//    VARIANT_NOVALUEPROP; VT_DISPATCH and VT_UNKNOWN convert to each other with QueryInterface (an
//    object without IDispatch is DISP_E_TYPEMISMATCH); VT_EMPTY becomes a null object.
//  - VT_ERROR converts only to itself. Arrays convert only to their own array type (a copy).
//  - A by-reference source converts as the value it points to; the destination is never by reference.

#include "com/bstr.h"
#include "com/export.h"
#include "com/unknown.h"

#include "win32/systime.h"

struct IDispatch;
struct IRecordInfo;
struct SAFEARRAY;

using LCID = DWORD;
constexpr LCID LOCALE_NEUTRAL = 0x0000;
constexpr LCID LOCALE_INVARIANT = 0x007F;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
using DATE = double;
using DISPID = LONG;
using MEMBERID = DISPID;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_CARRAY = 28,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_RECORD = 36,
    VT_INT_PTR = 37,
    VT_UINT_PTR = 38,
    VT_FILETIME = 64,
    VT_BLOB = 65,
    VT_CLSID = 72,
    VT_VECTOR = 0x1000,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_RESERVED = 0x8000,
    VT_ILLEGAL = 0xFFFF,
    VT_ILLEGALMASKED = 0x0FFF,
    VT_TYPEMASK = 0x0FFF,
};

// Currency: a 64-bit integer scaled by 10 000.
union CY {
    struct {
        ULONG Lo;
        LONG Hi;
    };
    LONGLONG int64;
};
using CURRENCY = CY;

// A 96-bit integer scaled by 10^-scale (0..28); sign DECIMAL_NEG for negative values.
struct DECIMAL {
    USHORT wReserved;
    BYTE scale;
    BYTE sign;
    ULONG Hi32;
    ULONGLONG Lo64;
};
constexpr BYTE DECIMAL_NEG = 0x80;

struct VARIANT {
    union {
        struct {
            VARTYPE vt;
            WORD wReserved1;
            WORD wReserved2;
            WORD wReserved3;
            union {
                LONGLONG llVal;
                LONG lVal;
                BYTE bVal;
                SHORT iVal;
                FLOAT fltVal;
                DOUBLE dblVal;
                VARIANT_BOOL boolVal;
                SCODE scode;
                CY cyVal;
                DATE date;
                BSTR bstrVal;
                IUnknown* punkVal;
                IDispatch* pdispVal;
                SAFEARRAY* parray;
                BYTE* pbVal;
                SHORT* piVal;
                LONG* plVal;
                LONGLONG* pllVal;
                FLOAT* pfltVal;
                DOUBLE* pdblVal;
                VARIANT_BOOL* pboolVal;
                SCODE* pscode;
                CY* pcyVal;
                DATE* pdate;
                BSTR* pbstrVal;
                IUnknown** ppunkVal;
                IDispatch** ppdispVal;
                SAFEARRAY** pparray;
                VARIANT* pvarVal;
                PVOID byref;
                CHAR cVal;
                USHORT uiVal;
                ULONG ulVal;
                ULONGLONG ullVal;
                INT intVal;
                UINT uintVal;
                DECIMAL* pdecVal;
                CHAR* pcVal;
                USHORT* puiVal;
                ULONG* pulVal;
                ULONGLONG* pullVal;
                INT* pintVal;
                UINT* puintVal;
                struct {
                    PVOID pvRecord;
                    IRecordInfo* pRecInfo;
                } brecVal;
            };
        };
        DECIMAL decVal;
    };
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;
using LPVARIANTARG = VARIANT*;
using REFVARIANT = const VARIANT&;

#define V_VT(v) ((v)->vt)
#define V_ISBYREF(v) ((V_VT(v) & VT_BYREF) != 0)
#define V_ISARRAY(v) ((V_VT(v) & VT_ARRAY) != 0)
#define V_I1(v) ((v)->cVal)
#define V_UI1(v) ((v)->bVal)
#define V_I2(v) ((v)->iVal)
#define V_UI2(v) ((v)->uiVal)
#define V_I4(v) ((v)->lVal)
#define V_UI4(v) ((v)->ulVal)
#define V_I8(v) ((v)->llVal)
#define V_UI8(v) ((v)->ullVal)
#define V_INT(v) ((v)->intVal)
#define V_UINT(v) ((v)->uintVal)
#define V_R4(v) ((v)->fltVal)
#define V_R8(v) ((v)->dblVal)
#define V_CY(v) ((v)->cyVal)
#define V_DATE(v) ((v)->date)
#define V_BSTR(v) ((v)->bstrVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_ERROR(v) ((v)->scode)
#define V_BOOL(v) ((v)->boolVal)
#define V_DECIMAL(v) ((v)->decVal)
#define V_ARRAY(v) ((v)->parray)
#define V_BYREF(v) ((v)->byref)
#define V_I4REF(v) ((v)->plVal)
#define V_R8REF(v) ((v)->pdblVal)
#define V_BSTRREF(v) ((v)->pbstrVal)
#define V_VARIANTREF(v) ((v)->pvarVal)
#define V_ARRAYREF(v) ((v)->pparray)
#define V_DISPATCHREF(v) ((v)->ppdispVal)

// Flags of VariantChangeType(Ex).
constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
constexpr USHORT VARIANT_ALPHABOOL = 0x02;
constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
constexpr USHORT VARIANT_CALENDAR_HIJRI = 0x08;
constexpr USHORT VARIANT_LOCALBOOL = 0x10;

// Results of VarCmp.
constexpr HRESULT VARCMP_LT = 0;
constexpr HRESULT VARCMP_EQ = 1;
constexpr HRESULT VARCMP_GT = 2;
constexpr HRESULT VARCMP_NULL = 3;

// Flags of VarCmp for text.
constexpr ULONG NORM_IGNORECASE = 0x00000001;

// VT_EMPTY, value untouched otherwise.
namespace lw
{
// Bytes one value of the type takes in an array (pointer-sized for strings and objects); 0 for types
// that have no plain element form.
QZCOM_API UINT VariantValueSize(VARTYPE vt);
} // namespace lw

QZCOM_API void VariantInit(VARIANTARG* v);
// Frees what the variant owns (a string, an interface reference, an array) and makes it VT_EMPTY.
// A by-reference variant owns nothing. An invalid type gives DISP_E_BADVARTYPE and a locked array
// DISP_E_ARRAYISLOCKED; the variant is then left as it was.
QZCOM_API HRESULT VariantClear(VARIANTARG* v);
// Clears dest and gives it a deep copy of source (strings and arrays copied, interfaces AddRef'd);
// a by-reference source is copied as the reference. dest may be source.
QZCOM_API HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* source);
// As VariantCopy, but a by-reference source is copied as the value it points to.
QZCOM_API HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* source);
// Converts source to type vt into dest (see the rules above). dest may be source; on failure dest is
// left unchanged.
QZCOM_API HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* source, USHORT flags, VARTYPE vt);
// The locale is not used: numbers are always written and read with ".".
QZCOM_API HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* source, LCID lcid, USHORT flags,
                                      VARTYPE vt);
// Compares two values: VARCMP_LT, VARCMP_EQ, VARCMP_GT, or VARCMP_NULL when either is VT_NULL.
// Numbers (and booleans, dates, currency, decimals, empty) compare by value; text by UTF-16 code
// units, ignoring case (ASCII and Latin-1 letters) with NORM_IGNORECASE; empty against text is "";
// a number is less than any text. Other kinds give DISP_E_TYPEMISMATCH, an invalid DECIMAL (see
// above) E_INVALIDARG.
QZCOM_API HRESULT VarCmp(const VARIANT* left, const VARIANT* right, LCID lcid, ULONG flags);

// The date of a SYSTEMTIME (milliseconds and weekday ignored); FALSE outside the years 100 to 9999 or
// for fields out of range.
QZCOM_API INT SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* date);
// The parts of a date, seconds rounded, milliseconds 0, with its weekday; FALSE outside the range.
QZCOM_API INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* time);

namespace lw
{

// True when vt is a type a VARIANT may hold (with VT_BYREF and VT_ARRAY where allowed).
QZCOM_API bool IsValidVariantType(VARTYPE vt);
// A variant holding a new BSTR of UTF-8 text.
QZCOM_API HRESULT VariantFromUtf8(VARIANT* dest, const char* text);

// The parts of a date in the automation calendar.
struct DateParts {
    int year;
    int month;  // 1..12
    int day;    // 1..31
    int hour;   // 0..23
    int minute; // 0..59
    int second; // 0..59
};
// The date of the parts; false outside the years 100 to 9999 or for fields out of range.
QZCOM_API bool DateFromParts(const DateParts& parts, DATE& date);
// The parts of a date, seconds rounded; false outside the years 100 to 9999.
QZCOM_API bool DateToParts(DATE date, DateParts& parts);

} // namespace lw
