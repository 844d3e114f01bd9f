/*
 * Provides path handling with '/' as separator, version queries, registry access and the
 * registration of the library. The path functions come in pairs for CString and for plain buffers;
 * both convert to std::string, call one shared helper and write the result back, so the rules sit
 * in the helpers. The helpers work on the text alone, except for FullPath, which asks the system.
 * For registration, registrars are collected in a list behind a mutex, and a use count in the
 * registry decides when they are asked to unregister.
 */
#include "VkPath.h"

#include "win32/debug.h"
#include "win32/error.h"
#include "win32/file.h"
#include "win32/format.h"
#include "win32/sysinfo.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{

using std::string;

// Lets the helpers take null as an empty text, since a std::string must not be built from a null
// pointer.
string Str(const char* text)
{
    return text ? string(text) : string();
}

// Copies into a caller's buffer of size characters, always terminated.
void ToBuffer(char* buffer, size_t size, const string& text)
{
    if (!buffer || size == 0)
        return;
    // A text that does not fit is cut to size - 1 characters to leave room for the terminator; the
    // caller is not told.
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

size_t LastSep(const string& path)
{
    return path.rfind('/');
}

// Returns the position of the dot, or the length if there is no extension, so callers can cut
// there without a test. The dot must lie behind the last separator: "dir/x.txt" gives 5, and so
// does "a.b/c", which is its length.
int GetExt(const string& path)
{
    size_t dot = path.rfind('.');
    size_t sep = LastSep(path);
    if (dot != string::npos && (sep == string::npos || dot > sep))
        return static_cast<int>(dot);
    return static_cast<int>(path.size());
}

int GetBase(const string& path)
{
    size_t sep = LastSep(path);
    return sep == string::npos ? 0 : static_cast<int>(sep + 1);
}

void RmvSep(string& path)
{
    while (!path.empty() && path.back() == '/')
        path.pop_back();
}

// The separator stays, so "/a/b" becomes "/a/", and a name without a folder becomes empty.
void RmvBase(string& path)
{
    size_t sep = LastSep(path);
    path.erase(sep == string::npos ? 0 : sep + 1);
}

// Replaces the extension or adds one. ext may come with or without its dot, and null just removes
// the old one.
void SetExt(string& path, const char* ext)
{
    path.erase(static_cast<size_t>(GetExt(path)));
    if (ext) {
        if (*ext != '.')
            path += '.';
        path += ext;
    }
}

// Joins with exactly one separator at the seam: "/a/" and "/b" give "/a/b", as do "/a" and "b". A
// null component merely makes sure that the path ends in a separator.
void Concat(string& path, const char* component)
{
    if (!component) {
        if (path.empty() || path.back() != '/')
            path += '/';
        return;
    }
    bool trailing = !path.empty() && path.back() == '/';
    bool leading = *component == '/';
    if (trailing && leading)
        ++component;
    else if (!trailing && !leading)
        path += '/';
    path += component;
}

bool IsAbsolute(const string& path)
{
    return path.size() >= 2 && path[0] == '/';
}

// base is taken as a file, so its last component does not count as a folder. From "/a/b/c.txt" to
// "/a/d/e.txt" the common part is "/a/", the rest of base has one separator, and the result is
// "../d/e.txt". On false the result is path itself.
bool MakeRelative(string& result, const string& base, const string& path)
{
    if (path.empty()) {
        result = path;
        return false;
    }
    // Linux paths are case-sensitive, so the common part is compared exactly. It ends at the last
    // separator before the paths part, so only whole components are shared ("/a/bc" and "/a/b"
    // share "/a/", not "/a/b").
    size_t i = 0;
    while (i < base.size() && i < path.size() && base[i] == path[i])
        ++i;
    size_t j = i;
    while (j > 0 && path[--j] != '/') {
    }
    // Nothing in common, or just the leading "/", is not worth a relative path; path is returned
    // whole.
    if (j == 0) {
        result = path;
        return false;
    }
    string relative;
    for (size_t k = j + 1; k < base.size(); ++k)
        if (base[k] == '/')
            relative += "../";
    relative += path.substr(j + 1);
    result = relative;
    return true;
}

// The counterpart of MakeRelative. With base "/a/b/c.txt" and "../d/e.txt" the position starts at
// 4, the "../" moves it back to 2, and "/a" with "/d/e.txt" gives "/a/d/e.txt". An absolute input
// is returned unchanged.
bool MakeAbsolute(string& result, const string& base, const string& relativeIn)
{
    if (IsAbsolute(relativeIn)) {
        result = relativeIn;
        return true;
    }
    string relative = relativeIn;
    size_t sep = LastSep(base);
    size_t position = sep == string::npos ? 0 : sep;
    // Stops once no folder of base is left; a "../" beyond that stays in the result.
    while (relative.compare(0, 3, "../") == 0 && position > 0) {
        relative.erase(0, 3);
        size_t previous = base.rfind('/', position - 1);
        position = previous == string::npos ? 0 : previous;
    }
    result = base.substr(0, position) + "/" + relative;
    return true;
}

// Leaves room for the terminator, so each part fits the MAX_PATH buffers that one overload of
// PathSplit writes to.
constexpr size_t kPartLimit = MAX_PATH - 1;

// Splits "/a/b.txt" into "/a/", "b" and "txt": the folder keeps its separator, the extension loses
// its dot. The result counts the non-empty parts among those asked for, here 3 if all pointers are
// set.
int Split(const string& path, string* folder, string* name, string* ext)
{
    size_t base = static_cast<size_t>(GetBase(path));
    string rest = path.substr(base);
    size_t dot = static_cast<size_t>(GetExt(rest));
    int count = 0;
    if (folder) {
        *folder = path.substr(0, base).substr(0, kPartLimit);
        count += !folder->empty();
    }
    if (name) {
        *name = rest.substr(0, dot).substr(0, kPartLimit);
        count += !name->empty();
    }
    if (ext) {
        *ext = dot < rest.size() ? rest.substr(dot + 1).substr(0, kPartLimit) : string();
        count += !ext->empty();
    }
    return count;
}

string FullPath(const char* path)
{
    char buffer[4096];
    DWORD n = GetFullPathNameA(path, sizeof buffer, buffer, nullptr);
    if (n == 0)
        return Str(path);
    // A result that fits is reported as a length without the terminator; otherwise n is the size
    // needed, and the call is repeated with a buffer of that size. If the call fails, the path is
    // used as given.
    if (n < sizeof buffer)
        return buffer;
    std::vector<char> big(n + 1);
    GetFullPathNameA(path, n + 1, big.data(), nullptr);
    return big.data();
}

} // namespace

