// The Window menu of the running program: tiling lays the image windows out by document and view
// number at their image's size divided by one number, and activating the next window records it;
// the main window's moves and sizes by the window manager are recorded too.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "IdsDocTemplate.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "MainFrm.h"
#include "ViewFrame.h"
#include "VkRecorder.h"
#include "VkRecording.h"
#include "res/resource.h"

#include "mfc/CWinApp.h"
#include "mfc/qt_bridge.h"
#include "win32/format.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using qz::prog::Frame;
using qz::prog::RecordedSince;

// The sample's image windows, made up to count, the others of it closed first.
std::vector<CMDIChildWnd*> SampleWindows(int count)
{
    CLumwiseDoc* doc = qz::prog::SampleDocument();
    std::vector<CMDIChildWnd*> frames;
    if (!doc)
        return frames;
    for (POSITION p = doc->GetFirstViewPosition(); p;)
        if (auto* frame = dynamic_cast<CMDIChildWnd*>(doc->GetNextView(p)->GetParentFrame()))
            if (std::find(frames.begin(), frames.end(), frame) == frames.end())
                frames.push_back(frame);
    while (static_cast<int>(frames.size()) > count) {
        frames.back()->DestroyWindow();
        frames.pop_back();
    }
    while (static_cast<int>(frames.size()) < count) {
        CFrameWnd* frame = pIdsTemp->CreateNewFrame(doc, nullptr);
        if (!frame)
            break;
        pIdsTemp->InitialUpdateFrame(frame, doc, TRUE);
        frames.push_back(dynamic_cast<CMDIChildWnd*>(frame));
    }
    qz::prog::Settle();
    return frames;
}

CRect InClient(CWnd* frame)
{
    CRect r;
    frame->GetWindowRect(&r);
    ::MapWindowPoints(nullptr, Frame()->m_hWndMDIClient, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

int ViewNumber(CMDIChildWnd* frame)
{
    auto* view = dynamic_cast<CLumwiseView*>(frame->GetActiveView());
    return view ? view->m_nViewNumber : -1;
}

} // namespace

TEST(WindowMenu, TilingGroupsADocumentsWindowsByViewNumberAtItsImageSizeOverN)
{
    std::vector<CMDIChildWnd*> frames = SampleWindows(3);
    ASSERT_EQ(frames.size(), 3u);
    CLumwiseDoc* doc = qz::prog::SampleDocument();
    // The last view made is active: the tiling starts there and still puts view 0 first.
    Frame()->MDIActivate(frames.back());
    qz::prog::Settle();
    for (UINT command : {ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT}) {
        SCOPED_TRACE(command);
        for (CMDIChildWnd* frame : frames)
            frame->SetWindowPos(nullptr, 5, 5, 150, 120, SWP_NOZORDER | SWP_NOACTIVATE);
        qz::prog::Choose(command);
        std::sort(frames.begin(), frames.end(),
                  [](CMDIChildWnd* a, CMDIChildWnd* b) { return ViewNumber(a) < ViewNumber(b); });
        CRect border(0, 0, 0, 0);
        frames[0]->GetActiveView()->CalcWindowRect(&border);
        frames[0]->CalcWindowRect(&border);
        const int bw = border.Width() + 4, bh = border.Height() + 4;
        CRect client;
        ::GetClientRect(Frame()->m_hWndMDIClient, &client);
        int n = 0;
        for (int k = 1; k < 64 && !n; ++k)
            if (InClient(frames[0]).Width() == doc->m_aSize[2] / k + bw)
                n = k;
        ASSERT_GT(n, 0) << "the width is the image's over a whole number, with the border";
        const long long need = 3LL * (doc->m_aSize[2] / n + bw) * (doc->m_aSize[3] / n + bh);
        EXPECT_LE(need, static_cast<long long>(client.Width()) * client.Height());
        if (n > 1) {
            const long long larger =
                3LL * (doc->m_aSize[2] / (n - 1) + bw) * (doc->m_aSize[3] / (n - 1) + bh);
            EXPECT_GT(larger, static_cast<long long>(client.Width()) * client.Height())
                << "n is the smallest";
        }
        // One after the other from the top left, in view order, without overlapping.
        EXPECT_EQ(InClient(frames[0]).TopLeft(), CPoint(0, 0));
        for (size_t k = 0; k < frames.size(); ++k) {
            const CRect r = InClient(frames[k]);
            EXPECT_EQ(r.Size(), CSize(doc->m_aSize[2] / n + bw, doc->m_aSize[3] / n + bh)) << k;
            if (k > 0) {
                const CRect before = InClient(frames[k - 1]);
                EXPECT_TRUE(r.left == before.right ? r.top == before.top
                                                   : r.left == 0 && r.top >= before.bottom)
                    << k;
            }
        }
    }
    SampleWindows(1);
}

TEST(WindowMenu, ActivateNextWindowRecordsTheViewItActivates)
{
    std::vector<CMDIChildWnd*> frames = SampleWindows(2);
    ASSERT_EQ(frames.size(), 2u);
    Frame()->MDIActivate(frames[0]);
    qz::prog::Settle();
    LONG first = 0;
    g_pRecorder->GetLineCount(&first);
    g_pRecorder->SetRecordingState(1);
    qz::prog::Choose(ID_NEXT_WINDOW);
    g_pRecorder->SetRecordingState(0);
    CMDIChildWnd* now = Frame()->MDIGetActive();
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, frames[0]);
    CString caption;
    now->GetWindowText(caption);
    const std::string expected = "DataDocuments(\"" + std::string(qz::prog::SampleDocument()->GetTitle()) +
                                 "\").Views(\"" + std::string(caption) + "\").Activate\r";
    const std::vector<std::string> lines = RecordedSince(first);
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
        << (lines.empty() ? "nothing recorded" : lines.back());
    SampleWindows(1);
}

