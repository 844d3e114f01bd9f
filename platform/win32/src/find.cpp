/*
 * Lists the files of a folder that match a wildcard, behind the Windows find calls. FindFirstFileA
 * reads the whole folder at once, keeps the matching entries, sorts them and stores them in a
 * FindObject behind the returned handle. FindNextFileA then only moves an index through that list,
 * so files created or removed later do not change a running search. Matching works on decoded code
 * points, so "?" stands for one character and not for one byte.
 */
#include "win32/file.h"

#include "files_internal.h"
#include "win32/error.h"
#include "win32/handle.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace
{

// Next code point of UTF-8 text; a stray byte stands for itself.
char32_t NextCodePoint(const char*& p)
{
    const auto b = static_cast<unsigned char>(*p);
    int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (b >= 0x80 && b < 0xC0)
        extra = 0;
    // The mask keeps the payload bits of the lead byte: C3 A9 has extra = 1, so C3 & 1F = 3, and
    // (3 << 6) | 29 gives E9.
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    int i = 1;
    for (; i <= extra; ++i) {
        const auto n = static_cast<unsigned char>(p[i]);
        // The terminating zero is no continuation byte either, so a sequence cut short at the end
        // of the text is never read past it.
        if ((n & 0xC0) != 0x80)
            break;
        c = (c << 6) | (n & 0x3F);
    }
    if (i <= extra) {
        ++p;
        return b;
    }
    p += extra + 1;
    return c;
}

std::u32string Decode(const char* text)
{
    std::u32string out;
    while (*text)
        out.push_back(NextCodePoint(text));
    return out;
}

// Folds ASCII letters only; other letters match only in the same case.
char32_t Fold(char32_t c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Greedy match that remembers just the last "*". On a mismatch that star takes one more character
// and the match resumes behind it: "*.txt" against "a.b.txt" first tries the dot after "a", fails
// at "b", and goes on to the second dot.
bool Match(const std::u32string& pattern, const std::u32string& name)
{
    size_t p = 0, n = 0, starP = std::u32string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == U'?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::u32string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern may only be stars, which match nothing.
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

class FindObject : public lw::KernelObject
{
  public:
    std::vector<WIN32_FIND_DATAA> entries; // fixed once the handle exists
    // Atomic, so that threads sharing one handle each take a different entry.
    std::atomic<size_t> next{0};
};

// "." and ".." first, then by name ignoring case, then by bytes.
bool FindOrder(const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b)
{
    auto rank = [](const char* s) { return !std::strcmp(s, ".") ? 0 : !std::strcmp(s, "..") ? 1 : 2; };
    const int ra = rank(a.cFileName), rb = rank(b.cFileName);
    if (ra != rb)
        return ra < rb;
    // Names that differ only in case fall through to strcmp, which gives the sort one fixed order:
    // "A" before "a".
    const int folded = strcasecmp(a.cFileName, b.cFileName);
    return folded != 0 ? folded < 0 : std::strcmp(a.cFileName, b.cFileName) < 0;
}

// Returns false for a name that does not fit cFileName with its terminator, or whose stat fails,
// for example because the file has just been removed; the caller leaves such entries out.
bool FillEntry(int dirFd, const char* name, WIN32_FIND_DATAA* data)
{
    const size_t length = std::strlen(name);
    if (length >= MAX_PATH)
        return false;
    lw::files::FileStat st;
    if (!lw::files::StatAt(dirFd, name, &st))
        return false;
    std::memset(data, 0, sizeof *data);
    lw::files::FillAttributeData(st, name, data);
    std::memcpy(data->cFileName, name, length + 1);
    return true;
}

} // namespace

namespace lw
{

bool MatchesWildcard(const char* pattern, const char* name)
{
    if (!pattern || !name)
        return false;
    const std::u32string p = Decode(pattern), n = Decode(name);
    // The plain match comes first; "*.*" against "README" fails here and succeeds below as "*".
    if (Match(p, n))
        return true;
    // As on Windows, "name.*" also finds "name" and "*.*" finds names without a dot.
    return p.size() >= 2 && p.compare(p.size() - 2, 2, U".*") == 0 && n.find(U'.') == std::u32string::npos &&
           Match(p.substr(0, p.size() - 2), n);
}

} // namespace lw

HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData)
{
    if (!fileName || !*fileName || !findData) {
        SetLastError(!findData ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::string path(fileName);
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        // Must come before close, which may change errno. Once fdopendir succeeds, the stream owns
        // dirFd and closedir closes it.
        lw::SetLastErrorFromErrno();
        close(dirFd);
        return INVALID_HANDLE_VALUE;
    }
    auto* search = new FindObject;
    while (dirent* entry = readdir(dir)) {
        if (!lw::MatchesWildcard(pattern.c_str(), entry->d_name))
            continue;
        WIN32_FIND_DATAA data;
        if (FillEntry(dirfd(dir), entry->d_name, &data))
            search->entries.push_back(data);
    }
    closedir(dir);
    if (search->entries.empty()) {
        // No handle will be made for this object, so it is released here.
        search->Release();
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::sort(search->entries.begin(), search->entries.end(), FindOrder);
    *findData = search->entries[0];
    // Entry 0 has already gone to the caller.
    search->next = 1;
    return lw::NewHandle(search);
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA findData)
{
    lw::HandleRef<FindObject> search(find);
    if (!search) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!findData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const size_t index = search->next.fetch_add(1);
    if (index >= search->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *findData = search->entries[index];
    return TRUE;
}

BOOL FindClose(HANDLE find)
{
    {
        // The inner block ends this reference before CloseHandle runs; the check keeps handles of
        // other kinds from being closed here.
        lw::HandleRef<FindObject> search(find);
        if (!search) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    return CloseHandle(find);
}
