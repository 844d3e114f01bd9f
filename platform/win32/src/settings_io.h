#pragma once
// File plumbing shared by the registry store and the ini functions: identity checks, whole-file
// reads, atomic replacement and advisory locks. Internal to QzWin32.

#include "win32/types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lw::settings
{

// What identifies one version of a file on disk. Every writer here replaces files by rename, so
// the inode changes with each write; size and mtime catch writers that edit in place.
struct FileId {
    bool exists = false;
    uint64_t dev = 0;
    uint64_t ino = 0;
    int64_t size = 0;
    int64_t mtimeNs = 0;

    bool operator==(const FileId&) const = default;
};

FileId StatPath(const std::string& path);

// Reads the whole file. ERROR_FILE_NOT_FOUND when it does not exist; ERROR_INVALID_DATA when it is
// larger than maxBytes. id describes the version that was read.
DWORD ReadWholeFile(const std::string& path, std::string& out, FileId& id, size_t maxBytes);

// Replaces path with data: a temporary file beside it, fsync, rename. A new file gets newMode
// (less the umask); an existing one keeps its mode. id, when given, describes the new version.
DWORD WriteFileAtomic(const std::string& path, std::string_view data, unsigned newMode, FileId* id);

// Keeps the file's current version under a new name beside it: <name>.bad, then <name>.bad.1, ...;
// an earlier kept copy is never replaced. The name, empty when none could be made.
std::string KeepDamagedCopy(const std::string& path);

// Creates the folder and its parents.
DWORD EnsureDirectory(const std::string& dir);

// An exclusive flock held for the object's lifetime, on a lock file or on a folder.
class FileLock
{
  public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    DWORD LockFile(const std::string& path);
    DWORD LockDirectory(const std::string& dir);
    bool held() const { return m_fd >= 0; }
    void Unlock();

  private:
    DWORD Acquire(int fd);
    int m_fd = -1;
};

// $XDG_CONFIG_HOME/Varnok, else $HOME/.config/Varnok; empty when neither variable is set.
std::string ConfigDirectory();

// A line of a settings file as the user may see it: control characters as "?", long ones cut.
std::string ShownLine(const std::string& text);

// The folder part of a path ("." when there is none).
std::string DirName(const std::string& path);

// Nanoseconds since the epoch, and a file time (100 ns units since 1601) for a FileId's mtime.
int64_t NowNs();
uint64_t FileTimeFromNs(int64_t ns);

// ASCII case folding to upper case, the order Windows uses for registry names.
inline char FoldChar(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
std::string Fold(std::string_view s);
bool EqualFolded(std::string_view a, std::string_view b);

} // namespace lw::settings
