/*
 * Converts durations to and from colon-separated text, scales the performance counter to a chosen
 * rate, and keeps absolute times as counts of 1/10000 second since 1970 UTC. FormatTime splits a
 * rounded total into fields, and ScanTime puts the fields back together for the same unit. Current
 * absolute time is the performance counter plus a start offset fixed at load, which in turn needs
 * the counter's resolution. Conversions to and from OLE dates go through the local UTC offset,
 * because those dates are in local time.
 */
#include "VkTime.h"

#include "win32/format.h"
#include "win32/tick.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{

// Paired by index with kUnitValues, so both lists must keep the same order and length.
const char* const kUnitTexts[] = {"us", "ms", "s", "min", "hr"};
const VkFormatTime kUnitValues[] = {vkTimeUs, vkTimeMs, vkTimeS, vkTimeMin, vkTimeHr};

// Fields of a duration, highest first: hours down to the unit itself.
struct Fields {
    long long value[5];
    int count;
};

// Expects a total that is not negative; FormatTime keeps the sign apart. 3723004 ms splits into 1,
// 2, 3 and 4. The highest field has no upper bound, so 100 hours stay 100.
Fields Split(long long total, VkFormatTime unit)
{
    Fields f{};
    switch (unit) {
    case vkTimeUs:
        f.count = 5;
        f.value[0] = total / 3600000000LL;
        total %= 3600000000LL;
        f.value[1] = total / 60000000LL;
        total %= 60000000LL;
        f.value[2] = total / 1000000LL;
        total %= 1000000LL;
        f.value[3] = total / 1000;
        f.value[4] = total % 1000;
        break;
    case vkTimeMs:
        f.count = 4;
        f.value[0] = total / 3600000LL;
        total %= 3600000LL;
        f.value[1] = total / 60000;
        total %= 60000;
        f.value[2] = total / 1000;
        f.value[3] = total % 1000;
        break;
    case vkTimeS:
        f.count = 3;
        f.value[0] = total / 3600;
        total %= 3600;
        f.value[1] = total / 60;
        f.value[2] = total % 60;
        break;
    case vkTimeMin:
        f.count = 2;
        f.value[0] = total / 60;
        f.value[1] = total % 60;
        break;
    default:
        f.count = 1;
        f.value[0] = total;
        break;
    }
    return f;
}

// Digits of a field below the highest: minutes and seconds 2, milliseconds and microseconds 3.
int FieldDigits(VkFormatTime unit, int index)
{
    if (unit == vkTimeUs)
        return index <= 2 ? 2 : 3;
    if (unit == vkTimeMs)
        return index <= 2 ? 2 : 3;
    return 2;
}

const char* SkipBlanks(const char* text)
{
    // The cast is needed because isspace is undefined for negative values, which bytes above 127
    // are where char is signed.
    while (*text && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    return text;
}

} // namespace

// Leading blanks are skipped, but the rest must match exactly: "ms " and "MS" both give
// vkTimeNone.
VkFormatTime GetTimeFormatA(const char* unit)
{
    if (!unit)
        return vkTimeNone;
    unit = SkipBlanks(unit);
    for (size_t i = 0; i < sizeof kUnitTexts / sizeof kUnitTexts[0]; ++i)
        if (std::strcmp(unit, kUnitTexts[i]) == 0)
            return kUnitValues[i];
    return vkTimeNone;
}

