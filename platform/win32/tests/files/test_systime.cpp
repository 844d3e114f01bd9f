/*
 * Checks the conversions between calendar fields, FILETIME ticks, Unix time and local time, using
 * fixed values, round trips and the C library as a second opinion. Ticks are units of 100
 * nanoseconds since 1601, and the helpers reduce dates to them so that one number is compared. The
 * zone tests set TZ through ZoneScope and then follow two routes, the C library's zone and the
 * rules in a TIME_ZONE_INFORMATION, which must agree. TZ belongs to the whole process, so the zone
 * holds only as long as its scope object lives.
 */
#include "win32/error.h"
#include "win32/systime.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

namespace
{

// Sets TZ for one test and restores the previous zone afterwards.
class ZoneScope
{
  public:
    explicit ZoneScope(const char* zone)
    {
        const char* old = getenv("TZ");
        m_had = old != nullptr;
        if (old)
            m_old = old;
        // The old value has already been copied, since setenv may invalidate the pointer that
        // getenv returned.
        setenv("TZ", zone, 1);
        // Makes the C library read TZ again; localtime_r is not required to do so by itself.
        tzset();
    }
    ~ZoneScope()
    {
        // An unset TZ and an empty one mean different things, so the flag decides and not the
        // text.
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool m_had = false;
    std::string m_old;
};

// The third field, the day of the week, is left at 0. The conversion to ticks ignores it, as the
// dates below show: they convert although most are not Sundays.
SYSTEMTIME Date(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0)
{
    return SYSTEMTIME{y, mo, 0, d, h, mi, s, ms};
}

int64_t Ticks(const SYSTEMTIME& st)
{
    FILETIME ft{};
    EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
    return lw::FileTimeToInt64(ft);
}

std::string Text(const SYSTEMTIME& st)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u.%03u w%u", st.wYear, st.wMonth,
                  st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, st.wDayOfWeek);
    return buffer;
}

// Goes through FileTimeToSystemTime, so the weekday in the text is a computed one, with w0 for
// Sunday.
std::string Text(int64_t ticks)
{
    const FILETIME ft = lw::Int64ToFileTime(ticks);
    SYSTEMTIME st{};
    EXPECT_TRUE(FileTimeToSystemTime(&ft, &st));
    return Text(st);
}

TEST(SystemTime, KnownValues)
{
    // 134774 days lie between 1601 and 1970; times 86400 seconds and 10000000 ticks this gives the
    // number here.
    EXPECT_EQ(Ticks(Date(1970, 1, 1)), 116444736000000000);
    EXPECT_EQ(Ticks(Date(1970, 1, 1)), lw::kFileTimeUnixEpoch);
    EXPECT_EQ(Ticks(Date(1601, 1, 1)), 0);
    EXPECT_EQ(Ticks(Date(2000, 1, 1)), 125911584000000000);
    EXPECT_EQ(Ticks(Date(1601, 1, 1, 0, 0, 0, 1)), 10000);
    EXPECT_EQ(Text(0), "1601-01-01 00:00:00.000 w1");
    EXPECT_EQ(Text(116444736000000000), "1970-01-01 00:00:00.000 w4");
    EXPECT_EQ(Text(Ticks(Date(2024, 2, 29, 23, 59, 59, 999))), "2024-02-29 23:59:59.999 w4");
    // The largest signed 64-bit value is the last time that can be converted.
    EXPECT_EQ(Text(0x7FFFFFFFFFFFFFFF), "30828-09-14 02:48:05.477 w4");
}

