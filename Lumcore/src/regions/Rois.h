#pragma once
// CRois, the spots manager of one document: the ordered list of the document's spots and their
// numbers, the worker that measures them (SpotWorker.cpp), the average and profile result
// documents (SpotResult.cpp), its switches, observers, events and info lines. CRoisStopDuringChange
// is the spot lock every change of spots is made under.
//
// Lock order: on the GUI thread the spot lock (exclusive, no time-out) before the document's
// buffer lock (shared) before a view's drawing lock; the worker takes the source's buffer lock and
// then the spot lock, both shared with 10 ms tries, and writes a result document under that
// document's own buffer lock too (exclusive, 10 ms), so a result document that closes meanwhile
// is never written.
//
// THREAD-SAFETY: GUI thread, except SetInvalid, IsInvalid, WaitForInvalid, WaitForDone and the
// worker's own members; the results (m_Results, m_AreaPixels) are read under the spot lock.

#include "BufRefPropPage.h"
#include "CIndex.h"
#include "DocumentWork.h"
#include "ListCtrlEx.h"
#include "LumcoreExport.h"
#include "LwButton.h"
#include "LwComboBox.h"
#include "LwDocOwner.h"

#include "LockSemaphore.h"
#include "mfc/CArray.h"
#include "mfc/CWinThread.h"
#include "mfc/afxcmn.h"
#include "win32/kernel.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class CAnnRoi;
class CAnnPolyLine;
class CLumwiseDoc;
class CDocument;
class CLumwiseView;

// The option of a further axis: the view's slice, a graph along it, or the sum over it.
enum VkSpotDimensionOption : int {
    vkCurrentSlice = 0,
    vkCreateGraph = 1,
    vkIntegrateAll = 2,
};

// The documents acquired together with a document (its acquisition controller's list, which
// holds the document itself); false when the document has no controller. The acquisition code
// installs it when the library loads; a manager that needs it without it reports it by name.
using RoisRelatedDocsHook = bool (*)(CLumwiseDoc* doc, std::vector<CLumwiseDoc*>& related);
LUMCORE_API RoisRelatedDocsHook SetRoisRelatedDocsHook(RoisRelatedDocsHook hook);

// What a manager remembers of its document's scan raster (entries 2 and 3 are used).
struct SScanRaster {
    int size[6] = {};
    CString unit[6];
    double origin[6] = {};
    double scale[6] = {};
};

class CAnnRoiList : public CArray<CAnnRoi*, CAnnRoi*>
{
};
class CAnnPolyLineArray : public CArray<CAnnPolyLine*, CAnnPolyLine*>
{
};
class CDoubleArray : public CArray<double, double>
{
};
// Rows of doubles; the rows go with the list.
class CDoubleArrayList : public CArray<CDoubleArray*, CDoubleArray*>
{
  public:
    ~CDoubleArrayList();
    // n rows (new ones empty), each of width entries.
    void SetRows(INT_PTR n, INT_PTR width);
};

class LUMCORE_API CRois : public CLwBufRefPropPage, public ILwDocOwner, public ILwDocumentWork
{
  public:
    // Binds itself to doc when doc has no manager yet (and starts the worker); else stays unbound.
    explicit CRois(CLumwiseDoc* doc);
    ~CRois() override;

    // --- The spot list ---
    void AddRoi(CAnnRoi* spot, int pos);
    void RemoveRoi(CAnnRoi* spot);
    int FindRoi(const CAnnRoi* spot) const;
    int FindActiveRoi();
    COLORREF GetColor(int i) const;
    static bool IsPolyLine(const CAnnRoi* spot);
    int GetCount() const { return static_cast<int>(m_RoiList.GetSize()); }
    CAnnRoi* GetRoi(int i) const { return i >= 0 && i < m_RoiList.GetSize() ? m_RoiList[i] : nullptr; }
    // The colour and, when still empty, the name of a new spot (the number it will get).
    void SetUniqueColorName(CAnnRoi* spot, int number);
    void SetColor(int i, COLORREF colour, int record, int notify);
    void OnSetFocusRoi(CAnnRoi* spot);
    // The axis results are graphed along (4 or 5) and its size; 1 and 1 without a graph.
    int GetGraphDim(int* size = nullptr) const;
    // The axis of the average document that runs over the spots: 3 with a graph axis, else 2.
    int GetSpotDim() const;
    int GetDimOption(int axis) const;
    void SetDimOption(int axis, int option);

