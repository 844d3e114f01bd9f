// The Help menu of the running program and F1: the help pages the build installs beside the program
// open in the desktop's browser (the test's stand-in notes each address it is given).

#include "LumwiseApp.h"
#include "LumwiseDoc.h"
#include "MainFrm.h"
#include "Program.h"
#include "TempDir.h"

#include "mfc/qt_bridge.h"
#include "win32/debug.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The message boxes shown while it lives, with their buttons; each is answered with OK.
struct Boxes {
    struct Box {
        std::string text;
        UINT type;
    };
    std::vector<Box> shown;
    lw::MessageBoxHandler old = nullptr;
    Boxes() { old = lw::SetMessageBoxHandler(&Boxes::Show, this); }
    ~Boxes() { lw::SetMessageBoxHandler(old, nullptr); }
    static int Show(HWND, const char* text, const char*, UINT type, void* context)
    {
        static_cast<Boxes*>(context)->shown.push_back({text ? text : "", type});
        return IDOK;
    }
};

// Without help pages the help entries stay in reach and say that the help file is missing, from
// the menu and from F1 typed in an image view.
TEST(HelpMenu, WithoutItsPagesHelpSaysSoFromTheMenuAndFromF1)
{
    auto* app = dynamic_cast<CLumwiseApp*>(AfxGetApp());
    ASSERT_NE(app, nullptr);
    const CString language = app->m_strLanguageFolder;
    const std::string empty = qz::prog::WorkFolder() + "/no help";
    std::filesystem::create_directories(empty);
    app->m_strLanguageFolder = empty.c_str();
    std::remove((lw::test::TestRoot() + "/opened.txt").c_str());
    const std::string message = "Error: Could not located the help file";
    auto saidMissing = [&](const Boxes& boxes) {
        return boxes.shown.size() == 1 && boxes.shown[0].text.rfind(message, 0) == 0 &&
               boxes.shown[0].text.find_first_not_of('\n', message.size()) == std::string::npos &&
               (boxes.shown[0].type & MB_TYPEMASK) == MB_OK;
    };

    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Help|Help Topics\tF1", &entry));
    EXPECT_TRUE(entry.enabled) << "Help Topics is greyed without its pages";
    {
        Boxes boxes;
        qz::prog::Choose(entry.id);
        EXPECT_TRUE(saidMissing(boxes)) << (boxes.shown.empty() ? "no message" : boxes.shown[0].text);
    }

    // F1 as the keyboard gives it to the image view that has the focus.
    ASSERT_TRUE(qz::prog::Activate(qz::prog::SampleDocument()));
    qz::prog::Settle();
    // Offscreen no window holds the keyboard: the key goes to the image view.
    HWND target = ::GetFocus();
    if (!target) {
        CLumwiseDoc* doc = qz::prog::SampleDocument();
        POSITION pos = doc->GetFirstViewPosition();
        if (CView* view = pos ? doc->GetNextView(pos) : nullptr)
            target = view->m_hWnd;
    }
    QWidget* focus = lw::WidgetOfWindow(target);
    ASSERT_NE(focus, nullptr) << "no window of the program takes the key";
    {
        Boxes boxes;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(focus, &press);
        QCoreApplication::sendEvent(focus, &release);
        qz::prog::PumpUntil([&] { return !boxes.shown.empty(); }, 3000);
        EXPECT_TRUE(saidMissing(boxes)) << (boxes.shown.empty() ? "F1 was silent" : boxes.shown[0].text);
    }
    EXPECT_EQ(Opened(), "") << "help opened pages that are not there";
    app->m_strLanguageFolder = language;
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
