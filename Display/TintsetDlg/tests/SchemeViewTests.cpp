// The scheme chooser on an image view, made and fed as the view's colour page does it: the view
// answers its questions and a mode chosen in its list changes what the view draws.

#include "SchemeDlgRes.h"
#include "SchemeTestUtil.h"

#include "ViewTestUtil.h"

namespace
{

using namespace scheme_test;
using lw::test::DocPtr;
using lw::test::MakeDoc;
using lw::test::Picture;
using lw::test::ViewWindow;

// The fixture builds a two-channel byte document whose samples rise from left to right, gives it a
// collection of two colour schemes, and opens a view window on it. It then asks the view for its
// scheme collection, creates the chooser control in a host window, and hands the control the
// view's index, stretches and window handle. The test picks entries in the chooser's list and
// checks the active index, the recorded statement and the drawn pixels together. Set-up follows
// that order because each step uses what the one before it made.
constexpr int kW = 64, kH = 32;

// Both channels rise from 0 at the left to 255 at the right.
DocPtr RampDoc()
{
    DocPtr doc = MakeDoc(ptByte, {8, 2, kW, kH});
    // The integer division puts the full byte range across the width: column 0 gives 0, column 32
    // gives 8160 / 63 = 129, and column 63 gives exactly 255. The right edge is therefore the
    // brightest place in both channels.
    lw::test::ForEachSample(doc.get(), true, [](BYTE* p, int, int x, int, int, int) {
        *p = static_cast<BYTE>(x * 255 / (kW - 1));
    });
    return doc;
}

struct Rgb {
    int r, g, b;
};
Rgb At(const Picture& picture, int x, int y)
{
    // The pixel is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so
    // 0xFFFF00 comes out as 255, 255, 0.
    const uint32_t c = picture.At(x, y);
    return {int(c >> 16) & 0xFF, int(c >> 8) & 0xFF, int(c) & 0xFF};
}

class SchemeViewTest : public SchemeTest
{
  protected:
    void SetUp() override
    {
        SchemeTest::SetUp();
        doc = RampDoc();
        ASSERT_TRUE(doc);
        // The multi-channel scheme (channel 0 red, channel 1 green) first, a LUT scheme second.
        CComPtr<IColorSchemeCollection> schemes = lw::test::TwoColourSchemes();
        CComPtr<IColorScheme> single = scheme_test::Make<IColorScheme>(CLSID_SingleColorScheme);
        schemes->AddItem(single);
        schemes->put_ChannelCount(2);
        schemes->put_ViewCount(1);
        CComPtr<ISingleChannelColorMapLibrary> library =
            scheme_test::Make<ISingleChannelColorMapLibrary>(CLSID_SingleChannelColorMapLibrary);
        // Starting at -1 keeps a lookup that finds nothing from passing as the first map; the
        // assertion on the map further down then stops the set-up.
        LONG grey = -1;
        library->FindItemByName(CComBSTR("grey-scale"), &grey);
        CComPtr<ISingleChannelColorMap> map;
        library->get_Item(grey, &map);
        CComPtr<IViewColorScheme> singleView;
        single->GetViewColorScheme(0, -1, &singleView);
        ASSERT_TRUE(singleView && map);
        singleView->put_Map(map);
        doc->put_ColorSchemes(schemes);
        window = std::make_unique<ViewWindow>(doc.get(), kW, kH);
        view = window->view;
        ASSERT_NE(view, nullptr);
        host = std::make_unique<Host>();
        view->get_ColorSchemes(-1, &viewSchemes);
        ASSERT_TRUE(viewSchemes);
        viewSchemes->put_DialogType(0);
        // The control is made through the view's own collection, so a choice in it acts on the
        // schemes the view draws with and not on a separate copy made by the test.
        ASSERT_EQ(S_OK, viewSchemes->CreateControl(reinterpret_cast<LONG_PTR>(host->hwnd()), &control));
        ASSERT_TRUE(control);
        ASSERT_EQ(S_OK, control->QueryInterface(IID_ITintsetPage, reinterpret_cast<void**>(&page)));
        CComPtr<IOleWindow> oleWindow;
        control->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&oleWindow));
        oleWindow->GetWindow(&dlg);
        ASSERT_TRUE(dlg);
        CComPtr<IChannelStretchCollection> stretches;
        view->get_ChannelStretches(-1, &stretches);
        page->SetViewInfo(view->m_nColorSchemeViewIndex, doc->m_aSize[1], TRUE);
        page->SetChannelStretches(stretches);
        page->SetDocument(nullptr);
        page->SetCallback(view->m_hWnd, WM_USER + 5);
    }
    void TearDown() override
    {
        // The interface pointers go before the host window that parents the control, and the
        // view's window goes before the document it shows. The document's schemes are detached
        // last, when no view is left to draw with them.
        page.Release();
        control.Release();
        viewSchemes.Release();
        host.reset();
        window.reset();
        doc->put_ColorSchemes(nullptr);
        doc.reset();
        SchemeTest::TearDown();
    }
    LONG Active()
    {
        // The index starts at -1, so a call that leaves it unset cannot look like the first scheme
        // being active.
        LONG active = -1;
        viewSchemes->get_ActiveColorSchemeIndex(view->m_nColorSchemeViewIndex, &active);
        return active;
    }

    DocPtr doc;
    std::unique_ptr<ViewWindow> window;
    CLumwiseView* view = nullptr;
    std::unique_ptr<Host> host;
    CComPtr<IColorSchemeCollection> viewSchemes;
    CComPtr<IDispatch> control;
    CComPtr<ITintsetPage> page;
    HWND dlg = nullptr;
};

TEST_F(SchemeViewTest, AModeChosenInTheListIsWhatTheViewDraws)
{
    HWND list = ::GetDlgItem(dlg, IDC_SCHEME_MODE);
    // The view's document has no wavelength unit: no true colour is offered.
    EXPECT_EQ(Entries(list), (std::vector<std::string>{NameOf(viewSchemes, 0), NameOf(viewSchemes, 1)}));
    Picture picture(kW, kH);
    window->Draw(picture);
    // Red and green added: yellow.
    const Rgb yellow = At(picture, kW - 1, kH / 2);
    EXPECT_GT(yellow.r, 200);
    EXPECT_GT(yellow.g, 200);
    EXPECT_LT(yellow.b, 30);

    // The recorder starts after the first drawing, and its lines are compared before the list goes
    // back to entry 0, so exactly one choice is expected in it.
    Recorder recorder;
    Choose(dlg, IDC_SCHEME_MODE, 1);
    EXPECT_EQ(Active(), 1);
    Pump();
    window->Draw(picture);
    const Rgb grey = At(picture, kW - 1, kH / 2);
    EXPECT_GT(grey.r, 200);
    // Equal red, green and blue show that the grey-scale map is in use; the bound of 200 only
    // shows that the bright right edge was sampled.
    EXPECT_EQ(grey.r, grey.g);
    EXPECT_EQ(grey.g, grey.b);
    // The statement counts modes from one, so list entry 1 is recorded as ColorMode = 2.
    EXPECT_EQ(recorder.Lines(),
              (std::vector<std::string>{"DataDocuments.ActiveView.ColorSettings.ColorMode = 2\r"}));

    Choose(dlg, IDC_SCHEME_MODE, 0);
    EXPECT_EQ(Active(), 0);
    Pump();
    window->Draw(picture);
    EXPECT_LT(At(picture, kW - 1, kH / 2).b, 30);
}

} // namespace
