#pragma once
// CAnnPoint: the point spot, one document pixel in the x-y plane over any range of the further
// axes. On the screen a square around the pixel (the pixel as shown, or 9 by 9 view pixels when
// the zoom shows it smaller); it is moved, never resized.

#include "AnnRoi.h"

class LUMCORE_API CAnnPoint : public CAnnRoi
{
  public:
    CAnnPoint(CLumwiseView* view, CPoint point, UINT style);
    ~CAnnPoint() override;

    static const char* const g_szRoiType;

    void DrawTrackerRect(LPCRECT rect, CWnd* clip, CDC* dc, CWnd* wnd) override;
    // The square may be dragged anywhere.
    void AdjustRect(int hit, LPRECT rect) override;
    void OnChangedRect(const CRect& old) override;
    void OnDraw(CDC* dc) override;
    BOOL OnTrack(CWnd* wnd, POINT point, BOOL allowInvert, CWnd* clip) override;
    // Every hit moves.
    int OnHitTest(POINT point) const override;
    CString GetInfo() override;
    void SetInfo(const char* text) override;
    // As SetInfo; false (the spot unchanged, the line traced) for a line out of bounds.
    bool ReadInfo(const char* text);
    CString GetInfoUm() override;
    void SetInfoUm(const char* text) override;
    void NewScanRaster(SScanRasterScaling* scaling) override;
    void Move(CSize delta, bool record) override;
    // The box's edges now, in view pixels; a put moves the spot there.
    HRESULT get_Left(long* value) override;
    HRESULT put_Left(long value) override;
    HRESULT get_Top(long* value) override;
    HRESULT put_Top(long value) override;
    BOOL AnnotationTypeAndPositionSameAs(CAnnotation* other) override;
    CRoiIterator* GetIterator(const CIndexRange& range) override;
    void DrawMask(CDC* dc) override;
    BOOL SpotInRect(CRect rect) const override;
    void OnMultiTrackMouseMove(CDC* dc, CPoint point) override;

    // The pixel as shown, or the 9 by 9 square around it.
    CRect GetScreenRect() const;
    // first = the pixel under the rectangle's centre, last = first + 1 on x and y.
    void SetRangeFromRect(const CRect& rect);

    CIndexRange m_range;
};
