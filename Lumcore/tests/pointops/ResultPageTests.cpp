// The accumulate and Kalman pages: their destinations, their count and quality stops, Reset and
// the history they write.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "DocTestUtil.h"
#include "IdsDoc.h"
#include "LumwiseView.h"
#include "PPOp.h"
#include "PageTestUtil.h"
#include "ResultPages.h"
#include "SaveFormat.h"

#include "../../res/resource.h"

#include "AcqCtrl.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CPropertySheet.h"
#include "mfc/CWinApp.h"
#include "win32/appprofile.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace lw::test;

namespace
{

// Drives the accumulate and Kalman pages from a small source document and checks what they leave
// in their destination documents. The fixture sets the stop settings and makes the source; Frame
// then writes an image into it, announces the change and waits until the running page has taken
// it, so a test can read the count and the sums right after. The acquisition tests put a fake
// source control in place of Frame, which announces frames from its own thread. Profile, active
// view and source must be in place before CreatePropPage is called.
class ResultPageTest : public PageSheetTest
{
  protected:
    ResultPageTest() : PageSheetTest("QzResultPages") {}

    // The stop settings go through the profile, and the tests change them there: one writes a
    // count stop of 3, while another needs 40 for its frame time. Writing them anew here keeps the
    // tests independent of their order.
    void SetUp() override
    {
        PageSheetTest::SetUp();
        for (const char* section : {"Accumulate", "Kalman"}) {
            lw::AppProfile& profile = lw::TheAppProfile();
            profile.WriteProfileInt(section, "CountStop", 40);
            profile.WriteProfileInt(section, "QualityStop", 30);
            profile.WriteProfileInt(section, "EnableCount", 1);
            profile.WriteProfileInt(section, "EnableQuality", 0);
            profile.WriteProfileInt(section, "QualityDropStop", 0);
        }
        // Index 0 is not an axis; from index 1 on come channels, width, lines and planes, so this
        // is one channel of 4 x 3 pixels.
        int sizes[6] = {-1, 1, 4, 3, 1, 1};
        src = IdsDocCreateDocument("frames", ptWord, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
        ASSERT_TRUE(src);
        // No test hands a source to CreatePropPage, so the document to work on is named by making
        // its view the active one.
        g_pActiveView = dynamic_cast<CLumwiseView*>(src->GetFirstView());
    }

    // One frame of value v + x arrives in the source; waits for the pass it starts.
    void Frame(CRunningResultPage* page, double v)
    {
        // Read before the change is announced: the pass runs on its own and could otherwise have
        // raised the count already, and the wait below would miss it.
        const int before = page->m_nFrame;
        ForEachSample(src, true, [&](BYTE* p, int, int x, int, int, int) {
            const uint16_t s = static_cast<uint16_t>(v + x);
            std::memcpy(p, &s, sizeof s);
        });
        CIndexRange all;
        all.Clear(0);
        all.m_end[3] = 3;
        all.m_end[4] = 1;
        src->OnInvalidate(&all, 0);
        // A page that has stopped no longer raises its count, so the end of the run must end the
        // wait too. The frame of 400 sent after a count stop of 3 would otherwise use up the whole
        // 5 seconds.
        PumpUntil([&] { return page->m_nFrame != before || !page->IsRunning(); }, 5000);
        ASSERT_TRUE(page->WaitIdle(10000));
        PumpUntil(Settled());
    }

    static float At(CLumwiseDoc* doc, int x)
    {
        int64_t first[7] = {0, 0, x, 0, 0, 0, 0};
        int64_t one[7] = {0, 1, 1, 1, 1, 1, 1};
        lw::CDocBlock block(doc->m_pDataHolder, first, one, false);
        float v;
        std::memcpy(&v, block.Data(), sizeof v);
        return v;
    }
};

// Follows one accumulation through edit, start, stop at the count, Reset and restart. Column 2 is
// read since Frame adds x to the value, which also shows that pixels are not mixed up.
TEST_F(ResultPageTest, AccumulateStopsAtTheCount)
{
    CPpAcc op(32793);
    auto* page = static_cast<CRunningResultPage*>(op.CreatePropPage());
    ASSERT_TRUE(dynamic_cast<CAccumulatePage*>(page));
    EXPECT_EQ(static_cast<CLumwiseDoc*>(page->m_src1), src);
    Show(page);
    CString text;
    page->GetDlgItemText(IDC_PAGE_SOURCE, text);
    EXPECT_EQ(text, "frames");
    // The count stop edited: written, and its box checked.
    page->m_btnCountEnable.SetCheck(0);
    page->m_editCountStop.SetValue(3, TRUE);
    page->SendMessage(WM_COMMAND, IDC_ACC_COUNTSTOP, 0);
    // The box was cleared just before the edit, so a check found here comes from changing the
    // count stop.
    EXPECT_EQ(page->m_btnCountEnable.GetCheck(), 1);
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("Accumulate", "CountStop", 0), 3u);

