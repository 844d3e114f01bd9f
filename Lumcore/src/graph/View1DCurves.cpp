// The curves of the 1-D graph: one kernel template over the element type reads the graphed line
// from a block of the store, maps it through the line's stretch and draws it as a square (step)
// or a sawtooth graph; the shared part sets up the lines' stretches, colours and pens.

#include "View1DPort.h"

#include "DocBlock.h"
#include "LumwiseView.h"
#include "PixelTypes.h"

#include "com/comptr.h"
#include "mfc/CPaintDC.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{

// What DrawCurves hands to the typed routine besides the port's drawing state.
struct LineSource {
    const BYTE* start; // the first shown element of the line
    int64_t stride;    // bytes between consecutive indices of the graphed axis
};

// One curve; i counts the shown positions from 0 and is the logical x.
template <class T>
void DrawLine(CDC* dc, const LineSource& line, int n, int chunk, int square,
              const CView1DPort::CChannelInfo& info, std::vector<BYTE>& levels, CPen* erase, CPen* own)
{
    // The stride is in bytes, so the element type matters only for the read itself.
    auto raw = [&](int i) {
        return static_cast<double>(*reinterpret_cast<const T*>(line.start + line.stride * i));
    };
    const double slope = info.slope, offset = info.offset;
    // The sawtooth graph puts one vertex at each sample. It neither erases nor records levels;
    // those serve the step graph only.
    if (!square) {
        dc->SelectObject(own);
        for (int i = 0; i < n; ++i) {
            const double v = raw(i) * slope + offset;
            // Not a number draws at the low edge, as a value far below.
            if (!(v >= -4096 && v <= 4096)) {
                // A far value goes to the edge at the previous sample's x, which makes the line
                // vertical there instead of slanting towards a huge coordinate.
                const int edge = v > 0 ? 255 : 0;
                if (i == 0)
                    dc->MoveTo(1, edge);
                else
                    dc->LineTo(i - 1, edge);
                continue;
            }
            // floor rounds negative values to the nearest as well: -2.7 gives -3, where a plain
            // cast after adding 0.5 would give -2.
            const int y = static_cast<int>(std::floor(v + 0.5));
            if (i == 0)
                dc->MoveTo(0, y);
            else
                dc->LineTo(i, y);
        }
        return;
    }
    // The levels survive between calls and describe the curve now on screen. Positions added here
    // start at level 0.
    if (levels.size() < static_cast<size_t>(n))
        levels.resize(n, 0);
    // Erasing stays one chunk ahead of drawing, so little of the curve is missing at a time. With
    // n = 100 and chunk = 40 the first pass erases 0 to 80 and draws 0 to 40, the second erases 80
    // to 100 and draws 40 to 80, and the third only draws.
    for (int m = 0; m < n; m += chunk) {
        // Erase ahead: the old curve of the next chunk goes before the new one reaches it.
        const int from = m == 0 ? 0 : m + chunk, to = std::min(m + 2 * chunk, n);
        if (from < to) {
            dc->SelectObject(erase);
            // Starts at the level before the chunk so that the riser into it is erased too. That
            // level is still the old one, as new levels have been written only up to m.
            dc->MoveTo(from, levels[from == 0 ? 0 : from - 1]);
            for (int i = from; i < to; ++i) {
                dc->LineTo(i, levels[i]);
                dc->LineTo(i + 1, levels[i]);
            }
        }
        dc->SelectObject(own);
        // Erasing moved the current point, so the new curve picks up where the last chunk ended.
        if (m > 0)
            dc->MoveTo(m, levels[m - 1]);
        const int end = std::min(m + chunk, n);
        for (int i = m; i < end; ++i) {
            const double v = raw(i) * slope + offset;
            // Outside 0 to 255 only the riser to the edge is drawn and the flat part is skipped.
            // The edge is still stored as the level, which keeps the array within a byte and gives
            // the next erase a path. Not a number fails the test as well and goes to 0.
            if (!(v >= 0 && v <= 255)) {
                const int edge = v > 0 ? 255 : 0;
                if (i != 0)
                    dc->LineTo(i, edge);
                dc->MoveTo(i + 1, edge);
                levels[i] = static_cast<BYTE>(edge);
                continue;
            }
            const int level = static_cast<int>(v);
            levels[i] = static_cast<BYTE>(level);
            if (i == 0)
                dc->MoveTo(0, level);
            else
                dc->LineTo(i, level);
            // The flat part ends at i + 1, so the next sample's line to that x becomes a vertical
            // riser.
            dc->LineTo(i + 1, level);
        }
    }
}

