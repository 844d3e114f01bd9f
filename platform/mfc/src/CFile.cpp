/*
 * Implements file access over POSIX descriptors, over a memory buffer and over stdio streams
 * behind one interface. A disk file goes through Open, which locks and possibly truncates it
 * before the object takes the descriptor; later calls check the handle and turn errno into a
 * thrown CFileException. The memory variant keeps position, length and capacity itself and grows
 * its buffer on demand. The stream variant opens through the base class and then wraps the
 * descriptor, so from then on the stream owns it and its buffer must be flushed before the
 * descriptor is used directly.
 */
#include "mfc/CFile.h"

#include "FileError.h"
#include "mfc/CDumpContext.h"
#include "mfc/CException.h"
#include "win32/error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

int Fd(UINT hFile)
{
    return static_cast<int>(hFile);
}

// Makes the name independent of later changes of the working directory. The clean-up is textual,
// so "/a/b/../c.txt" becomes "/a/c.txt" without resolving symbolic links. If no absolute path can
// be formed, the name is kept as given.
CString AbsolutePath(LPCTSTR lpszFileName)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(lpszFileName), ec);
    if (ec)
        return CString(lpszFileName);
    return CString(p.lexically_normal().string().c_str());
}

// ENOENT means the folder is missing (a bad path) or only the file is.
LONG OpenError(int err, LPCTSTR lpszFileName)
{
    if (err == ENOENT) {
        std::filesystem::path parent = std::filesystem::path(lpszFileName).parent_path();
        std::error_code ec;
        if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
            return static_cast<LONG>(ERROR_PATH_NOT_FOUND);
    }
    // A bare name such as "a.txt" has no parent part, so its ENOENT skips the folder test and gets
    // the ordinary translation.
    return lw::FileErrorFromErrno(err);
}

// Open reports failures through this object instead of throwing. Callers may pass null when the
// FALSE result is enough for them.
void FillError(CFileException* pError, LONG osError, LPCTSTR lpszFileName)
{
    if (!pError)
        return;
    pError->m_lOsError = osError;
    pError->m_cause = CFileException::OsErrorToException(osError);
    pError->m_strFileName = lpszFileName;
}

} // namespace

// --- CFile -----------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CFile, CObject)

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE)
{
}