TEST(SystemTime, RoundTripOverCenturies)
{
    // Every 13 days and some hours from 1601 to 2400: fields survive both ways.
    for (int64_t t = 0; t < Ticks(Date(2400, 1, 1));
         t += (13 * 86400LL + 3 * 3600 + 7) * lw::kFileTimePerSecond + 1230000) {
        const FILETIME ft = lw::Int64ToFileTime(t);
        SYSTEMTIME st{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
        FILETIME back{};
        ASSERT_TRUE(SystemTimeToFileTime(&st, &back));
        // SYSTEMTIME stops at milliseconds, which are 10000 ticks, so smaller parts would be lost
        // on the way. Here nothing is cut: the step's uneven part, 1230000 ticks, is exactly 123
        // ms.
        ASSERT_EQ(lw::FileTimeToInt64(back), t - t % 10000) << Text(st);
    }
}

TEST(SystemTime, RefusesInvalidFields)
{
    // Each entry has one field out of range. 1900 is no leap year although 4 divides it, while
    // 2000, checked below, is one because 400 divides it.
    const SYSTEMTIME invalid[] = {
        Date(1600, 12, 31),      Date(30828, 1, 1),          Date(2021, 0, 1),
        Date(2021, 13, 1),       Date(2021, 2, 29),          Date(1900, 2, 29),
        Date(2021, 4, 31),       Date(2021, 1, 0),           Date(2021, 1, 1, 24),
        Date(2021, 1, 1, 0, 60), Date(2021, 1, 1, 0, 0, 60), Date(2021, 1, 1, 0, 0, 0, 1000),
    };
    for (const SYSTEMTIME& st : invalid) {
        FILETIME ft{};
        // Cleared each time, so that the code from the previous entry cannot pass for this one's.
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << Text(st);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    FILETIME ok{};
    const SYSTEMTIME leap = Date(2000, 2, 29);
    EXPECT_TRUE(SystemTimeToFileTime(&leap, &ok));
    // The low half comes first. This high half sets the sign bit, one tick above the largest value
    // accepted in KnownValues.
    const FILETIME tooLarge{0, 0x80000000u};
    SYSTEMTIME st{};
    EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &st));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(SystemTime, CompareAndNow)
{
    // a has the larger low half but the smaller high half, so the comparison comes out right only
    // if the high half decides first.
    const FILETIME a{5, 1}, b{4, 2}, c{5, 1};
    EXPECT_EQ(CompareFileTime(&a, &b), -1);
    EXPECT_EQ(CompareFileTime(&b, &a), 1);
    EXPECT_EQ(CompareFileTime(&a, &c), 0);

    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    int64_t seconds = 0;
    lw::UnixFromFileTime(now, &seconds, nullptr);
    // The clocks are read one after the other, so the checks allow a minute instead of asking for
    // equality.
    EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(time(nullptr)), 60.0);
    SYSTEMTIME st{};
    GetSystemTime(&st);
    EXPECT_NEAR(static_cast<double>(Ticks(st) / lw::kFileTimePerSecond),
                static_cast<double>(lw::FileTimeToInt64(now) / lw::kFileTimePerSecond), 60.0);
    // One second is 10000000 ticks and 250 ns are 2 whole ticks; the remaining half tick is
    // dropped.
    EXPECT_EQ(lw::FileTimeToInt64(lw::FileTimeFromUnix(1, 250)), lw::kFileTimeUnixEpoch + 10000002);
}

// One moment written twice, in UTC and as the clock on the wall shows it.
struct Instant {
    SYSTEMTIME utc;
    SYSTEMTIME local;
};

// Checks both directions through the C library's zone and through a TIME_ZONE_INFORMATION.
void CheckInstants(const TIME_ZONE_INFORMATION& zone, const Instant* instants, size_t count)
{
    // The zone record must describe the zone that TZ names at this moment. Local times that occur
    // twice a year do not belong here, as the way back would have two answers. An ASSERT leaves
    // only this helper, not the calling test.
    for (size_t i = 0; i < count; ++i) {
        const Instant& c = instants[i];
        const std::string what = Text(c.utc);
        FILETIME utc{}, local{}, back{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &utc));
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
        EXPECT_EQ(lw::FileTimeToInt64(local), Ticks(c.local)) << what;
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
        EXPECT_EQ(lw::FileTimeToInt64(back), lw::FileTimeToInt64(utc)) << what;

        SYSTEMTIME st{};
        // A null zone means the process's current zone, which is the C library route.
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &c.utc, &st));
        EXPECT_EQ(Ticks(st), Ticks(c.local)) << what;
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&zone, &c.utc, &st));
        EXPECT_EQ(Ticks(st), Ticks(c.local)) << what << " (zone record)";
        ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(&zone, &c.local, &st));
        EXPECT_EQ(Ticks(st), Ticks(c.utc)) << what << " (zone record)";
        ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &c.local, &st));
        EXPECT_EQ(Ticks(st), Ticks(c.utc)) << what;
    }
}

std::u16string Name(const WCHAR* name)
{
    // WCHAR has 16 bits here while wchar_t has 32 on Linux, so the names are compared with u""
    // texts.
    return std::u16string(name);
}

