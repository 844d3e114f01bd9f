// The tool bar's annotation tools.

#include "AnnotationTools.h"

#include "AnnText.h"
#include "LumwiseView.h"

namespace lw::annotations
{

bool IsAnnotationTool(UINT tool)
{
    switch (tool) {
    case ID_ANN_TEXT:
        return true;
    default:
        return false;
    }
}

LwTracker* RunAnnotationTool(CLumwiseView* view, UINT tool, UINT flags, CPoint point)
{
    if (!view)
        return nullptr;
    LwTracker* made = nullptr;
    switch (tool) {
    case ID_ANN_TEXT: {
        auto* text = new CAnnText(view, point);
        made = text;
        text->OnViewLButtonDlbClk(flags, point);
        break;
    }
    default:
        return nullptr;
    }
    view->TrackSetFocus(made, false);
    if (view->m_hWnd)
        view->SetFocus();
    return made;
}

} // namespace lw::annotations
