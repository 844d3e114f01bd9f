// CLumwiseDoc: change notification, the accumulation copy and the views' messages.

#include "BufferHold.h"
#include "DocBlock.h"
#include "DocWindowMessages.h"
#include "LumwiseDoc.h"

#include "PixelTypes.h"
#include "PixelWalk.h"

#include "mfc/winuser.h"
#include "win32/debug.h"
#include "win32/thread.h"

#include <algorithm>
#include <cstring>

namespace
{

// Carries news of changed data from a writer to the views. DataChanged builds a range,
// OnInvalidate updates the fill state, feeds the accumulation document and fires the data event,
// OnInvalidateArea brings the range to the hidden window's thread, and OnWmInvalidate reaches
// related documents and views. In mode 1 the range is a heap object that this chain deletes; in
// other modes it stays the caller's. AccumulateLines copies the lines into a second document,
// which then announces them through the same chain.
constexpr int64_t kAccumChunkBytes = 8388608;

// The memory of a held block, narrowed to the counts given for axes 1..3.
lw::SampleBlock BlockOf(const lw::CDocBlock& block, int64_t channels, int64_t pixels, int64_t lines)
{
    lw::SampleBlock b = lw::SampleBlock::FromLayout(block.Request());
    b.data = block.Data();
    // Source and target both get the smaller counts of the two documents, so that the line walk
    // stays in step and inside both.
    b.count[1] = channels;
    b.count[2] = pixels;
    b.count[3] = lines;
    for (int a = 4; a < LW_MAX_AXES; ++a)
        b.count[a] = 1;
    return b;
}

} // namespace

// The view list stays locked, shared, while f runs. Views that do not implement IImageView are
// passed over.
template <class F> static void ForEachView(CLumwiseDoc* doc, F&& f)
{
    CSemLock lock(doc->m_lockViews, CSemLock::eLockShared);
    POSITION pos = doc->GetFirstViewPosition();
    while (pos) {
        CView* view = doc->GetNextView(pos);
        if (auto* image = dynamic_cast<lw::IImageView*>(view))
            f(view, image);
    }
}

namespace
{
// Set while a writer that measured what it wrote announces it.
thread_local bool t_rangeMeasured = false;
} // namespace

void CLumwiseDoc::OnInvalidateMeasured(CIndexRange* range, int mode)
{
    // The flag is per thread, so writers on other threads still invalidate the maximum and
    // minimum. It is cleared on the exception path too, or later announcements from this thread
    // would keep outdated values.
    t_rangeMeasured = true;
    try {
        OnInvalidate(range, mode);
    } catch (...) {
        t_rangeMeasured = false;
        throw;
    }
    t_rangeMeasured = false;
}

void CLumwiseDoc::OnInvalidate(CIndexRange* range, int mode)
{
    if (!range)
        return;
    try {
        if (!t_rangeMeasured)
            m_bMaxMinValid = FALSE;
        // A document that borrows its buffer is not marked as modified.
        if (!m_pBufferOwner)
            SetModifiedFlag(TRUE);
        m_aFillPos[2] = range->m_end[2];
        for (int a = 2; a <= 4; ++a) {
            if (m_aFillPos[a] == m_aSigSize[a]) {
                m_aFillPos[a] = 0;
                ++m_aFillPos[a + 1];
            }
        }
        if (m_bAccumLink)
            AccumulateLines(*range);
        int64_t first[6];
        int64_t size[6];
        for (int a = 0; a < 6; ++a) {
            first[a] = range->m_begin[a];
            size[a] = static_cast<int64_t>(range->m_end[a]) - range->m_begin[a];
        }
        m_dataEvents.FireDataChanged(6, first, size);
    }
    LUMDOC_CATCH_BOX("lumwisedoc")
    OnInvalidateArea(range, mode);
}

