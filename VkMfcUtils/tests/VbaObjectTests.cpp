// The scriptable object template: creation, the interface map, the one count, detaching, external
// connections, event proxies, the enumerator and dispatch through the type description. The one
// scriptable test class lives here; VbaErrorTests.cpp and SafeArrayTests.cpp reach it through the
// functions of namespace vbatest.

#include "ReferenceThreads.h"
#include "SafeArrayHelpers.h"
#include "VkRecorder.h"
#include "VkVbaError.h"
#include "VkVbaObject.h"

#include "com/combstr.h"
#include "com/objbase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// {7A3E5C10-2B6D-4F1E-8C21-5D0000000001}
inline constexpr IID IID_ITestSpot1 = {
    0x7A3E5C10, 0x2B6D, 0x4F1E, {0x8C, 0x21, 0x5D, 0x00, 0x00, 0x00, 0x00, 0x01}};
// {7A3E5C10-2B6D-4F1E-8C21-5D0000000002}
inline constexpr IID IID_ITestSpot = {
    0x7A3E5C10, 0x2B6D, 0x4F1E, {0x8C, 0x21, 0x5D, 0x00, 0x00, 0x00, 0x00, 0x02}};
// {7A3E5C10-2B6D-4F1E-8C21-5D0000000003}
inline constexpr IID DIID__ITestSpotEvents = {
    0x7A3E5C10, 0x2B6D, 0x4F1E, {0x8C, 0x21, 0x5D, 0x00, 0x00, 0x00, 0x00, 0x03}};
// {7A3E5C10-2B6D-4F1E-8C21-5D0000000004}
inline constexpr CLSID CLSID_TestSpot = {
    0x7A3E5C10, 0x2B6D, 0x4F1E, {0x8C, 0x21, 0x5D, 0x00, 0x00, 0x00, 0x00, 0x04}};
// {7A3E5C10-2B6D-4F1E-8C21-5D0000000005}
inline constexpr GUID LIBID_TestSpotLib = {
    0x7A3E5C10, 0x2B6D, 0x4F1E, {0x8C, 0x21, 0x5D, 0x00, 0x00, 0x00, 0x00, 0x05}};

// The first version.
struct ITestSpot1 : IDispatch {
    // The order of these members is the order in the table of functions, so clients of the first
    // version depend on it staying as it is.
    STDMETHOD(get_Name)(BSTR* name) = 0;
    // An empty name is refused (E_INVALIDARG with a message); "?" reports a message without a code.
    STDMETHOD(put_Name)(BSTR name) = 0;
    // The default property: VT_ARRAY | VT_I4 {10, 20, 30}, lower bound 1.
    STDMETHOD(get_Corners)(VARIANT* corners) = 0;
    // Fires Moved(dx).
    STDMETHOD(Move)(LONG dx) = 0;
};
QZ_INTERFACE_ID(ITestSpot1, IID_ITestSpot1);

// The newest version adds its members at the end.
struct ITestSpot : ITestSpot1 {
    // Throws kind (0 nothing, 1 a framework exception, 2 a standard exception, 3 an int) inside a
    // body caught in style (0 error-ID report, 1 exception box, 2 exception report).
    STDMETHOD(Fail)(LONG style, LONG kind) = 0;
    // An enumerator over (this spot, nothing, this spot).
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) = 0;
};
QZ_INTERFACE_ID(ITestSpot, IID_ITestSpot);

// It has no members of its own: events arrive through IDispatch::Invoke, told apart by their
// DISPID.
struct _ITestSpotEvents : IDispatch {
};
QZ_INTERFACE_ID(_ITestSpotEvents, DIID__ITestSpotEvents);

// These numbers are unique per interface only. kDispMoved is also 1 but belongs to the event
// interface, so it does not collide with kDispName.
constexpr DISPID kDispName = 1;
constexpr DISPID kDispMove = 2;
constexpr DISPID kDispFail = 10;
constexpr DISPID kDispMoved = 1;

// Ties each member function to a DISPID and a name. Getter and setter of Name share one number and
// differ by invoke kind, while DISPID_VALUE is what makes Corners the default property. The static
// reference means the description is built once, on first use.
QZ_INTERFACE_DESCRIPTION(ITestSpot1)
{
    static const lw::InterfaceDesc& desc = lw::Describe<ITestSpot1>("ITestSpot1", lw::kDualHidden)
                                               .Help("ITestSpot1 Interface")
                                               .Get<&ITestSpot1::get_Name>(kDispName, "Name")
                                               .Put<&ITestSpot1::put_Name>(kDispName, "Name")
                                               .Get<&ITestSpot1::get_Corners>(DISPID_VALUE, "Corners")
                                               .Method<&ITestSpot1::Move>(kDispMove, "Move", {"dx"});
    return desc;
}

// Names ITestSpot1 as its base and lists just the added members, so the older ones are reached
// through the base description. DISPID_NEWENUM is the number script engines ask for when they run
// a For Each loop, and the restricted flag keeps the member out of reach of ordinary macro code.
QZ_INTERFACE_DESCRIPTION(ITestSpot)
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<ITestSpot, ITestSpot1>("ITestSpot")
            .Help("ITestSpot Interface")
            .Method<&ITestSpot::Fail>(kDispFail, "Fail", {"style", "kind"})
            .Get<&ITestSpot::get__NewEnum>(DISPID_NEWENUM, "_NewEnum", {}, VT_EMPTY, FUNCFLAG_FRESTRICTED);
    return desc;
}

// Declares the event by its signature alone, since the interface has no function that Get, Put or
// Method could bind to.
QZ_INTERFACE_DESCRIPTION(_ITestSpotEvents)
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<_ITestSpotEvents>("_ITestSpotEvents", lw::kDispatchOnly)
            .Declare(kDispMoved, "Moved", INVOKE_FUNC, VT_EMPTY, {lw::Param("dx", VT_I4)});
    return desc;
}

