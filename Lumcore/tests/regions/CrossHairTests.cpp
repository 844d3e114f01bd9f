// The cross-hair tool on an offscreen view: start positions, the results text in its cases, the
// text line, keys and moves, the lines drawn, and the report appended line by line.

#include "AnnotationTestUtil.h"
#include "MainWindowMessages.h"

#include "../../res/resource.h"
#include "AcqCtrl.h"
#include "AnnProps.h"
#include "AnnotationKinds.h"
#include "CrossHair.h"
#include "VkSi.h"

#include "TempDir.h"
#include "mfc/CWinApp.h"
#include "mfc/winkeys.h"
#include "win32/appprofile.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{

using lw::test::AnnotationViewTest;
using lw::test::Picture;

class CrossHairTest : public AnnotationViewTest
{
  protected:
    void SetUp() override
    {
        AnnotationViewTest::SetUp();
        Options(0, 0, 0);
        doc->m_strLabel[2] = "x";
        doc->m_strUnit[2] = "um";
        doc->m_dScale[2] = 64; // 1 um per pixel
        doc->m_dOrigin[2] = 0;
        doc->m_strLabel[3] = "y";
        doc->m_strUnit[3] = "um";
        doc->m_dScale[3] = 48;
        doc->m_dOrigin[3] = 0;
    }
    void TearDown() override
    {
        Options(1, 1, 0);
        AnnotationViewTest::TearDown();
    }
    static void Options(int two, int diagonal, int showResults)
    {
        auto& p = lw::TheAppProfile();
        p.WriteProfileInt("CrossHair", "Two", two);
        p.WriteProfileInt("CrossHair", "Diagonal", diagonal);
        p.WriteProfileInt("CrossHair", "ShowResults", showResults);
        p.WriteProfileInt("CrossHair", "All", 1);
        p.WriteProfileInt("CrossHair", "SetCurrent", 0);
        p.WriteProfileInt("CrossHair", "Axis", 63);
    }
    static std::string Si(double v, const char* unit) { return std::string(CFSi(v, v, unit, '\t', 2)); }
};

TEST_F(CrossHairTest, StartPositionsBySingleOrDifferentialMode)
{
    auto* tool = new CCrossHair(view, CPoint(-1, -1));
    ASSERT_NE(tool->FirstTrack(), nullptr);
    EXPECT_EQ(tool->m_idxMain[2], 32);
    EXPECT_EQ(tool->m_idxMain[3], 24);
    EXPECT_EQ(tool->m_idxRef[2], 0);
    delete tool;

    // Differential: an axis not covered keeps reference = main, whatever the text said.
    Options(1, 0, 0);
    lw::TheAppProfile().WriteProfileInt("CrossHair", "Axis", 4); // x only
    view->m_current[3] = 7;
    tool = new CCrossHair(view, "2 ff00 ff00ff 0 0 0 0 4 1 9 3 11 0 0 0 0 info");
    EXPECT_EQ(tool->m_idxRef[2], 1);
    EXPECT_EQ(tool->m_idxMain[2], 9);
    EXPECT_EQ(tool->m_idxRef[3], 11);
    EXPECT_EQ(tool->m_idxMain[3], 11);
    EXPECT_STREQ(tool->m_strAcqInfo, "info");
    tool->OnPosition(3, 5);
    EXPECT_EQ(tool->m_idxMain[3], 4);
    EXPECT_EQ(tool->m_idxRef[3], 4);
    delete tool;
}

