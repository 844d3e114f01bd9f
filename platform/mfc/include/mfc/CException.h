#pragma once
// The framework's exceptions. As in MFC they are thrown by pointer and caught by pointer:
//     try { ... } catch (CFileException* e) { ...; e->Delete(); }
// Delete() frees the exception unless it is a static one (out of memory and the other simple ones
// are static: Delete does nothing for them). Every class here is exported so handlers in any
// library catch it. The TRY/CATCH/END_CATCH macros delete the exception at the end of the handler.

#include "mfc/CObject.h"
#include "mfc/CString.h"
#include "mfc/export.h"
#include "win32/types.h"

class QZMFC_API CException : public CObject
{
    DECLARE_DYNAMIC(CException)
  public:
    explicit CException(BOOL bAutoDelete = TRUE);
    ~CException() override;

    // Frees a heap exception (thrown with new); leaves static ones alone.
    void Delete();

    // Copies the message, cut to nMaxError - 1 bytes and terminated, into lpszError. Returns FALSE
    // (and an empty text) when there is no message.
    virtual BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr);

    BOOL m_bAutoDelete;

  protected:
    // Copies text into the caller's buffer as GetErrorMessage promises.
    static BOOL CopyMessage(const CString& text, LPTSTR lpszError, UINT nMaxError);
};

// An exception with a fixed message.
class QZMFC_API CSimpleException : public CException
{
    DECLARE_DYNAMIC(CSimpleException)
  public:
    explicit CSimpleException(BOOL bAutoDelete = TRUE);
    ~CSimpleException() override;
    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) override;

  protected:
    CSimpleException(BOOL bAutoDelete, LPCSTR lpszMessage);
    LPCSTR m_lpszMessage;
};

class QZMFC_API CMemoryException : public CSimpleException
{
    DECLARE_DYNAMIC(CMemoryException)
  public:
    explicit CMemoryException(BOOL bAutoDelete = TRUE);
    ~CMemoryException() override;
};

class QZMFC_API CNotSupportedException : public CSimpleException
{
    DECLARE_DYNAMIC(CNotSupportedException)
  public:
    explicit CNotSupportedException(BOOL bAutoDelete = TRUE);
    ~CNotSupportedException() override;
};

class QZMFC_API CInvalidArgException : public CSimpleException
{
    DECLARE_DYNAMIC(CInvalidArgException)
  public:
    explicit CInvalidArgException(BOOL bAutoDelete = TRUE);
    ~CInvalidArgException() override;
};

class QZMFC_API CResourceException : public CSimpleException
{
    DECLARE_DYNAMIC(CResourceException)
  public:
    explicit CResourceException(BOOL bAutoDelete = TRUE);
    ~CResourceException() override;
};

// Thrown to end an operation the user already got a message about; it has no message itself.
class QZMFC_API CUserException : public CSimpleException
{
    DECLARE_DYNAMIC(CUserException)
  public:
    explicit CUserException(BOOL bAutoDelete = TRUE);
    ~CUserException() override;
    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) override;
};

class QZMFC_API CFileException : public CException
{
    DECLARE_DYNAMIC(CFileException)
  public:
    enum {
        none,
        generic,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
        genericException = generic,
    };

    // lOsError is a Win32 error code (-1: none).
    explicit CFileException(int cause = CFileException::none, LONG lOsError = -1,
                            LPCTSTR lpszArchiveName = nullptr);
    ~CFileException() override;

    // The cause for a Win32 error code, or for a C run-time errno value.
    static int OsErrorToException(LONG lOsError);
    static int ErrnoToException(int nErrno);
    // Throw a CFileException for the error (m_lOsError holds the Win32 code in both cases).
    [[noreturn]] static void ThrowOsError(LONG lOsError, LPCTSTR lpszFileName = nullptr);
    [[noreturn]] static void ThrowErrno(int nErrno, LPCTSTR lpszFileName = nullptr);

    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) override;
    // The message as GetErrorMessage gives it, whole.
    CString GetMessageText() const;

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

class QZMFC_API CArchiveException : public CException
{
    DECLARE_DYNAMIC(CArchiveException)
  public:
    enum {
        none,
        generic,
        readOnly,  // a write to an archive that loads
        endOfFile, // a read past the end
        writeOnly, // a read from an archive that stores
        badIndex,  // a class or object reference to nothing read before
        badClass,  // an object of an unknown or unexpected class
        badSchema, // an object of another schema than its class has
        genericException = generic,
    };

    explicit CArchiveException(int cause = CArchiveException::none, LPCTSTR lpszArchiveName = nullptr);
    ~CArchiveException() override;

    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) override;
    CString GetMessageText() const;

    int m_cause;
    CString m_strFileName;
};

[[noreturn]] QZMFC_API void AfxThrowMemoryException();
[[noreturn]] QZMFC_API void AfxThrowNotSupportedException();
[[noreturn]] QZMFC_API void AfxThrowInvalidArgException();
[[noreturn]] QZMFC_API void AfxThrowResourceException();
[[noreturn]] QZMFC_API void AfxThrowUserException();
[[noreturn]] QZMFC_API void AfxThrowFileException(int cause, LONG lOsError = -1,
                                                  LPCTSTR lpszFileName = nullptr);
[[noreturn]] QZMFC_API void AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName = nullptr);

namespace lw
{
// Deletes the exception of a CATCH block when the block ends, unless THROW_LAST passes it on.
class ExceptionLink
{
  public:
    explicit ExceptionLink(CException* e) : m_e(e) {}
    ~ExceptionLink()
    {
        if (m_e)
            m_e->Delete();
    }
    ExceptionLink(const ExceptionLink&) = delete;
    ExceptionLink& operator=(const ExceptionLink&) = delete;
    void Keep() { m_e = nullptr; }

  private:
    CException* m_e;
};
} // namespace lw

#define TRY try
#define CATCH(class_name, e)                                                                                 \
    catch (class_name * e)                                                                                   \
    {                                                                                                        \
        lw::ExceptionLink _afxExceptionLink(e);
#define AND_CATCH(class_name, e)                                                                             \
    }                                                                                                        \
    catch (class_name * e)                                                                                   \
    {                                                                                                        \
        lw::ExceptionLink _afxExceptionLink(e);
#define END_CATCH }
#define CATCH_ALL(e) CATCH(CException, e)
#define AND_CATCH_ALL(e) AND_CATCH(CException, e)
#define END_CATCH_ALL }
#define THROW(e) throw e
#define THROW_LAST()                                                                                         \
    do {                                                                                                     \
        _afxExceptionLink.Keep();                                                                            \
        throw;                                                                                               \
    } while (0)
#define DELETE_EXCEPTION(e)                                                                                  \
    do {                                                                                                     \
        (e)->Delete();                                                                                       \
    } while (0)
