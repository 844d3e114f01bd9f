// The acquisition control: proxies and callbacks, the default series, and its small tools.

#include "AcqCtrl.h"
#include "DocTestUtil.h"
#include "PpSupport.h"
#include "PpTestUtil.h"
#include "TempDir.h"

#include "mfc/CWnd.h"
#include "win32/file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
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

// The cast turns a ProbeWnd member into the general callback type, so a proxy made with it must be
// given a ProbeWnd as its window.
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
    // An arbitrary status the series has to hand back through AcqResume when it is done; resumed
    // starts at -1 to show whether that happened.
    DWORD AcqGetStatus() override { return 7; }
    void AcqResume(DWORD status) override { resumed = static_cast<int>(status); }
    int AcqSingle() override
    {
        // failAt counts the frames that succeed first: with 1, the first frame is taken and the
        // second fails. The default of -1 is never reached.
        if (frames == failAt)
            return 0;
        ++frames;
        lw::test::ForEachSample(
            m_doc, true, [&](BYTE* p, int, int, int, int, int) { lw::test::PutValue(p, ptWord, frames); });
        // The document is told of the change after the samples are written, for its whole extent
        // along dimension 3.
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

// Reads one sample of plane z, at index 2 along dimension 2 and 1 along dimension 3, so frames
// must be at least 3 by 2. One sample is enough because FakeAcq fills a frame with a single value.
double Plane(CLumwiseDoc* doc, int z)
{
    int64_t first[7] = {0, 0, 0, 0, z, 0, 0};
    int64_t count[7] = {0, doc->m_aSize[1], doc->m_aSize[2], doc->m_aSize[3], 1, 1, 1};
    lw::CDocBlock block(doc->m_pDataHolder, first, count, false);
    return lw::test::GetValue(block.Data() + 2 * block.Step(2) + 1 * block.Step(3), doc->m_nDataType);
}

struct Event {
    // A manual-reset event, at first not set: Set() can look at it repeatedly without clearing it.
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
    // Attaching p1 a second time must not register it twice, as its window is called once below.
    // The answers are combined bit by bit: 1 & 2 is 0, where a logical AND would give 1.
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
    // Without a control or window a proxy answers 1, as the control does when it has no proxies.
    CPAcqCtrl bare;
    EXPECT_EQ(bare.CallBack(acqcbDestroy), 1);
}

TEST(AcqCallBacks, DestructionTellsAndDropsEveryProxy)
{
    ProbeWnd leaves, stays;
    // This window detaches its proxy from inside the callback, so the control's list of proxies
    // changes while the control is still telling them. Both windows must still be called exactly
    // once.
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
    // The stop is looked at before the first frame, so the source is not asked for one.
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
    // Flag 2 arms the trigger after the shutter has opened and disarms it once the first frame is
    // in; the other two frames run free.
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
        // Element 0 gives the ticks per second, so 50 means 50 ms; elements 1 to 4 are the due
        // times of the four frames. The array is also output: element 1 goes in as 0 and comes
        // back above 0.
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

// Flag 1 with a document whose pixels are a data file of its own: the frames are streamed to the
// file back to back, and the file is the document's storage again afterwards, every frame in its
// plane.
TEST(AcqSeries, FramesStreamedToTheDocumentsDataFile)
{
    lw::test::TempDir dir;
    std::string path = dir.file("series.ids");
    DocPtr acq = MakeDoc(ptWord, {-1, 1, 4, 3});
    DocPtr series = MakeDoc(ptWord, {16, 1, 4, 3, 3}, -8, path.data());
    ASSERT_TRUE(series);
    ASSERT_TRUE(series->IsMappedFile());
    FakeAcq ctrl(acq.get());
    Event stop;
    EXPECT_EQ(ctrl.AcqSeries(series.get(), nullptr, stop.h, 1), 1);
    EXPECT_FALSE(stop.Set());
    EXPECT_EQ(ctrl.m_nSeriesFrame, 3);
    EXPECT_EQ(ctrl.resumed, 7);
    EXPECT_EQ(series->m_aSize[4], 3);
    EXPECT_TRUE(series->IsMappedFile());
    EXPECT_EQ(std::string(series->m_strDataFile), path);
    for (int z = 0; z < 3; ++z)
        EXPECT_EQ(Plane(series.get(), z), z + 1) << "plane " << z;
    EXPECT_EQ(acq->m_pAccumDoc, nullptr);
    EXPECT_EQ(ctrl.log.back(), "close");
    // Lets go of the document, and with it the mapped file, before the file is read on its own.
    series.reset();
    std::ifstream in(path, std::ios::binary);
    std::vector<uint16_t> file(4 * 3 * 3);
    in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size() * 2));
    ASSERT_TRUE(in);
    // A plane has 4 * 3 = 12 elements, so 0 to 11 hold 1, 12 to 23 hold 2 and 24 to 35 hold 3.
    for (size_t i = 0; i < file.size(); ++i)
        ASSERT_EQ(file[i], i / 12 + 1) << "element " << i;
}

