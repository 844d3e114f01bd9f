// The 3-D orthogonal port: the three sections of a known z-stack at several zooms, the point
// mapping between the sections, new data, the cross and splitter drags, the panel, and a picture
// for people to look at.

#include "ViewTestUtil.h"

#include "View3DPort.h"

#include "../../res/resource.h"
#include "gdi/qt_bridge.h"
#include "mfc/CPrintInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

using lw::test::DocPtr;
using lw::test::MakeDoc;
using lw::test::Picture;
using lw::test::ViewWindow;

constexpr int kX = 64, kY = 48, kZ = 32;

// Three channels that tell the sample: x, y and z scaled into bytes.
int Value(int c, int x, int y, int z)
{
    return c == 0 ? x * 4 : c == 1 ? y * 5 : z * 8;
}

DocPtr StackDoc(int nx = kX, int ny = kY, int nz = kZ)
{
    DocPtr doc = MakeDoc(ptByte, {8, 3, nx, ny, nz});
    if (!doc)
        return doc;
    doc->m_strLabel[4] = "z";
    lw::test::ForEachSample(doc.get(), true,
                            [&](BYTE* p, int c, int x, int y, int z, int) { *p = BYTE(Value(c, x, y, z)); });
    return doc;
}

CView3DPort* Port(const ViewWindow& w)
{
    return dynamic_cast<CView3DPort*>(w.view->m_pPort);
}

CRect Pane(CView3DPort* port, int i)
{
    return CRect(port->m_pane[i]);
}

// The colour the view shows for a sample: byte k of a pixel from the channel of map entry k.
uint32_t Expected(CLumwiseView* view, int x, int y, int z)
{
    uint32_t colour = 0;
    for (int k = 0; k < 3; ++k) {
        const int c = view->m_docMap.m_aRgbChannel[k];
        if (c >= 0)
            colour |= uint32_t(Value(c, x, y, z)) << (8 * k);
    }
    return colour;
}

struct ZoomCase {
    int clientW, clientH;
    double zoom;
};

class View3DZoom : public ::testing::TestWithParam<ZoomCase>
{
};

// At each zoom every pixel of each pane shows the sample of its section, the sampled ones every
// (step + 1)-th sample.
TEST_P(View3DZoom, SectionsShowThePlanesThroughTheCurrentPosition)
{
    const ZoomCase zc = GetParam();
    DocPtr doc = StackDoc();
    ASSERT_TRUE(doc);
    ViewWindow window(doc.get(), zc.clientW, zc.clientH);
    CView3DPort* port = Port(window);
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(window.view->m_nPort, vpm3DOrthogonal);
    CLumwiseView* view = window.view;
    view->m_nShowCursor = 0;
    const int cx = 10, cy = 20, cz = 5;
    port->SetPosition(2, cx, TRUE, -1);
    port->SetPosition(3, cy, TRUE, -1);
    port->SetPosition(4, cz, TRUE, -1);
    EXPECT_DOUBLE_EQ(port->m_dZoom, zc.zoom);
    const CRect p0 = Pane(port, 0), p1 = Pane(port, 1), p2 = Pane(port, 2);
    EXPECT_EQ(p0, CRect(0, 0, int(kX * zc.zoom), int(kY * zc.zoom)));
    EXPECT_EQ(p1, CRect(p0.right + 6, 0, p0.right + 6 + int(kZ * zc.zoom), p0.bottom));
    EXPECT_EQ(p2, CRect(0, p0.bottom + 6, p0.right, p0.bottom + 6 + p1.Width()));
    const int step = zc.zoom < 1 ? int(1 / zc.zoom) : 1;
    EXPECT_EQ(port->m_aStep[2], step - 1);
    EXPECT_EQ(port->m_aStep[3], step - 1);
    EXPECT_EQ(port->m_aStep[4], step - 1);

    Picture picture(zc.clientW, zc.clientH);
    window.Draw(picture);
    auto sample = [&](int pixel, int n, int extent) { return (pixel * (n / step) / extent) * step; };
    int wrong = 0;
    for (int py = p0.top; py < p0.bottom; ++py)
        for (int px = p0.left; px < p0.right; ++px)
            wrong += picture.At(px, py) != Expected(view, sample(px - p0.left, kX, p0.Width()),
                                                    sample(py - p0.top, kY, p0.Height()), cz);
    for (int py = p1.top; py < p1.bottom; ++py)
        for (int px = p1.left; px < p1.right; ++px)
            wrong += picture.At(px, py) != Expected(view, cx, sample(py - p1.top, kY, p1.Height()),
                                                    sample(px - p1.left, kZ, p1.Width()));
    for (int py = p2.top; py < p2.bottom; ++py)
        for (int px = p2.left; px < p2.right; ++px)
            wrong += picture.At(px, py) != Expected(view, sample(px - p2.left, kX, p2.Width()), cy,
                                                    sample(py - p2.top, kZ, p2.Height()));
    EXPECT_EQ(wrong, 0);
    // The position marks sit in the splitters (the cross is off).
    EXPECT_EQ(picture.At(p0.right + 2, int((cy + 0.5) * zc.zoom + 0.5)), 0xFF0000u);
}

