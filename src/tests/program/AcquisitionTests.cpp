// The simulated device's "Acquire" menu in the running program: a timed series grows frame by frame
// in a document of its own, with a time axis, while the user watches, and is saved; the running
// results (Accumulate, Average, Kalman) open from the same menu on the live image, and the Data
// menu's binning, histogram, flat field and photon counting follow its frames.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "SettingsPages.h"

#include "Bin.h"
#include "BufferHold.h"
#include "DocBlock.h"
#include "FlatField.h"
#include "HistDlg.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "ParamRef.h"
#include "PhotonCount.h"
#include "ResultPages.h"
#include "SaveFormat.h"
#include "ViewProps.h"

#include "mfc/CWinApp.h"
#include "mfc/appservices.h"
#include "win32/appprofile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace
{

// The frame size of the simulated device. The pixel checks below index with these two constants,
// so they must agree with the frames the device really delivers.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Reads a whole file unchanged: binary mode keeps line-end bytes as they are. A file that cannot
// be opened gives an empty string, which the caller's size check then reports.
std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The simulated device's ramp (gain 1, offset 0, full exposure, speed 1).
std::string RampFrame(int frame)
{
    // Rows lie one after another without padding, x fastest, so the pixel at x, y is byte y *
    // kWidth + x. The tests index the returned string in the same way.
    std::string bytes(kWidth * kHeight, '\0');
    // Pixel x 10, y 3 of frame 5 is (10 + 5) * 4 + 3 = 63. Each frame shifts the ramp one pixel to
    // the left, and values wrap at 256: in frame 0, x 63 holds 255 at y 3 and 0 at y 4. The bytes
    // are stored as char, so they are cast to unsigned char before being used as numbers.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            bytes[y * kWidth + x] = static_cast<char>(((x + frame) * 4 + y) & 0xFF);
    return bytes;
}

// Finds the first open document whose title begins with the prefix; a match further into the title
// does not count. Gives null when there is no template or no such document, which the tests also
// use to show that a document is gone.
CLumwiseDoc* DocumentTitled(const std::string& prefix)
{
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    // GetNextDoc moves pos on by itself, so the loop has no step of its own. Documents of another
    // class fail the cast and are passed over.
    for (POSITION pos = tmpl ? tmpl->GetFirstDocPosition() : nullptr; pos;)
        if (auto* doc = dynamic_cast<CLumwiseDoc*>(tmpl->GetNextDoc(pos)))
            if (std::string(doc->GetTitle()).rfind(prefix, 0) == 0)
                return doc;
    return nullptr;
}

// Reads the plane under the document's position lock, so that it can be polled while a series is
// moving it. The caller must not already hold that lock, as a std::mutex cannot be locked twice by
// one thread.
int PlaneOf(CLumwiseDoc* doc)
{
    std::lock_guard<std::mutex> g(doc->m_positionLock);
    return doc->m_nPlane;
}

// Ties each test to the device's document and to the "Sim" parameters that drive it. A test reads
// the frame counter, asks for frames through a menu command or the acquisition parameter, pumps
// messages until the counter has moved and the device is idle, and then compares the result with
// RampFrame of the numbers taken. The fixture puts the parameters back to idle and default values
// afterwards, since all tests work on the same device.
class Acquisition : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        device = qz::prog::DeviceDocument();
        ASSERT_NE(device, nullptr);
        // The menu commands act on the active document, so the device's image has to be in front
        // before a test looks up an entry. A fatal failure here skips the test body, though
        // TearDown still runs.
        ASSERT_TRUE(qz::prog::Activate(device));
        ASSERT_TRUE(acquisition.FindAndAttach("Sim", "Acquisition"));
        ASSERT_TRUE(frames.FindAndAttach("Sim", "Frames"));
        ASSERT_TRUE(count.FindAndAttach("Sim", "Count"));
        ASSERT_TRUE(interval.FindAndAttach("Sim", "Interval"));
        ASSERT_TRUE(rate.FindAndAttach("Sim", "Rate"));
        ASSERT_TRUE(exposure.FindAndAttach("Sim", "Exposure"));
    }
    void TearDown() override
    {
        // Acquisition is set to idle first, so that the schedule and exposure are reset with no
        // series still asked for.
        acquisition.SetValue(0);
        interval.SetValue(0.0);
        count.SetValue(10);
        exposure.SetValue(1.0);
    }

    // One running result (Accumulate, or Average) over three frames of the live image.
    void Fold(bool average);

    // Borrowed from the program: the fixture never closes or deletes it.
    CLumwiseDoc* device = nullptr;
    // The values used here are 0 for idle, 2 for a single frame and 3 while a series runs. It
    // returns to 0 when the work is finished, which is what the waits look for.
    CLongEnumParamRef acquisition;
    // Counts the frames taken. Read before a frame is asked for, its value is also that frame's
    // number for RampFrame: if it reads 7, the next image is RampFrame(7) and the counter then
    // shows 8.
    CLongRangeParamRef frames;
    CLongRangeParamRef count;
    // Time between the frames of a series in milliseconds: 250 here appears as 0.25 s per frame on
    // the time axis.
    CDoubleRangeParamRef interval;
    CDoubleRangeParamRef rate;
    CDoubleRangeParamRef exposure;
};

