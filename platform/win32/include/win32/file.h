#pragma once
// Files, folders and paths. Paths are Linux paths: "/" separates, absolute means a leading "/".
// File and find handles are kernel objects (win32/handle.h); CloseHandle closes a file, FindClose
// a search. Share modes are kept among the handles of this process only (Linux has no mandatory
// sharing between processes).

#include "win32/error.h"
#include "win32/export.h"
#include "win32/systime.h"
#include "win32/types.h"

#include <string>

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD GENERIC_EXECUTE = 0x20000000u;
constexpr DWORD GENERIC_ALL = 0x10000000u;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;    // every write is synced
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;       // accepted; I/O still completes at once
constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000u;     // accepted, no effect
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000u;    // accepted, no effect
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;  // accepted, no effect
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000u;  // removed when the last handle closes
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000u; // needed to open a folder

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

constexpr DWORD FILE_TYPE_UNKNOWN = 0;
constexpr DWORD FILE_TYPE_DISK = 1;
constexpr DWORD FILE_TYPE_CHAR = 2;
constexpr DWORD FILE_TYPE_PIPE = 3;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x4; // not available: fails with ERROR_CALL_NOT_IMPLEMENTED
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// Positioned I/O: ReadFile/WriteFile with an OVERLAPPED start at Offset/OffsetHigh and complete
// before they return. An hEvent is refused (ERROR_NOT_SUPPORTED).
struct OVERLAPPED {
    ULONG_PTR Internal;     // status: 0 after completion
    ULONG_PTR InternalHigh; // bytes transferred
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14]; // always empty: Linux has no short names
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;
using WIN32_FIND_DATA = WIN32_FIND_DATAA;
using LPWIN32_FIND_DATA = WIN32_FIND_DATAA*;

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel };

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};
using LPWIN32_FILE_ATTRIBUTE_DATA = WIN32_FILE_ATTRIBUTE_DATA*;

// Opens or creates a file (or, with FILE_FLAG_BACKUP_SEMANTICS, a folder). After CREATE_ALWAYS or
// OPEN_ALWAYS of an existing file the last error is ERROR_ALREADY_EXISTS, else 0. Failure gives
// INVALID_HANDLE_VALUE: ERROR_FILE_EXISTS (CREATE_NEW), ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_ACCESS_DENIED (also for a folder without the flag), ERROR_SHARING_VIOLATION.
QZWIN32_API HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                               LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                               DWORD flagsAndAttributes, HANDLE templateFile);
// Reads up to toRead bytes; TRUE with 0 bytes read at the end of the file.
QZWIN32_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
// Writes; a short write reports the bytes written and fails with the reason (ERROR_DISK_FULL ...).
QZWIN32_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
                           LPOVERLAPPED overlapped);
// Moves the file pointer; returns its low 32 bits (high bits through distanceHigh when given).
// Without distanceHigh a position past 4 GiB fails. Last error 0 on success (the result may be
// INVALID_SET_FILE_POINTER legitimately); ERROR_NEGATIVE_SEEK before the start.
QZWIN32_API DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
QZWIN32_API BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition,
                                  DWORD moveMethod);
// Size: low 32 bits (high through sizeHigh), INVALID_FILE_SIZE with a last error on failure.
QZWIN32_API DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
QZWIN32_API BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
// Cuts or extends the file to the current file pointer.
QZWIN32_API BOOL SetEndOfFile(HANDLE file);
QZWIN32_API BOOL FlushFileBuffers(HANDLE file);
// Creation time is the file's birth time where the file system keeps one, else its last write.
QZWIN32_API BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite);
// Sets access and write times (null: unchanged); the creation time cannot be set and is ignored.
QZWIN32_API BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                             const FILETIME* lastWrite);
QZWIN32_API DWORD GetFileType(HANDLE file);

