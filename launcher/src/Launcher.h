#pragma once
// The launcher module: ModuleProc (code 0 makes the module object, code 1 ends it), CLauncherList,
// the hidden "Launcher" window that owns the items, their menu entries "Launcher| &1 <title>" ...
// and the temporary files of the launches, and the two settings dialogs.
//
// THREAD-SAFETY: GUI thread.

#include "LauncherItem.h"

#include "VkDialog.h"

#include "mfc/CWnd.h"
#include "mfc/afxctrls.h"

#include <string>
#include <vector>

class CCmdUI;

inline constexpr UINT kLauncherSettingsCommand = 32771;
inline constexpr UINT kLauncherFirstCommand = 4000;
inline constexpr UINT kLauncherLastCommand = 4010;
inline constexpr int kLauncherMaxItems = 10;
inline constexpr int kLauncherKeptLaunches = 10;

// Deletes the files of one launch: exactly those names, nothing found by a pattern. Files that
// can't be deleted (still open elsewhere) stay.
LAUNCHER_API void DeleteTempFiles(const std::vector<std::string>& files);

class LAUNCHER_API CLauncherList : public CWnd
{
  public:
    CLauncherList();
    ~CLauncherList() override;

    // Makes the window under the main window, reads the items and adds the menu entries.
    BOOL Init();
    BOOL DestroyWindow() override;

    // Adds (0) or removes (1) the entries of all items.
    void LoadItemMenus(DWORD flags);
    void LoadItems();
    void SaveItems();
    // The menu text of item i: " &1 title" ... "1&0 title" from the tenth on.
    static CString MenuPath(int index, const CString& title);
    // Keeps the files of a launch; the eleventh launch with files deletes the first one's.
    void KeepFiles(std::vector<std::string> files);

    CLauncherItems m_items;
    std::vector<std::vector<std::string>> m_tempFiles;

    afx_msg void OnSettings();
    afx_msg void OnLaunch(UINT id);
    afx_msg void OnUpdateLaunch(CCmdUI* ui);

  protected:
    DECLARE_MESSAGE_MAP()
};

class LAUNCHER_API CLauncherDlg : public CLwDialog
{
  public:
    explicit CLauncherDlg(CWnd* parent);

    CLauncherItems m_items;
    int m_bChanged = 0;
    CListBox m_list;

    void FillList();
    afx_msg void OnAdd();
    afx_msg void OnDelete();
    afx_msg void OnEdit();

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    DECLARE_MESSAGE_MAP()
};

class LAUNCHER_API CLauncherItemDlg : public CLwDialog
{
  public:
    explicit CLauncherItemDlg(CWnd* parent);

    CLauncherItem m_item;

    afx_msg void OnUpdateData();
    afx_msg void OnBrowseApplication();
    afx_msg void OnBrowseFolder();

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    DECLARE_MESSAGE_MAP()

  private:
    bool m_bFilled = false;
};

// The module's resources.
LAUNCHER_API HINSTANCE LauncherModule();
