// Captions and window states: the caption buttons of MDI children and their system commands, the
// maximised child's buttons in the frame's menu bar, double clicks on captions, vetoed and greyed
// closes, the system menu's entries, the placement after each change, the window manager's buttons
// of top-level frames and a picture of an MDI frame with children in every state.

#include "FrameTestUtil.h"
#include "UiTestUtil.h"

#include "gdi/qt_bridge.h"
#include "mfc/CFrameWnd.h"
#include "mfc/afxext.h"
#include "mfc/afxwin.h"
#include "mfc/qt_bridge.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

using lw::test::PumpUntil;
using namespace lw::test::frames;

namespace
{

// What the children and frames got, by name.
struct Record {
    std::vector<WPARAM> commands; // WM_SYSCOMMAND
    std::vector<WPARAM> sizes;    // WM_SIZE types
    int closes = 0;               // WM_CLOSE
    std::vector<WPARAM> loop; // WM_ENTERSIZEMOVE, WM_MOVING, 0x10000 | the edge of WM_SIZING, WM_EXITSIZEMOVE
};
std::map<std::string, Record> g_records;

class CStateChild : public CMDIChildWnd
{
  public:
    explicit CStateChild(std::string name) : m_name(std::move(name)) {}
    std::string m_name;
    bool m_vetoClose = false;
    LONG m_keepRight = -1; // WM_MOVING keeps the right edge at or left of this screen position

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        Record& r = g_records[m_name];
        if (message == WM_SYSCOMMAND)
            r.commands.push_back(wParam);
        if (message == WM_SIZE)
            r.sizes.push_back(wParam);
        if (message == WM_ENTERSIZEMOVE || message == WM_EXITSIZEMOVE || message == WM_MOVING ||
            message == WM_SIZING)
            r.loop.push_back(message == WM_SIZING ? 0x10000 | wParam : message);
        if (message == WM_MOVING && m_keepRight >= 0) {
            auto* rect = reinterpret_cast<RECT*>(lParam);
            if (rect->right > m_keepRight)
                OffsetRect(rect, m_keepRight - rect->right, 0);
        }
        if (message == WM_CLOSE) {
            ++r.closes;
            if (m_vetoClose)
                return 0;
        }
        return CMDIChildWnd::WindowProc(message, wParam, lParam);
    }
};

class CStateFrame : public CMDIFrameWnd
{
  public:
    bool m_vetoMinimize = false;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SYSCOMMAND) {
            g_records["frame"].commands.push_back(wParam);
            if (m_vetoMinimize && (wParam & 0xFFF0) == SC_MINIMIZE)
                return 0;
        }
        return CMDIFrameWnd::WindowProc(message, wParam, lParam);
    }
};

