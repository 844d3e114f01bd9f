#pragma once
// The storage behind the application framework's profile members (GetProfileString/Int/Binary,
// WriteProfileString/Int/Binary, GetAppRegistryKey, GetSectionKey).
//
// Where settings go — the most recent selecting call wins:
//  - SetRegistryKey(company) selects the registry, HKEY_CURRENT_USER\Software\<company>\<profile
//    name>\<section>, and resets the profile name to the application name, as the framework does;
//  - SetProfileName(name) with an ini path (contains "/" or ends in ".ini", any case) selects that
//    ini file, also after SetRegistryKey; a plain name is the registry sub-key when a registry key
//    is set, else the name of an ini file;
//  - with neither, settings go to the ini file "<application name>.ini".
// An ini file name without "/" lives in the per-user config folder (see win32/profile.h).
// THREAD-SAFETY: any thread.

#include "win32/export.h"
#include "win32/types.h"

#include <mutex>
#include <string>
#include <vector>

namespace lw
{

class QZWIN32_API AppProfile
{
  public:
    AppProfile();
    ~AppProfile();
    AppProfile(const AppProfile&) = delete;
    AppProfile& operator=(const AppProfile&) = delete;

    void SetAppName(LPCSTR name);
    std::string AppName() const;
    // null or "" turns the registry off again.
    void SetRegistryKey(LPCSTR company);
    std::string RegistryKey() const;
    void SetProfileName(LPCSTR name);
    // The profile name in use: the registry sub-key or the ini file name.
    std::string ProfileName() const;

    bool UsesRegistry() const;
    // The ini file used (resolved path); empty in registry mode.
    std::string IniPath() const;
    // "Software\<company>\<profile name>" under HKEY_CURRENT_USER; empty in ini mode.
    std::string RegistryPath() const;

    // The entry's text; defaultValue (null: "") when missing. Registry: REG_SZ or REG_EXPAND_SZ.
    std::string GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue = nullptr) const;
    // Registry: REG_DWORD, or a string of decimal digits; ini: its leading number.
    UINT GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue) const;
    // entry null deletes the section, value null the entry (TRUE when there was nothing to delete).
    BOOL WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value);
    // Registry: REG_DWORD; ini: decimal text.
    BOOL WriteProfileInt(LPCSTR section, LPCSTR entry, int value);
    // Registry: REG_BINARY; ini: hex text, two digits per byte.
    BOOL GetProfileBinary(LPCSTR section, LPCSTR entry, std::vector<BYTE>& data) const;
    // As the framework: *data is allocated with new[] (the caller deletes it), null when missing.
    BOOL GetProfileBinary(LPCSTR section, LPCSTR entry, LPBYTE* data, UINT* bytes) const;
    BOOL WriteProfileBinary(LPCSTR section, LPCSTR entry, const BYTE* data, UINT bytes);

    // Keys opened (created when missing) for reading and writing; the caller closes them.
    // Null in ini mode.
    HKEY GetAppRegistryKey() const;
    HKEY GetSectionKey(LPCSTR section) const;

  private:
    struct Settings;
    Settings Current() const;

    mutable std::mutex m_lock;
    std::string m_appName;
    std::string m_registryKey;
    std::string m_profileName; // empty: follows the application name
};

// The process's profile, configured by the application object.
QZWIN32_API AppProfile& TheAppProfile();

} // namespace lw
