/*
 * Turns time_t values into calendar fields and text, and calendar fields back into time_t. The
 * field getters each break m_time down to local time anew. Formatting a time passes through
 * FormatTm, which rewrites a Windows-style format for strftime and runs it in a fixed "C" locale,
 * while a time span is printed by a small loop of its own. The variants that take a resource
 * number load the format string first and then do the same.
 */
#include "mfc/CTime.h"

#include "mfc/CException.h"

#include <clocale>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

namespace
{

locale_t CLocale()
{
    // Made once on first use and kept for the life of the process. Month and day names stay the
    // same whatever locale the program sets.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// The Windows run-time library's conversions rewritten for glibc's strftime in the "C" locale.
std::string TranslateFormat(const char* format)
{
    std::string out;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        // A single percent sign at the end is printed as itself.
        if (!p[1]) {
            out += "%%";
            break;
        }
        ++p;
        bool alternate = false;
        // '#' is the Windows flag for the alternate form. At the very end of the format it is no
        // flag, and "%#" comes out as text.
        if (*p == '#' && p[1]) {
            alternate = true;
            ++p;
        }
        switch (*p) {
        case 'c':
            out += alternate ? "%A, %B %d, %Y %H:%M:%S" : "%m/%d/%y %H:%M:%S";
            break;
        case 'x':
            out += alternate ? "%A, %B %d, %Y" : "%m/%d/%y";
            break;
        case 'X':
            out += "%H:%M:%S";
            break;
        case 'd':
        case 'H':
        case 'I':
        case 'j':
        case 'm':
        case 'M':
        case 'S':
        case 'U':
        case 'w':
        case 'W':
        case 'y':
        case 'Y':
            // The glibc flag '-' drops leading zeros, so on the fifth day "%#d" becomes "%-d" and
            // prints 5 instead of 05.
            out += alternate ? "%-" : "%";
            out += *p;
            break;
        case 'a':
        case 'A':
        case 'b':
        case 'B':
        case 'p':
        case 'z':
        case 'Z':
        case '%':
            out += '%';
            out += *p;
            break;
        default:
            // Not a conversion of the Windows library: keep the characters as text.
            out += "%%";
            out += *p;
            break;
        }
    }
    return out;
}

CString FormatTm(const struct tm* ptm, LPCTSTR pFormat)
{
    // ptm is null when the time could not be broken down; the result is then an empty string.
    if (!ptm || !pFormat || !*pFormat)
        return CString();
    // A trailing character keeps a legitimately empty result apart from "too small".
    std::string format = TranslateFormat(pFormat) + "|";
    std::vector<char> buffer(256);
    // The buffer grows from 256 by a factor of 4. A short format has a limit just over 65536, so
    // 262144 is the last size tried before giving up.
    const size_t limit = 64 * 1024 + format.size() * 256;
    for (;;) {
        size_t n = strftime_l(buffer.data(), buffer.size(), format.c_str(), ptm, CLocale());
        // One less than n leaves out the added "|".
        if (n > 0)
            return CString(buffer.data(), static_cast<int>(n - 1));
        if (buffer.size() >= limit)
            return CString();
        buffer.resize(buffer.size() * 4);
    }
}

CString LoadFormat(UINT nFormatID)
{
    CString format;
    // If the load fails the format is empty, and so is the text made from it.
    format.LoadString(nFormatID);
    return format;
}

} // namespace

// --- CTimeSpan -------------------------------------------------------------------------------------

CString CTimeSpan::Format(LPCTSTR pFormat) const
{
    CString out;
    if (!pFormat)
        return out;
    // Pads single digits, so 7 prints as 07 and 12 as 12. Negative values are printed without
    // padding.
    auto two = [&out](LONG v) {
        if (v >= 0 && v < 10)
            out += '0';
        out += std::to_string(v).c_str();
    };
    for (const char* p = pFormat; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        switch (*++p) {
        case '%':
            out += '%';
            break;
        case 'D':
            out += std::to_string(GetDays()).c_str();
            break;
        case 'H':
            two(GetHours());
            break;
        case 'M':
            two(GetMinutes());
            break;
        case 'S':
            two(GetSeconds());
            break;
        // p already stands on the terminator here; going on would let the loop step past the end
        // of the format.
        case '\0':
            return out;
        default:
            break; // unknown conversions print nothing
        }
    }
    return out;
}