// The base class holds all state; this layer adds only the drawing that depends on the element
// type. CreateView1DPort picks the instantiation.
template <class T> class CView1DPortT : public CView1DPort
{
  public:
    using CView1DPort::CView1DPort;
    void DrawCurves(CDC* dc, const RECT& rect) override;
    // Call it through DrawCurves only: it reads the axis and range from m_nDrawAxis, m_nDrawFirst
    // and m_nDrawEnd and expects the mapping to be set already.
    void DrawProfile(CDC* dc, const RECT& rect, CLumwiseDoc* doc, double lower, double upper);
};

// Finds the samples under the left and right edges of the rectangle and maps the device so that x
// counts samples from the first shown one and y is a level from 0 to 255. DrawProfile then draws
// in those units, and the device state is restored afterwards.
template <class T> void CView1DPortT<T>::DrawCurves(CDC* dc, const RECT& rect)
{
    if (!dc || !m_pDoc || !m_pView)
        return;
    // Pen 4 is white and pen 7 black: a black background is erased with black, any other with
    // white.
    if (dc->GetBkColor() != 0) {
        m_nErasePen = 4;
        m_nDefaultPen = 7;
    } else {
        m_nErasePen = 7;
        m_nDefaultPen = 4;
    }
    const int a = GraphAxis();
    const int size = m_pDoc->m_aSize[a];
    CIndex index;
    const int first = PointToGraphIndex(index, CPoint(rect.left, rect.top), rect, 0.0);
    if (index[a] < 0 || first >= size)
        return;
    // The right edge is exclusive, so the last pixel inside is asked for; end is one past its
    // sample and is cut to the axis size.
    PointToGraphIndex(index, CPoint(rect.right - 1, rect.top), rect, 0.0);
    const int end = std::min(1 + index[a], size);
    if (index[a] < 0 || first >= end)
        return;
    // Taken after the early returns, so each save meets its restore. It covers the clip region as
    // well as the mapping.
    const int saved = dc->SaveDC();
    int originX = rect.left;
    const int width = std::max(1, int(rect.right - rect.left));
    if (m_pView->m_nLineMode == 2) {
        // Moves the vertices to the middle of their slots: 50 samples over 500 pixels shift by 5.
        originX += (rect.right - rect.left) / (2 * (end - first));
        // In device units, before the mapping changes.
        if (CRect(rect) == m_graph)
            dc->IntersectClipRect(&rect);
    }
    // The mode must come first, since the extents take effect only in a scalable mapping mode. The
    // negative viewport height turns y upwards, with level 0 on the rectangle's last row.
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowOrg(0, 0);
    dc->SetWindowExt(std::max(1, end - first), 256);
    dc->SetViewportOrg(originX, rect.bottom - 1);
    dc->SetViewportExt(width, rect.top - rect.bottom + 1);
    m_nDrawAxis = a;
    m_nDrawFirst = first;
    m_nDrawEnd = end;
    m_pDrawDC = dc;
    DrawProfile(dc, rect, m_pDoc, m_dLimit[0], m_dLimit[1]);
    m_pDrawDC = nullptr;
    dc->RestoreDC(saved);
}

