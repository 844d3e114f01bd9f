/*
 * Answers Win32 queries about the environment, machine, user, memory and privileges from the C
 * library, system calls and /proc. Functions that can fail set the last error and return 0 or
 * FALSE. ReadVariable and SetEnvironmentVariableA share one mutex, which covers only code that
 * goes through them. Memory figures and capabilities both come through ProcValue, which parses its
 * number with lw::Scan. Functions that fill a caller's buffer report the size needed when it is
 * too small, but differ in whether they count the terminator.
 */
#include "win32/sysinfo.h"

#include "win32/error.h"
#include "win32/format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/capability.h>
#include <mutex>
#include <pwd.h>
#include <sched.h>
#include <string>
#include <strings.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace
{

// Guards the environment against our own concurrent readers and writers.
std::mutex& EnvironmentLock()
{
    // Never deleted, so the mutex still works for code that runs while static objects are being
    // destroyed.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// The value is copied while the lock is held, because a later setenv or unsetenv may invalidate
// the pointer getenv returned.
bool ReadVariable(const std::string& name, std::string* value)
{
    std::lock_guard<std::mutex> g(EnvironmentLock());
    const char* v = getenv(name.c_str());
    if (!v)
        return false;
    *value = v;
    return true;
}

// Copies text with its terminator when it fits; returns the length, else the size needed.
DWORD CopyOut(const std::string& text, DWORD size, LPSTR buffer)
{
    const auto length = static_cast<DWORD>(text.size());
    // The result tells both cases apart: for "abc", a size of 3 returns 4 and copies nothing,
    // while a size of 4 copies and returns 3.
    if (!buffer || size <= length)
        return length + 1;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return length;
}

// First numeric field of a /proc file line beginning with key, or fallback (also when unreadable).
uint64_t ProcValue(const char* file, const char* key, uint64_t fallback, int base = 10)
{
    FILE* f = std::fopen(file, "re");
    if (!f)
        return fallback;
    char line[256];
    uint64_t value = fallback;
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, keyLength) == 0) {
            // Scan skips the blanks after the key and stores nothing when no number follows, so
            // value keeps the fallback. The 64-bit size letters must match the type of value.
            lw::Scan(line + keyLength, base == 16 ? "%I64x" : "%I64u", &value);
            break;
        }
    }
    std::fclose(f);
    return value;
}

struct PrivilegeCapability {
    const char* name;
    int capability; // -1: every process holds it
};

// HasProcessPrivilege shifts by the capability, so each entry holds a bit number and not a mask.
const PrivilegeCapability kPrivileges[] = {
    {"SeSystemtimePrivilege", CAP_SYS_TIME},    {"SeShutdownPrivilege", CAP_SYS_BOOT},
    {"SeDebugPrivilege", CAP_SYS_PTRACE},       {"SeBackupPrivilege", CAP_DAC_READ_SEARCH},
    {"SeRestorePrivilege", CAP_DAC_OVERRIDE},   {"SeIncreaseBasePriorityPrivilege", CAP_SYS_NICE},
    {"SeLoadDriverPrivilege", CAP_SYS_MODULE},  {"SeTakeOwnershipPrivilege", CAP_FOWNER},
    {"SeSecurityPrivilege", CAP_AUDIT_CONTROL}, {"SeChangeNotifyPrivilege", -1},
};

} // namespace

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size)
{
    std::string value;
    if (!name || !ReadVariable(name, &value)) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    // An empty variable also returns 0, so the cleared error is what tells it from a missing one.
    SetLastError(ERROR_SUCCESS);
    return CopyOut(value, size, buffer);
}

BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value)
{
    // An "=" would end the name inside the environment block, so such names are refused.
    if (!name || !*name || std::strchr(name, '=')) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(EnvironmentLock());
    // A null value removes the variable, while an empty string sets it to empty.
    const int rc = value ? setenv(name, value, 1) : unsetenv(name);
    if (rc != 0) {
        lw::SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

// Copies text up to each "%NAME%" and inserts the value, leaving unknown names as written. The
// result is the size needed with the terminator, whether or not anything was copied, so a caller
// must compare it with its own size.
DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size)
{
    if (!source) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string out;
    const std::string text(source);
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find('%', i);
        if (open == std::string::npos) {
            out.append(text, i, std::string::npos);
            break;
        }
        out.append(text, i, open - i);
        const size_t close = text.find('%', open + 1);
        // A "%" without a partner is ordinary text, and so is all that follows it.
        if (close == std::string::npos) {
            out.append(text, open, std::string::npos);
            break;
        }
        if (close == open + 1) {
            // "%%": the first stays, the second may open a name.
            out += '%';
            // Goes on at the second "%", not after it: "%%HOME%" gives "%" followed by the value
            // of HOME.
            i = close;
            continue;
        }
        std::string value;
        if (ReadVariable(text.substr(open + 1, close - open - 1), &value))
            out += value;
        else
            out.append(text, open, close - open + 1);
        // Continues in the source text, so percent signs inside an inserted value are not expanded
        // again.
        i = close + 1;
    }
    // The size with its terminator must still fit in a DWORD.
    if (out.size() >= 0xFFFFFFFFu) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const auto needed = static_cast<DWORD>(out.size() + 1);
    if (destination && size >= needed)
        std::memcpy(destination, out.c_str(), needed);
    return needed;
}

BOOL GetComputerNameA(LPSTR buffer, LPDWORD size)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct utsname names {
    };
    std::string name = uname(&names) == 0 ? names.nodename : "localhost";
    // Keeps only the host part of a full domain name. Without a dot, find returns npos and the
    // whole name stays.
    name = name.substr(0, name.find('.'));
    if (name.size() > MAX_COMPUTERNAME_LENGTH)
        name.resize(MAX_COMPUTERNAME_LENGTH);
    const auto length = static_cast<DWORD>(name.size());
    // On failure the size includes the terminator, on success it does not: "host" asks for 5 and
    // then reports 4.
    if (!buffer || *size <= length) {
        *size = length + 1;
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = length;
    return TRUE;
}

BOOL GetUserNameA(LPSTR buffer, LPDWORD size)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string name;
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system names no limit, hence the fixed size. The strings of
    // entry lie in work, so the name is copied out while work still exists.
    std::vector<char> work(bufferSize > 0 ? static_cast<size_t>(bufferSize) : 16384);
    struct passwd entry {
    };
    struct passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, work.data(), work.size(), &found) == 0 && found && found->pw_name)
        name = found->pw_name;
    // Without a passwd entry, as can happen in containers, the name comes from USER or at last
    // from the numeric id, so it is never empty.
    if (name.empty()) {
        const char* user = getenv("USER");
        name = user && *user ? user : std::to_string(geteuid());
    }
    // Unlike GetComputerNameA, this counts the terminator on success as well.
    const auto needed = static_cast<DWORD>(name.size() + 1);
    if (!buffer || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), needed);
    *size = needed;
    return TRUE;
}

BOOL GetVersionExA(LPOSVERSIONINFOA info)
{
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD given = info->dwOSVersionInfoSize;
    // The caller states which of the two structures it passed. Later writes depend on this, since
    // only the longer one has wProductType.
    if (given != sizeof(OSVERSIONINFOA) && given != sizeof(OSVERSIONINFOEXA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memset(info, 0, given);
    info->dwOSVersionInfoSize = given;
    info->dwMajorVersion = 10;
    info->dwMinorVersion = 0;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    struct utsname names {
    };
    if (uname(&names) == 0) {
        unsigned major = 0, minor = 0, patch = 0;
        // Numbers missing from the release string keep their 0. "6.8.0-45-generic" yields 6, 8 and
        // 0, hence build 60800.
        lw::Scan(names.release, "%u.%u.%u", &major, &minor, &patch);
        // The patch level has two decimal places, so it is capped to keep it out of the minor
        // number: 5.15.153 gives 51599.
        info->dwBuildNumber = major * 10000 + minor * 100 + (patch < 100 ? patch : 99);
        std::snprintf(info->szCSDVersion, sizeof info->szCSDVersion, "Linux %s", names.release);
    }
    if (given == sizeof(OSVERSIONINFOEXA))
        reinterpret_cast<OSVERSIONINFOEXA*>(info)->wProductType = VER_NT_WORKSTATION;
    return TRUE;
}

void GetSystemInfo(LPSYSTEM_INFO info)
{
    if (!info)
        return;
    std::memset(info, 0, sizeof *info);
#if defined(__x86_64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    info->dwProcessorType = 8664;
#elif defined(__aarch64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#elif defined(__i386__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    info->dwProcessorType = 586;
#elif defined(__arm__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM;
#else
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
    const long page = sysconf(_SC_PAGESIZE);
    info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
    // At least 64 KiB, the granularity Windows programs expect, and a full page where pages are
    // larger.
    info->dwAllocationGranularity = info->dwPageSize > 65536 ? info->dwPageSize : 65536;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x10000));
    info->lpMaximumApplicationAddress =
        reinterpret_cast<LPVOID>(sizeof(void*) == 8 ? uintptr_t(0x7FFFFFFEFFFFull) : uintptr_t(0x7FFEFFFF));
    cpu_set_t set;
    CPU_ZERO(&set);
    int count = 0;
    DWORD_PTR mask = 0;
    // Counts the processors this process may run on, which can be fewer than the machine has. The
    // mask shows only those whose number fits in a DWORD_PTR, so count may exceed its set bits.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        count = CPU_COUNT(&set);
        for (unsigned i = 0; i < sizeof(DWORD_PTR) * 8; ++i)
            if (CPU_ISSET(i, &set))
                mask |= DWORD_PTR(1) << i;
    }
    // sched_getaffinity fails when the kernel's CPU mask is larger than cpu_set_t; the online
    // processors are then taken instead.
    if (count <= 0) {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        count = online > 0 ? static_cast<int>(online) : 1;
        // Shifting by the full width of the type is undefined, so that case gets all bits. Four
        // processors give 0xF.
        mask = count >= int(sizeof(DWORD_PTR) * 8) ? ~DWORD_PTR(0) : (DWORD_PTR(1) << count) - 1;
    }
    info->dwNumberOfProcessors = static_cast<DWORD>(count);
    info->dwActiveProcessorMask = mask;
}

