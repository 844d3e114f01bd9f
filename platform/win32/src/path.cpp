/*
 * Implements Win32 path, folder and temporary-file calls on POSIX ones, treating paths as byte
 * strings separated by '/'. The calls that take a buffer length build their text first and pass it
 * to CopyOut, so they share one convention for reporting the needed size. Failures set the Win32
 * last error and return zero or FALSE. Relative names are resolved against the process-wide
 * working folder, so a SetCurrentDirectoryA call changes what later calls return.
 */
#include "win32/file.h"

#include "files_internal.h"
#include "win32/error.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

std::string CurrentFolder()
{
    // The buffer doubles for as long as getcwd reports ERANGE. Other errors give an empty string,
    // which GetCurrentDirectoryA takes as failure before reading errno for the cause.
    std::vector<char> buffer(256);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()))
            return std::string(buffer.data());
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

// Copies text with its terminator when it fits; returns the length, else the size needed.
DWORD CopyOut(const std::string& text, DWORD bufferLength, LPSTR buffer)
{
    // A longer text would make length + 1 wrap around in a DWORD.
    if (text.size() >= 0xFFFFFFFFu) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    const auto length = static_cast<DWORD>(text.size());
    // The terminator needs room too: "abc" with bufferLength 3 returns 4 and copies nothing, while
    // bufferLength 4 copies it and returns 3. A null buffer is thus a way to ask for the size.
    if (!buffer || bufferLength <= length)
        return length + 1;
    std::memmove(buffer, text.data(), length);
    buffer[length] = '\0';
    return length;
}

// Up to `count` code points of UTF-8 text.
std::string LeadingCharacters(const char* text, int count)
{
    std::string out;
    for (const char* p = text; *p && count > 0; --count) {
        out.push_back(*p++);
        // Continuation bytes (10xxxxxx) stay with their lead byte, so a character is not cut in
        // half. The terminating zero does not match the pattern and ends the loop.
        while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80)
            out.push_back(*p++);
    }
    return out;
}

} // namespace

namespace lw
{

// Works on the text alone, without looking at the disk, so links are not followed and the path
// need not exist. For example "/a/./b//../c/" becomes "/a/c/".
std::string FullPath(const std::string& path)
{
    if (path.empty())
        return std::string();
    const std::string whole = path[0] == '/' ? path : CurrentFolder() + "/" + path;
    std::vector<std::string> parts;
    size_t start = 0;
    // The bound includes whole.size() because a trailing '/' leaves an empty last part starting
    // exactly there; end + 1 then passes the bound and stops the loop.
    while (start <= whole.size()) {
        size_t end = whole.find('/', start);
        if (end == std::string::npos)
            end = whole.size();
        const std::string part = whole.substr(start, end - start);
        if (part == "..") {
            // A ".." at the root has nothing to remove and is dropped, so "/../x" gives "/x".
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    if (out.empty())
        return "/";
    if (path.back() == '/')
        out += '/';
    return out;
}

} // namespace lw

DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart)
{
    if (filePart)
        *filePart = nullptr;
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    const std::string full = lw::FullPath(fileName);
    const DWORD result = CopyOut(full, bufferLength, buffer);
    // CopyOut returns the bare length only after copying, so this test also proves that buffer is
    // not null. For "/a/b.txt" the last '/' is at 2 and filePart points to buffer + 3; a path
    // ending in '/' leaves it null.
    if (result == full.size() && filePart && full.back() != '/')
        *filePart = buffer + full.rfind('/') + 1;
    return result;
}

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer)
{
    const char* tmp = getenv("TMPDIR");
    // An empty TMPDIR counts as unset. The folder is not checked for existence.
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return CopyOut(folder, bufferLength, buffer);
}

UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName)
{
    if (!pathName || !tempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string base(pathName);
    if (!base.empty() && base.back() != '/')
        base += '/';
    base += LeadingCharacters(prefix ? prefix : "", 3);
    auto nameFor = [&](UINT number) {
        // Only the low 16 bits enter the name: 0x12345 gives "2345.tmp" after the prefix.
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", number & 0xFFFFu);
        return base + hex + ".tmp";
    };
    // The longest name (4 hex digits) must fit the caller's MAX_PATH buffer.
    if (nameFor(0xFFFF).size() >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    // With a number from the caller the name is only formatted: no file is created and no check is
    // made for an existing one.
    if (unique != 0) {
        const std::string name = nameFor(unique);
        std::memcpy(tempFileName, name.c_str(), name.size() + 1);
        return unique;
    }
    // Seeded once per process and then shared by all threads, so concurrent calls start from
    // different numbers.
    static std::atomic<unsigned> counter{static_cast<unsigned>(time(nullptr)) ^
                                         static_cast<unsigned>(getpid())};
    for (unsigned attempt = 0; attempt < 0xFFFF; ++attempt) {
        UINT number = counter.fetch_add(1) & 0xFFFFu;
        // Zero is the failure result, so it cannot serve as a file number.
        if (number == 0)
            number = counter.fetch_add(1) & 0xFFFFu;
        if (number == 0)
            continue;
        const std::string name = nameFor(number);
        // O_EXCL makes the check and the creation one step, so two processes cannot both claim a
        // name. The empty file stays behind to hold it.
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            std::memcpy(tempFileName, name.c_str(), name.size() + 1);
            return number;
        }
        if (errno == EEXIST)
            continue;
        if (errno == ENOENT || errno == ENOTDIR)
            SetLastError(ERROR_DIRECTORY);
        else
            lw::SetLastErrorFromErrno();
        return 0;
    }
    // Reached only when every attempt hit an existing name or a skipped zero.
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer)
{
    const std::string folder = CurrentFolder();
    if (folder.empty()) {
        lw::SetLastErrorFromErrno();
        return 0;
    }
    return CopyOut(folder, bufferLength, buffer);
}

BOOL SetCurrentDirectoryA(LPCSTR pathName)
{
    if (!pathName || !*pathName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (chdir(pathName) == 0)
        return TRUE;
    // ENOTDIR covers two cases. If stat succeeds, the path itself is something other than a
    // folder; if it fails, as for "file/x", an earlier part of the path is not a folder.
    if (errno == ENOTDIR) {
        struct stat st {
        };
        SetLastError(stat(pathName, &st) == 0 ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND);
    } else {
        lw::files::SetLastErrorForPath(pathName, errno);
    }
    return FALSE;
}

namespace
{

// Long and short names are the same here, so both public calls return the path as given, once it
// is known to exist.
DWORD IdentityPath(LPCSTR from, LPSTR to, DWORD bufferLength)
{
    if (!from || !*from) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    struct stat st {
    };
    // The lstat fallback accepts a link whose target is missing, since the link itself exists.
    if (stat(from, &st) != 0 && lstat(from, &st) != 0) {
        lw::files::SetLastErrorForPath(from, errno);
        return 0;
    }
    return CopyOut(std::string(from), bufferLength, to);
}

} // namespace

DWORD GetLongPathNameA(LPCSTR shortPath, LPSTR longPath, DWORD bufferLength)
{
    return IdentityPath(shortPath, longPath, bufferLength);
}

DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD bufferLength)
{
    return IdentityPath(longPath, shortPath, bufferLength);
}

namespace lw
{

std::string UserFolder(const char* kind, const char* fallback)
{
    const char* homeVar = getenv("HOME");
    const std::string home = homeVar && *homeVar ? homeVar : "/tmp";
    const char* config = getenv("XDG_CONFIG_HOME");
    const std::string dirs =
        (config && *config ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
    // The key includes '=', so a kind of "MUSIC" matches only lines starting with
    // "XDG_MUSIC_DIR=".
    const std::string key = std::string("XDG_") + (kind ? kind : "") + "_DIR=";
    std::ifstream in(dirs);
    std::string line;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
            continue;
        std::string value = line.substr(start + key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With HOME set to /home/u, the value "$HOME/Music/" becomes "/home/u/Music/", and the
        // loop below trims it to "/home/u/Music".
        if (value.rfind("$HOME", 0) == 0)
            value = home + value.substr(5);
        // Trimming comes before the comparison with home, so that "$HOME/" is recognised as the
        // home folder. A lone "/" is kept.
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        // Only an absolute folder other than the home folder itself names one.
        if (!value.empty() && value.front() == '/' && value != home)
            return value;
        // The first matching line decides; if its value is unusable, the fallback under home is
        // returned.
        break;
    }
    return home + "/" + (fallback ? fallback : "");
}

} // namespace lw
