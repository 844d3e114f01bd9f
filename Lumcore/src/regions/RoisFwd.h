#pragma once
// What the spots use of their document's spots manager (CRois, made with the document's first
// spot and kept in CLumwiseDoc::m_pRois). The manager's code installs these hooks when the
// library loads; a call that needs a missing one reports it ("RoisHooks::<name>") and leaves the
// manager's part out.
//
// THREAD-SAFETY: GUI thread, as the spots themselves.

#include "LumcoreExport.h"

#include "win32/types.h"

class CAnnRoi;
class CLumwiseDoc;
class CRois;

struct RoisHooks {
    // Makes the document's manager and binds it to the document (m_pRois); the manager made.
    CRois* (*create)(CLumwiseDoc* doc) = nullptr;
    // CRois::AddRoi: the spot at the position (negative or beyond the end: appended), numbered.
    void (*addRoi)(CRois* rois, CAnnRoi* spot, int position) = nullptr;
    // CRois::RemoveRoi: the spots behind it are renumbered.
    void (*removeRoi)(CRois* rois, CAnnRoi* spot) = nullptr;
    // The number of spots in the list.
    int (*getCount)(CRois* rois) = nullptr;
    // The spot's list position, -1 when it is not in the list.
    int (*findRoi)(CRois* rois, const CAnnRoi* spot) = nullptr;
    // The results must be measured again.
    void (*setInvalid)(CRois* rois) = nullptr;
    // code 2 changed, 3 new, 4 deleted (other values refresh the list row only).
    void (*roiChanged)(CRois* rois, const CAnnRoi* spot, long code) = nullptr;
    // A colour no other spot has and, when the spot has no name, the number as a unique name.
    void (*setUniqueColorName)(CRois* rois, CAnnRoi* spot, int number) = nullptr;
    // CRois::SetColor (list position, colour, record, notify).
    void (*setColor)(CRois* rois, int index, COLORREF color, int record, int notify) = nullptr;
    // CRois::CheckDoc (0, -1): the result documents follow names and colours.
    void (*checkDoc)(CRois* rois, int what, int index) = nullptr;
    // The focused spot (null: none).
    void (*onSetFocusRoi)(CRois* rois, CAnnRoi* spot) = nullptr;
    // CRoisStopDuringChange on the document's spots: exclusive hold (lock true) and its release
    // (lock false), which marks the results invalid.
    void (*stopDuringChange)(CLumwiseDoc* doc, bool lock) = nullptr;
};
LUMCORE_API RoisHooks SetRoisHooks(const RoisHooks& hooks);
LUMCORE_API const RoisHooks& GetRoisHooks();

// Holds the document's spots still (CRoisStopDuringChange, exclusive) while it lives.
class LUMCORE_API CRoisChangeHold
{
  public:
    explicit CRoisChangeHold(CLumwiseDoc* doc);
    ~CRoisChangeHold();
    CRoisChangeHold(const CRoisChangeHold&) = delete;
    CRoisChangeHold& operator=(const CRoisChangeHold&) = delete;

  private:
    CLumwiseDoc* m_pDoc;
};
