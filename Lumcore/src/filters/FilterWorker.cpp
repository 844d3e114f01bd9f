/*
 * Runs a filter plane by plane from a source document into a destination, on a thread kept between
 * runs or, for a short single pass, on the calling thread. A start arms the plane counters under
 * m_lock and hands the run to RunPasses, which makes one plane per turn through DoNextPlane and
 * sleeps on m_event once the armed planes are done. New source planes and changed settings move
 * the end of the pass and set that event. A stop sets m_bStop, ends the sleep and waits for
 * m_evRunEnded; only after that may the documents or the filter change.
 */
#include "FilterWorker.h"

#include "BufRef.h"
#include "LumwiseDoc.h"
#include "ViewMessages.h"
#include "VkVbaError.h"
#include "mfc/commctrl.h"
#include "mfc/winuser.h"
#include "win32/kernel.h"
#include "win32/message.h"
#include "win32/thread.h"

#include <algorithm>
#include <chrono>

namespace
{

// Waits for the object while delivering the messages other threads send to this thread.
void WaitDelivering(HANDLE object)
{
    for (;;) {
        const DWORD r = ::MsgWaitForMultipleObjects(1, &object, FALSE, INFINITE, 0);
        // A failed wait returns too, since looping on a bad handle would spin without end.
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED || r == WAIT_ABANDONED_0)
            return;
    }
}

} // namespace

CFilterWorker::CFilterWorker()
{
    // Manual reset: it stays set while planes are pending, so IsBusy can poll it without using up
    // the signal.
    m_event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Auto reset: one signal starts one run.
    m_evStart = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_evRunEnded = ::CreateEventA(nullptr, TRUE, TRUE, nullptr);
    // Registered after the events exist, because a busy query reads m_event.
    lw::AddDocumentWork(this);
}

CFilterWorker::~CFilterWorker()
{
    lw::RemoveDocumentWork(this);
    // The documents may be gone already: no notices, only the join.
    EndThread();
    ::CloseHandle(m_event);
    ::CloseHandle(m_evStart);
    ::CloseHandle(m_evRunEnded);
}

void CFilterWorker::SetDocuments(CLumwiseDoc* source, CLumwiseDoc* destination)
{
    m_pSource = source;
    m_pDestination = destination;
}

void CFilterWorker::SetFilter(CFilter* filter)
{
    m_pFilter = filter;
    if (filter)
        filter->m_pPage = this;
}

CIndex CFilterWorker::GetPlanePos()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_planePos;
}

void CFilterWorker::PostProgress(int position)
{
    // The handle is read once, so the window tested is also the one posted to if the member
    // changes meanwhile. Posting does not wait for the window's thread.
    if (HWND bar = m_hProgress)
        ::PostMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void CFilterWorker::OnEnableState(BOOL pressed)
{
    if (HWND button = m_hEnableButton)
        ::PostMessageA(button, BM_SETCHECK, pressed ? 1 : 0, 0);
}

void CFilterWorker::OnProcessingEnded()
{
    if (m_pSource)
        m_pSource->m_bufRefList.OnMessage(brmProcessing, 1, reinterpret_cast<LONG_PTR>(this));
}

void CFilterWorker::OnFailed(const CString& text)
{
    ::OutputDebugStringA(text + "\n");
}

// StopThread clears only the flag, so a text it has already shown can still be taken here.
CString CFilterWorker::TakeFailure()
{
    std::lock_guard<std::mutex> lock(m_lock);
    CString text = m_strFailure;
    m_strFailure.Empty();
    m_bFailed = false;
    return text;
}

bool CFilterWorker::IsBusy() const
{
    // m_bStop is tested because a stop also sets m_event, merely to end the sleep, and that is not
    // pending work.
    return !m_bStop && ::WaitForSingleObject(m_event, 0) == WAIT_OBJECT_0;
}

int64_t CFilterWorker::PlaneCount()
{
    if (!m_pSource)
        return 1;
    return std::max<int64_t>(1, static_cast<int64_t>(m_pSource->m_aSize[4]) * m_pSource->m_aSize[5]);
}

void CFilterWorker::Restart()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // -1 asks RunPasses to begin again at plane 0 on its next turn. The plane in progress cannot
    // end the pass meanwhile, as its count is at least 1 by then.
    m_nPlaneEnd = -1;
    ::SetEvent(m_event);
}

void CFilterWorker::OnSourceInvalidate(CLumwiseDoc* doc, const CIndexRange& range)
{
    if (!m_bRunning || m_bOnce || m_bStop || !doc || doc == m_pDestination || doc != m_pSource)
        return;
    // A range that stops short of the last line belongs to a plane still being written.
    if (range.m_end[3] != doc->m_aSize[3])
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    // The end is one past the plane's index: with 10 slices, volume 2 and a slice end of 4 give 10
    // * 2 + 4 = 24, so plane 23 is the last one made. A pending -1 stays, since a full pass covers
    // this plane anyway.
    if (m_nPlaneEnd != -1)
        m_nPlaneEnd = static_cast<int64_t>(std::max(1, doc->m_aSize[4])) * range.m_end[5] + range.m_end[4];
    ::SetEvent(m_event);
}