// The expected id depends on the day the test runs, so it is taken from the C library's summer
// time flag for the current moment.
DWORD ExpectedZoneId()
{
    const time_t now = time(nullptr);
    struct tm tm {
    };
    localtime_r(&now, &tm);
    return tm.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

TEST(TimeZones, Utc)
{
    ZoneScope zone("UTC0");
    TIME_ZONE_INFORMATION tzi{};
    EXPECT_EQ(GetTimeZoneInformation(&tzi), TIME_ZONE_ID_UNKNOWN);
    EXPECT_EQ(tzi.Bias, 0);
    EXPECT_EQ(tzi.DaylightBias, 0);
    // Month 0 marks a zone without summer time, which is also why the id above is "unknown".
    EXPECT_EQ(tzi.DaylightDate.wMonth, 0);
    EXPECT_EQ(Name(tzi.StandardName), u"UTC");
    EXPECT_EQ(lw::CrtTimezone(), 0);
    EXPECT_EQ(lw::CrtDaylight(), 0);
    const Instant instants[] = {{Date(2021, 7, 1, 12), Date(2021, 7, 1, 12)}};
    CheckInstants(tzi, instants, 1);
}

TEST(TimeZones, CentralEurope)
{
    // In a TZ string the number is what must be added to local time to get UTC, so "-1" lies east
    // of Greenwich. "M3.5.0" means month 3, week 5 (the last), day 0 (Sunday), at 02:00 unless a
    // time such as "/3" follows.
    ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    _tzset();
    EXPECT_EQ(lw::CrtTimezone(), -3600);
    EXPECT_EQ(lw::CrtDaylight(), 1);
    TIME_ZONE_INFORMATION tzi{};
    EXPECT_EQ(GetTimeZoneInformation(&tzi), ExpectedZoneId());
    // The same offset as CrtTimezone, but in minutes instead of seconds; DaylightBias is added to
    // it in summer, giving -120.
    EXPECT_EQ(tzi.Bias, -60);
    EXPECT_EQ(tzi.StandardBias, 0);
    EXPECT_EQ(tzi.DaylightBias, -60);
    EXPECT_EQ(Name(tzi.StandardName), u"CET");
    EXPECT_EQ(Name(tzi.DaylightName), u"CEST");
    // Last Sunday of March at 02:00, last Sunday of October at 03:00.
    EXPECT_EQ(tzi.DaylightDate.wYear, 0);
    EXPECT_EQ(tzi.DaylightDate.wMonth, 3);
    EXPECT_EQ(tzi.DaylightDate.wDayOfWeek, 0);
    // In such a rule wDay is the week within the month, and 5 means the last one.
    EXPECT_EQ(tzi.DaylightDate.wDay, 5);
    EXPECT_EQ(tzi.DaylightDate.wHour, 2);
    EXPECT_EQ(tzi.StandardDate.wMonth, 10);
    EXPECT_EQ(tzi.StandardDate.wDayOfWeek, 0);
    EXPECT_EQ(tzi.StandardDate.wDay, 5);
    EXPECT_EQ(tzi.StandardDate.wHour, 3);

    // Both changes happen at 01:00 UTC. In March 00:59:59 still gets one hour and becomes
    // 01:59:59, while 01:00 gets two and becomes 03:00.
    const Instant instants[] = {
        {Date(2021, 1, 15, 12), Date(2021, 1, 15, 13)}, // winter
        {Date(2021, 7, 15, 12), Date(2021, 7, 15, 14)}, // summer
        {Date(2021, 3, 28, 0, 59, 59), Date(2021, 3, 28, 1, 59, 59)},
        {Date(2021, 3, 28, 1), Date(2021, 3, 28, 3)}, // clocks go forward
        {Date(2021, 10, 31, 0, 59, 59), Date(2021, 10, 31, 2, 59, 59)},
        {Date(2021, 10, 31, 1, 0, 0), Date(2021, 10, 31, 2, 0, 0)}, // and back
        {Date(1995, 7, 1, 0, 0, 0, 250), Date(1995, 7, 1, 2, 0, 0, 250)},
    };
    for (const Instant& c : instants) {
        // Skip the local times that occur twice: going back they have two answers.
        const bool ambiguous = c.local.wMonth == 10 && c.local.wDay == 31 && c.local.wHour == 2;
        if (!ambiguous)
            CheckInstants(tzi, &c, 1);
        else {
            // Only the way from UTC to local time is checked: 00:00 and 01:00 UTC both show 02:00
            // on that day.
            SYSTEMTIME st{};
            ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&tzi, &c.utc, &st));
            EXPECT_EQ(Ticks(st), Ticks(c.local)) << Text(c.utc);
            ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &c.utc, &st));
            EXPECT_EQ(Ticks(st), Ticks(c.local)) << Text(c.utc);
        }
    }
}

TEST(TimeZones, ZoneRecordAgreesWithTheCLibraryOverAYear)
{
    ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    TIME_ZONE_INFORMATION tzi{};
    GetTimeZoneInformation(&tzi);
    for (int64_t t = Ticks(Date(2019, 1, 1)); t < Ticks(Date(2026, 1, 1));
         t += 3600LL * 7 * lw::kFileTimePerSecond) {
        // Steps of 7 hours reach every hour of the day within a week, since 7 and 24 share no
        // factor, and seven years move the change-over Sundays to different dates.
        const FILETIME utc = lw::Int64ToFileTime(t);
        SYSTEMTIME us{}, byRecord{}, byLibrary{};
        ASSERT_TRUE(FileTimeToSystemTime(&utc, &us));
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&tzi, &us, &byRecord));
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &us, &byLibrary));
        ASSERT_EQ(Ticks(byRecord), Ticks(byLibrary)) << Text(us);
    }
}

