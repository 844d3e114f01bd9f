// The program's recent-file hook: the paths the framework is told of go to the image template's
// list, which keeps ten.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "ProgramHooks.h"
#include "SmallWindows.h"

#include "mfc/CDocument.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"

#include <gtest/gtest.h>

#include <string>

TEST(RecentFileHook, PathsGoToTheImageTemplatesListOfTen)
{
    CWinApp app{"QzRecentFileHook"};
    auto* main = new CMDIFrameWnd;
    ASSERT_TRUE(main->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW));
    app.m_pMainWnd = main;
    const lw::DocumentHooks documentHooks = lw::GetDocumentHooks();
    const lw::LumcoreViewHooks viewHooks = lw::GetLumcoreViewHooks();
    const lw::DataMenuHooks menuHooks = lw::GetDataMenuHooks();
    const HINSTANCE resources = AfxGetResourceHandle();
    qz::InstallProgramHooks();
    auto add = lw::GetDocumentHooks().addToRecentFileList;
    ASSERT_NE(add, nullptr);
    // Without the template's list nothing is kept and nothing fails.
    add("/data/early.ids");

    IdsDocCreateTemplate(nullptr);
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    ASSERT_NE(tmpl, nullptr);
    CLwRecentFileList* list = tmpl->GetRecentFileList();
    ASSERT_NE(list, nullptr);
    while (list->GetCount() > 0)
        list->Remove(0);
    for (int i = 1; i <= 12; ++i)
        add(("/data/f" + std::to_string(i) + ".ids").c_str());
    add("");
    add(nullptr);
    ASSERT_EQ(list->GetCount(), 10);
    EXPECT_STREQ((*list)[0], "/data/f12.ids");
    EXPECT_STREQ((*list)[9], "/data/f3.ids");
    // A path already listed moves to the top.
    add("/data/f5.ids");
    EXPECT_EQ(list->GetCount(), 10);
    EXPECT_STREQ((*list)[0], "/data/f5.ids");
    EXPECT_STREQ((*list)[1], "/data/f12.ids");

    IdsDocOnClosing(1);
    tmpl->CloseAllDocuments(FALSE);
    app.m_pMainWnd = nullptr;
    main->DestroyWindow();
    IdsDocTerminate();
    IdsDocOnClosing(0);
    lw::SetDocumentHooks(documentHooks);
    lw::SetLumcoreViewHooks(viewHooks);
    lw::SetDataMenuHooks(menuHooks);
    AfxSetResourceHandle(resources);
}
