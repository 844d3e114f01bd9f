#pragma once
// The tiled ports: the 3-D tiled port shows every (skip + 1)-th plane of one axis as a tile, the
// tiles in rows across a bitmap as wide as the view, scrolled vertically; the channel-tiled port
// shows the current plane once per channel (and the related transmitted-light document in one more
// tile, "Transmitted"). CView4DPortT and CViewCTPortT instantiate the per-type render.

#include "View4D.h"
#include "ViewPort.h"

#include "gdi/dib.h"

// The tile layout: the tile and render operations read the layout only from the record they get
// (printing hands them a record of one tile).
struct LUMCORE_API CView4DParams {
    HDIB m_hBitmap = nullptr;
    int m_nTileWidth = 0;
    int m_nTileHeight = 0;
    RECT m_area{0, 0, 0, 0};
    int m_nRows = 1;
    int m_nSkip = 0;
    int m_nColumns = 5;
    int m_nFirstPlane = 0;
};

// The layout of n tiles of planes sizeH by sizeV (aspect: displayed width of one H sample over the
// height of one V sample) in a client area. width and height are the bitmap's.
struct TileLayout {
    int columns = 1, rows = 1, tileWidth = 1, tileHeight = 3, width = 0, height = 0;
};
LUMCORE_API TileLayout ComputeTileLayout(int tiles, int sizeH, int sizeV, double aspect, const RECT& client);
// The rectangle of plane p (already inside the axis) in layout positions.
LUMCORE_API RECT TileRectOf(const CView4DParams& layout, int plane);

class LUMCORE_API CView4DPort : public CViewPort, public CView4DParams
{
  public:
    CView4DPort(CLumwiseView* view, int docIndex);
    ~CView4DPort() override;

    void UpdatePanel() override;
    BOOL SetShowCursor(BOOL show) override;
    BOOL SetUpdatePosition(BOOL update) override;
    HRESULT GetCursorPosition(int axis, double* position) override;
    HRESULT SetCursorPosition(int axis, double position, CString* message) override;
    void OnInvalidate(CIndexRange& range) override;
    void OnResizeDoc() override;
    void IndexToPoint(POINT& point, const CIndex& index, double offset) override;
    void PointToIndex(CIndex& index, POINT point, double offset) override;
    void Spare() override {}
    double SetZoom(int code, int flags) override;
    HRESULT SetZoomFactor(double factor) override;
    void SetPosition(int axis, int value, BOOL synchronise, int docIndex) override;
    void OnLabelsChanged() override;
    void OnMetaDataChanged(LONG a, LONG b, LONG c, VARIANT* value) override;
    void Draw(CDC* dc, BOOL related) override;
    void DrawOverlay(CDC* dc) override;
    void Print(CDC* dc, CPrintInfo* info) override;
    void OnLButton(UINT flags, POINT point) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnVScroll(UINT code, UINT position, CScrollBar* bar) override;
    void SetPalette(CPalette* palette) override;
    void UpdateBitmap() override;
    void SetAxisOrder(const int* order) override;
    void SetAxisOrderIndex(int number) override;
    BOOL OnEraseBkgnd(CDC* dc) override { return TRUE; }
    int UpdateChannelStretches() override { return -1; }
    CWnd* CreatePanel(CWnd* parent) override;
    int DeleteCachedData() override { return 0; }
    HRESULT GetViewPaneInfo(int pane, void* info, int* count) override;
    HRESULT GetViewPaneInfo2(int pane, void* info, int* count) override;

    // Renders the pending planes of range (taken out of it) into the layout's bitmap.
    virtual void RenderBitmap(CView4DParams* layout, CIndexRange& range, BOOL force) = 0;
    // Clamps *tile into the tile axis and gives its rectangle in layout positions.
    virtual RECT* GetTileRect(RECT* out, int* tile, CView4DParams* layout);
    virtual void SetTileOrderIndex(int* order, int number);
    virtual void FillTileCombo();
    virtual int GetTileAxis();

    // The plane shown at a window point.
    int PointToTileIndex(int x, int y);
    // The one way the port changes a position.
    void SetCurrentIndex(int axis, int value, BOOL synchronise, int docIndex, int e);
    // Scrolls so that the current plane's tile shows.
    void ScrollToCurrent();
    // The related port when it is a tiled one (for the main port only).
    CView4DPort* GetRelatedTiledPort();
    // Shows every (number + 1)-th plane: the view keeps the number for its next tiled display and
    // its stored settings, the related tiled port follows.
    void SetSkip(int number);
    // TRUE when the range covers every axis from 2 on completely.
    static BOOL CoversPlanes(const CIndexRange& range, const CLumwiseDoc* doc);

    int HAxis() const;
    int VAxis() const;
    // The view's range still to render for this port's document.
    CIndexRange& Pending();
    // The number of tiles the layout counts.
    virtual int TileCount();
    // The plane aspect: displayed width over height of one plane.
    double PlaneAspect() const;
    // Window rectangle of a tile (the placement's top added).
    RECT WindowTileRect(int tile);
    int ScrollPosition() const { return -m_placement.top; }
    // The label of plane i of the tile axis on screen.
    virtual CString TileLabel(int i);
    // The label as its tile holds it: the whole label, else the plane's number alone, else empty;
    // a label never runs over the neighbouring tiles.
    CString FittedTileLabel(CDC* dc, int i, const RECT& tile);

    CView4D m_panel;
    RECT m_placement{0, 0, 0, 0};

  protected:
    // The printed picture's cells and the one tile bitmap that serves them.
    struct PrintCells {
        CView4DParams record;
        int width = 0, height = 0, bottom = 0;
    };
    // The print rectangle of the view, the cells (gap pixels apart) and the tile bitmap; false
    // when the tile bitmap cannot be made.
    bool PrintLayout(CDC* dc, CPrintInfo* info, int gap, PrintCells& cells);
    void DrawCursorAndLabels(CDC* dc);
    void FillBelow(CDC* dc);
    void DrawBand(CDC* dc);
    bool HasSchemes() const;
};

// The channel-tiled port: the tile axis is the channel axis, one more tile shows the related
// transmitted-light document.
class LUMCORE_API CViewCTPort : public CView4DPort
{
  public:
    CViewCTPort(CLumwiseView* view, int docIndex);

    void SetPosition(int, int, BOOL, int) override {}
    void Draw(CDC* dc, BOOL related) override;
    void DrawOverlay(CDC* dc) override;
    void Print(CDC* dc, CPrintInfo* info) override;
    void SetTileOrderIndex(int*, int) override {}
    void FillTileCombo() override;
    int GetTileAxis() override { return 1; }
    int TileCount() override;
    // Clamps *tile to 0 .. channels + extra - 1 (extra 1 admits the transmitted tile).
    RECT* GetChannelTileRect(RECT* out, int* tile, CView4DParams* layout, int extra);
    // Paints the related document's channels into the transmitted tile.
    void RenderTransmittedTile(int tile, BOOL force, CView4DParams* layout, BITMAPINFO* header, BYTE* bits);
    CString TileLabel(int i) override;
    // The label of tile i in a printout.
    CString PrintTileLabel(int i);
};

// For a pixel type from 2 to 9 the port of its element type; null otherwise.
LUMCORE_API CViewPort* CreateView4DPort(CLumwiseView* view, int pixelType, int docIndex);
LUMCORE_API CViewPort* CreateViewCTPort(CLumwiseView* view, int pixelType, int docIndex);
