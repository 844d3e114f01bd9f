// The table of annotation kinds with a text form.

#include "AnnotationKinds.h"

#include "AnnRect.h"
#include "LwTracker.h"

namespace
{

LwTracker* MakeRect(CLumwiseView* view, const char* fields)
{
    auto* spot = new CAnnRect(view, CPoint(0, 0), LwTracker::solidLine | LwTracker::resizeInside);
    spot->SetInfo(fields);
    return spot;
}

// Text, rulers, cross-hairs, colour legends, the other spots and events join as they come.
const AnnotationKind kKinds[] = {
    {CAnnRect::g_szRoiType, true, &MakeRect},
};

} // namespace

const AnnotationKind* FindAnnotationKind(std::string_view typeName)
{
    for (const AnnotationKind& kind : kKinds)
        if (typeName == kind.typeName)
            return &kind;
    return nullptr;
}
