// The table of annotation kinds with a text form.

#include "AnnotationKinds.h"

#include "AnnColScale.h"
#include "AnnEllipse.h"
#include "AnnEvent.h"
#include "AnnPoint.h"
#include "AnnPolyLine.h"
#include "AnnPolygon.h"
#include "AnnRect.h"
#include "AnnRuler.h"
#include "AnnText.h"
#include "CrossHair.h"
#include "LwTracker.h"
#include "SpotText.h"

namespace
{

constexpr UINT kSpotStyle = LwTracker::solidLine | LwTracker::resizeInside;

// Unlike the makers that go through Checked, this one returns its spot whatever the fields hold.
LwTracker* MakeRect(CLumwiseView* view, const char* fields)
{
    auto* spot = new CAnnRect(view, CPoint(0, 0), kSpotStyle);
    spot->SetInfo(fields);
    return spot;
}

// A spot whose line is out of bounds is not made (its reader traced why).
template <class Spot> LwTracker* Checked(Spot* spot, const char* fields)
{
    // On success the caller gets the spot; on failure it is deleted here and null is returned, so
    // users of the table must expect null from a maker.
    if (spot->ReadInfo(fields))
        return spot;
    delete spot;
    return nullptr;
}

LwTracker* MakeEllipse(CLumwiseView* view, const char* fields)
{
    // The point (0, 0) is only a start value; the spot is returned only after ReadInfo has
    // accepted the fields.
    return Checked(new CAnnEllipse(view, CPoint(0, 0), kSpotStyle), fields);
}

LwTracker* MakePoint(CLumwiseView* view, const char* fields)
{
    return Checked(new CAnnPoint(view, CPoint(0, 0), kSpotStyle), fields);
}

LwTracker* MakePolygon(CLumwiseView* view, const char* fields)
{
    return Checked(new CAnnPolygon(view, 0, 0, kSpotStyle), fields);
}

LwTracker* MakePolyLine(CLumwiseView* view, const char* fields)
{
    return Checked(new CAnnPolyLine(view, 0, 0, kSpotStyle), fields);
}

LwTracker* MakeText(CLumwiseView* view, const char* fields)
{
    // The constructor takes the fields itself, so there is no separate reading step and no failure
    // to report.
    return new CAnnText(view, fields);
}

LwTracker* MakeRuler(CLumwiseView* view, const char* fields)
{
    return new CAnnRuler(view, fields);
}

LwTracker* MakeEvent(CLumwiseView* view, const char* fields)
{
    auto* event = new CAnnEvent(view, CPoint(0, 0), 1, 1, UINT(-1));
    event->SetInfo(fields);
    return event;
}

LwTracker* MakeColorLegend(CLumwiseView* view, const char* fields)
{
    return new CAnnColScale(view, fields);
}

// A cross-hair stands in the view as its first line tracker.
LwTracker* MakeCrossHair(CLumwiseView* view, const char* fields)
{
    auto* tool = new CCrossHair(view, fields);
    // The caller receives the line tracker, not the CCrossHair that was made, and null if the tool
    // has no first line.
    return tool->FirstTrack();
}

// The first row with a matching name wins, so names must differ. The flag is true for the five
// spot kinds, which the caller must add to the spots manager; a new kind needs the right value
// here.
const AnnotationKind kKinds[] = {
    {"CrossHair", false, &MakeCrossHair},           {"ColorLegend", false, &MakeColorLegend},
    {CAnnText::g_szRoiType, false, &MakeText},      {CAnnRuler::g_szRoiType, false, &MakeRuler},
    {CAnnRect::g_szRoiType, true, &MakeRect},       {CAnnPoint::g_szRoiType, true, &MakePoint},
    {CAnnPolygon::g_szRoiType, true, &MakePolygon}, {CAnnPolyLine::g_szRoiType, true, &MakePolyLine},
    {CAnnEllipse::g_szRoiType, true, &MakeEllipse}, {CAnnEvent::g_szRoiType, false, &MakeEvent},
};

} // namespace

const AnnotationKind* FindAnnotationKind(std::string_view typeName)
{
    // The whole name must match, including case: "CrossHair" is found, "crosshair" is not. The
    // returned pointer refers to the static table, so it stays valid and must not be freed.
    for (const AnnotationKind& kind : kKinds)
        if (typeName == kind.typeName)
            return &kind;
    return nullptr;
}
