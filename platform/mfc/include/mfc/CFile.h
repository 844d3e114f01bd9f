#pragma once
// Files: CFile (a file of the file system, on a POSIX descriptor), CMemFile (a growing block of
// memory) and CStdioFile (a buffered stream with text lines). Failures throw CFileException*
// with MFC's causes and the file name; Open with a CFileException* reports instead of throwing.
// Sharing modes are kept between framework files (of this or another process) with advisory locks:
// shareCompat and shareExclusive and shareDenyRead lock exclusively, shareDenyWrite shared.

#include "mfc/CObject.h"
#include "mfc/CString.h"
#include "mfc/CTime.h"
#include "mfc/export.h"
#include "win32/types.h"

#include <cstdio>

class CFileException;

struct CFileStatus {
    CTime m_ctime; // time of the last status change
    CTime m_mtime;
    CTime m_atime;
    ULONGLONG m_size = 0;
    BYTE m_attribute = 0; // CFile::Attribute bits
    CString m_szFullName;
};

class QZMFC_API CFile : public CObject
{
    DECLARE_DYNAMIC(CFile)
  public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080, // always so: descriptors close on exec
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000, // CStdioFile: lines end in "\n" or "\r\n" when read
        typeBinary = 0x8000,
    };
    enum Attribute : BYTE {
        normal = 0x00,
        readOnly = 0x01,
        hidden = 0x02,
        system = 0x04,
        volume = 0x08,
        directory = 0x10,
        archive = 0x20,
    };
    enum SeekPosition : UINT { begin = 0x0, current = 0x1, end = 0x2 };
    static constexpr UINT hFileNull = static_cast<UINT>(-1);

    CFile();
    // Takes an open descriptor; Close closes it, destroying the object does not.
    explicit CFile(int hFile);
    // Opens, or throws CFileException*.
    CFile(LPCTSTR lpszFileName, UINT nOpenFlags);
    ~CFile() override;

    // The descriptor, hFileNull when closed.
    UINT m_hFile;

    virtual ULONGLONG GetPosition() const;
    BOOL GetStatus(CFileStatus& rStatus) const;
    // The name with its folder (the absolute path), only the name, the name without extension.
    virtual CString GetFilePath() const;
    virtual CString GetFileName() const;
    virtual CString GetFileTitle() const;
    virtual void SetFilePath(LPCTSTR lpszNewName);

    // Returns FALSE and fills *pError (when given) on failure; never throws for the open itself.
    virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);

    // Fails, as on Windows, when the new name exists already.
    static void Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName);
    static void Remove(LPCTSTR lpszFileName);
    static BOOL GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus);

    ULONGLONG SeekToEnd();
    void SeekToBegin();

    virtual CFile* Duplicate() const;
    // Returns the new position; a position before the start throws badSeek.
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    virtual void SetLength(ULONGLONG dwNewLen);
    virtual ULONGLONG GetLength() const;
    // Returns the bytes read: fewer than nCount only at the end of the file.
    virtual UINT Read(void* lpBuf, UINT nCount);
    virtual void Write(const void* lpBuf, UINT nCount);
    // Writes buffered data through to the disk.
    virtual void Flush();
    virtual void Close();
    // Closes without reporting errors.
    virtual void Abort();

    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;

  protected:
    // Throws a CFileException for errno with this file's name.
    [[noreturn]] void ThrowErrno(int nErrno) const;
    void CheckOpen() const;

    BOOL m_bCloseOnDelete;
    CString m_strFileName;
};

// A file in memory that grows by nGrowBytes (at least) as it is written.
class QZMFC_API CMemFile : public CFile
{
    DECLARE_DYNAMIC(CMemFile)
  public:
    explicit CMemFile(UINT nGrowBytes = 1024);
    // Works on the caller's buffer (see Attach).
    CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    ~CMemFile() override;

    // With nGrowBytes 0 the buffer holds the file (nBufferSize bytes long) and cannot grow; else the
    // file starts empty and the buffer, which must come from malloc, is reallocated as it grows. The
    // buffer stays the caller's: get it back with Detach and free it.
    void Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    // Gives up the buffer (the file is then empty); the caller frees it with free().
    BYTE* Detach();

    ULONGLONG GetPosition() const override;
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    void SetLength(ULONGLONG dwNewLen) override;
    ULONGLONG GetLength() const override;
    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    void Flush() override;
    void Close() override;
    void Abort() override;
    CFile* Duplicate() const override;

  protected:
    virtual BYTE* Alloc(SIZE_T nBytes);
    virtual BYTE* Realloc(BYTE* lpMem, SIZE_T nBytes);
    virtual BYTE* Memcpy(BYTE* lpMemTarget, const BYTE* lpMemSource, SIZE_T nBytes);
    virtual void Free(BYTE* lpMem);
    // Makes the buffer at least dwNewLen long; throws CMemoryException when it cannot grow.
    virtual void GrowFile(SIZE_T dwNewLen);

    SIZE_T m_nGrowBytes;
    SIZE_T m_nPosition;
    SIZE_T m_nBufferSize;
    SIZE_T m_nFileSize;
    BYTE* m_lpBuffer;
    BOOL m_bAutoDelete;
};

// A buffered file with text lines. In text mode (the default, or typeText) ReadString takes lines
// ending in "\n" or "\r\n"; WriteString writes "\n" as it is. Read and Write move bytes unchanged.
class QZMFC_API CStdioFile : public CFile
{
    DECLARE_DYNAMIC(CStdioFile)
  public:
    CStdioFile();
    // Takes an open stream; Close closes it, destroying the object does not.
    explicit CStdioFile(FILE* pOpenStream);
    CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags);
    ~CStdioFile() override;

    FILE* m_pStream;

    virtual void WriteString(LPCTSTR lpsz);
    // Reads at most nMax - 1 bytes, up to and with the line end (given as "\n"); NULL at the end.
    virtual LPTSTR ReadString(LPTSTR lpsz, UINT nMax);
    // Reads a line without its end; FALSE at the end of the file.
    virtual BOOL ReadString(CString& rString);

    BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    ULONGLONG GetPosition() const override;
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    void SetLength(ULONGLONG dwNewLen) override;
    ULONGLONG GetLength() const override;
    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    // Hands the stream's buffer to the file (the disk is not synchronised, as with fflush).
    void Flush() override;
    void Close() override;
    void Abort() override;
    CFile* Duplicate() const override;

  protected:
    void CheckStream() const;
    int GetChar();

    BOOL m_bTextMode;
};
