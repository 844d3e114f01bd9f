// Painting: WM_PAINT through CPaintDC lands on the widget, the background is erased first, the
// class brush erases by default, client DCs draw outside WM_PAINT. With QZ_UI_DUMP=<folder> the
// window picture is written there as a PNG.

#include "UiTestUtil.h"

#include "mfc/afxwin.h"
#include "mfc/qt_bridge.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Makes the paint sequence visible to a test in two ways: each handler adds its name to `order`,
// and each fills with its own colour, blue for the erase and `mark` for the paint. Tests compare
// the log and sample pixels, and change `mark` to see whether a later paint reached the widget.
class CPainted : public CWnd
{
  public:
    std::vector<std::string> order;
    COLORREF mark = RGB(255, 0, 0);

  protected:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC)
    {
        order.push_back("erase");
        CRect r;
        GetClientRect(&r);
        CBrush blue(RGB(0, 0, 255));
        pDC->FillRect(&r, &blue);
        // TRUE tells BeginPaint that the background is done, so nothing is left to erase.
        return TRUE;
    }
    afx_msg void OnPaint()
    {
        // Logged before the CPaintDC exists. Its constructor calls BeginPaint, which sends
        // WM_ERASEBKGND from inside, so a full paint logs "paint" and then "erase". Moving this
        // line below the DC would turn the order round.
        order.push_back("paint");
        CPaintDC dc(this);
        CBrush brush(mark);
        // FillRect leaves out the right and bottom edge, so the mark covers pixels 10 to 19 both
        // ways. The tests sample (15, 15) inside it and (5, 30) outside; the text starts at x = 30
        // and touches neither.
        dc.FillRect(CRect(10, 10, 20, 20), &brush);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(255, 255, 255));
        dc.TextOut(30, 8, CString("Hello"));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPainted, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

// Invalidates all of itself in WM_PAINT before BeginPaint, as a control that paints itself whole
// does.
class CRepainted : public CWnd
{
  public:
    int paints = 0;

  protected:
    afx_msg void OnPaint()
    {
        ++paints;
        // Has to stand before the CPaintDC: BeginPaint then validates the whole area along with
        // the rest. After it, the new update region would outlive the handler and bring another
        // WM_PAINT.
        Invalidate(TRUE);
        CPaintDC dc(this);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRepainted, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

QRgb Rgb(COLORREF c)
{
    // COLORREF keeps red in its lowest byte, QRgb keeps blue there and has an opaque alpha on top.
    // RGB(255, 0, 0) is 0x000000FF and becomes 0xFFFF0000.
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

QImage Grab(HWND hwnd)
{
    // The window must exist, as the widget is used without a check. RGB32 makes pixel() return an
    // alpha of 0xFF, which is what Rgb() yields, so whole values can be compared.
    return lw::WidgetOfWindow(hwnd)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(Paint, CPaintDCDrawsOnTheWidgetAfterTheBackgroundWasErased)
{
    CPainted wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "painted", WS_POPUP | WS_VISIBLE, 0, 0, 120, 40, nullptr, nullptr));
    QImage image = Grab(wnd.m_hWnd);
    ASSERT_EQ(image.width(), 120);
    EXPECT_EQ(image.pixel(15, 15), Rgb(RGB(255, 0, 0)));
    EXPECT_EQ(image.pixel(5, 30), Rgb(RGB(0, 0, 255)));
    EXPECT_EQ(wnd.order, (std::vector<std::string>{"paint", "erase"})) << "BeginPaint erases first";

    // Qt's own repaints show what was painted; an invalidation asks the window again.
    wnd.order.clear();
    // Nothing was invalidated since the first picture, so this one must come from what is already
    // painted, without a call to either handler.
    Grab(wnd.m_hWnd);
    EXPECT_TRUE(wnd.order.empty());
    wnd.mark = RGB(0, 255, 0);
    // FALSE leaves the background unmarked for erasing, so BeginPaint sends no WM_ERASEBKGND. The
    // rectangle reaches to pixel 24 and so holds the whole mark (10 to 19); its new colour isn't
    // clipped away.
    wnd.InvalidateRect(CRect(0, 0, 25, 25), FALSE);
    CRect update;
    EXPECT_TRUE(wnd.GetUpdateRect(&update));
    EXPECT_EQ(update, CRect(0, 0, 25, 25));
    // UpdateWindow sends WM_PAINT at once, without the message loop, so the log can be checked on
    // the next line.
    wnd.UpdateWindow();
    EXPECT_EQ(wnd.order, (std::vector<std::string>{"paint"})) << "invalidated without erasing";
    EXPECT_FALSE(wnd.GetUpdateRect(&update));
    EXPECT_EQ(Grab(wnd.m_hWnd).pixel(15, 15), Rgb(RGB(0, 255, 0)));
    wnd.DestroyWindow();
}

TEST(Paint, BeginPaintValidatesWhatWasInvalidatedBeforeIt)
{
    // Else each paint asks for the next and the window paints for ever.
    CRepainted wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "repainted", WS_POPUP | WS_VISIBLE, 0, 0, 60, 30, nullptr, nullptr));
    Grab(wnd.m_hWnd);
    ASSERT_GE(wnd.paints, 1);
    CRect update;
    EXPECT_FALSE(wnd.GetUpdateRect(&update))
        << update.left << "," << update.top << " - " << update.right << "," << update.bottom;
    // How many paints the first picture takes is left open; what counts is that handling the
    // pending events adds none.
    const int paints = wnd.paints;
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd.paints, paints);
    wnd.DestroyWindow();
}