CString GetModuleFileNameA(HMODULE module)
{
    std::vector<char> buffer(MAX_PATH + 1);
    for (;;) {
        DWORD n = ::GetModuleFileNameA(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return CString();
        // A name that is too long is cut to fill the buffer, so a length that reaches the end may
        // mean a cut name; the buffer is doubled and the call repeated.
        if (n < buffer.size() - 1)
            return CString(buffer.data(), static_cast<int>(n));
        buffer.resize(buffer.size() * 2);
    }
}

// The folder is returned with its trailing separator, as RmvBase leaves it.
CString GetModuleFilePath(HMODULE module)
{
    CString path = GetModuleFileNameA(module);
    PathRmvBase(path);
    return path;
}

CString GetCurrentDirectoryA()
{
    // Without a buffer the call returns the size needed, which is then allocated.
    DWORD n = ::GetCurrentDirectoryA(0, nullptr);
    if (n == 0)
        return CString();
    std::vector<char> buffer(n + 1);
    ::GetCurrentDirectoryA(n + 1, buffer.data());
    return CString(buffer.data());
}

int PathGetExt(const CString& path)
{
    return GetExt(Str(path));
}
int PathGetExt(const char* path)
{
    return GetExt(Str(path));
}
int PathGetBase(const CString& path)
{
    return GetBase(Str(path));
}
int PathGetBase(const char* path)
{
    return GetBase(Str(path));
}

// Replaces the last component: "/a/b" with "c" gives "/a/c". A path without any separator is taken
// as a folder, so "dir" gives "dir/c".
void PathSetBase(CString& path, const char* name)
{
    string p = Str(path);
    if (LastSep(p) == string::npos)
        p += '/';
    else
        RmvBase(p);
    p += Str(name);
    path = p.c_str();
}

void PathRmvSep(CString& path)
{
    string p = Str(path);
    RmvSep(p);
    path = p.c_str();
}

void PathRmvSep(char* path)
{
    if (!path)
        return;
    size_t n = std::strlen(path);
    while (n > 0 && path[n - 1] == '/')
        path[--n] = '\0';
}

void PathRmvBase(CString& path)
{
    string p = Str(path);
    RmvBase(p);
    path = p.c_str();
}

void PathRmvBase(char* path)
{
    if (!path)
        return;
    // Cutting can be done in place without knowing the buffer size, since the text only gets
    // shorter. PathSetExt and PathConcat may lengthen it and so need size.
    path[GetBase(path)] = '\0';
}

void PathSetExt(CString& path, const char* ext)
{
    string p = Str(path);
    SetExt(p, ext);
    path = p.c_str();
}

void PathSetExt(char* path, const char* ext, size_t size)
{
    if (!path)
        return;
    string p = path;
    SetExt(p, ext);
    ToBuffer(path, size, p);
}

// A null component appends a separator here, whereas the buffer overload leaves its path untouched
// in that case. The overloads with two inputs differ in the same way.
void PathConcat(CString& path, const char* component)
{
    string p = Str(path);
    Concat(p, component);
    path = p.c_str();
}

void PathConcat(char* path, const char* component, size_t size)
{
    if (!path || !component)
        return;
    string p = path;
    Concat(p, component);
    ToBuffer(path, size, p);
}

void PathConcat(CString& result, const char* first, const char* second)
{
    string p = Str(first);
    Concat(p, second);
    result = p.c_str();
}

void PathConcat(char* result, const char* first, const char* second, size_t size)
{
    if (!result)
        return;
    // The text is assembled in p before anything is written, so result may be the same buffer as
    // first or second.
    string p = Str(first);
    if (second)
        Concat(p, second);
    ToBuffer(result, size, p);
}

BOOL PathIsAbsolute(const char* path)
{
    return IsAbsolute(Str(path));
}

// When FALSE is returned, result still holds a usable value: path itself.
BOOL PathMakeRelative(CString& result, const char* base, const char* path)
{
    string r;
    bool made = MakeRelative(r, Str(base), Str(path));
    result = r.c_str();
    return made;
}

BOOL PathMakeRelative(char* result, const char* base, const char* path, size_t size)
{
    string r;
    bool made = MakeRelative(r, Str(base), Str(path));
    ToBuffer(result, size, r);
    return made;
}

BOOL PathMakeAbsolute(CString& result, const char* base, const char* relative)
{
    string r;
    MakeAbsolute(r, Str(base), Str(relative));
    result = r.c_str();
    return TRUE;
}

BOOL PathMakeAbsolute(char* result, const char* base, const char* relative, size_t size)
{
    string r;
    MakeAbsolute(r, Str(base), Str(relative));
    ToBuffer(result, size, r);
    return TRUE;
}

int PathSplit(const char* path, CString* folder, CString* name, CString* ext)
{
    string f, n, e;
    int count = Split(Str(path), folder ? &f : nullptr, name ? &n : nullptr, ext ? &e : nullptr);
    if (folder)
        *folder = f.c_str();
    if (name)
        *name = n.c_str();
    if (ext)
        *ext = e.c_str();
    return count;
}

// Has no size parameters: each buffer that is passed must hold MAX_PATH characters. Null pointers
// skip a part.
int PathSplit(const char* path, char* folder, char* name, char* ext)
{
    string f, n, e;
    int count = Split(Str(path), folder ? &f : nullptr, name ? &n : nullptr, ext ? &e : nullptr);
    if (folder)
        ToBuffer(folder, MAX_PATH, f);
    if (name)
        ToBuffer(name, MAX_PATH, n);
    if (ext)
        ToBuffer(ext, MAX_PATH, e);
    return count;
}

// Joins folder and name and then sets the extension, which replaces one already in name: "a.txt"
// with "bak" ends in "a.bak".
BOOL PathCombineA(CString& result, const char* folder, const char* name, const char* ext)
{
    string p = Str(folder);
    Concat(p, name ? name : "");
    SetExt(p, ext ? ext : "");
    result = p.c_str();
    return TRUE;
}

BOOL PathCombineA(char* result, const char* folder, const char* name, const char* ext, size_t size)
{
    string p = Str(folder);
    Concat(p, name ? name : "");
    SetExt(p, ext ? ext : "");
    ToBuffer(result, size, p);
    return TRUE;
}

// Returns 1 for equal and 0 for different, the opposite of strcmp; a null argument also gives 0.
// Both paths are made full first, so a relative and an absolute spelling of one file can match.
int PathCompare(const char* first, const char* second)
{
    if (!first || !second)
        return 0;
    return FullPath(first) == FullPath(second) ? 1 : 0;
}

CString LwGetAppBin()
{
    return "QzK7_2";
}
CString LwGetAppTitle()
{
    return "Qz-K7";
}
CString LwGetAppCompany()
{
    return "Varnok";
}
CString LwGetAppConfig()
{
    return "K7";
}

// The file version holds four 16-bit numbers: major, minor, build and test. With 2, 5, 7, 3 and
// the prerelease flag the text is "Gold version 2.05 T2 build 7"; the T number is test - 1, since
// 0 and 1 stand for the first two release names.
CString LwFormatAppVersion(const VS_FIXEDFILEINFO& info)
{
    const unsigned test = info.dwFileVersionLS & 0xFFFF;
    const unsigned build = info.dwFileVersionLS >> 16;
    const unsigned major = info.dwFileVersionMS >> 16;
    const unsigned minor = info.dwFileVersionMS & 0xFFFF;
    const char* release = test == 0 ? "Bronze" : test == 1 ? "Silver" : "Gold";
    CString text;
    if (test > 1 && (info.dwFileFlags & VS_FF_PRERELEASE))
        text.Format("%s version %u.%02u T%u build %u", release, major, minor, test - 1, build);
    else
        text.Format("%s Version %u.%02u build %u", release, major, minor, build);
    return text;
}

CString LwGetAppVersion()
{
    // GetModuleFileInfo writes to info only on success, so without version data the zeros remain
    // and the text reads "Bronze Version 0.00 build 0".
    VS_FIXEDFILEINFO info{};
    GetModuleFileInfo(GetModuleFileNameA(nullptr), &info);
    return LwFormatAppVersion(info);
}

BOOL GetModuleFileInfo(const char* file, VS_FIXEDFILEINFO* info)
{
    if (!file || !info)
        return FALSE;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(file, &handle);
    if (size == 0)
        return FALSE;
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoA(file, 0, size, data.data()))
        return FALSE;
    void* fixed = nullptr;
    UINT length = 0;
    // The pointer returned leads into data, so the structure is copied out before the vector is
    // freed.
    if (!VerQueryValueA(data.data(), "\\", &fixed, &length) || !fixed || length < sizeof(VS_FIXEDFILEINFO))
        return FALSE;
    std::memcpy(info, fixed, sizeof(VS_FIXEDFILEINFO));
    return TRUE;
}

