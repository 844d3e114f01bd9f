// The 1-D graph port: point mapping, zoom and scroll arithmetic, the curve levels of the square
// graph, the pens, and a picture of a two-channel graph.

#include "IcsTestUtil.h"
#include "ViewSheetTestUtil.h"

#include "View1DPanel.h"
#include "View1DPort.h"

#include "../../res/resource.h"

#include "com/comptr.h"
#include "mfc/winuser.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using lw::test::DocPtr;
using lw::test::MakeDoc;
using lw::test::Picture;
using lw::test::ViewWindow;

using lw::test::TwoColourSchemes;

CView1DPort* Port(const ViewWindow& w)
{
    return dynamic_cast<CView1DPort*>(w.view->m_pPort);
}

// The graph's panel as the active view's page shows it in the bench's sheet; null when it did not
// come.
CView1D* ShownPanel(lw::test::Workbench& bench, CLumwiseView* view, CView1DPort* port)
{
    view->SetActive(TRUE);
    bench.Sheet()->SetActivePage(&view->m_viewPage);
    lw::test::PumpUntil([&] { return port->m_pPanel && port->m_pPanel->m_hWnd; }, 3000);
    return port->m_pPanel && port->m_pPanel->m_hWnd ? port->m_pPanel.get() : nullptr;
}

// A byte document of one or two channels along x, sample c, x holding value(c, x).
template <class F> DocPtr LineDoc(int channels, int width, F&& value)
{
    DocPtr doc = MakeDoc(ptByte, {8, channels, width});
    lw::CDocBlock block(doc->m_pDataHolder, nullptr, nullptr, true);
    for (int c = 0; c < channels; ++c)
        for (int x = 0; x < width; ++x)
            block.Data()[block.Step(1) * c + block.Step(2) * x] = static_cast<BYTE>(value(c, x));
    return doc;
}

TEST(View1D, TheValueAxisShowsTheValuesOfTheData)
{
    lw::test::TempDir dir;
    std::vector<uint16_t> line(64);
    for (size_t x = 0; x < line.size(); ++x)
        line[x] = static_cast<uint16_t>(100 + x * (4139 - 100) / (line.size() - 1));
    const std::vector<std::string> files = lw::test::IcsFlavours(dir, line, {line.size()});
    ASSERT_EQ(files.size(), 3u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        DocPtr doc = lw::test::Read(file + ".ics");
        ASSERT_TRUE(doc);
        doc->put_ColorSchemes(lw::test::HueSchemes({0}));
        constexpr int w = 400, h = 300;
        ViewWindow window(doc.get(), w, h);
        CView1DPort* port = Port(window);
        ASSERT_NE(port, nullptr);
        for (int units : {1, 0}) {
            SCOPED_TRACE(units);
            window.view->m_nUseUnits = units;
            Picture picture(w, h);
            window.Draw(picture);
            EXPECT_NEAR(port->m_dTop, 4139.0, 0.5) << "the display range is the data's";
            EXPECT_NEAR(port->m_dBottom, 100.0, 0.5);
            CAxis axis(1);
            axis.m_dMin = port->m_dTop;
            axis.m_dMax = port->m_dBottom;
            axis.m_strName = doc->m_strLabel[0];
            axis.m_strUnit = doc->m_strUnit[0];
            const CRect strip(0, port->m_graph.top, port->m_graph.left, port->m_graph.bottom);
            EXPECT_EQ(lw::test::DifferenceFromAxis(picture, axis, strip, strip), 0)
                << "the axis runs from the peak " << port->m_dTop << " to " << port->m_dBottom;
        }
    }
}

TEST(View1D, TheGraphModeMakesAOneDimensionalPortOfThePixelType)
{
    for (int type : {ptByte, ptChar, ptWord, ptShort, ptDoubleword, ptLong, ptFloat, ptDouble}) {
        DocPtr doc = MakeDoc(type, {lw::PixelTypeBytes(type) * 8, 1, 30});
        ViewWindow window(doc.get(), 300, 200);
        ASSERT_NE(Port(window), nullptr) << type;
        EXPECT_EQ(window.view->m_nPort, vpm1DGraph);
        EXPECT_EQ(Port(window)->GraphAxis(), 2);
    }
    EXPECT_EQ(CreateView1DPort(nullptr, ptComplex, -1), nullptr);
    EXPECT_EQ(CreateView1DPort(nullptr, 0, -1), nullptr);
}