INSTANTIATE_TEST_SUITE_P(Zooms, View3DZoom,
                         ::testing::Values(ZoomCase{(kX + kZ) * 2 + 6, (kY + kZ) * 2 + 6, 2.0},
                                           ZoomCase{(kX + kZ) / 2 + 6, (kY + kZ) / 2 + 6, 0.5}));

TEST(View3D, PointsMapBetweenTheSections)
{
    DocPtr doc = StackDoc();
    ViewWindow window(doc.get(), (kX + kZ) * 2 + 6, (kY + kZ) * 2 + 6);
    CView3DPort* port = Port(window);
    ASSERT_NE(port, nullptr);
    struct Case {
        POINT point;
        int pane, x, y, z; // -1: not given by the point
    };
    const Case cases[] = {
        {{0, 0}, 0, 0, 0, -1},
        {{21, 11}, 0, 10, 5, -1},
        {{127, 95}, 0, 63, 47, -1},
        {{134 + 9, 41}, 1, -1, 20, 4},
        {{21, 102 + 63}, 2, 10, -1, 31},
        {{130, 10}, -1, -1, -1, -1},
        {{30, 98 + 200}, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        CIndex index;
        port->PointToIndex(index, c.point, 0.0);
        EXPECT_EQ(port->HitTestPane(c.point), c.pane) << c.point.x << "," << c.point.y;
        EXPECT_EQ(index[2], c.x) << c.point.x << "," << c.point.y;
        EXPECT_EQ(index[3], c.y) << c.point.x << "," << c.point.y;
        EXPECT_EQ(index[4], c.z) << c.point.x << "," << c.point.y;
    }
    // A sample's centre maps back to the sample in every pane, and each section meets the others
    // on the same rows and columns.
    for (int x : {0, 17, 63})
        for (int y : {0, 30, 47})
            for (int z : {0, 9, 31}) {
                CIndex i;
                i.Clear(-1);
                i[2] = x;
                i[3] = y;
                POINT a{};
                port->IndexToPoint(a, i, 1.0);
                CIndex back;
                port->PointToIndex(back, a, 0.0);
                EXPECT_EQ(back[2], x);
                EXPECT_EQ(back[3], y);
                CIndex zy;
                zy.Clear(-1);
                zy[4] = z;
                zy[3] = y;
                POINT b{};
                port->IndexToPoint(b, zy, 1.0);
                EXPECT_EQ(b.y, a.y);
                port->PointToIndex(back, b, 0.0);
                EXPECT_EQ(back[4], z);
                EXPECT_EQ(back[3], y);
                CIndex xz;
                xz.Clear(-1);
                xz[2] = x;
                xz[4] = z;
                POINT c{};
                port->IndexToPoint(c, xz, 1.0);
                EXPECT_EQ(c.x, a.x);
                port->PointToIndex(back, c, 0.0);
                EXPECT_EQ(back[2], x);
                EXPECT_EQ(back[4], z);
            }
    EXPECT_EQ(port->SetZoomFactor(2.0), E_NOTIMPL);
    int info[40] = {};
    EXPECT_EQ(port->GetViewPaneInfo(3, info, nullptr), E_FAIL);
    ASSERT_EQ(port->GetViewPaneInfo(1, info, nullptr), S_OK);
    EXPECT_EQ(info[8], 4); // Z across
    EXPECT_EQ(info[11], kZ);
    EXPECT_EQ(info[12], 3); // Y down
}

// The known z-stack at zoom 2 in a window, for the drags.
class View3DDrag : public ::testing::Test
{
  protected:
    DocPtr doc = StackDoc();
    ViewWindow window{doc.get(), (kX + kZ) * 2 + 6, (kY + kZ) * 2 + 6};
    CView3DPort* port = Port(window);
    CLumwiseView* view = window.view;
    HWND hwnd = view->m_hWnd;
    void SetUp() override { ASSERT_NE(port, nullptr); }
};

TEST_F(View3DDrag, TheCrossDragFollowsTheMouseInsideItsPane)
{
    // A drag from pane 0 into pane 1 stops at pane 0's right edge.
    ::PostMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(41, 31));
    ::PostMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 61));
    ::PostMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(150, 61));
    port->OnLButton(MK_LBUTTON, CPoint(21, 11));
    EXPECT_EQ(view->m_current[2], kX - 1);
    EXPECT_EQ(view->m_current[3], 30);
    EXPECT_EQ(port->m_bTracking, 1);
    EXPECT_NE(::GetCapture(), hwnd);
    // The button up again clears the full cross.
    port->OnLButton(0, CPoint(0, 0));
    EXPECT_EQ(port->m_bTracking, 0);
    // Escape ends a drag in pane 2 where it got to.
    ::PostMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 102 + 40));
    ::PostMessageA(hwnd, WM_KEYDOWN, VK_ESCAPE, 1);
    ::PostMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(100, 102 + 3));
    port->OnLButton(MK_LBUTTON, CPoint(3, 102 + 3));
    EXPECT_EQ(view->m_current[2], 5);
    EXPECT_EQ(view->m_current[4], 20);
    EXPECT_EQ(view->m_current[3], 30);
    lw::test::PumpUntil(lw::test::Settled());
}

