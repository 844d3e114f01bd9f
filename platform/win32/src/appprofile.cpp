/*
 * Stores application settings as section, entry and value, either in the registry below
 * HKEY_CURRENT_USER or in an ini file. The names set by the application live under one mutex;
 * Current() turns them into a Settings snapshot, and the read and write methods work from that
 * copy without holding the lock. Which store is used is decided anew on each call, so the names
 * should be set before the first access. In the registry a section is a subkey and an entry a
 * value; in an ini file the profile functions do the work, with binary data written as hex text.
 */
#include "win32/appprofile.h"

#include "win32/error.h"
#include "win32/format.h"
#include "win32/profile.h"
#include "win32/registry.h"

#include <cstring>
#include <memory>

namespace lw
{

namespace
{

// Tells a file name from a plain profile name: a slash anywhere or a final ".ini" in any ASCII
// case makes it a file. "Tool.INI" and "conf/tool" qualify, "Tool" does not. A backslash alone
// does not count.
bool IsIniPath(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return true;
    // substr would throw if the start position, size() - 4, wrapped around for a shorter name.
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return tail == ".ini";
}

// Holds a key handle for a scope.
class Key
{
  public:
    Key() = default;
    ~Key()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // The registry call writes the handle straight into m_key. A handle already held would be
    // overwritten without being closed, so use this once per object.
    HKEY* out() { return &m_key; }
    HKEY get() const { return m_key; }
    // Passes ownership to the caller; the destructor then finds null and closes nothing.
    HKEY release()
    {
        HKEY k = m_key;
        m_key = nullptr;
        return k;
    }

  private:
    HKEY m_key = nullptr;
};

// Fetches the raw bytes of a value together with its type. Text comes back with the terminators it
// was stored with, so callers have to cut it themselves.
bool ReadValue(const std::string& path, LPCSTR entry, DWORD& type, std::string& data)
{
    Key key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS)
        return false;
    for (;;) {
        // The first query asks only for the size and the second fetches the data. If the value
        // grew in between, the second reports ERROR_MORE_DATA and the loop starts over with a
        // fresh size.
        DWORD size = 0;
        if (RegQueryValueExA(key.get(), entry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return false;
        data.assign(size, '\0');
        LONG code =
            RegQueryValueExA(key.get(), entry, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size);
        if (code == ERROR_MORE_DATA)
            continue; // changed meanwhile
        if (code != ERROR_SUCCESS)
            return false;
        // The value may also have shrunk between the two queries; size now holds the bytes really
        // delivered.
        data.resize(size);
        return true;
    }
}

// Creates the key, with any missing parents, before setting the value, so writing to a new section
// needs no preparation.
BOOL WriteValue(const std::string& path, LPCSTR entry, DWORD type, const void* data, DWORD size)
{
    Key key;
    LONG code = RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_READ | KEY_WRITE, nullptr, key.out(), nullptr);
    if (code == ERROR_SUCCESS)
        code = RegSetValueExA(key.get(), entry, 0, type, static_cast<const BYTE*>(data), size);
    if (code != ERROR_SUCCESS) {
        // Registry functions return their error code instead of setting the last error, but
        // callers of the profile methods expect it in GetLastError().
        SetLastError(static_cast<DWORD>(code));
        return FALSE;
    }
    return TRUE;
}

// The leading decimal number of text (optional sign); false when there is none.
bool LeadingNumber(const std::string& text, UINT& value)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return false;
    value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<UINT>(text[i] - '0');
    // Unsigned negation gives the two's complement pattern: "-12abc" yields 4294967284, which a
    // caller converting to int sees as -12.
    if (negative)
        value = 0u - value;
    return true;
}

} // namespace

// An empty path means that no usable name has been set. Readers then return their default and
// writers fail with ERROR_INVALID_PARAMETER.
struct AppProfile::Settings {
    bool registry = false;
    std::string path; // registry path under HKEY_CURRENT_USER, or ini file name
};

AppProfile::AppProfile() = default;
AppProfile::~AppProfile() = default;

void AppProfile::SetAppName(LPCSTR name)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_appName = name ? name : "";
}

std::string AppProfile::AppName() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_appName;
}

void AppProfile::SetRegistryKey(LPCSTR company)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_registryKey = company ? company : "";
    // Drops an earlier profile name so that the application name becomes the key name. A profile
    // name meant to be used together with the registry must therefore be set after this call.
    if (!m_registryKey.empty())
        m_profileName.clear();
}

std::string AppProfile::RegistryKey() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_registryKey;
}

void AppProfile::SetProfileName(LPCSTR name)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_profileName = name ? name : "";
}

