// VARIANT: copying, clearing, conversions and comparisons, as tables.

#include "ComTest.h"
#include "TestObject.h"

#include "com/bstrappend.h"
#include "com/safearray.h"

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{

CComVariant Text(const char* utf8)
{
    return CComVariant(utf8);
}

// Makes a variant of type vt from a number. The cases with a constructor of their own avoid the
// conversion code under test; other types go through VariantChangeType, and if that fails the
// result stays VT_EMPTY.
CComVariant Of(VARTYPE vt, double value)
{
    CComVariant v;
    switch (vt) {
    case VT_DATE:
        // Built directly and without a range check, so the tables can hold dates that a conversion
        // would refuse, such as 3e6.
        v = CComVariant(value, VT_DATE);
        break;
    case VT_R4:
        v = CComVariant(static_cast<float>(value));
        break;
    case VT_BOOL:
        v = CComVariant(value != 0);
        break;
    case VT_CY: {
        CY cy;
        // The value is taken as raw currency units of 1/10000: Of(VT_CY, 15000) is 1.5, not 15000.
        cy.int64 = static_cast<LONGLONG>(value);
        v = CComVariant(cy);
        break;
    }
    default: {
        CComVariant r(value);
        VariantChangeType(&v, &r, 0, vt);
    }
    }
    return v;
}

CComVariant Null()
{
    CComVariant v;
    // VT_NULL carries no data, so setting the type is enough.
    v.vt = VT_NULL;
    return v;
}

// The converted value in a comparable form: text as UTF-8, numbers via %.17g of their double.
std::string Show(const VARIANT& v)
{
    // Text is quoted and currency is prefixed, so a result of the wrong kind does not pass for the
    // right one: the text 42 shows as "42" with quotes, the number without them.
    switch (v.vt) {
    case VT_EMPTY:
        return "<empty>";
    case VT_NULL:
        return "<null>";
    case VT_BSTR:
        return "\"" + CComBSTR(v.bstrVal).ToUtf8() + "\"";
    case VT_BOOL:
        // Only -1 and 0 are proper values. A conversion that stored 1 for true would show "bad
        // bool" and fail its row.
        return v.boolVal == VARIANT_TRUE ? "true" : v.boolVal == VARIANT_FALSE ? "false" : "bad bool";
    case VT_CY:
        // Shows the raw units, so 1.5 appears as cy:15000 and rounding at the fourth decimal place
        // is visible.
        return "cy:" + std::to_string(v.cyVal.int64);
    // The 64-bit integers are printed straight from their fields, so a row near the limits does
    // not depend on a second conversion to text.
    case VT_I8:
        return std::to_string(v.llVal);
    case VT_UI8:
        return std::to_string(v.ullVal);
    default: {
        CComVariant text;
        CComVariant copy(v);
        // The remaining types, such as reals, dates and decimals, are shown in the text form the
        // conversion itself gives them, which is why expected reals follow its 15-digit format.
        if (FAILED(VariantChangeType(&text, &copy, 0, VT_BSTR)))
            return "<?>";
        return CComBSTR(text.bstrVal).ToUtf8();
    }
    }
}

// One row of a conversion table. Where hr is a failure, expected is not compared and stays empty.
struct ChangeCase {
    const char* label;
    CComVariant source;
    VARTYPE target;
    USHORT flags;
    HRESULT hr;
    std::string expected; // Show() of the result
};

// Takes the array by reference so that its length is deduced. The label is added to the failure
// messages, since the rows share the same source lines.
template <size_t N> void ExpectChanges(const ChangeCase (&cases)[N])
{
    for (const ChangeCase& c : cases) {
        CComVariant out;
        HRESULT hr = VariantChangeType(&out, &c.source, c.flags, c.target);
        EXPECT_EQ(hr, c.hr) << c.label;
        // After a failure there is no converted value to look at. After a success the type is
        // checked as well as the text, because the text alone does not tell a VT_I4 from a VT_I2.
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(out.vt, c.target) << c.label;
            EXPECT_EQ(Show(out), c.expected) << c.label;
        }
    }
}

