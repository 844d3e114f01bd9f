// The point-operation engine: arming, the worker's walk over the outer axes, one line under the
// buffer locks, following new data and resizes, and the reports to the page.

#include "PpOpCompilation.h"

#include "BufferHold.h"
#include "DocBlock.h"
#include "LumwiseDoc.h"
#include "PPOp.h"
#include "PpQuality.h"
#include "PpSupport.h"
#include "ViewMessages.h"

#include "PixelWalk.h"

#include "VkVbaError.h"
#include "mfc/CWinThread.h"
#include "mfc/CWnd.h"
#include "mfc/commctrl.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"
#include "win32/debug.h"
#include "win32/hooks.h"
#include "win32/kernel.h"
#include "win32/message.h"
#include "win32/threadpool.h"
#include "win32/tick.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace
{

// A step's band: lines of the destination up to these bytes, at most so many (the kernels work
// through each line in pieces that stay in the caches; fewer steps, fewer lock rounds and notices).
constexpr int64_t kBandBytes = 1024 * 1024;
constexpr int64_t kMaxBandLines = 64;
// A band is split over threads from so many lines and so many working elements on; each part
// keeps at least half of each.
constexpr int kSplitLines = 4;
constexpr int64_t kSplitElements = 64 * 1024;

bool IsSignedInteger(int code)
{
    return code == ptChar || code == ptShort || code == ptLong;
}

int IntegerBits(int code)
{
    return code <= ptChar ? 8 : code <= ptShort ? 16 : 32;
}

// The largest code among the operands, widened where a signed and an unsigned operand would not
// both keep their values in it (byte and char work in short, word and short in long, doubleword
// and long in double).
int WorkingType(const int* codes, int count, bool& widened)
{
    int largest = 0;
    for (int i = 0; i < count; ++i)
        largest = std::max(largest, codes[i]);
    widened = false;
    if (largest > ptLong || largest < ptByte)
        return largest;
    int unsignedBits = 0;
    int signedBits = 0;
    for (int i = 0; i < count; ++i) {
        if (codes[i] < ptByte || codes[i] > ptLong)
            continue;
        if (IsSignedInteger(codes[i]))
            signedBits = std::max(signedBits, IntegerBits(codes[i]));
        else
            unsignedBits = std::max(unsignedBits, IntegerBits(codes[i]));
    }
    if (signedBits == 0 || unsignedBits < signedBits)
        return largest;
    int work = unsignedBits < 16 ? ptShort : unsignedBits < 32 ? ptLong : ptDouble;
    widened = work != largest;
    return work;
}

// The samples of one line: channels along axis 1, pixels along axis 2.
lw::SampleBlock LineSamples(BYTE* data, int64_t stepC, int channels, int64_t stepX, int pixels,
                            int64_t sampleBytes)
{
    lw::SampleBlock b;
    b.data = data;
    b.step[0] = sampleBytes;
    b.count[1] = std::max(0, channels);
    b.step[1] = stepC;
    b.count[2] = std::max(0, pixels);
    b.step[2] = stepX;
    return b;
}

// The bytes from a line's first sample to the end of its last (steps of a block are positive).
size_t LineBytes(const lw::SampleBlock& b)
{
    if (b.count[1] == 0 || b.count[2] == 0)
        return 0;
    return static_cast<size_t>((b.count[1] - 1) * b.step[1] + (b.count[2] - 1) * b.step[2] + b.step[0]);
}

void CopyLine(const lw::SampleBlock& from, const lw::SampleBlock& to)
{
    lw::WalkRunPairs(from, to, [](BYTE* source, BYTE* target, int64_t bytes) {
        std::memcpy(target, source, static_cast<size_t>(bytes));
    });
}

} // namespace

CPpOpCompilation::StoreResult CPpOpCompilation::StoreLine(CLumwiseDoc* dst, const lw::SampleBlock& line,
                                                          int64_t lineStep, int lines, const CIndex& pos,
                                                          int dims, bool frameAxis, int frame)
{
    const lw::CBufferHold hold(dst, lw::CBufferHold::kExclusive);
    if (dst->m_nDataType != m_nDstType || dst->m_aSize[1] != line.count[1] ||
        dst->m_aSize[2] != line.count[2])
        return StoreResult::lost;
    for (int i = 3; i < dims && i < 6; ++i) {
        if (pos[i] + (i == 3 ? lines - 1 : 0) >= dst->m_aSize[i])
            return StoreResult::lost;
    }
    if (frameAxis && dims < 6 && frame >= dst->m_aSize[dims])
        return StoreResult::lost;
    int64_t first[7] = {0, 0, 0, 0, 0, 0, 0};
    int64_t extent[7] = {0, line.count[1], line.count[2], lines, 1, 1, 1};
    for (int i = 3; i < 6; ++i)
        first[i] = i < dims ? pos[i] : 0;
    if (frameAxis && dims < 6)
        first[dims] = frame;
    // A copied block is written back as it goes, still under the exclusive hold.
    lw::CDocBlock block(dst->m_pDataHolder, first, extent, true);
    if (!block.Data())
        return StoreResult::failed;
    if (block.Step(1) != line.step[1] || block.Step(2) != line.step[2])
        return StoreResult::lost;
    for (int j = 0; j < lines; ++j) {
        lw::SampleBlock from = line;
        from.data = line.data + j * lineStep;
        lw::SampleBlock target = line;
        target.data = block.Data() + j * block.Step(3);
        CopyLine(from, target);
    }
    dst->SetLivePosition((frameAxis && dims == 4) ? static_cast<int>(m_nFrame) : static_cast<int>(pos[4]),
                         -1);
    return StoreResult::stored;
}

