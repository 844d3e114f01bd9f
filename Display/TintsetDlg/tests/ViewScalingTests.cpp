// The intensity scaling dialog on an image view, as the view's colour page hosts it: the view
// answers its notifications, and what the user does changes what the view draws.

#include "ColorDlg.h"
#include "DialogTestUtil.h"

#include "resource.h"

#include "ViewTestUtil.h"

#include <cstring>

namespace
{

using namespace tintsetdlg_test;
using lw::test::DocPtr;
using lw::test::MakeDoc;
using lw::test::Picture;
using lw::test::Red;
using lw::test::TwoColourSchemes;
using lw::test::ViewWindow;
using lw::tintsetdlg::CColorDlg;

// Works the scaling dialog's buttons and edits against a real view, then checks the limits in the
// document and the pixels the view draws. The fixture builds document, view, host window and
// dialog in that order and hands the dialog the view's own schemes and stretches. The host is only
// the dialog's parent; the dialog's notifications go to the view's window. After each change the
// tests pump messages until things settle, then draw the view into a picture.
constexpr int kW = 64, kH = 48;

DocPtr RampDoc()
{
    return lw::test::WordRampDoc(kW, kH);
}

class ViewScalingTest : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        doc = RampDoc();
        doc->put_ColorSchemes(TwoColourSchemes());
        window = std::make_unique<ViewWindow>(doc.get(), kW, kH);
        view = window->view;
        ASSERT_NE(view, nullptr);
        view->OnNewAnalog();
        host = std::make_unique<CHostWindow>();
        dlg = std::make_unique<CColorDlg>();
        ASSERT_TRUE(dlg->Create(IDD_COLOR_SCALING, host.get()));
        // What the colour page hands over.
        CComPtr<IColorSchemeCollection> schemes;
        view->get_ColorSchemes(-1, &schemes);
        CComPtr<IColorScheme> scheme;
        schemes->get_Item(0, &scheme);
        CComPtr<IChannelStretchCollection> stretches;
        view->get_ChannelStretches(-1, &stretches);
        dlg->TakeViewInfo(view->m_nColorSchemeViewIndex, doc->m_aSize[1]);
        dlg->TakeStretches(stretches);
        // The view's window, not the host, is named as receiver, so a click reaches the view's own
        // handler.
        dlg->TakeCallback(view->m_hWnd, WM_USER + 5);
        dlg->TakeColorScheme(scheme);
        dlg->TakeColorSchemes(schemes);
    }
    void TearDown() override
    {
        // The dialog goes before its parent and before the view whose window handle it was given;
        // the view goes before the document it was opened on.
        dlg.reset();
        host.reset();
        window.reset();
        doc->put_ColorSchemes(nullptr);
        doc.reset();
        DialogTest::TearDown();
    }
    HWND Item(int id) const { return ::GetDlgItem(dlg->m_hWnd, id); }
    // The limit edits are children of the graph window, so a lookup in the dialog itself would not
    // find them.
    HWND GraphItem(int id) const { return ::GetDlgItem(Item(IDC_GRAPH), id); }

    DocPtr doc;
    std::unique_ptr<ViewWindow> window;
    CLumwiseView* view = nullptr;
    std::unique_ptr<CHostWindow> host;
    std::unique_ptr<CColorDlg> dlg;
};

TEST_F(ViewScalingTest, BestResetAndTypedLimitsChangeTheViewsRange)
{
    EXPECT_EQ(WindowText(GraphItem(IDC_HIGH_LIMIT)), "65535");
    Picture picture(kW, kH);
    window->Draw(picture);
    // With the full range, 3000 comes out near 3000 / 65535 * 255 = 12, hence the bound of 20.
    EXPECT_LT(Red(picture, kW - 1, 5), 20) << "3000 of 65535 is dark";

    Click(Item(IDC_BEST));
    ASSERT_TRUE(PumpUntil([&] { return doc->m_dLimitMax == 3000.0; }));
    EXPECT_DOUBLE_EQ(doc->m_dLimitMin, 0.0);
    dlg->Refresh();
    EXPECT_EQ(WindowText(GraphItem(IDC_HIGH_LIMIT)), "3000");
    PumpUntil(Settled());
    window->Draw(picture);
    EXPECT_EQ(Red(picture, kW - 1, 5), 255);

    // A low limit typed under the graph goes to the view at once.
    TypeAndEnter(GraphItem(IDC_LOW_LIMIT), "1000");
    EXPECT_DOUBLE_EQ(doc->m_dLimitMin, 1000.0);
    EXPECT_DOUBLE_EQ(doc->m_dLimitMax, 3000.0);
    PumpUntil(Settled());
    window->Draw(picture);
    // The left column now lies below the low limit of 1000, so it is drawn almost black.
    EXPECT_LT(Red(picture, 0, 5), 10);

    Click(Item(IDC_RESET));
    ASSERT_TRUE(PumpUntil([&] { return doc->m_dLimitMax == 65535.0; }));
    EXPECT_DOUBLE_EQ(doc->m_dLimitMin, 0.0);
}

TEST_F(ViewScalingTest, TheDarkLevelOfAllChannelsDarkensWhatTheViewDraws)
{
    Click(Item(IDC_BEST));
    ASSERT_TRUE(PumpUntil([&] { return doc->m_dLimitMax == 3000.0; }));
    PumpUntil(Settled());
    Picture picture(kW, kH);
    window->Draw(picture);
    const int before = Red(picture, kW / 2, 5);
    // The starting value must be well above zero, or the halving checked below would prove little.
    EXPECT_GT(before, 100);
    TypeAndEnter(Item(IDC_DARK_LEVEL), "60");
    PumpUntil(Settled());
    window->Draw(picture);
    EXPECT_LT(Red(picture, kW / 2, 5), before / 2);
    CComPtr<IChannelStretchCollection> stretches;
    view->get_ChannelStretches(-1, &stretches);
    double dark = -1;
    Stretch(stretches, 0)->get_DarkLevel(&dark);
    EXPECT_DOUBLE_EQ(dark, 60.0);
}

} // namespace
