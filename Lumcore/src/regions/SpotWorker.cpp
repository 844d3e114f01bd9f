// The spots worker: one thread per manager at the lowest priority. Whenever the results are
// invalid it measures every spot's mean per channel (on the view's slice, along a graph axis, or
// over a whole axis) into the result table and the average document. It yields to every change:
// the source's buffer lock and the spot lock are only tried for 10 ms, and a change marks the
// results invalid again, which starts the next pass.

#include "SpotWorker.h"

#include "AnnPolyLine.h"
#include "AnnRoi.h"
#include "DocBlock.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "RoiIterator.h"
#include "Rois.h"
#include "WaitObjects.h"

#include "mfc/winuser.h"
#include "win32/debug.h"

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

namespace lw::spots
{

// Turns the run-time pixel type into the kernel's template argument, once per call.
// ThreadCalculateAverage dispatches once per spot instead and calls the kernel directly for its
// runs.
void AccumulateLine(int pixelType, const BYTE* data, int count, int64_t step, int channels,
                    int64_t channelStep, double* sums)
{
    lw::DispatchPixelType(
        pixelType, [&]<class T>() { AccumulateLineT<T>(data, count, step, channels, channelStep, sums); });
}

// The address must point to a writable element of exactly the given pixel type, since the pointer
// is simply reinterpreted.
void StoreMean(int pixelType, BYTE* data, double mean)
{
    lw::DispatchPixelType(pixelType,
                          [&]<class T>() { *reinterpret_cast<T*>(data) = MeanToElement<T>(mean); });
}

} // namespace lw::spots

namespace
{

// Milliseconds. The same limit applies to the average and profile documents' locks; when one of
// those times out, that output is left out.
constexpr DWORD kLockTry = 10;

} // namespace

UINT CRois::WorkerEntry(LPVOID self)
{
    static_cast<CRois*>(self)->ThreadFunc();
    return 0;
}

void CRois::StartThread()
{
    // Ends a worker still running, so there is at most one per manager, before the stop flag is
    // cleared for the new one.
    StopThread();
    m_bStop = FALSE;
    // Created suspended so that m_bAutoDelete is cleared before the thread can run. Otherwise MFC
    // would delete the object when the thread ends, and StopThread would wait on and delete a dead
    // pointer.
    CWinThread* thread =
        AfxBeginThread(&CRois::WorkerEntry, this, THREAD_PRIORITY_LOWEST, 0, CREATE_SUSPENDED);
    if (!thread)
        return;
    thread->m_bAutoDelete = FALSE;
    m_pThread = thread;
    m_bWorkerUp = true;
    thread->ResumeThread();
    // Requests the first pass, if a check box is on and there are spots.
    SetInvalid();
}

// Blocks until the worker has left ThreadFunc. It must not be called from the worker itself, nor
// while holding m_csWork, m_positionLock or another mutex the worker takes without a time limit.
void CRois::StopThread()
{
    CWinThread* thread = m_pThread;
    if (!thread)
        return;
    // The flag goes up before the event: the worker may be asleep on m_evWork, and must find the
    // flag set when it wakes.
    m_bStop = TRUE;
    m_bWorkerUp = false;
    ::SetEvent(m_evWork);
    ::WaitForSingleObject(thread->m_hThread, INFINITE);
    delete thread;
    m_pThread = nullptr;
}

// Positions come from the views, so only the owner thread refreshes the snapshot; a call from
// another thread requests a pass with the positions last taken.
void CRois::SetInvalid()
{
    if (::GetCurrentThreadId() == m_dwOwnerThread)
        SnapshotPositions();
    if (!m_btnEnableAverage.GetCheck() && !m_btnEnableProfile.GetCheck())
        return;
    // Both events change as a pair under m_csWork. Without it the worker could find no work, and
    // then signal done after this call had already reset it.
    std::lock_guard<std::mutex> lock(m_csWork);
    if (m_spotCount.load() == 0)
        return;
    ::SetEvent(m_evWork);
    ::ResetEvent(m_evDone);
}

