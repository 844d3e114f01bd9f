// The life cycle of the running program as the device library drives it: a switch of the start-up
// profile and an Apply of the Configure Devices dialog close the devices down and start them again
// in the same process, through the main window's own messages.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "DevConfigDlg.h"
#include "DevList.h"
#include "DevicesProfile.h"
#include "LumwiseDoc.h"
#include "MainFrm.h"
#include "ParamRef.h"
#include "ProfileDialogs.h"
#include "ProgramKeys.h"

#include "LwControlBar.h"
#include "VkPath.h"

#include "mfc/CWinApp.h"
#include "mfc/appservices.h"
#include "win32/file.h"
#include "win32/profile.h"

#include "TempDir.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using qz::prog::Frame;

bool SamePath(const char* a, const char* b)
{
    std::error_code ec;
    return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
}

bool HasMenuEntry(const char* path)
{
    return qz::prog::FindMenuEntry(path, nullptr);
}

class LifeCycle : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_NE(Frame(), nullptr);
        ASSERT_NE(qz::prog::SampleDocument(), nullptr);
        ASSERT_NE(qz::prog::DeviceDocument(), nullptr) << "the simulated device made no document";
    }
};

TEST_F(LifeCycle, AProfileSwitchStartsTheDevicesAgainInTheRunningProgram)
{
    const CString running = g_DevicesProfile.GetOriginalPath();
    const std::string other = std::string(CDevicesProfile::GetSharedProfilesFolder()) + "Other.qzi";
    ASSERT_TRUE(::CopyFileA(running, other.c_str(), FALSE));
    CDevicesProfile::AddToMRU(g_DevicesProfile.GetConfiguration(), other.c_str());

    qz::prog::MenuEntry select;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Configure|Startup Profile|Select", &select));
    ASSERT_TRUE(select.enabled);
    bool chosen = false;
    qz::prog::WhenModal("Select Startup Profile", [&](HWND window) {
        auto* dialog = dynamic_cast<CProfilesDialogs*>(CWnd::FromHandlePermanent(window));
        ASSERT_NE(dialog, nullptr);
        const int row = dialog->FindFile(other.c_str());
        ASSERT_GE(row, 0);
        dialog->SelectItem(row);
        chosen = true;
        dialog->SendMessage(WM_COMMAND, IDOK, 0);
    });
    {
        qz::prog::AnswerEverything answers(qz::prog::AnswerEverything::kNo);
        qz::prog::Choose(select.id);
        qz::prog::PumpUntil([&] { return chosen; });
    }
    ASSERT_TRUE(chosen);
    ASSERT_NE(Frame(), nullptr);
    EXPECT_TRUE(::IsWindow(Frame()->m_hWnd));
    EXPECT_TRUE(SamePath(g_DevicesProfile.GetOriginalPath(), other.c_str()))
        << g_DevicesProfile.GetOriginalPath();
    // The new profile's devices run: their document and the Configure menu are back.
    EXPECT_NE(qz::prog::DeviceDocument(), nullptr);
    EXPECT_TRUE(HasMenuEntry("Configure|Devices"));
    EXPECT_EQ(qz::prog::EscapedExceptionCount(), 0);
}

TEST_F(LifeCycle, AProfileSwitchCancelledAtTheSaveQuestionKeepsTheUnsavedImage)
{
    const CString running = g_DevicesProfile.GetOriginalPath();
    const std::string other = std::string(CDevicesProfile::GetSharedProfilesFolder()) + "Third.qzi";
    ASSERT_TRUE(::CopyFileA(running, other.c_str(), FALSE));
    CDevicesProfile::AddToMRU(g_DevicesProfile.GetConfiguration(), other.c_str());
    CLumwiseDoc* sample = qz::prog::SampleDocument();
    sample->SetModifiedFlag(TRUE);

    qz::prog::MenuEntry select;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Configure|Startup Profile|Select", &select));
    qz::prog::WhenModal("Select Startup Profile", [&](HWND window) {
        auto* dialog = dynamic_cast<CProfilesDialogs*>(CWnd::FromHandlePermanent(window));
        if (!dialog)
            return;
        dialog->SelectItem(dialog->FindFile(other.c_str()));
        dialog->SendMessage(WM_COMMAND, IDOK, 0);
    });
    std::vector<std::string> windows;
    {
        qz::prog::AnswerEverything answers; // the question to save the image: Cancel
        qz::prog::Choose(select.id);
        windows = answers.windows;
    }
    EXPECT_NE(std::find(windows.begin(), windows.end(), "Save"), windows.end())
        << "the modified image was not asked about";
    EXPECT_TRUE(SamePath(g_DevicesProfile.GetOriginalPath(), static_cast<const char*>(running)))
        << g_DevicesProfile.GetOriginalPath();
    EXPECT_EQ(qz::prog::SampleDocument(), sample);
    EXPECT_TRUE(sample->IsModified());
    EXPECT_NE(qz::prog::DeviceDocument(), nullptr);
    sample->SetModifiedFlag(FALSE);
}

