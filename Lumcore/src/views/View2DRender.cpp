// The per-type render of the 2-D port: channel values to display bytes through each channel's dark
// level, saturation and gamma, one kernel template over the element types, walking the plane's
// rows through the block walker.

#include "View2DRender.h"

#include "DocBlock.h"
#include "LumwiseView.h"
#include "PixelWalk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{

// The base class keeps the layout, the bitmap and the painting; this adds only the fill for one
// element type. T has to match the stored samples, since the walk reads each of them as sizeof(T)
// bytes.
template <class T> class CView2DPortT : public CView2DPort
{
  public:
    using CView2DPort::CView2DPort;
    void RenderBitmap(int first, int end) override;
};

// Clears byte `offset` of every pixel of the rows.
void ClearComponent(BYTE* rows, int count, int width, int pixelBytes, int offset, int64_t stride)
{
    for (int r = 0; r < count; ++r) {
        BYTE* p = rows + r * stride + offset;
        for (int i = 0; i < width; ++i, p += pixelBytes)
            *p = 0;
    }
}

// Reads the plane's rows as one block and writes them into the locked bitmap, one channel after
// the other. Once DIBLock has succeeded, each way out has to unlock.
template <class T> void CView2DPortT<T>::RenderBitmap(int first, int end)
{
    CLumwiseDoc* doc = m_pDoc;
    CLumwiseView* view = m_pView;
    if (!doc->HasRelatedFLDoc())
        view->m_current.Clip(doc->m_aSize, 0);
    const int x = XAxis(), y = YAxis();
    first = std::max(first, 0);
    end = std::min(end, doc->m_aSize[y]);
    if (first >= end || !m_hDib)
        return;
    BITMAPINFO* bi = DIBLock(m_hDib);
    if (!bi)
        return;
    if (m_bDirect) {
        DIBUnlock(m_hDib);
        return;
    }
    const int depth = bi->bmiHeader.biBitCount;
    const int width = int(DIBWidth(bi)), height = int(DIBHeight(bi));
    const int pixelBytes = depth / 8;
    // DIB rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which take 16 bytes.
    const int64_t stride = ((int64_t(width) * depth + 31) / 32) * 4;
    // Sampled bitmaps (a picture smaller than half the data) take every (step + 1)-th sample.
    const int sx = m_aStep[x] + 1, sy = m_aStep[y] + 1;
    // Rounded outward, so that a partly covered step is drawn too: with sy 3, first 4 and end 10
    // give bitmap rows 1 to 3.
    const int bFirst = first / sy;
    const int bEnd = std::min((end + sy - 1) / sy, height);
    if ((depth != 8 && depth != 24) || bFirst >= bEnd || !doc->m_pDataHolder) {
        DIBUnlock(m_hDib);
        return;
    }
    BYTE* rows = DibData(bi) + bFirst * stride;
    const int count = bEnd - bFirst;
    // The division drops an incomplete last step, so extent[x] stays inside the axis: 10 samples
    // at sx 3 give 3 columns and an extent of 9.
    const int columns = std::min(width, doc->m_aSize[x] / sx);

    int64_t from[7] = {}, extent[7] = {};
    // The block is one sample thick at the current index. The assignments after the loop open the
    // channel, x and y axes, so they have to come later.
    for (int a = 1; a < 7; ++a) {
        from[a] = a < 6 ? view->m_current[a] : 0;
        extent[a] = 1;
    }
    from[1] = 0;
    extent[1] = doc->m_aSize[1];
    from[x] = 0;
    extent[x] = int64_t(columns) * sx;
    from[y] = int64_t(bFirst) * sy;
    // The document may end inside the last step. dataRows rounds up because that step's first row
    // still exists: 10 rows at sy 3 give 4.
    extent[y] = std::min(int64_t(count) * sy, int64_t(doc->m_aSize[y]) - from[y]);
    lw::CDocBlock block(doc->m_pDataHolder, from, extent, false);
    const int dataRows = static_cast<int>((extent[y] + sy - 1) / sy);

    const CDocMap& map = view->m_docMap;
    int channels[3] = {-1, -1, -1};
    int nBytes = 1;
    if (depth == 8) {
        channels[0] = map.m_nChannel;
    } else {
        nBytes = 3;
        for (int i = 0; i < 3; ++i)
            channels[i] = i < map.m_aRgbChannel.GetSize() ? map.m_aRgbChannel[i] : -1;
    }
    for (int b = 0; b < nBytes; ++b) {
        const int c = channels[b];
        // A display byte without a usable channel goes black. In a 24-bit pixel only that byte is
        // cleared, so the other two components survive.
        if (c < 0 || c >= doc->m_aSize[1] || !block.Data() || c >= map.m_aBlackLevel.GetSize()) {
            if (depth == 8)
                for (int r = 0; r < count; ++r)
                    std::memset(rows + r * stride, 0, size_t(width));
            else
                ClearComponent(rows, count, width, pixelBytes, b, stride);
            continue;
        }
        const lw::ChannelStretchMap<T> stretch(doc->m_nDataType, map.m_aBlackLevel[c], map.m_aSaturation[c],
                                               map.m_aGamma[c]);
        const lw::SampleBlock samples =
            lw::SampleBlock::Rows(block.Data() + c * block.Step(1), sizeof(T), columns, block.Step(x) * sx,
                                  dataRows, block.Step(y) * sy);
        // Starts at component b, so that stepping by pixelBytes leaves the pixel's other
        // components alone.
        BYTE* target = rows + b;
        lw::WalkLines(samples, 1, [&](const lw::SampleLine& line) {
            stretch.MapLine(line.data, line.count, line.step, target + line.pos[2] * stride, pixelBytes);
        });
        // Rows of the bitmap beyond the data stay black.
        for (int r = dataRows; r < count; ++r)
            ClearComponent(rows + r * stride, 1, width, pixelBytes, b, stride);
    }
    DIBUnlock(m_hDib);
}

} // namespace

CViewPort* CreateView2DPort(CLumwiseView* view, int pixelType, int docIndex)
{
    if (!lw::IsPixelTypeIn(lw::PixelTypes::All, pixelType))
        return nullptr;
    return lw::DispatchPixelType(pixelType, [&]<class T>() -> CViewPort* {
        return new (std::nothrow) CView2DPortT<T>(view, docIndex);
    });
}
