// The show-again message box.

#include "MsgAgain.h"

#include "../../res/resource.h"
#include "LumcoreModule.h"

#include "mfc/CWinApp.h"
#include "mfc/CWnd.h"
#include "mfc/winuser.h"

#include <initializer_list>

// Runs a modal message box whose buttons depend on a type number and which carries a show-again
// flag in and out. Show builds the box and calls DoModal; OnInitDialog then fills in the texts and
// shows the buttons, and OnCommand stores the flag and ends the dialog with the button's id. Show
// copies the flag back to the caller only after that.
CMsgAgain::CMsgAgain(const CString& message, int showAgain, const CString& caption, UINT type)
    : CDialog(IDD_MSG_AGAIN, nullptr), m_strMessage(message), m_bShowAgain(showAgain), m_strCaption(caption),
      m_nType(type)
{
}

INT_PTR CMsgAgain::DoModal()
{
    HINSTANCE module = AfxGetResourceHandle();
    // The dialog template lies in this library, so its module is made current for the run and the
    // caller's is put back afterwards.
    AfxSetResourceHandle(lw::LumcoreModule());
    const INT_PTR result = CDialog::DoModal();
    AfxSetResourceHandle(module);
    return result;
}

BOOL CMsgAgain::OnInitDialog()
{
    CDialog::OnInitDialog();
    CWinApp* app = AfxGetApp();
    SetWindowText(!m_strCaption.IsEmpty() ? m_strCaption : CString(app ? app->m_pszAppName : ""));
    SetDlgItemText(IDC_MSG_AGAIN_TEXT, m_strMessage);
    CheckDlgButton(IDC_MSG_AGAIN_CHECK, m_bShowAgain ? BST_CHECKED : BST_UNCHECKED);
    auto show = [this](std::initializer_list<int> ids) {
        for (int id : ids)
            GetDlgItem(id)->ShowWindow(SW_SHOW);
        // The first id listed gets the focus, so Yes has it for types 3 and 4.
        GetDlgItem(*ids.begin())->SetFocus();
    };
    // Callers pass message-box flags: the icon and default-button bits are not part of the set.
    UINT type = m_nType & MB_TYPEMASK;
    // The mask keeps the low four bits, so 15 passes whole, while MB_YESNO | MB_ICONQUESTION
    // (0x24) becomes 4.
    if (type == 15) {
        // The hidden check box keeps its starting state, so Yes, No and Cancel hand back the flag
        // as it was passed in, as 0 or 1.
        GetDlgItem(IDC_MSG_AGAIN_CHECK)->ShowWindow(SW_HIDE);
        GetDlgItem(IDC_MSG_AGAIN_NEVER)->ShowWindow(SW_SHOW);
        type = 3;
    }
    switch (type) {
    case 0:
        show({IDOK});
        break;
    case 1:
        show({IDOK, IDCANCEL});
        break;
    case 3:
        show({IDYES, IDNO, IDCANCEL});
        break;
    case 4:
        show({IDYES, IDNO});
        break;
    default:
        break;
    }
    // The template gives no place: on its owner, as a message box sits.
    CenterWindow();
    ShowWindow(SW_SHOW);
    UpdateWindow();
    // FALSE keeps the focus set above; TRUE would let the dialog manager choose the control.
    return FALSE;
}

BOOL CMsgAgain::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED && lParam)
        return CDialog::OnCommand(wParam, lParam);
    switch (id) {
    case IDOK:
    case IDCANCEL:
    case IDYES:
    case IDNO:
        // Read before the dialog ends, and for each of the four buttons, so Cancel stores the flag
        // too.
        m_bShowAgain = IsDlgButtonChecked(IDC_MSG_AGAIN_CHECK) == BST_CHECKED;
        EndDialog(id);
        return TRUE;
    case IDC_MSG_AGAIN_NEVER:
        // The "Never" button answers as No and clears the flag, whatever the check box holds.
        m_bShowAgain = 0;
        EndDialog(IDNO);
        return TRUE;
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}

int CMsgAgain::Show(const char* text, const char* caption, UINT type, int* showAgain)
{
    // Without a display nobody can answer: the message box's rule (written out, its default).
    if (!lw::HasDisplay())
        return ::MessageBoxA(nullptr, text, caption, type == 15 ? MB_YESNOCANCEL : type);
    CMsgAgain box(text ? text : "", showAgain ? *showAgain : 1, caption ? caption : "", type);
    const int result = static_cast<int>(box.DoModal());
    if (showAgain)
        *showAgain = box.m_bShowAgain;
    return result;
}
