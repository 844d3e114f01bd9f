// CMacrosDlg: listing, running, editing, creating and deleting macros.

#include "MacrosDialog.h"

#include "MacroEditor.h"
#include "VbaHost.h"

#include "res/resource.h"

#include "mfc/CWinApp.h"
#include "mfc/afxwin.h"

#include <cctype>
#include <strings.h>

namespace
{

// Takes a letter followed by letters, digits or underscores: "Test_1" passes, while "_Test", "1st"
// and the empty string do not. A dot is refused too, so the name cannot carry a module or project
// in front.
bool IsIdentifier(const CString& name)
{
    // The cast keeps a char with its high bit set from reaching isalpha as a negative value, which
    // would be undefined behaviour.
    if (name.IsEmpty() || !std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    for (int i = 0; i < name.GetLength(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])) && name[i] != '_')
            return false;
    return true;
}

} // namespace

BEGIN_MESSAGE_MAP(CMacrosDlg, CDialog)
ON_LBN_SELCHANGE(IDC_MACROS_LIST, &CMacrosDlg::OnSelect)
ON_LBN_DBLCLK(IDC_MACROS_LIST, &CMacrosDlg::OnRun)
ON_BN_CLICKED(IDC_MACROS_RUN, &CMacrosDlg::OnRun)
ON_BN_CLICKED(IDC_MACROS_EDIT, &CMacrosDlg::OnEdit)
ON_BN_CLICKED(IDC_MACROS_CREATE, &CMacrosDlg::OnCreate)
ON_BN_CLICKED(IDC_MACROS_DELETE, &CMacrosDlg::OnDelete)
END_MESSAGE_MAP()

CMacrosDlg::CMacrosDlg(CVkVbaHost& host, CWnd* parent) : CDialog(IDD_MACROS, parent), m_host(host)
{
}

BOOL CMacrosDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_MACROS_LIST, this);
    Fill();
    return TRUE;
}

// Reads the macros from the engine again, at the start and after a deletion, and puts the
// selection back on the first one.
void CMacrosDlg::Fill()
{
    m_names.clear();
    for (const lw::vba::MacroInfo& macro : m_host.Engine().Macros())
        m_names.emplace_back(macro.FullName().c_str());
    CListBox* list = &m_list;
    list->ResetContent();
    // Rows and m_names share one index, which OnSelect relies on, so the list box must not sort
    // its entries.
    for (const CString& name : m_names)
        list->AddString(name);
    if (!m_names.empty()) {
        list->SetCurSel(0);
        SetDlgItemText(IDC_MACROS_NAME, m_names.front());
    } else {
        SetDlgItemText(IDC_MACROS_NAME, "");
    }
    GetDlgItem(IDC_MACROS_DELETE)->EnableWindow(!m_names.empty());
    GetDlgItem(IDC_MACROS_EDIT)->EnableWindow(!m_names.empty());
}

CString CMacrosDlg::Typed() const
{
    CString text;
    GetDlgItemText(IDC_MACROS_NAME, text);
    text.TrimLeft();
    text.TrimRight();
    return text;
}

CString CMacrosDlg::Resolve(const CString& typed) const
{
    if (typed.IsEmpty())
        return CString();
    for (const CString& name : m_names) {
        if (name.CompareNoCase(typed) == 0)
            return name;
        // The leading dot makes the match begin at a whole part of the name: "module1.test"
        // becomes ".module1.test" and fits the last 13 characters of "Project.Module1.Test",
        // whereas "est" fits nothing there. The first listed name that matches wins.
        const CString tail = "." + typed;
        if (name.GetLength() > tail.GetLength() && name.Right(tail.GetLength()).CompareNoCase(tail) == 0)
            return name;
    }
    return CString();
}

// Both fields are set before the modal loop ends because DoMacrosDialog reads them once DoModal
// has returned.
void CMacrosDlg::Finish(Action action, const CString& name)
{
    m_eAction = action;
    m_strChosen = name;
    EndDialog(IDOK);
}

void CMacrosDlg::OnSelect()
{
    const int index = m_list.GetCurSel();
    if (index >= 0 && index < static_cast<int>(m_names.size()))
        SetDlgItemText(IDC_MACROS_NAME, m_names[static_cast<size_t>(index)]);
}

