// The display modes of an image view in the running program, as a person meets them: each mode
// chosen from the view bar, its panel in the "View" page of "View Settings", its picture and what
// the panel's switches do.

#include "Program.h"
#include "SettingsPages.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "AnnRuler.h"
#include "DocBlock.h"
#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "MainFrm.h"
#include "View2DPort.h"
#include "ViewBars.h"
#include "ViewColor.h"
#include "ViewProps.h"

#include "gdi/dib.h"
#include "mfc/CPaintDC.h"
#include "mfc/appservices.h"
#include "mfc/qt_bridge.h"
#include "win32/appprofile.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// The picture of a window, for a person to look at, when QZ_UI_DUMP names a folder.
void Picture(HWND window, const std::string& name)
{
    if (const char* folder = std::getenv("QZ_UI_DUMP"))
        lw::ui::SaveWindowPng(window, (std::string(folder) + "/" + name).c_str());
}

// The modes of the view bar: 2-D, orthogonal, tiled, channel tiled.
constexpr UINT kModeCommands[] = {32922, 32923, 32924, 32925};

class ViewModes : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_NE(qz::prog::SampleDocument(), nullptr); }

  private:
    qz::prog::ViewSettingsAsFound m_bar;
};

// Every mode of the sample, its picture and its panel, for a person to look at.
TEST_F(ViewModes, EveryModeShowsItsPictureAndItsPanel)
{
    CLumwiseDoc* doc = qz::prog::SampleDocument();
    auto* view = dynamic_cast<CLumwiseView*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    const int before = view->m_nPort;
    for (UINT command : kModeCommands) {
        qz::prog::Choose(command);
        qz::prog::Settle();
        EXPECT_EQ(view->m_nPort, int(command - 32922 + 2));
        view->GetParentFrame()->UpdateWindow();
        Picture(view->GetParentFrame()->m_hWnd, "mode_" + std::to_string(command) + ".png");
        HWND bar = qz::prog::ShownViewPage(view);
        ASSERT_NE(bar, nullptr);
        Picture(bar, "mode_" + std::to_string(command) + "_panel.png");
        Picture(qz::prog::Frame()->m_hWnd, "mode_" + std::to_string(command) + "_main.png");
    }
    qz::prog::Choose(32922 + before - 2);
}

