#pragma once
// The worker of a filter page: one thread that runs the page's filter over the planes of the
// source into the destination, once (Once) or continuously (Enable): then it filters every plane,
// sleeps, filters the planes an acquisition finishes in the source and makes a full pass again
// after every change of a setting (Restart). The filter page derives from it. The thread lives
// as long as the worker and waits between runs (a run of a start is woken, not created; a new
// thread would wait for a processor first): it is made again only for another priority.
//
// THREAD-SAFETY: the GUI thread starts, stops and restarts the worker and changes the settings;
// the worker thread runs the filter; OnSourceInvalidate comes from the thread that writes the
// source. The settings and flags are atomics, the plane counters are guarded by m_lock.

#include "DocumentWork.h"
#include "Filter.h"
#include "win32/types.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class CIndexRange;

class LUMCORE_API CFilterWorker : public CFilterHost, public ILwDocumentWork
{
  public:
    CFilterWorker();
    // Joins a worker that still runs (the page stops it before, with StopThread).
    ~CFilterWorker() override;
    CFilterWorker(const CFilterWorker&) = delete;
    CFilterWorker& operator=(const CFilterWorker&) = delete;

    // The documents and the filter (not owned; its host becomes this worker). GUI thread, with
    // the worker stopped.
    void SetDocuments(CLumwiseDoc* source, CLumwiseDoc* destination);
    void SetFilter(CFilter* filter);
    CFilter* GetFilter() const { return m_pFilter; }

    // CFilterHost
    CLumwiseDoc* GetSource() override { return m_pSource; }
    CLumwiseDoc* GetDestination() override { return m_pDestination; }
    double GetSizeX() override { return m_dSizeX; }
    double GetSizeY() override { return m_dSizeY; }
    void SetSizeX(double value) override { m_dSizeX = value; }
    BOOL IsUpdateDuringEnable() override { return m_bUpdateDuringEnable; }
    BOOL IsStopRequested() override { return m_bStop; }
    CIndex GetPlanePos() override;
    // Posts PBM_SETPOS to m_hProgress when it is set.
    void PostProgress(int position) override;
    // A new full pass from plane 0 once the plane in progress is done.
    void Restart() override;

    // "Enable": starts continuous filtering, or stops a running worker.
    void OnEnable();
    // "Once": one pass over every plane at normal priority (idle while the display is updated);
    // returns when it has ended, delivering the messages sent to this thread meanwhile (the wait
    // of WaitForOnce). A one-plane pass at normal priority whose last Once, with the same filter,
    // sizes and source, filtered in less than kShortOnceSeconds runs on the calling thread instead:
    // it ends before the worker's wake-up and the wake-up of its end could run on a loaded machine.
    void OnOnce();
    static constexpr double kShortOnceSeconds = 0.005;
    // Starts a worker for a full pass (stopping one that runs).
    void StartThread();
    // Stops the worker after its current plane and joins it, delivering sent messages meanwhile
    // (the worker may be resizing the destination through this thread); shows the failure of a
    // worker that ended by one.
    void StopThread();
    // A change of the source from any thread: a finished plane (the change reaches its last line)
    // is filtered while continuous filtering runs.
    void OnSourceInvalidate(CLumwiseDoc* doc, const CIndexRange& range);
    // Asks a running worker to stop after its current plane, without waiting for it.
    void RequestStop();

    // A run was started and not yet stopped (StopThread).
    bool HasThread() const { return m_bRunning; }
    // Planes are pending: the worker is filtering.
    bool IsBusy() const;
    // ILwDocumentWork: IsBusy.
    bool IsDocumentWorkBusy() const override { return IsBusy(); }
    // The failure text of the last worker that ended by one, taken out.
    CString TakeFailure();

    // Settings (profile section "Filter" on the page).
    std::atomic<double> m_dSizeX{3.0};
    std::atomic<double> m_dSizeY{3.0};
    std::atomic<BOOL> m_bUpdateDuringEnable{FALSE};
    std::atomic<BOOL> m_bAutoBestFit{FALSE};
    // The page's progress bar and Enable button, when its window exists.
    std::atomic<HWND> m_hProgress{nullptr};
    std::atomic<HWND> m_hEnableButton{nullptr};

  protected:
    // Filters and shows the plane at the current position (worker thread).
    virtual void DoNextPlane();
    // The processing-ended notice (code 9, value 1, this host) to the source's listeners.
    virtual void OnProcessingEnded();
    // The Enable button shown pressed or released (posted).
    virtual void OnEnableState(BOOL pressed);
    // The worker ended by a failure (worker thread); the text is kept for the GUI thread.
    virtual void OnFailed(const CString& text);
    // The wait of Once for the worker's end: delivers the messages sent to this thread meanwhile.
    virtual void WaitForOnce();

  private:
    // Whether the plane being made is the last of its pass (worker thread).
    bool EndsThePass();
    static DWORD WINAPI ThreadStart(LPVOID self);
    DWORD ThreadFunc();
    // One run: the passes until a stop, the end of Once or a failure.
    void RunPasses();
    // The thread at m_nPriority, made when there is none or it has another priority; false when
    // it could not be made.
    bool EnsureThread();
    // Ends and joins the thread (with no run).
    void EndThread();
    // Measures the plane just made in the destination and gives the document the range of every
    // plane made so far (worker thread), so a best fit after each plane walks no store; false when
    // the plane could not be measured.
    bool NoteDestinationPlane(const CIndex& pos);
    void JoinThread();
    int64_t PlaneCount();
    // Arms a full pass and starts it on the thread, or runs it here (then it has ended on return).
    void StartRun(bool here);

    // What a Once's time depends on: the filter, its sizes, the source's type and sizes.
    struct OnceWork {
        const CFilter* filter = nullptr;
        double sizeX = 0, sizeY = 0;
        int type = 0;
        int sizes[6] = {};
        bool operator==(const OnceWork&) const = default;
    };
    OnceWork CurrentOnceWork() const;
    // The last Once, and whether its run (the passes, without the hand-offs) was short.
    OnceWork m_shortOnce;
    bool m_bShortOnce = false;
    // The time of the last run's passes, set as the run ends; whether Once's pass reached its end.
    std::atomic<double> m_dRunSeconds{0};
    std::atomic<bool> m_bOnceEnded{false};

    CLumwiseDoc* m_pSource = nullptr;
    CLumwiseDoc* m_pDestination = nullptr;
    CFilter* m_pFilter = nullptr;
    HANDLE m_hThread = nullptr;
    int m_nThreadPriority = 0;
    // Wakes the thread for a run, or to end (m_bQuit).
    HANDLE m_evStart = nullptr;
    // Set while no run is under way.
    HANDLE m_evRunEnded = nullptr;
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bQuit{false};
    HANDLE m_event = nullptr;
    std::atomic<BOOL> m_bStop{TRUE};
    std::atomic<BOOL> m_bOnce{TRUE};
    int m_nPriority = -15;
    mutable std::mutex m_lock;
    CIndex m_planePos;
    int64_t m_nPlane = -1;
    int64_t m_nPlaneEnd = -1;
    CString m_strFailure;
    bool m_bFailed = false;
    // The range of each plane made (index plane + planes * volume) and of all of them; the worker
    // thread's while it runs, reset with each start.
    struct PlaneRange {
        bool measured = false;
        std::vector<double> maxMin;
        std::vector<bool> seen;
    };
    std::vector<PlaneRange> m_planeRanges;
    PlaneRange m_madeRange;
};
