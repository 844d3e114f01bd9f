// The annotation tool bar: enable rules by display mode and view state, the update handler's
// fall-back, the tool commands and deleting the spots of a view.

#include "ViewTestUtil.h"

#include "AnnRect.h"
#include "AnnotateTool.h"

#include "RecorderTestUtil.h"
#include "mfc/CCmdTarget.h"
#include "mfc/CWinApp.h"

#include "mfc/qt_bridge.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <string>

namespace
{

using lw::test::DocPtr;
using lw::test::MakeDoc;
using lw::test::ViewWindow;

struct ProbeCmdUI : CCmdUI {
    // -1 means the handler made no such call, which keeps "not touched" apart from "disabled" or
    // "unchecked".
    int enabled = -1, checked = -1;
    explicit ProbeCmdUI(UINT id) { m_nID = id; }
    // A BOOL may be any non-zero value, so it is reduced to 1 for the comparisons.
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
    void SetCheck(int check) override { checked = check; }
};

TEST(AnnotateTool, RulesByDisplayModeAndViewState)
{
    // The fifth dimension, of size 3, is the axis 4 that is swapped into the display order further
    // down.
    DocPtr doc = MakeDoc(ptByte, {8, 1, 32, 24, 3});
    ASSERT_TRUE(doc);
    ViewWindow window(doc.get(), 32, 24);
    CLumwiseView* view = window.view;
    ASSERT_TRUE(view);
    struct Case {
        ViewPortMode mode;
        UINT id;
        BOOL allowed;
    } cases[] = {
        {vpm2DImage, ID_ANN_SELECT, TRUE},
        {vpm1DGraph, ID_ANN_SELECT, TRUE},
        {vpm3DTiled, ID_ANN_REGION, TRUE},
        {vpmMultiLines, ID_ANN_TEXT, TRUE},
        {vpm1DGraph, 40000, TRUE},
        {vpm2DImage, ID_ANN_LASSO, TRUE},
        {vpm3DOrthogonal, ID_ANN_LASSO, FALSE},
        {vpmMultiLines, ID_ANN_RULER, TRUE},
        {vpm1DGraph, ID_ANN_CROSS_HAIR, TRUE},
        {vpm3DTiled, ID_ANN_RULER, FALSE},
        {vpm2DChannelTiled, ID_ANN_CROSS_HAIR, FALSE},
        {vpm3DTiled, ID_ANN_COLOR_LEGEND, TRUE},
        {vpmMultiLines, ID_ANN_COLOR_LEGEND, FALSE},
        {vpm1DGraph, ID_ANN_COLOR_LEGEND, FALSE},
        {vpm2DImage, ID_ANN_RECT_SPOT, TRUE},
        {vpm3DOrthogonal, ID_ANN_RECT_SPOT, FALSE},
        {vpm3DOrthogonal, ID_ANN_ELLIPSE_SPOT, FALSE},
        {vpm2DImage, ID_ANN_FREE_REGION, TRUE},
        {vpm2DImage, ID_ANN_DELETE_ALL, FALSE},
        {vpm2DImage, ID_ANN_PASTE, TRUE},
        {vpm2DImage, ID_ANN_EVENT, FALSE},
        {vpm2DImage, ID_ANN_SPECTRA_IN_SPOTS, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.id));
        // Only the mode field changes between cases; the view, its axes and its empty tracker list
        // stay the same.
        view->m_nPort = c.mode;
        EXPECT_EQ(CAnnotateTool::IsToolAllowed(view, c.id), c.allowed);
    }
    view->m_nPort = vpm2DImage;
    // Without a view even the pointer is refused, although it is allowed in the image mode.
    EXPECT_FALSE(CAnnotateTool::IsToolAllowed(nullptr, ID_ANN_SELECT));
    // Spots need x and y shown.
    view->m_aAxisOrder[3] = 4;
    // Position 3 now shows axis 4 in place of axis 3, so one of the two spot axes is hidden.
    EXPECT_FALSE(CAnnotateTool::IsToolAllowed(view, ID_ANN_RECT_SPOT));
    // Both axes are shown again but exchanged: the rule asks whether they are present, not in
    // which order.
    view->m_aAxisOrder[2] = 3;
    view->m_aAxisOrder[3] = 2;
    EXPECT_TRUE(CAnnotateTool::IsToolAllowed(view, ID_ANN_RECT_SPOT));
    // The normal order is restored before a spot is placed on the view.
    view->m_aAxisOrder[2] = 2;
    view->m_aAxisOrder[3] = 3;
    // A tracker fills the list; a "t" axis allows events.
    CAnnRect* spot = new CAnnRect(view, CPoint(2, 2), 9);
    // The same question gave FALSE in the table, when the list was empty.
    EXPECT_TRUE(CAnnotateTool::IsToolAllowed(view, ID_ANN_DELETE_ALL));
    EXPECT_TRUE(CAnnotateTool::IsToolAllowed(view, ID_ANN_COPY));
    delete spot;
    // The label alone changes the answer for events, which was FALSE in the table.
    doc->m_strLabel[4] = "t";
    EXPECT_TRUE(CAnnotateTool::IsToolAllowed(view, ID_ANN_EVENT));