    // --- Events: codes 2 changed, 3 new, 4 deleted, others refresh the row only ---
    void RoiChanged(const CAnnRoi* spot, long code);
    void CacheRoiEvents(BOOL begin);
    // Told of every reported event (code, 1-based index): the scriptable spots object listens here.
    void (*m_pfnSpotEvent)(CRois* rois, long code, int index, CAnnRoi* spot) = nullptr;

    // --- Switches ---
    void OnManualEnableAverage_(BOOL on);
    void OnEnableAverage_();
    void AutoEnableAverage();
    void OnManualEnableProfile_(BOOL on);
    void OnEnableProfile_();
    void AutoEnableProfile();
    void EnsureAverageDoc();

    // --- Result documents (SpotResult.cpp) ---
    BOOL CheckDoc(int create, int dim);
    BOOL CheckAverageDoc(int create, int dim);
    BOOL CheckProfileDoc(int create, int dim);
    void CloseAverageDoc();
    void CloseProfileDoc();
    // The frame of the result document's first view, shown normally, goes to profile section
    // "Spot", key ("GraphPos", "ProfilePos") as "left,top,right,bottom" in its parent's client
    // area: the next result window of the kind opens there.
    static void StoreFramePlace(CLumwiseDoc* doc, const char* key);
    CLumwiseDoc* GetAverageDoc() const { return m_bufAverage.m_pDoc; }
    CLumwiseDoc* GetProfileDoc() const { return m_bufProfile.m_pDoc; }

