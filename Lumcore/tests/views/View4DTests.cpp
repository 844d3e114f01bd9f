// The tiled ports: tile geometry for a few slice counts and skips, labels, point mapping, new data,
// the transmitted tile, and a picture of each mode saved for people to look at.

#include "ViewTestUtil.h"

#include "View4DPort.h"

#include "PumpUntil.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace
{

using lw::test::DocPtr;
using lw::test::HueSchemes;
using lw::test::MakeDoc;
using lw::test::Picture;
using lw::test::ViewWindow;

struct LayoutCase {
    int tiles, sizeH, sizeV;
    double aspect;
    int clientW, clientH;
    int columns, rows, tileW, tileH, width, height;
};

TEST(View4DLayout, TileGeometryOfAFewCounts)
{
    const LayoutCase cases[] = {
        // 12 square planes: 4 columns (trunc(sqrt(16) + 0.999)), 3 rows, 98 by 98 tiles.
        {12, 256, 256, 1.0, 400, 300, 4, 3, 98, 98, 400, 298},
        // Three channels and the transmitted tile.
        {4, 512, 512, 1.0, 400, 300, 3, 2, 132, 132, 400, 266},
        // Skip 1 of 10 planes: five tiles.
        {5, 256, 256, 1.0, 400, 300, 3, 2, 132, 132, 400, 266},
        // A plane twice as wide as high; a width that is no multiple of 4.
        {6, 256, 128, 1.0, 401, 300, 3, 2, 132, 66, 400, 134},
        // So many tiles that a tile would be narrower than a pixel: one column per 3 pixels.
        {1000, 256, 256, 1.0, 16, 16, 5, 200, 1, 3, 16, 998},
        // A client below 16 pixels counts as 16.
        {1, 64, 64, 1.0, 8, 8, 1, 1, 16, 16, 16, 16},
    };
    for (const LayoutCase& c : cases) {
        const TileLayout t =
            ComputeTileLayout(c.tiles, c.sizeH, c.sizeV, c.aspect, RECT{0, 0, c.clientW, c.clientH});
        EXPECT_EQ(t.columns, c.columns) << c.tiles << " tiles in " << c.clientW;
        EXPECT_EQ(t.rows, c.rows) << c.tiles;
        EXPECT_EQ(t.tileWidth, c.tileW) << c.tiles;
        EXPECT_EQ(t.tileHeight, c.tileH) << c.tiles;
        EXPECT_EQ(t.width, c.width) << c.tiles;
        EXPECT_EQ(t.height, c.height) << c.tiles;
    }
}

TEST(View4DLayout, SkippedPlanesLeaveNoGaps)
{
    CView4DParams layout;
    layout.m_nTileWidth = 30;
    layout.m_nTileHeight = 20;
    layout.m_nColumns = 3;
    layout.m_nSkip = 1;
    // Planes 0, 2, 4 fill the first row, 6 and 8 the second.
    const int planes[] = {0, 2, 4, 6, 8};
    const POINT at[] = {{0, 0}, {32, 0}, {64, 0}, {0, 22}, {32, 22}};
    for (int i = 0; i < 5; ++i) {
        const RECT r = TileRectOf(layout, planes[i]);
        EXPECT_EQ(r.left, at[i].x) << planes[i];
        EXPECT_EQ(r.top, at[i].y) << planes[i];
        EXPECT_EQ(r.right - r.left, 30);
        EXPECT_EQ(r.bottom - r.top, 20);
    }
}

// A z-stack: channel 0 is 20 times the plane plus 10, channel 1 the column, channel 2 the row, each
// times gain.
DocPtr Stack(int w, int h, int planes, int channels = 2, int gain = 1)
{
    DocPtr doc = MakeDoc(ptWord, {16, channels, w, h, planes});
    if (!doc)
        return doc;
    doc->m_strLabel[4] = "z";
    lw::test::ForEachSample(doc.get(), true, [&](BYTE* p, int c, int x, int y, int z, int) {
        const uint16_t v = static_cast<uint16_t>(gain * (c == 0   ? z * 20 + 10
                                                         : c == 1 ? x * 255 / w
                                                                  : y * 255 / h));
        std::memcpy(p, &v, sizeof v);
    });
    return doc;
}

CView4DPort* TiledPort(ViewWindow& window, ViewPortMode mode)
{
    window.view->SetViewPort(mode);
    return dynamic_cast<CView4DPort*>(window.view->m_pPort);
}

std::string SavePicture(const Picture& picture, const char* name)
{
    const char* dump = std::getenv("QZ_UI_DUMP");
    const std::filesystem::path folder = dump && *dump ? dump : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    const std::string path = (folder / name).string();
    EXPECT_TRUE(picture.SavePng(path)) << path;
    std::printf("picture of the view: %s\n", path.c_str());
    return path;
}

TEST(View4DPort, ALayoutInTheViewAndItsLabels)
{
    DocPtr doc = Stack(256, 256, 12);
    ASSERT_TRUE(doc);
    ViewWindow window(doc.get(), 400, 300);
    CView4DPort* port = TiledPort(window, vpm3DTiled);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->m_nMode, vpm3DTiled);
    EXPECT_EQ(port->GetTileAxis(), 4);
    RECT client;
    window.view->GetClientRect(&client);
    const TileLayout want = ComputeTileLayout(12, 256, 256, 1.0, client);
    EXPECT_EQ(port->m_nColumns, want.columns);
    EXPECT_EQ(port->m_nTileWidth, want.tileWidth);
    EXPECT_EQ(port->m_nTileHeight, want.tileHeight);
    // The unit of z counts samples: labels carry the one-based number and the position.
    EXPECT_EQ(CString(port->TileLabel(4)).Left(3), " 5 ");

    // Every other plane: six tiles, plane 4 in the third place, labels still one-based.
    window.view->m_nTilesToSkip = 1;
    port->SetZoom(-1, 0);
    EXPECT_EQ(port->m_nSkip, 1);
    EXPECT_EQ(port->TileCount(), 6);
    int tile = 4;
    RECT r;
    port->GetTileRect(&r, &tile, port);
    const RECT third = TileRectOf(*port, 4);
    EXPECT_EQ(r.left, third.left);
    EXPECT_EQ(r.left, port->m_nColumns > 2 ? 2 * (port->m_nTileWidth + 2) : 0);

    // A plane beyond the axis is clamped into it.
    tile = 40;
    port->GetTileRect(&r, &tile, port);
    EXPECT_EQ(tile, 11);
}