TEST_F(Acquisition, ASeriesFromTheAcquireMenuGrowsFrameByFrameAlongItsTimeAxisAndIsSaved)
{
    constexpr int kFrames = 4;
    rate.SetValue(200.0);
    count.SetValue(kFrames);
    interval.SetValue(250.0);
    qz::prog::MenuEntry series;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Acquire|Series", &series));
    ASSERT_TRUE(series.enabled);
    // Has to be read before the command is chosen, because the expected pixels and the final count
    // are both worked out from the number of the series' first frame.
    const int first = frames.GetValue();
    qz::prog::Choose(series.id);
    // No messages are pumped in between, so the command itself must have created the document and
    // started the series by the time it returns.
    CLumwiseDoc* doc = DocumentTitled("Simulated series");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(acquisition.GetValue(), 3);
    // Time is added behind the device's own dimensions, so the old dimension count is the index of
    // the new axis.
    ASSERT_EQ(doc->m_nDims, device->m_nDims + 1);
    const int axis = device->m_nDims;
    EXPECT_EQ(doc->m_aSize[axis], kFrames);
    EXPECT_EQ(std::string(doc->m_strLabel[axis]), "t");
    EXPECT_EQ(std::string(doc->m_strUnit[axis]), "s");
    // The scale holds the length of the whole axis and not the step between frames: 4 frames of
    // 0.25 s make 1.0.
    EXPECT_DOUBLE_EQ(doc->m_dScale[axis], kFrames * 0.25);
    // Watched while it grows: the frames arrive one by one on the schedule.
    std::set<int> seen;
    // The predicate does two jobs: it notes the plane on show each time it is polled, and it ends
    // the wait when the device is idle again. The set drops repeated sightings of a plane.
    ASSERT_TRUE(qz::prog::PumpUntil(
        [&] {
            seen.insert(PlaneOf(doc));
            return acquisition.GetValue() == 0;
        },
        20000));
    // Three different planes are enough out of four, since polling may miss one that is shown only
    // briefly.
    EXPECT_GE(seen.size(), 3u) << "the frames came all at once";
    // The counter has moved by exactly the length of the series, so no frame was taken beyond it
    // or left out.
    EXPECT_EQ(frames.GetValue(), first + kFrames);
    qz::prog::MenuEntry again;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Acquire|Series", &again));
    EXPECT_TRUE(again.enabled) << "the series has ended";

    const std::string path = qz::prog::WorkFolder() + "/series.ids";
    doc->SetSaveFormat(sfList.GetAt(0));
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    const std::string bytes = Contents(path);
    // One byte per pixel and nothing else: 64 * 48 * 4 = 12288 bytes. This must be a fatal check,
    // because std::string::compare throws when its start lies past the end of the string.
    ASSERT_EQ(bytes.size(), static_cast<size_t>(kWidth * kHeight * kFrames));
    // Frame k begins at byte k * 3072, frame 2 at 6144 for instance, so the frames must have been
    // written in the order in which they were taken.
    for (int k = 0; k < kFrames; ++k)
        EXPECT_TRUE(bytes.compare(static_cast<size_t>(k) * kWidth * kHeight, kWidth * kHeight,
                                  RampFrame(first + k)) == 0)
            << "frame " << k;
    // Closed before the file is opened again, so that the second document comes from the file and
    // not from the one in memory. The pointer doc is not used after this.
    doc->OnCloseDocument();
    // The cast gives null both when nothing could be opened and when the document is of another
    // class.
    auto* back = dynamic_cast<CLumwiseDoc*>(AfxGetApp()->OpenDocumentFile(path.c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_aSize[axis], kFrames);
    EXPECT_EQ(std::string(back->m_strLabel[axis]), "t");
    back->OnCloseDocument();
    qz::prog::Settle();
}

// Closing the series' document while it runs ends the series; the device goes on.
TEST_F(Acquisition, ClosingTheSeriesDocumentEndsTheSeries)
{
    // Fifty frames at 200 ms make about ten seconds, long enough for the series to be still
    // running when its document is closed.
    count.SetValue(50);
    interval.SetValue(200.0);
    qz::prog::MenuEntry series;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Acquire|Series", &series));
    qz::prog::Choose(series.id);
    CLumwiseDoc* doc = DocumentTitled("Simulated series");
    ASSERT_NE(doc, nullptr);
    // Waits until the plane has moved on from 0, so that the close meets a series that is already
    // delivering frames.
    ASSERT_TRUE(qz::prog::PumpUntil([&] { return PlaneOf(doc) >= 1; }));
    // The document has unsaved frames; without its modified mark there is nothing to ask about
    // when it closes.
    doc->SetModifiedFlag(FALSE);
    doc->OnCloseDocument();
    // After the close the document may no longer exist, so the remaining checks use the device's
    // parameter and a search by title instead of doc.
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return acquisition.GetValue() == 0; }));
    EXPECT_EQ(DocumentTitled("Simulated series"), nullptr);
    // The entry is looked up afresh, since the one found earlier holds the state from before the
    // series began.
    ASSERT_TRUE(qz::prog::FindMenuEntry("Acquire|Series", &series));
    EXPECT_TRUE(series.enabled);
}