// Turns false as soon as the worker takes the request over, not when the results are ready;
// WaitForDone tells that.
BOOL CRois::IsInvalid() const
{
    return ::WaitForSingleObject(m_evWork, 0) == WAIT_OBJECT_0;
}

BOOL CRois::WaitForInvalid(DWORD ms) const
{
    return ::WaitForSingleObject(m_evWork, ms) == WAIT_OBJECT_0;
}

// Done is signalled when the worker finds no request pending, and also when its loop ends by a
// stop or an exception, so waiters are released either way.
BOOL CRois::WaitForDone(DWORD ms) const
{
    return ::WaitForSingleObject(m_evDone, ms) == WAIT_OBJECT_0;
}

// Returns 0 at once when nothing is pending, E_ABORT when this manager is already being waited
// for, and otherwise the dialog's answer. The static set has no lock, so calls must come from one
// thread.
long CRois::WaitForPass()
{
    if (WaitForDone(0))
        return 0;
    // The managers waited for: a manager that goes during the dialog is never touched after it.
    static std::set<const CRois*> waiting;
    if (!waiting.insert(this).second)
        return E_ABORT;
    CVbaWaitForEvent wait("Waiting for the spot thread to process the new data");
    wait.ResetEvent();
    // A thread of its own hands the done event on to the dialog.
    const HANDLE done = m_evDone;
    // Lets the bridge thread end when the dialog closes before the pass is done.
    HANDLE stop = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread bridge([&wait, done, stop] {
        // With both events signalled the lowest index is reported, so done takes precedence over
        // stop.
        const HANDLE handles[2] = {done, stop};
        if (::WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0)
            wait.SetEvent();
    });
    const long answer = wait.Wait();
    ::SetEvent(stop);
    // The bridge holds a reference to wait and uses the stop handle, so it must have ended before
    // the handle is closed and wait goes out of scope.
    bridge.join();
    ::CloseHandle(stop);
    waiting.erase(this);
    return answer;
}

bool CRois::IsDocumentWorkBusy() const
{
    return m_bWorkerUp.load() && !m_bStop.load() && !WaitForDone(0);
}

CString CRois::GetWorkerError() const
{
    std::lock_guard<std::mutex> lock(m_errorLock);
    return m_strWorkerError;
}

void CRois::ReportWorkerError(const CString& text)
{
    {
        // The lock covers the assignment only and is free again before the message is posted. The
        // lambda takes its own copy of the text, since it runs after this call may have returned.
        std::lock_guard<std::mutex> lock(m_errorLock);
        m_strWorkerError = text;
    }
    // The box belongs to the GUI thread: the text travels there.
    if (!lw::PostToGuiThread([text] { ::MessageBoxA(nullptr, text, "Exception", MB_OK); }))
        ::OutputDebugStringA(text + "\n");
}

// Copies each spot's view position, in the order of m_RoiList, so that the worker never reads the
// views. A spot without a view gets position 0.
void CRois::SnapshotPositions()
{
    std::lock_guard<std::mutex> lock(m_positionLock);
    m_spotPositions.resize(static_cast<size_t>(m_RoiList.GetSize()));
    for (INT_PTR i = 0; i < m_RoiList.GetSize(); ++i) {
        CLumwiseView* view = m_RoiList[i]->m_pView;
        m_spotPositions[static_cast<size_t>(i)] = view ? view->m_current : CIndex(0);
    }
}

// An index outside the snapshot, such as a spot added since it was taken, gives position 0.
CIndex CRois::SpotPosition(int b) const
{
    std::lock_guard<std::mutex> lock(m_positionLock);
    return b >= 0 && static_cast<size_t>(b) < m_spotPositions.size() ? m_spotPositions[static_cast<size_t>(b)]
                                                                     : CIndex(0);
}