namespace
{

// Gathers the three interfaces and the class under the library identifier that CTestSpot names in
// its base classes. The class offers ITestSpot as default and _ITestSpotEvents as the source of
// its events.
const lw::TypeLibDesc& TestSpotLibrary()
{
    static const lw::CoClassDesc& spot = lw::DescribeClass("TestSpot", CLSID_TestSpot)
                                             .Help("TestSpot Class")
                                             .Default(lw::DescriptionOf<ITestSpot>())
                                             .Implements(lw::DescriptionOf<ITestSpot1>())
                                             .Source(lw::DescriptionOf<_ITestSpotEvents>());
    static const lw::TypeLibDesc& lib = lw::DescribeLibrary("TestSpotLib", LIBID_TestSpotLib)
                                            .Add(lw::DescriptionOf<ITestSpot1>())
                                            .Add(lw::DescriptionOf<ITestSpot>())
                                            .Add(lw::DescriptionOf<_ITestSpotEvents>())
                                            .Add(spot);
    return lib;
}
// Constructed during static initialisation, which also forces the descriptions above to be built.
const lw::AutoTypeLibrary g_testSpotLibrary(TestSpotLibrary());

// What a scriptable object stands for.
struct SpotOwner {
    std::string name = "spot";
};

// A framework exception with a message longer than the exception texts keep.
class CTestException : public CException
{
  public:
    // Construction and destruction are counted so that a test can tell whether a catch block
    // deleted the exception.
    CTestException() { ++s_live; }
    ~CTestException() override { --s_live; }
    BOOL GetErrorMessage(LPTSTR text, UINT maxText, UINT* helpContext) override
    {
        if (helpContext)
            *helpContext = 0;
        return CopyMessage(Message(), text, maxText);
    }
    // 300 characters, so that the cut to 255 in the exception texts can be seen.
    static CString Message() { return CString('m', 300); }
    static inline int s_live = 0;
};

// The framework exception is thrown as a pointer, MFC style, which leaves its deletion to whoever
// catches it. The other two are thrown by value. Kind 0 or an unlisted number returns normally.
void Throw(LONG kind)
{
    if (kind == 1)
        throw new CTestException();
    if (kind == 2)
        throw std::runtime_error("standard");
    if (kind == 3)
        throw 42;
}

// Gives the object its event functions. Both walk the same array of sinks and return how many were
// called, whatever the sinks answered: a sink returning E_FAIL still counts. Fire_Moved leaves the
// packing of arguments to FireDispatch, while Fire_MovedDirect builds the call itself inside
// FireEach.
template <class T>

class CProxy_ITestSpotEvents : public IVkConnectionPointImpl<T, &DIID__ITestSpotEvents>
{
  public:
    int Fire_Moved(LONG dx) { return this->FireDispatch(kDispMoved, dx); }
    // The same event called through the sinks' table of functions.
    int Fire_MovedDirect(LONG dx)
    {
        // The word template is needed because the base class depends on T; without it the compiler
        // would read the angle bracket as a comparison.
        return this->template FireEach<_ITestSpotEvents>([&](_ITestSpotEvents* sink) {
            CComVariant arg(dx);
            DISPPARAMS params{&arg, nullptr, 1, 0};
            sink->Invoke(kDispMoved, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                         nullptr, nullptr);
        });
    }
};

// The one scriptable class of these tests. IDispatchImpl answers calls by name from the type
// description, the connection point bases keep the sinks, and CVkVbaObject wraps the whole to make
// it creatable. Data lives in a SpotOwner that the object merely points to. Each member first
// checks its out pointer, if it has one, then that the owner is still attached, and only then does
// its work inside a body that turns exceptions into a result code.
class CTestSpot : public CComObjectRootEx<CComSingleThreadModel>,
                  public lw::VkCoClass<&CLSID_TestSpot>,
                  public IProvideClassInfo2Impl<&CLSID_TestSpot, nullptr, &LIBID_TestSpotLib>,
                  public ISupportErrorInfoImpl<&IID_ITestSpot>,
                  public IDispatchImpl<ITestSpot, &IID_ITestSpot, &LIBID_TestSpotLib>,
                  public IVkConnectionPointContainerImpl<CTestSpot>,
                  public CProxy_ITestSpotEvents<CTestSpot>
{
  public:
    // As in ATL, the first entry also supplies the IUnknown identity, and the tests compare that
    // identity with the ITestSpot pointer. IExternalConnection is not listed, yet the finished
    // object answers for it.
    BEGIN_COM_MAP(CTestSpot)
    COM_INTERFACE_ENTRY(ITestSpot)
    COM_INTERFACE_ENTRY(ITestSpot1)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_VK_CONNECTION_POINT_MAP(CTestSpot)
    VK_CONNECTION_POINT_ENTRY(DIID__ITestSpotEvents)
    END_VK_CONNECTION_POINT_MAP()

    CTestSpot() { ++s_live; }
    ~CTestSpot() { --s_live; }
    // The result comes from a static so that a test can make creation fail; the fixture's TearDown
    // sets it back to S_OK.
    HRESULT FinalConstruct() { return s_finalConstructResult; }
    // Stores a borrowed pointer and keeps no hold on the owner. Passing null detaches the object,
    // which has to happen before an owner dies while scripts may still hold references.
    HRESULT Attach(SpotOwner* owner)
    {
        m_pOwner = owner;
        return S_OK;
    }

    STDMETHOD(get_Name)(BSTR* name) override
    {
        // The pointer check comes first, so a null pointer gives E_POINTER even on a detached
        // object.
        VK_CHECK_POINTER(name);
        VK_CHECK_ATTACHED(m_pOwner);
        VK_TRY
        {
            *name = lw::SysAllocStringUtf8(m_pOwner->name.c_str());
        }
        VK_CATCH_ERROR_ID(CTestSpot, get_Name)
        return S_OK;
    }
    STDMETHOD(put_Name)(BSTR name) override
    {
        VK_CHECK_ATTACHED(m_pOwner);
        // SysStringLen is 0 for a null BSTR as well, so null and empty names are refused alike.
        if (SysStringLen(name) == 0)
            return Error("A spot needs a name.", GUID_NULL, E_INVALIDARG);
        // No code is passed here, so the caller gets DISP_E_EXCEPTION.
        if (CComBSTR(name) == u"?")
            return Error(u"Which name?");
        VK_TRY
        {
            m_pOwner->name = CComBSTR(name).ToUtf8();
        }
        VK_CATCH_ERROR_ID(CTestSpot, put_Name)
        return S_OK;
    }
    STDMETHOD(get_Corners)(VARIANT* corners) override
    {
        VK_CHECK_POINTER(corners);
        VK_CHECK_ATTACHED(m_pOwner);
        // Three elements with lower bound 1, so scripts index the corners from 1 to 3.
        SAFEARRAYBOUND bound{3, 1};
        HRESULT hr = CreateVariantSafeArray(corners, VT_I4, 1, &bound);
        if (FAILED(hr))
            return Error("failure to allocate array", GUID_NULL, E_FAIL);
        CSafeArrayData data;
        hr = data.AttachLongs(corners);
        if (FAILED(hr))
            return hr;
        // The raw data is indexed from 0 whatever the lower bound: i = 0, 1, 2 stores 10, 20, 30.
        for (int i = 0; i < 3; ++i)
            data.Longs()[i] = 10 * (i + 1);
        return S_OK;
    }
    STDMETHOD(Move)(LONG dx) override
    {
        VK_CHECK_ATTACHED(m_pOwner);
        // The number of sinks called is dropped: neither an absent nor a failing listener makes
        // the move fail.
        Fire_Moved(dx);
        return S_OK;
    }
    STDMETHOD(Fail)(LONG style, LONG kind) override
    {
        VK_CHECK_ATTACHED(m_pOwner);
        // Each case ends in a different catch macro, which returns E_FAIL from the function itself
        // when something was thrown. The break is reached only when nothing was, and then the S_OK
        // at the end is returned. The default takes style 2 and any number not listed.
        switch (style) {
        case 0:
            VK_TRY
            {
                Throw(kind);
            }
            VK_CATCH_ERROR_ID(CTestSpot, Fail)
            break;
        case 1:
            VK_TRY
            {
                Throw(kind);
            }
            VK_CATCH_EXCEPTION_BOX()
            break;
        default:
            VK_TRY
            {
                Throw(kind);
            }
            VK_CATCH_EXCEPTION_REPORT()
            break;
        }
        return S_OK;
    }
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) override
    {
        VK_CHECK_POINTER(enumerator);
        VK_CHECK_ATTACHED(m_pOwner);
        // The middle item is null on purpose: the enumerator has to pass on an empty object as an
        // item, not skip it or stop there.
        IDispatch* self = static_cast<ITestSpot*>(this);
        IDispatch* items[] = {self, nullptr, self};
        VK_TRY
        {
            if (FAILED(lw::VkNewEnumOfObjects(items, 3, enumerator)))
                return E_FAIL;
        }
        VK_CATCH_ERROR_ID(CTestSpot, get__NewEnum)
        return S_OK;
    }

