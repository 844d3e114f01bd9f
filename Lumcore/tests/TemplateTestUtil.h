#pragma once
// The image template of the document tests: the view hooks that open its documents into views of
// a given class, and its close-down in the order the library asks.

#include "IdsDoc.h"
#include "IdsDocTemplate.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"

#include <gtest/gtest.h>

namespace lw::test
{

// Views of the class in MDI child frames; no view is active.
inline lw::LumcoreViewHooks ViewHooksOf(CRuntimeClass* viewClass, CRuntimeClass* frameClass = nullptr)
{
    lw::LumcoreViewHooks views;
    views.viewClass = viewClass;
    views.frameClass = frameClass ? frameClass : RUNTIME_CLASS(CMDIChildWnd);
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

// A visible main window of the given size with the image template opening documents into views of
// the class (in frames of the frame class, plain MDI children when null); Close takes everything
// down in the library's order. Open and Close run in a fixture's SetUp and TearDown.
class TemplateWorkbench
{
  public:
    void Open(CWinApp& app, CRuntimeClass* viewClass, int width, int height,
              CRuntimeClass* frameClass = nullptr)
    {
        m_main = new CMDIFrameWnd;
        ASSERT_TRUE(m_main->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                   CRect(0, 0, width, height)));
        app.m_pMainWnd = m_main;
        m_savedViews = lw::SetLumcoreViewHooks(ViewHooksOf(viewClass, frameClass));
        IdsDocCreateTemplate(nullptr);
        ASSERT_NE(IdsDocGetTemplate(), nullptr);
        IdsDocOnClosing(0);
    }
    void Close(CWinApp& app)
    {
        CloseTemplateDocuments();
        app.m_pMainWnd = nullptr;
        if (m_main)
            m_main->DestroyWindow();
        m_main = nullptr;
        EndTemplate();
        lw::SetLumcoreViewHooks(m_savedViews);
    }

  private:
    CMDIFrameWnd* m_main = nullptr;
    lw::LumcoreViewHooks m_savedViews;
};

} // namespace lw::test
