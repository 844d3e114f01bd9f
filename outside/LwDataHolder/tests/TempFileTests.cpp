#include "StoreTestUtil.h"
#include "TempDir.h"
#include "win32/error.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using lw::test::Layout;

namespace
{

constexpr DWORD kReadWrite = LW_ACCESS_READ | LW_ACCESS_WRITE;
constexpr DWORD kTemporary = kReadWrite | LW_ACCESS_TEMPORARY;

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

CComPtr<ISimpleFileDataHolder> FileStore(const std::string& path, DWORD access)
{
    CComPtr<ISimpleFileDataHolder> file;
    SDataLayout l = Layout({8, 1, 64, 64}, access, const_cast<char*>(path.c_str()));
    EXPECT_EQ(CreateSimpleFileDataHolder(&file.p, &l, nullptr), S_OK);
    return file;
}

BOOL IsTemporary(IDataHolder* store)
{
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
    EXPECT_FALSE(Access(store) & LW_ACCESS_TEMPORARY);
    store.Release();
    EXPECT_TRUE(Exists(path));

    EXPECT_FALSE(lw::IsTemporaryDataFile(path.c_str()));
    SetLastError(0);
    EXPECT_FALSE(lw::DeleteTemporaryDataFile(path.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(lw::RemoveTemporaryDataFiles(dir.path().c_str()), 0);
    EXPECT_EQ(LwDataHolderTerminate(), S_OK);
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(lw::test::ReadFile(path).substr(0, 9), "user data");
}

TEST(TemporaryFiles, APreparedTemporaryFileIsAdopted)
{
    lw::test::TempDir dir;
    const std::string path = dir.file("~qz3.ids");
    ASSERT_EQ(lw::CreateTemporaryDataFile(path.c_str()), S_OK);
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
    EXPECT_EQ(st.st_size, 64 * 64);
    EXPECT_FALSE(Access(store) & LW_ACCESS_WRITE);
}

TEST(TemporaryFiles, WithoutTheFlagTheStoreLeavesItToTheDocument)
{
    lw::test::TempDir dir;
    const std::string path = dir.file("~qz4.ids");
    ASSERT_EQ(lw::CreateTemporaryDataFile(path.c_str()), S_OK);
    CComPtr<ISimpleFileDataHolder> store = FileStore(path, kReadWrite);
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
    const std::string ours1 = dir.file("~qz10.ids"), ours2 = dir.file("~qz11.ics"),
                      theirs = dir.file("~qz12.ids");
    ASSERT_EQ(lw::CreateTemporaryDataFile(ours1.c_str()), S_OK);
    ASSERT_EQ(lw::CreateTemporaryDataFile(ours2.c_str()), S_OK);
    lw::test::WriteFile(theirs, "another instance");
    EXPECT_EQ(lw::RemoveTemporaryDataFiles(dir.path().c_str()), 2);
    EXPECT_FALSE(Exists(ours1));
    EXPECT_FALSE(Exists(ours2));
    EXPECT_TRUE(Exists(theirs));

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
    if (uint64_t(vs.f_bavail) * vs.f_frsize < (uint64_t(3) << 30))
        GTEST_SKIP() << "not enough free disk space";
    const std::string path = dir.file("~qz20.ids");
    ASSERT_EQ(lw::CreateTemporaryDataFile(path.c_str()), S_OK);
    CComPtr<ISimpleFileDataHolder> multi;
    SDataLayout l = Layout({8, 1, 1024, 1024, 1536}, kTemporary, const_cast<char*>(path.c_str()));
    ASSERT_EQ(CreateFakeMultiDataHolder(&multi.p, &l, nullptr), S_OK);
    EXPECT_TRUE(lw::IsTemporaryDataFile((path + ".1").c_str()));
    multi.Release();
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(Exists(path + ".1"));
}

} // namespace
