// CMacroEditor: the editor of the macro projects.

#include "MacroEditor.h"

#include "VbaHost.h"

#include "res/resource.h"

#include "mfc/CPaintDC.h"
#include "mfc/CWinApp.h"
#include "mfc/afxwin.h"
#include "win32/format.h"
#include "win32/module.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <strings.h>

namespace
{

// Shows the modules of the engine's projects in a dialog and carries edits back into them.
// m_pShown is the module in the edit control and m_shownText the text it was given, with CR LF
// line ends; Apply compares both with the control's text to decide what to store. ShowSelected
// overwrites the control without storing, so Apply has to run before it, and it also runs before a
// check, a run, a save or closing. The helpers here find the macro around the caret from the
// module's text. The dialog itself paints the line numbers in a gutter beside the edit control.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(current);
            current.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            current += c;
        }
    }
    if (!current.empty())
        lines.push_back(current);
    return lines;
}

// Strips only spaces and tabs; a blank line gives an empty string.
std::string Trimmed(const std::string& line)
{
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    size_t e = line.find_last_not_of(" \t");
    return line.substr(b, e - b + 1);
}

// Compares without regard to case and wants a word end behind the match, so "Sub Run" begins with
// "Sub" but "Subtotal = 1" does not.
bool StartsWithWords(const std::string& line, const char* words)
{
    const size_t n = std::strlen(words);
    return line.size() >= n && strncasecmp(line.c_str(), words, n) == 0 &&
           (line.size() == n || line[n] == ' ' || line[n] == '\t' || line[n] == '(');
}

// The procedure a heading line begins ("Sub X(", "Public Function Y(" ...), with whether it is a
// public Sub without parameters.
bool ProcedureHead(const std::string& raw, std::string& name, bool& macro)
{
    std::string line = Trimmed(raw);
    bool isPrivate = false;
    for (const char* scope : {"Public ", "Private ", "Friend ", "Static "}) {
        if (strncasecmp(line.c_str(), scope, std::strlen(scope)) == 0) {
            isPrivate = strncasecmp(scope, "Private", 7) == 0;
            line = Trimmed(line.substr(std::strlen(scope)));
        }
    }
    bool isSub = false;
    if (StartsWithWords(line, "Sub"))
        isSub = true;
    else if (!StartsWithWords(line, "Function"))
        return false;
    // 3 and 8 are the lengths of "Sub" and "Function". From "Sub Run()" this leaves "Run()", which
    // splits below into the name "Run" and the rest "()".
    line = Trimmed(line.substr(isSub ? 3 : 8));
    size_t end = 0;
    while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_'))
        ++end;
    if (end == 0)
        return false;
    name = line.substr(0, end);
    const std::string rest = Trimmed(line.substr(end));
    // Only the start of the rest is compared, so a comment after "()" does not matter, while "(n
    // As Long)" rules the procedure out as a macro.
    macro = isSub && !isPrivate && (rest.empty() || rest.rfind("()", 0) == 0);
    return true;
}

bool IsProcedureEnd(const std::string& raw)
{
    const std::string line = Trimmed(raw);
    return StartsWithWords(line, "End Sub") || StartsWithWords(line, "End Function");
}

// In pixels; GutterRect leaves 2 more between the gutter and the edit control.
constexpr int kGutterWidth = 30;

} // namespace

// Makes the executable's own module the source of resources for as long as the object lives, so
// that Open finds the dialog template there. The destructor puts the earlier handle back, on a
// failed Create too.
CProgramResources::CProgramResources() : m_hPrevious(AfxGetResourceHandle())
{
    AfxSetResourceHandle(::GetModuleHandleA(nullptr));
}

CProgramResources::~CProgramResources()
{
    AfxSetResourceHandle(m_hPrevious);
}

