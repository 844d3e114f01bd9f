// The device base class: the procedure table, names, stored layouts, the save question, caught
// failures and the deferred settings sheet.
#include "DevBase.h"
#include "DevTestUtil.h"
#include "KillAt.h"
#include "TempDir.h"
#include "UiTestUtil.h"
#include "VkProfile.h"
#include "VkPropPage.h"
#include "win32/profile.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using devtest::Boxes;

namespace
{

// A device with one parameter and a three-page settings sheet, whose switches and counters let the
// tests provoke a failure and see how often the sheet was built. The number 3 given to the base
// class turns up again in the older section name "3-DocInfo-0".
class Device : public CDevBase
{
  public:
    explicit Device(CDevBase* parent = nullptr)
        : CDevBase(3, parent), gain(*this, "Gain", 1, 0, 10, 1, nullptr, nullptr, ParPersistent)
    {
    }
    // Throws on request, so that a test can see DevProc catch the exception and answer 0.
    UINT_PTR GetInputCount(LONG_PTR, LONG_PTR) override
    {
        if (failing)
            throw std::runtime_error("broken");
        return 2;
    }
    // Fills a new sheet with three pages, which makes 0 to 2 the valid page indexes. The counter
    // tells a sheet built again from one that was found open.
    void AddPropPages() override
    {
        for (auto& page : pages) {
            page = new CLwPropPage(300, nullptr, TRUE);
            m_pSettingsSheet->AddPage(page);
        }
        ++sheetsMade;
    }
    CPSheet* Sheet() const { return m_pSettingsSheet; }
    CParLongRange gain;
    bool failing = false;
    int sheetsMade = 0;
    CLwPropPage* pages[3] = {};
};

class DevBaseTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ini = dir.path() + "/devices.ini";
        // Two names are in play: "Cam" is the ini section that holds the parameters, while
        // "Camera", given next, heads the layout sections and appears in messages.
        device.DevProc(DevProcCode::DevInit, 0, reinterpret_cast<LONG_PTR>("Cam"),
                       reinterpret_cast<LONG_PTR>(ini.c_str()));
        device.DevProc(DevProcCode::SetHwnd, 0, 0, reinterpret_cast<LONG_PTR>("Camera"));
    }
    void TearDown() override { device.DevProc(DevProcCode::Exit, 0, 0, 0); }

    // Declared before the device, so the directory with its ini file is removed after the device
    // is gone.
    lw::test::TempDir dir;
    std::string ini;
    Device device;
};

TEST_F(DevBaseTest, TheTableReachesTheOverridesAndCatchesFailures)
{
    EXPECT_EQ(device.DevProc(DevProcCode::GetInputCount, 0, 0, 0), 2u);
    EXPECT_EQ(device.DevProc(DevProcCode::GetParamCount, 0, 0, 0), 1u);
    EXPECT_EQ(device.DevProc(36, 0, 0, 0), 0u);
    Boxes boxes;
    device.failing = true;
    EXPECT_EQ(device.DevProc(DevProcCode::GetInputCount, 0x10, 4, 5), 0u);
    ASSERT_EQ(boxes.texts.size(), 1u);
    // The arguments are printed in decimal, so 0x10 reads 16. The caller gets 0, not the
    // exception.
    EXPECT_EQ(boxes.texts[0], "Unhandled exception in Camera, message 9 (16,4,5)");
    // From another thread the box waits for the window's thread.
    boxes.texts.clear();
    // The join returns although no messages are handled here, so the failing call does not wait
    // for its box. The box appears once this thread pumps messages.
    std::thread([&] { device.DevProc(DevProcCode::GetInputCount, 0x10, 4, 5); }).join();
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_TRUE(lw::uitest::PumpUntil([&] { return boxes.texts.size() == 1; }));
    device.failing = false;
    EXPECT_EQ(::GetWindowLongPtrA(device.m_hWnd, GWLP_USERDATA), kDevWindowMarker);
}

