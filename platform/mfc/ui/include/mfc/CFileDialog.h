#pragma once
// CFileDialog, the framework's open and save dialog over GetOpenFileNameA/GetSaveFileNameA
// (mfc/commdlg.h).
//
// The filter is given in the framework's form, "Text (*.txt)|*.txt|All (*.*)|*.*||"; m_ofn points
// to the object's own copy in the common dialog's NUL-separated form and to the object's file
// buffer (m_szFileName, MAX_PATH characters). Callers may change m_ofn before DoModal (a larger
// buffer for multi-selection, the initial folder, the title, nFilterIndex ...).
//
// During the run the object is attached to the file dialog's child dialog (the template of
// OFN_ENABLETEMPLATE or an empty one), so its message map, OnInitDialog and the CDN_* handlers
// below work as the framework's do; GetParent() is the file dialog.
//
// THREAD-SAFETY: GUI thread only.

#include "mfc/CDialog.h"
#include "mfc/commdlg.h"
#include "mfc/ui_export.h"

class QZMFCUI_API CFileDialog : public CDialog
{
    DECLARE_DYNAMIC(CFileDialog)
  public:
    explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
    ~CFileDialog() override;

    // IDOK or IDCANCEL (also after a failure: CommDlgExtendedError tells which).
    INT_PTR DoModal() override;

    // The chosen file (while the dialog runs: the name in its file-name box as a full path); with
    // several files the folder (use GetStartPosition/GetNextPathName).
    CString GetPathName() const;
    CString GetFileName() const;  // without the folder
    CString GetFileExt() const;   // without the dot; empty when there is none
    CString GetFileTitle() const; // without folder and extension
    BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }
    // The chosen files one by one (also a single file): null after the last.
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;

    // While the dialog runs: its current folder, and CDM_SETCONTROLTEXT / CDM_SETDEFEXT.
    CString GetFolderPath() const;
    void SetControlText(int nID, LPCSTR lpsz);
    void SetDefExt(LPCSTR lpsz);

    OPENFILENAMEA m_ofn;
    BOOL m_bOpenFileDialog;
    CString m_strFilter;
    TCHAR m_szFileTitle[64];
    TCHAR m_szFileName[MAX_PATH];

  protected:
    // CDN_FILEOK: TRUE keeps the dialog open (the name is refused).
    virtual BOOL OnFileNameOK();
    virtual void OnInitDone();
    virtual void OnFileNameChange();
    virtual void OnFolderChange();
    virtual void OnTypeChange();

    // The CDN_* notifications of the file dialog to the handlers above.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // Escape and the child's own IDOK/IDCANCEL end or accept the whole file dialog.
    void OnOK() override;
    void OnCancel() override;

  private:
    CString m_strDefExt;
    CString m_strTitle;
};
