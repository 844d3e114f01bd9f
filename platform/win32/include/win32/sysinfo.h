#pragma once
// Environment, computer and user names, version and system information, memory, privileges.
// Environment names are case-sensitive, as on Linux.

#include "win32/error.h"
#include "win32/export.h"
#include "win32/types.h"

// The value's length; when the buffer is too small (or null) the size needed with the terminator.
// 0 with ERROR_ENVVAR_NOT_FOUND for an unset name.
QZWIN32_API DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
// A null value removes the name. ERROR_INVALID_PARAMETER for an empty name or one with "=".
QZWIN32_API BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value);
// Replaces %NAME% by its value; unknown names stay as written. Returns the size of the result with
// its terminator; when that exceeds size nothing is written.
QZWIN32_API DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size);

constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
// The host name up to its first ".", cut to MAX_COMPUTERNAME_LENGTH as Windows' NetBIOS name is;
// *size: in the buffer size, out the length. Too small:
// ERROR_BUFFER_OVERFLOW with *size the size needed with the terminator.
QZWIN32_API BOOL GetComputerNameA(LPSTR buffer, LPDWORD size);
// The effective user's login name; *size: in the buffer size, out the length with the terminator.
// Too small: ERROR_INSUFFICIENT_BUFFER with *size the size needed.
QZWIN32_API BOOL GetUserNameA(LPSTR buffer, LPDWORD size);

constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
using LPOSVERSIONINFOA = OSVERSIONINFOA*;

struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
using LPOSVERSIONINFOEXA = OSVERSIONINFOEXA*;

// Reports Windows 10.0 on the NT platform, so version checks written for Windows take their
// modern path; dwBuildNumber is the Linux kernel's major*10000 + minor*100 + patch and
// szCSDVersion "Linux <release>". dwOSVersionInfoSize must be the size of either record
// (else ERROR_INSUFFICIENT_BUFFER).
QZWIN32_API BOOL GetVersionExA(LPOSVERSIONINFOA info);

constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

struct SYSTEM_INFO {
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        };
    };
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors; // the processors this process may run on
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
using LPSYSTEM_INFO = SYSTEM_INFO*;

QZWIN32_API void GetSystemInfo(LPSYSTEM_INFO info);
QZWIN32_API void GetNativeSystemInfo(LPSYSTEM_INFO info);

struct MEMORYSTATUSEX {
    DWORD dwLength; // set to sizeof(MEMORYSTATUSEX) by the caller
    DWORD dwMemoryLoad;
    DWORDLONG ullTotalPhys;
    DWORDLONG ullAvailPhys;
    DWORDLONG ullTotalPageFile; // physical memory and swap
    DWORDLONG ullAvailPageFile;
    DWORDLONG ullTotalVirtual; // the user address space
    DWORDLONG ullAvailVirtual;
    DWORDLONG ullAvailExtendedVirtual;
};
using LPMEMORYSTATUSEX = MEMORYSTATUSEX*;

// From /proc/meminfo; ERROR_INVALID_PARAMETER when dwLength is wrong.
QZWIN32_API BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status);

namespace lw
{

// Whether the process holds a Windows privilege (name compared ignoring case): every name when the
// effective user is root; otherwise when the matching Linux capability is in the effective set
// (SeSystemtimePrivilege CAP_SYS_TIME, SeShutdownPrivilege CAP_SYS_BOOT, SeDebugPrivilege
// CAP_SYS_PTRACE, SeBackupPrivilege CAP_DAC_READ_SEARCH, SeRestorePrivilege CAP_DAC_OVERRIDE,
// SeIncreaseBasePriorityPrivilege CAP_SYS_NICE, SeLoadDriverPrivilege CAP_SYS_MODULE,
// SeTakeOwnershipPrivilege CAP_FOWNER, SeSecurityPrivilege CAP_AUDIT_CONTROL).
// SeChangeNotifyPrivilege is always held; unknown names are not.
QZWIN32_API bool HasProcessPrivilege(const char* privilegeName);

} // namespace lw
