#pragma once
// A message box the user can silence: the message, a "&Show this dialog again" check box and the
// buttons of its type (0 OK, 1 OK and Cancel, 3 Yes, No and Cancel, 4 Yes and No, 15 "N&ever" in
// place of the check box, then as 3; the type is the button part of message-box flags, so
// MB_OK | MB_ICONINFORMATION shows OK), centred on its owner. Show is the document library's
// show-again box (lw::SaveFormatHooks::msgAgain) unless a program sets another.
//
// THREAD-SAFETY: GUI thread; modal.

#include "LumcoreExport.h"

#include "mfc/CDialog.h"
#include "mfc/CString.h"

class LUMCORE_API CMsgAgain : public CDialog
{
  public:
    CMsgAgain(const CString& message, int showAgain, const CString& caption, UINT type);
    // IDOK, IDCANCEL, IDYES or IDNO; m_bShowAgain holds the check box afterwards.
    INT_PTR DoModal() override;
    // Runs the box; *showAgain in and out (null: shown checked, not returned). Without a display
    // it is a message box (written out and answered with its default; *showAgain unchanged).
    static int Show(const char* text, const char* caption, UINT type, int* showAgain);

    CString m_strMessage;
    int m_bShowAgain;
    CString m_strCaption;
    UINT m_nType;

  protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};
