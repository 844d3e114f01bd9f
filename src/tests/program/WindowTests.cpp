// Windows of the running program as a person meets them: modal dialogs hold the main window's menus
// while they run, the show-again notice shows its button on its owner, the Tools menu and the colour
// pages read as they should, and the image's descriptions fill their window.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "MainFrm.h"
#include "SaveFormat.h"

#include "mfc/appservices.h"
#include "mfc/qt_bridge.h"

#include <QApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace
{

using qz::prog::Frame;

// Runs act on the modal window of the caption once it shows (from a timer of the GUI thread).
void WhenModal(const std::string& caption, std::function<void(HWND)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, caption, act] {
        HWND modals[16];
        const int n = lw::ui::ModalWindows(modals, 16);
        for (int i = std::min(n, 16) - 1; i >= 0; --i) {
            char text[256] = {};
            ::GetWindowTextA(modals[i], text, sizeof text);
            if (caption == text) {
                timer->stop();
                timer->deleteLater();
                act(modals[i]);
                return;
            }
        }
    });
    timer->start();
}

// The picture of a window, for a person to look at, when QZ_UI_DUMP names a folder.
void Picture(HWND window, const char* name)
{
    if (const char* folder = std::getenv("QZ_UI_DUMP"))
        lw::ui::SaveWindowPng(window, (std::string(folder) + "/" + name).c_str());
}

// Clicks the main window's menu bar on its first menu, as a person does; true when a menu opened.
bool MenuOpensOnClick()
{
    QMenuBar* bar = lw::MenuBarOfWindow(Frame()->m_hWnd);
    if (!bar || bar->actions().isEmpty())
        return false;
    const QPoint at = bar->actionGeometry(bar->actions()[0]).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &release);
    QWidget* popup = QApplication::activePopupWidget();
    if (popup)
        popup->close();
    return popup != nullptr;
}

std::string Text(HWND window)
{
    char text[512] = {};
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

class Windows : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_NE(qz::prog::SampleDocument(), nullptr); }
};

struct ModalCase {
    const char* menu;
    const char* caption;
    const char* picture;
};

class ModalDialogs : public Windows, public ::testing::WithParamInterface<ModalCase>
{
};

TEST_P(ModalDialogs, HoldTheMainWindowAndItsMenusWhileTheyRun)
{
    const ModalCase& c = GetParam();
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry(c.menu, &entry)) << c.menu;
    ASSERT_TRUE(entry.enabled);
    ASSERT_TRUE(MenuOpensOnClick()) << "the menus open while no dialog runs";
    bool seen = false;
    bool frameEnabled = true;
    bool menuOpened = true;
    WhenModal(c.caption, [&](HWND dialog) {
        seen = true;
        frameEnabled = ::IsWindowEnabled(Frame()->m_hWnd) != 0;
        menuOpened = MenuOpensOnClick();
        Picture(dialog, c.picture);
        ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    {
        qz::prog::AnswerEverything answers;
        qz::prog::Choose(entry.id);
        qz::prog::PumpUntil([&] { return seen && lw::ui::ModalWindows(nullptr, 0) == 0; });
    }
    ASSERT_TRUE(seen) << c.caption;
    EXPECT_FALSE(frameEnabled);
    EXPECT_FALSE(menuOpened) << "a second copy could be opened from the menu";
    EXPECT_TRUE(::IsWindowEnabled(Frame()->m_hWnd));
    EXPECT_TRUE(MenuOpensOnClick());
}

INSTANTIATE_TEST_SUITE_P(Program, ModalDialogs,
                         ::testing::Values(ModalCase{"Tools|Accelerator Keys...",
                                                     "Accelerator Key Definition",
                                                     "accelerator_keys_modal.png"},
                                           ModalCase{"Tools|Macro|Macros...", "Macros", "macros_modal.png"}),
                         [](const ::testing::TestParamInfo<ModalCase>& info) {
                             std::string name = info.param.picture;
                             return name.substr(0, name.find('.'));
                         });

TEST_F(Windows, TheSavedNoticeShowsItsButtonCentredOnTheMainWindow)
{
    if (!lw::HasDisplay())
        GTEST_SKIP() << "without a display the notice is a message box written out";
    const std::string text = "Image " + qz::prog::SamplePath() + " saved successfully";
    bool seen = false;
    bool okShown = false;
    CRect box, owner;
    WhenModal("Save", [&](HWND dialog) {
        seen = true;
        okShown = ::IsWindowVisible(::GetDlgItem(dialog, IDOK)) != 0;
        ::GetWindowRect(dialog, &box);
        ::GetWindowRect(::GetWindow(dialog, GW_OWNER), &owner);
        Picture(dialog, "saved_notice.png");
        ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    int showAgain = 1;
    // As the save shows it, through the box the program installed.
    const int answer = lw::MsgAgain(text.c_str(), "Save", MB_OK | MB_ICONINFORMATION, &showAgain);
    ASSERT_TRUE(seen);
    EXPECT_EQ(answer, IDOK);
    EXPECT_TRUE(okShown);
    CRect frame;
    Frame()->GetWindowRect(&frame);
    EXPECT_EQ(owner, frame) << "the notice is owned by the main window";
    EXPECT_LE(std::abs(box.CenterPoint().x - frame.CenterPoint().x), 1);
    EXPECT_LE(std::abs(box.CenterPoint().y - frame.CenterPoint().y), 1);
}

} // namespace