TEST(View4DPort, ALayoutWrapsTheAcquisitionPlane)
{
    DocPtr doc = Stack(32, 32, 8);
    ViewWindow window(doc.get(), 200, 100);
    CView4DPort* port = TiledPort(window, vpm3DTiled);
    ASSERT_NE(port, nullptr);
    doc->m_nPlane = 19;
    port->SetZoom(-1, 0);
    EXPECT_EQ(doc->m_nPlane, 3);
}

// A device's thread reports complete planes while the user switches the view between its ports
// (each switch wraps the live plane on the GUI thread). The thread-sanitizer build shows that the
// two never touch the plane at once.
TEST(View4DPort, PortSwitchesWhileADeviceReportsPlanes)
{
    DocPtr doc = Stack(32, 32, 8, 3);
    ViewWindow window(doc.get(), 200, 100);
    doc->m_nPlane = 19;
    std::atomic<int> reported{0};
    std::atomic<bool> stop{false};
    std::thread device([&] {
        while (!stop.load() && reported.load() < 20000) {
            doc->DataChanged(0, 32);
            ++reported;
        }
    });
    const ViewPortMode modes[] = {vpm3DTiled, vpm2DChannelTiled, vpm2DImage};
    for (int i = 0; i < 40 || reported.load() == 0; ++i) {
        for (ViewPortMode mode : modes)
            window.view->SetViewPort(mode);
        lw::uitest::PumpUntil(lw::uitest::Settled());
    }
    stop = true;
    device.join();
    EXPECT_TRUE(lw::uitest::PumpUntil(lw::uitest::Settled()));
    window.view->SetViewPort(vpm3DTiled);
    std::lock_guard<std::mutex> g(doc->m_positionLock);
    EXPECT_GE(doc->m_nPlane, 0);
    EXPECT_LT(doc->m_nPlane, 8);
}

