#pragma once
// Device configurations: the configuration file (.qzc) offers the module lines of a set-up, the
// initial-settings file (.ini) of the same name holds the active ones and the settings new profiles
// start with. CLwConfList is the list of offered modules that the Configure Devices dialog edits,
// CDevCatList the category rules it checks.
//
// A line of the configuration file's "Modules" section:
//   kind=name,library,section[,settings...];vendor,type max word,default,second max word
// Only kind, name and library are needed; parts a line does not reach keep the cleared values. The
// library and the section also end at ";", the type and the second category also at ",".
//
// THREAD-SAFETY: GUI thread only.
#include "DevicesExport.h"
#include "DevicesProfile.h"
#include "mfc/CArray.h"
#include "mfc/CString.h"

class CListCtrlEx;

using CIntArray = CArray<int, int>;

class DEVICES_API CLwConfEntry
{
  public:
    CLwConfEntry() = default;
    CLwConfEntry(const CLwConfEntry& other) = default;
    CLwConfEntry& operator=(const CLwConfEntry& other) = default;
    ~CLwConfEntry() = default;

    void Clear();
    // Clears the record, keeps the line and reads its parts; non-zero when at least kind, name and
    // library were read.
    int Parse(const char* line);

    CString m_strLine;
    CString m_strName;
    CString m_strLibrary;
    CString m_strSection;
    CString m_strUnused;
    CString m_strVendor;
    CString m_strType;
    int m_nTypeMax = 1;
    int m_bTypeOptional = 0;
    int m_bDefault = 0;
    CString m_strSecond;
    int m_nSecondMax = 0;
    int m_bSecondOptional = 0;
    int m_bListed = 0;
    int m_bActive = 0;

  private:
    // An invalid line keeps only its text.
    int ClearInvalid();
};

class DEVICES_API CLwConfList : public CArray<CLwConfEntry, const CLwConfEntry&>
{
  public:
    CLwConfList() = default;
    ~CLwConfList() override = default;

    // Reads the modules the configuration of the profile path offers; 0 (list unchanged) when the
    // path resolves to no valid profile.
    int Load(const char* path);
    // Marks the entries the initial-settings file lists; 1.
    int CheckOnLoaded();
    // 1 when the initial-settings file lists a module of that display name.
    int CheckIfPresentInIniFile(const char* name);
    // Writes the active entries as the initial-settings file's "Modules" section (first copying the
    // configuration file over it when fromFactory is set); 1.
    int Save(int fromFactory);
    int FindName(const CString& name) const;
    int FindDll(const CString& library) const;
    // The files of the list's profile (null path) or of the profile path.
    CString GetIniPath(const char* path = nullptr);
    CString GetQzcPath(const char* path = nullptr);

    CDevicesProfile m_profile;
    int m_bQzcReadOnly = 1;
    int m_bIniReadOnly = 0;

  private:
    // The initial-settings file's module lines (not those beginning with "/") as name and library.
    void ReadIniLines(CStringArray& names, CStringArray& libraries);
};

// One category of the dialog's rules.
struct DEVICES_API CDevCat {
    const char* m_pszName = nullptr; // the text in the record that made it
    int m_nMax = 0;
    int m_bOptional = 0;
    int m_nDefault = -1;
    CIntArray m_aMembers;
    CIntArray m_aActive;
    CDevCat() = default;
    CDevCat(const CDevCat& other);
    CDevCat& operator=(const CDevCat& other);
};

class DEVICES_API CDevCatList : public CArray<CDevCat, const CDevCat&>
{
  public:
    CDevCatList(CLwConfList* list = nullptr, CListCtrlEx* control = nullptr)
        : m_pList(list), m_pControl(control)
    {
    }
    // Puts the record at index into its categories.
    void AddEntry(const CLwConfEntry& entry, int index);
    // The category of that name (any case), else a new one; null for a null or empty name.
    CDevCat* FindOrAdd(const char* name, int max, int optional);

    CLwConfList* m_pList;
    CListCtrlEx* m_pControl;
};