// Removes a file; ERROR_ACCESS_DENIED for a read-only file or a folder.
QZWIN32_API BOOL DeleteFileA(LPCSTR fileName);
// Renames; fails with ERROR_ALREADY_EXISTS when the new name exists. Files move across file systems.
QZWIN32_API BOOL MoveFileA(LPCSTR existingName, LPCSTR newName);
QZWIN32_API BOOL MoveFileExA(LPCSTR existingName, LPCSTR newName, DWORD flags);
// Copies contents, permissions and the last write time. failIfExists: ERROR_FILE_EXISTS.
QZWIN32_API BOOL CopyFileA(LPCSTR existingName, LPCSTR newName, BOOL failIfExists);
// ERROR_ALREADY_EXISTS, ERROR_PATH_NOT_FOUND (missing parent).
QZWIN32_API BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES security);
// ERROR_DIR_NOT_EMPTY, ERROR_DIRECTORY (not a folder), ERROR_FILE_NOT_FOUND.
QZWIN32_API BOOL RemoveDirectoryA(LPCSTR pathName);

// DIRECTORY for folders; ARCHIVE for plain files (NORMAL for devices, pipes and sockets); READONLY
// when the permission bits that apply to the effective user grant no write; HIDDEN for names
// beginning with ".". INVALID_FILE_ATTRIBUTES with a last error when the file is missing.
QZWIN32_API DWORD GetFileAttributesA(LPCSTR fileName);
// READONLY clears every write permission bit; without it the owner may write again. HIDDEN,
// ARCHIVE, SYSTEM and the rest have no Linux counterpart and are ignored.
QZWIN32_API BOOL SetFileAttributesA(LPCSTR fileName, DWORD attributes);
QZWIN32_API BOOL GetFileAttributesExA(LPCSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information);

// Lists the folder of the pattern's last component; "*" and "?" match case-insensitively as on
// Windows ("*.*" and "name.*" also match names without a dot). Names come sorted, "." and ".."
// first. ERROR_FILE_NOT_FOUND when nothing matches, ERROR_PATH_NOT_FOUND for a missing folder.
QZWIN32_API HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData);
// FALSE with ERROR_NO_MORE_FILES after the last name.
QZWIN32_API BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA findData);
QZWIN32_API BOOL FindClose(HANDLE find);

// Absolute form of a path: relative to the current folder, "." and ".." and repeated "/" resolved
// textually (no links followed); a trailing "/" is kept. Returns the length, or the size needed
// (with the terminator) when the buffer is too small. filePart: the last component, or null.
QZWIN32_API DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);
// $TMPDIR, else "/tmp", with a trailing "/". Size rules as GetFullPathNameA.
QZWIN32_API DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);
// path/<up to 3 chars of prefix><hex number>.tmp into a buffer of MAX_PATH. unique 0: a free number
// is chosen and the file created; otherwise the name is only formed. Returns the number, 0 on failure.
QZWIN32_API UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName);
// Size rules as GetFullPathNameA.
QZWIN32_API DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
QZWIN32_API BOOL SetCurrentDirectoryA(LPCSTR pathName);
// Identity copies (no short names on Linux); the file must exist (ERROR_FILE_NOT_FOUND).
QZWIN32_API DWORD GetLongPathNameA(LPCSTR shortPath, LPSTR longPath, DWORD bufferLength);
QZWIN32_API DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD bufferLength);

namespace lw
{

// A file handle for a descriptor the caller hands over (a pipe end, a socket); access is
// GENERIC_READ and/or GENERIC_WRITE. The descriptor is closed with the last handle.
QZWIN32_API HANDLE FileHandleFromDescriptor(int fd, DWORD access);
// The descriptor behind a file handle (still owned by the handle), or -1 (ERROR_INVALID_HANDLE).
QZWIN32_API int DescriptorOfFileHandle(HANDLE file);
// GetFullPathNameA into a string; empty for an empty name.
QZWIN32_API std::string FullPath(const std::string& path);
// Case-insensitive match with the Windows wildcards "*" and "?".
QZWIN32_API bool MatchesWildcard(const char* pattern, const char* name);
// The user's folder of a kind the desktop names ("PICTURES", "DOCUMENTS", ...): its entry
// XDG_<kind>_DIR in $XDG_CONFIG_HOME/user-dirs.dirs (else ~/.config/user-dirs.dirs), "$HOME"
// expanded; without one, $HOME/<fallback>. Without a trailing "/"; the folder need not exist.
QZWIN32_API std::string UserFolder(const char* kind, const char* fallback);

} // namespace lw
