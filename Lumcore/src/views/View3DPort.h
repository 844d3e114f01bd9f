#pragma once
// The port of the 3-D orthogonal mode: three sections through the view's current position, laid
// out like an unfolded box corner. Pane 0 shows X across and Y down, pane 1 (right of it) Z across
// and Y down, pane 2 (below it) X across and Z down, with 6-pixel splitters between them and the
// scales above and to the left. X, Y, Z and W are the data axes at order positions 2, 3, 4 and 5;
// the view's axis zoom holds each axis's aspect factor (the drawn extent of a sample in samples of
// Y). CView3DPortT instantiates the per-type section render for each pixel type.

#include "Axis.h"
#include "DocBlock.h"
#include "View3D.h"
#include "ViewPort.h"

#include "gdi/dib.h"

#include <memory>

class LUMCORE_API CView3DPort : public CViewPort
{
  public:
    CView3DPort(CLumwiseView* view, int docIndex);
    ~CView3DPort() override;

    void UpdatePanel() override;
    BOOL SetShowCursor(BOOL show) override;
    BOOL SetUpdatePosition(BOOL update) override;
    HRESULT GetCursorPosition(int axis, double* position) override;
    HRESULT SetCursorPosition(int axis, double position, CString* message) override;
    void OnInvalidate(CIndexRange& range) override;
    void OnResizeDoc() override;
    void IndexToPoint(POINT& point, const CIndex& index, double offset) override;
    void PointToPositions(ViewPosition* positions, POINT point) override;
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
    void SetPalette(CPalette* palette) override;
    void UpdateBitmap() override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void SetAxisOrder(const int* order) override;
    void SetAxisOrderIndex(int number) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    int UpdateChannelStretches() override;
    CWnd* CreatePanel(CWnd* parent) override;
    int DeleteCachedData() override;
    HRESULT GetViewPaneInfo(int pane, void* info, int* count) override;
    HRESULT GetViewPaneInfo2(int pane, void* info, int* count) override;

    // Renders one section into dib: the axes at order positions h (across) and v (down), every
    // other axis at the current index. FALSE when nothing was drawn (no data, no lock).
    virtual BOOL RenderBitmap(HDIB dib, int h, int v, BOOL related) = 0;

    // Renders the sections when they are dirty (or always for the related picture) and copies
    // them into the three rectangles. A colour-scheme section of its rectangle's size is rendered
    // straight into a 32-bit surface of the DC instead (no bitmap, no copy); its bitmap gets the
    // picture when a later paint copies it.
    void DrawSections(CDC* dc, const RECT* panes, BOOL related);
    // The scales, splitter bars (not on a printer), position cross and background; corner is the
    // top-left of the whole box with its scales.
    void DrawScalesAndCross(CDC* dc, const RECT* panes, POINT corner = POINT{0, 0});
    // IndexToPoint over the given pane rectangles.
    void MapIndex(POINT& point, const RECT* panes, const CIndex& index, double offset) const;
    // 6 (height free), 7 (width free), 8 (both) or -1 for a point in the splitter gaps.
    int HitTestDivider(int x, int y) const;
    // 0, 1, 2 or -1.
    int HitTestPane(POINT point) const;
    void TrackCross(POINT& point);
    void MovePosition(POINT& point, BOOL moving);
    BOOL TrackDivider(int code, int x, int y);
    // The related document's port when it is a 3-D port too (main port only), else null.
    CView3DPort* GetRelated3DPort() const;

    // The shown axes (order positions 2..5).
    int Axis(int position) const;
    int XAxis() const { return Axis(2); }
    int YAxis() const { return Axis(3); }
    int ZAxis() const { return Axis(4); }
    int WAxis() const { return Axis(5); }
    // The bitmap size of a section along data axis a.
    int Samples(int a) const;
    // Sets up one scale along data axis a for a pane extent.
    void SetupScale(CAxis& axis, int a, CArray<double, double>& values) const;

    CView3D m_panel;
    HDIB m_hDib[3] = {nullptr, nullptr, nullptr};
    int m_bDirty = 1;
    RECT m_pane[3] = {};
    int m_aStep[6] = {};
    double m_dZoom = 1.0;
    int m_bTracking = 0;
    // A drag was ended by Escape or the right button: no new one until the left button is up.
    int m_bDragCancelled = 0;
    int m_nLeftMargin = 0;
    int m_nTopMargin = 0;
    // The splitter drag's rectangle while it runs (drawn by the overlay), else empty.
    RECT m_drag = {};
    // The block each pane rendered from last; released whenever the data, the layout or the
    // document's size may have changed (DeleteCachedData).
    struct SectionCache {
        std::unique_ptr<lw::CDocBlock> block;
        IDataHolder* holder = nullptr;
        int64_t from[7] = {};
        int64_t count[7] = {};
    };
    SectionCache m_cache[3];
    // Bit i: pane i's last picture went straight into a DC, its bitmap does not hold it.
    int m_nDrawnDirect = 0;
    // The related flag of that picture.
    BOOL m_bDirectRelated = FALSE;

  protected:
    // The pixels a section render fills: the 24-bit rows of a bitmap, or the 32-bit pixels of a
    // DC's surface under a pane (fourth: the fourth byte a copy writes there).
    struct SectionPixels {
        BYTE* bits = nullptr;
        int64_t rowStep = 0;
        int pixelBytes = 3;
        int width = 0, height = 0;
        BYTE fourth = 0;
    };
    bool HasSchemes() const;
    // The colour-scheme path of RenderBitmap.
    BOOL RenderSchemeSection(HDIB dib, int h, int v, BOOL related);
    // The colour-scheme render of a section into the pixels, cleared first. FALSE, pixels
    // untouched, when there is nothing to render from.
    BOOL RenderSchemePixels(const SectionPixels& target, int h, int v, BOOL related);
    // The render of pane i straight into dc's surface when the schemes draw it, its rectangle has
    // the section's size and the surface is a 32-bit one the whole rectangle shows on.
    BOOL RenderSectionDirect(CDC* dc, int i, const RECT& pane, const int* size, BOOL related);
    // The plane's start on every data axis: the current index, the z stack choice of a related
    // document.
    void SectionStart(int64_t* from) const;
    // The block of the section across the axes at order positions h and v (columns and rows of
    // samples at the sampling steps) through the current index; the pane's cached block while
    // the request stays the same. Null when the store gives none.
    const lw::CDocBlock* SectionBlock(int h, int v, int columns, int rows);
};

// For a pixel type from 2 to 9 the port of its element type; null otherwise.
LUMCORE_API CViewPort* CreateView3DPort(CLumwiseView* view, int pixelType, int docIndex);

// x to left..right-1, y to top..bottom-1.
LUMCORE_API void ClipPointToRect(POINT& point, const RECT& rect);