void CMacrosDlg::OnRun()
{
    const CString name = Resolve(Typed());
    if (name.IsEmpty()) {
        AfxMessageBox("There is no macro of this name.", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    Finish(kRun, name);
}

void CMacrosDlg::OnEdit()
{
    const CString name = Resolve(Typed());
    if (!name.IsEmpty())
        Finish(kEdit, name);
}

void CMacrosDlg::OnCreate()
{
    const CString typed = Typed();
    // An identifier has no dot, so Resolve compares it with the last part of the listed names; a
    // name used in another module or project counts as taken.
    if (!IsIdentifier(typed) || !Resolve(typed).IsEmpty()) {
        AfxMessageBox("Please enter the name of a new macro (letters, digits and _).",
                      MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    Finish(kCreate, typed);
}

void CMacrosDlg::OnDelete()
{
    const CString name = Resolve(Typed());
    if (name.IsEmpty())
        return;
    if (AfxMessageBox("Delete the macro " + name + "?", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const int first = name.Find('.');
    const int last = name.ReverseFind('.');
    // For "Project.Module1.Test" first is 7 and last is 15, so Left(7) gives the project, Mid(8,
    // 7) the module and, further down, Mid(16) the macro.
    lw::vba::Project* project = m_host.Engine().FindProject(static_cast<const char*>(name.Left(first)));
    lw::vba::Module* module =
        project ? project->FindModule(static_cast<const char*>(name.Mid(first + 1, last - first - 1)))
                : nullptr;
    if (module) {
        // Changes still pending in an open editor go into the module first, so that the removal
        // works on the text that includes them.
        if (CMacroEditor* editor = m_host.ExistingEditor())
            editor->Apply();
        module->RemoveProcedure(static_cast<const char*>(name.Mid(last + 1)));
        m_host.SaveProjects();
        if (CMacroEditor* editor = m_host.ExistingEditor())
            editor->Refresh();
    }
    Fill();
}

CString CreateMacro(CVkVbaHost& host, const CString& name)
{
    if (!IsIdentifier(name))
        return CString();
    for (const lw::vba::MacroInfo& macro : host.Engine().Macros())
        if (strcasecmp(macro.name.c_str(), name) == 0)
            return CString();
    lw::vba::Project& project = host.Engine().DefaultProject();
    if (!project.AddMacro("Module1", static_cast<const char*>(name)))
        return CString();
    host.SaveProjects();
    return CString((project.Name() + ".Module1.").c_str()) + name;
}

CMacrosDlg::Action DoMacrosDialog(CVkVbaHost& host)
{
    CWinApp* app = AfxGetApp();
    CMacrosDlg dialog(host, app ? app->m_pMainWnd : nullptr);
    INT_PTR answer;
    {
        // The resource module is switched only while the dialog is up. The scope ends before the
        // choice is carried out, so a macro starts with the previous module restored.
        CProgramResources resources;
        answer = dialog.DoModal();
    }
    if (answer != IDOK)
        return CMacrosDlg::kNone;
    switch (dialog.m_eAction) {
    case CMacrosDlg::kRun:
        if (FAILED(host.RunMacro(dialog.m_strChosen))) {
            const lw::vba::Error& error = host.LastError();
            CString text = error.text.c_str();
            if (error.line > 0)
                text.Format("%s\n\n%s, line %d", error.text.c_str(), error.module.c_str(), error.line);
            AfxMessageBox(text, MB_OK | MB_ICONSTOP);
        }
        break;
    case CMacrosDlg::kEdit:
        host.Editor().ShowMacro(dialog.m_strChosen);
        break;
    case CMacrosDlg::kCreate: {
        const CString made = CreateMacro(host, dialog.m_strChosen);
        // The editor opens even when no macro was made; ShowMacro moves it to the new macro only
        // when CreateMacro answered a name.
        host.Editor().Open();
        if (!made.IsEmpty())
            host.Editor().ShowMacro(made);
        break;
    }
    case CMacrosDlg::kNone:
        break;
    }
    return dialog.m_eAction;
}