struct Mdi {
    CStateFrame* frame = nullptr;
    Mdi()
    {
        TestResources();
        g_records.clear();
        frame = new CStateFrame;
        EXPECT_TRUE(frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
        frame->MoveWindow(0, 0, 640, 420);
        frame->ShowWindow(SW_SHOW);
    }
    ~Mdi()
    {
        if (IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
    }
    CStateChild* Child(const char* name, const CRect& r)
    {
        auto* child = new CStateChild(name);
        if (!child->Create(nullptr, name, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault,
                           frame))
            return nullptr;
        child->SetTitle(name);
        child->MoveWindow(&r);
        return child;
    }
    HWND Client() const { return frame->m_hWndMDIClient; }
    QMenuBar* Bar() const { return lw::MenuBarOfWindow(frame->m_hWnd); }
};

// The screen point in the middle of the window's part that answers the hit code.
POINT PartCentre(HWND hwnd, LRESULT hit)
{
    RECT r;
    GetWindowRect(hwnd, &r);
    RECT found{r.right, r.bottom, r.left, r.top};
    // Caption parts lie in the top rows; the borders go all round.
    const bool border = hit >= HTLEFT && hit <= HTBOTTOMRIGHT;
    const LONG bottom = border ? r.bottom : std::min<LONG>(r.bottom, r.top + 40);
    for (int y = r.top; y < bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            if (SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == hit) {
                found.left = std::min<LONG>(found.left, x);
                found.top = std::min<LONG>(found.top, y);
                found.right = std::max<LONG>(found.right, x + 1);
                found.bottom = std::max<LONG>(found.bottom, y + 1);
            }
        }
    }
    EXPECT_LT(found.left, found.right) << "no part " << hit;
    return POINT{(found.left + found.right) / 2, (found.top + found.bottom) / 2};
}

// A mouse event at a screen point on the window's widget.
void MouseAt(HWND hwnd, QEvent::Type type, POINT screen)
{
    QWidget* w = lw::WidgetOfWindow(hwnd);
    ASSERT_NE(w, nullptr);
    QPoint global(screen.x, screen.y);
    QPoint local = w->mapFromGlobal(global);
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(local), QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// What the mouse does while a press is tracked: queued for the window that holds the capture.
void QueueMouse(HWND hwnd, UINT message, POINT screen)
{
    ScreenToClient(hwnd, &screen);
    PostMessageA(hwnd, message, message == WM_MOUSEMOVE ? MK_LBUTTON : 0, MAKELPARAM(screen.x, screen.y));
}

// A press and release on the window's part: the release waits for the button's tracking.
void ClickPart(HWND hwnd, LRESULT hit)
{
    POINT at = PartCentre(hwnd, hit);
    QueueMouse(hwnd, WM_LBUTTONUP, at);
    MouseAt(hwnd, QEvent::MouseButtonPress, at);
    lw::test::PumpUntil(lw::test::Settled());
}

// A click on the maximised child's button in the menu bar (0 minimise, 1 restore, 2 close).
void ClickBarButton(QMenuBar* bar, int index)
{
    QWidget* buttons = bar->cornerWidget(Qt::TopRightCorner);
    ASSERT_NE(buttons, nullptr);
    ASSERT_TRUE(buttons->isVisible());
    int cell = buttons->width() / 3;
    QPoint local(index * cell + cell / 2, buttons->height() / 2);
    QPoint global = buttons->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(global), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(buttons, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), QPointF(global), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(buttons, &release);
}

WINDOWPLACEMENT PlacementOf(HWND hwnd)
{
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    EXPECT_TRUE(GetWindowPlacement(hwnd, &wp));
    return wp;
}

CRect ChildRect(HWND hwnd)
{
    CRect r;
    GetWindowRect(hwnd, &r);
    ScreenToClient(GetParent(hwnd), reinterpret_cast<POINT*>(&r.left));
    ScreenToClient(GetParent(hwnd), reinterpret_cast<POINT*>(&r.right));
    return r;
}

} // namespace

// A rectangle as its four numbers, for readable failures.
std::vector<LONG> Edges(const RECT& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

TEST(Captions, EachButtonOfAnMdiChildSendsItsSystemCommandAndGivesItsState)
{
    Mdi m;
    const CRect normal(20, 20, 320, 240);
    CStateChild* child = m.Child("Cells", normal);
    ASSERT_NE(child, nullptr);
    HWND h = child->m_hWnd;
    CRect area;
    GetClientRect(m.Client(), &area);
    const CRect icon(0, area.bottom - GetSystemMetrics(SM_CYMINIMIZED), GetSystemMetrics(SM_CXMINIMIZED),
                     area.bottom);

    struct Step {
        const char* what;
        bool inMenuBar;
        LRESULT hit;
        WPARAM command;
        UINT showCmd;
        WPARAM size;
    };
    const Step steps[] = {
        {"minimise", false, HTMINBUTTON, SC_MINIMIZE, SW_SHOWMINIMIZED, SIZE_MINIMIZED},
        {"restore from the minimised caption", false, HTMINBUTTON, SC_RESTORE, SW_SHOWNORMAL, SIZE_RESTORED},
        {"maximise", false, HTMAXBUTTON, SC_MAXIMIZE, SW_SHOWMAXIMIZED, SIZE_MAXIMIZED},
        {"restore in the menu bar", true, HTMAXBUTTON, SC_RESTORE, SW_SHOWNORMAL, SIZE_RESTORED},
        {"maximise again", false, HTMAXBUTTON, SC_MAXIMIZE, SW_SHOWMAXIMIZED, SIZE_MAXIMIZED},
        {"minimise in the menu bar", true, HTMINBUTTON, SC_MINIMIZE, SW_SHOWMINIMIZED, SIZE_MINIMIZED},
        {"restore to maximised", false, HTMINBUTTON, SC_RESTORE, SW_SHOWMAXIMIZED, SIZE_MAXIMIZED},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        Record& r = g_records["Cells"];
        r.commands.clear();
        r.sizes.clear();
        if (s.inMenuBar)
            ClickBarButton(m.Bar(), s.hit == HTMINBUTTON ? 0 : 1);
        else
            ClickPart(h, s.hit);
        ASSERT_EQ(r.commands, std::vector<WPARAM>{s.command}); // exactly the button's code
        ASSERT_FALSE(r.sizes.empty());
        EXPECT_EQ(r.sizes.back(), s.size);
        WINDOWPLACEMENT wp = PlacementOf(h);
        EXPECT_EQ(wp.showCmd, s.showCmd);
        EXPECT_EQ(CRect(wp.rcNormalPosition), normal);
        QWidget* corner = m.Bar()->cornerWidget(Qt::TopRightCorner);
        bool buttonsShown = corner && corner->isVisible();
        EXPECT_EQ(buttonsShown, s.showCmd == SW_SHOWMAXIMIZED);
        switch (s.showCmd) {
        case SW_SHOWMINIMIZED:
            EXPECT_TRUE(IsIconic(h));
            EXPECT_EQ(ChildRect(h), icon);
            EXPECT_EQ(wp.ptMinPosition.x, icon.left);
            EXPECT_EQ(wp.ptMinPosition.y, icon.top);
            EXPECT_EQ(wp.flags & WPF_RESTORETOMAXIMIZED,
                      s.hit == HTMINBUTTON && s.inMenuBar ? WPF_RESTORETOMAXIMIZED : 0u);
            break;
        case SW_SHOWMAXIMIZED: {
            EXPECT_TRUE(IsZoomed(h));
            // The child's client area fills the MDI client; its caption lies outside.
            CRect c;
            child->GetClientRect(&c);
            EXPECT_EQ(c.Size(), area.Size());
            CPoint origin(0, 0);
            child->ClientToScreen(&origin);
            CPoint clientOrigin(0, 0);
            ::ClientToScreen(m.Client(), &clientOrigin);
            EXPECT_EQ(origin, clientOrigin);
            break;
        }
        default:
            EXPECT_FALSE(IsIconic(h) || IsZoomed(h));
            EXPECT_EQ(ChildRect(h), normal);
            break;
        }
    }
    // The close button in the menu bar closes the maximised child.
    g_records["Cells"].commands.clear();
    ClickBarButton(m.Bar(), 2);
    EXPECT_EQ(g_records["Cells"].commands, std::vector<WPARAM>{SC_CLOSE});
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(m.Bar()->cornerWidget(Qt::TopRightCorner) &&
                 m.Bar()->cornerWidget(Qt::TopRightCorner)->isVisible());
}

TEST(Captions, CloseButtonTracksTheMouseAndAVetoedOrGreyedCloseKeepsTheWindow)
{
    Mdi m;
    CStateChild* child = m.Child("Nuclei", CRect(30, 30, 330, 230));
    ASSERT_NE(child, nullptr);
    HWND h = child->m_hWnd;
    Record& r = g_records["Nuclei"];

    // Pressed, moved off and released there: nothing; moved back on before the release: the close.
    POINT on = PartCentre(h, HTCLOSE);
    POINT off{on.x - 60, on.y + 80};
    QueueMouse(h, WM_MOUSEMOVE, off);
    QueueMouse(h, WM_LBUTTONUP, off);
    MouseAt(h, QEvent::MouseButtonPress, on);
    ASSERT_TRUE(lw::test::PumpUntil(lw::test::Settled()));
    EXPECT_TRUE(r.commands.empty());
    EXPECT_TRUE(IsWindow(h));

    child->m_vetoClose = true;
    QueueMouse(h, WM_MOUSEMOVE, off);
    QueueMouse(h, WM_MOUSEMOVE, on);
    QueueMouse(h, WM_LBUTTONUP, on);
    MouseAt(h, QEvent::MouseButtonPress, on);
    ASSERT_TRUE(lw::test::PumpUntil([&] { return r.closes > 0; }));
    EXPECT_EQ(r.commands, std::vector<WPARAM>{SC_CLOSE});
    EXPECT_EQ(r.closes, 1);
    EXPECT_TRUE(IsWindow(h)); // the procedure said no

    // A greyed Close in the system menu greys the button: a click does nothing.
    HMENU system = GetSystemMenu(h, FALSE);
    EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    r.commands.clear();
    ClickPart(h, HTCLOSE);
    EXPECT_TRUE(r.commands.empty());
    EXPECT_TRUE(IsWindow(h));

    EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    child->m_vetoClose = false;
    ClickPart(h, HTCLOSE);
    EXPECT_EQ(r.commands, std::vector<WPARAM>{SC_CLOSE});
    EXPECT_FALSE(IsWindow(h));
}

TEST(Captions, ADoubleClickOnTheCaptionMaximisesAndRestores)
{
    Mdi m;
    CStateChild* child = m.Child("Plane", CRect(10, 10, 300, 200));
    ASSERT_NE(child, nullptr);
    HWND h = child->m_hWnd;
    Record& r = g_records["Plane"];
    auto doubleClick = [&](HWND hwnd) {
        POINT at = PartCentre(hwnd, HTCAPTION);
        QueueMouse(hwnd, WM_LBUTTONUP, at); // the first press starts a move that ends there
        MouseAt(hwnd, QEvent::MouseButtonPress, at);
        MouseAt(hwnd, QEvent::MouseButtonDblClick, at);
        MouseAt(hwnd, QEvent::MouseButtonRelease, at);
    };
    doubleClick(h);
    // The first press starts a move (0xF012); the double click maximises with 0xF032, not the button's code.
    EXPECT_EQ(r.commands, (std::vector<WPARAM>{SC_MOVE | HTCAPTION, SC_MAXIMIZE | HTCAPTION}));
    EXPECT_TRUE(IsZoomed(h));
    EXPECT_EQ(PlacementOf(h).showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));

    // The maximised child's caption is out of sight: minimised, its caption restores it.
    ClickBarButton(m.Bar(), 0);
    ASSERT_TRUE(IsIconic(h));
    r.commands.clear();
    doubleClick(h);
    EXPECT_EQ(r.commands, (std::vector<WPARAM>{SC_MOVE | HTCAPTION, SC_RESTORE | HTCAPTION}));
    EXPECT_TRUE(IsZoomed(h)); // it was maximised before

    // A child window with a caption of its own, maximised and restored inside its parent.
    lw::test::Probe probe;
    HWND plain =
        lw::test::CreateProbe(&probe, WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX, 20,
                              20, 200, 120, m.Client(), 0, 0, false);
    ASSERT_NE(plain, nullptr);
    doubleClick(plain);
    EXPECT_TRUE(IsZoomed(plain));
    doubleClick(plain);
    EXPECT_FALSE(IsZoomed(plain));
    std::vector<WPARAM> codes;
    for (const auto& rec : probe.Only({WM_SYSCOMMAND}))
        codes.push_back(rec.wParam);
    // A maximised window does not move.
    EXPECT_EQ(codes,
              (std::vector<WPARAM>{SC_MOVE | HTCAPTION, SC_MAXIMIZE | HTCAPTION, SC_RESTORE | HTCAPTION}));
    DestroyWindow(plain);
}

TEST(Captions, TheCaptionMovesAChildAndItsBorderSizesIt)
{
    Mdi m;
    CStateChild* child = m.Child("Moved", CRect(20, 20, 300, 200));
    ASSERT_NE(child, nullptr);
    HWND h = child->m_hWnd;
    Record& r = g_records["Moved"];
    // The mouse goes half the way, then all of it, and is released there (or Escape comes first).
    auto drag = [&](LRESULT hit, POINT by, bool escape) {
        POINT at = PartCentre(h, hit);
        POINT half{at.x + by.x / 2, at.y + by.y / 2}, end{at.x + by.x, at.y + by.y};
        std::vector<std::function<void()>> steps = {
            [&] { MouseAt(h, QEvent::MouseMove, half); },
            [&] { MouseAt(h, QEvent::MouseMove, end); },
        };
        if (escape)
            steps.push_back([&] { PostMessageA(h, WM_KEYDOWN, VK_ESCAPE, 1); });
        steps.push_back([&] { MouseAt(h, QEvent::MouseButtonRelease, end); });
        size_t next = 0;
        QTimer timer; // runs inside the loop that the press starts
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (next < steps.size())
                steps[next++]();
        });
        timer.start(1);
        MouseAt(h, QEvent::MouseButtonPress, at);
        timer.stop();
        EXPECT_GE(next, steps.size() - 1);
    };
    // WM_ENTERSIZEMOVE, then one step or more (moves may come together), then WM_EXITSIZEMOVE.
    auto loopWas = [&](WPARAM step) {
        bool ok =
            r.loop.size() >= 3 && r.loop.front() == WM_ENTERSIZEMOVE && r.loop.back() == WM_EXITSIZEMOVE;
        for (size_t i = 1; ok && i + 1 < r.loop.size(); ++i)
            ok = r.loop[i] == step;
        return ok;
    };
    drag(HTCAPTION, POINT{30, 20}, false);
    EXPECT_EQ(r.commands, std::vector<WPARAM>{SC_MOVE | HTCAPTION}); // 0xF012
    EXPECT_TRUE(loopWas(WM_MOVING));
    EXPECT_EQ(Edges(ChildRect(h)), Edges(CRect(50, 40, 330, 220)));

    r.commands.clear();
    r.loop.clear();
    drag(HTBOTTOMRIGHT, POINT{40, 25}, false);
    EXPECT_EQ(r.commands, std::vector<WPARAM>{SC_SIZE + WMSZ_BOTTOMRIGHT});
    EXPECT_TRUE(loopWas(0x10000 | WMSZ_BOTTOMRIGHT));
    EXPECT_EQ(Edges(ChildRect(h)), Edges(CRect(50, 40, 370, 245)));
    EXPECT_EQ(PlacementOf(h).rcNormalPosition.right, 370);

    // Escape puts the window back; a WM_MOVING handler decides where it goes.
    drag(HTCAPTION, POINT{-25, 10}, true);
    EXPECT_EQ(Edges(ChildRect(h)), Edges(CRect(50, 40, 370, 245)));
    CRect screen;
    GetWindowRect(h, &screen);
    child->m_keepRight = screen.right + 5;
    drag(HTCAPTION, POINT{60, 0}, false);
    EXPECT_EQ(Edges(ChildRect(h)), Edges(CRect(55, 40, 375, 245)));
}

