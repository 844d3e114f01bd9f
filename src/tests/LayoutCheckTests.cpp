// The layout of every dialog template of the program and its libraries, made at its template size
// with its own font: every control inside its window, no two visible controls over each other
// unless the template stacks them on purpose, and no caption wider than its control. A picture of
// each goes to the pictures folder for a person to look at.

#include "DialogModules.h"
#include "LayoutCheck.h"
#include "ProgramTestUtil.h"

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

using Module = qz::test::DialogModule;
using qz::test::DialogModules;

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
    for (std::string& fault : qz::layout::Faults(
             dialog, where, [&](int a, int b) { return IsStacked(module.name, dialogId, a, b); },
             [&](int id) { return IsPictured(module.name, dialogId, id); }))
        faults.push_back(std::move(fault));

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
    for (const Module& module : DialogModules()) {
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
