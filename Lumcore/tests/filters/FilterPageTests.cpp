// The filter page on offscreen views: its destination, filtering once and continuously while the
// source changes, its panes, its menu function and its end with a document.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "ConvoluatePage.h"
#include "DocTestUtil.h"
#include "FilterClasses.h"
#include "IdsDoc.h"
#include "LumwiseView.h"
#include "SaveFormat.h"
#include "ViewBars.h"
#include "ViewProps.h"

#include "../../res/resource.h"

#include "mfc/CCmdTarget.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CPropertySheet.h"
#include "mfc/CWinApp.h"
#include "mfc/CommandTable.h"
#include "mfc/qt_bridge.h"
#include "win32/appprofile.h"
#include "win32/hooks.h"

#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <string>

using namespace lw::test;

namespace
{

// The views' shared sheet as a plain modeless sheet.
CPropertySheet* g_sheet = nullptr;
CWnd* g_sheetParent = nullptr;

void SheetAdd(CPropertyPage* page)
{
    if (!g_sheet)
        return;
    if (g_sheet->GetPageIndex(page) >= 0)
        return;
    g_sheet->AddPage(page);
    if (!g_sheet->m_hWnd)
        g_sheet->Create(g_sheetParent);
    g_sheet->SetActivePage(page);
}

class FilterPageTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzFilterPage"};
    CMDIFrameWnd* main = nullptr;
    lw::LumcoreViewHooks savedViews;
    Boxes boxes;

    void SetUp() override
    {
        main = new CMDIFrameWnd;
        ASSERT_TRUE(
            main->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1200, 900)));
        app.m_pMainWnd = main;
        g_sheet = new CPropertySheet("Views");
        g_sheetParent = main;
        lw::LumcoreViewHooks views;
        views.viewClass = RUNTIME_CLASS(CLumwiseView);
        views.frameClass = RUNTIME_CLASS(CMDIChildWnd);
        views.activeView = [] { return g_pActiveView; };
        views.insertPage = [](CPropertyPage* page, int) { SheetAdd(page); };
        views.addPage = &SheetAdd;
        views.removePage = [](CPropertyPage* page) {
            if (g_sheet && g_sheet->GetPageIndex(page) >= 0)
                g_sheet->RemovePage(page);
        };
        savedViews = lw::SetLumcoreViewHooks(views);
        IdsDocCreateTemplate(nullptr);
        ASSERT_NE(IdsDocGetTemplate(), nullptr);
        lw::AppProfile& profile = lw::TheAppProfile();
        profile.WriteProfileInt("Filter", "SizeX", 3);
        profile.WriteProfileInt("Filter", "SizeY", 3);
        profile.WriteProfileInt("Filter", "Square", 1);
        profile.WriteProfileInt("Filter", "UpdateDuringEnable", 0);
        profile.WriteProfileInt("Filter", "AutoBestFit", 0);
        profile.WriteProfileInt("Filter", "Circular", 0);
    }

    void TearDown() override
    {
        // Nothing of these documents is saved.
        CSaveAll::m_bSaveNone = TRUE;
        if (CIdsDocTemplate* tmpl = IdsDocGetTemplate())
            tmpl->CloseAllDocuments(FALSE);
        CSaveAll::m_bSaveNone = FALSE;
        PumpUntil(Settled());
        if (g_sheet && g_sheet->m_hWnd)
            g_sheet->DestroyWindow();
        delete g_sheet;
        g_sheet = nullptr;
        app.m_pMainWnd = nullptr;
        main->DestroyWindow();
        IdsDocTerminate();
        lw::SetLumcoreViewHooks(savedViews);
    }

    CLumwiseDoc* NewDoc(const char* name, int type, std::vector<int> sizes)
    {
        int s[6] = {-1, 1, 1, 1, 1, 1};
        for (size_t i = 0; i < sizes.size(); ++i)
            s[i] = sizes[i];
        return IdsDocCreateDocument(name, type, static_cast<int>(sizes.size()), s, nullptr, nullptr, 0, 0, 1,
                                    nullptr);
    }

    // The page of the filter, made as the menu makes it, on the document's view made active.
    CConvoluatePage* MakePage(CLumwiseDoc* source, UINT id)
    {
        CLumwiseView* view = dynamic_cast<CLumwiseView*>(source->GetFirstView());
        if (view)
            g_pActiveView = view;
        EXPECT_EQ(LwFilterMenuFunc(id, nullptr), 1);
        CConvoluatePage* page = nullptr;
        for (int i = 0; g_sheet && i < g_sheet->GetPageCount(); ++i) {
            if (auto* p = dynamic_cast<CConvoluatePage*>(g_sheet->GetPage(i)); p && p->Source() == source)
                page = p;
        }
        return page;
    }
};

