// The curves of a multi-line tile: one kernel template over the element type reads the whole of
// axis 2 for every channel and axis-3 position the tile shows, from one block of the whole
// document, maps the values through the channel stretches and draws a square or sawtooth graph.

#include "ViewMLPort.h"

#include "DocBlock.h"
#include "LumwiseView.h"
#include "PixelTypes.h"

#include "com/comptr.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

// One curve of n values from start, stride bytes apart, on the logical window (n, 256).
template <class T>
void TileLine(CDC* dc, const BYTE* start, int64_t stride, int n, double slope, double offset, bool square)
{
    // The stride is applied in bytes before the cast, so the same loop walks whichever axis the
    // caller's step belongs to.
    for (int i = 0; i < n; ++i) {
        const double v =
            static_cast<double>(*reinterpret_cast<const T*>(start + stride * i)) * slope + offset;
        // Not a number draws at the low edge, as a value far below.
        if (!(v >= 0 && v <= 255)) {
            const int edge = v > 0 ? 255 : 0;
            if (square) {
                // In the square graph an out-of-range sample draws only the step to the edge at
                // its left side. The pen then jumps to its right side, so no flat line runs along
                // the edge. The first sample has no point before it to draw from.
                if (i != 0)
                    dc->LineTo(i, edge);
                dc->MoveTo(i + 1, edge);
            } else if (i == 0) {
                dc->MoveTo(0, edge);
            } else {
                dc->LineTo(i - 1, edge);
            }
            continue;
        }
        // The fraction is cut off, so 254.9 draws at 254. The range test above keeps the level
        // within 0 to 255.
        const int level = static_cast<int>(v);
        if (i == 0)
            dc->MoveTo(0, level);
        else
            dc->LineTo(i, level);
        // The line to i made the vertical step and this one makes the flat top, so n samples fill
        // the window from 0 to n.
        if (square)
            dc->LineTo(i + 1, level);
    }
}

template <class T> class CViewMLPortT : public CViewMLPort
{
  public:
    using CViewMLPort::CViewMLPort;
    void DrawTileCurves(CDC* dc, const RECT& rect, const CIndex& index) override;
};