TEST_F(CrossHairTest, ResultsText)
{
    struct Case {
        const char* name;
        int flags;
        int mask;
        double zScale;
        const char* zUnit;
        int refX, mainX, refY, mainY;
        std::string expected;
    };
    lw::test::DocPtr three = lw::test::MakeDoc(ptByte, {8, 1, 20, 20, 10});
    lw::test::ViewWindow shown(three.get(), 128, 128);
    for (int a : {2, 3}) {
        three->m_strLabel[a] = a == 2 ? "x" : "y";
        three->m_strUnit[a] = "um";
        three->m_dScale[a] = 20;
    }
    three->m_strLabel[4] = "z";
    three->m_dOrigin[2] = -5;
    const Case cases[] = {
        // The absolute value of a position, not the signed one.
        {"position", 0, 4 | 8 | 16, 10, "s", 0, 0, 0, 3,
         "x:\t" + Si(5, "um") + "\r\ny:\t" + Si(3, "um") + "\r\nz:\t" + Si(0, "s")},
        {"differences", CCrossHair::fTwo, 4 | 8, 10, "s", 2, 5, 1, 5,
         "dx:\t" + Si(3, "um") + "\r\ndy:\t" + Si(4, "um") + "\r\nz:\t" + Si(0, "s")},
        {"diagonal by units", CCrossHair::fTwo | CCrossHair::fDiagonal, 4 | 8 | 16, 10, "s", 2, 5, 1, 5,
         "d:\t" + Si(5, "um") + "\r\nd:\t" + Si(0, "s")},
        // Only x and y covered: their distance closes at z, which has no line of its own.
        {"diagonal open at the end", CCrossHair::fTwo | CCrossHair::fDiagonal, 4 | 8, 10, "um", 2, 5, 1, 5,
         "d:\t" + Si(5, "um")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        three->m_dScale[4] = c.zScale;
        three->m_strUnit[4] = c.zUnit;
        auto* tool = new CCrossHair(shown.view, CPoint(0, 0));
        tool->m_nFlags = c.flags;
        tool->m_nAxisMask = c.mask;
        tool->m_idxRef[2] = c.refX;
        tool->m_idxMain[2] = c.mainX;
        tool->m_idxRef[3] = c.refY;
        tool->m_idxMain[3] = c.mainY;
        tool->m_idxMain[4] = tool->m_idxRef[4] = 0;
        shown.view->m_current[4] = 0;
        tool->m_bResultsDirty = 1;
        tool->CalcResults();
        EXPECT_EQ(std::string(tool->m_strResults), c.expected);
        // Computed once until something changes.
        tool->m_strResults = "kept";
        tool->CalcResults();
        EXPECT_STREQ(tool->m_strResults, "kept");
        delete tool;
    }
}

// An acquisition that says what it adds to the results.
class CInfoCtrl : public CAcqCtrl
{
  public:
    CString info;
    CLumwiseDoc* doc = nullptr;
    CLumwiseDoc* AcqGetDoc() override { return doc; }
    CString AcqGetInfo() override { return info; }
};

// A document being acquired: every computation takes the acquisition's text afresh, and it follows
// the results in the view's line and the report's.
TEST_F(CrossHairTest, TheAcquisitionsTextFollowsTheResults)
{
    CInfoCtrl ctrl;
    ctrl.doc = doc.get();
    ctrl.info = "zoom 2";
    doc->m_acqCtrlList.AddTail(&ctrl);
    auto* tool = new CCrossHair(view, CPoint(0, 0));
    tool->m_nAxisMask = 4;
    tool->m_nFlags = 0;
    tool->m_bResultsDirty = 1;
    tool->CalcResults();
    EXPECT_STREQ(tool->m_strAcqInfo, "zoom 2");
    ctrl.info = "zoom 4";
    tool->ResultsChanged();
    const CString line = tool->ReportLine();
    EXPECT_EQ(line.Right(9), "\tzoom 4\r\n");
    EXPECT_EQ(tool->ViewResultsLine().Right(7), " zoom 4");
    doc->m_acqCtrlList.RemoveAll();
    delete tool;
}

TEST_F(CrossHairTest, TheTextLineReadsBackAndPastedPositionsAreClamped)
{
    auto* tool = new CCrossHair(view, CPoint(0, 0));
    tool->m_idxRef[2] = 3;
    tool->m_idxMain[3] = 40;
    tool->m_strAcqInfo = "acq";
    const CString line = tool->GetInfo();
    EXPECT_EQ(line.Left(10), "CrossHair ");
    const AnnotationKind* kind = FindAnnotationKind("CrossHair");
    ASSERT_NE(kind, nullptr);
    auto* track = dynamic_cast<CCrossHairTrack*>(kind->make(view, line.Mid(10)));
    ASSERT_NE(track, nullptr);
    CCrossHair* again = track->m_pCrossHair;
    EXPECT_EQ(again->GetInfo(), line);
    EXPECT_EQ(track->GetInfo(), line);
    EXPECT_TRUE(again->AnnotationTypeAndPositionSameAs(tool));
    // A pasted cross-hair is clamped into its document.
    again->m_idxMain[2] = 500;
    EXPECT_TRUE(again->ClampPositions());
    EXPECT_EQ(again->m_idxMain[2], 63);
    EXPECT_FALSE(again->ClampPositions());
    delete again;
    delete tool;

    // Widths, styles and colours of a line keep what the lines' page allows.
    auto* bounded =
        dynamic_cast<CCrossHairTrack*>(kind->make(view, "0 ff123456 7fabcdef 99 -1 100000 -5 0 1 1 1 1"));
    ASSERT_NE(bounded, nullptr);
    CCrossHair* b = bounded->m_pCrossHair;
    EXPECT_EQ(b->m_crFg, 0x123456u);
    EXPECT_EQ(b->m_crBg, 0xabcdefu);
    EXPECT_EQ(b->m_nFgStyle, 0);
    EXPECT_EQ(b->m_nBgStyle, 0);
    EXPECT_EQ(b->m_nFgWidth, 100);
    EXPECT_EQ(b->m_nBgWidth, 0);
    delete b;
}

TEST_F(CrossHairTest, KeysAndMovesShiftTheCross)
{
    auto* tool = new CCrossHair(view, CPoint(0, 0));
    CCrossHairTrack* track = tool->FirstTrack();
    ASSERT_NE(track, nullptr);
    const int x = tool->m_idxMain[2], y = tool->m_idxMain[3];
    EXPECT_TRUE(track->OnViewKeyDown(VK_RIGHT, 3, 0));
    EXPECT_EQ(tool->m_idxMain[2], x + 3);
    EXPECT_TRUE(track->OnViewKeyDown(VK_UP, 1, 0));
    EXPECT_EQ(tool->m_idxMain[3], y - 1);
    EXPECT_FALSE(track->OnViewKeyDown('A', 1, 0));
    // Moves by (1, 2) on a 2-D view: x by 1, y by 2.
    tool->Move(CSize(1, 2), false);
    EXPECT_EQ(tool->m_idxMain[2], x + 4);
    EXPECT_EQ(tool->m_idxMain[3], y + 1);
    delete tool;
}

TEST_F(CrossHairTest, TheLinesStandOnTheCrossAndArePictured)
{
    port->SetZoom(-1, 0);
    Options(1, 1, 1);
    auto* tool = new CCrossHair(view, CPoint(0, 0));
    tool->m_idxMain[2] = 20;
    tool->m_idxMain[3] = 30;
    tool->m_idxRef[2] = 5;
    tool->m_idxRef[3] = 10;
    tool->ResultsChanged();
    view->TrackSetFocus(tool->FirstTrack(), false);
    CRect client;
    view->GetClientRect(&client);
    Picture picture(client.Width(), client.Height());
    SaveView("cross-hair", picture);
    CIndex at(-1);
    at[2] = 20;
    at[3] = 2;
    POINT p{};
    port->IndexToPoint(p, at, 0.5);
    EXPECT_EQ(picture.At(p.x, p.y), 0x00FF00u); // the main vertical line
    at[2] = 5;
    port->IndexToPoint(p, at, 0.5);
    EXPECT_EQ(picture.At(p.x, p.y), 0xFF00FFu); // the reference line
    // The hit tests on the lines.
    CCrossHairTrack* track = tool->FirstTrack();
    at[2] = 20;
    at[3] = 2;
    port->IndexToPoint(p, at, 0.5);
    EXPECT_EQ(track->OnSelTest(p), 7);
    EXPECT_EQ(track->OnSelTest(CPoint(p.x + 30, p.y)), -1);
    delete tool;
}

TEST_F(CrossHairTest, ReportsAppendLinesAndNeverOverwriteAnUnreadableFile)
{
    lw::test::TempDir dir;
    const std::string image = dir.file("cells.ics");
    doc->SetPathName(image.c_str(), FALSE);
    doc->SetModifiedFlag(FALSE);
    auto* tool = new CCrossHair(view, CPoint(0, 0));
    tool->m_nAxisMask = 4;
    tool->m_nFlags = 0;
    tool->m_idxMain[2] = 7;
    tool->ResultsChanged();
    const CString line = tool->ReportLine();
    EXPECT_EQ(line.Left(6), "cells\t");
    EXPECT_EQ(line.Right(2), "\r\n");
    EXPECT_EQ(line.Find('\n'), line.GetLength() - 1);
    tool->OnNewReport();
    tool->OnLastReport();
    ASSERT_TRUE(CCrossHair::m_hReportWnd);
    CString shown;
    CWnd::FromHandle(::GetDlgItem(CCrossHair::m_hReportWnd, 1))->GetWindowText(shown);
    EXPECT_EQ(shown, line + line);
    char title[512] = "";
    ::GetWindowTextA(CCrossHair::m_hReportWnd, title, sizeof title);
    EXPECT_NE(std::string(title).find("cells"), std::string::npos);
    // A report file that exists but cannot be read: a new name, the old file untouched.
    const std::string txt = dir.file("cells.txt");
    {
        std::ofstream out(txt);
        out << "old\n";
    }
    std::filesystem::permissions(txt, std::filesystem::perms::none);
    tool->OnNewReport();
    std::filesystem::permissions(txt, std::filesystem::perms::owner_all);
    ::GetWindowTextA(CCrossHair::m_hReportWnd, title, sizeof title);
    if (::geteuid() != 0) { // the superuser reads any file
        EXPECT_NE(std::string(title).find("cells (2).txt"), std::string::npos) << title;
    }
    std::ifstream back(txt);
    std::string content((std::istreambuf_iterator<char>(back)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "old\n");
    ::DestroyWindow(CCrossHair::m_hReportWnd);
    CCrossHair::m_hReportWnd = nullptr;
    delete tool;
}

} // namespace

namespace
{

// The report's columns stand at the ten tab stops 16, 32, ... 160 dialog units: every character
// stands where an edit of those stops puts it.
TEST_F(CrossHairTest, TheReportsColumnsStandAtItsTenTabStops)
{
    lw::test::TempDir dir;
    doc->SetPathName(dir.file("a.ics").c_str(), FALSE);
    doc->SetModifiedFlag(FALSE);
    auto* tool = new CCrossHair(view, CPoint(0, 0));
    tool->m_nAxisMask = 4 | 8;
    tool->m_nFlags = 0;
    tool->ResultsChanged();
    tool->OnNewReport();
    ASSERT_TRUE(CCrossHair::m_hReportWnd);
    HWND edit = ::GetDlgItem(CCrossHair::m_hReportWnd, 1);
    CString text;
    CWnd::FromHandle(edit)->GetWindowText(text);
    ASSERT_EQ(text.Left(2), "a\t");
    HWND reference = ::CreateWindowExA(0, "Edit", text, WS_CHILD | ES_MULTILINE, 0, 0, 600, 300,
                                       CCrossHair::m_hReportWnd, nullptr, nullptr, nullptr);
    ASSERT_TRUE(reference);
    int stops[10];
    for (int i = 0; i < 10; ++i)
        stops[i] = 16 * (i + 1);
    ::SendMessageA(reference, EM_SETTABSTOPS, 10, reinterpret_cast<LPARAM>(stops));
    for (int i = 0; i < text.GetLength(); ++i)
        EXPECT_EQ(LOWORD(::SendMessageA(edit, EM_POSFROMCHAR, WPARAM(i), 0)),
                  LOWORD(::SendMessageA(reference, EM_POSFROMCHAR, WPARAM(i), 0)))
            << i;
    ::DestroyWindow(CCrossHair::m_hReportWnd);
    CCrossHair::m_hReportWnd = nullptr;
    delete tool;
}

TEST_F(CrossHairTest, ThePageShowsTheResultsAndTheAxes)
{
    Options(1, 0, 0);
    auto* tool = new CCrossHair(view, CPoint(0, 0));
    tool->m_idxMain[2] = 20;
    tool->m_idxRef[2] = 4;
    {
        CPropertySheet sheet("Distance");
        sheet.AddPage(tool);
        ASSERT_TRUE(sheet.Create(nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE));
        tool->ResultsChanged();
        CString results, x, swap;
        // The results come with the page's posted message.
        ASSERT_TRUE(lw::uitest::PumpUntil(
            [&] {
                tool->GetDlgItemText(IDC_CROSS_RESULTS, results);
                return !results.IsEmpty();
            },
            10000));
        tool->GetDlgItemText(IDC_CROSS_AXIS_X, x);
        tool->GetDlgItemText(IDC_CROSS_SWAP_X, swap);
        EXPECT_EQ(std::string(results).rfind("dx:\t", 0), 0u) << results;
        EXPECT_STREQ(x, "x");
        EXPECT_STREQ(swap, "Swap &x");
        EXPECT_TRUE(tool->IsDlgButtonChecked(IDC_CROSS_TWO));
        // The position edit shows the main cross from 1 and moves it.
        EXPECT_DOUBLE_EQ(tool->m_editPos[0].GetValue(), 21);
        tool->m_editPos[0].SetValue(11, TRUE);
        tool->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CROSS_POS_X, 0), LPARAM(tool->m_editPos[0].m_hWnd));
        EXPECT_EQ(tool->m_idxMain[2], 10);
        // A box of the page sets its option.
        tool->CheckDlgButton(IDC_CROSS_TWO, BST_UNCHECKED);
        tool->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CROSS_TWO, BN_CLICKED), 0);
        EXPECT_FALSE(tool->Option(CCrossHair::fTwo));
        ASSERT_TRUE(lw::uitest::PumpUntil(
            [&] {
                tool->GetDlgItemText(IDC_CROSS_RESULTS, results);
                return std::string(results).rfind("x:\t", 0) == 0;
            },
            10000));
        const std::string path = lw::test::PictureFile("cross-hair-page");
        EXPECT_TRUE(lw::ui::SaveWindowPng(sheet.m_hWnd, path.c_str())) << path;
        std::printf("picture of the page: %s\n", path.c_str());
        sheet.DestroyWindow();
    }
    tool->m_bufRef.Detach();
    delete tool;
}

} // namespace