TEST(RawDisk, WritesRegularFilesOnly)
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/ppopXXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/frames.raw";
    {
        CRawDisk disk;
        ASSERT_EQ(disk.Open(path.c_str(), 16, GENERIC_WRITE), 1);
        std::vector<BYTE> bytes(100);
        for (int i = 0; i < 100; ++i)
            bytes[i] = static_cast<BYTE>(i);
        // Both writes are larger than the 16 bytes asked for in Open, and the second must follow
        // on directly from the first.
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
    // After the refused Open there is no file, and Write reports that with 0.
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
    // The event means "empty", so it is set for a new list, reset while a pointer is held and set
    // again after the last Remove. Only the addresses of a and b are used, so they need no value.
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

namespace
{

std::vector<BYTE> Pattern(size_t n)
{
    std::vector<BYTE> bytes(n);
    // i * 7 alone repeats every 256 bytes, which would hide blocks written in the wrong place. The
    // i / 251 term shifts the repeat: byte 0 is 0, but byte 256 is 1792 + 1, which is 1 as a byte.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<BYTE>(i * 7 + i / 251);
    return bytes;
}

} // namespace

TEST(RawDisk, ARoundTripOfALengthThatIsNoWholeNumberOfSectors)
{
    char folder[] = "/tmp/rawdiskXXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/series.raw";
    const std::vector<BYTE> data = Pattern(3 * CRawDisk::kSectorSize + 1000);
    {
        CRawDisk disk;
        ASSERT_EQ(disk.Open(path.c_str(), 2 * CRawDisk::kSectorSize, GENERIC_WRITE), 1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(disk.GetBuffer()) % CRawDisk::kSectorSize, 0u);
        // Pieces of every size: smaller than a sector, across sectors, larger than the buffer.
        size_t at = 0;
        // The pieces add up to the data: 1000 + 100 + 3 sectors - 100 is 3 sectors + 1000. The
        // last one is larger than the two-sector buffer.
        for (size_t piece : {size_t(1000), size_t(100), size_t(3 * CRawDisk::kSectorSize - 100)}) {
            ASSERT_EQ(disk.Write(data.data() + at, static_cast<DWORD>(piece)), 1);
            at += piece;
        }
        ASSERT_EQ(at, data.size());
        EXPECT_TRUE(disk.Close());
    }
    EXPECT_EQ(std::filesystem::file_size(path), data.size()) << "cut to the data's length";
    CRawDisk reader;
    ASSERT_EQ(reader.Open(path.c_str(), 2 * CRawDisk::kSectorSize, GENERIC_READ), 1);
    std::vector<BYTE> back;
    std::vector<BYTE> chunk(2 * CRawDisk::kSectorSize);
    DWORD got = 0;
    // A read may bring less than a full chunk, so only the got bytes it reports are appended.
    while (reader.Read(chunk.data(), static_cast<DWORD>(chunk.size()), &got))
        back.insert(back.end(), chunk.begin(), chunk.begin() + got);
    EXPECT_EQ(back, data);
    EXPECT_FALSE(reader.Read(chunk.data(), static_cast<DWORD>(chunk.size() + 1))) << "beyond the buffer";
    reader.Close();
    std::filesystem::remove_all(folder);
}

TEST(VirtualLock, TheSameRangeTwiceChangesNothing)
{
    std::vector<BYTE> frame(4096);
    CVirtualLock lock;
    // Locking can fail where the system limits locked memory, so the result is kept and compared
    // instead of being required to succeed.
    const int first = lock.Lock(frame.data(), frame.size());
    EXPECT_EQ(lock.Lock(frame.data(), frame.size()), first);
    EXPECT_EQ(lock.IsLocked(), first != 0);
}

TEST(ThreadPriority, ARealTimePriorityOrTheHighestNormalOneReported)
{
    // A thread of its own takes the priority change, so the other tests keep theirs. Whether
    // real-time priority is granted depends on the machine; a refusal must come with the error
    // named below.
    std::thread worker([] {
        ::SetLastError(0);
        const BOOL realTime = SetThreadAbsolutePriority(10);
        if (!realTime)
            EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));
    });
    worker.join();
}

