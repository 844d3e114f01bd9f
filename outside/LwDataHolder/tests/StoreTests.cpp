/*
 * Exercises stores of multi-axis pixel data kept in memory, in one file, in a series of part
 * files, or as a window onto another store. A test builds a store from a layout whose first size
 * is the bits per sample and whose next sizes run from the fastest axis to the slowest: channel,
 * x, y, plane. It asks for a block, a sub-range of the store, works on the block's bytes through a
 * raw pointer, and checks the result by a second route such as a new block, the file itself or the
 * owning store. Writable blocks often sit in an inner scope, because a window may hand out a copy
 * that reaches its owner when the block is released.
 */
#include "StoreTestUtil.h"
#include "TempDir.h"
#include "win32/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <latch>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

using lw::test::BlockData;
using lw::test::Layout;
using lw::test::Request;

namespace
{

constexpr DWORD kReadWrite = LW_ACCESS_READ | LW_ACCESS_WRITE;

// With null data the store allocates its own memory. Otherwise it works directly on the caller's
// buffer, which must then outlive the store. The layout asks for read access only, yet tests write
// through these stores, since a memory store grants writing anyway.
CComPtr<IDataHolder> MemStore(std::initializer_list<int64_t> sizes, void* data = nullptr)
{
    CComPtr<ISimpleMemDataHolder> mem;
    SDataLayout l = Layout(sizes, LW_ACCESS_READ, data);
    EXPECT_EQ(CreateSimpleMemDataHolder(&mem.p, &l, nullptr), S_OK);
    return CComPtr<IDataHolder>(mem.p);
}

// The path travels in the layout's data pointer, where a memory store would expect its buffer. A
// caller that expects a failure passes its code and ignores the returned pointer.
CComPtr<IDataHolder> FileStore(const std::string& path, std::initializer_list<int64_t> sizes, DWORD access,
                               HRESULT expected = S_OK)
{
    CComPtr<ISimpleFileDataHolder> file;
    SDataLayout l = Layout(sizes, access, const_cast<char*>(path.c_str()));
    EXPECT_EQ(CreateSimpleFileDataHolder(&file.p, &l, nullptr), expected);
    return CComPtr<IDataHolder>(file.p);
}

// Counts the blocks open to ordinary users, in units of the fragment size. If the query itself
// fails the answer is false, so the large tests skip instead of running out of disk.
bool HasFreeSpace(const std::string& folder, uint64_t bytes)
{
    struct statvfs vs;
    return statvfs(folder.c_str(), &vs) == 0 && uint64_t(vs.f_bavail) * vs.f_frsize > bytes;
}

// Reads through its own descriptor, so the value comes from the file and not from a store's block.
// The start value 0xEE is one that no test expects, so a read that fails cannot pass for a correct
// byte.
uint8_t PreadByte(const std::string& path, off_t at)
{
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    uint8_t b = 0xEE;
    EXPECT_EQ(pread(fd, &b, 1, at), 1);
    close(fd);
    return b;
}

// Declared ahead because a test above the definition needs it. The default for expected may appear
// in one declaration only, so it stands here and the definition leaves it out.
CComPtr<IDataHolder> Window(IDataHolder* owner, std::initializer_list<int64_t> sizes,
                            std::initializer_list<int64_t> first, HRESULT expected = S_OK);

// 16-bit samples, 2 channels, 8 x 4: a sample at (c, x, y) lies at 2 * (c + 2 * (x + 8 * y)).
TEST(MemDataHolder, WrittenThroughABlockReadBackWhole)
{
    CComPtr<IDataHolder> store = MemStore({16, 2, 8, 4});
    SDataLayout* own = nullptr;
    ASSERT_EQ(store->GetLayout(&own), S_OK);
    // The layout asked for reading only; the memory store adds write access by itself.
    EXPECT_EQ(own->dwAccess & kReadWrite, kReadWrite);
    int64_t bytes = 0;
    EXPECT_EQ(store->GetDataSize(&bytes), S_OK);
    // 16 bits * 2 * 8 * 4 = 1024 bits, which is 128 bytes.
    EXPECT_EQ(bytes, 128);

    CComPtr<ISimpleMemDataHolder> asMem;
    EXPECT_EQ(store->QueryInterface(IID_ISimpleMemDataHolder, reinterpret_cast<void**>(&asMem.p)), S_OK);

    {
        // Line y = 2 with both channels and all of x. The block starts at channel 0 of that line,
        // so channel 1 of pixel x is sample 1 + 2 * x.
        SDataLayout line = Request(store, {0, 0, 2}, {-1, -1, 1}, kReadWrite);
        CComPtr<IDataBlock> block;
        ASSERT_EQ(store->GetBlock(&line, &block.p, 0), S_OK);
        auto* p = reinterpret_cast<uint16_t*>(BlockData(block));
        for (int x = 0; x < 8; ++x)
            p[1 + 2 * x] = static_cast<uint16_t>(1000 + x); // channel 1
    }
    SDataLayout whole = Request(store, {}, {});
    CComPtr<IDataBlock> block;
    ASSERT_EQ(store->GetBlock(&whole, &block.p, 0), S_OK);
    auto* all = reinterpret_cast<const uint16_t*>(BlockData(block));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(all[c + 2 * (x + 8 * y)], (y == 2 && c == 1) ? 1000 + x : 0);
}

TEST(MemDataHolder, UsesTheCallersBuffer)
{
    std::vector<uint8_t> buffer(3 * 5, 7);
    CComPtr<IDataHolder> store = MemStore({8, 3, 5}, buffer.data());
    // Channel 2 of pixel 4 is the last byte of the buffer: 2 + 3 * 4 = 14. The equal addresses
    // prove that the block points into the caller's memory and is no copy.
    SDataLayout r = Request(store, {2, 4}, {1, 1}, kReadWrite);
    CComPtr<IDataBlock> block;
    ASSERT_EQ(store->GetBlock(&r, &block.p, 0), S_OK);
    EXPECT_EQ(BlockData(block), buffer.data() + 2 + 3 * 4);
    *BlockData(block) = 42;
    EXPECT_EQ(buffer[14], 42);
}

TEST(MemDataHolder, ImpossibleSizesFailWithoutAStore)
{
    CComPtr<ISimpleMemDataHolder> mem;
    // 8 bytes * 2^90 elements is 2^93 bytes, beyond 64 bits. The size calculation has to notice
    // the overflow, or a wrapped product could look like a small, valid size.
    SDataLayout overflow = Layout({64, 1 << 30, 1 << 30, 1 << 30}, LW_ACCESS_READ);
    EXPECT_EQ(CreateSimpleMemDataHolder(&mem.p, &overflow, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(mem.p, nullptr);
    // 2^50 bytes: more than any process can address.
    SDataLayout huge = Layout({8, 1 << 25, 1 << 25}, LW_ACCESS_READ);
    EXPECT_EQ(CreateSimpleMemDataHolder(&mem.p, &huge, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(mem.p, nullptr);
}

TEST(MemDataHolder, UseBeforeInitAndNullArguments)
{
    CComPtr<ISimpleMemDataHolder> mem;
    // A null layout is accepted here and yields an object that has not been set up, whereas Init
    // called directly with null answers E_POINTER. Until a successful Init, asking for the layout
    // or a block gives E_UNEXPECTED.
    ASSERT_EQ(CreateSimpleMemDataHolder(&mem.p, nullptr, nullptr), S_OK);
    SDataLayout* l = nullptr;
    EXPECT_EQ(mem->GetLayout(&l), E_UNEXPECTED);
    SDataLayout r = Layout({8, 4}, LW_ACCESS_READ);
    CComPtr<IDataBlock> block;
    EXPECT_EQ(mem->GetBlock(&r, &block.p, 0), E_UNEXPECTED);
    EXPECT_EQ(mem->Init(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(CreateSimpleMemDataHolder(nullptr, nullptr, nullptr), E_POINTER);
}

TEST(MemDataHolder, ReInitKeepsEarlierBlocksValid)
{
    // 256 bytes, so index 255 is the last one. The block has to keep the old memory alive by
    // itself, as Init replaces the store's buffer with one of 1024 bytes while the block is still
    // held.
    CComPtr<IDataHolder> store = MemStore({8, 1, 16, 16});
    SDataLayout r = Request(store, {}, {}, kReadWrite);
    CComPtr<IDataBlock> old;
    ASSERT_EQ(store->GetBlock(&r, &old.p, 0), S_OK);
    BlockData(old)[255] = 9;
    SDataLayout bigger = Layout({8, 1, 32, 32}, LW_ACCESS_READ);
    ASSERT_EQ(store->Init(&bigger, nullptr), S_OK);
    EXPECT_EQ(BlockData(old)[255], 9);
    int64_t bytes = 0;
    store->GetDataSize(&bytes);
    EXPECT_EQ(bytes, 1024);
}

// Pins the identifiers in their text form, so that changing one of them by accident breaks a test.
TEST(DataHolder, InterfaceIdentifiers)
{
    EXPECT_EQ(lw::GuidToString(IID_IDataHolder), "{1E8FD50D-6725-44F2-820C-C95454CB2C0C}");
    EXPECT_EQ(lw::GuidToString(IID_ISimpleMemDataHolder), "{D640C1EE-D90F-4E52-B6BB-4B04691ACEDE}");
    EXPECT_EQ(lw::GuidToString(IID_ISimpleFileDataHolder), "{DD174F6E-F82B-4546-8803-C383C3B5356F}");
    EXPECT_EQ(lw::GuidToString(IID_ISimpleRefDataHolder), "{2B09392F-71CE-4F50-9400-9FB8383C2DA9}");
    EXPECT_EQ(lw::GuidToString(IID_IProgress), "{3815EBFF-CD4B-44B6-A2C9-3DD617543FE8}");
}

TEST(DataHolder, EachKindAnswersItsInterfaces)
{
    // Declared before the stores, so it is destroyed after them and the folder object outlives
    // their use of the files.
    lw::test::TempDir dir;
    const std::string a = dir.file("a.ids"), b = dir.file("b.ids");
    CComPtr<IDataHolder> mem = MemStore({8, 4});
    CComPtr<IDataHolder> file = FileStore(a, {8, 4}, kReadWrite);
    CComPtr<ISimpleFileDataHolder> multi;
    SDataLayout l = Layout({8, 4}, kReadWrite, const_cast<char*>(b.c_str()));
    ASSERT_EQ(CreateFakeMultiDataHolder(&multi.p, &l, nullptr), S_OK);
    CComPtr<IDataHolder> ref = Window(mem, {8, 2}, {1});
    // Pairs each store with the one specific interface it must answer. The multi-file store shares
    // its interface with the single-file store, so a caller can't tell the two apart by the
    // interface alone.
    struct Kind {
        IDataHolder* store;
        const IID* own;
    } kinds[] = {{mem, &IID_ISimpleMemDataHolder},
                 {file, &IID_ISimpleFileDataHolder},
                 {multi, &IID_ISimpleFileDataHolder},
                 {ref, &IID_ISimpleRefDataHolder}};
    const IID* all[] = {&IID_ISimpleMemDataHolder, &IID_ISimpleFileDataHolder, &IID_ISimpleRefDataHolder};
    for (const Kind& k : kinds) {
        ASSERT_TRUE(k.store);
        for (const IID* iid : {&IID_IUnknown, &IID_IDataHolder, k.own}) {
            CComPtr<IUnknown> p;
            EXPECT_EQ(k.store->QueryInterface(*iid, reinterpret_cast<void**>(&p.p)), S_OK);
        }
        for (const IID* iid : all) {
            if (iid == k.own)
                continue;
            // Starts as a non-null dummy, so the null check below proves that a refused query
            // clears the output. It is a raw pointer because a smart pointer would try to release
            // the dummy.
            IUnknown* p = reinterpret_cast<IUnknown*>(1);
            EXPECT_EQ(k.store->QueryInterface(*iid, reinterpret_cast<void**>(&p)), E_NOINTERFACE);
            EXPECT_EQ(p, nullptr);
        }
    }
}

// One request that covers the whole store except on a single axis, where first and count are
// replaced, together with the result it must give.
struct BadRequest {
    const char* name;
    int axis;
    int64_t first;
    int64_t count;
    HRESULT expected;
};

TEST(DataHolder, RequestsOutsideTheStoreAreRefused)
{
    // 8 bits, 2 channels, 8 x 4.
    const BadRequest cases[] = {
        {"past the end of x", 2, 7, 2, E_INVALIDARG}, {"negative first", 3, -1, 1, E_INVALIDARG},
        {"negative count", 3, 0, -1, E_INVALIDARG},   {"more lines than there are", 3, 0, 5, E_INVALIDARG},
        {"an unused axis", 5, 1, 1, E_INVALIDARG},    {"far beyond", 3, INT64_MAX, 1, E_INVALIDARG},
        {"nothing wanted", 2, 3, 0, S_FALSE},
    };
    lw::test::TempDir dir;
    CComPtr<IDataHolder> stores[] = {MemStore({8, 2, 8, 4}),
                                     FileStore(dir.file("r.ids"), {8, 2, 8, 4}, kReadWrite)};
    // The same cases run against memory and file stores, so both kinds must apply the same range
    // rules.
    for (IDataHolder* store : stores) {
        for (const BadRequest& c : cases) {
            SCOPED_TRACE(c.name);
            // Only the named axis differs from a valid request, so that axis alone decides the
            // result. For x, 7 + 2 = 9 exceeds 8. With first at INT64_MAX, first + count would
            // overflow, so a range check must not rely on that sum. A count of zero is no error:
            // it gives S_FALSE, still without a block.
            SDataLayout r = Request(store, {}, {});
            r.axes[c.axis].nFirst = c.first;
            r.axes[c.axis].nCount = c.count;
            // The dummy address shows that the output is set to null on refusal and on S_FALSE
            // alike.
            IDataBlock* block = reinterpret_cast<IDataBlock*>(1);
            EXPECT_EQ(store->GetBlock(&r, &block, 0), c.expected);
            EXPECT_EQ(block, nullptr);
        }
        SDataLayout r = Request(store, {}, {});
        r.axes[0].nBlockBytes = 2; // another sample size
        CComPtr<IDataBlock> block;
        EXPECT_EQ(store->GetBlock(&r, &block.p, 0), E_INVALIDARG);
        r = Request(store, {}, {});
        r.axes[1].nBlockBytes = 1; // lines would overlap the channels
        EXPECT_EQ(store->GetBlock(&r, &block.p, 0), E_INVALIDARG);
        EXPECT_EQ(store->GetBlock(nullptr, &block.p, 0), E_POINTER);
        // The layout still carries the bad stride from above, so E_POINTER here also shows that a
        // missing output is reported ahead of a bad layout.
        EXPECT_EQ(store->GetBlock(&r, nullptr, 0), E_POINTER);
    }
}

TEST(FileDataHolder, BytesWrittenAppearInTheFile)
{
    lw::test::TempDir dir;
    const std::string path = dir.file("data.ids");
    CComPtr<IDataHolder> store = FileStore(path, {16, 1, 100, 10}, kReadWrite);
    const char* name = nullptr;
    EXPECT_EQ(store->GetFileName(&name), S_OK);
    EXPECT_STREQ(name, path.c_str());
    SDataLayout* own = nullptr;
    ASSERT_EQ(store->GetLayout(&own), S_OK);
    EXPECT_STREQ(static_cast<const char*>(own->pData), path.c_str());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // 2 bytes * 100 * 10: the file has its full length as soon as the store exists, before any
    // block is written.
    EXPECT_EQ(st.st_size, 2000);
    {
        SDataLayout r = Request(store, {0, 10, 3}, {1, 2, 1}, kReadWrite);
        CComPtr<IDataBlock> block;
        ASSERT_EQ(store->GetBlock(&r, &block.p, 0), S_OK);
        std::memcpy(BlockData(block), "\x01\x02\x03\x04", 4);
    }
    EXPECT_EQ(store->Flush(0), S_OK);
    // Byte 2 * 310 = 620. The four written bytes therefore lie at 620 to 623, and the two reads
    // check the first and the last of them.
    const off_t at = 2 * (10 + 100 * 3);
    EXPECT_EQ(PreadByte(path, at), 1);
    EXPECT_EQ(PreadByte(path, at + 3), 4);

    // A plain write to the file shows in the next block.
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "\x55", 1, 1999), 1);
    close(fd);
    // The last sample starts at 2 * (99 + 100 * 9) = 1998, so the byte written at 1999 is the
    // second one of this block.
    SDataLayout r = Request(store, {0, 99, 9}, {1, 1, 1});
    CComPtr<IDataBlock> block;
    ASSERT_EQ(store->GetBlock(&r, &block.p, 0), S_OK);
    EXPECT_EQ(BlockData(block)[1], 0x55);
}

TEST(FileDataHolder, ReadOnlyStoreOnAUsersFile)
{
    lw::test::TempDir dir;
    const std::string path = dir.file("user.ids");
    lw::test::WriteFile(path, std::string(64, 'u'));
    CComPtr<IDataHolder> store = FileStore(path, {8, 1, 8, 8}, LW_ACCESS_READ);
    SDataLayout* own = nullptr;
    ASSERT_EQ(store->GetLayout(&own), S_OK);
    EXPECT_EQ(own->dwAccess & LW_ACCESS_WRITE, 0u);
    SDataLayout r = Request(store, {}, {});
    CComPtr<IDataBlock> block;
    ASSERT_EQ(store->GetBlock(&r, &block.p, 0), S_OK);
    EXPECT_EQ(BlockData(block)[63], 'u');
    // GetBlock writes straight into the raw pointer, so the old reference has to be given up first
    // or it would be lost.
    block.Release();
    r.dwAccess = kReadWrite;
    EXPECT_EQ(store->GetBlock(&r, &block.p, 0), E_ACCESSDENIED);
    EXPECT_EQ(store->Clear(nullptr, 0), E_ACCESSDENIED);

    // A user's file too short for the buffer is never extended by a read-only store.
    FileStore(path, {8, 1, 8, 9}, LW_ACCESS_READ, HRESULT_FROM_WIN32(ERROR_HANDLE_EOF));
    // A read-only store does not create a file that is absent; it reports it as not found. The
    // call before it needs 72 bytes and finds 64.
    FileStore(dir.file("missing.ids"), {8, 4}, LW_ACCESS_READ, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(lw::test::ReadFile(path), std::string(64, 'u'));
}

// A user's file mapped copy-on-write: the store reads the file and takes writes and a clear, the
// file keeps its bytes, and the store sees its own writes only.
TEST(FileDataHolder, CopyOnWriteStoreOnAUsersFileNeverWritesIt)
{
    lw::test::TempDir dir;
    const std::string path = dir.file("user.ids");
    lw::test::WriteFile(path, std::string(64, 'u'));
    ::chmod(path.c_str(), 0444);
    // The file's mode is now read-only, so an ordinary user could not open it for writing. The
    // store must still come up writable, which works because a private mapping needs no more than
    // read access to the file.
    CComPtr<IDataHolder> store = FileStore(path, {8, 1, 8, 8}, kReadWrite | LW_ACCESS_PRIVATE);
    ASSERT_TRUE(store);
    SDataLayout* own = nullptr;
    ASSERT_EQ(store->GetLayout(&own), S_OK);
    EXPECT_EQ(own->dwAccess & (LW_ACCESS_WRITE | LW_ACCESS_PRIVATE), LW_ACCESS_WRITE | LW_ACCESS_PRIVATE);
    SDataLayout r = Request(store, {0, 2, 3}, {1, 1, 1}, kReadWrite);
    CComPtr<IDataBlock> block;
    ASSERT_EQ(store->GetBlock(&r, &block.p, 0), S_OK);
    EXPECT_EQ(BlockData(block)[0], 'u');
    BlockData(block)[0] = 'w';
    block.Release();
    // Flush succeeds although private changes have nowhere to go; the file comparison below
    // confirms that nothing was written.
    EXPECT_EQ(store->Flush(0), S_OK);
    r = Request(store, {}, {});
    ASSERT_EQ(store->GetBlock(&r, &block.p, 0), S_OK);
    // A second block shows the write made through the first one, so private changes belong to the
    // store and not to a single block. The neighbouring byte still comes from the file.
    EXPECT_EQ(BlockData(block)[3 * 8 + 2], 'w');
    EXPECT_EQ(BlockData(block)[3 * 8 + 3], 'u');
    block.Release();
    EXPECT_EQ(lw::test::ReadFile(path), std::string(64, 'u'));

    // Clearing hides the file's bytes behind private zeros: a new block reads 64 zeros while the
    // file still holds its own content.
    EXPECT_EQ(store->Clear(nullptr, 0), S_OK);
    ASSERT_EQ(store->GetBlock(&r, &block.p, 0), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(BlockData(block)), 64), std::string(64, '\0'));
    block.Release();
    EXPECT_EQ(lw::test::ReadFile(path), std::string(64, 'u'));

    // Never created nor extended.
    FileStore(path, {8, 1, 8, 9}, kReadWrite | LW_ACCESS_PRIVATE, HRESULT_FROM_WIN32(ERROR_HANDLE_EOF));
    FileStore(dir.file("missing.ids"), {8, 4}, kReadWrite | LW_ACCESS_PRIVATE,
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(lw::test::ReadFile(path), std::string(64, 'u'));
    ::chmod(path.c_str(), 0644);
}

TEST(FileDataHolder, FourGigabyteSparseStore)
{
    lw::test::TempDir dir;
    const int64_t size = int64_t(4) << 30;
    // Asks for 1 GiB beyond the nominal size, though the file should stay sparse, so that a store
    // which did fill the whole file would not exhaust the disk.
    if (!HasFreeSpace(dir.path(), uint64_t(size) + (uint64_t(1) << 30)))
        GTEST_SKIP() << "not enough free disk space for a 4 GiB store";
    const std::string path = dir.file("big.ids");
    CComPtr<IDataHolder> store = FileStore(path, {8, 1, 65536, 65536}, kReadWrite);
    ASSERT_TRUE(store);
    {
        // The last byte lies at 65535 + 65536 * 65535 = 2^32 - 1. Reaching it needs offset
        // arithmetic wider than a signed 32-bit integer.
        SDataLayout last = Request(store, {0, 65535, 65535}, {1, 1, 1}, kReadWrite);
        CComPtr<IDataBlock> block;
        ASSERT_EQ(store->GetBlock(&last, &block.p, 0), S_OK);
        *BlockData(block) = 0xA5;
    }
    SDataLayout last = Request(store, {0, 65535, 65535}, {1, 1, 1});
    CComPtr<IDataBlock> block;
    ASSERT_EQ(store->GetBlock(&last, &block.p, 0), S_OK);
    EXPECT_EQ(*BlockData(block), 0xA5);
    EXPECT_EQ(store->Flush(0), S_OK);
    EXPECT_EQ(PreadByte(path, size - 1), 0xA5);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, size);
    // st_blocks counts units of 512 bytes. Less than 1 MiB on disk for a 4 GiB file shows that
    // neither creating the store nor writing one byte filled the gap.
    EXPECT_LT(int64_t(st.st_blocks) * 512, int64_t(1) << 20);
}

TEST(FileDataHolder, MultiFileStoreSpreadsOverParts)
{
    lw::test::TempDir dir;
    // Two and a half parts, so the last part is shorter than the others.
    const int64_t size = LW_MULTI_FILE_PART_BYTES * 2 + (LW_MULTI_FILE_PART_BYTES >> 1);
    if (!HasFreeSpace(dir.path(), uint64_t(size) + (uint64_t(1) << 30)))
        GTEST_SKIP() << "not enough free disk space";
    const std::string path = dir.file("multi.ids");
    CComPtr<ISimpleFileDataHolder> multi;
    // 4 MiB planes: planes 256 and 512 begin the second and the third part.
    SDataLayout l = Layout({8, 4, 1024, 1024, 640}, kReadWrite, const_cast<char*>(path.c_str()));
    ASSERT_EQ(CreateFakeMultiDataHolder(&multi.p, &l, nullptr), S_OK);
    LONG parts = 0;
    EXPECT_EQ(multi->GetPartCount(&parts), S_OK);
    ASSERT_EQ(parts, 3);
    const char* part = nullptr;
    // Part indexes run from 0 to 2. Part 0 is the plain path and the later ones append their
    // index, so index 3 is refused.
    EXPECT_EQ(multi->GetPartPath(2, &part), S_OK);
    EXPECT_EQ(std::string(part), path + ".2");
    EXPECT_EQ(multi->GetPartPath(3, &part), E_INVALIDARG);
    {
        SDataLayout r = Request(multi, {}, {}, kReadWrite);
        CComPtr<IDataBlock> block;
        ASSERT_EQ(multi->GetBlock(&r, &block.p, 0), S_OK);
        // One pointer covers the whole store, so the parts must appear at consecutive addresses
        // even though they are separate files.
        uint8_t* all = BlockData(block);
        all[0] = 1;
        // A plane is 2^22 bytes, so plane 256 starts at 2^30. The casts matter: 512 << 22 is 2^31,
        // which no longer fits a 32-bit int.
        all[int64_t(256) << 22] = 2;
        all[int64_t(512) << 22] = 3;
        all[int64_t(639) << 22] = 4;
        all[size - 1] = 0x77;
    }
    EXPECT_EQ(multi->Flush(0), S_OK);
    EXPECT_EQ(PreadByte(path, 0), 1);
    EXPECT_EQ(PreadByte(path + ".1", 0), 2);
    EXPECT_EQ(PreadByte(path + ".2", 0), 3);
    // Plane 639 is plane 127 of the third part, because that part begins at plane 512.
    EXPECT_EQ(PreadByte(path + ".2", int64_t(127) << 22), 4);
    EXPECT_EQ(PreadByte(path + ".2", (LW_MULTI_FILE_PART_BYTES >> 1) - 1), 0x77);
    struct stat st;
    ASSERT_EQ(stat((path + ".2").c_str(), &st), 0);
    // The last part is only as long as its share of the data, half a part, and is not padded to
    // full size.
    EXPECT_EQ(st.st_size, LW_MULTI_FILE_PART_BYTES >> 1);
}

TEST(FileDataHolder, ClearZeroesTheFileAndReportsProgress)
{
    lw::test::TempDir dir;
    const std::string path = dir.file("clear.ids");
    // 8 bits, 1024 x 1024 x 200: 200 MiB, cleared in several pieces.
    CComPtr<IDataHolder> store = FileStore(path, {8, 1, 1024, 1024, 200}, kReadWrite);
    {
        // Plane 150 is filled with a non-zero pattern of 1 MiB, so that the clear has something to
        // remove well away from the start.
        SDataLayout r = Request(store, {0, 0, 0, 150}, {1, -1, -1, 1}, kReadWrite);
        CComPtr<IDataBlock> block;
        ASSERT_EQ(store->GetBlock(&r, &block.p, 0), S_OK);
        std::memset(BlockData(block), 0x3C, 1 << 20);
    }
    lw::test::RecordingProgress progress;
    EXPECT_EQ(store->Clear(&progress, 0), S_OK);
    lw::test::ExpectCompleteProgress(progress.percents);
    // More than two reports show that the percentage advances during the work and does not merely
    // jump to the end.
    EXPECT_GT(progress.percents.size(), 2u);
    // Looks inside plane 150, which begins at 150 * 2^20, and does so without a Flush: the zeros
    // must already be visible to an ordinary read of the file.
    EXPECT_EQ(PreadByte(path, (int64_t(150) << 20) + 12345), 0);
    SDataLayout r = Request(store, {0, 0, 0, 150}, {1, -1, -1, 1});
    CComPtr<IDataBlock> block;
    ASSERT_EQ(store->GetBlock(&r, &block.p, 0), S_OK);
    const uint8_t* p = BlockData(block);
    EXPECT_EQ(std::count(p, p + (1 << 20), 0), 1 << 20);
}

TEST(MemDataHolder, ClearReportsProgressToTheEnd)
{
    CComPtr<IDataHolder> store = MemStore({8, 1, 1024, 1024, 200});
    std::vector<uint8_t> caller(1000, 1);
    // Two extremes: 200 MiB of the store's own memory, and 1000 bytes of the caller's, where even
    // a tiny clear has to report up to 100.
    CComPtr<IDataHolder> small = MemStore({8, 1000}, caller.data());
    for (IDataHolder* s : {store.p, small.p}) {
        SDataLayout r = Request(s, {}, {}, kReadWrite);
        CComPtr<IDataBlock> block;
        ASSERT_EQ(s->GetBlock(&r, &block.p, 0), S_OK);
        int64_t bytes = 0;
        s->GetDataSize(&bytes);
        // Marks the first and last byte, where a clear that works in pieces would most likely miss
        // something. The block stays open during Clear, so the zeros seen through it prove that
        // the same memory was cleared and not replaced.
        BlockData(block)[bytes - 1] = 5;
        BlockData(block)[0] = 5;
        lw::test::RecordingProgress progress;
        EXPECT_EQ(s->Clear(&progress, 0), S_OK);
        lw::test::ExpectCompleteProgress(progress.percents);
        EXPECT_EQ(BlockData(block)[bytes - 1], 0);
        EXPECT_EQ(BlockData(block)[0], 0);
    }
    EXPECT_EQ(caller[0], 0);
    EXPECT_EQ(store->Clear(nullptr, 0), S_OK);
}

// Owner: 8 bits, 3 channels, 10 x 6, 4 planes; value at (c, x, y, z) = c + 3 * (x + 10 * (y + 6 * z)) mod
// 256.
uint8_t OwnerValue(int c, int x, int y, int z)
{
    // The cast keeps the low 8 bits. For (1, 2, 1, 2) the sum is 1 + 3 * (2 + 10 * 13) = 397,
    // which becomes 141.
    return static_cast<uint8_t>(c + 3 * (x + 10 * (y + 6 * z)));
}

CComPtr<IDataHolder> FilledOwner()
{
    CComPtr<IDataHolder> owner = MemStore({8, 3, 10, 6, 4});
    SDataLayout r = Request(owner, {}, {}, kReadWrite);
    CComPtr<IDataBlock> block;
    EXPECT_EQ(owner->GetBlock(&r, &block.p, 0), S_OK);
    uint8_t* p = BlockData(block);
    // The running index i equals c + 3 * (x + 10 * (y + 6 * z)) because the owner is packed
    // without gaps, so this loop yields the values of OwnerValue.
    for (int i = 0; i < 3 * 10 * 6 * 4; ++i)
        p[i] = static_cast<uint8_t>(i);
    return owner;
}

// Here the layout's data pointer carries the owner, and each nFirst says where in the owner the
// window begins. first may list more axes than sizes does; such an extra axis picks one fixed
// position, for example a plane. Write access is requested every time, and the store drops it when
// the owner can't be written. The owner must be passed as an IDataHolder pointer, since its type
// is lost in the void pointer.
CComPtr<IDataHolder> Window(IDataHolder* owner, std::initializer_list<int64_t> sizes,
                            std::initializer_list<int64_t> first, HRESULT expected)
{
    CComPtr<ISimpleRefDataHolder> ref;
    SDataLayout l = Layout(sizes, kReadWrite, owner);
    int a = 1;
    for (int64_t f : first)
        l.axes[a++].nFirst = f;
    EXPECT_EQ(CreateSimpleRefDataHolder(&ref.p, &l, nullptr), expected);
    return CComPtr<IDataHolder>(ref.p);
}

TEST(RefDataHolder, WindowSeesAndWritesTheOtherStore)
{
    CComPtr<IDataHolder> owner = FilledOwner();
    // Channel 1 only, x 2..5, y 1..3, of plane 2 (an axis the window does not use).
    CComPtr<IDataHolder> window = Window(owner, {8, 1, 4, 3}, {1, 2, 1, 2});
    ASSERT_TRUE(window);
    SDataLayout* own = nullptr;
    ASSERT_EQ(window->GetLayout(&own), S_OK);
    // The window's own layout keeps its position in the owner. Requests count from the window's
    // corner instead, which is why Request sets every first to zero before applying its own
    // values.
    EXPECT_EQ(own->axes[1].nFirst, 1);
    EXPECT_EQ(own->pData, static_cast<void*>(owner.p));
    CComPtr<IDataHolder> referenced;
    CComQIPtr<ISimpleRefDataHolder> asRef(window);
    ASSERT_TRUE(asRef);
    EXPECT_EQ(asRef->GetReferencedHolder(&referenced.p), S_OK);
    EXPECT_EQ(referenced.p, owner.p);

    {
        SDataLayout r = Request(window, {}, {}, kReadWrite);
        CComPtr<IDataBlock> block;
        ASSERT_EQ(window->GetBlock(&r, &block.p, 0), S_OK);
        // One channel out of three is not contiguous in the owner, yet the block is packed with 4
        // bytes to a line. It is therefore a copy, and the value 200 reaches the owner when the
        // block is released at the end of this scope.
        uint8_t* p = BlockData(block);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(p[x + 4 * y], OwnerValue(1, x + 2, y + 1, 2));
                p[x + 4 * y] = 200;
            }
    }
    SDataLayout r = Request(owner, {}, {});
    CComPtr<IDataBlock> block;
    ASSERT_EQ(owner->GetBlock(&r, &block.p, 0), S_OK);
    const uint8_t* all = BlockData(block);
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x)
                for (int c = 0; c < 3; ++c) {
                    // Just the 12 bytes of the window may have changed; every other byte of the
                    // owner must still match the formula, so a write-back that strays is caught.
                    const bool inside = c == 1 && x >= 2 && x < 6 && y >= 1 && y < 4 && z == 2;
                    EXPECT_EQ(all[c + 3 * (x + 10 * (y + 6 * z))], inside ? 200 : OwnerValue(c, x, y, z));
                }
}

TEST(RefDataHolder, ReadOnlyCopiesAreNotWrittenBack)
{
    CComPtr<IDataHolder> owner = FilledOwner();
    CComPtr<IDataHolder> window = Window(owner, {8, 1, 4, 3}, {1, 2, 1, 2});
    {
        SDataLayout r = Request(window, {}, {}, LW_ACCESS_READ);
        CComPtr<IDataBlock> block;
        ASSERT_EQ(window->GetBlock(&r, &block.p, 0), S_OK);
        // Changes the copy behind a read request. As it was not requested for writing, releasing
        // it must discard the 99, and the next block shows the owner's 141 again.
        BlockData(block)[0] = 99;
    }
    SDataLayout r = Request(window, {}, {});
    CComPtr<IDataBlock> block;
    ASSERT_EQ(window->GetBlock(&r, &block.p, 0), S_OK);
    EXPECT_EQ(BlockData(block)[0], OwnerValue(1, 2, 1, 2));
}

TEST(RefDataHolder, FullLinesAreAddressedInTheOtherStore)
{
    CComPtr<IDataHolder> owner = FilledOwner();
    // The window takes all channels and all of x, so its lines are contiguous in the owner and no
    // copy is needed.
    CComPtr<IDataHolder> window = Window(owner, {8, 3, 10, 2}, {0, 0, 3, 1});
    SDataLayout whole = Request(owner, {}, {});
    CComPtr<IDataBlock> all;
    ASSERT_EQ(owner->GetBlock(&whole, &all.p, 0), S_OK);
    SDataLayout r = Request(window, {0, 0, 1}, {-1, -1, 1});
    CComPtr<IDataBlock> line;
    ASSERT_EQ(window->GetBlock(&r, &line.p, 0), S_OK);
    EXPECT_EQ(BlockData(line), BlockData(all) + 3 * 10 * (4 + 6 * 1));
}

TEST(RefDataHolder, ClearZeroesOnlyTheWindow)
{
    CComPtr<IDataHolder> owner = FilledOwner();
    CComPtr<IDataHolder> window = Window(owner, {8, 1, 4, 3}, {1, 2, 1, 2});
    lw::test::RecordingProgress progress;
    EXPECT_EQ(window->Clear(&progress, 0), S_OK);
    lw::test::ExpectCompleteProgress(progress.percents);
    SDataLayout r = Request(owner, {}, {});
    CComPtr<IDataBlock> block;
    ASSERT_EQ(owner->GetBlock(&r, &block.p, 0), S_OK);
    const uint8_t* all = BlockData(block);
    // Two opposite corners of the window, which held 141 and 210 before. The two checks after them
    // look just outside, at the neighbouring channel and at x = 6, where the owner's values must
    // survive.
    EXPECT_EQ(all[1 + 3 * (2 + 10 * (1 + 6 * 2))], 0);
    EXPECT_EQ(all[1 + 3 * (5 + 10 * (3 + 6 * 2))], 0);
    EXPECT_EQ(all[0 + 3 * (2 + 10 * (1 + 6 * 2))], OwnerValue(0, 2, 1, 2));
    EXPECT_EQ(all[1 + 3 * (6 + 10 * (1 + 6 * 2))], OwnerValue(1, 6, 1, 2));
}

TEST(RefDataHolder, BadWindowsAreRefused)
{
    CComPtr<IDataHolder> owner = FilledOwner();
    Window(owner, {8, 1, 4, 3}, {1, 7, 1, 2}, E_INVALIDARG); // x 7..10 of 10
    Window(owner, {8, 1, 4, 3}, {1, 2, 1, 4}, E_INVALIDARG); // plane 4 of 4
    Window(owner, {16, 1, 4, 3}, {}, E_INVALIDARG);          // another sample size
    Window(nullptr, {8, 1}, {}, E_POINTER);

    CComPtr<IDataHolder> a = Window(owner, {8, 3, 10, 6}, {});
    CComPtr<IDataHolder> b = Window(a, {8, 3, 10, 6}, {});
    ASSERT_TRUE(b);
    // b already looks into a, so pointing a at b would close a ring in which a lookup never
    // arrives at real memory. Init has to follow the chain of owners to notice this, not just
    // compare with its direct target.
    SDataLayout ring = Layout({8, 3, 10, 6}, kReadWrite, b.p);
    EXPECT_EQ(a->Init(&ring, nullptr), E_INVALIDARG);
    SDataLayout self = Layout({8, 3, 10, 6}, kReadWrite, a.p);
    EXPECT_EQ(a->Init(&self, nullptr), E_INVALIDARG);
    // Both still look where they did.
    SDataLayout r = Request(b, {1, 1, 1}, {1, 1, 1});
    CComPtr<IDataBlock> block;
    ASSERT_EQ(b->GetBlock(&r, &block.p, 0), S_OK);
    EXPECT_EQ(*BlockData(block), OwnerValue(1, 1, 1, 0));
}

TEST(RefDataHolder, WriteAccessFollowsTheOtherStore)
{
    lw::test::TempDir dir;
    const std::string path = dir.file("ro.ids");
    lw::test::WriteFile(path, std::string(100, 'r'));
    CComPtr<IDataHolder> owner = FileStore(path, {8, 1, 10, 10}, LW_ACCESS_READ);
    CComPtr<IDataHolder> window = Window(owner, {8, 1, 5, 5}, {0, 5, 5});
    SDataLayout* own = nullptr;
    ASSERT_EQ(window->GetLayout(&own), S_OK);
    // The helper asked for writing, but the window takes the limit over from its read-only owner,
    // and both a writable block and a clear are then denied.
    EXPECT_EQ(own->dwAccess & LW_ACCESS_WRITE, 0u);
    SDataLayout r = Request(window, {}, {}, kReadWrite);
    CComPtr<IDataBlock> block;
    EXPECT_EQ(window->GetBlock(&r, &block.p, 0), E_ACCESSDENIED);
    EXPECT_EQ(window->Clear(nullptr, 0), E_ACCESSDENIED);
}

// Readers check planes that writers never touch while writers fill their own lines, all at once,
// in a memory store and through a window onto it.
TEST(DataHolder, ConcurrentBlocks)
{
    CComPtr<IDataHolder> store = MemStore({8, 1, 256, 256, 16});
    for (int z = 0; z < 8; ++z) {
        SDataLayout r = Request(store, {0, 0, 0, z}, {-1, -1, -1, 1}, kReadWrite);
        CComPtr<IDataBlock> block;
        ASSERT_EQ(store->GetBlock(&r, &block.p, 0), S_OK);
        // Plane z holds z + 1, so planes 0 to 7 contain no zero and differ from one another; a
        // reader given the wrong plane would notice.
        std::memset(BlockData(block), z + 1, 256 * 256);
    }
    // Covers x 64 to 191 of every line and plane. Its lines are shorter than the store's, so a
    // block of several lines has to be gathered into a copy.
    CComPtr<IDataHolder> window = Window(store, {8, 1, 128, 256, 16}, {0, 64});
    ASSERT_TRUE(window);

    constexpr int kThreads = 8;
    // Holds each thread until all eight have arrived, so that their block requests really overlap.
    std::latch start(kThreads);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // Odd threads go through the window and even ones straight to the store, so both the
            // readers and the writers use both routes.
            IDataHolder* through = (t % 2) ? window.p : store.p;
            for (int i = 0; i < 2000; ++i) {
                if (t < 4) {
                    // y stays within 0 to 254, so the two lines requested always fit into the 256
                    // available. The planes are 0 to 7, which the writers leave alone.
                    const int z = (i + t) % 8, y = (i * 7) % 255;
                    SDataLayout r = Request(through, {0, 0, y, z}, {-1, -1, 2, 1});
                    CComPtr<IDataBlock> block;
                    if (through->GetBlock(&r, &block.p, 0) != S_OK) {
                        ++failures;
                        continue;
                    }
                    const uint8_t* p = BlockData(block);
                    // Two lines are 256 bytes through the window and 512 directly; all of them
                    // must hold the plane's value.
                    const int n = 2 * (through == window.p ? 128 : 256);
                    if (std::count(p, p + n, z + 1) != n)
                        ++failures;
                } else {
                    // Writer t owns the lines 2t and 2t + 1 of the planes 8..15; through the
                    // window they are copies written back on release.
                    const int z = 8 + i % 8;
                    SDataLayout r = Request(through, {0, 0, 2 * t, z}, {-1, -1, 2, 1}, kReadWrite);
                    CComPtr<IDataBlock> block;
                    if (through->GetBlock(&r, &block.p, 0) != S_OK) {
                        ++failures;
                        continue;
                    }
                    std::memset(BlockData(block), t, 2 * (through == window.p ? 128 : 256));
                }
            }
        });
    }
    // The counter and the store are examined only after every writer has ended and its last block
    // has been released.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    SDataLayout r = Request(store, {0, 0, 8, 12}, {-1, -1, 4, 1});
    CComPtr<IDataBlock> block;
    ASSERT_EQ(store->GetBlock(&r, &block.p, 0), S_OK);
    const uint8_t* p = BlockData(block);
    EXPECT_EQ(std::count(p, p + 512, 4), 512); // writer 4: lines 8 and 9
    for (int y = 10; y < 12; ++y) {            // writer 5, through the window: x 64..191
        const uint8_t* line = p + 256 * (y - 8);
        EXPECT_EQ(std::count(line, line + 64, 0), 64);
        EXPECT_EQ(std::count(line + 64, line + 192, 5), 128);
        EXPECT_EQ(std::count(line + 192, line + 256, 0), 64);
    }
}

} // namespace