std::string MacroAtLine(const std::string& text, int line)
{
    const std::vector<std::string> lines = SplitLines(text);
    std::string current;
    bool currentIsMacro = false;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        std::string name;
        bool macro = false;
        if (ProcedureHead(lines[i], name, macro)) {
            current = name;
            currentIsMacro = macro;
        }
        // Stands between the two tests so that both the heading and the "End Sub" line belong to
        // the procedure.
        if (i + 1 == line)
            return currentIsMacro ? current : std::string();
        if (IsProcedureEnd(lines[i])) {
            current.clear();
            currentIsMacro = false;
        }
    }
    return {};
}

// A multi-line edit control breaks lines at CR LF. The last line gets one too, so "a\nb" becomes
// "a\r\nb\r\n"; a second pass changes nothing, which lets Apply compare texts made this way.
std::string EditLineEnds(const std::string& text)
{
    std::string out;
    for (const std::string& line : SplitLines(text))
        out += line + "\r\n";
    return out;
}

BEGIN_MESSAGE_MAP(CMacroEditor, CDialog)
ON_WM_PAINT()
ON_WM_SIZE()
ON_LBN_SELCHANGE(IDC_MACRO_MODULES, &CMacroEditor::OnModuleChange)
ON_BN_CLICKED(IDC_MACRO_RUN, &CMacroEditor::OnRun)
ON_BN_CLICKED(IDC_MACRO_STOP, &CMacroEditor::OnStop)
ON_BN_CLICKED(IDC_MACRO_SAVE, &CMacroEditor::OnSave)
ON_EN_CHANGE(IDC_MACRO_TEXT, &CMacroEditor::OnTextChange)
ON_EN_VSCROLL(IDC_MACRO_TEXT, &CMacroEditor::OnTextScroll)
END_MESSAGE_MAP()

CMacroEditor::CMacroEditor(CVkVbaHost& host) : m_host(host)
{
}

// Close stores the last edits through m_host, so the host has to outlive the editor.
CMacroEditor::~CMacroEditor()
{
    Close();
}

// The window is created once and later only hidden by OnCancel, so a further call finds it, reads
// the modules anew and shows it.
BOOL CMacroEditor::Open()
{
    if (!m_hWnd || !::IsWindow(m_hWnd)) {
        CWinApp* app = AfxGetApp();
        CProgramResources resources;
        if (!Create(IDD_MACRO_EDITOR, app ? app->m_pMainWnd : nullptr))
            return FALSE;
    }
    Refresh();
    ShowWindow(SW_SHOW);
    return TRUE;
}

void CMacroEditor::Close()
{
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        // The edits exist only in the control until now, so they are fetched before the window
        // goes.
        Apply();
        DestroyWindow();
    }
    m_pShown = nullptr;
    m_modules.clear();
}

BOOL CMacroEditor::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Refresh fills the list through this member, so it has to be attached to its control first.
    m_moduleList.SubclassDlgItem(IDC_MACRO_MODULES, this);
    CString title = "Macro Editor - ";
    title += m_host.Engine().DefaultProject().Name().c_str();
    SetWindowText(title);
    return TRUE;
}

// Left empty so that Enter does not end the dialog, as CDialog::OnOK would.
void CMacroEditor::OnOK()
{
}

// Closing the window by the user only hides it, after the edits are stored and the projects saved;
// Close is what destroys it.
void CMacroEditor::OnCancel()
{
    Apply();
    m_host.SaveProjects();
    ShowWindow(SW_HIDE);
}

// Follows the order of m_modules, which is also the order of insertion into the list box.
// SelectModule uses an index from here for both.
std::vector<CString> CMacroEditor::ModuleNames() const
{
    std::vector<CString> names;
    for (lw::vba::Module* module : m_modules)
        names.emplace_back((module->OwnerProject().Name() + "." + module->Name()).c_str());
    return names;
}

lw::vba::Module* CMacroEditor::CurrentModule() const
{
    return m_pShown;
}

