// The window merge: the byte kernels, the placement of a picture, and two views merged into the
// "View Merge" document.
#include "ViewMerge.h"

#include "DocBlock.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "SaveFormat.h"
#include "SelDoc.h"
#include "ViewSheetTestUtil.h"
#include "ViewTestUtil.h"

#include "../../res/resource.h"

#include "mfc/CPropertySheet.h"

#include "UiTestUtil.h"
#include "mfc/CWinApp.h"
#include "mfc/winkeys.h"
#include "win32/appprofile.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        PumpUntil(Settled());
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

    // Shown again (the sheet makes the page's window anew): the column is there and rows select.
    sheet = new CPropertySheet("Views");
    sheet->AddPage(page);
    ASSERT_TRUE(sheet->Create(main));
    sheet->SetActivePage(page);
    ASSERT_TRUE(page->m_hWnd);
    list = static_cast<CListCtrl*>(page->GetDlgItem(IDC_MERGE_LIST));
    ASSERT_TRUE(list && list->GetHeaderCtrl());
    EXPECT_EQ(list->GetHeaderCtrl()->GetItemCount(), 1);
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(1, 0), "first");
    page->SelectComponent(0, FALSE);
    page->SelectComponent(1, FALSE);
    EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_TRUE(page->GetDlgItem(IDC_MERGE_REMOVE)->IsWindowEnabled());
    sheet->RemovePage(page);
    sheet->DestroyWindow();
    delete sheet;
}

// A placement dragged past the merged view's edges: a move shifts it back inside, an edge drag
// clamps only the dragged edges.
TEST_F(ViewMergeTest, PlacementDragsStayInsideTheMergedView)
{
    CLumwiseView* a = OpenFlat("placed", 120, 100, 60);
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
    PumpUntil(Settled());
    ASSERT_EQ(IdsDocGetTemplate()->FindDoc("View Merge"), merged);
    ASSERT_EQ(page->ComponentCount(), 3);
    EXPECT_EQ(page->Component(2)->m_pCopy, nullptr);
    EXPECT_TRUE(page->Component(2)->m_picture.empty());
    page->SetAllDirty();
    page->RebuildPicture();
    EXPECT_EQ(page->m_bDirty, 0);
    EXPECT_TRUE(page->RemoveComponent(2));
}

namespace
{

// The centre of a window in screen coordinates.
POINT CentreOf(CWnd* wnd)
{
    CRect r;
    wnd->GetWindowRect(&r);
    return {r.left + r.Width() / 2, r.top + r.Height() / 2};
}

// What a user does while the chooser holds the mouse: moves to a screen point (reported to the
// window given, in its client coordinates), clicks there, or presses a key.
struct PickStep {
    enum Kind { Move, Click, RightClick, Key } kind;
    HWND window = nullptr;
    POINT screen{};
};

void Post(const PickStep& step, HWND dialog)
{
    HWND target = step.window ? step.window : dialog;
    POINT p = step.screen;
    ::ScreenToClient(target, &p);
    const LPARAM at = MAKELPARAM(p.x, p.y);
    switch (step.kind) {
    case PickStep::Move:
        ::PostMessageA(target, WM_MOUSEMOVE, 0, at);
        break;
    case PickStep::Click:
        ::PostMessageA(target, WM_LBUTTONDOWN, MK_LBUTTON, at);
        break;
    case PickStep::RightClick:
        ::PostMessageA(target, WM_RBUTTONDOWN, MK_RBUTTON, at);
        break;
    case PickStep::Key:
        ::PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 1);
        break;
    }
}

// Runs the steps once the chooser shows; the picture of the dialog is saved on the way.
void WhenChooserShows(std::vector<PickStep> steps, bool savePicture = false)
{
    WhenShown("Select View", [steps, savePicture](HWND dialog) {
        if (savePicture) {
            const std::string path = lw::uitest::PicturePath("select-view");
            EXPECT_TRUE(lw::uitest::SaveWindowPicture(dialog, path)) << path;
            std::printf("picture of the view chooser: %s\n", path.c_str());
        }
        EXPECT_EQ(::GetCapture(), dialog);
        for (const PickStep& step : steps)
            Post(step, dialog);
    });
}

} // namespace

