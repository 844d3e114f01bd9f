// The shared view-properties sheet: page operations and the replay of activations, activation of
// views swapping their pages, the view page driving mode, axis order and zoom, the bar state.

#include "ViewMessages.h"
#include "ViewSheetTestUtil.h"

#include "IdsDoc.h"
#include "ViewBars.h"
#include "ViewColor.h"
#include "ViewInfoPage.h"
#include "ViewProps.h"

#include "../../res/resource.h"

#include "RecorderTestUtil.h"
#include "com/safearray.h"
#include "mfc/CPaintDC.h"
#include "mfc/qt_bridge.h"
#include "win32/appprofile.h"

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

using lw::test::DocPtr;
using lw::test::HueSchemes;
using lw::test::MakeDoc;
using lw::test::Workbench;

// A page of the library's view-page template.
struct TestPage : CLwPropPage {
    // The template belongs to the library's module, so that module is passed along with the id.
    TestPage() : CLwPropPage(IDD_VIEW_PAGE, lw::LumcoreModule(), FALSE) {}
    int shows = 0;
    BOOL OnSetActive() override
    {
        ++shows;
        return CLwPropPage::OnSetActive();
    }
};

// One sheet is followed through two views: the first fills it, a hook adds a fourth page, the
// second view replaces the lot, the first returns, and a last deactivation leaves the sheet empty.
// Pages are compared by address, so a rebuilt copy of a page would fail.
TEST(ViewSheet, ActivatingAViewSwapsThePagesAndRemembersTheActivePage)
{
    Workbench bench;
    // `pB` is dereferenced below, so a missing bar has to end the test here.
    ASSERT_NE(pB, nullptr);
    ASSERT_NE(bench.Sheet(), nullptr);
    ASSERT_TRUE(bench.Sheet()->m_hWnd);
    // The sheet lives inside its bar, without the buttons of a dialog.
    EXPECT_EQ(::GetParent(bench.Sheet()->m_hWnd), pB->m_hWnd);
    // A hidden button and an absent one both pass: for an absent one `GetDlgItem` gives null,
    // which is not a visible window.
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(bench.Sheet()->m_hWnd, IDOK)));
    DocPtr a = MakeDoc(ptByte, {8, 1, 40, 30});
    DocPtr b = MakeDoc(ptByte, {8, 1, 50, 20});
    CLumwiseView* first = bench.Open(a.get());
    ASSERT_NE(first, nullptr);
    first->SetActive(TRUE);
    EXPECT_EQ(CLumwiseView::pActive, first);
    // The document's Info page, the colour-range page, then the view page, which is shown the
    // first time (three pages).
    ASSERT_EQ(bench.Sheet()->GetPageCount(), 3);
    ASSERT_NE(a->m_pInfoPage, nullptr);
    EXPECT_EQ(a->m_pInfoPage->m_pDoc, a.get());
    EXPECT_EQ(bench.Sheet()->GetPage(0), a->m_pInfoPage);
    EXPECT_EQ(bench.Sheet()->GetPage(1), first->m_pColorPage);
    EXPECT_EQ(bench.Sheet()->GetPage(2), &first->m_viewPage);
    EXPECT_EQ(bench.Sheet()->GetActiveIndex(), 2);
    bench.Sheet()->SetActivePage(0);
    // The control can be read only once the page has its window, which activating page 0 has to
    // provide.
    ASSERT_TRUE(a->m_pInfoPage->m_hWnd);
    char name[64] = {};
    ::GetDlgItemTextA(a->m_pInfoPage->m_hWnd, IDC_INFO_NAME, name, sizeof name);
    EXPECT_STREQ(name, a->GetTitle());
    bench.Sheet()->SetActivePage(1);
    EXPECT_TRUE(first->m_pColorPage->m_hWnd);
    // A page of another component joins in front through the hook.
    TestPage extra;
    // Inserting at 0 moves the other pages up by one, so the view page goes from index 2 to 3.
    // That is why page 3 is activated next.
    lw::GetLumcoreViewHooks().insertPage(&extra, 0);
    ASSERT_EQ(bench.Sheet()->GetPageCount(), 4);
    EXPECT_EQ(bench.Sheet()->GetPage(0), &extra);
    bench.Sheet()->SetActivePage(3);
    EXPECT_TRUE(first->m_viewPage.m_hWnd);

    CLumwiseView* second = bench.Open(b.get());
    ASSERT_NE(second, nullptr);
    second->SetActive(TRUE);
    EXPECT_EQ(CLumwiseView::pActive, second);
    // The view that gives up the sheet stores the index that was active then. It is 3, not 2,
    // because the extra page was still in front.
    EXPECT_EQ(first->m_nPageIndex, 3);
    // The extra page went out with the first view's pages: the second view starts from its own
    // three.
    ASSERT_EQ(bench.Sheet()->GetPageCount(), 3);
    // Each document has its own Info page.
    EXPECT_EQ(bench.Sheet()->GetPage(0), b->m_pInfoPage);
    EXPECT_NE(b->m_pInfoPage, a->m_pInfoPage);
    EXPECT_EQ(bench.Sheet()->GetPage(2), &second->m_viewPage);
    // Leaving the sheet also destroys the page's window, although the page object is a member of
    // the view and stays.
    EXPECT_FALSE(first->m_viewPage.m_hWnd);

    first->SetActive(TRUE);
    EXPECT_EQ(CLumwiseView::pActive, first);
    // The extra page does not come back with the view: index 0 is the Info page again and the view
    // page is at 2. The index 3 stored before is thus beyond the last page now.
    EXPECT_EQ(bench.Sheet()->GetPage(0), a->m_pInfoPage);
    EXPECT_EQ(bench.Sheet()->GetPage(2), &first->m_viewPage);
    // No other view takes over here, so the sheet ends empty, and it does so while `extra` and
    // both documents still exist.
    first->SetActive(FALSE);
    EXPECT_EQ(CLumwiseView::pActive, nullptr);
    EXPECT_EQ(bench.Sheet()->GetPageCount(), 0);
}

