#pragma once
// Threads, thread-local storage and processes.

#include "win32/error.h"
#include "win32/export.h"
#include "win32/kernel.h"
#include "win32/types.h"

#include <string>
#include <vector>

constexpr DWORD STILL_ACTIVE = 259;

// --- Threads ---

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);
using PTHREAD_START_ROUTINE = LPTHREAD_START_ROUTINE;

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x00010000;

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

constexpr DWORD THREAD_TERMINATE = 0x0001;
constexpr DWORD THREAD_SUSPEND_RESUME = 0x0002;
constexpr DWORD THREAD_QUERY_INFORMATION = 0x0040;
constexpr DWORD THREAD_SET_INFORMATION = 0x0020;
constexpr DWORD THREAD_ALL_ACCESS = 0x1FFFFF;

// Starts a thread (its stack is at least 1 MiB unless the size is a reservation). CREATE_SUSPENDED
// holds it before its routine runs until ResumeThread. The handle is signalled when the thread ends.
QZWIN32_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                                LPVOID parameter, DWORD flags, LPDWORD threadId);
// Previous suspend count; the thread runs when it drops to 0. (DWORD)-1 on failure.
QZWIN32_API DWORD ResumeThread(HANDLE thread);
// Works only on a thread that has not started its routine yet; a running thread cannot be
// stopped from outside here: (DWORD)-1 with ERROR_NOT_SUPPORTED.
QZWIN32_API DWORD SuspendThread(HANDLE thread);
// Ends the calling thread (unwinding its stack) with this exit code.
[[noreturn]] QZWIN32_API void ExitThread(DWORD exitCode);
// STILL_ACTIVE while the thread runs. Also takes the hThread of a started process.
QZWIN32_API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// A non-zero 32-bit id, unique among live threads, for every thread of the process.
QZWIN32_API DWORD GetCurrentThreadId();
// The pseudo-handle (HANDLE)-2 that stands for the calling thread; DuplicateHandle makes it real.
QZWIN32_API HANDLE GetCurrentThread();
QZWIN32_API DWORD GetThreadId(HANDLE thread);
// A handle to a live thread by id; null with ERROR_INVALID_PARAMETER when no such thread.
QZWIN32_API HANDLE OpenThread(DWORD access, BOOL inherit, DWORD threadId);
// The value is kept and returned as given; lower priorities are applied as the thread's nice
// value, higher ones only where the system lets this process raise it.
QZWIN32_API BOOL SetThreadPriority(HANDLE thread, int priority);
QZWIN32_API int GetThreadPriority(HANDLE thread);
QZWIN32_API void Sleep(DWORD milliseconds);
// No APCs exist here, so it returns 0 after the time.
QZWIN32_API DWORD SleepEx(DWORD milliseconds, BOOL alertable);
QZWIN32_API BOOL SwitchToThread();

// The run-time library's form: the routine has the same type as a thread start routine here.
QZWIN32_API uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* arg,
                                     unsigned flags, unsigned* threadId);
[[noreturn]] QZWIN32_API void _endthreadex(unsigned exitCode);

// --- Thread-local storage ---

constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFF;
constexpr DWORD TLS_MINIMUM_AVAILABLE = 64;

// A slot index (up to 1088 of them), zero in every thread; TLS_OUT_OF_INDEXES when none is left.
QZWIN32_API DWORD TlsAlloc();
QZWIN32_API BOOL TlsFree(DWORD index);
// Clears the last error on success; 0 with ERROR_INVALID_PARAMETER for an index not allocated.
QZWIN32_API LPVOID TlsGetValue(DWORD index);
QZWIN32_API BOOL TlsSetValue(DWORD index, LPVOID value);

// --- Processes ---

constexpr DWORD DEBUG_PROCESS = 0x00000001;
constexpr DWORD DEBUG_ONLY_THIS_PROCESS = 0x00000002;
constexpr DWORD DETACHED_PROCESS = 0x00000008;
constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD IDLE_PRIORITY_CLASS = 0x00000040;
constexpr DWORD HIGH_PRIORITY_CLASS = 0x00000080;
constexpr DWORD REALTIME_PRIORITY_CLASS = 0x00000100;
constexpr DWORD CREATE_NEW_PROCESS_GROUP = 0x00000200;
constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;
constexpr DWORD CREATE_DEFAULT_ERROR_MODE = 0x04000000;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;
constexpr DWORD BELOW_NORMAL_PRIORITY_CLASS = 0x00004000;
constexpr DWORD ABOVE_NORMAL_PRIORITY_CLASS = 0x00008000;

constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
constexpr DWORD STARTF_USESIZE = 0x00000002;
constexpr DWORD STARTF_USEPOSITION = 0x00000004;
constexpr DWORD STARTF_USESTDHANDLES = 0x00000100;

constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
constexpr DWORD PROCESS_ALL_ACCESS = 0x1FFFFF;

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFOA = STARTUPINFOA*;
using STARTUPINFO = STARTUPINFOA;
using LPSTARTUPINFO = STARTUPINFOA*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;   // signalled when the process ends
    HANDLE hThread;    // its main thread: signalled when the process ends
    DWORD dwProcessId; // the process id of the system
    DWORD dwThreadId;  // equal to dwProcessId (the main thread's id on Linux)
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;
using PPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Starts a program from an argument vector, never through a shell. The command line is split by the
// Windows rules (lw::SplitCommandLine) and becomes the program's whole argument vector. With an
// application name, that file is run as given (absolute or relative to the current folder);
// without one, the first argument is the program: a name with a '/' is taken as given, a bare name
// is looked up along PATH. The environment block is "NAME=value\0...\0\0" or null to inherit; cwd
// null keeps the current folder. Only file descriptors 0-2 are passed on. Not available here, and
// refused with ERROR_NOT_SUPPORTED: CREATE_SUSPENDED, debugging, STARTF_USESTDHANDLES, a Unicode
// environment block. Window and priority-class flags have no meaning here and are ignored.
QZWIN32_API BOOL CreateProcessA(LPCSTR applicationName, LPCSTR commandLine,
                                LPSECURITY_ATTRIBUTES processAttributes,
                                LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags,
                                LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                                LPPROCESS_INFORMATION processInformation);
inline BOOL CreateProcess(LPCSTR applicationName, LPCSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                          LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags,
                          LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                          LPPROCESS_INFORMATION processInformation)
{
    return CreateProcessA(applicationName, commandLine, processAttributes, threadAttributes, inheritHandles,
                          flags, environment, currentDirectory, startupInfo, processInformation);
}

// STILL_ACTIVE while it runs; then its exit status, or the code given to TerminateProcess, or
// 128 + the signal number when a signal ended it.
QZWIN32_API BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// Kills the process (SIGKILL); its exit code becomes exitCode. On GetCurrentProcess() it ends
// this process at once, without clean-up.
QZWIN32_API BOOL TerminateProcess(HANDLE process, UINT exitCode);
// Ends this process through the run-time library's exit (atexit handlers and static destructors run).
[[noreturn]] QZWIN32_API void ExitProcess(UINT exitCode);
// The pseudo-handle (HANDLE)-1 (equal to INVALID_HANDLE_VALUE, so waits refuse it).
QZWIN32_API HANDLE GetCurrentProcess();
QZWIN32_API DWORD GetCurrentProcessId();
QZWIN32_API DWORD GetProcessId(HANDLE process);

namespace lw
{

// Whether a process of that id runs now (also one of another user); false for 0. A file named
// after the process that made it may be removed once this says false.
QZWIN32_API bool ProcessIsRunning(DWORD processId);

// Starts argv[0] (looked up as in CreateProcessA without an application name) with this
// argument vector; cwd null keeps the current folder.
QZWIN32_API BOOL CreateProcessArgv(const std::vector<std::string>& argv, const char* cwd,
                                   PROCESS_INFORMATION* processInformation);

// The argument vector of a command line by the Windows rules: arguments are separated by spaces or
// tabs; a '"' toggles quoting; inside quotes "" is a literal quote; 2n backslashes before a quote
// give n backslashes (the quote then toggles), 2n+1 give n and a literal quote; other backslashes
// are literal. The first argument (the program) takes quotes only as delimiters.
QZWIN32_API std::vector<std::string> SplitCommandLine(const char* commandLine);
// The command line that SplitCommandLine turns back into argv (argv[0] must not contain '"').
QZWIN32_API std::string JoinCommandLine(const std::vector<std::string>& argv);

} // namespace lw
