/*
 * Implements a byte string whose copies share one heap block until one of them is changed. The
 * object holds a pointer to the characters, and a header with the reference count, length and
 * capacity lies directly in front of them. Writers first make sure that the block has one owner,
 * or build the new text in a fresh block and then let go of the old one. A count of -1 marks a
 * locked buffer, whose text is copied rather than shared. The static empty block carries -1 too,
 * so code that tests for a lock must also compare with Nil().
 */
#include "mfc/CString.h"

#include "mfc/CException.h"
#include "win32/hooks.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace
{

struct EmptyRep {
    CStringData header;
    char text[sizeof(CStringData)];
};
// NewData puts the characters right behind the header, so the static block must have no padding
// there either.
static_assert(offsetof(EmptyRep, text) == sizeof(CStringData));
// The character pointer must stay the only data member; another field or a virtual function would
// break this.
static_assert(sizeof(CString) == sizeof(char*));

// Constant initialization makes the block ready before any constructor of a static object runs, so
// global CStrings in other source files can use it.
constinit EmptyRep g_empty = {{{-1}, 0, 0}, {}};

CStringData* Nil()
{
    return &g_empty.header;
}

std::atomic<lw::StringLoader> g_loader{nullptr};
constexpr const char* kStringLoaderHook = "StringLoader";
// The resource layer installs it when it loads.
const lw::ExpectedHook g_expectStringLoader(kStringLoaderHook, [] { return g_loader.load() != nullptr; });

// The largest length a string can have: header, characters and terminator fit in an int.
constexpr int kMaxLength = INT_MAX - static_cast<int>(sizeof(CStringData)) - 1;

// Allocates header, characters and terminator as one block with a count of 1. Length and capacity
// both start as nLen and only the terminator is written, so the caller must fill the text and
// lower nDataLength if it uses less. A bad size or failed allocation throws, which is why callers
// that need the old text release it only afterwards.
CStringData* NewData(int nLen)
{
    if (nLen < 0 || nLen > kMaxLength)
        AfxThrowMemoryException();
    void* block = std::malloc(sizeof(CStringData) + static_cast<size_t>(nLen) + 1);
    if (!block)
        AfxThrowMemoryException();
    auto* data = new (block) CStringData{{1}, nLen, nLen};
    data->data()[nLen] = '\0';
    return data;
}

void FreeData(CStringData* data)
{
    // The header was made by placement new in malloc memory, so it is destroyed by hand and the
    // block goes back through free.
    data->~CStringData();
    std::free(data);
}

int CheckedLength(size_t n)
{
    // The test is done in size_t, because a length beyond the int range would change its value in
    // the cast.
    if (n > static_cast<size_t>(kMaxLength))
        AfxThrowMemoryException();
    return static_cast<int>(n);
}

bool IsSpace(char c)
{
    // The range from tab to carriage return covers codes 9 to 13. The locale plays no part, and
    // the bytes of multi-byte UTF-8 characters never match.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

char AsciiLower(char c)
{
    // Only ASCII letters change, for example 'A' (65) to 'a' (97), so UTF-8 sequences stay intact.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}
char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

int CompareNoCaseImpl(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        // Comparing as unsigned puts bytes from 0x80 up after ASCII. The terminator is the lowest
        // value, so "ab" sorts before "abc".
        auto ca = static_cast<unsigned char>(AsciiLower(*a));
        auto cb = static_cast<unsigned char>(AsciiLower(*b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

bool IsResourceId(LPCSTR p)
{
    // Numbers up to 0xFFFF passed in place of a pointer, as MAKEINTRESOURCE makes them, are
    // resource identifiers. Null is not one.
    return p && reinterpret_cast<uintptr_t>(p) <= 0xFFFF;
}

} // namespace

namespace lw
{
void SetStringLoader(StringLoader loader)
{
    g_loader.store(loader);
}
StringLoader GetStringLoader()
{
    return g_loader.load();
}
} // namespace lw

// --- construction and memory -----------------------------------------------------------------------

void CString::Init()
{
    m_pchData = Nil()->data();
}

int CString::SafeStrlen(LPCTSTR lpsz)
{
    return lpsz ? CheckedLength(std::strlen(lpsz)) : 0;
}

// Overwrites m_pchData without releasing the old block, so the string must hold nothing when this
// is called.
void CString::AllocBuffer(int nLen)
{
    if (nLen == 0)
        Init();
    else
        m_pchData = NewData(nLen)->data();
}

void CString::Release()
{
    if (GetData() != Nil()) {
        // Init follows at once, so the object does not keep a pointer to a block that may just
        // have been freed.
        Release(GetData());
        Init();
    }
}

// fetch_sub returns the count before the subtraction: 1 means the last owner has gone and the
// block is freed, 2 leaves it to the other owner. The acquire-release order makes the other
// owners' earlier accesses finish before the block is freed.
void CString::Release(CStringData* pData)
{
    // A locked string (-1) has no other owner either.
    if (pData != Nil() && pData->nRefs.fetch_sub(1, std::memory_order_acq_rel) <= 1)
        FreeData(pData);
}

void CString::CopyBeforeWrite()
{
    // Only a count above 1 leads to a copy. Locked buffers and the empty block stay as they are,
    // so callers must not write characters when the length is 0.
    CStringData* data = GetData();
    if (data->nRefs.load(std::memory_order_acquire) > 1) {
        // The copy is made before the old block is released, so if the allocation throws, the
        // string is unchanged. The new capacity is just the length; spare room is not carried
        // over.
        CStringData* copy = NewData(data->nDataLength);
        std::memcpy(copy->data(), data->data(), static_cast<size_t>(data->nDataLength) + 1);
        Release(data);
        m_pchData = copy->data();
    }
}

void CString::AllocBeforeWrite(int nLen)
{
    // Provides room for nLen characters but does not keep the old text. When the present block is
    // reused, its length field is left for the caller to set.
    CStringData* data = GetData();
    if (data == Nil() || data->nRefs.load(std::memory_order_acquire) > 1 || nLen > data->nAllocLength) {
        Release();
        AllocBuffer(nLen);
    }
}

void CString::AllocCopy(CString& dest, int nCopyLen, int nCopyIndex, int nExtraLen) const
{
    // The extra characters count towards the length of dest but are not filled in. The old pointer
    // in dest is overwritten without a release, so dest must be empty.
    int nNewLen = nCopyLen + nExtraLen;
    if (nNewLen == 0) {
        dest.Init();
        return;
    }
    dest.AllocBuffer(nNewLen);
    std::memcpy(dest.m_pchData, m_pchData + nCopyIndex, static_cast<size_t>(nCopyLen));
}

void CString::AssignCopy(int nSrcLen, LPCTSTR lpszSrcData)
{
    CStringData* data = GetData();
    if (nSrcLen == 0) {
        // Nil() also has a count of -1, so without the first test the shared empty block would be
        // written to.
        if (data != Nil() && data->nRefs.load(std::memory_order_acquire) < 0) {
            data->nDataLength = 0; // keep a locked buffer
            m_pchData[0] = '\0';
        } else {
            Release();
        }
        return;
    }
    if (data == Nil() || data->nRefs.load(std::memory_order_acquire) > 1 || nSrcLen > data->nAllocLength) {
        // The source may lie inside the old buffer: copy before letting it go.
        CStringData* fresh = NewData(nSrcLen);
        std::memcpy(fresh->data(), lpszSrcData, static_cast<size_t>(nSrcLen));
        Release(data);
        m_pchData = fresh->data();
        return;
    }
    // The source may overlap this buffer. Assigning "abcdef" from its own third character moves
    // "cdef" to the front and leaves length 4 with capacity 6.
    std::memmove(m_pchData, lpszSrcData, static_cast<size_t>(nSrcLen));
    data->nDataLength = nSrcLen;
    m_pchData[nSrcLen] = '\0';
}

void CString::AssignText(const std::string& text)
{
    // The length comes from the std::string, so zero bytes inside the text are kept.
    AssignCopy(CheckedLength(text.size()), text.data());
}

// Fills a string that holds nothing (its old buffer is the caller's) with the two texts.
void CString::ConcatCopy(int nSrc1Len, LPCTSTR lpszSrc1Data, int nSrc2Len, LPCTSTR lpszSrc2Data)
{
    // Subtracting from the limit avoids the int overflow that adding the two lengths first could
    // cause.
    if (nSrc2Len > kMaxLength - nSrc1Len)
        AfxThrowMemoryException();
    int nNewLen = nSrc1Len + nSrc2Len;
    if (nNewLen == 0)
        return;
    CStringData* fresh = NewData(nNewLen);
    std::memcpy(fresh->data(), lpszSrc1Data, static_cast<size_t>(nSrc1Len));
    std::memcpy(fresh->data() + nSrc1Len, lpszSrc2Data, static_cast<size_t>(nSrc2Len));
    m_pchData = fresh->data();
}

void CString::ConcatInPlace(int nSrcLen, LPCTSTR lpszSrcData)
{
    if (nSrcLen == 0)
        return;
    CStringData* data = GetData();
    if (nSrcLen > kMaxLength - data->nDataLength)
        AfxThrowMemoryException();
    int nNewLen = data->nDataLength + nSrcLen;
    if (data == Nil() || data->nRefs.load(std::memory_order_acquire) > 1 || nNewLen > data->nAllocLength) {
        // Grow by half again, so appending in a loop stays linear.
        int nRoom = nNewLen;
        // Appending one character to a full string of 100 asks for max(101, 150), so 150, and the
        // next 49 single characters fit without allocating. An empty string gets exactly the room
        // it needs. The long long arithmetic keeps length times 3 from overflowing.
        if (data != Nil() && data->nDataLength > 0)
            nRoom = static_cast<int>(
                std::min<long long>(kMaxLength, std::max<long long>(nNewLen, data->nDataLength * 3LL / 2)));
        // The appended text may be this string's own, as in s += s, so both parts are copied
        // before the old block is released.
        CStringData* fresh = NewData(nRoom);
        std::memcpy(fresh->data(), data->data(), static_cast<size_t>(data->nDataLength));
        std::memcpy(fresh->data() + data->nDataLength, lpszSrcData, static_cast<size_t>(nSrcLen));
        // NewData set the length to the whole capacity; here it goes back to the characters in
        // use.
        fresh->nDataLength = nNewLen;
        fresh->data()[nNewLen] = '\0';
        Release(data);
        m_pchData = fresh->data();
        return;
    }
    std::memmove(m_pchData + data->nDataLength, lpszSrcData, static_cast<size_t>(nSrcLen));
    data->nDataLength = nNewLen;
    m_pchData[nNewLen] = '\0';
}

CString::CString()
{
    Init();
}

CString::CString(const CString& stringSrc)
{
    CStringData* src = stringSrc.GetData();
    // A negative count means a locked buffer or the empty block, and neither may be shared.
    // Relaxed order is enough for the increment because the source already holds a reference.
    if (src->nRefs.load(std::memory_order_relaxed) >= 0) {
        src->nRefs.fetch_add(1, std::memory_order_relaxed);
        m_pchData = stringSrc.m_pchData;
    } else {
        Init();
        AssignCopy(src->nDataLength, stringSrc.m_pchData);
    }
}

CString::CString(CString&& stringSrc) noexcept : m_pchData(stringSrc.m_pchData)
{
    // The reference passes over with the pointer, so the count stays as it is; the source must
    // drop its pointer or the block would be released twice.
    stringSrc.Init();
}

CString::CString(TCHAR ch, int nRepeat)
{
    Init();
    // A zero or negative repeat count gives an empty string.
    if (nRepeat > 0) {
        AllocBuffer(nRepeat);
        std::memset(m_pchData, ch, static_cast<size_t>(nRepeat));
    }
}

CString::CString(LPCSTR lpsz)
{
    // The steps below read the header of the current block, so the pointer must be valid before
    // them.
    Init();
    // A resource number is loaded as a string instead of being read as an address. If the loader
    // returns false the string is empty.
    if (IsResourceId(lpsz))
        LoadString(static_cast<UINT>(reinterpret_cast<uintptr_t>(lpsz)));
    else
        AssignCopy(SafeStrlen(lpsz), lpsz);
}

CString::CString(LPCWSTR lpsz)
{
    Init();
    // The text is stored as UTF-8, so the length counts bytes: one é gives a length of 2.
    if (lpsz)
        AssignText(lw::Utf16ToUtf8(lpsz));
}

CString::CString(LPCSTR lpch, int nLength)
{
    Init();
    // Copies exactly nLength bytes, zero bytes included, so the caller must provide that many.
    if (lpch && nLength > 0)
        AssignCopy(nLength, lpch);
}

CString::CString(LPCWSTR lpch, int nLength)
{
    Init();
    if (lpch && nLength > 0)
        AssignText(lw::Utf16ToUtf8(lpch, static_cast<size_t>(nLength)));
}

CString::CString(const unsigned char* psz)
{
    // The assignment looks at the present block first, so there must be one.
    Init();
    *this = psz;
}

CString::~CString()
{
    Release(GetData());
}

const CString& CString::operator=(const CString& stringSrc)
{
    // Equal pointers mean self-assignment or two strings that already share a block; the count
    // must not change in either case.
    if (m_pchData == stringSrc.m_pchData)
        return *this;
    CStringData* mine = GetData();
    CStringData* src = stringSrc.GetData();
    // A locked target keeps its own buffer, because the caller may hold its address, and so
    // receives the characters by copy.
    bool mineLocked = mine != Nil() && mine->nRefs.load(std::memory_order_relaxed) < 0;
    if (mineLocked || src->nRefs.load(std::memory_order_relaxed) < 0) {
        AssignCopy(src->nDataLength, stringSrc.m_pchData);
    } else {
        src->nRefs.fetch_add(1, std::memory_order_relaxed);
        Release(mine);
        m_pchData = stringSrc.m_pchData;
    }
    return *this;
}

const CString& CString::operator=(CString&& stringSrc)
{
    if (this == &stringSrc)
        return *this;
    CStringData* mine = GetData();
    // A locked target cannot take over another block, so this turns into a copying assignment and
    // the source keeps its text.
    if (mine != Nil() && mine->nRefs.load(std::memory_order_relaxed) < 0)
        return *this = static_cast<const CString&>(stringSrc);
    // If both strings share one block, its count falls from 2 to 1 here and the reference of the
    // source is then taken over, so the block survives.
    Release(mine);
    m_pchData = stringSrc.m_pchData;
    stringSrc.Init();
    return *this;
}

const CString& CString::operator=(TCHAR ch)
{
    // The length is given as 1, so a zero character makes a string of length 1, not an empty one.
    AssignCopy(1, &ch);
    return *this;
}

const CString& CString::operator=(LPCSTR lpsz)
{
    AssignCopy(SafeStrlen(lpsz), lpsz);
    return *this;
}

const CString& CString::operator=(LPCWSTR lpsz)
{
    if (lpsz)
        AssignText(lw::Utf16ToUtf8(lpsz));
    else
        Empty();
    return *this;
}

const CString& CString::operator=(const unsigned char* psz)
{
    return *this = reinterpret_cast<LPCSTR>(psz);
}

const CString& CString::operator+=(const CString& string)
{
    ConcatInPlace(string.GetLength(), string.m_pchData);
    return *this;
}

const CString& CString::operator+=(TCHAR ch)
{
    ConcatInPlace(1, &ch);
    return *this;
}

const CString& CString::operator+=(LPCTSTR lpsz)
{
    ConcatInPlace(SafeStrlen(lpsz), lpsz);
    return *this;
}

CString operator+(const CString& string1, const CString& string2)
{
    // s shares the block of string1 at first. The count above 1 then makes the append build a new
    // block, so string1 is not altered.
    CString s(string1);
    s += string2;
    return s;
}

CString operator+(const CString& string, TCHAR ch)
{
    CString s(string);
    s += ch;
    return s;
}

CString operator+(TCHAR ch, const CString& string)
{
    CString s(ch);
    s += string;
    return s;
}

CString operator+(const CString& string, LPCTSTR lpsz)
{
    CString s(string);
    s += lpsz;
    return s;
}

CString operator+(LPCTSTR lpsz, const CString& string)
{
    CString s;
    // Assignment takes lpsz as text and accepts null as empty, whereas the LPCSTR constructor
    // would first test for a resource number.
    s = lpsz;
    s += string;
    return s;
}

void CString::Empty()
{
    CStringData* data = GetData();
    // A locked buffer stays allocated with length 0; otherwise the string goes back to the shared
    // empty block.
    if (data != Nil() && data->nRefs.load(std::memory_order_relaxed) < 0)
        AssignCopy(0, m_pchData);
    else
        Release();
}

// --- access and comparison -------------------------------------------------------------------------

TCHAR CString::GetAt(int nIndex) const
{
    // The terminator may be read, as loops that stop at the zero expect.
    if (nIndex < 0 || nIndex > GetLength())
        AfxThrowInvalidArgException();
    return m_pchData[nIndex];
}

void CString::SetAt(int nIndex, TCHAR ch)
{
    // The terminator may not be replaced, unlike in GetAt where it may be read. An empty string
    // rejects every index, which also protects the shared empty block.
    if (nIndex < 0 || nIndex >= GetLength())
        AfxThrowInvalidArgException();
    CopyBeforeWrite();
    m_pchData[nIndex] = ch;
}

int CString::Compare(LPCTSTR lpsz) const
{
    // Null compares like an empty string. The comparison ends at the first zero byte, so text
    // behind an embedded zero does not count.
    int r = std::strcmp(m_pchData, lpsz ? lpsz : "");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(LPCTSTR lpsz) const
{
    return CompareNoCaseImpl(m_pchData, lpsz ? lpsz : "");
}

// The run-time library collates in the "C" locale unless told otherwise: byte order.
int CString::Collate(LPCTSTR lpsz) const
{
    return Compare(lpsz);
}

int CString::CollateNoCase(LPCTSTR lpsz) const
{
    return CompareNoCase(lpsz);
}

// --- extraction ------------------------------------------------------------------------------------

CString CString::Mid(int nFirst) const
{
    // A start beyond the end makes this count negative, which the other overload turns into 0.
    return Mid(nFirst, GetLength() - std::max(nFirst, 0));
}

CString CString::Mid(int nFirst, int nCount) const
{
    int nLength = GetLength();
    if (nFirst < 0)
        nFirst = 0;
    if (nCount < 0)
        nCount = 0;
    // "hello" with start 3 and count 10 reaches 13, past the length 5, so the count becomes 2 and
    // the result is "lo". The sum is taken in long long because a count of INT_MAX would overflow
    // an int.
    if (nFirst > nLength)
        nCount = 0;
    else if (static_cast<long long>(nFirst) + nCount > nLength)
        nCount = nLength - nFirst;
    // The whole string is returned as a copy that can share the block.
    if (nFirst == 0 && nCount == nLength)
        return *this;
    CString dest;
    AllocCopy(dest, nCount, nFirst, 0);
    return dest;
}

CString CString::Left(int nCount) const
{
    if (nCount < 0)
        nCount = 0;
    if (nCount >= GetLength())
        return *this;
    CString dest;
    AllocCopy(dest, nCount, 0, 0);
    return dest;
}

CString CString::Right(int nCount) const
{
    if (nCount < 0)
        nCount = 0;
    int nLength = GetLength();
    if (nCount >= nLength)
        return *this;
    CString dest;
    // For "hello" and a count of 2 the copy starts at index 3 and gives "lo".
    AllocCopy(dest, nCount, nLength - nCount, 0);
    return dest;
}

CString CString::SpanIncluding(LPCTSTR lpszCharSet) const
{
    // The span ends at the first byte outside the set or at a zero byte. A null set matches
    // nothing, so the result is empty.
    return Left(static_cast<int>(std::strspn(m_pchData, lpszCharSet ? lpszCharSet : "")));
}

CString CString::SpanExcluding(LPCTSTR lpszCharSet) const
{
    // With a null set nothing stops the span before the first zero byte.
    return Left(static_cast<int>(std::strcspn(m_pchData, lpszCharSet ? lpszCharSet : "")));
}

// --- changes in place ------------------------------------------------------------------------------

void CString::MakeUpper()
{
    CopyBeforeWrite();
    for (int i = 0; i < GetLength(); ++i)
        m_pchData[i] = AsciiUpper(m_pchData[i]);
}

void CString::MakeLower()
{
    CopyBeforeWrite();
    for (int i = 0; i < GetLength(); ++i)
        m_pchData[i] = AsciiLower(m_pchData[i]);
}

void CString::MakeReverse()
{
    int nLength = GetLength();
    if (nLength < 2)
        return;
    // Whole UTF-8 characters are taken from the end, each with its bytes in their order. For "aé",
    // bytes 61 C3 A9, the first step appends C3 A9 and the second 61. The byte count stays the
    // same, so the result fits the old buffer and its terminator remains.
    std::string reversed;
    reversed.reserve(static_cast<size_t>(nLength));
    int end = nLength;
    while (end > 0) {
        int start = end - 1;
        // Continuation bytes (10xxxxxx) belong to the lead byte before them.
        while (start > 0 && (static_cast<unsigned char>(m_pchData[start]) & 0xC0) == 0x80 &&
               (static_cast<unsigned char>(m_pchData[start - 1]) & 0x80) != 0)
            --start;
        reversed.append(m_pchData + start, static_cast<size_t>(end - start));
        end = start;
    }
    CopyBeforeWrite();
    std::memcpy(m_pchData, reversed.data(), reversed.size());
}

int CString::Replace(TCHAR chOld, TCHAR chNew)
{
    if (chOld == chNew)
        return 0;
    int nLength = GetLength();
    int nCount = 0;
    for (int i = 0; i < nLength; ++i) {
        if (m_pchData[i] == chOld) {
            // The block is separated at the first match only, so a string without a match goes on
            // sharing. The loop reads m_pchData afresh each time because this call can change it.
            if (nCount++ == 0)
                CopyBeforeWrite();
            m_pchData[i] = chNew;
        }
    }
    return nCount;
}

int CString::Replace(LPCTSTR lpszOld, LPCTSTR lpszNew)
{
    int nSourceLen = SafeStrlen(lpszOld);
    if (nSourceLen == 0)
        return 0;
    std::string_view text(m_pchData, static_cast<size_t>(GetLength()));
    std::string_view from(lpszOld, static_cast<size_t>(nSourceLen));
    std::string_view to(lpszNew ? lpszNew : "");
    std::string result;
    int nCount = 0;
    size_t pos = 0;
    // The search resumes behind each match, so inserted text is not searched again: replacing "aa"
    // by "b" in "aaa" gives "ba" and returns 1.
    for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
        result.append(text.substr(pos, hit - pos));
        result.append(to);
        ++nCount;
    }
    if (nCount == 0)
        return 0;
    result.append(text.substr(pos));
    // The views point into the present buffer, so the result is assembled separately and stored
    // last.
    AssignText(result);
    return nCount;
}

int CString::Remove(TCHAR chRemove)
{
    int nLength = GetLength();
    const char* hit =
        static_cast<const char*>(std::memchr(m_pchData, chRemove, static_cast<size_t>(nLength)));
    if (!hit)
        return 0;
    // The index is worked out before CopyBeforeWrite, because hit points into the old block, which
    // may be gone afterwards.
    int nKept = static_cast<int>(hit - m_pchData);
    CopyBeforeWrite();
    // Kept characters move down over the removed ones. Removing 'a' from "banana" starts with
    // nKept at 1, ends with "bnn" at 3 and returns 3.
    for (int i = nKept; i < nLength; ++i)
        if (m_pchData[i] != chRemove)
            m_pchData[nKept++] = m_pchData[i];
    GetData()->nDataLength = nKept;
    m_pchData[nKept] = '\0';
    return nLength - nKept;
}

int CString::Insert(int nIndex, TCHAR ch)
{
    std::string s(m_pchData, static_cast<size_t>(GetLength()));
    // A negative index inserts at the front and one past the end appends.
    s.insert(static_cast<size_t>(std::clamp(nIndex, 0, GetLength())), 1, ch);
    AssignText(s);
    return GetLength();
}

int CString::Insert(int nIndex, LPCTSTR pstr)
{
    int nLength = GetLength();
    nIndex = std::clamp(nIndex, 0, nLength);
    int nInsertLength = SafeStrlen(pstr);
    if (nInsertLength > 0) {
        // The new text is put together outside the buffer, so pstr may point into this string.
        std::string s;
        s.reserve(static_cast<size_t>(nLength) + static_cast<size_t>(nInsertLength));
        s.append(m_pchData, static_cast<size_t>(nIndex));
        s.append(pstr, static_cast<size_t>(nInsertLength));
        s.append(m_pchData + nIndex, static_cast<size_t>(nLength - nIndex));
        AssignText(s);
    }
    return GetLength();
}

int CString::Delete(int nIndex, int nCount)
{
    int nLength = GetLength();
    if (nIndex < 0)
        nIndex = 0;
    if (nCount > 0 && nIndex < nLength) {
        // Cutting the count to what is left also keeps the sums below in range.
        nCount = std::min(nCount, nLength - nIndex);
        CopyBeforeWrite();
        // The extra byte moves the terminator along. Delete(1, 2) on "hello" moves the 3 bytes of
        // "lo" and its zero to index 1, giving "hlo" with length 3.
        std::memmove(m_pchData + nIndex, m_pchData + nIndex + nCount,
                     static_cast<size_t>(nLength - nIndex - nCount) + 1);
        GetData()->nDataLength = nLength - nCount;
    }
    return GetLength();
}

namespace
{

template <class Pred> int TrailingCount(const char* p, int nLength, Pred inSet)
{
    // Counts matches back from the end without changing the text: "ab" followed by two spaces
    // gives 2 for IsSpace.
    int n = nLength;
    while (n > 0 && inSet(p[n - 1]))
        --n;
    return nLength - n;
}

template <class Pred> int LeadingCount(const char* p, int nLength, Pred inSet)
{
    int n = 0;
    while (n < nLength && inSet(p[n]))
        ++n;
    return n;
}

} // namespace

void CString::TrimRight()
{
    int n = TrailingCount(m_pchData, GetLength(), IsSpace);
    // Delete takes care of shared blocks; when there is nothing to trim it is not called and the
    // block stays shared.
    if (n > 0)
        Delete(GetLength() - n, n);
}

void CString::TrimRight(TCHAR chTarget)
{
    int n = TrailingCount(m_pchData, GetLength(), [chTarget](char c) { return c == chTarget; });
    if (n > 0)
        Delete(GetLength() - n, n);
}

void CString::TrimRight(LPCTSTR lpszTargets)
{
    if (!lpszTargets || !*lpszTargets)
        return;
    int n = TrailingCount(m_pchData, GetLength(), [lpszTargets](char c) {
        // strchr also finds the terminator of the set, so without the first test a zero byte in
        // the text would count as a target.
        return c != '\0' && std::strchr(lpszTargets, c) != nullptr;
    });
    if (n > 0)
        Delete(GetLength() - n, n);
}

void CString::TrimLeft()
{
    int n = LeadingCount(m_pchData, GetLength(), IsSpace);
    if (n > 0)
        Delete(0, n);
}

void CString::TrimLeft(TCHAR chTarget)
{
    int n = LeadingCount(m_pchData, GetLength(), [chTarget](char c) { return c == chTarget; });
    if (n > 0)
        Delete(0, n);
}

void CString::TrimLeft(LPCTSTR lpszTargets)
{
    if (!lpszTargets || !*lpszTargets)
        return;
    int n = LeadingCount(m_pchData, GetLength(), [lpszTargets](char c) {
        // As in TrimRight, the zero byte is kept from matching the terminator of the set.
        return c != '\0' && std::strchr(lpszTargets, c) != nullptr;
    });
    if (n > 0)
        Delete(0, n);
}

// --- searching -------------------------------------------------------------------------------------

int CString::Find(TCHAR ch) const
{
    return Find(ch, 0);
}

int CString::Find(LPCTSTR lpszSub) const
{
    return Find(lpszSub, 0);
}

int CString::Find(TCHAR ch, int nStart) const
{
    // strchr would find the terminator when asked for zero, so that character is refused.
    if (ch == '\0' || nStart < 0 || nStart >= GetLength())
        return -1;
    const char* hit = std::strchr(m_pchData + nStart, ch);
    // The index counts from the start of the string, not from nStart.
    return hit ? static_cast<int>(hit - m_pchData) : -1;
}

int CString::Find(LPCTSTR lpszSub, int nStart) const
{
    // A start equal to the length is allowed, so an empty lpszSub is found there: in "hello" from
    // 5 the result is 5.
    if (!lpszSub || nStart < 0 || nStart > GetLength())
        return -1;
    const char* hit = std::strstr(m_pchData + nStart, lpszSub);
    return hit ? static_cast<int>(hit - m_pchData) : -1;
}

int CString::ReverseFind(TCHAR ch) const
{
    // Here too a search for zero would report the terminator's position.
    if (ch == '\0')
        return -1;
    const char* hit = std::strrchr(m_pchData, ch);
    return hit ? static_cast<int>(hit - m_pchData) : -1;
}

int CString::FindOneOf(LPCTSTR lpszCharSet) const
{
    if (!lpszCharSet)
        return -1;
    const char* hit = std::strpbrk(m_pchData, lpszCharSet);
    return hit ? static_cast<int>(hit - m_pchData) : -1;
}

// --- formatting and resources ----------------------------------------------------------------------

void CString::FormatV(LPCTSTR lpszFormat, va_list argList)
{
    // The output is built apart from the string, so an argument may point to its present text, as
    // when a string is formatted into itself.
    std::string out;
    lw::FormatVa(out, lpszFormat ? lpszFormat : "", argList);
    AssignText(out);
}

BOOL CString::LoadString(UINT nID)
{
    // The old text goes first, so every failure return below leaves the string empty.
    Empty();
    lw::StringLoader loader = lw::CheckedHook(g_loader.load(), kStringLoaderHook);
    if (!loader)
        return FALSE;
    // The loader writes to a temporary, so anything it stores before returning false does not
    // reach this string.
    CString loaded;
    if (!loader(nID, loaded))
        return FALSE;
    *this = loaded;
    return TRUE;
}

// --- direct buffer access --------------------------------------------------------------------------

LPTSTR CString::GetBuffer(int nMinBufLength)
{
    if (nMinBufLength < 0)
        AfxThrowInvalidArgException();
    CStringData* data = GetData();
    // The caller will write through the returned pointer, so the block must be its own and not the
    // static one. The present text is kept, and ReleaseBuffer must follow once the length has
    // changed.
    if (data == Nil() || data->nRefs.load(std::memory_order_acquire) > 1 ||
        nMinBufLength > data->nAllocLength) {
        int nOldLen = data->nDataLength;
        // Taking the larger value keeps the whole old text when the caller asks for less room than
        // it needs.
        CStringData* fresh = NewData(std::max(nMinBufLength, nOldLen));
        std::memcpy(fresh->data(), data->data(), static_cast<size_t>(nOldLen) + 1);
        fresh->nDataLength = nOldLen;
        Release(data);
        m_pchData = fresh->data();
    }
    return m_pchData;
}

void CString::ReleaseBuffer(int nNewLength)
{
    // The string may have been copied since GetBuffer, and the length and terminator below are
    // written in place.
    CopyBeforeWrite();
    CStringData* data = GetData();
    if (data == Nil())
        return;
    if (nNewLength < 0) {
        // A negative length means "up to the first zero". After GetBuffer(10) and writing "abc"
        // with its zero the length becomes 3; if no zero lies within the capacity, the whole
        // capacity counts.
        const void* zero = std::memchr(m_pchData, '\0', static_cast<size_t>(data->nAllocLength));
        nNewLength = zero ? static_cast<int>(static_cast<const char*>(zero) - m_pchData) : data->nAllocLength;
    }
    // A larger length is cut to the capacity, so the terminator lands inside the block.
    nNewLength = std::min(nNewLength, data->nAllocLength);
    data->nDataLength = nNewLength;
    m_pchData[nNewLength] = '\0';
}

LPTSTR CString::GetBufferSetLength(int nNewLength)
{
    // Throws for a negative length and makes sure the two writes below hit a block of this
    // string's own. Characters beyond the old length are left for the caller to fill.
    GetBuffer(nNewLength);
    GetData()->nDataLength = nNewLength;
    m_pchData[nNewLength] = '\0';
    return m_pchData;
}

void CString::FreeExtra()
{
    CStringData* data = GetData();
    if (data == Nil() || data->nRefs.load(std::memory_order_relaxed) < 0 ||
        data->nDataLength == data->nAllocLength)
        return;
    CString copy;
    AllocCopy(copy, data->nDataLength, 0, 0);
    // After the swap copy owns the oversized block and drops this string's reference to it when
    // the function returns.
    std::swap(m_pchData, copy.m_pchData);
}

LPTSTR CString::LockBuffer()
{
    // GetBuffer gives this string a block of its own even when it was empty or shared, so -1 is
    // not written over other owners' count.
    LPTSTR lpsz = GetBuffer(0);
    GetData()->nRefs.store(-1, std::memory_order_relaxed);
    return lpsz;
}

void CString::UnlockBuffer()
{
    CStringData* data = GetData();
    // The empty block must keep its -1, or copies would start to count references on it.
    if (data != Nil())
        data->nRefs.store(1, std::memory_order_relaxed);
}
