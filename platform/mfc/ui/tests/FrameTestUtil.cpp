/*
 * Builds the menus, accelerators and strings that the frame tests load, and supplies a frame that
 * records what reaches it. TestResources parses the script text, serializes the result into g_data
 * and registers those bytes, so a test calls it before its frame loads a menu. CTestFrame writes
 * menu messages and update requests to one log in order of arrival, while its command handlers
 * just count. DumpWindow saves a window's picture on request.
 */
#include "FrameTestUtil.h"

#include "mfc/qt_bridge.h"
#include "res/resources.h"
#include "res/script.h"

#include <QDir>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

namespace lw::test::frames
{

namespace
{

// Ids that the header also declares must keep the same value in both places, such as 32772 for
// ID_VIEW_GRID. Tests also pick popups by position (View is 1, Help is 3), so reordering the main
// menu breaks them.
const char kScript[] = R"(
#define IDR_MAINFRAME 128
#define IDR_CHILD 129
#define ID_FILE_NEW 0xE100
#define ID_APP_EXIT 0xE141
#define ID_APP_ABOUT 0xE140
#define ID_WINDOW_CASCADE 0xE132
#define ID_WINDOW_TILE_HORZ 0xE133
#define ID_VIEW_TOOLBAR 32771
#define ID_VIEW_GRID 32772
#define ID_VIEW_STATUS 32773
#define ID_VIEW_ZOOM_IN 32774
#define ID_VIEW_REFRESH 32775

IDR_MAINFRAME MENU
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "&New\tCtrl+N", ID_FILE_NEW
        MENUITEM "&Refresh\tF5", ID_VIEW_REFRESH
        MENUITEM SEPARATOR
        MENUITEM "E&xit", ID_APP_EXIT
    END
    POPUP "&View"
    BEGIN
        MENUITEM "&Toolbar", ID_VIEW_TOOLBAR, CHECKED
        MENUITEM "&Grid", ID_VIEW_GRID, GRAYED
        MENUITEM "&Status Bar", ID_VIEW_STATUS
        POPUP "&Zoom"
        BEGIN
            MENUITEM "Zoom &In\tCtrl++", ID_VIEW_ZOOM_IN
        END
    END
    POPUP "&Window"
    BEGIN
        MENUITEM "&Cascade", ID_WINDOW_CASCADE
        MENUITEM "&Tile", ID_WINDOW_TILE_HORZ
    END
    POPUP "&Help"
    BEGIN
        MENUITEM "&About Workbench...", ID_APP_ABOUT
    END
END

IDR_CHILD MENU
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "&New\tCtrl+N", ID_FILE_NEW
    END
    POPUP "&View"
    BEGIN
        MENUITEM "&Grid", ID_VIEW_GRID
        MENUITEM "Zoom &In", ID_VIEW_ZOOM_IN
    END
    POPUP "&Window"
    BEGIN
        MENUITEM "&Cascade", ID_WINDOW_CASCADE
    END
END

IDR_MAINFRAME ACCELERATORS
BEGIN
    "N", ID_FILE_NEW, VIRTKEY, CONTROL
    0x74, ID_VIEW_REFRESH, VIRTKEY
    "Z", ID_VIEW_ZOOM_IN, VIRTKEY, CONTROL, SHIFT
END

STRINGTABLE
BEGIN
    IDR_MAINFRAME "Workbench"
    IDR_CHILD "\nImage\nImage"
END
)";

// RegisterResources gets a pointer into this string, so it lives at namespace scope and keeps its
// bytes after the lambda returns.
std::string g_data;

} // namespace

void TestResources()
{
    static std::once_flag once;
    std::call_once(once, [] {
        lw::ResourceSet set;
        std::string error;
        // ASSERT_TRUE leaves by a plain return, which ends the lambda and not the calling test.
        ASSERT_TRUE(lw::ParseResourceScript(kScript, "/frames-test.rc", set, error)) << error;
        g_data = lw::SerializeResources(set);
        lw::RegisterResources(reinterpret_cast<const void*>(&TestResources),
                              reinterpret_cast<const unsigned char*>(g_data.data()), g_data.size());
    });
}

// OnGrid serves two commands, so gridCommands rises for the toolbar command as well as for the
// grid one.
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, &CTestFrame::OnUpdateToolbar)
ON_UPDATE_COMMAND_UI(ID_VIEW_GRID, &CTestFrame::OnUpdateGrid)
ON_COMMAND(ID_VIEW_GRID, &CTestFrame::OnGrid)
ON_COMMAND(ID_VIEW_TOOLBAR, &CTestFrame::OnGrid)
ON_COMMAND(ID_FILE_NEW, &CTestFrame::OnNew)
ON_COMMAND(ID_VIEW_REFRESH, &CTestFrame::OnRefresh)
END_MESSAGE_MAP()

LRESULT CTestFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Noted before the base class runs, so the entry stands ahead of whatever its handling logs.
    // The low word of lParam is the popup's position: opening View gives "initmenupopup 1".
    if (message == WM_INITMENU)
        log.push_back("initmenu");
    else if (message == WM_INITMENUPOPUP)
        log.push_back("initmenupopup " + std::to_string(LOWORD(lParam)));
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

void CTestFrame::OnUpdateToolbar(CCmdUI* pCmdUI)
{
    log.push_back("update toolbar");
    pCmdUI->SetCheck(toolbarShown ? 1 : 0);
}

void CTestFrame::OnUpdateGrid(CCmdUI* pCmdUI)
{
    log.push_back("update grid");
    pCmdUI->Enable(gridEnabled);
}

void DumpWindow(HWND hwnd, const char* name)
{
    const char* folder = std::getenv("QZ_UI_DUMP");
    QWidget* widget = lw::WidgetOfWindow(hwnd);
    // An unset or empty variable, or a window without a widget, means no file.
    if (!folder || !*folder || !widget)
        return;
    QDir().mkpath(folder);
    widget->grab().toImage().save(QString::fromUtf8(folder) + "/" + name + ".png");
}

} // namespace lw::test::frames
