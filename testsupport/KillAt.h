#pragma once
// Killing a writer at a chosen point: the work runs in a forked child that dies there, so a test
// can look at what a kill leaves at each point in turn. Two kinds of point:
//  - WhenAFileGrowsPast(n): the first write that makes any file longer than n bytes kills the child
//    (RLIMIT_FSIZE with SIGXFSZ at its default), whichever way the writer writes;
//  - AtSafeSaveStep(k): the child dies at the k-th step (from 0) of its safe saves (create, write,
//    sync, close, rename; win32/safesave.h).
// The child touches no window and ends with _exit, so the test program's state is not run twice.

#include "win32/safesave.h"

#include <csignal>
#include <cstdint>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lw::test
{

struct KillPoint {
    enum class Kind { FileSize, SafeSaveStep };
    Kind kind;
    uint64_t value;

    static KillPoint WhenAFileGrowsPast(uint64_t bytes) { return {Kind::FileSize, bytes}; }
    static KillPoint AtSafeSaveStep(uint64_t step) { return {Kind::SafeSaveStep, step}; }
};

// Runs work in a child killed at the point. true when the child died there, false when the work
// finished before it came (so a loop over the points knows when it has seen them all).
inline bool RunKilledAt(const KillPoint& point, const std::function<void()>& work)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        if (point.kind == KillPoint::Kind::FileSize) {
            std::signal(SIGXFSZ, SIG_DFL);
            struct rlimit limit {
            };
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(point.value);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        } else {
            static uint64_t s_seen = 0, s_at = 0;
            s_seen = 0;
            s_at = point.value;
            lw::SetSafeSaveFaultHook(
                [](lw::SafeSaveStep, const char*, void*) -> DWORD {
                    if (s_seen++ == s_at)
                        ::raise(SIGKILL);
                    return 0;
                },
                nullptr);
        }
        work();
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFSIGNALED(status);
}

} // namespace lw::test
