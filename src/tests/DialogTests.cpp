// The about box's texts, the start-up options' log button, the file dialogs' filter of the image
// template and the file dialog of a new start-up profile.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "Dialogs.h"
#include "DocManager.h"
#include "ProgramHooks.h"
#include "res/resource.h"

#include "IdsDoc.h"
#include "VkPath.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"

#include "TempDir.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace
{

// Opens the program's own dialogs and file dialogs without a user and compares their texts and
// results. The about box and the start-up options are created modeless, so the test can read and
// press their controls directly. The file dialog blocks its caller, so WhenFileDialogRuns must be
// called before it, to act from a timer once the dialog is visible. ItemText reads one control's
// text and serves the about box.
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
    // Position 0: the line has to begin with the application's title, and more may follow it.
    EXPECT_EQ(ItemText(about, IDC_ABOUT_TITLE).Find(LwGetAppTitle()), 0);
    // Without devices' texts the maker's lines stand there.
    EXPECT_FALSE(ItemText(about, IDC_ABOUT_DEVICES).IsEmpty());
    CString caption;
    about.GetWindowText(caption);
    // The caption is "About " followed by the main window's whole title, document part included.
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
    EXPECT_TRUE(options.GetDlgItem(IDC_SELECT_PROFILE)->IsWindowEnabled());
    EXPECT_TRUE(options.GetDlgItem(IDC_CONFIGURE_DEVICES)->IsWindowEnabled());
    // Sent, so the handler has finished when the flag is read. The flag sits in the C++ object and
    // can be read even if the window is gone.
    options.SendMessage(WM_COMMAND, IDC_LOG_STARTUP, 0);
    EXPECT_TRUE(options.m_bLogStartup);
    // The button may already have closed the dialog, so the window is destroyed only if it still
    // exists.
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
    // The filter is built from the registered template, so this has to come before the calls to
    // Filter.
    IdsDocCreateTemplate(nullptr);
    ASSERT_NE(IdsDocGetTemplate(), nullptr);
    CString defExt;
    // Without a template the filter covers the application's templates; with the image template as
    // the only one here, both calls give the same text. Each entry is a description and its
    // patterns parted by bars, and a double bar ends the list.
    EXPECT_EQ(CLwDocManager::Filter(&app, nullptr, defExt),
              "Images "
              "(*.ids;*.ics;*.isr;*.tif;*.tiff;*.tsr;*.avi;*.bmp)|*.ids;*.ics;*.isr;*.tif;*.tiff;*.tsr;*.avi;"
              "*.bmp|All Files "
              "(*.*)|*.*||");
    // The extension of the first pattern, without its dot.
    EXPECT_EQ(defExt, "ids");
    EXPECT_EQ(CLwDocManager::Filter(&app, IdsDocGetTemplate(), defExt),
              "Images "
              "(*.ids;*.ics;*.isr;*.tif;*.tiff;*.tsr;*.avi;*.bmp)|*.ids;*.ics;*.isr;*.tif;*.tiff;*.tsr;*.avi;"
              "*.bmp|All Files "
              "(*.*)|*.*||");
    app.m_pMainWnd = nullptr;
    main->DestroyWindow();
    IdsDocTerminate();
}

// Acts once on the file dialog as soon as it runs.
void WhenFileDialogRuns(std::function<void(QFileDialog*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = top->isVisible() ? top->findChild<QFileDialog*>() : nullptr;
            if (!dialog || !dialog->isVisible())
                continue;
            // Stopped before act runs, because act may let events through and a second tick would
            // act twice.
            timer->stop();
            timer->deleteLater();
            act(dialog);
            return;
        }
    });
    timer->start();
}

TEST(FileDialogs, ANewStartupProfileIsChosenAmongTheProfilesOfItsFolder)
{
    CWinApp app("QzProfileSaveAs");
    lw::test::TempDir folder;
    QString directory, filter;
    WhenFileDialogRuns([&](QFileDialog* dialog) {
        directory = dialog->directory().absolutePath();
        filter = dialog->selectedNameFilter();
        // Typed without an extension; the path checked below has .qzi added to it.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("Evening");
        // Called by name through the meta-object, since accept is protected in QFileDialog.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    CString path;
    ASSERT_TRUE(qz::ChooseProfileSaveAsPath(folder.path().c_str(), path));
    EXPECT_EQ(directory, QDir(QString::fromStdString(folder.path())).absolutePath());
    EXPECT_EQ(filter, "Qz-K7 Startup Profile (*.qzi)");
    EXPECT_EQ(path, CString((folder.path() + "/Evening.qzi").c_str()));

    WhenFileDialogRuns([](QFileDialog* dialog) { dialog->reject(); });
    // A value set beforehand shows that cancelling leaves the caller's path alone.
    CString cancelled = "unchanged";
    EXPECT_FALSE(qz::ChooseProfileSaveAsPath(folder.path().c_str(), cancelled));
    EXPECT_EQ(cancelled, "unchanged");
}

} // namespace
