// Qt's key and mouse events become window messages with Windows parameters.

#include "UiTestUtil.h"

#include "mfc/commdlg.h"
#include "mfc/qt_bridge.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

using lw::test::Probe;

namespace
{

void SendKey(QWidget* w, QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text,
             bool autoRepeat = false)
{
    QKeyEvent e(type, key, mods, text, autoRepeat);
    QCoreApplication::sendEvent(w, &e);
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, mods);
    QCoreApplication::sendEvent(w, &e);
}

struct KeyCase {
    int key;
    Qt::KeyboardModifiers mods;
    const char* text;
    UINT down; // WM_KEYDOWN or WM_SYSKEYDOWN
    WPARAM vk;
    std::string chars; // what WM_CHAR / WM_SYSCHAR bring, one byte each
    bool extended;
};

class Keys : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(Keys, BecomeKeyMessagesWithVirtualKeyCodesThenCharacters)
{
    const KeyCase& c = GetParam();
    Probe probe;
    HWND hwnd = lw::test::CreateProbe(&probe, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 100, 100);
    SetFocus(hwnd);
    QWidget* widget = lw::WidgetOfWindow(hwnd);
    probe.Clear();
    SendKey(widget, QEvent::KeyPress, c.key, c.mods, QString::fromUtf8(c.text));
    SendKey(widget, QEvent::KeyRelease, c.key, c.mods, QString::fromUtf8(c.text));
    UINT charMessage = c.down == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    auto got = probe.Only({WM_KEYDOWN, WM_SYSKEYDOWN, WM_KEYUP, WM_SYSKEYUP, WM_CHAR, WM_SYSCHAR});
    ASSERT_EQ(got.size(), 2 + c.chars.size());
    EXPECT_EQ(got[0].message, c.down);
    EXPECT_EQ(got[0].wParam, c.vk);
    EXPECT_EQ(LOWORD(got[0].lParam), 1) << "repeat count";
    EXPECT_EQ((HIWORD(got[0].lParam) & KF_EXTENDED) != 0, c.extended);
    EXPECT_EQ(HIWORD(got[0].lParam) & KF_UP, 0);
    for (size_t i = 0; i < c.chars.size(); ++i) {
        EXPECT_EQ(got[1 + i].message, charMessage);
        EXPECT_EQ(got[1 + i].wParam, static_cast<unsigned char>(c.chars[i]));
    }
    const auto& up = got.back();
    EXPECT_EQ(up.message, c.down + 1);
    EXPECT_EQ(up.wParam, c.vk);
    EXPECT_EQ(HIWORD(up.lParam) & (KF_UP | KF_REPEAT), KF_UP | KF_REPEAT);
    DestroyWindow(hwnd);
}

INSTANTIATE_TEST_SUITE_P(
    Input, Keys,
    ::testing::Values(KeyCase{Qt::Key_A, Qt::NoModifier, "a", WM_KEYDOWN, 'A', "a", false},
                      KeyCase{Qt::Key_A, Qt::ShiftModifier, "A", WM_KEYDOWN, 'A', "A", false},
                      KeyCase{Qt::Key_A, Qt::ControlModifier, "", WM_KEYDOWN, 'A', "\x01", false},
                      KeyCase{Qt::Key_Return, Qt::NoModifier, "\r", WM_KEYDOWN, VK_RETURN, "\r", false},
                      KeyCase{Qt::Key_Escape, Qt::NoModifier, "", WM_KEYDOWN, VK_ESCAPE, "\x1b", false},
                      KeyCase{Qt::Key_F5, Qt::NoModifier, "", WM_KEYDOWN, VK_F5, "", false},
                      KeyCase{Qt::Key_Left, Qt::NoModifier, "", WM_KEYDOWN, VK_LEFT, "", true},
                      KeyCase{Qt::Key_Delete, Qt::NoModifier, "\x7f", WM_KEYDOWN, VK_DELETE, "", true},
                      KeyCase{Qt::Key_5, Qt::KeypadModifier, "5", WM_KEYDOWN, VK_NUMPAD5, "5", false},
                      KeyCase{Qt::Key_Period, Qt::NoModifier, ".", WM_KEYDOWN, VK_OEM_PERIOD, ".", false},
                      KeyCase{Qt::Key_X, Qt::AltModifier, "x", WM_SYSKEYDOWN, 'X', "x", false},
                      KeyCase{Qt::Key_Adiaeresis, Qt::NoModifier, "\xc3\xa4", WM_KEYDOWN, VK_PACKET,
                              "\xc3\xa4", false}));

} // namespace

