#pragma once
// The pixel iterators of spots: runs of pixels along x (a data address at channel 0 and a count),
// plane by plane and row by row, over an index range. The address comes from the document's own
// memory or from a block of its pixel store, one block per plane (axes 4 and 5), held until the
// plane changes. An iterator that obtains no block or no address ends the walk: its run is empty
// (count 0, no address) and Next answers FALSE.
//
// Contract of every shape's iterator: after construction it stands on its first run; a caller
// reads m_nCount pixels from m_pData stepping by the document's x increment (adding the channel's
// increment for other channels) when m_nCount is positive, and calls Next until it answers FALSE.
//
// THREAD-SAFETY: one thread at a time (the spots worker, under the buffer lock and the spot lock).

#include "CIndex.h"
#include "LumcoreExport.h"

#include "win32/types.h"

#include <memory>
#include <utility>
#include <vector>

class CAnnEllipse;
class CAnnPolyLine;
class CAnnPolygon;
class CAnnRect;
class CLumwiseDoc;
namespace lw
{
class CDocBlock;
namespace spots
{
class CSpotMask;
}
} // namespace lw

class LUMCORE_API CRoiIterator
{
  public:
    explicit CRoiIterator(CLumwiseDoc* doc);
    virtual ~CRoiIterator();
    CRoiIterator(const CRoiIterator&) = delete;
    CRoiIterator& operator=(const CRoiIterator&) = delete;

    // The next run: TRUE, or FALSE at the end (also when its pixels cannot be reached).
    virtual BOOL Next() = 0;
    // Back to the first run.
    virtual void Reset() = 0;
    // m_pData of m_index; false (and no address) when neither memory nor a block gives one.
    bool CalcPData();

    CIndex m_index;
    int m_nCount = 0;
    BYTE* m_pData = nullptr;
    CLumwiseDoc* m_pDoc = nullptr;
    // The blocks asked of the store so far.
    int m_nBlockRequests = 0;

  protected:
    // The walk ended because no address could be had.
    bool m_bNoData = false;

  private:
    std::unique_ptr<lw::CDocBlock> m_pBlock;
    int m_blockPlane[2] = {-1, -1};
};

// Owns one iterator and deletes it.
class LUMCORE_API CPRoiIterator
{
  public:
    explicit CPRoiIterator(CRoiIterator* it = nullptr) : m_pIt(it) {}
    ~CPRoiIterator() { FreeIterator(); }
    CPRoiIterator(const CPRoiIterator&) = delete;
    CPRoiIterator& operator=(const CPRoiIterator&) = delete;
    operator CRoiIterator*() const { return m_pIt; }
    CRoiIterator* operator->() const { return m_pIt; }

  private:
    void FreeIterator()
    {
        delete m_pIt;
        m_pIt = nullptr;
    }
    CRoiIterator* m_pIt;
};

// The rectangle's iterator: every row of the rectangle clipped to the asked range, rows first,
// then the planes of axes 4 and 5.
class LUMCORE_API CRoiRectIt : public CRoiIterator
{
  public:
    CRoiRectIt(const CAnnRect* spot, const CIndexRange& range);
    // The same over a spot range of its document (-1 entries: not fixed by the spot).
    CRoiRectIt(CLumwiseDoc* doc, const CIndexRange& spotRange, const CIndexRange& range);
    BOOL Next() override;
    void Reset() override;

    CIndex m_first;
    CIndex m_last;

  private:
    void Clip(const CIndexRange& spot, const CIndexRange& range);
};

// The iterators of the shapes that are no boxes: the shape is scan-converted once, when the
// iterator is made, into a one-bit mask of the document's x-y plane (SpotMask.h), whose runs of
// set bits are handed out row by row, left to right, for every plane of axes 4 and 5 of the
// asked range (axis 4 fastest). The asked range's x and y are not used; the mask is a snapshot.
class LUMCORE_API CRoiMaskIt : public CRoiIterator
{
  public:
    BOOL Next() override;
    void Reset() override;

    CIndex m_first;
    CIndex m_last;
    // Bits per mask row (the x size raised to a multiple of 32) and rows (the y size).
    int m_nMaskWidth = 0;
    int m_nMaskHeight = 0;
    std::vector<BYTE> m_aMask;
    // Bit number (row * m_nMaskWidth + column) of the current run's first pixel.
    int64_t m_nBit = 0;

  protected:
    CRoiMaskIt(CLumwiseDoc* doc, const CIndexRange& range);
    // Takes the drawn mask and stands on the first run.
    void Start(lw::spots::CSpotMask&& mask);

  private:
    bool FindRun();
    // The mask's runs (first bit, length), found once: every plane walks the same list.
    std::vector<std::pair<int64_t, int>> m_runs;
    size_t m_nRun = 0;
};

// The filled outline of the ellipse's data shape.
class LUMCORE_API CRoiEllipseIt : public CRoiMaskIt
{
  public:
    CRoiEllipseIt(const CAnnEllipse* spot, const CIndexRange& range);
};

// The filled polygon through the spot's corners (alternate mode).
class LUMCORE_API CRoiPolygonIt : public CRoiMaskIt
{
  public:
    CRoiPolygonIt(CAnnPolygon* spot, const CIndexRange& range);
};

// The open line through the spot's corners with a pen of its border width.
class LUMCORE_API CRoiPolyLineIt : public CRoiMaskIt
{
  public:
    CRoiPolyLineIt(CAnnPolyLine* spot, const CIndexRange& range);
};