TEST(View1D, GraphPointsAndIndexesMapThroughTheShownWindow)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 100});
    ViewWindow window(doc.get(), 300, 200);
    CView1DPort* port = Port(window);
    ASSERT_NE(port, nullptr);
    CLumwiseView* view = window.view;
    const CRect rect(10, 20, 210, 120); // 200 pixels for the window shown
    view->m_graphFirst[2] = 20;
    view->m_graphLast[2] = 70; // 50 indices: 4 pixels each
    struct Case {
        int index;
        int entry0;
        int x, y;
    };
    const Case cases[] = {
        {20, 0, 10, 20},  {21, 1, 14, 120}, {45, -1, 110, -1},
        {70, 0, 209, 20}, {5, 0, 10, 20},   {99, 3, 209, 120},
    };
    for (const Case& c : cases) {
        CIndex index(0);
        index[0] = c.entry0;
        index[2] = c.index;
        POINT p{};
        port->IndexToGraphPoint(p, index, rect, 0.5);
        EXPECT_EQ(p.x, c.x) << c.index;
        EXPECT_EQ(p.y, c.y) << c.index;
    }
    struct Back {
        int x, y;
        double offset;
        int index; // -1: outside
    };
    const Back backs[] = {
        {10, 50, 0.0, 20},  {13, 50, 0.0, 20},  {14, 50, 0.0, 21}, {13, 50, 0.5, 21},
        {209, 50, 0.0, 69}, {210, 50, 0.0, -1}, {9, 50, 0.0, -1},  {50, 120, 0.0, -1},
    };
    for (const Back& b : backs) {
        CIndex index(7);
        const int got = port->PointToGraphIndex(index, CPoint(b.x, b.y), rect, b.offset);
        if (b.index < 0) {
            EXPECT_EQ(got, 0) << b.x;
            EXPECT_EQ(index[2], -1) << b.x;
        } else {
            EXPECT_EQ(got, b.index) << b.x;
            EXPECT_EQ(index[2], b.index) << b.x;
        }
        EXPECT_EQ(index[0], -1);
        EXPECT_EQ(index[3], -1);
    }
    // Left of the window's first index: -1 becomes 0.
    view->m_graphFirst[2] = 0;
    CIndex index;
    port->m_graph = rect;
    port->PointToIndex(index, CPoint(5, 50), 0.0); // -1.75 truncated
    EXPECT_EQ(index[2], 0);
    port->PointToIndex(index, CPoint(0, 50), 0.0);
    EXPECT_EQ(index[2], -3);
}

TEST(View1D, ZoomLevelsShowAWindowAroundTheCurrentPosition)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 100});
    ViewWindow window(doc.get(), 300, 200);
    CView1DPort* port = Port(window);
    ASSERT_NE(port, nullptr);
    CLumwiseView* view = window.view;
    struct Case {
        int level, current;
        int first, last;
        double factor;
    };
    const Case cases[] = {
        {0, 50, 0, 100, 1.0},  // the whole axis
        {5, 50, 25, 75, 2.0},  // 100 * 5 / 10 = 50 indices around 50
        {5, 3, 0, 50, 2.0},    // moved in at the start
        {5, 99, 50, 100, 2.0}, // and at the end
        {15, 40, 28, 53, 4.0}, // 25 indices, half 12
        {95, 10, 8, 13, 20.0}, // 5 indices
    };
    for (const Case& c : cases) {
        view->m_current[2] = c.current;
        const double factor = port->SetZoom(c.level, TRUE);
        EXPECT_DOUBLE_EQ(factor, c.factor) << c.level;
        EXPECT_DOUBLE_EQ(view->m_dGraphZoom, c.factor);
        EXPECT_EQ(view->m_graphFirst[2], c.first) << c.level << " at " << c.current;
        EXPECT_EQ(view->m_graphLast[2], c.last) << c.level << " at " << c.current;
    }
    EXPECT_EQ(port->SetZoomFactor(25.0), S_OK);
    EXPECT_DOUBLE_EQ(view->m_dGraphZoom, 20.0);
    EXPECT_EQ(port->SetZoomFactor(0.2), S_OK);
    EXPECT_DOUBLE_EQ(view->m_dGraphZoom, 1.0);
    EXPECT_EQ(view->m_graphFirst[2], 0);
    EXPECT_EQ(view->m_graphLast[2], 100);

    // Scrolling: SB_LEFT shows the start, SB_RIGHT the end, lines move by one.
    view->m_current[2] = 50;
    port->SetZoom(5, FALSE);
    port->OnHScroll(SB_LEFT, 0, nullptr);
    EXPECT_EQ(view->m_graphFirst[2], 0);
    EXPECT_EQ(view->m_graphLast[2], 50);
    port->OnHScroll(SB_RIGHT, 0, nullptr);
    EXPECT_EQ(view->m_graphFirst[2], 50);
    EXPECT_EQ(view->m_graphLast[2], 100);
    port->OnHScroll(SB_THUMBTRACK, 10, nullptr);
    EXPECT_EQ(view->m_graphFirst[2], 10);
    EXPECT_EQ(view->m_current[2], 35);
}

