/*
 * Runs the save prompts and file dialogs on the application's behalf. DoPromptFileName has Filter
 * build the filter text and default extension from the document templates, hands both to a
 * CLwFileDialog and passes the chosen path back through its in-out argument. CLwFileDialog settles
 * which window owns the dialog only when DoModal runs.
 */
#include "DocManager.h"

#include "IdsDoc.h"
#include "VkSplash.h"

#include "mfc/CDocTemplate.h"
#include "mfc/CWinApp.h"

CLwFileDialog::CLwFileDialog(BOOL open, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                             CWnd* parent)
    : CFileDialog(open, defExt, fileName, flags | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, parent)
{
}

INT_PTR CLwFileDialog::DoModal()
{
    HWND splash = SplashGetTopWnd();
    CWnd* main = AfxGetMainWnd();
    // A visible splash becomes the owner so that the dialog opens above it; if the splash is
    // itself the main window, the owner stays as it was.
    if (splash && ::IsWindowVisible(splash) && (!main || main->m_hWnd != splash))
        m_ofn.hwndOwner = splash;
    HWND focus = ::GetFocus();
    const INT_PTR result = CFileDialog::DoModal();
    // The window that had the focus may be gone after the modal loop.
    if (focus && ::IsWindow(focus))
        ::SetFocus(focus);
    return result;
}

BOOL CLwDocManager::SaveAllModified(CWinApp* app)
{
    CIdsDocTemplate* ids = IdsDocGetTemplate();
    const BOOL closing = ids && ids->m_bClosing;
    POSITION pos = app->GetFirstDocTemplatePosition();
    while (pos) {
        CDocTemplate* tmpl = app->GetNextDocTemplate(pos);
        // The template is asked before closing is tested, so during a workspace close each
        // template still gets its turn and a refusal is passed over.
        if (!tmpl->SaveAllModified() && !closing)
            return FALSE;
    }
    return TRUE;
}

CString CLwDocManager::Filter(CWinApp* app, CDocTemplate* tmpl, CString& defExt)
{
    CString filter;
    defExt.Empty();
    auto add = [&](CDocTemplate* t) {
        CString name, ext;
        if (!t->GetDocString(name, CDocTemplate::filterName) || name.IsEmpty() ||
            !t->GetDocString(ext, CDocTemplate::filterExt) || ext.IsEmpty())
            return;
        if (defExt.IsEmpty()) {
            // The first extension of a list (".ids;*.ics") without its dot.
            defExt = ext[0] == '.' ? ext.Mid(1) : ext;
            const int more = defExt.Find(';');
            if (more >= 0)
                defExt = defExt.Left(more);
        }
        // The name "Images" with ".ids;*.ics" adds "Images|*.ids;*.ics|": only the first star is
        // supplied here, later patterns bring their own.
        filter += name + "|*" + ext + "|";
    };
    if (tmpl) {
        add(tmpl);
    } else {
        POSITION pos = app->GetFirstDocTemplatePosition();
        while (pos)
            add(app->GetNextDocTemplate(pos));
    }
    filter += "All Files (*.*)|*.*||";
    return filter;
}

INT_PTR CLwDocManager::DoPromptFileName(CString& fileName, const char* title, DWORD flags, BOOL open,
                                        CDocTemplate* tmpl)
{
    CString defExt;
    const CString filter = Filter(AfxGetApp(), tmpl, defExt);
    CLwFileDialog dialog(open, defExt.IsEmpty() ? nullptr : static_cast<const char*>(defExt), fileName, flags,
                         filter, AfxGetMainWnd());
    if (title && *title)
        dialog.m_ofn.lpstrTitle = title;
    // The dialog structure holds just a pointer to this text, so folder must outlive the block
    // below and last until DoModal returns.
    CString folder;
    if (open && tmpl) {
        if (auto* ids = dynamic_cast<CIdsDocTemplate*>(tmpl)) {
            folder = ids->GetDefaultFolder();
            if (!folder.IsEmpty())
                dialog.m_ofn.lpstrInitialDir = folder;
        }
    }
    const INT_PTR result = dialog.DoModal();
    if (result == IDOK)
        fileName = dialog.GetPathName();
    return result;
}
