// The Save operation page in the running program: the continuous save of the simulated device's
// frames, and a continuous mode that stays on while the user works with other images.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "ParamRef.h"
#include "SaveDlg.h"
#include "SaveFormat.h"
#include "ViewProps.h"

#include "mfc/CFrameWnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

constexpr int kWidth = 64;
constexpr int kHeight = 48;
// The page's "Enable" box and its refresh command (the image library's resource numbers).
constexpr UINT kEnableBox = 1007;
constexpr UINT kRefresh = 32861;

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The simulated device's ramp (gain 1, offset 0, full exposure, speed 1).
std::string RampFrame(int frame)
{
    std::string bytes(kWidth * kHeight, '\0');
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            bytes[y * kWidth + x] = static_cast<char>(((x + frame) * 4 + y) & 0xFF);
    return bytes;
}

class SaveOperation : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        doc = qz::prog::DeviceDocument();
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->m_aSize[2], kWidth);
        ASSERT_EQ(doc->m_aSize[3], kHeight);
        ASSERT_TRUE(qz::prog::Activate(doc));
        folder = qz::prog::WorkFolder() + "/frames";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The page on the device's document in the view settings, saving ICS/IDS files.
        page = new CSaveDlg;
        page->AttachDocument(doc);
        page->SelectFormat(sfList.GetAt(0));
        page->m_strFolder = folder.c_str();
        page->m_strName = "frame";
        page->m_nSheetMode = 0;
        lw::GetLumcoreViewHooks().addPage(page);
        ASSERT_TRUE(acquisition.FindAndAttach("Sim", "Acquisition"));
        ASSERT_TRUE(frames.FindAndAttach("Sim", "Frames"));
        ASSERT_TRUE(limit.FindAndAttach("Sim", "Limit"));
        ASSERT_TRUE(rate.FindAndAttach("Sim", "Rate"));
    }
    void TearDown() override
    {
        if (page) {
            page->SwitchOff();
            lw::GetLumcoreViewHooks().removePage(page);
            delete page;
        }
        limit.SetValue(0);
        std::filesystem::remove_all(folder);
    }

    CLumwiseDoc* doc = nullptr;
    CSaveDlg* page = nullptr;
    std::string folder;
    CLongEnumParamRef acquisition;
    CLongRangeParamRef frames;
    CLongRangeParamRef limit;
    CDoubleRangeParamRef rate;
};

// At the device's top rate the next frame follows at once: every file holds the one whole frame
// that completed, in order, and none is lost.
TEST_F(SaveOperation, ContinuousSaveAtTheDevicesTopRateHoldsEachCompletedFrameWhole)
{
    constexpr int kFrames = 25;
    rate.SetValue(2000.0);
    const int first = frames.GetValue();
    limit.SetValue(first + kFrames);
    page->m_bContinuous = 1;
    ASSERT_EQ(acquisition.SetValue(1), 1u);
    ASSERT_TRUE(qz::prog::PumpUntil([&] { return acquisition.GetValue() == 0; }, 60000));
    qz::prog::Settle();
    EXPECT_EQ(frames.GetValue(), first + kFrames);
    EXPECT_EQ(page->m_nSkipped, 0);
    EXPECT_EQ(page->m_nSaved, kFrames);
    for (int k = 0; k < kFrames; ++k) {
        const std::string name = folder + "/frame" + (k ? std::to_string(k) : std::string()) + ".ids";
        SCOPED_TRACE(name);
        const std::string bytes = Contents(name);
        ASSERT_EQ(bytes.size(), static_cast<size_t>(kWidth * kHeight));
        EXPECT_TRUE(bytes == RampFrame(first + k)) << "frame " << first + k << " is not what the file holds";
    }
}

// The mode is the page's, not its window's: the views' sheet lets the window go while another
// image is active, and the mode is still on when the device's image comes back.
TEST_F(SaveOperation, ContinuousModeStaysOnWhileAnotherImageIsActive)
{
    // "View Settings" shows the page, as after the "Save Operation" sheet.
    CViewProps* sheet = CLumwiseView::m_pSheet;
    ASSERT_NE(sheet, nullptr);
    sheet->SetActivePage(page);
    CLumwiseView::ShowProperties(TRUE, FALSE);
    qz::prog::Settle();
    ASSERT_NE(page->m_hWnd, nullptr);
    page->SetContinuous(TRUE);
    ASSERT_EQ(page->m_bContinuous, 1);
    ASSERT_TRUE(qz::prog::Activate(qz::prog::SampleDocument()));
    qz::prog::Settle();
    EXPECT_EQ(page->m_hWnd, nullptr);
    ASSERT_TRUE(qz::prog::Activate(doc));
    qz::prog::Settle();
    EXPECT_EQ(page->m_bContinuous, 1);
    EXPECT_GE(sheet->GetPageIndex(page), 0);
    if (page->m_hWnd) {
        page->SendMessage(WM_COMMAND, kRefresh, 0);
        EXPECT_TRUE(page->IsDlgButtonChecked(kEnableBox));
    }
    CLumwiseView::ShowProperties(FALSE, FALSE);
}

// The files carry their names; the device's document keeps its own title, path and caption, so
// the window and the close question still name the device's image.
TEST_F(SaveOperation, TheDevicesDocumentKeepsItsTitleThroughTheSaves)
{
    const CString title = doc->GetTitle(), path = doc->GetPathName();
    CFrameWnd* frame = nullptr;
    if (POSITION p = doc->GetFirstViewPosition())
        frame = doc->GetNextView(p)->GetParentFrame();
    ASSERT_NE(frame, nullptr);
    CString caption;
    frame->GetWindowText(caption);
    ASSERT_EQ(page->RunSave(), 1);
    ASSERT_EQ(page->RunSave(), 1);
    qz::prog::Settle();
    EXPECT_TRUE(std::filesystem::exists(folder + "/frame.ids"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/frame1.ids"));
    EXPECT_STREQ(doc->GetTitle(), title);
    EXPECT_STREQ(doc->GetPathName(), path);
    CString now;
    frame->GetWindowText(now);
    EXPECT_STREQ(now, caption);
}

} // namespace