// The running results that follow the live image are in the acquisition menu, and each opens its
// page on the device's image.
TEST_F(Acquisition, TheAcquireMenuOpensTheRunningResultsOnTheLiveImage)
{
    // Only the presence of the three entries is checked here; Kalman alone is then opened as the
    // example.
    for (const char* path : {"Acquire|Accumulate", "Acquire|Average", "Acquire|Kalman"}) {
        SCOPED_TRACE(path);
        qz::prog::MenuEntry entry;
        ASSERT_TRUE(qz::prog::FindMenuEntry(path, &entry));
    }
    qz::prog::MenuEntry kalman;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Acquire|Kalman", &kalman));
    ASSERT_TRUE(kalman.enabled);
    // Created before the command is chosen and kept until the test ends, so that it is in place
    // for any question asked from opening the page to closing the result.
    qz::prog::AnswerEverything answers;
    qz::prog::Choose(kalman.id);
    CKalmanPage* page = qz::prog::SettingsPage<CKalmanPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(static_cast<CLumwiseDoc*>(page->m_src1), device);
    CLumwiseDoc* result = page->m_dst;
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::string(result->GetTitle()).rfind("Kalman", 0), 0u) << result->GetTitle();
    // Sends the page the message that a click on the button would send. SendMessage returns only
    // after it has been handled, and the page is not used again.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1167, BN_CLICKED), 0); // Cancel
    qz::prog::Settle();
    // Cancel may or may not have taken the result along. It is therefore searched for by title, as
    // the pointer result could be stale by now.
    if (CLumwiseDoc* still = DocumentTitled("Kalman")) {
        still->SetModifiedFlag(FALSE);
        still->OnCloseDocument();
    }
    qz::prog::Settle();
}

// Binning on the live image follows it: each frame the device completes after the first pass is
// binned again (2 x 2 bins of bytes, summed as floats).
TEST_F(Acquisition, BinningFollowsEveryFrameOfTheLiveImage)
{
    lw::AppProfile& profile = lw::TheAppProfile();
    // Dimensions 2 and 3 are x and y, the same numbers that Step takes below. The factors are
    // written before the page is opened, and the two further dimensions are left unbinned.
    for (const char* key : {"Dim2", "Dim3"})
        profile.WriteProfileInt("Bin", key, 2);
    for (const char* key : {"Dim4", "Dim5"})
        profile.WriteProfileInt("Bin", key, 1);
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Reduce|Bin", &entry));
    ASSERT_TRUE(entry.enabled);
    qz::prog::AnswerEverything answers;
    qz::prog::Choose(entry.id);
    // Picks the page that works on the device's image and already has its result, so a bin page on
    // another document is not taken by mistake.
    CBin* bin =
        qz::prog::SettingsPage<CBin>([&](CBin* p) { return p->Source() == device && p->Destination(); });
    ASSERT_NE(bin, nullptr);
    CLumwiseDoc* binned = bin->Destination();
    ASSERT_EQ(binned->m_nDataType, ptFloat);
    // The result's first row against the sums of the device's first two rows.
    auto follows = [&] {
        // Both buffers are held together while they are compared, and are released when the lambda
        // returns, so no hold is left over while messages are pumped.
        lw::CBufferHold hold({device, binned});
        const int64_t first[7] = {};
        // The extent read from the source is 64 pixels in x and 2 rows in y. The same array is
        // then cut to 32 by 1 for the result, which has half as many pixels each way.
        int64_t rows[7] = {0, 1, kWidth, 2, 1, 1, 1};
        lw::CDocBlock source(device->m_pDataHolder, first, rows, false);
        rows[2] = kWidth / 2;
        rows[3] = 1;
        lw::CDocBlock result(binned->m_pDataHolder, first, rows, false);
        if (!source.Data() || !result.Data())
            return false;
        for (int x = 0; x < kWidth / 2; ++x) {
            // In frame 0 the first bin takes pixels 0 and 4 from row 0 and 1 and 5 from row 1,
            // which gives 10; the next takes 8, 12, 9 and 13, which gives 42.
            double sum = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    sum += source.Data()[(2 * x + dx) * source.Step(2) + dy * source.Step(3)];
            float shown;
            // The block hands out bytes, so the float is copied out of them. Comparing it exactly
            // is sound: a sum of four bytes is at most 1020, which a float holds without rounding.
            std::memcpy(&shown, result.Data() + x * result.Step(2), sizeof shown);
            if (shown != sum)
                return false;
        }
        return true;
    };
    // The first pass over the image already on show has to be finished before new frames are
    // taken, so that the loop below tests following and not the opening pass.
    ASSERT_TRUE(bin->WaitBinned(20000));
    EXPECT_TRUE(follows());
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        const int before = frames.GetValue();
        acquisition.SetValue(2); // Single
        // Both conditions are needed: the counter shows that the frame was taken, the idle state
        // that the device is ready for the next request.
        ASSERT_TRUE(qz::prog::PumpUntil(
            [&] { return frames.GetValue() == before + 1 && acquisition.GetValue() == 0; }, 20000));
        // The new pass may end some time after the frame, so the result is polled. The wait is
        // given 0 to leave the waiting to PumpUntil, which keeps messages moving, and the pixels
        // are compared only once no pass is pending.
        EXPECT_TRUE(qz::prog::PumpUntil([&] { return bin->WaitBinned(0) && follows(); }, 20000));
    }
    qz::prog::CloseUnsaved(binned);
}