void CMacroEditor::Refresh()
{
    if (!m_hWnd)
        return;
    // Comes before the list is rebuilt: it needs the old m_pShown, and a module it creates is then
    // found among the projects and stays selected.
    Apply();
    const lw::vba::Module* keep = m_pShown;
    m_modules.clear();
    for (lw::vba::Project* project : m_host.Engine().Projects())
        for (lw::vba::Module* module : project->Modules())
            m_modules.push_back(module);
    CListBox* list = &m_moduleList;
    list->ResetContent();
    // The first module is selected unless the one shown before is still there; -1 clears the
    // selection.
    int selected = m_modules.empty() ? -1 : 0;
    for (size_t i = 0; i < m_modules.size(); ++i) {
        list->AddString((m_modules[i]->OwnerProject().Name() + "." + m_modules[i]->Name()).c_str());
        if (m_modules[i] == keep)
            selected = static_cast<int>(i);
    }
    list->SetCurSel(selected);
    m_pShown = nullptr;
    // Setting the selection from code sends no LBN_SELCHANGE, so the text has to be filled in by
    // this call.
    ShowSelected();
}

BOOL CMacroEditor::SelectModule(const CString& projectDotModule)
{
    const std::vector<CString> names = ModuleNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].CompareNoCase(projectDotModule) == 0) {
            // Stores the edits while m_pShown is still the old module. If this appends a module to
            // the list, the index found above still holds.
            Apply();
            m_moduleList.SetCurSel(static_cast<int>(i));
            ShowSelected();
            return TRUE;
        }
    return FALSE;
}

// Takes "Project.Module.Macro" or "Module.Macro", the latter meaning the default project. Other
// forms and unknown modules give FALSE, with the window already open. A macro that is not found
// still gives TRUE: its module is shown and the caret is not moved.
BOOL CMacroEditor::ShowMacro(const CString& name)
{
    if (!Open())
        return FALSE;
    std::vector<std::string> parts;
    std::stringstream in(static_cast<const char*>(name));
    for (std::string part; std::getline(in, part, '.');)
        parts.push_back(part);
    if (parts.size() == 2)
        parts.insert(parts.begin(), m_host.Engine().DefaultProject().Name());
    if (parts.size() != 3 || !SelectModule((parts[0] + "." + parts[1]).c_str()))
        return FALSE;
    const int line = m_pShown->ProcedureLine(parts[2]);
    if (line > 0)
        SetCaretLine(line);
    return TRUE;
}

void CMacroEditor::ShowSelected()
{
    const int index = m_moduleList.GetCurSel();
    m_pShown = index >= 0 && index < static_cast<int>(m_modules.size())
                   ? m_modules[static_cast<size_t>(index)]
                   : nullptr;
    m_shownText = m_pShown ? EditLineEnds(m_pShown->Text()) : std::string();
    // Tells OnTextChange that the program, not the user, is changing the text.
    m_bFilling = true;
    SetDlgItemText(IDC_MACRO_TEXT, m_shownText.c_str());
    m_bFilling = false;
    m_nErrorLine = 0;
    SetDlgItemText(IDC_MACRO_STATUS, "");
    InvalidateRect(GutterRect());
}