template <class T>
void CView1DPortT<T>::DrawProfile(CDC* dc, const RECT& rect, CLumwiseDoc* doc, double lower, double upper)
{
    CLumwiseView* v = m_pView;
    // The merge hint picks the port that draws: 2 silences the one with a related port, 1 the one
    // with a document index of 0 or more.
    if (HasRelatedPort() && v->m_nMergeHint == 2)
        return;
    if (m_nDocIndex >= 0 && v->m_nMergeHint == 1)
        return;
    if (!doc->m_pDataHolder)
        return;
    const int a = m_nDrawAxis, first = m_nDrawFirst, n = m_nDrawEnd - m_nDrawFirst;
    // The line through the current position: the graphed and the channel axes whole.
    auto request = [&](int fixedAxis, int fixedAt) {
        int64_t start[LW_MAX_AXES] = {}, count[LW_MAX_AXES] = {};
        for (int i = 1; i < LW_MAX_AXES; ++i) {
            const int docSize = i < 6 ? std::max(doc->m_aSize[i], 1) : 1;
            count[i] = docSize;
            if (i >= 2 && i < 6 && i != a) {
                start[i] = std::clamp(v->m_current[i], 0, docSize - 1);
                count[i] = 1;
            }
            if (i == fixedAxis) {
                start[i] = fixedAt;
                count[i] = 1;
            }
        }
        return std::make_unique<lw::CDocBlock>(doc->m_pDataHolder, start, count, false);
    };
    DeleteCachedData();
    std::unique_ptr<lw::CDocBlock> block = request(-1, 0);
    if (!block->Data())
        return;
    // Points into the block, which must therefore live until the last curve is drawn.
    LineSource source{block->Data() + block->Step(a) * first, block->Step(a)};
    IColorSchemeCollection* schemes = nullptr;
    if (FAILED(v->get_ColorSchemes(m_nDocIndex, &schemes)) || !schemes)
        return;
    CComPtr<IColorSchemeCollection> schemesHeld;
    schemesHeld.Attach(schemes);
    const LONG viewIndex = v->m_nColorSchemeViewIndex;
    bool single = false;
    CComPtr<IColorScheme> active;
    if (SUCCEEDED(schemes->get_ActiveColorScheme(viewIndex, &active)) && active) {
        CComPtr<ISingleColorScheme> s;
        single = SUCCEEDED(active->QueryInterface(IID_ISingleColorScheme, reinterpret_cast<void**>(&s))) && s;
    }
    // About eight pixels' worth of samples, and never fewer than 8: 4000 samples over 500 pixels
    // give 64, while 100 samples give 8.
    const int chunk = std::max(1, n / std::max(1, int(rect.right - rect.left))) * 8;
    sAddToBitmapArgs args{};
    v->InitBitmapArgs(m_nDocIndex, &args);
    sColorSchemeCookieList* cookies = args.pCookies;
    if (cookies) {
        lw::CookieListAppend(cookies, schemes);
        if (active)
            lw::CookieListAppend(cookies, active.p);
    }
    // The limits hold only until a stretch with a nonzero slope replaces them.
    m_dTop = upper;
    m_dBottom = lower;
    IChannelStretchCollection* stretchesRaw = nullptr;
    if (FAILED(v->get_ChannelStretches(m_nDocIndex, &stretchesRaw)) || !stretchesRaw)
        return;
    CComPtr<IChannelStretchCollection> stretches;
    stretches.Attach(stretchesRaw);
    const bool channelAxis = g_bSupportChannelsDim && a == 1;
    const int merged = channelAxis ? FindMergedAxis(doc, v, a) : -1;
    ResizeLines();
    const int lines = static_cast<int>(m_channels.size());
    // Inverts the stretch to find the stored values at levels 255 and 0: slope 0.5 and offset -50
    // give 610 and 100. Each call overwrites the last, so the lowest line taken decides the value
    // axis.
    auto takeStretch = [&](int channel, CChannelInfo& info) {
        CComPtr<IChannelStretch> stretch;
        if (FAILED(stretches->get_Item(channel, &stretch)) || !stretch)
            return false;
        if (cookies)
            lw::CookieListAppend(cookies, stretch.p);
        stretch->get_SlopeOffset(&args, &info.slope, &info.offset);
        if (info.slope != 0.0) {
            m_dTop = (255 - info.offset) / info.slope;
            m_dBottom = -info.offset / info.slope;
        }
        return true;
    };
    // The pen is remade only for a new colour. It must not be selected into a device context at
    // that time, which is why all colours are set before drawing starts.
    auto setColour = [&](CChannelInfo& info, COLORREF colour) {
        if (colour == info.color && info.pen.m_hObject)
            return;
        info.pen.DeleteObject();
        info.pen.CreatePen(PS_SOLID, 0, colour);
        info.color = colour;
    };
    const COLORREF back = dc->GetBkColor() & 0xFFFFFF;
    bool anySet = false;
    for (int k = lines - 1; k >= 0; --k) {
        CChannelInfo& info = *m_channels[k];
        if (channelAxis) {
            // Along the channel axis all lines share channel 0's stretch and differ only in
            // colour, which is white where the column data ends.
            if (!takeStretch(0, info))
                return;
            const COLORREF colour = k < doc->m_aColumnData.GetSize()
                                        ? static_cast<COLORREF>(doc->m_aColumnData[k])
                                        : RGB(255, 255, 255);
            setColour(info, colour);
            continue;
        }
        info.visible = 0;
        if (single && k != v->m_current[1])
            continue;
        CComPtr<IViewColorScheme> scheme;
        if (FAILED(schemes->GetViewColorScheme(viewIndex, single ? -1 : k, &scheme)) || !scheme)
            continue;
        if (cookies)
            lw::CookieListAppend(cookies, scheme.p);
        LONG visible = 1;
        if (!single)
            scheme->get_Visible(&visible);
        info.visible = single ? 1 : (visible != 0);
        // A hidden channel 0 still gets its stretch taken once another channel has been set up, so
        // the value axis follows channel 0. The drawing loop skips it.
        if (!info.visible && !(k == 0 && anySet))
            continue;
        if (!takeStretch(k, info))
            return;
        anySet = true;
        COLORREF colour = RGB(255, 255, 255);
        if (m_nDocIndex < 0)
            scheme->get_PenColor(&args, &colour);
        colour &= 0xFFFFFF;
        // A curve in the background colour would vanish, so it is inverted: white on white becomes
        // black.
        if (colour == back)
            colour = ~colour & 0xFFFFFF;
        setColour(info, colour);
    }
    CPen* oldPen = dc->SelectObject(GetCurvePen(m_nDefaultPen));
    const int square = v->m_nLineMode == 1;
    for (int k = lines - 1; k >= 0; --k) {
        CChannelInfo& info = *m_channels[k];
        if (!channelAxis && !info.visible)
            continue;
        LineSource line = source;
        std::unique_ptr<lw::CDocBlock> mergedBlock;
        // Here each line is another position on the merged axis and needs its own block, held
        // until DrawLine returns.
        if (channelAxis && merged >= 0) {
            mergedBlock = request(merged, k);
            if (!mergedBlock->Data())
                break;
            line = LineSource{mergedBlock->Data() + mergedBlock->Step(1) * first, mergedBlock->Step(1)};
        } else if (!channelAxis) {
            line.start += block->Step(1) * k;
        }
        DrawLine<T>(dc, line, n, chunk, square, info, m_lines[k], GetCurvePen(m_nErasePen), &info.pen);
    }
    // Takes the last curve pen out of the device context, so that a later setColour can delete it.
    dc->SelectObject(oldPen);
}

} // namespace

