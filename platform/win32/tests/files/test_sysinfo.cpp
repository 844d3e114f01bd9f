/*
 * Checks the system information calls by getting the same facts from Linux in another way: getenv,
 * uname, the password database, the CPU affinity mask and the capability mask in /proc. The
 * environment and name tests pin down which returned sizes count the terminator, as this differs
 * between calls. The privilege tests compare each answer with the rule "root, or the matching
 * capability", first in the test process and then in forked children that gave up root. A child
 * reports by its exit code, because test failures recorded in its memory would not reach the
 * parent.
 */
#include "win32/error.h"
#include "win32/sysinfo.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// "value" needs 6 bytes with the terminator, so sizes 5 and 6 lie on either side of the limit.
TEST(Environment, SizeRules)
{
    ASSERT_TRUE(SetEnvironmentVariableA("QZ_TEST_VAR", "value"));
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(GetEnvironmentVariableA("QZ_TEST_VAR", buffer, 5), 6u)
        << "too small: the size with the terminator";
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(GetEnvironmentVariableA("QZ_TEST_VAR", nullptr, 0), 6u);
    EXPECT_EQ(GetEnvironmentVariableA("QZ_TEST_VAR", buffer, 6), 5u) << "an exact fit: the length";
    EXPECT_STREQ(buffer, "value");
    EXPECT_STREQ(getenv("QZ_TEST_VAR"), "value");

    ASSERT_TRUE(SetEnvironmentVariableA("QZ_TEST_VAR", ""));
    // The planted code shows that the call itself resets the error. A return of 0 alone cannot
    // tell an empty variable from a missing one; the last error does.
    SetLastError(0xDEAD);
    EXPECT_EQ(GetEnvironmentVariableA("QZ_TEST_VAR", buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "set but empty";
    // A null value deletes the variable, while the empty text above leaves it set.
    ASSERT_TRUE(SetEnvironmentVariableA("QZ_TEST_VAR", nullptr));
    EXPECT_EQ(GetEnvironmentVariableA("QZ_TEST_VAR", buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
    EXPECT_EQ(getenv("QZ_TEST_VAR"), nullptr);

    EXPECT_FALSE(SetEnvironmentVariableA("A=B", "x"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SetEnvironmentVariableA("", "x"));
}

TEST(Environment, Expansion)
{
    ASSERT_TRUE(SetEnvironmentVariableA("QZ_A", "alpha"));
    SetEnvironmentVariableA("QZ_UNSET", nullptr);
    // Unknown names keep their percent signs, and a lone sign is copied. In "%%QZ_A%" the first
    // two signs enclose no name, so the first is copied and the second opens QZ_A, giving
    // "%alpha".
    const struct {
        const char* source;
        const char* result;
    } cases[] = {
        {"%QZ_A%", "alpha"},
        {"x%QZ_A%y", "xalphay"},
        {"%QZ_A%%QZ_A%", "alphaalpha"},
        {"%QZ_UNSET%", "%QZ_UNSET%"},
        {"%QZ_UNSET%%QZ_A%", "%QZ_UNSET%alpha"},
        {"100%", "100%"},
        {"a%b", "a%b"},
        {"%%QZ_A%", "%alpha"},
        {"", ""},
        {"no names", "no names"},
    };
    for (const auto& c : cases) {
        char buffer[64];
        // Unlike GetEnvironmentVariableA, success also counts the terminator: "alpha" gives 6 and
        // the empty text gives 1.
        EXPECT_EQ(ExpandEnvironmentStringsA(c.source, buffer, sizeof buffer), std::strlen(c.result) + 1)
            << c.source;
        EXPECT_STREQ(buffer, c.result) << c.source;
    }
    char small[4];
    std::memset(small, '#', sizeof small);
    // "xalpha" and its terminator need 7 bytes, but only 4 are there.
    EXPECT_EQ(ExpandEnvironmentStringsA("x%QZ_A%", small, sizeof small), 7u);
    EXPECT_EQ(small[0], '#') << "nothing written when it does not fit";
    EXPECT_EQ(ExpandEnvironmentStringsA("x%QZ_A%", nullptr, 0), 7u);
    SetEnvironmentVariableA("QZ_A", nullptr);
}

TEST(SystemNames, ComputerAndUser)
{
    struct utsname names {
    };
    ASSERT_EQ(uname(&names), 0);
    std::string host = names.nodename;
    // Cuts the domain first and then the length: "box.example" becomes "box". Without a dot, find
    // returns npos and the whole name is kept.
    host = host.substr(0, host.find('.')).substr(0, MAX_COMPUTERNAME_LENGTH);
    char buffer[64];
    DWORD size = sizeof buffer;
    ASSERT_TRUE(GetComputerNameA(buffer, &size));
    EXPECT_EQ(buffer, host);
    EXPECT_EQ(size, host.size());
    // One byte short. On failure the size comes back with the terminator, while the success above
    // gave the length without it.
    size = static_cast<DWORD>(host.size());
    EXPECT_FALSE(GetComputerNameA(buffer, &size));
    EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(size, host.size() + 1);

    const struct passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    // Copied at once, because getpwuid returns static storage that a later lookup may overwrite.
    const std::string user = pw->pw_name;
    size = sizeof buffer;
    ASSERT_TRUE(GetUserNameA(buffer, &size));
    EXPECT_EQ(buffer, user);
    EXPECT_EQ(size, user.size() + 1) << "the user name's size counts the terminator";
    size = static_cast<DWORD>(user.size());
    EXPECT_FALSE(GetUserNameA(buffer, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, user.size() + 1);
}

TEST(SystemInformation, VersionProcessorsAndMemory)
{
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExA(&v));
    EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(v.dwMajorVersion, 10u);
    EXPECT_EQ(v.dwMinorVersion, 0u);
    EXPECT_EQ(std::string(v.szCSDVersion).rfind("Linux ", 0), 0u);
    OSVERSIONINFOEXA ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    // The larger structure begins with the same fields, and its size field tells the call which of
    // the two it has been given.
    ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)));
    EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
    EXPECT_EQ(ex.dwBuildNumber, v.dwBuildNumber);
    // 12 is the size of neither structure.
    v.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExA(&v));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    SYSTEM_INFO si{};
    GetSystemInfo(&si);
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    // Counts the processors this process may run on, which can be fewer than the machine has.
    EXPECT_EQ(si.dwNumberOfProcessors, static_cast<DWORD>(CPU_COUNT(&set)));
    EXPECT_EQ(si.dwPageSize, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
    EXPECT_NE(si.dwActiveProcessorMask, 0u);

    MEMORYSTATUSEX m{};
    EXPECT_FALSE(GlobalMemoryStatusEx(&m)) << "dwLength must be set";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    m.dwLength = sizeof m;
    ASSERT_TRUE(GlobalMemoryStatusEx(&m));
    EXPECT_GT(m.ullTotalPhys, 0u);
    EXPECT_LE(m.ullAvailPhys, m.ullTotalPhys);
    EXPECT_LE(m.dwMemoryLoad, 100u);
    EXPECT_GE(m.ullTotalPageFile, m.ullTotalPhys);
    EXPECT_LE(m.ullAvailVirtual, m.ullTotalVirtual);
}

// Reads the effective capability mask of the calling process. The text after "CapEff:" is
// hexadecimal, and stoull skips the tab before it. Bit n stands for capability n, so 2000000 means
// bit 25, CAP_SYS_TIME. Without such a line the result is 0, meaning no capabilities.
uint64_t EffectiveCapabilities()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("CapEff:", 0) == 0)
            return std::stoull(line.substr(7), nullptr, 16);
    return 0;
}

