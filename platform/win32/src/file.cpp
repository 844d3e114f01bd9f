/*
 * Implements the Win32 file calls on top of POSIX descriptors. CreateFileA opens a descriptor,
 * checks it, and wraps it in a FileObject behind a handle; the handle calls look that object up,
 * work on its descriptor and translate errno into a last error. Windows share modes have no POSIX
 * counterpart, so a process-wide table of open files, guarded by a mutex, is consulted when
 * opening, deleting, moving or copying over a file. The calls that take a path instead go through
 * FileStat, which also supplies attributes, times and the read-only rule.
 */
#include "win32/file.h"

#include "files_internal.h"
#include "win32/error.h"
#include "win32/handle.h"
#include "win32/safesave.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace lw::files
{

namespace
{

// Fills every field except link, which StatAt sets itself because it knows whether the name was a
// link.
void FillStat(const struct statx& sx, FileStat* out)
{
    out->directory = S_ISDIR(sx.stx_mode);
    out->regular = S_ISREG(sx.stx_mode);
    out->size = sx.stx_size;
    out->mode = sx.stx_mode;
    out->uid = sx.stx_uid;
    out->gid = sx.stx_gid;
    // The device number is joined from its two halves so that it compares equal to st_dev from
    // stat. The share table and the same-file tests depend on that.
    out->dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    out->ino = sx.stx_ino;
    out->access = FileTimeFromUnix(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    out->write = FileTimeFromUnix(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    // Not every file system records a birth time. The mask tells whether the kernel supplied one;
    // otherwise the last write time stands in.
    out->creation = (sx.stx_mask & STATX_BTIME) ? FileTimeFromUnix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                                                : out->write;
}

constexpr unsigned kStatMask = STATX_BASIC_STATS | STATX_BTIME;

} // namespace

// Returns false with errno set and leaves *out untouched if the name cannot be examined.
bool StatAt(int dirFd, const char* name, FileStat* out)
{
    struct statx sx {
    };
    if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW, kStatMask, &sx) != 0)
        return false;
    *out = FileStat{};
    // A link is described by its target, so a link to a folder counts as a folder. If the target
    // cannot be reached, the link's own data is used and the call still succeeds.
    if (S_ISLNK(sx.stx_mode)) {
        struct statx target {
        };
        if (statx(dirFd, name, 0, kStatMask, &target) == 0)
            FillStat(target, out);
        else
            FillStat(sx, out);
        out->link = true;
        return true;
    }
    FillStat(sx, out);
    return true;
}

bool StatPath(const char* path, FileStat* out)
{
    return StatAt(AT_FDCWD, path, out);
}

// The empty name with AT_EMPTY_PATH examines the descriptor itself, so the result holds even if
// the file has since been renamed or removed.
bool StatDescriptor(int fd, FileStat* out)
{
    struct statx sx {
    };
    if (statx(fd, "", AT_EMPTY_PATH, kStatMask, &sx) != 0)
        return false;
    *out = FileStat{};
    FillStat(sx, out);
    return true;
}

// Judges by permission bits alone, with no exception for root, because the bits stand for the
// Windows read-only attribute. As in the kernel, one class decides: an owner of a file with mode
// 0466 gets false although group and others may write.
bool WritableByUser(const FileStat& st)
{
    const uid_t uid = geteuid();
    if (st.uid == uid)
        return st.mode & S_IWUSR;
    bool member = st.gid == getegid();
    if (!member) {
        // The first call asks for the number of supplementary groups, the second fetches them. The
        // second can fail or return fewer, so the search covers just the entries really received.
        const int n = getgroups(0, nullptr);
        if (n > 0) {
            std::vector<gid_t> groups(static_cast<size_t>(n));
            const int got = getgroups(n, groups.data());
            member =
                got > 0 && std::find(groups.begin(), groups.begin() + got, st.gid) != groups.begin() + got;
        }
    }
    return st.mode & (member ? S_IWGRP : S_IWOTH);
}

DWORD AttributesOf(const FileStat& st, const std::string& name)
{
    DWORD attributes = 0;
    if (st.directory)
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (st.regular)
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
    if (!WritableByUser(st))
        attributes |= FILE_ATTRIBUTE_READONLY;
    // The dot-file convention stands for the hidden attribute: ".profile" is hidden, while "." and
    // ".." are not.
    if (name.size() > 1 && name[0] == '.' && name != "..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (st.link)
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    // FILE_ATTRIBUTE_NORMAL is valid only on its own, so it is returned just when no other bit was
    // set, as for a writable pipe with a plain name.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Trailing slashes are ignored: for "/a/b/" end drops from 5 to 4, the slash is found at 2, and
// the result is "b". The root "/" and an empty path give an empty string.
std::string LastComponent(const std::string& path)
{
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    const size_t slash = path.rfind('/', end - 1);
    return slash == std::string::npos ? path.substr(0, end) : path.substr(slash + 1, end - slash - 1);
}

// Takes errno as a parameter because the stat below may overwrite it. Returns the code it has set.
DWORD SetLastErrorForPath(const char* path, int err)
{
    DWORD code;
    if (err == ENOENT) {
        std::string folder(path ? path : "");
        const size_t slash = folder.rfind('/');
        // POSIX has one error for a missing file and a missing folder, Windows has two, so the
        // parent decides. "data/x.txt" tests "data", "x.txt" tests "." and "/x" tests "/".
        folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : folder.substr(0, slash));
        struct stat st {
        };
        code = (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? ERROR_FILE_NOT_FOUND
                                                                       : ERROR_PATH_NOT_FOUND;
    } else if (err == ENOTDIR) {
        code = ERROR_PATH_NOT_FOUND;
    } else if (err == EISDIR) {
        code = ERROR_ACCESS_DENIED;
    } else {
        code = Win32ErrorFromErrno(err);
    }
    SetLastError(code);
    return code;
}

} // namespace lw::files

namespace
{

using lw::files::FileStat;
using lw::files::SetLastErrorForPath;

// GENERIC_ALL is in both masks, so it grants reading and writing. An access value that meets
// neither mask gives a handle that can be queried but not read or written.
constexpr DWORD kReadRights = GENERIC_READ | GENERIC_ALL | 0x1;         // FILE_READ_DATA
constexpr DWORD kWriteRights = GENERIC_WRITE | GENERIC_ALL | 0x2 | 0x4; // FILE_WRITE_DATA, FILE_APPEND_DATA

// The state behind one file handle. It owns the descriptor and closes it when destroyed; dev and
// ino identify the file for the share table.
class FileObject : public lw::KernelObject
{
  public:
    FileObject(int fd, bool read, bool write) : fd(fd), canRead(read), canWrite(write) {}
    ~FileObject() override;

    int fd;
    bool canRead;
    bool canWrite;
    bool regular = false;
    bool writeThrough = false;
    bool shared = false; // entered in the share table
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    dev_t dev = 0;
    ino_t ino = 0;
    // The path to remove on destruction; empty means the file is kept. Failed openings clear it
    // before releasing the object.
    std::string deleteOnClose;
};

// Open files of this process with their access and share modes.
struct ShareTable {
    // Guards the list. The pointers do not own their objects; each object takes itself out in its
    // destructor, so no entry outlives its file.
    std::mutex lock;
    std::vector<FileObject*> open;
};

ShareTable& Shares()
{
    static ShareTable* table = new ShareTable; // outlives static destruction for late closers
    return *table;
}

// Whether a new opening with (read, write, share) conflicts with the open files of one inode.
// Caller holds the table's lock.
bool ShareConflict(dev_t dev, ino_t ino, bool read, bool write, DWORD share)
{
    for (const FileObject* f : Shares().open) {
        if (f->dev != dev || f->ino != ino)
            continue;
        // The test runs both ways: the new access against what earlier openers share, and their
        // access against what the new one shares. If a file is open for reading with
        // FILE_SHARE_READ alone, a second reader that shares reading passes but a writer
        // conflicts.
        if ((read && !(f->share & FILE_SHARE_READ)) || (write && !(f->share & FILE_SHARE_WRITE)) ||
            (f->canRead && !(share & FILE_SHARE_READ)) || (f->canWrite && !(share & FILE_SHARE_WRITE)))
            return true;
    }
    return false;
}

// Whether any open file of the inode forbids deleting or renaming it.
bool DeleteBlocked(dev_t dev, ino_t ino)
{
    // Takes the lock itself, unlike ShareConflict. The mutex is not recursive, so this must not be
    // called while the lock is held.
    ShareTable& t = Shares();
    std::lock_guard<std::mutex> g(t.lock);
    for (const FileObject* f : t.open)
        if (f->dev == dev && f->ino == ino && !(f->share & FILE_SHARE_DELETE))
            return true;
    return false;
}

// The descriptor is closed last on purpose. While it is open its inode number cannot be given to
// another file, so comparing dev and ino proves that the name still belongs to this one.
FileObject::~FileObject()
{
    if (shared) {
        ShareTable& t = Shares();
        std::lock_guard<std::mutex> g(t.lock);
        t.open.erase(std::remove(t.open.begin(), t.open.end(), this), t.open.end());
    }
    // Only if the name still stands for this file.
    struct stat st {
    };
    if (!deleteOnClose.empty() && lstat(deleteOnClose.c_str(), &st) == 0 && st.st_dev == dev &&
        st.st_ino == ino)
        unlink(deleteOnClose.c_str());
    if (fd >= 0)
        close(fd);
}

using FileRef = lw::HandleRef<FileObject>;

// Repeats an open that a signal interrupted. On failure errno is still that of the last open,
// which callers rely on.
int OpenRetry(const char* path, int flags, mode_t mode)
{
    int fd;
    do
        fd = open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Returns an error code and leaves setting the last error to the caller. On failure *newPosition
// is not written.
DWORD DoSeek(FileObject& f, int64_t distance, DWORD method, int64_t* newPosition)
{
    int64_t base;
    if (method == FILE_BEGIN) {
        base = 0;
    } else if (method == FILE_CURRENT) {
        base = lseek(f.fd, 0, SEEK_CUR);
    } else if (method == FILE_END) {
        struct stat st {
        };
        // A failed fstat yields -1, so this case shares the errno path below with a failed lseek.
        base = fstat(f.fd, &st) == 0 ? st.st_size : -1;
    } else {
        return ERROR_INVALID_PARAMETER;
    }
    if (base < 0)
        return lw::Win32ErrorFromErrno(errno);
    // Checked before adding, so the sum can neither turn negative nor overflow. From base 10 a
    // distance of -20 fails because 10 < 20; a distance of -10 is allowed and lands at 0.
    if ((distance < 0 && base < -distance) || (distance > 0 && base > INT64_MAX - distance))
        return distance < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER;
    const int64_t target = base + distance;
    if (lseek(f.fd, target, SEEK_SET) < 0)
        return lw::Win32ErrorFromErrno(errno);
    *newPosition = target;
    return ERROR_SUCCESS;
}

// Device and inode together identify a file, so two hard links or two spellings of a path count as
// the same.
bool SameFile(const FileStat& a, const FileStat& b)
{
    return a.dev == b.dev && a.ino == b.ino;
}

// Copies the contents of one descriptor into another; errno on failure.
bool CopyContents(int from, int to)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        // A write may take fewer bytes than asked, so the rest is offered again from where it
        // stopped.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(to, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                // A write of zero bytes sets no errno. ENOSPC is filled in so the caller reports a
                // full disk and not some stale error.
                if (w == 0)
                    errno = ENOSPC;
                return false;
            }
            done += w;
        }
    }
}