namespace
{

// The main window's private messages about the results bar, counted.
int g_barMade = 0;
int g_barHidden = 0;
WNDPROC g_mainProc = nullptr;

LRESULT CALLBACK CountingMainProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == lw::mainwnd::kResultsBarMade &&
        std::string(reinterpret_cast<const char*>(lParam)) == "Distance")
        ++g_barMade;
    if (message == lw::mainwnd::kResultsBarHidden)
        ++g_barHidden;
    return ::CallWindowProcA(g_mainProc, wnd, message, wParam, lParam);
}

// The cross-hair with an application whose main window is the view's frame, which docks bars.
class CrossHairBarTest : public CrossHairTest
{
  protected:
    void SetUp() override
    {
        // The application's profile first, so that the options below are written into it.
        app = std::make_unique<CWinApp>("QzCrossHairBar");
        app->GetProfileInt("CrossHair", "UseUnits", 1);
        CrossHairTest::SetUp();
        app->m_pMainWnd = window->main;
        window->main->EnableDocking(CBRS_ALIGN_ANY);
        g_barMade = g_barHidden = 0;
        g_mainProc = reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(
            window->main->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingMainProc)));
    }
    void TearDown() override
    {
        ::SetWindowLongPtrA(window->main->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_mainProc));
        // The bar goes with its frame; the next frame makes it again.
        window.reset();
        EXPECT_EQ(CCrossHair::m_barResults.m_hWnd, nullptr);
        app.reset();
        CrossHairTest::TearDown();
    }
    static std::string BarText()
    {
        CString text;
        CCrossHair::m_barResults.Edit().GetWindowText(text);
        return std::string(text);
    }
    std::unique_ptr<CWinApp> app;
};

