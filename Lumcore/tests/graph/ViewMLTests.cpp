// The multi-line port: the tile layouts the channel and axis-3 options make, the tile labels, the
// mapping of points to tiles, the repaint limit while data arrive (on a clock of the test), and a
// picture of a three-curve result.

#include "IcsTestUtil.h"
#include "ViewTestUtil.h"

#include "View1DPanel.h"
#include "ViewMLPort.h"

#include "UiTestUtil.h"
#include "win32/appprofile.h"

#include "com/comptr.h"
#include "mfc/CPaintDC.h"
#include "mfc/CPrintInfo.h"
#include "mfc/winuser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace
{

using lw::test::DocPtr;
using lw::test::HueSchemes;
using lw::test::MakeDoc;
using lw::test::Picture;
using lw::test::ViewWindow;

CViewMLPort* MLPort(const ViewWindow& w)
{
    return dynamic_cast<CViewMLPort*>(w.view->m_pPort);
}

// A 16-bit document (value, channels, x, positions), sample (c, x, p) = value(c, x, p).
template <class F> DocPtr CurvesDoc(int channels, int width, int positions, F&& value)
{
    DocPtr doc = MakeDoc(ptWord, {16, channels, width, positions});
    lw::CDocBlock block(doc->m_pDataHolder, nullptr, nullptr, true);
    for (int p = 0; p < positions; ++p)
        for (int c = 0; c < channels; ++c)
            for (int x = 0; x < width; ++x)
                *reinterpret_cast<uint16_t*>(block.Data() + block.Step(1) * c + block.Step(2) * x +
                                             block.Step(3) * p) = static_cast<uint16_t>(value(c, x, p));
    // Without colour schemes no curve is drawn.
    doc->put_ColorSchemes(HueSchemes({0, 80, 160, 200}));
    return doc;
}

void MultiLines(ViewWindow& window, int channelOption, int axis3Option)
{
    window.view->m_nDimViewOption[1] = channelOption;
    window.view->m_nDimViewOption[3] = axis3Option;
    window.view->SetViewPort(vpmMultiLines);
    if (CViewMLPort* port = MLPort(window))
        port->Layout(port->m_graph, nullptr);
}

TEST(ViewML, TheMultiLineModeMakesAPortOfThePixelType)
{
    for (int type : {ptByte, ptChar, ptWord, ptShort, ptDoubleword, ptLong, ptFloat, ptDouble}) {
        SCOPED_TRACE(type);
        DocPtr doc = MakeDoc(type, {lw::PixelTypeBytes(type) * 8, 1, 30, 2});
        ViewWindow window(doc.get(), 300, 200);
        window.view->SetViewPort(vpmMultiLines);
        CViewMLPort* port = MLPort(window);
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->m_nMode, vpmMultiLines);
        EXPECT_NE(port->m_hTimerWnd, nullptr);
        Picture picture(300, 200);
        window.Draw(picture);
    }
    EXPECT_EQ(CreateViewMLPort(nullptr, 77, -1), nullptr);
}

TEST(ViewML, TheOptionsOfTheChannelsAndOfAxisThreeLayTheTilesOut)
{
    struct Case {
        int channels, positions, channelOption, axis3Option;
        std::vector<LONG> hidden; // channels made invisible
        int tiles, columns, rows;
        const char* lastLabel;
    } cases[] = {
        {4, 1, 2, 0, {3}, 3, 2, 2, "ch: 3"},    // three of four channels tiled in a 2 x 2 grid
        {2, 5, 2, 2, {}, 2, 2, 1, "ch: 2"},     // channels and positions tiled: the channels only
        {1, 10, 0, 2, {}, 10, 4, 3, " sp: 10"}, // ten positions: 4 columns, 3 rows
        {2, 1, 2, 0, {0, 1}, 1, 1, 1, nullptr}, // no visible channel: one tile
        {2, 3, 1, 1, {}, 1, 1, 1, ""},          // everything merged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tiles);
        DocPtr doc = CurvesDoc(c.channels, 32, c.positions, [](int, int x, int) { return x; });
        ViewWindow window(doc.get(), 600, 400);
        IColorSchemeCollection* own = nullptr;
        ASSERT_TRUE(SUCCEEDED(window.view->get_ColorSchemes(-1, &own)) && own);
        for (LONG h : c.hidden)
            own->put_Visible(window.view->m_nColorSchemeViewIndex, h, 0);
        own->Release();
        MultiLines(window, c.channelOption, c.axis3Option);
        CViewMLPort* port = MLPort(window);
        ASSERT_NE(port, nullptr);
        ASSERT_EQ(static_cast<int>(port->m_tiles.size()), c.tiles);
        EXPECT_EQ(port->m_nColumns, c.columns);
        EXPECT_EQ(port->m_tiles.back().row + 1, c.rows);
        if (c.lastLabel) {
            EXPECT_STREQ(port->m_tiles.back().label, c.lastLabel);
        }
        // Tiles are inside the graph rectangle, row by row, 2 pixels apart.
        for (const auto& t : port->m_tiles) {
            EXPECT_GE(t.rect.left, port->m_graph.left);
            EXPECT_LE(t.rect.right, port->m_graph.right);
        }
    }
}

