#pragma once
// The program's document services: saving all documents at close, the open and save file
// dialogs (CLwFileDialog) with the templates' filters, and the application's File Open.
//
// THREAD-SAFETY: GUI thread only.

#include "mfc/CFileDialog.h"

class CDocTemplate;
class CWinApp;

// A file dialog that always hides the read-only box and asks before an existing file is replaced;
// its owner is the splash window while one is showing.
class CLwFileDialog : public CFileDialog
{
  public:
    CLwFileDialog(BOOL open, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter, CWnd* parent);
    INT_PTR DoModal() override;
};

class CLwDocManager
{
  public:
    // Every template saves its modified documents in turn; a cancel stops the close unless the
    // workspace is already closing.
    static BOOL SaveAllModified(CWinApp* app);
    // The file name (in and out) from an open or save dialog with the filters of the template, or
    // of every template without one; IDOK or IDCANCEL.
    static INT_PTR DoPromptFileName(CString& fileName, const char* title, DWORD flags, BOOL open,
                                    CDocTemplate* tmpl);
    // The dialog's filter: "<filter name>|*<extension>|" of each template that has both, then all
    // files; defExt gets the first template's extension without its dot.
    static CString Filter(CWinApp* app, CDocTemplate* tmpl, CString& defExt);
};
