#pragma once
// CAnnRect: the rectangular spot, an axis-aligned rectangle of document pixels (x and y, last
// excluded) that the user drags out, moves and resizes on a 2-D view. The tracker rectangle is
// recomputed from the data range at every drawing, so the spot stays on its pixels when the view
// zooms or scrolls.

#include "AnnRoi.h"

class LUMCORE_API CAnnRect : public CAnnRoi
{
  public:
    // At least one data pixel on x and y, 10 by 10 view pixels from the point when the zoom
    // allows.
    CAnnRect(CLumwiseView* view, CPoint point, UINT style);
    ~CAnnRect() override;

    static const char* const g_szRoiType;

    void DrawTrackerRect(LPCRECT rect, CWnd* clip, CDC* dc, CWnd* wnd) override;
    // Keeps the rectangle inside the image.
    void AdjustRect(int hit, LPRECT rect) override;
    void OnChangedRect(const CRect& old) override;
    void OnDraw(CDC* dc) override;
    // Records the creation (NewSpot), or the move and the resize of the drag, while recording.
    BOOL OnTrack(CWnd* wnd, POINT point, BOOL allowInvert, CWnd* clip) override;
    int OnHitTest(POINT point) const override;
    BOOL SetCursor(CWnd* wnd, UINT hitTest) const override;
    // Moves the data range along the axes the view shows.
    void Move(CSize delta, bool record) override;
    // The box's edges now, in view pixels; a put moves the spot there.
    HRESULT get_Left(long* value) override;
    HRESULT put_Left(long value) override;
    HRESULT get_Top(long* value) override;
    HRESULT put_Top(long value) override;
    HRESULT get_Width(long* value) override;
    HRESULT get_Height(long* value) override;
    BOOL AnnotationTypeAndPositionSameAs(CAnnotation* other) override;
    CRoiIterator* GetIterator(const CIndexRange& range) override;
    void DrawMask(CDC* dc) override;
    void DrawMask2(CDC* dc) override;
    BOOL SpotInRect(CRect rect) const override;
    void OnMultiTrackMouseMove(CDC* dc, CPoint point) override;
    // "AnnRect", first and last (excluded) x and y, bleach, bleach mode, border width, name, colour;
    // TAB-separated.
    CString GetInfo() override;
    // The fields after the type name; reading stops at the first missing one.
    void SetInfo(const char* text) override;
    // The same fields with the positions in micrometres ("%lf").
    CString GetInfoUm() override;
    void SetInfoUm(const char* text) override;
    // Both corners follow the raster's scaling.
    void NewScanRaster(SScanRasterScaling* scaling) override;

    CIndexRange m_range;

  private:
    void DrawMaskPath(CDC* dc, const POINT* corners);
};