TEST(View4DPort, PointsMapToTilesAndBack)
{
    DocPtr doc = Stack(64, 32, 10);
    ViewWindow window(doc.get(), 300, 200);
    CView4DPort* port = TiledPort(window, vpm3DTiled);
    ASSERT_NE(port, nullptr);
    const int tw = port->m_nTileWidth, th = port->m_nTileHeight, c = port->m_nColumns;
    ASSERT_GT(c, 1);
    // Right of the last column: the first tile of the next row.
    EXPECT_EQ(port->PointToTileIndex(c * (tw + 2) + 1, 1), c);
    // Below the last row: the last plane.
    EXPECT_EQ(port->PointToTileIndex(1, 10000), 9);
    // A sample maps to a point in its plane's tile and back.
    CIndex index(0);
    index[2] = 40;
    index[3] = 20;
    index[4] = c + 1;
    POINT p{};
    port->IndexToPoint(p, index, 0.5);
    const RECT r = port->WindowTileRect(c + 1);
    EXPECT_GE(p.x, r.left);
    EXPECT_LT(p.x, r.right);
    EXPECT_GE(p.y, r.top);
    EXPECT_LT(p.y, r.bottom);
    CIndex back;
    port->PointToIndex(back, p, 0.0);
    EXPECT_EQ(back[4], c + 1);
    EXPECT_NEAR(back[2], 40, 64.0 / tw + 1);
    EXPECT_NEAR(back[3], 20, 32.0 / th + 1);
    EXPECT_EQ(back[5], -1);
    // An index far beyond the document (a spot line read from outside) lies far off on its side;
    // its product with the tile's width is beyond int's range.
    CIndex far = index;
    far[2] = 2000000000;
    far[3] = -2000000000;
    port->IndexToPoint(p, far, 0.5);
    EXPECT_GT(p.x, r.right);
    EXPECT_LT(p.y, r.top);

    // A click makes the plane current.
    port->OnLButton(1, POINT{r.left + 2, r.top + 2});
    EXPECT_EQ(window.view->m_current[4], c + 1);
}

TEST(View4DPort, NewDataMovesTheLivePositionAndWrapsTheWalk)
{
    DocPtr doc = Stack(32, 32, 8);
    ViewWindow window(doc.get(), 200, 100);
    CView4DPort* port = TiledPort(window, vpm3DTiled);
    ASSERT_NE(port, nullptr);
    window.view->m_nLive = 1;
    Picture picture(200, 100);
    window.Draw(picture);
    // Lines of plane 6 (not yet complete) arrived.
    CIndexRange range;
    range.m_begin = CIndex(0);
    range.m_end = CIndex(0);
    range.m_begin[4] = 6;
    range.m_end[2] = 32;
    range.m_end[3] = 10;
    range.m_end[4] = 6;
    port->OnInvalidate(range);
    EXPECT_EQ(window.view->m_current[4], 6);
    EXPECT_EQ(window.view->m_mainRange.m_end[4], 7);
    // A pending range that wraps past the last plane is walked on from plane 0.
    window.view->m_mainRange.m_begin[4] = 6;
    window.view->m_mainRange.m_end[4] = 10;
    window.Draw(picture);
    EXPECT_EQ(window.view->m_mainRange.m_begin[4], 10);
}

TEST(View4DPort, APaintWithoutDataHolderDrawsTheBackground)
{
    DocPtr doc = Stack(32, 32, 4);
    ViewWindow window(doc.get(), 120, 80);
    CView4DPort* port = TiledPort(window, vpm3DTiled);
    ASSERT_NE(port, nullptr);
    IDataHolder* holder = doc->m_pDataHolder;
    BYTE* data = doc->m_pData;
    doc->m_pDataHolder = nullptr;
    doc->m_pData = nullptr;
    Picture picture(120, 80);
    std::fill(picture.bits, picture.bits + 120 * 80, 0x00FFFFFFu);
    EXPECT_NO_THROW(port->Draw(&picture.dc, FALSE));
    doc->m_pDataHolder = holder;
    doc->m_pData = data;
    EXPECT_EQ(picture.At(5, 5), 0u);
    EXPECT_EQ(picture.At(100, 60), 0u);
}

