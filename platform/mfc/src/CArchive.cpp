/*
 * Moves numbers, strings, counts and object graphs between memory and a CFile through one buffer,
 * little-endian on the wire. An archive works in one direction: storing fills the buffer and
 * writes it out when it is full or flushed, loading refills it and hands bytes out. WriteBytes,
 * ReadExact and Read carry the bytes; the number, string, class and object routines build on them.
 * Classes and objects are numbered in the order they are met, so loading must repeat the exact
 * sequence of storing or the indices no longer agree.
 */
#include "mfc/CArchive.h"

#include "mfc/CException.h"
#include "mfc/CFile.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

constexpr WORD wNullTag = 0;          // a null pointer
constexpr WORD wNewClassTag = 0xFFFF; // a class record follows
constexpr WORD wClassTag = 0x8000;    // with an index: a class read before
// Bit 31 marks a class in a DWORD index. ReadClass widens 16-bit tags to the same form, so 0x8001
// becomes 0x80000001 and one test serves both.
constexpr DWORD dwBigClassTag = 0x80000000;
constexpr WORD wBigObjectTag = 0x7FFF; // a DWORD index follows
constexpr DWORD nMaxMapCount = 0x3FFFFFFE;

constexpr size_t kMinBuffer = 128;
constexpr size_t kChunk = 64 * 1024;

// Lowest byte first whatever the host's byte order: the WORD 0x1234 becomes 34 12. The unsigned
// type makes the shift bring in zeros.
template <class T> void PutLE(BYTE* p, T value)
{
    using U = std::make_unsigned_t<T>;
    auto u = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i, u = static_cast<U>(u >> 7 >> 1))
        p[i] = static_cast<BYTE>(u & 0xFF);
}

template <class T> T GetLE(const BYTE* p)
{
    using U = std::make_unsigned_t<T>;
    U u = 0;
    for (size_t i = sizeof(T); i-- > 0;)
        u = static_cast<U>((u << 7 << 1) | p[i]);
    return static_cast<T>(u);
}

} // namespace

// While loading, cur never passes max, and the bytes between them are still unread. While storing,
// the bytes before cur wait for the file. A stored index is a position in loadArray, so its size
// and mapCount must grow together.
struct CArchive::Private {
    std::vector<BYTE> buffer;
    size_t cur = 0; // storing: bytes held; loading: next byte to give
    size_t max = 0; // loading: bytes held
    bool atEnd = false;
    // Classes and objects share one index space; 0 stands for null.
    std::unordered_map<const void*, DWORD> storeMap;
    struct Loaded {
        void* p;
        bool isClass;
        UINT schema;
    };
    // Slot 0 is the null pointer, so the null tag resolves through the normal lookup; real entries
    // start at 1, as mapCount does.
    std::vector<Loaded> loadArray{Loaded{nullptr, false, 0}};
    DWORD mapCount = 1;
};

namespace
{

// Refers back to a class or object stored before.
void WriteStoredIndex(CArchive& ar, DWORD index, bool isClass)
{
    // A 16-bit tag leaves 15 bits for the index, and 0x7FFF is the escape. Class 5 goes out as
    // 0x8005, object 5 as 0x0005, object 0x7FFF as the escape and a DWORD.
    if (index < wBigObjectTag)
        ar << static_cast<WORD>((isClass ? wClassTag : 0) | index);
    else
        ar << wBigObjectTag << ((isClass ? dwBigClassTag : 0) | index);
}

} // namespace

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void*)
    : m_pFile(pFile), m_nMode(nMode), d(new Private)
{
    if (!pFile)
        AfxThrowInvalidArgException();
    m_strFileName = pFile->GetFilePath();
    d->buffer.resize(std::max(kMinBuffer, static_cast<size_t>(std::max(nBufSize, 0))));
}

// Closes an archive that is still open, unless bNoFlushOnDelete is set. A CException is swallowed
// because a destructor must not throw; call Close directly to learn of a failed write.
CArchive::~CArchive()
{
    if (m_pFile && !(m_nMode & bNoFlushOnDelete)) {
        try {
            Close();
        } catch (CException* e) {
            e->Delete();
        }
    }
}

BOOL CArchive::IsBufferEmpty() const
{
    return IsLoading() ? d->cur == d->max : d->cur == 0;
}

// Gives the schema once and resets it to -1, so a Serialize that needs it more than once must keep
// the result.
UINT CArchive::GetObjectSchema()
{
    UINT nResult = m_nObjectSchema;
    m_nObjectSchema = static_cast<UINT>(-1);
    return nResult;
}

