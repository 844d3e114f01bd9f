// The spot pixel iterators: address computation and the rectangle's walk.

#include "RoiIterator.h"

#include "AnnRect.h"
#include "DocBlock.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"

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
        int first = (sf == -1 || sf < af) ? af : sf;
        if (al < first)
            first = al;
        const int last = (sl == -1 || sl > al) ? al : sl;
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