    // Null means detached, the state in which every object starts.
    SpotOwner* m_pOwner = nullptr;
    // Counts objects of this class across all tests, so tests compare it with a value taken at
    // their start.
    static inline int s_live = 0;
    static inline HRESULT s_finalConstructResult = S_OK;
};

// Makes the class known to CoCreateInstance without a registration. A ProgID is a separate matter,
// which VbaErrorTests.cpp registers when it needs one.
VK_OBJECT_ENTRY_AUTO(CLSID_TestSpot, CTestSpot, nullptr, nullptr);

using CSpotObject = CVkVbaObject<CTestSpot>;

// Shared by the spots of NewBoundSpot and alive for the whole run, so a changed name is still
// there in the next test.
SpotOwner g_sharedOwner;

} // namespace

namespace vbatest
{

// CreateInstance returns an object with count zero, so the AddRef here creates the single
// reference that passes to the caller. A failed creation gives null.
IDispatch* NewBoundSpot()
{
    CSpotObject* spot = CSpotObject::CreateInstance();
    if (!spot)
        return nullptr;
    spot->AddRef();
    spot->Attach(&g_sharedOwner);
    return static_cast<ITestSpot*>(spot);
}

// Same ownership as NewBoundSpot, but without an owner: past the pointer checks, its members
// answer RPC_E_DISCONNECTED.
IDispatch* NewDetachedSpot()
{
    CSpotObject* spot = CSpotObject::CreateInstance();
    if (!spot)
        return nullptr;
    spot->AddRef();
    return static_cast<ITestSpot*>(spot);
}

const CLSID& SpotClsid()
{
    return CLSID_TestSpot;
}
const char* SpotSourceFile()
{
    // Expands to this file's name, which is what the exception texts contain, since the catch
    // macros in CTestSpot::Fail expand here too.
    return __FILE__;
}
const char* SpotTimestamp()
{
    // The modification time of this source file; the caller could not use the macro itself, as it
    // would get the time of its own file.
    return __TIMESTAMP__;
}
int LiveTestExceptions()
{
    return CTestException::s_live;
}
std::string TestExceptionMessage()
{
    return static_cast<LPCSTR>(CTestException::Message());
}

} // namespace vbatest