// Each turn takes over one request, measures averages and then line profiles, and goes back to
// look for the next. With none pending it signals done and sleeps.
void CRois::ThreadFunc()
{
    try {
        while (!m_bStop) {
            {
                // Looking for work and signalling done form one step against SetInvalid. The lock
                // must be released before the endless wait, or SetInvalid could never get in to
                // signal the event.
                std::unique_lock<std::mutex> lock(m_csWork);
                if (::WaitForSingleObject(m_evWork, 0) != WAIT_OBJECT_0) {
                    lw::NoteDocumentWorkEnded();
                    ::SetEvent(m_evDone);
                    lock.unlock();
                    ::WaitForSingleObject(m_evWork, INFINITE);
                }
            }
            // StopThread wakes the worker through the same event as a new request.
            if (m_bStop)
                break;
            {
                // A SetInvalid after this block sets m_evWork again, so a change during the pass
                // leads to another turn.
                std::lock_guard<std::mutex> lock(m_csWork);
                ::ResetEvent(m_evDone);
                // The pass owns the invalidation from here.
                ::ResetEvent(m_evWork);
            }
            m_bAbort = FALSE;
            CLumwiseDoc* source = GetSourceDoc();
            if (!source || m_spotCount.load() == 0)
                continue;
            m_nPassesDone = 0;
            // Only the passes that run count: without the average the line profiles alone reach 100 %.
            m_nAveragePasses = m_bAverageOn ? m_spotCount.load() : 0;
            // The average share is a first estimate; ThreadCalculateAverage multiplies it by the
            // graph length once that is known.
            m_nProfilePasses = m_bProfileOn ? static_cast<int>(m_polyLineCount.load()) : 0;
            // Stays in scope for both calculations, which read the source's buffer without locking
            // it themselves.
            CSemLock buffer(source->m_lockBuffer, CSemLock::eLockNone);
            if (buffer.Lock(CSemLock::eLockShared, kLockTry) != 0)
                continue;
            if (m_bAverageOn && !m_bAbort)
                ThreadCalculateAverage();
            if (m_bProfileOn && m_polyLineCount.load() > 0 && !m_bAbort)
                ThreadCalculateProfile();
        }
    } catch (CException* e) {
        TCHAR text[512] = "";
        // MFC exceptions are thrown by pointer: the text must be fetched before Delete() frees the
        // object.
        e->GetErrorMessage(text, sizeof text);
        e->Delete();
        ReportWorkerError(CString("The spots could not be measured: ") + text);
    } catch (const std::exception& e) {
        ReportWorkerError(CString("The spots could not be measured: ") + e.what());
    } catch (...) {
        // The handlers stand outside the loop, so an exception ends the worker; measuring resumes
        // only after another StartThread.
        ReportWorkerError("The spots could not be measured.");
    }
    ::SetEvent(m_evDone);
}

