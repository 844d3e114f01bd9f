// The tool bar's annotation tools.

#include "AnnotationTools.h"

#include "AnnColScale.h"
#include "AnnEvent.h"
#include "AnnRuler.h"
#include "AnnText.h"
#include "CroppingArea.h"
#include "CrossHair.h"
#include "LumwiseView.h"

#include "BstrFormat.h"
#include "VkRecording.h"
#include "mfc/CWinApp.h"

#include <string>

namespace lw::annotations
{

// These are the same ids that RunAnnotationTool handles in its switch; a new tool must be added to
// both, or it is either not recognised or answered with null.
bool IsAnnotationTool(UINT tool)
{
    switch (tool) {
    case ID_ANN_TEXT:
    case ID_ANN_RULER:
    case ID_ANN_EVENT:
    case ID_ANN_COLOR_LEGEND:
    case ID_ANN_REGION:
    case ID_ANN_CROSS_HAIR:
        return true;
    default:
        return false;
    }
}

void PointerToDragStart(CLumwiseView* view, CPoint pressed, CPoint start)
{
    if (!view || !view->m_hWnd)
        return;
    view->ClientToScreen(&pressed);
    // The pointer is moved only while it still stands on the pressed pixel. If the user has
    // already moved on, or the position can't be read, it stays where it is, so the drag doesn't
    // pull it back.
    POINT now{};
    if (!::GetCursorPos(&now) || now.x != pressed.x || now.y != pressed.y)
        return;
    view->ClientToScreen(&start);
    ::SetCursorPos(start.x, start.y);
}

LwTracker* RunAnnotationTool(CLumwiseView* view, UINT tool, UINT flags, CPoint point)
{
    if (!view)
        return nullptr;
    // A drag follows only a pressed button; without one the tracking loop would wait for a release.
    const bool drag = (flags & MK_LBUTTON) != 0;
    LwTracker* made = nullptr;
    switch (tool) {
    case ID_ANN_TEXT: {
        auto* text = new CAnnText(view, point);
        made = text;
        text->OnViewLButtonDlbClk(flags, point);
        break;
    }
    case ID_ANN_RULER: {
        auto* ruler = new CAnnRuler(view, point.x, point.y);
        made = ruler;
        // The drag starts at the corner opposite the press: with a 4 by 4 rectangle, a press at
        // (50, 50) starts it at (54, 54).
        if (drag)
            ruler->OnTrack(view, point + ruler->m_rect.Size(), FALSE, nullptr);
        break;
    }
    case ID_ANN_COLOR_LEGEND: {
        auto* legend = new CAnnColScale(view, point);
        made = legend;
        if (drag)
            legend->OnTrack(view, point + legend->m_rect.Size(), FALSE, nullptr);
        break;
    }
    case ID_ANN_REGION: {
        // A press at (100, 50) gives the box (100, 50) to (116, 66).
        const CRect box(point, point + CSize(16, 16));
        auto* roi = new CRoi(view->GetDocument(), view, &box, 0);
        CRoiTracker& tracker = roi->m_tracker[0];
        if (!tracker.m_pView)
            return nullptr;
        // The corner is read from the tracker rather than from the box, so the drag starts at the
        // rectangle the tracker really has.
        const CPoint corner = tracker.m_rect.BottomRight();
        // The pointer must be on the corner before OnTrack starts, otherwise the first mouse
        // position would differ from the drag's start by the size of the box.
        if (drag)
            PointerToDragStart(view, point, corner);
        if (drag)
            tracker.OnTrack(view, corner, FALSE, nullptr);
        made = &tracker;
        break;
    }
    case ID_ANN_CROSS_HAIR: {
        auto* tool = new CCrossHair(view, point);
        // The line tracker, not the tool, is dragged, focused and returned, as MakeCrossHair also
        // does.
        CCrossHairTrack* track = tool->FirstTrack();
        if (!track) {
            const std::string message = "unexpected failure " __FILE__ " " + std::to_string(__LINE__);
            AfxMessageBox(message.c_str(), MB_ICONEXCLAMATION);
            return nullptr;
        }
        if (drag)
            track->OnTrack(view, point + track->m_rect.Size(), FALSE, nullptr);
        made = track;
        break;
    }
    // An event is placed at the press without a drag, and its creation is recorded here with the
    // point in client coordinates.
    case ID_ANN_EVENT:
        made = new CAnnEvent(view, point, 1, 1, UINT(-1));
        lw::RecordStatement(
            BstrFormatW(u"\tDataDocuments.ActiveView.Annotations.New vkEventAnnotation, %d, %d\r",
                        int(point.x), int(point.y)));
        break;
    default:
        return nullptr;
    }
    // Every tool that made something ends here: the new tracker gets the view's tracker focus,
    // then the window takes the keyboard focus so that keys such as Escape and Delete reach the
    // view. The early returns above leave both as they were.
    view->TrackSetFocus(made, false);
    if (view->m_hWnd)
        view->SetFocus();
    return made;
}

} // namespace lw::annotations
