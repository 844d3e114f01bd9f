/*
 * Answers the Win32 tick calls from clock_gettime: boot time in milliseconds, performance counts
 * in units of 100 ns.
 */
#include "win32/tick.h"

#include "win32/error.h"

#include <ctime>

namespace
{

int64_t Read(clockid_t clock, int64_t unitsPerSecond)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    // At 1000 units per second, 2 s and 345678901 ns give 2000 + 345 = 2345; the rate must divide
    // 1000000000 evenly to stay exact.
    return int64_t(ts.tv_sec) * unitsPerSecond + int64_t(ts.tv_nsec) / (1000000000 / unitsPerSecond);
}

} // namespace

ULONGLONG GetTickCount64()
{
    return ULONGLONG(Read(CLOCK_BOOTTIME, 1000));
}

DWORD GetTickCount()
{
    // Keeps the low 32 bits, so the count wraps after about 49.7 days.
    return DWORD(GetTickCount64());
}

DWORD timeGetTime()
{
    return GetTickCount();
}

UINT timeBeginPeriod(UINT)
{
    return TIMERR_NOERROR;
}

UINT timeEndPeriod(UINT)
{
    return TIMERR_NOERROR;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    frequency->QuadPart = 10000000;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    count->QuadPart = Read(CLOCK_MONOTONIC, 10000000);
    return TRUE;
}
