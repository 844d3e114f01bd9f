// Dialogs of the running program as they show, with the texts the program puts in them: every
// control inside its window, captions whole, no controls over each other.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "KeyArgDlg.h"
#include "KeyDialogs.h"
#include "KeyList.h"
#include "LumwiseView.h"
#include "MainFrm.h"
#include "SchemePages.h"
#include "Tintset/Tintset.h"
#include "ViewBars.h"
#include "ViewProps.h"

#include "../LayoutCheck.h"
#include "../ProgramTestUtil.h"

#include "mfc/appservices.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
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

namespace
{

// The shown property sheets below the window.
std::vector<CPropertySheet*> SheetsBelow(HWND window)
{
    std::vector<CPropertySheet*> sheets;
    for (HWND c = ::GetWindow(window, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(c))
            continue;
        if (auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(c)))
            sheets.push_back(sheet);
        for (CPropertySheet* inner : SheetsBelow(c))
            sheets.push_back(inner);
    }
    return sheets;
}

// The shown dialogs below the window that are no sheet's pages (those are checked with their sheet).
std::vector<HWND> DialogsBelow(HWND window)
{
    std::vector<HWND> dialogs;
    for (HWND c = ::GetWindow(window, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(c) || dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(c)))
            continue;
        if (qz::layout::ClassOf(c) == "#32770")
            dialogs.push_back(c);
        for (HWND inner : DialogsBelow(c))
            dialogs.push_back(inner);
    }
    return dialogs;
}

// Checks each page of the sheet as it shows, and each page of the sheets inside it; a picture of
// the bar for each goes to the pictures folder.
void CheckPages(CPropertySheet* sheet, HWND bar, const std::string& where, std::vector<std::string>& faults)
{
    for (int page = 0; page < sheet->GetPageCount(); ++page) {
        sheet->SetActivePage(page);
        qz::prog::Settle();
        CPropertyPage* shown = sheet->GetActivePage();
        if (!shown || !shown->m_hWnd)
            continue;
        const std::string name = where + " \"" + qz::layout::TextOf(shown->m_hWnd) + "\"";
        for (std::string& fault : qz::layout::Faults(shown->m_hWnd, name))
            faults.push_back(std::move(fault));
        // The dialogs a page holds as child windows (the colour modes' intensity dialogs).
        for (HWND inner : DialogsBelow(shown->m_hWnd))
            for (std::string& fault :
                 qz::layout::Faults(inner, name + " \"" + qz::layout::TextOf(inner) + "\""))
                faults.push_back(std::move(fault));
        std::string file = name;
        for (char& c : file)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        const std::string folder = qz::test::PictureFolder() + "/layout";
        std::filesystem::create_directories(folder);
        lw::ui::SaveWindowPng(bar, (folder + "/" + file + ".png").c_str());
        for (CPropertySheet* inner : SheetsBelow(shown->m_hWnd))
            CheckPages(inner, bar, name, faults);
    }
}

} // namespace

TEST(DialogLayout, EveryViewSettingsPageOfTheSampleHoldsItsControlsWholeAndApart)
{
    ASSERT_NE(qz::prog::SampleDocument(), nullptr);
    if (!pB->IsWindowVisible()) {
        qz::prog::MenuEntry entry;
        ASSERT_TRUE(qz::prog::FindMenuEntry("Tools|View Settings", &entry));
        qz::prog::Choose(entry.id);
        ASSERT_TRUE(qz::prog::PumpUntil([] { return pB->IsWindowVisible() != 0; }));
    }
    qz::prog::Settle();
    CViewProps* sheet = CLumwiseView::m_pSheet;
    ASSERT_NE(sheet, nullptr);
    CLumwiseView* view = CLumwiseView::pActive;
    ASSERT_NE(view, nullptr);
    std::vector<std::string> faults;
    // In each colour mode: the colour page shows another intensity page for each.
    const long modes = qz::prog::InEachColourMode(view, [&](long mode) {
        CheckPages(sheet, pB->m_hWnd, "View Settings mode " + std::to_string(mode), faults);
    });
    EXPECT_GE(modes, 2);
    sheet->SetActivePage(0);
    EXPECT_TRUE(faults.empty()) << Lines(faults);
}

TEST(DialogLayout, EveryConfigureSavePageHoldsItsControlsWholeAndApart)
{
    ASSERT_NE(qz::prog::SampleDocument(), nullptr);
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Configure|Save...", &entry));
    std::vector<std::string> faults;
    bool seen = false;
    qz::prog::WhenModal("Configure Save", [&](HWND window) {
        seen = true;
        qz::prog::Settle();
        if (auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(window)))
            CheckPages(sheet, window, "Configure Save", faults);
        ::PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    });
    qz::prog::Choose(entry.id);
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return seen; })) << "no \"Configure Save\" sheet";
    EXPECT_TRUE(faults.empty()) << Lines(faults);
}