TEST(Paint, TheClassBrushErasesAndClientDCsDrawOutsideWmPaint)
{
    CWnd top, child;
    // The class keeps using this brush, so it's deleted only after the window is destroyed.
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    LPCTSTR cls = AfxRegisterWndClass(0, nullptr, green);
    ASSERT_TRUE(top.CreateEx(0, cls, "top", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
    // A class brush may be a system colour index plus one in place of a real handle; the one keeps
    // index 0 apart from a null brush.
    LPCTSTR white =
        AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1)));
    ASSERT_TRUE(child.Create(white, "child", WS_VISIBLE | WS_BORDER, CRect(50, 50, 90, 90), &top, 1));
    QImage image = Grab(top.m_hWnd);
    EXPECT_EQ(image.pixel(5, 5), Rgb(RGB(0, 160, 0)));
    // The child starts at (50, 50) with a border one pixel wide: (60, 60) lies in its client area,
    // while (50, 60) below is on the left border.
    EXPECT_EQ(image.pixel(60, 60), Rgb(GetSysColor(COLOR_WINDOW)));
    EXPECT_EQ(image.pixel(50, 60), Rgb(GetSysColor(COLOR_WINDOWFRAME))) << "the child's border";

    {
        CClientDC dc(&top);
        CBrush yellow(RGB(255, 255, 0));
        dc.FillRect(CRect(0, 0, 10, 10), &yellow);
    }
    EXPECT_EQ(Grab(top.m_hWnd).pixel(2, 2), Rgb(RGB(255, 255, 0)));
    // Invalidate erases by default. The window has no paint handler to draw the yellow again, so
    // only the class brush's green remains.
    top.Invalidate();
    EXPECT_EQ(Grab(top.m_hWnd).pixel(2, 2), Rgb(RGB(0, 160, 0))) << "an invalidated window is erased again";
    top.DestroyWindow();
    DeleteObject(green);
}

