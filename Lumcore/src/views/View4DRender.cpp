// The per-type renders of the tiled ports: the 3-D tiled port's ring walk over the pending planes,
// each plane scaled into its tile by the colour schemes or sampled through the channel stretches;
// the channel-tiled port's one scheme render per channel and the transmitted tile.

#include "View2DRender.h"
#include "View4DPort.h"

#include "DocBlock.h"
#include "LumwiseView.h"
#include "ViewPortHold.h"

#include "Tintset/Tintset.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace
{

// Rows of a DIB are padded to whole 32-bit words, so the stride is not simply width times pixel
// bytes: a 24-bit row of 5 pixels has 120 bits, which rounds up to 4 words, or 16 bytes. The
// 64-bit result keeps later products with a row number from overflowing.
int64_t RowBytes(const BITMAPINFO* bi)
{
    return ((int64_t(DIBWidth(bi)) * bi->bmiHeader.biBitCount + 31) / 32) * 4;
}

// The request of one plane: H, V and the channels whole, every other axis from 2 up at the view's
// current index; the related document's "z" axis follows the z-stack settings.
void PlaneRequest(CLumwiseView* view, CLumwiseDoc* doc, int docIndex, int h, int v, int t, int plane,
                  int64_t* from, int64_t* count)
{
    // The default is one sample per axis. The inner max keeps the upper bound at 0 for an axis of
    // size 0, as std::clamp needs bounds in order. Index 6 has no view position here and gets 0.
    for (int a = 1; a < 7; ++a) {
        from[a] = a < 6 ? std::clamp(view->m_current[a], 0, std::max(doc->m_aSize[a] - 1, 0)) : 0;
        count[a] = 1;
    }
    // The whole axes are written after the loop because they replace its single-index default.
    from[1] = 0;
    count[1] = doc->m_aSize[1];
    from[h] = 0;
    count[h] = doc->m_aSize[h];
    from[v] = 0;
    count[v] = doc->m_aSize[v];
    // With channel tiles (t is 1) the plane number is not put into the request: the channels stay
    // whole and the caller steps to its channel inside the block.
    if (t >= 2) {
        from[t] = plane;
        count[t] = 1;
    }
    // Only a "z" axis that is neither displayed nor tiled is moved, otherwise the full extent or
    // the tile's own plane set above would be lost. Mode 1 takes the document's reference plane,
    // mode 2 the view's value; other modes keep the current index.
    if (docIndex >= 0 && view->m_nAlphaState != 1) {
        const int z = FindAxisByLabel(doc, "z", 4);
        if (z >= 0 && z != t && z != h && z != v) {
            const int mode = view->m_nZTDStackMode;
            if (mode == 1 || mode == 2)
                from[z] = std::clamp(mode == 1 ? doc->m_nZStackReference : view->m_nZTDStackValue, 0,
                                     std::max(doc->m_aSize[z] - 1, 0));
        }
    }
}

// The bytes a request over the block may read: from its first sample to the end of its last one.
LONG BlockSpan(const lw::CDocBlock& block, const int64_t* count, int h, int v)
{
    // The steps are byte distances. With 3 interleaved one-byte channels, 100 columns and 50 rows
    // the steps are 1, 3 and 300, giving 2 + 297 + 14700 + 1 = 15000 bytes.
    const int64_t span = (count[1] - 1) * block.Step(1) + (count[h] - 1) * block.Step(h) +
                         (count[v] - 1) * block.Step(v) + block.Step(1);
    // The records carry the size as a 32-bit LONG, so a larger span is cut to INT_MAX instead of
    // wrapping to a negative number; an empty request gives 0.
    return LONG(std::clamp<int64_t>(span, 0, INT_MAX));
}

// A render record for a tile of the 24-bit bitmap.
void TileArgs(sAddToBitmapArgs& args, const RECT& r, BYTE* bits, int64_t row)
{
    // The rectangle must already lie inside the bitmap, since nothing is clipped here. Sizes and
    // increments run from the inside out: bits of a component, components of a pixel, pixels of a
    // row, rows.
    const int w = int(r.right - r.left), hgt = int(r.bottom - r.top);
    args.bmiBitsSize[0] = 8;
    args.bmiBitsSize[1] = 3;
    args.bmiBitsSize[2] = w;
    args.bmiBitsSize[3] = hgt;
    args.bmiBitsIncr[0] = 1;
    args.bmiBitsIncr[1] = 3;
    args.bmiBitsIncr[2] = LONG(row);
    // The last row counts only the tile's own pixels, so the size does not reach past the end of
    // the tile. A tile of 10 by 4 pixels in a bitmap with 64-byte rows gives 3 * 64 + 30 = 222.
    args.bmiBitsMemSize = LONG((hgt - 1) * row + 3 * w);
    args.pBmiBits = bits + r.top * row + 3 * r.left;
}

// Clears row by row, because a tile's rows are separated by the pixels of its neighbours. The
// rectangle must already be clipped to the bitmap.
void ClearTile(BYTE* bits, int64_t row, const RECT& r, int pixelBytes)
{
    for (LONG y = r.top; y < r.bottom; ++y)
        std::memset(bits + y * row + r.left * pixelBytes, 0, size_t(r.right - r.left) * pixelBytes);
}

// T matters only where the port samples the plane itself through the channel stretches; the colour
// schemes get raw bytes together with the document's data type.
template <class T> class CView4DPortT : public CView4DPort
{
  public:
    using CView4DPort::CView4DPort;
    void RenderBitmap(CView4DParams* layout, CIndexRange& range, BOOL force) override;

  private:
    void RenderPlane(CView4DParams* layout, BITMAPINFO* bi, int plane, BOOL force);
};

// Walks the pending planes as a ring, so a range may run past the last plane and go on at 0. Each
// exit after the lock unlocks the bitmap again.
template <class T> void CView4DPortT<T>::RenderBitmap(CView4DParams* layout, CIndexRange& range, BOOL force)
{
    const int t = GetTileAxis();
    const int size = m_pDoc->m_aSize[t];
    if (size < 1 || !layout->m_hBitmap)
        return;
    BITMAPINFO* bi = DIBLock(layout->m_hBitmap);
    if (!bi)
        return;
    // The pending planes are taken whether or not their render succeeds.
    const int f = range.m_begin[t], l = range.m_end[t];
    // Moving the start to the end marks the range empty. The old limits stay in f and l for the
    // walk below.
    range.m_begin[t] = l;
    if (f == l && !force) {
        DIBUnlock(layout->m_hBitmap);
        return;
    }
    // With size 10, f = 8 and l = 12 give start 8 and end 1, so 4 visits: 8, 9, 0, 1. A forced
    // call with an empty range covers the whole ring: f = l = 5 gives start 5, end 4 and 10
    // visits.
    const int start = f < 0 ? size - 1 : f % size;
    const int end = l - 1 < 0 ? size - 1 : (l - 1) % size;
    const int visits = end >= start ? end - start + 1 : size - start + end + 1;
    IProgress* progress = nullptr;
    // A single plane is rendered without a progress display.
    if (visits > 1)
        GetProgress(&progress);
    const int s = layout->m_nSkip + 1;
    // The end test stands at the bottom, after the skip test, so a range of one plane is still
    // rendered and the walk also stops when the last plane has no tile.
    for (int p = start, v = 0;; p = (p + 1) % size, ++v) {
        // Planes between the shown ones have no tile: a skip of 2 makes s 3 and renders planes 0,
        // 3, 6 and so on.
        if (p % s == 0) {
            if (progress)
                progress->SetPercent(v * 100 / visits + 1);
            RenderPlane(layout, bi, p, force);
        }
        if (p == end)
            break;
    }
    if (progress) {
        progress->SetPercent(0);
        progress->Release();
    }
    DIBUnlock(layout->m_hBitmap);
}

template <class T>
void CView4DPortT<T>::RenderPlane(CView4DParams* layout, BITMAPINFO* bi, int plane, BOOL force)
{
    CLumwiseDoc* d = m_pDoc;
    CLumwiseView* view = m_pView;
    if (!d->m_pDataHolder)
        return;
    const int h = HAxis(), v = VAxis(), t = GetTileAxis();
    int64_t from[7], count[7];
    PlaneRequest(view, d, m_nDocIndex, h, v, t, plane, from, count);
    const lw::CDocBlock block(d->m_pDataHolder, from, count, false);
    if (!block.Data())
        return;
    // For channel tiles the block holds all channels, so the start moves to the tile's channel;
    // for other axes the request has already selected the plane.
    const BYTE* data = block.Data() + (t == 1 ? plane * block.Step(1) : 0);
    // GetTileRect clamps the number it is given in place, so it gets a copy and plane stays as it
    // was for the channel test further down.
    int tile = plane;
    RECT r;
    GetTileRect(&r, &tile, layout);
    const int w = int(r.right - r.left), hgt = int(r.bottom - r.top);
    const int width = int(DIBWidth(bi)), height = int(DIBHeight(bi));
    // A tile reaching over the right or bottom edge is cut to the bitmap, as the code below writes
    // to the pixels directly.
    r.right = std::min<LONG>(r.right, width);
    r.bottom = std::min<LONG>(r.bottom, height);
    if (w < 1 || hgt < 1 || r.right <= r.left || r.bottom <= r.top)
        return;
    BYTE* bits = DibData(bi);
    const int64_t row = RowBytes(bi);
    const int depth = bi->bmiHeader.biBitCount;

    IColorSchemeCollection* schemes = nullptr;
    // The collection is fetched only to learn whether there are schemes, so its reference is
    // dropped at once; the view does the actual render in AddToBitmap.
    if (SUCCEEDED(view->get_ColorSchemes(m_nDocIndex, &schemes)) && schemes) {
        schemes->Release();
        if (depth != 24)
            return;
        sAddToBitmapArgs args{};
        TileArgs(args, r, bits, row);
        args.dataType = d->m_nDataType;
        args.dataSize[0] = d->m_aSize[0];
        // A channel tile offers the scheme its one channel; a plane tile offers all channels
        // together.
        args.dataSize[1] = t == 1 ? 1 : d->m_aSize[1];
        args.dataSize[2] = d->m_aSize[h];
        args.dataSize[3] = d->m_aSize[v];
        args.dataIncr[0] = LONG(block.Step(1));
        args.dataIncr[1] = LONG(block.Step(h));
        args.dataIncr[2] = LONG(block.Step(v));
        args.dataMemSize = BlockSpan(block, count, h, v);
        args.pData = const_cast<BYTE*>(data);
        double lower = 0, higher = 255;
        GetLimits(d, lower, higher);
        args.dataLower = lower;
        args.dataHigher = higher;
        // A forced render switches the limit indicators off.
        args.bAllowLimitIndicators = force ? 0 : 1;
        // The tile is emptied first so that nothing of its previous picture is left under the new
        // one.
        ClearTile(bits, row, r, 3);
        view->AddToBitmap(m_nDocIndex, &args);
        return;
    }

    // The channel stretches, each tile pixel sampled from the plane (nearest element).
    const int pixelBytes = depth / 8;
    if (depth != 8 && depth != 24)
        return;
    const CDocMap& map = view->m_docMap;
    // One slot per byte of the pixel, with -1 for a byte that has no channel. An 8-bit bitmap uses
    // the single mapped channel, a 24-bit one up to three entries of the RGB mapping.
    int channels[3] = {-1, -1, -1};
    const int n = depth == 8 ? 1 : 3;
    if (depth == 8)
        channels[0] = map.m_nChannel;
    else
        for (int i = 0; i < 3; ++i)
            channels[i] = i < map.m_aRgbChannel.GetSize() ? map.m_aRgbChannel[i] : -1;
    // Dividing size - 1 by the tile size keeps each sample inside the plane: 101 samples over 50
    // pixels give a step of 2, and the last pixel, 49, reads sample 98. The layout's tile size is
    // used, not the clipped rectangle, so clipping cuts the picture without changing its scale.
    const double stepH = double(d->m_aSize[h] - 1) / layout->m_nTileWidth;
    const double stepV = double(d->m_aSize[v] - 1) / layout->m_nTileHeight;
    const int cols = int(r.right - r.left), rows = int(r.bottom - r.top);
    // The byte offset of each column is the same for all rows and channels, so it is worked out
    // once.
    std::vector<int64_t> columnOffset(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c)
        columnOffset[size_t(c)] = int64_t(c * stepH) * block.Step(h);
    for (int b = 0; b < n; ++b) {
        const int c = channels[b];
        // A byte without a usable channel is set to 0 rather than skipped, or the old picture
        // would remain in that colour. In a channel tile only the tile's own channel passes.
        if (c < 0 || c >= d->m_aSize[1] || c >= map.m_aBlackLevel.GetSize() || (t == 1 && c != plane)) {
            for (int y = 0; y < rows; ++y) {
                BYTE* out = bits + (r.top + y) * row + r.left * pixelBytes + b;
                for (int x = 0; x < cols; ++x, out += pixelBytes)
                    *out = 0;
            }
            continue;
        }
        const lw::ChannelStretchMap<T> stretch(d->m_nDataType, map.m_aBlackLevel[c], map.m_aSaturation[c],
                                               map.m_aGamma[c]);
        // This starts from the block's first byte and not from data, which for channel tiles
        // already includes the channel offset and would count it twice.
        const BYTE* channel = block.Data() + c * block.Step(1);
        for (int y = 0; y < rows; ++y) {
            const BYTE* line = channel + int64_t(y * stepV) * block.Step(v);
            BYTE* out = bits + (r.top + y) * row + r.left * pixelBytes + b;
            for (int x = 0; x < cols; ++x, out += pixelBytes) {
                T value;
                // Copying the bytes reads the sample without requiring the row data to be aligned
                // for T.
                std::memcpy(&value, line + columnOffset[size_t(x)], sizeof value);
                *out = stretch.Map(value);
            }
        }
    }
}

// The scheme's visibility of one channel, set for one render and put back.
class CChannelShown
{
  public:
    // The two kinds of scheme are put back differently. For a single-channel scheme nothing is
    // saved here; ActiveScheme::Restore returns it to its old channel once all renders are done.
    // Otherwise the old visibility is saved and the destructor writes it back. No references are
    // taken, so the scheme must outlive this object.
    CChannelShown(IColorScheme* scheme, ISingleColorScheme* single, LONG viewIndex, LONG channel)
        : m_scheme(scheme), m_view(viewIndex), m_channel(channel), m_single(single)
    {
        if (single) {
            single->put_Visible(viewIndex, channel, TRUE);
            return;
        }
        // If the old state cannot be read, m_saved stays false and the destructor leaves the
        // channel alone instead of writing a made-up value.
        m_saved = scheme->get_Visible(viewIndex, channel, &m_was) == S_OK;
        scheme->put_Visible(viewIndex, channel, TRUE);
    }
    ~CChannelShown()
    {
        if (!m_single && m_saved)
            m_scheme->put_Visible(m_view, m_channel, m_was);
    }
    CChannelShown(const CChannelShown&) = delete;
    CChannelShown& operator=(const CChannelShown&) = delete;

  private:
    IColorScheme* m_scheme;
    LONG m_view, m_channel;
    ISingleColorScheme* m_single;
    LONG m_was = 0;
    bool m_saved = false;
};

// The active scheme of a collection for the view index, and its single-channel face with the
// channel it shows now.
struct ActiveScheme {
    IColorSchemeCollection* schemes = nullptr;
    IColorScheme* scheme = nullptr;
    ISingleColorScheme* single = nullptr;
    LONG savedChannel = -1;

    // Stops at the first step that fails and leaves the later pointers null, so callers must ask
    // Usable before rendering. A scheme without the single-channel interface is still usable;
    // single then stays null.
    ActiveScheme(CLumwiseView* view, int docIndex)
    {
        if (FAILED(view->get_ColorSchemes(docIndex, &schemes)) || !schemes)
            return;
        if (FAILED(schemes->get_ActiveColorScheme(view->m_nColorSchemeViewIndex, &scheme)) || !scheme)
            return;
        if (SUCCEEDED(scheme->QueryInterface(IID_ISingleColorScheme, reinterpret_cast<void**>(&single))) &&
            single) {
            IViewColorScheme* shown = nullptr;
            if (SUCCEEDED(single->GetViewColorScheme(view->m_nColorSchemeViewIndex, -1, &shown)) && shown) {
                // savedChannel keeps its -1 when the shown channel cannot be found, and Restore
                // then does nothing.
                shown->get_Channel(&savedChannel);
                shown->Release();
            }
        }
    }
    ~ActiveScheme()
    {
        if (single)
            single->Release();
        if (scheme)
            scheme->Release();
        if (schemes)
            schemes->Release();
    }
    // Each pointer owns one reference, so a copy would release the same references twice.
    ActiveScheme(const ActiveScheme&) = delete;
    ActiveScheme& operator=(const ActiveScheme&) = delete;
    bool Usable() const { return schemes && scheme; }
    // A single-channel scheme shows the channel it showed before.
    void Restore(LONG viewIndex) const
    {
        if (single && savedChannel >= 0)
            single->put_Visible(viewIndex, savedChannel, TRUE);
    }
};

// Paints channels of the block into tile rectangles through the active scheme, one render each.
void RenderChannels(CLumwiseView* view, CLumwiseDoc* doc, int docIndex, const lw::CDocBlock& block,
                    const int64_t* count, int h, int v, int first, int end, const ActiveScheme& active,
                    BITMAPINFO* bi, BOOL force, const std::function<RECT(int)>& tileOf)
{
    const int64_t row = RowBytes(bi);
    sAddToBitmapArgs args{};
    // The view fills the record first and the fields below then replace its values, so this call
    // has to stay ahead of them. Its channel offset is kept, because the scheme counts channels
    // from there: with offset 3, channel 1 of this document is channel 4 of the scheme.
    view->InitBitmapArgs(docIndex, &args);
    const LONG offset = args.dataFirstChannelOffset;
    args.iCurrentChannel = 0;
    args.dataType = doc->m_nDataType;
    args.dataSize[0] = doc->m_aSize[0];
    args.dataSize[1] = 1;
    args.dataSize[2] = doc->m_aSize[h];
    args.dataSize[3] = doc->m_aSize[v];
    args.dataIncr[0] = LONG(block.Step(1));
    args.dataIncr[1] = LONG(block.Step(h));
    args.dataIncr[2] = LONG(block.Step(v));
    args.bAllowLimitIndicators = force ? 0 : 1;
    args.dataFirstChannelOffset = offset + first;
    const LONG span = BlockSpan(block, count, h, v);
    IProgress* progress = nullptr;
    GetProgress(&progress);
    // At least 1, as the percentage below divides by it.
    const int channels = std::max(doc->m_aSize[1], 1);
    for (int c = first; c < end; ++c) {
        if (progress)
            progress->SetPercent(c * 100 / channels);
        const RECT r = tileOf(c);
        // A tile that is empty or not wholly inside the bitmap is left out, not clipped.
        if (r.right > r.left && r.bottom > r.top && r.right <= LONG(DIBWidth(bi)) &&
            r.bottom <= LONG(DIBHeight(bi))) {
            args.pData = const_cast<BYTE*>(block.Data()) + c * block.Step(1);
            // The data now starts at channel c, so the bytes before it come off the span: 15000
            // bytes with a channel step of 1 leave 14998 for channel 2.
            args.dataMemSize = LONG(std::max<int64_t>(span - c * block.Step(1), 0));
            TileArgs(args, r, DibData(bi), row);
            // Lives until the end of this block, so the channel is visible during the render and
            // the old state returns before the next channel's turn.
            const CChannelShown shown(active.scheme, active.single, view->m_nColorSchemeViewIndex,
                                      offset + c);
            active.schemes->AddToBitmap(&args);
        }
        // Advances for a left-out tile too, so that the record's offset always matches c.
        args.dataFirstChannelOffset += 1;
    }
    active.Restore(view->m_nColorSchemeViewIndex);
    if (progress) {
        progress->SetPercent(0);
        progress->Release();
    }
}

template <class T> class CViewCTPortT : public CViewCTPort
{
  public:
    using CViewCTPort::CViewCTPort;
    void RenderBitmap(CView4DParams* layout, CIndexRange& range, BOOL force) override;
};

// The colour schemes read the data: every element type runs the same code.
template <class T> void CViewCTPortT<T>::RenderBitmap(CView4DParams* layout, CIndexRange& range, BOOL force)
{
    CLumwiseDoc* d = m_pDoc;
    if (!layout->m_hBitmap || !d->m_pDataHolder)
        return;
    BITMAPINFO* bi = DIBLock(layout->m_hBitmap);
    if (!bi)
        return;
    const int h = HAxis(), v = VAxis();
    int64_t from[7], count[7];
    PlaneRequest(m_pView, d, m_nDocIndex, h, v, 1, 0, from, count);
    const lw::CDocBlock block(d->m_pDataHolder, from, count, false);
    const ActiveScheme active(m_pView, m_nDocIndex);
    // The tile records describe three bytes per pixel, so only a 24-bit bitmap can be rendered.
    if (!block.Data() || !active.Usable() || bi->bmiHeader.biBitCount != 24) {
        DIBUnlock(layout->m_hBitmap);
        return;
    }
    // Comes after the checks, so a call that cannot render returns before the bitmap is touched.
    DIBSet(layout->m_hBitmap, 0);
    const int channels = d->m_aSize[1];
    // The range may reach one past the channels, which stands for the transmitted tile. With 3
    // channels and a range of 0 to 4, channels 0 to 2 are rendered here and tile 3 below.
    const int end = std::min(range.m_end[1], channels);
    RenderChannels(m_pView, d, m_nDocIndex, block, count, h, v, std::max(range.m_begin[1], 0), end, active,
                   bi, force, [&](int c) {
                       // c is the lambda's own copy, so the clamping in GetChannelTileRect cannot
                       // disturb the channel loop.
                       RECT r;
                       GetChannelTileRect(&r, &c, layout, 0);
                       return r;
                   });
    if (d->m_pTransmittedDoc && range.m_end[1] > channels)
        RenderTransmittedTile(std::max(end, channels), force, layout, bi, DibData(bi));
    DIBUnlock(layout->m_hBitmap);
}

} // namespace

