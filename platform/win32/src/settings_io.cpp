/*
 * Reads, replaces and locks whole files through POSIX calls, and reports failures as Win32 error
 * codes. ReadWholeFile and StatPath build their ids the same way, so a caller can compare them to
 * learn whether a file has changed. Reading and writing take no lock themselves; a caller that
 * reads, changes and writes back must hold a FileLock around all three steps. The remaining
 * helpers find folders, convert times and compare names, and keep no state.
 */
#include "settings_io.h"

#include "win32/error.h"
#include "win32/safesave.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lw::settings
{

std::string KeepDamagedCopy(const std::string& path)
{
    for (unsigned n = 0; n < 10000; ++n) {
        const std::string name = path + ".bad" + (n ? "." + std::to_string(n) : std::string());
        // link fails with EEXIST instead of replacing a file, so testing and claiming the name are
        // one step. Both names then share one inode, so the kept copy lasts only if path is later
        // replaced by rename and not edited in place.
        if (::link(path.c_str(), name.c_str()) == 0)
            return name;
        if (errno == EEXIST)
            continue;
        // A file system without hard links: a copy, which also never replaces a file.
        std::error_code ec;
        if (std::filesystem::copy_file(path, name, std::filesystem::copy_options::none, ec))
            return name;
        // Only a name that is already taken is worth another try; other errors would recur with
        // every number.
        if (ec != std::errc::file_exists)
            return {};
    }
    return {};
}

namespace
{

FileId IdFromStat(const struct stat& st)
{
    FileId id;
    id.exists = true;
    id.dev = static_cast<uint64_t>(st.st_dev);
    id.ino = static_cast<uint64_t>(st.st_ino);
    id.size = static_cast<int64_t>(st.st_size);
    id.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

// Must run directly after the failing call, before a close can change errno.
DWORD ErrnoCode()
{
    return Win32ErrorFromErrno(errno);
}

} // namespace

FileId StatPath(const std::string& path)
{
    struct stat st;
    // Every failure counts as "does not exist", not only a missing file.
    if (::stat(path.c_str(), &st) != 0)
        return FileId{};
    return IdFromStat(st);
}

DWORD ReadWholeFile(const std::string& path, std::string& out, FileId& id, size_t maxBytes)
{
    out.clear();
    id = FileId{};
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrnoCode();
    struct stat st;
    // Asks the open descriptor, not the path, so the id belongs to the file being read even if a
    // rename replaces it meanwhile.
    if (::fstat(fd, &st) != 0) {
        DWORD code = ErrnoCode();
        ::close(fd);
        return code;
    }
    // A folder can be opened for reading too, so it is turned away here.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return ERROR_ACCESS_DENIED;
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return ERROR_INVALID_DATA;
    }
    out.reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            DWORD code = ErrnoCode();
            ::close(fd);
            out.clear();
            return code;
        }
        if (n == 0)
            break;
        // The file may have grown since fstat, so the limit is checked again for each chunk.
        if (out.size() + static_cast<size_t>(n) > maxBytes) {
            ::close(fd);
            out.clear();
            return ERROR_INVALID_DATA;
        }
        out.append(chunk, static_cast<size_t>(n));
    }
    // Uses the state from before the read. If the file is edited in place during it, a later
    // StatPath differs and shows the change.
    id = IdFromStat(st);
    ::close(fd);
    return ERROR_SUCCESS;
}

DWORD WriteFileAtomic(const std::string& path, std::string_view data, unsigned newMode, FileId* id)
{
    CSafeSave save;
    if (DWORD code = save.Open(path.c_str(), newMode); code != ERROR_SUCCESS)
        return code;
    save.Write(data);
    if (DWORD code = save.Commit(); code != ERROR_SUCCESS)
        return code;
    if (id)
        *id = StatPath(path);
    return ERROR_SUCCESS;
}

DWORD EnsureDirectory(const std::string& dir)
{
    if (dir.empty())
        return ERROR_PATH_NOT_FOUND;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
    size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        // Parents come first: for "/a/b/c" with only "/a" present, the calls go down to "/a", then
        // create "b" and "c".
        DWORD code = EnsureDirectory(dir.substr(0, slash));
        if (code != ERROR_SUCCESS)
            return code;
    }
    // EEXIST is accepted because another process may create the folder after the stat above.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return ErrnoCode();
    return ERROR_SUCCESS;
}

FileLock::~FileLock()
{
    Unlock();
}

void FileLock::Unlock()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

// Takes ownership of fd: it is kept on success and closed on failure. A negative fd means the
// caller's open failed, and errno still holds the reason. Waits until the lock is free.
DWORD FileLock::Acquire(int fd)
{
    if (fd < 0)
        return ErrnoCode();
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            DWORD code = ErrnoCode();
            ::close(fd);
            return code;
        }
    }
    m_fd = fd;
    return ERROR_SUCCESS;
}

DWORD FileLock::LockFile(const std::string& path)
{
    // Drops a lock already held. Otherwise its descriptor would leak, and locking the same file
    // again would wait on this very object.
    Unlock();
    return Acquire(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
}

DWORD FileLock::LockDirectory(const std::string& dir)
{
    Unlock();
    return Acquire(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::string ConfigDirectory()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg)
        return std::string(xdg) + "/Varnok";
    const char* home = std::getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.config/Varnok";
    return std::string();
}

std::string ShownLine(const std::string& text)
{
    std::string shown;
    // The bytes are unsigned, so UTF-8 bytes from 0x80 up pass through instead of counting as
    // control characters.
    for (unsigned char c : text.substr(0, 60))
        shown += (c < 0x20 || c == 0x7F) ? '?' : char(c);
    return shown + (text.size() > 60 ? "..." : "");
}

std::string DirName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

int64_t NowNs()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

uint64_t FileTimeFromNs(int64_t ns)
{
    constexpr int64_t kEpochDelta = 11644473600LL; // seconds from 1601 to 1970
    // Each 100 ns unit is a ten-millionth of a second, so ns = 0 gives 116444736000000000.
    return static_cast<uint64_t>(ns / 100 + kEpochDelta * 10000000LL);
}

std::string Fold(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = FoldChar(c);
    return out;
}

bool EqualFolded(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldChar(a[i]) != FoldChar(b[i]))
            return false;
    return true;
}

} // namespace lw::settings