// Stores the control's text in the module shown. False means that the user kept a module changed
// elsewhere and the edits were dropped; without a window, or with nothing to store, the result is
// true.
bool CMacroEditor::Apply()
{
    if (!m_hWnd || !::IsWindow(m_hWnd))
        return true;
    CString text;
    GetDlgItemText(IDC_MACRO_TEXT, text);
    const std::string edited = static_cast<const char*>(text);
    if (!m_pShown) {
        // Blank text does not create a module.
        if (edited.find_first_not_of(" \t\r\n") == std::string::npos)
            return true;
        // Text typed into a project without modules becomes its new module.
        lw::vba::Module& module = m_host.Engine().DefaultProject().AddNewModule();
        module.SetText(edited);
        m_modules.push_back(&module);
        m_moduleList.SetCurSel(
            m_moduleList.AddString((module.OwnerProject().Name() + "." + module.Name()).c_str()));
        m_pShown = &module;
        m_shownText = EditLineEnds(module.Text());
        return true;
    }
    // Only what the user changed goes into the module: a module that changed meanwhile (a macro
    // recorded into it) is not overwritten by the text shown before.
    if (edited == m_shownText)
        return true;
    // The text was edited; if the module too differs from what was shown, both sides have changed
    // and the user has to choose.
    if (EditLineEnds(m_pShown->Text()) != m_shownText) {
        CString question;
        question.Format("The module %s changed while it was shown here (a macro was recorded into it).\n"
                        "Replace it with the text of the editor? No keeps the module as it is now and "
                        "drops the editor's changes.",
                        (m_pShown->OwnerProject().Name() + "." + m_pShown->Name()).c_str());
        if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            // The module as it is now replaces the editor's text.
            m_shownText = EditLineEnds(m_pShown->Text());
            m_bFilling = true;
            SetDlgItemText(IDC_MACRO_TEXT, m_shownText.c_str());
            m_bFilling = false;
            return false;
        }
    }
    m_pShown->SetText(edited);
    // Read back from the module because EditLineEnds adds a final line break: an edited "a" is
    // remembered as "a\r\n". The next Apply then sees a difference and stores the same text again,
    // without a question.
    m_shownText = EditLineEnds(m_pShown->Text());
    return true;
}

// The line where the selection starts, counted from 1, while the edit control counts from 0. It
// matches the module's lines only as long as the control does not wrap them.
int CMacroEditor::CaretLine() const
{
    CWnd* edit = GetDlgItem(IDC_MACRO_TEXT);
    DWORD start = 0, end = 0;
    edit->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return static_cast<int>(edit->SendMessage(EM_LINEFROMCHAR, start, 0)) + 1;
}

// Lines count from 1; 0 would become -1, which the edit control takes as the line the caret is on.
// A line past the end leaves the caret alone.
void CMacroEditor::SetCaretLine(int line)
{
    CWnd* edit = GetDlgItem(IDC_MACRO_TEXT);
    const LRESULT at = edit->SendMessage(EM_LINEINDEX, static_cast<WPARAM>(line - 1), 0);
    if (at < 0)
        return;
    // Equal start and end place the caret without selecting; the control does not scroll to it
    // until asked by the next message.
    edit->SendMessage(EM_SETSEL, static_cast<WPARAM>(at), at);
    edit->SendMessage(EM_SCROLLCARET, 0, 0);
}

void CMacroEditor::MarkError(const lw::vba::Error& error)
{
    CString status;
    // Only an error in the module shown gets a mark in the gutter; one from another module is
    // named in the status line and clears the mark.
    const bool here =
        m_pShown && error.line > 0 && strcasecmp(error.module.c_str(), m_pShown->Name().c_str()) == 0;
    if (error.line > 0)
        status.Format("%s, line %d: %s", error.module.c_str(), error.line, error.text.c_str());
    else
        status = error.text.c_str();
    SetDlgItemText(IDC_MACRO_STATUS, status);
    m_nErrorLine = here ? error.line : 0;
    if (m_nErrorLine > 0) {
        CWnd* edit = GetDlgItem(IDC_MACRO_TEXT);
        const LRESULT begin = edit->SendMessage(EM_LINEINDEX, static_cast<WPARAM>(m_nErrorLine - 1), 0);
        const LRESULT next = edit->SendMessage(EM_LINEINDEX, static_cast<WPARAM>(m_nErrorLine), 0);
        if (begin >= 0) {
            edit->SendMessage(EM_SETSEL, static_cast<WPARAM>(begin), next >= 0 ? next - 2 : -1);
            edit->SendMessage(EM_SCROLLCARET, 0, 0);
        }
    }
    InvalidateRect(GutterRect());
}

CString CMacroEditor::StatusText() const
{
    CString text;
    GetDlgItemText(IDC_MACRO_STATUS, text);
    return text;
}