// Acquire ▸ Accumulate and Acquire ▸ Average on the live image: each frame the device takes is one
// pass; the result is the float sum (the mean) of the frames, the page counts them and stops at
// its count, and the result's history names the count.
TEST_F(Acquisition, TheAccumulateAndAveragePagesFoldTheFramesUntilTheirCountStop)
{
    for (const bool average : {false, true}) {
        SCOPED_TRACE(average ? "Average" : "Accumulate");
        // A fatal failure inside Fold returns from Fold only, so Average is still tried when
        // Accumulate has failed.
        Fold(average);
    }
}

// Runs one mode from the menu command to the closed result. The name serves as menu entry, profile
// section and start of the result's title, so the three must stay alike; both modes use the same
// page class.
void Acquisition::Fold(bool average)
{
    constexpr int kCount = 3;
    const char* name = average ? "Average" : "Accumulate";
    lw::AppProfile& profile = lw::TheAppProfile();
    // Written before the command is chosen. The count stop is on and the quality stop off, so that
    // the run ends after three frames and for no other reason.
    profile.WriteProfileInt(name, "CountStop", kCount);
    profile.WriteProfileInt(name, "EnableCount", 1);
    profile.WriteProfileInt(name, "EnableQuality", 0);
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry(std::string("Acquire|") + name, &entry));
    ASSERT_TRUE(entry.enabled);
    qz::prog::AnswerEverything answers;
    qz::prog::Choose(entry.id);
    CAccumulatePage* page = qz::prog::SettingsPage<CAccumulatePage>(
        [&](CAccumulatePage* p) { return static_cast<CLumwiseDoc*>(p->m_dst) != nullptr; });
    ASSERT_NE(page, nullptr);
    CLumwiseDoc* result = page->m_dst;
    EXPECT_EQ(std::string(result->GetTitle()).rfind(std::string(name) + " ", 0), 0u) << result->GetTitle();
    ASSERT_EQ(result->m_nDataType, ptFloat);
    EXPECT_TRUE(page->IsRunning());
    // Brings the page to the front so that its window and controls can exist; the checks of its
    // controls below depend on that window.
    CLumwiseView::m_pSheet->SetActivePage(page);
    qz::prog::Settle();

    const int first = frames.GetValue();
    // Frames are requested one at a time, and the page must have counted each before the next is
    // asked for. Otherwise a newer image could replace one that had not been folded yet, and the
    // sum would lack a frame.
    for (int k = 0; k < kCount; ++k) {
        SCOPED_TRACE(k);
        acquisition.SetValue(2); // Single
        ASSERT_TRUE(qz::prog::PumpUntil(
            [&] { return frames.GetValue() == first + k + 1 && acquisition.GetValue() == 0; }, 20000));
        ASSERT_TRUE(qz::prog::PumpUntil([&] { return page->m_nFrame == k + 1; }, 20000));
    }
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return !page->IsRunning(); }));
    // Saves a picture of the settings window when the environment variable names a folder. No
    // check depends on it.
    if (const char* folder = std::getenv("QZ_UI_DUMP"))
        lw::ui::SaveWindowPng(CLumwiseView::m_pSheet->m_hWnd,
                              (std::string(folder) + "/" + name + ".png").c_str());
    // The text is compared with a literal 3, as is the history further down, so both have to
    // change along with kCount. The tick of Enable must also be gone once the run has stopped.
    if (page->m_hWnd) {
        EXPECT_TRUE(qz::prog::PumpUntil([&] {
            CString count;
            page->GetDlgItemText(1255, count);
            return count == "3" && !page->IsDlgButtonChecked(1007);
        }));
    }
    {
        // The hold lasts for this block only, so the buffer is free again before the page and the
        // document are closed.
        lw::CBufferHold hold({result});
        lw::CDocBlock block(result->m_pDataHolder, nullptr, nullptr, false);
        ASSERT_NE(block.Data(), nullptr);
        int wrong = 0;
        for (int y = 0; y < kHeight && wrong < 5; ++y)
            for (int x = 0; x < kWidth && wrong < 5; ++x) {
                // With first at 0, the pixel at x 62, y 0 is 248, 252 and then 0 after wrapping.
                // Accumulate expects 500; Average goes through 248 and 250 to 500 / 3, about
                // 166.67.
                float sum = 0;
                for (int k = 0; k < kCount; ++k) {
                    const float frame = static_cast<unsigned char>(RampFrame(first + k)[y * kWidth + x]);
                    // The mean is worked out in double and rounded to float after each frame. The
                    // comparison below is exact, so this order of rounding matters: a mean taken
                    // once from the total could differ in the last bit.
                    sum = average ? static_cast<float>((k * static_cast<double>(sum) + frame) / (k + 1))
                                  : sum + frame;
                }
                float v;
                std::memcpy(&v, block.Data() + x * block.Step(2) + y * block.Step(3), sizeof v);
                // The counter goes up inside the failure message, which is evaluated only for a
                // wrong pixel. Both loops end at five, so a bad result does not flood the log.
                if (v != sum)
                    ADD_FAILURE() << "x " << x << " y " << y << ": " << v << " instead of " << sum
                                  << (++wrong, "");
            }
    }
    // The document's info list is filled by this message, so it must be sent before the history
    // entry is read.
    result->m_bufRefList.OnMessage(brmUpdateInfo, reinterpret_cast<UINT_PTR>(&result->m_infoList), 0);
    CString count;
    result->m_infoList.GetText(count, "history\tAccumulateCount", "");
    EXPECT_EQ(count, "3");
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1167, BN_CLICKED), 0); // Cancel
    qz::prog::Settle();
    qz::prog::CloseUnsaved(result);
}

