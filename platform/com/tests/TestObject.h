/*
 * Declares an automation object for tests in matching layers: C++ interfaces with fixed ids,
 * descriptions that bind their methods to names and DISPIDs, and the classes behind them.
 * TestLibrary gathers the descriptions into a type library, and the registered class serves calls
 * made through the interfaces. Events run the other way, from FireChanged through the connection
 * point to a TestSink. A new method therefore needs its place in the interface, a DISPID, an entry
 * in the description and an override in CTestObject.
 */
#pragma once
// The one scriptable test object: two versions of a dual interface, an event interface, a coclass,
// an enumeration and their type library, described once and used by every test.

#include "com/classinfo.h"
#include "com/comobj.h"
#include "com/connpt.h"
#include "com/dispimpl.h"
#include "com/enumvar.h"
#include "com/errorinfo.h"
#include "com/typedesc.h"

#include <functional>
#include <string>
#include <vector>

// {6F1C2A10-5B1E-4C8A-9D10-3A0000000001}
inline constexpr IID IID_ITestObject1 = {
    0x6F1C2A10, 0x5B1E, 0x4C8A, {0x9D, 0x10, 0x3A, 0x00, 0x00, 0x00, 0x00, 0x01}};
// {6F1C2A10-5B1E-4C8A-9D10-3A0000000002}
inline constexpr IID IID_ITestObject = {
    0x6F1C2A10, 0x5B1E, 0x4C8A, {0x9D, 0x10, 0x3A, 0x00, 0x00, 0x00, 0x00, 0x02}};
// {6F1C2A10-5B1E-4C8A-9D10-3A0000000003}
inline constexpr IID DIID__ITestObjectEvents = {
    0x6F1C2A10, 0x5B1E, 0x4C8A, {0x9D, 0x10, 0x3A, 0x00, 0x00, 0x00, 0x00, 0x03}};
// {6F1C2A10-5B1E-4C8A-9D10-3A0000000004}
inline constexpr CLSID CLSID_TestObject = {
    0x6F1C2A10, 0x5B1E, 0x4C8A, {0x9D, 0x10, 0x3A, 0x00, 0x00, 0x00, 0x00, 0x04}};
// {6F1C2A10-5B1E-4C8A-9D10-3A0000000005}
inline constexpr GUID LIBID_TestLib = {
    0x6F1C2A10, 0x5B1E, 0x4C8A, {0x9D, 0x10, 0x3A, 0x00, 0x00, 0x00, 0x00, 0x05}};
// {6F1C2A10-5B1E-4C8A-9D10-3A0000000006}
inline constexpr GUID GUID_TestColor = {
    0x6F1C2A10, 0x5B1E, 0x4C8A, {0x9D, 0x10, 0x3A, 0x00, 0x00, 0x00, 0x00, 0x06}};

// The values are not consecutive: tcBlue is 5, so a value cannot be used as a position in the
// list. The LONG base fixes the size at 32 bits.
enum TestColor : LONG { tcRed = 0, tcGreen = 1, tcBlue = 5 };

// Version 1.
struct ITestObject1 : IDispatch {
    // The order of declaration is the vtable order that compiled callers rely on, and ITestObject
    // continues it, so inserting or moving a method here shifts the slots of both interfaces. The
    // returned string belongs to the caller.
    STDMETHOD(get_Name)(BSTR* name) = 0;
    STDMETHOD(put_Name)(BSTR name) = 0;
    STDMETHOD(get_Visible)(VARIANT_BOOL* visible) = 0;
    STDMETHOD(put_Visible)(VARIANT_BOOL visible) = 0;
    // a + b
    STDMETHOD(Add)(LONG a, LONG b, LONG* sum) = 0;
    // first + separator + second; separator defaults to ", "
    STDMETHOD(Join)(BSTR first, BSTR second, BSTR separator, BSTR* joined) = 0;
    // factor * 2, plus offset when given (offset is an optional VARIANT)
    STDMETHOD(Scale)(double factor, VARIANT offset, double* result) = 0;
    // Exchanges two variables (by reference).
    STDMETHOD(Swap)(LONG* a, LONG* b) = 0;
    // Fills the thread's error information with message and fails with E_FAIL.
    STDMETHOD(Fail)(BSTR message) = 0;
    // Items(index), 1-based, DISPID_VALUE
    STDMETHOD(get_Item)(LONG index, VARIANT* item) = 0;
    STDMETHOD(get_Color)(TestColor* color) = 0;
    STDMETHOD(put_Color)(TestColor color) = 0;
    // The enumerator yields the same texts as Item, as variants, and the caller releases it.
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) = 0;
};
QZ_INTERFACE_ID(ITestObject1, IID_ITestObject1);

