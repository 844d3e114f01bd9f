// The spots managers reach the documents acquired together through the acquisition controller.

#include "AcqCtrl.h"
#include "LumwiseDoc.h"
#include "PPOp.h"
#include "Rois.h"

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
        const RoisRelatedDocsHook old = SetRoisRelatedDocsHook(&RelatedDocs);
        if (old)
            SetRoisRelatedDocsHook(old);
    }
} g_installRelatedDocs;

} // namespace