TEST(ViewML, PointsMapToTheTileTheyLieIn)
{
    DocPtr doc = CurvesDoc(1, 20, 4, [](int, int x, int p) { return x * p; });
    ViewWindow window(doc.get(), 400, 300);
    MultiLines(window, 0, 2);
    CViewMLPort* port = MLPort(window);
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(port->m_tiles.size(), 4u);
    const auto& t = port->m_tiles[3];
    CIndex index;
    index.Clear(-1);
    const int dx = t.rect.Width() / 2;
    port->PointToIndex(index, CPoint(t.rect.left + dx, t.rect.top + 5), 0.0);
    EXPECT_EQ(index[3], 3);
    EXPECT_EQ(index[2], 20 * dx / t.rect.Width());
    // A point in no tile leaves the index as it was.
    CIndex untouched;
    untouched.Clear(7);
    port->PointToIndex(untouched, CPoint(1, 1), 0.0);
    EXPECT_EQ(untouched[2], 7);
    // A click in tile 2 makes its position current.
    const auto& t2 = port->m_tiles[2];
    port->OnLButton(MK_LBUTTON, CPoint(t2.rect.left + 3, t2.rect.top + 3));
    EXPECT_EQ(window.view->m_current[3], 2);
    port->OnLButton(0, CPoint(0, 0));
    // The point of an index lies in the tile of its axis-3 position.
    CIndex at;
    at.Clear(0);
    at[3] = 1;
    at[2] = 0;
    POINT p{};
    port->IndexToPoint(p, at, 0.0);
    EXPECT_GE(p.x, port->m_tiles[1].rect.left);
    EXPECT_LT(p.x, port->m_tiles[1].rect.right);
}

TEST(ViewML, NewDataRepaintAtOnceThenAtMostOnceASecond)
{
    DocPtr doc = CurvesDoc(1, 20, 2, [](int, int x, int) { return x; });
    ViewWindow window(doc.get(), 300, 200);
    MultiLines(window, 0, 1);
    CViewMLPort* port = MLPort(window);
    ASSERT_NE(port, nullptr);
    ULONGLONG now = 50000;
    port->m_clock = [&] { return now; };
    port->m_nextRepaint = 0;
    port->m_nFlushes = 0;
    CIndexRange range;
    port->OnInvalidate(range);
    EXPECT_EQ(port->m_nFlushes, 1); // the first change paints at once
    now += 200;
    port->OnInvalidate(range);
    EXPECT_EQ(port->m_nFlushes, 1); // the second waits for the timer
    ::SendMessageA(port->m_hTimerWnd, WM_TIMER, 4300, 0);
    EXPECT_EQ(port->m_nFlushes, 2);
    ::SendMessageA(port->m_hTimerWnd, WM_TIMER, 4300, 0);
    EXPECT_EQ(port->m_nFlushes, 2); // nothing new: no repaint
    now += 1001;
    port->OnInvalidate(range);
    EXPECT_EQ(port->m_nFlushes, 3); // a second later a change paints at once again
}

// Under tiles in several columns each column has its position axis, and the axis title is
// written once, centred under them all.
// The tile of the first column that carries the position axis: the lowest one.
const CViewMLPort::CGraphTile* AxisTile(const CViewMLPort* port)
{
    const CViewMLPort::CGraphTile* found = nullptr;
    for (const CViewMLPort::CGraphTile& t : port->m_tiles)
        if (t.column == 0)
            found = &t;
    return found;
}

