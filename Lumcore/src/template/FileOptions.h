#pragma once
// The file settings pages: "Save Options" (CFileOptions, dialog 213) sets how Save asks for names,
// how new names are numbered from the name template, the "saved" box, the temporary folder, the
// start-up and count warnings, and registers the file types with the desktop; it is the page the
// library adds to the program's option sheet and the first page of "Save As Options". "General"
// (CAdmin, dialog 209) sets the start-up box and the two warnings.
//
// THREAD-SAFETY: GUI thread.

#include "LumcoreExport.h"
#include "VkPropPage.h"

#include "mfc/afxctrls.h"

class LUMCORE_API CFileOptions : public CLwPropPage
{
    DECLARE_DYNCREATE(CFileOptions)
  public:
    CFileOptions();
    ~CFileOptions() override;

    // Takes the page's values into the template and the flags, recording each statement.
    BOOL OnApply() override;

    CComboBox m_cbName;
    int m_bShowSaved = 1;
    int m_nFlags = 42;
    CString m_strTemplate;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnHash();
    afx_msg void OnRegister();
    afx_msg void OnPrompt();
    afx_msg void OnIndex();
    afx_msg void OnBrowseTmpDir();
    DECLARE_MESSAGE_MAP()
};

// The folder chooser: owner, title, and a buffer of at least MAX_PATH characters holding the
// starting folder. 1 when a folder was chosen (the buffer then holds its path), 2 otherwise.
LUMCORE_API int BrowseForFolder(HWND owner, const char* title, char* path);

class LUMCORE_API CAdmin : public CLwPropPage
{
  public:
    CAdmin();
    explicit CAdmin(CWnd* parent);
    BOOL OnApply() override;

  protected:
    BOOL OnInitDialog() override;
};
