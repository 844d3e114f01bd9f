// The window merge: the byte kernels, the placement of a picture, and two views merged into the
// "View Merge" document.
#include "ViewMerge.h"

#include "DocBlock.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "SaveFormat.h"
#include "ViewSheetTestUtil.h"
#include "ViewTestUtil.h"

#include "../res/resource.h"

#include "mfc/CPropertySheet.h"

#include "mfc/CWinApp.h"
#include "win32/appprofile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace lw::test;

namespace
{

// A bottom-up 24-bit picture of w x h whose every byte is value.
std::vector<BYTE> FlatPicture(int w, int h, BYTE value)
{
    const int stride = (w * 3 + 3) & ~3;
    return std::vector<BYTE>(size_t(stride) * h, value);
}

} // namespace

TEST(ViewMergeKernels, SaturateInvertAndCopy)
{
    struct Case {
        void (*kernel)(BYTE*, const BYTE*, size_t);
        BYTE d, s, want;
    };
    const Case cases[] = {
        {lw::MergeAddSaturate, 200, 100, 255},
        {lw::MergeAddSaturate, 100, 100, 200},
        {lw::MergeSubtractSaturate, 100, 200, 0},
        {lw::MergeSubtractSaturate, 200, 50, 150},
        {lw::MergeInvert, 0, 55, 200},
        {lw::MergeInvert, 255, 55, 200},
        {lw::MergeCopy, 17, 99, 99},
    };
    for (const Case& c : cases) {
        BYTE d[5] = {c.d, c.d, c.d, c.d, c.d};
        const BYTE s[5] = {c.s, c.s, c.s, c.s, c.s};
        c.kernel(d, s, 5);
        for (BYTE b : d)
            EXPECT_EQ(b, c.want) << int(c.d) << " " << int(c.s);
    }
}

TEST(ViewMergeKernels, OnlyTheOverlapOfAPlacementIsCombined)
{
    const int w = 10, h = 8;
    struct Case {
        int left, top;
        int inside; // pixels of the destination the picture covers
    };
    const Case cases[] = {{0, 0, 4 * 3}, {8, 6, 2 * 2}, {-2, -1, 2 * 2}, {10, 0, 0}, {0, -3, 0}, {-4, 0, 0}};
    for (const Case& c : cases) {
        std::vector<BYTE> dest(size_t(w) * 3 * h, 10);
        // A 4 x 3 picture whose top row is 1, then 2 and 3 (bottom-up: the last DIB row first).
        std::vector<BYTE> picture = FlatPicture(4, 3, 0);
        const int stride = (4 * 3 + 3) & ~3;
        for (int r = 0; r < 3; ++r)
            std::fill_n(picture.begin() + stride * (2 - r), 12, BYTE(r + 1));
        lw::MergePictureInto(dest.data(), w * 3, w, h, picture.data(), 4, 3, c.left, c.top, false, false);
        int covered = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const BYTE b = dest[size_t(y) * w * 3 + size_t(x) * 3];
                const bool in = x >= c.left && x < c.left + 4 && y >= c.top && y < c.top + 3;
                if (in) {
                    ++covered;
                    EXPECT_EQ(b, y - c.top + 1) << c.left << "," << c.top << " at " << x << "," << y;
                } else {
                    EXPECT_EQ(b, 10) << c.left << "," << c.top << " at " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(covered, c.inside) << c.left << "," << c.top;
    }
}

class ViewMergeTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzViewMerge"};
    CMDIFrameWnd* main = nullptr;
    lw::LumcoreViewHooks savedViews;

    void SetUp() override
    {
        main = new CMDIFrameWnd;
        ASSERT_TRUE(
            main->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1200, 900)));
        app.m_pMainWnd = main;
        lw::LumcoreViewHooks views = lw::GetLumcoreViewHooks();
        savedViews = views;
        views.viewClass = RUNTIME_CLASS(CLumwiseView);
        views.frameClass = RUNTIME_CLASS(CMDIChildWnd);
        views.activeView = [] { return g_pActiveView; };
        views.insertPage = [](CPropertyPage*, int) {};
        views.addPage = [](CPropertyPage*) {};
        views.removePage = [](CPropertyPage*) {};
        lw::SetLumcoreViewHooks(views);
        lw::TheAppProfile().WriteProfileInt("MergeView", "Background", 0);
        IdsDocCreateTemplate(nullptr);
        ASSERT_NE(IdsDocGetTemplate(), nullptr);
    }

    void TearDown() override
    {
        CSaveAll::m_bSaveNone = TRUE;
        if (CIdsDocTemplate* tmpl = IdsDocGetTemplate())
            tmpl->CloseAllDocuments(FALSE);
        CSaveAll::m_bSaveNone = FALSE;
        PumpFor(20);
        app.m_pMainWnd = nullptr;
        main->DestroyWindow();
        IdsDocTerminate();
        lw::SetLumcoreViewHooks(savedViews);
    }

    // A one-channel byte image of w x h whose every sample is value, shown in a view.
    CLumwiseView* OpenFlat(const char* name, int w, int h, BYTE value)
    {
        int sizes[6] = {-1, 1, w, h, 1, 1};
        CLumwiseDoc* doc = IdsDocCreateDocument(name, ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
        if (!doc)
            return nullptr;
        ForEachSample(doc, true, [&](BYTE* p, int, int, int, int, int) { *p = value; });
        doc->DataChanged(0, static_cast<UINT>(h));
        return dynamic_cast<CLumwiseView*>(doc->GetFirstView());
    }

    // The merged document's pixel (blue, green, red) at x, y.
    static std::array<int, 3> Pixel(CLumwiseDoc* doc, int x, int y)
    {
        lw::CDocBlock block(doc->m_pDataHolder, nullptr, nullptr, false);
        const BYTE* p = block.Data() + y * block.Step(3) + x * block.Step(2);
        return {p[0], p[block.Step(1)], p[2 * block.Step(1)]};
    }
};