TEST(Captions, TheSystemMenuFollowsTheStateAndSendsItsCommand)
{
    Mdi m;
    CStateChild* child = m.Child("Stack", CRect(10, 10, 300, 200));
    ASSERT_NE(child, nullptr);
    HWND h = child->m_hWnd;

    struct Case {
        const char* state;
        int show;
        std::vector<std::string> enabled;
        const char* choose; // the entry chosen at the end
        WPARAM command;
    };
    const Case cases[] = {
        {"normal",
         SW_SHOWNORMAL,
         {"&Move", "&Size", "Mi&nimize", "Ma&ximize", "&Close\tCtrl+F4", "Nex&t\tCtrl+F6"},
         "Ma&ximize",
         SC_MAXIMIZE},
        {"minimised",
         SW_MINIMIZE,
         {"&Restore", "&Move", "Ma&ximize", "&Close\tCtrl+F4", "Nex&t\tCtrl+F6"},
         "&Restore",
         SC_RESTORE},
        {"maximised",
         SW_MAXIMIZE,
         {"&Restore", "Mi&nimize", "&Close\tCtrl+F4", "Nex&t\tCtrl+F6"},
         "Mi&nimize",
         SC_MINIMIZE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        child->ShowWindow(c.show);
        std::vector<std::string> enabled;
        std::string bold;
        bool chose = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QMenu* menu = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible())
                    menu = m;
            }
            if (!menu || chose)
                return;
            chose = true;
            for (QAction* a : menu->actions()) {
                if (!a->isSeparator() && a->isEnabled())
                    enabled.push_back(a->text().toStdString());
                if (a->font().bold())
                    bold = a->text().toStdString();
            }
            for (QAction* a : menu->actions()) {
                if (a->text().toStdString() == c.choose) {
                    menu->setActiveAction(a);
                    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                    QCoreApplication::sendEvent(menu, &enter);
                    break;
                }
            }
        });
        poll.start(5);
        g_records["Stack"].commands.clear();
        if (c.show == SW_MAXIMIZE) {
            QWidget* icon = m.Bar()->cornerWidget(Qt::TopLeftCorner);
            ASSERT_NE(icon, nullptr);
            ASSERT_TRUE(icon->isVisible());
            QPoint local(icon->width() / 2, icon->height() / 2);
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(icon->mapToGlobal(local)),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(icon, &press);
        } else {
            ClickPart(h, HTSYSMENU);
        }
        poll.stop();
        ASSERT_TRUE(chose);
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(bold, c.show == SW_MINIMIZE ? "&Restore" : "&Close\tCtrl+F4");
        ASSERT_TRUE(PumpUntil([&] { return !g_records["Stack"].commands.empty(); }));
        EXPECT_EQ(g_records["Stack"].commands, std::vector<WPARAM>{c.command});
    }
    EXPECT_TRUE(IsIconic(h)); // the last entry chosen minimised it
}

