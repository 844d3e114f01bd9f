// The Help menu of the running program and F1: the help pages the build installs beside the program
// open in the desktop's browser (the test's stand-in notes each address it is given).

#include "LumwiseApp.h"
#include "LumwiseDoc.h"
#include "MainFrm.h"
#include "Program.h"
#include "TempDir.h"
#include "Typing.h"
#include "VkPath.h"
#include "res/resource.h"

#include "mfc/appservices.h"
#include "mfc/qt_bridge.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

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

// The About item carries the main window's title, whatever the start-up profile made it, and not
// the name of the document the caption shows before it.
TEST(HelpMenu, TheAboutItemNamesTheMainWindowsTitle)
{
    CMainFrame* frame = qz::prog::Frame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(qz::prog::Activate(qz::prog::SampleDocument()));
    const CString title = frame->GetTitle();
    qz::prog::MenuEntry entry;
    EXPECT_TRUE(qz::prog::FindMenuEntry("&Help|&About " + std::string(title), &entry));
    frame->SetTitle("Qz-K7 Viewer - [Viewer]");
    EXPECT_TRUE(qz::prog::FindMenuEntry("&Help|&About Qz-K7 Viewer - [Viewer]", &entry));
    EXPECT_EQ(entry.id, static_cast<UINT>(ID_APP_ABOUT));
    frame->SetTitle(title);
}

std::string ItemText(HWND window, int id)
{
    char text[256] = {};
    ::GetDlgItemTextA(window, id, text, sizeof text);
    return text;
}

// A click of the left button on the middle of the window, as the mouse gives it.
void Click(HWND window)
{
    QWidget* widget = lw::WidgetOfWindow(window);
    ASSERT_NE(widget, nullptr);
    const QPoint at = widget->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// Help > About after the library's option pages ran (Configure > Save Options: pages of the image
// library, which made its module current): the program's own box opens as a window of its own,
// and Escape or its OK button ends it and gives the main window its input back.
TEST(HelpMenu, AboutOpensTheProgramsOwnBoxWhichEscapeAndItsOkEnd)
{
    constexpr UINT kConfigureSave = 203;
    CMainFrame* frame = qz::prog::Frame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(qz::prog::Activate(qz::prog::SampleDocument()));
    const std::string caption = "About " + std::string(frame->GetTitle());
    {
        qz::prog::AnswerEverything answers;
        qz::prog::Choose(kConfigureSave);
        EXPECT_EQ(answers.windows, std::vector<std::string>{"Configure Save"});
    }

    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "OK");
        // Anything else that comes is answered, so a wrong box cannot hold the test.
        qz::prog::AnswerEverything others;
        bool shown = false, ownWindow = false, focusInside = false;
        std::string version, heading;
        qz::prog::WhenModal(caption, [&](HWND box) {
            shown = true;
            ownWindow = !(::GetWindowLongA(box, GWL_STYLE) & WS_CHILD) && ::IsWindowVisible(box) &&
                        ::GetDlgItem(box, IDOK) != nullptr;
            version = ItemText(box, IDC_ABOUT_VERSION);
            heading = ItemText(box, IDC_ABOUT_TITLE);
            focusInside = ::GetFocus() && ::IsChild(box, ::GetFocus());
            if (escape)
                qz::prog::TypeKey(Qt::Key_Escape);
            else
                Click(::GetDlgItem(box, IDOK));
        });
        qz::prog::Choose(ID_APP_ABOUT);
        qz::prog::ForgetWhenModal(caption);
        EXPECT_TRUE(shown) << "no \"" << caption << "\"; came instead: "
                           << (others.windows.empty() ? "nothing" : others.windows.front());
        EXPECT_TRUE(ownWindow);
        EXPECT_TRUE(focusInside) << "the box takes the keyboard";
        EXPECT_EQ(version, std::string(LwGetAppVersion()));
        EXPECT_EQ(heading.find(std::string(LwGetAppTitle())), 0u) << heading;
        EXPECT_TRUE(others.windows.empty());
        EXPECT_EQ(lw::ui::ModalWindows(nullptr, 0), 0);
        EXPECT_TRUE(frame->IsWindowEnabled());
    }
}

} // namespace