// Checks the text as edited, since Apply stores it first. A failure is shown through MarkError, a
// success clears the earlier mark and message.
BOOL CMacroEditor::CheckModule()
{
    Apply();
    if (!m_pShown)
        return FALSE;
    lw::vba::Error error;
    if (m_pShown->Check(&error)) {
        m_nErrorLine = 0;
        SetDlgItemText(IDC_MACRO_STATUS, "");
        InvalidateRect(GutterRect());
        return TRUE;
    }
    MarkError(error);
    return FALSE;
}

HRESULT CMacroEditor::RunAtCaret()
{
    Apply();
    if (!m_pShown)
        return E_FAIL;
    std::string macro = MacroAtLine(m_pShown->Text(), CaretLine());
    // The caret is outside a macro, for example between procedures or in a Function, so the
    // module's first macro runs instead.
    if (macro.empty()) {
        const std::vector<std::string> macros = m_pShown->Macros();
        if (macros.empty()) {
            SetDlgItemText(IDC_MACRO_STATUS, "The module holds no macro.");
            return E_FAIL;
        }
        macro = macros.front();
    }
    const std::string name = m_pShown->OwnerProject().Name() + "." + m_pShown->Name() + "." + macro;
    SetDlgItemText(IDC_MACRO_STATUS, ("Running " + name + " ...").c_str());
    const HRESULT hr = m_host.RunMacro(name.c_str());
    if (SUCCEEDED(hr)) {
        m_nErrorLine = 0;
        SetDlgItemText(IDC_MACRO_STATUS, (name + " done.").c_str());
        InvalidateRect(GutterRect());
    } else {
        MarkError(m_host.LastError());
    }
    return hr;
}

void CMacroEditor::Stop()
{
    m_host.RequestStop();
}

void CMacroEditor::OnModuleChange()
{
    // The list already has the new selection but m_pShown is still the module left, so the edits
    // go to the right one. Swapping the two calls would lose them.
    Apply();
    ShowSelected();
}

void CMacroEditor::OnRun()
{
    RunAtCaret();
}

void CMacroEditor::OnStop()
{
    Stop();
}

void CMacroEditor::OnSave()
{
    // Also turns text typed without a module into one, which the count below then finds.
    Apply();
    CString error;
    bool anyModule = false;
    for (lw::vba::Project* project : m_host.Engine().Projects())
        anyModule = anyModule || !project->Modules().empty();
    if (!anyModule)
        SetDlgItemText(IDC_MACRO_STATUS, "Not saved: there is no module to save.");
    else if (!m_host.SaveProjects(&error))
        SetDlgItemText(IDC_MACRO_STATUS, "Not saved: " + error);
    else if (m_host.MacroFolder().IsEmpty())
        SetDlgItemText(IDC_MACRO_STATUS, "Not saved: there is no macro folder.");
    else
        SetDlgItemText(IDC_MACRO_STATUS, "Saved.");
}

// The gutter numbers the lines the edit shows: any change of its text or of its first line
// (a paste, a scroll, the caret put on a macro) draws it again.
void CMacroEditor::OnTextChange()
{
    // An edit by the user can move or mend the marked line, so the mark goes; a refill by the
    // program leaves it.
    if (!m_bFilling)
        m_nErrorLine = 0;
    InvalidateRect(GutterRect());
}

void CMacroEditor::OnTextScroll()
{
    InvalidateRect(GutterRect());
}

CRect CMacroEditor::GutterRect()
{
    CRect edit;
    GetDlgItem(IDC_MACRO_TEXT)->GetWindowRect(&edit);
    ScreenToClient(&edit);
    // An edit control whose left edge is at 120 gives a gutter from 88 to 118.
    return CRect(edit.left - kGutterWidth - 2, edit.top, edit.left - 2, edit.bottom);
}

