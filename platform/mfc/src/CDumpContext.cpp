/*
 * Turns values into text and sends it to a CFile, or to the debug output when there is none. The
 * insertion operators and hex helpers format first and end in OutputString, the one place that
 * picks the destination. An object is dumped by handing this context to its Dump, which can insert
 * its own members in turn. No separators are added between inserted values.
 */
#include "mfc/CDumpContext.h"

#include "mfc/CFile.h"
#include "mfc/CObject.h"
#include "mfc/CString.h"
#include "mfc/debug.h"

#include <charconv>
#include <cstring>
#include <string>

namespace
{

// to_chars ignores the locale and gives floating-point values the shortest text that reads back
// exactly; 64 characters are enough for the types used here.
template <class T> std::string Number(T value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Fills from the right, so short values are padded with zeros and digits that do not fit are
// dropped: 0x1F with 4 digits gives 001F.
std::string Hex(uint64_t value, int digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        s[static_cast<size_t>(i)] = kDigits[value & 0xF];
    return s;
}

} // namespace

CDumpContext afxDump;

CDumpContext::CDumpContext(CFile* pFile) : m_pFile(pFile)
{
}

void CDumpContext::OutputString(LPCSTR lpsz)
{
    if (!lpsz)
        return;
    if (m_pFile)
        m_pFile->Write(lpsz, static_cast<UINT>(std::strlen(lpsz)));
    else
        lw::DebugOutput(lpsz);
}

CDumpContext& CDumpContext::operator<<(LPCSTR lpsz)
{
    // Null shows as text here, while OutputString itself prints nothing for it.
    OutputString(lpsz ? lpsz : "(NULL)");
    return *this;
}

CDumpContext& CDumpContext::operator<<(LPCWSTR lpsz)
{
    CString s(lpsz ? lpsz : u"(NULL)");
    OutputString(s);
    return *this;
}

CDumpContext& CDumpContext::operator<<(const CString& str)
{
    OutputString(str);
    return *this;
}

CDumpContext& CDumpContext::operator<<(const void* lp)
{
    // Two digits per byte: an 8-byte pointer 0x1F prints as $000000000000001F.
    OutputString(("$" + Hex(reinterpret_cast<uintptr_t>(lp), static_cast<int>(sizeof(void*) * 2))).c_str());
    return *this;
}

CDumpContext& CDumpContext::operator<<(const CObject* pOb)
{
    if (!pOb)
        OutputString("NULL");
    else
        pOb->Dump(*this);
    return *this;
}

CDumpContext& CDumpContext::operator<<(const CObject& ob)
{
    return *this << &ob;
}

CDumpContext& CDumpContext::operator<<(char ch)
{
    const char text[2] = {ch, '\0'};
    OutputString(text);
    return *this;
}

CDumpContext& CDumpContext::operator<<(BYTE by)
{
    // Prints the number, so 65 gives 65, where the char operator gives A.
    OutputString(Number(static_cast<unsigned>(by)).c_str());
    return *this;
}

CDumpContext& CDumpContext::operator<<(WORD w)
{
    OutputString(Number(static_cast<unsigned>(w)).c_str());
    return *this;
}

CDumpContext& CDumpContext::operator<<(short n)
{
    OutputString(Number(static_cast<int>(n)).c_str());
    return *this;
}

CDumpContext& CDumpContext::operator<<(int n)
{
    OutputString(Number(n).c_str());
    return *this;
}

CDumpContext& CDumpContext::operator<<(UINT u)
{
    OutputString(Number(u).c_str());
    return *this;
}

CDumpContext& CDumpContext::operator<<(LONGLONG n)
{
    OutputString(Number(n).c_str());
    return *this;
}

CDumpContext& CDumpContext::operator<<(ULONGLONG n)
{
    OutputString(Number(n).c_str());
    return *this;
}

CDumpContext& CDumpContext::operator<<(float f)
{
    // Formatted as float: 0.1f prints 0.1, not the longer digits it would have as a double.
    OutputString(Number(f).c_str());
    return *this;
}

CDumpContext& CDumpContext::operator<<(double d)
{
    OutputString(Number(d).c_str());
    return *this;
}

CDumpContext& CDumpContext::DumpAsHex(DWORD dw)
{
    OutputString(("0x" + Hex(dw, 8)).c_str());
    return *this;
}

void CDumpContext::HexDump(LPCSTR lpszLine, const BYTE* pby, int nBytes, int nWidth)
{
    if (!pby || nBytes <= 0)
        return;
    if (nWidth <= 0)
        nWidth = 16;
    std::string line;
    // Twenty bytes at width 16 make two lines, of 16 and 4 bytes, each starting with lpszLine.
    for (int i = 0; i < nBytes; i += nWidth) {
        line = lpszLine ? lpszLine : "";
        for (int j = i; j < nBytes && j < i + nWidth; ++j)
            line += " " + Hex(pby[j], 2);
        line += "\n";
        OutputString(line.c_str());
    }
}

void CDumpContext::Flush()
{
    if (m_pFile)
        m_pFile->Flush();
}
