#pragma once
// CMacrosDlg, the "Macros" dialog (dialog 241): the macros of every project ("project.module.macro"),
// with Run, Edit, Create and Delete. Run, Edit and Create close the dialog and are carried out by
// DoMacrosDialog; Delete asks, removes the macro's procedure from its module and keeps the dialog.
//
// THREAD-SAFETY: GUI thread only.

#include "mfc/CDialog.h"
#include "mfc/afxctrls.h"

#include <vector>

class CVkVbaHost;

class CMacrosDlg : public CDialog
{
  public:
    enum Action { kNone, kRun, kEdit, kCreate };

    CMacrosDlg(CVkVbaHost& host, CWnd* parent = nullptr);

    // The names listed, in order.
    std::vector<CString> Names() const { return m_names; }
    Action m_eAction = kNone;
    // The macro chosen ("project.module.macro", or a new name for Create).
    CString m_strChosen;

  protected:
    BOOL OnInitDialog() override;
    afx_msg void OnSelect();
    afx_msg void OnRun();
    afx_msg void OnEdit();
    afx_msg void OnCreate();
    afx_msg void OnDelete();
    DECLARE_MESSAGE_MAP()

  private:
    CListBox m_list; // IDC_MACROS_LIST, subclassed when the dialog starts
    void Fill();
    CString Typed() const;
    // The listed name that the typed text names ("macro", "module.macro" or the whole name).
    CString Resolve(const CString& typed) const;
    void Finish(Action action, const CString& name);

    CVkVbaHost& m_host;
    std::vector<CString> m_names;
};

// Runs the dialog and carries out its choice: runs the macro (its error in a message box), opens
// the editor at it, or makes the new macro "Sub <name>()" in the default project's "Module1" and
// opens the editor there. Answers the action taken.
CMacrosDlg::Action DoMacrosDialog(CVkVbaHost& host);
// Makes "Sub <name>()" ... "End Sub" at the end of the default project's "Module1" (made when
// missing); answers "project.module.name", empty for a name that is no identifier or is taken.
CString CreateMacro(CVkVbaHost& host, const CString& name);