TEST(PciScan, ReadsTheSlotsOfTheFolderAndShowsTheCommandRegister)
{
    char folder[] = "/tmp/pciXXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    // Writes the first 64 bytes of a PCI configuration space, low byte first: vendor 0x8086 is
    // stored as 0x86, 0x80, and the device number is 0x1234 for all slots.
    auto slot = [&](const char* name, unsigned vendor, unsigned command) {
        const std::filesystem::path dir = std::filesystem::path(folder) / name;
        std::filesystem::create_directories(dir);
        std::vector<BYTE> config(64, 0);
        config[0] = vendor & 0xFF;
        config[1] = vendor >> 8;
        config[2] = 0x34;
        config[3] = 0x12;
        config[4] = command & 0xFF;
        config[5] = command >> 8;
        config[8] = 0x02;
        config[10] = 0xEE; // not the command register
        std::ofstream(dir / "config", std::ios::binary)
            .write(reinterpret_cast<const char*>(config.data()), 64);
    };
    // The folder name is domain:bus:device.function in hex. The slot number joins the last two as
    // device * 8 + function: 1f.3 gives 31 * 8 + 3 = 251, the FB in the table, and 01.1 gives 9.
    // Vendor 0xFFFF marks an empty slot, so two of the three are reported.
    slot("0000:00:1f.3", 0x8086, 0x0406);
    slot("0000:02:00.0", 0xFFFF, 0);
    slot("0000:03:01.1", 0x10DE, 0x0007);
    _PCI_SLOT_INFO records[4] = {};
    EXPECT_EQ(ScanPciFolder(folder, records, 0), 0u);
    ASSERT_EQ(ScanPciFolder(folder, records, 4), 2u);
    EXPECT_EQ(records[0].BusNumber, 0u);
    EXPECT_EQ(records[0].SlotNumber, 0x1Fu * 8 + 3);
    EXPECT_EQ(records[1].BusNumber, 3u);
    EXPECT_EQ(records[1].SlotNumber, 9u);
    const std::string table = std::string(folder) + "/table.txt";
    FILE* out = std::fopen(table.c_str(), "w");
    EXPECT_EQ(PrintScanPciBusses(folder, out), 1u);
    // Closing flushes the table to disk, which must happen before it is read back.
    std::fclose(out);
    std::ifstream in(table);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("  1 00 FB  8086  1234  0002  0406  "), std::string::npos) << text;
    EXPECT_EQ(text.find("FFFF"), std::string::npos);
    std::filesystem::remove_all(folder);
}

TEST(UniquePtrList, RemoveAllAndTheWaitForEmpty)
{
    CUniquePtrList list;
    int a = 0;
    list.AddTail(&a);
    list.AddTail(&a);
    EXPECT_EQ(list.WaitForEmpty(0), static_cast<DWORD>(WAIT_TIMEOUT));
    // One Remove is enough although the pointer was added twice, as the second AddTail added
    // nothing.
    list.Remove(&a);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.WaitForEmpty(0), static_cast<DWORD>(WAIT_OBJECT_0));
    // Clearing a list that is already empty must leave the event set.
    list.RemoveAll();
    EXPECT_EQ(list.WaitForEmpty(0), static_cast<DWORD>(WAIT_OBJECT_0));
}
