#pragma once
// The display port: what a view shows of its document in one display mode, one instance per pixel
// type. The view forwards its events, settings and drawing to its ports and never draws pixels.
//
// THREAD-SAFETY: ports live on the view window's thread and are called under the document's
// shared buffer lock and then the view's drawing lock (OnFrameSizing and OnResizeDoc under the
// drawing lock only).

#include "CIndex.h"
#include "LumcoreExport.h"

#include "com/variant.h"
#include "gdi/CDC.h"
#include "mfc/CString.h"

#include <utility>
#include <vector>

namespace lw
{
// A position in window pixels from a double, truncated toward zero and held within ±2^30, far off
// any screen, so that adding a window coordinate stays an int (a far index at a high zoom lies
// beyond int's range; NaN gives 0).
inline int TruncToPixel(double v)
{
    constexpr double kFar = 1073741824.0;
    if (!(v == v))
        return 0;
    if (v >= kFar)
        return static_cast<int>(kFar);
    if (v <= -kFar)
        return -static_cast<int>(kFar);
    return static_cast<int>(v);
}
} // namespace lw

class CLumwiseDoc;
class CLumwiseView;
class CPalette;
class CPrintInfo;
class CScrollBar;
class CWnd;

// The display modes; the factory treats every other value as vpm2DImage.
enum ViewPortMode : int32_t {
    vpmNone = 0,
    vpm1DGraph = 1,
    vpm2DImage = 2,
    vpm3DOrthogonal = 3,
    vpm3DTiled = 4,
    vpm2DChannelTiled = 5,
    vpmMultiLines = 6,
};

// A position on one axis as a point gives it: the value and whether the port knew it.
struct ViewPosition {
    double value = 0.0;
    BYTE valid = 0;
};

class LUMCORE_API CViewPort
{
  public:
    // The document is the view's main one for index -1, its related one for index 0.
    CViewPort(CLumwiseView* view, int docIndex);

    virtual void UpdatePanel() = 0;
    virtual BOOL SetShowCursor(BOOL show) = 0;
    virtual BOOL SetUpdatePosition(BOOL update) = 0;
    virtual HRESULT GetCursorPosition(int axis, double* position) = 0;
    // message gets the range text when the value is refused (E_FAIL).
    virtual HRESULT SetCursorPosition(int axis, double position, CString* message) = 0;
    virtual ~CViewPort();
    virtual void OnInvalidate(CIndexRange& range) = 0;
    virtual void OnResizeDoc() = 0;
    virtual void IndexToPoint(POINT& point, const CIndex& index, double offset) = 0;
    // positions: six entries; the base leaves them.
    virtual void PointToPositions(ViewPosition* positions, POINT point);
    // Every axis the point does not fix becomes -1.
    virtual void PointToIndex(CIndex& index, POINT point, double offset) = 0;
    virtual void Spare() = 0;
    // code -1 recomputes the current zoom; returns the zoom factor.
    virtual double SetZoom(int code, int flags) = 0;
    virtual HRESULT SetZoomFactor(double factor);
    virtual void SetPosition(int axis, int value, BOOL synchronise, int docIndex);
    virtual void OnLabelsChanged();
    virtual void OnMetaDataChanged(LONG a, LONG b, LONG c, VARIANT* value);
    virtual void Draw(CDC* dc, BOOL related) = 0;
    virtual void DrawOverlay(CDC* dc);
    virtual void Print(CDC* dc, CPrintInfo* info) = 0;
    virtual void OnLButton(UINT flags, POINT point);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual int OnFrameSizing(UINT side, RECT* rect);
    virtual void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    virtual void OnVScroll(UINT code, UINT position, CScrollBar* bar);
    virtual void OnMouseMove(UINT flags, POINT point);
    virtual void SetPalette(CPalette* palette);
    virtual void UpdateBitmap();
    virtual BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    virtual void SetAxisOrder(const int* order);
    virtual void SetAxisOrderIndex(int number);
    virtual void SetForceIntegralZoomFactor(BOOL force);
    virtual BOOL OnEraseBkgnd(CDC* dc);
    virtual int UpdateChannelStretches();
    virtual CWnd* CreatePanel(CWnd* parent) = 0;
    virtual int DeleteCachedData();
    virtual HRESULT GetViewPaneInfo(int pane, void* info, int* count);
    virtual HRESULT GetViewPaneInfo2(int pane, void* info, int* count);
    // A port of several graph tiles (the multi-line mode): for each tile in order, the points of
    // the index at its graph's top (intensity entry 1) and bottom (entry 0). Other ports: none.
    virtual void GraphTileSpans(const CIndex& index, std::vector<std::pair<POINT, POINT>>& spans);

    // TRUE for the main port of a view that also has a related port.
    BOOL HasRelatedPort() const;
    // Writes the printout's text block from position down; position's y moves past each line.
    void PrintHeader(CDC* dc, CPrintInfo* info, POINT* position);
    // The positions of a point on all six axes: what the port knows, the current index elsewhere.
    void PointToCurrentPosition(ViewPosition* positions, POINT point);

    // The pane record of GetViewPaneInfo into out: the shown and the picture rectangle, then for
    // the axis across and the axis down its number, first index 0, step and size, then the bits
    // per sample. The count of entries written.
    int WritePaneInfo(int* out, const RECT& shown, const RECT& picture, int across, int acrossStep, int down,
                      int downStep) const;
    // GetViewPaneInfo2 from GetViewPaneInfo: the record, then the index the pane shows (the
    // view's current index, with plane on axis unless axis is -1).
    HRESULT PaneInfoWithIndex(int pane, void* info, int* count, int axis = -1, int plane = 0);

    // The numbering of axis orders (positions 2 on) of the panels' lists.
    static int AxisOrderToIndex(const int* order, int dimensionCount, int count);
    static void IndexToAxisOrder(int* order, int dimensionCount, int count, int number);

    CLumwiseDoc* m_pDoc;
    CLumwiseView* m_pView;
    void* m_pFamily = nullptr; // the families' own
    ViewPortMode m_nMode = static_cast<ViewPortMode>(-1);
    int m_nDocIndex;
};

// The port of a mode and pixel type, or null (a type without typed routines, a mode whose family
// is not built).
LUMCORE_API CViewPort* CreateViewPort(CLumwiseView* view, ViewPortMode mode, int pixelType, int docIndex);

// Channels are a data axis (profile "Service", "Spectral"), read by the first port made.
extern LUMCORE_API BOOL g_bSupportChannelsDim;
