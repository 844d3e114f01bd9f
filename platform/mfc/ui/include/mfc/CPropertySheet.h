#pragma once
// CPropertyPage and CPropertySheet, the framework's property pages and sheets on the property sheets
// of mfc/prsht.h. A page is a CDialog made as a child of the sheet when it is first shown; the sheet
// is a CWnd attached to the sheet's dialog. Pages hear the sheet's PSN_* notifications as the
// virtual OnSetActive, OnKillActive, OnApply, OnReset and OnQueryCancel.
//
// THREAD-SAFETY: pages and sheets are used on the thread that made them.

#include "mfc/CDialog.h"
#include "mfc/prsht.h"
#include "mfc/ui_export.h"

#include <vector>

class CPropertySheet;

class QZMFCUI_API CPropertyPage : public CDialog
{
    DECLARE_DYNAMIC(CPropertyPage)
  public:
    CPropertyPage();
    // nIDCaption: the tab's text from the string table (0: the template's caption).
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0, DWORD dwSize = sizeof(PROPSHEETPAGE));
    explicit CPropertyPage(LPCTSTR lpszTemplateName, UINT nIDCaption = 0,
                           DWORD dwSize = sizeof(PROPSHEETPAGE));
    ~CPropertyPage() override;

    void Construct(UINT nIDTemplate, UINT nIDCaption = 0);
    void Construct(LPCTSTR lpszTemplateName, UINT nIDCaption = 0);

    // The page's record (template, module, title, the framework's procedure and callback).
    PROPSHEETPAGE m_psp;
    // The template copy this page's record points to, when it made one (freed with the page).
    DLGTEMPLATE* m_pTemplateCopy;

    // Tells the sheet the page has changes (Apply is enabled) or has none.
    void SetModified(BOOL bChanged = TRUE);
    void CancelToClose();
    LRESULT QuerySiblings(WPARAM wParam, LPARAM lParam);

    // PSN_SETACTIVE: the first time nothing, later UpdateData(FALSE); FALSE refuses.
    virtual BOOL OnSetActive();
    // PSN_KILLACTIVE: UpdateData(TRUE); FALSE keeps the page.
    virtual BOOL OnKillActive();
    // PSN_APPLY: OnOK; FALSE keeps the sheet open on this page.
    virtual BOOL OnApply();
    // PSN_RESET: OnCancel.
    virtual void OnReset();
    void OnOK() override;
    void OnCancel() override;
    // PSN_QUERYCANCEL: FALSE keeps the sheet open.
    virtual BOOL OnQueryCancel();

    // Called for the record before the page is made: loads the template (pResource, PSP_DLGINDIRECT).
    virtual void PreProcessPageTemplate(PROPSHEETPAGE& psp, BOOL bWizard);

    // The sheet takes the page's keys (PSM_ISDIALOGMESSAGE), not the page itself.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The record's callback: the page object is attached to the window being made.
    static UINT AfxPropPageCallback(HWND hWnd, UINT message, PROPSHEETPAGEA* pPropPage);

  protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    CString m_strCaption;
    BOOL m_bFirstSetActive;

    DECLARE_MESSAGE_MAP()
};

class QZMFCUI_API CPropertySheet : public CWnd
{
    DECLARE_DYNAMIC(CPropertySheet)
  public:
    CPropertySheet();
    explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    explicit CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CPropertySheet() override;

    void Construct(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    void Construct(LPCTSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);

    PROPSHEETHEADER m_psh;

    // Modeless; dwStyle -1: WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
    // DS_CONTEXTHELP | DS_SETFONT | DS_3DLOOK. FALSE when the sheet could not be made.
    virtual BOOL Create(CWnd* pParentWnd = nullptr, DWORD dwStyle = static_cast<DWORD>(-1),
                        DWORD dwExStyle = 0);
    // Modal: IDOK or IDCANCEL, -1 when the sheet could not be made.
    virtual INT_PTR DoModal();

    // Appends the page (also to the live sheet).
    void AddPage(CPropertyPage* pPage);
    void RemovePage(CPropertyPage* pPage);
    void RemovePage(int nPage);
    int GetPageCount() const;
    CPropertyPage* GetPage(int nPage) const;
    int GetPageIndex(CPropertyPage* pPage);
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    BOOL SetActivePage(int nPage);
    BOOL SetActivePage(CPropertyPage* pPage);
    void SetTitle(LPCTSTR lpszText, UINT nStyle = 0);
    // PSBTN_OK, PSBTN_CANCEL, PSBTN_APPLYNOW, PSBTN_HELP.
    void PressButton(int nButton);
    // A modal sheet ends with the code; a modeless one is destroyed.
    void EndDialog(int nEndID);
    HWND GetTabControl() const;

    // The records of the pages for the sheet, each prepared by its page's PreProcessPageTemplate.
    virtual void BuildPropPageArray();
    // After the sheet has made its tab control, buttons and first page.
    virtual BOOL OnInitDialog();
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The page records built for the sheet (one per page).
    std::vector<PROPSHEETPAGE> m_pageRecords;

  protected:
    std::vector<CPropertyPage*> m_pages;
    CString m_strCaption;
    CWnd* m_pParentWnd;
    BOOL m_bModeless;
    // Where the styles of Create go (PSCB_PRECREATE).
    DWORD m_dwCreateStyle;
    DWORD m_dwCreateExStyle;
    static int AfxPropSheetCallback(HWND hWnd, UINT message, LPARAM lParam);

    afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

  private:
    static void PASCAL HookCreate(HWND hWnd, void* pSheet);
    static thread_local CPropertySheet* t_creating;
};

// The font of property sheets and their pages (the same for wizards here): "MS Shell Dlg", 8 points.
QZMFCUI_API BOOL AfxGetPropSheetFont(CString& strFace, WORD& wSize, BOOL bWizard);
