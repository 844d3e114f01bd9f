/*
 * Checks who may delete a temporary data file. A file registered through CreateTemporaryDataFile,
 * or created by a store that asked for LW_ACCESS_TEMPORARY, goes with its last store, on an
 * explicit deletion or at LwDataHolderTerminate; a file written by somebody else stays, whatever
 * its name. The tests build stores on a path through FileStore or Planes, release them and look at
 * the path. The last two follow the bytes instead: they write through a block and read the file
 * itself to see whether the data stayed in memory or reached the disk.
 */
#include "StoreTestUtil.h"
#include "TempDir.h"
#include "TemporaryStoreMemory.h"
#include "win32/error.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

using lw::test::BlockData;
using lw::test::Layout;
using lw::test::Request;

namespace
{

constexpr DWORD kReadWrite = LW_ACCESS_READ | LW_ACCESS_WRITE;
constexpr DWORD kTemporary = kReadWrite | LW_ACCESS_TEMPORARY;

bool Exists(const std::string& path)
{
    // lstat does not follow links, so a dangling symbolic link would still count as present.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

CComPtr<ISimpleFileDataHolder> FileStore(const std::string& path, DWORD access)
{
    CComPtr<ISimpleFileDataHolder> file;
    // 64 x 64 elements of 8 bits, so the file takes 4096 bytes. The layout wants a non-const path,
    // hence the cast.
    SDataLayout l = Layout({8, 1, 64, 64}, access, const_cast<char*>(path.c_str()));
    // EXPECT and not ASSERT: ASSERT returns without a value and cannot be used in a function that
    // returns one. After a failure the caller goes on with what file holds.
    EXPECT_EQ(CreateSimpleFileDataHolder(&file.p, &l, nullptr), S_OK);
    return file;
}

BOOL IsTemporary(IDataHolder* store)
{
    // Starts at a value that is neither TRUE nor FALSE; a call that succeeds without writing it
    // makes the EXPECT_FALSE checks fail.
    BOOL temporary = -1;
    EXPECT_EQ(store->IsTemporaryFile(&temporary), S_OK);
    return temporary;
}

DWORD Access(IDataHolder* store)
{
    SDataLayout* l = nullptr;
    EXPECT_EQ(store->GetLayout(&l), S_OK);
    return l ? l->dwAccess : 0;
}

// No file exists beforehand, so the store creates it and thereby owns it; dropping the only
// reference deletes it.
TEST(TemporaryFiles, AFileTheStoreCreatedAsTemporaryGoesWithIt)
{
    lw::test::TempDir dir;
    const std::string path = dir.file("~qz1.ids");
    CComPtr<ISimpleFileDataHolder> store = FileStore(path, kTemporary);
    EXPECT_TRUE(Exists(path));
    EXPECT_TRUE(IsTemporary(store));
    EXPECT_TRUE(Access(store) & LW_ACCESS_TEMPORARY);
    EXPECT_TRUE(lw::IsTemporaryDataFile(path.c_str()));
    store.Release();
    EXPECT_FALSE(Exists(path));
}

TEST(TemporaryFiles, AUsersFileSurvivesEveryDeletion)
{
    lw::test::TempDir dir;
    const std::string path = dir.file("~qz2.ids"); // looks temporary, is not ours
    lw::test::WriteFile(path, "user data");
    CComPtr<ISimpleFileDataHolder> store = FileStore(path, kTemporary);
    EXPECT_FALSE(IsTemporary(store));
    // The store takes the temporary flag out of its own layout when the file was there before and
    // is not registered; releasing it then leaves the file alone.
    EXPECT_FALSE(Access(store) & LW_ACCESS_TEMPORARY);
    store.Release();
    EXPECT_TRUE(Exists(path));

    EXPECT_FALSE(lw::IsTemporaryDataFile(path.c_str()));
    // Cleared first, so that ERROR_ACCESS_DENIED can only come from the refused deletion.
    SetLastError(0);
    EXPECT_FALSE(lw::DeleteTemporaryDataFile(path.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(lw::RemoveTemporaryDataFiles(dir.path().c_str()), 0);
    EXPECT_EQ(LwDataHolderTerminate(), S_OK);
    EXPECT_TRUE(Exists(path));
    // Compares just the 9 bytes of "user data": the check holds even if the store has lengthened
    // the file to its 4096 bytes.
    EXPECT_EQ(lw::test::ReadFile(path).substr(0, 9), "user data");
}

TEST(TemporaryFiles, APreparedTemporaryFileIsAdopted)
{
    lw::test::TempDir dir;
    const std::string path = dir.file("~qz3.ids");
    ASSERT_EQ(lw::CreateTemporaryDataFile(path.c_str()), S_OK);
    // A second registration of the same path fails because the file exists, and it leaves the
    // first one valid: the store below still adopts the file.
    EXPECT_EQ(lw::CreateTemporaryDataFile(path.c_str()), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
    CComPtr<ISimpleFileDataHolder> store = FileStore(path, kTemporary);
    EXPECT_TRUE(Access(store) & LW_ACCESS_TEMPORARY);
    store.Release();
    EXPECT_FALSE(Exists(path));
}

TEST(TemporaryFiles, AReadOnlyStoreExtendsOnlyOurOwnFile)
{
    lw::test::TempDir dir;
    const std::string path = dir.file("~qz9.ids");
    ASSERT_EQ(lw::CreateTemporaryDataFile(path.c_str()), S_OK);
    CComPtr<ISimpleFileDataHolder> store = FileStore(path, LW_ACCESS_READ);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The file has grown to the layout's 64 x 64 bytes although the store asked for read access
    // alone. The layout still reports no write access.
    EXPECT_EQ(st.st_size, 64 * 64);
    EXPECT_FALSE(Access(store) & LW_ACCESS_WRITE);
}

TEST(TemporaryFiles, WithoutTheFlagTheStoreLeavesItToTheDocument)
{
    lw::test::TempDir dir;
    const std::string path = dir.file("~qz4.ids");
    ASSERT_EQ(lw::CreateTemporaryDataFile(path.c_str()), S_OK);
    CComPtr<ISimpleFileDataHolder> store = FileStore(path, kReadWrite);
    // Two separate facts: IsTemporaryFile tells that the file is one of ours, the access flag
    // tells that this store deletes it. Here only the first holds, so the deletion has to be asked
    // for.
    EXPECT_TRUE(IsTemporary(store));
    EXPECT_FALSE(Access(store) & LW_ACCESS_TEMPORARY);
    // Deleting while the store maps it waits for the store.
    EXPECT_TRUE(lw::DeleteTemporaryDataFile(path.c_str()));
    EXPECT_TRUE(Exists(path));
    store.Release();
    EXPECT_FALSE(Exists(path));
}

TEST(TemporaryFiles, SharedByTwoStoresGoesWithTheLast)
{
    lw::test::TempDir dir;
    const std::string path = dir.file("~qz5.ids");
    CComPtr<ISimpleFileDataHolder> first = FileStore(path, kTemporary);
    CComPtr<ISimpleFileDataHolder> second = FileStore(path, kTemporary);
    // Rebuilding a store on its own file keeps the file.
    SDataLayout again = Layout({8, 1, 32, 32}, kTemporary, const_cast<char*>(path.c_str()));
    // The rebuilt layout needs only 32 x 32 bytes, but the path is the same, so the file must
    // outlive the change. Afterwards the second store alone keeps it until its own release.
    ASSERT_EQ(first->Init(&again, nullptr), S_OK);
    first.Release();
    EXPECT_TRUE(Exists(path));
    second.Release();
    EXPECT_FALSE(Exists(path));
}

TEST(TemporaryFiles, RebuildingElsewhereLetsTheOldFileGo)
{
    lw::test::TempDir dir;
    const std::string a = dir.file("~qz6.ids"), b = dir.file("~qz7.ids");
    CComPtr<ISimpleFileDataHolder> store = FileStore(a, kTemporary);
    // One dimension of 16 elements on another path. No other store uses the old file, so Init
    // itself deletes it, without waiting for the store's release.
    SDataLayout other = Layout({8, 1, 16}, kTemporary, const_cast<char*>(b.c_str()));
    ASSERT_EQ(store->Init(&other, nullptr), S_OK);
    EXPECT_FALSE(Exists(a));
    EXPECT_TRUE(Exists(b));
}

TEST(TemporaryFiles, AReplacedFileIsNotDeleted)
{
    lw::test::TempDir dir;
    const std::string path = dir.file("~qz8.ids");
    ASSERT_EQ(lw::CreateTemporaryDataFile(path.c_str()), S_OK);
    // The path stays registered while the file behind it is replaced. A check by name alone would
    // take the new file for ours and delete it.
    ASSERT_EQ(unlink(path.c_str()), 0);
    lw::test::WriteFile(path, "someone else's");
    EXPECT_FALSE(lw::IsTemporaryDataFile(path.c_str()));
    EXPECT_FALSE(lw::DeleteTemporaryDataFile(path.c_str()));
    EXPECT_EQ(LwDataHolderTerminate(), S_OK);
    EXPECT_EQ(lw::test::ReadFile(path), "someone else's");
}

TEST(TemporaryFiles, FolderCleanUpAndTerminateDeleteOnlyOurs)
{
    lw::test::TempDir dir;
    // The second file has another extension, so the clean-up cannot rest on .ids alone; the third
    // looks like ours but was never registered.
    const std::string ours1 = dir.file("~qz10.ids"), ours2 = dir.file("~qz11.ics"),
                      theirs = dir.file("~qz12.ids");
    ASSERT_EQ(lw::CreateTemporaryDataFile(ours1.c_str()), S_OK);
    ASSERT_EQ(lw::CreateTemporaryDataFile(ours2.c_str()), S_OK);
    lw::test::WriteFile(theirs, "another instance");
    // The result counts the files deleted: two registered ones, not the third.
    EXPECT_EQ(lw::RemoveTemporaryDataFiles(dir.path().c_str()), 2);
    EXPECT_FALSE(Exists(ours1));
    EXPECT_FALSE(Exists(ours2));
    EXPECT_TRUE(Exists(theirs));

    // Registered after the folder clean-up, so that LwDataHolderTerminate has a file of its own to
    // delete.
    const std::string left = dir.file("~qz13.ids");
    ASSERT_EQ(lw::CreateTemporaryDataFile(left.c_str()), S_OK);
    EXPECT_EQ(LwDataHolderTerminate(), S_OK);
    EXPECT_FALSE(Exists(left));
    EXPECT_TRUE(Exists(theirs));
}

TEST(TemporaryFiles, MultiFilePartsFollowTheFirst)
{
    lw::test::TempDir dir;
    struct statvfs vs;
    ASSERT_EQ(statvfs(dir.path().c_str(), &vs), 0);
    // The layout below takes 1024 x 1024 x 1536 bytes, which is 1.5 GiB; the test asks for twice
    // that. The cast comes before the product so that it is computed in 64 bits.
    if (uint64_t(vs.f_bavail) * vs.f_frsize < (uint64_t(3) << 30))
        GTEST_SKIP() << "not enough free disk space";
    const std::string path = dir.file("~qz20.ids");
    ASSERT_EQ(lw::CreateTemporaryDataFile(path.c_str()), S_OK);
    CComPtr<ISimpleFileDataHolder> multi;
    SDataLayout l = Layout({8, 1, 1024, 1024, 1536}, kTemporary, const_cast<char*>(path.c_str()));
    ASSERT_EQ(CreateFakeMultiDataHolder(&multi.p, &l, nullptr), S_OK);
    // Only the first path was registered; the part with the suffix .1 must have become temporary
    // through the store.
    EXPECT_TRUE(lw::IsTemporaryDataFile((path + ".1").c_str()));
    multi.Release();
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(Exists(path + ".1"));
}

// A store of 8-bit planes of 1024 x 1024 on the file.
CComPtr<IDataHolder> Planes(const std::string& path, int64_t planes)
{
    CComPtr<ISimpleFileDataHolder> file;
    SDataLayout l = Layout({8, 1, 1024, 1024, planes}, kTemporary, const_cast<char*>(path.c_str()));
    EXPECT_EQ(CreateSimpleFileDataHolder(&file.p, &l, nullptr), S_OK);
    // The new pointer takes its own reference before file gives up the one it holds, so the store
    // survives the return.
    return CComPtr<IDataHolder>(file.p);
}

// The whole store as one block with write access.
CComPtr<IDataBlock> Whole(IDataHolder* store)
{
    // The empty lists restrict nothing, so the request covers all planes.
    SDataLayout r = Request(store, {}, {}, kReadWrite);
    CComPtr<IDataBlock> block;
    EXPECT_EQ(store->GetBlock(&r, &block.p, 0), S_OK);
    return block;
}

// Reads through a descriptor of its own, not through a store: data held only in memory does not
// show here.
uint8_t FileByte(const std::string& path, off_t at)
{
    const int fd = open(path.c_str(), O_RDONLY);
    // Differs from every value the tests expect (0, 0x33, 0x44, 0x5A), so a failed read cannot
    // pass for a match.
    uint8_t b = 0xEE;
    EXPECT_EQ(pread(fd, &b, 1, at), 1);
    close(fd);
    return b;
}

// The disk blocks the file has taken.
blkcnt_t DiskBlocks(const std::string& path)
{
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    // Counts allocated blocks, not length: a file extended without being written has its full
    // st_size and 0 blocks.
    return st.st_blocks;
}

// How many of the pages of [p, p + bytes) are present.
size_t PresentPages(const uint8_t* p, size_t bytes)
{
    // mincore needs p on a page boundary and fills one byte a page. With pages of 4096 bytes, 1
    // MiB gives 256 entries.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> present(bytes / page);
    EXPECT_EQ(mincore(const_cast<uint8_t*>(p), bytes, present.data()), 0);
    // Only the lowest bit of each entry says whether the page is present; the others are masked
    // off.
    return size_t(std::count_if(present.begin(), present.end(), [](unsigned char c) { return c & 1; }));
}

// Sets the limit for one scope. The destructor resets it to -1 even when a failed ASSERT leaves
// the test early, so later tests do not inherit it.
struct MemoryLimit {
    explicit MemoryLimit(int64_t bytes) { lw::SetTemporaryStoreMemoryLimit(bytes); }
    ~MemoryLimit() { lw::SetTemporaryStoreMemoryLimit(-1); }
};

TEST(TemporaryFiles, DataThatFitsInMemoryIsNeverWrittenToTheFile)
{
    lw::test::TempDir dir;
    const std::string path = dir.file("~qz20.ids");
    ASSERT_EQ(lw::CreateTemporaryDataFile(path.c_str()), S_OK);
    CComPtr<IDataHolder> first = Planes(path, 1);
    CComPtr<IDataBlock> block = Whole(first);
    // Present from the start: no fault a page as the data comes in.
    EXPECT_EQ(PresentPages(BlockData(block), 1 << 20), (1u << 20) / size_t(sysconf(_SC_PAGESIZE)));
    std::memset(BlockData(block), 0x5A, 1 << 20);
    EXPECT_EQ(first->Flush(0), S_OK);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1 << 20);
    // The file has its full length of 1 MiB but no disk block, even after Flush: the data lives in
    // memory, and the file reads as 0 where the block holds 0x5A.
    EXPECT_EQ(DiskBlocks(path), 0);
    EXPECT_EQ(FileByte(path, 12345), 0);

    // Every store of the file shares the data: a second one, and the first rebuilt larger.
    CComPtr<IDataHolder> second = Planes(path, 1);
    EXPECT_EQ(BlockData(Whole(second))[12345], 0x5A);
    SDataLayout larger = Layout({8, 1, 1024, 1024, 2}, kTemporary, const_cast<char*>(path.c_str()));
    // Init runs while the first block and the second store are still held. The first plane keeps
    // its data, and the added one, from offset 1048576 on, reads as 0.
    ASSERT_EQ(first->Init(&larger, nullptr), S_OK);
    CComPtr<IDataBlock> both = Whole(first);
    EXPECT_EQ(BlockData(both)[12345], 0x5A);
    EXPECT_EQ(BlockData(both)[(1 << 20) + 12345], 0);
    EXPECT_EQ(first->Clear(nullptr, 0), S_OK);
    // Seen through the block obtained before Clear: it shows the store's data itself, not a copy.
    EXPECT_EQ(BlockData(both)[12345], 0);
    EXPECT_EQ(DiskBlocks(path), 0);
    both.Release();
    block.Release();
    first.Release();
    second.Release();
    EXPECT_FALSE(Exists(path));
}

TEST(TemporaryFiles, DataBeyondTheMemoryItMayTakeGoesToTheFile)
{
    // Exactly one plane of 1024 x 1024 bytes, so one plane still fits and two do not. Declared
    // first, it is destroyed last, after the stores.
    MemoryLimit limit(1 << 20);
    lw::test::TempDir dir;
    const std::string path = dir.file("~qz21.ids");
    ASSERT_EQ(lw::CreateTemporaryDataFile(path.c_str()), S_OK);
    CComPtr<IDataHolder> store = Planes(path, 1);
    // The temporary block lives until the end of the statement, so memset finishes before it is
    // released.
    std::memset(BlockData(Whole(store)), 0x5A, 1 << 20);
    EXPECT_EQ(DiskBlocks(path), 0);
    // Rebuilt past the limit: the data so far is written into the file, which holds it from then on.
    SDataLayout larger = Layout({8, 1, 1024, 1024, 2}, kTemporary, const_cast<char*>(path.c_str()));
    ASSERT_EQ(store->Init(&larger, nullptr), S_OK);
    EXPECT_EQ(FileByte(path, 12345), 0x5A);
    CComPtr<IDataBlock> both = Whole(store);
    EXPECT_EQ(BlockData(both)[12345], 0x5A);
    // Falls in the second plane, at file offset 1048583, and is looked for there after Flush.
    BlockData(both)[(1 << 20) + 7] = 0x33;
    EXPECT_EQ(store->Flush(0), S_OK);
    EXPECT_EQ(FileByte(path, (1 << 20) + 7), 0x33);

    // Too large from the start: the file from the start.
    const std::string big = dir.file("~qz22.ids");
    ASSERT_EQ(lw::CreateTemporaryDataFile(big.c_str()), S_OK);
    // Two planes are 2 MiB, twice the limit, so this store never has a phase in memory.
    CComPtr<IDataHolder> other = Planes(big, 2);
    BlockData(Whole(other))[99] = 0x44;
    EXPECT_EQ(other->Flush(0), S_OK);
    EXPECT_EQ(FileByte(big, 99), 0x44);
}

} // namespace