void CFilterWorker::StartThread()
{
    StartRun(false);
}

void CFilterWorker::StartRun(bool here)
{
    StopThread();
    if (!m_pSource)
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_nPlane = 0;
        m_planePos.Clear(0);
        ::ResetEvent(m_event);
        m_nPlaneEnd = PlaneCount();
        ::SetEvent(m_event);
    }
    // No run is under way after StopThread, so the ranges are cleared without a lock.
    m_planeRanges.clear();
    m_madeRange = PlaneRange{};
    m_bStop = FALSE;
    if (!here && !EnsureThread()) {
        // m_event is already set here; without this flag IsBusy would report work that no thread
        // does.
        m_bStop = TRUE;
        return;
    }
    ::ResetEvent(m_evRunEnded);
    // Set after m_evRunEnded is reset and before the thread is woken, so a join waits for this run
    // and not for the end of the one before.
    m_bRunning = true;
    if (here) {
        OnEnableState(TRUE);
        // m_bRunning stays true after a run on this thread. The event set next lets the following
        // StopThread join without waiting.
        RunPasses();
        ::SetEvent(m_evRunEnded);
        return;
    }
    ::SetEvent(m_evStart);
    OnEnableState(TRUE);
}

bool CFilterWorker::EnsureThread()
{
    // A thread's priority cannot always be raised again: another priority takes a new thread.
    if (m_hThread && m_nThreadPriority != m_nPriority)
        EndThread();
    if (m_hThread)
        return true;
    // Created suspended, so that its priority is in place before it runs any code.
    HANDLE thread = ::CreateThread(nullptr, 0, &CFilterWorker::ThreadStart, this, CREATE_SUSPENDED, nullptr);
    if (!thread)
        return false;
    ::SetThreadPriority(thread, m_nPriority);
    m_nThreadPriority = m_nPriority;
    m_hThread = thread;
    ::ResumeThread(thread);
    return true;
}

void CFilterWorker::EndThread()
{
    // The thread looks at m_bQuit only between runs, so a run has to end first.
    JoinThread();
    if (m_hThread) {
        m_bQuit = true;
        ::SetEvent(m_evStart);
        WaitDelivering(m_hThread);
        ::CloseHandle(m_hThread);
        m_hThread = nullptr;
        m_bQuit = false;
    }
}

void CFilterWorker::JoinThread()
{
    if (m_bRunning) {
        // The flag goes before the event, because the worker tests it as soon as it wakes.
        m_bStop = TRUE;
        ::SetEvent(m_event);
        WaitDelivering(m_evRunEnded);
        m_bRunning = false;
        ::ResetEvent(m_event);
    }
}

// Also called when nothing runs, as at each start: the join is then skipped, but the ended notice
// and the released button still go out.
void CFilterWorker::StopThread()
{
    JoinThread();
    OnProcessingEnded();
    OnEnableState(FALSE);
    CString failure;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_bFailed) {
            failure = m_strFailure;
            m_bFailed = false;
        }
    }
    // Shown after m_lock is released: the box dispatches messages while it is open, and a handler
    // that took the lock would block on its own thread.
    if (!failure.IsEmpty())
        ::MessageBoxA(nullptr, failure, "Exception", MB_OK);
}

void CFilterWorker::OnEnable()
{
    m_bOnce = FALSE;
    if (m_bRunning) {
        StopThread();
        return;
    }
    if (!m_pDestination)
        return;
    m_nPriority = THREAD_PRIORITY_IDLE;
    StartThread();
}

void CFilterWorker::OnOnce()
{
    StopThread();
    if (!m_pDestination)
        return;
    m_nPriority = m_bUpdateDuringEnable ? THREAD_PRIORITY_IDLE : THREAD_PRIORITY_NORMAL;
    m_bOnce = TRUE;
    const OnceWork work = CurrentOnceWork();
    const bool here =
        m_bShortOnce && m_shortOnce == work && m_nPriority == THREAD_PRIORITY_NORMAL && PlaneCount() == 1;
    // Preset to the limit, so a run that never starts does not count as short.
    m_dRunSeconds = kShortOnceSeconds;
    m_bOnceEnded = false;
    StartRun(here);
    // The worker ends after the last plane, on a stop, or by a failure (which stops it too).
    if (m_bRunning && !here)
        WaitForOnce();
    {
        // Read before StopThread below clears m_bFailed. A complete pass of 0.003 s lets the same
        // work run on the calling thread next time; one of 0.008 s does not.
        std::lock_guard<std::mutex> lock(m_lock);
        // A pass stopped early says nothing of its length.
        m_bShortOnce = m_bOnceEnded && m_dRunSeconds < kShortOnceSeconds && !m_bFailed;
    }
    m_shortOnce = work;
    StopThread();
}

