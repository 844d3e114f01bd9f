// The acquisition control interface: proxies, callbacks and the default series acquisition.

#include "AcqCtrl.h"

#include "DocBlock.h"
#include "LumwiseDoc.h"
#include "PpSupport.h"

#include "VkTime.h"
#include "win32/error.h"
#include "win32/file.h"
#include "win32/kernel.h"

#include <algorithm>
#include <memory>

// --- CPAcqCtrl ---

CPAcqCtrl::CPAcqCtrl(CWnd* wnd, ACQCALLBACK callback) : m_pCtrl(nullptr), m_pWnd(wnd), m_pfnCallBack(callback)
{
}

CPAcqCtrl::~CPAcqCtrl()
{
    Detach();
}

CPAcqCtrl::CPAcqCtrl(const CPAcqCtrl& other)
    : m_pCtrl(other.m_pCtrl), m_pWnd(other.m_pWnd), m_pfnCallBack(other.m_pfnCallBack)
{
}

CPAcqCtrl& CPAcqCtrl::operator=(const CPAcqCtrl& other)
{
    m_pCtrl = other.m_pCtrl;
    m_pWnd = other.m_pWnd;
    m_pfnCallBack = other.m_pfnCallBack;
    return *this;
}

void CPAcqCtrl::Attach(CAcqCtrl* ctrl)
{
    // The old control must lose this proxy before m_pCtrl is overwritten, since Detach reaches
    // that control only through m_pCtrl. Attach(nullptr) therefore just detaches.
    Detach();
    if (ctrl) {
        m_pCtrl = ctrl;
        ctrl->AcqAttach(this);
    }
}

void CPAcqCtrl::Detach()
{
    if (m_pCtrl)
        m_pCtrl->AcqDetach(this);
    m_pCtrl = nullptr;
}

int CPAcqCtrl::CallBack(ACQCBREASON reason)
{
    if (m_pWnd && m_pfnCallBack)
        return (m_pWnd->*m_pfnCallBack)(m_pCtrl, reason);
    // 1 is the neutral answer: it leaves the AND that AcqCallBack forms unchanged.
    return 1;
}

void CPAcqCtrl::SetCallBack(CWnd* wnd, ACQCALLBACK callback)
{
    m_pWnd = wnd;
    m_pfnCallBack = callback;
}

// --- CAcqCtrl ---

CAcqCtrl::CAcqCtrl() : m_nSeriesFrame(0), m_proxies(10)
{
}

CAcqCtrl::~CAcqCtrl()
{
    // The derived part is already destroyed when these callbacks run, so a callback must not rely
    // on the control's overridden methods. The tail is compared again after each callback because
    // the proxy may have detached itself or been deleted; last is touched only while the list
    // still holds it.
    while (!m_proxies.IsEmpty()) {
        CPAcqCtrl* last = m_proxies.GetTail();
        last->CallBack(acqcbDestroy);
        // A proxy that did not detach itself is dropped here.
        if (!m_proxies.IsEmpty() && m_proxies.GetTail() == last) {
            m_proxies.RemoveTail();
            if (last->m_pCtrl == this)
                last->m_pCtrl = nullptr;
        }
    }
}

void CAcqCtrl::AcqAttach(CPAcqCtrl* proxy)
{
    if (proxy && !m_proxies.Find(proxy))
        m_proxies.AddTail(proxy);
}

void CAcqCtrl::AcqDetach(CPAcqCtrl* proxy)
{
    while (POSITION pos = m_proxies.Find(proxy))
        m_proxies.RemoveAt(pos);
}

int CAcqCtrl::AcqCallBack(ACQCBREASON reason)
{
    int result = 1;
    POSITION pos = m_proxies.GetHeadPosition();
    while (pos) {
        // The next position first: a proxy may detach itself in its callback.
        CPAcqCtrl* proxy = m_proxies.GetNext(pos);
        // The bitwise AND starts from 1 and so keeps bit 0 alone: an answer of 3 counts as 1, an
        // answer of 2 as 0. A 0 does not end the loop, so the remaining proxies still hear the
        // reason.
        result &= proxy->CallBack(reason);
    }
    return result;
}