void CLumwiseDoc::OnInvalidateArea(CIndexRange* range, int mode)
{
    if (!range)
        return;
    try {
        m_bufRefList.OnInvalidateView(*range);
    }
    LUMDOC_CATCH_BOX("lumwisedoc")
    // The views are reached on the hidden window's thread only: a synchronous range from another
    // thread (a worker writing the data) goes there as a copy.
    if (mode == 0 && m_hHiddenWnd &&
        ::GetWindowThreadProcessId(m_hHiddenWnd, nullptr) != ::GetCurrentThreadId()) {
        // The caller's range may be gone once this call returns, so the message needs a heap copy.
        // Mode 1 marks that copy as owned by the chain.
        range = new CIndexRange(*range);
        mode = 1;
    }
    if (mode == 1) {
        // Once posted, the range belongs to the receiver. Without a window or after a failed post
        // nobody will receive it, so it is deleted here.
        if (!m_hHiddenWnd ||
            !::PostMessageA(m_hHiddenWnd, lw::docwnd::kInvalidate, 1, reinterpret_cast<LPARAM>(range)))
            delete range;
        return;
    }
    OnWmInvalidate(mode, range);
}

void CLumwiseDoc::OnWmInvalidate(int mode, CIndexRange* range)
{
    if (!range)
        return;
    try {
        for (INT_PTR i = 0; i < m_aRelatedFlDocs.GetSize(); ++i) {
            // Each related document gets its own copy because SyncFluoTDProgress narrows the range
            // in place. Mode 2 tells it that the lines come from its partner. Relations must not
            // form a circle, or the calls would not end.
            CIndexRange copy = *range;
            m_aRelatedFlDocs[i]->OnWmInvalidate(2, &copy);
        }
        bool tell = !m_pTransmittedDoc || SyncFluoTDProgress(range, mode == 2);
        if (tell)
            ForEachView(this, [&](CView*, lw::IImageView* view) { view->OnInvalidate(range); });
    }
    LUMDOC_CATCH_BOX("lumwisedoc")
    if (mode == 1)
        delete range;
}

BOOL CLumwiseDoc::SyncFluoTDProgress(CIndexRange* range, int fromPartner)
{
    if (!m_pTransmittedDoc)
        return TRUE;
    int& t = m_nTdLines;
    int& f = m_nFluoLines;
    int c = std::min(t, f);
    // The reporting side had already reached its last line, so this range opens a new pass and
    // both counts start again.
    if (fromPartner ? t == m_pTransmittedDoc->m_aSize[3] : f == m_aSize[3])
        t = f = c = 0;
    if (fromPartner) {
        // A range that does not continue where its side stopped also restarts the pass, and the
        // other side's count falls to 0.
        if (range->m_begin[3] != t)
            t = f = c = 0;
        t = range->m_end[3];
    } else {
        if (range->m_begin[3] != f)
            t = c = 0;
        f = range->m_end[3];
    }
    int e = std::min(t, f);
    if (c >= e)
        return FALSE;
    range->m_begin[3] = c;
    range->m_end[3] = e;
    return TRUE;
}

// A negative plane or volume leaves that coordinate unchanged.
void CLumwiseDoc::SetLivePosition(int plane, int volume)
{
    std::lock_guard<std::mutex> g(m_positionLock);
    if (plane >= 0)
        m_nPlane = plane;
    if (volume >= 0)
        m_nVolume = volume;
}

BOOL CLumwiseDoc::DataChanged(UINT firstLine, UINT endLine)
{
    // Needed besides the reset in OnInvalidate, which is skipped while t_rangeMeasured is set, as
    // when an accumulation runs inside OnInvalidateMeasured. An empty line range gets this reset
    // and nothing more.
    m_bMaxMinValid = FALSE;
    if (firstLine >= endLine)
        return FALSE;
    auto* range = new CIndexRange;
    for (int a = 0; a <= 2; ++a) {
        range->m_begin[a] = 0;
        range->m_end[a] = m_aSigSize[a];
    }
    int plane = 0, volume = 0;
    {
        std::lock_guard<std::mutex> g(m_positionLock);
        plane = m_nPlane;
        volume = m_nVolume;
    }
    range->m_begin[3] = static_cast<int>(firstLine);
    range->m_end[3] = static_cast<int>(endLine);
    // The plane's extent stays empty until its last line is in: for plane 3 of 512 lines, endLine
    // 200 gives 3 to 3 and endLine 512 gives 3 to 4.
    range->m_begin[4] = range->m_end[4] = plane;
    if (static_cast<int>(endLine) == m_aSigSize[3])
        range->m_end[4] = plane + 1;
    range->m_begin[5] = range->m_end[5] = volume;
    // Mode 1 gives the range away, so it must not be used after this call.
    OnInvalidate(range, 1);
    return FALSE;
}

