/*
 * Converts between file times (100 ns ticks since 1601), Unix time and broken-down dates, and
 * shifts them between UTC and local time. Calendar work goes through signed day and millisecond
 * counts from 1970, which MsFromFields builds and FieldsFromMs takes apart. Local time comes
 * either from the C library's zone through LocalAt or from the rules in a caller's
 * TIME_ZONE_INFORMATION. The C library's zone is shared state that localtime_r need not refresh,
 * so the public functions run tzset before they reach LocalAt.
 */
#include "win32/systime.h"

#include "win32/error.h"

#include <cstring>
#include <ctime>
#include <string>

namespace
{

constexpr int64_t kTicksPerMs = 10000;
constexpr int64_t kMsPerDay = 86400000;

// C++ division rounds toward zero, which would put moments before 1970 in the wrong day; this
// rounds down. For -1 and 86400000, q is 0 with remainder -1, so the result is -1.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last in its year.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Days since 1 March. With March as month 0, (153 * month + 2) / 5 is the number of days
    // before that month: 31 for April, 61 for May.
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days. 1970-01-01 has era 4 and doe 135080, and 584388 + 135080 -
    // 719468 is 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* year, unsigned* month, unsigned* day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days so far to leave whole 365-day years. The last term matters on the
    // final day of an era: doe 146096 gives 145999 / 365 = 399, where 146000 would give 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    *year = yoe + era * 400 + (*month <= 2);
}

// Sunday is 0 and day 0 was a Thursday, hence the 4. The 7 is for days before 1970: -1 gives 10 %
// 7 = 3, Wednesday.
unsigned WeekdayFromDays(int64_t z)
{
    return static_cast<unsigned>(((z % 7) + 7 + 4) % 7);
}

