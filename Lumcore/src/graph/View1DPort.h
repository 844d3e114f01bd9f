#pragma once
// The port of the 1-D graph mode: the document's values along one axis (the graphed axis) at the
// view's current position, one curve per line (a channel, or an index of the merged axis when the
// channels are graphed), with a value axis at the left, a position axis below and a position text
// above. The shown window, the zoom and every display setting live in the view; the port keeps
// only its drawing state. CView1DPortT reads the elements of one pixel type.
//
// THREAD-SAFETY: the view's GUI thread, under the document's shared buffer lock and the view's
// drawing lock (as every port).

#include "ViewPort.h"

#include "LwDataHolder.h"
#include "gdi/CGdiObject.h"
#include "mfc/CRect.h"

#include <memory>
#include <vector>

class CView1D;

class LUMCORE_API CView1DPort : public CViewPort
{
  public:
    // Per line: display level = raw * slope + offset on 0..255, shown or not, colour and pen.
    struct CChannelInfo {
        double offset = 0.0;
        double slope = 1.0;
        int visible = 1;
        COLORREF color = 0xFFFFFFFFu;
        CPen pen;
    };

    CView1DPort(CLumwiseView* view, int docIndex);
    ~CView1DPort() override;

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
    double SetZoom(int level, int keepBars) override;
    HRESULT SetZoomFactor(double factor) override;
    void SetPosition(int axis, int value, BOOL propagate, int docIndex) override;
    void OnLabelsChanged() override;
    void Draw(CDC* dc, BOOL related) override;
    void Print(CDC* dc, CPrintInfo* info) override;
    void OnLButton(UINT flags, POINT point) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnHScroll(UINT code, UINT position, CScrollBar* bar) override;
    void UpdateBitmap() override;
    BOOL OnSetCursor(CWnd*, UINT, UINT) override { return FALSE; }
    void SetAxisOrder(const int* order) override;
    void SetAxisOrderIndex(int number) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    int UpdateChannelStretches() override;
    // The panel, child 400 of parent, made on the first call.
    CWnd* CreatePanel(CWnd* parent) override;
    // A new panel of this port's kind.
    virtual CView1D* NewPanel();
    int DeleteCachedData() override;
    HRESULT GetViewPaneInfo(int, void*, int*) override { return E_FAIL; }
    HRESULT GetViewPaneInfo2(int, void*, int*) override { return E_FAIL; }

    // The window x of index's graphed-axis entry in rect; y by index[0]: -1 gives -1, 0 the top,
    // anything else the bottom edge.
    virtual void IndexToGraphPoint(POINT& point, const CIndex& index, const RECT& rect, double offset);
    // All entries -1, then the graphed axis's index of the point (-1 becoming 0), which is returned;
    // a point outside rect returns 0 and leaves every entry -1.
    virtual int PointToGraphIndex(CIndex& index, POINT point, const RECT& rect, double offset);
    // The value axis left of rect, in colour (-1: the axis's own), titled for channel.
    virtual void DrawAxis(CDC* dc, const RECT& rect, COLORREF colour, int channel);
    // Every curve into rect (the graph rectangle, or the printed one).
    virtual void DrawCurves(CDC* dc, const RECT& rect) = 0;

    // The graphed axis: order entry 1 with channels as an axis, else entry 2.
    int GraphAxis() const;
    // The first axis below the axis count, other than excluded, whose view option is "merge"; -1.
    static int FindMergedAxis(const CLumwiseDoc* doc, const CLumwiseView* view, int excluded);
    // The number of lines: the channels, or with the channels graphed the merged axis's size (1).
    int LineCount() const;
    // Both line arrays to the line count, every level array to the graphed axis's length.
    void ResizeLines();
    void ScrollGraph(UINT code, int position, CScrollBar* bar, BOOL setCurrent);
    void DrawAxes(CDC* dc, const RECT& rect);
    // The position axis under rect; bare: without its title and unit, which it returns as
    // "label (unit)" for the caller to draw.
    CString DrawXAxis(CDC* dc, const RECT& rect, int entry, bool bare = false);
    void DrawPositionText(CDC* dc, const RECT& rect, bool printing);
    // The pen colour of the channel in the view's scheme, or -1.
    COLORREF GetChannelColor(int channel);
    // The x of the centre of the current position's cell.
    int CursorX();
    // The mouse-held flag set or cleared; the view repainted when it changed.
    void SetMouseHeld(bool held);

    double m_dLimit[2] = {0.0, 255.0};
    CRect m_graph{0, 0, 0, 0};
    CRect m_textStrip{0, 0, 0, 0};
    int m_nTextLeft = 0;
    int m_nTextWidth = 10000;
    std::vector<std::vector<BYTE>> m_lines;
    std::vector<std::unique_ptr<CChannelInfo>> m_channels;
    // Raw values at the top and at the bottom of the graph (set while drawing).
    double m_dTop = 255.0;
    double m_dBottom = 0.0;
    bool m_bMouseHeld = false;
    IDataBlock* m_pCachedBlock = nullptr;
    // Drawing state handed to the typed routine.
    int m_nDrawAxis = 2;
    int m_nDrawFirst = 0;
    int m_nDrawEnd = 0;
    CDC* m_pDrawDC = nullptr;
    int m_nErasePen = 7;
    int m_nDefaultPen = 4;
    std::unique_ptr<CView1D> m_pPanel;
};

// The eight process-wide curve pens; any index outside 0..7 gives pen 0.
LUMCORE_API CPen* GetCurvePen(int index);

// For a pixel type from 2 to 9 the 1-D port of its element type; null otherwise.
LUMCORE_API CViewPort* CreateView1DPort(CLumwiseView* view, int pixelType, int docIndex);