TEST(Input, KeyStateFollowsTheKeysAndRepeatsAreMarked)
{
    Probe probe;
    HWND hwnd = lw::test::CreateProbe(&probe, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    SetFocus(hwnd);
    QWidget* widget = lw::WidgetOfWindow(hwnd);
    SendKey(widget, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, "");
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    SendKey(widget, QEvent::KeyPress, Qt::Key_B, Qt::ShiftModifier, "B");
    SendKey(widget, QEvent::KeyPress, Qt::Key_B, Qt::ShiftModifier, "B", true);
    EXPECT_LT(GetKeyState('B'), 0);
    SendKey(widget, QEvent::KeyRelease, Qt::Key_B, Qt::ShiftModifier, "B");
    SendKey(widget, QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, "");
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState('B'), 0);
    auto downs = probe.Only({WM_KEYDOWN});
    ASSERT_EQ(downs.size(), 3u);
    EXPECT_EQ(HIWORD(downs[1].lParam) & KF_REPEAT, 0);
    EXPECT_EQ(HIWORD(downs[2].lParam) & KF_REPEAT, KF_REPEAT);
    DestroyWindow(hwnd);
}

TEST(Input, AMessageBoxShownDuringAPressTakesTheReleaseWithIt)
{
    Probe probe;
    HWND hwnd = lw::test::CreateProbe(&probe, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    QWidget* widget = lw::WidgetOfWindow(hwnd);
    SendMouse(widget, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
    // The box is answered while the button is up again: the window never sees that release.
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->accept();
    });
    lw::MessageBoxQt(hwnd, "while pressed", "Qz", MB_OK);
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
    DestroyWindow(hwnd);
}

