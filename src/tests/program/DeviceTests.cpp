// The simulated acquisition device as the user meets it in the running program: its item in the
// Configure menu opens its settings sheet of bound controls, and starting the devices again shows
// its document's information only while the document library's setting asks for it.

#include "Program.h"

#include "DevBase.h"
#include "DevList.h"
#include "DevicesMenu.h"
#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "ParamRef.h"
#include "VkPropPage.h"
#include "WindowManagerRequests.h"

#include "mfc/CWinApp.h"
#include "mfc/qt_bridge.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// The Gain edit of the simulated device's page (IDC_SIM_GAIN).
constexpr int kGainEdit = 1005;

CDevBase* SimDevice()
{
    _SDEVENTRY* entry = nullptr;
    if (!GetDeviceItem(CString("Sim"), &entry) || !entry)
        return nullptr;
    return reinterpret_cast<CDevBase*>(entry->nDeviceId);
}

std::string DialogItemText(HWND page, int id)
{
    char text[64] = {};
    ::GetWindowTextA(::GetDlgItem(page, id), text, sizeof text);
    return text;
}

TEST(Device, ItsConfigureItemOpensTheSettingsSheetAndIsCheckedWhileItShows)
{
    CDevBase* device = SimDevice();
    ASSERT_NE(device, nullptr) << "the simulated device is not loaded";
    qz::prog::MenuEntry item;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Configure|Sim", &item)) << "no item for the device";
    EXPECT_TRUE(item.enabled);
    EXPECT_FALSE(item.checked);

    qz::prog::Choose(item.id);
    ASSERT_TRUE(qz::prog::PumpUntil([&] { return device->DoSettings(nullptr, -1) != nullptr; }))
        << "no settings sheet";
    CPSheet* sheet = device->DoSettings(nullptr, -1);
    CString caption;
    sheet->GetWindowText(caption);
    EXPECT_EQ(caption, CString("Configure Sim"));
    ASSERT_TRUE(qz::prog::FindMenuEntry("Configure|Sim", &item));
    EXPECT_TRUE(item.checked) << "the open sheet shows no check mark";

    // The page's controls follow the device, and what the user types reaches it.
    CPropertyPage* page = sheet->GetPage(0);
    ASSERT_TRUE(page && page->GetSafeHwnd());
    CLongRangeParamRef gain;
    ASSERT_TRUE(gain.FindAndAttach("Sim", "Gain"));
    const LONG before = gain.GetValue();
    gain.SetValue(7);
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return DialogItemText(page->m_hWnd, kGainEdit) == "7"; }))
        << "the page shows " << DialogItemText(page->m_hWnd, kGainEdit);
    gain.SetValue(before);

    // Chosen again, the same sheet comes to the front.
    qz::prog::Choose(item.id);
    EXPECT_EQ(device->DoSettings(nullptr, -1), sheet);

    sheet->DestroyWindow();
    qz::prog::Settle();
    EXPECT_EQ(device->DoSettings(nullptr, -1), nullptr);
    ASSERT_TRUE(qz::prog::FindMenuEntry("Configure|Sim", &item));
    EXPECT_FALSE(item.checked);
}

// The open settings sheet of the device's Configure item.
CPSheet* OpenSettingsSheet(CDevBase* device)
{
    qz::prog::MenuEntry item;
    if (!qz::prog::FindMenuEntry("Configure|Sim", &item))
        return nullptr;
    qz::prog::Choose(item.id);
    qz::prog::PumpUntil([&] { return device->DoSettings(nullptr, -1) != nullptr; });
    return device->DoSettings(nullptr, -1);
}