// Version 2 adds members at the end.
struct ITestObject : ITestObject1 {
    STDMETHOD(get_Partner)(ITestObject** partner) = 0;
    // Takes a reference to partner and releases the previous one. Null removes the partner.
    STDMETHOD(putref_Partner)(ITestObject* partner) = 0;
    // Fires OnChanged(value) to the advised sinks.
    STDMETHOD(FireChanged)(LONG value) = 0;
    // The partner's name, or "" without one.
    STDMETHOD(PartnerName)(BSTR* name) = 0;
    // The argument's type and text, e.g. "3:42".
    STDMETHOD(Describe)(VARIANT value, BSTR* text) = 0;
};
QZ_INTERFACE_ID(ITestObject, IID_ITestObject);

// The event interface (dispatch only).
struct _ITestObjectEvents : IDispatch {
};
QZ_INTERFACE_ID(_ITestObjectEvents, DIID__ITestObjectEvents);

// The get and put of one property share an id and are told apart by the invoke flags. Item and
// _NewEnum have no constant here because they use the standard DISPID_VALUE and DISPID_NEWENUM.
constexpr DISPID kDispName = 1;
constexpr DISPID kDispVisible = 2;
constexpr DISPID kDispAdd = 3;
constexpr DISPID kDispJoin = 4;
constexpr DISPID kDispScale = 5;
constexpr DISPID kDispSwap = 6;
constexpr DISPID kDispFail = 7;
constexpr DISPID kDispColor = 8;
// ITestObject inherits the members of ITestObject1, so its ids must not collide with 1 to 8 above.
constexpr DISPID kDispPartner = 20;
constexpr DISPID kDispFireChanged = 21;
constexpr DISPID kDispPartnerName = 22;
constexpr DISPID kDispDescribe = 23;
// The same number as kDispName, without conflict: it belongs to the event interface, and a DISPID
// has meaning only within one interface.
constexpr DISPID kDispOnChanged = 1;

QZ_INTERFACE_DESCRIPTION(ITestObject1)
{
    // Visible names VT_BOOL explicitly because VARIANT_BOOL is a plain short in C++, and its type
    // alone cannot be told from VT_I2. The default separator of Join and the optional offset of
    // Scale exist just in this description; a direct vtable call must pass both arguments itself.
    // _NewEnum is flagged as restricted, which keeps it out of reach of ordinary macro code.
    static const lw::InterfaceDesc& desc =
        lw::Describe<ITestObject1>("ITestObject1", lw::kDualHidden)
            .Help("ITestObject1 Interface")
            .Get<&ITestObject1::get_Name>(kDispName, "Name")
            .Put<&ITestObject1::put_Name>(kDispName, "Name")
            .Get<&ITestObject1::get_Visible>(kDispVisible, "Visible", {}, VT_BOOL)
            .Put<&ITestObject1::put_Visible>(kDispVisible, "Visible", {lw::Param("value").Type(VT_BOOL)})
            .Method<&ITestObject1::Add>(kDispAdd, "Add", {"a", "b"})
            .Method<&ITestObject1::Join>(kDispJoin, "Join",
                                         {"first", "second", lw::Param("separator").Default(", ")})
            .Method<&ITestObject1::Scale>(kDispScale, "Scale", {"factor", lw::Param("offset").Optional()})
            .Method<&ITestObject1::Swap>(kDispSwap, "Swap", {"a", "b"})
            .Method<&ITestObject1::Fail>(kDispFail, "Fail", {"message"})
            .Get<&ITestObject1::get_Item>(DISPID_VALUE, "Item", {"index"})
            .Get<&ITestObject1::get_Color>(kDispColor, "Color")
            .Put<&ITestObject1::put_Color>(kDispColor, "Color")
            .Get<&ITestObject1::get__NewEnum>(DISPID_NEWENUM, "_NewEnum", {}, VT_EMPTY, FUNCFLAG_FRESTRICTED);
    return desc;
}

QZ_INTERFACE_DESCRIPTION(ITestObject)
{
    // The second template argument names the base interface, so only the added members are listed.
    // Partner is assigned by reference (PutRef), as its value is an object and not a plain value.
    static const lw::InterfaceDesc& desc =
        lw::Describe<ITestObject, ITestObject1>("ITestObject")
            .Help("ITestObject Interface")
            .Get<&ITestObject::get_Partner>(kDispPartner, "Partner")
            .PutRef<&ITestObject::putref_Partner>(kDispPartner, "Partner")
            .Method<&ITestObject::FireChanged>(kDispFireChanged, "FireChanged", {"value"})
            .Method<&ITestObject::PartnerName>(kDispPartnerName, "PartnerName")
            .Method<&ITestObject::Describe>(kDispDescribe, "Describe", {"value"});
    return desc;
}

