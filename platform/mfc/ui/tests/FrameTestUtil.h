#pragma once
// The frame and menu tests' resources and frames.

#include "mfc/CFrameWnd.h"

#include <string>
#include <vector>

namespace lw::test::frames
{

constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDR_CHILD = 129;
constexpr UINT ID_VIEW_TOOLBAR = 32771;
constexpr UINT ID_VIEW_GRID = 32772;
constexpr UINT ID_VIEW_STATUS = 32773;
constexpr UINT ID_VIEW_ZOOM_IN = 32774;
constexpr UINT ID_VIEW_REFRESH = 32775;

// Registers the test resource script as the program's resources (once).
void TestResources();

// A frame that notes its menu messages and counts its commands.
class CTestFrame : public CFrameWnd
{
  public:
    std::vector<std::string> log;
    bool toolbarShown = false;
    bool gridEnabled = true;
    int gridCommands = 0;
    int newCommands = 0;
    int refreshCommands = 0;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnUpdateToolbar(CCmdUI* pCmdUI);
    afx_msg void OnUpdateGrid(CCmdUI* pCmdUI);
    afx_msg void OnGrid() { ++gridCommands; }
    afx_msg void OnNew() { ++newCommands; }
    afx_msg void OnRefresh() { ++refreshCommands; }

    DECLARE_MESSAGE_MAP()
};

// Writes the widget's picture to $QZ_UI_DUMP/<name>.png when the variable is set.
void DumpWindow(HWND hwnd, const char* name);

} // namespace lw::test::frames
