#pragma once
// The image template of the document tests: the view hooks that open its documents into views of
// a given class, and its close-down in the order the library asks.

#include "IdsDoc.h"
#include "IdsDocTemplate.h"

#include "mfc/CFrameWnd.h"

namespace lw::test
{

// Views of the class in MDI child frames; no view is active.
inline lw::LumcoreViewHooks ViewHooksOf(CRuntimeClass* viewClass)
{
    lw::LumcoreViewHooks views;
    views.viewClass = viewClass;
    views.frameClass = RUNTIME_CLASS(CMDIChildWnd);
    views.activeView = [] { return static_cast<CView*>(nullptr); };
    return views;
}

// Closes the template's documents without questions, before the main window goes.
inline void CloseTemplateDocuments()
{
    if (CIdsDocTemplate* tmpl = IdsDocGetTemplate()) {
        IdsDocOnClosing(1);
        tmpl->CloseAllDocuments(FALSE);
    }
}

// Ends the template, after the main window is gone.
inline void EndTemplate()
{
    IdsDocTerminate();
    IdsDocOnClosing(0);
}

} // namespace lw::test