BOOL FailWith(DWORD code)
{
    SetLastError(code);
    return FALSE;
}

// The checks ReadFile and WriteFile share; moves to the overlapped offset if one is given.
DWORD StartTransfer(int fd, bool allowed, LPCVOID buffer, DWORD count, const OVERLAPPED* overlapped)
{
    // Returns a code for the caller to set. A null buffer is accepted when the count is 0, since
    // nothing will be touched then.
    if (!allowed)
        return ERROR_ACCESS_DENIED;
    if (!buffer && count)
        return ERROR_INVALID_PARAMETER;
    // Transfers here finish before the call returns, so a request to signal an event on completion
    // is refused.
    if (overlapped && overlapped->hEvent)
        return ERROR_NOT_SUPPORTED;
    if (overlapped) {
        // The offset comes in two 32-bit halves: OffsetHigh 1 and Offset 16 give 4294967312. A set
        // top bit makes the value negative and is refused. The seek moves the handle's real
        // position, which therefore ends up after the transferred data.
        const int64_t at = int64_t((uint64_t(overlapped->OffsetHigh) << 32) | overlapped->Offset);
        if (at < 0 || lseek(fd, at, SEEK_SET) < 0)
            return ERROR_INVALID_PARAMETER;
    }
    return ERROR_SUCCESS;
}