bool IsLeap(int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(int64_t y, unsigned m)
{
    static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Milliseconds since 1970 of a broken-down date, taken as it stands (no zone).
int64_t MsFromFields(int64_t y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s, unsigned ms)
{
    return DaysFromCivil(y, mo, d) * kMsPerDay + ((h * 60 + mi) * 60 + s) * int64_t(1000) + ms;
}

SYSTEMTIME FieldsFromMs(int64_t ms)
{
    const int64_t days = FloorDiv(ms, kMsPerDay);
    int64_t inDay = ms - days * kMsPerDay;
    int64_t y;
    unsigned mo, d;
    CivilFromDays(days, &y, &mo, &d);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wDayOfWeek = static_cast<WORD>(WeekdayFromDays(days));
    st.wMilliseconds = static_cast<WORD>(inDay % 1000);
    inDay /= 1000;
    st.wSecond = static_cast<WORD>(inDay % 60);
    inDay /= 60;
    st.wMinute = static_cast<WORD>(inDay % 60);
    st.wHour = static_cast<WORD>(inDay / 60);
    return st;
}

// The month is tested before the day because DaysInMonth indexes an array with it. The upper year
// keeps a valid date's tick count within a signed 64-bit integer.
bool ValidSystemTime(const SYSTEMTIME& st)
{
    return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 &&
           st.wSecond < 60 && st.wMilliseconds < 1000;
}

int64_t MsFromSystemTime(const SYSTEMTIME& st)
{
    return MsFromFields(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

constexpr int64_t kEpochMs = lw::kFileTimeUnixEpoch / kTicksPerMs;

struct LocalInfo {
    long offset; // seconds east of UTC
    bool dst;
    std::string zone;
};

LocalInfo LocalAt(int64_t unixSeconds)
{
    const time_t t = static_cast<time_t>(unixSeconds);
    struct tm tm {
    };
    if (!localtime_r(&t, &tm))
        return {0, false, "UTC"};
    return {tm.tm_gmtoff, tm.tm_isdst > 0, tm.tm_zone ? tm.tm_zone : ""};
}

long OffsetAt(int64_t unixSeconds)
{
    return LocalAt(unixSeconds).offset;
}

// Local ticks -> UTC ticks with the offset in force at that local moment. A local time that
// occurs twice takes the offset the search settles on; one inside a gap moves past the gap.
int64_t LocalTicksToUtc(int64_t localTicks)
{
    const int64_t local = FloorDiv(localTicks - lw::kFileTimeUnixEpoch, lw::kFileTimePerSecond);
    // a is the offset found from a first guess, b the one in force if a is right. Take 02:30 in a
    // gap where the offset goes from 3600 to 7200 at 01:00 UTC: a is 3600, b is 7200 and fails its
    // own test, so the smaller offset gives 01:30 UTC, which reads 03:30 on the new clock.
    const long a = OffsetAt(local - OffsetAt(local));
    const long b = OffsetAt(local - a);
    long offset;
    if (a == b)
        offset = a;
    else if (OffsetAt(local - b) == b)
        offset = b;
    else
        offset = a < b ? a : b;
    return localTicks - static_cast<int64_t>(offset) * lw::kFileTimePerSecond;
}

int64_t UtcTicksToLocal(int64_t utcTicks)
{
    const int64_t utc = FloorDiv(utcTicks - lw::kFileTimeUnixEpoch, lw::kFileTimePerSecond);
    return utcTicks + static_cast<int64_t>(OffsetAt(utc)) * lw::kFileTimePerSecond;
}

// Converts between UTC and local file times in the C library's zone; before 1601 is refused.
BOOL ShiftFileTime(const FILETIME* from, LPFILETIME to, int64_t (*convert)(int64_t))
{
    if (!from || !to || lw::FileTimeToInt64(*from) < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    tzset();
    const int64_t ticks = convert(lw::FileTimeToInt64(*from));
    // The shift can cross the start of 1601: tick 0 in a zone west of UTC ends up negative. *to is
    // written last, so it stays untouched on failure.
    if (ticks < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *to = lw::Int64ToFileTime(ticks);
    return TRUE;
}

// out must hold 32 characters. Going through unsigned char keeps bytes above 127 from being
// sign-extended.
void CopyName(WCHAR* out, const std::string& name)
{
    size_t i = 0;
    for (; i < name.size() && i < 31; ++i)
        out[i] = static_cast<unsigned char>(name[i]);
    out[i] = 0;
}

// The transition in "day-in-month" form, as the local time on the clock before it.
SYSTEMTIME RuleFromTransition(int64_t utcSeconds, long offsetBefore)
{
    SYSTEMTIME st = FieldsFromMs((utcSeconds + offsetBefore) * 1000);
    const unsigned dim = DaysInMonth(st.wYear, st.wMonth);
    // A day among the last seven of the month is stored as 5, meaning the last such weekday. In a
    // 31-day month, the 10th gives 9 / 7 + 1 = 2 and the 25th gives 5. The month's length depends
    // on the year, so wYear is cleared afterwards.
    st.wDay = static_cast<WORD>(unsigned(st.wDay) + 7 > dim ? 5 : (st.wDay - 1) / 7 + 1);
    st.wYear = 0;
    st.wMilliseconds = 0;
    return st;
}

// Local wall time (ms, as if UTC) at which a zone rule fires in a year.
int64_t RuleMsInYear(const SYSTEMTIME& rule, int64_t year)
{
    unsigned day = rule.wDay;
    if (rule.wYear == 0) {
        // Finds the first wanted weekday, adds the weeks and steps back if that leaves the month.
        // For the last Sunday of October 2025, the 1st is a Wednesday (3), so first is 5, day is
        // 33, and one step back gives 26.
        const unsigned firstWeekday = WeekdayFromDays(DaysFromCivil(year, rule.wMonth, 1));
        const unsigned first = 1 + (rule.wDayOfWeek + 7 - firstWeekday) % 7;
        day = first + (rule.wDay - 1) * 7;
        while (day > DaysInMonth(year, rule.wMonth))
            day -= 7;
    } else if (day > DaysInMonth(year, rule.wMonth)) {
        day = DaysInMonth(year, rule.wMonth);
    }
    return MsFromFields(year, rule.wMonth, day, rule.wHour, rule.wMinute, rule.wSecond, rule.wMilliseconds);
}

bool HasRule(const TIME_ZONE_INFORMATION& z)
{
    return z.DaylightDate.wMonth != 0 && z.StandardDate.wMonth != 0;
}

// wDay is a week from 1 to 5 when the year is 0 and a day of the month otherwise. Month 0 means no
// rule, and HasRule then keeps the dates from being used.
bool ValidRule(const SYSTEMTIME& r)
{
    if (r.wMonth == 0)
        return true;
    if (r.wMonth > 12 || r.wHour >= 24 || r.wMinute >= 60 || r.wSecond >= 60 || r.wMilliseconds >= 1000)
        return false;
    if (r.wYear == 0)
        return r.wDayOfWeek <= 6 && r.wDay >= 1 && r.wDay <= 5;
    return r.wDay >= 1 && r.wDay <= 31;
}

bool ValidZone(const TIME_ZONE_INFORMATION& z)
{
    return ValidRule(z.StandardDate) && ValidRule(z.DaylightDate);
}

// Whether wall time `localMs` (as if UTC) of the zone falls in daylight saving time.
bool DaylightAtLocal(const TIME_ZONE_INFORMATION& z, int64_t localMs)
{
    if (!HasRule(z))
        return false;
    int64_t year;
    unsigned mo, d;
    CivilFromDays(FloorDiv(localMs, kMsPerDay), &year, &mo, &d);
    const int64_t start = RuleMsInYear(z.DaylightDate, year); // on the standard-time clock
    const int64_t end = RuleMsInYear(z.StandardDate, year);   // on the daylight-time clock
    // Where daylight saving runs over the new year, start comes after end within the calendar
    // year: with October and April, December passes the first half of the second test and January
    // the other.
    return start < end ? (localMs >= start && localMs < end) : (localMs >= start || localMs < end);
}

bool DaylightAtUtc(const TIME_ZONE_INFORMATION& z, int64_t utcMs)
{
    if (!HasRule(z))
        return false;
    // UTC is local time plus bias, and each rule is written for the clock running before its
    // change. With Bias 300, StandardBias 0 and DaylightBias -60, a start at 02:00 is 07:00 UTC
    // and an end at 02:00 is 06:00 UTC.
    const int64_t stdBias = int64_t(z.Bias + z.StandardBias) * 60000;
    const int64_t dstBias = int64_t(z.Bias + z.DaylightBias) * 60000;
    int64_t year;
    unsigned mo, d;
    CivilFromDays(FloorDiv(utcMs - stdBias, kMsPerDay), &year, &mo, &d);
    const int64_t start = RuleMsInYear(z.DaylightDate, year) + stdBias;
    const int64_t end = RuleMsInYear(z.StandardDate, year) + dstBias;
    return start < end ? (utcMs >= start && utcMs < end) : (utcMs >= start || utcMs < end);
}

} // namespace

namespace lw
{

FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds)
{
    const int64_t ticks = kFileTimeUnixEpoch + seconds * kFileTimePerSecond + FloorDiv(nanoseconds, 100);
    return Int64ToFileTime(ticks < 0 ? 0 : ticks);
}

void UnixFromFileTime(const FILETIME& ft, int64_t* seconds, int64_t* nanoseconds)
{
    // Rounding the seconds down keeps the nanoseconds from going negative: one tick before 1970
    // gives -1 second and 999999900 ns.
    const int64_t rel = FileTimeToInt64(ft) - kFileTimeUnixEpoch;
    const int64_t s = FloorDiv(rel, kFileTimePerSecond);
    if (seconds)
        *seconds = s;
    if (nanoseconds)
        *nanoseconds = (rel - s * kFileTimePerSecond) * 100;
}

// The C library counts these seconds west of UTC, the opposite sign of LocalInfo's offset, and
// leaves daylight saving out.
LONG CrtTimezone()
{
    tzset();
    return static_cast<LONG>(timezone);
}

// Tells whether the zone has daylight saving rules, not whether it is in force now.
int CrtDaylight()
{
    tzset();
    return daylight ? 1 : 0;
}

} // namespace lw

void _tzset()
{
    tzset();
}

void GetSystemTimeAsFileTime(LPFILETIME fileTime)
{
    if (!fileTime)
        return;
    struct timespec ts {
    };
    clock_gettime(CLOCK_REALTIME, &ts);
    *fileTime = lw::FileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

void GetSystemTime(LPSYSTEMTIME systemTime)
{
    if (!systemTime)
        return;
    struct timespec ts {
    };
    clock_gettime(CLOCK_REALTIME, &ts);
    *systemTime = FieldsFromMs(int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

void GetLocalTime(LPSYSTEMTIME systemTime)
{
    if (!systemTime)
        return;
    tzset();
    struct timespec ts {
    };
    clock_gettime(CLOCK_REALTIME, &ts);
    const long offset = OffsetAt(ts.tv_sec);
    *systemTime = FieldsFromMs((int64_t(ts.tv_sec) + offset) * 1000 + ts.tv_nsec / 1000000);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime)
{
    if (!systemTime || !fileTime || !ValidSystemTime(*systemTime)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *fileTime = lw::Int64ToFileTime((MsFromSystemTime(*systemTime) + kEpochMs) * kTicksPerMs);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime)
{
    if (!fileTime || !systemTime || lw::FileTimeToInt64(*fileTime) < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *systemTime = FieldsFromMs(lw::FileTimeToInt64(*fileTime) / kTicksPerMs - kEpochMs);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime)
{
    return ShiftFileTime(fileTime, localFileTime, UtcTicksToLocal);
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime)
{
    return ShiftFileTime(localFileTime, fileTime, LocalTicksToUtc);
}

// Compares as unsigned numbers, so a value with its top bit set sorts last, though the converters
// above refuse it as negative.
LONG CompareFileTime(const FILETIME* first, const FILETIME* second)
{
    const uint64_t a = (uint64_t(first->dwHighDateTime) << 32) | first->dwLowDateTime;
    const uint64_t b = (uint64_t(second->dwHighDateTime) << 32) | second->dwLowDateTime;
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Expresses the C library's zone as Windows rules for the current local year. It samples the
// daylight state day by day, finds the second of the first change in each direction and turns
// these into weekday rules. The result tells which state holds now.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION zone)
{
    if (!zone) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    tzset();
    std::memset(zone, 0, sizeof *zone);
    const int64_t now = static_cast<int64_t>(time(nullptr));
    const LocalInfo current = LocalAt(now);
    int64_t year;
    unsigned mo, d;
    CivilFromDays(FloorDiv(now + current.offset, 86400), &year, &mo, &d);

    // Scan the year a day at a time for changes of daylight saving; each is then narrowed to the second.
    const int64_t begin = DaysFromCivil(year, 1, 1) * 86400;
    const int64_t end = DaysFromCivil(year + 1, 1, 1) * 86400;
    constexpr int64_t step = 86400;
    bool haveStd = false, haveDst = false, haveStart = false, haveEnd = false;
    LocalInfo standard{}, daylightInfo{};
    SYSTEMTIME startRule{}, endRule{};
    LocalInfo prev = LocalAt(begin);
    for (int64_t t = begin; t < end; t += step) {
        const LocalInfo next = LocalAt(t + step);
        for (const LocalInfo* info : {static_cast<const LocalInfo*>(&prev), &next}) {
            if (info->dst && !haveDst) {
                daylightInfo = *info;
                haveDst = true;
            } else if (!info->dst && !haveStd) {
                standard = *info;
                haveStd = true;
            }
        }
        if (next.dst != prev.dst) {
            int64_t lo = t, hi = t + step; // state changes in (lo, hi]
            // lo keeps the state of prev and hi the other one, so about 17 halvings of a day leave
            // hi as the first second of the new state.
            while (hi - lo > 1) {
                const int64_t mid = lo + (hi - lo) / 2;
                if (LocalAt(mid).dst == prev.dst)
                    lo = mid;
                else
                    hi = mid;
            }
            if (next.dst && !haveStart) {
                startRule = RuleFromTransition(hi, prev.offset);
                haveStart = true;
            } else if (!next.dst && !haveEnd) {
                endRule = RuleFromTransition(hi, prev.offset);
                haveEnd = true;
            }
        }
        prev = next;
    }

    // Without a full pair of changes the zone is given as a fixed offset; the zeroed dates mean no
    // rule. Bias is in minutes west, so an offset of 3600 seconds becomes -60.
    if (!(haveStart && haveEnd && haveStd && haveDst)) {
        zone->Bias = static_cast<LONG>(-current.offset / 60);
        CopyName(zone->StandardName, current.zone);
        CopyName(zone->DaylightName, current.zone);
        return TIME_ZONE_ID_UNKNOWN;
    }
    zone->Bias = static_cast<LONG>(-standard.offset / 60);
    zone->DaylightBias = static_cast<LONG>(-(daylightInfo.offset - standard.offset) / 60);
    zone->StandardDate = endRule;
    zone->DaylightDate = startRule;
    CopyName(zone->StandardName, standard.zone);
    CopyName(zone->DaylightName, daylightInfo.zone);
    return current.dst ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* universal,
                                     LPSYSTEMTIME local)
{
    FILETIME utc;
    if (!local || !SystemTimeToFileTime(universal, &utc) || (zone && !ValidZone(*zone))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!zone) {
        FILETIME lft;
        return FileTimeToLocalFileTime(&utc, &lft) && FileTimeToSystemTime(&lft, local);
    }
    const int64_t utcMs = MsFromSystemTime(*universal);
    // Local time is UTC minus bias: with Bias 300 and DaylightBias -60, 12:00 UTC in summer gives
    // 08:00.
    const LONG bias = zone->Bias + (DaylightAtUtc(*zone, utcMs) ? zone->DaylightBias : zone->StandardBias);
    const int64_t localMs = utcMs - int64_t(bias) * 60000;
    if (localMs + kEpochMs < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *local = FieldsFromMs(localMs);
    return TRUE;
}

BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* local,
                                     LPSYSTEMTIME universal)
{
    FILETIME lft;
    if (!universal || !SystemTimeToFileTime(local, &lft) || (zone && !ValidZone(*zone))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!zone) {
        FILETIME utc;
        return LocalFileTimeToFileTime(&lft, &utc) && FileTimeToSystemTime(&utc, universal);
    }
    // In the hour that occurs twice, wall time counts as daylight time, which lasts until the end
    // on the daylight clock. With Bias 300, DaylightBias -60 and an end at 02:00, 01:30 becomes
    // 05:30 UTC.
    const int64_t localMs = MsFromSystemTime(*local);
    const LONG bias =
        zone->Bias + (DaylightAtLocal(*zone, localMs) ? zone->DaylightBias : zone->StandardBias);
    const int64_t utcMs = localMs + int64_t(bias) * 60000;
    if (utcMs + kEpochMs < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *universal = FieldsFromMs(utcMs);
    return TRUE;
}
