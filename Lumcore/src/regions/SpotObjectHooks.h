#pragma once
// What the scriptable spot objects bring to the spots: every spot's Spot object, made and bound in
// the spot's constructor (the spot holds one reference) and unbound and released in its
// destructor, and the spot events of a document's manager, which its Spots object raises. The
// script folder fills them when the library loads; a spot made without them reports it
// ("SpotObjectHooks::<member>").
//
// THREAD-SAFETY: filled while the library loads; called on the GUI thread.

#include "LumcoreExport.h"

struct IUnknown;
class CAnnRoi;
class CRois;

namespace lw
{

struct SpotObjectHooks {
    IUnknown* (*attach)(CAnnRoi* spot) = nullptr;
    void (*detach)(IUnknown* object) = nullptr;
    // code 2 changed, 3 new, 4 deleted; index from 1. Queued while a change of spots holds the
    // manager's change lock (queued), fired at once otherwise.
    void (*event)(CRois* rois, long code, int index, CAnnRoi* spot, bool queued) = nullptr;
    // The outermost holder of the change lock let go: the queued events fire in order.
    void (*flush)(CRois* rois) = nullptr;
};

LUMCORE_API SpotObjectHooks SetSpotObjectHooks(const SpotObjectHooks& hooks);
LUMCORE_API const SpotObjectHooks& GetSpotObjectHooks();

} // namespace lw
