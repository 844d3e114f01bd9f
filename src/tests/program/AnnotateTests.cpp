// The annotation bar of the running program and the Edit menu's copy and paste of spots and
// annotations: the bar is made with the views, docked on the main frame, and each of its buttons
// works on a real image; Edit's Copy and Paste and their keys carry spots between images.

#include "Program.h"

#include "../../Lumcore/res/resource.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "SettingsPages.h"

#include "AnnColScale.h"
#include "AnnEllipse.h"
#include "AnnEvent.h"
#include "AnnPolyLine.h"
#include "AnnRect.h"
#include "AnnRoi.h"
#include "AnnRuler.h"
#include "AnnotateTool.h"
#include "CroppingArea.h"
#include "CroppingAreaPage.h"
#include "CrossHair.h"
#include "IdsDoc.h"
#include "LumwiseView.h"
#include "MainFrm.h"
#include "ProgramHooks.h"
#include "RecentColors.h"
#include "RecorderTestUtil.h"
#include "Rois.h"
#include "ViewProps.h"

#include "UiTestUtil.h"

#include "mfc/CFrameWnd.h"
#include "mfc/afxext.h"
#include "mfc/qt_bridge.h"
#include "win32/appprofile.h"
#include "win32/hookowners.h"
#include "win32/hooks.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// The view bar's display modes.
constexpr UINT k2DView = 32922, kOrthogonalView = 32923;
constexpr UINT kSelect = 32803, kLasso = 32804, kDeleteSelected = 32817, kCopy = 32819, kPaste = 32820,
               kDuplicate = 32821, kEvent = 32822;

CLumwiseView* ViewOf(CLumwiseDoc* doc)
{
    if (!doc)
        return nullptr;
    POSITION pos = doc->GetFirstViewPosition();
    while (pos)
        if (auto* view = dynamic_cast<CLumwiseView*>(doc->GetNextView(pos)))
            return view;
    return nullptr;
}

std::vector<CAnnRoi*> Spots(CLumwiseView* view)
{
    std::vector<CAnnRoi*> spots;
    for (POSITION pos = view ? view->m_trackers.GetHeadPosition() : nullptr; pos;)
        if (auto* spot = dynamic_cast<CAnnRoi*>(view->m_trackers.GetNext(pos)))
            spots.push_back(spot);
    return spots;
}

template <class T> int TrackersOf(CLumwiseView* view)
{
    int n = 0;
    for (POSITION pos = view ? view->m_trackers.GetHeadPosition() : nullptr; pos;)
        n += dynamic_cast<T*>(view->m_trackers.GetNext(pos)) != nullptr;
    return n;
}

std::string ClipboardText()
{
    std::string text;
    if (::OpenClipboard(nullptr)) {
        if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
            if (const char* p = static_cast<const char*>(::GlobalLock(data)))
                text = p;
            ::GlobalUnlock(data);
        }
        ::CloseClipboard();
    }
    return text;
}

void SetClipboardText(const std::string& text)
{
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
    ASSERT_NE(block, nullptr);
    std::copy(text.begin(), text.end(), static_cast<char*>(::GlobalLock(block)));
    ::GlobalUnlock(block);
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    ::SetClipboardData(CF_TEXT, block);
    ::CloseClipboard();
}

// A rectangle spot on the view, selected alone, as a click with the rectangle tool leaves it.
CAnnRect* SelectedSpot(CLumwiseView* view)
{
    auto* spot = new CAnnRect(view, CPoint(0, 0), 9);
    spot->SetInfo("4\t20\t6\t18\t1\t0\t1\tprobe\t255");
    spot->AddToList(-1);
    view->m_multiSelect.TrackSetFocus(spot, false);
    return spot;
}

void RemoveSpots(CLumwiseView* view)
{
    if (view)
        view->m_multiSelect.DeleteAllAnnotations(false);
}

// The bar's buttons as the tests see them (the bar enumerates only while it shows).
std::vector<qz::prog::BarButton> AnnotateButtons()
{
    std::vector<qz::prog::BarButton> buttons;
    for (const qz::prog::BarButton& button : qz::prog::BarButtons())
        if (button.bar == "Annotate Bar")
            buttons.push_back(button);
    return buttons;
}

bool PressButton(UINT id)
{
    for (const qz::prog::BarButton& button : AnnotateButtons())
        if (button.id == id) {
            if (!button.enabled)
                return false;
            qz::prog::Press(button);
            return true;
        }
    return false;
}

// A key with Ctrl held, typed into the window as the keyboard delivers it.
void CtrlKey(HWND window, int key)
{
    QWidget* widget = lw::WidgetOfWindow(window);
    ASSERT_NE(widget, nullptr);
    auto send = [widget](QEvent::Type type, int k, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(type, k, modifiers);
        QCoreApplication::sendEvent(widget, &event);
    };
    send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    send(QEvent::KeyPress, key, Qt::ControlModifier);
    send(QEvent::KeyRelease, key, Qt::ControlModifier);
    send(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    qz::prog::Settle();
}

// An image with a time axis and no spot: the event tool needs one, the paste test the other.
CLumwiseDoc* MakeTimeSeries()
{
    int sizes[6] = {8, 1, 64, 48, 1, 3};
    return IdsDocCreateDocument("time series", ptByte, 6, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
}

class Annotate : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        doc = qz::prog::SampleDocument();
        ASSERT_NE(doc, nullptr);
        view = ViewOf(doc);
        ASSERT_NE(view, nullptr);
        RemoveSpots(view);
        CAnnotateTool::SetCurrentTool(kSelect);
        // The z-stack opens in the orthogonal display, where spots are not drawn: the tests work
        // in its 2-D display.
        qz::prog::Choose(k2DView);
        ASSERT_EQ(view->m_nPort, vpm2DImage);
    }
    void TearDown() override
    {
        if (series) {
            series->SetModifiedFlag(FALSE);
            series->OnCloseDocument();
        }
        RemoveSpots(ViewOf(qz::prog::SampleDocument()));
        CAnnotateTool::SetCurrentTool(kSelect);
        qz::prog::Choose(kOrthogonalView);
    }
    // Tests that show the view settings leave the windows' room as they found it.
    qz::prog::ViewSettingsAsFound bar;
    // The time series, made the active image.
    CLumwiseView* ActiveTimeSeries()
    {
        series = MakeTimeSeries();
        if (!series || !qz::prog::Activate(series))
            return nullptr;
        qz::prog::Choose(k2DView);
        CLumwiseView* made = ViewOf(series);
        return made && made->m_nPort == vpm2DImage ? made : nullptr;
    }
    CLumwiseDoc* series = nullptr;
    CLumwiseDoc* doc = nullptr;
    CLumwiseView* view = nullptr;
};