// Borrows the descriptor: the close flag stays FALSE, so the destructor leaves it open. An
// explicit Close or Abort still closes it.
CFile::CFile(int hFile) : m_hFile(static_cast<UINT>(hFile)), m_bCloseOnDelete(FALSE)
{
}

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) : m_hFile(hFileNull), m_bCloseOnDelete(FALSE)
{
    // Open fills this local object, and its fields are copied into a heap exception, since a
    // pointer to the local one would dangle once the constructor is left.
    CFileException e;
    if (!Open(lpszFileName, nOpenFlags, &e))
        AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CFile::~CFile()
{
    // Abort is used because Close can throw, which a destructor must not let happen. A failure
    // while closing is therefore lost here; callers who care must call Close themselves.
    if (m_hFile != hFileNull && m_bCloseOnDelete)
        Abort();
}

void CFile::ThrowErrno(int nErrno) const
{
    CFileException::ThrowErrno(nErrno, m_strFileName);
}

void CFile::CheckOpen() const
{
    if (m_hFile == hFileNull)
        AfxThrowFileException(CFileException::invalidFile, static_cast<LONG>(ERROR_INVALID_HANDLE),
                              m_strFileName);
}

// Any file already held is given up first, even if the new open then fails. The members are set
// only at the very end, so a FALSE return leaves the object closed.
BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    if (m_hFile != hFileNull)
        Abort();
    if (!lpszFileName || !*lpszFileName) {
        FillError(pError, static_cast<LONG>(ERROR_BAD_PATHNAME), lpszFileName);
        return FALSE;
    }
    // Keeps the descriptor from being inherited by programs started through exec.
    int flags = O_CLOEXEC;
    switch (nOpenFlags & 3) {
    case modeRead:
        flags |= O_RDONLY;
        break;
    case modeWrite:
        flags |= O_WRONLY;
        break;
    case modeReadWrite:
        flags |= O_RDWR;
        break;
    default:
        FillError(pError, static_cast<LONG>(ERROR_INVALID_PARAMETER), lpszFileName);
        return FALSE;
    }
    if (nOpenFlags & modeCreate)
        flags |= O_CREAT;

    int fd;
    do
        fd = ::open(lpszFileName, flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        FillError(pError, OpenError(errno, lpszFileName), lpszFileName);
        return FALSE;
    }
    // Closes the descriptor that the object does not own yet. Its argument is evaluated before the
    // close runs, so the errno passed in is still that of the failed call.
    auto fail = [&](LONG osError) {
        ::close(fd);
        FillError(pError, osError, lpszFileName);
        return FALSE;
    };
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return fail(lw::FileErrorFromErrno(errno));
    // The system lets a directory be opened for reading, so it has to be turned away here.
    if (S_ISDIR(st.st_mode))
        return fail(static_cast<LONG>(ERROR_ACCESS_DENIED));

    // Share modes become flock locks: shareDenyWrite takes a shared one, so several such opens
    // coexist, while an exclusive holder shuts them out. These locks are advisory and bind only
    // those who also use flock. They belong to the open file, so a descriptor made by Duplicate
    // shares the lock until the last one is closed.
    int lock = 0;
    switch (nOpenFlags & 0x70) {
    case shareDenyNone:
        break;
    case shareDenyWrite:
        lock = LOCK_SH;
        break;
    default:
        lock = LOCK_EX;
        break; // compatibility mode is exclusive, as on Windows
    }
    // LOCK_NB makes a conflict fail at once instead of waiting for the other holder.
    if (lock && ::flock(fd, lock | LOCK_NB) != 0) {
        int err = errno;
        // Some file systems cannot lock at all; the file is then shared.
        if (err == EWOULDBLOCK)
            return fail(static_cast<LONG>(ERROR_SHARING_VIOLATION));
        if (err != ENOLCK && err != EOPNOTSUPP && err != EINVAL)
            return fail(lw::FileErrorFromErrno(err));
    }
    // Truncate only once the file is ours, so a refused open leaves it whole.
    if ((nOpenFlags & modeCreate) && !(nOpenFlags & modeNoTruncate) && S_ISREG(st.st_mode) &&
        ::ftruncate(fd, 0) != 0)
        return fail(lw::FileErrorFromErrno(errno));

    m_hFile = static_cast<UINT>(fd);
    m_bCloseOnDelete = TRUE;
    m_strFileName = AbsolutePath(lpszFileName);
    return TRUE;
}

ULONGLONG CFile::GetPosition() const
{
    CheckOpen();
    off_t pos = ::lseek(Fd(m_hFile), 0, SEEK_CUR);
    if (pos < 0)
        ThrowErrno(errno);
    return static_cast<ULONGLONG>(pos);
}

// Looks the file up again by its stored name, not through the handle, so it describes whatever is
// at that path now. An object built from a bare descriptor has no name and gets FALSE.
BOOL CFile::GetStatus(CFileStatus& rStatus) const
{
    if (m_hFile == hFileNull || !GetStatus(m_strFileName, rStatus))
        return FALSE;
    return TRUE;
}

CString CFile::GetFilePath() const
{
    return m_strFileName;
}

CString CFile::GetFileName() const
{
    int slash = m_strFileName.ReverseFind('/');
    return slash < 0 ? m_strFileName : m_strFileName.Mid(slash + 1);
}

CString CFile::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    // The test is > 0, not >= 0, so ".profile" keeps its whole name instead of becoming empty.
    // Only the last extension goes: "a.tar.gz" gives "a.tar".
    return dot > 0 ? name.Left(dot) : name;
}