// A document's layout replaces the stored one in one write: a kill leaves the old layout.
TEST_F(DevBaseTest, ALayoutWriteThatIsKilledLeavesTheOldLayout)
{
    const std::string before = "[Camera-DocInfo-0]\nZoom=2\nPlane=4\n";
    CString layout("Zoom=3\nPlane=5\nPort=2");
    auto write = [&] {
        device.DevProc(DevProcCode::SetConfig, 0, reinterpret_cast<LONG_PTR>("DocInfo-0"),
                       reinterpret_cast<LONG_PTR>(&layout));
    };
    uint64_t steps = 0;
    for (; steps < 20; ++steps) {
        // The old layout is written anew in every round, so that a round does not depend on what
        // the one before left behind.
        lw::test::WriteFile(ini, before);
        // False means that the write ran through without reaching the kill point, which ends the
        // loop. With kills at steps 0 to 4, steps stops at 5; the limit of 20 keeps the loop
        // finite.
        if (!lw::test::RunKilledAt(lw::test::KillPoint::AtSafeSaveStep(steps), write))
            break;
        EXPECT_EQ(lw::test::ReadFile(ini), before) << "killed at step " << steps;
    }
    EXPECT_EQ(steps, 5u) << "one safe save";
}

TEST_F(DevBaseTest, ExtraDevicesTakeTheListNameBeforeTheirOwn)
{
    char name[MAX_PATH] = {};
    device.DevProc(DevProcCode::GetDisplayName, 0, reinterpret_cast<LONG_PTR>(name), 0);
    EXPECT_STREQ(name, "Camera");
    Device extra(&device);
    extra.DevProc(DevProcCode::SetHwnd, 0, 0, reinterpret_cast<LONG_PTR>("First"));
    extra.DevProc(DevProcCode::SetHwnd, 0, 0, reinterpret_cast<LONG_PTR>("Second"));
    extra.DevProc(DevProcCode::GetDisplayName, 0, reinterpret_cast<LONG_PTR>(name), 0);
    // The newest name comes first and a blank follows each one, so "First" and then "Second" give
    // "Second First ".
    EXPECT_STREQ(name, "Second First ");
}

TEST_F(DevBaseTest, LayoutsMoveFromTheOlderSectionAndAreWrittenLineByLine)
{
    lw::test::WriteFile(ini, "[3-DocInfo-0]\nZoom=2\nPlane=4\n");
    CString text;
    ASSERT_EQ(device.DevProc(DevProcCode::GetConfig, 0, reinterpret_cast<LONG_PTR>("DocInfo-0"),
                             reinterpret_cast<LONG_PTR>(&text)),
              1u);
    EXPECT_EQ(text, CString("Zoom=2\nPlane=4\n"));
    // The first read moved the layout to the section named after the device. The second read has
    // to find it there, because the old section is gone.
    CString again;
    ASSERT_EQ(device.DevProc(DevProcCode::GetConfig, 0, reinterpret_cast<LONG_PTR>("DocInfo-0"),
                             reinterpret_cast<LONG_PTR>(&again)),
              1u);
    EXPECT_EQ(again, text);
    EXPECT_EQ(lw::test::ReadFile(ini).find("[3-DocInfo-0]"), std::string::npos);

    CString three("A=1\nB=2\nC=3");
    device.DevProc(DevProcCode::SetConfig, 0, reinterpret_cast<LONG_PTR>("DocInfo-1"),
                   reinterpret_cast<LONG_PTR>(&three));
    // The lines are separated in place: the caller's string keeps its 11 characters, but the line
    // break at index 3 is now a zero.
    EXPECT_EQ(three.GetLength(), 11);
    EXPECT_EQ(static_cast<const char*>(three)[3], '\0');
    char lines[256] = {};
    DWORD length = ::GetPrivateProfileSectionA("Camera-DocInfo-1", lines, sizeof lines, ini.c_str());
    // Three lines of three characters, each with its closing zero, make 12. The explicit length is
    // needed because a string built from the literal alone would end at the first zero.
    EXPECT_EQ(std::string(lines, length), std::string("A=1\0B=2\0C=3\0", 12));
    CString missing("untouched");
    EXPECT_EQ(device.DevProc(DevProcCode::GetConfig, 0, reinterpret_cast<LONG_PTR>("DocInfo-9"),
                             reinterpret_cast<LONG_PTR>(&missing)),
              0u);
    EXPECT_EQ(missing, CString("untouched"));
}

