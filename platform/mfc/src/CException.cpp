/*
 * Turns failures into thrown exception objects and readable text. An errno value is first
 * translated to a Win32 code, that code is reduced to a cause, and a heap object carrying both
 * plus the file name is thrown by pointer. GetErrorMessage later picks a sentence by cause, fills
 * in the file name and copies the result to the caller's buffer through CopyMessage. A catcher
 * finishes with Delete, which frees only objects made with the auto-delete flag; memory, argument,
 * resource and unsupported-operation failures share one static object per kind, made without it.
 */
#include "mfc/CException.h"

#include "win32/error.h"
#include "win32/format.h"

#include "FileError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{

// Win32 codes that the shared error table does not list yet.
constexpr LONG kErrorCrc = 23;
constexpr LONG kErrorSeek = 25;
constexpr LONG kErrorCurrentDirectory = 16;
constexpr LONG kErrorLockViolation = 33;
constexpr LONG kErrorHandleDiskFull = 39;
constexpr LONG kErrorCannotMake = 82;
constexpr LONG kErrorNegativeSeek = 131;
constexpr LONG kErrorInvalidDrive = 15;

const char kUnnamedFile[] = "an unnamed file";

// Fills the %1 placeholder of a message pattern. With an empty name, "%1 was not found." becomes
// "an unnamed file was not found.", so the sentence still reads whole when the exception was
// raised without a path.
CString WithFileName(LPCSTR pattern, const CString& fileName)
{
    CString text(pattern);
    text.Replace("%1", fileName.IsEmpty() ? CString(kUnnamedFile) : fileName);
    return text;
}

} // namespace

namespace lw
{

// Decides the file-specific errno values here and leaves the rest to the shared
// Win32ErrorFromErrno mapping. The result feeds OsErrorToException, so a choice made here also
// picks the cause: EFBIG becomes ERROR_DISK_FULL and from there diskFull.
LONG FileErrorFromErrno(int nErrno)
{
    switch (nErrno) {
    // Matches CFile::Open, which reports ERROR_ACCESS_DENIED itself when a read-only open lands on
    // a directory.
    case EISDIR:
        return static_cast<LONG>(ERROR_ACCESS_DENIED);
    case ESPIPE:
        return kErrorSeek;
    case ELOOP:
        return static_cast<LONG>(ERROR_PATH_NOT_FOUND);
    case EFBIG:
    case EDQUOT:
        return static_cast<LONG>(ERROR_DISK_FULL);
    // This is what a non-blocking lock attempt reports when another holder is in the way.
    case EWOULDBLOCK:
        return static_cast<LONG>(ERROR_SHARING_VIOLATION);
    default:
        return static_cast<LONG>(Win32ErrorFromErrno(nErrno));
    }
}

} // namespace lw

// --- CException ------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CException, CObject)

CException::CException(BOOL bAutoDelete) : m_bAutoDelete(bAutoDelete)
{
}
CException::~CException() = default;

// The flag must be set only on objects created with new, because this deletes them. After the call
// the pointer may dangle, so a catcher must read the message and cause first.
void CException::Delete()
{
    if (m_bAutoDelete)
        delete this;
}

// The fallback for exceptions that have no text: the outputs are cleared and FALSE tells the
// caller that the empty string is not a message.
BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (lpszError && nMaxError > 0)
        *lpszError = '\0';
    return FALSE;
}

// Shared last step of the message methods. It returns TRUE even when there is no buffer to fill,
// since the result says that a message exists, not that it was copied whole.
BOOL CException::CopyMessage(const CString& text, LPTSTR lpszError, UINT nMaxError)
{
    // Besides skipping the copy, this keeps nMaxError - 1 below from wrapping round at zero. The
    // size includes the terminator, so a buffer of 10 takes at most 9 bytes of text.
    if (!lpszError || nMaxError == 0)
        return TRUE;
    // Cut before a UTF-8 sequence rather than through it.
    const size_t n = lw::Utf8CutLength(text, static_cast<size_t>(text.GetLength()), nMaxError - 1);
    std::memcpy(lpszError, static_cast<LPCTSTR>(text), n);
    lpszError[n] = '\0';
    return TRUE;
}

// --- simple exceptions -----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CSimpleException, CException)

CSimpleException::CSimpleException(BOOL bAutoDelete) : CSimpleException(bAutoDelete, nullptr)
{
}
CSimpleException::CSimpleException(BOOL bAutoDelete, LPCSTR lpszMessage)
    : CException(bAutoDelete), m_lpszMessage(lpszMessage)
{
}
CSimpleException::~CSimpleException() = default;

