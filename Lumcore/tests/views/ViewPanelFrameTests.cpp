// What the 2-D, 3-D and tiled panels share: each position edit records its own statement, and the
// controls' tool tips come from the library's strings through the main window.

#include "RecorderTestUtil.h"
#include "ViewTestUtil.h"

#include "ViewPanel.h"
#include "ViewPort.h"

#include "../../res/resource.h"
#include "mfc/CWinApp.h"
#include "mfc/commctrl.h"

#include <cstring>
#include <string>

namespace
{

using lw::test::DocPtr;
using lw::test::MakeDoc;
using lw::test::ViewWindow;

// The mode to switch the view to, and the name that the suite's generator appends to each test's
// name, so it has to be unique and alphanumeric.
struct PanelCase {
    ViewPortMode mode;
    const char* name;
};

class ViewPanels : public ::testing::TestWithParam<PanelCase>
{
};

// The mode is set before the port is read, so the port asked for a panel is the one serving that
// mode. Without a port, or with a panel of another class, the result is null, which callers assert
// on.
CViewPanel* PanelOf(ViewWindow& window, ViewPortMode mode)
{
    window.view->SetViewPort(mode);
    CViewPort* port = window.view->m_pPort;
    return port ? dynamic_cast<CViewPanel*>(port->CreatePanel(window.main)) : nullptr;
}

TEST_P(ViewPanels, APositionEditRecordsItsOwnStatement)
{
    DocPtr doc = MakeDoc(ptByte, {8, 2, 16, 12, 6});
    ASSERT_TRUE(doc);
    doc->m_strLabel[4] = "z";
    ViewWindow window(doc.get(), 200, 150);
    CViewPanel* panel = PanelOf(window, GetParam().mode);
    ASSERT_NE(panel, nullptr);
    const int start = window.view->m_current[4];
    // Axis 4 has six positions, 0 to 5, so a start below 5 leaves room for one step right.
    ASSERT_LT(start, 5);
    lw::test::Recorder recorder;
    // One step right on the scroll bar of axis 4, then the end of the scroll.
    CWnd* bar = panel->GetDlgItem(CViewPanel::ScrollId(4));
    ASSERT_NE(bar, nullptr);
    // The messages go to the panel, the bar's parent, with the bar's handle in LPARAM to tell
    // which axis is meant. The two together must leave one statement, and the end of the scroll
    // must not move the position again.
    for (UINT code : {UINT(SB_LINERIGHT), UINT(SB_ENDSCROLL)})
        panel->SendMessage(WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(bar->m_hWnd));
    EXPECT_EQ(window.view->m_current[4], start + 1);
    const std::vector<std::string> lines = recorder.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // Counted from 1, as scripts count.
    EXPECT_EQ(lines[0],
              "DataDocuments.ActiveView.CursorPosition(vkDimThird) = " + std::to_string(start + 2) + "\r");
}

TEST_P(ViewPanels, ToolTipsComeFromTheLibrarysStrings)
{
    DocPtr doc = MakeDoc(ptByte, {8, 2, 16, 12, 6});
    ASSERT_TRUE(doc);
    doc->m_strLabel[4] = "z";
    // Declared before the window, so it outlives it; its main window has to be set before the tip
    // is requested.
    CWinApp app("QzPanelTips");
    ViewWindow window(doc.get(), 200, 150);
    app.m_pMainWnd = window.main;
    CViewPanel* panel = PanelOf(window, GetParam().mode);
    ASSERT_NE(panel, nullptr);
    CWnd* control = panel->GetDlgItem(IDC_VIEW2D_SYNCHRONIZE);
    ASSERT_NE(control, nullptr);
    NMTTDISPINFOA info{};
    info.hdr.hwndFrom = panel->m_hWnd;
    // With TTF_IDISHWND set, idFrom carries the control's window handle instead of its id.
    info.hdr.idFrom = reinterpret_cast<UINT_PTR>(control->m_hWnd);
    info.hdr.code = TTN_NEEDTEXTA;
    info.uFlags = TTF_IDISHWND;
    panel->SendMessage(WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    // A handler may answer through the pointer or the built-in buffer. A resource id or the
    // callback marker in the pointer is not readable text, so those fall back to the buffer, which
    // starts out empty.
    const char* text = info.lpszText && !IS_INTRESOURCE(info.lpszText) && info.lpszText != LPSTR_TEXTCALLBACKA
                           ? info.lpszText
                           : info.szText;
    EXPECT_STREQ(text, "Synchronize the Position of all other Views on this DataDocument");
}

INSTANTIATE_TEST_SUITE_P(EachPanel, ViewPanels,
                         ::testing::Values(PanelCase{vpm2DImage, "Image"},
                                           PanelCase{vpm3DOrthogonal, "Orthogonal"},
                                           PanelCase{vpm3DTiled, "Tiled"}),
                         [](const ::testing::TestParamInfo<PanelCase>& info) { return info.param.name; });

} // namespace