// The sheet has no Cancel button: its close box (the window manager's close) and Alt+F4 end it,
// and the item loses its check mark. Escape in a page gives the main window the keyboard and
// leaves the sheet open.
TEST(Device, ItsSettingsSheetClosesByItsCloseBoxAndAltF4AndEscapeGivesTheMainWindowTheKeys)
{
    CDevBase* device = SimDevice();
    ASSERT_NE(device, nullptr) << "the simulated device is not loaded";
    HWND main = AfxGetMainWnd()->GetSafeHwnd();
    enum Road { kCloseBox, kAltF4, kEscape };
    for (Road road : {kEscape, kCloseBox, kAltF4}) {
        SCOPED_TRACE(road == kCloseBox ? "close box" : road == kAltF4 ? "Alt+F4" : "Escape");
        CPSheet* sheet = OpenSettingsSheet(device);
        ASSERT_NE(sheet, nullptr) << "no settings sheet";
        HWND window = sheet->m_hWnd;
        CPropertyPage* page = sheet->GetPage(0);
        ASSERT_TRUE(page && page->GetSafeHwnd());
        // The user works in the sheet: it is the active window (once the window manager said so).
        sheet->SetActiveWindow();
        qz::prog::Settle();
        ::SetFocus(::GetDlgItem(page->m_hWnd, kGainEdit));
        ASSERT_EQ(::GetFocus(), ::GetDlgItem(page->m_hWnd, kGainEdit));
        if (road == kCloseBox) {
            QCloseEvent close;
            QCoreApplication::sendEvent(lw::WidgetOfWindow(window), &close);
        } else {
            qz::prog::Type(road == kAltF4 ? Qt::Key_F4 : Qt::Key_Escape, road == kAltF4);
        }
        if (road == kEscape) {
            // Where a window manager decides activation it may give the sheet the keyboard back
            // (openbox does so now and then in a loaded run); the handover is checked without one.
            if (!lw::uitest::FramedByManager(lw::WidgetOfWindow(window)))
                EXPECT_TRUE(qz::prog::PumpUntil([&] {
                    HWND focus = ::GetFocus();
                    return focus && (focus == main || ::IsChild(main, focus));
                })) << "the keyboard stays in the sheet";
            EXPECT_TRUE(::IsWindow(window) && ::IsWindowVisible(window)) << "the sheet went";
            EXPECT_EQ(device->DoSettings(nullptr, -1), sheet);
            continue;
        }
        EXPECT_TRUE(qz::prog::PumpUntil([&] { return !::IsWindow(window); })) << "the sheet stays open";
        EXPECT_EQ(device->DoSettings(nullptr, -1), nullptr);
        qz::prog::MenuEntry item;
        ASSERT_TRUE(qz::prog::FindMenuEntry("Configure|Sim", &item));
        EXPECT_FALSE(item.checked);
    }
}

// Starting the devices again (as a profile switch or an Apply of Configure Devices does, through
// the main window's close-down and start-up messages) makes the device's document anew: its
// information window comes with it only while the profile's "View"/"ShowInfo" is on.
TEST(Device, ItsDocumentsInformationShowsAtTheStartOnlyWhenTheSettingAsks)
{
    CWinApp* app = AfxGetApp();
    ASSERT_NE(app, nullptr);
    const int setting = bLwShowInfoOnStartup;
    CLumwiseDoc* doc = qz::prog::DeviceDocument();
    ASSERT_NE(doc, nullptr);
    const std::string device = static_cast<const char*>(doc->GetTitle());
    auto restart = [&](int showInfo) {
        app->WriteProfileInt("View", "ShowInfo", showInfo);
        qz::prog::AnswerEverything answers(qz::prog::AnswerEverything::kNo);
        CWnd* main = AfxGetMainWnd();
        if (!main || !main->SendMessage(lw::kMsgCloseDown, 1, 0))
            return -1;
        main->SendMessage(lw::kMsgStartupComplete, 0, 2);
        main->SendMessage(lw::kMsgFrameUpdate, 0, 0);
        DevicesSendMessageToAll(DevProcCode::ShowMainWindow, 1, 0);
        qz::prog::Settle();
        return static_cast<int>(
            std::count(answers.windows.begin(), answers.windows.end(), "Descriptions of Image " + device));
    };
    EXPECT_EQ(restart(1), 1);
    EXPECT_EQ(restart(0), 0) << "the information was shown though the setting is off";
    app->WriteProfileInt("View", "ShowInfo", setting);
    bLwShowInfoOnStartup = setting;
    EXPECT_NE(qz::prog::DeviceDocument(), nullptr);
    EXPECT_NE(qz::prog::SampleDocument(), nullptr);
}

} // namespace
