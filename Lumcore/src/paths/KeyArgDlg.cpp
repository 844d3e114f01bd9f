// The argument dialog of window-path capture.

#include "KeyArgDlg.h"

#include "../../res/resource.h"
#include "LumcoreModule.h"

#include "mfc/CPaintDC.h"
#include "mfc/CWnd.h"

#include <cstdio>

namespace
{

// Asks which action a picked control should get and with what argument. OnInitDialog offers the
// actions that suit the control's window class, with the action code as item data, and fills the
// value list from m_values. OnSelectAction reads the code through ActionCode and shows the edit,
// the value list or neither; OnOK turns the choice into m_strAction and m_strArgument. The caller
// must set the name, class and values before the dialog opens, because they are read while it is
// being set up.
struct ActionEntry {
    const char* text;
    int code;
};

bool IsClass(const CString& name, const char* className)
{
    return name == className;
}

} // namespace

BEGIN_MESSAGE_MAP(CGetKeyArg, CLwDialog)
ON_CBN_SELCHANGE(IDC_KEY_ARG_ACTION, &CGetKeyArg::OnSelectAction)
END_MESSAGE_MAP()

CGetKeyArg::CGetKeyArg(CWnd* parent) : CLwDialog(lw::LumcoreModule(), IDD_KEY_ARG, parent)
{
}

bool CGetKeyArg::HasValueList() const
{
    return IsClass(m_strClass, "ComboBox") || IsClass(m_strClass, "Button") ||
           IsClass(m_strClass, "SysListView32");
}

// Returns -1 without a list or a selection; this matches no action, so OnSelectAction then hides
// the argument fields.
int CGetKeyArg::ActionCode()
{
    auto* actions = static_cast<CComboBox*>(GetDlgItem(IDC_KEY_ARG_ACTION));
    const int selected = actions ? actions->GetCurSel() : -1;
    return selected < 0 ? -1 : static_cast<int>(actions->GetItemData(selected));
}

BOOL CGetKeyArg::OnInitDialog()
{
    CLwDialog::OnInitDialog();
    auto* actions = static_cast<CComboBox*>(GetDlgItem(IDC_KEY_ARG_ACTION));
    std::vector<ActionEntry> entries{{"SetValue", kSetValue}, {"SetFocus", kSetFocus}, {"Prompt", kPrompt}};
    if (IsClass(m_strClass, "ComboBox") || IsClass(m_strClass, "SysListView32"))
        entries.push_back({"SetIndex", kSetIndex});
    if (IsClass(m_strClass, "Button"))
        entries.push_back({"Select", kSelect});
    if (IsClass(m_strClass, "ScrollBar") || IsClass(m_strClass, "LogScrollEdit") ||
        IsClass(m_strClass, "msctls_trackbar32")) {
        entries.insert(entries.end(),
                       {{"Up", kUp}, {"Down", kDown}, {"PageUp", kPageUp}, {"PageDown", kPageDown}});
    }
    for (const ActionEntry& entry : entries) {
        // The code goes to the position AddString returns, so it stays with its text even if the
        // list box sorts its entries.
        const int at = actions->AddString(entry.text);
        actions->SetItemData(at, static_cast<DWORD_PTR>(entry.code));
    }
    actions->SetCurSel(0);
    auto* values = static_cast<CComboBox*>(GetDlgItem(IDC_KEY_ARG_VALUES));
    for (const auto& [text, data] : m_values) {
        const int at = values->AddString(text.c_str());
        values->SetItemData(at, static_cast<DWORD_PTR>(data));
    }
    values->SetCurSel(m_nValue);
    CString top;
    top.Format("Give argument for %s", static_cast<const char*>(m_strName));
    SetDlgItemText(IDC_KEY_ARG_TEXT, top);
    FitTopLine(top);
    // SetCurSel sends no change notification, so the fields for the first action are set up by
    // hand.
    OnSelectAction();
    return TRUE;
}

