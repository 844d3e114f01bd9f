// The whole road of a view's colour settings: the view's "Color" page asks the document's scheme
// collection for its control, the server makes the chooser through the dialog library's creator,
// the chooser embeds the active scheme's dialog (the LUT dialog here), and the intensity scaling controls in
// it change the view's stretches.

#include "DialogTestUtil.h"

#include "resource.h"

#include "SchemePages.h"
#include "ViewSheetTestUtil.h"

#include <cstring>

namespace
{

using namespace tintsetdlg_test;
using lw::test::DocPtr;
using lw::test::MakeDoc;
using lw::test::Workbench;

HWND FindDescendant(HWND parent, const char* text)
{
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (WindowText(child) == text)
            return child;
        if (HWND found = FindDescendant(child, text))
            return found;
    }
    return nullptr;
}

using ViewPageTest = DialogTest;

TEST_F(ViewPageTest, TheViewsColourPageHostsTheChooserAndTheSchemesScalingControls)
{
    Workbench bench;
    DocPtr doc = MakeDoc(ptWord, {16, 1, 48, 32});
    lw::test::ForEachSample(doc.get(), true, [](BYTE* p, int, int x, int, int, int) {
        const uint16_t v = static_cast<uint16_t>(100 * x);
        std::memcpy(p, &v, sizeof v);
    });
    CComPtr<IColorSchemeCollection> schemes = Create<IColorSchemeCollection>(CLSID_ColorSchemeCollection);
    schemes->AddItem(CComPtr<IColorScheme>(Create<IColorScheme>(CLSID_SingleColorScheme)));
    doc->put_ColorSchemes(schemes);
    CLumwiseView* view = bench.Open(doc.get());
    ASSERT_NE(view, nullptr);
    view->SetActive(FALSE);
    view->SetActive(TRUE);
    CNewColorSchemeDlg* page = view->m_pColorSchemePage;
    ASSERT_NE(page, nullptr);
    // The document's Info page comes first; the scheme page is shown when chosen.
    CLumwiseView::m_pSheet->SetActivePage(page);
    ASSERT_TRUE(page->m_hWnd);
    ASSERT_NE(page->m_pPage, nullptr) << "the collection's control came from the dialog library";
    const HWND chooser = FindDescendant(page->m_hWnd, "ColorSchemes");
    ASSERT_NE(chooser, nullptr);
    const HWND scaling = FindDescendant(chooser, "ColorDlg");
    ASSERT_NE(scaling, nullptr) << "the LUT scheme's dialog sits in the chooser";

    TypeAndEnter(::GetDlgItem(scaling, IDC_DARK_LEVEL), "40");
    CComPtr<IChannelStretchCollection> stretches;
    view->get_ChannelStretches(-1, &stretches);
    ASSERT_TRUE(stretches);
    for (LONG c = 0; c < 1; ++c) {
        double dark = -1;
        Stretch(stretches, c)->get_DarkLevel(&dark);
        EXPECT_DOUBLE_EQ(dark, 40.0) << c;
    }
    PumpUntil(Settled());
    CLumwiseView::m_pSheet->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpUntil(Settled());
    EXPECT_FALSE(SavePicture(CLumwiseView::m_pSheet->m_hWnd, "view-colour-page").empty());
    view->SetActive(FALSE);
    doc->put_ColorSchemes(nullptr);
    bench.main->DestroyWindow();
}

} // namespace
