#pragma once
// The port of the multi-line mode: the profiles along axis 2 as a grid of graph tiles, one per
// visible channel, one per position of axis 3, or a single tile, by the view options of the channel
// axis and of axis 3. It reuses the 1-D port's geometry, mapping and zoom, always shows the whole
// of axis 2, and while data arrive repaints at most once a second: a change within the second is
// painted at the next tick of its hidden timer window ("CViewMLTimerWnd", timer 4300). Painting
// goes through a memory bitmap of the view's size. CViewMLPortT draws a tile's curves per type.
//
// THREAD-SAFETY: the view's GUI thread (the timer's messages come to the same thread).

#include "View1DPort.h"

#include <functional>
#include <vector>

class LUMCORE_API CViewMLPort : public CView1DPort
{
  public:
    struct CGraphTile {
        CRect rect{0, 0, 0, 0};
        int row = 0;
        int column = 0;
        // Entry 1 the channel (-1: all merged), entry 3 the position on axis 3 (-1: all merged).
        CIndex index;
        int labelHeight = 0;
        CString label;
    };

    explicit CViewMLPort(CLumwiseView* view);
    ~CViewMLPort() override;

    void OnInvalidate(CIndexRange& range) override;
    void IndexToPoint(POINT& point, const CIndex& index, double offset) override;
    void PointToPositions(ViewPosition* positions, POINT point) override;
    void PointToIndex(CIndex& index, POINT point, double offset) override;
    double SetZoom(int level, int keepBars) override;
    void SetPosition(int axis, int value, BOOL propagate, int docIndex) override;
    void OnLabelsChanged() override;
    void Draw(CDC* dc, BOOL related) override;
    void Print(CDC* dc, CPrintInfo* info) override;
    void OnLButton(UINT flags, POINT point) override;
    void UpdateBitmap() override;
    void SetAxisOrderIndex(int number) override;
    CView1D* NewPanel() override;
    int PointToGraphIndex(CIndex& index, POINT point, const RECT& rect, double offset) override;
    void DrawAxis(CDC* dc, const RECT& rect, COLORREF colour, int channel) override;
    void GraphTileSpans(const CIndex& index, std::vector<std::pair<POINT, POINT>>& spans) override;
    void DrawCurves(CDC*, const RECT&) override {}
    // The curves of one tile (its rectangle and index), per element type.
    virtual void DrawTileCurves(CDC* dc, const RECT& rect, const CIndex& index) = 0;

    // Rebuilds the tiles inside rect; dc gives the text heights (null: the view's own).
    void Layout(const CRect& rect, CDC* dc);
    // Repaints the whole view when data changed since the last repaint.
    void FlushInvalidate();
    void DrawTile(const CGraphTile& tile, CDC* dc);
    void DrawXAxis(CDC* dc, int entry, const CGraphTile& tile, int columns);
    // The tile holding the point, or null.
    const CGraphTile* TileAt(POINT point) const;

    std::vector<CGraphTile> m_tiles;
    CString m_strTitle;
    bool m_bLayoutDirty = true;
    ULONGLONG m_nextRepaint = 0;
    bool m_bDataChanged = false;
    HWND m_hTimerWnd = nullptr;
    // The clock of the repaint limit (milliseconds); tests may set their own.
    std::function<ULONGLONG()> m_clock;
    // Whole-view repaints asked by the repaint limit (for tests).
    int m_nFlushes = 0;
    int m_nColumns = 1;
};

// For the main document of pixel type 2 to 9 the multi-line port of its element type; null
// otherwise (the related document of a view has none).
LUMCORE_API CViewPort* CreateViewMLPort(CLumwiseView* view, int pixelType, int docIndex);