// Also without the splash window (the program runs with -nosplash here): a profile whose run
// changed nothing is left without a question, and a changed one is asked about and saved.
TEST_F(LifeCycle, AProfileSwitchAsksOnlyAboutAChangedProfileAndSavesIt)
{
    const std::string first = std::string(CDevicesProfile::GetSharedProfilesFolder()) + "Fifth.qzi";
    const std::string second = std::string(CDevicesProfile::GetSharedProfilesFolder()) + "Sixth.qzi";
    ASSERT_TRUE(::CopyFileA(g_DevicesProfile.GetOriginalPath(), first.c_str(), FALSE));
    ASSERT_TRUE(::CopyFileA(g_DevicesProfile.GetOriginalPath(), second.c_str(), FALSE));
    qz::prog::MenuEntry select;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Configure|Startup Profile|Select", &select));
    // Switches to the profile; answers the save question with Save when it comes.
    auto switchTo = [&](const std::string& path, bool& asked) {
        CDevicesProfile::AddToMRU(g_DevicesProfile.GetConfiguration(), path.c_str());
        qz::prog::WhenModal("Select Startup Profile", [&](HWND window) {
            auto* dialog = dynamic_cast<CProfilesDialogs*>(CWnd::FromHandlePermanent(window));
            if (!dialog)
                return;
            dialog->SelectItem(dialog->FindFile(path.c_str()));
            dialog->SendMessage(WM_COMMAND, IDOK, 0);
        });
        asked = false;
        qz::prog::WhenModal("Save Profile", [&](HWND window) {
            asked = true;
            ::PostMessageA(window, WM_COMMAND, IDOK, 0);
        });
        qz::prog::AnswerEverything answers(qz::prog::AnswerEverything::kNo);
        qz::prog::Choose(select.id);
        // A switch stops and starts the devices: on a loaded machine that takes a while.
        EXPECT_TRUE(qz::prog::PumpUntil(
            [&] { return SamePath(g_DevicesProfile.GetOriginalPath(), path.c_str()); }, 60000))
            << "the switch to " << path << " did not end";
        qz::prog::ForgetWhenModal("Save Profile");
    };
    bool asked = false;
    switchTo(first, asked);
    ASSERT_TRUE(SamePath(g_DevicesProfile.GetOriginalPath(), first.c_str()));
    const std::string before = lw::test::ReadFile(first);

    // Nothing changed in this run of the profile: no question, the file stays.
    switchTo(second, asked);
    ASSERT_TRUE(SamePath(g_DevicesProfile.GetOriginalPath(), second.c_str()));
    EXPECT_FALSE(asked) << "asked to save a profile nothing changed";
    EXPECT_EQ(lw::test::ReadFile(first), before);

    // The status bar hidden from the menu: asked, and the profile keeps it.
    // The status bar's visibility in the profile's current layout.
    auto statusShown = [](const std::string& profile) {
        const std::string layout = lw::GetProfileValue("Windows", "BarState", "", profile.c_str());
        for (int i = 0; i < 64; ++i) {
            const std::string section = layout + "-Bar" + std::to_string(i);
            if (::GetPrivateProfileIntA(section.c_str(), "BarID", 0, profile.c_str()) == AFX_IDW_STATUS_BAR)
                return ::GetPrivateProfileIntA(section.c_str(), "Visible", 1, profile.c_str()) != 0;
        }
        return true;
    };
    switchTo(first, asked);
    const bool shown = statusShown(first);
    qz::prog::MenuEntry status;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Tools|Status Bar", &status));
    qz::prog::Choose(status.id);
    // And the device's frame rate.
    CDoubleRangeParamRef rate;
    ASSERT_TRUE(rate.FindAndAttach("Sim", "Rate"));
    const double newRate = rate.GetValue() == 125.0 ? 150.0 : 125.0;
    rate.SetValue(newRate);
    rate.Detach();
    switchTo(second, asked);
    EXPECT_TRUE(asked);
    EXPECT_NE(statusShown(first), shown) << "the run's layout change was not saved";
    EXPECT_DOUBLE_EQ(std::atof(lw::GetProfileValue("sim", "Rate", "0", first.c_str()).c_str()), newRate)
        << "the run's device setting was not saved";
    // Back in that profile, the change is undone again (and kept only if saved).
    switchTo(first, asked);
    qz::prog::Choose(status.id);
    EXPECT_EQ(qz::prog::EscapedExceptionCount(), 0);
}