// Escape ends the drag for good: moves with the button still held start no new one, until the
// button is up.
TEST_F(View3DDrag, MovesWithTheButtonHeldAfterEscapeStartNoNewDrag)
{
    ::PostMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(21, 21));
    ::PostMessageA(hwnd, WM_KEYDOWN, VK_ESCAPE, 1);
    port->OnLButton(MK_LBUTTON, CPoint(11, 11));
    const int x = view->m_current[2], y = view->m_current[3];
    ASSERT_EQ(x, 11);
    ASSERT_EQ(y, 11);
    ::SendMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(61, 41));
    EXPECT_EQ(view->m_current[2], x);
    EXPECT_EQ(view->m_current[3], y);
    EXPECT_NE(::GetCapture(), hwnd);
    // The same after a drag ended with the right button.
    ::SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(61, 41));
    ::PostMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(41, 41));
    ::PostMessageA(hwnd, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(41, 41));
    port->OnLButton(MK_LBUTTON, CPoint(31, 31));
    ASSERT_EQ(view->m_current[2], 21);
    ::SendMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(61, 41));
    EXPECT_EQ(view->m_current[2], 21);
    // Up again, a press starts a drag as before.
    ::SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(61, 41));
    ::PostMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(61, 41));
    port->OnLButton(MK_LBUTTON, CPoint(61, 41));
    EXPECT_EQ(view->m_current[2], 30);
    EXPECT_EQ(view->m_current[3], 20);
    lw::test::PumpUntil(lw::test::Settled());
}

TEST(View3D, CountedUnitsOfferNoSplitter)
{
    DocPtr doc = StackDoc();
    ViewWindow window(doc.get(), (kX + kZ) * 2 + 6, (kY + kZ) * 2 + 6);
    CView3DPort* port = Port(window);
    ASSERT_NE(port, nullptr);
    const CRect p0 = Pane(port, 0);
    for (POINT p : {POINT{p0.right + 2, p0.bottom + 2}, POINT{p0.right + 1, 5}, POINT{5, p0.bottom + 3}})
        EXPECT_EQ(port->HitTestDivider(p.x, p.y), -1);
    const int before = window.view->m_current[2];
    port->OnLButton(MK_LBUTTON, CPoint(p0.right + 2, p0.bottom + 2));
    EXPECT_EQ(window.view->m_current[2], before);
    EXPECT_EQ(Pane(port, 0), p0);
}