std::string AppProfile::ProfileName() const
{
    // Current() locks the same non-recursive mutex, so it has to finish before the lock is taken
    // here; calling it under the lock would deadlock.
    Settings s = Current();
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_profileName.empty())
        return m_profileName;
    if (m_appName.empty())
        return std::string();
    return s.registry ? m_appName : m_appName + ".ini";
}

// Picks the store and builds its path. With registry key "Key" and application "App" the path is
// Software\Key\App; with no registry key it is App.ini.
AppProfile::Settings AppProfile::Current() const
{
    std::lock_guard<std::mutex> g(m_lock);
    Settings s;
    const std::string& name = m_profileName.empty() ? m_appName : m_profileName;
    // An explicit ini name overrides the registry key, so one application can have both set and
    // still use a file. Only the profile name is tested, not the application name.
    s.registry = !m_registryKey.empty() && !IsIniPath(m_profileName);
    if (s.registry) {
        if (!name.empty())
            s.path = "Software\\" + m_registryKey + "\\" + name;
    } else if (!m_profileName.empty()) {
        s.path = m_profileName;
    } else if (!m_appName.empty()) {
        s.path = m_appName + ".ini";
    }
    return s;
}

bool AppProfile::UsesRegistry() const
{
    return Current().registry;
}

std::string AppProfile::IniPath() const
{
    Settings s = Current();
    // Empty in registry mode as well as when no name is set; otherwise the short name is resolved
    // by ProfilePath.
    return s.registry || s.path.empty() ? std::string() : ProfilePath(s.path.c_str());
}

std::string AppProfile::RegistryPath() const
{
    Settings s = Current();
    return s.registry ? s.path : std::string();
}

// Returns the default when a name is missing, the value is absent or its registry type is not
// text. A number stored by WriteProfileInt in the registry is therefore not returned as a string.
std::string AppProfile::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue) const
{
    const std::string fallback = defaultValue ? defaultValue : "";
    Settings s = Current();
    if (!section || !entry || s.path.empty())
        return fallback;
    if (!s.registry)
        return GetProfileValue(section, entry, defaultValue, s.path.c_str());
    DWORD type = 0;
    std::string data;
    if (!ReadValue(s.path + "\\" + section, entry, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ))
        return fallback;
    // The stored size includes the terminator that WriteProfileString adds. Cutting at the first
    // NUL keeps it out of the std::string, where it would spoil comparisons.
    size_t zero = data.find('\0');
    if (zero != std::string::npos)
        data.resize(zero);
    return data;
}

// Accepts a registry DWORD or text that begins with a decimal number: "12abc" gives 12, and "abc"
// gives the default. Negative defaults come back as their unsigned pattern, -1 as 4294967295.
UINT AppProfile::GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue) const
{
    Settings s = Current();
    if (!section || !entry || s.path.empty())
        return static_cast<UINT>(defaultValue);
    if (!s.registry)
        return GetPrivateProfileIntA(section, entry, defaultValue, s.path.c_str());
    DWORD type = 0;
    std::string data;
    if (!ReadValue(s.path + "\\" + section, entry, type, data))
        return static_cast<UINT>(defaultValue);
    if (type == REG_DWORD && data.size() == 4) {
        UINT v;
        // memcpy avoids reading the character buffer through a UINT pointer, which would break the
        // aliasing rules.
        std::memcpy(&v, data.data(), 4);
        return v;
    }
    UINT v;
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && LeadingNumber(data.substr(0, data.find('\0')), v))
        return v;
    return static_cast<UINT>(defaultValue);
}

// A null entry deletes the whole section and a null value deletes one entry. In ini mode the nulls
// are passed on, as WritePrivateProfileStringA gives them the same meaning.
BOOL AppProfile::WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value)
{
    Settings s = Current();
    if (!section || s.path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!s.registry)
        return WritePrivateProfileStringA(section, entry, value, s.path.c_str());
    if (!entry) {
        Key app;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, s.path.c_str(), 0, KEY_ALL_ACCESS, app.out()) != ERROR_SUCCESS)
            return TRUE;
        // Removes the section's key with its values and subkeys. A section that does not exist
        // counts as deleted, so repeating the call succeeds.
        LONG code = RegDeleteTreeA(app.get(), section);
        if (code != ERROR_SUCCESS && code != static_cast<LONG>(ERROR_FILE_NOT_FOUND)) {
            SetLastError(static_cast<DWORD>(code));
            return FALSE;
        }
        return TRUE;
    }
    const std::string keyPath = s.path + "\\" + section;
    if (!value) {
        Key key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_SET_VALUE, key.out()) != ERROR_SUCCESS)
            return TRUE;
        LONG code = RegDeleteValueA(key.get(), entry);
        if (code != ERROR_SUCCESS && code != static_cast<LONG>(ERROR_FILE_NOT_FOUND)) {
            SetLastError(static_cast<DWORD>(code));
            return FALSE;
        }
        return TRUE;
    }
    // The + 1 stores the terminator too, as REG_SZ data requires; an empty string is thus written
    // as one byte.
    return WriteValue(keyPath, entry, REG_SZ, value, static_cast<DWORD>(std::strlen(value) + 1));
}

