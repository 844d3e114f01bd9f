// Tool-bar layouts: one column docked at a side and one row at the top, rows of a floating
// CBRS_SIZE_DYNAMIC bar for the width asked, its resizable floating frame, and bars without the
// style keeping their fixed size.

#include "FrameTestUtil.h"
#include "UiTestUtil.h"

#include "mfc/afxext.h"
#include "mfc/afxwin.h"
#include "mfc/qt_bridge.h"
#include "win32/appprofile.h"
#include "win32/error.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace lw::test::frames;

namespace
{

constexpr UINT kBarId = 0xE800;
constexpr int kButtonCx = 23; // CToolBar's default button size
constexpr int kButtonCy = 22;
constexpr int kPad = 4; // the tool bar's borders, 2 on each side
constexpr int kGrip = 8;
constexpr int kResize = 4; // the resizable floating frame's border

// The floating frame's own caption above its bar.
int Caption()
{
    return GetSystemMetrics(SM_CYSMCAPTION);
}

// A strip of count 16x15 images, each a coloured square on the button-face grey.
HBITMAP MakeStrip(int count)
{
    BITMAPINFO bi = lw::Dib32Info(16 * count, -15);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* px = static_cast<uint32_t*>(bits);
    const uint32_t colours[] = {0x00C00000, 0x0000A000, 0x000000C0, 0x00808000, 0x00008080, 0x00800080};
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 16 * count; ++x) {
            int ix = x % 16;
            bool inside = ix >= 3 && ix < 13 && y >= 3 && y < 12;
            px[y * 16 * count + x] = inside ? colours[(x / 16) % 6] : 0x00C0C0C0;
        }
    }
    return bitmap;
}

const UINT kGrouped[] = {ID_VIEW_TOOLBAR, ID_SEPARATOR, ID_VIEW_GRID, ID_VIEW_REFRESH, ID_VIEW_ZOOM_IN};
const UINT kSix[] = {0x8101, 0x8102, 0x8103, 0x8104, 0x8105, 0x8106};

struct BarFrame {
    CTestFrame* frame = nullptr;
    CToolBar* bar = nullptr;