// The caller must hold the bitmap locked, since the pixels are reached through header. The related
// document is read along this port's display axes, so both pictures show the same orientation.
void CViewCTPort::RenderTransmittedTile(int tile, BOOL force, CView4DParams* layout, BITMAPINFO* header,
                                        BYTE*)
{
    CLumwiseDoc* related = m_pDoc->m_pTransmittedDoc;
    if (!related || !related->m_pDataHolder || !header)
        return;
    const int h = HAxis(), v = VAxis();
    int64_t from[7], count[7];
    PlaneRequest(m_pView, related, 0, h, v, 1, 0, from, count);
    // The z-stack settings follow this port's document's "z" axis.
    const int z = FindAxisByLabel(m_pDoc, "z", 4);
    // Replaces whatever "z" index PlaneRequest chose. The position comes from this port's document
    // or the view, but the limit is the related document's own size, which may be smaller.
    if (z >= 0 && z < 6 && z != h && z != v) {
        const int mode = m_pView->m_nZTDStackMode;
        if (mode == 1 || mode == 2)
            from[z] = std::clamp(mode == 1 ? m_pDoc->m_nZStackReference : m_pView->m_nZTDStackValue, 0,
                                 std::max(related->m_aSize[z] - 1, 0));
    }
    const lw::CDocBlock block(related->m_pDataHolder, from, count, false);
    const ActiveScheme active(m_pView, 0);
    if (!block.Data() || !active.Usable())
        return;
    RECT r;
    GetChannelTileRect(&r, &tile, layout, 1);
    // Each channel gets the same rectangle, with nothing cleared in between, so all of them are
    // rendered into the one tile.
    RenderChannels(m_pView, related, 0, block, count, h, v, 0, related->m_aSize[1], active, header, force,
                   [&](int) { return r; });
}

CViewPort* CreateView4DPort(CLumwiseView* view, int pixelType, int docIndex)
{
    if (!lw::IsPixelTypeIn(lw::PixelTypes::All, pixelType))
        return nullptr;
    // The run-time pixel type picks the template instance. A failed allocation gives null through
    // nothrow, so callers see the same result as for an unsupported type.
    CViewPort* port = lw::DispatchPixelType(pixelType, [&]<class T>() -> CViewPort* {
        return new (std::nothrow) CView4DPortT<T>(view, docIndex);
    });
    // Returns only once no other thread is inside the view's drawing.
    if (port && view) {
        // The hold is released at once at the end of this block; only the waiting on entry is
        // wanted.
        const lw::CViewPortHold entered(view, lw::CViewPortHold::kDrawing);
    }
    return port;
}

CViewPort* CreateViewCTPort(CLumwiseView* view, int pixelType, int docIndex)
{
    if (!lw::IsPixelTypeIn(lw::PixelTypes::All, pixelType))
        return nullptr;
    return lw::DispatchPixelType(pixelType, [&]<class T>() -> CViewPort* {
        return new (std::nothrow) CViewCTPortT<T>(view, docIndex);
    });
}
