/*
 * Checks that a save shows either the complete old file or the complete new one. Open starts a
 * temporary in the target's folder, Write fills it, and Commit puts it in the target's place; a
 * save destroyed without Commit removes the temporary. CommitTogether does this for several files
 * as one set, and RemoveLeftSaveTemporaries tidies up after processes that died midway. The tests
 * compare the folder's contents after normal use, after a failure injected at each step, and after
 * a child process was killed.
 */
#include "KillAt.h"
#include "SafeSaveFaults.h"
#include "TempDir.h"

#include "win32/error.h"
#include "win32/safesave.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using lw::test::TempDir;
namespace fs = std::filesystem;

// Names in the folder other than the ones given: a failed save must leave no temporary behind.
std::vector<std::string> Others(const TempDir& dir, std::initializer_list<std::string> known)
{
    // The directory iterator leaves out only "." and "..", so hidden temporaries are found too.
    std::vector<std::string> extra;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end())
            extra.push_back(name);
    }
    return extra;
}

TEST(SafeSave, ReplacesTheTargetOnlyOnCommit)
{
    TempDir dir;
    const std::string target = dir.file("a.txt");
    lw::test::WriteFile(target, "old");
    {
        lw::CSafeSave save;
        ASSERT_EQ(save.Open(target.c_str()), ERROR_SUCCESS);
        ASSERT_EQ(save.Write("new text"), ERROR_SUCCESS);
        EXPECT_EQ(lw::test::ReadFile(target), "old");
        // The one extra name is the temporary. It lies in the target's own folder, since a rename
        // can replace a file only within one file system.
        EXPECT_EQ(Others(dir, {"a.txt"}).size(), 1u);
        ASSERT_EQ(save.Commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(lw::test::ReadFile(target), "new text");
    EXPECT_TRUE(Others(dir, {"a.txt"}).empty());
}

// Covers two ways to give up a save: destroying it without Commit, and marking it failed.
TEST(SafeSave, WithoutCommitNothingChanges)
{
    TempDir dir;
    const std::string target = dir.file("a.txt");
    lw::test::WriteFile(target, "old");
    {
        lw::CSafeSave save;
        ASSERT_EQ(save.Open(target.c_str()), ERROR_SUCCESS);
        save.Write("partial");
    }
    EXPECT_EQ(lw::test::ReadFile(target), "old");
    EXPECT_TRUE(Others(dir, {"a.txt"}).empty());

    // This object is still alive at the last checks, so its temporary must be gone by the end of
    // Commit and not only after the destructor.
    lw::CSafeSave failed;
    ASSERT_EQ(failed.Open(target.c_str()), ERROR_SUCCESS);
    failed.Write("partial");
    // The first error sticks: the later Write and Commit do no work but return this same code, and
    // Commit also sets it as the last error.
    failed.Fail(ERROR_READ_FAULT);
    EXPECT_EQ(failed.Write("more"), ERROR_READ_FAULT);
    EXPECT_EQ(failed.Commit(), ERROR_READ_FAULT);
    EXPECT_EQ(GetLastError(), ERROR_READ_FAULT);
    EXPECT_EQ(lw::test::ReadFile(target), "old");
    EXPECT_TRUE(Others(dir, {"a.txt"}).empty());
}

TEST(SafeSave, KeepsTheModeAndFollowsLinks)
{
    TempDir dir;
    const std::string real = dir.file("real.txt");
    lw::test::WriteFile(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    const std::string link = dir.file("link.txt");
    fs::create_symlink(real, link);

    // Saving through the link must replace the file it points to. A rename onto the link's own
    // name would turn the link into a file and leave real.txt with "old".
    ASSERT_EQ(lw::SafeSaveFile(link.c_str(), "via link", 8), ERROR_SUCCESS);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(lw::test::ReadFile(real), "via link");
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(SafeSave, RefusesWhatItCannotWrite)
{
    TempDir dir;
    lw::CSafeSave save;
    EXPECT_EQ(save.Open(dir.path().c_str()), ERROR_DIRECTORY);
    EXPECT_EQ(save.Open(dir.file("missing/folder/x").c_str()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(save.Open(""), ERROR_INVALID_PARAMETER);
    // Commit repeats the error of the last Open, here the one for the empty name; an object that
    // was never opened reports an invalid handle instead.
    EXPECT_EQ(save.Commit(), ERROR_INVALID_PARAMETER);
    lw::CSafeSave never;
    EXPECT_EQ(never.Commit(), ERROR_INVALID_HANDLE);

    // A pipe (as a device) stays what it is: the save does not put a file in its place.
    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(lw::SafeSaveFile(pipe.c_str(), "x", 1), ERROR_ACCESS_DENIED);
    struct stat st;
    // lstat looks at the name itself, so anything put in the pipe's place would show here.
    ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(Others(dir, {"pipe"}).empty());
}

// Renaming over a file needs write permission for the folder only, which the test has. The refusal
// must therefore come from looking at the target's own mode.
TEST(SafeSave, AReadOnlyFileStays)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write every file";
    TempDir dir;
    const std::string target = dir.file("kept.txt");
    lw::test::WriteFile(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    EXPECT_EQ(lw::SafeSaveFile(target.c_str(), "new", 3), ERROR_ACCESS_DENIED);
    EXPECT_EQ(lw::test::ReadFile(target), "old");
}

// A store that maps the old file keeps reading its old pages after the save replaced the file.
TEST(SafeSave, AMappingOfTheOldFileStaysValid)
{
    TempDir dir;
    const std::string target = dir.file("data.ids");
    lw::test::WriteFile(target, std::string(4096, 'a'));
    const int fd = ::open(target.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The mapping holds the old file's data by itself; closing the descriptor or giving the name
    // to another file does not end it.
    void* map = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(map, MAP_FAILED);

    lw::CSafeSave save;
    ASSERT_EQ(save.Open(target.c_str()), ERROR_SUCCESS);
    // The source is the very file being replaced. Truncating the target in place would take these
    // pages away while they are being read; writing to a temporary leaves them intact.
    save.Write(static_cast<const char*>(map), 4096); // a save of the mapped data to its own file
    save.Write("tail");
    ASSERT_EQ(save.Commit(), ERROR_SUCCESS);
    EXPECT_EQ(static_cast<const char*>(map)[4095], 'a');
    EXPECT_EQ(lw::test::ReadFile(target), std::string(4096, 'a') + "tail");
    ::munmap(map, 4096);
}

// A file-size limit is a failure with the disk-full code, never a kill, and leaves no temporary.
TEST(SafeSave, SizeLimitIsDiskFull)
{
    TempDir dir;
    const std::string target = dir.file("big.bin");
    lw::test::WriteFile(target, "old");
    struct rlimit old {
    };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so an unprivileged process can raise
    // the soft one again below.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string data(5000, 'x');
    // 5000 bytes against a limit of 1000, so the data cannot be completed. Passing the limit also
    // raises SIGXFSZ, whose default action would end the test process.
    const DWORD code = lw::SafeSaveFile(target.c_str(), data.data(), data.size());
    // Restored before the checks, so that a report written to a file is not cut by the limit.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(code, ERROR_DISK_FULL);
    EXPECT_EQ(lw::test::ReadFile(target), "old");
    EXPECT_TRUE(Others(dir, {"big.bin"}).empty());
}

TEST(SafeSave, QuotaAndSizeErrorsMapToDiskFull)
{
    EXPECT_EQ(lw::Win32ErrorFromErrno(ENOSPC), ERROR_DISK_FULL);
    EXPECT_EQ(lw::Win32ErrorFromErrno(EDQUOT), ERROR_DISK_FULL);
    // EFBIG is the error a write gets at the file-size limit, so the test above depends on this
    // mapping.
    EXPECT_EQ(lw::Win32ErrorFromErrno(EFBIG), ERROR_DISK_FULL);
}

} // namespace

namespace
{

// ForEachStep gets three callables: one restores the folder, one runs the save, one checks after a
// failed step. The result variable is shared by reference, because the run and the check are
// separate calls.
TEST(SafeSave, EachStepThatFailsLeavesTheOldFileAndNothingElse)
{
    TempDir dir;
    const std::string target = dir.file("a.txt");
    const auto before = std::map<std::string, std::string>{{"a.txt", "old"}};
    std::vector<std::string> steps;
    DWORD result = ERROR_SUCCESS;
    const int count = lw::test::SafeSaveFaults::ForEachStep(
        [&] { lw::test::SetFolderContents(dir.path(), before); },
        [&] {
            const std::string text = "new text";
            result = lw::SafeSaveFile(target.c_str(), text.data(), text.size());
        },
        [&](const std::string& step) {
            // Keeps only the first word of the step's description, so the list below does not
            // depend on what follows it.
            steps.push_back(step.substr(0, step.find(' ')));
            EXPECT_NE(result, static_cast<DWORD>(ERROR_SUCCESS)) << step;
            EXPECT_EQ(lw::test::FolderContents(dir.path()), before) << step;
        });
    // The counting run itself succeeds.
    EXPECT_EQ(count, 5);
    EXPECT_EQ(steps, (std::vector<std::string>{"create", "write", "sync", "close", "rename"}));
}

TEST(SafeSave, SavesCommittedTogetherAreAllNewOrAllOld)
{
    TempDir dir;
    // b.isr is missing here on purpose: an undone set must also take away a file that did not
    // exist before, and the map comparison notices a leftover.
    const auto before = std::map<std::string, std::string>{{"a.ics", "old header"}, {"a.ids", "old data"}};
    lw::test::SafeSaveFaults::ForEachStep(
        [&] { lw::test::SetFolderContents(dir.path(), before); },
        [&] {
            // The results of Open and Write are not looked at, as an injected failure may hit any
            // of them; what counts is the folder afterwards.
            lw::CSafeSave data, header, fresh;
            data.Open(dir.file("a.ids").c_str());
            data.Write("new data");
            header.Open(dir.file("a.ics").c_str());
            header.Write("new header");
            fresh.Open(dir.file("b.isr").c_str());
            fresh.Write("new list");
            lw::CSafeSave* all[] = {&data, &header, &fresh};
            if (lw::CommitTogether(all, 3) == ERROR_SUCCESS) {
                EXPECT_EQ(lw::test::ReadFile(dir.file("a.ids")), "new data");
                EXPECT_EQ(lw::test::ReadFile(dir.file("a.ics")), "new header");
                EXPECT_EQ(lw::test::ReadFile(dir.file("b.isr")), "new list");
            }
        },
        [&](const std::string& step) { EXPECT_EQ(lw::test::FolderContents(dir.path()), before) << step; });
}

// Killed at any step, the set is all old or (once its journal was written) all new after the next
// start's clean-up, the file that goes with it included, and nothing hidden is left.
TEST(SafeSave, ASetKilledAtAnyStepIsFinishedOrUndoneByTheNextStart)
{
    TempDir dir;
    const auto before = std::map<std::string, std::string>{
        {"a.ics", "old header"}, {"a.ids", "old data"}, {"a.old", "old part"}};
    // a.old is gone in this state. It is handed to CommitTogether as a file that goes with the
    // set, so its removal must happen together with the replacements.
    const auto after = std::map<std::string, std::string>{
        {"a.ics", "new header"}, {"a.ids", "new data"}, {"b.isr", "new list"}};
    int kills = 0;
    // No upper limit is given: the step number grows until a run gets through without being
    // killed, which means that every step has had its turn.
    for (uint64_t step = 0;; ++step) {
        lw::test::SetFolderContents(dir.path(), before);
        const bool killed = lw::test::RunKilledAt(lw::test::KillPoint::AtSafeSaveStep(step), [&] {
            lw::CSafeSave data, header, fresh;
            data.Open(dir.file("a.ids").c_str());
            data.Write("new data");
            header.Open(dir.file("a.ics").c_str());
            header.Write("new header");
            fresh.Open(dir.file("b.isr").c_str());
            fresh.Write("new list");
            lw::CSafeSave* all[] = {&data, &header, &fresh};
            lw::CommitTogether(all, 3, {dir.file("a.old")});
        });
        // Plays the next start, in the surviving test process. It must run before the comparison,
        // because a kill may leave temporaries or a half-finished set.
        lw::RemoveLeftSaveTemporaries(dir.path().c_str());
        const auto now = lw::test::FolderContents(dir.path());
        // A mixture, such as a new header with old data, equals neither map and fails.
        EXPECT_TRUE(now == before || now == after) << "killed at step " << step;
        if (!killed)
            break;
        ++kills;
    }
    // Guards against a loop that ends at once and tests nothing. One save alone has five steps, so
    // three saves in a set must give well over ten.
    EXPECT_GT(kills, 10);
}

// The id of a process that has ended and been reaped.
pid_t EndedProcess()
{
    const pid_t child = fork();
    // Leaves without running the exit handlers or flushing the buffers copied from the test
    // process.
    if (child == 0)
        _exit(0);
    int status = 0;
    // Until it is reaped, an ended child remains as a zombie whose id still exists, and it would
    // not count as ended.
    waitpid(child, &status, 0);
    return child;
}

// A name is removed only if it starts with a dot, has a file name, then ".tmp" or ".old", the id
// of an ended process, a dot and a number. Each name in the second list breaks one part of that
// rule.
TEST(SafeSave, TemporariesOfEndedProcessesGoAndNothingElse)
{
    TempDir dir;
    const std::string dead = std::to_string(EndedProcess());
    const std::string own = std::to_string(getpid());
    const std::vector<std::string> left = {".a.ics.tmp" + dead + ".0", ".a.ids.old" + dead + ".12"};
    const std::vector<std::string> kept = {".a.ics.tmp" + own + ".0", // this process's own
                                           ".a.ics.tmp1.0",           // a running process's
                                           "a.ics.tmp" + dead + ".0", // not hidden
                                           ".a.ics.tmp" + dead + ".x",
                                           ".a.ics.tmp" + dead,
                                           ".tmp" + dead + ".0",
                                           ".a.ics.bak" + dead + ".0",
                                           "a.ics"};
    for (const auto& name : left)
        lw::test::WriteFile(dir.file(name), "left");
    for (const auto& name : kept)
        lw::test::WriteFile(dir.file(name), "kept");
    // The name fits the pattern but belongs to a folder, so it must stay and is not counted in the
    // 2 below.
    fs::create_directory(dir.file(".b.tmp" + dead + ".1"));
    EXPECT_EQ(lw::RemoveLeftSaveTemporaries(dir.path().c_str()), 2);
    for (const auto& name : left)
        EXPECT_FALSE(fs::exists(dir.file(name))) << name;
    for (const auto& name : kept)
        EXPECT_EQ(lw::test::ReadFile(dir.file(name)), "kept") << name;
    EXPECT_TRUE(fs::is_directory(dir.file(".b.tmp" + dead + ".1")));
}

TEST(SafeSave, ASaveKilledMidwayLeavesATemporaryTheNextSaveThereRemoves)
{
    TempDir dir;
    const std::string target = dir.file("big.ids");
    lw::test::WriteFile(target, "old");
    // The child reports through this pipe when its data is written. Without it the kill could come
    // before the temporary exists.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        lw::CSafeSave save;
        save.Open(target.c_str());
        save.Write(std::string(100000, 'n'));
        (void)!write(ready[1], "w", 1); // the point of death: written, not committed
        pause();
        _exit(1);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    // SIGKILL cannot be caught, so no destructor runs in the child and its temporary stays behind.
    kill(child, SIGKILL);
    int status = 0;
    // Must come before the next save: an unreaped child still has a process id and its temporary
    // would look as if it were in use.
    waitpid(child, &status, 0);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(Others(dir, {"big.ids"}).size(), 1u);
    EXPECT_EQ(lw::test::ReadFile(target), "old");

    // Saves a different file and calls no clean-up, showing that a save tidies the whole folder
    // and not just its own target's leftovers.
    ASSERT_EQ(lw::SafeSaveFile(dir.file("other.txt").c_str(), "x", 1), ERROR_SUCCESS);
    EXPECT_TRUE(Others(dir, {"big.ids", "other.txt"}).empty());
    EXPECT_EQ(lw::test::ReadFile(target), "old");
}

} // namespace