TEST_F(CrossHairBarTest, TheDistanceBarIsMadeOnceAndShowsTheResultsAfterAMove)
{
    doc->m_dOrigin[2] = 10; // x from 10 um
    Options(0, 0, 1);
    lw::TheAppProfile().WriteProfileInt("CrossHair", "Axis", 4);
    // A child as wide as the client area.
    CRect area;
    window->child->GetParent()->GetClientRect(&area);
    window->child->MoveWindow(0, 0, area.Width(), 300);
    CRect before;
    window->child->GetWindowRect(&before);
    auto* tool = new CCrossHair(view, CPoint(0, 0));
    CTextTool& bar = CCrossHair::m_barResults;
    ASSERT_TRUE(bar.m_hWnd);
    // The floating bar squeezes no window of the workbench.
    CRect after;
    window->child->GetWindowRect(&after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(g_barMade, 1);
    // Shown at the frame's next layout.
    EXPECT_TRUE(bar.IsVisible());
    window->main->RecalcLayout();
    EXPECT_TRUE(bar.IsWindowVisible());
    CString caption;
    bar.GetWindowText(caption);
    EXPECT_STREQ(caption, "Distance");
    const HWND made = bar.m_hWnd;

    // A move: the bar shows the calibrated position of the main cross once the results are due.
    CCrossHairTrack* track = tool->FirstTrack();
    ASSERT_TRUE(track->OnViewKeyDown(VK_RIGHT, 3, 0));
    EXPECT_EQ(tool->m_idxMain[2], 35);
    tool->CalcResults();
    EXPECT_EQ(BarText().rfind("x:\t" + Si(45, "um") + "\r\ny:\t", 0), 0u) << BarText();
    EXPECT_EQ(BarText(), std::string(tool->m_strResults));

    // Off hides it, on shows it again: the same window, made once.
    tool->SetOption(CCrossHair::fShowResults, false);
    window->main->RecalcLayout();
    EXPECT_FALSE(bar.IsWindowVisible());
    EXPECT_EQ(g_barHidden, 1);
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("CrossHair", "ShowResults", -1), 0);
    tool->SetOption(CCrossHair::fShowResults, true);
    window->main->RecalcLayout();
    EXPECT_TRUE(bar.IsWindowVisible());
    EXPECT_EQ(bar.m_hWnd, made);
    delete tool;

    // A later tool takes the same bar and puts its own results in.
    tool = new CCrossHair(view, CPoint(0, 0));
    EXPECT_EQ(bar.m_hWnd, made);
    EXPECT_EQ(g_barMade, 1);
    EXPECT_EQ(BarText(), std::string(tool->m_strResults));

    lw::uitest::PumpUntil(lw::uitest::Settled());
    CWnd* shown = bar.IsFloating() ? static_cast<CWnd*>(bar.GetParentFrame()) : static_cast<CWnd*>(&bar);
    const std::string path = lw::test::PictureFile("cross-hair-distance-bar");
    EXPECT_TRUE(lw::uitest::SaveWindowPicture(shown->m_hWnd, path)) << path;
    std::printf("picture of the bar: %s\n", path.c_str());
    tool->SetOption(CCrossHair::fShowResults, false);
    delete tool;
}

