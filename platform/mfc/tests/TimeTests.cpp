/*
 * Checks how CTime splits, formats and shifts a moment and how CTimeSpan measures the distance
 * between two. The fixture pins the time zone to UTC around each test and restores it afterwards,
 * so results do not depend on the machine. Most checks build on kMoment, whose parts are known.
 */
#include "mfc/CException.h"
#include "mfc/CTime.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

namespace
{

// Local time is UTC for these tests, so local and GMT results can be checked against fixed texts.
class CTimeTest : public ::testing::Test
{
  protected:
    // Remembers whether TZ was set at all, because an unset variable must later be removed and not
    // set to an empty text. tzset makes the C library take up the new value.
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        if (tz)
            m_oldTz = tz;
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    // Also undoes the zone change that the format test makes midway.
    void TearDown() override
    {
        if (m_hadTz)
            setenv("TZ", m_oldTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool m_hadTz = false;
    std::string m_oldTz;
};

// 1995-03-14 13:45:07 UTC, a Tuesday.
constexpr time_t kMoment = 795188707;

TEST_F(CTimeTest, PartsOfAMoment)
{
    CTime t(1995, 3, 14, 13, 45, 7);
    EXPECT_EQ(t.GetTime(), kMoment);
    EXPECT_EQ(t.GetYear(), 1995);
    EXPECT_EQ(t.GetMonth(), 3);
    EXPECT_EQ(t.GetDay(), 14);
    EXPECT_EQ(t.GetHour(), 13);
    EXPECT_EQ(t.GetMinute(), 45);
    EXPECT_EQ(t.GetSecond(), 7);
    EXPECT_EQ(t.GetDayOfWeek(), 3); // Sunday is 1
    struct tm gmt;
    // The result is the caller's own buffer, so the pointers must match.
    ASSERT_EQ(t.GetGmtTm(&gmt), &gmt);
    EXPECT_EQ(gmt.tm_hour, 13);
    ASSERT_NE(t.GetLocalTm(), nullptr);
    EXPECT_EQ(t.GetLocalTm()->tm_min, 45);
    // An MS-DOS date and time: 1995-03-14, 13:45:06 (two-second steps).
    CTime dos(WORD((15 << 9) | (3 << 5) | 14), WORD((13 << 11) | (45 << 5) | 3));
    // The year field counts from 1980, so 15 means 1995. The seconds field 3 stands for 6 seconds,
    // one less than in kMoment.
    EXPECT_EQ(dos.GetTime(), kMoment - 1);
}

TEST_F(CTimeTest, FormatAndFormatGmt)
{
    CTime t(kMoment);
    struct Case {
        const char* format;
        const char* expected;
    };
    // With # the date forms become long and %#d and %#m lose their leading zeros. March 14 is day
    // 31 + 28 + 14 = 73.
    const Case cases[] = {
        {"%Y-%m-%d %H:%M:%S", "1995-03-14 13:45:07"},
        {"%A %a %B %b %p", "Tuesday Tue March Mar PM"},
        {"%c", "03/14/95 13:45:07"},
        {"%x|%X", "03/14/95|13:45:07"},
        {"%#c", "Tuesday, March 14, 1995 13:45:07"},
        {"%#x", "Tuesday, March 14, 1995"},
        {"%#d.%#m.%y", "14.3.95"},
        {"%j %I %%", "073 01 %"},
        {"", ""},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(t.Format(c.format), c.expected) << c.format;
        EXPECT_STREQ(t.FormatGmt(c.format), c.expected) << c.format;
    }
    // Long results are not cut.
    std::string longFormat;
    for (int i = 0; i < 500; ++i)
        longFormat += "%A ";
    // "Tuesday " has 8 characters, so the result is 4000 long.
    EXPECT_EQ(t.Format(longFormat.c_str()).GetLength(), 500 * 8);

    // POSIX zone texts count westward, so CET-1 lies one hour ahead of UTC and 13:45 becomes 14:45
    // locally.
    setenv("TZ", "CET-1", 1);
    tzset();
    EXPECT_STREQ(t.Format("%H:%M"), "14:45");
    EXPECT_STREQ(t.FormatGmt("%H:%M"), "13:45");
}

TEST_F(CTimeTest, ArithmeticAndSpans)
{
    CTime a(kMoment);
    CTime b = a + CTimeSpan(1, 2, 3, 4);
    CTimeSpan d = b - a;
    // 86400 + 7200 + 180 + 4 seconds.
    EXPECT_EQ(d.GetTotalSeconds(), 93784);
    EXPECT_EQ(d.GetDays(), 1);
    EXPECT_EQ(d.GetHours(), 2);
    EXPECT_EQ(d.GetMinutes(), 3);
    EXPECT_EQ(d.GetSeconds(), 4);
    EXPECT_EQ(d.GetTotalHours(), 26);
    // Totals count the whole span, 26 * 60 + 3, while GetMinutes above gives just the remainder of
    // 3.
    EXPECT_EQ(d.GetTotalMinutes(), 1563);
    EXPECT_STREQ(d.Format("%D days %H:%M:%S, 100%%"), "1 days 02:03:04, 100%");
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b >= a);
    EXPECT_TRUE(b - d == a);
    a += d;
    EXPECT_TRUE(a == b);
    // A single argument means seconds. a equalled b before this, so they are now 60 seconds apart.
    a -= CTimeSpan(60);
    EXPECT_EQ((b - a).GetTotalSeconds(), 60);
    EXPECT_TRUE(CTimeSpan(5) > CTimeSpan(4));
    CTime now = CTime::GetCurrentTime();
    EXPECT_GT(now.GetYear(), 2000);
}

} // namespace
