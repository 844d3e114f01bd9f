#pragma once
// Property pages and sheets of the system: pages in the system's dialog font that know their module,
// take data exchange from any thread, show the status prompt of the control under the mouse and
// mark themselves modified on any button click; the sheet CPSheet with English button texts, its
// context menu handed to its parent, a statement recorded on a system command, and (unless told
// otherwise) ownership of its pages and of itself.

#include "VkExport.h"
#include "com/bstr.h"
#include "mfc/CPropertySheet.h"

// The framework's page in the system's dialog font.
class VKMFCUTILS_API CVkPropertyPage : public CPropertyPage
{
    DECLARE_DYNCREATE(CVkPropertyPage)
  public:
    CVkPropertyPage();
    explicit CVkPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
    explicit CVkPropertyPage(const char* lpszTemplateName, UINT nIDCaption = 0);
    ~CVkPropertyPage() override;

    // The template, in the system's dialog font (a copy kept by the page until the next call).
    void PreProcessPageTemplate(PROPSHEETPAGE& psp, BOOL bWizard) override;

  protected:
    DECLARE_MESSAGE_MAP()
};

class VKMFCUTILS_API CLwPropPage : public CVkPropertyPage
{
    DECLARE_DYNCREATE(CLwPropPage)
  public:
    // No template, no module, deleted with its sheet.
    CLwPropPage();
    CLwPropPage(UINT nIDTemplate, HINSTANCE hResModule, BOOL bDeleteWithSheet);
    ~CLwPropPage() override;

    HINSTANCE m_hResModule;
    DWORD m_dwBarStyle;  // 0x10 tool tips, 0x20 prompts for every mouse message (else button presses)
    DWORD m_nStateFlags; // bit 0: a prompt of this page is shown
    BOOL m_bDeleteWithSheet;

    static constexpr UINT kUpdateDataMessage = 0x8190;
    static constexpr UINT kTimerWait = 0xE000;  // 300 ms before a prompt shows
    static constexpr UINT kTimerCheck = 0xE001; // 200 ms checks that the mouse is still there

    // As CLwDialog's: on another thread it posts kUpdateDataMessage and answers whether it was posted.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    // The prompt of the control id in the main frame's status bar; -1 restores the idle text.
    virtual BOOL SetStatusText(int nHit);
    // Kills both prompt timers and starts one.
    void ResetTimer(UINT nEvent, UINT nTime);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override;
    void OnCancel() override;

  protected:
    // A menu command or a button click marks the page modified.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The tool under the point (client coordinates) by the page's tool hit test: its id, or -1;
    // notButton tells whether the tool is no button.
    int HitTestControl(POINT client, bool* notButton = nullptr) const;
    void FlyBy(const MSG* pMsg);

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDlgUpdateData(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnNotifyTTNNeedText(UINT id, NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()
};

// The framework's sheet on pages in the system's dialog font.
class VKMFCUTILS_API CVkPropertySheet : public CPropertySheet
{
    DECLARE_DYNCREATE(CVkPropertySheet)
  public:
    CVkPropertySheet();
    explicit CVkPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    explicit CVkPropertySheet(const char* pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CVkPropertySheet() override;

    // Null and pages already present are ignored.
    void AddPage(CVkPropertyPage* pPage);
    void BuildPropPageArray() override;

  protected:
    afx_msg void OnTabChange(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()
};

class VKMFCUTILS_API CPSheet : public CVkPropertySheet
{
    DECLARE_DYNAMIC(CPSheet)
  public:
    CPSheet(const char* pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    CPSheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CPSheet() override;

    CPSheet** m_ppOwnerPointer; // cleared when the sheet goes
    BOOL m_bAutoDelete;         // the sheet deletes itself and its pages (m_bDeleteWithSheet)
    BOOL m_bHideOnClose;
    BSTR m_bstrSysCommandLine; // recorded on a system command

    // Only CLwPropPage pages are added.
    void AddPage(CPropertyPage* pPage);
    // Page n as a CLwPropPage; null for another kind of page.
    CLwPropPage* GetPage(int nPage) const;
    int GetPageIndex(CPropertyPage* pPage);

    BOOL OnInitDialog() override;
    void PostNcDestroy() override;

  protected:
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg BOOL OnNcCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    // Removes the page, destroying its window, and deletes it when it goes with the sheet.
    void ReleasePage(int nPage);
    DECLARE_MESSAGE_MAP()
};
