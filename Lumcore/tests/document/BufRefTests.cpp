// Observer links: attaching, every message code in order, vetoes, re-entry, self-detaching,
// messages posted from other threads, and the document's events to its observers.

#include "DocTestUtil.h"

#include "mfc/winuser.h"

#include <atomic>
#include <thread>

using lw::test::DocPtr;
using lw::test::MakeDoc;

namespace
{

// Records as text what a document's observer list tells an observer, so that a test can compare a
// whole sequence of calls at once. A CBufRefItem links one recorder to one document; calls on
// m_bufRefList or on the document itself then arrive in the overrides here. The tests cover the
// order of delivery, refusals, items that detach while being told, and delivery across threads.
// The answer and detachOnMessage fields let a test choose how the recorder reacts.
struct Recorder : CCompilation {
    std::vector<std::string> log;
    UINT answer = 1;
    CBufRefItem* detachOnMessage = nullptr;
    std::atomic<DWORD> itemThread{0};

    UINT OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam) override
    {
        log.push_back("msg " + std::to_string(code) + " " + std::to_string(wParam) + " " +
                      std::to_string(lParam));
        // Set only for this code, so a test can wait for a nonzero id and then compare it with its
        // own thread.
        if (code == brmItemMessage)
            itemThread = ::GetCurrentThreadId();
        // Comes after the log entry, so the message that causes the detaching is still recorded.
        if (detachOnMessage && detachOnMessage == item)
            detachOnMessage->Detach();
        return answer;
    }
    void OnDestroyBuf(void*, CLumwiseDoc*) override { log.push_back("destroy"); }
    void OnResizeBuf(void*, CLumwiseDoc*) override { log.push_back("resize"); }
    void OnInvalidateView(void*, CLumwiseDoc*, CIndexRange& r) override
    {
        log.push_back("invalidate " + std::to_string(r.m_end[3]));
    }
    void OnActivateView(void*, CLumwiseDoc*, int a, int d) override
    {
        log.push_back("activate " + std::to_string(a) + " " + std::to_string(d));
    }
    void OnSizeView(void* item, CLumwiseView* view, UINT, int cx, int) override
    {
        log.push_back("size " + std::to_string(cx));
        // A nested size of the same item is not delivered again.
        static_cast<CBufRefItem*>(item)->OnSizeView(view, 0, cx + 1, 0);
    }
    void OnUnlockedMessage(void*, UINT code, UINT_PTR, LONG_PTR) override
    {
        log.push_back("unlocked " + std::to_string(code));
    }
};

TEST(BufRef, AnItemBelongsToOneDocumentAtATime)
{
    DocPtr a = MakeDoc(ptByte, {8, 1, 2, 2});
    DocPtr b = MakeDoc(ptByte, {8, 1, 2, 2});
    Recorder r;
    CBufRefItem item(&r, 4);
    item.Attach(a.get());
    // Attaching to b takes the item off a's list without a call to Detach.
    item.Attach(b.get());
    EXPECT_EQ(a->m_bufRefList.GetCount(), 0);
    EXPECT_EQ(b->m_bufRefList.GetCount(), 1);
    // Attaching again to the same document adds no second entry.
    item.Attach(b.get());
    EXPECT_EQ(b->m_bufRefList.GetCount(), 1);
    EXPECT_EQ(static_cast<CLumwiseDoc*>(item), b.get());
    EXPECT_EQ(item->m_aSize[2], 2);
    EXPECT_FALSE(a->m_bufRefList.OnBufRefMsg(&item, 3)) << "an item of another document";
    EXPECT_TRUE(b->m_bufRefList.OnBufRefMsg(&item, 3));
    item.Detach();
    EXPECT_EQ(static_cast<CLumwiseDoc*>(item), nullptr);
    EXPECT_TRUE(b->m_bufRefList.IsEmpty());
}

TEST(BufRef, AnObserverSeesEveryMessageCodeInOrder)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4});
    Recorder r;
    CBufRefItem item(&r);
    item.Attach(doc.get());
    const UINT codes[] = {brmDocClosing,     brmViewPortChanged,   brmCanCloseFrame, brmUpdateInfo,
                          brmProcessing,     brmViewInitialUpdate, brmItemMessage,   brmChannelChanged,
                          brmCanCloseView,   brmColorChanged,      brmCanCloseDoc,   brmCanSave,
                          brmCurrentChanged, brmDateChanged};
    std::vector<std::string> expected;
    // Both parameters are derived from the code in different ways, so a swapped or lost one would
    // show: code 11 is logged as "msg 11 111 22".
    for (UINT code : codes) {
        doc->m_bufRefList.OnMessage(code, code + 100, static_cast<LONG_PTR>(code) * 2);
        expected.push_back("msg " + std::to_string(code) + " " + std::to_string(code + 100) + " " +
                           std::to_string(code * 2));
    }
    EXPECT_EQ(r.log, expected);

    // The document's own events, in the order they happen.
    r.log.clear();
    // Only index 3 changes, from 4 to 6; the invalidated range below ends at the same 6.
    int sizes[6] = {8, 1, 4, 6, 1, 1};
    ASSERT_TRUE(doc->Resize(-1, 4, sizes, nullptr, 0, nullptr, 0));
    CIndexRange range;
    range.m_end[3] = 6;
    doc->OnInvalidate(range);
    doc->m_bufRefList.OnActivateView(1, 0);
    // The recorder reacts by sizing the same item to 8; the log holding only "size 7" proves that
    // the nested call was dropped.
    doc->m_bufRefList.OnSizeView(nullptr, 0, 7, 0);
    doc->m_bufRefList.OnUnlockedMessage(9, 0, 0);
    doc->SetDate(1700000000LL * 10000);
    doc->OnLabelsChanged();
    // The date change arrives as message 21, and the changed labels arrive as a second resize.
    EXPECT_EQ(r.log, (std::vector<std::string>{"resize", "invalidate 6", "activate 1 0", "size 7",
                                               "unlocked 9", "msg 21 0 0", "resize"}));
    r.log.clear();
    doc.reset();
    EXPECT_EQ(r.log, (std::vector<std::string>{"destroy"}));
    // The item outlives its document, so the link must be cleared when the document goes;
    // otherwise the item would keep a dangling pointer.
    EXPECT_EQ(static_cast<CLumwiseDoc*>(item), nullptr);
}