TEST(Captions, MinimisedChildrenKeepToTheBottomAndMaximisedOnesFillTheClient)
{
    Mdi m;
    CStateChild* a = m.Child("A", CRect(10, 10, 200, 150));
    CStateChild* b = m.Child("B", CRect(40, 40, 240, 180));
    CStateChild* c = m.Child("C", CRect(70, 70, 280, 210));
    ASSERT_TRUE(a && b && c);
    a->ShowWindow(SW_MINIMIZE);
    b->ShowWindow(SW_MINIMIZE);
    CRect slot0 = ChildRect(a->m_hWnd), slot1 = ChildRect(b->m_hWnd);
    EXPECT_EQ(slot1.left, slot0.right);
    EXPECT_EQ(slot1.top, slot0.top);
    // Moved away and arranged again.
    a->SetWindowPos(nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageA(m.Client(), WM_MDIICONARRANGE, 0, 0);
    EXPECT_EQ(ChildRect(a->m_hWnd), slot0);
    EXPECT_EQ(ChildRect(b->m_hWnd), slot1);
    // A third one takes the next free place.
    c->ShowWindow(SW_MINIMIZE);
    EXPECT_EQ(ChildRect(c->m_hWnd).left, slot1.right);
    c->ShowWindow(SW_RESTORE);

    // Maximising one of two restores the other; the one maximised is active.
    a->ShowWindow(SW_RESTORE);
    b->ShowWindow(SW_RESTORE);
    a->MDIMaximize();
    EXPECT_TRUE(IsZoomed(a->m_hWnd));
    b->MDIMaximize();
    EXPECT_TRUE(IsZoomed(b->m_hWnd));
    EXPECT_FALSE(IsZoomed(a->m_hWnd));
    EXPECT_EQ(m.frame->MDIGetActive(), b);

    // The frame grows: the maximised child follows, minimised ones stay at the bottom.
    c->ShowWindow(SW_MINIMIZE);
    m.frame->MoveWindow(0, 0, 700, 500);
    CRect area, inner;
    GetClientRect(m.Client(), &area);
    b->GetClientRect(&inner);
    EXPECT_EQ(inner.Size(), area.Size());
    EXPECT_EQ(ChildRect(c->m_hWnd).bottom, area.bottom);
}

TEST(Captions, TheFrameCaptionNamesTheMaximisedChild)
{
    Mdi m;
    CStateChild* child = m.Child("Cells", CRect(10, 10, 300, 200));
    ASSERT_NE(child, nullptr);
    auto title = [&] {
        m.frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
        CString text;
        m.frame->GetWindowText(text);
        return std::string(text);
    };
    EXPECT_EQ(title(), "Cells - Workbench");
    child->MDIMaximize();
    EXPECT_EQ(title(), "Workbench - [Cells]");
    child->SetWindowText("Cells:2");
    EXPECT_EQ(title(), "Workbench - [Cells:2]");
    m.frame->SetWindowText("Bench");
    EXPECT_EQ(title(), "Bench - [Cells:2]");
    child->MDIRestore();
    EXPECT_EQ(title(), "Cells - Workbench");
    child->MDIMaximize();
    child->MDIDestroy();
    EXPECT_EQ(title(), "Workbench");
}

// A child's caption is the layer's own drawing: a new text paints it again, as a renamed
// document's frame shows its new title at once.
TEST(Captions, ANewTextPaintsTheChildsCaptionAgain)
{
    Mdi m;
    CStateChild* child = m.Child("Cells", CRect(10, 10, 300, 200));
    ASSERT_NE(child, nullptr);
    QWidget* widget = lw::WidgetOfWindow(child->m_hWnd);
    ASSERT_NE(widget, nullptr);
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            count += e->type() == QEvent::Paint;
            return false;
        }
    } paints;
    widget->installEventFilter(&paints);
    ASSERT_TRUE(PumpUntil(lw::test::Settled()));
    paints.count = 0;
    child->SetWindowText("calcium");
    EXPECT_TRUE(PumpUntil([&] { return paints.count > 0; }, 2000)) << "the caption kept the old text";
    widget->removeEventFilter(&paints);
}