// The page and the edit of the lines sheet once it shows.
struct ShownLinesSheet {
    CPropertySheet* sheet = nullptr;
    CAnnProps* page = nullptr;
};

ShownLinesSheet LinesSheetOf(HWND window)
{
    ShownLinesSheet shown;
    shown.sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(window));
    if (shown.sheet)
        shown.page = dynamic_cast<CAnnProps*>(shown.sheet->GetActivePage());
    return shown;
}

TEST_F(CrossHairTest, DraggingAMainLineMovesTheCrossToThePixel)
{
    auto* tool = new CCrossHair(view, CPoint(0, 0));
    tool->m_idxMain[2] = 10;
    tool->m_idxMain[3] = 30;
    CCrossHairTrack* track = tool->FirstTrack();
    CRect client;
    view->GetClientRect(&client);
    Picture picture(client.Width(), client.Height());
    window->Draw(picture); // the segments the mouse is tested against
    CIndex at(-1);
    at[2] = 10;
    at[3] = 5;
    POINT grab{};
    port->IndexToPoint(grab, at, 0.5);
    QueueDragTo(At(40, 5) + CSize(0, 0));
    EXPECT_TRUE(track->OnTrack(view, grab, FALSE, nullptr));
    EXPECT_EQ(tool->m_idxMain[2], 40);
    EXPECT_EQ(tool->m_idxMain[3], 30); // only the vertical line was grabbed
    EXPECT_EQ(::GetCapture(), nullptr);
    delete tool;
}