namespace
{

// The series document's plane b of the series axis, as a block.
std::unique_ptr<lw::CDocBlock> FrameBlock(CLumwiseDoc* doc, int axis, int b, bool write)
{
    int64_t first[7] = {0, 0, 0, 0, 0, 0, 0};
    // Axes 1 to 5 are taken whole except the series axis. For axis 4 and b 3, first[4] becomes 3
    // and count[4] becomes 1, while count[5] keeps the document's size.
    int64_t count[7] = {
        0, doc->m_aSize[1], doc->m_aSize[2], doc->m_aSize[3], doc->m_aSize[4], doc->m_aSize[5], 1};
    first[axis] = b;
    count[axis] = 1;
    return std::make_unique<lw::CDocBlock>(doc->m_pDataHolder, first, count, write);
}

void SetSeriesPosition(CLumwiseDoc* doc, int axis, int b)
{
    if (axis == 4)
        doc->SetLivePosition(b, -1);
    else if (axis == 5)
        doc->SetLivePosition(-1, b);
}

} // namespace

int CAcqCtrl::AcqSeries(CLumwiseDoc* doc, int64_t* times, HANDLE stop, DWORD flags)
{
    m_nSeriesFrame = 0;
    m_strSeriesError.Empty();
    if (AcqSetSerBuf(doc, times, stop, flags))
        return 1;
    // The event is manual-reset, so polling does not consume it. fail sets the same event; a
    // failure and a stop from another thread thus leave the loop through the same tests, and both
    // make the final return 0.
    auto stopped = [&] { return ::WaitForSingleObject(stop, 0) == WAIT_OBJECT_0; };
    auto fail = [&](const CString& text) {
        ::SetEvent(stop);
        if (!text.IsEmpty()) {
            m_strSeriesError = text;
            lw::PpShowError(text);
        }
    };
    CLumwiseDoc* acq = AcqGetDoc();
    // The live document's m_nDims is the index of the first axis behind its frame: with 4, the
    // series runs along axis 4, and doc needs an m_nDims of at least 5.
    const int axis = acq ? acq->m_nDims : 0;
    if (!doc || !acq || axis < 1 || axis > 5 || axis >= doc->m_nDims) {
        fail("");
        return 0;
    }
    const int frames = doc->m_aSize[axis];
    const int64_t frameBytes = doc->m_aIncr[axis - 1];
    const bool fileMode = (flags & 1) && doc->IsMappedFile();
    const bool trigger = (flags & 2) != 0;
    int sizes[6];
    // File mode shrinks the document to one frame and empties its file name, so both are kept for
    // the restore at the end.
    std::copy(doc->m_aSize, doc->m_aSize + 6, sizes);
    const CString dataFile = doc->m_strDataFile;

    CVirtualLock frameLock;
    CVirtualLock nextLock;
    std::unique_ptr<lw::CDocBlock> frameBlock;
    std::unique_ptr<lw::CDocBlock> nextBlock;
    CRawDisk writer;
    DWORD status = 0;
    bool linked = false;
    bool resized = false;

    for (int b = 0; b < frames && !stopped(); ++b) {
        if (b == 0)
            status = AcqGetStatus();
        if (!fileMode) {
            if (nextBlock && nextLock.IsLocked()) {
                // The block prepared at the end of the previous pass is taken over. If preparing
                // or locking it failed, the other branch tries again, and only a failure there
                // ends the series.
                frameBlock = std::move(nextBlock);
                frameLock.Lock(frameBlock->Data(), static_cast<SIZE_T>(frameBytes));
                nextLock.Unlock();
            } else {
                frameBlock = FrameBlock(doc, axis, b, true);
                if (!frameBlock->Data() ||
                    !frameLock.Lock(frameBlock->Data(), static_cast<SIZE_T>(frameBytes))) {
                    fail("");
                    break;
                }
            }
        } else if (b == 0) {
            // One frame of new storage; the frames go to the data file, which becomes the
            // document's storage again at the end.
            int one[6];
            std::copy(sizes, sizes + 6, one);
            one[4] = one[5] = 1;
            doc->m_strDataFile.Empty();
            // Set before the attempt, so that the restore at the end also runs when Resize or Open
            // fails.
            resized = true;
            if (!doc->Resize(-1, -1, one, nullptr, 0, nullptr, 0) ||
                !writer.Open(dataFile, static_cast<DWORD>(frameBytes), GENERIC_WRITE)) {
                CString text;
                text.Format("Acquisition Control Error:\nFile %s:\n %s", static_cast<LPCTSTR>(dataFile),
                            static_cast<LPCTSTR>(lw::PpErrorText(::GetLastError())));
                fail(text);
                break;
            }
        }
        AcqStop();
        ::EnterCriticalSection(&acq->m_csAccum);
        // In memory mode the acquisition accumulates straight into doc, so the pointer is switched
        // after AcqStop and under the lock. In file mode the frame is read from acq after
        // AcqSingle instead.
        if (!fileMode) {
            acq->m_pAccumDoc = doc;
            linked = true;
        }
        SetSeriesPosition(doc, axis, fileMode ? 0 : b);
        ::LeaveCriticalSection(&acq->m_csAccum);
        if (b == 0) {
            AcqShutter(1);
            if (trigger && AcqTrigger(1) == 0) {
                fail("");
                break;
            }
            // The offsets from times[2] onwards count from this start. With 3 frames the loop
            // reads times[2] and times[3], so the array needs frames + 1 entries.
            if (times)
                times[1] = GetCurrentPerfTime(static_cast<int>(static_cast<uint32_t>(times[0])));
        } else if (b == 1 && trigger) {
            AcqTrigger(0);
        }
        if (!AcqSingle()) {
            fail("");
            break;
        }
        acq->SetModifiedFlag(FALSE);
        m_nSeriesFrame = b + 1;
        if (!fileMode) {
            frameLock.Unlock();
            frameBlock.reset();
            if (doc->IsMappedFile() && doc->m_pDataHolder)
                doc->m_pDataHolder->Flush(0);
        } else {
            int64_t first[7] = {0, 0, 0, 0, 0, 0, 0};
            lw::CDocBlock frame(acq->m_pDataHolder, first, nullptr, false);
            const int64_t bytes = std::min<int64_t>(frameBytes, acq->m_nDataSize);
            if (!frame.Data() || !writer.Write(frame.Data(), static_cast<DWORD>(bytes))) {
                CString text;
                text.Format("Acquisition Control Error Write File:\nFile %s:\n %s",
                            static_cast<LPCTSTR>(dataFile),
                            static_cast<LPCTSTR>(lw::PpErrorText(::GetLastError())));
                // No break is needed: the stop event is set now, so the loop ends at its next test
                // or wait. A later fail with empty text leaves this message in place.
                fail(text);
            }
            SetSeriesPosition(doc, axis, 0);
        }
        if (b == frames - 1) {
            AcqResume(status);
            break;
        }
        if (!fileMode) {
            nextBlock = FrameBlock(doc, axis, b + 1, true);
            if (nextBlock->Data())
                nextLock.Lock(nextBlock->Data(), static_cast<SIZE_T>(frameBytes));
        }
        if (times) {
            const long long due = times[1] + times[b + 2];
            auto remaining = [&] { return static_cast<int32_t>(due - GetCurrentPerfTime(1000)); };
            const int32_t delay = static_cast<int32_t>(std::max<DWORD>(AcqGetShutterDelay(), 200));
            int32_t left = remaining();
            // The shutter closes only for a pause long enough to reopen it in time. With 2000 ms
            // left and a delay of 200, it stays closed for 1300 ms and reopens about 700 ms before
            // the frame is due.
            if (left - delay - 500 > 0) {
                AcqShutter(0);
                if (::WaitForSingleObject(stop, static_cast<DWORD>(left - delay - 500)) == WAIT_OBJECT_0)
                    break;
                AcqShutter(1);
                left = remaining();
            }
            if (left <= 100) {
                // The schedule cannot be kept.
                fail("");
                break;
            }
            if (::WaitForSingleObject(stop, static_cast<DWORD>(left - 100)) == WAIT_OBJECT_0)
                break;
            // The wait above ends about 100 ms early; spinning through the rest avoids the coarse
            // wake-up time of a sleeping thread.
            while (GetCurrentPerfTime(1000) < due) {
            }
        }
    }

    if (linked) {
        ::EnterCriticalSection(&acq->m_csAccum);
        acq->m_pAccumDoc = nullptr;
        ::LeaveCriticalSection(&acq->m_csAccum);
    }
    // The locks cover memory that belongs to the blocks, so they go first.
    frameLock.Unlock();
    nextLock.Unlock();
    frameBlock.reset();
    nextBlock.reset();
    if (resized) {
        // The writer lets go of the data file before Resize makes it the document's storage again,
        // with the full sizes saved at the start.
        writer.Close();
        doc->m_strDataFile = dataFile;
        doc->Resize(-1, -1, sizes, nullptr, 0, const_cast<char*>(static_cast<LPCTSTR>(dataFile)), -9);
    }
    AcqShutter(0);
    return stopped() ? 0 : 1;
}
