#pragma once
// The view's setting statements as cases to replay: each records one statement of the view and
// names the state it gives. The statement runners of the view objects' tests and of the program's
// macro replay share them.

#include "LumwiseView.h"

#include <functional>
#include <vector>

namespace lw::test
{

struct ViewStatementCase {
    const char* what;
    std::function<void()> record;
    std::function<bool()> state;
    ViewPortMode mode = vpm2DImage;
};

// The view's switches and settings, the tiled port skipping tilesToSkip tiles.
inline std::vector<ViewStatementCase> ViewSettingCases(CLumwiseView* view, int tilesToSkip)
{
    return {
        {"SynchronizePosition", [] { CLumwiseView::RecordSynchronizePosition(0); },
         [view] { return view->m_nSynchronize == 0; }},
        {"UpdatePosition", [] { CLumwiseView::RecordUpdatePosition(0); },
         [view] { return view->m_nLive == 0; }},
        {"ShowCursor", [] { CLumwiseView::RecordShowCursor(1); },
         [view] { return view->m_nShowCursor == 1; }},
        {"IgnoreAspectRatio", [] { CLumwiseView::RecordIgnoreAspectRatio(1); },
         [view] { return view->m_nIgnoreAspect == 1; }},
        {"UseUnits", [] { CLumwiseView::RecordUseUnits(0); }, [view] { return view->m_nUseUnits == 0; }},
        {"ShowVerticalScale", [] { CLumwiseView::RecordShowVerticalScale(1); },
         [view] { return view->m_nVerAxis == 1; }},
        {"ShowHorizontalScale", [] { CLumwiseView::RecordShowHorizontalScale(1); },
         [view] { return view->m_nHorAxis == 1; }},
        {"ForceIntegralZoomFactor", [] { CLumwiseView::RecordForceIntegralZoomFactor(1); },
         [view] { return view->m_nIntZoom == 1; }},
        {"ForceWindowHeightToImageHeight", [] { CLumwiseView::RecordForceWindowHeightToImageHeight(1); },
         [view] { return view->m_nWindowSizeFixed == 0; }},
        {"ShowIndexPosition", [] { CLumwiseView::RecordForceShowIndexPosition(0); },
         [view] { return view->m_nShowIndex == 0; }, vpm3DTiled},
        {"TilesToSkip", [tilesToSkip] { CLumwiseView::RecordTileToSkip(tilesToSkip); },
         [view, tilesToSkip] { return view->m_nTilesToSkip == tilesToSkip; }, vpm3DTiled},
    };
}

} // namespace lw::test
