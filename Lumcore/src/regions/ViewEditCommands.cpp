// CLumwiseView: cut, copy and paste of the annotations and spots of a view (the Edit menu).

#include "LumwiseView.h"

#include "AnnRoi.h"
#include "MultipleSelect.h"

#include "VkRecording.h"

#include <vector>

void CLumwiseView::OnEditCopy()
{
    try {
        m_multiSelect.CopySelectedAnnotations(lw::IsRecording());
    }
    LUMDOC_CATCH_BOX("CLumwiseView::OnEditCopy")
}

void CLumwiseView::OnEditCut()
{
    try {
        const bool recording = lw::IsRecording();
        // What the copy takes is what the cut removes: every selected annotation, spots or not.
        // Deleting the spots may take others with them: a tracker is looked at only while the
        // view still holds it.
        const std::vector<LwTracker*> copied = m_multiSelect.SelectedAnnotations();
        m_multiSelect.CopySelectedAnnotations(recording);
        bool spots = false;
        for (LwTracker* tracker : copied)
            spots = spots || dynamic_cast<CAnnRoi*>(tracker) != nullptr;
        if (spots)
            m_multiSelect.DeleteSelectedSpots(recording);
        for (LwTracker* tracker : copied) {
            if (!m_multiSelect.Holds(tracker) || dynamic_cast<CAnnRoi*>(tracker))
                continue;
            delete tracker;
            lw::RecordStatement(CBString("\tDataDocuments.ActiveView.Annotations.ActiveAnnotation.Delete\r"));
        }
    }
    LUMDOC_CATCH_BOX("CLumwiseView::OnEditCut")
}

void CLumwiseView::OnEditPaste()
{
    try {
        m_multiSelect.PasteSelectedAnnotations(lw::IsRecording(), TRUE);
        if (m_hWnd)
            SetFocus();
    }
    LUMDOC_CATCH_BOX("CLumwiseView::OnEditPaste")
}