uint32_t g_seed = 1;
void Randomize(CLumwiseDoc* doc)
{
    ForEachSample(doc, true, [&](BYTE* p, int, int, int, int, int) {
        g_seed = g_seed * 1664525u + 1013904223u;
        *p = static_cast<BYTE>(g_seed >> 24);
    });
}

// The median the page should give, plane by plane.
std::string MedianDiffers(CLumwiseDoc* src, CLumwiseDoc* dst, int w, int h)
{
    DocPtr want = MakeDoc(src->m_nDataType, {-1, src->m_aSize[1], src->m_aSize[2], src->m_aSize[3]});
    CFilterWorker host;
    host.SetDocuments(src, want.get());
    MedianListTable()(src->m_nDataType, src->m_nDataType, &host, src, want.get(), w, h);
    std::string first;
    // The worker may be writing the destination: read it as a view does, under its buffer lock.
    dst->LockBuffer(INFINITE);
    ForEachSample(want.get(), false, [&](BYTE* p, int c, int x, int y, int, int) {
        if (!first.empty())
            return;
        int64_t at[7] = {0, c, x, y, 0, 0, 0};
        int64_t one[7] = {0, 1, 1, 1, 1, 1, 1};
        lw::CDocBlock block(dst->m_pDataHolder, at, one, false);
        if (*block.Data() != *p)
            first = "x" + std::to_string(x) + " y" + std::to_string(y);
    });
    dst->ReleaseBuffer();
    return first;
}

TEST_F(FilterPageTest, MakesItsDestinationAndFiltersContinuouslyAndOnce)
{
    CLumwiseDoc* src = NewDoc("cells", ptByte, {-1, 1, 24, 16});
    ASSERT_TRUE(src);
    src->m_dScale[2] = 12.0;
    src->m_dOrigin[2] = 3.0;
    src->m_strUnit[2] = "um";
    src->m_strUnit[3] = "um";
    Randomize(src);
    CConvoluatePage* page = MakePage(src, 32776);
    ASSERT_TRUE(page);
    CLumwiseDoc* dst = page->Destination();
    ASSERT_TRUE(dst);
    EXPECT_EQ(dst->GetTitle(), "filtered cells");
    EXPECT_EQ(dst->m_nDataType, ptByte);
    EXPECT_EQ(dst->m_aSize[2], 24);
    EXPECT_EQ(dst->m_aSize[3], 16);
    EXPECT_TRUE(dynamic_cast<CMedian*>(page->GetFilter()));
    ASSERT_TRUE(page->m_hWnd);
    EXPECT_TRUE(page->GetFilter()->m_pPane && page->GetFilter()->m_pPane->m_hWnd);

    // Filtering starts at once, continuously, with the source's calibration.
    ASSERT_TRUE(page->HasThread());
    ASSERT_TRUE(PumpUntil([&] { return !page->IsBusy(); }));
    EXPECT_EQ(MedianDiffers(src, dst, 3, 3), "");
    EXPECT_EQ(dst->m_dScale[2], 12.0);
    EXPECT_EQ(dst->m_dOrigin[2], 3.0);
    EXPECT_EQ(dst->m_strUnit[2], "um");

    // The source changes: the finished plane is filtered again.
    Randomize(src);
    CIndexRange plane;
    plane.Clear(0);
    plane.m_end[3] = 16;
    plane.m_end[4] = 1;
    src->OnInvalidate(&plane, 0);
    ASSERT_TRUE(PumpUntil([&] { return MedianDiffers(src, dst, 3, 3).empty(); }));

    // Enable stops it; a change of the source is then left alone, and Once filters it.
    page->SendMessage(WM_COMMAND, IDC_PAGE_ENABLE, 0);
    EXPECT_FALSE(page->HasThread());
    PumpUntil(Settled());
    EXPECT_EQ(page->IsDlgButtonChecked(IDC_PAGE_ENABLE), BST_UNCHECKED);
    Randomize(src);
    src->OnInvalidate(&plane, 0);
    PumpUntil(Settled());
    EXPECT_NE(MedianDiffers(src, dst, 3, 3), "");
    page->SendMessage(WM_COMMAND, IDC_PAGE_ONCE, 0);
    EXPECT_FALSE(page->HasThread());
    EXPECT_EQ(MedianDiffers(src, dst, 3, 3), "");

    // A wider kernel: the width edit's change restarts nothing while idle, the next Once uses it.
    page->m_editSizeX.SetValue(5, TRUE);
    page->SendMessage(WM_COMMAND, IDC_FILTER_SIZEX, 0);
    EXPECT_EQ(page->GetSizeY(), 5);
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("Filter", "SizeX", 0), 5u);
    page->OnOnce();
    EXPECT_EQ(MedianDiffers(src, dst, 5, 5), "");

    if (const char* dir = std::getenv("QZ_UI_DUMP")) {
        QImage picture = lw::WidgetOfWindow(g_sheet->m_hWnd)->grab().toImage();
        picture.save(QString::fromStdString(std::string(dir) + "/filter_page.png"), "PNG");
    }

    // Closing the source closes the page; the destination stays.
    src->OnCloseDocument();
    PumpUntil(Settled());
    EXPECT_EQ(g_sheet->GetPageCount(), 0);
    EXPECT_NE(IdsDocGetTemplate()->FindDoc("filtered cells"), nullptr);
}