    BarFrame(const UINT* ids, int count, DWORD extraStyle)
    {
        TestResources();
        lw::TheAppProfile().SetAppName("BarLayoutTests");
        lw::TheAppProfile().SetRegistryKey("Varnok");
        frame = new CTestFrame;
        EXPECT_TRUE(frame->Create(nullptr, "Layout", WS_OVERLAPPEDWINDOW, CRect(40, 40, 560, 420)));
        bar = new CToolBar;
        bar->m_bAutoDelete = TRUE;
        EXPECT_TRUE(bar->CreateEx(
            frame, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | extraStyle,
            CRect(), kBarId));
        EXPECT_TRUE(bar->SetBitmap(MakeStrip(6)));
        EXPECT_TRUE(bar->SetButtons(ids, count));
        bar->SetWindowText("Tools");
        bar->EnableDocking(CBRS_ALIGN_ANY);
        frame->EnableDocking(CBRS_ALIGN_ANY);
        frame->DockControlBar(bar);
        frame->ShowWindow(SW_SHOW);
        frame->RecalcLayout();
    }
    ~BarFrame()
    {
        if (IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
    }
    CRect Item(int i) const
    {
        CRect r;
        bar->GetItemRect(i, &r);
        return r;
    }
    CRect Window(CWnd* w) const
    {
        CRect r;
        w->GetWindowRect(&r);
        return r;
    }
    BYTE State(int i) const
    {
        TBBUTTON b{};
        bar->SendMessage(TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
        return b.fsState;
    }
    // The client area in screen positions (the platform may frame a top-level window).
    CRect Client(CWnd* w) const
    {
        CRect r;
        w->GetClientRect(&r);
        w->ClientToScreen(&r);
        return r;
    }
    CFrameWnd* Mini() const { return bar->IsFloating() ? bar->GetParentFrame() : nullptr; }
    // Presses the floating frame's border at hit (screen), moves by delta and lets go there.
    void DragBorder(UINT hit, CPoint press, CSize delta) const
    {
        CFrameWnd* mini = Mini();
        CPoint to = press + delta;
        mini->ScreenToClient(&to);
        mini->PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
        mini->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
        mini->SendMessage(WM_NCLBUTTONDOWN, hit, MAKELPARAM(press.x, press.y));
    }
    // Buttons per row of the visible buttons, top to bottom.
    std::vector<int> Rows() const
    {
        std::vector<int> rows;
        LONG top = -1;
        for (int i = 0; i < bar->GetCount(); ++i) {
            if (bar->GetItemID(i) == ID_SEPARATOR)
                continue;
            CRect r = Item(i);
            if (rows.empty() || r.top != top)
                rows.push_back(0);
            top = r.top;
            ++rows.back();
        }
        return rows;
    }
};

// Item rectangles at their custom-draw item stage.
std::vector<RECT> g_drawn;

LRESULT CALLBACK DrawRecorder(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY) {
        auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(lParam);
        if (cd->hdr.code == NM_CUSTOMDRAW) {
            if (cd->dwDrawStage == CDDS_PREPAINT)
                return CDRF_NOTIFYITEMDRAW;
            if (cd->dwDrawStage == CDDS_ITEMPREPAINT)
                g_drawn.push_back(cd->rc);
            return CDRF_DODEFAULT;
        }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST(BarLayoutTest, ABarDockedAtASideIsOneColumnAndAtTheTopOneRow)
{
    BarFrame b(kGrouped, 5, 0);
    const CSize row = b.bar->CalcFixedLayout(FALSE, TRUE);
    EXPECT_EQ(row, CSize(4 * kButtonCx + 8 + kPad + kGrip, kButtonCy + kPad));

    b.frame->DockControlBar(b.bar, AFX_IDW_DOCKBAR_LEFT);
    ASSERT_FALSE(b.bar->IsHorz());
    // One button wide; four buttons and the separator's gap high, the gripper on top.
    const CSize column(kButtonCx + kPad, 4 * kButtonCy + 8 + kPad + kGrip);
    EXPECT_EQ(b.bar->CalcFixedLayout(FALSE, FALSE), column);
    EXPECT_EQ(b.Window(b.bar).Size(), column);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(b.State(i) & TBSTATE_WRAP) << i;

    const CRect first = b.Item(0);
    EXPECT_EQ(first.TopLeft(), CPoint(2, 2 + kGrip));
    LONG bottom = first.top;
    for (int i = 0; i < 5; ++i) {
        CRect r = b.Item(i);
        EXPECT_EQ(r.left, first.left) << i;
        EXPECT_EQ(r.Width(), kButtonCx) << i;
        EXPECT_EQ(r.top, bottom) << i;
        EXPECT_EQ(r.Height(), i == 1 ? 8 : kButtonCy) << i; // the separator is a gap across
        bottom = r.bottom;
    }

    // Hit tests, clicks and tool tips follow the column.
    CRect refresh = b.Item(3);
    POINT centre = refresh.CenterPoint();
    EXPECT_EQ(b.bar->SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(&centre)), 3);
    POINT gap = b.Item(1).CenterPoint();
    EXPECT_EQ(b.bar->SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(&gap)), -1);
    POINT right{first.right + 30, first.top + 2}; // where the row's second button was
    EXPECT_EQ(b.bar->SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(&right)), -1);
    b.bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(centre.x, centre.y));
    b.bar->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
    EXPECT_EQ(b.frame->refreshCommands, 1);
    HWND tips = reinterpret_cast<HWND>(b.bar->SendMessage(TB_GETTOOLTIPS));
    ASSERT_NE(tips, nullptr);
    const int buttons[] = {0, 2, 3, 4};
    for (int k = 0; k < 4; ++k) {
        TOOLINFOA ti{};
        ti.cbSize = sizeof ti;
        ASSERT_TRUE(
            SendMessageA(tips, TTM_ENUMTOOLSA, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&ti)));
        EXPECT_EQ(CRect(ti.rect), b.Item(buttons[k])) << k;
    }

    // Custom draw is told the same rectangles.
    WNDCLASSA wc{};
    wc.lpfnWndProc = &DrawRecorder;
    wc.lpszClassName = "BarLayoutDrawRecorder";
    RegisterClassA(&wc);
    HWND recorder =
        CreateWindowExA(0, wc.lpszClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(recorder, nullptr);
    HWND old = reinterpret_cast<HWND>(b.bar->SendMessage(TB_SETPARENT, reinterpret_cast<WPARAM>(recorder)));
    g_drawn.clear();
    b.bar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ASSERT_TRUE(lw::test::PumpUntil([] { return g_drawn.size() >= 5; }));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(CRect(g_drawn[static_cast<size_t>(i)]), b.Item(i)) << i;
    b.bar->SendMessage(TB_SETPARENT, reinterpret_cast<WPARAM>(old));
    DestroyWindow(recorder);

    // Back at the top: the row again.
    b.frame->DockControlBar(b.bar, AFX_IDW_DOCKBAR_TOP);
    ASSERT_TRUE(b.bar->IsHorz());
    EXPECT_EQ(b.Window(b.bar).Size(), row);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(b.State(i) & TBSTATE_WRAP) << i;
        EXPECT_EQ(b.Item(i).top, 2) << i;
        if (i > 0) {
            EXPECT_EQ(b.Item(i).left, b.Item(i - 1).right) << i;
        }
    }
}

