#pragma once
// The pointer resting on a control as a person's does, and the tool tip that shows for it. On an X
// server the real pointer moves and the server tells the window under it; on other platforms,
// which have no pointer to move, the move goes to the window under the point.

#include "PumpUntil.h"
#include "mfc/commctrl.h"
#include "mfc/qt_bridge.h"
#include "mfc/winuser.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>

#include <string>

namespace lw::uitest
{

// Moves the pointer to the screen point.
inline void MovePointer(POINT screen)
{
    const QPoint global(screen.x, screen.y);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QCursor::setPos(global);
        return;
    }
    // Without a pointer Qt knows no stacking order of its windows: the window layer's own hit test
    // names the window under the point, through tips and group boxes as on the screen.
    QWidget* under = lw::WidgetOfWindow(::WindowFromPoint(screen));
    if (!under)
        return;
    const QPointF local = under->mapFromGlobal(QPointF(global));
    QMouseEvent move(QEvent::MouseMove, local, QPointF(global), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(under, &move);
}

// The centre of the window on the screen.
inline POINT CentreOf(HWND window)
{
    RECT r{};
    ::GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The tool tip that shows now: its window, the window it shows for (a tool named by its window)
// and its text; empty when none shows.
struct ShownTip {
    HWND tip = nullptr;
    HWND tool = nullptr;
    std::string text;
};
inline ShownTip ShownToolTip()
{
    for (HWND tip = ::FindWindowExA(nullptr, nullptr, TOOLTIPS_CLASS, nullptr); tip;
         tip = ::FindWindowExA(nullptr, tip, TOOLTIPS_CLASS, nullptr)) {
        if (!::IsWindowVisible(tip))
            continue;
        TOOLINFOA tool{};
        tool.cbSize = sizeof tool;
        if (!::SendMessageA(tip, TTM_GETCURRENTTOOLA, 0, reinterpret_cast<LPARAM>(&tool)))
            continue;
        char text[256] = {};
        tool.lpszText = text;
        ::SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&tool));
        return ShownTip{tip, (tool.uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.uId) : tool.hwnd,
                        text};
    }
    return {};
}

// Whether a tool tip holds the control as a tool (the pointer on it has been taken for a tool).
inline bool IsToolOfATip(HWND control)
{
    for (HWND tip = ::FindWindowExA(nullptr, nullptr, TOOLTIPS_CLASS, nullptr); tip;
         tip = ::FindWindowExA(nullptr, tip, TOOLTIPS_CLASS, nullptr)) {
        const auto count = ::SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            TOOLINFOA tool{};
            tool.cbSize = sizeof tool;
            if (::SendMessageA(tip, TTM_ENUMTOOLSA, static_cast<WPARAM>(i),
                               reinterpret_cast<LPARAM>(&tool)) &&
                (tool.uFlags & TTF_IDISHWND) && reinterpret_cast<HWND>(tool.uId) == control)
                return true;
        }
    }
    return false;
}

// Rests the pointer on the control's centre and waits for a tip to show for it: its text, empty
// when none came within limitMs.
inline std::string TipAfterResting(HWND control, int limitMs = 5000)
{
    MovePointer(CentreOf(control));
    ShownTip shown;
    PumpUntil([&] { return (shown = ShownToolTip()).tool == control; }, limitMs);
    return shown.tool == control ? shown.text : std::string();
}

} // namespace lw::uitest