// Here the MDI frames drive the activation instead of direct `SetActive` calls, which ties the
// sheet to the route a user's click on a window takes.
TEST(ViewSheet, ActivationThroughTheFramesFillsTheSheet)
{
    Workbench bench;
    DocPtr a = MakeDoc(ptByte, {8, 1, 40, 30});
    DocPtr b = MakeDoc(ptByte, {8, 1, 40, 30});
    CMDIChildWnd *fa = nullptr, *fb = nullptr;
    CLumwiseView* va = bench.Open(a.get(), &fa);
    CLumwiseView* vb = bench.Open(b.get(), &fb);
    ASSERT_TRUE(va && vb);
    bench.main->MDIActivate(fa);
    EXPECT_EQ(CLumwiseView::pActive, va);
    EXPECT_EQ(g_pActiveView, va);
    bench.main->MDIActivate(fb);
    EXPECT_EQ(CLumwiseView::pActive, vb);
    // The view page is looked up as the last page, so this check does not depend on how many pages
    // stand before it.
    EXPECT_EQ(bench.Sheet()->GetPage(bench.Sheet()->GetPageCount() - 1), &vb->m_viewPage);
    // Closing the active view empties the sheet.
    fb->DestroyWindow();
    // The closed view is only compared by address and must not be dereferenced any more. Whether
    // another view has taken over or none is left open.
    EXPECT_NE(CLumwiseView::pActive, vb);
    // An empty sheet passes as well. If pages remain, none of them may be a null entry.
    for (int i = 0; i < bench.Sheet()->GetPageCount(); ++i)
        EXPECT_NE(bench.Sheet()->GetPage(i), static_cast<CPropertyPage*>(nullptr));
}

TEST(ViewSheet, ADelayedActivationTakesTheSheetForTheActiveFrameOnly)
{
    Workbench bench;
    DocPtr a = MakeDoc(ptByte, {8, 1, 40, 30});
    DocPtr b = MakeDoc(ptByte, {8, 1, 40, 30});
    CMDIChildWnd *fa = nullptr, *fb = nullptr;
    CLumwiseView* va = bench.Open(a.get(), &fa);
    CLumwiseView* vb = bench.Open(b.get(), &fb);
    ASSERT_TRUE(va && vb);
    bench.main->MDIActivate(fb);
    ASSERT_EQ(CLumwiseView::pActive, vb);
    // The view of a frame that is not the active one is not activated.
    EXPECT_EQ(va->SendMessage(lw::viewwnd::kDelayedActivate, 0, 0), 1);
    EXPECT_EQ(CLumwiseView::pActive, vb);
    // This takes the sheet away from the view but leaves its frame the active one, which is the
    // state where the delayed message has to activate the view again.
    vb->SetActive(FALSE);
    EXPECT_EQ(vb->SendMessage(lw::viewwnd::kDelayedActivate, 0, 0), 1);
    EXPECT_EQ(CLumwiseView::pActive, vb);
}