TEST(View4DPort, PictureOfTheTiledModes)
{
    // Through the channel stretches: channel 0 grows with the plane.
    DocPtr doc = Stack(64, 48, 12);
    ViewWindow window(doc.get(), 400, 300);
    CView4DPort* port = TiledPort(window, vpm3DTiled);
    ASSERT_NE(port, nullptr);
    CLumwiseView* view = window.view;
    for (int c = 0; c < 2; ++c) {
        view->m_docMap.m_aBlackLevel[c] = 0;
        view->m_docMap.m_aSaturation[c] = 255;
        view->m_docMap.m_aGamma[c] = 1;
    }
    view->m_docMap.m_aRgbChannel[0] = 1;
    view->m_docMap.m_aRgbChannel[1] = -1;
    view->m_docMap.m_aRgbChannel[2] = 0;
    view->m_nShowCursor = 1;
    view->m_nShowIndex = 1;
    view->SetCurrent(4, 5, FALSE, -1);
    Picture picture(400, 300);
    view->OnDraw(&picture.dc);
    SavePicture(picture, "tiled-view.png");
    // Red (channel 0) rises from tile to tile; blue (channel 1) rises across each tile.
    auto blue = [&](int x, int y) { return picture.At(x, y) & 0xFF; };
    auto red = [&](int x, int y) { return (picture.At(x, y) >> 16) & 0xFF; };
    const RECT t0 = port->WindowTileRect(0), t3 = port->WindowTileRect(3);
    const int midY = (t0.top + t0.bottom) / 2;
    EXPECT_EQ(red(t0.left + 10, midY), 10u);
    EXPECT_EQ(red(t3.left + 10, (t3.top + t3.bottom) / 2), 70u);
    EXPECT_LT(blue(t0.left + 5, midY), blue(t0.right - 5, midY));
    // The red outline around the current plane's tile.
    const RECT t5 = port->WindowTileRect(5);
    EXPECT_EQ(picture.At(t5.left, (t5.top + t5.bottom) / 2), 0xFF0000u);
    // The gap between tiles stays black (the layout is stretched to the client width by less
    // than a pixel).
    EXPECT_EQ(picture.At(t0.right + 1, midY), 0u);
}

TEST(ViewCTPort, ChannelTilesAndTheTransmittedTile)
{
    DocPtr doc = Stack(512, 512, 1, 3, 256);
    DocPtr td = MakeDoc(ptWord, {16, 1, 512, 512, 1});
    ASSERT_TRUE(doc && td);
    lw::test::ForEachSample(td.get(), true, [&](BYTE* p, int, int x, int y, int, int) {
        const uint16_t v = static_cast<uint16_t>((((x / 64 + y / 64) % 2) * 200 + 30) * 256);
        std::memcpy(p, &v, sizeof v);
    });
    doc->put_ColorSchemes(HueSchemes({0, 80, 160}));
    td->put_ColorSchemes(HueSchemes({40}));
    ViewWindow window(doc.get(), 400, 300);
    CLumwiseView* view = window.view;
    doc->AddRelatedTDDoc(td.get());
    ASSERT_EQ(doc->m_pTransmittedDoc, td.get());
    auto* port = dynamic_cast<CViewCTPort*>(TiledPort(window, vpm2DChannelTiled));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->GetTileAxis(), 1);
    EXPECT_EQ(port->TileCount(), 4);
    RECT client;
    view->GetClientRect(&client);
    const TileLayout want = ComputeTileLayout(4, 512, 512, 1.0, client);
    EXPECT_EQ(port->m_nColumns, want.columns);
    EXPECT_EQ(port->m_nTileWidth, want.tileWidth);
    // On screen channel labels count from 0 after the index; the default channel unit shows no
    // unit text. The print gives no index, and its fallback counts from 1.
    CLumwiseDoc* d = doc.get();
    const double scale = d->m_dScale[1], origin = d->m_dOrigin[1];
    d->m_dScale[1] = 3;
    d->m_dOrigin[1] = 10;
    EXPECT_EQ(CString(port->TileLabel(0)), "0 10 ");
    EXPECT_EQ(CString(port->TileLabel(2)), "2 12 ");
    EXPECT_EQ(CString(port->PrintTileLabel(2)), "12 ");
    d->m_dScale[1] = 0;
    EXPECT_EQ(CString(port->TileLabel(1)), CString(d->m_strLabel[1]) + " 1");
    EXPECT_EQ(CString(port->PrintTileLabel(1)), CString(d->m_strLabel[1]) + " 2");
    d->m_dScale[1] = scale;
    d->m_dOrigin[1] = origin;

    view->m_nShowIndex = 1;
    view->m_nShowCursor = 1;
    Picture picture(400, 300);
    view->OnDraw(&picture.dc);
    SavePicture(picture, "channel-tiled-view.png");
    // Each channel tile shows its own colour; the transmitted tile the related document.
    int tile = 3;
    RECT tr;
    port->GetChannelTileRect(&tr, &tile, port, 1);
    EXPECT_EQ(tile, 3);
    const int top = port->m_placement.top;
    // The checkerboard of 64-sample squares, a square per 15.6 pixels of the tile, over its height.
    const int y0 = tr.top + top + 20, y1 = tr.bottom + top - 8;
    EXPECT_NE(picture.At(tr.left + 8, y0), picture.At(tr.left + 24, y0));
    EXPECT_NE(picture.At(tr.left + 8, y1), 0u);
    EXPECT_NE(picture.At(tr.left + 24, y1), 0u);
    const RECT r0 = port->WindowTileRect(0), r1 = port->WindowTileRect(1);
    EXPECT_NE(picture.At(r0.left + 60, r0.top + 60), 0u);
    EXPECT_NE(picture.At(r0.left + 60, r0.top + 60), picture.At(r1.left + 60, r1.top + 60));
    // A click on the transmitted tile makes the last channel current.
    port->OnLButton(1, POINT{LONG(tr.left + 5), LONG(tr.top + top + 5)});
    EXPECT_EQ(view->m_current[1], 2);
    doc->RemoveRelatedTDDoc(td.get());
}

