// Reading the spots' text lines.

#include "SpotText.h"

#include "win32/debug.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace lw::spots
{

// The cursor moves only when strtoll consumed digits. strtoll saturates at the long long limits,
// so even a number of thirty digits still fails the int range test.
bool CFieldReader::Int(int& value)
{
    char* end = nullptr;
    const long long read = std::strtoll(m_p, &end, 10);
    if (end == m_p)
        return false;
    m_p = end;
    // "3000000000" is consumed and answered with true while value keeps its old content, so
    // callers must check OutOfBounds() before using it.
    if (read < INT_MIN || read > INT_MAX) {
        m_bOut = true;
        return true;
    }
    value = static_cast<int>(read);
    return true;
}

bool CFieldReader::Double(double& value)
{
    const char* p = m_p;
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    // Decimal forms only: no hexadecimal, infinities or NaN from a text line.
    if (!(std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '+' || *p == '.'))
        return false;
    char* end = nullptr;
    const double read = std::strtod(p, &end);
    if (end == p)
        return false;
    m_p = end;
    value = read;
    return true;
}

bool CFieldReader::Name(CString& name)
{
    if (!*m_p)
        return false;
    const char* begin = m_p + 1;
    const char* tab = std::strchr(begin, '\t');
    const size_t length = tab ? static_cast<size_t>(tab - begin) : std::strlen(begin);
    // The cut applies to the stored name only: of 300 characters 255 are kept, but the cursor
    // passes all 300 and stops on the tab, which then serves as the separator for SeparatedInt.
    name = CString(begin, static_cast<int>(std::min<size_t>(length, kMaxNameLength)));
    m_p = begin + length;
    return true;
}

bool CFieldReader::SeparatedInt(int& value)
{
    if (!*m_p)
        return false;
    const char* at = m_p;
    ++m_p;
    if (Int(value))
        return true;
    // The separator is given back too, so a failed read leaves Rest() as it was.
    m_p = at;
    return false;
}

bool TailInBounds(int bleach, int bleachMode, int borderWidth)
{
    return bleach >= 0 && bleach <= 1 && bleachMode >= 0 && bleachMode <= 1 && borderWidth >= 0 &&
           borderWidth <= kMaxBorderWidth;
}

void ReportSkippedLine(const char* type, const char* why)
{
    const std::string message =
        std::string("Spot line of type \"") + (type ? type : "") + "\" skipped: " + (why ? why : "") + "\n";
    ::OutputDebugStringA(message.c_str());
}

} // namespace lw::spots
