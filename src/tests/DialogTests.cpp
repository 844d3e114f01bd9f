// The about box's texts, the start-up options' log button, and the file dialogs' filter of the
// image template.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "Dialogs.h"
#include "DocManager.h"
#include "res/resource.h"

#include "IdsDoc.h"
#include "VkPath.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"

#include <gtest/gtest.h>

namespace
{

CString ItemText(CWnd& dialog, int id)
{
    CString text;
    dialog.GetDlgItemText(id, text);
    return text;
}

TEST(AboutBox, NamesTheProgramItsVersionAndTheMainWindow)
{
    CWinApp app("QzAbout");
    CFrameWnd* main = new CFrameWnd; // frames delete themselves
    ASSERT_TRUE(main->Create(nullptr, "Qz-K7 Viewer - [Viewer]"));
    app.m_pMainWnd = main;
    CAboutDlg about(main);
    ASSERT_TRUE(about.Create(IDD_ABOUTBOX, main));
    EXPECT_EQ(ItemText(about, IDC_ABOUT_VERSION), LwGetAppVersion());
    EXPECT_EQ(ItemText(about, IDC_ABOUT_TITLE).Find(LwGetAppTitle()), 0);
    // Without devices' texts the maker's lines stand there.
    EXPECT_FALSE(ItemText(about, IDC_ABOUT_DEVICES).IsEmpty());
    CString caption;
    about.GetWindowText(caption);
    EXPECT_EQ(caption, "About Qz-K7 Viewer - [Viewer]");
    about.DestroyWindow();
    app.m_pMainWnd = nullptr;
    main->DestroyWindow();
}

TEST(StartupOptions, TheLogButtonAsksForTheLogAndContinues)
{
    CWinApp app("QzOptions");
    CStartupOptions options;
    ASSERT_TRUE(options.Create(IDD_STARTUP_OPTIONS, nullptr));
    EXPECT_FALSE(options.GetDlgItem(IDC_SELECT_PROFILE)->IsWindowEnabled());
    options.SendMessage(WM_COMMAND, IDC_LOG_STARTUP, 0);
    EXPECT_TRUE(options.m_bLogStartup);
    if (::IsWindow(options.m_hWnd))
        options.DestroyWindow();
    EXPECT_EQ(StartupLogPath().Right(10), "/Qz-K7.log");
}

TEST(FileDialogs, TheImageTemplateGivesTheFilterAndTheDefaultExtension)
{
    CWinApp app("QzFilter");
    CMDIFrameWnd* main = new CMDIFrameWnd;
    ASSERT_TRUE(main->Create(nullptr, "Workbench"));
    app.m_pMainWnd = main;
    IdsDocCreateTemplate(nullptr);
    ASSERT_NE(IdsDocGetTemplate(), nullptr);
    CString defExt;
    EXPECT_EQ(CLwDocManager::Filter(&app, nullptr, defExt),
              "Images (*.ids;*.ics;*.isr;*.tif;*.tiff;*.tsr)|*.ids;*.ics;*.isr;*.tif;*.tiff;*.tsr|All Files "
              "(*.*)|*.*||");
    EXPECT_EQ(defExt, "ids");
    EXPECT_EQ(CLwDocManager::Filter(&app, IdsDocGetTemplate(), defExt),
              "Images (*.ids;*.ics;*.isr;*.tif;*.tiff;*.tsr)|*.ids;*.ics;*.isr;*.tif;*.tiff;*.tsr|All Files "
              "(*.*)|*.*||");
    app.m_pMainWnd = nullptr;
    main->DestroyWindow();
    IdsDocTerminate();
}

} // namespace
