// Reference counting, identity, the class table and the run-time's small services.

#include "ComTest.h"
#include "ReferenceThreads.h"
#include "TestObject.h"

#include "com/comptr.h"
#include "com/olewindow.h"

#include <thread>

namespace
{

using ObjectTest = ComTest;

// Asks for IUnknown through two different interfaces of one object and expects the same pointer,
// the rule by which COM clients tell whether two pointers mean the same object.
TEST_F(ObjectTest, IUnknownIsTheIdentityOfEveryInterface)
{
    CComPtr<ITestObject> object;
    object.Attach(NewTestObject());
    ASSERT_TRUE(object);
    CComPtr<IUnknown> first, second;
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&first)), S_OK);
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(object.QueryInterface(&container), S_OK);
    ASSERT_EQ(container->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&second)), S_OK);
    EXPECT_EQ(first.p, second.p);
    // IUnknown is the first entry of the map: the newest interface.
    EXPECT_EQ(static_cast<void*>(first.p), static_cast<void*>(object.p));
}

TEST_F(ObjectTest, QueryInterfaceAnswersTheMapAndRefusesTheRest)
{
    CComPtr<ITestObject> object;
    object.Attach(NewTestObject());
    ASSERT_TRUE(object);
    CComPtr<ITestObject1> older;
    EXPECT_EQ(object.QueryInterface(&older), S_OK);
    // The older interface is a base of the newer one, so the query gives the same pointer as a
    // plain conversion.
    EXPECT_EQ(static_cast<ITestObject1*>(object.p), older.p);
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(object.QueryInterface(&dispatch), S_OK);

    // Starts as a non-null value so that the test can see a refused query set it to null.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(object->QueryInterface(IID_ITestObject, nullptr), E_POINTER);
}

// One count serves every interface used here: creation gives 1, AddRef 2 and the query for
// IDispatch 3, so releasing through dispatch returns 2.
TEST_F(ObjectTest, CountsReferencesAndDiesWithTheLast)
{
    int before = CTestObject::s_alive;
    ITestObject* object = NewTestObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(CTestObject::s_alive, before + 1);
    EXPECT_EQ(object->AddRef(), 2u);
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    EXPECT_EQ(dispatch->Release(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(CTestObject::s_alive, before);
}

TEST_F(ObjectTest, ThreadsSharingReferencesDestroyTheObjectOnce)
{
    const int before = CTestObject::s_alive;
    ITestObject* object = NewTestObject();
    ASSERT_NE(object, nullptr);
    constexpr int kThreads = 8;
    // Starts at 1 because creation already gave the first reference: 1 + 7 = 8, one for each
    // thread to drop.
    for (int i = 1; i < kThreads; ++i)
        object->AddRef();
    lw::test::ShareAndDropReferences(object, kThreads, 20000);
    // An object never destroyed would leave the count one too high, and one destroyed twice would
    // leave it too low.
    EXPECT_EQ(CTestObject::s_alive, before);
}

TEST_F(ObjectTest, CreatesRegisteredClassesAndRefusesOthers)
{
    // Non-null at first, so that the checks below show a failed creation clearing the out pointer.
    void* object = reinterpret_cast<void*>(1);
    const CLSID unknown = {0x12345678, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);

    // Aggregation is refused.
    CComPtr<ITestObject> outer;
    outer.Attach(NewTestObject());
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    // Only in-process servers are in the table.
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    // An interface the object lacks: the new object is gone again.
    int before = CTestObject::s_alive;
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IID_IClassFactory, &object),
              E_NOINTERFACE);
    EXPECT_EQ(CTestObject::s_alive, before);

    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    // Lock counts are compared with the value found at the start, so locks held elsewhere do not
    // matter.
    LONG locks = lw::ServerLockCount();
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(lw::ServerLockCount(), locks + 1);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(lw::ServerLockCount(), locks);
}

// Client references to a factory count as server locks, while the class table's own reference does
// not. Here the first pointer adds one lock and the second, from QueryInterface, adds another;
// releasing both brings the count back.
TEST_F(ObjectTest, AFactoryAClientHoldsLocksTheServer)
{
    const LONG locks = lw::ServerLockCount();
    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    EXPECT_EQ(lw::ServerLockCount(), locks + 1);
    IUnknown* again = nullptr;
    ASSERT_EQ(factory->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(lw::ServerLockCount(), locks + 2);
    again->Release();
    factory->Release();
    EXPECT_EQ(lw::ServerLockCount(), locks) << "only the class table's reference is left";

    // A module's own count: the creator gives its reference to the table.
    std::atomic<LONG> module{0};
    const CLSID own = {0x6F1C2A10, 0x5B1E, 0x4C8A, {0x9D, 0x10, 0x3A, 0, 0, 0, 0, 0x98}};
    // The second argument makes this factory count its locks in module instead of the server's
    // counter, as the unchanged ServerLockCount at the end confirms.
    auto* made = new lw::ClassFactory(&lw::CreateComObject<CTestObject>, &module);
    ASSERT_EQ(lw::RegisterClassObject(own, nullptr, made), S_OK);
    // Creation and registration leave two references, the creator's and the table's. Once the
    // creator's is dropped just the table's is left, which counts as no lock, so module is 0.
    made->Release();
    EXPECT_EQ(module.load(), 0);
    CComPtr<IClassFactory> held;
    ASSERT_EQ(CoGetClassObject(own, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&held)),
              S_OK);
    EXPECT_EQ(module.load(), 1);
    // The client's reference and an explicit lock add up in the same counter: 1 + 1 = 2.
    held->LockServer(TRUE);
    EXPECT_EQ(module.load(), 2);
    held->LockServer(FALSE);
    held.Release();
    EXPECT_EQ(module.load(), 0);
    EXPECT_EQ(lw::ServerLockCount(), locks) << "the module's locks stay its own";
    // The table's factory points at module, a local variable, so the class must be revoked before
    // the test returns.
    EXPECT_EQ(lw::RevokeClassObject(own), S_OK);
}

