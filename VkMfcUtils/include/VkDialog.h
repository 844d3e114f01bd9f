#pragma once
// The dialog bases of the system: the system's dialog font for every template, dialogs that know the
// module of their template and strings, data exchange from any thread, modal runs bracketed for the
// macro recorder; the prompt dialogs CGetString and CGetCombo and the focus walker SetFocusNextGrandChild.

#include "LwComboBox.h"
#include "VkExport.h"
#include "mfc/CDialog.h"
#include "mfc/CString.h"
#include "win32/types.h"

// The system's dialog font: "MS Shell Dlg", 8 (the property-sheet font, asked once). TRUE.
VKMFCUTILS_API BOOL VkGetDialogFont(CString& face, WORD& size);
// Accepted for compatibility: changes nothing, FALSE.
VKMFCUTILS_API BOOL VkSetDialogFont(const char* face, WORD size);
// A copy of the template with the system's dialog font (the caller deletes it), or null when the
// template names that face (same case) and size already. A template without a font gets one.
VKMFCUTILS_API DLGTEMPLATE* VkChangeDialogFont(const DLGTEMPLATE* dialogTemplate);
// The same pair for the fixed font "MS Shell Dlg", 16.
VKMFCUTILS_API BOOL LwGetDialogFont(CString& face, WORD& size);
VKMFCUTILS_API DLGTEMPLATE* LwChangeDialogFont(const DLGTEMPLATE* dialogTemplate);

// The framework's dialog shown in the system's dialog font.
class VKMFCUTILS_API CVkDialog : public CDialog
{
    DECLARE_DYNCREATE(CVkDialog)
  public:
    CVkDialog();
    explicit CVkDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    explicit CVkDialog(const char* lpszTemplateName, CWnd* pParentWnd = nullptr);
    ~CVkDialog() override;

    // Modeless from the template found in the current resource module (then the program), in the
    // system's dialog font. An integer name becomes the help id when there is none.
    BOOL Create(const char* lpszTemplateName, CWnd* pParentWnd = nullptr) override;
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr) override;
    // The framework's modal run on the font-substituted template; -1 without a template.
    INT_PTR DoModal() override;

  protected:
    // The template of the name in the resource chain: the current resource module, then the program.
    static const DLGTEMPLATE* FindInChain(const char* name);
    DECLARE_MESSAGE_MAP()
};

// What the system's dialogs derive from.
class VKMFCUTILS_API CLwDialog : public CVkDialog
{
  public:
    CLwDialog(HINSTANCE hResModule, UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    CLwDialog(HINSTANCE hResModule, const char* lpszTemplateName, CWnd* pParentWnd = nullptr);
    explicit CLwDialog(HINSTANCE hResModule);
    ~CLwDialog() override;

    HINSTANCE m_hResModule;

    // Makes m_hResModule the current resource module first.
    BOOL Create(const char* lpszTemplateName, CWnd* pParentWnd = nullptr) override;
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr) override;
    // Bracketed by the recorder's BeginModal/EndModal while it records; without a parent window the
    // owner is the main window.
    INT_PTR DoModal() override;
    // On the window's thread the framework's exchange; on another thread it posts 0x805D and
    // answers TRUE at once (the exchange happens later on the window's thread). TRUE without a window.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    BOOL PreTranslateMessage(MSG* pMsg) override;
    // The framework's initialisation; a top-level dialog is then centred on the screen and shown.
    BOOL OnInitDialog() override;
    // Ignored by a dialog with neither IDOK nor IDCANCEL while there is no main window yet.
    void OnOK() override;
    void OnCancel() override;

    // The private message of UpdateData from other threads.
    static constexpr UINT kUpdateDataMessage = 0x805D;

  protected:
    afx_msg LRESULT OnUpdateData(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnNotifyTTNNeedText(UINT id, NMHDR* pNMHDR, LRESULT* pResult);
    // Enter and Escape are ignored while neither button exists and the main window does not.
    BOOL IgnoresCloseKeys() const;
    DECLARE_MESSAGE_MAP()
};

// A prompt with an optional text field (template 183 of the library): with m_strText empty the
// field is hidden and the box is a plain OK/Cancel question.
class VKMFCUTILS_API CGetString : public CLwDialog
{
  public:
    explicit CGetString(CWnd* pParentWnd = nullptr);
    ~CGetString() override;

    CString m_strText;   // edit 1069
    CString m_strPrompt; // static 1072
    CString m_strTitle;  // the window title; the application's name at first
    BOOL m_bGuiFont;     // the edit in the default GUI font

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
};

// A prompt with a choice (template 193 of the library). The caller fills m_Combo and reads the
// choice through it, before and after the run.
class VKMFCUTILS_API CGetCombo : public CLwDialog
{
  public:
    explicit CGetCombo(CWnd* pParentWnd = nullptr);
    ~CGetCombo() override;

    CLwComboBox m_Combo; // combo box 1326, showing its texts
    CString m_strPrompt; // static 1072
    CString m_strTitle;  // the window title

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
};

// Moves the focus to the next (previous) tab stop among the parent's children and grandchildren
// (the items of child dialogs), wrapping; TRUE when the focus moved.
VKMFCUTILS_API BOOL SetFocusNextGrandChild(CWnd* parent, BOOL previous);

namespace lw
{

// The utility library's own module (its resources).
VKMFCUTILS_API HINSTANCE UtilityModule();

} // namespace lw
