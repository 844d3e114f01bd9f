#pragma once
// The fixture of the point-operation pages' tests: a main frame, the document template, view hooks
// that keep pages out of the shared sheet, and a sheet of the test's own for a page's window.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "DocTestUtil.h"
#include "IdsDoc.h"
#include "LumwiseView.h"
#include "SaveFormat.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CPropertySheet.h"
#include "mfc/CWinApp.h"

#include <gtest/gtest.h>

namespace lw::test
{

class PageSheetTest : public ::testing::Test
{
  protected:
    explicit PageSheetTest(const char* appName) : app(appName) {}

    CWinApp app;
    CMDIFrameWnd* main = nullptr;
    CPropertySheet* sheet = nullptr;
    lw::LumcoreViewHooks savedViews;
    CLumwiseDoc* src = nullptr;

    void SetUp() override
    {
        main = new CMDIFrameWnd;
        ASSERT_TRUE(
            main->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1200, 900)));
        app.m_pMainWnd = main;
        lw::LumcoreViewHooks views;
        views.viewClass = RUNTIME_CLASS(CLumwiseView);
        views.frameClass = RUNTIME_CLASS(CMDIChildWnd);
        views.activeView = [] { return g_pActiveView; };
        // The sheet is the test's: pages enter it there.
        views.insertPage = [](CPropertyPage*, int) {};
        views.addPage = [](CPropertyPage*) {};
        views.removePage = [](CPropertyPage*) {};
        savedViews = lw::SetLumcoreViewHooks(views);
        IdsDocCreateTemplate(nullptr);
    }

    void TearDown() override
    {
        if (sheet && sheet->m_hWnd)
            sheet->DestroyWindow();
        delete sheet;
        // Nothing of these documents is saved.
        CSaveAll::m_bSaveNone = TRUE;
        if (CIdsDocTemplate* tmpl = IdsDocGetTemplate())
            tmpl->CloseAllDocuments(FALSE);
        CSaveAll::m_bSaveNone = FALSE;
        PumpUntil(Settled());
        app.m_pMainWnd = nullptr;
        main->DestroyWindow();
        IdsDocTerminate();
        lw::SetLumcoreViewHooks(savedViews);
    }

    // The page in a sheet of its own, its window made.
    void Show(CPropertyPage* page)
    {
        sheet = new CPropertySheet("Views");
        sheet->AddPage(page);
        ASSERT_TRUE(sheet->Create(main));
        ASSERT_TRUE(page->m_hWnd);
    }
};

} // namespace lw::test
