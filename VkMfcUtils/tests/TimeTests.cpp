/*
 * Checks how times and measured values are turned into text and back, and how the clock classes
 * convert between units. Tables of cases fix the formatting of times and of values with SI
 * prefixes, and a round trip shows that the scanner reads what the formatter writes. The calendar
 * tests run in a fixture that sets a known time zone for the process and restores the old one
 * afterwards. The clock tests compare readings taken one after another, so they allow a tolerance.
 */
#include "VkSi.h"
#include "VkTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

namespace
{

struct FormatCase {
    double value;
    VkFormatTime unit;
    const char* text;
};

TEST(FormatTime, Table)
{
    // For example, 3723500 ms is 1 h, 2 min, 3 s and 500 ms, so it prints as 1:02:03:500. Leading
    // fields that would be zero are left out, and the sign stands in front of the whole text.
    const FormatCase cases[] = {
        {3723500, vkTimeMs, "1:02:03:500"},
        {3600000, vkTimeMs, "1:00:00:000"},
        {3600, vkTimeS, "1:00:00"},
        {61.4, vkTimeS, "1:01"},
        {-0.25, vkTimeMin, "-0"},
        {1500, vkTimeUs, "1,500"},
        {62000000, vkTimeUs, "1:02:000,000"},
        {0, vkTimeMs, "0"},
        {0, vkTimeHr, "0"},
        {-2.3, vkTimeHr, "-2"},
        {125, vkTimeMin, "2:05"},
        {-90, vkTimeS, "-1:30"},
        // The rounded last field carries instead of printing its field size.
        {1999.6, vkTimeUs, "2,000"},
        {1999.6, vkTimeMs, "2:000"},
        {59.7, vkTimeS, "1:00"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(std::string(FormatTime(c.value, c.unit)), c.text) << c.value << " unit " << c.unit;
    EXPECT_EQ(std::string(FormatTime(5, vkTimeNone)), "");
}

TEST(FormatTime, UnitTexts)
{
    // Blanks and tabs before the unit are skipped, but a trailing blank or capital letters make it
    // unknown, and an unknown unit gives an empty text.
    EXPECT_EQ(std::string(FormatTime(1500, " ms")), "1:500");
    EXPECT_EQ(std::string(FormatTime(1500, "MS")), "");
    EXPECT_EQ(std::string(FormatTime(1500, "ms ")), "");
    EXPECT_EQ(GetTimeFormatA("MS"), vkTimeNone);
    EXPECT_EQ(GetTimeFormatA("\tus"), vkTimeUs);
    EXPECT_EQ(GetTimeFormatA("min"), vkTimeMin);
    EXPECT_EQ(GetTimeFormatA(nullptr), vkTimeNone);
}

TEST(ScanTime, Fields)
{
    double v = -1;
    // The last field is in the unit asked for. With seconds there is room for three fields, so the
    // leading 1 is counted in the result but not in the value: 2:3:4 is 7384 s.
    EXPECT_EQ(ScanTime("1:2:3:4", vkTimeS, v), 4);
    EXPECT_EQ(v, 2 * 3600 + 3 * 60 + 4);
    EXPECT_EQ(ScanTime("2:30", vkTimeS, v), 2);
    EXPECT_EQ(v, 150);
    EXPECT_EQ(ScanTime("5", vkTimeHr, v), 1);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(ScanTime("1:02:03:500", "ms", v), 4);
    EXPECT_EQ(v, 3723500);
    v = 7;
    // Text without a number returns 0 and leaves the value as it was, while the blank text below
    // returns -1 and sets it to 0.
    EXPECT_EQ(ScanTime("abc", vkTimeS, v), 0);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(ScanTime("   ", vkTimeS, v), -1);
    EXPECT_EQ(v, 0);
}

TEST(ScanTime, ReadsBackWhatFormatTimeWrites)
{
    const VkFormatTime units[] = {vkTimeUs, vkTimeMs, vkTimeS, vkTimeMin, vkTimeHr};
    const double values[] = {0, 1, 59, 61, 999, 1000, 1999.6, 3723500, 62000000, -90, -3725};
    for (VkFormatTime unit : units)
        for (double value : values) {
            CString text = FormatTime(value, unit);
            // A start value that is in neither list, so a scan that writes nothing is noticed.
            double back = 12345;
            EXPECT_GE(ScanTime(text, unit, back), 1) << text;
            // The formatter rounds to whole units, halves away from zero, so 1999.6 comes back as
            // 2000 and -90 as -90.
            EXPECT_EQ(back, std::trunc(std::fabs(value) + 0.5) * (value < 0 ? -1 : 1))
                << text << " unit " << unit;
        }
}

// The resolution sets how many decimals are shown and extra adds more: 1500 Hz at a resolution of
// 1500 prints as 1.5 kHz, and with extra 2 as 1.500 kHz.
struct SiCase {
    double value;
    double resolution;
    const char* unit;
    int extra;
    const char* text;
};

TEST(CFSi, Table)
{
    const SiCase cases[] = {
        {1500, 1500, "Hz", 2, "1.500 kHz"},
        {0.25, 0.002, "V", 0, "0.250  V"},
        {2.5, 7, "ms", 3, "3 ms"},
        {2500000, 2000000, "m", 0, "2.5 Mm"},
        {2500, 2000, "Gm", 0, "2500 Gm"},
        {0.25, 0.002, "mV", 0, "0.250 mV"},
        // A clock text carries no unit; a count of the unit does.
        {-60, 1, "s", 0, "-1:00"},
        {270, 270, "s", 2, "4:30"},
        {45, 45, "s", 2, "45 s"},
        {1500, 1500, "us", 0, "1,500"},
        {3723500, 1, "ms", 0, "1:02:03:500"},
        {-1.5, -0.05, "m", 0, "-1.50  m"},
        {0.25, 0.02, "", 0, "0.25  "},
        {0.25, 0.02, nullptr, 0, "0.25  "},
        {5, 0, "Hz", 0, "5.0  Hz"},
        // D and h have no prefix three places up; c reaches D at most.
        {5000, 5000, "Dm", 0, "5000 Dm"},
        {5000, 5000, "cm", 0, "5.0 Dm"},
    };
    // The blank passed here separates number and unit. A value without a prefix gets a second
    // blank in the prefix's place, as in "0.250  V".
    for (const SiCase& c : cases)
        EXPECT_EQ(std::string(CFSi(c.value, c.resolution, c.unit, ' ', c.extra)), c.text)
            << c.value << " " << (c.unit ? c.unit : "(null)");
    EXPECT_EQ(std::string(CFSi(1500, 1500, "Hz", '\t', 0)), "1.5\tkHz");
}

TEST(SiPrefix, Table)
{
    // Answers the power of ten, and 0 for a character that is no prefix.
    EXPECT_EQ(IsSiPrefix('k'), 3);
    EXPECT_EQ(IsSiPrefix('n'), -9);
    EXPECT_EQ(IsSiPrefix('D'), 1);
    EXPECT_EQ(IsSiPrefix('a'), 0);
    EXPECT_EQ(IsSiPrefix(' '), 0);
    EXPECT_EQ(IsSiPrefix('x'), 0);
    EXPECT_EQ(IsSiPrefix('\0'), 0);
    // The two arguments add up to the exponent: 0 gives a blank, 3 + 3 gives M. Sums outside the
    // table, such as 12 or -10, give a null character.
    EXPECT_EQ(SiGetPrefix(0, 0), ' ');
    EXPECT_EQ(SiGetPrefix(3, 3), 'M');
    EXPECT_EQ(SiGetPrefix(1, 3), 'a');
    EXPECT_EQ(SiGetPrefix(9, 3), '\0');
    EXPECT_EQ(SiGetPrefix(-10, 0), '\0');
    const char* unit = nullptr;
    int e = 99;
    // The unit and exponent are filled in even when the answer is FALSE: "mV" is split into V and
    // -3.
    EXPECT_FALSE(IsSiUnit("mV", &unit, &e));
    EXPECT_STREQ(unit, "V");
    EXPECT_EQ(e, -3);
    EXPECT_TRUE(IsSiUnit("kHz", &unit, &e));
    EXPECT_EQ(e, 3);
    // A lone m is the metre and not a prefix without a unit, so the exponent is 0.
    EXPECT_TRUE(IsSiUnit("m", &unit, &e));
    EXPECT_EQ(e, 0);
    EXPECT_FALSE(IsSiUnit(nullptr, &unit, &e));
}

// Runs its tests in Central European time, whatever zone the machine uses, and puts the old
// setting back afterwards.
class LocalZone : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        // Copied into a string because setenv may invalidate the pointer getenv gave. m_had keeps
        // an unset variable apart from an empty one.
        m_saved = tz ? tz : "";
        m_had = tz != nullptr;
        // In this notation the sign is reversed: CET-1 lies one hour ahead of UTC. Summer time
        // runs from the last Sunday in March to the last Sunday in October.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        // The C library keeps the zone it has read until tzset reads the variable again.
        tzset();
    }
    void TearDown() override
    {
        if (m_had)
            setenv("TZ", m_saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::string m_saved;
    bool m_had = false;
};

TEST_F(LocalZone, OleDatesFollowTheOffsetInForce)
{
    // 2026-01-15 12:00 UTC is 13:00 CET; 2026-07-15 12:00 UTC is 14:00 CEST.
    CLongTime winter(static_cast<long long>(1768478400) * 10000);
    // A long long counts units of 100 microseconds, hence the factor 10000 on the seconds.
    CLongTime summer(static_cast<long long>(1784116800) * 10000);
    double w = winter;
    double s = summer;
    // The fraction of an OLE date is the time of day, so 13:00 is 13/24.
    EXPECT_NEAR(w - std::floor(w), 13.0 / 24, 1e-9);
    EXPECT_NEAR(s - std::floor(s), 14.0 / 24, 1e-9);
    CLongTime back(w);
    // The way through a double may cost one unit in rounding.
    EXPECT_LE(std::llabs(static_cast<long long>(back) - static_cast<long long>(winter)), 1);
    CLongTime backSummer(s);
    EXPECT_LE(std::llabs(static_cast<long long>(backSummer) - static_cast<long long>(summer)), 1);
    EXPECT_EQ(std::string(summer.FormatGmt("%Y-%m-%d %H:%M")), "2026-07-15 12:00");
    EXPECT_EQ(std::string(summer.Format("%H:%M")), "14:00");
}

TEST(CLongTime, Conversions)
{
    // The argument's type decides its meaning: a LONG is seconds and a long long is units of 100
    // microseconds. 100 seconds are therefore 1000000 units, and dropping a cast would change the
    // value.
    CLongTime t(static_cast<LONG>(100));
    EXPECT_EQ(static_cast<long long>(t), 1000000);
    EXPECT_EQ(static_cast<LONG>(t), 100);
    CTime c = t;
    EXPECT_EQ(c.GetTime(), 100);
    CLongTime now = CLongTime::GetTickCount();
    // Brings the system time to the same unit so the two can be compared.
    long long wall = static_cast<long long>(std::time(nullptr)) * 10000;
    EXPECT_LT(std::llabs(static_cast<long long>(now) - wall), 50000); // within 5 s
    CLongTime later = CLongTime::GetCurrentLongTime();
    EXPECT_GE(static_cast<long long>(later), static_cast<long long>(now));
}

TEST(CPerfTime, ArithmeticChangesTheLeftOperand)
{
    CPerfTime a = 10;
    // The result is not assigned on purpose: operator + changes a itself from 10 to 15, and
    // operator - then takes it to 12.
    a + 5LL;
    EXPECT_EQ(static_cast<long long>(a), 15);
    a - CPerfTime(3);
    EXPECT_EQ(static_cast<long long>(a), 12);
    CPerfTime second(CPerfTime::llResolution);
    // Convert takes the number of units per second wanted, so one second of ticks becomes 1000.
    EXPECT_EQ(second.Convert(1000), 1000);
    EXPECT_EQ(CPerfTime::GetPerfResolution(), CPerfTime::llResolution);
    // Long uptimes convert without overflow.
    CPerfTime year(CPerfTime::llResolution * 3600 * 24 * 365);
    // A year has 31,536,000 seconds, so the result is 315,360,000,000. Multiplying the raw ticks
    // by 10000 first could exceed 64 bits at a fine resolution.
    EXPECT_EQ(year.Convert(10000), 10000LL * 3600 * 24 * 365);
}

TEST(CPerfTime, CurrentTimeInUnits)
{
    long long ms1 = GetCurrentPerfTime(1000);
    long long hundredths = GetCurrentPerfTime(100);
    long long ticks = CPerfTime::GetCurrentPerfTime();
    // The readings are taken at slightly different moments: this allows 10 hundredths, or 100 ms,
    // between them, and the next check allows a full second.
    EXPECT_NEAR(static_cast<double>(ms1) / 10, static_cast<double>(hundredths), 10.0);
    EXPECT_NEAR(static_cast<double>(ticks) / CPerfTime::llResolution * 1000, static_cast<double>(ms1),
                1000.0);
}

} // namespace