// Acquire ▸ Kalman on the live image: the result, of the device's byte type, is the running mean
// of the frames (each step truncated), counted until the count stop.
TEST_F(Acquisition, TheKalmanPageKeepsTheRunningMeanOfTheFrames)
{
    constexpr int kCount = 3;
    lw::AppProfile& profile = lw::TheAppProfile();
    profile.WriteProfileInt("Kalman", "CountStop", kCount);
    profile.WriteProfileInt("Kalman", "EnableCount", 1);
    profile.WriteProfileInt("Kalman", "EnableQuality", 0);
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Acquire|Kalman", &entry));
    ASSERT_TRUE(entry.enabled);
    qz::prog::AnswerEverything answers;
    qz::prog::Choose(entry.id);
    CKalmanPage* page = qz::prog::SettingsPage<CKalmanPage>(
        [&](CKalmanPage* p) { return static_cast<CLumwiseDoc*>(p->m_dst) != nullptr; });
    ASSERT_NE(page, nullptr);
    CLumwiseDoc* result = page->m_dst;
    // Unlike the float results of Accumulate and Average, this one keeps the device's type, which
    // is why fractions are lost at each step and pixels can be read below without a copy.
    ASSERT_EQ(result->m_nDataType, device->m_nDataType);
    CLumwiseView::m_pSheet->SetActivePage(page);
    qz::prog::Settle();

    const int first = frames.GetValue();
    for (int k = 0; k < kCount; ++k) {
        SCOPED_TRACE(k);
        acquisition.SetValue(2); // Single
        ASSERT_TRUE(qz::prog::PumpUntil(
            [&] { return frames.GetValue() == first + k + 1 && acquisition.GetValue() == 0; }, 20000));
        ASSERT_TRUE(qz::prog::PumpUntil([&] { return page->m_nFrame == k + 1; }, 20000));
    }
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return !page->IsRunning(); }));
    if (page->m_hWnd) {
        EXPECT_TRUE(qz::prog::PumpUntil([&] {
            CString count;
            page->GetDlgItemText(1255, count);
            return count == "3" && !page->IsDlgButtonChecked(1007);
        }));
    }
    if (const char* folder = std::getenv("QZ_UI_DUMP"))
        lw::ui::SaveWindowPng(CLumwiseView::m_pSheet->m_hWnd, (std::string(folder) + "/kalman.png").c_str());
    {
        lw::CBufferHold hold({result});
        lw::CDocBlock block(result->m_pDataHolder, nullptr, nullptr, false);
        ASSERT_NE(block.Data(), nullptr);
        int wrong = 0;
        for (int y = 0; y < kHeight && wrong < 5; ++y)
            for (int x = 0; x < kWidth && wrong < 5; ++x) {
                // For frames of 248, 252 and 0 the mean goes from 248 to 250 and then to 166, as
                // 500 / 3 is cut and not rounded. Each step starts from the cut value, so the
                // expected mean cannot be computed from the total of the frames.
                double mean = 0;
                for (int n = 0; n < kCount; ++n) {
                    const double gNew = 1.0 / (n + 1.0);
                    const double frame = static_cast<unsigned char>(RampFrame(first + n)[y * kWidth + x]);
                    mean = std::trunc(mean * (n * gNew) + frame * gNew);
                }
                const int v = block.Data()[x * block.Step(2) + y * block.Step(3)];
                if (v != mean)
                    ADD_FAILURE() << "x " << x << " y " << y << ": " << v << " instead of " << mean
                                  << (++wrong, "");
            }
    }
    result->m_bufRefList.OnMessage(brmUpdateInfo, reinterpret_cast<UINT_PTR>(&result->m_infoList), 0);
    CString count;
    result->m_infoList.GetText(count, "history\tKalmanCount", "");
    EXPECT_EQ(count, "3");

    // Reset of the stopped run: the count and the mean start over, so the next frame is the mean.
    // The page is used in the shown "View Settings" bar, as a person uses it.
    ASSERT_NE(page->m_hWnd, nullptr);
    // Remembered so that the bar can be left at the end as it was found. The menu entry switches
    // it both ways, so it is chosen only when the bar is hidden.
    const bool shown = CLumwiseView::m_pSheet->IsWindowVisible();
    qz::prog::MenuEntry settings;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Tools|View Settings", &settings));
    if (!shown) {
        qz::prog::Choose(settings.id);
        ASSERT_TRUE(qz::prog::PumpUntil([] { return CLumwiseView::m_pSheet->IsWindowVisible() != 0; }));
        // The page is activated again after the bar appears, so that the clicks below reach this
        // page's controls.
        CLumwiseView::m_pSheet->SetActivePage(page);
        qz::prog::Settle();
    }
    page->GetDlgItem(1482)->SendMessage(BM_CLICK);
    qz::prog::Settle();
    EXPECT_EQ(page->m_nFrame, 0);
    {
        CString frameCount;
        page->GetDlgItemText(1255, frameCount);
        EXPECT_EQ(frameCount, "0");
        lw::CBufferHold hold({result});
        lw::CDocBlock block(result->m_pDataHolder, nullptr, nullptr, false);
        ASSERT_NE(block.Data(), nullptr);
        // Counts over the whole image, so a reset that cleared only part of the old mean would be
        // noticed.
        int nonZero = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                nonZero += block.Data()[x * block.Step(2) + y * block.Step(3)] != 0;
        EXPECT_EQ(nonZero, 0);
    }
    // Enable is a shaded push button that takes its tick from the mouse, so it is clicked as a mouse does.
    const auto clickEnable = [&] {
        CWnd* enable = page->GetDlgItem(1007);
        // Mouse messages carry client coordinates, so the point is the middle of the button's own
        // rectangle. The release carries no button flag, as the button is up by then.
        CRect box;
        enable->GetClientRect(&box);
        const LPARAM at = MAKELPARAM(box.Width() / 2, box.Height() / 2);
        enable->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        enable->SendMessage(WM_LBUTTONUP, 0, at);
        qz::prog::Settle();
    };
    clickEnable();
    ASSERT_TRUE(qz::prog::PumpUntil([&] { return page->IsRunning(); }));
    // Read once the run is going again, so that it is the number of the only frame this run will
    // see.
    const int next = frames.GetValue();
    acquisition.SetValue(2); // Single
    ASSERT_TRUE(qz::prog::PumpUntil(
        [&] { return frames.GetValue() == next + 1 && acquisition.GetValue() == 0; }, 20000));
    ASSERT_TRUE(qz::prog::PumpUntil([&] { return page->m_nFrame == 1; }, 20000));
    // One frame is short of the count stop of three, so the run has to be ended by hand with a
    // second click.
    clickEnable();
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return !page->IsRunning(); }));
    {
        lw::CBufferHold hold({result});
        lw::CDocBlock block(result->m_pDataHolder, nullptr, nullptr, false);
        ASSERT_NE(block.Data(), nullptr);
        // The first frame after a reset has weight 1 and the earlier mean weight 0, so the result
        // must equal the frame itself; anything left from the first three frames would show as a
        // difference.
        const std::string frame = RampFrame(next);
        int wrong = 0;
        for (int y = 0; y < kHeight && wrong < 5; ++y)
            for (int x = 0; x < kWidth && wrong < 5; ++x) {
                const int v = block.Data()[x * block.Step(2) + y * block.Step(3)];
                const int want = static_cast<unsigned char>(frame[y * kWidth + x]);
                if (v != want)
                    ADD_FAILURE() << "x " << x << " y " << y << ": " << v << " instead of " << want
                                  << (++wrong, "");
            }
    }
    // Choosing the entry a second time hides the bar that was opened for this part of the test.
    if (!shown)
        qz::prog::Choose(settings.id);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1167, BN_CLICKED), 0); // Cancel
    qz::prog::Settle();
    qz::prog::CloseUnsaved(result);
}