// Changes only the recorded name, which error reports and GetStatus use; the open file is neither
// moved nor reopened.
void CFile::SetFilePath(LPCTSTR lpszNewName)
{
    m_strFileName = lpszNewName ? AbsolutePath(lpszNewName) : CString();
}

void CFile::Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName)
{
    if (!lpszOldName || !lpszNewName)
        AfxThrowFileException(CFileException::badPath, static_cast<LONG>(ERROR_BAD_PATHNAME), lpszOldName);
    // With RENAME_NOREPLACE the kernel checks and renames in one step, and an existing target
    // fails with EEXIST.
    if (::renameat2(AT_FDCWD, lpszOldName, AT_FDCWD, lpszNewName, RENAME_NOREPLACE) == 0)
        return;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // The file system cannot refuse to replace: check first.
        struct stat st;
        // lstat does not follow links, so a symbolic link pointing nowhere also counts as an
        // existing target.
        if (::lstat(lpszNewName, &st) == 0)
            CFileException::ThrowOsError(static_cast<LONG>(ERROR_ALREADY_EXISTS), lpszOldName);
        if (::rename(lpszOldName, lpszNewName) == 0)
            return;
        err = errno;
    }
    if (err == EEXIST)
        CFileException::ThrowOsError(static_cast<LONG>(ERROR_ALREADY_EXISTS), lpszOldName);
    CFileException::ThrowOsError(OpenError(err, lpszOldName), lpszOldName);
}

void CFile::Remove(LPCTSTR lpszFileName)
{
    if (!lpszFileName)
        AfxThrowFileException(CFileException::badPath, static_cast<LONG>(ERROR_BAD_PATHNAME), lpszFileName);
    if (::unlink(lpszFileName) != 0)
        CFileException::ThrowOsError(OpenError(errno, lpszFileName), lpszFileName);
}

// On FALSE rStatus is left untouched. A symbolic link is followed, so size and times are those of
// its target.
BOOL CFile::GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus)
{
    struct stat st;
    if (!lpszFileName || ::stat(lpszFileName, &st) != 0)
        return FALSE;
    rStatus.m_ctime = CTime(st.st_ctime);
    rStatus.m_mtime = CTime(st.st_mtime);
    rStatus.m_atime = CTime(st.st_atime);
    rStatus.m_size = static_cast<ULONGLONG>(st.st_size);
    rStatus.m_szFullName = AbsolutePath(lpszFileName);
    BYTE attribute = normal;
    if (S_ISDIR(st.st_mode))
        attribute |= directory;
    // Asks whether this process may write, so the answer depends on the user and the file system,
    // not just on the permission bits.
    if (::access(lpszFileName, W_OK) != 0)
        attribute |= readOnly;
    // Names starting with a dot count as hidden, except "." and "..", which stand for folders.
    std::string name = std::filesystem::path(lpszFileName).filename().string();
    if (name.size() > 1 && name[0] == '.' && name != "..")
        attribute |= hidden;
    rStatus.m_attribute = attribute;
    return TRUE;
}

ULONGLONG CFile::SeekToEnd()
{
    return Seek(0, end);
}

void CFile::SeekToBegin()
{
    Seek(0, begin);
}