TEST(Captions, TheWindowManagersButtonsReachTheFrameAsSystemCommands)
{
    Mdi m;
    QWidget* w = lw::WidgetOfWindow(m.frame->m_hWnd);
    ASSERT_NE(w, nullptr);
    Record& r = g_records["frame"];
    w->setWindowState(Qt::WindowMaximized);
    ASSERT_TRUE(PumpUntil([&] { return !r.commands.empty(); }));
    EXPECT_EQ(r.commands, std::vector<WPARAM>{SC_MAXIMIZE});
    EXPECT_TRUE(m.frame->IsZoomed());

    // The frame keeps its state when its procedure does not pass the command on.
    m.frame->m_vetoMinimize = true;
    r.commands.clear();
    w->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(PumpUntil([&] { return !r.commands.empty(); }));
    EXPECT_EQ(r.commands, std::vector<WPARAM>{SC_MINIMIZE});
    EXPECT_FALSE(m.frame->IsIconic());
    EXPECT_TRUE(m.frame->IsZoomed());
    EXPECT_EQ(w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), Qt::WindowMaximized);

    r.commands.clear();
    w->setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(PumpUntil([&] { return !r.commands.empty(); }));
    EXPECT_EQ(r.commands, std::vector<WPARAM>{SC_RESTORE});
    EXPECT_FALSE(m.frame->IsZoomed());
}

