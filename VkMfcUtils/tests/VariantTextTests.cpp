/*
 * Checks that a VARIANT turned into text reads back as the same type and value. VkVariantToText
 * writes the text, with an optional type number in front, and VkVariantFromText parses it either
 * as a type given by the caller or, for VT_VARIANT, as the type named in the text. The helpers
 * build the input variants and turn the returned BSTR into a std::u16string, so each test can
 * compare plain strings. Failing input is checked next to the valid cases.
 */
#include "VkVariantText.h"

#include "com/safearray.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Copies by SysStringLen, not up to a terminator, and then frees the BSTR. A failed call gives
// "<failed>", so a comparison with real text fails visibly.
std::u16string Text(VARIANT* v, int withType)
{
    BSTR out = nullptr;
    HRESULT hr = VkVariantToText(v, withType, &out);
    if (FAILED(hr))
        return u"<failed>";
    std::u16string s(out, SysStringLen(out));
    SysFreeString(out);
    return s;
}

VARIANT I4(LONG value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// The returned variant owns its BSTR, so the test that receives it has to call VariantClear.
VARIANT Str(const char16_t* text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}

TEST(VariantText, Scalars)
{
    VARIANT five = I4(5);
    EXPECT_EQ(Text(&five, 0), u"5");
    // With the type asked for, the number of VT_I4, 3, and a comma go in front of the value.
    EXPECT_EQ(Text(&five, 1), u"3,5");
    VARIANT real;
    VariantInit(&real);
    real.vt = VT_R8;
    real.dblVal = 2.5;
    EXPECT_EQ(Text(&real, 0), u"2.5");
    VARIANT flag;
    VariantInit(&flag);
    flag.vt = VT_BOOL;
    flag.boolVal = VARIANT_TRUE;
    // VARIANT_TRUE is -1, and that number is what gets written.
    EXPECT_EQ(Text(&flag, 0), u"-1");

    const char16_t* p = u"5,rest";
    VARIANT back;
    VariantInit(&back);
    // The parser moves p past what it consumed: from "5,rest" it takes "5" and leaves the comma
    // for whoever reads on.
    ASSERT_EQ(VkVariantFromText(p, VT_I4, &back), S_OK);
    EXPECT_EQ(back.vt, VT_I4);
    EXPECT_EQ(back.lVal, 5);
    EXPECT_EQ(std::u16string(p), u",rest");
    // VT_VARIANT makes the parser take the type from the text: 3 selects VT_I4 and -7 is the
    // value. "x" below has no type number and fails.
    ASSERT_EQ(VkVariantFromText("3,-7", VT_VARIANT, &back), S_OK);
    EXPECT_EQ(back.vt, VT_I4);
    EXPECT_EQ(back.lVal, -7);
    EXPECT_EQ(VkVariantFromText("x", VT_VARIANT, &back), E_FAIL);
}

TEST(VariantText, StringsEscapeQuotesAndBackslashes)
{
    VARIANT s = Str(u"a\"b\\c");
    EXPECT_EQ(Text(&s, 0), u"\"a\\\"b\\\\c\"");
    // 8 is VT_BSTR. The quote and the backslash inside the string each gain a backslash, while the
    // outer quotes stay bare.
    EXPECT_EQ(Text(&s, 1), u"8,\"a\\\"b\\\\c\"");
    std::u16string written = Text(&s, 0);
    const char16_t* p = written.c_str();
    VARIANT back;
    VariantInit(&back);
    ASSERT_EQ(VkVariantFromText(p, VT_BSTR, &back), S_OK);
    EXPECT_EQ(std::u16string(back.bstrVal, SysStringLen(back.bstrVal)), u"a\"b\\c");
    EXPECT_EQ(*p, u'\0');
    VariantClear(&back);
    VariantClear(&s);

    VARIANT empty = Str(u"");
    EXPECT_EQ(Text(&empty, 0), u"\"\"");
    VariantClear(&empty);
    // Without a quote the value is empty and nothing is read.
    const char16_t* plain = u"abc";
    ASSERT_EQ(VkVariantFromText(plain, VT_BSTR, &back), S_OK);
    // SysStringLen gives 0 for a null BSTR too, so this accepts either form of an empty string.
    EXPECT_EQ(SysStringLen(back.bstrVal), 0u);
    EXPECT_EQ(std::u16string(plain), u"abc");
    VariantClear(&back);
    EXPECT_EQ(VkVariantFromText("\"open", VT_BSTR, &back), E_FAIL);
}

TEST(VariantText, ArraysOfIntegers)
{
    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_I4;
    array.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    LONG values[] = {1, 2};
    for (LONG i = 0; i < 2; ++i)
        SafeArrayPutElement(array.parray, &i, &values[i]);
    // 8195 is VT_ARRAY (8192) plus VT_I4 (3).
    EXPECT_EQ(Text(&array, 1), u"8195,{1,2}");
    EXPECT_EQ(Text(&array, 0), u"{1,2}");
    VariantClear(&array);

    VARIANT back;
    VariantInit(&back);
    ASSERT_EQ(VkVariantFromText("{1,2}", VT_ARRAY | VT_I4, &back), S_OK);
    ASSERT_EQ(back.vt, VT_ARRAY | VT_I4);
    // The text holds no bounds: the source array ran from 0 to 1, yet the one read back runs from
    // 1 to 2.
    LONG lower = 0, upper = 0;
    SafeArrayGetLBound(back.parray, 1, &lower);
    SafeArrayGetUBound(back.parray, 1, &upper);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 2);
    LONG index = 2, value = 0;
    SafeArrayGetElement(back.parray, &index, &value);
    EXPECT_EQ(value, 2);
    VariantClear(&back);

    ASSERT_EQ(VkVariantFromText("8195,{4}", VT_VARIANT, &back), S_OK);
    EXPECT_EQ(back.vt, VT_ARRAY | VT_I4);
    VariantClear(&back);

    // An empty list keeps the array type but has no SAFEARRAY behind it, so a reader must test
    // parray before asking for bounds.
    ASSERT_EQ(VkVariantFromText("{}", VT_ARRAY | VT_I4, &back), S_OK);
    EXPECT_EQ(back.vt, VT_ARRAY | VT_I4);
    EXPECT_EQ(back.parray, nullptr);
    // Both braces are required: the first text lacks the opening one, the second the closing one.
    EXPECT_EQ(VkVariantFromText("1,2", VT_ARRAY | VT_I4, &back), E_FAIL);
    EXPECT_EQ(VkVariantFromText("{1,2", VT_ARRAY | VT_I4, &back), E_FAIL);
}