    // What is built: the pointer, the spots, the annotations and the selection's commands; the
    // spectra wait for the outside data-series module.
    struct Built {
        UINT id;
        BOOL enabled;
    } built[] = {{ID_ANN_SELECT, TRUE},
                 {ID_ANN_RECT_SPOT, TRUE},
                 {ID_ANN_DELETE_SELECTED, TRUE},
                 {ID_ANN_ELLIPSE_SPOT, TRUE},
                 {ID_ANN_POLYGON_SPOT, TRUE},
                 {ID_ANN_POLYLINE_SPOT, TRUE},
                 {ID_ANN_POINT_SPOT, TRUE},
                 {ID_ANN_LASSO, TRUE},
                 {ID_ANN_RULER, TRUE},
                 {ID_ANN_EVENT, TRUE},
                 {ID_ANN_PASTE, TRUE},
                 {ID_ANN_COPY, TRUE},
                 {ID_ANN_DUPLICATE, TRUE},
                 {ID_ANN_DELETE_ALL, TRUE},
                 {40000, TRUE},
                 {ID_ANN_SPECTRA_IN_SPOTS, FALSE}};
    // The spot is gone, so a bare tracker fills the list for the commands that need one, such as
    // copy and delete all.
    LwTracker tracker;
    tracker.Attach(view);
    for (const Built& b : built)
        EXPECT_EQ(CAnnotateTool::IsToolEnabled(view, b.id), b.enabled) << b.id;
    // The tracker is a local object, so it leaves the view's list before its scope ends.
    tracker.Detach();
}

TEST(AnnotateTool, CommandsChooseToolsAndADisabledToolFallsBack)
{
    EXPECT_TRUE(CAnnotateTool::RunCommand(ID_ANN_RECT_SPOT));
    EXPECT_EQ(CAnnotateTool::m_nCurrentTool, static_cast<UINT>(ID_ANN_RECT_SPOT));
    // The command is refused although the rules above answer TRUE for the same id: they don't
    // reject ids they have no case for.
    EXPECT_FALSE(CAnnotateTool::RunCommand(40000));
    // No active image view: everything is disabled, and the current tool goes back to the pointer.
    ProbeCmdUI rect(ID_ANN_RECT_SPOT);
    CAnnotateTool::OnUpdateTool(&rect);
    EXPECT_EQ(rect.enabled, 0);
    // Disabled yet still checked: the check mark reflects the tool that was current when the
    // update began, and the change to the pointer shows at the next update.
    EXPECT_EQ(rect.checked, 1);
    EXPECT_EQ(CAnnotateTool::m_nCurrentTool, static_cast<UINT>(ID_ANN_SELECT));
    // The pointer is itself the fall-back, so updating it leaves it current and checked.
    ProbeCmdUI select(ID_ANN_SELECT);
    CAnnotateTool::OnUpdateTool(&select);
    EXPECT_EQ(select.checked, 1);
    EXPECT_EQ(CAnnotateTool::m_nCurrentTool, static_cast<UINT>(ID_ANN_SELECT));
}