// The partner linked before the view is made: the view starts with the related schemes set up, so
// the transmitted tile shows the related document.
TEST(ViewCTPort, APartnerLinkedBeforeTheViewShowsInTheTransmittedTile)
{
    DocPtr doc = Stack(128, 128, 1, 2, 256);
    DocPtr td = MakeDoc(ptWord, {16, 1, 128, 128, 1});
    ASSERT_TRUE(doc && td);
    lw::test::ForEachSample(td.get(), true, [&](BYTE* p, int, int, int, int, int) {
        const uint16_t v = 200 * 256;
        std::memcpy(p, &v, sizeof v);
    });
    doc->put_ColorSchemes(HueSchemes({0, 80}));
    td->put_ColorSchemes(HueSchemes({40}));
    doc->AddRelatedTDDoc(td.get());
    ASSERT_EQ(doc->m_pTransmittedDoc, td.get());
    ViewWindow window(doc.get(), 400, 300);
    auto* port = dynamic_cast<CViewCTPort*>(TiledPort(window, vpm2DChannelTiled));
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(port->TileCount(), 3);
    Picture picture(400, 300);
    window.view->OnDraw(&picture.dc);
    int tile = 2;
    RECT tr;
    port->GetChannelTileRect(&tr, &tile, port, 1);
    const int top = port->m_placement.top;
    EXPECT_NE(picture.At((tr.left + tr.right) / 2, (tr.top + tr.bottom) / 2 + top), 0u);
    doc->RemoveRelatedTDDoc(td.get());
}

} // namespace

#include "../../res/resource.h"
#include "RecorderTestUtil.h"

namespace
{

CView4D* PanelOf(ViewWindow& window)
{
    return dynamic_cast<CView4D*>(window.view->m_pPort->CreatePanel(window.main));
}

bool Enabled(CWnd* panel, int id)
{
    return ::IsWindowEnabled(panel->GetDlgItem(id)->m_hWnd) != FALSE;
}

CString Text(CWnd* panel, int id)
{
    CString text;
    panel->GetDlgItemText(id, text);
    return text;
}

TEST(View4DPanel, ControlsFollowTheModeAndTheAxes)
{
    DocPtr doc = Stack(32, 32, 6, 3);
    ViewWindow window(doc.get(), 200, 150);
    ASSERT_NE(TiledPort(window, vpm3DTiled), nullptr);
    CView4D* panel = PanelOf(window);
    ASSERT_NE(panel, nullptr);
    // The 3-D tiled mode: the channel row disabled without label, the skip list offered; a
    // document of 5 axes has no fifth axis to move.
    EXPECT_FALSE(Enabled(panel, IDC_VIEW4D_EDIT_C));
    EXPECT_EQ(Text(panel, IDC_VIEW4D_LABEL_C), "");
    EXPECT_TRUE(Enabled(panel, IDC_VIEW2D_EDIT_Z));
    EXPECT_FALSE(Enabled(panel, IDC_VIEW2D_EDIT_T));
    EXPECT_EQ(Text(panel, IDC_VIEW2D_LABEL_T), "");
    EXPECT_TRUE(Enabled(panel, IDC_VIEW4D_SKIP));
    EXPECT_EQ(panel->m_skip.GetCount(), 14);
    CString entry;
    panel->m_skip.GetLBText(3, entry);
    EXPECT_EQ(entry, "  3");

    // Choosing 3 shows every fourth plane and is recorded once.
    lw::test::Recorder recorder;
    panel->m_skip.SetCurSel(3);
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_VIEW4D_SKIP, CBN_SELENDOK),
                       reinterpret_cast<LPARAM>(panel->m_skip.m_hWnd));
    auto* port = dynamic_cast<CView4DPort*>(window.view->m_pPort);
    EXPECT_EQ(port->m_nSkip, 3);
    EXPECT_EQ(window.view->m_nTile[0], 3);
    EXPECT_EQ(window.view->m_nTilesToSkip, 3);
    EXPECT_EQ(port->TileCount(), 2);
    const std::vector<std::string> lines = recorder.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "DataDocuments.ActiveView.TilesToSkip = 3 \r");

    // Enter and Escape leave the panel open.
    panel->SendMessage(WM_COMMAND, IDOK);
    panel->SendMessage(WM_COMMAND, IDCANCEL);
    EXPECT_TRUE(::IsWindow(panel->m_hWnd));

    // The channel-tiled mode: the channel row with its label, the skip list at 0 and disabled.
    ASSERT_NE(TiledPort(window, vpm2DChannelTiled), nullptr);
    panel = PanelOf(window);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(Enabled(panel, IDC_VIEW4D_EDIT_C));
    EXPECT_EQ(Text(panel, IDC_VIEW4D_LABEL_C), doc->m_strLabel[1]);
    EXPECT_FALSE(Enabled(panel, IDC_VIEW4D_SKIP));
    EXPECT_EQ(panel->m_skip.GetCurSel(), 0);
}

} // namespace

