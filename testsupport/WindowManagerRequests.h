#pragma once
// Tests of windows under a window manager: whether the manager framed a window, and sizes and
// places asked for as another client would ask (an X request, which the manager takes in place of
// the server and answers as it decides). Only on Qt's xcb platform; link the X client library.

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace lw::uitest
{

// A window manager's frame is around the window (on X: the offscreen platform draws frames of
// its own making).
inline bool FramedByManager(const QWidget* widget)
{
    return widget && widget->isWindow() && QGuiApplication::platformName() == QLatin1String("xcb") &&
           widget->frameGeometry() != widget->geometry();
}

// Asks the manager for the window's size (and place, with the mask's bits); false off X.
inline bool RequestFromOutside(QWidget* widget, uint16_t mask, std::initializer_list<uint32_t> values)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !widget)
        return false;
    const std::vector<uint32_t> v(values);
    xcb_configure_window(connection, static_cast<xcb_window_t>(widget->winId()), mask, v.data());
    xcb_flush(connection);
    return true;
}

inline bool RequestSizeFromOutside(QWidget* widget, int width, int height)
{
    return RequestFromOutside(widget, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                              {static_cast<uint32_t>(width), static_cast<uint32_t>(height)});
}

} // namespace lw::uitest
