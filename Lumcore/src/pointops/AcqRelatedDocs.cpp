// The spots managers reach the documents acquired together through the acquisition controller.

#include "AcqCtrl.h"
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

// Installed when the library loads, unless a program set its own.
struct InstallRelatedDocs {
    InstallRelatedDocs()
    {
        if (lw::ClaimHook("RoisRelatedDocsHook", "Lumcore/src/pointops/AcqRelatedDocs.cpp"))
            SetRoisRelatedDocsHook(&RelatedDocs);
    }
} g_installRelatedDocs;

} // namespace