// Data ▸ Calculate ▸ Flat Field on the live image: "Set Current" of the background takes the
// frame on show, and each frame the device takes next is corrected by it (less than the
// background: 0 in the byte result).
TEST_F(Acquisition, TheFlatFieldCorrectsEachLiveFrameByTheBackgroundSetFromTheImage)
{
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Calculate|Flat Field", &entry));
    ASSERT_TRUE(entry.enabled);
    qz::prog::AnswerEverything answers;
    qz::prog::Choose(entry.id);
    CFlatField* page = qz::prog::SettingsPage<CFlatField>(
        [&](CFlatField* p) { return static_cast<CLumwiseDoc*>(p->m_Source) == device && p->m_bufRef; });
    ASSERT_NE(page, nullptr);
    CLumwiseDoc* result = page->m_bufRef;
    ASSERT_EQ(result->m_nDataType, device->m_nDataType);
    CLumwiseView::m_pSheet->SetActivePage(page);
    qz::prog::Settle();
    ASSERT_TRUE(page->m_hWnd);
    // Takes one frame and returns its number, which is the counter's value beforehand. It uses
    // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    auto single = [&] {
        const int taken = frames.GetValue();
        acquisition.SetValue(2); // Single
        EXPECT_TRUE(qz::prog::PumpUntil(
            [&] { return frames.GetValue() == taken + 1 && acquisition.GetValue() == 0; }, 20000));
        return taken;
    };
    const int shown = single();
    // The pass for the first frame must be over before Set Current is pressed, so that the image
    // on show is the one expected as background.
    ASSERT_TRUE(qz::prog::PumpUntil([&] { return page->WaitPassesDone(0); }));
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1302, BN_CLICKED), 0); // Background: Set Current
    // This frame comes directly after the background frame, so its number is one higher.
    const int before = single();
    const std::string background = RampFrame(shown);
    const std::string frame = RampFrame(before);
    EXPECT_TRUE(qz::prog::PumpUntil(
        [&] {
            if (!page->WaitPassesDone(0))
                return false;
            lw::CBufferHold hold({result});
            lw::CDocBlock block(result->m_pDataHolder, nullptr, nullptr, false);
            if (!block.Data())
                return false;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const int i = y * kWidth + x;
                    // From one frame to the next a pixel rises by 4, or drops by 252 where the
                    // ramp wraps, as from 252 to 0. Every row has one such pixel, expected as 0,
                    // and 63 expected as 4, so both the difference and its lower limit are tested.
                    const int d =
                        static_cast<unsigned char>(frame[i]) - static_cast<unsigned char>(background[i]);
                    if (block.Data()[x * block.Step(2) + y * block.Step(3)] != std::max(0, d))
                        return false;
                }
            return true;
        },
        20000));
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1167, BN_CLICKED), 0); // Cancel
    qz::prog::Settle();
    qz::prog::CloseUnsaved(result);
}