CString FormatTime(double value, VkFormatTime unit)
{
    // Relies on the enum's order, with vkTimeMs lowest and vkTimeUs highest among the real units.
    // Others give an empty string.
    if (unit < vkTimeMs || unit > vkTimeUs)
        return CString();
    const char* sign = value < 0 ? "-" : "";
    double magnitude = std::fabs(value);
    // Rounding the whole value to the unit first carries into the higher fields, so the last field
    // never reaches its field size and the text reads back.
    double rounded = std::trunc(magnitude + 0.5);
    // The bound stays below the long long maximum of about 9.22e18, past which the cast is
    // undefined. Infinity becomes 9e18 and NaN becomes 0.
    long long total = std::isfinite(rounded) && rounded < 9.0e18
                          ? static_cast<long long>(rounded)
                          : (std::isnan(rounded) ? 0 : 9000000000000000000LL);
    Fields f = Split(total, unit);
    // Drops leading zero fields but keeps the last one, so zero prints as "0". 65000 ms has the
    // fields 0, 1, 5, 0 and prints as "1:05:000".
    int highest = 0;
    while (highest < f.count - 1 && f.value[highest] == 0)
        ++highest;
    std::string text = lw::Format("%s%I64d", sign, f.value[highest]);
    for (int i = highest + 1; i < f.count; ++i) {
        // Microseconds follow a comma, so 1500 us prints as "1,500".
        const char* separator = (unit == vkTimeUs && i == 4) ? "," : ":";
        text += lw::Format("%s%0*I64d", separator, FieldDigits(unit, i), f.value[i]);
    }
    return CString(text.c_str());
}

CString FormatTime(double value, const char* unit)
{
    return FormatTime(value, GetTimeFormatA(unit));
}

// Returns the number of fields read, 0 when the text is null or starts with no number (value is
// then untouched), or -1 with value set to 0 when there was nothing to read, as for blank text in
// microseconds.
int ScanTime(const char* text, VkFormatTime unit, double& value)
{
    if (!text)
        return 0;
    // A leading minus belongs to the whole duration, as FormatTime writes it.
    const char* start = SkipBlanks(text);
    bool negative = *start == '-';
    const char* body = negative ? start + 1 : text;

    long long field[5] = {0, 0, 0, 0, 0};
    int n = 0;
    if (unit == vkTimeUs) {
        // Hours, minutes, seconds and milliseconds by ":", microseconds after ",".
        const char* p = SkipBlanks(body);
        long long read[5];
        bool comma = false;
        // Once the comma is seen no further separator is accepted, so one more number at most is
        // read after it.
        while (n < 5) {
            char* end;
            long long v = std::strtoll(p, &end, 10);
            if (end == p)
                break;
            read[n++] = v;
            p = end;
            if (*p == ',' && !comma) {
                comma = true;
                ++p;
            } else if (*p == ':' && !comma)
                ++p;
            else
                break;
        }
        if (n == 0)
            return *SkipBlanks(body) ? 0 : (value = 0, -1);
        // Aligns to the right, so the last number read is the lowest field: "1,500" fills
        // milliseconds with 1 and microseconds with 500, giving 1500.
        for (int i = 0; i < n; ++i)
            field[5 - n + i] = read[i];
        double us = ((static_cast<double>(field[0]) * 60 + field[1]) * 60 + field[2]) * 1e6 +
                    static_cast<double>(field[3]) * 1000 + static_cast<double>(field[4]);
        value = negative ? -us : us;
        return n;
    }

    int f[4] = {0, 0, 0, 0};
    n = lw::Scan(body, "%d:%d:%d:%d", &f[0], &f[1], &f[2], &f[3]);
    if (n == 0)
        return 0;
    if (n < 0) {
        value = 0;
        return -1;
    }
    // Same right alignment: "1:05" becomes 0, 0, 1, 5, which is 65 in seconds but 1005 in
    // milliseconds.
    if (n < 4) {
        int shifted[4] = {0, 0, 0, 0};
        for (int i = 0; i < n; ++i)
            shifted[4 - n + i] = f[i];
        std::memcpy(f, shifted, sizeof f);
    }
    double result;
    switch (unit) {
    case vkTimeS:
        result = static_cast<double>(f[1]) * 3600 + static_cast<double>(f[2]) * 60 + f[3];
        break;
    case vkTimeMin:
        result = static_cast<double>(f[2]) * 60 + f[3];
        break;
    case vkTimeHr:
        result = f[3];
        break;
    default: // milliseconds, and texts of no time unit
        result = static_cast<double>(f[0]) * 3600000 + static_cast<double>(f[1]) * 60000 +
                 static_cast<double>(f[2]) * 1000 + f[3];
        break;
    }
    value = negative ? -result : result;
    return n;
}

