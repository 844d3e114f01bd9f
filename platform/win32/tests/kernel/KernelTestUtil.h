#pragma once
// Helpers of the kernel tests: threads running lambdas, and the time-outs the tests use.

#include "win32/kernel.h"
#include "win32/thread.h"

#include <functional>
#include <memory>

namespace lw::test
{

// Long enough never to pass on a loaded machine; a wait that should succeed uses it.
constexpr DWORD kLong = 20000;
// A wait that should time out uses this.
constexpr DWORD kShort = 50;

// Runs fn on a thread made by CreateThread; its result is the thread's exit code.
inline HANDLE StartThread(std::function<DWORD()> fn, DWORD* id = nullptr, DWORD flags = 0)
{
    auto* call = new std::function<DWORD()>(std::move(fn));
    HANDLE h = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            std::unique_ptr<std::function<DWORD()>> f(static_cast<std::function<DWORD()>*>(p));
            return (*f)();
        },
        call, flags, id);
    if (!h)
        delete call;
    return h;
}

// Waits for a thread to end and returns its exit code (0xDEAD when it did not end in time).
inline DWORD Join(HANDLE thread)
{
    DWORD code = 0xDEAD;
    if (WaitForSingleObject(thread, kLong) == WAIT_OBJECT_0)
        GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return code;
}

// Closes a handle at the end of a scope.
struct Handle {
    HANDLE h = nullptr;
    Handle(HANDLE h) : h(h) {}
    ~Handle()
    {
        if (h)
            CloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    operator HANDLE() const { return h; }
};

} // namespace lw::test