// Data ▸ Analyze ▸ Photon Counting on the live image: the image on show when the page opens and each
// frame the device takes next are counted, one event at the peak of each run that rises above the
// threshold (the frame walked as one run, channel fastest, then x and y).
TEST_F(Acquisition, PhotonCountingCountsTheEventsOfEachLiveFrame)
{
    constexpr int kThreshold = 200;
    lw::AppProfile& profile = lw::TheAppProfile();
    profile.WriteProfileInt("PPhC", "Thresshold", kThreshold);
    profile.WriteProfileInt("PPhC", "CountStop", 0);
    auto single = [&] {
        const int taken = frames.GetValue();
        acquisition.SetValue(2); // Single
        EXPECT_TRUE(qz::prog::PumpUntil(
            [&] { return frames.GetValue() == taken + 1 && acquisition.GetValue() == 0; }, 20000));
        return taken;
    };
    // Sums the events of all three frames, pixel by pixel, because the page adds to its result
    // instead of replacing it.
    std::vector<int> expected(kWidth * kHeight, 0);
    // Works out the expected events on its own, walking the frame's bytes as one string, so a
    // climb may carry on over the end of a row.
    auto events = [&](const std::string& frame) {
        const int n = static_cast<int>(frame.size());
        for (int j = 0; j < n;) {
            // A value equal to the threshold is not an event: 200 is passed over, 201 begins a
            // run.
            if (static_cast<unsigned char>(frame[j]) <= kThreshold) {
                ++j;
                continue;
            }
            int p = j;
            // Climbs as long as the values do not fall, so among equal values at the top the last
            // one is the peak. The bound keeps the look-ahead inside the frame.
            while (p + 1 < n &&
                   static_cast<unsigned char>(frame[p + 1]) >= static_cast<unsigned char>(frame[p]))
                ++p;
            ++expected[p];
            // The value after the peak is lower, or the frame has ended, so it is skipped without
            // a test even if it is still above the threshold. In row 0 of frame 0 the climb goes
            // from 204 at byte 51 to 252 at byte 63; the event is put at 63 and the walk resumes
            // at 65.
            j = p + 2;
        }
    };
    // Taken before the page opens: this is the image on show that the page counts first.
    events(RampFrame(single()));
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Analyze|Photon Counting", &entry));
    ASSERT_TRUE(entry.enabled);
    qz::prog::AnswerEverything answers;
    qz::prog::Choose(entry.id);
    CPPhC* page = qz::prog::SettingsPage<CPPhC>(
        [&](CPPhC* p) { return static_cast<CLumwiseDoc*>(p->m_Source) == device && p->m_bufRef; });
    ASSERT_NE(page, nullptr);
    CLumwiseDoc* result = page->m_bufRef;
    ASSERT_EQ(result->m_nDataType, ptWord);
    ASSERT_TRUE(page->WaitCounted(20000));
    for (int k = 0; k < 2; ++k) {
        events(RampFrame(single()));
        // The image counted at opening is number 1, so the first new frame brings the counter to 2
        // and the second to 3.
        ASSERT_TRUE(qz::prog::PumpUntil([&] { return page->m_nFrames.load() == k + 2; }, 20000));
        ASSERT_TRUE(page->WaitCounted(20000));
    }
    {
        lw::CBufferHold hold({result});
        lw::CDocBlock block(result->m_pDataHolder, nullptr, nullptr, false);
        ASSERT_NE(block.Data(), nullptr);
        int wrong = 0;
        for (int y = 0; y < kHeight && wrong < 5; ++y)
            for (int x = 0; x < kWidth && wrong < 5; ++x) {
                // The result has 16-bit pixels while the block hands out bytes, hence the copy.
                uint16_t v;
                std::memcpy(&v, block.Data() + x * block.Step(2) + y * block.Step(3), sizeof v);
                if (v != expected[static_cast<size_t>(y * kWidth + x)])
                    ADD_FAILURE() << "x " << x << " y " << y << ": " << v << " instead of "
                                  << expected[static_cast<size_t>(y * kWidth + x)] << (++wrong, "");
            }
    }
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1167, BN_CLICKED), 0); // Cancel
    qz::prog::Settle();
    qz::prog::CloseUnsaved(result);
}

