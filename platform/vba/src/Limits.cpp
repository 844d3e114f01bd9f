// Stack and memory limits of macros.
#include "Limits.h"

#include "Value.h"

#include "win32/sysinfo.h"

#include <pthread.h>

#include <cstdint>

namespace lw::vba
{
namespace
{

#if defined(__SANITIZE_ADDRESS__)
#define QZVBA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZVBA_SANITIZED 1
#endif
#endif

// What a step between two checks may need at most (a call into the object model included); the
// sanitizers' frames are several times larger.
#ifdef QZVBA_SANITIZED
constexpr uintptr_t kStackReserve = 2u << 20;
#else
constexpr uintptr_t kStackReserve = 512u << 10;
#endif

// Below this the system's free memory is not asked.
constexpr size_t kSmallAllocation = 64u << 20;

} // namespace

uintptr_t StackFloor()
{
    thread_local uintptr_t floor = [] {
        pthread_attr_t attr;
        uintptr_t low = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* base = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &base, &size) == 0)
                low = reinterpret_cast<uintptr_t>(base);
            pthread_attr_destroy(&attr);
        }
        return low + kStackReserve;
    }();
    return floor;
}

bool StackLow()
{
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < StackFloor();
}

void CheckStack()
{
    if (StackLow())
        Throw(kErrOutOfStack);
}

void ThrowOutOfStack()
{
    Throw(kErrOutOfStack);
}

void CheckAllocation(size_t bytes)
{
    if (bytes > 2 * kMaxStringLength + 2)
        Throw(kErrOutOfMemory);
    if (bytes < kSmallAllocation)
        return;
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status) && (bytes > status.ullAvailPageFile || bytes > status.ullAvailVirtual))
        Throw(kErrOutOfMemory);
}

void CheckStringLength(size_t characters)
{
    if (characters > kMaxStringLength)
        Throw(kErrOutOfMemory);
    CheckAllocation(characters * sizeof(char16_t));
}

} // namespace lw::vba