TEST(Captions, AnMdiFrameWithANormalAMinimisedAndAMaximisedChild)
{
    Mdi m;
    CStateChild* normal = m.Child("Cells.ics", CRect(10, 10, 300, 220));
    CStateChild* minimised = m.Child("Nuclei.ics", CRect(160, 90, 480, 320));
    CStateChild* maximised = m.Child("Membrane.ics", CRect(60, 40, 380, 260));
    ASSERT_TRUE(normal && minimised && maximised);
    minimised->ShowWindow(SW_MINIMIZE);
    normal->MDIActivate();
    ASSERT_TRUE(lw::test::PumpUntil(lw::test::Settled()));
    QWidget* widget = lw::WidgetOfWindow(m.frame->m_hWnd);
    ASSERT_NE(widget, nullptr);
    DumpWindow(m.frame->m_hWnd, "mdi-states-before-maximising");
    QImage before = widget->grab().toImage();
    // The minimised child at the bottom left: its raised frame around its caption.
    CRect icon = ChildRect(minimised->m_hWnd);
    EXPECT_EQ(icon.left, 0);
    CPoint corner = icon.TopLeft();
    ::ClientToScreen(m.Client(), &corner);
    QPoint origin = widget->mapFromGlobal(QPoint(corner.x, corner.y));
    EXPECT_EQ(before.pixelColor(origin), QColor(212, 208, 200));
    EXPECT_EQ(before.pixelColor(origin + QPoint(1, 1)), QColor(255, 255, 255));

    maximised->MDIMaximize();
    ASSERT_TRUE(lw::test::PumpUntil(lw::test::Settled()));
    DumpWindow(m.frame->m_hWnd, "mdi-states");
    QImage after = widget->grab().toImage();
    QMenuBar* bar = m.Bar();
    ASSERT_NE(bar, nullptr);
    QWidget* buttons = bar->cornerWidget(Qt::TopRightCorner);
    QWidget* sysIcon = bar->cornerWidget(Qt::TopLeftCorner);
    ASSERT_TRUE(buttons && sysIcon);
    EXPECT_TRUE(buttons->isVisible() && sysIcon->isVisible());
    // The buttons at the right end of the bar, three menu-bar buttons wide; the icon at its left end.
    EXPECT_EQ(buttons->width(), 3 * GetSystemMetrics(SM_CXMENUSIZE));
    EXPECT_EQ(buttons->geometry().right(), bar->width() - 1);
    EXPECT_EQ(sysIcon->geometry().left(), 0);
    // The maximised child's white client fills the workspace: no workspace grey is left.
    QColor workspace(128, 128, 128);
    EXPECT_NE(after.pixelColor(after.width() - 10, after.height() - 10), workspace);
    EXPECT_NE(after.pixelColor(20, after.height() - 10), workspace);
}

