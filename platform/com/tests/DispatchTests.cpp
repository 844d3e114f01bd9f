// IDispatch over the test object's description: names, arguments, properties, failures, type information.

#include "ComTest.h"
#include "TestObject.h"

#include "com/comptr.h"
#include "com/dispimpl.h"
#include "com/register.h"

namespace
{

// Holds one test object through two pointers: its own interface for direct calls and IDispatch for
// calls by name. The base SetUp runs first and the base TearDown last, so the object lives only
// while COM is initialised on the thread.
class DispatchTest : public ComTest
{
  protected:
    void SetUp() override
    {
        ComTest::SetUp();
        // Attach takes over the reference that NewTestObject returns, without adding another.
        object.Attach(NewTestObject());
        ASSERT_TRUE(object);
        ASSERT_EQ(object.QueryInterface(&dispatch), S_OK);
    }
    void TearDown() override
    {
        // Both pointers are released by hand, because the fixture's members are destroyed only
        // after TearDown, when CoUninitialize has already run.
        dispatch.Release();
        object.Release();
        ComTest::TearDown();
    }

    // The marker for other types makes a wrong result type fail the comparison with a readable
    // message.
    std::string Text(const VARIANT& v)
    {
        return v.vt == VT_BSTR ? CComBSTR(v.bstrVal).ToUtf8() : "<not text>";
    }

    CComPtr<ITestObject> object;
    CComPtr<IDispatch> dispatch;
};

// The first name is the member and the following ones are its parameters, whose ids are zero-based
// positions. Join takes first, second and separator, so "SECOND" gives 1 and "separator" gives 2,
// whatever order they are asked in.
TEST_F(DispatchTest, NamesIgnoreCaseAndGiveParameterPositions)
{
    std::u16string member = u"jOiN", second = u"SECOND", separator = u"separator", bad = u"nothing";
    LPOLESTR names[] = {member.data(), separator.data(), bad.data(), second.data()};
    DISPID ids[4];
    // One unknown name makes the whole call fail, yet the other ids are filled in, and the unknown
    // one is set to DISPID_UNKNOWN.
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 4, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], kDispJoin);
    EXPECT_EQ(ids[1], 2);
    EXPECT_EQ(ids[2], DISPID_UNKNOWN);
    EXPECT_EQ(ids[3], 1);

    LPOLESTR unknown[] = {bad.data()};
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, unknown, 1, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
    // The interface id argument is reserved and must be IID_NULL, even when the name itself is
    // known.
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_ITestObject, names, 1, LOCALE_USER_DEFAULT, ids),
              DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchTest, TheNewestVersionReachesTheMembersOfItsBase)
{
    EXPECT_EQ(IdOf(dispatch, "Add"), kDispAdd);                 // from ITestObject1
    EXPECT_EQ(IdOf(dispatch, "PartnerName"), kDispPartnerName); // from ITestObject
    Call call;
    // The arguments are written in natural order; the Invoke helper reverses them for rgvarg.
    Invoke(call, dispatch, "Add", DISPATCH_METHOD, {CComVariant(40), CComVariant(2)});
    ASSERT_EQ(call.hr, S_OK);
    EXPECT_EQ(call.result.vt, VT_I4);
    EXPECT_EQ(call.result.lVal, 42);
}

TEST_F(DispatchTest, PositionalNamedAndDefaultArguments)
{
    struct Case {
        const char* label;
        std::vector<CComVariant> positional;
        std::vector<std::pair<const char*, CComVariant>> named;
        const char* expected;
    };
    // In the third case "a" fills position 0 while the names send "c" to position 1 and "+" to
    // position 2, giving "a+c". In the last case the numbers are converted to text because Join
    // takes strings.
    const Case cases[] = {
        {"all positional", {"a", "b", " - "}, {}, "a - b"},
        {"default separator", {"a", "b"}, {}, "a, b"},
        {"named out of order", {"a"}, {{"separator", "+"}, {"second", "c"}}, "a+c"},
        {"all named", {}, {{"second", "y"}, {"first", "x"}}, "x, y"},
        {"numbers become text", {CComVariant(1), CComVariant(2.5)}, {}, "1, 2.5"},
    };
    for (const Case& c : cases) {
        Call call;
        // The helper first turns the member and parameter names into ids, so each case covers
        // GetIDsOfNames as well as Invoke.
        Invoke(call, dispatch, "Join", DISPATCH_METHOD, c.positional, c.named);
        ASSERT_EQ(call.hr, S_OK) << c.label;
        EXPECT_EQ(Text(call.result), c.expected) << c.label;
    }
}