BOOL CSimpleException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    // The help context has been cleared already, so the base call gets a null pointer for it and
    // only empties the text buffer.
    if (!m_lpszMessage)
        return CException::GetErrorMessage(lpszError, nMaxError, nullptr);
    return CopyMessage(CString(m_lpszMessage), lpszError, nMaxError);
}

IMPLEMENT_DYNAMIC(CMemoryException, CSimpleException)
CMemoryException::CMemoryException(BOOL bAutoDelete) : CSimpleException(bAutoDelete, "Out of memory.")
{
}
CMemoryException::~CMemoryException() = default;

IMPLEMENT_DYNAMIC(CNotSupportedException, CSimpleException)
CNotSupportedException::CNotSupportedException(BOOL bAutoDelete)
    : CSimpleException(bAutoDelete, "An unsupported operation was attempted.")
{
}
CNotSupportedException::~CNotSupportedException() = default;

IMPLEMENT_DYNAMIC(CInvalidArgException, CSimpleException)
CInvalidArgException::CInvalidArgException(BOOL bAutoDelete)
    : CSimpleException(bAutoDelete, "Encountered an improper argument.")
{
}
CInvalidArgException::~CInvalidArgException() = default;

IMPLEMENT_DYNAMIC(CResourceException, CSimpleException)
CResourceException::CResourceException(BOOL bAutoDelete)
    : CSimpleException(bAutoDelete, "A required resource was unavailable.")
{
}
CResourceException::~CResourceException() = default;

IMPLEMENT_DYNAMIC(CUserException, CSimpleException)
CUserException::CUserException(BOOL bAutoDelete) : CSimpleException(bAutoDelete, nullptr)
{
}
CUserException::~CUserException() = default;

// This type is built without a message, so it goes straight to the base version and the caller
// gets FALSE with an empty string.
BOOL CUserException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    return CException::GetErrorMessage(lpszError, nMaxError, pnHelpContext);
}

// The simple exceptions of allocation and argument failures are static: throwing one needs no memory.
void AfxThrowMemoryException()
{
    // Built on the first call and reused by later ones, so two catchers may hold the same address.
    // FALSE makes Delete leave it alone; with TRUE the first catcher would delete an object that
    // was never allocated.
    static CMemoryException s_exception(FALSE);
    throw &s_exception;
}

void AfxThrowNotSupportedException()
{
    static CNotSupportedException s_exception(FALSE);
    throw &s_exception;
}

void AfxThrowInvalidArgException()
{
    static CInvalidArgException s_exception(FALSE);
    throw &s_exception;
}

void AfxThrowResourceException()
{
    static CResourceException s_exception(FALSE);
    throw &s_exception;
}

void AfxThrowUserException()
{
    // Unlike its neighbours this one allocates, so each throw has its own object and the catcher
    // has to release it with Delete.
    throw new CUserException;
}

// --- CFileException --------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CFileException, CException)

CFileException::CFileException(int cause, LONG lOsError, LPCTSTR lpszArchiveName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszArchiveName)
{
}
CFileException::~CFileException() = default;

// Many codes collapse into one cause, so the original code is kept beside it in m_lOsError for
// callers that need the difference. Codes without a case here end as generic, not as none.
int CFileException::OsErrorToException(LONG lOsError)
{
    switch (lOsError) {
    case static_cast<LONG>(NO_ERROR):
        return none;
    case static_cast<LONG>(ERROR_FILE_NOT_FOUND):
        return fileNotFound;
    case static_cast<LONG>(ERROR_PATH_NOT_FOUND):
    case static_cast<LONG>(ERROR_BAD_PATHNAME):
    case static_cast<LONG>(ERROR_INVALID_NAME):
    case static_cast<LONG>(ERROR_FILENAME_EXCED_RANGE):
    case kErrorInvalidDrive:
        return badPath;
    case static_cast<LONG>(ERROR_TOO_MANY_OPEN_FILES):
        return tooManyOpenFiles;
    case static_cast<LONG>(ERROR_ACCESS_DENIED):
    case static_cast<LONG>(ERROR_WRITE_PROTECT):
    // A name that already exists counts as accessDenied, so that is the cause a caller sees when
    // CFile::Rename refuses to replace a file.
    case static_cast<LONG>(ERROR_FILE_EXISTS):
    case static_cast<LONG>(ERROR_ALREADY_EXISTS):
    case static_cast<LONG>(ERROR_DIRECTORY):
        return accessDenied;
    case static_cast<LONG>(ERROR_INVALID_HANDLE):
        return invalidFile;
    case kErrorCurrentDirectory:
        return removeCurrentDir;
    case kErrorCannotMake:
        return directoryFull;
    case kErrorSeek:
    case kErrorNegativeSeek:
        return badSeek;
    case kErrorCrc:
    case static_cast<LONG>(ERROR_READ_FAULT):
    case static_cast<LONG>(ERROR_WRITE_FAULT):
        return hardIO;
    case static_cast<LONG>(ERROR_SHARING_VIOLATION):
        return sharingViolation;
    case kErrorLockViolation:
        return lockViolation;
    case static_cast<LONG>(ERROR_DISK_FULL):
    case kErrorHandleDiskFull:
        return diskFull;
    case static_cast<LONG>(ERROR_HANDLE_EOF):
        return endOfFile;
    default:
        return generic;
    }
}