// Two views of flat images, the second placed over part of the first: where both lie the bytes
// add up to 255, where one lies its own grey stays, elsewhere the black background.
TEST_F(ViewMergeTest, TwoViewsMergeIntoOnePicture)
{
    CLumwiseView* a = OpenFlat("bright", 40, 30, 200);
    CLumwiseView* b = OpenFlat("dim", 40, 30, 100);
    ASSERT_TRUE(a && b);
    auto* page = new CMergeView(a);
    CLumwiseDoc* doc = page->Document();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->GetTitle(), "View Merge");
    EXPECT_EQ(doc->m_nDataType, 2);
    EXPECT_EQ(doc->m_aSize[1], 3);
    CLumwiseView* merged = page->MergedView();
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->m_nMergeHint, 1);
    ASSERT_EQ(page->ComponentCount(), 2);
    ASSERT_EQ(page->AddComponent(b), 2);
    CMergeViewRef* first = page->Component(1);
    CMergeViewRef* second = page->Component(2);
    // Each source is drawn by a hidden copy in the merged frame.
    ASSERT_TRUE(first->m_pCopy && second->m_pCopy);
    EXPECT_EQ(first->m_pCopy->GetDocument(), a->GetDocument());
    EXPECT_EQ(first->m_pCopy->GetParentFrame(), merged->GetParentFrame());
    EXPECT_FALSE(first->m_pCopy->IsWindowVisible());

    first->m_rcPlacement = CRect(0, 0, 100, 80);
    second->m_rcPlacement = CRect(30, 20, 130, 100);
    page->SetAllDirty();
    page->RebuildPicture();
    EXPECT_EQ(page->m_bDirty, 0);

    // The pictures as the copies drew them: the data's middle shows the image's grey.
    auto pictureByte = [](CMergeViewRef* c, int x, int y) {
        const int stride = (int(c->m_header.biWidth) * 3 + 3) & ~3;
        return int(c->m_picture[size_t(c->m_header.biHeight - 1 - y) * stride + size_t(x) * 3]);
    };
    ASSERT_GE(first->m_header.biWidth, 16);
    ASSERT_FALSE(first->m_picture.empty());
    ASSERT_FALSE(second->m_picture.empty());

    const int w = doc->m_aSize[2], h = doc->m_aSize[3];
    const int pw = first->m_header.biWidth, ph = first->m_header.biHeight;
    const int qw = second->m_header.biWidth, qh = second->m_header.biHeight;
    int both = 0, greys = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int want = 0;
            const bool inA = x < pw && y < ph;
            const bool inB = x >= 30 && y >= 20 && x - 30 < qw && y - 20 < qh;
            if (inA)
                want += pictureByte(first, x, y);
            if (inB)
                want += pictureByte(second, x - 30, y - 20);
            want = std::min(want, 255);
            const auto p = Pixel(doc, x, y);
            ASSERT_EQ(p[0], want) << x << "," << y;
            if (inA && inB && pictureByte(first, x, y) == 200 && pictureByte(second, x - 30, y - 20) == 100) {
                ++both;
                EXPECT_EQ(p[0], 255);
            }
            if (inA && !inB && p[0] == 200)
                ++greys;
        }
    }
    EXPECT_GT(both, 0);
    EXPECT_GT(greys, 0);

    // A negative opaque source writes its complement over whatever lies below.
    page->SelectComponent(2, FALSE);
    page->OnTransparent(FALSE);
    page->OnNegative(TRUE);
    page->RebuildPicture();
    bool sawComplement = false;
    for (int y = 20; y < std::min(h, 20 + qh); ++y) {
        for (int x = 30; x < std::min(w, 30 + qw); ++x) {
            const int want = 255 - pictureByte(second, x - 30, y - 20);
            ASSERT_EQ(Pixel(doc, x, y)[2], want) << x << "," << y;
            sawComplement = sawComplement || want == 155;
        }
    }
    EXPECT_TRUE(sawComplement);

    // Remove leaves the merged document itself and an unselected row alone.
    EXPECT_FALSE(page->RemoveComponent(0));
    EXPECT_FALSE(page->RemoveComponent(3));
    EXPECT_TRUE(page->RemoveComponent(2));
    EXPECT_EQ(page->ComponentCount(), 2);
}