// Leaving the argument out and passing the marker must give the same result, 3.0 for an input of
// 1.5.
TEST_F(DispatchTest, MissingOptionalArgumentsArriveMarked)
{
    Call plain;
    Invoke(plain, dispatch, "Scale", DISPATCH_METHOD, {CComVariant(1.5)});
    ASSERT_EQ(plain.hr, S_OK);
    EXPECT_DOUBLE_EQ(plain.result.dblVal, 3.0);

    // VB passes a left-out argument as VT_ERROR / DISP_E_PARAMNOTFOUND.
    CComVariant missing;
    // Setting the tag directly is fine here, since an empty variant owns nothing that would be
    // lost and VT_ERROR owns nothing either.
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    Call marked;
    Invoke(marked, dispatch, "Scale", DISPATCH_METHOD, {CComVariant(1.5), missing});
    ASSERT_EQ(marked.hr, S_OK);
    EXPECT_DOUBLE_EQ(marked.result.dblVal, 3.0);

    Call given;
    // Both arguments arrive as text and are converted to numbers. The 0.25 accounts for the
    // difference from the 3.0 of the calls above.
    Invoke(given, dispatch, "Scale", DISPATCH_METHOD, {CComVariant("1.5"), CComVariant("0.25")});
    ASSERT_EQ(given.hr, S_OK);
    EXPECT_DOUBLE_EQ(given.result.dblVal, 3.25);

    Call defaulted;
    // For a parameter with a default, the marker selects that default, here the separator ", ".
    Invoke(defaulted, dispatch, "Join", DISPATCH_METHOD, {"p", "q", missing});
    ASSERT_EQ(defaulted.hr, S_OK);
    EXPECT_EQ(Text(defaulted.result), "p, q");
}