TEST(BufRef, VetoesStopAtTheFirstAnswer)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 2, 2});
    EXPECT_TRUE(doc->m_bufRefList.OnMessageTrue(brmCanCloseDoc, 0, 0)) << "an empty list vetoes nothing";
    // With no observers this form returns false, the opposite default of OnMessageTrue.
    EXPECT_FALSE(doc->m_bufRefList.OnMessageFalse(brmCanCloseDoc, 0, 0));
    Recorder first, second;
    // An answer of 0 is the refusal; the second recorder keeps the default of 1.
    first.answer = 0;
    CBufRefItem a(&first), b(&second);
    a.Attach(doc.get());
    b.Attach(doc.get());
    EXPECT_FALSE(doc->m_bufRefList.OnMessageTrue(brmCanCloseDoc, 0, 0));
    EXPECT_TRUE(second.log.empty()) << "later observers are not asked";
    EXPECT_FALSE(doc->m_bufRefList.CanCloseFrame(doc.get()));
    EXPECT_TRUE(doc->m_bufRefList.OnMessageFalse(brmCanCloseDoc, 0, 0));
    first.log.clear();
    second.log.clear();
    // The recorders have separate logs, so this checks that each is told once and not which came
    // first.
    doc->m_bufRefList.OnMessageReversed(14, 0, 0);
    EXPECT_EQ(second.log.size(), 1u);
    EXPECT_EQ(first.log.size(), 1u);
}

TEST(BufRef, AnItemMayDetachItselfWhileItIsTold)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 2, 2});
    Recorder r1, r2;
    CBufRefItem a(&r1), b(&r2);
    a.Attach(doc.get());
    b.Attach(doc.get());
    // Only a delivery to this item triggers the detaching, as the recorder compares the address it
    // is handed.
    r1.detachOnMessage = &a;
    doc->m_bufRefList.OnMessage(14, 0, 0);
    EXPECT_EQ(r1.log.size(), 1u);
    EXPECT_EQ(r2.log.size(), 1u) << "the walk goes on after a detached item";
    EXPECT_EQ(doc->m_bufRefList.GetCount(), 1);
    doc->m_bufRefList.OnMessage(14, 0, 0);
    // The second message reaches only the item that is still attached.
    EXPECT_EQ(r1.log.size(), 1u);
}

TEST(BufRef, AWorkerPostsToTheHiddenWindowAndIsCalledBackOnTheGuiThread)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 2, 2});
    Recorder r;
    CBufRefItem item(&r);
    item.Attach(doc.get());
    // The item's address travels as wParam and comes back to the recorder as the message's first
    // parameter.
    std::thread worker(
        [&] { ::PostMessageA(doc->m_hHiddenWnd, WM_APP, reinterpret_cast<WPARAM>(&item), 42); });
    // Joining before pumping works because a posted message does not wait for its receiver; a sent
    // one would block the worker here.
    worker.join();
    EXPECT_TRUE(lw::test::PumpUntil([&] { return r.itemThread != 0; }));
    EXPECT_EQ(r.itemThread.load(), ::GetCurrentThreadId());
    EXPECT_EQ(r.log.back(), "msg 11 " + std::to_string(reinterpret_cast<UINT_PTR>(&item)) + " 42");
}

TEST(BufRef, DeliveriesOnSeveralThreadsWhileItemsComeAndGo)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 2, 2});
    // The count is atomic because the teller thread calls in while this thread attaches and
    // detaches. The comma expression counts and then answers 1.
    struct Counter : CCompilation {
        std::atomic<int> n{0};
        UINT OnMessage(void*, UINT, UINT_PTR, LONG_PTR) override { return ++n, 1; }
    } counter;
    std::atomic<bool> stop{false};
    std::thread teller([&] {
        while (!stop)
            doc->m_bufRefList.OnMessage(14, 0, 0);
    });
    // Each round builds and destroys an item while the teller delivers without pause. The count is
    // not checked, since timing decides whether any delivery meets an item.
    for (int i = 0; i < 500; ++i) {
        CBufRefItem item(&counter);
        item.Attach(doc.get());
    } // each detaches (waiting for a delivery to it) before it goes
    stop = true;
    // The teller uses the document and the counter, so it must end before they go out of scope.
    teller.join();
    EXPECT_TRUE(doc->m_bufRefList.IsEmpty());
}

} // namespace