// Four stack pages are added and removed in turn. The sheet holds bare pointers to them, so it has
// to be emptied before they go out of scope.
TEST(ViewSheet, RemovingTheActivePageHandsTheActivationOn)
{
    Workbench bench;
    CViewProps* sheet = bench.Sheet();
    TestPage p[4];
    for (TestPage& page : p)
        sheet->AddPage(&page);
    ASSERT_EQ(sheet->GetPageCount(), 4);
    sheet->AddPage(&p[1]); // already present
    EXPECT_EQ(sheet->GetPageCount(), 4);
    CPropertyPage plain(IDD_VIEW_PAGE); // no system page
    sheet->AddPage(&plain);
    EXPECT_EQ(sheet->GetPageCount(), 4);

    // With the last page active and removed, the activation goes to the first page, not to the
    // neighbour `p[2]`.
    sheet->SetActivePage(3);
    sheet->RemovePage(&p[3]);
    EXPECT_EQ(sheet->GetActivePage(), &p[0]);
    sheet->RemovePage(&p[3]); // not held any more
    EXPECT_EQ(sheet->GetPageCount(), 3);
    // This is the overload taking an index. 7 is beyond the three pages left and is ignored.
    sheet->RemovePage(7);
    EXPECT_EQ(sheet->GetPageCount(), 3);

    sheet->SetActivePage(0);
    // Removing the first page also hands on to the page at index 0, which is now `p[1]`. The sheet
    // then holds `p[1]` and `p[2]`.
    sheet->RemovePage(&p[0]);
    EXPECT_EQ(sheet->GetActivePage(), &p[1]);

    // Inserting a page that is there changes neither order nor the active page.
    sheet->SetActivePage(1);
    sheet->InsertPage(&p[2], TRUE);
    EXPECT_EQ(sheet->GetPage(0), &p[1]);
    EXPECT_EQ(sheet->GetActiveIndex(), 1);
    // `p[0]` was removed earlier, so the same call does insert this time: the order becomes
    // `p[0]`, `p[1]`, `p[2]`, and the active index goes from 1 to 0.
    sheet->InsertPage(&p[0], TRUE);
    EXPECT_EQ(sheet->GetPage(0), &p[0]);
    EXPECT_EQ(sheet->GetPage(1), &p[1]);
    EXPECT_EQ(sheet->GetPage(2), &p[2]);
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
    sheet->RemoveAllPages();
    EXPECT_EQ(sheet->GetPageCount(), 0);
}

// A page that activates a view while the sheet makes the page's window (inside AddPage).
struct ActivatingPage : TestPage {
    // Set by the test before the page is added. While it is null the page behaves like a plain
    // `TestPage`.
    CLumwiseView* view = nullptr;
    // This runs while the page's window is being created, so the activation arrives in the middle
    // of the sheet's own change of pages, the case the tests below need.
    BOOL OnInitDialog() override
    {
        if (view)
            view->OnActivateView(TRUE, view, view);
        return TestPage::OnInitDialog();
    }
};

// An activation that arrives while the sheet changes its pages is parked in `m_pPendingView` and
// carried out when the change is over. The first half reaches this through a real page, the second
// sets the sheet's fields by hand.
TEST(ViewSheet, AnActivationDuringAPageOperationRunsOnceAfterIt)
{
    Workbench bench;
    DocPtr a = MakeDoc(ptByte, {8, 1, 40, 30});
    CLumwiseView* view = bench.Open(a.get());
    ASSERT_NE(view, nullptr);
    // Starting without an active view means that a view found active later can only have been
    // activated by the page.
    view->SetActive(FALSE);
    ASSERT_EQ(CLumwiseView::pActive, nullptr);
    CViewProps* sheet = bench.Sheet();
    ActivatingPage page;
    page.view = view;
    sheet->AddPage(&page); // the first page is shown at once, inside AddPage
    // The pending view is cleared once it has been served; a pointer left here would activate the
    // view again after a later operation.
    EXPECT_EQ(sheet->m_pPendingView, nullptr);
    EXPECT_EQ(CLumwiseView::pActive, view);
    EXPECT_EQ(sheet->GetPage(sheet->GetPageCount() - 1), &view->m_viewPage);
    view->SetActive(FALSE);
    // The page is a local and must not stay in the sheet. The call also suits a page that is no
    // longer held, since removing such a page does nothing.
    sheet->RemovePage(&page);

    // Held during RemoveAllPages, an activation stays pending for the next operation.
    sheet->m_pPendingView = view;
    // Raising the depth by hand makes the sheet look busy with an outer operation, so the end of
    // `RemoveAllPages` is not the end of the change and the pending view is kept. The decrement
    // below has to balance it.
    ++sheet->m_nChangeDepth;
    sheet->RemoveAllPages();
    --sheet->m_nChangeDepth;
    EXPECT_EQ(sheet->m_pPendingView, view);
    EXPECT_EQ(CLumwiseView::pActive, nullptr);
    // With the depth back at its old value, a direct call serves the pending view: it becomes
    // active and the pointer is cleared.
    sheet->HandleActiveViewChangeInChangePages();
    EXPECT_EQ(CLumwiseView::pActive, view);
    EXPECT_EQ(sheet->m_pPendingView, nullptr);
}

// An observer of a document that, when a view of it activates, puts a page in front whose window
// activates another view.
struct TakeOver : CCompilation {
    // A member, so the page lasts as long as the observer that hands its address to the sheet.
    ActivatingPage page;
    void OnActivateView(void*, CLumwiseDoc*, int activate, int first) override
    {
        // Deactivations are ignored, and so are calls whose last argument is 0, the value trackers
        // of a view are given in a later test.
        if (activate && first)
            lw::GetLumcoreViewHooks().addPage(&page);
    }
};