int CFileException::ErrnoToException(int nErrno)
{
    return OsErrorToException(lw::FileErrorFromErrno(nErrno));
}

void CFileException::ThrowOsError(LONG lOsError, LPCTSTR lpszFileName)
{
    throw new CFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

// Translates once and derives the cause from the same value, so m_cause and m_lOsError of the
// thrown object agree.
void CFileException::ThrowErrno(int nErrno, LPCTSTR lpszFileName)
{
    LONG osError = lw::FileErrorFromErrno(nErrno);
    throw new CFileException(OsErrorToException(osError), osError, lpszFileName);
}

CString CFileException::GetMessageText() const
{
    // Indexed directly by cause, so the order must follow the cause enumeration and endOfFile must
    // stay the last entry. A new cause needs its sentence at the same position and a new upper
    // bound in the check below.
    static const char* const kMessages[] = {
        "No error occurred.",
        "An unknown error occurred while accessing %1.",
        "%1 was not found.",
        "%1 contains an incorrect path.",
        "%1 could not be opened because there are too many open files.",
        "Access to %1 was denied.",
        "An incorrect file handle was associated with %1.",
        "%1 could not be removed because it is the current directory.",
        "%1 could not be created because the directory is full.",
        "Seek failed on %1",
        "A hardware I/O error was reported while accessing %1.",
        "A sharing violation occurred while accessing %1.",
        "A locking violation occurred while accessing %1.",
        "Disk full while accessing %1.",
        "An attempt was made to access %1 past its end.",
    };
    // The cause can be set to any int from outside, as AfxThrowFileException does, so a value such
    // as -1 or 99 is read as generic instead of indexing past the table.
    int cause = (m_cause >= 0 && m_cause <= endOfFile) ? m_cause : static_cast<int>(generic);
    return WithFileName(kMessages[cause], m_strFileName);
}

BOOL CFileException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    // Reports the cause as stored, without the range check that GetMessageText applies to its own
    // copy.
    if (pnHelpContext)
        *pnHelpContext = static_cast<UINT>(m_cause);
    return CopyMessage(GetMessageText(), lpszError, nMaxError);
}

// Takes cause and code as given and does not check that they fit together; ThrowOsError derives
// the cause instead.
void AfxThrowFileException(int cause, LONG lOsError, LPCTSTR lpszFileName)
{
    throw new CFileException(cause, lOsError, lpszFileName);
}

// --- CArchiveException -----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CArchiveException, CException)

CArchiveException::CArchiveException(int cause, LPCTSTR lpszArchiveName)
    : m_cause(cause), m_strFileName(lpszArchiveName)
{
}
CArchiveException::~CArchiveException() = default;

CString CArchiveException::GetMessageText() const
{
    // The same scheme as the file messages, with badSchema as the last valid index.
    static const char* const kMessages[] = {
        "No error occurred.",
        "An unknown error occurred while accessing %1.",
        "An attempt was made to write to the reading %1.",
        "An attempt was made to access %1 past its end.",
        "An attempt was made to read from the writing %1.",
        "%1 has a bad format.",
        "%1 contained an unexpected object.",
        "%1 contains an incorrect schema.",
    };
    int cause = (m_cause >= 0 && m_cause <= badSchema) ? m_cause : static_cast<int>(generic);
    return WithFileName(kMessages[cause], m_strFileName);
}

BOOL CArchiveException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = static_cast<UINT>(m_cause);
    return CopyMessage(GetMessageText(), lpszError, nMaxError);
}

void AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName)
{
    throw new CArchiveException(cause, lpszArchiveName);
}