TEST(VariantChangeTypeTest, ToText)
{
    // In a date the whole part counts days from 1899-12-30 and the fraction is the time of day,
    // read without its sign: -1.25 is one day earlier at 0.25 of a day, so 1899-12-29 06:00:00.
    // Seconds are rounded with carry: 59.6 seconds become 60 and show as 00:01:00. A value with no
    // whole day, such as 0.25, prints the time alone, and one with no fraction prints the date
    // alone.
    const ChangeCase cases[] = {
        {"integer", CComVariant(42), VT_BSTR, 0, S_OK, "\"42\""},
        {"negative I8", CComVariant(-9000000000LL), VT_BSTR, 0, S_OK, "\"-9000000000\""},
        {"fraction uses a point", CComVariant(2.5), VT_BSTR, 0, S_OK, "\"2.5\""},
        {"0.1 stays short", CComVariant(0.1), VT_BSTR, 0, S_OK, "\"0.1\""},
        {"15 digits", CComVariant(1.0 / 3), VT_BSTR, 0, S_OK, "\"0.333333333333333\""},
        {"large fixed", CComVariant(123456789012345.0), VT_BSTR, 0, S_OK, "\"123456789012345\""},
        {"exponent", CComVariant(1e15), VT_BSTR, 0, S_OK, "\"1E+15\""},
        {"small exponent", CComVariant(1e-5), VT_BSTR, 0, S_OK, "\"1E-05\""},
        {"negative zero", CComVariant(-0.0), VT_BSTR, 0, S_OK, "\"0\""},
        {"single", CComVariant(0.1f), VT_BSTR, 0, S_OK, "\"0.1\""},
        {"true as number", CComVariant(true), VT_BSTR, 0, S_OK, "\"-1\""},
        {"false as number", CComVariant(false), VT_BSTR, 0, S_OK, "\"0\""},
        {"true as word", CComVariant(true), VT_BSTR, VARIANT_ALPHABOOL, S_OK, "\"True\""},
        {"false as word", CComVariant(false), VT_BSTR, VARIANT_ALPHABOOL, S_OK, "\"False\""},
        {"currency", Of(VT_CY, 12345), VT_BSTR, 0, S_OK, "\"1.2345\""},
        {"currency trims zeros", Of(VT_CY, 15000), VT_BSTR, 0, S_OK, "\"1.5\""},
        {"empty", CComVariant(), VT_BSTR, 0, S_OK, "\"\""},
        {"null", Null(), VT_BSTR, 0, DISP_E_TYPEMISMATCH, ""},
        {"date", Of(VT_DATE, 45351), VT_BSTR, 0, S_OK, "\"2024-02-29\""},
        {"date and time", Of(VT_DATE, 45351.5), VT_BSTR, 0, S_OK, "\"2024-02-29 12:00:00\""},
        {"time alone", Of(VT_DATE, 0.25), VT_BSTR, 0, S_OK, "\"06:00:00\""},
        {"midnight of day 0", Of(VT_DATE, 0), VT_BSTR, 0, S_OK, "\"00:00:00\""},
        {"before 1899-12-30", Of(VT_DATE, -1.25), VT_BSTR, 0, S_OK, "\"1899-12-29 06:00:00\""},
        {"seconds round", Of(VT_DATE, 45351 + 59.6 / 86400), VT_BSTR, 0, S_OK, "\"2024-02-29 00:01:00\""},
        {"date out of range", Of(VT_DATE, 3e6), VT_BSTR, 0, DISP_E_OVERFLOW, ""},
    };
    // Has its own loop to call VariantChangeTypeEx with an explicit locale, where ExpectChanges
    // uses VariantChangeType. It also checks that a failed conversion leaves the empty destination
    // empty.
    for (const ChangeCase& c : cases) {
        CComVariant out;
        HRESULT hr = VariantChangeTypeEx(&out, &c.source, LOCALE_USER_DEFAULT, c.flags, c.target);
        EXPECT_EQ(hr, c.hr) << c.label;
        if (SUCCEEDED(hr))
            EXPECT_EQ(Show(out), c.expected) << c.label;
        else
            EXPECT_EQ(out.vt, VT_EMPTY) << c.label;
    }
}

