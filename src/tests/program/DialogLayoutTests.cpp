// Dialogs of the running program as they show, with the texts the program puts in them: every
// control inside its window, captions whole, no controls over each other.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "KeyArgDlg.h"
#include "KeyDialogs.h"
#include "KeyList.h"
#include "MainFrm.h"

#include "../LayoutCheck.h"

#include "mfc/appservices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{

void Picture(HWND window, const char* name)
{
    if (const char* folder = std::getenv("QZ_UI_DUMP"))
        lw::ui::SaveWindowPng(window, (std::string(folder) + "/" + name).c_str());
}

// Shows the dialog modally, checks it as it shows and ends it with Cancel.
std::vector<std::string> FaultsWhenShown(const std::string& caption, const std::function<void()>& run,
                                         const char* picture,
                                         const std::function<bool(int, int)>& stacked = {})
{
    std::vector<std::string> faults;
    bool seen = false;
    qz::prog::WhenModal(caption, [&](HWND dialog) {
        seen = true;
        qz::prog::Settle();
        // Under a window manager the size a dialog asked for arrives with the manager's answer,
        // on a loaded machine after the queue has settled.
        qz::prog::PumpUntil(
            [&] {
                faults = qz::layout::Faults(dialog, caption, stacked);
                return faults.empty();
            },
            3000);
        Picture(dialog, picture);
        ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    run();
    if (!seen)
        faults.push_back(caption + ": not shown");
    return faults;
}

std::string Lines(const std::vector<std::string>& faults)
{
    std::string all;
    for (const std::string& f : faults)
        all += f + "\n";
    return all;
}

} // namespace

TEST(DialogLayout, TheKeyDialogShowsItsButtonsWhole)
{
    CKeyList keys;
    CKeyNew dialog(&keys, qz::prog::Frame());
    const auto faults = FaultsWhenShown(
        "Key Definition", [&] { dialog.DoModal(); }, "key_definition.png");
    EXPECT_TRUE(faults.empty()) << Lines(faults);
}

TEST(DialogLayout, TheKeyArgumentDialogShowsALongPathWhole)
{
    CGetKeyArg dialog(qz::prog::Frame());
    dialog.m_strName =
        "Window.View Settings.Color.ColorSchemes.ColorScheme.Settings.Intensity Scaling.Saturation"
        ".Track.Window.Data Document.Second View.Panel.Position.Speed";
    dialog.m_strClass = "LogScrollEdit";
    dialog.m_strValue = "100";
    // The argument is typed or picked from a list, one of the two shown.
    const auto faults = FaultsWhenShown(
        "Accelerator Key Argument", [&] { dialog.DoModal(); }, "key_argument.png",
        [](int a, int b) { return (a == 1604 && b == 1605) || (a == 1605 && b == 1604); });
    EXPECT_TRUE(faults.empty()) << Lines(faults);
}
