#pragma once
// CString: the framework's string of the multi-byte build (UTF-8 bytes). One pointer to the
// characters, with a reference-counted CStringData header before them; copies share the characters
// until one of them changes (copy-on-write). Comparisons are byte-wise.
// THREAD-SAFETY: reference counts are atomic, so copies of one string may be used and dropped on
// different threads; a single CString object must not be changed by two threads at once.

#include "mfc/export.h"
#include "win32/format.h"
#include "win32/types.h"

#include <atomic>
#include <cstdarg>
#include <string>

struct CStringData {
    std::atomic<long> nRefs; // < 0: locked or the shared empty string, never shared
    int nDataLength;         // characters, without the terminator
    int nAllocLength;        // room for characters, without the terminator
    char* data() { return reinterpret_cast<char*>(this + 1); }
};

class QZMFC_API CString
{
  public:
    CString();
    CString(const CString& stringSrc);
    CString(CString&& stringSrc) noexcept;
    CString(TCHAR ch, int nRepeat = 1);
    // A pointer below 0x10000 is a string-table id (MAKEINTRESOURCE), loaded with LoadString.
    CString(LPCSTR lpsz);
    CString(LPCWSTR lpsz);
    CString(LPCSTR lpch, int nLength);
    CString(LPCWSTR lpch, int nLength);
    CString(const unsigned char* psz);
    ~CString();

    const CString& operator=(const CString& stringSrc);
    const CString& operator=(CString&& stringSrc);
    const CString& operator=(TCHAR ch);
    const CString& operator=(LPCSTR lpsz);
    const CString& operator=(LPCWSTR lpsz);
    const CString& operator=(const unsigned char* psz);

    const CString& operator+=(const CString& string);
    const CString& operator+=(TCHAR ch);
    const CString& operator+=(LPCTSTR lpsz);

    int GetLength() const { return GetData()->nDataLength; }
    BOOL IsEmpty() const { return GetData()->nDataLength == 0; }
    void Empty();

    // Out-of-range indexes throw CInvalidArgException.
    TCHAR GetAt(int nIndex) const;
    TCHAR operator[](int nIndex) const { return GetAt(nIndex); }
    void SetAt(int nIndex, TCHAR ch);
    operator LPCTSTR() const { return m_pchData; }

    int Compare(LPCTSTR lpsz) const;
    // ASCII letters compare without case; other bytes as they are.
    int CompareNoCase(LPCTSTR lpsz) const;
    int Collate(LPCTSTR lpsz) const;
    int CollateNoCase(LPCTSTR lpsz) const;

    // Out-of-range positions and counts are clamped to the string.
    CString Mid(int nFirst, int nCount) const;
    CString Mid(int nFirst) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;
    // The leading characters that are (not) in the set.
    CString SpanIncluding(LPCTSTR lpszCharSet) const;
    CString SpanExcluding(LPCTSTR lpszCharSet) const;

    // ASCII letters only, so UTF-8 sequences stay intact.
    void MakeUpper();
    void MakeLower();
    // Reverses the characters; a UTF-8 sequence stays in its order.
    void MakeReverse();

    // Return the number of replacements or removals.
    int Replace(TCHAR chOld, TCHAR chNew);
    int Replace(LPCTSTR lpszOld, LPCTSTR lpszNew);
    int Remove(TCHAR chRemove);
    // Return the new length.
    int Insert(int nIndex, TCHAR ch);
    int Insert(int nIndex, LPCTSTR pstr);
    int Delete(int nIndex, int nCount = 1);

    // Without an argument: white space (" \t\n\v\f\r").
    void TrimRight();
    void TrimRight(TCHAR chTarget);
    void TrimRight(LPCTSTR lpszTargets);
    void TrimLeft();
    void TrimLeft(TCHAR chTarget);
    void TrimLeft(LPCTSTR lpszTargets);

    // Positions of the first match, or -1.
    int Find(TCHAR ch) const;
    int Find(LPCTSTR lpszSub) const;
    int Find(TCHAR ch, int nStart) const;
    int Find(LPCTSTR lpszSub, int nStart) const;
    int ReverseFind(TCHAR ch) const;
    int FindOneOf(LPCTSTR lpszCharSet) const;

    // printf-style formatting with the Windows run-time conventions; any argument, CString included,
    // passes directly.
    template <class... A> void Format(LPCTSTR lpszFormat, const A&... args);
    // The format is a string-table entry (empty result when it cannot be loaded).
    template <class... A> void Format(UINT nFormatID, const A&... args);
    void FormatV(LPCTSTR lpszFormat, va_list argList);

    // Loads a string-table entry through the loader set with lw::SetStringLoader. Without a loader
    // (reported as the missing hook "StringLoader"), or when the id is unknown, returns FALSE and
    // leaves the string empty.
    BOOL LoadString(UINT nID);

