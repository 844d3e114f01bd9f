#pragma once
// CRoi, the cropping area: a box of a source document (a start and an end per axis 1 to 5, as
// fractions of the source's size, always snapped to whole indices) and the cropped document it
// owns, whose pixels are a live window into the source's store (no copy). Three trackers on a
// view of the source edit the box (the planes x-y, x-z and z-y of the orthogonal display), and its
// page edits it by numbers. Changes of the source's data reach the cropped document range to
// range, data written into the cropped document are reported back to the source, and the source's
// size and labels follow. Closing either document ends the cropping area.
//
// THREAD-SAFETY: made and edited on the GUI thread. Invalidations may arrive on the thread that
// writes the source; they only map the range and pass it on. Lock order: the cropping area's own
// lock, then the source's buffer or view-list lock, then the view's drawing lock.

#include "BufRef.h"
#include "CroppingAreaPage.h"
#include "LockSemaphore.h"
#include "LwTracker.h"

#include "mfc/CRect.h"

class CLumwiseView;
class CRoi;

class LUMCORE_API CRoiTracker : public LwTracker
{
  public:
    CRoiTracker(CRoi* owner, UINT ownerId);
    ~CRoiTracker() override;
    // Keys go to the cropping area first (Delete ends it); the others are swallowed there.
    BOOL OnViewKeyDown(UINT key, UINT repeat, UINT flags) override;
    CString GetInfo() override { return CString(); }
};

class LUMCORE_API CRoi : public CCompilation
{
  public:
    static constexpr int kDefining = 0x10;

    // view may be null (a view of the source is looked up), rect too (the default box).
    CRoi(CLumwiseDoc* source, CLumwiseView* view, const RECT* rect, int flags);
    ~CRoi() override;

    void CreateCroppedDocument(CLumwiseView* view, const RECT* rect);
    // Snaps the box to whole indices and makes the cropped document follow it.
    void ApplyRanges();
    // The tracker of the display axes h and v: its box from its rectangle (fromTracker), and its
    // rectangle from the box.
    void SyncTracker(int tracker, BOOL fromTracker, CRect& rect, int h, int v);

    // "Cropped <title> <n>" with the smallest n no open document has.
    static CString CroppedTitle(CLumwiseDoc* source);

    CLumwiseDoc* Source() const { return m_srcItem.m_pDoc; }
    CLumwiseDoc* Cropped() const { return m_dstItem.m_pDoc; }
    CLumwiseView* TrackerView() const { return m_tracker[0].m_pView; }

    UINT OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam) override;
    void OnDestroyBuf(void* item, CLumwiseDoc* doc) override;
    void OnResizeBuf(void* item, CLumwiseDoc* doc) override;
    void OnInvalidateView(void* item, CLumwiseDoc* doc, CIndexRange& range) override;
    void OnActivateView(void* item, CLumwiseDoc* doc, int activate, int viewFlag) override;

    int m_nState = 0;
    CLockSemaphore m_lock;
    int m_bDestroyed = 0;
    CBufRefItem m_srcItem;
    CBufRefItem m_dstItem;
    CRoiTracker m_tracker[3];
    CRoiPage m_page;
    double m_dStart[6] = {0, 0, 0, 0, 0, 0};
    double m_dEnd[6] = {1, 1, 1, 1, 1, 1};
    CIndex m_offset;
    CIndex m_size;
    int m_bBusy = 0;
    int m_bBoundingBox = 1;
    int m_nFlags = 0;

  private:
    // The calibration of the cropped document's axes 1 to 5 from the source and the box.
    void CopyCalibration();
    void SetTrackersVisible(CLumwiseView* view, int mode);
    void AttachTrackers(CLumwiseView* view);
    void DetachTrackers();
};

// The "New Cropping Area" sheet on the document (or the view's, or the active one): the cropping
// area when confirmed, else null.
LUMCORE_API CRoi* NewCroppingArea(CLumwiseDoc* doc, CLumwiseView* view);
// A cropping area with the default box on the active view (the Data menu's "&Crop").
LUMCORE_API void CreateCroppingArea();