// Every tile's value axis gives the data's values, from ICS files of other programs and of the
// workbench alike.
TEST(ViewML, TheValueAxesShowTheValuesOfTheData)
{
    lw::test::TempDir dir;
    std::vector<uint16_t> data(64 * 3);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint16_t>(100 + i * (4139 - 100) / (data.size() - 1));
    const std::vector<std::string> files = lw::test::IcsFlavours(dir, data, {64, 3});
    ASSERT_EQ(files.size(), 3u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        DocPtr doc = lw::test::Read(file + ".ics");
        ASSERT_TRUE(doc);
        doc->put_ColorSchemes(HueSchemes({0}));
        constexpr int w = 480, h = 320;
        ViewWindow window(doc.get(), w, h);
        MultiLines(window, 0, 2);
        CViewMLPort* port = MLPort(window);
        ASSERT_NE(port, nullptr);
        ASSERT_EQ(port->m_tiles.size(), 3u);
        Picture picture(w, h);
        window.Draw(picture);
        EXPECT_NEAR(port->m_dTop, 4139.0, 0.5);
        CAxis axis(1);
        axis.m_dMin = port->m_dTop;
        axis.m_dMax = port->m_dBottom;
        for (const CViewMLPort::CGraphTile& t : port->m_tiles) {
            if (t.column != 0)
                continue;
            const CRect strip(0, t.rect.top, t.rect.left, t.rect.bottom);
            // The tile's frame stands in the strip's last column.
            const CRect compared(0, t.rect.top, t.rect.left - 1, t.rect.bottom);
            EXPECT_EQ(lw::test::DifferenceFromAxis(picture, axis, strip, compared), 0) << t.row;
        }
    }
}

// A time axis in seconds labels its ticks in seconds, as its title "t (s)" says, not as m:ss.
TEST(ViewML, ATimeAxisCountsTheSecondsItsTitleNames)
{
    constexpr int w = 480, h = 320, n = 64;
    DocPtr doc = CurvesDoc(1, n, 3, [](int, int x, int) { return 30 * x; });
    doc->m_strLabel[2] = "t";
    doc->m_strUnit[2] = "s";
    doc->m_dScale[2] = 400;
    ViewWindow window(doc.get(), w, h);
    window.view->m_nUseUnits = 1;
    MultiLines(window, 0, 2);
    CViewMLPort* port = MLPort(window);
    ASSERT_NE(port, nullptr);
    const CViewMLPort::CGraphTile* tile = AxisTile(port);
    ASSERT_NE(tile, nullptr);
    Picture picture(w, h);
    window.Draw(picture);
    // The labels as a plain axis of seconds draws them, from the first shown sample.
    const CLumwiseView* v = window.view;
    const int begin = v->m_graphFirst[2], shown = std::max(1, v->m_graphLast[2] - begin);
    CAxis axis(0);
    const double step = 400.0 / n;
    axis.m_dMin = v->m_nLineMode == 1 ? begin * step : (begin - 0.5) * step;
    axis.m_dMax = axis.m_dMin + (v->m_nLineMode == 1 ? shown : shown - 0.5) * step;
    const CRect& r = tile->rect;
    const CRect strip(r.left, r.bottom, r.right, r.left + r.bottom);
    CClientDC dc(window.view);
    const int title = dc.GetTextExtent("t (s)").cy;
    // Below the tile's frame and above the title.
    const CRect labels(r.left, r.bottom + 1, r.right, r.bottom + title + 12);
    EXPECT_EQ(lw::test::DifferenceFromAxis(picture, axis, strip, labels), 0);
}