// The choosers are Qt's own windows too: a release over one never reaches the window pressed.
TEST(Input, AChooserShownDuringAPressTakesTheReleaseWithIt)
{
    struct Case {
        const char* name;
        std::function<void()> show;
    };
    // Ends the first visible dialog of the type once the chooser's loop runs.
    auto rejectWhenShown = [](auto* typed) {
        using Dialog = std::remove_pointer_t<decltype(typed)>;
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<Dialog*>(top);
                if (!d)
                    d = top->findChild<Dialog*>();
                if (d && d->isVisible()) {
                    timer->stop();
                    timer->deleteLater();
                    d->reject();
                    return;
                }
            }
        });
        timer->start(10);
    };
    const Case cases[] = {
        {"colour",
         [&] {
             rejectWhenShown(static_cast<QColorDialog*>(nullptr));
             CHOOSECOLORA cc{};
             cc.lStructSize = sizeof(cc);
             ChooseColorA(&cc);
         }},
        {"file",
         [&] {
             rejectWhenShown(static_cast<QFileDialog*>(nullptr));
             char name[260] = {};
             OPENFILENAMEA ofn{};
             ofn.lStructSize = sizeof(ofn);
             ofn.lpstrFile = name;
             ofn.nMaxFile = sizeof(name);
             GetOpenFileNameA(&ofn);
         }},
    };
    for (const Case& c : cases) {
        Probe probe;
        HWND hwnd = lw::test::CreateProbe(&probe, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
        QWidget* widget = lw::WidgetOfWindow(hwnd);
        SendMouse(widget, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
        EXPECT_LT(GetKeyState(VK_LBUTTON), 0) << c.name;
        c.show();
        EXPECT_GE(GetKeyState(VK_LBUTTON), 0) << c.name;
        DestroyWindow(hwnd);
    }
}

TEST(Input, MouseMessagesCarryButtonsKeysAndClientCoordinates)
{
    Probe parentProbe, probe;
    HWND top = lw::test::CreateProbe(&parentProbe, WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
    HWND child = lw::test::CreateProbe(&probe, WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 80, 80, top, 5);
    HWND plain = lw::test::CreateProbe(&probe, WS_CHILD | WS_VISIBLE, 100, 10, 50, 50, top, 6, 0, false);
    QWidget* w = lw::WidgetOfWindow(child);
    QWidget* p = lw::WidgetOfWindow(plain);
    probe.Clear();
    parentProbe.Clear();

    // Widget (6, 7) is client (5, 6): the border takes one pixel.
    SendMouse(w, QEvent::MouseButtonPress, QPoint(6, 7), Qt::LeftButton, Qt::LeftButton,
              Qt::ShiftModifier | Qt::ControlModifier);
    SendMouse(w, QEvent::MouseButtonRelease, QPoint(6, 7), Qt::LeftButton, Qt::NoButton);
    auto got = probe.Only({WM_SETCURSOR, WM_LBUTTONDOWN, WM_LBUTTONUP});
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].message, static_cast<UINT>(WM_SETCURSOR));
    EXPECT_EQ(LOWORD(got[0].lParam), HTCLIENT);
    EXPECT_EQ(HIWORD(got[0].lParam), WM_LBUTTONDOWN);
    EXPECT_EQ(got[1].message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(got[1].wParam, MK_LBUTTON | MK_SHIFT | MK_CONTROL);
    EXPECT_EQ(got[1].lParam, MAKELPARAM(5, 6));
    EXPECT_EQ(got[3].message, static_cast<UINT>(WM_LBUTTONUP));
    EXPECT_EQ(got[3].wParam, 0u);
    auto notes = parentProbe.Only({WM_PARENTNOTIFY});
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(LOWORD(notes[0].wParam), WM_LBUTTONDOWN);
    EXPECT_EQ(notes[0].lParam, MAKELPARAM(16, 17)) << "in the parent's client coordinates";

    // Double clicks: only classes with CS_DBLCLKS get WM_LBUTTONDBLCLK.
    probe.Clear();
    SendMouse(w, QEvent::MouseButtonDblClick, QPoint(6, 7), Qt::LeftButton, Qt::LeftButton);
    SendMouse(p, QEvent::MouseButtonDblClick, QPoint(3, 3), Qt::LeftButton, Qt::LeftButton);
    auto clicks = probe.Only({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].message, static_cast<UINT>(WM_LBUTTONDBLCLK));
    EXPECT_EQ(clicks[0].hwnd, child);
    EXPECT_EQ(clicks[1].message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(clicks[1].hwnd, plain);
    SendMouse(w, QEvent::MouseButtonRelease, QPoint(6, 7), Qt::LeftButton, Qt::NoButton);

    // Under capture, the mouse over another window comes to the capture window in its coordinates.
    probe.Clear();
    SetCapture(child);
    SendMouse(p, QEvent::MouseMove, QPoint(1, 1), Qt::NoButton, Qt::NoButton);
    auto moves = probe.Only({WM_MOUSEMOVE});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].hwnd, child);
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(100 + 1 - 11, 10 + 1 - 11));
    ReleaseCapture();
    EXPECT_EQ(probe.Only({WM_CAPTURECHANGED}).size(), 1u);

    // The right button's release leads to WM_CONTEXTMENU, which goes up to the parent.
    probe.Clear();
    parentProbe.Clear();
    SendMouse(w, QEvent::MouseButtonPress, QPoint(6, 7), Qt::RightButton, Qt::RightButton);
    SendMouse(w, QEvent::MouseButtonRelease, QPoint(6, 7), Qt::RightButton, Qt::NoButton);
    auto menus = probe.Only({WM_CONTEXTMENU});
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(reinterpret_cast<HWND>(menus[0].wParam), child);
    POINT screen{5, 6};
    ClientToScreen(child, &screen);
    EXPECT_EQ(menus[0].lParam, MAKELPARAM(screen.x, screen.y));
    EXPECT_EQ(parentProbe.Count(WM_CONTEXTMENU), 1u);

    // A disabled window gets no input; its parent gets it instead.
    EnableWindow(child, FALSE);
    probe.Clear();
    parentProbe.Clear();
    SendMouse(w, QEvent::MouseButtonPress, QPoint(6, 7), Qt::LeftButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, QPoint(6, 7), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(probe.Count(WM_LBUTTONDOWN), 0u);
    EXPECT_EQ(parentProbe.Count(WM_LBUTTONDOWN), 1u);
    DestroyWindow(top);
}

