// Every spot's Spot object and the spot events of the documents' Spots objects, installed when the
// library loads.

#include "AnnRoi.h"
#include "LumwiseDoc.h"
#include "Rois.h"
#include "SpotObjectHooks.h"
#include "VkSpot.h"
#include "VkSpots.h"
#include "win32/hookowners.h"

namespace
{

// The reference added here belongs to the caller and is the one DetachSpot releases; null means
// the object could not be created.
IUnknown* AttachSpot(CAnnRoi* spot)
{
    CVkSpotObject* object = CVkSpotObject::CreateInstance();
    if (!object)
        return nullptr;
    object->AddRef();
    object->Attach(spot);
    return static_cast<ISpot*>(object);
}

void DetachSpot(IUnknown* unknown)
{
    // The cast goes back through ISpot, the way AttachSpot came. The object lets go of the spot
    // before the release, because a script may still hold it afterwards.
    static_cast<CVkSpotObject*>(static_cast<ISpot*>(unknown))->Attach(nullptr);
    unknown->Release();
}

CVkSpots* SpotsOf(CRois* rois)
{
    CLumwiseDoc* doc = rois ? rois->GetSourceDoc() : nullptr;
    if (!doc || !doc->m_pSpotsObject)
        return nullptr;
    return static_cast<CVkSpotsObject*>(static_cast<ISpots*>(doc->m_pSpotsObject));
}

void SpotEvent(CRois* rois, long code, int index, CAnnRoi* spot, bool queued)
{
    CVkSpots* spots = SpotsOf(rois);
    if (!spots)
        return;
    // A handler may drop the last outside reference to the Spots object, so this one keeps it
    // alive until the event call returns.
    CComPtr<IUnknown> keep(spots->GetUnknown());
    CComPtr<IDispatch> object;
    // Attach takes over the reference without adding another; the pointer releases it at the end.
    object.Attach(lw::SpotObjectOf(spot));
    if (queued)
        spots->QueueSpotEvent(code, index, object);
    else
        spots->FireSpotEvent(code, index, object);
}

void FlushSpotEvents(CRois* rois)
{
    if (CVkSpots* spots = SpotsOf(rois)) {
        CComPtr<IUnknown> keep(spots->GetUnknown());
        spots->FirePendingSpotEvents();
    }
}

// Starts from the hooks in place, so a hook whose claim is refused keeps its present function.
const bool g_spotHooksInstalled = [] {
    lw::SpotObjectHooks hooks = lw::GetSpotObjectHooks();
    if (lw::ClaimHook("SpotObjectHooks::attach", "Lumcore/src/script/SpotObjects.cpp"))
        hooks.attach = &AttachSpot;
    if (lw::ClaimHook("SpotObjectHooks::detach", "Lumcore/src/script/SpotObjects.cpp"))
        hooks.detach = &DetachSpot;
    if (lw::ClaimHook("SpotObjectHooks::event", "Lumcore/src/script/SpotObjects.cpp"))
        hooks.event = &SpotEvent;
    if (lw::ClaimHook("SpotObjectHooks::flush", "Lumcore/src/script/SpotObjects.cpp"))
        hooks.flush = &FlushSpotEvents;
    lw::SetSpotObjectHooks(hooks);
    return true;
}();

} // namespace