TEST_F(CrossHairTest, TheLinesSheetShowsTheLineSettingsAndOkAppliesThem)
{
    auto* tool = new CCrossHair(view, CPoint(0, 0));
    tool->SetLineStyles(RGB(0, 255, 0), 2, 3, RGB(255, 0, 255), 7, 5);
    CCrossHairTrack* track = tool->FirstTrack();
    ASSERT_NE(track, nullptr);

    // What the sheet shows; Cancel keeps everything.
    bool seen = false;
    lw::uitest::WhenShown("Properties of CrossHair", [&](HWND window) {
        ShownLinesSheet shown = LinesSheetOf(window);
        if (shown.page) {
            seen = true;
            EXPECT_EQ(shown.page->m_crForeground, RGB(0, 255, 0));
            EXPECT_EQ(shown.page->m_crBackground, RGB(255, 0, 255));
            EXPECT_EQ(shown.page->m_comboForeStyle.GetCurData(), 2u);
            EXPECT_EQ(shown.page->m_comboBackPattern.GetCurData(), 7u);
            EXPECT_DOUBLE_EQ(shown.page->m_editForeSize.GetValue(), 3);
            EXPECT_DOUBLE_EQ(shown.page->m_editBackSize.GetValue(), 5);
            EXPECT_DOUBLE_EQ(shown.page->m_editForeSize.GetHigher(), 100);
            EXPECT_STREQ(shown.page->m_editForeSize.GetUnit(), " pixels");
            const std::string path = lw::test::PictureFile("cross-hair-lines-sheet");
            EXPECT_TRUE(lw::uitest::SaveWindowPicture(window, path)) << path;
            std::printf("picture of the sheet: %s\n", path.c_str());
            shown.page->m_comboForeStyle.SetCurSel(0);
        }
        ::SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
    });
    track->OnViewLButtonDlbClk(0, POINT{1, 1});
    EXPECT_TRUE(seen);
    EXPECT_EQ(tool->m_nFgStyle, 2);

    // OK: the six settings reach the tool and the profile.
    lw::uitest::WhenShown("Properties of CrossHair", [&](HWND window) {
        ShownLinesSheet shown = LinesSheetOf(window);
        if (shown.page) {
            shown.page->m_crForeground = RGB(1, 2, 3);
            shown.page->m_comboForeStyle.SetCurSel(shown.page->m_comboForeStyle.FindData(1));
            shown.page->m_editForeSize.SetValue(9);
            shown.page->m_comboBackPattern.SetCurSel(shown.page->m_comboBackPattern.FindData(0));
            shown.page->m_editBackSize.SetValue(1);
        }
        ::SendMessageA(window, WM_COMMAND, IDOK, 0);
    });
    // The page's "&Colors Setup" opens the same sheet.
    tool->OnColorsSetup();
    EXPECT_EQ(tool->m_crFg, RGB(1, 2, 3));
    EXPECT_EQ(tool->m_nFgStyle, 1);
    EXPECT_EQ(tool->m_nFgWidth, 9);
    EXPECT_EQ(tool->m_crBg, RGB(255, 0, 255));
    EXPECT_EQ(tool->m_nBgStyle, 0);
    EXPECT_EQ(tool->m_nBgWidth, 1);
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("CrossHair", "FgWidth", -1), 9);
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("CrossHair", "FgColor", -1), int(RGB(1, 2, 3)));
    tool->SetLineStyles(0x00FF00, 0, 0, 0xFF00FF, 0, 0);
    delete tool;
}

