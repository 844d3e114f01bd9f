#pragma once
// CDialog, the framework's dialog: a CWnd attached to a dialog made from a template (the dialog
// manager's, mfc/windlg.h). Modal (DoModal) or modeless (Create, DestroyWindow).
//
// Messages: the dialog's procedure is AfxWndProc and the dialog class's DefDlgProcA is what
// DefWindowProc calls; WM_INITDIALOG reaches OnInitDialog through the dialog procedure AfxDlgProc.
// Navigation keys go to IsDialogMessageA from PreTranslateMessage. IDOK and IDCANCEL commands call
// the virtual OnOK and OnCancel.
//
// THREAD-SAFETY: a dialog is used on the thread that made it.

#include "mfc/CWnd.h"
#include "mfc/afxdd_.h"
#include "mfc/ui_export.h"
#include "mfc/windlg.h"

class QZMFCUI_API CDialog : public CWnd
{
    DECLARE_DYNAMIC(CDialog)
  public:
    CDialog();
    explicit CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Modeless from a template of the current resource module (AfxGetResourceHandle).
    virtual BOOL Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    // Modeless from a template record; hInst: the module its items and strings come from.
    virtual BOOL CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd = nullptr,
                                void* lpDialogInit = nullptr);
    // For a later DoModal with this template record (kept, not copied: it must outlive the run).
    BOOL InitModalIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd = nullptr,
                           void* lpDialogInit = nullptr);

    // Runs the dialog modally: its owner (the parent's top-level window, else the main window) is
    // disabled for the run and enabled and activated again before the dialog is destroyed; the loop
    // runs only when the dialog did not end while it was made. Returns the end code, -1 when the
    // template cannot be found or the dialog cannot be made.
    virtual INT_PTR DoModal();
    // Ends a modal run with the result (or hides a modeless dialog).
    void EndDialog(int nResult);

    // Dialog units of the dialog's font to pixels.
    void MapDialogRect(LPRECT lpRect) const;
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* pWndCtrl);
    void SetDefID(UINT nID);
    // MAKELONG(id, DC_HASDEFID), or 0 without a default id.
    DWORD GetDefID() const;
    void SetHelpID(UINT nIDR);

    // After the items are made: UpdateData(FALSE); TRUE gives the focus to the first tab stop.
    virtual BOOL OnInitDialog();
    // WM_SETFONT of the dialog's font, before the items are made.
    virtual void OnSetFont(CFont* pFont);
    // UpdateData(TRUE), then EndDialog(IDOK) when it succeeded.
    virtual void OnOK();
    virtual void OnCancel();

    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The dialog procedure of every CDialog: WM_INITDIALOG to OnInitDialog.
    static INT_PTR AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    LPCTSTR m_lpszTemplateName; // a MAKEINTRESOURCE id or a name kept by the object
    LPCDLGTEMPLATE m_lpDialogTemplate;
    void* m_lpDialogInit;
    CWnd* m_pParentWnd;
    HWND m_hWndTop;
    UINT m_nIDHelp;

  protected:
    // The owner of a modal run.
    HWND PreModal();
    void PostModal();
    // Makes the window from the template, this object attached before its first message.
    BOOL CreateDlgIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd, HINSTANCE hInst);
    // The template of m_lpDialogTemplate or m_lpszTemplateName (in the current resource module).
    LPCDLGTEMPLATE FindTemplate() const;

    afx_msg LRESULT HandleSetFont(WPARAM wParam, LPARAM lParam);

    // The window creation hook that attaches the object to its dialog before the first message.
    static void PASCAL HookCreate(HWND hWnd, void* pDlg);

    DECLARE_MESSAGE_MAP()

  private:
    CString m_strTemplateName;
};
