#pragma once
// The annotation tool bar's tools that make annotations other than spots (text, ruler, event,
// colour legend, cross-hair, cropping area): which of them exist, and the making of one at a
// clicked point of a view.
//
// THREAD-SAFETY: GUI thread only.

#include "AnnotateCommands.h"
#include "LumcoreExport.h"

#include "mfc/CRect.h"

class CLumwiseView;
class LwTracker;

namespace lw::annotations
{

// True for the tools this file makes.
LUMCORE_API bool IsAnnotationTool(UINT tool);
// Makes the tool's object at the point and tracks or opens it as the tool does; the object made
// (for a cross-hair its first line tracker), or null.
LUMCORE_API LwTracker* RunAnnotationTool(CLumwiseView* view, UINT tool, UINT flags, CPoint point);
// Puts the pointer on the handle a new shape's drag starts from (view points), unless the pointer
// has left the press point already: in a quick drag the handle then follows the pointer from its
// first move, so the release lands where the user let go.
LUMCORE_API void PointerToDragStart(CLumwiseView* view, CPoint pressed, CPoint start);

} // namespace lw::annotations