// What a run saves into its profile (a device's document layout among it, lines without "=") is
// no damage for the next start's check of the profile.
TEST_F(LifeCycle, TheProfileARunSavedPassesTheNextStartsCheck)
{
    ASSERT_EQ(g_DevicesProfile.Save(), 1);
    const std::string saved = std::string(g_DevicesProfile.GetOriginalPath());
    ASSERT_NE(lw::test::ReadFile(saved).find("-DocInfo-"), std::string::npos)
        << "no device layout in " << saved;
    const lw::ProfileDamage damage = lw::CheckProfileFile(saved.c_str());
    EXPECT_FALSE(damage.Damaged()) << lw::ProfileDamageText(saved.c_str(), damage);
}

TEST_F(LifeCycle, ConfigureDevicesApplyStartsTheDevicesAgainInTheRunningProgram)
{
    qz::prog::MenuEntry devices;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Configure|Devices", &devices));
    ASSERT_TRUE(devices.enabled);
    bool applied = false;
    qz::prog::WhenModal("Configure Devices", [&](HWND window) {
        auto* dialog = dynamic_cast<CDevConfig*>(CWnd::FromHandlePermanent(window));
        ASSERT_NE(dialog, nullptr);
        {
            qz::prog::AnswerEverything answers(qz::prog::AnswerEverything::kNo);
            applied = dialog->Apply() != 0;
        }
        // The dialog stays open over the restarted devices until it is closed with OK.
        QTimer::singleShot(0, [window] { ::SendMessageA(window, WM_COMMAND, IDOK, 0); });
    });
    qz::prog::Choose(devices.id);
    qz::prog::PumpUntil([] { return lw::ui::ModalWindows(nullptr, 0) == 0; });
    EXPECT_TRUE(applied);
    ASSERT_NE(Frame(), nullptr);
    EXPECT_TRUE(::IsWindow(Frame()->m_hWnd));
    EXPECT_NE(qz::prog::DeviceDocument(), nullptr);
    EXPECT_TRUE(HasMenuEntry("Configure|Devices"));
    EXPECT_EQ(qz::prog::EscapedExceptionCount(), 0);
}