namespace
{

// Raises and lowers the count and returns what Release reports. The result is exact only while no
// other thread touches the object.
ULONG RefCount(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// An event sink on the stack: it counts its references and records each event.
class TestSink : public _ITestSpotEvents
{
  public:
    // Answers for three interfaces with the same pointer and adds a reference for each answer, as
    // the caller will release it.
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID__ITestSpotEvents) {
            *object = static_cast<_ITestSpotEvents*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
    // Only counts and never deletes, because the sink lives on the stack. References left over or
    // released too often therefore show up in m_refs.
    STDMETHOD_(ULONG, Release)() override { return --m_refs; }
    STDMETHOD(GetTypeInfoCount)(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Checks that an event arrives as a plain method call with one integer, whichever Fire
    // function sent it. The value and the reference count are recorded before onEvent runs, so a
    // callback that changes the connections cannot disturb the record.
    STDMETHOD(Invoke)
    (DISPID member, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
     UINT*) override
    {
        EXPECT_EQ(member, kDispMoved);
        EXPECT_EQ(iid, IID_NULL);
        EXPECT_EQ(lcid, LOCALE_USER_DEFAULT);
        EXPECT_EQ(flags, DISPATCH_METHOD);
        EXPECT_EQ(params->cArgs, 1u);
        EXPECT_EQ(params->rgvarg[0].vt, VT_I4);
        received.push_back(params->rgvarg[0].lVal);
        refsDuringCall.push_back(m_refs);
        if (onEvent)
            onEvent();
        return E_FAIL; // a failing sink stops nothing
    }

    // Starts at 1 for the test itself, so a value of 1 at the end means that all connections gave
    // their references back.
    ULONG m_refs = 1;
    std::vector<LONG> received;
    std::vector<ULONG> refsDuringCall;
    // Lets a test act in the middle of an event, for example advise or unadvise from inside the
    // call.
    std::function<void()> onEvent;
};

// An object without the event interface.
class PlainUnknown : public IUnknown
{
  public:
    // Knows IUnknown alone. It serves as a sink that must be refused and as an outer object for
    // the aggregation attempt.
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        *object = iid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr;
        if (*object)
            AddRef();
        return *object ? S_OK : E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
    STDMETHOD_(ULONG, Release)() override { return --m_refs; }
    ULONG m_refs = 1;
};

// Base of the object tests. It remembers how many spots exist at the start and insists on the same
// number at the end, so a leaked or doubly destroyed object fails the test that caused it.
class VbaObjectTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        liveBefore = CTestSpot::s_live;
        SetErrorInfo(0, nullptr);
    }
    void TearDown() override
    {
        // Checked before CoUninitialize; a derived fixture has to release its own references
        // before it calls this TearDown.
        EXPECT_EQ(CTestSpot::s_live, liveBefore);
        // Reset here so that a test which forced creation to fail does not spoil the next one.
        CTestSpot::s_finalConstructResult = S_OK;
        CoUninitialize();
    }

    // A new spot bound to owner, with one reference held by the caller.
    CSpotObject* NewSpot()
    {
        CSpotObject* spot = CSpotObject::CreateInstance();
        EXPECT_NE(spot, nullptr);
        if (spot) {
            spot->AddRef();
            spot->Attach(&owner);
        }
        return spot;
    }

    int liveBefore = 0;
    // Spots only borrow this, so a test must release or detach its spots before the fixture goes.
    SpotOwner owner;
};

TEST_F(VbaObjectTest, CreateInstanceGivesADetachedObjectWithCountZero)
{
    HRESULT hr = E_UNEXPECTED;
    CSpotObject* spot = CSpotObject::CreateInstance(&hr);
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(hr, S_OK);
    // The new object belongs to nobody yet: the first AddRef gives 1, and the matching Release
    // destroys it.
    EXPECT_EQ(spot->m_dwRef, 0);
    EXPECT_EQ(spot->m_pOwner, nullptr);
    EXPECT_EQ(CTestSpot::s_live, liveBefore + 1);
    EXPECT_EQ(spot->AddRef(), 1u);
    EXPECT_EQ(spot->Attach(&owner), S_OK);
    EXPECT_EQ(spot->Attach(nullptr), S_OK);
    EXPECT_EQ(spot->Release(), 0u);
    EXPECT_EQ(CTestSpot::s_live, liveBefore);

    // When FinalConstruct fails, the caller gets null and the error code, and the unfinished
    // object is already gone, as the live count shows. The result pointer is optional.
    CTestSpot::s_finalConstructResult = E_ACCESSDENIED;
    hr = S_OK;
    EXPECT_EQ(CSpotObject::CreateInstance(&hr), nullptr);
    EXPECT_EQ(hr, E_ACCESSDENIED);
    EXPECT_EQ(CSpotObject::CreateInstance(), nullptr);
    EXPECT_EQ(CTestSpot::s_live, liveBefore);
}

TEST_F(VbaObjectTest, ThreadsSharingReferencesDestroyTheObjectOnce)
{
    CSpotObject* spot = NewSpot();
    ASSERT_NE(spot, nullptr);
    spot->Attach(nullptr);
    constexpr int kThreads = 8;
    // NewSpot holds one reference and the loop adds seven, which makes one for each of the eight
    // threads.
    for (int i = 1; i < kThreads; ++i)
        spot->AddRef();
    EXPECT_EQ(CTestSpot::s_live, liveBefore + 1);
    lw::test::ShareAndDropReferences(static_cast<ITestSpot*>(spot), kThreads, 20000);
    // A drop of exactly one means a single destruction. This holds although CTestSpot names the
    // single-threaded model, so the count has to stand up to releases from several threads at
    // once.
    EXPECT_EQ(CTestSpot::s_live, liveBefore); // TearDown sees a second destruction too
}

TEST_F(VbaObjectTest, QueryInterfaceFollowsTheMapThenExternalConnection)
{
    CSpotObject* spot = NewSpot();
    ITestSpot* main = spot;
    IUnknown* unknown = nullptr;
    ASSERT_EQ(spot->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // COM identity: asking any interface for IUnknown must give this same pointer, because clients
    // compare it to see whether they hold one object.
    EXPECT_EQ(unknown, static_cast<IUnknown*>(main));
    ITestSpot* dual = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_ITestSpot, reinterpret_cast<void**>(&dual)), S_OK);
    EXPECT_EQ(static_cast<IUnknown*>(dual), unknown);
    // Three references: the one from NewSpot, unknown and dual.
    EXPECT_EQ(RefCount(main), 3u);
    dual->Release();
    unknown->Release();

    for (const IID* iid :
         {&IID_ITestSpot1, &IID_IDispatch, &IID_ISupportErrorInfo, &IID_IProvideClassInfo,
          &IID_IProvideClassInfo2, &IID_IConnectionPointContainer, &IID_IExternalConnection}) {
        IUnknown* answer = nullptr;
        EXPECT_EQ(main->QueryInterface(*iid, reinterpret_cast<void**>(&answer)), S_OK)
            << lw::GuidToString(*iid);
        ASSERT_NE(answer, nullptr);
        // One from NewSpot and one from answer. An interface with a count of its own would leave
        // this at 1.
        EXPECT_EQ(RefCount(main), 2u);
        // Every interface shares the one count and gives the same identity.
        IUnknown* identity = nullptr;
        answer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        EXPECT_EQ(identity, static_cast<IUnknown*>(main));
        identity->Release();
        answer->Release();
    }
    // This one is added by the wrapping template and not by the interface map, so the pointer is
    // compared with the wrapper itself.
    IExternalConnection* connection = nullptr;
    main->QueryInterface(IID_IExternalConnection, reinterpret_cast<void**>(&connection));
    EXPECT_EQ(connection, static_cast<IExternalConnection*>(spot));
    connection->Release();

