#pragma once
// CPpOpCompilation, the point-operation engine: runs one operation (CPpOp) line by line over a
// destination and up to two sources (or constants) on a worker thread of its own, once over the
// existing data or continuously while the sources report new lines. Pages derive from it; the
// kernels (PpKernels.h) read the fields of the current line. The worker thread lives as long as
// the engine and waits between runs (made again only for another priority): a start wakes it
// instead of making a thread, which would first wait for a processor.
//
// THREAD-SAFETY: owner calls (StartThread, StopThread, SetMax, binding) and document events such as
// resize and destroy run on the GUI thread; the worker runs the lines; OnInvalidateView comes on the
// thread that changed a source. The fill limits, the position and the geometry are shared under
// m_fillLock; a line is read under the documents' shared buffer locks and stored under the
// destination's exclusive one (m_lineLock comes before either).

#include "BufRef.h"
#include "CIndex.h"
#include "DocumentWork.h"
#include "LumcoreExport.h"
#include "mfc/CArray.h"
#include "mfc/winuser.h"
#include "win32/types.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CLumwiseDoc;
class CPpOp;
class CPpQuality;
class CWinThread;
class CWnd;

namespace lw
{
struct SampleBlock;
}

class LUMCORE_API CPpOpCompilation : public CCompilation, public ILwDocumentWork
{
  public:
    // Posted to the page while a run goes: wParam the control (the count, 1255), lParam the number
    // it shows. The pages that show a run take it.
    static constexpr UINT kCountMessage = WM_APP + 100;

    // page: the window that shows the run (check box 1007, progress bar 1012, count 1255), or null.
    CPpOpCompilation(CWnd* page, CPpOp* op);
    ~CPpOpCompilation() override;
    CPpOpCompilation(const CPpOpCompilation&) = delete;
    CPpOpCompilation& operator=(const CPpOpCompilation&) = delete;