// The conflicts of the program's libraries, without the test's own.
std::vector<std::string> LibraryConflicts(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (line.rfind("test.", 0) != 0)
            out.push_back(line);
    return out;
}

TEST_F(Annotate, EveryHookHasOneInstallerAndASecondIsReportedByName)
{
    EXPECT_EQ(LibraryConflicts(lw::HookConflicts()), std::vector<std::string>{});
    EXPECT_EQ(lw::HookOwner("LumcoreViewHooks::initViews"), "Lumcore/src/views/ViewActivation.cpp");
    EXPECT_EQ(lw::HookOwner("LumwiseViewHooks::createAnnotateBar"), "Lumcore/src/regions/AnnotateTool.cpp");
    EXPECT_EQ(lw::MissingHookReports("LumwiseViewHooks::createAnnotateBar"), 0u);
    // What the start-up check writes for a hook that two owners install.
    lw::ClaimHook("test.Twice::hook", "first.cpp");
    lw::ClaimHook("test.Twice::hook", "second.cpp");
    const std::vector<std::string> reported = qz::ReportHookConflicts();
    EXPECT_NE(std::find(reported.begin(), reported.end(),
                        "test.Twice::hook: installed by first.cpp and again by second.cpp"),
              reported.end());
}

TEST_F(Annotate, TheBarIsDockedOnTheMainFrameWithItsButtonsInOrder)
{
    std::vector<UINT> ids;
    for (const qz::prog::BarButton& button : AnnotateButtons())
        ids.push_back(button.id);
    EXPECT_EQ(ids, (std::vector<UINT>{32803, 32804, 32817, 32818, 32819, 32820, 32821, 32806, 32807, 32822,
                                      32808, 32809, 32810, 32814, 32813, 32811, 32812}));
    CAnnotateTool& bar = CAnnotateTool::Bar();
    ASSERT_TRUE(::IsWindow(bar.m_hWnd));
    EXPECT_TRUE(bar.IsWindowVisible());
    EXPECT_FALSE(bar.IsFloating());
    EXPECT_EQ(bar.GetTopLevelFrame(), qz::prog::Frame());
    // Above the document windows.
    CRect barRect, client;
    bar.GetWindowRect(&barRect);
    ::GetWindowRect(qz::prog::Frame()->m_hWndMDIClient, &client);
    EXPECT_LE(barRect.bottom, client.top);
}

TEST_F(Annotate, TheLassoButtonMakesTheLassoTheToolOfTheImage)
{
    ASSERT_TRUE(PressButton(kLasso));
    EXPECT_EQ(CAnnotateTool::m_nCurrentTool, kLasso);
    qz::prog::Settle();
    // Shown pressed on the bar, and still allowed in the image's 2-D display.
    EXPECT_TRUE(CAnnotateTool::Bar().SendMessage(TB_GETSTATE, kLasso, 0) & TBSTATE_CHECKED);
    EXPECT_EQ(CAnnotateTool::m_nCurrentTool, kLasso);
}

TEST_F(Annotate, TheEventButtonWaitsForATimeAxisAndThenMakesAnEventWhereTheImageIsClicked)
{
    // The z-stack has no time axis.
    for (const qz::prog::BarButton& button : AnnotateButtons()) {
        if (button.id == kEvent)
            EXPECT_FALSE(button.enabled);
    }
    CLumwiseView* seriesView = ActiveTimeSeries();
    ASSERT_NE(seriesView, nullptr);
    ASSERT_TRUE(PressButton(kEvent));
    EXPECT_EQ(CAnnotateTool::m_nCurrentTool, kEvent);
    seriesView->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    seriesView->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    qz::prog::Settle();
    EXPECT_EQ(TrackersOf<CAnnEvent>(seriesView), 1);
}

