#pragma once
// Typed ini values, whole sections as string arrays or as an editable block, the comparison of two
// ini files, the application profile, and the questions whether changed settings are saved.

#include "VkExport.h"
#include "mfc/CArray.h"
#include "mfc/CString.h"
#include "win32/types.h"

#include <string>

VKMFCUTILS_API BOOL SetPrivateProfileInt(const char* section, const char* key, int value, const char* file);
// The value read as a number; the default when it is missing or not a number.
VKMFCUTILS_API double GetPrivateProfileFloat(const char* section, const char* key, double defaultValue,
                                             const char* file);
// Written with twelve significant digits.
VKMFCUTILS_API BOOL SetPrivateProfileFloat(const char* section, const char* key, double value,
                                           const char* file);
// At most size characters of the value; the default when the key is missing.
VKMFCUTILS_API CString GetPrivateProfileStringA(const char* section, const char* key,
                                                const char* defaultValue, const char* file, DWORD size);
// Every section name in file order; returns the count.
VKMFCUTILS_API LONG GetPrivateProfileSectionNamesArray(CStringArray& names, const char* file);
// Every line of the section ("key=value"); returns the count.
VKMFCUTILS_API LONG GetPrivateProfileSectionArray(CStringArray& lines, const char* section, const char* file);

// The running application's profile (registry key or ini file, as the application chose).
VKMFCUTILS_API CString AfxGetProfileString(const char* section, const char* key, const char* defaultValue);
VKMFCUTILS_API BOOL AfxWriteProfileString(const char* section, const char* key, const char* value);

// One section as a block of zero-terminated lines ended by one more zero; its length counts the
// final zero (an empty section read from a file has length 1).
class VKMFCUTILS_API CProfileSection
{
  public:
    CProfileSection() = default;

    // Reads the whole section; returns the characters read, without the final zero.
    DWORD GetSection(const char* section, const char* file);
    // Writes the block back as the whole section.
    BOOL SetSection(const char* section, const char* file);
    // Appends the line; returns the block's new length.
    DWORD AddLine(const char* line);
    // The lines before the first empty one.
    LONG LineCount() const;
    // Removes the line containing the position; a position outside the lines changes nothing.
    void RemoveLine(const char* position);
    // Inserts the line before the one containing the position; outside the lines changes nothing.
    void InsertLine(const char* position, const char* line);
    // The block's length, final zero included.
    int GetLength() const { return static_cast<int>(m_block.size()); }

    operator char*() { return m_block.empty() ? nullptr : m_block.data(); }

  private:
    // The line containing the position: its first character's offset and its length; false outside.
    bool LineAt(const char* position, int& start, int& length);

    std::string m_block;
};

// One entry of the skip list of CompareProfiles: a null section applies to every section, a null
// key prefix to every line of the section.
struct sCompareProfileSkipEntry {
    const char* pszSection;
    const char* pszKeyPrefix;
};

// 0 when the two ini files hold the same settings, 1 when they differ (the difference goes to the
// debugger output).
VKMFCUTILS_API int CompareProfiles(const char* first, const char* second,
                                   const sCompareProfileSkipEntry* skip, int skipCount);

// While set, every question whether changed settings are saved answers "save" without asking.
extern VKMFCUTILS_API int g_bSaveAllChangedSettings;

// TRUE when the user chose to save the settings of the named owner.
VKMFCUTILS_API BOOL AskSaveChangedSettings(const char* name, const char* privilege);
// IDYES save, IDNO discard, IDCANCEL do not close.
VKMFCUTILS_API int AskSaveChangedSettings2(const char* name, const char* privilege);