TEST(View1D, AnAxisOfOneSampleShowsThatSample)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 1});
    ViewWindow window(doc.get(), 300, 200);
    CView1DPort* port = Port(window);
    ASSERT_NE(port, nullptr);
    port->SetZoom(10, FALSE);
    EXPECT_EQ(window.view->m_graphFirst[2], 0);
    EXPECT_EQ(window.view->m_graphLast[2], 1);
    Picture picture(300, 200);
    window.Draw(picture); // a graph one index wide draws without failing
}

TEST(View1D, TheSquareGraphKeepsTheLevelsItDrew)
{
    // Through a stretch of slope 1, offset 0 the levels are the samples.
    DocPtr doc = LineDoc(1, 8, [](int, int x) { return x * 40; });
    doc->put_ColorSchemes(TwoColourSchemes());
    ViewWindow window(doc.get(), 300, 200);
    CView1DPort* port = Port(window);
    ASSERT_NE(port, nullptr);
    window.view->m_nLineMode = 1;
    Picture picture(300, 200);
    window.Draw(picture);
    ASSERT_EQ(port->m_lines.size(), 1u);
    ASSERT_GE(port->m_lines[0].size(), 8u);
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(port->m_lines[0][x], std::min(x * 40, 255)) << x;
    EXPECT_EQ(port->m_lines[0][7], 280 & 0xFF);
    EXPECT_DOUBLE_EQ(port->m_dTop, 255.0);
    EXPECT_DOUBLE_EQ(port->m_dBottom, 0.0);
}

TEST(View1D, CurvePensOutsideTheEightArePenZero)
{
    EXPECT_EQ(GetCurvePen(8), GetCurvePen(0));
    EXPECT_EQ(GetCurvePen(-1), GetCurvePen(0));
    EXPECT_NE(GetCurvePen(7), GetCurvePen(0));
    LOGPEN pen{};
    GetCurvePen(0)->GetLogPen(&pen);
    EXPECT_EQ(pen.lopnColor, RGB(130, 225, 255));
}

TEST(View1D, PictureOfATwoChannelGraph)
{
    constexpr int w = 400, h = 260, n = 64;
    DocPtr doc = LineDoc(2, n, [](int c, int x) { return c == 0 ? 128 + 100 * std::sin(x / 6.0) : 4 * x; });
    doc->put_ColorSchemes(TwoColourSchemes());
    ViewWindow window(doc.get(), w, h);
    CView1DPort* port = Port(window);
    ASSERT_NE(port, nullptr);
    Picture picture(w, h);
    window.Draw(picture);
    const char* dump = std::getenv("QZ_UI_DUMP");
    const std::filesystem::path folder = dump && *dump ? dump : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "one-d-graph.png").string();
    ASSERT_TRUE(picture.SavePng(path)) << path;
    std::printf("picture of the graph: %s\n", path.c_str());
    // The graph rectangle leaves room for the axes: left of it and below it something is drawn.
    const CRect g = port->m_graph;
    ASSERT_GT(g.left, 10);
    ASSERT_LT(g.bottom, h - 10);
    auto columnHas = [&](int x, uint32_t colour) {
        for (int y = g.top; y < g.bottom; ++y)
            if (picture.At(x, y) == colour)
                return true;
        return false;
    };
    // The channel colours of the scheme, red and green, appear inside the graph.
    int red = 0, green = 0;
    for (int x = g.left; x < g.right; ++x) {
        red += columnHas(x, 0xFF0000);
        green += columnHas(x, 0x00FF00);
    }
    EXPECT_GT(red, g.Width() / 2);
    EXPECT_GT(green, g.Width() / 2);
    // Channel 1 rises: its level at the last index lies above (smaller y) its level at the first.
    auto firstY = [&](int x, uint32_t colour) {
        for (int y = g.top; y < g.bottom; ++y)
            if (picture.At(x, y) == colour)
                return y;
        return -1;
    };
    const int y0 = firstY(g.left + 8, 0x00FF00), y1 = firstY(g.right - 8, 0x00FF00);
    ASSERT_GE(y0, 0);
    ASSERT_GE(y1, 0);
    EXPECT_LT(y1, y0);
}