TEST(ViewML, TheTitleOfThePositionAxesIsWrittenOnce)
{
    constexpr int w = 480, h = 320;
    DocPtr doc = CurvesDoc(1, 64, 3, [](int, int x, int) { return 30 * x; });
    doc->m_strUnit[2] = "um";
    doc->m_dScale[2] = 64;
    ViewWindow window(doc.get(), w, h);
    window.view->m_nUseUnits = 1;
    MultiLines(window, 0, 2);
    CViewMLPort* port = MLPort(window);
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(port->m_tiles.size(), 3u);
    ASSERT_EQ(port->m_nColumns, 2);
    Picture picture(w, h);
    window.Draw(picture);
    CClientDC dc(window.view);
    const CSize text = dc.GetTextExtent("x (um)");
    const CRect last = port->m_tiles[2].rect;
    int left = w, right = -1;
    for (int y = last.bottom + text.cy + 12; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (picture.At(x, y) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, left) << "no axis title";
    EXPECT_LE(right - left, text.cx + 2) << left << ".." << right;
    const int centre = (port->m_tiles[0].rect.left + port->m_tiles[1].rect.right) / 2;
    EXPECT_NEAR((left + right) / 2, centre, text.cx / 2 + 2);
}

TEST(ViewML, PictureOfAThreeCurveResult)
{
    constexpr int w = 480, h = 320, n = 64;
    // Three spots' means along the graph axis, each in its spot's colour.
    DocPtr doc = CurvesDoc(1, n, 3, [](int, int x, int p) {
        return p == 0 ? 2000 + 1500 * std::sin(x / 7.0) : p == 1 ? 60 * x : 3500 - 40 * x;
    });
    doc->m_aColumnData.SetSize(3);
    doc->m_aColumnData[0] = static_cast<int32_t>(RGB(255, 0, 0));
    doc->m_aColumnData[1] = static_cast<int32_t>(RGB(0, 255, 0));
    doc->m_aColumnData[2] = static_cast<int32_t>(RGB(0, 128, 255));
    doc->m_dLimitMin = 0;
    doc->m_dLimitMax = 4095;
    ViewWindow window(doc.get(), w, h);
    MultiLines(window, 0, 1);
    CViewMLPort* port = MLPort(window);
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(port->m_tiles.size(), 1u);
    Picture picture(w, h);
    window.Draw(picture);
    const char* dump = std::getenv("QZ_UI_DUMP");
    const std::filesystem::path folder = dump && *dump ? dump : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "multi-line-three-curves.png").string();
    ASSERT_TRUE(picture.SavePng(path)) << path;
    std::printf("picture of the multi-line graph: %s\n", path.c_str());
    const CRect t = port->m_tiles[0].rect;
    int counts[3] = {};
    const uint32_t colours[3] = {0xFF0000, 0x00FF00, 0x0080FF};
    for (int x = t.left; x < t.right; ++x)
        for (int y = t.top; y < t.bottom; ++y)
            for (int k = 0; k < 3; ++k)
                counts[k] += picture.At(x, y) == colours[k];
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(counts[k], t.Width() / 2) << k;
    // The tiled layout of the same result: three tiles, each its spot's curve.
    MultiLines(window, 0, 2);
    ASSERT_EQ(port = MLPort(window), port);
    ASSERT_EQ(MLPort(window)->m_tiles.size(), 3u);
    Picture tiled(w, h);
    window.Draw(tiled);
    ASSERT_TRUE(tiled.SavePng((folder / "multi-line-three-tiles.png").string()));
    const CRect t1 = MLPort(window)->m_tiles[1].rect;
    int green = 0, red = 0;
    for (int x = t1.left; x < t1.right; ++x)
        for (int y = t1.top; y < t1.bottom; ++y) {
            green += tiled.At(x, y) == 0x00FF00;
            red += tiled.At(x, y) == 0xFF0000;
        }
    EXPECT_GT(green, t1.Width() / 2);
    EXPECT_EQ(red, 0);
    // Printed on a white page twice the view's size: the three tiles with their curves, and the
    // screen's layout back afterwards.
    const std::vector<CRect> before = [&] {
        std::vector<CRect> r;
        for (const auto& t : MLPort(window)->m_tiles)
            r.push_back(t.rect);
        return r;
    }();
    Picture page(2 * w, 2 * h + 200);
    page.dc.FillSolidRect(0, 0, 2 * w, 2 * h + 200, RGB(255, 255, 255));
    CPrintInfo info;
    info.m_rectDraw.SetRect(0, 0, 2 * w, 2 * h + 200);
    MLPort(window)->Print(&page.dc, &info);
    ASSERT_TRUE(page.SavePng((folder / "multi-line-printed.png").string()));
    int printedGreen = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            printedGreen += page.At(x, y) == 0x00FF00;
    EXPECT_GT(printedGreen, w / 2);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(MLPort(window)->m_tiles[i].rect, before[i]);
}

// --- The panels ---

int ProfileOption(int axis)
{
    CString key;
    key.Format("DimViewOption%d", axis);
    return static_cast<int>(lw::TheAppProfile().GetProfileInt("View", key, -1));
}