const struct {
    const char* name;
    int capability;
} kPrivileges[] = {
    {"SeSystemtimePrivilege", CAP_SYS_TIME},    {"SeShutdownPrivilege", CAP_SYS_BOOT},
    {"SeDebugPrivilege", CAP_SYS_PTRACE},       {"SeBackupPrivilege", CAP_DAC_READ_SEARCH},
    {"SeRestorePrivilege", CAP_DAC_OVERRIDE},   {"SeIncreaseBasePriorityPrivilege", CAP_SYS_NICE},
    {"SeLoadDriverPrivilege", CAP_SYS_MODULE},  {"SeTakeOwnershipPrivilege", CAP_FOWNER},
    {"SeSecurityPrivilege", CAP_AUDIT_CONTROL},
};

// Whether every answer equals (root || capability present) in the calling process.
bool AnswersMatchTheProcess()
{
    const bool root = geteuid() == 0;
    const uint64_t caps = EffectiveCapabilities();
    // This privilege is expected for everyone, and the second spelling shows that case does not
    // matter.
    bool ok = lw::HasProcessPrivilege("SeChangeNotifyPrivilege") &&
              lw::HasProcessPrivilege("sechangenotifyprivilege");
    // An unknown name is granted to root only, and a null name to nobody.
    ok = ok && lw::HasProcessPrivilege("SeBogusPrivilege") == root && !lw::HasProcessPrivilege(nullptr);
    for (const auto& p : kPrivileges)
        ok = ok && lw::HasProcessPrivilege(p.name) == (root || ((caps >> p.capability) & 1));
    return ok;
}

