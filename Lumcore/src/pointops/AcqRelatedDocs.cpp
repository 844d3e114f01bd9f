// The spots managers reach the documents acquired together, and the cross-hair the acquisition's
// information text, through the acquisition controller.

#include "AcqCtrl.h"
#include "CrossHair.h"
#include "LumwiseDoc.h"
#include "PPOp.h"
#include "Rois.h"

#include "win32/hookowners.h"

namespace
{

bool RelatedDocs(CLumwiseDoc* doc, std::vector<CLumwiseDoc*>& related)
{
    CAcqCtrl* ctrl = doc ? doc->GetAcqCtrl() : nullptr;
    if (!ctrl)
        return false;
    CLwDocArray docs;
    ctrl->AcqGetRelatedDocs(docs);
    related.assign(docs.GetData(), docs.GetData() + docs.GetSize());
    return true;
}

bool AcqInfo(CLumwiseDoc* doc, CString& info)
{
    CAcqCtrl* ctrl = doc ? doc->GetAcqCtrl() : nullptr;
    if (!ctrl)
        return false;
    info = ctrl->AcqGetInfo();
    return true;
}

// Installed when the library loads, unless a program set its own.
struct InstallRelatedDocs {
    InstallRelatedDocs()
    {
        if (lw::ClaimHook("RoisRelatedDocsHook", "Lumcore/src/pointops/AcqRelatedDocs.cpp"))
            SetRoisRelatedDocsHook(&RelatedDocs);
        if (lw::ClaimHook("CrossHairAcqInfoHook", "Lumcore/src/pointops/AcqRelatedDocs.cpp"))
            SetCrossHairAcqInfoHook(&AcqInfo);
    }
} g_installRelatedDocs;

} // namespace