template <class T> void CViewMLPortT<T>::DrawTileCurves(CDC* dc, const RECT& rect, const CIndex& index)
{
    CLumwiseView* v = m_pView;
    CLumwiseDoc* d = m_pDoc;
    if (!dc || !v || !d || !d->m_pDataHolder)
        return;
    // The graphed axis is the view's third order entry, and its length and byte step drive the
    // curves below. A length of at least 1 keeps the division by 2 * n and the window extent
    // valid.
    const int a = v->m_aAxisOrder[2];
    const int n = std::max(d->m_aSize[a], 1);
    const int width = std::max(1, int(rect.right - rect.left));
    const int saved = dc->SaveDC();
    int originX = rect.left;
    const bool square = v->m_nLineMode == 1;
    if (!square) {
        // The sawtooth moves right by half a sample so that each point sits in the middle of its
        // slot: a width of 400 with 100 samples gives 2 pixels.
        originX += width / (2 * n);
        dc->IntersectClipRect(&rect);
    }
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowOrg(0, 0);
    dc->SetWindowExt(n, 256);
    dc->SetViewportOrg(originX, rect.bottom - 1);
    // The negative height turns y upwards. With top 10 and bottom 266 the origin is 265 and the
    // extent -255, so level 0 lands on 265 and level 255 on 11.
    dc->SetViewportExt(width, rect.top - rect.bottom + 1);
    auto restore = [&] { dc->RestoreDC(saved); };
    lw::CDocBlock block(d->m_pDataHolder, nullptr, nullptr, false);
    if (!block.Data()) {
        restore();
        return;
    }
    IColorSchemeCollection* rawSchemes = nullptr;
    if (FAILED(v->get_ColorSchemes(-1, &rawSchemes)) || !rawSchemes) {
        restore();
        return;
    }
    CComPtr<IColorSchemeCollection> schemes;
    // Attach takes over the reference the getter returned without adding another, so the smart
    // pointer releases it on every way out.
    schemes.Attach(rawSchemes);
    IChannelStretchCollection* rawStretches = nullptr;
    if (FAILED(v->get_ChannelStretches(-1, &rawStretches)) || !rawStretches) {
        restore();
        return;
    }
    CComPtr<IChannelStretchCollection> stretches;
    stretches.Attach(rawStretches);
    sAddToBitmapArgs args{};
    v->InitBitmapArgs(-1, &args);
    sColorSchemeCookieList* cookies = args.pCookies;
    if (cookies) {
        lw::CookieListAppend(cookies, schemes.p);
        lw::CookieListAppend(cookies, stretches.p);
    }
    // The document limits stand for the value range until a channel with a non-zero slope replaces
    // them.
    m_dTop = d->m_dLimitMax;
    m_dBottom = d->m_dLimitMin;
    const LONG viewIndex = v->m_nColorSchemeViewIndex;
    const int positions = std::max(d->m_aSize[3], 1), channels = std::max(d->m_aSize[1], 1);
    // An index of -1 opens the loop to the whole axis, and any other value gives a range of one: 4
    // becomes 4 up to but not including 5.
    const int p0 = index[3] == -1 ? 0 : index[3], p1 = index[3] == -1 ? positions : index[3] + 1;
    const int c0 = index[1] == -1 ? 0 : index[1], c1 = index[1] == -1 ? channels : index[1] + 1;
    const COLORREF back = dc->GetBkColor() & 0xFFFFFF;
    for (int p = p0; p < p1; ++p) {
        for (int c = c0; c < c1; ++c) {
            CComPtr<IViewColorScheme> scheme;
            if (FAILED(schemes->GetViewColorScheme(viewIndex, c, &scheme)) || !scheme)
                continue;
            if (cookies)
                lw::CookieListAppend(cookies, scheme.p);
            // Visibility counts only where channels are overlaid. A tile made for one channel
            // draws it even when its scheme is hidden.
            if (index[1] == -1) {
                LONG visible = 0;
                scheme->get_Visible(&visible);
                if (!visible)
                    continue;
            }
            CComPtr<IChannelStretch> stretch;
            if (FAILED(stretches->get_Item(c, &stretch)) || !stretch) {
                restore();
                return;
            }
            if (cookies)
                lw::CookieListAppend(cookies, stretch.p);
            double slope = 1, offset = 0;
            stretch->get_SlopeOffset(&args, &slope, &offset);
            if (slope != 0.0) {
                // This inverts value * slope + offset at the levels 255 and 0. With slope 0.5 and
                // offset -10 the top is 530 and the bottom 20. The last channel drawn leaves its
                // range for DrawAxis.
                m_dTop = (255 - offset) / slope;
                m_dBottom = -offset / slope;
            }
            COLORREF colour = RGB(255, 255, 255);
            // Overlaid channels take their scheme's pen colour. A single-channel tile is coloured
            // by axis-3 position instead, and stays white when the column data has no entry for
            // it.
            if (index[1] == -1)
                scheme->get_PenColor(&args, &colour);
            else if (p < d->m_aColumnData.GetSize())
                colour = static_cast<COLORREF>(d->m_aColumnData[p]);
            colour &= 0xFFFFFF;
            // A curve in the background colour would not show, so it is inverted: white on a white
            // page prints black.
            if (colour == back)
                colour = ~colour & 0xFFFFFF;
            CPen pen;
            pen.CreatePen(PS_SOLID, 0, colour);
            CPen* old = dc->SelectObject(&pen);
            const BYTE* start = block.Data() + block.Step(3) * p + block.Step(1) * c;
            TileLine<T>(dc, start, block.Step(a), n, slope, offset, square);
            dc->SelectObject(old);
        }
    }
    // Restoring first drops the sawtooth's half-sample shift and clip, so the cursor below is
    // mapped from the tile's own left edge.
    restore();
    if (m_bMouseHeld || (v->m_nShowCursor && (v->m_nCursorFlags & 1))) {
        const int cursorSaved = dc->SaveDC();
        dc->SetMapMode(MM_ANISOTROPIC);
        dc->SetWindowOrg(0, 0);
        // Two units per sample let the cursor stand in the middle of its slot: sample 3 of 10
        // gives x = 7 of 20.
        dc->SetWindowExt(2 * n, 256);
        dc->SetViewportOrg(rect.left, rect.bottom - 1);
        dc->SetViewportExt(width, rect.top - rect.bottom + 1);
        CPen red;
        red.CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
        CPen* old = dc->SelectObject(&red);
        const int x = 2 * v->m_current[a] + 1;
        dc->MoveTo(x, 0);
        dc->LineTo(x, 255);
        dc->SelectObject(old);
        dc->RestoreDC(cursorSaved);
    }
}

} // namespace

CViewPort* CreateViewMLPort(CLumwiseView* view, int pixelType, int docIndex)
{
    if (docIndex >= 0 || !lw::IsPixelTypeIn(lw::PixelTypes::All, pixelType))
        return nullptr;
    CViewMLPort* port = nullptr;
    try {
        port = lw::DispatchPixelType(pixelType,
                                     [&]<class T>() -> CViewMLPort* { return new CViewMLPortT<T>(view); });
    }
    LUMDOC_CATCH_BOX("CreateViewMLPort")
    if (!port || !view)
        return port;
    // The setting is 0 while the port is set up and is put back after the catch, so a failed
    // set-up does not leave it at 0.
    const int synchronise = view->m_nSynchronize;
    view->m_nSynchronize = 0;
    try {
        port->OnResizeDoc();
        CRect client;
        view->GetClientRect(&client);
        // The graph rectangle has to be set before SetZoom, because the port's SetZoom lays the
        // tiles out inside it.
        port->m_graph = client;
        port->OnSize(0, client.Width(), client.Height());
        port->SetZoom(0, FALSE);
        if (view->m_hWnd)
            view->Invalidate(TRUE);
    }
    LUMDOC_CATCH_BOX("CreateViewMLPort")
    view->m_nSynchronize = synchronise;
    return port;
}
