#pragma once
// What the control tests share: a parent window that records what its controls tell it, and input
// through the Qt gate of a control's widget.

#include "UiTestUtil.h"

#include "mfc/commctrl.h"
#include "mfc/qt_bridge.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <string>
#include <vector>

namespace lw::test
{

// A visible top-level window whose probe records WM_COMMAND, WM_NOTIFY (code and item), scrolls.
struct Parent {
    Probe probe;
    HWND hwnd = nullptr;
    std::vector<UINT> notifyCodes;

    Parent(int cx = 400, int cy = 300)
    {
        probe.handler = [this](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
            if (m == WM_NOTIFY)
                notifyCodes.push_back(reinterpret_cast<NMHDR*>(l)->code);
            return std::nullopt;
        };
        hwnd = CreateProbe(&probe, WS_POPUP | WS_VISIBLE, 0, 0, cx, cy);
    }
    ~Parent() { DestroyWindow(hwnd); }

    HWND Make(const char* cls, const char* text, DWORD style, int x, int y, int cx, int cy, int id = 1,
              DWORD ex = 0)
    {
        return CreateWindowExA(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, hwnd,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
    // The notification codes of WM_COMMAND from the control with this id, in order.
    std::vector<UINT> Commands(int id)
    {
        std::vector<UINT> out;
        for (const Received& r : probe.Only({WM_COMMAND})) {
            if (LOWORD(r.wParam) == id)
                out.push_back(HIWORD(r.wParam));
        }
        return out;
    }
    void Clear()
    {
        probe.Clear();
        notifyCodes.clear();
    }
};

inline void Mouse(HWND hwnd, QEvent::Type type, int x, int y, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // (x, y) in the control's client coordinates.
    QWidget* w = lw::WidgetOfWindow(hwnd);
    RECT wr{}, cr{};
    GetWindowRect(hwnd, &wr);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    QPoint local(x + origin.x - wr.left, y + origin.y - wr.top);
    Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : button;
    if (type == QEvent::MouseMove)
        button = Qt::NoButton;
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, mods);
    QCoreApplication::sendEvent(w, &e);
    (void)cr;
}

inline void Click(HWND hwnd, int x, int y, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    Mouse(hwnd, QEvent::MouseButtonPress, x, y, Qt::LeftButton, mods);
    Mouse(hwnd, QEvent::MouseButtonRelease, x, y, Qt::LeftButton, mods);
}

// A key pressed and released on the focused window (through the widget of hwnd).
inline void Key(HWND hwnd, int key, const QString& text = QString(),
                Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* w = lw::WidgetOfWindow(hwnd);
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(w, &up);
}

inline void Type(HWND hwnd, const std::string& text)
{
    for (QChar c : QString::fromUtf8(text.c_str())) {
        int key = c.isLetter()  ? Qt::Key_A + (c.toUpper().unicode() - 'A')
                  : c.isDigit() ? Qt::Key_0 + (c.unicode() - '0')
                                : Qt::Key_Space;
        if (c.unicode() > 127)
            key = Qt::Key_Adiaeresis;
        Key(hwnd, key, QString(c), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
    }
}

inline std::string TextOf(HWND hwnd)
{
    int n = GetWindowTextLengthA(hwnd);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    GetWindowTextA(hwnd, s.data(), n + 1);
    s.resize(static_cast<size_t>(n));
    return s;
}

} // namespace lw::test
