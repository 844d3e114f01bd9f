/*
 * Converts GUIDs to and from their text form, with braces optional when reading and always present
 * when writing.
 */
#include "com/guid.h"
#include "win32/format.h"

#include <cstdio>
#include <cstring>

namespace lw
{

namespace
{

// Reads count hex digits into value; false on any other character.
bool ReadHex(const char*& p, int count, uint64_t& value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        int v = lw::HexDigitValue(*p);
        if (v < 0)
            return false;
        // Each digit shifts the earlier ones up by four bits, so "1F" gives 1 and then 31.
        value = (value << 4) | static_cast<uint64_t>(v);
        ++p;
    }
    return true;
}

} // namespace

// Accepts the complete text only, and changes out only on success.
bool ParseGuid(const char* text, GUID& out)
{
    if (!text)
        return false;
    const char* p = text;
    bool braced = *p == '{';
    if (braced)
        ++p;
    uint64_t v;
    GUID g{};
    if (!ReadHex(p, 8, v) || *p++ != '-')
        return false;
    g.Data1 = static_cast<DWORD>(v);
    if (!ReadHex(p, 4, v) || *p++ != '-')
        return false;
    g.Data2 = static_cast<WORD>(v);
    if (!ReadHex(p, 4, v) || *p++ != '-')
        return false;
    g.Data3 = static_cast<WORD>(v);
    for (int i = 0; i < 8; ++i) {
        // The dash after the second byte separates the fourth group of digits from the last.
        if (i == 2 && *p++ != '-')
            return false;
        if (!ReadHex(p, 2, v))
            return false;
        g.Data4[i] = static_cast<BYTE>(v);
    }
    if (braced && *p++ != '}')
        return false;
    // Trailing characters are refused, including a closing brace without an opening one.
    if (*p != '\0')
        return false;
    out = g;
    return true;
}

std::string GuidToString(REFGUID g)
{
    // The text takes 38 characters and a terminator, 39 bytes in all.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                  g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return text;
}

} // namespace lw