// With the best fit after each plane, the result's range comes from the planes the filter
// measured as it made them: no view walks the whole store on the GUI thread for it (on a store of
// gigabytes each walk takes minutes, and the window stops answering).
TEST_F(FilterPageTest, TheBestFitAfterEachPlaneWalksNoStore)
{
    lw::TheAppProfile().WriteProfileInt("Filter", "AutoBestFit", 1);
    CLumwiseDoc* src = NewDoc("stack", ptWord, {-1, 2, 16, 12, 6});
    ASSERT_TRUE(src);
    Randomize(src);
    CConvoluatePage* page = MakePage(src, 32774);
    ASSERT_TRUE(page);
    CLumwiseDoc* dst = page->Destination();
    ASSERT_TRUE(dst);
    // The continuous pass the page starts with, then a pass of Once.
    ASSERT_TRUE(PumpUntil([&] { return !page->IsBusy(); }));
    page->SendMessage(WM_COMMAND, IDC_PAGE_ENABLE, 0);
    ASSERT_FALSE(page->HasThread());
    PumpUntil(Settled());
    dst->m_nRangeWalks = 0;
    page->OnOnce();
    PumpUntil(Settled());
    EXPECT_EQ(dst->m_nRangeWalks.load(), 0);

    // The range is the data's own: what a walk of the whole store finds.
    ASSERT_TRUE(dst->m_bMaxMinValid.load());
    const std::vector<double> made(dst->m_aChannelMaxMin.GetData(),
                                   dst->m_aChannelMaxMin.GetData() + dst->m_aChannelMaxMin.GetSize());
    const double madeMax = dst->m_dDataMax, madeMin = dst->m_dDataMin;
    dst->m_bMaxMinValid = FALSE;
    dst->GetChannelMaxMin();
    const std::vector<double> walked(dst->m_aChannelMaxMin.GetData(),
                                     dst->m_aChannelMaxMin.GetData() + dst->m_aChannelMaxMin.GetSize());
    EXPECT_EQ(made, walked);
    EXPECT_EQ(madeMax, dst->m_dDataMax);
    EXPECT_EQ(madeMin, dst->m_dDataMin);
    EXPECT_GT(madeMax, madeMin);
}

