// The per-type section render of the 3-D orthogonal port: without colour schemes each channel's
// values map to display bytes through its dark level, saturation and gamma (the stretch map the
// 2-D port uses), one kernel template over the element types, walking the section's rows through
// the block walker; with colour schemes the section goes to the view's render request.

#include "View3DPort.h"

#include "DocBlock.h"
#include "LumwiseView.h"
#include "PixelWalk.h"
#include "View2DRender.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{

template <class T> class CView3DPortT : public CView3DPort
{
  public:
    using CView3DPort::CView3DPort;
    BOOL RenderBitmap(HDIB dib, int h, int v, BOOL related) override;
};

template <class T> BOOL CView3DPortT<T>::RenderBitmap(HDIB dib, int hPos, int vPos, BOOL related)
{
    CLumwiseDoc* doc = m_pDoc;
    CLumwiseView* view = m_pView;
    if (!doc->HasRelatedFLDoc())
        view->m_current.Clip(doc->m_aSize, 0);
    if (HasSchemes())
        return RenderSchemeSection(dib, hPos, vPos, related);
    if (!dib || !doc->m_pDataHolder)
        return FALSE;
    BITMAPINFO* bi = DIBLock(dib);
    if (!bi)
        return FALSE;
    const int h = Axis(hPos), v = Axis(vPos);
    const int depth = bi->bmiHeader.biBitCount;
    const int width = int(DIBWidth(bi)), height = int(DIBHeight(bi));
    const int pixelBytes = depth / 8;
    const int64_t stride = ((int64_t(width) * depth + 31) / 32) * 4;
    const int sh = m_aStep[h] + 1, sv = m_aStep[v] + 1;
    const int columns = std::min(width, doc->m_aSize[h] / sh);
    const int rows = std::min(height, doc->m_aSize[v] / sv);
    if ((depth != 8 && depth != 24) || columns <= 0 || rows <= 0) {
        DIBUnlock(dib);
        return FALSE;
    }
    const lw::CDocBlock* section = SectionBlock(hPos, vPos, columns, rows);
    if (!section) {
        DIBUnlock(dib);
        return FALSE;
    }
    const lw::CDocBlock& block = *section;
    BYTE* bits = DibData(bi);
    std::memset(bits, 0, size_t(stride) * height);
    const CDocMap& map = view->m_docMap;
    int channels[3] = {-1, -1, -1};
    int components = 1;
    if (depth == 8) {
        channels[0] = map.m_nChannel;
    } else {
        components = 3;
        for (int i = 0; i < 3; ++i)
            channels[i] = i < map.m_aRgbChannel.GetSize() ? map.m_aRgbChannel[i] : -1;
    }
    for (int b = 0; b < components; ++b) {
        const int c = channels[b];
        // A channel the document does not have gives zero bytes (already cleared).
        if (c < 0 || c >= doc->m_aSize[1] || c >= map.m_aBlackLevel.GetSize())
            continue;
        const lw::ChannelStretchMap<T> stretch(doc->m_nDataType, map.m_aBlackLevel[c], map.m_aSaturation[c],
                                               map.m_aGamma[c]);
        const lw::SampleBlock samples =
            lw::SampleBlock::Rows(block.Data() + c * block.Step(1), sizeof(T), columns, block.Step(h) * sh,
                                  rows, block.Step(v) * sv);
        BYTE* target = bits + b;
        lw::WalkLines(samples, 1, [&](const lw::SampleLine& line) {
            stretch.MapLine(line.data, line.count, line.step, target + line.pos[2] * stride, pixelBytes);
        });
    }
    DIBUnlock(dib);
    return TRUE;
}

} // namespace

CViewPort* CreateView3DPort(CLumwiseView* view, int pixelType, int docIndex)
{
    if (!lw::IsPixelTypeIn(lw::PixelTypes::All, pixelType))
        return nullptr;
    return lw::DispatchPixelType(pixelType, [&]<class T>() -> CViewPort* {
        return new (std::nothrow) CView3DPortT<T>(view, docIndex);
    });
}