TEST(Privileges, AnswersFollowRootAndCapabilities)
{
    EXPECT_TRUE(AnswersMatchTheProcess());
    // Repeats the comparison with one expectation for each name, so a failure says which privilege
    // is wrong.
    for (const auto& p : kPrivileges)
        EXPECT_EQ(lw::HasProcessPrivilege(p.name),
                  geteuid() == 0 || ((EffectiveCapabilities() >> p.capability) & 1))
            << p.name;
}

// Runs body in a child that gave up root (keeping one capability when asked); its exit code.
int InUnprivilegedChild(int keepCapability, bool (*body)())
{
    const pid_t pid = fork();
    if (pid == 0) {
        // Must come before setuid: leaving user 0 clears the permitted capabilities unless this
        // flag is set. Exit code 77 means the child could not be set up, as opposed to 1 for a
        // wrong answer.
        if (keepCapability >= 0 && prctl(PR_SET_KEEPCAPS, 1) != 0)
            _exit(77);
        // Groups first, then the group id, the user id last; once root is given up the process may
        // no longer change its groups.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(77);
        if (keepCapability >= 0) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[2] = {};
            if (syscall(SYS_capget, &header, data) != 0)
                _exit(77);
            // The flag saves only the permitted set, the effective set is empty after setuid, so
            // the capability has to be switched on again. One word holds 32 bits, so
            // keepCapability must be below 32; CAP_SYS_TIME is 25.
            data[0].effective = 1u << keepCapability;
            data[1].effective = 0;
            if (!(data[0].permitted & (1u << keepCapability)) || syscall(SYS_capset, &header, data) != 0)
                _exit(77);
        }
        // Ends the child here; returning would let it carry on with the remaining tests as a
        // second test process.
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // 2 stands for a child ended by a signal, which none of the child's own exit codes uses.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

TEST(Privileges, NonRootHoldsOnlyItsCapabilities)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    // A negative number keeps no capability. The lambda captures nothing, as body is a plain
    // function pointer.
    const int plain = InUnprivilegedChild(-1, [] {
        return AnswersMatchTheProcess() && !lw::HasProcessPrivilege("SeDebugPrivilege") &&
               !lw::HasProcessPrivilege("SeBogusPrivilege") &&
               lw::HasProcessPrivilege("SeChangeNotifyPrivilege");
    });
    if (plain == 77)
        GTEST_SKIP() << "cannot change user here";
    EXPECT_EQ(plain, 0);
    // With one capability kept, its own privilege must be granted and another one still refused,
    // so the answers cannot come from the user id alone.
    const int withTime = InUnprivilegedChild(CAP_SYS_TIME, [] {
        return AnswersMatchTheProcess() && lw::HasProcessPrivilege("SeSystemtimePrivilege") &&
               !lw::HasProcessPrivilege("SeShutdownPrivilege");
    });
    if (withTime != 77) {
        EXPECT_EQ(withTime, 0);
    }
}

} // namespace