// "Ruler" and "CrossHair" from a key or a script on a view without one place one in the middle
// and focus it; no button is down, so no drag waits for a release (the mouse input stays queued).
TEST_F(Annotate, AnAcceleratorCommandPlacesItsAnnotationWithoutADrag)
{
    for (const char* name : {"Ruler", "CrossHair"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(view->FindTracker(name, 0), nullptr);
        CRect client;
        view->GetClientRect(&client);
        const CPoint release = client.CenterPoint() + CSize(40, 30);
        ::PostMessageA(view->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(release.x, release.y));
        view->OnAcceleratorKey(name);
        MSG msg{};
        EXPECT_TRUE(::PeekMessageA(&msg, view->m_hWnd, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE));
        LwTracker* made = view->FindTracker(name, 0);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(view->m_pLastTracker, made);
        EXPECT_EQ(::GetCapture(), nullptr);
        RemoveSpots(view);
    }
}

// The cross-hair of Data > Analyze > Distance on a time series whose frames are 4/3 s apart, with
// "Use Units" on: the t edit shows the time the results show, and clicking into it and out again
// moves the cross nowhere and records nothing.
TEST_F(Annotate, TheCrossHairsTimeReadBackUnchangedMovesNothingAndRecordsNothing)
{
    constexpr UINT kDistance = 32780;
    lw::TheAppProfile().WriteProfileInt("CrossHair", "UseUnits", 1);
    CLumwiseView* seriesView = ActiveTimeSeries();
    ASSERT_NE(seriesView, nullptr);
    series->m_strLabel[5] = "t";
    series->m_strUnit[5] = "s";
    series->m_dScale[5] = 4; // 3 frames
    series->m_dOrigin[5] = 0;
    series->OnLabelsChanged();
    qz::prog::Choose(kDistance);
    CCrossHair* tool =
        qz::prog::SettingsPage<CCrossHair>([&](CCrossHair* p) { return p->Document() == series; });
    ASSERT_NE(tool, nullptr);
    CLumwiseView::m_pSheet->SetActivePage(tool);
    qz::prog::Settle();
    CLogScrollEdit& t = tool->m_editPos[3];
    ASSERT_TRUE(t.m_hWnd);
    CWnd* other = &tool->m_editPos[0];
    ASSERT_TRUE(other->m_hWnd);
    CComPtr<IRecorder> programs = g_pRecorder;
    struct Case {
        int frame;
        const char* text;
    };
    for (const Case c : {Case{0, "0 s"}, Case{1, "1 s"}, Case{2, "3 s"}}) {
        SCOPED_TRACE(c.frame);
        tool->OnPosition(5, c.frame + 1);
        tool->UpdateData(FALSE);
        CString text;
        t.GetWindowText(text);
        EXPECT_STREQ(text, c.text);
        std::vector<std::string> recorded;
        {
            lw::test::Recorder recorder;
            for (int click = 0; click < 3; ++click) {
                t.SetFocus();
                qz::prog::Settle();
                other->SetFocus();
                qz::prog::Settle();
            }
            recorded = recorder.Lines();
        }
        g_pRecorder = programs;
        EXPECT_EQ(tool->m_idxMain[5], c.frame);
        t.GetWindowText(text);
        EXPECT_STREQ(text, c.text);
        EXPECT_TRUE(recorded.empty()) << ::testing::PrintToString(recorded);
    }
    g_pRecorder = programs;
}

// The cross-hair page's "&New Report" and "&Last Report" on the saved sample: the lines go into a
// text document of the program named after the image with ".txt", one line per press.
TEST_F(Annotate, TheCrossHairsReportsAppendLinesToATextDocumentNamedAfterTheImage)
{
    constexpr UINT kDistance = 32780;
    ASSERT_NE(qz::prog::ShownViewSettings(), nullptr);
    ASSERT_TRUE(qz::prog::Activate(doc));
    doc->SetModifiedFlag(FALSE);
    qz::prog::Choose(kDistance);
    CCrossHair* tool =
        qz::prog::SettingsPage<CCrossHair>([&](CCrossHair* p) { return p->Document() == doc; });
    ASSERT_NE(tool, nullptr);
    // The image's page, its button pressed as a person presses it.
    auto press = [&](int id) {
        ASSERT_TRUE(qz::prog::Activate(doc));
        CLumwiseView::m_pSheet->SetActivePage(tool);
        qz::prog::Settle();
        CWnd* button = tool->GetDlgItem(id);
        ASSERT_TRUE(button && button->IsWindowVisible()) << id;
        ::SendMessageA(button->m_hWnd, BM_CLICK, 0, 0);
        qz::prog::Settle();
    };
    press(IDC_CROSS_NEW_REPORT);
    CDocument* report = CCrossHair::m_pReportDoc;
    ASSERT_NE(report, nullptr);
    const std::string image = qz::prog::SamplePath();
    const std::string stem = std::filesystem::path(image).stem().string();
    EXPECT_EQ(std::string(report->GetPathName()),
              std::filesystem::path(image).replace_extension(".txt").string());
    POSITION pos = report->GetFirstViewPosition();
    CView* edit = pos ? report->GetNextView(pos) : nullptr;
    ASSERT_NE(edit, nullptr);
    const std::string line = static_cast<const char*>(tool->ReportLine());
    EXPECT_EQ(line.rfind(stem + "\t", 0), 0u) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    CString text;
    edit->GetWindowText(text);
    const std::string once = static_cast<const char*>(text);
    ASSERT_GE(once.size(), line.size());
    EXPECT_EQ(once.substr(once.size() - line.size()), line);
    press(IDC_CROSS_LAST_REPORT);
    EXPECT_EQ(CCrossHair::m_pReportDoc, report);
    edit->GetWindowText(text);
    EXPECT_EQ(std::string(static_cast<const char*>(text)), once + line);
    EXPECT_TRUE(report->IsModified());
    lw::uitest::SaveWindowPicture(edit->GetParentFrame()->m_hWnd,
                                  lw::uitest::PicturePath("crosshair_report"));
    qz::prog::CloseUnsaved(report);
    tool->RemoveAllTracks(TRUE);
    qz::prog::Settle();
}

// The spots page's "Export" with the average off: the save dialog "Save Export File As" takes the
// name, one pass is measured, the file holds the header and the spot's line, and the average is
// off again.
TEST_F(Annotate, TheSpotsPagesExportWritesTheSpotsResults)
{
    ASSERT_NE(qz::prog::ShownViewSettings(), nullptr);
    ASSERT_TRUE(qz::prog::Activate(doc));
    CAnnRect* spot = SelectedSpot(view);
    CRois* rois = FindRois(doc);
    ASSERT_NE(rois, nullptr);
    CRois* page = qz::prog::SettingsPage<CRois>([&](CRois* p) { return p == rois; });
    ASSERT_EQ(page, rois);
    CLumwiseView::m_pSheet->SetActivePage(rois);
    qz::prog::Settle();
    ASSERT_FALSE(rois->m_btnEnableAverage.GetCheck());
    CWnd* button = rois->GetDlgItem(IDC_ROIS_EXPORT);
    ASSERT_TRUE(button && button->IsWindowVisible());
    const std::string path = qz::prog::WorkFolder() + "/spots export.txt";
    std::filesystem::remove(path);
    lw::uitest::AnswerFileDialog(path);
    ::SendMessageA(button->m_hWnd, BM_CLICK, 0, 0);
    qz::prog::Settle();
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("Spot, Area[pixel], Area[", 0), 0u) << text;
    EXPECT_NE(text.find("\r\nprobe, " + std::to_string(rois->m_AreaPixels[0]) + ", "), std::string::npos)
        << text;
    EXPECT_FALSE(rois->m_btnEnableAverage.GetCheck());
    (void)spot;
}