// Data ▸ Analyze ▸ Histogram on the live image follows it: after each frame the device takes, the
// counts are those of that frame (256 bins of one value each over the byte image), here a frame
// at full exposure and one at half.
TEST_F(Acquisition, TheHistogramFollowsEveryFrameOfTheLiveImage)
{
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Analyze|Histogram", &entry));
    ASSERT_TRUE(entry.enabled);
    qz::prog::AnswerEverything answers;
    qz::prog::Choose(entry.id);
    CHistDlg* page = qz::prog::SettingsPage<CHistDlg>(
        [&](CHistDlg* p) { return p->Source() == device && p->Histogram(); });
    ASSERT_NE(page, nullptr);
    CLumwiseDoc* histogram = page->Histogram();
    ASSERT_EQ(histogram->m_nDataType, ptDoubleword);
    ASSERT_EQ(histogram->m_aSize[2], 256);
    // Compares the page's bins with those of the given frame, darkened by the exposure and cut to
    // whole values: 7 at half exposure falls into bin 3. At full exposure each bin holds 12 of the
    // 3072 pixels; at half, bins 0 to 127 hold 24 and the others none.
    auto counts = [&](int frame, double scale) {
        std::vector<uint32_t> expected(256, 0);
        for (unsigned char v : RampFrame(frame))
            ++expected[static_cast<size_t>(static_cast<int>(v * scale))];
        lw::CBufferHold hold({histogram});
        lw::CDocBlock block(histogram->m_pDataHolder, nullptr, nullptr, false);
        if (!block.Data())
            return false;
        for (int b = 0; b < 256; ++b) {
            uint32_t n;
            std::memcpy(&n, block.Data() + b * block.Step(2), sizeof n);
            if (n != expected[static_cast<size_t>(b)])
                return false;
        }
        return true;
    };
    // Ramp frames of equal exposure have the same histogram whatever their number, so a page that
    // stopped following would go unnoticed. Halving the exposure for the second frame makes the
    // change visible.
    for (const double scale : {1.0, 0.5}) {
        SCOPED_TRACE(scale);
        exposure.SetValue(scale);
        const int before = frames.GetValue();
        acquisition.SetValue(2); // Single
        ASSERT_TRUE(qz::prog::PumpUntil(
            [&] { return frames.GetValue() == before + 1 && acquisition.GetValue() == 0; }, 20000));
        EXPECT_TRUE(
            qz::prog::PumpUntil([&] { return page->WaitCounted(0) && counts(before, scale); }, 20000));
    }
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1167, BN_CLICKED), 0); // Cancel
    qz::prog::Settle();
    qz::prog::CloseUnsaved(histogram);
}

// Each Acquire ▸ Accumulate makes a page of its own, with a result of its own, and starts it, also
// while another accumulate page is open.
TEST_F(Acquisition, EachAccumulateCommandMakesAPageAndAResultOfItsOwn)
{
    qz::prog::AnswerEverything answers;
    // Searches the sheet anew at each call, so that pages added or removed meanwhile are taken
    // into account. Without a sheet the list is empty.
    auto pages = [] {
        std::vector<CAccumulatePage*> found;
        CViewProps* sheet = CLumwiseView::m_pSheet;
        for (int i = 0; sheet && i < sheet->GetPageCount(); ++i)
            if (auto* page = dynamic_cast<CAccumulatePage*>(sheet->GetPage(i)))
                found.push_back(page);
        return found;
    };
    std::vector<CLumwiseDoc*> results;
    for (int k = 0; k < 2; ++k) {
        // The first round leaves a new result behind, so the device's image is brought to the
        // front again before the command is chosen.
        ASSERT_TRUE(qz::prog::Activate(device));
        qz::prog::MenuEntry entry;
        ASSERT_TRUE(qz::prog::FindMenuEntry("Acquire|Accumulate", &entry));
        ASSERT_TRUE(entry.enabled);
        qz::prog::Choose(entry.id);
        CAccumulatePage* made = nullptr;
        ASSERT_TRUE(qz::prog::PumpUntil([&] {
            // The new page is the one whose result is not yet in the list; a page still without a
            // result is left for a later poll. An accumulate page left open by an earlier test
            // would be mistaken for it, so every test has to close its own.
            for (CAccumulatePage* page : pages())
                if (page->m_dst && std::find(results.begin(), results.end(), page->m_dst) == results.end())
                    made = page;
            return made != nullptr;
        }));
        EXPECT_TRUE(made->IsRunning());
        results.push_back(made->m_dst);
    }
    ASSERT_EQ(results.size(), 2u);
    EXPECT_NE(results[0], results[1]);
    // The titles must differ as well, so that a user can tell the two results apart.
    EXPECT_NE(results[0]->GetTitle(), results[1]->GetTitle());
    // A closed result takes its page along.
    for (CLumwiseDoc* result : results) {
        qz::prog::CloseUnsaved(result);
    }
    // Waits for the pages to go, as they need not vanish in the same moment as their results. It
    // asks for no accumulate pages at all, not only for the loss of these two.
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return pages().empty(); }));
}

} // namespace
