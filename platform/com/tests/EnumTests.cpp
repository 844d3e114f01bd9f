// IEnumVARIANT over copies of variants, and IExternalConnection.

#include "ComTest.h"
#include "TestObject.h"

#include "com/comptr.h"

namespace
{

using EnumTest = ComTest;

// Gives "?" for a variant that is not a string, so a wrong type fails the comparison instead of
// reading bstrVal from the wrong union member.
std::string TextOf(const VARIANT& v)
{
    return v.vt == VT_BSTR ? CComBSTR(v.bstrVal).ToUtf8() : "?";
}

TEST_F(EnumTest, NextSkipResetAndClone)
{
    CComVariant items[] = {CComVariant(1), CComVariant("two"), CComVariant(3.5), CComVariant(4)};
    CComPtr<IEnumVARIANT> e;
    // The range as VARIANTs: the end is no CComVariant to convert.
    const VARIANT* first = items;
    ASSERT_EQ(lw::CreateEnumVariant(first, first + 4, &e), S_OK);

    CComVariant got[3];
    ULONG fetched = 0;
    ASSERT_EQ(e->Next(2, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(got[0].lVal, 1);
    EXPECT_EQ(TextOf(got[1]), "two");
    EXPECT_NE(got[1].bstrVal, items[1].bstrVal); // a copy

    // Two of the four items are taken, so this passes over 3.5 and the next fetch gives 4.
    ASSERT_EQ(e->Skip(1), S_OK);
    got[0].Clear();
    EXPECT_EQ(e->Next(1, got, nullptr), S_OK);
    EXPECT_EQ(got[0].lVal, 4);
    got[0].Clear();
    // The position is now past the fourth item, so nothing is left: S_FALSE with a count of 0, not
    // an error.
    EXPECT_EQ(e->Next(3, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    // The count may be null only when one item is asked for; with two, the caller could not tell
    // how many came.
    EXPECT_EQ(e->Next(2, got, nullptr), E_POINTER);

    ASSERT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Skip(10), S_FALSE);
    ASSERT_EQ(e->Reset(), S_OK);
    ASSERT_EQ(e->Skip(1), S_OK);

    CComPtr<IEnumVARIANT> clone;
    // The clone takes over the position too: after Reset and Skip(1) it starts at "two", so its
    // three items are "two", 3.5 and 4.
    ASSERT_EQ(e->Clone(&clone), S_OK);
    e.Release(); // the clone keeps the items alive
    // Next treats the array as output, so what the variants still own, such as the string in
    // got[1], is freed before they are filled again.
    for (auto& v : got)
        v.Clear();
    ASSERT_EQ(clone->Next(3, got, &fetched), S_OK);
    EXPECT_EQ(TextOf(got[0]), "two");
    EXPECT_DOUBLE_EQ(got[1].dblVal, 3.5);
    EXPECT_EQ(got[2].lVal, 4);
}

TEST_F(EnumTest, CopiesHoldTheirObjects)
{
    int before = CTestObject::s_alive;
    // A raw pointer, because the enumerator must outlive the block below and be released by hand
    // while got still holds its copy.
    IEnumVARIANT* e = nullptr;
    {
        CComPtr<ITestObject> object;
        object.Attach(NewTestObject());
        CComVariant item(static_cast<IDispatch*>(object.p));
        const VARIANT* first = &item;
        ASSERT_EQ(lw::CreateEnumVariant(first, first + 1, &e), S_OK);
    }
    // The block has dropped the object pointer and the source variant, so the enumerator's own
    // copy is what keeps the object alive.
    EXPECT_EQ(CTestObject::s_alive, before + 1);
    CComVariant got;
    ASSERT_EQ(e->Next(1, &got, nullptr), S_OK);
    EXPECT_EQ(got.vt, VT_DISPATCH);
    e->Release();
    // The fetched variant holds a reference of its own, so the object outlives the enumerator and
    // dies when got is cleared.
    EXPECT_EQ(CTestObject::s_alive, before + 1);
    got.Clear();
    EXPECT_EQ(CTestObject::s_alive, before);
}

TEST_F(EnumTest, TheObjectsNewEnumWalksItsItems)
{
    CComPtr<ITestObject> object;
    object.Attach(NewTestObject());
    CComPtr<IDispatch> dispatch;
    object.QueryInterface(&dispatch);
    Call call;
    Invoke(call, dispatch, "_NewEnum", DISPATCH_PROPERTYGET, {});
    ASSERT_EQ(call.hr, S_OK);
    ASSERT_EQ(call.result.vt, VT_UNKNOWN);
    // The property returns a plain IUnknown; CComQIPtr queries it for IEnumVARIANT and stays null
    // if that is refused, which the next line checks.
    CComQIPtr<IEnumVARIANT> e(call.result.punkVal);
    ASSERT_TRUE(e);
    std::vector<std::string> seen;
    CComVariant item;
    // Fetching one at a time allows the null count, and the S_FALSE at the end stops the loop.
    // Clearing the item frees its string before the next one is written over it.
    while (e->Next(1, &item, nullptr) == S_OK) {
        seen.push_back(TextOf(item));
        item.Clear();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "two", "three"}));
    CComPtr<IExternalConnection> none;
    EXPECT_EQ(e.QueryInterface(&none), E_NOINTERFACE);
}

// Both calls return the count of strong connections: the weak one leaves it at 1, the second
// strong one makes it 2. A release too many stays at 0 instead of wrapping the unsigned count.
TEST_F(EnumTest, ExternalConnectionsCountStrongOnes)
{
    CComPtr<ITestObject> object;
    object.Attach(NewTestObject());
    CComPtr<IExternalConnection> connection;
    ASSERT_EQ(object.QueryInterface(&connection), S_OK);
    EXPECT_EQ(connection->AddConnection(EXTCONN_STRONG, 0), 1u);
    EXPECT_EQ(connection->AddConnection(EXTCONN_WEAK, 0), 1u);
    EXPECT_EQ(connection->AddConnection(EXTCONN_STRONG, 0), 2u);
    EXPECT_EQ(connection->ReleaseConnection(EXTCONN_STRONG, 0, TRUE), 1u);
    EXPECT_EQ(connection->ReleaseConnection(EXTCONN_STRONG, 0, TRUE), 0u);
    EXPECT_EQ(connection->ReleaseConnection(EXTCONN_STRONG, 0, TRUE), 0u);
}

} // namespace