// The means of the spots page with the average ticked on the page, and the page's "Export": each
// exported intensity is the spot's mean with its decimals (155.113, not the 155 of the 16-bit
// pixel type), and the page's rounded text agrees with it.
TEST_F(Annotate, TheSpotsExportKeepsTheDecimalsOfTheMeans)
{
    ASSERT_NE(qz::prog::ShownViewSettings(), nullptr);
    ASSERT_TRUE(qz::prog::Activate(doc));
    // Over the ring of the sample's first channel, whose mean is no whole number.
    CAnnRect* spot = SelectedSpot(view);
    spot->SetInfo("60\t100\t40\t80\t1\t0\t1\tprobe\t255");
    CRois* rois = FindRois(doc);
    ASSERT_NE(rois, nullptr);
    ASSERT_EQ(qz::prog::SettingsPage<CRois>([&](CRois* p) { return p == rois; }), rois);
    CLumwiseView::m_pSheet->SetActivePage(rois);
    qz::prog::Settle();
    CWnd* average = rois->GetDlgItem(IDC_ROIS_ENABLE_AVERAGE);
    ASSERT_NE(average, nullptr);
    CRect box;
    average->GetClientRect(&box);
    qz::prog::Click(average->m_hWnd, box.CenterPoint());
    ASSERT_TRUE(rois->m_btnEnableAverage.GetCheck());
    const int channels = doc->m_aSize[1];
    const int first = rois->m_nFirstResultColumn + 1;
    // The cells show 0 until the worker's pass is in.
    ASSERT_TRUE(qz::prog::PumpUntil([&] {
        for (int k = 0; k < channels; ++k)
            if (std::atof(rois->m_listRois.GetItemText(0, first + k)) == 0)
                return false;
        return true;
    }));
    ASSERT_GT(rois->m_Results.GetSize(), 0);
    std::vector<double> means, shown;
    for (int k = 0; k < channels; ++k) {
        means.push_back((*rois->m_Results[0])[k]);
        shown.push_back(std::atof(rois->m_listRois.GetItemText(0, first + k)));
    }
    ASSERT_NE(std::floor(means[0]), means[0]) << "a whole mean has no decimals to keep";

    const std::string path = qz::prog::WorkFolder() + "/spots means.txt";
    std::filesystem::remove(path);
    lw::uitest::AnswerFileDialog(path);
    ::SendMessageA(rois->GetDlgItem(IDC_ROIS_EXPORT)->m_hWnd, BM_CLICK, 0, 0);
    qz::prog::Settle();
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t line = text.find("\r\nprobe, ");
    ASSERT_NE(line, std::string::npos) << text;
    std::vector<std::string> fields;
    std::string rest = text.substr(line + 2, text.find("\r\n", line + 2) - line - 2);
    for (size_t at; (at = rest.find(", ")) != std::string::npos; rest.erase(0, at + 2))
        fields.push_back(rest.substr(0, at));
    fields.push_back(rest);
    ASSERT_EQ(fields.size(), size_t(3 + channels)) << text;
    for (int k = 0; k < channels; ++k) {
        SCOPED_TRACE(k);
        const double exported = std::stod(fields[size_t(3 + k)]);
        EXPECT_NEAR(exported, means[size_t(k)], 1e-3 * std::max(1.0, std::abs(means[size_t(k)]))) << text;
        EXPECT_NEAR(shown[size_t(k)], exported, 0.05 * std::max(1.0, std::abs(exported) / 100)) << text;
    }
    qz::prog::Click(average->m_hWnd, box.CenterPoint());
    EXPECT_FALSE(rois->m_btnEnableAverage.GetCheck());
}

// A ruler of an exact size on the image: the page of a double-click on it shows that size mode,
// and OK without a change keeps it.
TEST_F(Annotate, TheRulerPageOfADoubleClickShowsTheSizeModeAndOkKeepsIt)
{
    constexpr int kExact = 1512, kNotRounded = 1493;
    auto* ruler = new CAnnRuler(view, 20, 30);
    ruler->m_rect = CRect(20, 30, 100, 30);
    ruler->m_nSizeMode = 2;
    ruler->m_strFixedSize = "20";
    ruler->UpdateDistance();
    UINT exact = 0, notRounded = 0;
    bool answered = false;
    qz::prog::WhenModal("Annotation Ruler Properties", [&](HWND sheet) {
        exact = ruler->IsDlgButtonChecked(kExact);
        notRounded = ruler->IsDlgButtonChecked(kNotRounded);
        answered = true;
        ::SendMessageA(sheet, WM_COMMAND, IDOK, 0);
    });
    ruler->OnViewLButtonDlbClk(MK_LBUTTON, CPoint(60, 30));
    EXPECT_TRUE(answered);
    EXPECT_EQ(exact, UINT(BST_CHECKED));
    EXPECT_EQ(notRounded, UINT(BST_UNCHECKED));
    EXPECT_EQ(ruler->m_nSizeMode, 2);
    delete ruler;
    // The sheet stored the ruler's settings for the next rulers: back to the defaults.
    lw::TheAppProfile().WriteProfileString("Ruler", "Size", nullptr);
    lw::TheAppProfile().WriteProfileString("Ruler", "FixedSize", nullptr);
}

TEST_F(Annotate, DeleteCopyPasteAndDuplicateWorkOnTheSelectedSpot)
{
    CAnnRect* spot = SelectedSpot(view);
    const std::string line = std::string(spot->GetInfo());

    ASSERT_TRUE(PressButton(kCopy));
    EXPECT_EQ(ClipboardText(), line + "\r\n");

    ASSERT_TRUE(PressButton(kDuplicate));
    ASSERT_EQ(Spots(view).size(), 2u);
    // The clone lies 10 pixels off and is the selection now.
    EXPECT_EQ(view->m_multiSelect.GetSelectedSpotsCount(), 1);
    EXPECT_NE(view->m_multiSelect.GetSelectedSpot(0), spot);

    ASSERT_TRUE(PressButton(kPaste));
    EXPECT_EQ(Spots(view).size(), 3u);

    // The selection goes, the spot not selected stays.
    ASSERT_TRUE(PressButton(kDeleteSelected));
    const std::vector<CAnnRoi*> left = Spots(view);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_NE(std::find(left.begin(), left.end(), spot), left.end());
}

// Two spots selected together and deleted with the bar's button while recording: one statement
// that deletes the selection, as a replay must (one per spot would delete whichever is active).
TEST_F(Annotate, DeleteSelectedRecordsTheSelectionsDeleteForSeveralSpots)
{
    CAnnRect* first = SelectedSpot(view);
    auto* second = new CAnnRect(view, CPoint(0, 0), 9);
    second->SetInfo("30\t40\t6\t18\t1\t0\t1\tsecond\t65280");
    second->AddToList(-1);
    auto* third = new CAnnRect(view, CPoint(0, 0), 9);
    third->SetInfo("50\t60\t6\t18\t1\t0\t1\tthird\t255");
    third->AddToList(-1);
    view->m_multiSelect.MultiTrackSetFocus(second, false);
    ASSERT_TRUE(first->IsSelected());
    ASSERT_EQ(view->m_multiSelect.GetSelectedSpotsCount(), 2);
    CComPtr<IRecorder> programs = g_pRecorder;
    std::vector<std::string> recorded;
    {
        lw::test::Recorder recorder;
        EXPECT_TRUE(PressButton(kDeleteSelected));
        recorded = recorder.Lines();
    }
    g_pRecorder = programs;
    const std::vector<CAnnRoi*> left = Spots(view);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front(), third);
    EXPECT_EQ(recorded, std::vector<std::string>{"DataDocuments.ActiveView.SelectedSpots.Delete\r"});
}

