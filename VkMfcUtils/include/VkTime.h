#pragma once
// Durations as clock-style texts, absolute times with 100-microsecond resolution, and intervals of
// the performance counter.

#include "VkExport.h"
#include "mfc/CString.h"
#include "mfc/CTime.h"
#include "win32/types.h"

// The unit of a duration value.
enum VkFormatTime {
    vkTimeNone = 0,
    vkTimeMs = 1,
    vkTimeS = 2,
    vkTimeMin = 3,
    vkTimeHr = 4,
    vkTimeUs = 5,
};

// "1:02:03:500" and the like; empty for vkTimeNone.
VKMFCUTILS_API CString FormatTime(double value, VkFormatTime unit);
// The unit text ("us", "ms", "s", "min", "hr", leading white space skipped) selects the unit.
VKMFCUTILS_API CString FormatTime(double value, const char* unit);
VKMFCUTILS_API VkFormatTime GetTimeFormatA(const char* unit);
// Reads a duration text back; returns the number of fields read (0: value untouched;
// -1: nothing before the end, value 0).
VKMFCUTILS_API int ScanTime(const char* text, VkFormatTime unit, double& value);
VKMFCUTILS_API int ScanTime(const char* text, const char* unit, double& value);

// The performance counter in the given units per second.
VKMFCUTILS_API long long GetCurrentPerfTime(int unitsPerSecond);

// A reading or difference of the performance counter, in counter ticks.
class VKMFCUTILS_API CPerfTime
{
  public:
    CPerfTime() = default;
    CPerfTime(long long count) : m_count(count) {}
    CPerfTime& operator=(long long count)
    {
        m_count = count;
        return *this;
    }
    CPerfTime& operator=(const CPerfTime& other) = default;
    CPerfTime(const CPerfTime& other) = default;

    // Both change this object and return it.
    CPerfTime& operator+(long long count)
    {
        m_count += count;
        return *this;
    }
    CPerfTime& operator+(const CPerfTime& other) { return *this + other.m_count; }
    CPerfTime& operator-(long long count)
    {
        m_count -= count;
        return *this;
    }
    CPerfTime& operator-(const CPerfTime& other) { return *this - other.m_count; }

    operator long long() const { return m_count; }

    // count * units / resolution, truncated.
    long long Convert(long long unitsPerSecond) const;

    static long long GetCurrentPerfTime();
    static long long GetPerfResolution();

    // Ticks per second of the counter, read once when the library loads.
    static const long long llResolution;

  private:
    long long m_count = 0;
};

// An absolute time: 100-microsecond units since 1970-01-01 00:00 UTC.
class VKMFCUTILS_API CLongTime
{
  public:
    CLongTime() = default;
    CLongTime(LONG seconds) : m_count(static_cast<long long>(seconds) * 10000) {}
    CLongTime(const CTime& time) : m_count(static_cast<long long>(time.GetTime()) * 10000) {}
    // An OLE date in local time.
    CLongTime(double oleDate) { *this = oleDate; }
    CLongTime(long long count) : m_count(count) {}
    CLongTime(const CLongTime& other) = default;

    CLongTime& operator=(LONG seconds)
    {
        m_count = static_cast<long long>(seconds) * 10000;
        return *this;
    }
    CLongTime& operator=(const CTime& time)
    {
        m_count = static_cast<long long>(time.GetTime()) * 10000;
        return *this;
    }
    CLongTime& operator=(double oleDate);
    CLongTime& operator=(long long count)
    {
        m_count = count;
        return *this;
    }
    CLongTime& operator=(const CLongTime& other) = default;

    // Seconds since 1970.
    operator LONG() const { return static_cast<LONG>(m_count / 10000); }
    operator CTime() const { return CTime(static_cast<time_t>(m_count / 10000)); }
    // OLE date in local time.
    operator double() const;
    operator long long() const { return m_count; }

    // strftime codes; local time and UTC.
    CString Format(const char* format) const;
    CString FormatGmt(const char* format) const;

    // The current time, steady between calls because it follows the performance counter.
    static CLongTime GetTickCount();
    static CLongTime GetCurrentLongTime() { return GetTickCount(); }

    // Wall-clock time minus the performance counter, both in 100-microsecond units.
    static const long long g_llStartTime;

  private:
    long long m_count = 0;
};