// The drawn size of a sample comes from the fields (whole extents) of axes whose units compare: equal
// texts, empty ones too, or index units on both. A field of 1.0 on every axis is a cube.
TEST(View3D, AspectFactorsComeFromTheFieldsOfComparableAxes)
{
    struct Case {
        const char* units[3];
        double fields[3];
        double aspectX, aspectZ;
    } cases[] = {
        {{"", "", ""}, {1.0, 1.0, 1.0}, double(kY) / kX, double(kY) / kZ},
        {{"", "", ""}, {kX, kY, 3.0 * kZ}, 1.0, 3.0},
        {{"pixels", "lines", "frames"}, {1.0, 1.0, 1.0}, double(kY) / kX, double(kY) / kZ},
        {{"um", "um", "um"}, {kX * 0.1, kY * 0.1, kZ * 0.5}, 1.0, 5.0},
        // Z's unit compares with neither: it keeps its factor.
        {{"um", "um", "s"}, {kX * 0.2, kY * 0.1, 7.0}, 2.0, 1.0},
        {{"", "pixels", ""}, {kX * 2.0, kY * 1.0, kZ * 4.0}, 1.0, 2.0},
    };
    for (const Case& c : cases) {
        DocPtr doc = StackDoc();
        for (int a = 0; a < 3; ++a) {
            doc->m_strUnit[2 + a] = c.units[a];
            doc->m_dScale[2 + a] = c.fields[a];
        }
        ViewWindow window(doc.get(), (kX + kZ) * 2 + 6, (kY + kZ) * 2 + 6);
        CView3DPort* port = Port(window);
        ASSERT_NE(port, nullptr);
        port->OnResizeDoc();
        const double* aspect = window.view->m_dAxisZoom;
        const std::string what =
            std::string(c.units[0]) + "/" + c.units[1] + "/" + c.units[2] + " " + std::to_string(c.fields[2]);
        EXPECT_NEAR(aspect[2], c.aspectX, 1e-9) << what;
        EXPECT_DOUBLE_EQ(aspect[3], 1.0) << what;
        EXPECT_NEAR(aspect[4], c.aspectZ, 1e-9) << what;
    }
}

TEST(View3D, TheSplitterDragSetsTheDepthAndEscapeKeepsTheLayout)
{
    DocPtr doc = StackDoc();
    ViewWindow window(doc.get(), (kX + kZ) * 2 + 6, (kY + kZ) * 2 + 6);
    CView3DPort* port = Port(window);
    ASSERT_NE(port, nullptr);
    CLumwiseView* view = window.view;
    view->m_nIgnoreAspect = 1;
    port->OnResizeDoc();
    const CRect p0 = Pane(port, 0), p1 = Pane(port, 1);
    EXPECT_EQ(port->HitTestDivider(p0.right + 2, p0.bottom + 2), 8);
    EXPECT_EQ(port->HitTestDivider(p0.right + 2, 5), 7);
    EXPECT_EQ(port->HitTestDivider(5, p0.bottom + 2), 6);
    EXPECT_EQ(port->HitTestDivider(5, 5), -1);
    const HWND hwnd = view->m_hWnd;
    // Escape puts everything back.
    ::PostMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p0.right - 30, p0.bottom - 30));
    ::PostMessageA(hwnd, WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_FALSE(port->TrackDivider(8, p0.right + 2, p0.bottom + 2));
    EXPECT_EQ(Pane(port, 0), p0);
    // Moving the crossing up and left gives the depth more room in both Z panes.
    ::PostMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p0.right - 28, p0.bottom - 18));
    ::PostMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(p0.right - 28, p0.bottom - 18));
    const double depthBefore = view->m_dAxisZoom[4];
    EXPECT_TRUE(port->TrackDivider(8, p0.right + 2, p0.bottom + 2));
    EXPECT_GT(view->m_dAxisZoom[4], depthBefore);
    EXPECT_GT(Pane(port, 1).Width(), p1.Width());
    EXPECT_EQ(Pane(port, 1).Width(), Pane(port, 2).Height());
    EXPECT_LT(Pane(port, 0).bottom, p0.bottom);
    lw::test::PumpUntil(lw::test::Settled());
}