void CArchive::SetObjectSchema(UINT nSchema)
{
    m_nObjectSchema = nSchema;
}

void CArchive::SetStoreParams(UINT, UINT)
{
}

void CArchive::SetLoadParams(UINT)
{
}

// --- bytes -----------------------------------------------------------------------------------------

void CArchive::WriteBytes(const void* p, size_t n)
{
    if (!m_pFile)
        AfxThrowArchiveException(CArchiveException::generic, m_strFileName);
    if (IsLoading())
        AfxThrowArchiveException(CArchiveException::readOnly, m_strFileName);
    auto* src = static_cast<const BYTE*>(p);
    while (n > 0) {
        // A full buffer is written only when more bytes arrive. If Write throws, cur is unchanged
        // and the bytes are still held.
        if (d->cur == d->buffer.size()) {
            m_pFile->Write(d->buffer.data(), static_cast<UINT>(d->cur));
            d->cur = 0;
        }
        size_t take = std::min(n, d->buffer.size() - d->cur);
        std::memcpy(d->buffer.data() + d->cur, src, take);
        d->cur += take;
        src += take;
        n -= take;
    }
}

// Makes nNeeded bytes available in a row at cur or throws endOfFile. The buffer is not enlarged,
// so nNeeded must not exceed its size; ReadExact keeps to that.
void CArchive::FillBuffer(size_t nNeeded)
{
    if (!m_pFile)
        AfxThrowArchiveException(CArchiveException::generic, m_strFileName);
    if (IsStoring())
        AfxThrowArchiveException(CArchiveException::writeOnly, m_strFileName);
    size_t have = d->max - d->cur;
    if (have >= nNeeded)
        return;
    // Unread bytes move to the front to make room. With a 128-byte buffer, cur 126, max 128 and 4
    // needed, 2 bytes move and up to 126 are read after them.
    std::memmove(d->buffer.data(), d->buffer.data() + d->cur, have);
    d->cur = 0;
    d->max = have;
    while (d->max < nNeeded && !d->atEnd) {
        UINT n = m_pFile->Read(d->buffer.data() + d->max, static_cast<UINT>(d->buffer.size() - d->max));
        if (n == 0)
            d->atEnd = true;
        d->max += n;
    }
    if (d->max - d->cur < nNeeded)
        AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
}

// Returns fewer than nMax bytes only once the file has given 0 bytes, so callers that need them
// all must compare the result.
UINT CArchive::Read(void* lpBuf, UINT nMax)
{
    if (nMax == 0)
        return 0;
    if (!m_pFile)
        AfxThrowArchiveException(CArchiveException::generic, m_strFileName);
    if (IsStoring())
        AfxThrowArchiveException(CArchiveException::writeOnly, m_strFileName);
    auto* dst = static_cast<BYTE*>(lpBuf);
    UINT done = 0;
    while (done < nMax) {
        if (d->cur == d->max) {
            if (d->atEnd)
                break;
            d->cur = d->max = 0;
            UINT left = nMax - done;
            if (left >= d->buffer.size()) {
                // Large reads go straight into the caller's memory.
                UINT n = m_pFile->Read(dst + done, left);
                if (n == 0)
                    d->atEnd = true;
                done += n;
                continue;
            }
            UINT n = m_pFile->Read(d->buffer.data(), static_cast<UINT>(d->buffer.size()));
            if (n == 0)
                d->atEnd = true;
            d->max = n;
            continue;
        }
        size_t take = std::min<size_t>(nMax - done, d->max - d->cur);
        std::memcpy(dst + done, d->buffer.data() + d->cur, take);
        d->cur += take;
        done += static_cast<UINT>(take);
    }
    return done;
}

// A small request is gathered in the buffer first, so p is untouched if the file ends early; a
// larger one may leave p partly filled before the exception.
void CArchive::ReadExact(void* p, size_t n)
{
    if (n <= d->buffer.size()) {
        FillBuffer(n);
        std::memcpy(p, d->buffer.data() + d->cur, n);
        d->cur += n;
        return;
    }
    auto* dst = static_cast<BYTE*>(p);
    while (n > 0) {
        UINT part = static_cast<UINT>(std::min(n, kChunk));
        if (Read(dst, part) != part)
            AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
        dst += part;
        n -= part;
    }
}