CFilterWorker::OnceWork CFilterWorker::CurrentOnceWork() const
{
    OnceWork work;
    work.filter = m_pFilter;
    work.sizeX = m_dSizeX;
    work.sizeY = m_dSizeY;
    if (m_pSource) {
        work.type = m_pSource->m_nDataType;
        std::copy(m_pSource->m_aSize, m_pSource->m_aSize + 6, work.sizes);
    }
    return work;
}

void CFilterWorker::WaitForOnce()
{
    if (m_bRunning)
        WaitDelivering(m_evRunEnded);
}

void CFilterWorker::RequestStop()
{
    // m_bRunning stays true, so StopThread is still needed to join the run.
    m_bStop = TRUE;
    ::SetEvent(m_event);
}

DWORD WINAPI CFilterWorker::ThreadStart(LPVOID self)
{
    return static_cast<CFilterWorker*>(self)->ThreadFunc();
}

DWORD CFilterWorker::ThreadFunc()
{
    for (;;) {
        ::WaitForSingleObject(m_evStart, INFINITE);
        if (m_bQuit)
            return 0;
        RunPasses();
        ::SetEvent(m_evRunEnded);
    }
}

void CFilterWorker::RunPasses()
{
    const auto start = std::chrono::steady_clock::now();
    // Its destructor stores the time on every way out, before m_evRunEnded is set, so OnOnce reads
    // the final value after its wait.
    struct Timer {
        std::chrono::steady_clock::time_point start;
        std::atomic<double>& seconds;
        ~Timer()
        {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    } timer{start, m_dRunSeconds};
    try {
        OnEnableState(TRUE);
        while (!m_bStop) {
            // The sizes are read anew for each plane, as the source may change between two of
            // them.
            const int64_t N = PlaneCount();
            const int64_t Z = std::max(1, m_pSource->m_aSize[4]);
            int64_t plane;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_nPlaneEnd == -1) {
                    m_nPlaneEnd = N;
                    m_nPlane = 0;
                }
                if (m_nPlane >= N)
                    m_nPlane = 0;
                plane = m_nPlane;
                m_planePos.Clear(0);
                // With 10 slices, plane 23 is slice 3 of volume 2.
                m_planePos[4] = static_cast<int>(plane % Z);
                m_planePos[5] = static_cast<int>(plane / Z);
            }
            // Beyond four dimensions the bar counts planes: plane 23 of 50 posts 24 * 100 / 50 =
            // 48.
            if (m_pSource->m_nDims > 4)
                PostProgress(static_cast<int>(std::min<int64_t>(100, (plane + 1) * 100 / N)));
            DoNextPlane();
            // The rows' progress of a single plane ends short of its last rows: the bar ends with
            // the plane.
            if (m_pSource->m_nDims <= 4 && !m_bStop)
                PostProgress(100);
            bool ended = false;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                ++m_nPlane;
                if (m_bOnce && m_nPlaneEnd != -1 && m_nPlane == N) {
                    // Taken before m_bStop is set below, so it tells a completed pass from one
                    // that was asked to stop.
                    m_bOnceEnded = !m_bStop;
                    lw::NoteDocumentWorkEnded();
                    m_bStop = TRUE;
                    break;
                }
                // Compared and reset under the lock that Restart and OnSourceInvalidate hold while
                // they set the event. A request that comes first changes the end and this test
                // fails; one that comes later sets the event again.
                if (m_nPlane == m_nPlaneEnd && !m_bStop) {
                    lw::NoteDocumentWorkEnded();
                    ::ResetEvent(m_event);
                    // The notice waits until the lock is released, since a listener that called
                    // Restart would otherwise lock a mutex its thread already holds.
                    ended = true;
                }
                m_nPlane %= N;
            }
            if (ended)
                OnProcessingEnded();
            ::WaitForSingleObject(m_event, INFINITE);
        }
        ::ResetEvent(m_event);
        OnProcessingEnded();
        OnEnableState(FALSE);
    } catch (CException* e) {
        const CString text = lw::VkExceptionText(e, "filter", __LINE__, __TIMESTAMP__);
        // Ends the run but not the thread, which goes back to wait for the next start.
        m_bStop = TRUE;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_strFailure = text;
            m_bFailed = true;
        }
        OnFailed(text);
    } catch (...) {
        // An exception leaving the thread function would end the whole process.
        const CString text = lw::VkExceptionText(nullptr, "filter", __LINE__, __TIMESTAMP__);
        m_bStop = TRUE;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_strFailure = text;
            m_bFailed = true;
        }
        OnFailed(text);
    }
}