// The close-down asks once about each document: the simulated device goes on acquiring into its
// document (modifying it again) until the devices stop, and is not asked about a second time.
TEST_F(LifeCycle, AProfileSwitchAsksOnceAboutTheDocumentOfAnAcquiringDevice)
{
    const CString running = g_DevicesProfile.GetOriginalPath();
    const std::string other = std::string(CDevicesProfile::GetSharedProfilesFolder()) + "Fourth.qzi";
    ASSERT_TRUE(::CopyFileA(running, other.c_str(), FALSE));
    CDevicesProfile::AddToMRU(g_DevicesProfile.GetConfiguration(), other.c_str());
    CLumwiseDoc* device = qz::prog::DeviceDocument();
    ASSERT_NE(device, nullptr);
    qz::prog::SampleDocument()->SetModifiedFlag(FALSE);
    CLongEnumParamRef acquisition;
    ASSERT_TRUE(acquisition.FindAndAttach("Sim", "Acquisition"));
    ASSERT_EQ(acquisition.SetValue(1), 1u);
    ASSERT_TRUE(qz::prog::PumpUntil([&] { return device->IsModified() != FALSE; }));

    qz::prog::MenuEntry select;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Configure|Startup Profile|Select", &select));
    qz::prog::WhenModal("Select Startup Profile", [&](HWND window) {
        auto* dialog = dynamic_cast<CProfilesDialogs*>(CWnd::FromHandlePermanent(window));
        if (!dialog)
            return;
        dialog->SelectItem(dialog->FindFile(other.c_str()));
        dialog->SendMessage(WM_COMMAND, IDOK, 0);
    });
    std::vector<std::string> windows, boxes;
    {
        qz::prog::AnswerEverything answers(qz::prog::AnswerEverything::kNo);
        qz::prog::Choose(select.id);
        windows = answers.windows;
        boxes = answers.boxes;
    }
    int asked = static_cast<int>(std::count(windows.begin(), windows.end(), "Save"));
    for (const std::string& text : boxes)
        asked += text.find("Save changes to") != std::string::npos ? 1 : 0;
    EXPECT_EQ(asked, 1) << "windows " << ::testing::PrintToString(windows) << ", boxes "
                        << ::testing::PrintToString(boxes);
    EXPECT_TRUE(SamePath(g_DevicesProfile.GetOriginalPath(), other.c_str()))
        << g_DevicesProfile.GetOriginalPath();
    EXPECT_NE(qz::prog::DeviceDocument(), nullptr);
}

} // namespace

namespace
{

// One bar of the frame as the user sees it: shown (with its floating frame), ticked in the Tools
// menu, floating, and its size.
struct BarLook {
    std::string name;
    bool shown = false;
    bool ticked = false;
    bool floating = false;
    CSize size;
};

std::vector<BarLook> Desk()
{
    std::vector<BarLook> bars;
    CMainFrame* frame = Frame();
    if (!frame)
        return bars;
    std::vector<qz::prog::MenuEntry> tools;
    for (const qz::prog::MenuEntry& e : qz::prog::MenuEntries())
        if (e.path.rfind("&Tools|", 0) == 0 && e.path.find('|', 7) == std::string::npos)
            tools.push_back(e);
    POSITION pos = frame->m_listControlBars.GetHeadPosition();
    while (pos) {
        auto* bar = static_cast<CControlBar*>(frame->m_listControlBars.GetNext(pos));
        if (!bar || !bar->m_hWnd || !dynamic_cast<CLwControlBar*>(bar))
            continue;
        BarLook look;
        CString caption;
        bar->GetWindowText(caption);
        look.name = static_cast<const char*>(caption);
        look.shown = ::IsWindowVisible(bar->m_hWnd) != FALSE;
        look.floating = bar->IsFloating() != FALSE;
        CRect r;
        bar->GetWindowRect(&r);
        look.size = r.Size();
        for (const qz::prog::MenuEntry& e : tools) {
            std::string text;
            for (char c : e.path.substr(7))
                if (c != '&')
                    text += c;
            if (text == look.name)
                look.ticked = e.checked;
        }
        bars.push_back(look);
    }
    return bars;
}

std::string Describe(const BarLook& b)
{
    return b.name + (b.shown ? " shown" : " hidden") + (b.ticked ? ", ticked" : ", unticked") +
           (b.floating ? ", floating " : ", docked ") + std::to_string(b.size.cx) + "x" +
           std::to_string(b.size.cy);
}

CControlBar* BarNamed(const char* name)
{
    POSITION pos = Frame()->m_listControlBars.GetHeadPosition();
    while (pos) {
        auto* bar = static_cast<CControlBar*>(Frame()->m_listControlBars.GetNext(pos));
        CString caption;
        if (bar && bar->m_hWnd && (bar->GetWindowText(caption), caption == name))
            return bar;
    }
    return nullptr;
}

// Configure > Startup Profile > Select, the profile chosen in the list.
void SwitchByTheMenu(const std::string& path)
{
    CDevicesProfile::AddToMRU(g_DevicesProfile.GetConfiguration(), path.c_str());
    qz::prog::MenuEntry select;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Configure|Startup Profile|Select", &select));
    qz::prog::WhenModal("Select Startup Profile", [&](HWND window) {
        auto* dialog = dynamic_cast<CProfilesDialogs*>(CWnd::FromHandlePermanent(window));
        if (!dialog)
            return;
        dialog->SelectItem(dialog->FindFile(path.c_str()));
        dialog->SendMessage(WM_COMMAND, IDOK, 0);
    });
    qz::prog::AnswerEverything answers(qz::prog::AnswerEverything::kNo);
    qz::prog::Choose(select.id);
    EXPECT_TRUE(qz::prog::PumpUntil(
        [&] { return SamePath(g_DevicesProfile.GetOriginalPath(), path.c_str()); }, 60000))
        << "the switch to " << path << " did not end";
    qz::prog::Settle();
}

// The title: the program, the configuration (the devices give no title of their own) and the profile.
std::string BaseTitle()
{
    const CString devices = DevicesGetTitle(0);
    return std::string(LwGetAppTitle()) + (devices.IsEmpty()
                                               ? " " + std::string(g_DevicesProfile.GetConfiguration())
                                               : " for " + std::string(devices));
}

bool TitleShows(const std::string& title)
{
    CString text;
    Frame()->GetWindowText(text);
    return std::string(Frame()->GetTitle()) == title &&
           std::string(static_cast<const char*>(text)).find(title) != std::string::npos;
}

std::string WindowText()
{
    CString text;
    Frame()->GetWindowText(text);
    return static_cast<const char*>(text);
}

} // namespace