// The pane lies over the hidden placeholder with no frame of its own, and nothing draws one: no
// line runs along the pane's edges in the page's picture. Empty when so, else what was found.
std::string PaneFrame(CConvoluatePage* page)
{
    CWnd* pane = page->GetFilter()->m_pPane;
    CWnd* placeholder = page->GetDlgItem(IDC_FILTER_PLACEHOLDER);
    if (!pane || !placeholder)
        return "no pane or placeholder";
    if (placeholder->IsWindowVisible())
        return "the placeholder shows";
    if ((pane->GetStyle() & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) ||
        (pane->GetExStyle() & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE)))
        return "the pane has a border style";
    CRect r, p;
    pane->GetWindowRect(&r);
    placeholder->GetWindowRect(&p);
    if (r != p)
        return "the pane is not over the placeholder";
    page->ScreenToClient(&r);
    page->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const QImage picture = lw::WidgetOfWindow(page->m_hWnd)->grab().toImage();
    const QRgb background = picture.pixel(r.left + 2, r.top + 2);
    auto drawn = [&](int x, int y) { return picture.valid(x, y) && picture.pixel(x, y) != background; };
    for (int y : {r.top - 1, r.top, r.top + 1, r.bottom - 2, r.bottom - 1, r.bottom}) {
        int count = 0;
        for (int x = r.left + 1; x < r.right - 1; ++x)
            count += drawn(x, y);
        if (count > r.Width() / 2)
            return "a line along row " + std::to_string(y);
    }
    for (int x : {r.left, r.left + 1, r.right - 2, r.right - 1}) {
        int count = 0;
        for (int y = r.top + 1; y < r.bottom - 1; ++y)
            count += drawn(x, y);
        if (count > r.Height() / 2)
            return "a line along column " + std::to_string(x);
    }
    return "";
}

TEST_F(FilterPageTest, TheMenuMakesAPageForEachFilter)
{
    CLumwiseDoc* src = NewDoc("cells", ptWord, {-1, 1, 16, 12});
    ASSERT_TRUE(src);
    struct Case {
        UINT id;
        const char* name;
        CRuntimeClass* filter;
        UINT pane;
    };
    const Case cases[] = {{32774, "Low Pass", RUNTIME_CLASS(CLowPass), IDD_LOWPASS_PANE},
                          {32776, "Median", RUNTIME_CLASS(CMedian), IDD_MEDIAN_PANE},
                          {32978, "Laplace", RUNTIME_CLASS(CLaplace), IDD_LAPLACE_PANE},
                          {32775, "Kirsch", RUNTIME_CLASS(CKirsch), IDD_KIRSCH_PANE}};
    struct CProbeCmdUI : CCmdUI {
        int enabled = -1;
        void Enable(BOOL on = TRUE) override { enabled = on ? 1 : 0; }
    };
    g_pActiveView = nullptr;
    CProbeCmdUI off;
    EXPECT_EQ(LwFilterMenuFunc(32775, &off), 1);
    EXPECT_EQ(off.enabled, 0);
    EXPECT_EQ(LwFilterMenuFunc(32777, &off), 0); // the hot spot has no row
    EXPECT_EQ(lw::DataMenuFunc(32777, nullptr), 0);
    for (const Case& c : cases) {
        CConvoluatePage* page = MakePage(src, c.id);
        ASSERT_TRUE(page) << c.name;
        CProbeCmdUI on;
        EXPECT_EQ(LwFilterMenuFunc(c.id, &on), 1);
        EXPECT_EQ(on.enabled, 1);
        ASSERT_TRUE(page->GetFilter());
        EXPECT_TRUE(page->GetFilter()->IsKindOf(c.filter)) << c.name;
        CWnd* combo = page->GetDlgItem(IDC_FILTER_COMBO);
        CString text;
        combo->GetWindowText(text);
        EXPECT_EQ(text, c.name);
        ASSERT_TRUE(PumpUntil([&] { return !page->IsBusy(); }));
        EXPECT_EQ(PaneFrame(page), "") << c.name;
        // Cancel stops the worker and takes the page out; the destination stays.
        CLumwiseDoc* dst = page->Destination();
        page->SendMessage(WM_COMMAND, IDC_PAGE_CANCEL, 0);
        EXPECT_EQ(g_sheet->GetPageCount(), 0);
        ASSERT_TRUE(dst);
        dst->OnCloseDocument();
    }
    // The Data menu reaches the filters through their entries in the command table.
    EXPECT_TRUE(lw::FindCommand(32774));
    g_pActiveView = dynamic_cast<CLumwiseView*>(src->GetFirstView());
    EXPECT_EQ(lw::DataMenuFunc(32774, nullptr), 1);
    ASSERT_EQ(g_sheet->GetPageCount(), 1);
    src->OnCloseDocument();
    PumpUntil(Settled());
    EXPECT_EQ(g_sheet->GetPageCount(), 0);
}