BOOL AppProfile::WriteProfileInt(LPCSTR section, LPCSTR entry, int value)
{
    Settings s = Current();
    if (!section || !entry || s.path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!s.registry)
        return WritePrivateProfileStringA(section, entry, std::to_string(value).c_str(), s.path.c_str());
    // The negative range survives the cast: -1 is stored as 0xFFFFFFFF, and GetProfileInt returns
    // that same pattern.
    const DWORD v = static_cast<DWORD>(value);
    return WriteValue(s.path + "\\" + section, entry, REG_DWORD, &v, sizeof v);
}

// On failure out is left empty, but an empty out can also mean a stored value of zero bytes; only
// the return value tells them apart.
BOOL AppProfile::GetProfileBinary(LPCSTR section, LPCSTR entry, std::vector<BYTE>& out) const
{
    out.clear();
    Settings s = Current();
    if (!section || !entry || s.path.empty())
        return FALSE;
    if (s.registry) {
        DWORD type = 0;
        std::string data;
        if (!ReadValue(s.path + "\\" + section, entry, type, data) || type != REG_BINARY)
            return FALSE;
        out.assign(data.begin(), data.end());
        return TRUE;
    }
    bool found = false;
    // found separates a missing entry from one with empty text, which is a valid block of zero
    // bytes.
    const std::string text = GetProfileValue(section, entry, nullptr, s.path.c_str(), &found);
    if (!found || text.size() % 2 != 0)
        return FALSE;
    out.reserve(text.size() / 2);
    // Two digits make one byte, high digit first: "0AFF" becomes 0x0A, 0xFF. One bad digit
    // discards the bytes decoded so far.
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = lw::HexDigitValue(text[i]), lo = lw::HexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0) {
            out.clear();
            return FALSE;
        }
        out.push_back(static_cast<BYTE>(hi * 16 + lo));
    }
    return TRUE;
}

// Hands the bytes over in a new[] array that the caller must release with delete[]. On failure
// after the pointer check, the outputs are null and 0.
BOOL AppProfile::GetProfileBinary(LPCSTR section, LPCSTR entry, LPBYTE* data, UINT* bytes) const
{
    if (!data || !bytes)
        return FALSE;
    *data = nullptr;
    *bytes = 0;
    std::vector<BYTE> v;
    if (!GetProfileBinary(section, entry, v))
        return FALSE;
    *data = new BYTE[v.empty() ? 1 : v.size()];
    if (!v.empty())
        std::memcpy(*data, v.data(), v.size());
    *bytes = static_cast<UINT>(v.size());
    return TRUE;
}

BOOL AppProfile::WriteProfileBinary(LPCSTR section, LPCSTR entry, const BYTE* data, UINT bytes)
{
    Settings s = Current();
    // Null data is accepted only together with a length of 0, which stores an empty value.
    if (!section || !entry || s.path.empty() || (!data && bytes)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (s.registry)
        return WriteValue(s.path + "\\" + section, entry, REG_BINARY, data, bytes);
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    // Widening before the multiplication keeps the doubled length from wrapping in 32 bits.
    text.reserve(size_t(bytes) * 2);
    for (UINT i = 0; i < bytes; ++i) {
        text += kHex[data[i] >> 4];
        text += kHex[data[i] & 15];
    }
    return WritePrivateProfileStringA(section, entry, text.c_str(), s.path.c_str());
}

// Opens the application's key, creating it if needed. The caller owns the handle and must close it
// with RegCloseKey; null means ini mode, no name or a failed call.
HKEY AppProfile::GetAppRegistryKey() const
{
    Settings s = Current();
    if (!s.registry || s.path.empty())
        return nullptr;
    Key key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, s.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE, nullptr, key.out(), nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key.release();
}

// Same ownership as GetAppRegistryKey: the section's key is created on demand and the caller
// closes it.
HKEY AppProfile::GetSectionKey(LPCSTR section) const
{
    Settings s = Current();
    if (!section || !s.registry || s.path.empty())
        return nullptr;
    Key key;
    const std::string path = s.path + "\\" + section;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE, nullptr, key.out(), nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key.release();
}

AppProfile& TheAppProfile()
{
    static AppProfile* profile = new AppProfile; // lives past static destruction for late callers
    return *profile;
}

} // namespace lw
