#pragma once
// The spots made of a list of corners, the polygon (closed: its last corner repeats its first)
// and the poly-line (open). Corners are held twice: as view points (drawing, hit tests, drags)
// and as data positions (m_aIndex, the master copy: text form, masks, iterators, moves), which
// the spots worker reads under m_lockIndex taken shared; writers take it exclusively.
//
// THREAD-SAFETY: GUI thread, but for m_aIndex, which the worker reads under m_lockIndex.

#include "AnnRoi.h"

#include "LockSemaphore.h"
#include "ViewPortHold.h"

#include <optional>
#include <vector>

namespace lw
{
namespace spots
{
class CFieldReader;
}

class LUMCORE_API CCornerSpot : public CAnnRoi
{
  public:
    CCornerSpot(CLumwiseView* view, const char* type, CPoint point, UINT style, bool closed);

    // The view points of positions (offset 0.5), and back; the second takes m_lockIndex when it
    // writes m_aIndex. Both run only with a port; for a spot that LocksConversions, under the
    // document's buffer lock (shared) and then the view's drawing lock (both nest on the thread).
    void IndexToPoints(std::vector<CPoint>& points, const std::vector<CIndex>& index) const;
    void PointsToIndex(std::vector<CIndex>& index, const std::vector<CPoint>& points);
    // The data x and y of every corner, read under m_lockIndex.
    std::vector<POINT> CopyCorners() const;
    // Sets the corners' data x and y (under m_lockIndex); the view points follow at the next draw.
    void SetCorners(const std::vector<POINT>& corners);
    int GetCornerCount() const { return static_cast<int>(m_aPoints.size()); }
    // A polygon's outline: its last stored corner repeats the first.
    bool IsClosed() const { return m_bClosed; }

    virtual bool LocksConversions() const { return false; }
    // The port hold of the spot's view (its buffer lock, then its drawing lock), for a spot that
    // LocksConversions; nothing for the others.
    class CConversionLock
    {
      public:
        explicit CConversionLock(const CCornerSpot& spot);

      private:
        std::optional<lw::CViewPortHold> m_hold;
    };

    virtual CPoint GetLabelPoint() const = 0;
    // "&Remove point" is offered above this many stored corners (a triangle closes with four).
    virtual int MinCornersToRemove() const { return 4; }
    // The pen width of the outline in view pixels.
    virtual int GetOutlineWidth() const { return 0; }
    void DrawOutline(CDC* dc);
    // Places the corners of a new spot, one per click, from the first at (x, y).
    BOOL TrackNew(int index, CWnd* wnd, int x, int y, CWnd* clip);
    // Drags corner index (below N) or the whole spot (N).
    virtual BOOL TrackCorner(int index, CWnd* wnd, int x, int y, CWnd* clip);
    virtual void InsertCorner(int index, int x, int y);
    virtual void RemoveCorner(int index);
    void RecordCorners();

    void OnDraw(CDC* dc) override;
    BOOL OnTrack(CWnd* wnd, POINT point, BOOL allowInvert, CWnd* clip) override;
    BOOL SetCursor(CWnd* wnd, UINT hitTest) const override;
    long OnViewRButtonDown(UINT flags, POINT point) override;
    CString GetInfo() override;
    void SetInfo(const char* text) override;
    // As SetInfo; false (the spot unchanged, the line traced) for a line out of bounds.
    bool ReadInfo(const char* text);
    CString GetInfoUm() override;
    void SetInfoUm(const char* text) override;
    void Move(CSize delta, bool record) override;
    void NewScanRaster(SScanRasterScaling* scaling) override;
    BOOL SpotInRect(CRect rect) const override;
    void OnMultiTrackMouseMove(CDC* dc, CPoint point) override;
    void DrawMask(CDC* dc) override;
    HRESULT get_Left(long* value) override;
    HRESULT put_Left(long value) override;
    HRESULT get_Top(long* value) override;
    HRESULT put_Top(long value) override;
    HRESULT get_Width(long* value) override;
    HRESULT put_Width(long value) override;
    HRESULT get_Height(long* value) override;
    HRESULT put_Height(long value) override;

    std::vector<CPoint> m_aPoints;
    std::vector<CIndex> m_aIndex;
    mutable CLockSemaphore m_lockIndex;

  protected:
    // The pending creation statement of the kind ("...NewSpot vkPolygon, 0 ,0\r").
    virtual const char16_t* CreationStatement() const = 0;
    // Text fields after the tail (the poly-line's show-length flag).
    virtual void AppendInfoExtra(CString&) const {}
    virtual void ReadInfoExtra(spots::CFieldReader&) {}
    // Both arrays changed in view pixels: back to data, redrawn, results invalid.
    void PointsChanged();
    // The polygon keeps its closing repeat on corner 0.
    void Reclose();
    bool m_bClosed;

  private:
    template <class Position> bool ReadLine(const char* text, Position position);
    void ScaleAxis(long value, bool vertical);
    void ShiftAxis(long value, bool vertical);
    // The view points follow the data corners now, not at the next drawing (a drag keeps its own).
    void FreshPoints();
};

} // namespace lw

// Distance of two points, and of a point to the segment a-b.
LUMCORE_API double DistancePointPoint(const CPoint& a, const CPoint& b);
LUMCORE_API double DistanceLinePoint(const CPoint& a, const CPoint& b, const CPoint& p);
