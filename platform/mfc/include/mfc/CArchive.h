#pragma once
// CArchive: binary storing and loading over a CFile in MFC's format, little-endian always.
// Numbers go as their size (int as a 32-bit LONG), strings with MFC's length prefix, CObject
// pointers with class records and back references, so a graph of objects reads back as it was
// written. A read past the end throws CArchiveException*(endOfFile); other failures throw
// CArchiveException*, CFileException* or CMemoryException*.

#include "mfc/CObject.h"
#include "mfc/CString.h"
#include "mfc/export.h"
#include "win32/types.h"

#include <concepts>
#include <memory>

class CDocument;
class CFile;

class QZMFC_API CArchive
{
  public:
    enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    // Closes the archive (writing what is buffered) unless bNoFlushOnDelete; errors are dropped there.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    BOOL IsByteSwapping() const { return FALSE; }
    BOOL IsBufferEmpty() const;
    CFile* GetFile() const { return m_pFile; }

    // The schema of the object being loaded, once (then (UINT)-1), for VERSIONABLE_SCHEMA classes.
    UINT GetObjectSchema();
    void SetObjectSchema(UINT nSchema);

    // The document being stored or loaded, for the objects' Serialize.
    CDocument* m_pDocument = nullptr;
    // The name that exceptions of this archive carry.
    CString m_strFileName;

    // Returns the bytes read, fewer than nMax only at the end.
    UINT Read(void* lpBuf, UINT nMax);
    void Write(const void* lpBuf, UINT nMax);
    void Flush();
    void Close();
    // Lets go of the file without writing what is buffered.
    void Abort();

    // Text without a length prefix or terminator; ReadString reads up to "\n" (a "\r" before it goes).
    void WriteString(LPCTSTR lpsz);
    LPTSTR ReadString(LPTSTR lpsz, UINT nMax);
    BOOL ReadString(CString& rString);

    CArchive& operator<<(BYTE by);
    CArchive& operator<<(WORD w);
    CArchive& operator<<(int i);  // also LONG
    CArchive& operator<<(UINT u); // also DWORD
    CArchive& operator<<(short w);
    CArchive& operator<<(char ch);
    CArchive& operator<<(signed char ch);
    CArchive& operator<<(char16_t ch);
    CArchive& operator<<(float f);
    CArchive& operator<<(double d);
    CArchive& operator<<(long n); // 64-bit: LONGLONG
    CArchive& operator<<(unsigned long n);
    CArchive& operator<<(long long n);
    CArchive& operator<<(unsigned long long n);
    template <class T>
    requires std::same_as<T, bool> CArchive& operator<<(T b) { return *this << static_cast<BYTE>(b ? 1 : 0); }

    CArchive& operator>>(BYTE& by);
    CArchive& operator>>(WORD& w);
    CArchive& operator>>(int& i);
    CArchive& operator>>(UINT& u);
    CArchive& operator>>(short& w);
    CArchive& operator>>(char& ch);
    CArchive& operator>>(signed char& ch);
    CArchive& operator>>(char16_t& ch);
    CArchive& operator>>(float& f);
    CArchive& operator>>(double& d);
    CArchive& operator>>(long& n);
    CArchive& operator>>(unsigned long& n);
    CArchive& operator>>(long long& n);
    CArchive& operator>>(unsigned long long& n);
    CArchive& operator>>(bool& b);

    // Objects: a null, a reference to an object written before, or a class record and the object.
    void WriteObject(const CObject* pOb);
    // Throws CArchiveException*(badClass) when the object is not a pClassRefRequested (NULL: any).
    CObject* ReadObject(const CRuntimeClass* pClassRefRequested);
    void WriteClass(const CRuntimeClass* pClassRef);
    CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested = nullptr, UINT* pSchema = nullptr,
                             DWORD* pObTag = nullptr);
    void SerializeClass(const CRuntimeClass* pClassRef);
    // Counts pOb as written or read, so later references find it.
    void MapObject(const CObject* pOb);
    void SetStoreParams(UINT nHashSize = 2053, UINT nBlockSize = 128);
    void SetLoadParams(UINT nGrowBy = 1024);

    // Element counts of collections: a WORD, or 0xFFFF and a DWORD.
    DWORD_PTR ReadCount();
    void WriteCount(DWORD_PTR dwCount);

  private:
    struct Private;
    void WriteBytes(const void* p, size_t n);
    void ReadExact(void* p, size_t n);
    void FillBuffer(size_t nNeeded);
    void CheckCount();

    CFile* m_pFile;
    UINT m_nMode;
    UINT m_nObjectSchema = static_cast<UINT>(-1);
    std::unique_ptr<Private> d;
};

QZMFC_API CArchive& operator<<(CArchive& ar, const CString& string);
QZMFC_API CArchive& operator>>(CArchive& ar, CString& string);
QZMFC_API CArchive& operator<<(CArchive& ar, const CObject* pOb);
QZMFC_API CArchive& operator>>(CArchive& ar, CObject*& pOb);
QZMFC_API CArchive& operator>>(CArchive& ar, const CObject*& pOb);