    // Starts non-null, so the check below proves that a refused request clears the pointer.
    void* none = main;
    EXPECT_EQ(main->QueryInterface(IID_IEnumVARIANT, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(main->QueryInterface(IID_ITestSpot, nullptr), E_POINTER);
    EXPECT_EQ(main->Release(), 0u);
}

TEST_F(VbaObjectTest, TheClassFactoryRefusesAggregationAndMakesDetachedObjects)
{
    PlainUnknown outer;
    // Just a non-null marker that is never called through; the refused creation must replace it
    // with null.
    ITestSpot* spot = reinterpret_cast<ITestSpot*>(&outer);
    EXPECT_EQ(CoCreateInstance(CLSID_TestSpot, &outer, CLSCTX_INPROC_SERVER, IID_ITestSpot,
                               reinterpret_cast<void**>(&spot)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(spot, nullptr);

    ASSERT_EQ(CoCreateInstance(CLSID_TestSpot, nullptr, CLSCTX_INPROC_SERVER, IID_ITestSpot,
                               reinterpret_cast<void**>(&spot)),
              S_OK);
    // The factory's temporary references are gone and the caller holds the only one.
    EXPECT_EQ(RefCount(spot), 1u);
    CComBSTR name;
    // The factory knows no owner, so an object created this way exists but refuses its members.
    EXPECT_EQ(spot->get_Name(&name), RPC_E_DISCONNECTED);
    EXPECT_EQ(spot->Release(), 0u);

    void* object = &outer;
    EXPECT_EQ(CoCreateInstance(CLSID_TestSpot, nullptr, CLSCTX_INPROC_SERVER, IID_IEnumVARIANT, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // The code of a failing FinalConstruct reaches the caller of CoCreateInstance unchanged.
    CTestSpot::s_finalConstructResult = E_ACCESSDENIED;
    EXPECT_EQ(CoCreateInstance(CLSID_TestSpot, nullptr, CLSCTX_INPROC_SERVER, IID_ITestSpot, &object),
              E_ACCESSDENIED);
    // None of the refused requests above may leave an object behind.
    EXPECT_EQ(CTestSpot::s_live, liveBefore);
}

TEST_F(VbaObjectTest, ADetachedObjectAnswersDisconnectedAndTouchesNothing)
{
    CSpotObject* spot = NewSpot();
    ITestSpot* script = spot;
    script->AddRef(); // a script keeps the object
    // Detaching comes before the owner's release: the script's reference keeps the object alive,
    // and it must no longer reach the owner's data.
    spot->Attach(nullptr);
    spot->Release(); // the owner goes

    // Plants an error from earlier in the thread. The disconnected answers below must not replace
    // or clear it, which is checked by comparing pointers at the end.
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetDescription(const_cast<LPOLESTR>(u"earlier"));
    IErrorInfo* earlier = nullptr;
    create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&earlier));
    SetErrorInfo(0, earlier);

    CComBSTR name;
    VARIANT corners;
    VariantInit(&corners);
    IUnknown* enumerator = nullptr;
    EXPECT_EQ(script->get_Name(&name), RPC_E_DISCONNECTED);
    EXPECT_EQ(name.m_str, nullptr);
    EXPECT_EQ(script->put_Name(CComBSTR("x")), RPC_E_DISCONNECTED);
    EXPECT_EQ(script->get_Corners(&corners), RPC_E_DISCONNECTED);
    EXPECT_EQ(corners.vt, VT_EMPTY);
    EXPECT_EQ(script->Move(1), RPC_E_DISCONNECTED);
    // Kind 1 would throw inside the body; the binding check returns before it gets there.
    EXPECT_EQ(script->Fail(0, 1), RPC_E_DISCONNECTED);
    EXPECT_EQ(script->get__NewEnum(&enumerator), RPC_E_DISCONNECTED);
    EXPECT_EQ(CTestException::s_live, 0);
    // The out pointer is checked first.
    EXPECT_EQ(script->get_Name(nullptr), E_POINTER);
    EXPECT_EQ(script->get__NewEnum(nullptr), E_POINTER);

    IErrorInfo* after = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &after), S_OK);
    EXPECT_EQ(after, earlier);
    // GetErrorInfo passed the thread's reference to the test, so it is released along with the two
    // the test made itself.
    after->Release();
    earlier->Release();
    create->Release();

    EXPECT_EQ(CTestSpot::s_live, liveBefore + 1);
    EXPECT_EQ(script->Release(), 0u);
    EXPECT_EQ(CTestSpot::s_live, liveBefore);
}

// Swaps the main window and the two functions that query it and post to it for recording ones, and
// sets the shared lock count to zero. Everything is put back before the base TearDown.
class ExternalConnectionTest : public VbaObjectTest
{
  protected:
    void SetUp() override
    {
        VbaObjectTest::SetUp();
        oldWindow = g_hMainWnd;
        // A made-up handle that no window function receives; the hooks below just compare or
        // record it.
        g_hMainWnd = reinterpret_cast<HWND>(0x5150);
        oldHooks = lw::SetMainWindowHooks(&IsVisible, &Post);
        visible = FALSE;
        posted.clear();
        // The count belongs to the whole library and not to an object, so each test has to start
        // it from zero.
        VkVbaLib::g_iExternalLockCount = 0;
    }
    void TearDown() override
    {
        lw::SetMainWindowHooks(oldHooks.isVisible, oldHooks.post);
        g_hMainWnd = oldWindow;
        VkVbaLib::g_iExternalLockCount = 0;
        VbaObjectTest::TearDown();
    }

    static BOOL IsVisible(HWND window)
    {
        EXPECT_EQ(window, g_hMainWnd);
        return visible;
    }
    static BOOL Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        posted.push_back({window, message, wParam, lParam});
        return TRUE;
    }

    // Static, as the hooks are plain functions without access to a fixture object.
    static inline BOOL visible = FALSE;
    struct Posted {
        HWND hwnd;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    static inline std::vector<Posted> posted;
    HWND oldWindow = nullptr;
    lw::MainWindowHooks oldHooks;
};

TEST_F(ExternalConnectionTest, TheLastReleaseClosesAHiddenMainWindow)
{
    CSpotObject* spot = NewSpot();
    IUnknown* enumerator = nullptr;
    ASSERT_EQ(spot->get__NewEnum(&enumerator), S_OK);
    // One connection comes from the spot and one from its enumerator, to show that both feed the
    // same count.
    CComQIPtr<IExternalConnection> first(static_cast<ITestSpot*>(spot));
    CComQIPtr<IExternalConnection> second(enumerator);
    ASSERT_TRUE(first && second);

    EXPECT_EQ(first->AddConnection(EXTCONN_STRONG, 0), 1u);
    // Weak connections count like strong ones, so the total goes from 1 to 2.
    EXPECT_EQ(second->AddConnection(EXTCONN_WEAK, 0), 2u);
    EXPECT_EQ(VkVbaLib::g_iExternalLockCount, 2);
    EXPECT_EQ(first->ReleaseConnection(EXTCONN_STRONG, 0, TRUE), 1u);
    EXPECT_TRUE(posted.empty());
    // The count falls from 2 to 0 over two releases, and the post comes with the second. The kind
    // of connection does not have to match the one added, and FALSE for the last argument does not
    // prevent the closing.
    EXPECT_EQ(second->ReleaseConnection(EXTCONN_STRONG, 0, FALSE), 0u);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].hwnd, g_hMainWnd);
    EXPECT_EQ(posted[0].message, 0x0010u); // WM_CLOSE
    EXPECT_EQ(posted[0].wParam, 0u);
    EXPECT_EQ(posted[0].lParam, 0);

