#pragma once
// Start-up profiles (.qzi): the small ini file that names a run's device configuration, its
// initial-settings file and the splash bitmap, and that is the settings file of the run. While a
// profile runs, the application's profile file is a per-process working copy of it; at the end of
// the run the user decides whether the copy goes back over the profile, into a new one, or nowhere.
//
// CDevicesProfile resolves and reads one profile file; CCachedDevicesProfile uses one through its
// working copy; g_DevicesProfile (CGlobalDevicesProfile) is the running profile, which also points
// the application object's profile file and name at the working copy.
//
// Working copies are named "<folder>.~<title>_p<pid>_<hex>.qzi" beside the user's file: the leading
// "." is the hidden attribute of this platform, pid the id of the process that made it, which the copy
// also carries as "Configuration"/"Process"; a copy whose process is gone is removed at the next start,
// unless it was kept after a failed copy back (see Clear).
//
// THREAD-SAFETY: GUI thread only; no locks.
#include "DevicesExport.h"
#include "mfc/CArray.h"
#include "mfc/CString.h"

#include <string>

class DEVICES_API CDevicesProfile
{
  public:
    CDevicesProfile();
    // Resolve and read the source's profile path again.
    CDevicesProfile(const CDevicesProfile& other);
    CDevicesProfile& operator=(const CDevicesProfile& other);
    virtual ~CDevicesProfile();

    // Resolves a name or path to a .qzi file, making a missing default profile from the
    // configuration's initial-settings file, and reads its keys. CheckQziPath; 0 for a null or empty
    // path or one that leads to no file.
    virtual int SetQziPath(const char* path);
    // The file title of the profile path.
    virtual CString GetProfile();

    CString GetConfiguration() const { return m_strConfiguration; }
    CString GetQziPath() const { return m_strQziPath; }
    CString GetQzcPath() const { return m_strQzcPath; }
    CString GetIniPath() const { return m_strIniPath; }
    // 1 for the configuration "Glance"; else 1 only when profile, configuration and
    // initial-settings files all exist.
    int CheckQziPath() const;
    int CompareConfiguration(const char* name) const;
    CString GetBmpPath() const;

    // "$ProgramFiles/Varnok/Shared/Profiles/"; without that variable the same below
    // $XDG_DATA_HOME (else ~/.local/share).
    static CString GetSharedProfilesFolder();
    static CString GetDefaultQziPath(const char* configuration);

    // The recent profiles of a configuration: HKEY_CURRENT_USER
    // "Software\Varnok\Qz2000\Default\Profiles\<configuration>", "File1" ... "File10", most recent
    // first. The key's default value is left as it is.
    static void AddToMRU(const char* configuration, const char* path);
    static void ClearMRUList(const char* configuration);
    static CString GetFirstMRU(const char* configuration);
    static int GetAllMRU(const char* configuration, CStringArray& out);

  protected:
    CString m_strQzcPath;
    CString m_strIniPath;
    CString m_strQziPath;
    CString m_strConfiguration;
};

class DEVICES_API CCachedDevicesProfile : public CDevicesProfile
{
  public:
    CCachedDevicesProfile();
    // Deletes the working copy.
    ~CCachedDevicesProfile() override;
    CCachedDevicesProfile(const CCachedDevicesProfile&) = delete;
    CCachedDevicesProfile& operator=(const CCachedDevicesProfile&) = delete;

    // Makes the working copy of the resolved profile and reads it; 0 (nothing changed) when the
    // path resolves to no valid profile.
    int SetQziPath(const char* path) override;
    // The file title of the user's file.
    CString GetProfile() override;

    CString GetTempPathA() const { return m_strTempPath; }
    CString GetOriginalPath() const { return m_strOriginalPath; }
    // The user's file name with its extension.
    CString GetOriginalProfile() const;
    // "save", "saveas", "save_no", or empty before a decision.
    CString GetSaveAnswer() const { return m_strSaveAnswer; }

    // What the working copy holds now counts as unchanged (the settings the program writes at its
    // start): PrepareSave asks only when the copy holds something else by then.
    void MarkUnchanged();
    // The decision at the end of the run; 0 when the user cancelled (the close is cancelled).
    int PrepareSave(bool noSave);
    // Copies the working copy over the user's file or the new one, as decided. The copy is a safe
    // save (the file is the old or the new one, also after a kill); a failure is shown, and the
    // working copy is then kept (Clear leaves it) so nothing of the run is lost.
    void DoSave();
    // Save now: every part writes its settings into the copy (lw::mainwnd::kSaveSettings), which goes back
    // over the user's file. 0 without an application object or when the copy back failed.
    int Save();
    // Save under a new name (asked when path is null or empty); 0 when cancelled or failed.
    int SaveAs(const char* path);
    // 0 with the message when path would replace another configuration's default profile.
    static int VerifySaveAsName(CString& path, CString& message);
    // Deletes the working copy, unless the last copy back failed: then it stays on disk beside the
    // profile as "<folder>.~<title>_p<pid>_<hex>.kept", and the next SetQziPath of that profile asks
    // whether the run goes on from it (Yes: the new working copy is made from it; No: it is deleted).
    void Clear();
    // The last copy back failed and the working copy holds changes the user's file does not.
    bool KeepsUnsavedCopy() const { return m_bKeepCopy; }
    // Deletes the working copies in folder whose process is gone; returns how many.
    static int DeleteAbandonedCopies(const char* folder);

  protected:
    CString m_strTempPath;
    CString m_strOriginalPath;
    CString m_strSaveAsPath;
    CString m_strSaveAnswer;
    bool m_bKeepCopy = false;
    // The working copy was made from a copy kept by an earlier run.
    bool m_bFromKept = false;
    // The working copy's bytes when they were marked unchanged; empty without a mark.
    std::string m_unchanged;
    bool m_bMarked = false;
};

class DEVICES_API CGlobalDevicesProfile : public CCachedDevicesProfile
{
  public:
    // The cached form, then the application's profile file becomes the new working copy and its
    // name the profile's "Application". 0 (nothing changed) for a path without a valid profile.
    int SetQziPath(const char* path) override;
    // With addToMRU, a successful set puts the user's file first in the recent list.
    int SetQziPath(const char* path, int addToMRU);
};

extern DEVICES_API CGlobalDevicesProfile g_DevicesProfile;

namespace lw
{
// The dialogs of the profile save, which come with the profile dialogs and the file dialogs. Each
// unset hook is reported by name: the save question then falls back to the settings question of the
// utility library (AskSaveChangedSettings2), the new name to a cancel.
struct DevicesProfileHooks {
    // The save-profile dialog for the user's file: answer "save", "saveas" (path: the new file) or
    // "save_no"; FALSE when cancelled.
    BOOL (*saveProfileDialog)(const char* originalPath, CString& answer, CString& path) = nullptr;
    // The save-file dialog for a new profile, starting in folder; FALSE when cancelled.
    BOOL (*chooseSaveAsPath)(const char* folder, CString& path) = nullptr;
};
DEVICES_API void SetDevicesProfileHooks(const DevicesProfileHooks& hooks);

// The folder of the configurations (.qzc and .ini) and the base of relative profile paths, with a
// trailing "/": the program's folder unless set (tests set their own). Empty restores the default.
DEVICES_API void SetDevicesProgramFolder(const char* folder);
DEVICES_API CString DevicesProgramFolder();
// The system's text for an error code.
DEVICES_API CString DevicesErrorText(DWORD code);
} // namespace lw
