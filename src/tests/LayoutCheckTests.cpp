// The layout of every dialog template of the program and its libraries, made at its template size
// with its own font: every control inside its window, no two visible controls over each other
// unless the template stacks them on purpose, and no caption wider than its control. A picture of
// each goes to the pictures folder for a person to look at.

#include "ProgramTestUtil.h"

#include "DevDoc.h"
#include "LumcoreModule.h"
#include "VkDialog.h"

#include "gdi/dc.h"
#include "mfc/appservices.h"
#include "mfc/commctrl.h"
#include "mfc/windlg.h"
#include "mfc/winuser.h"
#include "res/resources.h"
#include "win32/module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{

std::string Pictures()
{
    const std::string folder = qz::test::PictureFolder() + "/layout";
    std::filesystem::create_directories(folder);
    return folder;
}

struct Module {
    const char* name;
    HINSTANCE instance;
};

std::vector<Module> Modules()
{
    std::vector<Module> out{
        {"QzK7", nullptr},
        {"Lumcore", lw::LumcoreModule()},
        {"VkMfcUtils", lw::UtilityModule()},
        {"devices", lw::DevicesModule()},
        {"TintsetDlg", LoadLibraryA("libTintsetDlg.so")},
        {"QzLauncher", LoadLibraryA((lw::GetProgramFolder() + "/plugins/QzLauncher.so").c_str())}};
    return out;
}

// Controls a template lays over each other on purpose: template, the two ids, and why.
struct Stacked {
    const char* module;
    int dialog;
    int first, second;
    const char* what;
};
const Stacked kStacked[] = {
    // The colour page shows either its channel and LUT row or its red, green and blue row.
    {"Lumcore", 142, 1210, 1223, "channel label / red map"},
    {"Lumcore", 142, 1210, 1273, "channel label / red box"},
    {"Lumcore", 142, 1175, 1273, "channel box / red box"},
    {"Lumcore", 142, 1175, 1217, "channel box / green map"},
    {"Lumcore", 142, 1175, 1173, "channel box / green box"},
    {"Lumcore", 142, 1213, 1173, "LUT label / green box"},
    {"Lumcore", 142, 1200, 1229, "LUT box / blue map"},
    {"Lumcore", 142, 1200, 1182, "LUT box / blue box"},
    // The TIFF page heads its channel column "Channels:" or "Channel:" by the format.
    {"Lumcore", 212, 1552, 1551, "channel column headings"},
    // The key argument is typed or picked from a list, one of the two shown.
    {"Lumcore", 194, 1604, 1605, "argument field / argument list"},
    // The limit fields of the intensity scaling lie on the graph's scale.
    {"TintsetDlg", 102, 1038, 13007, "graph / low limit"},
    {"TintsetDlg", 102, 1038, 13008, "graph / high limit"},
    {"TintsetDlg", 104, 1038, 13007, "graph / low limit"},
    {"TintsetDlg", 104, 1038, 13008, "graph / high limit"},
    {"TintsetDlg", 13013, 1038, 13007, "graph / low limit"},
    {"TintsetDlg", 13013, 1038, 13008, "graph / high limit"},
    {"TintsetDlg", 13040, 1038, 13007, "graph / low limit"},
    {"TintsetDlg", 13040, 1038, 13008, "graph / high limit"},
};

// Buttons whose caption names a picture the page puts on them.
struct Pictured {
    const char* module;
    int dialog;
    int id;
};
const Pictured kPictured[] = {
    {"Lumcore", 151, 1398}, // the bounce face of the 2-D panel's animation
};

bool IsPictured(const char* module, int dialog, int id)
{
    for (const Pictured& p : kPictured)
        if (std::strcmp(p.module, module) == 0 && p.dialog == dialog && p.id == id)
            return true;
    return false;
}

bool IsStacked(const char* module, int dialog, int a, int b)
{
    for (const Stacked& s : kStacked)
        if (std::strcmp(s.module, module) == 0 && s.dialog == dialog &&
            ((s.first == a && s.second == b) || (s.first == b && s.second == a)))
            return true;
    return false;
}

std::string ClassOf(HWND window)
{
    char name[64] = {};
    ::GetClassNameA(window, name, sizeof name);
    return name;
}

