// The spot pixel iterators: address computation and the rectangle's walk.

#include "RoiIterator.h"

#include "AnnRect.h"
#include "DocBlock.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "SpotMask.h"

#include <algorithm>
#include <utility>

CRoiIterator::CRoiIterator(CLumwiseDoc* doc) : m_pDoc(doc)
{
    m_index.Clear(0);
}

CRoiIterator::~CRoiIterator() = default;

bool CRoiIterator::CalcPData()
{
    CLumwiseDoc* doc = m_pDoc;
    if (doc && doc->m_pData) {
        const int64_t* incr = doc->m_aIncr;
        m_pData = doc->m_pData + incr[1] * m_index[2] + incr[2] * m_index[3] + incr[3] * m_index[4] +
                  incr[4] * m_index[5];
        return true;
    }
    if (doc && doc->m_pDataHolder) {
        if (!m_pBlock || m_blockPlane[0] != m_index[4] || m_blockPlane[1] != m_index[5]) {
            // One plane of axes 4 and 5, whole on the others; the old block goes first.
            m_pBlock.reset();
            int64_t first[LW_MAX_AXES] = {}, count[LW_MAX_AXES] = {};
            for (int a = 1; a < LW_MAX_AXES; ++a)
                count[a] = a < 6 ? std::max(doc->m_aSize[a], 1) : 1;
            first[4] = m_index[4], count[4] = 1;
            first[5] = m_index[5], count[5] = 1;
            ++m_nBlockRequests;
            m_pBlock = std::make_unique<lw::CDocBlock>(doc->m_pDataHolder, first, count, false);
            m_blockPlane[0] = m_index[4];
            m_blockPlane[1] = m_index[5];
        }
        if (BYTE* data = m_pBlock->Data()) {
            m_pData = data + m_pBlock->Step(3) * m_index[3] + m_pBlock->Step(2) * m_index[2];
            return true;
        }
        m_pBlock.reset();
    }
    // Nothing to read from: the walk ends here.
    m_pData = nullptr;
    m_nCount = 0;
    m_bNoData = true;
    return false;
}

// --- CRoiRectIt ---

CRoiRectIt::CRoiRectIt(const CAnnRect* spot, const CIndexRange& range)
    : CRoiIterator(spot && spot->m_pView ? spot->m_pView->GetDocument() : nullptr)
{
    CIndexRange own;
    own.Clear(-1);
    if (spot)
        own = spot->m_range;
    Clip(own, range);
    Reset();
}

CRoiRectIt::CRoiRectIt(CLumwiseDoc* doc, const CIndexRange& spotRange, const CIndexRange& range)
    : CRoiIterator(doc)
{
    Clip(spotRange, range);
    Reset();
}

void CRoiRectIt::Clip(const CIndexRange& spot, const CIndexRange& range)
{
    for (int a = 0; a < 6; ++a) {
        int sf = spot.m_begin[a], sl = spot.m_end[a];
        if (sl < sf)
            std::swap(sf, sl);
        const int af = range.m_begin[a], al = range.m_end[a];
        // Only a cleared axis (both ends -1) is one the spot does not fix: a spot that ends at
        // index -1 lies outside the image and covers nothing there.
        const bool unfixed = sf == -1 && sl == -1;
        int first = (unfixed || sf < af) ? af : sf;
        if (al < first)
            first = al;
        const int last = (unfixed || sl > al) ? al : sl;
        m_first[a] = first;
        m_last[a] = last;
    }
}

void CRoiRectIt::Reset()
{
    m_bNoData = false;
    m_index = m_first;
    m_nCount = m_first[3] >= m_last[3] ? 0 : m_last[2] - m_first[2];
    CalcPData();
}

BOOL CRoiRectIt::Next()
{
    if (m_bNoData)
        return FALSE;
    for (int k = 3; k <= 5; ++k) {
        if (m_index[k] + 1 < m_last[k]) {
            ++m_index[k];
            return CalcPData() ? TRUE : FALSE;
        }
        m_index[k] = m_first[k];
    }
    return FALSE;
}

// --- CRoiMaskIt ---

CRoiMaskIt::CRoiMaskIt(CLumwiseDoc* doc, const CIndexRange& range) : CRoiIterator(doc)
{
    m_first = range.m_begin;
    m_last = range.m_end;
    // The planes stay inside the document, so every address the walk makes is one of its own.
    for (int a = 4; a <= 5; ++a) {
        const int size = doc ? std::max(doc->m_aSize[a], 1) : 1;
        m_first[a] = std::clamp(m_first[a], 0, size - 1);
        m_last[a] = std::min(m_last[a], size);
    }
}

void CRoiMaskIt::Start(lw::spots::CSpotMask&& mask)
{
    m_nMaskWidth = mask.RowBits();
    m_nMaskHeight = mask.Rows();
    m_aMask = mask.TakeBytes();
    m_nBit = 0;
    m_nCount = 0;
    while (FindRun())
        m_runs.emplace_back(m_nBit, m_nCount);
    Reset();
}

bool CRoiMaskIt::FindRun()
{
    const int64_t start = m_nBit + m_nCount;
    m_nBit = start;
    const int64_t bits = static_cast<int64_t>(m_aMask.size()) * 8;
    int64_t b = start;
    // Whole clear bytes are passed at once.
    while (b < bits) {
        const BYTE byte = static_cast<BYTE>(m_aMask[static_cast<size_t>(b >> 3)] & (0xFFu >> (b & 7)));
        if (byte) {
            b = (b & ~int64_t(7)) + __builtin_clz(static_cast<unsigned>(byte)) - 24;
            break;
        }
        b = (b & ~int64_t(7)) + 8;
    }
    if (b >= bits)
        return false;
    m_nBit = b;
    // To the first clear bit or the row's end, whole set bytes at once.
    const int64_t rowEnd = (b / m_nMaskWidth + 1) * m_nMaskWidth;
    int64_t e = b;
    while (e < rowEnd) {
        const BYTE byte = m_aMask[static_cast<size_t>(e >> 3)];
        if ((e & 7) == 0 && byte == 0xFF && e + 8 <= rowEnd) {
            e += 8;
            continue;
        }
        if (!(byte & (0x80u >> (e & 7))))
            break;
        ++e;
    }
    m_nCount = static_cast<int>(e - b);
    return true;
}

BOOL CRoiMaskIt::Next()
{
    if (m_bNoData)
        return FALSE;
    if (m_nRun < m_runs.size()) {
        m_nBit = m_runs[m_nRun].first;
        m_nCount = m_runs[m_nRun].second;
        ++m_nRun;
    } else {
        // The plane is done: the next one starts at the mask's first run again (an empty mask
        // gives an empty run at its first pixel).
        m_nRun = 0;
        m_nBit = 0;
        m_nCount = 0;
        if (!m_runs.empty()) {
            m_nBit = m_runs[0].first;
            m_nCount = m_runs[0].second;
            m_nRun = 1;
        }
        if (++m_index[4] >= m_last[4]) {
            m_index[4] = m_first[4];
            if (++m_index[5] >= m_last[5]) {
                m_index[5] = m_first[5];
                return FALSE;
            }
        }
    }
    if (m_nMaskWidth > 0) {
        m_index[2] = static_cast<int>(m_nBit % m_nMaskWidth);
        m_index[3] = static_cast<int>(m_nBit / m_nMaskWidth);
    }
    return CalcPData() ? TRUE : FALSE;
}

void CRoiMaskIt::Reset()
{
    m_bNoData = false;
    m_nBit = 0;
    m_nCount = 0;
    m_nRun = 0;
    m_index = m_first;
    Next();
}
