// Connection points: advising, firing, unadvising, and the enumerators of points and connections.

#include "ComTest.h"
#include "TestObject.h"

#include "com/comptr.h"

namespace
{

// Gives each test a fresh object and its connection point for DIID__ITestObjectEvents. The
// container interface is needed just to find the point and is released when SetUp ends.
class EventTest : public ComTest
{
  protected:
    void SetUp() override
    {
        ComTest::SetUp();
        object.Attach(NewTestObject());
        ASSERT_TRUE(object);
        CComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(object.QueryInterface(&container), S_OK);
        ASSERT_EQ(container->FindConnectionPoint(DIID__ITestObjectEvents, &point), S_OK);
    }
    // The members' destructors run only after TearDown, so both pointers are released here, ahead
    // of the base class's own TearDown.
    void TearDown() override
    {
        point.Release();
        object.Release();
        ComTest::TearDown();
    }

    CComPtr<ITestObject> object;
    CComPtr<IConnectionPoint> point;
};

// Follows two sinks through advise, fire and unadvise, checking both what they receive and how
// many references are held on them. A sink starts with one reference of its own, so a count of 2
// means advised and 1 means let go.
TEST_F(EventTest, TwoSinksReceiveEveryEventUntilTheyUnadvise)
{
    TestSink first, second;
    DWORD firstCookie = 0, secondCookie = 0;
    ASSERT_EQ(point->Advise(&first, &firstCookie), S_OK);
    ASSERT_EQ(point->Advise(&second, &secondCookie), S_OK);
    EXPECT_NE(firstCookie, 0u);
    EXPECT_NE(secondCookie, 0u);
    EXPECT_NE(firstCookie, secondCookie);
    EXPECT_EQ(first.m_refs, 2u); // the point holds one reference

    object->FireChanged(7);
    EXPECT_EQ(first.received, std::vector<LONG>{7});
    EXPECT_EQ(second.received, std::vector<LONG>{7});

    ASSERT_EQ(point->Unadvise(firstCookie), S_OK);
    EXPECT_EQ(first.m_refs, 1u);
    object->FireChanged(8);
    EXPECT_EQ(first.received, std::vector<LONG>{7});
    EXPECT_EQ(second.received, (std::vector<LONG>{7, 8}));

    // A cookie is good for one Unadvise: the spent one is refused just like 12345, which was never
    // handed out.
    EXPECT_EQ(point->Unadvise(firstCookie), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(12345), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(point->Unadvise(secondCookie), S_OK);
    object->FireChanged(9);
    EXPECT_EQ(second.received, (std::vector<LONG>{7, 8}));
}

// Changes the list of sinks from inside a callback, while FireChanged is still going through it.
// Removing the first sink must not make the second miss the event, and a sink added during the
// event must not get it.
TEST_F(EventTest, FiringIsSafeWhileSinksComeAndGo)
{
    TestSink leaver, stayer, late;
    DWORD leaverCookie = 0, stayerCookie = 0, lateCookie = 0;
    ASSERT_EQ(point->Advise(&leaver, &leaverCookie), S_OK);
    ASSERT_EQ(point->Advise(&stayer, &stayerCookie), S_OK);
    // The first sink unadvises itself and advises a newcomer, which must wait for the next event.
    leaver.onEvent = [&] {
        EXPECT_EQ(point->Unadvise(leaverCookie), S_OK);
        EXPECT_EQ(point->Advise(&late, &lateCookie), S_OK);
    };
    object->FireChanged(1);
    EXPECT_EQ(leaver.received, std::vector<LONG>{1});
    EXPECT_EQ(stayer.received, std::vector<LONG>{1});
    EXPECT_TRUE(late.received.empty());
    // Back to the sink's own reference: neither the connection nor the firing that was under way
    // when it left still holds one.
    EXPECT_EQ(leaver.m_refs, 1u);

    // The leaver keeps its onEvent handler, but as it is no longer advised the handler does not
    // run again, and its list stays at {1}.
    object->FireChanged(2);
    EXPECT_EQ(leaver.received, std::vector<LONG>{1});
    EXPECT_EQ(late.received, std::vector<LONG>{2});
    // The newcomer took the freed slot but has a cookie of its own.
    EXPECT_NE(lateCookie, leaverCookie);
    // The sinks are locals and are gone before TearDown releases the point, so the point must give
    // up its references to them first.
    point->Unadvise(stayerCookie);
    point->Unadvise(lateCookie);
}

TEST_F(EventTest, AdviseNeedsTheEventInterface)
{
    CComPtr<ITestObject> notASink;
    notASink.Attach(NewTestObject());
    // Starts at 99 so that the check below shows a refused Advise setting the cookie to 0.
    DWORD cookie = 99;
    // The argument is a valid object but does not offer the event interface, which gives
    // CONNECT_E_CANNOTCONNECT; a null sink gives E_POINTER instead.
    EXPECT_EQ(point->Advise(notASink, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
}

TEST_F(EventTest, ThePointBelongsToItsContainer)
{
    IID iid;
    ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, DIID__ITestObjectEvents);
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(point->GetConnectionPointContainer(&container), S_OK);
    // Two interface pointers of one object may differ, so identity is compared through IUnknown,
    // which must be the same pointer whichever interface is asked.
    CComPtr<IUnknown> fromPoint, fromObject;
    container->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromPoint));
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromObject));
    EXPECT_EQ(fromPoint.p, fromObject.p);
    // The point answers only for itself.
    void* other = nullptr;
    EXPECT_EQ(point->QueryInterface(IID_ITestObject, &other), E_NOINTERFACE);

    IConnectionPoint* missing = nullptr;
    // ITestObject is an interface of the object itself but not one it fires events through, so
    // there is no point for it and the out pointer is null.
    EXPECT_EQ(container->FindConnectionPoint(IID_ITestObject, &missing), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(missing, nullptr);

    CComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
    IConnectionPoint* got[2] = {};
    ULONG fetched = 0;
    // Two are asked for and one exists: S_FALSE goes with a partly filled array, and fetched tells
    // how much of it is valid.
    EXPECT_EQ(points->Next(2, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(got[0], point.p);
    // Next hands out a reference with the pointer, so the caller releases it.
    got[0]->Release();
}

TEST_F(EventTest, EnumConnectionsListsTheSinks)
{
    TestSink a, b;
    DWORD ca = 0, cb = 0;
    point->Advise(&a, &ca);
    point->Advise(&b, &cb);
    CComPtr<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(&connections), S_OK);
    CONNECTDATA data[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    // The connections come in the order they were advised, here a and then b.
    EXPECT_EQ(data[0].dwCookie, ca);
    EXPECT_EQ(data[1].dwCookie, cb);
    EXPECT_EQ(data[0].pUnk, static_cast<IUnknown*>(&a));
    // Each CONNECTDATA carries a reference to its sink that now belongs to the caller. Left
    // unreleased, it would spoil the counts checked at the end.
    for (ULONG i = 0; i < fetched; ++i)
        data[i].pUnk->Release();
    CComPtr<IEnumConnections> copy;
    ASSERT_EQ(connections->Reset(), S_OK);
    // With a skipped, the clone starts at the second connection, so its first item carries b's
    // cookie.
    ASSERT_EQ(connections->Skip(1), S_OK);
    ASSERT_EQ(connections->Clone(&copy), S_OK);
    EXPECT_EQ(copy->Next(1, data, nullptr), S_OK);
    EXPECT_EQ(data[0].dwCookie, cb);
    data[0].pUnk->Release();
    // The enumerators go before the counts are checked, so that no reference they may hold on the
    // sinks is counted.
    connections.Release();
    copy.Release();
    point->Unadvise(ca);
    point->Unadvise(cb);
    EXPECT_EQ(a.m_refs, 1u);
    EXPECT_EQ(b.m_refs, 1u);
}

TEST_F(EventTest, AnObjectReleasesItsSinksWhenItDies)
{
    TestSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    EXPECT_EQ(sink.m_refs, 2u);
    // The sink is deliberately not unadvised. Both pointers must go, since the object dies with
    // its last reference, and its end must drop the one held on the sink.
    point.Release();
    object.Release();
    EXPECT_EQ(sink.m_refs, 1u);
}

} // namespace
