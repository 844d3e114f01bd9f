#pragma once
// Tick count and performance counter.

#include "win32/export.h"
#include "win32/types.h"

constexpr UINT TIMERR_NOERROR = 0;

// Milliseconds since the system started (suspended time included); the 32-bit form wraps after
// 49.7 days.
QZWIN32_API DWORD GetTickCount();
QZWIN32_API ULONGLONG GetTickCount64();
QZWIN32_API DWORD timeGetTime();
// The system's timers are fine-grained already: accepted and without effect.
QZWIN32_API UINT timeBeginPeriod(UINT periodMs);
QZWIN32_API UINT timeEndPeriod(UINT periodMs);

// Always 10 000 000: the counter counts 100 ns units, so callers' conversions never overflow.
QZWIN32_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// A monotonic clock in 100 ns units.
QZWIN32_API BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
