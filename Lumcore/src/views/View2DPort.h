#pragma once
// The port of the 2-D image mode: one plane of the document (the axes at order positions 2 and 3
// across and down, every other axis at the view's current index), rendered into a DIB and copied
// to the view with a zoom. CView2DPortT instantiates the per-type render for each pixel type.

#include "Axis.h"
#include "View2D.h"
#include "ViewPort.h"

#include "gdi/dib.h"

class LUMCORE_API CView2DPort : public CViewPort
{
  public:
    CView2DPort(CLumwiseView* view, int docIndex);
    ~CView2DPort() override;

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
    void Draw(CDC* dc, BOOL related) override;
    // The whole zoomed image with the scales' strips, as a picture of a view: its size (false while
    // there is no image), and its layout from the strips' corner, unscrolled, between Begin and End
    // (which gives the window's layout back), so that a drawing takes all of it.
    bool WholeImageSize(SIZE& size) const;
    void BeginWholeImage();
    void EndWholeImage();
    void DrawOverlay(CDC* dc) override;
    void Print(CDC* dc, CPrintInfo* info) override;
    void OnLButton(UINT flags, POINT point) override;
    void OnSize(UINT type, int cx, int cy) override;
    int OnFrameSizing(UINT side, RECT* rect) override;
    void OnHScroll(UINT code, UINT position, CScrollBar* bar) override;
    void OnVScroll(UINT code, UINT position, CScrollBar* bar) override;
    void SetPalette(CPalette* palette) override;
    void UpdateBitmap() override;
    void SetAxisOrder(const int* order) override;
    void SetAxisOrderIndex(int number) override;
    void SetForceIntegralZoomFactor(BOOL force) override;
    CWnd* CreatePanel(CWnd* parent) override;
    int DeleteCachedData() override;
    HRESULT GetViewPaneInfo(int pane, void* info, int* count) override;
    HRESULT GetViewPaneInfo2(int pane, void* info, int* count) override;

    // Fills the bitmap rows that show document rows first .. end - 1 from the channel data.
    virtual void RenderBitmap(int first, int end) = 0;

    // Places the picture and fits the bitmap to the sampling.
    void UpdateLayout();
    // Fills the bitmap for the rows to paint and copies it into dc. paint null: the DC's area.
    void DrawPicture(CDC* dc, const RECT& client, const RECT& picture, POINT corner, double zoom,
                     BOOL related, const RECT* paint);
    // The scales, the background beyond the picture and the position cross.
    void DrawScales(CDC* dc, const RECT& client, const RECT& picture, POINT corner, double zoom,
                    const RECT* paint);
    // Print geometry: the picture on page (null: no print information, the area's own size).
    // textHeight is the height of a text line in dc.
    void PrintPage(CDC* dc, const RECT* page, int textHeight, CPrintInfo* info);

    // The scale strips from the view's HorAxis and VerAxis and the size of the scales' labels.
    void MeasureStrips();
    // One scale along data axis a over the window span from .. to, the picture starting at start
    // with zoom pixels per sample. values keeps the axis's custom label values alive.
    void SetupScale(CAxis& axis, int a, int from, int to, int start, double zoom,
                    CArray<double, double>& values) const;
    // ", z = 4" and the like for each data axis beside x and y: the horizontal scale's title.
    CString PositionTitle() const;

    // The shown axes (order positions 2 and 3).
    int XAxis() const;
    int YAxis() const;

    HDIB m_hDib = nullptr;
    int m_bDirect = 0;
    // The last picture went straight into the DC's surface (zoom 1, schemes), not through m_hDib.
    bool m_bDrawnDirect = false;
    double m_dZoom = 1.0;
    double m_dXFactor = 1.0;
    int m_bTracking = 0;
    CRect m_client{0, 0, 0, 0};
    CRect m_source{0, 0, 0, 0};
    CRect m_picture{0, 0, 0, 0};
    CRect m_keptClient{0, 0, 0, 0}, m_keptPicture{0, 0, 0, 0};
    CRect m_autoSize{0, 0, 0, 0};
    int m_bZoomBusy = 0;
    int m_nLeftStrip = 0;
    int m_nTopStrip = 0;
    CRect m_drawn{0, 0, 0, 0};
    int m_aStep[6] = {};
    // The view's scroll positions (the port never shows the scroll bars).
    int m_nScrollX = 0;
    int m_nScrollY = 0;
    // The panel; its window is made by CreatePanel.
    CView2D m_panel;

  protected:
    // The x factor from the axes' scales, or the window's shape (w by h).
    double AspectFactor(int w, int h, bool automatic) const;
    // A DIB of the bitmap size with the view's depth (24 with colour schemes) and palette.
    void MakeDib(int width, int height);
    bool HasSchemes() const;
};

// For a pixel type from 2 to 9 the port of its element type; null otherwise.
LUMCORE_API CViewPort* CreateView2DPort(CLumwiseView* view, int pixelType, int docIndex);

// Copies a DIB (or, with pixels given, a foreign buffer its header describes with channels bytes
// per pixel) into dc: one to one when the sizes agree, else stretched; rows outside clip are left
// out. zoom 0 means the destination height over the bitmap height. Returns the rows copied.
LUMCORE_API int PaintPortDIB(CDC* dc, const RECT& dest, HDIB dib, const RECT& source, CPalette* palette,
                             const RECT& clip, double zoom, const BYTE* pixels, int channels);
