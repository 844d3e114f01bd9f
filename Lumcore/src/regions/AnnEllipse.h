#pragma once
// CAnnEllipse: the spot whose region is a turned ellipse, held as three data positions (the
// centre and the ends of its two semi-axes) so that it stays on its pixels whatever the view
// shows; the view geometry (SEllipseShape) is worked out from them at every drawing and drag.
// Handles 0 to 3 are the axis ends; the inside and the label move it.

#include "AnnRoi.h"

#include <vector>

namespace lw::spots
{
class CSpotMask;
}

// An ellipse in one pixel space (view pixels, or data pixels for the mask).
struct LUMCORE_API SEllipseShape {
    int nCenterX = 0;
    int nCenterY = 0;
    // Semi-axes: the first (handles 0 and 2) and the second (handles 1 and 3).
    int nRadiusX = 1;
    int nRadiusY = 1;
    // Of the first axis from +x, turning clockwise on the screen (y grows downwards).
    double dAngle = 0.0;
    POINT ptOutline[13] = {};
    int nLabelPoint = 0;

    // The 13 points of the outline's four cubic Bézier segments (kept in ptOutline) and the
    // label's anchor.
    void MakeOutline();
    // Axis end i (0 to 3), turned.
    POINT AxisEnd(int i) const;
    // Of a point seen from the centre, in [0, 2 pi); 0 for the centre itself.
    double AngleOf(POINT p) const;
    bool Inside(POINT p) const;
    bool OnBorder(POINT p, int tolerance) const;
    // The outline flattened into a closed polygon.
    std::vector<POINT> Polygon() const;
    bool operator==(const SEllipseShape& o) const;
};

class LUMCORE_API CAnnEllipse : public CAnnRoi
{
  public:
    CAnnEllipse(CLumwiseView* view, CPoint point, UINT style);
    ~CAnnEllipse() override;

    static const char* const g_szRoiType;

    void AdjustRect(int hit, LPRECT rect) override;
    void OnChangedRect(const CRect& old) override;
    void OnDraw(CDC* dc) override;
    // Drags the centre (inside, label) or an axis end (turns and sizes; Shift makes a circle).
    BOOL OnTrack(CWnd* wnd, POINT point, BOOL allowInvert, CWnd* clip) override;
    BOOL SetCursor(CWnd* wnd, UINT hitTest) const override;
    CString GetInfo() override;
    void SetInfo(const char* text) override;
    bool ReadInfo(const char* text);
    void Move(CSize delta, bool record) override;
    HRESULT get_Left(long* value) override;
    HRESULT put_Left(long value) override;
    HRESULT get_Top(long* value) override;
    HRESULT put_Top(long value) override;
    HRESULT get_Width(long* value) override;
    HRESULT put_Width(long value) override;
    HRESULT get_Height(long* value) override;
    HRESULT put_Height(long value) override;
    BOOL AnnotationTypeAndPositionSameAs(CAnnotation* other) override;
    CRoiIterator* GetIterator(const CIndexRange& range) override;
    void DrawMask(CDC* dc) override;
    CString GetInfoUm() override;
    void SetInfoUm(const char* text) override;
    void NewScanRaster(SScanRasterScaling* scaling) override;
    int OnHitTestHandle(POINT point) const override;
    int OnHitTestArea(POINT point) const override;
    int OnHitTestBorder(POINT point) const override;
    BOOL SpotInRect(CRect rect) const override;
    void OnMultiTrackMouseMove(CDC* dc, CPoint point) override;

    // The positions from a view geometry: a move shifts all three by the centre's change.
    void EllipseToRoi(CIndex* positions, const SEllipseShape& shape, bool move) const;
    void RoiToEllipse(SEllipseShape& shape, const CIndex* positions) const;
    // The shape in data pixels, without the view.
    SEllipseShape DataShape() const;
    // The filled data shape.
    void FillMask(lw::spots::CSpotMask& mask) const;

    mutable SEllipseShape m_shape;
    // Centre, end of the first semi-axis (handle 2), end of the second (handle 1).
    CIndex m_aPosition[3];

  private:
    // A drag of its own shows the view geometry as it stands.
    bool m_bDragging = false;
    // The outline's extent as a one-pixel pen sets it, in view pixels.
    CRect OutlineExtent() const;
    void DrawShape(CDC* dc, const SEllipseShape& shape, CSize offset) const;
    // The width (height) of the outline becomes value: each semi-axis takes its share.
    void ResizeExtent(long value, bool vertical);
    void Changed(bool notify, BOOL erase);
};