CString CTimeSpan::Format(UINT nFormatID) const
{
    // The cast selects the text overload. The temporary string lives until the call has returned,
    // so the pointer stays valid.
    return Format(static_cast<LPCTSTR>(LoadFormat(nFormatID)));
}

// --- CTime -----------------------------------------------------------------------------------------

CTime CTime::GetCurrentTime()
{
    return CTime(std::time(nullptr));
}

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST)
{
    struct tm atm = {};
    atm.tm_sec = nSec;
    atm.tm_min = nMin;
    atm.tm_hour = nHour;
    atm.tm_mday = nDay;
    // struct tm counts months from 0 and years from 1900, so March 2024 is stored as 2 and 124.
    atm.tm_mon = nMonth - 1;
    atm.tm_year = nYear - 1900;
    atm.tm_isdst = nDST;
    // The fields are taken as local time, and mktime carries values out of range over, such as 31
    // April to 1 May. A negative nDST lets it work out daylight saving time; -1 is its failure
    // result.
    m_time = std::mktime(&atm);
    if (m_time == static_cast<time_t>(-1))
        AfxThrowInvalidArgException();
}

// Unpacks the DOS bit fields; seconds are stored halved. Date 0x5865 gives year 44 + 1980, month 3
// and day 5, and time 0x6C0F gives 13:32 and 15 * 2 = 30 seconds.
CTime::CTime(WORD wDosDate, WORD wDosTime, int nDST)
    : CTime((wDosDate >> 9) + 1980, (wDosDate >> 5) & 0xF, wDosDate & 0x1F, wDosTime >> 11,
            (wDosTime >> 5) & 0x3F, (wDosTime & 0x1F) * 2, nDST)
{
}

struct tm* CTime::GetGmtTm(struct tm* ptm) const
{
    // Used when the caller passes null. The next such call on the same thread overwrites it, so
    // the result should be read or copied before then.
    static thread_local struct tm t_tm;
    return gmtime_r(&m_time, ptm ? ptm : &t_tm);
}

struct tm* CTime::GetLocalTm(struct tm* ptm) const
{
    static thread_local struct tm t_tm;
    return localtime_r(&m_time, ptm ? ptm : &t_tm);
}

namespace
{
template <class F> int LocalPart(time_t t, F part)
{
    struct tm atm;
    // Returns 0 when the time cannot be broken down, which no valid month or day equals.
    return localtime_r(&t, &atm) ? part(atm) : 0;
}
} // namespace

int CTime::GetYear() const
{
    return LocalPart(m_time, [](const tm& t) { return t.tm_year + 1900; });
}
int CTime::GetMonth() const
{
    return LocalPart(m_time, [](const tm& t) { return t.tm_mon + 1; });
}
int CTime::GetDay() const
{
    return LocalPart(m_time, [](const tm& t) { return t.tm_mday; });
}
int CTime::GetHour() const
{
    return LocalPart(m_time, [](const tm& t) { return t.tm_hour; });
}
int CTime::GetMinute() const
{
    return LocalPart(m_time, [](const tm& t) { return t.tm_min; });
}
int CTime::GetSecond() const
{
    return LocalPart(m_time, [](const tm& t) { return t.tm_sec; });
}
int CTime::GetDayOfWeek() const
{
    // tm_wday counts from Sunday as 0, so Sunday is 1 and Saturday 7.
    return LocalPart(m_time, [](const tm& t) { return t.tm_wday + 1; });
}

CString CTime::Format(LPCTSTR pFormat) const
{
    struct tm atm;
    // localtime_r returns null on failure, which FormatTm turns into an empty string.
    return FormatTm(localtime_r(&m_time, &atm), pFormat);
}

CString CTime::FormatGmt(LPCTSTR pFormat) const
{
    struct tm atm;
    return FormatTm(gmtime_r(&m_time, &atm), pFormat);
}

CString CTime::Format(UINT nFormatID) const
{
    return Format(static_cast<LPCTSTR>(LoadFormat(nFormatID)));
}

CString CTime::FormatGmt(UINT nFormatID) const
{
    return FormatGmt(static_cast<LPCTSTR>(LoadFormat(nFormatID)));
}