TEST_F(FilterPageTest, AnotherFilterStopsTheWorkerAndSizesFollowTheAxes)
{
    CLumwiseDoc* line = NewDoc("line", ptByte, {-1, 1, 32});
    ASSERT_TRUE(line);
    CConvoluatePage* page = MakePage(line, 32774);
    ASSERT_TRUE(page);
    // One line: the kernel height stays 1, Square and the height are disabled.
    EXPECT_EQ(page->GetSizeY(), 1);
    EXPECT_FALSE(page->GetDlgItem(IDC_FILTER_SQUARE)->IsWindowEnabled());
    EXPECT_FALSE(page->GetDlgItem(IDC_FILTER_SIZEY)->IsWindowEnabled());
    ASSERT_TRUE(page->HasThread());
    page->SelectFilter(32978);
    EXPECT_FALSE(page->HasThread());
    EXPECT_TRUE(dynamic_cast<CLaplace*>(page->GetFilter()));
    // The low pass's circle needs x and y of one unit; the line has no y.
    page->SelectFilter(32774);
    CWnd* circular = page->GetFilter()->m_pPane->GetDlgItem(IDC_PANE_CIRCULAR);
    ASSERT_TRUE(circular);
    EXPECT_FALSE(circular->IsWindowEnabled());
    line->OnCloseDocument();
    PumpUntil(Settled());

    CLumwiseDoc* mixed = NewDoc("mixed", ptByte, {-1, 1, 8, 8});
    mixed->m_strUnit[2] = "pixels";
    mixed->m_strUnit[3] = "lines";
    page = MakePage(mixed, 32774);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->GetDlgItem(IDC_FILTER_SQUARE)->IsWindowEnabled());
    EXPECT_EQ(page->GetSizeY(), 3);
    // Index units of two names make a square kernel, but no circle.
    EXPECT_FALSE(page->GetFilter()->m_pPane->GetDlgItem(IDC_PANE_CIRCULAR)->IsWindowEnabled());
    mixed->OnCloseDocument();
    PumpUntil(Settled());
}

