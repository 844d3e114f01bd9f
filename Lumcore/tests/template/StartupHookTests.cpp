// What a program installs at start-up: once it has set these hooks (and made its first window),
// none of the libraries it links is missing one.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "DocTestUtil.h"
#include "LumwiseView.h"

#include "DocUpperHooks.h"
#include "IdsDoc.h"
#include "QzColor.h"
#include "VkWndUtils.h"
#include "mfc/CDocument.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWnd.h"
#include "mfc/CommandTable.h"
#include "mfc/winuser.h"
#include "win32/hookowners.h"
#include "win32/hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

TEST(StartupHooks, AProgramThatInstallsTheseMissesNone)
{
    // The window layer installs its own hooks with the first window.
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));

    const std::vector<std::string> before = lw::MissingHooks();
    // The library's folder chooser answers the document's question for a temporary folder.
    EXPECT_EQ(std::find(before.begin(), before.end(), "LumwiseDocHooks::chooseFolder"), before.end());

    const lw::DocumentHooks savedDocument = lw::GetDocumentHooks();
    lw::DocumentHooks document = savedDocument;
    document.promptFileName = [](CDocument*, CString&, BOOL) -> BOOL { return FALSE; };
    document.addToRecentFileList = [](LPCTSTR) {};
    lw::SetDocumentHooks(document);

    lw::LumwiseDocHooks neighbours;
    neighbours.getViews = [](CLumwiseDoc*, CString&, const char*, int) {};
    neighbours.setViews = [](CLumwiseDoc*, const char*, const char*, int) {};
    neighbours.chooseFolder = [](const char*, CString&) -> BOOL { return FALSE; };
    const lw::LumwiseDocHooks savedNeighbours = lw::SetLumwiseDocHooks(neighbours);

    lw::SaveFormatHooks formats;
    formats.registerSaveFormats = [] {};
    formats.saveAsFileDialog = [](CLumwiseDoc*, CString&, int, BOOL, const char*, int, DWORD) { return -1; };
    formats.askSave = [](CLumwiseDoc*, const char*) { return CSaveAll::kCancel; };
    formats.msgAgain = [](const char*, const char*, UINT, int*) { return IDOK; };
    formats.addOptionPages = [](CPropertySheet*) {};
    const lw::SaveFormatHooks savedFormats = lw::SetSaveFormatHooks(formats);

    lw::LumcoreViewHooks views;
    views.viewClass = RUNTIME_CLASS(CView);
    views.frameClass = RUNTIME_CLASS(CMDIChildWnd);
    views.activeView = [] { return static_cast<CView*>(nullptr); };
    views.addLayoutPage = [](CPropertySheet*) {};
    const lw::LumcoreViewHooks savedViews = lw::SetLumcoreViewHooks(views);

    LumwiseViewHooks viewHooks;
    viewHooks.currentTool = [] { return 32803u; };
    viewHooks.setCurrentTool = [](UINT) {};
    viewHooks.annotateLButtonDown = [](CLumwiseView*, UINT, POINT) {};
    viewHooks.toolPlacesSpot = [](CLumwiseView*) -> BOOL { return FALSE; };
    viewHooks.fireClick = [](CLumwiseView*, POINT, const int*) -> BOOL { return FALSE; };
    viewHooks.showProperties = [](CLumwiseView*) {};
    viewHooks.deleteSelectedAnnotations = [] {};
    viewHooks.getAnnotationsInfo = [](CLumwiseView*, const char*, int) { return CString(); };
    viewHooks.setAnnotationsInfo = [](CLumwiseView*, const char*, const char*) {};
    viewHooks.createAnnotateBar = [] { return TRUE; };
    viewHooks.syncCurrentWithSpotDocs = [](CLumwiseDoc*, int, int) {};
    const LumwiseViewHooks savedViewHooks = SetLumwiseViewHooks(viewHooks);

    const lw::MainWindowHooks savedMain = lw::SetMainWindowHooks(&IsWindowVisible, &PostMessageA);
    lw::SetRecorderWndToPath([](CWnd* wnd, CString&) { return wnd; });
    const UINT savedMessage = CQzColor::g_uWmColorSystemChanged;
    lw::SetColorSystemChangedMessage(RegisterWindowMessageA(lw::kColorSystemChangedMessage));
    const CQzColor::NotifyFunction savedNotify = CQzColor::SetNotifyFunction([] {});
    lw::test::Boxes boxes; // the program's message boxes

    EXPECT_EQ(lw::MissingHooks(), std::vector<std::string>{});
    // Each hook the libraries install when they load has one installer.
    EXPECT_EQ(lw::HookConflicts(), std::vector<std::string>{});
    // And each command of the library one entry in the command table.
    EXPECT_EQ(lw::CommandConflicts(), std::vector<std::string>{});

    CQzColor::SetNotifyFunction(savedNotify);
    lw::SetColorSystemChangedMessage(savedMessage);
    lw::SetRecorderWndToPath(nullptr);
    lw::SetMainWindowHooks(savedMain.isVisible, savedMain.post);
    lw::SetLumcoreViewHooks(savedViews);
    lw::SetSaveFormatHooks(savedFormats);

    SetLumwiseViewHooks(savedViewHooks);
    lw::SetLumwiseDocHooks(savedNeighbours);
    lw::SetDocumentHooks(savedDocument);
    window.DestroyWindow();
}

} // namespace

// A document hook that a second folder brings as well stays its first owner's, and the second
// attempt is kept for the program's start-up report. In a child process: the conflict it makes
// stays in the process's list.
TEST(StartupHooks, ADocumentHookBroughtTwiceStaysItsOwnersAndIsReported)
{
    const std::string owner = lw::HookOwner("DocUpperHooks::activeView");
    ASSERT_FALSE(owner.empty()) << "the views bring it when the library loads";
    EXPECT_EXIT(
        {
            const auto first = lw::GetDocUpperHooks().activeView;
            lw::DocUpperHooks other;
            other.activeView = [] { return static_cast<CView*>(nullptr); };
            lw::AddDocUpperHooks(other, "elsewhere.cpp");
            const std::vector<std::string> conflicts = lw::HookConflicts();
            const bool reported = std::find(conflicts.begin(), conflicts.end(),
                                            "DocUpperHooks::activeView: installed by " + owner +
                                                " and again by elsewhere.cpp") != conflicts.end();
            std::_Exit(lw::GetDocUpperHooks().activeView == first && reported ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