// Positions that follow new data move this view only.
TEST(View3D, NewDataMovesTheDepthWithoutSynchronising)
{
    DocPtr doc = StackDoc(16, 12, 8);
    ViewWindow a(doc.get(), 60, 50), b(doc.get(), 60, 50);
    CView3DPort* port = Port(a);
    ASSERT_NE(port, nullptr);
    ASSERT_NE(Port(b), nullptr);
    a.view->m_nLive = 1;
    a.view->m_nSynchronize = 1;
    b.view->m_nLive = 0;
    CIndexRange range;
    range.Clear(0);
    range.m_end[3] = 12;
    range.m_end[4] = 8;
    const int before = b.view->m_current[4];
    port->OnInvalidate(range);
    EXPECT_EQ(a.view->m_current[4], 7);
    EXPECT_EQ(b.view->m_current[4], before);
    // A user's move reaches the synchronised view.
    port->SetPosition(4, 2, TRUE, -1);
    EXPECT_EQ(b.view->m_current[4], 2);
}

TEST(View3D, APaintWithoutDataHolderShowsTheBackground)
{
    DocPtr doc = StackDoc(16, 12, 8);
    ViewWindow window(doc.get(), 60, 50);
    CView3DPort* port = Port(window);
    ASSERT_NE(port, nullptr);
    IDataHolder* holder = doc->m_pDataHolder;
    doc->m_pDataHolder = nullptr;
    Picture picture(60, 50);
    std::fill(picture.bits, picture.bits + 60 * 50, 0x00FFFFFFu);
    port->UpdateBitmap();
    window.Draw(picture);
    doc->m_pDataHolder = holder;
    const CRect p0 = Pane(port, 0);
    EXPECT_EQ(picture.At(p0.left + 1, p0.top + 1), 0u);
    EXPECT_EQ(picture.At(Pane(port, 2).left + 1, Pane(port, 2).top + 1), 0u);
}

TEST(View3D, ThePanelEnablesTheAxesOfTheDocument)
{
    DocPtr doc = StackDoc(16, 12, 8);
    ViewWindow window(doc.get(), 60, 50);
    CView3DPort* port = Port(window);
    ASSERT_NE(port, nullptr);
    auto* panel = dynamic_cast<CView3D*>(port->CreatePanel(window.main));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetDlgCtrlID(), 400);
    EXPECT_TRUE(::IsWindowEnabled(panel->GetDlgItem(IDC_VIEW2D_EDIT_Z)->m_hWnd));
    EXPECT_FALSE(::IsWindowEnabled(panel->GetDlgItem(IDC_VIEW2D_EDIT_T)->m_hWnd));
    CString text;
    panel->GetDlgItemText(IDC_VIEW2D_LABEL_Z, text);
    EXPECT_STREQ(text, "z");
    panel->GetDlgItemText(IDC_VIEW2D_LABEL_T, text);
    EXPECT_STREQ(text, "");
    // The position edits show the index one-based and move the view.
    CString message;
    EXPECT_EQ(port->SetCursorPosition(4, 8, &message), E_FAIL);
    EXPECT_FALSE(message.IsEmpty());
    EXPECT_EQ(port->SetCursorPosition(4, 6, &message), S_OK);
    EXPECT_EQ(window.view->m_current[4], 6);
    panel->GetDlgItemText(IDC_VIEW2D_EDIT_Z, text);
    EXPECT_STREQ(text, "7");
    double at = 0;
    EXPECT_EQ(port->GetCursorPosition(4, &at), S_OK);
    EXPECT_EQ(at, 6.0);
    EXPECT_EQ(port->GetCursorPosition(1, &at), E_POINTER);
}