// With a white background and an opaque source the rest stays white; the merged view's paint rebuilds the
// picture (after its tracker lock is released) and shows it.
TEST_F(ViewMergeTest, ThePaintRebuildsOnAWhiteBackground)
{
    CLumwiseView* a = OpenFlat("cells", 64, 48, 120);
    ASSERT_TRUE(a);
    lw::TheAppProfile().WriteProfileInt("MergeView", "Background", 1);
    auto* page = new CMergeView(a);
    CLumwiseDoc* doc = page->Document();
    CLumwiseView* merged = page->MergedView();
    ASSERT_TRUE(doc && merged);
    EXPECT_EQ(page->m_nBackground, 1);
    page->Component(1)->m_rcPlacement = CRect(20, 10, 120, 90);
    // Opaque: on white, an added picture would be white all over.
    page->SelectComponent(1, FALSE);
    page->OnTransparent(FALSE);
    page->SetAllDirty();

    CRect client;
    merged->CWnd::GetClientRect(&client);
    Picture picture(client.Width(), client.Height());
    merged->OnDraw(&picture.dc);
    EXPECT_EQ(page->m_bDirty, 0);
    EXPECT_EQ(Pixel(doc, 5, 5), (std::array<int, 3>{255, 255, 255}));
    const int pw = page->Component(1)->m_header.biWidth;
    EXPECT_EQ(Pixel(doc, doc->m_aSize[2] - 1, 5), (std::array<int, 3>{255, 255, 255}));
    ASSERT_GT(pw, 0);
    // The source's grey lies inside its placement, and the merged view shows it.
    CMergeViewRef* c = page->Component(1);
    const int stride = (int(c->m_header.biWidth) * 3 + 3) & ~3;
    const int cx = 10, cy = 10;
    const int grey = c->m_picture[size_t(c->m_header.biHeight - 1 - cy) * stride + size_t(cx) * 3];
    EXPECT_EQ(grey, 120);
    EXPECT_EQ(Pixel(doc, 20 + cx, 10 + cy), (std::array<int, 3>{120, 120, 120}));
    // A second source, a ramp, over part of the first, for the saved picture.
    CLumwiseView* ramp = OpenFlat("ramp", 64, 64, 0);
    ASSERT_TRUE(ramp);
    ForEachSample(ramp->GetDocument(), true,
                  [](BYTE* p, int, int x, int y, int, int) { *p = BYTE((x + y) * 2); });
    ramp->GetDocument()->DataChanged(0, 64);
    ASSERT_EQ(page->AddComponent(ramp), 2);
    page->Component(2)->m_rcPlacement = CRect(200, 120, 300, 220);
    page->SetAllDirty();
    merged->OnDraw(&picture.dc);
    CRect where;
    c->ImageToView(&where, CRect(20 + cx, 10 + cy, 21 + cx, 11 + cy));
    EXPECT_EQ(picture.At(where.left, where.top), 0x787878u) << where.left << "," << where.top;

    const char* dump = std::getenv("QZ_UI_DUMP");
    const std::filesystem::path folder = dump && *dump ? dump : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "view-merge.png").string();
    EXPECT_TRUE(picture.SavePng(path)) << path;
    std::printf("picture of the merged view: %s\n", path.c_str());
}