void CArchive::Write(const void* lpBuf, UINT nMax)
{
    if (nMax == 0)
        return;
    WriteBytes(lpBuf, nMax);
}

void CArchive::Flush()
{
    if (!m_pFile)
        return;
    if (IsStoring()) {
        if (d->cur > 0) {
            size_t n = d->cur;
            // Cleared before the write, so if that throws, a second Flush does not send the same
            // bytes again.
            d->cur = 0;
            m_pFile->Write(d->buffer.data(), static_cast<UINT>(n));
        }
    } else if (d->cur != d->max) {
        // Give the unread bytes back to the file, so reading can go on from there.
        LONGLONG unread = static_cast<LONGLONG>(d->max - d->cur);
        // With max 100 and cur 40 the file is moved back 60 bytes. The end mark goes too, because
        // there are bytes to read again.
        d->cur = d->max = 0;
        d->atEnd = false;
        m_pFile->Seek(-unread, CFile::current);
    }
}

void CArchive::Close()
{
    if (!m_pFile)
        return;
    try {
        Flush();
    } catch (...) {
        // Dropping the file keeps the destructor from trying the failed flush again. The caller
        // still gets the exception.
        m_pFile = nullptr;
        throw;
    }
    m_pFile = nullptr;
}

// Discards held bytes without writing them. With the file gone, later Close and Flush calls do
// nothing.
void CArchive::Abort()
{
    d->cur = d->max = 0;
    m_pFile = nullptr;
}

// --- text ------------------------------------------------------------------------------------------

void CArchive::WriteString(LPCTSTR lpsz)
{
    if (lpsz)
        WriteBytes(lpsz, std::strlen(lpsz));
}

// Keeps the newline but drops a carriage return before it. At most nMax - 1 characters are taken,
// and the rest of a longer line is left for the next call. Null means nothing was read, as with
// nMax 1.
LPTSTR CArchive::ReadString(LPTSTR lpsz, UINT nMax)
{
    if (!lpsz || nMax == 0)
        AfxThrowInvalidArgException();
    UINT n = 0;
    bool any = false;
    char ch;
    while (n + 1 < nMax && Read(&ch, 1) == 1) {
        any = true;
        if (ch == '\n') {
            if (n > 0 && lpsz[n - 1] == '\r')
                --n;
            lpsz[n++] = '\n';
            break;
        }
        lpsz[n++] = ch;
    }
    lpsz[n] = '\0';
    return any ? lpsz : nullptr;
}