std::string TextOf(HWND window)
{
    char text[512] = {};
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

HWND BuddyOf(HWND control)
{
    if (strcasecmp(ClassOf(control).c_str(), "msctls_updown32") != 0)
        return nullptr;
    return reinterpret_cast<HWND>(::SendMessageA(control, UDM_GETBUDDY, 0, 0));
}

// What a caption needs drawn in the control's font: width and height in pixels.
SIZE Needed(HWND control, const std::string& text, UINT format, int width)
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
bool CaptionRoom(HWND control, RECT* room, UINT* format)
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

void CheckDialog(const Module& module, const lw::DialogTemplate& t, bool dialogFont,
                 std::vector<std::string>& faults)
{
    std::ostringstream label;
    label << module.name << (dialogFont ? " dialog (dialog font) " : " dialog ");
    if (t.name.isNumber)
        label << t.name.number;
    else
        label << t.name.text;
    label << " \"" << t.caption << "\"";
    const std::string where = label.str();

    // Each at its template size with its own font; a page inside a window of its own.
    // The program's dialog bases make a template with the system's dialog font, the framework's
    // own with the template's.
    DLGTEMPLATE* withFont = dialogFont ? VkChangeDialogFont(&t) : nullptr;
    lw::DialogTemplate copy = withFont ? *withFont : t;
    delete withFont;
    copy.style &= ~WS_VISIBLE;
    copy.style |= DS_NOFAILCREATE;
    const bool child = (t.style & WS_CHILD) != 0;
    HWND host = child ? ::CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 1600, 1200, nullptr, nullptr,
                                          nullptr, nullptr)
                      : nullptr;
    DLGPROC proc = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
    HWND dialog = ::CreateDialogIndirectParamA(module.instance, &copy, host, proc, 0);
    if (!dialog) {
        faults.push_back(where + ": could not be made");
        if (host)
            ::DestroyWindow(host);
        return;
    }
    RECT client{};
    ::GetClientRect(dialog, &client);
    if (host) {
        RECT window{};
        ::GetWindowRect(dialog, &window);
        ::SetWindowPos(host, nullptr, 0, 0, window.right - window.left, window.bottom - window.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        ::SetWindowPos(dialog, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ::ShowWindow(host, SW_SHOWNA);
    }
    ::ShowWindow(dialog, SW_SHOWNA);

    const int dialogId = t.name.isNumber ? t.name.number : 0;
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
        if (!text.empty() && !IsPictured(module.name, dialogId, id) && CaptionRoom(c, &room, &format)) {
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
            if (IsStacked(module.name, dialogId, items[i].id, items[j].id))
                continue;
            if (BuddyOf(items[i].window) == items[j].window || BuddyOf(items[j].window) == items[i].window)
                continue; // an up-down control sits on the edge of the field it steps

            std::ostringstream out;
            out << where << ": controls " << items[i].id << " \"" << TextOf(items[i].window) << "\" and "
                << items[j].id << " \"" << TextOf(items[j].window) << "\" overlap";
            faults.push_back(out.str());
        }

    const std::string file = std::string(module.name) + "_" +
                             (t.name.isNumber ? std::to_string(t.name.number) : t.name.text) +
                             (dialogFont ? "_dialog_font" : "");
    lw::ui::SaveWindowPng(host ? host : dialog, (Pictures() + "/" + file + ".png").c_str());
    ::DestroyWindow(dialog);
    if (host)
        ::DestroyWindow(host);
}

} // namespace

TEST(LayoutCheck, EveryDialogTemplateHoldsItsControlsWholeAndApart)
{
    std::vector<std::string> faults;
    for (const Module& module : Modules()) {
        if (!module.instance && std::strcmp(module.name, "QzK7") != 0) {
            faults.push_back(std::string(module.name) + ": not loaded");
            continue;
        }
        const std::vector<const lw::DialogTemplate*> templates = lw::DialogTemplates(module.instance);
        if (templates.empty())
            faults.push_back(std::string(module.name) + ": no dialog templates found");
        for (const lw::DialogTemplate* t : templates)
            for (bool dialogFont : {false, true})
                CheckDialog(module, *t, dialogFont, faults);
    }
    std::ostringstream all;
    for (const std::string& f : faults)
        all << f << "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << all.str();
}