TEST_F(CrossHairTest, ThePositionEditsShowCalibratedValuesWithUnits)
{
    doc->m_dOrigin[2] = 10;  // x: 10 um + 1 um per pixel
    doc->m_strUnit[3] = "s"; // y: 0.5 s per pixel
    doc->m_dScale[3] = 24;
    lw::TheAppProfile().WriteProfileInt("CrossHair", "UseUnits", 1);
    auto* tool = new CCrossHair(view, CPoint(0, 0));
    tool->m_idxMain[2] = 20;
    tool->m_idxMain[3] = 6;
    {
        CPropertySheet sheet("Distance");
        sheet.AddPage(tool);
        ASSERT_TRUE(sheet.Create(nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE));
        CLogScrollEdit& x = tool->m_editPos[0];
        CLogScrollEdit& y = tool->m_editPos[1];
        ASSERT_TRUE(x.m_hWnd);
        CString text;
        x.GetWindowText(text);
        EXPECT_STREQ(text, "30 um"); // what the results say for the same position
        EXPECT_DOUBLE_EQ(x.GetValue(), 21);
        EXPECT_STREQ(x.GetUnit(), " um");
        EXPECT_FALSE(x.GetFlags() & 4);
        // A time unit is shown as a time.
        EXPECT_TRUE(y.GetFlags() & 4);
        EXPECT_DOUBLE_EQ(y.GetConvValue(), 3);
        // A calibrated value typed in moves the cross to its pixel.
        x.SetWindowText("42.2 um");
        x.Update(TRUE);
        tool->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CROSS_POS_X, 0), LPARAM(x.m_hWnd));
        EXPECT_EQ(tool->m_idxMain[2], 32);
        // Without units: the position counted from 1.
        tool->CheckDlgButton(IDC_CROSS_USE_UNITS, BST_UNCHECKED);
        tool->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CROSS_USE_UNITS, BN_CLICKED), 0);
        x.GetWindowText(text);
        EXPECT_STREQ(text, "33");
        EXPECT_STREQ(x.GetUnit(), "");
        EXPECT_FALSE(y.GetFlags() & 4);
        EXPECT_EQ(lw::TheAppProfile().GetProfileInt("CrossHair", "UseUnits", -1), 0);
        tool->CheckDlgButton(IDC_CROSS_USE_UNITS, BST_CHECKED);
        tool->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CROSS_USE_UNITS, BN_CLICKED), 0);
        const std::string path = lw::test::PictureFile("cross-hair-page-units");
        EXPECT_TRUE(lw::ui::SaveWindowPng(sheet.m_hWnd, path.c_str())) << path;
        std::printf("picture of the page: %s\n", path.c_str());
        sheet.DestroyWindow();
    }
    tool->m_bufRef.Detach();
    delete tool;
}