TEST_F(FilterPageTest, TheHotSpotFilterWorksOnThePageThroughItsPane)
{
    CLumwiseDoc* src = NewDoc("spots", ptWord, {-1, 1, 9, 2});
    ASSERT_TRUE(src);
    ForEachSample(src, true, [](BYTE* p, int, int x, int, int, int) {
        const uint16_t v = x == 4 ? 90 : 10 + (x % 2);
        std::memcpy(p, &v, sizeof v);
    });
    CConvoluatePage* page = MakePage(src, 32774);
    ASSERT_TRUE(page);
    page->StopThread();
    // No command makes it; a host that does uses it like the menu's filters.
    auto* hotSpot = static_cast<CHotSpotPage*>(RUNTIME_CLASS(CHotSpotPage)->CreateObject());
    ASSERT_TRUE(hotSpot);
    CFilter* old = page->GetFilter();
    page->SetFilter(hotSpot);
    delete old;
    ASSERT_TRUE(hotSpot->CreatePane(IDC_FILTER_PLACEHOLDER, page));
    CWnd* reject = hotSpot->m_pPane->GetDlgItem(IDC_PANE_REJECT);
    ASSERT_TRUE(reject);
    CString text;
    reject->GetWindowText(text);
    EXPECT_EQ(text, "200 %");
    // The pane lies on the placeholder.
    CRect paneRect, holder;
    hotSpot->m_pPane->GetWindowRect(&paneRect);
    page->GetDlgItem(IDC_FILTER_PLACEHOLDER)->GetWindowRect(&holder);
    EXPECT_EQ(paneRect, holder);
    EXPECT_FALSE(page->GetDlgItem(IDC_FILTER_PLACEHOLDER)->IsWindowVisible());
    page->OnOnce();
    auto at = [&](int x) {
        int64_t first[7] = {0, 0, x, 0, 0, 0, 0};
        int64_t one[7] = {0, 1, 1, 1, 1, 1, 1};
        lw::CDocBlock block(page->Destination()->m_pDataHolder, first, one, false);
        uint16_t v;
        std::memcpy(&v, block.Data(), sizeof v);
        return v;
    };
    EXPECT_EQ(at(4), 11); // 90 above neighbours of at most 11 by more than 200 %
    EXPECT_EQ(at(3), 11);
    // With a factor above 90 / 11 it stays.
    hotSpot->m_dReject = 900;
    page->OnOnce();
    EXPECT_EQ(at(4), 90);
    src->OnCloseDocument();
    PumpUntil(Settled());
}

TEST_F(FilterPageTest, TheDestinationTakesTheSourceViewsLookAndAPaneOptionFiltersAgain)
{
    CLumwiseDoc* src = NewDoc("cells", ptByte, {-1, 2, 16, 12});
    ASSERT_TRUE(src);
    auto* srcView = dynamic_cast<CLumwiseView*>(src->GetFirstView());
    ASSERT_TRUE(srcView);
    srcView->m_nShowAll = 1;
    Randomize(src);
    CConvoluatePage* page = MakePage(src, 32978);
    ASSERT_TRUE(page);
    auto* dstView = dynamic_cast<CLumwiseView*>(page->Destination()->GetFirstView());
    ASSERT_TRUE(dstView);
    EXPECT_EQ(dstView->m_nShowAll, 1);
    EXPECT_EQ(dstView->m_nPort, vpmMultiLines);
    CRect frame;
    dstView->GetParentFrame()->GetWindowRect(&frame);
    EXPECT_EQ(frame.Width(), 256);
    EXPECT_EQ(frame.Height(), 256);
    ASSERT_TRUE(PumpUntil([&] { return !page->IsBusy(); }));

    // "Edges only" in the Laplace pane: a new kernel, a new pass.
    auto* laplace = dynamic_cast<CLaplace*>(page->GetFilter());
    ASSERT_TRUE(laplace);
    CWnd* option = laplace->m_pPane->GetDlgItem(IDC_PANE_OPTION);
    ASSERT_TRUE(option);
    ASSERT_EQ(option->SendMessage(BM_GETCHECK), BST_UNCHECKED);
    option->SendMessage(BM_CLICK, 0, 0);
    EXPECT_EQ(option->SendMessage(BM_GETCHECK), BST_CHECKED);
    EXPECT_TRUE(laplace->m_bEdgesOnly);
    ASSERT_TRUE(PumpUntil([&] { return !page->IsBusy() && !laplace->m_bDirty; }));
    // A uniform image has no edges.
    ForEachSample(src, true, [](BYTE* p, int, int, int, int, int) { *p = 100; });
    page->Restart();
    ASSERT_TRUE(PumpUntil([&] { return !page->IsBusy(); }));
    bool allZero = true;
    ForEachSample(page->Destination(), false, [&](BYTE* p, int, int, int, int, int) { allZero &= *p == 0; });
    EXPECT_TRUE(allZero);
    src->OnCloseDocument();
    PumpUntil(Settled());
}