TEST(VariantChangeTypeTest, FromText)
{
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, but 2.5000001 is past the half
    // and gives 3. Currency rounds the same way in units of 1/10000: 1.23456 is 12345.6 units and
    // becomes 12346, while 0.00005 is half a unit and becomes 0. The largest I8 and UI8 rows need
    // exact integer parsing, since a double would round 9223372036854775807 up to a value that no
    // longer fits.
    const ChangeCase cases[] = {
        {"blanks around", Text(" 12 "), VT_I4, 0, S_OK, "12"},
        {"fraction rounds", Text("1.5"), VT_I4, 0, S_OK, "2"},
        {"half to even down", Text("2.5"), VT_I4, 0, S_OK, "2"},
        {"half to even up", Text("3.5"), VT_I4, 0, S_OK, "4"},
        {"just above half", Text("2.5000001"), VT_I4, 0, S_OK, "3"},
        {"negative half", Text("-2.5"), VT_I2, 0, S_OK, "-2"},
        {"exponent", Text("1e3"), VT_I4, 0, S_OK, "1000"},
        {"hex", Text("&H1F"), VT_I4, 0, S_OK, "31"},
        {"octal", Text("&o17"), VT_I4, 0, S_OK, "15"},
        {"lowest LONG", Text("-2147483648"), VT_I4, 0, S_OK, "-2147483648"},
        {"past LONG", Text("2147483648"), VT_I4, 0, DISP_E_OVERFLOW, ""},
        {"past BYTE", Text("256"), VT_UI1, 0, DISP_E_OVERFLOW, ""},
        {"negative BYTE", Text("-1"), VT_UI1, 0, DISP_E_OVERFLOW, ""},
        {"largest I8", Text("9223372036854775807"), VT_I8, 0, S_OK, "9223372036854775807"},
        {"past I8", Text("9223372036854775808"), VT_I8, 0, DISP_E_OVERFLOW, ""},
        {"largest UI8", Text("18446744073709551615"), VT_UI8, 0, S_OK, "18446744073709551615"},
        {"not a number", Text("abc"), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
        {"empty text", Text(""), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
        {"comma is no separator", Text("1,5"), VT_R8, 0, DISP_E_TYPEMISMATCH, ""},
        {"trailing letters", Text("12px"), VT_R8, 0, DISP_E_TYPEMISMATCH, ""},
        {"real", Text("1.5"), VT_R8, 0, S_OK, "1.5"},
        {"leading point", Text("-.5e1"), VT_R8, 0, S_OK, "-5"},
        {"plus sign", Text("+3"), VT_R8, 0, S_OK, "3"},
        {"too large", Text("1e400"), VT_R8, 0, DISP_E_OVERFLOW, ""},
        {"too small is zero", Text("1e-400"), VT_R8, 0, S_OK, "0"},
        {"no infinity", Text("inf"), VT_R8, 0, DISP_E_TYPEMISMATCH, ""},
        {"true", Text("True"), VT_BOOL, 0, S_OK, "true"},
        {"false any case", Text("fALSE"), VT_BOOL, 0, S_OK, "false"},
        {"number as bool", Text("2"), VT_BOOL, 0, S_OK, "true"},
        {"zero as bool", Text("0"), VT_BOOL, 0, S_OK, "false"},
        {"word as bool", Text("yes"), VT_BOOL, 0, DISP_E_TYPEMISMATCH, ""},
        {"currency rounds at 4 places", Text("1.23456"), VT_CY, 0, S_OK, "cy:12346"},
        {"currency half to even", Text("0.00005"), VT_CY, 0, S_OK, "cy:0"},
        {"date", Text("2024-02-29"), VT_DATE, 0, S_OK, "2024-02-29"},
        {"date and time", Text("1899-12-29 06:00:00"), VT_DATE, 0, S_OK, "1899-12-29 06:00:00"},
        {"time", Text("12:30"), VT_DATE, 0, S_OK, "12:30:00"},
        {"no such day", Text("2023-02-29"), VT_DATE, 0, DISP_E_TYPEMISMATCH, ""},
        {"no such month", Text("2024-13-01"), VT_DATE, 0, DISP_E_TYPEMISMATCH, ""},
        {"number is no date", Text("45000"), VT_DATE, 0, DISP_E_TYPEMISMATCH, ""},
    };
    ExpectChanges(cases);
}

TEST(VariantChangeTypeTest, BetweenNumbers)
{
    // True is stored as -1. Into a BYTE its bits are taken, giving 255, whereas the LONG -1
    // overflows an unsigned target. A conversion to bool tests for non-zero and does not round
    // first, so 0.5 is true although it would round to 0. For the overflow rows, 1e39 lies above
    // the largest float, about 3.4e38, and 3e6 lies past 2958465, the last valid day.
    const ChangeCase cases[] = {
        {"real to LONG rounds half to even", CComVariant(2.5), VT_I4, 0, S_OK, "2"},
        {"negative real to SHORT", CComVariant(-1.5), VT_I2, 0, S_OK, "-2"},
        {"real past LONG", CComVariant(1e10), VT_I4, 0, DISP_E_OVERFLOW, ""},
        {"NaN", CComVariant(std::numeric_limits<double>::quiet_NaN()), VT_I4, 0, DISP_E_OVERFLOW, ""},
        {"LONG into BYTE", CComVariant(255), VT_UI1, 0, S_OK, "255"},
        {"LONG past BYTE", CComVariant(256), VT_UI1, 0, DISP_E_OVERFLOW, ""},
        {"negative to unsigned", CComVariant(-1), VT_UI4, 0, DISP_E_OVERFLOW, ""},
        {"true is -1", CComVariant(true), VT_I4, 0, S_OK, "-1"},
        {"true into BYTE takes the bits", CComVariant(true), VT_UI1, 0, S_OK, "255"},
        {"non-zero is true", CComVariant(5), VT_BOOL, 0, S_OK, "true"},
        {"half is true", CComVariant(0.5), VT_BOOL, 0, S_OK, "true"},
        {"zero is false", CComVariant(0), VT_BOOL, 0, S_OK, "false"},
        {"double past single", CComVariant(1e39), VT_R4, 0, DISP_E_OVERFLOW, ""},
        {"LONG to currency", CComVariant(5), VT_CY, 0, S_OK, "cy:50000"},
        {"currency to LONG half to even", Of(VT_CY, 25000), VT_I4, 0, S_OK, "2"},
        {"currency to double", Of(VT_CY, 15000), VT_R8, 0, S_OK, "1.5"},
        {"real to currency", CComVariant(1.23456), VT_CY, 0, S_OK, "cy:12346"},
        {"real past date range", CComVariant(3e6), VT_DATE, 0, DISP_E_OVERFLOW, ""},
        {"date to real", Of(VT_DATE, 1.5), VT_R8, 0, S_OK, "1.5"},
        {"empty to number", CComVariant(), VT_I4, 0, S_OK, "0"},
        {"empty to bool", CComVariant(), VT_BOOL, 0, S_OK, "false"},
        {"empty to null", CComVariant(), VT_NULL, 0, S_OK, "<null>"},
        {"null to number", Null(), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
        {"null to null", Null(), VT_NULL, 0, S_OK, "<null>"},
        {"null to empty", Null(), VT_EMPTY, 0, DISP_E_TYPEMISMATCH, ""},
        {"number to empty", CComVariant(5), VT_EMPTY, 0, S_OK, "<empty>"},
    };
    ExpectChanges(cases);
}

TEST(VariantChangeTypeTest, DecimalsKeepTheirDigits)
{
    // The number has 21 significant digits, more than a double can hold, so the round trip
    // succeeds only if no step passes through a double.
    CComVariant text("-12345678901234567890.5");
    CComVariant dec;
    ASSERT_EQ(VariantChangeType(&dec, &text, 0, VT_DECIMAL), S_OK);
    EXPECT_EQ(dec.vt, VT_DECIMAL);
    // Scale 1 means one digit after the point: the mantissa is 123456789012345678905, and the sign
    // is kept in a separate byte.
    EXPECT_EQ(dec.decVal.scale, 1);
    EXPECT_EQ(dec.decVal.sign, DECIMAL_NEG);
    CComVariant back;
    ASSERT_EQ(VariantChangeType(&back, &dec, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Show(back), "\"-12345678901234567890.5\"");
    CComVariant narrow;
    EXPECT_EQ(VariantChangeType(&narrow, &dec, 0, VT_I4), DISP_E_OVERFLOW);
    CComVariant half("1.5"), rounded;
    // Reuses dec, so the conversion also has to replace the value it held. 1.5 then rounds to its
    // even neighbour, 2.
    ASSERT_EQ(VariantChangeType(&dec, &half, 0, VT_DECIMAL), S_OK);
    ASSERT_EQ(VariantChangeType(&rounded, &dec, 0, VT_I4), S_OK);
    EXPECT_EQ(rounded.lVal, 2);
    // The largest mantissa is about 7.9e28, and a scale can only make a value smaller, so 1e29 has
    // no DECIMAL form.
    CComVariant big("1e29");
    EXPECT_EQ(VariantChangeType(&dec, &big, 0, VT_DECIMAL), DISP_E_OVERFLOW);
}

// A raw DECIMAL, possibly one no conversion produces (scale above 28, a stray sign bit).
CComVariant RawDecimal(BYTE scale, BYTE sign, ULONG hi, ULONGLONG lo)
{
    CComVariant v;
    v.decVal.scale = scale;
    v.decVal.sign = sign;
    v.decVal.Hi32 = hi;
    v.decVal.Lo64 = lo;
    v.vt = VT_DECIMAL; // the DECIMAL's reserved word is the variant's type
    return v;
}

// Together with 0xFFFFFFFF in Hi32 this fills the 96-bit mantissa, giving
// 79228162514264337593543950335.
constexpr ULONGLONG kAllOnes = ~0ULL;

// The smallest step is 1e-28. 5e-29 is exactly half of it and goes to the even 0, while 6e-29 goes
// up to one step. The full mantissa at scale 28 is 7.9228..., which is 79228.16 currency units and
// becomes cy:79228. A scale above 28 or a sign byte other than 0 and DECIMAL_NEG makes the source
// invalid, so those rows expect E_INVALIDARG whatever the target type.
TEST(VariantChangeTypeTest, DecimalEdgeValues)
{
    // Values too small for 28 fraction digits round to 0, as Windows converts them; values past
    // the 96-bit mantissa overflow.
    const ChangeCase cases[] = {
        {"zero", Text("0"), VT_DECIMAL, 0, S_OK, "0"},
        {"tiny text", Text("1e-400"), VT_DECIMAL, 0, S_OK, "0"},
        {"negative tiny text", Text("-1e-400"), VT_DECIMAL, 0, S_OK, "0"},
        {"tiny real", CComVariant(1e-300), VT_DECIMAL, 0, S_OK, "0"},
        {"negative tiny real", CComVariant(-1e-300), VT_DECIMAL, 0, S_OK, "0"},
        {"denormal real", CComVariant(std::numeric_limits<double>::denorm_min()), VT_DECIMAL, 0, S_OK, "0"},
        {"smallest step", Text("1e-28"), VT_DECIMAL, 0, S_OK, "0.0000000000000000000000000001"},
        {"below the smallest step", Text("4e-29"), VT_DECIMAL, 0, S_OK, "0"},
        {"half the smallest step to even", Text("5e-29"), VT_DECIMAL, 0, S_OK, "0"},
        {"above half the smallest step", Text("6e-29"), VT_DECIMAL, 0, S_OK,
         "0.0000000000000000000000000001"},
        {"many fraction digits", Text("1.00000000000000000000000000000000000000000000000001"), VT_DECIMAL, 0,
         S_OK, "1"},
        {"max mantissa", Text("79228162514264337593543950335"), VT_DECIMAL, 0, S_OK,
         "79228162514264337593543950335"},
        {"max mantissa at scale 28", Text("7.9228162514264337593543950335"), VT_DECIMAL, 0, S_OK,
         "7.9228162514264337593543950335"},
        {"past max mantissa", Text("79228162514264337593543950336"), VT_DECIMAL, 0, DISP_E_OVERFLOW, ""},
        {"huge text", Text("1e400"), VT_DECIMAL, 0, DISP_E_OVERFLOW, ""},
        {"negative huge text", Text("-1e400"), VT_DECIMAL, 0, DISP_E_OVERFLOW, ""},
        {"huge real", CComVariant(1e300), VT_DECIMAL, 0, DISP_E_OVERFLOW, ""},
        {"infinite real", CComVariant(std::numeric_limits<double>::infinity()), VT_DECIMAL, 0,
         DISP_E_OVERFLOW, ""},
        {"scale 0 to text", RawDecimal(0, 0, 0, 42), VT_BSTR, 0, S_OK, "\"42\""},
        {"scale 28 to text", RawDecimal(28, DECIMAL_NEG, 0, 5), VT_BSTR, 0, S_OK,
         "\"-0.0000000000000000000000000005\""},
        {"scale 28 to integer", RawDecimal(28, 0, 0, 5), VT_I4, 0, S_OK, "0"},
        {"scale 28 to currency", RawDecimal(28, 0, 0xFFFFFFFF, kAllOnes), VT_CY, 0, S_OK, "cy:79228"},
        {"max mantissa to real", RawDecimal(0, 0, 0xFFFFFFFF, kAllOnes), VT_R8, 0, S_OK,
         "7.92281625142643E+28"},
        {"max mantissa to integer", RawDecimal(0, DECIMAL_NEG, 0xFFFFFFFF, kAllOnes), VT_I8, 0,
         DISP_E_OVERFLOW, ""},
        {"scale 29 to text", RawDecimal(29, 0, 0, 1), VT_BSTR, 0, E_INVALIDARG, ""},
        {"scale 29 to integer", RawDecimal(29, 0, 0, 1), VT_I4, 0, E_INVALIDARG, ""},
        {"scale 255 to currency", RawDecimal(255, 0, 0xFFFFFFFF, kAllOnes), VT_CY, 0, E_INVALIDARG, ""},
        {"scale 255 to real", RawDecimal(255, 0, 0, 1), VT_R8, 0, E_INVALIDARG, ""},
        {"stray sign bits", RawDecimal(0, 0x01, 0, 1), VT_I4, 0, E_INVALIDARG, ""},
    };
    ExpectChanges(cases);
    // A value that rounded to nothing is a plain zero.
    CComVariant tiny("-1e-400"), zero;
    // Looks at the fields and not at the text: the source was negative and had a huge exponent,
    // and neither a sign nor a scale may remain on the zero.
    ASSERT_EQ(VariantChangeType(&zero, &tiny, 0, VT_DECIMAL), S_OK);
    EXPECT_EQ(zero.decVal.scale, 0);
    EXPECT_EQ(zero.decVal.sign, 0);
    EXPECT_EQ(zero.decVal.Lo64, 0u);
}

TEST(VarCmpTest, DecimalEdgeValues)
{
    // Values are compared, not fields: the mantissa 0x204FCE5E3E25026110000000 is 10 to the power
    // of 28, so at scale 28 it equals 1 at scale 0. An invalid decimal on either side gives
    // E_INVALIDARG, even against text, but a null operand is decided first and gives VARCMP_NULL.
    const struct {
        const char* label;
        CComVariant left;
        CComVariant right;
        HRESULT expected;
    } cases[] = {
        {"scale 0 and 28", RawDecimal(0, 0, 0, 1), RawDecimal(28, 0, 0, 1), VARCMP_GT},
        {"same value other scale", RawDecimal(0, 0, 0, 1),
         RawDecimal(28, 0, 0x204FCE5E, 0x3E25026110000000ULL), VARCMP_EQ},
        {"max mantissas", RawDecimal(0, 0, 0xFFFFFFFF, kAllOnes), RawDecimal(28, 0, 0xFFFFFFFF, kAllOnes),
         VARCMP_GT},
        {"negative max mantissa", RawDecimal(0, DECIMAL_NEG, 0xFFFFFFFF, kAllOnes), CComVariant(0),
         VARCMP_LT},
        {"negative zero", RawDecimal(5, DECIMAL_NEG, 0, 0), CComVariant(0), VARCMP_EQ},
        {"tiny against currency", RawDecimal(28, 0, 0, 1), Of(VT_CY, 0), VARCMP_GT},
        {"scale 29 left", RawDecimal(29, 0, 0, 1), CComVariant(0), E_INVALIDARG},
        {"scale 255 right", CComVariant(1), RawDecimal(255, 0, 0xFFFFFFFF, kAllOnes), E_INVALIDARG},
        {"scale 29 against text", RawDecimal(29, 0, 0, 1), Text("1"), E_INVALIDARG},
        {"stray sign bits", RawDecimal(0, 0x40, 0, 1), RawDecimal(0, 0, 0, 1), E_INVALIDARG},
        {"null wins", RawDecimal(29, 0, 0, 1), Null(), VARCMP_NULL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VarCmp(&c.left, &c.right, LOCALE_USER_DEFAULT, 0), c.expected) << c.label;
}

TEST(VariantChangeTypeTest, TypesReferencesAndInPlace)
{
    CComVariant out;
    CComVariant five(5);
    // VT_BYREF types and VT_VARIANT can describe an argument but cannot be the type of a converted
    // value, so they are refused as targets.
    EXPECT_EQ(VariantChangeType(&out, &five, 0, VT_BYREF | VT_I4), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantChangeType(&out, &five, 0, VT_VARIANT), DISP_E_BADVARTYPE);
    // A plain VARIANT and not a CComVariant, so that no destructor tries to clear the invalid
    // type.
    VARIANT bad;
    bad.vt = 0x0FFF;
    EXPECT_EQ(VariantChangeType(&out, &bad, 0, VT_I4), DISP_E_BADVARTYPE);

    LONG value = 7;
    VARIANT reference;
    reference.vt = VT_BYREF | VT_I4;
    reference.plVal = &value;
    // The source is read through its pointer to value, so the result is the text of the 7 stored
    // there.
    ASSERT_EQ(VariantChangeType(&out, &reference, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Show(out), "\"7\"");

    // In place, and a failure leaves the destination as it was.
    CComVariant same("8");
    // Source and destination are one variant, so the conversion has to read the text before it
    // frees the string and stores the number.
    ASSERT_EQ(VariantChangeType(&same, &same, 0, VT_I4), S_OK);
    EXPECT_EQ(same.vt, VT_I4);
    EXPECT_EQ(same.lVal, 8);
    CComVariant kept("kept"), wrong("x");
    EXPECT_EQ(VariantChangeType(&kept, &wrong, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Show(kept), "\"kept\"");
}

// An object whose default property is 42.
class Answer final : public IDispatch
{
  public:
    // Hands out the pointer without AddRef, since this class keeps no count.
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // AddRef and Release return constants because the object is a local variable of the test, and
    // nothing is ever freed through them.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(GetTypeInfoCount)(UINT*) override { return E_NOTIMPL; }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)
    (DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        // The property-get bit is tested with a mask, so a call that also sets the method flag is
        // accepted. Just the default member without arguments is answered.
        if (member != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || params->cArgs != 0)
            return DISP_E_MEMBERNOTFOUND;
        result->vt = VT_I4;
        result->lVal = 42;
        return S_OK;
    }
};

TEST(VariantChangeTypeTest, ObjectsGiveTheirDefaultValue)
{
    // Declared first so that it is destroyed last: object and out hold pointers to it and call
    // Release in their destructors.
    Answer answer;
    CComVariant object(static_cast<IDispatch*>(&answer));
    CComVariant out;
    ASSERT_EQ(VariantChangeType(&out, &object, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Show(out), "\"42\"");
    // The flag forbids asking for the default property, and without that value an object has no
    // number to convert.
    EXPECT_EQ(VariantChangeType(&out, &object, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
    // An interface target is served by the object itself, not by its default value, so the pointer
    // must come back and not 42.
    ASSERT_EQ(VariantChangeType(&out, &object, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(out.punkVal, static_cast<IUnknown*>(&answer));

    // TestSink::Invoke refuses DISPID_VALUE with DISP_E_MEMBERNOTFOUND. The conversion must report
    // that as a type mismatch and not pass the code on.
    TestSink sink; // answers no default property
    CComVariant noDefault(static_cast<IDispatch*>(&sink));
    EXPECT_EQ(VariantChangeType(&out, &noDefault, 0, VT_I4), DISP_E_TYPEMISMATCH);
    CComVariant empty;
    // Empty converts to an object type as a null pointer, and this counts as a success.
    ASSERT_EQ(VariantChangeType(&out, &empty, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(out.pdispVal, nullptr);
}

TEST(VariantTest, CopyAndClearOwnWhatTheyHold)
{
    // A string with an embedded zero is copied whole.
    const OLECHAR raw[] = {u'a', 0, u'b'};
    CComVariant text;
    text.vt = VT_BSTR;
    // The length is given explicitly, because a constructor that looks for the terminator would
    // stop after the first letter. From here on text owns the string and frees it.
    text.bstrVal = SysAllocStringLen(raw, 3);
    CComVariant copy(text);
    ASSERT_EQ(copy.vt, VT_BSTR);
    // The pointers must differ: both variants free their string when destroyed, so a shared one
    // would be freed twice.
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(SysStringLen(copy.bstrVal), 3u);
    EXPECT_EQ(copy.bstrVal[2], u'b');

    TestSink sink;
    {
        CComVariant object(static_cast<IDispatch*>(&sink));
        // One reference belongs to the sink variable and one to the variant.
        EXPECT_EQ(sink.m_refs, 2u);
        CComVariant second(object);
        EXPECT_EQ(sink.m_refs, 3u);
        second.Clear();
        EXPECT_EQ(sink.m_refs, 2u);
        EXPECT_EQ(second.vt, VT_EMPTY);
    }
    // Leaving the block destroyed object, which gave back the last reference a variant held.
    EXPECT_EQ(sink.m_refs, 1u);

    // A reference is copied as a reference; VariantCopyInd copies what it points to.
    BSTR target = SysAllocString(u"pointed");
    VARIANT reference;
    reference.vt = VT_BYREF | VT_BSTR;
    reference.pbstrVal = &target;
    CComVariant shallow, deep;
    ASSERT_EQ(VariantCopy(&shallow, &reference), S_OK);
    // The copy points to the same target variable and owns nothing, so target has to outlive it.
    EXPECT_EQ(shallow.pbstrVal, &target);
    ASSERT_EQ(VariantCopyInd(&deep, &reference), S_OK);
    EXPECT_EQ(deep.vt, VT_BSTR);
    EXPECT_NE(deep.bstrVal, target);
    EXPECT_EQ(std::u16string(deep.bstrVal), u"pointed");
    shallow.Clear(); // frees nothing
    // Frees the original only. The string in deep is a separate one, which the destructor of deep
    // frees.
    SysFreeString(target);

    VARIANT bad;
    bad.vt = VT_VARIANT; // only valid by reference or in arrays
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantCopy(&copy, &bad), DISP_E_BADVARTYPE);

    // A locked array is not destroyed.
    CComVariant array;
    array.vt = VT_ARRAY | VT_I4;
    array.parray = SafeArrayCreateVector(VT_I4, 0, 3);
    SafeArrayLock(array.parray);
    // Besides the error code, the variant must keep its type and array, or the array could no
    // longer be freed after the unlock.
    EXPECT_EQ(VariantClear(&array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(array.vt, VT_ARRAY | VT_I4);
    // Needed before the end of the test: the destructor of array could not destroy a locked array.
    SafeArrayUnlock(array.parray);
    CComVariant arrayCopy(array);
    // A copied variant gets an array of its own, so each destructor frees a different one.
    EXPECT_NE(arrayCopy.parray, array.parray);
    EXPECT_EQ(lw::SafeArrayElementCount(arrayCopy.parray), 3u);
}

TEST(VarCmpTest, NumbersAndText)
{
    // Prepared ahead of the table, which copies them. 0.1 and 0.10 must compare equal even if
    // their digits are stored with different scales.
    CComVariant dec01, dec010;
    CComVariant t1("0.1"), t2("0.10");
    VariantChangeType(&dec01, &t1, 0, VT_DECIMAL);
    VariantChangeType(&dec010, &t2, 0, VT_DECIMAL);
    // Declared before the table so that it outlives the variant there that holds a reference to
    // it.
    TestSink sink;
    // 9007199254740993 is 2 to the power of 53 plus 1, which a double cannot hold, so comparing
    // these two integers as doubles would call them equal. The unsigned 18446744073709551615 has
    // the same 64 bits as -1 and is told apart only by its type. Text is not converted for a
    // comparison with a number: the number ranks below it, so 5 is less than "5". Two nulls do not
    // compare as equal but give VARCMP_NULL.
    const struct {
        const char* label;
        CComVariant left;
        CComVariant right;
        ULONG flags;
        HRESULT expected;
    } cases[] = {
        {"less", CComVariant(1), CComVariant(2), 0, VARCMP_LT},
        {"greater", CComVariant(3.5), CComVariant(2), 0, VARCMP_GT},
        {"real equals integer", CComVariant(2.0), CComVariant(2), 0, VARCMP_EQ},
        {"large integers exactly", CComVariant(9007199254740993LL), CComVariant(9007199254740992LL), 0,
         VARCMP_GT},
        {"unsigned above negative", CComVariant(18446744073709551615ULL), CComVariant(-1), 0, VARCMP_GT},
        {"true is -1", CComVariant(true), CComVariant(-1), 0, VARCMP_EQ},
        {"currency and real", Of(VT_CY, 15000), CComVariant(1.5), 0, VARCMP_EQ},
        {"decimals by value", dec01, dec010, 0, VARCMP_EQ},
        {"decimal and currency", dec01, Of(VT_CY, 1000), 0, VARCMP_EQ},
        {"empty is zero", CComVariant(), CComVariant(0), 0, VARCMP_EQ},
        {"text", Text("abc"), Text("abd"), 0, VARCMP_LT},
        {"prefix first", Text("ab"), Text("abc"), 0, VARCMP_LT},
        {"case counts", Text("ABC"), Text("abc"), 0, VARCMP_LT},
        {"case ignored", Text("ABC"), Text("abc"), NORM_IGNORECASE, VARCMP_EQ},
        {"empty is empty text", CComVariant(), Text(""), 0, VARCMP_EQ},
        {"number below text", CComVariant(5), Text("5"), 0, VARCMP_LT},
        {"text above number", Text("5"), CComVariant(5), 0, VARCMP_GT},
        {"null", Null(), CComVariant(1), 0, VARCMP_NULL},
        {"null and null", Null(), Null(), 0, VARCMP_NULL},
        {"object", CComVariant(static_cast<IDispatch*>(&sink)), CComVariant(1), 0, DISP_E_TYPEMISMATCH},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VarCmp(&c.left, &c.right, LOCALE_USER_DEFAULT, c.flags), c.expected) << c.label;
}

TEST(DatePartsTest, RoundTrips)
{
    // Covers day 0, an ordinary date with a time, a negative date, and both ends of the range:
    // 0100-01-01 is -657434 and 9999-12-31 is 2958465. In -1.25 the day is -1 and the time is 0.25
    // of a day, or 6 hours, not 1.25 days counted backwards.
    const struct {
        lw::DateParts parts;
        DATE date;
    } cases[] = {
        {{1899, 12, 30, 0, 0, 0}, 0},     {{1900, 1, 1, 0, 0, 0}, 2},      {{2024, 2, 29, 12, 0, 0}, 45351.5},
        {{1899, 12, 29, 6, 0, 0}, -1.25}, {{100, 1, 1, 0, 0, 0}, -657434}, {{9999, 12, 31, 0, 0, 0}, 2958465},
    };
    for (const auto& c : cases) {
        DATE date = 0;
        // Each row is checked in both directions from the table's own values, so an error in one
        // direction cannot be cancelled out by the other.
        ASSERT_TRUE(lw::DateFromParts(c.parts, date));
        EXPECT_DOUBLE_EQ(date, c.date);
        lw::DateParts back{};
        ASSERT_TRUE(lw::DateToParts(c.date, back));
        EXPECT_EQ(back.year, c.parts.year);
        EXPECT_EQ(back.month, c.parts.month);
        EXPECT_EQ(back.day, c.parts.day);
        EXPECT_EQ(back.hour, c.parts.hour);
    }
    // The third field is the day of the week. It is given as 0, a Sunday, although the date is a
    // Thursday, so the 4 expected below must be computed from the date. The 900 milliseconds must
    // not round up: that would carry past midnight to March 1, and the checks expect day 29 and
    // second 59.
    SYSTEMTIME st{2024, 2, 0, 29, 23, 59, 59, 900};
    DATE fromSystem = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &fromSystem));
    SYSTEMTIME back{};
    ASSERT_TRUE(VariantTimeToSystemTime(fromSystem, &back));
    EXPECT_EQ(back.wDay, 29);
    EXPECT_EQ(back.wSecond, 59);
    EXPECT_EQ(back.wDayOfWeek, 4); // a Thursday
    ASSERT_TRUE(VariantTimeToSystemTime(0, &back));
    EXPECT_EQ(back.wDayOfWeek, 6); // 1899-12-30 was a Saturday

    DATE date;
    // These lie just outside the valid values: the day before the first one, a February 29 in a
    // year that is not a leap year and, below, the day after 9999-12-31.
    EXPECT_FALSE(lw::DateFromParts({99, 12, 31, 0, 0, 0}, date));
    EXPECT_FALSE(lw::DateFromParts({2023, 2, 29, 0, 0, 0}, date));
    lw::DateParts parts;
    EXPECT_FALSE(lw::DateToParts(2958466, parts));
}

} // namespace

TEST(BstrAppendTest, GrowsInPlaceAndKeepsTheLayout)
{
    // Appending to a null BSTR must work and create the string. The function takes the address of
    // s because the block may move as it grows.
    BSTR s = nullptr;
    ASSERT_TRUE(lw::SysAppendStringLen(&s, u"ab", 2));
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(lw::SysAppendStringLen(&s, u"x", 1));
    // 2 characters plus 1000 appended ones make 1002, so the last x is at index 1001 and the
    // terminator at 1002.
    EXPECT_EQ(SysStringLen(s), 1002u);
    EXPECT_EQ(s[0], u'a');
    EXPECT_EQ(s[1001], u'x');
    EXPECT_EQ(s[1002], u'\0');
    // The string appended to itself, also when the block has to move.
    ASSERT_TRUE(lw::SysAppendStringLen(&s, s, SysStringLen(s)));
    EXPECT_EQ(SysStringLen(s), 2004u);
    // The second copy begins where the old terminator stood, which shows that it was overwritten
    // and that the source text was still readable during the append.
    EXPECT_EQ(s[1002], u'a');
    EXPECT_EQ(s[2003], u'x');
    BSTR copy = SysAllocStringLen(s, SysStringLen(s));
    // The stored length counts bytes: 2004 characters of 2 bytes each are 4008.
    EXPECT_EQ(SysStringByteLen(copy), 4008u);
    SysFreeString(copy);
    SysFreeString(s);
}

// Freed small strings are handed out again: every string still has its own length, its characters
// and its terminator, whatever string its block held before, on any thread that frees it.
TEST(BstrCacheTest, ReusedBlocksHoldOnlyTheirOwnText)
{
    std::vector<BSTR> kept;
    // The first round may get fresh blocks. The later ones can receive blocks freed by the round
    // before, which held other texts.
    for (int round = 0; round < 3; ++round) {
        for (UINT length = 0; length < 140; length += 7) {
            // The letter changes with the length, so characters left over from another string
            // would be noticed: length 7 is written with h, length 14 with o.
            std::u16string text(length, static_cast<char16_t>(u'a' + length % 26));
            BSTR s = SysAllocStringLen(text.data(), length);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(SysStringLen(s), length);
            EXPECT_EQ(std::u16string(s, SysStringLen(s)), text);
            EXPECT_EQ(s[length], u'\0');
            // Kept until the end of the round, so the 20 strings exist side by side and must lie
            // in different blocks.
            kept.push_back(s);
        }
        for (BSTR s : kept)
            SysFreeString(s);
        kept.clear();
        // A block freed short and taken for a longer text of its size class: nothing of the old text.
        BSTR shortText = SysAllocStringLen(u"xy", 2);
        SysFreeString(shortText);
        // A null source with a length asks for a string without given text. The 9 characters and
        // the terminator must read as zero, even if the block held "xy" a moment ago.
        BSTR empty = SysAllocStringLen(nullptr, 9);
        ASSERT_NE(empty, nullptr);
        for (UINT i = 0; i <= 9; ++i)
            EXPECT_EQ(empty[i], u'\0');
        SysFreeString(empty);
    }
    // Strings made on one thread, freed and made again on another.
    for (int k = 0; k < 8; ++k)
        kept.push_back(SysAllocString(u"made here"));
    // The thread frees strings it did not allocate and then allocates one itself, so a block from
    // the first thread may be reused here.
    std::thread other([&] {
        for (BSTR s : kept)
            SysFreeString(s);
        BSTR again = SysAllocString(u"there");
        EXPECT_EQ(std::u16string(again, SysStringLen(again)), u"there");
        SysFreeString(again);
    });
    // The lambda refers to kept by reference, so the thread has to end before kept is destroyed.
    other.join();
}
