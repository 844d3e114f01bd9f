#pragma once
// The system's string class and its array, with formatting that knows "I64" sizes and fixed-point
// floats of any magnitude, and two in-place character functions.

#include "VkExport.h"
#include "mfc/CArray.h"
#include "mfc/CString.h"
#include "win32/format.h"

#include <cstdarg>

// The framework string with its own formatting; same layout, so the two convert freely.
class VKMFCUTILS_API CVkString : public CString
{
  public:
    CVkString() = default;
    CVkString(const CString& s) : CString(s) {}
    CVkString(const CVkString& s) = default;
    CVkString(char ch, int repeat = 1) : CString(ch, repeat) {}
    CVkString(const char* text) : CString(text) {}
    CVkString(const char16_t* text) : CString(text) {}
    CVkString(const char* text, int length) : CString(text, length) {}
    CVkString(const char16_t* text, int length) : CString(text, length) {}
    CVkString(const unsigned char* text) { *this = reinterpret_cast<const char*>(text); }

    CVkString& operator=(const CVkString& s) = default;
    CVkString& operator=(const CString& s)
    {
        CString::operator=(s);
        return *this;
    }
    CVkString& operator=(char ch)
    {
        CString::operator=(ch);
        return *this;
    }
    CVkString& operator=(const char* text)
    {
        CString::operator=(text);
        return *this;
    }
    CVkString& operator=(const char16_t* text)
    {
        CString::operator=(text);
        return *this;
    }

    CVkString Mid(int first, int count) const { return CString::Mid(first, count); }
    CVkString Mid(int first) const { return CString::Mid(first); }
    CVkString Left(int count) const { return CString::Left(count); }
    CVkString Right(int count) const { return CString::Right(count); }
    CVkString SpanIncluding(const char* set) const { return CString::SpanIncluding(set); }
    CVkString SpanExcluding(const char* set) const { return CString::SpanExcluding(set); }

    // Replaces the contents by the formatted text; the buffer is sized once from the format.
    void FormatV(const char* format, va_list args);

    template <class... A> void Format(const char* format, const A&... args)
    {
        const lw::FormatArg list[sizeof...(A) + 1] = {lw::FormatArg(args)...};
        FormatArgs(format, list, sizeof...(A));
    }
    // The format comes from the current resource module's string table (empty when missing).
    template <class... A> void Format(UINT formatId, const A&... args)
    {
        CString format;
        format.LoadString(formatId);
        Format(static_cast<const char*>(format), args...);
    }

    void FormatArgs(const char* format, const lw::FormatArg* args, size_t count);
};

// An upper bound of the length FormatV writes for the format and arguments.
VKMFCUTILS_API int VkMeasureFormatV(const char* format, va_list args);

// CArray of CVkString elements.
class VKMFCUTILS_API CVkStringArray : public CArray<CVkString, CVkString&>
{
  public:
    CVkStringArray() = default;
    // Appends a copy of the text; returns its index.
    INT_PTR Add(const char* text);
    // The index must lie inside the array.
    void SetAt(INT_PTR index, const char* text);
    using CArray<CVkString, CVkString&>::Add;
    using CArray<CVkString, CVkString&>::SetAt;
};

// A new framework string formatted like CVkString::Format.
template <class... A> CString FormatCString(const char* format, const A&... args)
{
    CVkString s;
    s.Format(format, args...);
    return s;
}
VKMFCUTILS_API CString FormatCStringV(const char* format, va_list args);

// Removes every character of the set from the text, in place.
VKMFCUTILS_API void strrmv(char* text, const char* set);
VKMFCUTILS_API void strrmv(CString& text, const char* set);
// Replaces each character found at position k of from by the character at position k of to.
VKMFCUTILS_API void strrpl(char* text, const char* from, const char* to);