// The chain is: `va` activates, its document's observer adds a page, and creating that page's
// window activates `vb`, all before `va` has finished filling the sheet. Pages that `va` would add
// after that point must not end up among those of `vb`.
TEST(ViewSheet, AnActivationTakingOverWhilePagesAreAddedLeavesOnlyItsPages)
{
    Workbench bench;
    DocPtr a = MakeDoc(ptByte, {8, 1, 40, 30});
    DocPtr b = MakeDoc(ptByte, {8, 1, 40, 30});
    CLumwiseView* va = bench.Open(a.get());
    CLumwiseView* vb = bench.Open(b.get());
    ASSERT_TRUE(va && vb);
    // Both views are made inactive first because a view that is already active is not activated
    // again, and the observer would then hear nothing.
    vb->SetActive(FALSE);
    va->SetActive(FALSE);
    TakeOver observer;
    observer.page.view = vb;
    CBufRefItem item(&observer, 1);
    // The item links the observer to document `a` only, so the activation of `vb`, a view of `b`,
    // does not set it off again.
    item.Attach(a.get());
    va->SetActive(TRUE);
    EXPECT_EQ(CLumwiseView::pActive, vb);
    CViewProps* sheet = bench.Sheet();
    // Exactly three pages: neither the observer's page nor one of `va` has stayed behind.
    ASSERT_EQ(sheet->GetPageCount(), 3);
    EXPECT_EQ(sheet->GetPage(0), b->m_pInfoPage);
    EXPECT_EQ(sheet->GetPage(1), static_cast<CPropertyPage*>(vb->ColorPage()));
    EXPECT_EQ(sheet->GetPage(2), &vb->m_viewPage);
    item.Detach();
    vb->SetActive(FALSE);
}

// The owner of trackers: what it heard of the views' activations.
struct ActivationOwner : CCompilation {
    struct Call {
        // The tests expect the address of the tracker itself here, not the number it was
        // constructed with.
        void* item;
        CLumwiseDoc* doc;
        int activate, second;
    };
    // Calls are kept in the order they arrive, so the test can check the order in which trackers
    // are told as well.
    std::vector<Call> calls;
    void OnActivateView(void* item, CLumwiseDoc* doc, int activate, int second) override
    {
        calls.push_back({item, doc, activate, second});
    }
};

TEST(ViewSheet, AnActivatedViewTellsItsTrackers)
{
    Workbench bench;
    DocPtr a = MakeDoc(ptByte, {8, 1, 40, 30});
    DocPtr b = MakeDoc(ptByte, {8, 1, 40, 30});
    CLumwiseView* va = bench.Open(a.get());
    CLumwiseView* vb = bench.Open(b.get());
    ASSERT_TRUE(va && vb);
    vb->SetActive(FALSE);
    va->SetActive(FALSE);
    ActivationOwner owner;
    LwTracker plain; // no owner: nobody to tell
    LwTracker first(&owner, 7), second(&owner, 8), elsewhere(&owner, 9);
    // The tracker without an owner is attached first, so passing over it must not stop the walk to
    // the two behind it.
    plain.Attach(va);
    first.Attach(va);
    second.Attach(va);
    elsewhere.Attach(vb);
    va->SetActive(TRUE);
    // Two calls, in order of attachment. The tracker on `vb` shares the owner but must stay
    // silent, or there would be three.
    ASSERT_EQ(owner.calls.size(), 2u);
    EXPECT_EQ(owner.calls[0].item, &first);
    EXPECT_EQ(owner.calls[1].item, &second);
    for (const auto& call : owner.calls) {
        EXPECT_EQ(call.doc, a.get());
        EXPECT_EQ(call.activate, TRUE);
        EXPECT_EQ(call.second, 0);
    }
    // The active view is not activated again.
    va->SetActive(TRUE);
    EXPECT_EQ(owner.calls.size(), 2u);
    // Another view's activation tells only its own trackers.
    vb->SetActive(TRUE);
    // `va` loses the activation in the same step, yet its two trackers are not told: the count
    // goes from 2 to 3, not to 5.
    ASSERT_EQ(owner.calls.size(), 3u);
    EXPECT_EQ(owner.calls[2].item, &elsewhere);
    EXPECT_EQ(owner.calls[2].doc, b.get());
    vb->SetActive(FALSE);
    // The trackers are locals and are taken off while the views they are attached to still exist.
    first.Detach();
    second.Detach();
    plain.Detach();
    elsewhere.Detach();
}

TEST(ViewSheet, TheModeListFollowsTheDimensions)
{
    Workbench bench;
    DocPtr plane = MakeDoc(ptByte, {8, 1, 40, 30});
    CLumwiseView* view = bench.Open(plane.get());
    ASSERT_NE(view, nullptr);
    view->SetActive(TRUE);
    // The page has to be active before its combo box has a window to ask.
    bench.Sheet()->SetActivePage(&view->m_viewPage);
    CComboBox& modes = view->m_viewPage.m_modeList;
    ASSERT_TRUE(modes.m_hWnd);
    ASSERT_EQ(modes.GetCount(), 3);
    const char* expected[] = {"1D graph", "2D image", "2D channel tiled"};
    for (int i = 0; i < 3; ++i) {
        CString text;
        modes.GetLBText(i, text);
        EXPECT_STREQ(text, expected[i]);
    }
    // The mode is stored as the entry's item data. It must be read from there, since an entry's
    // position depends on which modes the list offers.
    EXPECT_EQ(static_cast<int>(modes.GetItemData(modes.GetCurSel())), vpm2DImage);

    DocPtr stack = MakeDoc(ptByte, {8, 1, 20, 20, 5});
    CLumwiseView* other = bench.Open(stack.get());
    other->SetActive(TRUE);
    bench.Sheet()->SetActivePage(&other->m_viewPage);
    // A third image axis, here of length 5, raises the number of modes from three to five.
    EXPECT_EQ(other->m_viewPage.m_modeList.GetCount(), 5);
}