TEST(View1D, NewDataMoveTheLivePositionToTheLastLineAcquired)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 20, 10});
    ViewWindow window(doc.get(), 300, 200);
    CLumwiseView* view = window.view;
    view->SetViewPort(vpm1DGraph);
    CView1DPort* port = Port(window);
    ASSERT_NE(port, nullptr);
    view->m_nLive = 1;
    view->m_current[3] = 0;
    CIndexRange range;
    range.SetAll(doc->m_aSize);
    range.m_begin[3] = 2;
    range.m_end[3] = 5;
    port->OnInvalidate(range);
    EXPECT_EQ(view->m_current[3], 4);
    // Without following new data the position stays.
    view->m_nLive = 0;
    range.m_begin[3] = 7;
    range.m_end[3] = 9;
    port->OnInvalidate(range);
    EXPECT_EQ(view->m_current[3], 4);
}

// The settings page's zoom slider zooms the graph, and the page's text names the graph's factor.
TEST(View1D, TheZoomTextOfTheSettingsPageFollowsTheGraph)
{
    lw::test::Workbench bench;
    DocPtr doc = MakeDoc(ptByte, {8, 1, 40});
    CLumwiseView* view = bench.Open(doc.get());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(dynamic_cast<CView1DPort*>(view->m_pPort), nullptr);
    view->SetActive(TRUE);
    bench.Sheet()->SetActivePage(&view->m_viewPage);
    CViewPage& page = view->m_viewPage;
    ASSERT_TRUE(page.m_zoomSlider.m_hWnd);
    page.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_PAGEDOWN, 0),
                     reinterpret_cast<LPARAM>(page.m_zoomSlider.m_hWnd));
    lw::test::PumpUntil([&] { return page.m_nZoomPercent == 300; }, 3000);
    EXPECT_DOUBLE_EQ(view->m_dGraphZoom, 3.0);
    EXPECT_EQ(page.m_nZoomPercent, 300);
    CString shown;
    page.GetDlgItemText(IDC_VIEW_ZOOM_TEXT, shown);
    EXPECT_STREQ(shown, "300 %");
    EXPECT_EQ(page.m_zoomSlider.GetPos(), 10);
}

