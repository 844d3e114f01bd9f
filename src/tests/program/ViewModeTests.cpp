// The display modes of an image view in the running program, as a person meets them: each mode
// chosen from the view bar, its panel in the "View" page of "View Settings", its picture and what
// the panel's switches do.

#include "Program.h"
#include "SettingsPages.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "../../Lumcore/res/resource.h"

#include "AnnRuler.h"
#include "DocBlock.h"
#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "MainFrm.h"
#include "View2DPort.h"
#include "View4DPort.h"
#include "ViewBars.h"
#include "ViewColor.h"
#include "ViewProps.h"

#include "gdi/dib.h"
#include "mfc/CPaintDC.h"
#include "mfc/appservices.h"
#include "mfc/qt_bridge.h"
#include "win32/appprofile.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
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

// The "View" page's mode list: an image offers "1D graph" and the modes its axes allow, a view
// fixed to the multi-line display (its "ShowAll" set, as the spots' average graph is) offers
// "Multi Lines" alone.
TEST_F(ViewModes, TheModeListOffersMultiLinesOnlyToAMultiLineView)
{
    int sizes[6] = {8, 2, 64, 48, 1, 1};
    CLumwiseDoc* doc = IdsDocCreateDocument("lines", ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_NE(doc, nullptr);
    qz::prog::Settle();
    auto* view = dynamic_cast<CLumwiseView*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    auto entries = [&] {
        std::vector<std::string> texts;
        CComboBox& list = view->m_viewPage.m_modeList;
        for (int i = 0; i < list.GetCount(); ++i) {
            CString text;
            list.GetLBText(i, text);
            texts.push_back(std::string(text) + (i == list.GetCurSel() ? " *" : ""));
        }
        return texts;
    };
    ASSERT_NE(qz::prog::ShownViewPage(view), nullptr);
    qz::prog::Choose(32922);
    EXPECT_EQ(entries(), (std::vector<std::string>{"1D graph", "2D image *", "2D channel tiled"}));
    view->m_nShowAll = 1;
    view->SetViewPort(vpmMultiLines);
    qz::prog::Settle();
    ASSERT_EQ(view->m_nPort, vpmMultiLines);
    EXPECT_EQ(entries(), std::vector<std::string>{"Multi Lines *"});
    qz::prog::CloseUnsaved(doc);
}

// 60 planes of a stack tiled in one window, with "Show Index and Position" ticked on the tiled
// panel: the labels "12 11.00 um" are wider than their tiles, so each tile shows only its number
// and no label runs over the gap into its neighbour. The tiles are black, the labels white.
TEST_F(ViewModes, TiledLabelsStayInsideTheirTiles)
{
    int sizes[6] = {8, 1, 128, 128, 60, 1};
    CLumwiseDoc* doc =
        IdsDocCreateDocument("sixty planes", ptByte, 5, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_NE(doc, nullptr);
    qz::prog::Settle();
    auto* view = dynamic_cast<CLumwiseView*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    doc->m_dScale[4] = 60.0;
    doc->m_strUnit[4] = "um";
    CFrameWnd* frame = view->GetParentFrame();
    CRect client, outer;
    view->CWnd::GetClientRect(&client);
    frame->GetWindowRect(&outer);
    frame->SetWindowPos(nullptr, 0, 0, outer.Width() + 600 - client.Width(),
                        outer.Height() + 400 - client.Height(), SWP_NOMOVE | SWP_NOZORDER);
    qz::prog::Choose(32924);
    ASSERT_EQ(view->m_nPort, vpm3DTiled);
    auto* port = dynamic_cast<CView4DPort*>(view->m_pPort);
    ASSERT_NE(port, nullptr);
    ASSERT_NE(qz::prog::ShownViewPage(view), nullptr);
    CWnd* panel = view->m_viewPage.GetDlgItem(400);
    ASSERT_NE(panel, nullptr);
    CWnd* showIndex = panel->GetDlgItem(IDC_VIEW4D_SHOWINDEX);
    ASSERT_NE(showIndex, nullptr);
    CRect box;
    showIndex->GetClientRect(&box);
    const bool shown = view->m_nShowIndex != 0;
    if (!shown)
        qz::prog::Click(showIndex->m_hWnd, box.CenterPoint());
    ASSERT_TRUE(view->m_nShowIndex);
    ASSERT_GE(port->m_nTileHeight, 16) << "tiles this low carry no labels";
    view->UpdateWindow();
    Picture(frame->m_hWnd, "tiled_labels.png");
    QWidget* widget = lw::WidgetOfWindow(view->m_hWnd);
    ASSERT_NE(widget, nullptr);
    const QImage picture = widget->grab().toImage();
    auto lit = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < picture.width() && y < picture.height() &&
               qGray(picture.pixel(x, y)) > 128;
    };
    int inTiles = 0, outside = 0;
    CClientDC dc(view);
    const int textHeight = dc.GetTextExtent("Hoi", 3).cy;
    for (int i = 0; i < doc->m_aSize[4]; ++i) {
        const RECT r = port->WindowTileRect(i);
        if (r.top + textHeight > picture.height())
            break;
        for (int y = r.top; y < r.top + textHeight; ++y) {
            for (int x = r.left; x < r.right; ++x)
                inTiles += lit(x, y);
            // The gap right of the tile, and for the last column everything up to the edge.
            const int end = r.right + 2 <= picture.width() - 4 ? r.right + 2 : picture.width();
            for (int x = r.right; x < end; ++x)
                outside += lit(x, y);
        }
    }
    EXPECT_GT(inTiles, 0) << "no label is shown";
    EXPECT_EQ(outside, 0) << "labels run over the gaps between the tiles";
    // The box writes the setting that the next views start with.
    if (!shown)
        qz::prog::Click(showIndex->m_hWnd, box.CenterPoint());
    qz::prog::CloseUnsaved(doc);
}

// The "View" page's zoom slider on a view of fixed size: dragged a pixel at a time it passes every
// zoom code, each a fifth of the fitted zoom more, and the arrow keys go one code, so every zoom
// between is reached by the keys as well; the page keys go ten codes.
TEST_F(ViewModes, TheZoomSliderReachesEveryStepByDragAndByTheArrowKeys)
{
    FittedView fitted("zoom steps");
    ASSERT_NE(fitted.view, nullptr);
    CLumwiseView* view = fitted.view;
    ASSERT_NE(qz::prog::ShownViewPage(view), nullptr);
    CSliderCtrl& slider = view->m_viewPage.m_zoomSlider;
    ASSERT_TRUE(slider.m_hWnd && slider.IsWindowEnabled() && slider.IsWindowVisible());
    QWidget* widget = lw::WidgetOfWindow(slider.m_hWnd);
    ASSERT_NE(widget, nullptr);
    auto code = [&] { return int(std::lround((view->m_dZoom - 1) * 5)); };
    auto mouse = [&](QEvent::Type type, int x, int y, Qt::MouseButtons held) {
        const QPointF where(x, y);
        QMouseEvent event(type, where, widget->mapToGlobal(where),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
        qz::prog::Settle();
    };
    CRect thumb;
    slider.GetThumbRect(&thumb);
    const CPoint grab = thumb.CenterPoint();
    mouse(QEvent::MouseButtonPress, grab.x, grab.y, Qt::LeftButton);
    std::vector<int> codes{code()};
    for (int dx = 1; dx <= 60; ++dx) {
        mouse(QEvent::MouseMove, grab.x + dx, grab.y, Qt::LeftButton);
        codes.push_back(code());
        ASSERT_EQ(slider.GetPos(), codes.back());
        EXPECT_NEAR(view->m_dZoom, 1 + 0.2 * codes.back(), 1e-9);
    }
    mouse(QEvent::MouseButtonRelease, grab.x + 60, grab.y, Qt::NoButton);
    for (size_t i = 1; i < codes.size(); ++i)
        EXPECT_LE(codes[i] - codes[i - 1], 1) << "the drag skipped a zoom at " << i << " pixels";
    EXPECT_GT(codes.back(), codes.front() + 10);

    ASSERT_EQ(::GetFocus(), slider.m_hWnd);
    struct Key {
        int key;
        int step; // from the code before; -1000 for the first code, 1000 for the last
    };
    for (const Key k :
         {Key{Qt::Key_Home, -1000}, Key{Qt::Key_Right, 1}, Key{Qt::Key_Right, 1}, Key{Qt::Key_Up, -1},
          Key{Qt::Key_Down, 1}, Key{Qt::Key_PageDown, 10}, Key{Qt::Key_PageUp, -10}, Key{Qt::Key_Left, -1},
          Key{Qt::Key_End, 1000}, Key{Qt::Key_Left, -1}}) {
        SCOPED_TRACE(k.key);
        const int before = code();
        qz::prog::Type(k.key);
        const int expected = k.step == -1000 ? 0 : k.step == 1000 ? 100 : before + k.step;
        EXPECT_EQ(code(), expected);
        EXPECT_EQ(slider.GetPos(), expected);
        EXPECT_NEAR(view->m_dZoom, 1 + 0.2 * expected, 1e-9);
    }
}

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