// Placing corners that ends without a spot (Escape, or a poly-line of one corner) records
// nothing, so a replay makes no spot the user dropped; the next spot records its own creation.
TEST_F(Annotate, ADroppedPolygonOrPolyLineRecordsNothing)
{
    struct Case {
        const char* entry;
        bool escape;
    };
    CRect client;
    view->GetClientRect(&client);
    const CPoint at = client.CenterPoint();
    const HWND hwnd = view->m_hWnd;
    CComPtr<IRecorder> programs = g_pRecorder;
    for (const Case c : {Case{"Data|Spot|Polygon", true}, Case{"Data|Spot|PolyLine", false}}) {
        SCOPED_TRACE(c.entry);
        qz::prog::MenuEntry entry;
        ASSERT_TRUE(qz::prog::FindMenuEntry(c.entry, &entry));
        qz::prog::Choose(entry.id);
        std::vector<std::string> recorded;
        {
            lw::test::Recorder recorder;
            ::PostMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(at.x + 30, at.y + 10));
            if (c.escape) {
                ::PostMessageA(hwnd, WM_KEYDOWN, VK_ESCAPE, 1);
            } else {
                ::PostMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
                ::PostMessageA(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
                ::PostMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
            }
            view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
            qz::prog::Settle();
            recorded = recorder.Lines();
        }
        g_pRecorder = programs;
        EXPECT_TRUE(Spots(view).empty());
        EXPECT_TRUE(CLumwiseView::m_strVBAStartSpot.IsEmpty());
        for (const std::string& line : recorded)
            EXPECT_EQ(line.find("Spot"), std::string::npos) << line;
        EXPECT_EQ(::GetCapture(), nullptr);
    }
}

// Data > Reduce > Crop: the cropped image opens active, and its Cropping Area page is in the view
// settings at once, as whenever one of the two images is activated later.
TEST_F(Annotate, TheCroppedImageShowsItsCroppingAreaPageAtOnce)
{
    qz::prog::MenuEntry crop;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Reduce|Crop", &crop));
    qz::prog::Choose(crop.id);
    CFrameWnd* active = qz::prog::Frame()->MDIGetActive();
    ASSERT_NE(active, nullptr);
    CDocument* cropped = active->GetActiveDocument();
    ASSERT_NE(cropped, nullptr);
    ASSERT_NE(cropped, doc);
    EXPECT_EQ(std::string(cropped->GetTitle()).rfind("Cropped ", 0), 0u) << cropped->GetTitle();
    bool shown = false;
    CViewProps* sheet = CLumwiseView::m_pSheet;
    for (int i = 0; sheet && i < sheet->GetPageCount(); ++i)
        shown = shown || dynamic_cast<CRoiPage*>(sheet->GetPage(i)) != nullptr;
    EXPECT_TRUE(shown);
    qz::prog::CloseUnsaved(cropped);
}

TEST_F(Annotate, EditCopyAndPasteFromTheMenuCarryASpotToAnImageWithoutSpots)
{
    CAnnRect* spot = SelectedSpot(view);
    const std::string line = std::string(spot->GetInfo());
    qz::prog::MenuEntry copy, paste;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Edit|Copy\tCtrl+C", &copy));
    ASSERT_TRUE(qz::prog::FindMenuEntry("Edit|Paste\tCtrl+V", &paste));
    EXPECT_TRUE(copy.enabled);
    EXPECT_TRUE(paste.enabled);
    qz::prog::Choose(copy.id);
    EXPECT_EQ(ClipboardText(), line + "\r\n");

    CLumwiseView* other = ActiveTimeSeries();
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(Spots(other).empty());
    ASSERT_TRUE(qz::prog::FindMenuEntry("Edit|Paste\tCtrl+V", &paste));
    EXPECT_TRUE(paste.enabled);
    qz::prog::Choose(paste.id);
    const std::vector<CAnnRoi*> pasted = Spots(other);
    ASSERT_EQ(pasted.size(), 1u);
    // Nothing there to avoid: it lands where the copied one lies.
    const std::string got = std::string(pasted[0]->GetInfo());
    EXPECT_EQ(got.substr(0, got.find("\t1\t0\t1\t")), "AnnRect\t4\t20\t6\t18");
    EXPECT_EQ(Spots(view).size(), 1u) << "the copied image keeps its one spot";
}

TEST_F(Annotate, CtrlCAndCtrlVInTheImageCopyAndPasteItsSpots)
{
    SelectedSpot(view);
    SetClipboardText("");
    ASSERT_TRUE(qz::prog::Activate(doc));
    CtrlKey(view->m_hWnd, Qt::Key_C);
    const std::string copied = ClipboardText();
    EXPECT_EQ(copied.rfind("AnnRect\t4\t20\t6\t18\t", 0), 0u) << copied;
    CtrlKey(view->m_hWnd, Qt::Key_V);
    ASSERT_EQ(Spots(view).size(), 2u);
    // Pasted beside the copied spot.
    const std::string pasted = std::string(Spots(view)[1]->GetInfo());
    EXPECT_EQ(pasted.substr(0, pasted.find("\t1\t0\t1\t")), "AnnRect\t14\t30\t16\t28");
}

TEST_F(Annotate, CtrlVInATextBoxOfTheMainWindowPastesTheTextNotASpot)
{
    SelectedSpot(view);
    ASSERT_TRUE(qz::prog::Activate(doc));
    SetClipboardText("typed elsewhere");
    // A text box on one of the main window's bars, as the View Settings' fields are.
    const std::vector<qz::prog::BarButton> buttons = AnnotateButtons();
    ASSERT_FALSE(buttons.empty());
    HWND box = ::CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 120, 20,
                                 buttons.front().barWindow, nullptr, nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    ::SetFocus(box);
    CtrlKey(box, Qt::Key_V);
    char text[64] = {};
    ::GetWindowTextA(box, text, sizeof text);
    EXPECT_STREQ(text, "typed elsewhere");
    EXPECT_EQ(Spots(view).size(), 1u) << "the image got the paste";
    ::DestroyWindow(box);
}

bool SpotEntriesEnabled(bool wanted)
{
    bool all = true;
    for (const char* path : {"Data|Spot|Point", "Data|Spot|Rectangle", "Data|Spot|Ellipse",
                             "Data|Spot|Polygon", "Data|Spot|PolyLine"}) {
        qz::prog::MenuEntry entry;
        EXPECT_TRUE(qz::prog::FindMenuEntry(path, &entry)) << path;
        EXPECT_EQ(entry.enabled, wanted) << path;
        all = all && entry.enabled == wanted;
    }
    return all;
}