    page->m_btnEnable.SetCheck(1);
    // The handler is called directly instead of through a click, so the box has to be set first.
    // The start also makes the destination that is read from m_dst next.
    page->OnCheckGo();
    CLumwiseDoc* dst = page->m_dst;
    ASSERT_TRUE(dst);
    EXPECT_EQ(dst->GetTitle(), "Accumulate 1");
    EXPECT_EQ(dst->m_nDataType, ptFloat);
    ASSERT_TRUE(page->IsRunning());
    // Four frames against a count stop of 3: the last one arrives after the run has ended and must
    // leave sum and count alone.
    for (double v : {100, 200, 300, 400})
        Frame(page, v);
    EXPECT_EQ(page->m_nFrame, 3);
    EXPECT_FALSE(page->IsRunning());
    // Column 2 took 102 + 202 + 302 = 606; with the fourth frame it would be 1008.
    EXPECT_EQ(At(dst, 2), 600 + 3 * 2);
    EXPECT_EQ(page->GetDlgItemInt(IDC_ACC_COUNT, nullptr, TRUE), 3u);
    PumpUntil(Settled());
    EXPECT_EQ(page->IsDlgButtonChecked(IDC_PAGE_ENABLE), BST_UNCHECKED);

    // Reset clears the sum and the count; a new start sums again.
    page->SendMessage(WM_COMMAND, IDC_ACC_RESET, 0);
    EXPECT_EQ(page->m_nFrame, 0);
    EXPECT_EQ(At(dst, 2), 0);
    page->m_btnEnable.SetCheck(1);
    page->OnCheckGo();
    Frame(page, 50);
    // 50 + 2 from the one new frame; a sum carried over from the first run would give 658.
    EXPECT_EQ(At(dst, 2), 52);

    // Reset while it runs waits for the line in progress and the run goes on from zero.
    page->OnButtonSetzero();
    EXPECT_EQ(page->m_nFrame, 0);
    Frame(page, 10);
    EXPECT_EQ(page->m_nFrame, 1);
    EXPECT_EQ(At(dst, 1), 11);
    // One frame of three has been taken since the Reset, so the run is still going and has to be
    // stopped before the test ends.
    page->StopThread(0);
}

TEST_F(ResultPageTest, AccumulateStopsAtTheQualityAndWritesItsHistory)
{
    CPpAcc op(32793);
    auto* page = static_cast<CRunningResultPage*>(op.CreatePropPage());
    ASSERT_TRUE(page);
    Show(page);
    // With the count stop off, the quality is the one condition left that can end this run.
    page->m_btnCountEnable.SetCheck(0);
    page->SendMessage(WM_COMMAND, IDC_ACC_COUNTENABLE, 0);
    page->m_editQualityStop.SetValue(20, TRUE);
    page->SendMessage(WM_COMMAND, IDC_ACC_QUALITYSTOP, 0);
    // SetUp wrote 0 here, so the 1 shows that editing the quality stop switches it on as well.
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("Accumulate", "EnableQuality", 0), 1u);
    page->m_btnEnable.SetCheck(1);
    page->OnCheckGo();
    // Equal frames: the mean does not move, the quality is 100 dB from the second pass on.
    Frame(page, 100);
    EXPECT_TRUE(page->IsRunning());
    // After one pass there is no earlier mean to compare with: the quality stays at 0, below the
    // stop of 20, and the run goes on. The second equal frame lifts it to 100 and ends it.
    EXPECT_EQ(page->m_editQuality.GetValue(), 0);
    Frame(page, 100);
    EXPECT_FALSE(page->IsRunning());
    EXPECT_EQ(page->m_nFrame, 2);
    EXPECT_EQ(page->m_editQuality.GetValue(), 100);
    CString shown;
    page->GetDlgItemText(IDC_ACC_QUALITY, shown);
    EXPECT_EQ(shown, "100.0 dB");

