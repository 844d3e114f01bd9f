// The application's documents: what CWinApp asks of its document templates.

#include "mfc/CWinApp.h"

BOOL CWinApp::SaveAllModified()
{
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL) {}
