// Data-event connections: sinks hear events on the thread that connected; events fired while one
// of their kind waits fold into it, with the union of their ranges.

#include "DocTestUtil.h"

#include "com/hresult.h"

#include <atomic>
#include <thread>

using lw::test::PumpUntil;

namespace
{

// Lives on the test's stack and counts the calls it gets. The counters and the thread id are
// atomic because a callback can run on another thread; the two vectors are not, so a test reads
// them only after the firing call has returned or its thread has been joined.
struct Sink : _IDataDocumentDataEvents {
    std::atomic<int> data{0}, info{0}, changed{0}, destroyed{0}, changing{0};
    std::vector<int64_t> first, size;
    std::atomic<DWORD> thread{0};
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        // No AddRef goes with the handed-out pointer, since the count below is a constant.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID__IDataDocumentDataEvents)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts: no Release can destroy the sink, so its lifetime is that of the local
    // variable, which has to outlast the connection.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP DataChanged(LONG n, int64_t* f, int64_t* s) override
    {
        // The arrays are copied, n entries each, so that a test can compare them after the call is
        // over.
        first.assign(f, f + n);
        size.assign(s, s + n);
        thread = ::GetCurrentThreadId();
        // The counter goes up last: a test that waits for it then finds first, size and thread
        // already filled in. The comma operator drops the count and returns S_OK.
        return ++data, S_OK;
    }
    STDMETHODIMP InfoChanged() override { return ++info, S_OK; }
    STDMETHODIMP SizeChanged() override
    {
        thread = ::GetCurrentThreadId();
        return ++changed, S_OK;
    }
    STDMETHODIMP Destroyed() override { return ++destroyed, S_OK; }
    STDMETHODIMP SizeChanging() override { return ++changing, S_OK; }
};

// Refuses every interface, even IUnknown, so that Advise has nothing to connect to.
struct NotASink : IUnknown {
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

TEST(DataEvents, ASinkHearsAWorkersEventsOnItsOwnThreadFoldedIntoOne)
{
    lw::CDataEventConnections connections;
    Sink sink;
    DWORD cookie = 0;
    ASSERT_EQ(connections.Advise(&sink, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    std::thread worker([&] {
        // One entry per axis. On axis 3 the first event covers 2 to 4 and the second only 7; on
        // axis 4 they cover 0 and 1.
        int64_t f1[6] = {0, 0, 0, 2, 0, 0}, s1[6] = {1, 1, 8, 3, 1, 1};
        int64_t f2[6] = {0, 0, 0, 7, 1, 0}, s2[6] = {1, 1, 8, 1, 1, 1};
        connections.FireDataChanged(6, f1, s1);
        connections.FireDataChanged(6, f2, s2);
        connections.FireSizeChanged();
        connections.FireSizeChanged();
    });
    worker.join();
    // Advise ran on this thread, so the worker's calls have only queued their events, even though
    // the worker has ended.
    EXPECT_EQ(sink.data, 0) << "nothing before this thread runs its queue";
    EXPECT_TRUE(PumpUntil([&] { return sink.data == 1 && sink.changed == 1; }));
    // Pumping on until the queue settles gives a second, unfolded event the chance to arrive and
    // fail the counts below.
    lw::test::PumpUntil(lw::test::Settled());
    EXPECT_EQ(sink.data, 1);
    EXPECT_EQ(sink.changed, 1);
    EXPECT_EQ(sink.thread.load(), ::GetCurrentThreadId());
    EXPECT_EQ(sink.first, (std::vector<int64_t>{0, 0, 0, 2, 0, 0}));
    // On axis 3, 2 to 4 joined with 7 gives first 2 and size 8 - 2 = 6, which takes in 5 and 6
    // although neither event named them. On axis 4, 0 joined with 1 gives size 2.
    EXPECT_EQ(sink.size, (std::vector<int64_t>{1, 1, 8, 6, 2, 1})) << "the union of both ranges";

    // On the connecting thread events arrive at once.
    connections.FireInfoChanged();
    EXPECT_EQ(sink.info, 1);
    EXPECT_EQ(connections.Unadvise(cookie), S_OK);
    // A cookie is good for one Unadvise; the second finds no connection.
    EXPECT_EQ(connections.Unadvise(cookie), CONNECT_E_NOCONNECTION);
    connections.FireInfoChanged();
    EXPECT_EQ(sink.info, 1);
}

TEST(DataEvents, EventsOnTheConnectingThreadFoldIntoOneThatWaits)
{
    lw::CDataEventConnections connections;
    Sink sink;
    DWORD cookie = 0;
    ASSERT_EQ(connections.Advise(&sink, &cookie), S_OK);
    std::thread worker([&] {
        int64_t f[6] = {0, 0, 0, 2, 0, 0}, s[6] = {1, 1, 8, 3, 1, 1};
        connections.FireDataChanged(6, f, s);
        connections.FireSizeChanged();
    });
    // The join makes sure that both worker events are queued before this thread fires its own.
    worker.join();
    // Both kinds wait in the queue: the same kinds fired here join them.
    int64_t f[6] = {0, 0, 0, 9, 0, 0}, s[6] = {1, 1, 8, 1, 1, 1};
    connections.FireDataChanged(6, f, s);
    connections.FireSizeChanged();
    EXPECT_EQ(sink.data, 0);
    EXPECT_EQ(sink.changed, 0);
    // A kind that does not wait arrives at once.
    connections.FireInfoChanged();
    EXPECT_EQ(sink.info, 1);

    EXPECT_TRUE(PumpUntil([&] { return sink.data == 1 && sink.changed == 1; }));
    lw::test::PumpUntil(lw::test::Settled());
    EXPECT_EQ(sink.data, 1);
    EXPECT_EQ(sink.changed, 1);
    EXPECT_EQ(sink.first, (std::vector<int64_t>{0, 0, 0, 2, 0, 0}));
    // Start 2 with size 3 ends at 5, start 9 with size 1 ends at 10: the union starts at 2 and has
    // size 8.
    EXPECT_EQ(sink.size, (std::vector<int64_t>{1, 1, 8, 8, 1, 1})) << "the union of both ranges";

    // Nothing waits any more: events here arrive at once again.
    connections.FireSizeChanged();
    EXPECT_EQ(sink.changed, 2);
    connections.FireDataChanged(6, f, s);
    EXPECT_EQ(sink.data, 2);
    // The start is 9 and not 2, so the earlier, delivered range no longer takes part in the union.
    EXPECT_EQ(sink.first[3], 9);
    EXPECT_EQ(connections.Unadvise(cookie), S_OK);
}

TEST(DataEvents, RefusedSinksAndDirectConnections)
{
    Sink sink; // outlives the connections, which release it
    lw::CDataEventConnections connections;
    NotASink wrong;
    // Starts at 5 to show that a refused Advise sets the cookie to 0.
    DWORD cookie = 5;
    EXPECT_EQ(connections.Advise(&wrong, &cookie), E_FAIL);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(connections.Advise(&wrong, nullptr), E_POINTER);
    // The cookie is also an input: this value on entry asks for a direct connection.
    cookie = lw::kDirectDataEventConnection;
    ASSERT_EQ(connections.Advise(&sink, &cookie), S_OK);
    std::atomic<DWORD> worker{0};
    std::thread t([&] {
        worker = ::GetCurrentThreadId();
        connections.FireSizeChanged();
    });
    t.join();
    // No messages are pumped here; the join is enough because the call ran inside the worker.
    EXPECT_EQ(sink.thread.load(), worker.load()) << "a direct sink hears the firing thread";
}

TEST(DataEvents, TheDocumentFiresItsEvents)
{
    Sink sink;
    DWORD cookie = 0;
    {
        // The inner scope ends the document while the sink is still alive, so that Destroyed can
        // be counted after it.
        lw::test::DocPtr doc = lw::test::MakeDoc(ptByte, {8, 1, 4, 4});
        ASSERT_EQ(doc->m_dataEvents.Advise(&sink, &cookie), S_OK);
        // Only y changes, from 4 to 5, which gives one SizeChanging and one SizeChanged.
        int sizes[6] = {8, 1, 4, 5, 1, 1};
        ASSERT_TRUE(doc->Resize(-1, 4, sizes, nullptr, 0, nullptr, 0));
        CIndexRange range;
        range.m_begin[3] = 1;
        // The end is exclusive: begin 1 and end 3 reach the sink as first 1 and size 2.
        range.m_end[3] = 3;
        range.m_end[2] = 4;
        doc->OnInvalidate(range);
        doc->OnLabelsChanged();
        EXPECT_EQ(sink.changing, 1);
        EXPECT_EQ(sink.changed, 1);
        EXPECT_EQ(sink.data, 1);
        EXPECT_EQ(sink.first[3], 1);
        EXPECT_EQ(sink.size[3], 2);
        EXPECT_EQ(sink.info, 1);
    }
    // The sink was never unadvised; it has to be connected still when the document goes.
    EXPECT_EQ(sink.destroyed, 1);
}

} // namespace