    // A visible main window, no main window or no hooks: nothing is posted; missing hooks are reported.
    posted.clear();
    // Each of the following pairs takes the count from 0 to 1 and back, so each reaches the point
    // of closing and stops at a different condition.
    visible = TRUE;
    first->AddConnection(EXTCONN_STRONG, 0);
    first->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
    visible = FALSE;
    HWND window = g_hMainWnd;
    g_hMainWnd = nullptr;
    first->AddConnection(EXTCONN_STRONG, 0);
    first->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
    g_hMainWnd = window;
    // Taken beforehand because the number of reports runs on across tests; only the increase by
    // one matters.
    const unsigned reports = lw::MissingHookReports("MainWindowHooks");
    lw::SetMainWindowHooks(nullptr, nullptr);
    first->AddConnection(EXTCONN_STRONG, 0);
    first->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
    EXPECT_EQ(lw::MissingHookReports("MainWindowHooks"), reports + 1);
    const std::vector<std::string> missing = lw::MissingHooks();
    EXPECT_NE(std::find(missing.begin(), missing.end(), "MainWindowHooks"), missing.end());
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(VkVbaLib::g_iExternalLockCount, 0);

    first.Release();
    second.Release();
    enumerator->Release();
    spot->Release();
}

// Gives every event test a bound spot and its connection point. The point shares the spot's count,
// so it holds the spot alive as well.
class EventTest : public VbaObjectTest
{
  protected:
    void SetUp() override
    {
        VbaObjectTest::SetUp();
        spot = NewSpot();
        CComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(static_cast<ITestSpot*>(spot)->QueryInterface(IID_IConnectionPointContainer,
                                                                reinterpret_cast<void**>(&container)),
                  S_OK);
        ASSERT_EQ(container->FindConnectionPoint(DIID__ITestSpotEvents, &point), S_OK);
    }
    void TearDown() override
    {
        // The point goes first, so that releasing the spot drops the last reference and the base
        // TearDown finds no object left.
        point.Release();
        // Null when a test has already destroyed the spot to watch what happens to its sinks.
        if (spot)
            spot->Release();
        VbaObjectTest::TearDown();
    }

    // Gives the pointer in the form in which the array and the cookies hold it, so tests can
    // compare slots directly.
    IUnknown* Events(TestSink& sink) { return static_cast<_ITestSpotEvents*>(&sink); }

    CSpotObject* spot = nullptr;
    CComPtr<IConnectionPoint> point;
};