void GetNativeSystemInfo(LPSYSTEM_INFO info)
{
    GetSystemInfo(info);
}

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status)
{
    if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t kib = 1024;
    const uint64_t total = ProcValue("/proc/meminfo", "MemTotal:", 0) * kib;
    // The largest value marks a missing line, as older kernels have no MemAvailable. It must be
    // tested before the multiplication, which would wrap it.
    uint64_t available = ProcValue("/proc/meminfo", "MemAvailable:", UINT64_MAX);
    available = available == UINT64_MAX ? ProcValue("/proc/meminfo", "MemFree:", 0) * kib : available * kib;
    const uint64_t swapTotal = ProcValue("/proc/meminfo", "SwapTotal:", 0) * kib;
    const uint64_t swapFree = ProcValue("/proc/meminfo", "SwapFree:", 0) * kib;
    // A total of 0 means /proc/meminfo gave no figure; returning here also keeps the division
    // below from dividing by zero.
    if (total == 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // Keeps the unsigned subtraction below from wrapping. With 16 GiB in total and 4 GiB
    // available, the load is 75.
    if (available > total)
        available = total;
    status->dwMemoryLoad = static_cast<DWORD>((total - available) * 100 / total);
    status->ullTotalPhys = total;
    status->ullAvailPhys = available;
    // Windows counts physical memory as part of the page file figures, so the swap is added to it.
    status->ullTotalPageFile = total + swapTotal;
    status->ullAvailPageFile = available + swapFree;
    const uint64_t addressSpace = sizeof(void*) == 8 ? (uint64_t(1) << 47) - 0x10000 : uint64_t(0x7FFE0000);
    const uint64_t used = ProcValue("/proc/self/status", "VmSize:", 0) * kib;
    status->ullTotalVirtual = addressSpace;
    status->ullAvailVirtual = used < addressSpace ? addressSpace - used : 0;
    status->ullAvailExtendedVirtual = 0;
    return TRUE;
}

namespace lw
{

bool HasProcessPrivilege(const char* privilegeName)
{
    if (!privilegeName)
        return false;
    const PrivilegeCapability* known = nullptr;
    for (const PrivilegeCapability& p : kPrivileges)
        if (strcasecmp(p.name, privilegeName) == 0)
            known = &p;
    // Comes before the other tests because a negative capability must not reach the shift below.
    if (known && known->capability < 0)
        return true;
    // Root is granted any name, even one outside the table; for other users an unknown name is
    // refused.
    if (geteuid() == 0)
        return true;
    if (!known)
        return false;
    const uint64_t effective = ProcValue("/proc/self/status", "CapEff:", 0, 16);
    // The CapEff line is a hex mask with one bit per capability. CAP_SYS_BOOT is 22, so 0x400000
    // grants SeShutdownPrivilege. An unreadable file gives 0 and so refuses.
    return (effective >> known->capability) & 1;
}

} // namespace lw
