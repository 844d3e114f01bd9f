#pragma once
// Keys as the keyboard gives them, for test programs with windows (linked with Qt Widgets): the
// window layer turns them into key messages as it does a person's.

#include "mfc/qt_bridge.h"
#include "mfc/winuser.h"

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace lw::uitest
{

// The key pressed and released, each at the widget of the window that has the focus at the moment
// (the one the window layer gave Qt's focus; Qt's own focus widget when no window has it), the
// modifiers held for both; false when no widget had the focus for the press. A release finds none
// when the press closed the window that had it. Qt's focus widget can lie in a window that a modal
// run disabled while the window manager has not yet activated the modal one, and Qt drops keys for
// disabled widgets.
inline bool PressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    auto focused = [] {
        QWidget* widget = ::GetFocus() ? lw::WidgetOfWindow(::GetFocus()) : nullptr;
        return widget ? widget : QApplication::focusWidget();
    };
    QWidget* widget = focused();
    if (!widget)
        return false;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    if ((widget = focused()) != nullptr) {
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(widget, &release);
    }
    return true;
}

// Tab, and Shift+Tab as the keyboard gives it (Qt's Backtab with Shift held).
inline bool PressTab(bool back = false)
{
    return back ? PressKey(Qt::Key_Backtab, Qt::ShiftModifier) : PressKey(Qt::Key_Tab, Qt::NoModifier, "\t");
}

} // namespace lw::uitest