TEST(AnnotateTool, DeletingTheSpotsOfAViewLeavesTheOtherAnnotations)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 32, 24});
    ASSERT_TRUE(doc);
    ViewWindow window(doc.get(), 32, 24);
    CLumwiseView* view = window.view;
    // Has to exist before the deletion, whose statement it is meant to catch.
    lw::test::Recorder recorder;
    new CAnnRect(view, CPoint(1, 1), 9);
    // Placed between two spots, so the deletion must step over an annotation that stays and still
    // reach the spot behind it.
    auto* text = new CAnnotation(view, "Text", CPoint(5, 5), 9);
    new CAnnRect(view, CPoint(10, 10), 9);
    CAnnotateTool::DeleteAllSpotsInView(view);
    ASSERT_EQ(view->m_trackers.GetCount(), 1);
    EXPECT_EQ(view->m_trackers.GetHead(), text);
    const std::vector<std::string> lines = lw::test::RecordedLines();
    ASSERT_EQ(lines.size(), 1u); // the spots delete themselves without statements
    // Two spots go, but a replayed script needs just this one statement.
    EXPECT_EQ(lines[0], "\tDataDocuments.ActiveView.DeleteAllSpots\r");
}

TEST(AnnotateTool, TheBarOnTheMainFrame)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 32, 24});
    ASSERT_TRUE(doc);
    CWinApp application("QzAnnotateBar");
    ViewWindow window(doc.get(), 32, 24);
    CWinApp* app = AfxGetApp();
    ASSERT_TRUE(app);
    // The main window is set before Init, which puts the bar on that frame.
    app->m_pMainWnd = window.main;
    ASSERT_TRUE(CAnnotateTool::Init());
    CAnnotateTool& bar = CAnnotateTool::Bar();
    ASSERT_TRUE(bar.m_hWnd);
    EXPECT_TRUE(CAnnotateTool::Init()); // once
    CString name;
    bar.GetWindowText(name);
    EXPECT_EQ(name, "Annotate Bar");
    // The count also shows that the second Init added no buttons.
    EXPECT_EQ(bar.SendMessage(TB_BUTTONCOUNT, 0, 0), 20); // 17 buttons, 3 separators
    // The update below needs an active image view; without one it would disable the tools and fall
    // back to the pointer.
    EXPECT_EQ(ActiveViewIsLumwiseView(), window.view);

    // TB_GETSTATE takes the command id, while GetItemRect below takes an index, hence the
    // conversion there.
    auto state = [&](UINT id) { return static_cast<UINT>(bar.SendMessage(TB_GETSTATE, id, 0)); };
    CRect r;
    bar.GetItemRect(bar.CommandToIndex(ID_ANN_RECT_SPOT), &r);
    // Press and release hit the same point inside the button, as a toolbar sends its command on
    // the release.
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
    bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
    EXPECT_EQ(CAnnotateTool::m_nCurrentTool, static_cast<UINT>(ID_ANN_RECT_SPOT));
    // No idle loop runs here, so the update pass is sent by hand; the button states are read only
    // after it.
    bar.SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_TRUE(state(ID_ANN_RECT_SPOT) & TBSTATE_ENABLED);
    EXPECT_TRUE(state(ID_ANN_RECT_SPOT) & TBSTATE_CHECKED);
    EXPECT_FALSE(state(ID_ANN_SELECT) & TBSTATE_CHECKED);
    EXPECT_TRUE(state(ID_ANN_RULER) & TBSTATE_ENABLED);
    // Below the spot limit the clipboard's spots may come in.
    EXPECT_TRUE(state(ID_ANN_PASTE) & TBSTATE_ENABLED);

    // The frame is laid out first so that the bar has its final size when it is grabbed.
    window.main->RecalcLayout();
    const QImage image = lw::WidgetOfWindow(bar.m_hWnd)->grab().toImage();
    // At 16 pixels for each of the 17 buttons the picture must be wider than 272.
    ASSERT_GT(image.width(), 17 * 16);
    const char* dump = std::getenv("QZ_UI_DUMP");
    // An unset or empty variable falls back to the temporary folder.
    const std::filesystem::path folder = dump && *dump ? dump : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(image.save(QString::fromStdString((folder / "annotate-bar.png").string()), "PNG"));

    // The tool and the bar are static and outlive this test, so the pointer is restored and the
    // window destroyed while its frame still exists.
    CAnnotateTool::SetCurrentTool(ID_ANN_SELECT);
    bar.DestroyWindow();
}

} // namespace
