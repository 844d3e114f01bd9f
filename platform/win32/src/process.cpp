// Child processes: started from an argument vector with posix_spawn, reaped by one watcher thread
// that polls a pidfd per child, so no child stays a zombie.

#include "kernel-private.h"

#include "win32/error.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace lw
{

// The StateLock parameter makes the caller show that it holds the lock. The code is stored before
// the waiters are woken, so they find it in place.
void ProcessThreadObject::MarkExited(DWORD code, const StateLock& held)
{
    exited = true;
    exitCode = code;
    WakeWaiters(held);
}

// The process and its main thread are marked under the same lock, so no holder of that lock sees
// one ended and the other running.
void ProcessObject::MarkExited(DWORD code, const StateLock& held)
{
    exited = true;
    exitCode = code;
    WakeWaiters(held);
    mainThread->MarkExited(code, held);
}

namespace
{

// A pseudo handle with no object behind it; functions that accept it compare against it before
// they look a handle up.
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// Collects the exit status of a child that has ended. Reaping under the wait lock keeps
// TerminateProcess (which signals under that lock while the child is not marked exited) from
// ever reaching a recycled pid.
bool Reap(ProcessObject* process)
{
    WaitableObject::StateLock held;
    int status = 0;
    pid_t r;
    do {
        // WNOHANG keeps the call from blocking while the state lock is held.
        r = waitpid(process->pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    // The child is still running, so the caller keeps watching it.
    if (r == 0)
        return false;
    DWORD code = 0xFFFFFFFF; // reaped elsewhere (SIGCHLD ignored): the status is lost
    if (r == process->pid) {
        // An ordinary exit is tested first, so a child that finished by itself before the kill
        // took effect keeps its own status. Death by signal gives the code passed to
        // TerminateProcess if that was used, else 128 plus the signal number, such as 139 for
        // signal 11.
        if (WIFEXITED(status))
            code = DWORD(WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            code = process->terminated ? process->terminateCode : DWORD(128 + WTERMSIG(status));
    }
    process->MarkExited(code, held);
    return true;
}

// The lock guards the list and the start of the watcher thread. A wake of -1 means the thread has
// not been started; it is set before the thread begins, so WatchLoop can read it without the lock.
struct Watcher {
    std::mutex lock;
    std::vector<std::pair<int, ProcessObject*>> children; // pidfd, referenced process
    int wake = -1;
};

Watcher& Children()
{
    // Deliberately not destroyed: the detached watcher thread may still use it while static
    // objects are torn down at exit.
    static Watcher* watcher = new Watcher;
    return *watcher;
}

void WatchLoop()
{
    Watcher& w = Children();
    std::vector<pollfd> fds;
    std::vector<std::pair<int, ProcessObject*>> polled;
    for (;;) {
        {
            std::lock_guard<std::mutex> g(w.lock);
            // Polling works on a copy, so Watch can add children while poll blocks. Only this loop
            // removes entries and drops their references, so the pointers in the copy stay valid
            // until handled below.
            polled = w.children;
        }
        // The wake descriptor takes slot 0, so fds[i] belongs to polled[i - 1].
        fds.assign(1, pollfd{w.wake, POLLIN, 0});
        for (auto& child : polled)
            fds.push_back(pollfd{child.first, POLLIN, 0});
        // After a failed poll, for instance one interrupted by a signal, revents cannot be relied
        // on, so the loop starts again with a new copy.
        if (poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            // Reading resets the eventfd counter; otherwise poll would return at once every time.
            // The new child itself is picked up by the next copy of the list.
            [[maybe_unused]] ssize_t n = read(w.wake, &count, sizeof count);
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents || !Reap(polled[i - 1].second))
                continue;
            {
                std::lock_guard<std::mutex> g(w.lock);
                // Removed by value, since earlier removals shift positions in the shared list. The
                // entry goes before the descriptor is closed and the reference released, so the
                // list never holds a closed descriptor or a process it no longer owns.
                std::erase(w.children, polled[i - 1]);
            }
            close(polled[i - 1].first);
            polled[i - 1].second->Release();
        }
    }
}

// Takes over one reference to the process.
void Watch(ProcessObject* process)
{
    // A pidfd becomes readable when its process ends, which lets one poll cover many children.
    int pidfd = int(syscall(SYS_pidfd_open, process->pid, 0));
    if (pidfd < 0) {
        // No pidfd on this kernel: one waiting thread for this child.
        std::thread([process] {
            siginfo_t info{};
            // WNOWAIT leaves the child uncollected, so its pid stays reserved until Reap collects
            // it under the state lock.
            while (waitid(P_PID, id_t(process->pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
            }
            Reap(process);
            process->Release();
        }).detach();
        return;
    }
    Watcher& w = Children();
    std::lock_guard<std::mutex> g(w.lock);
    // The first watched child creates the eventfd and starts the thread. Later calls find wake set
    // and only add to the list.
    if (w.wake < 0) {
        w.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        std::thread(WatchLoop).detach();
    }
    w.children.emplace_back(pidfd, process);
    uint64_t one = 1;
    // Wakes a poll that is still waiting on the older list; without this the new child's end could
    // go unnoticed until some other event.
    [[maybe_unused]] ssize_t n = write(w.wake, &one, sizeof one);
}

std::string CurrentFolder()
{
    // Given a null buffer, getcwd allocates one of the right size, which must be freed here. On
    // failure the folder is ".", so the result is then relative.
    char* cwd = getcwd(nullptr, 0);
    std::string folder = cwd ? cwd : ".";
    std::free(cwd);
    return folder;
}

std::string Absolute(const std::string& path)
{
    return path[0] == '/' ? path : CurrentFolder() + "/" + path;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st {
    };
    // The regular-file test is needed because access with X_OK also succeeds on folders that can
    // be entered.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The file to run, as an absolute path (a folder change for the child must not move it), or errno.
int ResolveProgram(const std::string& program, bool search, std::string& path)
{
    if (program.empty())
        return ENOENT;
    // A name with a '/' is never searched for. It is not checked here either; a missing file shows
    // up as an error from posix_spawn.
    if (!search || program.find('/') != std::string::npos) {
        path = Absolute(program);
        return 0;
    }
    const char* env = getenv("PATH");
    std::string list = env ? env : "/bin:/usr/bin";
    bool denied = false;
    size_t start = 0;
    for (;;) {
        size_t end = list.find(':', start);
        std::string folder = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty entry means the current folder, so "/a::/b" tries "/a", then ".", then "/b".
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
        if (IsExecutableFile(candidate)) {
            path = Absolute(candidate);
            return 0;
        }
        // A file that exists but cannot be run does not end the search. It only turns the final
        // error from ENOENT into EACCES if no later folder has a match.
        if (access(candidate.c_str(), F_OK) == 0)
            denied = true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return denied ? EACCES : ENOENT;
}

DWORD ErrorOfSpawn(int err)
{
    return err == ENOEXEC ? ERROR_BAD_EXE_FORMAT : Win32ErrorFromErrno(err);
}

// Shared by both ways of creating a process. A null environment passes on this process's own,
// while an empty vector gives the child an empty one. On success info receives a process handle
// and a thread handle.
BOOL Spawn(const std::string& program, bool search, const std::vector<std::string>& argv,
           const std::vector<std::string>* environment, const char* cwd, bool newGroup,
           PROCESS_INFORMATION* info)
{
    if (!info || argv.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path;
    if (int err = ResolveProgram(program, search, path)) {
        SetLastError(ErrorOfSpawn(err));
        return FALSE;
    }
    if (cwd && *cwd) {
        struct stat st {
        };
        // Checked beforehand because an error from posix_spawn would not tell whether the folder
        // or the program was at fault.
        if (stat(cwd, &st) != 0 || !S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
    }
    // These arrays only point into the caller's strings, which must stay unchanged until
    // posix_spawn returns. Both end with a null pointer, as exec requires.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    if (environment) {
        for (const std::string& e : *environment)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (cwd && *cwd)
        posix_spawn_file_actions_addchdir_np(&actions, cwd);
    // The child keeps only descriptors 0, 1 and 2; everything from 3 up is closed in the child,
    // not here.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals would otherwise carry over into the new program, so the child
    // starts with an empty mask and default handling.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (newGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 means a new group whose id is the child's own pid.
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);
    pid_t pid = 0;
    int rc =
        posix_spawn(&pid, path.c_str(), &actions, &attr, args.data(), environment ? envp.data() : environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        SetLastError(ErrorOfSpawn(rc));
        return FALSE;
    }

    auto* mainThread = new ProcessThreadObject(pid);
    mainThread->AddRef(); // the process's
    auto* process = new ProcessObject(pid, mainThread);
    // Taken before Watch, because a short-lived child can be reaped and the watcher's reference
    // released before NewHandle runs below.
    process->AddRef(); // the watcher's
    Watch(process);
    info->hProcess = NewHandle(process);
    info->hThread = NewHandle(mainThread);
    info->dwProcessId = DWORD(pid);
    // On Linux the main thread's id equals the process id.
    info->dwThreadId = DWORD(pid);
    return TRUE;
}

} // namespace

BOOL CreateProcessArgv(const std::vector<std::string>& argv, const char* cwd, PROCESS_INFORMATION* info)
{
    // The arguments reach the child exactly as given, with no quoting or splitting. Spawn rejects
    // an empty vector, so the empty program name is only a placeholder.
    return Spawn(argv.empty() ? std::string() : argv[0], true, argv, nullptr, cwd, false, info);
}

// Splits by the Windows quoting rules, which treat the program name differently from the arguments
// after it. A null or empty line gives an empty vector.
std::vector<std::string> SplitCommandLine(const char* commandLine)
{
    std::vector<std::string> argv;
    if (!commandLine || !*commandLine)
        return argv;
    const char* p = commandLine;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };

    std::string arg;
    bool quoted = false;
    // In the program name a quote only switches quoting and backslashes are ordinary characters,
    // so "C:\a b\x" in quotes keeps both. A line that starts with a blank yields an empty program
    // name.
    for (; *p && (quoted || !blank(*p)); ++p) {
        if (*p == '"')
            quoted = !quoted;
        else
            arg += *p;
    }
    argv.push_back(arg);

    for (;;) {
        while (blank(*p))
            ++p;
        if (!*p)
            break;
        arg.clear();
        quoted = false;
        while (*p) {
            size_t backslashes = 0;
            while (*p == '\\') {
                ++backslashes;
                ++p;
            }
            if (*p == '"') {
                // Backslashes are special only before a quote: each pair gives one, and an odd one
                // left over makes the quote literal. Three backslashes and a quote thus give one
                // backslash and a quote character.
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2) {
                    arg += '"';
                    ++p;
                } else if (quoted && p[1] == '"') {
                    // Inside quotes a doubled quote stands for one quote character and quoting
                    // goes on, so "a""b" yields a"b.
                    arg += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
                continue;
            }
            // These backslashes were not followed by a quote, so all of them are kept. This must
            // precede the end test, or trailing ones would be lost.
            arg.append(backslashes, '\\');
            if (!*p || (!quoted && blank(*p)))
                break;
            arg += *p++;
        }
        argv.push_back(arg);
    }
    return argv;
}

// Builds a line that follows the rules SplitCommandLine reads.
std::string JoinCommandLine(const std::vector<std::string>& argv)
{
    std::string line;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (i > 0)
            line += ' ';
        // An empty argument needs quotes, or it would vanish among the separating spaces.
        bool plain = !arg.empty() && arg.find_first_of(" \t\"") == std::string::npos;
        if (plain) {
            line += arg;
            continue;
        }
        line += '"';
        if (i == 0) {
            // Written without escapes because backslashes in the program name are read literally.
            line += arg;
        } else {
            size_t backslashes = 0;
            for (char c : arg) {
                if (c == '\\') {
                    ++backslashes;
                    continue;
                }
                // Backslashes before a quote are doubled and one more escapes the quote itself:
                // one backslash and a quote become three backslashes and a quote.
                if (c == '"')
                    line.append(2 * backslashes + 1, '\\');
                else
                    line.append(backslashes, '\\');
                backslashes = 0;
                line += c;
            }
            // The closing quote follows directly, so trailing backslashes are doubled to keep it
            // from being read as an escaped one.
            line.append(2 * backslashes, '\\');
        }
        line += '"';
    }
    return line;
}

} // namespace lw

BOOL CreateProcessA(LPCSTR applicationName, LPCSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL, DWORD flags, LPVOID environment, LPCSTR currentDirectory,
                    LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation)
{
    // Options that cannot be honoured are refused before anything is started, rather than silently
    // ignored.
    if ((flags & (CREATE_SUSPENDED | DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS)) ||
        (environment && (flags & CREATE_UNICODE_ENVIRONMENT)) ||
        (startupInfo && (startupInfo->dwFlags & STARTF_USESTDHANDLES))) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    std::vector<std::string> argv = lw::SplitCommandLine(commandLine);
    std::string program;
    bool search = false;
    if (applicationName && *applicationName) {
        // An explicit application name is used without a PATH search, and the command line still
        // supplies argv[0] if it has one. Without that name, the first word of the line is the
        // program and is searched for.
        program = applicationName;
        if (argv.empty())
            argv.push_back(program);
    } else if (!argv.empty()) {
        program = argv[0];
        search = true;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> block;
    if (environment) {
        // The block is a run of zero-terminated strings closed by an empty one. For "A=1" and
        // "B=2" each step is 3 + 1 bytes, and the loop stops at the zero after the second.
        for (const char* e = static_cast<const char*>(environment); *e; e += block.back().size() + 1)
            block.emplace_back(e);
    }
    return lw::Spawn(program, search, argv, environment ? &block : nullptr, currentDirectory,
                     (flags & CREATE_NEW_PROCESS_GROUP) != 0, processInformation);
}

BOOL GetExitCodeProcess(HANDLE handle, LPDWORD exitCode)
{
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (handle == lw::kCurrentProcess) {
        *exitCode = STILL_ACTIVE;
        return TRUE;
    }
    lw::HandleRef<lw::ProcessObject> process(handle);
    if (!process) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The watcher thread writes the code under this lock, so it is read under it too.
    lw::WaitableObject::StateLock held;
    *exitCode = process->exitCode;
    return TRUE;
}

BOOL TerminateProcess(HANDLE handle, UINT exitCode)
{
    // Ends this process at once, without the exit handlers and static destructors that ExitProcess
    // runs.
    if (handle == lw::kCurrentProcess)
        _exit(int(exitCode));
    lw::HandleRef<lw::ProcessObject> process(handle);
    if (!process) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    lw::WaitableObject::StateLock held;
    if (process->exited) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (kill(process->pid, SIGKILL) != 0) {
        lw::SetLastErrorFromErrno();
        return FALSE;
    }
    // Set while the lock is still held, so Reap cannot collect the killed child before it can see
    // the requested code.
    process->terminated = true;
    process->terminateCode = exitCode;
    return TRUE;
}

void ExitProcess(UINT exitCode)
{
    // Only the low 8 bits reach a waiting parent, so an exit code of 256 arrives as 0.
    std::exit(int(exitCode));
}

HANDLE GetCurrentProcess()
{
    return lw::kCurrentProcess;
}

DWORD GetCurrentProcessId()
{
    return DWORD(getpid());
}

namespace lw
{

bool ProcessIsRunning(DWORD processId)
{
    // As a pid_t these values would be zero or negative, which kill takes as process groups rather
    // than one process. Below, EPERM also means running: the process exists but may not be
    // signalled by this one.
    if (processId == 0 || processId > DWORD(INT32_MAX))
        return false;
    // A zombie still holds its id, so it counts as running until reaped.
    return ::kill(pid_t(processId), 0) == 0 || errno == EPERM;
}

} // namespace lw

DWORD GetProcessId(HANDLE handle)
{
    if (handle == lw::kCurrentProcess)
        return DWORD(getpid());
    lw::HandleRef<lw::ProcessObject> process(handle);
    if (!process) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // The object keeps the pid, so the id can still be queried after the child has ended.
    return DWORD(process->pid);
}