CString GetModuleVersionString(const char* file)
{
    if (!file)
        return CString();
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(file, &handle);
    if (size == 0)
        return CString();
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoA(file, 0, size, data.data()))
        return CString();
    void* text = nullptr;
    UINT length = 0;
    // Strings stored under another key than this one are not found, and the result is then empty.
    if (!VerQueryValueA(data.data(), "\\StringFileInfo\\040904b0\\FileVersion", &text, &length) || !text)
        return CString();
    return CString(static_cast<const char*>(text));
}

// Compares the product version, not the file version, with the high half deciding first. Returns 1
// if info is newer, -1 if it is older, and 0 if both are equal or info is null.
int CompareFileInfoVersion(const VS_FIXEDFILEINFO* info, DWORD high, DWORD low)
{
    if (!info)
        return 0;
    if (info->dwProductVersionMS != high)
        return info->dwProductVersionMS > high ? 1 : -1;
    if (info->dwProductVersionLS != low)
        return info->dwProductVersionLS > low ? 1 : -1;
    return 0;
}

// Reads the unnamed value of subKey, first its size and then its text. value changes only on
// success.
LONG VkRegQueryString(HKEY key, const char* subKey, CString& value)
{
    LONG size = 0;
    LONG result = RegQueryValueA(key, subKey, nullptr, &size);
    if (result != ERROR_SUCCESS)
        return result;
    // The size includes the terminator, so less than 2 means an empty text.
    if (size < 2) {
        value.Empty();
        return ERROR_SUCCESS;
    }
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    result = RegQueryValueA(key, subKey, buffer.data(), &size);
    if (result == ERROR_SUCCESS)
        value = buffer.data();
    return result;
}

