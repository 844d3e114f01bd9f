#pragma once
// CMacroEditor, the macro editor: a modeless window (dialog 240) with the list of modules
// ("project.module"), the selected module's text with line numbers beside it, Run (the macro the
// caret is in, else the module's first), Stop and Save, and a status line that names the error of
// the last run or check; the error line is numbered in red and selected in the text.
//
// THREAD-SAFETY: GUI thread only.

#include "mfc/CDialog.h"
#include "mfc/afxctrls.h"

#include "vba/engine.h"

#include <string>
#include <utility>
#include <vector>

class CVkVbaHost;

class CMacroEditor : public CDialog
{
  public:
    explicit CMacroEditor(CVkVbaHost& host);
    ~CMacroEditor() override;

    // Shows the editor (made on the first call) with the module list read again.
    BOOL Open();
    // Shows the module of "project.module.macro" ("module.macro": the default project) with the
    // caret on the macro's first line; FALSE when there is no such module.
    BOOL ShowMacro(const CString& name);
    // Reads the projects again (new modules and macros appear), keeping the selection.
    void Refresh();
    void Close();

    // What the user changed in the text into the selected module; text typed while no module is
    // shown becomes a new module of the default project. A module that changed since it was shown
    // is replaced only when the user says so; false when the editor's changes were dropped.
    bool Apply();
    // Runs the macro the caret is in; the error is shown and its line marked.
    HRESULT RunAtCaret();
    // Compiles the selected module; FALSE with the error shown and its line marked.
    BOOL CheckModule();
    void Stop();

    // The module shown (null when none) and the line marked (0 when none).
    lw::vba::Module* CurrentModule() const;
    int ErrorLine() const { return m_nErrorLine; }
    // The first and last line numbers the gutter drew last (0, 0 before it drew any).
    std::pair<int, int> GutterShown() const { return m_gutterShown; }
    CString StatusText() const;
    // "project.module" entries of the list, in order.
    std::vector<CString> ModuleNames() const;
    BOOL SelectModule(const CString& projectDotModule);
    int CaretLine() const;
    void SetCaretLine(int line);

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnModuleChange();
    afx_msg void OnRun();
    afx_msg void OnStop();
    afx_msg void OnSave();
    afx_msg void OnTextChange();
    afx_msg void OnTextScroll();
    DECLARE_MESSAGE_MAP()

  private:
    void ShowSelected();
    void MarkError(const lw::vba::Error& error);
    CRect GutterRect();

    CVkVbaHost& m_host;
    CListBox m_moduleList; // IDC_MACRO_MODULES, subclassed when the dialog starts
    std::vector<lw::vba::Module*> m_modules;
    lw::vba::Module* m_pShown = nullptr;
    // The module's text as it was put into the edit field.
    std::string m_shownText;
    int m_nErrorLine = 0;
    bool m_bFilling = false;
    std::pair<int, int> m_gutterShown{0, 0};
};

// While it lives the program's own module is the resource module (the editor's and the dialog's
// templates are the program's, whatever module the last library call left current).
class CProgramResources
{
  public:
    CProgramResources();
    ~CProgramResources();
    CProgramResources(const CProgramResources&) = delete;
    CProgramResources& operator=(const CProgramResources&) = delete;

  private:
    HINSTANCE m_hPrevious;
};

// The public parameterless Sub whose lines hold line (1-based), else empty.
std::string MacroAtLine(const std::string& text, int line);
// Line ends made "\r\n" for the edit control.
std::string EditLineEnds(const std::string& text);