namespace
{

// Whether the range b holds all of a.
bool Holds(const std::vector<double>& aMaxMin, const std::vector<bool>& aSeen,
           const std::vector<double>& bMaxMin, const std::vector<bool>& bSeen)
{
    for (size_t c = 0; c < aSeen.size(); ++c) {
        if (!aSeen[c])
            continue;
        // Each channel has its maximum at 2 * c and its minimum at 2 * c + 1. A new range of 180
        // to 10 does not hold an old one of 200 to 10.
        if (c >= bSeen.size() || !bSeen[c] || bMaxMin[2 * c] < aMaxMin[2 * c] ||
            bMaxMin[2 * c + 1] > aMaxMin[2 * c + 1])
            return false;
    }
    return true;
}

} // namespace

bool CFilterWorker::NoteDestinationPlane(const CIndex& pos)
{
    CLumwiseDoc* dst = m_pDestination;
    if (!dst || pos[4] < 0 || pos[5] < 0 || pos[4] >= std::max(1, dst->m_aSize[4]) ||
        pos[5] >= std::max(1, dst->m_aSize[5]))
        return false;
    PlaneRange now;
    // A plane that could not be read leaves the range unknown: a best fit then walks the store.
    if (FAILED(dst->MeasureChannelRanges(dst->m_aSize[4] > 1 ? pos[4] : -1, dst->m_aSize[5] > 1 ? pos[5] : -1,
                                         now.maxMin, now.seen)))
        return false;
    now.measured = true;
    // The same numbering as m_nPlane: slice 3 of volume 2 with 10 slices is index 23.
    const size_t index = static_cast<size_t>(pos[4]) +
                         static_cast<size_t>(std::max(1, dst->m_aSize[4])) * static_cast<size_t>(pos[5]);
    if (m_planeRanges.size() <= index)
        m_planeRanges.resize(index + 1);
    PlaneRange& old = m_planeRanges[index];
    // A plane made again whose range shrank may have held the extremes: all planes count again.
    const bool shrank = old.measured && !Holds(old.maxMin, old.seen, now.maxMin, now.seen);
    old = std::move(now);
    // Widening can only grow the total. If a plane that reached 200 now ends at 180, the 200 goes
    // away only by merging all the measured planes afresh.
    if (shrank) {
        m_madeRange = PlaneRange{};
        for (const PlaneRange& r : m_planeRanges) {
            if (r.measured)
                CLumwiseDoc::WidenChannelRanges(m_madeRange.maxMin, m_madeRange.seen, r.maxMin, r.seen);
        }
    } else {
        CLumwiseDoc::WidenChannelRanges(m_madeRange.maxMin, m_madeRange.seen, old.maxMin, old.seen);
    }
    dst->SetChannelMaxMin(m_madeRange.maxMin, m_madeRange.seen);
    return true;
}

void CFilterWorker::DoNextPlane()
{
    if (!m_pFilter || !m_pDestination || !m_pSource)
        return;
    m_pFilter->Execute();
    const CIndex pos = GetPlanePos();
    // The plane's range first, so that the change it announces leaves the document's range valid.
    const bool measured = NoteDestinationPlane(pos);
    // With updates on and at most four dimensions, routines such as HotSpotT report their lines as
    // they store them, so the plane is not announced again.
    if (!(m_bUpdateDuringEnable && m_pDestination->m_nDims <= 4)) {
        CIndexRange range;
        range.Clear(0);
        for (int a = 0; a <= 3; ++a)
            range.m_end[a] = m_pSource->m_aSize[a];
        // The slice end is exclusive and the volume end inclusive, as OnSourceInvalidate counts
        // them: slice 3 of volume 2 is 3 to 4 and 2 to 2.
        range.m_begin[4] = pos[4];
        range.m_end[4] = pos[4] + 1;
        range.m_begin[5] = range.m_end[5] = pos[5];
        if (measured)
            m_pDestination->OnInvalidateMeasured(&range, 0);
        else
            m_pDestination->OnInvalidate(&range, 0);
    }
    // One best fit when the pass has made its last plane: each fit renders every view of the
    // destination, which on a large document takes the window thread for seconds.
    if (m_bAutoBestFit && EndsThePass())
        m_pDestination->SendAllViews(lw::viewwnd::kBestColorFit, 0, 0);
}

bool CFilterWorker::EndsThePass()
{
    const int64_t planes = PlaneCount();
    std::lock_guard<std::mutex> lock(m_lock);
    // Called before RunPasses counts the plane, hence the 1 added: with 50 planes, m_nPlane 49
    // gives 50 and ends the pass.
    const int64_t next = m_nPlane + 1;
    return next >= planes || next == m_nPlaneEnd;
}