// Printed, the sections keep the window's proportions above the text block.
TEST(View3D, PrintingScalesThePanesToThePage)
{
    DocPtr doc = StackDoc();
    const int w = (kX + kZ) * 2 + 6, h = (kY + kZ) * 2 + 6;
    ViewWindow window(doc.get(), w, h);
    CView3DPort* port = Port(window);
    ASSERT_NE(port, nullptr);
    window.view->m_nShowCursor = 0;
    Picture paper(2 * w, 4 * h);
    std::fill(paper.bits, paper.bits + size_t(paper.width) * paper.height, 0x00FFFFFFu);
    CPrintInfo info;
    info.m_rectDraw.SetRect(0, 0, 2 * w, 4 * h);
    port->Print(&paper.dc, &info);
    // The page is wide enough for twice the window: each pane doubles.
    EXPECT_EQ(window.view->m_printRect[2], 2 * w);
    EXPECT_NEAR(window.view->m_printRect[3], 2 * h, 1);
    const CRect p0 = Pane(port, 0), p2 = Pane(port, 2);
    for (POINT s : {POINT{3, 4}, POINT{60, 40}}) {
        const int px = int((s.x + 0.5) * 4), py = int((s.y + 0.5) * 4);
        EXPECT_EQ(paper.At(px, py), Expected(window.view, s.x, s.y, window.view->m_current[4]));
    }
    // The text block starts below the printed pane 2.
    int dark = 0;
    for (int y = 2 * p2.bottom + 20; y < paper.height; ++y)
        for (int x = 0; x < paper.width; ++x)
            dark += (paper.At(x, y) & 0xFF) < 0x80;
    EXPECT_GT(dark, 20);
    EXPECT_GT(p0.Width(), 0);
}