    UINT OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam) override;
    void OnDestroyBuf(void* item, CLumwiseDoc* doc) override;
    void OnResizeBuf(void* item, CLumwiseDoc* doc) override;
    void OnInvalidateView(void* item, CLumwiseDoc* doc, CIndexRange& range) override;
    void OnActivateView(void* item, CLumwiseDoc* doc, int activate, int first) override;

    // Waits until there is a line to process or a stop; the stop state.
    virtual int WaitForNextLine();
    virtual DWORD ThreadFunc();
    // whole 1: all existing data (then new data); 0: new data only.
    virtual void StartThread(int whole);
    // keepStop 0 requests the stop; otherwise only waits for the end the worker reaches itself.
    // 1 when a worker existed. Keeps sent messages flowing while it waits (GUI thread).
    virtual int StopThread(int keepStop);
    // Takes the page's window and its Enable check and progress bar as where the worker posts
    // (GUI thread). A run starts with them; a page whose window is made again while its run goes
    // on (moved from its own sheet into the view-properties sheet) takes the new ones.
    void TakePageWindows();

    // Recomputes the geometry and arms the run.
    void SetMax(int whole);
    int IsInvalid();
    // 0 to go on, non-zero to end the run.
    int DoNextLine();
    int NextLineDone(int axis);

    // Waits for the worker to idle (or end) / to end, dispatching sent messages meanwhile (a
    // resize the worker has carried out on this thread). FALSE on time-out.
    BOOL WaitIdle(DWORD milliseconds);
    BOOL WaitStopped(DWORD milliseconds);
    // Whether a worker exists and runs.
    BOOL IsRunning() const;
    // A run was started and not yet stopped (StopThread).
    bool HasWorker() const { return m_bWorker.load(); }
    // ILwDocumentWork: a running worker has lines still to do (it is not idle).
    bool IsDocumentWorkBusy() const final;

    // The working line as elements of T.
    template <class T> T* WorkLine() { return reinterpret_cast<T*>(m_aLine.GetData()); }

    // Starts the result over (a page's Reset): waits for the line being processed, then clears the
    // destination (with clear), the pass count and the quality; the worker goes on after it.
    void ResetRun(BOOL clear);

    // On the worker after a running result's end-of-pass evaluation (m_nFrame counts the pass).
    virtual void OnPassEnd() {}

    // Called on the worker after a fault ended the run; shows the text on the GUI thread once.
    void ReportFault(const CString& text);

    CWnd* m_pPage;
    // The worker thread, between runs too.
    CWinThread* m_pThread;
    std::atomic<int> m_bStop;
    int m_bWholeRange;
    int m_bOnce;
    int m_nPriority;
    int m_bAutoBestFit;
    int m_bDstLost;
    int m_bFollowSource;
    HANDLE m_evWork;
    HANDLE m_evIdle;
    HANDLE m_evStopped;
    CArray<double, double> m_aLine;
    std::atomic<int> m_nFrame;
    int m_bFrameAxis;
    int m_bPageFlag;
    CPpOp* m_pOp;
    double m_dConst1;
    CBufRefItem m_src1;
    double m_dConst2;
    CBufRefItem m_src2;
    CBufRefItem m_dst;
    CIndex m_valid1;
    CIndex m_valid2;
    CIndex m_pos;
    CIndex m_end;
    int m_nDims;
    int m_nTotal;
    int m_nX;
    int m_nChannels;
    int m_nType1;
    int m_nType2;
    int m_nWorkType;
    BYTE* m_pLine1;
    BYTE* m_pLine2;
    BYTE* m_pLineDst;
    // The destination's line as it was before this step, laid out as m_pLineDst (its steps): what
    // an operand that is the destination reads. It is m_pLineDst itself unless the operation
    // writes the whole line (CPpOp::StoresWholeLine).
    BYTE* m_pLineDstIn;

    // Of the current line: the destination's type, the byte steps between channels and between
    // pixels of each line (from the blocks the lines lie in; a missing source has null line).
    int m_nDstType;
    int64_t m_nStepC1, m_nStepX1;
    int64_t m_nStepC2, m_nStepX2;
    int64_t m_nStepCDst, m_nStepXDst;
    // How the stores convert (kStore...): by the plain rules; limited to the destination's range,
    // when the working type was widened so that it holds the values of a byte and a char (or a word
    // and a short) operand; or keeping the low bits of every value, a plain copy's widened line.
    int m_nStoreMode;
    static constexpr int kStorePlain = 0;
    static constexpr int kStoreLimited = 1;
    static constexpr int kStoreLowBits = 2;
    // Source 1's mask of shown channels (bit c, modulo 32), for the average's kernels.
    int m_nChannelMask;
    // The quality accumulators and stops of the page that runs a running-result operation.
    CPpQuality* m_pQuality;
    // The current line's position on axis 3 (a band's lines each have their own).
    int m_nLine = 0;
    // A helper that runs part of a band: the run it works for (null for a run of its own).
    CPpOpCompilation* m_pOwnerRun = nullptr;
    // The ratio page's "Mask Pixels darker than:", for the ratio's intensity kernels.
    int m_bMaskDarker = 0;

  protected:
    // The worker's procedure.
    static UINT ThreadProc(LPVOID self);
    // The calibration, labels and units of a source go to the destination.
    void CopyCalibration(CLumwiseDoc* src);
    // Code 9 (w = 1, l = this) to source 1's observers: the run is idle.
    void NotifyIdle();
    void PostToPage(int control, UINT message, WPARAM wParam, LPARAM lParam);
    BOOL WaitPumping(HANDLE handle, DWORD milliseconds);
    // One pass over all data (a page's "Once"): starts the worker, waits for its end in steps of
    // 100 ms, dispatching sent messages and the page's progress bar's (control 1012) meanwhile.
    void RunOncePumping();
    void StopWorker(int keepStop);
    // The worker thread at m_nPriority, made when there is none or it has another priority.
    bool EnsureWorkerThread();
    // Ends and joins the worker thread (with no run).
    void EndWorkerThread();
    // The worker thread's loop: a run (ThreadFunc) each time it is woken, until m_bQuit.
    UINT WorkerLoop();

    // Guards the fill limits, the position, the end and the axis count, and the work event's
    // state together with them.
    std::mutex m_fillLock;
    std::mutex m_faultLock;
    // Held by the worker over the work of a line and over the end of a pass; ResetRun takes it.
    // Taken before any buffer lock (the store waits for the exclusive one while holding it).
    std::mutex m_lineLock;
    CString m_strFault;
    bool m_bFaultReported;
    // The page's windows (TakePageWindows), read by the worker.
    std::atomic<HWND> m_hPageWnd;
    std::atomic<HWND> m_hEnableWnd;
    std::atomic<HWND> m_hProgressWnd;
    // Set while a run exists, from its start until StopThread (read by the invalidating thread).
    std::atomic<bool> m_bWorker;
    // Wakes the worker thread for a run, or to end (m_bQuit); set while no run is under way.
    HANDLE m_evStart = nullptr;
    HANDLE m_evRunEnded = nullptr;
    std::atomic<bool> m_bQuit{false};
    int m_nThreadPriority = 0;

  private:
    enum class StoreResult { stored, lost, failed };
    // Copies the computed lines (lines of the band from pos on axis 3, lineStep bytes apart) into
    // the destination under its exclusive lock (the caller holds no buffer lock); lost when the
    // destination's geometry no longer holds them.
    StoreResult StoreLine(CLumwiseDoc* dst, const lw::SampleBlock& line, int64_t lineStep, int lines,
                          const CIndex& pos, int dims, bool frameAxis, int frame);
    // Under m_fillLock: the lines from m_pos on axis 3 that one step may take (the band), at most
    // maxLines: up to the fill limit when it lies on the same plane, else to the end of the axis.
    int BandLocked(int maxLines) const;
    int IsInvalidLocked();
    // passEnd: called after a complete pass; a pass that follows starts from the first line.
    int WaitForLine(bool passEnd);
    // Whether an invalidation from begin reaches lines the worker has read in this pass (or reads
    // now). Under m_fillLock.
    bool ReachesReadLinesLocked(const CIndex& begin) const;

    // Under m_fillLock: counts the armings (SetMax) and the returns to a restart line, so that the
    // worker does not step or carry from a position that was set meanwhile.
    int m_nArm;
    // The worker's: the arming its current line began under.
    int m_nLineArm;
    // Under m_fillLock: the worker is on the lines from m_pos (m_nBand of them on axis 3).
    bool m_bInLine;
    int m_nBand;
    // The worker's: the position on axis 3 of the band's first line.
    int m_nBandLine = 0;
    // Under m_fillLock: lines the worker had already read were invalidated while it ran; it goes
    // back to m_restart once it has caught up, unless a new pass takes them in first.
    bool m_bRestart;
    CIndex m_restart;
    // The worker's copy of the destination's lines (the band), which the kernels write.
    std::vector<BYTE> m_aDstLine;
    // Runs the lines [from, to) of the band on pc (this run or the helper).
    void RunLines(CPpOpCompilation* pc, int from, int to, BYTE* dst, BYTE* dstIn, int64_t dstStep,
                  BYTE* first1, int64_t step1, BYTE* first2, int64_t step2);
    // The threads a band's lines may be shared by, this run's worker included.
    static constexpr int kMaxBandShares = 4;
    // The later parts of a band's lines, for operations that split them (CPpOp::SplitsLines): run
    // objects of the worker's with this run's line fields and quality sums of their own, made on
    // the owner's thread when a run starts. Used only inside a step, under its locks.
    std::array<std::unique_ptr<CPpOpCompilation>, kMaxBandShares - 1> m_aHelper;
    std::array<std::unique_ptr<CPpQuality>, kMaxBandShares - 1> m_aHelperQuality;
};