QZ_INTERFACE_DESCRIPTION(_ITestObjectEvents)
{
    // The member is declared by id, name and types, since _ITestObjectEvents has no C++ method
    // from which a signature could be taken.
    static const lw::InterfaceDesc& desc =
        lw::Describe<_ITestObjectEvents>("_ITestObjectEvents", lw::kDispatchOnly)
            .Declare(kDispOnChanged, "OnChanged", INVOKE_FUNC, VT_EMPTY, {lw::Param("value", VT_I4)});
    return desc;
}

const lw::TypeLibDesc& TestLibrary();

// CComSingleThreadModel counts references without interlocked operations, so an object has to stay
// on one thread. The GUID arguments of the bases must agree with those used in TestLibrary, which
// describes the same class, interfaces and library.
class CTestObject
    : public CComObjectRootEx<CComSingleThreadModel>,
      public IDispatchImpl<ITestObject, &IID_ITestObject, &LIBID_TestLib>,
      public ISupportErrorInfoImpl<&IID_ITestObject>,
      public IProvideClassInfo2Impl<&CLSID_TestObject, &DIID__ITestObjectEvents, &LIBID_TestLib>,
      public IConnectionPointContainerImpl<CTestObject>,
      public IConnectionPointImpl<CTestObject, &DIID__ITestObjectEvents>,
      public IExternalConnectionImpl<CTestObject>
{
  public:
    // The constructor and destructor move s_alive up and down by one, so a test can tell whether
    // its references really let the object go.
    CTestObject();
    ~CTestObject();

    // ITestObject, ITestObject1 and IDispatch lie on one inheritance chain; the ENTRY2 form names
    // the branch through which IDispatch is reached. The event interface is absent because the
    // object calls it and does not implement it.
    BEGIN_COM_MAP(CTestObject)
    COM_INTERFACE_ENTRY(ITestObject)
    COM_INTERFACE_ENTRY(ITestObject1)
    COM_INTERFACE_ENTRY2(IDispatch, ITestObject)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY(IExternalConnection)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CTestObject)
    CONNECTION_POINT_ENTRY(DIID__ITestObjectEvents)
    END_CONNECTION_POINT_MAP()

    STDMETHOD(get_Name)(BSTR* name) override;
    STDMETHOD(put_Name)(BSTR name) override;
    STDMETHOD(get_Visible)(VARIANT_BOOL* visible) override;
    STDMETHOD(put_Visible)(VARIANT_BOOL visible) override;
    STDMETHOD(Add)(LONG a, LONG b, LONG* sum) override;
    STDMETHOD(Join)(BSTR first, BSTR second, BSTR separator, BSTR* joined) override;
    STDMETHOD(Scale)(double factor, VARIANT offset, double* result) override;
    STDMETHOD(Swap)(LONG* a, LONG* b) override;
    STDMETHOD(Fail)(BSTR message) override;
    STDMETHOD(get_Item)(LONG index, VARIANT* item) override;
    STDMETHOD(get_Color)(TestColor* color) override;
    STDMETHOD(put_Color)(TestColor color) override;
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) override;
    STDMETHOD(get_Partner)(ITestObject** partner) override;
    STDMETHOD(putref_Partner)(ITestObject* partner) override;
    STDMETHOD(FireChanged)(LONG value) override;
    STDMETHOD(PartnerName)(BSTR* name) override;
    STDMETHOD(Describe)(VARIANT value, BSTR* text) override;

    // Objects of this class alive now.
    static int s_alive;
    // The items Item and _NewEnum give (1-based for Item).
    std::vector<std::u16string> m_items{u"one", u"two", u"three"};

  private:
    std::u16string m_name = u"test";
    // Holds just VARIANT_TRUE or VARIANT_FALSE, because put_Visible normalizes its input.
    VARIANT_BOOL m_visible = VARIANT_FALSE;
    TestColor m_color = tcRed;
    // An owned reference or null: putref_Partner replaces it and the destructor releases it.
    ITestObject* m_partner = nullptr;
};

// A new object through the class table (one reference for the caller).
ITestObject* NewTestObject();

// A sink of _ITestObjectEvents that records what it receives.
class TestSink final : public IDispatch
{
  public:
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override;
    STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
    // Lowers the count without deleting, so a sink must outlive the connections and variants that
    // point to it.
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetTypeInfoCount)(UINT* count) override;
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo** info) override;
    // Names are not resolved: a caller has to know the DISPID, as FireChanged does.
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    STDMETHOD(Invoke)
    (DISPID member, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
     EXCEPINFO* exception, UINT* argError) override;

    // The values in order of arrival. A value is added before onEvent runs, so the callback
    // already finds it here.
    std::vector<LONG> received;
    // Run inside Invoke, once, when set.
    std::function<void()> onEvent;
    // Starts at 1 for the variable that holds the sink. Tests read it directly: a variant that
    // holds the sink makes it 2, and it must be back at 1 once that variant is gone.
    ULONG m_refs = 1;
};
