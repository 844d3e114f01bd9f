/*
 * Checks the Win32 file calls against real files, folders and pipes: what they return, which last
 * error they leave, and what is on disk afterwards. Tests that need a path make their own TempDir,
 * so they share no files. Inside a test the steps build on each other, as file pointers, open
 * handles and contents carry over from one to the next. The last error has to be read right after
 * the call it belongs to, before another call can replace it. Two tests lower the process's file
 * size limit and must restore it before they go on.
 */
#include "KillAt.h"
#include "TempDir.h"

#include "win32/error.h"
#include "win32/file.h"
#include "win32/handle.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using lw::test::TempDir;

// The namespace is spelled out because plain ReadFile and WriteFile are the Win32 calls used in
// the tests below.
std::string Contents(const std::string& path)
{
    return lw::test::ReadFile(path);
}
void Put(const std::string& path, const std::string& text)
{
    lw::test::WriteFile(path, text);
}

// Stored before a call to show that the call itself set the last error, including when it sets
// ERROR_SUCCESS.
constexpr DWORD kJunkError = 0xDEAD;

// By default the handle lets others read but not write or delete, which matters wherever a test
// opens the same file twice.
HANDLE Open(const std::string& path, DWORD access, DWORD disposition, DWORD share = FILE_SHARE_READ,
            DWORD flags = FILE_ATTRIBUTE_NORMAL)
{
    return CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// One row of the table: the state before the open, and the result, error and content expected
// after it. An empty contentAfter means the file exists with no bytes, unlike null.
struct DispositionCase {
    const char* name;
    DWORD disposition;
    bool exists;
    bool opens;
    // Also checked when the open succeeds, since CREATE_ALWAYS and OPEN_ALWAYS report an existing
    // file through it.
    DWORD lastError;
    const char* contentAfter; // null: the file must not exist afterwards
};

class Dispositions : public ::testing::TestWithParam<DispositionCase>
{
};

TEST_P(Dispositions, ResultLastErrorAndContent)
{
    const DispositionCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("f.bin");
    if (c.exists)
        Put(path, "old");
    SetLastError(kJunkError);
    HANDLE h = Open(path, GENERIC_READ | GENERIC_WRITE, c.disposition);
    // Saved at once, because the checks and CloseHandle that follow could change it.
    const DWORD error = GetLastError();
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(error, c.lastError);
    // Closed before the content is examined, so the check sees the file as the open left it.
    if (h != INVALID_HANDLE_VALUE) {
        EXPECT_TRUE(CloseHandle(h));
    }
    if (c.contentAfter) {
        ASSERT_TRUE(Exists(path));
        EXPECT_EQ(Contents(path), c.contentAfter);
    } else {
        EXPECT_FALSE(Exists(path));
    }
}

// CreateAlwaysPresent and OpenAlwaysPresent both start from "old", succeed and report
// ERROR_ALREADY_EXISTS; they differ in that the first empties the file and the second keeps "old".
// The last argument builds each test's name from the row, so row names must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    CreateFileA, Dispositions,
    ::testing::Values(
        DispositionCase{"CreateNewAbsent", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        DispositionCase{"CreateNewPresent", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        DispositionCase{"CreateAlwaysAbsent", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        DispositionCase{"CreateAlwaysPresent", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        DispositionCase{"OpenExistingAbsent", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        DispositionCase{"OpenExistingPresent", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        DispositionCase{"OpenAlwaysAbsent", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        DispositionCase{"OpenAlwaysPresent", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        DispositionCase{"TruncateAbsent", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        DispositionCase{"TruncatePresent", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""}),
    [](const ::testing::TestParamInfo<DispositionCase>& info) { return std::string(info.param.name); });

TEST(CreateFileA, RefusesMissingFoldersFoldersAndBadArguments)
{
    TempDir dir;
    SetLastError(kJunkError);
    // A missing parent folder gives ERROR_PATH_NOT_FOUND, where a missing file in an existing
    // folder gives ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(Open(dir.file("missing/f"), GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // A folder is refused for reading as well as writing unless the backup flag is passed, as at
    // the end of this test.
    EXPECT_EQ(Open(dir.path(), GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Open(dir.path(), GENERIC_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Truncating needs write access. The file does not exist either, so the expected error shows
    // that the arguments are judged before the file is looked up.
    EXPECT_EQ(Open(dir.file("f"), GENERIC_READ, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // 9 is not one of the five dispositions.
    EXPECT_EQ(Open(dir.file("f"), GENERIC_READ, 9), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Open("", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);

    // FILE_FLAG_BACKUP_SEMANTICS is what makes a folder open at all.
    HANDLE folder =
        Open(dir.path(), GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ, FILE_FLAG_BACKUP_SEMANTICS);
    ASSERT_NE(folder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileType(folder), FILE_TYPE_DISK);
    EXPECT_TRUE(CloseHandle(folder));
}

TEST(FileIo, ReadWriteSeekAndSize)
{
    TempDir dir;
    HANDLE h = Open(dir.file("io"), GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    EXPECT_EQ(GetFileSize(h, nullptr), 11u);

    // Offset 6 is just past "hello ", which leaves the five bytes of "world" for a 32-byte read.
    EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
    char buffer[32] = {};
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "world");
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr)); // at the end: TRUE, nothing read
    EXPECT_EQ(n, 0u);

    // From the end 11 - 5 = 6, then from there 6 - 2 = 4. Three bytes from 4 are "o w", and the
    // pointer stands at 7 for the checks below.
    EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_CURRENT), 4u);
    ASSERT_TRUE(ReadFile(h, buffer, 3, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "o w");

    SetLastError(kJunkError);
    // 7 - 100 lies before the start of the file, so the move is refused.
    EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 7u) << "a refused move leaves the pointer";
    // A successful move must clear the last error, because INVALID_SET_FILE_POINTER can also be
    // the low half of a real position.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // 7 is no valid starting point for a move; only begin, current and end are.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // Past 4 GiB (a sparse file): the 64-bit forms and the high parts.
    LARGE_INTEGER far{}, now{};
    // 5 GiB is 0x140000000, so the high part is 1 and the low part 0x40000000, as the checks below
    // expect.
    far.QuadPart = 5LL << 30;
    ASSERT_TRUE(SetFilePointerEx(h, far, &now, FILE_BEGIN));
    EXPECT_EQ(now.QuadPart, far.QuadPart);
    // Moving the pointer past the end does not grow the file; setting the end there does.
    ASSERT_TRUE(SetEndOfFile(h));
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, far.QuadPart);
    DWORD high = 0;
    EXPECT_EQ(GetFileSize(h, &high), 0x40000000u);
    EXPECT_EQ(high, 1u);
    EXPECT_EQ(SetFilePointer(h, 1, nullptr, FILE_END), INVALID_SET_FILE_POINTER)
        << "without a high part the position must fit in 32 bits";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The high part goes in as the upper half of the distance and comes out as the upper half of
    // the position. 0x140000000 - 16 is 0x13FFFFFF0, so the low half is 0x3FFFFFF0 and the high
    // half stays 1.
    LONG highMove = -1; // with a high part the distance is 64-bit: -16
    EXPECT_EQ(SetFilePointer(h, -16, &highMove, FILE_END), 0x40000000u - 16u);
    EXPECT_EQ(highMove, 1);

    // Setting the end at 3 cuts the file back, leaving the first three bytes of "hello world".
    EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_BEGIN), 3u);
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 3u);
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(Contents(dir.file("io")), "hel");
}

TEST(FileIo, PositionedReadAndWrite)
{
    TempDir dir;
    HANDLE h = Open(dir.file("p"), GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    // Zeroed so that the high offset and the event start out empty; the event is filled in only
    // for the last check.
    OVERLAPPED at{};
    at.Offset = 2;
    // Overwrites bytes 2 and 3, turning the content into "01ab456789".
    ASSERT_TRUE(WriteFile(h, "ab", 2, &n, &at));
    EXPECT_EQ(at.InternalHigh, 2u);
    // Four bytes from offset 1 are "1ab4", which leaves the file pointer at 1 + 4 = 5.
    at.Offset = 1;
    char buffer[4] = {};
    ASSERT_TRUE(ReadFile(h, buffer, 4, &n, &at));
    EXPECT_EQ(std::string(buffer, n), "1ab4");
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 5u) << "the pointer follows positioned I/O";
    // Any non-null event will do here: a request to signal completion is refused.
    at.hEvent = h;
    EXPECT_FALSE(ReadFile(h, buffer, 4, &n, &at));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    CloseHandle(h);
}

TEST(FileIo, AccessRightsAndStaleHandles)
{
    TempDir dir;
    Put(dir.file("a"), "abc");
    char buffer[4];
    // Starts at a value no call here would produce, so the later 0 shows that a refused write
    // resets the count.
    DWORD n = 99;
    // Shares writing, since the writer below is opened while this handle is still open.
    HANDLE reader = Open(dir.file("a"), GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFile(reader, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(SetEndOfFile(reader));
    HANDLE writer = Open(dir.file("a"), GENERIC_WRITE, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ReadFile(writer, buffer, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(writer);
    CloseHandle(reader);
    // The variable still holds the old value after the close; the call has to recognise it as
    // stale and report ERROR_INVALID_HANDLE.
    EXPECT_FALSE(ReadFile(reader, buffer, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetFileSize(reader, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(FileIo, ShortWriteIsReported)
{
    TempDir dir;
    HANDLE h = Open(dir.file("limited"), GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // A file size limit makes the kernel write part of the data, then refuse.
    struct rlimit old {
    };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // error that WriteFile can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, so the old value can be put back afterwards.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string data(150, 'x');
    DWORD n = 0;
    // Of 150 bytes the first 100 fit under the limit and the other 50 are refused. The call must
    // return FALSE yet still report the 100 that were written.
    const BOOL ok = WriteFile(h, data.data(), 150, &n, nullptr);
    const DWORD error = GetLastError();
    // Limit and signal handler are restored before the checks, so a failing check can write its
    // output normally.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(ok);
    EXPECT_EQ(n, 100u);
    EXPECT_EQ(error, ERROR_DISK_FULL);
    CloseHandle(h);
}

// A copy over a file that a full disk or a kill cuts short leaves the old file whole.
TEST(FileIo, CopyOverAFileIsTheOldOrTheNewOne)
{
    TempDir dir;
    const std::string from = dir.file("from"), to = dir.file("to");
    const std::string old(3000, 'o'), fresh(200000, 'n');
    // The 200000-byte source has to be written before the limit is lowered to 100000.
    Put(from, fresh);
    Put(to, old);
    struct rlimit limit {
    };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    struct rlimit small = limit;
    // Lies between the old file's 3000 bytes and the new one's 200000, so the copy starts well and
    // fails midway.
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const BOOL copied = CopyFileA(from.c_str(), to.c_str(), FALSE);
    const DWORD error = GetLastError();
    setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_FALSE(copied);
    EXPECT_EQ(error, ERROR_DISK_FULL);
    EXPECT_EQ(Contents(to), old);
    // Only "from" and "to" may remain: a failed copy leaves no partial file in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

    // The points cover the very start, both sides of the old length at 2999 and 3000, and two
    // places well inside the new data. All are below 200000, so the copy is never complete when it
    // is killed, and the old content is the only right answer.
    for (uint64_t bytes : {0, 1000, 2999, 3000, 70000, 150000}) {
        // Written again each round, so every kill point starts from the same old file.
        Put(to, old);
        EXPECT_TRUE(lw::test::RunKilledAt(lw::test::KillPoint::WhenAFileGrowsPast(bytes),
                                          [&] { CopyFileA(from.c_str(), to.c_str(), FALSE); }));
        EXPECT_EQ(Contents(to), old) << "killed past " << bytes << " bytes";
    }
}

TEST(FileIo, TimesSetAndRead)
{
    TempDir dir;
    HANDLE h = Open(dir.file("t"), GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The third field is the day of the week, which SystemTimeToFileTime ignores; the date is 3
    // February 2001, 04:05:06.700.
    SYSTEMTIME st{2001, 2, 0, 3, 4, 5, 6, 700};
    FILETIME when{};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &when));
    // A null time is left unchanged, so only the access and write times are set here.
    ASSERT_TRUE(SetFileTime(h, nullptr, &when, &when));
    FILETIME created{}, accessed{}, written{};
    ASSERT_TRUE(GetFileTime(h, &created, &accessed, &written));
    EXPECT_EQ(CompareFileTime(&written, &when), 0);
    EXPECT_EQ(CompareFileTime(&accessed, &when), 0);
    // The test did not choose the creation time, so it checks only that one is reported.
    EXPECT_NE(lw::FileTimeToInt64(created), 0);
    CloseHandle(h);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Asked by path after the handle is closed, which shows that the time was stored with the file
    // and that closing did not replace it.
    ASSERT_TRUE(GetFileAttributesExA(dir.file("t").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &when), 0);
}

TEST(FileIo, ShareModesWithinTheProcess)
{
    TempDir dir;
    const std::string path = dir.file("s");
    Put(path, "x");
    // Share mode 0 admits no second open, whatever that open asks for or is willing to share.
    HANDLE exclusive = Open(path, GENERIC_READ, OPEN_EXISTING, 0);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open(path, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // Deleting and moving also count as access: they need every open handle to share deletion.
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(MoveFileA(path.c_str(), dir.file("moved").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // Must be closed first, or every open below would be refused because of it.
    CloseHandle(exclusive);

    // Sharing is checked both ways: a new open needs its access allowed by the handles already
    // there, and must itself allow the access they hold.
    HANDLE writer = Open(path, GENERIC_WRITE, OPEN_EXISTING, FILE_SHARE_READ);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    HANDLE reader = Open(path, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "a reader that shares writing may join a writer";
    // This open would share everything needed; it fails because the first writer shares reading
    // only.
    EXPECT_EQ(Open(path, GENERIC_WRITE, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(Open(path, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ), INVALID_HANDLE_VALUE)
        << "a reader that forbids writing cannot join a writer";
    CloseHandle(reader);
    CloseHandle(writer);

    // With deletion shared, the name can be removed while the handle is still open.
    HANDLE deletable = Open(path, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_DELETE);
    ASSERT_NE(deletable, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    CloseHandle(deletable);
}

TEST(FileIo, DeleteOnCloseWaitsForTheLastHandle)
{
    TempDir dir;
    const std::string path = dir.file("temp");
    HANDLE h = Open(path, GENERIC_WRITE, CREATE_NEW, FILE_SHARE_READ, FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    HANDLE copy = nullptr;
    // Both handles now refer to the same open file, so closing one of them must not yet delete it.
    ASSERT_TRUE(DuplicateHandle(nullptr, h, nullptr, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
    CloseHandle(h);
    EXPECT_TRUE(Exists(path));
    CloseHandle(copy);
    EXPECT_FALSE(Exists(path));

    // A file that took the name in the meantime stays.
    h = Open(path, GENERIC_WRITE, CREATE_NEW, FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The move succeeds because the handle shares deletion. It frees the name for a new file while
    // the delete-on-close handle is still open.
    ASSERT_TRUE(MoveFileA(path.c_str(), dir.file("kept").c_str()));
    Put(path, "newcomer");
    // The name now belongs to a different file from the one that was opened, so closing must leave
    // it alone.
    CloseHandle(h);
    EXPECT_EQ(Contents(path), "newcomer");
}

TEST(FileIo, DescriptorHandlesForPipes)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Pipe ends have no path to open, so the handles are built around existing descriptors.
    HANDLE readEnd = lw::FileHandleFromDescriptor(fds[0], GENERIC_READ);
    HANDLE writeEnd = lw::FileHandleFromDescriptor(fds[1], GENERIC_WRITE);
    EXPECT_EQ(GetFileType(readEnd), FILE_TYPE_PIPE);
    EXPECT_EQ(lw::DescriptorOfFileHandle(writeEnd), fds[1]);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(writeEnd, "abc", 3, &n, nullptr));
    char buffer[16];
    // The buffer has room for 16 bytes but 3 are waiting; the read returns those and does not wait
    // for more.
    ASSERT_TRUE(ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr)) << "a pipe delivers what it has";
    EXPECT_EQ(std::string(buffer, n), "abc");
    // A pipe reports its end only once every write end is closed, so the next read returning 0
    // bytes shows that CloseHandle closed the descriptor as well.
    CloseHandle(writeEnd);
    ASSERT_TRUE(ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(n, 0u);
    CloseHandle(readEnd);
    // A closed handle has no descriptor any more, and -1 says so.
    EXPECT_EQ(lw::DescriptorOfFileHandle(readEnd), -1);
}

TEST(FileAttributes, KindsHiddenAndReadOnly)
{
    TempDir dir;
    Put(dir.file("plain.txt"), "1234");
    Put(dir.file(".hidden"), "");
    ASSERT_TRUE(CreateDirectoryA(dir.file("sub").c_str(), nullptr));

    EXPECT_EQ(GetFileAttributesA(dir.file("plain.txt").c_str()), FILE_ATTRIBUTE_ARCHIVE);
    // The leading dot alone makes a file hidden.
    EXPECT_EQ(GetFileAttributesA(dir.file(".hidden").c_str()),
              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(GetFileAttributesA(dir.file("sub").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    // A trailing slash must not change the answer for a folder.
    EXPECT_EQ(GetFileAttributesA((dir.file("sub") + "/").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA((dir.file("sub") + "/.").c_str()), FILE_ATTRIBUTE_DIRECTORY)
        << "\".\" is no hidden name";

    SetLastError(kJunkError);
    EXPECT_EQ(GetFileAttributesA(dir.file("none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Here the folder itself is missing, so the error differs from that for a missing file.
    EXPECT_EQ(GetFileAttributesA(dir.file("none/x").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    const std::string plain = dir.file("plain.txt");
    ASSERT_TRUE(SetFileAttributesA(plain.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesA(plain.c_str()), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    struct stat st {
    };
    ASSERT_EQ(stat(plain.c_str(), &st), 0);
    // Read-only is expressed by clearing the write bits of owner, group and others.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    // A plain unlink looks at the folder's permissions, not the file's, so this refusal has to
    // come from the call's own check.
    EXPECT_FALSE(DeleteFileA(plain.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Open(plain, GENERIC_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // CREATE_ALWAYS would empty the file; the content check below shows that the refusal comes
    // before any truncation.
    EXPECT_EQ(Open(plain, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    HANDLE reader = Open(plain, GENERIC_READ, OPEN_EXISTING);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "reading a read-only file is fine";
    CloseHandle(reader);
    EXPECT_EQ(Contents(plain), "1234");
    // FILE_ATTRIBUTE_NORMAL takes the read-only mark away again.
    ASSERT_TRUE(SetFileAttributesA(plain.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA(plain.c_str()), FILE_ATTRIBUTE_ARCHIVE);

    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExA(plain.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(data.nFileSizeLow, 4u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // GetFileExMaxInfoLevel marks the end of the list of levels and is not a level that can be
    // asked for.
    EXPECT_FALSE(GetFileAttributesExA(plain.c_str(), GetFileExMaxInfoLevel, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // The target is relative to the link's own folder. The link shows the attributes of the file
    // it leads to, plus the reparse mark.
    ASSERT_EQ(symlink("plain.txt", dir.file("link").c_str()), 0);
    EXPECT_EQ(GetFileAttributesA(dir.file("link").c_str()),
              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST(FileOperations, DeleteMoveAndCopy)
{
    TempDir dir;
    const std::string a = dir.file("a"), b = dir.file("b"), c = dir.file("c");
    Put(a, "alpha");
    Put(b, "beta");

    // A plain move never replaces: both files must be left as they were.
    EXPECT_FALSE(MoveFileA(a.c_str(), b.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(Contents(a), "alpha");
    EXPECT_EQ(Contents(b), "beta");
    EXPECT_FALSE(MoveFileA(dir.file("none").c_str(), c.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A delayed move is refused outright, so "a" is still there for the replacing move below.
    EXPECT_FALSE(MoveFileExA(a.c_str(), c.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);

    ASSERT_TRUE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(Exists(a));
    EXPECT_EQ(Contents(b), "alpha");
    // Moves the file back, which leaves the name "b" free until it is written again further down.
    ASSERT_TRUE(MoveFileA(b.c_str(), a.c_str()));
    EXPECT_EQ(Contents(a), "alpha");

    // Copy keeps contents, permissions and the last write time.
    ASSERT_EQ(chmod(a.c_str(), 0640), 0);
    // 31 December 1999, 23:59:58, far enough from the present that a copy stamped with the current
    // time would be noticed.
    SYSTEMTIME st{1999, 12, 0, 31, 23, 59, 58, 0};
    FILETIME when{};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &when));
    HANDLE h = Open(a, GENERIC_WRITE, OPEN_EXISTING);
    // Set after the content was written, as a later write would move the time again.
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &when));
    CloseHandle(h);
    // TRUE means fail if the target exists; "c" does not exist yet, so the copy goes ahead.
    ASSERT_TRUE(CopyFileA(a.c_str(), c.c_str(), TRUE));
    EXPECT_EQ(Contents(c), "alpha");
    struct stat sc {
    };
    ASSERT_EQ(stat(c.c_str(), &sc), 0);
    EXPECT_EQ(sc.st_mode & 0777, 0640u);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExA(c.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &when), 0);

    Put(b, "other");
    // Now the target exists, and the same flag must protect its content.
    EXPECT_FALSE(CopyFileA(a.c_str(), b.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(Contents(b), "other");
    ASSERT_TRUE(CopyFileA(a.c_str(), b.c_str(), FALSE));
    EXPECT_EQ(Contents(b), "alpha");
    EXPECT_FALSE(CopyFileA(a.c_str(), a.c_str(), FALSE)) << "copying a file onto itself would empty it";
    EXPECT_EQ(Contents(a), "alpha");
    EXPECT_FALSE(CopyFileA(dir.file("none").c_str(), b.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_TRUE(DeleteFileA(c.c_str()));
    EXPECT_FALSE(Exists(c));
    EXPECT_FALSE(DeleteFileA(c.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // DeleteFileA is for files only; a folder gives ERROR_ACCESS_DENIED.
    EXPECT_FALSE(DeleteFileA(dir.path().c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(FileOperations, Folders)
{
    TempDir dir;
    const std::string sub = dir.file("sub");
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only the last part of a path is created, so a missing parent is an error.
    EXPECT_FALSE(CreateDirectoryA(dir.file("none/deeper").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    Put(sub + "/f", "x");
    // A folder that still holds something is not removed, nor is its content.
    EXPECT_FALSE(RemoveDirectoryA(sub.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    // Removing a file as if it were a folder has an error of its own, and the file stays for the
    // delete below.
    EXPECT_FALSE(RemoveDirectoryA((sub + "/f").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    ASSERT_TRUE(DeleteFileA((sub + "/f").c_str()));
    EXPECT_TRUE(RemoveDirectoryA(sub.c_str()));
    // The folder is gone but its parent exists, hence ERROR_FILE_NOT_FOUND and not
    // ERROR_PATH_NOT_FOUND.
    EXPECT_FALSE(RemoveDirectoryA(sub.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

} // namespace