TEST(TimeZones, EasternUs)
{
    ZoneScope zone("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(lw::CrtTimezone(), 18000);
    TIME_ZONE_INFORMATION tzi{};
    EXPECT_EQ(GetTimeZoneInformation(&tzi), ExpectedZoneId());
    EXPECT_EQ(tzi.Bias, 300);
    EXPECT_EQ(tzi.DaylightBias, -60);
    EXPECT_EQ(tzi.DaylightDate.wMonth, 3);
    // The second Sunday in March; below, 1 is the first Sunday in November.
    EXPECT_EQ(tzi.DaylightDate.wDay, 2);
    EXPECT_EQ(tzi.DaylightDate.wHour, 2);
    EXPECT_EQ(tzi.StandardDate.wMonth, 11);
    EXPECT_EQ(tzi.StandardDate.wDay, 1);
    EXPECT_EQ(tzi.StandardDate.wHour, 2);
    // The last entry is the moment of the change: 07:00 UTC would be 02:00 in winter time and
    // shows as 03:00.
    const Instant instants[] = {
        {Date(2021, 1, 4, 17), Date(2021, 1, 4, 12)},
        {Date(2021, 7, 4, 16), Date(2021, 7, 4, 12)},
        {Date(2021, 3, 14, 7), Date(2021, 3, 14, 3)},
    };
    CheckInstants(tzi, instants, 3);
}

TEST(TimeZones, SouthernHemisphere)
{
    ZoneScope zone("AEST-10AEDT,M10.1.0,M4.1.0/3");
    TIME_ZONE_INFORMATION tzi{};
    GetTimeZoneInformation(&tzi);
    EXPECT_EQ(tzi.Bias, -600);
    // Summer time begins later in the year than it ends, so it runs across New Year. January must
    // get 11 hours and July 10, and the last entry also crosses into the next year.
    EXPECT_EQ(tzi.DaylightDate.wMonth, 10);
    EXPECT_EQ(tzi.StandardDate.wMonth, 4);
    const Instant instants[] = {
        {Date(2021, 1, 15, 0), Date(2021, 1, 15, 11)},
        {Date(2021, 7, 15, 0), Date(2021, 7, 15, 10)},
        {Date(2021, 12, 31, 20), Date(2022, 1, 1, 7)},
    };
    CheckInstants(tzi, instants, 3);
}

TEST(TimeZones, GapMovesForwardAndBadZonesAreRefused)
{
    ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // 02:30 on the day clocks go forward does not exist; it comes out as 03:30 summer time.
    FILETIME local = lw::Int64ToFileTime(Ticks(Date(2021, 3, 28, 2, 30))), utc{};
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
    // The missing time is read with the winter offset of one hour: 02:30 minus 1 hour is 01:30
    // UTC, which the clock shows as 03:30.
    EXPECT_EQ(Text(lw::FileTimeToInt64(utc)), "2021-03-28 01:30:00.000 w0");

    TIME_ZONE_INFORMATION bad{};
    GetTimeZoneInformation(&bad);
    // Weeks run from 1 to 5, so 6 makes the record invalid.
    bad.DaylightDate.wDay = 6;
    const SYSTEMTIME when = Date(2021, 5, 1);
    SYSTEMTIME out{};
    EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(&bad, &when, &out));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    const SYSTEMTIME invalid = Date(2021, 2, 30);
    EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(nullptr, &invalid, &out));
}

TEST(TimeZones, LocalTimeFollowsTheZone)
{
    ZoneScope zone("UTC0");
    SYSTEMTIME utc{}, local{};
    GetSystemTime(&utc);
    GetLocalTime(&local);
    EXPECT_NEAR(static_cast<double>(Ticks(local) - Ticks(utc)), 0.0, 60.0 * lw::kFileTimePerSecond);
    // Five hours ahead of UTC. It is destroyed before the first scope, so TZ goes back to UTC0 and
    // then to the value from before the test.
    ZoneScope ahead("XYZ-5");
    GetSystemTime(&utc);
    GetLocalTime(&local);
    EXPECT_NEAR(static_cast<double>(Ticks(local) - Ticks(utc)), 5.0 * 3600 * lw::kFileTimePerSecond,
                60.0 * lw::kFileTimePerSecond);
}

} // namespace