TEST(View1DPanel, OneTileAtMostAndTheRowsOfTheDocumentsAxes)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 30, 4, 3, 2});
    ViewWindow window(doc.get(), 400, 300);
    window.view->SetViewPort(vpm1DGraph);
    auto* panel = dynamic_cast<CView1D*>(window.view->m_pPort->CreatePanel(window.main));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetDlgCtrlID(), 400);
    // "tile" on axis 4 while axis 3 tiles: axis 3 turns "merge", both keys written.
    window.view->m_nDimViewOption[3] = 2;
    panel->OnDimViewOption(4, 2);
    EXPECT_EQ(window.view->m_nDimViewOption[4], 2);
    EXPECT_EQ(window.view->m_nDimViewOption[3], 1);
    EXPECT_EQ(ProfileOption(4), 2);
    EXPECT_EQ(ProfileOption(3), 1);
    // The fifth row's box changes axis 5.
    panel->SendDlgItemMessage(1530, CB_SETCURSEL, 1);
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(1530, CBN_SELENDOK), 0);
    EXPECT_EQ(window.view->m_nDimViewOption[5], 1);
    // The graph style's radio buttons.
    panel->CheckRadioButton(1554, 1555, 1555);
    panel->SendMessage(WM_COMMAND, 1555, 0);
    EXPECT_EQ(window.view->m_nLineMode, 2);
    panel->CheckRadioButton(1554, 1555, 1554);
    panel->SendMessage(WM_COMMAND, 1554, 0);
    EXPECT_EQ(window.view->m_nLineMode, 1);
    for (int axis = 2; axis <= 5; ++axis)
        EXPECT_TRUE(panel->GetDlgItem(CViewPanel::EditId(axis))->IsWindowEnabled()) << axis;
    for (int axis = 3; axis <= 5; ++axis)
        lw::TheAppProfile().WriteProfileInt("View", CString("DimViewOption") + char('0' + axis), 1);
}

TEST(View1DPanel, ADocumentOfThreeAxesHasNoFurtherRows)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 30});
    ViewWindow window(doc.get(), 400, 300);
    auto* panel = dynamic_cast<CView1D*>(window.view->m_pPort->CreatePanel(window.main));
    ASSERT_NE(panel, nullptr);
    for (int axis : {3, 4, 5}) {
        EXPECT_FALSE(panel->GetDlgItem(CViewPanel::EditId(axis))->IsWindowEnabled()) << axis;
        CString label;
        panel->GetDlgItemText(CViewPanel::LabelId(axis), label);
        EXPECT_TRUE(label.IsEmpty());
    }
    EXPECT_FALSE(panel->GetDlgItem(1164)->GetStyle() & WS_VISIBLE);
}

TEST(ViewMLPanel, TheTiledAxesDisableTheirPositionsAndTileIndicesMoveTheTiles)
{
    DocPtr doc = CurvesDoc(2, 32, 4, [](int c, int x, int p) { return 100 * c + x * p; });
    ViewWindow window(doc.get(), 500, 360);
    MultiLines(window, 0, 0);
    CViewMLPort* port = MLPort(window);
    ASSERT_NE(port, nullptr);
    auto* panel = dynamic_cast<CViewML*>(port->CreatePanel(window.main));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->GetDlgItem(1525)->GetStyle() & WS_VISIBLE);
    EXPECT_TRUE(panel->GetDlgItem(1527)->GetStyle() & WS_VISIBLE);
    EXPECT_TRUE(panel->GetDlgItem(1034)->IsWindowEnabled());
    EXPECT_TRUE(panel->GetDlgItem(1032)->IsWindowEnabled());
    // Channels tiled: the channel edit is disabled; axis 3 merged: its edit too.
    panel->OnDimViewOption(1, 2);
    panel->OnDimViewOption(3, 1);
    EXPECT_FALSE(panel->GetDlgItem(1034)->IsWindowEnabled());
    EXPECT_FALSE(panel->GetDlgItem(1032)->IsWindowEnabled());
    EXPECT_EQ(port->m_tiles.size(), 2u);
    const std::string path = lw::uitest::PicturePath("multi_line_panel");
    lw::uitest::PumpUntil(lw::uitest::Settled());
    EXPECT_TRUE(lw::uitest::SaveWindowPicture(panel->m_hWnd, path)) << path;
    // "Show tile indices": the tiles' tops move down by a text line at the next layout.
    panel->CheckDlgButton(1166, BST_UNCHECKED);
    panel->SendMessage(WM_COMMAND, 1166, 0);
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("View", "ShowIndex", -1), 0u);
    port->Layout(port->m_graph, nullptr);
    const int top = port->m_tiles[0].rect.top;
    EXPECT_EQ(port->m_tiles[0].labelHeight, 0);
    panel->CheckDlgButton(1166, BST_CHECKED);
    panel->SendMessage(WM_COMMAND, 1166, 0);
    EXPECT_TRUE(port->m_bLayoutDirty);
    port->Layout(port->m_graph, nullptr);
    EXPECT_GT(port->m_tiles[0].rect.top, top);
    EXPECT_EQ(port->m_tiles[0].rect.top - top, port->m_tiles[0].labelHeight);
    for (int axis : {1, 3})
        lw::TheAppProfile().WriteProfileInt("View", CString("DimViewOption") + char('0' + axis),
                                            axis == 1 ? 2 : 1);
}

} // namespace
