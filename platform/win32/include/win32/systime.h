#pragma once
// System time, file times and time zones.
// FILETIME counts 100 ns intervals since 1601-01-01 00:00 UTC; SYSTEMTIME is a broken-down date.
// Local time is the C library's local time zone (TZ or /etc/localtime), re-read on every call.

#include "win32/export.h"
#include "win32/types.h"

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using PFILETIME = FILETIME*;
using LPFILETIME = FILETIME*;

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;     // 1..12
    WORD wDayOfWeek; // 0 = Sunday
    WORD wDay;       // 1..31
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using PSYSTEMTIME = SYSTEMTIME*;
using LPSYSTEMTIME = SYSTEMTIME*;

// Current time in UTC, in local time, and as a FILETIME.
QZWIN32_API void GetSystemTime(LPSYSTEMTIME systemTime);
QZWIN32_API void GetLocalTime(LPSYSTEMTIME systemTime);
QZWIN32_API void GetSystemTimeAsFileTime(LPFILETIME fileTime);

// FALSE with ERROR_INVALID_PARAMETER for a field out of range (year 1601..30827); wDayOfWeek is ignored.
QZWIN32_API BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
// FALSE with ERROR_INVALID_PARAMETER for values of 0x8000000000000000 and above.
QZWIN32_API BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
// UTC <-> local with the offset in force at that moment (daylight saving only where it applies then).
QZWIN32_API BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
QZWIN32_API BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);
// -1, 0 or 1.
QZWIN32_API LONG CompareFileTime(const FILETIME* first, const FILETIME* second);

struct TIME_ZONE_INFORMATION {
    LONG Bias; // minutes: UTC = local standard time + Bias
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate; // wYear 0: month, wDayOfWeek, wDay = week 1..5 (5 = last), local time
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias; // added to Bias while daylight saving is in force, e.g. -60
};
using PTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;
using LPTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;

constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0; // the zone has no daylight saving this year
constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFFu;

// The local zone, its daylight rule taken from this year's transitions. Names are the zone's
// abbreviations ("CET", "CEST").
QZWIN32_API DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION zone);
// Conversions in a given zone (its rule applied to the year of the date); a null zone is the local
// zone, computed with the C library's local time.
QZWIN32_API BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone,
                                                 const SYSTEMTIME* universal, LPSYSTEMTIME local);
QZWIN32_API BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* local,
                                                 LPSYSTEMTIME universal);

// The run-time library's _tzset: re-reads the local zone (TZ).
QZWIN32_API void _tzset();

namespace lw
{

// The run-time's _timezone: seconds of UTC minus local standard time (CET: -3600).
QZWIN32_API LONG CrtTimezone();
// The run-time's _daylight: nonzero when the zone has a daylight-saving rule at all.
QZWIN32_API int CrtDaylight();

constexpr int64_t kFileTimePerSecond = 10000000;
// FILETIME of 1970-01-01 00:00 UTC.
constexpr int64_t kFileTimeUnixEpoch = 116444736000000000;

inline int64_t FileTimeToInt64(const FILETIME& ft)
{
    return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}
inline FILETIME Int64ToFileTime(int64_t value)
{
    const uint64_t v = static_cast<uint64_t>(value);
    return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}
// Unix seconds and nanoseconds <-> FILETIME.
QZWIN32_API FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);
QZWIN32_API void UnixFromFileTime(const FILETIME& ft, int64_t* seconds, int64_t* nanoseconds);

} // namespace lw
