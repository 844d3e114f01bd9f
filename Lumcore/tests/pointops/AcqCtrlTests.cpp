// The acquisition control: proxies and callbacks, the default series, and its small tools.

#include "AcqCtrl.h"
#include "DocTestUtil.h"
#include "PpSupport.h"
#include "PpTestUtil.h"

#include "mfc/CWnd.h"
#include "win32/file.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using lw::test::DocPtr;
using lw::test::MakeDoc;

namespace
{

class ProbeWnd : public CWnd
{
  public:
    int answer = 1;
    bool detach = false;
    CPAcqCtrl* proxy = nullptr;
    std::vector<int> reasons;
    int OnAcq(CAcqCtrl*, ACQCBREASON reason)
    {
        reasons.push_back(reason);
        if (detach && reason == acqcbDestroy && proxy)
            proxy->Detach();
        return answer;
    }
};

ACQCALLBACK Callback()
{
    return static_cast<ACQCALLBACK>(&ProbeWnd::OnAcq);
}

class NoDocCtrl : public CAcqCtrl
{
  public:
    CLumwiseDoc* AcqGetDoc() override { return nullptr; }
};

// A source whose every frame holds its number (1, 2, ...) in every sample.
class FakeAcq : public CAcqCtrl
{
  public:
    explicit FakeAcq(CLumwiseDoc* doc) : m_doc(doc) {}
    CLumwiseDoc* AcqGetDoc() override { return m_doc; }
    DWORD AcqGetStatus() override { return 7; }
    void AcqResume(DWORD status) override { resumed = static_cast<int>(status); }
    int AcqSingle() override
    {
        if (frames == failAt)
            return 0;
        ++frames;
        lw::test::ForEachSample(
            m_doc, true, [&](BYTE* p, int, int, int, int, int) { lw::test::PutValue(p, ptWord, frames); });
        CIndexRange all;
        all.m_end[3] = m_doc->m_aSize[3];
        m_doc->OnInvalidate(all);
        log.push_back("frame");
        return 1;
    }
    int AcqShutter(int open) override
    {
        log.push_back(open ? "open" : "close");
        return 1;
    }
    int AcqTrigger(int arm) override
    {
        log.push_back(arm ? "arm" : "disarm");
        return 1;
    }

    CLumwiseDoc* m_doc;
    int frames = 0;
    int failAt = -1;
    int resumed = -1;
    std::vector<std::string> log;
};

double Plane(CLumwiseDoc* doc, int z)
{
    int64_t first[7] = {0, 0, 0, 0, z, 0, 0};
    int64_t count[7] = {0, doc->m_aSize[1], doc->m_aSize[2], doc->m_aSize[3], 1, 1, 1};
    lw::CDocBlock block(doc->m_pDataHolder, first, count, false);
    return lw::test::GetValue(block.Data() + 2 * block.Step(2) + 1 * block.Step(3), doc->m_nDataType);
}

struct Event {
    HANDLE h = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~Event() { ::CloseHandle(h); }
    bool Set() const { return ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }
};

} // namespace

TEST(AcqCallBacks, AndOfTheProxiesAnswers)
{
    NoDocCtrl ctrl;
    EXPECT_EQ(ctrl.AcqCallBack(static_cast<ACQCBREASON>(5)), 1);
    ProbeWnd one, two;
    one.answer = 1;
    two.answer = 2;
    CPAcqCtrl p1(&one, Callback()), p2(&two, Callback());
    p1.Attach(&ctrl);
    p2.Attach(&ctrl);
    ctrl.AcqAttach(&p1);
    EXPECT_EQ(ctrl.AcqCallBack(static_cast<ACQCBREASON>(5)), 0);
    EXPECT_EQ(one.reasons.size(), 1u);
    p2.Detach();
    EXPECT_EQ(ctrl.AcqCallBack(static_cast<ACQCBREASON>(5)), 1);
    EXPECT_TRUE(!p2);
    EXPECT_EQ(static_cast<CAcqCtrl*>(p1), &ctrl);
    CPAcqCtrl copy = p1;
    EXPECT_EQ(copy.m_pCtrl, &ctrl);
    copy.m_pCtrl = nullptr; // the copy is not registered
    EXPECT_TRUE(ctrl.AcqHasProxies());
    CPAcqCtrl bare;
    EXPECT_EQ(bare.CallBack(acqcbDestroy), 1);
}

TEST(AcqCallBacks, DestructionTellsAndDropsEveryProxy)
{
    ProbeWnd leaves, stays;
    leaves.detach = true;
    CPAcqCtrl pLeaves(&leaves, Callback()), pStays(&stays, Callback());
    leaves.proxy = &pLeaves;
    {
        NoDocCtrl ctrl;
        pStays.Attach(&ctrl);
        pLeaves.Attach(&ctrl);
    }
    EXPECT_EQ(leaves.reasons, std::vector<int>{0});
    EXPECT_EQ(stays.reasons, std::vector<int>{0});
    EXPECT_TRUE(!pLeaves);
    EXPECT_TRUE(!pStays);
}

