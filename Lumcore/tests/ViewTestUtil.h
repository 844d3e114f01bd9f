#pragma once
// Helpers of the view tests: an MDI frame with a document opened into a CLumwiseView, and an
// offscreen 32-bit picture the view draws into.

#include "Axis.h"
#include "DocTestUtil.h"
#include "LumwiseView.h"
#include "View2DPort.h"

#include "Tintset/Tintset.h"
#include "com/comptr.h"
#include "gdi/bitmap.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace lw::test
{

// A top-down 32-bit picture selected into a memory DC.
struct Picture {
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
    uint32_t* bits = nullptr;
    int width = 0, height = 0;

    Picture(int w, int h) : width(w), height(h)
    {
        BITMAPINFO bi = lw::Dib32Info(w, -h);
        void* p = nullptr;
        HBITMAP hbm = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        bitmap.Attach(hbm);
        dc.CreateCompatibleDC(nullptr);
        old = dc.SelectObject(&bitmap);
    }
    ~Picture()
    {
        dc.SelectObject(old);
        dc.DeleteDC();
    }
    // 0x00RRGGBB.
    uint32_t At(int x, int y) const { return bits[size_t(y) * width + x] & 0xFFFFFF; }
    bool SavePng(const std::string& path) const
    {
        QImage image(reinterpret_cast<const uchar*>(bits), width, height, width * 4, QImage::Format_RGB32);
        return image.save(QString::fromStdString(path), "PNG");
    }
};

// The red of pixel (x, y).
inline int Red(const Picture& picture, int x, int y)
{
    return (picture.At(x, y) >> 16) & 0xFF;
}

// The pixels of the compared rectangle in which the picture differs from the axis drawn alone into
// the strip, white on black as the graphs draw their axes.
inline int DifferenceFromAxis(const Picture& shown, CAxis axis, const CRect& strip, const CRect& compared)
{
    Picture alone(shown.width, shown.height);
    alone.dc.FillSolidRect(0, 0, shown.width, shown.height, RGB(0, 0, 0));
    alone.dc.SetBkColor(RGB(0, 0, 0));
    alone.dc.SetTextColor(RGB(255, 255, 255));
    alone.dc.SetBkMode(TRANSPARENT);
    axis.Draw(&alone.dc, strip, 1.0);
    int differ = 0;
    for (int y = std::max<int>(compared.top, 0); y < std::min<int>(compared.bottom, shown.height); ++y)
        for (int x = std::max<int>(compared.left, 0); x < std::min<int>(compared.right, shown.width); ++x)
            differ += shown.At(x, y) != alone.At(x, y);
    return differ;
}

// Two 16-bit channels of w x h: channel 0 rises from 1000 at the left to 3000 at the right, channel
// 1 is 0.
inline DocPtr WordRampDoc(int w, int h)
{
    DocPtr doc = MakeDoc(ptWord, {16, 2, w, h});
    ForEachSample(doc.get(), true, [w](BYTE* p, int c, int x, int, int, int) {
        const uint16_t v = static_cast<uint16_t>(c == 0 ? 1000 + x * 2000 / (w - 1) : 0);
        std::memcpy(p, &v, sizeof v);
    });
    return doc;
}

// An MDI frame with one child that shows the document in a CLumwiseView of the given client size.
struct ViewWindow {
    CMDIFrameWnd* main = nullptr;
    CMDIChildWnd* child = nullptr;
    CLumwiseView* view = nullptr;

    ViewWindow(CLumwiseDoc* doc, int clientWidth, int clientHeight, bool visible = true)
    {
        main = new CMDIFrameWnd;
        main->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0),
                     CRect(0, 0, 1600, 1200));
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CLumwiseView);
        context.m_pCurrentDoc = doc;
        child = new CMDIChildWnd;
        child->Create(nullptr, "image", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300),
                      main, &context);
        view = dynamic_cast<CLumwiseView*>(child->GetDlgItem(AFX_IDW_PANE_FIRST));
        if (view) {
            Resize(clientWidth, clientHeight);
            child->InitialUpdateFrame(doc, TRUE);
            Resize(clientWidth, clientHeight);
        }
    }
    // Sizes the frame so that the view's client area is w by h.
    void Resize(int w, int h)
    {
        CRect window, client;
        child->GetWindowRect(&window);
        view->CWnd::GetClientRect(&client);
        child->SetWindowPos(nullptr, 0, 0, window.Width() + w - client.Width(),
                            window.Height() + h - client.Height(),
                            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ~ViewWindow()
    {
        if (AfxGetApp() && AfxGetApp()->m_pMainWnd == main)
            AfxGetApp()->m_pMainWnd = nullptr;
        if (main && ::IsWindow(main->m_hWnd))
            main->DestroyWindow();
    }
    CView2DPort* Port() const { return dynamic_cast<CView2DPort*>(view->m_pPort); }
    // The view's picture as OnDraw paints it.
    void Draw(Picture& picture) const { view->OnDraw(&picture.dc); }
};

// An in-process instance of the class, null when it cannot be made.
template <class I> CComPtr<I> MakeInstance(REFCLSID clsid)
{
    CComPtr<I> p;
    ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, QZ_UUIDOF(I), reinterpret_cast<void**>(&p));
    return p;
}

// A colour-scheme collection with one multi-channel scheme of the given hues, one per channel.
inline CComPtr<IColorSchemeCollection> HueSchemes(std::initializer_list<LONG> hues)
{
    CComPtr<IMultiColorScheme> scheme = MakeInstance<IMultiColorScheme>(CLSID_MultiColorScheme);
    CComPtr<IMultiChannelColorMapCollection> maps;
    scheme->get_Maps(&maps);
    for (LONG hue : hues) {
        CComPtr<IMultiChannelColorMap> map = MakeInstance<IMultiChannelColorMap>(CLSID_MultiChannelColorMap);
        map->put_Hue(hue);
        maps->AddItem(map);
    }
    CComPtr<IColorSchemeCollection> schemes =
        MakeInstance<IColorSchemeCollection>(CLSID_ColorSchemeCollection);
    schemes->AddItem(scheme);
    return schemes;
}

// Channel 0 red, channel 1 green.
inline CComPtr<IColorSchemeCollection> TwoColourSchemes()
{
    return HueSchemes({0, 80});
}

} // namespace lw::test