// The new descriptor shares the file offset with this one, so a seek or read on either moves both.
// The caller owns the returned object and must delete it.
CFile* CFile::Duplicate() const
{
    CheckOpen();
    int fd = ::fcntl(Fd(m_hFile), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        ThrowErrno(errno);
    auto* copy = new CFile(fd);
    // The descriptor constructor only borrows, so ownership has to be set by hand or the copy
    // would never be closed by its destructor.
    copy->m_bCloseOnDelete = TRUE;
    copy->m_strFileName = m_strFileName;
    return copy;
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    CheckOpen();
    int whence = nFrom == current ? SEEK_CUR : (nFrom == end ? SEEK_END : SEEK_SET);
    if (nFrom > end)
        AfxThrowInvalidArgException();
    off_t pos = ::lseek(Fd(m_hFile), static_cast<off_t>(lOff), whence);
    if (pos < 0) {
        // lseek reports EINVAL when the target would lie before the start of the file. A target
        // past the end is accepted, and the file grows only when something is written there.
        if (errno == EINVAL)
            AfxThrowFileException(CFileException::badSeek, 131, m_strFileName); // ERROR_NEGATIVE_SEEK
        ThrowErrno(errno);
    }
    return static_cast<ULONGLONG>(pos);
}

void CFile::SetLength(ULONGLONG dwNewLen)
{
    CheckOpen();
    // The offset does not move, so after shortening it can lie beyond the new end.
    // CMemFile::SetLength pulls it back instead.
    if (::ftruncate(Fd(m_hFile), static_cast<off_t>(dwNewLen)) != 0)
        ThrowErrno(errno == EINVAL ? EBADF : errno);
}

ULONGLONG CFile::GetLength() const
{
    CheckOpen();
    struct stat st;
    if (::fstat(Fd(m_hFile), &st) != 0)
        ThrowErrno(errno);
    return static_cast<ULONGLONG>(st.st_size);
}

// Repeats until the request is met, because one read may deliver less. Asking for 100 bytes that
// arrive as 60 and 40 returns 100, while 60 followed by end of file returns 60. An error throws
// even if earlier rounds delivered data, and that count is lost.
UINT CFile::Read(void* lpBuf, UINT nCount)
{
    CheckOpen();
    if (nCount == 0)
        return 0;
    if (!lpBuf)
        AfxThrowInvalidArgException();
    auto* p = static_cast<char*>(lpBuf);
    UINT done = 0;
    while (done < nCount) {
        ssize_t n = ::read(Fd(m_hFile), p + done, nCount - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A descriptor opened for writing only: Windows calls it access denied.
            ThrowErrno(errno == EBADF ? EACCES : errno);
        }
        if (n == 0)
            break;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CFile::Write(const void* lpBuf, UINT nCount)
{
    CheckOpen();
    if (nCount == 0)
        return;
    if (!lpBuf)
        AfxThrowInvalidArgException();
    auto* p = static_cast<const char*>(lpBuf);
    UINT done = 0;
    while (done < nCount) {
        ssize_t n = ::write(Fd(m_hFile), p + done, nCount - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno == EBADF ? EACCES : errno);
        }
        // A write that makes no progress would keep this loop running forever, so it is reported
        // as a full disk.
        if (n == 0)
            ThrowErrno(ENOSPC);
        done += static_cast<UINT>(n);
    }
}

void CFile::Flush()
{
    if (m_hFile == hFileNull)
        return;
    // Descriptors that cannot be synchronised, such as pipes, answer EINVAL; that and EROFS are
    // ignored because there is nothing to bring to disk.
    if (::fdatasync(Fd(m_hFile)) != 0 && errno != EINVAL && errno != EROFS)
        ThrowErrno(errno);
}

void CFile::Close()
{
    bool failed = false;
    int err = 0;
    if (m_hFile != hFileNull) {
        // On Linux the descriptor is already released when close reports EINTR. A retry could
        // close an unrelated file that has since received the same number.
        if (::close(Fd(m_hFile)) != 0 && errno != EINTR) {
            failed = true;
            err = errno;
        }
    }
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    // The members are reset before the throw, so the object counts as closed even on failure; the
    // copy keeps the name for the exception.
    CString name = m_strFileName;
    m_strFileName.Empty();
    if (failed)
        CFileException::ThrowErrno(err, name);
}

// Closes without reporting errors and without looking at m_bCloseOnDelete, so a borrowed
// descriptor is closed too.
void CFile::Abort()
{
    if (m_hFile != hFileNull)
        ::close(Fd(m_hFile));
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
}

void CFile::AssertValid() const
{
    CObject::AssertValid();
}

void CFile::Dump(CDumpContext& dc) const
{
    CObject::Dump(dc);
    dc << "with handle " << m_hFile << " and name \"" << m_strFileName << "\"\n";
}

// --- CMemFile --------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(UINT nGrowBytes)
    : m_nGrowBytes(nGrowBytes), m_nPosition(0), m_nBufferSize(0), m_nFileSize(0), m_lpBuffer(nullptr),
      m_bAutoDelete(TRUE)
{
}

// Runs the plain constructor first so that Attach finds a null buffer and does not try to close an
// indeterminate one.
CMemFile::CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) : CMemFile(0)
{
    Attach(lpBuffer, nBufferSize, nGrowBytes);
}

// Calls made from a destructor stop at this class, so a Free overridden further down is not
// reached. A derived class with its own allocator has to close in its own destructor.
CMemFile::~CMemFile()
{
    if (m_lpBuffer)
        Close();
}

void CMemFile::Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes)
{
    if (m_lpBuffer)
        Close();
    m_nGrowBytes = nGrowBytes;
    m_nPosition = 0;
    m_nBufferSize = lpBuffer ? nBufferSize : 0;
    // With no growth step the buffer is taken as finished content: 100 bytes attached give a
    // length of 100 and a fixed capacity. With a step it is taken as empty space, the length
    // starts at 0 and writes overwrite it.
    m_nFileSize = nGrowBytes == 0 ? m_nBufferSize : 0;
    m_lpBuffer = lpBuffer;
    // Close will not free the buffer, even after it has grown. Growing passes it to Realloc, so a
    // buffer attached with a growth step must come from a matching allocator.
    m_bAutoDelete = FALSE;
}