TEST(ViewSheet, ChoosingAModeSwitchesThePortAndRecordsIt)
{
    Workbench bench;
    DocPtr doc = MakeDoc(ptByte, {8, 1, 40, 30});
    CLumwiseView* view = bench.Open(doc.get());
    ASSERT_NE(view, nullptr);
    view->SetActive(TRUE);
    bench.Sheet()->SetActivePage(&view->m_viewPage);
    CViewPage& page = view->m_viewPage;
    // `<value>` is the placeholder that the name of the chosen mode replaces in the recorded line.
    page.m_strModeStatement = "DataDocuments.ActiveView.ViewMode = <value> ";
    // There are five names but only three entries in this list. Entry 2, chosen below, must give
    // `vk2DChannelTiled`, which is name 4, so the name has to be found by the mode and not by the
    // list position.
    for (const char* v : {"vk1DGraph", "vk2DImage", "vk3DOrthogonal", "vk3DTiled", "vk2DChannelTiled"})
        page.m_astrModeValues.Add(v);
    lw::test::Recorder recorder;
    ASSERT_EQ(recorder.made, S_OK);
    // `SetCurSel` sends no notification to the parent, so the test sends the combo box's
    // `WM_COMMAND` itself afterwards.
    page.m_modeList.SetCurSel(2);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_VIEW_MODE, CBN_SELENDOK),
                     reinterpret_cast<LPARAM>(page.m_modeList.m_hWnd));
    EXPECT_EQ(view->m_nPort, vpm2DChannelTiled);
    const std::vector<std::string> lines = lw::test::RecordedLines();
    ASSERT_EQ(lines.size(), 1u);
    // The blank after the placeholder is kept, and the recorder ends the line with a carriage
    // return.
    EXPECT_EQ(lines[0], "DataDocuments.ActiveView.ViewMode = vk2DChannelTiled \r");
}

// The list offers every ordered pair of two different axes: three axes give 3 * 2 = 6 entries.
TEST(ViewSheet, TheAxisListSetsTheAxisOrder)
{
    Workbench bench;
    DocPtr doc = MakeDoc(ptByte, {8, 1, 20, 16, 6});
    CLumwiseView* view = bench.Open(doc.get());
    ASSERT_NE(view, nullptr);
    view->SetViewPort(vpm2DImage);
    view->SetActive(TRUE);
    bench.Sheet()->SetActivePage(&view->m_viewPage);
    CComboBox& axes = view->m_viewPage.m_axisList;
    ASSERT_TRUE(axes.m_hWnd);
    // Ordered pairs of the axes 2 to 4: x y, x z, y x, y z, z x, z y.
    ASSERT_EQ(axes.GetCount(), 6);
    EXPECT_EQ(axes.GetCurSel(), 0);
    lw::test::Recorder recorder;
    ASSERT_EQ(recorder.made, S_OK);
    // A quote inside the label makes the quoting in the recorded line visible. The label is
    // written straight into the document, so the view has to be told by the next call.
    doc->m_strLabel[3] = "y\"";
    view->OnLabelsChanged();
    axes.SetCurSel(3);
    view->m_viewPage.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_VIEW_AXIS, CBN_SELENDOK),
                                 reinterpret_cast<LPARAM>(axes.m_hWnd));
    // Entry 3 is the pair y z: position 2 of the order now holds axis 3 and position 3 holds axis
    // 4.
    EXPECT_EQ(view->GetAxisOrder(2UL), 3);
    EXPECT_EQ(view->GetAxisOrder(3UL), 4);
    // The labels are quoted as the macro language reads them.
    const std::vector<std::string> lines = lw::test::RecordedLines();
    ASSERT_EQ(lines.size(), 1u);
    // The quote in the label is doubled, so `y"` becomes `y""`, and both labels share one pair of
    // outer quotes.
    EXPECT_EQ(lines[0], "DataDocuments.ActiveView.AxisOrder = \"y\"\",z\"\r");
}

