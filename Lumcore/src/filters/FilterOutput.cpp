// lw::filters::COutput: the routines' own destination plane and its store under the destination's
// exclusive buffer lock.

#include "FilterKernels.h"

#include "BufferHold.h"
#include <cstring>

namespace lw::filters
{

namespace
{

// The memory of the last output of this thread, kept for the next plane.
thread_local std::vector<BYTE> t_spare;

// Copies rows [begin, end) of every channel between two planes of the same sizes, in bands on the
// pool.
void CopyRows(const CPlane& from, const CPlane& to, int begin, int end)
{
    lw::ParallelFor(static_cast<size_t>(end - begin), [&](size_t b, size_t e) {
        lw::SampleBlock f = from.Samples(), t = to.Samples();
        f.data += (begin + static_cast<int64_t>(b)) * from.yStep;
        t.data += (begin + static_cast<int64_t>(b)) * to.yStep;
        f.count[3] = t.count[3] = static_cast<int64_t>(e - b);
        lw::WalkRunPairs(f, t, [](BYTE* source, BYTE* target, int64_t bytes) {
            std::memcpy(target, source, static_cast<size_t>(bytes));
        });
    });
}

// The destination's exclusive hold as the thread's own hold allows: taken, traded for its shared
// hold, or none needed.
void HoldForWriting(std::optional<CBufferHold>& hold, CLumwiseDoc* dst, CFilterHost::Hold held)
{
    if (held == CFilterHost::Hold::shared)
        hold.emplace(dst, CBufferHold::kExclusiveForShared);
    else if (held == CFilterHost::Hold::none)
        hold.emplace(dst, CBufferHold::kExclusive);
}

} // namespace

COutput::COutput(CFilterHost* host, CLumwiseDoc* dst, const CIndex& pos, const CPlane& src, bool direct)
    : m_pHost(host), m_pPrevious(host->m_pOutput), m_pDst(dst), m_pos(pos)
{
    host->m_pOutput = this;
    if (!dst)
        return;
    if (direct && host->m_destinationHold != CFilterHost::Hold::exclusive) {
        // Held exclusively until the output goes.
        m_bDirect = true;
        HoldForWriting(m_hold, dst, host->m_destinationHold);
        m_plane.emplace(dst, pos, true);
        return;
    }
    // A direct caller holds nothing: the destination is read under its shared lock here.
    const bool lock = host->m_destinationHold == CFilterHost::Hold::none;
    const lw::CBufferHold hold(lock ? dst : nullptr);
    CPlane d(dst, pos, false);
    if (!d.Ok())
        return;
    const int64_t sampleBytes = d.Samples().step[0];
    const size_t bytes = static_cast<size_t>(sampleBytes * d.channels * d.width * d.height);
    m_memory.swap(t_spare);
    if (m_memory.size() < bytes)
        m_memory.resize(bytes);
    m_plane.emplace(m_memory.data(), sampleBytes, d.channels, d.width, d.height);
    m_nType = dst->m_nDataType;
    for (int a = 1; a <= 3; ++a)
        m_aSize[a] = dst->m_aSize[a];
    m_pStore = dst->m_pDataHolder;
    // Samples a routine leaves alone (beyond a smaller source) keep the destination's values.
    if (src.channels < d.channels || src.width < d.width || src.height < d.height)
        CopyRows(d, *m_plane, 0, d.height);
}

COutput::~COutput()
{
    m_pHost->m_pOutput = m_pPrevious;
    if (m_bDirect) {
        m_plane.reset();
        m_hold.reset();
        return;
    }
    if (m_memory.capacity() > t_spare.capacity())
        t_spare.swap(m_memory);
}

bool COutput::SameGeometry() const
{
    const CLumwiseDoc* d = m_pDst;
    return d->m_nDataType == m_nType && d->m_pDataHolder == m_pStore && d->m_aSize[1] == m_aSize[1] &&
           d->m_aSize[2] == m_aSize[2] && d->m_aSize[3] == m_aSize[3] && m_pos[4] < d->m_aSize[4] &&
           m_pos[5] < d->m_aSize[5];
}

void COutput::StoreTo(int end)
{
    if (!Ok() || m_bLost || m_bDirect)
        return;
    end = std::min(end, m_plane->height);
    if (end <= m_nStored)
        return;
    const int begin = m_nStored;
    m_nStored = end;
    // A shared hold of the thread is traded, so a resize may come in between.
    std::optional<CBufferHold> hold;
    HoldForWriting(hold, m_pDst, m_pHost->m_destinationHold);
    if (SameGeometry()) {
        CPlane d(m_pDst, m_pos, true);
        if (d.Ok() && d.channels == m_plane->channels && d.width == m_plane->width &&
            d.height == m_plane->height)
            CopyRows(*m_plane, d, begin, end);
        else
            m_bLost = true;
    } else {
        m_bLost = true;
    }
}

} // namespace lw::filters
