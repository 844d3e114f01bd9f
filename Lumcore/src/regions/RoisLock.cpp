// The spot lock: changes of spots are made under it, and its release starts a new measurement.

#include "Rois.h"

#include "AnnRoi.h"
#include "LumwiseView.h"

// Holds a document's spots still from construction to destruction, whichever of view, document,
// manager or spot the caller has at hand. Start looks up the document's manager and locks nothing
// when there is none. Lock takes the shared or exclusive hold and records its kind, by which
// Unlock picks the matching release.
CRoisStopDuringChange::CRoisStopDuringChange(CLumwiseView* view, int kind)
{
    Start(view ? view->GetDocument() : nullptr, kind);
}

CRoisStopDuringChange::CRoisStopDuringChange(CLumwiseDoc* doc, int kind)
{
    Start(doc, kind);
}

CRoisStopDuringChange::CRoisStopDuringChange(CRois* rois, int kind)
{
    Start(rois ? rois->GetSourceDoc() : nullptr, kind);
}

CRoisStopDuringChange::CRoisStopDuringChange(CAnnRoi* spot, int kind)
{
    CLumwiseView* view = spot ? spot->m_pView : nullptr;
    Start(view ? view->GetDocument() : nullptr, kind);
}

void CRoisStopDuringChange::Start(CLumwiseDoc* doc, int kind)
{
    CRois* rois = FindRois(doc);
    if (!rois)
        return;
    m_pDoc = doc;
    Lock(rois, kind);
}

CRoisStopDuringChange::~CRoisStopDuringChange()
{
    // The manager is looked up again by its document, so one that went away during the hold is not
    // touched.
    if (CRois* rois = m_pDoc ? FindRois(m_pDoc) : nullptr)
        Unlock(rois);
}

void CRoisStopDuringChange::Lock(CRois* rois, int kind)
{
    if (m_nKind)
        Unlock(rois);
    rois->CacheRoiEvents(TRUE);
    if (kind == CSemLock::eLockExclusive) {
        rois->m_lockRois.LockExclusive(INFINITE);
        m_nKind = CSemLock::eLockExclusive;
    } else {
        rois->m_lockRois.Lock(INFINITE);
        m_nKind = CSemLock::eLockShared;
    }
}

void CRoisStopDuringChange::Unlock(CRois* rois)
{
    if (m_nKind == CSemLock::eLockShared) {
        rois->CacheRoiEvents(FALSE);
        rois->m_bAbort = TRUE;
        rois->SetInvalid();
        rois->m_lockRois.Release();
    } else if (m_nKind == CSemLock::eLockExclusive) {
        // With nested exclusive holds the count is still 2 at the inner release, so CheckDoc runs
        // once, at the outer one.
        if (rois->m_lockRois.GetLockCount() == 1)
            rois->CheckDoc(1, -1);
        rois->m_bAbort = TRUE;
        rois->SetInvalid();
        rois->m_lockRois.ReleaseExclusive();
        rois->CacheRoiEvents(FALSE);
    }
    m_nKind = 0;
}
