// Processes and command-line splitting.

#include "KernelTestUtil.h"

#include "TempDir.h"
#include "win32/error.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace lw::test;

namespace
{

// Runs a command line to its end; returns its exit code, or 0xDEAD when it could not start or end.
DWORD RunToEnd(const char* app, const std::string& commandLine, const char* cwd = nullptr,
               void* env = nullptr)
{
    // STARTUPINFOA carries its own size in cb, as the Windows structure asks; the rest stays zero,
    // so no optional feature is switched on.
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // A failed start returns at once, because no handles were handed out that would need closing.
    if (!CreateProcessA(app, commandLine.c_str(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, env, cwd, &si,
                        &pi))
        return 0xDEAD;
    // The code keeps 0xDEAD if the wait runs out. An ordinary exit status has 8 bits and ends at
    // 255, so 57005 cannot be mistaken for a result of the program.
    DWORD code = 0xDEAD;
    if (WaitForSingleObject(pi.hProcess, kLong) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    // Both handles belong to the caller and are closed even after a timeout. Closing them does not
    // end a child that is still running.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

} // namespace

TEST(Process, ExitCodesAndWaitableHandles)
{
    EXPECT_EQ(RunToEnd(nullptr, "true"), 0u); // a bare name is looked up along PATH
    EXPECT_EQ(RunToEnd(nullptr, "/bin/false"), 1u);
    // /bin/false ignores its arguments, so a 1 shows that it was the program that ran. Had the
    // first word of the line been started instead, the result would have been 0xDEAD.
    EXPECT_EQ(RunToEnd("/bin/false", "anything at all"), 1u); // the application name wins

    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(lw::CreateProcessArgv({"/bin/true"}, nullptr, &pi));
    EXPECT_NE(pi.dwProcessId, 0u);
    EXPECT_EQ(GetProcessId(pi.hProcess), pi.dwProcessId);
    // With wait-all, WAIT_OBJECT_0 comes back once the process and its main thread are both
    // signalled, so the exit code read below is final.
    HANDLE both[2] = {pi.hProcess, pi.hThread};
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, kLong), WAIT_OBJECT_0);
    // The 99 differs from the expected 0, which shows that the call really wrote to the variable.
    DWORD code = 99;
    EXPECT_TRUE(GetExitCodeThread(pi.hThread, &code));
    EXPECT_EQ(code, 0u);
    // Reaped already: no zombie is left behind.
    errno = 0;
    // A zombie would make waitpid return its pid, and a running child would give 0. The -1 with
    // ECHILD means that the kernel no longer knows the child, while the handles are still open and
    // can still be asked for the exit code.
    EXPECT_EQ(waitpid(pid_t(pi.dwProcessId), nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

TEST(Process, ArgumentsArriveLiterally)
{
    // test(1) answers 0 for equal strings, 1 for different ones, 2 when its arguments do not parse.
    EXPECT_EQ(RunToEnd(nullptr, R"(/usr/bin/test "a b" = "a b")"), 0u);
    // The unequal pair shows that the 0 above comes from a real comparison of whole arguments.
    EXPECT_EQ(RunToEnd(nullptr, R"(/usr/bin/test "a b" = "a")"), 1u);
    // Inside quotes both \" and "" stand for one quote, so the two spellings arrive as the same
    // text: say "hi".
    EXPECT_EQ(RunToEnd(nullptr, R"(/usr/bin/test "say \"hi\"" = "say ""hi""")"), 0u);
    // Through a shell these would come out the other way round.
    EXPECT_EQ(RunToEnd(nullptr, R"x(/usr/bin/test "$(echo a)" = a)x"), 1u);
    EXPECT_EQ(RunToEnd(nullptr, R"(/usr/bin/test ";" = ";")"), 0u);

    // touch(1) makes a file with exactly the name it receives.
    TempDir dir;
    // The name mixes spaces, quotes, two command substitutions, a backslash before a quote and a
    // backslash at the end. It has no slash, so it is still a single valid file name.
    const std::string nasty = "a b \"c\" ;$(touch pwned) `touch pwned2` \\\" \\";
    // The word after the nasty name guards its end: if the last backslash were not doubled, it
    // would escape the closing quote and pull "plain" into the same argument.
    std::string line = lw::JoinCommandLine({"touch", nasty, "plain"});
    // The working folder is the temporary one, so relative names land there, as would the pwned
    // files if a shell had run the substitutions.
    EXPECT_EQ(RunToEnd(nullptr, line, dir.path().c_str()), 0u);
    EXPECT_TRUE(std::filesystem::exists(dir.file(nasty)));
    EXPECT_TRUE(std::filesystem::exists(dir.file("plain")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("pwned")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("pwned2")));

    PROCESS_INFORMATION pi{};
    // The list form needs no quoting by the caller: the space, semicolon and $HOME must reach
    // touch as they are.
    ASSERT_TRUE(lw::CreateProcessArgv({"touch", "from argv; $HOME"}, dir.path().c_str(), &pi));
    // The process runs on its own after the start, so the file may be looked for only once it has
    // ended.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, kLong), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_TRUE(std::filesystem::exists(dir.file("from argv; $HOME")));
}

TEST(Process, EnvironmentBlockReplacesTheEnvironment)
{
    // env(1) runs its command through the PATH of the environment it was given.
    static const char good[] = "PATH=/bin:/usr/bin\0QZ=1\0";
    // The written \0 and the literal's own terminator together make the double zero that ends an
    // environment block.
    static const char bad[] = "PATH=/qz-nowhere\0";
    EXPECT_EQ(RunToEnd(nullptr, "/usr/bin/env true", nullptr, const_cast<char*>(good)), 0u);
    // env itself still starts, because it is named by its full path. It then searches the PATH
    // from the block, finds no "true" there and answers 127; with the parent's PATH it would have
    // answered 0.
    EXPECT_EQ(RunToEnd(nullptr, "/usr/bin/env true", nullptr, const_cast<char*>(bad)), 127u);
}

TEST(Process, TerminateSetsTheExitCode)
{
    PROCESS_INFORMATION pi{};
    // The sleep is far longer than the checks below take, so the child is sure to be running until
    // it is terminated.
    ASSERT_TRUE(lw::CreateProcessArgv({"sleep", "60"}, nullptr, &pi));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // A timeout of 0 polls the handle without blocking.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 9));
    // Ending a process is not instant, so the wait has to come before the exit code is read; until
    // then the code could still be STILL_ACTIVE.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, kLong), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 9u);
    // A process that has already ended cannot be terminated again, and the call says so.
    EXPECT_FALSE(TerminateProcess(pi.hProcess, 1));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    // The pseudo-handle for the current process is not an owned handle and needs no CloseHandle.
    EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(GetProcessId(GetCurrentProcess()), GetCurrentProcessId());
}

TEST(Process, FailuresAreReported)
{
    PROCESS_INFORMATION pi{};
    STARTUPINFOA si{};
    struct Case {
        const char* app;
        const char* line;
        DWORD flags;
        const char* cwd;
        DWORD error;
    };
    for (Case c : {Case{nullptr, "qz-no-such-program", 0, nullptr, ERROR_FILE_NOT_FOUND},
                   Case{"/qz/no/such/file", nullptr, 0, nullptr, ERROR_FILE_NOT_FOUND},
                   Case{nullptr, "./qz-no-such-program", 0, nullptr, ERROR_FILE_NOT_FOUND},
                   Case{nullptr, "true", 0, "/qz/no/such/folder", ERROR_DIRECTORY},
                   Case{nullptr, "true", CREATE_SUSPENDED, nullptr, ERROR_NOT_SUPPORTED},
                   Case{nullptr, "", 0, nullptr, ERROR_INVALID_PARAMETER},
                   Case{nullptr, nullptr, 0, nullptr, ERROR_INVALID_PARAMETER}}) {
        // Clearing the error first keeps a value left by the case before from passing for this
        // one.
        SetLastError(0);
        EXPECT_FALSE(
            CreateProcessA(c.app, c.line, nullptr, nullptr, FALSE, c.flags, nullptr, c.cwd, &si, &pi))
            << (c.line ? c.line : c.app);
        EXPECT_EQ(GetLastError(), c.error) << (c.line ? c.line : c.app);
    }
    TempDir dir;
    WriteFile(dir.file("not-executable"), "data");
    // The file exists but may not be executed, which has to be told apart from a missing file. The
    // loop ended with ERROR_INVALID_PARAMETER, so the expected code cannot be a leftover.
    EXPECT_FALSE(lw::CreateProcessArgv({dir.file("not-executable")}, nullptr, &pi));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // The flag is set after the loop because the cases there share si and would otherwise fail for
    // this reason.
    si.dwFlags = STARTF_USESTDHANDLES;
    EXPECT_FALSE(CreateProcessA(nullptr, "true", nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(lw::CreateProcessArgv({}, nullptr, &pi));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CommandLine, SplitsByTheWindowsRules)
{
    using V = std::vector<std::string>;
    struct Case {
        const char* line;
        V argv;
    };
    // Before a quote, each pair of backslashes yields one, and an odd one left over makes the
    // quote literal: a\\\"b gives a\"b, while "a\\" ends in one backslash and closes. Elsewhere
    // backslashes stay as they are. A "" inside quotes is a literal quote; outside it opens and
    // closes, adding nothing to a""b but making an empty argument when alone. So """ opens, yields
    // one quote and runs to the end of the line.
    const Case cases[] = {
        {"", V{}},
        {"prog", V{"prog"}},
        {"prog a  b\t\tc  ", V{"prog", "a", "b", "c"}},
        {R"("C:\Program Files\x.exe" arg)", V{R"(C:\Program Files\x.exe)", "arg"}},
        {R"("my prog"x y)", V{"my progx", "y"}},
        {R"(p "a b" c)", V{"p", "a b", "c"}},
        {R"(p a\\b)", V{"p", R"(a\\b)"}},
        {R"(p a\"b)", V{"p", R"(a"b)"}},
        {R"(p a\\\"b)", V{"p", R"(a\"b)"}},
        {R"(p "a\\" b)", V{"p", R"(a\)", "b"}},
        {R"(p \\\\"a b")", V{"p", R"(\\a b)"}},
        {R"(p "a""b")", V{"p", R"(a"b)"}},
        {R"(p a""b)", V{"p", "ab"}},
        {R"(p "")", V{"p", ""}},
        {R"(p "" "")", V{"p", "", ""}},
        {R"(p """")", V{"p", "\""}},
        {R"(p "unterminated arg)", V{"p", "unterminated arg"}},
        {R"(p ;$(rm -rf x) `y` |z)", V{"p", ";$(rm", "-rf", "x)", "`y`", "|z"}},
        {R"(p trailing\)", V{"p", R"(trailing\)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lw::SplitCommandLine(c.line), c.argv) << c.line;
    EXPECT_TRUE(lw::SplitCommandLine(nullptr).empty());
}

TEST(CommandLine, JoinIsUndoneBySplit)
{
    // The empty entry must be written as "" or it would vanish, and the blanks and tab need quotes
    // or they would split. The entries with backslashes before a quote test the doubling rule.
    const std::vector<std::string> argv = {
        "/path with space/prog",
        "",
        "plain",
        "two words",
        "quote\"inside",
        "back\\slash",
        "trailing\\",
        "\\\"",
        "tab\there",
        "\"\"",
        "a\\\\\"b",
        " ",
    };
    std::string line = lw::JoinCommandLine(argv);
    EXPECT_EQ(lw::SplitCommandLine(line.c_str()), argv) << line;
    // Quotes appear just where an argument needs them.
    EXPECT_EQ(lw::JoinCommandLine({"prog", "a b", "c"}), R"(prog "a b" c)");
}