// Each pane keeps the block it rendered from while its section stays where it was: a move in
// depth asks only pane 0 for a new one, a colour change none; new data or DeleteCachedData give
// all of them up.
TEST(View3D, PanesKeepTheirBlocksWhileTheirSectionsStay)
{
    DocPtr doc = StackDoc();
    ViewWindow window(doc.get(), (kX + kZ) * 2 + 6, (kY + kZ) * 2 + 6);
    CView3DPort* port = Port(window);
    ASSERT_NE(port, nullptr);
    CLumwiseView* view = window.view;
    Picture picture((kX + kZ) * 2 + 6, (kY + kZ) * 2 + 6);
    view->OnDraw(&picture.dc);
    const lw::CDocBlock* before[3];
    for (int i = 0; i < 3; ++i) {
        before[i] = port->m_cache[i].block.get();
        ASSERT_NE(before[i], nullptr) << i;
    }
    port->SetPosition(4, 7, FALSE, -1);
    view->OnDraw(&picture.dc);
    EXPECT_EQ(port->m_cache[0].from[4], 7);
    EXPECT_EQ(port->m_cache[1].block.get(), before[1]);
    EXPECT_EQ(port->m_cache[2].block.get(), before[2]);
    // The picture is the new depth's.
    EXPECT_EQ(picture.At(2 * 3 + 1, 2 * 4 + 1), Expected(view, 3, 4, 7));
    // A new look of the same data renders from the same blocks; new data asks again.
    const lw::CDocBlock* kept = port->m_cache[1].block.get();
    port->UpdateBitmap();
    view->OnDraw(&picture.dc);
    EXPECT_EQ(port->m_cache[1].block.get(), kept);
    CIndexRange range;
    range.SetAll(doc->m_aSize);
    port->OnInvalidate(range);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(port->m_cache[i].block, nullptr) << i;
    view->OnDraw(&picture.dc);
    EXPECT_EQ(port->DeleteCachedData(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(port->m_cache[i].block, nullptr) << i;
}

// A related document shown in 3-D too prints blended with the main one in every pane, or alone
// with AlphaState 2.
TEST(View3D, PrintingBlendsTheRelatedSections)
{
    DocPtr doc = StackDoc();
    DocPtr td = MakeDoc(ptByte, {8, 3, kX, kY, kZ});
    ASSERT_TRUE(doc && td);
    td->m_strLabel[4] = "z";
    lw::test::ForEachSample(td.get(), true, [&](BYTE* p, int, int, int, int, int) { *p = 200; });
    const int w = (kX + kZ) * 2 + 6, h = (kY + kZ) * 2 + 6;
    ViewWindow window(doc.get(), w, h);
    CView3DPort* port = Port(window);
    ASSERT_NE(port, nullptr);
    doc->AddRelatedTDDoc(td.get());
    ASSERT_NE(port->GetRelated3DPort(), nullptr);
    CLumwiseView* view = window.view;
    view->m_nShowCursor = 0;
    auto blended = [&](int x, int y, int z, double a) {
        uint32_t colour = 0;
        for (int k = 0; k < 3; ++k) {
            const int c = view->m_docMap.m_aRgbChannel[k];
            if (c >= 0)
                colour |= uint32_t(std::lround(Value(c, x, y, z) * (1 - a) + 200 * a)) << (8 * k);
        }
        return colour;
    };
    const CRect p1 = Pane(port, 1);
    for (int state : {3, 2}) {
        view->m_nAlphaState = state;
        const double a = view->GetAlpha();
        Picture paper(2 * w, 4 * h);
        CPrintInfo info;
        info.m_rectDraw.SetRect(0, 0, 2 * w, 4 * h);
        port->Print(&paper.dc, &info);
        const int z = view->m_current[4], x = view->m_current[2];
        // Pane 0 at sample (20, 10); pane 1 at depth 5, row 10 (the pane's samples are two pixels).
        EXPECT_EQ(paper.At(int(20.5 * 4), int(10.5 * 4)), blended(20, 10, z, a)) << state;
        EXPECT_EQ(paper.At(2 * p1.left + int(5.5 * 4), int(10.5 * 4)), blended(x, 10, 5, a)) << state;
    }
    doc->RemoveRelatedTDDoc(td.get());
}

// With colour schemes each section goes through the view's render request: channel 0 red grows
// along x in panes 0 and 2, channel 1 green along z in panes 1 and 2.
TEST(View3D, SchemesColourTheSections)
{
    DocPtr doc = MakeDoc(ptWord, {16, 2, 32, 24, 16});
    ASSERT_TRUE(doc);
    doc->m_strLabel[4] = "z";
    lw::test::ForEachSample(doc.get(), true, [&](BYTE* p, int c, int x, int, int z, int) {
        const uint16_t v = static_cast<uint16_t>(c == 0 ? x * 2000 : z * 4000);
        std::memcpy(p, &v, sizeof v);
    });
    doc->put_ColorSchemes(lw::test::TwoColourSchemes());
    ViewWindow window(doc.get(), 100, 86);
    CView3DPort* port = Port(window);
    ASSERT_NE(port, nullptr);
    Picture picture(100, 86);
    window.Draw(picture);
    const CRect p0 = Pane(port, 0), p1 = Pane(port, 1), p2 = Pane(port, 2);
    auto red = [&](int x, int y) { return (picture.At(x, y) >> 16) & 0xFF; };
    auto green = [&](int x, int y) { return (picture.At(x, y) >> 8) & 0xFF; };
    EXPECT_GT(red(p0.right - 2, p0.top + 2), red(p0.left + 2, p0.top + 2));
    EXPECT_GT(red(p2.right - 2, p2.top + 2), red(p2.left + 2, p2.top + 2));
    EXPECT_GT(green(p1.right - 2, p1.top + 2), green(p1.left + 2, p1.top + 2));
    EXPECT_GT(green(p2.left + 2, p2.bottom - 2), green(p2.left + 2, p2.top + 2));
    EXPECT_GT(window.view->m_mainCookies.Count, 0);
}

// A scheme section of its pane's size is rendered straight into a 32-bit surface: the same
// pixels, fourth byte included, as the copy of the bitmap a later paint renders (the bitmap path),
// on a memory DC and on a window's image. A pane the clip cuts keeps the bitmap path.
TEST(View3D, SchemeSectionsRenderedIntoTheSurfaceEqualTheBitmapsCopy)
{
    constexpr int nx = 80, ny = 70, nz = 12, w = nx + 6 + nz, h = ny + 6 + nz;
    DocPtr doc = MakeDoc(ptWord, {16, 2, nx, ny, nz});
    ASSERT_TRUE(doc);
    doc->m_strLabel[4] = "z";
    lw::test::ForEachSample(doc.get(), true, [&](BYTE* p, int c, int x, int y, int z, int) {
        const uint16_t v = static_cast<uint16_t>((c + 1) * (x * 700 + y * 300 + z * 2900) % 65536);
        std::memcpy(p, &v, sizeof v);
    });
    doc->put_ColorSchemes(lw::test::TwoColourSchemes());
    ViewWindow window(doc.get(), w, h);
    CView3DPort* port = Port(window);
    ASSERT_NE(port, nullptr);
    CLumwiseView* view = window.view;
    port->SetPosition(2, 30, TRUE, -1);
    port->SetPosition(3, 20, TRUE, -1);
    port->SetPosition(4, 5, TRUE, -1);
    ASSERT_EQ(port->m_dZoom, 1.0);
    ASSERT_EQ(Pane(port, 0), CRect(0, 0, nx, ny));
    auto fill = [](uint32_t* bits, size_t n) { std::fill(bits, bits + n, 0x5A123456u); };
    const size_t n = size_t(w) * h;
    // Drawn directly after a new look, then (the bitmaps lacking it) rendered into them and copied,
    // then copied alone.
    Picture direct(w, h), rendered(w, h), copied(w, h);
    for (Picture* p : {&direct, &rendered, &copied})
        fill(p->bits, n);
    port->UpdateBitmap();
    window.Draw(direct);
    EXPECT_EQ(port->m_nDrawnDirect, 7);
    window.Draw(rendered);
    EXPECT_EQ(port->m_nDrawnDirect, 0);
    window.Draw(copied);
    EXPECT_TRUE(std::equal(direct.bits, direct.bits + n, rendered.bits));
    EXPECT_TRUE(std::equal(direct.bits, direct.bits + n, copied.bits));
    EXPECT_NE(direct.At(10, 10), 0u);

    // A window's image: the same colours with a fourth byte of 255.
    QImage image(w, h, QImage::Format_RGB32);
    fill(reinterpret_cast<uint32_t*>(image.bits()), n);
    CDC imageDC;
    imageDC.Attach(lw::CreateDCOnImage(&image));
    port->UpdateBitmap();
    view->OnDraw(&imageDC);
    EXPECT_EQ(port->m_nDrawnDirect, 7);
    const auto* shown = reinterpret_cast<const uint32_t*>(image.constBits());
    int wrong = 0;
    for (int i = 0; i < 3; ++i) {
        const CRect pane = Pane(port, i);
        for (int y = pane.top; y < pane.bottom; ++y)
            for (int x = pane.left; x < pane.right; ++x)
                wrong += shown[size_t(y) * w + x] != (0xFF000000u | direct.At(x, y));
    }
    EXPECT_EQ(wrong, 0);
    ::DeleteDC(imageDC.Detach());

    // The clip cuts pane 1: it is copied from its bitmap inside the clip, the others go direct.
    Picture clipped(w, h);
    fill(clipped.bits, n);
    const CRect p1 = Pane(port, 1);
    clipped.dc.IntersectClipRect(0, 0, p1.left + 5, h);
    port->UpdateBitmap();
    window.Draw(clipped);
    EXPECT_EQ(port->m_nDrawnDirect, 5);
    wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < p1.left + 5; ++x)
            wrong += clipped.bits[size_t(y) * w + x] != direct.bits[size_t(y) * w + x];
    EXPECT_EQ(wrong, 0);

    const char* dump = std::getenv("QZ_UI_DUMP");
    const std::filesystem::path folder = dump && *dump ? dump : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(direct.SavePng((folder / "orthogonal-schemes.png").string()));
}

// A picture for people: the three sections with their scales and the full cross.
TEST(View3D, ScreenshotOfTheOrthogonalSections)
{
    constexpr int w = 420, h = 360;
    DocPtr doc = StackDoc();
    ViewWindow window(doc.get(), w, h);
    CView3DPort* port = Port(window);
    ASSERT_NE(port, nullptr);
    CLumwiseView* view = window.view;
    view->m_nHorAxis = view->m_nVerAxis = 1;
    view->m_nShowCursor = 1;
    port->SetPosition(2, 40, TRUE, -1);
    port->SetPosition(3, 12, TRUE, -1);
    port->SetPosition(4, 20, TRUE, -1);
    port->SetZoom(-1, 1);
    Picture picture(w, h);
    window.Draw(picture);
    const char* dump = std::getenv("QZ_UI_DUMP");
    const std::filesystem::path folder = dump && *dump ? dump : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "orthogonal-view.png").string();
    ASSERT_TRUE(picture.SavePng(path)) << path;
    std::printf("picture of the view: %s\n", path.c_str());
    EXPECT_GT(port->m_nLeftMargin, 0);
    EXPECT_GT(port->m_nTopMargin, 0);
    EXPECT_EQ(Pane(port, 0).left, port->m_nLeftMargin);
}

} // namespace