// A source smaller than 16 x 16 pixels still gives a picture of 16 x 16; the merged document
// follows the merged view's size less four pixels.
TEST_F(ViewMergeTest, SmallSourcesAndTheDocumentFollowingTheView)
{
    CLumwiseView* a = OpenFlat("tiny", 8, 8, 50);
    ASSERT_TRUE(a);
    auto* page = new CMergeView(a);
    CMergeViewRef* c = page->Component(1);
    ASSERT_TRUE(c->m_pCopy);
    c->m_pCopy->SetWindowPos(nullptr, 0, 0, 6, 5, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    c->RenderSource();
    EXPECT_EQ(c->m_header.biWidth, 16);
    EXPECT_EQ(c->m_header.biHeight, 16);

    CLumwiseView* merged = page->MergedView();
    CFrameWnd* frame = merged->GetParentFrame();
    CRect window, client;
    frame->GetWindowRect(&window);
    merged->CWnd::GetClientRect(&client);
    frame->SetWindowPos(nullptr, 0, 0, window.Width() + 300 - client.Width(),
                        window.Height() + 200 - client.Height(), SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    page->FitDocumentToView(0);
    CLumwiseDoc* doc = page->Document();
    EXPECT_EQ(doc->m_aSize[2], 296);
    EXPECT_EQ(doc->m_aSize[3], 196);
    EXPECT_EQ(doc->m_dScale[2], 296.0);
    EXPECT_EQ(doc->m_dScale[3], 196.0);
}

// The menu command makes the page for the active view, and nothing without one.
TEST_F(ViewMergeTest, TheCommandNeedsAnActiveView)
{
    g_pActiveView = nullptr;
    const int before = IdsDocGetTemplate()->GetDocumentCount();
    MergeViewCompilation();
    EXPECT_EQ(IdsDocGetTemplate()->GetDocumentCount(), before);
    CLumwiseView* a = OpenFlat("source", 20, 20, 10);
    ASSERT_TRUE(a);
    g_pActiveView = a;
    MergeViewCompilation();
    EXPECT_NE(IdsDocGetTemplate()->FindDoc("View Merge"), nullptr);
}

// The page's window lists the merged document and its sources; the options belong to sources
// only, and a view of the merged document itself is no source.
TEST_F(ViewMergeTest, ThePageListsTheComponents)
{
    CLumwiseView* a = OpenFlat("first", 30, 20, 90);
    ASSERT_TRUE(a);
    auto* page = new CMergeView(a);
    EXPECT_EQ(page->AddComponent(page->MergedView()), -1);
    auto* sheet = new CPropertySheet("Views");
    sheet->AddPage(page);
    ASSERT_TRUE(sheet->Create(main));
    sheet->SetActivePage(page);
    ASSERT_TRUE(page->m_hWnd);
    auto* list = static_cast<CListCtrl*>(page->GetDlgItem(IDC_MERGE_LIST));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0, 0), page->Document()->GetTitle());
    EXPECT_EQ(list->GetItemText(1, 0), "first");
    EXPECT_FALSE(page->GetDlgItem(IDC_MERGE_REMOVE)->IsWindowEnabled());
    page->SelectComponent(1, FALSE);
    EXPECT_TRUE(page->GetDlgItem(IDC_MERGE_REMOVE)->IsWindowEnabled());
    EXPECT_EQ(page->IsDlgButtonChecked(IDC_MERGE_TRANSPARENT), BST_CHECKED);
    page->OnBrightness(50);
    EXPECT_FLOAT_EQ(page->Component(1)->m_fBrightness, 0.5f);
    sheet->RemovePage(page);
    sheet->DestroyWindow();
    delete sheet;
}