TEST_F(DispatchTest, PropertiesGetAndPut)
{
    Call put;
    // The helper names the last argument DISPID_PROPERTYPUT, which is how a put marks its value.
    Invoke(put, dispatch, "Name", DISPATCH_PROPERTYPUT, {"renamed"});
    ASSERT_EQ(put.hr, S_OK);
    Call get;
    Invoke(get, dispatch, "Name", DISPATCH_PROPERTYGET, {});
    ASSERT_EQ(get.hr, S_OK);
    EXPECT_EQ(Text(get.result), "renamed");

    // A put without DISPID_PROPERTYPUT takes its last positional argument as the value.
    CComVariant value(true);
    // One argument and no named ones, unlike the puts made through the helper.
    DISPPARAMS params{&value, nullptr, 1, 0};
    EXPECT_EQ(
        dispatch->Invoke(kDispVisible, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
        S_OK);
    Call visible;
    // Automation clients such as VB send both flags when the syntax does not tell a method call
    // from a property read, so a getter must accept the pair.
    Invoke(visible, dispatch, "Visible", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {});
    ASSERT_EQ(visible.hr, S_OK);
    EXPECT_EQ(visible.result.vt, VT_BOOL);
    // VARIANT_TRUE is -1, not 1, so the C++ true has to be translated on the way in.
    EXPECT_EQ(visible.result.boolVal, VARIANT_TRUE);

    // Enumerations travel as VT_I4.
    Call color;
    Invoke(color, dispatch, "Color", DISPATCH_PROPERTYPUT, {CComVariant(static_cast<int>(tcBlue))});
    ASSERT_EQ(color.hr, S_OK);
    // The same Call can be used again because the helper clears the previous result before
    // invoking.
    Invoke(color, dispatch, "Color", DISPATCH_PROPERTYGET, {});
    EXPECT_EQ(color.result.vt, VT_I4);
    EXPECT_EQ(color.result.lVal, tcBlue);

    // An indexed property at DISPID_VALUE.
    Call item;
    // The index travels as an ordinary positional argument of the property get.
    Invoke(item, dispatch, "Item", DISPATCH_PROPERTYGET, {CComVariant(2)});
    ASSERT_EQ(item.hr, S_OK);
    EXPECT_EQ(Text(item.result), "two");
}

TEST_F(DispatchTest, ObjectsArePutByReferenceAndAskedForTheirInterface)
{
    CComPtr<ITestObject> partner;
    partner.Attach(NewTestObject());
    partner->put_Name(CComBSTR("partner"));
    Call set;
    // The partner is passed as a plain IDispatch pointer, and the call must ask it for the
    // interface the parameter wants.
    Invoke(set, dispatch, "Partner", DISPATCH_PROPERTYPUTREF,
           {CComVariant(static_cast<IDispatch*>(partner.p))});
    ASSERT_EQ(set.hr, S_OK);
    Call name;
    // Reading the name through the object shows that the reference arrived at the right partner.
    Invoke(name, dispatch, "PartnerName", DISPATCH_METHOD, {});
    ASSERT_EQ(name.hr, S_OK);
    EXPECT_EQ(Text(name.result), "partner");
    Call get;
    Invoke(get, dispatch, "Partner", DISPATCH_PROPERTYGET, {});
    ASSERT_EQ(get.hr, S_OK);
    ASSERT_EQ(get.result.vt, VT_DISPATCH);
    // Both sides are compared as IDispatch pointers, since an object with several interfaces can
    // have a different address for each of them.
    EXPECT_EQ(static_cast<void*>(get.result.pdispVal),
              static_cast<void*>(static_cast<IDispatch*>(partner.p)));

    // An object without the interface is a type mismatch of that argument.
    CComPtr<IEnumVARIANT> enumerator;
    object->get__NewEnum(reinterpret_cast<IUnknown**>(&enumerator));
    Call wrong;
    Invoke(wrong, dispatch, "Partner", DISPATCH_PROPERTYPUTREF,
           {CComVariant(static_cast<IUnknown*>(enumerator.p))});
    EXPECT_EQ(wrong.hr, DISP_E_TYPEMISMATCH);
    // The call has a single argument, so its index in rgvarg is 0.
    EXPECT_EQ(wrong.argError, 0u);
    // Only a putref exists for Partner.
    Call plainPut;
    // A put and a putref are separate kinds of access: without a plain put the member counts as
    // not found, although the name exists.
    Invoke(plainPut, dispatch, "Partner", DISPATCH_PROPERTYPUT,
           {CComVariant(static_cast<IDispatch*>(partner.p))});
    EXPECT_EQ(plainPut.hr, DISP_E_MEMBERNOTFOUND);
    // Leaves the object without a partner before the test's own pointer goes out of scope.
    object->putref_Partner(nullptr);
}

TEST_F(DispatchTest, WrongArgumentsAreReportedWithTheirIndex)
{
    struct Case {
        const char* label;
        std::vector<CComVariant> args;
        HRESULT expected;
        UINT argError; // index in rgvarg (reversed)
    };
    // With two arguments the first sits at index 1 of rgvarg and the second at index 0. The value
    // 1e12 is a valid number but exceeds the LONG maximum of 2147483647, so it is an overflow and
    // not a type mismatch. On success the index keeps the initial 0xFFFFFFFF of Call.
    const Case cases[] = {
        {"text for a number, first argument", {"x", CComVariant(1)}, DISP_E_TYPEMISMATCH, 1},
        {"text for a number, second argument", {CComVariant(1), "y"}, DISP_E_TYPEMISMATCH, 0},
        {"too large for LONG", {CComVariant(1e12), CComVariant(1)}, DISP_E_OVERFLOW, 1},
        {"empty is zero", {CComVariant(1), CComVariant()}, S_OK, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        Call call;
        Invoke(call, dispatch, "Add", DISPATCH_METHOD, c.args);
        EXPECT_EQ(call.hr, c.expected) << c.label;
        EXPECT_EQ(call.argError, c.argError) << c.label;
    }
    CComVariant null;
    // Unlike an empty variant, which counts as zero above, VT_NULL has no numeric value and is
    // refused.
    null.vt = VT_NULL;
    Call withNull;
    Invoke(withNull, dispatch, "Add", DISPATCH_METHOD, {CComVariant(1), null});
    EXPECT_EQ(withNull.hr, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(withNull.argError, 0u);
}

TEST_F(DispatchTest, CountsKindsAndUnknownMembers)
{
    Call tooMany;
    // Add takes exactly two arguments, so three and one both fail on the count.
    Invoke(tooMany, dispatch, "Add", DISPATCH_METHOD, {CComVariant(1), CComVariant(2), CComVariant(3)});
    EXPECT_EQ(tooMany.hr, DISP_E_BADPARAMCOUNT);
    Call tooFew;
    Invoke(tooFew, dispatch, "Add", DISPATCH_METHOD, {CComVariant(1)});
    EXPECT_EQ(tooFew.hr, DISP_E_BADPARAMCOUNT);
    Call leftOut;
    Invoke(leftOut, dispatch, "Join", DISPATCH_METHOD, {}, {{"second", "b"}});
    // A named argument alone leaves the required first parameter without a value, which is
    // reported differently from a wrong count.
    EXPECT_EQ(leftOut.hr, DISP_E_PARAMNOTOPTIONAL);

    // A method asked for as a property, a read-only property put.
    Call asGet;
    // The name and the argument count are right; only the kind of access is wrong.
    Invoke(asGet, dispatch, "Add", DISPATCH_PROPERTYGET, {CComVariant(1), CComVariant(2)});
    EXPECT_EQ(asGet.hr, DISP_E_MEMBERNOTFOUND);
    Call putItem;
    // Item can be read but not written, so the put finds no matching member.
    Invoke(putItem, dispatch, "Item", DISPATCH_PROPERTYPUT, {CComVariant(1), "x"});
    EXPECT_EQ(putItem.hr, DISP_E_MEMBERNOTFOUND);

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    CComVariant result;
    // No member has the id 999. The id goes straight to Invoke, without a name lookup that would
    // fail first.
    EXPECT_EQ(dispatch->Invoke(999, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    // The interface id is checked before the arguments: Add with none would otherwise fail on its
    // count.
    EXPECT_EQ(
        dispatch->Invoke(kDispAdd, IID_ITestObject, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
        DISP_E_UNKNOWNINTERFACE);

    // A named argument that names no parameter.
    CComVariant args[] = {CComVariant(1), CComVariant(2)};
    // Add has parameters 0 and 1, so 7 names none of them. Named arguments come first in rgvarg,
    // which makes args[0] the one at fault.
    DISPID namedIds[] = {7};
    DISPPARAMS badName{args, namedIds, 2, 1};
    // Starts at a value that cannot be a valid index here, so the 0 below must have been written
    // by the call.
    UINT argError = 99;
    EXPECT_EQ(dispatch->Invoke(kDispAdd, IID_NULL, 0, DISPATCH_METHOD, &badName, &result, nullptr, &argError),
              DISP_E_PARAMNOTFOUND);
    EXPECT_EQ(argError, 0u);
}

TEST_F(DispatchTest, ByReferenceArgumentsComeBack)
{
    // The caller's own variables of the parameters' type.
    LONG a = 1, b = 2;
    // Arguments are stored in reverse, so args[1] is the first parameter and args[0] the second.
    VARIANT args[2];
    args[1].vt = VT_BYREF | VT_I4;
    args[1].plVal = &a;
    args[0].vt = VT_BYREF | VT_I4;
    args[0].plVal = &b;
    DISPPARAMS params{args, nullptr, 2, 0};
    // Swap works on the caller's variables through the pointers, so a and b change without any
    // result variant.
    ASSERT_EQ(dispatch->Invoke(kDispSwap, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);

    // Variant variables and variables of another type get the value written back, converted.
    CComVariant first(10);
    double second = 20;
    args[1].vt = VT_BYREF | VT_VARIANT;
    args[1].pvarVal = &first;
    args[0].vt = VT_BYREF | VT_R8;
    args[0].pdblVal = &second;
    ASSERT_EQ(dispatch->Invoke(kDispSwap, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(first.vt, VT_I4);
    EXPECT_EQ(first.lVal, 20);
    EXPECT_EQ(second, 10.0);

    // Values given for by-reference parameters are temporaries.
    CComVariant values[] = {CComVariant(5), CComVariant(6)};
    DISPPARAMS byValue{values, nullptr, 2, 0};
    EXPECT_EQ(dispatch->Invoke(kDispSwap, IID_NULL, 0, DISPATCH_METHOD, &byValue, nullptr, nullptr, nullptr),
              S_OK);
    // The swap took place in temporary storage, so the caller's argument still holds 5.
    EXPECT_EQ(values[0].lVal, 5);

    // A VARIANT parameter sees the argument as passed, references included.
    CComVariant target(42);
    // A plain VARIANT is enough, because a reference owns nothing and needs no clearing.
    VARIANT reference;
    reference.vt = VT_BYREF | VT_VARIANT;
    reference.pvarVal = &target;
    DISPPARAMS describe{&reference, nullptr, 1, 0};
    CComVariant text;
    // The text shows the type tag the member received, 16384 + 12 = 16396, and then the value 42
    // read through the reference. Following the reference beforehand would have shown the tag of a
    // number.
    ASSERT_EQ(
        dispatch->Invoke(kDispDescribe, IID_NULL, 0, DISPATCH_METHOD, &describe, &text, nullptr, nullptr),
        S_OK);
    EXPECT_EQ(Text(text), "16396:42"); // VT_BYREF | VT_VARIANT
}

TEST_F(DispatchTest, AFailingMemberReportsThroughExcepInfo)
{
    Call call;
    Invoke(call, dispatch, "Fail", DISPATCH_METHOD, {"it broke"});
    // When the caller supplies an EXCEPINFO, the member's own code moves into scode and Invoke
    // returns the general DISP_E_EXCEPTION.
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    // An EXCEPINFO carries its error either in wCode or in scode; the one not used is zero.
    EXPECT_EQ(call.exception.wCode, 0);
    EXPECT_EQ(call.exception.scode, E_FAIL);
    EXPECT_EQ(call.Description(), "it broke");
    ASSERT_NE(call.exception.bstrSource, nullptr);
    EXPECT_EQ(CComBSTR(call.exception.bstrSource).ToUtf8(), "QzTest.TestObject.1");
    // The error information went into EXCEPINFO.
    IErrorInfo* left = nullptr;
    // S_FALSE means that the thread has no error object, so a later failure cannot be mistaken for
    // this one.
    EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE);

    // A failure without error information still carries its code.
    Call index;
    // The index 9 is out of range. The member returns only a code, so the description stays null
    // while scode still tells the reason.
    Invoke(index, dispatch, "Item", DISPATCH_PROPERTYGET, {CComVariant(9)});
    EXPECT_EQ(index.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(index.exception.scode, DISP_E_BADINDEX);
    EXPECT_EQ(index.exception.bstrDescription, nullptr);
}

TEST_F(DispatchTest, WithoutExcepInfoTheErrorStaysWithTheThread)
{
    Call call;
    // The last argument makes the helper pass a null EXCEPINFO pointer, and Invoke then returns
    // the member's own code, E_FAIL.
    Invoke(call, dispatch, "Fail", DISPATCH_METHOD, {"kept"}, {}, false);
    EXPECT_EQ(call.hr, E_FAIL);
    CComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(object.QueryInterface(&support), S_OK);
    // The answer depends on the interface: the newest version reports rich errors, its base
    // version does not.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ITestObject), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ITestObject1), S_FALSE);
    CComPtr<IErrorInfo> info;
    // GetErrorInfo hands over the error object and empties the thread's slot, so it can be fetched
    // only once.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    CComBSTR description, source;
    info->GetDescription(&description);
    info->GetSource(&source);
    EXPECT_EQ(description.ToUtf8(), "kept");
    EXPECT_EQ(source.ToUtf8(), "QzTest.TestObject.1");
    GUID iid;
    info->GetGUID(&iid);
    EXPECT_EQ(iid, GUID_NULL);
    // Taken: the thread has none left.
    IErrorInfo* again = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
    EXPECT_EQ(again, nullptr);
}

TEST_F(DispatchTest, TypeInformationDescribesTheInterface)
{
    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    // One description means that only index 0 is valid, so the request for index 1 below fails.
    EXPECT_EQ(count, 1u);
    ITypeInfo* none = nullptr;
    EXPECT_EQ(dispatch->GetTypeInfo(1, 0, &none), DISP_E_BADINDEX);
    CComPtr<ITypeInfo> info;
    ASSERT_EQ(dispatch->GetTypeInfo(0, 0, &info), S_OK);

    TYPEATTR* attr = nullptr;
    // The structure belongs to the type information and has to be given back through
    // ReleaseTypeAttr of the same object.
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, IID_ITestObject);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    // The inherited members are counted too: those of ITestObject1 plus 5 more. A new member in
    // ITestObject changes the 5.
    EXPECT_EQ(attr->cFuncs, lw::DescriptionOf<ITestObject1>().Members().size() + 5);
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
    info->ReleaseTypeAttr(attr);

    CComBSTR name, doc;
    // MEMBERID_NIL asks for the documentation of the type itself instead of one of its members.
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(name.ToUtf8(), "ITestObject");
    EXPECT_EQ(doc.ToUtf8(), "ITestObject Interface");

    // The base version, first in the list of functions.
    HREFTYPE href = 0;
    // The handle has meaning only for the type information that issued it, so it is resolved
    // through the same info.
    ASSERT_EQ(info->GetRefTypeOfImplType(0, &href), S_OK);
    CComPtr<ITypeInfo> base;
    ASSERT_EQ(info->GetRefTypeInfo(href, &base), S_OK);
    CComBSTR baseName;
    base->GetDocumentation(MEMBERID_NIL, &baseName, nullptr, nullptr, nullptr);
    EXPECT_EQ(baseName.ToUtf8(), "ITestObject1");

    // Join(first, second, [separator = ", "]) as a FUNCDESC.
    FUNCDESC* func = nullptr;
    bool found = false;
    // The loop ends at the first index that GetFuncDesc refuses, so the position of Join in the
    // list does not matter.
    for (UINT i = 0; SUCCEEDED(info->GetFuncDesc(i, &func)); ++i) {
        if (func->memid != kDispJoin)
            continue;
        found = true;
        EXPECT_EQ(func->invkind, INVOKE_FUNC);
        // The string result is described as the return type and not as a parameter, so only three
        // parameters are counted.
        EXPECT_EQ(func->cParams, 3);
        EXPECT_EQ(func->elemdescFunc.tdesc.vt, VT_BSTR);
        EXPECT_EQ(func->lprgelemdescParam[0].tdesc.vt, VT_BSTR);
        const PARAMDESC& separator = func->lprgelemdescParam[2].paramdesc;
        // The flag tells that pparamdescex holds a default value, so it is checked before the
        // pointer is followed.
        EXPECT_TRUE(separator.wParamFlags & PARAMFLAG_FHASDEFAULT);
        ASSERT_NE(separator.pparamdescex, nullptr);
        EXPECT_EQ(CComBSTR(separator.pparamdescex->varDefaultValue.bstrVal).ToUtf8(), ", ");
        info->ReleaseFuncDesc(func);
    }
    EXPECT_TRUE(found);

    // The first name is the function's own and the parameters follow, so Join with three
    // parameters fills four entries and "separator" is the last.
    BSTR names[4] = {};
    UINT got = 0;
    ASSERT_EQ(info->GetNames(kDispJoin, names, 4, &got), S_OK);
    ASSERT_EQ(got, 4u);
    EXPECT_EQ(CComBSTR(names[3]).ToUtf8(), "separator");
    // The strings in the array belong to the caller. The CComBSTR above works on its own copy and
    // does not free the original.
    for (BSTR n : names)
        SysFreeString(n);

    // ITypeInfo::Invoke calls through the interface pointer it is given.
    CComVariant a(3), b(4);
    // The order is reversed, so a is the first argument. These are bitwise copies, which is
    // harmless because numbers own nothing.
    VARIANT args[] = {b, a};
    DISPPARAMS params{args, nullptr, 2, 0};
    CComVariant sum;
    // Here the target object is an argument of the call, and 3 + 4 must arrive as 7 in sum.
    ASSERT_EQ(info->Invoke(static_cast<IDispatch*>(object.p), kDispAdd, DISPATCH_METHOD, &params, &sum,
                           nullptr, nullptr),
              S_OK);
    EXPECT_EQ(sum.lVal, 7);
    DISPID id = 0;
    std::u16string member = u"partnername";
    LPOLESTR memberNames[] = {member.data()};
    EXPECT_EQ(info->GetIDsOfNames(memberNames, 1, &id), S_OK);
    EXPECT_EQ(id, kDispPartnerName);
}

TEST_F(DispatchTest, ClassInfoListsTheInterfacesAndTheEvents)
{
    CComPtr<IProvideClassInfo2> provide;
    ASSERT_EQ(object.QueryInterface(&provide), S_OK);
    GUID events;
    // Asks for the interface through which the object fires its events by default.
    ASSERT_EQ(provide->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), S_OK);
    EXPECT_EQ(events, DIID__ITestObjectEvents);
    // An unknown kind fails and also clears the output, so the id from the call before cannot be
    // taken for an answer.
    EXPECT_EQ(provide->GetGUID(99, &events), E_FAIL);
    EXPECT_EQ(events, GUID_NULL);
    CComPtr<ITypeInfo> coclass;
    ASSERT_EQ(provide->GetClassInfo(&coclass), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    EXPECT_EQ(attr->guid, CLSID_TestObject);
    // Two interfaces the object implements and one it calls on its listeners.
    ASSERT_EQ(attr->cImplTypes, 3);
    coclass->ReleaseTypeAttr(attr);

    // Listed in the order of the coclass. Default appears twice because a class has one default
    // interface for incoming calls and another for events, and the source flag tells them apart.
    const struct {
        const char* name;
        INT flags;
    } expected[] = {{"ITestObject", IMPLTYPEFLAG_FDEFAULT},
                    {"ITestObject1", 0},
                    {"_ITestObjectEvents", IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
    for (UINT i = 0; i < 3; ++i) {
        // The value -1 matches none of the expected flag sets, so a call that leaves it unwritten
        // is noticed.
        INT flags = -1;
        ASSERT_EQ(coclass->GetImplTypeFlags(i, &flags), S_OK);
        EXPECT_EQ(flags, expected[i].flags);
        HREFTYPE href;
        ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &href), S_OK);
        CComPtr<ITypeInfo> itf;
        ASSERT_EQ(coclass->GetRefTypeInfo(href, &itf), S_OK);
        CComBSTR name;
        itf->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
        EXPECT_EQ(name.ToUtf8(), expected[i].name);
    }
    // The coclass creates its objects.
    CComPtr<ITestObject1> created;
    // The null first argument means that the object is created on its own and not as part of an
    // outer one.
    EXPECT_EQ(coclass->CreateInstance(nullptr, IID_ITestObject1, reinterpret_cast<void**>(&created)), S_OK);
    EXPECT_TRUE(created);
}

TEST_F(DispatchTest, TheTypeLibraryFindsTypesMembersAndConstants)
{
    CComPtr<ITypeLib> lib;
    // The version is part of the key: major version 1 is found, while the request for 2 fails
    // although the library id is right.
    ASSERT_EQ(LoadRegTypeLib(LIBID_TestLib, 1, 0, 0, &lib), S_OK);
    ITypeLib* none = nullptr;
    EXPECT_EQ(LoadRegTypeLib(LIBID_TestLib, 2, 0, 0, &none), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(lib->GetTypeInfoCount(), 5u);
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, LIBID_TestLib);
    EXPECT_EQ(attr->wMajorVerNum, 1);
    lib->ReleaseTLibAttr(attr);

    // What a macro engine does with a constant name: find it, then read its value.
    std::u16string name = u"TCBLUE";
    BOOL isName = FALSE;
    // IsName ignores case and writes the library's own spelling back into the buffer, so the
    // buffer must be writable. "TCBLUE" turns into "tcBlue" with the same length.
    ASSERT_EQ(lib->IsName(name.data(), 0, &isName), S_OK);
    EXPECT_TRUE(isName);
    EXPECT_EQ(name, u"tcBlue");
    ITypeInfo* infos[2] = {};
    MEMBERID ids[2] = {};
    // Works in both directions: on entry it is the room in the two arrays, on return the number of
    // matches.
    USHORT found = 2;
    ASSERT_EQ(lib->FindName(name.data(), 0, infos, ids, &found), S_OK);
    ASSERT_EQ(found, 1);
    TYPEATTR* enumAttr = nullptr;
    ASSERT_EQ(infos[0]->GetTypeAttr(&enumAttr), S_OK);
    EXPECT_EQ(enumAttr->typekind, TKIND_ENUM);
    EXPECT_EQ(enumAttr->cVars, 3);
    infos[0]->ReleaseTypeAttr(enumAttr);
    VARDESC* var = nullptr;
    // The constant is the third in the enumeration, index 2. Its member id must equal the one
    // FindName gave, which ties both ways of finding it together.
    ASSERT_EQ(infos[0]->GetVarDesc(2, &var), S_OK);
    EXPECT_EQ(var->memid, ids[0]);
    EXPECT_EQ(var->varkind, VAR_CONST);
    // A constant has no storage in an object; its value is part of the description.
    EXPECT_EQ(var->lpvarValue->lVal, tcBlue);
    infos[0]->ReleaseVarDesc(var);
    CComBSTR doc;
    infos[0]->GetDocumentation(ids[0], nullptr, &doc, nullptr, nullptr);
    EXPECT_EQ(doc.ToUtf8(), "the blue one");

    // An interface knows its library.
    CComPtr<ITypeLib> owner;
    UINT index = 99;
    ASSERT_EQ(lw::DescriptionOf<ITestObject>().TypeInfo()->GetContainingTypeLib(&owner, &index), S_OK);
    // The same object comes back, not an equal copy, so the pointers can be compared.
    EXPECT_EQ(owner.p, lib.p);
    EXPECT_EQ(index, 1u);
    CComPtr<ITypeInfo> byGuid;
    EXPECT_EQ(lib->GetTypeInfoOfGuid(DIID__ITestObjectEvents, &byGuid), S_OK);
    // Looking up by id must also lead to the one shared description of the interface.
    EXPECT_EQ(byGuid.p, lw::DescriptionOf<_ITestObjectEvents>().TypeInfo());
}

// The events interface is described so that clients can read it, but its members have no function
// to call. The lookup by name therefore succeeds, while the invocation fails.
TEST_F(DispatchTest, DescribedOnlyMembersAreNotCallable)
{
    const lw::InterfaceDesc& events = lw::DescriptionOf<_ITestObjectEvents>();
    const lw::MemberDesc* member = events.FindByName(u"onchanged");
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->params.at(0).vt, VT_I4);
    CComVariant value(1);
    DISPPARAMS params{&value, nullptr, 1, 0};
    // The arguments fit the described member, so the missing function is the only reason for the
    // failure.
    EXPECT_EQ(lw::DescInvoke(dispatch, events, kDispOnChanged, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                             nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

} // namespace

// A property whose index parameter is optional: a put with the value alone takes the default.
struct IIndexedValue : IDispatch {
    STDMETHOD(get_Value)(LONG index, LONG* value) = 0;
    STDMETHOD(put_Value)(LONG index, LONG value) = 0;
};
inline constexpr IID IID_IIndexedValue = {
    0x6D0C2E4A, 0x51B7, 0x4C3E, {0x9A, 0x1F, 0x3B, 0x77, 0x20, 0x5E, 0x8C, 0x41}};
QZ_INTERFACE_ID(IIndexedValue, IID_IIndexedValue);
QZ_INTERFACE_DESCRIPTION(IIndexedValue)
{
    // Built once, on first use, and shared afterwards. The getter and the setter use the same id
    // and name and differ only in the kind of access, and each one states the index default of 7
    // for itself.
    static const lw::InterfaceDesc& desc =
        lw::Describe<IIndexedValue>("IIndexedValue")
            .Get<&IIndexedValue::get_Value>(1, "Value", {lw::Param("index").Default(CComVariant(LONG{7}))})
            .Put<&IIndexedValue::put_Value>(1, "Value", {lw::Param("index").Default(CComVariant(LONG{7}))});
    return desc;
}

// A minimal object that lives on the test's stack. It counts no references, and DispatchImpl
// supplies the IDispatch side from the description above.
class IndexedValue final : public lw::DispatchImpl<IIndexedValue>
{
  public:
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IIndexedValue) {
            *object = static_cast<IIndexedValue*>(this);
            // No AddRef is needed before returning, because the counts of this class are constant.
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    // Never reaches zero and never deletes, as the object is a local variable.
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(get_Value)(LONG index, LONG* value) override
    {
        *value = values[index];
        return S_OK;
    }
    STDMETHOD(put_Value)(LONG index, LONG value) override
    {
        values[index] = value;
        return S_OK;
    }
    // Public so that the test can look at the slots directly. The accessors use the index as it
    // is, so it must lie between 0 and 9.
    LONG values[10] = {};
};

TEST(DispatchOptionalIndex, APutWithTheValueAloneTakesTheIndexDefault)
{
    IndexedValue object;
    VARIANT args[2];
    args[0].vt = VT_I4;
    args[0].lVal = 42;
    DISPID named = DISPID_PROPERTYPUT;
    // Only the first element is announced, so the second, which is not set yet, is not read.
    DISPPARAMS put{args, &named, 1, 1};
    EXPECT_EQ(object.Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
    // The single argument is named as the put value and so is not taken for the index, which falls
    // back to 7.
    EXPECT_EQ(object.values[7], 42);
    // With the index given, the value goes there.
    args[0].lVal = 5;
    args[1].vt = VT_I4;
    args[1].lVal = 2;
    // Two arguments, of which the first is named: args[0] is the value 5 and args[1] the
    // positional index 2.
    DISPPARAMS indexed{args, &named, 2, 1};
    EXPECT_EQ(object.Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYPUT, &indexed, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(object.values[2], 5);
    // A put still needs its value.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // The default covers only the index, so a call without arguments fails on the count.
    EXPECT_EQ(object.Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYPUT, &none, nullptr, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
}
