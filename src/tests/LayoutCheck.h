#pragma once
// The layout checks of a window that shows: every control inside its window, no two shown controls
// over each other unless the caller says they are stacked on purpose, and no caption wider than
// its control as the control draws it. Each fault is one line of text.

#include "gdi/dc.h"
#include "gdi/text.h"
#include "gdi/windowdc.h"
#include "mfc/commctrl.h"
#include "mfc/winuser.h"
#include "win32/rect.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

namespace qz::layout
{

inline std::string ClassOf(HWND window)
{
    char name[64] = {};
    ::GetClassNameA(window, name, sizeof name);
    return name;
}

inline std::string TextOf(HWND window)
{
    char text[512] = {};
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

inline HWND BuddyOf(HWND control)
{
    if (strcasecmp(ClassOf(control).c_str(), "msctls_updown32") != 0)
        return nullptr;
    return reinterpret_cast<HWND>(::SendMessageA(control, UDM_GETBUDDY, 0, 0));
}

// What a caption needs drawn in the control's font: width and height in pixels.
inline SIZE Needed(HWND control, const std::string& text, UINT format, int width)
{
    HDC dc = ::GetDC(control);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(::SendMessageA(control, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    RECT r{0, 0, std::max(1, width), 0};
    ::DrawTextA(dc, text.c_str(), -1, &r, format | DT_CALCRECT);
    if (old)
        ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// The caption's room inside the control and the drawing format, as the control draws it; false for
// controls without a caption to check.
inline bool CaptionRoom(HWND control, RECT* room, UINT* format)
{
    const std::string cls = ClassOf(control);
    const DWORD style = static_cast<DWORD>(::GetWindowLongA(control, GWL_STYLE));
    ::GetClientRect(control, room);
    if (strcasecmp(cls.c_str(), "Static") == 0) {
        const DWORD kind = style & SS_TYPEMASK;
        if (kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT)
            *format = DT_WORDBREAK;
        else if (kind == SS_LEFTNOWORDWRAP || kind == SS_SIMPLE)
            *format = DT_SINGLELINE;
        else
            return false;
        if (style & SS_CENTERIMAGE)
            *format = DT_SINGLELINE;
        return true;
    }
    if (strcasecmp(cls.c_str(), "Button") != 0 || (style & (BS_BITMAP | BS_ICON)))
        return false;
    const DWORD kind = style & BS_TYPEMASK;
    *format = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
    if (kind == BS_OWNERDRAW)
        return false;
    if (kind == BS_GROUPBOX) {
        *format = DT_SINGLELINE;
        ::InflateRect(room, -8, 0);
        return true;
    }
    if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || (style & BS_PUSHLIKE)) {
        ::InflateRect(room, -3, -3);
        return true;
    }
    room->left += 13 + 4; // the box and its gap
    return true;
}

// The faults of the window's shown children; stacked(a, b) holds for two ids laid over each other on
// purpose, pictured(id) for a button whose caption names the picture it shows.
inline std::vector<std::string> Faults(HWND dialog, const std::string& where,
                                       const std::function<bool(int, int)>& stacked = {},
                                       const std::function<bool(int)>& pictured = {})
{
    std::vector<std::string> faults;
    RECT client{};
    ::GetClientRect(dialog, &client);
    struct Item {
        HWND window;
        int id;
        RECT rect; // in the dialog's client area
        bool group;
    };
    std::vector<Item> items;
    for (HWND c = ::GetWindow(dialog, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        RECT r{};
        ::GetWindowRect(c, &r);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        const int id = ::GetDlgCtrlID(c);
        const DWORD style = static_cast<DWORD>(::GetWindowLongA(c, GWL_STYLE));
        const bool visible = (style & WS_VISIBLE) != 0;
        const bool empty = r.right - r.left <= 1 || r.bottom - r.top <= 1;
        if (!visible || empty)
            continue;
        std::ostringstream control;
        control << where << ", control " << id << " \"" << TextOf(c) << "\" (" << ClassOf(c) << ")";
        // One pixel is the rounding of dialog units.
        if (r.left < client.left - 1 || r.top < client.top - 1 || r.right > client.right + 1 ||
            r.bottom > client.bottom + 1) {
            std::ostringstream out;
            out << control.str() << " lies outside the window: " << r.left << "," << r.top << " - " << r.right
                << "," << r.bottom << " in " << client.right << " x " << client.bottom;
            faults.push_back(out.str());
        }
        RECT room{};
        UINT format = 0;
        const std::string text = TextOf(c);
        if (!text.empty() && !(pictured && pictured(id)) && CaptionRoom(c, &room, &format)) {
            const int width = room.right - room.left, height = room.bottom - room.top;
            const SIZE need = Needed(c, text, format, width);
            if (need.cx > width || ((format & DT_WORDBREAK) && need.cy > height)) {
                const SIZE line = Needed(c, text, DT_SINGLELINE, width);
                std::ostringstream out;
                out << control.str() << " has a caption of " << line.cx << " x " << line.cy << " (" << need.cx
                    << " x " << need.cy << " wrapped) in " << width << " x " << height;
                faults.push_back(out.str());
            }
        }
        const std::string cls = ClassOf(c);
        const bool group = strcasecmp(cls.c_str(), "Button") == 0 && (style & BS_TYPEMASK) == BS_GROUPBOX;
        items.push_back(Item{c, id, r, group});
    }
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = i + 1; j < items.size(); ++j) {
            if (items[i].group || items[j].group)
                continue; // a group box frames the controls inside it
            RECT both{};
            if (!::IntersectRect(&both, &items[i].rect, &items[j].rect) || both.right - both.left <= 1 ||
                both.bottom - both.top <= 1)
                continue; // touching, or one pixel of rounding
            if (stacked && stacked(items[i].id, items[j].id))
                continue;
            if (BuddyOf(items[i].window) == items[j].window || BuddyOf(items[j].window) == items[i].window)
                continue; // an up-down control sits on the edge of the field it steps

            std::ostringstream out;
            out << where << ": controls " << items[i].id << " \"" << TextOf(items[i].window) << "\" and "
                << items[j].id << " \"" << TextOf(items[j].window) << "\" overlap";
            faults.push_back(out.str());
        }

    return faults;
}

} // namespace qz::layout