TEST(Captions, AFloatingBarsFrameHasACloseButtonThatHidesTheBar)
{
    TestResources();
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "Bars", WS_OVERLAPPEDWINDOW, CRect(40, 40, 560, 400)));
    auto* bar = new CToolBar;
    bar->m_bAutoDelete = TRUE;
    const UINT buttons[] = {ID_VIEW_GRID, ID_VIEW_REFRESH};
    ASSERT_TRUE(bar->CreateEx(frame, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP, CRect(), 0xE800));
    ASSERT_TRUE(bar->SetButtons(buttons, 2));
    bar->SetWindowText("Standard");
    bar->EnableDocking(CBRS_ALIGN_ANY);
    frame->EnableDocking(CBRS_ALIGN_ANY);
    frame->DockControlBar(bar);
    frame->ShowWindow(SW_SHOW);
    frame->FloatControlBar(bar, CPoint(300, 250));
    ASSERT_TRUE(bar->IsFloating());
    CFrameWnd* mini = bar->GetParentFrame();
    ASSERT_TRUE(mini && mini != frame);
    QWidget* w = lw::WidgetOfWindow(mini->m_hWnd);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(mini->GetStyle() & WS_SYSMENU);
    // The frame's caption is its own, with or without a window manager: the manager leaves it
    // undecorated, and the caption and its close box answer their hit codes.
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    auto* dock = dynamic_cast<CMiniDockFrameWnd*>(mini);
    ASSERT_NE(dock, nullptr);
    CRect caption = dock->CaptionRect(), box = dock->CloseBoxRect();
    ASSERT_GT(caption.Height(), 8);
    mini->ClientToScreen(&caption);
    mini->ClientToScreen(&box);
    EXPECT_EQ(mini->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(caption.left + 4, caption.CenterPoint().y)),
              HTCAPTION);
    EXPECT_EQ(mini->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(box.CenterPoint().x, box.CenterPoint().y)),
              HTCLOSE);
    mini->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const QImage picture = w->grab().toImage();
    lw::test::frames::DumpWindow(mini->m_hWnd, "floating-bar-caption");
    // The caption shows in the caption colour, its title and close box over it.
    const QColor captionColour = picture.pixelColor(caption.left - w->mapToGlobal(QPoint()).x() + 1, 2);
    EXPECT_EQ(captionColour.rgb() & 0xFFFFFF,
              lw::QColorOfColorRef(GetSysColor(COLOR_ACTIVECAPTION)).rgb() & 0xFFFFFF);

    // A press on the caption moves the frame with the mouse.
    CRect before;
    mini->GetWindowRect(&before);
    const POINT grip{caption.left + 4, caption.CenterPoint().y}, to{grip.x + 30, grip.y + 20};
    const HWND h = mini->m_hWnd;
    int step = 0;
    QTimer timer; // runs inside the loop that the press starts
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (step++ == 0)
            MouseAt(h, QEvent::MouseMove, to);
        else if (step == 2)
            MouseAt(h, QEvent::MouseButtonRelease, to);
    });
    timer.start(1);
    MouseAt(h, QEvent::MouseButtonPress, grip);
    timer.stop();
    CRect after;
    mini->GetWindowRect(&after);
    EXPECT_EQ(after.TopLeft(), before.TopLeft() + CSize(30, 20));
    EXPECT_EQ(GetCapture(), nullptr);

    // Its close box: the bar is hidden, the frame with it, and both stay for later.
    mini->SendMessage(WM_NCLBUTTONDOWN, HTCLOSE, MAKELPARAM(box.CenterPoint().x, box.CenterPoint().y));
    EXPECT_FALSE(bar->IsWindowVisible());
    EXPECT_FALSE(mini->IsWindowVisible());
    EXPECT_TRUE(IsWindow(mini->m_hWnd));
    frame->ShowControlBar(bar, TRUE, FALSE);
    EXPECT_TRUE(mini->IsWindowVisible());
    // A close from the desktop (Alt+F4 to the frame) does the same.
    w->close();
    EXPECT_FALSE(bar->IsWindowVisible());
    EXPECT_TRUE(IsWindow(mini->m_hWnd));
    frame->DestroyWindow();
}
