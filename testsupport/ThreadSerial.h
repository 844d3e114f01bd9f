#pragma once
// Tells threads apart over a whole test: a thread's id may be given again once the thread has
// ended, its serial never is.

#include <atomic>

namespace lw::test
{

// The calling thread's serial: 1 for the first thread that asks, and so on.
inline int ThreadSerial()
{
    static std::atomic<int> next{0};
    thread_local const int serial = ++next;
    return serial;
}

} // namespace lw::test