// A press where the program moved the pointer after the last press pairs with it into a double
// click, though Qt sees two presses apart; a third press is a press again. Without a move by the
// program, or in a class without CS_DBLCLKS, presses apart stay presses.
TEST(Input, APressWhereTheProgramMovedThePointerMakesADoubleClick)
{
    Probe parentProbe, probe, plainProbe;
    HWND top = lw::test::CreateProbe(&parentProbe, WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
    HWND child = lw::test::CreateProbe(&probe, WS_CHILD | WS_VISIBLE, 10, 10, 80, 80, top, 5);
    HWND plain = lw::test::CreateProbe(&plainProbe, WS_CHILD | WS_VISIBLE, 100, 10, 80, 80, top, 6, 0, false);
    struct Case {
        HWND window;
        Probe* probe;
        bool warp;
        std::vector<UINT>
            presses; // the messages of three presses: at the first point, then twice at the second
    };
    const Case cases[] = {
        {child, &probe, true, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}},
        {child, &probe, false, {WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
        {plain, &plainProbe, true, {WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window == plain ? "without CS_DBLCLKS" : c.warp ? "moved" : "not moved");
        QWidget* w = lw::WidgetOfWindow(c.window);
        ASSERT_NE(w, nullptr);
        const QPoint first(20, 20), second(29, 27);
        c.probe->Clear();
        SendMouse(w, QEvent::MouseButtonPress, first, Qt::LeftButton, Qt::LeftButton);
        SendMouse(w, QEvent::MouseButtonRelease, first, Qt::LeftButton, Qt::NoButton);
        if (c.warp) {
            const QPoint screen = w->mapToGlobal(second);
            SetCursorPos(screen.x(), screen.y());
        }
        // As Qt gives them: apart from the first press a press, near the second a double click.
        SendMouse(w, QEvent::MouseButtonPress, second, Qt::LeftButton, Qt::LeftButton);
        SendMouse(w, QEvent::MouseButtonRelease, second, Qt::LeftButton, Qt::NoButton);
        SendMouse(w, QEvent::MouseButtonDblClick, second, Qt::LeftButton, Qt::LeftButton);
        SendMouse(w, QEvent::MouseButtonRelease, second, Qt::LeftButton, Qt::NoButton);
        std::vector<UINT> got;
        for (const auto& m : c.probe->Only({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}))
            got.push_back(m.message);
        EXPECT_EQ(got, c.presses);
    }
    DestroyWindow(top);
}

TEST(Input, TheWheelGoesToTheWindowUnderThePointerAndOnUpToTheParent)
{
    Probe parentProbe, probe, focusProbe;
    HWND top = lw::test::CreateProbe(&parentProbe, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND child = lw::test::CreateProbe(&probe, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, 1);
    HWND focused = lw::test::CreateProbe(&focusProbe, WS_CHILD | WS_VISIBLE, 50, 50, 50, 50, top, 2);
    SetFocus(focused);
    QWidget* w = lw::WidgetOfWindow(child);
    // A press whose release went elsewhere: the wheel's own buttons hold, not the pressed state.
    SendMouse(w, QEvent::MouseButtonPress, QPoint(6, 7), Qt::LeftButton, Qt::LeftButton);
    probe.Clear();
    parentProbe.Clear();
    QWheelEvent e(QPointF(3, 4), QPointF(w->mapToGlobal(QPoint(3, 4))), QPoint(), QPoint(0, -120),
                  Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
    auto wheels = probe.Only({WM_MOUSEWHEEL});
    ASSERT_EQ(wheels.size(), 1u);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[0].wParam), -WHEEL_DELTA);
    EXPECT_EQ(GET_KEYSTATE_WPARAM(wheels[0].wParam), MK_CONTROL);
    QPoint g = w->mapToGlobal(QPoint(3, 4));
    EXPECT_EQ(wheels[0].lParam, MAKELPARAM(g.x(), g.y())) << "screen coordinates";
    EXPECT_EQ(parentProbe.Count(WM_MOUSEWHEEL), 1u);
    EXPECT_EQ(focusProbe.Count(WM_MOUSEWHEEL), 0u) << "the focus is elsewhere";
    QWheelEvent held(QPointF(3, 4), QPointF(g), QPoint(), QPoint(0, 120), Qt::RightButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &held);
    wheels = probe.Only({WM_MOUSEWHEEL});
    ASSERT_EQ(wheels.size(), 2u);
    EXPECT_EQ(GET_KEYSTATE_WPARAM(wheels[1].wParam), MK_RBUTTON);
    QWheelEvent released(QPointF(3, 4), QPointF(g), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &released);
    EXPECT_EQ(GetKeyState(VK_RBUTTON) & 0x8000, 0);
    DestroyWindow(top);
}

TEST(Input, ANativeWidgetGetsOnlyWhatTheProcedureHandsToTheDefault)
{
    Probe probe;
    probe.handler = [](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_CHAR && (w < '0' || w > '9'))
            return 0; // digits only
        return std::nullopt;
    };
    HWND top = lw::test::CreateProbe(&probe, WS_POPUP | WS_VISIBLE, 0, 0, 100, 40);
    auto* edit = new QLineEdit;
    ASSERT_TRUE(lw::AttachNativeWidget(top, edit));
    SetFocus(top);
    for (auto [key, text] : {std::pair{Qt::Key_1, "1"}, {Qt::Key_X, "x"}, {Qt::Key_2, "2"}}) {
        SendKey(edit, QEvent::KeyPress, key, Qt::NoModifier, text);
        SendKey(edit, QEvent::KeyRelease, key, Qt::NoModifier, text);
    }
    EXPECT_EQ(edit->text(), QString("12"));
    EXPECT_EQ(probe.Count(WM_CHAR), 3u);
    EXPECT_EQ(lw::WindowOfWidget(edit), top);
    EXPECT_EQ(edit->geometry().width(), 100);
    DestroyWindow(top);
}

TEST(Input, ATrackingLoopOnTheGuiThreadTakesTheMouseFromTheQueue)
{
    Probe probe;
    HWND hwnd = lw::test::CreateProbe(&probe, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    QWidget* w = lw::WidgetOfWindow(hwnd);
    SetCapture(hwnd);
    QTimer::singleShot(
        10, [w] { SendMouse(w, QEvent::MouseMove, QPoint(20, 30), Qt::NoButton, Qt::LeftButton); });
    MSG msg{};
    ASSERT_TRUE(lw::GetMessageGui(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST));
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_MOUSEMOVE));
    EXPECT_EQ(msg.lParam, MAKELPARAM(20, 30));
    EXPECT_EQ(probe.Count(WM_MOUSEMOVE), 0u) << "taken by the loop, not dispatched";
    ReleaseCapture();
    DestroyWindow(hwnd);
}