CPpOpCompilation::CPpOpCompilation(CWnd* page, CPpOp* op)
    : m_pPage(page), m_pThread(nullptr), m_bStop(1), m_bWholeRange(1), m_bOnce(0),
      m_nPriority(THREAD_PRIORITY_IDLE),
      m_bAutoBestFit(static_cast<int>(lw::TheAppProfile().GetProfileInt("View", "AutoBestFit", 1))),
      m_bDstLost(1), m_bFollowSource(0), m_evWork(::CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      m_evIdle(::CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      m_evStopped(::CreateEventA(nullptr, TRUE, TRUE, nullptr)), m_nFrame(0), m_bFrameAxis(0), m_bPageFlag(0),
      m_pOp(op), m_dConst1(1.0), m_src1(this, 1), m_dConst2(1.0), m_src2(this, 1), m_dst(this, 1), m_nDims(0),
      m_nTotal(1), m_nX(0), m_nChannels(0), m_nType1(0), m_nType2(0), m_nWorkType(0), m_pLine1(nullptr),
      m_pLine2(nullptr), m_pLineDst(nullptr), m_pLineDstIn(nullptr), m_nDstType(0), m_nStepC1(0),
      m_nStepX1(0), m_nStepC2(0), m_nStepX2(0), m_nStepCDst(0), m_nStepXDst(0), m_nStoreMode(kStorePlain),
      m_nChannelMask(-1), m_pQuality(nullptr), m_bFaultReported(false), m_hPageWnd(nullptr),
      m_hEnableWnd(nullptr), m_hProgressWnd(nullptr), m_bWorker(false), m_nArm(0), m_nLineArm(0),
      m_bInLine(false), m_nBand(1), m_bRestart(false)
{
    m_evStart = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_evRunEnded = ::CreateEventA(nullptr, TRUE, TRUE, nullptr);
    lw::AddDocumentWork(this);
}

CPpOpCompilation::~CPpOpCompilation()
{
    lw::RemoveDocumentWork(this);
    StopWorker(0);
    EndWorkerThread();
    m_dst.Detach();
    m_src2.Detach();
    m_src1.Detach();
    m_aLine.RemoveAll();
    ::CloseHandle(m_evWork);
    ::CloseHandle(m_evIdle);
    ::CloseHandle(m_evStopped);
    ::CloseHandle(m_evStart);
    ::CloseHandle(m_evRunEnded);
}

void CPpOpCompilation::ReportFault(const CString& text)
{
    ::OutputDebugStringA(text + "\n");
    std::lock_guard<std::mutex> lock(m_faultLock);
    if (m_bFaultReported)
        return;
    m_bFaultReported = true;
    m_strFault = text;
    // The box belongs to the GUI thread: the text travels there.
    lw::PostToGuiThread(
        [text] { ::MessageBoxA(nullptr, text, "Point Operation", MB_OK | MB_ICONEXCLAMATION); });
}

void CPpOpCompilation::TakePageWindows()
{
    HWND page = m_pPage ? m_pPage->GetSafeHwnd() : nullptr;
    m_hEnableWnd = page ? ::GetDlgItem(page, 1007) : nullptr;
    m_hProgressWnd = page ? ::GetDlgItem(page, 1012) : nullptr;
    m_hPageWnd = page;
}

void CPpOpCompilation::PostToPage(int control, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND target = control == 0 ? m_hPageWnd : control == 1007 ? m_hEnableWnd : m_hProgressWnd;
    if (target)
        ::PostMessageA(target, message, wParam, lParam);
}

void CPpOpCompilation::NotifyIdle()
{
    if (CLumwiseDoc* src = m_src1)
        src->m_bufRefList.OnMessage(brmProcessing, 1, reinterpret_cast<LONG_PTR>(this));
}

BOOL CPpOpCompilation::WaitPumping(HANDLE handle, DWORD milliseconds)
{
    const DWORD start = ::GetTickCount();
    for (;;) {
        DWORD wait = INFINITE;
        if (milliseconds != INFINITE) {
            const DWORD spent = ::GetTickCount() - start;
            if (spent >= milliseconds)
                return ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
            wait = milliseconds - spent;
        }
        // Sent messages (a resize the worker passes to this thread) are dispatched while it waits.
        const DWORD r = ::MsgWaitForMultipleObjects(1, &handle, FALSE, wait, 0);
        if (r == WAIT_OBJECT_0)
            return TRUE;
        if (r == WAIT_TIMEOUT && milliseconds != INFINITE)
            continue;
        if (r == WAIT_FAILED)
            return FALSE;
    }
}

BOOL CPpOpCompilation::WaitIdle(DWORD milliseconds)
{
    HANDLE events[2] = {m_evIdle, m_evStopped};
    const DWORD start = ::GetTickCount();
    for (;;) {
        const DWORD spent = ::GetTickCount() - start;
        if (milliseconds != INFINITE && spent >= milliseconds)
            return FALSE;
        const DWORD r = ::MsgWaitForMultipleObjects(
            2, events, FALSE, milliseconds == INFINITE ? INFINITE : milliseconds - spent, 0);
        if (r == WAIT_OBJECT_0 || r == WAIT_OBJECT_0 + 1)
            return TRUE;
        if (r == WAIT_FAILED)
            return FALSE;
    }
}

BOOL CPpOpCompilation::WaitStopped(DWORD milliseconds)
{
    return WaitPumping(m_evStopped, milliseconds);
}

BOOL CPpOpCompilation::IsRunning() const
{
    return m_bWorker.load() && !m_bStop.load() && ::WaitForSingleObject(m_evStopped, 0) != WAIT_OBJECT_0;
}

bool CPpOpCompilation::IsDocumentWorkBusy() const
{
    return IsRunning() && ::WaitForSingleObject(m_evIdle, 0) != WAIT_OBJECT_0;
}

// --- Starting and stopping ---

void CPpOpCompilation::StartThread(int whole)
{
    StopThread(0);
    ::ResetEvent(m_evStopped);
    if (m_pOp)
        m_pOp->Prepare(this);
    SetMax(whole);
    if (static_cast<CLumwiseDoc*>(m_src1))
        OnMessage(&m_src1, 4, 0, 0);
    else if (static_cast<CLumwiseDoc*>(m_src2))
        OnMessage(&m_src2, 4, 0, 0);
    m_bStop = 0;
    m_bWholeRange = whole;
    {
        std::lock_guard<std::mutex> lock(m_faultLock);
        m_bFaultReported = false;
    }
    TakePageWindows();
    if (m_pOp && m_pOp->SplitsLines() && !m_aHelper[0]) {
        for (size_t k = 0; k < m_aHelper.size(); ++k) {
            m_aHelper[k] = std::make_unique<CPpOpCompilation>(nullptr, m_pOp);
            m_aHelper[k]->m_pOwnerRun = this;
            m_aHelperQuality[k] = std::make_unique<CPpQuality>();
        }
    }
    m_bWorker = true;
    if (!EnsureWorkerThread()) {
        m_bWorker = false;
        m_bStop = 1;
        ::SetEvent(m_evStopped);
        ReportFault("The point operation's worker thread could not be started.");
        return;
    }
    ::ResetEvent(m_evRunEnded);
    ::SetEvent(m_evStart);
    PostToPage(1007, BM_SETCHECK, 1, 0);
}

bool CPpOpCompilation::EnsureWorkerThread()
{
    // A thread's priority cannot always be raised again: another priority takes a new thread.
    if (m_pThread && m_nThreadPriority != m_nPriority)
        EndWorkerThread();
    if (m_pThread)
        return true;
    m_pThread = AfxBeginThread(&CPpOpCompilation::ThreadProc, this, m_nPriority, 0, CREATE_SUSPENDED);
    if (!m_pThread)
        return false;
    m_pThread->m_bAutoDelete = FALSE;
    m_nThreadPriority = m_nPriority;
    m_pThread->ResumeThread();
    return true;
}

void CPpOpCompilation::EndWorkerThread()
{
    if (!m_pThread)
        return;
    m_bQuit = true;
    ::SetEvent(m_evStart);
    WaitPumping(m_pThread->m_hThread, INFINITE);
    delete m_pThread;
    m_pThread = nullptr;
    m_bQuit = false;
}

void CPpOpCompilation::StopWorker(int keepStop)
{
    if (m_bWorker.load()) {
        if (m_pThread && m_pThread->m_nThreadID == ::GetCurrentThreadId()) {
            // From the worker itself (a document event on it): only ask it to end.
            m_bStop = 1;
            ::SetEvent(m_evWork);
            return;
        }
        if (!keepStop)
            m_bStop = 1;
        ::SetEvent(m_evWork);
        WaitPumping(m_evRunEnded, INFINITE);
        m_bWorker = false;
        ::SetEvent(m_evIdle);
    }
    ::SetEvent(m_evStopped);
}

int CPpOpCompilation::StopThread(int keepStop)
{
    const int existed = m_bWorker.load() ? 1 : 0;
    const bool own = existed && m_pThread && m_pThread->m_nThreadID == ::GetCurrentThreadId();
    StopWorker(keepStop);
    if (own)
        return 1;
    NotifyIdle();
    PostToPage(1007, BM_SETCHECK, 0, 0);
    return existed;
}

UINT CPpOpCompilation::ThreadProc(LPVOID self)
{
    return static_cast<CPpOpCompilation*>(self)->WorkerLoop();
}

UINT CPpOpCompilation::WorkerLoop()
{
    for (;;) {
        ::WaitForSingleObject(m_evStart, INFINITE);
        if (m_bQuit)
            return 0;
        ThreadFunc();
        ::SetEvent(m_evRunEnded);
    }
}

DWORD CPpOpCompilation::ThreadFunc()
{
    try {
        PostToPage(1007, BM_SETCHECK, 1, 0);
        if (WaitForNextLine())
            m_bStop = 1;
        while (!m_bStop) {
            if (DoNextLine())
                break;
            NextLineDone(3);
        }
    } catch (CException* e) {
        m_bStop = 1;
        ReportFault(lw::VkExceptionText(e, "PPOp", __LINE__, __TIMESTAMP__));
    } catch (...) {
        m_bStop = 1;
        ReportFault(lw::VkExceptionText(nullptr, "PPOp", __LINE__, __TIMESTAMP__));
    }
    // Also after a fault, so that nobody waits for a worker that is gone.
    PostToPage(1007, BM_SETCHECK, 0, 0);
    {
        std::lock_guard<std::mutex> lock(m_fillLock);
        lw::NoteDocumentWorkEnded();
        ::ResetEvent(m_evWork);
        ::SetEvent(m_evIdle);
    }
    NotifyIdle();
    ::SetEvent(m_evStopped);
    return 0;
}

// --- Arming and waiting ---

void CPpOpCompilation::SetMax(int whole)
{
    CLumwiseDoc* dst = m_dst;
    CLumwiseDoc* s1 = m_src1;
    CLumwiseDoc* s2 = m_src2;
    {
        std::lock_guard<std::mutex> lock(m_fillLock);
        int dims = dst ? dst->m_nDims : 0;
        if (dst) {
            if (s1 && !s2)
                dims = std::min(dims, s1->m_nDims);
            else if (s2 && !s1)
                dims = std::min(dims, s2->m_nDims);
            else if (s1 && s2)
                dims = std::min(dims, std::max(s1->m_nDims, s2->m_nDims));
        }
        m_nDims = dims;
        int64_t total = 1;
        for (int k = 1; k <= 5; ++k) {
            int end = INT_MAX;
            for (CLumwiseDoc* doc : {dst, s1, s2}) {
                if (doc)
                    end = std::min(end, doc->m_aSize[k]);
            }
            if (end == INT_MAX)
                end = 0;
            m_end[k] = end;
            total *= end;
            m_valid1[k] = m_valid2[k] = whole ? end : 0;
            m_pos[k] = 0;
        }
        m_nTotal = static_cast<int>(std::min<int64_t>(total, INT_MAX));
        // A line under way belongs to the old arming: the worker starts over from m_pos.
        ++m_nArm;
        m_bInLine = false;
        m_bRestart = false;
        if (m_nDims >= 6)
            m_bFrameAxis = 0;
        if (whole) {
            ::ResetEvent(m_evIdle);
            ::SetEvent(m_evWork);
        } else {
            ::ResetEvent(m_evWork);
            ::SetEvent(m_evIdle);
        }
    }
    if (!whole)
        NotifyIdle();
}

int CPpOpCompilation::IsInvalidLocked()
{
    if (m_nDims <= 3)
        return 0;
    const bool s1 = static_cast<CLumwiseDoc*>(m_src1) != nullptr;
    const bool s2 = static_cast<CLumwiseDoc*>(m_src2) != nullptr;
    // A run with only a source 2 follows source 2's fill limit.
    const CIndex& limit = s1 ? m_valid1 : s2 ? m_valid2 : m_end;
    for (int i = 3; i < m_nDims; ++i) {
        if (m_pos[i] != limit[i])
            return 1;
    }
    return 0;
}

int CPpOpCompilation::IsInvalid()
{
    std::lock_guard<std::mutex> lock(m_fillLock);
    return IsInvalidLocked();
}

bool CPpOpCompilation::ReachesReadLinesLocked(const CIndex& begin) const
{
    if (m_nDims <= 3)
        return false;
    for (int a = 3; a < m_nDims; ++a) {
        if (begin[a] >= m_end[a])
            return false;
    }
    // In a carry the axes at their end stand for the first line of the next plane; with every
    // axis at its end the pass is through and every line has been read.
    CIndex at = m_pos;
    int low = 3;
    while (low < m_nDims && at[low] >= m_end[low])
        ++low;
    if (low == m_nDims)
        return true;
    for (int a = 3; a < low; ++a)
        at[a] = 0;
    for (int a = m_nDims - 1; a >= 4; --a) {
        if (begin[a] != at[a])
            return begin[a] < at[a];
    }
    if (begin[3] < at[3])
        return true;
    // The lines of the step under way have been read, or are being read.
    return m_bInLine && begin[3] < at[3] + m_nBand;
}

int CPpOpCompilation::BandLocked(int maxLines) const
{
    if (m_nDims <= 3 || maxLines <= 1)
        return 1;
    const bool s1 = static_cast<CLumwiseDoc*>(m_src1) != nullptr;
    const bool s2 = static_cast<CLumwiseDoc*>(m_src2) != nullptr;
    const CIndex& limit = s1 ? m_valid1 : s2 ? m_valid2 : m_end;
    // The line-by-line walk would go on without waiting up to the limit, in odometer order: to
    // the limit's line on the limit's plane, to the end of the axis on an earlier one.
    int upTo = limit[3];
    for (int a = m_nDims - 1; a >= 4; --a) {
        if (m_pos[a] != limit[a]) {
            if (m_pos[a] > limit[a])
                return 1;
            upTo = m_end[3];
            break;
        }
    }
    upTo = std::min(upTo, m_end[3]);
    if (upTo <= m_pos[3])
        return 1;
    return std::max(1, std::min(maxLines, upTo - m_pos[3]));
}

int CPpOpCompilation::WaitForNextLine()
{
    return WaitForLine(false);
}

int CPpOpCompilation::WaitForLine(bool passEnd)
{
    for (;;) {
        if (m_bStop)
            return m_bStop;
        {
            std::lock_guard<std::mutex> lock(m_fillLock);
            if (IsInvalidLocked()) {
                if (passEnd) {
                    // The next pass reads every line up to the fill limit, those invalidated
                    // behind the worker too.
                    m_bRestart = false;
                    for (int a = 3; a < m_nDims && a < 6; ++a)
                        m_pos[a] = 0;
                }
                return m_bStop;
            }
            if (m_bRestart) {
                m_bRestart = false;
                for (int a = 3; a < m_nDims && a < 6; ++a)
                    m_pos[a] = m_restart[a];
                ++m_nArm;
                return m_bStop;
            }
            lw::NoteDocumentWorkEnded();
            if (m_bOnce)
                m_bStop = 1;
            ::ResetEvent(m_evWork);
            ::SetEvent(m_evIdle);
        }
        NotifyIdle();
        if (m_bStop)
            return m_bStop;
        ::WaitForSingleObject(m_evWork, INFINITE);
    }
}

int CPpOpCompilation::NextLineDone(int axis)
{
    // An odometer over the outer axes, axis 3 fastest; the wait comes in the innermost call,
    // before the lower axes go back to 0.
    enum { kWait, kCarry, kPass, kMoved } next;
    {
        std::lock_guard<std::mutex> lock(m_fillLock);
        m_bInLine = false;
        if (m_nArm != m_nLineArm) {
            // Armed again or sent back while the line ran: go on from the position set.
            next = kMoved;
        } else if (axis >= m_nDims) {
            next = kPass;
        } else {
            m_pos[axis] += axis == 3 ? std::max(1, m_nBand) : 1;
            next = m_pos[axis] < m_end[axis] ? kWait : kCarry;
        }
    }
    if (next == kWait || next == kMoved)
        return WaitForNextLine();
    if (next == kCarry) {
        NextLineDone(axis + 1);
        std::lock_guard<std::mutex> lock(m_fillLock);
        if (m_nArm == m_nLineArm)
            m_pos[axis] = 0;
        return m_bStop;
    }
    // A pass is complete.
    std::unique_lock<std::mutex> line(m_lineLock);
    CLumwiseDoc* dst = m_dst;
    if (m_bAutoBestFit && dst)
        dst->SendAllViews(lw::viewwnd::kBestColorFit, 0, 0);
    const int frame = ++m_nFrame;
    // A once run into the planes of a frame axis makes its passes over the same data without
    // waiting: the data have been there all along.
    bool nextPlane = false;
    if (m_bOnce) {
        int dims = 0;
        int frameAxis = 0;
        {
            std::lock_guard<std::mutex> fill(m_fillLock);
            dims = m_nDims;
            frameAxis = m_bFrameAxis;
        }
        int planes = 0;
        if (frameAxis && dst && dims < 6)
            planes = dst->m_aSize[dims];
        if (!frameAxis || frame >= planes)
            m_bStop = 1;
        else
            nextPlane = true;
    }
    PostToPage(0, kCountMessage, 1255, frame);
    if (m_pOp)
        m_pOp->NextLineOverflow(this);
    line.unlock();
    if (nextPlane)
        return m_bStop;
    return WaitForLine(true);
}

// --- One line ---

int CPpOpCompilation::DoNextLine()
{
    CLumwiseDoc* dst = m_dst;
    CLumwiseDoc* s1 = m_src1;
    CLumwiseDoc* s2 = m_src2;
    if (!dst) {
        m_bStop = 1;
        ReportFault("The point operation has no destination document.");
        return 1;
    }
    // direct: the destination is held exclusively and the sources shared, and the kernels write
    // the destination's block itself. The sources are only tried while the destination is held
    // (no wait), so two runs feeding each other cannot deadlock; when one is busy every document
    // is held shared instead and the lines go through the run's copy (stored by StoreLine).
    bool direct = false;
    std::optional<lw::CBufferHold> hold;
    auto lock = [&] {
        hold.emplace(dst, lw::CBufferHold::kExclusive);
        direct = hold->Add(s1, lw::CBufferHold::kShared, 0) && hold->Add(s2, lw::CBufferHold::kShared, 0);
        if (direct)
            return;
        hold.reset();
        hold.emplace(std::initializer_list<CLumwiseDoc*>{dst, s1, s2});
    };
    auto release = [&] {
        hold.reset();
        direct = false;
    };
    int dims = 0;
    // A reset waits for this line, and this line for a reset. It is taken before the buffer locks:
    // the line's store waits for the destination's exclusive lock while it holds it.
    std::unique_lock<std::mutex> line(m_lineLock, std::defer_lock);
    try {
        line.lock();
        lock();
        if (!m_bStop && m_bFollowSource && s1 && s1 != dst) {
            auto differs = [&] {
                for (int k = 1; k <= 5; ++k) {
                    if (s1->m_aSigSize[k] != dst->m_aSize[k])
                        return true;
                }
                return false;
            };
            while (!m_bStop && differs()) {
                int sizes[6] = {-1,
                                s1->m_aSigSize[1],
                                s1->m_aSigSize[2],
                                s1->m_aSigSize[3],
                                s1->m_aSigSize[4],
                                s1->m_aSigSize[5]};
                release();
                // The resize runs on the document's thread, where a reset may wait for this lock.
                line.unlock();
                if (!dst->Resize(-1, -1, sizes, nullptr, 1, nullptr, 0)) {
                    m_bStop = 1;
                    return 1;
                }
                if (dst->m_pMetaData) {
                    IMetaData* base = nullptr;
                    if (SUCCEEDED(dst->m_pMetaData->get_BaseMetaData(&base)) && base) {
                        base->Release();
                        dst->m_pMetaData->ClearByID(4, 1);
                        dst->m_pMetaData->ClearByID(5, 1);
                    }
                }
                m_nFrame = 0;
                line.lock();
                lock();
            }
        }

        // The geometry and types of this line.
        CIndex pos;
        CIndex end;
        int frameAxis = 0;
        {
            std::lock_guard<std::mutex> fill(m_fillLock);
            pos = m_pos;
            end = m_end;
            dims = m_nDims;
            frameAxis = m_bFrameAxis;
            m_nLineArm = m_nArm;
            m_bInLine = true;
            m_nBand = 1;
        }
        m_nBandLine = pos[3];
        m_nDstType = dst->m_nDataType;
        m_nX = dst->m_aSize[2];
        m_nChannels = dst->m_aSize[1];
        m_nType1 = m_nType2 = m_nDstType;
        int codes[3] = {m_nDstType, 0, 0};
        int n = 1;
        if (s1) {
            m_nType1 = s1->m_nDataType;
            m_nX = std::min(m_nX, s1->m_aSize[2]);
            m_nChannels = std::min(m_nChannels, s1->m_aSize[1]);
            codes[n++] = m_nType1;
            dst->m_nChannelMask = s1->m_nChannelMask;
        }
        if (s2) {
            m_nType2 = s2->m_nDataType;
            m_nX = std::min(m_nX, s2->m_aSize[2]);
            m_nChannels = std::min(m_nChannels, s2->m_aSize[1]);
            codes[n++] = m_nType2;
        }
        bool widened = false;
        m_nWorkType = WorkingType(codes, n, widened);
        m_nStoreMode = !widened                          ? kStorePlain
                       : m_pOp && m_pOp->StoresLowBits() ? kStoreLowBits
                                                         : kStoreLimited;
        m_nChannelMask = s1 ? s1->m_nChannelMask : dst->m_nChannelMask;

        // A line beyond a document that shrank meanwhile: the resize arms the run again.
        for (CLumwiseDoc* doc : {dst, s1, s2}) {
            for (int i = 3; doc && i < dims && i < 6; ++i) {
                if (pos[i] >= doc->m_aSize[i]) {
                    release();
                    return m_bStop;
                }
            }
        }
        // Several lines per step when they are there already: one lock and one block request for
        // the band, of about kBandBytes of the destination (times the threads that share it, so
        // that their wake-ups are paid for).
        const int shares =
            m_aHelper[0] && m_pOp && m_pOp->SplitsLines()
                ? static_cast<int>(std::min<unsigned>(lw::ParallelThreadCount(), kMaxBandShares))
                : 1;
        const bool sharing = shares > 1;
        int lines = 1;
        if (dims > 3) {
            const int64_t lineBytes = std::max<int64_t>(1, int64_t(dst->m_aSize[1]) * dst->m_aSize[2] *
                                                               std::max(1, dst->GetSampleBytes()));
            const int64_t share = shares;
            int most = static_cast<int>(
                std::clamp<int64_t>(share * kBandBytes / lineBytes, 1, share * kMaxBandLines));
            for (CLumwiseDoc* doc : {dst, s1, s2}) {
                if (doc)
                    most = std::min(most, doc->m_aSize[3] - pos[3]);
            }
            std::lock_guard<std::mutex> fill(m_fillLock);
            if (m_nLineArm == m_nArm)
                m_nBand = lines = BandLocked(most);
        }

        int frame = 0;
        if (frameAxis && dims < 6) {
            const int planes = std::max(1, dst->m_aSize[dims]);
            frame = m_nFrame % planes;
        }
        auto request = [&](CLumwiseDoc* doc, bool write, bool frameAxis) {
            int64_t first[7] = {0, 0, 0, 0, 0, 0, 0};
            int64_t extent[7] = {0, doc->m_aSize[1], doc->m_aSize[2], lines, 1, 1, 1};
            for (int i = 3; i < 6; ++i)
                first[i] = i < dims ? pos[i] : 0;
            if (frameAxis && dims < 6)
                first[dims] = frame;
            return std::make_unique<lw::CDocBlock>(doc->m_pDataHolder, first, extent, write);
        };
        auto fail = [&](CLumwiseDoc* doc) {
            CString text;
            text.Format(
                "The point operation stopped: the pixel store of \"%s\" gave no block for the line at %d, "
                "%d, %d.",
                static_cast<LPCTSTR>(doc->GetTitle()), pos[3], pos[4], pos[5]);
            m_bStop = 1;
            release();
            ReportFault(text);
            return 1;
        };
        std::unique_ptr<lw::CDocBlock> b1, b2;
        // The kernels write a copy of the destination's lines in the run's own memory, laid out as
        // the block (so they take the same paths); it is stored under the exclusive lock below.
        // A source that is the destination reads the copy.
        std::unique_ptr<lw::CDocBlock> bd = request(dst, direct, frameAxis != 0);
        if (!bd->Data())
            return fail(dst);
        const lw::SampleBlock dstLine = LineSamples(bd->Data(), bd->Step(1), dst->m_aSize[1], bd->Step(2),
                                                    dst->m_aSize[2], bd->Request().axes[0].nBlockBytes);
        const int64_t dstStep = lines > 1 ? bd->Step(3) : 0;
        const size_t bandBytes = LineBytes(dstLine) + static_cast<size_t>((lines - 1) * dstStep);
        if (!direct && m_aDstLine.size() < bandBytes)
            m_aDstLine.resize(bandBytes);
        lw::SampleBlock ownLine = dstLine;
        if (!direct)
            ownLine.data = m_aDstLine.data();
        // An operation that writes every sample of the line needs no copy of what was there: an
        // operand that is the destination reads the block itself (held shared until the store).
        const bool writesAll =
            m_pOp && m_pOp->StoresWholeLine() && m_nX == dst->m_aSize[2] && m_nChannels == dst->m_aSize[1];
        if (!writesAll && !direct) {
            for (int j = 0; j < lines; ++j) {
                lw::SampleBlock from = dstLine, to = ownLine;
                from.data += j * dstStep;
                to.data += j * dstStep;
                CopyLine(from, to);
            }
        }
        BYTE* const dstIn = writesAll || direct ? dstLine.data : ownLine.data;
        m_nStepCDst = ownLine.step[1];
        m_nStepXDst = ownLine.step[2];
        // The first sample of each operand's line of the band, and the step between its lines.
        BYTE* first1 = nullptr;
        BYTE* first2 = nullptr;
        int64_t step1 = 0, step2 = 0;
        if (s1 == dst) {
            first1 = dstIn;
            step1 = dstStep;
            m_nStepC1 = m_nStepCDst;
            m_nStepX1 = m_nStepXDst;
        } else if (s1) {
            b1 = request(s1, false, false);
            if (!b1->Data())
                return fail(s1);
            first1 = b1->Data();
            step1 = lines > 1 ? b1->Step(3) : 0;
            m_nStepC1 = b1->Step(1);
            m_nStepX1 = b1->Step(2);
        }
        if (s2 == dst) {
            first2 = dstIn;
            step2 = dstStep;
            m_nStepC2 = m_nStepCDst;
            m_nStepX2 = m_nStepXDst;
        } else if (s2 == s1 && s1) {
            first2 = first1;
            step2 = step1;
            m_nStepC2 = m_nStepC1;
            m_nStepX2 = m_nStepX1;
        } else if (s2) {
            b2 = request(s2, false, false);
            if (!b2->Data())
                return fail(s2);
            first2 = b2->Data();
            step2 = lines > 1 ? b2->Step(3) : 0;
            m_nStepC2 = b2->Step(1);
            m_nStepX2 = b2->Step(2);
        }

        const INT_PTR need = static_cast<INT_PTR>(m_nChannels) * std::max(0, m_nX);
        if (m_aLine.GetSize() < need) {
            const INT_PTR old = m_aLine.GetSize();
            m_aLine.SetSize(need);
            std::memset(m_aLine.GetData() + old, 0, static_cast<size_t>(need - old) * sizeof(double));
        }

        const bool computed = !m_bStop && m_pOp;
        if (computed) {
            try {
                // Threads share a band big enough, the later parts on the helpers; every part
                // runs under this step's locks, and the quality sums are added in line order.
                int parts =
                    sharing && lines >= kSplitLines && int64_t(lines) * need >= kSplitElements ? shares : 1;
                while (parts > 2 && (lines / parts < kSplitLines / 2 ||
                                     int64_t(lines / parts) * need < kSplitElements / 2))
                    --parts;
                if (parts < 2) {
                    RunLines(this, 0, lines, ownLine.data, dstIn, dstStep, first1, step1, first2, step2);
                } else {
                    for (int k = 0; k + 1 < parts; ++k) {
                        CPpOpCompilation* h = m_aHelper[static_cast<size_t>(k)].get();
                        CPpQuality* hq = m_aHelperQuality[static_cast<size_t>(k)].get();
                        h->m_pOp = m_pOp;
                        h->m_nFrame = m_nFrame.load();
                        h->m_bFrameAxis = m_bFrameAxis;
                        h->m_dConst1 = m_dConst1;
                        h->m_dConst2 = m_dConst2;
                        h->m_nX = m_nX;
                        h->m_nChannels = m_nChannels;
                        h->m_nType1 = m_nType1;
                        h->m_nType2 = m_nType2;
                        h->m_nWorkType = m_nWorkType;
                        h->m_nDstType = m_nDstType;
                        h->m_nStepC1 = m_nStepC1;
                        h->m_nStepX1 = m_nStepX1;
                        h->m_nStepC2 = m_nStepC2;
                        h->m_nStepX2 = m_nStepX2;
                        h->m_nStepCDst = m_nStepCDst;
                        h->m_nStepXDst = m_nStepXDst;
                        h->m_nStoreMode = m_nStoreMode;
                        h->m_nChannelMask = m_nChannelMask;
                        h->m_pQuality = m_pQuality ? hq : nullptr;
                        if (m_pQuality)
                            hq->Reset();
                        if (h->m_aLine.GetSize() < need) {
                            const INT_PTR old = h->m_aLine.GetSize();
                            h->m_aLine.SetSize(need);
                            std::memset(h->m_aLine.GetData() + old, 0,
                                        static_cast<size_t>(need - old) * sizeof(double));
                        }
                    }
                    std::exception_ptr faults[kMaxBandShares];
                    lw::ParallelFor(static_cast<size_t>(parts), [&](size_t begin, size_t end) {
                        for (size_t k = begin; k < end; ++k) {
                            const int from = static_cast<int>(int64_t(lines) * int64_t(k) / parts);
                            const int to = static_cast<int>(int64_t(lines) * int64_t(k + 1) / parts);
                            try {
                                RunLines(k == 0 ? this : m_aHelper[k - 1].get(), from, to, ownLine.data,
                                         dstIn, dstStep, first1, step1, first2, step2);
                            } catch (...) {
                                faults[k] = std::current_exception();
                            }
                        }
                    });
                    if (m_pQuality) {
                        for (int k = 0; k + 1 < parts; ++k) {
                            m_pQuality->m_dDistanceSum +=
                                m_aHelperQuality[static_cast<size_t>(k)]->m_dDistanceSum;
                            m_pQuality->m_nDistanceCount +=
                                m_aHelperQuality[static_cast<size_t>(k)]->m_nDistanceCount;
                        }
                    }
                    // The first part's fault is the one reported; the others are freed.
                    std::exception_ptr first;
                    for (int k = 0; k < parts; ++k) {
                        if (!faults[k])
                            continue;
                        if (!first) {
                            first = faults[k];
                            continue;
                        }
                        try {
                            std::rethrow_exception(faults[k]);
                        } catch (CException* e) {
                            e->Delete();
                        } catch (...) {
                        }
                    }
                    if (first)
                        std::rethrow_exception(first);
                }
            } catch (CException* e) {
                // The text frees the exception.
                CString text = lw::VkExceptionText(e, "PPOp", __LINE__, __TIMESTAMP__);
                m_bStop = 1;
                bd.reset();
                b2.reset();
                b1.reset();
                release();
                ReportFault(text);
                return 1;
            } catch (...) {
                m_bStop = 1;
                bd.reset();
                b2.reset();
                b1.reset();
                release();
                ReportFault(lw::VkExceptionText(nullptr, "PPOp", __LINE__, __TIMESTAMP__));
                return 1;
            }
        }
        // The blocks go before the locks.
        bd.reset();
        b2.reset();
        b1.reset();
        m_pLine1 = m_pLine2 = m_pLineDst = m_pLineDstIn = nullptr;

        if (direct && computed)
            dst->SetLivePosition(
                (frameAxis && dims == 4) ? static_cast<int>(m_nFrame) : static_cast<int>(pos[4]), -1);
        // The lock has no upgrade: every shared hold goes (the sources are read), the store takes
        // the destination alone, so no two runs feeding each other wait for each other here.
        const bool stored = direct;
        release();
        if (computed && !stored) {
            switch (StoreLine(dst, ownLine, dstStep, lines, pos, dims, frameAxis != 0, frame)) {
            case StoreResult::stored:
                break;
            case StoreResult::lost:
                // Changed in between: the resize arms the run again.
                return m_bStop;
            case StoreResult::failed:
                return fail(dst);
            }
        }
        hold.emplace(dst);
        if (dst->m_nDims < 5)
            dst->DataChanged(static_cast<UINT>(pos[3]), static_cast<UINT>(pos[3] + lines));
        else if (pos[3] + lines == end[3])
            dst->DataChanged(0, static_cast<UINT>(dst->m_aSize[3]));
        release();

        if (dims >= 1 && dims <= 6 && dims - 1 >= 3) {
            const int size = std::max(1, dst->m_aSize[dims - 1]);
            const int done = pos[dims - 1] + (dims == 4 ? lines : 1);
            PostToPage(1012, PBM_SETPOS, static_cast<WPARAM>(done * 100 / size), 0);
        }
        return m_bStop;
    } catch (CException* e) {
        release();
        m_bStop = 1;
        ReportFault(lw::VkExceptionText(e, "PPOp", __LINE__, __TIMESTAMP__));
        return 1;
    } catch (...) {
        release();
        m_bStop = 1;
        ReportFault(lw::VkExceptionText(nullptr, "PPOp", __LINE__, __TIMESTAMP__));
        return 1;
    }
}

void CPpOpCompilation::RunLines(CPpOpCompilation* pc, int from, int to, BYTE* dst, BYTE* dstIn,
                                int64_t dstStep, BYTE* first1, int64_t step1, BYTE* first2, int64_t step2)
{
    for (int j = from; j < to; ++j) {
        pc->m_nLine = m_nBandLine + j;
        pc->m_pLineDst = dst + j * dstStep;
        pc->m_pLineDstIn = dstIn + j * dstStep;
        pc->m_pLine1 = first1 ? first1 + j * step1 : nullptr;
        pc->m_pLine2 = first2 ? first2 + j * step2 : nullptr;
        pc->m_pOp->go(pc);
    }
}

void CPpOpCompilation::RunOncePumping()
{
    m_bOnce = 1;
    StartThread(1);
    const HWND page = m_pPage ? m_pPage->GetSafeHwnd() : nullptr;
    const HWND progress = page ? ::GetDlgItem(page, 1012) : nullptr;
    while (m_bWorker.load() && !WaitPumping(m_evRunEnded, 100)) {
        MSG msg;
        while (progress && ::PeekMessageA(&msg, progress, 0, 0, PM_REMOVE))
            ::DispatchMessageA(&msg);
    }
    StopThread(1);
    m_bOnce = 0;
}

void CPpOpCompilation::ResetRun(BOOL clear)
{
    std::lock_guard<std::mutex> line(m_lineLock);
    if (CLumwiseDoc* dst = m_dst; dst && clear)
        dst->SetZero(0);
    m_nFrame = 0;
    if (m_pQuality)
        m_pQuality->Reset();
}

// --- Document events ---

void CPpOpCompilation::OnInvalidateView(void* item, CLumwiseDoc* doc, CIndexRange& range)
{
    (void)item;
    if (!m_bWorker.load() || m_bOnce || m_bStop || doc == static_cast<CLumwiseDoc*>(m_dst))
        return;
    CIndex* valid = nullptr;
    if (doc == static_cast<CLumwiseDoc*>(m_src1))
        valid = &m_valid1;
    else if (doc == static_cast<CLumwiseDoc*>(m_src2))
        valid = &m_valid2;
    if (!valid)
        return;
    std::lock_guard<std::mutex> lock(m_fillLock);
    if (::WaitForSingleObject(m_evWork, 0) != WAIT_OBJECT_0) {
        // The worker has caught up or waits: a source that starts again moves it back.
        for (int a = 3; a <= 4; ++a) {
            if (range.m_begin[a] < (*valid)[a])
                m_pos[a] = std::min(range.m_begin[a], m_end[a]);
        }
    } else if (ReachesReadLinesLocked(range.m_begin)) {
        // The worker runs and has read some of these lines: it comes back for them (from the
        // earliest such line) once it has caught up.
        bool earlier = !m_bRestart;
        for (int a = m_nDims - 1; !earlier && a >= 3; --a) {
            if (range.m_begin[a] != m_restart[a]) {
                earlier = range.m_begin[a] < m_restart[a];
                break;
            }
        }
        if (earlier) {
            for (int a = 3; a < 6; ++a)
                m_restart[a] = a < m_nDims ? range.m_begin[a] : 0;
        }
        m_bRestart = true;
    }
    for (int a = 3; a <= 4; ++a)
        (*valid)[a] = std::min(range.m_end[a], m_end[a]);
    ::ResetEvent(m_evIdle);
    ::SetEvent(m_evWork);
}

void CPpOpCompilation::CopyCalibration(CLumwiseDoc* src)
{
    CLumwiseDoc* dst = m_dst;
    if (!dst || !src || src == dst)
        return;
    for (int i = 0; i < m_nDims && i < 6; ++i) {
        if (i > 1) {
            dst->m_dOrigin[i] = src->m_dOrigin[i];
            const double size = src->m_aSize[i] ? static_cast<double>(src->m_aSize[i]) : 1.0;
            dst->m_dScale[i] = static_cast<double>(dst->m_aSize[i]) * src->m_dScale[i] / size;
        }
        dst->m_strLabel[i] = src->m_strLabel[i];
        dst->m_strUnit[i] = src->m_strUnit[i];
    }
    dst->OnLabelsChanged();
}

UINT CPpOpCompilation::OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam)
{
    // Code 9 comes from other runs' workers for every observer of a document: the links are read
    // only where a message is this run's own.
    if (code == brmProcessing && item != &m_src1 && item != &m_dst)
        return wParam == 2 && item == &m_src2 ? 0 : 1;
    if (code == brmProcessing && wParam == 1 && item != &m_dst)
        return 1;
    CLumwiseDoc* dst = m_dst;
    CLumwiseDoc* s1 = m_src1;
    CLumwiseDoc* s2 = m_src2;
    if (code == 4) {
        try {
            if (dst && item == &m_src1)
                CopyCalibration(s1);
            else if (dst && item == &m_src2)
                CopyCalibration(s2);
        }
        LUMDOC_CATCH_BOX("PPOp")
        return 1;
    }
    if (code == brmUpdateInfo) {
        try {
            if (dst && item == &m_dst && lParam == 0) {
                if (s1 && s1 != dst) {
                    s1->m_bufRefList.OnMessage(brmUpdateInfo, reinterpret_cast<UINT_PTR>(&s1->m_infoList), 0);
                    dst->m_infoList = s1->m_infoList;
                }
                if (s2 && s2 != s1 && s2 != dst) {
                    s2->m_bufRefList.OnMessage(brmUpdateInfo, reinterpret_cast<UINT_PTR>(&s2->m_infoList), 0);
                    dst->m_infoList = s2->m_infoList;
                }
            }
        }
        LUMDOC_CATCH_BOX("PPOp")
        return 1;
    }
    if (code == brmProcessing) {
        try {
            if (wParam == 0 && item == &m_src1) {
                auto* list = reinterpret_cast<CUniquePtrList*>(lParam);
                if (list) {
                    if (::WaitForSingleObject(m_evWork, 0) == WAIT_OBJECT_0 && !m_bStop) {
                        list->AddTail(this);
                        if (::WaitForSingleObject(m_evWork, 0) != WAIT_OBJECT_0)
                            list->Remove(this);
                    }
                }
                if (dst && dst != s1)
                    dst->m_bufRefList.OnMessage(brmProcessing, 0, lParam);
                return 1;
            }
            if (wParam == 1 && item == &m_dst) {
                if (s1 && s1 != dst)
                    s1->m_bufRefList.OnMessage(brmProcessing, 1, lParam);
                return 1;
            }
            if (wParam == 2)
                return (item == &m_src1 || item == &m_src2) ? 0 : 1;
        }
        LUMDOC_CATCH_BOX("PPOp")
        return 1;
    }
    return 1;
}

void CPpOpCompilation::OnDestroyBuf(void* item, CLumwiseDoc* doc)
{
    (void)doc;
    StopThread(0);
    const bool pageWindow = m_pPage && m_pPage->GetSafeHwnd();
    if (item == &m_src1 || item == &m_src2) {
        static_cast<CBufRefItem*>(item)->Detach();
        if (pageWindow)
            m_pPage->UpdateData(FALSE);
        return;
    }
    if (item == &m_dst) {
        // The owner decides the run's life (a page, or the caller of CreatePpOp).
        m_dst.Detach();
        m_bDstLost = 1;
    }
}

void CPpOpCompilation::OnResizeBuf(void* item, CLumwiseDoc* doc)
{
    (void)doc;
    try {
        OnMessage(item, 4, 0, 0);
        if (m_bWorker.load())
            SetMax(1);
    }
    LUMDOC_CATCH_BOX("PPOp")
}

void CPpOpCompilation::OnActivateView(void* item, CLumwiseDoc* doc, int activate, int first)
{
    (void)item;
    if (!activate || !first || !m_pPage || doc != static_cast<CLumwiseDoc*>(m_dst))
        return;
    if (auto f = lw::CheckedHook(lw::GetPpOpHooks().addPage, "PpOpHooks::addPage"))
        f(m_pPage, doc);
}