BOOL CArchive::ReadString(CString& rString)
{
    std::string line;
    bool any = false;
    char ch;
    // The newline is consumed but not stored, so an empty line gives TRUE with an empty string and
    // FALSE comes only at the end of the data.
    while (Read(&ch, 1) == 1) {
        any = true;
        if (ch == '\n')
            break;
        line += ch;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    rString = CString(line.data(), static_cast<int>(line.size()));
    return any ? TRUE : FALSE;
}

// --- numbers ---------------------------------------------------------------------------------------

#define QZ_ARCHIVE_NUMBER(Type, Wire)                                                                        \
    CArchive& CArchive::operator<<(Type v)                                                                   \
    {                                                                                                        \
        BYTE bytes[sizeof(Wire)];                                                                            \
        PutLE<Wire>(bytes, static_cast<Wire>(v));                                                            \
        WriteBytes(bytes, sizeof bytes);                                                                     \
        return *this;                                                                                        \
    }                                                                                                        \
    CArchive& CArchive::operator>>(Type& v)                                                                  \
    {                                                                                                        \
        BYTE bytes[sizeof(Wire)];                                                                            \
        ReadExact(bytes, sizeof bytes);                                                                      \
        v = static_cast<Type>(GetLE<Wire>(bytes));                                                           \
        return *this;                                                                                        \
    }

// The second argument fixes the size in the file: int takes 4 bytes, long 8. Changing it would
// make existing archives unreadable.
QZ_ARCHIVE_NUMBER(BYTE, uint8_t)
QZ_ARCHIVE_NUMBER(WORD, uint16_t)
QZ_ARCHIVE_NUMBER(int, int32_t)
QZ_ARCHIVE_NUMBER(UINT, uint32_t)
QZ_ARCHIVE_NUMBER(short, int16_t)
QZ_ARCHIVE_NUMBER(char, uint8_t)
QZ_ARCHIVE_NUMBER(signed char, int8_t)
QZ_ARCHIVE_NUMBER(char16_t, uint16_t)
QZ_ARCHIVE_NUMBER(long, int64_t)
QZ_ARCHIVE_NUMBER(unsigned long, uint64_t)
QZ_ARCHIVE_NUMBER(long long, int64_t)
QZ_ARCHIVE_NUMBER(unsigned long long, uint64_t)
#undef QZ_ARCHIVE_NUMBER

static_assert(sizeof(long) == 8, "LONGLONG is long on this platform");

CArchive& CArchive::operator<<(float f)
{
    return *this << std::bit_cast<uint32_t>(f);
}

CArchive& CArchive::operator>>(float& f)
{
    uint32_t bits;
    *this >> bits;
    f = std::bit_cast<float>(bits);
    return *this;
}

CArchive& CArchive::operator<<(double d)
{
    return *this << std::bit_cast<uint64_t>(d);
}

CArchive& CArchive::operator>>(double& d)
{
    uint64_t bits;
    *this >> bits;
    d = std::bit_cast<double>(bits);
    return *this;
}

CArchive& CArchive::operator>>(bool& b)
{
    BYTE by;
    *this >> by;
    b = by != 0;
    return *this;
}

// Each all-ones field is an escape to the next wider one: FF FF 70 11 01 00 gives 70000.
DWORD_PTR CArchive::ReadCount()
{
    WORD wCount;
    *this >> wCount;
    if (wCount != 0xFFFF)
        return wCount;
    DWORD dwCount;
    *this >> dwCount;
    if (dwCount != 0xFFFFFFFF)
        return dwCount;
    ULONGLONG qwCount;
    *this >> qwCount;
    return static_cast<DWORD_PTR>(qwCount);
}

// 65534 takes 2 bytes. 65535 equals the marker, so it needs the marker and a DWORD, 6 bytes;
// 0xFFFFFFFF takes 2 + 4 + 8 = 14.
void CArchive::WriteCount(DWORD_PTR dwCount)
{
    if (dwCount < 0xFFFF) {
        *this << static_cast<WORD>(dwCount);
        return;
    }
    *this << static_cast<WORD>(0xFFFF);
    if (dwCount < 0xFFFFFFFF) {
        *this << static_cast<DWORD>(dwCount);
        return;
    }
    *this << static_cast<DWORD>(0xFFFFFFFF);
    *this << static_cast<ULONGLONG>(dwCount);
}

// --- strings ---------------------------------------------------------------------------------------

CArchive& operator<<(CArchive& ar, const CString& string)
{
    auto n = static_cast<DWORD>(string.GetLength());
    // A length of 300 is written as FF 2C 01. The two-byte form stops before 0xFFFE, because the
    // reader takes that value for the UTF-16 marker; 65534 therefore uses the DWORD form.
    if (n < 255) {
        ar << static_cast<BYTE>(n);
    } else if (n < 0xFFFE) {
        ar << static_cast<BYTE>(0xFF) << static_cast<WORD>(n);
    } else {
        ar << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << n;
    }
    ar.Write(static_cast<LPCTSTR>(string), n);
    return ar;
}

CArchive& operator>>(CArchive& ar, CString& string)
{
    // 0xFF 0xFFFE marks a string of UTF-16 units (from a Unicode build); its length follows.
    bool wide = false;
    // Sets wide on meeting the marker, after which the length starts over from one byte: FF FE FF
    // 05 means five units, thus 10 bytes.
    auto readLength = [&ar, &wide]() -> ULONGLONG {
        BYTE bLen;
        ar >> bLen;
        if (bLen < 0xFF)
            return bLen;
        WORD wLen;
        ar >> wLen;
        if (wLen == 0xFFFE) {
            wide = true;
            ar >> bLen;
            if (bLen < 0xFF)
                return bLen;
            ar >> wLen;
        }
        if (wLen < 0xFFFF)
            return wLen;
        DWORD dwLen;
        ar >> dwLen;
        if (dwLen < 0xFFFFFFFF)
            return dwLen;
        ULONGLONG qwLen;
        ar >> qwLen;
        return qwLen;
    };
    ULONGLONG nLength = readLength();
    ULONGLONG nBytes = wide ? nLength * 2 : nLength;
    // Keeps even a doubled length within int, at most 2147483646, for the casts below; nBytes is
    // not used before this test.
    if (nLength > static_cast<ULONGLONG>(INT_MAX / 2))
        AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    // Read in pieces: a damaged length must not allocate more than the file holds.
    std::string bytes;
    while (bytes.size() < nBytes) {
        size_t part = static_cast<size_t>(std::min<ULONGLONG>(nBytes - bytes.size(), kChunk));
        size_t old = bytes.size();
        bytes.resize(old + part);
        if (ar.Read(bytes.data() + old, static_cast<UINT>(part)) != part)
            AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    }
    if (wide) {
        std::u16string units(static_cast<size_t>(nLength), u'\0');
        // Low byte first. Casting to BYTE stops a negative char from filling the upper bits: E9 00
        // gives 0x00E9.
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(static_cast<BYTE>(bytes[2 * i]) |
                                             (static_cast<BYTE>(bytes[2 * i + 1]) << 8));
        string = CString(units.data(), static_cast<int>(units.size()));
    } else {
        string = CString(bytes.data(), static_cast<int>(bytes.size()));
    }
    return ar;
}

// --- classes and objects ---------------------------------------------------------------------------

void CRuntimeClass::Store(CArchive& ar) const
{
    // The length field is a WORD, so a longer name is cut. No terminator is stored; Load relies on
    // the length.
    auto nLen = static_cast<WORD>(std::min<size_t>(std::strlen(m_lpszClassName), 0xFFFF));
    ar << static_cast<WORD>(m_wSchema) << nLen;
    ar.Write(m_lpszClassName, nLen);
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* pwSchemaNum)
{
    WORD wSchema;
    WORD nLen;
    ar >> wSchema >> nLen;
    if (pwSchemaNum)
        *pwSchemaNum = wSchema;
    std::string name(nLen, '\0');
    if (ar.Read(name.data(), nLen) != nLen)
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    return FromName(name.c_str());
}

void CArchive::CheckCount()
{
    if (d->mapCount >= nMaxMapCount)
        AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
}

// Writes the full record the first time a class is met and a back reference after that. The index
// is taken after the record, as in ReadClass, so both sides number alike.
void CArchive::WriteClass(const CRuntimeClass* pClassRef)
{
    if (!pClassRef)
        AfxThrowInvalidArgException();
    if (IsLoading())
        AfxThrowArchiveException(CArchiveException::readOnly, m_strFileName);
    if (pClassRef->m_wSchema == 0xFFFF)
        AfxThrowNotSupportedException(); // not a DECLARE_SERIAL class
    auto it = d->storeMap.find(pClassRef);
    if (it != d->storeMap.end()) {
        WriteStoredIndex(*this, it->second, true);
        return;
    }
    *this << wNewClassTag;
    pClassRef->Store(*this);
    CheckCount();
    d->storeMap.emplace(pClassRef, d->mapCount++);
}

// In a fresh archive the first object's class gets index 1 and the object 2. A second object of
// that class starts with 0x8001 and gets 3; writing the first again gives just 0x0002. Objects are
// known by address, so that memory must not be reused for another object while storing.
void CArchive::WriteObject(const CObject* pOb)
{
    if (IsLoading())
        AfxThrowArchiveException(CArchiveException::readOnly, m_strFileName);
    if (!pOb) {
        *this << wNullTag;
        return;
    }
    auto it = d->storeMap.find(pOb);
    if (it != d->storeMap.end()) {
        WriteStoredIndex(*this, it->second, false);
        return;
    }
    WriteClass(pOb->GetRuntimeClass());
    CheckCount();
    // Mapped before Serialize, so a cycle back to this object becomes a reference rather than
    // endless recursion.
    d->storeMap.emplace(pOb, d->mapCount++);
    const_cast<CObject*>(pOb)->Serialize(*this);
}

// Returns the class for a class tag, or null with the index in pObTag when the tag refers to an
// object or null.
CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema, DWORD* pObTag)
{
    if (pClassRefRequested && (pClassRefRequested->m_wSchema & ~VERSIONABLE_SCHEMA) == 0xFFFF)
        AfxThrowNotSupportedException();
    WORD wTag;
    *this >> wTag;
    DWORD obTag;
    // The escape is followed by a full index; in other tags bit 15 moves to bit 31. wNewClassTag
    // becomes 0x80007FFF, which passes as a class and is told apart below by the raw wTag.
    if (wTag == wBigObjectTag)
        *this >> obTag;
    else
        obTag = (static_cast<DWORD>(wTag & wClassTag) << 16) | (wTag & ~wClassTag & 0xFFFF);

    if (!(obTag & dwBigClassTag)) {
        // An object reference (or null), not a class.
        if (!pObTag)
            AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
        *pObTag = obTag;
        return nullptr;
    }

    CRuntimeClass* pClassRef;
    UINT nSchema;
    if (wTag == wNewClassTag) {
        pClassRef = CRuntimeClass::Load(*this, &nSchema);
        if (!pClassRef)
            AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
        // A versionable class accepts any stored schema and has to sort out versions itself
        // through GetObjectSchema; others must match exactly.
        if ((pClassRef->m_wSchema & ~VERSIONABLE_SCHEMA) != nSchema &&
            !(pClassRef->m_wSchema & VERSIONABLE_SCHEMA))
            AfxThrowArchiveException(CArchiveException::badSchema, m_strFileName);
        CheckCount();
        d->loadArray.push_back({pClassRef, true, nSchema});
        d->mapCount++;
    } else {
        DWORD nClassIndex = obTag & ~dwBigClassTag;
        // The index comes from the file, so it must lie inside the array and name a class before p
        // is cast.
        if (nClassIndex == 0 || nClassIndex >= d->loadArray.size() || !d->loadArray[nClassIndex].isClass)
            AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
        pClassRef = static_cast<CRuntimeClass*>(d->loadArray[nClassIndex].p);
        nSchema = d->loadArray[nClassIndex].schema;
    }

    if (pClassRefRequested && !pClassRef->IsDerivedFrom(pClassRefRequested))
        AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
    if (pSchema)
        *pSchema = nSchema;
    else
        m_nObjectSchema = nSchema;
    if (pObTag)
        *pObTag = obTag;
    return pClassRef;
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested)
{
    if (IsStoring())
        AfxThrowArchiveException(CArchiveException::writeOnly, m_strFileName);
    UINT nSchema = 0;
    DWORD obTag = 0;
    CRuntimeClass* pClassRef = ReadClass(pClassRefRequested, &nSchema, &obTag);
    if (!pClassRef) {
        // A stored null arrives as index 0 and returns null. A repeated reference returns the same
        // pointer as before, so callers can end up sharing one object and must not each delete it.
        if (obTag >= d->loadArray.size() || d->loadArray[obTag].isClass)
            AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
        auto* pOb = static_cast<CObject*>(d->loadArray[obTag].p);
        if (pOb && pClassRefRequested && !pOb->IsKindOf(pClassRefRequested))
            AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
        return pOb;
    }
    CObject* pOb = pClassRef->CreateObject();
    if (!pOb)
        AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
    CheckCount();
    size_t slot = d->loadArray.size();
    // Mapped before its data, so the object's own members may refer back to it.
    d->loadArray.push_back({pOb, false, 0});
    d->mapCount++;
    // Serialize may read nested objects, each setting its own schema, so the outer value is put
    // back afterwards.
    UINT nSchemaSave = m_nObjectSchema;
    m_nObjectSchema = nSchema;
    try {
        pOb->Serialize(*this);
    } catch (...) {
        // The slot is emptied before the object is deleted, so no later reference can return freed
        // memory.
        d->loadArray[slot].p = nullptr;
        delete pOb;
        m_nObjectSchema = nSchemaSave;
        throw;
    }
    m_nObjectSchema = nSchemaSave;
    return pOb;
}

void CArchive::SerializeClass(const CRuntimeClass* pClassRef)
{
    if (IsStoring())
        WriteClass(pClassRef);
    else
        ReadClass(pClassRef);
}

// Takes the next index without transferring any bytes, so later references to pOb resolve. Both
// sides must call it at the same point in the sequence.
void CArchive::MapObject(const CObject* pOb)
{
    if (IsStoring()) {
        if (pOb && d->storeMap.find(pOb) == d->storeMap.end()) {
            CheckCount();
            d->storeMap.emplace(pOb, d->mapCount++);
        }
    } else {
        CheckCount();
        d->loadArray.push_back({const_cast<CObject*>(pOb), false, 0});
        d->mapCount++;
    }
}

CArchive& operator<<(CArchive& ar, const CObject* pOb)
{
    ar.WriteObject(pOb);
    return ar;
}

// Accepts an object of any class; a caller expecting a certain one has to test it or call
// ReadObject with that class.
CArchive& operator>>(CArchive& ar, CObject*& pOb)
{
    pOb = ar.ReadObject(nullptr);
    return ar;
}

CArchive& operator>>(CArchive& ar, const CObject*& pOb)
{
    pOb = ar.ReadObject(nullptr);
    return ar;
}
