// The save question: one modified document or one existing file at a time.

#include "LumcoreModule.h"
#include "SaveFormat.h"

#include "../../res/resource.h"

#include "VkRecorder.h"

#include "mfc/CWinApp.h"
#include "mfc/winuser.h"

// Puts one question in a modal box and returns the clicked button's code through DoModal. One
// dialog template serves both modes and is relabelled when the question is about overwriting. The
// box only reads the shared flags; CLumwiseDoc::SaveModified sets this one after kSaveNone, and
// later documents then close unasked.
BOOL CSaveAll::m_bSaveNone = FALSE;
BOOL CSaveAll::m_bSaveEnableCancel = TRUE;
const char* CSaveAll::g_szSaveTitle = nullptr;

BEGIN_MESSAGE_MAP(CSaveAll, CLwDialog)
ON_BN_CLICKED(IDYES, &CSaveAll::OnYes)
ON_BN_CLICKED(IDNO, &CSaveAll::OnNo)
ON_BN_CLICKED(IDC_SAVE_ALL_NONE, &CSaveAll::OnAll)
END_MESSAGE_MAP()

CSaveAll::CSaveAll(SA_MODE mode, const char* text, CWnd* parent)
    : CLwDialog(lw::LumcoreModule(), IDD_SAVE_ALL, parent), m_mode(mode), m_strText(text ? text : ""),
      m_icon(static_cast<HINSTANCE>(nullptr), 1)
{
}

INT_PTR CSaveAll::DoModal()
{
    // The caller's handle is put back after the modal loop, so that its own resources are found
    // again.
    const HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(lw::LumcoreModule());
    const INT_PTR answer = CLwDialog::DoModal();
    AfxSetResourceHandle(previous);
    return answer;
}

int CSaveAll::AskOverwrite(const char* text)
{
    CSaveAll box(SA_OVERWRITE, text);
    return static_cast<int>(box.DoModal());
}

BOOL CSaveAll::OnInitDialog()
{
    CLwDialog::OnInitDialog();
    m_icon.SubclassDlgItem(IDC_SAVE_ALL_ICON, this);
    SetDlgItemText(IDC_SAVE_ALL_TEXT, m_strText);
    if (m_mode == SA_OVERWRITE) {
        SetDlgItemText(IDC_SAVE_ALL_NONE, "Overwrite &All");
        SetDlgItemText(IDYES, "&Overwrite");
        SetWindowText("File Exists !");
    }
    // This comes after the mode's texts, so a title that is set also replaces "File Exists !".
    if (g_szSaveTitle)
        SetWindowText(g_szSaveTitle);
    if (CWnd* cancel = GetDlgItem(IDCANCEL))
        cancel->EnableWindow(m_bSaveEnableCancel && !g_bForceShutdown);
    ShowWindow(SW_SHOW);
    UpdateWindow();
    return TRUE;
}

void CSaveAll::OnYes()
{
    EndDialog(IDYES);
}

void CSaveAll::OnNo()
{
    EndDialog(IDNO);
}

void CSaveAll::OnAll()
{
    // The third button has one id in both modes, so the mode decides which answer it gives.
    EndDialog(m_mode == SA_OVERWRITE ? kOverwriteAll : kSaveNone);
}

// Escape still ends the question while the Cancel button is disabled.
void CSaveAll::OnCancel()
{
    EndDialog(IDCANCEL);
}