TEST(Paint, ATopLevelWindowRendersToAPicture)
{
    CWnd top, panel, edge;
    LPCTSTR face =
        AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1)));
    LPCTSTR white =
        AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1)));
    ASSERT_TRUE(top.CreateEx(0, face, "Workbench", WS_OVERLAPPEDWINDOW, 40, 40, 320, 200, nullptr, nullptr));
    ASSERT_TRUE(panel.Create(white, "panel", WS_VISIBLE | WS_BORDER, CRect(10, 10, 150, 150), &top, 1));
    // CreateEx takes the style as given, so WS_CHILD is spelled out here; CWnd::Create adds it by
    // itself.
    ASSERT_TRUE(edge.CreateEx(WS_EX_CLIENTEDGE, white, "edge", WS_CHILD | WS_VISIBLE | WS_CAPTION,
                              CRect(160, 10, 300, 150), &top, 2));
    CPainted painted;
    ASSERT_TRUE(painted.Create(nullptr, "painted", WS_VISIBLE, CRect(20, 20, 140, 60), &panel, 3));
    top.ShowWindow(SW_SHOW);
    QImage image = Grab(top.m_hWnd);
    CRect client;
    top.GetClientRect(&client);
    EXPECT_EQ(image.size(), QSize(client.Width(), client.Height()));
    // The painted window sits at (10 + 1 + 20, 10 + 1 + 20) in the top window's client area.
    EXPECT_EQ(image.pixel(31 + 15, 31 + 15), Rgb(RGB(255, 0, 0)));
    EXPECT_EQ(image.pixel(5, 5), Rgb(GetSysColor(COLOR_BTNFACE)));
    // The folder must exist already, as QImage::save doesn't create it; the expectation fails
    // otherwise.
    if (const char* dump = std::getenv("QZ_UI_DUMP")) {
        EXPECT_TRUE(image.save(QString::fromUtf8(dump) + "/window.png"));
    }
    top.DestroyWindow();
}

TEST(Paint, TheSystemRegionIsTheVisiblePartOfTheClientAreaOnTheScreen)
{
    CWnd top, below, above;
    // The origin isn't (0, 0), so client and screen coordinates differ and a mix-up would show:
    // `below` starts at (40, 50) on the screen.
    ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_POPUP | WS_VISIBLE, 30, 40, 200, 150, nullptr, nullptr));
    ASSERT_TRUE(below.Create(nullptr, "below", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 90), &top, 1));
    CClientDC dc(&below);
    // GetRandomRgn fills a region that exists already. One region and one DC serve all the queries
    // below, so each answer must follow the current stacking of the windows.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(GetRandomRgn(dc.m_hDC, region, SYSRGN), 1);
    RECT box{};
    GetRgnBox(region, &box);
    POINT origin{0, 0};
    ClientToScreen(below.m_hWnd, &origin);
    EXPECT_EQ(box.left, origin.x);
    EXPECT_EQ(box.top, origin.y);
    EXPECT_EQ(box.right - box.left, 100);
    EXPECT_EQ(box.bottom - box.top, 80);

    // A sibling made later lies below; brought to the top it takes its part away.
    ASSERT_TRUE(above.Create(nullptr, "above", WS_CHILD | WS_VISIBLE, CRect(60, 50, 160, 140), &top, 2));
    ASSERT_EQ(GetRandomRgn(dc.m_hDC, region, SYSRGN), 1);
    // In the coordinates of `below`, `above` starts at (60 - 10, 50 - 10) = (50, 40). So (60, 50)
    // lies in the overlap and (5, 5) outside it; these two points tell who owns the shared part.
    EXPECT_TRUE(PtInRegion(region, origin.x + 60, origin.y + 50));
    above.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_EQ(GetRandomRgn(dc.m_hDC, region, SYSRGN), 1);
    EXPECT_TRUE(PtInRegion(region, origin.x + 5, origin.y + 5));
    EXPECT_FALSE(PtInRegion(region, origin.x + 60, origin.y + 50));
    above.ShowWindow(SW_HIDE);
    ASSERT_EQ(GetRandomRgn(dc.m_hDC, region, SYSRGN), 1);
    EXPECT_TRUE(PtInRegion(region, origin.x + 60, origin.y + 50));

    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetRandomRgn(memory, region, SYSRGN), 0) << "a DC of no window";
    EXPECT_EQ(GetRandomRgn(dc.m_hDC, region, 1), -1);
    DeleteDC(memory);
    DeleteObject(region);
    top.DestroyWindow();
}