LONG VkRegQueryLong(HKEY key, const char* subKey, LONG& value)
{
    CString text;
    LONG result = VkRegQueryString(key, subKey, text);
    if (result != ERROR_SUCCESS)
        return result;
    // Text that is no number gives E_FAIL, which is not a registry error code, so test the result
    // against ERROR_SUCCESS. value is left alone on failure.
    int number = 0;
    if (lw::Scan(text, "%d", &number) != 1)
        return E_FAIL;
    value = number;
    return ERROR_SUCCESS;
}

LONG VkRegSetString(HKEY key, const char* subKey, const CString& value)
{
    return RegSetValueA(key, subKey, REG_SZ, value, static_cast<DWORD>(value.GetLength() + 1));
}

// Stored as decimal text, which is the form VkRegQueryLong expects.
LONG VkRegSetLong(HKEY key, const char* subKey, LONG value)
{
    CString text;
    text.Format("%d", value);
    return VkRegSetString(key, subKey, text);
}

BOOL IsNT()
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

BOOL HasPrivilege(const char* privilege)
{
    return privilege && lw::HasProcessPrivilege(privilege);
}

namespace lw
{

namespace
{

constexpr const char* kRefCount = "RefCount";

// A missing value and one of another type both count as 0 uses.
DWORD ReadCount(HKEY key)
{
    DWORD count = 0;
    DWORD type = 0;
    DWORD size = sizeof count;
    if (RegQueryValueExA(key, kRefCount, nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        return 0;
    return count;
}

// Lock and list are function-local statics, created on first use. AddComRegistrar can thus be
// called from constructors of global objects, whatever order they run in.
std::mutex& RegistrarLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<ComRegistrar>& Registrars()
{
    static std::vector<ComRegistrar> registrars;
    return registrars;
}

} // namespace

// Adds one use to the count under keyPath, creating the key if needed. A failure to open or write
// comes back as an HRESULT.
HRESULT AddSharedLibraryUse(const char* keyPath)
{
    HKEY key = nullptr;
    LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(static_cast<DWORD>(result));
    DWORD count = ReadCount(key) + 1;
    result =
        RegSetValueExA(key, kRefCount, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
    RegCloseKey(key);
    return HRESULT_FROM_WIN32(static_cast<DWORD>(result));
}

// Takes one use away and returns true when none is left, which includes the case that none was
// recorded. Then the count value and the emptied keys are removed as well. If the key cannot be
// opened, it returns false.
bool RemoveSharedLibraryUse(const char* keyPath)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    DWORD count = ReadCount(key);
    // Without this test a count of 0 would wrap round to the largest DWORD.
    if (count >= 1) {
        --count;
        RegSetValueExA(key, kRefCount, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
    }
    if (count != 0) {
        RegCloseKey(key);
        return false;
    }
    RegDeleteValueA(key, kRefCount);
    RegCloseKey(key);
    // Delete the keys of the path from the deepest up, while each holds nothing.
    string path = keyPath;
    while (!path.empty()) {
        HKEY probe = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &probe) != ERROR_SUCCESS)
            break;
        DWORD subKeys = 0, values = 0;
        RegQueryInfoKeyA(probe, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                         nullptr, nullptr, nullptr);
        RegCloseKey(probe);
        // A key that still holds subkeys or values ends the climb, so keys shared with others stay
        // along with their parents.
        if (subKeys != 0 || values != 0)
            break;
        if (RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str()) != ERROR_SUCCESS)
            break;
        size_t sep = path.rfind('\\');
        if (sep == string::npos)
            break;
        path.erase(sep);
    }
    return true;
}

// Opens the key for reading only, so asking for the count does not create it.
DWORD SharedLibraryUseCount(const char* keyPath)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD count = ReadCount(key);
    RegCloseKey(key);
    return count;
}