int ScanTime(const char* text, const char* unit, double& value)
{
    return ScanTime(text, GetTimeFormatA(unit), value);
}

// ---- performance counter ----

namespace
{

long long ReadFrequency()
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
}

// The 128-bit product keeps a large count times the rate from overflowing before the division.
// 25000000 counts at 10000000 per second are 25000 units of 1/10000 second.
long long MulDiv64(long long a, long long b, long long c)
{
    if (c == 0)
        return 0;
    return static_cast<long long>(static_cast<__int128>(a) * b / c);
}

} // namespace

// Load order matters: the resolution first, then the start time that needs it.
const long long CPerfTime::llResolution = ReadFrequency();

long long GetCurrentPerfTime(int unitsPerSecond)
{
    long long f = CPerfTime::llResolution;
    long long u = unitsPerSecond;
    // Scaling both by 100 leaves the ratio unchanged when both are multiples of 100: 10000 and
    // 10000000 become 100 and 100000.
    if (u > 100) {
        u /= 100;
        f /= 100;
    }
    return MulDiv64(CPerfTime::GetCurrentPerfTime(), u, f);
}

// Wall time minus counter at load, both in 1/10000 second. std::time counts whole seconds, so the
// offset is no finer than that, and later changes of the system clock do not reach it.
const long long CLongTime::g_llStartTime = static_cast<long long>(
    static_cast<double>(std::time(nullptr)) * 10000.0 - static_cast<double>(GetCurrentPerfTime(10000)));

long long CPerfTime::Convert(long long unitsPerSecond) const
{
    return MulDiv64(m_count, unitsPerSecond, llResolution);
}

long long CPerfTime::GetCurrentPerfTime()
{
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

long long CPerfTime::GetPerfResolution()
{
    return ReadFrequency();
}

// ---- absolute times ----

namespace
{

constexpr double kOleDate1970 = 25569.0;
// 86400 seconds times 10000 units.
constexpr double kUnitsPerDay = 864000000.0;

// Seconds east of UTC in force at that moment, daylight saving included only while in force.
long LocalOffsetAt(time_t utc)
{
    struct tm local;
    if (!localtime_r(&utc, &local))
        return 0;
    return local.tm_gmtoff;
}

} // namespace

CLongTime& CLongTime::operator=(double oleDate)
{
    double localSeconds = (oleDate - kOleDate1970) * 86400.0;
    time_t guess = static_cast<time_t>(std::floor(localSeconds));
    // The offset lookup needs UTC but only local time is known. The first lookup treats local
    // seconds as UTC; subtracting its offset gives a moment close enough to look up again, which
    // matters near a daylight saving switch. At one hour east, 25570.0 becomes 864000000 -
    // 36000000 = 828000000.
    long offset = LocalOffsetAt(guess - LocalOffsetAt(guess));
    double utcDays = oleDate - kOleDate1970 - offset / 86400.0;
    m_count = static_cast<long long>(std::trunc(utcDays * kUnitsPerDay + 0.5));
    return *this;
}

CLongTime::operator double() const
{
    // Dividing by 10000 gives the whole seconds that the offset lookup takes; the fraction
    // survives in the day value below.
    time_t seconds = static_cast<time_t>(m_count / 10000);
    return static_cast<double>(m_count) * (1.0 / kUnitsPerDay) + kOleDate1970 +
           LocalOffsetAt(seconds) / 86400.0;
}

CString CLongTime::Format(const char* format) const
{
    // CTime holds whole seconds, so the fraction is dropped.
    return CTime(static_cast<time_t>(m_count / 10000)).Format(format);
}

CString CLongTime::FormatGmt(const char* format) const
{
    return CTime(static_cast<time_t>(m_count / 10000)).FormatGmt(format);
}

// Gives absolute time in 1/10000 second, not milliseconds since system start as the Windows
// function of this name does.
CLongTime CLongTime::GetTickCount()
{
    return CLongTime(::GetCurrentPerfTime(10000) + g_llStartTime);
}