TEST(VariantText, ArraysOfVariantsAndStrings)
{
    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_VARIANT;
    array.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    VARIANT seven = I4(7);
    VARIANT letter = Str(u"x");
    LONG i = 0;
    SafeArrayPutElement(array.parray, &i, &seven);
    i = 1;
    SafeArrayPutElement(array.parray, &i, &letter);
    // SafeArrayPutElement stored its own copy of the string, so the local one still has to be
    // freed.
    VariantClear(&letter);
    std::u16string text = Text(&array, 0);
    // Elements of a VARIANT array carry their own type even when the outer type is left out: 3,7
    // is the integer and 8,"x" the string.
    EXPECT_EQ(text, u"{3,7,8,\"x\"}");
    VariantClear(&array);

    VARIANT back;
    VariantInit(&back);
    const char16_t* p = text.c_str();
    ASSERT_EQ(VkVariantFromText(p, VT_ARRAY | VT_VARIANT, &back), S_OK);
    VARIANT element;
    VariantInit(&element);
    i = 1;
    SafeArrayGetElement(back.parray, &i, &element);
    EXPECT_EQ(element.vt, VT_I4);
    EXPECT_EQ(element.lVal, 7);
    i = 2;
    VariantClear(&element);
    SafeArrayGetElement(back.parray, &i, &element);
    ASSERT_EQ(element.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(element.bstrVal), u"x");
    VariantClear(&element);
    VariantClear(&back);

    // The comma inside the quotes belongs to the string, so this makes two elements and not three.
    ASSERT_EQ(VkVariantFromText("{\"a,b\",\"c\"}", VT_ARRAY | VT_BSTR, &back), S_OK);
    LONG upper = 0;
    SafeArrayGetUBound(back.parray, 1, &upper);
    EXPECT_EQ(upper, 2);
    BSTR first = nullptr;
    i = 1;
    // The array hands out a copy of the string, which is freed below apart from the array.
    SafeArrayGetElement(back.parray, &i, &first);
    EXPECT_EQ(std::u16string(first), u"a,b");
    SysFreeString(first);
    VariantClear(&back);
}

TEST(VariantText, ByReferenceHasNoText)
{
    LONG value = 3;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_I4;
    ref.plVal = &value;
    BSTR out = nullptr;
    EXPECT_EQ(VkVariantToText(&ref, 0, &out), E_FAIL);
    // The out pointer stays null on failure, which is why Text can return early without freeing
    // anything.
    EXPECT_EQ(out, nullptr);
}

} // namespace