TEST_F(ObjectTest, TheTableTakesEachClassOnce)
{
    // The test keeps its own reference until the end, so the factory survives both the refused
    // registration and the revoking.
    auto* factory = new lw::ClassFactory(&lw::CreateComObject<CTestObject>);
    EXPECT_EQ(lw::RegisterClassObject(CLSID_TestObject, "Other.1", factory), CO_E_OBJISREG);
    const CLSID second = {0x6F1C2A10, 0x5B1E, 0x4C8A, {0x9D, 0x10, 0x3A, 0, 0, 0, 0, 0x99}};
    EXPECT_EQ(lw::RegisterClassObject(second, "QzTest.Second.1", factory), S_OK);
    CLSID found{};
    // Registered as "QzTest.Second.1" but asked for in lower case: ProgIDs are matched without
    // regard to case.
    EXPECT_EQ(CLSIDFromProgID(u"qztest.second.1", &found), S_OK);
    EXPECT_EQ(found, second);
    EXPECT_EQ(lw::RevokeClassObject(second), S_OK);
    EXPECT_EQ(lw::RevokeClassObject(second), CO_E_OBJNOTREG);
    // Revoking the class takes its ProgID out as well, so the name no longer resolves.
    EXPECT_EQ(CLSIDFromProgID(u"QzTest.Second.1", &found), CO_E_CLASSSTRING);
    factory->Release();
}

TEST_F(ObjectTest, ProgIdsAndGuidTexts)
{
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"QzTest.TestObject.1", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestObject);
    // The name without its version number leads to the same class.
    EXPECT_EQ(CLSIDFromProgID(u"QzTest.TestObject", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestObject);
    // CLSIDFromString takes a ProgID as well as the braced form of a GUID.
    EXPECT_EQ(CLSIDFromString(u"QzTest.TestObject", &clsid), S_OK);

    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(CLSID_TestObject, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), u"QzTest.TestObject.1");
    // The text was allocated for the caller, who frees it with CoTaskMemFree; the same holds for
    // StringFromCLSID below.
    CoTaskMemFree(progId);
    EXPECT_EQ(ProgIDFromCLSID(IID_ITestObject, &progId), REGDB_E_CLASSNOTREG);

    OLECHAR text[39];
    // The length counts the terminator: 38 characters with braces and hyphens, plus 1, makes 39. A
    // buffer of 38 is therefore one too short and gives 0.
    EXPECT_EQ(StringFromGUID2(CLSID_TestObject, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{6F1C2A10-5B1E-4C8A-9D10-3A0000000004}");
    EXPECT_EQ(StringFromGUID2(CLSID_TestObject, text, 38), 0);
    EXPECT_EQ(CLSIDFromString(text, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestObject);
    // The last group has 10 hex digits instead of 12, so the text is refused.
    EXPECT_EQ(IIDFromString(u"{6F1C2A10-5B1E-4C8A-9D10-3A00000000}", &clsid), CO_E_CLASSSTRING);
    LPOLESTR allocated = nullptr;
    ASSERT_EQ(StringFromCLSID(CLSID_TestObject, &allocated), S_OK);
    EXPECT_EQ(std::u16string(allocated), text);
    CoTaskMemFree(allocated);
}

// Walks one thread's count up and down: creation is refused before the first CoInitializeEx and
// again once the calls are balanced.
TEST(CoInitializeTest, CountsPerThreadAndGuardsCreation)
{
    // A thread of its own, so its count starts at 0.
    std::thread worker([] {
        void* object = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        // S_FALSE is still a success and adds to the count, so it needs a CoUninitialize of its
        // own. The refused change of mode after it adds nothing, so two calls balance the thread.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
        EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IID_IUnknown, &object), S_OK);
        static_cast<IUnknown*>(object)->Release();
        CoUninitialize();
        CoUninitialize();
        CoUninitialize(); // one too many does nothing
        EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
                  CO_E_NOTINITIALIZED);
    });
    worker.join();
}

TEST(TaskMemoryTest, AllocatesReallocatesAndFrees)
{
    auto* block = static_cast<char*>(CoTaskMemAlloc(4));
    ASSERT_NE(block, nullptr);
    // Copies four bytes, the three letters and the terminator, which fills the block exactly.
    std::memcpy(block, "abc", 4);
    // Growing may move the block, so the returned pointer replaces the old one; the contents must
    // come along.
    block = static_cast<char*>(CoTaskMemRealloc(block, 4000));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "abc");
    CoTaskMemFree(block);
    CoTaskMemFree(nullptr);
}

} // namespace

namespace
{

TEST(OleWindowTest, HasTheSystemsInterfaceIdentifier)
{
    OLECHAR text[40] = {};
    // The result is the length written, 39 with the terminator, not the size of the larger buffer.
    ASSERT_EQ(StringFromGUID2(IID_IOleWindow, text, 40), 39);
    EXPECT_EQ(lw::NarrowText(text), "{00000114-0000-0000-C000-000000000046}");
    EXPECT_TRUE(QZ_UUIDOF(IOleWindow) == IID_IOleWindow);
}

} // namespace