    // --- Observers ---
    UINT OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam) override;
    void OnDestroyBuf(void* item, CLumwiseDoc* doc) override;
    void OnResizeBuf(void* item, CLumwiseDoc* doc) override;
    void OnInvalidateView(void* item, CLumwiseDoc* doc, CIndexRange& range) override;
    void OnActivateView(void* item, CLumwiseDoc* doc, int activate, int second) override;
    void OnLabelsChanged(void* item, CLumwiseDoc* doc) override;
    void OnReleaseOwnedDoc(CLumwiseDoc* doc) override;
    void OnAddRefOwnedDoc(CLumwiseDoc* doc) override;

    // --- Area and export (SpotExport.cpp) ---
    // Spot index's area by its last measured pixel count, in the document's units (prefixes
    // raised, exponents appended: "um2", "um*s"); FALSE for an index out of range.
    BOOL CalculateSpotAreaWithUnit(int index, double& area, CString& unit);
    // The results as comma-separated text (one line per spot, and per graph index), written
    // through the safe save: a failure leaves the old file and is shown; with the average off, one
    // pass is measured first. S_OK or E_FAIL.
    // A failure's text, shown in its box, goes to failure as well (the caller's own error).
    HRESULT Export(CString path, CString* failure = nullptr);

    // --- Spots in related documents and scan raster changes (RoisSync.cpp) ---
    // Sends the spots' text lines to the managers of the related documents.
    void CopyRois();
    void OnSyncSpots() { CopyRois(); }
    // Makes this manager's spots those of the text (one line per spot, in order): a spot of the
    // line's type takes its fields, others give way to a new spot of the line's type.
    void SyncRois(CRois* from, const char* text);
    // The document's x/y calibration changed: the spots follow onto the same sample area.
    void NewScanRaster();
    void RestoreInitialScanRaster();
    // One line per spot, in list order.
    CString GetSpotsText() const;

    // --- Info lines ---
    void GetInfo(CString& text, const char* prefix, int flags);
    void SetInfo(CString& text, const char* prefix);

    // --- The worker (SpotWorker.cpp) ---
    void StartThread();
    void StopThread();
    // Results must be measured again (any thread); nothing without spots or with both switches off.
    void SetInvalid();
    BOOL IsInvalid() const;
    BOOL WaitForInvalid(DWORD ms) const;
    // TRUE when the worker is idle within ms (INFINITE waits without limit).
    BOOL WaitForDone(DWORD ms) const;
    // Waits for the worker's pass with the modal wait dialog "Waiting for the spot thread to process
    // the new data", which the user may cancel (GUI thread): 0 once the pass is done, E_FAIL when
    // cancelled, E_ABORT when such a wait on this manager is open already.
    long WaitForPass();
    // ILwDocumentWork: the worker runs and has not measured the spots since their last change.
    bool IsDocumentWorkBusy() const final;
    // The failure of the worker, shown on the GUI thread; empty while none happened.
    CString GetWorkerError() const;

    CLumwiseDoc* GetSourceDoc() const { return m_bufRef.m_pDoc; }

    // --- The page "Spots Of Interest" (RoisPage.cpp); every handler works without the window ---
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // The columns: Spot, Color, (Bleach with a bleaching device), Area, one per channel.
    void InitList();
    // The rows follow the spots: names, selection, bleach flags.
    void SyncList();
    // Refreshes the area, mean and bleach cells of row wParam; -1 for a row that is not there.
    afx_msg LRESULT OnWmApp(WPARAM wParam, LPARAM lParam);
    // The cell texts of an area (with its unit) and of a mean.
    static CString FormatArea(double area, const CString& unit);
    static CString FormatMean(double value);
    void OnEnableAverage();
    void OnEnableProfile();
    void _OnDim4Option();
    void _OnDim5Option();
    void OnDim4Option();
    void OnDim5Option();
    void OnUseUnits();
    void OnComboBleachOption();
    void OnButtonDelete();
    void OnButtonDeleteAll();
    void OnButtonCopy();
    void OnButtonPaste();
    void OnButtonClone();
    void OnButtonShowChannelDoc();
    void OnButtonExport();
    // The data-series switch (1531): its document shown or closed by the box's check.
    void OnButtonShowRilletDoc();
    // A renamed row: the text becomes the row's and its spot's name.
    void OnEndlabeleditListRoi(int row, const char* text);
    // A click on a row's cell: the colour dialog in column 1, the bleach box in the Bleach column.
    void OnClickListCell(int row, int column);

    CListCtrlEx m_listRois;
    CComboBox m_cbBleach;
    CLwButton m_btnShowChannelDoc;
    CLwButton m_btnDelete;
    CLwButton m_btnDeleteAll;
    CLwButton m_btnCopy;
    CLwButton m_btnPaste;
    CLwButton m_btnClone;
    CLwButton m_btnShowRilletDoc;
    CProgressCtrl m_progress;
    int m_nFirstResultColumn = 2;
    int m_nBleachColumn = -1;
    int m_nColumns = 0;
    int m_nShownProgress = -1;
    int m_nBleachItem = -1;
    // What the Cut and Cut All buttons record.
    CString m_strDeleteScript;
    CString m_strDeleteAllScript;

    // --- Data model ---
    CLwComboBox m_cbDim4Option{1};
    CLwComboBox m_cbDim5Option{1};
    CLwButton m_btnEnableAverage;
    CLwButton m_btnEnableProfile;
    CLwButton m_btnUseUnits;
    CAnnRoi* m_pFocusRoi = nullptr;
    int m_nFocusRoi = -1;
    CAnnRoiList m_RoiList;
    CAnnPolyLineArray m_PolyLines;
    CDWordArray m_AreaPixels;
    CDoubleArrayList m_Results;
    // Guards the worker's writes of a row of m_AreaPixels and m_Results against the page's reads.
    mutable std::mutex m_resultsLock;
    CLockSemaphore m_lockRois;
    int m_nEventCacheDepth = 0;
    CWinThread* m_pThread = nullptr;
    std::atomic<int> m_nProgress{0};
    std::atomic<BOOL> m_bResultsReady{FALSE};
    std::atomic<BOOL> m_bAbort{TRUE};
    std::atomic<BOOL> m_bStop{FALSE};
    std::atomic<bool> m_bWorkerUp{false};
    // Set while the results are invalid; m_evDone while the worker is idle. Changed as a pair
    // under m_csWork, so the done event is never set while the work event is.
    HANDLE m_evWork = nullptr;
    HANDLE m_evDone = nullptr;
    mutable std::mutex m_csWork;
    std::atomic<BOOL> m_bAverageOn{TRUE};
    std::atomic<BOOL> m_bProfileOn{TRUE};
    std::atomic<int> m_nPassesDone{0};
    std::atomic<int> m_nProfilePasses{0};
    std::atomic<int> m_nAveragePasses{0};
    int m_nSyncDepth = 0;
    SScanRaster m_rasterLast;
    SScanRaster m_rasterInitial;
    BOOL m_bNoRaster = TRUE;
    BOOL m_bCopyPending = FALSE;
    CBufRefItem m_bufAverage;
    // The data-series document of the spectra, or null (DataSeriesLink.cpp).
    CDocument* m_pRilletDoc = nullptr;
    CBufRefItem m_bufProfile;
    BOOL m_bManualAverage = 0;
    BOOL m_bAutoAverage = 0;
    int m_nAverageRefs = 0;
    BOOL m_bManualProfile = 1;
    BOOL m_bAutoProfile = 0;
    int m_nProfileRefs = 0;

    // The events cached while a bracket is open: code, 1-based index, spot.
    struct CachedEvent {
        long code;
        int index;
        CAnnRoi* spot;
    };
    CArray<CachedEvent, const CachedEvent&> m_cachedEvents;

    // The worker's pass bodies; the thread function.
    void ThreadFunc();
    void ThreadCalculateAverage();
    void ThreadCalculateProfile();

    // The views' positions of the spots, taken on the GUI thread for the worker.
    void SnapshotPositions();
    CIndex SpotPosition(int b) const;

  protected:
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    afx_msg void OnItemchangedListRoi(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDblclkListRoi(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

  private:
    // Runs a clipboard button's call on the active view's selection under the spot lock.
    // which: 0 delete the selected, 1 delete all, 2 copy, 3 paste, 4 duplicate.
    void SelectionButton(int which);
    // Fires the events and a pending copy once the outermost bracket closes.
    void FlushSpotEvents();
    // Reports a failure of the worker on the GUI thread (handed to it with lw::PostToGuiThread).
    void ReportWorkerError(const CString& text);
    static UINT WorkerEntry(LPVOID self);
    // The counts the worker and SetInvalid read on any thread.
    std::atomic<int> m_spotCount{0};
    std::atomic<int> m_polyLineCount{0};
    DWORD m_dwOwnerThread = 0;
    mutable std::mutex m_positionLock;
    std::vector<CIndex> m_spotPositions;
    mutable std::mutex m_errorLock;
    CString m_strWorkerError;
};

// The manager of doc, or null (no document, no spots).
LUMCORE_API CRois* FindRois(const CLumwiseDoc* doc);

// View alignment: the views numbered viewNumber of doc's average and profile documents (and, for
// a result document, of its source) show the channel; channel or viewNumber -1: once for each
// view of doc with its own channel and number.
LUMCORE_API void SyncCurrentWithSpotDocs(CLumwiseDoc* doc, int channel, int viewNumber);

// The spot lock: taken on the manager of a document, a view's document, a manager's source or a
// spot's view's document; nothing when there is none. Releasing it aborts the running pass and
// marks the results invalid; the outermost exclusive release makes the missing result documents;
// the spot events made meanwhile fire when the outermost bracket closes.
class LUMCORE_API CRoisStopDuringChange
{
  public:
    CRoisStopDuringChange(CLumwiseView* view, int kind);
    CRoisStopDuringChange(CLumwiseDoc* doc, int kind);
    CRoisStopDuringChange(CRois* rois, int kind);
    CRoisStopDuringChange(CAnnRoi* spot, int kind);
    ~CRoisStopDuringChange();
    // A held lock is never copied: both objects would release it.
    CRoisStopDuringChange(const CRoisStopDuringChange&) = delete;
    CRoisStopDuringChange& operator=(const CRoisStopDuringChange&) = delete;

    CLumwiseDoc* m_pDoc = nullptr;
    int m_nKind = 0;

  private:
    void Start(CLumwiseDoc* doc, int kind);
    void Lock(CRois* rois, int kind);
    void Unlock(CRois* rois);
};

// Result documents' axes: copies the description of axis srcAxis of src to axis dstAxis of dst;
// TRUE when anything changed.
LUMCORE_API BOOL copytags(CLumwiseDoc* src, int srcAxis, CLumwiseDoc* dst, int dstAxis);