// Hands the buffer to the caller, who must free it from now on. The length is reset as well, so it
// has to be read beforehand.
BYTE* CMemFile::Detach()
{
    BYTE* lpBuffer = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_nFileSize = 0;
    m_nBufferSize = 0;
    m_nPosition = 0;
    return lpBuffer;
}

BYTE* CMemFile::Alloc(SIZE_T nBytes)
{
    return static_cast<BYTE*>(std::malloc(nBytes));
}

BYTE* CMemFile::Realloc(BYTE* lpMem, SIZE_T nBytes)
{
    return static_cast<BYTE*>(std::realloc(lpMem, nBytes));
}

BYTE* CMemFile::Memcpy(BYTE* lpMemTarget, const BYTE* lpMemSource, SIZE_T nBytes)
{
    return static_cast<BYTE*>(std::memcpy(lpMemTarget, lpMemSource, nBytes));
}

void CMemFile::Free(BYTE* lpMem)
{
    std::free(lpMem);
}

void CMemFile::GrowFile(SIZE_T dwNewLen)
{
    if (dwNewLen <= m_nBufferSize)
        return;
    if (m_nGrowBytes == 0)
        AfxThrowMemoryException();
    // Whole steps of m_nGrowBytes, and at least half again, so long writes stay linear.
    SIZE_T want = std::max(dwNewLen, m_nBufferSize + m_nBufferSize / 2);
    // Keeps the rounding sum in the next step from wrapping round to a small size.
    if (want > SIZE_MAX - m_nGrowBytes)
        AfxThrowMemoryException();
    // Rounds up to a multiple of the step. With a step of 1024, a first write of 10 bytes
    // allocates 1024; a full buffer of 4096 that needs 4100 asks for 6144, which is already a
    // multiple.
    SIZE_T size = (want + m_nGrowBytes - 1) / m_nGrowBytes * m_nGrowBytes;
    // The result goes into a separate pointer, because a failed realloc leaves the old block
    // valid; the file then keeps its contents when the exception is thrown.
    BYTE* p = m_lpBuffer ? Realloc(m_lpBuffer, size) : Alloc(size);
    if (!p)
        AfxThrowMemoryException();
    m_lpBuffer = p;
    m_nBufferSize = size;
}