// A placement dragged past the merged view's edges: a move shifts it back inside, an edge drag
// clamps only the dragged edges.
TEST_F(ViewMergeTest, PlacementDragsStayInsideTheMergedView)
{
    CLumwiseView* a = OpenFlat("placed", 30, 20, 60);
    ASSERT_TRUE(a);
    auto* page = new CMergeView(a);
    CMergeViewRef* c = page->Component(1);
    CRect client;
    page->MergedView()->CWnd::GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    struct Case {
        int handle;
        CRect in, want;
    };
    const Case cases[] = {
        {8, CRect(-5, -3, 45, 37), CRect(1, 1, 51, 41)},
        {8, CRect(w - 40, h - 10, w + 10, h + 30), CRect(w - 50, h - 40, w, h)},
        {0, CRect(-5, -3, 45, 37), CRect(1, 1, 45, 37)},
        {2, CRect(10, 10, w + 5, h + 5), CRect(10, 10, w - 1, h - 1)},
        {5, CRect(-5, -3, w + 5, 37), CRect(-5, -3, w - 1, 37)},
    };
    for (const Case& k : cases) {
        c->OnMessage(&c->m_placement, 4096, tmTrackStart, k.handle);
        CRect r = k.in;
        EXPECT_EQ(c->OnMessage(&c->m_placement, 4096, tmAdjustRect, reinterpret_cast<LONG_PTR>(&r)), 1u);
        EXPECT_EQ(r, k.want) << "handle " << k.handle;
    }
    // Outlines on and off change the placement's style bits.
    page->OnShowOutline(FALSE);
    EXPECT_EQ(c->m_placement.m_nStyle & 0x8000001u, 0u);
    page->OnShowOutline(TRUE);
    EXPECT_EQ(c->m_placement.m_nStyle & 0x8000001u, 0x8000001u);
}

// Closing a source document takes its copy away; the merged window and document stay.
TEST_F(ViewMergeTest, ASourceDocumentClosesAndTheMergeStays)
{
    CLumwiseView* a = OpenFlat("goes", 30, 20, 60);
    CLumwiseView* b = OpenFlat("stays", 30, 20, 90);
    ASSERT_TRUE(a && b);
    auto* page = new CMergeView(b);
    ASSERT_EQ(page->AddComponent(a), 2);
    CLumwiseDoc* merged = page->Document();
    a->GetDocument()->OnCloseDocument();
    PumpFor(20);
    ASSERT_EQ(IdsDocGetTemplate()->FindDoc("View Merge"), merged);
    ASSERT_EQ(page->ComponentCount(), 3);
    EXPECT_EQ(page->Component(2)->m_pCopy, nullptr);
    EXPECT_TRUE(page->Component(2)->m_picture.empty());
    page->SetAllDirty();
    page->RebuildPicture();
    EXPECT_EQ(page->m_bDirty, 0);
    EXPECT_TRUE(page->RemoveComponent(2));
}

// The page stands first in the views' shared sheet, and shown, while the merged view is active.
TEST(ViewMergeSheet, ThePageLeadsTheSheetOfTheMergedView)
{
    Workbench bench;
    lw::LumcoreViewHooks views = lw::GetLumcoreViewHooks();
    const lw::LumcoreViewHooks saved = views;
    views.viewClass = RUNTIME_CLASS(CLumwiseView);
    views.frameClass = RUNTIME_CLASS(CMDIChildWnd);
    views.activeView = [] { return static_cast<CView*>(CLumwiseView::pActive); };
    lw::SetLumcoreViewHooks(views);
    IdsDocCreateTemplate(nullptr);
    int sizes[6] = {-1, 1, 30, 20, 1, 1};
    CLumwiseDoc* src = IdsDocCreateDocument("cells", ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_TRUE(src);
    auto* view = dynamic_cast<CLumwiseView*>(src->GetFirstView());
    ASSERT_TRUE(view);
    view->SetActive(TRUE);
    auto* page = new CMergeView(view);
    CLumwiseView* merged = page->MergedView();
    ASSERT_TRUE(merged);
    // The page comes in with the merged view's next activation.
    view->SetActive(TRUE);
    merged->SetActive(TRUE);
    CViewProps* sheet = bench.Sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->GetPage(0), page);
    EXPECT_EQ(sheet->GetActivePage(), page);
    view->SetActive(TRUE);
    EXPECT_LT(sheet->GetPageIndex(page), 0);
    CSaveAll::m_bSaveNone = TRUE;
    IdsDocGetTemplate()->CloseAllDocuments(FALSE);
    CSaveAll::m_bSaveNone = FALSE;
    PumpFor(20);
    IdsDocTerminate();
    lw::SetLumcoreViewHooks(saved);
}