// Called on success only. Internal 0 is the success status and InternalHigh the byte count, where
// callers of overlapped transfers look for them.
void EndTransfer(DWORD done, LPDWORD count, LPOVERLAPPED overlapped)
{
    if (count)
        *count = done;
    if (overlapped) {
        overlapped->Internal = 0;
        overlapped->InternalHigh = done;
    }
}

} // namespace

// Opens first and checks afterwards, because type, owner and inode are best read from the
// descriptor actually obtained. Each failure after that has to give the descriptor back.
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE)
{
    if (!fileName || !*fileName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const bool read = desiredAccess & kReadRights;
    const bool write = desiredAccess & kWriteRights;
    // The range test relies on the disposition constants being consecutive. Truncating needs write
    // access, so that combination is refused before anything is opened.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (disposition == TRUNCATE_EXISTING && !write)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const int accessMode = write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
    // O_TRUNC is deliberately absent: truncation waits until the share check has passed, or a
    // refused opening would already have emptied the file. O_CLOEXEC keeps the descriptor from
    // passing to executed programs.
    const int base = accessMode | O_CLOEXEC | O_NOCTTY;
    const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

    int fd = -1;
    bool existed = false;
    if (disposition == CREATE_NEW) {
        fd = OpenRetry(fileName, base | O_CREAT | O_EXCL, mode);
        if (fd < 0 && errno == EEXIST) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
    } else if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) {
        // Create exclusively first, so the result says truthfully whether the file existed.
        for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
            fd = OpenRetry(fileName, base | O_CREAT | O_EXCL, mode);
            if (fd >= 0 || errno != EEXIST)
                break;
            // The file can vanish between the two opens, which shows as ENOENT and starts another
            // round. A dangling link gives the same pair of errors each time, so the limit of 8
            // rounds is what ends the loop.
            fd = OpenRetry(fileName, base, 0);
            existed = fd >= 0;
            if (fd < 0 && errno != ENOENT)
                break;
        }
    } else {
        fd = OpenRetry(fileName, base, 0);
        existed = fd >= 0;
    }
    if (fd < 0) {
        SetLastErrorForPath(fileName, errno);
        return INVALID_HANDLE_VALUE;
    }

    // The read-only test below applies to files that existed before. A file newly created with
    // FILE_ATTRIBUTE_READONLY gets mode 0444 yet keeps the writable descriptor it was created
    // with.
    FileStat st;
    if (!lw::files::StatDescriptor(fd, &st)) {
        lw::SetLastErrorFromErrno();
        close(fd);
        return INVALID_HANDLE_VALUE;
    }
    // Folders need the flag; a read-only file is not opened for writing, not even by root.
    if ((st.directory && !(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) ||
        (existed && write && st.regular && !lw::files::WritableByUser(st))) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }

    // The object owns the descriptor from here on, so later failures release the object and do not
    // call close.
    auto* object = new FileObject(fd, read, write);
    object->regular = st.regular;
    object->dev = st.dev;
    object->ino = st.ino;
    object->share = shareMode;
    object->writeThrough = flagsAndAttributes & FILE_FLAG_WRITE_THROUGH;
    if (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE)
        object->deleteOnClose = lw::FullPath(fileName);
    // The check and the entry happen under one lock, so two threads cannot both pass with
    // conflicting modes. Folders are not entered in the table.
    if (!st.directory) {
        ShareTable& t = Shares();
        std::lock_guard<std::mutex> g(t.lock);
        if (ShareConflict(st.dev, st.ino, read, write, shareMode)) {
            // Without this, a refused opening with FILE_FLAG_DELETE_ON_CLOSE would delete the file
            // somebody else has open.
            object->deleteOnClose.clear();
            // Releasing inside the lock works because shared is still false, so the destructor
            // does not try to take the same mutex.
            object->Release();
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
        t.open.push_back(object);
        object->shared = true;
    }
    const bool truncate =
        existed && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && st.regular;
    if (truncate && ftruncate(fd, 0) != 0) {
        lw::SetLastErrorFromErrno();
        // The code is saved because releasing the object closes and may change the last error.
        const DWORD code = GetLastError();
        object->deleteOnClose.clear();
        object->Release();
        SetLastError(code);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = lw::NewHandle(object);
    // A successful call also reports through the last error: ERROR_ALREADY_EXISTS tells the caller
    // that the file was opened or emptied, not created.
    SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return handle;
}

// Reaching the end of the file is a success with a smaller count, possibly 0, not an error.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped)
{
    if (read)
        *read = 0;
    FileRef f(file);
    if (!f)
        return FailWith(ERROR_INVALID_HANDLE);
    if (const DWORD code = StartTransfer(f->fd, f->canRead, buffer, toRead, overlapped))
        return FailWith(code);
    auto* out = static_cast<char*>(buffer);
    DWORD done = 0;
    while (done < toRead) {
        const ssize_t n = ::read(f->fd, out + done, toRead - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Bytes read before the error are still reported, so the caller knows how much of the
            // buffer is filled.
            if (read)
                *read = done;
            lw::SetLastErrorFromErrno();
            return FALSE;
        }
        done += static_cast<DWORD>(n);
        // A pipe or terminal delivers what it has; only a file is read to the full count.
        if (n == 0 || !f->regular)
            break;
    }
    EndTransfer(done, read, overlapped);
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (written)
        *written = 0;
    FileRef f(file);
    if (!f)
        return FailWith(ERROR_INVALID_HANDLE);
    if (const DWORD code = StartTransfer(f->fd, f->canWrite, buffer, toWrite, overlapped))
        return FailWith(code);
    const auto* in = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < toWrite) {
        const ssize_t n = ::write(f->fd, in + done, toWrite - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (written)
                *written = done;
            // A full device, a file size limit and an exhausted quota all become ERROR_DISK_FULL.
            if (n == 0 || errno == ENOSPC || errno == EFBIG || errno == EDQUOT)
                SetLastError(ERROR_DISK_FULL);
            else
                lw::SetLastErrorFromErrno();
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    // Flushed once after the whole transfer, not after each partial write.
    if (f->writeThrough)
        fdatasync(f->fd);
    EndTransfer(done, written, overlapped);
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod)
{
    FileRef f(file);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // With a high part the low part is taken as unsigned: high -1 and low 0xFFFFFFF0 give -16.
    // Without it the 32-bit distance is signed and is simply widened.
    const int64_t move = distanceHigh
                             ? int64_t((uint64_t(uint32_t(*distanceHigh)) << 32) | uint32_t(distance))
                             : int64_t(distance);
    int64_t position = 0;
    if (!distanceHigh) {
        // Without the high part the new position must fit in 32 bits: check before moving.
        int64_t current = 0;
        const int64_t here = lseek(f->fd, 0, SEEK_CUR);
        if (here < 0) {
            lw::SetLastErrorFromErrno();
            return INVALID_SET_FILE_POINTER;
        }
        if (DWORD code = DoSeek(*f.get(), move, moveMethod, &position)) {
            SetLastError(code);
            return INVALID_SET_FILE_POINTER;
        }
        // The target of FILE_CURRENT or FILE_END is known only after the seek, so a position such
        // as 4294967296 is undone by going back to where the file stood.
        if (position > int64_t(0xFFFFFFFF)) {
            DoSeek(*f.get(), here, FILE_BEGIN, &current);
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_SET_FILE_POINTER;
        }
    } else if (DWORD code = DoSeek(*f.get(), move, moveMethod, &position)) {
        SetLastError(code);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh)
        *distanceHigh = LONG(uint64_t(position) >> 32);
    // INVALID_SET_FILE_POINTER can also be the low half of a valid position. The cleared last
    // error lets callers tell the two apart.
    SetLastError(ERROR_SUCCESS);
    return DWORD(uint64_t(position) & 0xFFFFFFFFu);
}

// Carries the full 64-bit position, so it needs neither the split halves nor the range check of
// SetFilePointer.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod)
{
    FileRef f(file);
    if (!f)
        return FailWith(ERROR_INVALID_HANDLE);
    int64_t position = 0;
    if (DWORD code = DoSeek(*f.get(), distance.QuadPart, moveMethod, &position))
        return FailWith(code);
    if (newPosition)
        newPosition->QuadPart = position;
    return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size))
        return INVALID_FILE_SIZE;
    if (sizeHigh)
        *sizeHigh = DWORD(uint64_t(size.QuadPart) >> 32);
    // As in SetFilePointer, the low half of a real size may equal INVALID_FILE_SIZE, and the
    // cleared last error marks success.
    SetLastError(ERROR_SUCCESS);
    return DWORD(uint64_t(size.QuadPart) & 0xFFFFFFFFu);
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size)
{
    FileRef f(file);
    if (!f)
        return FailWith(ERROR_INVALID_HANDLE);
    struct stat st {
    };
    if (fstat(f->fd, &st) != 0) {
        lw::SetLastErrorFromErrno();
        return FALSE;
    }
    if (size)
        size->QuadPart = st.st_size;
    return TRUE;
}