// Zoom and slider are linked by zoom = code * 0.2 + 1. The test sends the scroll messages a track
// bar would send and waits after each until the effect shows.
TEST(ViewSheet, TheSliderZoomsTheViewAndTheTextFollows)
{
    Workbench bench;
    DocPtr doc = MakeDoc(ptByte, {8, 1, 40, 30});
    CLumwiseView* view = bench.Open(doc.get());
    ASSERT_NE(view, nullptr);
    view->m_nWindowSizeFixed = 1;
    view->SetActive(TRUE);
    bench.Sheet()->SetActivePage(&view->m_viewPage);
    CViewPage& page = view->m_viewPage;
    ASSERT_TRUE(page.m_zoomSlider.m_hWnd);
    page.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_BOTTOM, 0),
                     reinterpret_cast<LPARAM>(page.m_zoomSlider.m_hWnd));
    lw::test::PumpUntil([&] { return page.m_zoomSlider.GetPos() == 100; }, 3000);
    // `TB_BOTTOM` selects code 100, which gives a zoom of 21.
    EXPECT_DOUBLE_EQ(view->m_dZoom, 100 * 0.2 + 1);
    EXPECT_EQ(page.m_zoomSlider.GetPos(), 100);
    // The slider names the code the port computes for the view's zoom.
    EXPECT_EQ(ZoomCodeOfZoom(view->m_dZoom), 100);
    page.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_PAGEDOWN, 0),
                     reinterpret_cast<LPARAM>(page.m_zoomSlider.m_hWnd));
    // The limit 22 lies between the old zoom 21 and the new 23, so the wait ends only after the
    // page step has taken effect.
    lw::test::PumpUntil([&] { return view->m_dZoom > 22; }, 3000);
    // One page step is ten codes: 110 * 0.2 + 1 = 23. The zoom can therefore go beyond the code
    // that `TB_BOTTOM` selects.
    EXPECT_DOUBLE_EQ(view->m_dZoom, 110 * 0.2 + 1);
    page.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_TOP, 0), reinterpret_cast<LPARAM>(page.m_zoomSlider.m_hWnd));
    lw::test::PumpUntil([&] { return page.m_zoomSlider.GetPos() == 0; }, 3000);
    EXPECT_DOUBLE_EQ(view->m_dZoom, 1.0);
    EXPECT_EQ(page.m_zoomSlider.GetPos(), 0);

    // A factor of 1.5 is kept and shown as 150 percent.
    page.SetZoomText(-1, 1.5);
    EXPECT_EQ(page.m_nZoomPercent, 150);
    CString shown;
    page.GetDlgItemText(IDC_VIEW_ZOOM_TEXT, shown);
    EXPECT_STREQ(shown, "150 %");
    // 0.004 is 0.4 percent, which the whole-number field keeps as 0.
    page.SetZoomText(-1, 0.004);
    EXPECT_EQ(page.m_nZoomPercent, 0);
}

TEST(ViewSheet, ZoomCodesRoundAsThePortDoes)
{
    struct Case {
        double zoom;
        int code;
    };
    // The codes fit (zoom - 1) / 0.2 taken to the nearest whole number: 1.29 gives 1.45 and so 1,
    // while 1.31 gives 1.55 and so 2. A zoom below 1 does not give a negative code: 0.5 would be
    // -2.5 and yields 0.
    for (const Case c :
         {Case{1.0, 0}, Case{1.2, 1}, Case{1.29, 1}, Case{1.31, 2}, Case{0.5, 0}, Case{21.0, 100}})
        EXPECT_EQ(ZoomCodeOfZoom(c.zoom), c.code) << c.zoom;
}

TEST(ViewSheet, BarStateIsSavedAndLoaded)
{
    Workbench bench;
    DocPtr doc = MakeDoc(ptByte, {8, 1, 40, 30});
    CLumwiseView* view = bench.Open(doc.get());
    ASSERT_NE(view, nullptr);
    view->SetActive(TRUE);
    CLumwiseView::ShowProperties(TRUE, FALSE);
    ASSERT_TRUE(pB->IsWindowVisible());
    // Saving does two things: it writes the flag to the section named after the layout and then
    // hides the bar. Loading brings it back according to the stored flag.
    LwPreSaveBarState("Layout");
    // The default of -1 tells a missing entry from a stored 0.
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("Layout-ViewSettings", "Visible", -1), 1);
    EXPECT_FALSE(pB->IsWindowVisible());
    LwPostLoadBarState("Layout", TRUE);
    EXPECT_TRUE(pB->IsWindowVisible());

    CLumwiseView::ShowProperties(FALSE, FALSE);
    LwPreSaveBarState("Layout");
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("Layout-ViewSettings", "Visible", -1), 0);
    LwPostLoadBarState("Layout", TRUE);
    EXPECT_FALSE(pB->IsWindowVisible());

    // Without an active view the remembered flag is stored, and nothing is shown.
    CLumwiseView::ShowProperties(TRUE, FALSE);
    // Deactivating the last view hides the bar but keeps the wish to show it, so the flag saved
    // next is 1 although the bar is hidden.
    view->SetActive(FALSE);
    EXPECT_FALSE(pB->IsWindowVisible());
    LwPreSaveBarState("Other");
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("Other-ViewSettings", "Visible", -1), 1);
    LwPostLoadBarState("Other", TRUE);
    EXPECT_FALSE(pB->IsWindowVisible());
    // The view that activates again brings the bar back.
    view->SetActive(TRUE);
    EXPECT_TRUE(pB->IsWindowVisible());
}