void CMacroEditor::OnPaint()
{
    // Constructed before the early return because it validates the window; otherwise Windows would
    // keep sending WM_PAINT.
    CPaintDC dc(this);
    CWnd* edit = GetDlgItem(IDC_MACRO_TEXT);
    if (!edit)
        return;
    const CRect gutter = GutterRect();
    dc.FillSolidRect(&gutter, RGB(236, 236, 236));
    CFont* font = edit->GetFont();
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    const int height = metrics.tmHeight > 0 ? metrics.tmHeight : 13;
    const int first = static_cast<int>(edit->SendMessage(EM_GETFIRSTVISIBLELINE, 0, 0));
    const int count = static_cast<int>(edit->SendMessage(EM_GETLINECOUNT, 0, 0));
    CRect client;
    edit->GetClientRect(&client);
    CRect editRect;
    edit->GetWindowRect(&editRect);
    ScreenToClient(&editRect);
    dc.SetBkMode(TRANSPARENT);
    // The first and last line numbers drawn, counted from 1; 0 means none.
    m_gutterShown = {0, 0};
    for (int line = first; line < count; ++line) {
        // Where the edit itself puts the line, whatever its margins and line spacing.
        const LRESULT start = edit->SendMessage(EM_LINEINDEX, static_cast<WPARAM>(line), 0);
        const LRESULT at = start < 0 ? -1 : edit->SendMessage(EM_POSFROMCHAR, static_cast<WPARAM>(start), 0);
        POINT origin{0, 0};
        edit->ClientToScreen(&origin);
        ScreenToClient(&origin);
        const int y = at == -1 ? editRect.top + 2 + (line - first) * height
                               : origin.y + static_cast<short>(HIWORD(static_cast<DWORD>(at)));
        // A number that would not fit whole ends the loop.
        if (y + height > gutter.bottom)
            break;
        CRect row(gutter.left, y, gutter.right - 2, y + height);
        if (line + 1 == m_nErrorLine) {
            dc.FillSolidRect(CRect(gutter.left, y, gutter.right, y + height), RGB(200, 0, 0));
            dc.SetTextColor(RGB(255, 255, 255));
        } else {
            dc.SetTextColor(RGB(110, 110, 110));
        }
        CString number;
        number.Format("%d", line + 1);
        dc.DrawText(number, &row, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
        // The first number is kept once set, the last one moves along with each line.
        m_gutterShown = {m_gutterShown.first ? m_gutterShown.first : line + 1, line + 1};
    }
    if (old)
        dc.SelectObject(old);
}

void CMacroEditor::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    CWnd* list = GetDlgItem(IDC_MACRO_MODULES);
    CWnd* edit = GetDlgItem(IDC_MACRO_TEXT);
    // A size message can arrive before the controls exist, and a minimized window reports 0 by 0.
    if (!list || !edit || cx <= 0 || cy <= 0)
        return;
    CRect listRect, editRect;
    list->GetWindowRect(&listRect);
    ScreenToClient(&listRect);
    edit->GetWindowRect(&editRect);
    ScreenToClient(&editRect);
    const int buttons = 24, status = 18;
    list->MoveWindow(listRect.left, listRect.top, listRect.Width(),
                     std::max(40, cy - listRect.top - status - 4));
    // With cy 300 and the edit control's top at 6, its height is 300 - 6 - 24 - 18 - 8 = 244, so
    // it ends at 250. The buttons follow at 256 and the status line at 282. The lower limits keep
    // the sizes positive in a small window.
    edit->MoveWindow(editRect.left, editRect.top, std::max(60, cx - editRect.left - 6),
                     std::max(40, cy - editRect.top - buttons - status - 8));
    int x = editRect.left;
    for (UINT id : {IDC_MACRO_RUN, IDC_MACRO_STOP, IDC_MACRO_SAVE}) {
        if (CWnd* button = GetDlgItem(id)) {
            CRect r;
            button->GetWindowRect(&r);
            button->MoveWindow(x, cy - buttons - status - 2, r.Width(), r.Height());
            x += r.Width() + 6;
        }
    }
    if (CWnd* line = GetDlgItem(IDC_MACRO_STATUS))
        line->MoveWindow(6, cy - status, cx - 12, status - 2);
    // The gutter is painted on the dialog itself and has to follow the new height of the edit
    // control.
    Invalidate();
}