// A long element name wraps into more lines than the top text holds: the text, and the dialog
// with everything below it, grow by the missing height.
void CGetKeyArg::FitTopLine(const CString& text)
{
    CWnd* line = GetDlgItem(IDC_KEY_ARG_TEXT);
    if (!line)
        return;
    CRect shown;
    line->GetWindowRect(&shown);
    ScreenToClient(&shown);
    CRect needed(0, 0, shown.Width(), 0);
    {
        // The control's own font is selected because a new device context has a different one and
        // would wrap elsewhere. DT_CALCRECT only measures, keeping the width and extending the
        // bottom.
        CClientDC dc(line);
        CFont* old = dc.SelectObject(line->GetFont());
        dc.DrawText(text, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        if (old)
            dc.SelectObject(old);
    }
    // A text control 16 pixels high whose text needs 39 gives 23: the control grows by 23, and
    // what lies below moves down by 23.
    const int more = needed.Height() - shown.Height();
    if (more <= 0)
        return;
    // Positions are compared with the old bottom edge in shown, so the order of the children does
    // not matter. Controls beside the text stay where they are.
    for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
        CRect r;
        child->GetWindowRect(&r);
        ScreenToClient(&r);
        if (child == line)
            r.bottom += more;
        else if (r.top >= shown.bottom)
            r.OffsetRect(0, more);
        child->MoveWindow(&r, FALSE);
    }
    CRect window;
    GetWindowRect(&window);
    SetWindowPos(nullptr, 0, 0, window.Width(), window.Height() + more,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Invalidate();
}

void CGetKeyArg::OnSelectAction()
{
    const int code = ActionCode();
    CWnd* label = GetDlgItem(IDC_KEY_ARG_LABEL);
    CWnd* edit = GetDlgItem(IDC_KEY_ARG_EDIT);
    CWnd* values = GetDlgItem(IDC_KEY_ARG_VALUES);
    if (code == kSetValue || code == kSetIndex) {
        label->SetWindowText("&Value:");
        label->ShowWindow(SW_SHOW);
        values->ShowWindow(HasValueList() ? SW_SHOW : SW_HIDE);
        edit->ShowWindow(HasValueList() ? SW_HIDE : SW_SHOW);
        // Each change of action refills the edit, so anything typed for the previous action is
        // lost.
        edit->SetWindowText(m_strValue);
    } else if (code == kPrompt) {
        label->SetWindowText("&Question:");
        label->ShowWindow(SW_SHOW);
        edit->ShowWindow(SW_SHOW);
        values->ShowWindow(SW_HIDE);
        CString question;
        question.Format("Give new value for %s:", static_cast<const char*>(m_strName));
        edit->SetWindowText(question);
    } else {
        label->ShowWindow(SW_HIDE);
        edit->ShowWindow(SW_HIDE);
        values->ShowWindow(SW_HIDE);
        edit->SetWindowText("");
    }
}

void CGetKeyArg::OnOK()
{
    const int code = ActionCode();
    auto* actions = static_cast<CComboBox*>(GetDlgItem(IDC_KEY_ARG_ACTION));
    auto* values = static_cast<CComboBox*>(GetDlgItem(IDC_KEY_ARG_VALUES));
    if (actions->GetCurSel() >= 0)
        actions->GetLBText(actions->GetCurSel(), m_strAction);
    // The edit's text is the default argument, even when the edit is hidden; the branches below
    // replace it where the value list decides.
    GetDlgItemText(IDC_KEY_ARG_EDIT, m_strArgument);
    const int value = values->GetCurSel();
    if (IsClass(m_strClass, "ComboBox") || IsClass(m_strClass, "SysListView32")) {
        if (code == kSetValue && value >= 0)
            values->GetLBText(value, m_strArgument);
        else if (code == kSetIndex)
            m_strArgument.Format("%d", value);
    } else if (IsClass(m_strClass, "Button") && (code == kSetValue || code == kSetIndex) && value >= 0) {
        // A button's argument is the number behind the entry, not its text: an entry with data 1
        // gives "1".
        m_strArgument.Format("%d", static_cast<int>(values->GetItemData(value)));
    }
    CLwDialog::OnOK();
}