    // Room for at least nMinBufLength characters and the terminator, owned by this string alone.
    LPTSTR GetBuffer(int nMinBufLength);
    // Ends direct changes: the length is nNewLength, or up to the first zero when -1.
    void ReleaseBuffer(int nNewLength = -1);
    LPTSTR GetBufferSetLength(int nNewLength);
    void FreeExtra();
    // A locked string is never shared, so its buffer stays valid until UnlockBuffer.
    LPTSTR LockBuffer();
    void UnlockBuffer();

  protected:
    LPTSTR m_pchData;

    CStringData* GetData() const { return reinterpret_cast<CStringData*>(m_pchData) - 1; }
    void Init();
    void AllocBuffer(int nLen);
    void AllocCopy(CString& dest, int nCopyLen, int nCopyIndex, int nExtraLen) const;
    void ConcatCopy(int nSrc1Len, LPCTSTR lpszSrc1Data, int nSrc2Len, LPCTSTR lpszSrc2Data);
    void AssignCopy(int nSrcLen, LPCTSTR lpszSrcData);
    void AssignText(const std::string& text);
    void ConcatInPlace(int nSrcLen, LPCTSTR lpszSrcData);
    void CopyBeforeWrite();
    void AllocBeforeWrite(int nLen);
    void Release();
    static void Release(CStringData* pData);
    static int SafeStrlen(LPCTSTR lpsz);
};

QZMFC_API CString operator+(const CString& string1, const CString& string2);
QZMFC_API CString operator+(const CString& string, TCHAR ch);
QZMFC_API CString operator+(TCHAR ch, const CString& string);
QZMFC_API CString operator+(const CString& string, LPCTSTR lpsz);
QZMFC_API CString operator+(LPCTSTR lpsz, const CString& string);

inline bool operator==(const CString& s1, const CString& s2)
{
    return s1.Compare(s2) == 0;
}
inline bool operator==(const CString& s1, LPCTSTR s2)
{
    return s1.Compare(s2) == 0;
}
inline bool operator==(LPCTSTR s1, const CString& s2)
{
    return s2.Compare(s1) == 0;
}
inline bool operator!=(const CString& s1, const CString& s2)
{
    return s1.Compare(s2) != 0;
}
inline bool operator!=(const CString& s1, LPCTSTR s2)
{
    return s1.Compare(s2) != 0;
}
inline bool operator!=(LPCTSTR s1, const CString& s2)
{
    return s2.Compare(s1) != 0;
}
inline bool operator<(const CString& s1, const CString& s2)
{
    return s1.Compare(s2) < 0;
}
inline bool operator<(const CString& s1, LPCTSTR s2)
{
    return s1.Compare(s2) < 0;
}
inline bool operator<(LPCTSTR s1, const CString& s2)
{
    return s2.Compare(s1) > 0;
}
inline bool operator>(const CString& s1, const CString& s2)
{
    return s1.Compare(s2) > 0;
}
inline bool operator>(const CString& s1, LPCTSTR s2)
{
    return s1.Compare(s2) > 0;
}
inline bool operator>(LPCTSTR s1, const CString& s2)
{
    return s2.Compare(s1) < 0;
}
inline bool operator<=(const CString& s1, const CString& s2)
{
    return s1.Compare(s2) <= 0;
}
inline bool operator<=(const CString& s1, LPCTSTR s2)
{
    return s1.Compare(s2) <= 0;
}
inline bool operator<=(LPCTSTR s1, const CString& s2)
{
    return s2.Compare(s1) >= 0;
}
inline bool operator>=(const CString& s1, const CString& s2)
{
    return s1.Compare(s2) >= 0;
}
inline bool operator>=(const CString& s1, LPCTSTR s2)
{
    return s1.Compare(s2) >= 0;
}
inline bool operator>=(LPCTSTR s1, const CString& s2)
{
    return s2.Compare(s1) <= 0;
}

namespace lw
{
// Loads string-table entry id into out; returns FALSE when there is none. Set by the resource layer.
using StringLoader = BOOL (*)(UINT id, CString& out);
QZMFC_API void SetStringLoader(StringLoader loader);
QZMFC_API StringLoader GetStringLoader();
} // namespace lw

template <class... A> void CString::Format(LPCTSTR lpszFormat, const A&... args)
{
    const lw::FormatArg list[sizeof...(A) + 1] = {lw::FormatArg(args)...};
    std::string out;
    lw::FormatArgs(out, lpszFormat ? lpszFormat : "", list, sizeof...(A));
    AssignText(out);
}

template <class... A> void CString::Format(UINT nFormatID, const A&... args)
{
    CString strFormat;
    if (!strFormat.LoadString(nFormatID)) {
        Empty();
        return;
    }
    Format(static_cast<LPCTSTR>(strFormat), args...);
}