// Ctrl up, as the keyboard tells it: a Ctrl left down by a key test would make a press a
// selection toggle.
void ReleaseControl(HWND window)
{
    if (QWidget* widget = lw::WidgetOfWindow(window)) {
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &up);
    }
    qz::prog::Settle();
}

// The pointer and the keys as they were, for the tests after.
struct KeepPointer {
    HWND window;
    POINT at{};
    explicit KeepPointer(HWND w) : window(w)
    {
        ::GetCursorPos(&at);
        ReleaseControl(window);
    }
    ~KeepPointer()
    {
        ::SetCursorPos(at.x, at.y);
        ReleaseControl(window);
    }
};

// A cross-hair placed with the bar's tool: clicking its main line, after another page was brought
// to the front and its focus removed with Escape, makes its "Distance" page the active page of the
// View Settings while the image keeps the keyboard, and Space ticks "&Differential" at once.
TEST_F(Annotate, AClickedCrossHairLineBringsItsPageAndSpaceTicksDifferentialAtOnce)
{
    constexpr UINT kCrossHairTool = 32809;
    KeepPointer pointer(view->m_hWnd);
    ASSERT_NE(qz::prog::ShownViewSettings(), nullptr);
    lw::TheAppProfile().WriteProfileInt("CrossHair", "Two", 1);
    ASSERT_TRUE(PressButton(kCrossHairTool));
    CRect client;
    view->GetClientRect(&client);
    qz::prog::Click(view->m_hWnd, CPoint(client.Width() * 2 / 3, client.Height() * 2 / 3));
    auto* track = dynamic_cast<CCrossHairTrack*>(view->FindTracker("CrossHair", 0));
    ASSERT_NE(track, nullptr) << "no cross-hair on the image";
    CCrossHair* tool = track->m_pCrossHair;
    ASSERT_NE(tool, nullptr);
    CViewProps* sheet = CLumwiseView::m_pSheet;
    ASSERT_TRUE(sheet && sheet->GetPageIndex(tool) >= 0);
    ASSERT_TRUE(tool->Option(CCrossHair::fTwo));

    sheet->SetActivePage(0);
    view->SetFocus();
    qz::prog::Type(Qt::Key_Escape);
    ASSERT_EQ(view->m_pLastTracker, nullptr) << "Escape left the cross-hair focused";
    ASSERT_NE(sheet->GetActivePage(), tool);
    view->UpdateWindow();
    const RECT line = track->m_rcSeg[0][1]; // the main vertical line of the image
    ASSERT_NE(line.left, -1) << "the line is not drawn";
    qz::prog::Click(view->m_hWnd, CPoint(line.left, line.top + 3));
    EXPECT_EQ(view->m_pLastTracker, track) << "the click did not focus the line";
    EXPECT_EQ(sheet->GetActivePage(), tool) << "the Distance page is not in front";
    EXPECT_EQ(::GetFocus(), view->m_hWnd) << "the image lost the keyboard";

    ASSERT_TRUE(tool->m_hWnd);
    ASSERT_EQ(tool->IsDlgButtonChecked(IDC_CROSS_TWO), BST_CHECKED);
    qz::prog::Type(Qt::Key_Space);
    EXPECT_FALSE(tool->Option(CCrossHair::fTwo));
    EXPECT_EQ(tool->IsDlgButtonChecked(IDC_CROSS_TWO), BST_UNCHECKED) << "the box still shows the old state";
    qz::prog::Type(Qt::Key_Space);
    EXPECT_TRUE(tool->Option(CCrossHair::fTwo));
    EXPECT_EQ(tool->IsDlgButtonChecked(IDC_CROSS_TWO), BST_CHECKED);
    lw::uitest::SaveWindowPicture(qz::prog::Frame()->m_hWnd,
                                  lw::uitest::PicturePath("crosshair_distance_page"));
    tool->RemoveAllTracks(TRUE);
    qz::prog::Settle();
}

// The PolyLine tool, from its bar button or Data > Spot > PolyLine, draws a line whose corners lie
// inside a rectangle spot or inside the cropping box: the clicks start and place the new line and
// its closing double click opens no Spot Properties, where the tracker under them used to take them.
TEST_F(Annotate, APlacingToolDrawsItsSpotInsideAnotherSpotOrTheCroppingBox)
{
    struct Case {
        const char* road;
        bool barButton;
        bool croppingBox;
    };
    KeepPointer pointer(view->m_hWnd);
    for (const Case c : {Case{"bar button, rectangle", true, false}, Case{"menu, rectangle", false, false},
                         Case{"menu, cropping box", false, true}}) {
        SCOPED_TRACE(c.road);
        CDocument* cropped = nullptr;
        LwTracker* inner = nullptr;
        if (c.croppingBox) {
            qz::prog::MenuEntry crop;
            ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Reduce|Crop", &crop));
            qz::prog::Choose(crop.id);
            cropped = qz::prog::Frame()->MDIGetActive()->GetActiveDocument();
            ASSERT_NE(cropped, doc);
            ASSERT_TRUE(qz::prog::Activate(doc));
            for (POSITION pos = view->m_trackers.GetHeadPosition(); pos && !inner;)
                inner = dynamic_cast<CRoiTracker*>(view->m_trackers.GetNext(pos));
        } else {
            auto* rect = new CAnnRect(view, CPoint(0, 0), 9);
            rect->SetInfo("4\t40\t4\t40\t1\t0\t1\tbox\t255");
            rect->AddToList(-1);
            inner = rect;
        }
        ASSERT_NE(inner, nullptr);
        view->UpdateWindow();
        const CRect box = inner->m_rect;
        ASSERT_GT(box.Width(), 24);
        ASSERT_GT(box.Height(), 24);
        if (c.barButton) {
            ASSERT_TRUE(PressButton(ID_ANN_POLYLINE_SPOT));
        } else {
            qz::prog::MenuEntry entry;
            ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Spot|PolyLine", &entry));
            qz::prog::Choose(entry.id);
        }
        ASSERT_EQ(CAnnotateTool::m_nCurrentTool, UINT(ID_ANN_POLYLINE_SPOT));
        const CPoint corners[3] = {box.TopLeft() + CSize(6, 6), box.CenterPoint(),
                                   box.BottomRight() - CSize(6, 10)};
        QWidget* widget = lw::WidgetOfWindow(view->m_hWnd);
        ASSERT_NE(widget, nullptr);
        // The clicks after the first wait in the queue for the loop that places the line.
        auto post = [widget](QEvent::Type type, CPoint at, Qt::MouseButtons held) {
            const QPointF where(at.x, at.y);
            const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
            QCoreApplication::postEvent(widget, new QMouseEvent(type, where, widget->mapToGlobal(where),
                                                                button, held, Qt::NoModifier));
        };
        post(QEvent::MouseButtonRelease, corners[0], Qt::NoButton);
        for (int i = 1; i < 3; ++i) {
            post(QEvent::MouseMove, corners[i], Qt::NoButton);
            post(QEvent::MouseButtonPress, corners[i], Qt::LeftButton);
            post(QEvent::MouseButtonRelease, corners[i], Qt::NoButton);
        }
        post(QEvent::MouseButtonDblClick, corners[2], Qt::LeftButton);
        post(QEvent::MouseButtonRelease, corners[2], Qt::NoButton);
        std::vector<std::string> ended;
        {
            qz::prog::AnswerEverything answers;
            const QPointF where(corners[0].x, corners[0].y);
            QMouseEvent press(QEvent::MouseButtonPress, where, widget->mapToGlobal(where), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &press);
            qz::prog::Settle();
            ended = answers.windows;
        }
        EXPECT_EQ(ended, std::vector<std::string>{}) << "a window opened over the image";
        CAnnPolyLine* line = nullptr;
        for (CAnnRoi* spot : Spots(view))
            if (auto* made = dynamic_cast<CAnnPolyLine*>(spot))
                line = made;
        ASSERT_NE(line, nullptr) << "no poly-line was drawn";
        EXPECT_EQ(line->GetCornerCount(), 3);
        EXPECT_EQ(view->m_pLastTracker, line);
        EXPECT_EQ(CRect(inner->m_rect), box) << "the tracker under the clicks moved";
        EXPECT_EQ(::GetCapture(), nullptr);
        CAnnotateTool::SetCurrentTool(kSelect);
        if (cropped) {
            qz::prog::CloseUnsaved(cropped);
            ASSERT_TRUE(qz::prog::Activate(doc));
        }
        RemoveSpots(view);
    }
}