    CLumwiseDoc* dst = page->m_dst;
    // The history is brought up to date on request: the message carries the info list to be
    // filled, and the entries are read from it afterwards. Without it the list need not hold the
    // figures of the last pass.
    dst->m_bufRefList.OnMessage(brmUpdateInfo, reinterpret_cast<UINT_PTR>(&dst->m_infoList), 0);
    CString count, quality;
    dst->m_infoList.GetText(count, "history\tAccumulateCount", "");
    dst->m_infoList.GetText(quality, "history\tAccumulateQuality", "");
    EXPECT_EQ(count, "2");
    EXPECT_EQ(quality, "100.0 dB");
}

TEST_F(ResultPageTest, AccumulateResetClearsTheChannelsTheSourceShows)
{
    int sizes[6] = {-1, 2, 4, 3, 1, 1};
    src = IdsDocCreateDocument("two", ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_TRUE(src);
    g_pActiveView = dynamic_cast<CLumwiseView*>(src->GetFirstView());
    // The two channels get different values, 10 and 11, so the check at the end can tell which of
    // them was cleared.
    ForEachSample(src, true, [](BYTE* p, int c, int, int, int, int) { *p = static_cast<BYTE>(10 + c); });
    CPpAcc op(32793);
    auto* page = static_cast<CRunningResultPage*>(op.CreatePropPage());
    ASSERT_TRUE(page);
    page->m_btnEnable.SetCheck(1);
    page->OnCheckGo();
    // The change is announced by hand because Frame writes two bytes for each sample, which would
    // run over into the next sample of this byte document.
    CIndexRange all;
    all.Clear(0);
    all.m_end[3] = 3;
    all.m_end[4] = 1;
    src->OnInvalidate(&all, 0);
    ASSERT_TRUE(PumpUntil([&] { return page->m_nFrame == 1; }));
    ASSERT_TRUE(page->WaitIdle(10000));
    CLumwiseDoc* dst = page->m_dst;
    // Bit 0 alone leaves channel 0 shown. Reset then zeroes that channel and the count, while
    // channel 1 keeps the 11 of its single pass.
    src->m_nChannelMask = 1;
    page->OnButtonSetzero();
    EXPECT_EQ(page->m_nFrame, 0);
    ForEachSample(dst, false, [](BYTE* p, int c, int x, int y, int, int) {
        float v;
        std::memcpy(&v, p, sizeof v);
        EXPECT_EQ(v, c == 0 ? 0.0f : 11.0f) << c << " " << x << " " << y;
    });
    page->StopThread(0);
}

TEST_F(ResultPageTest, KalmanStopsAtItsCountAndAtItsQuality)
{
    CPpKalman op(32791);
    auto* page = static_cast<CRunningResultPage*>(op.CreatePropPage());
    ASSERT_TRUE(dynamic_cast<CKalmanPage*>(page));
    Show(page);
    // SetUp left the count enabled and the quality stop off, so the value 2 alone decides when
    // this first run ends.
    page->m_editCountStop.SetValue(2, TRUE);
    page->SendMessage(WM_COMMAND, IDC_ACC_COUNTSTOP, 0);
    page->m_btnEnable.SetCheck(1);
    page->OnCheckGo();
    CLumwiseDoc* dst = page->m_dst;
    ASSERT_TRUE(dst);
    EXPECT_EQ(dst->GetTitle(), "Kalman 1");
    // The Kalman destination keeps the word type of its source, where the accumulation goes to
    // float.
    EXPECT_EQ(dst->m_nDataType, ptWord);
    Frame(page, 100);
    EXPECT_TRUE(page->IsRunning());
    Frame(page, 300);
    EXPECT_FALSE(page->IsRunning());
    EXPECT_EQ(page->m_nFrame, 2);

    // A quality stop of 0 dB ends the run after its first pass.
    page->SendMessage(WM_COMMAND, IDC_ACC_RESET, 0);
    page->m_btnCountEnable.SetCheck(0);
    page->SendMessage(WM_COMMAND, IDC_ACC_COUNTENABLE, 0);
    page->m_editQualityStop.SetValue(0, TRUE);
    page->SendMessage(WM_COMMAND, IDC_ACC_QUALITYSTOP, 0);
    page->m_btnEnable.SetCheck(1);
    page->OnCheckGo();
    Frame(page, 100);
    EXPECT_FALSE(page->IsRunning());
    EXPECT_EQ(page->m_nFrame, 1);

    // The quality is written with its unit.
    dst->m_bufRefList.OnMessage(brmUpdateInfo, reinterpret_cast<UINT_PTR>(&dst->m_infoList), 0);
    CString count, quality;
    dst->m_infoList.GetText(count, "history\tKalmanCount", "");
    dst->m_infoList.GetText(quality, "history\tKalmanQuality", "");
    // The count started over with the Reset, so the single pass of the second run is what the
    // history shows. The quality's figure is left open and its unit checked.
    EXPECT_EQ(count, "1");
    EXPECT_EQ(quality.Right(3), " dB");
}

// The page must not be touched once its source is closed. The destination is therefore looked up
// by its title among the open documents instead of through the page.
TEST_F(ResultPageTest, APageGoesWithItsSource)
{
    CPpKalman op(32791);
    auto* page = static_cast<CRunningResultPage*>(op.CreatePropPage());
    ASSERT_TRUE(page);
    page->m_btnEnable.SetCheck(1);
    page->OnCheckGo();
    ASSERT_TRUE(page->IsRunning());
    CLumwiseDoc* dst = page->m_dst;
    // Without a window the page goes at once; the destination stays.
    src->OnCloseDocument();
    src = nullptr;
    PumpUntil(Settled());
    EXPECT_NE(IdsDocGetTemplate()->FindDoc("Kalman 1"), nullptr);
    (void)dst;
}

// A frame source of the tests: AcqResume(1) delivers frames into its document, the next each time
// the accumulation has taken the last one, until the run ends or AcqStop.
class CFakeSource : public CAcqCtrl
{
  public:
    CLumwiseDoc* doc = nullptr;
    // Left null, AcqResume just records the call and starts no thread, which is enough for the
    // test of the forwarded calls.
    CRunningResultPage* page = nullptr;
    int resumes = 0, stops = 0, checks = 0, shutter = -1;
    DWORD lastResume = 0;

    // The feeder uses doc and page and is a member of this object: it has to be joined first,
    // since destroying a joinable std::thread ends the program.
    ~CFakeSource() override { Stop(); }
    CLumwiseDoc* AcqGetDoc() override { return doc; }
    // A former feeder is joined before the new one is assigned, as assigning to a joinable
    // std::thread ends the program. The flag is raised before the thread starts, or Feed could see
    // false and leave at once.
    void AcqResume(DWORD status) override
    {
        ++resumes;
        lastResume = status;
        if (status == 1 && page) {
            Stop();
            m_feeding = true;
            m_feeder = std::thread([this] { Feed(); });
        }
    }
    int AcqStop() override
    {
        ++stops;
        Stop();
        return 1;
    }
    double AcqGetFrameTime() override { return 0.5; }
    int64_t AcqGetFrameSize() override { return 24; }
    int AcqCheckDoc(int) override { return ++checks; }
    int AcqShutter(int open) override
    {
        shutter = open;
        // An arbitrary value that the test looks for again in the page's answer, to see that the
        // call was passed on.
        return 7;
    }
    DWORD AcqGetShutterDelay() override { return 30; }
    // Clears the flag and then waits for the feeder, so no frame is announced after it returns. It
    // may be called repeatedly or with no thread running, but not from the feeder itself, which
    // would wait for its own end.
    void Stop()
    {
        m_feeding = false;
        if (m_feeder.joinable())
            m_feeder.join();
    }

  private:
    // Announces a frame, then waits until the page's count has reached it. Starting from a count
    // of 0 it waits for 1, then 2, and so on, so no frame is announced while the last is still
    // awaited. The samples are not rewritten: the same image is summed again and again.
    void Feed()
    {
        const int first = page->m_nFrame;
        for (int frame = first + 1; m_feeding; ++frame) {
            // Allocated for each frame and not deleted here, unlike the range on the stack in
            // Frame: it goes along with an argument of 1, and the views deal with it later on
            // another thread.
            auto* all = new CIndexRange;
            all->Clear(0);
            for (int a = 1; a <= 3; ++a)
                all->m_end[a] = doc->m_aSize[a];
            all->m_end[4] = 1;
            // The views hear of it on their own thread.
            doc->OnInvalidate(all, 1);
            while (m_feeding && page->m_nFrame < frame &&
                   ::WaitForSingleObject(page->m_evStopped, 0) != WAIT_OBJECT_0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The wait above ends for a frame taken, a cleared flag or a stopped run. The event is
            // asked again so that a stopped run leaves the loop before one more frame is
            // announced.
            if (::WaitForSingleObject(page->m_evStopped, 0) == WAIT_OBJECT_0)
                break;
        }
    }
    std::atomic<bool> m_feeding{false};
    std::thread m_feeder;
};

class CListener : public CWnd
{
  public:
    std::vector<int> reasons;
    int OnAcq(CAcqCtrl*, ACQCBREASON reason)
    {
        reasons.push_back(reason);
        return 1;
    }
};

// As At, but with the plane chosen through axis 4, to look into the frames of a series.
float PlaneAt(CLumwiseDoc* doc, int x, int plane)
{
    int64_t first[7] = {0, 0, x, 0, plane, 0, 0};
    int64_t one[7] = {0, 1, 1, 1, 1, 1, 1};
    lw::CDocBlock block(doc->m_pDataHolder, first, one, false);
    float v;
    std::memcpy(&v, block.Data(), sizeof v);
    return v;
}

// Column 2 of the source holds 7 + 2 = 9, so three passes give 27. Each AcqSingle must start its
// sum from zero and hand just the finished sum to the series document.
TEST_F(ResultPageTest, ASingleAcquisitionIsOneWholeAccumulation)
{
    CFakeSource source;
    source.doc = src;
    src->SetAcqCtrl(&source);
    ForEachSample(src, true, [](BYTE* p, int, int x, int, int, int) {
        const uint16_t s = static_cast<uint16_t>(7 + x);
        std::memcpy(p, &s, sizeof s);
    });
    CPpAcc op(32793);
    auto* page = dynamic_cast<CAccumulatePage*>(op.CreatePropPage());
    ASSERT_TRUE(page);
    source.page = page;
    page->m_btnCountEnable.SetCheck(0);
    page->m_editCountStop.SetValue(3, TRUE);
    page->NewDstDoc();
    CLumwiseDoc* dst = page->m_dst;
    ASSERT_TRUE(dst);
    // The page is the destination's control.
    EXPECT_EQ(dst->GetAcqCtrl(), static_cast<CAcqCtrl*>(page));
    EXPECT_EQ(page->AcqGetDoc(), dst);
    // A series document of three frames, as AcqSeries makes it the destination's target.
    int sizes[6] = {-1, 1, 4, 3, 3, 1};
    CLumwiseDoc* series =
        IdsDocCreateDocument("series", ptFloat, 5, sizes, nullptr, nullptr, 0, 0, 0, nullptr);
    ASSERT_TRUE(series);
    ::EnterCriticalSection(&dst->m_csAccum);
    // The target is exchanged under the destination's lock, since a pass on another thread may be
    // using it.
    dst->m_pAccumDoc = series;
    ::LeaveCriticalSection(&dst->m_csAccum);

    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(page->AcqSingle(), 1);
        // The feeder is stopped right after AcqSingle, so the three passes have to be over when
        // that call returns; the count below would fall short otherwise.
        source.Stop();
        PumpUntil(Settled());
        // The count stop was switched on; three passes summed.
        EXPECT_EQ(page->m_btnCountEnable.GetCheck(), 1);
        EXPECT_EQ(page->m_nFrame, 3);
        EXPECT_FALSE(page->IsRunning());
        EXPECT_EQ(At(dst, 2), 3 * 9);
        EXPECT_EQ(source.lastResume, 1u);
        // The target is given back, and took only the last pass: one series frame each.
        EXPECT_EQ(dst->m_pAccumDoc, series);
        EXPECT_EQ(page->m_pSavedSeriesDoc, nullptr);
        EXPECT_EQ(PlaneAt(series, 2, frame), 3 * 9);
        // The next plane is still empty: the first two passes of an acquisition did not use up
        // series frames. The series has three planes so that frame + 1 stays within it in the
        // second round.
        EXPECT_EQ(PlaneAt(series, 2, frame + 1), 0);
    }
    EXPECT_EQ(source.resumes, 2);
    ::EnterCriticalSection(&dst->m_csAccum);
    dst->m_pAccumDoc = nullptr;
    ::LeaveCriticalSection(&dst->m_csAccum);
    // Gone with the page: the destination keeps no control of it.
    delete page;
    EXPECT_EQ(dst->GetAcqCtrl(), nullptr);
    src->RemoveAcqCtrl(&source);
}

TEST_F(ResultPageTest, TheAcquisitionCallsGoToTheSourcesControl)
{
    CFakeSource source;
    source.doc = src;
    src->SetAcqCtrl(&source);
    CPpAcc op(32793);
    auto* page = dynamic_cast<CAccumulatePage*>(op.CreatePropPage());
    ASSERT_TRUE(page);
    // Before a destination: no source control known yet.
    EXPECT_EQ(page->AcqGetFrameTime(), 0.0);
    EXPECT_EQ(page->AcqSingle(), 0);
    page->NewDstDoc();
    CLumwiseDoc* dst = page->m_dst;
    ASSERT_TRUE(dst);
    EXPECT_EQ(page->AcqGetStatus(), 0u);
    // 0.5 s frames, a count stop of 40.
    EXPECT_EQ(page->AcqGetFrameTime(), 20.0);
    EXPECT_EQ(page->AcqGetFrameSize(), 24);
    EXPECT_EQ(page->AcqShutter(1), 7);
    EXPECT_EQ(source.shutter, 1);
    EXPECT_EQ(page->AcqGetShutterDelay(), 30u);

    // Resume with 0 or 3 does nothing; with 1 the sum starts over and runs.
    page->m_nFrame = 5;
    page->AcqResume(0);
    page->AcqResume(3);
    EXPECT_FALSE(page->IsRunning());
    EXPECT_EQ(page->m_nFrame, 5);
    page->AcqResume(1);
    EXPECT_TRUE(page->IsRunning());
    EXPECT_EQ(page->m_nFrame, 0);
    // AcqResume on the page starts its own run and leaves the source's control alone, whereas
    // AcqSingle resumes the source as well.
    EXPECT_EQ(source.resumes, 0);
    EXPECT_EQ(page->AcqStop(), 1);
    EXPECT_FALSE(page->IsRunning());
    EXPECT_EQ(source.stops, 1);

    // The destination check: equal sizes stay; others follow source 1, the type kept.
    EXPECT_EQ(page->AcqCheckDoc(0), 1);
    EXPECT_EQ(source.checks, 1);
    int sizes[6] = {-1, 1, 6, 2, 1, 1};
    ASSERT_TRUE(src->Resize(-1, -1, sizes, nullptr, 1, nullptr, 0));
    PumpUntil(Settled());
    int smaller[6] = {-1, 1, 2, 2, 1, 1};
    // The change of the source is settled first; the destination is then made smaller by hand, so
    // the sizes surely differ when AcqCheckDoc looks at them. It must return to 6 x 2.
    ASSERT_TRUE(dst->Resize(-1, -1, smaller, nullptr, 1, nullptr, 0));
    EXPECT_EQ(page->AcqCheckDoc(0), 1);
    EXPECT_EQ(dst->m_aSize[2], 6);
    EXPECT_EQ(dst->m_aSize[3], 2);
    EXPECT_EQ(dst->m_nDataType, ptFloat);

    // The source's control goes away: the page's listeners hear it, and the page lets it go.
    CListener listener;
    CPAcqCtrl proxy(&listener, static_cast<ACQCALLBACK>(&CListener::OnAcq));
    proxy.Attach(page);
    src->RemoveAcqCtrl(&source);
    {
        CFakeSource gone;
        // The control lives until the end of this block. Its destruction, with the page still
        // attached, is the event under test.
        page->m_acqSource.Attach(&gone);
    }
    // Exactly one notice with reason 0: removing the first control from the document and attaching
    // another were not reported to the listener.
    EXPECT_EQ(listener.reasons, std::vector<int>{0});
    EXPECT_TRUE(!page->m_acqSource);
    EXPECT_EQ(page->AcqSingle(), 0);
    // The proxy is attached to the page, so it lets go before the page is deleted.
    proxy.Detach();
    delete page;
}

} // namespace