#include "mfc/CPrintInfo.h"

namespace
{

// Channel 0 in red at its own values, without labels.
void ShowChannelZeroInRed(CLumwiseView* view)
{
    view->m_docMap.m_aBlackLevel[0] = 0;
    view->m_docMap.m_aSaturation[0] = 255;
    view->m_docMap.m_aRgbChannel[0] = -1;
    view->m_docMap.m_aRgbChannel[1] = -1;
    view->m_docMap.m_aRgbChannel[2] = 0;
    view->m_nShowIndex = 0;
}

TEST(View4DPort, APrintShowsEveryShownPlaneInItsCell)
{
    DocPtr doc = Stack(64, 64, 6);
    ViewWindow window(doc.get(), 300, 200);
    CView4DPort* port = TiledPort(window, vpm3DTiled);
    ASSERT_NE(port, nullptr);
    CLumwiseView* view = window.view;
    ShowChannelZeroInRed(view);
    Picture page(600, 800);
    CPrintInfo info;
    info.m_rectDraw.SetRect(20, 30, 580, 770);
    port->Print(&page.dc, &info);
    EXPECT_EQ(view->m_printRect[0], 20);
    EXPECT_EQ(view->m_printRect[1], 30);
    // Cells 10 pixels apart from the page's corner: plane 0 shows 10, the next 30 (red).
    EXPECT_EQ((page.At(30, 40) >> 16) & 0xFF, 10u);
    // The picture takes the page's width less a twentieth (the layout is wider than the page).
    const int cell = (560 - 560 / 20 - 10 * port->m_nColumns + 10) / port->m_nColumns;
    EXPECT_EQ((page.At(20 + cell + 10 + 10, 40) >> 16) & 0xFF, 30u);
}

} // namespace

namespace
{

// A related tiled port prints blended with the main one in each cell, or alone with AlphaState 2.
TEST(View4DPort, APrintBlendsTheRelatedTiles)
{
    DocPtr doc = Stack(64, 64, 6);
    DocPtr td = MakeDoc(ptWord, {16, 2, 64, 64, 6});
    ASSERT_TRUE(doc && td);
    td->m_strLabel[4] = "z";
    lw::test::ForEachSample(td.get(), true, [&](BYTE* p, int, int, int, int, int) {
        const uint16_t v = 100;
        std::memcpy(p, &v, sizeof v);
    });
    ViewWindow window(doc.get(), 300, 200);
    CView4DPort* port = TiledPort(window, vpm3DTiled);
    ASSERT_NE(port, nullptr);
    doc->AddRelatedTDDoc(td.get());
    ASSERT_NE(port->GetRelatedTiledPort(), nullptr);
    CLumwiseView* view = window.view;
    ShowChannelZeroInRed(view);
    // Plane 0 shows 10 in red, the related document 100.
    for (const auto& [state, red] : {std::pair{3, 55u}, std::pair{2, 100u}}) {
        view->m_nAlphaState = state;
        Picture page(600, 800);
        CPrintInfo info;
        info.m_rectDraw.SetRect(20, 30, 580, 770);
        port->Print(&page.dc, &info);
        EXPECT_EQ((page.At(30, 40) >> 16) & 0xFF, red) << state;
        EXPECT_EQ(page.At(30, 40) & 0xFFFF, 0u) << state;
    }
    doc->RemoveRelatedTDDoc(td.get());
}

} // namespace
