#pragma once
// CAnnRoi: the base of the spot shapes (rectangle, ellipse, polygon, poly-line, point), regions of
// a 2-D view whose pixels the document's spots manager measures. Positions are data indices; the
// tracker rectangle follows them at every drawing. A spot is drawn and hit only in a 2-D view that
// shows the document's x and y (either way round).
//
// THREAD-SAFETY: spots are made, changed and deleted on the GUI thread under the manager's spot
// lock; the manager's worker reads them (GetIterator) under the same lock, shared.

#include "Annotation.h"
#include "CIndex.h"

#include "gdi/CDC.h"

#include <vector>

struct IUnknown;
class CLumwiseDoc;
class CRoiIterator;
class CRois;

// What the spots manager hands the spots when the document's scan raster changes: a data
// position (x, y) becomes trunc(x * scaleX + offsetX), trunc(y * scaleY + offsetY).
struct SScanRasterScaling {
    double scaleX = 1.0;
    double scaleY = 1.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
    int X(int x) const;
    int Y(int y) const;
};

class LUMCORE_API CAnnRoi : public CAnnotation
{
  public:
    CAnnRoi(CLumwiseView* view, const char* type, CPoint point, UINT style);
    ~CAnnRoi() override;

    // The manager's number; a name left at the old number follows it.
    void SetIndex(int number);
    // Tabs become blanks; an empty name is the number.
    void SetName(const char* name);
    void SetColor(COLORREF color);
    // Joins the document's manager (made when the document has none); negative: at the end.
    void AddToList(int position);
    void RemoveFromList();
    // Results must be measured again; with notify the manager's listeners hear of the change.
    void NotifyChange(bool notify) const;
    // A 2-D image view showing axes 2 and 3.
    static BOOL CheckViewConfig(CLumwiseView* view);
    void RectToRoi(CIndexRange& range, const RECT& rect) const;
    void RoiToRect(CRect& rect, const CIndexRange& range) const;

    // The spot's pixels over the asked range (owned by the caller).
    virtual CRoiIterator* GetIterator(const CIndexRange& range) = 0;
    virtual CString GetLabelText() const;
    virtual void DrawLabel(CDC* dc, CPoint anchor, const CRect& bounds) const;
    // One-bit pictures of the spot in data pixels: the area (bleach mode 0) or the border (1).
    virtual void DrawMask(CDC* dc) = 0;
    virtual void DrawMask2(CDC* dc);
    virtual CString GetInfoUm();
    virtual void SetInfoUm(const char* text);
    virtual void NewScanRaster(SScanRasterScaling* scaling);
    virtual int OnHitTestHandle(POINT point) const;
    virtual int OnHitTestArea(POINT point) const;
    virtual int OnHitTestBorder(POINT point) const;
    // Below zoom 1 a key step moves about one screen pixel's worth of data pixels.
    virtual void AdjustMoveForZoomFactor(CSize& delta) const;
    virtual BOOL SpotInRect(CRect rect) const = 0;
    virtual void OnMultiTrackLButtonDown(CPoint point);
    virtual void OnMultiTrackMouseMove(CDC* dc, CPoint point);

    int OnHitTest(POINT point) const override;
    BOOL SetCursor(CWnd* wnd, UINT hitTest) const override;
    void OnCloseView() override;
    int OnSelTest(POINT point) const override;
    void OnViewLButtonDlbClk(UINT flags, POINT point) override;
    long OnViewRButtonDown(UINT flags, POINT point) override;
    BOOL OnViewKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnViewPrint(CDC* dc, CPrintInfo* info) override;
    void OnSetFocus(LwTracker* gained, LwTracker* lost) override;
    void RecordActivation() override;
    HRESULT put_Color(COLORREF value) override;

    // The document of the spot's view, its manager (either may be null).
    CLumwiseDoc* GetDoc() const;
    CRois* GetRois() const;

    // The spot's scriptable Spot object, one reference held (null without the script hooks).
    IUnknown* m_pSpotObject = nullptr;
    int m_nIndex = -1;
    CIndex m_viewIndex;
    int m_bBleach = 1;
    int m_nBorderWidth = 5;
    int m_nBleachMode = 0;
    mutable CRect m_rectLabel;
    CPoint m_ptMultiStart;
    CPoint m_ptMultiLast;

    // Micrometres per data pixel of axis 2 or 3 (scale / size of the view's document); a scale of
    // zero, or no document, counts as one unit per pixel.
    double UmPerPixel(int axis) const;
    // A micrometre value of the text form back in data pixels, rounded to nearest.
    int UmToPixel(double value, int axis) const;

  protected:
    // The clip rectangle of the port's first pane (the client area without one), clipped to.
    CRect ClipToPane(CDC* dc) const;
    // Saves the DC and maps it for drawing the spot (the print mapping when printing, plain view
    // pixels otherwise); the saved state, for RestoreDC.
    int BeginDraw(CDC* dc) const;
    // The group drag's feedback: the outline drawn inverted at the last offset (erased) and at the
    // point's (drawn), outline drawing at an offset from the drag's start.
    template <class Outline> void MultiTrackFeedback(CDC* dc, CPoint point, Outline outline);
    // A box spot's drawing after BeginDraw: its outline in its colour, the handles on the screen,
    // the label at its bottom right; the DC restored; a changed view position noted.
    void DrawBox(CDC* dc, const CRect& box, const CRect& pane, int saved);
    // The mask of an outline: in bleach mode 1 its line in the bleach colour, else its filled
    // polygon without a border.
    void DrawOutlineMask(CDC* dc, const std::vector<POINT>& outline) const;
    // The rectangle's outline moved by the offset.
    static void OutlineAt(CDC* dc, const CRect& rect, CSize offset);
    // Moves a range along the axes the view shows, under the spot lock; the view is redrawn.
    void MoveRange(CIndexRange& range, CSize delta);
    // Left and Top of scripts for the box shapes, in view pixels: the edge of the box as the data
    // range gives it now; a put moves the spot by the difference, turned into data pixels at the
    // view's zoom.
    static HRESULT BoxEdge(const CRect& box, bool vertical, long* value);
    HRESULT MoveToEdge(const CRect& box, bool vertical, long value);
    // Both ranges agree on the axes the view shows.
    bool SameOnShownAxes(const CIndexRange& a, const CIndexRange& b) const;
    // The view's mapping of printing: the client area onto the print rectangle.
    void SetPrintMapping(CDC* dc) const;
};

// Non-zero while a bleaching device is present; the device's module sets it.
extern LUMCORE_API int bLwBleachDevPresent;

// TRUE when another spot may be made in the view's document; else, when asked, says so.
LUMCORE_API BOOL CheckSpotCountLimit(CLumwiseView* view, bool showMessage);

template <class Outline> void CAnnRoi::MultiTrackFeedback(CDC* dc, CPoint point, Outline outline)
{
    if (!dc || point == m_ptMultiLast)
        return;
    const int saved = dc->SaveDC();
    dc->SetMapMode(MM_TEXT);
    dc->SetWindowOrg(0, 0);
    dc->SetViewportOrg(0, 0);
    dc->SetROP2(R2_NOT);
    if (m_ptMultiLast != m_ptMultiStart)
        outline(m_ptMultiLast - m_ptMultiStart);
    m_ptMultiLast = point;
    if (point != m_ptMultiStart)
        outline(point - m_ptMultiStart);
    dc->RestoreDC(saved);
}