// The first part checks the mapping between command ids and channels, the second the mask that a
// button press changes.
TEST(ViewSheet, TheChannelMultiplexerTogglesItsMask)
{
    struct Case {
        UINT id;
        int channel;
    };
    // Ids and channels do not run in step: 32934 is channel 0 and 32933 is channel 1. An id that
    // is not known gives 0, so a result of 0 alone does not prove a valid id.
    for (const Case c : {Case{32934, 0}, Case{32933, 1}, Case{32935, 2}, Case{40000, 0}})
        EXPECT_EQ(CChanMux::IdToChannel(c.id), c.channel) << c.id;
    EXPECT_EQ(CChanMux::ChannelToId(0), 32934u);
    EXPECT_EQ(CChanMux::ChannelToId(2), 32935u);
    // A channel out of range gets the id of channel 1, so converting 7 to an id and back gives 1.
    EXPECT_EQ(CChanMux::ChannelToId(7), 32933u);

    Workbench bench;
    auto* mux = new CChanMux;
    ASSERT_TRUE(mux->Create("Channels"));
    EXPECT_EQ(mux->CommandToIndex(32935), 2);
    int word = 0;
    // The word the toolbar copies its mask to; it has to outlast the messages sent below.
    mux->m_pTarget = &word;
    // 32933 is channel 1, whose bit has the value 2. The mask starts with all bits set, so the
    // press leaves ~2.
    mux->SendMessage(WM_COMMAND, 32933, 0);
    EXPECT_EQ(mux->m_nChannelMask, ~2);
    EXPECT_EQ(word, ~2);
    mux->SendMessage(WM_COMMAND, 32933, 0);
    // The second press sets the bit again, and the word is back at -1, all bits set.
    EXPECT_EQ(word, -1);
    bench.main->DestroyWindow();
    delete mux;
}

TEST(ViewSheet, TheViewBarStripCoversTheChannelButtonsOfManyChannels)
{
    Workbench bench;
    CLwViewBar* bar = CLumwiseView::m_pViewBar;
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->m_hWnd);
    DocPtr few = MakeDoc(ptByte, {8, 3, 40, 30});
    few->put_ColorSchemes(HueSchemes({0, 80, 160}));
    CLumwiseView* view = bench.Open(few.get());
    ASSERT_NE(view, nullptr);
    view->SetActive(TRUE);
    CRect strip;
    // With three channels there is no strip, and the function reports this through its result.
    EXPECT_FALSE(bar->GetStripRect(strip));

    DocPtr many = MakeDoc(ptByte, {8, 5, 40, 30});
    many->put_ColorSchemes(HueSchemes({0, 40, 80, 120, 160}));
    CLumwiseView* wide = bench.Open(many.get());
    ASSERT_NE(wide, nullptr);
    wide->SetActive(TRUE);
    ASSERT_TRUE(bar->GetStripRect(strip));
    CRect first, last;
    // The strip should reach from button 32933 to button 32936. Its rectangle is built from the
    // outer edges of these two.
    bar->GetItemRect(bar->CommandToIndex(32933), &first);
    bar->GetItemRect(bar->CommandToIndex(32936), &last);
    EXPECT_EQ(strip, CRect(first.left, first.top, last.right, last.bottom));

    // A press on the strip is a click until the release, also outside; a lost focus cancels it.
    const CPoint inside = strip.CenterPoint();
    bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inside.x, inside.y));
    EXPECT_EQ(bar->m_bClickPending, 1);
    // The mouse capture is what lets a release outside the strip, as sent below, still reach the
    // bar.
    EXPECT_EQ(::GetCapture(), bar->m_hWnd);
    bar->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(strip.right + 50, inside.y));
    EXPECT_EQ(bar->m_bClickPending, 0);
    EXPECT_NE(::GetCapture(), bar->m_hWnd);
    bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inside.x, inside.y));
    // No button release follows, so the loss of focus alone has to clear the pending click and
    // give the capture back.
    bar->SendMessage(WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(bar->m_bClickPending, 0);
    EXPECT_NE(::GetCapture(), bar->m_hWnd);
    few->put_ColorSchemes(nullptr);
    many->put_ColorSchemes(nullptr);
}

