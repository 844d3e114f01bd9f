// The value classes: CComBSTR, CComVariant, CComQIPtr, _bstr_t and _variant_t.

#include "ComTest.h"
#include "TestObject.h"

#include "com/comptr.h"

namespace
{

TEST(CComBSTRTest, BuildsComparesAndHandsOver)
{
    CComBSTR text("Grün");
    // The ü takes two bytes in UTF-8 but one UTF-16 unit, so five bytes become a length of 4.
    EXPECT_EQ(text.Length(), 4u);
    EXPECT_EQ(text.ToUtf8(), "Grün");
    text.Append(u" und ");
    text.Append("Blau");
    text += CComBSTR(u"!");
    text.Append(u'?');
    EXPECT_EQ(text.ToUtf8(), "Grün und Blau!?");
    EXPECT_EQ(text.ByteLength(), text.Length() * 2);

    CComBSTR copy(text);
    // Equal text at different addresses: the copy has its own allocation.
    EXPECT_NE(copy.m_str, text.m_str);
    EXPECT_TRUE(copy == text);
    EXPECT_TRUE(copy == u"Grün und Blau!?");
    EXPECT_TRUE(CComBSTR() == CComBSTR(u"")); // null and "" are equal
    EXPECT_TRUE(CComBSTR() == nullptr);
    EXPECT_TRUE(CComBSTR(u"a") < CComBSTR(u"b"));

    // Detach and Attach move the same string from copy to taker without allocating. Exactly one of
    // them owns it at the end, so it is freed once.
    BSTR owned = copy.Detach();
    EXPECT_EQ(copy.m_str, nullptr);
    CComBSTR taker;
    taker.Attach(owned);
    EXPECT_EQ(taker.m_str, owned);
    // Copy returns a new string that belongs to the caller, hence the explicit free.
    BSTR duplicate = taker.Copy();
    EXPECT_EQ(SysStringLen(duplicate), taker.Length());
    SysFreeString(duplicate);
    taker.ToUpper();
    // Only the ASCII letters change; the ü stays lower case.
    EXPECT_EQ(taker.ToUtf8(), "GRüN UND BLAU!?");

    CComBSTR guid(CLSID_TestObject);
    EXPECT_EQ(guid.ToUtf8(), "{6F1C2A10-5B1E-4C8A-9D10-3A0000000004}");
    CComBSTR out;
    ASSERT_EQ(SUCCEEDED(CComBSTR(u"x").CopyTo(&out)), true);
    EXPECT_EQ(out.ToUtf8(), "x");
}

TEST(CComVariantTest, ConstructorsGiveTheirTypes)
{
    // Pairs each constructor argument with the expected type tag. A plain double becomes VT_R8, so
    // a date has to name VT_DATE itself.
    const struct {
        CComVariant value;
        VARTYPE vt;
    } cases[] = {
        {CComVariant(), VT_EMPTY},
        {CComVariant(5), VT_I4},
        {CComVariant(static_cast<LONG>(5)), VT_I4},
        {CComVariant(static_cast<SHORT>(5)), VT_I2},
        {CComVariant(static_cast<BYTE>(5)), VT_UI1},
        {CComVariant(5u), VT_UI4},
        {CComVariant(5LL), VT_I8},
        {CComVariant(2.5), VT_R8},
        {CComVariant(2.5f), VT_R4},
        {CComVariant(45000.0, VT_DATE), VT_DATE},
        {CComVariant(true), VT_BOOL},
        {CComVariant(u"wide"), VT_BSTR},
        {CComVariant("narrow"), VT_BSTR},
        {CComVariant(CComBSTR("text")), VT_BSTR},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.vt, c.vt);
}

TEST(CComVariantTest, ConvertsCopiesAndDetaches)
{
    CComVariant v("12");
    // Converts in place: the text "12" is replaced by the number 12, and the next call turns it
    // back into text.
    ASSERT_EQ(v.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(v.lVal, 12);
    EXPECT_EQ(v.ChangeType(VT_BSTR), S_OK);
    EXPECT_EQ(std::u16string(v.bstrVal), u"12");
    EXPECT_TRUE(v == CComVariant(u"12"));
    EXPECT_TRUE(v != CComVariant(12)); // another type

    CComVariant source(3.5), target;
    ASSERT_EQ(target.ChangeType(VT_I4, &source), S_OK);
    // 3.5 becomes 4, so the conversion rounds and does not cut off the fraction.
    EXPECT_EQ(target.lVal, 4);

    VARIANT raw;
    VariantInit(&raw);
    ASSERT_EQ(v.Detach(&raw), S_OK);
    // The string moved to raw, so v must be empty or both would free it. Attach below empties raw
    // for the same reason.
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(raw.vt, VT_BSTR);
    CComVariant back;
    ASSERT_EQ(back.Attach(&raw), S_OK);
    EXPECT_EQ(raw.vt, VT_EMPTY);
    EXPECT_EQ(std::u16string(back.bstrVal), u"12");

    CComVariant moved(std::move(back));
    EXPECT_EQ(back.vt, VT_EMPTY);
    EXPECT_EQ(moved.vt, VT_BSTR);
    moved = 7;
    EXPECT_EQ(moved.vt, VT_I4);
    BSTR text = nullptr;
    // The variant holds the number 7, and CopyTo delivers it as text in a string the caller frees.
    ASSERT_EQ(moved.CopyTo(&text), S_OK);
    EXPECT_EQ(std::u16string(text), u"7");
    SysFreeString(text);
}

TEST(CComQIPtrTest, AsksForItsInterface)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    {
        CComPtr<ITestObject> object;
        object.Attach(NewTestObject());
        CComQIPtr<IConnectionPointContainer> container(object.p);
        EXPECT_TRUE(container);
        // An interface the object does not support leaves the pointer null instead of reporting an
        // error.
        CComQIPtr<IClassFactory> none(object.p);
        EXPECT_FALSE(none);
        CComQIPtr<IUnknown> unknown(static_cast<IUnknown*>(container.p));
        CComPtr<IUnknown> identity;
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        // COM identity: asking for IUnknown must give the same pointer whichever interface the
        // question goes through.
        EXPECT_EQ(unknown.p, identity.p);
        CComQIPtr<ISupportErrorInfo> fromPtr(object);
        EXPECT_TRUE(fromPtr);
    }
    CoUninitialize();
}

TEST(ComSupportTest, SharedStringsAndThrowingVariants)
{
    _bstr_t a("one");
    _bstr_t b = a;
    EXPECT_EQ(static_cast<const OLECHAR*>(a), static_cast<const OLECHAR*>(b)); // shared
    // Appending gives b a string of its own, so a keeps "one" although the two shared their text
    // before.
    b += _bstr_t(u" two");
    EXPECT_STREQ(static_cast<const char*>(b), "one two");
    EXPECT_STREQ(static_cast<const char*>(a), "one");
    EXPECT_EQ(b.length(), 7u);
    EXPECT_TRUE(a + _bstr_t(" two") == b);

    _variant_t number(42);
    EXPECT_EQ(static_cast<LONG>(number), 42);
    EXPECT_EQ(static_cast<double>(_variant_t("2.5")), 2.5);
    _variant_t text(_bstr_t("x1"));
    // "x1" is no number, and _variant_t reports the failed conversion by throwing where
    // CComVariant returns an HRESULT.
    EXPECT_THROW(static_cast<void>(static_cast<LONG>(text)), _com_error);
    try {
        text.ChangeType(VT_I4);
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
    }
    _bstr_t back = static_cast<_bstr_t>(number);
    EXPECT_STREQ(static_cast<const char*>(back), "42");
}

} // namespace