// The main window's title names the configuration and the running profile: after the start, after
// the profile is saved under a new name (its file's name) and after a switch.
TEST_F(LifeCycle, TheTitleNamesTheConfigurationAndTheStartupProfile)
{
    EXPECT_TRUE(TitleShows(BaseTitle() + " - [" + std::string(g_DevicesProfile.GetProfile()) + "]"))
        << WindowText();
    EXPECT_NE(WindowText().find(std::string(g_DevicesProfile.GetConfiguration())), std::string::npos);

    const std::string saved = std::string(CDevicesProfile::GetSharedProfilesFolder()) + "Lab Seven.qzi";
    {
        qz::prog::AnswerEverything answers(qz::prog::AnswerEverything::kNo);
        ASSERT_EQ(g_DevicesProfile.SaveAs(saved.c_str()), 1);
    }
    EXPECT_TRUE(TitleShows(BaseTitle() + " - [Lab Seven]")) << WindowText();

    const std::string other = std::string(CDevicesProfile::GetSharedProfilesFolder()) + "Eighth.qzi";
    ASSERT_TRUE(::CopyFileA(g_DevicesProfile.GetOriginalPath(), other.c_str(), FALSE));
    SwitchByTheMenu(other);
    ASSERT_NE(Frame(), nullptr);
    EXPECT_TRUE(TitleShows(BaseTitle() + " - [" + std::string(g_DevicesProfile.GetProfile()) + "]"))
        << WindowText();
    qz::prog::MenuEntry about;
    EXPECT_TRUE(qz::prog::FindMenuEntry("&Help|&About " + std::string(Frame()->GetTitle()), &about));
}