// The pens are shared, so callers must not delete them. An index outside 0 to 7 gives pen 0.
CPen* GetCurvePen(int index)
{
    static const COLORREF colours[8] = {RGB(130, 225, 255), RGB(0, 255, 0),     RGB(255, 0, 0),
                                        RGB(255, 255, 0),   RGB(255, 255, 255), RGB(255, 0, 255),
                                        RGB(0, 255, 255),   RGB(0, 0, 0)};
    // Made once, kept for the process.
    static CPen* pens = [] {
        auto* p = new CPen[8];
        for (int i = 0; i < 8; ++i)
            p[i].CreatePen(PS_SOLID, 0, colours[i]);
        return p;
    }();
    return &pens[index >= 0 && index < 8 ? index : 0];
}

// Returns null for a pixel type outside the supported set. Without a view the port comes back
// before any sizing or zooming.
CViewPort* CreateView1DPort(CLumwiseView* view, int pixelType, int docIndex)
{
    if (!lw::IsPixelTypeIn(lw::PixelTypes::All, pixelType))
        return nullptr;
    CView1DPort* port = lw::DispatchPixelType(
        pixelType, [&]<class T>() -> CView1DPort* { return new CView1DPortT<T>(view, docIndex); });
    if (!view)
        return port;
    // Synchronisation is off while the new port takes its size and zoom, and the former setting
    // returns at the end.
    const int synchronise = view->m_nSynchronize;
    view->m_nSynchronize = 0;
    port->OnResizeDoc();
    CRect client;
    view->GetClientRect(&client);
    port->m_graph = client;
    port->OnSize(0, client.Width(), client.Height());
    // Five zoom steps per unit, with the fraction cut off: 1.0 gives 0, 1.5 gives 2 and 2.0 gives
    // 5.
    port->SetZoom(static_cast<int>((view->m_dGraphZoom - 1) * 5), FALSE);
    if (view->m_hWnd)
        view->Invalidate(TRUE);
    view->m_nSynchronize = synchronise;
    return port;
}