TEST_F(EventTest, TheContainerFindsItsPointAndThePointSharesTheObjectCount)
{
    CComQIPtr<IConnectionPointContainer> container(static_cast<ITestSpot*>(spot));
    CComPtr<IConnectionPoint> other;
    // Known to the object but not a source of events, so the container has no point for it.
    EXPECT_EQ(container->FindConnectionPoint(IID_ITestSpot, &other), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(other.p, nullptr);
    EXPECT_EQ(container->FindConnectionPoint(DIID__ITestSpotEvents, nullptr), E_POINTER);

    CComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
    IConnectionPoint* listed[2] = {};
    ULONG fetched = 0;
    // Two are asked for and one exists: S_FALSE reports the shortfall, and fetched tells how many
    // entries are valid.
    EXPECT_EQ(points->Next(2, listed, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(listed[0], point.p);
    listed[0]->Release();
    points.Release();

    // The point answers only IConnectionPoint and IUnknown, both itself; its count is the object's.
    ULONG before = RefCount(static_cast<ITestSpot*>(spot));
    IUnknown* unknown = nullptr;
    ASSERT_EQ(point->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown, static_cast<IUnknown*>(point.p));
    EXPECT_EQ(RefCount(static_cast<ITestSpot*>(spot)), before + 1);
    unknown->Release();
    void* none = nullptr;
    EXPECT_EQ(point->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
    // The point does not lead to the object's interfaces through QueryInterface;
    // GetConnectionPointContainer below is the way back.
    EXPECT_EQ(point->QueryInterface(IID_IConnectionPointContainer, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    IID iid = IID_NULL;
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, DIID__ITestSpotEvents);
    CComPtr<IConnectionPointContainer> back;
    EXPECT_EQ(point->GetConnectionPointContainer(&back), S_OK);
    EXPECT_EQ(back.p, container.p);
}

TEST_F(EventTest, TheSameSinkTwiceHasTwoSlotsAndOneCookie)
{
    TestSink sink;
    DWORD first = 0, second = 0;
    ASSERT_EQ(point->Advise(Events(sink), &first), S_OK);
    ASSERT_EQ(point->Advise(Events(sink), &second), S_OK);
    EXPECT_NE(first, 0u);
    // The cookie follows from the sink and not from the slot, so connecting twice gives the same
    // number.
    EXPECT_EQ(first, second);
    // The sink's own reference plus one for each of its two slots.
    EXPECT_EQ(sink.m_refs, 3u);
    // GetSize counts slots and not sinks: the second connection makes the array grow to four, of
    // which two are empty.
    EXPECT_EQ(spot->m_vec.GetSize(), 4);
    EXPECT_EQ(spot->m_vec.GetAt(0), Events(sink));
    EXPECT_EQ(spot->m_vec.GetAt(1), Events(sink));

    EXPECT_EQ(static_cast<ITestSpot*>(spot)->Move(5), S_OK);
    EXPECT_EQ(sink.received, (std::vector<LONG>{5, 5}));
    EXPECT_EQ(sink.refsDuringCall, (std::vector<ULONG>{4, 4})); // a reference is held around each call

    // One call frees one slot, the first that matches; the same cookie still stands for the second
    // slot.
    ASSERT_EQ(point->Unadvise(first), S_OK);
    EXPECT_EQ(sink.m_refs, 2u);
    EXPECT_EQ(spot->m_vec.GetAt(0), nullptr);
    EXPECT_EQ(spot->m_vec.GetAt(1), Events(sink));
    spot->Fire_Moved(6);
    EXPECT_EQ(sink.received, (std::vector<LONG>{5, 5, 6}));

    ASSERT_EQ(point->Unadvise(first), S_OK);
    EXPECT_EQ(sink.m_refs, 1u);
    // Nobody is connected any more, so both ways of firing report zero calls.
    EXPECT_EQ(spot->Fire_Moved(7), 0);
    EXPECT_EQ(spot->Fire_MovedDirect(7), 0);
    EXPECT_EQ(sink.received.size(), 3u);
    EXPECT_EQ(point->Unadvise(first), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(0), CONNECT_E_NOCONNECTION);
}

TEST_F(EventTest, TheSinkArrayKeepsOneInlineThenGrowsFromFourAndReusesSlots)
{
    TestSink sinks[6];
    DWORD_PTR cookies[6] = {};
    lw::VkConnectionPoint& cp = spot->m_point;
    ASSERT_EQ(cp.AdviseSink(Events(sinks[0]), &cookies[0]), S_OK);
    // At this level the cookie is as wide as a pointer and is the sink's address; the public
    // Advise gives out a DWORD instead.
    EXPECT_EQ(cookies[0], reinterpret_cast<DWORD_PTR>(Events(sinks[0]))); // the sink pointer itself
    std::vector<int> sizes{spot->m_vec.GetSize()};
    for (int i = 1; i < 5; ++i) {
        ASSERT_EQ(cp.AdviseSink(Events(sinks[i]), &cookies[i]), S_OK);
        sizes.push_back(spot->m_vec.GetSize());
    }
    // Slots after one to five sinks: the first fits inline, the second brings four, and the fifth
    // doubles that to eight.
    EXPECT_EQ(sizes, (std::vector<int>{1, 4, 4, 4, 8}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(spot->m_vec.GetAt(i), Events(sinks[i]));

    // Only slot 1 becomes empty and the others keep their places, so the next newcomer takes slot
    // 1 and the size stays at eight.
    ASSERT_EQ(cp.UnadviseSink(cookies[1]), S_OK);
    EXPECT_EQ(cp.UnadviseSink(cookies[1]), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(cp.AdviseSink(Events(sinks[5]), &cookies[5]), S_OK);
    EXPECT_EQ(spot->m_vec.GetAt(1), Events(sinks[5]));
    EXPECT_EQ(spot->m_vec.GetSize(), 8);

    // The DWORD cookies name the same connections.
    CComPtr<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(&connections), S_OK);
    CONNECTDATA data[8] = {};
    ULONG fetched = 0;
    // Eight are asked for and five returned: empty slots are skipped. The entries come in slot
    // order, so data[1] is the sink that took over slot 1.
    EXPECT_EQ(connections->Next(8, data, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 5u);
    EXPECT_EQ(data[1].pUnk, Events(sinks[5]));
    for (ULONG i = 0; i < fetched; ++i) {
        EXPECT_NE(data[i].dwCookie, 0u);
        // The enumerator added a reference to each sink it returned, and the caller has to give it
        // back.
        data[i].pUnk->Release();
    }
    connections.Release();
    ASSERT_EQ(point->Unadvise(data[1].dwCookie), S_OK);
    EXPECT_EQ(spot->m_vec.GetAt(1), nullptr);
    EXPECT_EQ(sinks[5].m_refs, 1u);

    // The object releases the sinks still connected when it goes.
    point.Release();
    spot->Release();
    // Keeps TearDown from releasing the object a second time.
    spot = nullptr;
    for (const TestSink& sink : sinks)
        EXPECT_EQ(sink.m_refs, 1u);
}

TEST_F(EventTest, FiringCallsTheSlotsPresentWhenItStarts)
{
    TestSink first, late;
    DWORD cookie = 0, lateCookie = 0;
    ASSERT_EQ(point->Advise(Events(first), &cookie), S_OK);
    // The first sink advises another one and unadvises itself; the newcomer waits for the next event.
    first.onEvent = [&] {
        // The array may grow during this call, as it has one inline place and needs a second.
        // Firing must therefore survive a change of the storage it walks through.
        EXPECT_EQ(point->Advise(Events(late), &lateCookie), S_OK);
        EXPECT_EQ(point->Unadvise(cookie), S_OK);
        // The sink's own reference and the one held around the call. Without the latter, a sink
        // that unadvises itself could vanish while its own code runs.
        EXPECT_EQ(first.m_refs, 2u); // the firing still holds its reference
    };
    // One call: the sink advised during the event is not counted, although it was connected before
    // firing ended.
    EXPECT_EQ(spot->Fire_Moved(1), 1);
    EXPECT_EQ(first.m_refs, 1u);
    EXPECT_TRUE(late.received.empty());
    first.onEvent = nullptr;
    EXPECT_EQ(spot->Fire_MovedDirect(2), 1);
    EXPECT_EQ(late.received, std::vector<LONG>{2});
    EXPECT_EQ(first.received, std::vector<LONG>{1});
    EXPECT_EQ(point->Unadvise(lateCookie), S_OK);
}

TEST_F(EventTest, AdviseRefusesSinksWithoutTheEventInterface)
{
    PlainUnknown plain;
    // Any non-zero start value would do, since the refusal must set the cookie to 0.
    DWORD cookie = 7;
    EXPECT_EQ(point->Advise(&plain, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(plain.m_refs, 1u);
    EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
    TestSink sink;
    EXPECT_EQ(point->Advise(Events(sink), nullptr), E_POINTER);
    // A refused request gives back whatever references it took while checking the sink.
    EXPECT_EQ(sink.m_refs, 1u);
    // No refusal may have taken a slot, not even for a moment that made the array grow.
    EXPECT_EQ(spot->m_vec.GetSize(), 0);
}

TEST_F(VbaObjectTest, ErrorInfoIsSupportedForTheNewestInterfaceOnly)
{
    CSpotObject* spot = NewSpot();
    CComQIPtr<ISupportErrorInfo> support(static_cast<ITestSpot*>(spot));
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ITestSpot), S_OK);
    // The class names ITestSpot as the one interface with rich errors, so the older version and
    // IDispatch answer S_FALSE although the object implements both.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ITestSpot1), S_FALSE);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);

    CComQIPtr<IProvideClassInfo2> info(static_cast<ITestSpot*>(spot));
    GUID guid = IID_ITestSpot;
    // CTestSpot passes null as its default source interface, so there is nothing to report. The
    // output is cleared and does not keep the value it was given.
    EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid), E_FAIL);
    EXPECT_EQ(guid, GUID_NULL);
    EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr), E_POINTER);
    ITypeInfo* coclass = nullptr;
    ASSERT_EQ(info->GetClassInfo(&coclass), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, CLSID_TestSpot);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    // The attributes belong to the type information and must be handed back before it is released.
    coclass->ReleaseTypeAttr(attr);
    coclass->Release();
    EXPECT_EQ(info->GetClassInfo(nullptr), E_POINTER);

    support.Release();
    info.Release();
    spot->Release();
}

// Calls a member as a script would: it looks up the number for the name and then invokes it.
// Arguments are passed in natural order, and a failed lookup returns its own code without calling
// anything.
HRESULT InvokeByName(IDispatch* object, const char16_t* name, WORD flags, std::vector<CComVariant> args,
                     VARIANT* result)
{
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr))
        return hr;
    // Reverses the order, as DISPPARAMS wants the last argument first. These are plain copies that
    // own nothing; args keeps strings and objects alive during the call.
    std::vector<VARIANT> rgvarg(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    bool isPut = flags & DISPATCH_PROPERTYPUT;
    // A property put marks its one argument as DISPID_PROPERTYPUT; other calls name none.
    DISPPARAMS params{rgvarg.empty() ? nullptr : rgvarg.data(), isPut ? &put : nullptr,
                      static_cast<UINT>(rgvarg.size()), isPut ? 1u : 0u};
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

TEST_F(VbaObjectTest, DispatchByNameReachesEveryVersion)
{
    CSpotObject* spot = NewSpot();
    IDispatch* dispatch = static_cast<ITestSpot*>(spot);
    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);

    CComVariant result;
    // Names are matched without regard to case, here and for "move" below.
    ASSERT_EQ(InvokeByName(dispatch, u"NAME", DISPATCH_PROPERTYGET, {}, &result), S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(CComBSTR(result.bstrVal).ToUtf8(), "spot");
    ASSERT_EQ(InvokeByName(dispatch, u"Name", DISPATCH_PROPERTYPUT, {CComVariant("renamed")}, nullptr), S_OK);
    EXPECT_EQ(owner.name, "renamed");

    TestSink sink;
    DWORD cookie = 0;
    CComPtr<IConnectionPoint> point;
    CComQIPtr<IConnectionPointContainer>(dispatch)->FindConnectionPoint(DIID__ITestSpotEvents, &point);
    ASSERT_EQ(point->Advise(static_cast<_ITestSpotEvents*>(&sink), &cookie), S_OK);
    // Move is declared in the first version and Fail further down in the newest, so one dispatch
    // pointer has to reach both.
    EXPECT_EQ(InvokeByName(dispatch, u"move", DISPATCH_METHOD, {CComVariant(3)}, nullptr), S_OK);
    EXPECT_EQ(sink.received, std::vector<LONG>{3});
    point->Unadvise(cookie);
    point.Release();

    // Frees the string from the first call before the variant is used for another result.
    result.Clear();
    EXPECT_EQ(InvokeByName(dispatch, u"Fail", DISPATCH_METHOD, {CComVariant(0), CComVariant(0)}, &result),
              S_OK);
    EXPECT_EQ(InvokeByName(dispatch, u"NoSuchMember", DISPATCH_METHOD, {}, nullptr), DISP_E_UNKNOWNNAME);
    spot->Release();
}

TEST_F(VbaObjectTest, TheEnumeratorOwnsItsCopyAndClonesKeepItAlive)
{
    CSpotObject* spot = NewSpot();
    ITestSpot* main = spot;
    IUnknown* unknown = nullptr;
    ASSERT_EQ(main->get__NewEnum(&unknown), S_OK);
    // NewSpot's reference plus one for each of the two filled items; the null item in the middle
    // holds none.
    EXPECT_EQ(RefCount(main), 3u); // the two items hold their own references
    CComQIPtr<IEnumVARIANT> items(unknown);
    ASSERT_TRUE(items);
    IUnknown* identity = nullptr;
    items->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    EXPECT_EQ(identity, unknown);
    identity->Release();
    void* none = nullptr;
    EXPECT_EQ(items->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
    unknown->Release();

    VARIANT got[3];
    ULONG fetched = 9;
    ASSERT_EQ(items->Next(2, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(got[0].vt, VT_DISPATCH);
    EXPECT_EQ(got[0].pdispVal, static_cast<IDispatch*>(main));
    EXPECT_EQ(got[1].vt, VT_DISPATCH);
    // A missing object arrives as VT_DISPATCH with a null pointer, so the position of later items
    // stays right.
    EXPECT_EQ(got[1].pdispVal, nullptr);
    VariantClear(&got[0]);
    VariantClear(&got[1]);
    // Without fetched the caller could not learn how many items came, so null is refused for more
    // than one. The position does not move: the clone made next still finds the third item.
    EXPECT_EQ(items->Next(2, got, nullptr), E_POINTER);

    CComPtr<IEnumVARIANT> clone;
    // The clone starts at the current position, 2, and not at the beginning.
    ASSERT_EQ(items->Clone(&clone), S_OK);
    CComQIPtr<IExternalConnection> cloneConnection(clone.p);
    EXPECT_TRUE(cloneConnection);
    cloneConnection.Release();
    items.Release(); // the clone keeps the copy alive
    ASSERT_EQ(clone->Next(1, got, nullptr), S_OK);
    EXPECT_EQ(got[0].pdispVal, static_cast<IDispatch*>(main));
    VariantClear(&got[0]);
    EXPECT_EQ(clone->Next(1, got, nullptr), S_FALSE);
    EXPECT_EQ(clone->Reset(), S_OK);
    EXPECT_EQ(clone->Skip(2), S_OK);
    // From position 2 just one item is left, so skipping two reports S_FALSE.
    EXPECT_EQ(clone->Skip(2), S_FALSE);
    ASSERT_EQ(clone->Reset(), S_OK);
    ASSERT_EQ(clone->Next(3, got, &fetched), S_OK);
    for (VARIANT& item : got)
        VariantClear(&item);
    clone.Release();
    // With the last enumerator gone the items have released their references, and NewSpot's is
    // left.
    EXPECT_EQ(RefCount(main), 1u);
    main->Release();
}

TEST_F(VbaObjectTest, TheEnumeratorCopiesWhatItIsGiven)
{
    CComVariant source[2] = {CComVariant("text"), CComVariant(7)};
    CComPtr<IUnknown> unknown;
    ASSERT_EQ(lw::VkNewEnum(source, source + 2, &unknown), S_OK);
    // Changes the source after the enumerator was made; the items below must still show the old
    // text.
    source[0] = CComVariant("changed");
    CComQIPtr<IEnumVARIANT> items(unknown.p);
    VARIANT got[2];
    ULONG fetched = 0;
    ASSERT_EQ(items->Next(2, got, &fetched), S_OK);
    EXPECT_EQ(CComBSTR(got[0].bstrVal).ToUtf8(), "text");
    EXPECT_EQ(got[1].lVal, 7);
    VariantClear(&got[0]);
    VariantClear(&got[1]);

    CVkEnumVariant* taken = CVkEnumVariant::CreateInstance();
    ASSERT_NE(taken, nullptr);
    taken->AddRef();
    std::vector<CComVariant> list{CComVariant(1), CComVariant(2)};
    // Take accepts the list by move and answers for freeing it, which m_bOwnsCopy records.
    EXPECT_EQ(taken->Take(std::move(list)), S_OK);
    EXPECT_EQ(taken->m_end - taken->m_begin, 2);
    EXPECT_TRUE(taken->m_bOwnsCopy);
    // CreateInstance starts at zero and the test added one reference, so this destroys the
    // enumerator and its list.
    EXPECT_EQ(taken->Release(), 0u);
    EXPECT_EQ(lw::VkNewEnum(source, source + 2, nullptr), E_POINTER);
}

} // namespace