// A switch to a profile saved from this desk keeps the desk as it was: the main window maximised,
// every bar that showed shows again (a floating one too, its Tools item ticked), docked bars at
// their size.
TEST_F(LifeCycle, AProfileSwitchKeepsTheMaximisedWindowAndEveryBarAsItWas)
{
    // Function keys, so their bar shows; the Data Bar floats.
    ::WritePrivateProfileStringA(qz::kKeysSection, "116",
                                 "Settings;Window.Main.Menu.Tools.View_Settings.Select();",
                                 g_DevicesProfile.GetQziPath());
    ASSERT_TRUE(qz::CreateProgramKeys(Frame(), g_DevicesProfile.GetQziPath()));
    CControlBar* data = BarNamed("Data Bar");
    ASSERT_NE(data, nullptr);
    if (!::IsWindowVisible(data->m_hWnd))
        Frame()->ShowControlBar(data, TRUE, FALSE);
    Frame()->FloatControlBar(data, CPoint(420, 360));
    CLwControlBar::g_bStateChanged = 1;
    Frame()->ShowWindow(SW_SHOWMAXIMIZED);
    qz::prog::Settle();
    ASSERT_TRUE(Frame()->IsZoomed());
    const std::vector<BarLook> before = Desk();
    // Configure > Startup Profile > Save, and a copy of the saved profile.
    qz::prog::MenuEntry save;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Configure|Startup Profile|Save", &save));
    {
        qz::prog::AnswerEverything answers(qz::prog::AnswerEverything::kNo);
        qz::prog::Choose(save.id);
    }
    const std::string other = std::string(CDevicesProfile::GetSharedProfilesFolder()) + "Ninth.qzi";
    ASSERT_TRUE(::CopyFileA(g_DevicesProfile.GetOriginalPath(), other.c_str(), FALSE));

    const std::string first = static_cast<const char*>(g_DevicesProfile.GetOriginalPath());
    // To the copy, and back to the profile that the switch saved.
    for (const std::string& path : {other, first}) {
        SwitchByTheMenu(path);
        ASSERT_NE(Frame(), nullptr);
        EXPECT_TRUE(Frame()->IsZoomed()) << "the main window is no longer maximised in " << path;
        const std::vector<BarLook> after = Desk();
        for (const BarLook& was : before) {
            const auto now = std::find_if(after.begin(), after.end(),
                                          [&](const BarLook& b) { return b.name == was.name; });
            if (now == after.end()) {
                ADD_FAILURE() << was.name << " is gone";
                continue;
            }
            EXPECT_EQ(now->shown, was.shown) << Describe(was) << " -> " << Describe(*now);
            EXPECT_EQ(now->ticked, now->shown) << Describe(*now);
            EXPECT_EQ(now->floating, was.floating) << Describe(was) << " -> " << Describe(*now);
            if (was.shown && !was.floating)
                EXPECT_EQ(now->size, was.size) << Describe(was) << " -> " << Describe(*now);
        }
    }
    Frame()->ShowWindow(SW_RESTORE);
    qz::prog::Settle();
}

// A profile that holds no layout yet leaves the bars as they show: none is squeezed or hidden.
TEST_F(LifeCycle, AProfileSwitchToAProfileWithoutALayoutKeepsTheBars)
{
    const std::string other = std::string(CDevicesProfile::GetSharedProfilesFolder()) + "Tenth.qzi";
    ASSERT_TRUE(::CopyFileA(g_DevicesProfile.GetOriginalPath(), other.c_str(), FALSE));
    CStringArray sections;
    {
        std::vector<char> names(1 << 16);
        const DWORD n =
            ::GetPrivateProfileSectionNamesA(names.data(), static_cast<DWORD>(names.size()), other.c_str());
        for (DWORD i = 0; i < n && names[i];) {
            const std::string section = names.data() + i;
            i += static_cast<DWORD>(section.size()) + 1;
            if (section == "BarStates" || section.find("-Bar") != std::string::npos ||
                section.find("-Summary") != std::string::npos)
                sections.Add(section.c_str());
        }
    }
    for (INT_PTR i = 0; i < sections.GetSize(); ++i)
        ::WritePrivateProfileStringA(sections[i], nullptr, nullptr, other.c_str());
    ::WritePrivateProfileStringA("Windows", "BarState", nullptr, other.c_str());
    const std::vector<BarLook> before = Desk();
    const std::string running = static_cast<const char*>(g_DevicesProfile.GetOriginalPath());
    SwitchByTheMenu(other);
    ASSERT_NE(Frame(), nullptr);
    const std::vector<BarLook> after = Desk();
    for (const BarLook& was : before) {
        const auto now =
            std::find_if(after.begin(), after.end(), [&](const BarLook& b) { return b.name == was.name; });
        if (now == after.end())
            continue;
        EXPECT_EQ(now->ticked, now->shown) << Describe(*now);
        if (now->shown && !now->floating)
            EXPECT_GT(std::min(now->size.cx, now->size.cy), 8) << Describe(was) << " -> " << Describe(*now);
        EXPECT_EQ(now->shown, was.shown) << Describe(was) << " -> " << Describe(*now);
    }
    SwitchByTheMenu(running);
}
