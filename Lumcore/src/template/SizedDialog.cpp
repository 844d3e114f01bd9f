// CSizedDialog: the module's template, the bars' font and the centring on the full screen.

#include "SizedDialog.h"

#include "LwControlBar.h"

#include "mfc/CWinApp.h"
#include "mfc/windlg.h"
#include "mfc/winuser.h"

CSizedDialog::CSizedDialog(HINSTANCE module, UINT nIDTemplate, CWnd* parent)
    : CLwDialog(module, nIDTemplate, parent)
{
}

INT_PTR CSizedDialog::DoModal()
{
    const HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(m_hResModule);
    INT_PTR answer = -1;
    try {
        answer = CLwDialog::DoModal();
    } catch (...) {
        AfxSetResourceHandle(previous);
        throw;
    }
    AfxSetResourceHandle(previous);
    return answer;
}

BOOL CSizedDialog::OnInitDialog()
{
    CLwControlBar::SetFontOfAllChildren(this, CLwControlBar::GetFont(), 1.0);
    if (GetStyle() & DS_CENTER) {
        CRect r;
        GetWindowRect(&r);
        const int left = (::GetSystemMetrics(SM_CXFULLSCREEN) - r.Width()) / 2;
        const int top = (::GetSystemMetrics(SM_CYFULLSCREEN) - r.Height()) / 2;
        SetWindowPos(nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The framework's initialisation, without the system dialogs' own centring on the screen;
    // shown at once like the system's other dialogs.
    CVkDialog::OnInitDialog();
    ShowWindow(SW_SHOW);
    UpdateWindow();
    return TRUE;
}