ULONGLONG CMemFile::GetPosition() const
{
    return m_nPosition;
}

ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom)
{
    LONGLONG base = nFrom == begin ? 0
                                   : (nFrom == current ? static_cast<LONGLONG>(m_nPosition)
                                                       : static_cast<LONGLONG>(m_nFileSize));
    if (nFrom > end)
        AfxThrowInvalidArgException();
    // The first half refuses a result before the start, such as -20 from the end of a 10-byte
    // file. The second tests by subtraction, since adding first could overflow.
    if ((lOff < 0 && base + lOff < 0) || (lOff > 0 && lOff > LLONG_MAX - base))
        AfxThrowFileException(CFileException::badSeek, 131, m_strFileName);
    m_nPosition = static_cast<SIZE_T>(base + lOff);
    return m_nPosition;
}

void CMemFile::SetLength(ULONGLONG dwNewLen)
{
    if (dwNewLen > SIZE_MAX)
        AfxThrowMemoryException();
    auto n = static_cast<SIZE_T>(dwNewLen);
    if (n > m_nBufferSize)
        GrowFile(n);
    // Shrinking leaves old bytes in the buffer, so they must be cleared when the length grows
    // again: cut from 100 to 10 and then set to 50, bytes 10 to 49 read as zero.
    if (n > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, n - m_nFileSize);
    if (n < m_nPosition)
        m_nPosition = n;
    m_nFileSize = n;
}

ULONGLONG CMemFile::GetLength() const
{
    return m_nFileSize;
}