BOOL SetEndOfFile(HANDLE file)
{
    FileRef f(file);
    if (!f)
        return FailWith(ERROR_INVALID_HANDLE);
    if (!f->canWrite)
        return FailWith(ERROR_ACCESS_DENIED);
    // The current position becomes the file's length, so callers seek first. Going beyond the old
    // end extends the file with zero bytes.
    const off_t here = lseek(f->fd, 0, SEEK_CUR);
    if (here < 0 || ftruncate(f->fd, here) != 0) {
        lw::SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file)
{
    FileRef f(file);
    if (!f)
        return FailWith(ERROR_INVALID_HANDLE);
    if (!f->canWrite)
        return FailWith(ERROR_ACCESS_DENIED);
    // Pipes and similar descriptors cannot be synced and answer EINVAL; there and on read-only
    // file systems the call counts as done.
    if (fsync(f->fd) != 0 && errno != EINVAL && errno != EROFS) {
        lw::SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite)
{
    FileRef f(file);
    if (!f)
        return FailWith(ERROR_INVALID_HANDLE);
    FileStat st;
    if (!lw::files::StatDescriptor(f->fd, &st)) {
        lw::SetLastErrorFromErrno();
        return FALSE;
    }
    if (creation)
        *creation = st.creation;
    if (lastAccess)
        *lastAccess = st.access;
    if (lastWrite)
        *lastWrite = st.write;
    return TRUE;
}

// The creation time is accepted but ignored, as futimens can set just the access and write times.
// UTIME_OMIT leaves a time unchanged when its pointer is null.
BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite)
{
    FileRef f(file);
    if (!f)
        return FailWith(ERROR_INVALID_HANDLE);
    struct timespec times[2];
    const FILETIME* given[2] = {lastAccess, lastWrite};
    for (int i = 0; i < 2; ++i) {
        if (!given[i]) {
            times[i].tv_sec = 0;
            times[i].tv_nsec = UTIME_OMIT;
            continue;
        }
        int64_t s, ns;
        lw::UnixFromFileTime(*given[i], &s, &ns);
        times[i].tv_sec = static_cast<time_t>(s);
        times[i].tv_nsec = static_cast<long>(ns);
    }
    if (futimens(f->fd, times) != 0) {
        lw::SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileType(HANDLE file)
{
    FileRef f(file);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FILE_TYPE_UNKNOWN;
    }
    struct stat st {
    };
    if (fstat(f->fd, &st) != 0) {
        lw::SetLastErrorFromErrno();
        return FILE_TYPE_UNKNOWN;
    }
    // FILE_TYPE_UNKNOWN is both a failure result and a valid answer, so the last error is cleared
    // before the type is chosen.
    SetLastError(ERROR_SUCCESS);
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode))
        return FILE_TYPE_DISK;
    if (S_ISCHR(st.st_mode))
        return FILE_TYPE_CHAR;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

BOOL DeleteFileA(LPCSTR fileName)
{
    if (!fileName || !*fileName)
        return FailWith(ERROR_PATH_NOT_FOUND);
    struct stat st {
    };
    // Looks at the name without following it, since unlink removes a link and not its target.
    if (lstat(fileName, &st) != 0) {
        SetLastErrorForPath(fileName, errno);
        return FALSE;
    }
    if (S_ISDIR(st.st_mode))
        return FailWith(ERROR_ACCESS_DENIED);
    // POSIX lets a read-only file be deleted if its folder is writable, while Windows refuses, so
    // the rule is applied here. Links are exempt because their target is not affected.
    if (!S_ISLNK(st.st_mode)) {
        FileStat fs;
        if (lw::files::StatPath(fileName, &fs) && !lw::files::WritableByUser(fs))
            return FailWith(ERROR_ACCESS_DENIED);
    }
    if (DeleteBlocked(st.st_dev, st.st_ino))
        return FailWith(ERROR_SHARING_VIOLATION);
    if (unlink(fileName) != 0) {
        SetLastErrorForPath(fileName, errno);
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileA(LPCSTR existingName, LPCSTR newName)
{
    return MoveFileExA(existingName, newName, MOVEFILE_COPY_ALLOWED);
}

// Tries a rename first and falls back to copy and delete across file systems. Share modes are
// checked for the source and for a target about to be replaced.
BOOL MoveFileExA(LPCSTR existingName, LPCSTR newName, DWORD flags)
{
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT)
        return FailWith(ERROR_CALL_NOT_IMPLEMENTED);
    if (!existingName || !*existingName || !newName || !*newName)
        return FailWith(ERROR_INVALID_PARAMETER);
    struct stat from {
    };
    if (lstat(existingName, &from) != 0) {
        SetLastErrorForPath(existingName, errno);
        return FALSE;
    }
    if (DeleteBlocked(from.st_dev, from.st_ino))
        return FailWith(ERROR_SHARING_VIOLATION);
    const bool replace = flags & MOVEFILE_REPLACE_EXISTING;
    struct stat to {
    };
    const bool targetExists = lstat(newName, &to) == 0;
    // When both names lead to the same inode there is no other file to protect, so the target
    // checks are skipped.
    if (targetExists && !(to.st_dev == from.st_dev && to.st_ino == from.st_ino)) {
        if (!replace)
            return FailWith(ERROR_ALREADY_EXISTS);
        if (S_ISDIR(to.st_mode))
            return FailWith(ERROR_ACCESS_DENIED);
        FileStat target;
        if (!S_ISLNK(to.st_mode) && lw::files::StatPath(newName, &target) &&
            !lw::files::WritableByUser(target))
            return FailWith(ERROR_ACCESS_DENIED);
        if (DeleteBlocked(to.st_dev, to.st_ino))
            return FailWith(ERROR_SHARING_VIOLATION);
    }
    // RENAME_NOREPLACE makes the kernel refuse an existing target, which covers one that appears
    // after the check above.
    int rc = replace ? rename(existingName, newName)
                     : renameat2(AT_FDCWD, existingName, AT_FDCWD, newName, RENAME_NOREPLACE);
    if (rc != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
        // File systems without RENAME_NOREPLACE: the existence check above has to do.
        rc = rename(existingName, newName);
    }
    if (rc == 0)
        return TRUE;
    if (errno == EEXIST)
        return FailWith(ERROR_ALREADY_EXISTS);
    if (errno != EXDEV) {
        // The source was found a moment ago, so ENOENT most likely concerns the folder of the new
        // name, and that path is examined.
        SetLastErrorForPath(errno == ENOENT ? newName : existingName, errno);
        return FALSE;
    }
    // Left is EXDEV, where the names lie on different file systems. Copying needs the caller's
    // consent and is not done for folders.
    if (!(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(from.st_mode))
        return FailWith(ERROR_NOT_SAME_DEVICE);
    if (!CopyFileA(existingName, newName, !replace))
        return FALSE;
    // If the source cannot be removed, the copy is taken away so the file does not remain in both
    // places. That unlink may change errno, hence the saved value.
    if (unlink(existingName) != 0) {
        const int err = errno;
        unlink(newName);
        SetLastErrorForPath(existingName, err);
        return FALSE;
    }
    return TRUE;
}

// Works in two ways: an existing target may be replaced through CSafeSave, while with failIfExists
// the new file is created exclusively and written directly.
BOOL CopyFileA(LPCSTR existingName, LPCSTR newName, BOOL failIfExists)
{
    if (!existingName || !*existingName || !newName || !*newName)
        return FailWith(ERROR_INVALID_PARAMETER);
    const int from = OpenRetry(existingName, O_RDONLY | O_CLOEXEC | O_NOCTTY, 0);
    if (from < 0) {
        SetLastErrorForPath(existingName, errno);
        return FALSE;
    }
    FileStat source;
    if (!lw::files::StatDescriptor(from, &source)) {
        lw::SetLastErrorFromErrno();
        close(from);
        return FALSE;
    }
    // Opening a folder for reading succeeds on POSIX, so the refusal has to be made here.
    if (source.directory) {
        close(from);
        return FailWith(ERROR_ACCESS_DENIED);
    }
    FileStat target;
    if (lw::files::StatPath(newName, &target)) {
        DWORD refusal = ERROR_SUCCESS;
        if (failIfExists)
            refusal = ERROR_FILE_EXISTS;
        else if (SameFile(source, target))
            refusal = ERROR_SHARING_VIOLATION;
        else if (target.directory || !lw::files::WritableByUser(target))
            refusal = ERROR_ACCESS_DENIED;
        else {
            ShareTable& t = Shares();
            std::lock_guard<std::mutex> g(t.lock);
            // The copy counts as a writer that shares reading and writing, so it is refused just
            // when an open handle on the target does not share writing.
            if (ShareConflict(target.dev, target.ino, false, true, FILE_SHARE_READ | FILE_SHARE_WRITE))
                refusal = ERROR_SHARING_VIOLATION;
        }
        if (refusal) {
            close(from);
            return FailWith(refusal);
        }
    }
    const mode_t mode = source.mode & 07777;
    struct timespec times[2];
    int64_t s, ns;
    // The times come from the examination made before reading, because reading the source can move
    // its access time.
    lw::UnixFromFileTime(source.access, &s, &ns);
    times[0] = {static_cast<time_t>(s), static_cast<long>(ns)};
    lw::UnixFromFileTime(source.write, &s, &ns);
    times[1] = {static_cast<time_t>(s), static_cast<long>(ns)};
    if (!failIfExists) {
        // A copy over a file is a safe save: a failure or a kill leaves the old file whole.
        lw::CSafeSave save;
        if (save.Open(newName, mode | S_IWUSR) != ERROR_SUCCESS) {
            close(from);
            return FALSE;
        }
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t n = read(from, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                // A read error is recorded in the save and the loop ends as it does at the end of
                // input. The result of Commit decides what the caller gets.
                save.Fail(lw::Win32ErrorFromErrno(errno));
                break;
            }
            if (n == 0 || save.Write(buffer.data(), static_cast<size_t>(n)) != ERROR_SUCCESS)
                break;
        }
        close(from);
        // Mode and times are set after the last write, which would otherwise renew the write time,
        // and before Commit while the descriptor is available.
        fchmod(save.Fd(), mode);
        futimens(save.Fd(), times);
        return save.Commit() == ERROR_SUCCESS ? TRUE : FALSE;
    }
    // O_EXCL catches a target created since the check above. Owner write permission is added for
    // the time of copying and taken back by fchmod if the source lacks it.
    const int to = OpenRetry(newName, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_EXCL, mode | S_IWUSR);
    if (to < 0) {
        const int err = errno;
        close(from);
        if (err == EEXIST)
            return FailWith(ERROR_FILE_EXISTS);
        SetLastErrorForPath(newName, err);
        return FALSE;
    }
    if (!CopyContents(from, to)) {
        // Saved at once because close and unlink may overwrite errno. The partial file can be
        // removed since the exclusive open proves this call created it.
        const int err = errno;
        close(from);
        close(to);
        unlink(newName);
        SetLastError(err == ENOSPC || err == EDQUOT ? ERROR_DISK_FULL : lw::Win32ErrorFromErrno(err));
        return FALSE;
    }
    // The mode given to open was reduced by the umask, so the source's exact bits are set here.
    fchmod(to, mode);
    futimens(to, times);
    close(from);
    // Some file systems report a failed write only on close, so the copy counts as complete just
    // when this succeeds.
    if (close(to) != 0) {
        lw::SetLastErrorFromErrno();
        unlink(newName);
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES)
{
    if (!pathName || !*pathName)
        return FailWith(ERROR_PATH_NOT_FOUND);
    if (mkdir(pathName, 0777) == 0)
        return TRUE;
    if (errno == EEXIST)
        return FailWith(ERROR_ALREADY_EXISTS);
    // For mkdir, ENOENT means that a parent is missing, so it maps straight to the path error.
    if (errno == ENOENT || errno == ENOTDIR)
        return FailWith(ERROR_PATH_NOT_FOUND);
    lw::SetLastErrorFromErrno();
    return FALSE;
}

BOOL RemoveDirectoryA(LPCSTR pathName)
{
    if (!pathName || !*pathName)
        return FailWith(ERROR_PATH_NOT_FOUND);
    if (rmdir(pathName) == 0)
        return TRUE;
    // POSIX allows either error for a folder that still has entries.
    if (errno == ENOTEMPTY || errno == EEXIST)
        return FailWith(ERROR_DIR_NOT_EMPTY);
    if (errno == ENOTDIR) {
        // ENOTDIR arises when the name itself is a file or when a part before it is. If stat finds
        // the name, it is the former.
        struct stat st {
        };
        return FailWith(stat(pathName, &st) == 0 ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND);
    }
    SetLastErrorForPath(pathName, errno);
    return FALSE;
}

DWORD GetFileAttributesA(LPCSTR fileName)
{
    if (!fileName || !*fileName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    FileStat st;
    if (!lw::files::StatPath(fileName, &st)) {
        SetLastErrorForPath(fileName, errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    // The attributes describe a link's target, but the hidden bit follows the name as given.
    return lw::files::AttributesOf(st, lw::files::LastComponent(fileName));
}

BOOL SetFileAttributesA(LPCSTR fileName, DWORD attributes)
{
    if (!fileName || !*fileName)
        return FailWith(ERROR_PATH_NOT_FOUND);
    FileStat st;
    if (!lw::files::StatPath(fileName, &st)) {
        SetLastErrorForPath(fileName, errno);
        return FALSE;
    }
    // Only the read-only attribute has a counterpart; other bits are ignored. Setting it turns
    // 0644 into 0444, and clearing it gives the owner's write bit back, but not those of group or
    // others.
    mode_t mode = st.mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else if (!lw::files::WritableByUser(st))
        mode |= S_IWUSR;
    // An unchanged mode needs no chmod, so such a call succeeds even for a user who does not own
    // the file.
    if (mode != (st.mode & 07777) && chmod(fileName, mode) != 0) {
        SetLastErrorForPath(fileName, errno);
        return FALSE;
    }
    return TRUE;
}

// Level and buffer are checked before the path, so a call wrong in both respects reports
// ERROR_INVALID_PARAMETER.
BOOL GetFileAttributesExA(LPCSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information)
{
    if (level != GetFileExInfoStandard || !information)
        return FailWith(ERROR_INVALID_PARAMETER);
    if (!fileName || !*fileName)
        return FailWith(ERROR_PATH_NOT_FOUND);
    FileStat st;
    if (!lw::files::StatPath(fileName, &st)) {
        SetLastErrorForPath(fileName, errno);
        return FALSE;
    }
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
    lw::files::FillAttributeData(st, lw::files::LastComponent(fileName), data);
    return TRUE;
}

namespace lw
{

// The handle takes over the descriptor and closes it at the end. The file is not entered in the
// share table, so it neither blocks other openings nor is checked against them.
HANDLE FileHandleFromDescriptor(int fd, DWORD access)
{
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    auto* object = new FileObject(fd, access & kReadRights, access & kWriteRights);
    FileStat st;
    // A failed examination is tolerated: regular stays false, and ReadFile then returns after one
    // successful read instead of filling the buffer.
    if (files::StatDescriptor(fd, &st)) {
        object->regular = st.regular;
        object->dev = st.dev;
        object->ino = st.ino;
    }
    return NewHandle(object);
}

// The descriptor still belongs to the handle, so the caller must not close it or use it after the
// handle is closed.
int DescriptorOfFileHandle(HANDLE file)
{
    FileRef f(file);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    return f->fd;
}

} // namespace lw