// A quick drag with the rectangle tool: the pointer has moved on before the press is handled
// (the moves wait in the queue behind it) and the button goes up where the pointer then is. The
// rectangle ends at the release, as a slow drag's does.
TEST_F(Annotate, AQuickRectangleDragEndsWhereTheButtonWentUp)
{
    KeepPointer pointer(view->m_hWnd);
    qz::prog::MenuEntry rectangle;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Spot|Rectangle", &rectangle));
    qz::prog::Choose(rectangle.id);
    ASSERT_EQ(CAnnotateTool::m_nCurrentTool, 32811u);
    CRect client;
    view->GetClientRect(&client);
    const CPoint press = client.CenterPoint() - CSize(40, 30);
    const CPoint release = press + CSize(60, 44);
    CPoint screen = release;
    view->ClientToScreen(&screen);
    ::SetCursorPos(screen.x, screen.y);
    ::PostMessageA(view->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(press.x + 30, press.y + 20));
    ::PostMessageA(view->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(release.x, release.y));
    // The button goes up where the pointer is by then.
    const HWND hwnd = view->m_hWnd;
    QTimer::singleShot(0, [hwnd] {
        POINT at{};
        ::GetCursorPos(&at);
        ::ScreenToClient(hwnd, &at);
        ::PostMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    });
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
    qz::prog::Settle();
    const std::vector<CAnnRoi*> spots = Spots(view);
    ASSERT_EQ(spots.size(), 1u);
    auto* made = dynamic_cast<CAnnRect*>(spots.front());
    ASSERT_NE(made, nullptr);
    CIndex begin, end;
    view->m_pPort->PointToIndex(begin, press, 0.0);
    view->m_pPort->PointToIndex(end, release, 0.0);
    for (int a : {2, 3}) {
        EXPECT_EQ(made->m_range.m_begin[a], begin[a]) << a;
        EXPECT_EQ(made->m_range.m_end[a], end[a]) << a;
    }
    EXPECT_EQ(::GetCapture(), nullptr);
}

// Rectangles drawn with the tool take the recent colours in turn (red first on a first run), and a
// colour chosen in the spots list's colour cell while recording records its script name.
TEST_F(Annotate, NewSpotsTakeTheRecentColoursInTurnAndAChosenColourIsRecorded)
{
    ASSERT_NE(qz::prog::ShownViewSettings(), nullptr);
    ASSERT_TRUE(qz::prog::Activate(doc));
    KeepPointer pointer(view->m_hWnd);
    qz::prog::MenuEntry rectangle;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Spot|Rectangle", &rectangle));
    // Two rows of two, placed on data pixels so they lie on the picture at any zoom.
    auto pointOf = [&](int x, int y) {
        CIndex index;
        index.Clear(-1);
        index[2] = x;
        index[3] = y;
        POINT p{};
        view->m_pPort->IndexToPoint(p, index, 0.5);
        return CPoint(p);
    };
    for (int i = 0; i < 4; ++i) {
        qz::prog::Choose(rectangle.id);
        ReleaseControl(view->m_hWnd); // no Ctrl held: a press with it toggles the selection
        const int x = 10 + 80 * (i % 2), y = 10 + 60 * (i / 2);
        const CPoint press = pointOf(x, y);
        const CPoint release = pointOf(x + 20, y + 20);
        CPoint screen = release;
        view->ClientToScreen(&screen);
        ::SetCursorPos(screen.x, screen.y);
        ::PostMessageA(view->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(release.x, release.y));
        ::PostMessageA(view->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(release.x, release.y));
        view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
        qz::prog::Settle();
    }
    const std::vector<CAnnRoi*> spots = Spots(view);
    ASSERT_EQ(spots.size(), 4u);
    EXPECT_EQ(g_RecentUsedColors[0], RGB(255, 0, 0));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(spots[static_cast<size_t>(i)]->m_crColor, g_RecentUsedColors[i]) << i;
    CRois* rois = FindRois(doc);
    ASSERT_NE(rois, nullptr);
    CLumwiseView::m_pSheet->SetActivePage(rois);
    qz::prog::Settle();
    lw::uitest::SaveWindowPicture(pB->m_hWnd, lw::uitest::PicturePath("spots_page_recent_colours"));
    CComPtr<IRecorder> programs = g_pRecorder;
    std::vector<std::string> recorded;
    {
        lw::test::Recorder recorder;
        lw::uitest::AnswerColorDialog(0x0000FF, true);
        rois->OnClickListCell(1, 1);
        qz::prog::Settle();
        recorded = recorder.Lines();
    }
    g_pRecorder = programs;
    EXPECT_EQ(rois->GetRoi(1)->m_crColor, COLORREF(0x0000FF));
    EXPECT_EQ(recorded, std::vector<std::string>{
                            "\tDatadocuments.ActiveDataDocument.Spots.ActiveSpot.Color = vbRed\r"});
}