// A time position shows what the results show, and leaving its edit with the text it showed moves
// nothing, also where the text is rounded to whole seconds.
// A distance in time reads as a clock text without the unit once it has minutes ("4:30", not
// "4:30 s"), and as seconds with their unit below a minute, on the page as in the results.
TEST_F(CrossHairTest, ThePageGivesATimeDistanceAsAClockTextOrInSeconds)
{
    doc->m_strUnit[3] = "s"; // y only, in seconds
    const struct {
        double perPixel;
        const char* text;
    } cases[] = {{270, "d:\t4:30"}, {45, "d:\t45\ts"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        doc->m_dScale[3] = 48 * c.perPixel;
        auto* tool = new CCrossHair(view, CPoint(0, 0));
        tool->m_nFlags = CCrossHair::fTwo | CCrossHair::fDiagonal;
        tool->m_nAxisMask = 8;
        tool->m_idxRef[3] = 4;
        tool->m_idxMain[3] = 5;
        {
            CPropertySheet sheet("Distance");
            sheet.AddPage(tool);
            ASSERT_TRUE(sheet.Create(nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE));
            tool->ResultsChanged();
            CString results;
            EXPECT_TRUE(lw::uitest::PumpUntil(
                [&] {
                    tool->GetDlgItemText(IDC_CROSS_RESULTS, results);
                    return !results.IsEmpty();
                },
                10000));
            // The distance closes the text, after the positions of the axes it does not cover.
            const std::string text(results);
            EXPECT_EQ(text.substr(text.rfind('\n') + 1), c.text) << text;
            sheet.DestroyWindow();
        }
        tool->m_bufRef.Detach();
        delete tool;
    }
}

TEST_F(CrossHairTest, ATimePositionReadBackUnchangedMovesNothing)
{
    doc->m_strUnit[3] = "s"; // y: 4/3 s per pixel
    doc->m_dScale[3] = 64;
    lw::TheAppProfile().WriteProfileInt("CrossHair", "UseUnits", 1);
    auto* tool = new CCrossHair(view, CPoint(0, 0));
    {
        CPropertySheet sheet("Distance");
        sheet.AddPage(tool);
        ASSERT_TRUE(sheet.Create(nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE));
        CLogScrollEdit& t = tool->m_editPos[1];
        ASSERT_TRUE(t.m_hWnd);
        struct Case {
            int index;
            const char* text;
        };
        for (const Case c : {Case{0, "0 s"}, Case{1, "1 s"}, Case{3, "4 s"}}) {
            SCOPED_TRACE(c.index);
            tool->m_idxMain[3] = c.index;
            tool->UpdateData(FALSE);
            CString text;
            t.GetWindowText(text);
            EXPECT_STREQ(text, c.text);
            for (int click = 0; click < 3; ++click) {
                t.SetFocus();
                tool->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CROSS_POS_Y, EN_KILLFOCUS), LPARAM(t.m_hWnd));
            }
            EXPECT_EQ(tool->m_idxMain[3], c.index);
            t.GetWindowText(text);
            EXPECT_STREQ(text, c.text);
        }
        sheet.DestroyWindow();
    }
    tool->m_bufRef.Detach();
    delete tool;
}

} // namespace