TEST(AcqSeries, FramesInMemory)
{
    DocPtr acq = MakeDoc(ptWord, {-1, 1, 4, 3});
    DocPtr series = MakeDoc(ptWord, {-1, 1, 4, 3, 3});
    FakeAcq ctrl(acq.get());
    Event stop;
    EXPECT_EQ(ctrl.AcqSeries(series.get(), nullptr, stop.h, 0), 1);
    EXPECT_FALSE(stop.Set());
    EXPECT_EQ(ctrl.m_nSeriesFrame, 3);
    EXPECT_EQ(ctrl.resumed, 7);
    for (int z = 0; z < 3; ++z)
        EXPECT_EQ(Plane(series.get(), z), z + 1);
    EXPECT_EQ(acq->m_pAccumDoc, nullptr);
    EXPECT_EQ(ctrl.log.front(), "open");
    EXPECT_EQ(ctrl.log.back(), "close");
}

TEST(AcqSeries, AStopSetBeforehandTakesNoFrame)
{
    DocPtr acq = MakeDoc(ptWord, {-1, 1, 4, 3});
    DocPtr series = MakeDoc(ptWord, {-1, 1, 4, 3, 3});
    FakeAcq ctrl(acq.get());
    Event stop;
    ::SetEvent(stop.h);
    EXPECT_EQ(ctrl.AcqSeries(series.get(), nullptr, stop.h, 0), 0);
    EXPECT_EQ(ctrl.frames, 0);
    EXPECT_EQ(ctrl.m_nSeriesFrame, 0);
}

TEST(AcqSeries, TriggerArmedForTheFirstFrameOnly)
{
    DocPtr acq = MakeDoc(ptWord, {-1, 1, 4, 3});
    DocPtr series = MakeDoc(ptWord, {-1, 1, 4, 3, 3});
    FakeAcq ctrl(acq.get());
    Event stop;
    EXPECT_EQ(ctrl.AcqSeries(series.get(), nullptr, stop.h, 2), 1);
    const std::vector<std::string> expected = {"open", "arm", "frame", "disarm", "frame", "frame", "close"};
    EXPECT_EQ(ctrl.log, expected);
}

TEST(AcqSeries, FailuresSetTheStopEvent)
{
    DocPtr acq = MakeDoc(ptWord, {-1, 1, 4, 3});
    DocPtr series = MakeDoc(ptWord, {-1, 1, 4, 3, 4});
    {
        FakeAcq ctrl(acq.get());
        ctrl.failAt = 1;
        Event stop;
        EXPECT_EQ(ctrl.AcqSeries(series.get(), nullptr, stop.h, 0), 0);
        EXPECT_TRUE(stop.Set());
        EXPECT_EQ(ctrl.m_nSeriesFrame, 1);
    }
    {
        // The second frame is due 50 ms after the start: too soon to be kept.
        FakeAcq ctrl(acq.get());
        Event stop;
        int64_t times[5] = {1000, 0, 50, 100, 150};
        EXPECT_EQ(ctrl.AcqSeries(series.get(), times, stop.h, 0), 0);
        EXPECT_TRUE(stop.Set());
        EXPECT_EQ(ctrl.m_nSeriesFrame, 1);
        EXPECT_GT(times[1], 0);
    }
    {
        // File streaming is asked for, but the document's pixels are no data file of its own.
        FakeAcq ctrl(acq.get());
        Event stop;
        EXPECT_EQ(ctrl.AcqSeries(series.get(), nullptr, stop.h, 1), 1);
        EXPECT_EQ(ctrl.m_nSeriesFrame, 4);
    }
}

TEST(RawDisk, WritesRegularFilesOnly)
{
    char folder[] = "/tmp/ppopXXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/frames.raw";
    {
        CRawDisk disk;
        ASSERT_EQ(disk.Open(path.c_str(), 16, GENERIC_WRITE), 1);
        std::vector<BYTE> bytes(100);
        for (int i = 0; i < 100; ++i)
            bytes[i] = static_cast<BYTE>(i);
        EXPECT_EQ(disk.Write(bytes.data(), 40), 1);
        EXPECT_EQ(disk.Write(bytes.data() + 40, 60), 1);
        EXPECT_TRUE(disk.Close());
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<char> back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(back.size(), 100u);
    EXPECT_EQ(back[99], 99);
    std::remove(path.c_str());
    ::rmdir(folder);

    CRawDisk device;
    EXPECT_EQ(device.Open("/dev/null", 16, GENERIC_WRITE), 0);
    EXPECT_NE(device.GetError().Find("not a regular file"), -1);
    EXPECT_EQ(device.Write("x", 1), 0);
    EXPECT_EQ(device.Open("/tmp", 16, GENERIC_WRITE), 0);
    EXPECT_EQ(device.Open("", 16, GENERIC_WRITE), 0);
    EXPECT_NE(device.GetError().Find("no disk specified"), -1);
}

TEST(VirtualLock, KeepsARangeResident)
{
    std::vector<BYTE> frame(4096);
    CVirtualLock lock(frame.data(), frame.size(), 1);
    EXPECT_TRUE(lock.IsLocked());
    lock.Unlock();
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_EQ(lock.Lock(nullptr, 10), 0);
}

TEST(UniquePtrList, NoDuplicatesAndAnEmptyEvent)
{
    CUniquePtrList list;
    int a, b;
    EXPECT_EQ(::WaitForSingleObject(list.GetEvent(), 0), WAIT_OBJECT_0);
    list.AddTail(&a);
    list.AddTail(&a);
    list.AddTail(&b);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_NE(::WaitForSingleObject(list.GetEvent(), 0), WAIT_OBJECT_0);
    list.Remove(&a);
    list.Remove(&b);
    EXPECT_EQ(::WaitForSingleObject(list.GetEvent(), 0), WAIT_OBJECT_0);
}