void AddComRegistrar(ComRegistrar registrar)
{
    std::lock_guard<std::mutex> g(RegistrarLock());
    Registrars().push_back(registrar);
}

} // namespace lw

HRESULT DllRegisterServer()
{
    // The list is copied under the lock and the registrars run without it. A registrar that called
    // AddComRegistrar would otherwise wait for a mutex its own thread holds.
    std::vector<lw::ComRegistrar> registrars;
    {
        std::lock_guard<std::mutex> g(lw::RegistrarLock());
        registrars = lw::Registrars();
    }
    for (lw::ComRegistrar registrar : registrars) {
        HRESULT hr = registrar(true);
        if (FAILED(hr))
            return hr;
    }
    // The use is counted last, after each registrar has succeeded; a failure returns before this.
    return lw::AddSharedLibraryUse(lw::kVkMfcUtilsUseKey);
}

HRESULT DllUnregisterServer()
{
    // As long as other uses are recorded, the registrars are not called and the result is still
    // S_OK.
    if (!lw::RemoveSharedLibraryUse(lw::kVkMfcUtilsUseKey))
        return S_OK;
    std::vector<lw::ComRegistrar> registrars;
    {
        std::lock_guard<std::mutex> g(lw::RegistrarLock());
        registrars = lw::Registrars();
    }
    for (lw::ComRegistrar registrar : registrars)
        registrar(false);
    return S_OK;
}
