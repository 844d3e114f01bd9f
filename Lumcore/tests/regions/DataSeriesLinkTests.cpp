// The link to the outside data-series module: its titles, where its frame goes, and that nothing
// happens and the command stays disabled without the module; a spectral image by its wavelength
// metadata.

#include "AnnotationTestUtil.h"

#include "AnnRect.h"
#include "AnnotateTool.h"
#include "DataSeriesLink.h"
#include "IdsDoc.h"
#include "Rois.h"

#include "MetaData.h"
#include "com/combstr.h"
#include "mfc/CDocTemplate.h"
#include "mfc/CEditView.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CPropertySheet.h"
#include "mfc/CWinApp.h"

namespace
{

TEST(DataSeriesLink, TitlesKeepTheWholeBaseName)
{
    struct Case {
        const char* source;
        const char* title;
    } cases[] = {
        {"cells.ics", "cells spectra"},
        {"abc.tif", "abc spectra"},
        {"a.b.lsm", "a.b spectra"},
        {"no extension", "no extension spectra"},
        {"dir.d/image", "dir.d/image spectra"},
        {"Cropped cells 1", "Cropped cells 1 spectra"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(lw::DataSeriesTitle(c.source), c.title) << c.source;
}

TEST(DataSeriesLink, TheFrameGoesRightThenBelowThenDown)
{
    const CRect client(0, 0, 1000, 800);
    struct Case {
        CRect reference;
        CPoint at;
    } cases[] = {
        {{10, 10, 400, 300}, {400, 10}},    // room on the right
        {{500, 10, 960, 300}, {500, 300}},  // at the right edge: below
        {{500, 500, 960, 780}, {520, 520}}, // right and bottom: 20 right and down
    };
    for (const Case& c : cases)
        EXPECT_EQ(lw::DataSeriesFramePosition(c.reference, client), c.at);
}

class DataSeriesLinkTest : public lw::test::AnnotationViewTest
{
};

TEST_F(DataSeriesLinkTest, WithoutTheModuleNothingOpensAndTheCommandIsDisabled)
{
    lw::ForgetRilletSearch();
    EXPECT_EQ(lw::FindRillet(), nullptr);
    doc->m_strUnit[1] = "nm";
    EXPECT_FALSE(CAnnotateTool::IsToolEnabled(view, ID_ANN_SPECTRA_IN_SPOTS));
    lw::ShowRilletDocForView(view);
    lw::OnShowRilletDoc(nullptr, true);
    lw::ShowSpectraInSpots();
    EXPECT_TRUE(Trackers<CAnnRect>().empty());
}

// The outside module's document of data series.
class CSeriesDoc : public CDocument
{
    DECLARE_DYNCREATE(CSeriesDoc)
};
IMPLEMENT_DYNCREATE(CSeriesDoc, CDocument)

// The outside module's template, found by its class name; it opens no document, or with opens a
// document in an edit view of a child frame.
class CRillet : public CMultiDocTemplate
{
    DECLARE_DYNAMIC(CRillet)
  public:
    explicit CRillet(bool opens = false)
        : CMultiDocTemplate(0, opens ? RUNTIME_CLASS(CSeriesDoc) : RUNTIME_CLASS(CDocument),
                            opens ? RUNTIME_CLASS(CMDIChildWnd) : nullptr,
                            opens ? RUNTIME_CLASS(CEditView) : nullptr),
          m_bOpens(opens)
    {
    }
    CDocument* OpenDocumentFile(LPCTSTR path, BOOL visible) override
    {
        ++opened;
        return m_bOpens ? CMultiDocTemplate::OpenDocumentFile(path, visible) : nullptr;
    }
    int opened = 0;

  private:
    bool m_bOpens;
};
IMPLEMENT_DYNAMIC(CRillet, CMultiDocTemplate)

CView* g_activeView = nullptr;

// The module installed for a test: its template in an application of the test's own, the view
// active; all as before when it goes.
struct Installed {
    CWinApp app;
    CRillet* rillet = new CRillet;
    lw::LumcoreViewHooks saved;

    Installed(const char* name, CWnd* main, CView* view) : app(name)
    {
        app.AddDocTemplate(rillet);
        app.m_pMainWnd = main;
        lw::LumcoreViewHooks views = lw::GetLumcoreViewHooks();
        views.activeView = [] { return g_activeView; };
        g_activeView = view;
        saved = lw::SetLumcoreViewHooks(views);
        lw::ForgetRilletSearch();
    }
    ~Installed()
    {
        app.m_pMainWnd = nullptr;
        lw::SetLumcoreViewHooks(saved);
        g_activeView = nullptr;
        lw::ForgetRilletSearch();
    }
};

TEST_F(DataSeriesLinkTest, AWavelengthValueMakesASpectralImageThatShowsWithoutANewSpot)
{
    Installed module("QzDataSeries", window->main, view);
    CRillet* rillet = module.rillet;
    ASSERT_EQ(lw::FindRillet(), rillet);
    ASSERT_EQ(IdsDocGetActiveView(), view);
    ASSERT_TRUE(doc->m_pMetaData);

    // No "nm" channels and no wavelength: disabled; the value alone enables it.
    EXPECT_FALSE(lw::HasComponentWavelength(doc.get()));
    EXPECT_FALSE(CAnnotateTool::IsToolEnabled(view, ID_ANN_SPECTRA_IN_SPOTS));
    VARIANT nm;
    nm.vt = VT_R8;
    nm.dblVal = 488;
    ASSERT_TRUE(SUCCEEDED(doc->m_pMetaData->put_Value(CComBSTR("history.component_wavelength"), -1, 0, nm)));
    EXPECT_TRUE(lw::HasComponentWavelength(doc.get()));
    EXPECT_TRUE(CAnnotateTool::IsToolEnabled(view, ID_ANN_SPECTRA_IN_SPOTS));
    EXPECT_FALSE(lw::HasComponentWavelength(nullptr));

    // Without spots: the spectral image has no spots manager to follow, and no spot is made.
    lw::ShowSpectraInSpots();
    EXPECT_TRUE(Trackers<CAnnRect>().empty());
    EXPECT_EQ(rillet->opened, 0);

    // With a spot: the data-series document is asked for, the average switch left alone.
    {
        auto* spot = new CAnnRect(view, CPoint(5, 5), 9);
        CRoisStopDuringChange lock(view, CSemLock::eLockExclusive);
        spot->AddToList(-1);
    }
    CRois* rois = FindRois(doc.get());
    ASSERT_NE(rois, nullptr);
    const BOOL average = rois->m_bManualAverage;
    lw::ShowSpectraInSpots();
    EXPECT_EQ(rillet->opened, 1);
    EXPECT_EQ(rois->m_bManualAverage, average);
    EXPECT_EQ(Trackers<CAnnRect>().size(), 1u);

    doc->m_pMetaData->ClearAll();
    EXPECT_FALSE(lw::HasComponentWavelength(doc.get()));
}

// The spots page's switch of the data-series document: hidden without the module; with it shown,
// enabled for channels in nm, checked while the document it opened is open, and its second press
// closes the document.
TEST_F(DataSeriesLinkTest, ThePagesSwitchShowsAndClosesTheDataSeriesDocument)
{
    CWinApp app("QzDataSeriesPage");
    app.m_pMainWnd = window->main;
    {
        auto* spot = new CAnnRect(view, CPoint(5, 5), 9);
        CRoisStopDuringChange lock(view, CSemLock::eLockExclusive);
        spot->AddToList(-1);
    }
    CRois* rois = FindRois(doc.get());
    ASSERT_NE(rois, nullptr);
    CLwButton& box = rois->m_btnShowRilletDoc;
    std::unique_ptr<CPropertySheet> sheet;
    auto show = [&] {
        if (sheet && sheet->m_hWnd)
            sheet->DestroyWindow();
        sheet = std::make_unique<CPropertySheet>("Views");
        sheet->AddPage(rois);
        return sheet->Create(window->main) && box.m_hWnd;
    };
    doc->m_strUnit[1] = "nm";
    lw::ForgetRilletSearch();
    ASSERT_TRUE(show());
    EXPECT_FALSE(box.IsWindowVisible());

    auto* rillet = new CRillet(true);
    app.AddDocTemplate(rillet);
    lw::ForgetRilletSearch();
    for (const char* unit : {"s", "nm"}) {
        SCOPED_TRACE(unit);
        doc->m_strUnit[1] = unit;
        ASSERT_TRUE(show());
        EXPECT_TRUE(box.IsWindowVisible());
        EXPECT_EQ(box.IsWindowEnabled() != FALSE, std::string(unit) == "nm");
    }
    ::SendMessageA(box.m_hWnd, BM_CLICK, 0, 0);
    EXPECT_EQ(rillet->opened, 1);
    ASSERT_TRUE(lw::IsRilletDocOpen(rois));
    EXPECT_EQ(box.GetCheck(), 1);
    EXPECT_TRUE(rois->m_bManualAverage) << "the spectra come from the averages";
    EXPECT_NE(std::string(rois->m_pRilletDoc->GetTitle()).find(" spectra"), std::string::npos);
    ::SendMessageA(box.m_hWnd, BM_CLICK, 0, 0);
    EXPECT_FALSE(lw::IsRilletDocOpen(rois));
    EXPECT_EQ(box.GetCheck(), 0);
    sheet->DestroyWindow();
    app.m_pMainWnd = nullptr;
    lw::ForgetRilletSearch();
}

struct ProbeCmdUI : CCmdUI {
    int enabled = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
    void SetCheck(int) override {}
};

// The module's own menu reaches "Show Spectra in Spots" through the exported LwRilletMenuFunc: its
// item is that command's, enabled as the bar's button, and choosing it asks for the module's document.
TEST_F(DataSeriesLinkTest, TheModulesMenuItemIsTheBarsShowSpectraInSpots)
{
    Installed module("QzDataSeriesMenu", window->main, view);
    CRillet* rillet = module.rillet;
    ASSERT_EQ(lw::FindRillet(), rillet);
    doc->m_strUnit[1] = "nm";
    {
        auto* spot = new CAnnRect(view, CPoint(5, 5), 9);
        CRoisStopDuringChange lock(view, CSemLock::eLockExclusive);
        spot->AddToList(-1);
    }
    for (bool spectral : {true, false}) {
        doc->m_strUnit[1] = spectral ? "nm" : "";
        ProbeCmdUI item;
        item.m_nID = 40123; // the id the module's menu gave its item
        LwRilletMenuFunc(item.m_nID, &item);
        EXPECT_EQ(item.m_nID, UINT(ID_ANN_SPECTRA_IN_SPOTS));
        EXPECT_EQ(item.enabled, CAnnotateTool::IsToolEnabled(view, ID_ANN_SPECTRA_IN_SPOTS) ? 1 : 0);
    }
    doc->m_strUnit[1] = "nm";
    LwRilletMenuFunc(40123, nullptr);
    EXPECT_EQ(rillet->opened, 1);
}

} // namespace
