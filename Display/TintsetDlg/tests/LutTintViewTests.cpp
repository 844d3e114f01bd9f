// The LUT colour dialog on an image view whose document shows one channel through a LUT scheme:
// the view answers the shown-channel codes, and a LUT chosen in the dialog changes what it draws.

#include "LutTintTest.h"

#include "LutColorDlg.h"
#include "LutTintDlgRes.h"

#include "ViewTestUtil.h"

#include <cstring>

namespace
{

using namespace luttint_test;
using lw::test::DocPtr;
using lw::test::MakeDoc;
using lw::test::MakeInstance;
using lw::test::Picture;
using lw::test::ViewWindow;
using lw::tintsetdlg::CLutColorDlg;

constexpr int kW = 64, kH = 48;

// Channel 0 rises from 0 at the left to 255 at the right; channel 1 is 0.
DocPtr RampDoc()
{
    DocPtr doc = MakeDoc(ptByte, {8, 2, kW, kH});
    lw::test::ForEachSample(doc.get(), true, [](BYTE* p, int c, int x, int, int, int) {
        *p = static_cast<BYTE>(c == 0 ? x * 255 / (kW - 1) : 0);
    });
    return doc;
}

bool Grey(uint32_t colour)
{
    const int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    return r == g && g == b;
}

class LutOnAView : public LutTintTest
{
  protected:
    void SetUp() override
    {
        LutTintTest::SetUp();
        library = Create<ISingleChannelColorMapLibrary>(CLSID_SingleChannelColorMapLibrary);
        doc = RampDoc();
        CComPtr<IColorSchemeCollection> schemes =
            MakeInstance<IColorSchemeCollection>(CLSID_ColorSchemeCollection);
        schemes->AddItem(CComPtr<IColorScheme>(MakeInstance<IColorScheme>(CLSID_SingleColorScheme)));
        doc->put_ColorSchemes(schemes);
        window = std::make_unique<ViewWindow>(doc.get(), kW, kH);
        view = window->view;
        ASSERT_NE(view, nullptr);

        // What the view's pages hand over, the dialog made as the scheme makes its control.
        CComPtr<IColorSchemeCollection> viewSchemes;
        view->get_ColorSchemes(-1, &viewSchemes);
        ASSERT_TRUE(viewSchemes);
        viewSchemes->get_Item(0, &scheme);
        ASSERT_TRUE(scheme);
        ASSERT_EQ(S_OK, scheme->CreateControl(reinterpret_cast<LONG_PTR>(pageWindow.m_hWnd), &dispatch));
        ASSERT_EQ(S_OK, dispatch->QueryInterface(IID_ITintsetPage, reinterpret_cast<void**>(&page)));
        CComPtr<IChannelStretchCollection> stretches;
        view->get_ChannelStretches(-1, &stretches);
        page->SetViewInfo(view->m_nColorSchemeViewIndex, doc->m_aSize[1], TRUE);
        page->SetChannelStretches(stretches);
        page->SetCallback(view->m_hWnd, WM_USER + 5);
        page->OnUpdateData();
        HWND hwnd = nullptr;
        CComPtr<IOleWindow> ole;
        dispatch->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&ole));
        ole->GetWindow(&hwnd);
        // The library exports no class: the window object is known to be the dialog.
        dialog = static_cast<CLutColorDlg*>(CWnd::FromHandlePermanent(hwnd));
        ASSERT_TRUE(dialog);
        dialog->ShowWindow(SW_SHOW);
        Pump();
    }
    void TearDown() override
    {
        page.Release();
        dispatch.Release();
        scheme.Release();
        window.reset();
        doc->put_ColorSchemes(nullptr);
        doc.reset();
        library.Release();
        LutTintTest::TearDown();
    }

    CComPtr<ISingleChannelColorMapLibrary> library;
    DocPtr doc;
    std::unique_ptr<ViewWindow> window;
    CLumwiseView* view = nullptr;
    CComPtr<IColorScheme> scheme;
    CComPtr<IDispatch> dispatch;
    CComPtr<ITintsetPage> page;
    CLutColorDlg* dialog = nullptr;
};

TEST_F(LutOnAView, TheViewShowsTheChosenChannelAndLut)
{
    EXPECT_EQ(Texts(dialog->m_ChannelList), (std::vector<std::string>{"1", "2"}));
    Picture picture(kW, kH);
    window->Draw(picture);
    EXPECT_TRUE(Grey(picture.At(kW / 2, kH / 2))) << "grey-scale at first";

    Choose(&dialog->m_ChannelList, 1);
    EXPECT_EQ(view->OnColorCallback(0, 110), 1) << "the view shows channel 2 now";
    EXPECT_EQ(dialog->m_ChannelList.GetCurSel(), 1) << "and the dialog reads it back";
    Choose(&dialog->m_ChannelList, 0);
    EXPECT_EQ(view->OnColorCallback(0, 110), 0);

    // "false-color" is the library's second LUT: what the view draws is no longer grey.
    OpenAndClose(&dialog->m_LutList);
    const int entry = dialog->m_LutList.FindStringExact(-1, "false-color");
    ASSERT_GE(entry, 0);
    Choose(&dialog->m_LutList, entry);
    PumpUntil(Settled());
    window->Draw(picture);
    int coloured = 0;
    for (int x = 0; x < kW; ++x)
        coloured += Grey(picture.At(x, kH / 2)) ? 0 : 1;
    EXPECT_GT(coloured, kW / 2);
    EXPECT_EQ(Lines().back(), "\tDataDocuments.ActiveView.ColorSettings.Color(-1) = \"false-color\"\r");
}

} // namespace