UINT CMemFile::Read(void* lpBuf, UINT nCount)
{
    // Reading at or past the end is not an error, and this test also keeps the subtraction below
    // from wrapping.
    if (nCount == 0 || m_nPosition >= m_nFileSize)
        return 0;
    if (!lpBuf)
        AfxThrowInvalidArgException();
    SIZE_T n = std::min<SIZE_T>(nCount, m_nFileSize - m_nPosition);
    Memcpy(static_cast<BYTE*>(lpBuf), m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return static_cast<UINT>(n);
}

void CMemFile::Write(const void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return;
    if (!lpBuf)
        AfxThrowInvalidArgException();
    if (m_nPosition > SIZE_MAX - nCount)
        AfxThrowMemoryException();
    SIZE_T end = m_nPosition + nCount;
    if (end > m_nBufferSize)
        GrowFile(end);
    // A seek may have gone past the end; the gap is zeroed so that stale buffer content never
    // becomes part of the file.
    if (m_nPosition > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    Memcpy(m_lpBuffer + m_nPosition, static_cast<const BYTE*>(lpBuf), nCount);
    m_nPosition = end;
    // Overwriting in the middle must not shorten the file: 10 bytes written at 20 in a 100-byte
    // file leave the length at 100.
    m_nFileSize = std::max(m_nFileSize, end);
}

void CMemFile::Flush()
{
}

void CMemFile::Close()
{
    // Without a growth step and a buffer, a later write throws a memory exception until Attach
    // supplies both or a large enough buffer.
    m_nGrowBytes = 0;
    m_nPosition = 0;
    m_nBufferSize = 0;
    m_nFileSize = 0;
    if (m_lpBuffer && m_bAutoDelete)
        Free(m_lpBuffer);
    m_lpBuffer = nullptr;
}

void CMemFile::Abort()
{
    Close();
}

CFile* CMemFile::Duplicate() const
{
    AfxThrowNotSupportedException();
}

// --- CStdioFile ------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CStdioFile, CFile)

CStdioFile::CStdioFile() : m_pStream(nullptr), m_bTextMode(TRUE)
{
}

// Borrows the stream: the close flag stays FALSE, so neither destructor closes it.
CStdioFile::CStdioFile(FILE* pOpenStream) : m_pStream(pOpenStream), m_bTextMode(TRUE)
{
    if (pOpenStream)
        m_hFile = static_cast<UINT>(fileno(pOpenStream));
}

CStdioFile::CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags) : CStdioFile()
{
    CFileException e;
    if (!Open(lpszFileName, nOpenFlags, &e))
        AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CStdioFile::~CStdioFile()
{
    // Abort also clears m_hFile, which stops the base destructor from closing the same descriptor
    // a second time.
    if (m_pStream && m_bCloseOnDelete)
        Abort();
}

BOOL CStdioFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    if (m_pStream)
        Abort();
    if (!CFile::Open(lpszFileName, nOpenFlags & ~static_cast<UINT>(typeText | typeBinary), pError))
        return FALSE;
    const char* mode = "r";
    if ((nOpenFlags & 3) == modeWrite)
        mode = "w"; // fdopen neither truncates nor moves: CFile::Open did what the flags ask
    else if ((nOpenFlags & 3) == modeReadWrite)
        mode = "r+";
    m_pStream = ::fdopen(Fd(m_hFile), mode);
    if (!m_pStream) {
        int err = errno;
        // Error code and name are saved first, because CFile::Abort may change errno and empties
        // the name.
        CString name = m_strFileName;
        CFile::Abort();
        FillError(pError, lw::FileErrorFromErrno(err), name);
        return FALSE;
    }
    m_bTextMode = (nOpenFlags & typeBinary) ? FALSE : TRUE;
    return TRUE;
}

void CStdioFile::CheckStream() const
{
    if (!m_pStream)
        AfxThrowFileException(CFileException::invalidFile, static_cast<LONG>(ERROR_INVALID_HANDLE),
                              m_strFileName);
}

// getc returns EOF both at the end and on an error, so ferror tells them apart. The error state is
// cleared before the throw to keep a later read from failing on the old flag.
int CStdioFile::GetChar()
{
    int c = std::getc(m_pStream);
    if (c == EOF && std::ferror(m_pStream)) {
        int err = errno;
        std::clearerr(m_pStream);
        ThrowErrno(err == EBADF ? EACCES : err);
    }
    return c;
}

void CStdioFile::WriteString(LPCTSTR lpsz)
{
    CheckStream();
    if (!lpsz)
        AfxThrowInvalidArgException();
    if (std::fputs(lpsz, m_pStream) == EOF) {
        int err = errno;
        std::clearerr(m_pStream);
        ThrowErrno(err == EBADF ? EACCES : err);
    }
}

// Keeps the newline in the buffer, unlike the CString overload, so a caller can tell a complete
// line from one cut short. With nMax 5, "abcdef" is delivered as "abcd" and then "ef".
LPTSTR CStdioFile::ReadString(LPTSTR lpsz, UINT nMax)
{
    CheckStream();
    if (!lpsz || nMax == 0)
        AfxThrowInvalidArgException();
    UINT n = 0;
    bool any = false;
    while (n + 1 < nMax) {
        int c = GetChar();
        if (c == EOF)
            break;
        any = true;
        // In text mode CR LF becomes a single newline. A lone CR is kept, and the character read
        // after it is pushed back for the next round.
        if (c == '\r' && m_bTextMode) {
            int next = GetChar();
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                std::ungetc(next, m_pStream);
        }
        lpsz[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    lpsz[n] = '\0';
    // Null means the end was reached with nothing read. A buffer of 1 has room for the terminator
    // alone, so nothing is read and the empty string is returned.
    return (any || nMax == 1) ? lpsz : nullptr;
}

BOOL CStdioFile::ReadString(CString& rString)
{
    CheckStream();
    std::string line;
    bool any = false;
    for (;;) {
        int c = GetChar();
        if (c == EOF)
            break;
        any = true;
        if (c == '\n')
            break;
        line += static_cast<char>(c);
    }
    // The newline was dropped in the loop, so "abc\r\n" leaves a CR at the end, which text mode
    // removes.
    if (m_bTextMode && !line.empty() && line.back() == '\r')
        line.pop_back();
    rString = CString(line.data(), static_cast<int>(line.size()));
    // An empty line gives TRUE with an empty string; only the end of the file without a single
    // character gives FALSE.
    return any ? TRUE : FALSE;
}

ULONGLONG CStdioFile::GetPosition() const
{
    CheckStream();
    // The descriptor's own offset may be ahead because of read-ahead or behind because of
    // unwritten data, so the stream has to be asked.
    off_t pos = ::ftello(m_pStream);
    if (pos < 0)
        ThrowErrno(errno);
    return static_cast<ULONGLONG>(pos);
}

ULONGLONG CStdioFile::Seek(LONGLONG lOff, UINT nFrom)
{
    CheckStream();
    if (nFrom > end)
        AfxThrowInvalidArgException();
    int whence = nFrom == current ? SEEK_CUR : (nFrom == end ? SEEK_END : SEEK_SET);
    if (::fseeko(m_pStream, static_cast<off_t>(lOff), whence) != 0) {
        if (errno == EINVAL)
            AfxThrowFileException(CFileException::badSeek, 131, m_strFileName);
        ThrowErrno(errno);
    }
    return GetPosition();
}

void CStdioFile::SetLength(ULONGLONG dwNewLen)
{
    CheckStream();
    // Bytes still in the stream buffer would otherwise reach the file after the cut and change its
    // length again.
    Flush();
    CFile::SetLength(dwNewLen);
}

ULONGLONG CStdioFile::GetLength() const
{
    CheckStream();
    // fstat sees only what has left the stream buffer, so pending writes are pushed out first to
    // be counted.
    if (std::fflush(m_pStream) != 0)
        ThrowErrno(errno);
    return CFile::GetLength();
}

UINT CStdioFile::Read(void* lpBuf, UINT nCount)
{
    CheckStream();
    if (nCount == 0)
        return 0;
    if (!lpBuf)
        AfxThrowInvalidArgException();
    // Bytes arrive unchanged even in text mode; only the string reader folds line ends.
    size_t n = std::fread(lpBuf, 1, nCount, m_pStream);
    if (n < nCount && std::ferror(m_pStream)) {
        int err = errno;
        std::clearerr(m_pStream);
        ThrowErrno(err == EBADF ? EACCES : err);
    }
    return static_cast<UINT>(n);
}

void CStdioFile::Write(const void* lpBuf, UINT nCount)
{
    CheckStream();
    if (nCount == 0)
        return;
    if (!lpBuf)
        AfxThrowInvalidArgException();
    if (std::fwrite(lpBuf, 1, nCount, m_pStream) != nCount) {
        int err = errno;
        std::clearerr(m_pStream);
        ThrowErrno(err == EBADF ? EACCES : err);
    }
}

// Passes buffered data to the system but does not wait for the disk as CFile::Flush does.
void CStdioFile::Flush()
{
    if (m_pStream && std::fflush(m_pStream) != 0)
        ThrowErrno(errno);
}

void CStdioFile::Close()
{
    if (!m_pStream)
        return CFile::Close();
    int result = 0;
    int err = 0;
    // fclose writes the remaining buffer and closes the descriptor too, so m_hFile is only reset
    // afterwards. An error from an earlier buffered write may first show up here.
    result = std::fclose(m_pStream);
    err = errno;
    m_pStream = nullptr;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    CString name = m_strFileName;
    m_strFileName.Empty();
    if (result != 0)
        CFileException::ThrowErrno(err, name);
}

// Buffered data is still written by fclose, but a failure is ignored.
void CStdioFile::Abort()
{
    if (m_pStream)
        std::fclose(m_pStream);
    m_pStream = nullptr;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
}

CFile* CStdioFile::Duplicate() const
{
    AfxThrowNotSupportedException();
}