// The chooser takes the view under a click, never one of the excluded document, only one of the
// required document when there is one, and none after a key, over itself or over no view.
TEST_F(ViewMergeTest, TheChooserTakesTheViewClickedWhenItsDocumentIsAllowed)
{
    CLumwiseView* a = OpenFlat("left", 30, 20, 90);
    CLumwiseView* b = OpenFlat("right", 30, 20, 40);
    ASSERT_TRUE(a && b);
    // Side by side, whatever state earlier frames left the profile in.
    for (CLumwiseView* v : {a, b})
        v->GetParentFrame()->ShowWindow(SW_RESTORE);
    a->GetParentFrame()->SetWindowPos(nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    b->GetParentFrame()->SetWindowPos(nullptr, 400, 0, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_FALSE(a->GetParentFrame()->IsZoomed());
    const POINT overA = CentreOf(a), overB = CentreOf(b);
    CRect clientArea;
    ::GetWindowRect(main->m_hWndMDIClient, &clientArea);
    const POINT overNothing{clientArea.left + 350, clientArea.bottom - 20};
    struct Case {
        const char* name;
        CLumwiseDoc* exclude;
        CLumwiseDoc* require;
        std::vector<PickStep> steps;
        CLumwiseView* want;
    };
    const HWND viewA = a->m_hWnd, viewB = b->m_hWnd;
    const Case cases[] = {
        {"click on a view",
         nullptr,
         nullptr,
         {{PickStep::Move, viewB, overB}, {PickStep::Click, viewB, overB}},
         b},
        {"right click",
         nullptr,
         nullptr,
         {{PickStep::Move, viewA, overA}, {PickStep::RightClick, viewA, overA}},
         a},
        {"excluded document",
         a->GetDocument(),
         nullptr,
         {{PickStep::Move, viewA, overA}, {PickStep::Click, viewA, overA}},
         nullptr},
        {"not the required one",
         nullptr,
         a->GetDocument(),
         {{PickStep::Move, viewB, overB}, {PickStep::Click, viewB, overB}},
         nullptr},
        {"the required one",
         nullptr,
         a->GetDocument(),
         {{PickStep::Move, viewB, overB}, {PickStep::Move, viewA, overA}, {PickStep::Click, viewA, overA}},
         a},
        {"a key", nullptr, nullptr, {{PickStep::Move, viewB, overB}, {PickStep::Key}}, nullptr},
        {"no view under the mouse",
         nullptr,
         nullptr,
         {{PickStep::Move, main->m_hWndMDIClient, overNothing},
          {PickStep::Click, main->m_hWndMDIClient, overNothing}},
         nullptr},
    };
    for (const Case& c : cases) {
        WhenChooserShows(c.steps);
        CSelDoc chooser;
        // Below the views, so that the dialog covers neither.
        chooser.m_rectPlace =
            CRect(clientArea.left + 20, clientArea.top + 260, clientArea.left + 40, clientArea.top + 280);
        chooser.m_pExcludeDoc = c.exclude;
        chooser.m_pRequireDoc = c.require;
        EXPECT_EQ(chooser.DoModal(), IDOK) << c.name;
        EXPECT_EQ(chooser.m_pResult, c.want) << c.name;
        EXPECT_EQ(::GetCapture(), nullptr) << c.name;
    }

    // Over the dialog itself the choice is taken back; back over the view it counts again.
    WhenShown("Select View", [&](HWND dialog) {
        CRect own;
        ::GetWindowRect(dialog, &own);
        Post({PickStep::Move, viewB, overB}, dialog);
        Post({PickStep::Move, nullptr, {own.left + 5, own.top + 5}}, dialog);
        Post({PickStep::Click, nullptr, {own.left + 5, own.top + 5}}, dialog);
    });
    CSelDoc inside;
    inside.DoModal();
    EXPECT_EQ(inside.m_pResult, nullptr);
    WhenChooserShows({{PickStep::Move, viewB, overB},
                      {PickStep::Move, nullptr, {0, 0}},
                      {PickStep::Move, viewB, overB},
                      {PickStep::Click, viewB, overB}});
    CSelDoc back;
    back.m_rectPlace = CRect(0, 0, 10, 10);
    back.DoModal();
    EXPECT_EQ(back.m_pResult, b);

    // With the mouse held by another window the chooser ends at once with no view.
    a->SetCapture();
    CSelDoc held;
    held.DoModal();
    EXPECT_EQ(held.m_pResult, nullptr);
    ::ReleaseCapture();

    // Asked for at the screen's bottom right corner (an Add button there), it stays whole on it.
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    const RECT work0{0, 0, 1, 1};
    ASSERT_TRUE(::GetMonitorInfoA(::MonitorFromRect(&work0, MONITOR_DEFAULTTOPRIMARY), &screen));
    const CRect work(screen.rcWork);
    CRect shown;
    WhenShown("Select View", [&](HWND dialog) {
        ::GetWindowRect(dialog, &shown);
        Post({PickStep::Key}, dialog);
    });
    CSelDoc corner;
    corner.m_rectPlace = CRect(work.right - 30, work.bottom - 12, work.right - 2, work.bottom - 1);
    corner.DoModal();
    ASSERT_FALSE(shown.IsRectEmpty());
    EXPECT_GE(shown.left, work.left);
    EXPECT_GE(shown.top, work.top);
    EXPECT_LE(shown.right, work.right);
    EXPECT_LE(shown.bottom, work.bottom);
}

// Add on the page runs the chooser at its button and adds the view picked; the merged document's
// own views are not offered. Edit shows the selected source's copy on top of the merged picture,
// a double click on its placement does so too, and Escape on the copy ends it.
TEST_F(ViewMergeTest, AddTakesTheChosenViewAndEditShowsItsCopyInPlace)
{
    CLumwiseView* a = OpenFlat("base", 30, 20, 90);
    CLumwiseView* b = OpenFlat("added", 30, 20, 40);
    ASSERT_TRUE(a && b);
    auto* page = new CMergeView(a);
    CLumwiseView* merged = page->MergedView();
    ASSERT_TRUE(merged);
    auto* sheet = new CPropertySheet("Views");
    sheet->AddPage(page);
    ASSERT_TRUE(sheet->Create(main));
    sheet->SetActivePage(page);
    ASSERT_TRUE(page->m_hWnd);
    b->GetParentFrame()->SetWindowPos(&CWnd::wndTop, 500, 300, 300, 200, SWP_NOACTIVATE);
    merged->GetParentFrame()->SetWindowPos(nullptr, 0, 0, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    auto clickAdd = [&] {
        ::SendMessageA(page->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_MERGE_ADD, BN_CLICKED),
                       reinterpret_cast<LPARAM>(page->GetDlgItem(IDC_MERGE_ADD)->m_hWnd));
    };

    // A view of the merged document is refused.
    const POINT overMerged = CentreOf(merged);
    WhenChooserShows(
        {{PickStep::Move, merged->m_hWnd, overMerged}, {PickStep::Click, merged->m_hWnd, overMerged}});
    clickAdd();
    EXPECT_EQ(page->ComponentCount(), 2);

    const POINT overB = CentreOf(b);
    WhenShown("Select View", [&](HWND dialog) {
        // The chooser stands at the Add button, moved only as far as it takes to be whole on the screen.
        CRect button, own;
        page->GetDlgItem(IDC_MERGE_ADD)->GetWindowRect(&button);
        ::GetWindowRect(dialog, &own);
        MONITORINFO screen{};
        screen.cbSize = sizeof screen;
        ASSERT_TRUE(::GetMonitorInfoA(::MonitorFromRect(&button, MONITOR_DEFAULTTONEAREST), &screen));
        EXPECT_EQ(own.left, std::min(button.left, screen.rcWork.right - own.Width()));
        EXPECT_EQ(own.top, std::min(button.top, screen.rcWork.bottom - own.Height()));
        const std::string path = lw::uitest::PicturePath("select-view");
        EXPECT_TRUE(lw::uitest::SaveWindowPicture(dialog, path)) << path;
        std::printf("picture of the view chooser: %s\n", path.c_str());
        Post({PickStep::Move, b->m_hWnd, overB}, dialog);
        Post({PickStep::Click, b->m_hWnd, overB}, dialog);
    });
    clickAdd();
    ASSERT_EQ(page->ComponentCount(), 3);
    EXPECT_EQ(page->m_nCurrent, 2);
    CMergeViewRef* added = page->Component(2);
    ASSERT_TRUE(added->m_pCopy);
    EXPECT_EQ(added->m_pCopy->GetDocument(), b->GetDocument());
    auto* list = static_cast<CListCtrl*>(page->GetDlgItem(IDC_MERGE_LIST));
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(2, 0), "added");
    EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), 2);

    CFrameWnd* frame = merged->GetParentFrame();
    auto edit = [&](bool on) {
        page->CheckDlgButton(IDC_MERGE_EDIT, on ? BST_CHECKED : BST_UNCHECKED);
        ::SendMessageA(page->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_MERGE_EDIT, BN_CLICKED),
                       reinterpret_cast<LPARAM>(page->GetDlgItem(IDC_MERGE_EDIT)->m_hWnd));
    };
    added->m_placement.m_rect = CRect(40, 30, 140, 110);
    edit(true);
    EXPECT_EQ(page->m_bEdit, 1);
    EXPECT_TRUE(added->m_pCopy->IsWindowVisible());
    EXPECT_EQ(frame->GetActiveView(), added->m_pCopy);
    CRect copyRect;
    added->m_pCopy->GetWindowRect(&copyRect);
    frame->ScreenToClient(&copyRect);
    EXPECT_EQ(copyRect.TopLeft(), CPoint(40, 30));
    EXPECT_FALSE(page->Component(1)->m_pCopy->IsWindowVisible());
    // Another row of the list ends the edit and selects its component.
    list->SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(page->m_nCurrent, 1);
    EXPECT_EQ(page->m_bEdit, 0);
    EXPECT_EQ(page->IsDlgButtonChecked(IDC_MERGE_EDIT), BST_UNCHECKED);
    EXPECT_FALSE(added->m_pCopy->IsWindowVisible());
    EXPECT_EQ(frame->GetActiveView(), merged);

    // A double click on a placement edits its source; Escape on the copy ends it.
    page->SelectComponent(2, FALSE);
    CPoint inside(60, 50);
    added->OnMessage(&added->m_placement, 4096, tmDoubleClick, reinterpret_cast<LONG_PTR>(&inside));
    EXPECT_EQ(page->IsDlgButtonChecked(IDC_MERGE_EDIT), BST_CHECKED);
    EXPECT_EQ(frame->GetActiveView(), added->m_pCopy);
    added->OnMessage(nullptr, 4097, tmKeyDown, VK_ESCAPE);
    EXPECT_EQ(page->m_bEdit, 0);
    EXPECT_EQ(page->IsDlgButtonChecked(IDC_MERGE_EDIT), BST_UNCHECKED);
    EXPECT_FALSE(added->m_pCopy->IsWindowVisible());
    EXPECT_EQ(frame->GetActiveView(), merged);
    // Edit means nothing for the merged document's own row.
    page->SelectComponent(0, FALSE);
    edit(true);
    EXPECT_EQ(frame->GetActiveView(), merged);

    sheet->RemovePage(page);
    sheet->DestroyWindow();
    delete sheet;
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
    PumpUntil(Settled());
    IdsDocTerminate();
    lw::SetLumcoreViewHooks(saved);
}