// A click on the graph moves the current position, and the panel's row of the graphed axis shows
// it; so do a position and the switches set by a script.
TEST(View1D, ThePanelRowFollowsAPositionSetOnTheGraph)
{
    lw::test::Workbench bench;
    DocPtr doc = MakeDoc(ptByte, {8, 1, 100});
    CMDIChildWnd* frame = nullptr;
    CLumwiseView* view = bench.Open(doc.get(), &frame);
    ASSERT_NE(view, nullptr);
    frame->SetWindowPos(nullptr, 0, 0, 700, 450, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    auto* port = dynamic_cast<CView1DPort*>(view->m_pPort);
    ASSERT_NE(port, nullptr);
    view->SetActive(TRUE);
    bench.Sheet()->SetActivePage(&view->m_viewPage);
    lw::test::PumpUntil([&] { return port->m_pPanel && port->m_pPanel->m_edit[1].m_hWnd; }, 3000);
    ASSERT_TRUE(port->m_pPanel && port->m_pPanel->m_edit[1].m_hWnd);
    const CRect graph = port->m_graph;
    port->OnLButton(MK_LBUTTON, CPoint(graph.left + graph.Width() * 3 / 4, graph.CenterPoint().y));
    ASSERT_GT(view->m_current[2], 50);
    EXPECT_DOUBLE_EQ(port->m_pPanel->m_edit[1].GetValue(), view->m_current[2]);
    port->OnLButton(0, graph.CenterPoint());
    CString message;
    EXPECT_EQ(port->SetCursorPosition(2, 7, &message), S_OK);
    EXPECT_EQ(view->m_current[2], 7);
    EXPECT_DOUBLE_EQ(port->m_pPanel->m_edit[1].GetValue(), 7);
    port->SetZoom(5, FALSE);
    port->OnHScroll(SB_RIGHT, 0, nullptr);
    EXPECT_EQ(view->m_current[2], 75);
    EXPECT_DOUBLE_EQ(port->m_pPanel->m_edit[1].GetValue(), 75);

    // The switches a script sets show in the panel's boxes.
    for (BOOL on : {TRUE, FALSE}) {
        port->SetShowCursor(on);
        EXPECT_EQ(port->m_pPanel->IsDlgButtonChecked(IDC_VIEW2D_SHOWCURSOR),
                  on ? BST_CHECKED : BST_UNCHECKED);
        port->SetUpdatePosition(on);
        EXPECT_EQ(port->m_pPanel->IsDlgButtonChecked(IDC_VIEW2D_LIVE), on ? BST_CHECKED : BST_UNCHECKED);
    }
}

// A document that allows only the square graph shows it square, and the panel's style buttons
// are disabled; a free document leaves them enabled.
TEST(View1D, AGraphStylePresetOfTheDocumentDisablesTheStyleButtons)
{
    for (int preset : {-1, 1}) {
        lw::test::Workbench bench;
        DocPtr doc = MakeDoc(ptByte, {8, 1, 40});
        doc->m_nAllowedLineModes = preset;
        CLumwiseView* view = bench.Open(doc.get());
        ASSERT_NE(view, nullptr);
        auto* port = dynamic_cast<CView1DPort*>(view->m_pPort);
        ASSERT_NE(port, nullptr);
        CView1D* shown = ShownPanel(bench, view, port);
        ASSERT_NE(shown, nullptr);
        CView1D& panel = *shown;
        EXPECT_EQ(view->m_nLineMode, preset == 1 ? 1 : 2) << preset;
        EXPECT_EQ(panel.IsDlgButtonChecked(IDC_VIEW1D_SQUARE), preset == 1 ? BST_CHECKED : BST_UNCHECKED);
        for (int id : {IDC_VIEW1D_SQUARE, IDC_VIEW1D_SAWTOOTH})
            EXPECT_EQ(panel.GetDlgItem(id)->IsWindowEnabled() != FALSE, preset == -1) << preset << " " << id;
    }
}

// Renamed axes show in the panel's rows, and a new axis order in its page and rows.
TEST(View1D, ThePanelShowsNewLabelsAndANewAxisOrder)
{
    lw::test::Workbench bench;
    DocPtr doc = MakeDoc(ptByte, {8, 1, 40, 30});
    CLumwiseView* view = bench.Open(doc.get());
    ASSERT_NE(view, nullptr);
    view->SetViewPort(vpm1DGraph);
    auto* port = dynamic_cast<CView1DPort*>(view->m_pPort);
    ASSERT_NE(port, nullptr);
    CView1D* shown = ShownPanel(bench, view, port);
    ASSERT_NE(shown, nullptr);
    CView1D& panel = *shown;
    doc->m_strLabel[3] = "depth";
    port->OnLabelsChanged();
    CString label;
    panel.GetDlgItemText(CView1D::LabelId(3), label);
    EXPECT_STREQ(label, "depth");
    // y becomes the graphed axis: the page's "Show axis of view" names it.
    const int order[6] = {0, 1, 3, 2, 4, 5};
    port->SetAxisOrder(order);
    ASSERT_EQ(port->GraphAxis(), 3);
    EXPECT_EQ(view->m_viewPage.SendDlgItemMessage(IDC_VIEW_AXIS, CB_GETCURSEL), 1);
    // Chosen back in the page's list, x is graphed and named there.
    CComboBox& axes = view->m_viewPage.m_axisList;
    axes.SetCurSel(0);
    view->m_viewPage.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_VIEW_AXIS, CBN_SELENDOK),
                                 reinterpret_cast<LPARAM>(axes.m_hWnd));
    EXPECT_EQ(port->GraphAxis(), 2);
    EXPECT_EQ(axes.GetCount(), 2);
    EXPECT_EQ(axes.GetCurSel(), 0);
}

} // namespace
