// The Help menu of the running program and F1: the help pages the build installs beside the program
// open in the desktop's browser (the test's stand-in notes each address it is given).

#include "LumwiseDoc.h"
#include "MainFrm.h"
#include "Program.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace
{

std::string Opened()
{
    std::ifstream in(lw::test::TestRoot() + "/opened.txt");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits until the browser was given an address ending with the page.
bool OpensPage(const std::string& page)
{
    return qz::prog::PumpUntil(
        [&] { return Opened().find("/1033/QzK7Index.html#" + page + "\n") != std::string::npos; });
}

TEST(HelpMenu, HelpTopicsMacroReferenceAndF1OpenTheirPages)
{
    for (const char* path : {"Help|Help Topics\tF1", "Help|Macro Reference"}) {
        qz::prog::MenuEntry entry;
        ASSERT_TRUE(qz::prog::FindMenuEntry(path, &entry)) << path;
        EXPECT_TRUE(entry.enabled) << path;
    }
    std::remove((lw::test::TestRoot() + "/opened.txt").c_str());
    qz::prog::Choose(ID_HELP_INDEX);
    EXPECT_TRUE(OpensPage("QzK7.html")) << Opened();

    std::remove((lw::test::TestRoot() + "/opened.txt").c_str());
    qz::prog::Choose(ID_MACRO_REFERENCE);
    EXPECT_TRUE(OpensPage("MacroRef.html")) << Opened();

    // F1 in the main window, as the key arrives from the keyboard.
    std::remove((lw::test::TestRoot() + "/opened.txt").c_str());
    ASSERT_TRUE(qz::prog::Activate(qz::prog::SampleDocument()));
    ::PostMessageA(qz::prog::Frame()->m_hWnd, WM_KEYDOWN, VK_F1, 0);
    EXPECT_TRUE(OpensPage("QzK7.html")) << Opened();
}

// The About item carries the main window's title, whatever the start-up profile made it.
TEST(HelpMenu, TheAboutItemNamesTheMainWindowsTitle)
{
    CMainFrame* frame = qz::prog::Frame();
    ASSERT_NE(frame, nullptr);
    CString title;
    frame->GetWindowText(title);
    qz::prog::MenuEntry entry;
    EXPECT_TRUE(qz::prog::FindMenuEntry("&Help|&About " + std::string(title), &entry));
    frame->SetWindowText("Qz-K7 Viewer - [Viewer]");
    EXPECT_TRUE(qz::prog::FindMenuEntry("&Help|&About Qz-K7 Viewer - [Viewer]", &entry));
    EXPECT_EQ(entry.id, static_cast<UINT>(ID_APP_ABOUT));
    frame->SetWindowText(title);
}

} // namespace