TEST(ViewSheet, TheViewBarDrawsChannelDotsInTheChannelsColours)
{
    Workbench bench;
    CLwViewBar* bar = CLumwiseView::m_pViewBar;
    ASSERT_TRUE(bar && bar->m_hWnd);
    // The bar must be shown and laid out before its buttons have places that can be compared with
    // the picture.
    bench.main->ShowControlBar(bar, TRUE, FALSE);
    bench.main->RecalcLayout();
    DocPtr doc = MakeDoc(ptByte, {8, 3, 40, 30});
    doc->put_ColorSchemes(HueSchemes({0, 80, 160}));
    CLumwiseView* view = bench.Open(doc.get());
    ASSERT_NE(view, nullptr);
    view->SetActive(TRUE);
    // This fills the array of colours that the expected values are read from below.
    doc->GetPseudoColorsFromColorScheme();
    QWidget* widget = lw::WidgetOfWindow(bar->m_hWnd);
    ASSERT_NE(widget, nullptr);
    // Enabled buttons show the channels' colours, disabled ones grey (0xA0A0A0).
    for (const bool enabled : {true, false}) {
        for (UINT id : {32933u, 32934u, 32935u})
            bar->SendMessage(TB_ENABLEBUTTON, id, MAKELPARAM(enabled ? TRUE : FALSE, 0));
        // `RDW_UPDATENOW` makes the bar paint before the call returns, so the picture shows the
        // new button states.
        bar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        const QImage image = widget->grab().toImage();
        if (enabled) {
            // An unset or empty variable selects the temporary folder. Whether saving works does
            // not affect the test.
            const char* dump = std::getenv("QZ_UI_DUMP");
            const std::filesystem::path folder =
                dump && *dump ? dump : std::filesystem::temp_directory_path();
            image.save(QString::fromStdString((folder / "view-bar.png").string()), "PNG");
        }
        for (UINT id : {32933u, 32934u, 32935u}) {
            CRect r;
            bar->GetItemRect(bar->CommandToIndex(id), &r);
            const CPoint c = r.CenterPoint();
            // The picture can have more pixels than the widget has units, for example on a scaled
            // display. With a picture twice as wide, x = 10 is read at pixel 20. The `max` avoids
            // a division by zero.
            const QRgb shown = image.pixel(c.x * image.width() / std::max(1, widget->width()),
                                           c.y * image.height() / std::max(1, widget->height()));
            LONG colour = 0xA0A0A0;
            // On this bar the colours follow the ids in plain order, 32933 to 32935 giving 0 to 2,
            // unlike the mapping of `CChanMux`.
            LONG index = static_cast<LONG>(id - 32933);
            if (enabled)
                ::SafeArrayGetElement(doc->m_varPseudoColors.parray, &index, &colour);
            // The parts are compared one by one because `QRgb` and `COLORREF` keep red and blue in
            // opposite places.
            EXPECT_EQ(qRed(shown), GetRValue(colour)) << id << enabled;
            EXPECT_EQ(qGreen(shown), GetGValue(colour)) << id << enabled;
            EXPECT_EQ(qBlue(shown), GetBValue(colour)) << id << enabled;
        }
    }
    doc->put_ColorSchemes(nullptr);
}

TEST(ViewSheet, ADialogFrameHostsAModelessDialog)
{
    Workbench bench;
    CDialogFrame* slot = nullptr;
    // The constructor stores the new bar in `slot`. The bar has to come from the heap because it
    // deletes itself later.
    auto* bar = new CDialogFrame(&slot, 0, lw::LumcoreModule());
    EXPECT_EQ(slot, bar);
    CDialog dialog;
    ASSERT_TRUE(bar->Create(&dialog, IDD_INFO_EDIT, lw::LumcoreModule(), "Tool", nullptr, 0,
                            WS_CHILD | WS_VISIBLE | CBRS_TOP, FALSE));
    // The test passed no frame, so the bar has to find the main window by itself.
    EXPECT_EQ(bar->m_pFrame, bench.main);
    EXPECT_NE(bar->GetDlgCtrlID(), 0);
    ASSERT_TRUE(dialog.m_hWnd);
    EXPECT_EQ(::GetParent(dialog.m_hWnd), bar->m_hWnd);
    // The whole style is compared, so one additional bit left over from the template would fail.
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongA(dialog.m_hWnd, GWL_STYLE)), 0x5000002Cu);
    CRect inner;
    dialog.GetWindowRect(&inner);
    // `GetWindowRect` answers in screen coordinates, while the margin is measured inside the bar.
    bar->ScreenToClient(&inner);
    EXPECT_EQ(inner.TopLeft(), CPoint(4, 4));
    // A margin of 4 on each side adds 8 to both width and height.
    EXPECT_EQ(bar->m_sizeDefault, CSize(inner.Width() + 8, inner.Height() + 8));
    CString title;
    bar->GetWindowText(title);
    EXPECT_STREQ(title, "Tool");
    // The bar deletes itself with its window and clears its owner's slot.
    bar->DestroyWindow();
    // `bar` points to a deleted object from here on; only `slot` may still be read.
    EXPECT_EQ(slot, nullptr);
}

// The saved picture is meant for looking at. The test itself checks only that the bar has a usable
// width and that the file could be written.
TEST(ViewSheet, PictureOfTheSheet)
{
    Workbench bench;
    DocPtr doc = MakeDoc(ptByte, {8, 1, 64, 48, 4});
    lw::test::Fill(doc.get());
    CLumwiseView* view = bench.Open(doc.get());
    ASSERT_NE(view, nullptr);
    view->SetActive(TRUE);
    CLumwiseView::ShowProperties(TRUE, FALSE);
    // Outstanding work has to finish first, or the picture could show a half-built sheet.
    lw::test::PumpUntil(lw::test::Settled());
    CRect r;
    pB->GetWindowRect(&r);
    ASSERT_GT(r.Width(), 50);
    // The sheet's own widget: the bar's grab leaves its child sheet out.
    QWidget* widget = lw::WidgetOfWindow(bench.Sheet()->m_hWnd);
    ASSERT_NE(widget, nullptr);
    const QImage image = widget->grab().toImage();
    const char* dump = std::getenv("QZ_UI_DUMP");
    const std::filesystem::path folder = dump && *dump ? dump : std::filesystem::temp_directory_path();
    // The folder named by the variable may not exist yet, and saving would then fail.
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "view-sheet.png").string();
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

} // namespace