// Runs under the source buffer lock held by ThreadFunc. The spot lock is taken anew for each spot,
// so the list can change in between, and the count is therefore read again every turn.
void CRois::ThreadCalculateAverage()
{
    CLumwiseDoc* source = GetSourceDoc();
    const int type = source->m_nDataType;
    const int channels = std::max(source->m_aSize[1], 1);
    // Sizes count from 1 and increments from 0: the channels have size 1 and increment 0, the
    // pixels along a run increment 1.
    const int64_t channelStep = source->m_aIncr[0], xStep = source->m_aIncr[1];
    std::vector<double> sums;
    std::vector<int64_t> pixels;
    for (int b = 0;; ++b) {
        CSemLock spots(m_lockRois, CSemLock::eLockNone);
        if (spots.Lock(CSemLock::eLockShared, kLockTry) != 0) {
            // The abort flag also keeps ThreadFunc from starting the profiles.
            if (!m_bStop)
                m_bAbort = TRUE;
            return;
        }
        const int count = static_cast<int>(m_RoiList.GetSize());
        if (b >= count || m_bAbort || m_bStop)
            return;
        int n = 1;
        // A g of 1 stands for no graph axis; otherwise g is the axis and n its length. At least
        // one index is kept, so the sums always have a row.
        const int g = GetGraphDim(&n);
        n = std::max(n, 1);
        m_nAveragePasses = count * n;
        CAnnRoi* spot = m_RoiList[b];
        const CIndex position = SpotPosition(b);
        // The first spot's position on the graph axis picks which index goes into the result
        // table, for all spots alike.
        const CIndex shown = SpotPosition(0);
        const int options[2] = {GetDimOption(4), GetDimOption(5)};

        // The average document, written under its own buffer lock too; only when its shape is
        // the one the results need, so no write reaches outside it.
        CLumwiseDoc* average = GetAverageDoc();
        // Without an average document the spot lock only serves to construct the object; the test
        // below then stops before Lock is called.
        CSemLock averageLock(average ? average->m_lockBuffer : m_lockRois, CSemLock::eLockNone);
        std::unique_ptr<lw::CDocBlock> out;
        if (average && average->m_nDataType == type && average->m_aSize[1] == channels &&
            averageLock.Lock(CSemLock::eLockShared, kLockTry) == 0) {
            // Without a graph axis there is one entry per spot on axis 2. With one, axis 2 holds
            // the graph indexes and axis 3 the spots.
            const bool shaped =
                g == 1 ? average->m_nDims == 3 && average->m_aSize[2] == count
                       : average->m_nDims == 4 && average->m_aSize[2] == n && average->m_aSize[3] == count;
            if (shaped && average->m_pDataHolder)
                out = std::make_unique<lw::CDocBlock>(average->m_pDataHolder, nullptr, nullptr, true);
            if (out && !out->Data())
                out.reset();
        }
        // One walk over the spot's range covers every index of the graph axis; the runs are summed
        // per index (the iterator's position on the graph axis tells which).
        CIndexRange range;
        // Begin and end start out equal at the spot's position; axes 2 and 3 are then opened to
        // the full source size, axes 4 and 5 only as their options ask.
        range.m_begin = position;
        range.m_end = position;
        range.m_begin[0] = range.m_end[0] = 0;
        range.m_begin[1] = range.m_end[1] = 0;
        range.m_begin[2] = 0;
        range.m_end[2] = source->m_aSize[2];
        range.m_begin[3] = 0;
        range.m_end[3] = source->m_aSize[3];
        // With a graph of length 5 on axis 4 and axis 5 of size 3 integrated, each of the 5 sums
        // gathers the pixels of 3 positions.
        for (int a = 4; a <= 5; ++a) {
            if (options[a - 4] == vkCreateGraph && a == g) {
                range.m_begin[a] = 0;
                range.m_end[a] = n;
            } else if (options[a - 4] == vkIntegrateAll) {
                range.m_begin[a] = 0;
                range.m_end[a] = source->m_aSize[a];
            }
        }
        // One row per graph index, its channels side by side: with 3 channels, index 2 and channel
        // 1 use sums[2 * 3 + 1], element 7.
        sums.assign(static_cast<size_t>(channels) * n, 0.0);
        pixels.assign(static_cast<size_t>(n), 0);
        {
            // When there is no iterator, the sums and pixel counts stay 0 and the spot's means are
            // stored as 0.
            CPRoiIterator it(spot->GetIterator(range));
            if (it) {
                // One dispatch per spot; the runs go to the typed kernel.
                lw::DispatchPixelType(type, [&]<class T>() {
                    // The iterator already stands on its first run. A continue jumps to the loop
                    // condition, so an empty run still advances the walk.
                    do {
                        // A run without an address is never summed: the walk ends there.
                        if (it->m_nCount <= 0)
                            continue;
                        if (!it->m_pData)
                            break;
                        // Clamped because it indexes both sums and pixels.
                        const int at = g > 1 ? std::clamp(it->m_index[g], 0, n - 1) : 0;
                        pixels[static_cast<size_t>(at)] += it->m_nCount;
                        lw::spots::AccumulateLineT<T>(it->m_pData, it->m_nCount, xStep, channels, channelStep,
                                                      sums.data() + static_cast<size_t>(at) * channels);
                    } while (!m_bStop && it->Next());
                });
            }
        }
        for (int i = 0; i < n && !m_bStop; ++i) {
            const double* s = sums.data() + static_cast<size_t>(i) * channels;
            const int64_t area = pixels[static_cast<size_t>(i)];
            // The table holds one row per spot, so of a graph only the shown index is stored
            // there; the other indexes go to the average document alone.
            if (g == 1 || i == shown[g]) {
                std::lock_guard<std::mutex> rowLock(m_resultsLock);
                m_AreaPixels[b] = static_cast<DWORD>(area);
                CDoubleArray& row = *m_Results[b];
                for (int k = 0; k < channels && k < row.GetSize(); ++k)
                    row[k] = area ? s[k] / double(area) : 0.0;
                m_bResultsReady = TRUE;
            }
            if (out) {
                // Spot 2 at graph index 4 starts at 2 * Step(3) + 4 * Step(2); without a graph, at
                // 2 * Step(2).
                BYTE* at = out->Data() + (g == 1 ? b * out->Step(2) : b * out->Step(3) + i * out->Step(2));
                for (int k = 0; k < channels; ++k)
                    lw::spots::StoreMean(type, at + k * out->Step(1), area ? s[k] / double(area) : 0.0);
            }
            // Counts graph indexes, not spots: 3 spots with 5 indexes and 5 lines make a total of
            // 20, so the first finished spot shows 25 %.
            const int done = ++m_nPassesDone;
            const unsigned total = static_cast<unsigned>(m_nAveragePasses + m_nProfilePasses);
            if (total)
                m_nProgress = static_cast<int>(static_cast<unsigned>(done) * 100u / total);
        }
        // The block goes before the lock that protects it, and both before DataChanged, so the
        // notification runs without this thread holding the average document's lock.
        out.reset();
        averageLock.Release();
        if (average && !m_bStop) {
            // With a graph each spot is announced as soon as it is finished; without one, a single
            // notice follows the last spot.
            if (g > 1)
                average->DataChanged(static_cast<UINT>(b), static_cast<UINT>(b + 1));
            else if (b + 1 == count)
                average->DataChanged(0, 1);
        }
    }
}