// A 2-D view of its own, its window size fixed at a client area of 400 by 200 (the picture fitted
// into it) and its "View" page in front.
struct FittedView {
    CLumwiseDoc* doc = nullptr;
    CLumwiseView* view = nullptr;
    CWnd* panel = nullptr;
    explicit FittedView(const char* name)
    {
        int sizes[6] = {8, 1, 160, 120, 1, 1};
        doc = IdsDocCreateDocument(name, ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
        if (!doc)
            return;
        qz::prog::Settle();
        view = dynamic_cast<CLumwiseView*>(doc->GetFirstView());
        if (!view)
            return;
        view->m_nWindowSizeFixed = 1;
        CFrameWnd* frame = view->GetParentFrame();
        CRect client, outer;
        view->CWnd::GetClientRect(&client);
        frame->GetWindowRect(&outer);
        frame->SetWindowPos(nullptr, 0, 0, outer.Width() + 400 - client.Width(),
                            outer.Height() + 200 - client.Height(), SWP_NOMOVE | SWP_NOZORDER);
        qz::prog::Settle();
        if (qz::prog::ShownViewPage(view))
            panel = view->m_viewPage.GetDlgItem(400);
    }
    ~FittedView()
    {
        if (!doc)
            return;
        qz::prog::CloseUnsaved(doc);
    }
};

// The 2-D panel's switches that change the picture's zoom or shape tell the view's annotations: a
// ruler's distance, in samples, follows the new zoom.
TEST_F(ViewModes, TheTwoDPanelsZoomSwitchesReachTheAnnotations)
{
    constexpr int kIntZoom = 1211, kIgnoreAspect = 1234, kAutoResize = 1038;
    for (int id : {kIntZoom, kIgnoreAspect, kAutoResize}) {
        SCOPED_TRACE(id);
        FittedView fitted("fitted");
        ASSERT_NE(fitted.panel, nullptr);
        CLumwiseView* view = fitted.view;
        ASSERT_EQ(view->m_nPort, vpm2DImage);
        auto* ruler = new CAnnRuler(view, 20, 30);
        ruler->m_rect = CRect(20, 30, 100, 60);
        ruler->UpdateDistance();
        const CString before = ruler->m_strDistance;
        auto* port = dynamic_cast<CView2DPort*>(view->m_pPort);
        ASSERT_NE(port, nullptr);
        const double zoom = port->m_dZoom * port->m_dXFactor;
        fitted.panel->GetDlgItem(id)->SendMessage(BM_CLICK);
        qz::prog::Settle();
        EXPECT_NE(port->m_dZoom * port->m_dXFactor, zoom);
        const CString shown = ruler->m_strDistance;
        ruler->UpdateDistance();
        EXPECT_NE(ruler->m_strDistance, before);
        EXPECT_EQ(shown, ruler->m_strDistance);
        delete ruler;
    }
    lw::TheAppProfile().WriteProfileString("View", "AutoResize", nullptr);
}

// The horizontal scale of a 2-D picture narrower than its window runs to the window's right edge
// with its title whole: the background beside the picture leaves the scale's strip alone.
TEST_F(ViewModes, TheHorizontalScaleReachesTheRightEdgeBesideANarrowPicture)
{
    FittedView fitted("narrow");
    ASSERT_NE(fitted.panel, nullptr);
    CLumwiseView* view = fitted.view;
    CLumwiseDoc* doc = fitted.doc;
    // Samples twice as high as wide: the picture takes half the width that its height allows.
    for (int a = 2; a < 4; ++a) {
        doc->m_dScale[a] = a == 2 ? 16.0 : 24.0;
        doc->m_strUnit[a] = "um";
    }
    view->m_pPort->OnResizeDoc();
    fitted.panel->GetDlgItem(1206)->SendMessage(BM_CLICK); // "Horizontal"
    qz::prog::Settle();
    auto* port = dynamic_cast<CView2DPort*>(view->m_pPort);
    ASSERT_NE(port, nullptr);
    ASSERT_GT(port->m_nTopStrip, 0);
    ASSERT_LT(port->m_picture.right + 40, port->m_client.right);
    CClientDC screen(view);
    CRect client;
    view->CWnd::GetClientRect(&client);
    CMemDC picture;
    picture.Prepare(&screen, client);
    picture.FillSolidRect(&client, RGB(0, 0, 0));
    port->Draw(&picture, FALSE);
    port->DrawOverlay(&picture);
    // The scale's line and ticks, white, in the strip beside the picture.
    int lit = 0;
    for (int x = port->m_picture.right + 4; x < port->m_client.right - 4; ++x)
        for (int y = 0; y < port->m_nTopStrip; ++y)
            lit += picture.GetPixel(x, y) == RGB(255, 255, 255);
    EXPECT_GT(lit, port->m_client.right - port->m_picture.right - 8);
}

// The "Color" page of an image without colour schemes shows its buttons: the shaded check box and
// the icon buttons draw themselves beside the page's own curve.
TEST_F(ViewModes, TheColourPageOfAnImageWithoutSchemesShowsItsButtons)
{
    FittedView fitted("plain colours");
    CLumwiseView* view = fitted.view;
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(fitted.doc->m_pColorSchemes, nullptr);
    CViewColor* colour = view->ColorPage();
    ASSERT_NE(colour, nullptr);
    ASSERT_GE(CLumwiseView::m_pSheet->GetPageIndex(colour), 0);
    CLumwiseView::m_pSheet->SetActivePage(colour);
    qz::prog::Settle();
    for (int id : {1321, 1160}) { // "Sync Other Views", "Best Fit"
        SCOPED_TRACE(id);
        QWidget* widget = lw::WidgetOfWindow(colour->GetDlgItem(id)->m_hWnd);
        ASSERT_NE(widget, nullptr);
        const QImage picture = widget->grab().toImage();
        int dark = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                dark += qGray(picture.pixel(x, y)) < 96;
        EXPECT_GT(dark, 10);
    }
}

// Typed on the "Color" page of an image without colour schemes, a dark level and saturation
// stretch the picture: with 10 and 20 the value 15 shows 127 and the ends 0 and 255.
TEST_F(ViewModes, TheDarkLevelAndSaturationTypedOnTheColourPageStretchThePicture)
{
    FittedView fitted("stretched");
    CLumwiseView* view = fitted.view;
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(fitted.doc->m_pColorSchemes, nullptr);
    {
        // Each sample holds its column.
        CLumwiseDoc* doc = fitted.doc;
        int64_t first[7] = {0, 0, 0, 0, 0, 0, 0};
        int64_t count[7] = {0, doc->m_aSize[1], doc->m_aSize[2], doc->m_aSize[3], 1, 1, 1};
        lw::CDocBlock block(doc->m_pDataHolder, first, count, true);
        ASSERT_NE(block.Data(), nullptr);
        for (int y = 0; y < doc->m_aSize[3]; ++y)
            for (int x = 0; x < doc->m_aSize[2]; ++x)
                block.Data()[y * block.Step(3) + x * block.Step(2)] = static_cast<BYTE>(x);
    }
    CViewColor* colour = view->ColorPage();
    ASSERT_NE(colour, nullptr);
    CLumwiseView::m_pSheet->SetActivePage(colour);
    qz::prog::Settle();
    constexpr int kDark = 1141, kSaturation = 1147;
    auto type = [&](int id, const char* typed) {
        HWND edit = colour->GetDlgItem(id)->m_hWnd;
        ::SetFocus(edit);
        ::SendMessageA(edit, EM_SETSEL, 0, -1);
        for (const char* k = typed; *k; ++k)
            ::SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(*k), 1);
        // Leaving the field takes the typing.
        ::SendMessageA(::GetParent(edit), WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS),
                       reinterpret_cast<LPARAM>(edit));
        qz::prog::Settle();
    };
    type(kSaturation, "20");
    type(kDark, "10");
    const int channel = view->m_docMap.m_nChannel;
    ASSERT_GE(channel, 0);
    EXPECT_EQ(view->m_docMap.m_aBlackLevel[channel], 10);
    EXPECT_EQ(view->m_docMap.m_aSaturation[channel], 20);
    view->Invalidate();
    view->UpdateWindow();
    qz::prog::Settle();
    Picture(view->GetParentFrame()->m_hWnd, "stretched.png");
    auto* port = dynamic_cast<CView2DPort*>(view->m_pPort);
    ASSERT_NE(port, nullptr);
    ASSERT_NE(port->m_hDib, nullptr);
    BITMAPINFO* bi = DIBLock(port->m_hDib);
    ASSERT_NE(bi, nullptr);
    ASSERT_EQ(bi->bmiHeader.biBitCount, 8);
    const BYTE* row = DibData(bi);
    const std::vector<int> shown = {row[5], row[10], row[15], row[20], row[100]};
    DIBUnlock(port->m_hDib);
    EXPECT_EQ(shown, (std::vector<int>{0, 0, 127, 255, 255}));
}

} // namespace
