#pragma once
// The start-up profile dialogs: "Select Startup Profile" (CProfilesDialogs, template 207), which
// lists a configuration's recent profiles and its default profile, and "Save Profile"
// (CSaveProfile, template 208), the end-of-run question whether a changed profile is saved.
//
// THREAD-SAFETY: GUI thread only.
#include "DevicesExport.h"
#include "VkDialog.h"
#include "mfc/afxcmn.h"

class DEVICES_API CProfilesDialogs : public CLwDialog
{
  public:
    explicit CProfilesDialogs(CWnd* parent = nullptr);
    ~CProfilesDialogs() override;

    void SelectItem(int row);
    void AutoResizeColumn0();
    // The new row, or -1 for a file that does not exist.
    int AddFile(const char* path);
    int FindFile(const char* path);
    // 1 with m_strPath set from the selected row, else 0.
    int UpdateProfileName();

    CButton m_btnShowAtStart;
    CListCtrl m_list;
    CString m_strConfiguration;
    // In: preset by the caller; out: the chosen profile.
    CString m_strPath;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;

  protected:
    afx_msg void OnDefault();
    afx_msg void OnProfilebrowse();
    afx_msg void OnProfilenew();
    afx_msg void OnCheckShowprofile();
    afx_msg void OnDblclkProfilelist(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

  private:
    std::vector<CString> m_folders;
};

class DEVICES_API CSaveProfile : public CLwDialog
{
  public:
    explicit CSaveProfile(CWnd* parent = nullptr);
    // In: the user's profile; out: the new path after "Save As".
    CString m_strPath;
    // "save", "saveas" or "save_no".
    CString m_strAnswer;
    CButton m_btnSave;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;

  protected:
    afx_msg void OnSaveAs();
    afx_msg void OnNo();
    DECLARE_MESSAGE_MAP()
};

// Whether the start asks for the configuration's profile: the dialog's "Show this dialog on
// startup", kept as the default value of HKEY_CURRENT_USER
// "Software\Varnok\Qz2000\Default\Profiles\<configuration>"; without one, every configuration
// but "Viewer" asks.
DEVICES_API bool AsksForStartupProfile(const char* configuration);
// The configuration a profile file belongs to (its "Configuration"/"Name"); empty when it names none.
DEVICES_API CString ProfileConfigurationName(const char* path);

// Deletes the abandoned working copies of the shared profiles folder, runs the profile dialog for
// the configuration with the preset path; 1 with path set to the chosen profile after OK, else 0.
DEVICES_API int ShowDevicesProfileDialog(const char* configuration, CString& path);

namespace lw
{
// The Save Profile dialog in the form of DevicesProfileHooks::saveProfileDialog.
DEVICES_API BOOL RunSaveProfileDialog(const char* originalPath, CString& answer, CString& path);
} // namespace lw