// Works like the average, one poly-line per turn with the spot lock taken anew. A profile document
// of another type, channel count or shape ends the pass without raising the abort flag.
void CRois::ThreadCalculateProfile()
{
    for (int i = 0;; ++i) {
        CSemLock spots(m_lockRois, CSemLock::eLockNone);
        if (spots.Lock(CSemLock::eLockShared, kLockTry) != 0) {
            if (!m_bStop)
                m_bAbort = TRUE;
            return;
        }
        const int count = static_cast<int>(m_PolyLines.GetSize());
        if (i >= count || m_bAbort || m_bStop)
            return;
        CLumwiseDoc* profile = GetProfileDoc();
        CLumwiseDoc* source = GetSourceDoc();
        if (!profile || !source || !profile->m_pDataHolder || profile->m_nDataType != source->m_nDataType ||
            profile->m_aSize[1] != source->m_aSize[1] || profile->m_nDims != 4 ||
            profile->m_aSize[3] != count)
            return;
        CSemLock profileLock(profile->m_lockBuffer, CSemLock::eLockNone);
        if (profileLock.Lock(CSemLock::eLockShared, kLockTry) != 0)
            return;
        {
            lw::CDocBlock out(profile->m_pDataHolder, nullptr, nullptr, true);
            if (!out.Data())
                return;
            CAnnPolyLine* line = m_PolyLines[i];
            // A line of one corner keeps its row.
            if (line->CopyCorners().size() > 1) {
                const int64_t rowBytes = out.Step(2) * profile->m_aSize[2];
                // The snapshot follows the order of all spots, not that of the poly-lines, so the
                // line's index there has to be looked up first.
                const CIndex at = SpotPosition(FindRoi(line));
                line->SampleProfile(out.Data() + i * out.Step(3), rowBytes, profile->m_aSize[2], &at);
            }
        }
        profileLock.Release();
        // Continues the count of the average pass: after 15 average steps, the first of 5 lines
        // makes 16 of 20, or 80 %.
        const int done = ++m_nPassesDone;
        const unsigned total = static_cast<unsigned>(m_nAveragePasses + m_nProfilePasses);
        if (total)
            m_nProgress = static_cast<int>(static_cast<unsigned>(done) * 100u / total);
        // One notice covers all rows, once the last line is done.
        if (i + 1 == count && !m_bStop)
            profile->DataChanged(0, static_cast<UINT>(count));
    }
}
