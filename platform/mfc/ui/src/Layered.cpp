// Layered windows (their opacity), window regions (the parts of a window that show and take the
// mouse) and whether a compositing manager runs, which a translucent window needs to look so.

#include "mfc/appservices.h"
#include "mfc/qt_bridge.h"
#include "mfc/winuser.h"

#include "Gate.h"
#include "WindowTable.h"
#include "gdi/qt_bridge.h"
#include "win32/debug.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <string>

using namespace lw::ui;

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF, BYTE alpha, DWORD flags)
{
    WindowPtr w = Find(hwnd);
    if (!w || !(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!OnGuiThread()) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    QWidget* widget = lw::WidgetOfWindow(hwnd);
    if (!widget) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Colour keys are not offered: only the whole window's opacity.
    if (flags & LWA_ALPHA)
        widget->setWindowOpacity(alpha / 255.0);
    return TRUE;
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw)
{
    QWidget* widget = OnGuiThread() ? lw::WidgetOfWindow(hwnd) : nullptr;
    if (!widget) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    QRegion area;
    if (region && !lw::RegionOfHandle(region, &area)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // The window keeps its own copy; an empty region would hide it all, as a null one shows it all.
    if (region)
        widget->setMask(area.isEmpty() ? QRegion(0, 0, 0, 0) : area);
    else
        widget->clearMask();
    if (redraw)
        widget->update();
    return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region)
{
    QWidget* widget = OnGuiThread() ? lw::WidgetOfWindow(hwnd) : nullptr;
    if (!widget || !region)
        return ERROR;
    const QRegion mask = widget->mask();
    if (mask.isNull())
        return ERROR; // the window has no region
    if (!lw::SetRegionOfHandle(region, mask))
        return ERROR;
    return mask.isEmpty() ? NULLREGION : mask.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

namespace lw::ui
{

BOOL HasCompositingManager()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return FALSE; // not X11 (offscreen, Wayland): no translucent overlay of ours
    // A compositing manager owns the selection "_NET_WM_CM_S<screen>" of its screen.
    const int screens = xcb_setup_roots_length(xcb_get_setup(connection));
    for (int screen = 0; screen < screens; ++screen) {
        const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()),
            nullptr);
        if (!atom)
            continue;
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        const bool owned = owner && owner->owner != XCB_NONE;
        std::free(owner);
        std::free(atom);
        if (owned)
            return TRUE;
    }
    return FALSE;
}

} // namespace lw::ui
