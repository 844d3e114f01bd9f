#pragma once
// The "Configure Devices" dialog (template 130): the modules a configuration offers in a list with
// check marks, the rules of their categories, and the initial-settings file they are written to,
// with backup, restore, factory defaults, reset and the read-only switch. Opened from the running
// program, Apply closes the devices down and starts them again in the same process; opened before
// the devices start, it only writes the file.
//
// Cancel returns to the state at opening: the file from its copy (".cpy", kept in the user's settings
// folder while the dialog lives) and, when an Apply had restarted the devices with other modules, the
// devices as well. Failed copies are reported.
//
// THREAD-SAFETY: GUI thread only.
#include "DevConfig.h"
#include "DevicesExport.h"
#include "ListCtrlEx.h"
#include "VkDialog.h"

class DEVICES_API CDevConfig : public CLwDialog
{
  public:
    explicit CDevConfig(int fromRunningProgram = 1);
    ~CDevConfig() override;

    CListCtrlEx m_list;
    CComboBox m_combo;
    int m_bFromRunningProgram;
    int m_bFromFactory = 0;
    CLwConfList m_confList;
    int m_bIniReadOnlyAtOpen = 0;
    int m_bRestored = 0;

    // Whether the check marks differ from the file (or a default or restore waits to be applied).
    BOOL IsChanged();
    // The check-mark change of row i with the category rules.
    void OnCheckChanged(int row);
    // 1 when the changes were applied (or there were none to apply).
    int Apply();
    // The configuration choice: every configuration of the program's folder by its
    // initial-settings file; choosing one loads its list.
    void FillChoice();
    void Choose(const CString& text);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;

    // Process-wide: "Devices"/"EnforceRules" of the application profile, read by the constructor.
    static int s_bEnforceRules;

  protected:
    void Reload();
    void UpdateButtons();
    void Deactivate(int row);
    void Activate(int row);
    bool AskSave();
    bool AskDiscard();
    // The file's copy at opening, in the user's settings folder ("<title>.cpy"); deleted when the
    // dialog ends.
    CString CopyPath() const;
    void MakeCopy();
    void DeleteCopy();
    // The file from its copy (nothing written when it still is the copy); a failure is shown.
    bool RestoreCopy();
    // The devices restarted with what the file now holds; false when they refused to close.
    bool RestartDevices();
    int SelectedRow() const;

    afx_msg void OnActivate();
    afx_msg void OnDeactivate();
    afx_msg void OnApply();
    afx_msg void OnDefaults();
    afx_msg void OnReset();
    afx_msg void OnReadOnly();
    afx_msg void OnBackup();
    afx_msg void OnRestore();
    afx_msg void OnChoiceDropDown();
    afx_msg void OnChoiceSelEndOk();
    afx_msg void OnDelete();
    afx_msg void OnBrowse();
    afx_msg void OnListCheck(NMHDR* header, LRESULT* result);
    afx_msg void OnItemChanged(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

  private:
    struct Categories;
    Categories* m_pCats = nullptr;
    // The devices run with modules other than those of the copy.
    bool m_bDevicesApplied = false;
    CString m_strCopy; // the copy made, empty when none
};

// "Restore Configuration" (template 134): the backups of the initial-settings file.
class DEVICES_API CRestore : public CLwDialog
{
  public:
    explicit CRestore(const char* iniPath, CWnd* parent = nullptr);
    CListCtrl m_list;
    CString m_strIni;
    // The chosen backup's number, or -1.
    int m_nChosen = -1;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

  private:
    std::vector<int> m_numbers;
};

namespace lw
{
// The Configure Devices dialog as the Configure menu runs it (for the running program).
DEVICES_API void RunConfigureDevices();
} // namespace lw