void CLumwiseDoc::AccumulateLines(const CIndexRange& range)
{
    ::EnterCriticalSection(&m_csAccum);
    // Leaves the critical section on every way out, including the early return and exceptions. It
    // is declared before the buffer locks and so is destroyed after them.
    struct Leave {
        CRITICAL_SECTION* cs;
        ~Leave() { ::LeaveCriticalSection(cs); }
    } leave{&m_csAccum};
    CLumwiseDoc* target = m_pAccumDoc;
    if (!target || target == this)
        return;
    SetModifiedFlag(FALSE);
    target->m_nChannelMask = m_nChannelMask;
    // The copy reads this document under its shared lock (the caller may hold one: a run that
    // reports its lines) and writes the target under the target's exclusive one, so that views
    // never read a half-written line; nothing else is held while it waits for the target. Both
    // go before the target is told.
    // One buffer for both adds nothing: its exclusive hold would wait for this thread's shared one.
    lw::CBufferHold locks(this);
    locks.Add(target, lw::CBufferHold::kExclusive);

    int plane = 0, volume = 0, targetPlane = 0, targetVolume = 0;
    {
        std::lock_guard<std::mutex> g(m_positionLock);
        plane = m_nPlane;
        volume = m_nVolume;
    }
    {
        // The two position locks are taken one after the other, never together, so two documents
        // cannot block each other here.
        std::lock_guard<std::mutex> g(target->m_positionLock);
        if (target->m_nPlane >= target->m_aSigSize[4])
            target->m_nPlane = 0;
        if (target->m_nVolume >= target->m_aSigSize[5])
            target->m_nVolume = 0;
        targetPlane = target->m_nPlane;
        targetVolume = target->m_nVolume;
    }

    const int64_t srcLine = m_aIncr[2];
    const int64_t dstLine = target->m_aIncr[2];
    const int sample = GetSampleBytes();
    const bool sameSample = sample == target->GetSampleBytes();
    const int channels = std::min(m_aSize[1], target->m_aSize[1]);
    const int pixels = std::min(m_aSize[2], target->m_aSize[2]);
    int y0 = std::max(0, range.m_begin[3]);
    int y1 = std::min(range.m_end[3], std::min(m_aSize[3], target->m_aSize[3]));
    // Lines of 4096 bytes go 2048 at a time. A line longer than the chunk size would give 0 and
    // stall the loop, hence the minimum of 1.
    const int chunk =
        static_cast<int>(std::max<int64_t>(1, kAccumChunkBytes / std::max<int64_t>(1, srcLine)));
    for (int y = y0; y < y1; y += chunk) {
        const int n = std::min(chunk, y1 - y);
        int64_t first[7] = {0, 0, 0, y, plane, volume, 0};
        int64_t cnt[7] = {0, m_aSize[1], m_aSize[2], n, 1, 1, 1};
        int64_t tfirst[7] = {0, 0, 0, y, targetPlane, targetVolume, 0};
        int64_t tcnt[7] = {0, target->m_aSize[1], target->m_aSize[2], n, 1, 1, 1};
        lw::CDocBlock src(m_pDataHolder, first, cnt, false);
        lw::CDocBlock dst(target->m_pDataHolder, tfirst, tcnt, true);
        // Chunks copied before the failure stay in the target.
        if (!src.Data() || !dst.Data()) {
            CString text;
            text.Format("Accumulating into %s stopped at line %d: a store gave no block\n",
                        static_cast<LPCTSTR>(target->GetTitle()), y);
            OutputDebugStringA(text);
            break;
        }
        // Raw copying needs all channels selected and equal line lengths. Otherwise samples are
        // copied singly, which needs equal sample widths and a type with typed routines; if
        // neither case holds, nothing is copied.
        if (m_nChannelMask == -1 && srcLine == dstLine) {
            // Whole lines as they are.
            const lw::SampleBlock from = lw::SampleBlock::Rows(src.Data(), 1, srcLine, 1, n, src.Step(3));
            const lw::SampleBlock to = lw::SampleBlock::Rows(dst.Data(), 1, dstLine, 1, n, dst.Step(3));
            lw::WalkRunPairs(from, to, [](BYTE* s, BYTE* d, int64_t bytes) {
                std::memcpy(d, s, static_cast<size_t>(bytes));
            });
        } else if (sameSample && lw::HasTypedRoutines(m_nDataType)) {
            // The channels of the mask, as bit patterns of the sample width.
            const lw::SampleBlock from = BlockOf(src, channels, pixels, n);
            const lw::SampleBlock to = BlockOf(dst, channels, pixels, n);
            lw::DispatchPixelType<lw::PixelTypes::All>(m_nDataType, [&]<class T>() {
                using P = lw::PixelPatternT<T>;
                lw::WalkLinePairs(from, to, 2, [&](const lw::SampleLine& s, const lw::SampleLine& d) {
                    // A mask of 5 copies channels 0 and 2 and leaves the target's other channels
                    // as they were.
                    if (!(m_nChannelMask & (1 << s.pos[1])))
                        return;
                    const BYTE* sp = s.data;
                    BYTE* dp = d.data;
                    for (int64_t x = 0; x < s.count; ++x, sp += s.step, dp += d.step)
                        std::memcpy(dp, sp, sizeof(P));
                });
            });
        }
    }
    locks.Release();
    if (range.m_end[3] >= m_aSigSize[3]) {
        // The target is told once per finished plane, not per range. This must precede the step
        // below, because DataChanged reads the target's current plane and volume.
        target->DataChanged(0, static_cast<UINT>(m_aSigSize[3]));
        if (target->m_bFlushEarly && target->m_pDataHolder && !target->m_pAccumDoc)
            target->m_pDataHolder->Flush(0);
        std::lock_guard<std::mutex> g(target->m_positionLock);
        // With 4 planes and 2 volumes, plane 3 of volume 0 is followed by plane 0 of volume 1, and
        // plane 3 of volume 1 by plane 0 of volume 0.
        ++target->m_nPlane;
        if (target->m_nPlane >= target->m_aSigSize[4]) {
            target->m_nPlane = 0;
            ++target->m_nVolume;
        }
        if (target->m_nVolume >= target->m_aSigSize[5])
            target->m_nVolume = 0;
    }
}

