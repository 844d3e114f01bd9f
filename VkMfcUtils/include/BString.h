#pragma once
// CBString: a shared, reference-counted COM string (UTF-16) in which macro statements are built,
// with printf-style formatting that also takes another CBString ("%ms").

#include "VkExport.h"
#include "com/bstr.h"
#include "win32/format.h"

#include <cstdarg>

class VKMFCUTILS_API CBString
{
  public:
    CBString() = default;
    CBString(const CBString& other);
    CBString(CBString&& other) noexcept;
    ~CBString();
    // Narrow (UTF-8) text, converted. Out of memory throws _com_error(E_OUTOFMEMORY).
    CBString(const char* text);
    // Starts empty and formats.
    template <class... A> explicit CBString(const char16_t* format, const A&... args)
    {
        Format(format, args...);
    }

    CBString& operator=(const CBString& other);
    CBString& operator=(CBString&& other) noexcept;
    CBString& operator=(const char* text);

    // Wide printf conventions: %s/%ls wide, %S/%hs narrow, %ms a CBString.
    template <class... A> void Format(const char16_t* format, const A&... args)
    {
        const lw::FormatArg list[sizeof...(A) + 1] = {lw::FormatArg(args)...};
        FormatArgs(format, list, sizeof...(A));
    }
    // As Format; a %ms argument travels as its BSTR.
    void FormatV(const char16_t* format, va_list args);
    void FormatArgs(const char16_t* format, const lw::FormatArg* args, size_t count);

    // Replaces every occurrence of the placeholder; returns how many were replaced.
    int Replace(const char16_t* placeholder, const char16_t* text);

    // The text for reading, null for the empty string.
    operator BSTR() const;
    // The text as UTF-8, kept until the content changes; "" for the empty string.
    const char* GetNarrow() const;
    UINT Length() const;
    bool IsEmpty() const { return Length() == 0; }
    // Empties the string and returns the place an [out] BSTR is written to.
    BSTR* GetAddress();
    // A private copy of the text for writing (null for the empty string).
    BSTR GetWritable();
    // Hands out a new BSTR the caller frees.
    BSTR Copy() const;

  private:
    struct Data;
    void Set(BSTR owned);
    void MakeUnique();

    Data* m_data = nullptr;
};