TEST_F(DevBaseTest, ChangedSettingsAreSavedWhenEverythingIsSaved)
{
    LONG five = 5;
    device.gain.SetParamValue(&five);
    EXPECT_TRUE(device.IsProfileChanged());
    Boxes boxes(IDCANCEL);
    // A result other than 0 refuses the close, and the change stays pending.
    EXPECT_EQ(device.DevProc(DevProcCode::CanClose, 0, 0, 0), 1u); // Cancel refuses the close
    EXPECT_TRUE(device.IsProfileChanged());
    // The flag is global, so it is reset right after the call; left set, it would make later tests
    // save without asking.
    g_bSaveAllChangedSettings = 1;
    boxes.texts.clear();
    EXPECT_EQ(device.DevProc(DevProcCode::CanClose, 0, 0, 0), 0u);
    g_bSaveAllChangedSettings = 0;
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_FALSE(device.IsProfileChanged());
    EXPECT_EQ(::GetPrivateProfileIntA("Cam", "Gain", 0, ini.c_str()), 5u);
}

TEST_F(DevBaseTest, SettingsWaitForTheMainWindow)
{
    Boxes boxes;
    // The request returns null but is remembered: the sheet appears with ShowMainWindow, on page 0
    // although page 2 was asked for.
    EXPECT_EQ(device.DoSettings(nullptr, 2), nullptr);
    EXPECT_EQ(device.Sheet(), nullptr);
    device.DevProc(DevProcCode::ShowMainWindow, 0, 1, 0);
    ASSERT_NE(device.Sheet(), nullptr);
    EXPECT_EQ(device.sheetsMade, 1);
    EXPECT_EQ(device.Sheet()->GetActiveIndex(), 0);
    EXPECT_EQ(device.DoSettings(nullptr, -1), device.Sheet());
    // A second request finds the sheet (a sheet already active keeps its page).
    EXPECT_EQ(device.DoSettings(nullptr, 1), device.Sheet());
    EXPECT_EQ(device.sheetsMade, 1);
    // An extra device opens its parent's sheet.
    Device extra(&device);
    EXPECT_EQ(extra.DoSettings(nullptr, 0), device.Sheet());
}

TEST_F(DevBaseTest, AForcedRequestOpensAtOnceOnItsPage)
{
    Boxes boxes;
    // The negative number marks a forced request: -4 opens page 2 at once, without ShowMainWindow
    // having come first.
    CPSheet* sheet = device.DoSettings(nullptr, -4);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetActiveIndex(), 2);
    // A request from another thread is carried out on the window's thread.
    sheet->DestroyWindow();
    // Once the pending messages are handled, the device no longer holds its pointer to the
    // destroyed sheet, so the next request builds a new one.
    lw::uitest::PumpUntil(lw::uitest::Settled());
    EXPECT_EQ(device.Sheet(), nullptr);
    device.DevProc(DevProcCode::ShowMainWindow, 0, 1, 0);
    std::thread([&] { device.DoSettings(nullptr, 1); }).join();
    // Both the pointer and the window handle are checked, because a sheet object can exist before
    // its window does.
    EXPECT_TRUE(lw::uitest::PumpUntil([&] { return device.Sheet() && device.Sheet()->GetSafeHwnd(); }));
    EXPECT_EQ(device.Sheet()->GetActiveIndex(), 1);
}

} // namespace