// The window manager moves and sizes the main window by itself (here Qt's geometry changes from
// outside the window layer, as the manager's frame changes it): once the window rests, the move
// and the size are recorded as MainWindow statements.
TEST(WindowMenu, MovingAndSizingTheMainWindowRecordsItsPlaceAndSize)
{
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ASSERT_TRUE(::GetWindowPlacement(Frame()->m_hWnd, &placement));
    Frame()->ShowWindow(SW_RESTORE);
    qz::prog::Settle();
    QWidget* widget = lw::WidgetOfWindow(Frame()->m_hWnd);
    ASSERT_NE(widget, nullptr);
    const QRect before = widget->geometry();
    LONG first = 0;
    g_pRecorder->GetLineCount(&first);
    auto recorded = [&](const std::string& start) {
        for (const std::string& line : RecordedSince(first))
            if (line.rfind(start, 0) == 0)
                return true;
        return false;
    };
    g_pRecorder->SetRecordingState(1);
    widget->move(before.topLeft() + QPoint(40, 30));
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return recorded("\tMainWindow.Move "); }));
    widget->resize(before.size() - QSize(100, 80));
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return recorded("\tMainWindow.Height = "); }));
    // The window's last size (a window manager may still adjust it: that is one more loop).
    auto sizeNow = [&] {
        CRect now;
        Frame()->GetWindowRect(&now);
        return "\tMainWindow.Height = " + lw::Format("%f", lw::PixelsToPointsY(now.Height())) +
               " \n\tMainWindow.Width = " + lw::Format("%f", lw::PixelsToPointsX(now.Width()));
    };
    EXPECT_TRUE(qz::prog::PumpUntil([&] {
        const std::vector<std::string> lines = RecordedSince(first);
        return std::find(lines.begin(), lines.end(), sizeNow()) != lines.end();
    })) << sizeNow();
    g_pRecorder->SetRecordingState(0);
    ::SetWindowPlacement(Frame()->m_hWnd, &placement);
    qz::prog::Settle();
}