// A click with the ellipse tool on a zoomed image: the centre is the data pixel that holds the
// point the click gives it (the press plus 5, 5), as the rectangle's corner is the pixel of its
// press, and it is drawn there.
TEST_F(Annotate, AClickedEllipseIsCentredOnThePixelOfItsPoint)
{
    KeepPointer pointer(view->m_hWnd);
    CFrameWnd* child = view->GetParentFrame();
    ASSERT_NE(child, nullptr);
    qz::prog::Frame()->MDIMaximize(child);
    qz::prog::Settle();
    CIndex first, second;
    first.Clear(-1);
    first[2] = first[3] = 10;
    second = first;
    second[2] = second[3] = 11;
    POINT p0{}, p1{};
    view->m_pPort->IndexToPoint(p0, first, 0.5);
    view->m_pPort->IndexToPoint(p1, second, 0.5);
    const int zoom = p1.x - p0.x;
    ASSERT_GE(zoom, 3) << "the maximized image is zoomed";
    // The point lies three quarters into pixel (10, 10): rounding it takes the next pixel.
    const CPoint at(p0.x + zoom * 3 / 4, p0.y + zoom * 3 / 4);
    const CPoint press = at - CSize(5, 5);

    ASSERT_EQ(::GetKeyState(VK_CONTROL) & 0x8000, 0);
    qz::prog::MenuEntry ellipse;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Spot|Ellipse", &ellipse));
    qz::prog::Choose(ellipse.id);
    ASSERT_EQ(CAnnotateTool::m_nCurrentTool, 32812u);
    CPoint screen = press;
    view->ClientToScreen(&screen);
    ::SetCursorPos(screen.x, screen.y);
    const HWND hwnd = view->m_hWnd;
    QTimer::singleShot(0, [hwnd] {
        POINT now{};
        ::GetCursorPos(&now);
        ::ScreenToClient(hwnd, &now);
        ::PostMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(now.x, now.y));
    });
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
    qz::prog::Settle();
    const std::vector<CAnnRoi*> spots = Spots(view);
    ASSERT_EQ(spots.size(), 1u);
    auto* made = dynamic_cast<CAnnEllipse*>(spots.front());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_aPosition[0][2], 10);
    EXPECT_EQ(made->m_aPosition[0][3], 10);
    // Drawn within that pixel.
    SEllipseShape shape;
    made->RoiToEllipse(shape, made->m_aPosition);
    EXPECT_GE(shape.nCenterX, p0.x);
    EXPECT_LT(shape.nCenterX, p1.x);
    EXPECT_GE(shape.nCenterY, p0.y);
    EXPECT_LT(shape.nCenterY, p1.y);
    qz::prog::Frame()->MDIRestore(child);
    qz::prog::Settle();
}

TEST_F(Annotate, TheDataMenusSpotEntriesFollowTheDisplayOfTheImage)
{
    EXPECT_TRUE(SpotEntriesEnabled(true));
    // Chosen from the menu, the entry becomes the tool and shows checked.
    qz::prog::MenuEntry rectangle;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Spot|Rectangle", &rectangle));
    qz::prog::Choose(rectangle.id);
    EXPECT_EQ(CAnnotateTool::m_nCurrentTool, 32811u);
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Spot|Rectangle", &rectangle));
    EXPECT_TRUE(rectangle.checked);
    // The orthogonal display draws no spots: greyed there, and the tool falls back to the pointer.
    qz::prog::Choose(kOrthogonalView);
    EXPECT_TRUE(SpotEntriesEnabled(false));
    EXPECT_EQ(CAnnotateTool::m_nCurrentTool, kSelect);
}

// A click with the colour legend tool (no move between press and release) on an image shown in one
// channel's pseudo colours: the legend stays as large as it was made, so that its axis title, labels
// and channel title fit, and is not shrunk to its least size at the release point.
TEST_F(Annotate, AClickWithTheColourLegendToolKeepsTheSizeItsTextsNeed)
{
    constexpr UINT kSingleChannel = 32928, kMultiChannel = 32926;
    qz::prog::Choose(kSingleChannel);
    const CPoint at(60, 30);
    CSize made;
    {
        CAnnColScale probe(view, at);
        made = probe.m_rect.Size();
    }
    qz::prog::MenuEntry legend;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Annotate|Color Legend", &legend));
    qz::prog::Choose(legend.id);
    ASSERT_EQ(CAnnotateTool::m_nCurrentTool, 32808u);
    KeepPointer pointer(view->m_hWnd);
    CPoint screen = at;
    view->ClientToScreen(&screen);
    ::SetCursorPos(screen.x, screen.y);
    ::PostMessageA(view->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    qz::prog::Settle();
    const int legends = TrackersOf<CAnnColScale>(view);
    auto* placed = dynamic_cast<CAnnColScale*>(view->FindTracker("ColorScale", 0));
    qz::prog::Choose(kMultiChannel);
    ASSERT_EQ(legends, 1);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->m_rect.TopLeft(), at);
    EXPECT_EQ(placed->m_rect.Size(), made);
    EXPECT_EQ(::GetCapture(), nullptr);

    // Its corner dragged up to the top-left, it snaps back to that size, not to the axis' room.
    qz::prog::Choose(kSingleChannel);
    const CPoint corner = placed->m_rect.BottomRight();
    view->TrackSetFocus(placed, false);
    const CPoint to = at + CSize(10, 10);
    screen = to;
    view->ClientToScreen(&screen);
    ::SetCursorPos(screen.x, screen.y);
    ::PostMessageA(view->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x + 20, to.y + 20));
    ::PostMessageA(view->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    ::PostMessageA(view->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    placed->OnTrack(view, corner, FALSE, nullptr);
    qz::prog::Settle();
    qz::prog::Choose(kMultiChannel);
    EXPECT_EQ(placed->m_rect.TopLeft(), at);
    EXPECT_GE(placed->m_rect.Width(), made.cx);
    EXPECT_GE(placed->m_rect.Height(), made.cy);
}

} // namespace