TEST_F(FilterPageTest, CancelDuringOnceClosesThePageOnceTheWorkerStopped)
{
    CLumwiseDoc* src = NewDoc("stack", ptFloat, {-1, 1, 64, 64, 40});
    ASSERT_TRUE(src);
    CConvoluatePage* page = MakePage(src, 32775);
    ASSERT_TRUE(page);
    page->m_editSizeX.SetValue(7, TRUE);
    page->SendMessage(WM_COMMAND, IDC_FILTER_SIZEX, 0);
    // The Cancel waits in the queue; the Once wait dispatches it.
    page->PostMessage(WM_COMMAND, IDC_PAGE_CANCEL, 0);
    // Input for other windows is held back meanwhile.
    main->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    page->SendMessage(WM_COMMAND, IDC_PAGE_ONCE, 0);
    EXPECT_EQ(g_sheet->GetPageCount(), 0);
    EXPECT_NE(IdsDocGetTemplate()->FindDoc("filtered stack"), nullptr);
    src->OnCloseDocument();
    PumpUntil(Settled());
}

// The page in the views' own shared sheet: there while a view of its destination is active.
TEST(FilterPageSheet, StandsInTheViewSheetWhileItsDestinationIsActive)
{
    CWinApp app("QzFilterSheet");
    auto* main = new CMDIFrameWnd;
    ASSERT_TRUE(
        main->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1400, 1000)));
    main->EnableDocking(CBRS_ALIGN_ANY);
    app.m_pMainWnd = main;
    CLumwiseView::Init();
    lw::LumcoreViewHooks views = lw::GetLumcoreViewHooks();
    const lw::LumcoreViewHooks saved = views;
    views.viewClass = RUNTIME_CLASS(CLumwiseView);
    views.frameClass = RUNTIME_CLASS(CMDIChildWnd);
    views.activeView = [] { return static_cast<CView*>(CLumwiseView::pActive); };
    lw::SetLumcoreViewHooks(views);
    IdsDocCreateTemplate(nullptr);
    CViewProps* sheet = CLumwiseView::m_pSheet;
    ASSERT_TRUE(sheet);

    int sizes[6] = {-1, 1, 20, 10, 1, 1};
    CLumwiseDoc* src = IdsDocCreateDocument("cells", ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_TRUE(src);
    auto* srcView = dynamic_cast<CLumwiseView*>(src->GetFirstView());
    ASSERT_TRUE(srcView);
    srcView->SetActive(TRUE);
    ASSERT_EQ(LwFilterMenuFunc(32775, nullptr), 1);
    CLumwiseDoc* dst = IdsDocGetTemplate()->FindDoc("filtered cells");
    ASSERT_TRUE(dst);
    auto* dstView = dynamic_cast<CLumwiseView*>(dst->GetFirstView());
    ASSERT_TRUE(dstView);
    dstView->SetActive(TRUE);
    auto pageInSheet = [&]() -> CConvoluatePage* {
        for (int i = 0; i < sheet->GetPageCount(); ++i) {
            if (auto* page = dynamic_cast<CConvoluatePage*>(sheet->GetPage(i)))
                return page;
        }
        return nullptr;
    };
    CConvoluatePage* page = pageInSheet();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Destination(), dst);
    EXPECT_TRUE(PumpUntil([&] { return !page->IsBusy(); }));

    // The source's view takes the pages out; the page and its worker go on.
    srcView->SetActive(TRUE);
    EXPECT_EQ(pageInSheet(), nullptr);
    EXPECT_FALSE(page->m_hWnd);
    EXPECT_TRUE(page->HasThread());
    dstView->SetActive(TRUE);
    EXPECT_EQ(pageInSheet(), page);

    // Closing the destination ends the page; the source stays.
    CSaveAll::m_bSaveNone = TRUE;
    dst->OnCloseDocument();
    PumpUntil(Settled());
    EXPECT_EQ(pageInSheet(), nullptr);
    EXPECT_NE(IdsDocGetTemplate()->FindDoc("cells"), nullptr);
    IdsDocGetTemplate()->CloseAllDocuments(FALSE);
    CSaveAll::m_bSaveNone = FALSE;
    PumpUntil(Settled());
    app.m_pMainWnd = nullptr;
    main->DestroyWindow();
    IdsDocTerminate();
    lw::SetLumcoreViewHooks(saved);
}

} // namespace