void CLumwiseDoc::OnLabelsChanged()
{
    ForEachView(this, [](CView*, lw::IImageView* view) {
        // The try block sits inside the callback, so each view's exception is handled apart from
        // the others.
        try {
            view->OnLabelsChanged();
        }
        LUMDOC_CATCH_BOX("lumwisedoc")
    });
    m_bufRefList.OnResizeBuf();
    if (IsMappedFile())
        RewriteIcsHeader();
    m_dataEvents.FireInfoChanged();
    for (INT_PTR i = 0; i < m_aRelatedFlDocs.GetSize(); ++i)
        m_aRelatedFlDocs[i]->OnLabelsChanged();
}

HRESULT CLumwiseDoc::OnMetaDataChanged(LONG a, LONG b, LONG c, VARIANT* value)
{
    ForEachView(this, [&](CView*, lw::IImageView* view) {
        try {
            view->OnMetaDataChanged(a, b, c, value);
        }
        LUMDOC_CATCH_BOX("lumwisedoc")
    });
    return S_OK;
}

// Messages are posted, not sent: the call returns before the views act, so anything lParam points
// to must live on until then. Unlike ForEachView, this reaches views of every kind that have a
// window.
void CLumwiseDoc::SendAllViews(UINT message, WPARAM wParam, LPARAM lParam)
{
    CSemLock lock(m_lockViews, CSemLock::eLockShared);
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CView* view = GetNextView(pos);
        if (view && view->GetSafeHwnd())
            ::PostMessageA(view->m_hWnd, message, wParam, lParam);
    }
}