TEST(BarLayoutTest, ADynamicBarFloatingWrapsItsButtonsIntoRows)
{
    BarFrame b(kSix, 6, CBRS_SIZE_DYNAMIC);
    b.frame->FloatControlBar(b.bar, CPoint(300, 250));
    ASSERT_TRUE(b.bar->IsFloating());
    EXPECT_EQ(b.Rows(), std::vector<int>({6})); // first floated: one row
    const CSize oneRow(6 * kButtonCx + kPad, kButtonCy + kPad);
    EXPECT_EQ(b.Window(b.bar).Size(), oneRow);

    struct Case {
        int length;
        DWORD mode;
        CSize size;
    };
    const Case cases[] = {
        {2 * kButtonCx + kPad, LM_HORZ, CSize(2 * kButtonCx + kPad, 3 * kButtonCy + kPad)},
        {2 * kButtonCx + kPad + 10, LM_HORZ, CSize(2 * kButtonCx + kPad, 3 * kButtonCy + kPad)}, // snaps
        {3 * kButtonCx + kPad, LM_HORZ, CSize(3 * kButtonCx + kPad, 2 * kButtonCy + kPad)},
        {1, LM_HORZ, CSize(kButtonCx + kPad, 6 * kButtonCy + kPad)}, // at least a button a row
        {2 * kButtonCy + kPad, LM_HORZ | LM_LENGTHY, CSize(3 * kButtonCx + kPad, 2 * kButtonCy + kPad)},
        {3 * kButtonCy + kPad + 5, LM_HORZ | LM_LENGTHY, CSize(2 * kButtonCx + kPad, 3 * kButtonCy + kPad)},
        {5, LM_HORZ | LM_LENGTHY, oneRow}, // lower than a row
        {-1, LM_VERTDOCK, CSize(kButtonCx + kPad, 6 * kButtonCy + kPad)},
        {-1, LM_HORZ | LM_HORZDOCK, oneRow},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(b.bar->CalcDynamicLayout(c.length, c.mode), c.size) << c.length << " mode " << c.mode;
        // Asking does not change the bar while it floats.
        if (!(c.mode & (LM_HORZDOCK | LM_VERTDOCK))) {
            EXPECT_EQ(b.Rows(), std::vector<int>({6})) << c.length;
        }
    }
    b.bar->CalcDynamicLayout(-1, LM_HORZ | LM_HORZDOCK);

    // Committed: rows of two, remembered as the floating width.
    const CSize two(2 * kButtonCx + kPad, 3 * kButtonCy + kPad);
    EXPECT_EQ(b.bar->CalcDynamicLayout(2 * kButtonCx + kPad, LM_HORZ | LM_COMMIT), two);
    EXPECT_EQ(b.bar->m_nMRUWidth, two.cx);
    EXPECT_EQ(b.Rows(), std::vector<int>({2, 2, 2}));
    EXPECT_EQ(b.Item(2).TopLeft(), CPoint(b.Item(0).left, b.Item(0).bottom));
    EXPECT_EQ(b.bar->CalcDynamicLayout(0, LM_HORZ | LM_MRUWIDTH), two);
    b.Mini()->RecalcLayout();
    EXPECT_EQ(b.Window(b.bar).Size(), two);
    EXPECT_EQ(b.Client(b.Mini()).Size(), two + CSize(2 * kResize, 2 * kResize + Caption()));

    // Docked it is a row or a column; floated again it takes the rows it had.
    b.frame->DockControlBar(b.bar, AFX_IDW_DOCKBAR_RIGHT);
    EXPECT_EQ(b.Rows(), std::vector<int>({1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(b.Window(b.bar).Size(), CSize(kButtonCx + kPad, 6 * kButtonCy + kPad + kGrip));
    b.frame->DockControlBar(b.bar, AFX_IDW_DOCKBAR_TOP);
    EXPECT_EQ(b.Rows(), std::vector<int>({6}));
    b.frame->FloatControlBar(b.bar, CPoint(300, 250));
    EXPECT_EQ(b.Rows(), std::vector<int>({2, 2, 2}));
}

TEST(BarLayoutTest, SeparatorsEndRowsOfAFloatingBarAsGaps)
{
    BarFrame b(kGrouped, 5, CBRS_SIZE_DYNAMIC);
    b.frame->FloatControlBar(b.bar, CPoint(300, 250));
    // Three buttons wide: the first group alone, its separator a gap, then the other group.
    CSize size = b.bar->CalcDynamicLayout(3 * kButtonCx + kPad, LM_HORZ | LM_COMMIT);
    EXPECT_EQ(size, CSize(3 * kButtonCx + kPad, 2 * kButtonCy + 8 + kPad));
    EXPECT_EQ(b.Rows(), std::vector<int>({1, 3}));
    EXPECT_TRUE(b.State(1) & TBSTATE_WRAP);
    CRect gap = b.Item(1);
    EXPECT_EQ(gap, CRect(2, 2 + kButtonCy, 2 + 3 * kButtonCx, 2 + kButtonCy + 8));
    EXPECT_EQ(b.Item(2).top, gap.bottom);
}

TEST(BarLayoutTest, EverySeparatorOfAColumnIsAGap)
{
    const UINT ids[] = {0x8101, ID_SEPARATOR, 0x8102, ID_SEPARATOR, 0x8103};
    BarFrame b(ids, 5, 0);
    b.frame->DockControlBar(b.bar, AFX_IDW_DOCKBAR_LEFT);
    for (int i : {1, 3}) {
        TBBUTTONINFOA info{};
        info.cbSize = sizeof info;
        info.dwMask = TBIF_BYINDEX | TBIF_STATE | TBIF_STYLE;
        ASSERT_EQ(
            b.bar->SendMessage(TB_GETBUTTONINFOA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&info)),
            i);
        EXPECT_TRUE(info.fsStyle & TBSTYLE_SEP) << i;
        EXPECT_TRUE(info.fsState & TBSTATE_WRAP) << i;
        EXPECT_EQ(b.Item(i).Size(), CSize(kButtonCx, 8)) << i;
    }
    EXPECT_EQ(b.Window(b.bar).Size(), CSize(kButtonCx + kPad, 3 * kButtonCy + 2 * 8 + kPad + kGrip));
    EXPECT_EQ(b.Item(4).bottom, 2 + kGrip + 3 * kButtonCy + 2 * 8);

    // A button's own width is not supported: refused, not ignored.
    TBBUTTONINFOA sized{};
    sized.cbSize = sizeof sized;
    sized.dwMask = TBIF_BYINDEX | TBIF_SIZE;
    sized.cx = 40;
    SetLastError(0);
    EXPECT_FALSE(b.bar->SendMessage(TB_SETBUTTONINFOA, 0, reinterpret_cast<LPARAM>(&sized)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    EXPECT_EQ(b.Item(0).Width(), kButtonCx);
}

TEST(BarLayoutTest, DraggingTheFloatingFramesBorderRewrapsTheBarAndTheFrameFollows)
{
    BarFrame b(kSix, 6, CBRS_SIZE_DYNAMIC);
    b.frame->FloatControlBar(b.bar, CPoint(300, 250));
    CFrameWnd* mini = b.Mini();
    ASSERT_NE(mini, nullptr);
    const CSize border(2 * kResize, 2 * kResize + Caption());
    CRect start = b.Client(mini);
    EXPECT_EQ(b.Window(mini).TopLeft(), CPoint(300, 250));
    EXPECT_EQ(start.Size(), CSize(6 * kButtonCx + kPad, kButtonCy + kPad) + border);

    // The border answers its hit codes; inside, the bar is hit.
    const int midY = start.CenterPoint().y, midX = start.CenterPoint().x;
    struct Hit {
        CPoint at;
        LRESULT code;
    };
    const Hit hits[] = {
        {{start.right - 1, midY}, HTRIGHT},
        {{start.left, midY}, HTLEFT},
        {{midX, start.top + 1}, HTTOP},
        {{midX, start.bottom - 2}, HTBOTTOM},
        {{start.right - 2, start.bottom - 2}, HTBOTTOMRIGHT},
        {{start.left + 1, start.top + 1}, HTTOPLEFT},
        {{midX, midY}, HTCLIENT},
    };
    for (const Hit& h : hits)
        EXPECT_EQ(mini->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(h.at.x, h.at.y)), h.code)
            << h.at.x << "," << h.at.y;

    // The right border 80 pixels to the left: rows of two; the left edge stays.
    b.DragBorder(HTRIGHT, CPoint(start.right - 1, midY), CSize(-80, 0));
    const CSize two(2 * kButtonCx + kPad, 3 * kButtonCy + kPad);
    EXPECT_EQ(b.Rows(), std::vector<int>({2, 2, 2}));
    EXPECT_EQ(b.bar->m_nMRUWidth, two.cx);
    CRect now = b.Client(mini);
    EXPECT_EQ(now, CRect(start.TopLeft(), two + border));
    EXPECT_EQ(b.Window(b.bar).Size(), two);
    EXPECT_EQ(GetCapture(), nullptr);

    // The left border to the right by one button: a column, whose right edge stays.
    b.DragBorder(HTLEFT, CPoint(now.left, now.CenterPoint().y), CSize(kButtonCx, 0));
    EXPECT_EQ(b.Rows(), std::vector<int>({1, 1, 1, 1, 1, 1}));
    CRect column = b.Client(mini);
    EXPECT_EQ(column.right, now.right);
    // No narrower than its caption's close box and a little of its title.
    EXPECT_EQ(column.Width(), std::max(kButtonCx + kPad + 2 * kResize, 3 * Caption()));
    EXPECT_EQ(column.Height(), 6 * kButtonCy + kPad + 2 * kResize + Caption());
    EXPECT_EQ(column.top, now.top);

    // The bottom border up to two rows' height: three buttons a row.
    b.DragBorder(HTBOTTOM, CPoint(column.CenterPoint().x, column.bottom - 1),
                 CSize(0, 2 * kButtonCy + kPad + 2 * kResize + Caption() - column.Height()));
    EXPECT_EQ(b.Rows(), std::vector<int>({3, 3}));
    EXPECT_EQ(b.Client(mini).Size(), CSize(3 * kButtonCx + kPad, 2 * kButtonCy + kPad) + border);
    EXPECT_EQ(b.Client(mini).TopLeft(), column.TopLeft());
    mini->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ASSERT_TRUE(lw::test::PumpUntil([] { return true; }));
    DumpWindow(mini->m_hWnd, "bars-floating-rows");

    // Escape puts the layout back where the drag started.
    CRect before = b.Window(mini);
    CRect inside = b.Client(mini);
    CPoint to(inside.right + 200, inside.CenterPoint().y);
    mini->ScreenToClient(&to);
    mini->PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    mini->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    mini->SendMessage(WM_NCLBUTTONDOWN, HTRIGHT, MAKELPARAM(inside.right - 1, inside.CenterPoint().y));
    EXPECT_EQ(b.Rows(), std::vector<int>({3, 3}));
    EXPECT_EQ(b.Window(mini), before);
    EXPECT_EQ(GetCapture(), nullptr);

    // A double click on the border is a press there, not a toggle to docked.
    b.DragBorder(HTRIGHT, CPoint(inside.right - 1, inside.CenterPoint().y), CSize(0, 0));
    CPoint twice(inside.right - 1, inside.CenterPoint().y);
    CPoint up = twice;
    mini->ScreenToClient(&up);
    mini->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
    mini->SendMessage(WM_NCLBUTTONDBLCLK, HTRIGHT, MAKELPARAM(twice.x, twice.y));
    ASSERT_TRUE(b.bar->IsFloating());
    EXPECT_EQ(b.Rows(), std::vector<int>({3, 3}));
    EXPECT_EQ(b.Window(mini), before);

    // The width is kept in the saved layout.
    b.frame->SaveBarState("Resized");
    b.frame->DockControlBar(b.bar, AFX_IDW_DOCKBAR_TOP);
    b.bar->m_nMRUWidth = 32767;
    b.frame->LoadBarState("Resized");
    ASSERT_TRUE(b.bar->IsFloating());
    EXPECT_EQ(b.Rows(), std::vector<int>({3, 3}));
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

TEST(BarLayoutTest, TheMouseOnTheBorderShowsTheSizeCursorAndDragsIt)
{
    BarFrame b(kSix, 6, CBRS_SIZE_DYNAMIC);
    b.frame->FloatControlBar(b.bar, CPoint(300, 250));
    CFrameWnd* mini = b.Mini();
    ASSERT_NE(mini, nullptr);
    QWidget* face = lw::WidgetOfWindow(mini->m_hWnd);
    ASSERT_NE(face, nullptr);
    CRect client;
    mini->GetClientRect(&client);
    const QPoint press(client.right - 1, client.Height() / 2);
    SendMouse(face, QEvent::MouseMove, press, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_SIZEWE));

    // The press runs the drag; the moves and the release come while it runs.
    const QPoint to = press - QPoint(80, 0);
    QTimer::singleShot(10,
                       [face, to] { SendMouse(face, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton); });
    QTimer::singleShot(
        20, [face, to] { SendMouse(face, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton); });
    SendMouse(face, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(b.Rows(), std::vector<int>({2, 2, 2}));
    EXPECT_EQ(b.Client(mini).Size(),
              CSize(2 * kButtonCx + kPad + 2 * kResize, 3 * kButtonCy + kPad + 2 * kResize + Caption()));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST(BarLayoutTest, ABarWithoutDynamicSizeKeepsItsFixedLayout)
{
    BarFrame b(kSix, 6, 0);
    b.frame->FloatControlBar(b.bar, CPoint(300, 250));
    CFrameWnd* mini = b.Mini();
    ASSERT_NE(mini, nullptr);
    const CSize oneRow(6 * kButtonCx + kPad, kButtonCy + kPad);
    EXPECT_EQ(b.bar->CalcDynamicLayout(2 * kButtonCx + kPad, LM_HORZ | LM_COMMIT), oneRow);
    EXPECT_EQ(b.bar->CalcDynamicLayout(2 * kButtonCy, LM_HORZ | LM_LENGTHY | LM_COMMIT), oneRow);
    EXPECT_EQ(b.Rows(), std::vector<int>({6}));

    // No resize border: the frame is the bar's size and its edge is the bar's.
    CRect start = b.Window(mini);
    CRect inside = b.Client(mini);
    EXPECT_EQ(inside.Size(), oneRow + CSize(0, Caption()));
    CPoint edge(inside.right - 1, inside.CenterPoint().y);
    EXPECT_EQ(mini->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(edge.x, edge.y)), HTCLIENT);
    b.DragBorder(HTRIGHT, edge, CSize(-80, 0));
    EXPECT_EQ(b.Window(mini), start);
    EXPECT_EQ(b.Rows(), std::vector<int>({6}));
    EXPECT_EQ(GetCapture(), nullptr);
    // The posted mouse messages were not taken by a drag: drop them.
    MSG msg;
    while (PeekMessageA(&msg, mini->m_hWnd, 0, 0, PM_REMOVE)) {
    }
}

TEST(BarLayoutTest, AFrameWithAColumnAtItsLeftIsDrawn)
{
    BarFrame b(kGrouped, 5, 0);
    b.frame->DockControlBar(b.bar, AFX_IDW_DOCKBAR_LEFT);
    b.frame->toolbarShown = true;
    b.frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    CWnd::SendMessageToDescendants(b.frame->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
    b.frame->RedrawWindow();
    ASSERT_TRUE(lw::test::PumpUntil([] { return true; }));
    DumpWindow(b.frame->m_hWnd, "bars-left-column");
    // Each button's image is drawn inside its own rectangle down the column.
    HDC dc = GetDC(b.bar->m_hWnd);
    for (int i : {0, 2, 3}) {
        CPoint c = b.Item(i).CenterPoint();
        EXPECT_NE(GetPixel(dc, c.x, c.y), GetSysColor(COLOR_3DFACE)) << i;
    }
    // The gap's line runs across the column.
    CRect gap = b.Item(1);
    EXPECT_NE(GetPixel(dc, gap.CenterPoint().x, gap.top + gap.Height() / 2 - 1), GetSysColor(COLOR_3DFACE));
    ReleaseDC(b.bar->m_hWnd, dc);
}

} // namespace

// A bar docks on the side its style names when it is not given one; without a side in its style
// it takes the first side that both allow.
TEST(BarLayoutTest, ABarDocksOnTheSideItsStyleNames)
{
    BarFrame b(kSix, 6, 0);
    EXPECT_EQ(b.bar->m_pDockBar->GetDlgCtrlID(), static_cast<int>(AFX_IDW_DOCKBAR_TOP));
    // A bar whose style names the right side, allowed to dock on the given sides.
    auto dockedAt = [&](UINT id, DWORD allowed) {
        auto* bar = new CToolBar;
        bar->m_bAutoDelete = TRUE;
        EXPECT_TRUE(bar->CreateEx(b.frame, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_RIGHT, CRect(), id));
        EXPECT_TRUE(bar->SetButtons(kSix, 2));
        bar->EnableDocking(allowed);
        b.frame->DockControlBar(bar);
        return bar->m_pDockBar ? bar->m_pDockBar->GetDlgCtrlID() : 0;
    };
    EXPECT_EQ(dockedAt(kBarId + 1, CBRS_ALIGN_ANY), static_cast<int>(AFX_IDW_DOCKBAR_RIGHT));
    // A side the bar may not dock on gives way to one it may.
    EXPECT_EQ(dockedAt(kBarId + 2, CBRS_ALIGN_BOTTOM), static_cast<int>(AFX_IDW_DOCKBAR_BOTTOM));
}
